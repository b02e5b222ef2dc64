#include "view/triangle_pass.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "image/image_mapping.h"
#include "image/image_plane.h"
#include "model/terrain_data.h"
#include "view/back_buffer.h"
#include "view/band_texture.h"
#include "view/birds_eye_projection.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/parallel_ranges.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/text_flags.h"
#include "view/triangle_raster.h"
#include "view/view_helpers.h"
#include "view/view_painter.h"
#include "view/view_state.h"

namespace {

// Palette entries of the layers drawn here.
constexpr int kColorPoint = 20;
constexpr int kColorInvalidPoint = 21;
constexpr int kColorOutlineFlag = 22;
constexpr int kColorPickList2Flag = 23;
constexpr int kColorOutsideOrPicked = 25;
constexpr int kColorSelectedTextFlag = 40;
constexpr int kColorTextFlagClass1 = 76;

// Bird's-eye colouring: the class bits of a triangle's three corners, or-ed, give its
// colour slot (c301 + slot).
constexpr uint8_t kClassSlot[64] = {
    0, 1, 1, 1, 2, 1, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0, 4, 1, 1, 1, 4, 4, 4, 0, 0, 0, 1, 0, 4, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The vertex colours parsed from "#RRGGBB" names; kept beside the points, never in them.
std::vector<uint32_t> g_vertexColorCache;
constexpr uint32_t kCached = 0x01000000;

// Per place among the camera points, the band texture row of the current pass.
std::vector<float> g_bandValues;
// What the band rows were found from: the settings below and the corners as the frame's
// shading found them (bandValuesKept false when they moved or were not looked at).
struct BandSettings {
    int32_t refInclined;
    double refInclination, refDirection, refH, refX, refY, centre, lowest, highest;
    bool operator==(const BandSettings&) const = default;
};
BandSettings g_bandValuesFor{};
bool g_bandValuesKept = false;
bool g_cornersUnmoved = false;
// Per TIN record, the slope row of its triangle (slope bands).
std::vector<float> g_slopeRows;

// The triangles of this pass: their TIN record and corners, hidden hole triangles left out.
struct PassTriangle {
    int32_t record;
    int32_t a, b, c;     // point numbers
    int32_t sa, sb, sc;  // the corners' places among the camera points
    bool hole;
};
std::vector<PassTriangle> g_passTriangles;

// The places of the points among the camera points of a frame: the corners of the pass
// triangles in the order the pass first meets them, then the other points. A pass walks
// its triangles in the TIN's order, which keeps neighbours together, and so reads their
// corners nearly in order rather than all over a large survey's memory.
std::vector<int32_t> g_placeOfPoint;  // by point number
std::vector<int32_t> g_pointAtPlace;  // by place

bool ImageShown(const ImageSlot& slot) { return slot.loaded && slot.blendMode; }

bool ValidPoint(int32_t i) { return i >= 1 && i <= g_pointCount && i < g_pointsBlock.Size(); }

int32_t LastTinRecord() {
    if (!g_tinEdges) return 0;
    return std::min(g_tinEdgeCount, g_tinEdgesBlock.Size() - 2);
}

struct Triangle {
    int32_t a, b, c;  // point numbers
    bool hole;        // the search apex is negative
};

// The triangle that TIN record i stands for; false when its corners are not points.
bool TriangleOf(int32_t i, Triangle& t) {
    const TinEdge& e = g_tinEdges[i];
    t.a = std::abs(e.a);
    t.b = std::abs(e.b);
    t.c = e.apexSearch == kNoApex ? 0 : std::abs(e.apexSearch);
    t.hole = e.apexSearch < 0;
    return ValidPoint(t.a) && ValidPoint(t.b) && ValidPoint(t.c);
}

bool HoleVertex(int32_t i) { return g_points[i].scratch == 1; }

bool FiniteVertex(double x, double y, double z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// All three corners belong to holes: hidden while hole triangles are not coloured.
bool HiddenHoleTriangle(const Triangle& t) {
    return g_colorBandParams.holesHidden && HoleVertex(t.a) && HoleVertex(t.b) && HoleVertex(t.c);
}

void Corner(int32_t i, double (&out)[3]) {
    out[0] = g_points[i].x;
    out[1] = g_points[i].y;
    out[2] = g_points[i].z;
}

// A ground point as a camera-space vertex: bird's-eye through the camera; plan laid out
// flat at the depth `planDepth`.
void PlaceVertex(RasterVertex& v, double x, double y, double z, double planDepth) {
    if (g_birdsEyeOn) {
        v.x = y;
        v.y = z;
        v.z = x;
    } else {
        v.x = y - g_viewCenterY;
        v.y = x - g_viewCenterX;
        v.z = planDepth;
    }
}

// The plan form's depth of a ground point for the depth test: one depth for all, less
// the height above the water while water is shown, so that ground above the water hides
// it. The picture itself is laid out at the one depth: a point's own depth would scale its
// place by its height and bend the plan.
double PlanDepth(double z) {
    const double q = g_projScale / g_viewScale;
    if (g_colorBandParams.waterShown == 0) return q;
    return q - (z - g_colorBandParams.waterLevel) * g_extentSize * 1e-5 / g_viewScale;
}

// Every point in camera space once per pass: each point is a corner of about six
// triangles and the end of as many TIN lines.
struct CameraPoint {
    ScreenCorner corner;  // its pixel only while the point lies inside the view volume
    double px;
    double depth;  // of the depth test (the plan's water ordering), else z
    uint16_t outcode;
    bool finite;
};
std::vector<CameraPoint> g_cameraPoints;

// `placed`: the points' coordinates by place (x, y, z of place 1 first), or null to read
// them from the points.
void ProjectCameraPoints(const double* placed) {
    g_cameraPoints.resize(static_cast<size_t>(g_pointCount) + 1);
    const bool biasOn = g_depthBiasOn;
    g_depthBiasOn = 0;
    const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
    // Each point on its own: shared among threads for a large survey.
    ForEachRange(std::max(last, 0), 20000, [placed](int64_t begin, int64_t end) {
        for (int32_t place = static_cast<int32_t>(begin) + 1; place <= end; ++place) {
            double p[3];
            if (placed)
                std::memcpy(p, placed + 3 * (place - 1), sizeof p);
            else
                std::memcpy(p, &g_points[g_pointAtPlace[place]].x, sizeof p);
            RasterVertex v;
            PlaceVertex(v, p[0], p[1], p[2], g_projScale / g_viewScale);
            if (g_birdsEyeOn) ProjectTriangle3D(&v, nullptr, nullptr);
            ComputeVertexOutcode(v);
            CameraPoint& c = g_cameraPoints[place];
            c.corner.x = v.x;
            c.corner.y = v.y;
            c.corner.z = v.z;
            c.corner.py = v.py;
            c.corner.invZ = v.invZ;
            c.corner.zf = v.zf;
            c.corner.u = c.corner.v = 0;
            c.corner.color = 0;
            c.px = v.px;
            c.depth = g_birdsEyeOn ? v.z : PlanDepth(p[2]);
            c.outcode = v.outcode;
            c.finite = FiniteVertex(v.x, v.y, v.z);
            // The depth word without a bias.
            c.corner.w =
                static_cast<float>(c.depth == v.z ? v.invZ : 1.0 / std::max(c.depth, 1e-6));
            c.corner.sx = c.corner.sy = 0;
            if (c.outcode == 0) ScreenPosition(v.px, v.py, c.corner.sx, c.corner.sy);
        }
    });
    g_depthBiasOn = biasOn;
}

// The rasteriser's vertex of point i, its depth word with the bias now in force.
void VertexOfPoint(int32_t i, RasterVertex& v) {
    const CameraPoint& c = g_cameraPoints[g_placeOfPoint[i]];
    v.x = c.corner.x;
    v.y = c.corner.y;
    v.z = c.corner.z;
    v.px = c.px;
    v.py = c.corner.py;
    v.invZ = c.corner.invZ;
    v.zf = c.corner.zf;
    v.outcode = c.outcode;
    v.w = c.corner.w;
    if (g_depthBiasOn && !(c.outcode & kOutNear))
        v.w = static_cast<float>(1.0 / std::max(c.depth + g_depthBias, 1e-6));
    v.u = v.v = 0;
    v.color = 0;
}

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The depth word of a ground point for the depth-tested points and flags.
uint32_t PointDepth(double x, double y, double z, double bias) {
    const double* m = g_cameraMatrix;
    const double d = m[6] * (y - g_eyeY) + m[7] * (z - g_eyeZ) + m[8] * (x - g_eyeX) + bias;
    return FloatBits(static_cast<float>(1.0 / std::max(d, 1e-6)));
}

uint32_t Shaded(uint32_t color, int32_t shade) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= static_cast<uint32_t>(((color >> shift) & 0xFF) * (shade * 0.00006224)) << shift;
    return out;
}

int32_t ClassBits(const RandomPoint& p) {
    if (p.name[0] != '_') return 32;
    switch (p.name[1]) {
        case 'C':
            return 1;
        case 'F':
            return 2;
        case 'N':
            return 4;
        case 'H':
            return 8;
        case 'W':
            return 16;
        default:
            return 32;
    }
}

void BuildVertexColorCache() {
    g_vertexColorCache.assign(static_cast<size_t>(g_pointCount) + 1, 0);
    const int32_t last = LastTinRecord();
    for (int32_t i = 1; i <= last; ++i) {
        for (int32_t end : {std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b)}) {
            if (!ValidPoint(end) || g_points[end].name[0] != '#') continue;
            uint32_t color = 0;
            HexColorFromName(g_points[end].name, color);
            g_vertexColorCache[end] = color | kCached;
        }
    }
}

uint32_t VertexColor(int32_t i) {
    if (static_cast<size_t>(i) < g_vertexColorCache.size() && (g_vertexColorCache[i] & kCached))
        return g_vertexColorCache[i] & 0xFFFFFF;
    const uint32_t saved = g_rasterColor;
    uint32_t color = 0;
    if (PointColorFromName(g_points[i].name)) color = g_rasterColor;
    g_rasterColor = saved;
    return color;
}

// The unit normal (C - A) x (B - A) over (north, east, up), or false for no area (and for
// corners too far off or not numbers, whose normal has no direction).
bool UnitNormal(const double (&a)[3], const double (&b)[3], const double (&c)[3], double (&n)[3]) {
    const double u[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double v[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0) || !std::isfinite(length)) return false;
    for (double& c3 : n) c3 /= length;
    return true;
}

// The light direction over (north, east, up).
struct Light {
    double d[3];
};

Light CurrentLight() {
    const ColorBandParams& p = g_colorBandParams;
    const double az = p.lightAzimuth * M_PI / 180.0;
    const double el = p.lightElevation * M_PI / 180.0;
    const double ce = std::cos(el);
    return {{ce * std::cos(az), ce * std::sin(az), std::sqrt(1 - ce * ce)}};
}

int32_t ShadeLevelIn(const Light& light, const double (&a)[3], const double (&b)[3],
                     const double (&c)[3]) {
    double n[3];
    double lit = 0.3;
    if (UnitNormal(a, b, c, n))
        lit = std::max(n[0] * light.d[0] + n[1] * light.d[1] + n[2] * light.d[2], 0.3);
    return TruncToRaster(std::min(lit, 1.0) * 63.9, 63);
}

// The per-triangle work of the last pass that depends on the terrain alone (which records
// are drawn, their shade levels and slope rows) and what it was found from: a frame whose
// TIN and points are as they were, the camera turning say, keeps it.
struct TerrainWork {
    // The triangles: the painter's marks of the TIN, the hole option and the ranges.
    bool collected = false;
    uint64_t marksGeneration = 0;
    int32_t holesHidden = 0;
    int32_t lastRecord = 0;
    int32_t pointCount = 0;
    int32_t pointRecords = 0;
    // The shades and slopes: the corners and the settings they were found from.
    bool shaded = false;
    int32_t shading = 0;
    bool slopes = false;
    double lightAzimuth = 0;
    double lightElevation = 0;
    double maxSlope = 0;
    std::vector<double> corners;  // x, y, z of points 1..
    // The same by place among the camera points, found again when they moved: a frame
    // then reads them in the order it needs them.
    std::vector<double> placedCorners;
    std::vector<uint8_t> levels;  // per pass triangle
    // The pass triangles in ground tiles, so that a frame finds the triangles beyond the
    // view by tile: found from the corners as `corners` holds them.
    bool tiled = false;
    bool placed = false;           // the camera points' places of the pass triangles' corners
    std::vector<uint32_t> tileOf;  // per pass triangle; tileBoxes.size() - 1: any
    std::vector<std::array<double, 6>> tileBoxes;  // x, y, z ranges of each tile's corners
    // The pass triangles of tile k, in their order: tileTriangles[tileStart[k] ..
    // tileStart[k + 1]).
    std::vector<uint32_t> tileStart;
    std::vector<uint32_t> tileTriangles;
};
TerrainWork g_terrainWork;

// The coordinates of points 1..count as the last shading found them; they are kept anew.
bool SameCorners(std::vector<double>& kept) {
    const int32_t count = std::max(0, std::min(g_pointCount, g_pointsBlock.Size() - 1));
    const size_t size = 3 * static_cast<size_t>(count);
    const bool sized = kept.size() == size;
    if (!sized) kept.resize(size);
    std::atomic<bool> same{sized};
    ForEachRange(count, 50000, [&kept, &same, sized](int64_t begin, int64_t end) {
        bool here = sized;
        double* k = kept.data() + 3 * begin;
        for (int64_t i = begin + 1; i <= end; ++i, k += 3) {
            const RandomPoint& p = g_points[i];
            // Bit for bit, so that a coordinate that is not a number compares as itself.
            if (here && std::memcmp(k, &p.x, 3 * sizeof(double)) == 0) continue;
            here = false;
            std::memcpy(k, &p.x, 3 * sizeof(double));
        }
        if (!here) same = false;
    });
    return same;
}

// The triangles the bytes mark, less those hidden as holes.
void CollectTriangles(const uint8_t* bytes) {
    TerrainWork& w = g_terrainWork;
    const int32_t holesHidden = g_colorBandParams.holesHidden;
    const int32_t pointRecords = g_pointsBlock.Size();
    if (w.collected && w.marksGeneration == TriangleMarksGeneration() &&
        w.holesHidden == holesHidden && w.lastRecord == LastTinRecord() &&
        w.pointCount == g_pointCount && w.pointRecords == pointRecords)
        return;
    w = TerrainWork{};
    w.marksGeneration = TriangleMarksGeneration();
    w.holesHidden = holesHidden;
    w.lastRecord = LastTinRecord();
    w.pointCount = g_pointCount;
    w.pointRecords = pointRecords;
    w.collected = true;
    g_passTriangles.clear();
    const int32_t last = LastTinRecord();
    for (int32_t i = 1; i <= last; ++i) {
        if (!bytes[i]) continue;
        Triangle t;
        if (!TriangleOf(i, t) || HiddenHoleTriangle(t)) continue;
        g_passTriangles.push_back({i, t.a, t.b, t.c, 0, 0, 0, t.hole});
    }
}

// Gives the points their places among the camera points and the pass triangles their
// corners' places.
bool g_placesInOrder = false;  // every point at its own number
void PlaceCameraPoints() {
    const size_t size = static_cast<size_t>(std::max(g_pointCount, 0)) + 1;
    if (g_passTriangles.empty() && g_placesInOrder && g_placeOfPoint.size() == size) return;
    g_placeOfPoint.assign(size, 0);
    g_pointAtPlace.assign(size, 0);
    int32_t next = 0;
    auto place = [&next](int32_t point) {
        int32_t& at = g_placeOfPoint[point];
        if (at == 0) {
            at = ++next;
            g_pointAtPlace[at] = point;
        }
        return at;
    };
    for (PassTriangle& t : g_passTriangles) {
        t.sa = place(t.a);
        t.sb = place(t.b);
        t.sc = place(t.c);
    }
    // Then the others in their order; the points beyond the block, which no triangle
    // has, come last.
    for (int32_t i = 1; i < static_cast<int32_t>(size); ++i) place(i);
    g_placesInOrder = g_passTriangles.empty();
}

void PlaceCorners() {
    TerrainWork& w = g_terrainWork;
    w.placedCorners.resize(w.corners.size());
    ForEachRange(static_cast<int64_t>(w.corners.size() / 3), 50000, [](int64_t begin, int64_t end) {
        TerrainWork& work = g_terrainWork;
        for (int64_t place = begin + 1; place <= end; ++place)
            std::memcpy(&work.placedCorners[3 * (place - 1)],
                        &work.corners[3 * (static_cast<size_t>(g_pointAtPlace[place]) - 1)],
                        3 * sizeof(double));
    });
}

void ShadeTriangles(uint8_t* bytes, bool sameCorners) {
    const ColorBandParams& p = g_colorBandParams;
    TerrainWork& w = g_terrainWork;
    const bool slopes = p.mode == 3;
    if (w.shaded && sameCorners && w.shading == p.shading && w.slopes == slopes &&
        w.lightAzimuth == p.lightAzimuth && w.lightElevation == p.lightElevation &&
        (!slopes || w.maxSlope == p.maxSlope)) {
        // Each triangle has a record of its own.
        if (p.shading)
            ForEachRange(static_cast<int64_t>(g_passTriangles.size()), 100000,
                         [bytes](int64_t begin, int64_t end) {
                             const std::vector<uint8_t>& levels = g_terrainWork.levels;
                             for (int64_t i = begin; i < end; ++i)
                                 bytes[g_passTriangles[i].record] = levels[i];
                         });
        return;
    }
    const Light light = CurrentLight();
    if (slopes) g_slopeRows.assign(static_cast<size_t>(LastTinRecord()) + 1, 0);
    w.levels.assign(p.shading ? g_passTriangles.size() : 0, 0);
    for (size_t i = 0; i < g_passTriangles.size(); ++i) {
        const PassTriangle& t = g_passTriangles[i];
        double a[3], b[3], c[3];
        Corner(t.a, a);
        Corner(t.b, b);
        Corner(t.c, c);
        if (slopes) g_slopeRows[t.record] = SlopeRow(a, b, c);
        if (p.shading) {
            w.levels[i] = static_cast<uint8_t>(ShadeLevelIn(light, a, b, c));
            bytes[t.record] = w.levels[i];
        }
    }
    w.shaded = true;
    w.shading = p.shading;
    w.slopes = slopes;
    w.lightAzimuth = p.lightAzimuth;
    w.lightElevation = p.lightElevation;
    w.maxSlope = p.maxSlope;
}

// Sorts the pass triangles into ground tiles of some hundreds each; a triangle with a
// corner that is not a finite number goes to the last tile, which is always drawn.
void TileTriangles() {
    TerrainWork& w = g_terrainWork;
    w.tiled = true;
    const size_t count = g_passTriangles.size();
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    auto finite = [](const RandomPoint& q) { return FiniteVertex(q.x, q.y, q.z); };
    for (const PassTriangle& t : g_passTriangles)
        for (int32_t k : {t.a, t.b, t.c}) {
            const RandomPoint& q = g_points[k];
            if (!finite(q)) continue;
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
    const int32_t side =
        std::clamp(static_cast<int32_t>(std::sqrt(static_cast<double>(count) / 256)), 1, 512);
    const double cellX = (x1 - x0) / side, cellY = (y1 - y0) / side;
    auto cellOf = [side](double v, double origin, double cell) {
        if (!(cell > 0)) return 0;
        return std::clamp(static_cast<int32_t>((v - origin) / cell), 0, side - 1);
    };
    const size_t tiles = static_cast<size_t>(side) * side;
    w.tileBoxes.assign(tiles + 1, {INFINITY, -INFINITY, INFINITY, -INFINITY, INFINITY, -INFINITY});
    w.tileOf.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const PassTriangle& t = g_passTriangles[i];
        const RandomPoint& a = g_points[t.a];
        const RandomPoint& b = g_points[t.b];
        const RandomPoint& c = g_points[t.c];
        if (!finite(a) || !finite(b) || !finite(c)) {
            w.tileOf[i] = static_cast<uint32_t>(tiles);
            continue;
        }
        const size_t tile =
            static_cast<size_t>(cellOf((a.y + b.y + c.y) / 3, y0, cellY)) * side +
            static_cast<size_t>(cellOf((a.x + b.x + c.x) / 3, x0, cellX));
        w.tileOf[i] = static_cast<uint32_t>(tile);
        std::array<double, 6>& box = w.tileBoxes[tile];
        for (const RandomPoint* q : {&a, &b, &c}) {
            box[0] = std::min(box[0], q->x);
            box[1] = std::max(box[1], q->x);
            box[2] = std::min(box[2], q->y);
            box[3] = std::max(box[3], q->y);
            box[4] = std::min(box[4], q->z);
            box[5] = std::max(box[5], q->z);
        }
    }
    w.tileStart.assign(tiles + 2, 0);
    for (uint32_t tile : w.tileOf) ++w.tileStart[tile + 1];
    for (size_t k = 1; k < w.tileStart.size(); ++k) w.tileStart[k] += w.tileStart[k - 1];
    w.tileTriangles.resize(count);
    std::vector<uint32_t> next(w.tileStart.begin(), w.tileStart.end() - 1);
    for (size_t i = 0; i < count; ++i)
        w.tileTriangles[next[w.tileOf[i]]++] = static_cast<uint32_t>(i);
}

// Per tile, whether it may hold a triangle the rasteriser would not drop as wholly beyond
// one side of the view. A tile is dropped only when all eight corners of its box lie
// beyond the same side by a margin well above rounding: the sides are planes in camera
// space, so every corner of every triangle of the tile lies beyond it too, and the
// triangle's outcodes share that side's bit.
std::vector<uint8_t> VisibleTiles() {
    const TerrainWork& w = g_terrainWork;
    std::vector<uint8_t> visible(w.tileBoxes.size(), 1);
    const double planDepth = g_projScale / g_viewScale;
    for (size_t tile = 0; tile + 1 < w.tileBoxes.size(); ++tile) {
        const std::array<double, 6>& box = w.tileBoxes[tile];
        if (!(box[0] <= box[1])) {
            visible[tile] = 0;  // no triangle
            continue;
        }
        int32_t beyond = kOutNear | kOutRight | kOutLeft | kOutBottom | kOutTop;
        for (int k = 0; k < 8 && beyond; ++k) {
            RasterVertex v;
            PlaceVertex(v, box[k & 1], box[2 + ((k >> 1) & 1)], box[4 + (k >> 2)], planDepth);
            if (g_birdsEyeOn) ProjectTriangle3D(&v, nullptr, nullptr);
            const double margin =
                1e-9 * (std::abs(v.x) + std::abs(v.y) + std::abs(v.z) *
                                                            (1 + g_halfWidth + g_halfHeight));
            int32_t out = 0;
            if (v.z < kNearDepth - margin) out |= kOutNear;
            if (v.z > kNearDepth + margin) {
                if (v.x > g_halfWidth * v.z + margin) out |= kOutRight;
                if (v.x < -g_halfWidth * v.z - margin) out |= kOutLeft;
                if (v.y > g_halfHeight * v.z + margin) out |= kOutBottom;
                if (v.y < -g_halfHeight * v.z - margin) out |= kOutTop;
            }
            beyond &= out;
        }
        visible[tile] = beyond == 0;
    }
    return visible;
}

// The pass triangles this frame may draw, in their order: those of the tiles that
// VisibleTiles keeps, or every one (g_drawAll) when it keeps them all.
bool g_drawAll = true;
std::vector<uint32_t> g_drawList;

size_t DrawnCount() { return g_drawAll ? g_passTriangles.size() : g_drawList.size(); }
size_t Drawn(size_t k) { return g_drawAll ? k : g_drawList[k]; }

void SelectTriangles() {
    const TerrainWork& w = g_terrainWork;
    g_drawAll = true;
    g_drawList.clear();
    const size_t count = g_passTriangles.size();
    if (!w.tiled || w.tileTriangles.size() != count) return;
    const std::vector<uint8_t> visible = VisibleTiles();
    size_t kept = 0;
    for (size_t tile = 0; tile < visible.size(); ++tile)
        if (visible[tile]) kept += w.tileStart[tile + 1] - w.tileStart[tile];
    if (kept == count) return;
    // Marked tile by tile, then read in the pass's order: where triangles share a pixel
    // the order decides which one it shows.
    std::vector<uint64_t> marks((count + 63) / 64, 0);
    for (size_t tile = 0; tile < visible.size(); ++tile) {
        if (!visible[tile]) continue;
        for (uint32_t j = w.tileStart[tile]; j < w.tileStart[tile + 1]; ++j) {
            const uint32_t i = w.tileTriangles[j];
            marks[i >> 6] |= uint64_t{1} << (i & 63);
        }
    }
    g_drawList.reserve(kept);
    for (size_t word = 0; word < marks.size(); ++word)
        for (uint64_t m = marks[word]; m != 0; m &= m - 1)
            g_drawList.push_back(static_cast<uint32_t>(word * 64 + std::countr_zero(m)));
    g_drawAll = false;
}

void DrawTinLines() {
    UseFlatSpans();
    g_depthBias = -0.01 * g_nearPlane;
    g_depthBiasOn = 1;
    const int32_t last = LastTinRecord();
    for (int32_t i = 1; i <= last; ++i) {
        const TinEdge& e = g_tinEdges[i];
        const int32_t a = std::abs(e.a), b = std::abs(e.b);
        if (!ValidPoint(a) || !ValidPoint(b)) continue;
        RasterVertex p, q;
        VertexOfPoint(a, p);
        VertexOfPoint(b, q);
        g_triangleColor = g_colorTable[TinEdgeColorIndex(e)];
        DrawLine3D(p, q);
    }
    g_depthBias = 0;
    g_depthBiasOn = 0;
}

// A pass of this many triangles and more is drawn in bands of rows on several threads.
constexpr size_t kBandedTriangles = 20000;

// The rows between each pass triangle's corners when they lie inside the view (top,
// bottom), none for a triangle wholly beyond one side of it, else all rows: the band a
// triangle may write to.
std::vector<std::pair<int32_t, int32_t>> g_triangleRows;
constexpr std::pair<int32_t, int32_t> kNoRows{INT32_MAX, INT32_MIN};

// Bands of window rows with about as much of the pass's triangle work each, one per
// thread to draw them; one band when threads cannot help. Fills g_triangleRows.
std::vector<std::pair<int32_t, int32_t>> RowBands() {
    const unsigned threads = std::min(std::thread::hardware_concurrency(), 4u);
    const int32_t height = g_rasterHeight;
    if (threads < 2 || height < 64) return {{INT32_MIN, INT32_MAX}};
    g_triangleRows.resize(g_passTriangles.size());
    ForEachRange(static_cast<int64_t>(DrawnCount()), 20000, [](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k) {
            const size_t i = Drawn(static_cast<size_t>(k));
            const PassTriangle& t = g_passTriangles[i];
            const CameraPoint& a = g_cameraPoints[t.sa];
            const CameraPoint& b = g_cameraPoints[t.sb];
            const CameraPoint& c = g_cameraPoints[t.sc];
            // Wholly beyond one side: no rows, so that no band reads its corners again.
            if (a.outcode & b.outcode & c.outcode) {
                g_triangleRows[i] = kNoRows;
                continue;
            }
            g_triangleRows[i] = (a.outcode | b.outcode | c.outcode) != 0
                                    ? std::pair{INT32_MIN, INT32_MAX}
                                    : std::pair{std::min({a.corner.sy, b.corner.sy, c.corner.sy}),
                                                std::max({a.corner.sy, b.corner.sy, c.corner.sy})};
        }
    });
    // The rows a triangle covers, counted at its top row.
    std::vector<int64_t> work(static_cast<size_t>(height) + 1, 0);
    int64_t total = 0;
    for (size_t k = 0; k < DrawnCount(); ++k) {
        const auto [top, bottom] = g_triangleRows[Drawn(k)];
        if (top == INT32_MIN || top > bottom) continue;
        const int64_t rows = 1 + int64_t{bottom} - top;
        work[std::clamp(top, 0, height)] += rows;
        total += rows;
    }
    std::vector<std::pair<int32_t, int32_t>> bands;
    int32_t first = INT32_MIN;
    int64_t sum = 0;
    for (int32_t r = 0; r <= height && bands.size() + 1 < threads; ++r) {
        sum += work[r];
        if (sum * threads >= total * static_cast<int64_t>(bands.size() + 1)) {
            bands.push_back({first, r});
            first = r + 1;
        }
    }
    bands.push_back({first, INT32_MAX});
    return bands;
}

