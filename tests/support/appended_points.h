#pragma once
// A point appended after the last at ground (x, y, z), every other field cleared, the end
// marker moved after it and the points marked present: the tests' fixtures set the rest.
#include <gtest/gtest.h>

#include <cstdint>

#include "model/terrain_data.h"

namespace testsupport {

inline int32_t AppendPoint(double x, double y, double z) {
    EXPECT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
    const int32_t i = ++g_pointCount;
    RandomPoint& p = WritePoints()[i];
    p = RandomPoint{};
    p.x = x;
    p.y = y;
    p.z = z;
    SetPointEndMarker();
    g_pointsPresent = -1;
    return i;
}

// Points 1..count as the block holds them (room made for them), the end marker after them
// and the points marked present: the caller writes their fields.
inline void SizePoints(int32_t count) {
    g_pointCapacity = count + 100;
    EXPECT_EQ(GrowPointBlock(g_pointCapacity), 0);
    g_pointCount = count;
    SetPointEndMarker();
    g_pointsPresent = -1;
}

}  // namespace testsupport
