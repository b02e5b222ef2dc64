#pragma once
// The Jacksboro grid survey for the core tests: 344 rows of 403 nodes, the ring of boundary
// nodes as the outline and the TIN built inside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "survey_data.h"

namespace jacksboro_grid {

constexpr int32_t kRows = 344, kColumns = 403;
inline int32_t Node(int32_t r, int32_t c) { return r * kColumns + c + 1; }

// The grid's points alone, in a fresh data model.
inline ::testing::AssertionResult Load() {
    InitDataModel();
    g_pointCapacity = 200000;
    if (GrowPointBlock(g_pointCapacity) != 0) return ::testing::AssertionFailure() << "no room";
    std::FILE* f = std::fopen(SurveyFile("jacksboro_grid.RND").c_str(), "rb");
    if (!f) return ::testing::AssertionFailure() << "jacksboro_grid.RND not found";
    const int32_t read = ReadRndText(f);  // closes the file
    if (read != 0) return ::testing::AssertionFailure() << "unreadable: " << read;
    if (g_pointCount != kRows * kColumns)
        return ::testing::AssertionFailure() << g_pointCount << " points";
    g_pointsPresent = -1;
    return ::testing::AssertionSuccess();
}

// The outline (its points marked as such) and the TIN inside it, on the loaded grid.
inline void BuildTin() {
    g_outline.Reset();
    for (int32_t c = 0; c < kColumns; ++c) g_outline.Append(Node(0, c));
    for (int32_t r = 1; r < kRows; ++r) g_outline.Append(Node(r, kColumns - 1));
    for (int32_t c = kColumns - 2; c >= 0; --c) g_outline.Append(Node(kRows - 1, c));
    for (int32_t r = kRows - 2; r >= 1; --r) g_outline.Append(Node(r, 0));
    for (int32_t k = 1; k <= g_outline.Count(); ++k)
        WritePoints()[g_outline[k]].flags |= kPointFlagOutline;
    g_outline.Close();
    g_tinEdgeCapacity = 4 * g_pointCount;
    ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    OrientPolygonClockwise(g_outline);
    g_tinEdgeCount = 0;
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ASSERT_GT(g_tinEdgeCount, 3 * g_pointCount / 2);
}

inline void LoadWithTin() {
    ASSERT_TRUE(Load());
    BuildTin();
}

// A block of rows x columns nodes from (row0, column0) as a survey of its own: its points
// alone in a fresh data model, the ring of its border nodes as the outline and the TIN
// inside. The point number of each node of the block, by row; empty when the grid cannot
// be read.
inline std::vector<std::vector<int32_t>> LoadBlockWithTin(int32_t row0, int32_t rows, int32_t column0,
                                                          int32_t columns) {
    std::vector<std::vector<int32_t>> node;
    if (!Load()) return node;
    const std::vector<RandomPoint> grid(g_points + 1, g_points + 1 + g_pointCount);
    InitDataModel();
    EXPECT_EQ(EnsurePointCapacity(rows * columns + 1), 0);
    for (int32_t r = 0; r < rows; ++r) {
        node.emplace_back();
        for (int32_t c = 0; c < columns; ++c) {
            WritePoints()[++g_pointCount] = grid[Node(row0 + r, column0 + c) - 1];
            node.back().push_back(g_pointCount);
        }
    }
    SetPointEndMarker();
    g_pointsPresent = -1;
    g_outline.Reset();
    for (int32_t c = 0; c < columns; ++c) g_outline.Append(node[0][c]);
    for (int32_t r = 1; r < rows; ++r) g_outline.Append(node[r][columns - 1]);
    for (int32_t c = columns - 2; c >= 0; --c) g_outline.Append(node[rows - 1][c]);
    for (int32_t r = rows - 2; r >= 1; --r) g_outline.Append(node[r][0]);
    for (int32_t k = 1; k <= g_outline.Count(); ++k) WritePoints()[g_outline[k]].flags |= kPointFlagOutline;
    g_outline.Close();
    g_tinEdgeCapacity = 4 * g_pointCount + 100;
    EXPECT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    OrientPolygonClockwise(g_outline);
    g_tinEdgeCount = 0;
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    g_tinPresent = -1;
    return node;
}

}  // namespace jacksboro_grid
