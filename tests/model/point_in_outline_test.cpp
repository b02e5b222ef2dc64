#include <gtest/gtest.h>

#include <array>
#include <iomanip>
#include <limits>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "model/point_in_outline.h"
#include "tin_cgal_support.h"

using namespace tintest;

namespace {

class PointInOutline : public ::testing::Test {
protected:
    void SetUp() override { InitDataModel(); }
    void TearDown() override { ReleaseDataModel(); }
};

// Crossing-test segments (Y, X of the start, Y, X of the end) of the outline as it is.
std::vector<double> OutlineSegments() {
    std::vector<double> s;
    const int32_t n = g_outline.Count();
    for (int32_t i = 1; i <= n; ++i) {
        const RandomPoint& a = g_points[g_outline[i]];
        const RandomPoint& b = g_points[g_outline[i % n + 1]];
        s.insert(s.end(), {a.y, a.x, b.y, b.x});
    }
    return s;
}

int Crossing(double x, double y) {
    const std::vector<double> s = OutlineSegments();
    return PointInPolygonCrossing(s.data(), x, y, static_cast<int32_t>(s.size() / 4));
}

// A star-shaped polygon around (500, 500) whose radii vary between 0.25 and 1 x 480:
// deep notches, listed either way round.
std::vector<int32_t> StarPolygon(std::mt19937_64& rng, int32_t m, bool counterclockwise) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> angles(m);
    for (double& a : angles) a = u(rng) * 2 * M_PI;
    std::sort(angles.begin(), angles.end());
    if (!counterclockwise) std::reverse(angles.begin(), angles.end());
    std::vector<int32_t> ring;
    for (double a : angles) {
        const double r = 480.0 * (0.25 + 0.75 * u(rng));
        ring.push_back(AddPoint(500 + r * std::sin(a), 500 + r * std::cos(a)));
    }
    return ring;
}

double DistanceToOutline(int32_t p) {
    const double px = g_points[p].x, py = g_points[p].y;
    double best = 1e300;
    const int32_t n = g_outline.Count();
    for (int32_t i = 1; i <= n; ++i) {
        const RandomPoint& a = g_points[g_outline[i]];
        const RandomPoint& b = g_points[g_outline[i % n + 1]];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(px - a.x - t * dx, py - a.y - t * dy));
    }
    return best;
}


// The exact answer of mode 0, side by side over the whole outline (its segments `s`):
// outline points and points strictly inside the box whose crossing sum says inside are in,
// and so is a point on a side.
int8_t ExactOutsideOverAllSides(const std::vector<double>& s, const RandomPoint& pt) {
    if (pt.flags & kPointFlagOutline) return 0;
    double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
    for (size_t k = 0; k < s.size(); k += 4) {
        lowX = std::min(lowX, s[k + 1]);
        highX = std::max(highX, s[k + 1]);
        lowY = std::min(lowY, s[k]);
        highY = std::max(highY, s[k]);
    }
    if (pt.x > lowX && pt.x < highX && pt.y > lowY && pt.y < highY &&
        PointInPolygonCrossing(s.data(), pt.x, pt.y, static_cast<int32_t>(s.size() / 4)) == 0)
        return 0;
    const double tolerance = OutlineSideTolerance();
    if (pt.x < lowX - tolerance || pt.x > highX + tolerance || pt.y < lowY - tolerance ||
        pt.y > highY + tolerance)
        return 1;
    for (size_t k = 0; k < s.size(); k += 4)
        if (PointOnSideInterior(s[k + 1], s[k], s[k + 3], s[k + 2], pt.x, pt.y, tolerance)) return 0;
    return 1;
}
}  // namespace