void DrawColorBands(const uint8_t* bytes) {
    ColorBandParams& p = g_colorBandParams;
    const bool imageShown = ImageShown(g_savedImageSlot);
    g_bgImage = g_bandTextureSlot;
    LockRasterTexture();
    if (imageShown) {
        g_depthBiasOn = 1;
        g_depthBias = -0.001 * g_nearPlane;
    }

    // The span kind of the flat-coloured triangles; vertex-coloured ones change it.
    void (*flatSpans)() = UseFlatSpans;
    if (p.mode == 2) {
        if (imageShown) {
            ClearMarkBytes();
            flatSpans = UseHalfTransparentFlatSpans;
        }
        flatSpans();
    } else {
        if (p.mode != 3) {
            const BandSettings settings{p.refInclined, p.refInclination, p.refDirection,
                                        p.refH,        p.refX,           p.refY,
                                        p.centre,      p.lowest,         p.highest};
            const size_t size = static_cast<size_t>(g_pointCount) + 1;
            if (!(g_bandValuesKept && g_cornersUnmoved && g_bandValuesFor == settings &&
                  g_bandValues.size() == size)) {
                g_bandValues.assign(size, 0);
                const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
                ForEachRange(std::max(last, 0), 50000, [](int64_t begin, int64_t end) {
                    for (int64_t place = begin + 1; place <= end; ++place) {
                        const RandomPoint& q = g_points[g_pointAtPlace[place]];
                        g_bandValues[place] = BandValue(q.x, q.y, q.z);
                    }
                });
                g_bandValuesFor = settings;
                g_bandValuesKept = true;
            }
        }
        if (imageShown) {
            ClearMarkBytes();
            UseHalfTransparentTextureSpans();
        } else {
            SelectSpanRenderer();
        }
    }
    if (p.mode == 2 && p.useVertexColours == 1) {
        p.useVertexColours = 3;
        BuildVertexColorCache();
    }

    // Corners inside the view volume go to the rasteriser as they were projected; the
    // others are its vertex records, to be clipped.
    const bool screenCorners = !g_depthBiasOn;
    // The triangles that may write pixels of rows first..last, in their order.
    auto drawRows = [&](int32_t first, int32_t last) {
        const bool all = first == INT32_MIN && last == INT32_MAX;
        const size_t drawn = DrawnCount();
        for (size_t k = 0; k < drawn; ++k) {
            const size_t i = Drawn(k);
            // A triangle inside the view writes only the rows between its corners.
            if (!all && (g_triangleRows[i].second < first || g_triangleRows[i].first > last))
                continue;
            const PassTriangle& t = g_passTriangles[i];
            const uint8_t byte = bytes[t.record];
            const CameraPoint& ca = g_cameraPoints[t.sa];
            const CameraPoint& cb = g_cameraPoints[t.sb];
            const CameraPoint& cc = g_cameraPoints[t.sc];
            // Wholly beyond one side of the view: the rasteriser would drop it too.
            if (ca.outcode & cb.outcode & cc.outcode) continue;
            const bool inside = screenCorners && (ca.outcode | cb.outcode | cc.outcode) == 0;
            const int32_t corners[3] = {t.a, t.b, t.c};
            const int32_t places[3] = {t.sa, t.sb, t.sc};
            g_triangleShade = (byte & 63) * 256;
            // The colours or texture places of the corners; false when the triangle is left out.
            auto paint = [&](auto& v) {
                if (p.mode == 2) {
                    const bool allNamed = g_points[t.a].name[0] == '#' &&
                                          g_points[t.b].name[0] == '#' &&
                                          g_points[t.c].name[0] == '#';
                    if ((p.useVertexColours & 1) && allNamed) {
                        for (int k = 0; k < 3; ++k) v[k].color = VertexColor(corners[k]);
                        if (imageShown)
                            UseHalfTransparentVertexColorSpans();
                        else
                            UseVertexColorSpans();
                        if (!p.shading) g_triangleShade = 0x3F00;
                    } else {
                        const int32_t bits = ClassBits(g_points[t.a]) | ClassBits(g_points[t.b]) |
                                             ClassBits(g_points[t.c]);
                        const int32_t slot = kClassSlot[bits & 63];
                        if (p.planOnly && slot == 0) return false;
                        uint32_t color = static_cast<uint32_t>(p.birdsEyeColours[slot]) & 0xFFFFFF;
                        if (p.shading) {
                            if (!imageShown || (p.planOnly && (slot == 1 || slot == 2)))
                                UseFlatSpans();
                            else
                                UseHalfTransparentFlatSpans();
                            color = Shaded(color, g_triangleShade);
                        } else {
                            flatSpans();
                        }
                        g_triangleColor = color;
                    }
                } else {
                    const float column = p.shading ? static_cast<float>(63 - (byte & 63)) : 0.0f;
                    for (int k = 0; k < 3; ++k) {
                        v[k].u = column;
                        v[k].v = p.mode == 3 ? g_slopeRows[t.record] : g_bandValues[places[k]];
                    }
                }
                return true;
            };
            if (inside) {
                ScreenCorner v[3] = {ca.corner, cb.corner, cc.corner};
                // Corners that are not numbers lie nowhere: no triangle.
                if (paint(v) && ca.finite && cb.finite && cc.finite)
                    DrawScreenTriangle(v[0], v[1], v[2]);
            } else {
                RasterVertex v[3];
                for (int k = 0; k < 3; ++k) VertexOfPoint(corners[k], v[k]);
                if (paint(v)) DrawTriangle3D(v[0], v[1], v[2]);
            }
        }
    };
    if (p.mode != 2 && screenCorners && g_passTriangles.size() >= kBandedTriangles) {
        const std::vector<std::pair<int32_t, int32_t>> bands = RowBands();
        if (bands.size() > 1) {
            DrawInRowBands(bands, drawRows);
            // The shade the last triangle leaves, as one thread drawing them all.
            for (size_t k = DrawnCount(); k-- > 0;) {
                const PassTriangle& t = g_passTriangles[Drawn(k)];
                if (g_cameraPoints[t.sa].outcode & g_cameraPoints[t.sb].outcode &
                    g_cameraPoints[t.sc].outcode)
                    continue;
                g_triangleShade = (bytes[t.record] & 63) * 256;
                break;
            }
        } else {
            drawRows(INT32_MIN, INT32_MAX);
        }
    } else {
        drawRows(INT32_MIN, INT32_MAX);
    }

    g_bgImage = g_savedImageSlot;
    LockRasterTexture();
    g_depthBias = 0;
    g_depthBiasOn = 0;
}

