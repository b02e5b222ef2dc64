#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_with_holes_2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "model/terrain_data.h"
#include "volume/cell_clip.h"
#include "volume/mesh_data.h"
#include "volume/outline_crossings.h"
#include "mesh_test_support.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "volume_test_support.h"

namespace {

using meshtest::Vertex;

class CellClip : public ::testing::Test {
protected:
    void SetUp() override { InitDataModel(); }
    void TearDown() override { ReleaseDataModel(); }
};

struct Clip {
    int32_t result = 0;
    int32_t count = 0;
    double xs[kCellPolygonCapacity], ys[kCellPolygonCapacity], zs[kCellPolygonCapacity],
        planZs[kCellPolygonCapacity];
    double area = 0;
    std::vector<std::pair<double, double>> Points() const {
        std::vector<std::pair<double, double>> p;
        for (int32_t i = 0; i < count; ++i) p.emplace_back(xs[i], ys[i]);
        return p;
    }
};

Clip ClipOutline(int32_t c, int32_t r) {
    Clip k;
    k.result = ClipCellByOutline(MeshNodeNumber(c, r), MeshNodeNumber(c + 1, r),
                                 MeshNodeNumber(c + 1, r + 1), MeshNodeNumber(c, r + 1), &k.count,
                                 k.xs, k.ys, k.zs, k.planZs, &k.area);
    return k;
}

Clip ClipPlan(int32_t c, int32_t r) {
    Clip k;
    k.result = ClipCellByPlanLines(MeshNodeNumber(c, r), MeshNodeNumber(c + 1, r),
                                   MeshNodeNumber(c + 1, r + 1), MeshNodeNumber(c, r + 1), &k.count,
                                   k.xs, k.ys, k.zs, k.planZs, &k.area);
    return k;
}

std::vector<Vertex> Reversed(std::vector<Vertex> p) {
    std::reverse(p.begin(), p.end());
    return p;
}

std::vector<Vertex> StartingAt(std::vector<Vertex> p, size_t first) {
    std::rotate(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(first), p.end());
    return p;
}

auto Flat = [](double, double) { return 10.0; };

TEST_F(CellClip, FourValidCornersAndNoCrossingsCountWholeWithoutReadingTheList) {
    meshtest::MakeMesh(0, 0, 40, 40, 20, 20, Flat);
    g_outlineCrossingCount = 1;  // one entry, but no block: it must not be read
    EXPECT_EQ(ClipOutline(1, 1).result, kCellWhole);
    g_outlineCrossingCount = 0;
    EXPECT_EQ(ClipOutline(2, 2).result, kCellWhole);
    EXPECT_EQ(ClipOutline(1, 1).count, 0);
}

// A notch of the outline through side 1 (X 5..15 at Y = 0, reaching Y = 5): the four
// entries, then corners 2, 3, 4, 1, whichever way the outline runs and wherever its first
// vertex lies (the notch's inner vertex first splits the run at the list's end).
TEST_F(CellClip, NotchThroughOneSideGivesItsEntriesThenTheCorners) {
    const std::vector<Vertex> outline = {{-10, -10, 0}, {5, -10, 0}, {5, 5, 0}, {15, 5, 0},
                                         {15, -10, 0}, {50, -10, 0}, {50, 50, 0}, {-10, 50, 0}};
    const std::vector<std::vector<Vertex>> ways = {outline, Reversed(outline), StartingAt(outline, 3),
                                                   StartingAt(Reversed(outline), 4)};
    const std::vector<std::pair<double, double>> expected = {{5, 0}, {5, 5}, {15, 5}, {15, 0},
                                                             {20, 0}, {20, 20}, {0, 20}, {0, 0}};
    for (size_t w = 0; w < ways.size(); ++w) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, 40, 40, 20, 20, Flat);
        meshtest::SetOutline(ways[w]);
        const Clip k = ClipOutline(1, 1);
        ASSERT_EQ(k.result, kCellPolygon) << w;
        EXPECT_EQ(k.Points(), expected) << w;
        EXPECT_DOUBLE_EQ(k.xs[k.count], 5) << "first vertex repeated";
        EXPECT_DOUBLE_EQ(k.area, 400 - 50) << w;
    }
}

