#include "analysis/flow_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/holes.h"
#include "model/level_face.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "model/typed_angle.h"
#include "platform/number_field.h"
#include "platform/text_io.h"

FlowSettings g_flowSettings;
const FlowSettings g_flowSettingsDefaults;
FlowSettings g_flowSettingsBackup;

namespace {
constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
    double x, y;
};

// Per vertex, the records whose end A (or B) it is, in record order.
struct VertexLists {
    std::vector<int32_t> aStart, aList, bStart, bList;

    void Build() {
        const int32_t n = g_pointCount;
        aStart.assign(n + 2, 0);
        bStart.assign(n + 2, 0);
        for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
            const int32_t a = std::abs(g_tinEdges[r].a), b = std::abs(g_tinEdges[r].b);
            if (a >= 1 && a <= n) ++aStart[a + 1];
            if (b >= 1 && b <= n) ++bStart[b + 1];
        }
        for (int32_t v = 1; v <= n; ++v) {
            aStart[v + 1] += aStart[v];
            bStart[v + 1] += bStart[v];
        }
        aList.assign(aStart[n + 1], 0);
        bList.assign(bStart[n + 1], 0);
        std::vector<int32_t> aFill(aStart.begin(), aStart.end()), bFill(bStart.begin(), bStart.end());
        for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
            const int32_t a = std::abs(g_tinEdges[r].a), b = std::abs(g_tinEdges[r].b);
            if (a >= 1 && a <= n) aList[aFill[a]++] = r;
            if (b >= 1 && b <= n) bList[bFill[b]++] = r;
        }
    }
    template <typename F>
    void ForA(int32_t v, F f) const {
        for (int32_t k = aStart[v]; k < aStart[v + 1]; ++k) f(aList[k]);
    }
    template <typename F>
    void ForB(int32_t v, F f) const {
        for (int32_t k = bStart[v]; k < bStart[v + 1]; ++k) f(bList[k]);
    }
};

bool ValidVertex(int32_t v) { return v >= 1 && v <= g_pointCount; }

struct Triangle {
    int32_t a = 0, b = 0, c = 0;
};

// The search-side triangle of a record; false when it has none.
bool RecordTriangle(int32_t r, Triangle& t) {
    if (r < 1 || r > g_tinEdgeCount) return false;
    const TinEdge& e = g_tinEdges[r];
    if (e.apexSearch == kNoApex || e.apexSearch == 0) return false;
    t = Triangle{std::abs(e.a), std::abs(e.b), std::abs(e.apexSearch)};
    return ValidVertex(t.a) && ValidVertex(t.b) && ValidVertex(t.c);
}

const RandomPoint& P(int32_t v) { return g_points[v]; }

// Unnormalised descent vector of the plane through a, b, c (counterclockwise on the map).
Vec2 Descent(int32_t a, int32_t b, int32_t c, double* g = nullptr) {
    const RandomPoint &pa = P(a), &pb = P(b), &pc = P(c);
    const double ux = pb.x - pa.x, uy = pb.y - pa.y, uz = pb.z - pa.z;
    const double wx = pc.x - pa.x, wy = pc.y - pa.y, wz = pc.z - pa.z;
    if (g) *g = uy * wx - ux * wy;
    return Vec2{uz * wy - uy * wz, ux * wz - uz * wx};
}

struct WalkResult {
    int32_t bits = 0;  // exit side (1 A->B, 2 B->C, 4 C->A), or the sides the point lies on
    bool flat = false;
    FlowPoint exit;
    double travelled = 0.0;
};

