#include "model/geometry.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2_algorithms.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/euclid_steps.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "model/exact_predicates.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Coordinates of the random cases are dyadic (multiples of 1/16), held as integers in
// sixteenths, so that the oracle decides with exact integer arithmetic.
constexpr double kUnit = 16.0;
using Int = __int128;

struct IPoint {
    int64_t x;
    int64_t y;
    double X() const { return x / kUnit; }
    double Y() const { return y / kUnit; }
};

Int Cross(const IPoint& a, const IPoint& b, const IPoint& c) {
    return Int(b.x - a.x) * (c.y - a.y) - Int(b.y - a.y) * (c.x - a.x);
}

int Sign(Int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

long double SegmentDistance(const IPoint& a, const IPoint& b, const IPoint& p) {
    const long double ax = a.X(), ay = a.Y(), bx = b.X(), by = b.Y(), px = p.X(), py = p.Y();
    const long double dx = bx - ax, dy = by - ay;
    long double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

TEST(IntersectLines, MeetsOrReportsParallel) {
    double x = 0, y = 0;
    ASSERT_EQ(IntersectLines(0, 0, 2, 2, 0, 2, 2, 0, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(y, 1);

    // Two long, nearly parallel lines: determinant 1000 * 2^-20, still above 1e-6.
    const double rise = std::ldexp(1.0, -20);
    ASSERT_EQ(IntersectLines(0, 0, 1000, 0, 0, 1, 1000, 1 + rise, &x, &y), 0);
    EXPECT_NEAR(x, -1000.0 / rise, 1e-3);
    EXPECT_NEAR(y, 0, 1e-6);

    // Unit-length lines whose determinant is 1e-7: parallel, outputs not written.
    x = y = kNaN;
    EXPECT_EQ(IntersectLines(0, 0, 1, 0, 0, 0, 1, 1e-7, &x, &y), 8);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y));
}

// Short lines, a micrometre to a decimetre long, at 0 and near 1e6, crossing at angles from
// 1e-8 rad to square: the determinant alone is below 1e-6 for all of them. Witness: the
// angle and the crossing in CGAL's exact arithmetic on the doubles as they stand. The
// segments of a TIN edit (tolerance 1e-5) half a millimetre long crossing square meet.
TEST(IntersectLines, ShortLinesMeetAtTheirExactCrossing) {
    using FT = CGAL::Exact_predicates_exact_constructions_kernel::FT;
    std::mt19937_64 rng(8606);
    std::uniform_real_distribution<double> unit(0, 1);
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(rng)); };
    const int count = testsupport::RandomCaseCount(2000);
    int met = 0, parallel = 0;
    for (int k = 0; k < count; ++k) {
        const double base = rng() % 2 ? 1e6 : 0;
        const double l1 = logUniform(1e-6, 0.1), l2 = logUniform(1e-6, 0.1);
        const double angle =
            (rng() % 2 ? -1 : 1) *
            (rng() % 8 ? logUniform(1e-5, 1.5707963267948966) : logUniform(1e-8, 1e-5));
        if (l1 * l2 * std::fabs(std::sin(angle)) > 1e-7) continue;
        const double heading = 6.3 * unit(rng);
        const double cx = base + 50 * (unit(rng) - 0.5), cy = base + 50 * (unit(rng) - 0.5);
        const double u = unit(rng), v = unit(rng);  // the crossing's place along each
        double p[5][2];
        p[1][0] = cx - u * l1 * std::cos(heading), p[1][1] = cy - u * l1 * std::sin(heading);
        p[2][0] = p[1][0] + l1 * std::cos(heading), p[2][1] = p[1][1] + l1 * std::sin(heading);
        p[3][0] = cx - v * l2 * std::cos(heading + angle),
        p[3][1] = cy - v * l2 * std::sin(heading + angle);
        p[4][0] = p[3][0] + l2 * std::cos(heading + angle),
        p[4][1] = p[3][1] + l2 * std::sin(heading + angle);
        const FT dx12 = FT(p[2][0]) - FT(p[1][0]), dy12 = FT(p[2][1]) - FT(p[1][1]);
        const FT dx34 = FT(p[4][0]) - FT(p[3][0]), dy34 = FT(p[4][1]) - FT(p[3][1]);
        const FT det = dx12 * dy34 - dx34 * dy12;
        const double len1 = std::sqrt(CGAL::to_double(dx12 * dx12 + dy12 * dy12));
        const double len2 = std::sqrt(CGAL::to_double(dx34 * dx34 + dy34 * dy34));
        const double sine = std::fabs(CGAL::to_double(det)) / (len1 * len2);
        std::ostringstream where;
        where << std::setprecision(17) << k << ": (" << p[1][0] << " " << p[1][1] << ")-("
              << p[2][0] << " " << p[2][1] << ") and (" << p[3][0] << " " << p[3][1] << ")-("
              << p[4][0] << " " << p[4][1] << "), sine " << sine;
        double x = kNaN, y = kNaN;
        const int result = IntersectLines(p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1],
                                          p[4][0], p[4][1], &x, &y);
        if (sine < 0.5e-6) {
            EXPECT_EQ(result, kGeomDegenerate) << where.str();
            ++parallel;
            continue;
        }
        if (sine < 2e-6) continue;  // at the bound: either
        ASSERT_EQ(result, kGeomOk) << where.str();
        const FT s =
            ((FT(p[3][0]) - FT(p[1][0])) * dy34 - (FT(p[3][1]) - FT(p[1][1])) * dx34) / det;
        const double wantX = CGAL::to_double((FT(p[1][0]) + dx12 * s).exact());
        const double wantY = CGAL::to_double((FT(p[1][1]) + dy12 * s).exact());
        // A few units in the last place of the coordinates, and the rounding of the
        // lines' directions carried along them over the sine.
        const double reach = 4e-16 * (base + 100) + 1e-15 * (len1 + len2) / sine;
        EXPECT_NEAR(x, wantX, reach) << where.str();
        EXPECT_NEAR(y, wantY, reach) << where.str();
        ++met;
    }
    EXPECT_GT(met, count / 4);
    EXPECT_GT(parallel, 0);

    double x = kNaN, y = kNaN;
    int cls = -1;
    EXPECT_EQ(IntersectSegments(1e6, 1e6, 1e6 + 5e-4, 1e6 + 5e-4, 1e6, 1e6 + 5e-4, 1e6 + 5e-4, 1e6,
                                0, 1e-5, 1e-5, &x, &y, &cls),
              kGeomOk);
    EXPECT_EQ(cls, 0);
    EXPECT_NEAR(x, 1e6 + 2.5e-4, 1e-9);
    EXPECT_NEAR(y, 1e6 + 2.5e-4, 1e-9);
}

TEST(IntersectSegments, HandChecked) {
    struct Case {
        double x1, y1, x2, y2, x3, y3, x4, y4;
        int unbounded;
        int result, cls;
        double x, y;
    };
    const Case cases[] = {
        {0, 0, 2, 2, 0, 2, 2, 0, 0, 0, 0, 1, 1},          // plain crossing
        {0, 0, 1, 1, 5, 5, 6, 7, 0, 0, 1, 5, 5},          // boxes apart: P3 stays
        {0, 0, 4, 4, 3, 0, 2.5, 0.5, 0, 0, 1, 1.5, 1.5},  // lines meet outside segment 2
        {0, 0, 4, 4, 3, 0, 2.5, 0.5, 1, 0, 0, 1.5, 1.5},  // unbounded: they meet
        {0, 5, 10, 5, 3, 0, 3, 10, 0, 0, 0, 3, 5},        // constant Y against constant X
        {5, 0, 5, 10, 0, 3, 10, 3, 0, 0, 0, 5, 3},        // constant X against constant Y
        {0, 0, 10, 0, 0, 1, 10, 1, 0, 0, 1, 0, 1},        // both along one axis
        {0, 0, 2, 2, 0, 1, 2, 3, 0, 12, 1, 0, 1},         // parallel sloped lines
        {1, 1, 1, 1, 0, 0, 2, 2, 0, 8, 1, 0, 0},          // degenerate segment 1
        {0, 0, 2, 1, 2, 1, 3, 0, 0, 0, 0, 2, 1},          // touching at an end
    };
    for (const Case& c : cases) {
        double x = kNaN, y = kNaN;
        int cls = -1;
        EXPECT_EQ(IntersectSegments(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, c.unbounded,
                                    1e-6, 1e-6, &x, &y, &cls),
                  c.result)
            << c.x3 << "," << c.y3;
        EXPECT_EQ(cls, c.cls) << c.x3 << "," << c.y3;
        EXPECT_NEAR(x, c.x, 1e-9) << c.x3 << "," << c.y3;
        EXPECT_NEAR(y, c.y, 1e-9) << c.x3 << "," << c.y3;
    }
}

