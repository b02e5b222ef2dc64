// Both TIN builders against CGAL's exact constrained Delaunay triangulation on surveys
// drawn at the edges: clusters of points a micrometre to ten millimetres apart, twins with
// equal and different heights, collinear rows, lattices of co-circular squares, points on
// and a hair beside the outline's sides, at coordinates near 0 and near 1e6.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

#include "../support/random_count.h"
#include "../support/test_data.h"
#include "model/bnd_file.h"
#include "model/exact_predicates.h"
#include "model/point_in_outline.h"
#include "platform/message_box.h"
#include "model/rnd_file.h"
#include "model/tin_grid_builder.h"
#include "model/tin_region_builder.h"
#include "tin_cgal_support.h"
#include "view/view_state.h"

using namespace tintest;

namespace {

class TinNearDegenerateTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        ClearRecordedMessages();
        ReleaseDataModel();
        g_dupTolerance = 0.001;
    }
};

struct Survey {
    std::string what;  // how it was drawn, for the failure message
};

// A survey of about 250 points in a 9-corner outline of about 200 m, its low corner at
// `origin`, with every kind of near-degenerate placement drawn at random.
Survey DrawSurvey(uint32_t seed, double origin) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto logUniform = [&](double low, double high) {
        return std::exp(std::log(low) + u(rng) * (std::log(high) - std::log(low)));
    };
    Survey survey;
    const double cx = origin + 100, cy = origin + 100;
    // The outline: 9 corners around the centre, radii 60-95 m, one in each ninth of the turn
    // so that no gap reaches half a turn and the outline stays simple.
    std::vector<double> angles(9);
    for (size_t k = 0; k < angles.size(); ++k) angles[k] = (k + 0.8 * u(rng)) / 9 * 2 * M_PI;
    std::vector<std::pair<double, double>> corners;
    std::vector<int32_t> ring;
    for (double a : angles) {
        const double r = 60 + 35 * u(rng);
        corners.emplace_back(cx + r * std::sin(a), cy + r * std::cos(a));
        ring.push_back(AddPoint(corners.back().first, corners.back().second, 10 * u(rng)));
    }
    SetOutline(ring);
    auto any = [&]() {
        return std::pair<double, double>(cx - 100 + 200 * u(rng), cy - 100 + 200 * u(rng));
    };
    auto add = [&](double x, double y) { AddPoint(x, y, 10 + 5 * u(rng)); };
    // Ordinary points.
    const int32_t ordinary = 120 + static_cast<int32_t>(u(rng) * 60);
    for (int32_t i = 0; i < ordinary; ++i) {
        const auto [x, y] = any();
        add(x, y);
    }
    const int32_t kinds = 1 + static_cast<int32_t>(u(rng) * 6);
    for (int32_t k = 0; k < kinds; ++k) {
        switch (static_cast<int32_t>(u(rng) * 6)) {
            case 0: {  // a cluster: points 1 um - 10 mm from a centre or from each other
                survey.what += " cluster";
                auto [x, y] = any();
                const int32_t m = 2 + static_cast<int32_t>(u(rng) * 5);
                for (int32_t i = 0; i < m; ++i) {
                    add(x, y);
                    const double d = logUniform(1e-6, 1e-2), a = u(rng) * 2 * M_PI;
                    if (u(rng) < 0.5) {
                        x += d * std::cos(a);
                        y += d * std::sin(a);
                    } else {
                        add(x + d * std::cos(a), y + d * std::sin(a));
                    }
                }
                break;
            }
            case 1: {  // twins, equal or different heights, one beside a third point
                survey.what += " twins";
                const int32_t m = 1 + static_cast<int32_t>(u(rng) * 4);
                for (int32_t i = 0; i < m; ++i) {
                    const auto [x, y] = any();
                    const int32_t p = AddPoint(x, y, 12);
                    AddPoint(x, y, u(rng) < 0.5 ? g_points[p].z : 13);
                    if (u(rng) < 0.7) {
                        const double d = logUniform(1e-4, 1e-2), a = u(rng) * 2 * M_PI;
                        add(x + d * std::cos(a), y + d * std::sin(a));
                    }
                }
                break;
            }
            case 2: {  // a collinear row, evenly spaced or not
                survey.what += " row";
                const auto [x, y] = any();
                const double a = u(rng) < 0.5 ? 0 : u(rng) * 2 * M_PI;
                const double step = u(rng) < 0.5 ? logUniform(1e-3, 2) : 0;
                const int32_t m = 3 + static_cast<int32_t>(u(rng) * 10);
                for (int32_t i = 0; i < m; ++i) {
                    const double t = step > 0 ? i * step : u(rng) * 40;
                    add(x + t * std::cos(a), y + t * std::sin(a));
                }
                break;
            }
            case 3: {  // a lattice: every square's corners on one circle
                survey.what += " lattice";
                const auto [x, y] = any();
                const double step = u(rng) < 0.5 ? 1 : logUniform(1e-3, 3);
                const double x0 = std::round(x), y0 = std::round(y);
                const int32_t m = 2 + static_cast<int32_t>(u(rng) * 5);
                for (int32_t i = 0; i <= m; ++i)
                    for (int32_t j = 0; j <= m; ++j) add(x0 + i * step, y0 + j * step);
                break;
            }
            case 4: {  // points on an outline side and a hair beside it, on either side
                survey.what += " side";
                const size_t i = static_cast<size_t>(u(rng) * 9);
                const auto [ax, ay] = corners[i];
                const auto [bx, by] = corners[(i + 1) % 9];
                const double length = std::hypot(bx - ax, by - ay);
                const int32_t m = 1 + static_cast<int32_t>(u(rng) * 4);
                for (int32_t j = 0; j < m; ++j) {
                    const double t = 0.05 + 0.9 * u(rng);
                    const double off = u(rng) < 0.3 ? 0 : (u(rng) < 0.5 ? -1 : 1) * logUniform(1e-15, 1e-2);
                    add(ax + t * (bx - ax) + off * (by - ay) / length,
                        ay + t * (by - ay) - off * (bx - ax) / length);
                }
                break;
            }
            default: {  // points a hair from a corner
                survey.what += " corner";
                const auto [x, y] = corners[static_cast<size_t>(u(rng) * 9)];
                const double d = logUniform(1e-6, 1e-2), a = u(rng) * 2 * M_PI;
                add(x + d * std::cos(a), y + d * std::sin(a));
                break;
            }
        }
    }
    return survey;
}

