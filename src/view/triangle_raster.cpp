/*
 * A scanline rasteriser for triangles and lines over a depth buffer that holds the float bits of
 * 1/z, where the larger value is nearer. InitTriangleRaster must run first: it sizes the frustum,
 * the depth block, the per-row span table and the mono shade table, and takes the background image
 * as the texture. DrawTriangle3D and DrawScreenTriangle drop back faces, sort the corners by row
 * and walk the three edges into the left and right ends of each span row. A span routine, picked
 * by EnsureSpanRoutines from the span kind, the lighting and the texture format, then fills each
 * row between its ends, testing depth pixel by pixel. DrawInRowBands splits a draw into bands of
 * rows on several threads; each thread has its own span table, band limits and routine choice.
 */
#include "view/triangle_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "image/image_slot.h"
#include "model/mapped_allocator.h"
#include "view/back_buffer.h"
#include "view/raster_primitives.h"
#include "view/triangle_raster_internal.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The half extents of the view at unit distance and the factor from them to pixels, all set by
// SetRasterFrustum.
double g_halfWidth = 0;
double g_halfHeight = 0;
double g_projScale = 0;
int32_t g_projCenterX = 0;
int32_t g_projCenterY = 0;
// The raster's size in pixels: the window's size, cut to what the back buffer holds.
int32_t g_rasterWidth = 0;
int32_t g_rasterHeight = 0;
double g_viewAngle = 0;

// One entry per window row plus one, each holding the left and right ends of the current
// triangle's span on that row. It is per thread so that bands drawn at once do not write over each
// other's ends.
thread_local std::vector<SpanRow> g_spanRows;

// The background image as LockRasterTexture found it; a null pixel pointer makes every texture
// span routine return without drawing.
const uint8_t* g_texturePixels = nullptr;
int32_t g_textureWidth = 0;
int32_t g_textureHeight = 0;
int32_t g_textureStride = 0;
int32_t g_textureMono = 0;
int32_t g_textureIndexed8 = 0;

// The current triangle's colour and its shade word. Bits 8..13 of the shade word pick the shade
// level, so 0x3F00 gives level 63.
thread_local uint32_t g_triangleColor = 0;
thread_local int32_t g_triangleShade = 0x3F00;
// Non-zero selects the shaded texture routines and passes Gouraud colours through the shade table.
int32_t g_lightingOn = 0;
// An offset added to z before it becomes 1/z in DepthW, used only while g_depthBiasOn is set.
double g_depthBias = 0;
int32_t g_depthBiasOn = 0;

// Per shade level, the mono foreground and background colours scaled by (level + 16) / 79.5,
// filled by InitTriangleRaster.
uint32_t g_monoShadeTable[64][2];

// The routines this thread's triangles call for affine and perspective spans. g_forceAffine makes
// DrawInside use the affine path even for deep triangles.
thread_local SpanRoutine g_spanAffine = SpanFlat;
thread_local SpanRoutine g_spanPerspective = SpanFlat;
thread_local int32_t g_forceAffine = 0;
// On, an edge of one row goes through WalkOneRowEdge, which writes the same values WalkRowsT
// would; only the speed differs.
bool g_shortEdgeRows = true;

namespace {
// The depth-buffer block, kept across frames of one size.
// On huge pages, since a frame tests and writes its rows a few words here and there.
std::vector<uint32_t, record_block::MappedAllocator<uint32_t>> g_depthBlock;
// The size the depth block was allocated for; 0 when there is no block.
int32_t g_depthBlockWidth = 0;
int32_t g_depthBlockHeight = 0;

// 512.5 in 16.16: the nearest vertex's normalised 1/z.
constexpr int32_t kDepthFixedNear = 0x2008000;

// The rows this thread writes pixels to (DrawInRowBands).
thread_local int32_t g_bandFirst = INT32_MIN;
// INT32_MIN and INT32_MAX mean no band, so every row is this thread's.
thread_local int32_t g_bandLast = INT32_MAX;
}  // namespace

