#pragma once
// Route points entered with the mouse in the plan view: the IP input tool (the first click
// the beginning point "BP", every further click an "IP") and the arbitrary-section tool,
// whose two clicks become an extra route station with that cut line.
#include <cstdint>

// Mouse entry is refused from this many IP points on.
constexpr int32_t kMouseIpLimit = 498;
// The size a station block that must grow for an arbitrary section takes while that is enough.
constexpr int32_t kArbitrarySectionStationCapacity = 200;

// The click at client pixel (x, y) snapped by g_coordInputSnap: the plan position (X north,
// Y east) and, moved to it, the pixel; `snapped` tells whether a snap gave them. False when
// the chosen snap found nothing (the status bar says so); true and unsnapped without a
// snap.
bool SnapCoordInput(int32_t& x, int32_t& y, double& px, double& py, bool& snapped);

// The release of a click at client pixel (x, y) with the mouse message's key flags: snaps
// the click, appends an IP point and lets the registration dialog correct it (not with
// Shift held; cancelling drops the point). In the arbitrary-section tool the second point
// turns both into a station and empties the IP table; one under a millimetre from the first
// is refused with a message and dropped.
void EnterRoutePointAtCursor(int32_t flags, int32_t x, int32_t y);
