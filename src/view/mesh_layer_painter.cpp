/*
 * Draws the mesh layer from points that are already projected. It draws grid lines between nodes,
 * diagonals on a skewed lattice, the outline and plan-line chains of crossings, and height and
 * cut/fill labels. Each line is set up in the g_line* globals and drawn by DrawLine. A line with
 * an off-screen end is dropped in the bird's-eye view, or in plan is re-cut from its ground
 * coordinates. The node and crossing arrays are indexed from 1, and DrawMeshLayer checks each
 * block's size before any loop reads it.
 */
#include "view/mesh_layer_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/input.h"
#include "platform/number_field.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/stroke_font.h"
#include "view/view_painter.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"

namespace {
// Indexes into g_colorTable for valid, invalid and plan-sourced lines, then for cut and fill
// labels.
constexpr int kValidColor = 47;
constexpr int kInvalidColor = 48;
constexpr int kPlanColor = 49;
constexpr int kCutColor = 56;
constexpr int kFillColor = 57;
// A lattice whose axes are this far from perpendicular (|cos|) gets its diagonals drawn.
constexpr double kSkewedLattice = 0.25;

// The sum is formed in 64 bits, so a large offset cannot overflow before it is narrowed back.
int32_t BufferX(int32_t column) { return static_cast<int32_t>(int64_t{g_viewportCenterX} + column); }
int32_t BufferY(int32_t row) { return static_cast<int32_t>(int64_t{g_viewportCenterY} + row); }

void Segment(int color, int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
    // DrawLine takes its colour and ends from these globals, so all five must be set before the
    // call.
    g_lineColor = g_colorTable[color];
    g_lineX0 = BufferX(c0);
    g_lineY0 = BufferY(r0);
    g_lineX1 = BufferX(c1);
    g_lineY1 = BufferY(r1);
    DrawLine();
}

// A place of the layer: its ground (north, east) and the offsets it was projected to.
struct Place {
    double x, y;
    int32_t column, row;
};
// Accepts any record with x, y, screenColumn and screenRow: mesh nodes, crossing lookups and
// outline crossings.
template <class T>
Place PlaceOf(const T& n) {
    return {n.x, n.y, n.screenColumn, n.screenRow};
}

// The segment between two places; with `far` (in plan, an end of its line beyond the
// offsets' range: at the largest zoom a 54 m pitch) its part within, found along it, drawn
// where it crosses the window.
void Piece(int color, const Place& a, const Place& b, bool far) {
    int32_t c0 = a.column, r0 = a.row, c1 = b.column, r1 = b.row;
    // A far piece ignores the stored offsets and is recomputed from its ground ends; if no part
    // lies within range, nothing is drawn.
    if (!far || FarPlanSegmentOffsets(a.x, a.y, b.x, b.y, c0, r0, c1, r1))
        Segment(color, c0, r0, c1, r1);
}

// Whether the line between two records projected with these flags is drawn, and `far`
// when only its part within the offsets' range is.
bool Drawn(int8_t offScreen0, int8_t offScreen1, bool& far) {
    far = offScreen0 != 0 || offScreen1 != 0;
    // Example: with both ends on screen, far is false and the line is drawn as stored. With one
    // end off screen, the bird's-eye view drops the line, while the plan draws it cut.
    return !far || !g_birdsEyeOn;
}

int LineColor(const MeshNode& n) { return n.planSource != 0 ? kPlanColor : kValidColor; }

// Keys of the crossing on the grid line from p to its next node: along a row (row, -column),
// along a column (-row, column).
void GridSegment(const MeshNode& p, const MeshNode& q, bool alongRow) {
    bool far;
    if (!Drawn(p.offScreen, q.offScreen, far)) return;
    // Example: a node at row 5, column 3 gives the keys (5, -3) along a row and (-5, 3) along a
    // column.
    const int32_t rowKey = alongRow ? p.row : -p.row;
    const int32_t columnKey = alongRow ? -p.column : p.column;
    const Place a = PlaceOf(p), b = PlaceOf(q);
    if (p.valid && q.valid) {
        if ((p.planSource != 0) == (q.planSource != 0)) {
            Piece(LineColor(p), a, b, far);
            return;
        }
        const CrossingLookup c = FindPlanCrossing(rowKey, columnKey);
        // Entry 0 means no crossing was found, so the whole line takes the plan colour. Otherwise
        // each half takes the colour of its own end.
        if (c.entry == 0) {
            Piece(kPlanColor, a, b, far);
            return;
        }
        Piece(LineColor(p), a, PlaceOf(c), far);
        Piece(LineColor(q), PlaceOf(c), b, far);
    } else if (p.valid || q.valid) {
        const CrossingLookup c = FindOutlineCrossing(rowKey, columnKey);
        if (c.entry == 0) {
            Piece(kInvalidColor, a, b, far);
            return;
        }
        Piece(p.valid ? kValidColor : kInvalidColor, a, PlaceOf(c), far);
        Piece(q.valid ? kValidColor : kInvalidColor, PlaceOf(c), b, far);
    } else {
        Piece(kInvalidColor, a, b, far);
    }
}

void Label(double value, int color, int32_t column, int32_t row, int32_t markerSize) {
    char text[64];
    // A height a hair below zero is labelled 0.000, as the tables and files show it.
    const int n = std::snprintf(text, sizeof text, "%.3lf", UnsignedWhenZero(value, 3));
    // A failed or truncated print draws nothing.
    if (n <= 0 || n >= static_cast<int>(sizeof text)) return;
    g_lineColor = g_colorTable[color];
    // The text starts 4 pixels per character left of the point: "12.345" (n = 6) starts 24 pixels
    // left.
    DrawStrokeText(std::string_view(text, static_cast<size_t>(n)), column - 4 * n, row, markerSize,
                   markerSize * 3 / 4);
}

void DrawGrid(const MeshNode* nodes, int32_t columns, int32_t rows) {
    // Row lines join columns c-1 and c within each row; column lines then join rows r-1 and r
    // within each column.
    for (int32_t r = 1; r <= rows; ++r)
        for (int32_t c = 2; c <= columns; ++c)
            GridSegment(nodes[MeshNodeNumber(c - 1, r)], nodes[MeshNodeNumber(c, r)], true);
    for (int32_t c = 1; c <= columns; ++c)
        for (int32_t r = 2; r <= rows; ++r)
            GridSegment(nodes[MeshNodeNumber(c, r - 1)], nodes[MeshNodeNumber(c, r)], false);
}

void DrawDiagonals(const MeshNode* nodes, int32_t columns, int32_t rows) {
    if (columns < 2 || rows < 2) return;
    const MeshNode& n1 = nodes[1];
    const MeshNode& n2 = nodes[2];
    const MeshNode& row2 = nodes[MeshNodeNumber(1, 2)];
    const double ux = n2.x - n1.x, uy = n2.y - n1.y;
    const double vx = row2.x - n1.x, vy = row2.y - n1.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (!(lu > 0) || !(lv > 0)) return;
    // Diagonals are drawn only when the first two lattice axes are more than about 14.5 degrees
    // off perpendicular (|cos| above 0.25). A zero or NaN axis length returns before the division.
    if (!(std::fabs((ux * vx + uy * vy) / (lu * lv)) > kSkewedLattice)) return;
    auto diagonal = [](const MeshNode& a, const MeshNode& b) {
        bool far;
        if (!Drawn(a.offScreen, b.offScreen, far)) return;
        Piece(a.valid && b.valid ? kValidColor : kInvalidColor, PlaceOf(a), PlaceOf(b), far);
    };
    // From each even column j, diagonals go to the next row at columns j-1 and j+1. With 5
    // columns, j = 2 and 4 draw, and column 4 reaches columns 3 and 5.
    for (int32_t j = 2; j <= columns; j += 2)
        for (int32_t k = 1; k < rows; ++k) {
            const MeshNode& a = nodes[MeshNodeNumber(j, k)];
            diagonal(a, nodes[MeshNodeNumber(j - 1, k + 1)]);
            if (j < columns) diagonal(a, nodes[MeshNodeNumber(j + 1, k + 1)]);
        }
}

void DrawNodeLabels(const MeshNode* nodes, int32_t count) {
    for (int32_t i = 1; i <= count; ++i) {
        const MeshNode& n = nodes[i];
        // The height is placed 9 pixels above the node, and a differing, non-zero plan height 3
        // below it. Markers of size 3 or less get no text.
        if (g_showMeshElevations && n.offScreen == 0 && n.valid && n.markerSize > 3) {
            const int32_t m = n.markerSize;
            Label(n.z, kValidColor, n.screenColumn, n.screenRow - 9, m);
            if (std::fabs(n.planZ - n.z) > 0.001 && n.planZ != 0)
                Label(n.planZ, kPlanColor, n.screenColumn, n.screenRow + 3, m);
        }
        // Cut and fill labels need a finished volume. Fill goes above the cell centre and cut
        // below it, each only when its magnitude exceeds 0.001.
        if (g_meshVolumeDone && g_showMeshVolumes && n.centreOffScreen == 0 && n.centreMarkerSize > 3) {
            const int32_t m = n.centreMarkerSize;
            if (std::fabs(n.cut) > 0.001)
                Label(n.cut, kCutColor, n.centreScreenColumn, n.centreScreenRow + 3, m);
            if (std::fabs(n.fill) > 0.001)
                Label(n.fill, kFillColor, n.centreScreenColumn, n.centreScreenRow - 9, m);
        }
    }
}

// The polyline of entries first .. last + 1 (the entry after last closes it).
void DrawCrossingChain(const OutlineCrossing* e, int32_t first, int32_t last, int color) {
    for (int32_t i = first; i <= last; ++i) {
        const OutlineCrossing& a = e[i];
        const OutlineCrossing& b = e[i + 1];
        bool far;
        // An end whose vertexClass is 1 breaks the chain at that step.
        if (a.vertexClass == 1 || b.vertexClass == 1 || !Drawn(a.offScreen, b.offScreen, far))
            continue;
        Piece(color, PlaceOf(a), PlaceOf(b), far);
    }
}

void DrawCrossingLabels(const OutlineCrossing* e, int32_t first, int32_t last, int zColor) {
    for (int32_t i = first; i <= last; ++i) {
        const OutlineCrossing& c = e[i];
        if (c.vertexClass == 1 || c.markerSize <= 3) continue;
        Label(c.z, zColor, c.screenColumn, c.screenRow - 9, c.markerSize);
        if (std::fabs(c.planZ - c.z) > 0.001)
            Label(c.planZ, kPlanColor, c.screenColumn, c.screenRow + 3, c.markerSize);
    }
}
}  // namespace