namespace raster_internal {

int32_t RoundToInt(float f) {
#if defined(__SSE2__)
    // Nearest, ties to even; out of range and NaN give INT32_MIN, which no table takes.
    return _mm_cvtss_si32(_mm_set_ss(f));
#else
    // NaN fails both comparisons, so it also gives INT32_MIN, as the SSE conversion does.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(f));
#endif
}

int32_t RoundDiv(int64_t num, int64_t den) {
    // floor(num / den + 1/2) for den > 0, in exact integers so that two edges through
    // the same rows keep their order after rounding.
    const int64_t a = 2 * num + den;
    const int64_t b = 2 * den;
    int64_t q = a / b;
    // C++ division truncates toward zero; this step turns it into floor. For example, num -2 and
    // den 3 give a = -1 and b = 6; a / b is 0 and is lowered to -1, which is floor(-0.67 + 0.5).
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int32_t>(q);
}

// k is b's weight out of 256. Red and blue are mixed together in one word and green apart. Since
// ka + kb is 256, each lane's sum stays within its 16 bits. For example, a = 0x0000FF, b = 0 and k
// = 128 give 0x7F. The top byte comes out zero, except when a equals b, which is returned whole.
uint32_t MixColor(uint32_t a, uint32_t b, int32_t k) {
    if (a == b) return a;
    k = std::clamp(k, 0, 256);
    const uint32_t ka = static_cast<uint32_t>(256 - k);
    const uint32_t kb = static_cast<uint32_t>(k);
    const uint32_t rb = (((a & 0xFF00FF) * ka + (b & 0xFF00FF) * kb) >> 8) & 0xFF00FF;
    const uint32_t g = (((a & 0x00FF00) * ka + (b & 0x00FF00) * kb) >> 8) & 0x00FF00;
    return rb | g;
}

// The depth value of a vertex. The bias may move z, but never below 1e-6, so the reciprocal stays
// finite and positive.
float DepthW(double z) {
    if (g_depthBiasOn) z = std::max(z + g_depthBias, 1e-6);
    return static_cast<float>(1.0 / z);
}

// Writes one row, k of n, of the edge a -> b into the right or left end of that row. The column is
// a.sx + RoundDiv(k * dx, n), as WalkRowsT carries it. With perspective, depthFixed steps linearly
// and u, v are scaled through the reciprocal table at its integer part.
void WriteEdgeRow(const EdgePoint& a, const EdgePoint& b, int32_t k, int32_t n, bool right,
                  bool perspective, float zNear, bool keepOuter) {
    const int32_t row = a.sy + k;
    // Rows outside the span table are not written.
    if (row < 0 || row >= static_cast<int32_t>(g_spanRows.size())) return;
    SpanRow& spanRow = g_spanRows[row];
    SpanEnd& e = right ? spanRow.right : spanRow.left;
    int32_t x;
    float w, u, v;
    int32_t depthFixed = a.depthFixed;
    uint32_t color = a.color;
    // An edge with no rows: the row takes a's values unchanged.
    if (n <= 0) {
        x = a.sx;
        w = a.w;
        u = a.u;
        v = a.v;
    } else {
        x = a.sx + RoundDiv(int64_t{k} * (b.sx - a.sx), n);
        const float fk = static_cast<float>(k);
        const float fn = static_cast<float>(n);
        w = a.w + (b.w - a.w) / fn * fk;
        if (perspective) {
            const int32_t step = RoundToInt(static_cast<float>(b.depthFixed - a.depthFixed) / fn);
            depthFixed = a.depthFixed + step * k;
            const float rB = zNear * b.invZ;
            const int32_t index = std::clamp(depthFixed >> 16, 0, 513);
            const float r = g_reciprocalTable[index].reciprocal;
            u = a.u + (b.u - a.u) / fn * rB * fk * r;
            v = a.v + (b.v - a.v) / fn * rB * fk * r;
        } else {
            u = a.u + (b.u - a.u) / fn * fk;
            v = a.v + (b.v - a.v) / fn * fk;
        }
        if (a.color != b.color) {
            // The weight is 16.16 per row, brought to 0..256 for MixColor. For example, n = 4 and
            // k = 1 give 16384 >> 8 = 64, a quarter of b's colour.
            const int32_t weight = RoundToInt(65536.0f / fn) * k;
            color = MixColor(a.color, b.color, weight >> 8);
        }
    }
    if (keepOuter && e.spare == 1.0f) {
        // The row already has this chain's end: the outer column stays.
        if (right ? x <= e.x : x >= e.x) return;
    }
    e.x = x;
    e.w = w;
    e.u = u;
    e.v = v;
    e.depthFixed = depthFixed;
    e.color = color;
    // spare at 1 marks the end as written, which is what keepOuter checks on the next call.
    e.spare = 1.0f;
}

// The projected position times g_projScale, cut by TruncToRaster with kScreenReach, and offset by
// the window's centre.
int32_t ScreenColumn(double px) {
    return TruncToRaster(g_projScale * px, kScreenReach) + g_projCenterX;
}

int32_t ScreenRow(double py) {
    return TruncToRaster(g_projScale * py, kScreenReach) + g_projCenterY;
}

// The ratio truncated to an integer by TruncToRaster, used as a 16.16 depth.
int32_t DepthFixed(float ratio) { return TruncToRaster(static_cast<double>(ratio)); }

bool FiniteVertex(const RasterVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Clips the rows to the raster. Without a depth buffer nothing is filled, so a failed allocation
// in InitTriangleRaster makes every draw do nothing.
void CallSpans(SpanRoutine routine, int32_t firstRow, int32_t lastRow) {
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, g_rasterHeight - 1);
    if (firstRow > lastRow || g_zBuffer == nullptr) return;
    routine(firstRow, lastRow);
}

}  // namespace raster_internal

using namespace raster_internal;

// t runs 0..1 and is mapped to a weight of 0..256; for example, t = 0.25 gives 64.
uint32_t LerpColor(uint32_t a, uint32_t b, float t) {
    if (a == b) return a;
    return MixColor(a, b, RoundToInt(t * 256.0f));
}

// The longer window side gets half the tangent of the view angle and the shorter side its share by
// the aspect ratio. For example, 800 × 600 at 45° gives t = 0.5, g_halfHeight = 0.375 and
// g_projScale = 800, so px = 0.5 lands 400 columns right of the centre at 400.
void SetRasterFrustum(double viewAngleDeg, int32_t width, int32_t height) {
    g_viewAngle = std::clamp(viewAngleDeg, 0.01, 60.0);
    const double t = 0.5 * std::tan(g_viewAngle * M_PI / 180.0);
    if (width > height) {
        g_halfWidth = t;
        g_halfHeight = t * height / width;
        g_projScale = width / g_halfWidth * 0.5;
    } else {
        g_halfHeight = t;
        g_halfWidth = t * width / height;
        g_projScale = height / g_halfHeight * 0.5;
    }
    g_projCenterX = width / 2;
    g_projCenterY = height / 2;
}

// Copies the background image's pointer, size, format and row stride into the texture globals.
// With no usable image it clears them all.
void LockRasterTexture() {
    const ImageSlot& image = g_bgImage;
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) {
        g_texturePixels = nullptr;
        g_textureWidth = g_textureHeight = g_textureStride = 0;
        g_textureMono = g_textureIndexed8 = 0;
        return;
    }
    g_texturePixels = image.pixels;
    g_textureWidth = image.width;
    g_textureHeight = image.height;
    g_textureMono = image.isMono ? 1 : 0;
    g_textureIndexed8 = image.isIndexed8 ? 1 : 0;
    g_textureStride = ImageRowStride(image);
}

// Returns -1 for a window under 16 pixels on either side, or for a view angle below 0.1 or NaN. It
// returns 1 when there is both a back buffer and a texture, and 0 otherwise.
int32_t InitTriangleRaster(double viewAngleDeg, int32_t width, int32_t height) {
    if (width < 16 || height < 16 || !(viewAngleDeg >= 0.1)) return -1;

    // The depth buffer, the span rows and the frustum follow the real window; only a
    // window larger than the back buffer is cut to what the buffer holds.
    if (g_backBufferStride > 0) width = std::min(width, g_backBufferStride / 4);
    // The window is only ever cut to the buffer, never enlarged.
    if (!g_rowTable.empty()) height = std::min(height, static_cast<int32_t>(g_rowTable.size()));

    g_rasterWidth = width;
    g_rasterHeight = height;
    SetRasterFrustum(viewAngleDeg, width, height);

    // The block is reallocated only when the size changes. If the allocation fails, no block is
    // kept and g_zBuffer stays null.
    if (g_depthBlock.empty() || width != g_depthBlockWidth || height != g_depthBlockHeight) {
        g_depthBlock = {};
        g_depthBlockWidth = g_depthBlockHeight = 0;
        try {
            g_depthBlock.resize(static_cast<size_t>(width) * height);
            g_depthBlockWidth = width;
            g_depthBlockHeight = height;
        } catch (const std::bad_alloc&) {
            g_depthBlock = {};
        }
    }
    g_zBuffer = g_depthBlock.empty() ? nullptr : g_depthBlock.data();
    g_zBufferStride = 4 * width;
    // Zero is the bit pattern of 0.0f, below every positive 1/z, so the first triangle at each
    // pixel passes the depth test.
    if (g_zBuffer) std::memset(g_zBuffer, 0, static_cast<size_t>(width) * height * 4);

    LockRasterTexture();

    // The extra entry at row height lets a bottom corner on that row still be written. CallSpans
    // never fills it, since it stops at g_rasterHeight - 1. Rows past g_rowTable get a null
    // pointer, which the span routines skip.
    g_spanRows.assign(static_cast<size_t>(height) + 1, SpanRow{});
    for (int32_t r = 0; r <= height; ++r) {
        uint32_t* row = r < static_cast<int32_t>(g_rowTable.size()) ? g_rowTable[r] : nullptr;
        g_spanRows[r].left.row = row;
        g_spanRows[r].right.row = row;
    }

    // For example, level 63 scales by 79 / 79.5, about 0.99, and level 0 by about 0.20. Each
    // channel is truncated.
    for (int i = 0; i < 64; ++i) {
        const double f = (i + 16) / 79.5;
        auto scale = [f](uint32_t c) {
            const uint32_t r = static_cast<uint32_t>(((c >> 16) & 0xFF) * f);
            const uint32_t g = static_cast<uint32_t>(((c >> 8) & 0xFF) * f);
            const uint32_t b = static_cast<uint32_t>((c & 0xFF) * f);
            return r << 16 | g << 8 | b;
        };
        g_monoShadeTable[i][0] = scale(g_monoForeColor);
        g_monoShadeTable[i][1] = scale(g_monoBackColor);
    }

    // The bit of value 2 in g_rasterStatus is set exactly while there is no depth buffer.
    if (g_zBuffer)
        g_rasterStatus &= ~2;
    else
        g_rasterStatus |= 2;
    const bool haveBuffer = !g_rowTable.empty() && g_rowTable[0] != nullptr;
    return haveBuffer && g_texturePixels != nullptr ? 1 : 0;
}

