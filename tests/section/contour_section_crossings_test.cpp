// Cross sections from contour lines drawn at the awkward places of a cut line: through its
// centre, along it, touching it at a vertex, ending on a stake, a hair beside each. The
// witness intersects every contour segment with each half of the cut line in long double
// (the coordinates are chosen so that the products are exact).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "contour/contour_files.h"
#include "platform/text_io.h"
#include "section/section_calc.h"
#include "section_test_support.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"

namespace {

using sectiontest::SectionFixture;
using Real = long double;

struct Contour {
    double level;
    std::vector<std::array<double, 2>> vertices;
};

struct CutLine {
    double cx, cy, vx, vy, halfLeft, halfRight;  // v: unit vector toward the left stake
    double At(double t, int coord) const { return coord == 0 ? cx + t * vx : cy + t * vy; }
};

struct ExpectedHit {
    int side;  // 0 centre, 1 left, 2 right
    Real offset;
    double level;
};

// The crossings of segment p-q with the half from the centre to distance `half` along
// (dx, dy): a single point, or the ends of the overlap when the two run together.
void HalfCrossings(const CutLine& c, int side, double level, const std::array<double, 2>& p,
                   const std::array<double, 2>& q, std::vector<ExpectedHit>* out) {
    const Real dx = side == 1 ? c.vx : -c.vx, dy = side == 1 ? c.vy : -c.vy;
    const Real half = side == 1 ? c.halfLeft : c.halfRight;
    const Real px = Real(p[0]) - c.cx, py = Real(p[1]) - c.cy, qx = Real(q[0]) - c.cx, qy = Real(q[1]) - c.cy;
    const Real sp = px * dy - py * dx, sq = qx * dy - qy * dx;  // offsets across the line
    const Real tp = px * dx + py * dy, tq = qx * dx + qy * dy;  // distances along it
    auto add = [&](Real t) {
        if (t < 0 || t > half) return;
        out->push_back({t == 0 ? 0 : side, t, level});
    };
    if (sp == 0 && sq == 0) {
        const Real lo = std::max<Real>(std::min(tp, tq), 0), hi = std::min<Real>(std::max(tp, tq), half);
        if (lo <= hi) add(lo), add(hi);
        return;
    }
    if ((sp > 0 && sq > 0) || (sp < 0 && sq < 0)) return;
    add(tp + (tq - tp) * (sp / (sp - sq)));
}

// Plan distance from (x, y) to the contour line.
double Distance(const Contour& l, double x, double y) {
    double best = 1e300;
    for (size_t k = 0; k + 1 < l.vertices.size(); ++k) {
        const double ax = l.vertices[k][0], ay = l.vertices[k][1];
        const double bx = l.vertices[k + 1][0], by = l.vertices[k + 1][1];
        const double len2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
        const double f = std::clamp(len2 > 0 ? ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / len2 : 0, 0.0, 1.0);
        best = std::min(best, std::hypot(ax + f * (bx - ax) - x, ay + f * (by - ay) - y));
    }
    return best;
}

class ContourSectionCrossings : public SectionFixture {
protected:
    void WriteContours(const std::vector<Contour>& lines) {
        std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (const Contour& l : lines) {
            ASSERT_TRUE(WriteContourRecord(f, {3, l.level, static_cast<double>(l.vertices.size())}));
            for (const auto& v : l.vertices) ASSERT_TRUE(WriteContourRecord(f, {0, v[0], v[1]}));
        }
        std::fclose(f);
    }

