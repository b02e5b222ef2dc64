// Both TIN builders on outlines that hide most points from most sides (combs, spirals, C
// shapes) and on surveys whose points lie on the outline's sides: the TIN must be CGAL's
// constrained Delaunay triangulation of the points inside, every triangle inside the outline
// and no two overlapping.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "hole_test_support.h"
#include "model/bnd_file.h"
#include "model/holes.h"
#include "model/pick_reset.h"
#include "model/rnd_file.h"
#include "model/tri_file.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/tin_grid_builder.h"
#include "model/tin_keep_existing.h"
#include "model/tin_region_builder.h"
#include "platform/message_box.h"
#include "tin_cgal_support.h"

using namespace tintest;

namespace {

class TinOutlineShapesTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        m_tolerance = g_dupTolerance;
    }
    void TearDown() override {
        // The model's reset keeps the duplicate tolerance: later tests in this process read it.
        g_dupTolerance = m_tolerance;
        ClearRecordedMessages();
        ReleaseDataModel();
    }
    double m_tolerance = 0;
};

enum class Builder { kRegions, kGrid };
const char* Name(Builder b) { return b == Builder::kRegions ? "region builder" : "grid builder"; }

// A build; with `overTheTin` the TIN there stays for the builder to replace or keep.
void Build(Builder builder, bool overTheTin = false) {
    OrientPolygonClockwise(g_outline);
    if (4 * g_pointCount > g_tinEdgeCapacity) {
        g_tinEdgeCapacity = 4 * g_pointCount;
        ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    }
    if (!overTheTin) {
        g_tinEdgeCount = 0;
        SetTinEndRecord();
    }
    if (builder == Builder::kRegions) {
        MarkPointsInPolygonRaster(g_outline, 0);
        BuildTinRegions(0);
    } else {
        MarkPointsOutsideOutline(g_outline);
        BuildTinGrid();
    }
}

// Outline vertices listed counterclockwise on the map, given as (X, Y).
void OutlineThrough(const std::vector<std::pair<double, double>>& ring) {
    std::vector<int32_t> vertices;
    for (const auto& [x, y] : ring) vertices.push_back(AddPoint(x, y));
    SetOutline(vertices);
}

// A comb on the map: a base `base` deep (along X) and `teeth` teeth `depth` long, each
// `width` wide with `gap` between them (along Y).
std::vector<std::pair<double, double>> Comb(int32_t teeth, double width, double gap, double depth,
                                            double base) {
    std::vector<std::pair<double, double>> ring{{0, 0}};
    double y = 0;
    for (int32_t k = 0; k < teeth; ++k) {
        if (k > 0) {
            ring.emplace_back(base, y);
            y += gap;
            ring.emplace_back(base, y);
        }
        ring.emplace_back(base + depth, y);
        y += width;
        ring.emplace_back(base + depth, y);
    }
    ring.emplace_back(0, y);
    // Counterclockwise on the map (Y right, X up): along the base, up the last tooth, back
    // over the teeth, down to the start.
    std::reverse(ring.begin() + 1, ring.end());
    return ring;
}

// A band `width` wide wound `turns` times around (0, 0), arms `pitch` apart.
std::vector<std::pair<double, double>> Spiral(double turns, double pitch, double width,
                                              int32_t steps) {
    std::vector<std::pair<double, double>> outer, inner;
    for (int32_t k = 0; k <= steps; ++k) {
        const double t = turns * 2 * M_PI * k / steps;
        const double r = 2 * width + pitch * t / (2 * M_PI);
        outer.emplace_back((r + width / 2) * std::sin(t), (r + width / 2) * std::cos(t));
        inner.emplace_back((r - width / 2) * std::sin(t), (r - width / 2) * std::cos(t));
    }
    std::vector<std::pair<double, double>> ring(inner.begin(), inner.end());
    ring.insert(ring.end(), outer.rbegin(), outer.rend());
    return ring;
}

// A ring of radii `inner` to `outer` around (0, 0) with a gap of `gap` radians.
std::vector<std::pair<double, double>> CShape(double inner, double outer, double gap,
                                              int32_t steps) {
    std::vector<std::pair<double, double>> ring;
    for (int32_t k = 0; k <= steps; ++k) {
        const double t = gap / 2 + (2 * M_PI - gap) * k / steps;
        ring.emplace_back(outer * std::sin(t), outer * std::cos(t));
    }
    for (int32_t k = steps; k >= 0; --k) {
        const double t = gap / 2 + (2 * M_PI - gap) * k / steps;
        ring.emplace_back(inner * std::sin(t), inner * std::cos(t));
    }
    return ring;
}

// n random points over the box of the ring; with `keep`, only those it accepts.
template <typename Keep>
void RandomPointsOver(const std::vector<std::pair<double, double>>& ring, int32_t n, uint32_t seed,
                      Keep keep) {
    double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
    for (const auto& [x, y] : ring) {
        lowX = std::min(lowX, x);
        highX = std::max(highX, x);
        lowY = std::min(lowY, y);
        highY = std::max(highY, y);
    }
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> ux(lowX, highX), uy(lowY, highY);
    for (int32_t added = 0; added < n;) {
        const double x = ux(rng), y = uy(rng);
        if (!keep(x, y)) continue;
        AddPoint(x, y);
        ++added;
    }
}

int Turn(const Point& a, const Point& b, const Point& c) {
    return static_cast<int>(CGAL::orientation(a, b, c));
}

// The triangles of the records, each once, as counterclockwise triples.
std::vector<std::array<int32_t, 3>> Triangles() {
    std::set<std::array<int32_t, 3>> set;
    auto add = [&](int32_t a, int32_t b, int32_t c) {
        std::array<int32_t, 3> t{a, b, c};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        set.insert(t);
    };
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (r.apexSearch > 0) add(r.a, r.b, r.apexSearch);
        if (r.apexBack > 0) add(r.b, r.a, r.apexBack);
    }
    return {set.begin(), set.end()};
}

// Pairs of triangles whose interiors meet, by exact predicates.
int32_t OverlappingTriangles(const std::vector<std::array<int32_t, 3>>& triangles) {
    using Triangle = Kernel::Triangle_2;
    std::vector<Triangle> t;
    std::vector<CGAL::Bbox_2> box;
    for (const auto& v : triangles) {
        t.emplace_back(MapPoint(v[0]), MapPoint(v[1]), MapPoint(v[2]));
        box.push_back(t.back().bbox());
    }
    auto interiorsMeet = [](const Triangle& p, const Triangle& q) {
        // Two triangles of one triangulation meet only along shared sides and corners: any
        // side that properly crosses a side of the other, or a corner strictly inside the
        // other, or the same three corners, is an overlap.
        for (int i = 0; i < 3; ++i) {
            if (q.bounded_side(p[i]) == CGAL::ON_BOUNDED_SIDE) return true;
            if (p.bounded_side(q[i]) == CGAL::ON_BOUNDED_SIDE) return true;
            for (int j = 0; j < 3; ++j) {
                const Point a = p[i], b = p[(i + 1) % 3], c = q[j], d = q[(j + 1) % 3];
                if (Turn(a, b, c) * Turn(a, b, d) < 0 && Turn(c, d, a) * Turn(c, d, b) < 0)
                    return true;
            }
        }
        std::set<Point> corners{p[0], p[1], p[2], q[0], q[1], q[2]};
        return corners.size() == 3;
    };
    int32_t overlaps = 0;
    std::vector<size_t> order(t.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t l, size_t r) { return box[l].xmin() < box[r].xmin(); });
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size() && box[order[j]].xmin() <= box[order[i]].xmax();
             ++j)
            if (CGAL::do_overlap(box[order[i]], box[order[j]]) &&
                interiorsMeet(t[order[i]], t[order[j]]))
                ++overlaps;
    return overlaps;
}

// Triangles that reach outside the outline: a side properly crossing an outline side, or a
// centre outside it.
int32_t TrianglesOutside(const std::vector<std::array<int32_t, 3>>& triangles) {
    const std::vector<Point> poly = OutlineRingPolygon();
    // The centre exactly: a sliver's centre rounded near 1e6 can fall across a side.
    using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
    std::vector<Exact::Point_2> exactPoly;
    for (const Point& p : poly) exactPoly.emplace_back(p.x(), p.y());
    auto exact = [](int32_t p) { return Exact::Point_2(g_points[p].y, g_points[p].x); };
    int32_t outside = 0;
    for (const auto& v : triangles) {
        bool out = CGAL::bounded_side_2(exactPoly.begin(), exactPoly.end(),
                                        CGAL::centroid(exact(v[0]), exact(v[1]), exact(v[2])),
                                        Exact()) == CGAL::ON_UNBOUNDED_SIDE;
        for (int i = 0; i < 3 && !out; ++i) {
            const Point p = MapPoint(v[i]), q = MapPoint(v[(i + 1) % 3]);
            for (size_t k = 0; k < poly.size() && !out; ++k) {
                const Point s = poly[k], e = poly[(k + 1) % poly.size()];
                out = Turn(s, e, p) * Turn(s, e, q) < 0 && Turn(p, q, s) * Turn(p, q, e) < 0;
            }
        }
        if (out) ++outside;
    }
    return outside;
}

// The TIN covers the outline once, with no triangle outside it.
void ExpectProperCover(const std::vector<std::array<int32_t, 3>>& triangles) {
    const TinCheck c = CheckTin();
    EXPECT_EQ(c.openRecords, 0);
    EXPECT_EQ(c.badTurns, 0);
    EXPECT_EQ(c.duplicateEdges, 0);
    EXPECT_EQ(OverlappingTriangles(triangles), 0);
    EXPECT_EQ(TrianglesOutside(triangles), 0);
    EXPECT_NEAR(c.area, OutlineArea(), 1e-9 * OutlineArea());
}

// The TIN is CGAL's constrained Delaunay triangulation of the points inside the outline.
void ExpectConstrainedDelaunay(Builder builder, const std::string& what) {
    SCOPED_TRACE(what + ", " + Name(builder));
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    EXPECT_EQ(g_tinPresent, -1);
    EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
    ExpectProperCover(Triangles());
    EXPECT_TRUE(CgalOutlineEdges(PointsInsideByCgal()) == TinEdgeSet());
}

struct ShapeCase {
    std::string name;
    std::vector<std::pair<double, double>> ring;
    int32_t points;
    uint32_t seed;
    bool (*keep)(double x, double y);  // null: every point over the box
};

// Deep narrow comb: 24 teeth 4 wide and 300 long with gaps of 3, on a base 10 deep.
bool InDeepTeeth(double x, double y) { return x > 10 && std::fmod(y, 7.0) < 4.0; }

}  // namespace

