#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iomanip>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "model/exact_predicates.h"
#include "model/holes.h"
#include "model/point_in_outline.h"
#include "model/tin_grid_builder.h"
#include "model/tin_query.h"
#include "platform/message_box.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_tools.h"
#include "tin_cgal_support.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

using namespace tintest;

namespace {

class TinQuery : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        g_editPoint = RandomPoint{};
    }
    void TearDown() override {
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

constexpr double kA = 0.3, kB = -0.2, kC = 50.0;
double Plane(double x, double y) { return kA * x + kB * y + kC; }

// Random points on the plane z = a x + b y + c inside a square outline, with their TIN.
void PlaneTin(int32_t n, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(10000.0, 11000.0);
    for (int32_t i = 0; i < n; ++i) {
        const double x = u(rng), y = u(rng);
        AddPoint(x, y, Plane(x, y));
    }
    std::vector<int32_t> ring;
    for (auto [x, y] : {std::pair{9999.0, 9999.0}, {9999.0, 11001.0}, {11001.0, 11001.0}, {11001.0, 9999.0}})
        ring.push_back(AddPoint(x, y, Plane(x, y)));
    SetOutline(ring);
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
}

void AddRecord(int32_t a, int32_t b, int32_t back, int32_t search) {
    ASSERT_EQ(EnsureTinEdgeCapacity(g_tinEdgeCount + 1), 0);
    WriteTinEdges()[++g_tinEdgeCount] = TinEdge{a, b, back, search, 0};
    SetTinEndRecord();
}

}  // namespace

TEST_F(TinQuery, ElevationOnAPlaneTinIsThePlane) {
    PlaneTin(400, 3);
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> u(9999.0, 11001.0);
    std::vector<std::pair<double, double>> probes;
    for (int i = 0; i < 300; ++i) probes.emplace_back(u(rng), u(rng));
    // On TIN vertices and on the middle of TIN lines as well.
    for (int32_t i = 1; i <= 200; ++i) {
        const RandomPoint& a = g_points[g_tinEdges[i].a];
        const RandomPoint& b = g_points[g_tinEdges[i].b];
        probes.emplace_back(a.x, a.y);
        probes.emplace_back(0.5 * (a.x + b.x), 0.5 * (a.y + b.y));
    }
    for (auto [x, y] : probes) {
        double z = -1;
        const int32_t located = LocateTinTriangle(x, y, &z);
        ASSERT_GT(located, 0) << x << ", " << y;
        EXPECT_NEAR(z, Plane(x, y), 1e-9) << x << ", " << y;
        EXPECT_EQ(LocateTinTriangle(x, y, nullptr), located);
        g_editPoint.z = -1;
        ASSERT_GT(GetTinZ(x, y), 0) << x << ", " << y;
        EXPECT_NEAR(g_editPoint.z, Plane(x, y), 1e-9) << x << ", " << y;
    }
    // Outside the TIN: nothing found, the template keeps its elevation.
    g_editPoint.z = 123.0;
    double z = 7.0;
    EXPECT_EQ(LocateTinTriangle(9998.0, 10500.0, &z), 0);
    EXPECT_EQ(z, 7.0);
    EXPECT_EQ(GetTinZ(9998.0, 10500.0), 0);
    EXPECT_EQ(GetTinZ(10500.0, 11001.5), 0);
    EXPECT_EQ(g_editPoint.z, 123.0);
}

TEST_F(TinQuery, TrianglesWithoutPlanAreaAreNeverDividedBy) {
    // Record 1: three points on one line in plan (a vertical triangle). Record 2: a proper
    // triangle over the same place.
    const int32_t p1 = AddPoint(0, 0, 10), p2 = AddPoint(0, 10, 20), p3 = AddPoint(0, 5, 99);
    const int32_t q1 = AddPoint(-5, 0, 1), q2 = AddPoint(-5, 10, 1), q3 = AddPoint(5, 5, 1);
    AddRecord(p1, p2, kNoApex, p3);
    AddRecord(q1, q2, kNoApex, q3);
    double z = 0;
    EXPECT_EQ(InterpolateInTriangle(0, 0, 10, 0, 10, 20, 0, 5, 99, 0, 5, &z), 0);
    EXPECT_EQ(GetTinZ(0, 5), 2);
    EXPECT_DOUBLE_EQ(g_editPoint.z, 1.0);
    // The lookup by plane normal takes the first vertex's elevation for it.
    EXPECT_EQ(LocateTinTriangle(0, 5, &z), 1);
    EXPECT_DOUBLE_EQ(z, 10.0);
}

