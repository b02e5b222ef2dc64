#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/tin_grid_builder.h"
#include "platform/input.h"
#include "platform/busy.h"
#include "platform/message_box.h"
#include "shell/quiet_mode.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "view/view_state.h"
#include "tin_test_support.h"
#include "tin_twin_surveys.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"

using namespace tintest;

namespace {

class TinGridBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        SetHeadlessKeyDown('Q', false);
        SetHeadlessKeyDown(key::kMouseLeft, false);
        SetHeadlessPumpCallback(nullptr);
        SetLongLoopPollInterval(100);
        InjectAllocationFailures(-1, 0);
        SetTinGridSubCells(true);
        SetTinGridApex(TinGridApex::kBySurvey);
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

// Random points in [0, size)^2 plus a square outline just outside them.
void RandomSquare(int32_t n, uint32_t seed, double size = 1000.0) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, size);
    for (int32_t i = 0; i < n; ++i) AddPoint(u(rng), u(rng), 0.0);
    const int32_t c1 = AddPoint(-1, -1), c2 = AddPoint(-1, size + 1), c3 = AddPoint(size + 1, size + 1),
                  c4 = AddPoint(size + 1, -1);
    SetOutline({c1, c2, c3, c4});
}

void PrepareAndBuild() {
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
}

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
    const int32_t boundary = static_cast<int32_t>(OutlineRing().size());
    EXPECT_EQ(c.triangles, 2 * (static_cast<int32_t>(inside.size()) - boundary) + boundary - 2);
    EXPECT_TRUE(CgalOutlineEdges(inside) == TinEdgeSet());
}

}  // namespace

TEST_F(TinGridBuilderTest, RandomPointsInASquareGiveTheDelaunayTriangulation) {
    for (int32_t n : {1000, 10000}) {
        InitDataModel();
        RandomSquare(n, 17 + n);
        PrepareAndBuild();
        ExpectDelaunay(n == 1000 ? "1k" : "10k");
    }
}

namespace {
// A star-shaped polygon of m vertices around (500, 500) with radii in [0.3, 1] x 450,
// listed in the given turning sense, and n random points over its box.
void RandomStarOutline(int32_t n, int32_t m, uint32_t seed, bool counterclockwiseOnMap) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> angles(m);
    for (double& a : angles) a = u(rng) * 2 * M_PI;
    std::sort(angles.begin(), angles.end());
    if (!counterclockwiseOnMap) std::reverse(angles.begin(), angles.end());
    std::vector<int32_t> ring;
    for (double a : angles) {
        const double r = 450.0 * (0.3 + 0.7 * u(rng));
        // Map angle: east (Y) is the first axis, north (X) the second.
        ring.push_back(AddPoint(500 + r * std::sin(a), 500 + r * std::cos(a)));
    }
    for (int32_t i = 0; i < n; ++i) AddPoint(u(rng) * 1000, u(rng) * 1000);
    SetOutline(ring);
}
}  // namespace

TEST_F(TinGridBuilderTest, NonConvexOutlinesGiveTheConstrainedDelaunayTriangulation) {
    struct Case {
        int32_t points, vertices;
        uint32_t seed;
        bool counterclockwise;
    };
    // Deep notches: the nearest point of an open side often lies across the outline, more
    // than 90 times over for some sides, and fronts far from the outline still reach
    // across a notch.
    const Case cases[] = {{1000, 12, 1, true},     {1000, 40, 2, false},     {10000, 25, 3, true},
                          {10000, 200, 4, false},  {10000, 41, 144, false},  {10000, 290, 315, true}};
    for (const Case& c : cases) {
        InitDataModel();
        RandomStarOutline(c.points, c.vertices, c.seed, c.counterclockwise);
        PrepareAndBuild();
        ExpectDelaunay(("seed " + std::to_string(c.seed)).c_str());
    }
}


