#include "view/projection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "contour/slice_store.h"
#include "dxf/dxf_store.h"
#include "platform/busy.h"
#include "route/route_data.h"
#include "view/birds_eye_projection.h"
#include "view/display_flags.h"
#include "view/ground_grid.h"
#include "view/parallel_ranges.h"
#include "view/point_cells.h"
#include "view/raster_primitives.h"
#include "view/text_flags.h"
#include "view/tin_line_pixels.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"

int32_t g_projectionValid = 0;
namespace {
uint64_t g_projectionInvalidations = 0;
}
double g_fitScale = 0;
double g_focalLength = 0;
int64_t g_framesProjectedNearWindow = 0;
int64_t g_framesPannedUnplaced = 0;
int64_t g_framesLeftNearPoints = 0;
int64_t g_framesLeftNearAgain = 0;

namespace {
// Offsets beyond these are too large for the integer line and polygon code.
constexpr int32_t kPlanLimit = 1 << 29;
constexpr int32_t kBirdsEyeLimit = 1 << 23;

enum class Rounding { kNearest, kTowardZero, kDown };

double Round(double v, Rounding rounding) {
    switch (rounding) {
        case Rounding::kNearest:
            return RoundHalfAway(v);
        case Rounding::kTowardZero:
            return std::trunc(v);
        case Rounding::kDown:
            // Truncation after a shift of 4096: rounds down for every value above -4096.
            return std::trunc(v + 4096.0) - 4096.0;
    }
    return v;
}

// Stores a whole-numbered offset; false when it lies outside -limit .. limit - 1. A far
// point is stored held to the range (at -limit when it is not a number).
bool StoreOffset(double v, int32_t limit, int32_t& out) {
    out = TruncToRaster(v, limit);
    return v >= -limit && v <= limit - 1.0;
}

struct PlanTransform {
    double centerX;
    double centerY;
    double scale;

    static constexpr bool kBirdsEye = false;

    // Writes the column and row offsets of (x, y); returns the off-screen flag. The plan
    // has no use for the elevation.
    int8_t Apply(double x, double y, double /*z*/, Rounding rounding, int32_t& column,
                 int32_t& row) const {
        const bool columnOk =
            StoreOffset(Round((y - centerY) * scale, rounding), kPlanLimit, column);
        const bool rowOk = StoreOffset(Round((x - centerX) * scale, rounding), kPlanLimit, row);
        return columnOk && rowOk ? 0 : 1;
    }
    // The marker size of the last record applied: the plan's own for its kind.
    int32_t Marker(int32_t planSize, int32_t /*cap*/ = 0) const { return planSize; }
};

// What every plan placement says of its projection: the model and writes it stands for,
// its points and its transform.
void SayProjection(PlanPointsPlacement& placement, const PlanTransform& t, uint64_t model,
                   uint64_t writes, int32_t last) {
    placement.model = model;
    placement.writes = writes;
    placement.last = last;
    placement.centerX = t.centerX;
    placement.centerY = t.centerY;
    placement.scale = t.scale;
}

// The bird's-eye camera (built by ProjectBirdsEye): v = (Y - eyeY, Z - eyeZ, X - eyeX),
// rows 0, 1, 2 of the camera matrix give column, row and depth d; a record is in front
// when d > g_nearPlane and is then drawn at g_focalLength x (column, row) / d.
struct BirdsEyeTransform {
    static constexpr bool kBirdsEye = true;
    mutable double depth = 0;  // of the last record applied; 0 when it was not in front

    int8_t Apply(double x, double y, double z, Rounding rounding, int32_t& column,
                 int32_t& row) const {
        const double* m = g_birdsEyeMatrix;
        const double east = y - g_eyeY, up = z - g_eyeZ, north = x - g_eyeX;
        const double a = m[0] * east + m[1] * up + m[2] * north;
        const double b = m[3] * east + m[4] * up + m[5] * north;
        const double d = m[6] * east + m[7] * up + m[8] * north;
        depth = 0;
        if (!(d > g_nearPlane)) return 1;
        depth = d;
        const bool columnOk =
            StoreOffset(Round(a * g_focalLength / d, rounding), kBirdsEyeLimit, column);
        const bool rowOk = StoreOffset(Round(b * g_focalLength / d, rounding), kBirdsEyeLimit, row);
        return columnOk && rowOk ? 0 : 1;
    }
    // 7 w / d (w the view width in metres, 35 near-plane lengths), at most `cap` when
    // one is given; 0 for a record not in front.
    int32_t Marker(int32_t /*planSize*/, int32_t cap = 0) const {
        if (depth <= 0) return 0;
        double size = std::trunc(35.0 * g_nearPlane / depth);
        if (cap > 0) size = std::min(size, static_cast<double>(cap));
        return std::max(TruncToRaster(size), 0);
    }
};

constexpr int32_t kPlanMarker = 6;
constexpr int32_t kRouteMarker = 7;
constexpr int32_t kTextFlagMarker = 10;

// Routes carry no elevation of their own; the bird's-eye view shows them at the highest
// point.
template <typename T, typename Record>
void ProjectIp(const T& t, Record& ip, int32_t cap) {
    ip.offScreen = 0;
    ip.offScreen = t.Apply(ip.x, ip.y, g_pointZMax, Rounding::kTowardZero, ip.screenX, ip.screenY);
    ip.markerSize = t.Marker(kRouteMarker, cap);
}

template <typename T>
void ProjectStation(const T& t, StationRecord& s) {
    const double z = g_pointZMax;
    s.offScreen = s.leftOffScreen = s.rightOffScreen = 0;
    s.offScreen = t.Apply(s.x, s.y, z, Rounding::kTowardZero, s.screenX, s.screenY);
    s.markerSize = t.Marker(kRouteMarker, 10);
    s.leftOffScreen =
        t.Apply(s.leftX, s.leftY, z, Rounding::kTowardZero, s.leftScreenX, s.leftScreenY);
    s.rightOffScreen =
        t.Apply(s.rightX, s.rightY, z, Rounding::kTowardZero, s.rightScreenX, s.rightScreenY);
}

// Records 1..count of a block, never past its end.
template <typename T>
int32_t LastRecord(const RecordBlock<T>& block, int32_t count) {
    return std::min(count, block.Size() - 1);
}

// What the points' screen fields were last projected for: a plan frame of the same view
// of the same points leaves them as they are instead of projecting millions again.
struct KeptProjection {
    bool valid = false;
    uint64_t model = 0, writes = 0;
    double centerX = 0, centerY = 0, scale = 0;
    int32_t last = -1;
    // Of a bird's-eye projection: the camera as the transform reads it (matrix, eye, near
    // plane, focal length).
    bool birdsEye = false;
    std::array<double, 14> camera{};
};
KeptProjection g_keptProjection;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Where the first end marker stood at the last projection, and what vouches for it: the
// projection writes no marker, so while nothing else wrote the records it stands, and a
// frame need not read every record once more only to find it.
struct KeptEnd {
    bool valid = false;
    uint64_t model = 0, writes = 0;
    int32_t last = -1, end = 0;
};
KeptEnd g_keptEnd;

std::array<double, 14> BirdsEyeCamera() {
    std::array<double, 14> c{};
    std::copy(g_birdsEyeMatrix, g_birdsEyeMatrix + 9, c.begin());
    c[9] = g_eyeX;
    c[10] = g_eyeY;
    c[11] = g_eyeZ;
    c[12] = g_nearPlane;
    c[13] = g_focalLength;
    return c;
}

// A point's screen offsets, off-screen flag and marker size.
template <typename T>
void ProjectPoint(const T& t, RandomPoint& p) {
    p.hidden = 0;
    p.hidden = t.Apply(p.x, p.y, p.z, Rounding::kNearest, p.screenX, p.screenY);
    p.multiUse = t.Marker(kPlanMarker, 10);
}

// Points begin + 1 .. stop, as ProjectPoint writes each through the bird's-eye transform. A
// turning frame of a survey of millions projects every point: two at a time, each lane by
// the transform's operations in its order, so the same results, the camera held in locals
// (through the transform each record's stores made the compiler read every camera word
// again). A pair with a point not in front of the eye, or with an offset or marker beyond
// what the short path rounds, goes through the transform.
void ProjectPointsBirdsEye(RandomPoint* points, int64_t begin, int64_t stop) {
    const BirdsEyeTransform t;  // keeps the depth of its last point: one per range
    int64_t i = begin + 1;
#if defined(__SSE2__)
    __m128d m[9];
    for (int k = 0; k < 9; ++k) m[k] = _mm_set1_pd(g_birdsEyeMatrix[k]);
    const __m128d eyeX = _mm_set1_pd(g_eyeX), eyeY = _mm_set1_pd(g_eyeY);
    const __m128d eyeZ = _mm_set1_pd(g_eyeZ), nearPlane = _mm_set1_pd(g_nearPlane);
    const __m128d focal = _mm_set1_pd(g_focalLength), marker = _mm_set1_pd(35.0 * g_nearPlane);
    // RoundHalfAway's short path: whole numbers below 2^30.
    const __m128d high = _mm_set1_pd(1073741824.0), low = _mm_set1_pd(-1073741824.0);
    const __m128d sign = _mm_set1_pd(-0.0), half = _mm_set1_pd(0.49999999999999994);
    auto within = [&](__m128d v) { return _mm_and_pd(_mm_cmplt_pd(v, high), _mm_cmpgt_pd(v, low)); };
    auto rounded = [&](__m128d v) {
        return _mm_cvttpd_epi32(_mm_add_pd(v, _mm_or_pd(_mm_and_pd(v, sign), half)));
    };
    auto row = [&](int k, __m128d east, __m128d up, __m128d north) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(m[k], east), _mm_mul_pd(m[k + 1], up)),
                          _mm_mul_pd(m[k + 2], north));
    };
    for (; i + 1 <= stop; i += 2) {
        RandomPoint* const pair[2] = {&points[i], &points[i + 1]};
        const __m128d east = _mm_sub_pd(_mm_set_pd(pair[1]->y, pair[0]->y), eyeY);
        const __m128d up = _mm_sub_pd(_mm_set_pd(pair[1]->z, pair[0]->z), eyeZ);
        const __m128d north = _mm_sub_pd(_mm_set_pd(pair[1]->x, pair[0]->x), eyeX);
        const __m128d a = row(0, east, up, north);
        const __m128d b = row(3, east, up, north);
        const __m128d d = row(6, east, up, north);
        const __m128d column = _mm_div_pd(_mm_mul_pd(a, focal), d);
        const __m128d line = _mm_div_pd(_mm_mul_pd(b, focal), d);
        const __m128d size = _mm_div_pd(marker, d);
        __m128d shortPath = _mm_and_pd(_mm_cmpgt_pd(d, nearPlane), _mm_cmpgt_pd(d, _mm_setzero_pd()));
        shortPath = _mm_and_pd(shortPath, _mm_and_pd(within(column), within(line)));
        shortPath = _mm_and_pd(shortPath, within(size));
        if (_mm_movemask_pd(shortPath) != 3) {
            ProjectPoint(t, *pair[0]);
            ProjectPoint(t, *pair[1]);
            continue;
        }
        alignas(16) int32_t columns[4], rows[4], sizes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(columns), rounded(column));
        _mm_store_si128(reinterpret_cast<__m128i*>(rows), rounded(line));
        _mm_store_si128(reinterpret_cast<__m128i*>(sizes), _mm_cvttpd_epi32(size));
        for (int k = 0; k < 2; ++k) {
            RandomPoint& p = *pair[k];
            // StoreOffset of a whole number: held to the limits, off screen past them.
            p.screenX = std::clamp(columns[k], -kBirdsEyeLimit, kBirdsEyeLimit);
            p.screenY = std::clamp(rows[k], -kBirdsEyeLimit, kBirdsEyeLimit);
            const bool inside = columns[k] >= -kBirdsEyeLimit && columns[k] < kBirdsEyeLimit &&
                                rows[k] >= -kBirdsEyeLimit && rows[k] < kBirdsEyeLimit;
            p.hidden = inside ? 0 : 1;
            p.multiUse = std::clamp(sizes[k], 0, 10);
        }
    }