TEST_F(PointInOutline, ASquareListedClockwiseOnTheMapIsReversedFirst) {
    // North-east-south-west corners: up, right, down on the map is clockwise there.
    const int32_t a = AddPoint(0, 0), b = AddPoint(10, 0), c = AddPoint(10, 10), d = AddPoint(0, 10);
    SetOutline({a, b, c, d});
    EXPECT_EQ(Crossing(5, 5), 1) << "the wrong way round the sum is -4";
    OrientPolygonClockwise(g_outline);
    EXPECT_EQ(g_outline.Count(), 4);
    EXPECT_EQ(g_outline[1], d);
    EXPECT_EQ(g_outline[2], c);
    EXPECT_EQ(g_outline[3], b);
    EXPECT_EQ(g_outline[4], a);
    EXPECT_EQ(g_outline[5], d);
    EXPECT_EQ(Crossing(5, 5), 0);
    // Already right: left alone.
    OrientPolygonClockwise(g_outline);
    EXPECT_EQ(g_outline[1], d);
    EXPECT_EQ(g_outline[4], a);
}

TEST_F(PointInOutline, CrossingTestOnSidesVerticesAndThroughVertices) {
    // A diamond: a point level with its east and west corners crosses through both.
    const int32_t s = AddPoint(0, 5), e = AddPoint(5, 10), n = AddPoint(10, 5), w = AddPoint(5, 0);
    SetOutline({s, e, n, w});
    OrientPolygonClockwise(g_outline);
    struct Case {
        double x, y;
        int want;
    };
    const Case cases[] = {
        {5, 5, 0},       // through two vertices with half weights
        {5, 1, 0},       // level with a vertex, near it
        {2.5, 2.5, 1},   // on a side
        {0, 5, 1},       // on a vertex
        {5, 10, 1},      // on a vertex level with the centre
        {5, 11, 1},      // level with vertices, outside
        {9, 5.5, 0},     // near the north corner
        {9.9, 6, 1},     // outside beside it
    };
    for (const Case& c : cases) EXPECT_EQ(Crossing(c.x, c.y), c.want) << c.x << ", " << c.y;
    EXPECT_EQ(PointInPolygonCrossing(nullptr, 5, 5, 0), 1);
}

TEST_F(PointInOutline, GridAndRasterAgreeWithAnIndependentTestOnNonConvexPolygons) {
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> u(-20.0, 1020.0);
    for (int32_t round = 0; round < 6; ++round) {
        InitDataModel();
        const std::vector<int32_t> ring = StarPolygon(rng, 8 + round * 40, round % 2 == 0);
        SetOutline(ring);
        OrientPolygonClockwise(g_outline);
        const int32_t first = g_pointCount + 1;
        for (int32_t i = 0; i < 4000; ++i) AddPoint(u(rng), u(rng));
        // Points level with vertices and on the classifier's grid lines.
        for (int32_t v : ring) AddPoint(g_points[v].x, u(rng));
        for (int32_t k = 0; k <= 40; ++k) AddPoint(500.0 + (k - 20) * 24.0, u(rng));

        MarkPointsOutsideOutline(g_outline);
        std::vector<int8_t> grid(g_pointCount + 1);
        for (int32_t p = 1; p <= g_pointCount; ++p) grid[p] = g_points[p].outside;
        MarkPointsInPolygonRaster(g_outline, 0);
        std::vector<int8_t> raster(g_pointCount + 1);
        for (int32_t p = 1; p <= g_pointCount; ++p) raster[p] = g_points[p].outside;
        for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].hidden = 9;
        MarkPointsInPolygonRaster(g_outline, 1);

        const std::vector<Point> poly = OutlinePolygon();
        // Points on a side within the duplicate tolerance are on the outline, so inside it.
        const std::vector<int32_t> ringWithSidePoints = OutlineRing();
        const std::set<int32_t> onSide(ringWithSidePoints.begin(), ringWithSidePoints.end());
        int32_t checked = 0;
        for (int32_t p = first; p <= g_pointCount; ++p) {
            if (DistanceToOutline(p) <= 1e-6) continue;
            const int8_t exact = CGAL::bounded_side_2(poly.begin(), poly.end(), MapPoint(p),
                                                      Kernel()) == CGAL::ON_BOUNDED_SIDE
                                     ? 0
                                     : 1;
            const int8_t want = onSide.count(p) ? 0 : exact;
            ASSERT_EQ(grid[p], want) << "grid, round " << round << ", point " << p;
            ASSERT_EQ(raster[p], want) << "raster, round " << round << ", point " << p;
            ASSERT_EQ(g_points[p].hidden, exact)
                << "raster mode 1, round " << round << ", point " << p;
            ++checked;
        }
        EXPECT_GT(checked, 4000);
        for (int32_t v : ring) {
            EXPECT_EQ(grid[v], 0) << "outline vertices count as inside";
            EXPECT_EQ(raster[v], 0);
        }
    }
}