namespace {
// A lattice of unit squares (every four corners co-circular) over the cells that `inside`
// accepts, with the ring of its boundary nodes as the outline: the tie rules decide every
// square.
void LatticeRegion(int32_t rows, int32_t columns, bool (*inside)(int32_t r, int32_t c)) {
    std::vector<std::vector<int32_t>> node(rows + 1, std::vector<int32_t>(columns + 1, 0));
    auto cellIn = [&](int32_t r, int32_t c) { return r >= 0 && c >= 0 && r < rows && c < columns && inside(r, c); };
    for (int32_t r = 0; r <= rows; ++r)
        for (int32_t c = 0; c <= columns; ++c)
            if (cellIn(r, c) || cellIn(r - 1, c) || cellIn(r, c - 1) || cellIn(r - 1, c - 1))
                node[r][c] = AddPoint(r, c, 0.5 * r + 0.25 * c);
    // Walk the boundary with the region on the left (on the map: X up, Y right).
    int32_t r = 0, c = 0;
    while (!cellIn(r, c)) ++c;
    const int32_t startR = r, startC = c;
    int dir = 0;  // 0 +Y, 1 +X, 2 -Y, 3 -X
    const int dr[] = {0, 1, 0, -1}, dc[] = {1, 0, -1, 0};
    std::vector<int32_t> ring;
    do {
        ring.push_back(node[r][c]);
        // Prefer turning left, then straight, then right.
        for (int turn : {1, 0, 3, 2}) {
            const int d = (dir + turn) % 4;
            // The cell to the left of the step from (r, c) in direction d.
            const int32_t lr = d == 0 ? r : d == 1 ? r : d == 2 ? r - 1 : r - 1;
            const int32_t lc = d == 0 ? c : d == 1 ? c - 1 : d == 2 ? c - 1 : c;
            const int32_t rr = d == 0 ? r - 1 : d == 1 ? r : d == 2 ? r : r - 1;
            const int32_t rc = d == 0 ? c : d == 1 ? c : d == 2 ? c - 1 : c - 1;
            if (cellIn(lr, lc) && !cellIn(rr, rc)) {
                dir = d;
                break;
            }
        }
        r += dr[dir];
        c += dc[dir];
    } while (r != startR || c != startC);
    SetOutline(ring);
}

// Every point lies inside the outline or on it.
void ExpectValidTriangulation(const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    const TinCheck c = CheckTin();
    EXPECT_EQ(c.openRecords, 0);
    EXPECT_EQ(c.badTurns, 0);
    EXPECT_EQ(c.duplicateEdges, 0);
    EXPECT_EQ(c.notLocallyDelaunay, 0) << "a point strictly inside a circumcircle";
    EXPECT_NEAR(c.area, OutlineArea(), 1e-9 * OutlineArea());
    const int32_t boundary = g_outline.Count();
    EXPECT_EQ(c.triangles, 2 * (g_pointCount - boundary) + boundary - 2);
}
}  // namespace

TEST_F(TinGridBuilderTest, JacksboroScatterInItsBoundingRectangle) {
    const int32_t n = LoadRndPoints(JacksboroFile("jacksboro_scatter20k.RND"));
    ASSERT_EQ(n, 20000);
    double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
    for (int32_t p = 1; p <= n; ++p) {
        lowX = std::min(lowX, g_points[p].x);
        highX = std::max(highX, g_points[p].x);
        lowY = std::min(lowY, g_points[p].y);
        highY = std::max(highY, g_points[p].y);
    }
    SetOutline({AddPoint(lowX - 1, lowY - 1), AddPoint(lowX - 1, highY + 1), AddPoint(highX + 1, highY + 1),
                AddPoint(highX + 1, lowY - 1)});
    PrepareAndBuild();
    ExpectDelaunay("jacksboro_scatter20k");
}

TEST_F(TinGridBuilderTest, CoCircularLatticesAreTriangulatedByTheTieRules) {
    LatticeRegion(30, 40, [](int32_t, int32_t) { return true; });
    PrepareAndBuild();
    ExpectValidTriangulation("rectangle");

    InitDataModel();
    // A comb: teeth of width 2 and gaps of width 1, 12 deep, on a base 3 deep.
    LatticeRegion(15, 31, [](int32_t r, int32_t c) { return r < 3 || c % 3 != 2; });
    PrepareAndBuild();
    ExpectValidTriangulation("comb");
}

TEST_F(TinGridBuilderTest, JacksboroGridWithItsBoundaryRing) {
    ASSERT_EQ(LoadRndPoints(JacksboroFile("jacksboro_grid.RND")), 344 * 403);
    const int32_t rows = 344, columns = 403;
    auto node = [&](int32_t r, int32_t c) { return r * columns + c + 1; };
    std::vector<int32_t> ring;
    for (int32_t c = 0; c < columns; ++c) ring.push_back(node(0, c));
    for (int32_t r = 1; r < rows; ++r) ring.push_back(node(r, columns - 1));
    for (int32_t c = columns - 2; c >= 0; --c) ring.push_back(node(rows - 1, c));
    for (int32_t r = rows - 2; r >= 1; --r) ring.push_back(node(r, 0));
    SetOutline(ring);
    PrepareAndBuild();
    ExpectValidTriangulation("jacksboro_grid");
}

namespace {
// n points in Gaussian clusters of 2-8 m spread over a 1 km square, plus a square outline
// just outside it: a few cells of the grid hold most of the points.
void ClusteredSquare(int32_t n, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::vector<std::array<double, 3>> centres(12);
    for (auto& c : centres) c = {u(rng), u(rng), 2 + u(rng) / 1000 * 6};
    for (int32_t i = 0; i < n; ++i) {
        const auto& c = centres[static_cast<size_t>(i) % centres.size()];
        std::normal_distribution<double> spread(0.0, c[2]);
        const double x = std::clamp(c[0] + spread(rng), 0.0, 1000.0);
        const double y = std::clamp(c[1] + spread(rng), 0.0, 1000.0);
        AddPoint(x, y, 0.0);
    }
    SetOutline({AddPoint(-1, -1), AddPoint(-1, 1001), AddPoint(1001, 1001), AddPoint(1001, -1)});
}
}  // namespace

TEST_F(TinGridBuilderTest, ClusteredPointsGiveTheDelaunayTriangulation) {
    InitDataModel();
    ClusteredSquare(20000, 3);
    PrepareAndBuild();
    ExpectDelaunay("clustered");
}

