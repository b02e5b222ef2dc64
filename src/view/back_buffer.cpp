/*
 * Keeps the view's single 32-bit back buffer in one block: a bitmap header, then the pixel rows,
 * then some slack. The same code holds the lookup tables the rasteriser reads. AllocateBackBuffer
 * sizes the block from the drawable size, padded by BackBufferSideFor, and resets the clip and
 * viewport globals. It also unlocks, so LockBackBuffer must run again after each allocation before
 * anything is drawn. LockBackBuffer points g_backBufferPixels and the row table at the rows and
 * rebuilds the colour table. BlitBackBuffer does nothing while the buffer is unlocked. The span
 * selectors set the kind of span the fill uses, per thread.
 */
#include "view/back_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "model/mapped_allocator.h"
#include "view/raster_primitives.h"

uint8_t g_shadeTable[64][256];
ReciprocalPair g_reciprocalTable[514];
uint32_t g_colorTable[256];
uint32_t g_monoBackColor = 0;
uint32_t g_monoForeColor = 0;
uint32_t g_monoColorDiff = 0;
// Per thread; every lock resets it to textured spans.
thread_local SpanKind g_spanKind = SpanKind::kTexture;
thread_local int32_t g_spanVertexColors = 0;

namespace {
constexpr size_t kHeaderBytes = sizeof(BitmapInfoHeader);
constexpr size_t kSlackBytes = 4096;

// The single back buffer of the view.
struct BackBuffer {
    // Header, pixel rows, slack; on huge pages, since a frame writes its rows a few pixels
    // here and there. Empty while there is none.
    std::vector<uint8_t, record_block::MappedAllocator<uint8_t>> block;
    // The block is kept when a later allocation needs the same byte size.
    size_t byteSize = 0;                 // width x height x 4 of the current block
    BitmapInfoHeader* header = nullptr;  // set while locked
    int32_t width = 0;
    int32_t height = 0;
};
BackBuffer g_buffer;

void BuildShadeTable() {
    for (int k = 0; k < 64; ++k) {
        // Row k scales a channel value c by s/65536, so each row is a fixed fraction of full
        // intensity, and the fraction grows with k.
        const uint32_t s = static_cast<uint32_t>(std::trunc((k + 16) * 829.5696202531645));
        for (uint32_t c = 0; c < 256; ++c) g_shadeTable[k][c] = static_cast<uint8_t>((c * s) >> 16);
    }
}

void BuildReciprocalTable() {
    for (int i = 1; i < 512; ++i)
        g_reciprocalTable[i] = {512.0f / static_cast<float>(i), static_cast<float>(i) / 512.0f};
    // Entry 0 cannot hold 512/0, so it repeats entry 1; entry 256, for example, holds 2.0 and 0.5.
    g_reciprocalTable[0] = g_reciprocalTable[1];
    g_reciprocalTable[512] = {1.0f, 1.0f};
    g_reciprocalTable[513] = {1.0f, 1.0f};
}

void BuildColorTable() {
    // Without bitmap info the table keeps what it held before.
    if (g_drawBitmapInfo == nullptr) return;
    for (int i = 0; i < 256; ++i) {
        const RgbQuad& q = g_drawBitmapInfo->colors[i];
        // Packs the palette entry as 0x00RRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456.
        g_colorTable[i] =
            static_cast<uint32_t>(q.red) << 16 | static_cast<uint32_t>(q.green) << 8 | q.blue;
    }
    g_monoBackColor = g_colorTable[80];
    g_monoForeColor = g_colorTable[240];
    g_monoColorDiff = g_monoForeColor - g_monoBackColor;
}
}  // namespace

int32_t BackBufferSideFor(int32_t drawable) {
    // Rounds the side up to the next step and adds 100: 1000 gives 1126 and 1500 gives 1636. Past
    // 4098 it grows in whole 1024-pixel steps, so 5000 gives 4098 + 1024 + 100 = 5222.
    for (int32_t step : {1026, 1282, 1536, 2050, 4098})
        if (drawable <= step) return step + 100;
    // Beyond the ladder the buffer still follows the window, so nothing is drawn past it.
    return 4098 + (drawable - 4098 + 1023) / 1024 * 1024 + 100;
}

int32_t BackBufferWidth() { return !g_buffer.block.empty() ? g_buffer.width : 0; }
int32_t BackBufferHeight() { return !g_buffer.block.empty() ? g_buffer.height : 0; }