// Drops the frame's pointers but keeps the depth block, for LastFrameDepth and for the next frame
// of the same size.
void EndTriangleRaster() {
    g_texturePixels = nullptr;
    g_zBuffer = nullptr;
}

void FreeTriangleRasterBlocks() {
    EndTriangleRaster();
    g_depthBlock = {};
    g_depthBlockWidth = g_depthBlockHeight = 0;
}

// The last frame's depth as the float bits of 1/z, 0 where nothing was drawn. It is null after
// FreeTriangleRasterBlocks or a failed allocation.
const uint32_t* LastFrameDepth() { return g_depthBlock.empty() ? nullptr : g_depthBlock.data(); }

namespace {

EdgePoint ToEdgePoint(const RasterVertex& v) {
    return EdgePoint{v.sx, v.sy, v.w, v.u, v.v, static_cast<float>(v.invZ), v.depthFixed, v.color};
}
// A screen corner has no depth of its own here; SetUpTriangle fills it in when it draws with
// perspective.
EdgePoint ToEdgePoint(const ScreenCorner& v) {
    return EdgePoint{v.sx, v.sy, v.w, v.u, v.v, static_cast<float>(v.invZ), 0, v.color};
}

int64_t FloorDiv(int64_t a, int64_t b) {
    // Within 32 bits, as the edges of a triangle on the window are, the division is
    // cheaper; the quotient is rounded down without a branch.
    if (a == static_cast<int32_t>(a) && b == static_cast<int32_t>(b)) {
        const int32_t a32 = static_cast<int32_t>(a), b32 = static_cast<int32_t>(b);
        // For example, a = -7 and b = 2 give q = -3 and r = -1; the signs differ, so the result is
        // -4, which is floor(-3.5).
        const int32_t q = a32 / b32, r = a32 % b32;
        return q - static_cast<int32_t>((r != 0) & ((a32 < 0) != (b32 < 0)));
    }
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// 1 / n in float for the row counts of an edge, as the division gives it.
struct InverseTable {
    // Counts of 4200 or more are divided directly. Entry 0 is 0, so an edge of no rows gives no
    // infinity.
    static constexpr int32_t kSize = 4200;
    float values[kSize];
    InverseTable() {
        values[0] = 0;
        for (int32_t n = 1; n < kSize; ++n) values[n] = 1.0f / static_cast<float>(n);
    }
    float operator()(int32_t n) const {
        return n < kSize ? values[n] : 1.0f / static_cast<float>(n);
    }
};
// Built once, when the program starts.
const InverseTable kInverse;

// Row a.sy of an edge one row long: the first row of WalkEdgeT, whose column and values are
// those of a, found by the same expressions but without the stepping set-up (its division
// above all). Most triangles of a large survey in a window span one or two rows.
template <bool Perspective>
[[gnu::always_inline]] inline void WalkOneRowEdge(const EdgePoint& a, const EdgePoint& b,
                                                  float zNear, SpanEnd SpanRow::*side) {
    // WalkEdgeT's rows k0 .. k1 hold row 0 alone, or none.
    if (a.sy < 0 || a.sy >= static_cast<int32_t>(g_spanRows.size()) || a.sy > g_bandLast) return;
    // With k = 0, every interpolated term below is multiplied by zero. The expressions match
    // WalkRowsT's for its row 0, so the values written are the same.
    const float inverse = kInverse(1);
    const float fk = 0.0f;
    SpanEnd& e = g_spanRows[static_cast<size_t>(a.sy)].*side;
    e.x = a.sx;
    e.w = a.w + (b.w - a.w) * inverse * fk;
    if constexpr (Perspective) {
        const float rB = zNear * b.invZ;
        const float du = (b.u - a.u) * inverse * rB;
        const float dv = (b.v - a.v) * inverse * rB;
        const int32_t m = a.depthFixed;
        const float r = g_reciprocalTable[std::clamp(m >> 16, 0, 513)].reciprocal;
        e.u = a.u + du * fk * r;
        e.v = a.v + dv * fk * r;
        e.depthFixed = m;
    } else {
        e.u = a.u + (b.u - a.u) * inverse * fk;
        e.v = a.v + (b.v - a.v) * inverse * fk;
        e.depthFixed = a.depthFixed;
    }
    e.color = a.color != b.color ? MixColor(a.color, b.color, 0) : a.color;
}

// WalkEdgeT of an edge over n > 0 rows, stepping every value by its per-row change.
template <bool Perspective>
[[gnu::noinline]] void WalkRowsT(const EdgePoint& a, const EdgePoint& b, int32_t n, float zNear,
                                 SpanEnd SpanRow::*side) {
    constexpr bool perspective = Perspective;
    const int32_t rows = static_cast<int32_t>(g_spanRows.size());
    // k0 skips the rows above the window. k1 stops at the last span row, at the band's last row,
    // and at n - 1: row b.sy is left to the next edge or to the bottom corner.
    const int32_t k0 = std::max(0, -a.sy);
    // Rows after the band of this thread are neither drawn nor kept by it.
    const int32_t k1 = static_cast<int32_t>(
        std::min<int64_t>({n - 1, rows - 1 - a.sy, int64_t{g_bandLast} - a.sy}));
    if (k0 > k1) return;

    // Column a.sx + floor((2 k dx + n) / 2n), carried as quotient and remainder.
    const int64_t den = 2 * int64_t{n};
    const int64_t step = 2 * (int64_t{b.sx} - a.sx);
    const int64_t stepQ = FloorDiv(step, den);
    const int64_t stepR = step - stepQ * den;
    // Row 0 starts at floor(n / 2n) = 0 with remainder n. For example, dx = 3 and n = 2 give den
    // 4, stepQ 1 and stepR 2. Row 1 then reaches q 1, remainder 4, which carries to q 2, matching
    // floor(8 / 4).
    int64_t q = 0, rem = n;
    if (k0 > 0) {
        const int64_t start = step * k0 + n;
        q = FloorDiv(start, den);
        rem = start - q * den;
    }

    const float inverse = kInverse(n);
    const float fk = static_cast<float>(k0);
    const float dw = (b.w - a.w) * inverse;
    float w = a.w + dw * fk;
    const bool gouraud = a.color != b.color;
    // The colour weight and the depth both step by a fixed amount per row. The colour weight is in
    // 16.16 and reaches 65536 at row n.
    const int32_t weightStep = gouraud ? RoundToInt(65536.0f * inverse) : 0;
    int32_t weight = weightStep * k0;
    float u, v, du, dv;
    int32_t m = a.depthFixed, mStep = 0;
    if constexpr (perspective) {
        const float rB = zNear * b.invZ;
        du = (b.u - a.u) * inverse * rB;
        dv = (b.v - a.v) * inverse * rB;
        mStep = RoundToInt(static_cast<float>(b.depthFixed - a.depthFixed) * inverse);
        m += mStep * k0;
        u = du * fk;  // the accumulated parts, multiplied by 1/z at each row
        v = dv * fk;
    } else {
        du = (b.u - a.u) * inverse;
        dv = (b.v - a.v) * inverse;
        u = a.u + du * fk;
        v = a.v + dv * fk;
    }
    SpanRow* row = g_spanRows.data() + a.sy + k0;
    for (int32_t k = k0; k <= k1; ++k, ++row) {
        SpanEnd& e = row->*side;
        e.x = a.sx + static_cast<int32_t>(q);
        e.w = w;
        if constexpr (perspective) {
            // The accumulated parts are scaled by the table entry at m's integer part, clamped to
            // 0..513, and added to a's values.
            const float r = g_reciprocalTable[std::clamp(m >> 16, 0, 513)].reciprocal;
            e.u = a.u + u * r;
            e.v = a.v + v * r;
            e.depthFixed = m;
            m += mStep;
        } else {
            e.u = u;
            e.v = v;
            e.depthFixed = a.depthFixed;
        }
        // weight >> 8 brings the 16.16 fraction to MixColor's 0..256.
        e.color = gouraud ? MixColor(a.color, b.color, weight >> 8) : a.color;
        q += stepQ;
        rem += stepR;
        if (rem >= den) {
            ++q;
            rem -= den;
        }
        w += dw;
        u += du;
        v += dv;
        weight += weightStep;
    }
}

// Rows a.sy .. b.sy - 1 of the edge a -> b into the right or left ends of the span rows;
// the columns are those of WriteEdgeRow. The edges of none or one row, which most of a
// large survey's triangles have, are written without a call.
template <bool Perspective>
[[gnu::always_inline]] inline void WalkEdgeT(const EdgePoint& a, const EdgePoint& b, float zNear,
                                             SpanEnd SpanRow::*side) {
    const int32_t n = b.sy - a.sy;
    // A flat edge writes no rows; its row is filled by the other edges or by the bottom corner.
    if (n <= 0) return;
    if (n == 1 && g_shortEdgeRows) {
        WalkOneRowEdge<Perspective>(a, b, zNear, side);
        return;
    }
    WalkRowsT<Perspective>(a, b, n, zNear, side);
}

[[gnu::always_inline]] inline void WalkEdge(const EdgePoint& a, const EdgePoint& b, bool right,
                                            bool perspective, float zNear) {
    // The runtime choices become a member pointer to the row's end and a template instance, so the
    // per-row loop does not branch on them.
    SpanEnd SpanRow::*side = right ? &SpanRow::right : &SpanRow::left;
    if (perspective)
        WalkEdgeT<true>(a, b, zNear, side);
    else
        WalkEdgeT<false>(a, b, zNear, side);
}

// Fills the span rows of the triangle top, middle, bottom (rows of top .. bottom); the
// middle vertex lies on the right or the left of the long edge.
template <class V>
void SetUpTriangle(const V& top, const V& mid, const V& bottom, bool midRight, bool perspective) {
    float zNear = 0;
    EdgePoint t = ToEdgePoint(top), m = ToEdgePoint(mid), b = ToEdgePoint(bottom);
    // The nearest corner is the one with the largest invZ. Each corner's depthFixed is its invZ
    // relative to the nearest's, times 33587200, which is 512.5 × 65536, the value of
    // kDepthFixedNear.
    if (perspective) {
        const V* nearest = &top;
        if (mid.invZ > nearest->invZ) nearest = &mid;
        if (bottom.invZ > nearest->invZ) nearest = &bottom;
        zNear = nearest->zf;
        for (EdgePoint* e : {&t, &m, &b}) e->depthFixed = DepthFixed(e->invZ * zNear * 33587200.0f);
    }
    // The two short edges fill the middle corner's side and the long edge fills the other; each
    // covers rows from its upper end to one above its lower end.
    WalkEdge(t, m, midRight, perspective, zNear);
    WalkEdge(m, b, midRight, perspective, zNear);
    WalkEdge(t, b, !midRight, perspective, zNear);
    // The bottom row gets both ends at b, so it draws b's single pixel: n is 0 there.
    if (b.sy >= 0 && b.sy < static_cast<int32_t>(g_spanRows.size())) {
        SpanRow& row = g_spanRows[b.sy];
        for (SpanEnd* e : {&row.right, &row.left}) {
            e->x = b.sx;
            e->w = b.w;
            e->u = b.u;
            e->v = b.v;
            e->depthFixed = b.depthFixed;
            e->color = b.color;
        }
    }
    CallSpans(perspective ? g_spanPerspective : g_spanAffine, t.sy, b.sy);
}

// Back faces in camera space: the triangle is drawn when this is not negative.
template <class V>
double Facing(const V& p, const V& q, const V& r) {
    // The triple product p · ((q - p) × (r - p)), with the camera at the origin. For example, p
    // (0,0,1), q (1,0,1) and r (0,1,1) give 1, so the triangle is drawn; swapping q and r gives
    // -1, so it is dropped. An edge-on triangle gives 0 and is drawn.
    const double ax = q.x - p.x, ay = q.y - p.y, az = q.z - p.z;
    const double bx = r.x - p.x, by = r.y - p.y, bz = r.z - p.z;
    return p.x * (ay * bz - az * by) + p.y * (az * bx - ax * bz) + p.z * (ax * by - ay * bx);
}

// A front-facing triangle whose corners lie inside the view volume, their pixels known.
template <class V>
void DrawInside(const V& p, const V& q, const V& r) {
    // A sum of cross ratios of zf and invZ over the corners. Only above 3.01, and with
    // g_forceAffine off, is the triangle filled with perspective correction.
    const float ratio = r.zf * static_cast<float>(p.invZ) + p.zf * static_cast<float>(q.invZ) +
                        q.zf * static_cast<float>(r.invZ);
    const bool perspective = !g_forceAffine && ratio > 3.01f;

    // Top to bottom by y / z; corners on one height keep their order. Selections rather
    // than branches: the order of a terrain's corners is hard to foretell.
    const bool qAbove = q.py < p.py;
    // For example, py values p 5, q 1, r 3 give top q and mid p. Then r is above mid, so bottom
    // becomes p and mid becomes r. r is not above q, so the order is q, r, p.
    const V* top = qAbove ? &q : &p;
    const V* mid = qAbove ? &p : &q;
    const bool rAbove = r.py < mid->py;
    const V* bottom = rAbove ? mid : &r;
    mid = rAbove ? &r : mid;
    const bool rTop = rAbove && mid->py < top->py;
    const V* first = rTop ? mid : top;
    mid = rTop ? top : mid;
    top = first;
    // The middle vertex's side of the long edge, on the pixel positions themselves.
    const int64_t cross = int64_t{mid->sx - top->sx} * (bottom->sy - top->sy) -
                          int64_t{bottom->sx - top->sx} * (mid->sy - top->sy);
    // The cross product is zero only for corners on one line; then the middle corner's column
    // alone picks the side.
    const bool midRight = cross != 0 ? cross > 0 : mid->sx >= top->sx;
    SetUpTriangle(*top, *mid, *bottom, midRight, perspective);
}

}  // namespace

// The screen column and row of a projected position, as every edge and line uses them.
void ScreenPosition(double px, double py, int32_t& sx, int32_t& sy) {
    sx = ScreenColumn(px);
    sy = ScreenRow(py);
}

// The corners are already on the screen and are drawn as given, without clipping. The walks and
// span routines drop the rows and columns that lie off the window.
void DrawScreenTriangle(const ScreenCorner& p, const ScreenCorner& q, const ScreenCorner& r) {
    EnsureSpanRoutines();
    if (Facing(p, q, r) < 0) return;
    DrawInside(p, q, r);
}

// Returns 0 when the triangle was drawn or dropped, -1 when all three corners lie beyond one
// shared plane, and otherwise what ClipTriangle3D returns.
int32_t DrawTriangle3D(RasterVertex& p, RasterVertex& q, RasterVertex& r) {
    EnsureSpanRoutines();
    // A corner that is not a number lies nowhere: there is no triangle to draw.
    if (!FiniteVertex(p) || !FiniteVertex(q) || !FiniteVertex(r)) return 0;
    if (Facing(p, q, r) < 0) return 0;

    // An outcode of 0 puts the corner inside every plane, so the triangle needs no clipping.
    if (p.outcode == 0 && q.outcode == 0 && r.outcode == 0) {
        for (RasterVertex* v : {&p, &q, &r}) ScreenPosition(v->px, v->py, v->sx, v->sy);
        DrawInside(p, q, r);
        return 0;
    }
    // A bit common to all three outcodes puts the whole triangle beyond that plane.
    if (p.outcode & q.outcode & r.outcode) return -1;
    return ClipTriangle3D(p, q, r);
}

int32_t DrawLine3D(RasterVertex& a, RasterVertex& b) {
    EnsureSpanRoutines();
    if (!FiniteVertex(a) || !FiniteVertex(b)) return 0;
    RasterVertex s = a, e = b;
    // The cut ends come from the out and in fields that ClipEdge3D fills on a and b. Their
    // outcodes are worked out afresh, and an end still beyond the near plane leaves nothing to
    // draw.
    if (a.outcode || b.outcode) {
        if (a.outcode & b.outcode) return -1;
        ClipEdge3D(a, b);
        if (b.inPlane >= kEdgeOutside || a.outPlane >= kEdgeOutside) return 0;
        s.x = a.outX, s.y = a.outY, s.z = a.outZ, s.u = a.outU, s.v = a.outV, s.color = a.outColor;
        e.x = b.inX, e.y = b.inY, e.z = b.inZ, e.u = b.inU, e.v = b.inV, e.color = b.inColor;
        // Ends too far off for the cut to be computed leave nothing to draw either.
        if (!FiniteVertex(s) || !FiniteVertex(e)) return 0;
        ComputeVertexOutcode(s);
        ComputeVertexOutcode(e);
        if (s.outcode & e.outcode) return -1;
        if ((s.outcode | e.outcode) & kOutNear) return 0;
    }
    for (RasterVertex* v : {&s, &e}) {
        v->sx = ScreenColumn(v->px);
        v->sy = ScreenRow(v->py);
    }
    // From here on s is the upper end, so the rows run s.sy .. e.sy.
    if (s.sy > e.sy) std::swap(s, e);
    const int32_t dx = e.sx - s.sx;
    const int32_t dy = e.sy - s.sy;
    const EdgePoint ps = ToEdgePoint(s), pe = ToEdgePoint(e);
    auto setEnd = [&](SpanEnd& end, int32_t x, float f) {
        end.x = x;
        end.w = ps.w + (pe.w - ps.w) * f;
        end.u = ps.u + (pe.u - ps.u) * f;
        end.v = ps.v + (pe.v - ps.v) * f;
        end.depthFixed = 0;
        end.color = ps.color;
    };
    const int32_t firstRow = std::max(s.sy, 0);
    const int32_t lastRow = std::min(e.sy, g_rasterHeight - 1);
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        SpanRow& sr = g_spanRows[row];
        int32_t x0, x1;
        // A flat line takes all its columns on its one row. A steep line takes one column per row.
        // A shallow line takes, on each row, the run of columns nearest to that row.
        if (dy == 0) {
            x0 = std::min(s.sx, e.sx);
            x1 = std::max(s.sx, e.sx);
        } else if (std::abs(dy) >= std::abs(dx)) {
            x0 = x1 = s.sx + RoundDiv(int64_t{row - s.sy} * dx, dy);
        } else {
            // The columns whose nearest row is this one.
            const int32_t k = row - s.sy;
            // For example, s (0,0) and e (6,2) give columns 0..1 on row 0, 2..4 on row 1 and 5..6
            // on the last row, which keeps its halfway column.
            const int32_t from = s.sx + RoundDiv(int64_t{2 * k - 1} * dx, 2 * dy);
            const int32_t to = s.sx + RoundDiv(int64_t{2 * k + 1} * dx, 2 * dy);
            x0 = std::clamp(std::min(from, to), std::min(s.sx, e.sx), std::max(s.sx, e.sx));
            x1 = std::clamp(std::max(from, to), std::min(s.sx, e.sx), std::max(s.sx, e.sx));
            if (row != e.sy && x1 > x0) {
                // The column halfway between two rows belongs to the next one.
                if (dx > 0)
                    --x1;
                else
                    ++x0;
            }
        }
        // The position along the line, 0..1, at each end of the row's run. It sets w, u and v; the
        // colour stays s's.
        const float f0 = dx != 0 ? static_cast<float>(x0 - s.sx) / dx
                                 : (dy != 0 ? static_cast<float>(row - s.sy) / dy : 0.0f);
        const float f1 = dx != 0 ? static_cast<float>(x1 - s.sx) / dx : f0;
        setEnd(sr.left, x0, std::clamp(f0, 0.0f, 1.0f));
        setEnd(sr.right, x1, std::clamp(f1, 0.0f, 1.0f));
    }
    CallSpans(g_spanAffine, firstRow, lastRow);
    return 0;
}