namespace {
// Surveys whose points crowd a few cells of the grid, so those cells are searched through
// their sub-cells: clusters pressed against the square's sides (thousands of points on one
// straight line, facing outline corners a kilometre away), one cluster packed into a single
// cell, and clusters near 1e6 m with neighbours a micrometre to a millimetre apart. Each is
// built with its points in both orders.
struct CrowdedSurvey {
    const char* name;
    std::function<void(std::vector<std::array<double, 2>>&, std::mt19937_64&)> make;
    double offset;  // added to both coordinates, the outline's too
};

void BuildCrowdedSurvey(const CrowdedSurvey& survey, uint32_t seed, bool reversed) {
    std::mt19937_64 rng(seed);
    std::vector<std::array<double, 2>> points;
    survey.make(points, rng);
    if (reversed) std::reverse(points.begin(), points.end());
    InitDataModel();
    for (const auto& p : points) AddPoint(p[0] + survey.offset, p[1] + survey.offset);
    const double low = survey.offset - 1, high = survey.offset + 1001;
    SetOutline({AddPoint(low, low), AddPoint(low, high), AddPoint(high, high), AddPoint(high, low)});
}

void Clusters(std::vector<std::array<double, 2>>& points, std::mt19937_64& rng, int32_t n, double lowSpread,
              double highSpread, bool nearSides) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::array<double, 3>> centres(10);
    for (auto& c : centres) {
        c = {1000 * u(rng), 1000 * u(rng), lowSpread + (highSpread - lowSpread) * u(rng)};
        // Away from the corners, where both coordinates would be cut to the same values.
        if (nearSides) {
            const size_t across = u(rng) < 0.5 ? 0 : 1;
            c[across] = u(rng) < 0.5 ? 5 * u(rng) : 1000 - 5 * u(rng);
            c[1 - across] = 200 + 600 * u(rng);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const auto& c = centres[static_cast<size_t>(i) % centres.size()];
        std::normal_distribution<double> spread(0.0, c[2]);
        points.push_back({std::clamp(c[0] + spread(rng), 0.0, 1000.0), std::clamp(c[1] + spread(rng), 0.0, 1000.0)});
    }
}
}  // namespace

TEST_F(TinGridBuilderTest, CrowdedCellsGiveTheDelaunayTriangulation) {
    const CrowdedSurvey surveys[] = {
        {"clusters pressed against the sides",
         [](auto& points, auto& rng) { Clusters(points, rng, 10000, 5, 20, true); }, 0},
        {"one cluster in one cell",
         [](auto& points, auto& rng) {
             std::normal_distribution<double> spread(0.0, 0.4);
             for (int32_t i = 0; i < 5000; ++i) points.push_back({500 + spread(rng), 500 + spread(rng)});
             std::uniform_real_distribution<double> u(0.0, 1000.0);
             for (int32_t i = 0; i < 200; ++i) points.push_back({u(rng), u(rng)});
         },
         0},
        {"clusters near 1e6 m with close neighbours",
         [](auto& points, auto& rng) {
             Clusters(points, rng, 6000, 1, 4, false);
             std::uniform_real_distribution<double> u(0.0, 1.0);
             const size_t n = points.size();
             for (size_t i = 0; i < n; i += 7) {
                 const double gap = std::pow(10.0, -6 + 3 * u(rng)), angle = 6.283185307179586 * u(rng);
                 points.push_back({points[i][0] + gap * std::cos(angle), points[i][1] + gap * std::sin(angle)});
             }
         },
         1e6},
    };
    const int32_t cases = testsupport::RandomCaseCount(1);
    for (const CrowdedSurvey& survey : surveys) {
        for (int32_t k = 0; k < cases; ++k) {
            for (bool reversed : {false, true}) {
                BuildCrowdedSurvey(survey, 11 + static_cast<uint32_t>(k), reversed);
                PrepareAndBuild();
                ExpectDelaunay((std::string(survey.name) + (reversed ? ", reversed" : "") + ", seed " +
                                std::to_string(11 + k)).c_str());
            }
        }
    }
}

TEST_F(TinGridBuilderTest, TwinsBesideTheEndsOfSidesNear1e6GiveTheDelaunayTriangulation) {
    const CrowdedSurvey survey{"twins beside an end", TwinsBesideAnEnd, 1e6};
    const int32_t cases = testsupport::RandomCaseCount(4);
    for (int32_t k = 0; k < cases; ++k) {
        for (bool reversed : {false, true}) {
            BuildCrowdedSurvey(survey, 7 + static_cast<uint32_t>(k), reversed);
            PrepareAndBuild();
            ExpectDelaunay((std::string(reversed ? "reversed, " : "") + "seed " + std::to_string(7 + k)).c_str());
        }
    }
}

