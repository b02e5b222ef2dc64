#include "view/slope_lines.h"

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "model/level_face.h"
#include "model/terrain_data.h"
#include "view/back_buffer.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/display_layers_settings.h"
#include "view/line_3d.h"
#include "view/raster_primitives.h"
#include "view/stroke_font.h"
#include "view/view_helpers.h"
#include "view/view_painter.h"
#include "view/view_state.h"

namespace {
constexpr double kDegToRad = 0.017453292519943295;

const RandomPoint* Corner(int32_t index) {
    const int32_t i = std::abs(index);
    if (index == kNoApex || i < 1 || i > g_pointCount) return nullptr;
    return &g_points[i];
}

// Within a window ten view widths wide around the view (offsets compared, not positions).
bool NearView(const RandomPoint& p) {
    const int64_t cx = g_viewportCenterX, cy = g_viewportCenterY;
    return p.screenX >= g_clipLeft - 10 * cx && p.screenX <= g_bufferMaxX + 10 * cx &&
           p.screenY >= g_clipTop - 10 * cy && p.screenY <= g_bufferMaxY + 10 * cy;
}

void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    g_lineX0 = x0;
    g_lineY0 = y0;
    g_lineX1 = x1;
    g_lineY1 = y1;
    DrawLine();
}

// The head at (x1, y1) along the unit vector (ex, ey): 10-pixel strokes at 20 degrees to the
// line.
void DrawHead(int32_t x1, int32_t y1, double ex, double ey) {
    const double ax = -9.3969 * ex + 3.4202 * ey, ay = -9.3969 * ey - 3.4202 * ex;
    const double bx = -9.3969 * ex - 3.4202 * ey, by = -9.3969 * ey + 3.4202 * ex;
    Line(x1, y1, TruncToRaster(x1 + ax), TruncToRaster(y1 + ay));
    Line(x1, y1, TruncToRaster(x1 + bx), TruncToRaster(y1 + by));
}

// The slope's label centred on (mx, my), along (dx, dy).
void DrawLabel(int64_t dx, int64_t dy, int32_t mx, int32_t my, double slope, int32_t bits, int32_t decimals) {
    while (std::llabs(dx) > INT32_MAX || std::llabs(dy) > INT32_MAX) dx /= 2, dy /= 2;
    SetStrokeTextDirection(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
    DrawStrokeTextRotated(SlopeLabelText(slope, bits, decimals), mx, my);
}

// The line (x0, y0) - (x1, y1) in buffer pixels with its label and, at (x1, y1), the
// arrow head along the unit vector (ex, ey): 10-pixel strokes at 20 degrees to the line.
void DrawArrow(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double ex, double ey,
               double slope, int32_t bits, int32_t decimals) {
    Line(x0, y0, x1, y1);
    if (SlopeLabelsWanted(bits)) {
        const int64_t mx = (int64_t{x0} + x1) >> 1, my = (int64_t{y0} + y1) >> 1;
        DrawLabel(int64_t{x1} - x0, int64_t{y1} - y0, static_cast<int32_t>(mx), static_cast<int32_t>(my), slope, bits, decimals);
    }
    DrawHead(x1, y1, ex, ey);
}

// A plan arrow whose ends lie too far off for the buffer's offsets (at the deepest zoom one
// longer than about 100 m): its shaft cut to the offsets' range along itself, so that it still
// crosses the window; the head and the label where their places can be drawn.
void DrawFarArrow(const SlopeArrow& arrow, double ex, double ey, int32_t bits, int32_t decimals) {
    int32_t x0, y0, x1, y1;
    if (!PlanSegmentToBuffer(arrow.up[0], arrow.up[1], arrow.down[0], arrow.down[1], &x0, &y0, &x1, &y1))
        return;
    Line(x0, y0, x1, y1);
    int32_t mx, my;
    if (SlopeLabelsWanted(bits) &&
        PlanGroundToBuffer((arrow.up[0] + arrow.down[0]) / 2, (arrow.up[1] + arrow.down[1]) / 2, &mx, &my))
        DrawLabel(int64_t{x1} - x0, int64_t{y1} - y0, mx, my, arrow.slope, bits, decimals);
    if (PlanGroundToBuffer(arrow.down[0], arrow.down[1], &x1, &y1)) DrawHead(x1, y1, ex, ey);
}
}  // namespace

