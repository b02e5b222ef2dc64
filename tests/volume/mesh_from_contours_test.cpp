#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <random>

#include "contour/contour_files.h"
#include "model/progress.h"
#include "platform/input.h"
#include "shell/work_files.h"
#include "volume/mesh_data.h"
#include "volume/mesh_from_contours.h"
#include "volume/mesh_from_tin.h"
#include "volume/mesh_volume.h"
#include "mesh_test_support.h"
#include "contour_mesh_fixture.h"
#include "volume_test_support.h"
#include "../support/random_count.h"

using namespace voltest;

namespace {

using Polyline = std::vector<std::pair<double, double>>;

class MeshFromContours : public ContourMeshFixture {
protected:
    MeshFromContours() : ContourMeshFixture("mesh_contours") {}

public:
    // Writes contour lines (level, vertices) as the contour line file.
    void WriteContours(const std::vector<std::pair<double, Polyline>>& lines) {
        std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (const auto& [level, vertices] : lines) {
            ASSERT_TRUE(WriteContourRecord(f, {kContourCodeStraight, level, static_cast<double>(vertices.size())}));
            for (const auto& [x, y] : vertices) ASSERT_TRUE(WriteContourRecord(f, {0, x, y}));
        }
        std::fclose(f);
    }
};

void SetMesh(double x0, double y0, double rotation, double length, double width, double pitch) {
    g_meshOriginX = x0;
    g_meshOriginY = y0;
    g_meshRotation = rotation;
    g_meshLength = length;
    g_meshWidth = width;
    g_meshPitchLength = g_meshPitchWidth = pitch;
    g_meshAreaDefined = 1;
}

using meshtest::Node;

// Contours of the plane z = 100 + 0.1 x + 0.05 y: straight lines, one per metre of level.
std::vector<std::pair<double, Polyline>> PlaneContours() {
    std::vector<std::pair<double, Polyline>> lines;
    for (int level = 60; level <= 160; ++level) {
        // 0.1 x + 0.05 y = level - 100, from y = -600 to y = 600.
        auto x = [&](double y) { return (level - 100 - 0.05 * y) / 0.1; };
        lines.push_back({static_cast<double>(level), {{x(-600), -600}, {x(0), 0}, {x(600), 600}}});
    }
    return lines;
}

TEST_F(MeshFromContours, ContoursOfAPlaneGiveThePlane) {
    auto plane = [](double x, double y) { return 100 + 0.1 * x + 0.05 * y; };
    WriteContours(PlaneContours());
    struct Case {
        int32_t method;
        double rotation;
    } const cases[] = {{kContourStraight, 0}, {kContourStraight, 30}, {kContourCurve, 0}, {kContourCurve, 125}};
    for (const Case& k : cases) {
        SetMesh(-50, -80, k.rotation, 100, 60, 10);
        ASSERT_EQ(CalcMeshFromContours(k.method, kMissingGiven, -1, 0), 0) << k.method << " " << k.rotation;
        EXPECT_EQ(g_meshElevationsDone, 1);
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            const MeshNode& n = g_meshNodes.Data()[i];
            ASSERT_EQ(n.valid, 1) << i;
            EXPECT_NEAR(n.z, plane(n.x, n.y), 0.0005 + 1e-9) << k.method << " " << k.rotation << " node " << i;
        }
    }
}

