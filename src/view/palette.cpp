/*
 * Builds the 256-entry colour table of an 8-bit drawing bitmap and derives the canvas clip limits
 * and centre globals from the bitmap's size. MakeDrawBitmapInfo, registered at static
 * initialisation to run on a data model reset, sizes the header from the screen size and then
 * calls InitPaletteCanvas. That fills the fixed colours, the default drawing colours and a
 * 159-step ramp, then sets g_bufferMaxX/Y and the viewport centre. SetPaletteCanvasViewport later
 * narrows the same globals to a sub-rectangle. Every path ends in KeepCanvasClipInBuffer, so the
 * limits stay two pixels inside an allocated back buffer.
 */
#include "view/palette.h"

#include <algorithm>
#include <memory>

#include "model/terrain_data.h"
#include "view/back_buffer.h"
#include "view/raster_primitives.h"

// Points at g_ownedBitmapInfo once MakeDrawBitmapInfo has run; null before that.
DrawBitmapInfo* g_drawBitmapInfo = nullptr;
int32_t g_paletteDevice = 0;
int32_t g_canvasRowLength = 0;
int32_t g_canvasClipTop = 0;

namespace {
// Used by MakeDrawBitmapInfo until SetScreenSize supplies the real size.
int32_t g_screenWidth = 1024;
int32_t g_screenHeight = 768;
std::unique_ptr<DrawBitmapInfo> g_ownedBitmapInfo;

// Runs during static initialisation, so every data model reset rebuilds the bitmap info and
// palette.
const bool g_registered = [] {
    RegisterDataModelReset(MakeDrawBitmapInfo);
    return true;
}();

struct Rgb {
    uint8_t r, g, b;
};

// Entries are stored in blue, green, red, reserved order.
void Set(DrawBitmapInfo& bmi, int index, Rgb c) { bmi.colors[index] = {c.b, c.g, c.r, 0}; }

// Writes the listed colours to consecutive entries starting at first.
void SetRun(DrawBitmapInfo& bmi, int first, std::initializer_list<Rgb> colors) {
    for (const Rgb& c : colors) Set(bmi, first++, c);
}

// The drawing functions never get clip values beyond the allocated back buffer.
void KeepCanvasClipInBuffer() {
    // With no buffer allocated (size 0) the limit is left as it is.
    if (BackBufferWidth() > 0) g_bufferMaxX = std::min(g_bufferMaxX, BackBufferWidth() - 2);
    if (BackBufferHeight() > 0) g_bufferMaxY = std::min(g_bufferMaxY, BackBufferHeight() - 2);
}
}  // namespace

void SetPaletteCanvasRows(const DrawBitmapInfo& bmi) {
    // Rounds the row length up to a multiple of 4 bytes, so a width of 1025 gives 1028.
    g_canvasRowLength = (bmi.header.biWidth + 3) & ~3;
    g_clipLeft = 0;
    g_canvasClipTop = 0;
    g_bufferMaxX = bmi.header.biWidth - 1;
    g_bufferMaxY = bmi.header.biHeight - 1;
    KeepCanvasClipInBuffer();
    // The centre is half the inclusive maximum, in whole numbers.
    g_viewportCenterX = g_bufferMaxX / 2;
    g_viewportCenterY = g_bufferMaxY / 2;
}

// Fills entries 0 to 9 and 246 to 255 only.
void LoadStaticColors(DrawBitmapInfo& bmi) {
    SetRun(bmi, 0,
           {{0, 0, 0},
            {191, 0, 0},
            {0, 191, 0},
            {191, 191, 0},
            {0, 0, 191},
            {191, 0, 191},
            {0, 191, 191},
            {191, 191, 191},
            {192, 220, 192},
            {164, 200, 220}});
    SetRun(bmi, 246,
           {{255, 251, 240},
            {160, 160, 164},
            {128, 128, 128},
            {255, 0, 0},
            {0, 255, 0},
            {255, 255, 0},
            {0, 0, 255},
            {255, 0, 255},
            {0, 255, 255},
            {255, 255, 255}});
}

void ReadSystemPalette() { g_paletteDevice = 0; }

