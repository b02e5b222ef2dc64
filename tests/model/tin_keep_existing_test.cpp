#include "model/tin_keep_existing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "model/tin_region_builder.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "hole_test_support.h"
#include "../support/euclid_steps.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "tin_cgal_support.h"
#include "tin_consistency_support.h"
#include "view/view_state.h"
#include "../support/test_data.h"

using namespace tintest;

namespace {

class TinKeepExistingTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        SetLongLoopPollInterval(0);
    }
    void TearDown() override {
        SetLongLoopPollInterval(100);
        InjectAllocationFailures(-1, 0);
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

using Record = std::tuple<int32_t, int32_t, int32_t, int32_t>;

std::vector<Record> Records() {
    std::vector<Record> records;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        records.emplace_back(r.a, r.b, r.apexBack, r.apexSearch);
    }
    return records;
}

void MakeOutline(const std::vector<int32_t>& vertices) {
    for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].flags &= static_cast<uint8_t>(~kPointFlagOutline);
    SetOutline(vertices);
}

// The region inside `ring` rebuilt with the rest kept: as the picked polygon of the partial
// recalculation, or as a new outline.
void RebuildRegion(const std::vector<int32_t>& ring, bool picked) {
    if (picked) {
        holetest::SetPickPolygon(ring);
        OrientPolygonClockwise(g_pickList2);
        RecalcTinInPolygon();
    } else {
        MakeOutline(ring);
        BuildTinKeepingExisting(0);
    }
}

void BuildFresh() {
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    if (4 * g_pointCount > g_tinEdgeCapacity) {
        g_tinEdgeCapacity = 4 * g_pointCount;
        ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    }
    g_tinEdgeCount = 0;
    BuildTinRegions(0);
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
}

void RandomPoints(int32_t n, double lowY, double highY, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> x(1.0, 999.0), y(lowY, highY);
    for (int32_t i = 0; i < n; ++i) AddPoint(x(rng), y(rng));
}

// The old TIN covers the west half (east 0..500); its east side runs through three points
// that the new outline shares. The new points fill the east half.
struct TwoHalves {
    int32_t c1, c2, c3, c4, m1, m2, m3, d3, d4;
    std::vector<Record> old;
    std::set<std::pair<int32_t, int32_t>> oldEdges;

    void Make(int32_t oldPoints, int32_t newPoints) {
        c1 = AddPoint(0, 0);
        c2 = AddPoint(1000, 0);
        c3 = AddPoint(1000, 500);
        m3 = AddPoint(750, 500);
        m2 = AddPoint(500, 500);
        m1 = AddPoint(250, 500);
        c4 = AddPoint(0, 500);
        RandomPoints(oldPoints, 1.0, 499.0, 7);
        MakeOutline({c1, c2, c3, m3, m2, m1, c4});
        BuildFresh();
        old = Records();
        oldEdges = TinEdgeSet();
        d3 = AddPoint(1000, 1000);
        d4 = AddPoint(0, 1000);
        RandomPoints(newPoints, 501.0, 999.0, 11);
        MakeOutline({c4, m1, m2, m3, c3, d3, d4});
        ClearRecordedMessages();
    }
};

}  // namespace