// ---- span routines ----

namespace {

// The span fills: 32-bit, palette and one-bit textures; flat and vertex colours; and the
// half-transparent kinds.
enum class Fill { kTex32, kTex8, kTex1, kFlat, kGouraud, kGouraudBlend, kFlatBlend, kTexBlend32 };

inline uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Passes each channel through the shade level's 256-entry table.
inline uint32_t ShadeColor(uint32_t c, const uint8_t* table) {
    return uint32_t{table[(c >> 16) & 0xFF]} << 16 | uint32_t{table[(c >> 8) & 0xFF]} << 8 |
           table[c & 0xFF];
}

// The texture as a span routine reads it, taken out of the globals once per call (the
// pixel stores could otherwise alias them).
struct TextureView {
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    ptrdiff_t stride;
    const uint8_t* shade;
    int32_t level;
    // The last texel shaded and its result: neighbouring pixels mostly share a texel.
    mutable uint32_t lastTexel;
    mutable uint32_t lastShaded;
};

// The texel at (row, column), or false when it lies outside the texture.
template <Fill F, bool Shaded>
inline bool FetchTexel(const TextureView& t, int32_t row, int32_t column, uint32_t& out) {
    // The unsigned comparison also rejects negative rows and columns.
    if (static_cast<uint32_t>(row) >= t.height || static_cast<uint32_t>(column) >= t.width)
        return false;
    const uint8_t* line = t.pixels + static_cast<ptrdiff_t>(row) * t.stride;
    if constexpr (F == Fill::kTex1) {
        // One-bit rows are read high bit first; with shading, the level picks the scaled mono
        // pair.
        const bool set = (line[column >> 3] & (0x80 >> (column & 7))) != 0;
        if (Shaded)
            out = g_monoShadeTable[t.level][set ? 0 : 1];
        else
            out = set ? g_monoForeColor : g_monoBackColor;
        return true;
    }
    uint32_t texel;
    if constexpr (F == Fill::kTex8) {
        texel = g_bgImagePalette[line[column]] & 0xFFFFFF;
    } else {
        // A 32-bit texel is read whole and its top byte dropped.
        std::memcpy(&texel, line + static_cast<ptrdiff_t>(column) * 4, 4);
        texel &= 0xFFFFFF;
    }
    if constexpr (Shaded) {
        // A run of pixels on one texel shades it once.
        if (texel != t.lastTexel) {
            t.lastTexel = texel;
            t.lastShaded = ShadeColor(texel, t.shade);
        }
        out = t.lastShaded;
    } else {
        out = texel;
    }
    return true;
}

// Halves each channel of both colours and adds them, then sets the top bit as a mark. For example,
// old 0x00FF0000 and colour 0xFF give 0x807F007F.
inline uint32_t Blend(uint32_t old, uint32_t color) {
    return (((old >> 1) & 0x7F7F7F7F) + ((color >> 1) & 0x7F7F7F)) | 0x80000000u;
}

template <Fill F, bool Perspective, bool Shaded>
void SpanRowsImpl(int32_t firstRow, int32_t lastRow) {
    constexpr bool kTexture =
        F == Fill::kTex32 || F == Fill::kTex8 || F == Fill::kTex1 || F == Fill::kTexBlend32;
    constexpr bool kGouraud = F == Fill::kGouraud || F == Fill::kGouraudBlend;
    constexpr bool kBlend =
        F == Fill::kGouraudBlend || F == Fill::kFlatBlend || F == Fill::kTexBlend32;
    // Only the flat blend also rejects a pixel of equal depth; the other fills let the later
    // triangle win a tie.
    constexpr bool kStrict = F == Fill::kFlatBlend;

    if constexpr (kTexture) {
        if (g_texturePixels == nullptr) return;
    }
    // The shade level from bits 8..13 of g_triangleShade, and its channel table.
    const int32_t level = (g_triangleShade >> 8) & 63;
    const uint8_t* shade = g_shadeTable[level];
    const int32_t width = g_rasterWidth;
    uint32_t* const zBuffer = g_zBuffer;
    const TextureView texture{g_texturePixels,
                              static_cast<uint32_t>(g_textureWidth),
                              static_cast<uint32_t>(g_textureHeight),
                              g_textureStride,
                              shade,
                              level,
                              0xFFFFFFFFu,
                              0};
    const uint32_t flat = g_triangleColor & 0xFFFFFF;

    // Rows of another thread's band are walked only for whether they end the triangle.
    lastRow = std::min(lastRow, g_bandLast);
    // Read once: the pixel stores below could otherwise alias the thread's table.
    const SpanRow* const rows = g_spanRows.data();
    const int32_t bandFirst = g_bandFirst;
    for (int32_t rowIndex = firstRow; rowIndex <= lastRow; ++rowIndex) {
        const SpanRow& row = rows[rowIndex];
        const SpanEnd& L = row.left;
        const SpanEnd& R = row.right;
        const int32_t n = R.x - L.x;
        // A row whose right end lies left of its left end ends the triangle; no row below it is
        // filled.
        if (n < 0) return;
        // Rows above this thread's band are walked only for that test.
        if (rowIndex < bandFirst) continue;
        uint32_t* pixels = L.row;
        if (pixels == nullptr) continue;
        uint32_t* depth = zBuffer + static_cast<ptrdiff_t>(rowIndex) * width;

        uint32_t leftColor = L.color & 0xFFFFFF, rightColor = R.color & 0xFFFFFF;
        if constexpr (kGouraud) {
            // With lighting on, the vertex colours are shaded once per row, at the row's ends.
            if (g_lightingOn) {
                leftColor = ShadeColor(leftColor, shade);
                rightColor = ShadeColor(rightColor, shade);
            }
        }

        // The pixel's colour is found only when it passes the depth test: where triangles
        // meet, their spans cover many pixels twice. colorOf gives it, or false for none.
        auto plot = [&](int32_t x, float w, const auto& colorOf) {
            const uint32_t bits = FloatBits(w);
            // For positive floats, the bit patterns order as the values do. A larger 1/z is
            // nearer, so a smaller one fails the test. The depth is written before the colour is
            // known, so a texel outside the texture still claims the depth and leaves the pixel as
            // it was.
            if (kStrict ? bits <= depth[x] : bits < depth[x]) return;
            depth[x] = bits;
            uint32_t color = 0;
            if (!colorOf(color)) return;
            uint32_t& p = pixels[x];
            if constexpr (kBlend) {
                // A pixel already carrying the blend mark keeps its colour, so it takes one
                // half-transparent layer at most.
                if (p & 0x80000000u) return;
                if constexpr (F == Fill::kTexBlend32)
                    p = (((p & 0xFEFEFEFEu) + (color & 0xFEFEFEu)) >> 1) | 0x80000000u;
                else
                    p = Blend(p, color);
            } else {
                p = color;
            }
        };

        // A row of one pixel; a texture is read at the right end's u and v.
        if (n == 0) {
            const int32_t x = L.x;
            if (x < 0 || x >= width) continue;
            plot(x, L.w, [&](uint32_t& color) {
                if constexpr (kTexture)
                    return FetchTexel<F, Shaded>(texture, RoundToInt(R.v), RoundToInt(R.u), color);
                color = kGouraud ? leftColor : flat;
                return true;
            });
            continue;
        }

        const float fn = static_cast<float>(n);
        const float dw = (R.w - L.w) / fn;
        int32_t i0 = 0;
        int32_t i1 = n;
        // The columns are cut to the window. For example, L.x -3 and R.x 10 in a window 8 wide
        // give i0 3 and i1 10, which are columns 0..7.
        if (L.x < 0) i0 = -L.x;
        if (R.x >= width) i1 = width - 1 - L.x;
        if (i0 > i1) continue;

        float w = L.w + dw * static_cast<float>(i0);
        if constexpr (kTexture && !Perspective) {
            const float du = (R.u - L.u) / fn, dv = (R.v - L.v) / fn;
            float u = L.u + du * static_cast<float>(i0);
            float v = L.v + dv * static_cast<float>(i0);
            for (int32_t i = i0; i <= i1; ++i) {
                plot(L.x + i, w, [&](uint32_t& color) {
                    return FetchTexel<F, Shaded>(texture, RoundToInt(v), RoundToInt(u), color);
                });
                u += du;
                v += dv;
                w += dw;
            }
        } else if constexpr (kTexture && Perspective) {
            const int32_t qL = L.depthFixed, qR = R.depthFixed;
            int32_t mStart, mEnd;
            float du = (R.u - L.u) / fn, dv = (R.v - L.v) / fn;
            // The nearer end, the one with the larger depthFixed, becomes kDepthFixedNear; the
            // other becomes its depthFixed times 512 over the nearer's integer part. When the
            // right end is the farther, du and dv are scaled by the table's fraction entry for it.
            // For example, qL 256.0 and qR 512.0 give m from 256.0 to 512.5 across the span.
            if (qR < qL) {
                mStart = kDepthFixedNear;
                mEnd = RoundToInt(static_cast<float>(qR) * 512.0f /
                                  static_cast<float>(std::max(qL >> 16, 1)));
                const float ratio = g_reciprocalTable[std::clamp(mEnd >> 16, 0, 513)].fraction;
                du *= ratio;
                dv *= ratio;
            } else {
                mStart = RoundToInt(static_cast<float>(qL) * 512.0f /
                                    static_cast<float>(std::max(qR >> 16, 1)));
                mEnd = kDepthFixedNear;
            }
            const int32_t mStep = RoundToInt(static_cast<float>(mEnd - mStart) / fn);
            int32_t m = mStart + mStep * i0;
            // U and V accumulate without L's values. Each pixel scales them by the table entry at
            // m and adds L's u and v.
            float U = du * static_cast<float>(i0), V = dv * static_cast<float>(i0);
            for (int32_t i = i0; i <= i1; ++i) {
                plot(L.x + i, w, [&](uint32_t& color) {
                    const float r = g_reciprocalTable[std::clamp(m >> 16, 0, 513)].reciprocal;
                    return FetchTexel<F, Shaded>(texture, RoundToInt(V * r + L.v),
                                                 RoundToInt(L.u + U * r), color);
                });
                m += mStep;
                U += du;
                V += dv;
                w += dw;
            }
        } else if constexpr (kGouraud) {
            // The colour weight steps by 65536 / n per pixel. For example, n = 4 gives 16384,
            // which reaches 256, fully the right colour, at the last pixel.
            const int32_t step = RoundToInt(65536.0f / fn);
            int32_t weight = step * i0;
            for (int32_t i = i0; i <= i1; ++i) {
                plot(L.x + i, w, [&](uint32_t& color) {
                    color = MixColor(leftColor, rightColor, weight >> 8);
                    return true;
                });
                weight += step;
                w += dw;
            }
        } else {
            for (int32_t i = i0; i <= i1; ++i) {
                plot(L.x + i, w, [flat](uint32_t& color) {
                    color = flat;
                    return true;
                });
                w += dw;
            }
        }
    }
}

}  // namespace

