#include "view/triangle_pass.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "image/image_mapping.h"
#include "image/image_plane.h"
#include "model/mapped_allocator.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "view/back_buffer.h"
#include "view/band_texture.h"
#include "view/birds_eye_projection.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/kept_layer.h"
#include "view/legends.h"
#include "view/parallel_ranges.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/text_flags.h"
#include "view/tile_lattice.h"
#include "view/triangle_raster.h"
#include "view/triangle_raster_internal.h"
#include "view/view_helpers.h"
#include "view/view_painter.h"
#include "view/view_state.h"

namespace {

// The arrays of a value per point or per triangle, hundreds of megabytes for a large
// survey and read a few entries here and there: on huge pages, so that a read seldom
// waits for the page tables as well.
template <class T>
using PointArray = std::vector<T, record_block::MappedAllocator<T>>;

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
PointArray<uint32_t> g_vertexColorCache;
constexpr uint32_t kCached = 0x01000000;

// Per place among the camera points, the band texture row of the current pass, and the
// piece of the band rows' map its height lies in (BandRowMap).
PointArray<float> g_bandValues;
PointArray<uint8_t> g_bandPieces;
// What the band rows were found from: the settings below and the corners as the frame's
// shading found them (bandValuesKept false when they moved or were not looked at).
struct BandSettings {
    int32_t refInclined;
    double refInclination, refDirection, refH, refX, refY, centre, lowest, highest;
    bool operator==(const BandSettings&) const = default;
};
BandSettings g_bandValuesFor{};
BandSettings CurrentBandSettings() {
    const ColorBandParams& p = g_colorBandParams;
    return {p.refInclined, p.refInclination, p.refDirection, p.refH,   p.refX,
            p.refY,        p.centre,         p.lowest,       p.highest};
}
// The band texture's row of a height above the centre (or the inclined plane): a straight
// piece each side of the centre, held within the texture's rows. Rows interpolated across a
// triangle follow the heights only within one piece: across the centre of halves of
// different widths, or past a limit, they put the boundaries where the pieces' slopes
// average, metres from the heights the labels give. Such a triangle is drawn piece by piece.
struct BandRowMap {
    double lowerRange, upperRange;  // metres of each half
    double bends[3];                // rising: the centre and where a half meets an end row
    int32_t bendCount = 0;

