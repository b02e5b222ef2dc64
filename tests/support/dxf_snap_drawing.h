#pragma once
// The small background drawing of the snap tests (tests/data/dxf_snap.DXF): a square of
// four lines and two lines crossing inside it, the second leaving it through the bottom
// side, with their coordinates as written into the
// file, the crossing and the feet of perpendiculars by their closed forms, and a plan view
// of 801 x 601 pixels at 8 pixels a metre that shows all of it.
#include <cmath>
#include <string>

#include "dxf/dxf_reader.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "test_data.h"

namespace dxf_snap_drawing {

struct Plan {
    double north;
    double east;
};

inline std::string File() { return TestData("dxf_snap.DXF").c_str(); }

// Corners in drawing order (each side a LINE from one corner to the next).
constexpr Plan kSquare[4] = {{100.25, 200.5}, {100.25, 260.5}, {160.25, 260.5}, {160.25, 200.5}};
constexpr Plan kLine1[2] = {{110.3, 210.7}, {147.1, 250.9}};
constexpr Plan kLine2[2] = {{152.6, 212.2}, {95.6, 259.9}};

// The crossing of the lines through a-b and c-d by Cramer's rule, in long double.
inline Plan Crossing(Plan a, Plan b, Plan c, Plan d) {
    using L = long double;
    const L a1 = L(b.north) - a.north, b1 = L(c.north) - d.north, c1 = L(c.north) - a.north;
    const L a2 = L(b.east) - a.east, b2 = L(c.east) - d.east, c2 = L(c.east) - a.east;
    const L t = (c1 * b2 - b1 * c2) / (a1 * b2 - b1 * a2);
    return {double(a.north + t * a1), double(a.east + t * a2)};
}
inline Plan Crossing() { return Crossing(kLine1[0], kLine1[1], kLine2[0], kLine2[1]); }
// Where the second line leaves the square.
inline Plan CrossingWithBottom() { return Crossing(kLine2[0], kLine2[1], kSquare[0], kSquare[1]); }

// The foot of the perpendicular from p on the line through a and b.
inline Plan Foot(Plan p, Plan a, Plan b) {
    using L = long double;
    const L dn = L(b.north) - a.north, de = L(b.east) - a.east;
    const L t = ((L(p.north) - a.north) * dn + (L(p.east) - a.east) * de) / (dn * dn + de * de);
    return {double(a.north + t * dn), double(a.east + t * de)};
}

// The plan view over the drawing; the pixel of a plan position in it, and back.
constexpr double kScale = 8;
constexpr Plan kViewCentre = {130.25, 230.5};
inline void ShowDrawing() {
    g_bufferMaxX = 800;
    g_bufferMaxY = 600;
    g_viewportCenterX = 400;
    g_viewportCenterY = 300;
    g_viewCenterX = kViewCentre.north;
    g_viewCenterY = kViewCentre.east;
    g_viewScale = kScale;
    g_birdsEyeOn = 0;
    g_projectionValid = 0;
}
inline int PixelColumn(Plan p) { return 400 + int(std::lround((p.east - kViewCentre.east) * kScale)); }
inline int PixelRow(Plan p) { return 300 - int(std::lround((p.north - kViewCentre.north) * kScale)); }
inline Plan PlanAt(int column, int row) {
    return {kViewCentre.north + (300 - row) / kScale, kViewCentre.east + (column - 400) / kScale};
}

// Reads the drawing as the background layer (into a clean layer) and shows it.
inline int32_t Load() {
    const int32_t n = ReadBackgroundDxf(File());
    ShowDrawing();
    return n;
}

}  // namespace dxf_snap_drawing
