/*
 * Draws pixels, point marks, lines and filled triangles into a 32-bit back buffer through a table
 * of row pointers. Drawing is clipped to a rectangle that SetViewport derives from the requested
 * viewport and the buffer's size. Every primitive reads shared globals (the clip and inner
 * rectangles, colours, pen size, line ends and an optional depth buffer), so SetViewport and that
 * state must be set before a primitive is called. Each call that writes pixels first checks that a
 * pixel buffer is attached. Lines are clipped by exact wide-integer interpolation from their
 * original ends and then walked pixel by pixel. Triangles are filled row by row from per-row edge
 * tables that hold byte offsets.
 */
#include "view/raster_primitives.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "view/back_buffer.h"

// Start of the 32-bit pixels; while it is null, every call that writes pixels returns at once.
uint32_t* g_backBufferPixels = nullptr;
int32_t g_backBufferStride = 0;
// One pointer per buffer row to that row's first pixel. Put indexes through it with no bounds
// check, so every caller must keep x and y inside the buffer.
std::vector<uint32_t*> g_rowTable;

// The clip rectangle spans columns g_clipLeft..g_bufferMaxX and rows g_clipTop..g_bufferMaxY,
// where g_bufferMaxY is one row below the bottom passed to SetViewport.
int32_t g_clipLeft = 0;
int32_t g_clipTop = 0;
int32_t g_bufferMaxX = 0;
int32_t g_bufferMaxY = 0;
// Sits one column in from each side and one row down from the top, with the bottom kept at the
// requested bottom. DrawThickLine clips to it so that its doubling pixel still lands within the
// clip rectangle.
int32_t g_innerLeft = 0;
int32_t g_innerTop = 0;
int32_t g_innerRight = 0;
int32_t g_innerBottom = 0;
// The clip columns times four: the byte offsets used in the edge tables.
int32_t g_clipLeftBytes = 0;
int32_t g_clipRightBytes = 0;
int32_t g_viewportCenterX = 0;
int32_t g_viewportCenterY = 0;

uint32_t g_rasterColor = 0;
uint32_t g_lineColor = 0;
// Selects the point shape. Sizes 1, 2 and 3 each have their own case in the point plots; any other
// value gives the 3 by 3 block.
int32_t g_penSize = 1;
// The line state read by DrawLine, DrawDottedLine and DrawThickLine; set it before calling them.
int32_t g_lineX0 = 0;
int32_t g_lineY0 = 0;
int32_t g_lineX1 = 0;
int32_t g_lineY1 = 0;

// 32-bit depths, with the row stride counted in bytes. A depth larger than or equal to the stored
// one replaces it.
uint32_t* g_zBuffer = nullptr;
int32_t g_zBufferStride = 0;

// Per-row byte offsets of a triangle's two edges, indexed by absolute row, so each table must hold
// an entry for every row a triangle covers.
std::vector<int32_t> g_edgeLeft;
std::vector<int32_t> g_edgeRight;

uint32_t g_dashPattern = 0;
int32_t g_dashStep = 0;
int32_t g_rasterStatus = 0;