namespace {
// A survey whose crowded cells hold what could part the sub-cell search from a plain one:
// a cluster of thousands of points in one or two cells with twins and neighbours a
// micrometre to a millimetre apart, a small lattice (cocircular fours) with some nodes a hair
// off, a cluster pressed onto an outline side with points on it and a hair beside it, and a
// notch of the outline cut into the cluster. Near 1e6 m on odd seeds.
void CrowdedTieSurvey(uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double offset = seed % 2 == 1 ? 1e6 : 0.0;
    const double low = offset - 1, high = offset + 1001;
    auto add = [&](double x, double y) { return AddPoint(offset + x, offset + y); };
    for (int32_t i = 0; i < 150; ++i) add(1000 * unit(rng), 1000 * unit(rng));
    // The grid has 400 cells a side here: 2.5 m.
    const double cx = 300 + 400 * unit(rng), cy = 300 + 400 * unit(rng);
    std::normal_distribution<double> spread(0.0, 0.3 + 2 * unit(rng));
    std::vector<std::array<double, 2>> cluster;
    for (int32_t i = 0; i < 2000; ++i) cluster.push_back({cx + spread(rng), cy + spread(rng)});
    for (size_t i = 0; i < 2000; i += 9) {
        const double gap = unit(rng) < 0.3 ? 0.0 : std::pow(10.0, -6 + 3 * unit(rng));
        const double angle = 6.283185307179586 * unit(rng);
        cluster.push_back({cluster[i][0] + gap * std::cos(angle), cluster[i][1] + gap * std::sin(angle)});
    }
    for (const auto& p : cluster) add(p[0], p[1]);
    const double step = 0.05 + 0.2 * unit(rng);
    const double lx = cx + 4 * unit(rng) - 2, ly = cy + 4 * unit(rng) - 2;
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t c = 0; c < 16; ++c) {
            const double hair = unit(rng) < 0.2 ? testsupport::LogUniformHair(unit(rng) * 0.5) : 0.0;
            add(lx + r * step + hair, ly + c * step);
        }
    }
    // A clean lattice filling a cell or two, where most sides meet four points on one circle.
    const double gx = 100 + 150 * unit(rng), gy = 100 + 800 * unit(rng), gridStep = 0.05 + 0.05 * unit(rng);
    for (int32_t r = 0; r < 30; ++r)
        for (int32_t c = 0; c < 30; ++c) add(gx + r * gridStep, gy + c * gridStep);
    // Pressed onto the side x = 0 (1 m inside the outline), points on the outline's own side x = -1.
    const double sy = 200 + 600 * unit(rng);
    for (int32_t i = 0; i < 800; ++i) {
        const double y = sy + spread(rng);
        const double draw = unit(rng);
        // A hair of 1e-15 to 1e-12 lies within the rounding of the side test near the line.
        const double hair = std::pow(10.0, -15 + 3 * unit(rng));
        if (draw < 0.4) add(0.0, y);
        else if (draw < 0.45) add(hair, y);
        else if (draw < 0.65) add(-1.0, y);
        else if (draw < 0.67) add(-1.0 + hair, y);
        else if (draw < 0.7) add(-1.0 + testsupport::LogUniformHair(unit(rng)), y);
        else add(std::fabs(spread(rng)), y);
    }
    // The notch: from the bottom side up to just short of the cluster's centre.
    const double tip = cy - 0.5 - unit(rng);
    SetOutline({AddPoint(low, low), AddPoint(low, high), AddPoint(high, high), AddPoint(high, low),
                AddPoint(offset + cx + 3, low), AddPoint(offset + cx + 0.1, offset + tip),
                AddPoint(offset + cx - 3, low)});
}

// The records of the TIN, in their order.
std::vector<std::array<int32_t, 4>> TinRecords() {
    std::vector<std::array<int32_t, 4>> records;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& e = g_tinEdges[i];
        records.push_back({e.a, e.b, e.apexBack, e.apexSearch});
    }
    return records;
}

std::vector<std::array<int32_t, 4>> BuildRecords(uint32_t seed, bool subCells) {
    InitDataModel();
    CrowdedTieSurvey(seed);
    SetTinGridSubCells(subCells);
    PrepareAndBuild();
    SetTinGridSubCells(true);
    return TinRecords();
}
}  // namespace

// The crowded cells are searched through their sub-cells, in another order and with other
// tests than a cell searched point by point: each side must still get the plain search's
// apex, so the records and their order are the same.
TEST_F(TinGridBuilderTest, SubCellSearchGivesTheRecordsOfThePlainSearch) {
    const int32_t cases = testsupport::RandomCaseCount(2);
    for (int32_t k = 0; k < cases; ++k) {
        const uint32_t seed = 31 + static_cast<uint32_t>(k);
        const std::vector<std::array<int32_t, 4>> plain = BuildRecords(seed, false);
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << "seed " << seed;
        const std::vector<std::array<int32_t, 4>> split = BuildRecords(seed, true);
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << "seed " << seed;
        ASSERT_EQ(split.size(), plain.size()) << "seed " << seed;
        const auto differ = std::mismatch(split.begin(), split.end(), plain.begin());
        EXPECT_TRUE(differ.first == split.end())
            << "seed " << seed << ": record " << (differ.first - split.begin()) + 1 << " of " << split.size();
    }
}