// Each fill, perspective choice and shading choice fixed as a plain SpanRoutine that
// InstallSpanRoutines can point to.
void SpanTexPersp32(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex32, true, false>(f, l); }
void SpanTexAffine32(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex32, false, false>(f, l); }
void SpanTexPersp32Shaded(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex32, true, true>(f, l); }
void SpanTexAffine32Shaded(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex32, false, true>(f, l); }
void SpanTexPersp8(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex8, true, false>(f, l); }
void SpanTexAffine8(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex8, false, false>(f, l); }
void SpanTexPersp8Shaded(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex8, true, true>(f, l); }
void SpanTexAffine8Shaded(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex8, false, true>(f, l); }
void SpanTexPersp1(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex1, true, false>(f, l); }
void SpanTexAffine1(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex1, false, false>(f, l); }
void SpanTexPersp1Shaded(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex1, true, true>(f, l); }
void SpanTexAffine1Shaded(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTex1, false, true>(f, l); }
void SpanFlat(int32_t f, int32_t l) { SpanRowsImpl<Fill::kFlat, false, false>(f, l); }
void SpanGouraud(int32_t f, int32_t l) { SpanRowsImpl<Fill::kGouraud, false, false>(f, l); }
void SpanGouraudBlend(int32_t f, int32_t l) {
    SpanRowsImpl<Fill::kGouraudBlend, false, false>(f, l);
}
void SpanFlatBlend(int32_t f, int32_t l) { SpanRowsImpl<Fill::kFlatBlend, false, false>(f, l); }
void SpanTexBlend32(int32_t f, int32_t l) { SpanRowsImpl<Fill::kTexBlend32, false, false>(f, l); }