void InitPaletteDefaults(DrawBitmapInfo& bmi) {
    // Entries 10 and 11 are black.
    SetRun(bmi, 10, {{0, 0, 0}, {0, 0, 0}});
    SetRun(
        bmi, 20,
        {{255, 255, 255}, {255, 0, 255}, {255, 0, 0}, {255, 250, 0}, {255, 0, 255}, {200, 200, 0}});
    SetRun(bmi, 30, {{0, 150, 50}, {255, 0, 0}});
    // The route's IP line (42) and centre line (43) in orange: white and yellow are the
    // contours' (50, 51), over which the route could not be told apart.
    SetRun(bmi, 40,
           {{255, 0, 0},
            {0, 255, 255},
            {255, 128, 0},
            {255, 176, 64},
            {255, 0, 255},
            {0, 255, 255},
            {255, 255, 0},
            {255, 0, 255},
            {0, 0, 255},
            {0, 255, 255}});
    SetRun(bmi, 50,
           {{255, 255, 255},
            {255, 255, 0},
            {150, 150, 150},
            {150, 150, 0},
            {0, 0, 150},
            {0, 150, 150},
            {255, 255, 0},
            {0, 255, 0},
            {255, 255, 255},
            {0, 255, 255}});
    SetRun(bmi, 60,
           {{255, 255, 255},
            {255, 0, 0},
            {255, 255, 0},
            {0, 255, 0},
            {0, 255, 255},
            {0, 0, 255},
            {255, 0, 255},
            {200, 200, 200},
            {150, 150, 150},
            {150, 0, 0}});
    SetRun(bmi, 70,
           {{150, 150, 0},
            {0, 150, 0},
            {0, 150, 150},
            {0, 0, 150},
            {150, 0, 150},
            {100, 100, 100},
            {255, 255, 255},
            {0, 255, 255},
            {255, 255, 0},
            {255, 0, 255}});
    // Entries 80 and 240 are the two ends of the ramp built by CreateCanvasPalette: entry 0's
    // colour and mid grey.
    bmi.colors[80] = bmi.colors[0];
    Set(bmi, 240, {128, 128, 128});
}

void CreateCanvasPalette(DrawBitmapInfo& bmi) {
    const RgbQuad low = bmi.colors[80];
    const RgbQuad high = bmi.colors[240];
    auto channel = [](uint8_t from, uint8_t to, int i) {
        // Each step is 1/160 of the way, so entry 80 + i gets the fraction i/160; from 0 to 128, i
        // = 80 gives 64, and i never reaches 160, so the top value is not reached.
        const double v = from + (static_cast<int>(to) - static_cast<int>(from)) * i * 0.00625;
        return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
    };
    for (int i = 1; i <= 159; ++i) {
        RgbQuad& e = bmi.colors[80 + i];
        e.red = channel(low.red, high.red, i);
        e.green = channel(low.green, high.green, i);
        e.blue = channel(low.blue, high.blue, i);
        e.reserved = 0;
    }
    // True-colour displays need no window-system palette.
}

int32_t InitPaletteCanvas(DrawBitmapInfo& bmi) {
    SetPaletteCanvasRows(bmi);
    LoadStaticColors(bmi);
    ReadSystemPalette();
    InitPaletteDefaults(bmi);
    for (int i = 0; i < 16; ++i) bmi.colors[80 + i] = bmi.colors[i];
    CreateCanvasPalette(bmi);

    // At least 2 and at most one less than the padded row length.
    g_bufferMaxX = std::max(std::min(bmi.header.biWidth - 1, g_canvasRowLength - 1), 2);
    const int32_t b = std::clamp(bmi.header.biHeight - 1, 1, 1022);
    // The height limit is held to 1..1022 and then raised by one, so a bitmap height of 1027 gives
    // g_bufferMaxY = 1023.
    g_bufferMaxY = b + 1;
    KeepCanvasClipInBuffer();
    g_viewportCenterX = g_bufferMaxX / 2;
    g_viewportCenterY = g_bufferMaxY / 2;
    g_clipLeft = 0;
    g_canvasClipTop = 0;
    return 0;
}

void SetPaletteCanvasViewport(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::max(std::min(right, g_canvasRowLength - 1), 2);
    // Same range as in InitPaletteCanvas, so g_bufferMaxY stays within 2..1023.
    bottom = std::clamp(bottom, 1, 1022);
    g_bufferMaxX = right;
    g_clipLeft = left;
    g_viewportCenterX = (left + right) / 2;
    g_canvasClipTop = top;
    g_bufferMaxY = bottom + 1;
    // The vertical centre uses bottom + 1, the same value stored as g_bufferMaxY.
    g_viewportCenterY = (top + bottom + 1) / 2;
    KeepCanvasClipInBuffer();
}

void SetScreenSize(int32_t width, int32_t height) {
    // Sizes below 1 are raised to 1.
    g_screenWidth = std::max(width, 1);
    g_screenHeight = std::max(height, 1);
}

void MakeDrawBitmapInfo() {
    auto bmi = std::make_unique<DrawBitmapInfo>();
    BitmapInfoHeader& h = bmi->header;
    h.biSize = 40;
    // At least 1024 wide, rounded up to a multiple of 4: a 1366-wide screen gives 1368.
    h.biWidth = std::max(1024, (g_screenWidth + 3) / 4 * 4);
    // At least 1024 rows plus 3, so a 768-high screen gives 1027.
    h.biHeight = std::max(g_screenHeight, 1024) + 3;
    h.biPlanes = 1;
    h.biBitCount = 8;
    // Replacing the owned object frees the previous one; the global pointer is updated right after
    // so it never names freed memory.
    g_ownedBitmapInfo = std::move(bmi);
    g_drawBitmapInfo = g_ownedBitmapInfo.get();
    InitPaletteCanvas(*g_drawBitmapInfo);
}