// The point that stands for all valid points at its place: the outline vertex there, else
// the lowest number.
std::vector<int32_t> Representatives() {
    std::vector<int32_t> rep(static_cast<size_t>(g_pointCount) + 1, 0);
    std::map<std::pair<double, double>, int32_t> first;
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t p = 1; p <= g_pointCount; ++p) {
            const bool outline = (g_points[p].flags & kPointFlagOutline) != 0;
            if (g_points[p].invalid != 0 || outline != (pass == 0)) continue;
            rep[p] = first.emplace(std::make_pair(g_points[p].x, g_points[p].y), p).first->second;
        }
    }
    return rep;
}

std::set<std::pair<int32_t, int32_t>> Canonical(const std::set<std::pair<int32_t, int32_t>>& edges,
                                                const std::vector<int32_t>& rep, int32_t* collapsed) {
    std::set<std::pair<int32_t, int32_t>> out;
    for (const auto& [a, b] : edges) {
        const int32_t ra = rep[a], rb = rep[b];
        if (ra == rb) ++*collapsed;
        out.insert(Edge(ra, rb));
    }
    return out;
}

// Builds with one of the two builders and compares with CGAL; returns a description of
// what differs (empty when the TIN is CGAL's).
std::string BuildAndCompare(bool region) {
    OrientPolygonClockwise(g_outline);
    if (4 * g_pointCount + 16 > g_tinEdgeCapacity) {
        g_tinEdgeCapacity = 4 * g_pointCount + 16;
        EXPECT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    }
    g_tinEdgeCount = 0;
    g_tinPresent = 0;
    if (region) {
        MarkPointsInPolygonRaster(g_outline, 0);
        BuildTinRegions(0);
    } else {
        MarkPointsOutsideOutline(g_outline);
        BuildTinGrid();
    }
    std::string what;
    if (LastTinBuildResult() != TinBuildResult::kComplete)
        return "build ended " + std::to_string(static_cast<int>(LastTinBuildResult()));
    const TinCheck c = CheckTin();
    if (c.openRecords || c.badTurns || c.duplicateEdges || c.notLocallyDelaunay)
        what += " open " + std::to_string(c.openRecords) + " turns " + std::to_string(c.badTurns) +
                " duplicate " + std::to_string(c.duplicateEdges) + " not Delaunay " +
                std::to_string(c.notLocallyDelaunay);
    const double area = OutlineArea();
    if (!(std::fabs(c.area - area) <= 1e-9 * area))
        what += " area " + std::to_string(c.area) + " against " + std::to_string(area);
    const std::vector<int32_t> rep = Representatives();
    std::vector<int32_t> inside;
    for (int32_t p : PointsInsideByCgal())
        if (rep[p] == p) inside.push_back(p);
    int32_t collapsed = 0;
    const auto tin = Canonical(TinEdgeSet(), rep, &collapsed);
    const auto cgal = Canonical(CgalOutlineEdges(inside), rep, &collapsed);
    if (collapsed) what += " edges between twins " + std::to_string(collapsed);
    // The Delaunay triangulation is not unique where four points lie on one circle: there
    // either diagonal is right. Every other edge must be CGAL's.
    std::map<std::pair<int32_t, int32_t>, std::array<int32_t, 4>> quad;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        quad[Edge(rep[r.a], rep[r.b])] = {r.a, r.b, r.apexSearch, r.apexBack};
    }
    int32_t onlyTin = 0, onlyCgal = 0, flipped = 0;
    for (const auto& e : tin) {
        if (cgal.count(e)) continue;
        const auto [a, b, s, back] = quad[e];
        if (s > 0 && back > 0 &&
            CGAL::side_of_oriented_circle(MapPoint(a), MapPoint(b), MapPoint(s), MapPoint(back)) ==
                CGAL::ON_ORIENTED_BOUNDARY)
            ++flipped;
        else
            ++onlyTin;
    }
    for (const auto& e : cgal) onlyCgal += !tin.count(e);
    std::set<int32_t> tinPoints, cgalPoints;
    for (const auto& [a, b] : tin) tinPoints.insert({a, b});
    for (const auto& [a, b] : cgal) cgalPoints.insert({a, b});
    if (tinPoints != cgalPoints)
        what += " vertices " + std::to_string(tinPoints.size()) + " against CGAL's " +
                std::to_string(cgalPoints.size());
    if (onlyTin > 0 || onlyCgal != flipped)
        what += " edges only in the TIN " + std::to_string(onlyTin + flipped) + " (" +
                std::to_string(flipped) + " co-circular), only in CGAL's " + std::to_string(onlyCgal);
    return what;
}

}  // namespace