// Random segments against an exact orientation oracle, skipping touching and collinear
// configurations and intersections within 1e-3 of a segment end.
TEST(IntersectSegments, AgreesWithExactOracle) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int64_t> coord(-16000, 16000);
    std::uniform_int_distribution<int> pick(0, 9);
    int checkedCrossing = 0, checkedApart = 0, checkedParallel = 0;
    for (int iter = 0; iter < 40000; ++iter) {
        IPoint p1{coord(rng), coord(rng)}, p2{coord(rng), coord(rng)};
        IPoint p3{coord(rng), coord(rng)}, p4{coord(rng), coord(rng)};
        // Shorter second segments near the first one give more crossings.
        if (pick(rng) < 5) {
            p3 = {(p1.x + p2.x) / 2 + coord(rng) / 8, (p1.y + p2.y) / 2 + coord(rng) / 8};
            p4 = {(p1.x + p2.x) / 2 + coord(rng) / 8, (p1.y + p2.y) / 2 + coord(rng) / 8};
        }
        switch (pick(rng)) {
            case 0:
                p2.x = p1.x;
                break;  // axis-parallel segments
            case 1:
                p4.y = p3.y;
                break;
            case 2:
                p2.y = p1.y;
                p4.x = p3.x;
                break;
            case 3:
                p4 = {p3.x + (p1.x - p2.x), p3.y + (p1.y - p2.y)};
                break;  // parallel
            default:
                break;
        }
        if ((p1.x == p2.x && p1.y == p2.y) || (p3.x == p4.x && p3.y == p4.y)) continue;
        const Int o1 = Cross(p1, p2, p3), o2 = Cross(p1, p2, p4);
        const Int o3 = Cross(p3, p4, p1), o4 = Cross(p3, p4, p2);
        if (o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0) continue;
        const Int det = Int(p2.x - p1.x) * (p4.y - p3.y) - Int(p4.x - p3.x) * (p2.y - p1.y);

        double x, y;
        int cls;
        const int rc = IntersectSegments(p1.X(), p1.Y(), p2.X(), p2.Y(), p3.X(), p3.Y(), p4.X(),
                                         p4.Y(), 0, 1e-6, 1e-6, &x, &y, &cls);
        if (det == 0) {
            const bool boxesMeet = std::max(p1.x, p2.x) >= std::min(p3.x, p4.x) &&
                                   std::max(p3.x, p4.x) >= std::min(p1.x, p2.x) &&
                                   std::max(p1.y, p2.y) >= std::min(p3.y, p4.y) &&
                                   std::max(p3.y, p4.y) >= std::min(p1.y, p2.y);
            const bool bothAxis = (p1.x == p2.x && p3.x == p4.x) || (p1.y == p2.y && p3.y == p4.y);
            EXPECT_EQ(rc, boxesMeet && !bothAxis ? 12 : 0) << iter;
            EXPECT_EQ(cls, 1) << iter;
            ++checkedParallel;
            continue;
        }
        // Exact intersection of the lines: P1 + t (P2 - P1), t = cross(P3 - P1, D34) / det.
        const Int tn = Int(p3.x - p1.x) * (p4.y - p3.y) - Int(p3.y - p1.y) * (p4.x - p3.x);
        const long double t = static_cast<long double>(tn) / static_cast<long double>(det);
        const long double ex = p1.X() + t * (p2.X() - p1.X());
        const long double ey = p1.Y() + t * (p2.Y() - p1.Y());
        if (static_cast<long double>(det) / (kUnit * kUnit) < 1.0L &&
            static_cast<long double>(det) / (kUnit * kUnit) > -1.0L)
            continue;  // nearly parallel: the computed point is not accurate to the margin
        auto nearEnds = [&](const IPoint& a, const IPoint& b) {
            const bool useX = std::llabs(b.x - a.x) >= std::llabs(b.y - a.y);
            const long double v = useX ? ex : ey;
            const long double lo = useX ? std::min(a.X(), b.X()) : std::min(a.Y(), b.Y());
            const long double hi = useX ? std::max(a.X(), b.X()) : std::max(a.Y(), b.Y());
            return std::fabs(v - lo) < 1e-3L || std::fabs(v - hi) < 1e-3L;
        };
        if (nearEnds(p1, p2) || nearEnds(p3, p4)) continue;
        const bool crossing = Sign(o1) != Sign(o2) && Sign(o3) != Sign(o4);
        ASSERT_EQ(rc, 0) << iter;
        EXPECT_EQ(cls, crossing ? 0 : 1) << iter;
        if (crossing) {
            EXPECT_NEAR(x, static_cast<double>(ex), 1e-6) << iter;
            EXPECT_NEAR(y, static_cast<double>(ey), 1e-6) << iter;
            ++checkedCrossing;
        } else {
            ++checkedApart;
        }
        // Unbounded lines always meet at the exact point.
        ASSERT_EQ(IntersectSegments(p1.X(), p1.Y(), p2.X(), p2.Y(), p3.X(), p3.Y(), p4.X(), p4.Y(),
                                    1, 1e-6, 1e-6, &x, &y, &cls),
                  0);
        EXPECT_EQ(cls, 0);
        EXPECT_NEAR(x, static_cast<double>(ex), 1e-5 * (1 + std::fabs(static_cast<double>(ex))));
        EXPECT_NEAR(y, static_cast<double>(ey), 1e-5 * (1 + std::fabs(static_cast<double>(ey))));
    }
    // The generator must actually reach every branch of the oracle.
    EXPECT_GT(checkedCrossing, 1000);
    EXPECT_GT(checkedApart, 1000);
    EXPECT_GT(checkedParallel, 100);
}

// Nearly parallel pairs at 0, near 1e6 and near 1e7, turning 1e-12 to 1e-3 rad from each
// other (now and then steeply), the second through a point of the first or 0 and 1e-15 to
// 1e-3 m beside it; pairs sharing an end, the second ending exactly on the first and a hair
// beside; the tolerances of the callers, bounded and not. Witness: CGAL's exact crossing of
// the doubles as they stand. A crossing given lies on both lines within the rounding of its
// coordinates, where it is near the segments it is the exact one to that rounding, and on
// an end it is that end; a crossing on both segments is found, one beyond either by more
// than the tolerance is not. The lines alone (IntersectLines) meet alike.
TEST(IntersectSegments, NearlyParallelPairsCrossOnBothLines) {
    using FT = CGAL::Exact_predicates_exact_constructions_kernel::FT;
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(rng)); };
    auto hair = [&] { return (rng() % 2 ? -1 : 1) * testsupport::LogUniformHair(unit(rng)); };
    auto ulp = [](double v) { return std::nextafter(std::fabs(v), 1e300) - std::fabs(v); };
    const int count = testsupport::RandomCaseCount(3000);
    int crossed = 0, apart = 0, parallel = 0, onEnds = 0, bad = 0;
    for (int k = 0; k < count; ++k) {
        const double base = std::array<double, 3>{0, 1e6, 1e7}[rng() % 3];
        const double ox = base + std::floor(200 * unit(rng)) - 100, oy = base / 2 + std::floor(200 * unit(rng)) - 100;
        const double heading = 6.3 * unit(rng);
        const double angle = (rng() % 2 ? -1 : 1) * (rng() % 8 ? logUniform(1e-12, 1e-3) : logUniform(1e-3, 1.5));
        const double l2 = logUniform(0.01, 200);
        const int kind = static_cast<int>(rng() % 4);
        double p[5][2];
        if (kind < 2) {
            // The first anywhere; the second through one of its points, or beside it, ending before
            // or past it.
            const double l1 = logUniform(0.01, 200);
            p[1][0] = ox + 10 * unit(rng), p[1][1] = oy + 10 * unit(rng);
            p[2][0] = p[1][0] + l1 * std::cos(heading), p[2][1] = p[1][1] + l1 * std::sin(heading);
            const double u = unit(rng), v = 2 * unit(rng) - 0.5, off = rng() % 3 ? hair() : 0;
            const double cx = p[1][0] + u * (p[2][0] - p[1][0]) - off * std::sin(heading);
            const double cy = p[1][1] + u * (p[2][1] - p[1][1]) + off * std::cos(heading);
            p[3][0] = cx - v * l2 * std::cos(heading + angle), p[3][1] = cy - v * l2 * std::sin(heading + angle);
            p[4][0] = p[3][0] + l2 * std::cos(heading + angle), p[4][1] = p[3][1] + l2 * std::sin(heading + angle);
            if (kind == 1) {
                // Sharing an end, either end with either.
                const int from = 1 + static_cast<int>(rng() % 2), to = 3 + static_cast<int>(rng() % 2);
                p[to][0] = p[from][0], p[to][1] = p[from][1];
            }
        } else {
            // The first with sixteenths of millimetres for its direction: a point at an eighth of
            // the way along it is exact, and the second ends there (or on an end), or a hair beside.
            const double dx = std::round(64000 * std::cos(heading) * logUniform(0.01, 200)) / 64000;
            const double dy = std::round(64000 * std::sin(heading) * logUniform(0.01, 200)) / 64000;
            if (dx == 0 && dy == 0) continue;
            p[1][0] = ox, p[1][1] = oy, p[2][0] = ox + dx, p[2][1] = oy + dy;
            const double r = static_cast<double>(rng() % 9) / 8;
            p[4][0] = ox + r * dx, p[4][1] = oy + r * dy;
            if (kind == 3) {
                const double h = hair(), length = std::hypot(dx, dy);
                const bool across = rng() % 2;
                p[4][0] += h * (across ? -dy : dx) / length, p[4][1] += h * (across ? dx : dy) / length;
            }
            const double turn = std::atan2(dy, dx) + angle;
            p[3][0] = p[4][0] - l2 * std::cos(turn), p[3][1] = p[4][1] - l2 * std::sin(turn);
        }
        const double tolerance = std::array<double, 3>{1e-3, 1e-4, 1e-5}[rng() % 3];
        const double axis = std::array<double, 2>{1e-4, 1e-5}[rng() % 2];
        const int unbounded = rng() % 4 == 0 ? 1 : 0;
        // Sides within the axis tolerance of an axis are met by the axis lines, not asked here.
        const double adx1 = std::fabs(p[2][0] - p[1][0]), ady1 = std::fabs(p[2][1] - p[1][1]);
        const double adx2 = std::fabs(p[4][0] - p[3][0]), ady2 = std::fabs(p[4][1] - p[3][1]);
        if (adx1 <= axis || ady1 <= axis || adx2 <= axis || ady2 <= axis) continue;
        if (std::hypot(adx1, ady1) <= 2 * tolerance || std::hypot(adx2, ady2) <= 2 * tolerance) continue;

        const FT x1(p[1][0]), y1(p[1][1]), x2(p[2][0]), y2(p[2][1]), x3(p[3][0]), y3(p[3][1]), x4(p[4][0]),
            y4(p[4][1]);
        const FT dx12 = x2 - x1, dy12 = y2 - y1, dx34 = x4 - x3, dy34 = y4 - y3;
        const FT det = dx12 * dy34 - dx34 * dy12;
        const double len1 = std::hypot(adx1, ady1), len2 = std::hypot(adx2, ady2);
        std::ostringstream where;
        where << std::setprecision(17) << "case " << k << ": (" << p[1][0] << ", " << p[1][1] << ")-(" << p[2][0]
              << ", " << p[2][1] << ") and (" << p[3][0] << ", " << p[3][1] << ")-(" << p[4][0] << ", " << p[4][1]
              << "), tolerance " << tolerance << (unbounded ? ", unbounded" : "");
        double x = kNaN, y = kNaN;
        int cls = -1;
        const int rc = IntersectSegments(p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1], p[4][0], p[4][1],
                                         unbounded, tolerance, axis, &x, &y, &cls);
        const double exactDet = std::fabs(CGAL::to_double(det.exact()));
        // Parallel only by the determinant's bound (a hair over it for its rounding).
        const bool mayBeParallel = exactDet < 1.001e-6 && exactDet < 1.001e-6 * len1 * len2;
        if (det == 0 && rc != kGeomInnerFailed) continue;  // exactly parallel, boxes apart: nothing to meet
        const FT s = det == 0 ? FT(0) : ((x3 - x1) * dy34 - (y3 - y1) * dx34) / det;
        const FT t = det == 0 ? FT(0) : ((x3 - x1) * dy12 - (y3 - y1) * dx12) / det;
        const FT ex = x1 + dx12 * s, ey = y1 + dy12 * s;
        const double sd = CGAL::to_double(s.exact()), td = CGAL::to_double(t.exact());
        // A crossing given: on both lines within the rounding of its coordinates, the exact
        // crossing where that lies near the segments, and an end where that is the crossing.
        auto judge = [&](const char* who, double gotX, double gotY) {
            const double slack = 4 * ulp(std::max({std::fabs(gotX), std::fabs(gotY), base + 100}));
            const FT gx(gotX), gy(gotY);
            const double off1 = std::fabs(CGAL::to_double((dx12 * (gy - y1) - dy12 * (gx - x1)).exact())) / len1;
            const double off2 = std::fabs(CGAL::to_double((dx34 * (gy - y3) - dy34 * (gx - x3)).exact())) / len2;
            bool fine = off1 <= slack && off2 <= slack;
            if (fine && std::fabs(sd) < 2 && std::fabs(td) < 2)
                fine = std::hypot(gotX - CGAL::to_double(ex.exact()), gotY - CGAL::to_double(ey.exact())) <=
                       slack + 1e-11 * (len1 + len2);
            for (int e = 1; e <= 4 && fine; ++e)
                if (ex == FT(p[e][0]) && ey == FT(p[e][1])) {
                    fine = gotX == p[e][0] && gotY == p[e][1];
                    ++onEnds;
                }
            if (!fine && bad++ < 8)
                ADD_FAILURE() << where.str() << ": " << who << " crossing (" << gotX << ", " << gotY << ") " << off1
                              << " and " << off2 << " off the lines, exact (" << CGAL::to_double(ex.exact()) << ", "
                              << CGAL::to_double(ey.exact()) << ")";
        };
        // The lines alone meet the same way.
        double lx = kNaN, ly = kNaN;
        const int lines = IntersectLines(p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1], p[4][0], p[4][1], &lx, &ly);
        if (lines == kGeomDegenerate ? !mayBeParallel : lines != kGeomOk) {
            if (bad++ < 8) ADD_FAILURE() << where.str() << ": lines give " << lines << " at determinant " << exactDet;
        } else if (lines == kGeomOk) {
            judge("lines'", lx, ly);
        }
        if (rc == kGeomInnerFailed) {
            if (!mayBeParallel && bad++ < 8) ADD_FAILURE() << where.str() << ": parallel at determinant " << exactDet;
            ++parallel;
            continue;
        }
        const double beyond1 = std::max({0.0, -sd, sd - 1}) * len1, beyond2 = std::max({0.0, -td, td - 1}) * len2;
        const bool onBoth = s >= 0 && s <= 1 && t >= 0 && t <= 1;
        bool ok = rc == kGeomOk;
        if (ok && (unbounded || onBoth)) ok = cls == 0;
        if (ok && !unbounded && std::max(beyond1, beyond2) > tolerance * (1 + 1e-9) + 1e-9 * (base + 100))
            ok = cls == 1;
        if (ok && cls == 0) {
            judge("segments'", x, y);
            ++crossed;
            continue;
        }
        if (!ok && bad++ < 8)
            ADD_FAILURE() << where.str() << ": result " << rc << " class " << cls << ", exact beyond by " << beyond1
                          << " and " << beyond2;
        ++apart;
    }
    EXPECT_EQ(bad, 0) << "of " << count << " pairs";
    // The draw must reach every answer.
    EXPECT_GT(crossed, count / 4);
    EXPECT_GT(apart, count / 20);
    EXPECT_GT(parallel, 0);
    EXPECT_GT(onEnds, count / 20);
}