TEST_F(TinKeepExistingTest, OldTrianglesStayAndTheNewOnesFillTheOutlineAsConstrainedDelaunay) {
    TwoHalves h;
    h.Make(300, 400);
    const std::set<std::pair<int32_t, int32_t>> newEdges = CgalOutlineEdges(PointsInsideByCgal());
    const std::set<std::pair<int32_t, int32_t>> shared = {Edge(h.c4, h.m1), Edge(h.m1, h.m2), Edge(h.m2, h.m3),
                                                           Edge(h.m3, h.c3)};

    BuildTinKeepingExisting(0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網作成終了");
    EXPECT_EQ(g_tinPresent, -1);

    // The old records away from the shared lines are still there, unchanged and in order.
    const std::vector<Record> now = Records();
    std::vector<Record> expectedOld;
    for (const Record& r : h.old)
        if (!shared.count(Edge(std::abs(std::get<0>(r)), std::abs(std::get<1>(r))))) expectedOld.push_back(r);
    ASSERT_GE(now.size(), expectedOld.size());
    EXPECT_TRUE(std::equal(expectedOld.begin(), expectedOld.end(), now.begin()));

    // The lines are the old ones and the constrained Delaunay ones inside the outline.
    std::set<std::pair<int32_t, int32_t>> expected = h.oldEdges;
    expected.insert(newEdges.begin(), newEdges.end());
    EXPECT_EQ(TinEdgeSet(), expected);

    // Every record's apexes turn the right way, no line twice, and the triangles cover the
    // whole square exactly once.
    const TinCheck c = CheckTin();
    EXPECT_EQ(c.openRecords, 0);
    EXPECT_EQ(c.badTurns, 0);
    EXPECT_EQ(c.duplicateEdges, 0);
    EXPECT_NEAR(c.area, 1000.0 * 1000.0, 1e-3);

    // Each shared line carries the old triangle on one side and a new one on the other.
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (!shared.count(Edge(std::abs(r.a), std::abs(r.b)))) continue;
        ASSERT_GT(r.apexBack, 0);
        ASSERT_GT(r.apexSearch, 0);
        const double backY = g_points[r.apexBack].y, searchY = g_points[r.apexSearch].y;
        EXPECT_TRUE((backY < 500 && searchY > 500) || (backY > 500 && searchY < 500)) << i;
    }

    // Only the outline mark stays on the outline vertices; no work bits anywhere.
    for (int32_t p = 1; p <= g_pointCount; ++p) EXPECT_EQ(g_points[p].flags & 0x30, 0) << p;
    EXPECT_EQ(g_points[h.d3].flags, kPointFlagOutline);

    // A consistent TIN passes the check unchanged and silently.
    const std::vector<Record> before = Records();
    ClearRecordedMessages();
    CheckTinConsistency();
    EXPECT_EQ(Records(), before);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(TinKeepExistingTest, OutlineAcrossTheTinWithoutFollowingALineIsRefused) {
    TwoHalves h;
    h.Make(200, 100);
    ASSERT_EQ(h.oldEdges.count(Edge(h.c1, h.c3)), 0u);
    MakeOutline({h.c1, h.c3, h.d3, h.d4});
    g_pickedPoint = g_pickedPoint2 = 0;

    BuildTinKeepingExisting(0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "既存三角網を残す場合は\n外周が三角網に沿うようにしてください");
    EXPECT_EQ(g_pickedPoint, h.c1);
    EXPECT_EQ(g_pickedPoint2, h.c3);
    EXPECT_EQ(Records(), h.old);
    for (int32_t p = 1; p <= g_pointCount; ++p) EXPECT_EQ(g_points[p].flags & 0x30, 0) << p;
}

TEST_F(TinKeepExistingTest, FailedEnlargementReportsAndKeepsTheOldTin) {
    TwoHalves h;
    h.Make(100, 10100);  // four records per point no longer fit
    ASSERT_GT(4 * g_pointCount, g_tinEdgeCapacity);
    const int32_t capacity = g_tinEdgeCapacity;
    InjectAllocationFailures(0, 1);

    BuildTinKeepingExisting(0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網計算の作業用メモリ確保に失敗しました。");
    EXPECT_EQ(g_tinEdgeCapacity, capacity);
    EXPECT_EQ(Records(), h.old);
    for (int32_t p = 1; p <= g_pointCount; ++p) EXPECT_EQ(g_points[p].flags & 0x30, 0) << p;

    // The partial recalculation likewise: nothing recalculated, the caller's marks cleared.
    g_pickList2.Reset();
    for (int32_t v : {h.c4, h.m1, h.m2, h.m3, h.c3, h.d3, h.d4}) g_pickList2.Append(v);
    g_pickList2.Close();
    WritePoints()[h.m1].flags |= 0x10;
    WritePoints()[h.m2].flags |= 0x10;
    ClearRecordedMessages();
    InjectAllocationFailures(0, 1);
    EXPECT_EQ(RecalcTinInPolygon(), static_cast<int32_t>(h.old.size()));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網計算の作業用メモリ確保に失敗しました。");
    EXPECT_EQ(g_tinEdgeCapacity, capacity);
    EXPECT_EQ(Records(), h.old);
    for (int32_t p = 1; p <= g_pointCount; ++p) EXPECT_EQ(g_points[p].flags & 0x30, 0) << p;
}

TEST_F(TinKeepExistingTest, ANewPartStoppedPartwayIsNotJoinedToTheOldTin) {
    TwoHalves h;
    h.Make(300, 400);
    // The part built so far is shown with the left button, then Q stops the build.
    auto stopAfterShowing = [] {
        int polls = 0;
        SetHeadlessPumpCallback([polls]() mutable {
            ++polls;
            SetHeadlessKeyDown(key::kMouseLeft, polls == 20);
            SetHeadlessKeyDown('Q', polls == 40);
        });
        QueueMessageAnswer(msg::kIdOk);
    };
    stopAfterShowing();
    BuildTinKeepingExisting(0);
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped);
    EXPECT_EQ(Records(), h.old);
    EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
    EXPECT_EQ(g_tinPresent, -1);
    for (int32_t p = 1; p <= g_pointCount; ++p) EXPECT_EQ(g_points[p].flags & 0x30, 0) << p;

    // The partial recalculation likewise.
    g_pickList2.Reset();
    for (int32_t v : {h.c4, h.m1, h.m2, h.m3, h.c3, h.d3, h.d4}) g_pickList2.Append(v);
    g_pickList2.Close();
    OrientPolygonClockwise(g_pickList2);
    stopAfterShowing();
    EXPECT_EQ(RecalcTinInPolygon(), static_cast<int32_t>(h.old.size()));
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped);
    EXPECT_EQ(Records(), h.old);
    SetHeadlessPumpCallback(nullptr);
    SetHeadlessKeyDown(key::kMouseLeft, false);
    SetHeadlessKeyDown('Q', false);
}

