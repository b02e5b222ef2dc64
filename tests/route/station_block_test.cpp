// Every route site that adds stations writes them inside the station block, whatever
// block it finds: a record short of the room its work takes, exactly that room, a record
// over, the capacity global a record short of the block, or no block at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../support/random_count.h"
#include "../support/station_block_starts.h"
#include "route/route_calc.h"
#include "route/route_data.h"
#include "route/route_files_command.h"
#include "route/station_files.h"
#include "route/station_list.h"
#include "route_test_state.h"

namespace fs = std::filesystem;

namespace {

using testsupport::StationBlockStart;

// The block as `start` gives it, holding `count` stations 10 m apart.
void StartFrom(const StationBlockStart& start, int32_t count) {
    // Sets up the block and capacity that `start` describes before any station is written; a start
    // with no block has no records to fill, so the function returns there.
    testsupport::StartStationBlock(start);
    if (start.block == 0) return;
    // Stations occupy records 1 to count, so count must stay below the block size: a block of 3
    // holds at most 2.
    ASSERT_LT(count, start.block);
    for (int32_t k = 1; k <= count; ++k) {
        StationRecord& s = g_stations[k];
        s = StationRecord{};
        s.kind = k == 1 ? kStationBp : kStationOnStraight;
        s.number = k;
        std::snprintf(s.name, sizeof s.name, "S%d", k);
        // Chainage and coordinates grow by 10 m per record, so S1 is at 10 and S3 at 30, and
        // stations added later past 10 × count stay in order after them.
        s.addedDistance = 10.0 * k;
        s.x = s.leftX = s.rightX = 10.0 * k;
    }
    g_stationCount = count;
}

// Names the site and the start in a failure message, for example "paste: block 40, capacity 40,
// count 12".
std::string Where(const char* site, const StationBlockStart& start, int32_t count) {
    return std::string(site) + ": block " + std::to_string(start.block) + ", capacity " +
           std::to_string(start.capacity) + ", count " + std::to_string(count);
}

// A route of 2 to 6 IPs with random curves, plus stakes, extensions and auxiliary
// stations at a random interval.
void RandomRoute(std::mt19937& rng) {
    // Draws from [lo, hi) with the shared engine, so one seed fixes the whole route.
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    ResetRouteTestState();
    const int32_t n = 2 + static_cast<int32_t>(rng() % 5);
    std::vector<IpInput> ips;
    // Half the routes start near x = 1e6, where coordinates carry fewer decimals than near 0.
    double x = uniform(-10, 10) + (rng() % 2 ? 1e6 : 0), y = uniform(-10, 10);
    double heading = uniform(0, 6.283);
    for (int32_t i = 0; i < n; ++i) {
        const bool end = i == 0 || i == n - 1;
        // BP and EP get no curve. An IP between them is straight a third of the time; otherwise it
        // gets a radius of 20 to 80 and, half the time, both `a` values set to 0.2 to 0.5 of that
        // radius.
        const double r = end || rng() % 3 == 0 ? 0 : uniform(20, 80);
        const double a = r > 0 && rng() % 2 ? uniform(0.2, 0.5) * r : 0;
        ips.push_back({end ? (i == 0 ? "BP" : "EP") : "IP", x, y, r, a, a});
        // Each leg turns 0.3 to 0.8 rad either way and runs 150 to 300 m.
        heading += (rng() % 2 ? 1 : -1) * uniform(0.3, 0.8);
        const double leg = uniform(150, 300);
        x += leg * std::cos(heading);
        y += leg * std::sin(heading);
    }
    SetIps(ips);
    g_stationInterval = std::array<double, 3>{20.0, 10.0, 5.0}[rng() % 3];
    g_makeAuxStations = static_cast<int32_t>(rng() % 2);
    g_outputSingleCurveSp = static_cast<int32_t>(rng() % 2);
    g_bpBackDistance = rng() % 2 ? uniform(0, 60) : 0;
    g_epForwardDistance = rng() % 2 ? uniform(0, 60) : 0;
    g_plusStakeCount = static_cast<int32_t>(rng() % 6);
    // Stake k lies in [7k, 7k + 5), so the stakes rise strictly: stake 1 is in [7, 12) and stake 2
    // in [14, 19).
    for (int32_t k = 1; k <= g_plusStakeCount; ++k) g_plusStakes[k] = 7.0 * k + uniform(0, 5);
}

}  // namespace

