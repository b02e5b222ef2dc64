/*
 * Maps ground points to back-buffer pixels for the bird's-eye view and the plan, and draws ground
 * segments in the bird's-eye view. A segment first has both ends placed as single points; only
 * when either fails is it cut to the part that can be drawn. The ends go out through the shared
 * g_lineX0..g_lineY1 globals to DrawLine, and every call reads the eye, camera matrix, focal
 * length and viewport-centre globals as they stand.
 */
#include "view/line_3d.h"

#include <algorithm>
#include <cmath>

#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

namespace {
// Offsets beyond this many pixels are not drawn (nor a segment to them).
constexpr double kFarthest = 1e9;
// The offsets' range a segment with an end beyond that, or behind the near plane, is cut to.
constexpr int32_t kFarthestCut = 1 << 29;
}  // namespace

bool ProjectGround3D(double x, double y, double z, int32_t* column, int32_t* row) {
    // The ground order X (north), Y (east), Z is rearranged to east, up, north to match the
    // columns of g_cameraMatrix; its third row gives the depth, the first two the column and row.
    const double v[3] = {y - g_eyeY, z - g_eyeZ, x - g_eyeX};
    const double* m = g_cameraMatrix;
    const double d = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
    // Written negated so that a NaN depth fails too.
    if (!(d > g_nearPlane)) return false;
    const double c = g_focalLength * (m[0] * v[0] + m[1] * v[1] + m[2] * v[2]) / d;
    const double r = g_focalLength * (m[3] * v[0] + m[4] * v[1] + m[5] * v[2]) / d;
    // The negated form also rejects a NaN or infinite offset, so TruncToRaster only gets values
    // within 1e9.
    if (!(std::fabs(c) <= kFarthest && std::fabs(r) <= kFarthest)) return false;
    *column = g_viewportCenterX + TruncToRaster(c);
    *row = g_viewportCenterY + TruncToRaster(r);
    return true;
}

bool GroundSegmentToBuffer3D(double x0, double y0, double z0, double x1, double y1, double z1,
                             int32_t* column0, int32_t* row0, int32_t* column1, int32_t* row1) {
    if (ProjectGround3D(x0, y0, z0, column0, row0) && ProjectGround3D(x1, y1, z1, column1, row1))
        return true;
    // Camera coordinates (column, row, depth) of both ends; the segment is cut, along itself,
    // to the part beyond the near plane whose offsets lie within the range: each bound is
    // linear in the camera's coordinates, so the cut needs no division by a depth near zero.
    const double* m = g_cameraMatrix;
    const double f = g_focalLength;
    auto camera = [m, f](double x, double y, double z, double* out) {
        const double v[3] = {y - g_eyeY, z - g_eyeZ, x - g_eyeX};
        out[0] = f * (m[0] * v[0] + m[1] * v[1] + m[2] * v[2]);
        out[1] = f * (m[3] * v[0] + m[4] * v[1] + m[5] * v[2]);
        out[2] = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
    };
    double a[3], b[3];
    camera(x0, y0, z0, a);
    camera(x1, y1, z1, b);
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(a[k]) || !std::isfinite(b[k]) || !std::isfinite(b[k] - a[k])) return false;
    const double range = kFarthestCut;
    // Bounds g(t) = g(a) + t (g(b) - g(a)) >= 0.
    const double ga[5] = {a[2] - g_nearPlane, range * a[2] - a[0], range * a[2] + a[0], range * a[2] - a[1],
                          range * a[2] + a[1]};
    const double gb[5] = {b[2] - g_nearPlane, range * b[2] - b[0], range * b[2] + b[0], range * b[2] - b[1],
                          range * b[2] + b[1]};
    double t0 = 0, t1 = 1;
    for (int i = 0; i < 5; ++i) {
        const double d = gb[i] - ga[i];
        if (d == 0) {
            if (ga[i] < 0) return false;
            continue;
        }
        // This is where g crosses zero: a rising g bounds t from below, a falling one from above.
        // Example with a near plane of 0.5: a depth of -1 at a and 3 at b give ga = -1.5, d = 4
        // and t = 0.375, where the depth is exactly 0.5, so t0 becomes 0.375.
        const double t = -ga[i] / d;
        if (d > 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (!(t0 <= t1)) return false;
    }
    auto place = [&](double t, int32_t* column, int32_t* row) {
        const double depth = a[2] + t * (b[2] - a[2]);
        // Guards the division below, so a depth of zero or less gives false rather than an
        // infinite offset.
        if (!(depth > 0)) return false;
        *column = g_viewportCenterX + TruncToRaster((a[0] + t * (b[0] - a[0])) / depth, kFarthestCut);
        *row = g_viewportCenterY + TruncToRaster((a[1] + t * (b[1] - a[1])) / depth, kFarthestCut);
        return true;
    };
    return place(t0, column0, row0) && place(t1, column1, row1);
}

void DrawLine3D(double x0, double y0, double z0, double x1, double y1, double z1) {
    // On false the ends may be partly written, so DrawLine runs only on true.
    if (GroundSegmentToBuffer3D(x0, y0, z0, x1, y1, z1, &g_lineX0, &g_lineY0, &g_lineX1, &g_lineY1)) DrawLine();
}

void DrawLevelLine3D(double x0, double y0, double x1, double y1, double z) { DrawLine3D(x0, y0, z, x1, y1, z); }

bool PlanGroundToBuffer(double x, double y, int32_t* column, int32_t* row) {
    // The east offset gives the column and the north offset the row. With g_viewScale 2, a point
    // 10 m east of the centre lands at column g_viewportCenterX + 20.
    const double c = (y - g_viewCenterY) * g_viewScale;
    const double r = (x - g_viewCenterX) * g_viewScale;
    if (!(std::fabs(c) <= kFarthest && std::fabs(r) <= kFarthest)) return false;
    *column = g_viewportCenterX + TruncToRaster(c);
    *row = g_viewportCenterY + TruncToRaster(r);
    return true;
}

bool PlanSegmentToBuffer(double x0, double y0, double x1, double y1, int32_t* column0,
                         int32_t* row0, int32_t* column1, int32_t* row1) {
    if (PlanGroundToBuffer(x0, y0, column0, row0) && PlanGroundToBuffer(x1, y1, column1, row1))
        return true;
    int32_t c0, r0, c1, r1;
    // FarPlanSegmentOffsets hands back both ends as offsets from the viewport centre.
    if (!FarPlanSegmentOffsets(x0, y0, x1, y1, c0, r0, c1, r1)) return false;
    *column0 = g_viewportCenterX + c0;
    *row0 = g_viewportCenterY + r0;
    *column1 = g_viewportCenterX + c1;
    *row1 = g_viewportCenterY + r1;
    return true;
}
