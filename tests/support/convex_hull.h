#pragma once
// The convex hull of survey points (monotone chain), counterclockwise on the map (x north,
// y east), from the first point in (y, x) order; points on a side are left to the side.
// The outline of a scatter.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/terrain_data.h"

inline std::vector<int32_t> ConvexHullOf(std::vector<int32_t> order) {
    auto key = [](int32_t i) { return std::pair(g_points[i].y, g_points[i].x); };
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
    auto cross = [](int32_t o, int32_t a, int32_t b) {
        const RandomPoint &p = g_points[o], &q = g_points[a], &r = g_points[b];
        return (q.y - p.y) * (r.x - p.x) - (q.x - p.x) * (r.y - p.y);
    };
    std::vector<int32_t> hull;
    for (int pass = 0; pass < 2; ++pass) {
        const size_t start = hull.size();
        for (int32_t i : order) {
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), i) <= 0)
                hull.pop_back();
            hull.push_back(i);
        }
        hull.pop_back();
        std::reverse(order.begin(), order.end());
    }
    return hull;
}

// Of every point of the data.
inline std::vector<int32_t> ConvexHullOfAllPoints() {
    std::vector<int32_t> order(g_pointCount);
    for (int32_t i = 0; i < g_pointCount; ++i) order[i] = i + 1;
    return ConvexHullOf(std::move(order));
}
