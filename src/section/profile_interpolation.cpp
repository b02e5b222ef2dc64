#include "section/profile_interpolation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "analysis/section_profile.h"

namespace {

// Points of the curve's stencil closer together than this (the coordinates' last place in
// the files) are one point for it: a curve through two heights a hair apart is as steep
// as their difference over that hair, and a hair beside a point it lies far from it.
constexpr double kCurveApart = 0.001;

const ProfileSide& SideOf(int32_t side) { return side == 0 ? g_profile.left : g_profile.right; }

// The last interval i (0..count-1) that holds d, or -1.
int32_t FindInterval(const ProfileSide& s, double d) {
    int32_t found = -1;
    const int32_t count = std::min(std::max(s.count, 0), kProfileMaxPoints);
    for (int32_t i = 0; i < count; ++i)
        if ((s.dist[i] < d && d < s.dist[i + 1]) || d == s.dist[i] || d == s.dist[i + 1]) found = i;
    return found;
}

// Lagrange polynomial through the listed entries, ending at entry `later` (the interval's
// far point, `later` - 1 its near one). Of entries at one distance only one counts: the
// later point, else the near one, else the first listed. Leaving out just the factor
// that would divide by zero makes the weights no longer sum to one, and twins' heights
// would add up.
double Lagrange(const ProfileSide& s, std::initializer_list<int32_t> entries, int32_t later, double d) {
    auto rank = [&](int32_t k, int32_t position) {
        return k == later ? 0 : k == later - 1 ? 1 : 2 + position;
    };
    auto counts = [&](int32_t k, int32_t position) {
        int32_t other = 0;
        for (int32_t m : entries) {
            if (m != k && s.dist[m] == s.dist[k] && rank(m, other) < rank(k, position)) return false;
            ++other;
        }
        return true;
    };
    double v = 0;
    int32_t position = 0;
    for (int32_t k : entries) {
        if (!counts(k, position++)) continue;
        double w = 1;
        int32_t other = 0;
        for (int32_t m : entries)
            if (counts(m, other++) && m != k) w *= (d - s.dist[m]) / (s.dist[k] - s.dist[m]);
        v += w * s.z[k];
    }
    return v;
}

}  // namespace

int32_t InterpolateProfileHeight(int32_t side, double d, double* height) {
    const ProfileSide& s = SideOf(side);
    const int32_t i = FindInterval(s, d);
    *height = 0;
    if (i < 0) return 0;
    *height = Lagrange(s, {i, i + 1}, i + 1, d);
    return 1;
}

int32_t InterpolateProfileCurve(int32_t useGiven, int32_t side, double givenTolerance, double d,
                                double* height) {
    const ProfileSide& s = SideOf(side);
    const int32_t i = FindInterval(s, d);
    *height = 0;
    if (i < 0) return 0;
    if (s.count <= 2) {
        *height = Lagrange(s, {i, i + 1}, i + 1, d);
        return 1;
    }
    int32_t p = i + 2, q = i - 1;
    if (i == 0) p = 2, q = 3;
    else if (i + 1 == s.count) p = i - 2, q = i - 1;
    auto close = [&](int32_t a, int32_t b) { return std::fabs(s.dist[a] - s.dist[b]) < kCurveApart; };
    // Both ends of the interval as one: the straight line between them.
    if (close(i, i + 1)) {
        *height = Lagrange(s, {i, i + 1}, i + 1, d);
        return 1;
    }
    bool useP = !close(p, i) && !close(p, i + 1), useQ = !close(q, i) && !close(q, i + 1);
    // Both on one side (at an end of the set): the one nearer the interval stays.
    if (useP && useQ && close(p, q)) {
        if (std::fabs(s.dist[p] - d) < std::fabs(s.dist[q] - d)) useQ = false;
        else useP = false;
    }
    const double zi = s.z[i], zj = s.z[i + 1];
    double t = std::fabs(zj - zi);
    if (useGiven == 0 && t <= givenTolerance) t = givenTolerance;
    t = std::max(t, 0.1);
    const double straight = Lagrange(s, {i + 1, i}, i + 1, d);
    const double quadQ = useQ ? Lagrange(s, {i + 1, i, q}, i + 1, d) : straight;
    const double line = std::fabs(zj - zi) > 0.00001 ? straight : quadQ;
    double candidates[4];
    int32_t n = 0;
    if (useP && useQ) candidates[n++] = Lagrange(s, {p, i + 1, i, q}, i + 1, d);
    if (useP) candidates[n++] = Lagrange(s, {p, i + 1, i}, i + 1, d);
    if (useQ) candidates[n++] = quadQ;
    candidates[n++] = line;
    // Rounding may put a candidate an ulp beyond the band a hair from a point, where each
    // candidate is that point's height; refused, the fallback would jump by a third of the
    // height difference.
    const double band = t + 1e-12 * (1 + std::fabs(zi) + std::fabs(zj));
    auto passes = [&](double v) { return std::fabs(v - zi) <= band && std::fabs(v - zj) <= band; };
    for (int32_t k = 0; k < n; ++k) {
        if (passes(candidates[k])) {
            *height = candidates[k];
            return 1;
        }
    }
    double v = candidates[0];
    while (!passes(v)) {
        const double next = (zi + zj + v) / 3;
        if (next == v || !std::isfinite(next)) {
            v = (zi + zj) / 2;
            break;
        }
        v = next;
    }
    *height = v;
    return 1;
}