bool ComputeSlopeArrow(const double corners[3][3], double gentleAngle, double steepAngle,
                       SlopeArrow* arrow) {
    const double* a = corners[0];
    const double* b = corners[1];
    const double* c = corners[2];
    const double gentle = -std::tan(gentleAngle * kDegToRad);
    double g[3];
    for (int k = 0; k < 3; ++k) g[k] = (a[k] + b[k] + c[k]) / 3;
    const double d1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double d2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double nx = d1[1] * d2[2] - d1[2] * d2[1];
    const double ny = d1[2] * d2[0] - d1[0] * d2[2];
    const double nz = d1[0] * d2[1] - d1[1] * d2[0];
    const double l2 = nx * nx + ny * ny;
    if (!(l2 > 0) || FaceHeightsLevel(a[2], b[2], c[2])) return false;
    const double l = std::sqrt(l2);
    const double slope = l / nz;
    if (!(slope <= gentle)) return false;
    // The steep bound as an angle: tan(45 degrees) comes out an ulp under 1, which made a
    // face rising 1 in 1 steeper than 45.
    const bool steepFace = slope < 0 && std::atan(-slope) * (180 / std::numbers::pi) > steepAngle;
    const double ux = nx / l, uy = ny / l;  // uphill, (north, east)
    int missing = 0;
    bool haveUp = false, haveDown = false;
    double tUp = 0, tDown = 0;
    for (int k = 0; k < 3; ++k) {
        const double* p = corners[k];
        const double* q = corners[(k + 1) % 3];
        const double ex = q[0] - p[0], ey = q[1] - p[1];
        const double across = ux * ey - uy * ex;
        if (std::fabs(across) <= 1e-12 * std::hypot(ex, ey)) {
            ++missing;
            continue;
        }
        const double t = ((p[0] - g[0]) * ey - (p[1] - g[1]) * ex) / across;
        if (t >= 0) {
            if (!haveUp || t < tUp) tUp = t;
            haveUp = true;
        } else {
            if (!haveDown || t > tDown) tDown = t;
            haveDown = true;
        }
    }
    if (missing >= 2) return false;
    const double up[3] = {g[0] + tUp * ux, g[1] + tUp * uy, g[2] - tUp * slope};
    const double down[3] = {g[0] + tDown * ux, g[1] + tDown * uy, g[2] - tDown * slope};
    for (int k = 0; k < 3; ++k) {
        arrow->up[k] = 0.9 * up[k] + 0.1 * down[k];
        arrow->down[k] = 0.9 * down[k] + 0.1 * up[k];
    }
    arrow->slope = slope;
    arrow->colorIndex = steepFace ? kSteepSlopeLineColor : kSlopeLineColor;
    return true;
}

std::string SlopeLabelText(double slope, int32_t bits, int32_t decimals) {
    const bool percent = (bits & kSlopeLabelsPercent) != 0;
    // The whole constant: a shortened one labelled a face some 1e-9 degrees past where the
    // last decimal turns as short of it, and a face rising 1 in 1 as under 45.
    const double value = percent ? -slope * 100 : std::atan(-slope) * (180 / std::numbers::pi);
    char text[64];
    const int32_t n = FormatFixed(value, decimals, text, sizeof text);
    std::string out(text, static_cast<size_t>(n > 0 ? n : 0));
    if (percent && (bits & kSlopeLabelsPercentSign)) out += '%';
    return out;
}

void DrawSlopeLines(const uint8_t* mask) {
    if (!g_tinEdges || !g_points) return;
    SetStrokeTextSize(10, 6, 8);
    const ColorBandParams& p = g_colorBandParams;
    const int32_t bits = g_showSlopeLines;
    const int32_t decimals = p.slopeLineSetting;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        if (mask && mask[i] == 0) continue;
        const TinEdge& e = g_tinEdges[i];
        const RandomPoint* a = Corner(e.a);
        const RandomPoint* b = Corner(e.b);
        const RandomPoint* c = Corner(e.apexSearch);
        if (!a || !b || !c) continue;
        // In plan a triangle larger than the window may hold an arrow across it with every
        // corner far off.
        if (!NearView(*a) && !NearView(*b) && !NearView(*c) &&
            (g_birdsEyeOn || !PlanTriangleMeetsBuffer(*a, *b, *c)))
            continue;
        const double corners[3][3] = {{a->x, a->y, a->z}, {b->x, b->y, b->z}, {c->x, c->y, c->z}};
        SlopeArrow arrow;
        if (!ComputeSlopeArrow(corners, p.gentleSlope, p.steepSlope, &arrow)) continue;
        g_lineColor = g_colorTable[arrow.colorIndex];
        if (!g_birdsEyeOn) {
            const double dn = arrow.down[0] - arrow.up[0], de = arrow.down[1] - arrow.up[1];
            const double ground2 = dn * dn + de * de;
            if (!(ground2 * g_viewScale * g_viewScale > 144)) continue;
            const double len = std::sqrt(ground2);
            int32_t x0, y0, x1, y1;
            if (PlanGroundToBuffer(arrow.up[0], arrow.up[1], &x0, &y0) &&
                PlanGroundToBuffer(arrow.down[0], arrow.down[1], &x1, &y1))
                DrawArrow(x0, y0, x1, y1, de / len, dn / len, arrow.slope, bits, decimals);
            else
                DrawFarArrow(arrow, de / len, dn / len, bits, decimals);
            continue;
        }
        if (int64_t{a->multiUse} + b->multiUse + c->multiUse < 12) continue;
        // An arrow through the near plane shows its part in front; the head only where its
        // end is shown.
        int32_t x0, y0, x1, y1, hx, hy;
        if (!GroundSegmentToBuffer3D(arrow.up[0], arrow.up[1], arrow.up[2], arrow.down[0], arrow.down[1],
                                     arrow.down[2], &x0, &y0, &x1, &y1))
            continue;
        const double sx = static_cast<double>(x1) - x0, sy = static_cast<double>(y1) - y0;
        const double s2 = sx * sx + sy * sy;
        if (!(s2 > 64)) continue;
        const double len = std::sqrt(s2);
        if (ProjectGround3D(arrow.down[0], arrow.down[1], arrow.down[2], &hx, &hy))
            DrawArrow(x0, y0, x1, y1, sx / len, sy / len, arrow.slope, bits, decimals);
        else
            Line(x0, y0, x1, y1);
    }
}

void InstallSlopeLineLayer() {
    g_painterLayers.slopeLines = [](uint8_t* bytes) { DrawSlopeLines(bytes); };
}
