#include "tin_cgal_support.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include "../support/cgal_inside.h"

namespace tintest {

std::vector<Point> OutlinePolygon() {
    std::vector<Point> poly;
    for (int32_t i = 1; i <= g_outline.Count(); ++i) poly.push_back(MapPoint(g_outline[i]));
    return poly;
}

namespace {

using ExactFt = CGAL::Exact_predicates_exact_constructions_kernel::FT;
using ExactPoint = CGAL::Exact_predicates_exact_constructions_kernel::Point_2;

ExactPoint ExactMapPoint(int32_t p) { return ExactPoint(g_points[p].y, g_points[p].x); }

// Whether two points lie within the duplicate tolerance of each other in both X and Y,
// decided on the exact differences of their coordinates.
bool InDuplicateWindow(int32_t p, int32_t q) {
    const double t = std::fabs(g_dupTolerance);
    if (std::fabs(g_points[p].x - g_points[q].x) > 2 * t || std::fabs(g_points[p].y - g_points[q].y) > 2 * t)
        return false;
    const ExactFt tolerance(t);
    return CGAL::abs(ExactFt(g_points[p].x) - ExactFt(g_points[q].x)) <= tolerance &&
           CGAL::abs(ExactFt(g_points[p].y) - ExactFt(g_points[q].y)) <= tolerance;
}

bool InWindowOfAny(int32_t p, const std::vector<int32_t>& vertices) {
    for (int32_t v : vertices)
        if (InDuplicateWindow(p, v)) return true;
    return false;
}

}  // namespace

std::vector<int32_t> OutlineRing() {
    const double tolerance = std::fabs(g_dupTolerance);
    const ExactFt tolerance2 = ExactFt(tolerance) * ExactFt(tolerance);
    // An outline vertex lying inside a side is where two parts of the outline touch: the side
    // passes it.
    std::vector<int32_t> outline{0};
    {
        const int32_t given = g_outline.Count();
        for (int32_t i = 1; i <= given; ++i) {
            const int32_t a = g_outline[i], b = g_outline[i % given + 1];
            outline.push_back(a);
            const Kernel::Segment_2 side(MapPoint(a), MapPoint(b));
            std::vector<std::pair<ExactFt, int32_t>> on;
            for (int32_t j = 1; j <= given; ++j) {
                const Point v = MapPoint(g_outline[j]);
                if (v == side.source() || v == side.target() || !side.has_on(v)) continue;
                on.emplace_back((ExactMapPoint(g_outline[j]) - ExactMapPoint(a)) * (ExactMapPoint(b) - ExactMapPoint(a)),
                                g_outline[j]);
            }
            std::sort(on.begin(), on.end());
            for (size_t k = 0; k < on.size(); ++k)
                if (k == 0 || on[k].first != on[k - 1].first) outline.push_back(on[k].second);
        }
    }
    const int32_t n = static_cast<int32_t>(outline.size()) - 1;
    // A point kept off a side goes to the next nearest, and the ring is made again.
    std::set<std::pair<int32_t, int32_t>> keptOff;  // (point, side)
    std::vector<int32_t> ring;
    for (bool again = true; again;) {
        again = false;
        std::set<int32_t> taken;
        std::vector<int32_t> placed;  // the outline vertices, then the points set on sides
        for (int32_t i = 1; i <= n; ++i) {
            taken.insert(outline[i]);
            placed.push_back(outline[i]);
        }
        auto onSide = [&](int32_t p, int32_t a, int32_t b) {
            const CGAL::Exact_predicates_exact_constructions_kernel::Segment_2 side(ExactMapPoint(a), ExactMapPoint(b));
            return CGAL::squared_distance(side, ExactMapPoint(p)) <= tolerance2 && !InDuplicateWindow(p, a) &&
                   !InDuplicateWindow(p, b);
        };
        // A point on two sides goes to the nearer, on a tie to the first.
        std::map<int32_t, std::pair<ExactFt, int32_t>> nearest;
        std::map<int32_t, int32_t> sides;  // the sides a point may go to
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t a = outline[i], b = outline[i % n + 1];
            const CGAL::Bbox_2 box = Kernel::Segment_2(MapPoint(a), MapPoint(b)).bbox();
            for (int32_t p = 1; p <= g_pointCount; ++p) {
                const RandomPoint& pt = g_points[p];
                if (pt.invalid != 0 || pt.y < box.xmin() - 2 * tolerance || pt.y > box.xmax() + 2 * tolerance ||
                    pt.x < box.ymin() - 2 * tolerance || pt.x > box.ymax() + 2 * tolerance || taken.count(p) ||
                    keptOff.count({p, i}) || !onSide(p, a, b))
                    continue;
                ++sides[p];
                const CGAL::Exact_predicates_exact_constructions_kernel::Line_2 line(ExactMapPoint(a), ExactMapPoint(b));
                const ExactFt distance2 = CGAL::squared_distance(line, ExactMapPoint(p));
                const auto at = nearest.find(p);
                if (at == nearest.end() || distance2 < at->second.first) nearest[p] = {distance2, i};
            }
        }
        ring.clear();
        std::vector<size_t> sideStart(static_cast<size_t>(n) + 1, 0);
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t a = outline[i], b = outline[i % n + 1];
            sideStart[i] = ring.size();
            ring.push_back(a);
            const CGAL::Exact_predicates_exact_constructions_kernel::Segment_2 side(ExactMapPoint(a),
                                                                                 ExactMapPoint(b));
            const CGAL::Bbox_2 box = Kernel::Segment_2(MapPoint(a), MapPoint(b)).bbox();
            std::vector<std::pair<ExactFt, int32_t>> on;
            for (int32_t p = 1; p <= g_pointCount; ++p) {
                const RandomPoint& pt = g_points[p];
                if (pt.invalid != 0 || pt.y < box.xmin() - 2 * tolerance || pt.y > box.xmax() + 2 * tolerance ||
                    pt.x < box.ymin() - 2 * tolerance || pt.x > box.ymax() + 2 * tolerance || taken.count(p) ||
                    keptOff.count({p, i}) || (nearest.count(p) && nearest[p].second != i))
                    continue;
                // A point outside both ends' windows lies within the tolerance of the side only
                // where its foot falls inside the side.
                if (CGAL::squared_distance(side, ExactMapPoint(p)) <= tolerance2 && !InDuplicateWindow(p, a) &&
                    !InDuplicateWindow(p, b)) {
                    // In order along the side: by the foot of the point, not its distance from the
                    // start, which a point off the side a large tolerance puts out of that order.
                    on.emplace_back((ExactMapPoint(p) - side.source()) * (side.target() - side.source()), p);
                    taken.insert(p);
                }
            }
            std::sort(on.begin(), on.end());
            // The side bent through the points set on it meets no other side of the outline,
            // but at the ends it shares: a point that would take it across one stays off it.
            // The sides before this one are taken as bent already.
            using ExactSegment = CGAL::Exact_predicates_exact_constructions_kernel::Segment_2;
            std::vector<std::pair<int32_t, int32_t>> pieces;
            for (int32_t j = 1; j < i; ++j)
                for (size_t k = sideStart[j]; k < sideStart[j + 1]; ++k) pieces.emplace_back(ring[k], ring[k + 1]);
            for (int32_t j = i + 1; j <= n; ++j) pieces.emplace_back(outline[j], outline[j % n + 1]);
            auto meetsAnotherSide = [&](int32_t from, int32_t to) {
                const ExactSegment piece(ExactMapPoint(from), ExactMapPoint(to));
                for (const auto& [c, d] : pieces) {
                    const ExactSegment other(ExactMapPoint(c), ExactMapPoint(d));
                    const auto meet = CGAL::intersection(piece, other);
                    if (!meet) continue;
                    const ExactPoint* at = boost::get<ExactPoint>(&*meet);
                    if (at && (*at == ExactMapPoint(a) || *at == ExactMapPoint(b)) &&
                        (c == a || d == a || c == b || d == b))
                        continue;
                    return true;
                }
                return false;
            };
            // Nor may another side reach into the triangle the bend sweeps (a loop pinched at
            // an end, a notch whose tip touches the side): the ring would cross itself there.
            auto sweepsAnotherSide = [&](int32_t from, int32_t p) {
                using ExactKernel = CGAL::Exact_predicates_exact_constructions_kernel;
                const ExactKernel::Triangle_2 swept(ExactMapPoint(from), ExactMapPoint(p), ExactMapPoint(b));
                if (swept.is_degenerate()) return false;
                for (const auto& [c, d] : pieces) {
                    const ExactSegment other(ExactMapPoint(c), ExactMapPoint(d));
                    const auto meet = CGAL::intersection(other, swept);
                    if (!meet) continue;
                    ExactPoint middle;
                    if (const ExactPoint* at = boost::get<ExactPoint>(&*meet))
                        middle = *at;
                    else if (const ExactSegment* piece = boost::get<ExactSegment>(&*meet))
                        middle = CGAL::midpoint(piece->source(), piece->target());
                    else
                        return true;
                    if (swept.bounded_side(middle) == CGAL::ON_BOUNDED_SIDE) return true;
                }
                return false;
            };
            int32_t last = a;
            for (const auto& [key, p] : on) {
                if (InWindowOfAny(p, placed)) continue;
                if (meetsAnotherSide(last, p) || meetsAnotherSide(p, b) || sweepsAnotherSide(last, p)) {
                    keptOff.insert({p, i});
                    again = again || sides[p] > 1;
                    continue;
                }
                placed.push_back(p);
                ring.push_back(p);
                last = p;
            }
        }
    }
    return ring;
}