TEST(AngleAtVertex, TurnsClockwiseOnTheMap) {
    struct Case {
        double x1, y1, x3, y3;  // vertex at the origin
        double signedAngle, fullAngle;
    };
    const Case cases[] = {
        {2, 0, 5, 0, 0, 0},       // P3 on the ray towards P1
        {-1, 0, 3, 0, 180, 180},  // straight through the vertex
        {-1, 0, 0, -1, 90, 90},   // reached from the south, P3 to the west
        {-1, 0, 0, 1, -90, 270},  // ... P3 to the east
        {1, 0, 1, 1, 45, 45},     // from north to north-east
        {1, 0, 1, -1, -45, 315},  // from north to north-west
        {1, 0, -0.5, 0.8660254037844386, 120, 120},
    };
    for (const Case& c : cases) {
        double s = kNaN, f = kNaN;
        ASSERT_EQ(AngleAtVertex(c.x1, c.y1, 0, 0, c.x3, c.y3, 0.001, &s, &f), 0);
        EXPECT_NEAR(s, c.signedAngle, 1e-9) << c.x3 << "," << c.y3;
        EXPECT_NEAR(f, c.fullAngle, 1e-9) << c.x3 << "," << c.y3;
    }
    // Shifting everything to survey-sized coordinates changes nothing.
    double s, f;
    ASSERT_EQ(AngleAtVertex(-35001, 12000, -35000, 12000, -35000, 11999, 0.001, &s, &f), 0);
    EXPECT_NEAR(f, 90, 1e-6);

    s = f = kNaN;
    EXPECT_EQ(AngleAtVertex(0, 0, 0.0005, 0, 3, 3, 0.001, &s, &f), 8);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(f, 0);
}

TEST(PerpendicularFoot, DistanceAndFoot) {
    double d, fx, fy;
    ASSERT_EQ(PerpendicularFoot(0, 0, 10, 0, 3, 4, &d, &fx, &fy), 0);
    EXPECT_DOUBLE_EQ(d, 4);
    EXPECT_DOUBLE_EQ(fx, 3);
    EXPECT_NEAR(fy, 0, 1e-12);
    ASSERT_EQ(PerpendicularFoot(0, 0, 3, 4, 3.1, 0.8, &d, &fx, &fy), 0);
    EXPECT_NEAR(d, 2, 1e-12);
    EXPECT_NEAR(fx, 1.5, 1e-12);
    EXPECT_NEAR(fy, 2, 1e-12);
    EXPECT_EQ(PerpendicularFoot(1, 1, 1, 1 + 1e-7, 3, 4, &d, &fx, &fy), 8);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(fx, 3);
    EXPECT_EQ(fy, 4);
}

TEST(PointSideOfLine, RightIsSideOne) {
    struct Case {
        double x1, y1, x2, y2, px, py, tol;
        int result, side;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0, 1, 0.001, 0, 1},       // line running north, point east
        {0, 0, 1, 0, 0, -1, 0.001, 0, 2},      // ... point west
        {0, 0, 1, 0, 0, 0.0005, 0.001, 0, 0},  // within the tolerance
        {1, 0, 0, 0, 0, 1, 0.001, 0, 2},       // running south, point east
        {0, 0, 0, 1, -1, 0.5, 0.001, 0, 1},    // running east, point south
        {0, 1, 0, 0, -1, 0.5, 0.001, 0, 2},    // running west, point south
        {0, 0, 1, 1, 1, 0, 0.001, 0, 2},       // running north-east, point north
        {0, 0, 1, 1, 0, 1, 0.001, 0, 1},
        {0, 0, 1e-5, 1e-5, 0, 1, 0.001, 8, 0},  // shorter than 1e-4
        {2, 3, 2, 3, 5, 5, 0.001, 8, 0},        // one point: no direction
    };
    for (const Case& c : cases) {
        int side = -1;
        EXPECT_EQ(PointSideOfLine(c.x1, c.y1, c.x2, c.y2, c.px, c.py, c.tol, &side), c.result)
            << c.x2 << "," << c.y2 << " " << c.px << "," << c.py;
        EXPECT_EQ(side, c.side) << c.x2 << "," << c.y2 << " " << c.px << "," << c.py;
    }
}

// Random lines and points against the exact sign of the cross product. With tolerance 0
// there is no band at all; with 0.25 the cases within 1e-9 of it are skipped.
TEST(PointSideOfLine, AgreesWithExactOracle) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int64_t> coord(-16000, 16000);
    std::uniform_int_distribution<int> pick(0, 9);
    int counts[3] = {0, 0, 0};
    for (int iter = 0; iter < 40000; ++iter) {
        IPoint a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)}, p{coord(rng), coord(rng)};
        switch (pick(rng)) {
            case 0:
                b.x = a.x;
                break;
            case 1:
                b.y = a.y;
                break;
            case 2:
                p = {a.x + (b.x - a.x) / 4, a.y + (b.y - a.y) / 4};
                break;  // on the line
            case 3:
                p = {a.x + (b.x - a.x) / 4 + pick(rng) - 4, a.y + (b.y - a.y) / 4};
                break;
            default:
                break;
        }
        if (a.x == b.x && a.y == b.y) continue;
        const Int cross = Cross(a, b, p);  // > 0: right of a -> b in the survey frame
        for (double tol : {0.0, 0.25}) {
            const long double len = std::hypot(b.X() - a.X(), b.Y() - a.Y());
            const long double s = static_cast<long double>(cross) / (kUnit * kUnit) / len;
            if (tol > 0 && std::fabs(std::fabs(s) - tol) < 1e-9L) continue;
            const int want = s > tol ? 1 : (s < -tol ? 2 : 0);
            int side = -1;
            ASSERT_EQ(PointSideOfLine(a.X(), a.Y(), b.X(), b.Y(), p.X(), p.Y(), tol, &side), 0);
            EXPECT_EQ(side, want) << iter << " tol " << tol;
            ++counts[want];
        }
    }
    EXPECT_GT(counts[0], 1000);
    EXPECT_GT(counts[1], 1000);
    EXPECT_GT(counts[2], 1000);
}

TEST(PolygonArea, AreaAndOrientation) {
    const double x[] = {0, 0, 1, 1, 0};
    const double y[] = {0, 1, 1, 0, 0};
    double area = kNaN;
    int orientation = -1;
    ASSERT_EQ(PolygonArea(x, y, 5, &area, &orientation), 0);
    EXPECT_DOUBLE_EQ(area, 1);
    EXPECT_EQ(orientation, 0);  // counterclockwise on the map
    const double xr[] = {0, 1, 1, 0, 0};
    const double yr[] = {0, 0, 1, 1, 0};
    ASSERT_EQ(PolygonArea(xr, yr, 5, &area, &orientation), 0);
    EXPECT_DOUBLE_EQ(area, 1);
    EXPECT_EQ(orientation, 1);
    const double xt[] = {0, 0, 3, 0};
    const double yt[] = {0, 4, 0, 0};
    ASSERT_EQ(PolygonArea(xt, yt, 4, &area, &orientation), 0);
    EXPECT_DOUBLE_EQ(area, 6);
    EXPECT_EQ(orientation, 0);

    area = kNaN;
    orientation = -1;
    EXPECT_EQ(PolygonArea(x, y, 3, &area, &orientation), 8);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(orientation, 1);
}

TEST(PointsCoincide, EuclideanWithinTolerance) {
    EXPECT_EQ(PointsCoincide(0, 0, 0.0006, 0.0007, 0.001), 4);
    EXPECT_EQ(PointsCoincide(0, 0, 0.0008, 0.0008, 0.001),
              0);  // each axis within, not the distance
    EXPECT_EQ(PointsCoincide(0, 0, 0.002, 0, 0.001), 0);
    EXPECT_EQ(PointsCoincide(5, 5, 5, 5, 0), 4);
}