// The background image laid over the terrain: each point takes its place in the image
// as texture coordinates.
void DrawDrapedImage(const uint8_t* bytes) {
    const ImageSlot& image = g_bgImage;
    std::vector<std::pair<float, float>> texels(static_cast<size_t>(g_pointCount) + 1, {0.0f, 0.0f});
    const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
    for (int32_t i = 1; i <= last; ++i) {
        double u, v;
        MapGroundToImage(image, g_points[i].y, g_points[i].x, u, v);
        texels[i] = {static_cast<float>(u * image.width), static_cast<float>(v * image.height)};
    }
    LockRasterTexture();
    SelectSpanRenderer();
    for (size_t k = 0; k < DrawnCount(); ++k) {
        const PassTriangle& t = g_passTriangles[Drawn(k)];
        const CameraPoint& ca = g_cameraPoints[t.sa];
        const CameraPoint& cb = g_cameraPoints[t.sb];
        const CameraPoint& cc = g_cameraPoints[t.sc];
        if (ca.outcode & cb.outcode & cc.outcode) continue;
        const int32_t corners[3] = {t.a, t.b, t.c};
        RasterVertex v[3];
        for (int k = 0; k < 3; ++k) {
            VertexOfPoint(corners[k], v[k]);
            v[k].u = texels[corners[k]].first;
            v[k].v = texels[corners[k]].second;
        }
        g_triangleShade = (bytes[t.record] & 63) * 256;
        DrawTriangle3D(v[0], v[1], v[2]);
    }
}

