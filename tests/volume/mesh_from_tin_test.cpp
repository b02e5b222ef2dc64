#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>

#include "../support/hair_offsets.h"
#include "contour/contour_files.h"
#include "model/progress.h"
#include "platform/input.h"
#include "volume/lattice_output.h"
#include "volume/mesh_data.h"
#include "volume/mesh_elevation_command.h"
#include "volume/mesh_files.h"
#include "platform/files.h"
#include "platform/text_io.h"
#include "volume/mesh_from_tin.h"
#include "volume/mesh_volume.h"
#include "mesh_test_support.h"
#include "volume_test_support.h"
#include "../support/memory_limit.h"
#include "platform/memory_status.h"
#include "../support/random_count.h"
#include "model/tin_query.h"

using namespace voltest;

namespace {

class MeshFromTin : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        SetLongLoopPollInterval(0);
    }
    void TearDown() override {
        SetHeadlessPumpCallback({});
        SetHeadlessKeyDown(kStopKey, false);
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

void SetMesh(double x0, double y0, double rotation, double length, double width, double pl, double pw) {
    g_meshOriginX = x0;
    g_meshOriginY = y0;
    g_meshRotation = rotation;
    g_meshLength = length;
    g_meshWidth = width;
    g_meshPitchLength = pl;
    g_meshPitchWidth = pw;
    g_meshAreaDefined = 1;
}

using meshtest::Node;

// Two triangles over the square (x0, y0) .. (x0 + size, y0 + size) with z = plane(x, y).
void MakeSquareTin(double x0, double y0, double size, const std::function<double(double, double)>& plane) {
    const double xs[4] = {x0, x0 + size, x0 + size, x0}, ys[4] = {y0, y0, y0 + size, y0 + size};
    int32_t p[4];
    for (int k = 0; k < 4; ++k) p[k] = AddPoint(xs[k], ys[k], plane(xs[k], ys[k]));
    SetTin({{p[0], p[1], p[2]}, {p[0], p[2], p[3]}});
}

TEST_F(MeshFromTin, PlanarTinGivesThePlaneRoundedToThreeDecimals) {
    auto plane = [](double x, double y) { return 100.1234567 + 0.0123 * x - 0.0456 * y; };
    struct Case {
        double rotation;
        int32_t lattice;
    } const cases[] = {{0, 0}, {30, 0}, {90, 0}, {211, 0}, {0, 1}, {30, 1}};
    for (const Case& k : cases) {
        InitDataModel();
        MakeSquareTin(-1000, -1000, 2000, plane);
        SetMesh(10, -20, k.rotation, 100, 60, 20, 20);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -9, 0, k.lattice), 0);
        EXPECT_EQ(g_meshElevationsDone, 1);
        const double f = k.lattice ? std::sqrt(0.75) : 1;
        EXPECT_EQ(g_meshColumns, k.lattice ? 6 : 6);
        EXPECT_EQ(g_meshRows, 4);
        const MeshFrame frame = CurrentMeshFrame();
        for (int32_t r = 1; r <= g_meshRows; ++r)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                const MeshNode& n = Node(c, r);
                const double b = (r - 1) * 20 + (k.lattice && c % 2 == 0 ? 10 : 0);
                double x, y;
                frame.ToMap((c - 1) * 20 * f, b, &x, &y);
                ASSERT_NEAR(n.x, x, 1e-9);
                ASSERT_NEAR(n.y, y, 1e-9);
                EXPECT_EQ(n.column, c);
                EXPECT_EQ(n.row, r);
                char text[32];
                std::snprintf(text, sizeof text, "%.3lf", plane(x, y));
                if (b > 60) {  // a shifted column's last node lies past the width
                    EXPECT_EQ(n.valid, 0);
                    EXPECT_EQ(n.z, -9);
                } else {
                    EXPECT_EQ(n.valid, 1) << k.rotation << " " << c << "," << r;
                    EXPECT_EQ(n.z, std::atof(text)) << k.rotation << " " << c << "," << r;
                }
            }
        if (k.lattice) {
            EXPECT_NEAR(std::hypot(Node(3, 1).x - Node(1, 1).x, Node(3, 1).y - Node(1, 1).y), 34.6410, 1e-4);
            EXPECT_NEAR(std::hypot(Node(2, 1).x - Node(1, 1).x, Node(2, 1).y - Node(1, 1).y), 20.0, 1e-9);
        }
    }
}

TEST_F(MeshFromTin, LatticeColumnsLieSqrtThreeQuartersOfAPitchApart) {
    MakeSquareTin(-50, -50, 300, [](double, double) { return 5; });
    SetMesh(0, 0, 0, 100, 60, 20, 20);
    ASSERT_EQ(CalcMeshFromTin(kMissingGiven, 0, 0, 1), 0);
    EXPECT_EQ(g_meshColumns, 6);  // 100 / 17.3205 = 5.77
    EXPECT_NEAR(Node(2, 1).x - Node(1, 1).x, 17.3205, 1e-4);
    EXPECT_NEAR(Node(2, 1).y - Node(1, 1).y, 10, 1e-9);
}

// A node that no plan surface covers has its plan elevation on its ground, so that with no
// plan the mesh volume is nothing, on the first run and on one over an earlier mesh.
TEST_F(MeshFromTin, NodesWithoutAPlanHaveTheirPlanElevationOnTheGround) {
    MakeSquareTin(-50, -50, 300, [](double x, double y) { return 40 + 0.02 * x - 0.01 * y; });
    for (const double rotation : {0.0, 30.0}) {
        SetMesh(0, 0, rotation, 100, 60, 20, 20);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 1, 0), 0);
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            const MeshNode& n = g_meshNodes.Data()[i];
            ASSERT_EQ(n.planSource, 0);
            ASSERT_EQ(n.planZ, n.z) << "node " << i << " at rotation " << rotation;
        }
        const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        EXPECT_EQ(run.cut, 0) << rotation;
        EXPECT_EQ(run.fill, 0) << rotation;
        // A second run over the first mesh with other ground heights.
        for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].z += 7;
    }
}

TEST_F(MeshFromTin, StoredElevationIsRoundedThroughPrintf) {
    MakeSquareTin(-50, -50, 300, [](double, double) { return 12.3456; });
    SetMesh(0, 0, 0, 40, 40, 20, 20);
    ASSERT_EQ(CalcMeshFromTin(kMissingLowest, 0, 0, 0), 0);
    EXPECT_EQ(Node(2, 2).z, 12.346);
    EXPECT_EQ(RoundMeshElevation(-0.0004), -0.0);
    EXPECT_EQ(RoundMeshElevation(1.0625), 1.062);  // an exact tie goes to the even digit
    // The C library's "%.3lf" and strtod as the witness, bit for bit: heights at and near
    // the halfway of the third decimal, any magnitude, and the values that are no number.
    std::mt19937_64 rng(3108);
    const int count = testsupport::RandomCaseCount(200000);
    for (int i = 0; i < count; ++i) {
        double z;
        switch (i % 4) {
            case 0: z = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 100); break;
            case 1: z = (static_cast<int64_t>(rng() % 2000000000) - 1000000000) / 1000.0 + 0.0005; break;
            case 2: z = std::nextafter((static_cast<int64_t>(rng() % 20000000) - 10000000) / 1000.0 + 0.0005,
                                       rng() % 2 ? 1e9 : -1e9); break;
            default: {
                const uint64_t bits = rng();
                std::memcpy(&z, &bits, sizeof z);
            }
        }
        if (rng() % 2) z = -z;
        char text[400];
        std::snprintf(text, sizeof text, "%.3lf", z);
        const double expected = std::strtod(text, nullptr);
        const double got = RoundMeshElevation(z);
        ASSERT_TRUE(std::memcmp(&got, &expected, sizeof got) == 0 || (std::isnan(got) && std::isnan(expected)))
            << text << " " << got;
    }
}

