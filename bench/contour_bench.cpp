// Contours at 10 m intervals of the jacksboro grid's TIN and of the 20k scatter's TIN (each
// built once with the grid builder), by line method (0 straight, 1 B-spline, 2 spline
// through): milliseconds per run, with worker threads and (the grid) on one thread. Also
// the repaint of a dense run's lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "contour/contour_calc.h"
#include "contour/contour_drawing.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/stroke_font.h"
#include "view/view_navigation.h"
#include "view/view_painter.h"
#include "view/view_state.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "platform/message_box.h"
#include "shell/work_files.h"
#include "contour_bench_support.h"

namespace {

// threads as for SetContourThreads: 0 by the machine, 1 all on the calling thread.
template <bool (*Load)(), int32_t threads>
void Contours(benchmark::State& state) {
    if (!Load()) {
        state.SkipWithError("data/jacksboro not found");
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "contour_bench";
    PrepareContourRun(dir, 10);
    SetContourThreads(threads);
    int64_t bytes = 0;
    for (auto _ : state) {
        ClearRecordedMessages();
        CalcContours(static_cast<int32_t>(state.range(0)));
        bytes = static_cast<int64_t>(std::filesystem::file_size(g_contourLinesPath));
    }
    SetContourThreads(0);
    state.counters["line_file_bytes"] = static_cast<double>(bytes);
    std::filesystem::remove_all(dir);
}
// The levels are worked out on worker threads: wall-clock time.
BENCHMARK(Contours<LoadJacksboroTin, 0>)
    ->Name("Contours")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Contours<LoadJacksboroTin, 1>)
    ->Name("ContoursOneThread")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Contours<LoadJacksboroScatterTin, 0>)
    ->Name("ContoursScatter")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();


// A dense run drawn in the plan view: the 20k scatter's contours every range(0) cm, one
// full 1920 x 1080 repaint of them per iteration. range(1) = 1 moves the view by a metre
// between repaints, so each one draws the line file; 0 repaints the same view, which takes
// the drawing kept from the first. range(2) = 1 paints as the window does, where a large line
// file is left to be drawn between events: the time the wheel step's paint takes.
void DenseContourRepaint(benchmark::State& state) {
    if (!LoadJacksboroScatterTin()) {
        state.SkipWithError("data/jacksboro not found");
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "contour_bench_dense";
    PrepareContourRun(dir, static_cast<double>(state.range(0)) / 100);
    ClearRecordedMessages();
    CalcContours(0);
    LoadStrokeFont();
    AllocateBackBuffer(1921, 1081);
    ShowAllKeepSettings();
    g_showPoints = 0;
    g_showTin = 0;
    g_showDrawingContours = -1;
    g_drawingContoursLoaded = -1;
    InstallContourLayer();
    const ViewClient client{1920, 1080};
    const double centerX = g_viewCenterX;
    int64_t frame = 0;
    if (state.range(2)) SetContourDrawingScheduler([] {});
    for (auto _ : state) {
        if (state.range(1)) g_viewCenterX = centerX + static_cast<double>(++frame % 2);
        LockBackBuffer();
        g_redrawMask = -1;
        PaintView(&client);
        UnlockBackBuffer();
    }
    SetContourDrawingScheduler(nullptr);
    g_viewCenterX = centerX;
    state.counters["line_file_bytes"] =
        static_cast<double>(std::filesystem::file_size(g_contourLinesPath));
    g_showDrawingContours = 0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(DenseContourRepaint)->Args({100, 1, 0})->Args({10, 1, 0})->Args({10, 0, 0})->Args({10, 1, 1})->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
