#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "contour/contour_files.h"
#include "model/progress.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "shell/work_files.h"
#include "volume/mesh_data.h"
#include "volume/mesh_elevation_command.h"
#include "volume/mesh_files.h"
#include "volume/mesh_from_contours.h"
#include "volume/mesh_from_tin.h"
#include "contour_mesh_fixture.h"
#include "volume_test_support.h"

using namespace voltest;

namespace {

// A rerun of the mesh elevations stopped at one of its steps leaves the mesh the user had:
// the node block byte for byte, the grid, the plan and volume state, the outline crossings,
// and the file a save writes.
class MeshStop : public ContourMeshFixture {
protected:
    MeshStop() : ContourMeshFixture("mesh_stop") {}
};

// Contour lines of z = level along x = 5 * (level - 100) + 3 across the square (other ground
// than the TIN's), 41 levels.
constexpr int kContourLines = 41;
void WriteContourLines(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int k = 0; k < kContourLines; ++k) {
        const double level = 80 + k, x = 5 * (level - 100) + 3;
        ASSERT_TRUE(WriteContourRecord(f, {kContourCodeStraight, level, 2}));
        ASSERT_TRUE(WriteContourRecord(f, {0, x, -200}));
        ASSERT_TRUE(WriteContourRecord(f, {0, x, 200}));
    }
    std::fclose(f);
}

// Ground z = 100 + x / 5 over a 400 m square with its outline and the contour lines above;
// a 100 x 60 mesh at 10 m.
void BuildSquareGroundAndMesh() {
    auto ground = [](double x, double) { return 100 + x / 5; };
    const int32_t p0 = AddPoint(-200, -200, ground(-200, 0)), p1 = AddPoint(200, -200, ground(200, 0));
    const int32_t p2 = AddPoint(200, 200, ground(200, 0)), p3 = AddPoint(-200, 200, ground(-200, 0));
    SetTin({{p0, p1, p2}, {p0, p2, p3}});
    g_outline.Reset();
    for (int32_t p : {p0, p1, p2, p3}) g_outline.Append(p);
    g_outline.Close();
    WriteContourLines(g_contourLinesPath);
    g_drawingContoursLoaded = 1;
    g_meshOriginX = -50, g_meshOriginY = -30, g_meshRotation = 0;
    g_meshLength = 100, g_meshWidth = 60, g_meshPitchLength = g_meshPitchWidth = 10;
    g_meshAreaDefined = 1;
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct MeshState {
    std::string nodes, outline, plan;
    int32_t columns, rows, nodeCount, elevationsDone, planDone, volumeDone, outlineCount, planCount, planLineCount;
    std::string planLine;
};

template <typename T>
std::string BlockBytes(const RecordBlock<T>& block, int64_t records) {
    if (!block.Data() || records <= 0) return {};
    return std::string(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(records) * sizeof(T));
}

MeshState CurrentState() {
    return {BlockBytes(g_meshNodes, int64_t{g_meshNodeCount} + 1),
            BlockBytes(g_outlineCrossings, int64_t{g_outlineCrossingCount} + 2),
            BlockBytes(g_planCrossings, int64_t{g_planCrossingCount} + 1),
            g_meshColumns,
            g_meshRows,
            g_meshNodeCount,
            g_meshElevationsDone,
            g_meshPlanDone,
            g_meshVolumeDone,
            g_outlineCrossingCount,
            g_planCrossingCount,
            g_planLineCount,
            g_planLines[1].path};
}

TEST_F(MeshStop, StoppedRerunKeepsTheEarlierMesh) {
    BuildSquareGroundAndMesh();
    const int32_t rows = 7;  // node rows: the TIN run asks once a row

    struct Method {
        const char* name;
        int32_t method, lattice, steps;
    };
    // The rerun with the pitches as they were, and with new ones typed in the dialog (5
    // node rows then).
    for (const bool typed : {false, true}) {
        const int32_t tinSteps = typed ? 5 : rows;
        const Method methods[] = {
            {"TIN", kMeshMethodTin, 0, tinSteps},
            {"TIN lattice", kMeshMethodTin, 1, tinSteps},
            {"contours straight", kMeshMethodContourStraight, 0, kContourLines},
            {"contours curve", kMeshMethodContourCurve, 0, kContourLines},
        };
        for (const Method& m : methods) {
            for (const int32_t step : {1, m.steps / 2 + 1, m.steps, m.steps + 1}) {
                SCOPED_TRACE(std::string(m.name) + " stopped at step " + std::to_string(step) +
                             (typed ? " with new pitches" : ""));
                // The earlier result: a finished TIN run with the outline crossings, then a plan
                // line and the volumes on top of it, saved.
                g_meshPitchLength = g_meshPitchWidth = 10;
                MeshElevationCalcValues values = MeshElevationCalcDefaults();
                values.missingPolicy = 3;
                values.missingValue = -5;
                ASSERT_EQ(RunMeshElevationCalc(values), 0);
                ASSERT_EQ(g_meshElevationsDone, 1);
                ASSERT_GT(g_outlineCrossingCount, 0);
                for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
                    MeshNode& n = g_meshNodes.Data()[i];
                    n.planZ = n.z - 2, n.planSource = 1, n.cut = 2.5, n.fill = 0.5;
                }
                g_planLines[1].path = (m_folder / "plan.MSH").string();
                g_planLines[1].number = 1;
                g_planLineCount = 1;
                g_meshPlanDone = g_meshVolumeDone = 1;
                const MeshState before = CurrentState();
                const std::filesystem::path saved = m_folder / "before.MSH", again = m_folder / "after.MSH";
                ASSERT_TRUE(WriteMeshFile(saved.string()));

                // The rerun over other ground, stopped at its step-th question.
                for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].z += 7;
                int pumps = 0;
                SetHeadlessPumpCallback([&] {
                    if (++pumps == step) SetHeadlessKeyDown(kStopKey, true);
                });
                QueueMessageAnswer(msg::kIdYes);
                values.lattice = 0;
                SelectMeshMethod(values, m.method);
                SetMeshLattice(values, m.lattice != 0);
                if (typed) {
                    ASSERT_TRUE(SetMeshPitchLength(values, 7.5));
                    ASSERT_TRUE(SetMeshPitchWidth(values, 12.5));
                    EXPECT_EQ(g_meshPitchLength, 10);
                }
                const int32_t result = RunMeshElevationCalc(values);
                SetHeadlessPumpCallback({});
                SetHeadlessKeyDown(kStopKey, false);
                ClearRecordedMessages();
                for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].z -= 7;

                if (step > m.steps) {
                    // Past the last question: the run finishes and its results replace the old.
                    EXPECT_EQ(result, 0);
                    EXPECT_EQ(g_meshElevationsDone, 1);
                    EXPECT_EQ(g_meshPlanDone, 0);
                    EXPECT_EQ(g_meshVolumeDone, 0);
                    continue;
                }
                EXPECT_EQ(result, -1);
                // The nodes kept stand on the pitches kept.
                EXPECT_EQ(g_meshPitchLength, 10);
                EXPECT_EQ(g_meshPitchWidth, 10);
                const MeshState after = CurrentState();
                EXPECT_EQ(after.columns, before.columns);
                EXPECT_EQ(after.rows, before.rows);
                EXPECT_EQ(after.nodeCount, before.nodeCount);
                EXPECT_EQ(after.elevationsDone, 1);
                EXPECT_EQ(after.planDone, 1);
                EXPECT_EQ(after.volumeDone, 1);
                EXPECT_EQ(after.outlineCount, before.outlineCount);
                EXPECT_EQ(after.planCount, before.planCount);
                EXPECT_EQ(after.planLineCount, 1);
                EXPECT_EQ(after.planLine, before.planLine);
                EXPECT_TRUE(after.nodes == before.nodes) << "node block changed";
                EXPECT_TRUE(after.outline == before.outline) << "outline crossings changed";
                EXPECT_TRUE(after.plan == before.plan) << "plan crossings changed";
                ASSERT_TRUE(WriteMeshFile(again.string()));
                EXPECT_TRUE(FileBytes(saved) == FileBytes(again)) << "saved mesh file differs";
                if (!typed || m.method != kMeshMethodTin || m.lattice) continue;
                // Run again after the stop: the nodes of the new pitches on the plane, each
                // where the pitches put it and at the plane's height there.
                ASSERT_EQ(RunMeshElevationCalc(values), 0);
                EXPECT_EQ(g_meshPitchLength, 7.5);
                EXPECT_EQ(g_meshPitchWidth, 12.5);
                ASSERT_EQ(g_meshColumns, 14);  // 0, 7.5, ..., 97.5 along the 100 m
                ASSERT_EQ(g_meshRows, 5);      // 0, 12.5, ..., 50 across the 60 m
                for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
                    const MeshNode& n = g_meshNodes.Data()[i];
                    const double x = -50 + 7.5 * (n.column - 1), y = -30 + 12.5 * (n.row - 1);
                    EXPECT_NEAR(n.x, x, 1e-9);
                    EXPECT_NEAR(n.y, y, 1e-9);
                    EXPECT_TRUE(n.valid);
                    EXPECT_NEAR(n.z, 100 + x / 5, 5e-4);
                }
            }
        }
    }
}

}  // namespace

