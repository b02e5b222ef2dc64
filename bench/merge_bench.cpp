// Merging a large survey into another: the jacksboro grid (138,632 points, its TIN by the
// grid builder) written and appended outside the automatic outline of jacksboro_scatter20k,
// and appended whole as a bridge/tunnel model.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/auto_outline.h"
#include "model/bridge_tunnel.h"
#include "model/point_in_outline.h"
#include "model/random_merge.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "model/tri_file.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "tin_bench_support.h"

namespace fs = std::filesystem;

namespace {

// The prepared state shared by the three benchmarks: the folder for their files, the copy of the
// grid with its .TRI beside it, and a snapshot of the scattered survey. `ready` becomes true only
// after every step of the preparation succeeds.
struct Setup {
    fs::path folder;
    fs::path grid;  // the grid survey with its .TRI
    std::vector<RandomPoint> points;  // scatter20k marked against its outline, 0..n+1
    int32_t pointCount = 0;
    bool ready = false;
};

// Built once, on the first call, by the lambda that initialises the static; a failed preparation
// is kept as it is and never retried, so every benchmark skips. The grid's TIN is written first,
// then the model is reset and the scatter is read and classified against its own automatic
// outline.
Setup& Prepared() {
    static Setup s = [] {
        Setup setup;
        setup.folder = fs::temp_directory_path() / ("nostrel_merge_bench_" + std::to_string(::getpid()));
        fs::create_directories(setup.folder);
        if (!tin_bench::MakeJacksboroGrid()) return setup;
        // Edge room of four per point is reserved before the grid builder runs.
        g_tinEdgeCapacity = 4 * g_pointCount;
        GrowTinEdgeBlock(g_tinEdgeCapacity);
        OrientPolygonClockwise(g_outline);
        MarkPointsOutsideOutline(g_outline);
        BuildTinGrid();
        setup.grid = setup.folder / "GRID.RND";
        fs::copy_file(SurveyFile("jacksboro_grid.RND"), setup.grid, fs::copy_options::overwrite_existing);
        // A nonzero result ends the preparation with `ready` still false.
        if (WriteTriFile(setup.grid) != 0) return setup;

        InitDataModel();
        g_currentDataPath = SurveyFile("jacksboro_scatter20k.RND").string();
        // Success here means that ReadRndDocument returns -1 and the outline builder reports
        // kAutoOutlineDone.
        if (ReadRndDocument() != -1 || BuildAutoOutline(0) != kAutoOutlineDone) return setup;
        OrientPolygonClockwise(g_outline);
        MarkPointsInPolygonRaster(g_outline, 0);
        setup.pointCount = g_pointCount;
        // n + 2 records are copied: slot 0 and the end record at n + 1 as well as points 1..n.
        setup.points.assign(g_points, g_points + g_pointCount + 2);
        setup.ready = true;
        return setup;
    }();
    return s;
}

// The scattered survey as prepared, without a TIN.
void Restore(const Setup& s) {
    // The capacity is ensured before the copy because the snapshot is written from slot 0 straight
    // into the point block.
    g_pointCount = s.pointCount;
    EnsurePointCapacity(g_pointCount);
    std::copy(s.points.begin(), s.points.end(), WritePoints().Data());
    // The edge count is zeroed and the end record is set, so the merge sees the scatter with no
    // TIN.
    g_tinEdgeCount = 0;
    SetTinEndRecord();
    ClearRecordedMessages();
}

// Restored once, outside the loop; each iteration writes the grid and the current points to the
// same merged.RND, and any failure skips the benchmark.
void BM_WriteMergedRandomData(benchmark::State& state) {
    Setup& s = Prepared();
    if (!s.ready) return state.SkipWithError("the surveys could not be prepared");
    Restore(s);
    const fs::path out = s.folder / "merged.RND";
    for (auto _ : state)
        if (!WriteMergedRandomData(g_outline, s.grid.string(), out.string())) state.SkipWithError("write failed");
    state.counters["outline"] = g_outline.Count();
}
BENCHMARK(BM_WriteMergedRandomData)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeRandomData(benchmark::State& state) {
    Setup& s = Prepared();
    if (!s.ready) return state.SkipWithError("the surveys could not be prepared");
    // Each merge changes the model, so the scatter is put back with the timer paused; this way
    // every iteration merges into the same starting survey.
    for (auto _ : state) {
        state.PauseTiming();
        Restore(s);
        state.ResumeTiming();
        MergeRandomData(g_outline, s.grid.string());
    }
    // These counters show the model left by the last merge.
    state.counters["points"] = g_pointCount;
    state.counters["edges"] = g_tinEdgeCount;
}
BENCHMARK(BM_MergeRandomData)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeBridgeTunnelData(benchmark::State& state) {
    Setup& s = Prepared();
    if (!s.ready) return state.SkipWithError("the surveys could not be prepared");
    for (auto _ : state) {
        state.PauseTiming();
        Restore(s);
        state.ResumeTiming();
        // Only a result of 1 counts as a successful merge.
        if (MergeBridgeTunnelData(s.grid.string()) != 1) state.SkipWithError("merge failed");
    }
    state.counters["points"] = g_pointCount;
    state.counters["edges"] = g_tinEdgeCount;
}
BENCHMARK(BM_MergeBridgeTunnelData)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
