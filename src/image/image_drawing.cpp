/*
 * Draws the background image slots into the back buffer's 32-bit rows, picking each pixel by
 * nearest-neighbour sampling and merging it by the slot's blend mode. Templates on pixel kind
 * (true colour, 8-bit indexed, 1-bit) and blend give one sampler per pair, chosen once per image.
 * Most placements are walked row by row, mapping only each row's two ends through MapGroundToImage
 * and stepping linearly between; four-corner projective images (positionKnown 4) use a
 * ground-to-image matrix and divide per pixel. DrawBackgroundImages draws overwrite slots, then
 * blended ones, and finally dims the whole buffer.
 */
#include "image/image_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/image_mapping.h"
#include "view/back_buffer.h"
#include "view/raster_primitives.h"
#include "view/view_painter.h"
#include "view/view_state.h"

namespace {

enum Kind { kTrueColor, kIndexed, kMono };

Kind KindOf(const ImageSlot& image) {
    if (image.isMono) return kMono;
    if (image.isIndexed8) return kIndexed;
    return kTrueColor;
}

template <Kind K>
inline uint32_t Texel(const uint8_t* row, int32_t column, MonoPixels mono) {
    if constexpr (K == kMono) {
        // 1-bit rows pack the leftmost column in the high bit; set bits take the fore colour,
        // clear bits the back colour. Indexed pixels go through g_bgImagePalette; true-colour
        // pixels are read as four bytes.
        return (row[column >> 3] >> (7 - (column & 7)) & 1) ? mono.fore : mono.back;
    } else if constexpr (K == kIndexed) {
        return g_bgImagePalette[row[column]];
    } else {
        uint32_t c;
        std::memcpy(&c, row + size_t(column) * 4, 4);
        return c;
    }
}

// Half-transparent has two forms: the exact average (rows wholly inside the image) and
// the cheaper one that drops each channel's low bit first (everywhere else).
enum Blend { kOverwrite = 1, kBlackLines = 2, kWhiteLines = 3, kHalfExact = 4, kHalfShifted = 5 };

template <Blend B>
inline uint32_t Mix(uint32_t p, uint32_t c) {
    if constexpr (B == kOverwrite) return c;
    // Black lines keeps what is dark in either pixel, white lines what is light in either.
    if constexpr (B == kBlackLines) return p & c;
    if constexpr (B == kWhiteLines) return p | c;
    // Exact per-channel average without carries crossing channels: p = 3, c = 1 gives 1 + (2 >> 1)
    // = 2. The shifted form halves first and gives 1 + 0 = 1, one lower.
    if constexpr (B == kHalfExact) return (p & c) + (((p ^ c) & 0xFEFEFEu) >> 1);
    return ((p >> 1) & 0x7F7F7Fu) + ((c >> 1) & 0x7F7F7Fu);
}

struct RowRun {
    const uint8_t* pixels;
    int32_t stride, width, height;
};

template <Kind K, Blend B>
void SampleRowInside(uint32_t* out, int32_t count, double x, double y, double dx, double dy, const RowRun& im,
                     MonoPixels mono) {
    // Every sample is inside: step in 32.32 fixed point.
    constexpr double kOne = 4294967296.0;
    // The 0.5 turns truncation into rounding; positions stay non-negative here, so the shift by 32
    // is the floor. A sample at x = 9.6 reads pixel 10.
    int64_t fx = static_cast<int64_t>((x + 0.5) * kOne), fy = static_cast<int64_t>((y + 0.5) * kOne);
    const int64_t fdx = static_cast<int64_t>(dx * kOne), fdy = static_cast<int64_t>(dy * kOne);
    for (int32_t j = 0; j < count; ++j, fx += fdx, fy += fdy) {
        const int32_t c = static_cast<int32_t>(fx >> 32), r = static_cast<int32_t>(fy >> 32);
        out[j] = Mix<B>(out[j], Texel<K>(im.pixels + size_t(r) * im.stride, c, mono));
    }
}

template <Kind K, Blend B>
void SampleRowTested(uint32_t* out, int32_t count, double x, double y, double dx, double dy, const RowRun& im,
                     MonoPixels mono) {
    for (int32_t j = 0; j < count; ++j, x += dx, y += dy) {
        // Same rounding as the fixed-point path, but each sample is tested; one outside the image
        // leaves the target pixel unchanged.
        const double cx = std::floor(x + 0.5), cy = std::floor(y + 0.5);
        if (!(cx >= 0 && cx < im.width && cy >= 0 && cy < im.height)) continue;
        const int32_t c = static_cast<int32_t>(cx), r = static_cast<int32_t>(cy);
        out[j] = Mix<B>(out[j], Texel<K>(im.pixels + size_t(r) * im.stride, c, mono));
    }
}

using RowSampler = void (*)(uint32_t*, int32_t, double, double, double, double, const RowRun&, MonoPixels);

template <Kind K>
RowSampler PickSampler(int32_t mode, bool inside) {
    switch (mode) {
    // Modes 1 to 3 map one to one; any other mode is half-transparent, exact only for rows wholly
    // inside.
    case 1: return inside ? SampleRowInside<K, kOverwrite> : SampleRowTested<K, kOverwrite>;
    case 2: return inside ? SampleRowInside<K, kBlackLines> : SampleRowTested<K, kBlackLines>;
    case 3: return inside ? SampleRowInside<K, kWhiteLines> : SampleRowTested<K, kWhiteLines>;
    default: return inside ? SampleRowInside<K, kHalfExact> : SampleRowTested<K, kHalfShifted>;
    }
}

RowSampler PickSampler(Kind kind, int32_t mode, bool inside) {
    switch (kind) {
    case kMono: return PickSampler<kMono>(mode, inside);
    case kIndexed: return PickSampler<kIndexed>(mode, inside);
    default: return PickSampler<kTrueColor>(mode, inside);
    }
}

// Projective spans: (U, V, Wh) are linear in the screen, u = U / Wh and v = V / Wh.
template <Kind K, Blend B>
void FillSpan(uint32_t* out, int32_t count, double U, double V, double Wh, double dU, double dV, double dW,
              double sign, const RowRun& im, MonoPixels mono) {
    for (int32_t j = 0; j < count; ++j, U += dU, V += dV, Wh += dW) {
        // A weight of the wrong sign, zero or NaN lies beyond the horizon and is skipped.
        if (!(Wh * sign > 0)) continue;
        const double u = U / Wh, v = V / Wh;
        if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) continue;
        // The clamp to the last column and row guards against u or v rounding up to the far edge.
        const int32_t c = std::min(static_cast<int32_t>(u * im.width), im.width - 1);
        const int32_t r = std::min(static_cast<int32_t>(v * im.height), im.height - 1);
        out[j] = Mix<B>(out[j], Texel<K>(im.pixels + size_t(r) * im.stride, c, mono));
    }
}

