#include "model/holes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <set>
#include <unordered_set>
#include <vector>

#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/pick_reset.h"
#include "model/point_in_outline.h"
#include "model/terrain_data.h"
#include "view/projection.h"

namespace {
constexpr double kPolygonTolerance = 1e-6;

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// -|v| or |v|; the no-apex mark is no point and keeps its value.
int32_t Registered(int32_t v) { return v == kNoApex ? v : -Abs(v); }
int32_t Released(int32_t v) { return v == kNoApex ? v : Abs(v); }

void Register(TinEdge& r) {
    r.a = Registered(r.a);
    r.b = Registered(r.b);
    r.apexBack = Registered(r.apexBack);
    r.apexSearch = Registered(r.apexSearch);
}

void Release(TinEdge& r) {
    r.a = Released(r.a);
    r.b = Released(r.b);
    r.apexBack = Released(r.apexBack);
    r.apexSearch = Released(r.apexSearch);
}

bool IsPoint(int32_t i) { return i >= 1 && i <= g_pointCount; }

int32_t ClassOf(int32_t v) {
    const int32_t p = Abs(v);
    return IsPoint(p) ? SurfaceClassOfName(g_points[p].name) : kSurfaceCurrent;
}

// Hidden byte of a record's point, 0 for what is no point.
int8_t HiddenOf(int32_t v) {
    if (v == kNoApex) return 0;
    const int32_t p = Abs(v);
    return IsPoint(p) ? g_points[p].hidden : 0;
}

// The polygon of g_pickList2 as coordinate arrays of n+1 entries (the last repeating the
// first), and the hidden bytes: 1 inside, 3 on the vertices, 0 elsewhere; into `near` when
// given, the points inside that may lie within the tolerance of a side. False when the
// polygon cannot be used.
bool PreparePolygon(int32_t n, std::vector<double>& xs, std::vector<double>& ys,
                    std::vector<int32_t>* near = nullptr) {
    if (n < 3 || n > kIndexListMaxVertices || !g_points) return false;
    IndexList& polygon = g_pickList2;
    for (int32_t i = 1; i <= n; ++i)
        if (!IsPoint(polygon[i])) return false;
    polygon[0] = n;
    polygon[n + 1] = polygon[1];
    xs.resize(n + 1);
    ys.resize(n + 1);
    for (int32_t i = 0; i <= n; ++i) {
        xs[i] = g_points[polygon[i + 1]].x;
        ys[i] = g_points[polygon[i + 1]].y;
    }
    MarkPointsInPolygonRaster(polygon, 1, near);
    for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].hidden = WritePoints()[p].hidden == 0 ? 1 : 0;
    for (int32_t i = 1; i <= n; ++i) WritePoints()[polygon[i]].hidden = 3;
    // The hidden bytes are the view's too: the next pick projects again.
    InvalidateProjection();
    return true;
}