// Corner 3 cut off by the segment X + Y = 35 (crossings (20, 15) on side 2 and (15, 20) on
// side 3): a pentagon, its order following the outline's direction.
TEST_F(CellClip, CornerCutOffGivesThePentagonInOutlineOrder) {
    const std::vector<Vertex> outline = {{-10, -10, 1}, {30, -10, 1}, {30, 5, 1}, {5, 30, 6}, {-10, 30, 6}};
    struct Case {
        std::vector<Vertex> way;
        std::vector<std::pair<double, double>> polygon;
    } const cases[] = {
        {outline, {{20, 0}, {20, 15}, {15, 20}, {0, 20}, {0, 0}}},
        {Reversed(outline), {{0, 20}, {15, 20}, {20, 15}, {20, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, 40, 40, 20, 20, Flat);
        meshtest::SetOutline(c.way);
        const Clip k = ClipOutline(1, 1);
        ASSERT_EQ(k.result, kCellPolygon);
        EXPECT_EQ(k.Points(), c.polygon);
        EXPECT_DOUBLE_EQ(k.area, 400 - 12.5);
        // Entries bring the outline's elevation at the crossing, corners their node's.
        for (int32_t i = 0; i < k.count; ++i) {
            const double want = k.xs[i] == 20 && k.ys[i] == 15 ? 3 : k.xs[i] == 15 && k.ys[i] == 20 ? 4 : 10;
            EXPECT_NEAR(k.zs[i], want, 1e-12) << i;
        }
    }
}

TEST_F(CellClip, CellsWithoutEnoughOfTheSurfaceDoNotCount) {
    meshtest::MakeMesh(0, 0, 40, 40, 20, 20, Flat);
    // One valid corner and one crossing.
    ASSERT_EQ(GrowOutlineCrossingBlock(4), 0);
    OutlineCrossing e{};
    e.x = 10;
    e.column = -1;
    e.row = 1;
    OutlineCrossing far{};
    far.x = 100;
    g_outlineCrossings.Data()[1] = e;
    g_outlineCrossings.Data()[2] = far;
    g_outlineCrossingCount = 2;
    for (int32_t i = 1; i <= g_meshNodeCount; ++i) g_meshNodes.Data()[i].valid = 0;
    g_meshNodes.Data()[MeshNodeNumber(1, 1)].valid = 1;
    EXPECT_EQ(ClipOutline(1, 1).result, kCellNone);
    // Two valid corners on one side and no entry: a segment, not a polygon.
    g_meshNodes.Data()[MeshNodeNumber(2, 1)].valid = 1;
    EXPECT_EQ(ClipOutline(1, 2).result, kCellNone);
}

TEST_F(CellClip, MissingNodesOrListAreRefusedNotCountedAsEmpty) {
    meshtest::MakeMesh(0, 0, 40, 40, 20, 20, Flat);
    Clip k;
    const int32_t beyond = g_meshNodes.Size();
    EXPECT_EQ(ClipCellByOutline(1, 2, beyond, 4, &k.count, k.xs, k.ys, k.zs, k.planZs, &k.area), kCellRefused);
    g_outlineCrossingCount = 5;  // a count the (absent) block does not hold
    g_meshNodes.Data()[1].valid = 0;
    EXPECT_EQ(ClipOutline(1, 1).result, kCellRefused);
}

// A notch of n vertices inside the cell: n + 2 entries and 4 corners. The lists hold 511
// vertices and the repeated first one; one more is refused, not written past the lists.
TEST_F(CellClip, PolygonsBeyondTheListsAreRefused) {
    struct Case {
        int inner;
        int32_t result, count;
    } const cases[] = {{505, kCellPolygon, 511}, {506, kCellRefused, 0}, {2000, kCellRefused, 0}};
    for (const Case& c : cases) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, 40, 40, 20, 20, Flat);
        std::vector<Vertex> outline = {{-10, -10, 0}, {1, -10, 0}};
        for (int i = 0; i < c.inner; ++i) outline.push_back({1 + 18.0 * i / (c.inner - 1), i % 2 ? 2.0 : 1.0, 0});
        for (Vertex v : std::vector<Vertex>{{19, -10, 0}, {50, -10, 0}, {50, 50, 0}, {-10, 50, 0}}) outline.push_back(v);
        meshtest::SetOutline(outline);
        const Clip k = ClipOutline(1, 1);
        EXPECT_EQ(k.result, c.result) << c.inner;
        EXPECT_EQ(k.count, c.count) << c.inner;
    }
}

TEST_F(CellClip, VerticesOnAPlanCrossingTakeItsElevation) {
    struct Case {
        double dx;
        double planZ;  // else the crossing's own, 3 on the current outline
    } const cases[] = {{0, 99}, {0.0009, 99}, {0.001, 3}, {-0.0011, 3}};
    for (const Case& c : cases) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, 40, 40, 20, 20, Flat);
        meshtest::SetOutline({{-10, -10, 1}, {30, -10, 1}, {30, 5, 1}, {5, 30, 6}, {-10, 30, 6}});
        ASSERT_EQ(GrowPlanCrossingBlock(3), 0);
        OutlineCrossing p{};
        p.x = 20 + c.dx;
        p.y = 15;
        p.z = 99;
        g_planCrossings.Data()[1] = p;
        g_planCrossingCount = 1;
        const Clip k = ClipOutline(1, 1);
        ASSERT_EQ(k.result, kCellPolygon);
        ASSERT_EQ(k.xs[1], 20);
        ASSERT_EQ(k.ys[1], 15);
        EXPECT_NEAR(k.planZs[1], c.planZ, 1e-12) << c.dx;
    }
}

// Plan crossings of a mesh finer than 2 mm lie within the tolerance of one outline vertex
// by the several: the vertex takes the nearest one's elevation (the last of equals), in
// whatever order the list holds them. Witness: the offsets the crossings were laid at.
TEST_F(CellClip, VerticesBetweenSeveralPlanCrossingsTakeTheNearest) {
    struct Case {
        std::vector<std::pair<double, double>> crossings;  // x offset from the vertex, z
        double planZ;
    };
    std::vector<Case> cases = {
        {{{0.0002, 99}, {-0.0009, 55}}, 99},
        {{{0.0009, 55}, {0.0002, 99}}, 99},
        {{{0, 99}, {0.0009999, 55}}, 99},
        {{{0.0005, 55}, {-0.0005, 99}}, 99},
        {{{-0.0004, 77}, {0.0001, 99}, {0.0007, 55}, {0.0011, 33}}, 99},
    };
    // Drawn: two to five crossings a pitch of a hair to 2 mm apart around the vertex.
    std::mt19937_64 rng(99521);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t drawn = testsupport::RandomCaseCount(40);
    for (int32_t n = 0; n < drawn; ++n) {
        const double pitch = std::max(1e-6, 0.002 * unit(rng));
        const double start = -pitch * unit(rng) - pitch * static_cast<double>(rng() % 3);
        const int32_t count = 2 + static_cast<int32_t>(rng() % 4);
        Case c{{}, 0};
        double best = 1;
        // The offsets as laid at x = 20.
        const auto laid = [](double dx) { return std::fabs((20 + dx) - 20); };
        for (int32_t k = 0; k < count; ++k) {
            const double dx = start + k * pitch;
            c.crossings.push_back({dx, 10.0 + k});
            if (laid(dx) < 0.001) best = std::min(best, laid(dx));
        }
        if (best >= 0.001) continue;  // none near: covered above
        std::shuffle(c.crossings.begin(), c.crossings.end(), rng);
        // Equals keep the later one in the list.
        for (const auto& [dx, z] : c.crossings)
            if (laid(dx) == best) c.planZ = z;
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, 40, 40, 20, 20, Flat);
        meshtest::SetOutline({{-10, -10, 1}, {30, -10, 1}, {30, 5, 1}, {5, 30, 6}, {-10, 30, 6}});
        ASSERT_EQ(GrowPlanCrossingBlock(static_cast<int32_t>(c.crossings.size()) + 2), 0);
        int32_t k = 0;
        for (const auto& [dx, z] : c.crossings) {
            OutlineCrossing p{};
            p.x = 20 + dx;
            p.y = 15;
            p.z = z;
            g_planCrossings.Data()[++k] = p;
        }
        g_planCrossingCount = k;
        const Clip clip = ClipOutline(1, 1);
        ASSERT_EQ(clip.result, kCellPolygon);
        ASSERT_EQ(clip.xs[1], 20);
        ASSERT_EQ(clip.ys[1], 15);
        ::testing::Message m;
        for (const auto& [dx, z] : c.crossings) m << " (" << dx << ", " << z << ")";
        EXPECT_EQ(clip.planZs[1], c.planZ) << m;
    }
}