namespace {
// Products of two coordinate differences need more than 64 bits when the ends are far
// off screen; exact products keep every clipped end on the segment.
using Wide = __int128;

inline bool Drawable() { return g_backBufferPixels != nullptr; }

inline void Put(int32_t x, int32_t y, uint32_t color) { g_rowTable[y][x] = color; }

inline uint32_t& DepthAt(int32_t x, int32_t y) {
    auto* row = reinterpret_cast<uint8_t*>(g_zBuffer) + static_cast<ptrdiff_t>(y) * g_zBufferStride;
    return reinterpret_cast<uint32_t*>(row)[x];
}

// Writes the raster colour and the depth only when depth is at least the stored value, so an equal
// depth draws again. Returns whether it wrote.
inline bool PutDepth(int32_t x, int32_t y, uint32_t depth) {
    uint32_t& stored = DepthAt(x, y);
    if (depth < stored) return false;
    stored = depth;
    Put(x, y, g_rasterColor);
    return true;
}

// from + (to - from) * num / den, truncated toward zero.
inline int32_t Interpolate(int32_t from, int32_t to, int64_t num, int64_t den) {
    // Example: Interpolate(10, 0, 2, 10) gives 10 + (-10 * 2) / 10 = 8.
    return static_cast<int32_t>(from +
                                static_cast<Wide>(static_cast<int64_t>(to) - from) * num / den);
}

// A line after ordering and clipping: A has the larger column.
struct ClippedLine {
    int32_t ax, ay, bx, by;
};

// The segment (x0, y0) - (x1, y1) clipped to the rectangle.
bool ClipSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t left, int32_t top,
                 int32_t right, int32_t bottom, ClippedLine& out) {
    if (left > right || top > bottom) return false;
    int32_t ax = x0, ay = y0, bx = x1, by = y1;
    // Orders the ends so that A holds the larger column, which lets each column edge move exactly
    // one end.
    if (bx > ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    // Rejects segments lying wholly left or right of the rectangle. This also keeps dx nonzero
    // below: with equal columns, an end beyond either side has already returned.
    if (ax < left || bx > right) return false;
    // Both ends are placed from the original ends, so neither inherits the other's rounding.
    const int32_t ax0 = ax, ay0 = ay, bx0 = bx, by0 = by;
    const int64_t dx = static_cast<int64_t>(ax0) - bx0;
    // Example: (0, 0) - (10, 10) on columns 2..8 gives A = (10, 10) and dx = 10. A becomes (8, 10
    // - 10 * 2 / 10) = (8, 8) and B becomes (2, 10 - 10 * 8 / 10) = (2, 2).
    if (ax0 > right) {
        ay = Interpolate(ay0, by0, static_cast<int64_t>(ax0) - right, dx);
        ax = right;
    }
    if (bx0 < left) {
        by = Interpolate(ay0, by0, static_cast<int64_t>(ax0) - left, dx);
        bx = left;
    }
    if ((ay < top && by < top) || (ay > bottom && by > bottom)) return false;
    const int32_t ax1 = ax, ay1 = ay, bx1 = bx, by1 = by;
    // dy is zero only when both ends share a row. The test above has then put that row inside
    // top..bottom, so neither end moves and no division happens.
    const int64_t dy = static_cast<int64_t>(ay1) - by1;
    for (int end = 0; end < 2; ++end) {
        int32_t& x = end == 0 ? ax : bx;
        int32_t& y = end == 0 ? ay : by;
        const int32_t boundary = y < top ? top : y > bottom ? bottom : y;
        if (boundary == y) continue;
        x = Interpolate(ax1, bx1, static_cast<int64_t>(ay1) - boundary, dy);
        y = boundary;
    }
    out = {ax, ay, bx, by};
    return true;
}

// The line state's segment clipped to the rectangle.
bool ClipLine(int32_t left, int32_t top, int32_t right, int32_t bottom, ClippedLine& out) {
    return ClipSegment(g_lineX0, g_lineY0, g_lineX1, g_lineY1, left, top, right, bottom, out);
}

template <class Plot>
void WalkLine(const ClippedLine& l, Plot&& plot) {
    WalkLinePixels(l.ax, l.ay, l.bx, l.by, plot);
}

// Integer edge stepping for rows y0 .. y1 - 1, stored as byte offsets.
void StepEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<int32_t>& table) {
    const int32_t n = y1 - y0;
    // n <= 0 writes nothing. Otherwise the table must hold entries for rows y0 through y1 - 1.
    if (n <= 0) return;
    const int32_t s = x1 >= x0 ? 1 : -1;
    const int32_t d = x1 >= x0 ? x1 - x0 : x0 - x1;
    const int32_t lo = std::min(x0, x1), hi = std::max(x0, x1);
    int32_t col = x0;
    // At most one column per row: err starts at n / 2 and each row stores the column before
    // stepping. Example: 0 to 2 over rows 0..3 (n 4, d 2) stores columns 0, 0, 1, 1.
    if (d <= n) {
        int32_t err = n / 2;
        for (int32_t r = y0; r < y1; ++r) {
            table[r] = col * 4;
            err -= d;
            if (err < 0) {
                err += n;
                col += s;
            }
        }
    } else {
        // More than one column per row: each row steps until err turns negative and stores the
        // column reached, held within the edge's own columns. Example: 0 to 8 over rows 0..1 (n 2,
        // d 8) stores 2 and then 6.
        int32_t err = d / 2 - n;
        for (int32_t r = y0; r < y1; ++r) {
            do {
                col += s;
                err -= n;
            } while (err >= 0);
            table[r] = std::clamp(col, lo, hi) * 4;
            err += d;
        }
    }
}