TEST_F(TinKeepExistingTest, RecalculationInsideAPolygonReplacesOnlyTheLinesInside) {
    TwoHalves h;
    h.Make(200, 200);
    BuildTinKeepingExisting(0);
    RandomPoints(150, 501.0, 999.0, 23);  // new points inside the east half
    const std::vector<Record> before = Records();

    g_pickList2.Reset();
    for (int32_t v : {h.c4, h.m1, h.m2, h.m3, h.c3, h.d3, h.d4}) g_pickList2.Append(v);
    g_pickList2.Close();
    OrientPolygonClockwise(g_pickList2);
    // The caller marks the ends of the lines whose midpoint is inside or on the polygon.
    std::vector<Point> poly;
    for (int32_t i = 1; i <= g_pickList2.Count(); ++i) poly.push_back(MapPoint(g_pickList2[i]));
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const int32_t a = std::abs(g_tinEdges[i].a), b = std::abs(g_tinEdges[i].b);
        const Point mid = CGAL::midpoint(MapPoint(a), MapPoint(b));
        if (CGAL::bounded_side_2(poly.begin(), poly.end(), mid, Kernel()) != CGAL::ON_UNBOUNDED_SIDE) {
            WritePoints()[a].flags |= 0x10;
            WritePoints()[b].flags |= 0x10;
        }
    }
    const std::set<std::pair<int32_t, int32_t>> eastEdges = CgalOutlineEdges(PointsInsideByCgal());
    const std::vector<int32_t> outlineBefore(g_outline.Data(), g_outline.Data() + 10);
    ClearRecordedMessages();

    EXPECT_EQ(RecalcTinInPolygon(), g_tinEdgeCount);
    std::set<std::pair<int32_t, int32_t>> expected = h.oldEdges;
    expected.insert(eastEdges.begin(), eastEdges.end());
    EXPECT_EQ(TinEdgeSet(), expected);
    const TinCheck c = CheckTin();
    EXPECT_EQ(c.openRecords, 0);
    EXPECT_EQ(c.badTurns, 0);
    EXPECT_EQ(c.duplicateEdges, 0);
    EXPECT_NEAR(c.area, 1000.0 * 1000.0, 1e-3);
    EXPECT_EQ(std::vector<int32_t>(g_outline.Data(), g_outline.Data() + 10), outlineBefore);
    for (int32_t p = 1; p <= g_pointCount; ++p) EXPECT_EQ(g_points[p].flags & 0x30, 0) << p;
    // The old records of the west half are untouched.
    const std::vector<Record> now = Records();
    for (const Record& r : before) {
        const int32_t a = std::abs(std::get<0>(r)), b = std::abs(std::get<1>(r));
        if (g_points[a].y < 500 || g_points[b].y < 500) {
            EXPECT_NE(std::find(now.begin(), now.end(), r), now.end());
        }
    }
}

TEST_F(TinKeepExistingTest, FlipOrFindRecordTurnsTheRecordOrFindsIt) {
    g_tinEdgeCapacity = 10;
    ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    g_tinEdgeCount = 2;
    WriteTinEdges()[1] = TinEdge{1, 2, 3, 4, 0};
    WriteTinEdges()[2] = TinEdge{6, 5, 7, 8, 0};
    SetTinEndRecord();
    EXPECT_EQ(FindRecordByApex(g_tinEdges, g_tinEdgeCount, 1, 2, 4), 1);
    EXPECT_EQ(FlipOrFindRecord(1, 2, 4), -1);
    EXPECT_EQ(FlipOrFindRecord(5, 6, 7), 2);
    EXPECT_EQ(std::make_tuple(g_tinEdges[2].a, g_tinEdges[2].b, g_tinEdges[2].apexBack, g_tinEdges[2].apexSearch),
              std::make_tuple(5, 6, 8, 7));
    EXPECT_EQ(FlipOrFindRecord(9, 10, 11), 0);
}

