/*
 * Draws contour lines for each TIN record's triangle (corners from the record's a, b and
 * apexSearch points), in plan or bird's-eye form. DrawSimpleContours culls triangles off the
 * window, asks SimpleContourLevels for the levels within the triangle's elevations and
 * SimpleContourCrossings for where each level cuts its edges. It then draws those points through
 * Segment into the locked back buffer. g_lineColor is set before every level and left at the last
 * colour used.
 */
#include "view/simple_contours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "contour/contour_calc.h"
#include "contour/contour_dialog.h"
#include "contour/contour_files.h"
#include "model/terrain_data.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/line_3d.h"
#include "view/raster_primitives.h"
#include "view/view_helpers.h"
#include "view/view_painter.h"
#include "view/view_state.h"

namespace {
// A triangle that would need more levels than this is left out: an interval typed far too
// small for the terrain must not stall the repaint.
constexpr double kMostLevelsPerTriangle = 100000;

bool OnBuffer(const RandomPoint& p) {
    // 64-bit sums, so a far-off screen offset cannot wrap round into the clip rectangle.
    const int64_t c = int64_t{g_viewportCenterX} + p.screenX;
    const int64_t r = int64_t{g_viewportCenterY} + p.screenY;
    return c >= g_clipLeft && c <= g_bufferMaxX && r >= g_clipTop && r <= g_bufferMaxY;
}

const RandomPoint* Corner(int32_t index) {
    // The sign of a corner index is dropped; kNoApex and indices outside 1..g_pointCount give no
    // corner.
    const int32_t i = std::abs(index);
    if (index == kNoApex || i < 1 || i > g_pointCount) return nullptr;
    return &g_points[i];
}

void Segment(const double p[2], const double q[2], double level) {
    if (g_birdsEyeOn) {
        DrawLevelLine3D(p[0], p[1], q[0], q[1], level);
        return;
    }
    // PlanSegmentToBuffer fills the line state itself, and DrawLine runs only when it reports a
    // drawable segment.
    if (PlanSegmentToBuffer(p[0], p[1], q[0], q[1], &g_lineX0, &g_lineY0, &g_lineX1, &g_lineY1))
        DrawLine();
}
}  // namespace

int32_t SimpleContourCrossings(const double corners[3][3], double level, double out[3][2]) {
    int32_t n = 0;
    for (int k = 0; k < 3; ++k) {
        const double* p = corners[k];
        const double* q = corners[(k + 1) % 3];
        const double dz = q[2] - p[2];
        if (dz == 0) continue;
        const double t = (level - p[2]) / dz;
        // The negated test also rejects a NaN t, so no point is written for a NaN level.
        if (!(t >= 0 && t <= 1)) continue;
        // The ends themselves where the level meets them, so that a corner is one point.
        if (t == 0) {
            out[n][0] = p[0];
            out[n][1] = p[1];
        } else if (t == 1) {
            out[n][0] = q[0];
            out[n][1] = q[1];
        } else {
            out[n][0] = p[0] + t * (q[0] - p[0]);
            out[n][1] = p[1] + t * (q[1] - p[1]);
        }
        ++n;
    }
    return n;
}

void SimpleContourLevels(double zmin, double zmax, double step, std::vector<double>* out) {
    out->clear();
    // Starts one step below the multiple at or under zmin (toward zero): zmin 12.3 and step 5 give
    // trunc(2.46) = 2, so the origin is 10 - 5 = 5.
    const double origin = std::trunc(zmin / step) * step - step;
    // An origin from a huge quotient, or a span of more than kMostLevelsPerTriangle steps, leaves
    // out empty.
    if (!std::isfinite(origin) || !ContourLevelsUsable(origin, zmax, step) ||
        (zmax - origin) / step > kMostLevelsPerTriangle)
        return;
    const ContourLevelSteps steps = CountContourLevels(origin, zmax, step, zmin, zmax);
    // A level kept a hair outside the corners is drawn through the corner it was typed on.
    for (int64_t k = steps.first; k <= steps.last; ++k) out->push_back(std::clamp(steps.Level(k), zmin, zmax));
}

bool IsContourIndexLevel(double level, double interval) {
    return LiesOnMultiple(level, interval);
}

void DrawSimpleContours(const uint8_t* mask) {
    const double step = g_simpleContourInterval;
    if (!(step > 0) || !g_tinEdges || !g_points) return;
    const uint32_t plain = g_colorTable[kSimpleContourColor];
    const uint32_t index = g_colorTable[kSimpleIndexContourColor];
    std::vector<double> levels;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        if (mask && mask[i] == 0) continue;
        const TinEdge& e = g_tinEdges[i];
        const RandomPoint* a = Corner(e.a);
        const RandomPoint* b = Corner(e.b);
        const RandomPoint* c = Corner(e.apexSearch);
        if (!a || !b || !c) continue;
        // In plan a triangle larger than the window may cross it with every corner off it.
        if (g_birdsEyeOn ? !OnBuffer(*a) && !OnBuffer(*b) && !OnBuffer(*c)
                         : !PlanTriangleMeetsBuffer(*a, *b, *c))
            continue;
        const double corners[3][3] = {{a->x, a->y, a->z}, {b->x, b->y, b->z}, {c->x, c->y, c->z}};
        const double zmin = std::fmin(a->z, std::fmin(b->z, c->z));
        const double zmax = std::fmax(a->z, std::fmax(b->z, c->z));
        SimpleContourLevels(zmin, zmax, step, &levels);
        for (const double level : levels) {
            double at[3][2];
            const int32_t n = SimpleContourCrossings(corners, level, at);
            // A level meeting only one point (a lone corner) draws nothing.
            if (n < 2) continue;
            g_lineColor = IsContourIndexLevel(level, g_simpleContourIndexInterval) ? index : plain;
            if (n == 2) {
                Segment(at[0], at[1], level);
            } else {
                Segment(at[0], at[1], level);
                Segment(at[1], at[2], level);
                Segment(at[2], at[0], level);
            }
        }
    }
}

void InstallSimpleContourLayer() {
    // The painter hands its byte array to the layer as the record mask.
    g_painterLayers.simpleContours = [](uint8_t* bytes) { DrawSimpleContours(bytes); };
}