// Column of the edge (x0, y0)-(x1, y1) at row r by similar triangles, nearest column.
int32_t EdgeColumnAt(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r) {
    const Wide n = static_cast<Wide>(y1) - y0;
    const Wide num = (static_cast<Wide>(x1) - x0) * (static_cast<Wide>(r) - y0);
    // Adding half of n, signed like num, makes the truncating division round to the nearest
    // column. Example: (0, 0) - (5, 2) at row 1 gives num 5 and half 1, so the column is (5 + 1) /
    // 2 = 3.
    const Wide half = num >= 0 ? n / 2 : -(n / 2);
    const Wide col = x0 + (num + half) / n;
    // Far ends can put the column beyond int32; the clamp keeps the conversion defined before
    // ClampedEdgeBytes holds it at the clip.
    return static_cast<int32_t>(std::clamp<Wide>(col, INT32_MIN, INT32_MAX));
}

// Columns beyond the clip rectangle become its edge byte offsets, so a clipped row fills up to the
// clip column.
inline int32_t ClampedEdgeBytes(int32_t col) {
    if (col < g_clipLeft) return g_clipLeftBytes;
    if (col > g_bufferMaxX) return g_clipRightBytes;
    return col * 4;
}

// Both bounds are inclusive: columns fromBytes / 4 through toBytes / 4 of row y.
inline void FillRun(int32_t y, int32_t fromBytes, int32_t toBytes) {
    uint32_t* row = g_rowTable[y];
    const uint32_t color = g_rasterColor;
    for (int32_t x = fromBytes / 4, end = toBytes / 4; x <= end; ++x) row[x] = color;
}
}  // namespace

void PlotPixel(int32_t x, int32_t y) {
    if (!Drawable()) return;
    // The unsigned casts also reject negative coordinates. The test is against columns
    // 0..g_bufferMaxX and rows 0..g_bufferMaxY, not the clip's left and top.
    if (static_cast<uint32_t>(x) <= static_cast<uint32_t>(g_bufferMaxX) &&
        static_cast<uint32_t>(y) <= static_cast<uint32_t>(g_bufferMaxY))
        Put(x, y, g_rasterColor);
}

// A plus of five pixels. Returns 0 when drawn, and -1 when no buffer is attached or StrictlyInside
// rejects the centre.
int32_t PlotCross(int32_t x, int32_t y) {
    if (!Drawable() || !StrictlyInside(x, y)) return -1;
    const uint32_t c = g_rasterColor;
    Put(x, y, c);
    Put(x - 1, y, c);
    Put(x + 1, y, c);
    Put(x, y - 1, c);
    Put(x, y + 1, c);
    return 0;
}

int32_t PlotPoint(int32_t x, int32_t y) {
    return PlotPointInRows(x, y, g_rasterColor, INT32_MIN, INT32_MAX) ? 0 : -1;
}