#endif
    for (; i <= stop; ++i) ProjectPoint(t, points[i]);
}

// What a range of the plan projection found: the span of its shown points' offsets, and
// whether any point is not shown as before moved by the pan.
struct PlanRangeFound {
    int32_t minColumn = INT32_MAX, maxColumn = INT32_MIN;
    int32_t minRow = INT32_MAX, maxRow = INT32_MIN;
    bool other = false;
    bool hidden = false;
};

// A point whose exact offset lies farther than this from the rounding's midway between two
// pixels is rounded into the pixel the same whole-pixel pan takes it to: only the others
// need projecting again to know that a pan moved every point by exactly its pixels.
constexpr double kRoundingSlack = 1.0 / 512;
// Offsets of this size and more are listed whatever their fraction: near the limits a pan
// may take them off the range.
constexpr double kRoundingFar = 268435456.0;  // 2^28

// A point near a rounding midway, and how near: the distance of its offset nearer a midway
// from that midway, in pixels; below 0 for a point listed whatever its offsets.
struct NearMidway {
    int32_t i;
    double margin;
};

// The points of a range near a rounding midway (or off the short path, or not shown).
struct RoundingFound {
    std::vector<NearMidway> near;
    bool outOfMemory = false;

    // `column`, `row`: the exact offsets; `wholeColumn`, `wholeRow` as rounded.
    void Note(int64_t i, double column, double row, int32_t wholeColumn, int32_t wholeRow) {
        const double margin =
            0.5 - std::max(std::abs(column - wholeColumn), std::abs(row - wholeRow));
        if (margin > kRoundingSlack && std::abs(column) < kRoundingFar &&
            std::abs(row) < kRoundingFar)
            return;
        Listed(i, std::abs(column) < kRoundingFar && std::abs(row) < kRoundingFar ? margin : -1);
    }
    void Listed(int64_t i, double margin = -1) {
        if (outOfMemory) return;
        try {
            near.push_back({static_cast<int32_t>(i), margin});
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
};

// Points begin + 1 .. stop, as ProjectPoint writes each through the plan transform, each
// compared with its offsets before. A pan of a survey of millions projects every point: two
// at a time, each offset rounded as RoundHalfAway and StoreOffset round it, in locals
// (through the transform each store made the compiler read the point and the transform
// again). A pair with an offset beyond what the short path rounds goes through the transform.
void ProjectPointsPlan(const PlanTransform& t, RandomPoint* points, int64_t begin, int64_t stop,
                       int32_t dColumn, int32_t dRow, PlanRangeFound& found,
                       RoundingFound* rounding) {
    PlanRangeFound f;
    // The point's offsets as written, against those before.
    auto note = [&f, dColumn, dRow](int32_t columnBefore, int32_t rowBefore, int8_t hiddenBefore,
                                    const RandomPoint& p) {
        if (p.hidden != 0) {
            f.other |= hiddenBefore != p.hidden;
            f.hidden = true;
            return;
        }
        f.other |= hiddenBefore != 0 || int64_t{columnBefore} + dColumn != p.screenX ||
                   int64_t{rowBefore} + dRow != p.screenY;
        f.minColumn = std::min(f.minColumn, p.screenX);
        f.maxColumn = std::max(f.maxColumn, p.screenX);
        f.minRow = std::min(f.minRow, p.screenY);
        f.maxRow = std::max(f.maxRow, p.screenY);
    };
    // Through the transform, or from the whole numbers the short path rounded the offsets to
    // (below 2^30): held to the limits, off screen past them.
    auto through = [&t, &note, rounding, points](RandomPoint& p) {
        const int32_t column = p.screenX, row = p.screenY;
        const int8_t hidden = p.hidden;
        ProjectPoint(t, p);
        note(column, row, hidden, p);
        if (rounding) rounding->Listed(&p - points);
    };
    auto store = [&note, rounding, points](RandomPoint& p, int32_t wholeColumn, int32_t wholeRow,
                                            double exactColumn, double exactRow) {
        const int32_t column = p.screenX, row = p.screenY;
        const int8_t hidden = p.hidden;
        p.screenX = std::clamp(wholeColumn, -kPlanLimit, kPlanLimit);
        p.screenY = std::clamp(wholeRow, -kPlanLimit, kPlanLimit);
        p.hidden = wholeColumn >= -kPlanLimit && wholeColumn < kPlanLimit &&
                           wholeRow >= -kPlanLimit && wholeRow < kPlanLimit
                       ? 0
                       : 1;
        p.multiUse = kPlanMarker;
        note(column, row, hidden, p);
        if (!rounding) return;
        if (p.hidden != 0)
            rounding->Listed(&p - points);
        else
            rounding->Note(&p - points, exactColumn, exactRow, p.screenX, p.screenY);
    };
    int64_t i = begin + 1;
#if defined(__SSE2__)
    const __m128d centerX = _mm_set1_pd(t.centerX), centerY = _mm_set1_pd(t.centerY);
    const __m128d scale = _mm_set1_pd(t.scale);
    const __m128d high = _mm_set1_pd(1073741824.0), low = _mm_set1_pd(-1073741824.0);
    const __m128d sign = _mm_set1_pd(-0.0), half = _mm_set1_pd(0.49999999999999994);
    auto within = [&](__m128d v) { return _mm_and_pd(_mm_cmplt_pd(v, high), _mm_cmpgt_pd(v, low)); };
    auto rounded = [&](__m128d v) {
        return _mm_cvttpd_epi32(_mm_add_pd(v, _mm_or_pd(_mm_and_pd(v, sign), half)));
    };
    for (; i + 1 <= stop; i += 2) {
        RandomPoint& p = points[i];
        RandomPoint& q = points[i + 1];
        const __m128d column = _mm_mul_pd(_mm_sub_pd(_mm_set_pd(q.y, p.y), centerY), scale);
        const __m128d row = _mm_mul_pd(_mm_sub_pd(_mm_set_pd(q.x, p.x), centerX), scale);
        if (_mm_movemask_pd(_mm_and_pd(within(column), within(row))) != 3) {
            through(p);
            through(q);
            continue;
        }
        alignas(16) int32_t columns[4], rows[4];
        alignas(16) double exactColumns[2], exactRows[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(columns), rounded(column));
        _mm_store_si128(reinterpret_cast<__m128i*>(rows), rounded(row));
        _mm_store_pd(exactColumns, column);
        _mm_store_pd(exactRows, row);
        store(p, columns[0], rows[0], exactColumns[0], exactRows[0]);
        store(q, columns[1], rows[1], exactColumns[1], exactRows[1]);
    }
#endif
    constexpr double kShort = 1073741824.0;
    constexpr double kHalf = 0.49999999999999994;
    for (; i <= stop; ++i) {
        RandomPoint& p = points[i];
        const double column = (p.y - t.centerY) * t.scale, row = (p.x - t.centerX) * t.scale;
        if (column > -kShort && column < kShort && row > -kShort && row < kShort)
            store(p, static_cast<int32_t>(column + std::copysign(kHalf, column)),
                  static_cast<int32_t>(row + std::copysign(kHalf, row)), column, row);
        else
            through(p);
    }
    found = f;
}

PlanPointsPlacement g_planPlacement;

// The whole pixels a pan from the kept projection's centre to `t`'s moves every offset by,
// when the kept projection was of these points at this scale and nothing wrote them since.
// The rounding of each offset may still take it a pixel further: each is compared.
template <typename T>
bool WholePixelPan(const T& t, const KeptProjection& kept, uint64_t model, int32_t last,
                   int32_t& dColumn, int32_t& dRow) {
    if (!kept.valid || kept.birdsEye || kept.model != model ||
        kept.writes != ProjectionWrites() || kept.last != last || !SameBits(kept.scale, t.scale))
        return false;
    const double column = (kept.centerY - t.centerY) * t.scale;
    const double row = (kept.centerX - t.centerX) * t.scale;
    if (!(std::abs(column) < 1e6 && std::abs(row) < 1e6)) return false;
    const double c = std::round(column), r = std::round(row);
    if (std::abs(column - c) > 1e-3 || std::abs(row - r) > 1e-3) return false;
    dColumn = static_cast<int32_t>(c);
    dRow = static_cast<int32_t>(r);
    return true;
}

// Points 1..last of `base` a plan frame left unplaced (at the change count `model`), and
// the transform that places them.
struct LeftOutPoints {
    bool on = false;
    // g_projectionValid was set 0 for it; the count of invalidations then.
    bool invalidated = false;
    uint64_t invalidations = 0;
    uint64_t model = 0;
    const RandomPoint* base = nullptr;
    int32_t last = 0;
    PlanTransform t{};
};

// The points a plan frame zoomed in left out: every point neither in `listedBits` nor in
// `bits` reads as not shown.
struct PartialPlacement : LeftOutPoints {
    std::vector<uint64_t> bits;
    std::vector<uint64_t> fresh;  // a frame's points by number while it lists them; else all 0
    // The points readers placed (PlacePoint) at the change count `model`: placed again by
    // the frames near the window after it, so that the same readers in the next frame
    // write none (a write would tell the frame's kept layers that the points changed).
    std::vector<int32_t> asked;
    // The points the last frame listed (near the window, the lines' far ends, the asked),
    // by number; `bits` marks those of them placed through `t`. With `leftOut`, some listed
    // keep the offsets of a frame before, shown (hidden 0) as `t` shows them, to be placed
    // through `t` when a reader asks (PlacePoint, PlaceNearPoints).
    std::vector<uint64_t> listedBits;
    bool leftOut = false;
    // The last frame left points out (`leave` below): the points near the window it
    // placed through `t`, the lines' far ends it listed, the readers' placements since
    // (PlacePoint of points it did not list), what it left in `asked`, and the edge it read.
    // A pan that lists nearly the same points again walks only these and the change.
    bool steady = false;
    std::vector<int32_t> projected, farEnds;
    // The ground of each of `projected` when as many, and how near its offsets through the
    // edge's transform lie to a rounding midway (NearMidway's margin): a pan that lists the
    // same points finds where those near a midway show through both transforms without
    // reading them, and need not find it for those farther from it than the pans drift.
    struct NearGround {
        double x, y, margin;
    };
    std::vector<NearGround> projectedGround;
    // The first this many of `projected` are listed on the edge it read as near a midway.
    size_t projectedNear = 0;
    size_t placedByReaders = 0, askedSize = 0;
    uint64_t edgeMade = 0;
};
PartialPlacement g_partial;

// What a rounding edge was found for: points 1..last of `base` at the change count
// `model`, through the transform `t`.
struct EdgeFound {
    bool valid = false;
    uint64_t model = 0;
    const RandomPoint* base = nullptr;
    int32_t last = -1;
    PlanTransform t{};
};

// The points near a rounding midway of a zoomed scale, as the transform `t` found them: a
// point marked `covered` and not `near` is rounded into the pixel any whole-pixel pan of
// `t` (PixelsFromEdge) takes it to, so a pan need not project it to know where it shows.
struct ZoomedEdge : EdgeFound {
    std::vector<uint64_t> covered, near;
    uint64_t made = 0;  // counts the times it was found anew
};
ZoomedEdge g_zoomedEdge;

bool Marked(const std::vector<uint64_t>& bits, int32_t i) {
    return ((bits[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1) != 0;
}

// Bit i, also while other threads set other bits of the same word.
bool MarkedShared(std::vector<uint64_t>& bits, int32_t i) {
    return ((std::atomic_ref<uint64_t>(bits[static_cast<size_t>(i) >> 6])
                 .load(std::memory_order_relaxed) >>
             (i & 63)) &
            1) != 0;
}

// Sets bit i, also while other threads set bits of the same word.
void MarkShared(std::vector<uint64_t>& bits, int32_t i) {
    std::atomic_ref<uint64_t>(bits[static_cast<size_t>(i) >> 6])
        .fetch_or(uint64_t{1} << (i & 63), std::memory_order_relaxed);
}

bool EdgeServes(const ZoomedEdge& edge, uint64_t model, int32_t last, double scale) {
    return edge.valid && edge.model == model && edge.base == g_points && edge.last == last &&
           SameBits(edge.t.scale, scale);
}

// Point i (not written since it was placed) noted on the edge.
void NoteOnEdge(ZoomedEdge& edge, const RandomPoint& p, int32_t i) {
    // Its marks follow from its ground and the edge's transform alone: noted once per edge.
    // Only the thread that places point i sets its bits.
    if (MarkedShared(edge.covered, i)) return;
    const double column = (p.y - edge.t.centerY) * edge.t.scale;
    const double row = (p.x - edge.t.centerX) * edge.t.scale;
    // Not a number, or beyond the reach of the pans: listed.
    const bool settled = std::abs(column) < kRoundingFar && std::abs(row) < kRoundingFar &&
                         std::abs(column - std::round(column)) < 0.5 - kRoundingSlack &&
                         std::abs(row - std::round(row)) < 0.5 - kRoundingSlack;
    if (!settled) MarkShared(edge.near, i);
    MarkShared(edge.covered, i);
}

// A bird's-eye frame that read no point's screen fields left the points as the projection
// before placed them: the camera it would have placed them with, for a reader that asks.
struct DeferredBirdsEye {
    bool on = false;
    std::array<double, 14> camera{};
};
DeferredBirdsEye g_deferredBirdsEye;

// The points near a rounding midway as a whole plan projection of every point found them
// through `t`: for the pans after it at its scale. The nearest first: a pan that drifts from
// whole pixels by less than a point's margin rounds it as the others, so a pan reads only
// the points up to its drift.
struct RoundingEdge : EdgeFound {
    std::vector<NearMidway> near;
};
RoundingEdge g_roundingEdge;

// A plan frame panned by whole pixels that wrote no point: each keeps the offsets of a
// projection before, `t` the transform the frame would have placed them with, for a reader
// that asks.
struct DeferredPan : LeftOutPoints {
    // The points readers placed after such a pan, at the change count `askedModel`: placed
    // again by each pan that writes no point, so that the same readers in the next frame
    // write none (a write would tell the frame's kept layers that the points changed).
    std::vector<int32_t> asked;
    uint64_t askedModel = 0;
};
DeferredPan g_deferredPan;
constexpr size_t kMostAsked = 4096;

// The whole pixels a pan from the transform `from` of a rounding edge to `t` moves the
// points the edge does not list by, each rounded into the pixel so moved; false when the
// pan is not that close to whole pixels. `drift`: how far any offset may then lie from its
// place through `from` moved by those pixels.
bool PixelsFromEdge(const PlanTransform& from, const PlanTransform& t, int64_t& column,
                    int64_t& row, double* drift = nullptr) {
    const double c = (from.centerY - t.centerY) * t.scale;
    const double r = (from.centerX - t.centerX) * t.scale;
    // The points not listed stay below 2^28 + 2^27, far inside the offsets' range.
    constexpr double kMost = 134217728.0;
    if (!(std::abs(c) < kMost && std::abs(r) < kMost)) return false;
    const double wholeC = std::round(c), wholeR = std::round(r);
    // An offset and the pan each take a few roundings of a unit in the last place on their
    // way; offsets below 2^31: far below this.
    const double error = std::ldexp(2147483648.0 + std::max(std::abs(c), std::abs(r)), -48);
    if (!(std::abs(c - wholeC) + error < kRoundingSlack &&
          std::abs(r - wholeR) + error < kRoundingSlack))
        return false;
    column = static_cast<int64_t>(wholeC);
    row = static_cast<int64_t>(wholeR);
    if (drift) *drift = std::max(std::abs(c - wholeC), std::abs(r - wholeR)) + error;
    return true;
}

// A whole-pixel pan (dColumn, dRow) of the kept projection to `t` where the survey shows
// whole inside the window: its frame moves the last frame's pixels and reads no point. The
// points near a rounding midway are projected through both transforms (not written) to
// know that each moved by the pan, the others moved by it as the rounding edge says, so
// the placement's span moves by it; the points keep their offsets, placed for a reader
// that asks (PlacePoint, PlaceEveryPoint). False, with nothing written, when some point
// moved otherwise or the edge or the placement does not serve.
bool PanWithoutProjecting(const PlanTransform& t, KeptProjection& kept, uint64_t model,
                          int32_t last, int32_t dColumn, int32_t dRow, uint64_t writesBefore) {
    const RoundingEdge& edge = g_roundingEdge;
    const KeptEnd& keptEnd = g_keptEnd;
    const uint64_t writes = ProjectionWrites();
    if (IsBusy() || !edge.valid || edge.model != model || edge.last != last ||
        edge.base != g_points || !SameBits(edge.t.scale, t.scale) ||
        !SameBits(kept.scale, t.scale) || !keptEnd.valid || keptEnd.model != model ||
        keptEnd.writes != writes || keptEnd.last != last || keptEnd.end != last + 1 || last < 1)
        return false;
    // The placement of the kept projection, whose span the pan moves.
    const PlanPointsPlacement& at = g_planPlacement;
    if (at.model != model || at.writes != writes || at.last != last || at.partial ||
        at.minColumn > at.maxColumn || !SameBits(at.centerX, kept.centerX) ||
        !SameBits(at.centerY, kept.centerY) || !SameBits(at.scale, kept.scale))
        return false;
    const PlanTransform before{kept.centerX, kept.centerY, kept.scale};
    int64_t nowColumn = 0, nowRow = 0, beforeColumn = 0, beforeRow = 0;
    double driftNow = 0, driftBefore = 0;
    if (!PixelsFromEdge(edge.t, t, nowColumn, nowRow, &driftNow) ||
        !PixelsFromEdge(edge.t, before, beforeColumn, beforeRow, &driftBefore) ||
        nowColumn - beforeColumn != dColumn || nowRow - beforeRow != dRow)
        return false;
    // A point farther from its midway than either transform drifts is rounded as the points
    // the edge does not list (twice the drift: room for the margin's own rounding).
    const double reach = 2 * std::max(driftNow, driftBefore);
    for (const NearMidway& n : edge.near) {
        if (n.margin > reach) break;
        const int32_t i = n.i;
        const RandomPoint& p = g_points[i];
        int32_t columnBefore, rowBefore, column, row;
        const int8_t hiddenBefore =
            before.Apply(p.x, p.y, p.z, Rounding::kNearest, columnBefore, rowBefore);
        const int8_t hidden = t.Apply(p.x, p.y, p.z, Rounding::kNearest, column, row);
        if (hidden != hiddenBefore) return false;
        if (hidden == 0 &&
            (int64_t{columnBefore} + dColumn != column || int64_t{rowBefore} + dRow != row))
            return false;
    }
    const int64_t minColumn = int64_t{at.minColumn} + dColumn;
    const int64_t maxColumn = int64_t{at.maxColumn} + dColumn;
    const int64_t minRow = int64_t{at.minRow} + dRow, maxRow = int64_t{at.maxRow} + dRow;
    // Worth it only when the frame moves its layers' pixels: the survey inside the window.
    if (int64_t{g_viewportCenterX} + minColumn <= std::max(g_clipLeft, 0) ||
        int64_t{g_viewportCenterX} + maxColumn >= g_bufferMaxX ||
        int64_t{g_viewportCenterY} + minRow <= std::max(g_clipTop, 0) ||
        int64_t{g_viewportCenterY} + maxRow >= g_bufferMaxY)
        return false;
    // The points' screen fields stand for `t` from here on.
    DeferredPan& pan = g_deferredPan;
    if (pan.askedModel != model) pan.asked.clear();
    pan.askedModel = model;
    RandomPoint* const points = ProjectedPoints();
    for (const int32_t i : g_deferredPan.asked)
        if (i >= 1 && i <= last) ProjectPoint(t, points[i]);
    // So are the points of the polylines every plan frame draws point by point (the outline
    // and the pick lists), already in this frame.
    for (const IndexList* list : {&g_outline, &g_pickList2, &g_pickList})
        for (int32_t k = 1; k < kIndexListEntries; ++k) {
            const int32_t i = (*list)[k];
            if (i < 1 || i > last) break;
            ProjectPoint(t, points[i]);
        }
    const uint64_t after = ProjectionWrites();
    PlanPointsPlacement placement;
    SayProjection(placement, t, model, after, last);
    placement.minColumn = static_cast<int32_t>(minColumn);
    placement.maxColumn = static_cast<int32_t>(maxColumn);
    placement.minRow = static_cast<int32_t>(minRow);
    placement.maxRow = static_cast<int32_t>(maxRow);
    placement.shifted = true;
    placement.shiftedFrom = writesBefore;
    placement.dColumn = dColumn;
    placement.dRow = dRow;
    placement.anyHidden = at.anyHidden;
    placement.unplaced = true;
    g_planPlacement = placement;
    pan.on = true;
    pan.invalidated = false;
    pan.model = model;
    pan.base = g_points;
    pan.last = last;
    pan.t = t;
    g_keptEnd.writes = after;
    kept = {true, model, after, t.centerX, t.centerY, t.scale, last, false, {}};
    ++g_framesPannedUnplaced;
    return true;
}

// A frame whose window shows more than this share of the survey's points projects them all.
constexpr int32_t kPartialShare = 3;

// The points near the window of a plan frame through `t`, the ends of the lines that may
// reach it and the point cells of the survey; the others marked not shown. False, with
// nothing written, when the frame is to project every point: the survey or the view
// changed otherwise than by a pan or zoom of the last plan projection, the cells or the
// lines' summary are not at hand, or the window shows much of the survey.
// With `panned`, the pan (dColumn, dRow) of the kept projection to `t`: when the one before
// was a partial placement of its own, each point either placed is compared through both
// transforms, and the placement says whether all moved by the pan (nearShifted).
bool ProjectNearWindow(const PlanTransform& t, KeptProjection& kept, uint64_t model, int32_t last,
                       bool panned, int32_t dColumn, int32_t dRow, uint64_t writesBefore) {
    const KeptEnd& keptEnd = g_keptEnd;
    const uint64_t writes = ProjectionWrites();
    if (IsBusy() || !kept.valid || kept.birdsEye || kept.model != model || kept.writes != writes ||
        kept.last != last || !keptEnd.valid || keptEnd.model != model ||
        keptEnd.writes != writes || keptEnd.last != last || keptEnd.end != last + 1 || last < 1 ||
        !(t.scale > 0) || !std::isfinite(t.scale))
        return false;
    double margin = 2, reach = 0;
    GroundBox ends;
    static std::vector<int32_t> farEnds, near;
    // The near points by the cells, listed into `near` only for a frame that walks them all.
    static GroundListing listing;
    farEnds.clear();
    if (g_tinPresent && g_showTin && g_tinEdges) {
        const int32_t lastEdge = std::min(g_tinEdgeCount, g_tinEdgesBlock.Size() - 2);
        const int32_t points = std::max(0, std::min(g_pointCount, g_pointsBlock.Size() - 2));
        if (!TinLineEndsNearWindow(lastEdge, points, t.centerX, t.centerY, t.scale, margin,
                                   reach, ends, farEnds))
            return false;
        margin = std::max(margin, 2.0);
    }
    double lowX, highX, lowY, highY;
    GroundOfPixels(g_clipTop, g_bufferMaxY, g_viewportCenterY, t.centerX, t.scale, margin, lowX,
                   highX);
    GroundOfPixels(g_clipLeft, g_bufferMaxX, g_viewportCenterX, t.centerY, t.scale, margin, lowY,
                   highY);
    // The window's own ground for the marks, and the lines' ends as far as both bounds allow.
    lowX = std::min(lowX, std::max(lowX - reach, ends.lowX));
    highX = std::max(highX, std::min(highX + reach, ends.highX));
    lowY = std::min(lowY, std::max(lowY - reach, ends.lowY));
    highY = std::max(highY, std::min(highY + reach, ends.highY));
    if (!std::isfinite(lowX) || !std::isfinite(highX) || !std::isfinite(lowY) ||
        !std::isfinite(highY))
        return false;
    try {
        if (!ListPointsInGroundKept(last, lowX, highX, lowY, highY, listing) ||
            listing.count > static_cast<size_t>(last / kPartialShare))
            return false;
        const bool changeOnly = listing.changeOnly;
        const std::vector<int32_t>& entering = listing.entering;
        const std::vector<int32_t>& leaving = listing.leaving;
        PartialPlacement& part = g_partial;
        const bool following = part.on && part.last == last && part.model == model &&
                               part.base == g_points;
        if (!following) part.asked.clear();
        // The pan from the placement before, when it was this one's own kind at this scale.
        const PlanTransform before = part.t;
        const bool compare = following && panned && SameBits(before.scale, t.scale) &&
                             SameBits(before.centerX, kept.centerX) &&
                             SameBits(before.centerY, kept.centerY);
        std::atomic<bool> shifted{compare};
        // Whether a point shown at (column, row) through `before` shows through `t` at the
        // pan's offsets, each found through its transform.
        auto movedAlike = [&](const RandomPoint& p) {
            int32_t c0, r0, c1, r1;
            return before.Apply(p.x, p.y, p.z, Rounding::kNearest, c0, r0) == 0 &&
                   t.Apply(p.x, p.y, p.z, Rounding::kNearest, c1, r1) == 0 &&
                   int64_t{c0} + dColumn == c1 && int64_t{r0} + dRow == r1;
        };
        const size_t words = static_cast<size_t>(last) / 64 + 1;
        part.bits.resize(words);
        std::vector<uint64_t>& fresh = part.fresh;
        fresh.resize(words);
        auto mark = [](std::vector<uint64_t>& bits, int32_t i) {
            bits[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
        };
        auto marked = [](const std::vector<uint64_t>& bits, int32_t i) {
            return ((bits[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1) != 0;
        };
        // A whole-pixel pan at the scale of the rounding edge: the points the frame before
        // listed that the edge covers and does not list show moved by the pan, and keep the
        // offsets they have (shown, as each was listed by every frame since it was placed)
        // until a reader asks. Else the edge is found anew through this frame's transform.
        ZoomedEdge& edge = g_zoomedEdge;
        // A whole-pixel pan at the edge's scale: a point placed through `before` that the edge
        // covers and does not list shows moved by the pan.
        bool edgeMoves = compare && EdgeServes(edge, model, last, t.scale);
        // A point farther from its midway than either transform drifts from the edge's is
        // rounded by both as the points the edge does not list (twice the drift: room for the
        // margin's own rounding).
        double edgeReach = INFINITY;  // none skipped unless the pan is known
        if (edgeMoves) {
            int64_t columnBefore, rowBefore, column, row;
            double driftBefore = 0, driftNow = 0;
            edgeMoves = PixelsFromEdge(edge.t, before, columnBefore, rowBefore, &driftBefore) &&
                        PixelsFromEdge(edge.t, t, column, row, &driftNow) &&
                        column - columnBefore == dColumn && row - rowBefore == dRow;
            if (edgeMoves) edgeReach = 2 * std::max(driftBefore, driftNow);
        }
        // Few points for the window's pixels: its layers are drawn whole, which reads them
        // all. The marks' picture is kept, and only strips drawn, from kPixelsPerKeptMark
        // (PannedNearWindow): from there the points are left too.
        const int64_t pixels = (int64_t{g_bufferMaxX} + 1) * (int64_t{g_bufferMaxY} + 1);
        const bool leave = edgeMoves &&
                           static_cast<int64_t>(listing.count) > pixels / kPixelsPerKeptMark &&
                           part.listedBits.size() == words;
        if (!EdgeServes(edge, model, last, t.scale)) {
            edge.valid = false;
            edge.covered.assign(words, 0);
            edge.near.assign(words, 0);
            edge.model = model;
            edge.base = g_points;
            edge.last = last;
            edge.t = t;
            edge.valid = true;
            ++edge.made;
        }
        // The points listed as by the frame before but for the cells entering and leaving,
        // the frame before left points out through the same edge, and no reader listed
        // points since: every point it left out and this one lists is left out again
        // (placed by a reader or not), and of those it placed, the ones the edge does not
        // list now are left out too (each was noted on the edge when placed). The points of
        // the cells entering are placed or left out as below, those of the cells leaving
        // marked not shown: the frame walks only these and the points near a midway.
        const bool again = leave && changeOnly && part.steady && part.edgeMade == edge.made &&
                           part.placedByReaders == 0 &&
                           part.asked.size() == part.askedSize && farEnds == part.farEnds;
        static std::vector<uint64_t> listedNow;
        const std::vector<uint64_t>& listedBefore = part.listedBits;
        auto leftOut = [&](int32_t i) {
            return leave && marked(listedBefore, i) && marked(edge.covered, i) &&
                   !marked(edge.near, i);
        };
        std::atomic<bool> anyLeftOut{false};
        RandomPoint* const points = ProjectedPoints();
        std::atomic<bool> anyHidden{false};
        // The points placed through `before`, while they are compared.
        const std::vector<uint64_t>& placedBefore = part.bits;
        // Point i placed through `t`, compared with its place through `before`.
        auto place = [&](int32_t i, bool& hidden, bool& alike) {
            RandomPoint& p = points[i];
            NoteOnEdge(edge, p, i);
            if (!compare) {
                ProjectPoint(t, p);
                hidden |= p.hidden != 0;
                return;
            }
            // Placed before through `before`: its offsets then; else both found anew.
            const int32_t column = p.screenX, row = p.screenY;
            const bool was = marked(placedBefore, i) && p.hidden == 0;
            if (was && edgeMoves && MarkedShared(edge.covered, i) && !MarkedShared(edge.near, i)) {
                p.screenX += dColumn;
                p.screenY += dRow;
                p.multiUse = kPlanMarker;
                return;
            }
            if (!was) alike = alike && movedAlike(p);
            ProjectPoint(t, p);
            hidden |= p.hidden != 0;
            if (was)
                alike = alike && p.hidden == 0 && int64_t{column} + dColumn == p.screenX &&
                        int64_t{row} + dRow == p.screenY;
        };
        std::vector<int32_t>& projected = part.projected;
        auto unmark = [](std::vector<uint64_t>& bits, int32_t i) {
            bits[static_cast<size_t>(i) >> 6] &= ~(uint64_t{1} << (i & 63));
        };
        std::vector<PartialPlacement::NearGround>& ground = part.projectedGround;
        // The margin of ground (x, y) through the edge's transform, below 0 where the pans
        // may take its offsets off the range.
        auto onEdge = [&edge](double x, double y) -> PartialPlacement::NearGround {
            const double column = (y - edge.t.centerY) * edge.t.scale;
            const double row = (x - edge.t.centerX) * edge.t.scale;
            if (!(std::abs(column) < kRoundingFar && std::abs(row) < kRoundingFar))
                return {x, y, -1};
            return {x, y,
                    0.5 - std::max(std::abs(column - std::round(column)),
                                   std::abs(row - std::round(row)))};
        };
        // The points placed through `t` by the walk below (of `projected`, those from
        // `placedFrom` on): the others near a midway are left out.
        size_t placedFrom = 0;
        bool nearHidden = false;
        if (again) {
            // `fresh` (all 0 between frames) marks the points leaving, then those listed
            // besides the near ones, then the points placed through `t`.
            for (const int32_t i : leaving) mark(fresh, i);
            const bool grounded = ground.size() == projected.size();
            // The bits lie all over their memory: read only where they may say something.
            const size_t knownNear = std::min(part.projectedNear, projected.size());
            const bool anyLeaving = !leaving.empty();
            size_t still = 0;
            for (size_t k = 0; k < projected.size(); ++k) {
                const int32_t i = projected[k];
                if ((anyLeaving && marked(fresh, i)) || (k >= knownNear && !marked(edge.near, i)))
                    continue;
                if (grounded) ground[still] = ground[k];
                projected[still++] = i;
            }
            projected.resize(still);
            ground.resize(still);
            part.projectedNear = still;
            if (!grounded)
                for (size_t k = 0; k < still; ++k)
                    ground[k] = onEdge(points[projected[k]].x, points[projected[k]].y);
            // Each shown by the frame before and this one moved by the pan, found from its
            // ground through both transforms: the picture's word, with nothing written. A
            // point either does not show is placed below, and the next pan walks them all.
            std::atomic<bool> nearAlike{true};
            std::atomic<bool> anyNearHidden{false};
            ForEachRange(static_cast<int64_t>(still), 50000, [&](int64_t begin, int64_t end) {
                bool alike = true, hidden = false;
                for (int64_t k = begin; k < end; ++k) {
                    const auto [x, y, m] = ground[static_cast<size_t>(k)];
                    // Rounded alike through both, as the points the edge does not list.
                    if (m > edgeReach) continue;
                    int32_t c0, r0, c1, r1;
                    const bool shownBefore = before.Apply(x, y, 0, Rounding::kNearest, c0, r0) == 0;
                    const bool shown = t.Apply(x, y, 0, Rounding::kNearest, c1, r1) == 0;
                    hidden |= !shown;
                    alike = alike && shownBefore && shown && int64_t{c0} + dColumn == c1 &&
                            int64_t{r0} + dRow == r1;
                }
                if (!alike) nearAlike = false;
                if (hidden) anyNearHidden = true;
            });
            nearHidden = anyNearHidden.load();
            if (nearHidden)
                placedFrom = 0;
            else {
                placedFrom = still;
                if (!nearAlike) shifted = false;
                if (still > 0) anyLeftOut = true;
            }
            for (const int32_t i : leaving) unmark(fresh, i);
            for (const int32_t i : farEnds) mark(fresh, i);
            for (const int32_t i : part.asked) mark(fresh, i);
            for (size_t k = 0; k < leaving.size(); ++k) {
                // Asked for early: a cell's points lie all over the memory.
                if (k + 16 < leaving.size()) __builtin_prefetch(&points[leaving[k + 16]], 1);
                const int32_t i = leaving[k];
                if (!marked(fresh, i)) {
                    if (compare && shifted && !movedAlike(points[i])) shifted = false;
                    points[i].hidden = 1;
                    unmark(part.listedBits, i);
                }
            }
            for (const int32_t i : farEnds) unmark(fresh, i);
            for (const int32_t i : part.asked) unmark(fresh, i);
            // Each entering point as the walk below would find it: left out when listed
            // before (among the far ends or the asked), else placed.
            for (size_t k = 0; k < entering.size(); ++k) {
                if (k + 16 < entering.size()) __builtin_prefetch(&points[entering[k + 16]]);
                const int32_t i = entering[k];
                if (leftOut(i)) continue;
                projected.push_back(i);
                ground.push_back(onEdge(points[i].x, points[i].y));
            }
            for (const int32_t i : entering) mark(part.listedBits, i);
            const int64_t first = static_cast<int64_t>(placedFrom);
            ForEachRange(static_cast<int64_t>(projected.size()) - first, 50000,
                         [&](int64_t begin, int64_t end) {
                             bool hidden = false, alike = true;
                             begin += first;
                             end += first;
                             for (int64_t k = begin; k < end; ++k) {
                                 // Asked for early: the points lie all over the memory.
                                 if (k + 16 < end) __builtin_prefetch(&points[projected[k + 16]]);
                                 place(projected[k], hidden, alike);
                             }
                             if (hidden) anyHidden = true;
                             if (!alike) shifted = false;
                         });
            for (size_t k = placedFrom; k < projected.size(); ++k) mark(fresh, projected[k]);
            if (projected.size() - placedFrom < listing.count) anyLeftOut = true;
            ++g_framesLeftNearAgain;
        } else {
            if (!FillGroundListing(listing, near)) throw std::bad_alloc();
            for (const int32_t i : near) mark(fresh, i);
            // Walked below in the points' order, as they lie in memory (listed by cells).
            size_t k = 0;
            for (size_t w = 0; w < fresh.size(); ++w)
                for (uint64_t word = fresh[w]; word != 0; word &= word - 1)
                    near[k++] = static_cast<int32_t>(w * 64 + std::countr_zero(word));
            for (const int32_t i : farEnds) mark(fresh, i);
            for (const int32_t i : part.asked) mark(fresh, i);
            listedNow = fresh;
            // Every point the last projection placed and this one does not: all after a whole
            // projection, else those the last frame listed and this one does not (a pan lists
            // nearly the same points again, each projected below).
            if (!part.on || part.last != last || listedBefore.size() != words)
                ForEachRange(last, 50000, [points](int64_t begin, int64_t end) {
                    for (int64_t i = begin + 1; i <= end; ++i) points[i].hidden = 1;
                });
            else
                // Those it listed and those readers placed since.
                for (size_t w = 0; w < fresh.size(); ++w)
                    for (uint64_t word = (listedBefore[w] | placedBefore[w]) & ~fresh[w];
                         word != 0; word &= word - 1) {
                        const size_t i = w * 64 + std::countr_zero(word);
                        if (compare && shifted && !movedAlike(points[i])) shifted = false;
                        points[i].hidden = 1;
                    }
            projected.clear();
            ground.clear();
            part.projectedNear = 0;
            std::mutex projectedLock;
            ForEachRange(static_cast<int64_t>(near.size()), 50000,
                         [&](int64_t begin, int64_t end) {
                             bool hidden = false, alike = true, left = false;
                             std::vector<int32_t> here;
                             for (int64_t k = begin; k < end; ++k) {
                                 if (k + 16 < end && !leftOut(near[k + 16]))
                                     __builtin_prefetch(&points[near[k + 16]]);
                                 if (leftOut(near[k])) {
                                     std::atomic_ref<uint64_t>(fresh[static_cast<size_t>(near[k]) >> 6])
                                         .fetch_and(~(uint64_t{1} << (near[k] & 63)),
                                                    std::memory_order_relaxed);
                                     left = true;
                                     continue;
                                 }
                                 place(near[k], hidden, alike);
                                 if (leave) here.push_back(near[k]);
                             }
                             if (hidden) anyHidden = true;
                             if (!alike) shifted = false;
                             if (left) anyLeftOut = true;
                             if (!here.empty()) {
                                 const std::lock_guard<std::mutex> hold(projectedLock);
                                 projected.insert(projected.end(), here.begin(), here.end());
                             }
                         });
        }
        // These may repeat the points above or each other: compared through both transforms.
        for (const std::vector<int32_t>* list : {&farEnds, &part.asked})
            for (size_t k = 0; k < list->size(); ++k) {
                if (k + 16 < list->size()) __builtin_prefetch(&points[(*list)[k + 16]]);
                const int32_t i = (*list)[k];
                if (compare && shifted && !movedAlike(points[i])) shifted = false;
                NoteOnEdge(edge, points[i], i);
                ProjectPoint(t, points[i]);
                mark(fresh, i);
                if (points[i].hidden != 0) anyHidden = true;
            }
        part.leftOut = anyLeftOut.load();
        if (part.leftOut) ++g_framesLeftNearPoints;
        if (!again) {
            part.listedBits.swap(listedNow);
            part.farEnds = farEnds;
        }
        part.bits.swap(fresh);
        std::fill(fresh.begin(), fresh.end(), 0);
        // A point near the window placed not shown keeps that: the next pan walks them all.
        part.steady = leave && !nearHidden && !anyHidden.load();
        if (!leave) {
            projected.clear();
            ground.clear();
            part.projectedNear = 0;
        }
        part.placedByReaders = 0;
        part.askedSize = part.asked.size();
        part.edgeMade = edge.made;
        part.on = true;
        part.model = model;
        part.base = g_points;
        part.last = last;
        part.t = t;
        PlanPointsPlacement placement;
        SayProjection(placement, t, model, ProjectionWrites(), last);
        placement.anyHidden = anyHidden.load();
        placement.partial = true;
        placement.nearPoints =
            static_cast<int64_t>(listing.count + farEnds.size() + part.asked.size());
        placement.lowX = lowX;
        placement.highX = highX;
        placement.lowY = lowY;
        placement.highY = highY;
        if (compare && shifted.load() && !placement.anyHidden) {
            placement.nearShifted = true;
            placement.shiftedFrom = writesBefore;
            placement.dColumn = dColumn;
            placement.dRow = dRow;
        }
        g_planPlacement = placement;
        g_keptEnd.writes = ProjectionWrites();
        kept = {true, model, ProjectionWrites(), t.centerX, t.centerY, t.scale, last, false, {}};
        ++g_framesProjectedNearWindow;
    } catch (const std::bad_alloc&) {
        // The points may be half marked: the frame projects them all.
        g_partial = PartialPlacement{};
        listing.token = 0;
        return false;
    }
    return true;
}

template <typename T>
void ProjectPoints(const T& t, bool nearOnly) {
    if (!g_pointsPresent || !g_points) return;
    const int32_t last = LastRecord(g_pointsBlock, g_pointCount);
    KeptProjection& kept = g_keptProjection;
    const uint64_t model = ModelChangeCount();
    int32_t dColumn = 0, dRow = 0;
    bool panned = false;
    if constexpr (!T::kBirdsEye) panned = WholePixelPan(t, kept, model, last, dColumn, dRow);
    const uint64_t writesBefore = ProjectionWrites();
    if constexpr (!T::kBirdsEye) {
        // The same view of the same points: kept, unless a frame left some out and every
        // point is asked for.
        if (kept.valid && kept.model == model && kept.writes == ProjectionWrites() &&
            kept.last == last && !kept.birdsEye &&
            SameBits(kept.centerX, t.centerX) && SameBits(kept.centerY, t.centerY) &&
            SameBits(kept.scale, t.scale) &&
            (nearOnly || (!g_partial.on && !g_deferredPan.on)))
            return;
        if (nearOnly && panned && !g_partial.on &&
            PanWithoutProjecting(t, kept, model, last, dColumn, dRow, writesBefore))
            return;
        if (nearOnly &&
            ProjectNearWindow(t, kept, model, last, panned, dColumn, dRow, writesBefore)) {
            g_deferredPan.on = false;
            return;
        }
        // A frame's marks of the points left out are overwritten below, and offsets a pan
        // left in place are not those of the projection before.
        if (g_partial.on || g_deferredPan.on) panned = false;
    } else {
        // The camera compared bit for bit, so that one that is not a number is itself.
        const std::array<double, 14> camera = BirdsEyeCamera();
        if (kept.valid && kept.model == model && kept.writes == ProjectionWrites() &&
            kept.last == last && kept.birdsEye &&
            std::memcmp(kept.camera.data(), camera.data(), sizeof camera) == 0)
            return;
        if (nearOnly && !IsBusy()) {
            kept.valid = false;
            g_deferredPan.on = false;
            g_deferredBirdsEye.on = true;
            g_deferredBirdsEye.camera = camera;
            return;
        }
    }
    kept.valid = false;
    const uint64_t writes = ProjectionWrites();
    RandomPoint* const points = ProjectedPoints();
    // The points before the first end marker; each on its own, shared among threads for a
    // large survey.
    KeptEnd& keptEnd = g_keptEnd;
    const bool endKept = keptEnd.valid && keptEnd.model == model && keptEnd.writes == writes &&
                         keptEnd.last == last;
    std::atomic<int32_t> end{endKept ? keptEnd.end : std::max(last, 0) + 1};
    if (!endKept) ForEachRange(std::max(last, 0), 50000, [&end](int64_t begin, int64_t stop) {
        for (int64_t i = begin + 1; i <= stop; ++i) {
            if (g_points[i].hidden >= 0) continue;
            int32_t seen = end.load();
            while (i < seen && !end.compare_exchange_weak(seen, static_cast<int32_t>(i))) {
            }
            return;
        }
    });
    // A plan projection also finds the span of the shown points and whether each moved by
    // the pan's whole pixels.
    std::mutex spanLock;
    PlanPointsPlacement span;
    std::atomic<bool> moved{false}, anyHidden{false};
    // And, for a frame that reads the points near its window alone, the points near a
    // rounding midway, for the pans after it. Another projection leaves them as they are:
    // they follow the points and the transform they were found through, not the offsets.
    const bool findEdge = !T::kBirdsEye && nearOnly;
    RoundingEdge& edge = g_roundingEdge;
    if (findEdge) {
        edge.valid = false;
        edge.near.clear();
    }
    bool edgeLost = false;
    ForEachRange(end.load() - 1, 50000, [&](int64_t begin, int64_t stop) {
        if constexpr (T::kBirdsEye) {
            ProjectPointsBirdsEye(points, begin, stop);
        } else {
            PlanRangeFound found;
            RoundingFound rounding;
            ProjectPointsPlan(t, points, begin, stop, dColumn, dRow, found,
                              findEdge ? &rounding : nullptr);
            const auto [minColumn, maxColumn, minRow, maxRow, other, hidden] = found;
            if (other) moved = true;
            if (hidden) anyHidden = true;
            const std::lock_guard<std::mutex> hold(spanLock);
            if (findEdge && !edgeLost) {
                // Too many near the midway for a pan to gain from them.
                if (rounding.outOfMemory || edge.near.size() + rounding.near.size() >
                                                static_cast<size_t>(end.load() / 16 + 64))
                    edgeLost = true;
                try {
                    if (!edgeLost)
                        edge.near.insert(edge.near.end(), rounding.near.begin(),
                                         rounding.near.end());
                } catch (const std::bad_alloc&) {
                    edgeLost = true;
                }
            }
            if (minColumn > maxColumn) return;
            if (span.minColumn > span.maxColumn) {
                span.minColumn = minColumn;
                span.maxColumn = maxColumn;
                span.minRow = minRow;
                span.maxRow = maxRow;
                return;
            }
            span.minColumn = std::min(span.minColumn, minColumn);
            span.maxColumn = std::max(span.maxColumn, maxColumn);
            span.minRow = std::min(span.minRow, minRow);
            span.maxRow = std::max(span.maxRow, maxRow);
        }
    });
    if constexpr (!T::kBirdsEye) {
        // Points past an end marker are not projected: nothing is said of them.
        if (end.load() == last + 1 && !IsBusy()) {
            SayProjection(span, t, model, ProjectionWrites(), last);
            span.shifted = panned && !moved.load();
            span.shiftedFrom = writesBefore;
            span.dColumn = dColumn;
            span.dRow = dRow;
            span.anyHidden = anyHidden.load();
            g_planPlacement = span;
            if (findEdge && !edgeLost) {
                std::sort(edge.near.begin(), edge.near.end(),
                          [](const NearMidway& a, const NearMidway& b) {
                              return a.margin < b.margin || (a.margin == b.margin && a.i < b.i);
                          });
                edge.valid = true;
                edge.model = model;
                edge.base = g_points;
                edge.last = last;
                edge.t = t;
            }
        } else {
            g_planPlacement = PlanPointsPlacement{};
        }
        if (findEdge && !edge.valid) {
            edge.near.clear();
            edge.near.shrink_to_fit();
        }
    }
    // Every point before the first end marker is placed by this projection.
    g_partial.on = false;
    g_deferredPan.on = false;
    g_deferredBirdsEye.on = false;
    // Not kept while a long operation pumps the frames: its writer may still be at work.
    keptEnd = {!IsBusy(), model, ProjectionWrites(), last, end.load()};
    if (!IsBusy()) {
        if constexpr (!T::kBirdsEye)
            kept = {true, model, ProjectionWrites(), t.centerX, t.centerY, t.scale, last, false, {}};
        else
            kept = {true, model, ProjectionWrites(), 0, 0, 0, last, true, BirdsEyeCamera()};
    }
}

template <typename T>
void ProjectRoutes(const T& t) {
    const int32_t ipCount = std::min(g_ipPointCount, kMaxIpPoints);
    for (int32_t i = 1; i <= ipCount; ++i) ProjectIp(t, g_ipPoints[i], 10);
    if (g_currentIp >= 1 && g_currentIp <= kMaxIpPoints) ProjectIp(t, g_ipPoints[g_currentIp], 10);

    if (g_stations) {
        const int32_t last = LastRecord(g_stationsBlock, g_stationCount);
        for (int32_t i = 1; i <= last; ++i) ProjectStation(t, g_stations[i]);
    }
    if (g_otherRouteStations) {
        const int32_t last = LastRecord(g_otherRouteStationsBlock, g_otherRouteStationCount);
        for (int32_t i = 1; i <= last; ++i)
            if (g_otherRouteStations[i].kind != kRouteSeparator)
                ProjectStation(t, g_otherRouteStations[i]);
    }
    const int32_t otherIpCount = std::min(g_otherRouteIpCount, kMaxIpPoints);
    for (int32_t i = 1; i <= otherIpCount; ++i) ProjectIp(t, g_otherRouteIps[i], 0);
}

template <typename T>
void ProjectDxf(const T& t) {
    DxfElement* elements = g_dxfElementsBlock.Data();
    if (!elements) return;
    if (T::kBirdsEye && !g_showBackgroundDxf) return;
    const int32_t last = LastRecord(g_dxfElementsBlock, g_dxfElementCount);
    for (int32_t i = 1; i <= last; ++i) {
        DxfElement& e = elements[i];
        e.offScreen = 0;
        e.offScreen = t.Apply(e.x, e.y, e.z, Rounding::kTowardZero, e.screenX, e.screenY);
        if constexpr (T::kBirdsEye) {
            // The painter scales the element's text by the perspective factor.
            const float factor = t.depth > 0 ? static_cast<float>(g_focalLength / t.depth) : 0.0f;
            std::memcpy(&e.projectionWord, &factor, sizeof factor);
        } else {
            e.projectionWord = kPlanMarker;
        }
    }
}

template <typename T>
void ProjectCrossings(const T& t, RecordBlock<OutlineCrossing>& block, int32_t count) {
    OutlineCrossing* crossings = block.Data();
    if (!crossings) return;
    const int32_t last = LastRecord(block, count);
    for (int32_t i = 1; i <= last; ++i) {
        OutlineCrossing& c = crossings[i];
        c.offScreen = 0;
        c.offScreen = t.Apply(c.x, c.y, c.z, Rounding::kTowardZero, c.screenColumn, c.screenRow);
        c.markerSize = t.Marker(kPlanMarker);
    }
}

template <typename T>
void ProjectMesh(const T& t) {
    // The calculation range is a plan drawing only.
    if (!T::kBirdsEye && g_meshAreaDefined) {
        const int32_t count = std::min(g_meshAreaPolygonCount, kMeshAreaPolygonEntries);
        for (int32_t i = 1; i <= count; ++i) {
            MeshAreaVertex& v = g_meshAreaPolygon[i];
            v.offScreen = 0;
            v.offScreen = t.Apply(v.x, v.y, 0, Rounding::kTowardZero, v.screenColumn, v.screenRow);
        }
    }
    if (!g_meshElevationsDone) return;

    if (MeshNode* nodes = g_meshNodes.Data()) {
        const int64_t nodeCount = int64_t{g_meshColumns} * g_meshRows;
        const int32_t last =
            g_meshColumns > 0 && g_meshRows > 0
                ? static_cast<int32_t>(std::min<int64_t>(nodeCount, g_meshNodes.Size() - 1))
                : 0;
        for (int32_t i = 1; i <= last; ++i) {
            MeshNode& n = nodes[i];
            const double z = n.planSource != 0 ? n.planZ : n.z;
            n.offScreen = 0;
            n.offScreen = t.Apply(n.x, n.y, z, Rounding::kTowardZero, n.screenColumn, n.screenRow);
            n.markerSize = t.Marker(kPlanMarker);
            if (g_meshVolumeDone) {
                n.centreOffScreen = 0;
                n.centreOffScreen = t.Apply(n.centreX, n.centreY, n.averageZ, Rounding::kTowardZero,
                                            n.centreScreenColumn, n.centreScreenRow);
                n.centreMarkerSize = t.Marker(kPlanMarker);
                // The cells of the last column and row have no corners beyond them.
                const bool lastColumn = i % g_meshColumns == 0;
                const bool lastRow = i > (g_meshRows - 1) * int64_t{g_meshColumns};
                if (T::kBirdsEye && (lastColumn || lastRow)) {
                    n.centreOffScreen = 1;
                    n.centreMarkerSize = 0;
                }
            }
        }
    }
    // The current-outline list is closed by the entry after its count.
    if (g_outlineCrossingCount > 1)
        ProjectCrossings(t, g_outlineCrossings, g_outlineCrossingCount + 1);
    if (g_planCrossingCount > 1) ProjectCrossings(t, g_planCrossings, g_planCrossingCount);
}

template <typename T>
void ProjectSliceLines(const T& t) {
    SliceStoreBlock* store = g_sliceStore.Data();
    if (!store || !g_showSliceContours) return;
    const int64_t blocks = g_sliceStore.Size();
    int64_t block = 1;
    for (int32_t line = 1; line <= g_sliceLineCount && block < blocks; ++line) {
        auto* header = reinterpret_cast<SliceLine*>(store[block].bytes);
        // A line whose vertices would run past the store is left alone (and so are the
        // lines after it, whose places depend on it).
        const int64_t room = (blocks - block) * kSliceStoreBlockBytes - sizeof(SliceLine);
        if (header->count < 0 || header->extraBlocks < 0 ||
            int64_t{header->count} * int64_t{sizeof(SliceVertex)} > room)
            break;
        SliceVertex* vertices = SliceLineVertices(header);
        for (int32_t k = 0; k < header->count; ++k) {
            SliceVertex& v = vertices[k];
            v.offScreen = 0;
            v.offScreen =
                t.Apply(v.x, v.y, header->elevation, Rounding::kTowardZero, v.screenX, v.screenY);
        }
        block += 1 + int64_t{header->extraBlocks};
    }
}

template <typename T>
void ProjectTextFlags(const T& t) {
    const int32_t count = std::min(g_textFlagCount, kMaxTextFlags);
    for (int32_t i = 1; i <= count; ++i) {
        TextFlag& f = g_textFlags[i];
        f.offScreen = 0;
        f.offScreen = t.Apply(f.x, f.y, f.z, Rounding::kTowardZero, f.screenX, f.screenY);
        f.markerSize = kTextFlagMarker;
        if constexpr (T::kBirdsEye) {
            if (f.offScreen) f.markerSize = 0;
        }
    }
}

template <typename T>
void ProjectRecords(const T& t, bool nearOnly = false) {
    ProjectPoints(t, nearOnly);
    ProjectRoutes(t);
    ProjectDxf(t);
    ProjectMesh(t);
    ProjectSliceLines(t);
    ProjectTextFlags(t);
}
}  // namespace

void ProjectAllData(int32_t n) {
    g_focalLength = g_bufferMaxX;
    PlanTransform t{};
    if (n > 0) {
        g_projectionValid = 0;
        g_fitScale = n / g_extentSize * 0.95;
        t = {g_extentCenterX, g_extentCenterY, g_fitScale};
    } else {
        g_projectionValid = 1;
        if (g_birdsEyeOn) {
            ProjectBirdsEye();
            return;
        }
        t = {g_viewCenterX, g_viewCenterY, g_viewScale};
    }
    ProjectRecords(t);
}

void ProjectViewForFrame(bool nearOnly) {
    if (g_birdsEyeOn && nearOnly) {
        g_focalLength = g_bufferMaxX;
        g_projectionValid = 1;
        BuildBirdsEyeCamera();
        ProjectRecords(BirdsEyeTransform{}, true);
        if (g_deferredBirdsEye.on) g_projectionValid = 0;
        return;
    }
    if (g_birdsEyeOn || !nearOnly) {
        ProjectAllData(0);
        return;
    }
    g_focalLength = g_bufferMaxX;
    g_projectionValid = 1;
    ProjectRecords(PlanTransform{g_viewCenterX, g_viewCenterY, g_viewScale}, true);
    for (LeftOutPoints* left : {static_cast<LeftOutPoints*>(&g_partial),
                                static_cast<LeftOutPoints*>(&g_deferredPan)}) {
        left->invalidated = left->on;
        left->invalidations = g_projectionInvalidations;
        if (left->on) g_projectionValid = 0;
    }
}

void InvalidateProjection() {
    g_projectionValid = 0;
    ++g_projectionInvalidations;
}

namespace {
void SetBirdsEyeCamera(const std::array<double, 14>& camera) {
    std::copy(camera.begin(), camera.begin() + 9, g_birdsEyeMatrix);
    g_eyeX = camera[9];
    g_eyeY = camera[10];
    g_eyeZ = camera[11];
    g_nearPlane = camera[12];
    g_focalLength = camera[13];
}

// Runs `project` with the camera of the frame that left the points, whatever camera the
// globals hold by now.
template <typename F>
void WithDeferredCamera(F&& project) {
    const std::array<double, 14> now = BirdsEyeCamera();
    SetBirdsEyeCamera(g_deferredBirdsEye.camera);
    project();
    SetBirdsEyeCamera(now);
}
}  // namespace

void PlaceEveryPoint() {
    if (g_deferredBirdsEye.on) {
        WithDeferredCamera([] { ProjectPoints(BirdsEyeTransform{}, false); });
        // g_projectionValid stays 0: what else was written since may ask for a projection.
        g_deferredBirdsEye.on = false;
        return;
    }
    LeftOutPoints& left = g_deferredPan.on ? static_cast<LeftOutPoints&>(g_deferredPan)
                                           : static_cast<LeftOutPoints&>(g_partial);
    if (!left.on) return;
    // The other records were projected by the frame that left the points out, unless an
    // edit since asked for them again.
    const bool onlyPoints = left.invalidated && left.invalidations == g_projectionInvalidations;
    ProjectPoints(left.t, false);
    if (onlyPoints && !left.on && g_projectionValid == 0) g_projectionValid = 1;
}

void PlacePoint(int32_t i) {
    if (g_deferredBirdsEye.on) {
        // One point before the first end marker, as the whole projection would place it;
        // where that marker stands is known only while nothing wrote the points since.
        const KeptEnd& end = g_keptEnd;
        const uint64_t before = ProjectionWrites();
        const int32_t last = g_points ? LastRecord(g_pointsBlock, g_pointCount) : 0;
        if (!(end.valid && end.model == ModelChangeCount() && end.writes == before &&
              end.last == last)) {
            PlaceEveryPoint();
            return;
        }
        if (i < 1 || i >= end.end) return;
        WithDeferredCamera([i] { ProjectPoint(BirdsEyeTransform{}, ProjectedPoints()[i]); });
        g_keptEnd.writes = ProjectionWrites();
        return;
    }
    if (DeferredPan& pan = g_deferredPan; pan.on) {
        if (i < 1 || i > pan.last) return;
        // After an edit, every point as the frame's transform places it.
        if (g_points != pan.base || pan.model != ModelChangeCount()) {
            PlaceEveryPoint();
            return;
        }
        // Placed already: nothing written.
        RandomPoint placed = g_points[i];
        ProjectPoint(pan.t, placed);
        const RandomPoint& p = g_points[i];
        if (placed.hidden == p.hidden && placed.screenX == p.screenX &&
            placed.screenY == p.screenY && placed.multiUse == p.multiUse)
            return;
        try {
            if (pan.asked.size() < kMostAsked) pan.asked.push_back(i);
        } catch (const std::bad_alloc&) {
        }
        const uint64_t before = ProjectionWrites();
        ProjectPoint(pan.t, ProjectedPoints()[i]);
        // What vouched for the placement before still does: only this point was written,
        // as the placement places it.
        const uint64_t after = ProjectionWrites();
        if (g_planPlacement.writes == before) g_planPlacement.writes = after;
        if (g_keptProjection.writes == before) g_keptProjection.writes = after;
        if (g_keptEnd.writes == before) g_keptEnd.writes = after;
        return;
    }
    PartialPlacement& part = g_partial;
    if (part.on && part.leftOut && (g_points != part.base || part.model != ModelChangeCount())) {
        // After an edit, every point as the frame's transform places it.
        PlaceEveryPoint();
        return;
    }
    if (!part.on || i < 1 || i > part.last || g_points != part.base ||
        part.model != ModelChangeCount() || Marked(part.bits, i))
        return;
    if (part.leftOut && Marked(part.listedBits, i)) {
        // Left out by the frame, shown as its transform shows it: no reader sees a change.
        ProjectPoint(part.t, PointsToPlace()[i]);
        part.bits[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
        return;
    }
    const uint64_t before = ProjectionWrites();
    try {
        if (part.asked.size() < kMostAsked) part.asked.push_back(i);
    } catch (const std::bad_alloc&) {
        PlaceEveryPoint();
        return;
    }
    ++part.placedByReaders;
    RandomPoint& p = ProjectedPoints()[i];
    ProjectPoint(part.t, p);
    part.bits[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
    // What vouched for the placement before still does: only this point was written, as
    // the placement places it.
    const uint64_t after = ProjectionWrites();
    if (g_planPlacement.writes == before) {
        g_planPlacement.writes = after;
        if (p.hidden != 0) g_planPlacement.anyHidden = true;
    }
    if (g_keptProjection.writes == before) g_keptProjection.writes = after;
    if (g_keptEnd.writes == before) g_keptEnd.writes = after;
}

void PlaceNearPoints() {
    PartialPlacement& part = g_partial;
    if (!part.on || !part.leftOut) return;
    if (g_points != part.base || part.model != ModelChangeCount()) {
        PlaceEveryPoint();
        return;
    }
    RandomPoint* const points = PointsToPlace();
    const size_t words = std::min(part.bits.size(), part.listedBits.size());
    for (size_t w = 0; w < words; ++w)
        for (uint64_t word = part.listedBits[w] & ~part.bits[w]; word != 0; word &= word - 1) {
            const int64_t i = static_cast<int64_t>(w * 64) + std::countr_zero(word);
            if (i < 1 || i > part.last) continue;
            ProjectPoint(part.t, points[i]);
            part.bits[w] |= uint64_t{1} << (i & 63);
        }
    part.leftOut = false;
}

void PlacePoints(const std::vector<int32_t>& points) {
    PartialPlacement& part = g_partial;
    if (!part.on || !part.leftOut) return;
    if (g_deferredBirdsEye.on || g_deferredPan.on || g_points != part.base ||
        part.model != ModelChangeCount()) {
        for (const int32_t i : points) PlacePoint(i);
        return;
    }
    // The model read once for the list: PlacePoint's way for each point otherwise. Placing
    // a listed point writes nothing a reader sees; the others go through PlacePoint.
    RandomPoint* const placed = PointsToPlace();
    for (size_t k = 0; k < points.size(); ++k) {
        // Asked for early: a strip's points lie all over the memory.
        if (k + 16 < points.size()) __builtin_prefetch(&placed[points[k + 16]]);
        const int32_t i = points[k];
        if (i < 1 || i > part.last || Marked(part.bits, i)) continue;
        if (Marked(part.listedBits, i)) {
            ProjectPoint(part.t, placed[i]);
            part.bits[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
            continue;
        }
        PlacePoint(i);
        if (!part.on || !part.leftOut || g_points != part.base ||
            part.model != ModelChangeCount()) {
            for (++k; k < points.size(); ++k) PlacePoint(points[k]);
            return;
        }
    }
}

void PlaceEachPoint(const std::vector<int32_t>& points) {
    const PartialPlacement& part = g_partial;
    if (part.on && part.leftOut) return PlacePoints(points);
    for (const int32_t i : points) PlacePoint(i);
}

GroundPlaced GroundPlacedNow(int32_t points) {
    const PartialPlacement& part = g_partial;
    const PlanPointsPlacement& p = g_planPlacement;
    if (g_deferredBirdsEye.on || g_deferredPan.on || !part.on || part.last < points ||
        g_points != part.base || part.model != ModelChangeCount() || !p.partial ||
        p.model != part.model || p.writes != ProjectionWrites() ||
        !SameBits(p.centerX, part.t.centerX) || !SameBits(p.centerY, part.t.centerY) ||
        !SameBits(p.scale, part.t.scale))
        return {};
    // The frame listed every point of its ground box: each placed through its transform,
    // or left out to be placed so when a reader asks.
    return {true, p.lowX, p.highX, p.lowY, p.highY};
}

void ProjectRecordsBirdsEye() { ProjectRecords(BirdsEyeTransform{}); }

void ProjectRecord(RandomPoint& record) {
    if (!g_birdsEyeOn) {
        const PlanTransform t{g_viewCenterX, g_viewCenterY, g_viewScale};
        record.hidden = 0;
        record.hidden =
            t.Apply(record.x, record.y, record.z, Rounding::kDown, record.screenX, record.screenY);
        return;
    }
    const BirdsEyeTransform t;
    record.hidden =
        t.Apply(record.x, record.y, record.z, Rounding::kDown, record.screenX, record.screenY);
    record.multiUse = t.Marker(kPlanMarker, 10);
}

const PlanPointsPlacement& LastPlanPointsPlacement() { return g_planPlacement; }

bool PlanPlacementStands(int32_t last) {
    const PlanPointsPlacement& p = g_planPlacement;
    return !g_birdsEyeOn && !p.unplaced && p.last >= last && p.model == ModelChangeCount() &&
           p.writes == ProjectionWrites() && p.scale > 0 && std::isfinite(p.scale);
}

bool PlanPointOffsets(const PlanPointsPlacement& placement, double x, double y, int32_t& column,
                      int32_t& row) {
    const PlanTransform t{placement.centerX, placement.centerY, placement.scale};
    return t.Apply(x, y, 0, Rounding::kNearest, column, row) == 0;
}

bool FarPlanSegmentOffsets(double x0, double y0, double x1, double y1, int32_t& column0, int32_t& row0,
                           int32_t& column1, int32_t& row1) {
    const double range = kPlanLimit;
    double c0 = (y0 - g_viewCenterY) * g_viewScale, r0 = (x0 - g_viewCenterX) * g_viewScale;
    double c1 = (y1 - g_viewCenterY) * g_viewScale, r1 = (x1 - g_viewCenterX) * g_viewScale;
    if (!ClipSegmentToRect(c0, r0, c1, r1, -range, -range, range - 1, range - 1)) return false;
    column0 = TruncToRaster(c0, kPlanLimit);
    row0 = TruncToRaster(r0, kPlanLimit);
    column1 = TruncToRaster(c1, kPlanLimit);
    row1 = TruncToRaster(r1, kPlanLimit);
    return true;
}
