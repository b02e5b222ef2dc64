/*
 * Turns the loaded DXF elements into a square raster that replaces the main background image,
 * placed on the current extents so it lines up with the plan. RasterizeDxfToImage first allocates
 * the new block, then fills the image slot and palette. It maps every element from ground to pixel
 * through the extents' centre and scale, and walks the elements as a pen: moves, drawn segments,
 * dots and text. Segments and glyph outlines end in DrawImageLine, which clips to the canvas and
 * steps a Bresenham line; text goes through the stroke font, or through a system text canvas when
 * it holds lead bytes. The dialog handlers keep size, line and colour settings in the three
 * globals and invert a 1-bit result after drawing.
 */
#include "image/dxf_to_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "image/image_slot.h"
#include "platform/message_box.h"
#include "platform/system_text.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/palette.h"
#include "view/raster_primitives.h"
#include "view/stroke_font.h"
#include "view/view_state.h"

// Settings kept between runs: a size index for DxfImageSize, 1 for thick lines, and the background
// colour whose low 24 bits go into palette entry 80.
int32_t g_dxfImageSizeIndex = 0;
int32_t g_dxfImageThickLines = 0;
uint32_t g_dxfImageBackColour = 0;

namespace {

// Fill value for an 8-bit canvas; 0x50 is 80, the palette entry that RasterizeDxfToImage sets to
// the background colour.
constexpr uint8_t kBackgroundIndex = 0x50;
// Line colour index in force before any drawn element sets its own.
constexpr int32_t kDxfColourBaseIndex = 60;
constexpr double kDegToRad = 0.017453292519444445;


// The pixel holding an image position: pixel c spans c to c + 1 from the picture's west
// (south) edge, as its corners and world file place it. Far-off elements stay far off
// without overflowing the integer conversion.
int32_t PixelOf(double v) {
    // NaN fails the first test and goes to the far negative end. Example: 3.7 gives 3 and -0.2
    // gives -1, so a position just west of the edge falls outside column 0.
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int32_t>(std::floor(v));
}

// No bounds check here; callers clip first. A 1-bit canvas packs eight columns per byte, leftmost
// in the high bit, and ignores the colour: column 10 sets bit 0x20 of byte 1. An 8-bit canvas
// stores the colour's low byte.
void SetPixel(DxfRasterCanvas& c, int32_t col, int32_t row, int32_t colour) {
    uint8_t* rowBits = c.bits + static_cast<size_t>(row) * c.stride;
    if (c.mono)
        rowBits[col >> 3] |= static_cast<uint8_t>(0x80 >> (col & 7));
    else
        rowBits[col] = static_cast<uint8_t>(colour & 0xFF);
}

struct Rasterizer {
    DxfRasterCanvas canvas;
    bool thick = false;
    // Image pixels per ground unit, canvas size divided by the extent size.
    double scale = 1;
    double half = 0;  // image position of the extents' centre

    // A segment between image positions; an end too far off for an integer is first
    // brought in along the segment.
    void Segment(double x0, double y0, double x1, double y1) {
        // Clipping to ±1e8 before the integer step keeps both ends well inside the ±1e9 range
        // where PixelOf saturates, so a very long line keeps its true direction instead of bending
        // at a saturated end.
        constexpr double kFar = 1e8;
        if (!ClipSegmentToRect(x0, y0, x1, y1, -kFar, -kFar, kFar, kFar)) return;
        Segment(PixelOf(x0), PixelOf(y0), PixelOf(x1), PixelOf(y1));
    }

    void Segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        DrawImageLine(canvas, x0, y0, x1, y1);
        // A thick line is the line plus four copies shifted one pixel east, north, west and south,
        // each clipped on its own.
        if (!thick) return;
        DrawImageLine(canvas, x0 + 1, y0, x1 + 1, y1);
        DrawImageLine(canvas, x0, y0 + 1, x1, y1 + 1);
        DrawImageLine(canvas, x0 - 1, y0, x1 - 1, y1);
        DrawImageLine(canvas, x0, y0 - 1, x1, y1 - 1);
    }