TEST_F(TinQuery, InterpolationCountsEdgesAndCornersAsInside) {
    // Counterclockwise on the map: (X, Y) = (0, 0), (0, 10), (10, 0).
    struct Case {
        double x, y;
        int32_t want;
    };
    const Case cases[] = {{2, 2, -1}, {0, 5, -1}, {5, 5, -1}, {0, 0, -1}, {10, 0, -1}, {6, 6, 0}, {-1, 2, 0}};
    for (const Case& c : cases) {
        double z = -1;
        EXPECT_EQ(InterpolateInTriangle(0, 0, 1, 0, 10, 2, 10, 0, 3, c.x, c.y, &z), c.want) << c.x << ", " << c.y;
        if (c.want) {
            EXPECT_NEAR(z, 1 + 0.1 * c.y + 0.2 * c.x, 1e-12);
        }
    }
    // Taken clockwise the same triangle holds nothing.
    double z = 0;
    EXPECT_EQ(InterpolateInTriangle(0, 0, 1, 10, 0, 3, 0, 10, 2, 2, 2, &z), 0);
}

// Slivers on a tilted plane: a third corner 1e-15 to 1e-6 of the side's length off the
// longest side, near the origin and near 1e6, the points on that side (as nearly as the
// arithmetic places them) and a hair inside. Witness: the plane itself. The plane through
// so thin a triangle is lost to rounding across it, and a point on its long side once
// took an elevation decimetres off.
TEST_F(TinQuery, SliversGiveThePlanesElevationOnAndBesideTheirLongSide) {
    auto plane = [](long double x, long double y) { return 50.25L + 0.4L * (x - 1e6L) - 0.3L * (y - 1e6L); };
    int32_t judged = 0;
    for (const double origin : {100.0, 1e6 - 321.5})
        for (const double angle : {0.0, 0.5235987755982988, 2.103468, 4.0})
            for (const double thin : {1e-15, 1e-12, 1e-9, 1e-6}) {
                const double length = 7.3, ux = std::cos(angle), uy = std::sin(angle);
                const double ax = origin, ay = origin + 17, bx = ax + length * ux, by = ay + length * uy;
                // The corner beside the side.
                const double cx = ax + 0.42 * length * ux - thin * length * uy;
                const double cy = ay + 0.42 * length * uy + thin * length * ux;
                const double za = static_cast<double>(plane(ax, ay)), zb = static_cast<double>(plane(bx, by)),
                             zc = static_cast<double>(plane(cx, cy));
                for (const double t : {0.05, 0.3, 0.42, 0.61, 0.97})
                    for (const double inward : {0.0, 0.5}) {
                        const double x = ax + t * length * ux - inward * thin * length * uy;
                        const double y = ay + t * length * uy + inward * thin * length * ux;
                        double z = 0;
                        // Counterclockwise on the map (X north, Y east) is either order here.
                        if (InterpolateInTriangle(ax, ay, za, bx, by, zb, cx, cy, zc, x, y, &z) == 0 &&
                            InterpolateInTriangle(ax, ay, za, cx, cy, zc, bx, by, zb, x, y, &z) == 0)
                            continue;
                        ++judged;
                        EXPECT_NEAR(z, static_cast<double>(plane(x, y)), 1e-6)
                            << "origin " << origin << " angle " << angle << " thin " << thin << " t " << t;
                    }
            }
    EXPECT_GT(judged, 40);
}

