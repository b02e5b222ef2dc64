#include "model/tin_query.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <set>

#include "model/exact_predicates.h"
#include "model/holes.h"
#include "model/terrain_data.h"
#include "pointedit/edit_point.h"
#include "view/view_state.h"

namespace {

bool IsPoint(int32_t p) { return p >= 1 && p <= g_pointCount; }

// Records chained by the absolute value of their A, each chain in record order.
class RecordIndex {
public:
    RecordIndex() : m_head(static_cast<size_t>(g_pointCount) + 1, 0), m_next(static_cast<size_t>(g_tinEdgeCount) + 1, 0) {
        for (int32_t i = g_tinEdgeCount; i >= 1; --i) {
            const int32_t a = std::abs(g_tinEdges[i].a);
            if (!IsPoint(a)) continue;
            m_next[i] = m_head[a];
            m_head[a] = i;
        }
    }

    // Calls found(record) for every record from -> to (absolute values).
    template <typename Found>
    void ForEach(int32_t from, int32_t to, Found found) const {
        if (!IsPoint(from)) return;
        for (int32_t r = m_head[from]; r != 0; r = m_next[r])
            if (std::abs(g_tinEdges[r].b) == to) found(r);
    }

private:
    std::vector<int32_t> m_head;
    std::vector<int32_t> m_next;
};

}  // namespace

int32_t BuildTinAdjacency(std::vector<int32_t>* searchCounts, std::vector<int32_t>* backCounts,
                          std::vector<uint8_t>* firstFlags) {
    const size_t size = static_cast<size_t>(g_tinEdgeCount) + 1;
    try {
        if (searchCounts) searchCounts->assign(size, 0);
        if (backCounts) backCounts->assign(size, 0);
        if (firstFlags) firstFlags->assign(size, 0);
        const RecordIndex index;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            const int32_t a = std::abs(r.a), b = std::abs(r.b), s = std::abs(r.apexSearch);
            const int32_t c = std::abs(r.apexBack);
            if (firstFlags) {
                int32_t p = 0, q = 0;
                index.ForEach(b, s, [&](int32_t k) {
                    if (p == 0 && std::abs(g_tinEdges[k].apexSearch) == a) p = k;
                });
                index.ForEach(s, a, [&](int32_t k) {
                    if (q == 0 && std::abs(g_tinEdges[k].apexSearch) == b) q = k;
                });
                const int32_t h = (p ? (*firstFlags)[p] + 1 : 1) + (q ? (*firstFlags)[q] : 0);
                (*firstFlags)[i] = h < 2 ? static_cast<uint8_t>(h) : 0;
            }
            if (backCounts && IsPoint(c)) {
                int32_t n = 1;
                index.ForEach(b, c, [&](int32_t k) { n += std::abs(g_tinEdges[k].apexBack) == a; });
                index.ForEach(c, a, [&](int32_t k) { n += std::abs(g_tinEdges[k].apexBack) == b; });
                (*backCounts)[i] = n;
            }
            if (searchCounts) {
                int32_t n = 1;
                index.ForEach(b, s, [&](int32_t k) { n += std::abs(g_tinEdges[k].apexSearch) == a; });
                index.ForEach(s, a, [&](int32_t k) { n += std::abs(g_tinEdges[k].apexSearch) == b; });
                (*searchCounts)[i] = n;
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return -1;
}

int32_t CheckBadTriangles(int32_t centreFlag) {
    int32_t kept = 0;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (r.a == 0 || r.b == 0 || r.apexBack == 0 || r.apexSearch == 0) continue;
        ++kept;
        // The state word stays with its slot.
        TinEdge& to = WriteTinEdges()[kept];
        to.a = r.a;
        to.b = r.b;
        to.apexBack = r.apexBack;
        to.apexSearch = r.apexSearch;
    }
    if (kept != g_tinEdgeCount) {
        g_tinEdgeCount = kept;
        if (g_tinEdgeCount + 1 < g_tinEdgesBlock.Size()) {
            TinEdge& end = WriteTinEdges()[g_tinEdgeCount + 1];
            end.a = end.b = end.apexBack = end.apexSearch = -1;
        }
    }

    std::vector<int32_t> searchCounts, backCounts;
    if (BuildTinAdjacency(&searchCounts, &backCounts, nullptr) == 0) return 0;
    int32_t bad = 0;
    int32_t firstBad = 0;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        if (backCounts[i] <= 2) continue;
        TinEdge& r = WriteTinEdges()[i];
        r.a = -std::abs(r.a);
        r.b = -std::abs(r.b);
        if (firstBad == 0) firstBad = i;
        ++bad;
    }
    if (firstBad != 0 && centreFlag != 0) {
        const TinEdge& r = g_tinEdges[firstBad];
        double lowX = std::numeric_limits<double>::max(), highX = -lowX, lowY = lowX, highY = -lowX;
        for (int32_t p : {r.a, r.b, r.apexSearch, r.apexBack}) {
            p = std::abs(p);
            if (!IsPoint(p)) continue;
            lowX = std::min(lowX, g_points[p].x);
            highX = std::max(highX, g_points[p].x);
            lowY = std::min(lowY, g_points[p].y);
            highY = std::max(highY, g_points[p].y);
        }
        g_birdsEyeOn = 0;
        g_extentCenterX = g_viewCenterX = 0.5 * (lowX + highX);
        g_extentCenterY = g_viewCenterY = 0.5 * (lowY + highY);
    }
    return bad;
}