TEST_F(TinOutlineShapesTest, HidingOutlinesGiveTheConstrainedDelaunayTriangulation) {
    const ShapeCase cases[] = {
        {"deep narrow comb", Comb(24, 4, 3, 300, 10), 3000, 1, nullptr},
        {"deep narrow comb, points in the teeth", Comb(24, 4, 3, 300, 10), 3000, 2, InDeepTeeth},
        // Sides inside a tooth with circles far wider than the tooth: the nearest point in
        // the side's own neighbourhood is not the Delaunay choice.
        {"deep narrow comb, seed 3", Comb(24, 4, 3, 300, 10), 3000, 3, nullptr},
        {"forty teeth", Comb(40, 2, 1, 200, 5), 3000, 6, nullptr},
        {"shallow wide comb", Comb(6, 60, 40, 30, 20), 2000, 3, nullptr},
        {"spiral", Spiral(3.5, 40, 12, 220), 3000, 4, nullptr},
        {"C", CShape(180, 200, 0.05, 120), 2000, 5, nullptr},
    };
    // Under the sanitizers (a core ten times slower) each shape is built by one builder,
    // the two taking turns, so that both still meet every kind of shape.
    const bool halve = testsupport::UnderSanitizers();
    int32_t shape = 0;
    for (const ShapeCase& c : cases) {
        ++shape;
        for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
            if (halve && (shape % 2 == 0) == (builder == Builder::kRegions)) continue;
            InitDataModel();
            ClearRecordedMessages();
            OutlineThrough(c.ring);
            if (c.keep)
                RandomPointsOver(c.ring, c.points, c.seed, c.keep);
            else
                RandomPointsOver(c.ring, c.points, c.seed, [](double, double) { return true; });
            Build(builder);
            ExpectConstrainedDelaunay(builder, c.name);
        }
    }
}

namespace {

// The points of the TIN's records.
std::set<int32_t> TinVertices() {
    std::set<int32_t> vertices;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        vertices.insert(std::abs(g_tinEdges[i].a));
        vertices.insert(std::abs(g_tinEdges[i].b));
    }
    return vertices;
}

// A TIN over points with co-circular fours (a lattice), where the Delaunay triangulation is
// not unique: every point inside or on the outline is a vertex, every circle is empty by
// the exact test, and the triangles cover the outline once.
void ExpectDelaunayCover(Builder builder, const std::string& what) {
    SCOPED_TRACE(what + ", " + Name(builder));
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    const std::vector<int32_t> inside = PointsInsideByCgal();
    EXPECT_TRUE(TinVertices() == std::set<int32_t>(inside.begin(), inside.end()));
    const std::vector<std::array<int32_t, 3>> triangles = Triangles();
    ExpectProperCover(triangles);
    EXPECT_EQ(CheckTin().notLocallyDelaunay, 0);
    // Local emptiness suffices for a proper triangulation; every circle is tested anyway,
    // against the points whose east coordinate lies within its reach.
    std::vector<std::pair<double, int32_t>> byEast;
    for (int32_t p : inside) byEast.emplace_back(g_points[p].y, p);
    std::sort(byEast.begin(), byEast.end());
    int32_t pointsInCircles = 0;
    for (const auto& t : triangles) {
        const Point a = MapPoint(t[0]), b = MapPoint(t[1]), c = MapPoint(t[2]);
        const Point centre = CGAL::circumcenter(a, b, c);
        const double reach = std::sqrt(CGAL::squared_distance(centre, a)) * (1 + 1e-9) + 1e-9;
        for (auto it = std::lower_bound(byEast.begin(), byEast.end(),
                                        std::make_pair(centre.x() - reach, 0));
             it != byEast.end() && it->first <= centre.x() + reach; ++it)
            if (CGAL::side_of_oriented_circle(a, b, c, MapPoint(it->second)) ==
                CGAL::ON_POSITIVE_SIDE)
                ++pointsInCircles;
    }
    EXPECT_EQ(pointsInCircles, 0);
}

// ShapeLattice nodes (r, c) at (x0 + r * dx, y0 + c * dy), r in 0..rows, c in 0..columns.
struct ShapeLattice {
    int32_t rows, columns;
    int32_t first = 0;
    int32_t Node(int32_t r, int32_t c) const { return first + r * (columns + 1) + c; }
    void Make(double x0, double y0, double dx, double dy) {
        first = g_pointCount + 1;
        for (int32_t r = 0; r <= rows; ++r)
            for (int32_t c = 0; c <= columns; ++c) AddPoint(x0 + r * dx, y0 + c * dy);
    }
    // The rectangle of nodes r0..r1 x c0..c1 by its four corners.
    void CornerOutline(int32_t r0, int32_t c0, int32_t r1, int32_t c1) const {
        SetOutline({Node(r0, c0), Node(r0, c1), Node(r1, c1), Node(r1, c0)});
    }
};

}  // namespace

TEST_F(TinOutlineShapesTest, SurveyPointsOnTheOutlineSidesAreVerticesOfTheTin) {
    for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
        // A 20 x 20 survey with its four corners as the outline.
        InitDataModel();
        ShapeLattice whole{20, 20};
        whole.Make(0, 0, 1, 1);
        whole.CornerOutline(0, 0, 20, 20);
        Build(builder);
        ExpectDelaunayCover(builder, "20 x 20 lattice");
        EXPECT_EQ(static_cast<int32_t>(TinVertices().size()), 21 * 21);

        // The outline through four inner nodes: the nodes on its sides are vertices, the
        // ones beyond stay out.
        InitDataModel();
        ShapeLattice outer{30, 30};
        outer.Make(100, 200, 2.5, 1.5);
        outer.CornerOutline(5, 8, 25, 22);
        Build(builder);
        ExpectDelaunayCover(builder, "inner rectangle of a lattice");
        EXPECT_EQ(static_cast<int32_t>(TinVertices().size()), 21 * 15);
    }
}

TEST_F(TinOutlineShapesTest, JacksboroGridSampleWithTheCornersOfABlockAsOutline) {
    const int32_t rows = 344, columns = 403;
    auto node = [&](int32_t r, int32_t c) { return r * columns + c + 1; };
    for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
        InitDataModel();
        ASSERT_EQ(LoadRndPoints(JacksboroFile("jacksboro_grid.RND")), rows * columns);
        // Rows 100..150 and columns 200..260 take part; a ring of nodes around them lies
        // outside the outline.
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                if (r < 98 || r > 152 || c < 198 || c > 262) WritePoints()[node(r, c)].invalid = 1;
        SetOutline({node(100, 200), node(100, 260), node(150, 260), node(150, 200)});
        Build(builder);
        ExpectDelaunayCover(builder, "jacksboro grid block");
        EXPECT_EQ(static_cast<int32_t>(TinVertices().size()), 51 * 61);
    }
}

TEST_F(TinOutlineShapesTest, PointsOnSidesSplitThemAmongRandomPoints) {
    // Random points inside a square, points exactly on its sides, points just outside them,
    // and points a little off the sides within the duplicate tolerance.
    for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
        InitDataModel();
        std::mt19937_64 rng(41);
        std::uniform_real_distribution<double> u(1.0, 999.0);
        const int32_t c1 = AddPoint(0, 0), c2 = AddPoint(0, 1000), c3 = AddPoint(1000, 1000),
                      c4 = AddPoint(1000, 0);
        for (int32_t i = 0; i < 1500; ++i) AddPoint(u(rng), u(rng));
        std::vector<std::vector<std::pair<double, int32_t>>> onSide(4);
        for (int32_t i = 0; i < 15; ++i) {
            const double a = u(rng), b = u(rng), c = u(rng), d = u(rng);
            onSide[0].emplace_back(a, AddPoint(0, a));
            onSide[1].emplace_back(b, AddPoint(b, 1000));
            onSide[2].emplace_back(-c, AddPoint(1000, c));
            onSide[3].emplace_back(-d, AddPoint(d, 0));
            // Just off a side by a fraction of the duplicate tolerance, on either side.
            const double off = (i % 2 == 0 ? 0.3 : -0.3) * g_dupTolerance;
            const double e = u(rng);
            onSide[0].emplace_back(e, AddPoint(off, e));
            // Clearly outside: out.
            AddPoint(u(rng), -0.01);
            AddPoint(1000.01, u(rng));
        }
        for (auto& side : onSide) std::sort(side.begin(), side.end());
        SetOutline({c1, c2, c3, c4});
        Build(builder);
        SCOPED_TRACE(Name(builder));
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
        // CGAL's triangulation with the outline through every point on a side.
        std::vector<int32_t> ring{c1};
        for (const auto& [key, p] : onSide[0]) ring.push_back(p);
        ring.push_back(c2);
        for (const auto& [key, p] : onSide[1]) ring.push_back(p);
        ring.push_back(c3);
        for (const auto& [key, p] : onSide[2]) ring.push_back(p);
        ring.push_back(c4);
        for (const auto& [key, p] : onSide[3]) ring.push_back(p);
        std::vector<int32_t> points(ring.begin(), ring.end());
        for (int32_t p = 5; p <= 1504; ++p) points.push_back(p);
        // The checks go by the outline through them.
        SetOutline(ring);
        ExpectProperCover(Triangles());
        EXPECT_TRUE(CgalOutlineEdges(points) == TinEdgeSet());
    }
}

// An outline side of no length, from a vertex listed twice in a row (also across the closing
// side) or from two points at one place listed in a row, is refused by both builders with one
// message, the vertex picked to show where, and the TIN from before kept. Twins on a side, or
// two vertices in a row half a millimetre apart, make a TIN: CGAL's, the first twin standing
// for both.
TEST_F(TinOutlineShapesTest, AnOutlineSideOfNoLengthIsRefusedAlikeByBothBuilders) {
    enum class Kind { kRepeatedVertex, kLastRepeatsFirst, kTwinVertices, kTwinsOnASide, kCloseVertices };
    const struct {
        Kind kind;
        const char* what;
    } cases[] = {{Kind::kRepeatedVertex, "a vertex listed twice"},
                 {Kind::kLastRepeatsFirst, "the last vertex listed again as the first"},
                 {Kind::kTwinVertices, "two vertices in a row at one place"},
                 {Kind::kTwinsOnASide, "twins on a side"},
                 {Kind::kCloseVertices, "two vertices in a row 0.5 mm apart"}};
    for (const auto& c : cases) {
        for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
            // Near 0 with one builder and near 1e6 with the other, in turn.
            for (double origin : {(static_cast<int>(c.kind) + static_cast<int>(builder)) % 2 ? 1e6 : 0.0}) {
                SCOPED_TRACE(std::string(c.what) + ", " + Name(builder) + " near " + std::to_string(origin));
                InitDataModel();
                ClearRecordedMessages();
                std::vector<int32_t> ring;
                for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {0, 40}, {40, 40}, {40, 0}})
                    ring.push_back(AddPoint(origin + x, origin + y));
                std::mt19937_64 rng(31);
                std::uniform_real_distribution<double> u(1, 39);
                for (int32_t k = 0; k < 20; ++k) AddPoint(origin + u(rng), origin + u(rng), u(rng));
                SetOutline(ring);
                // The TIN a refused build must keep.
                const bool refused = c.kind != Kind::kTwinsOnASide && c.kind != Kind::kCloseVertices;
                if (refused) {
                    Build(builder);
                    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
                }
                const std::set<std::pair<int32_t, int32_t>> before = TinEdgeSet();
                int32_t picked = 0;
                switch (c.kind) {
                    case Kind::kRepeatedVertex: picked = ring[1]; ring.insert(ring.begin() + 2, ring[1]); break;
                    case Kind::kLastRepeatsFirst: picked = ring[0]; ring.push_back(ring[0]); break;
                    case Kind::kTwinVertices:
                        picked = ring[2];
                        ring.insert(ring.begin() + 3, AddPoint(g_points[ring[2]].x, g_points[ring[2]].y));
                        break;
                    case Kind::kTwinsOnASide:
                        AddPoint(origin, origin + 17.25, 3);
                        AddPoint(origin, origin + 17.25, 4);
                        break;
                    case Kind::kCloseVertices:
                        ring.insert(ring.begin() + 3, AddPoint(g_points[ring[2]].x + 0.0005, g_points[ring[2]].y - 0.0003));
                        break;
                }
                SetOutline(ring);
                ClearRecordedMessages();
                Build(builder, true);
                if (refused) {
                    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kNothingDone);
                    ASSERT_EQ(RecordedMessages().size(), 1u);
                    EXPECT_EQ(RecordedMessages()[0].text, "外周に重複点があります");
                    EXPECT_EQ(g_pickedPoint, picked);
                    EXPECT_EQ(g_tinPresent, -1);
                    EXPECT_TRUE(TinEdgeSet() == before);
                } else {
                    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
                    const TinCheck check = CheckTin();
                    EXPECT_EQ(check.openRecords + check.badTurns + check.duplicateEdges + check.notLocallyDelaunay, 0);
                    EXPECT_NEAR(check.area, OutlineArea(), 1e-9 * OutlineArea());
                    EXPECT_TRUE(CgalOutlineEdges(PointsInsideByCgal()) == TinEdgeSet());
                }
            }
        }
    }
}

