#include "model/holes.h"

#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

#include "hole_test_support.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "tin_consistency_support.h"
#include "tin_cgal_support.h"
#include "model/hole_commands.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "platform/message_box.h"

using namespace holetest;

namespace {

class HolesTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        SetLongLoopPollInterval(0);
    }
    void TearDown() override {
        SetLongLoopPollInterval(100);
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

// An L-shaped hole (concave) and a rectangle, both away from the outline.
const std::vector<std::pair<int32_t, int32_t>> kLShape = {{2, 2}, {6, 2}, {6, 4}, {4, 4}, {4, 7}, {2, 7}};
const std::vector<std::pair<int32_t, int32_t>> kRectangle = {{8, 2}, {10, 2}, {10, 5}, {8, 5}};

void ExpectAlongTinEdges(const std::vector<int32_t>& ring) {
    for (size_t i = 0; i < ring.size(); ++i)
        ASSERT_TRUE(IsTinEdge(ring[i], ring[(i + 1) % ring.size()])) << "ring side " << i;
}

// The records are those of a TIN made of exactly these faces: each line of a face has one
// record, whose search apex makes one of the line's faces and whose back apex makes the
// other, or is the no-apex mark where the line has one face.
void ExpectRecordsOfFaces(const std::set<Triangle>& faces, const std::string& what) {
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> apexes;
    for (const Triangle& t : faces)
        for (int k = 0; k < 3; ++k) apexes[Edge(t[k], t[(k + 1) % 3])].push_back(t[(k + 2) % 3]);
    std::map<std::pair<int32_t, int32_t>, int32_t> records;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const auto line = Edge(r.a, r.b);
        ++records[line];
        const auto it = apexes.find(line);
        if (it == apexes.end()) {
            ADD_FAILURE() << what << ": record " << i << " of no face";
            continue;
        }
        const std::vector<int32_t>& sides = it->second;
        const bool searchOk = std::count(sides.begin(), sides.end(), r.apexSearch) == 1;
        const bool backOk = sides.size() == 1
                                ? r.apexBack == kNoApex
                                : std::count(sides.begin(), sides.end(), r.apexBack) == 1 && r.apexBack != r.apexSearch;
        EXPECT_TRUE(searchOk && backOk) << what << ": record " << i << " " << r.a << "-" << r.b << " search "
                                        << r.apexSearch << " back " << r.apexBack;
    }
    for (const auto& [line, sides] : apexes)
        EXPECT_EQ(records[line], 1) << what << ": line " << line.first << "-" << line.second;
}

}  // namespace

TEST_F(HolesTest, SurfaceKindOfATriangleFollowsItsVerticesNames) {
    struct Case {
        const char* a;
        const char* b;
        const char* s;
        int32_t want;
    };
    const Case cases[] = {
        {"_F1", "_F2", "_F3", kTrianglePlan},      {"_F1", "_F2", "_N3", kTriangleSlope},
        {"_H1", "_H2", "P3", kTriangleCurrent},    {"_C1", "_H2", "_W3", kTrianglePlan},
        {"_H1", "_W2", "_N3", kTriangleBuilding},  {"_W1", "_N2", "_F3", kTriangleWater},
        {"_N1", "_N2", "_N3", kTriangleSlope},     {"_X1", "_N2", "_N3", kTriangleCurrent},
        {"C1", "_C2", "_C3", kTriangleCurrent},    {"_", "_N2", "_N3", kTriangleCurrent},
    };
    // One triangle per case, its record registered only when its kind's switch is on.
    for (const Case& c : cases) {
        InitDataModel();
        const int32_t a = AddPoint(0, 0), b = AddPoint(0, 10), s = AddPoint(10, 0);
        std::strcpy(WritePoints()[a].name, c.a);
        std::strcpy(WritePoints()[b].name, c.b);
        std::strcpy(WritePoints()[s].name, c.s);
        EXPECT_EQ(TriangleSurfaceOf(SurfaceClassOfName(c.a), SurfaceClassOfName(c.b),
                                    SurfaceClassOfName(c.s)),
                  c.want)
            << c.a << " " << c.b << " " << c.s;
        g_tinEdgeCount = 1;
        WriteTinEdges()[1] = TinEdge{a, b, kNoApex, s, 0};
        SetTinEndRecord();
        const int32_t kinds[] = {kTriangleCurrent, kTrianglePlan, kTriangleSlope, kTriangleWater,
                                 kTriangleBuilding};
        for (int32_t k : kinds) {
            MarkHoleTriangles(k == kTriangleCurrent, k == kTrianglePlan, k == kTriangleSlope,
                              k == kTriangleWater, k == kTriangleBuilding, 1);
            EXPECT_EQ(g_tinEdges[1].a < 0, k == c.want) << c.a << " " << c.b << " " << c.s << " switch " << k;
            EXPECT_EQ(g_tinEdges[1].apexBack, kNoApex);
            MarkHoleTriangles(1, 1, 1, 1, 1, 0);
        }
    }
}