// One step in triangle t from p; false when p is not in the triangle or nothing is
// approached.
bool WalkFlowTriangle(const Triangle& t, const FlowPoint& p, Vec2& direction, WalkResult& out) {
    double g = 0.0;
    const Vec2 d = Descent(t.a, t.b, t.c, &g);
    const double len2 = d.x * d.x + d.y * d.y;
    double k;
    out.flat = !(len2 > 0) || FaceHeightsLevel(P(t.a).z, P(t.b).z, P(t.c).z);
    if (out.flat) {
        k = 1e20;
    } else {
        const double len = std::sqrt(len2);
        direction = Vec2{d.x / len, d.y / len};
        k = g / len;
    }
    const int32_t vs[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
    double s[3], tt[3], h[3];
    for (int i = 0; i < 3; ++i) {
        const RandomPoint &pp = P(vs[i][0]), &q = P(vs[i][1]);
        const double nx = q.y - pp.y, ny = -(q.x - pp.x);
        const double nl = std::sqrt(nx * nx + ny * ny);
        const double ux = nl > 0 ? nx / nl : 0.0, uy = nl > 0 ? ny / nl : 0.0;
        s[i] = ux * (p.x - pp.x) + uy * (p.y - pp.y);
        h[i] = direction.x * ux + direction.y * uy;
        tt[i] = h[i] == 0.0 ? 1e16 : -s[i] / h[i];
    }
    // A point where the walk crossed a side is rounded to the digits of its coordinates, by
    // up to 2.3e-10 m beyond 2^20 m: within that it is on the side, not outside the triangle.
    const double tolerance =
        std::max(1e-10, 4 * std::numeric_limits<double>::epsilon() * (std::fabs(p.x) + std::fabs(p.y)));
    if (s[0] < -tolerance || s[1] < -tolerance || s[2] < -tolerance) return false;
    // Ties keep C->A over A->B over B->C.
    int best = -1;
    for (int i : {2, 0, 1})
        if (h[i] < 0 && (best < 0 || tt[i] < tt[best])) best = i;
    if (best < 0) return false;
    const double t0 = tt[best];
    // A point a rounding outside its exit side is on it already: stepped back along a fall
    // that all but parallels the side, it would land far back and outside the triangle.
    out.travelled = std::max(t0, 0.0);
    out.exit = FlowPoint{p.x + out.travelled * direction.x, p.y + out.travelled * direction.y,
                         p.z - out.travelled / k};
    if (t0 < 0) {
        out.bits = 0;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(s[i]) < tolerance) out.bits |= 1 << i;
    } else {
        out.bits = 1 << best;
    }
    return true;
}

FlowPoint Nudged(int32_t v, int32_t o1, int32_t o2) {
    const RandomPoint &pv = P(v), &p1 = P(o1), &p2 = P(o2);
    return FlowPoint{0.984375 * pv.x + 0.0078125 * (p1.x + p2.x), 0.984375 * pv.y + 0.0078125 * (p1.y + p2.y),
                     0.984375 * pv.z + 0.0078125 * (p1.z + p2.z)};
}

// The other two vertices of a triangle that holds v.
void Others(const Triangle& t, int32_t v, int32_t& o1, int32_t& o2) {
    if (t.a == v) o1 = t.b, o2 = t.c;
    else if (t.b == v) o1 = t.c, o2 = t.a;
    else o1 = t.a, o2 = t.b;
}

// The record other than `current` whose triangle has the side from -> to.
int32_t NeighbourWithSide(const VertexLists& lists, int32_t current, int32_t from, int32_t to, int32_t& third) {
    int32_t found = 0;
    auto check = [&](int32_t r) {
        if (found || r == current) return;
        Triangle t;
        if (!RecordTriangle(r, t)) return;
        if (t.a == from && t.b == to) found = r, third = t.c;
        else if (t.b == from && t.c == to) found = r, third = t.a;
        else if (t.c == from && t.a == to) found = r, third = t.b;
    };
    lists.ForA(from, check);
    lists.ForB(from, check);
    lists.ForA(to, check);
    return found;
}