int32_t LocateTinTriangle(double x, double y, double* elevation) {
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const int32_t ia = std::abs(r.a), ib = std::abs(r.b), is = std::abs(r.apexSearch);
        if (!IsPoint(ia) || !IsPoint(ib) || !IsPoint(is)) continue;
        const RandomPoint& a = g_points[ia];
        const RandomPoint& b = g_points[ib];
        const RandomPoint& s = g_points[is];
        // Decided exactly: a point on a line shared by two triangles, rounded either way,
        // would otherwise fall in neither and the TIN would have no height there.
        if (OrientSign(a.y, a.x, b.y, b.x, y, x) < 0) continue;
        if (OrientSign(b.y, b.x, s.y, s.x, y, x) < 0) continue;
        if (OrientSign(s.y, s.x, a.y, a.x, y, x) < 0) continue;
        if (elevation) {
            // The plane as the other lookups give it: a normal taken from rounded products
            // puts even a corner of a thin triangle millimetres off its own height.
            double z = a.z;
            if (InterpolateInTriangle(a.x, a.y, a.z, b.x, b.y, b.z, s.x, s.y, s.z, x, y, &z) == 0) z = a.z;
            *elevation = z;
        }
        return i;
    }
    return 0;
}

bool PrepareTriangleHeights(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                            double y3, double z3, TriangleHeights* out) {
    const double xs[4] = {x1, x2, x3, x1};
    const double ys[4] = {y1, y2, y3, y1};
    const double e = OrientValue(y1, x1, y2, x2, y3, x3);
    if (e == 0) return false;
    TriangleHeights& h = *out;
    // A sliver's plane is lost to rounding across it: there the point's place along the
    // longest side and its share of the way to the far corner, each well conditioned, give
    // the elevation (the plane's all the same).
    const double side[3] = {(xs[1] - xs[0]) * (xs[1] - xs[0]) + (ys[1] - ys[0]) * (ys[1] - ys[0]),
                            (xs[2] - xs[1]) * (xs[2] - xs[1]) + (ys[2] - ys[1]) * (ys[2] - ys[1]),
                            (xs[3] - xs[2]) * (xs[3] - xs[2]) + (ys[3] - ys[2]) * (ys[3] - ys[2])};
    const int k = side[0] >= side[1] && side[0] >= side[2] ? 0 : side[1] >= side[2] ? 1 : 2;
    h.sliver = std::fabs(e) <= 1e-6 * side[k];
    if (h.sliver) {
        const double zs[4] = {z1, z2, z3, z1};
        const int far = (k + 2) % 3;
        h.x = xs[k], h.y = ys[k], h.z = zs[k];
        h.endX = xs[k + 1], h.endY = ys[k + 1];
        h.dx = xs[k + 1] - h.x, h.dy = ys[k + 1] - h.y, h.dz = zs[k + 1] - zs[k];
        h.side = side[k];
        const double tFar = ((xs[far] - h.x) * h.dx + (ys[far] - h.y) * h.dy) / side[k];
        h.farRise = zs[far] - zs[k] - tFar * h.dz;
        h.farOrient = OrientValueClose(h.y, h.x, h.endY, h.endX, ys[far], xs[far]);
        return true;
    }
    h.x = x1, h.y = y1, h.z = z1, h.det = e;
    h.g = (z2 - z1) * (y3 - y1) - (y2 - y1) * (z3 - z1);
    h.f = (z3 - z1) * (x2 - x1) - (z2 - z1) * (x3 - x1);
    return true;
}