using SpanFiller = void (*)(uint32_t*, int32_t, double, double, double, double, double, double, double,
                            const RowRun&, MonoPixels);

template <Kind K>
SpanFiller PickFiller(int32_t mode) {
    switch (mode) {
    case 1: return FillSpan<K, kOverwrite>;
    case 2: return FillSpan<K, kBlackLines>;
    case 3: return FillSpan<K, kWhiteLines>;
    // Projective spans always use the shifted half blend.
    default: return FillSpan<K, kHalfShifted>;
    }
}

SpanFiller PickFiller(Kind kind, int32_t mode) {
    switch (kind) {
    case kMono: return PickFiller<kMono>(mode);
    case kIndexed: return PickFiller<kIndexed>(mode);
    default: return PickFiller<kTrueColor>(mode);
    }
}

// Ground to image fractions of the quadrilateral UL, UR, LL, LR as a 3 x 3 matrix acting on
// (east, north, 1); false when the corners are degenerate.
bool GroundToImageMatrix(const ImageSlot& image, double m[3][3]) {
    const double* p0 = image.corners[2];  // LL at (0, 0)
    const double* p1 = image.corners[3];  // LR at (1, 0)
    const double* p2 = image.corners[1];  // UR at (1, 1)
    const double* p3 = image.corners[0];  // UL at (0, 1)
    // sx and sy are both zero exactly when the corners form a parallelogram; g and h then stay 0
    // and the map is affine.
    const double sx = p0[0] - p1[0] + p2[0] - p3[0], sy = p0[1] - p1[1] + p2[1] - p3[1];
    double a, b, c, d, e, f, g = 0, h = 0;
    const double dx1 = p1[0] - p2[0], dx2 = p3[0] - p2[0], dy1 = p1[1] - p2[1], dy2 = p3[1] - p2[1];
    const double den = dx1 * dy2 - dx2 * dy1;
    if (sx != 0 || sy != 0) {
        if (den == 0) return false;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
    }
    // The forward map takes unit-square fractions (u, v) to ground as ((a u + b v + c) / w, (d u +
    // e v + f) / w) with w = g u + h v + 1.
    a = p1[0] - p0[0] + g * p1[0];
    b = p3[0] - p0[0] + h * p3[0];
    c = p0[0];
    d = p1[1] - p0[1] + g * p1[1];
    e = p3[1] - p0[1] + h * p3[1];
    f = p0[1];
    // Inverse up to scale: the adjugate of [[a b c] [d e f] [g h 1]].
    m[0][0] = e - f * h;
    m[0][1] = c * h - b;
    m[0][2] = b * f - c * e;
    m[1][0] = f * g - d;
    m[1][1] = a - c * g;
    m[1][2] = c * d - a * f;
    m[2][0] = d * h - e * g;
    m[2][1] = b * g - a * h;
    m[2][2] = a * e - b * d;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m[i][j])) return false;
    // Also false when the weight row is all zero, since every sample would then have zero weight.
    return m[2][2] != 0 || m[2][0] != 0 || m[2][1] != 0;
}

}  // namespace