TEST_F(TinKeepExistingTest, ATriangleOnTheBackOfAllItsLinesGetsARecordThatHoldsIt) {
    // A centre triangle 1-2-3 with one triangle beyond each side; every inner line has the
    // centre on its back side, so no record holds the centre as its search triangle.
    const int32_t p1 = AddPoint(0, 0), p2 = AddPoint(0, 10), p3 = AddPoint(10, 5);
    const int32_t p4 = AddPoint(-10, 5), p5 = AddPoint(8, 12), p6 = AddPoint(8, -2);
    g_tinEdgeCount = 0;
    for (const TinEdge& r : {TinEdge{p2, p1, p3, p4, 0}, TinEdge{p3, p2, p1, p5, 0}, TinEdge{p1, p3, p2, p6, 0},
                             TinEdge{p1, p4, kNoApex, p2, 0}, TinEdge{p4, p2, kNoApex, p1, 0},
                             TinEdge{p2, p5, kNoApex, p3, 0}, TinEdge{p5, p3, kNoApex, p2, 0},
                             TinEdge{p3, p6, kNoApex, p1, 0}, TinEdge{p6, p1, kNoApex, p3, 0}})
        WriteTinEdges()[++g_tinEdgeCount] = r;
    SetTinEndRecord();
    ASSERT_EQ(CheckTin().badTurns, 0);

    CheckTinConsistency();
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(Records()[0], Record(p1, p2, p4, p3));
    const std::vector<Record> fixed = Records();
    CheckTinConsistency();
    EXPECT_EQ(Records(), fixed);
    const TinCheck c = CheckTin();
    EXPECT_EQ(c.badTurns, 0);
    EXPECT_EQ(c.triangles, 4);
}

TEST_F(TinKeepExistingTest, RandomConcaveRegionsAreRebuiltAndEverythingOutsideStays) {
    // An old TIN over random points; a random patch of its triangles (a concave disc with
    // notches, at times on the TIN's border) is the new outline or the picked polygon, with
    // or without new points inside: the TIN stays whole, the triangles outside the patch stay
    // and the new ones cover exactly the patch.
    std::mt19937_64 rng(57033);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t count = testsupport::RandomCaseCount(16);
    int32_t notchChords = 0;
    for (int32_t k = 0; k < count; ++k) {
        const bool picked = k % 2 == 1;
        SCOPED_TRACE(std::to_string(k) + (picked ? " polygon" : " outline"));
        InitDataModel();
        std::vector<int32_t> square = {AddPoint(0, 0), AddPoint(0, 400), AddPoint(400, 400), AddPoint(400, 0)};
        const int32_t points = 30 + static_cast<int32_t>(rng() % 120);
        for (int32_t i = 0; i < points; ++i) AddPoint(2 + 396 * u(rng), 2 + 396 * u(rng), 50 * u(rng));
        MakeOutline(square);
        BuildFresh();
        const tincheck::Report old = tincheck::CheckTinRecords();
        ASSERT_TRUE(old.Ok()) << old.Text();

        std::set<holetest::Triangle> patch;
        const std::vector<int32_t> ring =
            holetest::RandomPatchRing(rng, 2 + rng() % 60, [](int32_t) { return true; }, &patch);
        const std::set<int32_t> onRing(ring.begin(), ring.end());
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            const holetest::Triangle s = holetest::SortedTriangle(r.a, r.b, r.apexSearch);
            const bool chord = onRing.count(r.a) && onRing.count(r.b) && !patch.count(s) &&
                               (r.apexBack == kNoApex || !patch.count(holetest::SortedTriangle(r.a, r.b, r.apexBack)));
            notchChords += chord;
        }
        // New points well inside some patch triangles.
        if (rng() % 2)
            for (const holetest::Triangle& t : patch)
                if (rng() % 3 == 0) {
                    double w0 = 0.2 + 0.6 * u(rng), w1 = (1 - w0) * (0.25 + 0.5 * u(rng)), w2 = 1 - w0 - w1;
                    const RandomPoint &p0 = g_points[t[0]], &p1 = g_points[t[1]], &p2 = g_points[t[2]];
                    AddPoint(w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y, 25);
                }
        double patchArea = 0;
        std::set<holetest::Triangle> outside = old.triangles;
        for (const holetest::Triangle& t : patch) {
            patchArea += tincheck::PlanArea(t);
            outside.erase(t);
        }
        ClearRecordedMessages();
        RebuildRegion(ring, picked);
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
        const tincheck::Report now = tincheck::CheckTinRecords();
        ASSERT_TRUE(now.Ok()) << now.Text();
        double newArea = 0;
        for (const holetest::Triangle& t : outside) EXPECT_TRUE(now.triangles.count(t)) << t[0] << "-" << t[1] << "-" << t[2];
        for (const holetest::Triangle& t : now.triangles)
            if (!outside.count(t)) newArea += tincheck::PlanArea(t);
        EXPECT_NEAR(newArea, patchArea, 1e-6 * (1 + patchArea));
        EXPECT_NEAR(tincheck::PlanArea(now.triangles), 400.0 * 400.0, 1e-3);
    }
    EXPECT_GT(notchChords, 0);
    std::printf("%d random regions rebuilt\n", count);
}


