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
// the outline beside the corner, whichever way the corner turns.
TEST_F(TinNearDegenerateTest, PointsUnderAMicrometreFromOutlineCornersGiveCgalsTriangulation) {
    const int32_t count = testsupport::RandomCaseCount(20);
    int32_t failures = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (double origin : {0.0, 1e6}) {
            for (bool region : {true, false}) {
                InitDataModel();
                ClearRecordedMessages();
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
// held it won (triangles laid over each other, a point left out, or a circle not empty).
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