namespace {
// What the installed pair was chosen for.
struct SpanChoice {
    SpanKind kind;
    int32_t lighting;
    int32_t mono;
    int32_t indexed8;
    bool operator==(const SpanChoice&) const = default;
};
// The -1 fields match no current choice, since those are 0 or 1. So a thread's first
// EnsureSpanRoutines always installs.
thread_local SpanChoice g_installedFor{SpanKind::kFlat, -1, -1, -1};

SpanChoice CurrentChoice() {
    return {g_spanKind, g_lightingOn != 0, g_textureMono, g_textureIndexed8};
}
}  // namespace

// Reinstalls only when the span kind, the lighting or the texture format has changed since this
// thread's last install.
void EnsureSpanRoutines() {
    if (!(CurrentChoice() == g_installedFor)) InstallSpanRoutines();
}

// A texture's format picks its routines: one-bit first, then palette, then 32-bit, each in its
// shaded form when lighting is on. The vertex-colour kinds set g_forceAffine, so the edge walks
// skip the perspective set-up too. The half-transparent texture reads 32-bit texels whatever the
// format.
void InstallSpanRoutines() {
    g_installedFor = CurrentChoice();
    switch (g_spanKind) {
        case SpanKind::kTexture:
            g_forceAffine = 0;
            if (g_textureMono) {
                g_spanAffine = g_lightingOn ? SpanTexAffine1Shaded : SpanTexAffine1;
                g_spanPerspective = g_lightingOn ? SpanTexPersp1Shaded : SpanTexPersp1;
            } else if (g_textureIndexed8) {
                g_spanAffine = g_lightingOn ? SpanTexAffine8Shaded : SpanTexAffine8;
                g_spanPerspective = g_lightingOn ? SpanTexPersp8Shaded : SpanTexPersp8;
            } else {
                g_spanAffine = g_lightingOn ? SpanTexAffine32Shaded : SpanTexAffine32;
                g_spanPerspective = g_lightingOn ? SpanTexPersp32Shaded : SpanTexPersp32;
            }
            break;
        case SpanKind::kVertexColor:
            g_forceAffine = 1;
            g_spanAffine = g_spanPerspective = SpanGouraud;
            break;
        case SpanKind::kHalfTransparentVertexColor:
            g_forceAffine = 1;
            g_spanAffine = g_spanPerspective = SpanGouraudBlend;
            break;
        case SpanKind::kFlat:
            g_forceAffine = 0;
            g_spanAffine = g_spanPerspective = SpanFlat;
            break;
        case SpanKind::kHalfTransparentFlat:
            g_forceAffine = 0;
            g_spanAffine = g_spanPerspective = SpanFlatBlend;
            break;
        case SpanKind::kHalfTransparentTexture:
            g_forceAffine = 0;
            g_spanAffine = g_spanPerspective = SpanTexBlend32;
            break;
    }
}