bool PlotPointInRows(int32_t x, int32_t y, uint32_t color, int32_t first, int32_t last) {
    return PlotPointInBox(x, y, color, INT32_MIN, first, INT32_MAX, last);
}

bool PlotPointInBox(int32_t x, int32_t y, uint32_t color, int32_t leftmost, int32_t first,
                    int32_t rightmost, int32_t last) {
    // Returns true once the centre passes, even if the box limits leave no pixel written.
    if (!Drawable() || !StrictlyInside(x, y)) return false;
    // The pen's rows and columns around (x, y).
    int32_t top = y, bottom = y, left = x, right = x;
    // Pen 1 is one pixel; pen 2 is x - 1 and x on row y; pen 3 is rows y - 1 and y across three
    // columns; any other pen is the 3 by 3 block.
    switch (g_penSize) {
        case 1:
            break;
        case 2:
            left = x - 1;
            break;
        case 3:
            top = y - 1;
            left = x - 1;
            right = x + 1;
            break;
        default:
            top = y - 1;
            bottom = y + 1;
            left = x - 1;
            right = x + 1;
            break;
    }
    // Only the pen's pixels within leftmost..rightmost and first..last are written, so a caller
    // limited to a band of rows plots just the part of a mark that falls in it.
    for (int32_t r = std::max(top, first); r <= std::min(bottom, last); ++r)
        for (int32_t col = std::max(left, leftmost); col <= std::min(right, rightmost); ++col)
            Put(col, r, color);
    return true;
}

int32_t PlotPointDepth(int32_t x, int32_t y, uint32_t depth) {
    // Returns 4 when nothing was attempted (no buffer, no depth buffer, or the centre is
    // rejected), 2 when every pixel lost the depth test, and 0 when at least one pixel was
    // written.
    if (!Drawable() || g_zBuffer == nullptr || !StrictlyInside(x, y)) return 4;
    bool drawn = false;
    auto block = [&](int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t col = c0; col <= c1; ++col) drawn |= PutDepth(col, r, depth);
    };
    switch (g_penSize) {
        case 1:
            block(y, y, x, x);
            break;
        case 2:
            // Unlike PlotPointInBox, pen 2 here covers three columns, x - 1..x + 1, on row y.
            block(y, y, x - 1, x + 1);
            break;
        case 3:
            block(y - 1, y, x - 1, x + 1);
            break;
        default:
            block(y - 1, y + 1, x - 1, x + 1);
            break;
    }
    return drawn ? 0 : 2;
}

int32_t PlotBlockDepth(int32_t x, int32_t y, uint32_t depth) {
    if (!Drawable() || g_zBuffer == nullptr || !StrictlyInside(x, y)) return 4;
    bool drawn = false;
    for (int32_t r = y - 1; r <= y + 1; ++r)
        for (int32_t col = x - 1; col <= x + 1; ++col) drawn |= PutDepth(col, r, depth);
    return drawn ? 0 : 2;
}

int32_t TestDepth(int32_t x, int32_t y, uint32_t depth) {
    // Accepts columns 0..g_bufferMaxX - 1 and rows 0..g_bufferMaxY - 1 and needs no pixel buffer.
    // Returns 0 when depth would win (equal included), 2 when it would lose, and 4 when out of
    // range.
    if (g_zBuffer == nullptr || static_cast<uint32_t>(x) >= static_cast<uint32_t>(g_bufferMaxX) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(g_bufferMaxY))
        return 4;
    return depth >= DepthAt(x, y) ? 0 : 2;
}

void SetDashPattern(uint32_t mask) {
    // Installs the new mask and restarts the pattern from its first step.
    g_dashPattern = mask;
    g_dashStep = 0;
}

namespace {

// The pixels of the segment (x0, y0) - (x1, y1) on the window, each handed to put(x, y).
template <class PutPixel>
void WalkSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PutPixel&& put) {
    if (!Drawable()) return;
    WalkLinePixelsWithin(x0, y0, x1, y1, g_clipLeft, g_clipTop, g_bufferMaxX, g_bufferMaxY, put);
}

}  // namespace