void DrawImageByRows(ImageSlot& image, int32_t mode, const ImageDrawTarget& t, MonoPixels mono) {
    if (!image.pixels || image.width <= 0 || image.height <= 0 || t.scale <= 0) return;
    // viewWindow stores the view's ground bounds as west, north, east, south.
    const double hx = (t.maxX / 2) / t.scale, hy = (t.maxY / 2) / t.scale;
    const double west = t.centerEast - hx, east = t.centerEast + hx;
    const double north = t.centerNorth + hy, south = t.centerNorth - hy;
    image.viewWindow[0] = west;
    image.viewWindow[1] = north;
    image.viewWindow[2] = east;
    image.viewWindow[3] = south;

    // A stored stride of 0 or less is replaced by the one ImageRowStride derives.
    const RowRun run{image.pixels, image.stride > 0 ? image.stride : ImageRowStride(image), image.width,
                     image.height};
    const Kind kind = KindOf(image);
    const RowSampler inside = PickSampler(kind, mode, true), tested = PickSampler(kind, mode, false);
    const int32_t columns = t.maxX + 1;
    const double w = image.width, h = image.height;
    // True when a position is at least one pixel inside both image edges: for width 100, 1 ≤ x <
    // 99. When both ends of a row pass on both axes, every step between does too, so the
    // fixed-point sampler runs without tests.
    auto within = [](double value, int32_t limit) {
        return value >= 1 && value < limit - 1 && std::trunc(value) <= limit - 2;
    };
    // Each sample shows the ground at the middle of its pixel as the plan places points: the
    // places whose offsets from the view's centre pixel, (y - centre) scale, round down to
    // the column (rows alike). Spreading the half sides over the columns drifted a pixel
    // across the view.
    const int32_t vx = t.maxX / 2, vy = t.maxY / 2;
    // Example: scale 2 and maxX 799 give vx 399 and 800 columns; first is 199.25 west of the
    // centre and past 200.75 east, 400 ground units apart, so each column steps half a unit.
    const double first = t.centerEast + (0.5 - vx) / t.scale, past = t.centerEast + (columns + 0.5 - vx) / t.scale;
    for (int32_t r = 0; r <= t.maxY; ++r) {
        const double n = t.centerNorth + (r - vy + 0.5) / t.scale;
        double u0, v0, u1, v1;
        MapGroundToImage(image, first, n, u0, v0);
        MapGroundToImage(image, past, n, u1, v1);
        // Subtracting 0.5 matches the samplers' +0.5 and floor, so a column reads pixel floor(u ×
        // width).
        const double x0 = u0 * w - 0.5, y0 = v0 * h - 0.5, x1 = u1 * w - 0.5, y1 = v1 * h - 0.5;
        // Only the row's two ends are mapped; the columns between are interpolated linearly.
        const double dx = (x1 - x0) / columns, dy = (y1 - y0) / columns;
        const bool in = within(x0, image.width) && within(x1, image.width) && within(y0, image.height) &&
                        within(y1, image.height);
        (in ? inside : tested)(t.rows[r], columns, x0, y0, dx, dy, run, mono);
    }
}