// Whether (x, y) lies within the tolerance of side i (xs[i], ys[i])-(xs[i+1], ys[i+1]).
bool NearSide(const std::vector<double>& xs, const std::vector<double>& ys, size_t i, double x, double y,
              double tolerance = kPolygonTolerance) {
    const double dx = xs[i + 1] - xs[i], dy = ys[i + 1] - ys[i], length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((x - xs[i]) * dx + (y - ys[i]) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(xs[i] + t * dx - x, ys[i] + t * dy - y) <= tolerance;
}

// Within the tolerance of a side (a side's midpoint, rounded, is on it), else inside by
// the exact crossing test in either orientation: an angle sum loses its way for a point a
// millimetre from two vertices, as a midpoint of a short line or a centroid of a small
// triangle is.
bool InsideExactly(const std::vector<double>& xs, const std::vector<double>& ys, double x, double y) {
    const size_t n = xs.size();
    if (n < 4) return false;
    std::vector<double> segments;
    segments.reserve(4 * (n - 1));
    for (size_t i = 0; i + 1 < n; ++i) segments.insert(segments.end(), {ys[i], xs[i], ys[i + 1], xs[i + 1]});
    return InsidePolygonEitherWay(segments.data(), x, y, static_cast<int32_t>(n - 1));
}

bool InsideOrOn(const std::vector<double>& xs, const std::vector<double>& ys, double x, double y,
                double tolerance = kPolygonTolerance) {
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        if (NearSide(xs, ys, i, x, y, tolerance)) return true;
    return InsideExactly(xs, ys, x, y);
}

bool InOrVertex(int8_t h) { return h == 1 || h == 3; }

// The hidden bytes of PreparePolygon, but a point inside only by lying within the tolerance
// of a side (a twin of a vertex, a point a hair beside a side) counts as on the polygon, as
// its vertices do: a line from it to a vertex, or to another such point, may run outside.
// Only the points the raster left near the polygon are looked at, each once.
class PolygonPlaces {
public:
    PolygonPlaces(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<int32_t>& near)
        : m_xs(xs), m_ys(ys) {
        for (int32_t p : near) m_on.emplace(p, -1);
    }
    int8_t Of(int32_t v) {
        const int8_t h = HiddenOf(v);
        if (h != 1) return h;
        const auto at = m_on.find(Abs(v));
        if (at == m_on.end()) return 1;
        if (at->second < 0) {
            const RandomPoint& pt = g_points[at->first];
            at->second = 0;
            for (size_t i = 0; i + 1 < m_xs.size() && !at->second; ++i)
                at->second = NearSide(m_xs, m_ys, i, pt.x, pt.y);
            // The inside test takes a point beyond a vertex, within the tolerance of the line of
            // a side ending there, for one on the polygon though it lies farther from the vertex:
            // outside, it is on the polygon, never inside, or a triangle beyond would be taken.
            if (!at->second) at->second = !InsideOrOn(m_xs, m_ys, pt.x, pt.y);
        }
        return at->second ? 3 : 1;
    }

private:
    const std::vector<double>& m_xs;
    const std::vector<double>& m_ys;
    std::unordered_map<int32_t, int8_t> m_on;  // -1 until decided
};

// Whether the search-side triangle of a record whose corners are all inside or on the
// polygon lies inside: a corner inside says so, else the centroid decides, within only what
// rounding the centroid may have moved it. The tolerance of a side would take a sliver
// outside, between two sides a few micrometres apart, whose centroid lies within it.
bool SearchTriangleInside(PolygonPlaces& places, const std::vector<double>& xs, const std::vector<double>& ys,
                          const TinEdge& r) {
    if (places.Of(r.a) == 1 || places.Of(r.b) == 1 || places.Of(r.apexSearch) == 1) return true;
    const RandomPoint& pa = g_points[Abs(r.a)];
    const RandomPoint& pb = g_points[Abs(r.b)];
    const RandomPoint& ps = g_points[Abs(r.apexSearch)];
    double size = 0;
    for (const RandomPoint* p : {&pa, &pb, &ps}) size = std::max({size, std::fabs(p->x), std::fabs(p->y)});
    const double rounding = 16 * std::numeric_limits<double>::epsilon() * size;
    return InsideOrOn(xs, ys, (pa.x + pb.x + ps.x) / 3.0, (pa.y + pb.y + ps.y) / 3.0, rounding);
}

// The triangle kind's test of a record's search-side triangle.
bool TriangleTaken(PolygonPlaces& places, const std::vector<double>& xs, const std::vector<double>& ys,
                   const TinEdge& r) {
    return InOrVertex(HiddenOf(r.a)) && InOrVertex(HiddenOf(r.b)) && InOrVertex(HiddenOf(r.apexSearch)) &&
           SearchTriangleInside(places, xs, ys, r);
}

// Registers or releases the records whose search-side triangle `changes` tells, and leaves
// the verdict of `taken` in flag bit 0x10 of |A|.
template <class Taken, class Changes>
void MarkTakenRecords(int32_t mode, Taken taken, Changes changes) {
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        const int32_t a = Abs(r.a);
        const bool take = taken(r);
        if (take && changes(r)) {
            if (mode == 0)
                Register(r);
            else
                Release(r);
        }
        if (IsPoint(a)) {
            if (take)
                WritePoints()[a].flags |= kPointFlagRectSelected;
            else
                WritePoints()[a].flags &= static_cast<uint8_t>(~kPointFlagRectSelected);
        }
    }
}

// Where the direction from v towards w lies turning clockwise on the map from the direction
// towards u: 0 within half a turn, 1 exactly opposite, 2 beyond, 3 along it (a full turn).
int32_t ClockwiseHalf(int32_t v, int32_t u, int32_t w) {
    const RandomPoint &pv = g_points[v], &pu = g_points[u], &pw = g_points[w];
    const int turn = OrientSign(pv.y, pv.x, pu.y, pu.x, pw.y, pw.x);
    if (turn != 0) return turn < 0 ? 0 : 2;
    return (pw.x - pv.x) * (pu.x - pv.x) + (pw.y - pv.y) * (pu.y - pv.y) > 0 ? 3 : 1;
}

