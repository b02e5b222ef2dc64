// Crossings of the TIN's two surfaces: the segment/triangle test against CGAL's exact
// construction, the edge cases of the tolerances, and the surface crossing against a
// plain scan of every edge over every triangle in record order and against CGAL's
// crossings of whole surfaces.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <tuple>
#include <random>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "model/record_block.h"
#include "model/terrain_data.h"
#include "model/tin_intersection.h"
#include "platform/message_box.h"

namespace {
using ExactKernel = CGAL::Exact_predicates_exact_constructions_kernel;

RandomPoint P(double x, double y, double z) {
    RandomPoint p{};
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

ExactKernel::Point_3 K(const RandomPoint& p) { return {p.x, p.y, p.z}; }

// Barycentric coordinates of the line's crossing with the triangle's plane and the
// segment parameter, in doubles: only used to keep the random cases off the bands where
// the program's tolerances decide.
bool FarFromBands(const RandomPoint& a, const RandomPoint& b, const RandomPoint& c,
                  const RandomPoint& p, const RandomPoint& q) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    const double nn = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double dd = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double den = nx * dx + ny * dy + nz * dz;
    if (std::fabs(den) < 0.05 * nn * dd) return false;
    const double t = (nx * (a.x - p.x) + ny * (a.y - p.y) + nz * (a.z - p.z)) / den;
    if (std::fabs(t) < 0.02 || std::fabs(t - 1) < 0.02) return false;
    const double cx = p.x + t * dx - a.x, cy = p.y + t * dy - a.y, cz = p.z + t * dz - a.z;
    const double uu = ux * ux + uy * uy + uz * uz, uv = ux * vx + uy * vy + uz * vz;
    const double vv = vx * vx + vy * vy + vz * vz;
    const double cu = cx * ux + cy * uy + cz * uz, cv = cx * vx + cy * vy + cz * vz;
    const double det = uu * vv - uv * uv;
    const double s = (vv * cu - uv * cv) / det, r = (uu * cv - uv * cu) / det;
    return std::fabs(s) > 0.02 && std::fabs(r) > 0.02 && std::fabs(1 - s - r) > 0.02;
}

TEST(IntersectTriangles3D, AgreesWithCgalExactIntersection) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(-10, 10);
    int hits = 0, compared = 0;
    for (int n = 0; n < 20000 && compared < 4000; ++n) {
        const RandomPoint a = P(u(rng), u(rng), u(rng)), b = P(u(rng), u(rng), u(rng)),
                          c = P(u(rng), u(rng), u(rng)), p = P(u(rng), u(rng), u(rng)),
                          q = P(u(rng), u(rng), u(rng));
        if (!FarFromBands(a, b, c, p, q)) continue;
        ++compared;
        const ExactKernel::Triangle_3 tri(K(a), K(b), K(c));
        const ExactKernel::Segment_3 seg(K(p), K(q));
        RandomPoint out{};
        const int32_t got = IntersectTriangles3D(false, a, b, c, p, q, out);
        const auto exact = CGAL::intersection(tri, seg);
        ASSERT_EQ(got == 1, static_cast<bool>(exact)) << n;
        if (!exact) continue;
        const auto* point = boost::get<ExactKernel::Point_3>(&*exact);
        ASSERT_NE(point, nullptr);
        EXPECT_NEAR(out.x, CGAL::to_double(point->x()), 1e-9);
        EXPECT_NEAR(out.y, CGAL::to_double(point->y()), 1e-9);
        EXPECT_NEAR(out.z, CGAL::to_double(point->z()), 1e-9);
        ++hits;
    }
    EXPECT_GT(compared, 3000);
    EXPECT_GT(hits, 100);
}

