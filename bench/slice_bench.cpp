// The slice-area calculation on the jacksboro grid's TIN (built once with the grid
// builder), ground space (range mode 1), levels 300..1000 every 10 m and every 1 m, the
// lines straight and smoothed (B-spline); then
// the average-end-area quantities and the area list over the lines of the 10 m run; where a
// long open line meets itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "contour/elevation_table.h"
#include "contour/slice_line_tool.h"
#include "contour/slice_lines.h"
#include "contour/slice_quantities.h"
#include "contour/slice_store.h"
#include "contour_bench_support.h"
#include "model/progress.h"
#include "platform/message_box.h"

namespace {

SliceCalcSettings GroundSpace(int32_t method = 0) {
    SliceCalcSettings s;
    s.rangeMode = 1;
    s.method = method;
    return s;
}

std::vector<SliceLevelArea> Levels(double step) {
    std::vector<SliceLevelArea> rows;
    for (int k = 0; 300 + k * step <= 1000; ++k) rows.push_back({300 + k * step, 0, 0});
    return rows;
}

// Levels 300..1000 every `step` m in the table, their lines of one calculation in the store.
bool CalculateTable(double step) {
    if (!LoadJacksboroTin()) return false;
    SetLongLoopPollInterval(100);
    std::vector<SliceLevelArea> rows = Levels(step);
    if (CalcSliceContours(rows, GroundSpace()) != SliceCalcResult::kDone) return false;
    ClearSliceLevels();
    for (const SliceLevelArea& r : rows)
        if (!AppendSliceLevel(r.elevation, r.attribute)) return false;
    g_sliceStartRow = 1;
    g_sliceEndRow = g_sliceLevelCount;
    g_sliceReferenceLevel = 300;
    ClearRecordedMessages();
    return true;
}

// state.range(0): the level step in tenths of a metre; state.range(1): the line method.
void SliceAreas(benchmark::State& state) {
    if (!LoadJacksboroTin()) {
        state.SkipWithError("data/jacksboro not found");
        return;
    }
    SetLongLoopPollInterval(100);
    const std::vector<SliceLevelArea> levels = Levels(state.range(0) / 10.0);
    for (auto _ : state) {
        std::vector<SliceLevelArea> rows = levels;
        ClearRecordedMessages();
        if (CalcSliceContours(rows, GroundSpace(static_cast<int32_t>(state.range(1)))) != SliceCalcResult::kDone) {
            state.SkipWithError("calculation failed");
            return;
        }
        benchmark::DoNotOptimize(rows.back().area);
    }
    state.counters["levels"] = static_cast<double>(levels.size());
    state.counters["lines"] = g_sliceLineCount;
}
BENCHMARK(SliceAreas)
    ->Args({100, 0})
    ->Args({10, 0})
    ->Args({100, 1})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void SliceQuantities(benchmark::State& state) {
    if (!CalculateTable(10)) {
        state.SkipWithError("data/jacksboro not found or calculation failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(CalcSliceQuantities());
    state.counters["total"] = g_sliceTotal;
}
BENCHMARK(SliceQuantities)->Unit(benchmark::kMicrosecond);

void SliceAreaList(benchmark::State& state) {
    if (!CalculateTable(10)) {
        state.SkipWithError("data/jacksboro not found or calculation failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SliceAreaListRows());
        benchmark::DoNotOptimize(SliceAreaListText());
    }
    state.counters["lines"] = g_sliceLineCount;
}
BENCHMARK(SliceAreaList)->Unit(benchmark::kMicrosecond);

// Where an open line of 100000 vertices near 1e6 meets itself: only at its far end.
void SliceLineFirstRepeat(benchmark::State& state) {
    std::vector<double> x, y;
    for (int32_t k = 0; k < 100000; ++k) {
        x.push_back(1e6 + 300 * std::cos(k * 1e-4));
        y.push_back(1e6 + 200 * std::sin(k * 1e-4) + k * 1e-3);
    }
    x.push_back(x[5]);
    y.push_back(y[5]);
    int32_t i = 0, j = 0;
    for (auto _ : state) benchmark::DoNotOptimize(FindFirstRepeatedVertex(x, y, 0.000001, &i, &j));
}
BENCHMARK(SliceLineFirstRepeat)->Unit(benchmark::kMillisecond);

}  // namespace