TEST_F(MeshFromTin, MissingNodesTakeThePolicyValue) {
    // The TIN covers a = 0..50 of a 100 m mesh; elevations rise to the north.
    auto plane = [](double x, double) { return 10 + x / 10; };
    struct Case {
        int32_t policy;
        double given;
        bool covered;
        double expected;
    } const cases[] = {
        {kMissingLowest, 99, true, 10},   {kMissingHighest, -99, true, 15},
        {kMissingGiven, 7.25, true, 7.25}, {0, 7.25, true, 7.25},  // any other policy: the value
        {kMissingLowest, 3.5, false, 3.5}, {kMissingHighest, 3.5, false, 3.5},
    };
    for (const Case& k : cases) {
        InitDataModel();
        if (k.covered) {
            MakeSquareTin(-0.5, -0.5, 50.5, plane);
        } else {
            MakeSquareTin(500, 500, 50, plane);
        }
        SetMesh(0, 0, 0, 100, 40, 10, 20);
        ASSERT_EQ(CalcMeshFromTin(k.policy, k.given, 0, 0), 0);
        for (int32_t c = 1; c <= g_meshColumns; ++c) {
            const MeshNode& n = Node(c, 2);
            const bool inside = k.covered && (c - 1) * 10 <= 50;
            EXPECT_EQ(n.valid, inside ? 1 : 0) << c;
            EXPECT_EQ(n.z, inside ? plane(n.x, n.y) : k.expected) << "policy " << k.policy << " column " << c;
        }
        EXPECT_EQ(g_meshElevationsDone, 1);
    }
}

// The missing-point value typed in the dialog is the one its field shows, "%.3f": missing
// nodes get it (witness: the printed text read by from_chars), a zero without a sign. A
// typed -0.0004 showed "0.000" and gave the nodes -0.0004.
TEST_F(MeshFromTin, TypedMissingValueIsTheOneItsFieldShows) {
    auto plane = [](double x, double) { return 10 + x / 10; };
    for (const double typed : {-0.0004, 0.0004, -1e-15, -0.0, -0.0005000001, -0.0006, 12.3456, 7.25,
                               999999.9994, -99999.9996, 1e6 + 0.0004}) {
        SCOPED_TRACE(typed);
        InitDataModel();
        MakeSquareTin(-0.5, -0.5, 50.5, plane);
        SetMesh(0, 0, 0, 100, 40, 10, 20);
        MeshElevationCalcValues values = MeshElevationCalcDefaults();
        SelectMissingPolicy(values, kMissingGiven);
        SetMissingValue(values, typed);
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", typed);
        double shown = 0;
        std::from_chars(text, text + std::strlen(text), shown);
        if (shown == 0) shown = 0.0;  // "-0.000" reads as no sign
        EXPECT_EQ(values.missingValue, shown);
        EXPECT_EQ(std::signbit(values.missingValue), std::signbit(shown));
        ASSERT_EQ(CalcMeshFromTin(values.missingPolicy, values.missingValue, 0, 0), 0);
        const MeshNode& n = Node(g_meshColumns, 2);
        EXPECT_EQ(n.valid, 0);
        EXPECT_EQ(n.z, shown);
        EXPECT_EQ(std::signbit(n.z), std::signbit(shown));
    }
}

TEST_F(MeshFromTin, CalculationRangeMakesCoveredNodesMissing) {
    MakeSquareTin(-50, -50, 300, [](double, double) { return 5; });
    SetMesh(0, 0, 0, 40, 40, 20, 20);
    // A range of the south-west quarter of the mesh (20 x 20 m), closed.
    const double ring[5][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
    for (int k = 0; k < 5; ++k) g_meshAreaPolygon[k + 1] = {ring[k][0], ring[k][1], 0, 0, 0};
    g_meshAreaPolygonCount = 5;
    ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -1, 0, 0), 0);
    EXPECT_EQ(Node(1, 1).valid, 1);
    EXPECT_EQ(Node(2, 2).valid, 1);  // on the range's corner
    EXPECT_EQ(Node(3, 3).valid, 0);
    EXPECT_EQ(Node(3, 3).z, -1);
    EXPECT_EQ(Node(1, 3).valid, 0);
}

// A range file whose last vertex does not repeat the first (written by hand or by another
// program) is the polygon its vertices make, closed: each node inside it takes the TIN's
// elevation and each outside is missing, as with the repeat, and the range held carries the
// repeat that the editor and the view rely on. Read as an open chain, half the nodes
// inside went missing (the winding lost the closing side) and a triangle of three lines
// restricted nothing. Witness: the even-odd rule over the closed polygon.
TEST_F(MeshFromTin, ARangeFileWithoutItsClosingVertexIsClosed) {
    const std::filesystem::path folder = FreshFolder("open_range");
    const std::string msh = (folder / "site.MSH").string(), mbo = (folder / "site.MBO").string();
    struct Case {
        std::vector<meshtest::Vertex> ring;
        bool repeat;
    } const cases[] = {
        {{{45.5, 0.5, 0}, {45.5, 65.5, 0}, {0.5, 65.5, 0}, {0.5, 0.5, 0}}, false},
        {{{45.5, 0.5, 0}, {45.5, 65.5, 0}, {0.5, 65.5, 0}, {0.5, 0.5, 0}}, true},
        {{{0.5, 0.5, 0}, {0.5, 65.5, 0}, {45.5, 65.5, 0}, {45.5, 0.5, 0}}, false},  // clockwise
        {{{0.5, 0.5, 0}, {95.5, 0.5, 0}, {0.5, 95.5, 0}}, false},
        {{{95.5, -5, 0}, {95.5, 105, 0}, {-5, 105, 0}, {-5, -5, 0}, {55.5, 30.5, 0}}, false},
        {{{95.5, -5, 0}, {95.5, 105, 0}, {-5, 105, 0}, {-5, -5, 0}, {55.5, 30.5, 0}}, true},
    };
    for (const Case& k : cases) {
        InitDataModel();
        MakeSquareTin(-50, -50, 300, [](double x, double y) { return 5 + 0.01 * x + 0.02 * y; });
        SetMesh(0, 0, 0, 100, 100, 10, 10);
        g_meshAreaPolygonCount = 0;
        ASSERT_TRUE(WriteMeshFile(msh));
        std::string text;
        for (int i = 0; i < 5; ++i) text += "********************\r\n";
        const size_t n = k.ring.size() + (k.repeat ? 1 : 0);
        text += std::to_string(n) + "\r\n";
        for (size_t i = 0; i < n; ++i) {
            const meshtest::Vertex& v = k.ring[i % k.ring.size()];
            text += FormatString("%.3f,%.3f\r\n", v.x, v.y);
        }
        ASSERT_TRUE(WriteFileBytes(mbo, text));
        ClearRecordedMessages();
        ASSERT_EQ(ReadMeshFile(msh), 1) << n;
        EXPECT_EQ(g_meshAreaPolygonCount, static_cast<int32_t>(k.ring.size()) + 1) << n;
        EXPECT_EQ(g_meshAreaPolygon[g_meshAreaPolygonCount].x, g_meshAreaPolygon[1].x);
        EXPECT_EQ(g_meshAreaPolygon[g_meshAreaPolygonCount].y, g_meshAreaPolygon[1].y);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -1, 0, 0), 0);
        int32_t wrong = 0;
        for (int32_t r = 1; r <= g_meshRows; ++r)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                const MeshNode& node = Node(c, r);
                const bool inside = meshtest::InsidePolygon(k.ring, node.x, node.y);
                wrong += node.valid != (inside ? 1 : 0);
                if (inside) {
                    EXPECT_NEAR(node.z, 5 + 0.01 * node.x + 0.02 * node.y, 5e-4) << c << " " << r;
                }
            }
        EXPECT_EQ(wrong, 0) << k.ring.size() << (k.repeat ? " closed" : " open");
    }
}

