#include "model/tin_region_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "../support/random_count.h"

#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/tin_grid_builder.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "shell/tool_mode.h"
#include "tin_test_support.h"
#include "tin_twin_surveys.h"
#include "view/display_flags.h"
#include "view/view_state.h"

using namespace tintest;

namespace {

class TinRegionBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        SetTinRegionLinearScans(false);
        SetHeadlessKeyDown('Q', false);
        SetHeadlessKeyDown(key::kMouseLeft, false);
        SetHeadlessPumpCallback(nullptr);
        SetLongLoopPollInterval(100);
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

// n random points in [0, size)^2 and a square outline just outside them.
void RandomSquare(int32_t n, uint32_t seed, double size = 1000.0) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, size);
    for (int32_t i = 0; i < n; ++i) AddPoint(u(rng), u(rng));
    SetOutline({AddPoint(-1, -1), AddPoint(-1, size + 1), AddPoint(size + 1, size + 1),
                AddPoint(size + 1, -1)});
}

// A star-shaped outline of m vertices around (500, 500), radii `inner` to 1 x 450, and n
// random points over its box: notches as deep as `inner` makes them.
void RandomStarOutline(int32_t n, int32_t m, uint32_t seed, double inner = 0.3) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> angles(m);
    for (double& a : angles) a = u(rng) * 2 * M_PI;
    std::sort(angles.begin(), angles.end());
    std::vector<int32_t> ring;
    for (double a : angles) {
        const double r = 450.0 * (inner + (1 - inner) * u(rng));
        ring.push_back(AddPoint(500 + r * std::sin(a), 500 + r * std::cos(a)));
    }
    for (int32_t i = 0; i < n; ++i) AddPoint(u(rng) * 1000, u(rng) * 1000);
    SetOutline(ring);
}

// A lattice of unit squares (every four corners co-circular) rows x columns, its boundary
// ring as the outline.
void FillLattice(int32_t rows, int32_t columns, uint32_t shuffleSeed = 0) {
    std::vector<std::pair<int32_t, int32_t>> nodes;
    for (int32_t r = 0; r <= rows; ++r)
        for (int32_t c = 0; c <= columns; ++c) nodes.emplace_back(r, c);
    // Numbered in a random order, far from the order of their places.
    if (shuffleSeed != 0) {
        std::mt19937_64 rng(shuffleSeed);
        std::shuffle(nodes.begin(), nodes.end(), rng);
    }
    std::vector<int32_t> number((rows + 1) * (columns + 1));
    for (const auto& [r, c] : nodes) number[r * (columns + 1) + c] = AddPoint(r, c, 0.5 * r + 0.25 * c);
    auto node = [&](int32_t r, int32_t c) { return number[r * (columns + 1) + c]; };
    std::vector<int32_t> ring;
    for (int32_t c = 0; c < columns; ++c) ring.push_back(node(0, c));
    for (int32_t r = 0; r < rows; ++r) ring.push_back(node(r, columns));
    for (int32_t c = columns; c > 0; --c) ring.push_back(node(rows, c));
    for (int32_t r = rows; r > 0; --r) ring.push_back(node(r, 0));
    SetOutline(ring);
}

void Build() {
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    if (4 * g_pointCount > g_tinEdgeCapacity) {
        g_tinEdgeCapacity = 4 * g_pointCount;
        ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    }
    g_tinEdgeCount = 0;
    BuildTinRegions(0);
}

std::vector<std::array<int32_t, 4>> Records() {
    std::vector<std::array<int32_t, 4>> records;
    for (int32_t i = 1; i <= g_tinEdgeCount + 1; ++i) {
        const TinEdge& r = g_tinEdges[i];
        records.push_back({r.a, r.b, r.apexBack, r.apexSearch});
    }
    return records;
}

// Builds once with the scans over everything and once with the lookups: the same records
// in the same order.
void ExpectSameTinBothWays(const char* what) {
    SCOPED_TRACE(what);
    SetTinRegionLinearScans(true);
    Build();
    const TinBuildResult linearResult = LastTinBuildResult();
    const std::vector<std::array<int32_t, 4>> linear = Records();
    SetTinRegionLinearScans(false);
    ClearRecordedMessages();
    Build();
    EXPECT_EQ(LastTinBuildResult(), linearResult);
    const std::vector<std::array<int32_t, 4>> lookups = Records();
    ASSERT_EQ(lookups.size(), linear.size());
    for (size_t i = 0; i < linear.size(); ++i)
        ASSERT_EQ(lookups[i], linear[i]) << "record " << i + 1;
}