TEST_F(TinKeepExistingTest, ANewTriangleBehindASideTurnedToAnOldTriangleStaysOnASearchSide) {
    // The old triangles across some sides of the region are searched only by the old records
    // of those sides, so the new sides turn to them; the new triangles behind them must be
    // taken up by other new records, and one of those turns leaves a triangle behind it (7-10-34)
    // on no search side unless the turns go on to a triangle searched twice.
    const std::vector<std::pair<double, double>> oldPoints = {
        {0, 0},     {0, 400},   {400, 400}, {400, 0},   {295, 296}, {96, 304},  {207, 43},  {70, 358},  {306, 331},
        {182, 97},  {228, 226}, {219, 277}, {225, 204}, {313, 22},  {129, 271}, {82, 198},  {127, 224}, {258, 147},
        {313, 233}, {246, 108}, {352, 346}, {25, 125},  {305, 189}, {354, 159}, {211, 207}, {306, 80}};
    const std::vector<std::pair<double, double>> newPoints = {
        {94.75, 1.5},  {48.5, 57.5},    {36.5, 392.75}, {28.25, 374.25}, {31, 260.75},
        {369.25, 18},  {369.25, 72.25}, {251.25, 78.5}, {278, 157.5},    {327, 190.25}};
    const std::vector<int32_t> ring = {1, 2, 3, 8, 6, 16, 17, 10, 20, 18, 23, 19, 24, 4};
    for (const bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "polygon" : "outline");
        InitDataModel();
        for (const auto& [x, y] : oldPoints) AddPoint(x, y, 0);
        MakeOutline({1, 2, 3, 4});
        BuildFresh();
        const tincheck::Report old = tincheck::CheckTinRecords();
        ASSERT_TRUE(old.Ok()) << old.Text();
        for (const auto& [x, y] : newPoints) AddPoint(x, y, 0);
        ClearRecordedMessages();
        RebuildRegion(ring, picked);
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
        const tincheck::Report now = tincheck::CheckTinRecords();
        EXPECT_TRUE(now.Ok()) << now.Text();
        for (const RecordedMessage& m : RecordedMessages()) EXPECT_NE(m.text, "三角網発生に問題があります\n再計算が必要です");
        EXPECT_NEAR(tincheck::PlanArea(now.triangles), 400.0 * 400.0, 1e-3);
    }
}

TEST_F(TinKeepExistingTest, OldHoleTrianglesBesideTheRebuiltRegionStayHoles) {
    // Old triangles across the region's sides (and a few elsewhere outside it) registered as
    // holes; the region rebuilt by 三角網計算 answered いいえ. When the old record of a side
    // was the only one searching the triangle beyond, the stitched record that now does must
    // carry its hole form.
    std::mt19937_64 rng(57041);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t count = testsupport::RandomCaseCount(16);
    for (int32_t k = 0; k < count; ++k) {
        SCOPED_TRACE(std::to_string(k));
        InitDataModel();
        std::vector<int32_t> square = {AddPoint(0, 0), AddPoint(0, 400), AddPoint(400, 400), AddPoint(400, 0)};
        const int32_t points = 30 + static_cast<int32_t>(rng() % 120);
        for (int32_t i = 0; i < points; ++i) AddPoint(2 + 396 * u(rng), 2 + 396 * u(rng), 50 * u(rng));
        MakeOutline(square);
        BuildFresh();
        std::set<holetest::Triangle> patch;
        const std::vector<int32_t> ring =
            holetest::RandomPatchRing(rng, 2 + rng() % 60, [](int32_t) { return true; }, &patch);
        std::set<std::pair<int32_t, int32_t>> sides;
        for (size_t i = 0; i < ring.size(); ++i) sides.insert(Edge(ring[i], ring[(i + 1) % ring.size()]));
        std::set<holetest::Triangle> holes;
        for (const holetest::Triangle& t : tincheck::CheckTinRecords().triangles) {
            if (patch.count(t)) continue;
            const bool beside = sides.count(Edge(t[0], t[1])) || sides.count(Edge(t[1], t[2])) ||
                                sides.count(Edge(t[0], t[2]));
            if (beside || rng() % 10 == 0) holes.insert(t);
        }
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            TinEdge& r = WriteTinEdges()[i];
            if (!holes.count(holetest::SortedTriangle(r.a, r.b, r.apexSearch))) continue;
            for (int32_t* v : {&r.a, &r.b, &r.apexBack, &r.apexSearch})
                if (*v != kNoApex) *v = -std::abs(*v);
        }
        const tincheck::Report old = tincheck::CheckTinRecords();
        ASSERT_TRUE(old.Ok()) << old.Text();
        ASSERT_EQ(old.holes, holes);
        ClearRecordedMessages();
        RebuildRegion(ring, false);
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
        const tincheck::Report now = tincheck::CheckTinRecords();
        ASSERT_TRUE(now.Ok()) << now.Text();
        EXPECT_EQ(now.holes, holes);
        EXPECT_NEAR(tincheck::PlanArea(now.triangles), 400.0 * 400.0, 1e-3);
    }
}