// Extents of a whole number of decimal pitches whose sum in doubles runs a hair past the
// typed extent (12 x 0.1 is 1.2000000000000002, 100 x 1.1 is 110.00000000000001), and random
// decimal pitches (up to three decimals) times 1 to 40: the far row is a row of the grid and
// takes the plane from the contours like the others. Witness: the count in whole thousandths.
// A row line reaches 1000 pitches beyond the mesh, so at pitches of a few millimetres the
// plane's contours, 10 m apart along a row, may bracket only some nodes: a node is taken
// exactly when the reach holds a contour on each side of it (a closed form of the plane),
// and is missing when every contour in the reach lies on one side of it.
TEST_F(MeshFromContours, TheFarRowOfWholeDecimalPitchesTakesThePlane) {
    auto plane = [](double x, double y) { return 100 + 0.1 * x + 0.05 * y; };
    WriteContours(PlaneContours());
    struct Case {
        double extent, pitch;
        int32_t lines;
    };
    std::vector<Case> cases{{1.2, 0.1, 13}, {110, 1.1, 101}, {0.3, 0.1, 4}, {25.5, 8.5, 4}, {0.072, 0.002, 37}};
    std::mt19937_64 rng(86112);
    for (int32_t n = 0; n < testsupport::RandomCaseCount(12); ++n) {
        const int64_t scale = std::array<int64_t, 3>{100, 10, 1}[rng() % 3];
        const int64_t pitch = scale * (1 + static_cast<int64_t>(rng() % (5000 / scale)));
        const int64_t count = 1 + static_cast<int64_t>(rng() % 40);
        char text[2][32];
        std::snprintf(text[0], sizeof text[0], "%.3f", static_cast<double>(pitch * count) / 1000);
        std::snprintf(text[1], sizeof text[1], "%.3f", static_cast<double>(pitch) / 1000);
        cases.push_back({std::strtod(text[0], nullptr), std::strtod(text[1], nullptr), static_cast<int32_t>(count + 1)});
    }
    for (const auto& k : cases) {
        SetMesh(-50, -80, 0, k.extent, k.extent, k.pitch);
        ASSERT_EQ(CalcMeshFromContours(kContourStraight, kMissingGiven, -1, 0), 0) << k.extent;
        ASSERT_EQ(g_meshRows, k.lines);
        ASSERT_EQ(g_meshColumns, k.lines);
        // Along row r the contour of level L crosses at x = 10 L - 960 - (r - 1) pitch / 2.
        const long double far = 1000.0L * k.pitch, reachLow = -50 - far, reachHigh = -50 + k.extent + far;
        constexpr long double kMargin = 0.001;  // beyond the crossings' tolerances
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            const MeshNode& n = g_meshNodes.Data()[i];
            const long double x = -50 + (n.column - 1) * static_cast<long double>(k.pitch);
            int32_t inside = 0;
            bool below = false, above = false, nearNode = false, nearReach = false, before = false, after = false;
            for (int level = 60; level <= 160; ++level) {
                const long double at = 10.0L * level - 960 - (n.row - 1) * static_cast<long double>(k.pitch) / 2;
                if (at < reachLow - kMargin || at > reachHigh + kMargin) continue;
                nearReach |= at < reachLow + kMargin || at > reachHigh - kMargin;
                nearNode |= std::fabs(at - x) <= kMargin;
                before |= at < x;
                after |= at > x;
                if (at < reachLow + kMargin || at > reachHigh - kMargin) continue;
                ++inside;
                below |= at <= x;
                above |= at >= x;
            }
            // A node with a contour of the reach on each side (or on one of two) is taken; a
            // node with every contour of the reach on one side is missing; rounding may
            // decide the rest.
            const bool taken = below && above && inside >= 2;
            const bool missing = !nearNode && !nearReach && !(before && after);
            if (taken) {
                ASSERT_EQ(n.valid, 1) << k.extent << " node " << n.column << "," << n.row;
            } else if (missing) {
                ASSERT_EQ(n.valid, 0) << k.extent << " node " << n.column << "," << n.row;
            }
            if (n.valid) {
                EXPECT_NEAR(n.z, plane(n.x, n.y), 0.0005 + 1e-9) << k.extent << " node " << n.column << "," << n.row;
            }
        }
    }
}

TEST_F(MeshFromContours, NodesWithoutAPlanHaveTheirPlanElevationOnTheGround) {
    WriteContours(PlaneContours());
    SetMesh(-50, -80, 30, 100, 60, 10);
    ASSERT_EQ(CalcMeshFromContours(kContourStraight, kMissingGiven, -1, 0), 0);
    for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
        const MeshNode& n = g_meshNodes.Data()[i];
        ASSERT_EQ(n.planSource, 0);
        ASSERT_EQ(n.planZ, n.z) << "node " << i;
    }
    const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    EXPECT_EQ(run.cut, 0);
    EXPECT_EQ(run.fill, 0);
}

TEST_F(MeshFromContours, RowsWithOneCrossingAreMissing) {
    // A long contour across every row line, and a short one across row line 1 only.
    WriteContours({{10, {{50, -100}, {50, 100}}}, {20, {{-50, -5}, {-50, 5}}}});
    SetMesh(-100, 0, 0, 200, 40, 20);
    ASSERT_EQ(CalcMeshFromContours(kContourStraight, kMissingGiven, 99, 0), 0);
    EXPECT_EQ(Node(1, 1).valid, 0);  // x = -100 lies before the first crossing (x = -50)
    EXPECT_EQ(Node(4, 1).valid, 1);  // x = -40 lies between x = -50 and x = 50
    EXPECT_NEAR(Node(4, 1).z, 20 - 10 * 10.0 / 100, 1e-9);
    for (int32_t r = 2; r <= g_meshRows; ++r)
        for (int32_t c = 1; c <= g_meshColumns; ++c) {
            EXPECT_EQ(Node(c, r).valid, 0);
            EXPECT_EQ(Node(c, r).z, 99);
        }
}