    // `d` says where on the text its anchor (east, north) lies.
    void StrokeText(const DxfElement& d, std::string_view text, double east, double north, double height,
                    double width, double spacing, double angle) {
        double dEast, dNorth;
        // The text's run is one advance of height + spacing per byte; DxfTextStartOffset turns
        // that run, the height and the angle into the shift from the anchor to the text's start.
        // Example: three bytes at height 2 and spacing 0 give a run of 6.
        DxfTextStartOffset(d, static_cast<double>(text.size()) * (height + spacing), height, angle, dEast, dNorth);
        east += dEast, north += dNorth;
        const double a = angle * kDegToRad, ca = std::cos(a), sa = std::sin(a);
        // Glyph coordinates are scaled by a quarter of the width across and a quarter of the
        // height up; the caller passes 0.7 × height as the width.
        const double sx = 0.25 * width, sy = 0.25 * height;
        for (size_t i = 0; i < text.size(); ++i) {
            // Each byte picks its own glyph; text with lead bytes is routed to GdiText instead.
            const StrokeGlyph& g = g_strokeFont.glyphs[static_cast<uint8_t>(text[i])];
            const double advance = static_cast<double>(i) * (height + spacing);
            const double oe = east + advance * ca, on = north + advance * sa;
            // Rotates the scaled glyph point by the text angle about the character's origin, then
            // maps ground to pixel as the elements are: east against g_extentCenterY gives the
            // column, north against g_extentCenterX the row.
            auto place = [&](int16_t gx, int16_t gy, int32_t& col, int32_t& row) {
                const double px = gx * sx, py = gy * sy;
                const double e = oe + px * ca - py * sa, n = on + px * sa + py * ca;
                col = PixelOf((e - g_extentCenterY) * scale + half);
                row = PixelOf((n - g_extentCenterX) * scale + half);
            };
            WalkStrokeGlyph(g, [&](int16_t h0, int16_t v0, int16_t h1, int16_t v1) {
                int32_t c0, r0, c1, r1;
                place(h0, v0, c0, r0);
                place(h1, v1, c1, r1);
                Segment(c0, r0, c1, r1);
            });
        }
    }

    void GdiText(const DxfElement& d, SystemTextCanvas& dc, std::string_view text, double east, double north,
                 double height, double angle) {
        // A trailing byte below 14, such as a carriage return, is dropped so it is neither
        // measured nor drawn.
        if (!text.empty() && static_cast<uint8_t>(text.back()) < 14) text.remove_suffix(1);
        const SystemTextExtent ext = dc.Extent(text);
        // Text under four canvas pixels either way is skipped, which also keeps the divisions by
        // ext.height below away from zero.
        if (ext.width < 4 || ext.height < 4) return;
        double dEast, dNorth;
        // The run length given for the anchor offset keeps the text's measured aspect: height ×
        // canvas width / canvas height.
        DxfTextStartOffset(d, height * ext.width / ext.height, height, angle, dEast, dNorth);
        east += dEast, north += dNorth;
        dc.DrawText(text);
        // g is image pixels per canvas pixel: text 2.5 ground units high at scale 4, measured 20
        // canvas pixels high, gives 0.5. (ax, ay) and (ux, uy) are one canvas pixel along and up
        // the rotated text.
        const double g = height * scale / ext.height;
        const double a = angle * kDegToRad;
        const double ax = g * std::cos(a), ay = g * std::sin(a);
        const double ux = -g * std::sin(a), uy = g * std::cos(a);
        const double ox = (east - g_extentCenterY) * scale + half;
        const double oy = (north - g_extentCenterX) * scale + half;
        // Canvas rows run downward, so the bottom row (up = 0) is walked first; each lit canvas
        // pixel becomes the outline of its rotated cell, four edges from (px, py). The last canvas
        // column is not read.
        for (int32_t row = ext.height - 1; row >= 0; --row) {
            const int32_t up = ext.height - 1 - row;
            for (int32_t col = 0; col <= ext.width - 2; ++col) {
                if (!dc.IsLit(col, row)) continue;
                const double px = ox + col * ax + up * ux, py = oy + col * ay + up * uy;
                const int32_t c0 = PixelOf(px), r0 = PixelOf(py);
                const int32_t c1 = PixelOf(px + ax), r1 = PixelOf(py + ay);
                const int32_t c2 = PixelOf(px + ax + ux), r2 = PixelOf(py + ay + uy);
                const int32_t c3 = PixelOf(px + ux), r3 = PixelOf(py + uy);
                DrawImageLine(canvas, c0, r0, c1, r1);
                DrawImageLine(canvas, c1, r1, c2, r2);
                DrawImageLine(canvas, c2, r2, c3, r3);
                DrawImageLine(canvas, c3, r3, c0, r0);
            }
        }
    }
};