TEST(IntersectTriangles3D, ToleranceCases) {
    const RandomPoint a = P(0, 0, 0), b = P(10, 0, 0), c = P(0, 10, 0);
    struct Case { const char* what; RandomPoint p, q; bool unbounded; int32_t want; };
    const Case cases[] = {
        {"through the inside", P(2, 2, -1), P(2, 2, 1), false, 1},
        {"on a triangle side: the area excess is 0", P(5, 0, -1), P(5, 0, 1), false, 1},
        {"segment end on a vertex", P(0, 0, 0), P(1, 1, 5), false, 0},
        {"segment end within 0.001 of a vertex", P(10.0005, 0, 0.0005), P(3, 3, 5), false, 0},
        {"segment in the triangle's plane", P(-1, 1, 0), P(5, 1, 0), false, 0},
        {"short of the plane", P(2, 2, 1), P(2, 2, 3), false, 0},
        {"short of the plane, unbounded", P(2, 2, 1), P(2, 2, 3), true, 1},
        {"outside the triangle", P(8, 8, -1), P(8, 8, 1), false, 0},
    };
    for (const Case& k : cases) {
        RandomPoint out = P(9, 9, 9);
        EXPECT_EQ(IntersectTriangles3D(k.unbounded, a, b, c, k.p, k.q, out), k.want) << k.what;
        if (k.want) {
            EXPECT_EQ(out.z, 0) << k.what;
        }
    }
}

// Small triangles (survey twins a millimetre apart make them) tilt their planes freely, so
// a crossing of the plane well outside such a triangle is no crossing of the surface; only
// the tolerance band of a millimetre beside a side may still count. CGAL's exact test
// judges every case outside that band, on the same doubles, at the origin and near 1e6.
TEST(IntersectTriangles3D, CrossingsBesideSmallTrianglesCountOnlyWithinTheTolerance) {
    struct Shape {
        const char* what;
        RandomPoint a, b, c;     // relative to the origin
        double baseX, baseY;     // a point on the side a-c ...
        double outX, outY;       // ... and the way out of the triangle across it, in plan
    };
    const Shape shapes[] = {
        {"1 mm triangle", P(0, 0, 0), P(0.001, 0, 0.0005), P(0, 0.001, 0), 0, 0.0005, -1, 0},
        {"1 cm triangle", P(0, 0, 0), P(0.01, 0, 0.005), P(0, 0.01, 0), 0, 0.005, -1, 0},
        {"10 m triangle", P(0, 0, 0), P(10, 0, 5), P(0, 10, 0), 0, 5, -1, 0},
        {"sliver of two twins and a far point", P(0, 0, 0), P(0, 5, 0.3), P(0.001, 0, 0.0007), 0.0005, 0, 0,
         -1},
    };
    for (const double origin : {0.0, 1e6})
        for (const Shape& s : shapes)
            for (const double beside : {-1e-3, -1e-9, 0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-4, 0.002, 0.01, 0.1, 0.3,
                                        0.8}) {
                auto at = [&](const RandomPoint& r) { return P(origin + r.x, origin + r.y, r.z); };
                const RandomPoint a = at(s.a), b = at(s.b), c = at(s.c);
                const double x = origin + s.baseX + beside * s.outX, y = origin + s.baseY + beside * s.outY;
                const RandomPoint p = P(x, y, -3), q = P(x, y, 3);
                RandomPoint out{};
                const int32_t got = IntersectTriangles3D(false, a, b, c, p, q, out);
                const bool exact = static_cast<bool>(CGAL::intersection(
                    ExactKernel::Triangle_3(K(a), K(b), K(c)), ExactKernel::Segment_3(K(p), K(q))));
                const std::string what = std::string(s.what) + " at " + std::to_string(origin) + ", " +
                                         std::to_string(beside) + " m beside";
                if (exact) {
                    ASSERT_EQ(got, 1) << what;
                    const ExactKernel::Plane_3 plane(K(a), K(b), K(c));
                    const auto onPlane = CGAL::intersection(plane, ExactKernel::Line_3(K(p), K(q)));
                    const auto* point = boost::get<ExactKernel::Point_3>(&*onPlane);
                    ASSERT_NE(point, nullptr) << what;
                    EXPECT_NEAR(out.z, CGAL::to_double(point->z()), 1e-9) << what;
                } else if (beside > 0.001) {
                    EXPECT_EQ(got, 0) << what;
                }  // a hair outside, within the band: either answer
            }
}