std::vector<Point> OutlineRingPolygon() {
    std::vector<Point> poly;
    for (int32_t p : OutlineRing()) poly.push_back(MapPoint(p));
    return poly;
}

std::vector<int32_t> PointsInsideByCgal() {
    const std::vector<int32_t> ring = OutlineRing();
    const std::set<int32_t> inRing(ring.begin(), ring.end());
    std::vector<Point> poly;
    for (int32_t p : ring) poly.push_back(MapPoint(p));
    std::vector<int32_t> inside;
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        // The outline's own vertices are corners of the TIN even when marked invalid.
        if (g_points[p].invalid != 0 && !inRing.count(p)) continue;
        // A ring vertex stands for the points in its duplicate window, wherever they lie.
        if (!inRing.count(p) && InWindowOfAny(p, ring)) continue;
        if ((g_points[p].flags & kPointFlagOutline) ||
            CGAL::bounded_side_2(poly.begin(), poly.end(), MapPoint(p), Kernel()) != CGAL::ON_UNBOUNDED_SIDE)
            inside.push_back(p);
    }
    return inside;
}

std::set<std::pair<int32_t, int32_t>> CgalOutlineEdges(const std::vector<int32_t>& points) {
    using Vb = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
    using Fb0 = CGAL::Constrained_triangulation_face_base_2<Kernel>;
    using Fb = CGAL::Triangulation_face_base_with_info_2<int, Kernel, Fb0>;
    using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
    using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
    std::vector<std::pair<Point, int32_t>> input;
    for (int32_t p : points) input.emplace_back(MapPoint(p), p);
    Cdt cdt;
    cdt.insert(input.begin(), input.end());
    std::map<int32_t, Cdt::Vertex_handle> handle;
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) handle[v->info()] = v;
    const std::vector<int32_t> ring = OutlineRing();
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i)
        cdt.insert_constraint(handle[ring[i]], handle[ring[(i + 1) % n]]);
    MarkConstraintDepths(cdt);  // odd depths lie inside the outline
    std::set<std::pair<int32_t, int32_t>> edges;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        if (f->info() % 2 != 1) continue;
        for (int k = 0; k < 3; ++k) edges.insert(Edge(f->vertex(k)->info(), f->vertex((k + 1) % 3)->info()));
    }
    return edges;
}