// A range with two vertices on one point (dragged or snapped onto each other, or a hair
// apart within the range's tolerance, the closing vertex's twin among them) is the polygon
// its distinct vertices make. The polygon test gave up on the edge between the twins, and
// every node in the range's box took the TIN's elevation: an L-shaped range with one twin
// left its notch's nine nodes of 25 unmissing. Random star-shaped ranges with vertices on
// node positions and cell lines, on both lattices, near the origin and near 1e6. Witness:
// the even-odd rule over the ring without its twins, for nodes 2 mm or more from its sides.
TEST_F(MeshFromTin, RangesWithTwinVerticesKeepTheirShape) {
    std::mt19937_64 rng(10405);
    auto unit = [&rng] { return std::uniform_real_distribution<double>(0, 1)(rng); };
    const int32_t runs = testsupport::RandomCaseCount(24);
    int32_t wrongRanges = 0;
    for (int32_t run = 0; run < runs; ++run) {
        InitDataModel();
        const double x0 = run % 2 ? 1e6 + 0.25 : 0, y0 = run % 4 >= 2 ? -1e6 - 0.5 : 0;
        const int32_t lattice = run % 3 == 2 ? 1 : 0;
        MakeSquareTin(x0 - 50, y0 - 50, 200, [](double, double) { return 5; });
        SetMesh(x0, y0, 0, 80, 80, 10, 10);
        // Star round the mesh's middle: vertices at radii on a 5 m grid, a hair beside it at times.
        const int32_t n = 5 + static_cast<int32_t>(unit() * 10);
        std::vector<meshtest::Vertex> ring;
        for (int32_t k = 0; k < n; ++k) {
            const double angle = 2 * M_PI * (k + 0.2 + 0.6 * unit()) / n;
            const double radius = 15 + 30 * unit();
            double x = std::round((40 + radius * std::cos(angle)) / 5) * 5, y = std::round((40 + radius * std::sin(angle)) / 5) * 5;
            if (unit() < 0.3) x += testsupport::DrawHairOffset(rng);
            ring.push_back({x0 + x, y0 + y, 0});
        }
        // Twins: exact or within the tolerance, after a vertex or before the closing one.
        std::vector<meshtest::Vertex> held;
        for (int32_t k = 0; k < n; ++k) {
            held.push_back(ring[k]);
            if (unit() < 0.35 || (k == n - 1 && run % 5 == 0)) {
                const meshtest::Vertex& twin = k == n - 1 && run % 5 == 0 ? ring[0] : ring[k];
                const double d = unit() < 0.5 ? 0 : 0.0007 * unit();
                held.push_back({twin.x + d, twin.y - d, 0});
            }
        }
        held.push_back(held.front());
        ASSERT_LE(held.size(), static_cast<size_t>(kMeshAreaPolygonEntries));
        for (size_t k = 0; k < held.size(); ++k) g_meshAreaPolygon[k + 1] = {held[k].x, held[k].y, 0, 0, 0};
        g_meshAreaPolygonCount = static_cast<int32_t>(held.size());
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -1, 0, lattice), 0);
        int32_t wrong = 0;
        for (int32_t r = 1; r <= g_meshRows; ++r)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                const MeshNode& node = Node(c, r);
                double nearest = INFINITY;
                for (size_t k = 0; k < ring.size(); ++k) {
                    const meshtest::Vertex &a = ring[k], &b = ring[(k + 1) % ring.size()];
                    const long double dx = b.x - a.x, dy = b.y - a.y;
                    const long double t = std::clamp(((node.x - a.x) * dx + (node.y - a.y) * dy) / (dx * dx + dy * dy),
                                                     0.0L, 1.0L);
                    nearest = std::min(nearest, static_cast<double>(std::hypot(a.x + t * dx - node.x, a.y + t * dy - node.y)));
                }
                if (nearest < 0.002) continue;
                wrong += node.valid != (meshtest::InsidePolygon(ring, node.x, node.y) ? 1 : 0);
            }
        EXPECT_EQ(wrong, 0) << "run " << run << ", " << held.size() - 1 << " vertices";
        wrongRanges += wrong > 0;
    }
    std::printf("ranges with wrong nodes: %d of %d\n", wrongRanges, runs);
}

TEST_F(MeshFromTin, ANodeAHairInsideAFarRangeKeepsItsElevation) {
    // A range near 1e6 with a side of 25 mm and the mesh's first node 2.2 mm inside it,
    // beyond the range's tolerance: an angle sum took the node for outside.
    const double x = 1000329.795, y = 1000142.429;
    MakeSquareTin(x - 50, y - 50, 100, [](double, double) { return 5; });
    SetMesh(x, y, 0, 10, 10, 5, 5);
    const double ring[5][2] = {{1000329.787, 1000142.429},
                               {1000329.811, 1000142.422},
                               {1000346.284, 1000152.339},
                               {1000328.512, 1000161.641},
                               {1000329.787, 1000142.429}};
    for (int k = 0; k < 5; ++k) g_meshAreaPolygon[k + 1] = {ring[k][0], ring[k][1], 0, 0, 0};
    g_meshAreaPolygonCount = 5;
    ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -1, 0, 0), 0);
    EXPECT_EQ(Node(1, 1).x, x);
    EXPECT_EQ(Node(1, 1).valid, 1);
    EXPECT_EQ(Node(1, 1).z, 5);
}

// Random TINs (CGAL's Delaunay triangulation of random points) against a brute-force scan
// of every triangle: the raster rejects no covered node, the bucket search finds the
// covering triangle's elevation, and every uncovered node is missing.
TEST_F(MeshFromTin, BucketsAndRasterAgreeWithABruteForceScan) {
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Dt = CGAL::Delaunay_triangulation_2<K>;
    std::mt19937 rng(20261211);
    for (int round = 0; round < 12; ++round) {
        InitDataModel();
        std::uniform_real_distribution<double> coord(0, 400), height(50, 80);
        std::vector<std::pair<K::Point_2, int32_t>> pts;
        // Points in a disc, so the TIN's outline cuts through the mesh.
        while (pts.size() < 300) {
            const double x = coord(rng), y = coord(rng);
            if (std::hypot(x - 200, y - 200) > 180) continue;
            pts.push_back({K::Point_2(x, y), AddPoint(x, y, height(rng))});
        }
        Dt dt;
        std::map<K::Point_2, int32_t> ids;
        for (auto& p : pts) ids[p.first] = p.second, dt.insert(p.first);
        std::vector<std::array<int32_t, 3>> tris;
        for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f)
            tris.push_back({ids[f->vertex(0)->point()], ids[f->vertex(1)->point()], ids[f->vertex(2)->point()]});
        SetTin(tris);

        // The mesh turned round the disc's centre, a little larger than the disc.
        std::uniform_real_distribution<double> rot(0, 360);
        SetMesh(0, 0, rot(rng), 390, 370, 7.5 + round, 6 + round);
        double cx, cy;
        CurrentMeshFrame().ToMap(195, 185, &cx, &cy);
        g_meshOriginX = 200 - cx;
        g_meshOriginY = 200 - cy;
        const int32_t lattice = round % 3 == 2;
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -1, 0, lattice), 0);

        std::vector<uint8_t> mask, raster((g_meshColumns + 2) * (g_meshRows + 1));
        ASSERT_TRUE(BuildMeshTriangleMask(&mask));
        MarkOutsideNodes(mask, raster, g_meshRows + 1, g_meshColumns + 1, lattice);
        MeshTriangleIndex index;
        BuildMeshTriangleBuckets(index, mask);

        int covered = 0;
        for (int32_t r = 1; r <= g_meshRows; ++r)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                const MeshNode& n = Node(c, r);
                bool inside = false;
                double z = 0;
                // A shifted lattice column's node past the width is outside the raster.
                const bool reached = (r - 1) * g_meshPitchWidth + (lattice && c % 2 == 0 ? g_meshPitchWidth / 2 : 0) <=
                                     g_meshWidth;
                for (const auto& t : tris) {
                    if (!reached) break;
                    const RandomPoint &p = g_points[t[0]], &q = g_points[t[1]], &s = g_points[t[2]];
                    const double d = (q.x - p.x) * (s.y - p.y) - (s.x - p.x) * (q.y - p.y);
                    const double u = ((n.x - p.x) * (s.y - p.y) - (s.x - p.x) * (n.y - p.y)) / d;
                    const double v = ((q.x - p.x) * (n.y - p.y) - (n.x - p.x) * (q.y - p.y)) / d;
                    if (u >= -1e-12 && v >= -1e-12 && u + v <= 1 + 1e-12) {
                        inside = true;
                        z = p.z + u * (q.z - p.z) + v * (s.z - p.z);
                        break;
                    }
                }
                covered += inside;
                ASSERT_EQ(n.valid, inside ? 1 : 0) << "round " << round << " node " << c << "," << r;
                if (inside) {
                    EXPECT_NEAR(n.z, z, 0.0005 + 1e-9);
                    EXPECT_EQ(raster[c * (g_meshRows + 1) + r], 1);
                    double zb = 0, zf = 0;
                    ResetMeshLastHit();
                    ASSERT_NE(FindTinElevationInBuckets(index, mask, n.x, n.y, &zb), 0);
                    ASSERT_NE(FindTinElevation(n.x, n.y, &zf), 0);
                    EXPECT_NEAR(zb, zf, 1e-9);
                }
            }
        EXPECT_GT(covered, 100);
    }
}

