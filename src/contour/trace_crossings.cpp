#include "contour/trace_crossings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "contour/contour_calc.h"
#include "model/exact_predicates.h"
#include "model/terrain_data.h"

namespace {

bool ProperlyCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    if (std::max(ax, bx) < std::min(cx, dx) || std::max(cx, dx) < std::min(ax, bx) ||
        std::max(ay, by) < std::min(cy, dy) || std::max(cy, dy) < std::min(ay, by))
        return false;
    const int d1 = OrientSign(ax, ay, bx, by, cx, cy), d2 = OrientSign(ax, ay, bx, by, dx, dy);
    if (d1 * d2 >= 0) return false;
    const int d3 = OrientSign(cx, cy, dx, dy, ax, ay), d4 = OrientSign(cx, cy, dx, dy, bx, by);
    return d3 * d4 < 0;
}

// The segments of the trace that cross, each by the index of its end: sorted by their
// lowest X and swept.
std::vector<std::pair<int32_t, int32_t>> CrossingSegments(const ContourWorkspace& ws) {
    struct Seg {
        double lox, hix;
        int32_t end;
    };
    std::vector<Seg> segs;
    for (int32_t i = 2; i <= ws.traceCount; ++i)
        if (ws.tracePen[i] == 2)
            segs.push_back({std::min(ws.traceX[i - 1], ws.traceX[i]), std::max(ws.traceX[i - 1], ws.traceX[i]), i});
    std::sort(segs.begin(), segs.end(), [](const Seg& a, const Seg& b) { return a.lox < b.lox; });
    std::vector<std::pair<int32_t, int32_t>> out;
    for (size_t i = 0; i < segs.size(); ++i)
        for (size_t j = i + 1; j < segs.size() && segs[j].lox <= segs[i].hix; ++j) {
            const int32_t s = segs[i].end, t = segs[j].end;
            if (ProperlyCross(ws.traceX[s - 1], ws.traceY[s - 1], ws.traceX[s], ws.traceY[s], ws.traceX[t - 1],
                              ws.traceY[t - 1], ws.traceX[t], ws.traceY[t]))
                out.push_back({s, t});
        }
    return out;
}

bool HasEnd(const ContourWorkspace& ws, int32_t i, int32_t v) {
    return std::abs(ws.traceEndA[i]) == v || std::abs(ws.traceEndB[i]) == v;
}

// Every traced point on the edge of point i onto (x, y).
void MoveEdgePoints(ContourWorkspace& ws, int32_t i, double x, double y) {
    const int32_t a = std::abs(ws.traceEndA[i]), b = std::abs(ws.traceEndB[i]);
    for (int32_t k = 1; k <= ws.traceCount; ++k) {
        const int32_t ka = std::abs(ws.traceEndA[k]), kb = std::abs(ws.traceEndB[k]);
        if ((ka == a && kb == b) || (ka == b && kb == a)) {
            ws.traceX[k] = x;
            ws.traceY[k] = y;
        }
    }
}

}  // namespace

int32_t SettleTraceCrossings(ContourWorkspace& ws) {
    int32_t moved = 0;
    // Each round moves points onto points; a few settle what one move brings near.
    for (int32_t round = 0; round < 16; ++round) {
        const std::vector<std::pair<int32_t, int32_t>> crossing = CrossingSegments(ws);
        bool any = false;
        for (const auto& [s, t] : crossing) {
            // Of each segment, the point nearer to v moves, when its edge ends there: the
            // segments cross near v, and the far points keep their places.
            auto nearestTo = [&](int32_t e, int32_t v, double* best) {
                const RandomPoint& p = g_points[v];
                int32_t nearest = 0;
                *best = INFINITY;
                for (int32_t k : {e - 1, e}) {
                    const double d = std::hypot(ws.traceX[k] - p.x, ws.traceY[k] - p.y);
                    if (HasEnd(ws, k, v) && d < *best) nearest = k, *best = d;
                }
                return nearest;
            };
            // The point the two triangles share: an end of an edge of each segment. Triangles
            // that share a line share two; the segments cross near the one their points lie
            // next to, and moving onto the other would carry a point across its triangle.
            int32_t v = 0;
            double cost = INFINITY;
            for (int32_t i : {s - 1, s})
                for (int32_t end : {std::abs(ws.traceEndA[i]), std::abs(ws.traceEndB[i])}) {
                    if (end == v || !(HasEnd(ws, t - 1, end) || HasEnd(ws, t, end))) continue;
                    double ds = INFINITY, dt = INFINITY;
                    nearestTo(s, end, &ds);
                    nearestTo(t, end, &dt);
                    if (std::max(ds, dt) < cost) v = end, cost = std::max(ds, dt);
                }
            if (v == 0) continue;
            // A sliver whose twins lie far from v (its two long sides end there) puts points
            // of the two segments within a rounding of each other, far from v: one goes onto
            // the other, where moving both onto v would carry the lines as far as v.
            int32_t from = 0, onto = 0;
            double gap = INFINITY;
            for (int32_t a : {s - 1, s})
                for (int32_t b : {t - 1, t}) {
                    const double d = std::hypot(ws.traceX[a] - ws.traceX[b], ws.traceY[a] - ws.traceY[b]);
                    if (d < gap) from = a, onto = b, gap = d;
                }
            if (gap < cost) {
                MoveEdgePoints(ws, from, ws.traceX[onto], ws.traceY[onto]);
                ++moved;
                any = true;
                continue;
            }
            for (int32_t e : {s, t}) {
                double best = INFINITY;
                const int32_t nearest = nearestTo(e, v, &best);
                if (nearest == 0 || best == 0) continue;
                MoveEdgePoints(ws, nearest, g_points[v].x, g_points[v].y);
                ++moved;
                any = true;
            }
        }
        if (!any) break;
    }
    return moved;
}