TEST_F(TinNearDegenerateTest, BothBuildersGiveCgalsTriangulation) {
    const int32_t count = std::max(100, testsupport::RandomCaseCount(100));
    int32_t failures = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (bool far : {false, true}) {
            for (bool region : {true, false}) {
                InitDataModel();
                ClearRecordedMessages();
                const uint32_t seed = 1000u + static_cast<uint32_t>(i);
                const Survey survey = DrawSurvey(seed, far ? 1e6 : 0.0);
                const std::string what = BuildAndCompare(region);
                if (!what.empty() && ++failures <= 20)
                    ADD_FAILURE() << (region ? "region" : "grid") << " builder, seed " << seed
                                  << (far ? " near 1e6" : " near 0") << ":" << survey.what << ":"
                                  << what;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// The predicates themselves against CGAL's exact ones: points near one line and near one
// circle, on grids of round and of decimal steps, at coordinates near 0 and near 1e6.
TEST_F(TinNearDegenerateTest, PredicatesGiveCgalsSigns) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t count = std::max(100000, testsupport::RandomCaseCount(100000));
    int32_t orientWrong = 0, circleWrong = 0, zeros = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double origin = i % 2 ? 1e6 + 1000 * u(rng) : 1000 * u(rng);
        const double scale = std::exp(std::log(1e-6) + u(rng) * std::log(1e8));  // 1 um - 100 m
        double x[4], y[4];
        switch (i % 4) {
            case 0:  // anywhere
                for (int k = 0; k < 4; ++k) {
                    x[k] = origin + scale * u(rng);
                    y[k] = origin + scale * u(rng);
                }
                break;
            case 1: {  // on one line, as far as doubles go
                const double a = u(rng) * 2 * M_PI;
                for (int k = 0; k < 4; ++k) {
                    const double t = scale * (u(rng) - 0.5);
                    x[k] = origin + t * std::cos(a);
                    y[k] = origin + t * std::sin(a);
                }
                break;
            }
            case 2: {  // corners of a rectangle (one circle), with decimal sides
                const double w = std::round(scale * u(rng) * 1e4) / 1e4 + 1e-4;
                const double h = std::round(scale * u(rng) * 1e4) / 1e4 + 1e-4;
                const double cx = std::round(origin * 1e4) / 1e4, cy = std::round((origin + 7) * 1e4) / 1e4;
                const double xs[4] = {cx, cx + w, cx + w, cx}, ys[4] = {cy, cy, cy + h, cy + h};
                for (int k = 0; k < 4; ++k) {
                    x[k] = xs[k];
                    y[k] = ys[k];
                }
                break;
            }
            default: {  // on a circle, as far as doubles go
                for (int k = 0; k < 4; ++k) {
                    const double a = u(rng) * 2 * M_PI;
                    x[k] = origin + scale * std::cos(a);
                    y[k] = origin + scale * std::sin(a);
                }
                break;
            }
        }
        const Point p[4] = {Point(x[0], y[0]), Point(x[1], y[1]), Point(x[2], y[2]), Point(x[3], y[3])};
        const int orient = static_cast<int>(CGAL::orientation(p[0], p[1], p[2]));
        if (OrientSign(x[0], y[0], x[1], y[1], x[2], y[2]) != orient) ++orientWrong;
        const double value = OrientValue(x[0], y[0], x[1], y[1], x[2], y[2]);
        if ((value > 0) - (value < 0) != orient) ++orientWrong;
        if (orient == 0) continue;
        const int circle = static_cast<int>(CGAL::side_of_oriented_circle(p[0], p[1], p[2], p[3]));
        zeros += circle == 0;
        if (InCircleSign(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]) != circle) ++circleWrong;
    }
    EXPECT_EQ(orientWrong, 0);
    EXPECT_EQ(circleWrong, 0);
    EXPECT_GT(zeros, 0);  // the rectangles reach the exact stages
}