TEST_F(MeshFromContours, FailuresAreReportedAndKeepTheEarlierElevations) {
    struct Case {
        const char* what;
        std::function<void(MeshFromContours*)> prepare;
        std::string message;
        int32_t elevationsDone;  // a failed run changes nothing
    } const cases[] = {
        {"no crossing", [](MeshFromContours* t) { t->WriteContours({{10, {{-1000, 500}, {1000, 500}}}}); },
         kNoContourCrossingsMessage, 1},
        {"no contour file", [](MeshFromContours*) { g_contourLinesPath = "/nonexistent/lines.bin"; },
         "等高線データファイルが見つかりません。", 1},
        {"no work file",
         [](MeshFromContours* t) {
             t->WriteContours(PlaneContours());
             g_tempPath4 = "/nonexistent/folder/work.$$$";
         },
         "作業ファイルを作成できません。\n/nonexistent/folder/work.$$$", 1},
    };
    for (const Case& k : cases) {
        ClearRecordedMessages();
        SetWorkFilePaths();
        k.prepare(this);
        SetMesh(0, 0, 0, 100, 60, 20);
        g_meshElevationsDone = 1;
        EXPECT_EQ(CalcMeshFromContours(kContourStraight, kMissingGiven, 0, 0), -1) << k.what;
        EXPECT_EQ(g_meshElevationsDone, k.elevationsDone) << k.what;
        ASSERT_EQ(RecordedMessages().size(), 1u) << k.what;
        EXPECT_EQ(RecordedMessages()[0].text, k.message);
    }
}

TEST_F(MeshFromContours, NodeBlockThatCannotGrowKeepsTheMesh) {
    WriteContours(PlaneContours());
    SetMesh(-50, -80, 0, 100, 60, 10);
    ASSERT_EQ(CalcMeshFromContours(kContourStraight, kMissingGiven, 0, 0), 0);
    const double z = Node(11, 7).z;
    g_meshPitchLength = g_meshPitchWidth = 0.5;
    InjectAllocationFailures(0, 1);
    EXPECT_EQ(CalcMeshFromContours(kContourStraight, kMissingGiven, 0, 0), -1);
    EXPECT_EQ(g_meshColumns, 11);
    EXPECT_EQ(g_meshRows, 7);
    EXPECT_EQ(g_meshNodeCount, 77);
    EXPECT_EQ(Node(11, 7).z, z);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, kMeshMemoryMessage);
}

TEST_F(MeshFromContours, StopDuringTheFirstPassLeavesNoHalfComputedNodes) {
    WriteContours(PlaneContours());
    SetMesh(-50, -80, 0, 100, 60, 10);
    int pumps = 0;
    SetHeadlessPumpCallback([&] {
        if (++pumps == 5) SetHeadlessKeyDown(kStopKey, true);
    });
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(CalcMeshFromContours(kContourCurve, kMissingGiven, 7, 1), -1);
    EXPECT_EQ(g_meshElevationsDone, 0);
    EXPECT_TRUE(g_meshNodes.Empty());
    EXPECT_EQ(g_meshNodeCount, 0);
    EXPECT_FALSE(std::filesystem::exists(g_tempPath4));
}

std::vector<ContourCrossing> List(std::initializer_list<std::pair<double, double>> records) {
    std::vector<ContourCrossing> list(1);
    for (const auto& [d, z] : records) list.push_back({d, z, 1});
    return list;
}

TEST_F(MeshFromContours, StraightInterpolationOnTheLine) {
    // Records out of order are sorted first; a vertex at the first node gives +0 and -0.
    std::vector<ContourCrossing> list = List({{20, 12}, {-0.0, 10}, {0.0, 10}, {-30, 7}, {50, 15}});
    SortCrossingsByDistance(list, 5);
    for (int i = 1; i < 5; ++i) EXPECT_LE(list[i].distance, list[i + 1].distance);
    struct Case {
        double s;
        int32_t found;
        double z;
    } const cases[] = {{0, 1, 10}, {10, 1, 11}, {20, 1, 12}, {35, 1, 13.5}, {-15, 1, 8.5}, {-31, 0, 0}, {51, 0, 0}};
    for (const Case& k : cases) {
        double z = -1;
        EXPECT_EQ(InterpolateOnLineStraight(list, 5, k.s, &z), k.found) << k.s;
        EXPECT_NEAR(z, k.z, 1e-12) << k.s;
    }
}