void DrawPointsWithDepth() {
    const double bias = -0.02 * g_nearPlane;
    if (g_showPoints && g_points) {
        g_pointsDrawnWithDepth = -1;
        const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
        for (int32_t i = 1; i <= last && g_points[i].hidden >= 0; ++i) {
            RandomPoint& p = g_points[i];
            if (p.hidden != 0) continue;
            if (!ChoosePointColor(p)) continue;
            const uint32_t depth = PointDepth(p.x, p.y, p.z, bias);
            const int32_t column = g_viewportCenterX + p.screenX;
            const int32_t row = g_viewportCenterY + p.screenY;
            p.hidden = static_cast<int8_t>(g_penSize != 0 ? PlotPointDepth(column, row, depth)
                                                          : PlotBlockDepth(column, row, depth));
        }
    }
    if (g_showTextFlags) {
        const int32_t savedPen = g_penSize;
        g_penSize = 0;
        const int32_t count = std::min(g_textFlagCount, kMaxTextFlags);
        for (int32_t i = 1; i <= count; ++i) {
            TextFlag& f = g_textFlags[i];
            if (f.offScreen != 0) continue;
            const int32_t colorClass = f.colour >= 2 && f.colour <= 4 ? f.colour : 1;
            g_rasterColor =
                g_colorTable[i == g_selectedTextFlag ? kColorSelectedTextFlag
                                                     : kColorTextFlagClass1 + colorClass - 1];
            const uint32_t depth = PointDepth(f.x, f.y, f.z, bias);
            const int32_t column = g_viewportCenterX + f.screenX;
            const int32_t row = g_viewportCenterY + f.screenY;
            f.offScreen = static_cast<int8_t>(TestDepth(column, row + 4, depth));
            if (f.offScreen == 0) PlotBlockDepth(column, row, depth);
        }
        g_penSize = savedPen;
    }
}