void AllocateBackBuffer(int32_t width, int32_t height) {
    // Sizes under 2, or no bitmap info, leave the buffer as it was, still locked if it was.
    if (g_drawBitmapInfo == nullptr || width < 2 || height < 2) return;
    width = std::min(width, kMaxDrawableSide);
    height = std::min(height, kMaxDrawableSide);
    const int32_t bufferWidth = BackBufferSideFor(width);
    const int32_t bufferHeight = BackBufferSideFor(height);
    const size_t byteSize = static_cast<size_t>(bufferWidth) * bufferHeight * 4;

    // The locked pointers would dangle if the block were replaced, so the buffer is unlocked
    // first.
    UnlockBackBuffer();
    // A block of the same byte size is reused with its old pixels; otherwise the old block is
    // freed before the new one is taken, so the two never exist at once.
    if (g_buffer.block.empty() || byteSize != g_buffer.byteSize) {
        g_buffer.block = {};
        g_buffer.byteSize = 0;
        try {
            g_buffer.block.resize(kHeaderBytes + byteSize + kSlackBytes, 0);
        } catch (const std::bad_alloc&) {
            // Without a block the view shows nothing: the lock reports it in g_rasterStatus.
            g_buffer.block = {};
            // Width and height keep their old values, but with the block empty the accessors
            // report 0.
            return;
        }
        g_buffer.byteSize = byteSize;
    }
    g_buffer.width = bufferWidth;
    g_buffer.height = bufferHeight;

    BitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = bufferWidth;
    header.biHeight = bufferHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = kBiRgb;
    header.biXPelsPerMeter = 1000;
    header.biYPelsPerMeter = 1000;
    std::memcpy(g_buffer.block.data(), &header, sizeof header);

    // The stride follows the padded width: 1126 pixels give 4504 bytes.
    g_backBufferStride = bufferWidth * 4;
    g_rowTable.assign(bufferHeight, nullptr);
    g_edgeLeft.assign(bufferHeight, 0);
    g_edgeRight.assign(bufferHeight, 0);
    g_clipLeft = 0;
    g_clipTop = 0;
    // Clipping uses the requested size, not the padded one, so the padding stays outside every
    // drawing.
    g_bufferMaxX = width - 1;
    g_bufferMaxY = height - 1;
    // The inner rectangle lies one pixel inside the clip on every side.
    g_innerLeft = 1;
    g_innerTop = 1;
    g_innerRight = g_bufferMaxX - 1;
    g_innerBottom = g_bufferMaxY - 1;
    g_clipLeftBytes = 0;
    g_clipRightBytes = g_bufferMaxX * 4;
    g_viewportCenterX = g_bufferMaxX / 2;
    g_viewportCenterY = g_bufferMaxY / 2;
    // The depth stride follows the drawable width, not the buffer width.
    g_zBufferStride = width * 4;
    SetDashPattern(0x1F1F1F1F);
    BuildShadeTable();
    BuildReciprocalTable();
}

int32_t LockBackBuffer() {
    if (g_buffer.block.empty()) {
        // Bit 0 of g_rasterStatus marks that there is no buffer; the caller gets 0 and must not
        // draw.
        g_rasterStatus |= 1;
        return 0;
    }
    g_rasterStatus &= ~1;
    g_buffer.header = reinterpret_cast<BitmapInfoHeader*>(g_buffer.block.data());
    g_backBufferPixels = reinterpret_cast<uint32_t*>(g_buffer.block.data() + kHeaderBytes);
    g_backBufferStride = g_buffer.header->biWidth * 4;
    const size_t rowWords = static_cast<size_t>(g_buffer.header->biWidth);
    g_rowTable.resize(g_buffer.height);
    // Row r starts r full buffer widths past the first pixel, just after the header.
    for (int32_t r = 0; r < g_buffer.height; ++r) g_rowTable[r] = g_backBufferPixels + r * rowWords;
    // The colour table is rebuilt from the current palette on each lock, and the span kind goes
    // back to textured.
    BuildColorTable();
    SelectSpanRenderer();
    return 1;
}

void UnlockBackBuffer() {
    g_buffer.header = nullptr;
    g_backBufferPixels = nullptr;
}

void BlitBackBuffer(BlitTarget& target) {
    if (g_buffer.header == nullptr || g_backBufferPixels == nullptr) return;
    // Only the drawn part is shown: a 1000x700 drawable in a 1126x1126 buffer shows 1000x700
    // pixels.
    const int32_t w = std::min(g_bufferMaxX + 1, g_buffer.width);
    const int32_t h = std::min(g_bufferMaxY + 1, g_buffer.height);
    if (w <= 0 || h <= 0) return;
    target.ShowBottomUpRows(g_backBufferPixels, w, h, g_backBufferStride);
}

void FreeRasterBlocks() {
    UnlockBackBuffer();
    // Releases the block; the size accessors then report 0 until the next allocation.
    g_buffer = BackBuffer{};
    g_rowTable.clear();
}

const BitmapInfoHeader* BackBufferHeader() { return g_buffer.header; }

// Each selector sets the span kind together with whether spans carry vertex colours, so the two
// always match.
void SelectSpanRenderer() {
    g_spanKind = SpanKind::kTexture;
    g_spanVertexColors = 0;
}
void UseVertexColorSpans() {
    g_spanKind = SpanKind::kVertexColor;
    g_spanVertexColors = 1;
}
void UseHalfTransparentVertexColorSpans() {
    g_spanKind = SpanKind::kHalfTransparentVertexColor;
    g_spanVertexColors = 1;
}
void UseFlatSpans() {
    g_spanKind = SpanKind::kFlat;
    g_spanVertexColors = 0;
}
void UseHalfTransparentFlatSpans() {
    g_spanKind = SpanKind::kHalfTransparentFlat;
    g_spanVertexColors = 0;
}
void UseHalfTransparentTextureSpans() {
    g_spanKind = SpanKind::kHalfTransparentTexture;
    g_spanVertexColors = 0;
}