bool DrawProjectiveImage(ImageSlot& image, int32_t mode, const ImageDrawTarget& t, MonoPixels mono) {
    if (!image.pixels || image.width <= 0 || image.height <= 0 || t.scale <= 0) return false;
    // Here the centre sits at (maxX + 1) / 2, so pixel j's ground east is centerEast + (j + 0.5 −
    // ox) / scale.
    const double ox = (t.maxX + 1) / 2.0, oy = (t.maxY + 1) / 2.0;
    image.viewWindow[0] = t.centerEast - ox / t.scale;
    image.viewWindow[1] = t.centerNorth + oy / t.scale;
    image.viewWindow[2] = t.centerEast + ox / t.scale;
    image.viewWindow[3] = t.centerNorth - oy / t.scale;

    double m[3][3];
    if (!GroundToImageMatrix(image, m)) return false;
    // Screen box of the four corners; rows grow northward, so top is the largest row. Corner
    // positions are clamped to ±1e9 before conversion.
    int32_t top = INT32_MIN, bottom = INT32_MAX, left = INT32_MAX, right = INT32_MIN;
    double cornerE = 0, cornerN = 0;
    for (const auto& c : image.corners) {
        const double col = (c[0] - t.centerEast) * t.scale + ox, row = (c[1] - t.centerNorth) * t.scale + oy;
        if (!std::isfinite(col) || !std::isfinite(row)) return false;
        const int32_t ci = static_cast<int32_t>(std::clamp(std::trunc(col), -1e9, 1e9));
        const int32_t ri = static_cast<int32_t>(std::clamp(std::trunc(row), -1e9, 1e9));
        top = std::max(top, ri);
        bottom = std::min(bottom, ri);
        left = std::min(left, ci);
        right = std::max(right, ci);
        cornerE += c[0] / 4;
        cornerN += c[1] / 4;
    }
    // An image less than two rows high on screen is not drawn; the box is then clipped to the
    // buffer.
    if (top - bottom <= 1) return false;
    bottom = std::max(bottom, 0);
    top = std::min(top, t.maxY);
    left = std::max(left, 0);
    right = std::min(right, t.maxX);
    if (bottom > top || left > right) return false;

    // The homogeneous weight keeps one sign inside the quadrilateral; the other sign is
    // beyond its horizon.
    const double sign = m[2][0] * cornerE + m[2][1] * cornerN + m[2][2] > 0 ? 1.0 : -1.0;
    const RowRun run{image.pixels, image.stride > 0 ? image.stride : ImageRowStride(image), image.width,
                     image.height};
    const SpanFiller fill = PickFiller(KindOf(image), mode);
    // Sample at pixel centres: ground east = cE + (j + 0.5 - ox) / scale.
    const double de = 1 / t.scale;
    // Per column the homogeneous coordinates change by the matrix's first column times one pixel
    // in ground units; each row starts at the box's left column.
    const double dU = m[0][0] * de, dV = m[1][0] * de, dW = m[2][0] * de;
    const double e0 = t.centerEast + (left + 0.5 - ox) / t.scale;
    for (int32_t r = bottom; r <= top; ++r) {
        const double n = t.centerNorth + (r + 0.5 - oy) / t.scale;
        const double U = m[0][0] * e0 + m[0][1] * n + m[0][2];
        const double V = m[1][0] * e0 + m[1][1] * n + m[1][2];
        const double W = m[2][0] * e0 + m[2][1] * n + m[2][2];
        // Box pixels outside the quadrilateral are rejected by FillSpan's fraction test.
        fill(t.rows[r] + left, right - left + 1, U, V, W, dU, dV, dW, sign, run, mono);
    }
    return true;
}

void DrawImageIntoTarget(ImageSlot& image, int32_t mode, const ImageDrawTarget& target, MonoPixels mono,
                         double extentEast, double extentNorth, double extentSize) {
    // Modes outside overwrite to half-transparent, hidden among them, draw nothing.
    if (mode < BLEND_OVERWRITE || mode > BLEND_HALF_TRANSPARENT || !image.loaded || !image.pixels) return;
    if (image.positionKnown == 0) {
        // An image without a position is shown only in overwrite mode, centred on the extents at
        // 90% of their size with its aspect kept: ratio 2 on extent 100 gives half sides 45 and
        // 22.5. These corners are written into the slot.
        if (mode != BLEND_OVERWRITE || image.height <= 0) return;
        const double ratio = double(image.width) / image.height;
        const double sx = ratio > 1 ? 1 : ratio, sy = ratio > 1 ? 1 / ratio : 1;
        const double hw = extentSize * sx * 0.45, hh = extentSize * sy * 0.45;
        const double e = extentEast, n = extentNorth;
        const double corners[4][2] = {{e - hw, n + hh}, {e + hw, n + hh}, {e - hw, n - hh}, {e + hw, n - hh}};
        std::memcpy(image.corners, corners, sizeof corners);
        image.edgeLengths[0] = image.edgeLengths[1] = 2 * hw;
        image.edgeLengths[2] = image.edgeLengths[3] = 2 * hh;
        image.mapping.projectiveKind = 0;
        DrawImageByRows(image, mode, target, mono);
        return;
    }
    // positionKnown 4 takes the projective path; every other value takes the row path.
    if (image.positionKnown == 4) {
        DrawProjectiveImage(image, mode, target, mono);
        return;
    }
    // Overwrite clears projectiveKind before the row path; other modes keep it.
    if (mode == BLEND_OVERWRITE) image.mapping.projectiveKind = 0;
    DrawImageByRows(image, mode, target, mono);
}

