#pragma once
// The raster layer below the painter: global drawing state of the back buffer (clip
// rectangle, colours, pen, line ends, depth buffer) and the primitives that write pixels
// through it. They assume a locked back buffer (LockBackBuffer) and never allocate.
//
// Coordinates are buffer columns and rows; row 0 is the bottom row of the window.
// Pixels are 0x00RRGGBB words; depth words compare as unsigned, larger is nearer.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

extern uint32_t* g_backBufferPixels;  // null while no buffer is locked
extern int32_t g_backBufferStride;    // bytes per buffer row
// Start of every buffer row (one entry per row of the allocated buffer).
extern std::vector<uint32_t*> g_rowTable;

extern int32_t g_clipLeft;
extern int32_t g_clipTop;
extern int32_t g_bufferMaxX;  // last usable column (right of the clip rectangle)
extern int32_t g_bufferMaxY;  // last usable row (bottom of the clip rectangle)
extern int32_t g_innerLeft;   // the clip rectangle shrunk by one pixel: thick lines
extern int32_t g_innerTop;
extern int32_t g_innerRight;
extern int32_t g_innerBottom;
extern int32_t g_clipLeftBytes;  // clip columns times 4
extern int32_t g_clipRightBytes;
extern int32_t g_viewportCenterX;
extern int32_t g_viewportCenterY;

extern uint32_t g_rasterColor;  // points, markers, fills, clears
extern uint32_t g_lineColor;    // the line primitives
extern int32_t g_penSize;       // 1, 2, 3; anything else is the largest footprint
extern int32_t g_lineX0;
extern int32_t g_lineY0;
extern int32_t g_lineX1;
extern int32_t g_lineY1;

// Depth buffer of a bird's-eye frame (one word per drawable pixel); null otherwise.
extern uint32_t* g_zBuffer;
extern int32_t g_zBufferStride;  // bytes per depth row

// Per-row byte offsets (column x 4) of the two edges of the triangle being filled.
extern std::vector<int32_t> g_edgeLeft;
extern std::vector<int32_t> g_edgeRight;

// Dash cycle of 32 steps (bit i set: step i draws) and the ring's cursor.
extern uint32_t g_dashPattern;
extern int32_t g_dashStep;

// Bit 0: no buffer or its lock failed; bit 1: no depth buffer for a bird's-eye frame.
extern int32_t g_rasterStatus;

void PlotPixel(int32_t x, int32_t y);
int32_t PlotCross(int32_t x, int32_t y);
// Whether a point's pixel is one PlotPoint draws around: inside the buffer's border.
inline bool StrictlyInside(int32_t x, int32_t y) {
    return x > 0 && x < g_bufferMaxX && y > 0 && y < g_bufferMaxY;
}
int32_t PlotPoint(int32_t x, int32_t y);
// PlotPoint's pixels in `color` that lie in rows first .. last; false when PlotPoint would
// draw nothing.
bool PlotPointInRows(int32_t x, int32_t y, uint32_t color, int32_t first, int32_t last);
// The same, for the pixels within columns left..right and rows top..bottom.
bool PlotPointInBox(int32_t x, int32_t y, uint32_t color, int32_t left, int32_t top, int32_t right,
                    int32_t bottom);
// 0 some pixel drawn, 2 all hidden, 4 outside.
int32_t PlotPointDepth(int32_t x, int32_t y, uint32_t depth);
int32_t PlotBlockDepth(int32_t x, int32_t y, uint32_t depth);
int32_t TestDepth(int32_t x, int32_t y, uint32_t depth);
void SetDashPattern(uint32_t mask);