TEST(CircleThrough3Points, HandChecked) {
    struct Case {
        double x1, y1, x2, y2, x3, y3;
        int result;
        double cx, cy, r;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 2, 0, 0, 1, 0, 1},
        {0, 0, 0, 2, 1, 1, 0, 0, 1, 1},  // one chord along the Y axis
        {-34950.5, 12000.25, -35000.5, 12050.25, -35030.5, 11960.25, 0, -35000.5, 12000.25, 50},
        {0, 0, 0, 0.0005, 3, 3, 1, 0, 0, 0},  // two points coincide
        {0, 0, 1, 1, 2, 2, 2, 0, 0, 0},       // collinear
        {5, 0, 5, 1, 5, 3, 2, 0, 0, 0},       // collinear on a line of constant X
        {0, 5, 1, 5, 3, 5, 2, 0, 0, 0},       // collinear on a line of constant Y
    };
    for (const Case& c : cases) {
        double cx = kNaN, cy = kNaN, r = kNaN;
        EXPECT_EQ(CircleThrough3Points(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 0.001, &cx, &cy, &r),
                  c.result)
            << c.x3 << "," << c.y3;
        EXPECT_NEAR(cx, c.cx, 1e-6) << c.x3 << "," << c.y3;
        EXPECT_NEAR(cy, c.cy, 1e-6) << c.x3 << "," << c.y3;
        EXPECT_NEAR(r, c.r, 1e-6) << c.x3 << "," << c.y3;
    }
}

// Three points of a circle far from the origin, as survey drawings have them: the centre and
// radius agree with CGAL's exact circumcircle of the same three doubles. Squares of
// coordinates near 1e6 once cancelled to the circle's size (no circle at all at 1e6).
TEST(CircleThrough3Points, FarFromTheOriginAgreesWithTheExactCircumcircle) {
    using K = CGAL::Exact_predicates_exact_constructions_kernel;
    std::mt19937_64 rng(20261215);
    const double bases[] = {0.0, 1e5, -1e5, 999999.9995, -1e6, 4e6};
    const double radii[] = {0.004, 0.01, 1, 10, 250, 5000};
    // Angles on and a hair beside the axes (chords along X or Y), and anywhere.
    const double edges[] = {0, 90, 180, 270, 1e-9, 359.9999999, 45};
    const int32_t count = testsupport::RandomCaseCount(300);
    int failures = 0;
    for (int32_t c = 0; c < count && failures < 5; ++c) {
        const double cx = bases[rng() % std::size(bases)] + std::ldexp(double(rng() % 2000000) - 1e6, -10);
        const double cy = bases[rng() % std::size(bases)] + std::ldexp(double(rng() % 2000000) - 1e6, -10);
        const double r = radii[rng() % std::size(radii)];
        double a[3];
        a[0] = rng() % 2 ? edges[rng() % std::size(edges)] : std::uniform_real_distribution<double>(0, 360)(rng);
        // The others at least 30 degrees on, so that the circle is well decided.
        a[1] = a[0] + std::uniform_real_distribution<double>(30, 165)(rng);
        a[2] = a[1] + std::uniform_real_distribution<double>(30, 165)(rng);
        double x[3], y[3];
        for (int i = 0; i < 3; ++i) {
            const long double t = a[i] * std::numbers::pi_v<long double> / 180;
            x[i] = static_cast<double>(cx + r * std::cos(t));
            y[i] = static_cast<double>(cy + r * std::sin(t));
        }
        double gx = kNaN, gy = kNaN, gr = kNaN;
        const int result = CircleThrough3Points(x[0], y[0], x[1], y[1], x[2], y[2], 0.001, &gx, &gy, &gr);
        const K::Point_2 centre = CGAL::circumcenter(K::Point_2(x[0], y[0]), K::Point_2(x[1], y[1]), K::Point_2(x[2], y[2]));
        const double ex = CGAL::to_double(centre.x()), ey = CGAL::to_double(centre.y());
        const double er = std::sqrt(CGAL::to_double(CGAL::squared_distance(centre, K::Point_2(x[0], y[0]))));
        // The centre is put back among coordinates of that size: a few of their steps.
        const double tolerance = 1e-12 + 16 * std::numeric_limits<double>::epsilon() * (std::fabs(cx) + std::fabs(cy) + r);
        if (result != kGeomOk || !(std::fabs(gx - ex) <= tolerance) || !(std::fabs(gy - ey) <= tolerance) ||
            !(std::fabs(gr - er) <= tolerance)) {
            ++failures;
            ADD_FAILURE() << std::setprecision(17) << "case " << c << ": centre (" << cx << ", " << cy << ") r " << r
                          << " angles " << a[0] << " " << a[1] << " " << a[2] << ": result " << result << " gave ("
                          << gx << ", " << gy << ") r " << gr << ", exact (" << ex << ", " << ey << ") r " << er;
        }
    }
}

TEST(UnitVector3D, NormalisesOrRejectsShort) {
    Point3D u;
    double len;
    ASSERT_EQ(UnitVector3D({0, 1, 2, 3}, {0, 4, 6, 15}, 1e-4, &u, &len), 0);
    EXPECT_DOUBLE_EQ(len, 13);
    EXPECT_DOUBLE_EQ(u[1], 3.0 / 13);
    EXPECT_DOUBLE_EQ(u[2], 4.0 / 13);
    EXPECT_DOUBLE_EQ(u[3], 12.0 / 13);
    EXPECT_EQ(UnitVector3D({0, 1, 2, 3}, {0, 1, 2, 3.00001}, 1e-4, &u, &len), 8);
    EXPECT_EQ(u, (Point3D{0, 0, 0, 0}));
    EXPECT_EQ(len, 0);
}

TEST(PlaneFrom3Points, ElevationOnThePlaneByAVerticalLine) {
    PointTriple3D t{};
    // Points (0,0,0), (10,0,10), (0,10,0): the plane Z = X.
    const double pts[3][3] = {{0, 0, 0}, {10, 0, 10}, {0, 10, 0}};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) t[i + 1][k + 1] = pts[k][i];
    PlaneCoefficients plane{};
    ASSERT_EQ(PlaneFrom3Points(t, 1e-4, 1e-6, &plane), 0);
    EXPECT_NEAR(plane[1] * plane[1] + plane[2] * plane[2] + plane[3] * plane[3], 1, 1e-12);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(plane[1] * pts[k][0] + plane[2] * pts[k][1] + plane[3] * pts[k][2] + plane[4],
                    0, 1e-12);
    Point3D p;
    ASSERT_EQ(IntersectLinePlane({0, 3, 4, 0}, {0, 3, 4, 5000}, plane, 1e-4, 1e-6, &p), 0);
    EXPECT_NEAR(p[1], 3, 1e-9);
    EXPECT_NEAR(p[2], 4, 1e-9);
    EXPECT_NEAR(p[3], 3, 1e-9);

    // Collinear points: 8, the plane is not written.
    PointTriple3D line{};
    for (int k = 1; k <= 3; ++k) line[1][k] = line[2][k] = line[3][k] = k;
    PlaneCoefficients untouched{0, 7, 7, 7, 7};
    EXPECT_EQ(PlaneFrom3Points(line, 1e-4, 1e-6, &untouched), 8);
    EXPECT_EQ(untouched, (PlaneCoefficients{0, 7, 7, 7, 7}));
}

TEST(IntersectLinePlane, FailureCodes) {
    const PlaneCoefficients level{0, 0, 0, 1, -1};  // Z = 1
    Point3D p{0, 9, 9, 9};
    EXPECT_EQ(IntersectLinePlane({0, 0, 0, 0}, {0, 0, 0, 5}, {0, 1, 1, 0, 0}, 1e-4, 1e-6, &p), 103);
    EXPECT_EQ(p, (Point3D{0, 0, 0, 0}));
    EXPECT_EQ(IntersectLinePlane({0, 0, 0, 0}, {0, 0, 0, 1e-5}, level, 1e-4, 1e-6, &p), 8);
    EXPECT_EQ(IntersectLinePlane({0, 0, 0, 0}, {0, 5, 0, 0}, level, 1e-4, 1e-6, &p), 9);
    ASSERT_EQ(IntersectLinePlane({0, 2, 3, 0}, {0, 2, 3, 5000}, level, 1e-4, 1e-6, &p), 0);
    EXPECT_NEAR(p[3], 1, 1e-9);
}