namespace {

// The records of the TIN and everything a build reads, to put back after a fresh build.
struct BuildState {
    std::vector<RandomPoint> points;
    std::vector<int32_t> outline;
    std::vector<TinEdge> records;
    int32_t present = 0;

    static BuildState Take() {
        BuildState s;
        s.points.assign(g_points + 1, g_points + 1 + g_pointCount);
        for (int32_t i = 1; i <= g_outline.Count(); ++i) s.outline.push_back(g_outline[i]);
        s.records.assign(g_tinEdges + 1, g_tinEdges + 1 + g_tinEdgeCount);
        s.present = g_tinPresent;
        return s;
    }
    // A new document with the points and the outline, nothing left by earlier builds: the
    // outside bytes 0 and only the outline vertices marked.
    void Fresh() const {
        InitDataModel();
        for (const RandomPoint& p : points) {
            const int32_t i = AddPoint(p.x, p.y, p.z);
            WritePoints()[i].invalid = p.invalid;
        }
        SetOutline(outline);
    }
    void Restore() const {
        InitDataModel();
        for (const RandomPoint& p : points) WritePoints()[AddPoint(p.x, p.y, p.z)] = p;
        g_outline.Reset();
        for (int32_t v : outline) g_outline.Append(v);
        g_outline.Close();
        if (static_cast<int32_t>(records.size()) + 8 > g_tinEdgeCapacity) {
            g_tinEdgeCapacity = static_cast<int32_t>(records.size()) + 8;
            ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
        }
        g_tinEdgeCount = static_cast<int32_t>(records.size());
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) WriteTinEdges()[i] = records[i - 1];
        SetTinEndRecord();
        g_tinPresent = present;
    }
};

}  // namespace

// Random orders of operations on a star-shaped outline near 0 and near 1e6: builds with
// either builder between moving, inserting and deleting outline vertices, making points
// invalid and valid again. Every build must give CGAL's constrained Delaunay triangulation
// of the points inside, and the TIN a fresh document with the same points and outline
// builds: nothing an earlier build or edit left behind may change it.
TEST_F(TinOutlineShapesTest, EditsBetweenBuildsGiveTheTinOfAFreshBuild) {
    const int32_t count = testsupport::RandomCaseCount(2);
    int32_t failures = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double origin = i % 2 ? 1e6 : 0;
        InitDataModel();
        ClearRecordedMessages();
        std::mt19937_64 rng(5100u + static_cast<uint32_t>(i));
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double cx = origin + 50, cy = origin + 50;
        auto angleOf = [&](int32_t p) { return std::atan2(g_points[p].y - cy, g_points[p].x - cx); };
        std::vector<int32_t> ring;
        for (int32_t k = 0; k < 8; ++k) {
            const double a = (k + 0.6 * u(rng)) / 8 * 2 * M_PI - M_PI, r = 30 + 15 * u(rng);
            ring.push_back(AddPoint(cx + r * std::cos(a), cy + r * std::sin(a), 5 * u(rng)));
        }
        SetOutline(ring);
        for (int32_t k = 0; k < 35; ++k) {
            const double a = 2 * M_PI * u(rng), r = 5 + 42 * std::sqrt(u(rng));
            AddPoint(cx + r * std::cos(a), cy + r * std::sin(a), 10 * u(rng));
        }
        // Points in the duplicate windows of two vertices, which stand for them.
        for (int32_t k : {0, 4})
            AddPoint(g_points[ring[k]].x + 0.0004 * (cx - g_points[ring[k]].x) / 40,
                     g_points[ring[k]].y + 0.0004 * (cy - g_points[ring[k]].y) / 40, 3);
        std::vector<int32_t> invalidated;
        bool outlineBuilt = false;  // the TIN was built on the outline as it is
        std::string log;
        auto buildAndCompare = [&](Builder builder, bool keepExisting = false) {
            if (keepExisting) {
                BuildTinKeepingExisting(0);
            } else {
                Build(builder);
            }
            outlineBuilt = true;
            std::string what;
            if (LastTinBuildResult() != TinBuildResult::kComplete) {
                what = " did not complete";
            } else {
                const auto tin = TinEdgeSet();
                if (CgalOutlineEdges(PointsInsideByCgal()) != tin) what += " not CGAL's";
                const BuildState state = BuildState::Take();
                state.Fresh();
                Build(builder);
                if (LastTinBuildResult() != TinBuildResult::kComplete || TinEdgeSet() != tin)
                    what += " not a fresh build's";
                state.Restore();
            }
            if (!what.empty() && ++failures <= 10)
                ADD_FAILURE() << Name(builder) << ", sequence " << i << " near " << origin << " after" << log << ":"
                              << what;
            log += keepExisting ? std::string(" keep-existing build")
                                : std::string(" build(") + (builder == Builder::kRegions ? "regions" : "grid") + ")";
        };
        for (int32_t step = 0; step < 8; ++step) {
            const int32_t n = g_outline.Count();
            switch (rng() % 7) {
                case 0: buildAndCompare(Builder::kRegions); break;
                case 6:  // the "No" answer on the outline of the TIN there: nothing outside to keep
                    if (outlineBuilt && g_tinEdgeCount > 0) buildAndCompare(Builder::kRegions, true);
                    break;
                case 1: buildAndCompare(Builder::kGrid); break;
                case 2: {  // move a vertex along its ray from the centre
                    const int32_t v = g_outline[1 + static_cast<int32_t>(rng() % n)];
                    const double a = angleOf(v), r = 25 + 22 * u(rng);
                    WritePoints()[v].x = cx + r * std::cos(a);
                    WritePoints()[v].y = cy + r * std::sin(a);
                    log += " move";
                    outlineBuilt = false;
                    break;
                }
                case 3: {  // insert a point as a vertex where its direction falls
                    const int32_t p = 1 + static_cast<int32_t>(rng() % g_pointCount);
                    if ((g_points[p].flags & kPointFlagOutline) || g_points[p].invalid) break;
                    std::vector<int32_t> vertices;
                    for (int32_t k = 1; k <= n; ++k) vertices.push_back(g_outline[k]);
                    vertices.push_back(p);
                    std::sort(vertices.begin(), vertices.end(),
                              [&](int32_t a, int32_t b) { return angleOf(a) < angleOf(b); });
                    SetOutline(vertices);
                    log += " insert";
                    outlineBuilt = false;
                    break;
                }
                case 4: {  // delete a vertex while no gap between directions reaches half a turn
                    if (n <= 5) break;
                    const int32_t k = 1 + static_cast<int32_t>(rng() % n);
                    const int32_t before = g_outline[k == 1 ? n : k - 1], after = g_outline[k == n ? 1 : k + 1];
                    const double gap = std::remainder(angleOf(after) - angleOf(before), 2 * M_PI);
                    if (!(gap > 0 && gap < 0.9 * M_PI)) break;
                    WritePoints()[g_outline[k]].flags &= ~kPointFlagOutline;
                    std::vector<int32_t> vertices;
                    for (int32_t m = 1; m <= n; ++m)
                        if (m != k) vertices.push_back(g_outline[m]);
                    g_outline.Reset();
                    for (int32_t v : vertices) g_outline.Append(v);
                    g_outline.Close();
                    log += " delete";
                    outlineBuilt = false;
                    break;
                }
                default: {  // make points invalid, or valid again
                    if (!invalidated.empty()) {
                        for (int32_t p : invalidated) WritePoints()[p].invalid = 0;
                        invalidated.clear();
                        log += " undo";
                        break;
                    }
                    for (int32_t m = 0; m < 6; ++m) {
                        const int32_t p = 1 + static_cast<int32_t>(rng() % g_pointCount);
                        if ((g_points[p].flags & kPointFlagOutline) || g_points[p].invalid) continue;
                        WritePoints()[p].invalid = 1;
                        invalidated.push_back(p);
                    }
                    log += " invalidate";
                    break;
                }
            }
        }
        buildAndCompare(rng() % 2 ? Builder::kRegions : Builder::kGrid);
        buildAndCompare(Builder::kRegions, true);
    }
    EXPECT_EQ(failures, 0);
}

namespace {

// A value as the point file writes it and reads it back: coordinates to 0.1 mm, heights to
// the millimetre.
double AsFiled(double v, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return std::strtod(text, nullptr);
}

// Everything a save keeps of the document: the points' coordinates, names and validity,
// the outline, the TIN's records (their builders' work word aside) and the inverted-holes
// switch.
struct DocumentState {
    std::vector<std::array<double, 3>> xyz;
    std::vector<std::string> names;
    std::vector<int16_t> invalid;
    std::vector<int32_t> outline;
    std::vector<TinEdge> records;
    int32_t inverted = 0;