TEST_F(TinGridBuilderTest, NearlyStraightTrianglesOnAnOutlineSideKeepTheirCirclesOnTheGrid) {
    // 201 nodes of the Jacksboro grid along a diagonal, and the outline side joining its
    // ends: the rounded coordinates put the nodes a few hundredths of a millimetre off the
    // side, so their triangles with it have circles of some 1e12 m. With a duplicate
    // tolerance below that offset they are ordinary points, not outline points.
    const int32_t columns = 403;
    auto node = [&](int32_t r, int32_t c) { return r * columns + c + 1; };
    ASSERT_EQ(LoadRndPoints(JacksboroFile("jacksboro_grid.RND")), 344 * columns);
    for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].invalid = 1;
    for (int32_t r = 0; r <= 200; ++r) WritePoints()[node(r, r)].invalid = 0;
    WritePoints()[node(200, 0)].invalid = 0;
    SetOutline({node(0, 0), node(200, 200), node(200, 0)});
    struct KeepTolerance {
        double saved = g_dupTolerance;
        ~KeepTolerance() { g_dupTolerance = saved; }
    } keep;
    g_dupTolerance = 1e-6;
    PrepareAndBuild();
    ExpectDelaunay("diagonal");
}

TEST_F(TinGridBuilderTest, FourCoCircularPointsTakeTheCandidateLeaningTowardsB) {
    SetOutline({AddPoint(0, 0), AddPoint(0, 10), AddPoint(10, 10), AddPoint(10, 0)});
    PrepareAndBuild();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    // Record 1 runs from outline vertex 1 to 2; of the two far corners the one next to
    // vertex 2 wins, so the diagonal joins vertices 1 and 3.
    const std::set<std::pair<int32_t, int32_t>> edges = TinEdgeSet();
    EXPECT_EQ(edges.size(), 5u);
    EXPECT_TRUE(edges.count(Edge(g_outline[1], g_outline[3])));
}

TEST_F(TinGridBuilderTest, TieToleranceComesFromTheDuplicateToleranceForOneBuild) {
    EXPECT_DOUBLE_EQ(TinEpsilonForDupTolerance(0.001), 2e-7);
    EXPECT_NEAR(TinEpsilonForDupTolerance(0.01), 0.0105 * std::pow(0.08, 4), 1e-20);
    EXPECT_NEAR(TinEpsilonForDupTolerance(0.01), 4.3e-7, 0.01e-7);

    RandomSquare(2000, 5);
    g_dupTolerance = 0.01;
    double during = 0;
    SetLongLoopPollInterval(0);
    SetHeadlessPumpCallback([&] { during = g_tinEpsilon; });
    PrepareAndBuild();
    g_dupTolerance = 0.001;
    EXPECT_NEAR(during, 4.3008e-7, 1e-12);
    EXPECT_DOUBLE_EQ(g_tinEpsilon, 2e-7);
    EXPECT_DOUBLE_EQ(g_tinEpsilonSquared, 4e-14);
    EXPECT_DOUBLE_EQ(g_tinEpsilonNegative, -2e-7);
}

TEST_F(TinGridBuilderTest, AnOutlineWithARepeatedVertexIsRefusedAndTheTinKept) {
    RandomSquare(500, 9);
    PrepareAndBuild();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    const int32_t edges = g_tinEdgeCount;
    const int32_t repeated = g_outline[2];
    g_outline.Insert(3, repeated);
    ClearRecordedMessages();
    BuildTinGrid();
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kNothingDone);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "外周に重複点があります");
    EXPECT_EQ(g_pickedPoint, repeated);
    EXPECT_EQ(g_tinEdgeCount, edges);
    EXPECT_EQ(g_tinPresent, -1);
    EXPECT_EQ(CheckTin().openRecords, 0);
}

TEST_F(TinGridBuilderTest, CompletionReportsAndClearsTheOutsideBytes) {
    RandomSquare(300, 11);
    const int32_t far = AddPoint(5000, 5000);
    PrepareAndBuild();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text.rfind("三角網作成終了 ", 0), 0u);
    EXPECT_NE(RecordedMessages()[0].text.find(std::to_string(g_tinEdgeCount) + " ライン"), std::string::npos);
    EXPECT_EQ(StatusText(), " " + std::to_string(g_tinEdgeCount) + " ライン作成");
    for (int32_t p = 1; p <= g_pointCount; ++p) ASSERT_EQ(g_points[p].outside, 0) << p;
    EXPECT_FALSE(TinEdgeSet().count(Edge(far, g_outline[1])));
    EXPECT_EQ(g_pickedPoint, 0);
    EXPECT_EQ(g_progressWnd, nullptr);

    // Quiet (host requests) and in the partial-TIN sub-state: no box.
    InitDataModel();
    ClearRecordedMessages();
    RandomSquare(300, 12);
    g_quietMode = 1;
    PrepareAndBuild();
    g_quietMode = 0;
    EXPECT_TRUE(RecordedMessages().empty());
    InitDataModel();
    RandomSquare(300, 13);
    g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
    PrepareAndBuild();
    g_outlineEditState = 0;
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(StatusText(), "");
    for (int32_t p = 1; p <= g_pointCount; ++p) ASSERT_NE(g_points[p].outside, 2) << p;
}

