// A kept layer moved by runs of pans against the layer drawn afresh over the same picture.
#include "view/kept_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "raster_fixture.h"
#include "../support/random_count.h"

namespace {

// The ground's pixels are fixed to it: a pixel (c, r) of a window at (x, y) shows the ground
// at (c + x, r + y). `seed` tells pictures below apart.
uint32_t Below(int64_t x, int64_t y, uint32_t seed) {
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Fu;
    h ^= seed;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    return static_cast<uint32_t>(h >> 40) & 0x00FFFFFFu;
}

// The layer marks a tenth of the ground's pixels.
bool Marked(int64_t x, int64_t y) { return Below(x, y, 77) % 10 == 0; }
constexpr uint32_t kMark = 0x00ABCDEF;

using Place = std::array<int64_t, 2>;

class KeptLayerTest : public RasterTest {};

// The layer of the window at `at` whose ground `marked` holds, drawn in `color` but inside
// `outside` (null: none).
template <class Marked>
void DrawMarked(const Place& at, Marked marked, uint32_t color, const PixelBox* outside) {
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) {
            if (outside && c >= outside->left && c <= outside->right && r >= outside->top &&
                r <= outside->bottom)
                continue;
            if (marked(c + at[0], r + at[1])) g_rowTable[r][c] = color;
        }
}

// A pan by (dx, dy) from `before` in a window of `columns` x `rows`: the box the pixels kept
// stay in, `spare` pixels short of the sides the pan uncovers, the strips around it drawn.
LayerInside<Place> Panned(const Place& before, int32_t dx, int32_t dy, int32_t spare,
                          int32_t columns, int32_t rows) {
    LayerInside<Place> inside;
    const int32_t spareX = dx != 0 ? spare : 0, spareY = dy != 0 ? spare : 0;
    inside.box = {std::max(0, dx) + spareX, std::max(0, dy) + spareY,
                  std::min(columns - 1, columns - 1 + dx) - spareX,
                  std::min(rows - 1, rows - 1 + dy) - spareY};
    inside.panned = true;
    inside.kept = before;
    inside.dx = dx;
    inside.dy = dy;
    inside.strips = true;
    return inside;
}

// A frame of a layer of `marked` pixels in `color` kept by `layer`, whose inputs are
// `inputs`: the kept picture when the layer takes it (after a pan, with the pixels outside
// the moved box drawn), else the layer drawn whole.
template <class Marked>
void ReuseOrDraw(KeptLayer<Place, int>& layer, const Place& inputs, const Place& at,
                 const LayerInside<Place>& inside, Marked marked, uint32_t color,
                 const uint32_t* owedClear = nullptr) {
    int state = 0;
    bool moved = false;
    if (layer.Reuse(inputs, state, &inside, &moved, owedClear)) {
        if (!moved) return;
        DrawMarked(at, marked, color, &inside.box);
    } else {
        DrawMarked(at, marked, color, nullptr);
    }
    layer.Drawn(state);
}

