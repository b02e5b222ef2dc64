#pragma once
// The witness of the plan's picks: the record nearest the ground under a client pixel, by
// distance in long double.
#include <cstdint>

#include "view/raster_primitives.h"
#include "view/view_state.h"

namespace testsupport {

// Of records 1..count, whose ground position (north, east) `at(i, north, east)` gives,
// the one nearest the ground under the client pixel in the current plan view; the lower
// number on a tie, 0 for none.
template <class At>
int32_t NearestOnGroundUnderPixel(int32_t column, int32_t row, int32_t count, At&& at) {
    const long double s = g_viewScale;
    const long double x = g_viewCenterX + static_cast<long double>(g_viewportCenterY - row) / s;
    const long double y = g_viewCenterY + static_cast<long double>(column - g_viewportCenterX) / s;
    int32_t best = 0;
    long double bestD = 0;
    for (int32_t i = 1; i <= count; ++i) {
        double north = 0, east = 0;
        at(i, north, east);
        const long double dx = north - x, dy = east - y;
        const long double d = dx * dx + dy * dy;
        if (best == 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

}  // namespace testsupport