    static DocumentState Take() {
        DocumentState s;
        for (int32_t p = 1; p <= g_pointCount; ++p) {
            s.xyz.push_back({g_points[p].x, g_points[p].y, g_points[p].z});
            s.names.emplace_back(g_points[p].name, strnlen(g_points[p].name, sizeof g_points[p].name));
            s.invalid.push_back(g_points[p].invalid);
        }
        for (int32_t i = 1; i <= g_outline.Count(); ++i) s.outline.push_back(g_outline[i]);
        s.records.assign(g_tinEdges + 1, g_tinEdges + 1 + g_tinEdgeCount);
        s.inverted = g_holesInverted;
        return s;
    }
    // The first difference, empty when none.
    std::string DifferenceFrom(const DocumentState& o) const {
        if (xyz != o.xyz) return "coordinates";
        if (names != o.names) return "names";
        for (size_t i = 0; i < invalid.size(); ++i)
            if ((invalid[i] != 0) != (o.invalid[i] != 0)) return "validity of point " + std::to_string(i + 1);
        if (outline != o.outline) return "outline";
        if (records.size() != o.records.size()) return "record count";
        for (size_t i = 0; i < records.size(); ++i) {
            const TinEdge &r = records[i], &w = o.records[i];
            if (r.a != w.a || r.b != w.b || r.apexBack != w.apexBack || r.apexSearch != w.apexSearch)
                return "record " + std::to_string(i + 1);
        }
        if (inverted != o.inverted) return "inverted-holes switch";
        return "";
    }
};

// The search-side hole triangles as sorted corner triples, read from the records' signs.
std::set<holetest::Triangle> HoleTriangleSet() { return holetest::Triangles(true, false); }
std::set<holetest::Triangle> AllTriangleSet() {
    std::set<holetest::Triangle> all = holetest::Triangles(false, true);
    for (const auto& t : holetest::Triangles(true, true)) all.insert(t);
    return all;
}

}  // namespace

// Random orders of builds, keep-existing builds, hole rings registered (both polygon kinds)
// and released as the polygon tool closes them, inversions, releases of every hole and
// points made invalid, on a star-shaped outline near 0 and near 1e6 with points on, a hair
// beside and across its sides and twins a fraction of a millimetre to millimetres apart.
// The rings run along TIN lines and may touch the outline and share corners with earlier
// holes. Witnesses: CGAL's constrained Delaunay triangulation after every build, CGAL's
// inside test for what a ring encloses; a ring released right after it was registered over
// ground, and an inversion done twice, give back the records byte for byte; after every
// step the document saved and opened again is the document before.
TEST_F(TinOutlineShapesTest, HolesAndEditsBetweenBuildsKeepCgalsTinAndComeBackWhole) {
    using holetest::Triangle;
    const int32_t count = testsupport::RandomCaseCount(4);
    const std::string base = "tin_outline_holes_" + std::to_string(getpid());
    const std::filesystem::path document = std::filesystem::temp_directory_path() / (base + ".RND");
    int32_t failures = 0, registered = 0, undone = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double origin = i % 2 ? 1e6 : 0;
        // Half the sequences keep to what the point file holds and are saved whole; the
        // others place points a hair apart and keep their TIN through its own file only.
        const bool filed = i % 4 < 2;
        InitDataModel();
        ClearRecordedMessages();
        std::mt19937_64 rng(8800u + static_cast<uint32_t>(i));
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double cx = origin + 50, cy = origin + 50;
        auto add = [&](double x, double y, double z) {
            return filed ? AddPoint(AsFiled(x, "%.4f"), AsFiled(y, "%.4f"), AsFiled(z, "%.3f")) : AddPoint(x, y, z);
        };
        auto hair = [&] { return (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(u(rng)); };
        std::vector<int32_t> ring;
        for (int32_t k = 0; k < 8; ++k) {
            const double a = (k + 0.6 * u(rng)) / 8 * 2 * M_PI - M_PI, r = 30 + 15 * u(rng);
            ring.push_back(add(cx + r * std::cos(a), cy + r * std::sin(a), 5 * u(rng)));
        }
        SetOutline(ring);
        std::vector<int32_t> inner;
        for (int32_t k = 0; k < 35; ++k) {
            const double a = 2 * M_PI * u(rng), r = 5 + 20 * std::sqrt(u(rng));
            inner.push_back(add(cx + r * std::cos(a), cy + r * std::sin(a), 10 * u(rng)));
        }
        // Points across the sides: on, within and beyond the tolerance, inside and out.
        const double across[] = {0, 1e-4, -1e-4, 5e-4, -5e-4, 9e-4, -9e-4, 1e-3, -1e-3, 1.1e-3, -1.1e-3, 2e-3, 0.05};
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t s = static_cast<int32_t>(rng() % ring.size());
            const RandomPoint &a = g_points[ring[s]], &b = g_points[ring[(s + 1) % ring.size()]];
            const double t = 0.1 + 0.8 * u(rng), len = std::hypot(b.x - a.x, b.y - a.y);
            // Inward normal: the centre lies on its side.
            double nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len;
            if (nx * (cx - a.x) + ny * (cy - a.y) < 0) {
                nx = -nx;
                ny = -ny;
            }
            const double d = filed || rng() % 3 == 0 ? across[rng() % std::size(across)]
                                                     : (rng() % 2 ? 1e-3 : -1e-3) + hair();
            add(a.x + t * (b.x - a.x) + d * nx, a.y + t * (b.y - a.y) + d * ny, 10 * u(rng));
        }
        // Twins: partners of inner points 0.1 mm to 3 mm away.
        const double apart[] = {1e-4, 5e-4, 1e-3, 1.5e-3, 3e-3};
        for (int32_t k = 0; k < (filed ? 4 : 12); ++k) {
            const RandomPoint p = g_points[inner[rng() % inner.size()]];
            const double a = 2 * M_PI * u(rng), d = filed || rng() % 3 == 0
                                                        ? apart[rng() % std::size(apart)]
                                                        : std::fabs(hair());
            // A partner that rounds onto a point is a twin the builders leave out,
            // and which of the two stays is nobody's rule: moved on until it is a place of its own.
            // A filed partner is judged where the file puts it, and moved by the file's step.
            double x = p.x + d * std::cos(a), y = p.y + d * std::sin(a);
            if (filed) {
                x = AsFiled(x, "%.4f");
                y = AsFiled(y, "%.4f");
            }
            auto taken = [&] {
                for (int32_t q = 1; q <= g_pointCount; ++q)
                    if (g_points[q].x == x && g_points[q].y == y) return true;
                return false;
            };
            while (taken()) x = filed ? AsFiled(x + 1e-4, "%.4f") : std::nextafter(x, 2e6);
            add(x, y, p.z + 0.01);
        }
        std::vector<int32_t> invalidated;
        bool tinOfThePoints = false;  // the TIN was built on the points and outline as they are
        std::set<Triangle> holes;     // what the steps make the holes
        std::set<Triangle> band;      // slivers the step's ring comes within the tolerance of
        std::string log;
        auto fail = [&](const std::string& what) {
            if (++failures <= 10)
                ADD_FAILURE() << "sequence " << i << " near " << origin << " after" << log << ": " << what;
        };
        constexpr int32_t kSteps = 14;
        for (int32_t step = 0; step < kSteps; ++step) {
            const DocumentState before = DocumentState::Take();
            const std::set<Triangle> holesBefore = HoleTriangleSet();
            const bool haveTin = g_tinEdgeCount > 0 && tinOfThePoints;
            band.clear();
            int32_t op = static_cast<int32_t>(rng() % 8);
            if (step == 0 || (!haveTin && op >= 2 && op <= 6)) op = static_cast<int32_t>(rng() % 2);
            // Rings are drawn over ground: after an inversion there may be none.
            if ((op == 3 || op == 4 || op == 5) && holetest::Triangles(false, true).empty()) op = 6;
            switch (op) {
                case 0:
                case 1: {
                    const Builder builder = op == 0 ? Builder::kRegions : Builder::kGrid;
                    Build(builder);
                    log += op == 0 ? " build(regions)" : " build(grid)";
                    tinOfThePoints = LastTinBuildResult() == TinBuildResult::kComplete;
                    if (!tinOfThePoints) fail("did not complete");
                    else if (CgalOutlineEdges(PointsInsideByCgal()) != TinEdgeSet()) fail("not CGAL's");
                    holes.clear();
                    break;
                }
                case 2: {  // keep-existing build on the outline of the TIN there
                    BuildTinKeepingExisting(0);
                    log += " keep-existing build";
                    if (LastTinBuildResult() != TinBuildResult::kComplete) fail("did not complete");
                    else if (CgalOutlineEdges(PointsInsideByCgal()) != TinEdgeSet()) fail("not CGAL's");
                    const std::set<Triangle> all = AllTriangleSet();
                    std::set<Triangle> kept;
                    for (const Triangle& t : holes)
                        if (all.count(t)) kept.insert(t);
                    holes = kept;
                    break;
                }
                case 3:
                case 4: {  // a ring registered, as the polygon tool closes it; sometimes released again
                    std::set<Triangle> patch;
                    const std::vector<int32_t> hole =
                        holetest::RandomPatchRing(rng, 1 + rng() % 12, [](int32_t) { return true; }, &patch);
                    const std::set<Triangle> inside = holetest::CgalTrianglesInside(hole, band);
                    const int32_t kind = op == 3 ? kHoleContour : kHoleAreaVolume;
                    const int32_t n = holetest::SetPickPolygon(hole);
                    OrientPolygonClockwise(g_pickList2);
                    ApplyHolePolygon(kind, n);
                    ClearPicks();
                    ++registered;
                    log += kind == kHoleContour ? " register(lines)" : " register(triangles)";
                    log += "[" + std::to_string(inside.size()) + "]";
                    holes.insert(inside.begin(), inside.end());
                    bool overGround = true;
                    for (const std::set<Triangle>* set : std::initializer_list<const std::set<Triangle>*>{&inside, &band})
                        for (const Triangle& t : *set) overGround = overGround && !holesBefore.count(t);
                    if (overGround && rng() % 2) {
                        holetest::SetPickPolygon(hole);
                        OrientPolygonClockwise(g_pickList2);
                        MarkEdgePointsInPolygon(n, 1);
                        ClearPicks();
                        ++undone;
                        log += " release it";
                        const std::string d = DocumentState::Take().DifferenceFrom(before);
                        if (!d.empty()) fail("released ring, " + d + " not as before");
                        for (const Triangle& t : inside) holes.erase(t);
                    }
                    break;
                }
                case 5: {  // a ring released, as the polygon tool closes it
                    const std::vector<int32_t> hole =
                        holetest::RandomPatchRing(rng, 1 + rng() % 12, [](int32_t) { return true; });
                    const std::set<Triangle> inside = holetest::CgalTrianglesInside(hole, band);
                    const int32_t n = holetest::SetPickPolygon(hole);
                    OrientPolygonClockwise(g_pickList2);
                    MarkEdgePointsInPolygon(n, 1);
                    ClearPicks();
                    log += " release";
                    for (const Triangle& t : inside) holes.erase(t);
                    break;
                }
                case 6: {  // inverted; half the time inverted back
                    InvertHoleMarks();
                    log += " invert";
                    std::set<Triangle> ground;
                    for (const Triangle& t : AllTriangleSet())
                        if (!holes.count(t)) ground.insert(t);
                    holes = ground;
                    if (rng() % 2) {
                        InvertHoleMarks();
                        log += " invert back";
                        const std::string d = DocumentState::Take().DifferenceFrom(before);
                        if (!d.empty()) fail("inverted twice, " + d + " not as before");
                        holes = holesBefore;
                    }
                    break;
                }
                default: {  // points made invalid, or valid again
                    if (!invalidated.empty()) {
                        for (int32_t p : invalidated) WritePoints()[p].invalid = 0;
                        invalidated.clear();
                        log += " valid again";
                    } else {
                        for (int32_t m = 0; m < 4; ++m) {
                            const int32_t p = 1 + static_cast<int32_t>(rng() % g_pointCount);
                            if ((g_points[p].flags & kPointFlagOutline) || g_points[p].invalid) continue;
                            WritePoints()[p].invalid = 1;
                            invalidated.push_back(p);
                        }
                        log += " invalidate";
                    }
                    tinOfThePoints = false;
                    break;
                }
            }
            // Slivers along the step's ring go either way; what they became holds for later steps.
            for (const Triangle& t : band) {
                if (HoleTriangleSet().count(t))
                    holes.insert(t);
                else
                    holes.erase(t);
            }
            if (HoleTriangleSet() != holes) fail("holes not those the steps made");
            // Saved (at every fourth step and the last: a save waits for the disk).
            if (step % 4 != 3 && step != kSteps - 1) continue;
            const DocumentState saved = DocumentState::Take();
            if (!filed) {
                // The TIN through its file, the points as they are.
                ASSERT_EQ(WriteTriFile(document), g_tinEdgeCount > 0 ? 0 : -1);
                if (g_tinEdgeCount > 0) {
                    std::FILE* f = std::fopen(std::filesystem::path(document).replace_extension(".TRI").c_str(), "rb");
                    g_tinEdgeCount = 0;
                    ASSERT_EQ(ReadTriFile(f), 0);
                    std::fclose(f);
                }
                const std::string d = DocumentState::Take().DifferenceFrom(saved);
                if (!d.empty()) fail("TIN file written and read, " + d + " not as saved");
                continue;
            }
            // Saved and opened again: the same document.
            ASSERT_TRUE(WriteRndFile(document.string(), nullptr));
            ASSERT_EQ(WriteTriFile(document), g_tinEdgeCount > 0 ? 0 : -1);
            ASSERT_EQ(WriteBndFile(document), 0);
            g_currentDataPath = document.string();
            ASSERT_EQ(ReadRndDocument(), -1);
            const std::string d = DocumentState::Take().DifferenceFrom(saved);
            if (!d.empty()) fail("saved and opened again, " + d + " not as saved");
        }
    }
    for (const char* ext : {".RND", ".TRI", ".BND"})
        std::filesystem::remove(std::filesystem::path(document).replace_extension(ext));
    EXPECT_EQ(failures, 0);
    EXPECT_GT(registered, 0);
    EXPECT_GT(undone, 0);
}