double TriangleHeightAt(const TriangleHeights& h, double x, double y) {
    if (h.sliver) {
        const double t = std::clamp(((x - h.x) * h.dx + (y - h.y) * h.dy) / h.side, 0.0, 1.0);
        const double v = std::clamp(OrientValueClose(h.y, h.x, h.endY, h.endX, y, x) / h.farOrient, 0.0, 1.0);
        return h.z + t * h.dz + v * h.farRise;
    }
    return h.z + (h.g * (h.x - x) + h.f * (h.y - y)) / h.det;
}

int32_t InterpolateInTriangle(double x1, double y1, double z1, double x2, double y2, double z2,
                              double x3, double y3, double z3, double x, double y,
                              double* elevation) {
    const double xs[4] = {x1, x2, x3, x1};
    const double ys[4] = {y1, y2, y3, y1};
    // The sides are decided exactly, as in LocateTinTriangle.
    for (int k = 0; k < 3; ++k)
        if (OrientSign(ys[k], xs[k], ys[k + 1], xs[k + 1], y, x) < 0) return 0;
    TriangleHeights h;
    if (!PrepareTriangleHeights(x1, y1, z1, x2, y2, z2, x3, y3, z3, &h)) return 0;
    *elevation = TriangleHeightAt(h, x, y);
    return -1;
}

namespace {

enum class HoleLookup { kTaken, kLeftOut, kWhereNoGround };

int32_t FindTriangleInBox(double x, double y, double* elevation, HoleLookup holes) {
    if (!g_tinEdges) return 0;
    int32_t firstHole = 0;
    double holeZ = 0;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const bool hole = holes != HoleLookup::kTaken && IsHoleRecord(r);
        if (hole && (holes == HoleLookup::kLeftOut || firstHole != 0)) continue;
        const int32_t ia = std::abs(r.a), ib = std::abs(r.b), is = std::abs(r.apexSearch);
        if (!IsPoint(ia) || !IsPoint(ib) || !IsPoint(is)) continue;
        const RandomPoint& a = g_points[ia];
        const RandomPoint& b = g_points[ib];
        const RandomPoint& s = g_points[is];
        if (x < std::min({a.x, b.x, s.x}) || x > std::max({a.x, b.x, s.x})) continue;
        if (y < std::min({a.y, b.y, s.y}) || y > std::max({a.y, b.y, s.y})) continue;
        if (hole) {
            if (InterpolateInTriangle(a.x, a.y, a.z, b.x, b.y, b.z, s.x, s.y, s.z, x, y, &holeZ) != 0) firstHole = i;
            continue;
        }
        if (InterpolateInTriangle(a.x, a.y, a.z, b.x, b.y, b.z, s.x, s.y, s.z, x, y, elevation) != 0) return i;
    }
    if (firstHole != 0 && elevation) *elevation = holeZ;
    return firstHole;
}

}  // namespace

int32_t FindTinTriangleInBox(double x, double y, double* elevation) {
    return FindTriangleInBox(x, y, elevation, HoleLookup::kTaken);
}

int32_t FindTinGroundFirst(double x, double y, double* elevation) {
    return FindTriangleInBox(x, y, elevation, HoleLookup::kWhereNoGround);
}

int32_t GetTinZ(double x, double y) {
    double z = 0;
    // A hole's triangle is where the survey has no ground: a height there would be read as
    // ground (a stake, a new point, an observer), so a point inside a hole is off the TIN.
    // On the hole's side the ground triangle beside it answers.
    const int32_t record = FindTriangleInBox(x, y, &z, HoleLookup::kLeftOut);
    if (record != 0) g_editPoint.z = z;
    return record;
}

namespace {

// Whether the insides of two triangles of the plan share a point, decided exactly: they
// do unless a line through a side of one leaves the whole other on its outer side (or
// on it). A triangle of no plan area has no inside.
bool PlanTrianglesOverlap(const double (&t)[3][2], const double (&u)[3][2]) {
    const int st = OrientSign(t[0][0], t[0][1], t[1][0], t[1][1], t[2][0], t[2][1]);
    const int su = OrientSign(u[0][0], u[0][1], u[1][0], u[1][1], u[2][0], u[2][1]);
    if (st == 0 || su == 0) return false;
    auto separates = [](const double (&a)[3][2], int sa, const double (&b)[3][2]) {
        for (int k = 0; k < 3; ++k) {
            const double* p = a[k];
            const double* q = a[(k + 1) % 3];
            bool outside = true;
            for (int m = 0; m < 3 && outside; ++m)
                outside = OrientSign(p[0], p[1], q[0], q[1], b[m][0], b[m][1]) * sa <= 0;
            if (outside) return true;
        }
        return false;
    };
    return !separates(t, st, u) && !separates(u, su, t);
}

int32_t FindRoot(std::vector<int32_t>& parent, int32_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
}

}  // namespace