// The plan lines decide by planSource; a plan line crossing the cell gives its polygon.
TEST_F(CellClip, PlanLinesCutCellsByTheirOwnOutline) {
    meshtest::MakeMesh(0, 0, 40, 40, 20, 20, Flat);
    EXPECT_EQ(ClipPlan(1, 1).result, kCellNone);  // no plan surface at all
    meshtest::AddPlanLine({{-10, -10, 12}, {30, -10, 12}, {30, 5, 12}, {5, 30, 12}, {-10, 30, 12}},
                          [](double, double) { return 12.0; });
    const Clip k = ClipPlan(1, 1);
    ASSERT_EQ(k.result, kCellPolygon);
    EXPECT_DOUBLE_EQ(k.area, 387.5);
    EXPECT_EQ(ClipOutline(1, 1).result, kCellWhole);  // the current surface is whole
}

// Random outlines over a 10 x 10 cell mesh: every cell's share (whole, none or polygon)
// equals CGAL's exact area of cell ∩ outline.
TEST_F(CellClip, CellAreasEqualExactIntersectionsOnRandomOutlines) {
    using K = CGAL::Exact_predicates_exact_constructions_kernel;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 60; ++trial) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, 200, 200, 20, 20, Flat);
        // A star-shaped outline around a random centre, turning either way.
        const int n = 5 + static_cast<int>(unit(rng) * 25);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i) angles.push_back(unit(rng) * 2 * M_PI);
        std::sort(angles.begin(), angles.end());
        const double cx = 80 + 40 * unit(rng), cy = 80 + 40 * unit(rng);
        std::vector<Vertex> outline;
        for (double t : angles) {
            const double radius = 40 + 90 * unit(rng);
            outline.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t), 0});
        }
        if (trial % 2) outline = Reversed(outline);
        meshtest::SetOutline(outline);
        CGAL::Polygon_2<K> shape;
        for (const Vertex& v : outline) shape.push_back(K::Point_2(v.x, v.y));
        if (!shape.is_simple()) continue;
        if (shape.is_clockwise_oriented()) shape.reverse_orientation();
        std::vector<std::vector<std::pair<double, double>>> scanned;
        for (int32_t r = 1; r < g_meshRows; ++r)
            for (int32_t c = 1; c < g_meshColumns; ++c) {
                const double x0 = (c - 1) * 20.0, y0 = (r - 1) * 20.0;
                CGAL::Polygon_2<K> cell;
                cell.push_back(K::Point_2(x0, y0));
                cell.push_back(K::Point_2(x0 + 20, y0));
                cell.push_back(K::Point_2(x0 + 20, y0 + 20));
                cell.push_back(K::Point_2(x0, y0 + 20));
                std::vector<CGAL::Polygon_with_holes_2<K>> parts;
                CGAL::intersection(cell, shape, std::back_inserter(parts));
                double exact = 0;
                for (const auto& p : parts) exact += CGAL::to_double(p.outer_boundary().area());
                const Clip k = ClipOutline(c, r);
                const double got = k.result == kCellWhole ? 400 : k.result == kCellPolygon ? k.area : 0;
                EXPECT_NEAR(got, exact, 1e-6) << "trial " << trial << " cell " << c << "," << r;
                scanned.push_back(k.Points());
            }
        // The same polygons, vertex for vertex, with the lists indexed by cell.
        const CellClipIndex index;
        size_t i = 0;
        for (int32_t r = 1; r < g_meshRows; ++r)
            for (int32_t c = 1; c < g_meshColumns; ++c)
                EXPECT_EQ(ClipOutline(c, r).Points(), scanned[i++]) << "trial " << trial << " cell " << c << "," << r;
    }
}

using KExact = CGAL::Exact_predicates_exact_constructions_kernel;

// CGAL's exact area of a convex cell (corners in order) and a simple polygon.
double ExactShare(const std::array<std::pair<double, double>, 4>& cell, const std::vector<Vertex>& outline) {
    CGAL::Polygon_2<KExact> shape, box;
    for (const Vertex& v : outline) shape.push_back(KExact::Point_2(v.x, v.y));
    if (shape.is_clockwise_oriented()) shape.reverse_orientation();
    for (const auto& [x, y] : cell) box.push_back(KExact::Point_2(x, y));
    if (box.is_clockwise_oriented()) box.reverse_orientation();
    std::vector<CGAL::Polygon_with_holes_2<KExact>> parts;
    CGAL::intersection(box, shape, std::back_inserter(parts));
    double exact = 0;
    for (const auto& p : parts) exact += CGAL::to_double(p.outer_boundary().area());
    return exact;
}