// How the plane of triangle t (corners v, w, other) takes the water leaving v.
enum class FallFromVertex {
    kInto,         // between the triangle's two sides through v: *point is set
    kOverTheEdge,  // towards or across the side from v to w
    kElsewhere,    // across the side from v to `other`, or no fall at all
};
// *point is the point 1/64 of the way along the fall in the triangle's own measure
// (v + a (w - v) + b (other - v), a + b = 1/64), with its height on the plane. A point set
// down off the fall line (a fixed share towards both other corners) lies above v when a
// far corner rises, and the water found its way up and back to v.
FallFromVertex FallIntoTriangle(const Triangle& t, int32_t v, int32_t w, int32_t other, FlowPoint& point) {
    if (FaceHeightsLevel(P(t.a).z, P(t.b).z, P(t.c).z)) return FallFromVertex::kElsewhere;
    const Vec2 d = Descent(t.a, t.b, t.c);
    if (!(d.x * d.x + d.y * d.y > 0)) return FallFromVertex::kElsewhere;
    const RandomPoint &pv = P(v), &pw = P(w), &po = P(other);
    const Vec2 ew{pw.x - pv.x, pw.y - pv.y}, eo{po.x - pv.x, po.y - pv.y};
    // d = alpha ew + beta eo.
    const double det = ew.x * eo.y - ew.y * eo.x;
    const double alpha = (d.x * eo.y - d.y * eo.x) / det, beta = (ew.x * d.y - ew.y * d.x) / det;
    if (!std::isfinite(alpha + beta)) return FallFromVertex::kElsewhere;
    if (!(beta > 0)) return alpha > 0 ? FallFromVertex::kOverTheEdge : FallFromVertex::kElsewhere;
    if (!(alpha > 0)) return FallFromVertex::kElsewhere;
    const double a = alpha / (alpha + beta) / 64, b = beta / (alpha + beta) / 64;
    point = FlowPoint{pv.x + a * ew.x + b * eo.x, pv.y + a * ew.y + b * eo.y,
                      pv.z + a * (pw.z - pv.z) + b * (po.z - pv.z)};
    // Rounded beside its own fall line or above v, it is no way on.
    return point.z < pv.z ? FallFromVertex::kInto : FallFromVertex::kOverTheEdge;
}

constexpr int32_t kFlowDownEdge = -2;

// Steepest falling edge from v: > 0 the record (its triangle and the point on its fall), 0 a
// pit, -1 level, kFlowDownEdge when neither triangle beside the edge carries the water
// on from v (the edge's low end goes to *lowEnd).
int32_t ContinueFlowFromVertex(const VertexLists& lists, int32_t v, FlowPoint& point, int32_t* lowEnd) {
    int32_t best = 0;
    double bestSlope = 0.0;
    auto consider = [&](int32_t r, int32_t other) {
        if (!ValidVertex(other)) return;
        const double dx = P(other).x - P(v).x, dy = P(other).y - P(v).y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length <= 0.0) return;
        const double slope = (P(other).z - P(v).z) / length;
        if (slope > 0) return;
        if (best == 0 || slope <= bestSlope) best = r, bestSlope = slope;
    };
    lists.ForA(v, [&](int32_t r) { consider(r, std::abs(g_tinEdges[r].b)); });
    lists.ForB(v, [&](int32_t r) { consider(r, std::abs(g_tinEdges[r].a)); });
    if (best == 0) return 0;
    if (bestSlope == 0.0) return -1;
    const int32_t ea = std::abs(g_tinEdges[best].a), eb = std::abs(g_tinEdges[best].b);
    const int32_t w = ea == v ? eb : ea;
    // The edge's own triangle first, then the one behind it: the one whose plane falls from v
    // into it takes the water.
    Triangle t;
    if (!RecordTriangle(best, t)) return 0;
    const FallFromVertex own = FallIntoTriangle(t, v, w, t.c, point);
    if (own == FallFromVertex::kInto) return best;
    int32_t third = 0;
    const int32_t behind = NeighbourWithSide(lists, best, eb, ea, third);
    Triangle u;
    if (behind == 0 || !RecordTriangle(behind, u) || !ValidVertex(third)) {
        // An edge of the border: a plane falling across it takes the water off the TIN.
        if (own == FallFromVertex::kOverTheEdge) return 0;
    } else if (FallIntoTriangle(u, v, w, third, point) == FallFromVertex::kInto) {
        return behind;
    }
    // The planes press the water against the edge, or lead it off elsewhere: down the edge
    // itself it falls.
    *lowEnd = w;
    return kFlowDownEdge;
}

