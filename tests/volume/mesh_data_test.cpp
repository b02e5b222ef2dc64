/*
 * Tests the mesh grid helpers against the global mesh state: how many node lines an extent and
 * pitch give, how nodes are numbered and placed through the frame, how the node block grows or
 * refuses to, where cell centres land, what a reset clears, how crossings are looked up and where
 * the tables stop. The fixture builds a fresh data model before each test and clears messages and
 * releases the model after it. SetFrame writes the frame globals that CurrentMeshFrame reads, so
 * it has to run before any frame or position call. Line counts from MeshNodeLineCount feed
 * PrepareMeshNodeBlock, which sets the column, row and node counts the numbering helpers depend
 * on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/record_block.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "volume/mesh_data.h"

namespace {

class MeshData : public ::testing::Test {
protected:
    void SetUp() override { InitDataModel(); }
    // Recorded messages are cleared here, so the next test starts with none and its message counts
    // are exact.
    void TearDown() override {
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

// All seven frame globals are set together, so a frame read afterwards never mixes values from two
// setups.
void SetFrame(double x0, double y0, double rotation, double length, double width, double pl, double pw) {
    g_meshOriginX = x0;
    g_meshOriginY = y0;
    g_meshRotation = rotation;
    g_meshLength = length;
    g_meshWidth = width;
    g_meshPitchLength = pl;
    g_meshPitchWidth = pw;
}

// Each case counts whole pitches plus the starting line: 100 over 20 is 5 pitches and 6 lines, and
// 99.9 over 20 is 4 whole pitches and 5 lines. A pitch of zero or below gives 0.
TEST_F(MeshData, GridSizeStopsAtTheLastWholePitch) {
    struct Case {
        double extent, pitch;
        int32_t lines;
    } const cases[] = {
        {100, 20, 6}, {60, 20, 4}, {99.9, 20, 5}, {0, 20, 1}, {19.999, 20, 1}, {20, 20, 2},
        {10, 0, 0}, {10, -5, 0}, {1e12, 1e-3, 0},  // a count that does not fit is no grid
        // Whole in decimals, a rounding below whole in binary (2.9999999999999996, ...).
        {0.3, 0.1, 4}, {0.7, 0.1, 8}, {0.6, 0.2, 4}, {0.299, 0.1, 3}, {0.2999999, 0.1, 3},
    };
    // Extent and pitch are streamed with the check, so a failure names its case.
    for (const Case& c : cases)
        EXPECT_EQ(MeshNodeLineCount(c.extent, c.pitch), c.lines) << c.extent << " / " << c.pitch;
}

// Extents and pitches typed in a dialog, in thousandths: the lines the decimals make are
// counted in integers, which no rounding touches.
TEST_F(MeshData, GridSizeOfTypedDecimalsIsTheDecimalCount) {
    // Pitches are in thousandths, and each extent runs from 0.001 to 100 in thousandths. The
    // expected count is integer division plus one: e = 300 and p = 100 give 4 lines for 0.3 over
    // 0.1.
    const int64_t pitches[] = {100, 200, 250, 300, 500, 1000, 2500, 5000, 10000, 20000, 25000};
    // Only the first five mismatches are reported, but every one is counted and the total is
    // checked at the end.
    int64_t wrong = 0;
    for (const int64_t p : pitches)
        for (int64_t e = 1; e <= 100000; ++e)
            if (MeshNodeLineCount(e / 1000.0, p / 1000.0) != e / p + 1 && ++wrong <= 5)
                ADD_FAILURE() << e / 1000.0 << " / " << p / 1000.0;
    EXPECT_EQ(wrong, 0);
}

TEST_F(MeshData, NodeNumberingRunsRowAfterRow) {
    // A 100 by 60 frame with pitches of 20 gives 6 columns and 4 rows.
    SetFrame(1000, 2000, 0, 100, 60, 20, 20);
    ASSERT_EQ(PrepareMeshNodeBlock(MeshNodeLineCount(g_meshLength, g_meshPitchLength),
                                   MeshNodeLineCount(g_meshWidth, g_meshPitchWidth)),
              0);
    EXPECT_EQ(g_meshColumns, 6);
    EXPECT_EQ(g_meshRows, 4);
    EXPECT_EQ(g_meshNodeCount, 24);
    EXPECT_EQ(g_meshNodes.Size(), 36);  // n + n/2 records
    // Numbering is (row - 1) * columns + column, so node 7 with 6 columns is row 2, column 1, and
    // (6, 4) is 3 * 6 + 6 = 24.
    EXPECT_EQ(MeshNodeColumn(7), 1);
    EXPECT_EQ(MeshNodeRow(7), 2);
    EXPECT_EQ(MeshNodeNumber(1, 2), 7);
    EXPECT_EQ(MeshNodeNumber(6, 4), 24);
    double x, y;
    MeshNodePosition(CurrentMeshFrame(), 1, 2, &x, &y);  // a = 0, b = 20: 20 m east
    // Column 1 puts a at 0, so X stays at the origin, and row 2 moves Y by one width pitch.
    EXPECT_DOUBLE_EQ(x, 1000);
    EXPECT_DOUBLE_EQ(y, 2020);
}

// For rotation 90 with a = 20, the length axis points to -Y, giving (100, 180) from an origin of
// (100, 200).
TEST_F(MeshData, FrameTurnsCounterClockwise) {
    struct Case {
        double rotation, a, b, x, y;
    } const cases[] = {
        {0, 20, 0, 120, 200},     // length axis north
        {0, 0, 20, 100, 220},     // width axis east
        {90, 20, 0, 100, 180},    // length axis west: node (2, 1) at (X0, Y0 - pitch)
        {90, 0, 20, 120, 200},    // width axis north
        {180, 20, 0, 80, 200},
        {45, 10, 0, 100 + 10 / std::sqrt(2.0), 200 - 10 / std::sqrt(2.0)},
    };
    // Each case maps a frame point to the map and back, and must recover the frame coordinates
    // within 1e-9.
    for (const Case& c : cases) {
        SetFrame(100, 200, c.rotation, 100, 60, 20, 20);
        const MeshFrame f = CurrentMeshFrame();
        double x, y, a, b;
        f.ToMap(c.a, c.b, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-9) << c.rotation;
        EXPECT_NEAR(y, c.y, 1e-9) << c.rotation;
        f.ToFrame(x, y, &a, &b);
        EXPECT_NEAR(a, c.a, 1e-9) << c.rotation;
        EXPECT_NEAR(b, c.b, 1e-9) << c.rotation;
    }
}

// Starts from a 6 by 4 grid, then tries growth that is injected to fail, a node count past int32,
// and zero columns.
TEST_F(MeshData, FailedGrowthKeepsTheOldGridAndCounts) {
    ASSERT_EQ(PrepareMeshNodeBlock(6, 4), 0);
    // The marked z shows that the records themselves survive the failed growth, not just the
    // counts.
    g_meshNodes.Data()[5].z = 12.5;
    InjectAllocationFailures(0, 1);
    EXPECT_EQ(PrepareMeshNodeBlock(600, 400), -1);
    EXPECT_EQ(g_meshColumns, 6);
    EXPECT_EQ(g_meshRows, 4);
    EXPECT_EQ(g_meshNodeCount, 24);
    EXPECT_EQ(g_meshNodes.Data()[5].z, 12.5);
    // 70000 * 70000 is 4,900,000,000, which is above the int32 limit of 2,147,483,647.
    EXPECT_EQ(PrepareMeshNodeBlock(70000, 70000), -1);  // node numbers would overflow
    EXPECT_EQ(PrepareMeshNodeBlock(0, 4), -1);
    EXPECT_EQ(g_meshNodeCount, 24);
}

TEST_F(MeshData, CellCentresLieHalfAPitchFurther) {
    // Includes a rotation of 237.5 degrees, so neither axis lies on a map axis.
    for (double rotation : {0.0, 30.0, 90.0, 237.5}) {
        SetFrame(500, -300, rotation, 100, 60, 20, 10);
        ASSERT_EQ(PrepareMeshNodeBlock(6, 7), 0);
        const MeshFrame f = CurrentMeshFrame();
        // Node positions are written first because CalcMeshCellCentres works from them.
        for (int32_t r = 1; r <= g_meshRows; ++r)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                MeshNode& n = g_meshNodes.Data()[MeshNodeNumber(c, r)];
                MeshNodePosition(f, c, r, &n.x, &n.y);
            }
        CalcMeshCellCentres();
        // These are the first node, the last node of row 1 and the last node of the 6 by 7 grid.
        for (int32_t node : {1, 6, 42}) {
            const MeshNode& n = g_meshNodes.Data()[node];
            double x, y;
            // The centre of node (c, r) sits at frame ((c - 0.5) * 20, (r - 0.5) * 10), so node 1
            // has its centre at (10, 5).
            f.ToMap((MeshNodeColumn(node) - 0.5) * 20, (MeshNodeRow(node) - 0.5) * 10, &x, &y);
            EXPECT_NEAR(n.centreX, x, 1e-9) << rotation << " node " << node;
            EXPECT_NEAR(n.centreY, y, 1e-9) << rotation << " node " << node;
        }
    }
}

TEST_F(MeshData, ResetDropsPlanAndVolumeResults) {
    ASSERT_EQ(PrepareMeshNodeBlock(2, 2), 0);  // 4 nodes, records 1..5
    for (int32_t i = 1; i <= 5; ++i) {
        MeshNode& n = g_meshNodes.Data()[i];
        n.z = i;
        // planZ is set apart from z, so after the reset, planZ equal to i shows it was taken from
        // z.
        n.planZ = 100 + i;
        n.planSource = 3;
        n.averageZ = n.planAverageZ = n.cut = n.fill = 7;
    }
    g_planLineCount = 2;
    g_planLines[1] = {"a.msh", 1, 5, 1};
    g_planLines[2] = {"b.msh", 7, 9, 2};
    g_planCrossingCount = 10;
    g_meshPlanDone = 1;
    ResetMeshResults();
    for (int32_t i = 1; i <= 5; ++i) {
        const MeshNode& n = g_meshNodes.Data()[i];
        EXPECT_EQ(n.planZ, i);
        EXPECT_EQ(n.planSource, 0);
        EXPECT_EQ(n.cut + n.fill + n.averageZ + n.planAverageZ, 0);
    }
    EXPECT_TRUE(g_planLines[2].path.empty());
    EXPECT_EQ(g_planLines[2].first + g_planLines[2].last, 0);
    EXPECT_EQ(g_planLineCount, 0);
    EXPECT_EQ(g_planCrossingCount, 0);
    EXPECT_EQ(g_meshPlanDone, 0);

    // Without nodes the plan lines are still emptied.
    g_meshNodes.Release();
    g_planLineCount = 1;
    g_planLines[1] = {"a.msh", 1, 5, 1};
    g_meshPlanDone = 1;
    ResetMeshResults();
    EXPECT_TRUE(g_planLines[1].path.empty());
    EXPECT_EQ(g_meshPlanDone, 0);
}

TEST_F(MeshData, CrossingLookupSkipsVerticesAndSingleEntries) {
    ASSERT_EQ(GrowOutlineCrossingBlock(8), 0);
    OutlineCrossing* e = g_outlineCrossings.Data();
    e[1] = OutlineCrossing{};
    e[1].column = -2;
    e[1].row = 3;
    e[1].vertexClass = 2;  // a vertex with the very keys asked for
    g_outlineCrossingCount = 1;
    EXPECT_EQ(FindOutlineCrossing(3, -2).entry, 0);  // one entry only
    e[2] = OutlineCrossing{};
    e[2].x = 5;
    e[2].column = -2;
    e[2].row = 3;
    // Entries 2 and 3 match the same keys, and the lookup returns the first of them, entry 2 with
    // x 5.
    e[3] = e[2];
    e[3].x = 6;
    g_outlineCrossingCount = 3;
    const CrossingLookup found = FindOutlineCrossing(3, -2);
    EXPECT_EQ(found.entry, 2);
    EXPECT_EQ(found.x, 5);
    // The first argument is matched against row and the second against column, so swapped keys
    // find nothing.
    EXPECT_EQ(FindOutlineCrossing(-2, 3).entry, 0);
    EXPECT_EQ(FindPlanCrossing(3, -2).entry, 0);  // the other list is empty
}

// The limits are 1000 plan lines and 33 area polygon entries. One more is refused with one message
// each, recorded in call order.
TEST_F(MeshData, TableLimitsAreRefusedWithAMessage) {
    EXPECT_TRUE(PlanLineCountFits(1000));
    EXPECT_TRUE(MeshAreaPolygonFits(33));
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_FALSE(PlanLineCountFits(1001));
    EXPECT_FALSE(MeshAreaPolygonFits(34));
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[0].text, kPlanLineLimitMessage);
    EXPECT_EQ(RecordedMessages()[1].text, kMeshAreaLimitMessage);
}

}  // namespace