// Each 20 m cell of the mesh from (x0, y0), as ClipPlan counts it, against its exact share of
// the plan lines' outlines; the cells off by more than the lists' millimetre along their sides
// are counted into `bad` (the first eight told).
void CompareCellsWithExactShares(const std::vector<std::vector<Vertex>>& lines, double x0, double y0,
                                 int32_t trial, int32_t& bad) {
    for (int32_t r = 1; r < g_meshRows; ++r)
        for (int32_t c = 1; c < g_meshColumns; ++c) {
            const double cx = x0 + (c - 1) * 20.0, cy = y0 + (r - 1) * 20.0;
            const std::array<std::pair<double, double>, 4> cell{
                {{cx, cy}, {cx + 20, cy}, {cx + 20, cy + 20}, {cx, cy + 20}}};
            double exact = 0;
            for (const auto& outline : lines) exact += ExactShare(cell, outline);
            const Clip k = ClipPlan(c, r);
            const double got = k.result == kCellWhole ? 400 : k.result == kCellPolygon ? k.area : 0;
            // Points within a millimetre of each other or of a grid line are one.
            if (std::fabs(got - exact) > 4 * 20 * 0.001 && bad++ < 8)
                ADD_FAILURE() << "trial " << trial << " cell " << c << "," << r << ": result " << k.result
                              << " area " << got << ", exact " << exact;
        }
}

// The outline as the TIN outline through the program's crossing code (any mesh rotation);
// nodes on or inside it valid, the others missing at -999.
void OutlineByTheProgram(const std::vector<Vertex>& outline) {
    g_pointCount = 0;
    g_outline.Reset();
    for (const Vertex& v : outline) g_outline.Append(voltest::AddPoint(v.x, v.y, v.z));
    g_outline.Close();
    ASSERT_EQ(CalcOutlineMeshCrossings(), kOutlineCrossingsDone);
    CGAL::Polygon_2<KExact> shape;
    for (const Vertex& v : outline) shape.push_back(KExact::Point_2(v.x, v.y));
    for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
        MeshNode& n = g_meshNodes.Data()[i];
        n.valid = shape.bounded_side(KExact::Point_2(n.x, n.y)) != CGAL::ON_UNBOUNDED_SIDE ? 1 : 0;
        if (!n.valid) n.z = n.planZ = -999;
    }
}

// Every cell's counted share against CGAL, and no missing node's -999 in a polygon.
// Returns the number of cells off by more than `slack`.
int32_t CheckCells(const std::vector<Vertex>& outline, double slack, const std::string& what, int32_t* reported) {
    int32_t bad = 0;
    for (int32_t r = 1; r < g_meshRows; ++r)
        for (int32_t c = 1; c < g_meshColumns; ++c) {
            const MeshNode &a = meshtest::NodeAt(c, r), &b = meshtest::NodeAt(c + 1, r);
            const MeshNode &d = meshtest::NodeAt(c + 1, r + 1), &e = meshtest::NodeAt(c, r + 1);
            const double exact = ExactShare({{{a.x, a.y}, {b.x, b.y}, {d.x, d.y}, {e.x, e.y}}}, outline);
            const Clip k = ClipOutline(c, r);
            const double whole = std::fabs((b.x - a.x) * (e.y - a.y) - (e.x - a.x) * (b.y - a.y));
            const double got = k.result == kCellWhole ? whole : k.result == kCellPolygon ? k.area : 0;
            bool missing = false;
            for (int32_t i = 0; i < k.count; ++i) missing = missing || k.zs[i] == -999;
            if (std::fabs(got - exact) > slack || missing || k.result == kCellRefused) {
                if ((*reported)++ < 8)
                    ADD_FAILURE() << what << " cell " << c << "," << r << ": result " << k.result << " area " << got
                                  << ", exact " << exact << (missing ? ", a missing node's -999 taken" : "");
                ++bad;
            }
        }
    return bad;
}

// A simple outline (one that is not checks nothing), the given way round, through the
// program's crossing code and judged cell by cell. The crossing list holds its points to a
// millimetre: a cell's share may move by a millimetre's strip along its sides.
int32_t CheckSimpleOutline(std::vector<Vertex> outline, bool reversed, double pitch, const std::string& what,
                           int32_t* reported) {
    CGAL::Polygon_2<KExact> shape;
    for (const Vertex& v : outline) shape.push_back(KExact::Point_2(v.x, v.y));
    if (!shape.is_simple()) return 0;
    if (reversed) outline = Reversed(outline);
    OutlineByTheProgram(outline);
    return CheckCells(outline, 4 * pitch * 0.001 + 1e-6, what, reported);
}

// A star of n vertices round the middle of the current mesh (a 100 m square): each placed in
// the mesh frame by `place` from its angle, its radius and the vertex before it (none for
// the first), mapped, and left out when within a centimetre of that one.
template <typename Place>
std::vector<Vertex> GridStar(std::mt19937_64& rng, int n, Place place) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(unit(rng) * 2 * M_PI);
    std::sort(angles.begin(), angles.end());
    const MeshFrame frame = CurrentMeshFrame();
    std::vector<Vertex> outline;
    for (double t : angles) {
        const double radius = 15 + 30 * unit(rng);
        double a, b, x, y;
        place(t, radius, outline.empty() ? nullptr : &outline.back(), &a, &b);
        frame.ToMap(a, b, &x, &y);
        if (!outline.empty() && std::hypot(x - outline.back().x, y - outline.back().y) < 0.01) continue;
        outline.push_back({x, y, 10});
    }
    return outline;
}

// A 20 m square on the nodes of a 10 m mesh: the cells inside count whole, those outside
// nothing, those that touch it at a node or a side nothing, unrotated and at 30 degrees,
// the outline either way round.
TEST_F(CellClip, AnOutlineThroughMeshNodesCountsEachCellItsShare) {
    int32_t reported = 0;
    for (const double rotation : {0.0, 30.0})
        for (const bool reversed : {false, true}) {
            InitDataModel();
            meshtest::LayMesh(1000, 2000, rotation, 40, 40, 10, 10, [](int32_t, int32_t) { return 10.0; });
            std::vector<Vertex> square;
            for (const auto& [c, r] : std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {4, 2}, {4, 4}, {2, 4}})
                square.push_back({meshtest::NodeAt(c, r).x, meshtest::NodeAt(c, r).y, 10});
            if (reversed) square = Reversed(square);
            OutlineByTheProgram(square);
            double total = 0;
            for (int32_t r = 1; r < g_meshRows; ++r)
                for (int32_t c = 1; c < g_meshColumns; ++c) {
                    const Clip k = ClipOutline(c, r);
                    total += k.result == kCellWhole ? 100 : k.result == kCellPolygon ? k.area : 0;
                }
            EXPECT_NEAR(total, 400, 1e-6) << rotation << (reversed ? " reversed" : "");
            EXPECT_EQ(CheckCells(square, 1e-6, "square", &reported), 0) << rotation;
        }
}