// Draws the line state's segment in g_lineColor, limited to the clip rectangle.
void DrawLine() {
    if (!Drawable()) return;
    const uint32_t c = g_lineColor;
    WalkSegment(g_lineX0, g_lineY0, g_lineX1, g_lineY1,
                [c](int32_t x, int32_t y) { Put(x, y, c); });
}

void DrawLineInBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color, int32_t left,
                   int32_t top, int32_t right, int32_t bottom) {
    if (!Drawable()) return;
    // The walk's pixels do not follow the rectangle: a band walks only its own rows.
    WalkLinePixelsWithin(x0, y0, x1, y1, std::max(g_clipLeft, left), std::max(g_clipTop, top),
                         std::min(g_bufferMaxX, right), std::min(g_bufferMaxY, bottom),
                         [color](int32_t x, int32_t y) { Put(x, y, color); });
}

void DrawLineInRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color, int32_t first,
                    int32_t last) {
    DrawLineInBox(x0, y0, x1, y1, color, INT32_MIN, first, INT32_MAX, last);
}

void DrawDottedLine() {
    ClippedLine l;
    // The line is clipped before the walk, so the walk's index counts along the clipped segment.
    // Only even indices are written, giving every second pixel.
    if (!Drawable() || !ClipLine(g_clipLeft, g_clipTop, g_bufferMaxX, g_bufferMaxY, l)) return;
    const uint32_t c = g_lineColor;
    WalkLine(l, [c](int32_t i, int32_t x, int32_t y, bool, int32_t) {
        if (i % 2 == 0) Put(x, y, c);
    });
}

void DrawThickLine() {
    ClippedLine l;
    // Because of the inner rectangle, x + 1 never passes g_bufferMaxX. For a step of one row, y +
    // sy stays within g_clipTop..g_bufferMaxY.
    if (!Drawable() || !ClipLine(g_innerLeft, g_innerTop, g_innerRight, g_innerBottom, l)) return;
    const uint32_t c = g_lineColor;
    WalkLine(l, [c](int32_t, int32_t x, int32_t y, bool xMajor, int32_t sy) {
        Put(x, y, c);
        // Doubles each pixel across the walk: the row y + sy when x is the major axis, otherwise
        // the next column.
        if (xMajor)
            Put(x, y + sy, c);
        else
            Put(x + 1, y, c);
    });
}