// Rings along TIN lines among points with twins a hair (1e-15 to 1e-7 m) away, within the
// polygon tools' 1e-6 tolerance of the ring: a line between the twins of two vertices may run
// outside the ring, and a ring through a point and its twin has a side shorter than the
// tolerance; near 1000 and near 1e6. Either polygon kind must make holes of exactly the
// triangles CGAL puts inside the ring (slivers within the tolerance of it either way).
TEST_F(TinOutlineShapesTest, RingsThroughTwinsOfTheirVerticesHoleOnlyTheTrianglesInside) {
    using holetest::Triangle;
    const int32_t count = testsupport::RandomCaseCount(6);
    int32_t failures = 0;
    for (int32_t i = 0; i < count; ++i) {
        InitDataModel();
        std::mt19937_64 rng(9100u + static_cast<uint32_t>(i));
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double origin = i % 2 ? 1e6 : 1000;
        constexpr int32_t n = 7;
        holetest::Lattice l;
        l.n = n;
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c)
                l.index.push_back(
                    AddPoint(origin + 10 * r + 6 * (u(rng) - 0.5), origin + 10 * c + 6 * (u(rng) - 0.5), 5 * u(rng)));
        SetOutline(l.Path({{0, 0}, {n - 1, 0}, {n - 1, n - 1}, {0, n - 1}}));
        for (int32_t r = 1; r + 1 < n; ++r)
            for (int32_t c = 1; c + 1 < n; ++c) {
                if (r % 2 == 0 && c % 2 == 0) continue;  // centres of notched fans
                const RandomPoint p = g_points[l.At(r, c)];
                const double a = 2 * M_PI * u(rng), d = std::exp(std::log(1e-15) + u(rng) * std::log(1e8));
                double x = p.x + d * std::cos(a), y = p.y + d * std::sin(a);
                if (x == p.x && y == p.y) x = std::nextafter(x, 2e6);
                AddPoint(x, y, p.z);
            }
        holetest::BuildTinInOutline();
        const std::vector<TinEdge> built = holetest::RecordsCopy();
        const double middle = origin + 10 * (n - 1) / 2.0;
        auto inner = [&](int32_t p) {
            return std::fabs(g_points[p].x - middle) < 22 && std::fabs(g_points[p].y - middle) < 22;
        };
        for (int32_t kind : {kHoleContour, kHoleAreaVolume}) {
            g_tinEdgeCount = static_cast<int32_t>(built.size());
            std::copy(built.begin(), built.end(), WriteTinEdges().Data() + 1);
            SetTinEndRecord();
            // A ring that nearly touches itself (twins met twice) leaves within the tolerance
            // triangles it bounds on every side: either answer is right, so none is drawn.
            auto touchesItself = [](const std::vector<int32_t>& r) {
                for (size_t a = 0; a < r.size(); ++a)
                    for (size_t b = a + 2; b < r.size(); ++b)
                        if ((a > 0 || b + 1 < r.size()) &&
                            std::hypot(g_points[r[a]].x - g_points[r[b]].x, g_points[r[a]].y - g_points[r[b]].y) <= 1e-6)
                            return true;
                return false;
            };
            // For the lines kind, the triangles around a point without a twin but a run of one to
            // three of them: a notch, whose far corners are best twins of the ring's vertices
            // beside them. For the triangles kind, a patch.
            auto notchedFan = [&] {
                const int32_t centre =
                    l.At(2 + 2 * static_cast<int32_t>(rng() % 2), 2 + 2 * static_cast<int32_t>(rng() % 2));
                std::map<int32_t, std::vector<int32_t>> link;
                for (const Triangle& t : holetest::Triangles(false, true))
                    for (int32_t k = 0; k < 3; ++k)
                        if (t[k] == centre) {
                            link[t[(k + 1) % 3]].push_back(t[(k + 2) % 3]);
                            link[t[(k + 2) % 3]].push_back(t[(k + 1) % 3]);
                        }
                const std::vector<int32_t> around = holetest::WalkCycle(link);
                const size_t m = around.size();
                size_t start = rng() % m, run = 1 + rng() % 3;
                auto twins = [&](size_t a, size_t b) {
                    const RandomPoint &p = g_points[around[a % m]], &q = g_points[around[b % m]];
                    return std::hypot(p.x - q.x, p.y - q.y) <= 1e-6;
                };
                for (size_t k = 0; k < m; ++k)
                    if (twins(k, k + 1) && twins(k + 2, k + 3)) {
                        start = k;
                        run = 3;
                    }
                std::vector<int32_t> ring{centre};
                for (size_t k = run; k <= m; ++k) ring.push_back(around[(start + k) % m]);
                return ring;
            };
            std::vector<int32_t> ring;
            do {
                ring = kind == kHoleContour ? notchedFan() : holetest::RandomPatchRing(rng, 3 + rng() % 20, inner);
            } while (touchesItself(ring));
            std::set<Triangle> band;
            const std::set<Triangle> inside = holetest::CgalTrianglesInside(ring, band);
            const int32_t vertices = holetest::SetPickPolygon(ring);
            OrientPolygonClockwise(g_pickList2);
            ApplyHolePolygon(kind, vertices);
            ClearPicks();
            std::set<Triangle> holes = HoleTriangleSet();
            for (const Triangle& t : band) holes.erase(t);
            if (holes != inside && ++failures <= 10)
                ADD_FAILURE() << "case " << i << ", " << (kind == kHoleContour ? "lines" : "triangles") << ": "
                              << holes.size() << " holes, CGAL puts " << inside.size() << " inside";
        }
    }
    EXPECT_EQ(failures, 0);
}

// Where the outline comes back within the duplicate tolerance of a side (the tip of a notch
// from inside, of another arm from outside), a point within the tolerance of the side beyond
// that place stays off it: the side bent through it would cross the tip, and both builders
// stopped with "失敗しました" on an outline that is simple. Points along the rest of the side
// are still set on it. Drawn: the tip's distance and the point's (up to exactly the
// tolerance), the point's offset along the side, a twin beside it, small and large
// tolerances, near 0 and near 1e6, turned.
TEST_F(TinOutlineShapesTest, APointBesideASideBeyondATipOfTheOutlineStaysOffTheSide) {
    std::mt19937_64 rng(9817);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t cases = testsupport::RandomCaseCount(12);
    for (int32_t k = 0; k < cases; ++k) {
        const bool fromInside = k % 2 == 0;  // a notch's tip inside, or another arm's outside
        const double tolerance = k % 3 == 2 ? 0.5 : 0.001;
        const double origin = (k / 2) % 2 ? 1e6 : 0.0;
        const double angle = (k / 4) % 2 ? 2 * M_PI * unit(rng) : 0.0;
        const double tip = tolerance * (0.2 + 0.75 * unit(rng));
        // Exactly at the tolerance only along the axes: turned, that is a tie of roundings.
        const double across = k % 5 == 0 && angle == 0 ? tolerance
                                                      : tip + (tolerance - tip) * (0.05 + 0.9 * unit(rng));
        const double along = (unit(rng) < 0.5 ? -1 : 1) * tolerance * (1.0001 + 19 * unit(rng));
        const double s = fromInside ? 1 : -1;
        // Local (along, across) turned by the angle about (origin, origin) as map (X, Y).
        const double c = std::cos(angle), sn = std::sin(angle);
        auto put = [&](double u, double v, double z = 0) {
            return AddPoint(origin + u * c - v * sn, origin + u * sn + v * c, z);
        };
        for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
            SCOPED_TRACE("case " + std::to_string(k) + (fromInside ? ", notch inside" : ", arm outside") +
                         ", tolerance " + std::to_string(tolerance) + ", tip " + std::to_string(tip) +
                         ", point " + std::to_string(along) + " along and " + std::to_string(across) + " across");
            InitDataModel();
            ClearRecordedMessages();
            g_dupTolerance = tolerance;
            std::vector<std::pair<double, double>> local =
                fromInside ? std::vector<std::pair<double, double>>{{-10, 0}, {10, 0}, {10, 10}, {1, 10},
                                                                   {0, tip}, {-1, 10}, {-10, 10}}
                           : std::vector<std::pair<double, double>>{{-10, 0}, {-10, 10}, {12, 10}, {12.5, -21},
                                                                   {-10, -20}, {-10, -10}, {-1, -10}, {0, -tip},
                                                                   {1, -10}, {10, -10}, {10, 0}};
            std::vector<int32_t> ring;
            for (const auto& [u, v] : local) ring.push_back(put(u, v));
            SetOutline(ring);
            put(along, s * across, 1);
            if (k % 3 == 0) put(along + 2e-6, s * across, 2);  // a twin micrometres beside it
            // Points set on the side away from the tip, on it and within the tolerance.
            put(-6.5, 0, 3);
            put(5.5, 0.5 * tolerance, 3);
            put(4.5, -0.5 * tolerance, 3);
            std::uniform_real_distribution<double> u(-9.5, 9.5), v(0.5, 9.5);
            for (int32_t i = 0; i < 24; ++i) put(u(rng), v(rng), 10);
            Build(builder);
            EXPECT_TRUE(RecordedMessages().empty() || RecordedMessages().back().text.rfind("三角網作成終了", 0) == 0)
                << RecordedMessages().back().text;
            ExpectConstrainedDelaunay(builder, "beside a tip");
        }
    }
}

