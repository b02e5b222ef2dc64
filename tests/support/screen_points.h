#pragma once
// A point added after the last, at ground (x, y, z), its projection set by hand to client
// pixel (column, row), for tests of tools that pick by the screen.
#include <cstdint>

#include "model/terrain_data.h"

namespace testsupport {

inline int32_t AddPointOnScreen(double x, double y, double z, int32_t column, int32_t row) {
    EnsurePointCapacity(g_pointCount + 1);
    const int32_t i = ++g_pointCount;
    RandomPoint& p = WritePoints()[i];
    p = RandomPoint{};
    p.x = x;
    p.y = y;
    p.z = z;
    p.screenX = column;
    p.screenY = -row;
    SetPointEndMarker();
    g_pointsPresent = -1;
    return i;
}

}  // namespace testsupport