Vec2 UnitTo(int32_t v, int32_t p) {
    const double dx = P(p).x - P(v).x, dy = P(p).y - P(v).y;
    const double l = std::sqrt(dx * dx + dy * dy);
    return l > 0 ? Vec2{dx / l, dy / l} : Vec2{0, 0};
}
double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// From a level vertex, the falling triangle that best holds the arrival direction.
int32_t ContinueFlowByDirection(const VertexLists& lists, int32_t v, Vec2 dir, FlowPoint& point) {
    const double zv = P(v).z;
    struct Choice {
        int32_t record = 0;
        int32_t apex = 0;
        bool atOnce = false;
        double align = -2.0;
    };
    // Neither edge from v may rise; a triangle that holds the direction between its edges
    // is taken at once, else the best aligned one is remembered.
    auto judge = [&](Choice& c, int32_t r, int32_t p1, int32_t p2, int32_t apex) {
        if (c.atOnce || !ValidVertex(p1) || !ValidVertex(p2)) return;
        if (P(p1).z > zv || P(p2).z > zv) return;
        const Vec2 e1 = UnitTo(v, p1), e2 = UnitTo(v, p2);
        if (Cross(e2, dir) * Cross(e1, dir) < 0) {
            c = Choice{r, apex, true, c.align};
            return;
        }
        const double align = std::max(Dot(e1, dir), Dot(e2, dir));
        if (align > c.align) c = Choice{r, apex, false, align};
    };
    Choice front;
    lists.ForA(v, [&](int32_t r) {
        Triangle t;
        if (RecordTriangle(r, t)) judge(front, r, t.b, t.c, 0);
    });
    lists.ForB(v, [&](int32_t r) {
        Triangle t;
        if (RecordTriangle(r, t)) judge(front, r, t.c, t.a, 0);
    });
    int32_t result = front.record;
    if (result == 0) {
        // The back sides of v's records: the triangle (v, B, D) is found again as the
        // record in D's list whose search apex is v.
        Choice back;
        lists.ForA(v, [&](int32_t r) {
            const TinEdge& e = g_tinEdges[r];
            if (e.apexBack == kNoApex || e.apexBack == 0) return;
            judge(back, r, std::abs(e.b), std::abs(e.apexBack), std::abs(e.apexBack));
        });
        if (back.record != 0 && ValidVertex(back.apex))
            lists.ForA(back.apex, [&](int32_t r) {
                const int32_t apex = g_tinEdges[r].apexSearch;
                if (result == 0 && apex != kNoApex && std::abs(apex) == v) result = r;
            });
    }
    if (result == 0) return 0;
    Triangle t;
    if (!RecordTriangle(result, t)) return 0;
    int32_t o1, o2;
    Others(t, v, o1, o2);
    point = Nudged(v, o1, o2);
    return result;
}

bool FlatTriangle(const Triangle& t) {
    const Vec2 d = Descent(t.a, t.b, t.c);
    return !(d.x * d.x + d.y * d.y > 0) || FaceHeightsLevel(P(t.a).z, P(t.b).z, P(t.c).z);
}