TinCheck CheckTin() {
    TinCheck c;
    std::set<std::pair<int32_t, int32_t>> edges;
    std::set<std::array<int32_t, 3>> triangles;
    auto addTriangle = [&](int32_t a, int32_t b, int32_t s) {
        std::array<int32_t, 3> t{a, b, s};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        if (triangles.insert(t).second) {
            ++c.triangles;
            c.area += std::fabs(CGAL::area(MapPoint(a), MapPoint(b), MapPoint(s)));
        }
    };
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (!edges.insert(Edge(r.a, r.b)).second) ++c.duplicateEdges;
        if (r.apexSearch == 0) {
            ++c.openRecords;
            continue;
        }
        const Point a = MapPoint(r.a), b = MapPoint(r.b), s = MapPoint(r.apexSearch);
        if (CGAL::orientation(a, b, s) != CGAL::LEFT_TURN) ++c.badTurns;
        addTriangle(r.a, r.b, r.apexSearch);
        if (r.apexBack > 0) {
            const Point back = MapPoint(r.apexBack);
            if (CGAL::orientation(b, a, back) != CGAL::LEFT_TURN) ++c.badTurns;
            addTriangle(r.b, r.a, r.apexBack);
            if (CGAL::side_of_oriented_circle(a, b, s, back) == CGAL::ON_POSITIVE_SIDE) ++c.notLocallyDelaunay;
        }
    }
    return c;
}

double OutlineArea() {
    const std::vector<Point> poly = OutlineRingPolygon();
    return std::fabs(CGAL::polygon_area_2(poly.begin(), poly.end(), Kernel()));
}

}  // namespace tintest