// TIN edges run slanted, so their boxes overlap a small triangle's wherever its plane is
// met: crossings of that plane centimetres beside the triangle were taken, and crossings of
// a centimetre triangle by a centimetre edge were all refused as parallel. CGAL's exact
// construction judges random triangles from 3 mm to 1 m across, at the origin and near 1e6:
// every crossing found, on its place, and no point farther than the tolerance from the
// triangle.
TEST(IntersectTriangles3D, SlantedEdgesOverSmallTrianglesCrossOnlyOnThem) {
    std::mt19937 rng(20261215);
    int found = 0, missed = 0, off = 0;
    for (const double size : {0.003, 0.01, 0.1, 1.0})
        for (const double origin : {0.0, 1e6}) {
            std::uniform_real_distribution<double> u(0, size);
            for (int n = 0; n < 2000; ++n) {
                auto at = [&](double z) { return P(origin + u(rng), origin + u(rng), z); };
                const RandomPoint a = at(0.3 * u(rng)), b = at(0.3 * u(rng)), c = at(0.3 * u(rng));
                const RandomPoint p = at(0.3 * u(rng) - 0.1 * size), q = at(0.3 * u(rng) + 0.1 * size);
                const ExactKernel::Triangle_3 tri(K(a), K(b), K(c));
                if (tri.is_degenerate()) continue;
                bool nearVertex = false;
                for (const RandomPoint* v : {&a, &b, &c})
                    for (const RandomPoint* e : {&p, &q})
                        nearVertex |= std::fabs(v->x - e->x) < 0.001 && std::fabs(v->y - e->y) < 0.001 &&
                                      std::fabs(v->z - e->z) < 0.001;
                if (nearVertex) continue;
                RandomPoint out{};
                const int32_t got = IntersectTriangles3D(false, a, b, c, p, q, out);
                const auto exact = CGAL::intersection(tri, ExactKernel::Segment_3(K(p), K(q)));
                const auto* point = exact ? boost::get<ExactKernel::Point_3>(&*exact) : nullptr;
                if (point) {
                    ++found;
                    if (got != 1) {
                        ++missed;
                        continue;
                    }
                    // A micrometre: a crossing at a grazing angle near 1e6 holds fewer digits.
                    EXPECT_NEAR(out.x, CGAL::to_double(point->x()), 1e-6) << size << " " << n;
                    EXPECT_NEAR(out.y, CGAL::to_double(point->y()), 1e-6) << size << " " << n;
                    EXPECT_NEAR(out.z, CGAL::to_double(point->z()), 1e-6) << size << " " << n;
                } else if (got == 1) {
                    const double d = std::sqrt(CGAL::to_double(CGAL::squared_distance(tri, K(out))));
                    if (d > 0.001 + 1e-9) ++off;
                }
            }
        }
    EXPECT_GT(found, 800);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(off, 0);
}

// A lattice TIN of z = f(x, y) over [x0, x0 + n*s]^2, every triangle held by its three
// records; hole = true registers them as holes (the second surface).
template <typename F>
void AddLattice(int n, double x0, double s, bool hole, F f) {
    const int32_t base = g_pointCount;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = x0 + i * s, y = x0 + j * s;
            WritePoints()[++g_pointCount] = P(x, y, f(x, y));
            WritePoints()[g_pointCount].flags = kPointFlagRectSelected;
        }
    auto id = [&](int i, int j) { return base + 1 + j * (n + 1) + i; };
    auto tri = [&](int32_t a, int32_t b, int32_t c) {
        const int32_t sign = hole ? -1 : 1;
        for (auto [u, v, w] : {std::tuple{a, b, c}, std::tuple{b, c, a}, std::tuple{c, a, b}})
            WriteTinEdges()[++g_tinEdgeCount] = TinEdge{sign * u, sign * v, kNoApex, sign * w, 0};
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Counterclockwise on the map with X north and Y east: (x, y) -> (x, y+s) -> (x+s, y).
            tri(id(i, j), id(i, j + 1), id(i + 1, j));
            tri(id(i + 1, j), id(i, j + 1), id(i + 1, j + 1));
        }
}