TEST_F(TinQuery, AdjacencyCountsAgreeWithACountByHand) {
    PlaneTin(150, 5);
    std::vector<int32_t> search, back;
    std::vector<uint8_t> first;
    ASSERT_EQ(BuildTinAdjacency(&search, &back, &first), -1);
    ASSERT_EQ(search.size(), static_cast<size_t>(g_tinEdgeCount) + 1);
    // The same triangle, turning the same way: equal as rotations of one another.
    auto same = [](std::array<int32_t, 3> t, std::array<int32_t, 3> u) {
        for (int k = 0; k < 3; ++k) {
            if (t == u) return true;
            std::rotate(u.begin(), u.begin() + 1, u.end());
        }
        return false;
    };
    int32_t firsts = 0;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        int32_t bySearch = 0, byBack = 0;
        for (int32_t j = 1; j <= g_tinEdgeCount; ++j) {
            const TinEdge& o = g_tinEdges[j];
            bySearch += same({r.a, r.b, r.apexSearch}, {o.a, o.b, o.apexSearch});
            if (r.apexBack > 0 && o.apexBack > 0) byBack += same({r.b, r.a, r.apexBack}, {o.b, o.a, o.apexBack});
        }
        EXPECT_EQ(search[i], bySearch) << i;
        EXPECT_EQ(back[i], r.apexBack > 0 ? byBack : 0) << i;
        firsts += first[i];
    }
    EXPECT_EQ(firsts, CheckTin().triangles) << "one first flag per triangle";
}

TEST_F(TinQuery, BadTinCheckDropsOpenRecordsAndMarksTriplyHeldTriangles) {
    PlaneTin(100, 6);
    const int32_t edges = g_tinEdgeCount;
    for (int32_t i = 1; i <= edges; ++i) WriteTinEdges()[i].state = i;
    const TinEdge sixth = g_tinEdges[6];
    WriteTinEdges()[5].apexSearch = 0;  // still open: dropped
    EXPECT_EQ(CheckBadTriangles(0), 0);
    EXPECT_EQ(g_tinEdgeCount, edges - 1);
    EXPECT_EQ(g_tinEdges[edges].a, -1);
    EXPECT_EQ(g_tinEdges[edges].apexSearch, -1);
    // Fields A to the search apex move down; the state word stays with its slot.
    EXPECT_EQ(g_tinEdges[5].a, sixth.a);
    EXPECT_EQ(g_tinEdges[5].apexSearch, sixth.apexSearch);
    EXPECT_EQ(g_tinEdges[5].state, 5);
    EXPECT_EQ(g_tinEdges[4].state, 4);

    // A triangle (a, b, c), counterclockwise on the map, held on the back side of all
    // three of its records.
    InitDataModel();
    const int32_t a = AddPoint(0, 0), b = AddPoint(0, 10), c = AddPoint(10, 0), d = AddPoint(-4, -4);
    AddRecord(b, a, c, d);
    AddRecord(c, b, a, d);
    AddRecord(a, c, b, d);
    AddRecord(a, d, kNoApex, b);
    g_birdsEyeOn = -1;
    EXPECT_EQ(CheckBadTriangles(-1), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_LT(g_tinEdges[i].a, 0) << i;
        EXPECT_LT(g_tinEdges[i].b, 0) << i;
    }
    EXPECT_GT(g_tinEdges[4].a, 0);
    EXPECT_EQ(g_birdsEyeOn, 0);
    // Box of a, b, c and d: X -4..10, Y -4..10.
    EXPECT_DOUBLE_EQ(g_viewCenterX, 3.0);
    EXPECT_DOUBLE_EQ(g_extentCenterY, 3.0);
}

namespace {

// A TIN near `origin` of random points metres apart, a lattice patch (four points on every
// square's circle) and a collinear run, heights 0..20 m; built by the grid builder inside a
// square outline.
void EdgeTin(double origin, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double o = origin + 0.123456789;
    auto z = [&] { return 20 * u(rng); };
    for (int32_t i = 0; i < 120; ++i) AddPoint(o + 1 + 98 * u(rng), o + 1 + 98 * u(rng), z());
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) AddPoint(o + 40 + 2.5 * i, o + 60 + 2.5 * j, z());
    for (int32_t i = 0; i < 8; ++i) AddPoint(o + 10 + 0.7 * i, o + 15 + 0.35 * i, z());
    std::vector<int32_t> ring;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {0.0, 100.0}, {100.0, 100.0}, {100.0, 0.0}})
        ring.push_back(AddPoint(o + x, o + y, z()));
    SetOutline(ring);
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
}

