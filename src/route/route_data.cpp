/*
 * Holds the route's global state: IP point tables, a growable station record block with its
 * capacity and cursor counters, a matching pair of tables for another route, and the stationing
 * parameters with their starting values. Station records live in RecordBlock objects, and the
 * pointer globals are re-read from their blocks after every resize, so callers reach records
 * through g_stations or g_otherRouteStations. During static initialisation the file registers one
 * callback that frees both blocks and another that empties the tables and restores the default
 * parameters.
 */
#include "route/route_data.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>

#include "model/terrain_data.h"

IpPoint g_ipPoints[kMaxIpPoints + 1];
int32_t g_ipPointCount = 0;
int32_t g_currentIp = 0;
IpPoint g_ipEdit;

StationRecord* g_stations = nullptr;
RecordBlock<StationRecord> g_stationsBlock;
int32_t g_stationCount = 0;
// Counts records reserved by MakeStationRoom; it is checked together with the block's real size,
// so a stale value alone cannot approve an index.
int32_t g_stationCapacity = 0;
int32_t g_currentStation = 0;
int32_t g_nextStakeStation = 0;
int32_t g_nextRightStakeStation = 0;

double g_plusStakes[kMaxPlusStakes + 1];
int32_t g_plusStakeCount = 0;

IpPoint g_otherRouteIps[kMaxIpPoints + 1];
int32_t g_otherRouteIpCount = 0;
StationRecord* g_otherRouteStations = nullptr;
RecordBlock<StationRecord> g_otherRouteStationsBlock;
int32_t g_otherRouteStationCount = 0;
int32_t g_otherRouteStationCapacity = 0;

double g_stationInterval = 20.0;
double g_leftCutWidth = 30.0;
double g_rightCutWidth = 30.0;
double g_bpAddedDistance = 0.0;
double g_bpBackDistance = 0.0;
double g_epForwardDistance = 0.0;
int32_t g_firstStationNumber = 1;
int32_t g_stationNaming = 0;
int32_t g_clothoidNaming = 1;
int32_t g_outputSingleCurveSp = 0;
int32_t g_makeAuxStations = 0;
double g_routeTolerance = 0.01;

namespace {
// Re-reads the data pointer after every resize, because reallocation can move the records. If the
// block is empty after a nonzero request, this returns -1 whatever Resize returned.
int32_t Grow(RecordBlock<StationRecord>& block, StationRecord*& pointer, int32_t n) {
    const int32_t r = block.Resize(n);
    pointer = block.Data();
    return block.Empty() && n > 0 ? -1 : r;
}

// Calls Grow with n of zero on both station blocks, leaving each one empty.
void FreeRouteBlocks() {
    GrowStationBlock(0);
    GrowOtherRouteStationBlock(0);
}

// Empty tables and the parameters the program starts with.
void ResetRouteData() {
    std::memset(g_ipPoints, 0, sizeof g_ipPoints);
    std::memset(g_otherRouteIps, 0, sizeof g_otherRouteIps);
    std::memset(&g_ipEdit, 0, sizeof g_ipEdit);
    std::memset(g_plusStakes, 0, sizeof g_plusStakes);
    g_ipPointCount = 0;
    g_currentIp = 0;
    g_stationCount = 0;
    g_stationCapacity = 0;
    g_currentStation = 0;
    g_nextStakeStation = 0;
    g_nextRightStakeStation = 0;
    g_plusStakeCount = 0;
    g_otherRouteIpCount = 0;
    g_otherRouteStationCount = 0;
    g_otherRouteStationCapacity = 0;

    g_stationInterval = 20.0;
    g_leftCutWidth = 30.0;
    g_rightCutWidth = 30.0;
    g_bpAddedDistance = 0.0;
    g_bpBackDistance = 0.0;
    g_epForwardDistance = 0.0;
    g_firstStationNumber = 1;
    g_stationNaming = 0;
    g_clothoidNaming = 1;
    g_outputSingleCurveSp = 0;
    g_makeAuxStations = 0;
    g_routeTolerance = 0.01;
}

// Runs once during static initialisation, so both callbacks are registered before any reset or
// release can be requested.
const bool g_registered = [] {
    RegisterDataBlockRelease(FreeRouteBlocks);
    RegisterDataModelReset(ResetRouteData);
    return true;
}();
}  // namespace

int32_t GrowStationBlock(int32_t n) { return Grow(g_stationsBlock, g_stations, n); }

// Makes index last usable and returns 0, or returns -1 for a negative index or a failed resize. A
// size below last+1 grows by half plus 50, so last 99 with size 0 gives need 100 and wanted 200.
int32_t MakeStationRoom(int32_t last, int32_t size) {
    if (last < 0) return -1;
    // The block is the truth: a capacity global beyond it must not let a record past its end.
    if (g_stations && g_stationsBlock.Size() > last && g_stationCapacity > last) return 0;
    const int64_t need = int64_t{last} + 1;
    int64_t wanted = size >= need ? size : need + need / 2 + 50;
    // Never asks for fewer records than the block already holds, so growing it never drops
    // existing records.
    wanted = std::max<int64_t>({wanted, g_stationsBlock.Size(), need});
    // When last is INT32_MAX, need is one above this clamp, so the check below fails with -1.
    if (wanted > INT32_MAX) wanted = INT32_MAX;
    if (wanted < need || GrowStationBlock(static_cast<int32_t>(wanted)) != 0) return -1;
    g_stationCapacity = static_cast<int32_t>(wanted);
    return 0;
}

int32_t GrowOtherRouteStationBlock(int32_t n) {
    return Grow(g_otherRouteStationsBlock, g_otherRouteStations, n);
}

// Accepts only two nonzero radii of the same sign, and stores magnitudes in the order start, end,
// a. On false, egg is not written.
bool EggOfClothoid(double a, double startRadius, double endRadius, EggClothoid* egg) {
    if (startRadius == 0 || endRadius == 0 || (startRadius > 0) != (endRadius > 0)) return false;
    *egg = {std::fabs(startRadius), std::fabs(endRadius), std::fabs(a)};
    return true;
}