TEST_F(MeshFromContours, CurveInterpolationStaysInsideTheListAndTheBand) {
    // Three records on the parabola z = d^2 / 100: the stencil has only three points, and
    // the polynomial through them is the parabola.
    const std::vector<ContourCrossing> three = List({{0, 0}, {10, 1}, {20, 4}});
    double z = -1;
    struct Case {
        double s, z;
    } const cases[] = {{5, 0.25}, {15, 2.25}, {0, 0}, {20, 4}};
    for (const Case& k : cases) {
        EXPECT_EQ(InterpolateOnLineCurve(three, 3, k.s, 1, &z), 1);
        EXPECT_NEAR(z, k.z, 1e-12) << k.s;
    }
    // A row line through a contour vertex: two records at one place count once.
    const std::vector<ContourCrossing> twice = List({{-10, 9}, {0, 10}, {0, 10}, {10, 11}, {20, 12}});
    EXPECT_EQ(InterpolateOnLineCurve(twice, 5, 5, 1, &z), 1);
    EXPECT_NEAR(z, 10.5, 1e-12);
    // Two records: the straight line.
    EXPECT_EQ(InterpolateOnLineCurve(List({{0, 10}, {10, 11}}), 2, 4, 1, &z), 1);
    EXPECT_NEAR(z, 10.4, 1e-12);
    // Two crossings of one level round a node: within one contour interval of it.
    const std::vector<ContourCrossing> bump = List({{0, 9}, {10, 10}, {20, 10}, {30, 9}});
    EXPECT_EQ(InterpolateOnLineCurve(bump, 4, 15, 1, &z), 1);
    EXPECT_GE(z, 9);
    EXPECT_LE(z, 11);
    // A wild stencil is pulled back into the band of the pair.
    const std::vector<ContourCrossing> wild = List({{0, 0}, {1, 100}, {2, 100.5}, {3, 0}});
    EXPECT_EQ(InterpolateOnLineCurve(wild, 4, 1.5, 0.5, &z), 1);
    EXPECT_LE(std::fabs(z - 100), 0.5 + 1e-12);
    EXPECT_LE(std::fabs(z - 100.5), 0.5 + 1e-12);
}

// Contours a whole interval apart on a plane, heights near 10000: a node a few ulps beside
// a crossing gets the plane's height. Each candidate there is the crossing's level give or
// take rounding, which must not count as leaving the band.
TEST_F(MeshFromContours, CurveNextToACrossingKeepsItsLevel) {
    int32_t bad = 0;
    for (const double base : {9990.0, 9999.0, -9999.0, 1000.0}) {
        for (const double start : {0.0, 0.1, 123.4375, 9876.5}) {
            const double step = 7.3;
            const std::vector<ContourCrossing> list =
                List({{start, base}, {start + step, base + 1}, {start + 2 * step, base + 2},
                      {start + 3 * step, base + 3}, {start + 4 * step, base + 4}});
            for (int32_t i = 1; i <= 5; ++i) {
                for (const double toward : {-1e9, 1e9}) {
                    double s = list[static_cast<size_t>(i)].distance;
                    for (int32_t k = 0; k < 20; ++k) {
                        s = std::nextafter(s, toward);
                        const double want = base + (s - start) / step;
                        double z = 0;
                        if (InterpolateOnLineCurve(list, 5, s, 1, &z) == 1 && std::fabs(z - want) > 1e-6) ++bad;
                    }
                }
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace

namespace {
// The exchange sort by distance, record by record, as the reference for the order of ties.
void ExchangeSort(std::vector<ContourCrossing>& list, int32_t n) {
    for (int32_t i = 1; i < n; ++i)
        for (int32_t j = i + 1; j <= n; ++j)
            if (list[i].distance > list[j].distance) std::swap(list[i], list[j]);
}

bool SameRecords(const std::vector<ContourCrossing>& a, const std::vector<ContourCrossing>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k].distance, &b[k].distance, 8) != 0 || std::memcmp(&a[k].level, &b[k].level, 8) != 0 ||
            a[k].row != b[k].row)
            return false;
    return true;
}
}  // namespace

TEST_F(MeshFromContours, SortOrdersTiesAsTheExchangesDo) {
    // Distances from a small set, so that most records tie; +0 and -0 tie too.
    struct Case {
        const char* name;
        std::vector<double> distances;
        std::vector<double> levels;
        int32_t n;
    } const cases[] = {
        {"ties of one level", {-3, 0.0, 2.5, 7}, {10}, 200},
        {"ties of differing levels", {-3, 0.0, 2.5, 7}, {10, 20, 30}, 200},
        {"plus and minus zero", {-0.0, 0.0, 4}, {10}, 50},
        {"no ties", {}, {10, 20}, 300},
        {"one record", {1}, {10}, 1},
    };
    std::mt19937 rng(11);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int round = 0; round < 20; ++round) {
            std::vector<ContourCrossing> list(static_cast<size_t>(k.n) + 2);
            for (int32_t i = 1; i <= k.n; ++i) {
                list[i].distance = k.distances.empty()
                                       ? std::uniform_real_distribution<double>(-100, 100)(rng)
                                       : k.distances[rng() % k.distances.size()];
                list[i].level = k.levels[rng() % k.levels.size()];
                list[i].row = 4;
            }
            list[k.n + 1] = {99, 99, 99};  // past n: never moved
            std::vector<ContourCrossing> expected = list;
            ExchangeSort(expected, k.n);
            SortCrossingsByDistance(list, k.n);
            ASSERT_TRUE(SameRecords(list, expected)) << "round " << round;
        }
    }
}