namespace {
// The runs pass messages on at each poll: meanwhile the program is busy, so no command or
// host request can free the TIN, the contours or the node block under them.
TEST_F(MeshStop, CommandsWaitWhileTheRunPolls) {
    BuildSquareGroundAndMesh();
    for (const int32_t method : {kMeshMethodTin, kMeshMethodContourStraight, kMeshMethodContourCurve})
        for (const bool lattice : {false, true}) {
            if (lattice && method != kMeshMethodTin) continue;
            SCOPED_TRACE("method " + std::to_string(method) + (lattice ? " lattice" : ""));
            MeshElevationCalcValues values = MeshElevationCalcDefaults();
            SelectMeshMethod(values, method);
            SetMeshLattice(values, lattice);
            int32_t pumps = 0, idle = 0;
            SetHeadlessPumpCallback([&] {
                ++pumps;
                if (!IsBusy()) ++idle;
            });
            EXPECT_EQ(RunMeshElevationCalc(values), 0);
            SetHeadlessPumpCallback({});
            EXPECT_GT(pumps, 0);
            EXPECT_EQ(idle, 0);
            EXPECT_FALSE(IsBusy());
        }
    // The host's run straight into the mesh.
    int32_t idle = 0;
    SetHeadlessPumpCallback([&] { idle += IsBusy() ? 0 : 1; });
    EXPECT_EQ(CalcMeshFromTin(1, 0.0, 0, 0), 0);
    SetHeadlessPumpCallback({});
    EXPECT_EQ(idle, 0);
    EXPECT_FALSE(IsBusy());
}
}  // namespace