// Whether the direction from v towards w1 comes before the one towards w2 turning clockwise
// from the direction towards u.
bool ClockwiseBefore(int32_t v, int32_t u, int32_t w1, int32_t w2) {
    const int32_t h1 = ClockwiseHalf(v, u, w1), h2 = ClockwiseHalf(v, u, w2);
    if (h1 != h2) return h1 < h2;
    const RandomPoint &pv = g_points[v], &p1 = g_points[w1], &p2 = g_points[w2];
    return OrientSign(pv.y, pv.x, p1.y, p1.x, p2.y, p2.x) < 0;
}

// The search-side triangle of a record, whichever corner it is named from.
TriangleCorners TriangleKey(const TinEdge& r) { return SortedCorners(r.a, r.b, r.apexSearch); }
}  // namespace

TriangleCorners SortedCorners(int32_t a, int32_t b, int32_t c) {
    TriangleCorners t{Abs(a), Abs(b), Abs(c)};
    std::sort(t.begin(), t.end());
    return t;
}

std::set<TriangleCorners> HoleTriangles() {
    std::set<TriangleCorners> holes;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
        if (IsHoleRecord(g_tinEdges[i]) && g_tinEdges[i].apexSearch != kNoApex)
            holes.insert(TriangleKey(g_tinEdges[i]));
    return holes;
}

int32_t SurfaceClassOfName(const char* name) {
    if (name[0] != '_') return kSurfaceCurrent;
    switch (name[1]) {
        case 'C':
            return kSurfacePlanC;
        case 'F':
            return kSurfacePlanF;
        case 'N':
            return kSurfaceSlope;
        case 'W':
            return kSurfaceWater;
        case 'H':
            return kSurfaceBuilding;
        default:
            return kSurfaceCurrent;
    }
}

int32_t TriangleSurfaceOf(int32_t classA, int32_t classB, int32_t classS) {
    const int32_t c[3] = {classA, classB, classS};
    auto any = [&c](int32_t k) { return c[0] == k || c[1] == k || c[2] == k; };
    if (c[0] == kSurfacePlanF && c[1] == kSurfacePlanF && c[2] == kSurfacePlanF) return kTrianglePlan;
    if (any(kSurfaceCurrent)) return kTriangleCurrent;
    if (any(kSurfacePlanC)) return kTrianglePlan;
    if (any(kSurfaceBuilding)) return kTriangleBuilding;
    if (any(kSurfaceWater)) return kTriangleWater;
    return kTriangleSlope;
}

void MarkHoleTriangles(int32_t current, int32_t plan, int32_t slope, int32_t water,
                       int32_t building, int32_t mode) {
    if (!g_tinEdges || !g_points) return;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        int32_t selected = 0;
        switch (TriangleSurfaceOf(ClassOf(r.a), ClassOf(r.b), ClassOf(r.apexSearch))) {
            case kTriangleCurrent:
                selected = current;
                break;
            case kTrianglePlan:
                selected = plan;
                break;
            case kTriangleSlope:
                selected = slope;
                break;
            case kTriangleWater:
                selected = water;
                break;
            default:
                selected = building;
                break;
        }
        if (selected == 0) continue;
        if (mode == 1)
            Register(r);
        else
            Release(r);
    }
}