    // Every exact crossing is a point of the section (the centre's height when it lies
    // there), and every point of the section lies on a contour of its height within the
    // crossing tolerance, or is the stake point that carries the side to its stake.
    static void Check(const CutLine& c, const std::vector<Contour>& lines, const std::string& what) {
        std::vector<ExpectedHit> hits;
        for (const Contour& l : lines)
            for (size_t k = 0; k + 1 < l.vertices.size(); ++k)
                for (int side = 1; side <= 2; ++side) HalfCrossings(c, side, l.level, l.vertices[k], l.vertices[k + 1], &hits);
        const CrossSection* s = GetCrossSection(1);
        ASSERT_NE(s, nullptr) << what;
        // Within the crossing tolerance of the centre a contour may give it its level.
        std::set<double> centreLevels;
        for (const Contour& l : lines) {
            if (Distance(l, c.cx, c.cy) <= 0.0011) centreLevels.insert(l.level);
        }
        for (const ExpectedHit& h : hits) {
            if (h.offset < 0.001) {
                if (centreLevels.size() == 1) {
                    EXPECT_EQ(s->height, h.level) << what;
                }
                continue;
            }
            const bool left = h.side == 1;
            const int32_t n = left ? s->leftCount : s->rightCount;
            bool found = false;
            for (int32_t j = 1; j <= n && !found; ++j) {
                const SectionPoint& p = s->points[j];
                const double off = left ? -p.leftOffset : p.rightOffset, z = left ? p.leftHeight : p.rightHeight;
                found = std::fabs(off - double(h.offset)) <= 0.0011 && z == h.level;
            }
            EXPECT_TRUE(found) << what << ": crossing at " << double(h.offset) << (left ? " left" : " right")
                               << " level " << h.level;
        }
        for (int side = 1; side <= 2; ++side) {
            const bool left = side == 1;
            const int32_t n = left ? s->leftCount : s->rightCount;
            const double half = left ? c.halfLeft : c.halfRight;
            for (int32_t j = 1; j <= n; ++j) {
                const SectionPoint& p = s->points[j];
                const double off = left ? -p.leftOffset : p.rightOffset, z = left ? p.leftHeight : p.rightHeight;
                if (j == n && std::fabs(off - half) < 1e-9) continue;  // the stake point
                bool onContour = false;
                const double x = c.At(left ? off : -off, 0), y = c.At(left ? off : -off, 1);
                for (const Contour& l : lines) onContour = onContour || (l.level == z && Distance(l, x, y) <= 0.0011);
                EXPECT_TRUE(onContour) << what << ": point " << j << (left ? " left" : " right") << " at " << off
                                       << " height " << z;
            }
        }
    }
};

// A contour running along the cut line over its centre and past a stake gives its level at
// the centre and at the stake; one along part of a half gives the ends of the part.
TEST_F(ContourSectionCrossings, ContourAlongTheCutLine) {
    struct Case {
        const char* what;
        double from, to;  // along the line, + toward the left stake (halves 10; 1.25 m steps stay exact)
    } cases[] = {
        {"over the whole line", -15, 15},      {"over the centre", -3.75, 6.25},
        {"over the centre and a stake", -3.75, 15}, {"from the centre", 0, 20},
        {"inside the left half", 2.5, 6.25},   {"from the right stake on", -10, -25},
        {"ending on the stake", -2.5, 10},
    };
    for (const Case& k : cases) {
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        g_stationCount = 0;
        const CutLine c{1000000, 2000000, 0.6, 0.8, 10, 10};
        AddStation("A", 0, c.cx, c.cy, c.At(10, 0), c.At(10, 1), c.At(-10, 0), c.At(-10, 1));
        // Another level crosses each half at right angles, so both sides have ground.
        const std::vector<Contour> lines{
            {7, {{c.At(k.from, 0), c.At(k.from, 1)}, {c.At(k.to, 0), c.At(k.to, 1)}}},
            {8, {{c.At(5, 0) + 3 * c.vy, c.At(5, 1) - 3 * c.vx}, {c.At(5, 0) - 3 * c.vy, c.At(5, 1) + 3 * c.vx}}},
            {9, {{c.At(-5, 0) + 3 * c.vy, c.At(-5, 1) - 3 * c.vx}, {c.At(-5, 0) - 3 * c.vy, c.At(-5, 1) + 3 * c.vx}}},
        };
        WriteContours(lines);
        ASSERT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
        Check(c, lines, k.what);
    }
}

// Drawn lines: crossing at any angle through a point of the line (the centre and the stakes
// among them), touching it at a vertex, running along it, closed rings, a hair beside.
TEST_F(ContourSectionCrossings, DrawnContoursAgreeWithExactCrossings) {
    std::mt19937_64 rng(105);
    const int32_t count = testsupport::RandomCaseCount(150);
    const double dirs[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0.6, 0.8}, {-0.8, 0.6}, {0.8, -0.6}};
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::uniform_real_distribution<double> unit(0, 1);
    for (int32_t t = 0; t < count; ++t) {
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        g_stationCount = 0;
        const auto& d = dirs[pick(6)];
        const double base = pick(2) ? 1e6 : 0;
        CutLine c{base + 5 * pick(100), base + 5 * pick(100), d[0], d[1], 1.25 * (1 + pick(16)), 1.25 * (1 + pick(16))};
        AddStation("A", 0, c.cx, c.cy, c.At(c.halfLeft, 0), c.At(c.halfLeft, 1), c.At(-c.halfRight, 0),
                   c.At(-c.halfRight, 1));
        // Places along the line on the 1.25 grid, stakes and centre included.
        auto place = [&] { return 1.25 * (pick(2 * 18 + 1) - 18); };
        std::vector<Contour> lines;
        const int nLines = 1 + pick(4);
        for (int l = 0; l < nLines; ++l) {
            Contour k{10.0 + l, {}};
            const double at = place();
            const double px = c.At(at, 0), py = c.At(at, 1);
            const double hair = testsupport::DrawHairOffset(rng, 0.0001);
            const double nx = c.vy, ny = -c.vx;  // across the line
            switch (pick(4)) {
                case 0: {  // through a point of the line, at any angle, maybe bending there
                    const double a1 = 0.3 + 2.5 * unit(rng), a2 = a1 + (pick(2) ? 0 : 0.5 * unit(rng));
                    const double r1 = 0.5 + 5 * unit(rng), r2 = 0.5 + 5 * unit(rng);
                    const double ca = std::cos(a1), sa = std::sin(a1), cb = std::cos(a2), sb = std::sin(a2);
                    k.vertices = {{px + r1 * (ca * c.vx + sa * nx), py + r1 * (ca * c.vy + sa * ny)},
                                  {px + hair * nx, py + hair * ny},
                                  {px - r2 * (cb * c.vx + sb * nx), py - r2 * (cb * c.vy + sb * ny)}};
                    break;
                }
                case 1: {  // touching the line at a vertex from one side
                    const double s = pick(2) ? 1 : -1;
                    k.vertices = {{px - 2 * c.vx + s * 3 * nx, py - 2 * c.vy + s * 3 * ny},
                                  {px + hair * nx, py + hair * ny},
                                  {px + 2 * c.vx + s * 3 * nx, py + 2 * c.vy + s * 3 * ny}};
                    break;
                }
                case 2: {  // along the line, from a point of it to another
                    const double to = place();
                    k.vertices = {{px + 2 * nx, py + 2 * ny}, {px, py}, {c.At(to, 0), c.At(to, 1)},
                                  {c.At(to, 0) - 2 * nx, c.At(to, 1) - 2 * ny}};
                    break;
                }
                default: {  // a closed ring about a point of the line, its corners on it
                    const double r = 1.25 * (1 + pick(4));
                    k.vertices = {{px + r * c.vx, py + r * c.vy}, {px + r * nx, py + r * ny}, {px - r * c.vx, py - r * c.vy},
                                  {px - r * nx, py - r * ny}, {px + r * c.vx, py + r * c.vy}};
                    break;
                }
            }
            lines.push_back(k);
        }
        WriteContours(lines);
        ASSERT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
        std::string what = "case " + std::to_string(t);
        for (const Contour& l : lines) {
            what += "\n level " + std::to_string(l.level) + ":";
            for (const auto& v : l.vertices) what += " (" + std::to_string(v[0] - c.cx) + ", " + std::to_string(v[1] - c.cy) + ")";
        }
        Check(c, lines, what);
        if (HasFailure()) break;
    }
}