// Random outlines whose vertices sit on mesh nodes, on grid lines, or a hair (1e-15 to
// 1e-3 m) beside them, with sides along grid lines, over meshes laid on the grid, through
// outline vertices and rotated, judged cell by cell against CGAL.
TEST_F(CellClip, OutlinesOnAndAHairBesideTheGridCountEachCellItsShare) {
    std::mt19937_64 rng(8104);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(40);
    int32_t bad = 0, reported = 0;
    for (int32_t trial = 0; trial < count; ++trial) {
        InitDataModel();
        const double rotation = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 90 * unit(rng) : 30;
        const double pitch = 10;
        meshtest::LayMesh(1e6 * (trial % 2), 2000, rotation, 100, 100, pitch, pitch,
                          [](int32_t, int32_t) { return 10.0; });
        // A star of vertices snapped to nodes or grid lines of the mesh frame, some a hair off.
        const std::vector<Vertex> outline =
            GridStar(rng, 4 + static_cast<int>(unit(rng) * 10), [&](double t, double radius, const Vertex*, double* a,
                                                                    double* b) {
                *a = 50 + radius * std::cos(t), *b = 50 + radius * std::sin(t);
                const double snap = unit(rng);
                if (snap < 0.5) *a = std::round(*a / pitch) * pitch, *b = std::round(*b / pitch) * pitch;
                else if (snap < 0.7) *a = std::round(*a / pitch) * pitch;
                else if (snap < 0.9) *b = std::round(*b / pitch) * pitch;
                *a += testsupport::DrawHairOffset(rng), *b += testsupport::DrawHairOffset(rng);
            });
        if (outline.size() < 4) continue;  // the program takes no shorter outline
        bad += CheckSimpleOutline(outline, trial % 2 != 0, pitch, "trial " + std::to_string(trial), &reported);
    }
    EXPECT_EQ(bad, 0) << "of " << count << " outlines";
}

// Outlines whose sides run along the grid lines of a turned mesh near 1e6, each end on a
// node or a grid line or 1e-15 to 1e-3 m beside it (either side, independently): sides that
// turn less than a microradian from a grid line and cross it, judged cell by cell against
// CGAL's exact intersection. Their crossings worked out from products of the coordinates
// fell millimetres off both lines.
TEST_F(CellClip, OutlinesAlongTurnedGridLinesNear1e6CountEachCellItsShare) {
    std::mt19937_64 rng(8108);
    std::uniform_real_distribution<double> unit(0, 1);
    const double pitch = 10;
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 15 : 40);
    int32_t bad = 0, reported = 0;
    for (int32_t trial = 0; trial < count; ++trial) {
        InitDataModel();
        const double rotation = trial % 2 ? 30 : 90 * unit(rng);
        meshtest::LayMesh(1e6, trial % 3 ? 2000 : 1e6, rotation, 100, 100, pitch, pitch,
                          [](int32_t, int32_t) { return 10.0; });
        auto beside = [&] { return rng() % 3 ? (rng() % 2 ? -1 : 1) * testsupport::LogUniformHair(unit(rng)) : 0.0; };
        const std::vector<Vertex> outline =
            GridStar(rng, 4 + static_cast<int>(unit(rng) * 8), [&](double t, double radius, const Vertex* last,
                                                                   double* a, double* b) {
                *a = std::round((50 + radius * std::cos(t)) / pitch) * pitch;
                *b = std::round((50 + radius * std::sin(t)) / pitch) * pitch;
                // Now and then the next end along the same line, so that the side runs along it.
                if (last && rng() % 2) {
                    double pa, pb;
                    CurrentMeshFrame().ToFrame(last->x, last->y, &pa, &pb);
                    if (rng() % 2) *a = std::round(pa / pitch) * pitch;
                    else *b = std::round(pb / pitch) * pitch;
                }
                *a += beside(), *b += beside();
            });
        if (outline.size() < 4) continue;
        bad += CheckSimpleOutline(outline, trial % 4 >= 2, pitch, "trial " + std::to_string(trial), &reported);
    }
    EXPECT_EQ(bad, 0) << "of " << count << " outlines";
}