void MarkEdgePointsInPolygon(int32_t n, int32_t mode) {
    std::vector<double> xs, ys;
    std::vector<int32_t> near;
    if (!PreparePolygon(n, xs, ys, &near)) return;
    PolygonPlaces places(xs, ys, near);
    auto lineTaken = [&](int32_t p, int32_t q) {
        if (!InOrVertex(HiddenOf(p)) || !InOrVertex(HiddenOf(q))) return false;
        const int8_t a = places.Of(p), b = places.Of(q);
        if (a == 1 || b == 1) return true;
        const RandomPoint& pa = g_points[Abs(p)];
        const RandomPoint& pb = g_points[Abs(q)];
        return InsideOrOn(xs, ys, 0.5 * (pa.x + pb.x), 0.5 * (pa.y + pb.y));
    };
    // The lines are taken, but the hole form belongs to a record's search-side triangle: it
    // changes where all three lines of that triangle are taken. A line on the polygon whose
    // record faces the triangle outside would otherwise make that triangle half a hole. A
    // triangle with every corner on the polygon may have all three lines on it and still lie
    // outside, where the polygon runs back along itself past twins: its centroid decides.
    // A release takes every triangle the triangle kind would have registered, so that it
    // undoes either kind's registration on the same polygon.
    MarkTakenRecords(
        mode, [&](const TinEdge& r) { return lineTaken(r.a, r.b); },
        [&](const TinEdge& r) {
            if (r.apexSearch == kNoApex) return false;
            if (mode == 1) return TriangleTaken(places, xs, ys, r);
            return lineTaken(r.b, r.apexSearch) && lineTaken(r.apexSearch, r.a) &&
                   SearchTriangleInside(places, xs, ys, r);
        });
}

void MarkTrianglePointsInPolygon(int32_t n, int32_t mode) {
    std::vector<double> xs, ys;
    std::vector<int32_t> near;
    if (!PreparePolygon(n, xs, ys, &near)) return;
    PolygonPlaces places(xs, ys, near);
    auto taken = [&](const TinEdge& r) { return TriangleTaken(places, xs, ys, r); };
    MarkTakenRecords(mode, taken, taken);
}

void CutTinInsideHole(int32_t n) {
    std::vector<double> xs, ys;
    if (!PreparePolygon(n, xs, ys) || !g_tinEdges) return;
    // Whole triangles go, those whose centroid lies inside the polygon or on it. Along TIN
    // lines that is exactly the triangles inside; a polygon across triangles cuts along the
    // lines of the triangles it takes, so every record around the opening agrees on it.
    std::set<TriangleCorners> seen, gone;
    auto consider = [&](int32_t a, int32_t b, int32_t c) {
        const TriangleCorners t = SortedCorners(a, b, c);
        if (!seen.insert(t).second) return;
        const RandomPoint &pa = g_points[t[0]], &pb = g_points[t[1]], &pc = g_points[t[2]];
        if (InsideOrOn(xs, ys, (pa.x + pb.x + pc.x) / 3.0, (pa.y + pb.y + pc.y) / 3.0)) gone.insert(t);
    };
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (!IsPoint(Abs(r.a)) || !IsPoint(Abs(r.b))) continue;
        if (IsPoint(Abs(r.apexSearch))) consider(r.a, r.b, r.apexSearch);
        if (r.apexBack != kNoApex && IsPoint(Abs(r.apexBack))) consider(r.a, r.b, r.apexBack);
    }
    RemoveTriangles(gone);
    ClearPicks();
}

void RemoveTriangles(const std::set<TriangleCorners>& gone) {
    if (gone.empty() || !g_tinEdges) return;
    const std::set<TriangleCorners> holes = HoleTriangles();
    int32_t kept = 0;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge r = g_tinEdges[i];
        const bool hasBack = r.apexBack != kNoApex && IsPoint(Abs(r.apexBack));
        const bool searchGone = gone.count(TriangleKey(r)) != 0;
        const bool backGone = hasBack && gone.count(SortedCorners(r.a, r.b, r.apexBack)) != 0;
        if (searchGone && (!hasBack || backGone)) continue;
        if (searchGone)
            r = TurnedToBackSide(r, holes);
        else if (backGone)
            r.apexBack = kNoApex;
        WriteTinEdges()[++kept] = r;
    }
    g_tinEdgeCount = kept;
    SetTinEndRecord();
}

void ApplyHolePolygon(int32_t kind, int32_t n) {
    switch (kind) {
        case kHoleContour:
            MarkEdgePointsInPolygon(n, 0);
            break;
        case kHoleAreaVolume:
            MarkTrianglePointsInPolygon(n, 0);
            break;
        case kHoleCutTin:
            CutTinInsideHole(n);
            break;
        default:
            break;
    }
}