// The TIN is the constrained Delaunay triangulation of the points inside the outline.
void ExpectDelaunay(const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    EXPECT_EQ(g_tinPresent, -1);
    EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
    const TinCheck c = CheckTin();
    EXPECT_EQ(c.openRecords, 0);
    EXPECT_EQ(c.badTurns, 0);
    EXPECT_EQ(c.duplicateEdges, 0);
    EXPECT_EQ(c.notLocallyDelaunay, 0);
    EXPECT_NEAR(c.area, OutlineArea(), 1e-9 * OutlineArea());
    const std::vector<int32_t> inside = PointsInsideByCgal();
    EXPECT_TRUE(CgalOutlineEdges(inside) == TinEdgeSet());
}

}  // namespace

TEST_F(TinRegionBuilderTest, PartitionIsEightByEightSquaresOfTheOutlineBox) {
    // Outline box X 100..300, Y 1000..1100: t = (200 + 2) / 8 along X, the longer side.
    SetOutline(
        {AddPoint(100, 1000), AddPoint(100, 1100), AddPoint(300, 1100), AddPoint(300, 1000)});
    const int32_t low = AddPoint(100.5, 1000.5);
    const int32_t onLine = AddPoint(99 + 202.0 / 8, 1050);  // on the line between X bands 1 and 2
    const int32_t outsideByte = AddPoint(200, 1050);
    WritePoints()[outsideByte].outside = 1;
    const int32_t invalid = AddPoint(200, 1060);
    WritePoints()[invalid].invalid = 1;
    TinRegionPartition partition;
    ASSERT_TRUE(AssignPointsToRegions(1, partition));
    EXPECT_DOUBLE_EQ(partition.side, 202.0 / 8);
    EXPECT_DOUBLE_EQ(partition.regions[1].lowX, 99);
    EXPECT_DOUBLE_EQ(partition.regions[1].lowY, 999);
    EXPECT_DOUBLE_EQ(partition.regions[64].highY, 999 + 202);  // beyond the box on Y
    EXPECT_EQ(partition.pointRegion[low], 1);
    EXPECT_EQ(partition.pointRegion[onLine], 8 * 0 + 3);  // the lower X band takes it
    EXPECT_EQ(partition.pointRegion[outsideByte], 0);
    EXPECT_EQ(partition.pointRegion[invalid], 0);
    // Mode 0 takes every point, and the box of all of them.
    ASSERT_TRUE(AssignPointsToRegions(0, partition));
    EXPECT_NE(partition.pointRegion[outsideByte], 0);
    EXPECT_NE(partition.pointRegion[invalid], 0);
    int32_t listed = 0;
    for (int32_t k = 1; k <= kRegionCount; ++k) {
        const TinRegion& r = partition.regions[k];
        EXPECT_EQ(r.start, listed);
        for (int32_t i = r.start; i < r.start + r.count; ++i) {
            EXPECT_EQ(partition.pointRegion[partition.list[i]], k);
            if (i > r.start) {
                EXPECT_LT(partition.list[i - 1], partition.list[i]);
            }
        }
        listed += r.count;
    }
    EXPECT_EQ(listed, g_pointCount);
}

TEST_F(TinRegionBuilderTest, BlocksOfCornerEdgeAndInnerRegions) {
    struct Case {
        int32_t k;
        std::vector<int32_t> block;
    };
    const Case cases[] = {
        {1, {1, 2, 9, 10}},
        {8, {8, 7, 15, 16}},
        {57, {57, 49, 50, 58}},
        {64, {64, 55, 56, 63}},
        {3, {3, 2, 4, 10, 11, 12}},
        {60, {60, 51, 52, 53, 59, 61}},
        {17, {17, 9, 10, 18, 25, 26}},
        {24, {24, 15, 16, 23, 31, 32}},
        {27, {27, 18, 19, 20, 26, 28, 34, 35, 36}},
    };
    for (const Case& c : cases) EXPECT_EQ(RegionBlock(c.k), c.block) << c.k;

}

