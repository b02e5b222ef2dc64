#include "section/long_section.h"

#include <algorithm>
#include <cmath>

#include "route/route_data.h"
#include "section/section_files.h"
#include "section/section_records.h"

namespace {
int32_t StationCount() {
    if (!g_stations) return 0;
    return std::max(0, std::min(g_stationCount, g_stationsBlock.Size() - 1));
}

// The auxiliary stations of an angle IP stand off the alignment, on its legs run on past
// the corner, and go back in chainage; an arbitrary section stands anywhere at distance 0:
// their ground is not the centre line's, and the line through them would fold back on
// itself.
bool OnTheLongSection(const StationRecord& s) { return s.heightValid == 1 && StandsOnCentreLine(s.kind); }

}  // namespace

int32_t RefreshStationHeights() {
    const int32_t n = StationCount();
    if (n < 2) return 0;
    int32_t displaced = 0;
    for (int32_t i = 1; i <= n; ++i) g_stations[i].heightValid = 0;
    for (int32_t j = 1; j <= g_crossSectionCount; ++j) {
        const CrossSection* s = GetCrossSection(j);
        if (!s) continue;
        const int32_t target = NearestStation(j, s->distance, kLongSectionSameDistance, false, n);
        if (target == 0) continue;
        // The ground of another place would be drawn as this station's.
        if (!SectionStandsAtStation(*s, g_stations[target])) {
            if (displaced == 0) displaced = j;
            continue;
        }
        // A cut line wholly off the ground holds a height of 0 that no ground has.
        if (SectionHasNoGround(*s)) continue;
        g_stations[target].groundZ = s->height;
        g_stations[target].heightValid = 1;
    }
    return displaced;
}

LongSectionExtents ComputeLongSectionExtents() {
    LongSectionExtents e;
    const int32_t n = StationCount();
    if (n < 1) return e;
    // The route's own ends: arbitrary sections follow its last station at distance 0.
    int32_t a = 1, b = n;
    while (a < n && g_stations[a].kind == kStationArbitrarySection) ++a;
    while (b > a && g_stations[b].kind == kStationArbitrarySection) --b;
    const double first = g_stations[a].addedDistance;
    const double last = g_stations[b].addedDistance;
    // The heights of the flagged stations only: an unflagged first station's height is
    // left from an earlier route or section and lies anywhere.
    double low = g_stations[1].groundZ;
    double high = low;
    bool any = false;
    for (int32_t i = 1; i <= n; ++i) {
        if (!OnTheLongSection(g_stations[i])) continue;
        const double z = g_stations[i].groundZ;
        low = any ? std::min(low, z) : z;
        high = any ? std::max(high, z) : z;
        any = true;
    }
    e.distanceSpan = last - first;
    e.heightSpan = high - low;
    e.centreDistance = (first + last) / 2.0;
    e.centreHeight = (low + high) / 2.0;
    // The window centres on the middle of the range, so the span is the range itself: a
    // route at chainage 1000 to 1100 fills the window as one at 0 to 100 does.
    if (e.distanceSpan < 0.001 && e.heightSpan < 0.001) {
        e.distanceSpan = 50.0;
        e.heightSpan = 50.0;
    }
    return e;
}

std::vector<LongSectionMark> LongSectionGroundLine() {
    std::vector<LongSectionMark> line;
    const int32_t n = StationCount();
    for (int32_t i = 1; i <= n; ++i) {
        const StationRecord& s = g_stations[i];
        if (OnTheLongSection(s)) line.push_back({i, {s.addedDistance, s.groundZ}});
    }
    return line;
}

std::vector<SectionWorld> LongCrossingLine() {
    std::vector<SectionWorld> line;
    const int32_t n = std::min<int32_t>(g_longCrossingCount, static_cast<int32_t>(g_longCrossings.size()) - 1);
    for (int32_t i = 1; i <= n; ++i) {
        // Ground met where the route no longer runs would be drawn as the ground under it.
        if (!CrossingStandsOnRoute(g_longCrossings[i])) continue;
        line.push_back({g_longCrossings[i].distance, g_longCrossings[i].height});
    }
    // A list from another program need not run forward in chainage; drawn in its order the
    // line would go back and forth. Crossings at one distance keep their order.
    std::stable_sort(line.begin(), line.end(),
                     [](const SectionWorld& a, const SectionWorld& b) { return a.offset < b.offset; });
    return line;
}

bool ApplyLongSectionVerticalScale(double& scale, double value) {
    if (!(value > 0.0 && value <= 20.0)) return false;
    scale = value;
    return true;
}