void ApplyImageBrightness(uint32_t* const* rows, int32_t width, int32_t height, int32_t percent) {
    // Percent of 100 or more, or negative, leaves the rows unchanged.
    if (percent >= 100 || percent < 0 || !rows) return;
    uint32_t table[256];
    // Each channel is scaled by percent / 100 through a table: at 50, 200 becomes 100. The top
    // byte is kept.
    for (uint32_t i = 0; i < 256; ++i) table[i] = std::min<uint32_t>(255, i * uint32_t(percent) / 100);
    for (int32_t r = 0; r < height; ++r) {
        uint32_t* row = rows[r];
        for (int32_t j = 0; j < width; ++j) {
            const uint32_t p = row[j];
            row[j] = (p & 0xFF000000u) | table[p >> 16 & 0xFF] << 16 | table[p >> 8 & 0xFF] << 8 | table[p & 0xFF];
        }
    }
}

void ApplyImageBrightness(int32_t percent) {
    const BitmapInfoHeader* header = BackBufferHeader();
    if (!header || g_rowTable.empty()) return;
    // Rows past the row table are left alone.
    const int32_t height = std::min<int32_t>(header->biHeight, int32_t(g_rowTable.size()));
    ApplyImageBrightness(g_rowTable.data(), header->biWidth, height, percent);
}

namespace {
uint32_t PaletteColorRef(int index) {
    if (!g_drawBitmapInfo) return 0;
    const RgbQuad& q = g_drawBitmapInfo->colors[index];
    // Packs the palette entry with red in the low byte.
    return uint32_t(q.red) | uint32_t(q.green) << 8 | uint32_t(q.blue) << 16;
}
}  // namespace

void DrawBackgroundImages() {
    if (!g_backBufferPixels || g_rowTable.empty()) return;
    // The main image's drawing colours are the palette's image entries, which the user
    // may have changed since it was loaded.
    if (g_drawBitmapInfo) {
        g_bgImage.colorLow = PaletteColorRef(80);
        g_bgImage.colorHigh = PaletteColorRef(240);
    }
    // Slot 0 gets the current main image before drawing, and LoadMainImageSlot copies it back
    // afterwards.
    SaveMainImageSlot();

    const ImageDrawTarget target{g_rowTable.data(), g_bufferMaxX, g_bufferMaxY, g_viewCenterY, g_viewCenterX,
                                 g_viewScale};
    auto drawSlot = [&](int32_t k, MonoPixels mono) {
        ImageSlot& slot = g_imageSlots[k];
        // Each slot's pixels come from locking its handle at draw time.
        slot.pixels = g_imageSlotHandles[k].Lock();
        DrawImageIntoTarget(slot, slot.blendMode, target, mono, g_extentCenterY, g_extentCenterX, g_extentSize);
    };
    bool anyImage = false;
    // Overwrite images first: set bits of 1-bit images are black there.
    for (int32_t k = IMAGE_SLOT_COUNT - 1; k >= 0; --k) {
        if (g_imageSlotHandles[k].Empty()) continue;
        anyImage = true;
        if (g_imageSlots[k].blendMode == BLEND_OVERWRITE) drawSlot(k, {0, SwapRedBlue(g_imageSlots[k].colorLow)});
    }
    for (int32_t k = IMAGE_SLOT_COUNT - 1; k >= 0; --k) {
        if (g_imageSlotHandles[k].Empty()) continue;
        const int32_t mode = g_imageSlots[k].blendMode;
        // Blended slots follow in a second pass over what the overwrite slots left.
        if (mode >= BLEND_BLACK_LINES && mode <= BLEND_HALF_TRANSPARENT)
            drawSlot(k, {SwapRedBlue(g_imageSlots[k].colorHigh), SwapRedBlue(g_imageSlots[k].colorLow)});
    }
    LoadMainImageSlot();

    if (g_imageBrightness < 100) {
        // With no image in any slot the dimming setting returns to 100, so the call then does
        // nothing.
        if (!anyImage) g_imageBrightness = 100;
        ApplyImageBrightness(g_imageBrightness);
    }
}

void InstallBackgroundImageLayer() {
    g_painterLayers.backgroundImages = [] {
        // The gate is the main image's mode only, so hiding the main image skips every slot.
        if (g_bgImage.blendMode != BLEND_HIDDEN) DrawBackgroundImages();
    };
}
