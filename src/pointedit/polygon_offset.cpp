#include "pointedit/polygon_offset.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/geometry.h"

namespace {
constexpr double kTolerance = 0.00001;
// How far from its vertex, in moved distances, a corner of the moved polygon may lie.
constexpr double kMitreLimit = 250;

// A side moved by d, left where it is when its ends coincide. A side within the tolerance of
// an axis is moved square to itself all the same: laid along the axis through its far end it
// would miss the vertex by up to the tolerance, and a nearly straight corner beside slides
// their crossing along the side by that over its bend.
void MovedSide(double x1, double y1, double x2, double y2, double d, double* nx1, double* ny1, double* nx2,
               double* ny2) {
    if (PointsCoincide(x1, y1, x2, y2, kTolerance)) {
        *nx1 = x1;
        *ny1 = y1;
        *nx2 = x2;
        *ny2 = y2;
        return;
    }
    OffsetSegment(x1, y1, x2, y2, d, 0, nx1, ny1, nx2, ny2);
}
}

int32_t OffsetPointPolygon(double distance, const int32_t* polygon, RandomPoint* out) {
    if (!polygon || !out || !g_points) return -1;
    const int32_t n = polygon[0];
    if (n <= 2 || n > 200000) return -1;
    for (int32_t j = 1; j <= n; ++j)
        if (polygon[j] < 1 || polygon[j] > g_pointCount) return -1;
    const double d = -std::fabs(distance);
    const int32_t twinReach = std::min(n - 1, 64);
    auto vertex = [&](int32_t j) -> const RandomPoint& {
        if (j < 1) j += n;
        if (j > n) j -= n;
        return g_points[polygon[j]];
    };
    auto Coincide = [](const RandomPoint& p, const RandomPoint& q) {
        return PointsCoincide(p.x, p.y, q.x, q.y, kTolerance) != 0;
    };

    double prevX = std::numeric_limits<double>::infinity();
    double prevY = prevX;
    int32_t count = 0;
    bool firstOnSecond = false;
    out[0].hidden = kEndMarker;
    for (int32_t step = 0; step < n; ++step) {
        const int32_t j = step + 2 <= n ? step + 2 : 1;  // P2, P3, ..., Pn, then P1
        const RandomPoint& b = vertex(j);
        // A neighbour on b (a twin in the list) gives its side no direction: the side runs on
        // to the next vertex apart, or the corner would stay on the polygon or fly off. The
        // search is bounded so that a list of one place repeated stays linear.
        int32_t before = j - 1, after = j + 1;
        while (before > j - twinReach && Coincide(vertex(before), b)) --before;
        while (after < j + twinReach && Coincide(vertex(after), b)) ++after;
        const RandomPoint& a = vertex(before);
        const RandomPoint& c = vertex(after);
        // Moved and crossed about b: near 1e6 the moved ends would round by 1e-10 m, and a
        // nearly straight corner slides their crossing along the side by that over its bend.
        double ax, ay, bx1, by1, bx2, by2, cx, cy;
        MovedSide(a.x - b.x, a.y - b.y, 0, 0, d, &ax, &ay, &bx1, &by1);
        MovedSide(0, 0, c.x - b.x, c.y - b.y, d, &bx2, &by2, &cx, &cy);
        double x = bx1, y = by1;
        if (IntersectLinesByAngle(ax, ay, bx1, by1, bx2, by2, cx, cy, &x, &y) != kGeomOk) {
            x = bx1;
            y = by1;
        }
        // A side folding back on the one before: their moved sides cross about 2 d over the
        // fold's angle away (kilometres at a microradian). One corner per vertex, so it stays
        // on that mitre, cut at the limit.
        const double reach = std::hypot(x, y), limit = kMitreLimit * std::fabs(d);
        if (reach > limit) {
            x *= limit / reach;
            y *= limit / reach;
        }
        x += b.x;
        y += b.y;
        // A corner on the one before (a twin's) moves that one halfway back along the moved
        // side before it: the moved polygon keeps its shape and one corner for each vertex.
        // The first corner has no side before it yet: it moves once the last is known.
        if (std::fabs(x - prevX) <= kTolerance && std::fabs(y - prevY) <= kTolerance) {
            if (count < 2) {
                firstOnSecond = true;
            } else {
                out[count - 1].x = (out[count - 1].x + out[count - 2].x) / 2;
                out[count - 1].y = (out[count - 1].y + out[count - 2].y) / 2;
            }
        }
        out[count].x = x;
        out[count].y = y;
        out[count].hidden = 0;
        ++count;
        out[count].hidden = kEndMarker;
        prevX = x;
        prevY = y;
    }
    if (firstOnSecond && count > 2) {
        out[0].x = (out[count - 1].x + out[1].x) / 2;
        out[0].y = (out[count - 1].y + out[1].y) / 2;
    }
    return count;
}