TEST_F(PointInOutline, RasterModeOneDecidesAHairBesideASideFarFromTheOrigin) {
    // Four shots near 1e6 and a point a thirtieth of a millimetre beside a side: outside in
    // the first, inside in the second, where an angle sum took each for the other.
    struct Case {
        std::array<std::pair<double, double>, 4> corners;
        double x, y;
        int8_t hidden;
    };
    const Case cases[] = {
        {{{{999741.1238, 1000323.6694},
           {999743.2261, 1000323.9214},
           {999744.8809, 1000327.6685},
           {999740.5782, 1000328.1475}}},
         999742.5473,
         1000323.84,
         1},
        {{{{1000057.8391, 999611.324},
           {1000061.3649, 999610.9027},
           {1000059.8549, 999614.9047},
           {1000058.2148, 999614.6291}}},
         1000059.5302,
         999614.8501,
         0},
    };
    for (const Case& c : cases) {
        InitDataModel();
        std::vector<int32_t> ring;
        for (const auto& [x, y] : c.corners) ring.push_back(AddPoint(x, y));
        SetOutline(ring);
        OrientPolygonClockwise(g_outline);
        const int32_t p = AddPoint(c.x, c.y);
        MarkPointsInPolygonRaster(g_outline, 1);
        EXPECT_EQ(g_points[p].hidden, c.hidden) << c.x << ", " << c.y;
        const std::vector<Point> poly = OutlinePolygon();
        EXPECT_EQ(CGAL::bounded_side_2(poly.begin(), poly.end(), MapPoint(p), Kernel()),
                  c.hidden ? CGAL::ON_UNBOUNDED_SIDE : CGAL::ON_BOUNDED_SIDE);
    }
}

TEST_F(PointInOutline, RasterLeavesPointsNearASideToTheExactTest) {
    // A 1000 m square: a raster pixel is about a metre.
    const int32_t a = AddPoint(0, 0), b = AddPoint(0, 1000), c = AddPoint(1000, 1000), d = AddPoint(1000, 0);
    SetOutline({a, b, c, d});
    OrientPolygonClockwise(g_outline);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> along(1.0, 999.0), off(-2.0, 2.0);
    const int32_t first = g_pointCount + 1;
    for (int32_t i = 0; i < 2000; ++i) {
        const double t = along(rng), o = off(rng);
        switch (i % 4) {
            case 0: AddPoint(o, t); break;
            case 1: AddPoint(1000 + o, t); break;
            case 2: AddPoint(t, o); break;
            default: AddPoint(t, 1000 + o); break;
        }
    }
    AddPoint(0.3, 500);    // a third of a pixel inside
    AddPoint(-0.3, 500);   // a third of a pixel outside
    MarkPointsInPolygonRaster(g_outline, 0);
    for (int32_t p = first; p <= g_pointCount; ++p) {
        const RandomPoint& pt = g_points[p];
        if (std::min({std::fabs(pt.x), std::fabs(pt.y), std::fabs(1000 - pt.x), std::fabs(1000 - pt.y)}) <= 1e-6)
            continue;
        // Within the duplicate tolerance of a side a point is on the outline, so inside it.
        const bool onSide = std::min({std::fabs(pt.x), std::fabs(pt.y), std::fabs(1000 - pt.x),
                                      std::fabs(1000 - pt.y)}) <= g_dupTolerance;
        const int8_t want = onSide || (pt.x > 0 && pt.x < 1000 && pt.y > 0 && pt.y < 1000) ? 0 : 1;
        ASSERT_EQ(pt.outside, want) << pt.x << ", " << pt.y;
    }
}