void Reset(int32_t points, int32_t edges) {
    InitDataModel();
    g_pointCapacity = points + 10;
    g_tinEdgeCapacity = edges + 10;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    ClearRecordedMessages();
}

// The crossings the plain scan finds: every edge over every triangle of the other
// surface in record order, every hit, then the pairwise duplicate marking.
std::vector<RandomPoint> PlainScan() {
    std::vector<RandomPoint> found;
    auto abs = [](int32_t v) { return v < 0 ? -v : v; };
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& r = g_tinEdges[e];
        for (int32_t t = 1; t <= g_tinEdgeCount; ++t) {
            const TinEdge& s = g_tinEdges[t];
            if ((t - 1) % 3 != 0 || (s.a < 0) == (r.a < 0)) continue;  // one record per triangle
            RandomPoint c;
            if (IntersectTriangles3D(false, g_points[abs(s.a)], g_points[abs(s.b)], g_points[abs(s.apexSearch)],
                                     g_points[abs(r.a)], g_points[abs(r.b)], c)) {
                found.push_back(c);
            }
        }
    }
    std::vector<bool> dup(found.size());
    for (size_t k = 0; k < found.size(); ++k) {
        if (dup[k]) continue;
        for (size_t j = 0; j < found.size(); ++j)
            if (j != k && std::fabs(found[j].x - found[k].x) < 0.001 &&
                std::fabs(found[j].y - found[k].y) < 0.001 && std::fabs(found[j].z - found[k].z) < 0.001)
                dup[j] = true;
    }
    std::vector<RandomPoint> kept;
    for (size_t k = 0; k < found.size(); ++k)
        if (!dup[k]) kept.push_back(found[k]);
    return kept;
}

TEST(CalcTinIntersections, VerticalTriangleThroughASquare) {
    Reset(10, 20);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {0.0, 10.0}, {10.0, 10.0}, {10.0, 0.0}}) {
        WritePoints()[++g_pointCount] = P(x, y, 0);
    }
    // Two triangles sharing the diagonal 1-3; the diagonal's two records give one point.
    for (auto [a, b, c] : {std::tuple{1, 2, 3}, std::tuple{1, 3, 4}})
        for (auto [u, v, w] : {std::tuple{a, b, c}, std::tuple{b, c, a}, std::tuple{c, a, b}})
            WriteTinEdges()[++g_tinEdgeCount] = TinEdge{u, v, kNoApex, w, 0};
    WritePoints()[++g_pointCount] = P(2, 5, -5);
    WritePoints()[++g_pointCount] = P(5, 5, 5);
    WritePoints()[++g_pointCount] = P(8, 5, -5);
    for (auto [u, v, w] : {std::tuple{5, 6, 7}, std::tuple{6, 7, 5}, std::tuple{7, 5, 6}})
        WriteTinEdges()[++g_tinEdgeCount] = TinEdge{-u, -v, kNoApex, -w, 0};
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].flags = kPointFlagRectSelected;

    ASSERT_EQ(CalcTinIntersections(), 3);
    std::vector<std::array<double, 3>> got;
    for (const RandomPoint& r : g_intersectionResults) got.push_back({r.x, r.y, r.z});
    std::sort(got.begin(), got.end());
    const std::vector<std::array<double, 3>> want{{3.5, 5, 0}, {5, 5, 0}, {6.5, 5, 0}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[k][a], want[k][a], 1e-12);
    EXPECT_TRUE(RecordedMessages().empty());

    // Without the hole surface among the selection there is nothing to cross.
    for (int32_t i = 5; i <= 7; ++i) WritePoints()[i].flags = 0;
    EXPECT_EQ(CalcTinIntersections(), 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "交差点はありません");
}