// Hole triangles filled at the water level.
void DrawWaterInHoles(const uint8_t* bytes) {
    const ColorBandParams& p = g_colorBandParams;
    ClearMarkBytes();
    if (p.waterTransparent)
        UseHalfTransparentFlatSpans();
    else
        UseFlatSpans();
    g_triangleColor = static_cast<uint32_t>(p.waterColour) & 0xFFFFFF;
    const double planDepth = g_projScale / g_viewScale;
    const int32_t last = LastTinRecord();
    for (int32_t i = 1; i <= last; ++i) {
        if (!bytes[i]) continue;
        Triangle t;
        if (!TriangleOf(i, t) || !t.hole) continue;
        if (!HoleVertex(t.a) || !HoleVertex(t.b) || !HoleVertex(t.c)) continue;
        RasterVertex v[3];
        const int32_t corners[3] = {t.a, t.b, t.c};
        for (int k = 0; k < 3; ++k) {
            PlaceVertex(v[k], g_points[corners[k]].x, g_points[corners[k]].y, p.waterLevel,
                        planDepth);
            v[k].u = v[k].v = 0;
            v[k].color = 0;
        }
        if (g_birdsEyeOn) ProjectTriangle3D(&v[0], &v[1], &v[2]);
        for (RasterVertex& vertex : v) ComputeVertexOutcode(vertex);
        DrawTriangle3D(v[0], v[1], v[2]);
    }
}