namespace {

// The frame of case k of the outline tests: a tolerance of 0, 1 mm or 0.5 m, near 0 or 1e6,
// turned by a drawn angle or not.
struct CaseFrame {
    double tolerance = 0, origin = 0, c = 1, sn = 0;
    // Local (along, across) turned about (origin, origin) as map (X, Y).
    int32_t Put(double u, double v, double z = 0) const {
        return AddPoint(origin + u * c - v * sn, origin + u * sn + v * c, z);
    }
};
// A 20 x 10 rectangle with a notch from its top side whose tip lies `tip` above the bottom side.
std::vector<std::pair<double, double>> NotchFromTheTop(double tip) {
    return {{-10, 0}, {10, 0}, {10, 10}, {1, 10}, {0, tip}, {-1, 10}, {-10, 10}};
}

CaseFrame DrawCaseFrame(int32_t k, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CaseFrame f;
    f.tolerance = k % 3 == 0 ? 0.0 : k % 3 == 1 ? 0.001 : 0.5;
    f.origin = (k / 3) % 2 ? 1e6 : 0.0;
    const double angle = (k / 6) % 2 ? 2 * M_PI * unit(rng) : 0.0;
    f.c = std::cos(angle);
    f.sn = std::sin(angle);
    return f;
}

// A fresh survey for the notch tests: the notched outline's points (its ring) and 20 points
// inside it, with the frame's tolerance.
std::vector<int32_t> PutNotchSurvey(const CaseFrame& frame, double tip, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    InitDataModel();
    ClearRecordedMessages();
    g_dupTolerance = frame.tolerance;
    std::vector<int32_t> ring;
    for (const auto& [u, w] : NotchFromTheTop(tip)) ring.push_back(frame.Put(u, w));
    for (int32_t i = 0; i < 20; ++i) frame.Put(-9.5 + 19 * unit(rng), 0.5 + 9 * unit(rng), 3);
    return ring;
}

// Whether the notch's sides cross the bottom side, by CGAL's exact orientation.
bool NotchCrossesTheSide(const std::vector<int32_t>& ring) {
    const Point a = MapPoint(ring[0]), b = MapPoint(ring[1]);
    return Turn(a, b, MapPoint(ring[4])) * Turn(a, b, MapPoint(ring[3])) < 0;
}

}  // namespace

// An outline that passes one vertex twice: where the two passes cross there (their ways in and
// out alternate round the vertex) the builders made a TIN reaching out of the outline, or
// stopped with "失敗しました"; two points at one place met at two passes were taken one for
// the other the same way. Both are refused with the message of a vertex listed twice, that
// vertex picked and the TIN from before kept. Two lobes that only touch there still build
// CGAL's TIN. Drawn: a loop on either side of a side through the vertex, into the outline or
// out of it, within the duplicate tolerance of that side or a metre or two from it; the loop
// walked either way; the same vertex or a second point at its place; tolerances 0, 1 mm and
// 0.5 m; near 0 and near 1e6, turned.
TEST_F(TinOutlineShapesTest, AnOutlineCrossingItselfAtAVertexIsRefusedByBothBuilders) {
    std::mt19937_64 rng(4411);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t cases = testsupport::RandomCaseCount(12);
    int32_t refusals = 0, builds = 0;
    for (int32_t k = 0; k < cases; ++k) {
        const CaseFrame frame = DrawCaseFrame(k, rng);
        const double tolerance = frame.tolerance;
        auto put = [&](double u, double v, double z = 0) { return frame.Put(u, v, z); };
        const double s = (k / 2) % 2 ? 1 : -1;  // the loop into the outline or out of it
        const bool crossing = (k / 4) % 2 == 0;
        const bool twin = k % 5 == 3;
        const bool inBand = k % 2 == 0 && (crossing || twin);
        // Heights of the loop's corners above the side: within the tolerance band (or up to a
        // millimetre at a tolerance of 0), else a metre or two.
        auto height = [&] {
            if (!inBand) return 1 + unit(rng);
            return tolerance > 0 ? tolerance * (0.05 + 0.9 * unit(rng)) : std::pow(10.0, -6 + 3 * unit(rng));
        };
        const double near = 1 + 4 * unit(rng), far = near + 0.5 + 4 * unit(rng);
        const double low = height(), high = low * (1.1 + unit(rng));
        for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
            SCOPED_TRACE("case " + std::to_string(k) + ", " + (crossing ? "crossing" : "touching") +
                         (twin ? " at a second point" : "") + (s > 0 ? ", loop inside" : ", loop outside") +
                         ", tolerance " + std::to_string(tolerance) + ", corners " + std::to_string(near) + ", " +
                         std::to_string(high) + " and " + std::to_string(far) + ", " + std::to_string(low));
            InitDataModel();
            ClearRecordedMessages();
            g_dupTolerance = tolerance;
            std::vector<int32_t> ring{put(-10, 0)};
            const int32_t v = put(0, 0);
            ring.push_back(v);
            const int32_t nearCorner = put(near, s * high), farCorner = put(far, s * low);
            // Out to the far corner first, the passes alternate round the vertex: they cross.
            ring.push_back(crossing ? farCorner : nearCorner);
            ring.push_back(crossing ? nearCorner : farCorner);
            const int32_t again = twin ? put(0, 0) : v;
            ring.push_back(again);
            for (const auto& [u, w] : std::vector<std::pair<double, double>>{{10, 0}, {10, 10}, {-10, 10}})
                ring.push_back(put(u, w));
            std::uniform_real_distribution<double> along(-9.5, 9.5), across(0.5, 9.5);
            for (int32_t i = 0; i < 16; ++i) put(along(rng), across(rng), 10);
            const bool refused = crossing || twin;
            std::vector<int32_t> square;
            if (refused) {
                // The TIN a refused build must keep.
                for (const auto& [u, w] : std::vector<std::pair<double, double>>{{-10, 0}, {10, 0}, {10, 10}, {-10, 10}})
                    square.push_back(put(u, w));
                SetOutline(square);
                Build(builder);
                ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
                for (int32_t p : square) WritePoints()[p].flags &= ~kPointFlagOutline;
            }
            const std::set<std::pair<int32_t, int32_t>> before = TinEdgeSet();
            SetOutline(ring);
            ClearRecordedMessages();
            g_pickedPoint = 0;
            Build(builder, refused);
            if (refused) {
                ++refusals;
                EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kNothingDone);
                ASSERT_EQ(RecordedMessages().size(), 1u);
                EXPECT_EQ(RecordedMessages()[0].text, "外周に重複点があります");
                // The ring is walked clockwise: either point at the place may come second.
                EXPECT_TRUE(g_pickedPoint == again || g_pickedPoint == v) << g_pickedPoint;
                EXPECT_EQ(g_tinPresent, -1);
                EXPECT_TRUE(TinEdgeSet() == before);
            } else {
                ++builds;
                ExpectConstrainedDelaunay(builder, "touching at a vertex");
            }
        }
    }
    EXPECT_GT(refusals, 0);
    EXPECT_GT(builds, 0);
}

// A point kept off the side it is nearest to (beyond the tip of an arm of the outline that
// comes within the tolerance of that side) went out of the TIN even where it lies within the
// tolerance of the arm's own side, which it can bend without crossing anything: it goes to
// that side now, a vertex of the outline and of the TIN. The arm's sides run out shallowly
// from its tip, so that the point lies between them and the side, nearer the side. Drawn:
// the tip's distance, the point's place along the side (either way from the tip, out of the
// tip's duplicate window) and across, the arm's slope, tolerances of 1 mm and 0.5 m, near 0
// and near 1e6, turned.
TEST_F(TinOutlineShapesTest, APointKeptOffASideGoesToTheNextSideWithinTheTolerance) {
    std::mt19937_64 rng(5120);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t cases = testsupport::RandomCaseCount(6);
    for (int32_t k = 0; k < cases; ++k) {
        const double tolerance = k % 2 ? 0.5 : 0.001;
        const double origin = (k / 2) % 2 ? 1e6 : 0.0;
        const double angle = (k / 4) % 2 ? 2 * M_PI * unit(rng) : 0.0;
        const double c = std::cos(angle), sn = std::sin(angle);
        auto put = [&](double u, double v, double z = 0) {
            return AddPoint(origin + u * c - v * sn, origin + u * sn + v * c, z);
        };
        const double tip = tolerance * (0.05 + 0.15 * unit(rng));
        const double along = (k % 3 ? 1 : -1) * std::min(7.0, tolerance * (1.5 + 12 * unit(rng)));
        // Across: far enough that the side bent through the point passes beyond the tip, less
        // than halfway to the arm's side, and within the tolerance of that.
        const double across = tip * (10 + std::fabs(along)) / 10 * (1.05 + 0.45 * unit(rng));
        const double gap = 2 * across * (1.05 + 0.35 * unit(rng));
        const double slope = (gap - tip) / std::fabs(along);
        for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
            SCOPED_TRACE("case " + std::to_string(k) + ", tolerance " + std::to_string(tolerance) + ", tip " +
                         std::to_string(tip) + ", point " + std::to_string(along) + " along and " +
                         std::to_string(across) + " across, slope " + std::to_string(slope) + ", " + Name(builder));
            InitDataModel();
            ClearRecordedMessages();
            g_dupTolerance = tolerance;
            const std::vector<std::pair<double, double>> local{
                {-10, 0}, {-10, 10}, {12, 10}, {12.5, -21}, {-10, -20}, {-10, -10}, {-8, -tip - 8 * slope},
                {0, -tip}, {8, -tip - 8 * slope}, {10, -10}, {10, 0}};
            std::vector<int32_t> ring;
            for (const auto& [u, v] : local) ring.push_back(put(u, v));
            SetOutline(ring);
            const int32_t point = put(along, -across, 1);
            std::uniform_real_distribution<double> u(-9.5, 9.5), v(0.5, 9.5);
            for (int32_t i = 0; i < 16; ++i) put(u(rng), v(rng), 10);
            Build(builder);
            ExpectConstrainedDelaunay(builder, "beside an arm's side");
            const auto edges = TinEdgeSet();
            EXPECT_TRUE(std::any_of(edges.begin(), edges.end(),
                                    [&](const auto& e) { return e.first == point || e.second == point; }));
        }
    }
}