TEST_F(MeshFromTin, CullingDropsOnlyTrianglesWhollyBeyondOneSide) {
    // Mesh rectangle 0..100 north, 0..60 east, turned by 90 degrees round (0, 0): it then
    // covers x 0..60, y -100..0.
    SetMesh(0, 0, 90, 100, 60, 20, 20);
    struct Case {
        const char* what;
        double v[3][2];
        bool kept;
    } const cases[] = {
        {"inside", {{10, -10}, {20, -10}, {10, -20}}, true},
        {"beyond the east side", {{10, 5}, {20, 5}, {10, 15}}, false},
        {"beyond the south side", {{-5, -10}, {-15, -10}, {-5, -20}}, false},
        {"across a side", {{-5, -10}, {15, -10}, {-5, -20}}, true},
        // Outside two sides, but not wholly beyond either: it stays.
        {"round a corner", {{-5, 10}, {30, 10}, {-5, -30}}, true},
        {"beyond the corner", {{-5, 5}, {-15, 5}, {-5, 15}}, false},
        // Along the east side a hair beyond it: it may hold the nodes on that side.
        {"along a side", {{10, 1e-9}, {30, 1e-9}, {20, 15}}, true},
    };
    for (const Case& k : cases) {
        InitDataModel();
        SetMesh(0, 0, 90, 100, 60, 20, 20);
        SetTin({{AddPoint(k.v[0][0], k.v[0][1], 0), AddPoint(k.v[1][0], k.v[1][1], 0),
                 AddPoint(k.v[2][0], k.v[2][1], 0)}});
        std::vector<uint8_t> mask;
        ASSERT_TRUE(BuildMeshTriangleMask(&mask));
        int before = 0, after = 0;
        for (uint8_t m : mask) before += m;
        CullTrianglesOutsideMeshArea(mask);
        for (uint8_t m : mask) after += m;
        EXPECT_EQ(before, 1) << k.what;
        EXPECT_EQ(after, k.kept ? 1 : 0) << k.what;
    }
}

TEST_F(MeshFromTin, FindTinElevationTakesTheFirstRecordAndNothingOutside) {
    MakeSquareTin(0, 0, 10, [](double x, double y) { return x + 2 * y; });
    double z = -1;
    struct Case {
        double x, y;
        bool found;
        double z;
    } const cases[] = {
        {2, 3, true, 8}, {5, 5, true, 15},  // on the shared diagonal
        {0, 0, true, 0}, {10, 10, true, 30}, {10.001, 5, false, 0}, {-3, 4, false, 0},
    };
    for (const Case& k : cases) {
        z = -1;
        const int32_t record = FindTinElevation(k.x, k.y, &z);
        EXPECT_EQ(record != 0, k.found) << k.x << "," << k.y;
        if (k.found) {
            EXPECT_NEAR(z, k.z, 1e-9);
        }
    }
}

TEST_F(MeshFromTin, StopWithQLeavesNoHalfComputedNodes) {
    MakeSquareTin(-50, -50, 300, [](double, double) { return 5; });
    SetMesh(0, 0, 0, 100, 100, 20, 20);
    int pumps = 0;
    SetHeadlessPumpCallback([&] {
        if (++pumps == 3) SetHeadlessKeyDown(kStopKey, true);  // during row 3
    });
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(CalcMeshFromTin(kMissingGiven, 42, 1, 0), -1);
    EXPECT_EQ(g_meshElevationsDone, 0);
    EXPECT_EQ(g_meshVolumeDone, 0);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, kMeshStopQuestion);
    // There was no mesh before: the rows done so far are not kept as one.
    EXPECT_TRUE(g_meshNodes.Empty());
    EXPECT_EQ(g_meshNodeCount, 0);
    EXPECT_EQ(g_outlineCrossingCount, 0);
}

TEST_F(MeshFromTin, DecliningTheStopQuestionGoesOn) {
    MakeSquareTin(-50, -50, 300, [](double, double) { return 5; });
    SetMesh(0, 0, 0, 100, 100, 20, 20);
    int pumps = 0;
    SetHeadlessPumpCallback([&] {
        if (++pumps == 2) SetHeadlessKeyDown(kStopKey, true);
    });
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(CalcMeshFromTin(kMissingGiven, 42, 0, 0), 0);
    EXPECT_EQ(g_meshElevationsDone, 1);
    EXPECT_EQ(Node(6, 6).z, 5);
}

TEST_F(MeshFromTin, MemoryFailureKeepsTheMeshAndSaysSo) {
    MakeSquareTin(-50, -50, 300, [](double, double) { return 5; });
    SetMesh(0, 0, 0, 100, 60, 20, 20);
    ASSERT_EQ(CalcMeshFromTin(kMissingGiven, 0, 0, 0), 0);
    g_meshPitchLength = g_meshPitchWidth = 1;
    InjectAllocationFailures(0, 1);
    EXPECT_EQ(CalcMeshFromTin(kMissingGiven, 0, 0, 0), -1);
    EXPECT_EQ(g_meshColumns, 6);
    EXPECT_EQ(g_meshRows, 4);
    EXPECT_EQ(g_meshNodeCount, 24);
    EXPECT_EQ(g_meshElevationsDone, 1);
    EXPECT_EQ(Node(6, 4).z, 5);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, kMeshMemoryMessage);
}

