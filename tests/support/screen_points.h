#pragma once
// A point added after the last, at ground (x, y, z), its projection set by hand to client
// pixel (column, row), for tests of tools that pick by the screen.
#include <cstdint>

#include "appended_points.h"
#include "model/terrain_data.h"

namespace testsupport {

inline int32_t AddPointOnScreen(double x, double y, double z, int32_t column, int32_t row) {
    const int32_t i = AppendPoint(x, y, z);
    RandomPoint& p = WritePoints()[i];
    p.screenX = column;
    p.screenY = -row;
    return i;
}

}  // namespace testsupport
