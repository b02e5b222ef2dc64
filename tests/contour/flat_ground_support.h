#pragma once
// Flat grids with holes for contours and slice lines: hole blocks and rings, levels on and
// beside the heights, and how far a point lies from the ground (CGAL's exact turns).
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "exact_crossings_support.h"
#include "../support/hair_offsets.h"
#include "model/holes.h"
#include "model/terrain_data.h"

namespace contourtest {

// Makes the TIN's points for which `inHole` holds hole vertices: every record naming one
// carries its negative.
inline void MarkHoleVertices(const std::function<bool(const RandomPoint&)>& inHole) {
    auto mark = [&](int32_t& p) {
        if (inHole(g_points[std::abs(p)])) p = -std::abs(p);
    };
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        TinEdge& r = WriteTinEdges()[e];
        mark(r.a);
        mark(r.b);
        if (r.apexSearch != kNoApex) mark(r.apexSearch);
        if (r.apexBack != kNoApex) mark(r.apexBack);
    }
}

// The grid points (i * step, j * step) with i0 <= i <= i1 and j0 <= j <= j1 made hole
// vertices.
inline void MarkHoleBlock(double step, int32_t i0, int32_t j0, int32_t i1, int32_t j1) {
    MarkHoleVertices([&](const RandomPoint& q) {
        const int32_t i = static_cast<int32_t>(std::lround(q.x / step));
        const int32_t j = static_cast<int32_t>(std::lround(q.y / step));
        return i >= i0 && i <= i1 && j >= j0 && j <= j1;
    });
}

// The ring of grid points round the cells i0..i1, j0..j1 of a grid of `cells` cells into
// g_pickList2, as the polygon tool leaves it; its vertex count.
inline int32_t PickRingRoundBlock(int32_t cells, int32_t i0, int32_t j0, int32_t i1, int32_t j1) {
    auto id = [cells](int32_t i, int32_t j) { return i * (cells + 1) + j + 1; };
    g_pickList2.Reset();
    for (int32_t j = j0; j < j1; ++j) g_pickList2.Append(id(i0, j));
    for (int32_t i = i0; i < i1; ++i) g_pickList2.Append(id(i, j1));
    for (int32_t j = j1; j > j0; --j) g_pickList2.Append(id(i1, j));
    for (int32_t i = i1; i > i0; --i) g_pickList2.Append(id(i, j0));
    g_pickList2.Close();
    return g_pickList2.Count();
}

// The TIN's triangles that are no holes, by their corners; with `holesCount` false, every
// triangle of the TIN (as while the holes are released).
inline std::vector<std::array<int32_t, 3>> GroundTriangles(bool holesCount = true) {
    const std::set<TriangleCorners> holes = holesCount ? HoleTriangles() : std::set<TriangleCorners>{};
    std::vector<std::array<int32_t, 3>> ground;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& r = g_tinEdges[e];
        for (int32_t apex : {r.apexSearch, r.apexBack}) {
            if (apex == kNoApex) continue;
            const TriangleCorners t = SortedCorners(r.a, r.b, apex);
            if (!holes.count(t)) ground.push_back(t);
        }
    }
    return ground;
}

// Every point moved by `origin` in X and Y.
inline void ShiftPoints(double origin) {
    for (int32_t k = 1; k <= g_pointCount; ++k) WritePoints()[k].x += origin, WritePoints()[k].y += origin;
}