// A pitch mistyped as a millimetre over a large site, or a lattice of a sensible pitch over
// an area too large for the machine, asks for a node block beyond half its memory. The
// system may map such a block lazily and the run fill it node by node until the machine is
// out of memory. The run refuses it at once, naming its node counts, and the mesh and the
// pitches stay as they were.
TEST_F(MeshFromTin, MeshesTooLargeForTheMachineAreRefusedNamingTheirSize) {
    MakeSquareTin(-50, -50, 300, [](double, double) { return 5; });
    SetMesh(0, 0, 30, 100, 60, 20, 20);
    ASSERT_EQ(CalcMeshFromTin(kMissingGiven, 0, 0, 0), 0);
    const std::filesystem::path folder = FreshFolder("mesh_too_large");
    g_contourLinesPath = (folder / "lines.bin").string();
    std::fclose(std::fopen(g_contourLinesPath.c_str(), "wb"));
    g_drawingContoursLoaded = 1;
    // Half the memory in records of the block (with its spare half) on a lattice of 1 m
    // pitches 4001 rows wide: the columns that just pass it.
    const double half = static_cast<double>(PhysicalMemoryBytes()) / 2;
    const double rows = 4001;
    const double columns = std::floor(half / (1.5 * sizeof(MeshNode) * rows)) + 2;
    struct Case {
        const char* what;
        int32_t method, lattice;
        double length, width, pitch;
        double columns, rows;  // the node lines the typed numbers give
        bool large;            // passes the sanitizers' room; run only under a limit
    };
    const Case cases[] = {
        {"TIN grid, 1 mm over 1 km", kMeshMethodTin, 0, 1000, 1000, 0.001, 1000001, 1000001, false},
        {"TIN lattice, 1 mm over 1 km", kMeshMethodTin, 1, 1000, 1000, 0.001, 1154701, 1000001, false},
        {"contours, 1 mm over 1 km", kMeshMethodContourStraight, 0, 1000, 1000, 0.001, 1000001, 1000001, false},
        {"contours by curves, 1 mm by 1 m over 1 km", kMeshMethodContourCurve, 0, 1000, 1000, 0.001, 1000001, 1001,
         false},
        {"TIN lattice just past half the memory", kMeshMethodTin, 1, (columns - 1) * kMeshLatticeFactor + 0.5,
         rows - 1, 1, columns, rows, true},
    };
    for (const Case& c : cases) {
        if (c.large && !testsupport::AddressLimitUsable()) continue;
        ClearRecordedMessages();
        g_meshLength = c.length;
        g_meshWidth = c.width;
        MeshElevationCalcValues values = MeshElevationCalcDefaults();
        values.method = c.method;
        values.lattice = c.lattice;
        values.missingPolicy = kMissingGiven;
        values.pitchLength = values.pitchWidth = c.pitch;
        if (c.method == kMeshMethodContourCurve) values.pitchWidth = 1;
        const auto refused = [&] {
            if (RunMeshElevationCalc(values) != kMeshElevationsStopped) return 1;
            if (RecordedMessages().empty()) return 2;
            const std::string& text = RecordedMessages().back().text;
            if (text != MeshTooLargeMessage(c.columns, c.rows)) return 3;
            if (text.find(FormatString("縦 %.0f × 横 %.0f 点", c.columns, c.rows)) == std::string::npos) return 4;
            if (g_meshPitchLength != 20 || g_meshPitchWidth != 20) return 5;
            if (g_meshColumns != 6 || g_meshRows != 4 || g_meshElevationsDone != 1 || Node(6, 4).z != 5) return 6;
            return 0;
        };
        // Within a limit of a little more than the process holds, a block taken and filled
        // ends the child, or the system refuses it without the size. The sanitizers take no
        // limit: there the small cases, refused before any allocation, run here.
        if (!testsupport::AddressLimitUsable()) {
            EXPECT_EQ(refused(), 0) << c.what;
            continue;
        }
        const auto run = testsupport::RunWithAddressLimit(testsupport::AddressSpaceMiB() + 1024, refused);
        ASSERT_TRUE(run.exited) << c.what << ": " << run.Describe();
        EXPECT_EQ(run.code, 0) << c.what;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The node search as it was before the box grid, record by record: the last hit, then
// rings of up to 16 centroid buckets round the node's, then every record ascending. It
// fixes which of the triangles sharing a side a node there takes, so the elevations stay
// the numbers they were.
class RingSearch {
public:
    explicit RingSearch(const std::vector<uint8_t>& mask) : m_mask(mask), m_buckets(66 * 66) {
        for (int32_t i = 1; i < static_cast<int32_t>(mask.size()); ++i) {
            if (!mask[i]) continue;
            double x = 0, y = 0;
            for (int32_t p : Corners(i)) x += g_points[p].x, y += g_points[p].y;
            const auto [L, W] = Bucket(x / 3, y / 3);
            m_buckets[std::clamp(L, 0, 65) * 66 + std::clamp(W, 0, 65)].push_back(i);
        }
    }
    int32_t Find(double x, double y, double* z) {
        if (m_last && Holds(m_last, x, y, z)) return m_last;
        const auto [L, W] = Bucket(x, y);
        for (int k = 0; k < 16; ++k)
            for (int row = std::max(L - k, 0); row <= std::min(L + k, 65); ++row)
                for (int column = std::max(W - k, 0); column <= std::min(W + k, 65); ++column) {
                    if (std::max(std::abs(row - L), std::abs(column - W)) != k) continue;
                    for (int32_t i : m_buckets[row * 66 + column])
                        if (Holds(i, x, y, z)) return m_last = i;
                }
        for (int32_t i = 1; i < static_cast<int32_t>(m_mask.size()); ++i)
            if (m_mask[i] && Holds(i, x, y, z)) return m_last = i;
        return m_last = 0;
    }

private:
    static std::array<int32_t, 3> Corners(int32_t i) {
        const TinEdge& e = g_tinEdges[i];
        return {std::abs(e.a), std::abs(e.b), std::abs(e.apexSearch)};
    }
    static bool Holds(int32_t i, double x, double y, double* z) {
        const auto c = Corners(i);
        const RandomPoint &p = g_points[c[0]], &q = g_points[c[1]], &s = g_points[c[2]];
        return InterpolateInTriangle(p.x, p.y, p.z, q.x, q.y, q.z, s.x, s.y, s.z, x, y, z) != 0;
    }
    static std::pair<int, int> Bucket(double x, double y) {
        double a, b;
        CurrentMeshFrame().ToFrame(x, y, &a, &b);
        auto index = [](double v, double extent) {
            const double q = std::trunc(v * 64 / extent) + 1;
            return !(q > -100) ? -100 : q > 200 ? 200 : static_cast<int>(q);
        };
        return {index(a, g_meshLength), index(b, g_meshWidth)};
    }
    const std::vector<uint8_t>& m_mask;
    std::vector<std::vector<int32_t>> m_buckets;
    int32_t m_last = 0;
};

// A mesh of no width (or no length) is one line of nodes: its nodes on the TIN take the
// plane's elevation, those beyond it are missing, and its lattice is written. The raster
// that rejects nodes before the lookup once took an extent of 0 for no mesh and rejected
// them all. Witness: the TIN's square in frame coordinates and the plane, in long double.
TEST_F(MeshFromTin, AMeshOfOneNodeLineTakesTheTinsElevations) {
    const auto folder = FreshFolder("mesh_one_line");
    struct Place {
        double origin, rotation;
    } const places[] = {{0, 0}, {0, 30}, {1e6, 211.5}};
    struct Extent {
        double length, width;
    } const extents[] = {{100, 0}, {0, 100}, {0, 0}, {99.9999, 0}};
    for (const Place& place : places)
        for (const Extent& extent : extents)
            for (double pitch : {20.0, 1.0 / 3, 0.3})
                for (int32_t lattice = 0; lattice < 2; ++lattice) {
                    InitDataModel();
                    const long double o = place.origin;
                    auto plane = [o](long double x, long double y) { return 50 + 0.01L * (x - o) - 0.02L * (y + o); };
                    // The TIN covers the mesh frame's square -50 .. 50 on both axes.
                    const MeshFrame f = MeshFrameOf(place.origin, -place.origin, place.rotation);
                    const double corners[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
                    int32_t p[4];
                    for (int k = 0; k < 4; ++k) {
                        double x, y;
                        f.ToMap(corners[k][0], corners[k][1], &x, &y);
                        p[k] = AddPoint(x, y, static_cast<double>(plane(x, y)));
                    }
                    SetTin({{p[0], p[1], p[2]}, {p[0], p[2], p[3]}});
                    SetMesh(place.origin, -place.origin, place.rotation, extent.length, extent.width, pitch, pitch);
                    SCOPED_TRACE(testing::Message() << "origin " << place.origin << " rotation " << place.rotation
                                                    << " length " << extent.length << " width " << extent.width
                                                    << " pitch " << pitch << " lattice " << lattice);
                    ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -9, 0, lattice), 0);
                    const long double step = lattice ? std::sqrt(0.75L) * pitch : pitch;
                    ASSERT_EQ(g_meshColumns, static_cast<int32_t>(std::floor(extent.length / step + 1e-9)) + 1);
                    ASSERT_EQ(g_meshRows, static_cast<int32_t>(std::floor(extent.width / pitch + 1e-9)) + 1);
                    int32_t onTin = 0, points = 0;
                    for (int32_t r = 1; r <= g_meshRows; ++r)
                        for (int32_t c = 1; c <= g_meshColumns; ++c) {
                            const MeshNode& node = Node(c, r);
                            const long double a = (c - 1) * step;
                            const long double b = (r - 1) * static_cast<long double>(pitch) + (lattice && c % 2 == 0 ? pitch / 2.0L : 0);
                            const bool exists = b <= extent.width;
                            points += exists;
                            if (!exists) continue;
                            const bool inside = a <= 50 - 1e-6L && b <= 50 - 1e-6L;
                            const bool outside = a >= 50 + 1e-6L || b >= 50 + 1e-6L;
                            if (inside) {
                                ++onTin;
                                EXPECT_EQ(node.valid, 1) << "node " << c << "," << r;
                                EXPECT_NEAR(node.z, static_cast<double>(plane(node.x, node.y)), 0.0005 + 1e-9)
                                    << "node " << c << "," << r;
                            } else if (outside) {
                                EXPECT_EQ(node.valid, 0) << "node " << c << "," << r;
                            }
                        }
                    EXPECT_GT(onTin, 0);
                    if (lattice && pitch == 20) {  // each write costs some 20 ms
                        LatticeOutputSummary summary;
                        EXPECT_EQ(WriteTriangularLatticeRnd((folder / "line.rnd").string(), kMissingGiven, -9, &summary),
                                  kLatticeDone);
                        EXPECT_EQ(summary.written, points);
                    }
                }
}

}  // namespace