void FillTriangle2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!Drawable() || g_clipLeft > g_bufferMaxX || g_clipTop > g_bufferMaxY) return;
    const int32_t minX = std::min({x0, x1, x2}), maxX = std::max({x0, x1, x2});
    const int32_t minY = std::min({y0, y1, y2}), maxY = std::max({y0, y1, y2});
    // These tests are strict, so a triangle whose box only reaches the clip's left or right
    // column, or its top or bottom row, draws nothing.
    if (minX >= g_bufferMaxX || maxX <= g_clipLeft || maxY <= g_clipTop || minY >= g_bufferMaxY)
        return;
    // A flat triangle is a single run on its row, held within the clip columns.
    if (minY == maxY) {
        const int32_t from = std::max(minX, g_clipLeft), to = std::min(maxX, g_bufferMaxX);
        if (from <= to) FillRun(minY, from * 4, to * 4);
        return;
    }

    struct V {
        int32_t x, y;
    } v[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    // After the stable sort by row, top.y <= mid.y <= bot.y, and since minY != maxY, bot.y >
    // top.y.
    std::stable_sort(v, v + 3, [](const V& a, const V& b) { return a.y < b.y; });
    const V& top = v[0];
    const V& mid = v[1];
    const V& bot = v[2];

    if (minX >= g_clipLeft && maxX <= g_bufferMaxX && minY >= g_clipTop && maxY <= g_bufferMaxY) {
        // Wholly inside: the long top-to-bottom edge fills one table and the two short edges fill
        // the other, covering rows top.y..bot.y - 1. Row bot.y is not filled.
        StepEdge(top.x, top.y, bot.x, bot.y, g_edgeLeft);
        StepEdge(top.x, top.y, mid.x, mid.y, g_edgeRight);
        StepEdge(mid.x, mid.y, bot.x, bot.y, g_edgeRight);
        for (int32_t r = top.y; r < bot.y; ++r) {
            const int32_t a = g_edgeLeft[r], b = g_edgeRight[r];
            // Each row fills between the smaller and the larger offset, so it does not matter
            // which table holds the left edge.
            FillRun(r, std::min(a, b), std::max(a, b));
        }
        return;
    }

    // Clipped: only the rows inside the clip rectangle are walked, their columns found
    // by similar triangles and held at the clip columns.
    const int32_t firstRow = std::max(top.y, g_clipTop);
    const int32_t lastRow = std::min(bot.y - 1, g_bufferMaxY);
    for (int32_t r = firstRow; r <= lastRow; ++r) {
        // Each edge is evaluated only on rows within its own span, so EdgeColumnAt never divides
        // by a zero row count. Top to mid runs only below mid.y (none when top.y == mid.y); mid to
        // bot runs from mid.y to bot.y - 1.
        g_edgeLeft[r] = ClampedEdgeBytes(EdgeColumnAt(top.x, top.y, bot.x, bot.y, r));
        g_edgeRight[r] = ClampedEdgeBytes(r < mid.y ? EdgeColumnAt(top.x, top.y, mid.x, mid.y, r)
                                                    : EdgeColumnAt(mid.x, mid.y, bot.x, bot.y, r));
    }
    for (int32_t r = firstRow; r <= lastRow; ++r) {
        int32_t a = g_edgeLeft[r], b = g_edgeRight[r];
        if (a > b) std::swap(a, b);
        // The offsets are already held at the clip columns, so this skips rows whose span starts
        // at the right clip column or ends at byte 0.
        if (a >= g_clipRightBytes || b <= 0) continue;
        if (a < 0) a = 0;
        FillRun(r, a, b);
    }
}

// Returns -1 with p and q replaced by their clipped ends, each keeping its own end. Returns 0 with
// both untouched when no part lies within. At these rejects, touching an edge counts as outside:
// hi.x == g_clipLeft returns 0.
int32_t ClipSegmentToViewport(RasterPoint& p, RasterPoint& q) {
    const bool pFirst = p.x <= q.x;
    RasterPoint lo = pFirst ? p : q;
    RasterPoint hi = pFirst ? q : p;
    if (hi.x <= g_clipLeft || lo.x >= g_bufferMaxX) return 0;
    {
        const RasterPoint a = lo, b = hi;
        const int64_t dx = static_cast<int64_t>(b.x) - a.x;
        // Example: (-10, 0) - (10, 20) on columns 0..100 and rows 0..100. lo becomes (0, 0 + 20 *
        // 10 / 20) = (0, 10), so p = (0, 10) and q stays (10, 20).
        if (a.x < g_clipLeft)
            lo = {g_clipLeft, Interpolate(a.y, b.y, static_cast<int64_t>(g_clipLeft) - a.x, dx)};
        if (b.x > g_bufferMaxX)
            hi = {g_bufferMaxX,
                  Interpolate(a.y, b.y, static_cast<int64_t>(g_bufferMaxX) - a.x, dx)};
    }
    if ((lo.y <= g_clipTop && hi.y <= g_clipTop) || (lo.y >= g_bufferMaxY && hi.y >= g_bufferMaxY))
        return 0;
    {
        const RasterPoint a = lo, b = hi;
        const int64_t dy = static_cast<int64_t>(b.y) - a.y;
        for (RasterPoint* e : {&lo, &hi}) {
            const int32_t boundary = e->y < g_clipTop      ? g_clipTop
                                     : e->y > g_bufferMaxY ? g_bufferMaxY
                                                           : e->y;
            if (boundary == e->y) continue;
            *e = {Interpolate(a.x, b.x, static_cast<int64_t>(boundary) - a.y, dy), boundary};
        }
    }
    p = pFirst ? lo : hi;
    q = pFirst ? hi : lo;
    return -1;
}