// The ground of one half as the contour crossings give it, in long double: the centre at
// distance 0, then the crossings outward, then the stake point carrying the side to its
// stake.
struct HalfGround {
    std::vector<Real> dist;
    std::vector<double> z;
    // Straight-line height at d: the last interval holding it, as the crossings ordered
    // by distance give it.
    Real At(Real d) const {
        Real v = 0;
        for (size_t k = 0; k + 1 < dist.size(); ++k)
            if (dist[k] <= d && d <= dist[k + 1])
                v = dist[k + 1] == dist[k] ? z[k + 1] : z[k] + (z[k + 1] - z[k]) * (d - dist[k]) / (dist[k + 1] - dist[k]);
        return v;
    }
};

// Contours square to the cut line at multiples of the spacing, a hair beside them, at the
// centre and the stakes, twins of one level and of two, levels repeating: in interval mode
// every spacing point takes the straight height between the crossings around it, and the
// curve stays within the wider of the contour interval and the bracketing step.
TEST_F(ContourSectionCrossings, IntervalPointsFollowTheCrossings) {
    std::mt19937_64 rng(107);
    const int32_t count = testsupport::RandomCaseCount(25);
    const double dirs[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0.6, 0.8}, {-0.8, 0.6}, {0.8, -0.6}};
    const double steps[] = {0.5, 1, 1.25, 2.5, 0.2, 0.3};
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::uniform_real_distribution<double> unit(0, 1);
    for (int32_t t = 0; t < count; ++t) {
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        g_stationCount = 0;
        const auto& dv = dirs[pick(6)];
        const double base = pick(2) ? 1e6 : 0;
        const double step = steps[pick(6)];
        const CutLine c{base + 5 * pick(100), base + 5 * pick(100), dv[0], dv[1], 1.25 * (2 + pick(12)),
                        1.25 * (2 + pick(12))};
        AddStation("A", 0, c.cx, c.cy, c.At(c.halfLeft, 0), c.At(c.halfLeft, 1), c.At(-c.halfRight, 0),
                   c.At(-c.halfRight, 1));
        g_sectionIntervalMode = 1;
        g_crossSectionInterval = step;
        const bool curve = pick(2) == 0;
        g_sectionInterpolation = curve ? 1 : 0;
        // Places along the line: multiples of the spacing, the stakes, a hair beside; never
        // two within 2 mm of the centre or of a stake, where one would take the other's place.
        std::vector<std::pair<double, double>> placed;  // along, level
        const int nLines = 1 + pick(6);
        for (int l = 0; l < nLines; ++l) {
            double at = 0;
            switch (pick(4)) {
                case 0: at = c.halfLeft; break;
                case 1: at = -c.halfRight; break;
                default: at = step * (pick(2 * 30 + 1) - 30);
            }
            at += testsupport::DrawHairOffset(rng, 0.0001);
            if (at > c.halfLeft + 1 || at < -c.halfRight - 1) continue;
            bool crowded = false;
            for (double end : {0.0, c.halfLeft, -c.halfRight})
                for (const auto& [other, level] : placed)
                    crowded = crowded || (std::fabs(at - end) < 0.002 && std::fabs(other - end) < 0.002);
            if (crowded) continue;
            const double level = 100 + 0.5 * pick(4);
            placed.push_back({at, level});
            // A twin micrometres to millimetres further out, of the same level or the next.
            if (pick(3) == 0 && std::fabs(at) > 0.01) {
                const double twin = at + (at > 0 ? 1 : -1) * std::pow(10.0, -6 + 3 * unit(rng));
                placed.push_back({twin, pick(2) ? level : level + 0.5});
            }
        }
        std::vector<Contour> lines;
        const double nx = c.vy, ny = -c.vx;
        for (const auto& [at, level] : placed) {
            const double px = c.At(at, 0), py = c.At(at, 1);
            lines.push_back({level, {{px + 3 * nx, py + 3 * ny}, {px - 3 * nx, py - 3 * ny}}});
        }
        WriteContours(lines);
        ASSERT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
        std::string what = "case " + std::to_string(t) + " step " + std::to_string(step) + (curve ? " curve" : " straight");
        for (const auto& [at, level] : placed) what += FormatString("\n  %.17g at %.17g", level, at);

        // The witness's halves: the crossings with the crossing tolerance's merge of one
        // point (0.001 in distance and height), the centre from a crossing there or from the
        // nearest of both sides, the stake point.
        std::vector<std::pair<Real, double>> sides[2];
        double centre = 0;
        bool atCentre = false, ambiguous = false;
        for (const auto& [at, level] : placed) {
            const Real along = std::fabs(Real(at));
            // On the centre's millimetre, the crossing may be the centre or a point.
            if (std::fabs(along - Real(0.001)) < 1e-8) ambiguous = true;
            if (along < 0.001) {
                centre = level, atCentre = true;
                continue;
            }
            const int side = at > 0 ? 0 : 1;
            const Real past = along - (side == 0 ? c.halfLeft : c.halfRight);
            // Exactly the tolerance past a stake, the crossing may count or not.
            if (std::fabs(past - Real(0.0001)) < 1e-6) ambiguous = true;
            if (past > 0.0001) continue;
            bool repeated = false;
            for (const auto& [d, z] : sides[side]) {
                repeated = repeated || (std::fabs(d - along) <= 0.001 && std::fabs(z - level) <= 0.001);
                // A millimetre apart, the two may be one point or two.
                if (std::fabs(std::fabs(d - along) - Real(0.001)) < 1e-8) ambiguous = true;
            }
            if (!repeated) sides[side].push_back({along, level});
        }
        // Crossings of two levels closer than the coordinates resolve may come in either order.
        const Real resolved = base > 0 ? 1e-8 : 1e-12;
        for (auto& s : sides)
            for (size_t a = 0; a < s.size(); ++a)
                for (size_t b = 0; b < a; ++b)
                    if (s[a].second != s[b].second && std::fabs(s[a].first - s[b].first) <= resolved) ambiguous = true;
        for (auto& s : sides) std::stable_sort(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (!atCentre) {
            if (!sides[0].empty() && !sides[1].empty()) {
                const Real dl = sides[0][0].first, dr = sides[1][0].first;
                centre = double(sides[0][0].second + (sides[1][0].second - sides[0][0].second) * dl / (dl + dr));
            } else if (!sides[0].empty()) {
                centre = sides[0][0].second;
            } else if (!sides[1].empty()) {
                centre = sides[1][0].second;
            }
        }
        if (ambiguous) continue;
        const CrossSection* s = GetCrossSection(1);
        ASSERT_NE(s, nullptr) << what;
        EXPECT_NEAR(s->height, centre, 1e-9) << what;
        for (int side = 0; side < 2; ++side) {
            const double half = side == 0 ? c.halfLeft : c.halfRight;
            HalfGround g;
            g.dist.push_back(0), g.z.push_back(centre);
            for (const auto& [d, z] : sides[side]) g.dist.push_back(d), g.z.push_back(z);
            if (g.dist.size() == 1 || g.dist.back() < half - 0.001) g.dist.push_back(half), g.z.push_back(g.z.back());
            const int32_t n = side == 0 ? s->leftCount : s->rightCount;
            ASSERT_GE(n, 1) << what;
            for (int32_t j = 1; j <= n; ++j) {
                const SectionPoint& p = s->points[j];
                const double d = side == 0 ? -p.leftOffset : p.rightOffset;
                const double z = side == 0 ? p.leftHeight : p.rightHeight;
                // Within a hair of a crossing the heights either side of it may hold.
                const Real hair = resolved;
                Real low = g.At(d), high = low;
                for (const Real e : {d - hair, d + hair}) low = std::min(low, g.At(e)), high = std::max(high, g.At(e));
                for (size_t k = 0; k < g.dist.size(); ++k) {
                    if (std::fabs(g.dist[k] - d) <= hair) low = std::min<Real>(low, g.z[k]), high = std::max<Real>(high, g.z[k]);
                }
                if (j == n) {
                    // The side's last point: the last crossing or the stake.
                    EXPECT_NEAR(d, double(g.dist.back()), 0.0011) << what << " side " << side;
                    EXPECT_EQ(z, g.z.back()) << what << " side " << side;
                    continue;
                }
                EXPECT_NEAR(d, step * j, 1e-9 * (1 + d)) << what << " side " << side << " point " << j;
                if (!curve) {
                    EXPECT_GE(z, double(low) - 1e-6) << what << " side " << side << " point " << j << " at " << d;
                    EXPECT_LE(z, double(high) + 1e-6) << what << " side " << side << " point " << j << " at " << d;
                    continue;
                }
                // The curve: within the band of the crossings around it.
                size_t k = 0;
                while (k + 2 < g.dist.size() && !(g.dist[k] <= d && d <= g.dist[k + 1])) ++k;
                double interval = 0;
                for (const auto& [at, level] : placed)
                    if (interval == 0 && std::fabs(level - placed[0].second) > 0.00001) interval = std::fabs(level - placed[0].second);
                const double band = std::max({std::fabs(g.z[k + 1] - g.z[k]), interval, 0.1}) + 1e-9;
                EXPECT_LE(z, std::max(g.z[k], g.z[k + 1]) + band) << what << " side " << side << " point " << j;
                EXPECT_GE(z, std::min(g.z[k], g.z[k + 1]) - band) << what << " side " << side << " point " << j;
            }
        }
        if (HasFailure()) break;
    }
}

}  // namespace

