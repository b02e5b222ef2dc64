/*
 * Paints the DXF layer into the back buffer from the element records in g_dxfElementsBlock, which
 * are walked from index 1 and driven by each record's pen. Move and draw pens form polylines: each
 * draw segment runs from the remembered previous move or draw vertex. Point and text pens are
 * drawn on their own. After the loop, the picked element gets a cross and the Shift+click marks
 * are plotted. g_lineColor or g_rasterColor is set before each DrawLine or PlotPoint call, because
 * those calls take their colour from the globals.
 */
#include "view/dxf_layer_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "platform/encoding.h"
#include "platform/system_text.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/stroke_font.h"
#include "view/view_painter.h"
#include "view/view_state.h"

namespace {
constexpr int kHighlightColor = 31;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// The record's colour is mapped to a palette slot through DxfColourPaletteIndex and then to
// g_colorTable.
uint32_t LayerColor(int32_t colour) { return g_colorTable[DxfColourPaletteIndex(colour)]; }

// The screen offsets are relative to the viewport centre. The sum is taken in 64 bits and then
// narrowed.
int32_t BufferX(int32_t column) { return static_cast<int32_t>(int64_t{g_viewportCenterX} + column); }
int32_t BufferY(int32_t row) { return static_cast<int32_t>(int64_t{g_viewportCenterY} + row); }

// Any CP932 lead byte marks the text as double-byte, which sends it down the canvas route.
bool HasLeadByte(std::string_view text) {
    for (char c : text)
        if (IsCp932LeadByte(static_cast<unsigned char>(c))) return true;
    return false;
}

// How long the text is drawn, in heights: the stroke font steps a height a character, the
// canvas's text is as long as its extent at that height.
double DrawnLengthInHeights(SystemTextCanvas* canvas, std::string_view text, bool gdi) {
    // For the stroke font, the length is RotatedTextSteps. For the canvas, it is width over
    // height: an extent of 120 by 20 gives 6 heights. A missing canvas or a zero height gives 0,
    // which leaves the text unshifted.
    if (!gdi) return RotatedTextSteps(text);
    if (canvas == nullptr) return 0;
    const SystemTextExtent ext = canvas->Extent(text);
    return ext.height > 0 ? static_cast<double>(ext.width) / ext.height : 0;
}

void DrawText(SystemTextCanvas* canvas, const DxfElement& e) {
    // The text array need not end in a NUL, so strnlen bounds the read to the array's size.
    const std::string_view text(e.text, strnlen(e.text, sizeof e.text));
    if (text.empty()) return;
    double angle = e.textAngle;
    // When the registration transform is active, its rotation is taken off the text angle.
    if (g_dxfRegistration.transformActive == 1) angle -= g_dxfRegistration.rotation;
    // Double-byte text goes through the canvas unless g_hideDoubleByteText is set; otherwise it is
    // drawn with the stroke font.
    const bool gdi = HasLeadByte(text) && !g_hideDoubleByteText;
    const bool justified = e.textHorizontal != DXF_TEXT_LEFT || e.textVertical != DXF_TEXT_BASELINE;
    // The length is measured only for justified text, because left-baseline text needs no shift.
    const double length = justified ? DrawnLengthInHeights(canvas, text, gdi) : 0;
    if (g_birdsEyeOn) {
        float factor;
        // projectionWord holds the bits of a float scale factor, and memcpy reads them without
        // breaking aliasing rules.
        std::memcpy(&factor, &e.projectionWord, sizeof factor);
        // A zero, negative or NaN factor skips the text.
        if (!(factor > 0)) return;
        const double h = factor * e.textHeight;
        // Heights of 1e6 or more, and NaN, are skipped, which keeps the int32_t cast in range.
        if (!(h < 1e6)) return;
        const int32_t height = static_cast<int32_t>(h);
        // g_birdsEyeAzimuth is in radians, so it is converted to degrees before being taken off
        // the angle.
        angle -= g_birdsEyeAzimuth * kRadToDeg;
        // The text starts from its anchor moved by its justification, on whole pixels.
        double dCol, dRow;
        DxfTextStartOffset(e, length * height, height, angle, dCol, dRow);
        // The offset is rounded, added, clamped to the int32_t range and then cast. For example,
        // screenX 100 and dCol -12.6 give 87.
        const auto shifted = [](int32_t at, double by) {
            return static_cast<int32_t>(
                std::clamp<double>(at + std::round(by), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        };
        const int32_t col = shifted(e.screenX, dCol), row = shifted(e.screenY, dRow);
        if (gdi)
            DrawGdiTextRotatedPixels(canvas, text, col, row, height, angle);
        else
            DrawTextRotatedPixels(text, col, row, height, static_cast<int32_t>(0.7 * height), 0, angle);
    } else {
        // In plan, the height is scaled by the registration scale. The east coordinate is e.y and
        // the north coordinate is e.x, which is why y comes first in the calls below.
        const double height = e.textHeight * g_dxfRegistration.scale;
        double dEast, dNorth;
        DxfTextStartOffset(e, length * height, height, angle, dEast, dNorth);
        if (gdi)
            DrawGdiTextRotated(canvas, text, e.y + dEast, e.x + dNorth, height, angle);
        else
            DrawTextRotated(text, e.y + dEast, e.x + dNorth, height, 0.7 * height, 0, angle);
    }
    // The anchor pixel is plotted after the text, in g_rasterColor.
    PlotPoint(BufferX(e.screenX), BufferY(e.screenY));
}

// A plan segment with an end beyond the offsets' range, drawn where it crosses the window.
void DrawFarPlanSegment(const DxfElement& a, const DxfElement& b) {
    int32_t c0, r0, c1, r1;
    // FarPlanSegmentOffsets returns false when the segment misses the window, and nothing is drawn
    // then.
    if (!FarPlanSegmentOffsets(a.x, a.y, b.x, b.y, c0, r0, c1, r1)) return;
    g_lineX0 = BufferX(c0);
    g_lineY0 = BufferY(r0);
    g_lineX1 = BufferX(c1);
    g_lineY1 = BufferY(r1);
    DrawLine();
}
}  // namespace

void DrawDxfElements() {
    const DxfElement* elements = g_dxfElementsBlock.Data();
    if (!elements) return;
    // Element 0 is never drawn, and last is held below the block's size.
    const int32_t last = std::min(g_dxfElementCount, g_dxfElementsBlock.Size() - 1);
    std::unique_ptr<SystemTextCanvas> canvas;
    int32_t startX = 0, startY = 0, start = 0;
    bool startOn = false;
    for (int32_t i = 1; i <= last; ++i) {
        const DxfElement& e = elements[i];
        // A negative colour marks an element on a hidden layer.
        const bool hidden = e.colour < 0 && !g_showHiddenDxfLayers;
        // The picked range of the element tools, the picked point or text, the selection.
        const bool inRange = i > g_pickedDxfFirst && i <= g_pickedDxfLast;
        // Draw pens are highlighted across the picked range, which excludes first and includes
        // last: first 3 and last 5 highlight 4 and 5. Other pens are highlighted only when they
        // are the picked element.
        const bool picked = e.selected || (e.pen == DXF_PEN_DRAW ? inRange : i == g_pickedDxfElement);
        const uint32_t color = picked ? g_colorTable[kHighlightColor] : LayerColor(e.colour);
        switch (e.pen) {
            case DXF_PEN_MOVE:
                break;
            case DXF_PEN_DRAW:
                // When both ends are on screen, the line is drawn directly from the remembered
                // start.
                if (!hidden && startOn && e.offScreen == 0) {
                    g_lineColor = color;
                    g_lineX0 = startX;
                    g_lineY0 = startY;
                    g_lineX1 = BufferX(e.screenX);
                    g_lineY1 = BufferY(e.screenY);
                    DrawLine();
                } else if (!hidden && start > 0 && !g_birdsEyeOn) {
                    g_lineColor = color;
                    DrawFarPlanSegment(elements[start], e);
                }
                // The vertices inside the picked range get a dot as well.
                if (!hidden && inRange && e.offScreen == 0) {
                    g_rasterColor = color;
                    PlotPoint(BufferX(e.screenX), BufferY(e.screenY));
                }
                break;
            case DXF_PEN_POINT:
                if (!hidden && e.offScreen == 0) {
                    g_rasterColor = color;
                    PlotPoint(BufferX(e.screenX), BufferY(e.screenY));
                }
                break;
            case DXF_PEN_TEXT:
                if (!hidden && e.offScreen == 0) {
                    // The canvas is created once, and only if some text is drawn.
                    if (!canvas) {
                        // White text on black, as the double-byte texts are traced from it.
                        canvas = CreateSystemTextCanvas(256, 64);
                    }
                    g_lineColor = color;
                    g_rasterColor = color;
                    DrawText(canvas.get(), e);
                }
                break;
            default:
                // An unknown pen skips the start update below, so the polyline continues from the
                // last move or draw vertex.
                continue;
        }
        // The start is updated for hidden elements too, so the next segment still begins at the
        // right vertex.
        if (e.pen == DXF_PEN_MOVE || e.pen == DXF_PEN_DRAW) {
            startX = BufferX(e.screenX);
            startY = BufferY(e.screenY);
            startOn = e.offScreen == 0;
            start = i;
        }
    }
    // The cross is 17 pixels each way, 8 on each side of the element's pixel.
    if (g_pickedDxfElement >= 1 && g_pickedDxfElement <= last && elements[g_pickedDxfElement].offScreen == 0) {
        const DxfElement& e = elements[g_pickedDxfElement];
        const int32_t x = BufferX(e.screenX), y = BufferY(e.screenY);
        g_lineColor = g_colorTable[kHighlightColor];
        g_lineX0 = x - 8;
        g_lineY0 = g_lineY1 = y;
        g_lineX1 = x + 8;
        DrawLine();
        g_lineX0 = g_lineX1 = x;
        g_lineY0 = y - 8;
        g_lineY1 = y + 8;
        DrawLine();
    }
    // The crossings a Shift+click marked, placed in plan in either display form.
    g_rasterColor = 0x00FFFF;
    for (const DxfMarkedPoint& m : g_dxfMarkedPoints) {
        // The marks map y to the column and x to the row, like the plan elements. The 1e8 test
        // skips NaN and keeps the casts in range.
        const double column = std::trunc((m.y - g_viewCenterY) * g_viewScale);
        const double row = std::trunc((m.x - g_viewCenterX) * g_viewScale);
        if (!(std::fabs(column) < 1e8 && std::fabs(row) < 1e8)) continue;
        PlotPoint(BufferX(static_cast<int32_t>(column)), BufferY(static_cast<int32_t>(row)));
    }
}

void InstallDxfLayer() { g_painterLayers.dxfLayer = DrawDxfElements; }