// The Bresenham walk of the line primitives from B to A, A having the larger column (the
// lines take their first end as A on equal columns): plot(position index, x, y, x-major,
// row step toward A) for every position, both ends included.
template <class Plot>
void WalkLinePixels(int32_t ax, int32_t ay, int32_t bx, int32_t by, Plot&& plot) {
    const int32_t dx = ax - bx;  // never negative
    const int32_t dyAbs = ay > by ? ay - by : by - ay;
    const int32_t sy = ay > by ? 1 : -1;
    int32_t x = bx, y = by;
    if (dx >= dyAbs) {
        int32_t err = dx / 2;
        for (int32_t i = 0; i <= dx; ++i) {
            plot(i, x, y, true, sy);
            err -= dyAbs;
            if (err < 0) {
                err += dx;
                y += sy;
            }
            ++x;
        }
    } else {
        int32_t err = dyAbs / 2;
        for (int32_t i = 0; i <= dyAbs; ++i) {
            plot(i, x, y, false, sy);
            err -= dx;
            if (err < 0) {
                err += dyAbs;
                ++x;
            }
            y += sy;
        }
    }
}

// WalkLinePixels of the whole segment (x0, y0) - (x1, y1), A the end of the larger column
// (the first on equal columns), handing plot(x, y) only its pixels in columns
// left..right and rows top..bottom. The pixels follow the ends alone, not where the
// rectangle cuts the segment: a pan by whole pixels moves each of them by the pan. The
// first pixel in the rectangle is found by division, so a long line costs its pixels in it.
template <class Plot>
void WalkLinePixelsWithin(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, Plot&& plot) {
    if (left > right || top > bottom) return;
    const bool firstIsA = !(x1 > x0);
    const int64_t ax = firstIsA ? x0 : x1, ay = firstIsA ? y0 : y1;
    const int64_t bx = firstIsA ? x1 : x0, by = firstIsA ? y1 : y0;
    const int64_t dx = ax - bx, dy = ay > by ? ay - by : by - ay;
    const int64_t sy = ay > by ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx, half = major / 2;
    // A line inside the rectangle, as most are, is walked whole.
    if (bx >= left && ax <= right && std::min(ay, by) >= top && std::max(ay, by) <= bottom) {
        WalkLinePixels(static_cast<int32_t>(ax), static_cast<int32_t>(ay), static_cast<int32_t>(bx),
                       static_cast<int32_t>(by),
                       [&plot](int32_t, int32_t x, int32_t y, bool, int32_t) { plot(x, y); });
        return;
    }
    // The steps i of 0..major in the rectangle, the minor axis's moves m at the first, and
    // the walk's error term there.
    int64_t iLow = 0, iHigh = major, m = 0, err = half;
    {
        // At step i the minor axis has moved k(i) = ceil((i minor - half) / major) steps.
        // Ends 2^32 apart make products past 64 bits.
        using Wide = __int128;
        auto divide = [](Wide num, int64_t den) {
            return num >= INT64_MIN && num <= INT64_MAX ? static_cast<int64_t>(num) / den
                                                        : static_cast<int64_t>(num / den);
        };
        auto k = [&](int64_t i) {
            return major == 0 ? 0 : divide(Wide{i} * minor - half + major - 1, major);
        };
        // The first step whose minor move reaches n, one past the last when none does.
        auto firstReaching = [&](int64_t n) -> int64_t {
            if (n <= 0) return 0;
            if (minor == 0 || n > major) return major + 1;
            return divide(Wide{n - 1} * major + half + minor, minor);
        };
        // The rectangle's bounds along the major axis directly, along the minor through k.
        int64_t mLow, mHigh;
        if (xMajor) {
            iLow = left - bx;
            iHigh = right - bx;
            mLow = sy > 0 ? top - by : by - bottom;
            mHigh = sy > 0 ? bottom - by : by - top;
        } else {
            iLow = sy > 0 ? top - by : by - bottom;
            iHigh = sy > 0 ? bottom - by : by - top;
            mLow = left - bx;
            mHigh = right - bx;
        }
        iLow = std::max<int64_t>({iLow, 0, firstReaching(mLow)});
        iHigh = std::min<int64_t>({iHigh, major, firstReaching(mHigh + 1) - 1});
        if (iLow > iHigh) return;
        m = k(iLow);
        err = static_cast<int64_t>(Wide{half} - Wide{iLow} * minor + Wide{m} * major);
    }
    int32_t x = static_cast<int32_t>(xMajor ? bx + iLow : bx + m);
    int32_t y = static_cast<int32_t>(xMajor ? by + sy * m : by + sy * iLow);
    for (int64_t i = iLow; i <= iHigh; ++i) {
        plot(x, y);
        err -= minor;
        if (err < 0) {
            err += major;
            if (xMajor)
                y += static_cast<int32_t>(sy);
            else
                ++x;
        }
        if (xMajor)
            ++x;
        else
            y += static_cast<int32_t>(sy);
    }
}

