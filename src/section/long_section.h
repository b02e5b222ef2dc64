#pragma once
// The longitudinal section: the ground height at each station taken from the cross
// section at the same added distance, the extents the window scales to, and the lines it
// draws. Distances run along the horizontal axis of a SectionFrame.
#include <cstdint>
#include <vector>

#include "section/section_frame.h"

// Two added distances closer than this are the same place.
inline constexpr double kLongSectionSameDistance = 0.001;

// Each station takes the centre ground height of the section at its added distance and
// is flagged (heightValid); the others keep their height, unflagged. A section that met no
// ground (SectionHasNoGround) gives no height. Section j goes to
// station j when that matches, else to the first station that does. A section cut where
// the station no longer stands (the route computed again since) gives no height. Nothing
// with fewer than 2 stations. Returns the first section left out so, 0 when none.
int32_t RefreshStationHeights();

struct LongSectionExtents {
    double distanceSpan = 50.0;
    double heightSpan = 50.0;
    double centreDistance = 0.0;
    double centreHeight = 0.0;
};
// Distances from the first to the last station, heights over the flagged stations (station
// 1's height when none is); the centres are the middles. Both spans below 0.001 become 50.
LongSectionExtents ComputeLongSectionExtents();

// The ground line: (added distance, ground height) of the flagged stations in order,
// with their station numbers; unflagged and auxiliary stations are passed over without a
// break (the extents' heights leave the auxiliary ones out too).
struct LongSectionMark {
    int32_t station = 0;
    SectionWorld at;
};
std::vector<LongSectionMark> LongSectionGroundLine();
// The crossing list as (added distance, height), forward in chainage; crossings that no longer lie on
// the route (computed again since) are left out.
std::vector<SectionWorld> LongCrossingLine();

// A typed vertical scale: above 0 and at most 20 is taken; false (nothing changed) else.
bool ApplyLongSectionVerticalScale(double& scale, double value);