TEST_F(TinGridBuilderTest, QStopsAfterConfirmationLeavingNoTin) {
    RandomSquare(3000, 21);
    SetLongLoopPollInterval(0);
    // Q held from before the start and never let go asks nothing; each new press asks once.
    SetHeadlessKeyDown('Q', true);
    QueueMessageAnswer(msg::kIdCancel);
    QueueMessageAnswer(msg::kIdCancel);
    QueueMessageAnswer(msg::kIdOk);
    bool busyInside = false;
    std::string firstLine;
    int pumps = 0;
    SetHeadlessPumpCallback([&] {
        busyInside = IsBusy();
        firstLine = LastHeadlessProgressTexts().firstLine;
        if (++pumps % 100 == 0) TapKey('Q');
    });
    PrepareAndBuild();
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped);
    EXPECT_GE(pumps, 300) << "asked before the third press";
    ASSERT_EQ(RecordedMessages().size(), 3u);
    for (const RecordedMessage& m : RecordedMessages()) EXPECT_EQ(m.text, "三角網計算を中止してよろしいですか");
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(firstLine.rfind("作成ライン数 ", 0), 0u);
    EXPECT_FALSE(IsBusy());
    EXPECT_EQ(g_progressWnd, nullptr);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_tinEdges[1].a, -1);
    EXPECT_EQ(g_tinEdges[1].apexSearch, -1);
    EXPECT_EQ(g_pickedPoint, 0);
    EXPECT_EQ(g_redrawMask, -1);
    for (int32_t p = 1; p <= g_pointCount; ++p) ASSERT_NE(g_points[p].outside, 2) << p;
}

TEST_F(TinGridBuilderTest, QAfterTheLeftButtonShowedTheTinPutsThePreviousTinBack) {
    RandomSquare(3000, 22);
    const PreviousTin previous;
    SetLongLoopPollInterval(0);
    int polls = 0;
    SetHeadlessPumpCallback([&] {
        ++polls;
        if (polls == 200) SetHeadlessKeyDown(key::kMouseLeft, true);
        if (polls == 201) {
            EXPECT_EQ(g_tinPresent, -1);
            EXPECT_EQ(g_showTin, -1);
            EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
            // The points finished so far are marked as such while the TIN is shown.
            std::set<int32_t> open;
            for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
                if (g_tinEdges[r].apexSearch != 0) continue;
                open.insert(g_tinEdges[r].a);
                open.insert(g_tinEdges[r].b);
            }
            int32_t finished = 0;
            for (int32_t p = 1; p <= g_pointCount; ++p) {
                if (g_points[p].outside != 2) continue;
                ++finished;
                EXPECT_EQ(open.count(p), 0u) << p;
            }
            EXPECT_GT(finished, 0);
            SetHeadlessKeyDown(key::kMouseLeft, false);
        }
        if (polls == 400) SetHeadlessKeyDown('Q', true);
    });
    QueueMessageAnswer(msg::kIdOk);
    PrepareAndBuild();
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped);
    EXPECT_EQ(LastHeadlessProgressTexts().note, "       0 秒経過");
    // The part shown while building is not a TIN: the one from before comes back.
    previous.ExpectBack();
    for (int32_t p = 1; p <= g_pointCount; ++p) ASSERT_NE(g_points[p].outside, 2) << p;
}

TEST_F(TinGridBuilderTest, AFailedEnlargementOfTheEdgeBlockStopsAtTheLimit) {
    // 20000 points need about 60000 records, more than the 40000 the block starts with.
    RandomSquare(20000, 31);
    const PreviousTin previous;
    InjectAllocationFailures(0, 1000);
    PrepareAndBuild();
    InjectAllocationFailures(-1, 0);
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kLimit);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "作成ラインが制限を越えました。\n計算を終了します。");
    EXPECT_EQ(g_tinEdgeCapacity, kStartTinEdgeCapacity);
    previous.ExpectBack();
    for (int32_t p = 1; p <= g_pointCount; ++p) ASSERT_NE(g_points[p].outside, 2) << p;
}

// A rebuild writes its records over those of the TIN before it and clears what lies
// beyond its end record, whatever was left there.
TEST_F(TinGridBuilderTest, ARebuildOfFewerPointsLeavesNothingBeyondItsEndRecord) {
    RandomSquare(20000, 33);
    PrepareAndBuild();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    const int32_t size = g_tinEdgesBlock.Size();
    std::memset(static_cast<void*>(WriteTinEdges().Data() + g_tinEdgeCount + 2), 0x5a,
                sizeof(TinEdge) * static_cast<size_t>(size - g_tinEdgeCount - 2));
    for (int32_t p = 1; p <= 20000; p += 2) WritePoints()[p].invalid = 1;
    ClearRecordedMessages();
    PrepareAndBuild();
    ExpectDelaunay("every other point");
    ASSERT_EQ(g_tinEdgesBlock.Size(), size);
    const TinEdge zero{};
    for (int32_t r = g_tinEdgeCount + 2; r < size; ++r)
        ASSERT_EQ(std::memcmp(&g_tinEdges[r], &zero, sizeof zero), 0) << r;
}