TEST_F(TinKeepExistingTest, AJoinBesidePointsWithinTheSideToleranceOfAnOutlineSideIsWhole) {
    // Saved from an edit sequence on points millimetres apart, the outline set to a patch of
    // the TIN (tests/data/tin_edit): a point within the 1 mm side tolerance of an outline side
    // that is a TIN line was set on that side, bending it over the old triangle across it,
    // and the join was refused. The side stays the TIN line: the join is whole, the old
    // triangles outside the outline stay, and the holes there with them.
    g_currentDataPath = TestData("tin_edit/keep_existing_near_pairs.RND").c_str();
    ASSERT_EQ(ReadRndDocument(), -1);
    const tincheck::Report before = tincheck::CheckTinRecords();
    ASSERT_TRUE(before.Ok()) << before.Text();
    std::vector<double> xs, ys;
    for (int32_t i = 1; i <= g_outline.Count(); ++i) {
        xs.push_back(g_points[g_outline[i]].x);
        ys.push_back(g_points[g_outline[i]].y);
    }
    ClearRecordedMessages();
    BuildTinKeepingExisting(0);
    const tincheck::Report after = tincheck::CheckTinRecords();
    ASSERT_TRUE(after.Ok()) << after.Text();
    for (const RecordedMessage& m : RecordedMessages())
        EXPECT_NE(m.text, "既存三角網を残すと三角網が整合しないため、三角網は元のままです。");
    int32_t outside = 0;
    for (const tincheck::Triangle& t : before.triangles) {
        double cx = 0, cy = 0;
        for (int32_t v : t) {
            cx += g_points[v].x / 3;
            cy += g_points[v].y / 3;
        }
        if (holetest::InsideOrNearRing(xs, ys, cx, cy)) continue;
        ++outside;
        EXPECT_TRUE(after.triangles.count(t)) << t[0] << " " << t[1] << " " << t[2];
        EXPECT_EQ(after.holes.count(t), before.holes.count(t)) << t[0] << " " << t[1] << " " << t[2];
    }
    EXPECT_GT(outside, 0);
}

TEST_F(TinKeepExistingTest, ASliverAHairBesideTheSharedLineNear1e6IsJoinedWhole) {
    // Two halves of a quadrilateral near 1e6 share the line A-C; a new point P lies a hair
    // beside it in the new half, from one least step of the turn (1e-20 m) to a millimetre,
    // so the new part holds the sliver A-C-P. Its turn, rounded, comes out as none or the
    // wrong one, and a whole join was given up. The new half is the new outline, or the
    // picked polygon of a TIN already over both halves; the join must be kept and whole by
    // CGAL's exact turns (P in it, or left out where the build takes it for a point on the
    // line).
    std::mt19937_64 rng(81401);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    constexpr double kStep = 0x1p-33;  // the spacing of the doubles in [2^19, 2^20)
    const int32_t count = testsupport::RandomCaseCount(12);
    int32_t slivers = 0;
    for (int32_t k = 0; k < count; ++k) {
        const bool picked = k % 2 == 1;
        InitDataModel();
        const double x0 = 600000 + 100000 * u(rng), y0 = 600000 + 100000 * u(rng);
        const double length = 100 + 300 * u(rng), angle = 2 * M_PI * u(rng);
        // C - A in steps, the two counts coprime so that a point one step of the turn off
        // the line exists.
        const int64_t a = std::llround(length * std::cos(angle) / kStep);
        int64_t b = std::llround(length * std::sin(angle) / kStep);
        while (std::gcd(a, b) != 1) ++b;
        // b u - a v = 1 by Euclid's steps.
        const auto [r0, s0, t0] = testsupport::EuclidSteps<__int128>(b, a);
        // Now b s0 + a t0 = r0 = +-1. The turn of P, b kx - a ky in steps squared: a few
        // steps, or a hair of 1e-15 m to 1 mm.
        const double hair = std::pow(10.0, -15 + 12 * u(rng));
        const __int128 turn = k % 4 < 2 ? 1 + static_cast<__int128>(rng() % 4)
                                        : static_cast<__int128>(std::ceil(hair * length / (kStep * kStep)));
        __int128 kx = s0 * r0 * turn, ky = -t0 * r0 * turn;
        const long double along = 0.3L + 0.4L * u(rng);
        const __int128 shift = static_cast<__int128>(std::llround(
            along - (static_cast<long double>(kx) * a + static_cast<long double>(ky) * b) /
                        (static_cast<long double>(a) * a + static_cast<long double>(b) * b)));
        kx += shift * a;
        ky += shift * b;
        SCOPED_TRACE(std::to_string(k) + (picked ? " polygon" : " outline") + " turn " +
                     std::to_string(static_cast<double>(turn)));

        const double dx = a * kStep, dy = b * kStep, width = (150 + 150 * u(rng)) / length;
        const int32_t pa = AddPoint(x0, y0, 10), pc = AddPoint(x0 + dx, y0 + dy, 12);
        // (dy, -dx) points to the side where the turn of A, C and a point is positive.
        const int32_t oldC = AddPoint(x0 + dx - width * dy, y0 + dy + width * dx, 11);
        const int32_t oldA = AddPoint(x0 - width * dy, y0 + width * dx, 11);
        auto inside = [&](double sideSign) {
            const double s = 0.1 + 0.8 * u(rng), w = sideSign * width * (0.1 + 0.8 * u(rng));
            AddPoint(x0 + s * dx + w * dy, y0 + s * dy - w * dx, 20 * u(rng));
        };
        for (int i = 0; i < 6; ++i) inside(-1);
        MakeOutline({pa, pc, oldC, oldA});
        BuildFresh();
        ASSERT_TRUE(tincheck::CheckTinRecords().Ok());
        const int32_t newC = AddPoint(x0 + dx + width * dy, y0 + dy - width * dx, 13);
        const int32_t newA = AddPoint(x0 + width * dy, y0 - width * dx, 13);
        for (int i = 0; i < 6; ++i) inside(1);
        const std::vector<int32_t> ring = {pa, pc, newC, newA};
        int32_t p = 0;
        if (picked) {
            RebuildRegion(ring, false);
            ASSERT_TRUE(tincheck::CheckTinRecords().Ok());
            p = AddPoint(x0 + static_cast<double>(kx) * kStep, y0 + static_cast<double>(ky) * kStep, 15);
        } else {
            p = AddPoint(x0 + static_cast<double>(kx) * kStep, y0 + static_cast<double>(ky) * kStep, 15);
        }
        ASSERT_EQ(CGAL::orientation(MapPoint(pa), MapPoint(pc), MapPoint(p)), CGAL::LEFT_TURN);
        ASSERT_EQ(CGAL::orientation(MapPoint(pa), MapPoint(pc), MapPoint(newC)), CGAL::LEFT_TURN);
        ClearRecordedMessages();
        RebuildRegion(ring, picked);
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
        for (const RecordedMessage& m : RecordedMessages())
            for (const char* refused : {"既存三角網を残すと三角網が整合しないため、三角網は元のままです。",
                                        "この範囲の三角網部分計算では三角網が整合しないため、三角網は元のままです。",
                                        "三角網発生に問題があります\n再計算が必要です"})
                EXPECT_NE(m.text, refused);
        const tincheck::Report now = tincheck::CheckTinRecords();
        ASSERT_TRUE(now.Ok()) << now.Text();
        slivers += std::any_of(now.triangles.begin(), now.triangles.end(), [&](const tincheck::Triangle& t) {
            return std::count(t.begin(), t.end(), p) == 1 && std::count(t.begin(), t.end(), pa) == 1 &&
                   std::count(t.begin(), t.end(), pc) == 1;
        });
        EXPECT_NEAR(tincheck::PlanArea(now.triangles), 2 * width * length * length, 1e-6 * width * length * length);
    }
    EXPECT_GT(slivers, 0);
    std::printf("%d of %d joins hold the sliver\n", slivers, count);
}