// The height of the plane through the triangle at (x, y), by barycentric weights in long
// double over differences from the point.
long double PlaneHeight(const std::array<int32_t, 3>& t, double x, double y) {
    long double w[3], sum = 0;
    for (int k = 0; k < 3; ++k) {
        const RandomPoint& p = g_points[t[(k + 1) % 3]];
        const RandomPoint& q = g_points[t[(k + 2) % 3]];
        const long double px = (long double)p.x - x, py = (long double)p.y - y;
        const long double qx = (long double)q.x - x, qy = (long double)q.y - y;
        w[k] = px * qy - py * qx;
        sum += w[k];
    }
    long double zsum = 0;
    for (int k = 0; k < 3; ++k) zsum += w[k] * g_points[t[k]].z;
    return zsum / sum;
}

}  // namespace

// Points on the TIN's lines and corners and a hair (1e-15 to 1e-3 m) beside them, near 0,
// 3e5 and 1e6: a point that CGAL's exact test puts in a triangle must find one that holds
// it, with that triangle's plane height; a point in none finds nothing.
TEST_F(TinQuery, PointsOnAndBesideTinLinesFindATriangleThatHoldsThem) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 1 : 3);
    int32_t probed = 0;
    const auto view = std::tuple(g_birdsEyeOn, g_viewportCenterX, g_viewportCenterY, g_viewScale, g_viewCenterX, g_viewCenterY);
    for (int32_t round = 0; round < count; ++round) {
        for (double origin : {0.0, 3e5, 1e6}) {
            InitDataModel();
            EdgeTin(origin, 40u + static_cast<uint32_t>(round));
            std::mt19937_64 rng(700u + static_cast<uint32_t>(round));
            std::uniform_real_distribution<double> u(0.0, 1.0);
            auto hair = [&] { return testsupport::LogUniformHair(u(rng)); };
            std::vector<std::pair<double, double>> probes;
            for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
                const RandomPoint& a = g_points[std::abs(g_tinEdges[i].a)];
                const RandomPoint& b = g_points[std::abs(g_tinEdges[i].b)];
                const double t = u(rng), dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
                probes.emplace_back(a.x, a.y);
                probes.emplace_back(a.x + t * dx, a.y + t * dy);
                const double h = (u(rng) < 0.5 ? -1 : 1) * hair();
                probes.emplace_back(a.x + t * dx + h * dy / len, a.y + t * dy - h * dx / len);
                const double v = (u(rng) < 0.5 ? -1 : 1) * hair(), w = (u(rng) < 0.5 ? -1 : 1) * hair();
                probes.emplace_back(a.x + v, a.y + w);
            }
            // The search-side triangles, each once.
            std::map<std::array<int32_t, 3>, int32_t> triangles;
            for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
                std::array<int32_t, 3> t{std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b),
                                         std::abs(g_tinEdges[i].apexSearch)};
                std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
                triangles.emplace(t, i);
            }
            auto holds = [](const std::array<int32_t, 3>& t, const Point& p) {
                for (int k = 0; k < 3; ++k)
                    if (CGAL::orientation(MapPoint(t[k]), MapPoint(t[(k + 1) % 3]), p) == CGAL::RIGHT_TURN)
                        return false;
                return true;
            };
            auto triangleOf = [](int32_t record) {
                const TinEdge& r = g_tinEdges[record];
                return std::array<int32_t, 3>{std::abs(r.a), std::abs(r.b), std::abs(r.apexSearch)};
            };
            for (const auto& [x, y] : probes) {
                const Point p(y, x);
                bool inSome = false;
                for (const auto& [t, record] : triangles) inSome = inSome || holds(t, p);
                SCOPED_TRACE(testing::Message() << std::setprecision(17) << "origin " << origin << " probe "
                                                << x << ", " << y);
                double located = 0;
                const int32_t byNormal = LocateTinTriangle(x, y, &located);
                // A plan-view pick whose pixel lands on the probe exactly.
                g_birdsEyeOn = 0;
                g_viewportCenterX = 400;
                g_viewportCenterY = 300;
                g_viewScale = 10;
                g_viewCenterX = x;
                g_viewCenterY = y;
                const int32_t byCursor = FindTinTriangleAtCursor(400, 300);
                double inBox = 0;
                const int32_t byBox = FindTinTriangleInBox(x, y, &inBox);
                g_editPoint.z = -999;
                const int32_t byTemplate = GetTinZ(x, y);
                if (!inSome) {
                    EXPECT_EQ(byNormal, 0);
                    EXPECT_EQ(byCursor, 0);
                    EXPECT_EQ(byBox, 0);
                    EXPECT_EQ(byTemplate, 0);
                    EXPECT_EQ(g_editPoint.z, -999);
                    continue;
                }
                ++probed;
                ASSERT_NE(byNormal, 0);
                ASSERT_NE(byBox, 0);
                ASSERT_EQ(byTemplate, byBox);
                // On a shared line the pick takes the lower record, as the lookup does.
                EXPECT_EQ(byCursor, byNormal);
                EXPECT_TRUE(holds(triangleOf(byNormal), p)) << "record " << byNormal;
                EXPECT_TRUE(holds(triangleOf(byBox), p)) << "record " << byBox;
                EXPECT_NEAR(located, static_cast<double>(PlaneHeight(triangleOf(byNormal), x, y)), 1e-6);
                EXPECT_NEAR(inBox, static_cast<double>(PlaneHeight(triangleOf(byBox), x, y)), 1e-6);
                EXPECT_EQ(g_editPoint.z, inBox);
            }
        }
    }
    EXPECT_GT(probed, 1000);
    std::tie(g_birdsEyeOn, g_viewportCenterX, g_viewportCenterY, g_viewScale, g_viewCenterX, g_viewCenterY) = view;
}