// A side tolerance of several raster pixels (a small outline, a wide duplicate tolerance): a
// point outside, in pixels that no side touches, can still lie on a side.
TEST_F(PointInOutline, RasterTakesPointsWithinAWideSideToleranceAsOnTheSide) {
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double savedTolerance = g_dupTolerance;
    for (const double origin : {0.0, 1e6}) {
        InitDataModel();
        // A notched square of 100 m: a pixel is about 0.1 m, the tolerance 0.8 m.
        g_dupTolerance = 0.8;
        SetOutline({AddPoint(origin, origin), AddPoint(origin, origin + 100), AddPoint(origin + 60, origin + 100),
                    AddPoint(origin + 60, origin + 40), AddPoint(origin + 70, origin + 40),
                    AddPoint(origin + 70, origin + 100), AddPoint(origin + 100, origin + 100),
                    AddPoint(origin + 100, origin)});
        OrientPolygonClockwise(g_outline);
        const int32_t n = g_outline.Count(), first = g_pointCount + 1;
        for (int32_t i = 1; i <= n; ++i) {
            const RandomPoint a = g_points[g_outline[i]], b = g_points[g_outline[i + 1]];
            const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
            for (int32_t k = 0; k < 60; ++k) {
                const double t = 0.02 + 0.96 * u(rng), side = k % 2 == 0 ? 1 : -1;
                // Off the side by a share of the tolerance, on and a hair beside it too.
                const double shares[] = {0.2, 0.5, 0.9, 1.0, 1.1, 2.0, 5.0};
                const double at = g_dupTolerance * shares[k % 7] + (k % 3 == 0 ? 1e-9 * side : 0);
                AddPoint(a.x + t * dx - side * at * dy / length, a.y + t * dy + side * at * dx / length);
            }
        }
        MarkPointsInPolygonRaster(g_outline, 0);
        const std::vector<double> segments = OutlineSegments();
        for (int32_t p = first; p <= g_pointCount; ++p)
            ASSERT_EQ(g_points[p].outside, ExactOutsideOverAllSides(segments, g_points[p]))
                << std::setprecision(17) << g_points[p].x << ", " << g_points[p].y;
    }
    g_dupTolerance = savedTolerance;
}

TEST_F(PointInOutline, GridBoxCellsInvalidPointsAndShortPolygons) {
    const int32_t a = AddPoint(0, 0), b = AddPoint(0, 100), c = AddPoint(100, 100), d = AddPoint(100, 0);
    SetOutline({a, b, c, d});
    OrientPolygonClockwise(g_outline);
    const int32_t inside = AddPoint(50, 25);
    const int32_t farAway = AddPoint(5000, 5000);
    const int32_t nearOutside = AddPoint(100.5, 50);  // outside the outline, inside the widened box
    const int32_t invalid = AddPoint(50, 50);
    WritePoints()[invalid].invalid = 1;
    WritePoints()[invalid].outside = 5;
    WritePoints()[farAway].multiUse = 77;

    // Fewer than three vertices change nothing.
    IndexList& two = g_pickList;
    two.Append(a);
    two.Append(b);
    MarkPointsOutsideOutline(two);
    MarkPointsInPolygonRaster(two, 0);
    EXPECT_EQ(g_points[farAway].outside, 0);
    EXPECT_EQ(g_points[farAway].multiUse, 77);

    MarkPointsOutsideOutline(g_outline);
    EXPECT_EQ(g_points[inside].outside, 0);
    EXPECT_EQ(g_points[farAway].outside, 1);
    EXPECT_EQ(g_points[farAway].multiUse, -1);
    EXPECT_EQ(g_points[nearOutside].outside, 1);
    EXPECT_EQ(g_points[invalid].outside, 5) << "invalid points inside the box keep their byte";
    EXPECT_EQ(g_points[invalid].multiUse, -1);
    // Box -1 .. 101.1 on both axes, 40 cells of 2.553 m: X 50 is row 19, Y 25 column 10.
    EXPECT_EQ(g_points[inside].multiUse, 10 + 41 * 19);
}