TEST(StationBlock, EveryRouteSiteWritesInsideTheBlockFromEveryStart) {
    std::mt19937 rng(88061);
    // A folder per process id keeps runs in parallel from sharing the route file written here.
    const fs::path dir = fs::temp_directory_path() / ("nostrel_station_block_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (int32_t run = testsupport::RandomCaseCount(6); run > 0; --run) {
        RandomRoute(rng);
        CalcRoute();
        // A route with one station or none leaves nothing to test; the first recorded message says
        // why.
        ASSERT_GT(g_stationCount, 1) << (RecordedMessages().empty() ? "" : RecordedMessages()[0].text);
        const int32_t made = g_stationCount;
        ASSERT_TRUE(WriteRouteDocument(dir / "r.ALG", nullptr));
        // A copy of the IPs is put back after each StartFrom, so every recomputation works from
        // the same route and must give `made` stations.
        const std::vector<IpPoint> ips(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);

        // The route computation and the station file make `made` stations from any block.
        for (const StationBlockStart& start : testsupport::StationBlockStarts(made + 1, rng, 2)) {
            // The starts are built around made + 1 records. The few stations left in the block, at
            // most block − 1, must not add to the count the computation gives.
            StartFrom(start, std::min(3, std::max(0, start.block - 1)));
            std::copy(ips.begin(), ips.end(), g_ipPoints + 1);
            CalcRoute();
            EXPECT_EQ(g_stationCount, made) << Where("route", start, 0);
            EXPECT_TRUE(testsupport::StationsInsideBlock()) << Where("route", start, 0);
            StartFrom(start, std::min(2, std::max(0, start.block - 1)));
            // The file written above is read back into whatever block this start gives, and it
            // must still yield `made` stations.
            ASSERT_EQ(ReadRsnFile(dir / "r.ALG"), 0);
            EXPECT_EQ(g_stationCount, made) << Where("station file", start, 0);
            EXPECT_TRUE(testsupport::StationsInsideBlock()) << Where("station file", start, 0);
        }

        // The station list appends pasted lines, a typed station and an inserted row to
        // `count` stations.
        const int32_t count = 2 + static_cast<int32_t>(rng() % 60);
        // Pasted lines carry chainages 10 × (count + k), past the last station at 10 × count; with
        // count 5 and 2 lines they are P1 at 60 and P2 at 70.
        const int32_t lines = 1 + static_cast<int32_t>(rng() % 12);
        std::string paste;
        for (int32_t k = 1; k <= lines; ++k) paste += "P" + std::to_string(k) + "\t" + std::to_string(10 * (count + k)) + "\r\n";
        for (const StationBlockStart& start : testsupport::StationBlockStarts(count + lines + 1, rng, 2)) {
            // Starts whose block cannot hold `count` stations are skipped, because StartFrom needs
            // count below the block.
            if (start.block <= count) continue;
            StartFrom(start, count);
            EXPECT_EQ(PasteStationText(paste), lines) << Where("paste", start, count);
            EXPECT_TRUE(testsupport::StationsInsideBlock()) << Where("paste", start, count);
        }
        for (const StationBlockStart& start : testsupport::StationBlockStarts(count + 2, rng, 2)) {
            if (start.block <= count) continue;
            StartFrom(start, count);
            // Row count + 1 is the empty row after the last station, and 10 × count + 5 lies past
            // that station, so the typed station is appended.
            EXPECT_EQ(CommitStationListCell(count + 1, 2, std::to_string(10 * count + 5), "T"), StationCellStore::kAppended)
                << Where("typed", start, count);
            EXPECT_TRUE(testsupport::StationsInsideBlock()) << Where("typed", start, count);
            // The block is rebuilt so the insertion starts from the same count as the typed case
            // did.
            StartFrom(start, count);
            // The row can be any from the first to the empty one after the last, and the selection
            // spans columns 1 to 8 of that row.
            const int32_t row = 1 + static_cast<int32_t>(rng() % (count + 1));
            EXPECT_TRUE(InsertStationListRow({row, 1, row, 8})) << Where("insert", start, count);
            EXPECT_EQ(g_stationCount, count + 1) << Where("insert", start, count);
            EXPECT_TRUE(testsupport::StationsInsideBlock()) << Where("insert", start, count);
        }
    }
    // The folder is removed only when every run gets this far; a failed ASSERT returns early and
    // leaves it behind.
    fs::remove_all(dir);
}