// Sparse TINs: few, large and long triangles over a fine mesh, vertices on the mesh's
// pitch so that many nodes lie on shared sides and corners. Every node's elevation is the
// record-by-record search's to the last bit, and agrees with an own barycentric
// interpolation in CGAL's triangles.
TEST_F(MeshFromTin, SparseTinsGiveTheElevationsOfTheRecordSearch) {
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Dt = CGAL::Delaunay_triangulation_2<K>;
    std::mt19937 rng(8102);
    const int rounds = testsupport::RandomCaseCount(6);
    int64_t nodes = 0, onSides = 0;
    for (int round = 0; round < rounds; ++round) {
        InitDataModel();
        const int count = 4 + int(rng() % 30);
        std::uniform_int_distribution<int> cell(-10, 110);
        std::uniform_real_distribution<double> height(10, 20);
        Dt dt;
        std::map<K::Point_2, int32_t> ids;
        while (static_cast<int>(ids.size()) < count) {
            // Thin strips now and then: long slivers across the whole mesh.
            const double x = cell(rng) * 5.0, y = (round % 2 ? cell(rng) % 4 : cell(rng)) * 5.0;
            const K::Point_2 p(x, y);
            if (ids.count(p)) continue;
            ids[p] = AddPoint(x, y, std::round(height(rng) * 1000) / 1000);
            dt.insert(p);
        }
        std::vector<std::array<int32_t, 3>> tris;
        for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f)
            tris.push_back({ids[f->vertex(0)->point()], ids[f->vertex(1)->point()], ids[f->vertex(2)->point()]});
        if (tris.empty()) continue;
        SetTin(tris);
        SetMesh(0, 0, round % 3 == 1 ? 90 : 0, 500, round % 2 ? 20 : 500, 2.5, 2.5);
        const int32_t lattice = round % 3 == 2;
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -1, 0, lattice), 0);

        std::vector<uint8_t> mask;
        ASSERT_TRUE(BuildMeshTriangleMask(&mask));
        CullTrianglesOutsideMeshArea(mask);
        RingSearch before(mask);
        for (int32_t r = 1; r <= g_meshRows; ++r)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                const MeshNode& n = Node(c, r);
                double z = 0;
                const bool hit = before.Find(n.x, n.y, &z) != 0;
                ++nodes;
                // The raster drops no held node; a shifted lattice node past the width is
                // outside it.
                const bool reached =
                    (r - 1) * g_meshPitchWidth + (lattice && c % 2 == 0 ? g_meshPitchWidth / 2 : 0) <= g_meshWidth;
                if (!reached) continue;
                ASSERT_EQ(n.valid, hit ? 1 : 0) << round << " " << c << "," << r;
                if (!hit) continue;
                ASSERT_EQ(n.z, RoundMeshElevation(z)) << round << " " << c << "," << r;
                // An own interpolation over CGAL's faces.
                int holders = 0;
                for (const auto& t : tris) {
                    const RandomPoint &p = g_points[t[0]], &q = g_points[t[1]], &s = g_points[t[2]];
                    const double d = (q.x - p.x) * (s.y - p.y) - (s.x - p.x) * (q.y - p.y);
                    const double u = ((n.x - p.x) * (s.y - p.y) - (s.x - p.x) * (n.y - p.y)) / d;
                    const double v = ((q.x - p.x) * (n.y - p.y) - (n.x - p.x) * (q.y - p.y)) / d;
                    if (u < -1e-12 || v < -1e-12 || u + v > 1 + 1e-12) continue;
                    ++holders;
                    EXPECT_NEAR(n.z, p.z + u * (q.z - p.z) + v * (s.z - p.z), 0.0005 + 1e-9);
                }
                EXPECT_GE(holders, 1);
                onSides += holders > 1;
            }
    }
    std::printf("%d sparse TINs, %lld nodes, %lld on shared sides or corners\n", rounds, static_cast<long long>(nodes),
                static_cast<long long>(onSides));
    EXPECT_GT(onSides, 0);
}

// A point far beyond the raster (an X of -2147483649) in a triangle over the mesh: its
// pixel coordinates are clamped before they become integers.
TEST_F(MeshFromTin, FarPointsAreClampedBeforeTheRaster) {
    for (const double far : {-2147483649.0, 2147483648.0 * 64, -1e300, 1e18}) {
        InitDataModel();
        const int32_t a = AddPoint(0, -10, 1), b = AddPoint(0, 110, 1), c = AddPoint(far, 50, 1);
        SetTin({{a, b, c}});
        SetMesh(-50, 0, 0, 100, 100, 10, 10);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -1, 0, 0), 0);
        int valid = 0;
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) valid += g_meshNodes.Data()[i].valid;
        EXPECT_GT(valid, 0) << far;
    }
}

