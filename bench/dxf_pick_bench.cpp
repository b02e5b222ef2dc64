// Snapping and draping on a background drawing of a million elements: polylines of 50
// vertices scattered over a 10 km square, laid on the Jacksboro grid's TIN. Run from the
// project root.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "dxf_bench_support.h"
#include "dxf/dxf_drape.h"
#include "dxf/dxf_picking.h"
#include "dxf/dxf_snap_index.h"
#include "dxf/dxf_store.h"
#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace {

using dxfbench::FillDrawing;
using dxfbench::PlanView;

// The model and the million-element drawing are built once, before timing, and the query point
// (800, 500) never changes, so each iteration repeats the same search on an unchanged drawing.
void BM_NearestVertex(benchmark::State& state) {
    InitDataModel();
    FillDrawing(0, 0, 10000);
    PlanView();
    double x, y;
    int32_t c, r;
    for (auto _ : state) benchmark::DoNotOptimize(FindNearestDxfVertex(800, 500, 4800, x, y, c, r));
}
BENCHMARK(BM_NearestVertex)->Unit(benchmark::kMillisecond);

void BM_LinePoint(benchmark::State& state) {
    InitDataModel();
    FillDrawing(0, 0, 10000);
    PlanView();
    double x, y, z;
    int32_t c, r;
    for (auto _ : state) benchmark::DoNotOptimize(FindNearestDxfLinePoint(800, 500, x, y, z, c, r));
}
BENCHMARK(BM_LinePoint)->Unit(benchmark::kMillisecond);

void BM_Intersection(benchmark::State& state) {
    InitDataModel();
    FillDrawing(0, 0, 10000);
    PlanView();
    double x, y;
    int32_t c, r;
    for (auto _ : state) benchmark::DoNotOptimize(SnapToDxfIntersection(800, 500, x, y, c, r));
}
BENCHMARK(BM_Intersection)->Unit(benchmark::kMillisecond);

void BM_Midpoint(benchmark::State& state) {
    InitDataModel();
    FillDrawing(0, 0, 10000);
    PlanView();
    double x, y;
    for (auto _ : state) benchmark::DoNotOptimize(FindNearestDxfMidpoint(800, 500, x, y));
}
BENCHMARK(BM_Midpoint)->Unit(benchmark::kMillisecond);

// The first snap after the drawing changed whole: the snap grid is built again.
void BM_FirstSnapAfterChange(benchmark::State& state) {
    InitDataModel();
    FillDrawing(0, 0, 10000);
    PlanView();
    double x, y, z;
    int32_t c, r;
    for (auto _ : state) {
        // Marking the elements changed before every query makes each timed call pay for the snap
        // grid's rebuild, while BM_LinePoint runs the same query on a drawing left unchanged.
        NoteDxfElementsChanged();
        benchmark::DoNotOptimize(FindNearestDxfLinePoint(800, 500, x, y, z, c, r));
    }
}
BENCHMARK(BM_FirstSnapAfterChange)->Unit(benchmark::kMillisecond);

// The Jacksboro grid (344 x 403 nodes) with its ring of boundary nodes as the outline.
bool LoadJacksboroTin() {
    InitDataModel();
    // 200000 slots hold the grid's 344 x 403 = 138,632 nodes; a nonzero return from GrowPointBlock
    // is taken as failure.
    g_pointCapacity = 200000;
    if (GrowPointBlock(g_pointCapacity) != 0) return false;
    std::FILE* f = std::fopen("data/jacksboro/jacksboro_grid.RND", "rb");
    if (!f || ReadRndText(f) != 0) return false;
    g_pointsPresent = -1;
    constexpr int32_t rows = 344, columns = 403;
    // Points are numbered from 1, row by row, so node(r, c) = r * 403 + c + 1: node(1, 0) is 404
    // and node(343, 402) is 138,632, the last point.
    auto node = [](int32_t r, int32_t c) { return r * columns + c + 1; };
    g_outline.Reset();
    // The four loops walk the border once: the top row rightwards, the right column down, the
    // bottom row leftwards and the left column up, appending each corner once, 403 + 343 + 402 +
    // 342 = 1490 nodes.
    for (int32_t c = 0; c < columns; ++c) g_outline.Append(node(0, c));
    for (int32_t r = 1; r < rows; ++r) g_outline.Append(node(r, columns - 1));
    for (int32_t c = columns - 2; c >= 0; --c) g_outline.Append(node(rows - 1, c));
    for (int32_t r = rows - 2; r >= 1; --r) g_outline.Append(node(r, 0));
    for (int32_t k = 1; k <= g_outline.Count(); ++k) WritePoints()[g_outline[k]].flags |= kPointFlagOutline;
    g_outline.Close();
    // Four edge slots per point are reserved before the build, and g_tinEdgeCount is set to 0
    // below so the build starts from no edges.
    g_tinEdgeCapacity = 4 * g_pointCount;
    if (GrowTinEdgeBlock(g_tinEdgeCapacity) != 0) return false;
    OrientPolygonClockwise(g_outline);
    g_tinEdgeCount = 0;
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    // BM_Drape reads g_extentCenterX, g_extentCenterY and g_extentSize after this call.
    ComputeDataExtents(0);
    return true;
}

void BM_Drape(benchmark::State& state) {
    if (!LoadJacksboroTin()) {
        state.SkipWithError("data/jacksboro/jacksboro_grid.RND not readable (run from the project root)");
        return;
    }
    // The drawing's square is centred on the grid with a side of the extent divided by 1.2: an
    // extent of 12000 gives a 10000 square whose corner is 5000 below and left of the centre.
    const double size = g_extentSize / 1.2;
    FillDrawing(g_extentCenterX - size / 2, g_extentCenterY - size / 2, size);
    // The same drawing is draped again on every iteration.
    for (auto _ : state) DrapeDxfOnTin(false);
}
BENCHMARK(BM_Drape)->Unit(benchmark::kMillisecond);

}  // namespace