PlanTriangle PlanTriangleAt(const double (&p)[3][2]) {
    PlanTriangle best{};
    for (int k = 0; k < 3; ++k) {
        const PlanTriangle turned{{{p[k][0], p[k][1]}, {p[(k + 1) % 3][0], p[(k + 1) % 3][1]},
                                   {p[(k + 2) % 3][0], p[(k + 2) % 3][1]}}};
        if (k == 0 || turned < best) best = turned;
    }
    return best;
}

namespace {

// Calls f(corners counterclockwise on the map as the record has them) for each side
// of each record that holds a triangle of valid points.
template <typename F>
void ForEachRecordTriangle(F&& f) {
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        if (!IsPoint(a) || !IsPoint(b)) continue;
        const int32_t apexes[2] = {r.apexSearch, r.apexBack};
        for (int side = 0; side < 2; ++side) {
            if (apexes[side] == 0 || apexes[side] == kNoApex) continue;
            const int32_t c = std::abs(apexes[side]);
            if (!IsPoint(c)) continue;
            // The search side turns left on the map, the back side right.
            f(side == 0 ? std::array<int32_t, 3>{a, b, c} : std::array<int32_t, 3>{b, a, c});
        }
    }
}

}  // namespace

std::vector<PlanTriangle> FlatOrFoldedTriangles(const std::vector<int32_t>& points) {
    std::vector<PlanTriangle> out;
    if (!g_points || !g_tinEdges || g_tinEdgeCount <= 0) return out;
    std::vector<uint8_t> listed(static_cast<size_t>(g_pointCount) + 1, 0);
    for (int32_t v : points)
        if (IsPoint(v)) listed[v] = 1;
    std::set<PlanTriangle> seen;
    ForEachRecordTriangle([&](const std::array<int32_t, 3>& v) {
        if (!listed[v[0]] && !listed[v[1]] && !listed[v[2]]) return;
        double p[3][2];
        for (int k = 0; k < 3; ++k) p[k][0] = g_points[v[k]].y, p[k][1] = g_points[v[k]].x;
        if (OrientSign(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]) > 0) return;
        if (seen.insert(PlanTriangleAt(p)).second) out.push_back(PlanTriangleAt(p));
    });
    return out;
}

int32_t CountTinTrianglesFoldedAt(const std::vector<double>& xs, const std::vector<double>& ys) {
    if (!g_points || !g_tinEdges || xs.size() <= static_cast<size_t>(g_pointCount) ||
        ys.size() <= static_cast<size_t>(g_pointCount))
        return 0;
    // A hole is no ground: a bridge or tunnel body merged as holes may stand upright.
    const std::set<TriangleCorners> holes = HoleTriangles();
    std::set<TriangleCorners> folded;
    ForEachRecordTriangle([&](const std::array<int32_t, 3>& v) {
        const int32_t p = v[0], q = v[1], c = v[2];
        const RandomPoint &pp = g_points[p], &pq = g_points[q], &pc = g_points[c];
        if (OrientSign(pp.y, pp.x, pq.y, pq.x, pc.y, pc.x) <= 0) return;
        if (OrientSign(ys[p], xs[p], ys[q], xs[q], ys[c], xs[c]) > 0) return;
        const TriangleCorners t = SortedCorners(p, q, c);
        if (!holes.count(t)) folded.insert(t);
    });
    return static_cast<int32_t>(folded.size());
}