TEST_F(MeshFromContours, RowsReadInBatchesGiveTheSameNodes) {
    // Closed rings around a hill: rows cut each ring twice, most rows many rings.
    std::vector<std::pair<double, Polyline>> rings;
    for (int level = 1; level <= 30; ++level) {
        Polyline ring;
        const double radius = 3.0 * (31 - level);
        for (int k = 0; k <= 48; ++k) {
            const double t = k * 2 * M_PI / 48;
            ring.push_back({radius * std::cos(t) * (1 + 0.2 * std::sin(3 * t)), radius * std::sin(t)});
        }
        rings.push_back({static_cast<double>(level), ring});
    }
    WriteContours(rings);
    for (int32_t method : {kContourStraight, kContourCurve}) {
        SCOPED_TRACE(method);
        SetMesh(-100, -95, 20, 200, 190, 5);
        const int64_t whole = g_contourCrossingBatch;
        ASSERT_EQ(CalcMeshFromContours(method, kMissingGiven, -1, 0), 0);
        std::vector<MeshNode> reference(g_meshNodes.Data() + 1, g_meshNodes.Data() + 1 + g_meshNodeCount);
        for (int64_t batch : {int64_t{1}, int64_t{7}, int64_t{150}}) {
            g_contourCrossingBatch = batch;
            const int32_t result = CalcMeshFromContours(method, kMissingGiven, -1, 0);
            g_contourCrossingBatch = whole;
            ASSERT_EQ(result, 0);
            ASSERT_EQ(g_meshNodeCount, static_cast<int32_t>(reference.size()));
            for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
                const MeshNode& n = g_meshNodes.Data()[i];
                ASSERT_EQ(n.valid, reference[i - 1].valid) << "batch " << batch << " node " << i;
                ASSERT_EQ(n.z, reference[i - 1].z) << "batch " << batch << " node " << i;
            }
        }
        int32_t valid = 0;
        for (const MeshNode& n : reference) valid += n.valid;
        EXPECT_GT(valid, static_cast<int32_t>(reference.size()) / 2);
    }
}

// Contours across the rows through every column's nodes, the first and the last moved a
// hair (1e-15 to 1e-3 m) out, in, or not at all; near 0 and 1e6, turned or not, pitches
// from a millimetre, both methods. A node on the last contour of its row once went missing:
// the crossing's distance, worked out from map coordinates, fell a rounding short of the
// node's. A contour a hair behind the first node was also found ahead of it, and the node
// took its level. Witness: the levels interpolated by the nodes' places in closed form; a
// node more than the crossings' tolerance (0.1 mm) beyond the outer contour is missing.
TEST_F(MeshFromContours, NodesOnAndAHairBesideTheOuterContours) {
    std::mt19937_64 rng(20261214);
    const double pitches[] = {0.001, 0.01, 0.1, 1, 10};
    const double hairs[] = {0, 0, 0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-4, -1e-4, 1.1e-4, -1.1e-4, 2e-4, -2e-4, 1e-3, -1e-3};
    const int32_t cases = testsupport::RandomCaseCount(60);
    int32_t onOuter = 0;
    for (int32_t n = 0; n < cases; ++n) {
        const double p = pitches[rng() % std::size(pitches)];
        const int32_t columns = 2 + static_cast<int32_t>(rng() % 10), rows = 2 + static_cast<int32_t>(rng() % 5);
        const double ox = (n % 2 ? 1e6 : 0) + static_cast<double>(rng() % 100000) / 1000;
        const double oy = (n % 2 ? -1e6 : 0) + static_cast<double>(rng() % 100000) / 1000;
        const double rotation = n % 3 == 0 ? static_cast<double>(rng() % 360000) / 1000 : 0;
        auto hair = [&] {
            const double h = hairs[rng() % std::size(hairs)];
            return std::fabs(h) < p / 4 ? h : 0;
        };
        // Contour k (from 1) stands at a = (k - 1) p + shift[k], at level 10 + k.
        std::vector<double> shift(columns + 1, 0.0);
        shift[1] = -hair(), shift[columns] = hair();
        SetMesh(ox, oy, rotation, (columns - 1) * p, (rows - 1) * p, p);
        const MeshFrame f = CurrentMeshFrame();
        std::vector<std::pair<double, Polyline>> lines;
        for (int32_t k = 1; k <= columns; ++k) {
            double x0, y0, x1, y1;
            f.ToMap((k - 1) * p + shift[k], -p, &x0, &y0);
            f.ToMap((k - 1) * p + shift[k], rows * p, &x1, &y1);
            lines.push_back({10.0 + k, {{x0, y0}, {x1, y1}}});
        }
        WriteContours(lines);
        const int32_t method = n % 4 < 2 ? kContourStraight : kContourCurve;
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << n << " origin " << ox << ", " << oy
                                        << " rotation " << rotation << " pitch " << p << " columns " << columns
                                        << " shifts " << shift[1] << ", " << shift[columns] << " method " << method);
        ASSERT_EQ(CalcMeshFromContours(method, kMissingGiven, -1, 0), 0);
        for (int32_t r = 1; r <= rows; ++r)
            for (int32_t c = 1; c <= columns; ++c) {
                const MeshNode& node = Node(c, r);
                const long double a = (c - 1) * static_cast<long double>(p);
                const long double first = shift[1], last = (columns - 1) * static_cast<long double>(p) + shift[columns];
                // Within the crossings' tenth of a millimetre of an outer contour a node is on
                // it; beyond that it is missing.
                if (a < first - 1.01e-4L || a > last + 1.01e-4L) {
                    EXPECT_EQ(node.valid, 0) << "node " << c << "," << r;
                    continue;
                }
                if (a < first || a > last) {
                    if (node.valid) {
                        EXPECT_NEAR(node.z, a < first ? 11 : 10 + columns, 0.0005 + 1e-9) << "node " << c << "," << r;
                    }
                    continue;
                }
                onOuter += (c == 1 && shift[1] == 0) || (c == columns && shift[columns] == 0);
                ASSERT_EQ(node.valid, 1) << "node " << c << "," << r;
                // Between contours k and k + 1 the straight method runs linearly; the curve,
                // through levels not linear in the places where an end moved, stays between
                // the two levels. On a contour both give its level.
                int32_t k = 1;
                while (k + 1 < columns && a > (k * static_cast<long double>(p) + shift[k + 1])) ++k;
                const long double ak = (k - 1) * static_cast<long double>(p) + shift[k];
                const long double ak1 = k * static_cast<long double>(p) + shift[k + 1];
                const long double z = 10 + k + (a - ak) / (ak1 - ak);
                const bool onContour = a == ak || a == ak1;
                if (method == kContourStraight || onContour || (shift[1] == 0 && shift[columns] == 0)) {
                    EXPECT_NEAR(node.z, static_cast<double>(z), 0.0005 + 1e-6) << "node " << c << "," << r;
                } else {
                    EXPECT_GE(node.z, 10 + k - 0.0005) << "node " << c << "," << r;
                    EXPECT_LE(node.z, 11 + k + 0.0005) << "node " << c << "," << r;
                }
            }
    }
    EXPECT_GT(onOuter, cases);
}