TEST_F(HolesTest, RegisterThenReleaseAndInvertTwiceRestoreEveryRecord) {
    BuildLatticeTin(8, 10.0, 1.5, 3);
    const char* prefixes[] = {"_C", "_F", "_N", "_W", "_H", "P"};
    for (int32_t p = 1; p <= g_pointCount; ++p) std::snprintf(WritePoints()[p].name, 12, "%s%d", prefixes[p % 6], p % 1000);
    const std::vector<TinEdge> before = RecordsCopy();
    int32_t border = 0;
    for (const TinEdge& r : before) border += r.apexBack == kNoApex;
    ASSERT_GT(border, 0);

    MarkHoleTriangles(1, 1, 1, 1, 1, 1);
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        EXPECT_TRUE(r.a < 0 && r.b < 0 && r.apexSearch < 0) << i;
        EXPECT_TRUE(r.apexBack < 0) << i;  // the no-apex mark is negative as it stands
        EXPECT_EQ(r.apexBack == kNoApex, before[i - 1].apexBack == kNoApex) << i;
    }
    MarkHoleTriangles(1, 1, 1, 1, 1, 0);
    EXPECT_TRUE(SameBytes(before));

    // Some kinds only, twice over: registering is idempotent and releasing undoes it.
    MarkHoleTriangles(0, 1, 0, 1, 0, 1);
    MarkHoleTriangles(0, 1, 0, 1, 0, 1);
    EXPECT_FALSE(SameBytes(before));
    MarkHoleTriangles(0, 1, 0, 1, 0, 0);
    EXPECT_TRUE(SameBytes(before));

    for (int32_t inverted : {0, 1}) {
        MarkHoleTriangles(0, 0, 1, 0, 0, 1);
        const std::vector<TinEdge> marked = RecordsCopy();
        g_holesInverted = inverted;
        InvertHoleMarks();
        EXPECT_EQ(g_holesInverted, 1 - inverted);
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
            EXPECT_EQ(g_tinEdges[i].a, -marked[i - 1].a);
        InvertHoleMarks();
        EXPECT_EQ(g_holesInverted, inverted);
        EXPECT_TRUE(SameBytes(marked));
        ReleaseAllHoleMarks();
        EXPECT_EQ(g_holesInverted, 0);
        EXPECT_TRUE(SameBytes(before));
    }
}

TEST_F(HolesTest, PolygonKindsMatchTheConstrainedDelaunayTriangulationWithHoleConstraints) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        for (int32_t kind : {kHoleAreaVolume, kHoleCutTin}) {
            InitDataModel();
            const Lattice l = BuildLatticeTin(13, 10.0, 1.5, seed);
            const std::vector<int32_t> lShape = l.Path(kLShape), rectangle = l.Path(kRectangle);
            ExpectAlongTinEdges(lShape);
            ExpectAlongTinEdges(rectangle);
            const std::set<Triangle> all = Triangles(false, true);
            const int32_t records = g_tinEdgeCount;

            for (const auto* ring : {&lShape, &rectangle}) {
                ApplyHolePolygon(kind, SetPickPolygon(*ring));
                ClearPicks();
            }
            const std::set<Triangle> expected = CgalFacesOutsideHoles({lShape, rectangle});
            if (kind == kHoleAreaVolume) {
                EXPECT_EQ(g_tinEdgeCount, records);
                EXPECT_EQ(Triangles(false, false), expected) << "seed " << seed;
                // Every triangle is either a hole or not, and none went missing.
                std::set<Triangle> both = Triangles(false, false);
                for (const Triangle& t : Triangles(true, false)) EXPECT_TRUE(both.insert(t).second);
                EXPECT_EQ(both, all);
            } else {
                EXPECT_LT(g_tinEdgeCount, records);
                EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
                EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].apexSearch, -1);
                EXPECT_EQ(Triangles(false, true), expected) << "seed " << seed;
                ExpectRecordsOfFaces(expected, "seed " + std::to_string(seed));
            }
        }
    }
}

TEST_F(HolesTest, EdgeKindTakesTheLinesInOrOnTheConcavePolygonAndHolesTheTrianglesInside) {
    // The lines whose midpoint is in or on the polygon are taken (flag 0x10 on the first
    // point); the hole form goes to exactly the triangles all of whose lines are taken,
    // whichever way the records on the polygon face, so no triangle is half a hole.
    using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
    int32_t chordsOutside = 0, facingOut = 0;
    for (uint32_t seed : {4u, 5u, 6u, 7u, 8u, 9u}) {
        InitDataModel();
        const Lattice l = BuildLatticeTin(13, 10.0, 1.5, seed);
        const std::vector<int32_t> lShape = l.Path(kLShape);
        ExpectAlongTinEdges(lShape);
        std::vector<Exact::Point_2> polygon;
        for (int32_t p : lShape) polygon.emplace_back(g_points[p].y, g_points[p].x);
        auto inOrOn = [&](const Exact::Point_2& q) {
            return CGAL::bounded_side_2(polygon.begin(), polygon.end(), q, Exact()) != CGAL::ON_UNBOUNDED_SIDE;
        };
        auto at = [](int32_t p) { return Exact::Point_2(g_points[p].y, g_points[p].x); };
        std::set<std::pair<int32_t, int32_t>> lines;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            const bool in = inOrOn(CGAL::midpoint(at(r.a), at(r.b)));
            if (in) lines.insert(Edge(r.a, r.b));
            const bool bothOnRing = std::count(lShape.begin(), lShape.end(), r.a) &&
                                    std::count(lShape.begin(), lShape.end(), r.b);
            chordsOutside += bothOnRing && !in;
            facingOut += bothOnRing && in && !inOrOn(CGAL::centroid(at(r.a), at(r.b), at(r.apexSearch)));
        }
        std::set<Triangle> inside;
        for (const Triangle& t : Triangles(false, true))
            if (inOrOn(CGAL::centroid(at(t[0]), at(t[1]), at(t[2])))) inside.insert(t);

        const std::vector<TinEdge> before = RecordsCopy();
        MarkEdgePointsInPolygon(SetPickPolygon(lShape), 0);
        const tincheck::Report after = tincheck::CheckTinRecords();
        ASSERT_TRUE(after.Ok()) << "seed " << seed << "\n" << after.Text();
        EXPECT_EQ(after.holes, inside) << "seed " << seed;
        for (const Triangle& t : after.holes)
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(lines.count(Edge(t[k], t[(k + 1) % 3])));
        // The verdict stays on the record's first point.
        const TinEdge& last = g_tinEdges[g_tinEdgeCount];
        EXPECT_EQ((g_points[std::abs(last.a)].flags & kPointFlagRectSelected) != 0,
                  lines.count(Edge(std::abs(last.a), std::abs(last.b))) != 0);

        // Releasing by the same polygon gives every record back.
        MarkEdgePointsInPolygon(SetPickPolygon(lShape), 1);
        EXPECT_TRUE(SameBytes(before)) << "seed " << seed;
    }
    // Some notch holds a line between two polygon vertices that runs outside the polygon,
    // and some record on the polygon faces the triangle outside.
    EXPECT_GT(chordsOutside, 0);
    EXPECT_GT(facingOut, 0);
}