// A loop of the outline pinched at a vertex, lying inside the duplicate tolerance band of the
// side through that vertex, with survey points in the band: a point beyond the loop, within the
// tolerance of the side, bent the side over the whole loop (no new piece meeting a side of it),
// and the ring crossed itself at the vertex: both builders stopped with "失敗しました" and kept
// the old TIN. Two points set on two sides bent towards each other (the loop's side and the
// side past the vertex) crossed likewise. Drawn: the point beyond the loop placed so that the
// bend would take the loop in, the loop into the outline or out of it, more points in the band
// on both sides, tolerances 0, 1 mm and 0.5 m, near 0 and 1e6, turned.
TEST_F(TinOutlineShapesTest, APinchedLoopInTheToleranceBandIsNotTakenInByABentSide) {
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t cases = testsupport::RandomCaseCount(8);
    for (int32_t k = 0; k < cases; ++k) {
        const CaseFrame frame = DrawCaseFrame(k, rng);
        const double tolerance = frame.tolerance;
        auto put = [&](double u, double v, double z = 0) { return frame.Put(u, v, z); };
        const double s = (k / 2) % 2 ? 1 : -1;  // the loop into the outline or out of it
        const double band = tolerance > 0 ? tolerance : 1e-3;
        auto height = [&] { return band * (0.05 + 0.9 * unit(rng)); };
        // A point beyond the loop's far corner, out of its duplicate window; the loop's corners
        // below the line from the vertex to it.
        const double near = 1 + 3 * unit(rng), far = near + 0.5 + 3 * unit(rng);
        const double beyondU = far + 1.5 * band + 0.2 + 0.8 * unit(rng), beyondV = band * (0.6 + 0.35 * unit(rng));
        const double slope = beyondV / beyondU;
        // The near corner steeper from the vertex than the far one: the passes touch there.
        const double high = slope * near * (0.6 + 0.35 * unit(rng)), low = slope * far * (0.1 + 0.45 * unit(rng));
        std::vector<std::array<double, 2>> points;
        for (int32_t i = 0; i < 6; ++i) points.push_back({-9.5 + 19 * unit(rng), (unit(rng) < 0.5 ? -1 : 1) * height()});
        for (int32_t i = 0; i < 16; ++i) points.push_back({-9.5 + 19 * unit(rng), 0.5 + 9 * unit(rng)});
        for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
            SCOPED_TRACE("case " + std::to_string(k) + (s > 0 ? ", loop inside" : ", loop outside") + ", tolerance " +
                         std::to_string(tolerance) + ", corners " + std::to_string(near) + ", " + std::to_string(high) +
                         " and " + std::to_string(far) + ", " + std::to_string(low) + ", point beyond " +
                         std::to_string(beyondU) + ", " + std::to_string(beyondV));
            InitDataModel();
            ClearRecordedMessages();
            g_dupTolerance = tolerance;
            std::vector<int32_t> ring{put(-10, 0)};
            const int32_t v = put(0, 0);
            ring.push_back(v);
            ring.push_back(put(near, s * high));
            ring.push_back(put(far, s * low));
            ring.push_back(v);
            for (const auto& [u, w] : std::vector<std::pair<double, double>>{{10, 0}, {10, 10}, {-10, 10}})
                ring.push_back(put(u, w));
            put(beyondU, s * beyondV, 2);
            for (const auto& [u, w] : points) put(u, w, 3);
            SetOutline(ring);
            Build(builder);
            ExpectConstrainedDelaunay(builder, "a pinched loop in the band");
        }
    }
}

// A notch whose tip lies exactly on a side, or a hair across it, and an outline passing near
// one place twice through two vertices a hair apart: the builders stopped with "失敗しました"
// (or, at the twins, made a TIN reaching out of the outline). A tip on a side is where two lobes
// touch: the side is split there and CGAL's TIN is built. Sides that cross are refused with
// "外周の辺が交差しています", a vertex of each picked and the TIN from before kept; twins whose
// passes cross at their place may still be refused as a vertex listed twice. Drawn: the tip on
// the side, 1e-15 to 1e-3 m across it or inside; the twin 1e-15 to 1e-3 m from the vertex in
// any direction, the loop touching or crossing, inside or outside; points in the tolerance
// band; tolerances 0, 1 mm and 0.5 m; near 0 and 1e6, turned.
TEST_F(TinOutlineShapesTest, ANotchTipOnASideBuildsAndSidesCrossingAreRefused) {
    std::mt19937_64 rng(991);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t cases = testsupport::RandomCaseCount(10);
    int32_t refusals = 0, builds = 0;
    for (int32_t k = 0; k < cases; ++k) {
        const CaseFrame frame = DrawCaseFrame(k, rng);
        const double tolerance = frame.tolerance;
        auto put = [&](double u, double v, double z = 0) { return frame.Put(u, v, z); };
        const bool notch = k % 2 == 0;
        const double hair = std::pow(10.0, -15 + 12 * unit(rng));
        const int32_t place = (k / 2) % 3;  // the tip on the side, across it or inside
        const double tip = place == 0 ? 0 : place == 1 ? -hair : hair;
        const double s = unit(rng) < 0.5 ? 1 : -1;
        const bool crossing = unit(rng) < 0.3;
        const double direction = 2 * M_PI * unit(rng);
        const double near = 1 + 4 * unit(rng), far = near + 0.5 + 4 * unit(rng);
        const double low = 0.001 + 0.5 * unit(rng), high = low * (1.1 + unit(rng));
        std::vector<std::array<double, 2>> points;
        for (int32_t i = 0; i < 6; ++i)
            points.push_back({-9.5 + 19 * unit(rng), (unit(rng) < 0.5 ? -1 : 1) * (tolerance > 0 ? tolerance : 1e-3) * unit(rng)});
        for (int32_t i = 0; i < 16; ++i) points.push_back({-9.5 + 19 * unit(rng), 0.5 + 9 * unit(rng)});
        for (Builder builder : {Builder::kRegions, Builder::kGrid}) {
            SCOPED_TRACE("case " + std::to_string(k) + (notch ? ", notch tip " + std::to_string(tip) :
                                                        ", twin " + std::to_string(hair) + " away at " + std::to_string(direction) +
                                                            (crossing ? ", crossing" : ", touching")) +
                         ", tolerance " + std::to_string(tolerance) + ", " + Name(builder));
            InitDataModel();
            ClearRecordedMessages();
            g_dupTolerance = tolerance;
            std::vector<int32_t> ring;
            if (notch) {
                for (const auto& [u, w] : NotchFromTheTop(tip)) ring.push_back(put(u, w));
            } else {
                ring.push_back(put(-10, 0));
                ring.push_back(put(0, 0));
                const int32_t nearCorner = put(near, s * high), farCorner = put(far, s * low);
                ring.push_back(crossing ? farCorner : nearCorner);
                ring.push_back(crossing ? nearCorner : farCorner);
                ring.push_back(put(hair * std::cos(direction), hair * std::sin(direction)));
                for (const auto& [u, w] : std::vector<std::pair<double, double>>{{10, 0}, {10, 10}, {-10, 10}})
                    ring.push_back(put(u, w));
            }
            for (const auto& [u, w] : points) put(u, w, 3);
            // Whether two sides cross, by CGAL's exact orientation of the points as stored.
            bool sidesCross = false;
            for (size_t i = 0; i < ring.size(); ++i)
                for (size_t j = i + 1; j < ring.size(); ++j) {
                    const Point a = MapPoint(ring[i]), b = MapPoint(ring[(i + 1) % ring.size()]);
                    const Point p = MapPoint(ring[j]), q = MapPoint(ring[(j + 1) % ring.size()]);
                    sidesCross = sidesCross || (Turn(a, b, p) * Turn(a, b, q) < 0 && Turn(p, q, a) * Turn(p, q, b) < 0);
                }
            // The TIN a refusal must keep.
            std::vector<int32_t> square;
            for (const auto& [u, w] : std::vector<std::pair<double, double>>{{-10, -30}, {10, -30}, {10, -20}, {-10, -20}})
                square.push_back(put(u, w));
            put(0, -25);
            SetOutline(square);
            Build(builder);
            ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
            for (int32_t p : square) WritePoints()[p].flags &= ~kPointFlagOutline;
            const std::set<std::pair<int32_t, int32_t>> before = TinEdgeSet();
            SetOutline(ring);
            ClearRecordedMessages();
            g_pickedPoint = 0;
            Build(builder, true);
            const bool builtTin = LastTinBuildResult() == TinBuildResult::kComplete;
            if (sidesCross || (!notch && !builtTin)) {
                ++refusals;
                EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kNothingDone);
                ASSERT_EQ(RecordedMessages().size(), 1u);
                if (sidesCross) {
                    EXPECT_EQ(RecordedMessages()[0].text, "外周の辺が交差しています");
                } else {
                    EXPECT_EQ(RecordedMessages()[0].text, "外周に重複点があります");
                }
                EXPECT_TRUE(std::find(ring.begin(), ring.end(), g_pickedPoint) != ring.end()) << g_pickedPoint;
                EXPECT_EQ(g_tinPresent, -1);
                EXPECT_TRUE(TinEdgeSet() == before);
            } else {
                ++builds;
                // The square's points lie outside the outline and are left out.
                ExpectConstrainedDelaunay(builder, notch ? "a notch's tip at a side" : "twins at a pinch");
            }
        }
    }
    EXPECT_GT(refusals, 0);
    EXPECT_GT(builds, 0);
}

// A build keeping the TIN there over an outline whose notch runs a hair across a side
// stopped with "失敗しました"; it is refused as the builders refuse it, the TIN unchanged.
// Drawn: the tip 1e-15 to 1e-3 m across, tolerances 0, 1 mm and 0.5 m, near 0 and 1e6, turned.
TEST_F(TinOutlineShapesTest, AKeepingBuildOverSidesThatCrossIsRefused) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t cases = testsupport::RandomCaseCount(12);
    int32_t crossed = 0;
    for (int32_t k = 0; k < cases; ++k) {
        const CaseFrame frame = DrawCaseFrame(k, rng);
        const double tip = -std::pow(10.0, -15 + 12 * unit(rng));
        SCOPED_TRACE("case " + std::to_string(k) + ", tip " + std::to_string(tip) + ", tolerance " +
                     std::to_string(frame.tolerance));
        const std::vector<int32_t> ring = PutNotchSurvey(frame, tip, rng);
        const bool crosses = NotchCrossesTheSide(ring);
        SetOutline(ring);
        OrientPolygonClockwise(g_outline);
        MarkPointsInPolygonRaster(g_outline, 0);
        const PreviousTin previous;
        g_pickedPoint = 0;
        BuildTinKeepingExisting(0);
        // Rounded onto the side near 1e6 the tip only touches it.
        if (!crosses) continue;
        ++crossed;
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "外周の辺が交差しています");
        EXPECT_TRUE(std::find(ring.begin(), ring.end(), g_pickedPoint) != ring.end()) << g_pickedPoint;
        previous.ExpectBack();
    }
    EXPECT_GT(crossed, 0);
}


