/*
 * Keeps the mesh area (origin, length, width and a rotation held in degrees in shared globals) and
 * converts it to and from the other forms the code uses: a rectangle in radians for the drag
 * handles, the six handle points, the default 17-vertex outline and the dialog's field texts. A
 * drag works on a copy: CurrentMeshRectangle, then DragMeshHandle for each pointer move, then
 * StoreMeshRectangle to write it back. The width axis runs along (sin θ, cos θ), an azimuth
 * measured from +y. The length axis runs a quarter turn clockwise of it, along (cos θ, −sin θ).
 */
#include "volume/mesh_area.h"

#include <cmath>

#include "model/geometry.h"
#include "model/numeric_text.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "volume/mesh_data.h"

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kNearReference = 0.001;

// A pointer closer than 0.001 map units to a reference point gives no usable direction or size, so
// the drags below ignore it.
bool Near(double x, double y, double rx, double ry) { return std::hypot(x - rx, y - ry) < kNearReference; }

void SetVertex(int32_t i, double x, double y) {
    g_meshAreaPolygon[i].x = x;
    g_meshAreaPolygon[i].y = y;
}

void Midpoint(int32_t i, int32_t a, int32_t b) {
    SetVertex(i, (g_meshAreaPolygon[a].x + g_meshAreaPolygon[b].x) / 2,
              (g_meshAreaPolygon[a].y + g_meshAreaPolygon[b].y) / 2);
}

}  // namespace

MeshRectangle CurrentMeshRectangle() {
    return MeshRectangle{g_meshOriginX, g_meshOriginY, g_meshLength, g_meshWidth,
                         g_meshRotation / kDegreesPerRadian};
}

MeshRectangle DragMeshHandle(MeshRectangle r, int32_t code, double x, double y) {
    const double c = std::cos(r.rotation), s = std::sin(r.rotation);
    const double dx = x - r.originX, dy = y - r.originY;
    switch (code) {
        case kMeshHandleOrigin:
            r.originX = x;
            r.originY = y;
            break;
        case kMeshHandleWidthCorner:
            // A pointer on the width axis gives its rotation back: with that axis along (sin θ,
            // cos θ), atan2(dx, dy) is θ.
            if (!Near(x, y, r.originX, r.originY)) r.rotation = std::atan2(dx, dy);
            break;
        case kMeshHandleLengthCorner:
            // The length axis lies along (cos θ, −sin θ), so its atan2 is θ + 90°, and the quarter
            // turn is taken off.
            if (!Near(x, y, r.originX, r.originY)) r.rotation = std::atan2(dx, dy) - M_PI / 2;
            break;
        case kMeshHandleFarCorner:
            if (!Near(x, y, r.originX, r.originY)) {
                // Projects the offset onto both axes. The absolute values keep the sizes positive
                // when the pointer passes behind the origin: at rotation 0, an offset of (−5, 8)
                // gives width 8 and length 5.
                r.width = std::fabs(dx * s + dy * c);
                r.length = std::fabs(dx * c - dy * s);
            }
            break;
        case kMeshHandleLengthSide: {
            // The width is measured from the middle of the side through the origin, not from the
            // handle drawn on the far side (index 4 of MeshCornerPoints).
            const double mx = r.originX + c * r.length / 2, my = r.originY - s * r.length / 2;
            if (!Near(x, y, mx, my)) r.width = std::hypot(x - mx, y - my);
            break;
        }
        case kMeshHandleWidthSide: {
            const double mx = r.originX + s * r.width / 2, my = r.originY + c * r.width / 2;
            if (!Near(x, y, mx, my)) r.length = std::hypot(x - mx, y - my);
            break;
        }
        default:
            break;
    }
    return r;
}

MeshHandlePoints MeshCornerPoints(const MeshRectangle& r) {
    const double c = std::cos(r.rotation), s = std::sin(r.rotation);
    // Indices 0 to 3 go round the corners from the origin through the width corner. Indices 4 and
    // 5 are the middles of the far length side and the far width side.
    MeshHandlePoints p{};
    auto at = [&](int i, double a, double b) {
        p.x[i] = r.originX + a * c + b * s;
        p.y[i] = r.originY - a * s + b * c;
    };
    at(0, 0, 0);
    at(1, 0, r.width);
    at(2, r.length, r.width);
    at(3, r.length, 0);
    at(4, r.length / 2, r.width);
    at(5, r.length, r.width / 2);
    return p;
}

void StoreMeshRectangle(const MeshRectangle& r) {
    g_meshOriginX = r.originX;
    g_meshOriginY = r.originY;
    g_meshLength = r.length;
    g_meshWidth = r.width;
    // A rotation a rounding below 0 would round up to the whole turn.
    const double t = r.rotation * kDegreesPerRadian;
    g_meshRotation = t < 0 ? WrapDegrees360(t) : t;
}