TEST_F(HolesTest, EdgeKindOnRandomPatchesHolesExactlyThePatchWhicheverWayItsBorderFaces) {
    // Random TINs, random disc-shaped patches of triangles with the records on their border
    // turned at random where the TIN stays whole: the hole set grows by the patch, and
    // releasing by the same ring gives it back.
    std::mt19937_64 rng(57031);
    const int32_t count = testsupport::RandomCaseCount(12);
    int32_t facingOut = 0;
    for (int32_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        InitDataModel();
        BuildLatticeTin(12, 10.0, 3.5, static_cast<uint32_t>(rng()));
        auto inner = [](int32_t p) { return std::abs(g_points[p].x - 1055.0) < 42 && std::abs(g_points[p].y - 2055.0) < 42; };
        std::set<Triangle> earlier;
        if (k % 2) RandomPatchRing(rng, 1 + rng() % 6, inner, &earlier);
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            TinEdge& r = WriteTinEdges()[i];
            if (!earlier.count(SortedTriangle(r.a, r.b, r.apexSearch))) continue;
            for (int32_t* v : {&r.a, &r.b, &r.apexBack, &r.apexSearch})
                if (*v != kNoApex) *v = -std::abs(*v);
        }
        std::set<Triangle> patch;
        const std::vector<int32_t> ring = RandomPatchRing(rng, 1 + rng() % 40, inner, &patch);
        std::set<std::pair<int32_t, int32_t>> border;
        for (size_t i = 0; i < ring.size(); ++i) border.insert(Edge(ring[i], ring[(i + 1) % ring.size()]));
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            TinEdge& r = WriteTinEdges()[i];
            if (!border.count(Edge(std::abs(r.a), std::abs(r.b))) || r.apexBack == kNoApex || rng() % 2) continue;
            const TinEdge was = r;
            r = TinEdge{was.b, was.a, was.apexSearch, was.apexBack, 0};
            // A turned record carries the form of the triangle it now faces.
            const bool hole = earlier.count(SortedTriangle(r.a, r.b, r.apexSearch)) != 0;
            for (int32_t* v : {&r.a, &r.b, &r.apexBack, &r.apexSearch})
                if (*v != kNoApex) *v = hole ? -std::abs(*v) : std::abs(*v);
            if (!tincheck::CheckTinRecords().Ok()) r = was;
        }
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            facingOut += border.count(Edge(std::abs(r.a), std::abs(r.b))) &&
                         !patch.count(SortedTriangle(r.a, r.b, r.apexSearch));
        }
        const tincheck::Report before = tincheck::CheckTinRecords();
        ASSERT_TRUE(before.Ok()) << before.Text();
        ASSERT_EQ(before.holes, earlier);

        MarkEdgePointsInPolygon(SetPickPolygon(ring), 0);
        const tincheck::Report registered = tincheck::CheckTinRecords();
        ASSERT_TRUE(registered.Ok()) << registered.Text();
        std::set<Triangle> want = earlier;
        want.insert(patch.begin(), patch.end());
        EXPECT_EQ(registered.holes, want);

        MarkEdgePointsInPolygon(SetPickPolygon(ring), 1);
        const tincheck::Report released = tincheck::CheckTinRecords();
        ASSERT_TRUE(released.Ok()) << released.Text();
        want.clear();
        std::set_difference(earlier.begin(), earlier.end(), patch.begin(), patch.end(), std::inserter(want, want.end()));
        EXPECT_EQ(released.holes, want);
    }
    EXPECT_GT(facingOut, 0);
    std::printf("%d random patches ran\n", count);
}

TEST_F(HolesTest, PolygonsOfFewerThanThreeVerticesChangeNothing) {
    const Lattice l = BuildLatticeTin(6, 10.0, 1.0, 9);
    const std::vector<TinEdge> before = RecordsCopy();
    const std::vector<int32_t> triangle = {l.At(2, 2), l.At(2, 3), l.At(3, 3)};
    for (int32_t kind : {kHoleContour, kHoleAreaVolume, kHoleCutTin}) {
        SetPickPolygon({l.At(2, 2), l.At(2, 3)});
        ApplyHolePolygon(kind, 2);
        EXPECT_TRUE(SameBytes(before)) << kind;
    }
    // Three vertices are a polygon for all three routines.
    ASSERT_TRUE(IsTinEdge(triangle[0], triangle[1]) && IsTinEdge(triangle[1], triangle[2]));
    if (IsTinEdge(triangle[0], triangle[2])) {
        ApplyHolePolygon(kHoleAreaVolume, SetPickPolygon(triangle));
        EXPECT_EQ(Triangles(true, false), std::set<Triangle>{SortedTriangle(triangle[0], triangle[1], triangle[2])});
    }
}