// A build keeping the TIN there over an outline whose notch tip lies on a side (exactly, or a
// hair across or inside that rounds onto it near 1e6) stopped with "失敗しました": the tip was
// found to split the side only in the check, not in the ring built. It builds CGAL's TIN of
// the points inside, beside a TIN elsewhere kept as it was. Drawn: the tip on the side or
// 1e-15 to 1e-9 m inside or across; tolerances 0, 1 mm and 0.5 m; near 0 and 1e6, turned;
// no TIN before, or one elsewhere.
TEST_F(TinOutlineShapesTest, AKeepingBuildOverANotchTipOnASideBuildsTheTinInside) {
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t cases = testsupport::RandomCaseCount(12);
    int32_t touching = 0;
    for (int32_t k = 0; k < cases; ++k) {
        const CaseFrame frame = DrawCaseFrame(k, rng);
        const int32_t place = static_cast<int32_t>(rng() % 3);  // on the side, inside, across
        const double hair = std::pow(10.0, -15 + 6 * unit(rng));
        const double tip = place == 0 ? 0.0 : place == 1 ? hair : -hair;
        const bool tinElsewhere = rng() % 2 == 0;
        SCOPED_TRACE("case " + std::to_string(k) + ", tip " + std::to_string(tip) + ", tolerance " +
                     std::to_string(frame.tolerance) + (tinElsewhere ? ", a TIN elsewhere" : ", no TIN"));
        const std::vector<int32_t> ring = PutNotchSurvey(frame, tip, rng);
        // Points in the tolerance band of the side the tip touches.
        for (int32_t i = 0; i < 4; ++i)
            frame.Put(-9.5 + 19 * unit(rng), (unit(rng) < 0.5 ? -1 : 1) * (frame.tolerance > 0 ? frame.tolerance : 1e-3) * unit(rng), 3);
        std::set<std::pair<int32_t, int32_t>> elsewhere;
        if (tinElsewhere) {
            std::vector<int32_t> square;
            for (const auto& [u, w] : std::vector<std::pair<double, double>>{{-10, -30}, {10, -30}, {10, -20}, {-10, -20}})
                square.push_back(frame.Put(u, w));
            frame.Put(0, -25);
            SetOutline(square);
            Build(Builder::kRegions);
            ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
            for (int32_t p : square) WritePoints()[p].flags &= ~kPointFlagOutline;
            elsewhere = TinEdgeSet();
        }
        // Sides that cross are refused (AKeepingBuildOverSidesThatCrossIsRefused).
        if (NotchCrossesTheSide(ring)) continue;
        if (Turn(MapPoint(ring[0]), MapPoint(ring[1]), MapPoint(ring[4])) == 0) ++touching;
        SetOutline(ring);
        OrientPolygonClockwise(g_outline);
        MarkPointsInPolygonRaster(g_outline, 0);
        ClearRecordedMessages();
        BuildTinKeepingExisting(0);
        for (const RecordedMessage& m : RecordedMessages()) EXPECT_EQ(m.text, "三角網作成終了");
        EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
        if (LastTinBuildResult() != TinBuildResult::kComplete) continue;
        EXPECT_EQ(g_tinPresent, -1);
        std::set<std::pair<int32_t, int32_t>> expected = CgalOutlineEdges(PointsInsideByCgal());
        expected.insert(elsewhere.begin(), elsewhere.end());
        EXPECT_TRUE(TinEdgeSet() == expected);
        const TinCheck c = CheckTin();
        EXPECT_EQ(c.openRecords, 0);
        EXPECT_EQ(c.badTurns, 0);
        EXPECT_EQ(c.duplicateEdges, 0);
    }
    EXPECT_GT(touching, 0);
}

// Outlines through points marked invalid (first, last, one, every or about half of the
// vertices, some with an outside mark left from before), fans of points round the vertices
// or few points inside, and a valid twin of a marked vertex on it, the tolerance and a hair
// beside it: the vertices are corners of the TIN as drawn, so each builder, and a build
// keeping an earlier TIN, gives CGAL's constrained Delaunay triangulation of the outline
// and leaves the marks as they were. Near 0, 1e6 and -3e5.
TEST_F(TinOutlineShapesTest, OutlineVerticesMarkedInvalidAreCornersOfTheTin) {
    enum class Way { kRegions, kGrid, kKept };
    // 6 of the 40 cases caught the fault, 2 of the 10 run under the sanitizers.
    const int32_t cases = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 10 : 40);
    const double origins[] = {0, 1e6, -3e5};
    for (int32_t c = 0; c < cases; ++c) {
        for (const Way way : {Way::kRegions, Way::kGrid, Way::kKept}) {
            std::mt19937_64 rng(4100 + static_cast<uint32_t>(c));
            std::uniform_real_distribution<double> u(0, 1);
            InitDataModel();
            ClearRecordedMessages();
            const double o = origins[c % 3], t = rng() % 2 ? 0.001 : 0.01;
            g_dupTolerance = t;
            const int32_t n = 3 + static_cast<int32_t>(rng() % 10);
            std::vector<int32_t> ring;
            for (int32_t k = 0; k < n; ++k) {
                const double a = 2 * M_PI * k / n, r = rng() % 3 == 0 ? 20 + 10 * u(rng) : 50;
                ring.push_back(AddPoint(o + r * std::cos(a), o + r * std::sin(a), u(rng)));
            }
            // A fan of points round a vertex, across its inside angle: triangles beyond the fan
            // are made before it closes, and their sides facing the vertex take it as apex.
            for (int32_t k = 0; k < n; ++k) {
                const RandomPoint &at = g_points[ring[k]],
                                  &before = g_points[ring[(k + n - 1) % n]],
                                  &after = g_points[ring[(k + 1) % n]];
                auto direction = [&](double x, double y) { return std::atan2(y - at.y, x - at.x); };
                const double from = direction(after.x, after.y), toCentre = direction(o, o);
                auto turn = [&](double a) { return std::fmod(a - from + 4 * M_PI, 2 * M_PI); };
                // The arc from the side after the vertex round to the side before it that holds
                // the centre.
                double arc = turn(direction(before.x, before.y));
                const bool reversed = turn(toCentre) > arc;
                if (reversed) arc = 2 * M_PI - arc;
                for (int32_t i = rng() % 2 ? static_cast<int32_t>(rng() % 8) : 0; i > 0; --i) {
                    const double a = from + (reversed ? -1 : 1) * arc * (0.05 + 0.9 * u(rng)),
                                 r = 1 + 4 * u(rng);
                    AddPoint(at.x + r * std::cos(a), at.y + r * std::sin(a), u(rng));
                }
            }
            // Few points inside leave a marked vertex the only apex for its neighbours' sides.
            for (int32_t i = static_cast<int32_t>(rng() % 2 ? rng() % 3 : rng() % 30); i > 0; --i) {
                const double a = 2 * M_PI * u(rng), r = 45 * std::sqrt(u(rng));
                AddPoint(o + r * std::cos(a), o + r * std::sin(a), u(rng));
            }
            SetOutline(ring);
            if (way == Way::kKept) {
                Build(Builder::kRegions);
                ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
            }
            std::vector<int32_t> marked;
            switch (c % 5) {
                case 0:
                    marked = {ring.front()};
                    break;
                case 1:
                    marked = {ring.back()};
                    break;
                case 2:
                    marked = {ring[rng() % ring.size()]};
                    break;
                case 3:
                    marked = ring;
                    break;
                default:
                    for (int32_t v : ring)
                        if (rng() % 2) marked.push_back(v);
                    if (marked.empty()) marked.push_back(ring[1]);
            }
            for (int32_t v : marked) {
                WritePoints()[v].invalid = rng() % 2 ? 1 : 3;
                if (rng() % 3 == 0) WritePoints()[v].outside = 1;
            }
            const RandomPoint first = g_points[marked.front()];
            // A build keeping the TIN does not split an outline side that is one of its lines
            // (AJoinBesidePointsWithinTheSideToleranceOfAnOutlineSideIsWhole): a point that
            // lies within the tolerance of such a side but outside the duplicate window of its
            // ends is a vertex when inside the outline as drawn and left out when outside it,
            // where a new TIN bends the side through it. So only twins on the vertex there.
            const int32_t twin = static_cast<int32_t>(rng() % (way == Way::kKept ? 2 : 4));
            if (twin != 0) {
                const double d =
                    twin == 1 ? 0 : (twin == 2 ? t : 0) + testsupport::DrawHairOffset(rng);
                AddPoint(first.x + d, first.y + (rng() % 2 ? d : 0), u(rng));
            }
            std::vector<int16_t> marks;
            for (int32_t p = 1; p <= g_pointCount; ++p) marks.push_back(g_points[p].invalid);
            SCOPED_TRACE(testing::Message()
                         << "case " << c << ", way " << static_cast<int>(way) << ", "
                         << marked.size() << " of " << n << " vertices marked");
            ClearRecordedMessages();
            if (way == Way::kKept) {
                OrientPolygonClockwise(g_outline);
                MarkPointsInPolygonRaster(g_outline, 0);
                BuildTinKeepingExisting(0);
            } else {
                Build(way == Way::kRegions ? Builder::kRegions : Builder::kGrid);
            }
            for (int32_t p = 1; p <= g_pointCount; ++p)
                ASSERT_EQ(g_points[p].invalid, marks[p - 1]) << "point " << p;
            EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete)
                << (RecordedMessages().empty() ? "" : RecordedMessages().back().text);
            if (LastTinBuildResult() != TinBuildResult::kComplete) continue;
            const TinCheck check = CheckTin();
            EXPECT_EQ(check.openRecords + check.badTurns + check.duplicateEdges +
                          check.notLocallyDelaunay,
                      0);
            EXPECT_NEAR(check.area, OutlineArea(), 1e-9 * OutlineArea());
            // Co-circular points leave it free which diagonal either takes.
            const std::set<std::pair<int32_t, int32_t>> cgal =
                                                            CgalOutlineEdges(PointsInsideByCgal()),
                                                        ours = TinEdgeSet();
            std::set<int32_t> cgalVertices, ourVertices;
            for (const auto& [a, b] : cgal) cgalVertices.insert({a, b});
            for (const auto& [a, b] : ours) ourVertices.insert({a, b});
            EXPECT_EQ(ours.size(), cgal.size());
            EXPECT_TRUE(ourVertices == cgalVertices);
        }
    }
}