TEST_F(TinGridBuilderTest, FiveRecordsPerPointIsTheLimit) {
    // Three points and an outline that goes round them six times: 18 sides, more than five
    // records per point before the first triangle. Only an outline that passes its vertices
    // again has more sides than points, and one that runs along itself there is refused
    // before any record is made.
    const int32_t a = AddPoint(0, 0), b = AddPoint(0, 10), c = AddPoint(10, 0);
    std::vector<int32_t> ring;
    for (int k = 0; k < 6; ++k) ring.insert(ring.end(), {a, c, b});
    SetOutline(ring);
    BuildTinGrid();
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kNothingDone);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "外周に重複点があります");
    // No TIN before, none after.
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_tinEdges[1].a, -1);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_progressWnd, nullptr);
}

TEST_F(TinGridBuilderTest, ASideWithoutCandidateStopsAndPutsThePreviousTinBack) {
    // Three points on one line: no side has a point on its inner side.
    const int32_t a = AddPoint(0, 0), b = AddPoint(10, 0), c = AddPoint(20, 0);
    SetOutline({a, b, c});
    const PreviousTin previous;
    PrepareAndBuild();
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kNoCandidate);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text.rfind("失敗しました。\n ", 0), 0u);
    EXPECT_NE(RecordedMessages()[0].text.find(" 間で停止"), std::string::npos);
    previous.ExpectBack();
    EXPECT_NE(g_pickedPoint, 0) << "the side where it stopped stays marked";
    EXPECT_EQ(g_progressWnd, nullptr);
}

TEST_F(TinGridBuilderTest, AMessagePassedOnWhileBuildingCannotStartASecondBuild) {
    RandomSquare(2000, 41);
    SetLongLoopPollInterval(0);
    int nested = 0;
    SetHeadlessPumpCallback([&] {
        if (nested++ < 3) BuildTinGrid();
    });
    PrepareAndBuild();
    ExpectDelaunay("outer build");
}

namespace {
// A survey drawn at the places where the Delaunay apex and the search could part: twins a
// micrometre to a millimetre apart, a lattice whose fours lie on one circle (some nodes a
// hair off), collinear runs, points on an outline side and a hair to either side of it, a
// notch of the outline reaching into the points; around 0, 1e6 or 1e7 by the case.
void ApexEdgeSurvey(std::mt19937_64& rng, double offset) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double size = 200;
    auto add = [&](double x, double y) { return AddPoint(offset + x, offset + y); };
    for (int32_t i = 0; i < 400; ++i) {
        const double x = size * unit(rng), y = size * unit(rng);
        add(x, y);
        if (unit(rng) < 0.1) {
            const double gap = std::pow(10.0, -6 + 3 * unit(rng)), angle = 6.283185307179586 * unit(rng);
            add(x + gap * std::cos(angle), y + gap * std::sin(angle));
        }
    }
    const double step = 0.5 + 3 * unit(rng);
    const double lx = 20 + 100 * unit(rng), ly = 20 + 100 * unit(rng);
    const double hairShare = unit(rng) < 0.5 ? 0.0 : 0.2;
    for (int32_t r = 0; r < 12; ++r)
        for (int32_t c = 0; c < 12; ++c)
            add(lx + r * step + (unit(rng) < hairShare ? testsupport::DrawHairOffset(rng) : 0.0), ly + c * step);
    // A collinear run, slanted, and one along an axis.
    const double rx = 10 + 150 * unit(rng), ry = 10 + 150 * unit(rng), slope = unit(rng);
    for (int32_t i = 0; i < 40; ++i) {
        add(rx + i * 0.7, ry + i * 0.7 * slope);
        add(rx + i * 0.9, ry + 15);
    }
    // On the side x = -1 of the outline, a hair inside it, and near it.
    for (int32_t i = 0; i < 60; ++i) {
        const double y = size * unit(rng), draw = unit(rng);
        if (draw < 0.4) add(-1.0, y);
        else if (draw < 0.7) add(-1.0 + testsupport::LogUniformHair(unit(rng)), y);
        else add(-1.0 + unit(rng), y);
    }
    // The notch from the top side down into the points, with points on and beside its sides.
    const double nx = 50 + 100 * unit(rng), depth = 40 + 100 * unit(rng);
    for (int32_t i = 1; i < 20; ++i) {
        const double t = i / 20.0;
        add(nx - 5 + 5 * t, size + 1 - (size + 1 - depth) * t);
        add(nx - 5 + 5 * t + testsupport::DrawHairOffset(rng), size + 1 - (size + 1 - depth) * t);
    }
    SetOutline({AddPoint(offset - 1, offset - 1), AddPoint(offset - 1, offset + size + 1),
                AddPoint(offset + nx - 5, offset + size + 1), AddPoint(offset + nx, offset + depth),
                AddPoint(offset + nx + 5, offset + size + 1), AddPoint(offset + size + 1, offset + size + 1),
                AddPoint(offset + size + 1, offset - 1)});
}