TEST_F(HolesTest, TheRectangleMarksRegisterReleaseAndTraceTheirBoundary) {
    const Lattice l = BuildLatticeTin(10, 10.0, 1.5, 11);
    const std::vector<TinEdge> before = RecordsCopy();
    // The points of a 4 x 3 block of the lattice carry bit 0x10.
    std::set<int32_t> block;
    for (int32_t r = 3; r <= 5; ++r)
        for (int32_t c = 2; c <= 5; ++c) {
            block.insert(l.At(r, c));
            WritePoints()[l.At(r, c)].flags |= kPointFlagRectSelected;
        }
    int32_t inside = 0;
    for (const TinEdge& r : before) inside += block.count(r.a) && block.count(r.b);
    EXPECT_EQ(SetHoleSignOfMarkedEdges(0), inside);
    EXPECT_EQ(SetHoleSignOfMarkedEdges(1), 0);
    EXPECT_TRUE(SameBytes(before));

    EXPECT_EQ(SetHoleSignOfMarkedEdges(2), inside);
    // The ring of the block's border points, closed, each with bit 0x02.
    const std::vector<int32_t> border = l.Path({{2, 3}, {5, 3}, {5, 5}, {2, 5}});
    const int32_t n = g_pickList2.Count();
    ASSERT_EQ(n, static_cast<int32_t>(border.size()));
    EXPECT_EQ(g_pickList2[n + 1], g_pickList2[1]);
    EXPECT_EQ(std::set<int32_t>(g_pickList2.Data() + 1, g_pickList2.Data() + 1 + n),
              std::set<int32_t>(border.begin(), border.end()));
    for (int32_t k = 1; k <= n; ++k) {
        EXPECT_TRUE(g_points[g_pickList2[k]].flags & kPointFlagPickList2);
        EXPECT_TRUE(IsTinEdge(g_pickList2[k], g_pickList2[k + 1]));
    }
}

// The rectangle tool marks points with flag bit 0x10; registering and releasing by those
// marks change exactly the triangles whose three corners are marked, whatever was a hole
// before; the records of the other triangles stay as they were, marks and all.
TEST_F(HolesTest, RectangleMarksChangeTheTrianglesWhollyInsideTheSelection) {
    const int32_t cases = testsupport::RandomCaseCount(12);
    for (int32_t k = 0; k < cases; ++k) {
        ReleaseDataModel();
        InitDataModel();
        std::mt19937_64 rng(500 + k);
        const double jitter = k % 3 == 0 ? 0.0 : 1.5;
        const double at = k % 2 ? 1e6 : 1000.0;
        const Lattice l = BuildLatticeTin(8, 10.0, jitter, 500 + k, at, at + 7.0);
        // Holes there before: a patch by polygon, which the selection may cross.
        if (rng() % 2) {
            const int32_t n = SetPickPolygon(l.Path({{1, 1}, {4, 1}, {4, 4}, {1, 4}}));
            MarkTrianglePointsInPolygon(n, 0);
        }
        // Marks of the ridge and valley correction and of the watershed search on ground.
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            TinEdge& r = WriteTinEdges()[i];
            if (IsHoleRecord(r) || rng() % 4) continue;
            r.a = -r.a;
            r.b = -r.b;
        }
        const auto start = tincheck::CheckTinRecords();
        ASSERT_TRUE(start.Ok()) << start.Text();
        const std::vector<TinEdge> before = RecordsCopy();
        const int32_t r0 = rng() % 5, c0 = rng() % 5, r1 = r0 + 1 + rng() % (7 - r0), c1 = c0 + 1 + rng() % (7 - c0);
        std::set<int32_t> selected;
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) selected.insert(l.At(r, c));
        // The polygon routines leave the flag as their work mark; the selection sets it anew.
        for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].flags &= static_cast<uint8_t>(~kPointFlagRectSelected);
        for (int32_t p : selected) WritePoints()[p].flags |= kPointFlagRectSelected;
        std::set<tincheck::Triangle> inside;
        for (const auto& t : start.triangles)
            if (selected.count(t[0]) && selected.count(t[1]) && selected.count(t[2])) inside.insert(t);
        for (int32_t mode : {0, 1}) {
            SetHoleSignOfMarkedEdges(mode);
            const auto rep = tincheck::CheckTinRecords();
            EXPECT_TRUE(rep.Ok()) << "case " << k << " mode " << mode << "\n" << rep.Text();
            std::set<tincheck::Triangle> want = start.holes;
            for (const auto& t : inside) {
                if (mode == 0)
                    want.insert(t);
                else
                    want.erase(t);
            }
            EXPECT_EQ(rep.holes, want) << "case " << k << " mode " << mode;
        }
        // Registered and released: the records of the triangles outside the selection as they were.
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            if (inside.count(SortedTriangle(r.a, r.b, r.apexSearch))) continue;
            EXPECT_EQ(std::memcmp(&r, &before[i - 1], sizeof r), 0) << "case " << k << " record " << i;
        }
    }
}

TEST_F(HolesTest, ReleaseAllAndInvertAskFirstAndNeedATin) {
    // No TIN: a message and nothing else.
    AddPoint(0, 0);
    g_holesInverted = 1;
    ReleaseAllHoles();
    InvertHoles();
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網が計算されていません");
    EXPECT_EQ(g_holesInverted, 1);

    InitDataModel();
    BuildLatticeTin(5, 10.0, 1.0, 2);
    MarkHoleTriangles(1, 0, 0, 0, 0, 1);
    const std::vector<TinEdge> marked = RecordsCopy();
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdCancel);
    InvertHoles();
    EXPECT_TRUE(SameBytes(marked));
    EXPECT_EQ(RecordedMessages().back().text, "中抜領域とそれ以外の領域を\n反転します。よろしいですか？");
    InvertHoles();  // OK by default
    EXPECT_EQ(g_holesInverted, 1);
    EXPECT_GT(g_tinEdges[1].a, 0);
    ReleaseAllHoles();
    EXPECT_EQ(RecordedMessages().back().text, "中抜を全て解除します。\nよろしいですか？");
    EXPECT_EQ(g_holesInverted, 0);
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) EXPECT_GT(g_tinEdges[i].a, 0);
}