// The bird's-eye pick, on the points' screen places: a pixel on a corner or on a line shared
// by two triangles finds the lowest record whose triangle CGAL's exact test says holds it,
// whichever way the view turns the triangles, and a pixel in none finds nothing.
TEST_F(TinQuery, BirdsEyePickOnTinLinesFindsTheLowestRecordThatHoldsIt) {
    EdgeTin(0, 41);
    g_birdsEyeOn = 1;
    g_viewportCenterX = 0;
    g_viewportCenterY = 0;
    int32_t probed = 0;
    for (const int32_t flip : {1, -1}) {
        SCOPED_TRACE(flip);
        for (int32_t p = 1; p <= g_pointCount; ++p) {
            RandomPoint& pt = WritePoints()[p];
            pt.screenX = static_cast<int32_t>(std::lround(8 * pt.y));
            pt.screenY = flip * static_cast<int32_t>(std::lround(8 * pt.x));
            pt.hidden = 0;
        }
        auto screen = [](int32_t p) { return Point(g_points[p].screenX, g_points[p].screenY); };
        std::vector<std::pair<int32_t, std::array<Point, 3>>> triangles;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            if (r.apexSearch == kNoApex) continue;
            triangles.push_back({i, {screen(std::abs(r.a)), screen(std::abs(r.b)), screen(std::abs(r.apexSearch))}});
        }
        auto lowestHolding = [&](const Point& q) {
            for (const auto& [record, t] : triangles) {
                const CGAL::Orientation turn = CGAL::orientation(t[0], t[1], t[2]);
                if (turn == CGAL::COLLINEAR) continue;
                bool holds = true;
                for (int k = 0; k < 3; ++k)
                    holds = holds && CGAL::orientation(t[k], t[(k + 1) % 3], q) != -turn;
                if (holds) return record;
            }
            return 0;
        };
        std::vector<Point> probes;
        for (const auto& [record, t] : triangles)
            for (int k = 0; k < 3; ++k) {
                const Point& a = t[k];
                const Point& b = t[(k + 1) % 3];
                probes.push_back(a);
                probes.emplace_back(a.x() + 1, a.y());
                // Pixels on the line itself: its midpoint, and the point a third along.
                const double dx = b.x() - a.x(), dy = b.y() - a.y();
                if (std::fmod(dx, 2) == 0 && std::fmod(dy, 2) == 0) probes.emplace_back(a.x() + dx / 2, a.y() + dy / 2);
                if (std::fmod(dx, 3) == 0 && std::fmod(dy, 3) == 0) probes.emplace_back(a.x() + dx / 3, a.y() + dy / 3);
            }
        probes.emplace_back(-5, -5);
        int32_t onLines = 0;
        for (const Point& q : probes) {
            const int32_t expected = lowestHolding(q);
            const int32_t found = FindTinTriangleAtCursor3D(static_cast<int32_t>(q.x()), -static_cast<int32_t>(q.y()));
            EXPECT_EQ(found, expected) << "pixel " << q.x() << ", " << q.y();
            if (expected != 0) ++probed;
            for (const auto& [record, t] : triangles)
                if (record != expected && CGAL::orientation(t[0], t[1], q) == CGAL::COLLINEAR) ++onLines;
        }
        EXPECT_GT(onLines, 100);
    }
    EXPECT_GT(probed, 1000);
    g_birdsEyeOn = 0;
    g_viewportCenterX = 400;
    g_viewportCenterY = 300;
}