// The first record whose triangle holds the point (edges included), one that falls taken
// before a flat one: a start on the brink of level ground, on a side or a vertex it shares
// with falling triangles, runs down them whatever order the records come in.
int32_t StartTriangle(const FlowPoint& p, Triangle& out) {
    // Ground before holes: a bridge merged as holes spans the ground under it, and water
    // started there runs on the ground. Among either, one that is not flat.
    int32_t found[2][2] = {{0, 0}, {0, 0}};  // [hole][flat]
    Triangle triangles[2][2];
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        Triangle t;
        if (!RecordTriangle(r, t)) continue;
        const int32_t vs[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
        bool inside = true;
        for (const auto& side : vs) {
            const RandomPoint &pp = P(side[0]), &q = P(side[1]);
            // Decided exactly: a start within a rounding of a side, rounded outward from
            // both triangles that share it, would have no triangle and no path.
            if (OrientSign(pp.y, pp.x, q.y, q.x, p.y, p.x) < 0) {
                inside = false;
                break;
            }
        }
        if (!inside) continue;
        const int hole = IsHoleRecord(g_tinEdges[r]) ? 1 : 0, flat = FlatTriangle(t) ? 1 : 0;
        if (hole == 0 && flat == 0) {
            out = t;
            return r;
        }
        if (found[hole][flat] == 0) found[hole][flat] = r, triangles[hole][flat] = t;
    }
    for (const auto& [hole, flat] : {std::pair{0, 1}, {1, 0}, {1, 1}})
        if (found[hole][flat] != 0) {
            out = triangles[hole][flat];
            return found[hole][flat];
        }
    return 0;
}

// Whether one of v's edges has a triangle on one side only.
bool OnTinBorder(const VertexLists& lists, int32_t v) {
    bool border = false;
    auto check = [&](int32_t r) {
        const TinEdge& e = g_tinEdges[r];
        if (e.apexBack == kNoApex || e.apexSearch == kNoApex || e.apexSearch == 0) border = true;
    };
    lists.ForA(v, check);
    lists.ForB(v, check);
    return border;
}

FlowPoint At(int32_t v) { return FlowPoint{P(v).x, P(v).y, P(v).z}; }