// 中抜解除 and 中抜反転 change what the .TRI keeps: answered OK, the data count as changed
// (closing asks to save them); cancelled, they do not.
TEST_F(HolesTest, ReleaseAllAndInvertAreChangesToSave) {
    const struct {
        const char* what;
        void (*command)();
        int answer;
    } cases[] = {
        {"release, OK", ReleaseAllHoles, msg::kIdOk},
        {"release, cancel", ReleaseAllHoles, msg::kIdCancel},
        {"invert, OK", InvertHoles, msg::kIdOk},
        {"invert, cancel", InvertHoles, msg::kIdCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        BuildLatticeTin(5, 10.0, 1.0, 2);
        MarkHoleTriangles(1, 0, 0, 0, 0, 1);
        g_dataChanged = 0;
        const std::vector<TinEdge> marked = RecordsCopy();
        QueueMessageAnswer(c.answer);
        c.command();
        EXPECT_EQ(!SameBytes(marked), c.answer == msg::kIdOk);
        EXPECT_EQ(g_dataChanged != 0, c.answer == msg::kIdOk);
    }
}

TEST_F(HolesTest, CuttingTheTinOpenOverHoleMarksRemovesEverythingInside) {
    // 三角網削除（トンネル開口部） over holes registered before (by the tool, or by a hole
    // file read without 中抜解除 first): the kept records are those of CGAL's triangulation
    // outside the cut, and the holes outside the cut stay holes, no more.
    struct Case {
        const char* what;
        int32_t earlierKind;
        int32_t grow;  // the earlier hole's ring: the cut's, grown by this many cells
    };
    const Case cases[] = {
        {"area hole on the same ring", kHoleAreaVolume, 0},
        {"contour hole on the same ring", kHoleContour, 0},
        {"area hole around the cut", kHoleAreaVolume, 1},
    };
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int32_t> low(2, 6), span(2, 4);
    for (const Case& c : cases) {
        for (int32_t k = 0; k < 20; ++k) {
            InitDataModel();
            const Lattice l = BuildLatticeTin(13, 10.0, 1.5, 100 + k);
            const int32_t c0 = low(rng), r0 = low(rng), c1 = c0 + span(rng), r1 = r0 + span(rng);
            const std::vector<int32_t> cut = l.Path({{c0, r0}, {c1, r0}, {c1, r1}, {c0, r1}});
            const std::vector<int32_t> earlier =
                l.Path({{c0 - c.grow, r0 - c.grow}, {c1 + c.grow, r0 - c.grow}, {c1 + c.grow, r1 + c.grow},
                        {c0 - c.grow, r1 + c.grow}});
            ExpectAlongTinEdges(cut);
            ExpectAlongTinEdges(earlier);
            ApplyHolePolygon(c.earlierKind, SetPickPolygon(earlier));
            ClearPicks();
            ApplyHolePolygon(kHoleCutTin, SetPickPolygon(cut));

            const std::set<Triangle> kept = CgalFacesOutsideHoles({cut});
            const std::string what = std::string(c.what) + ", ring " + std::to_string(k);
            if (c.earlierKind == kHoleAreaVolume) {
                // The triangles between the two rings, which are holes still.
                std::set<Triangle> holes;
                const std::set<Triangle> outsideEarlier = CgalFacesOutsideHoles({earlier});
                for (const Triangle& t : kept)
                    if (!outsideEarlier.count(t)) holes.insert(t);
                EXPECT_EQ(Triangles(true, false), holes) << what;
                for (const Triangle& t : Triangles(false, false)) EXPECT_FALSE(holes.count(t)) << what;
            }
            ReleaseAllHoleMarks();
            ExpectRecordsOfFaces(kept, what);
            EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1) << what;
        }
    }
}

// Holes that touch one another at a corner, lie along the outline's sides or in its corner,
// or cross the whole TIN, registered by every polygon kind: the hole triangles are exactly
// those whose centroid lies in some hole by CGAL's exact test, and the TIN stays whole.
TEST_F(HolesTest, HolesTouchingEachOtherAndTheOutlineTakeExactlyTheTrianglesInside) {
    using Rect = std::vector<std::pair<int32_t, int32_t>>;
    auto rect = [](int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
        return Rect{{c0, r0}, {c1, r0}, {c1, r1}, {c0, r1}};
    };
    struct Case {
        const char* what;
        std::vector<Rect> holes;
    };
    const int32_t n = 10;
    const Case cases[] = {
        {"two holes touching at a corner", {rect(2, 2, 5, 5), rect(5, 5, 8, 8)}},
        {"a hole along an outline side", {rect(0, 3, 3, 6)}},
        {"a hole in the outline's corner", {rect(0, 0, 3, 3)}},
        {"a hole across the whole TIN", {rect(0, 4, n - 1, 6)}},
        {"holes in opposite corners touching a third at its corners",
         {rect(0, 0, 3, 3), rect(3, 3, 6, 6), rect(6, 6, n - 1, n - 1)}},
    };
    const Lattice l = BuildLatticeTin(n, 10.0, 1.5, 11);
    const std::vector<TinEdge> built = RecordsCopy();
    for (const Case& c : cases) {
        for (int32_t kind : {kHoleContour, kHoleAreaVolume, kHoleCutTin}) {
            SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(kind));
            g_tinEdgeCount = static_cast<int32_t>(built.size());
            std::copy(built.begin(), built.end(), WriteTinEdges().Data() + 1);
            SetTinEndRecord();
            std::vector<std::vector<Point>> polygons;
            std::vector<std::vector<int32_t>> rings;
            for (const Rect& r : c.holes) {
                rings.push_back(l.Path(r));
                ExpectAlongTinEdges(rings.back());
                std::vector<Point> poly;
                for (int32_t p : rings.back()) poly.push_back(MapPoint(p));
                polygons.push_back(poly);
            }
            const std::set<Triangle> all = Triangles(false, true);
            std::set<Triangle> ground, holes;
            for (const Triangle& t : all) {
                const Point centroid = CGAL::centroid(MapPoint(t[0]), MapPoint(t[1]), MapPoint(t[2]));
                bool in = false;
                for (const auto& poly : polygons)
                    in = in || CGAL::bounded_side_2(poly.begin(), poly.end(), centroid, Kernel()) ==
                                   CGAL::ON_BOUNDED_SIDE;
                (in ? holes : ground).insert(t);
            }
            ASSERT_FALSE(holes.empty());
            for (const auto& ring : rings) {
                ApplyHolePolygon(kind, SetPickPolygon(ring));
                ClearPicks();
            }
            const tincheck::Report report = tincheck::CheckTinRecords();
            EXPECT_TRUE(report.Ok()) << report.Text();
            if (kind == kHoleCutTin) {
                EXPECT_EQ(Triangles(false, true), ground);
                EXPECT_TRUE(Triangles(true, true).empty());
            } else {
                EXPECT_EQ(report.holes, holes);
                EXPECT_EQ(report.triangles, all);
            }
        }
    }
}