void DrawInRowBands(const std::vector<std::pair<int32_t, int32_t>>& bands,
                    const std::function<void(int32_t first, int32_t last)>& draw) {
    if (bands.empty()) return;
    // What every band starts from.
    struct State {
        std::vector<SpanRow> rows;
        uint32_t color;
        int32_t shade;
        SpanKind kind;
        int32_t vertexColors;
        SpanRoutine affine, perspective;
        int32_t forceAffine;
        SpanChoice installedFor;
    };
    // The span table is left out of the saved state; each band gets its own copy instead.
    auto save = [] {
        return State{
            {},           g_triangleColor,   g_triangleShade, g_spanKind,    g_spanVertexColors,
            g_spanAffine, g_spanPerspective, g_forceAffine,   g_installedFor};
    };
    auto restore = [](const State& s) {
        g_triangleColor = s.color;
        g_triangleShade = s.shade;
        g_spanKind = s.kind;
        g_spanVertexColors = s.vertexColors;
        g_spanAffine = s.affine;
        g_spanPerspective = s.perspective;
        g_forceAffine = s.forceAffine;
        g_installedFor = s.installedFor;
    };
    const State start = save();
    // Every band's span table, copied here, where running out of memory can be answered.
    std::vector<std::vector<SpanRow>> tables(bands.size());
    for (size_t k = 1; k < bands.size(); ++k) tables[k] = g_spanRows;

    // A new thread starts from the thread-local defaults, so the caller's colour, shade and
    // routines are restored first. Band k's table is swapped in, drawn into and swapped back, so
    // tables[k] holds the rows the band left.
    auto drawBand = [&](size_t k) {
        restore(start);
        std::swap(g_spanRows, tables[k]);
        g_bandFirst = bands[k].first;
        g_bandLast = bands[k].second;
        draw(bands[k].first, bands[k].second);
        g_bandFirst = INT32_MIN;
        g_bandLast = INT32_MAX;
        std::swap(g_spanRows, tables[k]);
    };
    std::vector<std::thread> threads;
    std::vector<size_t> here;  // bands without a thread of their own
    threads.reserve(bands.size());
    for (size_t k = 1; k < bands.size(); ++k) {
        try {
            // A thread that cannot be started leaves its band to this thread, once band 0 is done.
            threads.emplace_back(drawBand, k);
        } catch (const std::system_error&) {
            here.push_back(k);
        }
    }
    // Band 0 on this thread, in its own table.
    g_bandFirst = bands[0].first;
    g_bandLast = bands[0].second;
    draw(bands[0].first, bands[0].second);
    g_bandFirst = INT32_MIN;
    g_bandLast = INT32_MAX;
    // Band 0's state, kept because the bands drawn here afterwards overwrite it.
    const State after = save();
    for (std::thread& t : threads) t.join();
    for (size_t k : here) {
        // tables[0] is never filled; it holds this thread's own table while drawBand swaps band
        // k's table in and out.
        std::swap(g_spanRows, tables[0]);
        drawBand(k);
        std::swap(g_spanRows, tables[0]);
    }
    // This thread leaves with the state band 0 left, as if it had drawn alone.
    restore(after);
    // Each band's rows of the table as the thread that drew them left them.
    for (size_t k = 1; k < bands.size(); ++k) {
        // Band limits are cut to the table's rows.
        const int32_t first = std::max(bands[k].first, 0);
        const int32_t last =
            std::min<int32_t>(bands[k].second, static_cast<int32_t>(g_spanRows.size()) - 1);
        for (int32_t r = first; r <= last; ++r) g_spanRows[r] = tables[k][r];
    }
}