namespace {

// Contours square to the centre line (parallel to the cut lines) on a station, a hair and
// half a millimetre beside it, a hair either side of its millimetre, and anywhere on the
// legs, near 0 and 1e6. The stations take their ground from two contours along the line,
// so a contour beside a station carries a level the station's height does not have. Every
// exact crossing of a leg (long double) is listed once at its level and chainage (on legs
// longer along the route than their chords, too), unless a station's entry is that point
// (within 0.001 in distance and height); nothing else is listed.
// A contour half a millimetre from a station was once left out of the list.
TEST_F(ContourSectionCrossings, CentreLineCrossingsBesideStationsAreListed) {
    std::mt19937_64 rng(108);
    const int32_t count = testsupport::RandomCaseCount(40);
    const double dirs[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0.6, 0.8}, {-0.8, 0.6}, {0.8, -0.6}};
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::uniform_real_distribution<double> unit(0, 1);
    int32_t bad = 0;
    for (int32_t t = 0; t < count; ++t) {
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        g_stationCount = 0;
        g_calcLongCrossings = 1;
        const auto& u = dirs[pick(6)];
        const double base = t % 2 ? 1e6 : 0;
        const double ox = base + 5 * pick(100), oy = base + 5 * pick(100);
        const double nx = -u[1], ny = u[0];  // toward the left stakes
        auto at = [&](double along, double across, int coord) {
            return coord == 0 ? ox + along * u[0] + across * nx : oy + along * u[1] + across * ny;
        };
        const double stations[] = {0, 20, 40};
        // Chainages a curve's arc puts beyond the chords now and then (a leg of 20 m on a
        // radius of 50 m is 0.13 m longer than its chord).
        const double arc = t % 3 == 0 ? 0.1333 : 0;
        const double chainages[] = {0, 20 + arc, 40 + 2 * arc};
        for (int k = 0; k < 3; ++k) {
            const double s = stations[k];
            AddStation(("S" + std::to_string(k)).c_str(), chainages[k], at(s, 0, 0), at(s, 0, 1), at(s, 10, 0),
                       at(s, 10, 1), at(s, -10, 0), at(s, -10, 1));
        }
        std::vector<Contour> lines{{100, {{at(-1, 5, 0), at(-1, 5, 1)}, {at(41, 5, 0), at(41, 5, 1)}}},
                                   {101, {{at(-1, -5, 0), at(-1, -5, 1)}, {at(41, -5, 0), at(41, -5, 1)}}}};
        std::vector<std::pair<double, double>> placed;  // along, level
        for (int l = 0, n = 1 + pick(5); l < n; ++l) {
            double along = 0;
            const double sign = pick(2) ? 1 : -1;
            switch (pick(5)) {
                case 0: along = stations[pick(3)] + testsupport::DrawHairOffset(rng); break;
                case 1: along = stations[pick(3)] + sign * 0.0005; break;
                case 2: along = stations[pick(3)] + sign * (0.001 + testsupport::DrawHairOffset(rng)); break;
                case 3: along = stations[pick(3)] + sign * testsupport::LogUniformHair(unit(rng)); break;
                default: along = 40 * unit(rng);
            }
            if (along < 0 || along > 40) continue;
            const double level = 10 + l;
            placed.push_back({along, level});
            lines.push_back({level, {{at(along, 3, 0), at(along, 3, 1)}, {at(along, -3, 0), at(along, -3, 1)}}});
        }
        WriteContours(lines);
        ASSERT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
        std::string what = "case " + std::to_string(t);
        for (const auto& [along, level] : placed) what += FormatString("\n  %.17g at %.17g", level, along);

        // The exact crossings: where each contour meets the centre line, in long double.
        struct Crossing {
            Real at, or_;  // its chainage; on the millimetre either way of measuring it
            double level;
        };
        std::vector<Crossing> exact;
        for (size_t k = 2; k < lines.size(); ++k) {
            const auto &p = lines[k].vertices[0], &q = lines[k].vertices[1];
            const Real px = Real(p[0]) - ox, py = Real(p[1]) - oy, qx = Real(q[0]) - ox, qy = Real(q[1]) - oy;
            const Real sp = px * u[0] + py * u[1], sq = qx * u[0] + qy * u[1];  // along the centre line
            const Real ap = px * nx + py * ny, aq = qx * nx + qy * ny;            // across it
            if ((ap > 0) == (aq > 0)) continue;
            // Its chainage: from the station before it, or back from the next one within a
            // millimetre of that.
            const Real along = sp + (sq - sp) * (ap / (ap - aq));
            const int leg = along < 20 ? 0 : 1;
            const Real back = stations[leg + 1] - along;
            const Real fromBefore = chainages[leg] + (along - stations[leg]), fromNext = chainages[leg + 1] - back;
            const Real at = back < Real(0.001) ? fromNext : fromBefore;
            exact.push_back({at, std::fabs(back - Real(0.001)) < 1e-6 ? fromBefore + fromNext - at : at, lines[k].level});
        }
        std::vector<bool> matched(exact.size(), false);
        bool ok = true;
        for (int32_t j = 1; j <= g_longCrossingCount; ++j) {
            const LongCrossing& c = g_longCrossings[j];
            if (c.station > 0) continue;
            bool found = false;
            for (size_t k = 0; k < exact.size() && !found; ++k)
                if (!matched[k] && c.height == exact[k].level &&
                    (std::fabs(Real(c.distance) - exact[k].at) <= 1e-6 || std::fabs(Real(c.distance) - exact[k].or_) <= 1e-6))
                    found = matched[k] = true;
            if (!found) {
                ok = false;
                what += FormatString("\n  listed %.17g at %.17g, no crossing", c.height, c.distance);
            }
        }
        for (size_t k = 0; k < exact.size(); ++k) {
            if (matched[k]) continue;
            bool twin = false;
            for (int32_t j = 1; j <= g_longCrossingCount && !twin; ++j) {
                const LongCrossing& c = g_longCrossings[j];
                twin = c.station > 0 && std::fabs(Real(c.distance) - exact[k].at) <= 0.001 &&
                       std::fabs(c.height - exact[k].level) <= 0.001;
            }
            if (!twin) {
                ok = false;
                what += FormatString("\n  crossing %.17g at %.17g not listed", exact[k].level, double(exact[k].at));
            }
        }
        if (!ok && bad++ < 6) ADD_FAILURE() << what;
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

}  // namespace