// A level triangle across a ridge: its side along the foot crosses both flanks, so the
// crossing lines end in four points, two of them on that one side.
TEST(CalcTinIntersections, AnEdgeCrossingTheOtherSurfaceTwiceGivesBothPoints) {
    for (const double o : {0.0, 1e6}) {
        Reset(10, 30);
        // Ridge z = 1 - |x - 5| / 5 over [0, 10] x [0, 20], the diagonals well away from the
        // level triangle.
        for (auto [x, y, z] : {std::tuple{0.0, 0.0, 0.0}, {0.0, 20.0, 0.0}, {5.0, 0.0, 1.0}, {5.0, 20.0, 1.0},
                               {10.0, 0.0, 0.0}, {10.0, 20.0, 0.0}, {1.0, 5.0, 0.5}, {9.0, 5.0, 0.5},
                               {5.0, 9.0, 0.5}}) {
            WritePoints()[++g_pointCount] = P(o + x, o + y, z);
            WritePoints()[g_pointCount].flags = kPointFlagRectSelected;
        }
        auto tri = [](int32_t sign, int32_t a, int32_t b, int32_t c) {
            for (auto [u, v, w] : {std::tuple{a, b, c}, std::tuple{b, c, a}, std::tuple{c, a, b}})
                WriteTinEdges()[++g_tinEdgeCount] = TinEdge{sign * u, sign * v, kNoApex, sign * w, 0};
        };
        tri(1, 1, 2, 4);
        tri(1, 1, 4, 3);
        tri(1, 3, 4, 6);
        tri(1, 3, 6, 5);
        tri(-1, 7, 9, 8);

        ASSERT_EQ(CalcTinIntersections(), 4) << o;
        std::vector<std::array<double, 3>> got;
        for (const RandomPoint& r : g_intersectionResults) got.push_back({r.x - o, r.y - o, r.z});
        std::sort(got.begin(), got.end());
        const std::vector<std::array<double, 3>> want{{2.5, 5, 0.5}, {2.5, 6.5, 0.5}, {7.5, 5, 0.5}, {7.5, 6.5, 0.5}};
        for (size_t k = 0; k < want.size(); ++k)
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[k][a], want[k][a], 1e-9) << o << " " << k;
    }
}

TEST(CalcTinIntersections, IndexGivesThePlainScansPointsInOrder) {
    Reset(2 * 23 * 23, 2 * 6 * 22 * 22);
    AddLattice(22, 0, 1.0, false, [](double x, double y) { return std::sin(x * 0.4) + 0.3 * y * 0.1; });
    AddLattice(22, 0.37, 0.97, true, [](double x, double y) { return std::cos(y * 0.3) + 0.05 * x; });
    const std::vector<RandomPoint> want = PlainScan();
    ASSERT_GT(want.size(), 50u);
    // Lines of the first surface flipped by 尾根・谷 補正 (ends negative, search apex not)
    // are ground still: the same crossings.
    const int32_t groundRecords = g_tinEdgeCount / 2;
    for (const bool flipMarks : {false, true}) {
        if (flipMarks)
            for (int32_t e = 1; e <= groundRecords; e += 5) {
                WriteTinEdges()[e].a = -WriteTinEdges()[e].a;
                WriteTinEdges()[e].b = -WriteTinEdges()[e].b;
            }
        ASSERT_EQ(CalcTinIntersections(), static_cast<int32_t>(want.size())) << flipMarks;
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(g_intersectionResults[k].x, want[k].x) << k << " " << flipMarks;
            EXPECT_EQ(g_intersectionResults[k].y, want[k].y) << k << " " << flipMarks;
            EXPECT_EQ(g_intersectionResults[k].z, want[k].z) << k << " " << flipMarks;
        }
    }
}