// A ring that runs round a triangle and back past a twin of its first corner, a hair to a
// micrometre away: all three lines of the triangle lie on the ring, yet it winds round the
// triangle once each way, or twice one way. Near 0 and near 1e6, both polygon kinds that
// mark, registered over ground and released out of a TIN all holes, the ring each way
// round. Witness: the winding number of each triangle's centroid, exactly; a triangle whose
// centroid lies within the tolerance of the ring may go either way.
TEST_F(HolesTest, ARingRunningBackAlongItselfPastTwinsTakesWhatItWindsRound) {
    using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
    struct Case {
        const char* what;
        bool sameWay;  // the loop round the triangle turns as the ring does: it winds twice
    };
    const Case cases[] = {{"a loop turned against the ring", false},
                          {"a loop turned with the ring", true}};
    // Under the sanitizers the raster of each marking is slow: the widest gap alone.
    const std::vector<double> gaps =
        testsupport::UnderSanitizers() ? std::vector<double>{9e-7} : std::vector<double>{1e-11, 1e-8, 9e-7};
    for (double gap : gaps) {
        for (double origin : {0.0, 1e6 + 0.375}) {
            InitDataModel();
            const int32_t p1 = AddPoint(origin - 4, origin - 5),
                          p2 = AddPoint(origin + 14, origin - 5);
            const int32_t p3 = AddPoint(origin + 14, origin + 8),
                          p4 = AddPoint(origin - 4, origin + 8);
            const int32_t a = AddPoint(origin, origin), b = AddPoint(origin + 10, origin);
            const int32_t t = AddPoint(origin + 5, origin + 4);
            const int32_t twin =
                AddPoint(origin - gap / std::sqrt(2.0), origin - gap / std::sqrt(2.0));
            SetOutline({p1, p2, p3, p4});
            BuildTinInOutline();
            const std::vector<TinEdge> built = RecordsCopy();
            const std::set<Triangle> all = Triangles(false, true);
            const Triangle loop = SortedTriangle(a, b, t), loopOfTwin = SortedTriangle(twin, b, t);
            ASSERT_TRUE(all.count(loop) || all.count(loopOfTwin));
            for (const Case& c : cases) {
                std::vector<int32_t> ring = {twin, p1, p2, p3, p4, a};
                if (c.sameWay)
                    ring.insert(ring.end(), {b, t});
                else
                    ring.insert(ring.end(), {t, b});
                for (size_t i = 0; i < ring.size(); ++i) {
                    if (ring[i] != twin && ring[(i + 1) % ring.size()] != twin) {
                        ASSERT_TRUE(IsTinEdge(ring[i], ring[(i + 1) % ring.size()]))
                            << "ring side " << i;
                    }
                }
                std::vector<Exact::Point_2> poly;
                for (int32_t p : ring) poly.emplace_back(g_points[p].x, g_points[p].y);
                std::set<Triangle> inside, band;
                for (const Triangle& tr : all) {
                    const Exact::Point_2 m =
                        CGAL::centroid(Exact::Point_2(g_points[tr[0]].x, g_points[tr[0]].y),
                                       Exact::Point_2(g_points[tr[1]].x, g_points[tr[1]].y),
                                       Exact::Point_2(g_points[tr[2]].x, g_points[tr[2]].y));
                    int32_t winding = 0;
                    bool near = false;
                    for (size_t i = 0; i < poly.size(); ++i) {
                        const Exact::Point_2 &u = poly[i], &v = poly[(i + 1) % poly.size()];
                        near = near || CGAL::to_double(CGAL::squared_distance(
                                           m, Exact::Segment_2(u, v))) <= 1e-12;
                        const CGAL::Orientation o = CGAL::orientation(u, v, m);
                        if (u.y() <= m.y() && v.y() > m.y() && o == CGAL::LEFT_TURN) ++winding;
                        if (u.y() > m.y() && v.y() <= m.y() && o == CGAL::RIGHT_TURN) --winding;
                    }
                    if (near)
                        band.insert(tr);
                    else if (winding != 0)
                        inside.insert(tr);
                }
                ASSERT_EQ(inside.count(loop) || inside.count(loopOfTwin), c.sameWay) << c.what;
                for (int32_t kind : {kHoleContour, kHoleAreaVolume}) {
                    for (int32_t mode : {0, 1}) {
                        // Each way round at each origin, by turns.
                        const bool reversed = (mode == 1) != (origin != 0);
                        SCOPED_TRACE(testing::Message()
                                     << c.what << ", twins " << gap << " apart, origin " << origin
                                     << ", kind " << kind << (mode ? ", released" : ", registered")
                                     << (reversed ? ", reversed" : ""));
                        g_tinEdgeCount = static_cast<int32_t>(built.size());
                        std::copy(built.begin(), built.end(), WriteTinEdges().Data() + 1);
                        SetTinEndRecord();
                        if (mode == 1) MarkHoleTriangles(1, 1, 1, 1, 1, 1);
                        std::vector<int32_t> drawn = ring;
                        if (reversed) std::reverse(drawn.begin(), drawn.end());
                        const int32_t n = SetPickPolygon(drawn);
                        if (kind == kHoleContour)
                            MarkEdgePointsInPolygon(n, mode);
                        else
                            MarkTrianglePointsInPolygon(n, mode);
                        ClearPicks();
                        const tincheck::Report report = tincheck::CheckTinRecords();
                        EXPECT_TRUE(report.Ok()) << report.Text();
                        std::set<Triangle> holes = report.holes, want;
                        for (const Triangle& tr : all)
                            if (!band.count(tr) && inside.count(tr) == (mode == 0)) want.insert(tr);
                        for (const Triangle& tr : band) holes.erase(tr);
                        EXPECT_EQ(holes, want);
                    }
                }
            }
        }
    }
}