void TraceOne(const VertexLists& lists, std::vector<uint32_t>& marks, uint32_t mark, FlowPath& path) {
    path.vertices.clear();
    Triangle tri;
    int32_t current = StartTriangle(path.start, tri);
    if (current == 0) return;
    // Every height of the path is carried from the start's: take it from the triangle, not
    // from a pick on the screen or a TIN since recalculated. The lookups' interpolation, as a
    // plane from rounded products puts a thin triangle's own corners metres off.
    const RandomPoint &pa = P(tri.a), &pb = P(tri.b), &pc = P(tri.c);
    InterpolateInTriangle(pa.x, pa.y, pa.z, pb.x, pb.y, pb.z, pc.x, pc.y, pc.z, path.start.x, path.start.y,
                          &path.start.z);
    Vec2 dir{0.0, 0.0};
    WalkResult w;
    if (!WalkFlowTriangle(tri, path.start, dir, w) || w.flat) return;
    path.vertices.push_back(path.start);
    path.vertices.push_back(w.exit);
    FlowPoint point = w.exit;
    int32_t counter = 0;
    for (;;) {
        // The side left by.
        int32_t s = 0, t = 0;
        if (w.bits & 4) s = tri.c, t = tri.a;
        else if (w.bits & 2) s = tri.b, t = tri.c;
        else if (w.bits & 1) s = tri.a, t = tri.b;
        if (s == 0) {
            path.end = FlowEnd::kNoExit;
            return;
        }
        int32_t o = 0;
        const int32_t next = NeighbourWithSide(lists, current, t, s, o);
        if (next == 0) {
            path.end = FlowEnd::kBorder;
            return;
        }
        const Vec2 d2 = Descent(t, s, o);
        const bool flat = FlatTriangle(Triangle{t, s, o});
        if (flat || d2.x * (P(s).y - P(t).y) - d2.y * (P(s).x - P(t).x) > 0) {
            current = next;
            RecordTriangle(current, tri);
        } else {
            // A valley: down the shared side to its lower end, then on from that vertex. A
            // point on two sides is at their shared vertex and goes on from there: down the
            // side it would cross a level row beside a fall that runs along a column. On a
            // sliver a point within a rounding of two sides may lie short of their corner,
            // and a corner above it is no way down.
            const int32_t corner = w.bits == 3 ? tri.b : w.bits == 6 ? tri.c : w.bits == 5 ? tri.a : 0;
            const bool atCorner = (corner == s || corner == t) && P(corner).z <= point.z + 1e-9;
            int32_t v = atCorner ? corner : P(t).z > P(s).z ? s : t;
            FlowPoint from = point;
            FlowPoint nudged;
            int32_t r = 0;
            for (;;) {
                const FlowPoint vp = At(v);
                path.vertices.push_back(vp);
                const double ax = vp.x - from.x, ay = vp.y - from.y, al = std::sqrt(ax * ax + ay * ay);
                dir = al > 0 ? Vec2{ax / al, ay / al} : Vec2{ax, ay};
                int32_t lowEnd = 0;
                r = ContinueFlowFromVertex(lists, v, nudged, &lowEnd);
                if (r == -1) {
                    counter += 100;
                    r = ContinueFlowByDirection(lists, v, dir, nudged);
                }
                if (r == kFlowDownEdge) {
                    if (marks[v] == mark) break;
                    marks[v] = mark;
                    from = vp;
                    v = lowEnd;
                    if (++counter > kFlowStepBudget) break;
                    continue;
                }
                break;
            }
            if (r == kFlowDownEdge) {
                path.end = counter > kFlowStepBudget ? FlowEnd::kStepBudget : FlowEnd::kRepeatedVertex;
                path.steps = counter;
                return;
            }
            if (r <= 0) {
                // No way on from a vertex of the border: the water leaves the TIN there.
                path.end = OnTinBorder(lists, v) ? FlowEnd::kBorder : FlowEnd::kPit;
                return;
            }
            if (marks[v] == mark) {
                path.end = FlowEnd::kRepeatedVertex;
                return;
            }
            marks[v] = mark;
            current = r;
            RecordTriangle(current, tri);
            point = nudged;
        }
        if (counter > kFlowStepBudget) {
            path.end = FlowEnd::kStepBudget;
            path.steps = counter;
            return;
        }
        if (!WalkFlowTriangle(tri, point, dir, w)) {
            path.end = FlowEnd::kLeftTriangle;
            path.steps = counter + 1;
            return;
        }
        counter += w.flat ? 101 : 1;
        path.steps = counter;
        if (w.travelled > 0) path.vertices.push_back(w.exit);
        point = w.exit;
    }
}
}  // namespace

std::vector<FlowPath> TraceFlowPaths(const std::vector<FlowPoint>& starts) {
    std::vector<FlowPath> paths(starts.size());
    if (starts.empty() || g_tinEdgeCount <= 0 || g_pointCount <= 0) {
        for (size_t k = 0; k < starts.size(); ++k) paths[k].start = starts[k];
        return paths;
    }
    VertexLists lists;
    lists.Build();
    // A mark per start point; 32 bits never wrap back to a mark in use.
    std::vector<uint32_t> marks(static_cast<size_t>(g_pointCount) + 1, 0);
    uint32_t mark = 0;
    for (size_t k = starts.size(); k-- > 0;) {
        paths[k].start = starts[k];
        TraceOne(lists, marks, ++mark, paths[k]);
    }
    return paths;
}

std::vector<FlowPoint> FlowGridPoints(const FlowPoint& a, const FlowPoint& b, int32_t n, int32_t m) {
    n = std::clamp(n, 0, 28);
    m = std::clamp(m, 0, 28);
    const FlowPoint c{b.x + (a.y - b.y), b.y - (a.x - b.x), 0.0};
    const double sx = (c.x - b.x) / (m + 1), sy = (c.y - b.y) / (m + 1);
    std::vector<FlowPoint> points;
    for (int32_t k = 0; k <= m + 1; ++k) {
        const double akx = a.x + k * sx, aky = a.y + k * sy, bkx = b.x + k * sx, bky = b.y + k * sy;
        for (int32_t i = 0; i <= n + 1; ++i) {
            FlowPoint p{(akx * (n + 1 - i) + bkx * i) / (n + 1), (aky * (n + 1 - i) + bky * i) / (n + 1), 0.0};
            if (LocateTinTriangle(p.x, p.y, &p.z) != 0) points.push_back(p);
        }
    }
    return points;
}