// An outline of thousands of vertices (the automatic outline of a large survey): each point
// looks only at the sides near it, and must get the answer of all of them. Points on every
// side, a hair (1e-15 to 1e-3 m) beside it and beside its corners, exactly at and just beyond
// the side tolerance, level with vertices, near 0 and near 1e6.
TEST_F(PointInOutline, RasterOnALongOutlineGivesTheAnswerOfEverySide) {
    const int32_t rounds = testsupport::RandomCaseCount(4);
    std::mt19937_64 rng(9002);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto hair = [&]() { return testsupport::LogUniformHair(u(rng)); };
    for (int32_t round = 0; round < rounds; ++round) {
        InitDataModel();
        const double origin = round % 2 == 0 ? 0.0 : 1e6;
        std::vector<int32_t> ring;
        if (round % 3 == 0) {
            // A star of deep and shallow notches.
            const int32_t m = 1000 + static_cast<int32_t>(u(rng) * 1000);
            std::vector<double> angles(m);
            for (double& a : angles) a = u(rng) * 2 * M_PI;
            std::sort(angles.begin(), angles.end());
            for (double a : angles) {
                const double r = 480.0 * (0.5 + 0.5 * u(rng));
                ring.push_back(AddPoint(origin + 500 + r * std::sin(a), origin + 500 + r * std::cos(a)));
            }
        } else if (round % 3 == 2) {
            // A comb whose teeth run the whole length in X: every tooth's sides cross every
            // band of X.
            ring.push_back(AddPoint(origin, origin));
            for (int32_t k = 0; k < 700; ++k) {
                ring.push_back(AddPoint(origin + 1000, origin + 1.5 * k));
                ring.push_back(AddPoint(origin + 1000, origin + 1.5 * k + 0.75));
                ring.push_back(AddPoint(origin + 10, origin + 1.5 * k + 0.75));
                ring.push_back(AddPoint(origin + 10, origin + 1.5 * (k + 1)));
            }
            ring.push_back(AddPoint(origin, origin + 1.5 * 700));
        } else {
            // A skyline of whole-metre steps: sides along grid lines, points level with many
            // corners.
            double height = 500;
            ring.push_back(AddPoint(origin, origin));
            ring.push_back(AddPoint(origin, origin + height));
            for (int32_t k = 1; k <= 500; ++k) {
                ring.push_back(AddPoint(origin + k, origin + height));
                height = std::round(100 + 900 * u(rng));
                ring.push_back(AddPoint(origin + k, origin + height));
            }
            ring.back() = AddPoint(origin + 500, origin);
        }
        if (u(rng) < 0.5) std::reverse(ring.begin(), ring.end());
        const int32_t m = static_cast<int32_t>(ring.size());
        // A wide duplicate tolerance, as a user may set it, every other round.
        const double savedTolerance = g_dupTolerance;
        if (round % 4 == 1 || round % 4 == 2) g_dupTolerance = 0.3;
        SetOutline(ring);
        OrientPolygonClockwise(g_outline);
        const double tolerance = OutlineSideTolerance();
        const int32_t first = g_pointCount + 1;
        const int32_t n = g_outline.Count();
        for (int32_t i = 1; i <= n; ++i) {
            if (round % 3 == 2 && i % 3 != 0) continue;  // the comb: a third of its sides
            const RandomPoint a = g_points[g_outline[i]], b = g_points[g_outline[i + 1]];
            const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
            const double nx = -dy / length, ny = dx / length;
            const double t = u(rng), side = u(rng) < 0.5 ? -1 : 1;
            AddPoint(a.x + t * dx, a.y + t * dy);  // on the side, as near as doubles go
            const double off = hair();
            AddPoint(a.x + t * dx + side * off * nx, a.y + t * dy + side * off * ny);
            // At the side tolerance and a hair either way.
            const double at = tolerance + (u(rng) < 0.5 ? 0 : side * hair());
            AddPoint(a.x + t * dx + side * at * nx, a.y + t * dy + side * at * ny);
            // The corner itself as another point, a hair beside it, level with it.
            if (i % 7 == 0) AddPoint(a.x, a.y);
            const double turn = u(rng) * 2 * M_PI, d = hair();
            AddPoint(a.x + d * std::cos(turn), a.y + d * std::sin(turn));
            AddPoint(a.x, origin + 1000 * u(rng));
            // Beyond the side's end along its line, within and beyond the tolerance.
            const double beyond = u(rng) < 0.5 ? hair() : tolerance * (0.5 + u(rng));
            AddPoint(b.x + beyond * dx / length, b.y + beyond * dy / length);
        }
        for (int32_t i = 0; i < 3000; ++i) AddPoint(origin - 10 + 1020 * u(rng), origin - 10 + 1020 * u(rng));

        MarkPointsInPolygonRaster(g_outline, 0);
        const std::vector<double> segments = OutlineSegments();
        int32_t differ = 0;
        for (int32_t p = first; p <= g_pointCount; ++p) {
            const int8_t want = ExactOutsideOverAllSides(segments, g_points[p]);
            if (g_points[p].outside != want && ++differ <= 10)
                ADD_FAILURE() << "round " << round << " (" << m << " corners), point " << p << " at "
                              << std::setprecision(17) << g_points[p].x << ", " << g_points[p].y
                              << ": outside " << int(g_points[p].outside) << ", every side says "
                              << int(want);
        }
        g_dupTolerance = savedTolerance;
        EXPECT_EQ(differ, 0) << "round " << round;
    }
}

