#include "section/profile_interpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "analysis/section_profile.h"
#include "../support/random_count.h"

namespace {

// Right set of g_profile: the centre (0, z0) then the given (dist, z) points.
void SetRight(double z0, std::initializer_list<std::pair<double, double>> points) {
    ProfileSide& r = g_profile.right;
    r.dist[0] = 0, r.z[0] = z0;
    int32_t n = 0;
    for (const auto& [d, z] : points) ++n, r.dist[n] = d, r.z[n] = z;
    r.count = n;
}

TEST(ProfileInterpolation, EdgeCases) {
    double h = -1;
    SetRight(0, {{10, 5}, {20, 7}, {30, 4}});
    // At a profile point both intervals match; the later gives that point's height.
    EXPECT_EQ(InterpolateProfileHeight(1, 20, &h), 1);
    EXPECT_DOUBLE_EQ(h, 7);
    EXPECT_EQ(InterpolateProfileCurve(1, 1, 0, 20, &h), 1);
    EXPECT_DOUBLE_EQ(h, 7);
    // Beyond the last point, or an empty set: 0 and height 0.
    EXPECT_EQ(InterpolateProfileHeight(1, 30.5, &h), 0);
    EXPECT_EQ(h, 0);
    SetRight(3, {});
    EXPECT_EQ(InterpolateProfileCurve(1, 1, 0, 1, &h), 0);
    EXPECT_EQ(h, 0);

    // One point: the line from the centre; two points: the curve is the straight line.
    SetRight(2, {{10, 12}});
    EXPECT_EQ(InterpolateProfileCurve(1, 1, 0, 5, &h), 1);
    EXPECT_DOUBLE_EQ(h, 7);
    SetRight(0, {{10, 5}, {20, 9}});
    double straight = 0;
    for (double d : {2.5, 12.0, 17.5}) {
        InterpolateProfileHeight(1, d, &straight);
        InterpolateProfileCurve(1, 1, 0, d, &h);
        EXPECT_DOUBLE_EQ(h, straight) << d;
    }
}

TEST(ProfileInterpolation, CurveStaysInItsBand) {
    double h = 0;
    // A straight ramp: every candidate is the line.
    SetRight(1, {{10, 2}, {20, 3}, {30, 4}, {40, 5}});
    for (double d : {3.0, 15.0, 27.0, 38.0}) {
        EXPECT_EQ(InterpolateProfileCurve(1, 1, 0, d, &h), 1);
        EXPECT_NEAR(h, 1 + d / 10, 1e-12) << d;
    }
    // A spike next to a flat interval: the result stays within 0.1 of both heights.
    SetRight(10, {{10, 10}, {20, 10}, {30, 60}, {40, 10}});
    for (double d = 10.5; d < 20; d += 0.5) {
        InterpolateProfileCurve(1, 1, 0, d, &h);
        EXPECT_LE(std::fabs(h - 10), 0.1 + 1e-12) << d;
    }
    // With useGiven 0 and a contour interval of 1 the band is 1 wide: 9..11.
    double widest = 0;
    for (double d = 10.5; d < 20; d += 0.5) {
        InterpolateProfileCurve(0, 1, 1.0, d, &h);
        EXPECT_LE(std::fabs(h - 10), 1.0 + 1e-12) << d;
        widest = std::max(widest, std::fabs(h - 10));
    }
    EXPECT_GT(widest, 0.1);
    // Straight gives exactly 10 there.
    InterpolateProfileHeight(1, 15, &h);
    EXPECT_DOUBLE_EQ(h, 10);
}

// Points sharing a distance: at that distance both forms give the later point's height,
// never a sum of the twins' heights; between points they stay on the line.
TEST(ProfileInterpolation, TwinDistancesGiveTheLaterHeight) {
    struct Case {
        std::vector<std::pair<double, double>> points;  // after the centre (0, 100)
        double d;
        double want;
    };
    const Case cases[] = {
        {{{10, 105}, {10, 107}}, 10, 107},              // twins at the end, two points
        {{{5, 101}, {10, 105}, {10, 107}}, 10, 107},    // twins at the end, curve stencil
        {{{5, 101}, {10, 105}, {10, 107}, {10, 90}}, 10, 90},  // three at the end
        {{{0, 98}}, 0, 98},                             // a point on the centre
        {{{5, 0.05}, {5, 0.04}, {9, 0.06}, {12, 0.05}}, 5, 0.04},  // inside the band
        {{{5, 101}, {5, 103}, {9, 104}, {12, 101}}, 5, 103},
        {{{4, -9999.5}, {8, 9999.25}, {8, -9999.75}}, 8, -9999.75},
        {{{10, 105}, {10, 107}}, 7.5, 103.75},          // on the line centre..first twin
    };
    for (const Case& c : cases) {
        ProfileSide& r = g_profile.right;
        r.dist[0] = 0, r.z[0] = 100;
        r.count = static_cast<int32_t>(c.points.size());
        for (int32_t k = 1; k <= r.count; ++k) r.dist[k] = c.points[k - 1].first, r.z[k] = c.points[k - 1].second;
        if (c.d == 0) r.z[0] = 100;
        double h = 0;
        EXPECT_EQ(InterpolateProfileHeight(1, c.d, &h), 1);
        EXPECT_DOUBLE_EQ(h, c.want) << "straight, case " << (&c - cases);
        EXPECT_EQ(InterpolateProfileCurve(1, 1, 0, c.d, &h), 1);
        EXPECT_DOUBLE_EQ(h, c.want) << "curve, case " << (&c - cases);
    }
}

// One ulp past a point every candidate rounds a hair outside the band; the height must
// still be that point's, not the fallback a third of the way to the other end.
TEST(ProfileInterpolation, AnUlpFromAPointKeepsItsHeight) {
    SetRight(-5670.2093100147076, {{5.5293743001179188, -5661.653126809334},
                                   {8.3618050989777188, -5653.8130380447028},
                                   {8.3618060989777181, -5653.8130348632831},
                                   {8.3624266586418798, -5653.8110605461443},
                                   {27.821387888758167, -5536.6289733973663},
                                   {27.82165413158512, -5536.6266138308083}});
    double h = 0;
    const double d = std::nextafter(8.3624266586418798, 9.0);
    EXPECT_EQ(InterpolateProfileCurve(1, 1, 0, d, &h), 1);
    EXPECT_NEAR(h, -5653.8110605461443, 1e-6);
}

// Random sets on both sides: distances with exact twins and neighbours 1e-15..1e-3 m apart,
// heights near +-10000 or samples of a line, parabola or cubic; asked at every point, a hair
// beside it, between points and a hair beyond the ends. Witness: the closed form and a
// long-double Lagrange written here.
long double OwnLagrange(const std::vector<long double>& x, const std::vector<long double>& y, long double d) {
    long double v = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        long double w = 1;
        for (size_t m = 0; m < x.size(); ++m)
            if (m != k) w *= (d - x[m]) / (x[k] - x[m]);
        v += w * y[k];
    }
    return v;
}