namespace {

// A clustered survey (dense clusters, sparse between, as real surveys are) with
// near-degenerate placements in and beside the clusters: twins, pairs a micrometre to a
// millimetre apart, a row of points on one grid line (as where a survey is cut to a
// boundary), a lattice of co-circular squares, points on and a hair beside the outline's
// sides. The clusters are drawn, or taken from the jacksboro scatter when `real`.
void ClusteredNearDegenerateSurvey(uint32_t seed, double origin, bool real) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto logUniform = [&](double low, double high) {
        return std::exp(std::log(low) + u(rng) * (std::log(high) - std::log(low)));
    };
    std::vector<std::pair<double, double>> base;
    if (real) {
        // The scatter's points in a 3 km window, thinned unevenly: dense where a band runs.
        ASSERT_GT(LoadRndPoints(JacksboroFile("jacksboro_scatter20k.RND")), 0);
        const double wx = 3000 + 20000 * u(rng), wy = 3000 + 20000 * u(rng);
        for (int32_t p = 1; p <= g_pointCount; ++p) {
            const double x = g_points[p].x - wx, y = g_points[p].y - wy;
            if (x < 0 || x > 3000 || y < 0 || y > 3000) continue;
            if (std::fabs(x - y) < 400 || u(rng) < 0.2) base.emplace_back(x / 3, y / 3);
        }
        InitDataModel();
    }
    std::normal_distribution<double> spread(0.0, 1.0);
    const int32_t clusters = 3 + static_cast<int32_t>(u(rng) * 4);
    for (int32_t c = 0; c < clusters; ++c) {
        const double cx = 100 + 800 * u(rng), cy = 100 + 800 * u(rng), sigma = 5 + 40 * u(rng);
        const int32_t m = 150 + static_cast<int32_t>(u(rng) * 300);
        for (int32_t i = 0; i < m; ++i) {
            const double x = std::clamp(cx + sigma * spread(rng), 0.0, 1000.0);
            const double y = std::clamp(cy + sigma * spread(rng), 0.0, 1000.0);
            base.emplace_back(x, y);
        }
    }
    auto add = [&](double x, double y) { AddPoint(origin + x, origin + y, 10 * u(rng)); };
    for (const auto& [x, y] : base) add(x, y);
    const size_t taken = base.size();
    auto any = [&]() { return base[static_cast<size_t>(u(rng) * taken)]; };
    for (int32_t i = 0; i < 20; ++i) {
        const auto [x, y] = any();
        add(x, y);  // a twin
        const double d = logUniform(1e-6, 1e-3), a = u(rng) * 2 * M_PI;
        add(x + d * std::cos(a), y + d * std::sin(a));
    }
    // A row on one grid line through a cluster, evenly spaced or not.
    const auto [rx, ry] = any();
    const double line = std::round(rx), step = u(rng) < 0.5 ? 0.5 : 0;
    for (int32_t i = 0; i < 40; ++i) add(line, step > 0 ? std::round(ry) + i * step : ry + 60 * u(rng));
    // A lattice of co-circular squares.
    const auto [lx, ly] = any();
    const double cell = u(rng) < 0.5 ? 1 : logUniform(1e-3, 2);
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) add(std::round(lx) + i * cell, std::round(ly) + j * cell);
    // On and a hair inside the outline's sides (x = -1 and y = -1).
    for (int32_t i = 0; i < 10; ++i) {
        const double t = 1000 * u(rng), off = i % 3 == 0 ? 0 : logUniform(1e-15, 1e-3);
        if (i % 2) add(-1 + off, t);
        else add(t, -1 + off);
    }
    SetOutline({AddPoint(origin - 1, origin - 1), AddPoint(origin - 1, origin + 1001),
                AddPoint(origin + 1001, origin + 1001), AddPoint(origin + 1001, origin - 1)});
}
}  // namespace