// Two rolling surfaces near the origin and near 1e6: every crossing of an edge with a
// triangle of the other surface that CGAL finds is reported within the duplicate
// tolerance, and every reported point lies on both surfaces.
TEST(CalcTinIntersections, WholeSurfacesGiveEveryExactCrossingAndOnlyThem) {
    using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
    for (const double o : {0.0, 1e6}) {
        Reset(2 * 13 * 13, 2 * 6 * 12 * 12);
        AddLattice(12, o, 1.0, false, [&](double x, double y) { return std::sin((x - o) * 0.7) + 0.2 * (y - o); });
        const int32_t groundRecords = g_tinEdgeCount;
        AddLattice(11, o + 0.5, 1.0, true, [&](double x, double y) { return std::cos((y - o) * 0.5) + 0.1 * (x - o); });
        const int32_t count = CalcTinIntersections();
        ASSERT_GT(count, 0) << o;
        auto at = [](int32_t v) {
            const RandomPoint& r = g_points[v < 0 ? -v : v];
            return Epick::Point_3(r.x, r.y, r.z);
        };
        auto triangle = [&](int32_t e) {
            const TinEdge& t = g_tinEdges[e];
            return Epick::Triangle_3(at(t.a), at(t.b), at(t.apexSearch));
        };
        for (const RandomPoint& r : g_intersectionResults) {
            double ground = HUGE_VAL, holes = HUGE_VAL;
            for (int32_t e = 1; e <= g_tinEdgeCount; e += 3) {
                const double d = std::sqrt(CGAL::to_double(CGAL::squared_distance(triangle(e), Epick::Point_3(r.x, r.y, r.z))));
                double& nearest = e <= groundRecords ? ground : holes;
                nearest = std::min(nearest, d);
            }
            EXPECT_LT(ground, 1e-6) << o;
            EXPECT_LT(holes, 1e-6) << o;
        }
        int32_t crossings = 0;
        for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
            const Epick::Segment_3 edge(at(g_tinEdges[e].a), at(g_tinEdges[e].b));
            for (int32_t t = 1; t <= g_tinEdgeCount; t += 3) {
                if ((t <= groundRecords) == (e <= groundRecords)) continue;
                const auto hit = CGAL::intersection(triangle(t), edge);
                const auto* point = hit ? boost::get<Epick::Point_3>(&*hit) : nullptr;
                if (!point) continue;
                ++crossings;
                const bool reported = std::any_of(g_intersectionResults.begin(), g_intersectionResults.end(), [&](const RandomPoint& r) {
                    return std::fabs(r.x - point->x()) < 0.002 && std::fabs(r.y - point->y()) < 0.002 &&
                           std::fabs(r.z - point->z()) < 0.002;
                });
                EXPECT_TRUE(reported) << o << ": " << point->x() << " " << point->y() << " " << point->z();
            }
        }
        EXPECT_GT(crossings, count) << o;
    }
}

