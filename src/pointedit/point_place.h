#pragma once
// A point's place (x, y, z) as a key: windows that hold coordinates of their own find their
// points again by where they stand, since deletions and insertions renumber them.
#include <array>
#include <cstddef>
#include <functional>
#include <unordered_map>

#include "model/terrain_data.h"

using PointPlace = std::array<double, 3>;

inline PointPlace PlaceOf(const RandomPoint& p) { return {p.x, p.y, p.z}; }

struct PointPlaceHash {
    size_t operator()(const PointPlace& a) const {
        const std::hash<double> h;
        return h(a[0]) ^ (h(a[1]) * 0x9E3779B97F4A7C15ull) ^ (h(a[2]) * 0xC2B2AE3D27D4EB4Full);
    }
};

template <typename T>
using PointPlaceMap = std::unordered_map<PointPlace, T, PointPlaceHash>;