TEST(ProfileInterpolation, RandomSetsStayOnTheirPointsAndInTheBand) {
    std::mt19937_64 rng(77001);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint64_t>(n)); };
    const double hairs[] = {1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    const int32_t runs = testsupport::RandomCaseCount(1500);
    for (int32_t run = 0; run < runs; ++run) {
        const int32_t side = pick(2);
        ProfileSide& s = side == 0 ? g_profile.left : g_profile.right;
        const int32_t count = 1 + pick(7);
        const int32_t shape = pick(4);  // 0 free heights, 1 line, 2 parabola, 3 cubic
        const double a0 = uni(-10000, 10000), a1 = uni(-3, 3), a2 = uni(-0.2, 0.2), a3 = uni(-0.01, 0.01);
        auto form = [&](long double x) -> long double {
            return a0 + a1 * x + (shape >= 2 ? a2 * x * x : 0) + (shape == 3 ? a3 * x * x * x : 0);
        };
        const bool spaced = shape != 0 && pick(2) == 0;  // well apart, so the closed form applies
        s.dist[0] = 0;
        for (int32_t k = 1; k <= count; ++k) {
            const int32_t gap = spaced ? 0 : pick(4);
            double step = gap == 0 ? uni(0.5, 20) : gap == 1 ? 0.0 : hairs[pick(5)];
            if (gap == 3) step = uni(1e-6, 1e-3);
            if (k == 1 && gap != 1 && step < 0.5) step = uni(0.5, 20);
            s.dist[k] = s.dist[k - 1] + step;
        }
        for (int32_t k = 0; k <= count; ++k)
            s.z[k] = shape == 0 ? (pick(3) == 0 ? uni(-10000, 10000) : a0 + uni(-2, 2))
                                : static_cast<double>(form(s.dist[k]));
        s.count = count;
        const int32_t useGiven = pick(2);
        const double given = pick(2) == 0 ? 1.0 : uni(0, 5);

        std::vector<double> ds;
        for (int32_t k = 0; k <= count; ++k) {
            ds.push_back(s.dist[k]);
            for (double hair : hairs) ds.push_back(s.dist[k] + hair), ds.push_back(s.dist[k] - hair);
            if (k < count) ds.push_back(uni(s.dist[k], s.dist[k + 1]));
        }
        for (double d : ds) {
            double straight = 7, curve = 7;
            const int32_t fs = InterpolateProfileHeight(side, d, &straight);
            const int32_t fc = InterpolateProfileCurve(useGiven, side, given, d, &curve);
            ASSERT_EQ(fs, fc) << run << " d " << d;
            const bool inside = d >= s.dist[0] && d <= s.dist[count];
            ASSERT_EQ(fs, inside ? 1 : 0) << run << " d " << d;
            if (!inside) {
                EXPECT_EQ(straight, 0);
                EXPECT_EQ(curve, 0);
                continue;
            }
            ASSERT_TRUE(std::isfinite(straight) && std::isfinite(curve)) << run << " d " << d;
            // The interval the later point's side takes: the last one that holds d.
            int32_t i = -1;
            for (int32_t k = 0; k < count; ++k)
                if (s.dist[k] <= d && d <= s.dist[k + 1]) i = k;
            const double zi = s.z[i], zj = s.z[i + 1];
            int32_t at = -1;
            for (int32_t k = 0; k <= count; ++k)
                if (s.dist[k] == d) at = k;
            if (at >= 0) {
                EXPECT_EQ(straight, s.z[at]) << run << " straight at point " << at;
                EXPECT_EQ(curve, s.z[at]) << run << " curve at point " << at;
                continue;
            }
            const long double scale = 2e-12L * (1 + std::fabs(zi) + std::fabs(zj));
            // Straight: between the two heights, on the line where the points are apart.
            EXPECT_LE(straight, std::max(zi, zj) + scale) << run << " d " << d;
            EXPECT_GE(straight, std::min(zi, zj) - scale) << run << " d " << d;
            if (s.dist[i + 1] - s.dist[i] > 1e-3) {
                const long double line = OwnLagrange({s.dist[i], s.dist[i + 1]}, {zi, zj}, d);
                EXPECT_LE(std::fabs(straight - line), scale) << run << " d " << d;
            }
            // Curve: never beyond the band of both bracketing heights.
            double t = std::fabs(zj - zi);
            if (useGiven == 0 && t <= given) t = given;
            t = std::max(t, 0.1);
            EXPECT_LE(std::fabs(curve - zi), t + scale) << run << " d " << d;
            EXPECT_LE(std::fabs(curve - zj), t + scale) << run << " d " << d;
            // Samples of a polynomial of degree up to three, well apart: the closed form
            // wherever it lies in the band.
            if (spaced && count >= 3) {
                const long double exact = form(d);
                if (std::fabs(exact - zi) < t - 1e-6 && std::fabs(exact - zj) < t - 1e-6) {
                    EXPECT_LE(std::fabs(curve - exact), 1e-9L * (1 + std::fabs(a0))) << run << " d " << d;
                }
            }
            // A hair from a point: near that point's height. Every candidate passes through
            // it, so only a steep curve through neighbours a hair apart may move away.
            bool apart = true;
            for (int32_t k = std::max(0, i - 2); k < std::min(count, i + 3); ++k) {
                const double gap = s.dist[k + 1] - s.dist[k];
                if (gap != 0 && gap < 0.5) apart = false;
            }
            for (int32_t k : {i, i + 1}) {
                const double off = std::fabs(d - s.dist[k]);
                if (off > 1e-12 || s.dist[i + 1] - s.dist[i] < 0.5) continue;
                const double slope = std::fabs(zj - zi) / (s.dist[i + 1] - s.dist[i]);
                EXPECT_LE(std::fabs(straight - s.z[k]), slope * off * 1.01 + scale) << run << " d " << d;
                if (apart) {
                    EXPECT_LE(std::fabs(curve - s.z[k]), 1e-3 + scale) << run << " d " << d;
                }
            }
        }
    }
}

