/*
 * Builds CGAL reference answers for the hole tests, using the shared point, outline and TIN-record
 * state. CgalFacesOutsideHoles triangulates every point with the outline and hole rings as
 * constraints and keeps the faces marked as inside the outline and outside the holes.
 * CgalTrianglesInside sorts the TIN's triangles by where their centroid falls against one ring.
 */
#include "hole_test_support.h"

#include "../support/cgal_inside.h"
#include "tin_cgal_support.h"

namespace holetest {

std::set<Triangle> CgalFacesOutsideHoles(const std::vector<std::vector<int32_t>>& holes) {
    using Vb = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
    using Fb0 = CGAL::Constrained_triangulation_face_base_2<Kernel>;
    using Fb = CGAL::Triangulation_face_base_with_info_2<int, Kernel, Fb0>;
    using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
    using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
    std::vector<std::pair<Point, int32_t>> input;
    // Each vertex carries its 1-based point number, so faces can be reported in the TIN's
    // numbering.
    for (int32_t p = 1; p <= g_pointCount; ++p) input.emplace_back(MapPoint(p), p);
    Cdt cdt;
    cdt.insert(input.begin(), input.end());
    std::map<int32_t, Cdt::Vertex_handle> handle;
    // Constraints are given by point number, so this table turns them back into vertex handles.
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) handle[v->info()] = v;
    std::vector<std::vector<int32_t>> rings = holes;
    std::vector<int32_t> outline;
    for (int32_t i = 1; i <= g_outline.Count(); ++i) outline.push_back(g_outline[i]);
    rings.push_back(outline);
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i)
            cdt.insert_constraint(handle[ring[i]], handle[ring[(i + 1) % ring.size()]]);
    MarkConstraintDepths(cdt);  // odd: inside the outline and outside every hole
    std::set<Triangle> faces;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->info() % 2 == 1)
            faces.insert(SortedTriangle(f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()));
    return faces;
}

std::set<Triangle> CgalTrianglesInside(const std::vector<int32_t>& ring, std::set<Triangle>& band) {
    std::vector<Point> poly;
    for (int32_t p : ring) poly.push_back(MapPoint(p));
    // Holes and ground, both sides, so every TIN triangle is judged once.
    std::set<Triangle> all = Triangles(false, true);
    for (const Triangle& t : Triangles(true, true)) all.insert(t);
    std::set<Triangle> in;
    for (const Triangle& t : all) {
        const Point c = CGAL::centroid(MapPoint(t[0]), MapPoint(t[1]), MapPoint(t[2]));
        if (CGAL::bounded_side_2(poly.begin(), poly.end(), c, Kernel()) == CGAL::ON_BOUNDED_SIDE) {
            in.insert(t);
            continue;
        }
        // Boundary case: a squared distance of 1e-12 is 1e-6 m, so a centroid 5e-7 m from a side
        // (2.5e-13) lands in the band and not in the result.
        for (size_t i = 0; i < poly.size(); ++i)
            if (CGAL::squared_distance(
                    c, Kernel::Segment_2(poly[i], poly[(i + 1) % poly.size()])) <= 1e-12) {
                band.insert(t);
                break;
            }
    }
    return in;
}

}  // namespace holetest