// With left > right the keep box is empty, so every row is cleared whole.
void ClearViewport() { ClearViewportBeside(g_rasterColor, 0, 0, -1, -1); }

void ClearViewportBeside(uint32_t color, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!Drawable()) return;
    // Clears columns first..g_bufferMaxX + 1, one beyond the right clip column, which SetViewport
    // leaves room for.
    const int32_t first = std::max(g_clipLeft, 0), end = std::max(g_bufferMaxX + 2, first);
    // A row of the colour copied into each: the copy writes many pixels at a time.
    thread_local std::vector<uint32_t> line;
    bool copied = true;
    try {
        // The cached row is refilled when it is too short or holds another colour. assign always
        // fills it whole with one colour, so checking its first pixel is enough. If allocation
        // fails, rows are filled pixel by pixel instead.
        if (line.size() < static_cast<size_t>(end - first) || (!line.empty() && line[0] != color))
            line.assign(static_cast<size_t>(end - first), color);
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    auto fill = [copied, color](uint32_t* from, uint32_t* to) {
        if (to <= from) return;
        if (copied)
            std::memcpy(from, line.data(), static_cast<size_t>(to - from) * sizeof(uint32_t));
        else
            std::fill(from, to, color);
    };
    for (int32_t r = std::max(g_clipTop, 0); r <= g_bufferMaxY; ++r) {
        uint32_t* row = g_rowTable[r];
        // Rows outside top..bottom are cleared whole; the other rows keep columns left..right.
        if (r < top || r > bottom || left > right) {
            fill(row + first, row + end);
            continue;
        }
        fill(row + first, row + std::clamp(left, first, end));
        fill(row + std::clamp(right + 1, first, end), row + end);
    }
}

void ClearMarkBytes() {
    const BitmapInfoHeader* header = BackBufferHeader();
    if (!Drawable() || header == nullptr) return;
    // Zeros the high byte of each 32-bit word, keeping the low 24 bits, over biWidth × biHeight
    // words counted from the start of the pixels.
    const size_t words = static_cast<size_t>(header->biWidth) * header->biHeight;
    for (size_t i = 0; i < words; ++i) g_backBufferPixels[i] &= 0x00FFFFFFu;
}

void SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The clip rectangle stays inside the allocated buffer, one spare column and row
    // included (the clear writes one column beyond the right clip column).
    left = std::max(left, 0);
    top = std::max(top, 0);
    // Example: a 640 by 480 buffer with (0, 0, 639, 479) gives right 638 and bottom 477.
    // g_bufferMaxY is then 478, and the clear writes columns up to 639.
    right = std::max(std::min(right, BackBufferWidth() - 2), 2);
    bottom = std::max(std::min(bottom, BackBufferHeight() - 3), 1);
    g_clipLeft = left;
    g_clipTop = top;
    g_bufferMaxX = right;
    // The clip's bottom row is one below the requested bottom, while the inner rectangle keeps the
    // requested bottom.
    g_bufferMaxY = bottom + 1;
    g_innerLeft = left + 1;
    g_innerTop = top + 1;
    g_innerRight = right - 1;
    g_innerBottom = bottom;
    g_clipLeftBytes = 4 * left;
    g_clipRightBytes = 4 * right;
    g_viewportCenterX = (left + right) / 2;
    // The centre row is taken over top..bottom + 1, the clip rectangle's full rows.
    g_viewportCenterY = (top + bottom + 1) / 2;
}