TEST(BitRasterTest, FloodFillStopsAtDiagonalWalls) {
    BitRaster raster(64, 64);
    const double xs[] = {32, 60, 32, 4, 32};
    const double ys[] = {4, 32, 60, 32, 4};
    for (int k = 0; k < 4; ++k) raster.DrawSegment(xs[k], ys[k], xs[k + 1], ys[k + 1], 0.01);
    raster.FloodFill(0, 0);
    EXPECT_FALSE(raster.Get(32, 32));
    EXPECT_FALSE(raster.Get(32, 8));
    EXPECT_TRUE(raster.Get(1, 1));
    EXPECT_TRUE(raster.Get(62, 62));
    EXPECT_TRUE(raster.Get(-1, 5)) << "outside the raster reads as set";
}

// The raster works a word of 64 pixels at a time: runs that start, end or lie wholly within a
// word, at its edges and at the raster's edge (widths that are no multiple of 64), must set
// and fill exactly the pixels a pixel-by-pixel raster does.
TEST(BitRasterTest, RunsAndFillsAgreeWithAPixelByPixelRaster) {
    std::mt19937 rng(5150);
    for (int32_t round = 0; round < 60; ++round) {
        const int32_t width = std::array<int32_t, 6>{1, 63, 64, 65, 130, 200}[round % 6];
        const int32_t height = 1 + round % 7 * 9;
        BitRaster raster(width, height);
        std::vector<char> plain(static_cast<size_t>(width) * height, 0);
        auto plainGet = [&](int32_t x, int32_t y) {
            return x < 0 || y < 0 || x >= width || y >= height || plain[static_cast<size_t>(y) * width + x];
        };
        for (int32_t k = 0; k < 1 + round % 9; ++k) {
            const int32_t y = static_cast<int32_t>(rng() % height);
            const int32_t a = static_cast<int32_t>(rng() % (width + 4)) - 2, b = a + static_cast<int32_t>(rng() % 70);
            raster.SetRun(y, a, b);
            for (int32_t x = std::max(a, 0); x <= std::min(b, width - 1); ++x) plain[static_cast<size_t>(y) * width + x] = 1;
        }
        for (int32_t y = 0; y < height; ++y) {
            const int32_t x = static_cast<int32_t>(rng() % width), last = x + static_cast<int32_t>(rng() % (width - x));
            int32_t clear = x, set = x;
            while (clear <= last && plainGet(clear, y)) ++clear;
            while (set <= last && !plainGet(set, y)) ++set;
            EXPECT_EQ(raster.FirstClear(y, x, last), clear) << "round " << round << " row " << y;
            EXPECT_EQ(raster.FirstSet(y, x, last), set) << "round " << round << " row " << y;
        }
        // Fill from a clear pixel, as a pixel-by-pixel 4-connected fill does.
        const int64_t setBefore = std::count(plain.begin(), plain.end(), 1);
        const int32_t sx = static_cast<int32_t>(rng() % width), sy = static_cast<int32_t>(rng() % height);
        if (!plainGet(sx, sy)) {
            std::vector<std::pair<int32_t, int32_t>> todo{{sx, sy}};
            plain[static_cast<size_t>(sy) * width + sx] = 1;
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
                    if (!plainGet(nx, ny)) {
                        plain[static_cast<size_t>(ny) * width + nx] = 1;
                        todo.emplace_back(nx, ny);
                    }
            }
        }
        int64_t runPixels = 0;
        raster.FloodFill(sx, sy, [&](int32_t, int32_t left, int32_t right) { runPixels += right - left + 1; });
        int32_t differ = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) differ += raster.Get(x, y) != plainGet(x, y);
        EXPECT_EQ(differ, 0) << "round " << round << " (" << width << " x " << height << ")";
        EXPECT_EQ(runPixels, std::count(plain.begin(), plain.end(), 1) - setBefore) << "round " << round;
    }
}