// A grid of 3-6 cells of few heights (`build` lays out the points and their TIN, as the
// fixtures' BuildGrid does) with a hole: on even cases a block of grid points made hole
// vertices, on odd ones a ring of `holeKind` round a block of cells, inside or on the
// outline; near 0, or near 1e6 on odd cases. The step is 0.01 on every fifth case.
struct FlatHoledGrid {
    int32_t cells;
    double step, origin;
};
inline FlatHoledGrid DrawFlatHoledGrid(
    std::mt19937_64& rng, int32_t n, int32_t holeKind,
    const std::function<void(int32_t, double, const std::function<double(double, double)>&)>& build) {
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cells = 3 + static_cast<int32_t>(rng() % 4);
    const double step = n % 5 == 4 ? 0.01 : 1 + std::round(unit(rng) * 16) / 4;
    const double origin = n % 2 ? 1e6 + 0.375 : 0;
    const int32_t heights = 2 + static_cast<int32_t>(rng() % 3);
    build(cells, step, [&](double, double) { return 100 + 0.5 * static_cast<double>(rng() % heights); });
    const int32_t i0 = static_cast<int32_t>(rng() % cells), j0 = static_cast<int32_t>(rng() % cells);
    const int32_t i1 = std::min(cells, i0 + 1 + static_cast<int32_t>(rng() % 2));
    const int32_t j1 = std::min(cells, j0 + 1 + static_cast<int32_t>(rng() % 2));
    if (n % 2 == 0)
        MarkHoleBlock(step, i0, j0, i1, j1);
    else
        ApplyHolePolygon(holeKind, PickRingRoundBlock(cells, i0, j0, i1, j1));
    ShiftPoints(origin);
    return {cells, step, origin};
}

// A tolerance of either sign and an offset of the levels from the heights: on them (below
// `on`), a hair beside them (below `hair`), or traced exactly through them.
struct LevelDraw {
    double tolerance, offset;
};
inline LevelDraw DrawLevelOffset(std::mt19937_64& rng, double on, double hair) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double tolerance = rng() % 2 ? 0.00001 : -0.00001;
    const double kind = unit(rng);
    const double sign = rng() % 2 ? 1 : -1;
    return {tolerance, kind < on ? 0 : kind < hair ? sign * testsupport::LogUniformHair(unit(rng)) : -tolerance};
}

// How far (x, y) lies from the ground: 0 inside or on a triangle that is no hole (CGAL's
// exact turns), else the distance to the nearest such triangle.
inline double DistanceFromGround(double x, double y, const std::vector<std::array<int32_t, 3>>& ground) {
    for (const auto& t : ground) {
        const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
        if (x < std::min({a.x, b.x, c.x}) || x > std::max({a.x, b.x, c.x}) || y < std::min({a.y, b.y, c.y}) ||
            y > std::max({a.y, b.y, c.y}))
            continue;
        const int turn = ExactTurn(a.x, a.y, b.x, b.y, c.x, c.y);
        if (turn == 0) continue;
        const int ab = ExactTurn(a.x, a.y, b.x, b.y, x, y), bc = ExactTurn(b.x, b.y, c.x, c.y, x, y),
                  ca = ExactTurn(c.x, c.y, a.x, a.y, x, y);
        if (ab != -turn && bc != -turn && ca != -turn) return 0;
    }
    double best = INFINITY;
    for (const auto& t : ground) {
        const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
        for (const auto& [p, q] : {std::pair{&a, &b}, std::pair{&b, &c}, std::pair{&c, &a}}) {
            const double dx = q->x - p->x, dy = q->y - p->y;
            const double f = std::clamp(((x - p->x) * dx + (y - p->y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            best = std::min(best, std::hypot(x - p->x - f * dx, y - p->y - f * dy));
        }
    }
    return best;
}

// The farthest from the ground of the line's vertices and the points a quarter, half and
// three quarters along each segment.
inline double FarthestFromGround(const std::vector<double>& lx, const std::vector<double>& ly,
                                 const std::vector<std::array<int32_t, 3>>& ground) {
    double far = 0;
    for (size_t k = 0; k < lx.size(); ++k)
        for (double f : {0.0, 0.25, 0.5, 0.75}) {
            if (f > 0 && k + 1 == lx.size()) break;
            const double x = f > 0 ? lx[k] + f * (lx[k + 1] - lx[k]) : lx[k];
            const double y = f > 0 ? ly[k] + f * (ly[k + 1] - ly[k]) : ly[k];
            far = std::max(far, DistanceFromGround(x, y, ground));
        }
    return far;
}

}  // namespace contourtest