// Straight survey edges 1 m inside the outline, two along the axes and one slanted beside
// a cut corner: each outline corner before them is a neighbour of hundreds of their points
// in the triangulation and the apex of as many sides. Points a hair off the edges, on the
// corner's circles through two edge points (integer places: (0, 2k), (0, 2k + 2) and
// (-1, -1) share a circle with (-1, 2k + 3)), and a lattice near the corner tie with it; so
// do points with a row of neighbours.
void FanSurvey(std::mt19937_64& rng, double offset) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double size = 300;
    auto add = [&](double x, double y) { return AddPoint(offset + x, offset + y); };
    for (int32_t i = 0; i < 200; ++i) add(size * unit(rng), 260 + 40 * unit(rng));
    // Three points 81 m apart below a row of 201, each the apex of the 80 sides above it: the
    // sides above the midways (x = 109.5 and 190.5) have two apexes on one circle, or a hair
    // off it. A sparse row further down hides what lies below from them. The same above the
    // row: the sides on it face one way or the other.
    for (int32_t x = 50; x <= 250; ++x) add(x, 150);
    const double hair = unit(rng) < 0.5 ? 0.0 : testsupport::LogUniformHair(unit(rng));
    for (const double side : {-1.0, 1.0}) {
        for (int32_t x = 50; x <= 250; x += 10) add(x, 150 + 100 * side);
        add(69, 150 + 40 * side);
        add(150 + hair * side, 150 + 40 * side);
        add(231, 150 + 40 * side);
    }
    const double step = 0.5 + unit(rng);
    for (double t = 0; t <= size; t += step) {
        const double hair = unit(rng) < 0.1 ? testsupport::LogUniformHair(unit(rng)) : 0.0;
        add(hair, t);
        const double off = unit(rng) < 0.1 ? testsupport::DrawHairOffset(rng) : 0.0;
        add(t, off);
    }
    for (int32_t k = 0; k < 150; k += 1 + static_cast<int32_t>(5 * unit(rng))) {
        add(0, 2.0 * k);
        add(-1, 2.0 * k + 3);
    }
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) add(-0.9 + 0.25 * r, -0.9 + 0.25 * c);
    // The cut corner's side runs from (150, 301) to (301, 150); the edge 1 m inside it.
    for (double t = 0; t <= 150; t += step) {
        const double hair = unit(rng) < 0.2 ? testsupport::LogUniformHair(unit(rng)) : 0.0;
        add(150 + t - 0.7071, 300 - t - 0.7071 + hair);
    }
    SetOutline({AddPoint(offset - 1, offset - 1), AddPoint(offset - 1, offset + size + 1),
                AddPoint(offset + 150, offset + size + 1), AddPoint(offset + size + 1, offset + 150),
                AddPoint(offset + size + 1, offset - 1)});
}

// The records of a build of the survey `draw` makes, its apexes from `source`.
template <typename Draw>
std::vector<std::array<int32_t, 4>> BuildApexRecords(Draw draw, double dupTolerance, TinGridApex source) {
    InitDataModel();
    draw();
    g_dupTolerance = dupTolerance;
    SetTinGridApex(source);
    PrepareAndBuild();
    SetTinGridApex(TinGridApex::kBySurvey);
    g_dupTolerance = 0.001;
    return TinRecords();
}
}  // namespace

// Most sides take the apex of their Delaunay triangle without a search: each must be the
// point the search takes, ties and points beside the outline included, so the records and
// their order are those of the search alone.
TEST_F(TinGridBuilderTest, DelaunayApexGivesTheRecordsOfTheSearch) {
    const int32_t cases = testsupport::RandomCaseCount(6);
    for (int32_t k = 0; k < cases; ++k) {
        const uint64_t seed = 71 + static_cast<uint64_t>(k);
        const double offset = std::array<double, 3>{0.0, 1e6, 1e7}[k % 3];
        const double dupTolerance = k % 2 == 0 ? 0.001 : 0.0;
        auto edges = [&] {
            std::mt19937_64 rng(seed);
            ApexEdgeSurvey(rng, offset);
        };
        auto crowded = [&] { CrowdedTieSurvey(static_cast<uint32_t>(seed)); };
        auto fans = [&] {
            std::mt19937_64 rng(seed);
            FanSurvey(rng, offset);
        };
        for (int32_t survey = 0; survey < 3; ++survey) {
            const std::string what = std::string(std::array<const char*, 3>{"edges", "crowded ties", "fans"}[survey]) +
                                     ", seed " + std::to_string(seed) +
                                     (survey != 1 ? " at " + std::to_string(offset) : "") +
                                     ", duplicate tolerance " + std::to_string(dupTolerance);
            std::vector<std::array<int32_t, 4>> searched, taken;
            auto build = [&](TinGridApex source) {
                if (survey == 0) return BuildApexRecords(edges, dupTolerance, source);
                if (survey == 1) return BuildApexRecords(crowded, dupTolerance, source);
                return BuildApexRecords(fans, dupTolerance, source);
            };
            searched = build(TinGridApex::kSearch);
            ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << what;
            taken = build(TinGridApex::kDelaunay);
            ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << what;
            ASSERT_EQ(taken.size(), searched.size()) << what;
            const auto differ = std::mismatch(taken.begin(), taken.end(), searched.begin());
            EXPECT_TRUE(differ.first == taken.end())
                << what << ": record " << (differ.first - taken.begin()) + 1 << " of " << taken.size();
        }
    }
}