// True when any byte is in 0x81–0x9F or 0xE0–0xFC, the Shift JIS lead-byte ranges; such text is
// drawn with the system font.
bool HasLeadByte(std::string_view text) {
    for (unsigned char b : text)
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) return true;
    return false;
}

}  // namespace

// An index outside 0 to 4 falls back to the smallest size, 2000.
int32_t DxfImageSize(int32_t sizeIndex) {
    static constexpr int32_t kSizes[5] = {2000, 4000, 8000, 16000, 24000};
    return sizeIndex >= 0 && sizeIndex < 5 ? kSizes[sizeIndex] : kSizes[0];
}

// The two largest sizes are 1-bit: an 8-bit 16000 square would take 256,000,000 bytes, the 1-bit
// one 32,000,000.
bool DxfImageIsMono(int32_t sizeIndex) { return DxfImageSize(sizeIndex) >= 16000; }

void DrawImageLine(DxfRasterCanvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Pixels are drawn only inside 0 to size − 2 on both axes, so the last column and row are
    // never touched.
    const int64_t lo = 0, hi = c.size - 2;
    int64_t ax = x0, ay = y0, bx = x1, by = y1;
    // The ends are ordered so that a is the east end, which the column clipping below relies on.
    if (ax < bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    if (ax < lo || bx > hi) return;
    if (std::min(ay, by) > hi || std::max(ay, by) < lo) return;
    // Columns are clipped first by moving an end along the line in integer arithmetic; ax > bx
    // holds whenever an end is moved, so the divisor is not zero.
    if (ax > hi) {
        ay += (by - ay) * (ax - hi) / (ax - bx);
        ax = hi;
    }
    if (bx < lo) {
        by += (ay - by) * (lo - bx) / (ax - bx);
        bx = lo;
    }
    // Column clipping moves the rows too, so the row test is repeated before rows are cut.
    if (std::min(ay, by) > hi || std::max(ay, by) < lo) return;
    // Moves (px, py) along the line onto the row border; py and qy lie on opposite sides of it
    // here, so py − qy is not zero.
    auto cutRow = [&](int64_t& px, int64_t& py, int64_t qx, int64_t qy, int64_t border) {
        px += (qx - px) * (py - border) / (py - qy);
        py = border;
    };
    if (ay > hi) cutRow(ax, ay, bx, by, hi);
    if (ay < lo) cutRow(ax, ay, bx, by, lo);
    if (by > hi) cutRow(bx, by, ax, ay, hi);
    if (by < lo) cutRow(bx, by, ax, ay, lo);

    int32_t cx = static_cast<int32_t>(ax), cy = static_cast<int32_t>(ay);
    const int32_t ex = static_cast<int32_t>(bx), ey = static_cast<int32_t>(by);
    const int32_t dx = std::abs(ex - cx), dy = std::abs(ey - cy);
    const int32_t sx = ex >= cx ? 1 : -1, sy = ey >= cy ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int32_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // Starting the error at half the major span spreads the minor steps evenly. Example: from (4,
    // 2) to (0, 0) the major span is 4 and the minor 2, giving pixels (4, 2), (3, 2), (2, 1), (1,
    // 1), (0, 0).
    int32_t err = major / 2;
    for (int32_t i = 0; i <= major; ++i) {
        SetPixel(c, cx, cy, c.lineColour);
        err -= minor;
        if (err < 0) {
            err += major;
            if (xMajor) cy += sy; else cx += sx;
        }
        if (xMajor) cx += sx; else cy += sy;
    }
}

void PlotImageDot(DxfRasterCanvas& c, int32_t column, int32_t row) {
    // The centre must be one pixel inside the drawable range so each arm of the five-pixel plus
    // stays in it; a dot nearer the edge is dropped whole.
    if (column < 1 || column > c.size - 3 || row < 1 || row > c.size - 3) return;
    SetPixel(c, column - 1, row, c.dotColour);
    SetPixel(c, column, row, c.dotColour);
    SetPixel(c, column + 1, row, c.dotColour);
    SetPixel(c, column, row - 1, c.dotColour);
    SetPixel(c, column, row + 1, c.dotColour);
}

DxfToImageResult RasterizeDxfToImage() {
    // Element indices run from 1 to g_dxfElementCount.
    if (g_dxfElementsBlock.Empty() || g_dxfElementCount <= 0) return DxfToImageResult::kNothing;
    const int32_t s = DxfImageSize(g_dxfImageSizeIndex);
    const bool mono = DxfImageIsMono(g_dxfImageSizeIndex);
    // 1-bit rows are s / 8 bytes, so a 16000 square needs 32,000,000 bytes and an 8-bit 8000
    // square 64,000,000; a few kilobytes more are allocated past the pixels.
    const size_t area = mono ? static_cast<size_t>(s) * s / 8 : static_cast<size_t>(s) * s;
    // The new block first: when it cannot be had, the old picture stays.
    ImageHandle block = AllocImageBlock(area + (mono ? 4096 : 8192));
    if (block.Empty()) return DxfToImageResult::kNoMemory;
    // Only once the new block exists is the old picture freed and its pixel pointer cleared.
    FreeImageBlock(g_bgImageHandle);
    g_bgImage.pixels = nullptr;

    ImageSlot& img = g_bgImage;
    img.width = img.height = s;
    img.blendMode = BLEND_OVERWRITE;
    img.isMono = mono ? 1 : 0;
    img.isIndexed8 = mono ? 0 : 1;
    img.keepIndexed = mono ? 0 : 1;
    img.stride = mono ? s / 8 : s;
    img.loaded = 1;
    img.positionKnown = 1;
    // The image covers the extents as a square of side g_extentSize, corners in UL, UR, LL, LR
    // order as (east, north), with g_extentCenterY as east and g_extentCenterX as north.
    const double h = g_extentSize / 2, e = g_extentCenterY, n = g_extentCenterX;
    const double corners[4][2] = {{e - h, n + h}, {e + h, n + h}, {e - h, n - h}, {e + h, n - h}};
    std::memcpy(img.corners, corners, sizeof corners);
    for (double& len : img.edgeLengths) len = g_extentSize;

    const uint32_t back = g_dxfImageBackColour & 0xFFFFFF;
    // The image palette copies the colour table, then entry 80, the 8-bit fill index, becomes the
    // background colour.
    std::copy(std::begin(g_colorTable), std::end(g_colorTable), g_bgImagePalette);
    g_bgImagePalette[80] = back;
    // For a 1-bit image the drawing palette's entries 240 and 80, which DrawBackgroundImages reads
    // as the image's high and low colours, become the background colour and grey, and the canvas
    // palette is rebuilt.
    if (mono && g_drawBitmapInfo) {
        g_drawBitmapInfo->colors[240] = RgbQuad{static_cast<uint8_t>(back & 0xFF),
                                                static_cast<uint8_t>((back >> 8) & 0xFF),
                                                static_cast<uint8_t>((back >> 16) & 0xFF), 0};
        g_drawBitmapInfo->colors[80] = RgbQuad{128, 128, 128, 0};
        CreateCanvasPalette(*g_drawBitmapInfo);
    }

    // The canvas reads g_bgImage.pixels only after the new block is made active.
    SetActiveImageBlock(block);
    Rasterizer r;
    r.canvas.bits = g_bgImage.pixels;
    r.canvas.size = s;
    r.canvas.stride = img.stride;
    r.canvas.mono = mono;
    r.thick = g_dxfImageThickLines == 1;
    r.half = s / 2;
    std::memset(r.canvas.bits, mono ? 0 : kBackgroundIndex, area);
    // Example: extent 500 on a 2000 canvas gives scale 4, so a point 100 east of the centre lands
    // in column 400 + 1000 = 1400. A zero extent gives scale 0, putting everything on the centre.
    r.scale = g_extentSize > 0 ? s / g_extentSize : 0;

    DxfElement* el = g_dxfElementsBlock.Data();
    const auto column = [&](const DxfElement& d) { return (d.y - g_extentCenterY) * r.scale + r.half; };
    const auto row = [&](const DxfElement& d) { return (d.x - g_extentCenterX) * r.scale + r.half; };
    // Pixel positions are cached per element for dots and text, and offScreen is cleared so none
    // of them is skipped.
    for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
        el[i].screenX = PixelOf(column(el[i]));
        el[i].screenY = PixelOf(row(el[i]));
        el[i].offScreen = 0;
    }

    std::unique_ptr<SystemTextCanvas> dc;
    const DxfRegistration& reg = g_dxfRegistration;
    // Pen position in image pixels, kept as doubles so Segment can clip before rounding; it starts
    // at (0, 0) until a move.
    double penX = 0, penY = 0;
    r.canvas.lineColour = kDxfColourBaseIndex;
    for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
        const DxfElement& d = el[i];
        // Elements with a negative colour are on hidden layers and are skipped unless hidden
        // layers are shown.
        const bool hidden = d.colour < 0 && !g_showHiddenDxfLayers;
        switch (d.pen) {
        case DXF_PEN_MOVE:
            penX = column(d);
            penY = row(d);
            break;
        case DXF_PEN_DRAW:
            if (hidden) break;
            r.canvas.lineColour = DxfColourPaletteIndex(d.colour);
            r.Segment(penX, penY, column(d), row(d));
            penX = column(d);
            penY = row(d);
            break;
        case DXF_PEN_POINT:
            if (d.offScreen || hidden) break;
            r.canvas.dotColour = DxfColourPaletteIndex(d.colour);
            PlotImageDot(r.canvas, d.screenX, d.screenY);
            break;
        case DXF_PEN_TEXT: {
            if (d.offScreen || hidden) break;
            // The text field need not end in a zero byte, so its length is bounded by the field
            // size.
            const std::string_view text(d.text, strnlen(d.text, sizeof d.text));
            if (text.empty()) break;
            r.canvas.lineColour = r.canvas.dotColour = DxfColourPaletteIndex(d.colour);
            double height = d.textHeight, angle = d.textAngle;
            // With an active registration transform the text is scaled and turned by the
            // registration's scale and rotation.
            if (reg.transformActive == 1) {
                height = d.textHeight * reg.scale;
                angle = d.textAngle - reg.rotation;
            }
            // Text with lead bytes uses one system text canvas, made on first need and kept for
            // the run; if it cannot be made, such text is skipped. Other text needs the stroke
            // font and is skipped without it.
            if (HasLeadByte(text)) {
                if (!dc) dc = CreateSystemTextCanvas(512, 64);
                if (dc) r.GdiText(d, *dc, text, d.y, d.x, height, angle);
            } else if (g_fontLoaded) {
                r.StrokeText(d, text, d.y, d.x, height, 0.7 * height, 0, angle);
            }
            break;
        }
        default:
            break;
        }
    }
    return DxfToImageResult::kDone;
}