// Points a fraction of a micrometre from the corners of a star-shaped outline, inside and
// outside, at coordinates near 0 and near 1e6: a new side from such a point must not pass
// the outline beside the corner, whichever way the corner turns. A duplicate tolerance of 0
// keeps them apart from the corners, as a tolerance below their distance would.
TEST_F(TinNearDegenerateTest, PointsUnderAMicrometreFromOutlineCornersGiveCgalsTriangulation) {
    const int32_t count = testsupport::RandomCaseCount(20);
    int32_t failures = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (double origin : {0.0, 1e6}) {
            for (bool region : {true, false}) {
                InitDataModel();
                ClearRecordedMessages();
                g_dupTolerance = 0;
                std::mt19937_64 rng(7000u + static_cast<uint32_t>(i));
                std::uniform_real_distribution<double> u(0.0, 1.0);
                const double cx = origin + 100, cy = origin + 100;
                const int32_t corners = 10 + 2 * static_cast<int32_t>(rng() % 4);
                std::vector<int32_t> ring;
                std::vector<std::pair<double, double>> at;
                for (int32_t k = 0; k < corners; ++k) {
                    const double a = (k + 0.3 * u(rng)) / corners * 2 * M_PI;
                    const double r = k % 2 ? 35 + 15 * u(rng) : 80 + 15 * u(rng);
                    at.emplace_back(cx + r * std::sin(a), cy + r * std::cos(a));
                    ring.push_back(AddPoint(at.back().first, at.back().second, 10 * u(rng)));
                }
                SetOutline(ring);
                for (int32_t k = 0; k < 150; ++k) {
                    const double a = 2 * M_PI * u(rng), r = 95 * std::sqrt(u(rng));
                    AddPoint(cx + r * std::sin(a), cy + r * std::cos(a), 10 + 5 * u(rng));
                }
                for (const auto& [x, y] : at) {
                    for (int32_t m = 0; m < 2; ++m) {
                        const double d = 1e-7 + 9e-7 * u(rng), a = 2 * M_PI * u(rng);
                        AddPoint(x + d * std::cos(a), y + d * std::sin(a), 10 + 5 * u(rng));
                    }
                }
                const std::string what = BuildAndCompare(region);
                if (!what.empty() && ++failures <= 10)
                    ADD_FAILURE() << (region ? "region" : "grid") << " builder, case " << i << " near "
                                  << origin << ":" << what;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// A point a hair (1e-15 m near 0, 1e-9 m near 1e6) from an outline corner, inside it, or
// from another point: the value of such a point for the side at that corner took the
// rounding of the side's midpoint, as large as the value itself, and a point whose circle
// held it won (triangles laid over each other, a point left out, or a circle not empty). A
// duplicate tolerance of 0 keeps the point apart from the corner.
TEST_F(TinNearDegenerateTest, PointsAHairFromACornerOrAPointGiveCgalsTriangulation) {
    int32_t failures = 0;
    // Hairs that are still apart from the point at each origin.
    const std::pair<double, double> hairs[] = {{0.0, 1e-15}, {1e6, 1e-9}};
    for (const auto& [origin, hair] : hairs) {
        for (int32_t k = 1; k <= 2; ++k) {
            for (bool fromCorner : {true, false}) {
                for (bool region : {true, false}) {
                    InitDataModel();
                    ClearRecordedMessages();
                    g_dupTolerance = 0;
                    std::mt19937_64 rng(90 + static_cast<uint32_t>(k));
                    std::uniform_real_distribution<double> u(1.0, 99.0);
                    SetOutline({AddPoint(origin, origin), AddPoint(origin, origin + 100),
                                AddPoint(origin + 100, origin + 100), AddPoint(origin + 100, origin)});
                    for (int32_t i = 0; i < 20; ++i) AddPoint(origin + u(rng), origin + u(rng));
                    // Into the corner's quarter, or any way from the last point.
                    const double a = fromCorner ? (k + 0.5) / 8 * M_PI : (k + 0.2) / 2 * M_PI;
                    const double x = fromCorner ? origin : g_points[g_pointCount].x;
                    const double y = fromCorner ? origin : g_points[g_pointCount].y;
                    AddPoint(x + hair * std::cos(a), y + hair * std::sin(a));
                    const std::string what = BuildAndCompare(region);
                    if (!what.empty() && ++failures <= 10)
                        ADD_FAILURE() << (region ? "region" : "grid") << " builder, " << hair
                                      << (fromCorner ? " from the corner" : " from a point")
                                      << " at angle " << a << " near " << origin << ":" << what;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// A survey of 263 points in a 9-corner outline (tests/data/tin_build) with points
// millimetres apart and a twin (points 261 and 262, one X, Y, two heights) 5 mm from a
// third point: the TIN calculation once stopped at the twin and kept nothing. Both builders
// give CGAL's triangulation, one of the twin standing for both.
TEST_F(TinNearDegenerateTest, ASurveyWithATwinBesideAPointGivesCgalsTriangulation) {
    for (bool region : {true, false}) {
        InitDataModel();
        ClearRecordedMessages();
        std::FILE* points = std::fopen(TestData("tin_build/twin_beside_a_point.RND").c_str(), "rb");
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(ReadRndText(points), 0);  // closes the stream
        std::FILE* outline = std::fopen(TestData("tin_build/twin_beside_a_point.BND").c_str(), "rb");
        ASSERT_NE(outline, nullptr);
        ASSERT_EQ(ReadBndFile(outline), 0);
        std::fclose(outline);
        g_pointsPresent = -1;
        ASSERT_EQ(g_pointCount, 263);
        ASSERT_EQ(g_outline.Count(), 9);
        ASSERT_TRUE(g_points[261].x == g_points[262].x && g_points[261].y == g_points[262].y);
        EXPECT_EQ(BuildAndCompare(region), "") << (region ? "region" : "grid") << " builder";
    }
}

// Points in the duplicate window of an L-shaped outline's corners, and on and beside its
// sides, at the duplicate tolerance, a hair either side of it and a hair from the outline,
// near 0 and near 1e6: a point in a corner's window is that corner's duplicate and stays out
// of the TIN whether it lies inside, on a side or outside; a point within the tolerance of a
// side, outside the windows of its ends, splits the side; every other point is in the TIN
// exactly when it lies inside. Each drawn point is judged by its exact offsets from the
// axis-parallel sides, and the whole TIN is CGAL's.
TEST_F(TinNearDegenerateTest, PointsAtTheToleranceOfOutlineCornersAndSidesFollowOneRule) {
    const double tolerance = 0.001;
    // (X, Y) of the corners; sides run between neighbours.
    const std::array<std::pair<double, double>, 6> corners{
        {{0, 0}, {0, 60}, {30, 60}, {30, 30}, {60, 30}, {60, 0}}};
    const int32_t count = testsupport::RandomCaseCount(6);
    int32_t failures = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (double origin : {0.0, 1e6}) {
            for (bool region : {true, false}) {
                InitDataModel();
                ClearRecordedMessages();
                g_dupTolerance = tolerance;
                std::mt19937_64 rng(4400u + static_cast<uint32_t>(i));
                std::uniform_real_distribution<double> u(0.0, 1.0);
                std::vector<int32_t> ring;
                for (const auto& [x, y] : corners) ring.push_back(AddPoint(origin + x, origin + y, 5));
                SetOutline(ring);
                for (int32_t k = 0; k < 30; ++k) {
                    const bool low = u(rng) < 0.5;
                    AddPoint(origin + 2 + (low ? 56 : 26) * u(rng), origin + 2 + (low ? 26 : 56) * u(rng),
                             10 * u(rng));
                }
                auto level = [&]() {  // an offset's size: at the tolerance, a hair beside it, or a hair
                    const double hair = testsupport::LogUniformHair(u(rng));
                    switch (rng() % 5) {
                        case 0: return tolerance;
                        case 1: return tolerance + hair;
                        case 2: return tolerance - hair;
                        case 3: return u(rng) < 0.2 ? 0.0 : hair;
                        default: return tolerance * u(rng);
                    }
                };
                auto sign = [&]() { return rng() % 2 ? 1.0 : -1.0; };
                std::vector<int32_t> drawn;
                for (size_t k = 0; k < corners.size(); ++k) {
                    const auto [xa, ya] = corners[k];
                    const auto [xb, yb] = corners[(k + 1) % corners.size()];
                    const double length = std::fabs(xb - xa) + std::fabs(yb - ya);
                    const double ux = (xb - xa) / length, uy = (yb - ya) / length;
                    // At most one point near each corner and one in the middle of each side, so
                    // that no two drawn points meet.
                    switch (rng() % 3) {
                        case 0:  // in or beside the corner's window
                            drawn.push_back(AddPoint(origin + xa + sign() * level(), origin + ya + sign() * level(), 7));
                            break;
                        case 1: {  // along the side from the corner, on it or beside it
                            const double along = level(), across = sign() * level();
                            drawn.push_back(AddPoint(origin + xa + along * ux - across * uy,
                                                     origin + ya + along * uy + across * ux, 7));
                            break;
                        }
                        default: break;
                    }
                    if (rng() % 2) {
                        const double along = length * (0.2 + 0.6 * u(rng)), across = sign() * level();
                        drawn.push_back(AddPoint(origin + xa + along * ux - across * uy,
                                                 origin + ya + along * uy + across * ux, 7));
                    }
                }
                // Offsets from the corners are exact: the points lie within a metre of them.
                auto inWindow = [&](double x, double y, double cx, double cy) {
                    return std::fabs(x - (origin + cx)) <= tolerance && std::fabs(y - (origin + cy)) <= tolerance;
                };
                std::map<int32_t, bool> expected;
                for (int32_t p : drawn) {
                    const double x = g_points[p].x, y = g_points[p].y;
                    bool atCorner = false, onSide = false;
                    for (size_t k = 0; k < corners.size(); ++k) {
                        const auto [xa, ya] = corners[k];
                        const auto [xb, yb] = corners[(k + 1) % corners.size()];
                        atCorner = atCorner || inWindow(x, y, xa, ya);
                        const bool alongX = xa != xb;
                        const double t = alongX ? x - origin : y - origin, low = alongX ? std::min(xa, xb) : std::min(ya, yb),
                                     high = alongX ? std::max(xa, xb) : std::max(ya, yb);
                        const double across = alongX ? y - (origin + ya) : x - (origin + xa);
                        onSide = onSide || (t > low && t < high && std::fabs(across) <= tolerance &&
                                            !inWindow(x, y, xa, ya) && !inWindow(x, y, xb, yb));
                    }
                    const double x0 = x - origin, y0 = y - origin;
                    const bool inside = (x0 > 0 && x0 < 60 && y0 > 0 && y0 < 30) || (x0 > 0 && x0 < 30 && y0 > 0 && y0 < 60);
                    expected[p] = !atCorner && (onSide || inside);
                }
                const std::string what = BuildAndCompare(region);
                std::set<int32_t> vertices;
                for (const auto& [a, b] : TinEdgeSet()) vertices.insert({a, b});
                std::string wrong;
                for (const auto& [p, in] : expected) {
                    if (vertices.count(p) == static_cast<size_t>(in)) continue;
                    char text[160];
                    std::snprintf(text, sizeof text, " P%d (%.17g, %.17g) %s", p, g_points[p].x - origin,
                                  g_points[p].y - origin, in ? "missing" : "in the TIN");
                    wrong += text;
                }
                if ((!what.empty() || !wrong.empty()) && ++failures <= 10)
                    ADD_FAILURE() << (region ? "region" : "grid") << " builder, case " << i << " near " << origin
                                  << ":" << what << wrong;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Points a few ulps apart near 1e6: a point an ulp or two from a side's end, inside the
// circle of the best point found so far, lay beyond the search's reach as measured from the
// side's rounded midpoint and was passed over. The grid builder then laid a triangle over it
// (below, over the middle point of the row) or stopped at a side with no point.
TEST_F(TinNearDegenerateTest, PointsUlpsApartNearAMillionGiveCgalsTriangulation) {
    const std::pair<double, double> outline[] = {
        {1000016.0386099289, 1000039.6950924932}, {1000024.095225398, 1000021.3672229155},
        {1000056.9804923229, 1000017.1840506948}, {1000077.2981383461, 1000035.1471318636},
        {1000083.3183460702, 1000051.2190528355}, {1000069.1344469679, 1000083.7168448678},
        {1000045.6532116529, 1000081.4050597032}, {1000019.6188981178, 1000075.5398856269}};
    // Three points in a row along X, one and two ulps apart, and a fourth 3.4 m away.
    const std::pair<double, double> inner[] = {{1000070.2986992801, 1000054.6085007375},
                                               {1000068.8205085971, 1000057.6645279416},
                                               {1000070.2986992802, 1000054.6085007375},
                                               {1000070.2986992804, 1000054.6085007375}};
    for (bool region : {true, false}) {
        InitDataModel();
        ClearRecordedMessages();
        std::vector<int32_t> ring;
        for (const auto& [x, y] : outline) ring.push_back(AddPoint(x, y));
        SetOutline(ring);
        for (const auto& [x, y] : inner) AddPoint(x, y);
        EXPECT_EQ(BuildAndCompare(region), "") << (region ? "region" : "grid") << " builder";
    }

    // Random surveys with rows and clusters of points one or two ulps apart, beside each
    // other and beside outline corners, along an axis or both. The grid builder alone: the
    // region builder's raster at this spacing costs ten times the rest.
    const int32_t count = testsupport::RandomCaseCount(60);
    int32_t failures = 0;
    for (int32_t i = 0; i < count; ++i) {
        InitDataModel();
        ClearRecordedMessages();
        std::mt19937_64 rng(4700 + static_cast<uint32_t>(i));
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double origin = 1e6;
        SetOutline({AddPoint(origin, origin), AddPoint(origin, origin + 40), AddPoint(origin + 40, origin + 40),
                    AddPoint(origin + 40, origin)});
        for (int32_t k = 0; k < 12; ++k) AddPoint(origin + 1 + 38 * u(rng), origin + 1 + 38 * u(rng));
        std::string what;
        for (int32_t c = 3 + static_cast<int32_t>(rng() % 3); c > 0; --c) {
            const int32_t from = 1 + static_cast<int32_t>(rng() % g_pointCount);
            double x = g_points[from].x, y = g_points[from].y;
            const int32_t way = static_cast<int32_t>(rng() % 3);  // X, Y or both
            const double toX = rng() % 2 ? 2e6 : 0, toY = rng() % 2 ? 2e6 : 0;
            what += " " + std::to_string(from) + (way == 0 ? "x" : way == 1 ? "y" : "xy");
            for (int32_t m = 1 + static_cast<int32_t>(rng() % 3); m > 0; --m) {
                for (int32_t step = 1 + static_cast<int32_t>(rng() % 2); step > 0; --step) {
                    if (way != 1) x = std::nextafter(x, toX);
                    if (way != 0) y = std::nextafter(y, toY);
                }
                AddPoint(x, y);
            }
        }
        const std::string result = BuildAndCompare(false);
        if (!result.empty() && ++failures <= 10) ADD_FAILURE() << "case " << i << what << ":" << result;
    }
    EXPECT_EQ(failures, 0);
}

// Points within the tolerance of both sides of a sharp outline corner, outside its duplicate
// window: on either side, a hair inside or outside either, between them, near 0 and near
// 1e6. Such a point set on the first side while it lies outside the second made the ring
// cross itself there, and both builders stopped with 失敗しました; it goes to the nearer
// side, and the TIN is CGAL's of the ring through it.
TEST_F(TinNearDegenerateTest, PointsOnBothSidesOfASharpCornerGiveCgalsTriangulation) {
    const int32_t count = testsupport::RandomCaseCount(8);
    const double tolerance = 0.001;
    int32_t failures = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (double origin : {0.0, 1e6}) {
            for (bool region : {true, false}) {
                InitDataModel();
                ClearRecordedMessages();
                std::mt19937_64 rng(6100u + static_cast<uint32_t>(i));
                std::uniform_real_distribution<double> u(0.0, 1.0);
                // A 50 m square with a spike out of or into its side X = 0, 20 m long, its
                // apex angle 0.1 to 10 degrees.
                const double length = 20, y0 = 15 + 20 * u(rng);
                const double half = length * std::tan(0.5 * M_PI / 180 * std::exp(std::log(0.1) + u(rng) * std::log(100.0)));
                const double way = i % 2 ? -1 : 1;  // out of the square or into it
                const double apexX = way * -length;
                SetOutline({AddPoint(origin, origin), AddPoint(origin, origin + y0 - half), AddPoint(origin + apexX, origin + y0),
                            AddPoint(origin, origin + y0 + half), AddPoint(origin, origin + 50), AddPoint(origin + 50, origin + 50),
                            AddPoint(origin + 50, origin)});
                for (int32_t k = 0; k < 40; ++k) AddPoint(origin + 3 + 44 * u(rng), origin + 3 + 44 * u(rng), 10 * u(rng));
                // Points where the spike is narrower than twice the tolerance, beyond the
                // apex's window: on a side, a hair inside or outside it, or between the sides.
                std::string what;
                const double reach = std::min(length, tolerance / (half / length));
                for (int32_t k = 0; k < 3; ++k) {
                    const double back = 1.5 * tolerance + u(rng) * (reach - 1.5 * tolerance);  // from the apex
                    const double w = half * back / length;  // half width there
                    const double side = rng() % 2 ? 1 : -1;
                    double across;  // from the spike's axis
                    switch (rng() % 4) {
                        case 0: across = side * w; break;
                        case 1: across = side * (w + testsupport::LogUniformHair(u(rng)) * 0.5); break;
                        case 2: across = side * (w - std::min(0.5 * w, testsupport::LogUniformHair(u(rng)))); break;
                        default: across = side * w * (0.05 + 0.9 * u(rng)); break;  // off the axis, where both are as near
                    }
                    const int32_t p = AddPoint(origin + apexX + way * back, origin + y0 + across, 5);
                    char text[96];
                    std::snprintf(text, sizeof text, " P%d (%.17g, %.17g)", p, g_points[p].x - origin, g_points[p].y - origin);
                    what += text;
                }
                const std::string result = BuildAndCompare(region);
                if (!result.empty() && ++failures <= 10)
                    ADD_FAILURE() << (region ? "region" : "grid") << " builder, case " << i << " near " << origin
                                  << ", spike half width " << half << (way > 0 ? " out" : " in") << what << ":" << result;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Lattices of square cells a millimetre to a centimetre wide at coordinates near 1e6 and
// 1e7, with twins of their nodes and a centre point on some cells: each cell's corners lie
// exactly on one circle, but near 1e7 their values for a side of the cell round apart by
// more than the tie band. The first corner taken without the crossing test laid its triangle
// over the cell's other diagonal (records twice, triangles over each other), or left a side
// with no point, and the build failed.
TEST_F(TinNearDegenerateTest, MillimetreLatticesNear1e7GiveCgalsTriangulation) {
    const int32_t count = testsupport::RandomCaseCount(8);
    int32_t failures = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (double origin : {1e6, 1e7}) {
            for (bool region : {true, false}) {
                InitDataModel();
                ClearRecordedMessages();
                std::mt19937_64 rng(8100u + static_cast<uint32_t>(i));
                std::uniform_real_distribution<double> u(0.0, 1.0);
                SetOutline({AddPoint(origin, origin), AddPoint(origin, origin + 40), AddPoint(origin + 40, origin + 40),
                            AddPoint(origin + 40, origin)});
                for (int32_t k = 0; k < 10; ++k) AddPoint(origin + 1 + 38 * u(rng), origin + 1 + 38 * u(rng), 10 * u(rng));
                std::string what;
                for (int32_t lattice = 0; lattice < 2; ++lattice) {
                    // Decimal nodes, as a survey gives them: the rounding near 1e7 keeps every
                    // cell an exact rectangle.
                    const double step = (1 + static_cast<int32_t>(rng() % 10)) * 1e-3;
                    const double x0 = origin + std::round((5 + 30 * u(rng)) * 1e3) / 1e3;
                    const double y0 = origin + std::round((5 + 30 * u(rng)) * 1e3) / 1e3;
                    const int32_t m = 2 + static_cast<int32_t>(rng() % 4);
                    for (int32_t r = 0; r <= m; ++r) {
                        for (int32_t c = 0; c <= m; ++c) {
                            if (rng() % 5 == 0) continue;
                            const int32_t p = AddPoint(x0 + r * step, y0 + c * step, 10 * u(rng));
                            if (rng() % 8 == 0) AddPoint(g_points[p].x, g_points[p].y, 10 * u(rng));
                            if (rng() % 8 == 0) AddPoint(x0 + (r + 0.5) * step, y0 + (c + 0.5) * step, 10 * u(rng));
                        }
                    }
                    char text[96];
                    std::snprintf(text, sizeof text, " lattice %d x %d of %g at (%.17g, %.17g)", m + 1, m + 1, step,
                                  x0 - origin, y0 - origin);
                    what += text;
                }
                const std::string result = BuildAndCompare(region);
                if (!result.empty() && ++failures <= 10)
                    ADD_FAILURE() << (region ? "region" : "grid") << " builder, case " << i << " near " << origin
                                  << what << ":" << result;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}
