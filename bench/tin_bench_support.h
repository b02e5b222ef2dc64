/*
 * Helpers that fill the global point model with test surveys and give each one an outline.
 * AddPoint appends points with 1-based indices, and SetOutline turns a list of those indices into
 * the closed global outline, flagging each one. The random and clustered generators call
 * InitDataModel first, then add n points, then add four corner points for the outline. The
 * jacksboro loaders read an RND file instead, and MakeJacksboroGridTin then builds the grid TIN
 * over the loaded grid.
 */
#pragma once
// Survey set-ups shared by the TIN builder benchmarks.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "platform/message_box.h"
#include "../tests/support/survey_data.h"

namespace tin_bench {

inline void SetOutline(const std::vector<int32_t>& vertices) {
    g_outline.Reset();
    for (int32_t v : vertices) {
        g_outline.Append(v);
        WritePoints()[v].flags |= kPointFlagOutline;
    }
    g_outline.Close();
}

inline int32_t AddPoint(double x, double y) {
    EnsurePointCapacity(g_pointCount + 1, 500000);
    // The pre-increment makes indices 1-based, so the first point lands at index 1 and index 0 is
    // never written here. The record is reset before x and y are set, so no old fields carry over.
    RandomPoint& p = WritePoints()[++g_pointCount];
    p = RandomPoint{};
    p.x = x;
    p.y = y;
    SetPointEndMarker();
    return g_pointCount;
}

inline void MakeRandomSquare(int32_t n) {
    InitDataModel();
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> u(0.0, 10000.0);
    for (int32_t i = 0; i < n; ++i) AddPoint(u(rng), u(rng));
    // The corners sit one metre outside the 0..10000 range of the random points, so every random
    // point lies strictly inside the outline.
    SetOutline(
        {AddPoint(-1, -1), AddPoint(-1, 10001), AddPoint(10001, 10001), AddPoint(10001, -1)});
}

// Points around 40 centres (spread 60 m) in the same square: dense clusters, empty land
// between, as real surveys gather along roads and structures.
inline void MakeClustered(int32_t n) {
    InitDataModel();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 10000.0);
    std::normal_distribution<double> spread(0.0, 60.0);
    std::vector<std::pair<double, double>> centres(40);
    for (auto& c : centres) c = {u(rng), u(rng)};
    for (int32_t i = 0; i < n; ++i) {
        // Points go to the centres in turn, so each of the 40 centres gets n/40 points, or one
        // more. The clamp below keeps stray draws inside the square.
        const auto& c = centres[i % centres.size()];
        const double x = std::clamp(c.first + spread(rng), 0.0, 10000.0);
        const double y = std::clamp(c.second + spread(rng), 0.0, 10000.0);
        AddPoint(x, y);
    }
    SetOutline({AddPoint(-1, -1), AddPoint(-1, 10001),
                           AddPoint(10001, 10001), AddPoint(10001, -1)});
}

inline bool LoadJacksboro(const char* name) {
    InitDataModel();
    {
        if (FILE* f = std::fopen(SurveyFile(name).c_str(), "rb")) {
            g_pointCapacity = 200000;
            GrowPointBlock(g_pointCapacity);
            // Any read error, or a file with no points, counts as failure.
            if (ReadRndText(f) != 0 || g_pointCount == 0) return false;
            g_pointsPresent = -1;
            return true;
        }
    }
    return false;
}

constexpr int32_t kJacksboroGridRows = 344, kJacksboroGridColumns = 403;
constexpr int32_t kJacksboroGridNodes = kJacksboroGridRows * kJacksboroGridColumns;

// The grid with the ring of its boundary nodes as the outline.
inline bool MakeJacksboroGrid() {
    if (!LoadJacksboro("jacksboro_grid.RND")) return false;
    const int32_t rows = kJacksboroGridRows, columns = kJacksboroGridColumns;
    if (g_pointCount != kJacksboroGridNodes) return false;
    // Maps the row-major grid to 1-based point indices, so node(0,0) is 1 and node(343,402) is
    // 138632.
    auto node = [&](int32_t r, int32_t c) { return r * columns + c + 1; };
    std::vector<int32_t> ring;
    // The ring walks the top row, the right column down, the bottom row back and the left column
    // up, taking each corner once: 403+343+402+342 = 1490 nodes.
    for (int32_t c = 0; c < columns; ++c) ring.push_back(node(0, c));
    for (int32_t r = 1; r < rows; ++r) ring.push_back(node(r, columns - 1));
    for (int32_t c = columns - 2; c >= 0; --c) ring.push_back(node(rows - 1, c));
    for (int32_t r = rows - 2; r >= 1; --r) ring.push_back(node(r, 0));
    SetOutline(ring);
    return true;
}

// The grid as above with the grid builder's TIN over it. False when the data is missing
// or the TIN is not complete.
inline bool MakeJacksboroGridTin() {
    if (!MakeJacksboroGrid()) return false;
    // Four edge records are reserved per point, and a failed growth returns false before any build
    // starts.
    g_tinEdgeCapacity = 4 * g_pointCount;
    if (GrowTinEdgeBlock(g_tinEdgeCapacity) != 0) return false;
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ClearRecordedMessages();
    if (LastTinBuildResult() != TinBuildResult::kComplete) return false;
    g_tinPresent = -1;
    return true;
}

}  // namespace tin_bench