// Notches of the outline narrower than the crossing tolerance (1 mm across at their mouth
// down to 1e-9 m, 1e-6 m near 1e6), running into cells from the outline's top side, along
// grid lines or aslant, their tips on a node, on a grid line, a hair (1e-15 to 1e-3 m)
// beside them or anywhere, over meshes laid on the grid, turned and near 1e6, the outline
// either way round. The cells the notch runs through are covered but for its sliver.
// Witness: CGAL's exact intersection, cell by cell.
// The first fixed draw is one the walk round a cell's sides took the notch's two sides, a
// hair apart on one side and under a millimetre apart on another, as one point each, and so
// counted a cell whose corners all lie inside (99.996 m2 of 100) as not covered at all. The
// second runs along a grid line of a turned mesh near 1e6, 3e-8 m beside it: its crossing
// with that line, worked out from products of the coordinates, fell 7 mm off both, and the
// cell beside it counted 7.8e-6 m2 of 100.
TEST_F(CellClip, NotchesNarrowerThanTheToleranceCutOnlyTheirSliver) {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    const double pitch = 10;
    // Fewer draws under the sanitizers: the fixed one still runs.
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 10 : 50);
    int32_t bad = 0, reported = 0;
    for (int32_t trial = 0; trial <= count + 1; ++trial) {
        InitDataModel();
        std::vector<Vertex> outline;
        if (trial == count + 1) {
            meshtest::LayMesh(1e6, 2000, 30, 100, 100, pitch, pitch, [](int32_t, int32_t) { return 10.0; });
            outline = {{1000046.830127019, 2071.1121593216772, 10},  {1000068.4807620898, 2058.6121593353646, 10},
                       {1000035.9807621136, 2002.32050807569, 10},   {1000068.4807621372, 2058.6121593079911, 10},
                       {1000124.7724133595, 2026.1121593216774, 10}, {1000084.7724133595, 1956.8301270189222, 10},
                       {1000006.830127019, 2001.8301270189222, 10}};
        } else if (trial == count) {
            // The outline of the fixed draw, as the mesh frame has it (origin 0, 2000).
            meshtest::LayMesh(0, 2000, 0, 100, 100, pitch, pitch, [](int32_t, int32_t) { return 10.0; });
            outline = {{50.000000000001002, 2087.3332555802008, 10}, {30.001000000000001, 2090.0010000000002, 10},
                       {40.000000000999997, 2069.9989999999998, 10}, {30, 2089.9999999999991, 10},
                       {29.999999999999002, 2079.8475328824334, 10}, {12.655900370374273, 2066.7237491925498, 10},
                       {18.164689864594969, 2050.0000000000009, 10}, {30, 2030, 10},
                       {59.999999000000003, 2024.083913466894, 10}, {80.001000000000005, 2029.9999989999999, 10},
                       {90.000000000000995, 2050, 10}};
        } else {
            const double rotation = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 90 * unit(rng) : 30;
            meshtest::LayMesh(1e6 * (trial % 2), 2000, rotation, 100, 100, pitch, pitch,
                              [](int32_t, int32_t) { return 10.0; });
            const MeshFrame frame = CurrentMeshFrame();
            // The tip on a node, on a grid line or anywhere inside the square, a hair off now
            // and then; the mouth on the square's top side, above it or aslant.
            double ta = 15 + 70 * unit(rng), tb = 15 + 60 * unit(rng);
            const double snap = unit(rng);
            if (snap < 0.5) ta = std::round(ta / pitch) * pitch, tb = std::round(tb / pitch) * pitch;
            else if (snap < 0.75) ta = std::round(ta / pitch) * pitch;
            ta += testsupport::DrawHairOffset(rng), tb += testsupport::DrawHairOffset(rng);
            const double mouth = unit(rng) < 0.5 ? ta : 15 + 70 * unit(rng);
            // Narrower than the coordinates' rounding near 1e6, the notch's sides would lie in
            // either order.
            const double narrowest = trial % 2 ? 1e-6 : 1e-9;
            const double half = std::exp(std::log(narrowest) + unit(rng) * (std::log(1e-3) - std::log(narrowest))) / 2;
            const double top = 85 + testsupport::DrawHairOffset(rng);
            const double frameCorners[][2] = {{5, 5}, {95, 5}, {95, top}, {mouth + half, top}, {ta, tb},
                                              {mouth - half, top}, {5, top}};
            for (const auto& [a, b] : frameCorners) {
                double x, y;
                frame.ToMap(a, b, &x, &y);
                outline.push_back({x, y, 10});
            }
        }
        bad += CheckSimpleOutline(outline, trial % 2 != 0, pitch, "trial " + std::to_string(trial), &reported);
    }
    EXPECT_EQ(bad, 0) << "of " << count + 2 << " outlines";
}