// Lines from (g_lineX0, g_lineY0) to (g_lineX1, g_lineY1) in g_lineColor.
void DrawLine();
// DrawLine of the segment (x0, y0) - (x1, y1) in `color`, the line state left alone,
// writing the pixels of rows first..last only: bands of rows drawn so on several threads
// give the picture that DrawLine gives line after line.
void DrawLineInRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color, int32_t first,
                    int32_t last);
// The same, writing the pixels within columns left..right and rows top..bottom only.
void DrawLineInBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color, int32_t left,
                   int32_t top, int32_t right, int32_t bottom);
// The pixels that DrawLine writes for the segment (x0, y0) - (x1, y1), each handed to
// pixel(x, y) in DrawLine's order; none while no buffer is locked. Inlined: callers walk
// millions of pixels a frame.
template <class Pixel>
void ForEachLinePixel(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Pixel&& pixel) {
    if (!g_backBufferPixels) return;
    WalkLinePixelsWithin(x0, y0, x1, y1, g_clipLeft, g_clipTop, g_bufferMaxX, g_bufferMaxY, pixel);
}
void DrawDottedLine();
void DrawThickLine();

void FillTriangle2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

struct RasterPoint {
    int32_t x;
    int32_t y;
};
// Clips the segment in place; 0 when nothing remains, -1 when a part does.
int32_t ClipSegmentToViewport(RasterPoint& p, RasterPoint& q);

void ClearViewport();
// ClearViewport's writes in `color`, less columns left..right of rows top..bottom (none when
// left > right), which the caller fills.
void ClearViewportBeside(uint32_t color, int32_t left, int32_t top, int32_t right, int32_t bottom);
void ClearMarkBytes();
// Clip state for a sub-picture; bottom is the last row but one.
void SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom);

// Double to int32, truncated toward zero and held within -limit .. limit; a value that is
// not a number becomes -limit. Every computed position reaches the pixels through here, so
// that far-off points stay far off instead of wrapping round or overflowing the conversion.
inline int32_t TruncToRaster(double v, int32_t limit = INT32_MAX) {
    const double bound = limit;
    if (!(v > -bound)) return -limit;
    if (v >= bound) return limit;
    return static_cast<int32_t>(v);
}

// The part of the segment (x0, y0) - (x1, y1) within x = xMin..xMax, y = yMin..yMax, found
// along the segment (Liang-Barsky), so that it keeps the segment's direction: clamping a
// far end's coordinates on their own would turn it. False, the ends untouched, when no part
// lies within or a coordinate is not finite.
inline bool ClipSegmentToRect(double& x0, double& y0, double& x1, double& y1, double xMin, double yMin,
                              double xMax, double yMax) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    const double dx = x1 - x0, dy = y1 - y0;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - xMin, xMax - x0, y0 - yMin, yMax - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = r > t0 ? r : t0;
        else
            t1 = r < t1 ? r : t1;
        if (t0 > t1) return false;
    }
    const double sx = x0, sy = y0;
    x0 = sx + t0 * dx, y0 = sy + t0 * dy;
    x1 = sx + t1 * dx, y1 = sy + t1 * dy;
    return true;
}

// std::round's whole number (halves away from zero; a zero may lose its sign) without the
// library call, which every record of a large survey's projection paid, and without a
// branch on the fraction, which a survey's random fractions mispredict. Adding the largest
// double below one half rounds to the next whole number exactly where the fraction is a
// half or more (a sum of 1 - 2^-54 rounds to 1 by ties to even); below 2^30 the sum
// converts exactly.
inline double RoundHalfAway(double v) {
    if (!(v > -1073741824.0 && v < 1073741824.0)) return std::round(v);
    return static_cast<double>(static_cast<int32_t>(v + std::copysign(0.49999999999999994, v)));
}