// The water plane: a square of side g_extentSize around the data at the water level, as
// four triangles about a centre vertex, each drawn in both windings so that it shows from
// above and from below.
void DrawWaterPlane() {
    const ColorBandParams& p = g_colorBandParams;
    if (p.waterTransparent)
        UseHalfTransparentFlatSpans();
    else
        UseFlatSpans();
    g_triangleColor = static_cast<uint32_t>(p.waterColour) & 0xFFFFFF;
    const double level = p.waterLevel, half = g_extentSize / 2;
    double cx = g_extentCenterX, cy = g_extentCenterY;
    if (g_birdsEyeOn) {
        // Where the view axis meets the water.
        const double up = g_cameraMatrix[7];
        const double d = std::abs(up) > 0.01 ? std::abs(g_eyeZ - level) / std::abs(up)
                                             : std::abs(g_eyeZ - level) * 100;
        cx = g_eyeX + d * g_cameraMatrix[8];
        cy = g_eyeY + d * g_cameraMatrix[6];
    }
    const double corners[4][2] = {{g_extentCenterX - half, g_extentCenterY - half},
                                  {g_extentCenterX - half, g_extentCenterY + half},
                                  {g_extentCenterX + half, g_extentCenterY + half},
                                  {g_extentCenterX + half, g_extentCenterY - half}};
    const double planDepth = g_projScale / g_viewScale;
    for (int k = 0; k < 4; ++k) {
        const double* a = corners[k];
        const double* b = corners[(k + 1) % 4];
        for (int winding = 0; winding < 2; ++winding) {
            RasterVertex v[3];
            PlaceVertex(v[0], a[0], a[1], level, planDepth);
            PlaceVertex(v[1], b[0], b[1], level, planDepth);
            PlaceVertex(v[2], cx, cy, level, planDepth);
            if (winding) std::swap(v[0], v[1]);
            for (RasterVertex& vertex : v) {
                vertex.u = vertex.v = 0;
                vertex.color = 0;
            }
            if (g_birdsEyeOn) ProjectTriangle3D(&v[0], &v[1], &v[2]);
            for (RasterVertex& vertex : v) ComputeVertexOutcode(vertex);
            DrawTriangle3D(v[0], v[1], v[2]);
        }
    }
}

}  // namespace