TEST(MaxOfMinOf, Values) {
    EXPECT_EQ(MaxOf(1, 2), 2);
    EXPECT_EQ(MaxOf(3, -2), 3);
    EXPECT_EQ(MinOf(1, 2), 1);
    EXPECT_EQ(MinOf(3, -2), -2);
    // Equal values give the second argument: visible with signed zeros.
    EXPECT_TRUE(std::signbit(MaxOf(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(MinOf(0.0, -0.0)));
}

TEST(DegreesMinutesSeconds, ConvertsWithCarries) {
    struct Case {
        double in;
        int type;
        double want;
    };
    const Case cases[] = {
        {35.99999, 1, 36.0},  // seconds come to 60 and carry twice
        {-135.3045, 2, -135.5125},
        {10.5, 1, 10.30},
        {-10.5, 1, -10.30},
        {10.1, 1, 10.06},
        {123.456, 1, 123.2722},  // 123 deg 27 min 21.6 s
        {0.0, 1, 0.0},
        {10.30, 2, 10.5},
        {35.5959, 2, 35 + 59 / 60.0 + 59 / 3600.0},
        {35.99999, 2, 36.0},  // prints as 36.0000: the degrees follow the print
        {123456.3000, 2, 123456.5},
        {7.5, 3, 7.5},  // unknown type
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ConvertDegreesDms(c.in, c.type), c.want, 1e-9) << c.in << " type " << c.type;
}

// Whole seconds round at half a second: a hair either side of each carry goes the way the
// exact value lies. A bearing a hair short of the whole turn is north, 0.
TEST(DegreesMinutesSeconds, CarriesAHairEitherSideOfEveryEdge) {
    auto text = [](double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.4f", ConvertDegreesDms(v, 1));
        return std::string(b);
    };
    struct Edge {
        int d, m;
        double s;
        const char* above;
        const char* below;
    };
    const Edge edges[] = {
        {10, 20, 59.5, "10.2100", "10.2059"}, {10, 59, 59.5, "11.0000", "10.5959"},
        {359, 59, 59.5, "0.0000", "359.5959"}, {0, 0, 0.5, "0.0001", "0.0000"},
        {179, 59, 59.5, "180.0000", "179.5959"},
    };
    for (double hair : {1e-12, 1e-10, 1e-9, 1e-7, 1e-6}) {
        for (const Edge& e : edges) {
            const double v = e.d + e.m / 60.0 + e.s / 3600.0;
            EXPECT_EQ(text(v + hair), e.above) << e.d << " " << e.m << " " << e.s << " + " << hair;
            EXPECT_EQ(text(v - hair), e.below) << e.d << " " << e.m << " " << e.s << " - " << hair;
        }
        EXPECT_EQ(text(360 - hair), "0.0000") << hair;
        EXPECT_EQ(text(hair), "0.0000") << hair;
        EXPECT_EQ(text(-hair), "0.0000") << hair;
    }
    // North seen from far out, a hair to the west: the bearing rounds to north.
    for (double west : {1e-12, 1e-9, 1e-6, 0.4 / 3600}) {
        const double x = 512345.678, y = 1000000.25, run = 1000;
        const double azimuth = NorthAzimuthDegrees(x, y, x + run, y - run * std::tan(west * M_PI / 180));
        EXPECT_EQ(text(azimuth), "0.0000") << west;
    }
}

TEST(DegreesMinutesSeconds, WholeSecondsRoundTrip) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> deg(-359, 359), min(0, 59), sec(0, 59);
    for (int i = 0; i < 2000; ++i) {
        const int d = deg(rng), m = min(rng), s = sec(rng);
        const double sign = d < 0 ? -1 : 1;
        const double decimal = sign * (std::abs(d) + m / 60.0 + s / 3600.0);
        const double dms = sign * (std::abs(d) + m / 100.0 + s / 10000.0);
        EXPECT_NEAR(ConvertDegreesDms(decimal, 1), dms, 1e-9) << d << " " << m << " " << s;
        EXPECT_NEAR(ConvertDegreesDms(dms, 2), decimal, 1e-9) << d << " " << m << " " << s;
    }
}

TEST(PointToSegment, ClassesAndTolerance) {
    struct Case {
        double x1, y1, x2, y2, px, py;
        int result, cls;
        double distance, fx, fy;
    };
    const Case cases[] = {
        {0, 0, 10, 0, 4, 3, 0, 2, 3, 4, 0},      {0, 0, 10, 0, 0, 3, 0, 1, 3, 0, 0},
        {0, 0, 10, 0, 12, 3, 0, 0, 3, 12, 0},  // distance to the line, foot beyond the end
        {0, 0, 10, 0, 12, 0, 4, 0, 0, 12, 0},  // on the line beyond the end
        {0, 0, 10, 0, 5, 0, 4, 2, 0, 5, 0},    // on the segment
        {0, 0, 0, 10, 3, 4, 0, 2, 3, 0, 4},    // constant X
        {0, 0, 3, 4, 3.1, 0.8, 0, 2, 2, 1.5, 2}, {0, 0, 3, 4, 4, -3, 0, 1, 5, 0, 0},  // foot at P1
        {0, 0, 3, 4, 6, 8, 4, 0, 0, 6, 8},       // on the line beyond P2
        {1, 1, 1, 1.0005, 5, 5, 8, 0, 0, 5, 5},  // degenerate
    };
    for (const Case& c : cases) {
        double d = kNaN, fx = kNaN, fy = kNaN;
        int cls = -1;
        EXPECT_EQ(PointToSegment(c.x1, c.y1, c.x2, c.y2, c.px, c.py, 0.001, &d, &fx, &fy, &cls),
                  c.result)
            << c.px << "," << c.py;
        EXPECT_EQ(cls, c.cls) << c.px << "," << c.py;
        EXPECT_NEAR(d, c.distance, 1e-12) << c.px << "," << c.py;
        EXPECT_NEAR(fx, c.fx, 1e-12) << c.px << "," << c.py;
        EXPECT_NEAR(fy, c.fy, 1e-12) << c.px << "," << c.py;
    }
}

TEST(OffsetSegment, PositiveMovesLeftOnTheMap) {
    struct Case {
        double x1, y1, x2, y2, d;
        int result;
        double nx1, ny1, nx2, ny2;
    };
    const Case cases[] = {
        {0, 0, 10, 0, 1, 0, 0, -1, 10, -1},  // running north: to the west
        {10, 0, 0, 0, 1, 0, 10, 1, 0, 1},    // running south: to the east
        {0, 0, 0, 10, 1, 0, 1, 0, 1, 10},    // running east: to the north
        {0, 10, 0, 0, 1, 0, -1, 10, -1, 0},  // running west: to the south
        {0, 0, 3, 4, 5, 0, 4, -3, 7, 1},          {0, 0, 3, 4, -5, 0, -4, 3, -1, 7},
        {2, 2, 2, 2.0005, 1, 8, 2, 2, 2, 2.0005},
    };
    for (const Case& c : cases) {
        double a, b, e, f;
        EXPECT_EQ(OffsetSegment(c.x1, c.y1, c.x2, c.y2, c.d, 0.001, &a, &b, &e, &f), c.result);
        EXPECT_NEAR(a, c.nx1, 1e-12) << c.x2 << "," << c.y2 << " d " << c.d;
        EXPECT_NEAR(b, c.ny1, 1e-12) << c.x2 << "," << c.y2 << " d " << c.d;
        EXPECT_NEAR(e, c.nx2, 1e-12) << c.x2 << "," << c.y2 << " d " << c.d;
        EXPECT_NEAR(f, c.ny2, 1e-12) << c.x2 << "," << c.y2 << " d " << c.d;
    }
}

TEST(ClassifyPointInPolygon, HandChecked) {
    // An L: the square 0..10 without its quarter X > 5, Y > 5.
    const double x[] = {0, 10, 10, 5, 5, 0, 0};
    const double y[] = {0, 0, 5, 5, 10, 10, 0};
    struct Case {
        double px, py;
        int result, cls;
    };
    const Case cases[] = {
        {2, 2, 0, 2},     {7, 7, 0, 1},   // inside, in the missing quarter
        {5, 5, 0, 4},     {10, 0, 0, 4},  // vertices
        {7.5, 5, 0, 3},   {0, 3, 0, 3},   // edges
        {100, 100, 0, 1},                 // far outside
        {2, 5, 0, 2},     {5, 2, 0, 2},   // on an edge's line beyond its end, inside
        {7, 10, 0, 1},    {10, 7, 0, 1},  // ... outside
    };
    for (const Case& c : cases) {
        for (int mode : {0, 1}) {
            int cls = -1;
            EXPECT_EQ(ClassifyPointInPolygon(mode, x, y, 7, c.px, c.py, 1e-6, &cls), c.result)
                << c.px << "," << c.py;
            EXPECT_EQ(cls, c.cls) << c.px << "," << c.py;
        }
    }
    int cls = -1;
    EXPECT_EQ(ClassifyPointInPolygon(0, x, y, 3, 2, 2, 1e-6, &cls), 4);
    EXPECT_EQ(cls, 0);
    EXPECT_EQ(ClassifyPointInPolygon(2, x, y, 7, 2, 2, 1e-6, &cls), 5);
    const double xd[] = {0, 10, 10, 10, 0};  // repeated vertex: a degenerate edge
    const double yd[] = {0, 0, 10, 10, 0};
    EXPECT_EQ(ClassifyPointInPolygon(0, xd, yd, 5, 6, 3, 1e-6, &cls), 12);
}

// Random star-shaped (often concave) polygons against an exact crossing-number oracle;
// points within 1e-3 of the boundary are skipped, edge midpoints and vertices are
// checked on their own.
TEST(ClassifyPointInPolygon, AgreesWithExactOracle) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> sizes(3, 14);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int64_t> offset(-16000 * 50, 16000 * 50);
    int counts[5] = {0, 0, 0, 0, 0};
    for (int poly = 0; poly < 400; ++poly) {
        const int n = sizes(rng);
        const IPoint centre{offset(rng), offset(rng)};
        std::vector<IPoint> v;
        for (int i = 0; i < n; ++i) {
            const double angle = (i + 0.4 * (unit(rng) - 0.5)) * 2 * M_PI / n;
            const double radius = (20 + 80 * unit(rng)) * kUnit;
            v.push_back({centre.x + std::llround(radius * std::cos(angle)),
                         centre.y + std::llround(radius * std::sin(angle))});
        }
        if (unit(rng) < 0.5) std::reverse(v.begin(), v.end());
        v.push_back(v.front());
        std::vector<double> xs, ys;
        Int twiceArea = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            xs.push_back(v[i].X());
            ys.push_back(v[i].Y());
            if (i + 1 < v.size()) twiceArea += Int(v[i + 1].x - v[i].x) * (v[i].y + v[i + 1].y);
        }
        const int count = static_cast<int>(v.size());

        double area;
        int orientation;
        ASSERT_EQ(PolygonArea(xs.data(), ys.data(), count, &area, &orientation), 0);
        EXPECT_EQ(area, std::fabs(static_cast<double>(twiceArea)) / 2 / (kUnit * kUnit));
        EXPECT_EQ(orientation, twiceArea > 0 ? 0 : 1);

        auto classify = [&](double px, double py) {
            int cls = -1;
            EXPECT_EQ(ClassifyPointInPolygon(0, xs.data(), ys.data(), count, px, py, 1e-6, &cls),
                      0);
            return cls;
        };
        for (int i = 0; i + 1 < count; ++i) {
            EXPECT_EQ(classify(xs[i], ys[i]), 4);
            EXPECT_EQ(classify((xs[i] + xs[i + 1]) / 2, (ys[i] + ys[i + 1]) / 2), 3);
            counts[4]++;
            counts[3]++;
        }
        std::uniform_int_distribution<int64_t> around(-110 * 16, 110 * 16);
        for (int k = 0; k < 200; ++k) {
            const IPoint p{centre.x + around(rng), centre.y + around(rng)};
            bool nearBoundary = false;
            bool inside = false;
            for (int i = 0; i + 1 < count; ++i) {
                const IPoint& a = v[i];
                const IPoint& b = v[i + 1];
                if (SegmentDistance(a, b, p) < 1e-3L) nearBoundary = true;
                // Crossing number along +X: an edge straddling the point's Y, crossed at
                // X beyond the point's X, decided exactly.
                if ((a.y > p.y) != (b.y > p.y)) {
                    const Int lhs = Int(p.x - a.x) * (b.y - a.y);
                    const Int rhs = Int(p.y - a.y) * (b.x - a.x);
                    if ((b.y > a.y) ? lhs < rhs : lhs > rhs) inside = !inside;
                }
            }
            if (nearBoundary) continue;
            const int want = inside ? 2 : 1;
            EXPECT_EQ(classify(p.X(), p.Y()), want) << poly << " " << k;
            counts[want]++;
        }
    }
    EXPECT_GT(counts[1], 1000);
    EXPECT_GT(counts[2], 1000);
}

namespace {

using ExactKernel = CGAL::Exact_predicates_exact_constructions_kernel;
using ExactPoint = ExactKernel::Point_2;

// Winding number of the closed ring around q, summed exactly over CGAL's orientation:
// upward edges crossing the horizontal ray to the right of q count +1, downward ones -1,
// each edge taken without its upper end.
int ExactWinding(const std::vector<ExactPoint>& ring, const ExactPoint& q) {
    int winding = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const ExactPoint &a = ring[i], &b = ring[i + 1];
        if (a.y() <= q.y()) {
            if (b.y() > q.y() && CGAL::orientation(a, b, q) == CGAL::LEFT_TURN) ++winding;
        } else if (b.y() <= q.y() && CGAL::orientation(a, b, q) == CGAL::RIGHT_TURN) {
            --winding;
        }
    }
    return winding;
}

// The answers of the polygon test as bits: (result, class) pairs.
enum Answer : unsigned { kOutside = 1, kInside = 2, kOnEdge = 4, kOnVertex = 8, kDegenerate = 16 };