// Decimal pitches (0.1 to 20 m, up to three decimals) and extents of a whole number of
// pitches, half a pitch more, or a thousandth either side, the mesh turned or not, near 0 and
// 1e6, square and lattice grids, over a plane TIN that covers the area with room: the grid
// has the lines the typed values give, every node in the area (its far sides included) gets
// the plane's elevation, and the lattice file holds every lattice point of the area. The far
// line once went missing wherever the pitches summed past the typed extent in doubles
// (100 x 1.1 is 110.00000000000001). Witness: the area in whole thousandths, as integers,
// and the plane in closed form.
TEST_F(MeshFromTin, DecimalExtentsOfWholePitchesReachTheirLastLines) {
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto folder = FreshFolder("mesh_decimal_extents");
    auto plane = [](double x, double y) { return 50 + 0.01 * x - 0.02 * y; };
    const int32_t cases = testsupport::RandomCaseCount(60);
    int32_t farNodes = 0;
    for (int32_t n = 0; n < cases; ++n) {
        InitDataModel();
        // Pitches and extents in thousandths, read as the dialog reads what is typed.
        auto drawPitch = [&] {
            const int64_t scale = std::array<int64_t, 3>{100, 10, 1}[rng() % 3];
            return scale * (1 + static_cast<int64_t>(rng() % (20000 / scale)));
        };
        const int64_t pl = drawPitch(), pw = drawPitch();
        auto drawExtent = [&](int64_t pitch) {
            const int64_t whole = pitch * (1 + static_cast<int64_t>(rng() % 40));
            switch (rng() % 4) {
                case 0: return whole + pitch / 2;
                case 1: return whole + 1;
                case 2: return whole - 1;
                default: return whole;
            }
        };
        const int64_t lm = drawExtent(pl), wm = drawExtent(pw);
        auto typed = [](int64_t thousandths) {
            char text[32];
            std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(thousandths / 1000),
                          static_cast<long long>(thousandths % 1000));
            return std::strtod(text, nullptr);
        };
        const double o = n % 2 ? 1e6 : 0;
        const double rotation = n % 3 == 0 ? 0 : 360 * unit(rng);
        const int32_t lattice = n % 4 >= 2;
        MakeSquareTin(o - 1500, o - 1500, 3000, plane);
        SetMesh(o, o, rotation, typed(lm), typed(wm), typed(pl), typed(pw));
        SCOPED_TRACE(testing::Message() << "case " << n << " length " << g_meshLength << " width " << g_meshWidth
                                        << " pitches " << g_meshPitchLength << ", " << g_meshPitchWidth << " lattice "
                                        << lattice << " rotation " << rotation);
        // Column i (from 0) stands i pitches along, lattice columns sqrt(3/4) pitches apart;
        // row j j pitches across, half a pitch more in a lattice's odd columns.
        auto columnIn = [&](int64_t i) { return lattice ? 3 * i * i * pl * pl <= 4 * lm * lm : i * pl <= lm; };
        auto rowIn = [&](int64_t i, int64_t j) { return lattice && i % 2 ? (2 * j + 1) * pw <= 2 * wm : j * pw <= wm; };
        int64_t columns = 0;
        while (columnIn(columns)) ++columns;
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -9, 0, lattice), 0);
        ASSERT_EQ(g_meshColumns, columns);
        ASSERT_EQ(g_meshRows, wm / pw + 1);
        int32_t latticePoints = 0;
        for (int32_t r = 1; r <= g_meshRows; ++r)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                const MeshNode& node = Node(c, r);
                const bool in = rowIn(c - 1, r - 1);
                latticePoints += in;
                farNodes += in && (c == g_meshColumns || r == g_meshRows);
                ASSERT_EQ(node.valid, in ? 1 : 0) << "node " << c << "," << r;
                if (in) {
                    EXPECT_NEAR(node.z, plane(node.x, node.y), 0.0005 + 1e-6) << "node " << c << "," << r;
                }
            }
        // Each write costs some 20 ms: the file is written where the last row's pitches sum in
        // doubles past the typed width, and in a few more cases.
        const int64_t lastWhole = wm / pw, lastShifted = (2 * wm / pw - 1) / 2;
        const bool sumsPast = lastWhole * g_meshPitchWidth > g_meshWidth ||
                              (lastShifted >= 0 && lastShifted * g_meshPitchWidth + g_meshPitchWidth / 2 > g_meshWidth);
        if (lattice && (sumsPast || n % 16 == 2)) {
            LatticeOutputSummary summary;
            ASSERT_EQ(WriteTriangularLatticeRnd((folder / "lattice.rnd").string(), kMissingGiven, -9, &summary),
                      kLatticeDone);
            EXPECT_EQ(summary.written, latticePoints);
        }
    }
    EXPECT_GT(farNodes, cases * 3);
}

// A TIN whose border runs through the mesh's far nodes, or a hair (1e-15 to 1e-3 m) beside
// them, near 1e6 with pitches down to a millimetre: a node the TIN holds gets the plane's
// elevation and one it does not is missing. The raster that rejects nodes before the lookup
// once rejected far-side nodes a TIN vertex stood on, its margin a fixed share of a pixel
// while the vertices' frame coordinates round by a share of the coordinates themselves.
// Witness: CGAL's exact orientation for the holding, the plane in long double.
TEST_F(MeshFromTin, NodesOnTheTinsBorderNearAMillionAtMillimetrePitches) {
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    std::mt19937_64 rng(20261214);
    const double pitches[] = {0.001, 0.002, 0.005, 0.01, 0.1, 1};
    const double hairs[] = {0, 0, 0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3};
    auto plane = [](long double x, long double y) {
        return 75.25L + 0.125L * (x - 1000000) - 0.0625L * (y - 1000000);
    };
    const int32_t cases = testsupport::RandomCaseCount(40);
    int32_t heldOnBorder = 0;
    for (int32_t n = 0; n < cases; ++n) {
        InitDataModel();
        const double p = pitches[rng() % std::size(pitches)];
        const int32_t columns = 2 + static_cast<int32_t>(rng() % 11), rows = 2 + static_cast<int32_t>(rng() % 11);
        const double ox = 1000000 + static_cast<double>(rng() % 100000) / 1000;
        const double oy = (n % 2 ? 1000000 : -1000000) + static_cast<double>(rng() % 100000) / 1000;
        // Mostly unturned, so that nodes stand exactly on the TIN's sides.
        const double rotation = n % 4 == 3 ? static_cast<double>(rng() % 360000) / 1000 : 0;
        SetMesh(ox, oy, rotation, (columns - 1) * p, (rows - 1) * p, p, p);
        // The TIN's corners: the mesh's corner nodes as the mesh places them, each moved a
        // hair or not.
        double vx[4], vy[4];
        const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            CurrentMeshFrame().ToMap(corner[k][0] * (columns - 1) * p, corner[k][1] * (rows - 1) * p, &vx[k], &vy[k]);
            // Less than a quarter pitch, so that the two triangles never fold.
            auto hair = [&] {
                const double h = hairs[rng() % std::size(hairs)];
                return std::fabs(h) < p / 4 ? h : 0;
            };
            vx[k] += hair(), vy[k] += hair();
        }
        double x[2] = {vx[0], vx[2]}, y[2] = {vy[0], vy[2]};
        int32_t v[4];
        for (int k = 0; k < 4; ++k) v[k] = AddPoint(vx[k], vy[k], static_cast<double>(plane(vx[k], vy[k])));
        const std::array<int32_t, 3> tris[2] = {{v[0], v[1], v[2]}, {v[0], v[2], v[3]}};
        SetTin({tris[0], tris[1]});
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << n << " origin " << ox << ", " << oy
                                        << " rotation " << rotation << " pitch " << p << " grid " << columns << " x " << rows << " TIN x " << x[0]
                                        << ".." << x[1] << " y " << y[0] << ".." << y[1]);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -9, 0, 0), 0);
        ASSERT_EQ(g_meshColumns, columns);
        ASSERT_EQ(g_meshRows, rows);
        for (int32_t r = 1; r <= rows; ++r)
            for (int32_t c = 1; c <= columns; ++c) {
                const MeshNode& node = Node(c, r);
                const K::Point_2 q(node.x, node.y);
                bool held = false;
                for (const auto& t : tris) {
                    const K::Point_2 a(g_points[t[0]].x, g_points[t[0]].y), b(g_points[t[1]].x, g_points[t[1]].y),
                        s(g_points[t[2]].x, g_points[t[2]].y);
                    const auto o = CGAL::orientation(a, b, s);
                    held = held || (CGAL::orientation(a, b, q) != -o && CGAL::orientation(b, s, q) != -o &&
                                    CGAL::orientation(s, a, q) != -o);
                }
                heldOnBorder += held && (c == columns || r == rows);
                ASSERT_EQ(node.valid, held ? 1 : 0) << "node " << c << "," << r;
                if (held) {
                    EXPECT_NEAR(node.z, static_cast<double>(plane(node.x, node.y)), 0.0005 + 1e-9) << c << "," << r;
                }
            }
    }
    EXPECT_GT(heldOnBorder, cases);
}