TEST_F(KeptLayerTest, PansMovedAndStripsDrawnShowAsTheLayerDrawnAfresh) {
    constexpr int32_t kWidth = 90, kHeight = 70;
    Open(kWidth, kHeight);
    const int32_t columns = g_bufferMaxX + 1, rows = g_bufferMaxY + 1;
    std::mt19937_64 words(11);
    auto below = [&words](int64_t n) { return static_cast<int64_t>(words() % static_cast<uint64_t>(n)); };
    const int32_t runs = testsupport::RandomCaseCount(12);
    int64_t moves = 0;
    for (int32_t run = 0; run < runs; ++run) {
        KeptLayer<Place, int> layer;
        Place at{below(1000) - 500, below(1000) - 500};
        uint32_t seed = 1;
        // Half the runs lay the layer over one colour (a cleared window), with a pixel of
        // another now and then: on a side the pan uncovers, in the box, or none.
        const bool plain = run % 2 == 1;
        Place odd{INT64_MIN, INT64_MIN};
        auto ground = [&](int64_t x, int64_t y) {
            if (!plain) return Below(x, y, seed);
            return x == odd[0] && y == odd[1] ? 0x00123456u : 0x00100000u + seed;
        };
        for (int32_t frame = 0; frame < 60; ++frame) {
            const Place before = at;
            const int64_t kind = below(10);
            // Pans of a pixel or a few (the kept pictures' spare pixels), farther (beyond
            // them) and past the window; the same place again; a picture below changed.
            const int64_t reach = kind < 5 ? 3 : kind < 7 ? 25 : kind < 8 ? 120 : 0;
            at[0] += below(2 * reach + 1) - reach;
            at[1] += below(2 * reach + 1) - reach;
            if (kind == 9) ++seed;
            if (plain) {
                // Near a side (where a pan uncovers the window), anywhere, or none.
                const int64_t where = below(4);
                const int64_t side = below(8), across = below(2) == 0;
                odd = where == 0   ? Place{INT64_MIN, INT64_MIN}
                      : where == 1 ? Place{at[0] + below(columns), at[1] + below(rows)}
                      : across     ? Place{at[0] + (below(2) == 0 ? side : columns - 1 - side),
                                           at[1] + below(rows)}
                                   : Place{at[0] + below(columns),
                                           at[1] + (below(2) == 0 ? side : rows - 1 - side)};
            }
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c) g_rowTable[r][c] = ground(c + at[0], r + at[1]);
            const int32_t dx = static_cast<int32_t>(before[0] - at[0]);
            const int32_t dy = static_cast<int32_t>(before[1] - at[1]);
            const LayerInside<Place> inside =
                Panned(before, dx, dy, static_cast<int32_t>(below(4)), columns, rows);
            auto drawLayer = [&](const PixelBox* outside) {
                DrawMarked(at, Marked, kMark, outside);
            };
            int state = 0;
            bool moved = false;
            if (layer.Reuse(at, state, below(6) == 0 ? nullptr : &inside, &moved)) {
                if (moved) {
                    ++moves;
                    // Now and then drawn whole over the moved box, as a layer that cannot
                    // list its strips draws it.
                    if (below(5) == 0) {
                        layer.Redrawn();
                        drawLayer(nullptr);
                    } else {
                        drawLayer(&inside.box);
                    }
                    layer.Drawn(state);
                }
            } else {
                drawLayer(nullptr);
                layer.Drawn(state);
            }
            int64_t differing = 0;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c) {
                    const uint32_t fresh = Marked(c + at[0], r + at[1]) ? kMark : ground(c + at[0], r + at[1]);
                    differing += g_rowTable[r][c] != fresh;
                }
            EXPECT_EQ(differing, 0) << "run " << run << ", frame " << frame << ", pan " << dx << " " << dy;
        }
    }
    // Most pans moved the kept pixels.
    EXPECT_GT(moves, runs * 10);
}

// Two kept layers, the second over the first, moved by runs of pans: where the first's moved
// pixels are, by the frame's word, the second's picture before, the second leaves them
// uncompared, but not where a writer between the layers drew (a box fixed to the window,
// which no pan moves), in this frame or the one before. Against both drawn afresh.
TEST_F(KeptLayerTest, ALayerOverAKeptLayerComparesWhereAWriterDrewBetweenThem) {
    constexpr int32_t kWidth = 90, kHeight = 70;
    Open(kWidth, kHeight);
    const int32_t columns = g_bufferMaxX + 1, rows = g_bufferMaxY + 1;
    std::mt19937_64 words(23);
    auto below = [&words](int64_t n) { return static_cast<int64_t>(words() % static_cast<uint64_t>(n)); };
    const int32_t runs = testsupport::RandomCaseCount(12);
    const int64_t provenBefore = g_keptPixelsProven;
    constexpr uint32_t kUpper = 0x00FEDCBA, kWriter = 0x00FF00FF;
    auto upper = [](int64_t x, int64_t y) { return Below(x, y, 91) % 7 == 0; };
    for (int32_t run = 0; run < runs; ++run) {
        KeptLayer<Place, int> lower, over;
        Place at{below(1000) - 500, below(1000) - 500};
        uint32_t seed = 1;
        for (int32_t frame = 0; frame < 60; ++frame) {
            const Place before = at;
            const int64_t kind = below(10);
            const int64_t reach = kind < 7 ? 3 : kind < 8 ? 25 : 0;
            at[0] += below(2 * reach + 1) - reach;
            at[1] += below(2 * reach + 1) - reach;
            if (kind == 9) ++seed;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c) g_rowTable[r][c] = Below(c + at[0], r + at[1], seed);
            const int32_t dx = static_cast<int32_t>(before[0] - at[0]);
            const int32_t dy = static_cast<int32_t>(before[1] - at[1]);
            auto insideOf = [&](int32_t spare) { return Panned(before, dx, dy, spare, columns, rows); };
            // A layer of `marked` pixels in `color`, kept by `layer`.
            auto drawLayer = [&](KeptLayer<Place, int>& layer, const LayerInside<Place>& inside,
                                 auto marked, uint32_t color) {
                ReuseOrDraw(layer, at, at, inside, marked, color);
            };
            drawLayer(lower, insideOf(static_cast<int32_t>(below(4))), Marked, kMark);
            // The writer between the layers: a box fixed to the window, now and then.
            PixelBox written;
            if (below(3) == 0) {
                const int32_t left = static_cast<int32_t>(below(columns)), top = static_cast<int32_t>(below(rows));
                written = {left, top, std::min<int32_t>(columns - 1, left + static_cast<int32_t>(below(20))),
                           std::min<int32_t>(rows - 1, top + static_cast<int32_t>(below(20)))};
                for (int32_t r = written.top; r <= written.bottom; ++r)
                    for (int32_t c = written.left; c <= written.right; ++c) g_rowTable[r][c] = kWriter;
            }
            KeptPicture::NothingDrawnSince(lower.HoldingAfter(), written);
            drawLayer(over, insideOf(static_cast<int32_t>(below(4))), upper, kUpper);
            KeptPicture::NothingDrawnSince(nullptr);
            lower.DrawnOver();
            int64_t differing = 0;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c) {
                    const int64_t x = c + at[0], y = r + at[1];
                    uint32_t fresh = Marked(x, y) ? kMark : Below(x, y, seed);
                    if (c >= written.left && c <= written.right && r >= written.top && r <= written.bottom)
                        fresh = kWriter;
                    if (upper(x, y)) fresh = kUpper;
                    differing += g_rowTable[r][c] != fresh;
                }
            EXPECT_EQ(differing, 0) << "run " << run << ", frame " << frame << ", pan " << dx << " " << dy;
        }
    }
    // Frames left pixels uncompared.
    EXPECT_GT(g_keptPixelsProven, provenBefore);
}