unsigned AnswerOf(int result, int cls) {
    if (result == kGeomInnerFailed) return kDegenerate;
    if (result != kGeomOk) return 0;
    switch (cls) {
        case kPolygonOutside:
            return kOutside;
        case kPolygonInside:
            return kInside;
        case kPolygonOnEdge:
            return kOnEdge;
        case kPolygonOnVertex:
            return kOnVertex;
        default:
            return 0;
    }
}

// The answers the polygon test may give for P by its tolerance rule, worked out edge by edge
// in order by closed forms: an edge whose ends lie within `tolerance` of each other is
// degenerate (12); P within it of an edge's line is on a vertex when also within it of an end
// along the line, on the edge when between the ends; an edge within 1e-6 of an axis is
// measured from the axis line through its start, as the test does. The first edge that takes P
// decides, and `beyond` is the answer when none does. Within `margin` of a limit rounding may go
// either way, and both answers are allowed.
unsigned AllowedAnswers(const std::vector<double>& xs, const std::vector<double>& ys, double px,
                        double py, double tolerance, double margin, unsigned beyond) {
    using L = long double;
    const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
    const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
    const L boxGap = std::max({L(*minX) - tolerance - px, px - (L(*maxX) + tolerance),
                               L(*minY) - tolerance - py, py - (L(*maxY) + tolerance)});
    if (boxGap > margin) return kOutside;
    unsigned allowed = boxGap >= -margin ? unsigned{kOutside} : 0u;
    auto band = [&](L v, L limit) {
        return v < limit - margin ? -1 : (v > limit + margin ? 1 : 0);
    };
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const L x1 = xs[i], y1 = ys[i], x2 = xs[i + 1], y2 = ys[i + 1];
        const L dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
        const int degenerate = band(length, tolerance);
        if (degenerate < 0) return allowed | kDegenerate;
        if (degenerate == 0) allowed |= kDegenerate;
        L along, across, span;
        if (std::fabs(dx) <= 1e-6L) {
            along = dy > 0 ? py - y1 : y1 - py, across = std::fabs(px - x1), span = std::fabs(dy);
        } else if (std::fabs(dy) <= 1e-6L) {
            along = dx > 0 ? px - x1 : x1 - px, across = std::fabs(py - y1), span = std::fabs(dx);
        } else {
            along = ((px - x1) * dx + (py - y1) * dy) / length;
            across = std::fabs((px - x1) * dy - (py - y1) * dx) / length;
            span = length;
        }
        const int acrossBand = band(across, tolerance);
        if (acrossBand > 0) continue;
        const int nearStart = band(std::fabs(along), tolerance);
        const int nearEnd = band(std::fabs(along - span), tolerance);
        const int beforeStart = band(-along, tolerance), pastEnd = band(along - span, tolerance);
        if (beforeStart > 0 || pastEnd > 0) continue;  // on the line beyond an end
        unsigned here = 0;
        if (nearStart <= 0 || nearEnd <= 0) here |= kOnVertex;
        if (nearStart >= 0 && nearEnd >= 0 && along > 0 && along < span) here |= kOnEdge;
        const bool certain = acrossBand < 0 && nearStart != 0 && nearEnd != 0 && beforeStart != 0 &&
                             pastEnd != 0 && (here == kOnVertex || here == kOnEdge);
        allowed |= here;
        if (certain) return allowed;
    }
    return allowed | beyond;
}

struct RandomPolygon {
    std::vector<double> xs, ys;  // closed: the last entry repeats the first
    bool selfCrossing = false;
};

}  // namespace

// Random polygons near 1e6 (simple, axis-parallel and self-crossing, twin vertices micrometres
// to millimetres apart, either orientation) against CGAL's exact bounded side, or for
// self-crossing ones an exact winding number over CGAL's orientation: points exactly on and a
// hair beside vertices, edges, their lines beyond the ends and the tolerance, a millimetre
// from two vertices, and anywhere. Within the tolerance the answer is the vertex or edge that
// the closed-form distances give.
TEST(ClassifyPointInPolygon, ExactNearCornersEdgesAndFarCoordinates) {
    std::mt19937_64 rng(76);
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick = [&](auto const& list) {
        return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
    };
    const std::vector<double> tolerances{1e-6, 1e-5, 1e-4, 1e-3};
    const std::vector<double> centres{1e6, -1e6, 987654.321, 0.0, -35000.0};
    const std::vector<double> twinGaps{3e-6, 1e-5, 1e-4, 1e-3, 2e-3};
    const int32_t polygons = testsupport::RandomCaseCount(300);
    int64_t checked = 0, decided = 0, windingTwo = 0;
    unsigned seen = 0;
    for (int32_t poly = 0; poly < polygons; ++poly) {
        const double tolerance = pick(tolerances);
        const double cx = pick(centres) + 1000 * (unit(rng) - 0.5),
                     cy = pick(centres) + 1000 * (unit(rng) - 0.5);
        const double radius = std::pow(10.0, unit(rng) * 2.5 - 0.5);
        RandomPolygon p;
        const int kind = poly % 4;
        std::vector<std::pair<double, double>> v;
        if (kind == 0 || kind == 1) {  // star-shaped, often concave
            const int n = std::uniform_int_distribution<int>(3, 10)(rng);
            for (int i = 0; i < n; ++i) {
                const double a = (i + 0.4 * (unit(rng) - 0.5)) * 2 * M_PI / n;
                const double r = radius * (0.3 + 0.7 * unit(rng));
                v.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
            }
        } else if (kind == 2) {  // axis-parallel staircase
            const int steps = std::uniform_int_distribution<int>(1, 4)(rng);
            double x = cx, y = cy;
            v.emplace_back(x, y);
            for (int i = 0; i < steps; ++i) {
                x += radius * (0.2 + unit(rng));
                v.emplace_back(x, y);
                y += radius * (0.2 + unit(rng));
                v.emplace_back(x, y);
            }
            v.emplace_back(cx, y);
        } else {  // a star of crossing edges (winding 2 in its middle), or vertices in random order
            const int n = std::uniform_int_distribution<int>(5, 8)(rng);
            const int step = unit(rng) < 0.7 ? (n - 1) / 2 : 1;
            for (int i = 0; i < n; ++i) {
                const double a = (i * step % n + 0.2 * (unit(rng) - 0.5)) * 2 * M_PI / n;
                const double r = radius * (0.6 + 0.4 * unit(rng));
                v.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
            }
            if (step == 1) std::shuffle(v.begin(), v.end(), rng);
        }
        // Twins: a vertex followed by one micrometres to millimetres away.
        if (unit(rng) < 0.5) {
            const size_t at = std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng);
            const double gap = pick(twinGaps), a = 2 * M_PI * unit(rng);
            v.insert(v.begin() + at + 1, std::make_pair(v[at].first + gap * std::cos(a),
                                                        v[at].second + gap * std::sin(a)));
        }
        if (unit(rng) < 0.5) std::reverse(v.begin(), v.end());
        v.push_back(v.front());
        for (const auto& [x, y] : v) {
            p.xs.push_back(x);
            p.ys.push_back(y);
        }
        std::vector<ExactPoint> ring;
        for (const auto& [x, y] : v) ring.emplace_back(x, y);
        p.selfCrossing = !CGAL::is_simple_2(ring.begin(), ring.end() - 1, ExactKernel());
        const int count = static_cast<int>(p.xs.size()), n = count - 1;

        // Distances of the near points: on, a hair, the tolerance and a hair beside it.
        std::vector<double> distances;
        for (double d : testsupport::HairOffsets(tolerance)) distances.push_back(std::fabs(d));
        for (double h : {1e-12, 1e-9, 1e-7})
            distances.insert(distances.end(), {tolerance + h, tolerance - h});
        distances.insert(distances.end(), {2 * tolerance, 1e-2});

        std::vector<std::pair<double, double>> queries;
        for (int i = 0; i < n; ++i) {
            const double ax = p.xs[i], ay = p.ys[i], bx = p.xs[i + 1], by = p.ys[i + 1];
            const double dx = bx - ax, dy = by - ay, length = std::hypot(dx, dy);
            const double ux = dx / length, uy = dy / length;
            queries.emplace_back(ax, ay);
            for (int k = 0; k < 4; ++k) {
                const double r = pick(distances), a = 2 * M_PI * unit(rng),
                             sign = unit(rng) < 0.5 ? -1 : 1;
                // About the vertex, beside the edge, on or beside its line beyond an end.
                queries.emplace_back(ax + r * std::cos(a), ay + r * std::sin(a));
                const double t = unit(rng) * length;
                queries.emplace_back(ax + t * ux - sign * r * uy, ay + t * uy + sign * r * ux);
                const double s = pick(distances);
                const double along = unit(rng) < 0.5 ? -pick(distances) : length + pick(distances);
                queries.emplace_back(ax + along * ux - sign * s * uy,
                                     ay + along * uy + sign * s * ux);
            }
        }
        // A millimetre (and a hair more or less) from both ends of every short edge, either side.
        for (int i = 0; i < n; ++i) {
            const double ax = p.xs[i], ay = p.ys[i], bx = p.xs[i + 1], by = p.ys[i + 1];
            const double half = std::hypot(bx - ax, by - ay) / 2;
            if (half >= 1e-3) continue;
            for (double d : {1e-3, 1e-3 + 1e-9, 1e-3 - 1e-9, 0.7e-3}) {
                if (d <= half) continue;
                const double off = std::sqrt(d * d - half * half) / (2 * half);
                for (double sign : {-1.0, 1.0})
                    queries.emplace_back((ax + bx) / 2 - sign * off * (by - ay),
                                         (ay + by) / 2 + sign * off * (bx - ax));
            }
        }
        const auto [minX, maxX] = std::minmax_element(p.xs.begin(), p.xs.end());
        const auto [minY, maxY] = std::minmax_element(p.ys.begin(), p.ys.end());
        for (int k = 0; k < 20; ++k)
            queries.emplace_back(*minX + (*maxX - *minX) * (1.2 * unit(rng) - 0.1),
                                 *minY + (*maxY - *minY) * (1.2 * unit(rng) - 0.1));

        for (const auto& [qx, qy] : queries) {
            const ExactPoint q(qx, qy);
            const int winding = ExactWinding(ring, q);
            bool inside = winding != 0;
            if (!p.selfCrossing) {
                const CGAL::Bounded_side side =
                    CGAL::bounded_side_2(ring.begin(), ring.end() - 1, q, ExactKernel());
                // A point exactly on the boundary is within every tolerance: its side is not asked.
                if (side != CGAL::ON_BOUNDARY) {
                    ASSERT_EQ(inside, side == CGAL::ON_BOUNDED_SIDE);
                }
                inside = side == CGAL::ON_BOUNDED_SIDE;
            }
            windingTwo += std::abs(winding) >= 2;
            const unsigned allowed =
                AllowedAnswers(p.xs, p.ys, qx, qy, tolerance, 1e-9, inside ? kInside : kOutside);
            for (int mode : {0, 1}) {
                int cls = -1;
                const int result = ClassifyPointInPolygon(mode, p.xs.data(), p.ys.data(), count, qx,
                                                          qy, tolerance, &cls);
                const unsigned answer = AnswerOf(result, cls);
                seen |= answer;
                EXPECT_TRUE(answer & allowed)
                    << std::setprecision(17) << "polygon " << poly << " point " << qx << ", " << qy
                    << " tolerance " << tolerance << " result " << result << " class " << cls
                    << " allowed " << allowed << " winding " << winding;
            }
            ++checked;
            decided += std::popcount(allowed) == 1;
        }
    }
    EXPECT_EQ(seen, unsigned{kOutside | kInside | kOnEdge | kOnVertex | kDegenerate});
    EXPECT_GT(windingTwo, 0);
    EXPECT_GT(decided, checked * 2 / 3);
}