void DrawMeshLayer() {
    if (!g_meshElevationsDone) return;
    // Text is skipped while either mouse button is held or the font is not loaded, and it is drawn
    // only when the redraw asks for texts.
    const bool labels = (g_redrawMask & kRedrawTexts) && g_fontLoaded == 1 &&
                        !IsKeyDown(key::kMouseLeft) && !IsKeyDown(key::kMouseRight);

    const MeshNode* nodes = g_meshNodes.Data();
    // The product is taken in 64 bits. Because nodes run from index 1, the block must hold
    // gridNodes + 1 entries.
    const int64_t gridNodes = int64_t{g_meshColumns} * g_meshRows;
    // A grid the block does not hold (a failed resize) is not drawn.
    if (nodes && g_meshColumns > 0 && g_meshRows > 0 && gridNodes <= g_meshNodes.Size() - 1) {
        if (g_showMesh) {
            DrawGrid(nodes, g_meshColumns, g_meshRows);
            DrawDiagonals(nodes, g_meshColumns, g_meshRows);
        }
        if (labels && (g_showMeshElevations || g_showMeshVolumes))
            DrawNodeLabels(nodes, static_cast<int32_t>(gridNodes));
    }

    // Each list holds the closing copy after its counted entries.
    const OutlineCrossing* outline = g_outlineCrossings.Data();
    // The chain reads entry count + 1, the closing copy, so the block must reach that index.
    if (outline && g_outlineCrossingCount > 1 && g_outlineCrossingCount + 1 <= g_outlineCrossings.Size() - 1) {
        if (g_showMesh) DrawCrossingChain(outline, 1, g_outlineCrossingCount, kValidColor);
        if (labels && g_showMeshElevations)
            DrawCrossingLabels(outline, 1, g_outlineCrossingCount, kValidColor);
    }

    const OutlineCrossing* plan = g_planCrossings.Data();
    if (plan && g_planCrossingCount > 1) {
        const int32_t lastEntry = std::min(g_planCrossingCount, g_planCrossings.Size() - 1);
        const int32_t lines = std::min(g_planLineCount, kMaxPlanLines);
        for (int32_t k = 1; k <= lines; ++k) {
            const PlanLine& line = g_planLines[k];
            // A line is skipped if its range is empty, starts below 1, or has its closing entry
            // past the clamped last entry.
            if (line.first < 1 || line.last < line.first || line.last + 1 > lastEntry) continue;
            if (g_showMesh) DrawCrossingChain(plan, line.first, line.last, kPlanColor);
            if (labels && g_showMeshElevations) DrawCrossingLabels(plan, line.first, line.last, kPlanColor);
        }
    }
}

void InstallMeshLayer() { g_painterLayers.meshLayer = DrawMeshLayer; }