// Neighbours a hair (1e-15 to 1e-6 m) apart with heights up to 2 m apart among points
// otherwise 0.5 to 20 m apart: asked a hair (1e-15 to 1e-9 m) beside a point on an
// interval of its own, the curve stays at that point's height. A curve through the
// neighbours a hair apart was as steep as their difference over that hair and lay up to a
// metre from the point. Witness: the point's own height.
TEST(ProfileInterpolation, NeighboursAHairApartLeaveAPointItsHeight) {
    std::mt19937_64 rng(77002);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint64_t>(n)); };
    const double hairs[] = {1e-15, 1e-12, 1e-9, 1e-6};
    const double offs[] = {1e-15, 1e-12, 1e-9};
    const int32_t runs = testsupport::RandomCaseCount(2000);
    int32_t bad = 0;
    for (int32_t run = 0; run < runs; ++run) {
        ProfileSide& s = g_profile.right;
        const int32_t count = 3 + pick(6);
        const double base = uni(-100, 100) + (pick(2) ? 1e4 : 0);
        s.dist[0] = 0;
        s.z[0] = base + uni(-2, 2);
        for (int32_t k = 1; k <= count; ++k) {
            s.dist[k] = s.dist[k - 1] + (pick(3) == 0 ? hairs[pick(4)] : uni(0.5, 20));
            s.z[k] = base + uni(-2, 2);
        }
        s.count = count;
        const int32_t useGiven = pick(2);
        for (int32_t i = 0; i < count; ++i) {
            if (s.dist[i + 1] - s.dist[i] < 0.5) continue;
            for (int32_t k : {i, i + 1})
                for (double off : offs) {
                    const double d = k == i ? s.dist[i] + off : s.dist[i + 1] - off;
                    // Rounded onto a point's distance: the last point there gives its height.
                    double want = s.z[k];
                    for (int32_t m = 0; m <= count; ++m)
                        if (s.dist[m] == d) want = s.z[m];
                    double h = 0;
                    ASSERT_EQ(InterpolateProfileCurve(useGiven, 1, 1.0, d, &h), 1);
                    const double away = std::fabs(h - want);
                    if (away > 1e-6 && bad++ < 5)
                        ADD_FAILURE() << "run " << run << " interval " << i << " point " << k << " off " << off
                                      << ": " << h << " for " << want;
                }
        }
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace
