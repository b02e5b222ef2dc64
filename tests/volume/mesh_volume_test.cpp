#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/quiet_mode.h"
#include "volume/mesh_area.h"
#include "volume/mesh_data.h"
#include "volume/mesh_files.h"
#include "volume/mesh_from_tin.h"
#include "volume/mesh_volume.h"
#include "mesh_test_support.h"
#include "volume_test_support.h"
#include "../support/convex_hull.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"

namespace fs = std::filesystem;

namespace {

class MeshVolume : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
        g_quietMode = 0;
    }
    void TearDown() override {
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
        ReleaseDataModel();
    }
};

// The 100 x 60 mesh of pitch 20 (6 x 4 nodes, 15 cells) at (500, 800), current z, plan p
// on every node.
void FlatMesh(double z, const std::function<double(double, double)>& plan) {
    meshtest::MakeMesh(500, 800, 100, 60, 20, 20, [z](double, double) { return z; });
    for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
        MeshNode& n = g_meshNodes.Data()[i];
        n.planZ = plan(n.x, n.y);
        n.planSource = 1;
    }
    g_meshPlanDone = 1;
}

using meshtest::Node;

TEST_F(MeshVolume, FlatGroundUnderARaisedPlanGivesCellRowColumnAndTotalSums) {
    FlatMesh(10, [](double, double) { return 11.5; });
    g_quietMode = 1;
    const MeshVolumeRun run = CalcMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    ASSERT_TRUE(run.computed);
    EXPECT_EQ(g_meshVolumeDone, 1);
    EXPECT_EQ(Node(1, 1).averageZ, 10);
    EXPECT_EQ(Node(1, 1).planAverageZ, 11.5);
    EXPECT_EQ(Node(3, 2).fill, 600);
    EXPECT_EQ(Node(3, 2).cut, 0);
    for (int32_t r = 1; r < 4; ++r) EXPECT_EQ(FormatString("%.3f", Node(6, r).fill), "3000.000") << r;
    for (int32_t c = 1; c < 6; ++c) EXPECT_EQ(FormatString("%.3f", Node(c, 4).fill), "1800.000") << c;
    EXPECT_EQ(FormatString("%.3f", Node(6, 4).fill), "9000.000");
    EXPECT_EQ(Node(6, 4).cut, 0);
    EXPECT_EQ(run.text, " 　切土[0.0]\n 　盛土[9000.0]\n 不足土[9000.0]\n計算結果を保存しますか？");
    EXPECT_TRUE(RecordedMessages().empty());  // quiet: no questions
}

TEST_F(MeshVolume, TotalsOfSimpleSurfaces) {
    struct Case {
        const char* name;
        double ground;
        std::function<double(double, double)> plan;
        int32_t mode;
        const char* cut;
        const char* fill;
        const char* text;
    } const cases[] = {
        // A plan sloping 1 % along the length axis: mean rise 0.5 m over 6000 m².
        {"slope", 10, [](double x, double) { return 10 + 0.01 * (x - 500); }, kMeshVolumeCompute, "0.000",
         "3000.000", " 　切土[0.0]\n 　盛土[3000.0]\n 不足土[3000.0]\n計算結果を保存しますか？"},
        {"lower", 12, [](double, double) { return 10.0; }, kMeshVolumeCompute, "12000.000", "0.000",
         "　切土[12000.0]\n　盛土[0.0]\n　残土[12000.0]\n計算結果を保存しますか？"},
        {"equal", 10, [](double, double) { return 10.0; }, kMeshVolumeCompute, "0.000", "0.000",
         "　切土[0.0]\n　盛土[0.0]\n　残土[0.0]\n計算結果を保存しますか？"},
        // The area check books every cell's area as fill.
        {"area", 10, [](double, double) { return 99.0; }, kMeshVolumeAreaCheck, "0.000", "6000.000",
         " 　切土[0.0]\n 　盛土[6000.0]\n 不足土[6000.0]\n計算結果を保存しますか？"},
    };
    for (const Case& c : cases) {
        InitDataModel();
        FlatMesh(c.ground, c.plan);
        const MeshVolumeRun run = ComputeMeshAverageVolume(c.mode, kPartialCellsAll);
        EXPECT_EQ(FormatString("%.3f", Node(6, 4).cut), c.cut) << c.name;
        EXPECT_EQ(FormatString("%.3f", Node(6, 4).fill), c.fill) << c.name;
        EXPECT_EQ(run.text, c.text) << c.name;
    }
}

// The balance's word follows the balance as the message prints it, to one decimal: one
// that prints as 0.0 (exactly zero, -0.0, a rounding either way, less than half a tenth)
// is 残土[0.0], as the earthwork list shows a balance of zero. A balance of exactly zero
// once read 不足土[0.0], and so did cut a rounding below fill, where a rounding above read
// 残土[0.0].
TEST_F(MeshVolume, ABalanceThatPrintsAsZeroIsNoShortage) {
    const double tenths = 0.1 + 0.1 + 0.1;  // 0.30000000000000004
    struct Case {
        double cut, fill;
        const char* line;
    } const cases[] = {
        {0, 0, "　残土[0.0]"},           {-0.0, 0, "　残土[0.0]"},         {0, -0.0, "　残土[0.0]"},
        {0.3, tenths, "　残土[0.0]"},    {tenths, 0.3, "　残土[0.0]"},     {1e-12, 0, "　残土[0.0]"},
        {0, 1e-12, "　残土[0.0]"},       {0, 0.04, "　残土[0.0]"},         {0.04, 0, "　残土[0.0]"},
        {0, 0.06, " 不足土[0.1]"},       {0.06, 0, "　残土[0.1]"},         {100, 250.5, " 不足土[150.5]"},
        {1e6 + 0.01, 1e6, "　残土[0.0]"}, {1e6, 1e6 + 0.01, "　残土[0.0]"}, {1e6, 1e6 + 0.2, " 不足土[0.2]"},
    };
    for (const Case& c : cases) {
        const std::string text = MeshVolumeResultText(c.cut, c.fill);
        const std::string other = std::string(c.line).find("不足土") == std::string::npos ? "不足土" : "残土";
        EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << c.cut << " " << c.fill << ": " << text;
        EXPECT_EQ(text.find(other), std::string::npos) << c.cut << " " << c.fill << ": " << text;
    }
}

// Zero limit and rounding: the volume is computed from the stored (rounded) averages and
// stored rounded; at or below the limit it counts as 0.
TEST_F(MeshVolume, ZeroLimitAndStoredDecimals) {
    // The cases the limit separates: ±0.5 is 0, ±0.501 stays.
    for (double v : {0.5, -0.5, 0.501, -0.501}) {
        InitDataModel();
        FlatMesh(10, [v](double, double) { return 10 + v / 400; });
        g_meshAverageDigits = 9;
        g_meshVolumeZeroLimit = 0.5;
        ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        const bool kept = std::fabs(v) > 0.5;
        EXPECT_DOUBLE_EQ(Node(1, 1).fill, kept && v > 0 ? 0.501 : 0) << v;
        EXPECT_DOUBLE_EQ(Node(1, 1).cut, kept && v < 0 ? 0.501 : 0) << v;
    }
    // Zero decimals: a cell average of 12.5 is stored as printf's "%.0f" makes it (12),
    // and the volume follows the stored averages: (12 - 10) x 400.
    InitDataModel();
    FlatMesh(10, [](double, double) { return 12.5; });
    g_meshAverageDigits = 0;
    ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    EXPECT_EQ(Node(1, 1).planAverageZ, 12);
    EXPECT_EQ(Node(1, 1).fill, 800);
    EXPECT_EQ(RoundMeshValue(13.5, 0), 14);
}

// A limit typed finer than the edit's three decimals is shown with its own digits, so that
// leaving the edit again (the start button does) keeps it: typed 0.0005 zeroes a cell of
// 0.0004 but not one of 0.001. Negative limits count by their size; "nan" and "inf" are
// refused and change nothing. Witness: Python's float() of the typed text.
TEST_F(MeshVolume, ZeroLimitTypedFinerThanItsDecimalsIsTheOneApplied) {
    const struct {
        const char* typed;
        double limit;  // float(typed), by its size
    } cases[] = {{"0.0005", 0.0005}, {"-0.0005", 0.0005}, {"0.0004999", 0.0004999}, {"1e-15", 1e-15},
                 {"0.5", 0.5},       {"-0", 0},           {"0", 0},               {"2.0005", 2.0005},
                 {"999999.9995", 999999.9995}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        g_meshVolumeZeroLimit = 7;
        ASSERT_TRUE(SetMeshVolumeZeroLimit(c.typed));
        const std::string shown = MeshVolumeZeroLimitText();
        double back = 0;
        ASSERT_TRUE(ParseNumberField(shown, &back)) << shown;
        EXPECT_EQ(back, c.limit) << shown;
        ASSERT_TRUE(SetMeshVolumeZeroLimit(shown));  // leaving the edit again
        EXPECT_EQ(g_meshVolumeZeroLimit, c.limit);
        EXPECT_FALSE(std::signbit(g_meshVolumeZeroLimit));
    }
    for (const char* bad : {"nan", "-nan", "inf", "-inf", "1e999", "", "0.5m"}) {
        g_meshVolumeZeroLimit = 0.25;
        EXPECT_FALSE(SetMeshVolumeZeroLimit(bad)) << bad;
        EXPECT_EQ(g_meshVolumeZeroLimit, 0.25) << bad;
    }
    // The limit the edit holds after it is left twice decides the cells: a cell 1/400 mm
    // above the ground holds 0.001 m3 at three decimals.
    for (double cell : {0.001, 0.0004, 0.0005}) {
        InitDataModel();
        FlatMesh(10, [cell](double, double) { return 10 + cell / 400; });
        g_meshAverageDigits = 9;
        g_meshVolumeDigits = 4;
        ASSERT_TRUE(SetMeshVolumeZeroLimit("0.0005"));
        ASSERT_TRUE(SetMeshVolumeZeroLimit(MeshVolumeZeroLimitText()));
        ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        EXPECT_DOUBLE_EQ(Node(1, 1).fill, cell > 0.0005 ? cell : 0) << cell;
    }
}

TEST_F(MeshVolume, OneRowOrColumnHasNoCells) {
    for (auto size : {std::pair<double, double>{0, 60}, {100, 0}}) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, size.first, size.second, 20, 20, [](double, double) { return 1.0; });
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            g_meshNodes.Data()[i].planZ = 5;
            g_meshNodes.Data()[i].cut = g_meshNodes.Data()[i].fill = 77;  // stale
        }
        const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        ASSERT_TRUE(run.computed);
        EXPECT_EQ(run.cut + run.fill, 0);
        EXPECT_EQ(Node(g_meshColumns, g_meshRows).fill, 0);
        EXPECT_EQ(Node(g_meshColumns, 1).fill, 0);
        EXPECT_EQ(Node(1, g_meshRows).fill, 0);
    }
}

// A plan line over part of the mesh: a cell it cuts counts as its polygon with option 1
// and as a whole cell (its corners) with options 2 and 0; a cell the TIN outline cuts
// counts as a polygon with options 1 and 2 and not at all with option 0.
TEST_F(MeshVolume, PartialCellOptions) {
    struct Case {
        int32_t option;
        double cell21;  // cut by the plan line
        bool cell22;    // cut by the TIN outline: counted
    } const cases[] = {
        // Polygon X 20..30 (200 m²) of flat ground at 10 under the plan's 12: (12 - 10) x 200
        // (the plan-line entries carry the plan's elevation in both fields; the ground's
        // there is the corners').
        {kPartialCellsAll, 400, true},
        // Corners at X = 20 carry 12, at X = 40 carry 10: (11 - 10) x 400.
        {kPartialCellsCurrentOnly, 400, true},
        {kPartialCellsNone, 400, false},
    };
    for (const Case& c : cases) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, 40, 40, 20, 20, [](double, double) { return 10.0; });
        // The TIN outline X + Y = 65 cuts corner (40, 40) off cell (2, 2).
        meshtest::SetOutline({{-10, -10, 10}, {50, -10, 10}, {50, 15, 10}, {15, 50, 10}, {-10, 50, 10}});
        meshtest::AddPlanLine({{-10, -10, 12}, {30, -10, 12}, {30, 50, 12}, {-10, 50, 12}},
                              [](double, double) { return 12.0; });
        ComputeMeshAverageVolume(kMeshVolumeCompute, c.option);
        EXPECT_EQ(Node(1, 1).fill, 800) << c.option;
        EXPECT_DOUBLE_EQ(Node(2, 1).fill, c.cell21) << c.option;
        EXPECT_EQ(Node(2, 2).fill > 0, c.cell22) << c.option;
    }
}

// A plan line over ground that is a tilted plane, the plan 2 m above it inside the line:
// every cell the line cuts is booked with 2 m over the part of it the line covers, so the
// fill is twice the line's area, exactly. The line's corners lie anywhere, on grid lines
// or nodes, or a hair (1e-15 to 1e-3 m) beside them; meshes near 1e6. The plan's elevation
// at the line's own entries once stood for the ground's there too, which took up to the
// whole 2 m off the cells it cut.
TEST_F(MeshVolume, PlanLinesOverTiltedGroundBookTheirAreaTimesTheRise) {
    std::mt19937_64 rng(8121);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 60 : 300);
    int32_t bad = 0, tried = 0;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const double x0 = unit(rng) < 0.5 ? 0 : 1e6 - 300 * unit(rng);
        const double y0 = unit(rng) < 0.5 ? 0 : 1e6 + 300 * unit(rng);
        auto ground = [x0, y0](double x, double y) { return 10 + 0.01 * (x - x0) + 0.02 * (y - y0); };
        meshtest::MakeMesh(x0, y0, 100, 60, 20, 20, ground);
        g_meshAverageDigits = 9;
        // A triangle within the grid, its corners apart by more than the crossing tolerance.
        std::vector<meshtest::Vertex> line;
        while (line.size() < 3) {
            double a = 1 + 98 * unit(rng), b = 1 + 58 * unit(rng);
            const double kind = unit(rng);
            if (kind < 0.3) a = 20 * static_cast<int32_t>(1 + rng() % 4) + testsupport::DrawHairOffset(rng);
            else if (kind < 0.6) b = 20 * static_cast<int32_t>(1 + rng() % 2) + testsupport::DrawHairOffset(rng);
            bool apart = true;
            for (const meshtest::Vertex& v : line) apart = apart && std::hypot(v.x - x0 - a, v.y - y0 - b) > 1;
            if (apart) line.push_back({x0 + a, y0 + b, 0});
        }
        const double twice = (line[1].x - line[0].x) * (line[2].y - line[0].y) -
                             (line[2].x - line[0].x) * (line[1].y - line[0].y);
        if (std::fabs(twice) < 20) continue;  // a sliver: its area is within the slack
        // A node on the line's edge would carry the plan into cells the line does not
        // cover: the plan is lifted off the ground there, which a plan surface is not.
        bool clear = true;
        for (int32_t i = 1; i <= g_meshNodeCount && clear; ++i) {
            const MeshNode& node = g_meshNodes.Data()[i];
            for (size_t k = 0; k < 3 && clear; ++k) {
                const meshtest::Vertex &a = line[k], &b = line[(k + 1) % 3];
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double t = std::clamp(((node.x - a.x) * dx + (node.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                clear = std::hypot(a.x + t * dx - node.x, a.y + t * dy - node.y) > 0.01;
            }
        }
        if (!clear) continue;
        ++tried;
        for (meshtest::Vertex& v : line) v.z = ground(v.x, v.y) + 2;
        meshtest::AddPlanLine(line, [&ground](double x, double y) { return ground(x, y) + 2; });
        const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        double perimeter = 0;
        for (size_t i = 0; i < 3; ++i)
            perimeter += std::hypot(line[(i + 1) % 3].x - line[i].x, line[(i + 1) % 3].y - line[i].y);
        // Points held onto a cell side within the crossing tolerance move a strip of it;
        // volumes are rounded cell by cell.
        const double slack = 2 * 2e-3 * perimeter + 15 * 5e-4;
        const double want = 2 * std::fabs(twice) / 2;
        if ((std::fabs(run.fill - want) > slack || run.cut != 0 || run.refusedCells != 0) && bad++ < 5)
            ADD_FAILURE() << "case " << n << ": fill " << run.fill << " want " << want << " cut " << run.cut
                          << " refused " << run.refusedCells;
    }
    EXPECT_EQ(bad, 0) << "of " << tried;
    EXPECT_GT(tried, count / 2);
}

// A mesh read without elevations has no nodes: nothing to compute on, however the flags stand.
TEST_F(MeshVolume, NoRunWithoutTheGridsNodes) {
    meshtest::MakeMesh(0, 0, 100, 60, 20, 20, [](double, double) { return 1.0; });
    g_meshPlanDone = 1;
    EXPECT_TRUE(MeshVolumeStartEnabled());
    g_meshColumns = 60;  // claims more nodes than the block holds
    EXPECT_FALSE(MeshVolumeStartEnabled());
    const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    EXPECT_FALSE(run.computed);
    EXPECT_EQ(g_meshVolumeDone, 0);
    EXPECT_EQ(RecordedMessages().back().text, "メッシュ標高計算されていません");
    g_meshColumns = 6;
    g_meshNodes.Release();
    EXPECT_FALSE(MeshVolumeStartEnabled());
}

// A cell whose outline polygon needs more vertices than the clipping lists hold does not
// count, and the user is told so before the result.
TEST_F(MeshVolume, CellsThatCannotBeExaminedAreReported) {
    meshtest::MakeMesh(0, 0, 40, 40, 20, 20, [](double, double) { return 10.0; });
    std::vector<meshtest::Vertex> outline = {{-10, -10, 10}, {1, -10, 10}};
    for (int i = 0; i < 600; ++i) outline.push_back({1 + 18.0 * i / 599, i % 2 ? 2.0 : 1.0, 10});
    for (meshtest::Vertex v : std::vector<meshtest::Vertex>{{19, -10, 10}, {50, -10, 10}, {50, 50, 10}, {-10, 50, 10}})
        outline.push_back(v);
    meshtest::SetOutline(outline);
    for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
        g_meshNodes.Data()[i].planZ = 11;
        g_meshNodes.Data()[i].planSource = 1;
    }
    g_meshPlanDone = 1;
    QueueMessageAnswer(msg::kIdOk);
    QueueMessageAnswer(msg::kIdNo);
    const MeshVolumeRun run = CalcMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    EXPECT_EQ(run.refusedCells, 1);
    EXPECT_EQ(Node(1, 1).fill, 0);
    EXPECT_EQ(run.fill, 3 * 400);
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_NE(RecordedMessages()[0].text.find("1 個のメッシュ"), std::string::npos);
}

// A plan level typed in the dialog against flat ground at z0: every cell of the grid is
// booked with (columns - 1)(rows - 1) pitch x pitch x |z0 - p|, as cut below the ground
// and as fill above it.
TEST_F(MeshVolume, PlanLevelAgainstFlatGround) {
    struct Case {
        double z0;
        const char* level;
        double length, width, pitch;
        double cut, fill;
    } const cases[] = {
        {10, "7.25", 100, 60, 20, 15 * 400 * 2.75, 0},
        {10, "12.5", 90, 45, 15, 0, 6 * 3 * 225 * 2.5},
        {2, "-3.5", 40, 40, 10, 4 * 4 * 100 * 5.5, 0},
        {4, "4", 40, 20, 20, 0, 0},
    };
    for (const Case& c : cases) {
        InitDataModel();
        meshtest::MakeMesh(500, 800, c.length, c.width, c.pitch, c.pitch,
                           [&c](double, double) { return c.z0; });
        EXPECT_FALSE(MeshVolumeStartEnabled());
        ASSERT_TRUE(MeshVolumePlanLevelEnabled());
        ASSERT_TRUE(AddMeshPlanLevel(c.level)) << c.level;
        EXPECT_TRUE(MeshVolumeStartEnabled());
        EXPECT_EQ(MeshVolumePlanPaths(), FormatString("計画高 %.3f\n", std::strtod(c.level, nullptr)));
        const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        ASSERT_TRUE(run.computed);
        EXPECT_NEAR(run.cut, c.cut, 1e-6) << c.level;
        EXPECT_NEAR(run.fill, c.fill, 1e-6) << c.level;
    }
}

// Elevations computed on the equilateral lattice give cells that are parallelograms,
// √0.75 of a pitch long: each counts its own area, in the volume and in the area check,
// unturned and turned, near 0 and near 1e6, pitches equal or not. The whole cell once
// counted the rectangle of the pitches, 15 % more than its ground. Witness: each cell's
// parallelogram from its nodes' places in long double, times the plan level less the
// ground's plane at its centre (the mean of a plane over a parallelogram).
TEST_F(MeshVolume, LatticeCellsCountTheirOwnArea) {
    using LD = long double;
    struct Case {
        double ox, oy, rotation, pitchL, pitchW;
    } const cases[] = {{0, 0, 0, 10, 10}, {500, 800, 30, 10, 7}, {987654.321, 123456.789, 211, 8, 10},
                       {987654.321, 123456.789, 0, 10, 10}};
    auto ground = [](LD x, LD y, const Case& k) { return 10 + 0.01L * (x - k.ox) - 0.02L * (y - k.oy); };
    for (const Case& k : cases) {
        for (const int32_t mode : {kMeshVolumeCompute, kMeshVolumeAreaCheck}) {
            InitDataModel();
            ClearRecordedMessages();
            int32_t p[4];
            const double xs[4] = {k.ox - 300, k.ox + 300, k.ox + 300, k.ox - 300};
            const double ys[4] = {k.oy - 300, k.oy - 300, k.oy + 300, k.oy + 300};
            for (int i = 0; i < 4; ++i)
                p[i] = voltest::AddPoint(xs[i], ys[i], static_cast<double>(ground(xs[i], ys[i], k)));
            voltest::SetTin({{p[0], p[1], p[2]}, {p[0], p[2], p[3]}});
            g_meshOriginX = k.ox;
            g_meshOriginY = k.oy;
            g_meshRotation = k.rotation;
            g_meshLength = 100;
            g_meshWidth = 95;  // the shifted columns' last nodes lie inside too
            g_meshPitchLength = k.pitchL;
            g_meshPitchWidth = k.pitchW;
            g_meshAreaDefined = 1;
            ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -1, 0, 1), 0);
            ASSERT_TRUE(AddMeshPlanLevel("20"));
            const MeshVolumeRun run = ComputeMeshAverageVolume(mode, kPartialCellsAll);
            ASSERT_TRUE(run.computed);
            LD want = 0, area = 0;
            for (int32_t r = 1; r < g_meshRows; ++r)
                for (int32_t c = 1; c < g_meshColumns; ++c) {
                    const MeshNode* n[4] = {&Node(c, r), &Node(c + 1, r), &Node(c + 1, r + 1), &Node(c, r + 1)};
                    LD twice = 0, cx = 0, cy = 0;
                    for (int i = 0; i < 4; ++i) {
                        const MeshNode& a = *n[i];
                        const MeshNode& b = *n[(i + 1) % 4];
                        ASSERT_EQ(a.valid, 1) << c << " " << r;
                        twice += (LD(a.x) - n[0]->x) * (LD(b.y) - n[0]->y) - (LD(b.x) - n[0]->x) * (LD(a.y) - n[0]->y);
                        cx += LD(a.x) / 4;
                        cy += LD(a.y) / 4;
                    }
                    const LD cell = std::fabs(twice) / 2;
                    area += cell;
                    want += (20 - ground(cx, cy, k)) * cell;
                }
            EXPECT_NEAR(static_cast<double>(area),
                        (g_meshColumns - 1) * (g_meshRows - 1) * k.pitchL * k.pitchW * std::sqrt(0.75), 1e-6);
            const double expected = static_cast<double>(mode == kMeshVolumeAreaCheck ? area : want);
            EXPECT_EQ(run.cut, 0) << k.rotation << " " << mode;
            EXPECT_NEAR(run.fill, expected, 1e-5 * expected) << k.rotation << " " << mode;
        }
    }
}

// On the lattice the last node of a shifted column stands half a width pitch beyond the
// width, without ground, so without a range the top row of cells, counted only whole, was
// left out: a sixth of a 100 m square at 20 m. Without a range the lattice counts what the
// default range round the mesh rectangle counts; widths of whole pitches and between them,
// a hair either side of one, turned and near 1e6, and the plain grid, which no range
// changes. Witness: the plane's mean over each strip between two node columns, from the
// zigzag of its first nodes to the lower of its last nodes' zigzag and the width, clipped
// here in the frame in long double.
TEST_F(MeshVolume, TheLatticeWithoutARangeCountsWhatTheDefaultRangeCounts) {
    using LD = long double;
    struct Case {
        double ox, oy, rotation, width;
        int32_t lattice;
    } const cases[] = {{0, 0, 0, 100, 1},          {0, 0, 0, 100 + 1e-9, 1},       {0, 0, 0, 100 - 1e-9, 1},
                       {0, 0, 0, 109.999, 1},      {0, 0, 0, 110, 1},               {500, 800, 30, 100, 1},
                       {987654.321, 123456.789, 211, 100, 1}, {987654.321, 123456.789, 211, 100.0005, 1},
                       {0, 0, 0, 100, 0},          {987654.321, 123456.789, 211, 90, 0}};
    constexpr double kLength = 100, kPitch = 20, kLevel = 20;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.lattice ? "lattice" : "grid") << " at " << k.ox << ", " << k.oy
                                        << " turned " << k.rotation << " width " << k.width);
        auto ground = [&](LD x, LD y) { return 10 + 0.01L * (x - k.ox) - 0.02L * (y - k.oy); };
        double volumes[2] = {};
        for (const bool withRange : {false, true}) {
            InitDataModel();
            int32_t p[4];
            const double xs[4] = {k.ox - 300, k.ox + 300, k.ox + 300, k.ox - 300};
            const double ys[4] = {k.oy - 300, k.oy - 300, k.oy + 300, k.oy + 300};
            for (int i = 0; i < 4; ++i) p[i] = voltest::AddPoint(xs[i], ys[i], static_cast<double>(ground(xs[i], ys[i])));
            voltest::SetTin({{p[0], p[1], p[2]}, {p[0], p[2], p[3]}});
            g_meshOriginX = k.ox;
            g_meshOriginY = k.oy;
            g_meshRotation = k.rotation;
            g_meshLength = kLength;
            g_meshWidth = k.width;
            g_meshPitchLength = g_meshPitchWidth = kPitch;
            g_meshAreaDefined = 1;
            ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -1, 0, k.lattice), 0);
            if (withRange) BuildDefaultMeshAreaPolygon();
            ASSERT_TRUE(AddMeshPlanLevel("20"));
            const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
            ASSERT_TRUE(run.computed);
            EXPECT_EQ(run.refusedCells, 0);
            EXPECT_EQ(run.cut, 0);
            volumes[withRange] = run.fill;
        }
        const MeshFrame frame = CurrentMeshFrame();
        const LD step = k.lattice ? kMeshLatticeFactor * kPitch : kPitch;
        const LD top = (g_meshRows - 1) * LD(kPitch);
        LD want = 0, area = 0;
        for (int32_t c = 1; c < g_meshColumns; ++c) {
            const LD a0 = (c - 1) * step, a1 = c * step;
            const LD lo0 = k.lattice && c % 2 == 0 ? kPitch / 2.0L : 0, lo1 = k.lattice && c % 2 == 1 ? kPitch / 2.0L : 0;
            // The strip, counter-clockwise in the frame, cut by the width's line.
            std::vector<std::array<LD, 2>> strip{{a0, lo0}, {a1, lo1}, {a1, lo1 + top}, {a0, lo0 + top}}, cut;
            for (size_t i = 0; i < strip.size(); ++i) {
                const auto &u = strip[i], &v = strip[(i + 1) % strip.size()];
                const LD su = k.width - u[1], sv = k.width - v[1];
                if (su >= 0) cut.push_back(u);
                if ((su < 0) != (sv < 0)) cut.push_back({u[0] + (v[0] - u[0]) * su / (su - sv), LD(k.width)});
            }
            LD twice = 0, ca = 0, cb = 0;
            for (size_t i = 0; i < cut.size(); ++i) {
                const auto &u = cut[i], &v = cut[(i + 1) % cut.size()];
                const LD t = u[0] * v[1] - v[0] * u[1];
                twice += t;
                ca += (u[0] + v[0]) * t;
                cb += (u[1] + v[1]) * t;
            }
            double x, y;
            frame.ToMap(static_cast<double>(ca / (3 * twice)), static_cast<double>(cb / (3 * twice)), &x, &y);
            area += twice / 2;
            want += twice / 2 * (kLevel - ground(x, y));
        }
        // Each cell's means and volume are stored to the thousandth.
        const double tolerance = 0.0006 * static_cast<double>(area) + 0.001 * g_meshColumns * g_meshRows;
        EXPECT_NEAR(volumes[0], static_cast<double>(want), tolerance) << "without a range";
        EXPECT_NEAR(volumes[1], static_cast<double>(want), tolerance) << "with the default range";
    }
}

// A plan level typed as a hair below zero is named as the level it is, a zero without a
// sign; one just beyond half a millimetre keeps it.
TEST_F(MeshVolume, PlanLevelNearZeroIsNamedWithoutASignedZero) {
    const struct {
        const char* level;
        const char* name;
    } cases[] = {{"-0", "計画高 0.000\n"},         {"-1e-15", "計画高 0.000\n"},
                 {"-0.0004", "計画高 0.000\n"},    {"-0.00049999999999999", "計画高 0.000\n"},
                 {"0.0004", "計画高 0.000\n"},     {"-0.0006", "計画高 -0.001\n"},
                 {"-0.001", "計画高 -0.001\n"}};
    for (const auto& c : cases) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, 40, 40, 20, 20, [](double, double) { return 1.0; });
        ASSERT_TRUE(AddMeshPlanLevel(c.level)) << c.level;
        EXPECT_EQ(MeshVolumePlanPaths(), c.name) << c.level;
    }
}

// Inside a TIN outline that cuts a corner off the grid the level counts over the outline's
// area only: 40 x 40 less the triangle X + Y > 65 (legs 15), 2 m under the level of 12.
TEST_F(MeshVolume, PlanLevelInsideTheCurrentOutline) {
    meshtest::MakeMesh(0, 0, 40, 40, 20, 20, [](double, double) { return 10.0; });
    meshtest::SetOutline({{-10, -10, 10}, {50, -10, 10}, {50, 15, 10}, {15, 50, 10}, {-10, 50, 10}});
    ASSERT_TRUE(AddMeshPlanLevel("12"));
    const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    EXPECT_NEAR(run.fill, 2 * (1600 - 15 * 15 / 2.0), 1e-6);
    EXPECT_EQ(run.cut, 0);
    // クリア takes the level away again, from the outline too.
    ResetMeshResults();
    for (int32_t i = 1; i <= g_outlineCrossingCount + 1; ++i)
        EXPECT_EQ(g_outlineCrossings.Data()[i].planZ, g_outlineCrossings.Data()[i].z) << i;
    EXPECT_EQ(g_meshPlanDone, 0);
}

// The area of a convex polygon (mesh frame coordinates, in order) inside [0, k] x [0, h]:
// the polygon clipped to each side of the rectangle in turn, in long double.
long double AreaInsideRectangle(std::vector<std::array<long double, 2>> poly, long double k, long double h) {
    auto clip = [&poly](int axis, long double bound, bool keepBelow) {
        std::vector<std::array<long double, 2>> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& p = poly[i];
            const auto& q = poly[(i + 1) % poly.size()];
            const bool pIn = keepBelow ? p[axis] <= bound : p[axis] >= bound;
            const bool qIn = keepBelow ? q[axis] <= bound : q[axis] >= bound;
            if (pIn) out.push_back(p);
            if (pIn != qIn) {
                const long double t = (bound - p[axis]) / (q[axis] - p[axis]);
                out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
            }
        }
        poly.swap(out);
    };
    clip(0, 0, false);
    clip(0, k, true);
    clip(1, 0, false);
    clip(1, h, true);
    long double twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& p = poly[i];
        const auto& q = poly[(i + 1) % poly.size()];
        twice += p[0] * q[1] - q[0] * p[1];
    }
    return std::fabs(twice) / 2;
}

// A mesh and the corners of a TIN outline in its frame: their convex hull, or with a centre
// the outline itself, in order round the centre, fanned from it.
struct OutlineOverMesh {
    double rotation, pl, pw, originX, originY;
    int32_t columns, rows;
    std::vector<std::array<double, 2>> corners;
    bool star = false;
    std::array<double, 2> centre{};
};

std::vector<std::array<double, 2>> DrawCornersOver(const OutlineOverMesh& m, std::mt19937_64& rng);

// Corners on nodes, on column or row lines, or anywhere round the grid; now and then a twin
// of the one before; each coordinate a hair off now and then. Meshes turned and near 1e6.
OutlineOverMesh DrawOutlineOverMesh(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    OutlineOverMesh d{};
    d.rotation = std::array<double, 4>{0, 90, 30, 360 * unit(rng)}[rng() % 4];
    const std::array<double, 3> pitches{2, 2.5, 5};
    d.pl = pitches[rng() % 3];
    d.pw = pitches[rng() % 3];
    d.columns = static_cast<int32_t>(4 + rng() % 6);
    d.rows = static_cast<int32_t>(4 + rng() % 6);
    d.originX = unit(rng) < 0.5 ? 100 : 1e6 - 300 * unit(rng);
    d.originY = unit(rng) < 0.5 ? -50 : 1e6 + 300 * unit(rng);
    d.corners = DrawCornersOver(d, rng);
    return d;
}

// Corners of an outline over the draw's mesh, drawn as DrawOutlineOverMesh says.
std::vector<std::array<double, 2>> DrawCornersOver(const OutlineOverMesh& m, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    OutlineOverMesh d = m;
    d.corners.clear();
    const double k = (d.columns - 1) * d.pl, h = (d.rows - 1) * d.pw;
    const auto corners = static_cast<int32_t>(3 + rng() % 5);
    for (int32_t i = 0; i < corners; ++i) {
        double a = (static_cast<int32_t>(rng() % (d.columns + 2)) - 1) * d.pl;
        double b = (static_cast<int32_t>(rng() % (d.rows + 2)) - 1) * d.pw;
        const double kind = unit(rng);
        if (kind < 0.15 && !d.corners.empty()) {
            a = d.corners.back()[0] + testsupport::DrawHairOffset(rng);
            b = d.corners.back()[1] + testsupport::DrawHairOffset(rng);
        } else if (kind < 0.45) {
            b = -d.pw + (h + 2 * d.pw) * unit(rng);
        } else if (kind < 0.65) {
            a = -d.pl + (k + 2 * d.pl) * unit(rng);
        } else if (kind < 0.8) {
            a = -d.pl + (k + 2 * d.pl) * unit(rng);
            b = -d.pw + (h + 2 * d.pw) * unit(rng);
        }
        if (unit(rng) < 0.4) a += testsupport::DrawHairOffset(rng);
        if (unit(rng) < 0.4) b += testsupport::DrawHairOffset(rng);
        d.corners.push_back({a, b});
    }
    return d.corners;
}

// A star-shaped outline over such a mesh: corners at growing angles round a centre in the
// grid, now and then moved onto the nearest column line, row line or node, each coordinate
// a hair off now and then. Corners that no longer turn round the centre are left to the
// check, which then judges nothing.
OutlineOverMesh DrawStarOverMesh(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    OutlineOverMesh d = DrawOutlineOverMesh(rng);
    d.corners.clear();
    d.star = true;
    const double k = (d.columns - 1) * d.pl, h = (d.rows - 1) * d.pw;
    d.centre = {k * (0.2 + 0.6 * unit(rng)), h * (0.2 + 0.6 * unit(rng))};
    const auto corners = static_cast<int32_t>(5 + rng() % 6);
    std::vector<double> angles;
    for (int32_t i = 0; i < corners; ++i) angles.push_back(2 * M_PI * unit(rng));
    std::sort(angles.begin(), angles.end());
    const double reach = 0.7 * std::max(k, h);
    for (double angle : angles) {
        const double r = reach * (0.25 + 0.75 * unit(rng));
        double a = d.centre[0] + r * std::cos(angle), b = d.centre[1] + r * std::sin(angle);
        const double kind = unit(rng);
        if (kind < 0.6) a = std::round(a / d.pl) * d.pl;
        if (kind > 0.3 && kind < 0.9) b = std::round(b / d.pw) * d.pw;
        if (unit(rng) < 0.4) a += testsupport::DrawHairOffset(rng);
        if (unit(rng) < 0.4) b += testsupport::DrawHairOffset(rng);
        d.corners.push_back({a, b});
    }
    return d;
}

// A fresh data model with the mesh of the draw laid out; its frame.
MeshFrame LayMeshOf(const OutlineOverMesh& d) {
    InitDataModel();
    g_meshOriginX = d.originX;
    g_meshOriginY = d.originY;
    g_meshRotation = d.rotation;
    g_meshPitchLength = d.pl;
    g_meshPitchWidth = d.pw;
    g_meshLength = (d.columns - 1 + 0.4) * d.pl;
    g_meshWidth = (d.rows - 1 + 0.4) * d.pw;
    g_meshAreaDefined = 1;
    return CurrentMeshFrame();
}

// The draw's corners as points at elevation z; their numbers.
std::vector<int32_t> CornerPointsOf(const OutlineOverMesh& d, const MeshFrame& frame, double z) {
    std::vector<int32_t> ids;
    for (const auto& c : d.corners) {
        double x = 0, y = 0;
        frame.ToMap(c[0], c[1], &x, &y);
        ids.push_back(voltest::AddPoint(x, y, z));
    }
    return ids;
}

// The plan: a level, or a plan mesh file at the level on every node or on the nodes with
// ground only (no outline of its own either way).
enum class PlanOf { kLevel, kMeshEverywhere, kMeshOnGround };

// Flat ground at z0 over the convex hull of the corners, through the node elevations, the
// outline crossings and the cells under a plan level: "" when the area the mesh counts is
// the outline's within the grid (exactly clipped here) and the volume that area times the
// level's height above the ground; else what went wrong. Nothing to judge ("-") when the
// corners span no area.
// The ground plane z0 + tilt[0] a + tilt[1] b at a map point, (a, b) its place in the frame.
double TiltedGround(const MeshFrame& frame, const std::array<double, 2>& tilt, double z0, double x, double y) {
    const long double dx = x - static_cast<long double>(frame.originX);
    const long double dy = y - static_cast<long double>(frame.originY);
    return static_cast<double>(z0 + tilt[0] * (dx * frame.cosT - dy * frame.sinT) +
                               tilt[1] * (dx * frame.sinT + dy * frame.cosT));
}

// Every point of the model onto the tilted ground (nothing to do when it is level).
void TiltPoints(const MeshFrame& frame, const std::array<double, 2>& tilt, double z0) {
    if (tilt[0] == 0 && tilt[1] == 0) return;
    RecordWriter<RandomPoint> points = WritePoints();
    for (int32_t i = 1; i <= g_pointCount; ++i) points[i].z = TiltedGround(frame, tilt, z0, points[i].x, points[i].y);
}

// Whether every node with ground lies on the tilted ground within its stored decimals (and
// a hair). A node on the side of a sliver of the TIN (corners a hair off a line) once took
// an elevation decimetres off from the sliver's plane, lost to rounding across it.
bool NodesOnTiltedGround(const MeshFrame& frame, const std::array<double, 2>& tilt, double z0) {
    for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
        const MeshNode& node = g_meshNodes.Data()[i];
        if (node.valid == 1 && std::fabs(node.z - TiltedGround(frame, tilt, z0, node.x, node.y)) > 1e-3) return false;
    }
    return true;
}

// With a tilt the ground is that plane and a plan mesh lies the level's height above z0
// over it; a cell under a plan mesh on the ground's nodes with one or two of its corners
// on ground cannot know the plan's slope across it and is left out of the volume judged.
std::string MeshVolumeOfOutlineOffCheck(const OutlineOverMesh& d, PlanOf planOf = PlanOf::kLevel,
                                        std::array<double, 2> tilt = {0, 0}) {
    const double z0 = 10.125, level = 12.5;
    const MeshFrame frame = LayMeshOf(d);
    const double k = (d.columns - 1) * d.pl, h = (d.rows - 1) * d.pw;
    const std::vector<int32_t> ids = CornerPointsOf(d, frame, z0);
    const std::vector<int32_t> hull = d.star ? ids : ConvexHullOf(ids);
    if (hull.size() < 3) return "-";
    std::vector<std::array<int32_t, 3>> triangles;
    if (d.star) {
        double x = 0, y = 0;
        frame.ToMap(d.centre[0], d.centre[1], &x, &y);
        const int32_t centre = voltest::AddPoint(x, y, z0);
        for (size_t i = 0; i < hull.size(); ++i) {
            const int32_t p = hull[i], q = hull[(i + 1) % hull.size()];
            if (!(voltest::MapCross(centre, p, q) * voltest::MapCross(centre, hull[0], hull[1]) > 0)) return "-";
            triangles.push_back({centre, p, q});
        }
    } else {
        // The hull fanned from its first corner. A fan triangle over twins whose rounded
        // corners turn the other way (or not at all) is left out: it would make the records
        // contradict each other, and its area is below the slack.
        const double turn = voltest::MapCross(hull[0], hull[1], hull[2]);
        for (size_t i = 1; i + 1 < hull.size(); ++i)
            if (voltest::MapCross(hull[0], hull[i], hull[i + 1]) * turn > 0)
                triangles.push_back({hull[0], hull[i], hull[i + 1]});
    }
    std::vector<std::array<long double, 2>> poly;
    long double perimeter = 0;
    for (int32_t i : hull) {
        const long double dx = g_points[i].x - static_cast<long double>(frame.originX);
        const long double dy = g_points[i].y - static_cast<long double>(frame.originY);
        poly.push_back({dx * frame.cosT - dy * frame.sinT, dx * frame.sinT + dy * frame.cosT});
    }
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
        perimeter += std::hypot(q[0] - p[0], q[1] - p[1]);
    }
    const double want = static_cast<double>(AreaInsideRectangle(poly, k, h));
    TiltPoints(frame, tilt, z0);
    voltest::SetTin(triangles);
    g_outline.Reset();
    for (int32_t i : hull) g_outline.Append(i);
    g_outline.Close();
    OrientPolygonClockwise(g_outline);
    if (CalcMeshFromTin(kMissingGiven, -999, 1, 0) != 0) return "no node elevations";
    if (!NodesOnTiltedGround(frame, tilt, z0)) return "node elevations off the ground";
    // Cells with no corner on ground under a plan mesh on the ground's nodes: the plan
    // mesh says nothing there, and their area counts no volume.
    double unplanned = 0;
    std::vector<std::array<int32_t, 2>> estimated;
    if (planOf != PlanOf::kLevel) {
        // A plan mesh file with the level on its nodes and no outline of its own: it leaves
        // the TIN outline's entries as they are.
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            MeshNode& node = g_meshNodes.Data()[i];
            if (planOf == PlanOf::kMeshOnGround && node.valid != 1) continue;
            node.planZ = TiltedGround(frame, tilt, z0, node.x, node.y) + (level - z0);
            node.planSource = 1;
        }
        for (int32_t r = 1; r < d.rows && planOf == PlanOf::kMeshOnGround; ++r)
            for (int32_t c = 1; c < d.columns; ++c) {
                const int32_t grounds = Node(c, r).valid + Node(c + 1, r).valid + Node(c, r + 1).valid +
                                        Node(c + 1, r + 1).valid;
                if (grounds > 0 && (grounds > 2 || (tilt[0] == 0 && tilt[1] == 0))) continue;
                std::vector<std::array<long double, 2>> shifted = poly;
                for (auto& p : shifted) p = {p[0] - (c - 1) * d.pl, p[1] - (r - 1) * d.pw};
                unplanned += static_cast<double>(AreaInsideRectangle(shifted, d.pl, d.pw));
                if (grounds > 0) estimated.push_back({c, r});
            }
        g_planLines[1].number = g_planLineCount = 1;
        g_meshPlanDone = 1;
    } else if (!AddMeshPlanLevel("12.5")) {
        return "no plan level";
    }
    const MeshVolumeRun area = ComputeMeshAverageVolume(kMeshVolumeAreaCheck, kPartialCellsAll);
    const MeshVolumeRun volume = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    // Corners held onto a cell side within the crossing tolerance move its share by a strip
    // of that width at most; the volumes are rounded cell by cell.
    const double slack = 2e-3 * static_cast<double>(perimeter) + 1e-9 * k * h;
    const double rounding = 5e-4 * (d.columns - 1) * (d.rows - 1);
    const double counted = area.fill + area.cut;
    double judged = volume.fill - volume.cut;
    for (const auto& cell : estimated) judged -= Node(cell[0], cell[1]).fill - Node(cell[0], cell[1]).cut;
    if (area.refusedCells == 0 && (volume.cut == 0 || !estimated.empty()) && std::fabs(counted - want) <= slack &&
        std::fabs(judged - (level - z0) * (want - unplanned)) <= (level - z0) * slack + rounding)
        return "";
    std::string corners;
    for (const auto& c : d.corners) corners += FormatString(" (%.17g, %.17g)", c[0], c[1]);
    return FormatString("area %.9g want %.9g, fill (judged) %.9g want %.9g, cut %.9g, refused %d, %zu outline corners\n"
                        "  rotation %.17g pitches %g x %g, %d x %d nodes, corners in the frame",
                        counted, want, judged, (level - z0) * (want - unplanned), volume.cut, area.refusedCells, hull.size(),
                        d.rotation, d.pl, d.pw, d.columns, d.rows) +
           corners;
}

// The check of draws 0..count-1: "" right, "-" nothing to judge, else what went wrong (the
// first five reported). More than half must be judged.
void JudgeDraws(int32_t count, const std::function<std::string(int32_t)>& check) {
    int32_t bad = 0, tried = 0;
    for (int32_t n = 0; n < count; ++n) {
        const std::string wrong = check(n);
        if (wrong == "-") continue;
        ++tried;
        if (!wrong.empty() && bad++ < 5) ADD_FAILURE() << "case " << n << ": " << wrong;
    }
    EXPECT_EQ(bad, 0) << "of " << tried;
    EXPECT_GT(tried, count / 2);
}

// Random TINs of flat ground under a plan level, the corners of their outlines on mesh
// nodes, on grid lines or a hair (1e-15 to 1e-3 m) beside them, sides along grid lines and
// corners micrometres apart, meshes turned and near 1e6, judged end to end by the exactly
// clipped area. Among the fixed draws: outlines a hair off a grid line, whose nodes on it
// were judged outside the TIN and once brought their missing elevation into a cell's mean;
// a corner held onto a node that once sent the walk round a cell; TIN sides along the mesh
// edge, whose triangles beyond it by a hair once left the nodes on it missing; a sliver
// near 1e6 whose turning sense was lost, so that its tip counted the rest of the cell.
TEST_F(MeshVolume, OutlinesOnAndAHairBesideTheGridCountTheirAreaThroughTheWholeRun) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    std::mt19937_64 rng(8117);
    // Fewer random draws under the sanitizers: the fixed ones still run.
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 40 : 150);
    const std::vector<int32_t> fixed{451, 833, 4174, 13531, 16405, 49449};
    int32_t bad = 0, tried = 0;
    for (int32_t n = 0; n < std::max(count, fixed.back() + 1); ++n) {
        const OutlineOverMesh d = DrawOutlineOverMesh(rng);
        if (n >= count && std::find(fixed.begin(), fixed.end(), n) == fixed.end()) continue;
        const std::string wrong = MeshVolumeOfOutlineOffCheck(d);
        if (wrong == "-") continue;
        ++tried;
        if (!wrong.empty() && bad++ < 5) ADD_FAILURE() << "case " << n << ": " << wrong;
    }
    EXPECT_EQ(bad, 0) << "of " << tried;
    EXPECT_GT(tried, count / 2);
}

// The same with star-shaped outlines, which run through cells more than once: corners on
// and a hair beside the grid lines and nodes, the TIN fanned from a point inside.
TEST_F(MeshVolume, StarShapedOutlinesOnAndAHairBesideTheGridCountTheirAreaThroughTheWholeRun) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    std::mt19937_64 rng(8118);
    JudgeDraws(testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 30 : 100),
               [&rng](int32_t) { return MeshVolumeOfOutlineOffCheck(DrawStarOverMesh(rng)); });
}

// The same outlines under a plan mesh file that covers every node (no outline of its own):
// the outline's entries once kept the ground's elevation as their plan one, and the cells
// the outline cuts lost up to the whole rise.
TEST_F(MeshVolume, OutlinesUnderAPlanMeshCountTheirAreaTimesTheRise) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    std::mt19937_64 rng(8124);
    JudgeDraws(testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 20 : 80), [&rng](int32_t n) {
        return MeshVolumeOfOutlineOffCheck(n % 2 ? DrawStarOverMesh(rng) : DrawOutlineOverMesh(rng),
                                           PlanOf::kMeshEverywhere);
    });
}

// The same outlines, convex and star-shaped, on tilted ground (slopes up to 1 in 2) under a
// plan mesh the same height above it, on every node or on the ground's nodes only: the
// points where the outline cuts a cell take the ground from the TIN and the plan from the
// plan mesh's corners, which must agree with the corners' own. Such a cell with three
// corners on ground once took the plan there by their bilinear weights scaled to one,
// which no plane obeys, so that plan and ground no longer lay the rise apart.
TEST_F(MeshVolume, OutlinesOnTiltedGroundUnderAPlanMeshCountTheirAreaTimesTheRise) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    std::mt19937_64 rng(8128);
    std::uniform_real_distribution<double> slope(-0.5, 0.5);
    JudgeDraws(testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 20 : 80), [&](int32_t n) {
        const OutlineOverMesh d = n % 2 ? DrawStarOverMesh(rng) : DrawOutlineOverMesh(rng);
        const std::array<double, 2> tilt{slope(rng), slope(rng)};
        const std::string wrong =
            MeshVolumeOfOutlineOffCheck(d, n % 4 < 2 ? PlanOf::kMeshEverywhere : PlanOf::kMeshOnGround, tilt);
        if (wrong.empty() || wrong == "-") return wrong;
        return FormatString("plan mesh %s, tilt %.17g %.17g: ", n % 4 < 2 ? "everywhere" : "on the ground", tilt[0],
                            tilt[1]) +
               wrong;
    });
}

// The same under a plan mesh that covers the nodes with ground only, as one made over the
// same TIN does: a cell the outline cuts has corners without a plan, and its entries once
// took the ground's elevation as their plan one, so such cells lost most of the rise.
TEST_F(MeshVolume, OutlinesUnderAPlanMeshOnTheGroundsNodesCountTheirAreaTimesTheRise) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    std::mt19937_64 rng(8125);
    JudgeDraws(testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 20 : 60), [&rng](int32_t n) {
        return MeshVolumeOfOutlineOffCheck(n % 2 ? DrawStarOverMesh(rng) : DrawOutlineOverMesh(rng),
                                           PlanOf::kMeshOnGround);
    });
}

// A flat TIN at z0 reaching 500 beyond the frame's [0, k] x [0, h] on every side, its
// outline the current one.
void LayWideFlatTin(const MeshFrame& frame, double k, double h, double z0) {
    std::vector<int32_t> wide;
    for (const auto& c : std::vector<std::array<double, 2>>{{-500, -500}, {k + 500, -500}, {k + 500, h + 500}, {-500, h + 500}}) {
        double x = 0, y = 0;
        frame.ToMap(c[0], c[1], &x, &y);
        wide.push_back(voltest::AddPoint(x, y, z0));
    }
    voltest::SetTin({{wide[0], wide[1], wide[2]}, {wide[0], wide[2], wide[3]}});
    g_outline.Reset();
    for (int32_t i : wide) g_outline.Append(i);
    g_outline.Close();
    OrientPolygonClockwise(g_outline);
}

// Flat ground at z0 under a TIN far wider than the mesh, the calculation range the convex
// hull of the corners, under a plan level, the TIN outline's crossings made or not: ""
// when the area the mesh counts is the range's within the grid (exactly clipped here) and
// the volume that area times the level's height above the ground; else what went wrong.
// Nothing to judge ("-") when the corners span no area.
std::string MeshVolumeOfRangeCheck(const OutlineOverMesh& d, int32_t outlineOption) {
    const double z0 = 10.125, level = 12.5;
    const MeshFrame frame = LayMeshOf(d);
    const double k = (d.columns - 1) * d.pl, h = (d.rows - 1) * d.pw;
    const std::vector<int32_t> ids = CornerPointsOf(d, frame, z0);
    const std::vector<int32_t> hull = ConvexHullOf(ids);
    if (hull.size() < 3 || hull.size() + 1 > kMeshAreaPolygonEntries) return "-";
    std::vector<std::array<long double, 2>> poly;
    for (size_t i = 0; i <= hull.size(); ++i) {
        const RandomPoint& p = g_points[hull[i % hull.size()]];
        g_meshAreaPolygon[i + 1] = {p.x, p.y, 0, 0, 0};
        if (i == hull.size()) break;
        const long double dx = p.x - static_cast<long double>(frame.originX);
        const long double dy = p.y - static_cast<long double>(frame.originY);
        poly.push_back({dx * frame.cosT - dy * frame.sinT, dx * frame.sinT + dy * frame.cosT});
    }
    g_meshAreaPolygonCount = static_cast<int32_t>(hull.size()) + 1;
    long double twiceHull = 0;
    for (size_t i = 0; i < poly.size(); ++i)
        twiceHull += poly[i][0] * poly[(i + 1) % poly.size()][1] - poly[(i + 1) % poly.size()][0] * poly[i][1];
    const double want = static_cast<double>(AreaInsideRectangle(poly, k, h));
    LayWideFlatTin(frame, k, h, z0);
    if (CalcMeshFromTin(kMissingGiven, -999, outlineOption, 0) != 0) return "no node elevations";
    if (!AddMeshPlanLevel("12.5")) return "no plan level";
    const MeshVolumeRun area = ComputeMeshAverageVolume(kMeshVolumeAreaCheck, kPartialCellsAll);
    // Cell by cell: its part inside the range, clipped exactly here; or, for a cell none of
    // whose corners lies inside the range by more than the range's tolerance (1 mm), where
    // the mesh has no ground, nothing and the cell reported.
    const double slack = 1e-9 * k * h, rounding = 5e-4 * (d.columns - 1) * (d.rows - 1);
    double left = 0;
    int32_t refused = 0;
    std::string cells;
    for (int32_t r = 1; r < d.rows; ++r)
        for (int32_t c = 1; c < d.columns; ++c) {
            const double a0 = (c - 1) * d.pl, b0 = (r - 1) * d.pw;
            std::vector<std::array<long double, 2>> shifted = poly;
            for (auto& p : shifted) p = {p[0] - a0, p[1] - b0};
            const double exact = static_cast<double>(AreaInsideRectangle(shifted, d.pl, d.pw));
            const double got = Node(c, r).fill + Node(c, r).cut;
            if (std::fabs(got - exact) <= 1e-9 * d.pl * d.pw + 1e-12) {
                refused += got == 0 && exact > 0 ? 1 : 0;  // a sliver: may be reported
                continue;
            }
            bool anyInside = false;
            for (const auto& q : std::vector<std::array<double, 2>>{{a0, b0}, {a0 + d.pl, b0}, {a0, b0 + d.pw}, {a0 + d.pl, b0 + d.pw}}) {
                bool inside = true;
                for (size_t i = 0; i < poly.size() && inside; ++i) {
                    const auto &p0 = poly[i], &p1 = poly[(i + 1) % poly.size()];
                    const long double ex = p1[0] - p0[0], ey = p1[1] - p0[1];
                    const long double across = (ex * (q[1] - p0[1]) - ey * (q[0] - p0[0])) / std::hypot(ex, ey);
                    inside = (twiceHull > 0 ? across : -across) > 0.0011L;
                }
                anyInside = anyInside || inside;
            }
            if (got == 0 && !anyInside) {
                left += exact;
                ++refused;
                continue;
            }
            cells += FormatString(" (%d, %d) %.9g for %.9g", c, r, got, exact);
        }
    const double counted = area.fill + area.cut;
    const MeshVolumeRun volume = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    if (cells.empty() && area.refusedCells <= refused && volume.cut == 0 &&
        std::fabs(counted + left - want) <= slack &&
        std::fabs(volume.fill - (level - z0) * (want - left)) <= (level - z0) * slack + rounding)
        return "";
    std::string corners;
    for (const auto& c : d.corners) corners += FormatString(" (%.17g, %.17g)", c[0], c[1]);
    return FormatString("area %.9g want %.9g, fill %.9g want %.9g, cut %.9g, refused %d of %d without ground\n"
                        "  cells%s\n  rotation %.17g pitches %g x %g, %d x %d nodes, corners in the frame",
                        counted, want - left, volume.fill, (level - z0) * (want - left), volume.cut, area.refusedCells,
                        refused, cells.c_str(), d.rotation, d.pl, d.pw, d.columns, d.rows) +
           corners;
}

// A calculation range that cuts cells of a TIN covering the whole mesh: the cells count
// the part of them inside the range, with and without the TIN outline's crossings. Range
// corners on nodes, on grid lines or a hair (1e-15 to 1e-3 m) beside them, and anywhere
// round the grid; meshes turned and near 1e6. Judged end to end by the exactly clipped
// area. A cell the range cut once counted nothing, was refused, or counted whole.
TEST_F(MeshVolume, RangesCutCellsToTheirPartInside) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    std::mt19937_64 rng(8123);
    JudgeDraws(testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 30 : 120),
               [&rng](int32_t n) { return MeshVolumeOfRangeCheck(DrawOutlineOverMesh(rng), n % 2); });
}

// A convex polygon clipped by another convex one (either turning sense), in long double.
std::vector<std::array<long double, 2>> ClipConvex(std::vector<std::array<long double, 2>> poly,
                                                   const std::vector<std::array<long double, 2>>& by) {
    long double twice = 0;
    for (size_t i = 0; i < by.size(); ++i)
        twice += by[i][0] * by[(i + 1) % by.size()][1] - by[(i + 1) % by.size()][0] * by[i][1];
    const long double sense = twice > 0 ? 1 : -1;
    for (size_t e = 0; e < by.size() && !poly.empty(); ++e) {
        const auto &a = by[e], &b = by[(e + 1) % by.size()];
        auto side = [&](const std::array<long double, 2>& p) {
            return sense * ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]));
        };
        std::vector<std::array<long double, 2>> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
            const long double sp = side(p), sq = side(q);
            if (sp >= 0) out.push_back(p);
            if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0))
                out.push_back({p[0] + sp / (sp - sq) * (q[0] - p[0]), p[1] + sp / (sp - sq) * (q[1] - p[1])});
        }
        poly.swap(out);
    }
    return poly;
}

// The convex hull of the corners of a draw as a polygon in the mesh frame; its points' numbers.
std::vector<std::array<long double, 2>> HullInFrame(const std::vector<int32_t>& hull, const MeshFrame& frame) {
    std::vector<std::array<long double, 2>> poly;
    for (int32_t i : hull) {
        const long double dx = g_points[i].x - static_cast<long double>(frame.originX);
        const long double dy = g_points[i].y - static_cast<long double>(frame.originY);
        poly.push_back({dx * frame.cosT - dy * frame.sinT, dx * frame.sinT + dy * frame.cosT});
    }
    return poly;
}

// Whether a side of the closed line passes within `within` of a node of the mesh.
bool LinePassesANode(const std::vector<meshtest::Vertex>& line, double within) {
    for (int32_t i = 1; i <= g_meshNodeCount; ++i)
        for (size_t m = 0; m < line.size(); ++m) {
            const MeshNode& node = g_meshNodes.Data()[i];
            const meshtest::Vertex &a = line[m], &b = line[(m + 1) % line.size()];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((node.x - a.x) * dx + (node.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
            if (std::hypot(a.x + t * dx - node.x, a.y + t * dy - node.y) <= within) return true;
        }
    return false;
}

// Flat ground at z0 under a plan level 12.5, the calculation range the convex hull of some
// corners over the mesh, and either a TIN over the convex hull of the draw's corners (the
// outline's crossings made) or, on an unturned mesh, a TIN far wider than the mesh with a
// plan line at the level along that hull (the plan elsewhere on the ground): "" when every
// cell counts the area of its part inside both the hull and the range (exactly clipped
// here) times the rise; else what went wrong. A cell none of whose corners lies inside both
// by more than the tolerance (1 mm), where the mesh has no ground, may count nothing and
// be reported. Nothing to judge ("-") when the hulls span no area.
// With a tilt the ground is the plane z0 + tilt[0] a + tilt[1] b (a, b in the mesh frame)
// and the plan lies the same height above it wherever it is: a plan line's, or a plan mesh
// file's on every node or on the nodes with ground only (PlanOf; not a level).
std::string MeshVolumeOfRangeAndOutlineCheck(const OutlineOverMesh& d,
                                             const std::vector<std::array<double, 2>>& rangeCorners, bool planLine,
                                             bool outlineToo = false, std::array<double, 2> tilt = {0, 0},
                                             PlanOf planOf = PlanOf::kLevel) {
    const double z0 = 10.125, level = 12.5;
    const MeshFrame frame = LayMeshOf(d);
    auto ground = [&frame, &tilt, z0](double x, double y) { return TiltedGround(frame, tilt, z0, x, y); };
    const double k = (d.columns - 1) * d.pl, h = (d.rows - 1) * d.pw;
    const std::vector<int32_t> hull = ConvexHullOf(CornerPointsOf(d, frame, z0));
    OutlineOverMesh r = d;
    r.corners = rangeCorners;
    const std::vector<int32_t> rangeHull = ConvexHullOf(CornerPointsOf(r, frame, z0));
    if (hull.size() < 3 || rangeHull.size() < 3 || rangeHull.size() + 1 > kMeshAreaPolygonEntries) return "-";
    for (size_t i = 0; i <= rangeHull.size(); ++i) {
        const RandomPoint& p = g_points[rangeHull[i % rangeHull.size()]];
        g_meshAreaPolygon[i + 1] = {p.x, p.y, 0, 0, 0};
    }
    g_meshAreaPolygonCount = static_cast<int32_t>(rangeHull.size()) + 1;
    const std::vector<std::array<long double, 2>> poly = HullInFrame(hull, frame), range = HullInFrame(rangeHull, frame);
    const std::vector<std::array<long double, 2>> both = ClipConvex(poly, range);
    long double perimeter = 0;
    for (size_t i = 0; i < poly.size(); ++i)
        perimeter += std::hypot(poly[(i + 1) % poly.size()][0] - poly[i][0], poly[(i + 1) % poly.size()][1] - poly[i][1]);
    std::vector<int32_t> tin = hull;
    if (planLine && !outlineToo) {
        tin.clear();
        for (const auto& c : std::vector<std::array<double, 2>>{{-500, -500}, {k + 500, -500}, {k + 500, h + 500}, {-500, h + 500}}) {
            double x = 0, y = 0;
            frame.ToMap(c[0], c[1], &x, &y);
            tin.push_back(voltest::AddPoint(x, y, z0));
        }
    }
    TiltPoints(frame, tilt, z0);
    std::vector<std::array<int32_t, 3>> triangles;
    const double turn = voltest::MapCross(tin[0], tin[1], tin[2]);
    for (size_t i = 1; i + 1 < tin.size(); ++i)
        if (voltest::MapCross(tin[0], tin[i], tin[i + 1]) * turn > 0) triangles.push_back({tin[0], tin[i], tin[i + 1]});
    voltest::SetTin(triangles);
    g_outline.Reset();
    for (int32_t i : tin) g_outline.Append(i);
    g_outline.Close();
    OrientPolygonClockwise(g_outline);
    if (CalcMeshFromTin(kMissingGiven, -999, 1, 0) != 0) return "no node elevations";
    if (!NodesOnTiltedGround(frame, tilt, z0)) return "node elevations off the ground";
    if (planLine) {
        std::vector<meshtest::Vertex> line;
        for (int32_t i : hull) line.push_back({g_points[i].x, g_points[i].y, g_points[i].z + (level - z0)});
        // A node on the line's side would carry the plan into cells the line does not
        // enter: a plan surface lifted off the ground there.
        if (LinePassesANode(line, 0.01)) return "-";
        meshtest::AddPlanLine(line, [&](double x, double y) { return ground(x, y) + (level - z0); });
    } else if (planOf != PlanOf::kLevel) {
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            MeshNode& node = g_meshNodes.Data()[i];
            if (planOf == PlanOf::kMeshOnGround && node.valid != 1) continue;
            node.planZ = ground(node.x, node.y) + (level - z0);
            node.planSource = 1;
        }
        g_planLines[1].number = g_planLineCount = 1;
        g_meshPlanDone = 1;
    } else if (!AddMeshPlanLevel("12.5")) {
        return "no plan level";
    }
    const MeshVolumeRun volume = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    // Points held onto a cell side within the crossing tolerance move a strip of it.
    const double cellSlack = (level - z0) * (4e-3 * (d.pl + d.pw) + 1e-9 * d.pl * d.pw) + 5e-4;
    double left = 0, want = 0;
    int32_t refused = 0;
    std::string cells;
    auto insideBy = [](const std::vector<std::array<long double, 2>>& p, long double x, long double y, long double by) {
        long double twice = 0;
        for (size_t i = 0; i < p.size(); ++i) twice += p[i][0] * p[(i + 1) % p.size()][1] - p[(i + 1) % p.size()][0] * p[i][1];
        for (size_t i = 0; i < p.size(); ++i) {
            const auto &a = p[i], &b = p[(i + 1) % p.size()];
            const long double across = ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) / std::hypot(b[0] - a[0], b[1] - a[1]);
            if ((twice > 0 ? across : -across) <= by) return false;
        }
        return true;
    };
    for (int32_t row = 1; row < d.rows; ++row)
        for (int32_t c = 1; c < d.columns; ++c) {
            const double a0 = (c - 1) * d.pl, b0 = (row - 1) * d.pw;
            std::vector<std::array<long double, 2>> shifted = both;
            for (auto& p : shifted) p = {p[0] - a0, p[1] - b0};
            const double exact = (level - z0) * static_cast<double>(AreaInsideRectangle(shifted, d.pl, d.pw));
            want += exact;
            const double got = Node(c, row).fill - Node(c, row).cut;
            bool anyInside = false;
            for (const auto& q : std::vector<std::array<double, 2>>{{a0, b0}, {a0 + d.pl, b0}, {a0, b0 + d.pw}, {a0 + d.pl, b0 + d.pw}})
                anyInside = anyInside || (insideBy(range, q[0], q[1], 0.0011L) &&
                                          ((planLine && !outlineToo) || insideBy(poly, q[0], q[1], 0.0011L)));
            if (got == 0 && !anyInside) {
                left += exact;
                ++refused;
                continue;
            }
            // On tilted ground a cell with fewer than three corners carrying the ground (or
            // the plan, where the plan enters it) knows the slope across it only from nodes
            // beyond it, which a small range may leave without ground: its points between
            // the corners may be estimates, judged only in the total.
            int32_t grounds = 0, plans = 0;
            for (const MeshNode* q : {&Node(c, row), &Node(c + 1, row), &Node(c, row + 1), &Node(c + 1, row + 1)}) {
                grounds += q->valid == 1 ? 1 : 0;
                plans += q->planSource != 0 ? 1 : 0;
            }
            if ((tilt[0] != 0 || tilt[1] != 0) && (grounds < 3 || (plans < 3 && (plans > 0 || exact != 0)))) {
                left += exact - got;
                continue;
            }
            if (std::fabs(got - exact) <= cellSlack) continue;
            cells += FormatString(" (%d, %d) %.9g for %.9g", c, row, got, exact);
        }
    const double slack = (level - z0) * (2e-3 * static_cast<double>(perimeter) + 1e-9 * k * h) +
                         5e-4 * (d.columns - 1) * (d.rows - 1);
    if (cells.empty() && volume.refusedCells <= refused && std::fabs(volume.fill - volume.cut + left - want) <= slack)
        return "";
    std::string corners;
    for (const auto& c : d.corners) corners += FormatString(" (%.17g, %.17g)", c[0], c[1]);
    corners += "; range";
    for (const auto& c : rangeCorners) corners += FormatString(" (%.17g, %.17g)", c[0], c[1]);
    return FormatString("fill %.9g cut %.9g want %.9g, refused %d of %d without ground\n"
                        "  cells%s\n  rotation %.17g pitches %g x %g, %d x %d nodes, corners in the frame",
                        volume.fill, volume.cut, want - left, volume.refusedCells, refused, cells.c_str(), d.rotation,
                        d.pl, d.pw, d.columns, d.rows) +
           corners;
}

// A calculation range that cuts cells the TIN outline or a plan line also enters: such a
// cell counts the part inside both, whatever the order of the outline and range corners,
// on and a hair (1e-15 to 1e-3 m) beside nodes and grid lines, meshes turned and near 1e6.
// Judged cell by cell by the exactly clipped area. Such cells once took the outline's part
// of the cell whole, the range left out, or (a plan line's) were refused; with a plan line
// along the outline, they took the plan at the outline's points from elsewhere.
TEST_F(MeshVolume, RangesCutCellsAnOutlineOrPlanLineEntersToTheirPartInsideBoth) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    std::mt19937_64 rng(8126);
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 30 : 120);
    JudgeDraws(count + count / 2, [&rng, count](int32_t n) {
        OutlineOverMesh d = DrawOutlineOverMesh(rng);
        // The TIN outline or a plan line; then a plan line along the outline (whose
        // elevations hold at the outline's points, which lie on it).
        const bool outlineToo = n >= count, planLine = outlineToo || n % 2 == 1;
        if (planLine) d.rotation = 0;  // the plan line's crossings are made here for an unturned mesh
        return MeshVolumeOfRangeAndOutlineCheck(d, DrawCornersOver(d, rng), planLine, outlineToo);
    });
}

// The same on tilted ground (slopes up to 1 in 2, either way) with the plan a constant
// height above it, every source of the plan in turn: a plan line over a TIN wider than the
// mesh, a plan line along the outline, a plan mesh file on every node, and one on the
// ground's nodes only. Each vertex of a cut cell must take its ground and its plan from the
// same place for the cell to count its area times the rise: flat ground hides a vertex
// whose elevations come from a corner, an entry or a weighting the other field does not use.
TEST_F(MeshVolume, RangesCutCellsOnTiltedGroundCountTheirPartTimesTheRiseWhateverThePlanSource) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    std::mt19937_64 rng(8127);
    std::uniform_real_distribution<double> slope(-0.5, 0.5);
    JudgeDraws(testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 24 : 120), [&](int32_t n) {
        OutlineOverMesh d = DrawOutlineOverMesh(rng);
        const int32_t source = n % 4;
        const bool planLine = source < 2, outlineToo = source == 1;
        if (planLine) d.rotation = 0;  // the plan line's crossings are made here for an unturned mesh
        const std::array<double, 2> tilt{slope(rng), slope(rng)};
        const std::string wrong =
            MeshVolumeOfRangeAndOutlineCheck(d, DrawCornersOver(d, rng), planLine, outlineToo, tilt,
                                             source == 2 ? PlanOf::kMeshEverywhere : PlanOf::kMeshOnGround);
        if (wrong.empty() || wrong == "-") return wrong;
        return FormatString("plan source %d, tilt %.17g %.17g: ", source, tilt[0], tilt[1]) + wrong;
    });
}

// A level plan over a tilted plane near 1e6, a square whose sides run through rows and
// columns of cells (on, a hair beside and between grid lines): the calculation range over a
// TIN covering the mesh, or the TIN's own outline. The nodes outside carry no ground, so
// the cells on its sides keep one or two corners with ground. Each cell's part inside is a
// rectangle, whose vertices' mean ground is the plane's mean over it: a cell books exactly
// its part's area times the plan's height over the plane there, as the whole cells do.
TEST_F(MeshVolume, SquareSidesThroughCellsWithOneOrTwoGroundCornersFollowTiltedGround) {
    g_quietMode = 1;
    const double x0 = 1e6 + 0.375, y0 = -2e5 + 0.125, pitch = 20, level = 40;
    const std::array<double, 2> tilts[] = {{0.1, 0.25}, {-0.3, 0.05}};
    for (const bool byRange : {true, false})
        for (const auto& tilt : tilts)
            for (const double inset : {10.0, 0.4, 1e-3, 1e-9, 20 - 1e-3, 20 - 1e-9}) {
                SCOPED_TRACE(FormatString("%s, tilt %g %g inset %.17g", byRange ? "range" : "outline", tilt[0],
                                          tilt[1], inset));
                InitDataModel();
                auto ground = [&](double x, double y) { return 10 + tilt[0] * (x - x0) + tilt[1] * (y - y0); };
                g_meshOriginX = x0, g_meshOriginY = y0, g_meshRotation = 0;
                g_meshPitchLength = g_meshPitchWidth = pitch;
                g_meshLength = g_meshWidth = 100;
                g_meshAreaDefined = 1;
                const double lo = inset, hi = 100 - inset - 0.5 * pitch;
                const std::array<double, 2> square[] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
                const double reach = byRange ? 50 : 0;  // the TIN's square round the range
                std::vector<int32_t> corners;
                for (const auto& q : square) {
                    const double x = x0 + (q[0] < 50 ? q[0] - reach : q[0] + reach);
                    const double y = y0 + (q[1] < 50 ? q[1] - reach : q[1] + reach);
                    corners.push_back(voltest::AddPoint(x, y, ground(x, y)));
                }
                voltest::SetTin({{corners[0], corners[1], corners[2]}, {corners[0], corners[2], corners[3]}});
                g_outline.Reset();
                for (int32_t i : corners) g_outline.Append(i);
                g_outline.Close();
                OrientPolygonClockwise(g_outline);
                if (byRange) {
                    for (int32_t i = 0; i <= 4; ++i)
                        g_meshAreaPolygon[i + 1] = {x0 + square[i % 4][0], y0 + square[i % 4][1], 0, 0, 0};
                    g_meshAreaPolygonCount = 5;
                }
                ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 1, 0), 0);
                ASSERT_TRUE(AddMeshPlanLevel("40"));
                const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
                ASSERT_TRUE(run.computed);
                EXPECT_EQ(run.refusedCells, 0);
                double want = 0;
                for (int32_t r = 1; r < g_meshRows; ++r)
                    for (int32_t c = 1; c < g_meshColumns; ++c) {
                        const double a0 = std::max(lo, (c - 1) * pitch), a1 = std::min(hi, c * pitch);
                        const double b0 = std::max(lo, (r - 1) * pitch), b1 = std::min(hi, r * pitch);
                        const double area = a1 > a0 && b1 > b0 ? (a1 - a0) * (b1 - b0) : 0;
                        const double exact = area * (level - ground(x0 + (a0 + a1) / 2, y0 + (b0 + b1) / 2));
                        want += exact;
                        // Averages and volumes are stored with three decimals; a part thinner
                        // than the crossing tolerance (1 mm) may count nothing.
                        const double got = Node(c, r).fill - Node(c, r).cut;
                        const double slack = 1e-3 + 5e-4 * area + 2e-3 * pitch * (level - 10 + 30);
                        EXPECT_NEAR(got, exact, slack) << c << ", " << r;
                    }
                EXPECT_NEAR(run.fill - run.cut, want, 25 * (1e-3 + 2e-3 * pitch * 60) + 5e-4 * 1e4);
            }
}

// Convex ranges over tilted plane ground on the equilateral lattice (whose cells are
// parallelograms) and on the plain grid, turned, near 1e6 and not, in either sense. A cell
// the range cuts knows the plane where three of its corners lie inside (so carry ground),
// or two with the nodes beyond them in the range: its mean ground is the plane's at the
// centroid of its part inside the range, clipped here. On the lattice the points inside
// once took the ground of a corner halfway to the next, and a corner outside the ground run
// on along a row, whose nodes zigzag, from a point a width pitch beside it.
TEST_F(MeshVolume, RangesOverTheLatticeTakeTheGroundsPlaneAtTheirVertices) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    using LD = long double;
    using Pt = std::array<LD, 2>;
    std::mt19937_64 rng(8131);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 12 : 30);
    int32_t bad = 0, judged = 0;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const bool lattice = n % 3 != 0;
        const double x0 = n % 2 ? 1e6 + 0.375 : 0, y0 = n % 2 ? -2e5 + 0.125 : 0;
        const double pl = 5 + 10 * unit(rng), pw = 5 + 10 * unit(rng), level = 60;
        const std::array<double, 2> tilt{0.05 + 0.3 * unit(rng), -0.05 - 0.3 * unit(rng)};
        auto ground = [&](LD x, LD y) { return 10 + tilt[0] * (x - x0) + tilt[1] * (y - y0); };
        g_meshOriginX = x0, g_meshOriginY = y0, g_meshRotation = n % 4 < 2 ? 0 : 360 * unit(rng);
        g_meshPitchLength = pl, g_meshPitchWidth = pw;
        g_meshLength = 8 * pl + 0.7 * pl * unit(rng), g_meshWidth = 8 * pw + 0.7 * pw * unit(rng);
        g_meshAreaDefined = 1;
        const MeshFrame frame = CurrentMeshFrame();
        // The TIN over the whole mesh and more.
        std::vector<int32_t> corners;
        for (const auto& q : {std::array<double, 2>{-3, -3}, {12, -3}, {12, 12}, {-3, 12}}) {
            double x = 0, y = 0;
            frame.ToMap(q[0] * pl, q[1] * pw, &x, &y);
            corners.push_back(voltest::AddPoint(x, y, static_cast<double>(ground(x, y))));
        }
        voltest::SetTin({{corners[0], corners[1], corners[2]}, {corners[0], corners[2], corners[3]}});
        // A convex range of three to eight corners round a point inside, either way round;
        // the default one round the rectangle, beyond whose far side the lattice's shifted
        // columns end; or a rectangle whose sides run between the mesh lines, so that each
        // cell on a side has a column or row of its own inside, and the nodes beyond it too.
        const bool alongLines = n % 6 == 1 || n % 6 == 3;
        const int32_t sides = 3 + static_cast<int32_t>(unit(rng) * 6);
        std::vector<double> angles;
        for (int32_t i = 0; i < sides; ++i) angles.push_back(2 * M_PI * unit(rng));
        std::sort(angles.begin(), angles.end());
        if (unit(rng) < 0.5) std::reverse(angles.begin(), angles.end());
        if (n % 6 == 5) {
            BuildDefaultMeshAreaPolygon();
        } else if (alongLines) {
            const double d = lattice ? kMeshLatticeFactor * pl : pl;
            const double a1 = (3 + unit(rng)) * d, b0 = (1 + unit(rng)) * pw, b1 = (6 + unit(rng)) * pw;
            const double q[4][2] = {{-1, b0}, {a1, b0}, {a1, b1}, {-1, b1}};
            for (int32_t i = 0; i < 4; ++i) {
                double x = 0, y = 0;
                frame.ToMap(q[i][0], q[i][1], &x, &y);
                g_meshAreaPolygon[i + 1] = {x, y, 0, 0, 0};
            }
            g_meshAreaPolygon[5] = g_meshAreaPolygon[1];
            g_meshAreaPolygonCount = 5;
        } else {
            for (int32_t i = 0; i < sides; ++i) {
                double x = 0, y = 0;
                frame.ToMap(4 * pl + 3.5 * pl * std::cos(angles[i]), 4 * pw + 3.5 * pw * std::sin(angles[i]), &x, &y);
                g_meshAreaPolygon[i + 1] = {x, y, 0, 0, 0};
            }
            g_meshAreaPolygon[sides + 1] = g_meshAreaPolygon[1];
            g_meshAreaPolygonCount = sides + 1;
        }
        std::vector<Pt> range;
        for (int32_t i = 1; i < g_meshAreaPolygonCount; ++i)
            range.push_back({g_meshAreaPolygon[i].x, g_meshAreaPolygon[i].y});
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 0, lattice ? 1 : 0), 0);
        ASSERT_TRUE(AddMeshPlanLevel("60"));
        g_meshAverageDigits = 6;
        const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        ASSERT_TRUE(run.computed);
        for (int32_t r = 1; r < g_meshRows; ++r)
            for (int32_t c = 1; c < g_meshColumns; ++c) {
                const MeshNode* k[4] = {&Node(c, r), &Node(c + 1, r), &Node(c + 1, r + 1), &Node(c, r + 1)};
                int32_t grounds = 0;
                for (const MeshNode* q : k) grounds += q->valid == 1;
                if (grounds < (alongLines ? 2 : 3)) continue;
                // The range clipped by each side of the cell in turn.
                std::vector<Pt> part = range;
                LD cellTwice = 0;
                for (int i = 0; i < 4; ++i)
                    cellTwice += (LD(k[i]->x) - x0) * (LD(k[(i + 1) % 4]->y) - y0) -
                                 (LD(k[(i + 1) % 4]->x) - x0) * (LD(k[i]->y) - y0);
                for (int i = 0; i < 4 && !part.empty(); ++i) {
                    const Pt a{k[i]->x, k[i]->y}, b{k[(i + 1) % 4]->x, k[(i + 1) % 4]->y};
                    const LD sense = cellTwice > 0 ? 1 : -1;
                    auto side = [&](const Pt& p) {
                        return sense * ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]));
                    };
                    std::vector<Pt> out;
                    for (size_t j = 0; j < part.size(); ++j) {
                        const Pt &p = part[j], &q = part[(j + 1) % part.size()];
                        const LD sp = side(p), sq = side(q);
                        if (sp >= 0) out.push_back(p);
                        const LD t = sp / (sp - sq);
                        if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0))
                            out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
                    }
                    part = out;
                }
                LD twice = 0, sx = 0, sy = 0;
                for (size_t j = 0; j < part.size(); ++j) {
                    const Pt &p = part[j], &q = part[(j + 1) % part.size()];
                    const LD cross = (p[0] - x0) * (q[1] - y0) - (q[0] - x0) * (p[1] - y0);
                    twice += cross;
                    sx += (p[0] + q[0] - 2 * x0) * cross, sy += (p[1] + q[1] - 2 * y0) * cross;
                }
                const LD mean = twice == 0 ? 0 : ground(x0 + sx / (3 * twice), y0 + sy / (3 * twice));
                const LD area = std::fabs(twice) / 2, cell = std::fabs(cellTwice) / 2;
                if (!(area > 1e-3 * cell && area < cell * (1 - 1e-3))) continue;
                ++judged;
                // The corners' ground is stored to the millimetre.
                const double got = Node(c, r).averageZ, volume = Node(c, r).fill - Node(c, r).cut;
                const double want = static_cast<double>(mean), wantVolume = static_cast<double>((level - mean) * area);
                const double slack = 2e-3 * static_cast<double>(area) + 1e-3;
                if ((std::fabs(got - want) > 2e-3 || std::fabs(volume - wantVolume) > slack) && bad++ < 5)
                    ADD_FAILURE() << "case " << n << (lattice ? " lattice" : " grid") << " cell " << c << ", " << r
                                  << ": mean ground " << got << " want " << want << ", volume " << volume << " want "
                                  << wantVolume << " (" << part.size() << " vertices, " << grounds
                                  << " corners on ground)";
            }
    }
    EXPECT_EQ(bad, 0) << "of " << judged << " cells";
    EXPECT_GT(judged, count);
}

// Three or four corners, one in each quarter round the middle node of the mesh laid out
// (three now and then), turning counter-clockwise in the frame: each on a node, or along a
// cell side from it, halfway or anywhere; now and then a rectangle's of node lines.
std::vector<std::array<double, 2>> CornersRoundTheMiddleNode(std::mt19937_64& rng) {
    using Pt = std::array<double, 2>;
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t mc = (g_meshColumns + 1) / 2, mr = (g_meshRows + 1) / 2;
    auto pick = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
    const bool rectangle = rng() % 3 == 0;
    const int32_t c1 = pick(2, mc - 1), c2 = pick(mc + 1, g_meshColumns - 1);
    const int32_t r1 = pick(2, mr - 1), r2 = pick(mr + 1, g_meshRows - 1);
    std::vector<Pt> on;
    for (int32_t q = 0; q < 4; ++q) {
        if (!rectangle && q == 3 && rng() % 3 == 0) continue;
        int32_t c = q == 1 || q == 2 ? c2 : c1, r = q >= 2 ? r2 : r1;
        if (!rectangle) c = q == 1 || q == 2 ? pick(mc + 1, g_meshColumns - 1) : pick(2, mc - 1);
        if (!rectangle) r = q >= 2 ? pick(mr + 1, g_meshRows - 1) : pick(2, mr - 1);
        const MeshNode& node = Node(c, r);
        Pt p{node.x, node.y};
        const int32_t along = rectangle ? 0 : static_cast<int32_t>(rng() % 3);
        if (along > 0) {
            const MeshNode& next = along == 1 ? Node(c + 1, r) : Node(c, r + 1);
            const double t = rng() % 2 ? 0.5 : unit(rng);
            p = {node.x + t * (next.x - node.x), node.y + t * (next.y - node.y)};
        }
        on.push_back(p);
    }
    return on;
}

// The corners, each coordinate (in the frame) moved by a hair (1e-15 to 1e-3 m, either way)
// two times in three; each corner's move, its two hairs summed, in `hairs`.
std::vector<std::array<double, 2>> HairsBeside(const std::vector<std::array<double, 2>>& on, const MeshFrame& frame,
                                               std::mt19937_64& rng, std::vector<double>* hairs) {
    std::vector<std::array<double, 2>> beside = on;
    hairs->clear();
    for (auto& p : beside) {
        const double ha = rng() % 3 ? testsupport::DrawHairOffset(rng) : 0;
        const double hb = rng() % 3 ? testsupport::DrawHairOffset(rng) : 0;
        p[0] += ha * frame.cosT + hb * frame.sinT;
        p[1] += -ha * frame.sinT + hb * frame.cosT;
        hairs->push_back(std::fabs(ha) + std::fabs(hb));
    }
    return beside;
}

// The area the corners' moves sweep at most: each move times its two sides' length.
double SweepOf(const std::vector<std::array<double, 2>>& on, const std::vector<double>& hairs) {
    double sweep = 0;
    for (size_t i = 0; i < on.size(); ++i) {
        const auto &p = on[(i + on.size() - 1) % on.size()], &q = on[i], &r = on[(i + 1) % on.size()];
        sweep += hairs[i] * (std::hypot(q[0] - p[0], q[1] - p[1]) + std::hypot(r[0] - q[0], r[1] - q[1]));
    }
    return sweep;
}

// Ranges whose corners lie on nodes and on cell sides, and a hair (1e-15 to 1e-3 m) beside
// them either way, over the plain grid and the lattice, turned and near 1e6, every node on
// ground (the range drawn after the elevations), under a level plan. The hairs change the
// volume by no more than they sweep (each corner's move times its sides' length times the
// largest rise), over tilted plane ground and over a wavy one. Over the plane it is the
// range's area times the level's height over the plane at the range's centroid (closed
// form), also after the mesh was saved and reopened (nodes and range to the millimetre). A
// cell cut by a sliver once took its vertices' mean, where the two points beside a corner
// it lost weighed that corner twice: a range a hair off a node, or a reopened mesh, gave
// another volume by part of a cell's worth.
TEST_F(MeshVolume, RangesOnAndAHairBesideNodesAndCellSidesGiveVolumesContinuousInTheirPosition) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    using LD = long double;
    using Pt = std::array<double, 2>;
    std::mt19937_64 rng(8137);
    std::uniform_real_distribution<double> unit(0, 1);
    const fs::path folder = voltest::FreshFolder("range_hairs");
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 8 : 24);
    int32_t bad = 0;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const bool lattice = n % 2 == 1, wavy = n % 3 == 2, far = n % 4 < 2;
        const double x0 = far ? 1e6 + 0.375 : 40.5, y0 = far ? -2e5 + 0.125 : -7.25;
        const double pl = 6 + 6 * unit(rng), pw = 6 + 6 * unit(rng), level = 25;
        const std::array<double, 2> tilt{0.6 * unit(rng) - 0.3, 0.6 * unit(rng) - 0.3};
        g_meshOriginX = x0, g_meshOriginY = y0, g_meshRotation = n % 8 < 4 ? 0 : 360 * unit(rng);
        g_meshPitchLength = pl, g_meshPitchWidth = pw;
        g_meshLength = 7.5 * pl, g_meshWidth = 7.5 * pw;
        g_meshAreaDefined = 1;
        const MeshFrame frame = CurrentMeshFrame();
        auto plane = [&](LD x, LD y) { return 10 + tilt[0] * (x - x0) + tilt[1] * (y - y0); };
        std::vector<int32_t> tin;
        for (const auto& q : {Pt{-3, -3}, Pt{12, -3}, Pt{12, 12}, Pt{-3, 12}}) {
            double x = 0, y = 0;
            frame.ToMap(q[0] * pl, q[1] * pw, &x, &y);
            tin.push_back(voltest::AddPoint(x, y, static_cast<double>(plane(x, y))));
        }
        voltest::SetTin({{tin[0], tin[1], tin[2]}, {tin[0], tin[2], tin[3]}});
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 0, lattice ? 1 : 0), 0);
        double maxRise = 0;
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            MeshNode& node = g_meshNodes.Data()[i];
            ASSERT_EQ(node.valid, 1);
            double a = 0, b = 0;
            frame.ToFrame(node.x, node.y, &a, &b);
            // The TIN's corners are stored to the millimetre: the nodes take the plane itself.
            node.z = static_cast<double>(plane(node.x, node.y));
            if (wavy) node.z += 1.5 * std::sin(1.3 * a / pl) * std::cos(0.9 * b / pw);
            maxRise = std::max(maxRise, std::fabs(level - node.z));
        }
        const std::vector<Pt> on = CornersRoundTheMiddleNode(rng);
        std::vector<double> hairs;
        const std::vector<Pt> beside = HairsBeside(on, frame, rng, &hairs);
        auto setRange = [](const std::vector<Pt>& ring) {
            for (size_t i = 0; i <= ring.size(); ++i)
                g_meshAreaPolygon[i + 1] = {ring[i % ring.size()][0], ring[i % ring.size()][1], 0, 0, 0};
            g_meshAreaPolygonCount = static_cast<int32_t>(ring.size()) + 1;
        };
        auto volume = [&](const std::vector<Pt>& ring) {
            setRange(ring);
            const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
            EXPECT_TRUE(run.computed);
            EXPECT_EQ(run.refusedCells, 0);
            return run.fill - run.cut;
        };
        // The plane's prism over the ring: its area times the rise at its centroid.
        auto prism = [&](const std::vector<Pt>& ring, LD* area) {
            LD twice = 0, sx = 0, sy = 0;
            for (size_t i = 0; i < ring.size(); ++i) {
                const LD ax = ring[i][0] - static_cast<LD>(x0), ay = ring[i][1] - static_cast<LD>(y0);
                const LD bx = ring[(i + 1) % ring.size()][0] - static_cast<LD>(x0);
                const LD by = ring[(i + 1) % ring.size()][1] - static_cast<LD>(y0);
                const LD cross = ax * by - bx * ay;
                twice += cross, sx += (ax + bx) * cross, sy += (ay + by) * cross;
            }
            *area = std::fabs(twice) / 2;
            return static_cast<double>(std::fabs(twice) / 2 * (level - plane(x0 + sx / (3 * twice), y0 + sy / (3 * twice))));
        };
        ASSERT_TRUE(AddMeshPlanLevel("25"));
        g_meshAverageDigits = g_meshVolumeDigits = 6;
        const double vOn = volume(on), vBeside = volume(beside);
        const double sweep = SweepOf(on, hairs);
        LD area = 0;
        const double want = prism(beside, &area);
        std::string wrong;
        if (std::fabs(vBeside - vOn) > 2 * sweep * maxRise + 4e-6 * static_cast<double>(area) + 1e-6)
            wrong += FormatString(" on %.9f, a hair beside %.9f (sweep %.3g);", vOn, vBeside, sweep);
        // The nodes' ground is the plane's to within a rounding.
        const double slack = 1e-5 * static_cast<double>(area) + 1e-6;
        if (!wavy && std::fabs(vBeside - want) > slack)
            wrong += FormatString(" beside %.9f for %.9f;", vBeside, want);
        if (!wavy) {
            // Saved and reopened: its nodes and range to the millimetre, which moves the nodes
            // off the plane by up to 0.5 mm plus the slope over 0.7 mm.
            setRange(on);
            const fs::path path = folder / FormatString("m%d.MSH", n);
            ASSERT_TRUE(WriteMeshFile(path.string()));
            ASSERT_EQ(ReadMeshFile(path.string()), 1);
            ASSERT_TRUE(AddMeshPlanLevel("25"));
            g_meshAverageDigits = g_meshVolumeDigits = 6;
            std::vector<Pt> read;
            for (int32_t i = 1; i < g_meshAreaPolygonCount; ++i) read.push_back({g_meshAreaPolygon[i].x, g_meshAreaPolygon[i].y});
            ASSERT_EQ(read.size(), on.size());
            const double wantRead = prism(read, &area);
            const double vRead = volume(read);
            const double moved = static_cast<double>(area) * (5e-4 + 7.1e-4 * std::hypot(tilt[0], tilt[1])) + 1e-6;
            if (std::fabs(vRead - wantRead) > moved + slack)
                wrong += FormatString(" reopened %.9f for %.9f (on %.9f);", vRead, wantRead, vOn);
        }
        if (!wrong.empty() && bad++ < 6) {
            std::string corners;
            for (const Pt& p : beside) corners += FormatString(" (%.17g, %.17g)", p[0], p[1]);
            ADD_FAILURE() << "case " << n << (lattice ? " lattice" : " grid") << (wavy ? " wavy" : " plane")
                          << " turned " << g_meshRotation << ":" << wrong << " range" << corners;
        }
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

// TIN outlines and plan lines whose corners lie on nodes and on cell sides, and a hair
// (1e-15 to 1e-3 m) beside them either way, over tilted plane ground (the TIN of a plane),
// under a level plan or a plan line's tilted plane, with and without a calculation range
// through nodes; over the plain grid, turned and near 1e6. The hairs change
// the volume by no more than they sweep times the largest rise, and the volume is the
// area inside the outline (or plan line) and the range times the rise at its centroid
// (closed form, clipped here). The cells the outline or a plan line entered once took
// their vertices' mean: a sliver's two vertices beside a corner weighed it twice, and a
// part neither a triangle nor a parallelogram missed the plane's mean over it.
TEST_F(MeshVolume, OutlinesAndPlanLinesOnAndAHairBesideNodesAndCellSidesGiveVolumesContinuousInTheirPosition) {
    SetLongLoopPollInterval(0);
    g_quietMode = 1;
    using LD = long double;
    using Pt = std::array<double, 2>;
    std::mt19937_64 rng(8141);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 8 : 24);
    int32_t bad = 0, judged = 0;
    for (int32_t n = 0; n < count; ++n) {
        // The plan line's crossings are made here for the unturned plain grid only.
        const bool planLine = n % 4 >= 2, withRange = n % 2 == 1, far = n / 4 % 3 != 1;
        const double x0 = far ? 1e6 + 0.375 : 40.5, y0 = far ? -2e5 + 0.125 : -7.25;
        const double pl = 6 + 6 * unit(rng), pw = 6 + 6 * unit(rng);
        const double rotation = planLine || n / 8 % 2 == 0 ? 0 : 360 * unit(rng);
        const std::array<double, 2> tilt{0.6 * unit(rng) - 0.3, 0.6 * unit(rng) - 0.3};
        const std::array<double, 2> planTilt{0.6 * unit(rng) - 0.3, 0.6 * unit(rng) - 0.3};
        auto ground = [&](LD x, LD y) { return 10 + tilt[0] * (x - x0) + tilt[1] * (y - y0); };
        auto plan = [&](LD x, LD y) { return planLine ? 25 + planTilt[0] * (x - x0) + planTilt[1] * (y - y0) : 25; };
        auto lay = [&]() {
            InitDataModel();
            g_meshOriginX = x0, g_meshOriginY = y0, g_meshRotation = rotation;
            g_meshPitchLength = pl, g_meshPitchWidth = pw;
            g_meshLength = 7.5 * pl, g_meshWidth = 7.5 * pw;
            g_meshAreaDefined = 1;
            return CurrentMeshFrame();
        };
        auto point = [&](const Pt& p) { return voltest::AddPoint(p[0], p[1], static_cast<double>(ground(p[0], p[1]))); };
        const MeshFrame frame = lay();
        std::vector<Pt> wide;
        for (const auto& q : {Pt{-3, -3}, Pt{12, -3}, Pt{12, 12}, Pt{-3, 12}}) {
            double x = 0, y = 0;
            frame.ToMap(q[0] * pl, q[1] * pw, &x, &y);
            wide.push_back({x, y});
        }
        auto layTin = [&](const std::vector<Pt>& ring, const Pt* centre) {
            std::vector<int32_t> ids;
            for (const Pt& p : ring) ids.push_back(point(p));
            std::vector<std::array<int32_t, 3>> triangles;
            if (!centre) {
                for (size_t i = 1; i + 1 < ids.size(); ++i) triangles.push_back({ids[0], ids[i], ids[i + 1]});
            } else {
                const int32_t m = point(*centre);
                for (size_t i = 0; i < ids.size(); ++i) {
                    const int32_t p = ids[i], q = ids[(i + 1) % ids.size()];
                    if (!(voltest::MapCross(m, p, q) * voltest::MapCross(m, ids[0], ids[1]) > 0)) return false;
                    triangles.push_back({m, p, q});
                }
            }
            voltest::SetTin(triangles);
            g_outline.Reset();
            for (int32_t i : ids) g_outline.Append(i);
            g_outline.Close();
            OrientPolygonClockwise(g_outline);
            return true;
        };
        layTin(wide, nullptr);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 0, 0), 0);
        const int32_t mc = (g_meshColumns + 1) / 2, mr = (g_meshRows + 1) / 2;
        const Pt middle{Node(mc, mr).x, Node(mc, mr).y};
        std::vector<Pt> range;
        if (withRange) {
            const int32_t ca = mc - 1 - static_cast<int32_t>(rng() % 2), cb = mc + 1 + static_cast<int32_t>(rng() % 2);
            const int32_t ra = mr - 1 - static_cast<int32_t>(rng() % 2), rb = mr + static_cast<int32_t>(rng() % 2);
            for (const auto& q : {std::array<int32_t, 2>{ca, ra}, {cb, ra}, {cb, rb}, {ca, rb}})
                range.push_back({Node(q[0], q[1]).x, Node(q[0], q[1]).y});
        }
        std::vector<Pt> on = CornersRoundTheMiddleNode(rng);
        // A plan line through a node would carry the plan into cells it does not enter (its
        // crossings are made here): its corners drawn in towards the middle node, off the
        // nodes, the draw judged only where its sides keep 1 cm from every node.
        for (Pt& p : on)
            if (planLine) p = {middle[0] + 0.83 * (p[0] - middle[0]), middle[1] + 0.83 * (p[1] - middle[1])};
        std::vector<double> hairs;
        const std::vector<Pt> beside = HairsBeside(on, frame, rng, &hairs);
        // The volume with the outline (or plan line) round the corners; false where the
        // corners do not turn round the middle node (a TIN fanned from it would fold) or a
        // plan line's side passes a node.
        auto volume = [&](const std::vector<Pt>& corners, double* v, int32_t* refused) {
            lay();
            const Pt* centre = corners.size() > 3 ? &middle : nullptr;
            if (!layTin(planLine ? wide : corners, planLine ? nullptr : centre)) return false;
            EXPECT_EQ(CalcMeshFromTin(kMissingGiven, -999, 1, 0), 0);
            // The nodes' ground is stored to the millimetre, the outline's crossings keep the
            // TIN's: the nodes take the plane itself.
            for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
                MeshNode& node = g_meshNodes.Data()[i];
                if (node.valid == 1) node.z = static_cast<double>(ground(node.x, node.y));
                if (planLine) node.planZ = node.z;
            }
            if (planLine) {
                std::vector<meshtest::Vertex> line;
                for (const Pt& p : corners) line.push_back({p[0], p[1], static_cast<double>(plan(p[0], p[1]))});
                if (LinePassesANode(line, 0.01)) return false;
                meshtest::AddPlanLine(line, [&](double x, double y) { return static_cast<double>(plan(x, y)); });
            } else {
                EXPECT_TRUE(AddMeshPlanLevel("25"));
            }
            for (size_t i = 0; i <= range.size() && !range.empty(); ++i)
                g_meshAreaPolygon[i + 1] = {range[i % range.size()][0], range[i % range.size()][1], 0, 0, 0};
            g_meshAreaPolygonCount = range.empty() ? 0 : static_cast<int32_t>(range.size()) + 1;
            g_meshAverageDigits = g_meshVolumeDigits = 6;
            const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
            EXPECT_TRUE(run.computed);
            *v = run.fill - run.cut;
            *refused = run.refusedCells;
            return true;
        };
        // The rise's prism over the part of the ring inside the range: its area times the
        // rise at its centroid.
        auto prism = [&](const std::vector<Pt>& ring, LD* area) {
            std::vector<std::array<LD, 2>> part, by;
            for (const Pt& p : ring) part.push_back({p[0] - static_cast<LD>(x0), p[1] - static_cast<LD>(y0)});
            for (const Pt& p : range) by.push_back({p[0] - static_cast<LD>(x0), p[1] - static_cast<LD>(y0)});
            if (!by.empty()) part = ClipConvex(part, by);
            LD twice = 0, sx = 0, sy = 0;
            for (size_t i = 0; i < part.size(); ++i) {
                const auto &a = part[i], &b = part[(i + 1) % part.size()];
                const LD cross = a[0] * b[1] - b[0] * a[1];
                twice += cross, sx += (a[0] + b[0]) * cross, sy += (a[1] + b[1]) * cross;
            }
            *area = std::fabs(twice) / 2;
            if (twice == 0) return 0.0;
            const LD cx = x0 + sx / (3 * twice), cy = y0 + sy / (3 * twice);
            return static_cast<double>(*area * (plan(cx, cy) - ground(cx, cy)));
        };
        double maxRise = 0;
        for (const auto& p : on) maxRise = std::max(maxRise, static_cast<double>(std::fabs(plan(p[0], p[1]) - ground(p[0], p[1]))));
        double vOn = 0, vBeside = 0;
        int32_t refusedOn = 0, refusedBeside = 0;
        if (!volume(on, &vOn, &refusedOn) || !volume(beside, &vBeside, &refusedBeside)) continue;
        ++judged;
        LD area = 0, perimeter = 0;
        const double wantOn = prism(on, &area), want = prism(beside, &area);
        for (size_t i = 0; i < on.size(); ++i)
            perimeter += std::hypot(on[(i + 1) % on.size()][0] - on[i][0], on[(i + 1) % on.size()][1] - on[i][1]);
        const double sweep = SweepOf(on, hairs);
        std::string wrong;
        if (std::fabs(vBeside - vOn) > 2 * sweep * maxRise + 4e-6 * static_cast<double>(area) + 1e-6)
            wrong += FormatString(" on %.9f, a hair beside %.9f (sweep %.3g);", vOn, vBeside, sweep);
        // A hair beside a cell side, the outline's points within the crossing tolerance
        // (1 mm) of it are held onto it.
        const double slack = 1e-5 * static_cast<double>(area) + 1e-6;
        const double held = 1e-3 * static_cast<double>(perimeter) * maxRise;
        if (std::fabs(vOn - wantOn) > slack) wrong += FormatString(" on %.9f for %.9f;", vOn, wantOn);
        if (std::fabs(vBeside - want) > slack + held) wrong += FormatString(" beside %.9f for %.9f;", vBeside, want);
        if (refusedOn + refusedBeside > 0) wrong += FormatString(" refused %d and %d;", refusedOn, refusedBeside);
        if (!wrong.empty() && bad++ < 6) {
            std::string corners;
            for (const Pt& p : beside) corners += FormatString(" (%.17g, %.17g)", p[0], p[1]);
            ADD_FAILURE() << "case " << n << (planLine ? " plan line" : " outline")
                          << (withRange ? " in a range" : "") << " turned " << rotation << ":" << wrong << " corners"
                          << corners;
        }
    }
    EXPECT_EQ(bad, 0) << "of " << judged;
    EXPECT_GT(judged, count / 2);
}

// A plan plane crossing level ground inside cells, its zero line on, a hair beside and
// between grid lines and corners, near 1e6. The average-elevation method nets a cell's cut
// against its fill: each cell books the plane's height over the ground at its centre (the
// plane's mean over it) times its area, on one side only, and the totals net to the
// integral of the difference.
TEST_F(MeshVolume, APlanCrossingTheGroundInsideCellsNetsEachCell) {
    g_quietMode = 1;
    const double x0 = 1e6 + 0.375, y0 = -2e5 + 0.125, pitch = 20;
    struct Line {
        double a, b, at;  // the plan rises a along x and b along y from its zero line through (at, at)
    };
    std::vector<Line> lines;
    for (const double hair : {0.0, 1e-12, -1e-9, 1e-6, -1e-3})
        for (const double at : {20.0, 30.0, 40.0})
            for (const auto& [a, b] : {std::pair{0.1, 0.0}, std::pair{0.0, -0.25}, std::pair{0.2, -0.2}})
                lines.push_back({a, b, at + hair});
    for (const Line& l : lines) {
        SCOPED_TRACE(FormatString("rise %g %g through %.17g", l.a, l.b, l.at));
        InitDataModel();
        meshtest::MakeMesh(x0, y0, 100, 60, pitch, pitch, [](double, double) { return 10.0; });
        auto plan = [&](double x, double y) { return 10 + l.a * (x - x0 - l.at) + l.b * (y - y0 - l.at); };
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            MeshNode& n = g_meshNodes.Data()[i];
            n.planZ = plan(n.x, n.y);
            n.planSource = 1;
        }
        g_planLines[1].number = g_planLineCount = 1;
        g_meshPlanDone = 1;
        const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        ASSERT_TRUE(run.computed);
        double want = 0;
        for (int32_t r = 1; r < g_meshRows; ++r)
            for (int32_t c = 1; c < g_meshColumns; ++c) {
                const double exact = pitch * pitch * (plan(x0 + (c - 0.5) * pitch, y0 + (r - 0.5) * pitch) - 10);
                want += exact;
                const MeshNode& cell = Node(c, r);
                EXPECT_GE(cell.cut, 0);
                EXPECT_GE(cell.fill, 0);
                EXPECT_TRUE(cell.cut == 0 || cell.fill == 0) << c << ", " << r;
                // Averages and volumes are stored with three decimals.
                EXPECT_NEAR(cell.fill - cell.cut, exact, 1e-3 + 5e-4 * pitch * pitch) << c << ", " << r;
            }
        EXPECT_NEAR(run.fill - run.cut, want, 15 * (1e-3 + 5e-4 * pitch * pitch));
    }
}

TEST_F(MeshVolume, PlanLevelRefusals) {
    // No number: a message, no plan line.
    meshtest::MakeMesh(0, 0, 40, 40, 20, 20, [](double, double) { return 10.0; });
    EXPECT_FALSE(AddMeshPlanLevel("abc"));
    EXPECT_EQ(g_planLineCount, 0);
    EXPECT_EQ(g_meshPlanDone, 0);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "計画高には数値を入力してください。");
    // No node elevations to set a plan beside.
    InitDataModel();
    g_meshAreaDefined = 1;
    EXPECT_FALSE(MeshVolumePlanLevelEnabled());
    EXPECT_FALSE(AddMeshPlanLevel("5"));
    EXPECT_EQ(RecordedMessages().back().text, "メッシュ標高計算されていません");
    EXPECT_EQ(g_planLineCount, 0);
}

// A plan mesh file says its frame, pitches and counts but not whether its nodes stand on the
// plain grid or on the equilateral lattice, whose columns stand sqrt(0.75) of a pitch apart:
// 51 m at 10 m pitches is six columns either way. A plan of the other layout would put its
// elevations beside the nodes they belong to (a plan rising 0.1 per metre along the columns
// then books a tenth to a quarter off); it is refused and changes nothing. Of the same
// layout it is read, and the volume of the tilted plan over level ground is the closed form:
// each cell's area times the plan's height at its centre over the ground.
TEST_F(MeshVolume, PlanMeshOfTheOtherLayoutIsRefused) {
    g_quietMode = 1;
    const std::string path = (fs::temp_directory_path() / "layout_plan.MSH").string();
    struct Frame {
        double ox, oy, rotation;
    } const frames[] = {{1000, 2000, 0}, {987654.321, 123456.789, 211}};
    const double pl = 10, pw = 10, ground = 10;
    auto plan = [](double a, double b) { return 20 + 0.1 * a + 0.05 * b; };
    for (const Frame& f : frames)
        for (const int32_t current : {0, 1})
            for (const int32_t planned : {0, 1}) {
                InitDataModel();
                ClearRecordedMessages();
                g_meshOriginX = f.ox, g_meshOriginY = f.oy, g_meshRotation = f.rotation;
                g_meshPitchLength = pl, g_meshPitchWidth = pw;
                // Every shifted column's last node within the width too: every cell counts.
                g_meshLength = 51, g_meshWidth = 45;
                g_meshAreaDefined = 1;
                const MeshFrame frame = CurrentMeshFrame();
                std::vector<std::array<double, 2>> frameCorners = {{-50, -50}, {150, -50}, {150, 150}, {-50, 150}};
                int32_t p[4];
                for (int i = 0; i < 4; ++i) {
                    double x = 0, y = 0;
                    frame.ToMap(frameCorners[i][0], frameCorners[i][1], &x, &y);
                    p[i] = voltest::AddPoint(x, y, plan(frameCorners[i][0], frameCorners[i][1]));
                }
                voltest::SetTin({{p[0], p[1], p[2]}, {p[0], p[2], p[3]}});
                ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 0, planned), 0);
                ASSERT_TRUE(WriteMeshFile(path));
                {
                    RecordWriter<RandomPoint> points = WritePoints();
                    for (int32_t i = 1; i <= g_pointCount; ++i) points[i].z = ground;
                }
                ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 0, current), 0);
                ASSERT_EQ(g_meshColumns, 6);
                const std::string name = FormatString("%s plan over a %s at rotation %g", planned ? "lattice" : "grid",
                                                      current ? "lattice" : "grid", f.rotation);
                const int32_t read = ReadPlanMeshFile(path);
                if (planned != current) {
                    EXPECT_EQ(read, 0) << name;
                    EXPECT_EQ(RecordedMessages().size(), 1u) << name;
                    EXPECT_EQ(RecordedMessages().empty() ? "" : RecordedMessages()[0].text, kPlanMeshPitchMessage) << name;
                    EXPECT_EQ(g_planLineCount, 0) << name;
                    EXPECT_EQ(g_meshPlanDone, 0) << name;
                    EXPECT_EQ(g_meshNodes.Data()[MeshNodeNumber(2, 1)].planSource, 0) << name;
                    continue;
                }
                ASSERT_EQ(read, 1) << name;
                const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
                const double factor = current ? kMeshLatticeFactor : 1, area = pl * pw * factor;
                long double want = 0;
                for (int32_t r = 1; r < g_meshRows; ++r)
                    for (int32_t c = 1; c < g_meshColumns; ++c)
                        want += (plan((c - 0.5) * pl * factor, (r - 0.5) * pw + (current ? pw / 4 : 0)) - ground) * area;
                EXPECT_EQ(run.refusedCells, 0) << name;
                EXPECT_EQ(run.cut, 0) << name;
                EXPECT_NEAR(run.fill, static_cast<double>(want), 1e-3 * (g_meshColumns - 1) * (g_meshRows - 1) * area)
                    << name;
            }
}

class MeshVolumeSaveAndPlot : public MeshVolume {
protected:
    void SetUp() override {
        MeshVolume::SetUp();
        m_saved = ProgramFolder();
        m_folder = fs::temp_directory_path() / ("nostrel_meshplot_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // The plotting program: writes down the argument it was given, whole or not at all
        // (the test reads the file while the program may still be writing it).
        const fs::path stub = m_folder / "HOLVAN";
        ASSERT_TRUE(WriteFileBytes(stub, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(pwd)/plotted.tmp\" && "
                                         "mv \"$(pwd)/plotted.tmp\" \"$(pwd)/plotted.txt\"\n"));
        chmod(stub.c_str(), 0755);
        SetProgramFolder(m_folder);
        FlatMesh(10, [](double, double) { return 11.5; });
    }
    void TearDown() override {
        SetProgramFolder(m_saved);
        fs::remove_all(m_folder);
        MeshVolume::TearDown();
    }
    std::string Plotted() {
        std::string text;
        // The program runs on its own; a loaded machine may take seconds to start it.
        for (int i = 0; i < 3000 && !ReadFileBytes(m_folder / "plotted.txt", text); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return text;
    }
    fs::path m_saved, m_folder;
};

TEST_F(MeshVolumeSaveAndPlot, SavedResultIsHandedToThePlottingProgram) {
    const std::string mvo = (m_folder / "result.MVO").string();
    QueueMessageAnswer(msg::kIdYes);  // save
    QueueFileDialogAnswer(mvo);
    QueueMessageAnswer(msg::kIdYes);  // plot
    const MeshVolumeRun run = CalcMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    EXPECT_EQ(run.writtenPath, mvo);
    EXPECT_TRUE(fs::exists(mvo));
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[1].text, "作画しますか");
    EXPECT_EQ(Plotted(), mvo);
}

TEST_F(MeshVolumeSaveAndPlot, NoPlotOfAnOlderFileWhenNothingWasSaved) {
    g_meshVolumeFilePath = (m_folder / "older.MVO").string();
    QueueMessageAnswer(msg::kIdYes);  // save, then the dialog is cancelled
    QueueFileDialogAnswer("");
    const MeshVolumeRun run = CalcMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    EXPECT_TRUE(run.writtenPath.empty());
    EXPECT_EQ(RecordedMessages().size(), 1u);  // no plot question
    EXPECT_EQ(run.plotResult, -1);
}

TEST_F(MeshVolumeSaveAndPlot, AMissingPlottingProgramIsReportedInsteadOfOffered) {
    fs::remove(m_folder / "HOLVAN");
    QueueMessageAnswer(msg::kIdYes);
    QueueFileDialogAnswer((m_folder / "r.MVO").string());
    const MeshVolumeRun run = CalcMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
    EXPECT_EQ(run.plotResult, -1);
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[1].text, "作画プログラムはインストールされていません。");
}


// Calculation ranges whose boundary touches itself: two squares meeting at a corner, or a
// square with a slit cut to its middle, the touching point on a node, on a grid line or a
// hair (1e-9 to 1e-3 m) beside them, meshes turned and near 1e6, flat ground under a plan
// level over a far wider TIN. The area counted is the squares' (closed form) and the fill
// that times the rise. A node 1e-9 beside a side and a rounding more than the range's
// tolerance from that side's end was once judged outside the range, beside no side, and
// its cell wholly inside the range counted nothing.
TEST_F(MeshVolume, SelfTouchingRangesCountTheirArea) {
    const double z0 = 10.125, rise = 12.5 - z0;
    struct Case {
        double tx, ty, s;
        int kind;
        double ox, oy, rotation;
    };
    std::vector<Case> cases = {{19.999, 20.000000001, 14.999999999, 0, 0, 0, 0},
                               {20.000000001, 19.999, 14.999, 0, 0, -1e6, 0},
                               {19.999, 20.000000001, 10, 1, 1e6, 0, 0}};
    std::mt19937_64 rng(77310);
    const double hairs[] = {0, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3, 2.5};
    for (int32_t n = testsupport::RandomCaseCount(60); n > 0; --n) {
        const double tx = 20 + hairs[rng() % 8], ty = 20 + hairs[rng() % 8];
        const double s = (rng() % 2 ? 10 : 15) + hairs[rng() % 8];
        const int kind = static_cast<int>(rng() % 2);
        cases.push_back({tx, ty, s, kind, rng() % 2 ? 1e6 : 0, rng() % 2 ? -1e6 : 0, rng() % 3 ? 0.0 : 30.0});
    }
    int32_t bad = 0;
    for (const Case& c : cases) {
        InitDataModel();
        meshtest::LayMesh(c.ox, c.oy, c.rotation, 44, 44, 10, 10, [&](int32_t, int32_t) { return z0; });
        const MeshFrame frame = CurrentMeshFrame();
        const double tx = c.tx, ty = c.ty, s = c.s;
        std::vector<std::array<double, 2>> ring;
        if (c.kind == 0)
            ring = {{tx - s, ty - s}, {tx, ty - s}, {tx, ty}, {tx + s, ty}, {tx + s, ty + s}, {tx, ty + s}, {tx, ty}, {tx - s, ty}};
        else
            ring = {{tx - s, ty - s}, {tx + s, ty - s}, {tx + s, ty + s}, {tx, ty + s}, {tx, ty}, {tx, ty + s}, {tx - s, ty + s}};
        const double want = c.kind == 0 ? 2 * s * s : 4 * s * s;
        for (size_t i = 0; i <= ring.size(); ++i) {
            double x = 0, y = 0;
            frame.ToMap(ring[i % ring.size()][0], ring[i % ring.size()][1], &x, &y);
            g_meshAreaPolygon[i + 1] = {x, y, 0, 0, 0};
        }
        g_meshAreaPolygonCount = static_cast<int32_t>(ring.size()) + 1;
        LayWideFlatTin(frame, 40, 40, z0);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 1, 0), 0);
        ASSERT_TRUE(AddMeshPlanLevel("12.5"));
        const MeshVolumeRun area = ComputeMeshAverageVolume(kMeshVolumeAreaCheck, kPartialCellsAll);
        const MeshVolumeRun volume = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        const double got = area.fill + area.cut;
        if ((std::fabs(got - want) > 1e-6 * want || std::fabs(volume.fill - rise * want) > 1e-3 * want ||
             volume.cut != 0 || area.refusedCells != 0) &&
            bad++ < 5)
            ADD_FAILURE() << "kind " << c.kind << " touch (" << tx << ", " << ty << ") side " << s << " turned "
                          << c.rotation << " at (" << c.ox << ", " << c.oy << "): area " << got << " want " << want
                          << ", fill " << volume.fill << " want " << rise * want << ", " << area.refusedCells
                          << " cells refused";
    }
    EXPECT_EQ(bad, 0) << "of " << cases.size();
}

// Calculation ranges whose sides cross (two of four vertices typed in the wrong order): a
// ring a, b, c, d whose sides a-b and c-d cross at P, a = P - s1 e1, b = P + t1 e1,
// c = P + t2 e2, d = P - s2 e2, is two triangles turning opposite ways, (t1 t2 + s1 s2) |e1 x
// e2| / 2 in area (closed form). The crossing on a node, on a grid line or a hair (1e-9 to
// 1e-3 m) beside them, meshes turned and near 1e6, flat ground under a plan level. A cell the
// crossing lies in once netted one loop against the other: (0, 0), (30, 30), (30, 0), (0, 30)
// at pitch 10 counted 400 m2 for 450.
TEST_F(MeshVolume, RangesWhoseSidesCrossCountEachLoop) {
    const double z0 = 10.125, rise = 12.5 - z0;
    struct Case {
        double px, py, theta, phi, s1, t1, s2, t2;
        double ox, oy, rotation;
    };
    const double d45 = std::sqrt(2.0) * 15;
    std::vector<Case> cases = {{15, 15, M_PI / 4, M_PI / 2, d45, d45, d45, d45, 0, 0, 0},
                               {20, 20, 0.3, 1.2, 9, 11, 12, 7, 1e6, -1e6, 30}};
    std::mt19937_64 rng(52013);
    const double hairs[] = {0, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3, 3.7};
    auto draw = [&](double lo, double hi) { return lo + (hi - lo) * static_cast<double>(rng() % 10000) / 10000; };
    for (int32_t n = testsupport::RandomCaseCount(40); n > 0; --n) {
        const double px = (rng() % 2 ? 20 : 10) + hairs[rng() % 8], py = 20 + hairs[rng() % 8];
        cases.push_back({px, py, draw(0, 2 * M_PI), draw(0.5, 2.6), draw(3, 9), draw(3, 9), draw(3, 9), draw(3, 9),
                         rng() % 2 ? 1e6 : 0, rng() % 2 ? -1e6 : 0, rng() % 3 ? 0.0 : 30.0});
    }
    // A band twisted three times: four loops turning by turns, 25 + 50 + 50 + 25 m2.
    const std::vector<std::array<double, 2>> twisted = {{7, 13}, {17, 23}, {27, 13}, {37, 23},
                                                        {37, 13}, {27, 23}, {17, 13}, {7, 23}};
    int32_t bad = 0;
    for (size_t k = 0; k <= cases.size(); ++k) {
        const Case& c = cases[std::min(k, cases.size() - 1)];
        InitDataModel();
        meshtest::LayMesh(c.ox, c.oy, c.rotation, 44, 44, 10, 10, [&](int32_t, int32_t) { return z0; });
        const MeshFrame frame = CurrentMeshFrame();
        const double e1[2] = {std::cos(c.theta), std::sin(c.theta)};
        const double e2[2] = {std::cos(c.theta + c.phi), std::sin(c.theta + c.phi)};
        const std::vector<std::array<double, 2>> ring =
            k == cases.size() ? twisted
                              : std::vector<std::array<double, 2>>{{c.px - c.s1 * e1[0], c.py - c.s1 * e1[1]},
                                                                   {c.px + c.t1 * e1[0], c.py + c.t1 * e1[1]},
                                                                   {c.px + c.t2 * e2[0], c.py + c.t2 * e2[1]},
                                                                   {c.px - c.s2 * e2[0], c.py - c.s2 * e2[1]}};
        const double want =
            k == cases.size() ? 150 : (c.t1 * c.t2 + c.s1 * c.s2) * std::fabs(std::sin(c.phi)) / 2;
        // Every node has ground (the range drawn after the elevations): a cell the range
        // enters without a node inside it is counted, not refused.
        LayWideFlatTin(frame, 40, 40, z0);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 1, 0), 0);
        ASSERT_TRUE(AddMeshPlanLevel("12.5"));
        for (size_t i = 0; i <= ring.size(); ++i) {
            double x = 0, y = 0;
            frame.ToMap(ring[i % ring.size()][0], ring[i % ring.size()][1], &x, &y);
            g_meshAreaPolygon[i + 1] = {x, y, 0, 0, 0};
        }
        g_meshAreaPolygonCount = static_cast<int32_t>(ring.size()) + 1;
        const MeshVolumeRun area = ComputeMeshAverageVolume(kMeshVolumeAreaCheck, kPartialCellsAll);
        const MeshVolumeRun volume = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        const double got = area.fill + area.cut;
        if ((std::fabs(got - want) > 1e-6 * want || std::fabs(volume.fill - rise * want) > 1e-3 * want ||
             volume.cut != 0 || area.refusedCells != 0) &&
            bad++ < 5) {
            ADD_FAILURE() << (k == cases.size() ? "twisted band, " : "") << "crossing (" << c.px << ", " << c.py << ") at " << c.theta << " and " << c.phi
                          << " turned " << c.rotation << " at (" << c.ox << ", " << c.oy << "): area " << got
                          << " want " << want << ", fill " << volume.fill << " want " << rise * want << ", "
                          << area.refusedCells << " cells refused";
        }
    }
    EXPECT_EQ(bad, 0) << "of " << cases.size();
}

}  // namespace