    // The row unheld, on the half below the centre or above it.
    double Unheld(double dz, bool below) const {
        if (below) return (lowerRange != 0 ? dz * 120.0 / lowerRange : 0.0) + 119.499;
        return (upperRange != 0 ? dz * 120.0 / upperRange : 0.0) + 119.501;
    }
    static float Held(double value) {
        if (!(value >= 0)) value = 0;  // also a value that is not a number
        return static_cast<float>(std::min(value, 239.4));
    }
    float Row(double dz) const { return Held(Unheld(dz, dz < 0)); }
    // Pieces are numbered from below; a height on a bend belongs to the piece nearer the
    // centre (the centre itself to the upper half).
    uint8_t PieceOf(double dz) const {
        uint8_t piece = 0;
        for (int32_t k = 0; k < bendCount; ++k) piece += bends[k] > 0 ? dz > bends[k] : dz >= bends[k];
        return piece;
    }
};

BandRowMap CurrentBandRowMap() {
    const ColorBandParams& p = g_colorBandParams;
    BandRowMap m;
    m.lowerRange = p.centre - BandLowerLimit(p);
    m.upperRange = BandUpperLimit(p) - p.centre;
    // Each half bends where it leaves the rows its limit is given (-0.501 and 239.501, held
    // to the first and the last row): a corner on a limit keeps its rows, as ever.
    double below = NAN, above = NAN;
    if (m.lowerRange > 0) below = -m.lowerRange;
    if (m.lowerRange < 0) below = (239.501 - 119.499) * m.lowerRange / 120;
    if (m.upperRange > 0) above = m.upperRange;
    if (m.upperRange < 0) above = (-0.501 - 119.501) * m.upperRange / 120;
    if (below < 0) m.bends[m.bendCount++] = below;
    // Halves of one width (but for rounding) make one straight line, but for the centre's
    // nudge of a thousandth of a row either way, which rows interpolated across it keep.
    if (std::fabs(m.lowerRange - m.upperRange) > 1e-9 * std::max(std::fabs(m.lowerRange), std::fabs(m.upperRange)))
        m.bends[m.bendCount++] = 0;
    if (above > 0) m.bends[m.bendCount++] = above;
    return m;
}

// The height the bands measure: above the centre, or from the inclined plane.
double BandHeight(double x, double y, double z) {
    const ColorBandParams& p = g_colorBandParams;
    if (!p.refInclined) return z - p.centre;
    const double t = -p.refInclination * M_PI / 180.0;
    const double d = p.refDirection * M_PI / 180.0;
    return (z - p.refH) * std::cos(t) + (x - p.refX) * std::sin(t) * std::cos(d) +
           (y - p.refY) * std::sin(t) * std::sin(d);
}

bool g_bandValuesKept = false;
bool g_cornersUnmoved = false;
// The corners moved, but only a few, and their band values were found again.
bool g_bandValuesOfMovedFound = false;
// Per TIN record, the slope row of its triangle (slope bands).
PointArray<float> g_slopeRows;

// The triangles of this pass: their TIN record and corners, hidden hole triangles left out.
struct PassTriangle {
    int32_t record;
    int32_t a, b, c;     // point numbers
    int32_t sa, sb, sc;  // the corners' places among the camera points
    bool hole;
};
PointArray<PassTriangle> g_passTriangles;

// The places of the points among the camera points of a frame: the corners of the pass
// triangles in the order the pass first meets them, then the other points. A pass walks
// its triangles in the TIN's order, which keeps neighbours together, and so reads their
// corners nearly in order rather than all over a large survey's memory.
PointArray<int32_t> g_placeOfPoint;  // by point number
PointArray<int32_t> g_pointAtPlace;  // by place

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
//
// The height moves the depth by a share of it that a float depth word still tells apart a
// millimetre from the water, on small sites too (a fixed metres-to-depth rate left ground
// 20 cm above the water drawn flooded on a 20 m plot): a fifth of the depth per extent
// of height, limited to half of it so that the depth stays positive and keeps its side.
double PlanDepth(double z) {
    const double q = g_projScale / g_viewScale;
    if (g_colorBandParams.waterShown == 0) return q;
    const double extent = g_extentSize > 0 ? g_extentSize : 1;
    const double share = 0.2 * (z - g_colorBandParams.waterLevel) / extent;
    return q * (1 - std::clamp(share, -0.5, 0.5));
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
PointArray<CameraPoint> g_cameraPoints;
// Of each camera point its row and outcode alone, which the sorting into bands of rows
// reads for every drawn triangle.
struct PlaceRow {
    int32_t sy;
    uint16_t outcode;
};
PointArray<PlaceRow> g_placeRows;

// The camera point of ground point p; the caller has the depth bias off.
void ProjectPoint(const double (&p)[3], CameraPoint& c) {
    RasterVertex v;
    PlaceVertex(v, p[0], p[1], p[2], g_projScale / g_viewScale);
    if (g_birdsEyeOn) GroundToCamera(v.x, v.y, v.z);
    ComputeVertexOutcode(v);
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
    c.corner.w = static_cast<float>(c.depth == v.z ? v.invZ : 1.0 / std::max(c.depth, 1e-6));
    c.corner.sx = c.corner.sy = 0;
    if (c.outcode == 0) ScreenPosition(v.px, v.py, c.corner.sx, c.corner.sy);
}

// The pass triangles this frame may draw, in their order: those of the exact tiles and,
// where a tile drawn from the lattice meets an exact one, its triangles reaching beyond
// its square (the exact tile covers only its own triangles); or every one (g_drawAll).
bool g_drawAll = true;
std::vector<uint32_t> g_drawList;
uint64_t g_drawListsMade = 0;  // counts the selections that made g_drawList anew
size_t DrawnCount();
size_t Drawn(size_t k);

// A large pass reads its triangles and their corners from arrays far larger than the
// caches, a few at a time each: the loops over them ask for the triangle some steps ahead
// and for its corners' entries once the triangle is in, so that the reads wait less.
constexpr size_t kTriangleAhead = 16;
constexpr size_t kCornersAhead = 8;
template <class T>
void PrefetchEntry(const T* entries, size_t at) {
    const char* first = reinterpret_cast<const char*>(entries + at);
    __builtin_prefetch(first);
    // An entry that may reach into the next line.
    if constexpr (sizeof(T) > 8) __builtin_prefetch(first + sizeof(T) - 1);
}
// At step k of `count`, the pass triangle at(k + kTriangleAhead), and of the triangle
// at(k + kCornersAhead) the entries of `corners` at its corners' places and what `more`
// asks for.
template <class At, class Corners, class More>
void ReadAhead(size_t k, size_t count, const At& at, const Corners& corners, const More& more) {
    if (k + kTriangleAhead < count) PrefetchEntry(g_passTriangles.data(), at(k + kTriangleAhead));
    if (k + kCornersAhead < count) {
        const PassTriangle& t = g_passTriangles[at(k + kCornersAhead)];
        for (int32_t place : {t.sa, t.sb, t.sc}) PrefetchEntry(corners.data(), place);
        more(t);
    }
}
template <class At, class Corners>
void ReadAhead(size_t k, size_t count, const At& at, const Corners& corners) {
    ReadAhead(k, count, at, corners, [](const PassTriangle&) {});
}

// Calls project(place) once for the place of each corner of the triangles this frame
// draws, on several threads for a large frame: the thread that first claims a place
// projects it.
PointArray<uint8_t> g_placeSeen;  // all 0 between frames
template <class Project, class ReadAheadOf>
void ProjectDrawnCorners(const Project& project, const ReadAheadOf& readAheadOf) {
    PointArray<uint8_t>& seen = g_placeSeen;
    seen.resize(static_cast<size_t>(std::max(g_pointCount, 0)) + 1, 0);
    constexpr size_t kParts = 4;
    // Kept between frames, so that a large frame's lists need no fresh memory.
    static std::array<std::vector<int32_t>, kParts> claimed;
    const size_t drawn = DrawnCount();
    // Room for every corner of a part, so that no thread has to ask for memory.
    for (std::vector<int32_t>& mine : claimed) {
        mine.clear();
        mine.reserve(3 * (drawn / kParts + 1));
    }
    ForEachRange(kParts, drawn >= 20000 ? 2 : kParts + 1, [&](int64_t from, int64_t to) {
        for (int64_t part = from; part < to; ++part) {
            std::vector<int32_t>& mine = claimed[part];
            const size_t end = drawn * (part + 1) / kParts;
            for (size_t k = drawn * part / kParts; k < end; ++k) {
                ReadAhead(k, end, Drawn, seen, [&readAheadOf](const PassTriangle& ahead) {
                    for (int32_t place : {ahead.sa, ahead.sb, ahead.sc}) readAheadOf(place);
                });
                const PassTriangle& t = g_passTriangles[Drawn(k)];
                for (int32_t place : {t.sa, t.sb, t.sc}) {
                    std::atomic_ref<uint8_t> mark(seen[place]);
                    if (mark.load(std::memory_order_relaxed) != 0 ||
                        mark.exchange(1, std::memory_order_relaxed) != 0)
                        continue;
                    mine.push_back(place);
                    project(place);
                }
            }
        }
    });
    ForEachRange(kParts, drawn >= 20000 ? 2 : kParts + 1, [&](int64_t from, int64_t to) {
        for (int64_t part = from; part < to; ++part)
            for (int32_t place : claimed[part]) seen[place] = 0;
    });
}

// Every input of ProjectPoint besides the point itself, bit for bit (a value that is not a
// number is then the same as itself).
struct ProjectionInputs {
    std::array<uint64_t, 26> words{};
    bool operator==(const ProjectionInputs&) const = default;
};

ProjectionInputs CurrentProjectionInputs() {
    const ColorBandParams& p = g_colorBandParams;
    const double values[] = {static_cast<double>(g_birdsEyeOn),
                             g_viewCenterX,
                             g_viewCenterY,
                             g_viewScale,
                             g_projScale,
                             static_cast<double>(g_projCenterX),
                             static_cast<double>(g_projCenterY),
                             g_halfWidth,
                             g_halfHeight,
                             g_eyeX,
                             g_eyeY,
                             g_eyeZ,
                             static_cast<double>(p.waterShown),
                             p.waterLevel,
                             g_extentSize,
                             g_cameraMatrix[0],
                             g_cameraMatrix[1],
                             g_cameraMatrix[2],
                             g_cameraMatrix[3],
                             g_cameraMatrix[4],
                             g_cameraMatrix[5],
                             g_cameraMatrix[6],
                             g_cameraMatrix[7],
                             g_cameraMatrix[8],
                             static_cast<double>(g_pointCount),
                             static_cast<double>(g_pointsBlock.Size())};
    ProjectionInputs inputs;
    static_assert(std::size(values) == std::tuple_size_v<decltype(inputs.words)>);
    for (size_t k = 0; k < std::size(values); ++k)
        inputs.words[k] = std::bit_cast<uint64_t>(values[k]);
    return inputs;
}

// The camera points of the last frame and what they were projected from: a frame whose
// camera, corners and places are as they were (a repaint of the same view) keeps them.
// The corners by place are vouched for by SameCorners, the places by `valid`, which every
// new placement clears.
struct KeptProjection {
    bool valid = false;
    ProjectionInputs inputs;
    bool every = false;  // every place projected, else the corners of the drawn triangles
    bool drawAll = false;
    std::vector<uint32_t> drawList;
    uint64_t drawListMade = 0;  // the selection g_drawList held drawList since
};
KeptProjection g_keptProjection;
// This frame draws the triangles of the last with their corners on the same pixels.
bool g_drawnRowsKept = false;

void KeepDrawList(KeptProjection& kept) {
    kept.drawAll = g_drawAll;
    kept.drawListMade = g_drawListsMade;
    if (g_drawAll)
        kept.drawList.clear();
    else
        kept.drawList = g_drawList;
}

// `placed`: the points' coordinates by place (x, y, z of place 1 first), or null to read
// them from the points. `drawnOnly`: only the corners of the triangles this frame draws,
// else every point. `cornersKept`: `placed` holds what it held for the last frame.
void ProjectCameraPoints(const double* placed, bool drawnOnly, bool cornersKept) {
    KeptProjection& kept = g_keptProjection;
    const ProjectionInputs inputs = CurrentProjectionInputs();
    const size_t size = static_cast<size_t>(g_pointCount) + 1;
    // A large zoomed-in frame's list is compared only after a selection made it anew.
    const bool sameDrawn = kept.valid && kept.drawAll == g_drawAll &&
                           (g_drawAll || kept.drawListMade == g_drawListsMade ||
                            kept.drawList == g_drawList);
    if (sameDrawn) kept.drawListMade = g_drawListsMade;
    const bool keep = placed && cornersKept && kept.valid && kept.inputs == inputs &&
                      g_cameraPoints.size() == size && g_placeRows.size() == size &&
                      (kept.every || (drawnOnly && sameDrawn));
    g_drawnRowsKept = keep && sameDrawn;
    if (keep) {
        if (!sameDrawn) KeepDrawList(kept);
        return;
    }
    kept.valid = false;
    g_cameraPoints.resize(size);
    g_placeRows.resize(g_cameraPoints.size());
    const bool biasOn = g_depthBiasOn;
    g_depthBiasOn = 0;
    const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
    auto project = [placed](int32_t place) {
        double p[3];
        if (placed)
            std::memcpy(p, placed + 3 * (place - 1), sizeof p);
        else
            std::memcpy(p, &g_points[g_pointAtPlace[place]].x, sizeof p);
        CameraPoint& c = g_cameraPoints[place];
        ProjectPoint(p, c);
        g_placeRows[place] = {c.corner.sy, c.outcode};
    };
    // Each point on its own: shared among threads for a large survey.
    if (drawnOnly)
        ProjectDrawnCorners(project, [placed](int32_t place) {
            if (placed) {
                const double* p = placed + 3 * (static_cast<size_t>(place) - 1);
                __builtin_prefetch(p);
                __builtin_prefetch(p + 2);
            }
            PrefetchEntry(g_cameraPoints.data(), place);
        });
    else
        ForEachRange(std::max(last, 0), 20000, [&project](int64_t begin, int64_t end) {
            for (int32_t place = static_cast<int32_t>(begin) + 1; place <= end; ++place)
                project(place);
        });
    g_depthBiasOn = biasOn;
    if (!placed) return;
    kept.inputs = inputs;
    kept.every = !drawnOnly;
    KeepDrawList(kept);
    kept.valid = true;
}

// The rasteriser's vertex of a camera point, its depth word with the bias now in force.
void VertexOf(const CameraPoint& c, RasterVertex& v) {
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

void VertexOfPoint(int32_t i, RasterVertex& v) { VertexOf(g_cameraPoints[g_placeOfPoint[i]], v); }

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
            uint32_t color = 0;
            if (!ValidPoint(end) || !HexColorFromName(g_points[end].name, color)) continue;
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
    PointArray<double> corners;  // x, y, z of points 1..
    // The model's change count when `corners` was last found the same as the points: while
    // it stands they need not be compared again.
    bool cornersCounted = false;
    uint64_t cornersModel = 0;
    // The same by place among the camera points, found again when they moved: a frame
    // then reads them in the order it needs them.
    PointArray<double> placedCorners;
    PointArray<uint8_t> levels;  // per pass triangle
    // The pass triangles in ground tiles, so that a frame finds the triangles beyond the
    // view by tile: found from the corners as `corners` holds them.
    bool tiled = false;
    bool placed = false;           // the camera points' places of the pass triangles' corners
    PointArray<uint32_t> tileOf;  // per pass triangle; tileBoxes.size() - 1: any
    std::vector<std::array<double, 6>> tileBoxes;  // x, y, z ranges of each tile's corners
    // The pass triangles of tile k, in their order: tileTriangles[tileStart[k] ..
    // tileStart[k + 1]).
    std::vector<uint32_t> tileStart;
    PointArray<uint32_t> tileTriangles;
    // The tiles' grid: tile row * side + column holds the triangles whose centre lies at
    // x0 + column * cellX .. + cellX, y0 + row * cellY .. + cellY.
    int32_t side = 0;
    double x0 = 0, y0 = 0, cellX = 0, cellY = 0;
    double x1 = 0, y1 = 0;  // the far sides of the corners' box
    // Per pass triangle, kStraddles: a corner lies outside its tile; kNearSide: a corner
    // lies outside or near the tile's sides, so that its box may reach other tiles' lattice
    // cells (LatticeTilesReached).
    PointArray<uint8_t> sideBits;
    // The surface sampled kLatticePerTile times along each tile's sides, made when a
    // frame first wants it; per tile, bit k: its lattice cells of level k (2^k along a
    // side) and their centres all lie on pass triangles.
    bool sampled = false;
    TileLattice lattice;
    std::vector<uint8_t> tileLevels;
    // Per tile and level, how far the lattice surface may lie from the TIN in height
    // (TileLatticeDeviation), found when a frame first asks for it and NaN until then;
    // empty when it cannot be found.
    std::vector<double> deviationsAsked;
    // The pass triangles of other tiles whose box may reach tile k (LatticeTilesReached):
    // reaching[reachingStart[k] .. reachingStart[k + 1]); those that reach too many tiles
    // to list are in `wide`, measured for every tile.
    std::vector<uint32_t> reachingStart;
    std::vector<uint32_t> reaching;
    std::vector<uint32_t> wide;
    // Every deviation was found when the surface was sampled (not tile by tile).
    bool deviationsAtOnce = false;
    // The pass triangles whose corners moved since `reaching` and `wide` were listed
    // (ascending): their entries there are of the boxes they had, so they are taken as
    // reaching every tile.
    std::vector<uint32_t> moved;
};
TerrainWork g_terrainWork;
constexpr uint8_t kStraddles = 1;
constexpr uint8_t kNearSide = 2;
// Counts the times the pass triangles or their tiles were found anew.
uint64_t g_tilingCount = 0;
// Counts the times all of them were tiled.
uint64_t g_wholeTilings = 0;

// A tile whose triangles are well below a pixel is drawn as 1, 2 or 4 lattice cells along
// each side (levels 0 to 2), each cell as two triangles: the heights of the TIN at the
// cell's corners, the shade and slope of the triangle at its centre. Such triangles mostly
// hold no pixel centre at all; which of them show is the chance of the sampling.
constexpr int32_t kLatticePerTile = 8;
constexpr int32_t kCoarseLevels = 3;
// The mean screen area of a tile's triangles below which it is drawn from the lattice,
// and the least width of its cells then (both in pixels); cells wider than twice that
// leave the tile exact.
constexpr double kCoarseTrianglePixels = 0.5;
constexpr double kCoarseCellPixels = 2.0;
// A bird's-eye tile whose triangles are on average below four pixels is drawn from the
// lattice too, in cells of up to four times kCoarseCellPixels, where the lattice surface
// lies within half a pixel of the TIN on the screen: the near part of a large survey, and
// most of a zoomed view of it, whose triangles are too many to draw each.
constexpr double kBoundedCoarseTrianglePixels = 4.0;
constexpr double kBoundedCellSpread = 4.0;
constexpr double kLatticeOffsetPixels = 0.5;

// A point whose coordinates changed, and those it had.
struct MovedPoint {
    int32_t point;
    std::array<double, 3> was;
};
// The points SameCorners found moved, by number; known while they are few.
struct CornerChanges {
    bool known = false;
    std::vector<MovedPoint> points;
};
constexpr size_t kMostMovedPoints = 256;

// Point `point` among `changes`, or null.
const MovedPoint* MovedPointOf(const CornerChanges& changes, int32_t point) {
    const auto m = std::lower_bound(changes.points.begin(), changes.points.end(), point,
                                    [](const MovedPoint& a, int32_t b) { return a.point < b; });
    return m != changes.points.end() && m->point == point ? &*m : nullptr;
}

// The coordinates of points 1..count as the last shading found them; they are kept anew.
bool SameCorners(PointArray<double>& kept, CornerChanges& changes) {
    const int32_t count = std::max(0, std::min(g_pointCount, g_pointsBlock.Size() - 1));
    const size_t size = 3 * static_cast<size_t>(count);
    const bool sized = kept.size() == size;
    if (!sized) kept.resize(size);
    std::atomic<bool> same{sized};
    // Each range's moved points, in the ranges' order; more than a few are not listed.
    constexpr int64_t kRanges = 16;
    std::array<std::vector<MovedPoint>, kRanges> found;
    std::atomic<bool> many{!sized};
    ForEachRange(kRanges, count >= 50000 ? 2 : kRanges + 1, [&](int64_t first, int64_t last) {
        for (int64_t range = first; range < last; ++range) {
            const int64_t begin = count * range / kRanges, end = count * (range + 1) / kRanges;
            bool here = sized;
            double* k = kept.data() + 3 * begin;
            for (int64_t i = begin + 1; i <= end; ++i, k += 3) {
                const RandomPoint& p = g_points[i];
                // Bit for bit, so that a coordinate that is not a number compares as itself;
                // word by word, since a call per point took as long as the reading.
                if (sized && std::bit_cast<uint64_t>(k[0]) == std::bit_cast<uint64_t>(p.x) &&
                    std::bit_cast<uint64_t>(k[1]) == std::bit_cast<uint64_t>(p.y) &&
                    std::bit_cast<uint64_t>(k[2]) == std::bit_cast<uint64_t>(p.z))
                    continue;
                if (!many) {
                    if (found[range].size() < kMostMovedPoints)
                        found[range].push_back({static_cast<int32_t>(i), {k[0], k[1], k[2]}});
                    else
                        many = true;
                }
                here = false;
                std::memcpy(k, &p.x, 3 * sizeof(double));
            }
            if (!here) same = false;
        }
    });
    changes = CornerChanges{};
    if (!sized || many) return same;
    for (std::vector<MovedPoint>& f : found)
        changes.points.insert(changes.points.end(), f.begin(), f.end());
    changes.known = changes.points.size() <= kMostMovedPoints;
    if (!changes.known) changes.points.clear();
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
    ++g_tilingCount;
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

// The band values of the points `changes` alone, by place, the others' kept; false where
// they were not found for these settings or the places.
bool FindBandValuesOfMoved(const CornerChanges& changes) {
    if (!changes.known || !g_bandValuesKept || g_colorBandParams.mode == 3 ||
        !(g_bandValuesFor == CurrentBandSettings()) ||
        g_bandValues.size() != static_cast<size_t>(g_pointCount) + 1 ||
        g_placeOfPoint.size() != g_bandValues.size() || g_bandPieces.size() != g_bandValues.size())
        return false;
    const BandRowMap map = CurrentBandRowMap();
    for (const MovedPoint& m : changes.points) {
        const RandomPoint& q = g_points[m.point];
        const double dz = BandHeight(q.x, q.y, q.z);
        g_bandValues[g_placeOfPoint[m.point]] = map.Row(dz);
        g_bandPieces[g_placeOfPoint[m.point]] = map.PieceOf(dz);
    }
    g_bandValuesOfMovedFound = true;
    return true;
}

// The places of the points `changes` alone, the others' as they were.
void PlaceMovedCorners(const CornerChanges& changes) {
    TerrainWork& w = g_terrainWork;
    for (const MovedPoint& m : changes.points) {
        const size_t place = static_cast<size_t>(g_placeOfPoint[m.point]);
        if (place >= 1 && 3 * place <= w.placedCorners.size())
            std::memcpy(&w.placedCorners[3 * (place - 1)],
                        &w.corners[3 * (static_cast<size_t>(m.point) - 1)], 3 * sizeof(double));
    }
}

size_t DrawnCount();
size_t Drawn(size_t k);

// The frame's bytes that the kept shade levels of the triangles it draws are owed to; null
// when none are. Each triangle has a record of its own. The others keep their marks: the
// layers after the pass ask of a byte only whether it is 0, and a level is never 0.
uint8_t* g_shadesOwedTo = nullptr;
uint64_t g_triangleBytesWrites = 0;
// The frame's clear, owed to the next pass.
std::optional<uint32_t> g_passClearOwed;

// Writes the owed shade levels, before a layer reads a triangle's level.
void PayShades() {
    uint8_t* bytes = g_shadesOwedTo;
    if (!bytes) return;
    g_shadesOwedTo = nullptr;
    ++g_triangleBytesWrites;
    ForEachRange(static_cast<int64_t>(DrawnCount()), 100000, [bytes](int64_t begin, int64_t end) {
        const PointArray<uint8_t>& levels = g_terrainWork.levels;
        for (int64_t k = begin; k < end; ++k) {
            const size_t i = Drawn(static_cast<size_t>(k));
            bytes[g_passTriangles[i].record] = levels[i];
        }
    });
}

// The shade levels into the bytes of the triangles this frame draws (of all the first
// time), and the slope rows. `kept`: the levels and rows found before hold for the corners
// as they are.
void ShadeTriangles(uint8_t* bytes, bool kept) {
    const ColorBandParams& p = g_colorBandParams;
    TerrainWork& w = g_terrainWork;
    const bool slopes = p.mode == 3;
    if (w.shaded && kept && w.shading == p.shading && w.slopes == slopes &&
        w.lightAzimuth == p.lightAzimuth && w.lightElevation == p.lightElevation &&
        (!slopes || w.maxSlope == p.maxSlope)) {
        // Written only if a layer reads them this frame (a kept band picture does not).
        if (p.shading) g_shadesOwedTo = bytes;
        return;
    }
    const Light light = CurrentLight();
    if (slopes) g_slopeRows.assign(static_cast<size_t>(LastTinRecord()) + 1, 0);
    w.levels.assign(p.shading ? g_passTriangles.size() : 0, 0);
    if (p.shading) ++g_triangleBytesWrites;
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

// The tile of the grid of `w` that holds the centre of pass triangle t and its side bits;
// false where a corner is not a finite number.
// In the walk of every triangle too: inlined, as the walk had it.
[[gnu::always_inline]] inline bool TileOfTriangle(const TerrainWork& w, const PassTriangle& t,
                                                  uint32_t& tile, uint8_t& bits) {
    const RandomPoint& a = g_points[t.a];
    const RandomPoint& b = g_points[t.b];
    const RandomPoint& c = g_points[t.c];
    auto finite = [](const RandomPoint& q) { return FiniteVertex(q.x, q.y, q.z); };
    if (!finite(a) || !finite(b) || !finite(c)) return false;
    const int32_t side = w.side;
    auto cellOf = [side](double v, double origin, double cell) {
        if (!(cell > 0)) return 0;
        return std::clamp(static_cast<int32_t>((v - origin) / cell), 0, side - 1);
    };
    // Well beyond the roundings of the lattice's own division into tiles: the reach widens
    // a box by a millionth of a tile.
    const double marginX = 1e-5 * w.cellX + 1e-14 * (std::abs(w.x0) + std::abs(w.x1));
    const double marginY = 1e-5 * w.cellY + 1e-14 * (std::abs(w.y0) + std::abs(w.y1));
    const int32_t row = cellOf((a.y + b.y + c.y) / 3, w.y0, w.cellY);
    const int32_t column = cellOf((a.x + b.x + c.x) / 3, w.x0, w.cellX);
    tile = static_cast<uint32_t>(static_cast<size_t>(row) * side + static_cast<size_t>(column));
    bits = 0;
    const double left = w.x0 + column * w.cellX, bottom = w.y0 + row * w.cellY;
    for (const RandomPoint* q : {&a, &b, &c}) {
        if (!(q->x >= left && q->x <= left + w.cellX && q->y >= bottom &&
              q->y <= bottom + w.cellY))
            bits |= kStraddles | kNearSide;
        if (!(q->x >= left + marginX && q->x <= left + w.cellX - marginX &&
              q->y >= bottom + marginY && q->y <= bottom + w.cellY - marginY))
            bits |= kNearSide;
    }
    return true;
}

// Widens the box of a tile by the corners of pass triangle t.
[[gnu::always_inline]] inline void AddToTileBox(const PassTriangle& t,
                                                std::array<double, 6>& box) {
    for (int32_t k : {t.a, t.b, t.c}) {
        const RandomPoint& q = g_points[k];
        box[0] = std::min(box[0], q.x);
        box[1] = std::max(box[1], q.x);
        box[2] = std::min(box[2], q.y);
        box[3] = std::max(box[3], q.y);
        box[4] = std::min(box[4], q.z);
        box[5] = std::max(box[5], q.z);
    }
}

constexpr std::array<double, 6> kEmptyTileBox{INFINITY, -INFINITY, INFINITY,
                                              -INFINITY, INFINITY, -INFINITY};

// Sorts the pass triangles into ground tiles of some hundreds each; a triangle with a
// corner that is not a finite number goes to the last tile, which is always drawn.
void TileTriangles() {
    ++g_tilingCount;
    ++g_wholeTilings;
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
    const size_t tiles = static_cast<size_t>(side) * side;
    w.side = side;
    w.x0 = x0;
    w.y0 = y0;
    w.x1 = x1;
    w.y1 = y1;
    w.cellX = (x1 - x0) / side;
    w.cellY = (y1 - y0) / side;
    w.sampled = false;
    w.moved.clear();
    w.tileBoxes.assign(tiles + 1, kEmptyTileBox);
    w.tileOf.resize(count);
    w.sideBits.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const PassTriangle& t = g_passTriangles[i];
        uint32_t tile = 0;
        if (!TileOfTriangle(w, t, tile, w.sideBits[i])) {
            w.tileOf[i] = static_cast<uint32_t>(tiles);
            continue;
        }
        w.tileOf[i] = tile;
        AddToTileBox(t, w.tileBoxes[tile]);
    }
    w.tileStart.assign(tiles + 2, 0);
    for (uint32_t tile : w.tileOf) ++w.tileStart[tile + 1];
    for (size_t k = 1; k < w.tileStart.size(); ++k) w.tileStart[k] += w.tileStart[k - 1];
    w.tileTriangles.resize(count);
    std::vector<uint32_t> next(w.tileStart.begin(), w.tileStart.end() - 1);
    for (size_t i = 0; i < count; ++i)
        w.tileTriangles[next[w.tileOf[i]]++] = static_cast<uint32_t>(i);
}

// The corners of a pass triangle of the tiles, not of those of no tile.
LatticeTriangleCorners TiledCorners() {
    const TerrainWork& w = g_terrainWork;
    const size_t tiles = static_cast<size_t>(w.side) * w.side;
    return [&w, tiles](size_t i, std::array<const double*, 3>& c) {
        if (w.tileOf[i] == tiles) return false;
        const PassTriangle& t = g_passTriangles[i];
        c = {&g_points[t.a].x, &g_points[t.b].x, &g_points[t.c].x};
        return true;
    };
}

// A triangle whose box may reach more tiles than this is measured for every tile; more
// such triangles than kMostWideTriangles and every tile is measured at once.
constexpr int64_t kMostReachedTiles = 256;
bool g_deviationsAtOnce = false;
constexpr size_t kMostWideTriangles = 4096;

// Lists the triangles that may reach tiles other than their own (see TerrainWork::reaching).
void ListReachingTriangles(const LatticeTriangleCorners& cornersOf) {
    TerrainWork& w = g_terrainWork;
    const size_t tiles = static_cast<size_t>(w.side) * w.side;
    constexpr int64_t kParts = 4;
    struct Found {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;  // tile, triangle
        std::vector<uint32_t> wide;
        bool failed = false;
    };
    std::array<Found, kParts> found;
    const size_t count = w.tileOf.size();
    ForEachRange(kParts, count >= 20000 ? 2 : kParts + 1, [&](int64_t begin, int64_t end) {
        for (int64_t part = begin; part < end; ++part) {
            Found& f = found[part];
            std::array<const double*, 3> c{};
            try {
                // In the pass's order, in which neighbours' corners lie near in memory.
                for (size_t i = count * part / kParts; i < count * (part + 1) / kParts; ++i) {
                    const size_t tile = w.tileOf[i];
                    if (tile >= tiles || !(w.sideBits[i] & kNearSide)) continue;
                    const int32_t column = static_cast<int32_t>(tile % w.side);
                    const int32_t row = static_cast<int32_t>(tile / w.side);
                    TileRange r;
                    if (!cornersOf(i, c) ||
                        !LatticeTilesReached(w.lattice, kLatticePerTile, w.side, c, r))
                        continue;
                    if (r.column0 == column && r.column1 == column && r.row0 == row &&
                        r.row1 == row)
                        continue;
                    const int64_t reached =
                        (int64_t{r.column1} - r.column0 + 1) * (int64_t{r.row1} - r.row0 + 1);
                    if (reached > kMostReachedTiles) {
                        f.wide.push_back(static_cast<uint32_t>(i));
                        continue;
                    }
                    for (int32_t b = r.row0; b <= r.row1; ++b)
                        for (int32_t a = r.column0; a <= r.column1; ++a)
                            if (a != column || b != row)
                                f.pairs.push_back({static_cast<uint32_t>(b * w.side + a),
                                                   static_cast<uint32_t>(i)});
                }
            } catch (const std::bad_alloc&) {
                f.failed = true;
            }
        }
    });
    for (const Found& f : found)
        if (f.failed) throw std::bad_alloc();
    w.reachingStart.assign(tiles + 1, 0);
    for (const Found& f : found) {
        for (const auto& [tile, i] : f.pairs) ++w.reachingStart[tile + 1];
        w.wide.insert(w.wide.end(), f.wide.begin(), f.wide.end());
    }
    for (size_t k = 1; k < w.reachingStart.size(); ++k)
        w.reachingStart[k] += w.reachingStart[k - 1];
    w.reaching.resize(w.reachingStart.back());
    std::vector<uint32_t> next(w.reachingStart.begin(), w.reachingStart.end() - 1);
    for (const Found& f : found)
        for (const auto& [tile, i] : f.pairs) w.reaching[next[tile]++] = i;
}

// The levels of tile `tile` whose cells' corners and centres all lie on pass triangles
// (TerrainWork::tileLevels).
uint8_t HeldLevels(size_t tile) {
    const TerrainWork& w = g_terrainWork;
    const TileLattice& l = w.lattice;
    const int32_t column0 = static_cast<int32_t>(tile % w.side) * kLatticePerTile;
    const int32_t row0 = static_cast<int32_t>(tile / w.side) * kLatticePerTile;
    uint8_t levels = 0;
    for (int32_t level = 0; level < kCoarseLevels; ++level) {
        const int32_t step = kLatticePerTile >> level;
        bool held = true;
        // The cells' corners (even multiples of half a step) and centres (odd ones).
        for (int32_t j = 0; j <= 2 * (1 << level) && held; ++j)
            for (int32_t i = 0; i <= 2 * (1 << level) && held; ++i)
                if ((i % 2 == j % 2) &&
                    l.triangle[l.Index(column0 + i * step / 2, row0 + j * step / 2)] < 0)
                    held = false;
        if (held) levels |= static_cast<uint8_t>(1 << level);
    }
    return levels;
}

// Samples the surface on the tiles' lattice and finds each tile's levels.
void SampleLattice() {
    TerrainWork& w = g_terrainWork;
    w.sampled = true;
    const size_t tiles = static_cast<size_t>(w.side) * w.side;
    w.tileLevels.assign(tiles, 0);
    w.deviationsAsked.clear();
    w.deviationsAtOnce = false;
    w.reachingStart.clear();
    w.reaching.clear();
    w.wide.clear();
    // The lists are made from the corners as they are now.
    w.moved.clear();
    TileLattice& l = w.lattice;
    l = TileLattice{};
    if (!(w.cellX > 0 && w.cellY > 0) || w.tileOf.size() != g_passTriangles.size()) return;
    l.originX = w.x0;
    l.originY = w.y0;
    l.stepX = w.cellX / kLatticePerTile;
    l.stepY = w.cellY / kLatticePerTile;
    l.columns = l.rows = w.side * kLatticePerTile + 1;
    const LatticeTriangleCorners cornersOf = TiledCorners();
    try {
        SampleTriangles(l, g_passTriangles.size(), cornersOf);
    } catch (const std::bad_alloc&) {
        // Without the memory every tile stays exact.
        l = TileLattice{};
        return;
    }
    for (size_t tile = 0; tile < tiles; ++tile) w.tileLevels[tile] = HeldLevels(tile);
    try {
        ListReachingTriangles(cornersOf);
        if (w.wide.size() <= kMostWideTriangles && !g_deviationsAtOnce) {
            w.deviationsAsked.assign(tiles * kCoarseLevels, NAN);
        } else {
            // Each tile would measure them all: the whole walk at once then.
            w.deviationsAtOnce = true;
            w.deviationsAsked = LatticeDeviations(
                l, kLatticePerTile, w.side, kCoarseLevels, w.tileTriangles.size(),
                [&w, &cornersOf](size_t k, std::array<const double*, 3>& c) {
                    return cornersOf(w.tileTriangles[k], c);
                });
        }
    } catch (const std::bad_alloc&) {
        w.deviationsAsked.clear();
    }
}

// Finds the deviations of the tiles and levels `asked` not yet found, tiles apart.
void FindAskedDeviations(const std::vector<std::pair<uint32_t, int32_t>>& asked) {
    TerrainWork& w = g_terrainWork;
    if (w.deviationsAsked.empty() || w.reachingStart.size() != w.tileStart.size() - 1) return;
    const LatticeTriangleCorners cornersOf = TiledCorners();
    std::atomic<bool> failed{false};
    ForEachRange(static_cast<int64_t>(asked.size()), 16, [&](int64_t begin, int64_t end) {
        std::vector<uint32_t> candidates;
        try {
            for (int64_t k = begin; k < end; ++k) {
                const auto [tile, level] = asked[k];
                double& e = w.deviationsAsked[static_cast<size_t>(tile) * kCoarseLevels + level];
                if (!std::isnan(e)) continue;
                candidates.assign(w.tileTriangles.begin() + w.tileStart[tile],
                                  w.tileTriangles.begin() + w.tileStart[tile + 1]);
                candidates.insert(candidates.end(), w.reaching.begin() + w.reachingStart[tile],
                                  w.reaching.begin() + w.reachingStart[tile + 1]);
                candidates.insert(candidates.end(), w.wide.begin(), w.wide.end());
                candidates.insert(candidates.end(), w.moved.begin(), w.moved.end());
                e = TileLatticeDeviation(w.lattice, kLatticePerTile, w.side, kCoarseLevels, tile,
                                         level, candidates, cornersOf);
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    // Without the memory no tile is found near enough, as before any was asked.
    if (failed) w.deviationsAsked.clear();
}

// More triangles than this moved since the tiles were made and they are made anew; a
// lattice of more tiles than kMostResampledTiles to sample again is sampled anew whole.
constexpr size_t kMostMovedTriangles = 4096;
constexpr int64_t kMostResampledTiles = 1024;

// The pass triangles with a corner among `changes`, ascending; false where the points are
// not known, the tiles not made or the triangles more than kMostMovedTriangles. The tiles'
// boxes were found from the corners before the move, so a triangle with a moved corner is
// one of a tile whose box holds where that corner was, or of the last tile (of triangles
// with a corner that is not a finite number).
bool FindMovedTriangles(const CornerChanges& changes, std::vector<uint32_t>& moved) {
    const TerrainWork& w = g_terrainWork;
    moved.clear();
    const size_t tiles = static_cast<size_t>(w.side) * w.side;
    if (!changes.known || !w.tiled || w.tileOf.size() != g_passTriangles.size() ||
        w.tileBoxes.size() != tiles + 1 || w.tileStart.size() != tiles + 2)
        return false;
    std::vector<uint32_t> searched;
    for (size_t tile = 0; tile < tiles; ++tile) {
        const std::array<double, 6>& box = w.tileBoxes[tile];
        for (const MovedPoint& m : changes.points)
            if (m.was[0] >= box[0] && m.was[0] <= box[1] && m.was[1] >= box[2] &&
                m.was[1] <= box[3]) {
                searched.push_back(static_cast<uint32_t>(tile));
                break;
            }
    }
    searched.push_back(static_cast<uint32_t>(tiles));
    auto movedPoint = [&changes](int32_t point) { return MovedPointOf(changes, point); };
    for (uint32_t tile : searched)
        for (uint32_t j = w.tileStart[tile]; j < w.tileStart[tile + 1]; ++j) {
            const uint32_t i = w.tileTriangles[j];
            const PassTriangle& t = g_passTriangles[i];
            if (!movedPoint(t.a) && !movedPoint(t.b) && !movedPoint(t.c)) continue;
            if (moved.size() >= kMostMovedTriangles) return false;
            moved.push_back(i);
        }
    std::sort(moved.begin(), moved.end());
    return true;
}

// The shade levels and slope rows of the triangles `moved` found again, the others' kept;
// false where there are none to keep.
bool ReshadeMovedTriangles(const std::vector<uint32_t>& moved) {
    const ColorBandParams& p = g_colorBandParams;
    TerrainWork& w = g_terrainWork;
    const bool slopes = p.mode == 3;
    // Only with the settings the others were found with.
    if (!w.shaded || w.levels.size() != (w.shading ? g_passTriangles.size() : 0) ||
        w.shading != p.shading || w.slopes != slopes || w.lightAzimuth != p.lightAzimuth ||
        w.lightElevation != p.lightElevation || (slopes && w.maxSlope != p.maxSlope))
        return false;
    const Light light = CurrentLight();
    for (uint32_t i : moved) {
        const PassTriangle& t = g_passTriangles[i];
        double a[3], b[3], c[3];
        Corner(t.a, a);
        Corner(t.b, b);
        Corner(t.c, c);
        if (w.slopes) {
            if (static_cast<size_t>(t.record) >= g_slopeRows.size()) return false;
            g_slopeRows[t.record] = SlopeRow(a, b, c);
        }
        if (w.shading) w.levels[i] = static_cast<uint8_t>(ShadeLevelIn(light, a, b, c));
    }
    return true;
}

// Samples the lattice again over the tiles of `range` and finds their levels and, with their
// neighbours', asks their deviations anew: the tiles where the triangles that moved were or
// are.
void ResampleTiles(const TileRange& range) {
    TerrainWork& w = g_terrainWork;
    std::vector<uint32_t> candidates;
    for (int32_t row = range.row0; row <= range.row1; ++row)
        for (int32_t column = range.column0; column <= range.column1; ++column) {
            const size_t tile = static_cast<size_t>(row) * w.side + column;
            candidates.insert(candidates.end(), w.tileTriangles.begin() + w.tileStart[tile],
                              w.tileTriangles.begin() + w.tileStart[tile + 1]);
            candidates.insert(candidates.end(), w.reaching.begin() + w.reachingStart[tile],
                              w.reaching.begin() + w.reachingStart[tile + 1]);
        }
    candidates.insert(candidates.end(), w.wide.begin(), w.wide.end());
    candidates.insert(candidates.end(), w.moved.begin(), w.moved.end());
    // In the pass's order, as a sampling of all meets them: the later of two wins.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    ResampleTriangles(w.lattice, range.column0 * kLatticePerTile,
                      (range.column1 + 1) * kLatticePerTile, range.row0 * kLatticePerTile,
                      (range.row1 + 1) * kLatticePerTile, candidates, TiledCorners());
    // A tile beside them shares their side's lattice points.
    for (int32_t row = std::max(range.row0 - 1, 0); row <= std::min(range.row1 + 1, w.side - 1);
         ++row)
        for (int32_t column = std::max(range.column0 - 1, 0);
             column <= std::min(range.column1 + 1, w.side - 1); ++column) {
            const size_t tile = static_cast<size_t>(row) * w.side + column;
            w.tileLevels[tile] = HeldLevels(tile);
            for (int32_t level = 0; level < kCoarseLevels; ++level)
                w.deviationsAsked[tile * kCoarseLevels + level] = NAN;
        }
}

// The tiles after the points `changes` moved, found again only where the triangles `moved`
// (those with a moved corner, ascending) lie: their side bits, their tiles' boxes and the
// lattice where their boxes were or are, all as TileTriangles and SampleLattice would find
// them. False, nothing changed, where the tiles' grid would change (a moved point on or
// beyond a side of the corners' box, or not a finite number), a triangle would change tile
// or too many moved since the tiles were made.
bool RetileMovedTriangles(const CornerChanges& changes, const std::vector<uint32_t>& moved) {
    TerrainWork& w = g_terrainWork;
    const size_t tiles = static_cast<size_t>(w.side) * w.side;
    if (!w.tiled || !changes.known || w.tileOf.size() != g_passTriangles.size() ||
        w.sideBits.size() != w.tileOf.size() || !(w.cellX > 0 && w.cellY > 0) ||
        w.moved.size() + moved.size() > kMostMovedTriangles)
        return false;
    auto inside = [&w](double x, double y, double z) {
        return FiniteVertex(x, y, z) && x > w.x0 && x < w.x1 && y > w.y0 && y < w.y1;
    };
    for (const MovedPoint& m : changes.points) {
        const RandomPoint& p = g_points[m.point];
        if (!inside(m.was[0], m.was[1], m.was[2]) || !inside(p.x, p.y, p.z)) return false;
    }
    std::vector<uint8_t> bits(moved.size());
    for (size_t k = 0; k < moved.size(); ++k) {
        uint32_t tile = 0;
        if (!TileOfTriangle(w, g_passTriangles[moved[k]], tile, bits[k]) ||
            tile != w.tileOf[moved[k]])
            return false;
    }
    // The tiles the triangles' boxes reached before and reach now.
    bool resample = w.sampled && !w.deviationsAtOnce &&
                    w.lattice.z.size() == static_cast<size_t>(w.lattice.columns) * w.lattice.rows &&
                    !w.lattice.z.empty() && w.tileLevels.size() == tiles &&
                    w.deviationsAsked.size() == tiles * kCoarseLevels &&
                    w.reachingStart.size() == tiles + 1;
    TileRange reached{w.side, -1, w.side, -1};
    auto was = [&changes](int32_t point) {
        const MovedPoint* m = MovedPointOf(changes, point);
        return m ? m->was.data() : &g_points[point].x;
    };
    for (size_t k = 0; k < moved.size() && resample; ++k) {
        const PassTriangle& t = g_passTriangles[moved[k]];
        for (const std::array<const double*, 3>& c :
             {std::array<const double*, 3>{was(t.a), was(t.b), was(t.c)},
              std::array<const double*, 3>{&g_points[t.a].x, &g_points[t.b].x, &g_points[t.c].x}}) {
            TileRange r;
            if (!LatticeTilesReached(w.lattice, kLatticePerTile, w.side, c, r)) continue;
            if ((int64_t{r.column1} - r.column0 + 1) * (int64_t{r.row1} - r.row0 + 1) >
                kMostReachedTiles)
                resample = false;
            reached.column0 = std::min(reached.column0, r.column0);
            reached.column1 = std::max(reached.column1, r.column1);
            reached.row0 = std::min(reached.row0, r.row0);
            reached.row1 = std::max(reached.row1, r.row1);
        }
    }
    if (resample && reached.column0 <= reached.column1 &&
        (int64_t{reached.column1} - reached.column0 + 1) * (int64_t{reached.row1} - reached.row0 + 1) >
            kMostResampledTiles)
        resample = false;
    for (size_t k = 0; k < moved.size(); ++k) w.sideBits[moved[k]] = bits[k];
    std::vector<uint32_t> boxed;
    for (uint32_t i : moved) boxed.push_back(w.tileOf[i]);
    std::sort(boxed.begin(), boxed.end());
    boxed.erase(std::unique(boxed.begin(), boxed.end()), boxed.end());
    for (uint32_t tile : boxed) {
        std::array<double, 6>& box = w.tileBoxes[tile];
        box = kEmptyTileBox;
        for (uint32_t j = w.tileStart[tile]; j < w.tileStart[tile + 1]; ++j)
            AddToTileBox(g_passTriangles[w.tileTriangles[j]], box);
    }
    ++g_tilingCount;
    if (!resample) {
        w.sampled = false;
        return true;
    }
    std::vector<uint32_t> all;
    std::set_union(w.moved.begin(), w.moved.end(), moved.begin(), moved.end(),
                   std::back_inserter(all));
    w.moved = std::move(all);
    if (reached.column0 <= reached.column1) ResampleTiles(reached);
    return true;
}

// Whether tile `tile` drawn as lattice cells of `level` lies within kLatticeOffsetPixels of
// its TIN on the screen (bird's-eye). The TIN's and the lattice's surface over the tile's
// square lie in a box of the square and the heights of the cells' corners, widened by the
// deviation e: the screen places of a ground point on one and the point above or below it
// on the other, (x / z, y / z) and ((x + dx) / (z + dz), (y + dy) / (z + dz)) in camera
// space, differ by (dx - dz x / z) / (z + dz) and (dy - dz y / z) / (z + dz), where
// (dx, dy, dz) is e times the camera's up vector. Both points lie in the box, so z + dz is
// at least its least depth and |x / z|, |y / z| at most their largest at its corners (a
// ratio of linear functions over a box is largest at a corner).
bool LatticeWithinOffset(size_t tile, int32_t level) {
    const TerrainWork& w = g_terrainWork;
    const TileLattice& l = w.lattice;
    const size_t entry = tile * kCoarseLevels + static_cast<size_t>(level);
    if (!g_birdsEyeOn || entry >= w.deviationsAsked.size()) return false;
    const double e = w.deviationsAsked[entry];
    if (!std::isfinite(e)) return false;
    const int32_t n = 1 << level, step = kLatticePerTile / n;
    const int32_t column0 = static_cast<int32_t>(tile % w.side) * kLatticePerTile;
    const int32_t row0 = static_cast<int32_t>(tile / w.side) * kLatticePerTile;
    double low = INFINITY, high = -INFINITY;
    for (int32_t j = 0; j <= n; ++j)
        for (int32_t i = 0; i <= n; ++i) {
            const double z = l.z[l.Index(column0 + i * step, row0 + j * step)];
            low = std::min(low, z);
            high = std::max(high, z);
        }
    const double box[6] = {l.X(column0), l.X(column0 + kLatticePerTile),
                           l.Y(row0),    l.Y(row0 + kLatticePerTile),
                           low - e,      high + e};
    double nearest = INFINITY, ratio = 0;
    for (int k = 0; k < 8; ++k) {
        double x = box[2 + ((k >> 1) & 1)], y = box[4 + (k >> 2)], z = box[k & 1];
        GroundToCamera(x, y, z);
        if (!(z > 2 * kNearDepth)) return false;
        nearest = std::min(nearest, z);
        ratio = std::max({ratio, std::abs(x / z), std::abs(y / z)});
    }
    const double* m = g_cameraMatrix;
    const double up = std::sqrt(m[1] * m[1] + m[4] * m[4] + m[7] * m[7]);
    const double offset = std::abs(g_projScale) * e * up * (1 + ratio) / nearest;
    return offset <= kLatticeOffsetPixels;
}

// What a frame does with each tile.
constexpr uint8_t kTileHidden = 0;  // wholly beyond one side of the view
constexpr uint8_t kTileExact = 1;   // its triangles drawn
constexpr uint8_t kTileCoarse = 2;  // + level: drawn from the lattice
std::vector<uint8_t> g_tileStates;
bool g_tilesBeyondLeftOut = true;
bool g_nearTilesCoarse = true;

// The state of each tile this frame. A tile is hidden only when all eight corners of its
// box lie beyond the same side of the view by a margin well above rounding: the sides are
// planes in camera space, so every corner of every triangle of the tile lies beyond it
// too, and the triangle's outcodes share that side's bit. `coarse`: whether tiles of small
// triangles may be drawn from the lattice.
void FindTileStates(bool coarse) {
    TerrainWork& w = g_terrainWork;
    g_tileStates.assign(w.tileBoxes.size(), kTileExact);
    const double planDepth = g_projScale / g_viewScale;
    bool lattice = w.sampled;
    // The tiles drawn from the lattice if near enough, and their levels: their deviations
    // found together after.
    static std::vector<std::pair<uint32_t, int32_t>> asked;
    asked.clear();
    for (size_t tile = 0; tile + 1 < w.tileBoxes.size(); ++tile) {
        const std::array<double, 6>& box = w.tileBoxes[tile];
        if (!(box[0] <= box[1])) {
            g_tileStates[tile] = kTileHidden;  // no triangle
            continue;
        }
        int32_t beyond = kOutNear | kOutRight | kOutLeft | kOutBottom | kOutTop;
        bool before = true;  // every corner well before the eye
        for (int k = 0; k < 8; ++k) {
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
            if (!(v.z > 2 * kNearDepth)) before = false;
            beyond &= out;
            if (!beyond && !coarse) break;
        }
        if (beyond != 0 && g_tilesBeyondLeftOut) {
            g_tileStates[tile] = kTileHidden;
            continue;
        }
        if (!coarse || !before || !(w.cellX > 0 && w.cellY > 0)) continue;
        // The tile's ground square at its middle height on the screen, in pixels.
        const int32_t column = static_cast<int32_t>(tile % w.side);
        const int32_t row = static_cast<int32_t>(tile / w.side);
        double sx[4], sy[4];
        for (int k = 0; k < 4; ++k) {
            RasterVertex v;
            const int32_t dx = k == 1 || k == 2, dy = k >= 2;
            PlaceVertex(v, w.x0 + (column + dx) * w.cellX, w.y0 + (row + dy) * w.cellY,
                        (box[4] + box[5]) / 2, planDepth);
            if (g_birdsEyeOn) ProjectTriangle3D(&v, nullptr, nullptr);
            if (!(v.z > kNearDepth)) {
                before = false;
                break;
            }
            sx[k] = g_projScale * v.x / v.z;
            sy[k] = g_projScale * v.y / v.z;
        }
        if (!before) continue;
        double area = 0;
        for (int k = 0; k < 4; ++k) area += sx[k] * sy[(k + 1) % 4] - sx[(k + 1) % 4] * sy[k];
        area = std::abs(area) / 2;
        const double triangles = w.tileStart[tile + 1] - w.tileStart[tile];
        const bool small = area < kCoarseTrianglePixels * triangles;
        if (!small &&
            !(g_nearTilesCoarse && g_birdsEyeOn && area < kBoundedCoarseTrianglePixels * triangles))
            continue;
        if (!lattice) {
            SampleLattice();
            lattice = true;
        }
        int32_t level = kCoarseLevels - 1;
        while (level > 0 && std::sqrt(area) < kCoarseCellPixels * (1 << level)) --level;
        if (std::sqrt(area) > (small ? 2.0 : kBoundedCellSpread) * kCoarseCellPixels * (1 << level))
            continue;
        while (level >= 0 && !(w.tileLevels[tile] & (1 << level))) --level;
        // Fewer triangles than its own, or its own.
        if (level >= 0 && 2.0 * (1 << level) * (1 << level) < triangles) {
            if (small)
                g_tileStates[tile] = static_cast<uint8_t>(kTileCoarse + level);
            else if (g_birdsEyeOn)
                asked.push_back({static_cast<uint32_t>(tile), level});
        }
    }
    if (asked.empty()) return;
    FindAskedDeviations(asked);
    for (const auto& [tile, level] : asked)
        if (LatticeWithinOffset(tile, level))
            g_tileStates[tile] = static_cast<uint8_t>(kTileCoarse + level);
}

size_t DrawnCount() { return g_drawAll ? g_passTriangles.size() : g_drawList.size(); }
size_t Drawn(size_t k) { return g_drawAll ? k : g_drawList[k]; }

void SelectTrianglesAnew(bool coarse);

// What the triangles of the last frame were selected from: a frame of the same camera over
// the same tiles selects the same ones.
struct KeptSelection {
    bool valid = false;
    ProjectionInputs camera;
    bool coarse = false;
    uint64_t tiling = 0;
    size_t count = 0;
};
KeptSelection g_keptSelection;

void SelectTriangles(bool coarse) {
    KeptSelection& kept = g_keptSelection;
    const ProjectionInputs camera = CurrentProjectionInputs();
    if (kept.valid && kept.camera == camera && kept.coarse == coarse &&
        kept.tiling == g_tilingCount && kept.count == g_passTriangles.size())
        return;  // g_drawAll, g_drawList and g_tileStates as that frame left them
    kept.valid = false;
    SelectTrianglesAnew(coarse);
    // The lattice may have been sampled on the way: the tiles' levels are then found.
    kept = {true, camera, coarse, g_tilingCount, g_passTriangles.size()};
}

void SelectTrianglesAnew(bool coarse) {
    const TerrainWork& w = g_terrainWork;
    g_drawAll = true;
    g_drawList.clear();
    ++g_drawListsMade;
    g_tileStates.clear();
    const size_t count = g_passTriangles.size();
    if (!w.tiled || w.tileTriangles.size() != count) return;
    FindTileStates(coarse);
    const std::vector<uint8_t>& state = g_tileStates;
    size_t kept = 0;
    bool anyCoarse = false;
    for (size_t tile = 0; tile < state.size(); ++tile) {
        if (state[tile] == kTileExact) kept += w.tileStart[tile + 1] - w.tileStart[tile];
        if (state[tile] >= kTileCoarse) anyCoarse = true;
    }
    if (kept == count) return;
    // Marked tile by tile, then read in the pass's order: where triangles share a pixel
    // the order decides which one it shows.
    static std::vector<uint64_t> marks;  // kept between frames, as the list
    marks.assign((count + 63) / 64, 0);
    auto mark = [](uint32_t i) { marks[i >> 6] |= uint64_t{1} << (i & 63); };
    for (size_t tile = 0; tile < state.size(); ++tile) {
        bool straddlers = false;
        if (state[tile] >= kTileCoarse && anyCoarse) {
            const int32_t side = w.side;
            const int32_t column = static_cast<int32_t>(tile % side);
            const int32_t row = static_cast<int32_t>(tile / side);
            for (int32_t dy = -1; dy <= 1 && !straddlers; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t c = column + dx, r = row + dy;
                    if (c >= 0 && c < side && r >= 0 && r < side &&
                        state[static_cast<size_t>(r) * side + c] == kTileExact)
                        straddlers = true;
                }
        }
        if (state[tile] != kTileExact && !straddlers) continue;
        for (uint32_t j = w.tileStart[tile]; j < w.tileStart[tile + 1]; ++j) {
            const uint32_t i = w.tileTriangles[j];
            if (state[tile] == kTileExact || (w.sideBits[i] & kStraddles)) mark(i);
        }
    }
    g_drawList.reserve(kept);
    for (size_t word = 0; word < marks.size(); ++word)
        for (uint64_t m = marks[word]; m != 0; m &= m - 1)
            g_drawList.push_back(static_cast<uint32_t>(word * 64 + std::countr_zero(m)));
    g_drawAll = false;
}

// The lattice cells of the frame's coarse tiles, as triangles over their own camera
// points: each corner's band row (elevation bands) and each triangle's shade byte and
// slope row from the pass triangle at its cell's centre.
struct CoarseTriangle {
    int32_t a, b, c;  // among g_coarsePoints
    uint8_t byte;
    float slopeRow;
};
PointArray<CameraPoint> g_coarsePoints;
PointArray<float> g_coarseBands;
PointArray<CoarseTriangle> g_coarseTriangles;
PointArray<std::pair<int32_t, int32_t>> g_coarseRows;

// What the lattice cells of a frame were built from besides the camera points and the
// terrain (g_drawnRowsKept vouches for those): a frame of the same view keeps them.
struct CoarseInputs {
    std::vector<uint8_t> tileStates;
    BandSettings bands;
    int32_t mode = 0, shading = 0;
    double lightAzimuth = 0, lightElevation = 0, maxSlope = 0;
    bool operator==(const CoarseInputs&) const = default;
};
CoarseInputs CurrentCoarseInputs() {
    const ColorBandParams& p = g_colorBandParams;
    return {g_tileStates, CurrentBandSettings(), p.mode, p.shading,
            p.lightAzimuth, p.lightElevation, p.maxSlope};
}
struct KeptCoarse {
    bool valid = false;  // g_coarseTriangles were built from `inputs`
    CoarseInputs inputs;
};
KeptCoarse g_keptCoarse;

void BuildCoarseTriangles(const uint8_t* bytes) {
    PayShades();
    const TerrainWork& w = g_terrainWork;
    const TileLattice& l = w.lattice;
    std::vector<uint32_t> coarse;
    for (size_t tile = 0; tile < g_tileStates.size(); ++tile)
        if (g_tileStates[tile] >= kTileCoarse) coarse.push_back(static_cast<uint32_t>(tile));
    if (coarse.empty()) {
        g_coarseTriangles.clear();
        return;
    }
    // Resized, not emptied first: every entry is written below, and a frame of as many
    // cells as the last then fills no memory it would overwrite at once.
    // Where each tile's points and triangles start.
    std::vector<size_t> pointStart(coarse.size() + 1, 0), triangleStart(coarse.size() + 1, 0);
    for (size_t k = 0; k < coarse.size(); ++k) {
        const size_t n = size_t{1} << (g_tileStates[coarse[k]] - kTileCoarse);
        pointStart[k + 1] = pointStart[k] + (n + 1) * (n + 1);
        triangleStart[k + 1] = triangleStart[k] + 2 * n * n;
    }
    g_coarsePoints.resize(pointStart.back());
    g_coarseBands.resize(pointStart.back());
    g_coarseTriangles.resize(triangleStart.back());
    const bool slopes = g_colorBandParams.mode == 3;
    const bool shading = g_colorBandParams.shading && w.levels.size() == g_passTriangles.size();
    const bool biasOn = g_depthBiasOn;
    g_depthBiasOn = 0;
    ForEachRange(static_cast<int64_t>(coarse.size()), 256, [&](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k) {
            const size_t tile = coarse[k];
            const int32_t n = 1 << (g_tileStates[tile] - kTileCoarse);
            const int32_t step = kLatticePerTile / n;
            const int32_t column0 = static_cast<int32_t>(tile % w.side) * kLatticePerTile;
            const int32_t row0 = static_cast<int32_t>(tile / w.side) * kLatticePerTile;
            // The pass triangles at the cells' centres, asked for before the corners are
            // projected: each lies anywhere in the survey's arrays.
            std::array<int32_t, kLatticePerTile * kLatticePerTile> centres;  // n <= kLatticePerTile
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t centre = l.triangle[l.Index(column0 + i * step + step / 2,
                                                              row0 + j * step + step / 2)];
                    centres[j * n + i] = centre;
                    PrefetchEntry(g_passTriangles.data(), static_cast<size_t>(centre));
                    if (shading) __builtin_prefetch(w.levels.data() + centre);
                }
            size_t point = pointStart[k];
            for (int32_t j = 0; j <= n; ++j)
                for (int32_t i = 0; i <= n; ++i, ++point) {
                    const int32_t column = column0 + i * step, row = row0 + j * step;
                    const double p[3] = {l.X(column), l.Y(row), l.z[l.Index(column, row)]};
                    ProjectPoint(p, g_coarsePoints[point]);
                    g_coarseBands[point] = slopes ? 0.0f : BandValue(p[0], p[1], p[2]);
                }
            size_t triangle = triangleStart[k];
            const int32_t first = static_cast<int32_t>(pointStart[k]);
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t centre = centres[j * n + i];
                    const int32_t record = g_passTriangles[centre].record;
                    // Its shade level kept, since its byte may hold only its mark.
                    const uint8_t byte = shading ? w.levels[centre] : bytes[record];
                    const float slopeRow = slopes ? g_slopeRows[record] : 0.0f;
                    const int32_t p00 = first + j * (n + 1) + i, p10 = p00 + 1;
                    const int32_t p01 = p00 + n + 1, p11 = p01 + 1;
                    // Turned as the TIN's triangles are: (B - A) x (C - A) below zero.
                    g_coarseTriangles[triangle++] = {p00, p11, p10, byte, slopeRow};
                    g_coarseTriangles[triangle++] = {p00, p01, p11, byte, slopeRow};
                }
        }
    });
    g_depthBiasOn = biasOn;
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
bool g_rowBandsOn = true;

// The rows between the corners of each triangle the frame draws, by its place in the
// frame's list, when they lie inside the view (top, bottom), none for a triangle wholly
// beyond one side of it, else all rows: the band a triangle may write to.
PointArray<std::pair<int32_t, int32_t>> g_triangleRows;
constexpr std::pair<int32_t, int32_t> kNoRows{INT32_MAX, INT32_MIN};

std::pair<int32_t, int32_t> TriangleRows(const PlaceRow& a, const PlaceRow& b, const PlaceRow& c) {
    // Wholly beyond one side: no rows, so that no band reads its corners again.
    if (a.outcode & b.outcode & c.outcode) return kNoRows;
    if ((a.outcode | b.outcode | c.outcode) != 0) return {INT32_MIN, INT32_MAX};
    return {std::min({a.sy, b.sy, c.sy}), std::max({a.sy, b.sy, c.sy})};
}
std::pair<int32_t, int32_t> TriangleRows(const CameraPoint& a, const CameraPoint& b,
                                         const CameraPoint& c) {
    return TriangleRows(PlaceRow{a.corner.sy, a.outcode}, PlaceRow{b.corner.sy, b.outcode},
                        PlaceRow{c.corner.sy, c.outcode});
}

// The pass's triangles and the lattice cells sorted into the bands of rows they may write:
// per band, the indices of each part of a list, parts in their order, so that a band's
// thread walks its own triangles in the pass's order and no others.
constexpr size_t kBandParts = 4;
struct BandLists {
    size_t bands = 0;
    std::vector<std::vector<uint32_t>> lists;  // part * bands + band
    const std::vector<uint32_t>& Of(size_t part, size_t band) const {
        return lists[part * bands + band];
    }
};
BandLists g_exactInBands, g_coarseInBands;

// Entries 0..count-1 of a list, entry k standing for triangle indexOf(k) with rows
// rowsOf(k), into `into`: kept per part and band, so that a band's lists read in order
// are the list's order.
template <class IndexOf, class RowsOf>
void SortIntoBands(size_t count, const std::vector<std::pair<int32_t, int32_t>>& bands,
                   const IndexOf& indexOf, const RowsOf& rowsOf, BandLists& into) {
    into.bands = bands.size();
    into.lists.resize(kBandParts * bands.size());
    // Room for a whole part in each list, so that no thread has to ask for memory.
    for (std::vector<uint32_t>& list : into.lists) {
        list.clear();
        list.reserve(count / kBandParts + 1);
    }
    ForEachRange(kBandParts, count >= 20000 ? 2 : kBandParts + 1, [&](int64_t from, int64_t to) {
        for (int64_t part = from; part < to; ++part) {
            const size_t begin = count * part / kBandParts, end = count * (part + 1) / kBandParts;
            for (size_t k = begin; k < end; ++k) {
                const auto [top, bottom] = rowsOf(k);
                if (top > bottom) continue;  // no rows
                for (size_t b = 0; b < bands.size(); ++b)
                    if (!(bottom < bands[b].first || top > bands[b].second))
                        into.lists[part * bands.size() + b].push_back(
                            static_cast<uint32_t>(indexOf(k)));
            }
        }
    });
}

// The bands of the last frame, kept with their lists while every drawn triangle's rows
// are as they were (g_drawnRowsKept in each frame since) and so are the lattice cells.
struct KeptBands {
    bool valid = false;
    unsigned threads = 0;
    int32_t height = 0;
    std::vector<std::pair<int32_t, int32_t>> bands;
};
KeptBands g_keptBands;

// Bands of window rows with about as much of the pass's triangle work each, one per
// thread to draw them; one band when threads cannot help. Fills g_triangleRows and the
// triangles of each band.
std::vector<std::pair<int32_t, int32_t>> RowBands() {
    const unsigned threads = std::min(std::thread::hardware_concurrency(), 4u);
    const int32_t height = g_rasterHeight;
    if (threads < 2 || height < 64) return {{INT32_MIN, INT32_MAX}};
    KeptBands& kept = g_keptBands;
    if (kept.valid && g_drawnRowsKept && kept.threads == threads && kept.height == height)
        return kept.bands;
    kept.valid = false;
    // The rows a triangle covers, counted at its top row: per part of the list.
    std::array<std::vector<int64_t>, kBandParts> work;
    auto count = [height](std::vector<int64_t>& w, std::pair<int32_t, int32_t> rows) {
        const auto [top, bottom] = rows;
        if (top == INT32_MIN || top > bottom) return;
        w[std::clamp(top, 0, height)] += 1 + int64_t{bottom} - top;
    };
    const size_t drawn = DrawnCount();
    g_triangleRows.resize(drawn);
    g_coarseRows.resize(g_coarseTriangles.size());
    ForEachRange(kBandParts, drawn >= 20000 ? 2 : kBandParts + 1, [&](int64_t from, int64_t to) {
        for (int64_t part = from; part < to; ++part) {
            std::vector<int64_t>& w = work[part];
            w.assign(static_cast<size_t>(height) + 1, 0);
            const size_t coarse = g_coarseTriangles.size();
            for (size_t i = coarse * part / kBandParts; i < coarse * (part + 1) / kBandParts; ++i) {
                const CoarseTriangle& t = g_coarseTriangles[i];
                g_coarseRows[i] =
                    TriangleRows(g_coarsePoints[t.a], g_coarsePoints[t.b], g_coarsePoints[t.c]);
                count(w, g_coarseRows[i]);
            }
            const size_t end = drawn * (part + 1) / kBandParts;
            for (size_t k = drawn * part / kBandParts; k < end; ++k) {
                ReadAhead(k, end, Drawn, g_placeRows);
                const PassTriangle& t = g_passTriangles[Drawn(k)];
                g_triangleRows[k] =
                    TriangleRows(g_placeRows[t.sa], g_placeRows[t.sb], g_placeRows[t.sc]);
                count(w, g_triangleRows[k]);
            }
        }
    });
    for (size_t part = 1; part < kBandParts; ++part)
        for (size_t r = 0; r < work[0].size(); ++r) work[0][r] += work[part][r];
    int64_t total = 0;
    for (int64_t n : work[0]) total += n;
    std::vector<std::pair<int32_t, int32_t>> bands;
    int32_t first = INT32_MIN;
    int64_t sum = 0;
    for (int32_t r = 0; r <= height && bands.size() + 1 < threads; ++r) {
        sum += work[0][r];
        if (sum * threads >= total * static_cast<int64_t>(bands.size() + 1)) {
            bands.push_back({first, r});
            first = r + 1;
        }
    }
    bands.push_back({first, INT32_MAX});
    if (bands.size() > 1) {
        SortIntoBands(
            g_coarseTriangles.size(), bands, [](size_t i) { return i; },
            [](size_t i) { return g_coarseRows[i]; }, g_coarseInBands);
        SortIntoBands(
            drawn, bands, [](size_t k) { return Drawn(k); },
            [](size_t k) { return g_triangleRows[k]; }, g_exactInBands);
    }
    kept = {true, threads, height, bands};
    return bands;
}

// A pass triangle whose corners lie in different pieces of the band rows' map, drawn as
// its parts within each piece, each part's corners on the rows of their heights. `column`:
// the shade column. An edge is cut from its lower-numbered point, so that the triangles
// either side of it cut it at the same place and leave no gap between them.
void DrawAcrossBandPieces(const PassTriangle& t, float column, const BandRowMap& map) {
    const int32_t points[3] = {t.a, t.b, t.c};
    const int32_t places[3] = {t.sa, t.sb, t.sc};
    double dz[3];
    for (int k = 0; k < 3; ++k) {
        const RandomPoint& q = g_points[points[k]];
        dz[k] = BandHeight(q.x, q.y, q.z);
    }
    auto cut = [&](int i, int j, double level, RasterVertex& v) {
        if (points[i] > points[j]) std::swap(i, j);
        const CameraPoint& a = g_cameraPoints[places[i]];
        const CameraPoint& b = g_cameraPoints[places[j]];
        const double s = (level - dz[i]) / (dz[j] - dz[i]);
        v = RasterVertex{};
        v.x = a.corner.x + s * (b.corner.x - a.corner.x);
        v.y = a.corner.y + s * (b.corner.y - a.corner.y);
        v.z = a.corner.z + s * (b.corner.z - a.corner.z);
        ComputeVertexOutcode(v);
        // The depth word as the corners have theirs (VertexOf, ProjectPoint).
        const double depth = a.depth + s * (b.depth - a.depth);
        if (!(v.outcode & kOutNear)) {
            if (g_depthBiasOn)
                v.w = static_cast<float>(1.0 / std::max(depth + g_depthBias, 1e-6));
            else if (!g_birdsEyeOn)
                v.w = static_cast<float>(1.0 / std::max(depth, 1e-6));
        }
    };
    const double lowest = std::min({dz[0], dz[1], dz[2]}), highest = std::max({dz[0], dz[1], dz[2]});
    for (int32_t piece = 0; piece <= map.bendCount; ++piece) {
        const double from = piece == 0 ? -INFINITY : map.bends[piece - 1];
        const double to = piece == map.bendCount ? INFINITY : map.bends[piece];
        if (highest < from || lowest > to) continue;
        // A piece across the centre (halves of one width) takes each corner's own half.
        const bool below = to <= 0, above = from >= 0;
        // The part within [from, to]: each corner inside, then where its edge to the next
        // corner crosses a side, in the order the edge meets them.
        RasterVertex part[9];
        double height[9];
        int32_t n = 0;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            if (dz[i] >= from && dz[i] <= to) {
                VertexOf(g_cameraPoints[places[i]], part[n]);
                height[n++] = dz[i];
            }
            const double sides[2] = {dz[j] >= dz[i] ? from : to, dz[j] >= dz[i] ? to : from};
            for (double level : sides) {
                if (!(level > std::min(dz[i], dz[j]) && level < std::max(dz[i], dz[j]))) continue;
                cut(i, j, level, part[n]);
                height[n++] = level;
            }
        }
        for (int32_t k = 0; k < n; ++k) {
            part[k].u = column;
            part[k].v = below || above ? BandRowMap::Held(map.Unheld(height[k], below)) : map.Row(height[k]);
        }
        for (int32_t k = 1; k + 1 < n; ++k) {
            RasterVertex v[3] = {part[0], part[k], part[k + 1]};
            DrawTriangle3D(v[0], v[1], v[2]);
        }
    }
}

void DrawColorBands(const uint8_t* bytes) {
    PayShades();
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
            const BandSettings settings = CurrentBandSettings();
            const size_t size = static_cast<size_t>(g_pointCount) + 1;
            if (!(g_bandValuesKept && (g_cornersUnmoved || g_bandValuesOfMovedFound) &&
                  g_bandValuesFor == settings &&
                  g_bandValues.size() == size && g_bandPieces.size() == size)) {
                g_bandValues.assign(size, 0);
                g_bandPieces.assign(size, 0);
                const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
                const BandRowMap map = CurrentBandRowMap();
                ForEachRange(std::max(last, 0), 50000, [&map](int64_t begin, int64_t end) {
                    for (int64_t place = begin + 1; place <= end; ++place) {
                        const RandomPoint& q = g_points[g_pointAtPlace[place]];
                        const double dz = BandHeight(q.x, q.y, q.z);
                        g_bandValues[place] = map.Row(dz);
                        g_bandPieces[place] = map.PieceOf(dz);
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
    const BandRowMap rowMap = CurrentBandRowMap();
    // A lattice cell's triangle.
    auto drawCoarse = [&](size_t i) {
        const CoarseTriangle& t = g_coarseTriangles[i];
        const int32_t points[3] = {t.a, t.b, t.c};
        const CameraPoint& ca = g_coarsePoints[t.a];
        const CameraPoint& cb = g_coarsePoints[t.b];
        const CameraPoint& cc = g_coarsePoints[t.c];
        if (ca.outcode & cb.outcode & cc.outcode) return;
        g_triangleShade = (t.byte & 63) * 256;
        const float column = p.shading ? static_cast<float>(63 - (t.byte & 63)) : 0.0f;
        auto paint = [&](auto& v) {
            for (int k = 0; k < 3; ++k) {
                v[k].u = column;
                v[k].v = p.mode == 3 ? t.slopeRow : g_coarseBands[points[k]];
            }
        };
        if ((ca.outcode | cb.outcode | cc.outcode) == 0) {
            if (!(ca.finite && cb.finite && cc.finite)) return;
            ScreenCorner v[3] = {ca.corner, cb.corner, cc.corner};
            paint(v);
            DrawScreenTriangle(v[0], v[1], v[2]);
        } else {
            RasterVertex v[3];
            for (int k = 0; k < 3; ++k) VertexOf(g_coarsePoints[points[k]], v[k]);
            paint(v);
            DrawTriangle3D(v[0], v[1], v[2]);
        }
    };
    // A pass triangle.
    auto drawExact = [&](size_t i) {
        const PassTriangle& t = g_passTriangles[i];
        const uint8_t byte = bytes[t.record];
        const CameraPoint& ca = g_cameraPoints[t.sa];
        const CameraPoint& cb = g_cameraPoints[t.sb];
        const CameraPoint& cc = g_cameraPoints[t.sc];
        // Wholly beyond one side of the view: the rasteriser would drop it too.
        if (ca.outcode & cb.outcode & cc.outcode) return;
        const bool inside = screenCorners && (ca.outcode | cb.outcode | cc.outcode) == 0;
        const int32_t corners[3] = {t.a, t.b, t.c};
        const int32_t places[3] = {t.sa, t.sb, t.sc};
        g_triangleShade = (byte & 63) * 256;
        // The colours or texture places of the corners; false when the triangle is left out.
        auto paint = [&](auto& v) {
            if (p.mode == 2) {
                const bool allNamed = IsColourName(g_points[t.a].name) &&
                                      IsColourName(g_points[t.b].name) && IsColourName(g_points[t.c].name);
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
        // Elevation bands over corners in different pieces of the rows' map: by pieces.
        if (p.mode != 3 && p.mode != 2 && ca.finite && cb.finite && cc.finite) {
            const uint8_t piece = g_bandPieces[t.sa];
            if (g_bandPieces[t.sb] != piece || g_bandPieces[t.sc] != piece) {
                DrawAcrossBandPieces(t, p.shading ? static_cast<float>(63 - (byte & 63)) : 0.0f, rowMap);
                return;
            }
        }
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
    };
    // The triangles that may write pixels of rows first..last, in their order: all of
    // them, or those of the band that starts at `first`. The lattice cells first: where an
    // exact triangle reaches over them, it shows.
    std::vector<std::pair<int32_t, int32_t>> bands;
    // What a pass triangle's drawing reads besides its corners.
    auto readAlso = [bytes](const PassTriangle& t) {
        __builtin_prefetch(bytes + t.record);
        for (int32_t place : {t.sa, t.sb, t.sc})
            if (static_cast<size_t>(place) < g_bandValues.size()) {
                PrefetchEntry(g_bandValues.data(), place);
                if (static_cast<size_t>(place) < g_bandPieces.size()) PrefetchEntry(g_bandPieces.data(), place);
            }
    };
    auto drawRows = [&](int32_t first, int32_t last) {
        if (first == INT32_MIN && last == INT32_MAX) {
            for (size_t i = 0; i < g_coarseTriangles.size(); ++i) drawCoarse(i);
            const size_t drawn = DrawnCount();
            for (size_t k = 0; k < drawn; ++k) {
                ReadAhead(k, drawn, Drawn, g_cameraPoints, readAlso);
                drawExact(Drawn(k));
            }
            return;
        }
        size_t band = 0;
        while (band + 1 < bands.size() && bands[band].first != first) ++band;
        for (size_t part = 0; part < kBandParts; ++part)
            for (uint32_t i : g_coarseInBands.Of(part, band)) drawCoarse(i);
        for (size_t part = 0; part < kBandParts; ++part) {
            const std::vector<uint32_t>& list = g_exactInBands.Of(part, band);
            auto at = [&list](size_t j) { return list[j]; };
            for (size_t j = 0; j < list.size(); ++j) {
                ReadAhead(j, list.size(), at, g_cameraPoints, readAlso);
                drawExact(list[j]);
            }
        }
    };
    if (p.mode != 2 && screenCorners && g_passTriangles.size() >= kBandedTriangles &&
        g_rowBandsOn) {
        bands = RowBands();
        if (bands.size() > 1) {
            DrawInRowBands(bands, drawRows);
            // The shade the last triangle leaves, as one thread drawing them all.
            bool found = false;
            for (size_t k = DrawnCount(); k-- > 0 && !found;) {
                const PassTriangle& t = g_passTriangles[Drawn(k)];
                if (g_cameraPoints[t.sa].outcode & g_cameraPoints[t.sb].outcode &
                    g_cameraPoints[t.sc].outcode)
                    continue;
                g_triangleShade = (bytes[t.record] & 63) * 256;
                found = true;
            }
            for (size_t k = g_coarseTriangles.size(); k-- > 0 && !found;) {
                const CoarseTriangle& t = g_coarseTriangles[k];
                if (g_coarsePoints[t.a].outcode & g_coarsePoints[t.b].outcode &
                    g_coarsePoints[t.c].outcode)
                    continue;
                g_triangleShade = (t.byte & 63) * 256;
                found = true;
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

// Everything besides the picture below that the colour bands' pixels and depth words
// follow in a frame that draws nothing else before them: a frame that repeats them over
// the same picture keeps the last such frame's result instead of drawing millions of
// triangles again.
struct BandPictureInputs {
    ProjectionInputs camera;
    std::array<uint8_t, sizeof(ColorBandParams)> params{};
    std::vector<uint32_t> texture;  // the band texture's texels
    uint64_t model = 0, marks = 0;
    size_t passTriangles = 0;
    int32_t lastRecord = 0, lighting = 0, forceAffine = 0;
    int32_t rasterWidth = 0, rasterHeight = 0, bufferMaxX = 0, bufferMaxY = 0;
    bool coarse = false, viewImage = false, shortEdgeRows = false;
    bool operator==(const BandPictureInputs&) const = default;
};
// What the bands leave besides the pixels: the depth words and the last triangle's shade.
struct BandPictureState {
    std::shared_ptr<const std::vector<uint32_t>> depth;
    int32_t shade = 0;
};
KeptLayer<BandPictureInputs, BandPictureState> g_keptBandPicture;

BandPictureInputs CurrentBandPictureInputs(bool coarse) {
    BandPictureInputs in;
    in.camera = CurrentProjectionInputs();
    std::memcpy(in.params.data(), &g_colorBandParams, sizeof(ColorBandParams));
    in.texture.assign(g_bandTexture,
                      g_bandTexture + static_cast<size_t>(kBandTextureSide) * kBandTextureSide);
    in.model = ModelChangeCount();
    in.marks = TriangleMarksGeneration();
    in.passTriangles = g_passTriangles.size();
    in.lastRecord = LastTinRecord();
    in.lighting = g_lightingOn;
    in.forceAffine = g_forceAffine;
    in.rasterWidth = g_rasterWidth;
    in.rasterHeight = g_rasterHeight;
    in.bufferMaxX = g_bufferMaxX;
    in.bufferMaxY = g_bufferMaxY;
    in.coarse = coarse;
    in.viewImage = PaintingViewImage();
    in.shortEdgeRows = g_shortEdgeRows;
    return in;
}

// Whether the bands of this frame may be kept or taken from a kept frame: elevation or
// slope bands drawn first into a cleared depth buffer, over corners as the last frame had
// them.
bool BandPictureKeepable() {
    const ColorBandParams& p = g_colorBandParams;
    return g_zBuffer && g_bandTexture && g_cornersUnmoved && p.mode != 2 &&
           !ImageShown(g_savedImageSlot) && !TinLinesDrawnWithDepth() && !g_depthBiasOn;
}

// The depth words of the raster, row after row.
size_t DepthWords() { return static_cast<size_t>(g_rasterWidth) * g_rasterHeight; }

// The colour bands, drawn or as a kept frame of the same inputs left them. `owedClear`: the
// frame's clear, not yet done.
void DrawOrKeepColorBands(const uint8_t* bytes, bool coarse, const uint32_t* owedClear) {
    if (!BandPictureKeepable()) {
        if (owedClear) KeptPicture::Clear(*owedClear);
        g_keptBandPicture.Forget();
        DrawColorBands(bytes);
        return;
    }
    BandPictureState state;
    if (g_keptBandPicture.Reuse(CurrentBandPictureInputs(coarse), state, nullptr, nullptr,
                                owedClear)) {
        // Of the size the inputs hold.
        if (state.depth && state.depth->size() == DepthWords())
            std::memcpy(g_zBuffer, state.depth->data(), DepthWords() * sizeof(uint32_t));
        g_triangleShade = state.shade;
        // The span kind the bands leave chosen, as after drawing them.
        g_bgImage = g_bandTextureSlot;
        LockRasterTexture();
        SelectSpanRenderer();
        g_bgImage = g_savedImageSlot;
        LockRasterTexture();
        return;
    }
    DrawColorBands(bytes);
    // A frame whose inputs differ from the last one's (a turning camera) keeps nothing.
    if (!g_keptBandPicture.Taking()) return;
    try {
        state.depth = std::make_shared<const std::vector<uint32_t>>(g_zBuffer, g_zBuffer + DepthWords());
    } catch (const std::bad_alloc&) {
        g_keptBandPicture.Forget();
        return;
    }
    state.shade = g_triangleShade;
    g_keptBandPicture.Drawn(state);
}

// The background image laid over the terrain: each point takes its place in the image
// as texture coordinates.
void DrawDrapedImage(const uint8_t* bytes) {
    PayShades();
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
        PlaceEveryPoint();
        g_pointsDrawnWithDepth = -1;
        const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
        RandomPoint* const points = ProjectedPoints();  // their off-screen flags
        for (int32_t i = 1; i <= last && g_points[i].hidden >= 0; ++i) {
            RandomPoint& p = points[i];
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

float BandValue(double x, double y, double z) { return CurrentBandRowMap().Row(BandHeight(x, y, z)); }

int32_t BandTextureRow(double x, double y, double z) {
    return raster_internal::RoundToInt(BandValue(x, y, z));
}

int32_t ShadeLevel(const double (&a)[3], const double (&b)[3], const double (&c)[3]) {
    return ShadeLevelIn(CurrentLight(), a, b, c);
}

float SlopeRow(const double (&a)[3], const double (&b)[3], const double (&c)[3]) {
    // A maximum slope of zero or less would divide by nothing; the dialog keeps it at
    // 0.001 or more, and so does this.
    const double maxSlope = std::max(g_colorBandParams.maxSlope, 0.001);
    // The row itself, a whole number, so that the spans' rounding keeps it: a row a hair
    // under a band's first, given as the slope's place less a little under a half, was
    // rounded into that band. A slope on a limit opens the band above it, as the labels read.
    const double degrees = TriangleSlopeAngle(a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
    double row = std::clamp(std::floor(degrees * 240 / maxSlope), 0.0, 239.0);
    if (!std::isfinite(degrees)) return static_cast<float>(row);
    // The bands part where the legend's labels say: the quotient alone put a face of exactly
    // 66.6 degrees (a maximum of 74) a rounding under its band, where a range typed from
    // the label takes it in. The limits are kept, as the pass asks for them per triangle.
    thread_local double limitsOf = -1;
    thread_local double limits[10];
    if (limitsOf != maxSlope) {
        for (int j = 1; j <= 9; ++j) limits[j] = SlopeBandLimit(maxSlope, j);
        limitsOf = maxSlope;
    }
    const int band = static_cast<int>(row) / 24;
    if (band < 9 && degrees >= limits[band + 1])
        row = (band + 1) * 24;
    else if (band > 0 && degrees < limits[band])
        row = band * 24 - 1;
    return static_cast<float>(row);
}

bool DrawTrianglePass(uint8_t* bytes) {
    const ColorBandParams& p = g_colorBandParams;
    g_shadesOwedTo = nullptr;
    std::optional<uint32_t> owedClear = g_passClearOwed;
    g_passClearOwed.reset();
    auto clear = [&owedClear] {
        if (owedClear) KeptPicture::Clear(*owedClear);
        owedClear.reset();
    };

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
        clear();
        return false;
    }
    g_depthBias = 0;
    g_depthBiasOn = 0;
    g_pointsDrawnWithDepth = 0;

    g_cornersUnmoved = false;
    g_bandValuesOfMovedFound = false;
    if (bytes && g_tinPresent) {
        CollectTriangles(bytes);
    } else {
        g_passTriangles.clear();
        g_terrainWork = TerrainWork{};
        ++g_tilingCount;
    }
    if (!g_terrainWork.placed) {
        PlaceCameraPoints();
        g_terrainWork.placed = true;
        g_keptProjection.valid = false;
    }
    const double* placed = nullptr;
    bool shadesKept = false;
    if (bytes && g_tinPresent) {
        TerrainWork& w = g_terrainWork;
        const uint64_t model = ModelChangeCount();
        // Not while a long operation pumps the frames: its writer may still be at work.
        const bool busy = IsBusy();
        CornerChanges changes;
        const bool sameCorners =
            (w.cornersCounted && !busy && w.cornersModel == model &&
             w.corners.size() == 3 * static_cast<size_t>(std::max(
                                         0, std::min(g_pointCount, g_pointsBlock.Size() - 1)))) ||
            SameCorners(w.corners, changes);
        w.cornersCounted = !busy;
        w.cornersModel = model;
        g_cornersUnmoved = sameCorners;
        if (!sameCorners && changes.known && w.placedCorners.size() == w.corners.size() &&
            g_placeOfPoint.size() > static_cast<size_t>(g_pointCount))
            PlaceMovedCorners(changes);
        else if (!sameCorners || w.placedCorners.size() != w.corners.size())
            PlaceCorners();
        placed = w.placedCorners.data();
        if (!sameCorners && !FindBandValuesOfMoved(changes)) g_bandValuesKept = false;
        // A few points moved: only the triangles they are corners of are shaded and tiled
        // again.
        std::vector<uint32_t> moved;
        const bool few = !sameCorners && FindMovedTriangles(changes, moved);
        // The shades kept were found from corners that have moved since.
        shadesKept = sameCorners || (few && ReshadeMovedTriangles(moved));
        if (!shadesKept) w.shaded = false;
        if (!w.tiled || (!sameCorners && !(few && RetileMovedTriangles(changes, moved))))
            TileTriangles();
    }
    // Tiles of triangles well below a pixel drawn from the lattice: in a window's frame of
    // elevation or slope bands drawn straight into the buffer.
    const bool coarse = bytes && g_tinPresent && g_bandTexture && g_colorBandOn &&
                        p.mode != 2 && !ImageShown(g_savedImageSlot) &&
                        !TinLinesDrawnWithDepth() && !PaintingViewImage();
    SelectTriangles(coarse);
    if (bytes && g_tinPresent && (p.shading || p.mode == 3))
        ShadeTriangles(bytes, shadesKept);
    // The TIN lines drawn here read every point.
    ProjectCameraPoints(placed, !g_drawAll && !TinLinesDrawnWithDepth(), g_cornersUnmoved);
    // The lattice cells as the last frame had them: the bands of rows it sorted them into
    // hold then for this one.
    bool coarseSame = g_coarseTriangles.empty();
    if (coarse) {
        CoarseInputs inputs = CurrentCoarseInputs();
        if (!(g_drawnRowsKept && g_keptCoarse.valid && g_keptCoarse.inputs == inputs)) {
            g_keptCoarse.valid = false;
            BuildCoarseTriangles(bytes);
            coarseSame = coarseSame && g_coarseTriangles.empty();
            g_keptCoarse = {true, std::move(inputs)};
        } else {
            coarseSame = true;
        }
    } else {
        g_coarseTriangles.clear();
        g_keptCoarse.valid = false;
    }
    if (!g_drawnRowsKept || !coarseSame) g_keptBands.valid = false;

    // Kept bands are the first layer; anything else draws over the cleared window.
    const bool bandsShown = g_bandTexture && g_colorBandOn && g_tinPresent;
    if (!bandsShown || !BandPictureKeepable()) clear();
    if (TinLinesDrawnWithDepth()) DrawTinLines();

    if (bytes && g_tinPresent && g_birdsEyeOn && ImageShown(g_savedImageSlot) && g_bgImage.pixels)
        DrawDrapedImage(bytes);

    if (bandsShown) {
        DrawOrKeepColorBands(bytes, coarse, owedClear ? &*owedClear : nullptr);
        owedClear.reset();
    } else {
        g_keptBandPicture.Forget();
    }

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
    g_shadesOwedTo = nullptr;
    UnlockBackBuffer();
    EndTriangleRaster();
    LockBackBuffer();
    return true;
}

void LeaveOutTilesBeyondTheView(bool on) {
    g_tilesBeyondLeftOut = on;
    g_keptSelection.valid = false;
    g_keptBandPicture.Forget();
}

void DrawNearTilesFromTheLattice(bool on) {
    g_nearTilesCoarse = on;
    g_keptSelection.valid = false;
    g_keptBandPicture.Forget();
}

void FindLatticeDeviationsAtOnce(bool on) {
    g_deviationsAtOnce = on;
    g_terrainWork.sampled = false;
    g_keptSelection.valid = false;
    g_keptBandPicture.Forget();
}

std::vector<double> LatticeDeviationsFound() { return g_terrainWork.deviationsAsked; }

void FindEveryLatticeDeviation() {
    const TerrainWork& w = g_terrainWork;
    if (!w.sampled) return;
    std::vector<std::pair<uint32_t, int32_t>> asked;
    for (uint32_t tile = 0; tile < static_cast<uint32_t>(w.side) * w.side; ++tile)
        for (int32_t level = 0; level < kCoarseLevels; ++level) asked.push_back({tile, level});
    FindAskedDeviations(asked);
}

TerrainTiles TerrainTilesFound() {
    const TerrainWork& w = g_terrainWork;
    TerrainTiles t;
    for (const PassTriangle& p : g_passTriangles) t.records.push_back(p.record);
    t.tileOf.assign(w.tileOf.begin(), w.tileOf.end());
    t.tileStart = w.tileStart;
    t.tileTriangles.assign(w.tileTriangles.begin(), w.tileTriangles.end());
    t.sideBits.assign(w.sideBits.begin(), w.sideBits.end());
    t.tileLevels = w.tileLevels;
    t.shadeLevels.assign(w.levels.begin(), w.levels.end());
    t.tileBoxes = w.tileBoxes;
    t.side = w.side;
    t.x0 = w.x0;
    t.y0 = w.y0;
    t.cellX = w.cellX;
    t.cellY = w.cellY;
    t.sampled = w.sampled;
    if (w.sampled) t.lattice = w.lattice;
    t.deviations = w.deviationsAsked;
    t.wholeTilings = g_wholeTilings;
    return t;
}

void DrawLargePassesInRowBands(bool on) {
    g_rowBandsOn = on;
    g_keptBands.valid = false;
    g_keptBandPicture.Forget();
}

uint64_t TriangleBytesWrites() { return g_triangleBytesWrites; }

void OweTrianglePassClear(const uint32_t* color) {
    g_passClearOwed.reset();
    if (color) g_passClearOwed = *color;
}

void InstallTrianglePass() {
    g_painterLayers.trianglePass = [](uint8_t* bytes, bool& tinLinesDrawn) -> int32_t {
        tinLinesDrawn = false;
        if (!DrawTrianglePass(bytes)) return 1;
        tinLinesDrawn = TinLinesDrawnWithDepth();
        return 0;
    };
}
