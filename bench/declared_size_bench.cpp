// Peak memory and time of work that a small input could once blow up, each run in a child
// process so that its peak (ru_maxrss) is its own:
// - reading the small image files that declare huge pictures (the fuzzer's finds in
//   tests/data/damaged): each should be refused in milliseconds and a few MiB;
// - mesh elevations over a sparse TIN (24 random points over 10 km) and writing them as
//   .MSH, at about 1e5, 1e6 and 1e7 nodes: time per node should stay flat (2 million
//   nodes a second or more) and memory grow with the mesh alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>

#include "image/image_readers.h"
#include "platform/message_box.h"
#include "tin_bench_support.h"
#include "volume/mesh_data.h"
#include "volume/mesh_files.h"
#include "volume/mesh_from_tin.h"
#include "../tests/support/memory_limit.h"

namespace {

using Clock = std::chrono::steady_clock;

void Report(benchmark::State& state, const testsupport::LimitedRun& run, double seconds) {
    if (!run.exited) state.SkipWithError(("child ended by " + run.Describe()).c_str());
    state.counters["peak_MiB"] = static_cast<double>(run.peakMiB);
    state.counters["child_s"] = seconds;
}

const char* const kImages[] = {
    "tests/data/damaged/image_tiff-deflate-tile-32768.tif",
    "tests/data/damaged/image_tiff-planar-30000.tif",
    "tests/data/damaged/image_png-declared-32768x32767.png",
    "tests/data/damaged/image_tiff-packbits-declared-32000x32000.tif",
};

void BM_DeclaredHugeImage(benchmark::State& state) {
    const std::string path = kImages[state.range(0)];
    state.SetLabel(std::filesystem::path(path).filename().string());
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("run from the project root");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto run = testsupport::RunWithAddressLimit(1 << 16, [&] {
            ImageHandle h;
            int32_t w = 0, ht = 0, mono = 0;
            const ImageFileKind kind = ImageFileKindOf(path);
            const int32_t ok = kind == kImagePng ? LoadPngImage(path, h, w, ht, mono) : LoadTiffImage(path, h, w, ht, mono);
            return ok ? 1 : 0;
        });
        Report(state, run, std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_DeclaredHugeImage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// A sparse TIN: the program's own builder over 24 random points in a 10 km square.
void MakeSparseTin() {
    tin_bench::MakeRandomSquare(24);
    std::mt19937 rng(8102);
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].z = 100 + std::uniform_real_distribution<double>(0, 50)(rng);
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
}

void BM_SparseTinMesh(benchmark::State& state) {
    const double nodes = std::pow(10.0, static_cast<double>(state.range(0)));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("declared_size_bench_" + std::to_string(getpid()) + ".MSH");
    for (auto _ : state) {
        const auto start = Clock::now();
        double computeSeconds = 0;
        const auto run = testsupport::RunWithAddressLimit(1 << 16, [&] {
            InitDataModel();
            MakeSparseTin();
            if (g_tinEdgeCount <= 0) return 3;
            g_meshOriginX = g_meshOriginY = 0;
            g_meshRotation = 0;
            g_meshLength = g_meshWidth = 10000;
            g_meshPitchLength = g_meshPitchWidth = 10000 / std::sqrt(nodes);
            g_meshAreaDefined = 1;
            // Processor time as well: on a busy machine the wall clock says little.
            const auto t0 = Clock::now();
            const std::clock_t c0 = std::clock();
            if (CalcMeshFromTin(kMissingLowest, 0, 0, 0) != 0) return 2;
            const double calc = std::chrono::duration<double>(Clock::now() - t0).count();
            const double calcCpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
            if (!WriteMeshFile(file.string())) return 2;
            const double total = std::chrono::duration<double>(Clock::now() - t0).count();
            const double totalCpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
            std::fprintf(stderr,
                         "%.0f nodes: %d nodes, elevations %.3f s (%.3f s processor), with the .MSH %.3f s (%.3f s "
                         "processor): %.2f M nodes/s, %.2f M nodes per processor second\n",
                         nodes, g_meshNodeCount, calc, calcCpu, total, totalCpu, g_meshNodeCount / total / 1e6,
                         g_meshNodeCount / totalCpu / 1e6);
            return 0;
        });
        computeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        Report(state, run, computeSeconds);
        if (run.code != 0) state.SkipWithError("the mesh was not made");
    }
    std::filesystem::remove(file);
    std::filesystem::remove(std::filesystem::path(file).replace_extension(".MBO"));
}
BENCHMARK(BM_SparseTinMesh)->DenseRange(5, 7)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