int32_t SetHoleSignOfMarkedEdges(int32_t mode) {
    if (!g_tinEdges || !g_points) return 0;
    auto marked = [](int32_t v) {
        const int32_t p = Abs(v);
        return IsPoint(p) && (g_points[p].flags & kPointFlagRectSelected) != 0;
    };
    int32_t registered = 0;
    std::vector<TinEdge> copied;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        if (!marked(r.a) || !marked(r.b)) continue;
        // The hole form belongs to the search-side triangle: a line of the selection whose
        // triangle reaches out of it changes nothing, or that triangle would be half a hole.
        // The partial rebuild (mode 2) puts back what lies outside its ring itself.
        const bool whole = mode == 2 || (r.apexSearch != kNoApex && marked(r.apexSearch));
        if (mode == 1) {
            if (whole) Release(r);
            continue;
        }
        if (whole) Register(r);
        ++registered;
        if (mode == 2)
            copied.push_back(TinEdge{Abs(r.a), Abs(r.b), r.apexBack == kNoApex ? kNoApex : Abs(r.apexBack),
                                     Abs(r.apexSearch), 0});
    }
    if (mode != 2) return registered;

    // A boundary record has exactly one apex that is an end point of the region's records.
    std::unordered_set<int32_t> ends;
    for (const TinEdge& r : copied) {
        ends.insert(r.a);
        ends.insert(r.b);
    }
    // Each boundary line runs with the region on its left: its search side, or turned round.
    struct Side {
        int32_t from, to;
    };
    std::vector<Side> boundary;
    for (const TinEdge& r : copied) {
        const bool back = r.apexBack != kNoApex && ends.count(r.apexBack) != 0;
        const bool search = ends.count(r.apexSearch) != 0;
        if (back != search) boundary.push_back(search ? Side{r.a, r.b} : Side{r.b, r.a});
    }

    ClearPicks();
    IndexList& list = g_pickList2;
    if (boundary.size() <= 2) return registered;

    // Boundary sides by the point they leave, in record order.
    std::unordered_map<int32_t, std::vector<int32_t>> leaving;
    for (int32_t k = 0; k < static_cast<int32_t>(boundary.size()); ++k) leaving[boundary[k].from].push_back(k);
    std::vector<bool> used(boundary.size(), false);
    const int32_t start = boundary[0].from;
    int32_t count = 0;
    auto append = [&](int32_t p) {
        list[++count] = p;
        list[count + 1] = start;
        WritePoints()[p].flags |= kPointFlagPickList2;
    };
    append(start);
    append(boundary[0].to);
    used[0] = true;
    // Where parts of the region meet at one point, the side next clockwise from the way back
    // keeps to the part the ring is in: the ring passes no point twice, which the rebuild
    // inside it could not take. Each step takes a side not yet in the ring, so the walk ends.
    while (true) {
        const int32_t last = list[count], previous = list[count - 1];
        int32_t next = -1;
        for (int32_t k : leaving[last]) {
            if (used[k]) continue;
            if (next < 0 || ClockwiseBefore(last, previous, boundary[k].to, boundary[next].to)) next = k;
        }
        if (next < 0 || count >= kIndexListMaxVertices) {
            count = 0;
            break;
        }
        used[next] = true;
        if (boundary[next].to == start) break;
        append(boundary[next].to);
    }
    list[0] = count;
    if (count == 0) {
        ClearPicks();
        return registered;
    }
    list[count + 1] = start;
    list[count + 2] = 0;
    return registered;
}

TinEdge TurnedToBackSide(const TinEdge& r, const std::set<TriangleCorners>& holes) {
    const bool marked = IsLineMark(r);
    TinEdge turned = FacingBackSide(r);
    Release(turned);
    if (holes.count(TriangleKey(turned))) {
        Register(turned);
    } else if (marked) {
        turned.a = -turned.a;
        turned.b = -turned.b;
    }
    return turned;
}

void SetHoleTriangles(const std::set<TriangleCorners>& holes) {
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        const bool hole = r.apexSearch != kNoApex && holes.count(TriangleKey(r)) != 0;
        if (hole && !IsHoleRecord(r)) Register(r);
        if (!hole && IsHoleRecord(r)) Release(r);
    }
}

void ReleaseAllHoleMarks() {
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) Release(WriteTinEdges()[i]);
    g_holesInverted = 0;
}

void InvertHoleMarks() {
    // By the record's form, not sign by sign: a flip or watershed mark on the end points
    // would otherwise turn into a form that is neither hole nor ground.
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        if (IsHoleRecord(r))
            Release(r);
        else
            Register(r);
    }
    g_holesInverted = g_holesInverted == 0 ? 1 : 0;
}
