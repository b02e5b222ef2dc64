/*
 * Tests the global terrain data model: the start values after InitDataModel, how GrowPointBlock
 * and EnsurePointCapacity keep or roll back the point block when an allocation is made to fail,
 * the bounds rules of the index lists such as g_outline, the release and reset callbacks, and how
 * RecordBlock resizes and zeroes. Every fixture test starts from a fresh InitDataModel. After each
 * test, failure injection is reset before ReleaseDataModel runs. The last two tests use
 * RecordBlock directly, with no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <stdexcept>
#include <vector>

#include "model/terrain_data.h"

namespace {
class TerrainData : public ::testing::Test {
protected:
    void SetUp() override { InitDataModel(); }
    // Injection is reset before the release, so that a test which armed a failure and never used
    // it does not carry it into ReleaseDataModel.
    void TearDown() override {
        InjectAllocationFailures(-1, 0);
        ReleaseDataModel();
    }
};

// Points are 1-based, so records 1..n are written. For i = 3 the record is x 4.5, y -0.75, z 103,
// flags 3 and name "P3". For i = 300, flags wraps to 44. g_pointCount must be set before
// SetPointEndMarker, which writes the marker into record n+1.
void FillPoints(int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
        RandomPoint& p = WritePoints()[i];
        p.x = i * 1.5;
        p.y = -i * 0.25;
        p.z = 100 + i;
        p.flags = static_cast<uint8_t>(i);
        std::snprintf(p.name, sizeof p.name, "P%d", i);
    }
    g_pointCount = n;
    SetPointEndMarker();
}
}  // namespace

TEST_F(TerrainData, StartValues) {
    EXPECT_EQ(g_pointCount, 0);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_pointCapacity, 10000);
    EXPECT_EQ(g_tinEdgeCapacity, 40000);
    EXPECT_EQ(g_pointsBlock.Size(), 10000);
    EXPECT_EQ(g_tinEdgesBlock.Size(), 40000);
    EXPECT_EQ(g_pointsPresent, 0);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_drawingContoursLoaded, 0);
    EXPECT_EQ(g_holesInverted, 0);
    EXPECT_EQ(g_dataChanged, 0);
    EXPECT_EQ(g_outline.Count(), 0);
    // With no points, record 1 is the end marker; with no edges, record 1 holds -1s.
    EXPECT_LT(g_points[1].hidden, 0);
    EXPECT_EQ(g_tinEdges[1].a, -1);
    EXPECT_EQ(g_tinEdges[1].apexSearch, -1);
}

TEST_F(TerrainData, GrowingKeepsRecordsByteForByte) {
    FillPoints(9000);
    // Copies records 1..9000, all of which lie below the old capacity of 10000.
    std::vector<RandomPoint> before(g_points + 1, g_points + 9001);
    g_pointCapacity = 200000;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    EXPECT_EQ(std::memcmp(before.data(), g_points + 1, before.size() * sizeof(RandomPoint)), 0);
    // The end marker in record 9001 also moved with the block.
    EXPECT_LT(g_points[9001].hidden, 0);
    // New records are zero.
    RandomPoint zero{};
    // Record 150000 lies past the old 10000 records, so it can only hold what the growth itself
    // put there.
    EXPECT_EQ(std::memcmp(&zero, &g_points[150000], sizeof zero), 0);
}

TEST_F(TerrainData, FailedGrowthKeepsOldBlock) {
    FillPoints(500);
    RandomPoint* oldAddress = WritePoints().Data();
    std::vector<RandomPoint> before(g_points + 1, g_points + 501);
    // Only the next allocation fails: the EnsurePointCapacity call made right after the failed one
    // succeeds.
    InjectAllocationFailures(0);
    EXPECT_EQ(GrowPointBlock(50000000), -1);
    EXPECT_EQ(g_points, oldAddress);
    EXPECT_EQ(g_pointsBlock.Size(), 10000);
    EXPECT_EQ(std::memcmp(before.data(), g_points + 1, before.size() * sizeof(RandomPoint)), 0);

    // The capacity helper restores its global on failure.
    g_pointCount = 9990;
    InjectAllocationFailures(0);
    EXPECT_EQ(EnsurePointCapacity(9990), -1);
    EXPECT_EQ(g_pointCapacity, 10000);
    EXPECT_EQ(EnsurePointCapacity(9990), 0);
    EXPECT_EQ(g_pointCapacity, 20000);
    EXPECT_EQ(g_pointsBlock.Size(), 20000);
}

TEST_F(TerrainData, ResizeToZeroThenNGivesFreshZeroBlock) {
    FillPoints(10);
    // A zero-size edge block leaves g_tinEdges null rather than pointing at an empty block.
    ASSERT_EQ(GrowTinEdgeBlock(0), 0);
    EXPECT_EQ(g_tinEdges, nullptr);
    // Shrinking to zero keeps nothing, so records 1..10 filled above come back zeroed at size 100.
    ASSERT_EQ(GrowPointBlock(0), 0);
    ASSERT_EQ(GrowPointBlock(100), 0);
    RandomPoint zero{};
    for (int i = 0; i < 100; ++i) EXPECT_EQ(std::memcmp(&zero, &g_points[i], sizeof zero), 0) << i;
}

TEST_F(TerrainData, IndexListsAreBoundsChecked) {
    // Entry 0 holds the vertex count and entries 1..n hold the vertices. Close copies the first
    // vertex into entry n+1: here 3 at [0] and 5 at [4].
    EXPECT_TRUE(g_outline.Append(5));
    EXPECT_TRUE(g_outline.Append(7));
    EXPECT_TRUE(g_outline.Append(9));
    EXPECT_FALSE(g_outline.IsClosed());
    EXPECT_TRUE(g_outline.Close());
    // A closed outline of n vertices holds n+2 meaningful entries.
    EXPECT_EQ(g_outline[0], 3);
    EXPECT_EQ(g_outline[4], 5);
    EXPECT_TRUE(g_outline.IsClosed());
    EXPECT_TRUE(g_outline.Insert(2, 6));
    EXPECT_EQ((std::vector<int32_t>{g_outline[1], g_outline[2], g_outline[3], g_outline[4]}),
              (std::vector<int32_t>{5, 6, 7, 9}));
    // Removing position 1 drops vertex 5. Position 0 is the count slot and is rejected. Position 5
    // lies past the end of the three remaining vertices.
    EXPECT_TRUE(g_outline.Remove(1));
    EXPECT_EQ(g_outline[1], 6);
    EXPECT_FALSE(g_outline.Remove(0));
    EXPECT_FALSE(g_outline.Insert(5, 1));
    EXPECT_THROW(g_outline[kIndexListEntries], std::out_of_range);
    EXPECT_THROW(g_outline[-1], std::out_of_range);

    // The list stops at 199998 vertices so that the closing entry still fits.
    g_pickList2.Reset();
    for (int32_t i = 1; i <= kIndexListMaxVertices; ++i) ASSERT_TRUE(g_pickList2.Append(i));
    EXPECT_FALSE(g_pickList2.Append(1));
    EXPECT_FALSE(g_pickList2.Insert(1, 1));
    EXPECT_TRUE(g_pickList2.Close());
    EXPECT_EQ(g_pickList2[kIndexListMaxVertices + 1], 1);
}

TEST_F(TerrainData, RegisteredBlocksAreFreedAndReset) {
    // The statics and the registered flag make a repeated run in the same process register each
    // callback only once.
    static RecordBlock<int> other;
    static int resets = 0;
    static bool registered = false;
    if (!registered) {
        RegisterDataBlockRelease([] { other.Resize(0); });
        RegisterDataModelReset([] { ++resets; });
        registered = true;
    }
    ASSERT_EQ(other.Resize(10, 8192), 0);
    const int before = resets;
    // A second InitDataModel runs the release callback, which empties the block, and runs the
    // reset callback exactly once.
    InitDataModel();
    EXPECT_TRUE(other.Empty());
    EXPECT_EQ(resets, before + 1);
}

// Sizes across the point where blocks are mapped on their own, and a shrink that leaves
// bytes behind in its last page before growing again: records kept, new ones zero.
TEST(RecordBlockTest, ResizesKeepRecordsAndZeroNewOnes) {
    RecordBlock<int32_t> block;
    // The vector is the reference: resize zero-fills what it adds, just as the block must.
    std::vector<int32_t> model;
    int32_t step = 0;
    for (int32_t n : {100, 20000, 3000000, 700001, 1500000, 4000000, 50, 30000}) {
        ++step;
        ASSERT_EQ(block.Resize(n), 0) << n;
        model.resize(static_cast<size_t>(n), 0);
        ASSERT_EQ(std::memcmp(block.Data(), model.data(), model.size() * sizeof(int32_t)), 0) << n;
        // Every third element gets a value that differs from step to step, so a stale value left
        // from an earlier size shows up as a mismatch.
        for (int32_t i = 0; i < n; i += 3) block.Data()[i] = model[i] = step * 1000003 + i;
    }
}

TEST(RecordBlockTest, ZeroClearsExactlyTheRange) {
    const int32_t n = 3000000;
    // 524288 four-byte ints make a 2 MiB range. The cases are a range far inside, a short one, one
    // aligned on that size, the whole block, and an empty 7..7.
    const int32_t hugePageInts = 524288;
    for (auto [from, to] : {std::pair{5, 2900000}, std::pair{1000000, 1000010}, std::pair{hugePageInts, 2 * hugePageInts},
                            std::pair{0, n}, std::pair{7, 7}}) {
        RecordBlock<int32_t> block;
        ASSERT_EQ(block.Resize(n), 0);
        std::fill(block.Data(), block.Data() + n, 1);
        block.Zero(from, to);
        int32_t wrong = 0;
        // Counts elements inside [from, to) that are not 0 and elements outside it that are not 1.
        for (int32_t i = 0; i < n; ++i) wrong += block.Data()[i] != (i >= from && i < to ? 0 : 1);
        EXPECT_EQ(wrong, 0) << from << ".." << to;
    }
}