TEST_F(TinRegionBuilderTest, LookupsGiveTheTinOfTheScans) {
    RandomSquare(1500, 3);
    ExpectSameTinBothWays("random square");
    InitDataModel();
    // Co-circular squares: every choice goes through the tie rules and the crossing test.
    FillLattice(12, 17);
    ExpectSameTinBothWays("lattice");
    InitDataModel();
    // The same numbered at random: the builder works in its own order of the points, and the
    // ties still go by the caller's numbers.
    FillLattice(12, 17, 5);
    ExpectSameTinBothWays("shuffled lattice");
    InitDataModel();
    // Deep notches: candidates behind the outline are excluded and searched again.
    RandomStarOutline(1500, 30, 7);
    ExpectSameTinBothWays("star outline");
    InitDataModel();
    // Points in a few clusters: empty regions send the searches to all points.
    std::mt19937_64 rng(11);
    std::normal_distribution<double> g(0.0, 20.0);
    for (int32_t i = 0; i < 600; ++i) AddPoint(200 + g(rng), 200 + g(rng));
    for (int32_t i = 0; i < 600; ++i) AddPoint(800 + g(rng), 700 + g(rng));
    SetOutline({AddPoint(0, 0), AddPoint(0, 1000), AddPoint(1000, 1000), AddPoint(1000, 0)});
    ExpectSameTinBothWays("clusters");
    InitDataModel();
    // Grid patches far apart (the tree, not the cells, holds them): whole rows and columns
    // share a coordinate, so the tree's median splits fall among equal values.
    for (const auto& [px, py] : {std::pair{100.0, 150.0}, std::pair{760.0, 820.0}})
        for (int32_t r = 0; r < 24; ++r)
            for (int32_t c = 0; c < 17; ++c) AddPoint(px + 2 * r, py + 3 * c);
    SetOutline({AddPoint(0, 0), AddPoint(0, 1000), AddPoint(1000, 1000), AddPoint(1000, 0)});
    ExpectSameTinBothWays("grid patches");
    InitDataModel();
    // Near-duplicate pairs on long sides tie within the tolerance and both of a pair cross
    // what is already built: the pair is set aside and the search runs again.
    std::uniform_real_distribution<double> u(0.0, 10000.0);
    for (int32_t i = 0; i < 800; ++i) {
        const double x = u(rng), y = u(rng);
        AddPoint(x, y);
        if (i % 2 == 0) AddPoint(x + 1e-5, y + 0.7e-5);
    }
    SetOutline(
        {AddPoint(-1, -1), AddPoint(-1, 10001), AddPoint(10001, 10001), AddPoint(10001, -1)});
    ExpectSameTinBothWays("near duplicates");
    InitDataModel();
    // Millimetre cells near 1e7: the corners of a cell tie though their rounded values lie
    // farther apart than the tie tolerance, so the lookups must keep them all.
    {
        std::vector<int32_t> ring;
        auto node = [](int32_t r, int32_t c) {
            return AddPoint(1e7 + 35.6 + 0.001 * r, 1e7 + 71.2 + 0.001 * c, 0.5 * r + 0.25 * c);
        };
        for (int32_t r = 1; r < 12; ++r)
            for (int32_t c = 1; c < 17; ++c) node(r, c);
        ring = GridBoundaryRing(13, 18, [&](int32_t r, int32_t c) { return node(r, c); });
        SetOutline(ring);
    }
    ExpectSameTinBothWays("millimetre lattice near 1e7");
    // Either diagonal of a cell is right: no record twice, no triangle over another.
    const TinCheck c = CheckTin();
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    EXPECT_EQ(c.duplicateEdges + c.badTurns + c.notLocallyDelaunay + c.openRecords, 0);
    EXPECT_NEAR(c.area, OutlineArea(), 1e-9 * OutlineArea());
}

// The candidate search on clustered surveys, where the sides between clusters are long and
// the cells of a uniform grid empty: the TIN of the scans over everything, near 0 and near
// 1e6, drawn clusters and real ones.
TEST_F(TinRegionBuilderTest, ClusteredSurveysWithNearDegeneratePointsGiveTheTinOfTheScans) {
    const int32_t count = testsupport::RandomCaseCount(4);
    for (int32_t i = 0; i < count; ++i) {
        InitDataModel();
        ClearRecordedMessages();
        const bool far = i % 2 == 1, real = i % 4 >= 2;
        ClusteredNearDegenerateSurvey(500u + static_cast<uint32_t>(i), far ? 1e6 : 0.0, real);
        ExpectSameTinBothWays(("seed " + std::to_string(500 + i) + (far ? " near 1e6" : " near 0") +
                               (real ? ", jacksboro clusters" : ", drawn clusters"))
                                  .c_str());
        EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    }
}