// A structure set on the ground: one corner of each of its triangles lies on the ground
// surface (inside a triangle, on a line or a hair off it), the others above or below, near
// the origin and near 1e6, the ground sloping by decimal steps. Every crossing of an edge
// with a triangle of the other surface that CGAL finds (ends within the coincidence
// tolerance of the triangle's corners and edges meeting it at a grazing angle aside) is
// reported within the duplicate tolerance.
TEST(CalcTinIntersections, CornersSetOnTheOtherSurfaceAreWhereTheyMeet) {
    using Epeck = ExactKernel;
    const int32_t count = testsupport::RandomCaseCount(60);
    std::mt19937_64 rng(176);
    std::uniform_real_distribution<double> u(0, 1);
    int32_t crossings = 0, missed = 0;
    for (int32_t round = 0; round < count; ++round) {
        // Near the origin the crossing's rounding beside a corner is widest against the
        // coordinates' last place: most rounds lie there, one in four near 1e6.
        const double o = round % 4 == 3 ? 1e6 : 0;
        const double step = std::pow(10.0, -1.0 + static_cast<double>(rng() % 3));
        const double ga = u(rng) - 0.5, gb = u(rng) - 0.5;
        auto ground = [&](double x, double y) { return ga * (x - o) + gb * (y - o); };
        Reset(50, 160);
        AddLattice(4, o - 2 * step, step, false, ground);
        const int32_t groundRecords = g_tinEdgeCount;
        for (int h = 0; h < 6; ++h) {
            RandomPoint v[3];
            for (int k = 0; k < 3; ++k) {
                // On the lattice in eighths of a step: inside a triangle, on a line or a corner.
                const double x = o + step * 0.125 * (static_cast<double>(rng() % 33) - 16);
                const double y = o + step * 0.125 * (static_cast<double>(rng() % 33) - 16);
                const double rise = k == 0 ? (rng() % 2 ? 0 : testsupport::DrawHairOffset(rng))
                                           : (u(rng) < 0.5 ? -1 : 1) * step * (0.25 + 0.25 * static_cast<double>(rng() % 8));
                v[k] = P(x, y, ground(x, y) + rise);
                v[k].flags = kPointFlagRectSelected;
            }
            // Counterclockwise on the map with X north and Y east.
            const double turn = (v[1].y - v[0].y) * (v[2].x - v[0].x) - (v[1].x - v[0].x) * (v[2].y - v[0].y);
            if (turn == 0) continue;
            if (turn < 0) std::swap(v[1], v[2]);
            for (const RandomPoint& c : v) WritePoints()[++g_pointCount] = c;
            const int32_t a = g_pointCount - 2, b = a + 1, c = a + 2;
            for (auto [x, y, z] : {std::tuple{a, b, c}, std::tuple{b, c, a}, std::tuple{c, a, b}})
                WriteTinEdges()[++g_tinEdgeCount] = TinEdge{-x, -y, kNoApex, -z, 0};
        }
        ASSERT_GE(CalcTinIntersections(), 0);
        auto at = [](int32_t v) {
            const RandomPoint& r = g_points[v < 0 ? -v : v];
            return Epeck::Point_3(r.x, r.y, r.z);
        };
        auto near = [](int32_t v, int32_t w) {
            const RandomPoint &a = g_points[std::abs(v)], &b = g_points[std::abs(w)];
            return std::fabs(a.x - b.x) < 0.001 && std::fabs(a.y - b.y) < 0.001 && std::fabs(a.z - b.z) < 0.001;
        };
        for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
            const TinEdge& edge = g_tinEdges[e];
            const Epeck::Segment_3 segment(at(edge.a), at(edge.b));
            for (int32_t t = 1; t <= g_tinEdgeCount; t += 3) {
                const TinEdge& tri = g_tinEdges[t];
                if ((t <= groundRecords) == (e <= groundRecords)) continue;
                if (near(edge.a, tri.a) || near(edge.a, tri.b) || near(edge.a, tri.apexSearch) ||
                    near(edge.b, tri.a) || near(edge.b, tri.b) || near(edge.b, tri.apexSearch))
                    continue;
                // Only where the boxes meet can they cross.
                bool apart = false;
                for (double RandomPoint::*axis : {&RandomPoint::x, &RandomPoint::y, &RandomPoint::z}) {
                    const double e0 = g_points[std::abs(edge.a)].*axis, e1 = g_points[std::abs(edge.b)].*axis;
                    const double t0 = g_points[std::abs(tri.a)].*axis, t1 = g_points[std::abs(tri.b)].*axis;
                    const double t2 = g_points[std::abs(tri.apexSearch)].*axis;
                    apart = apart || std::max(e0, e1) < std::min({t0, t1, t2}) || std::min(e0, e1) > std::max({t0, t1, t2});
                }
                if (apart) continue;
                const Epeck::Triangle_3 triangle(at(tri.a), at(tri.b), at(tri.apexSearch));
                const auto hit = CGAL::intersection(triangle, segment);
                const auto* point = hit ? boost::get<Epeck::Point_3>(&*hit) : nullptr;
                if (!point) continue;
                const auto n = CGAL::normal(triangle.vertex(0), triangle.vertex(1), triangle.vertex(2));
                const auto d = segment.to_vector();
                if (std::fabs(CGAL::to_double(n * d)) < 1e-5 * std::sqrt(CGAL::to_double(n.squared_length() * d.squared_length())))
                    continue;
                ++crossings;
                const double x = CGAL::to_double(point->x()), y = CGAL::to_double(point->y()), z = CGAL::to_double(point->z());
                const bool reported = std::any_of(g_intersectionResults.begin(), g_intersectionResults.end(), [&](const RandomPoint& r) {
                    return std::fabs(r.x - x) < 0.0011 && std::fabs(r.y - y) < 0.0011 && std::fabs(r.z - z) < 0.0011;
                });
                if (!reported) {
                    ++missed;
                    ADD_FAILURE() << std::setprecision(17) << "round " << round << ": " << x << " " << y << " " << z;
                }
            }
        }
    }
    EXPECT_GT(crossings, 10 * count);
    EXPECT_EQ(missed, 0);
}

