// Writing and reading the route files of a 50 km route at 1 m: 50,000 stations in the
// .RSN, 499 IPs in the .ALG. The station file is also run at a quarter and a half of
// that, so that the fitted complexity shows whether both of its passes stay linear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "model/file_report.h"
#include "model/terrain_data.h"
#include "platform/files.h"
#include "route/alg_file.h"
#include "route/route_data.h"
#include "route/station_files.h"
#include "section/section_defaults.h"

namespace fs = std::filesystem;

namespace {
// The IPs written to and read back from the .ALG; the first is named BP, the last EP.
constexpr int32_t kIps = 499;

// A folder of this run, removed when the program ends.
struct BenchFolderOwner {
    // The process id in the name keeps concurrent runs apart. The error_code overload of
    // remove_all makes removal at exit report failure in `ec` instead of throwing.
    fs::path dir =
        fs::temp_directory_path() / ("nostrel_route_bench_" + std::to_string(::getpid()));
    BenchFolderOwner() { fs::create_directories(dir); }
    ~BenchFolderOwner() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

fs::path BenchFolder() {
    // A function-local static is created on the first call and destroyed at program exit, which
    // removes the folder; every call returns the same path.
    static const BenchFolderOwner owner;
    return owner.dir;
}

// A winding alignment: stations every metre with stakes 12.5 m left and 15 m right.
void MakeRoute(int32_t stations) {
    InitRouteSectionDefaults();
    InitDataModel();
    // Room is kept for 100 records beyond the stations, and the capacity field is set to match.
    GrowStationBlock(stations + 100);
    g_stationCapacity = stations + 100;
    for (int32_t i = 1; i <= stations; ++i) {
        StationRecord& st = g_stations[i];
        const double c = i - 1.0;
        // The bearing turns by 0.001 rad per metre, so station i lies at distance i - 1 on a
        // slowly curving line.
        const double a = c * 1e-3;
        // Every 20th station from the first is kind 2, named NO and its number; the rest are kind
        // 40, named by their offset. For example, i = 21 gives NO1, and i = 25 gives number 1 and
        // +5.
        st.kind = i % 20 == 1 ? 2 : 40;
        st.number = (i - 1) / 20;
        std::snprintf(st.name, sizeof st.name, i % 20 == 1 ? "NO%d" : "+%d",
                      i % 20 == 1 ? st.number : i % 20);
        st.addedDistance = c;
        st.x = 100000.0 + c * std::cos(a);
        st.y = -30000.0 + c * std::sin(a);
        // The stakes lie on the normal to the bearing: 12.5 m to the left and 15 m to the right.
        st.leftX = st.x - 12.5 * std::sin(a);
        st.leftY = st.y + 12.5 * std::cos(a);
        st.rightX = st.x + 15.0 * std::sin(a);
        st.rightY = st.y - 15.0 * std::cos(a);
    }
    g_stationCount = stations;
    for (int32_t i = 1; i <= kIps; ++i) {
        IpPoint& ip = g_ipPoints[i];
        std::snprintf(ip.name, sizeof ip.name, i == 1 ? "BP" : i == kIps ? "EP" : "IP");
        // BP and EP get number 0 and radius 0; an interior IP i gets number i - 1 and a 300 m
        // radius. The IPs alternate 35 m either side of the base line, and every third IP has a1 =
        // a2 = 120.
        ip.number = i == 1 || i == kIps ? 0 : i - 1;
        ip.x = 100000.0 + 100.0 * i;
        ip.y = -30000.0 + (i % 2 ? 35.0 : -35.0);
        ip.radius = i == 1 || i == kIps ? 0.0 : 300.0;
        ip.a1 = ip.a2 = i % 3 == 0 ? 120.0 : 0.0;
    }
    g_ipPointCount = kIps;
    // 100 plus stakes, 437.25 m apart.
    for (int32_t i = 1; i <= 100; ++i) g_plusStakes[i] = i * 437.25;
    g_plusStakeCount = 100;
}
}  // namespace

static void BM_WriteRsn(benchmark::State& state) {
    MakeRoute(static_cast<int32_t>(state.range(0)));
    const fs::path path = BenchFolder() / "route.ALG";
    for (auto _ : state) {
        // The .RSN path is derived from the .ALG path. SetComplexityN feeds the oN fit over the
        // three sizes.
        if (!WriteWholeFileOrReport(WithExtension(path, ".RSN"), FormatRsnText()))
            state.SkipWithError("write failed");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteRsn)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

static void BM_ReadRsn(benchmark::State& state) {
    MakeRoute(static_cast<int32_t>(state.range(0)));
    const fs::path path = BenchFolder() / "route.ALG";
    // Written once before the loop; each read must succeed and restore exactly range(0) stations.
    WriteWholeFileOrReport(WithExtension(path, ".RSN"), FormatRsnText());
    for (auto _ : state) {
        if (ReadRsnFile(path) != 0 || g_stationCount != state.range(0))
            state.SkipWithError("read failed");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadRsn)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

static void BM_WriteAlg(benchmark::State& state) {
    // One station is enough here, because the 499 IPs do not depend on the station count.
    MakeRoute(1);
    const fs::path path = BenchFolder() / "route.ALG";
    for (auto _ : state) {
        // Only -1 counts as a successful write.
        if (WriteAlgFile(path) != -1) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteAlg)->Unit(benchmark::kMillisecond);

static void BM_ReadAlg(benchmark::State& state) {
    MakeRoute(1);
    const fs::path path = BenchFolder() / "route.ALG";
    WriteAlgFile(path);
    for (auto _ : state) {
        // Each read must succeed and give back all 499 IPs.
        if (ReadAlgFile(path) != 0 || g_ipPointCount != kIps) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_ReadAlg)->Unit(benchmark::kMillisecond);