bool TinLinesDrawnWithDepth() {
    return g_showTin && g_birdsEyeOn && (g_colorBandOn || ImageShown(g_bgImage));
}

float BandValue(double x, double y, double z) {
    const ColorBandParams& p = g_colorBandParams;
    double dz;
    if (p.refInclined) {
        const double t = -p.refInclination * M_PI / 180.0;
        const double d = p.refDirection * M_PI / 180.0;
        dz = (z - p.refH) * std::cos(t) + (x - p.refX) * std::sin(t) * std::cos(d) +
             (y - p.refY) * std::sin(t) * std::sin(d);
    } else {
        dz = z - p.centre;
    }
    double value;
    if (dz < 0) {
        const double range = p.centre - p.lowest;
        value = (range != 0 ? dz * 120.0 / range : 0.0) + 119.499;
    } else {
        const double range = p.highest - p.centre;
        value = (range != 0 ? dz * 120.0 / range : 0.0) + 119.501;
    }
    if (!(value >= 0)) value = 0;  // also a value that is not a number
    return static_cast<float>(std::min(value, 239.4));
}

int32_t ShadeLevel(const double (&a)[3], const double (&b)[3], const double (&c)[3]) {
    return ShadeLevelIn(CurrentLight(), a, b, c);
}

float SlopeRow(const double (&a)[3], const double (&b)[3], const double (&c)[3]) {
    // A maximum slope of zero or less would divide by nothing; the dialog keeps it at
    // 0.001 or more, and so does this.
    const double maxSlope = std::max(g_colorBandParams.maxSlope, 0.001);
    double n[3];
    const double up = UnitNormal(a, b, c, n) ? std::min(std::abs(n[2]), 1.0) : 0.0;
    const double row = std::acos(up) * 13750.987083139758 / maxSlope - 0.499;
    return static_cast<float>(std::min(row, 239.0));
}