TEST(TriangleArea, BaseTimesHeight) {
    double area = kNaN;
    ASSERT_EQ(TriangleArea(0, 0, 4, 0, 1, 3, 0.001, &area), 0);
    EXPECT_DOUBLE_EQ(area, 6);
    ASSERT_EQ(TriangleArea(0, 0, 3, 4, 3.1, 0.8, 0.001, &area), 0);
    EXPECT_NEAR(area, 5, 1e-12);
    area = kNaN;
    EXPECT_EQ(TriangleArea(0, 0, 4, 0, 8, 0, 0.001, &area), 8);  // apex on the base line
    EXPECT_EQ(area, 0);
    EXPECT_EQ(TriangleArea(0, 0, 0.0005, 0, 8, 3, 0.001, &area), 8);
}

namespace {

// Coordinates whose differences underflow when multiplied (from about 1e-150 down to
// subnormals), on grids of one binary scale, one axis far larger than the other, and the
// smallest subnormals beside a rectangle's corner: points anywhere, near one line and near
// one circle. The signs are CGAL's exact ones.
TEST(ExactPredicates, SignsHoldWhereProductsUnderflow) {
    std::mt19937_64 rng(78);
    std::uniform_int_distribution<int64_t> grid(-(int64_t{1} << 20), int64_t{1} << 20), nudge(-1, 1),
        along(-2, 3);
    const int scales[] = {500, 530, 560, 600, 700, 800, 900, 1000, 1050, 1074};
    const int32_t count = testsupport::RandomCaseCount(4000);
    int32_t orientWrong = 0, valueWrong = 0, circleWrong = 0, orientZeros = 0, circleZeros = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int shape = i % 5;
        const int sx = scales[(i / 5) % 10];
        // The last shape stretches y by 2^400: products of the two axes underflow too.
        const int sy = shape == 3 ? sx - 400 : sx;
        int64_t kx[4], ky[4];
        for (int j = 0; j < 4; ++j) kx[j] = grid(rng), ky[j] = grid(rng);
        if (shape == 1 || shape == 3) {
            // c on the line through a and b, or one grid step beside it.
            const int64_t m = along(rng);
            kx[2] = kx[0] + m * (kx[1] - kx[0]) + nudge(rng);
            ky[2] = ky[0] + m * (ky[1] - ky[0]) + nudge(rng);
        } else if (shape == 2) {
            // The corners of a rectangle, the last one a grid step off or on its circle.
            kx[1] = kx[2] = kx[0] + 1 + (grid(rng) & 1023);
            ky[2] = ky[3] = ky[0] + 1 + (grid(rng) & 1023);
            ky[1] = ky[0];
            kx[3] = kx[0] + nudge(rng);
            ky[3] += nudge(rng);
        }
        double x[4], y[4];
        ExactPoint p[4];
        for (int j = 0; j < 4; ++j) {
            x[j] = std::ldexp(static_cast<double>(kx[j]), -sx);
            y[j] = std::ldexp(static_cast<double>(ky[j]), -sy);
        }
        if (shape == 4) {
            // A rectangle with a corner at the origin, the last point the smallest
            // subnormals away from that corner: its differences are no longer exact.
            const double w = std::ldexp(static_cast<double>(1 + (kx[1] & 1023)), -sx);
            const double h = std::ldexp(static_cast<double>(1 + (ky[1] & 1023)), -sx);
            const double xs[4] = {w, w, 0, 0}, ys[4] = {0, h, h, 0};
            for (int j = 0; j < 4; ++j) x[j] = xs[j], y[j] = ys[j];
            x[3] = std::ldexp(static_cast<double>(nudge(rng)), -1074);
            y[3] = std::ldexp(static_cast<double>(nudge(rng)), -1074);
            // Half the time the line test sees the subnormal point against a diagonal.
            if (i % 2) x[2] = x[3], y[2] = y[3], x[1] = w, y[1] = h, x[0] = 0, y[0] = 0;
        }
        for (int j = 0; j < 4; ++j) p[j] = ExactPoint(x[j], y[j]);
        const int orient = static_cast<int>(CGAL::orientation(p[0], p[1], p[2]));
        orientZeros += orient == 0;
        orientWrong += OrientSign(x[0], y[0], x[1], y[1], x[2], y[2]) != orient;
        const double value = OrientValue(x[0], y[0], x[1], y[1], x[2], y[2]);
        valueWrong += (value > 0) - (value < 0) != orient;
        if (orient == 0) continue;
        const int circle = static_cast<int>(CGAL::side_of_oriented_circle(p[0], p[1], p[2], p[3]));
        circleZeros += circle == 0;
        circleWrong += InCircleSign(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]) != circle;
    }
    EXPECT_EQ(orientWrong, 0);
    EXPECT_EQ(valueWrong, 0);
    EXPECT_EQ(circleWrong, 0);
    // The edges are reached: points on one line and on one circle.
    EXPECT_GT(orientZeros, 0);
    EXPECT_GT(circleZeros, 0);
    std::printf("underflowing predicates: %d cases, %d on a line, %d on a circle\n", count, orientZeros,
                circleZeros);
}