namespace {
// The ring of the points that share a triangle with interior vertex p, in order round it.
std::vector<int32_t> RingAround(int32_t p) {
    std::map<int32_t, std::vector<int32_t>> next;
    for (const holetest::Triangle& t : holetest::Triangles(false, true)) {
        const auto at = std::find(t.begin(), t.end(), p);
        if (at == t.end()) continue;
        const int32_t a = t[(at - t.begin() + 1) % 3], b = t[(at - t.begin() + 2) % 3];
        next[a].push_back(b);
        next[b].push_back(a);
    }
    return holetest::WalkCycle(next);
}

// Recalculates the TIN inside the ring round p, which passes through q: CGAL's constrained
// Delaunay TIN of the whole, which the build gave, must come back with p in it.
void ExpectRecalcAroundKeepsPoint(int32_t p, int32_t q) {
    const std::set<holetest::Triangle> cgal = holetest::CgalFacesOutsideHoles({});
    ASSERT_EQ(holetest::Triangles(false, true), cgal) << "the whole build";
    const std::vector<int32_t> ring = RingAround(p);
    ASSERT_NE(std::find(ring.begin(), ring.end(), q), ring.end());
    ClearRecordedMessages();
    RebuildRegion(ring, true);
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    const tincheck::Report now = tincheck::CheckTinRecords();
    ASSERT_TRUE(now.Ok()) << now.Text();
    EXPECT_EQ(holetest::Triangles(false, true), cgal);
}
}  // namespace

