/*
 * Tests the raster primitives through the RasterTest fixture: plain, dotted and thick lines, their
 * clipping, triangle fills, points and pen footprints, depth-tested points, viewport clears and
 * values, segment clipping, and the rounding helper. Nearly every check follows one order:
 * FillAll(kSentinel) resets the buffer, Line() stores the endpoints, a draw call uses them, and
 * Written() returns the pixels that changed, compared with a set built from Span, Column and Join.
 * Two randomized tests check properties rather than fixed pictures: a clipped line equals its
 * unclipped walk on the window and moves with a pan, and random shapes never leave the clip
 * rectangle.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iomanip>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "raster_fixture.h"
#include "../support/random_count.h"
#include "view/raster_primitives.h"

namespace {
// Pixels x0..x1 inclusive on row y; yields an empty set when x0 > x1.
PixelSet Span(int32_t x0, int32_t x1, int32_t y) {
    PixelSet s;
    for (int32_t x = x0; x <= x1; ++x) s.insert({x, y});
    return s;
}
// Pixels y0..y1 inclusive in column x, the vertical counterpart of Span.
PixelSet Column(int32_t x, int32_t y0, int32_t y1) {
    PixelSet s;
    for (int32_t y = y0; y <= y1; ++y) s.insert({x, y});
    return s;
}
// `a` is taken by value, so the union is built in a copy and the caller's set is left unchanged.
PixelSet Join(PixelSet a, const PixelSet& b) {
    a.insert(b.begin(), b.end());
    return a;
}
}  // namespace

// The reversed case expects the same set as the forward one, so drawing must not depend on which
// end comes first. For 0,0 to 5,2 the exact y is 0.4 at x=1 (row 0), 0.8 at x=2 (row 1) and 1.6 at
// x=4 (row 2).
TEST_F(RasterTest, LinesWalkFromTheSmallerColumnWithBothEnds) {
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
        PixelSet want;
    };
    const Case cases[] = {
        {"coincident ends", 3, 4, 3, 4, {{3, 4}}},
        {"x-major", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"x-major reversed", 5, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"y-major", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {"vertical", 2, 1, 2, 4, Column(2, 1, 4)},
        {"horizontal", 1, 1, 5, 1, Span(1, 5, 1)},
    };
    for (const Case& c : cases) {
        // The buffer is refilled before each case so that Written() sees only this case's pixels.
        FillAll(kSentinel);
        Line(c.x0, c.y0, c.x1, c.y1);
        DrawLine();
        EXPECT_EQ(Written(), c.want) << c.what;
    }
}

// Positions are counted along the major axis from the smaller column. For 0,0 to 5,2 the positions
// x=0..5 keep 0, 2 and 4, giving (0,0), (2,1) and (4,2). A zero-length line still draws its one
// pixel.
TEST_F(RasterTest, DottedLinesDrawEverySecondPositionFromTheStart) {
    struct Case {
        int32_t x0, y0, x1, y1;
        PixelSet want;
    };
    const Case cases[] = {
        {0, 3, 4, 3, {{0, 3}, {2, 3}, {4, 3}}},  // 5 positions, 3 pixels
        {4, 3, 0, 3, {{0, 3}, {2, 3}, {4, 3}}},
        {0, 0, 5, 2, {{0, 0}, {2, 1}, {4, 2}}},
        {7, 7, 7, 7, {{7, 7}}},
    };
    for (const Case& c : cases) {
        FillAll(kSentinel);
        Line(c.x0, c.y0, c.x1, c.y1);
        DrawDottedLine();
        EXPECT_EQ(Written(), c.want) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

// The second pixel of each position goes to the row y-1 when the line is horizontal or falls, to
// y+1 when it rises, and to column x+1 when it is y-major. For 1,2 to 6,4 the pixel (3,3) gains
// (3,4).
TEST_F(RasterTest, ThickLinesAddARowTowardTheFarEndOrTheNextColumn) {
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
        PixelSet want;
    };
    const Case cases[] = {
        {"horizontal: the row below", 2, 5, 6, 5, Join(Span(2, 6, 5), Span(2, 6, 4))},
        {"rising x-major: the row above",
         1,
         2,
         6,
         4,
         {{1, 2},
          {2, 2},
          {3, 3},
          {4, 3},
          {5, 4},
          {6, 4},
          {1, 3},
          {2, 3},
          {3, 4},
          {4, 4},
          {5, 5},
          {6, 5}}},
        {"falling x-major: the row below",
         1,
         6,
         5,
         4,
         {{1, 6}, {2, 6}, {3, 5}, {4, 5}, {5, 4}, {1, 5}, {2, 5}, {3, 4}, {4, 4}, {5, 3}}},
        {"y-major: the next column",
         3,
         1,
         4,
         5,
         {{3, 1}, {3, 2}, {3, 3}, {4, 4}, {4, 5}, {4, 1}, {4, 2}, {4, 3}, {5, 4}, {5, 5}}},
    };
    for (const Case& c : cases) {
        FillAll(kSentinel);
        Line(c.x0, c.y0, c.x1, c.y1);
        DrawThickLine();
        EXPECT_EQ(Written(), c.want) << c.what;
    }
}

TEST_F(RasterTest, LinesAreClippedAtEverySide) {
    // The last row is one past the fourth argument: 8 gives row 9. The assertion stops the cases
    // early if that changes, since they rely on rows 2..9.
    SetViewport(2, 2, 12, 8);  // columns 2..12, rows 2..9
    ASSERT_EQ(g_bufferMaxY, 9);
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
        PixelSet want;
    };
    // Clipped lines keep the pixels of the whole line's walk. For -2,2 to 6,6 the exact y at x=2
    // is 2 + 4·4/8 = 4, so drawing starts at (2,4). The extreme case is an exact diagonal whose
    // pixels stop at row 9, the last row.
    const Case cases[] = {
        {"crossing the left boundary starts at its column", -4, 5, 6, 5, Span(2, 6, 5)},
        {"sloped across the left boundary", -2, 2, 6, 6, {{2, 4}, {3, 4}, {4, 5}, {5, 5}, {6, 6}}},
        {"across the right boundary", 8, 4, 20, 4, Span(8, 12, 4)},
        {"across the first row", 5, -3, 5, 5, Column(5, 2, 5)},
        {"across the last row", 7, 4, 7, 30, Column(7, 4, 9)},
        {"wholly left", -5, 3, 1, 7, {}},
        {"wholly right", 13, 3, 30, 3, {}},
        {"wholly before the first row", 3, 1, 9, 0, {}},
        {"wholly past the last row", 3, 10, 9, 20, {}},
        {"one end on the first row", 6, 2, 6, -5, {{6, 2}}},
        {"one end on the left column", 2, 5, -3, 5, {{2, 5}}},
        {"far-off ends", -2000000000, 5, 2000000000, 5, Span(2, 12, 5)},
        {"extreme ends",
         INT32_MIN,
         INT32_MIN,
         INT32_MAX,
         INT32_MAX,
         {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
    };
    for (const Case& c : cases) {
        FillAll(kSentinel);
        Line(c.x0, c.y0, c.x1, c.y1);
        DrawLine();
        EXPECT_EQ(Written(), c.want) << c.what;
    }
    // Thick lines keep to the inner rectangle, so their second pixel stays inside.
    FillAll(kSentinel);
    // Thick lines clip to the inner rectangle, so the line from x=-5 starts at column 3 rather
    // than 2. Its row-4 partner stays inside the window.
    Line(-5, 5, 6, 5);
    DrawThickLine();
    EXPECT_EQ(Written(), Join(Span(3, 6, 5), Span(3, 6, 4)));
}

// A line's pixels on the window are those of its whole walk there, wherever the window's
// sides cut it: a pan by whole pixels then moves each pixel by the pan. Segments from a
// few pixels to the whole int32 range, ends on, a pixel beside and far beyond every side
// of random windows. Witnesses: the walk of the whole segment, stepped pixel by pixel
// where it is short enough; every pixel within half a pixel across the exact segment and
// one to each step, none missing where the exact segment runs a pixel inside the window;
// the segment drawn again moved by a random pan.
TEST_F(RasterTest, LinesOnTheWindowAreTheirWholeWalkThereAndMoveWithAPan) {
    // Fixed seed so that failures repeat. below(n) gives a value in [0, n) by modulo and needs n >
    // 0.
    std::mt19937_64 words(90);
    auto below = [&words](int64_t n) { return static_cast<int64_t>(words() % uint64_t(n)); };
    const int32_t cases = testsupport::RandomCaseCount(2000);
    using Wide = __int128;
    // The buffer's corner the windows lie in: clearing and reading it alone keeps this cheap.
    constexpr int32_t kSide = 24;
    for (int32_t c = 0; c < cases; ++c) {
        // The origin falls in 0..4 by 0..3, with small right and bottom arguments. The window
        // limits are then read back from the globals rather than worked out from these arguments.
        SetViewport(static_cast<int32_t>(below(5)), static_cast<int32_t>(below(4)),
                    static_cast<int32_t>(5 + below(10)), static_cast<int32_t>(4 + below(6)));
        const int32_t left = g_clipLeft, top = g_clipTop, right = g_bufferMaxX,
                      bottom = g_bufferMaxY;
        // Distances from the window's middle reach up to 2^31, so ends can fall outside int32
        // before held() clamps them.
        const int64_t reach[] = {3, 12, 400, 100000, int64_t{1} << 29, int64_t{1} << 31};
        // Each end is one of three kinds: case 0 is a side or one pixel beside it (below(3) - 1
        // gives -1..1); case 1 is anywhere on the window; in half of the draws it is the middle
        // plus or minus a random reach.
        auto end = [&](int32_t low, int32_t high) {
            const int64_t r = reach[below(6)];
            switch (below(4)) {
                case 0:  // on a side or a pixel beside
                    return static_cast<int64_t>(below(2) ? low : high) + below(3) - 1;
                case 1:
                    return low + below(high - low + 1);
                default:
                    return (low + high) / 2 + below(2 * r + 1) - r;
            }
        };
        // Clamping turns far ends into INT32_MIN or INT32_MAX, so the extreme ends are exercised
        // too.
        auto held = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        const int32_t x0 = held(end(left, right)), y0 = held(end(top, bottom));
        const int32_t x1 = held(end(left, right)), y1 = held(end(top, bottom));
        const std::string name = std::to_string(x0) + "," + std::to_string(y0) + " - " +
                                 std::to_string(x1) + "," + std::to_string(y1) + " on " +
                                 std::to_string(left) + "," + std::to_string(top) + " .. " +
                                 std::to_string(right) + "," + std::to_string(bottom);
        FillAll(kSentinel, kSide, kSide);
        Line(x0, y0, x1, y1);
        DrawLine();
        const PixelSet got = Written(kSide, kSide);
        // `a` is the end with the larger or equal x, so dx is never negative. __int128 holds
        // differences of up to 2^32 and the products formed below without overflow.
        const bool firstIsA = !(x1 > x0);
        const int32_t ax = firstIsA ? x0 : x1, ay = firstIsA ? y0 : y1;
        const int32_t bx = firstIsA ? x1 : x0, by = firstIsA ? y1 : y0;
        const Wide dx = Wide{ax} - bx, dy = Wide{ay} - by;
        // Ties count as x-major, for example dx = |dy| = 3.
        const bool xMajor = dx >= (dy < 0 ? -dy : dy);
        // Only segments up to 3000 pixels long are walked pixel by pixel. The walk is filtered to
        // the window and must equal the drawn set exactly.
        if (std::max<Wide>(dx, dy < 0 ? -dy : dy) <= 3000) {
            PixelSet walked;
            WalkLinePixels(ax, ay, bx, by, [&](int32_t, int32_t x, int32_t y, bool, int32_t) {
                if (x >= left && x <= right && y >= top && y <= bottom) walked.insert({x, y});
            });
            EXPECT_EQ(got, walked) << name;
        }
        // Across the exact segment: 2 |minor - exact minor| |major extent| at most the extent.
        std::set<int64_t> steps;
        // 2·(across·major − minor·along) is 2·major times the pixel's distance from the exact
        // minor coordinate, so |off| ≤ |major| means within half a pixel. For b=(0,0), a=(5,2) the
        // pixel (2,1) gives 2·(5 − 4) = 2 ≤ 5. The set `steps` rejects two pixels at the same
        // major position.
        for (const auto& [x, y] : got) {
            const Wide along = xMajor ? Wide{x} - bx : Wide{y} - by;
            const Wide across = xMajor ? Wide{y} - by : Wide{x} - bx;
            const Wide major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
            Wide off = 2 * (across * major - minor * along);
            if (off < 0) off = -off;
            const Wide extent = major < 0 ? -major : major;
            EXPECT_TRUE(extent == 0 ? off == 0 : off <= extent) << name << ": " << x << "," << y;
            EXPECT_TRUE(steps.insert(static_cast<int64_t>(along)).second) << name;
        }
        const int32_t lowStep = xMajor ? left : top, highStep = xMajor ? right : bottom;
        const int32_t lowAcross = xMajor ? top : left, highAcross = xMajor ? bottom : right;
        const int32_t from = xMajor ? std::min(x0, x1) : std::min(y0, y1);
        const int32_t to = xMajor ? std::max(x0, x1) : std::max(y0, y1);
        // Visits every major position that lies both on the window and within the segment's span.
        for (int64_t v = std::max(lowStep, from); v <= std::min(highStep, to); ++v) {
            // The exact segment's minor coordinate at v, as p / q.
            const Wide major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
            // A zero-length segment has no slope to follow. Its single pixel was already checked
            // by the half-pixel rule.
            if (major == 0) continue;
            const Wide base = xMajor ? bx : by, start = xMajor ? by : bx;
            // The exact minor coordinate is start + minor·(v − base)/major, kept as p/q. A
            // negative q is flipped so that the range comparisons below keep their direction.
            Wide p = start * major + minor * (v - base), q = major;
            if (q < 0) {
                p = -p;
                q = -q;
            }
            // A step is required only where the exact line lies at least one pixel inside both
            // across-sides. Nearer a side, rounding may put the pixel off the window.
            if (p >= Wide{lowAcross + 1} * q && p <= Wide{highAcross - 1} * q) {
                // v − base is the same `along` value that the drawn pixels were stored under.
                EXPECT_TRUE(steps.count(static_cast<int64_t>(v - base))) << name << ": step " << v;
            }
        }
        // Moved by a pan: every pixel whose place before lies on the window moved with it.
        const int32_t px = static_cast<int32_t>(below(7)) - 3, py = static_cast<int32_t>(below(7)) - 3;
        auto moved = [](int64_t v, int32_t by) { return v + by >= INT32_MIN && v + by <= INT32_MAX; };
        // Pans that would push an end past int32 are skipped, since the moved line could not be
        // passed to Line().
        if (!moved(x0, px) || !moved(x1, px) || !moved(y0, py) || !moved(y1, py)) continue;
        FillAll(kSentinel, kSide, kSide);
        Line(x0 + px, y0 + py, x1 + px, y1 + py);
        DrawLine();
        const PixelSet after = Written(kSide, kSide);
        PixelSet want, kept;
        // The comparison is limited to places that lie on the window both before and after the
        // pan. Pixels that enter or leave across a side cannot be matched.
        for (const auto& [x, y] : got)
            if (x + px >= left && x + px <= right && y + py >= top && y + py <= bottom)
                want.insert({x + px, y + py});
        for (const auto& [x, y] : after)
            if (x - px >= left && x - px <= right && y - py >= top && y - py <= bottom)
                kept.insert({x, y});
        EXPECT_EQ(kept, want) << name << " moved by " << px << "," << py;
    }
}

// The filled rows narrow toward the lone vertex at y=4, and that vertex's row stays blank.
TEST_F(RasterTest, TrianglesNeverWriteTheBottomVertexRow) {
    FillTriangle2D(0, 0, 4, 0, 0, 4);
    EXPECT_EQ(Picture(6, 5), (std::vector<std::string>{
                                 "......",
                                 "##....",
                                 "###...",
                                 "####..",
                                 "#####.",
                             }));

    // Any triangle with a single lowest-row vertex leaves that row alone.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> col(0, 15), row(0, 11);
    for (int i = 0; i < 500; ++i) {
        FillAll(kSentinel, 16, 12);
        const int32_t x[3] = {col(rng), col(rng), col(rng)}, y[3] = {row(rng), row(rng), row(rng)};
        FillTriangle2D(x[0], y[0], x[1], y[1], x[2], y[2]);
        const int32_t bottom = std::max({y[0], y[1], y[2]});
        // If all three vertices share a row, that row is drawn as a single run, so the rule is not
        // checked.
        if (bottom == std::min({y[0], y[1], y[2]})) continue;  // all on one row: one run
        for (auto [px, py] : Written(16, 12)) ASSERT_LT(py, bottom) << i;
    }
}

TEST_F(RasterTest, TrianglesAreClipped) {
    SetViewport(2, 2, 12, 8);
    // All three vertices lie on row 3, so the result is one run clipped to columns 2..12.
    FillTriangle2D(-5, 3, 20, 3, 4, 3);
    EXPECT_EQ(Written(), Span(2, 12, 3)) << "one row: a single clipped run";

    FillAll(kSentinel);
    FillTriangle2D(-10, -10, 30, -10, 10, 30);
    PixelSet all;
    for (int32_t y = 2; y <= 9; ++y) all = Join(all, Span(2, 12, y));
    EXPECT_EQ(Written(), all) << "a triangle over the whole clip rectangle fills it";

    FillAll(kSentinel);
    FillTriangle2D(-30, 5, -10, 5, -20, 8);
    // The bottom vertex row is 2, the first clip row, and every row above it is clipped, so this
    // triangle writes nothing.
    FillTriangle2D(0, -40, 40, -40, 20, 2);  // bottom vertex row on the first row
    EXPECT_TRUE(Written().empty());
}

TEST_F(RasterTest, PointsAndPenFootprints) {
    // A point on the outermost column or row (0 or 15 here) returns -1 and writes nothing,
    // whatever the pen. PlotPixel, by contrast, still writes column 0 and ignores only coordinates
    // off the buffer.
    EXPECT_EQ(PlotPoint(0, 5), -1);
    EXPECT_EQ(PlotPoint(5, 0), -1);
    EXPECT_EQ(PlotPoint(15, 5), -1);
    EXPECT_TRUE(Written().empty());
    PlotPixel(0, 0);
    PlotPixel(-1, 3);
    PlotPixel(16, 3);
    EXPECT_EQ(Written(), (PixelSet{{0, 0}}));

    struct Case {
        int32_t pen;
        PixelSet want;
    };
    // Pen 1 draws the pixel alone. Pen 2 adds the pixel to its left. Pen 3 draws 3 columns over
    // the row above and its own row. Pen 0 draws the full 3×3 block.
    const Case cases[] = {
        {1, {{5, 5}}},
        {2, {{4, 5}, {5, 5}}},
        {3, {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {5, 5}, {6, 5}}},
        {0, Join(Join(Span(4, 6, 4), Span(4, 6, 5)), Span(4, 6, 6))},
    };
    for (const Case& c : cases) {
        FillAll(kSentinel);
        g_penSize = c.pen;
        EXPECT_EQ(PlotPoint(5, 5), 0);
        EXPECT_EQ(Written(), c.want) << "pen " << c.pen;
    }
    FillAll(kSentinel);
    EXPECT_EQ(PlotCross(5, 5), 0);
    EXPECT_EQ(Written(), (PixelSet{{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}}));
}

TEST_F(RasterTest, DepthTestedPointsDrawAtEqualDepth) {
    // The depth buffer is 16×12, every entry 100, with a stride of 16·4 bytes per row.
    std::vector<uint32_t> depth(16 * 12, 100);
    g_zBuffer = depth.data();
    g_zBufferStride = 16 * 4;

    // A point is drawn when its depth is at least the stored value. A lower depth is hidden and
    // returns 2. Column 0, like column 15, returns 4.
    EXPECT_EQ(PlotPointDepth(5, 5, 100), 0) << "equal depth is drawn";
    EXPECT_EQ(Written(), (PixelSet{{5, 5}}));
    EXPECT_EQ(PlotPointDepth(8, 5, 99), 2) << "farther is hidden";
    EXPECT_EQ(PlotPointDepth(0, 5, 500), 4);
    EXPECT_EQ(TestDepth(8, 5, 99), 2);
    EXPECT_EQ(TestDepth(8, 5, 100), 0);
    EXPECT_EQ(TestDepth(15, 5, 100), 4);

    FillAll(kSentinel);
    g_penSize = 2;
    // With a depth test, pen 2 covers columns 7..9 and writes 300 into the buffer. The following
    // point at depth 200 is hidden by that write.
    EXPECT_EQ(PlotPointDepth(8, 8, 300), 0);
    EXPECT_EQ(Written(), Span(7, 9, 8)) << "the depth pen 2 is three pixels wide";
    EXPECT_EQ(depth[8 * 16 + 9], 300u);
    EXPECT_EQ(PlotPointDepth(8, 8, 200), 2);

    FillAll(kSentinel);
    EXPECT_EQ(PlotBlockDepth(3, 3, 1000), 0);
    EXPECT_EQ(Written().size(), 9u);
}

TEST_F(RasterTest, ClearsAndSegmentClipping) {
    SetViewport(2, 2, 12, 8);
    // Clearing reaches column 13, one past the right clip column, on rows 2..9.
    ClearViewport();
    PixelSet want;
    for (int32_t y = 2; y <= 9; ++y)
        want = Join(want, Span(2, 13, y));  // one column past the right
    EXPECT_EQ(Written(), want);

    g_rowTable[1][1] = 0xFF00FF00;
    // Only the top byte is cleared: 0xFF00FF00 becomes 0x0000FF00, and a cleared pixel keeps
    // reading kInk.
    ClearMarkBytes();
    EXPECT_EQ(g_rowTable[1][1], 0x0000FF00u);
    EXPECT_EQ(g_rowTable[3][3], kInk);

    RasterPoint p{2, 3}, q{2, 7};
    // 0 means no end was moved. The same value comes back for a segment lying wholly past the last
    // row.
    EXPECT_EQ(ClipSegmentToViewport(p, q), 0) << "a segment on the left clip column";
    p = {-2, 2};
    q = {6, 6};
    // -1 means an end was moved onto the border. Here (-2,2) moves to (2,4), the point where the
    // line meets column 2. The end that moves is whichever lies outside, whatever the argument
    // order.
    EXPECT_EQ(ClipSegmentToViewport(p, q), -1);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(q.x, 6);
    EXPECT_EQ(q.y, 6);
    p = {6, 6};
    q = {-2, 2};
    EXPECT_EQ(ClipSegmentToViewport(p, q), -1);
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(q.x, 2);
    EXPECT_EQ(q.y, 4);
    p = {5, 30};
    q = {7, 40};
    EXPECT_EQ(ClipSegmentToViewport(p, q), 0);
}

TEST_F(RasterTest, ViewportValues) {
    // Rows end one past the given bottom (1024). The centre Y is 1024/2 = 512 and the centre X is
    // 1023/2 truncated to 511. The right clip is a byte offset at 4 bytes per pixel.
    SetViewport(0, 0, 1023, 1023);
    EXPECT_EQ(g_bufferMaxY, 1024);
    EXPECT_EQ(g_viewportCenterY, 512);
    EXPECT_EQ(g_viewportCenterX, 511);
    EXPECT_EQ(g_innerBottom, 1023);
    EXPECT_EQ(g_clipRightBytes, 1023 * 4);
    // Limited to the allocated buffer (1126 x 1126 here) with a spare column and row.
    SetViewport(-5, -5, 5000, 5000);
    EXPECT_EQ(g_clipLeft, 0);
    EXPECT_EQ(g_clipTop, 0);
    EXPECT_EQ(g_bufferMaxX, 1124);
    EXPECT_EQ(g_bufferMaxY, 1124);
    ClearViewport();
    FillTriangle2D(-100, -100, 3000, -100, 500, 3000);
    Line(-10, -10, 5000, 5000);
    DrawLine();
}

// Random lines, triangles, points and texts, near and far, never write outside the clip
// rectangle; under the sanitizers nothing is written outside the buffer either. Windows
// wider than 4096 or taller than 4097 pixels included.
TEST_F(RasterTest, RandomDrawingStaysInsideTheClipRectangle) {
    struct Size {
        int32_t w, h;
        bool sub;  // draw into a sub-viewport too
    };
    const Size sizes[] = {
        {300, 200, true}, {5000, 120, false}, {150, 4500, false}, {4300, 700, true}};
    std::mt19937 rng(12345);
    for (const Size& sz : sizes) {
        Open(sz.w, sz.h);
        if (sz.sub) SetViewport(sz.w / 5, sz.h / 6, sz.w / 2, sz.h / 2);
        const int32_t l = g_clipLeft, t = g_clipTop, r = g_bufferMaxX, b = g_bufferMaxY;
        std::uniform_int_distribution<int32_t> nearX(-sz.w, 2 * sz.w), nearY(-sz.h, 2 * sz.h);
        std::uniform_int_distribution<int32_t> far(INT32_MIN, INT32_MAX);
        std::uniform_int_distribution<int> pick(0, 9);
        // One coordinate in ten is drawn from the whole int32 range. The others fall within one
        // window size of the buffer.
        auto X = [&] { return pick(rng) == 0 ? far(rng) : nearX(rng); };
        auto Y = [&] { return pick(rng) == 0 ? far(rng) : nearY(rng); };
        // Fewer shapes on the big buffers: each triangle there fills millions of pixels.
        const int shapes = static_cast<int64_t>(sz.w) * sz.h > 1000000 ? 120 : 600;
        for (int i = 0; i < shapes; ++i) {
            Line(X(), Y(), X(), Y());
            switch (i % 3) {
                case 0:
                    DrawLine();
                    break;
                case 1:
                    DrawDottedLine();
                    break;
                default:
                    DrawThickLine();
                    break;
            }
            FillTriangle2D(X(), Y(), X(), Y(), X(), Y());
        }
        size_t count = 0;
        // WrittenOnlyIn also counts the written pixels. The count must be nonzero, so the test
        // cannot pass by drawing nothing.
        EXPECT_TRUE(WrittenOnlyIn(l, t, r, b, count)) << sz.w << "x" << sz.h;
        EXPECT_GT(count, 0u);

        // Points test against the drawable limits, not the left and top clip values.
        FillAll(kSentinel);
        for (int i = 0; i < 2000; ++i) {
            g_penSize = i % 4;
            PlotPoint(X(), Y());
            PlotCross(X(), Y());
            PlotPixel(X(), Y());
        }
        EXPECT_TRUE(WrittenOnlyIn(0, 0, r, b, count)) << sz.w << "x" << sz.h;
        EXPECT_GT(count, 0u);
    }
}

// The projection's rounding without the library call must give std::round's whole number
// everywhere: on every half and a hair beside it, where the integer conversion's range
// ends, at far values and at values that are not numbers.
TEST(RoundHalfAway, GivesTheLibraryRoundingAtHalvesHairsAndLimits) {
    // The largest double below 0.5: adding 0.5 to it in double arithmetic gives exactly 1.0, yet
    // std::round gives 0. The fixed list also covers the int32 limits, 2^52 − 0.5, infinities and
    // the smallest denormals.
    const double halfBelow = std::nextafter(0.5, 0.0);
    std::vector<double> values = {0.0,        -0.0,       0.5,        -0.5,       halfBelow,
                                  -halfBelow, 1.5,        2.5,        -2.5,       1073741823.5,
                                  -1073741823.5, 1073741824.0, -1073741824.0, 2147483647.5,
                                  -2147483648.5, 4503599627370495.5, 1e300, -1e300,
                                  INFINITY,   -INFINITY,  5e-324,     -5e-324};
    std::mt19937_64 random(20261213);
    std::uniform_int_distribution<int64_t> whole(-1100000000, 1100000000);
    std::uniform_int_distribution<int> hair(1, 4);
    const int32_t count = testsupport::RandomCaseCount(20000);
    for (int32_t i = 0; i < count; ++i) {
        // A half, then a few representable steps beside it either way.
        double v = static_cast<double>(whole(random)) + 0.5;
        values.push_back(v);
        // Odd cases step upward and even cases downward, 1 to 4 representable doubles away from
        // the half.
        for (int k = hair(random); k > 0; --k) v = std::nextafter(v, i % 2 ? INFINITY : -INFINITY);
        values.push_back(v);
        // Scaling whole numbers by 2^-8 to 2^-32 gives fractions of many sizes, not only halves.
        values.push_back(std::ldexp(static_cast<double>(whole(random)), -hair(random) * 8));
    }
    for (double v : values) {
        const double expected = std::round(v);
        const double got = RoundHalfAway(v);
        // Equality cannot tell -0.0 from 0.0, and NaN never equals itself, which is why NaN is
        // checked separately below.
        EXPECT_TRUE(got == expected) << std::setprecision(17) << v << ": " << got << " against "
                                     << expected;
    }
    EXPECT_TRUE(std::isnan(RoundHalfAway(NAN)));
}