namespace {

PlanTrianglePair PairOf(const double (&t)[3][2], const double (&u)[3][2]) {
    const PlanTriangle a = PlanTriangleAt(t), b = PlanTriangleAt(u);
    return a < b ? PlanTrianglePair{a, b} : PlanTrianglePair{b, a};
}

// PointBreakingTinWhenMoved; with `overlapping`, every pair that lies over each other after
// the move goes there instead of breaking it.
int32_t CheckTinMove(const std::vector<int32_t>& points, const std::vector<double>& xs, const std::vector<double>& ys,
                     const std::set<PlanTriangle>* heldBefore, const std::set<PlanTrianglePair>* overlappedBefore,
                     std::set<PlanTrianglePair>* overlapping) {
    if (!g_points || !g_tinEdges || g_tinEdgeCount <= 0 || points.empty()) return 0;
    std::vector<int32_t> slot(static_cast<size_t>(g_pointCount) + 1, -1);
    for (size_t i = 0; i < points.size() && i < xs.size() && i < ys.size(); ++i)
        if (IsPoint(points[i])) slot[points[i]] = static_cast<int32_t>(i);
    // Plan places as (east, north), before the move or after it.
    auto place = [&](int32_t v, bool after, double* out) {
        const int32_t s = slot[v];
        out[0] = after && s >= 0 ? ys[s] : g_points[v].y;
        out[1] = after && s >= 0 ? xs[s] : g_points[v].x;
    };
    struct Triangle {
        TriangleCorners key;
        std::array<int32_t, 3> v;  // counterclockwise on the map before the move
        int32_t moved;             // how many of its corners move
        bool body;                 // a hole-form body moved whole: 3D by nature, not held
        bool heldSo = false;       // put back flat or folded where the TIN held it so before
    };
    std::vector<Triangle> triangles;
    // By triangle, not by record: a record's form tells only of its search-side triangle, and
    // which of a triangle's records stands for it below is left to the sort.
    const std::set<TriangleCorners> holes = HoleTriangles();
    std::vector<int32_t> parent(static_cast<size_t>(g_pointCount) + 1);
    for (int32_t v = 0; v <= g_pointCount; ++v) parent[v] = v;
    ForEachRecordTriangle([&](const std::array<int32_t, 3>& v) {
        parent[FindRoot(parent, v[0])] = FindRoot(parent, v[2]);
        parent[FindRoot(parent, v[1])] = FindRoot(parent, v[2]);
        Triangle t{SortedCorners(v[0], v[1], v[2]), v, 0, false};
        double p[3][2];
        for (int k = 0; k < 3; ++k) {
            place(t.v[k], false, p[k]);
            t.moved += slot[t.v[k]] >= 0;
        }
        // A triangle already folded or flat is not this move's doing.
        if (OrientSign(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]) <= 0) return;
        t.body = t.moved == 3 && holes.count(t.key) != 0;
        triangles.push_back(t);
    });
    std::sort(triangles.begin(), triangles.end(),
              [](const Triangle& l, const Triangle& r) { return l.key < r.key; });
    triangles.erase(std::unique(triangles.begin(), triangles.end(),
                                [](const Triangle& l, const Triangle& r) { return l.key == r.key; }),
                    triangles.end());
    auto corners = [&](const Triangle& t, bool after, double (&p)[3][2]) {
        for (int k = 0; k < 3; ++k) place(t.v[k], after, p[k]);
    };
    auto firstMoved = [&](const Triangle& t) {
        for (int32_t v : t.v)
            if (slot[v] >= 0) return v;
        return t.v[0];
    };
    for (Triangle& t : triangles) {
        if (t.moved == 0 || t.body) continue;
        double p[3][2];
        corners(t, true, p);
        if (OrientSign(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]) > 0) continue;
        t.heldSo = heldBefore && heldBefore->count(PlanTriangleAt(p)) != 0;
        if (!t.heldSo) return firstMoved(t);
    }

    // Every triangle now turns as it did; a triangle at a moved point may still lie over
    // another of its piece of TIN (a boundary point moved out past a concave border).
    // Merged bridge and tunnel models are pieces of their own and lie over the ground by
    // design: each triangle is held against those of its own piece only.
    std::vector<uint8_t> touched(static_cast<size_t>(g_pointCount) + 1, 0);
    for (const Triangle& t : triangles)
        if (t.moved > 0) touched[FindRoot(parent, t.v[0])] = 1;
    std::vector<int32_t> near;
    std::vector<std::array<double, 4>> box;  // east and north, low and high, after the move
    double low[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double high[2] = {-low[0], -low[1]};
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (!touched[FindRoot(parent, triangles[i].v[0])]) continue;
        double p[3][2];
        corners(triangles[i], true, p);
        std::array<double, 4> b{p[0][0], p[0][0], p[0][1], p[0][1]};
        for (int k = 1; k < 3; ++k) {
            b[0] = std::min(b[0], p[k][0]), b[1] = std::max(b[1], p[k][0]);
            b[2] = std::min(b[2], p[k][1]), b[3] = std::max(b[3], p[k][1]);
        }
        low[0] = std::min(low[0], b[0]), high[0] = std::max(high[0], b[1]);
        low[1] = std::min(low[1], b[2]), high[1] = std::max(high[1], b[3]);
        near.push_back(static_cast<int32_t>(i));
        box.push_back(b);
    }
    if (near.empty()) return 0;
    // A bucket grid of about one triangle a cell over the boxes after the move.
    const int64_t side = std::clamp<int64_t>(static_cast<int64_t>(std::sqrt(static_cast<double>(near.size()))), 1, 1024);
    const double width[2] = {std::max(high[0] - low[0], 1e-9), std::max(high[1] - low[1], 1e-9)};
    auto cell = [&](double v, int axis) {
        const double f = (v - low[axis]) / width[axis] * static_cast<double>(side);
        return static_cast<int64_t>(std::clamp(f, 0.0, static_cast<double>(side - 1)));
    };
    std::vector<std::vector<int32_t>> cells(static_cast<size_t>(side * side));
    for (size_t j = 0; j < near.size(); ++j)
        for (int64_t cy = cell(box[j][2], 1); cy <= cell(box[j][3], 1); ++cy)
            for (int64_t cx = cell(box[j][0], 0); cx <= cell(box[j][1], 0); ++cx)
                cells[static_cast<size_t>(cy * side + cx)].push_back(static_cast<int32_t>(j));
    std::vector<int32_t> seen(near.size(), -1);
    for (size_t j = 0; j < near.size(); ++j) {
        const Triangle& t = triangles[near[j]];
        // A folded triangle lies over its neighbours: put back as it was, that is no new fold.
        if (t.moved == 0 || t.body || t.heldSo) continue;
        double tAfter[3][2];
        corners(t, true, tAfter);
        const int32_t piece = FindRoot(parent, t.v[0]);
        for (int64_t cy = cell(box[j][2], 1); cy <= cell(box[j][3], 1); ++cy)
            for (int64_t cx = cell(box[j][0], 0); cx <= cell(box[j][1], 0); ++cx)
                for (int32_t k : cells[static_cast<size_t>(cy * side + cx)]) {
                    if (k == static_cast<int32_t>(j) || seen[k] == static_cast<int32_t>(j)) continue;
                    seen[k] = static_cast<int32_t>(j);
                    const Triangle& u = triangles[near[k]];
                    if (u.heldSo || FindRoot(parent, u.v[0]) != piece) continue;
                    if (box[k][0] > box[j][1] || box[k][1] < box[j][0] || box[k][2] > box[j][3] ||
                        box[k][3] < box[j][2])
                        continue;
                    double uAfter[3][2];
                    corners(u, true, uAfter);
                    if (!PlanTrianglesOverlap(tAfter, uAfter)) continue;
                    if (overlapping) {
                        overlapping->insert(PairOf(tAfter, uAfter));
                        continue;
                    }
                    if (overlappedBefore && overlappedBefore->count(PairOf(tAfter, uAfter))) continue;
                    double tBefore[3][2], uBefore[3][2];
                    corners(t, false, tBefore);
                    corners(u, false, uBefore);
                    if (!PlanTrianglesOverlap(tBefore, uBefore)) return firstMoved(t);
                }
    }
    return 0;
}

}  // namespace

int32_t PointBreakingTinWhenMoved(const std::vector<int32_t>& points, const std::vector<double>& xs,
                                  const std::vector<double>& ys, const std::set<PlanTriangle>* heldBefore,
                                  const std::set<PlanTrianglePair>* overlappedBefore) {
    return CheckTinMove(points, xs, ys, heldBefore, overlappedBefore, nullptr);
}

std::set<PlanTrianglePair> OverlappingTrianglesAt(const std::vector<int32_t>& points) {
    std::set<PlanTrianglePair> out;
    std::vector<int32_t> at;
    std::vector<double> xs, ys;
    for (int32_t p : points) {
        if (!IsPoint(p)) continue;
        at.push_back(p);
        xs.push_back(g_points[p].x);
        ys.push_back(g_points[p].y);
    }
    CheckTinMove(at, xs, ys, nullptr, nullptr, &out);
    return out;
}

bool TinKeptWholeWhenMoved(int32_t p, double x, double y) {
    if (!IsPoint(p)) return true;
    return PointBreakingTinWhenMoved({p}, {x}, {y}) == 0;
}