void BuildDefaultMeshAreaPolygon() {
    const MeshHandlePoints p = MeshCornerPoints(CurrentMeshRectangle());
    // Vertex 0 stays unused. The corners sit at every fourth index, and 17 repeats vertex 1 to
    // close the outline.
    SetVertex(1, p.x[0], p.y[0]);
    SetVertex(5, p.x[1], p.y[1]);
    SetVertex(9, p.x[2], p.y[2]);
    SetVertex(13, p.x[3], p.y[3]);
    SetVertex(17, p.x[0], p.y[0]);
    for (int32_t corner = 1; corner < 17; corner += 4) {
        // Splits each side into quarters: its middle first, because the middles of its two halves
        // are taken from it.
        Midpoint(corner + 2, corner, corner + 4);
        Midpoint(corner + 1, corner, corner + 2);
        Midpoint(corner + 3, corner + 2, corner + 4);
    }
    g_meshAreaPolygonCount = 17;
}

bool DefineMeshAreaFromLine(double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    // Also refuses NaN; a line under one unit gives no reliable direction.
    if (!(length >= 1)) return false;
    // The line becomes the width axis: (0,0) to (−10,0) gives −90°, stored as 270. The check
    // against 360 catches a tiny negative that rounds up to 360 once 360 is added.
    double t = std::atan2(dx, dy) * kDegreesPerRadian;
    if (t < 0) t += 360;
    if (t >= 360) t -= 360;
    g_meshOriginX = x0;
    g_meshOriginY = y0;
    g_meshRotation = t;
    g_meshLength = g_meshWidth = length;
    g_meshPitchLength = g_meshPitchWidth = 20;
    g_meshAreaDefined = 1;
    return true;
}

double MeshDirectionAngle() {
    // Under 0.001 of width the far point would almost meet the origin, so a width of 10 is used to
    // get the direction.
    const double width = g_meshWidth < 0.001 ? 10 : g_meshWidth;
    const double t = g_meshRotation / kDegreesPerRadian;
    return NorthAzimuthDegrees(g_meshOriginX, g_meshOriginY, g_meshOriginX + width * std::sin(t),
                               g_meshOriginY + width * std::cos(t));
}

std::string MeshAreaFieldText(int32_t control) {
    switch (control) {
        // An origin a hair below zero shows no sign.
        case 1032:
            return FormatString("%.3f", UnsignedWhenZero(g_meshOriginX, 3));
        case 1033:
            return FormatString("%.3f", UnsignedWhenZero(g_meshOriginY, 3));
        case 1035:
            return FormatString("%.4f", ConvertDegreesDms(g_meshRotation, 1));
        case 1038:
            return FormatString("%.4f", ConvertDegreesDms(MeshDirectionAngle(), 1));
        case 1036:
            return FormatString("%.3f", g_meshLength);
        case 1037:
            return FormatString("%.3f", g_meshWidth);
        // A pitch, always typed, shows digits that read back as it: 1.5 mm is not "0.002".
        case 1039:
            return FieldTextReadingBack(g_meshPitchLength, 0, 3, 32);
        case 1040:
            return FieldTextReadingBack(g_meshPitchWidth, 0, 3, 32);
        default:
            return {};
    }
}

bool SetMeshAreaField(int32_t control, const std::string& text) {
    double v = 0;
    if (!ParseDialogNumber(text, &v)) return false;
    switch (control) {
        case 1032:
            g_meshOriginX = v;
            return true;
        case 1033:
            g_meshOriginY = v;
            return true;
        case 1035:
            if (!IsDmsAngle(v)) return false;
            g_meshRotation = ConvertDegreesDms(v, 2);
            return true;
        case 1038: {
            if (!IsDmsAngle(v)) return false;
            const double g = ConvertDegreesDms(v, 2) / kDegreesPerRadian;
            // For any positive width this is 90° − g, so a direction of 30° stores a rotation of
            // 60°. A zero width gives atan2(0, 0), which stores a rotation of 0.
            const double t = std::atan2(g_meshWidth * std::cos(g), g_meshWidth * std::sin(g));
            g_meshRotation = WrapDegrees360(t * kDegreesPerRadian);
            return true;
        }
        case 1036:
        case 1037:
        case 1039:
        case 1040: {
            // Refuses NaN and values not above zero, leaving the field as it was.
            if (!(v > 0)) return false;
            double* fields[] = {&g_meshLength, &g_meshWidth, &g_meshPitchLength, &g_meshPitchWidth};
            const int index = control == 1036 ? 0 : control == 1037 ? 1 : control == 1039 ? 2 : 3;
            *fields[index] = v;
            return true;
        }
        default:
            return false;
    }
}