// Plan lines over a 10 x 10 cell mesh: each cell's share of their outlines against CGAL,
// the cells that hold a plan line's first vertex (its counted closing copy in the list) and
// those an outline passes through more than once included, one or two plan lines.
TEST_F(CellClip, PlanLinesCountEachCellItsShare) {
    std::mt19937_64 rng(8107);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(40);
    int32_t bad = 0;
    for (int32_t trial = 0; trial < count; ++trial) {
        InitDataModel();
        meshtest::MakeMesh(0, 0, 200, 200, 20, 20, Flat);
        std::vector<std::vector<Vertex>> lines;
        const int32_t lineCount = trial % 3 == 2 ? 2 : 1;
        for (int32_t l = 0; l < lineCount; ++l) {
            // A star round a centre in its own half, its rays long and short so that it
            // passes cells more than once.
            const int n = 6 + static_cast<int>(unit(rng) * 20);
            std::vector<double> angles;
            for (int i = 0; i < n; ++i) angles.push_back(unit(rng) * 2 * M_PI);
            std::sort(angles.begin(), angles.end());
            const double cx = lineCount == 1 ? 100 : 50 + 100 * l, cy = 100;
            const double reach = lineCount == 1 ? 90 : 45;
            std::vector<Vertex> outline;
            for (size_t i = 0; i < angles.size(); ++i) {
                const double radius = reach * (i % 2 ? 0.2 + 0.3 * unit(rng) : 0.6 + 0.4 * unit(rng));
                outline.push_back({cx + radius * std::cos(angles[i]), cy + radius * std::sin(angles[i]), 12});
            }
            if (unit(rng) < 0.5) outline = Reversed(outline);
            lines.push_back(outline);
        }
        bool simple = true;
        for (const auto& outline : lines) {
            CGAL::Polygon_2<KExact> shape;
            for (const Vertex& v : outline) shape.push_back(KExact::Point_2(v.x, v.y));
            simple = simple && shape.is_simple();
        }
        if (!simple) continue;
        for (const auto& outline : lines) meshtest::AddPlanLine(outline, [](double, double) { return 12.0; });
        CompareCellsWithExactShares(lines, 0, 0, trial, bad);
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace
namespace {

// Two plan lines that share a border: a strip cut in two by a polyline that runs up it,
// its vertices on nodes, on grid lines, a hair (1e-15 to 1e-3 m) beside them or anywhere,
// near 0 and 1e6, each line either way round and from any vertex, the two copies of the
// border a hair apart. The cells the border crosses are covered to the strip's sides. They once counted nothing: the two lines'
// runs along the border closed a loop of no area. Witness: CGAL's exact areas of the cell
// and each line, added.
TEST_F(CellClip, PlanLinesSharingABorderCountEachCellItsShare) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(12);
    int32_t bad = 0;
    auto onOrBeside = [&](double grid) {
        switch (rng() % 3) {
            case 0: return grid;
            case 1: return grid + (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
            default: return grid - 10 + 20 * unit(rng);
        }
    };
    for (int32_t trial = 0; trial < count; ++trial) {
        InitDataModel();
        const double x0 = trial % 2 ? 1e6 + 0.125 : 0, y0 = trial % 2 ? -1e6 + 0.375 : 0;
        meshtest::MakeMesh(x0, y0, 200, 200, 20, 20, Flat);
        const double xl = std::array<double, 3>{0, 10, 40 * unit(rng)}[rng() % 3];
        const double xr = std::array<double, 3>{200, 190, 160 + 40 * unit(rng)}[rng() % 3];
        const double yb = std::array<double, 3>{0, 10, 40 * unit(rng)}[rng() % 3];
        const double yt = std::array<double, 3>{200, 190, 160 + 40 * unit(rng)}[rng() % 3];
        std::vector<double> ys{yb, yt};
        for (int i = 0, n = static_cast<int>(rng() % 6); i < n; ++i)
            ys.push_back(std::clamp(onOrBeside(20.0 * (1 + rng() % 9)), yb + 1, yt - 1));
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end(), [](double a, double b) { return b - a < 0.01; }), ys.end());
        std::vector<Vertex> border;
        for (double y : ys)
            border.push_back({x0 + std::clamp(onOrBeside(20.0 * (2 + rng() % 6)), xl + 5, xr - 5), y0 + y, 12});
        // The right line's copy of the border, as computed again: a rounding's worth either
        // way, or half a millimetre off the left one's.
        const double gap = std::array<double, 6>{0, 0, 1e-9, -1e-9, -1e-6, 5e-4}[rng() % 6];
        std::vector<Vertex> left{{x0 + xl, y0 + yb, 12}}, right = border;
        for (Vertex& v : right) v.x += gap;
        left.insert(left.end(), border.begin(), border.end());
        left.push_back({x0 + xl, y0 + yt, 12});
        right.push_back({x0 + xr, y0 + yt, 12});
        right.push_back({x0 + xr, y0 + yb, 12});
        std::vector<std::vector<Vertex>> lines{left, right};
        for (auto& line : lines) {
            if (rng() % 2) line = Reversed(line);
            line = StartingAt(line, rng() % line.size());
            meshtest::AddPlanLine(line, [](double, double) { return 12.0; });
        }
        CompareCellsWithExactShares(lines, x0, y0, trial, bad);
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace
namespace {

// CGAL's exact area of a convex cell (corners in order) covered by the union of polygons.
double ExactUnionShare(const std::array<std::pair<double, double>, 4>& cell,
                       const std::vector<CGAL::Polygon_with_holes_2<KExact>>& cover) {
    CGAL::Polygon_2<KExact> box;
    for (const auto& [x, y] : cell) box.push_back(KExact::Point_2(x, y));
    if (box.is_clockwise_oriented()) box.reverse_orientation();
    double exact = 0;
    for (const auto& part : cover) {
        std::vector<CGAL::Polygon_with_holes_2<KExact>> pieces;
        CGAL::intersection(CGAL::Polygon_with_holes_2<KExact>(box), part, std::back_inserter(pieces));
        for (const auto& p : pieces) {
            exact += CGAL::to_double(p.outer_boundary().area());
            for (auto h = p.holes_begin(); h != p.holes_end(); ++h) exact += CGAL::to_double(h->area());
        }
    }
    return exact;
}

// Plan lines that overlap, as hand-digitised neighbours do: two or three quadrilaterals
// sharing a strip of 20 m down to a millimetre and a hair either side of it, or with a gap
// between them, their sides on grid lines,
// on each other's lines or a hair (1e-15 to 1e-3 m) beside them, near 0 and 1e6, each
// either way round and from any vertex. Each cell counts the part the lines' union covers
// (a node inside any of them carries the plan); the gaps between them stay uncovered.
// Now and then two stars lie over each other instead, and a line comes twice or holds
// another inside it. The cells along a strip once
// counted the strip alone. Witness: CGAL's exact union.
TEST_F(CellClip, OverlappingPlanLinesCountTheirUnion) {
    std::mt19937_64 rng(20261217);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(16);
    int32_t bad = 0;
    auto beside = [&](double v) {
        switch (rng() % 3) {
            case 0: return v;
            case 1: return v + (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
            default: return v - 7 + 14 * unit(rng);
        }
    };
    for (int32_t trial = 0; trial < count; ++trial) {
        InitDataModel();
        const double x0 = trial % 2 ? 1e6 + 0.125 : 0, y0 = trial % 2 ? -1e6 + 0.375 : 0;
        meshtest::MakeMesh(x0, y0, 200, 200, 20, 20, Flat);
        // Overlaps, the millimetre and a hair either side of it, and gaps.
        const double strips[] = {2, 1, 0.0011, 0.001 + 1e-6, 0.001, 0.001 - 1e-6, 5, 20, -2, -0.0005};
        const int32_t lineCount = trial % 3 == 2 ? 3 : 2;
        std::vector<std::vector<Vertex>> lines;
        // Neighbours side by side along x: each reaches past the last one's right side.
        double left = beside(std::array<double, 3>{0, 10, 20 * unit(rng)}[rng() % 3] + 5);
        double right = 0;
        for (int32_t l = 0; l < lineCount; ++l) {
            right = l + 1 == lineCount ? beside(180) : beside(60.0 * (l + 1) + 20 * (rng() % 2));
            const double bottom = beside(std::array<double, 3>{20, 15, 30 * unit(rng)}[rng() % 3] + 5);
            const double top = beside(std::array<double, 3>{180, 170, 150 + 30 * unit(rng)}[rng() % 3]);
            // A slanted side now and then, as digitised by hand.
            const double lean = rng() % 3 == 0 ? 10 * unit(rng) - 5 : 0;
            std::vector<Vertex> line{{x0 + left, y0 + bottom, 12},
                                     {x0 + right + lean, y0 + bottom, 12},
                                     {x0 + right - lean, y0 + top, 12},
                                     {x0 + left, y0 + top, 12}};
            if (rng() % 2) line = Reversed(line);
            line = StartingAt(line, rng() % line.size());
            lines.push_back(line);
            left = right - strips[rng() % 10] - std::fabs(lean);
        }
        if (trial % 4 == 3) {
            // Two stars over each other, their outlines crossing at any angle.
            lines.clear();
            for (int32_t l = 0; l < 2; ++l) {
                const int n = 6 + static_cast<int>(unit(rng) * 14);
                std::vector<double> angles;
                for (int i = 0; i < n; ++i) angles.push_back(unit(rng) * 2 * M_PI);
                std::sort(angles.begin(), angles.end());
                const double cx = 80 + 40 * l, cy = 100;
                std::vector<Vertex> line;
                for (size_t i = 0; i < angles.size(); ++i) {
                    const double radius = 70 * (i % 2 ? 0.2 + 0.3 * unit(rng) : 0.6 + 0.4 * unit(rng));
                    line.push_back({x0 + cx + radius * std::cos(angles[i]), y0 + cy + radius * std::sin(angles[i]), 12});
                }
                if (rng() % 2) line = Reversed(line);
                lines.push_back(line);
            }
        }
        // A second copy of a line (read again under another name), or a line inside another.
        if (const uint64_t extra = rng() % 4; extra < 2) {
            std::vector<Vertex> again = lines[0];
            if (extra == 1) {
                double cx = 0, cy = 0;
                for (const Vertex& v : again) cx += v.x / again.size(), cy += v.y / again.size();
                const double shrink = std::array<double, 3>{0.5, 0.9, 1 - 1e-6}[rng() % 3];
                for (Vertex& v : again) v.x = cx + (v.x - cx) * shrink, v.y = cy + (v.y - cy) * shrink;
            }
            if (rng() % 2) again = Reversed(again);
            lines.push_back(StartingAt(again, rng() % again.size()));
        }
        std::vector<CGAL::Polygon_with_holes_2<KExact>> shapes, cover;
        for (const auto& line : lines) {
            CGAL::Polygon_2<KExact> shape;
            for (const Vertex& v : line) shape.push_back(KExact::Point_2(v.x, v.y));
            if (!shape.is_simple()) break;
            if (shape.is_clockwise_oriented()) shape.reverse_orientation();
            shapes.emplace_back(shape);
        }
        if (shapes.size() != lines.size()) continue;
        for (const auto& line : lines) meshtest::AddPlanLine(line, [](double, double) { return 12.0; });
        CGAL::join(shapes.begin(), shapes.end(), std::back_inserter(cover));
        for (int32_t r = 1; r < g_meshRows; ++r)
            for (int32_t c = 1; c < g_meshColumns; ++c) {
                const double cx = x0 + (c - 1) * 20.0, cy = y0 + (r - 1) * 20.0;
                const double exact = ExactUnionShare({{{cx, cy}, {cx + 20, cy}, {cx + 20, cy + 20}, {cx, cy + 20}}}, cover);
                const Clip k = ClipPlan(c, r);
                const double got = k.result == kCellWhole ? 400 : k.result == kCellPolygon ? k.area : 0;
                // Points within a millimetre of each other or of a grid line are one.
                if (std::fabs(got - exact) > 4 * 20 * 0.001 && bad++ < 8)
                    ADD_FAILURE() << "trial " << trial << " cell " << c << "," << r << ": result " << k.result
                                  << " area " << got << ", exact " << exact;
            }
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace
namespace {

// Two squares overlapping by a 2 m strip that runs through the middle of a column of
// cells, either way round, near 0 and 1e6: every cell counts its share of the rectangle
// they cover together (a closed form), the column along the strip whole.
TEST_F(CellClip, TwoSquaresOverlappingByAStripCoverTheirRectangle) {
    for (const double x0 : {0.0, 1e6 + 0.125})
        for (int way = 0; way < 4; ++way) {
            InitDataModel();
            const double y0 = x0 == 0 ? 0 : -1e6 + 0.375;
            meshtest::MakeMesh(x0, y0, 200, 200, 20, 20, Flat);
            std::vector<Vertex> west{{x0 + 5, y0 + 5, 12}, {x0 + 111, y0 + 5, 12}, {x0 + 111, y0 + 105, 12}, {x0 + 5, y0 + 105, 12}};
            std::vector<Vertex> east{{x0 + 109, y0 + 5, 12}, {x0 + 195, y0 + 5, 12}, {x0 + 195, y0 + 105, 12}, {x0 + 109, y0 + 105, 12}};
            if (way & 1) west = Reversed(west);
            if (way & 2) east = StartingAt(Reversed(east), 2);
            meshtest::AddPlanLine(west, [](double, double) { return 12.0; });
            meshtest::AddPlanLine(east, [](double, double) { return 12.0; });
            for (int32_t r = 1; r < g_meshRows; ++r)
                for (int32_t c = 1; c < g_meshColumns; ++c) {
                    const double cx = (c - 1) * 20.0, cy = (r - 1) * 20.0;
                    const double w = std::max(0.0, std::min(cx + 20, 195.0) - std::max(cx, 5.0));
                    const double h = std::max(0.0, std::min(cy + 20, 105.0) - std::max(cy, 5.0));
                    const Clip k = ClipPlan(c, r);
                    const double got = k.result == kCellWhole ? 400 : k.result == kCellPolygon ? k.area : 0;
                    EXPECT_NEAR(got, w * h, 1e-6) << x0 << " way " << way << " cell " << c << "," << r;
                }
        }
}

}  // namespace