// Ties decided by sides that span much of the survey: a wide lattice of co-circular squares
// between dense clusters, whose diagonals cross many cells of the lookups.
TEST_F(TinRegionBuilderTest, TiesAmongLongSidesBetweenClustersGiveTheTinOfTheScans) {
    const int32_t count = testsupport::RandomCaseCount(4);
    for (int32_t i = 0; i < count; ++i) {
        InitDataModel();
        ClearRecordedMessages();
        const uint32_t seed = 700u + static_cast<uint32_t>(i);
        const double origin = i % 2 == 1 ? 1e6 : 0.0;
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::normal_distribution<double> spread(0.0, 150.0);
        for (const auto& [cx, cy] : {std::pair{700.0, 700.0}, std::pair{700.0, 9300.0},
                                     std::pair{9300.0, 700.0}, std::pair{9300.0, 9300.0}})
            for (int32_t k = 0; k < 300; ++k)
                AddPoint(origin + cx + spread(rng), origin + cy + spread(rng), 0);
        // A lattice of co-circular squares whose diagonals cross many cells.
        const double step = 2600 + 300 * u(rng);
        for (int32_t r = -1; r <= 1; ++r)
            for (int32_t c = -1; c <= 1; ++c)
                AddPoint(origin + 5000 + r * step, origin + 5000 + c * step, 0);
        const double low = origin - 1, high = origin + 10001;
        SetOutline({AddPoint(low, low), AddPoint(low, high), AddPoint(high, high),
                    AddPoint(high, low)});
        const std::string what = "seed " + std::to_string(seed) + (origin > 0 ? " near 1e6" : "");
        ExpectSameTinBothWays(what.c_str());
        EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    }
}

TEST_F(TinRegionBuilderTest, RandomPointsGiveTheConstrainedDelaunayTriangulation) {
    RandomSquare(10000, 17);
    Build();
    ExpectDelaunay("square");
    // The same edges as the grid builder.
    const auto regionEdges = TinEdgeSet();
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    EXPECT_TRUE(TinEdgeSet() == regionEdges);

    // Notches shallow enough that fewer than 90 hidden points ever come before the visible one.
    for (uint32_t seed : {2u, 5u}) {
        InitDataModel();
        RandomStarOutline(5000, 25, seed, 0.6);
        Build();
        ExpectDelaunay(("star " + std::to_string(seed)).c_str());
    }
}

TEST_F(TinRegionBuilderTest, TwinsBesideTheEndsOfSidesNear1e6GiveTheDelaunayTriangulation) {
    const int32_t cases = testsupport::RandomCaseCount(4);
    for (int32_t k = 0; k < cases; ++k) {
        for (bool reversed : {false, true}) {
            std::mt19937_64 rng(7 + static_cast<uint32_t>(k));
            std::vector<std::array<double, 2>> points;
            TwinsBesideAnEnd(points, rng);
            if (reversed) std::reverse(points.begin(), points.end());
            InitDataModel();
            for (const auto& p : points) AddPoint(p[0] + 1e6, p[1] + 1e6);
            const double low = 1e6 - 1, high = 1e6 + 1001;
            SetOutline({AddPoint(low, low), AddPoint(low, high), AddPoint(high, high), AddPoint(high, low)});
            Build();
            ExpectDelaunay((std::string(reversed ? "reversed, " : "") + "seed " + std::to_string(7 + k)).c_str());
        }
    }
}

TEST_F(TinRegionBuilderTest, LatticeIsTriangulatedWithEmptyCircles) {
    FillLattice(30, 40);
    Build();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    const TinCheck c = CheckTin();
    EXPECT_EQ(c.openRecords, 0);
    EXPECT_EQ(c.badTurns, 0);
    EXPECT_EQ(c.duplicateEdges, 0);
    EXPECT_EQ(c.notLocallyDelaunay, 0);
    EXPECT_EQ(c.triangles, 2 * 30 * 40);
    EXPECT_NEAR(c.area, 30.0 * 40.0, 1e-9);
}

TEST_F(TinRegionBuilderTest, CompletionClosesTheArrayAndReports) {
    RandomSquare(300, 5);
    g_showSimpleContours = -1;
    g_pickedPoint = 7;
    Build();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網作成終了");
    EXPECT_EQ(RecordedMessages()[0].buttons, msg::kOk | msg::kIconInformation | msg::kSystemModal);
    EXPECT_EQ(g_tinPresent, -1);
    EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
    EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].apexSearch, -1);
    EXPECT_EQ(g_showSimpleContours, 0);
    EXPECT_EQ(g_pickedPoint, 0);
    EXPECT_EQ(g_redrawMask, -1);
    EXPECT_EQ(g_progressWnd, nullptr);
    EXPECT_EQ(g_dataChanged, -1);

    // In the partial-TIN sub-state it builds without the box.
    InitDataModel();
    ClearRecordedMessages();
    RandomSquare(300, 6);
    g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
    Build();
    g_outlineEditState = 0;
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(TinRegionBuilderTest, ASideWithoutAnyPointOnItsSearchSideStopsAndPutsThePreviousTinBack) {
    // Three points on one line: no triangle with some other point is ever made.
    SetOutline({AddPoint(0, 0), AddPoint(10, 0), AddPoint(20, 0)});
    AddPoint(-50, 40);  // point 4, outside the outline
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    const PreviousTin previous;
    BuildTinRegions(0);
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kNoCandidate);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text.rfind("失敗しました。\n ", 0), 0u);
    EXPECT_NE(RecordedMessages()[0].text.find(" 間で停止"), std::string::npos);
    previous.ExpectBack();
    EXPECT_NE(g_pickedPoint, 0) << "the side where it stopped stays marked";
    EXPECT_EQ(g_progressWnd, nullptr);
}