// Four points on one circle or a hair off it, where the rounded determinant cannot tell the
// side: lattice points of a circle of radius 65 scaled by a power of two (exactly on it, or
// the last moved by one to four ulps), points of a drawn circle rounded to doubles and moved
// off it by 1e-15 to 1e-9 of its radius, the corners of a rectangle of any sides (on one
// circle, or the last a few ulps off it), and two points with a third almost on their line
// beside a far corner of a triangulation's hull, whose differences are not exact. Near 0 and
// near 1e6, in two orders of the first two points. Signs from CGAL's exact kernel.
TEST(ExactPredicates, InCircleNearOneCircleAgreesWithExactCircles) {
    std::mt19937_64 rng(106);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::array<int, 2>> lattice;
    for (int x = -65; x <= 65; ++x) {
        for (int y = -65; y <= 65; ++y) {
            if (x * x + y * y == 65 * 65) lattice.push_back({x, y});
        }
    }
    std::uniform_int_distribution<size_t> pick(0, lattice.size() - 1);
    const int32_t count = testsupport::RandomCaseCount(20000);
    int32_t wrong = 0, zeros = 0, hard = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double origin = i % 2 ? 1e6 + 1000 * unit(rng) : 1000 * unit(rng);
        double x[4], y[4];
        switch (i % 4) {
            case 0: {
                const int shift = static_cast<int>(unit(rng) * 30);
                const double step = std::ldexp(1.0, -shift);
                const double ox = std::round(origin / step) * step, oy = std::round((origin + 3) / step) * step;
                for (int k = 0; k < 4; ++k) {
                    const auto& q = lattice[pick(rng)];
                    x[k] = ox + q[0] * step;
                    y[k] = oy + q[1] * step;
                }
                const int ulps = static_cast<int>(unit(rng) * 9) - 4;
                for (int u = 0; u < std::abs(ulps); ++u) {
                    x[3] = std::nextafter(x[3], ulps > 0 ? 1e300 : -1e300);
                }
                break;
            }
            case 1: {
                const double radius = std::exp(std::log(1e-3) + unit(rng) * std::log(1e5));
                const double off = std::exp(std::log(1e-15) + unit(rng) * std::log(1e6));
                for (int k = 0; k < 4; ++k) {
                    const double a = unit(rng) * 2 * M_PI;
                    const double r = k < 3 ? radius : radius * (1 + (unit(rng) < 0.5 ? off : -off));
                    x[k] = origin + r * std::cos(a);
                    y[k] = origin + r * std::sin(a);
                }
                break;
            }
            case 2: {
                const double ox = origin + unit(rng), oy = origin + unit(rng);
                const double w = std::exp(std::log(1e-3) + unit(rng) * std::log(1e5));
                const double h = w * (0.1 + 10 * unit(rng));
                const double xs[4] = {ox, ox + w, ox + w, ox}, ys[4] = {oy, oy, oy + h, oy + h};
                const int first = static_cast<int>(unit(rng) * 4);
                for (int k = 0; k < 4; ++k) {
                    x[k] = xs[(first + k) % 4];
                    y[k] = ys[(first + k) % 4];
                }
                const int ulps = static_cast<int>(unit(rng) * 9) - 4;
                for (int u = 0; u < std::abs(ulps); ++u) {
                    y[3] = std::nextafter(y[3], ulps > 0 ? 1e300 : -1e300);
                }
                break;
            }
            default: {
                const double size = std::exp(std::log(1e-2) + unit(rng) * std::log(1e5));
                const double a = unit(rng) * 2 * M_PI, t = unit(rng);
                x[0] = origin, y[0] = origin;
                x[1] = origin + size * std::cos(a), y[1] = origin + size * std::sin(a);
                const double off = (unit(rng) < 0.5 ? -1 : 1) * std::exp(std::log(1e-15) + unit(rng) * std::log(1e6));
                x[3] = origin + t * (x[1] - x[0]) - off * size * std::sin(a);
                y[3] = origin + t * (y[1] - y[0]) + off * size * std::cos(a);
                const double far = 1e4 * (size + 1);
                x[2] = origin + (i % 8 < 4 ? -far : far), y[2] = origin - far;
                break;
            }
        }
        for (int order = 0; order < 2; ++order) {
            if (order == 1) {
                std::swap(x[0], x[1]);
                std::swap(y[0], y[1]);
            }
            ExactPoint p[4];
            for (int k = 0; k < 4; ++k) p[k] = ExactPoint(x[k], y[k]);
            if (CGAL::orientation(p[0], p[1], p[2]) == CGAL::COLLINEAR) continue;
            const int circle = static_cast<int>(CGAL::side_of_oriented_circle(p[0], p[1], p[2], p[3]));
            zeros += circle == 0;
            // Cases the rounded determinant leaves open: within 1e-12 of the permanent.
            const double d[6] = {x[0] - x[3], y[0] - y[3], x[1] - x[3], y[1] - y[3], x[2] - x[3], y[2] - y[3]};
            double det = 0, permanent = 0;
            for (int k = 0; k < 3; ++k) {
                const int j = (k + 1) % 3, l = (k + 2) % 3;
                const double lift = d[2 * k] * d[2 * k] + d[2 * k + 1] * d[2 * k + 1];
                det += lift * (d[2 * j] * d[2 * l + 1] - d[2 * l] * d[2 * j + 1]);
                permanent += lift * (std::fabs(d[2 * j] * d[2 * l + 1]) + std::fabs(d[2 * l] * d[2 * j + 1]));
            }
            hard += std::fabs(det) < 1e-12 * permanent;
            const int sign = InCircleSign(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
            if (sign != circle && ++wrong <= 10) {
                ADD_FAILURE() << std::hexfloat << x[0] << " " << y[0] << " " << x[1] << " " << y[1] << " " << x[2]
                              << " " << y[2] << " " << x[3] << " " << y[3] << ": " << sign << " against " << circle;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // The edges are reached: points on one circle, and many the doubles cannot decide.
    EXPECT_GT(zeros, count / 20);
    EXPECT_GT(hard, count / 4);
    std::printf("near one circle: %d cases, %d on it, %d the doubles leave open\n", count, zeros, hard);
}

// Two points of a straight survey edge along x = 0, an outline corner and a far corner of a
// triangulation's hull: the long double stage decides these. Where long double is worked out
// in doubles (under valgrind), its bound does not hold and it gave the opposite signs; the
// expansions decide there. Both orders of the edge's points. Signs from exact rational
// arithmetic (Python's fractions).
TEST(ExactPredicates, InCircleBesideAFarCornerHoldsWithoutWideArithmetic) {
    struct Case {
        double y1, y2;
        int sign;
    };
    const Case cases[] = {
        {0x1.0de6d5fa8fe2p+10, 0x1.0df349d8cd134p+10, -1},
        {0x1.147b2a6ec1dfep+10, 0x1.14adb2b68f0b5p+10, -1},
        {0x1.149b1ea67d5c1p+10, 0x1.14adb2b68f0b5p+10, -1},
        {0x1.14a903d4c1483p+10, 0x1.14adb2b68f0b5p+10, -1},
        {0x1.1664774599dd8p+10, 0x1.168a517eecf93p+10, -1},
        {0x1.1cb680179b109p+10, 0x1.1ce9e251f670ap+10, -1},
    };
    const double far = -0x1.7d90aap+26;
    for (const Case& c : cases) {
        EXPECT_EQ(InCircleSign(0, c.y1, 0, c.y2, -1, -1, far, far), c.sign) << c.y1 << " " << c.y2;
        EXPECT_EQ(InCircleSign(0, c.y2, 0, c.y1, -1, -1, far, far), -c.sign) << c.y2 << " " << c.y1;
    }
}

}  // namespace

// Two closed segments meet or not, near 1e6 and near 0: ends shared exactly or a hair apart,
// an end on the other segment's inside or a hair beside it, in line overlapping, touching
// or a hair apart, zero-length segments, crossings by a hair. Witness: CGAL's exact
// intersection test.
TEST(ClosedSegmentsMeet, AgreesWithExactIntersection) {
    std::mt19937_64 rng(7901);
    std::uniform_real_distribution<double> unit(-1, 1);
    const int count = testsupport::RandomCaseCount(20000);
    int met = 0, apart = 0;
    for (int k = 0; k < count; ++k) {
        const double base = rng() % 2 ? 1e6 : 0, size = rng() % 2 ? 100 : 1e-3;
        auto any = [&] { return std::array<double, 2>{base + size * unit(rng), base + size * unit(rng)}; };
        auto hair = [&] { return testsupport::DrawHairOffset(rng); };
        std::array<double, 2> a = any(), b = any(), c = any(), d = any();
        switch (rng() % 6) {
            case 0:  // an end shared, or a hair off
                c = {a[0] + hair(), a[1] + hair()};
                break;
            case 1: {  // an end on the other's inside (as far as doubles can), or a hair beside
                const double t = (rng() % 1000) / 1000.0;
                c = {a[0] + t * (b[0] - a[0]) + hair(), a[1] + t * (b[1] - a[1]) + hair()};
                break;
            }
            case 2: {  // in line: overlapping, touching or apart along the line
                const double s = 1 + (rng() % 3) * 0.5 - 0.5, t = s + 0.5;
                c = {a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1])};
                d = {a[0] + t * (b[0] - a[0]) + hair(), a[1] + t * (b[1] - a[1])};
                break;
            }
            case 3:  // a zero-length segment on or beside the other
                c = {a[0] + 0.5 * (b[0] - a[0]) + hair(), a[1] + 0.5 * (b[1] - a[1])};
                d = c;
                break;
            case 4:  // a crossing by a hair: d a hair to either side of a-b's line
                c = {a[0] + 0.5 * (b[0] - a[0]) + size, a[1] + 0.5 * (b[1] - a[1])};
                d = {a[0] + 0.5 * (b[0] - a[0]) + hair(), a[1] + 0.5 * (b[1] - a[1]) + hair()};
                break;
            default:
                break;
        }
        if (rng() % 2) std::swap(a, b);
        if (rng() % 2) std::swap(c, d);
        const ExactKernel::Segment_2 s(ExactPoint(a[0], a[1]), ExactPoint(b[0], b[1]));
        const ExactKernel::Segment_2 t(ExactPoint(c[0], c[1]), ExactPoint(d[0], d[1]));
        const bool expected = s.is_degenerate() || t.is_degenerate()
                                  ? (s.is_degenerate() ? t.has_on(s.source()) || (t.is_degenerate() && s.source() == t.source())
                                                       : s.has_on(t.source()))
                                  : CGAL::do_intersect(s, t);
        (expected ? met : apart)++;
        ASSERT_EQ(ClosedSegmentsMeet(a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1]), expected)
            << std::setprecision(17) << "(" << a[0] << " " << a[1] << ")-(" << b[0] << " " << b[1] << ") and ("
            << c[0] << " " << c[1] << ")-(" << d[0] << " " << d[1] << ")";
    }
    EXPECT_GT(met, count / 10);
    EXPECT_GT(apart, count / 10);
}

namespace {

// Points on the lines of a survey grid near 1e6 (steps from a millimetre to ten metres, as
// decimals and as binary fractions), one of them on the line through the other two or a hair
// (1e-15 to 1e-3 m) beside it; and the same shapes scaled towards the ends of the double
// range, where a product of differences rounds, overflows or underflows. The signs are CGAL's
// exact ones.
TEST(ExactPredicates, OrientationOfPointsOnGridLines) {
    std::mt19937_64 rng(1994);
    std::uniform_int_distribution<int64_t> index(-40, 40), pick(0, 1000);
    const double steps[] = {0.001, 0.01, 0.1, 0.5, 1, 2.5, 10, 0.125, 0.3};
    const double scales[] = {1, 1, 1, 1, 0x1p-500, 0x1p+450, 0x1p+508, 0x1p-1000};
    const int32_t count = testsupport::RandomCaseCount(6000);
    int32_t wrong = 0, zeros = 0, positive = 0, negative = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double step = steps[i % std::size(steps)];
        const double scale = scales[(i / std::size(steps)) % std::size(scales)];
        const double x0 = 1e6 + 0.001 * static_cast<double>(pick(rng)), y0 = 1e6 - 0.01 * static_cast<double>(pick(rng));
        const double exactX0 = (1048576.0 + std::ldexp(static_cast<double>(pick(rng)), -20)) * scale;
        const double exactY0 = (1048576.0 - std::ldexp(static_cast<double>(pick(rng)), -20)) * scale;
        auto node = [&](int64_t r, int64_t c, double* x, double* y) {
            *x = (x0 + static_cast<double>(r) * step) * scale;
            *y = (y0 + static_cast<double>(c) * step) * scale;
        };
        int64_t r[3], c[3];
        for (int j = 0; j < 2; ++j) r[j] = index(rng), c[j] = index(rng);
        // The third node on the grid line through the first two: along a row, a column, a
        // diagonal or a knight's line, at a multiple of their distance.
        const int64_t m = index(rng) / 8;
        r[2] = r[0] + m * (r[1] - r[0]);
        c[2] = c[0] + m * (c[1] - c[0]);
        switch (i % 4) {
            case 0: r[1] = r[0]; r[2] = r[0]; break;
            case 1: c[1] = c[0]; c[2] = c[0]; break;
            default: break;
        }
        double x[3], y[3];
        for (int j = 0; j < 3; ++j) node(r[j], c[j], &x[j], &y[j]);
        if (i % 5 == 4) {
            // Offsets of 27 bits in units of 2^-20 m whose cross product is one unit or none:
            // each product of two differences then has more bits than a double holds.
            std::uniform_int_distribution<int64_t> bits27(int64_t{1} << 26, (int64_t{1} << 27) - 1);
            int64_t u = bits27(rng), v = bits27(rng);
            while (std::gcd(u, v) != 1) ++v;
            const auto [one, s0, t0] = testsupport::EuclidSteps(u, v);
            ASSERT_EQ(one, 1);
            // u s0 + v t0 = 1 (both positive), so the offset (-t0, s0) crosses (u, v) by one unit; a multiple
            // of (u, v) added keeps the cross product and makes the offset as long.
            const int64_t k = index(rng) / 10;
            const int64_t sx = -t0 + k * u, sy = s0 + k * v;
            const int64_t ex = i % 2 ? sx : k * u, ey = i % 2 ? sy : k * v;  // on the line or beside
            constexpr double kUnitM = 0x1p-20;
            x[0] = exactX0;
            y[0] = exactY0;
            x[1] = x[0] + static_cast<double>(u) * kUnitM * scale;
            y[1] = y[0] + static_cast<double>(v) * kUnitM * scale;
            x[2] = x[0] + static_cast<double>(ex) * kUnitM * scale;
            y[2] = y[0] + static_cast<double>(ey) * kUnitM * scale;
        } else if (i % 3 == 2) {
            const double hair = testsupport::DrawHairOffset(rng) * scale;
            (i % 2 ? x[2] : y[2]) += hair;
        }
        const int orient = static_cast<int>(
            CGAL::orientation(ExactPoint(x[0], y[0]), ExactPoint(x[1], y[1]), ExactPoint(x[2], y[2])));
        zeros += orient == 0;
        positive += orient > 0;
        negative += orient < 0;
        for (int turn = 0; turn < 3; ++turn) {
            const int a = turn, b = (turn + 1) % 3, c2 = (turn + 2) % 3;
            wrong += OrientSign(x[a], y[a], x[b], y[b], x[c2], y[c2]) != orient;
            wrong += OrientSign(x[b], y[b], x[a], y[a], x[c2], y[c2]) != -orient;
            if (OrientSign(x[a], y[a], x[b], y[b], x[c2], y[c2]) != orient && wrong < 4) std::printf("DBG i=%d %a %a %a %a %a %a ours %d cgal %d\n", i, x[a], y[a], x[b], y[b], x[c2], y[c2], OrientSign(x[a], y[a], x[b], y[b], x[c2], y[c2]), orient);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(zeros, count / 4);
    EXPECT_GT(positive, count / 20);
    EXPECT_GT(negative, count / 20);
}

}  // namespace