std::vector<FlowPoint> FlowArrowPoints(const std::vector<FlowPoint>& path, double interval,
                                       const std::function<double(const FlowPoint&, const FlowPoint&)>& room,
                                       std::vector<size_t>* segments) {
    std::vector<FlowPoint> arrows;
    if (segments) segments->clear();
    if (!(interval > 0)) return arrows;
    // The places are counted, k · interval with k whole, not summed: a sum stops growing
    // once the interval falls below its rounding. Below a femtometre per metre of path the
    // count would outrun the whole numbers a double holds; the heads touch long before.
    double pathLength = 0.0;
    for (size_t k = 1; k < path.size(); ++k)
        pathLength += std::hypot(path[k].x - path[k - 1].x, path[k].y - path[k - 1].y);
    interval = std::max(interval, 1e-15 * pathLength);
    double carried = 0.0;
    for (size_t k = 1; k < path.size(); ++k) {
        const FlowPoint &p = path[k - 1], &q = path[k];
        const double length = std::hypot(q.x - p.x, q.y - p.y);
        const double total = length + carried;
        const double pixels = room ? room(p, q) : kMostFlowArrows;
        if (length < 0.0001 || !(pixels > 0)) {
            carried = total;
            continue;
        }
        // The places on this segment: carried <= c < total. Those before carried fell on
        // segments that had no room for an arrow and are passed over.
        double first = std::max(1.0, std::ceil(carried / interval)), last = std::ceil(total / interval) - 1;
        while (first > 1 && (first - 1) * interval >= carried) --first;
        while (first * interval < carried) ++first;
        while (last > 0 && last * interval >= total) --last;
        while ((last + 1) * interval < total) ++last;
        if (last < first) {
            carried = total;
            continue;
        }
        const double fit = std::min(std::floor(pixels) + 1, kMostFlowArrows);
        const double stride = std::ceil((last - first + 1) / fit);
        for (double i = std::floor((last - first) / stride); i >= 0; --i) {
            const double f = ((last - i * stride) * interval - carried) / length;
            arrows.push_back(FlowPoint{p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), p.z + f * (q.z - p.z)});
            if (segments) segments->push_back(k);
        }
        carried = total - last * interval;
    }
    return arrows;
}

std::vector<FlowPoint> FlowAreaStartPoints(FlowSettings& s) {
    s.pointCount = std::clamp(s.pointCount, 2, 10);
    return FlowGridPoints(s.areaEnd, s.areaOrigin, s.pointCount - 2, s.pointCount - 2);
}

void UpdateFlowAreaCorners(FlowSettings& s) {
    const double r = s.rotation * kPi / 180.0, side = (s.pointCount - 1) * s.spacing;
    s.areaEnd.x = s.areaOrigin.x + side * std::sin(r);
    s.areaEnd.y = s.areaOrigin.y + side * std::cos(r);
    const double px = s.areaEnd.y - s.areaOrigin.y, py = -(s.areaEnd.x - s.areaOrigin.x);
    s.areaFarEnd = FlowPoint{s.areaEnd.x + px, s.areaEnd.y + py, s.areaEnd.z};
    s.areaFarOrigin = FlowPoint{s.areaOrigin.x + px, s.areaOrigin.y + py, s.areaOrigin.z};
}

