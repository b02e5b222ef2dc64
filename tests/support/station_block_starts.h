#pragma once
// Station block states about the room a site's work takes: blocks one record short of it,
// holding it exactly and one record over, with the capacity global agreeing with the block
// or a record short of it (as older states leave it), no block, and random sizes about
// them. `need` is the records the work takes: its last record's index + 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "route/route_data.h"

namespace testsupport {

struct StationBlockStart {
    int32_t block;     // records the block holds; 0: no block
    int32_t capacity;  // what the capacity global says
};

inline std::vector<StationBlockStart> StationBlockStarts(int32_t need, std::mt19937& rng, int32_t randomCount) {
    std::vector<StationBlockStart> out{{0, 0}};
    for (const int32_t d : {-1, 0, 1}) {
        const int32_t block = std::max(1, need + d);
        out.push_back({block, block});
        out.push_back({block, block - 1});
    }
    for (int32_t i = 0; i < randomCount; ++i) {
        const int32_t block = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * need + 2));
        out.push_back({block, block - static_cast<int32_t>(rng() % 2)});
    }
    return out;
}

// The station block as `start` gives it, without stations.
inline void StartStationBlock(const StationBlockStart& start) {
    GrowStationBlock(0);
    g_stationCapacity = 0;
    g_stationCount = 0;
    if (start.block > 0 && GrowStationBlock(start.block) == 0) g_stationCapacity = start.capacity;
}

// Every station lies inside the block, and the capacity global claims no more than it holds.
inline ::testing::AssertionResult StationsInsideBlock() {
    if (g_stations == nullptr || g_stations != g_stationsBlock.Data())
        return ::testing::AssertionFailure() << "no block, or the pointer is not the block's";
    if (g_stationCount >= g_stationsBlock.Size() || g_stationCapacity > g_stationsBlock.Size())
        return ::testing::AssertionFailure() << "count " << g_stationCount << ", capacity " << g_stationCapacity
                                             << ", block " << g_stationsBlock.Size();
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
