#include "model/numeric_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/holes.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/number_field.h"

void IntersectLines2(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, int* found, int* parallel, double* x, double* y) {
    *found = 0;
    *parallel = 0;
    // The parameters as quotients of the ends' distances from the other line, each close to
    // its exact value: a fixed bound on the cross product would take short segments for
    // parallel and let rounding decide for long ones, nearly parallel, far from the origin.
    const double a = OrientValueClose(x3, y3, x4, y4, x1, y1), b = OrientValueClose(x3, y3, x4, y4, x2, y2);
    const double c = OrientValueClose(x1, y1, x2, y2, x3, y3), d = OrientValueClose(x1, y1, x2, y2, x4, y4);
    // Parallel: the two ends of one segment equally far from the other's line (within what
    // the values hold), so that no crossing lies within reach of either.
    constexpr double kSame = 4.0 / static_cast<double>(uint64_t{1} << kOrientCloseBits);
    if (std::fabs(a - b) <= kSame * std::max(std::fabs(a), std::fabs(b))) {
        *parallel = 1;
        return;
    }
    const double s = a / (a - b);
    const double t = c / (c - d);
    if (!(s >= -0.001 && s <= 1.001 && t >= -0.001 && t <= 1.001)) return;
    *x = x1 + (x2 - x1) * s;
    *y = y1 + (y2 - y1) * s;
    *found = 1;
}

double RoundToDecimals(double value, int n, double magnitude) {
    const double sign = value < 0 ? -1 : 1;
    const double scale = std::pow(10.0, n);
    // A half worked out from decimals (a product of two, a difference of two chainages)
    // comes out a few units of the last place of its operands either side of it; a fixed
    // hair covers that only for small values.
    const double hair = std::max(1e-9, 8 * std::numeric_limits<double>::epsilon() *
                                           std::max(std::fabs(value), std::fabs(magnitude)) * scale);
    return sign * std::floor(std::fabs(value) * scale + 0.5 + hair) / scale;
}

int PolygonAreaTrapezoid(const double* xs, const double* ys, int count, double* area,
                         int* orientation) {
    return PolygonArea(xs + 1, ys + 1, count, area, orientation);
}

namespace {
// The delimiter found by the last call, or nullptr when that call reached the end.
char* g_tokenPosition = nullptr;
}  // namespace

char* TokenizeText(char* text, const char* delimiter) {
    char* start;
    if (text != nullptr) {
        start = text;
    } else {
        if (g_tokenPosition == nullptr) return nullptr;
        start = g_tokenPosition + 1;
    }
    const char delim = delimiter != nullptr ? delimiter[0] : '\0';
    char* p = start;
    while (*p != '\0' && *p != delim) {
        // A lead byte cut off by the end of the text must not carry the scan past it.
        if (IsCp932LeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') ++p;
        ++p;
    }
    g_tokenPosition = *p != '\0' ? p : nullptr;
    *p = '\0';
    return start;
}

void MarkHoleVertices() {
    for (int32_t i = 1; i <= g_pointCount; ++i) g_points[i].scratch = 0;
    if (g_tinEdgeCount > 0) MarkHoleCornersOf(1, g_tinEdgeCount);
}

void MarkHoleCornersOf(int32_t first, int32_t last) {
    for (int32_t k = first; k <= last; ++k) {
        // The state word is work, not the model: written without a writer, so that the
        // frames that mark the holes leave the model's change count standing. Written only
        // where it is not 0 yet: a large TIN's records, read each frame, then stay clean in
        // the cache and need not be written back.
        const TinEdge& e = g_tinEdges[k];
        if (e.state != 0) e.state = 0;
        if (!IsHoleRecord(e)) continue;
        // A corner can be the apex of hole records only, where the hole's other lines face
        // it from their back side. An index outside the point range (damaged data, the
        // no-apex mark) marks nothing.
        for (const int32_t corner : {e.a, e.b, e.apexSearch})
            if (corner >= -g_pointCount)
                std::atomic_ref<int8_t>(g_points[-corner].scratch).store(1, std::memory_order_relaxed);
    }
}

bool ParseDialogNumber(const std::string& text, double* value) { return ParseNumberField(text, value); }