// A plane TIN near 1e6 on a 1 m grid of 4 x 4 cells with the middle 2 x 2 cells a hole:
// on the hole's sides and corners and outside it the plane's height, a hair inside none
// (the template's Z kept), as off the TIN.
TEST_F(TinQuery, GetTinZFindsNoGroundInsideAHole) {
    constexpr double kX0 = 1e6, kY0 = 1e6 + 0.5;
    auto plane = [](long double x, long double y) {
        return 0.3L * (x - kX0) - 0.2L * (y - kY0) + 50.0L;
    };
    std::vector<int32_t> ring;
    int32_t number[5][5];
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            number[i][j] = AddPoint(kX0 + i, kY0 + j, static_cast<double>(plane(kX0 + i, kY0 + j)));
    for (auto [i, j] : {std::pair{0, 0}, {0, 4}, {4, 4}, {4, 0}}) ring.push_back(number[i][j]);
    SetOutline(ring);
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    std::set<TriangleCorners> hole;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const int32_t v[3] = {std::abs(r.a), std::abs(r.b), std::abs(r.apexSearch)};
        const double cx = (g_points[v[0]].x + g_points[v[1]].x + g_points[v[2]].x) / 3 - kX0;
        const double cy = (g_points[v[0]].y + g_points[v[1]].y + g_points[v[2]].y) / 3 - kY0;
        if (cx > 1 && cx < 3 && cy > 1 && cy < 3) hole.insert(SortedCorners(v[0], v[1], v[2]));
    }
    ASSERT_EQ(hole.size(), 8u);
    SetHoleTriangles(hole);

    auto probe = [&](double x, double y) {
        const bool inside = x > kX0 + 1 && x < kX0 + 3 && y > kY0 + 1 && y < kY0 + 3;
        g_editPoint.z = -999;
        const int32_t record = GetTinZ(x, y);
        const std::string where = "at " + std::to_string(x - kX0) + ", " + std::to_string(y - kY0);
        if (inside) {
            EXPECT_EQ(record, 0) << where;
            EXPECT_EQ(g_editPoint.z, -999) << where;
        } else {
            EXPECT_NE(record, 0) << where;
            if (record != 0) {
                EXPECT_FALSE(IsHoleRecord(g_tinEdges[record])) << where;
                EXPECT_NEAR(g_editPoint.z, static_cast<double>(plane(x, y)), 1e-6) << where;
            }
        }
        return inside;
    };
    // The hole's sides and corners, a hair to either side, across and along.
    int32_t inside = 0, outside = 0;
    for (double level : {1.0, 3.0})
        for (double off : testsupport::HairOffsets())
            for (double along : {0.5, 1.0, 1.5, 2.0, 3.0, 3.5})
                for (double offAlong : testsupport::HairOffsets()) {
                    const double a = along + offAlong;
                    (probe(kX0 + level + off, kY0 + a) ? inside : outside) += 1;
                    (probe(kX0 + a, kY0 + level + off) ? inside : outside) += 1;
                }
    std::mt19937_64 rng(1396);
    std::uniform_real_distribution<double> u(0.01, 3.99);
    for (int32_t n = testsupport::RandomCaseCount(400); n > 0; --n) {
        const double level = std::uniform_int_distribution<int>(0, 1)(rng) ? 1.0 : 3.0;
        const double across = level + testsupport::DrawHairOffset(rng);
        const double a = u(rng);
        const bool swap = std::uniform_int_distribution<int>(0, 1)(rng) != 0;
        (probe(kX0 + (swap ? a : across), kY0 + (swap ? across : a)) ? inside : outside) += 1;
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);
}

