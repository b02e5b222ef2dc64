#pragma once
// A square grid over the ground, for finding the records near the plan's window without
// reading every record: cell (ix, iy) holds north ix side .. (ix + 1) side and east iy
// side .. (iy + 1) side from the origin, numbered ix cellsY + iy.
#include <algorithm>
#include <cmath>
#include <cstdint>

// The box of the finite places added; empty (low above high) when none was.
struct GroundBox {
    double lowX = INFINITY, highX = -INFINITY, lowY = INFINITY, highY = -INFINITY;
    void Add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        lowX = std::min(lowX, x);
        highX = std::max(highX, x);
        lowY = std::min(lowY, y);
        highY = std::max(highY, y);
    }
};

struct GroundGrid {
    double originX = 0, originY = 0, side = 1;
    int32_t cellsX = 1, cellsY = 1;  // along north and east

    // About `cells` square cells over the box (a point when it is empty), none thinner than the longer side over the cell count, so
    // that a narrow survey does not get more cells than records.
    void Lay(const GroundBox& box, int32_t cells);
    // The cell of (x, y), the nearest for a place beyond the grid; x and y finite.
    int32_t CellOf(double x, double y) const;
    // The cells along north (or east) that may hold ground low..high, widened by `spare`
    // cells on each side: first > last when none does; every cell when low or high is not a
    // number.
    void Span(double low, double high, int32_t spare, bool north, int32_t& first,
              int32_t& last) const;
};

// The ground north (or east) whose pixels, as the plan at `scale` pixels per metre places a
// place at vx + (y - cy) scale, vy + (x - cx) scale rounded to the nearest, may lie in
// columns (or rows) from..to, with `margin` pixels to spare: low..high.
void GroundOfPixels(int32_t from, int32_t to, int32_t viewport, double center, double scale,
                    double margin, double& low, double& high);