TEST_F(TinRegionBuilderTest, QStopsAfterConfirmationLeavingAConsistentState) {
    RandomSquare(3000, 21);
    SetLongLoopPollInterval(0);
    SetHeadlessKeyDown('Q', true);  // held from before the start: asks nothing by itself
    QueueMessageAnswer(msg::kIdCancel);
    QueueMessageAnswer(msg::kIdOk);
    int pumps = 0;
    SetHeadlessPumpCallback([&] {
        if (++pumps % 100 == 0) TapKey('Q');
    });
    Build();
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped);
    EXPECT_GE(pumps, 200) << "asked before the second press";
    ASSERT_EQ(RecordedMessages().size(), 2u);
    for (const RecordedMessage& m : RecordedMessages())
        EXPECT_EQ(m.text, "三角網計算を中止してよろしいですか");
    // Nothing was there before: no TIN remains, and the array says so.
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_tinEdges[1].a, -1);
    EXPECT_EQ(g_progressWnd, nullptr);
    EXPECT_EQ(g_pickedPoint, 0);

    // Shown with the left button first: the part shown is not kept, the TIN from before
    // comes back.
    InitDataModel();
    ClearRecordedMessages();
    SetHeadlessKeyDown('Q', false);
    RandomSquare(3000, 22);
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    const PreviousTin previous;
    int polls = 0;
    SetHeadlessPumpCallback([&] {
        ++polls;
        if (polls == 100) SetHeadlessKeyDown(key::kMouseLeft, true);
        if (polls == 101) {
            EXPECT_EQ(g_tinPresent, -1);
            EXPECT_GT(g_tinEdgeCount, 100);
            EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
            SetHeadlessKeyDown(key::kMouseLeft, false);
        }
        if (polls == 300) SetHeadlessKeyDown('Q', true);
    });
    QueueMessageAnswer(msg::kIdOk);
    BuildTinRegions(0);
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped);
    previous.ExpectBack();
}

TEST_F(TinRegionBuilderTest, TheEdgeLimitStopsInsideTheBlockAndPutsThePreviousTinBack) {
    RandomSquare(2000, 31);
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    g_tinEdgeCapacity = 1000;
    ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    int32_t most = 0;
    SetLongLoopPollInterval(0);
    SetHeadlessPumpCallback([&] { most = std::max(most, g_tinEdgeCount); });
    const PreviousTin previous;
    BuildTinRegions(0);
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kLimit);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "作成ラインが制限を越えました。\n計算を終了します。");
    EXPECT_GE(most, 1000 - 3 - 64) << "it built up to the limit";
    EXPECT_LT(most + 1, g_tinEdgesBlock.Size());
    previous.ExpectBack();
}

TEST_F(TinRegionBuilderTest, MoreThanNinetyHiddenPointsAskBeforeCrossingTheOutline) {
    // A deep notch: more than 90 points behind the outline come before the visible one.
    RandomStarOutline(5000, 25, 5);
    QueueMessageAnswer(msg::kIdCancel);
    Build();
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text,
              "作成ラインが外周と交差しました。\n三角網が正しく作成されない可能性があります。");
    EXPECT_EQ(RecordedMessages()[0].buttons,
              msg::kOkCancel | msg::kIconInformation | msg::kSystemModal);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_tinEdges[1].a, -1);
    EXPECT_EQ(g_progressWnd, nullptr);

    // OK goes on with the nearest point that the outline does not hide: the TIN is the
    // constrained Delaunay triangulation, with no triangle across the outline.
    InitDataModel();
    ClearRecordedMessages();
    RandomStarOutline(5000, 25, 5);
    Build();
    EXPECT_GE(RecordedMessages().size(), 2u);
    ExpectDelaunay("star 5, going on");
}