// Thin triangles (the third corner 1e-15 to 1e-3 of the side's length off the side's line),
// near 0, 1e6 and 1e7: at each corner LocateTinTriangle gives that corner's height, and
// inside a triangle thick enough for a plane worked out in long double, that plane's.
TEST_F(TinQuery, LocateTinTriangleHoldsToThePlaneOfThinTriangles) {
    struct Corner {
        double x, y, z;
    };
    auto plane = [](const Corner& a, const Corner& b, const Corner& c, double x, double y) {
        const long double bx = static_cast<long double>(b.x) - a.x, by = static_cast<long double>(b.y) - a.y;
        const long double cx = static_cast<long double>(c.x) - a.x, cy = static_cast<long double>(c.y) - a.y;
        const long double px = static_cast<long double>(x) - a.x, py = static_cast<long double>(y) - a.y;
        const long double det = bx * cy - by * cx;
        const long double s = (px * cy - py * cx) / det, t = (bx * py - by * px) / det;
        return a.z + s * (static_cast<long double>(b.z) - a.z) + t * (static_cast<long double>(c.z) - a.z);
    };
    std::mt19937_64 rng(2731);
    std::uniform_real_distribution<double> u(0, 1);
    int32_t checked = 0;
    for (int32_t n = testsupport::RandomCaseCount(400); n > 0; --n) {
        const double base = std::array<double, 3>{0, 1e6, 1e7}[rng() % 3];
        const double length = std::pow(10.0, 3 * u(rng));
        Corner a{base + length * u(rng), base + length * u(rng), 100 * u(rng)};
        Corner b{base + length * u(rng), base + length * u(rng), 100 * u(rng)};
        const double dx = b.x - a.x, dy = b.y - a.y, side = std::hypot(dx, dy);
        const double thinness = testsupport::LogUniformHair(u(rng)), t = u(rng);
        Corner c{a.x + t * dx - thinness * dy, a.y + t * dy + thinness * dx, 100 * u(rng)};
        if (!(side > 0)) continue;
        if (OrientSign(a.y, a.x, b.y, b.x, c.y, c.x) < 0) std::swap(b, c);
        if (OrientSign(a.y, a.x, b.y, b.x, c.y, c.x) <= 0) continue;
        ReleaseDataModel();
        InitDataModel();
        const int32_t ia = AddPoint(a.x, a.y, a.z), ib = AddPoint(b.x, b.y, b.z), ic = AddPoint(c.x, c.y, c.z);
        AddRecord(ia, ib, kNoApex, ic);
        std::ostringstream where;
        where << std::setprecision(17) << "A " << a.x << ", " << a.y << ", " << a.z << " B " << b.x << ", " << b.y
              << ", " << b.z << " C " << c.x << ", " << c.y << ", " << c.z;
        for (const Corner& k : {a, b, c}) {
            double z = -999;
            ASSERT_EQ(LocateTinTriangle(k.x, k.y, &z), 1) << where.str();
            EXPECT_NEAR(z, k.z, 1e-6) << "at " << k.x << ", " << k.y << ": " << where.str();
            ++checked;
        }
        // A plane in long double only where the triangle leaves it a dozen good digits.
        if (thinness < 1e-8) continue;
        double r = u(rng), s = u(rng);
        if (r + s > 1) r = 1 - r, s = 1 - s;
        const double x = a.x + r * (b.x - a.x) + s * (c.x - a.x), y = a.y + r * (b.y - a.y) + s * (c.y - a.y);
        double z = -999;
        if (LocateTinTriangle(x, y, &z) != 1) continue;
        EXPECT_NEAR(z, static_cast<double>(plane(a, b, c, x, y)), 1e-6) << "at " << x << ", " << y << ": " << where.str();
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}