// Whether a point lies on an outline side within the tolerance is decided in doubles. On a
// slanted side the rule at exactly the tolerance then turns on rounding: the test holds the
// decision to the exact rule (CGAL's exact numbers, on the same doubles) everywhere but
// within a few units of rounding of the side's length from the tolerance, near 0 and 1e6,
// on sides 1 cm to 500 m long in every direction, with points at the tolerance and a hair
// (1e-15 to 1e-3) either side of it. Fails when the distance across is taken from
// coordinates near 1e6 rather than from the differences to the side's start.
TEST_F(PointInOutline, OnSideAtTheToleranceFollowsTheExactRuleBeyondRounding) {
    using Exact = CGAL::Exact_predicates_exact_constructions_kernel::FT;
    std::mt19937_64 rng(880011);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t count = testsupport::RandomCaseCount(5000);
    int32_t disagreements = 0, beyondRounding = 0, onSide = 0;
    double worst = 0;
    for (int32_t k = 0; k < count; ++k) {
        const double origin = k % 3 == 0 ? 0.0 : (k % 3 == 1 ? 1e6 : -3e5);
        const double tolerance = k % 4 == 0 ? 0.0005 : 0.001;
        const double length = std::exp(std::log(0.01) + u(rng) * (std::log(500.0) - std::log(0.01)));
        const double angle = 2 * M_PI * u(rng);
        const double xa = origin + 100 * (u(rng) - 0.5), ya = origin + 100 * (u(rng) - 0.5);
        const double xb = xa + length * std::cos(angle), yb = ya + length * std::sin(angle);
        const double t = 0.05 + 0.9 * u(rng);
        const double hair = k % 5 == 0 ? 0.0 : (u(rng) < 0.5 ? -1 : 1) * testsupport::LogUniformHair(u(rng));
        const double side = u(rng) < 0.5 ? -1 : 1;
        const double dx = xb - xa, dy = yb - ya, l = std::hypot(dx, dy);
        const double off = side * (tolerance + hair);
        const double x = xa + t * dx - off * dy / l, y = ya + t * dy + off * dx / l;

        const bool program = PointOnSideInterior(xa, ya, xb, yb, x, y, tolerance);
        // The exact rule on the same doubles: strictly between the ends along the side,
        // outside both ends' duplicate windows, and at most the tolerance across.
        const Exact ex = Exact(xb) - Exact(xa), ey = Exact(yb) - Exact(ya);
        const Exact ax = Exact(x) - Exact(xa), ay = Exact(y) - Exact(ya);
        const Exact along = ax * ex + ay * ey, length2 = ex * ex + ey * ey;
        const Exact across = ax * ey - ay * ex;
        const Exact tol(tolerance);
        auto inWindow = [&](double px, double py) {
            return CGAL::abs(Exact(x) - Exact(px)) <= tol && CGAL::abs(Exact(y) - Exact(py)) <= tol;
        };
        const bool exact = along > 0 && along < length2 && !inWindow(xa, ya) && !inWindow(xb, yb) &&
                           across * across <= tol * tol * length2;
        onSide += exact;
        if (program == exact) continue;
        ++disagreements;
        // How far the point lies from the tolerance line, against the rounding of a distance
        // taken from differences to the side's start.
        const double distance = std::fabs(CGAL::to_double(across)) / std::sqrt(CGAL::to_double(length2));
        const double miss = std::fabs(distance - tolerance);
        worst = std::max(worst, miss / length);
        if (miss > 8 * std::numeric_limits<double>::epsilon() * (length + 1.0)) {
            if (++beyondRounding <= 5)
                ADD_FAILURE() << std::setprecision(17) << "side (" << xa << ", " << ya << ")-(" << xb << ", " << yb
                              << "), point (" << x << ", " << y << "), tolerance " << tolerance << ": program "
                              << program << ", exact " << exact << ", " << miss << " from the tolerance";
        }
    }
    EXPECT_EQ(beyondRounding, 0);
    EXPECT_GT(onSide, count / 4);
    EXPECT_LT(onSide, 3 * count / 4);
    RecordProperty("disagreements", disagreements);
}

