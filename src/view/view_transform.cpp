/*
 * Derives the data extents that the view scale, scroll bars and colour bands are measured from,
 * and converts between client pixels and ground positions for panning, scrolling and bird's-eye
 * picking. ComputeDataExtents grows a Box over the points, routes, DXF elements and mesh, then
 * sets the extent centre and size; with keepView 0 it also resets the view centre, scale and
 * colour bands. The pan and scroll functions move g_viewCenterX/Y, converting pixel offsets
 * through g_viewScale and, in the bird's-eye view, turning them by the azimuth. PickTinPoint3D
 * re-projects every point and intersects the cursor's ray from BirdsEyePickRay with the triangles
 * that face the eye.
 */
#include "view/view_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dxf/dxf_store.h"
#include "model/terrain_data.h"
#include "platform/input.h"
#include "route/route_data.h"
#include "view/color_band_params.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"

namespace {
// The box that grows over the data; items without elevation start it at Z 0.
struct Box {
    // False until the first item arrives: that item sets every bound, so no sentinel values are
    // needed.
    bool started = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;

    void Add(double x, double y, double z) {
        if (!started) {
            Start(x, y, z);
            return;
        }
        AddPlan(x, y);
        minZ = std::min(minZ, z);
        maxZ = std::max(maxZ, z);
    }
    // The plan-only form: a box it starts has Z from 0 to 0, so a later item with elevation widens
    // the Z range from 0; an IP point first and then a point at Z 120 give Z 0 to 120.
    void Add(double x, double y) {
        if (!started) {
            Start(x, y, 0);
            return;
        }
        AddPlan(x, y);
    }

private:
    void Start(double x, double y, double z) {
        started = true;
        minX = maxX = x;
        minY = maxY = y;
        minZ = maxZ = z;
    }
    void AddPlan(double x, double y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

bool ValidPointIndex(int32_t i) { return i >= 1 && i <= g_pointCount && i < g_pointsBlock.Size(); }

// Points 1 up to the end marker (never past the count or the block).
int32_t LastPoint() {
    if (!g_points) return 0;
    const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
    int32_t i = 1;
    while (i <= last && g_points[i].hidden >= 0) ++i;
    return i - 1;
}

// Returns whether any random point entered the box.
bool AddRandomPoints(Box& box) {
    if (!g_pointsPresent || g_pointCount < 1) return false;
    bool added = false;
    const int32_t last = LastPoint();
    // 1 counts only points that are neither invalid nor outside; 2 counts the outline's points
    // when it has at least two; anything else, including 2 with a shorter outline, counts every
    // point up to the end marker.
    if (g_overviewExtent == 1) {
        for (int32_t i = 1; i <= last; ++i) {
            const RandomPoint& p = g_points[i];
            if (p.invalid != 0 || p.outside != 0) continue;
            box.Add(p.x, p.y, p.z);
            added = true;
        }
    } else if (g_overviewExtent == 2 && g_outline.Count() >= 2) {
        const int32_t n = std::min(g_outline.Count(), kIndexListMaxVertices);
        for (int32_t k = 1; k <= n; ++k) {
            // Outline entries may carry a sign, and only the magnitude names the point; entries
            // beyond kIndexListMaxVertices are left out.
            const int32_t i = std::abs(g_outline[k]);
            if (!ValidPointIndex(i)) continue;
            const RandomPoint& p = g_points[i];
            box.Add(p.x, p.y, p.z);
            added = true;
        }
    } else {
        for (int32_t i = 1; i <= last; ++i) {
            const RandomPoint& p = g_points[i];
            box.Add(p.x, p.y, p.z);
            added = true;
        }
    }
    return added;
}

void AddStations(Box& box, const StationRecord* stations, const RecordBlock<StationRecord>& block,
                 int32_t count) {
    if (!stations) return;
    const int32_t last = std::min(count, block.Size() - 1);
    for (int32_t i = 1; i <= last; ++i) {
        const StationRecord& s = stations[i];
        // Separator records only divide routes and are skipped; each other station adds its centre
        // and both side positions, in plan only.
        if (s.kind == kRouteSeparator) continue;
        box.Add(s.x, s.y);
        box.Add(s.leftX, s.leftY);
        box.Add(s.rightX, s.rightY);
    }
}

void AddMesh(Box& box, bool randomPointsAdded) {
    const double a = g_meshRotation * 0.017453292519943295;
    const double s = std::sin(a), c = std::cos(a);
    const double x0 = g_meshOriginX, y0 = g_meshOriginY, l = g_meshLength, w = g_meshWidth;
    // The four corners of the rotated mesh rectangle: with no rotation they are (x0, y0), (x0, y0
    // + w), (x0 + l, y0 + w) and (x0 + l, y0).
    box.Add(x0, y0);
    box.Add(x0 + w * s, y0 + w * c);
    box.Add(x0 + l * c + w * s, y0 + w * c - l * s);
    box.Add(x0 + l * c, y0 - l * s);

    const MeshNode* nodes = g_meshNodes.Data();
    if (!g_meshElevationsDone || !nodes) return;
    const int32_t last = std::min(g_meshNodeCount, g_meshNodes.Size() - 1);
    if (last < 1) return;
    // Without random points the Z range so far is the 0 that plan-only items start with; the first
    // node's elevation replaces it, so the range becomes the mesh's own.
    if (!randomPointsAdded) box.minZ = box.maxZ = nodes[1].z;
    for (int32_t i = 1; i <= last; ++i) {
        box.minZ = std::min(box.minZ, nodes[i].z);
        box.maxZ = std::max(box.maxZ, nodes[i].z);
    }
}

bool AnyData() {
    return g_pointsPresent || g_ipPointCount > 0 || g_stationCount > 0 ||
           g_otherRouteStationCount > 0 || g_otherRouteIpCount > 0 || g_dxfElementCount > 0 ||
           g_meshAreaDefined;
}

double Sq(double v) { return v * v; }

// Spans of 100, 80 and 20 give a size of 120; a single item, with span 0, gives 1.0 rather than a
// zero size that the scale would divide by.
double ExtentSizeOf(const Box& box) {
    const double side = std::max({box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ});
    const double size = 1.2 * side;
    return size >= 0.001 ? size : 1.0;
}
}  // namespace

double RandomPointsExtentSize() {
    // Counts every point up to the end marker, invalid or not, whatever g_overviewExtent holds; 0
    // when there is no point.
    if (g_pointCount < 1) return 0;
    Box box;
    const int32_t last = LastPoint();
    for (int32_t i = 1; i <= last; ++i) box.Add(g_points[i].x, g_points[i].y, g_points[i].z);
    return box.started ? ExtentSizeOf(box) : 0;
}

void ComputeDataExtents(int32_t keepView) {
    // With no data at all, the extents, view and bands are left as they are.
    if (!AnyData()) return;

    Box box;
    const bool pointsAdded = AddRandomPoints(box);
    for (int32_t i = 1; i <= std::min(g_ipPointCount, kMaxIpPoints); ++i)
        box.Add(g_ipPoints[i].x, g_ipPoints[i].y);
    AddStations(box, g_stations, g_stationsBlock, g_stationCount);
    AddStations(box, g_otherRouteStations, g_otherRouteStationsBlock, g_otherRouteStationCount);
    for (int32_t i = 1; i <= std::min(g_otherRouteIpCount, kMaxIpPoints); ++i)
        if (g_otherRouteIps[i].number != kRouteSeparator)
            box.Add(g_otherRouteIps[i].x, g_otherRouteIps[i].y);
    if (const DxfElement* elements = g_dxfElementsBlock.Data()) {
        const int32_t last = std::min(g_dxfElementCount, g_dxfElementsBlock.Size() - 1);
        for (int32_t i = 1; i <= last; ++i) box.Add(elements[i].x, elements[i].y);
    }
    if (g_meshAreaDefined) AddMesh(box, pointsAdded);
    // Nothing counted (say, only invalid points with the valid-points extent): keep the
    // extents as they are rather than invent a box.
    if (!box.started) return;

    g_extentSize = ExtentSizeOf(box);
    g_extentCenterX = (box.minX + box.maxX) / 2;
    g_extentCenterY = (box.minY + box.maxY) / 2;
    g_extentCenterZ = (box.minZ + box.maxZ) / 2;

    if (keepView == 0) {
        g_viewCenterX = g_extentCenterX;
        g_viewCenterY = g_extentCenterY;
        g_dataBaseZ = box.minZ;
    }

    // The colour bands take the TIN's Z range when it has more than two records and a nonzero
    // range; that range is read from each record's first end only. Otherwise they take the box's
    // range.
    double zMin = box.minZ, zMax = box.maxZ;
    if (g_tinEdgeCount > 2 && g_tinEdges) {
        const int32_t last = std::min(g_tinEdgeCount, g_tinEdgesBlock.Size() - 1);
        bool started = false;
        double tinMin = 0, tinMax = 0;
        for (int32_t i = 1; i <= last; ++i) {
            const int32_t a = std::abs(g_tinEdges[i].a);
            if (!ValidPointIndex(a)) continue;
            const double z = g_points[a].z;
            if (!started) {
                tinMin = tinMax = z;
                started = true;
            }
            tinMin = std::min(tinMin, z);
            tinMax = std::max(tinMax, z);
        }
        if (started && tinMin < tinMax) {
            zMin = tinMin;
            zMax = tinMax;
        }
    }
    ColorBandParams& bands = g_colorBandParams;
    bands.dataHighest = zMax;
    bands.dataLowest = zMin;
    const double middleZ = (zMin + zMax) / 2;

    // Only a new view resets the bands to the data: centre and reference height at the middle Z,
    // reference position at the extent centre. The copy is taken before the water level is set, so
    // it carries the previous water level.
    if (keepView == 0) {
        bands.waterShown = 0;
        bands.centre = middleZ;
        bands.highest = zMax;
        bands.lowest = zMin;
        bands.step = 0;
        bands.refX = g_extentCenterX;
        bands.refY = g_extentCenterY;
        bands.refH = middleZ;
        bands.refDirection = 0;
        bands.refInclination = 0;
        g_colorBandParamsCopy = bands;
        bands.waterLevel = middleZ;
    }
    // Even a kept view can't leave the water outside the data range: with a range of 10 to 30 and
    // water at 40, the water level becomes 20.
    if (bands.waterLevel < zMin || bands.waterLevel > zMax) bands.waterLevel = middleZ;

    if (keepView == 0) {
        g_birdsEyeOn = 0;
        // Fits 512 pixels across the extent: a largest side of 100 gives a size of 120 and a scale
        // of about 4.27, so the data spans about 427 pixels.
        SetViewScale(512 / g_extentSize);
    }
}

void IncludePointInExtents(int32_t i) {
    if (!ValidPointIndex(i) || !g_points) return;
    const RandomPoint& p = g_points[i];
    // The size is 1.2 times the box's largest side, so h is half that side: the test asks whether
    // the point lies outside a square of that side round the extent centre.
    const double h = g_extentSize * 5 / 12;
    if (std::abs(p.x - g_extentCenterX) > h || std::abs(p.y - g_extentCenterY) > h) {
        // Overview extent 0 counts every point, and the mask -1 asks for a full repaint; keepView
        // 1 leaves the view itself where it is.
        g_overviewExtent = 0;
        g_redrawMask = -1;
        ComputeDataExtents(1);
    }
    // The point Z range grows with every included point, whether the extents were recomputed or
    // not.
    g_pointZMin = std::min(g_pointZMin, p.z);
    g_pointZMax = std::max(g_pointZMax, p.z);
}

void ClientToGround(int32_t column, int32_t row, double& x, double& y) {
    // Rows count downwards while X points north, so the row offset is negated; at scale 2, a row
    // 10 above the centre gives x = centre + 5.
    x = g_viewCenterX + (g_viewportCenterY - row) / g_viewScale;
    y = g_viewCenterY + (column - g_viewportCenterX) / g_viewScale;
}

void PanByPixels(int32_t dx, int32_t dy) {
    const double s = 1 / g_viewScale;
    // In the plan a drag to the right moves the view centre west and a drag down moves it north,
    // so the ground follows the cursor.
    if (!g_birdsEyeOn) {
        g_viewCenterY -= dx * s;
        g_viewCenterX += dy * s;
        return;
    }
    // The bird's-eye form turns the same offsets by the azimuth; at azimuth 0 it matches the plan.
    const double a = g_birdsEyeAzimuth;
    g_viewCenterX += -dx * s * std::sin(a) + dy * s * std::cos(a);
    g_viewCenterY += -dx * s * std::cos(a) - dy * s * std::sin(a);
}

void CentreOnPixel3D(int32_t column, int32_t row) {
    if (!g_birdsEyeOn) return;
    double x, y, z;
    // A hit on the TIN centres the view on that ground point. Column and row are taken as offsets
    // in the projection's frame, because the triangle test compares them with the points' screen
    // offsets.
    if (PickTinPoint3D(column, row, x, y, z) != 0) {
        g_viewCenterX = x;
        g_viewCenterY = y;
        return;
    }
    const double s = 1 / g_viewScale;
    const double a = g_birdsEyeAzimuth;
    g_viewCenterX += column * s * std::sin(a) + row * s * std::cos(a);
    g_viewCenterY += column * s * std::cos(a) - row * s * std::sin(a);
}

void PanByArrowKey(int32_t dx, int32_t dy) {
    double step = g_cursorStep / g_viewScale;
    const bool shift = IsKeyDown(key::kShift);
    if (!g_birdsEyeOn) {
        // Each key press moves g_cursorStep window widths or heights, converted to ground units by
        // the scale; Shift makes the step a tenth.
        if (shift) step *= 0.1;
        g_viewCenterY += step * dx * g_bufferMaxX;
        g_viewCenterX += step * dy * g_bufferMaxY;
    } else if (shift) {
        g_birdsEyeAzimuth += dx * g_rotateStep * 0.5;
        g_birdsEyeTilt += dy * g_rotateStep * 0.3;
    } else {
        const double a = g_birdsEyeAzimuth;
        // Half the plan step, turned by the azimuth.
        const double h = g_bufferMaxX * dx * step * 0.5;
        const double v = g_bufferMaxY * dy * step * 0.5;
        g_viewCenterX += h * std::sin(a) + v * std::cos(a);
        g_viewCenterY += h * std::cos(a) - v * std::sin(a);
    }
    // Every branch changes the view, so a full repaint is requested before the window is
    // invalidated.
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void BirdsEyePickRay(int32_t column, int32_t row, double& dirX, double& dirY, double& dirZ) {
    // The ray in ground space (east, up, north), the up component back to true height.
    const double f = g_focalLength;
    const double cam[3] = {column / f, row / f, 1.0};
    const double length = std::sqrt(Sq(cam[0]) + Sq(cam[1]) + Sq(cam[2]));
    const double* pm = g_cameraMatrixPlain;
    double ray[3];
    for (int k = 0; k < 3; ++k)
        ray[k] = (pm[k] * cam[0] + pm[3 + k] * cam[1] + pm[6 + k] * cam[2]) / length;
    ray[1] /= g_heightScale;
    dirX = ray[2];
    dirY = ray[0];
    dirZ = ray[1];
}

int32_t PickTinPoint3D(int32_t column, int32_t row, double& x, double& y, double& z) {
    if (!g_tinPresent || !g_points || !g_tinEdges || !(g_focalLength > 0)) return 0;
    // Its marks of the points go over a projection of them, as a whole frame leaves one.
    PlaceEveryPoint();

    // Every random point through the bird's-eye projection; offsets beyond 20000 pixels
    // count as off screen (tested before the conversion to integers).
    constexpr double kLimit = 20000;
    const double* m = g_cameraMatrix;
    const double f = g_focalLength;
    const int32_t lastPoint = LastPoint();
    for (int32_t i = 1; i <= lastPoint; ++i) {
        RandomPoint& p = WritePoints()[i];
        // Every point starts hidden and is shown only when it lies beyond the near plane and
        // within the limit; the negated test also drops a NaN depth. This rewrites the hidden
        // flags and screen positions of all points in the bird's-eye form.
        p.hidden = 1;
        const double east = p.y - g_eyeY, up = p.z - g_eyeZ, north = p.x - g_eyeX;
        const double d = m[6] * east + m[7] * up + m[8] * north;
        if (!(d > g_nearPlane)) continue;
        const double c = std::trunc(f * (m[0] * east + m[1] * up + m[2] * north) / d);
        const double r = std::trunc(f * (m[3] * east + m[4] * up + m[5] * north) / d);
        if (!(std::abs(c) <= kLimit && std::abs(r) <= kLimit)) continue;
        p.hidden = 0;
        p.screenX = static_cast<int32_t>(c);
        p.screenY = static_cast<int32_t>(r);
    }

    double dirX = 0, dirY = 0, dirZ = 0;
    BirdsEyePickRay(column, row, dirX, dirY, dirZ);

    int32_t result = 0;
    double bestT = 0;
    const int32_t lastEdge = std::min(g_tinEdgeCount, g_tinEdgesBlock.Size() - 1);
    for (int32_t i = 1; i <= lastEdge; ++i) {
        const TinEdge& e = g_tinEdges[i];
        const int32_t ia = std::abs(e.a), ib = std::abs(e.b), ic = std::abs(e.apexSearch);
        if (!ValidPointIndex(ia) || !ValidPointIndex(ib) || !ValidPointIndex(ic)) continue;
        const RandomPoint& A = g_points[ia];
        const RandomPoint& B = g_points[ib];
        const RandomPoint& C = g_points[ic];
        // Records whose three points are not all shown are skipped; the ends' signs were dropped
        // before the index check.
        if (A.hidden != 0 || B.hidden != 0 || C.hidden != 0) continue;
        // (P - Q) x (R - Q) on the screen, positive for the triangles that face the eye.
        auto side = [](int64_t pc, int64_t pr, int64_t qc, int64_t qr, int64_t rc, int64_t rr) {
            // Taken in 64 bits: offsets up to 20000 give differences up to 40000 and products up
            // to 1.6e9, and the difference of two such products can reach 3.2e9.
            return (pr - qr) * (rc - qc) - (rr - qr) * (pc - qc);
        };
        if (side(A.screenX, A.screenY, B.screenX, B.screenY, C.screenX, C.screenY) <= 0) continue;
        // The cursor must lie on the inner side of all three edges. A cursor exactly on an edge
        // still counts, so a pixel on a shared edge can match both triangles, and the nearer one
        // wins.
        if (side(A.screenX, A.screenY, B.screenX, B.screenY, column, row) < 0 ||
            side(B.screenX, B.screenY, C.screenX, C.screenY, column, row) < 0 ||
            side(C.screenX, C.screenY, A.screenX, A.screenY, column, row) < 0)
            continue;

        const double ux = A.x - B.x, uy = A.y - B.y, uz = A.z - B.z;
        const double vx = C.x - B.x, vy = C.y - B.y, vz = C.z - B.z;
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double norm = std::sqrt(Sq(nx) + Sq(ny) + Sq(nz));
        if (!(norm > 0)) continue;
        nx /= norm;
        ny /= norm;
        nz /= norm;
        // w is the cosine between the ray and the plane's normal; a ray almost parallel to the
        // plane is skipped.
        const double w = nx * dirX + ny * dirY + nz * dirZ;
        if (std::abs(w) < 1e-8) continue;
        // t is the distance along the unit ray from the eye to the triangle's plane. The smallest
        // t wins, so x, y and z end as the hit on the nearest facing triangle under the cursor;
        // they are left untouched when nothing is found.
        const double t = -(nx * (g_eyeX - B.x) + ny * (g_eyeY - B.y) + nz * (g_eyeZ - B.z)) / w;
        if (result != 0 && t >= bestT) continue;
        bestT = t;
        result = i;
        x = g_eyeX + t * dirX;
        y = g_eyeY + t * dirY;
        z = g_eyeZ + t * dirZ;
    }
    return result;
}

void ScrollToCentreY(int32_t pos) {
    const ScrollInfo& bar = g_horzScrollInfo;
    if (bar.max <= 0) return;
    // The horizontal bar drives Y (east), and a thumb at (max - page) / 2 centres the extent. With
    // max 1000 and page 200, position 500 puts the centre size/10 east of the extent centre.
    g_viewCenterY = (pos - (bar.max - bar.page) / 2) * g_extentSize / bar.max + g_extentCenterY;
}

void ScrollToCentreX(int32_t pos) {
    const ScrollInfo& bar = g_vertScrollInfo;
    if (bar.max <= 0) return;
    // Reversed against the horizontal bar because rows run south: moving the thumb down lowers X.
    g_viewCenterX = ((bar.max - bar.page) / 2 - pos) * g_extentSize / bar.max + g_extentCenterX;
}