// The first layer over an owed clear, allowed to leave its moved box owed, and a second
// over it moved by the same pans, or not moved (its ground changed), or not drawn at all;
// now and then a writer between them, which pays what is owed before it draws, and a
// frame that clears in another colour. After the frame pays what is left, against the
// layers drawn afresh over the cleared window.
TEST_F(KeptLayerTest, AMovedBoxLeftOwedToTheLayerOverItShowsAsBothDrawnAfresh) {
    constexpr int32_t kWidth = 90, kHeight = 70;
    Open(kWidth, kHeight);
    const int32_t columns = g_bufferMaxX + 1, rows = g_bufferMaxY + 1;
    std::mt19937_64 words(37);
    auto below = [&words](int64_t n) {
        return static_cast<int64_t>(words() % static_cast<uint64_t>(n));
    };
    const int32_t runs = testsupport::RandomCaseCount(12);
    constexpr uint32_t kUpper = 0x00FEDCBA, kWriter = 0x00FF00FF;
    const int64_t provenBefore = g_keptPixelsProven, overBefore = g_keptBoxesWrittenOver;
    // A pan by a pixel or a few (within the kept pictures' spare pixels), farther, or none.
    auto pan = [&below](Place& p, int64_t kind) {
        const int64_t reach = kind < 8 ? 3 : kind < 9 ? 25 : 0;
        for (int64_t& v : p) v += below(2 * reach + 1) - reach;
    };
    for (int32_t run = 0; run < runs; ++run) {
        KeptLayer<Place, int> lower, over;
        uint32_t upperSeed = 1;
        Place at{below(1000) - 500, below(1000) - 500};
        for (int32_t frame = 0; frame < 60; ++frame) {
            const int64_t kind = below(12);
            const Place before = at;
            pan(at, kind);
            if (kind == 10) ++upperSeed;
            const uint32_t clear = kind == 11 ? 0x00202020u : 0x00101010u;
            auto upper = [upperSeed](int64_t x, int64_t y) {
                return Below(x, y, 91 + upperSeed) % 7 == 0;
            };
            // What the frame before left, or anything: the clear is owed.
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c)
                    g_rowTable[r][c] = below(3) == 0 ? Below(c, r, static_cast<uint32_t>(frame))
                                                     : g_rowTable[r][c];
            const int32_t dx = static_cast<int32_t>(before[0] - at[0]);
            const int32_t dy = static_cast<int32_t>(before[1] - at[1]);
            auto drawLayer = [&](KeptLayer<Place, int>& layer, const LayerInside<Place>& inside,
                                 auto marked, uint32_t color, const uint32_t* owedClear,
                                 int64_t ground) {
                // The layer's inputs: the place, and what its pixels follow besides.
                LayerInside<Place> kept = inside;
                kept.kept = {before[0], before[1] + ground};
                ReuseOrDraw(layer, {at[0], at[1] + ground}, at, kept, marked, color, owedClear);
            };
            KeptPicture::MayOweMovedBox(true);
            drawLayer(lower, Panned(before, dx, dy, static_cast<int32_t>(below(4)), columns, rows),
                      Marked, kMark, &clear, 0);
            KeptPicture::MayOweMovedBox(false);
            // The writer between the layers: a box fixed to the window, now and then.
            PixelBox written;
            if (below(4) == 0) {
                const int32_t left = static_cast<int32_t>(below(columns)),
                              top = static_cast<int32_t>(below(rows));
                written = {left, top,
                           std::min<int32_t>(columns - 1, left + static_cast<int32_t>(below(20))),
                           std::min<int32_t>(rows - 1, top + static_cast<int32_t>(below(20)))};
                KeptPicture::PayOwed();
                for (int32_t r = written.top; r <= written.bottom; ++r)
                    for (int32_t c = written.left; c <= written.right; ++c)
                        g_rowTable[r][c] = kWriter;
            }
            const bool upperDrawn = below(8) != 0;
            if (upperDrawn) {
                KeptPicture::NothingDrawnSince(lower.HoldingAfter(), written);
                drawLayer(over,
                          Panned(before, dx, dy, static_cast<int32_t>(below(4)), columns, rows),
                          upper, kUpper, nullptr, int64_t{upperSeed} << 32);
                KeptPicture::NothingDrawnSince(nullptr);
            } else {
                over.Forget();
            }
            KeptPicture::PayOwed();
            lower.DrawnOver();
            int64_t differing = 0;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c) {
                    const int64_t x = c + at[0], y = r + at[1];
                    uint32_t fresh = Marked(x, y) ? kMark : clear;
                    if (c >= written.left && c <= written.right && r >= written.top &&
                        r <= written.bottom)
                        fresh = kWriter;
                    if (upperDrawn && upper(x, y)) fresh = kUpper;
                    differing += g_rowTable[r][c] != fresh;
                }
            EXPECT_EQ(differing, 0)
                << "run " << run << ", frame " << frame << ", pan " << dx << " " << dy;
        }
    }
    EXPECT_GT(g_keptPixelsProven, provenBefore);
    // Boxes were left owed and written over.
    EXPECT_GT(g_keptBoxesWrittenOver - overBefore, runs * 10);
}

}  // namespace