// With a duplicate tolerance of 0 only a point exactly on a side lies on it. On a slanted
// side the distance across, rounded as written, cancels to 0 for a point a hair beside it:
// one 3e-17 m outside was set on the side and the TIN reached past the outline. Points at
// the rounded place of a fraction along the side (on it or a hair off, either way) and a
// hair (1e-17 to 1e-9 m) beside it, near 0, 1e6 and 1e7, against CGAL's exact rule.
TEST_F(PointInOutline, OnSideWithNoToleranceIsExact) {
    using Exact = CGAL::Exact_predicates_exact_constructions_kernel::FT;
    std::mt19937_64 rng(880012);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t count = testsupport::RandomCaseCount(3000);
    int32_t wrong = 0, onSide = 0;
    for (int32_t k = 0; k < count; ++k) {
        const double origin = k % 3 == 0 ? 0.0 : (k % 3 == 1 ? 1e6 : 1e7);
        const double xa = origin + 100 * (u(rng) - 0.5), ya = origin + 100 * (u(rng) - 0.5);
        double xb = 0, yb = 0, x = 0, y = 0;
        if (k % 4 == 0) {
            // Exactly on: a side of small multiples of a power of two, a sixteenth along it.
            const double unit = std::ldexp(1.0, -static_cast<int>(rng() % 7));
            const double mx = 1 + static_cast<double>(rng() % 20), my = 1 + static_cast<double>(rng() % 20);
            xb = xa + (rng() % 2 ? mx : -mx) * unit;
            yb = ya + (rng() % 2 ? my : -my) * unit;
            const double j = 1 + static_cast<double>(rng() % 15);
            x = xa + j * ((xb - xa) / 16);
            y = ya + j * ((yb - ya) / 16);
        } else {
            const double length = std::exp(std::log(0.01) + u(rng) * (std::log(500.0) - std::log(0.01)));
            const double angle = 2 * M_PI * u(rng);
            xb = xa + length * std::cos(angle);
            yb = ya + length * std::sin(angle);
            const double t = 0.05 + 0.9 * u(rng);
            const double dx = xb - xa, dy = yb - ya, l = std::hypot(dx, dy);
            const double off =
                k % 2 == 0 ? 0.0 : (u(rng) < 0.5 ? -1 : 1) * std::exp(std::log(1e-17) + u(rng) * std::log(1e8));
            x = xa + t * dx - off * dy / l;
            y = ya + t * dy + off * dx / l;
        }
        const bool program = PointOnSideInterior(xa, ya, xb, yb, x, y, 0.0);
        const Exact ex = Exact(xb) - Exact(xa), ey = Exact(yb) - Exact(ya);
        const Exact ax = Exact(x) - Exact(xa), ay = Exact(y) - Exact(ya);
        const Exact along = ax * ex + ay * ey, length2 = ex * ex + ey * ey;
        const bool exact = along > 0 && along < length2 && ax * ey - ay * ex == 0 && (x != xa || y != ya) &&
                           (x != xb || y != yb);
        onSide += exact;
        if (program != exact && ++wrong <= 5)
            ADD_FAILURE() << std::setprecision(17) << "side (" << xa << ", " << ya << ")-(" << xb << ", " << yb
                          << "), point (" << x << ", " << y << "): program " << program << ", exact " << exact;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(onSide, 0);
}
