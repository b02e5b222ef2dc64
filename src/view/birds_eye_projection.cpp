#include "view/birds_eye_projection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dxf/dxf_store.h"
#include "model/rotation.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "route/route_data.h"
#include "view/display_flags.h"
#include "view/parallel_ranges.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

int32_t g_rotationAxis = 0;
double g_targetZ = 0;
double g_fieldOfView = 45;

namespace {

// The elevation of the data nearest to the view centre in plan: a random point, or (when
// the route is shown) a station's centre, or without either a background DXF element.
// Records whose place or elevation is not a number of finite size cannot be looked at.
void FindTargetElevation() {
    auto distance2 = [](double x, double y, double z) {
        const double dx = x - g_viewCenterX, dy = y - g_viewCenterY;
        const double d = dx * dx + dy * dy;
        return std::isfinite(d) && std::isfinite(z) ? d : HUGE_VAL;
    };
    bool found = false;
    // The nearest point's elevation of the last look, and what it was found for: a frame of
    // the same points about the same centre (the camera turning) need not look again.
    struct KeptNearest {
        bool valid = false;
        uint64_t model = 0;
        int32_t last = 0;
        uint64_t centerX = 0, centerY = 0;
        bool found = false;
        double z = 0;
    };
    static KeptNearest kept;
    const bool pointsLooked = g_pointsPresent && g_points && g_pointCount > 0;
    const int32_t lastPoint = pointsLooked ? std::min(g_pointCount, g_pointsBlock.Size() - 1) : 0;
    const uint64_t model = ModelChangeCount();
    const uint64_t centerX = std::bit_cast<uint64_t>(g_viewCenterX);
    const uint64_t centerY = std::bit_cast<uint64_t>(g_viewCenterY);
    if (pointsLooked && kept.valid && kept.model == model && kept.last == lastPoint &&
        kept.centerX == centerX && kept.centerY == centerY && !IsBusy()) {
        found = kept.found;
        if (found) g_targetZ = kept.z;
    } else if (pointsLooked) {
        kept.valid = false;
        const int32_t last = lastPoint;
        // The points before the first end marker, the first of the nearest: a large survey's
        // looked at in parts on several threads, each part's first nearest, and the parts
        // taken in their order up to the one that meets the marker.
        struct Nearest {
            double d = 0, z = 0;
            bool found = false, ended = false;
        };
        constexpr int64_t kParts = 16;
        std::array<Nearest, kParts> parts{};
        const int64_t count = std::max(last, 0);
        const int64_t partCount = count >= 200000 ? kParts : 1;
        ForEachRange(partCount, 2, [&parts, &distance2, count, partCount](int64_t from, int64_t to) {
            for (int64_t part = from; part < to; ++part) {
                Nearest& n = parts[part];
                const int64_t end = count * (part + 1) / partCount;
                for (int64_t i = count * part / partCount + 1; i <= end; ++i) {
                    const RandomPoint& p = g_points[i];
                    if (p.hidden < 0) {
                        n.ended = true;
                        break;
                    }
                    const double d = distance2(p.x, p.y, p.z);
                    if (d < HUGE_VAL && (!n.found || d < n.d)) n = {d, p.z, true, false};
                }
            }
        });
        double best = 0;
        for (int64_t part = 0; part < partCount; ++part) {
            const Nearest& n = parts[part];
            if (n.found && (!found || n.d < best)) {
                best = n.d;
                g_targetZ = n.z;
                found = true;
            }
            if (n.ended) break;
        }
        // Not kept while a long operation pumps the frames: its writer may still be at work.
        if (!IsBusy()) kept = {true, model, lastPoint, centerX, centerY, found, g_targetZ};
    }
    bool station = false;
    if (g_stations && g_stationCount > 0 && g_showRoute) {
        const int32_t last = std::min(g_stationCount, g_stationsBlock.Size() - 1);
        double best = 0;
        for (int32_t i = 1; i <= last; ++i) {
            const double d = distance2(g_stations[i].x, g_stations[i].y, g_stations[i].groundZ);
            if (d < HUGE_VAL && (!station || d < best)) {
                best = d;
                g_targetZ = g_stations[i].groundZ;
                station = true;
            }
        }
    }
    if (found || station || !g_showBackgroundDxf) return;
    if (const DxfElement* elements = g_dxfElementsBlock.Data()) {
        const int32_t last = std::min(g_dxfElementCount, g_dxfElementsBlock.Size() - 1);
        double best = 1e10;
        for (int32_t i = 1; i <= last; ++i) {
            const double d = distance2(elements[i].x, elements[i].y, elements[i].z);
            if (d < best) {
                best = d;
                g_targetZ = elements[i].z;
            }
        }
    }
}

}  // namespace

void BuildBirdsEyeCamera() {
    const int32_t width = g_bufferMaxX + 1, height = g_bufferMaxY + 1;
    const double longer = std::max(g_bufferMaxX, g_bufferMaxY);
    const double angle = std::atan2(longer, g_focalLength) * 180.0 / M_PI;
    g_fieldOfView = std::clamp(angle, 0.01, 60.0);
    SetRasterFrustum(g_fieldOfView, width, height);

    if (!IsKeyDown(key::kAlt)) FindTargetElevation();

    if (g_birdsEyeAzimuth > M_PI)
        g_birdsEyeAzimuth -= 2 * M_PI;
    else if (g_birdsEyeAzimuth < -M_PI)
        g_birdsEyeAzimuth += 2 * M_PI;
    g_birdsEyeTilt = std::clamp(g_birdsEyeTilt, -M_PI / 2, 0.5);

    Matrix3 c = IDENTITY3X3;
    RotationAboutX(g_birdsEyeTilt, c);
    if (g_rotationAxis == 1) {
        RotationAboutZ(g_birdsEyeAzimuth, c);
        RotationAboutY(g_birdsEyeRoll, c);
    } else {
        RotationAboutZ(g_birdsEyeRoll, c);
        RotationAboutY(g_birdsEyeAzimuth, c);
    }
    std::copy(c.m, c.m + 9, g_cameraMatrixPlain);

    // The eye stands the view's width in metres back from the target, along the view.
    const double w = g_bufferMaxX / g_viewScale;
    g_focalLength = 1.5 * g_bufferMaxX;
    g_nearPlane = 0.2 * w;
    g_eyeX = g_viewCenterX - c[8] * w;
    g_eyeY = g_viewCenterY - c[6] * w;
    g_eyeZ = g_targetZ - c[7] / g_heightScale * w;

    for (int i = 0; i < 9; ++i) g_birdsEyeMatrix[i] = c[i] * (i % 3 == 1 ? g_heightScale : 1.0);
    std::copy(g_birdsEyeMatrix, g_birdsEyeMatrix + 9, g_cameraMatrix);
}

void ProjectBirdsEye() {
    BuildBirdsEyeCamera();
    ProjectRecordsBirdsEye();
}

void ProjectTriangle3D(RasterVertex* first, RasterVertex* second, RasterVertex* third) {
    for (RasterVertex* v : {first, second, third})
        if (v != nullptr) GroundToCamera(v->x, v->y, v->z);
}

void ClipSegmentNearPlane(RasterVertex& a, RasterVertex& b) { ClipEdge3D(a, b); }