void FlowAreaFromCorners(FlowSettings& s) {
    s.pointCount = std::clamp(s.pointCount, 2, 10);
    const double dx = s.areaEnd.x - s.areaOrigin.x, dy = s.areaEnd.y - s.areaOrigin.y;
    s.spacing = std::hypot(dx, dy) / (s.pointCount - 1);
    s.rotation = WrapDegrees360(std::atan2(dx, dy) * 180.0 / kPi);
    const double px = dy, py = -dx;
    s.areaFarEnd = FlowPoint{s.areaEnd.x + px, s.areaEnd.y + py, s.areaEnd.z};
    s.areaFarOrigin = FlowPoint{s.areaOrigin.x + px, s.areaOrigin.y + py, s.areaOrigin.z};
}

namespace {
const char* FlowFieldName(int control) {
    switch (control) {
        case flowctl::kOriginX: return "原点 X";
        case flowctl::kOriginY: return "原点 Y";
        case flowctl::kSpacing: return "間隔(m)";
        case flowctl::kPointCount: return "点数";
        case flowctl::kRotation: return "回転角度";
        case flowctl::kArrowInterval: return "矢印間隔(m)";
        default: return "";
    }
}
}  // namespace

bool FlowEditLeft(int control, const char* text) {
    FlowSettings& s = g_flowSettings;
    // A blank field is left as it was; any other text must be a number, or it is told.
    if (*FlowFieldName(control) == '\0' ||
        std::string_view(text).find_first_not_of(" \t") == std::string_view::npos)
        return false;
    double v = 0.0;
    int32_t count = 0;
    const bool read = control == flowctl::kPointCount ? ReadTypedInteger(text, FlowFieldName(control), &count)
                      : control == flowctl::kRotation ? ReadTypedDmsAngle(text, FlowFieldName(control), &v)
                                                      : ReadTypedNumber(text, FlowFieldName(control), &v);
    if (!read) return false;
    switch (control) {
        case flowctl::kOriginX:
        case flowctl::kOriginY:
        case flowctl::kSpacing: {
            double& field = control == flowctl::kOriginX ? s.areaOrigin.x
                            : control == flowctl::kOriginY ? s.areaOrigin.y
                                                           : s.spacing;
            if (control == flowctl::kSpacing && v <= 0.0) v = 1.0;
            const bool changed = std::fabs(v - field) >= 0.001;
            field = v;
            UpdateFlowAreaCorners(s);
            return changed;
        }
        case flowctl::kPointCount: {
            const int32_t n = std::clamp(count, 1, 10);
            const bool changed = n != s.pointCount;
            s.pointCount = n;
            return changed;
        }
        case flowctl::kRotation: {
            // Any number of turns: one fold would keep 800 as 440.
            const double r = WrapDegrees360(ConvertDegreesDms(v, 2));
            const bool changed = std::fabs(r - s.rotation) > 1e-9;
            s.rotation = r;
            UpdateFlowAreaCorners(s);
            return changed;
        }
        case flowctl::kArrowInterval: {
            v = std::max(v, 0.0);
            const bool changed = v != s.arrowInterval;
            s.arrowInterval = v;
            return changed;
        }
        default:
            return false;
    }
}

std::string FlowFieldText(int control) {
    const FlowSettings& s = g_flowSettings;
    switch (control) {
        // Leaving a field reads its text again: a finer value shows its own digits, or
        // passing through would round it (an origin near 1e6 losing its fourth decimal).
        case flowctl::kOriginX: return " " + FieldTextReadingBack(s.areaOrigin.x, 5, 3, 32);
        case flowctl::kOriginY: return " " + FieldTextReadingBack(s.areaOrigin.y, 5, 3, 32);
        case flowctl::kSpacing: return " " + FieldTextReadingBack(s.spacing, 5, 3, 32);
        case flowctl::kPointCount: return FormatString(" %d ", s.pointCount);
        case flowctl::kRotation: return FormatString(" %8.4f", ConvertDegreesDms(s.rotation, 1));
        case flowctl::kArrowInterval: return " " + FieldTextReadingBack(s.arrowInterval, 5, 3, 32);
        default: return std::string();
    }
}

void ResetFlowSettingsValues() { g_flowSettings = g_flowSettingsDefaults; }