TEST_F(TinKeepExistingTest, RecalculationInsideARingKeepsAPointAHairToMillimetresFromARingVertex) {
    // A point inside the ring a hair to millimetres from one of its vertices is a vertex of
    // the whole TIN, as it is of CGAL's: only the outline's vertices stand for the points in
    // their duplicate window. A recalculation inside the ring dropped it as that vertex's
    // duplicate. Within, on and beyond the window, near 0 and near 1e6.
    const std::map<double, std::vector<double>> gapsAt = {{0.0, {1e-6, 1e-3}},
                                                          {1e6, {1e-9, 4.4e-4, 1.001e-3, 2e-3}}};
    for (const auto& [base, gaps] : gapsAt) {
        InitDataModel();
        const double x0 = base + 0.25, y0 = -base + 0.5;
        MakeOutline({AddPoint(x0, y0), AddPoint(x0, y0 + 100), AddPoint(x0 + 100, y0 + 100),
                     AddPoint(x0 + 100, y0)});
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{
                 {30, 40}, {45, 75}, {70, 65}, {65, 30}, {40, 20}, {20, 70}, {80, 85}, {85, 15}})
            AddPoint(x0 + x, y0 + y, 10);
        // p is set beside w by each row.
        const int32_t w = AddPoint(x0 + 50, y0 + 50, 11), p = AddPoint(x0 + 51, y0 + 51, 12);
        for (const double gap : gaps) {
            SCOPED_TRACE(testing::Message() << "at " << base << ", " << gap << " m");
            WritePoints()[p].x = x0 + 50 + 0.6 * gap;
            WritePoints()[p].y = y0 + 50 + 0.8 * gap;
            BuildFresh();
            ExpectRecalcAroundKeepsPoint(p, w);
        }
    }
}

TEST_F(TinKeepExistingTest, RecalculationsAroundPointsBesideTheirNeighboursGiveCgalsTinBack) {
    // Surveys near 1e6 whose points have neighbours a hair to millimetres away; the TIN
    // recalculated inside the ring round one point of such a pair, which runs through the
    // other.
    std::mt19937_64 rng(91013);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t count = testsupport::RandomCaseCount(6);
    int32_t rings = 0;
    for (int32_t k = 0; k < count && !HasFailure(); ++k) {
        InitDataModel();
        const double size = std::array<double, 3>{5.0, 60.0, 400.0}[k % 3];
        const double x0 = 1e6 + u(rng), y0 = (k % 2 ? -1e6 : 1e6) + u(rng);
        MakeOutline({AddPoint(x0, y0), AddPoint(x0, y0 + size), AddPoint(x0 + size, y0 + size),
                     AddPoint(x0 + size, y0)});
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (int32_t i = 0; i < 25; ++i) {
            const int32_t q = AddPoint(x0 + size * (0.05 + 0.9 * u(rng)), y0 + size * (0.05 + 0.9 * u(rng)), 10);
            if (u(rng) < 0.4) {
                const double gap = testsupport::LogUniformHair(0.5 + 0.5 * u(rng)) * (1 + u(rng)),
                             a = 2 * M_PI * u(rng);
                pairs.emplace_back(AddPoint(g_points[q].x + gap * std::cos(a), g_points[q].y + gap * std::sin(a), 11), q);
            }
        }
        BuildFresh();
        if (pairs.empty()) continue;
        const auto [p, q] = pairs[rng() % pairs.size()];
        SCOPED_TRACE(testing::Message() << "survey " << k << ", " << p << " "
                                        << std::hypot(g_points[p].x - g_points[q].x, g_points[p].y - g_points[q].y)
                                        << " m from " << q);
        ExpectRecalcAroundKeepsPoint(p, q);
        ++rings;
    }
    EXPECT_GE(rings, count / 2);
}

// A build keeping the TIN does not split an outline side that is one of its lines: points
// added later beside it, within the side tolerance and away from its ends, are vertices
// when inside the outline as drawn and left out when outside it, where a new TIN would bend
// the side through them. The TIN covers the drawn square exactly, once. Beside the side by
// a hair to the tolerance, near 0 and 1e6.
TEST_F(TinKeepExistingTest, PointsBesideAnOutlineSideThatIsATinLineLeaveTheSideStraight) {
    for (const double o : {0.0, 1e6})
        for (const double across : {1e-9, 5e-4, 1e-3}) {
            SCOPED_TRACE(testing::Message() << "origin " << o << ", across " << across);
            InitDataModel();
            g_dupTolerance = 0.001;
            std::vector<int32_t> square;
            const std::vector<std::pair<double, double>> corners{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
            for (const auto& [x, y] : corners) square.push_back(AddPoint(o + x, o + y));
            AddPoint(o + 40, o + 60);
            AddPoint(o + 70, o + 30);
            MakeOutline(square);
            BuildFresh();
            const int32_t in = AddPoint(o + 30, o + across), out = AddPoint(o + 60, o - across);
            ClearRecordedMessages();
            OrientPolygonClockwise(g_outline);
            MarkPointsInPolygonRaster(g_outline, 0);
            BuildTinKeepingExisting(0);
            ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
            const TinCheck c = CheckTin();
            EXPECT_EQ(c.openRecords + c.badTurns + c.duplicateEdges + c.notLocallyDelaunay, 0);
            EXPECT_NEAR(c.area, 100.0 * 100.0, 1e-9 * 100.0 * 100.0);
            std::set<int32_t> vertices;
            for (const auto& [a, b] : TinEdgeSet()) vertices.insert({a, b});
            EXPECT_TRUE(vertices.count(in));
            EXPECT_FALSE(vertices.count(out));
        }
}
