// The TIN-against-TIN volume over the jacksboro grid TIN (about 275,000 triangles) as the
// base, against the same TIN raised by a smooth function.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "model/point_in_outline.h"
#include "model/tin_grid_builder.h"
#include "model/tri_file.h"
#include "tin_bench_support.h"
#include "volume/tin_to_tin.h"

namespace {

// Builds the grid TIN and writes it as the base .RND and .TRI pair in a temporary folder, then
// raises the in-memory points so the current TIN differs from the base; an empty path means the
// grid or a file failed.
std::filesystem::path PrepareBase() {
    if (!tin_bench::MakeJacksboroGrid()) return {};
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "nostrel_tin_volume_bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path rnd = folder / "base.RND";
    // The files are written before the heights change, so the base on disk keeps the unraised
    // heights.
    if (!WriteRndFile(rnd.string(), nullptr) || WriteTriFile(rnd) != 0) return {};
    // Each point rises by between 0.5 and 1.5 m; at x = 0 the sine is zero, so it rises exactly 1
    // m.
    for (int32_t i = 1; i <= g_pointCount; ++i)
        WritePoints()[i].z += 1 + 0.5 * std::sin(WritePoints()[i].x / 900) * std::cos(WritePoints()[i].y / 700);
    return rnd;
}

void BM_TinToTinVolumeJacksboro(benchmark::State& state) {
    const std::filesystem::path base = PrepareBase();
    if (base.empty()) {
        state.SkipWithError("jacksboro grid TIN not available");
        return;
    }
    for (auto _ : state) {
        TinVolumeRequest q;
        benchmark::DoNotOptimize(CalcTinToTinVolume(base, &q));
        state.counters["plusVolume"] = q.plusVolume;
    }
    // Each triangle has three edges and most edges border two triangles, so there are about
    // two-thirds as many triangles as edges; this is read before the model is released.
    state.counters["triangles"] = g_tinEdgeCount / 1.5;
    ReleaseDataModel();
}
BENCHMARK(BM_TinToTinVolumeJacksboro)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