// A structure standing on the ground with one corner on a corner of the ground and one
// inside a triangle, its decimal heights a rounding off the ground's plane: the edge from
// its third corner ends on the ground, and there the surfaces meet.
TEST(CalcTinIntersections, ACornerOnTheGroundInsideATriangleIsReported) {
    Reset(10, 10);
    for (auto [x, y, z] : {std::tuple{10.0, 30.0, 31.9508829555934}, {0.0, 40.0, 25.934510607457867},
                           {10.0, 40.0, 35.934510607457867}, {32.5, 11.25, 44.481581108347527},
                           {5.0, 37.5, 29.93860369449175}, {10.0, 40.0, 35.934510607457867}}) {
        WritePoints()[++g_pointCount] = P(x, y, z);
        WritePoints()[g_pointCount].flags = kPointFlagRectSelected;
    }
    for (auto [a, b, c] : {std::tuple{1, 2, 3}, std::tuple{2, 3, 1}, std::tuple{3, 1, 2}})
        WriteTinEdges()[++g_tinEdgeCount] = TinEdge{a, b, kNoApex, c, 0};
    for (auto [a, b, c] : {std::tuple{4, 5, 6}, std::tuple{5, 6, 4}, std::tuple{6, 4, 5}})
        WriteTinEdges()[++g_tinEdgeCount] = TinEdge{-a, -b, kNoApex, -c, 0};
    ASSERT_EQ(CalcTinIntersections(), 1);
    EXPECT_EQ(g_intersectionResults[0].x, 5.0);
    EXPECT_EQ(g_intersectionResults[0].y, 37.5);
    EXPECT_NEAR(g_intersectionResults[0].z, 29.93860369449175, 1e-12);
}

TEST(CalcTinIntersections, SelectionLimit) {
    Reset(kMaxIntersectionPoints + 1, 0);
    for (int32_t i = 1; i <= kMaxIntersectionPoints + 1; ++i) {
        WritePoints()[i] = P(i, 0, 0);
        WritePoints()[i].flags = kPointFlagRectSelected;
    }
    g_pointCount = kMaxIntersectionPoints + 1;
    EXPECT_EQ(CalcTinIntersections(), -1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("100000"), std::string::npos);
    ClearRecordedMessages();
    g_pointCount = kMaxIntersectionPoints;
    EXPECT_EQ(CalcTinIntersections(), 0);  // computed: no TIN, so no crossing
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "交差点はありません");
}

}  // namespace