// A point a hair beyond a ring vertex, near 0, 1e6 and -3e5: within a micrometre of the
// line of a side that ends there and its foot within a micrometre of the vertex, though
// farther from the vertex. The inside test takes it for one on the ring; the polygon kinds
// took one outside the ring for one inside, and so a triangle it makes with ring vertices
// outside the ring. The first draw is the case found; the others turn and scale the ring,
// pick its vertex and side, and draw the point beyond it a hair from the micrometre or
// anywhere within it, on either side of the side's line. Witness: CGAL's centroids.
TEST_F(HolesTest, APointBeyondARingVertexOutsideTheRingTakesNoTriangleOutside) {
    const std::vector<std::pair<double, double>> shape{{0, 0},  {-3.2, 10}, {10, 0},   {20, 12}, {8, 26},
                                                       {-10, 20}, {-14, 8},  {-12, -4}, {-4, -8}};
    std::mt19937_64 rng(7310);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t count = testsupport::RandomCaseCount(24);
    int32_t used = 0;
    for (int32_t draw = 0; draw < count; ++draw) {
        const double origin = draw < 2 ? 1e6 * draw : std::array<double, 3>{0.0, 1e6, -3e5}[draw % 3];
        const double turn = draw < 2 ? 0.0 : 2 * M_PI * u(rng), scale = draw < 2 ? 1.0 : 0.5 + 1.5 * u(rng);
        const size_t v = draw < 2 ? 0 : rng() % shape.size();
        const bool incoming = draw < 2 || u(rng) < 0.5;
        // Along beyond the vertex and aside, in micrometres: a hair (1e-15 m to 0.8 of the
        // micrometre) below or above one, or anywhere below it.
        auto micro = [&] {
            if (u(rng) < 0.4) return u(rng);
            const double hair = std::pow(10.0, -(0.1 + 8.9 * u(rng)));
            return u(rng) < 0.7 ? 1.0 - hair : 1.0 + hair;
        };
        const double along = draw < 2 ? 0.9 : micro(), aside = draw < 2 ? 0.7 : (u(rng) < 0.5 ? -1 : 1) * micro();
        for (int32_t kind : {kHoleContour, kHoleAreaVolume}) {
            SCOPED_TRACE(testing::Message() << "draw " << draw << ", kind " << kind);
            InitDataModel();
            auto at = [&](double x, double y) {
                return AddPoint(origin + scale * (x * std::cos(turn) - y * std::sin(turn)),
                                origin + scale * (x * std::sin(turn) + y * std::cos(turn)), 1);
            };
            std::vector<int32_t> ring;
            for (const auto& [x, y] : shape) ring.push_back(at(x, y));
            // The side's direction towards the vertex: from the one before it, or from the
            // one after it.
            const RandomPoint& pv = g_points[ring[v]];
            const RandomPoint& from = g_points[ring[incoming ? (v + shape.size() - 1) % shape.size() : (v + 1) % shape.size()]];
            const double length = std::hypot(pv.x - from.x, pv.y - from.y);
            const double ux = (pv.x - from.x) / length, uy = (pv.y - from.y) / length;
            const int32_t p = AddPoint(pv.x + along * 1e-6 * ux + aside * 1e-6 * uy,
                                       pv.y + along * 1e-6 * uy - aside * 1e-6 * ux, 1);
            SetOutline({at(-40, -40), at(40, -40), at(40, 40), at(-40, 40)});
            BuildTinInOutline();
            // The ring's sides as TIN lines and the point a corner of the TIN: otherwise
            // nothing of this case is drawn.
            bool whole = true;
            for (size_t k = 0; k < ring.size(); ++k) whole = whole && IsTinEdge(ring[k], ring[(k + 1) % ring.size()]);
            bool vertex = false;
            for (const Triangle& t : Triangles(false, true))
                vertex = vertex || std::count(t.begin(), t.end(), p);
            if (draw < 2) {
                ASSERT_TRUE(whole && vertex);
            }
            if (!whole || !vertex) continue;
            ++used;
            std::set<Triangle> band;
            const std::set<Triangle> inside = CgalTrianglesInside(ring, band);
            const int32_t n = SetPickPolygon(ring);
            OrientPolygonClockwise(g_pickList2);
            ApplyHolePolygon(kind, n);
            const tincheck::Report now = tincheck::CheckTinRecords();
            ASSERT_TRUE(now.Ok()) << now.Text();
            for (const Triangle& t : inside) {
                EXPECT_TRUE(now.holes.count(t)) << t[0] << "-" << t[1] << "-" << t[2];
            }
            // Besides those, only slivers whose centroid lies within the micrometre of a side.
            using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
            auto exact = [](int32_t q) { return Exact::Point_2(g_points[q].x, g_points[q].y); };
            for (const Triangle& t : now.holes) {
                if (inside.count(t)) continue;
                const Exact::Point_2 c = CGAL::centroid(exact(t[0]), exact(t[1]), exact(t[2]));
                bool onRing = false;
                for (size_t k = 0; k < ring.size(); ++k)
                    onRing = onRing || CGAL::squared_distance(
                                           Exact::Segment_2(exact(ring[k]),
                                                            exact(ring[(k + 1) % ring.size()])),
                                           c) <= 1e-12;
                EXPECT_TRUE(onRing) << "outside the ring: " << t[0] << "-" << t[1] << "-" << t[2];
            }
        }
    }
    EXPECT_GE(used, count) << "of " << 2 * count << " runs, most make the ring's sides TIN lines";
}