// A hand dragging the view pans it the same way frame after frame, far beyond the kept
// pictures' spare pixels: the lower layer's moved box stays owed to the layer over it every
// frame, each within the spare pixels, and both show as drawn afresh. Pans wider than the
// spare pixels are drawn whole, as drawn afresh as well.
TEST_F(KeptLayerTest, OneWayDragsKeepMovingBothLayersAndShowAsDrawnAfresh) {
    constexpr int32_t kWidth = 90, kHeight = 70;
    Open(kWidth, kHeight);
    const int32_t columns = g_bufferMaxX + 1, rows = g_bufferMaxY + 1;
    constexpr uint32_t kUpper = 0x00FEDCBA, kClear = 0x00101010;
    auto upper = [](int64_t x, int64_t y) { return Below(x, y, 91) % 7 == 0; };
    const struct {
        int32_t dx, dy;
        bool moves;  // every frame after the first moves both layers' pixels
    } drags[] = {{1, 0, true},   {0, 1, true},   {-1, 0, true},   {0, -1, true},
                 {1, 1, true},   {-1, 1, true},  {3, -2, true},   {-2, 3, true},
                 {7, 0, true},   {0, -9, true},  {16, 16, true},  {-16, 5, true},
                 {17, 0, false}, {40, 0, false}, {-33, 35, false}};
    for (const auto& drag : drags) {
        KeptLayer<Place, int> lower, over;
        Place at{-300 + drag.dx, 200 - drag.dy};
        const int64_t owedBefore = g_keptBoxesOwed, overBefore = g_keptBoxesWrittenOver;
        constexpr int32_t kFrames = 45;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            const Place before = at;
            at[0] -= drag.dx;
            at[1] -= drag.dy;
            const LayerInside<Place> inside = Panned(before, drag.dx, drag.dy, 1, columns, rows);
            auto draw = [&](KeptLayer<Place, int>& layer, auto marked, uint32_t color,
                            const uint32_t* owedClear) {
                ReuseOrDraw(layer, at, at, inside, marked, color, owedClear);
            };
            KeptPicture::MayOweMovedBox(true);
            draw(lower, Marked, kMark, &kClear);
            KeptPicture::MayOweMovedBox(false);
            KeptPicture::NothingDrawnSince(lower.HoldingAfter());
            draw(over, upper, kUpper, nullptr);
            KeptPicture::NothingDrawnSince(nullptr);
            KeptPicture::PayOwed();
            lower.DrawnOver();
            int64_t differing = 0;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c) {
                    const int64_t x = c + at[0], y = r + at[1];
                    const uint32_t fresh = upper(x, y) ? kUpper : Marked(x, y) ? kMark : kClear;
                    differing += g_rowTable[r][c] != fresh;
                }
            EXPECT_EQ(differing, 0) << "drag " << drag.dx << " " << drag.dy << ", frame " << frame;
        }
        if (drag.moves) {
            EXPECT_EQ(g_keptBoxesOwed - owedBefore, kFrames - 1) << drag.dx << " " << drag.dy;
            EXPECT_EQ(g_keptBoxesWrittenOver - overBefore, kFrames - 1) << drag.dx << " " << drag.dy;
        }
    }
}
