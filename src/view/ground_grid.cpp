/*
 * Buckets ground coordinates into square cells. Lay fixes the origin, the side and the cell counts
 * from a box and a wanted number of cells, and it must run before the other methods. CellOf maps a
 * point to its cell index, with columns first (ix * cellsY + iy). Span gives the range of cell
 * indices along one axis that covers an interval, and GroundOfPixels turns a pixel range into the
 * ground interval Span takes.
 */
#include "view/ground_grid.h"

#include <algorithm>
#include <cmath>

void GroundGrid::Lay(const GroundBox& box, int32_t cells) {
    double lowX = box.lowX, highX = box.highX, lowY = box.lowY, highY = box.highY;
    // A reversed box, or one with NaN edges, collapses to a single point at 0.
    if (!(lowX <= highX) || !(lowY <= highY)) lowX = highX = lowY = highY = 0;
    const double w = highX - lowX, h = highY - lowY;
    const double n = std::max(cells, 1);
    // The side is the larger of sqrt(area / n) and the longer edge over n. For a 100 by 10 box and
    // 100 cells, it is 3.16, which gives cellsX 32 and cellsY 4.
    double s = std::max(std::sqrt(w * h / n), std::max(w, h) / n);
    // A zero-area box, or a result that is not finite, gets a side of 1.
    if (!(s > 0) || !std::isfinite(s)) s = 1;
    originX = lowX;
    originY = lowY;
    side = s;
    cellsX = static_cast<int32_t>(std::min(w / s + 1, n + 1));
    cellsY = static_cast<int32_t>(std::min(h / s + 1, n + 1));
}

int32_t GroundGrid::CellOf(double x, double y) const {
    const auto ix = static_cast<int32_t>(
        std::clamp(std::floor((x - originX) / side), 0.0, double(cellsX - 1)));
    const auto iy = static_cast<int32_t>(
        std::clamp(std::floor((y - originY) / side), 0.0, double(cellsY - 1)));
    return ix * cellsY + iy;
}

void GroundGrid::Span(double low, double high, int32_t spare, bool north, int32_t& first,
                      int32_t& last) const {
    // north selects the x axis, which holds originX and cellsX.
    const double origin = north ? originX : originY;
    const int32_t count = north ? cellsX : cellsY;
    // Not a number: every cell.
    first = 0;
    last = count - 1;
    if (!(low <= high)) return;
    // Held to a little beyond the grid before the conversion, so that far views convert.
    const double a = std::clamp(std::floor((low - origin) / side) - spare, -1.0, double(count));
    const double b = std::clamp(std::floor((high - origin) / side) + spare, -1.0, double(count));
    first = std::max(static_cast<int32_t>(a), 0);
    last = std::min(static_cast<int32_t>(b), count - 1);
}

void GroundOfPixels(int32_t from, int32_t to, int32_t viewport, double center, double scale,
                    double margin, double& low, double& high) {
    // The margin widens both ends. For example, pixels 0..100 with viewport 50, margin 2, scale 10
    // and centre 0 give -5.2..5.2.
    low = center + (double(from) - viewport - margin) / scale;
    high = center + (double(to) - viewport + margin) / scale;
}