// Nodes on the TIN's vertices, whose elevations lie half a thousandth from a thousandth (the
// printed rounding's ties), near 0 and 1e6, turned or not, each cell split either way: a
// node takes its point's elevation as that prints. The plane's value at its second or third
// corner is a rounding off and once printed to the other thousandth. Witness: printf of the
// point's own elevation.
TEST_F(MeshFromTin, NodesOnTinVerticesTakeTheirPointsElevation) {
    std::mt19937_64 rng(20261214);
    const int32_t cases = testsupport::RandomCaseCount(40);
    int32_t ties = 0;
    for (int32_t n = 0; n < cases; ++n) {
        InitDataModel();
        const double o = n % 2 ? 1000000 + static_cast<double>(rng() % 100000) / 1000 : 0;
        const double p = std::array<double, 4>{0.001, 1, 2.5, 20}[rng() % 4];
        const double rotation = n % 3 == 0 ? static_cast<double>(rng() % 360000) / 1000 : 0;
        const int32_t columns = 3 + static_cast<int32_t>(rng() % 6), rows = 3 + static_cast<int32_t>(rng() % 5);
        SetMesh(o, -o, rotation, (columns - 1) * p, (rows - 1) * p, p, p);
        const MeshFrame frame = CurrentMeshFrame();
        std::vector<int32_t> id;
        for (int32_t r = 1; r <= rows; ++r)
            for (int32_t c = 1; c <= columns; ++c) {
                double x, y;
                frame.ToMap((c - 1) * p, (r - 1) * p, &x, &y);
                // Ties of the printed thousandth, and now and then a hair beside one.
                double z = 50 + static_cast<double>(rng() % 100000) / 1000 + 0.0005;
                if (rng() % 4 == 0) z += (rng() % 2 ? 1 : -1) * 1e-9;
                id.push_back(AddPoint(x, y, z));
            }
        std::vector<std::array<int32_t, 3>> tris;
        auto at = [&](int32_t c, int32_t r) { return id[(r - 1) * columns + (c - 1)]; };
        for (int32_t r = 1; r < rows; ++r)
            for (int32_t c = 1; c < columns; ++c) {
                if (rng() % 2) {
                    tris.push_back({at(c, r), at(c + 1, r), at(c + 1, r + 1)});
                    tris.push_back({at(c, r), at(c + 1, r + 1), at(c, r + 1)});
                } else {
                    tris.push_back({at(c, r), at(c + 1, r), at(c, r + 1)});
                    tris.push_back({at(c + 1, r), at(c + 1, r + 1), at(c, r + 1)});
                }
            }
        SetTin(tris);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -9, 0, 0), 0);
        ASSERT_EQ(g_meshColumns, columns);
        ASSERT_EQ(g_meshRows, rows);
        for (int32_t r = 1; r <= rows; ++r)
            for (int32_t c = 1; c <= columns; ++c) {
                const MeshNode& node = Node(c, r);
                const RandomPoint& v = g_points[at(c, r)];
                if (node.x != v.x || node.y != v.y) continue;  // a turned frame may place it a rounding off
                ASSERT_EQ(node.valid, 1) << c << "," << r;
                char want[64], got[64];
                std::snprintf(want, sizeof want, "%.3f", v.z);
                std::snprintf(got, sizeof got, "%.3f", node.z);
                ++ties;
                EXPECT_STREQ(got, want) << "case " << n << " node " << c << "," << r << " point z "
                                        << std::setprecision(17) << v.z;
            }
    }
    EXPECT_GT(ties, cases * 5);
}

// A bridge deck merged as hole triangles over a ground TIN near 1e6, reaching past it on
// both sides: where the ground holds a node the node has the ground's height, the deck's
// only beyond the ground, none past both. Witness: the two planes and the two plan shapes.
TEST_F(MeshFromTin, AHoleOverTheGroundGivesNoNodeTheHoleHeight) {
    constexpr double kO = 1e6;
    auto ground = [](double x, double y) { return 10 + 0.01 * (x - kO) - 0.02 * (y - kO); };
    auto deck = [](double x, double) { return 50 + 0.001 * (x - kO); };
    auto expected = [&](double x, double y, double* z) {
        if (x >= kO && x <= kO + 100 && y >= kO && y <= kO + 100) return *z = ground(x, y), true;
        if (x >= kO + 20 && x <= kO + 80 && y >= kO - 20 && y <= kO + 120) return *z = deck(x, y), true;
        return false;
    };
    struct Case {
        double rotation;
        int32_t lattice;
    } const cases[] = {{0, 0}, {0, 1}, {30, 0}, {90, 1}};
    for (const Case& k : cases) {
        InitDataModel();
        const double gx[4] = {kO, kO + 100, kO + 100, kO}, gy[4] = {kO, kO, kO + 100, kO + 100};
        const double dx[4] = {kO + 20, kO + 80, kO + 80, kO + 20}, dy[4] = {kO - 20, kO - 20, kO + 120, kO + 120};
        int32_t g[4], d[4];
        for (int i = 0; i < 4; ++i) g[i] = AddPoint(gx[i], gy[i], ground(gx[i], gy[i]));
        for (int i = 0; i < 4; ++i) d[i] = AddPoint(dx[i], dy[i], deck(dx[i], dy[i]));
        SetTin({{g[0], g[1], g[2]}, {g[0], g[2], g[3]}, {-d[0], d[1], d[2]}, {-d[0], d[2], d[3]}});
        const double turn = k.rotation * M_PI / 180;
        // Turned about the ground's middle so that the mesh covers the deck's ends too.
        const double cx = kO + 50, cy = kO + 50, r = 90;
        SetMesh(cx - r * (std::cos(turn) + std::sin(turn)), cy - r * (std::cos(turn) - std::sin(turn)), k.rotation,
                2 * r, 2 * r, 5, 5);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -9, 0, k.lattice), 0);
        int32_t onGround = 0, onDeck = 0;
        for (int32_t row = 1; row <= g_meshRows; ++row)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                const MeshNode& n = Node(c, row);
                if (n.x == 0 && n.y == 0) continue;  // a shifted column's node past the width
                double z = 0;
                const bool covered = expected(n.x, n.y, &z);
                std::ostringstream where;
                where << std::setprecision(17) << "turn " << k.rotation << " lattice " << k.lattice << " node " << c
                      << "," << row << " at " << n.x << ", " << n.y;
                EXPECT_EQ(n.valid, covered ? 1 : 0) << where.str();
                if (covered && n.valid) {
                    EXPECT_NEAR(n.z, z, 0.0005 + 1e-9) << where.str();
                    (z < 40 ? onGround : onDeck) += 1;
                }
            }
        EXPECT_GT(onGround, 100);
        EXPECT_GT(onDeck, 10);
    }
    // The plain lookup on the ground's and the deck's sides and a hair to either side, the
    // deck's records now ahead of the ground's (as after a partial recalculation of the ground).
    InitDataModel();
    {
        int32_t g[4], d[4];
        d[0] = AddPoint(kO + 20, kO - 20, deck(kO + 20, 0));
        d[1] = AddPoint(kO + 80, kO - 20, deck(kO + 80, 0));
        d[2] = AddPoint(kO + 80, kO + 120, deck(kO + 80, 0));
        d[3] = AddPoint(kO + 20, kO + 120, deck(kO + 20, 0));
        const double gx[4] = {kO, kO + 100, kO + 100, kO}, gy[4] = {kO, kO, kO + 100, kO + 100};
        for (int i = 0; i < 4; ++i) g[i] = AddPoint(gx[i], gy[i], ground(gx[i], gy[i]));
        SetTin({{-d[0], d[1], d[2]}, {-d[0], d[2], d[3]}, {g[0], g[1], g[2]}, {g[0], g[2], g[3]}});
    }
    for (double off : testsupport::HairOffsets())
        for (double along : {0.0, 10.0, 20.0, 50.0, 80.0, 100.0}) {
            const std::pair<double, double> places[] = {
                {kO + 20 + off, kO + along}, {kO + 80 + off, kO + along}, {kO + along, kO + off},
                {kO + along, kO + 100 + off}, {kO + 50 + off, kO - 20 + along / 10}};
            for (const auto& [x, y] : places) {
                double want = 0, z = -999;
                const bool covered = expected(x, y, &want);
                const int32_t record = FindTinElevation(x, y, &z);
                EXPECT_EQ(record != 0, covered) << std::setprecision(17) << x << ", " << y;
                if (covered && record != 0) {
                    EXPECT_NEAR(z, want, 1e-9) << std::setprecision(17) << x << ", " << y;
                }
            }
        }
}