// A ring running out to a far vertex and back to a twin of where it left, a few
// micrometres away: the slivers between its sides and the twins' line lie outside it (or,
// for the ring round the wedge they close, inside), their centroids about a third of the
// twins' gap from a side and the middle of the twins' line half the gap. Gaps a hair either
// side of 2 and 3 micrometres (where the middle and the centroid cross the polygon tools'
// micrometre) or anywhere from 1 to 5, the shape turned and scaled, near 0, 1e6 and -3e5;
// each ring registered by either kind and released by either, the four orders by turns.
// Witness: CGAL's exact centroids. A registration holes exactly what lies inside, and the
// release gives back every record.
TEST_F(HolesTest, ARingBackPastATwinHolesNoSliverOutsideAndItsReleaseUndoesEitherKind) {
    std::mt19937_64 rng(6131);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t count = testsupport::RandomCaseCount(16);
    int32_t used = 0;
    for (int32_t draw = 0; draw < count; ++draw) {
        const double origin = std::array<double, 3>{0.0, 1e6, -3e5}[draw % 3];
        const double turn = draw == 0 ? 0.0 : 2 * M_PI * u(rng), scale = draw == 0 ? 1.0 : 0.5 + 1.5 * u(rng);
        // The twin straight beside the vertex (its centroid's level then a third of the gap)
        // a hair from a level, or leaning anywhere within the band.
        const bool anywhere = draw > 0 && u(rng) < 0.3;
        double gap = 2.9e-6;
        if (draw > 0) {
            const double hair = std::pow(10.0, -(7 + 8 * u(rng)));
            gap = anywhere ? 1e-6 + 4e-6 * u(rng) : (rng() % 2 ? 2e-6 : 3e-6) + (rng() % 2 ? hair : -hair);
        }
        const double lean = anywhere ? 0.6 * (u(rng) - 0.5) : 0.0, reach = draw == 0 ? 10.0 : 4.0 + 8.0 * u(rng);
        InitDataModel();
        auto at = [&](double x, double y) {
            return AddPoint(origin + scale * (x * std::cos(turn) - y * std::sin(turn)),
                            origin + scale * (x * std::sin(turn) + y * std::cos(turn)), 1);
        };
        const int32_t a = at(-10, -10), b = at(20, -10), c = at(20, 10), d = at(-10, 10);
        const int32_t p = at(0, 0), r = at(reach, 0);
        const RandomPoint& pp = g_points[p];
        const double ux = std::cos(turn + M_PI / 2 + lean), uy = std::sin(turn + M_PI / 2 + lean);
        const int32_t q = AddPoint(pp.x + gap * ux, pp.y + gap * uy, 1);
        SetOutline({a, b, c, d});
        BuildTinInOutline();
        const std::vector<TinEdge> built = RecordsCopy();
        const std::vector<std::vector<int32_t>> rings = {{d, q, r, p, a, b, c}, {d, q, r, p, a}};
        for (size_t k = 0; k < rings.size(); ++k) {
            const std::vector<int32_t>& ring = rings[k];
            bool whole = Triangles(false, true).count(SortedTriangle(p, q, r)) != 0;
            for (size_t i = 0; i < ring.size(); ++i) whole = whole && IsTinEdge(ring[i], ring[(i + 1) % ring.size()]);
            if (draw == 0) {
                ASSERT_TRUE(whole);
            }
            if (!whole) continue;
            ++used;
            std::set<Triangle> band;
            const std::set<Triangle> inside = CgalTrianglesInside(ring, band);
            ASSERT_EQ(inside.count(SortedTriangle(p, q, r)), k);
            // Registered by one kind and released by the other or the same, by turns (each
            // marking costs a raster of the ring).
            const std::pair<int32_t, int32_t> orders[] = {{kHoleAreaVolume, kHoleContour},
                                                          {kHoleContour, kHoleAreaVolume},
                                                          {kHoleAreaVolume, kHoleAreaVolume},
                                                          {kHoleContour, kHoleContour}};
            for (int32_t o = 0; o < 2; ++o) {
                const auto [kind, undo] = orders[(2 * draw + k + o) % 4];
                SCOPED_TRACE(testing::Message() << "draw " << draw << ", gap " << gap << ", ring " << k << ", kind "
                                                << kind << " released by " << undo);
                const int32_t n = SetPickPolygon(ring);
                OrientPolygonClockwise(g_pickList2);
                ApplyHolePolygon(kind, n);
                ClearPicks();
                const tincheck::Report now = tincheck::CheckTinRecords();
                ASSERT_TRUE(now.Ok()) << now.Text();
                EXPECT_EQ(now.holes, inside);
                SetPickPolygon(ring);
                OrientPolygonClockwise(g_pickList2);
                if (undo == kHoleContour)
                    MarkEdgePointsInPolygon(n, 1);
                else
                    MarkTrianglePointsInPolygon(n, 1);
                ClearPicks();
                EXPECT_TRUE(SameBytes(built));
                std::copy(built.begin(), built.end(), WriteTinEdges().Data() + 1);
            }
        }
    }
    EXPECT_GE(used, count) << "of " << 2 * count << " rings, most run along TIN lines";
}