bool DrawTrianglePass(uint8_t* bytes) {
    const ColorBandParams& p = g_colorBandParams;

    UnlockBackBuffer();
    g_savedImageSlot = g_bgImage;
    const double longer = std::max(g_bufferMaxX, g_bufferMaxY);
    const double angle = std::atan2(longer, g_focalLength) * 180.0 / M_PI;
    const int32_t ready = InitTriangleRaster(angle, g_bufferMaxX + 1, g_bufferMaxY + 1);
    LockBackBuffer();
    if (ready < 0 || g_rasterStatus != 0) {
        UnlockBackBuffer();
        EndTriangleRaster();
        LockBackBuffer();
        return false;
    }
    g_depthBias = 0;
    g_depthBiasOn = 0;
    g_pointsDrawnWithDepth = 0;

    g_cornersUnmoved = false;
    if (bytes && g_tinPresent) {
        CollectTriangles(bytes);
    } else {
        g_passTriangles.clear();
        g_terrainWork = TerrainWork{};
    }
    if (!g_terrainWork.placed) {
        PlaceCameraPoints();
        g_terrainWork.placed = true;
    }
    const double* placed = nullptr;
    if (bytes && g_tinPresent) {
        TerrainWork& w = g_terrainWork;
        const bool sameCorners = SameCorners(w.corners);
        g_cornersUnmoved = sameCorners;
        if (!sameCorners || w.placedCorners.size() != w.corners.size()) PlaceCorners();
        placed = w.placedCorners.data();
        if (!sameCorners) g_bandValuesKept = false;
        // The shades kept were found from corners that have moved since.
        if (!sameCorners) w.shaded = false;
        if (p.shading || p.mode == 3) ShadeTriangles(bytes, sameCorners);
        if (!w.tiled || !sameCorners) TileTriangles();
    }
    ProjectCameraPoints(placed);
    SelectTriangles();

    if (TinLinesDrawnWithDepth()) DrawTinLines();

    if (bytes && g_tinPresent && g_birdsEyeOn && ImageShown(g_savedImageSlot) && g_bgImage.pixels)
        DrawDrapedImage(bytes);

    if (g_bandTexture && g_colorBandOn && g_tinPresent) DrawColorBands(bytes);

    if (g_birdsEyeOn && (g_colorBandOn || ImageShown(g_savedImageSlot) || g_depthOrderPoints))
        DrawPointsWithDepth();

    DrawImagePlane3D();
    if (g_colorBandOn && ImageShown(g_savedImageSlot)) {
        g_depthBiasOn = 1;
        g_depthBias = -0.001 * g_nearPlane;
    }

    const bool waterShown = g_colorBandOn || (ImageShown(g_savedImageSlot) && g_birdsEyeOn);
    if (p.waterShown > 0 && waterShown) {
        ClearMarkBytes();
        DrawWaterPlane();
    }
    if (p.waterShown < 0 && bytes && g_tinPresent && waterShown) DrawWaterInHoles(bytes);

    g_depthBiasOn = 0;
    g_depthBias = 0;
    UnlockBackBuffer();
    EndTriangleRaster();
    LockBackBuffer();
    return true;
}

void InstallTrianglePass() {
    g_painterLayers.trianglePass = [](uint8_t* bytes, bool& tinLinesDrawn) -> int32_t {
        tinLinesDrawn = false;
        if (!DrawTrianglePass(bytes)) return 1;
        tinLinesDrawn = TinLinesDrawnWithDepth();
        return 0;
    };
}