// Flips every bit of a 1-bit main image; the raster was drawn as set bits on a zero background, so
// afterwards lines are clear and the background set.
void InvertMonoImage() {
    if (!g_bgImage.isMono || g_bgImageHandle.Empty()) return;
    // Rows are rounded up to a multiple of four bytes and the count is capped at the block's size:
    // a 16000-wide image has rows of 2000 bytes.
    const size_t stride = static_cast<size_t>(((g_bgImage.width + 7) / 8 + 3) / 4 * 4);
    const size_t bytes = std::min(stride * static_cast<size_t>(g_bgImage.height), g_bgImageHandle.Size());
    uint8_t* p = g_bgImageHandle.Lock();
    for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

void OpenDxfToImageDialog(DxfToImageDialogState& state) {
    // Loads the dialog from the stored settings; the warning is set only when a background image
    // already exists, since running replaces it.
    state.sizeIndex = std::clamp(g_dxfImageSizeIndex, 0, 4);
    state.thickLines = g_dxfImageThickLines == 1 ? 1 : 0;
    state.backColour = g_dxfImageBackColour;
    state.showOnBase = g_bgImage.showOnBase != 0;
    state.warning = g_bgImageHandle.Empty() ? "" : "! 現在の背景画像は見えなくなります";
}

// The base-plane choice applies to the main image at once, not only on run.
void OnDxfToImageBasePlane(DxfToImageDialogState& state, bool on) {
    state.showOnBase = on;
    g_bgImage.showOnBase = on ? 1 : 0;
}

DxfToImageResult OnDxfToImageRun(const DxfToImageDialogState& state) {
    // Settings are clamped and stored first because RasterizeDxfToImage reads them from the
    // globals.
    g_dxfImageSizeIndex = std::clamp(state.sizeIndex, 0, 4);
    g_dxfImageThickLines = state.thickLines == 1 ? 1 : 0;
    g_dxfImageBackColour = state.backColour & 0xFFFFFF;
    const DxfToImageResult result = RasterizeDxfToImage();
    // On an allocation failure the old image is untouched, which the message tells the user.
    if (result == DxfToImageResult::kNoMemory)
        ShowMessage("画像を作るメモリーが足りません。小さいサイズを選んでください。\n現在の背景画像はそのままです。",
                    "DXFを背景画像に変換");
    // Only a finished raster is inverted; InvertMonoImage itself leaves an 8-bit image alone.
    if (result == DxfToImageResult::kDone) InvertMonoImage();
    return result;
}

void OnDxfToImageClosed() { g_bgImagePath.clear(); }
