#include "model/tin_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "hole_test_support.h"
#include "tin_cgal_support.h"
#include "tin_consistency_support.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "model/hole_commands.h"
#include "model/holes.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "model/ridge_valley.h"
#include "model/tin_point_lists.h"
#include "model/watershed.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/tool_mode.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_state.h"

using namespace holetest;

namespace {

// A plan view of 801 x 601 pixels, 5 pixels a metre, centred on the lattice.
class TinEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        SetLongLoopPollInterval(0);
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        g_viewportCenterX = 400;
        g_viewportCenterY = 300;
        g_viewScale = 5;
        g_birdsEyeOn = 0;
        g_showTin = -1;
        g_projectionValid = 0;
    }
    void TearDown() override {
        SetLongLoopPollInterval(100);
        SetHoleKindChooser(nullptr);
        g_toolMode = MODE_NONE;
        g_outlineEditState = 0;
        g_pointEditState = 0;
        ClearRecordedMessages();
        ReleaseDataModel();
    }
    // The lattice TIN in view.
    Lattice Make(int32_t n, uint32_t seed) {
        const Lattice l = BuildLatticeTin(n, 10.0, 1.5, seed);
        g_viewCenterX = 1000.0 + 5.0 * (n - 1);
        g_viewCenterY = 2000.0 + 5.0 * (n - 1);
        ProjectAllData(0);
        ClearRecordedMessages();
        return l;
    }
};

// Client pixel of a ground position in the plan.
std::pair<int32_t, int32_t> Client(double x, double y) {
    return {static_cast<int32_t>(std::lround(g_viewportCenterX + (y - g_viewCenterY) * g_viewScale)),
            static_cast<int32_t>(std::lround(g_viewportCenterY - (x - g_viewCenterX) * g_viewScale))};
}
std::pair<int32_t, int32_t> ClientOf(int32_t p) { return Client(g_points[p].x, g_points[p].y); }
std::pair<int32_t, int32_t> ClientMid(int32_t a, int32_t b) {
    return Client(0.5 * (g_points[a].x + g_points[b].x), 0.5 * (g_points[a].y + g_points[b].y));
}

void SwapClick(std::pair<int32_t, int32_t> at) { SwapTinDiagonal(0, at.first, at.second); }
void PolygonClick(int32_t p) {
    ProjectAllData(0);
    const auto [x, y] = ClientOf(p);
    PickTinPolygonAtCursor(0, x, y);
}

// An interior record of the lattice away from the border, with both triangles.
int32_t InteriorRecord(const Lattice& l) {
    const int32_t p = l.At(l.n / 2, l.n / 2);
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (r.a == p && r.apexBack > 0 && r.apexSearch > 0) return i;
    }
    return 0;
}

}  // namespace

TEST_F(TinEditTest, SwappingTheSameDiagonalTwiceRestoresThePair) {
    const Lattice l = Make(7, 3);
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
    const std::set<Triangle> before = Triangles(false, true);
    const int32_t e = InteriorRecord(l);
    ASSERT_NE(e, 0);
    const TinEdge r = g_tinEdges[e];

    SwapClick(ClientMid(r.a, r.b));
    ASSERT_EQ(g_pickAux2, r.a);
    ASSERT_EQ(g_pickAux1, r.b);
    EXPECT_EQ(g_pickedPoint3, r.apexSearch);
    EXPECT_EQ(g_pickedPoint4, r.apexBack);
    EXPECT_EQ(g_swapNoCross, 0);
    SwapClick({5, 5});  // the second click acts wherever it is made
    EXPECT_EQ(g_pickAux1, 0);
    EXPECT_EQ(g_pickedPoint, 0);
    EXPECT_EQ(Edge(g_tinEdges[e].a, g_tinEdges[e].b), Edge(r.apexBack, r.apexSearch));
    std::set<Triangle> swapped = before;
    swapped.erase(SortedTriangle(r.a, r.b, r.apexSearch));
    swapped.erase(SortedTriangle(r.a, r.b, r.apexBack));
    swapped.insert(SortedTriangle(r.apexBack, r.apexSearch, r.a));
    swapped.insert(SortedTriangle(r.apexBack, r.apexSearch, r.b));
    EXPECT_EQ(Triangles(false, true), swapped);
    const TinCheck after = CheckTin();
    EXPECT_EQ(after.badTurns, 0);
    EXPECT_EQ(after.duplicateEdges, 0);
    EXPECT_EQ(after.openRecords, 0);

    SwapClick(ClientMid(g_tinEdges[e].a, g_tinEdges[e].b));
    ASSERT_NE(g_pickAux1, 0);
    SwapClick({5, 5});
    EXPECT_EQ(Triangles(false, true), before);
    EXPECT_EQ(Edge(g_tinEdges[e].a, g_tinEdges[e].b), Edge(r.a, r.b));
    EXPECT_EQ(CheckTin().badTurns, 0);
}

// A click on the middle of an inner lattice line near 1e6: the swap tool takes the line and
// the watershed tool marks from it, whatever its length. At 1e7 px/m a line over about
// 108 m has both ends beyond the plan projection's range, and no click took it.
TEST_F(TinEditTest, AClickOnTheMiddleOfALongLineTakesItAtTheDeepestZoom) {
    struct Row {
        double spacing, scale;
    } const rows[] = {{10, 5},    {10, 1e7},   {100, 1e7}, {130, 1e6},
                      {130, 1e7}, {1000, 1e6}, {1000, 1e7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.spacing << " m apart at " << row.scale << " px/m");
        InitDataModel();
        const Lattice l =
            BuildLatticeTin(5, row.spacing, 0.1 * row.spacing, 11, 1e6 + 0.25, -1e6 + 0.75);
        const int32_t e = InteriorRecord(l);
        ASSERT_NE(e, 0);
        const TinEdge r = g_tinEdges[e];
        g_viewScale = row.scale;
        g_viewCenterX = 0.5 * (g_points[r.a].x + g_points[r.b].x) + 7 / row.scale;
        g_viewCenterY = 0.5 * (g_points[r.a].y + g_points[r.b].y) - 11 / row.scale;
        g_projectionValid = 0;
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
        SwapClick(ClientMid(r.a, r.b));
        EXPECT_EQ(g_pickAux2, r.a);
        EXPECT_EQ(g_pickAux1, r.b);
        g_pickAux1 = g_pickAux2 = 0;
        ClearPickedPoints();
        g_outlineEditState = OUTLINE_EDIT_WATERSHED;
        const auto [column, line] = ClientMid(r.a, r.b);
        ToggleEdgeMarksAtCursor(0, column, line);
        EXPECT_LT(g_tinEdges[e].a, 0) << "the line clicked is not marked";
    }
}

// A click on the middle of a line 0.12 mm long at the end of one 77 m long, near 1e6, at
// 1e6 and 1e7 px/m: the short line under the cursor is taken, not the long one passing
// 50 to 1,100 pixels away, which the highest ratio of length to the cursor's distances to
// the ends gave (its ratio falls short of 1 by less than the short line's pixel rounding).
TEST_F(TinEditTest, AClickOnAShortLineBesideTheEndOfALongOneTakesTheShortOne) {
    const double x0 = 1e6 + 0.375, y0 = -1e6 + 0.625;
    for (const double degrees : {45.0, 65.0, 90.0, 135.0}) {
        for (const double scale : {1e6, 1e7}) {
            SCOPED_TRACE(testing::Message()
                         << degrees << " degrees from the long line at " << scale << " px/m");
            InitDataModel();
            SetOutline({AddPoint(x0 - 200, y0 - 200), AddPoint(x0 + 200, y0 - 200),
                        AddPoint(x0 + 200, y0 + 200), AddPoint(x0 - 200, y0 + 200)});
            const double phi = degrees * std::acos(-1.0) / 180;
            const int32_t a = AddPoint(x0 - 38.5, y0, 10), b = AddPoint(x0 + 38.5, y0, 11);
            const int32_t twin =
                AddPoint(x0 + 38.5 - 1.2e-4 * std::cos(phi), y0 + 1.2e-4 * std::sin(phi), 12);
            AddPoint(x0, y0 + 60, 13);
            BuildTinInOutline();
            ASSERT_TRUE(IsTinEdge(a, b));
            ASSERT_TRUE(IsTinEdge(b, twin));
            g_viewScale = scale;
            // The middle's pixel half a pixel off it, as a click rounds.
            g_viewCenterX = 0.5 * (g_points[b].x + g_points[twin].x) + 0.43 / scale;
            g_viewCenterY = 0.5 * (g_points[b].y + g_points[twin].y) - 0.37 / scale;
            g_projectionValid = 0;
            g_toolMode = MODE_OUTLINE_EDIT;
            g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
            g_swapEdge = 0;
            SwapClick(ClientMid(b, twin));
            ASSERT_GE(g_swapEdge, 1);
            const TinEdge& r = g_tinEdges[g_swapEdge];
            EXPECT_EQ(Edge(std::abs(r.a), std::abs(r.b)), Edge(b, twin));
        }
    }
}

TEST_F(TinEditTest, BorderHoleAndConcaveEdgesAreNotSelected) {
    const Lattice l = Make(7, 4);
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
    const std::vector<TinEdge> before = RecordsCopy();
    // A border edge (no triangle behind it).
    SwapClick(ClientMid(l.At(0, 2), l.At(0, 3)));
    EXPECT_EQ(g_pickAux1, 0);
    // A hole edge.
    const int32_t e = InteriorRecord(l);
    const TinEdge r = g_tinEdges[e];
    MarkHoleTriangles(1, 1, 1, 1, 1, 1);
    SwapClick(ClientMid(-g_tinEdges[e].a, -g_tinEdges[e].b));
    EXPECT_EQ(g_pickAux1, 0);
    MarkHoleTriangles(1, 1, 1, 1, 1, 0);
    // Without the TIN shown, clicks are ignored.
    g_showTin = 0;
    SwapClick(ClientMid(r.a, r.b));
    EXPECT_EQ(g_pickAux1, 0);
    g_showTin = -1;
    EXPECT_TRUE(SameBytes(before));

    // A quadrilateral that is not convex: its diagonals do not cross, nothing is kept.
    InitDataModel();
    const int32_t a = AddPoint(0, 0), b = AddPoint(10, 0), s = AddPoint(12, 5), k = AddPoint(12, -5);
    tintest::SetTwoTriangleRecords(a, b, s, k);
    g_tinPresent = -1;
    g_viewCenterX = 5;
    g_viewCenterY = 0;
    ProjectAllData(0);
    const std::vector<TinEdge> quad = RecordsCopy();
    SwapClick(ClientMid(a, b));
    EXPECT_EQ(g_pickAux1, 0);
    EXPECT_EQ(g_swapNoCross, 1);
    SwapClick(ClientMid(a, b));
    EXPECT_TRUE(SameBytes(quad));
}

// Quadrilaterals A-K-B-S whose corner A lies on the diagonal S-K, or a hair (1e-15 to
// 1e-3 m) to either side of it, turned and moved near 0, 3e5 and 1e6: the swap may only
// turn a diagonal whose two new triangles turn the right way by CGAL's exact test, and
// must turn it when A lies clearly on its side.
TEST_F(TinEditTest, ASwapNeverTurnsADiagonalOfAQuadrilateralThatIsNotConvex) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 40 : 120);
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t swapped = 0, refused = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double origin = std::array<double, 3>{0.0, 3e5, 1e6}[i % 3] + 0.1 * u(rng);
        const double angle = 2 * M_PI * u(rng);
        // A's offset from the line S-K towards B: positive leaves A on B's side.
        double off = i % 4 == 0 ? 0 : testsupport::LogUniformHair(u(rng));
        if (i % 2 == 1) off = -off;
        if (i % 20 == 2) off = -2e-3;
        InitDataModel();
        const double t = 6 * (u(rng) - 0.5);
        const std::array<int32_t, 4> quad = tintest::AddTurnedQuadrilateral(origin, angle, off, t, [&] { return 10 * u(rng); });
        const int32_t a = quad[0], b = quad[1], s = quad[2], k = quad[3];
        tintest::SetTwoTriangleRecords(a, b, s, k);
        g_tinPresent = -1;
        const tintest::Point pa = tintest::MapPoint(a), pb = tintest::MapPoint(b);
        const tintest::Point ps = tintest::MapPoint(s), pk = tintest::MapPoint(k);
        // The drawn quadrilateral is a proper pair of triangles only when A-B separates S
        // and K exactly; a rounding that breaks that leaves nothing to test.
        if (CGAL::orientation(pa, pb, ps) != CGAL::LEFT_TURN || CGAL::orientation(pb, pa, pk) != CGAL::LEFT_TURN)
            continue;
        const bool convex = CGAL::orientation(ps, pk, pa) * CGAL::orientation(ps, pk, pb) < 0;
        g_viewCenterX = 0.5 * (g_points[a].x + g_points[b].x);
        g_viewCenterY = 0.5 * (g_points[a].y + g_points[b].y);
        g_projectionValid = 0;
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
        SwapClick(ClientMid(a, b));
        SwapClick({5, 5});
        const bool turned = Edge(g_tinEdges[1].a, g_tinEdges[1].b) == Edge(s, k);
        SCOPED_TRACE(testing::Message() << "case " << i << " offset " << off << " origin " << origin);
        if (turned) {
            ++swapped;
            EXPECT_TRUE(convex) << "a diagonal of a quadrilateral that is not convex turned";
            for (int32_t j = 1; j <= g_tinEdgeCount; ++j) {
                const TinEdge& r = g_tinEdges[j];
                EXPECT_EQ(CGAL::orientation(tintest::MapPoint(r.a), tintest::MapPoint(r.b),
                                            tintest::MapPoint(r.apexSearch)),
                          CGAL::LEFT_TURN)
                    << "record " << j;
            }
            EXPECT_TRUE(tincheck::CheckTinRecords().Ok()) << tincheck::CheckTinRecords().Text();
        } else {
            ++refused;
            EXPECT_FALSE(off <= -1e-3) << "a clearly convex quadrilateral was refused";
        }
    }
    EXPECT_GT(swapped, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(TinEditTest, ASwapWaitingForItsSecondClickDoesNotTurnALineTheTinNoLongerShows) {
    // Three triangles: A-B with S above and K below, and beyond A-K the point X far to the
    // west. The first click shows A-B with the convex quadrilateral A-K-B-S; then 尾根・谷
    // 補正 (enabled in any tool) turns A-K into B-X, so that A-B now has X behind it and
    // the quadrilateral A-X-B-S is not convex. The second click must leave A-B as it is.
    // (east, north): A (0, 0), B (10, 0), S (5, 5), K (6, -4), X (-20, -10); B and X are
    // numbered next to each other at one height, A above and K below it.
    const int32_t a = AddPoint(0, 0, 60), s = AddPoint(5, 5, 55), k = AddPoint(-4, 6, 40);
    const int32_t b = AddPoint(0, 10, 50), x = AddPoint(-10, -20, 50);
    tintest::SetTwoTriangleRecords(a, b, s, k);
    WriteTinEdges()[4].apexBack = x;
    g_tinEdgeCount = 7;
    WriteTinEdges()[6] = TinEdge{x, k, kNoApex, a, 0};
    WriteTinEdges()[7] = TinEdge{a, x, kNoApex, k, 0};
    SetTinEndRecord();
    g_tinPresent = -1;
    ASSERT_TRUE(tincheck::CheckTinRecords().Ok()) << tincheck::CheckTinRecords().Text();
    g_viewCenterX = -2;
    g_viewCenterY = -5;
    ProjectAllData(0);
    OnTinEdit();
    SwapClick(ClientMid(a, b));
    ASSERT_EQ(g_pickAux2, a);
    ASSERT_EQ(g_pickAux1, b);

    OnRidgeValleyCorrection();
    ASSERT_EQ(g_tinEdges[1].apexBack, x) << "the correction turned A-K";
    const tincheck::Report corrected = tincheck::CheckTinRecords();
    ASSERT_TRUE(corrected.Ok()) << corrected.Text();
    const std::vector<TinEdge> before = RecordsCopy();
    SwapClick({5, 5});
    EXPECT_TRUE(SameBytes(before));
    const tincheck::Report after = tincheck::CheckTinRecords();
    EXPECT_TRUE(after.Ok()) << after.Text();
    EXPECT_EQ(g_pickAux1, 0);
    // The line as it now is can be swapped only when its quadrilateral is convex: a new
    // first click on it is refused.
    SwapClick(ClientMid(a, b));
    EXPECT_EQ(g_pickAux1, 0);
}

// Jittered lattices at 1000 m and near 1e6, their points on two heights so that 尾根・谷補正
// finds level triangles to turn: between the two clicks of a swap, the correction, turns of
// the lines around the shown one and points taken away with their triangles, in random
// order. After the second click every triangle turns the right way by CGAL's exact test and
// the records are whole; a line that turned had a convex quadrilateral when it turned.
TEST_F(TinEditTest, RandomEditsBetweenTheClicksOfASwapLeaveNoTriangleTurnedOver) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 100 : 200);
    std::mt19937_64 rng(8402);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t swapped = 0, changedBetween = 0;
    // Each lattice serves ten swaps, its records and points put back between them.
    std::vector<TinEdge> built;
    for (int32_t n = 0; n < count; ++n) {
        const double x0 = n / 10 % 2 ? 1e6 + 0.375 : 1000.0, y0 = n / 10 % 2 ? 2e5 + 0.625 : 2000.0;
        if (n % 10 == 0) {
            InitDataModel();
            BuildLatticeTin(5, 10.0, 3.0, 8402 + n, x0, y0);
            built = RecordsCopy();
        }
        for (int32_t p = 1; p <= g_pointCount; ++p) {
            WritePoints()[p].z = u(rng) < 0.5 ? 50.0 : 51.0;
            WritePoints()[p].invalid = 0;
        }
        g_tinEdgeCount = static_cast<int32_t>(built.size());
        std::copy(built.begin(), built.end(), WriteTinEdges().Data() + 1);
        SetTinEndRecord();
        if (!tincheck::CheckTinRecords().Ok()) continue;  // the builder's own concern
        g_viewCenterX = x0 + 20;
        g_viewCenterY = y0 + 20;
        ProjectAllData(0);
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
        std::vector<int32_t> inner;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
            if (g_tinEdges[i].apexBack != kNoApex) inner.push_back(i);
        const TinEdge shown = g_tinEdges[inner[std::uniform_int_distribution<size_t>(0, inner.size() - 1)(rng)]];
        SwapClick(ClientMid(shown.a, shown.b));
        if (g_pickAux1 == 0) continue;  // not convex: nothing waits
        const std::vector<TinEdge> first = RecordsCopy();
        const int32_t quad[4] = {shown.a, shown.b, shown.apexBack, shown.apexSearch};
        for (int32_t step = 0, steps = 1 + n % 3; step < steps; ++step) {
            const double r = u(rng);
            if (r < 0.4) {
                CorrectRidgesValleys(0, 1, 2.0);  // as the command runs it, without the redraw
            } else if (r < 0.8) {
                // A line of the shown quadrilateral's sides, or one beyond, turned.
                std::vector<int32_t> near;
                for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
                    const TinEdge& o = g_tinEdges[i];
                    if (std::count(quad, quad + 4, std::abs(o.a)) + std::count(quad, quad + 4, std::abs(o.b)) >= 1 &&
                        !(std::abs(o.a) == shown.a && std::abs(o.b) == shown.b))
                        near.push_back(i);
                }
                TinPointLists lists(false);
                FlipTinEdgeLinked(lists, near[std::uniform_int_distribution<size_t>(0, near.size() - 1)(rng)]);
            } else {
                const int32_t p = u(rng) < 0.5 ? quad[std::uniform_int_distribution<int32_t>(0, 3)(rng)]
                                               : std::uniform_int_distribution<int32_t>(1, g_pointCount)(rng);
                WritePoints()[p].invalid = 1;
                DeleteUnusedPointTriangles();
            }
        }
        changedBetween += SameBytes(first) ? 0 : 1;
        const std::vector<TinEdge> before = RecordsCopy();
        const bool convex = [&] {
            const TinEdge& o = g_tinEdges[g_swapEdge];
            if (o.apexBack == kNoApex) return false;
            const tintest::Point pa = tintest::MapPoint(std::abs(o.a)), pb = tintest::MapPoint(std::abs(o.b));
            const tintest::Point ps = tintest::MapPoint(std::abs(o.apexSearch)), pk = tintest::MapPoint(std::abs(o.apexBack));
            return CGAL::orientation(ps, pk, pa) * CGAL::orientation(ps, pk, pb) < 0 &&
                   CGAL::orientation(pa, pb, ps) * CGAL::orientation(pa, pb, pk) < 0;
        }();
        const int32_t e = g_swapEdge;
        SwapClick({5, 5});
        SCOPED_TRACE(testing::Message() << "case " << n << " line " << shown.a << "-" << shown.b);
        if (!SameBytes(before)) {
            ++swapped;
            EXPECT_TRUE(convex) << "record " << e << " turned in a quadrilateral that is not convex";
        }
        const tincheck::Report after = tincheck::CheckTinRecords();
        EXPECT_TRUE(after.Ok()) << after.Text();
        int32_t turnedOver = 0;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& o = g_tinEdges[i];
            const tintest::Point pa = tintest::MapPoint(std::abs(o.a)), pb = tintest::MapPoint(std::abs(o.b));
            turnedOver += CGAL::orientation(pa, pb, tintest::MapPoint(std::abs(o.apexSearch))) != CGAL::LEFT_TURN;
            if (o.apexBack != kNoApex)
                turnedOver += CGAL::orientation(pa, pb, tintest::MapPoint(std::abs(o.apexBack))) != CGAL::RIGHT_TURN;
        }
        EXPECT_EQ(turnedOver, 0);
        if (HasFailure()) break;
    }
    EXPECT_GT(swapped, count / 4);
    EXPECT_GT(changedBetween, count / 4);
}

TEST_F(TinEditTest, TheSwapToolNeedsATinAndItsCommandSwitchesItOff) {
    AddPoint(0, 0);
    OnTinEdit();
    EXPECT_EQ(g_outlineEditState, 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網が計算されていません");
    InitDataModel();
    Make(4, 1);
    OnTinEdit();
    EXPECT_EQ(g_toolMode, MODE_OUTLINE_EDIT);
    EXPECT_EQ(g_outlineEditState, OUTLINE_EDIT_TIN_EDGE);
    OnTinEdit();
    EXPECT_EQ(g_toolMode, MODE_NONE);
    EXPECT_EQ(g_outlineEditState, 0);
}

TEST_F(TinEditTest, UnusedPointTrianglesGoOrTurnAway) {
    // Points 1..4 are A, B, back apex K and search apex S of one record.
    struct Case {
        const char* what;
        std::vector<int32_t> invalid;
        TinEdge record;
        bool kept;
        TinEdge want;
        std::vector<int32_t> outline = {};
    };
    const TinEdge r{1, 2, 3, 4, 7};
    const TinEdge hole{-1, -2, -3, -4, 0};
    const Case cases[] = {
        {"none invalid", {}, r, true, {1, 2, 3, 4, 0}},
        {"A invalid", {1}, r, false, {}},
        {"B invalid", {2}, r, false, {}},
        {"back apex invalid", {3}, r, true, {1, 2, kNoApex, 4, 0}},
        {"search apex invalid", {4}, r, true, {2, 1, kNoApex, 3, 0}},
        {"search apex invalid, no back", {4}, {1, 2, kNoApex, 4, 0}, false, {}},
        {"both apexes invalid", {3, 4}, r, false, {}},
        // The triangle 1-2-3 it now faces is no hole here; marks on the line stay.
        {"hole, search apex invalid", {4}, hole, true, {2, 1, kNoApex, 3, 0}},
        {"flip mark, search apex invalid", {4}, {-1, -2, 3, 4, 0}, true, {-2, -1, kNoApex, 3, 0}},
        {"watershed mark, search apex invalid", {4}, {-1, -2, -3, 4, 0}, true, {-2, -1, kNoApex, 3, 0}},
        {"temporarily invalid counts as valid", {-4}, r, true, {1, 2, 3, 4, 0}},
        // The outline's vertices are corners of the TIN whatever their marks.
        {"A invalid, an outline vertex", {1}, r, true, {1, 2, 3, 4, 0}, {1, 3, 2}},
        {"B invalid, the outline's last vertex", {2}, r, true, {1, 2, 3, 4, 0}, {5, 3, 2}},
        {"search apex invalid, the outline's first vertex", {4}, r, true, {1, 2, 3, 4, 0}, {4, 1, 2}},
        {"both apexes invalid, the back one an outline vertex", {3, 4}, r, true, {2, 1, kNoApex, 3, 0},
         {3, 1, 5}},
    };
    for (const Case& c : cases) {
        InitDataModel();
        for (int i = 0; i < 5; ++i) AddPoint(i, i * i);
        for (int32_t p : c.invalid) WritePoints()[std::abs(p)].invalid = p < 0 ? 99 : 1;
        if (!c.outline.empty()) SetOutline(c.outline);
        // The record between two others that stay, to see the order kept.
        g_tinEdgeCount = 3;
        WriteTinEdges()[1] = TinEdge{5, 1, kNoApex, 2, 0};
        WriteTinEdges()[2] = c.record;
        WriteTinEdges()[3] = TinEdge{2, 5, kNoApex, 1, 0};
        if (!c.invalid.empty() && c.invalid[0] <= 2 && c.invalid[0] > 0) {
            // Keep the neighbours free of the invalid end point.
            WriteTinEdges()[1] = TinEdge{5, 3, kNoApex, 4, 0};
            WriteTinEdges()[3] = TinEdge{4, 5, kNoApex, 3, 0};
        }
        const TinEdge first = g_tinEdges[1], last = g_tinEdges[3];
        SetTinEndRecord();
        DeleteUnusedPointTriangles();
        ASSERT_EQ(g_tinEdgeCount, c.kept ? 3 : 2) << c.what;
        EXPECT_EQ(std::memcmp(&g_tinEdges[1], &first, sizeof first), 0) << c.what;
        EXPECT_EQ(std::memcmp(&g_tinEdges[g_tinEdgeCount], &last, sizeof last), 0) << c.what;
        if (c.kept) {
            EXPECT_EQ(std::memcmp(&g_tinEdges[2], &c.want, sizeof c.want), 0) << c.what;
        }
        EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1) << c.what;
        EXPECT_EQ(g_dataChanged, -1);
    }
}

TEST_F(TinEditTest, ARectangleRegistersAndReleasesTheHolesOfItsPoints) {
    const Lattice l = Make(8, 6);
    const std::vector<TinEdge> before = RecordsCopy();
    // The rectangle around rows 2..4 and columns 3..5 of the lattice.
    const auto [x0, y0] = Client(1000.0 + 15.0, 2000.0 + 25.0);
    const auto [x1, y1] = Client(1000.0 + 45.0, 2000.0 + 55.0);
    std::set<int32_t> inside;
    for (int32_t r = 2; r <= 4; ++r)
        for (int32_t c = 3; c <= 5; ++c) inside.insert(l.At(r, c));
    int32_t taken = 0;
    for (const TinEdge& r : before) taken += inside.count(r.a) && inside.count(r.b);

    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_HOLE_REGISTER;
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(ApplyRectangleSelection(x0, y0, x1, y1), 9);
    EXPECT_TRUE(SameBytes(before));
    EXPECT_EQ(ApplyRectangleSelection(x1, y1, x0, y0), 9);
    EXPECT_EQ(RecordedMessages().back().text, "選択範囲を中抜登録します");
    EXPECT_EQ(RecordedMessages().back().caption, "確認");
    EXPECT_EQ(static_cast<int32_t>(Triangles(true, false).size() > 0), 1);
    int32_t negative = 0;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) negative += g_tinEdges[i].a < 0;
    EXPECT_EQ(negative, taken);
    for (int32_t p = 1; p <= g_pointCount; ++p) EXPECT_EQ(g_points[p].flags & kPointFlagRectSelected, 0);

    g_outlineEditState = OUTLINE_EDIT_HOLE_DELETE;
    EXPECT_EQ(ApplyRectangleSelection(x0, y0, x1, y1), 9);
    EXPECT_EQ(RecordedMessages().back().text, "選択範囲を中抜解除します");
    EXPECT_TRUE(SameBytes(before));

    // Nothing inside, or the swap tool: nothing happens.
    const auto [e0, f0] = Client(900.0, 1900.0);
    EXPECT_EQ(ApplyRectangleSelection(e0, f0, e0 + 20, f0 + 20), 0);
    g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
    EXPECT_EQ(ApplyRectangleSelection(x0, y0, x1, y1), 0);
    EXPECT_TRUE(SameBytes(before));
}

TEST_F(TinEditTest, PartialRecalculationByPolygonAndByRectangle) {
    for (const bool byRectangle : {false, true}) {
        InitDataModel();
        const Lattice l = Make(10, 8);
        const double area = CheckTin().area;
        // The block of cells from column 2 to 6 and row 2 to 6 gets new points.
        const std::vector<int32_t> ring = l.Path({{2, 2}, {6, 2}, {6, 6}, {2, 6}});
        std::set<int32_t> block;
        for (int32_t r = 2; r <= 6; ++r)
            for (int32_t c = 2; c <= 6; ++c) block.insert(l.At(r, c));
        std::set<std::pair<int32_t, int32_t>> outside;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            if (!block.count(r.a) || !block.count(r.b)) outside.insert(Edge(r.a, r.b));
        }
        std::mt19937_64 rng(5);
    std::cout.precision(17);
        std::uniform_real_distribution<double> u(25.0, 55.0);
        for (int i = 0; i < 30; ++i) AddPoint(1000.0 + u(rng), 2000.0 + u(rng), 60.0);
        ProjectAllData(0);

        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
        if (byRectangle) {
            const auto [x0, y0] = Client(1000.0 + 15.0, 2000.0 + 15.0);
            const auto [x1, y1] = Client(1000.0 + 65.0, 2000.0 + 65.0);
            EXPECT_GT(ApplyRectangleSelection(x0, y0, x1, y1), 0);
            EXPECT_EQ(RecordedMessages().at(0).text, "三角網部分計算を開始します");
        } else {
            for (int32_t p : ring) PolygonClick(p);
            EXPECT_EQ(g_pickList2.Count(), static_cast<int32_t>(ring.size()));
            PolygonClick(ring[0]);
            EXPECT_EQ(RecordedMessages().at(0).text, "三角網再計算を開始します。");
            EXPECT_EQ(g_toolMode, MODE_NONE);
        }
        // Every new point is in the TIN, which is still a proper Delaunay triangulation
        // of the same area, and the lines outside the block stayed.
        const TinCheck c = CheckTin();
        EXPECT_EQ(c.openRecords, 0);
        EXPECT_EQ(c.badTurns, 0);
        EXPECT_EQ(c.duplicateEdges, 0);
        EXPECT_EQ(c.notLocallyDelaunay, 0);
        EXPECT_NEAR(c.area, area, 1e-6 * area);
        std::set<int32_t> vertices;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            EXPECT_GT(g_tinEdges[i].a, 0) << "no hole mark left";
            vertices.insert(g_tinEdges[i].a);
            vertices.insert(g_tinEdges[i].b);
        }
        EXPECT_EQ(static_cast<int32_t>(vertices.size()), g_pointCount) << byRectangle;
        const std::set<std::pair<int32_t, int32_t>> now = TinEdgeSet();
        for (const auto& e : outside) EXPECT_TRUE(now.count(e)) << byRectangle << " " << e.first << "-" << e.second;
    }
}

TEST_F(TinEditTest, ThePolygonFollowsTinEdgesAndClosesFromTheThirdPoint) {
    const Lattice l = Make(6, 2);
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_HOLE_DELETE;
    PolygonClick(l.At(1, 1));
    PolygonClick(l.At(3, 3));  // not joined by an edge: ignored
    EXPECT_EQ(g_pickList2.Count(), 1);
    PolygonClick(l.At(1, 2));
    PolygonClick(l.At(1, 1));  // two points do not close
    EXPECT_EQ(g_pickList2.Count(), 2);
    PolygonClick(l.At(1, 2));  // the last point again takes it back
    EXPECT_EQ(g_pickList2.Count(), 1);
    EXPECT_EQ(g_points[l.At(1, 2)].flags & kPointFlagPickList2, 0);
    EXPECT_EQ(g_toolMode, MODE_OUTLINE_EDIT);
}

// A rectangle dragged while the polygon is drawn clears the points' picked marks; the
// polygon still takes each vertex once, takes back its last one, and two vertices do not close.
TEST_F(TinEditTest, APolygonVertexIsTakenOnceAfterARectangleClearedTheMarks) {
    const Lattice l = Make(6, 2);
    g_toolMode = MODE_OUTLINE_EDIT;
    for (const int32_t state : {OUTLINE_EDIT_HOLE_REGISTER, OUTLINE_EDIT_HOLE_DELETE, OUTLINE_EDIT_PARTIAL_TIN}) {
        SCOPED_TRACE(state);
        ClearPicks();
        g_outlineEditState = state;
        const int32_t a = l.At(1, 1), b = l.At(1, 2), c = l.At(1, 3);
        PolygonClick(a);
        PolygonClick(b);
        EXPECT_EQ(ApplyRectangleSelection(1, 1, 4, 4), 0);  // empty ground
        PolygonClick(a);  // two vertices do not close
        EXPECT_EQ(g_pickList2.Count(), 2);
        PolygonClick(c);
        ASSERT_EQ(g_pickList2.Count(), 3);
        EXPECT_EQ(ApplyRectangleSelection(1, 1, 4, 4), 0);
        PolygonClick(b);  // already a vertex
        ASSERT_EQ(g_pickList2.Count(), 3);
        EXPECT_EQ(g_pickList2[1], a);
        EXPECT_EQ(g_pickList2[2], b);
        EXPECT_EQ(g_pickList2[3], c);
        PolygonClick(c);  // the last vertex again takes it back
        EXPECT_EQ(g_pickList2.Count(), 2);
        EXPECT_EQ(g_toolMode, MODE_OUTLINE_EDIT);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

TEST_F(TinEditTest, ADraggedRectangleIsAClickOnlyWhenItSelectedNothing) {
    const Lattice l = Make(6, 7);
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_HOLE_REGISTER;
    const std::vector<TinEdge> before = RecordsCopy();
    auto drag = [](std::pair<int32_t, int32_t> from, std::pair<int32_t, int32_t> to) {
        OnViewLButtonDown(kMouseFlagLeft, from.first, from.second, false);
        OnViewMouseMove(kMouseFlagLeft, (from.first + to.first) / 2, (from.second + to.second) / 2);
        OnViewMouseMove(kMouseFlagLeft, to.first, to.second);
        OnViewLButtonUp(0, to.first, to.second, false);
    };
    // From south-west of one point to a point two cells north-east: the points between are
    // selected and the selection is asked about (No); the release is no click.
    const int32_t p = l.At(2, 2), target = l.At(3, 4);
    const auto [px, py] = ClientOf(p);
    QueueMessageAnswer(msg::kIdNo);
    ProjectAllData(0);
    drag({px - 12, py + 12}, ClientOf(target));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages().back().text, "選択範囲を中抜登録します");
    EXPECT_EQ(g_pickList2.Count(), 0);
    EXPECT_EQ(g_dragState, 0);
    EXPECT_TRUE(SameBytes(before));
    // A rectangle from empty ground that ends on a point: nothing selected, so the release
    // is the polygon tool's click there.
    ClearRecordedMessages();
    const auto [tx, ty] = ClientOf(target);
    drag({tx + 12, ty + 12}, {tx, ty});
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_pickList2.Count(), 1);
    EXPECT_EQ(g_pickList2[1], target);
}

TEST_F(TinEditTest, TheBadTriangleCheckTellsHowManyItFound) {
    const Lattice l = Make(6, 9);
    OnBadTriangleCheck();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "不良三角網はありませんでした。");
    // A second record of an interior edge: its back triangle is held three times.
    const int32_t e = InteriorRecord(l);
    ASSERT_EQ(EnsureTinEdgeCapacity(g_tinEdgeCount + 1), 0);
    WriteTinEdges()[++g_tinEdgeCount] = WriteTinEdges()[e];
    SetTinEndRecord();
    ClearRecordedMessages();
    OnBadTriangleCheck();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    const int32_t n = std::count_if(g_tinEdges + 1, g_tinEdges + 1 + g_tinEdgeCount,
                                    [](const TinEdge& r) { return r.a < 0 && r.b < 0; });
    ASSERT_GT(n, 0);
    EXPECT_EQ(RecordedMessages()[0].text, FormatString("不良三角網が %d個あります。", n));
}

namespace {

// Scattered points in a 200 m square with the outline along its sides, points at least
// `spacing` apart; the TIN's triangles on the west side, a strip, are registered holes (each
// record holding one on its search side). Returns the strip's triangles.
std::set<Triangle> BuildScatteredTinWithHoleStrip(uint32_t seed, double spacing = 0.0) {
    std::vector<int32_t> ring;
    for (int32_t i = 0; i < 20; ++i) ring.push_back(AddPoint(1000.0 + 10 * i, 2000.0, 50.0));
    for (int32_t i = 0; i < 20; ++i) ring.push_back(AddPoint(1200.0, 2000.0 + 10 * i, 50.0));
    for (int32_t i = 0; i < 20; ++i) ring.push_back(AddPoint(1200.0 - 10 * i, 2200.0, 50.0));
    for (int32_t i = 0; i < 20; ++i) ring.push_back(AddPoint(1000.0, 2200.0 - 10 * i, 50.0));
    SetOutline(ring);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(2.0, 198.0), z(40.0, 60.0);
    for (int32_t i = 0; i < 400;) {
        const double x = 1000.0 + u(rng), y = 2000.0 + u(rng), h = z(rng);
        bool apart = true;
        for (int32_t p = 1; p <= g_pointCount && apart; ++p)
            apart = std::hypot(g_points[p].x - x, g_points[p].y - y) >= spacing;
        if (!apart) continue;
        AddPoint(x, y, h);
        ++i;
    }
    BuildTinInOutline();
    std::set<Triangle> strip;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        if (g_points[r.a].y > 2025.0 || g_points[r.b].y > 2025.0 || g_points[r.apexSearch].y > 2025.0) continue;
        for (int32_t* v : {&r.a, &r.b, &r.apexBack, &r.apexSearch})
            if (*v != kNoApex) *v = -*v;
        strip.insert(SortedTriangle(r.a, r.b, r.apexSearch));
    }
    return strip;
}

// The hole triangles of a whole TIN: a fault of the records fails the test.
std::set<Triangle> CheckedHoleTriangles(const std::string& where) {
    const tincheck::Report rep = tincheck::CheckTinRecords();
    EXPECT_TRUE(rep.Ok()) << where << "\n" << rep.Text();
    return rep.holes;
}

// Every triangle the records hold, hole or not, either side.
std::set<Triangle> AllTriangles() {
    std::set<Triangle> all = Triangles(false, true);
    const std::set<Triangle> holes = Triangles(true, true);
    all.insert(holes.begin(), holes.end());
    return all;
}

}  // namespace

TEST_F(TinEditTest, PartialRecalculationByRectangleOnScatteredPointsLeavesNoNewHole) {
    // A strip on the west side is a hole before every recalculation and must stay one.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> corner(0.0, 1.0);
    int32_t recalculated = 0;
    for (int32_t k = 0; k < 30; ++k) {
        InitDataModel();
        const std::set<Triangle> strip = BuildScatteredTinWithHoleStrip(100 + k);
        const std::set<Triangle> delaunay = CgalFacesOutsideHoles({});
        ClearRecordedMessages();
        g_viewScale = 2.5;
        g_viewCenterX = 1100.0;
        g_viewCenterY = 2100.0;
        ProjectAllData(0);
        // Rectangles of 15 to 120 m east of the strip.
        const double size = 15.0 + 105.0 * corner(rng);
        const double x = 1000.0 + (200.0 - size) * corner(rng), y = 2040.0 + (160.0 - size) * corner(rng);
        const auto [x0, y0] = Client(x, y);
        const auto [x1, y1] = Client(x + size, y + size);
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
        QueueMessageAnswer(msg::kIdYes);
        if (ApplyRectangleSelection(x0, y0, x1, y1) == 0) continue;
        if (!RecordedMessages().empty()) {
            // Asked and answered Yes: the rebuild completes, giving the same Delaunay
            // triangulation (the traced ring runs along its lines).
            ++recalculated;
            EXPECT_EQ(RecordedMessages().size(), 1u) << RecordedMessages().back().text << " rectangle " << k;
            EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << "rectangle " << k;
            EXPECT_EQ(AllTriangles(), delaunay) << "rectangle " << k;
        }

        const std::string where = "rectangle " + std::to_string(k) + ": " + std::to_string(size) + " m at " +
                                  std::to_string(x) + ", " + std::to_string(y);
        EXPECT_EQ(CheckedHoleTriangles(where), strip) << where;
        ReleaseAllHoleMarks();
        const TinCheck c = CheckTin();
        EXPECT_EQ(c.openRecords + c.badTurns + c.duplicateEdges, 0) << "rectangle " << k;
    }
    EXPECT_GT(recalculated, 20);
}

TEST_F(TinEditTest, PartialRecalculationByPolygonOnScatteredPointsLeavesNoNewHole) {
    // Polygons along TIN lines east of a hole strip that must stay a hole; points 2 m apart
    // so that a click at a point's pixel picks that point. Every third rebuild the user
    // stops with Q, which brings the old TIN back.
    std::mt19937_64 rng(23);
    std::uniform_int_distribution<size_t> size(4, 120);
    for (int32_t k = 0; k < 30; ++k) {
        InitDataModel();
        const std::set<Triangle> strip = BuildScatteredTinWithHoleStrip(200 + k, 2.0);
        const std::set<Triangle> delaunay = CgalFacesOutsideHoles({});
        ASSERT_EQ(AllTriangles(), delaunay) << "polygon " << k << ": the TIN before";
        const std::vector<int32_t> ring = RandomPatchRing(rng, size(rng), [](int32_t p) {
            const RandomPoint& q = g_points[p];
            return q.x > 1005.0 && q.x < 1195.0 && q.y > 2040.0 && q.y < 2195.0;
        });
        double lowX = 1e9, highX = -1e9, lowY = 1e9, highY = -1e9;
        for (int32_t p : ring) {
            lowX = std::min(lowX, g_points[p].x);
            highX = std::max(highX, g_points[p].x);
            lowY = std::min(lowY, g_points[p].y);
            highY = std::max(highY, g_points[p].y);
        }
        g_viewCenterX = 0.5 * (lowX + highX);
        g_viewCenterY = 0.5 * (lowY + highY);
        g_viewScale = std::min(5.0, 500.0 / std::max(highX - lowX, highY - lowY));

        ClearRecordedMessages();
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
        for (int32_t p : ring) PolygonClick(p);
        ASSERT_EQ(g_pickList2.Count(), static_cast<int32_t>(ring.size())) << "polygon " << k;
        const bool stop = k % 3 == 2;
        QueueMessageAnswer(msg::kIdOk);
        if (stop) SetHeadlessPumpCallback([] { SetHeadlessKeyDown('Q', true); });
        PolygonClick(ring[0]);
        SetHeadlessPumpCallback(nullptr);
        SetHeadlessKeyDown('Q', false);
        EXPECT_EQ(g_toolMode, MODE_NONE);
        if (stop) {
            EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped) << "polygon " << k;
        } else {
            EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << "polygon " << k;
            EXPECT_EQ(RecordedMessages().size(), 1u) << RecordedMessages().back().text << " polygon " << k;
        }

        // The same Delaunay triangulation, new or the old one back (the polygon's sides were
        // Delaunay lines), and no hole but the strip.
        const std::string where = "polygon " + std::to_string(k) + " of " + std::to_string(ring.size()) + " points";
        EXPECT_EQ(CheckedHoleTriangles(where), strip) << where;
        EXPECT_EQ(AllTriangles(), delaunay) << "polygon " << k;
        ReleaseAllHoleMarks();
        const TinCheck c = CheckTin();
        EXPECT_EQ(c.openRecords + c.badTurns + c.duplicateEdges + c.notLocallyDelaunay, 0) << "polygon " << k;
    }
}

TEST_F(TinEditTest, PartialRecalculationGivenUpLeavesTheHolesRegisteredBefore) {
    // A hole of five triangles registered with 中抜登録, then a rectangle of 三角網部分計算
    // over it answered いいえ, or one over a single hole line (no ring to trace): the TIN
    // stays as it was, the hole with it.
    std::mt19937_64 rng(31);
    for (int32_t k = 0; k < 12; ++k) {
        InitDataModel();
        const Lattice l = Make(10, 40 + k);
        std::set<int32_t> interior;
        for (int32_t r = 2; r <= 7; ++r)
            for (int32_t c = 2; c <= 7; ++c) interior.insert(l.At(r, c));
        std::set<Triangle> patch;
        const std::vector<int32_t> ring =
            RandomPatchRing(rng, 5, [&](int32_t p) { return interior.count(p) != 0; }, &patch);
        ASSERT_EQ(patch.size(), 5u) << "patch " << k;
        ApplyHolePolygon(kHoleAreaVolume, SetPickPolygon(ring));
        ClearPicks();
        ASSERT_EQ(Triangles(true, false), patch) << "patch " << k;
        const std::vector<TinEdge> before = RecordsCopy();

        // The box of the hole with a margin, and the box of its shortest hole line.
        double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
        for (int32_t p : ring) {
            x0 = std::min(x0, g_points[p].x);
            x1 = std::max(x1, g_points[p].x);
            y0 = std::min(y0, g_points[p].y);
            y1 = std::max(y1, g_points[p].y);
        }
        int32_t line = 0;
        double shortest = HUGE_VAL;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            if (!IsHoleRecord(r)) continue;
            const RandomPoint &a = g_points[-r.a], &b = g_points[-r.b];
            if (std::hypot(a.x - b.x, a.y - b.y) < shortest) {
                shortest = std::hypot(a.x - b.x, a.y - b.y);
                line = i;
            }
        }
        const RandomPoint &a = g_points[-g_tinEdges[line].a], &b = g_points[-g_tinEdges[line].b];
        struct Case {
            const char* what;
            double x0, y0, x1, y1;
            int32_t selected;  // 0: not checked
            bool asked;
        };
        const Case cases[] = {
            {"the hole answered いいえ", x0 - 3, y0 - 3, x1 + 3, y1 + 3, 0, true},
            {"one hole line, no ring", std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1, std::max(a.x, b.x) + 1,
             std::max(a.y, b.y) + 1, 2, false},
        };
        for (const Case& c : cases) {
            std::copy(before.begin(), before.end(), WriteTinEdges().Data() + 1);
            ClearRecordedMessages();
            g_toolMode = MODE_OUTLINE_EDIT;
            g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
            if (c.asked) QueueMessageAnswer(msg::kIdNo);
            ProjectAllData(0);
            const auto [px0, py0] = Client(c.x0, c.y0);
            const auto [px1, py1] = Client(c.x1, c.y1);
            const int32_t selected = ApplyRectangleSelection(px0, py0, px1, py1);
            if (c.selected != 0) {
                ASSERT_EQ(selected, c.selected) << c.what << ", patch " << k;
            }
            ASSERT_GT(selected, 0) << c.what << ", patch " << k;
            EXPECT_EQ(RecordedMessages().size(), c.asked ? 1u : 0u) << c.what << ", patch " << k;
            EXPECT_TRUE(SameBytes(before)) << c.what << ", patch " << k;
            EXPECT_EQ(Triangles(true, false), patch) << c.what << ", patch " << k;
            for (int32_t p = 1; p <= g_pointCount; ++p)
                EXPECT_EQ(g_points[p].flags & (kPointFlagRectSelected | kPointFlagPickList2), 0) << c.what;
        }
    }
}

namespace {

constexpr const char* kPartialRefusedText =
    "この範囲の三角網部分計算では三角網が整合しないため、三角網は元のままです。";

// Scattered points as BuildScatteredTinWithHoleStrip, but without holes and with about a
// fifth of them doubled by a partner 0.25 to 0.3 mm away; the TIN built. False when the
// build did not complete (the builder's own concern, not this test's).
bool BuildScatteredTinWithNearPairs(uint64_t seed) {
    std::vector<int32_t> ring;
    for (int32_t i = 0; i < 10; ++i) ring.push_back(AddPoint(1000.0 + 20 * i, 2000.0, 50.0));
    for (int32_t i = 0; i < 10; ++i) ring.push_back(AddPoint(1200.0, 2000.0 + 20 * i, 50.0));
    for (int32_t i = 0; i < 10; ++i) ring.push_back(AddPoint(1200.0 - 20 * i, 2200.0, 50.0));
    for (int32_t i = 0; i < 10; ++i) ring.push_back(AddPoint(1000.0, 2200.0 - 20 * i, 50.0));
    SetOutline(ring);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(2.0, 198.0), z(40.0, 60.0), unit(0.0, 1.0);
    for (int32_t i = 0; i < 150; ++i) {
        const double x = 1000.0 + u(rng), y = 2000.0 + u(rng);
        AddPoint(x, y, z(rng));
        if (unit(rng) < 0.2) {
            const double d = 0.00025 + 0.00005 * unit(rng), a = 2 * M_PI * unit(rng);
            AddPoint(x + d * std::cos(a), y + d * std::sin(a), z(rng));
        }
    }
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    g_tinEdgeCapacity = 4 * g_pointCount + 100;
    if (GrowTinEdgeBlock(g_tinEdgeCapacity) != 0) return false;
    g_tinEdgeCount = 0;
    BuildTinRegions(0);
    g_tinPresent = -1;
    return LastTinBuildResult() == TinBuildResult::kComplete;
}

}  // namespace

TEST_F(TinEditTest, PartialRecalculationWithPointsFractionsOfAMillimetreApartKeepsTheTinWhole) {
    // Rectangles answered はい over a TIN with points 0.25-0.3 mm apart: afterwards the TIN is
    // whole and covers the same ground, or the recalculation was refused and changed nothing.
    // TIN k has its points and rectangles from seeds of its own; the first ones listed are
    // TINs on which a rectangle once left a triangle held by one record.
    std::vector<int32_t> tins;
    for (int32_t k = 0, n = testsupport::RandomCaseCount(6); k < n; ++k) tins.push_back(1000 + k);
    int32_t rebuilt = 0, refused = 0;
    for (const int32_t k : tins) {
        InitDataModel();
        if (!BuildScatteredTinWithNearPairs(6400 + k)) continue;
        const tincheck::Report start = tincheck::CheckTinRecords();
        if (!start.Ok()) continue;  // the builders' own faults are not this test's
        const double area = tincheck::PlanArea(start.triangles);
        g_viewScale = 2.5;
        g_viewCenterX = 1100.0;
        g_viewCenterY = 2100.0;
        std::mt19937_64 rng(64003 + k);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int32_t j = 0; j < 10; ++j) {
            ProjectAllData(0);
            const double size = 10.0 + 60.0 * unit(rng);
            const double x = 1000.0 + (200.0 - size) * unit(rng), y = 2000.0 + (200.0 - size) * unit(rng);
            const auto [x0, y0] = Client(x, y);
            const auto [x1, y1] = Client(x + size, y + size);
            const std::vector<TinEdge> before = RecordsCopy();
            ClearRecordedMessages();
            g_toolMode = MODE_OUTLINE_EDIT;
            g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
            QueueMessageAnswer(msg::kIdYes);
            ApplyRectangleSelection(x0, y0, x1, y1);
            const std::string where = "TIN " + std::to_string(k) + " rectangle " + std::to_string(j);
            if (RecordedMessages().size() > 1) {
                // Refused, or the builder stopped: the TIN stays as it was either way.
                ++refused;
                EXPECT_TRUE(SameBytes(before)) << where << ": " << RecordedMessages().back().text;
            } else if (!RecordedMessages().empty()) {
                ++rebuilt;
            }
            const tincheck::Report after = tincheck::CheckTinRecords();
            const double areaAfter = tincheck::PlanArea(after.triangles);
            if (!after.Ok() || std::fabs(areaAfter - area) > 1e-9 * area) {
                // The rest of this TIN would only repeat the fault; the next TIN goes on.
                ADD_FAILURE() << where << ": plan area " << areaAfter << " for " << area << "\n" << after.Text();
                break;
            }
        }
    }
    EXPECT_GT(rebuilt, 0);
    std::printf("%zu TINs, %d rectangles rebuilt, %d refused or stopped\n", tins.size(), rebuilt, refused);
}

TEST_F(TinEditTest, UnusedPointTrianglesBesideHolesAndWatershedMarksKeepOneFormPerTriangle) {
    // A 7 x 7 grid 1 m apart, its centre point made invalid: the lines of the ring around
    // the centre's star turn to face the triangles beyond, which must keep their own form.
    enum Beside { kHolesBeyond, kStarHole, kWatershedOnRing };
    for (const Beside beside : {kHolesBeyond, kStarHole, kWatershedOnRing}) {
        InitDataModel();
        const Lattice l = BuildLatticeTin(7, 1.0, 0.0, 3);
        for (int32_t r = 0; r < 7; ++r)
            for (int32_t c = 0; c < 7; ++c) WritePoints()[l.At(r, c)].z = 50.0 + 0.4 * std::sin(r + 0.7 * c) + 0.1 * r;
        const int32_t centre = l.At(3, 3);
        const std::set<Triangle> all = AllTriangles();
        std::set<Triangle> star, beyond;
        std::set<std::pair<int32_t, int32_t>> ring;
        for (const Triangle& t : all)
            if (t[0] == centre || t[1] == centre || t[2] == centre) {
                star.insert(t);
                std::vector<int32_t> others;
                for (int32_t v : t)
                    if (v != centre) others.push_back(v);
                ring.insert(Edge(others[0], others[1]));
            }
        for (const Triangle& t : all) {
            if (star.count(t)) continue;
            for (const auto& [p, q] : ring)
                if ((t[0] == p || t[1] == p || t[2] == p) && (t[0] == q || t[1] == q || t[2] == q)) beyond.insert(t);
        }
        ASSERT_EQ(beyond.size(), ring.size());
        auto makeHoles = [](const std::set<Triangle>& ts) {
            for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
                TinEdge& r = WriteTinEdges()[i];
                if (!ts.count(SortedTriangle(r.a, r.b, r.apexSearch))) continue;
                for (int32_t* v : {&r.a, &r.b, &r.apexBack, &r.apexSearch})
                    if (*v != kNoApex) *v = -std::abs(*v);
            }
        };
        if (beside == kHolesBeyond) makeHoles(beyond);
        if (beside == kStarHole) makeHoles(star);
        if (beside == kWatershedOnRing)
            for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
                if (ring.count(Edge(std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b)))) ToggleEdgeMark(i, 0);
        ASSERT_EQ(CheckedHoleTriangles("before"), beside == kHolesBeyond ? beyond : beside == kStarHole ? star : std::set<Triangle>{});
        WritePoints()[centre].invalid = 1;
        DeleteUnusedPointTriangles();
        const tincheck::Report after = tincheck::CheckTinRecords();
        ASSERT_TRUE(after.Ok()) << "case " << beside << "\n" << after.Text();
        std::set<Triangle> rest;
        std::set_difference(all.begin(), all.end(), star.begin(), star.end(), std::inserter(rest, rest.end()));
        EXPECT_EQ(after.triangles, rest) << "case " << beside;
        EXPECT_EQ(after.holes, beside == kHolesBeyond ? beyond : std::set<Triangle>{}) << "case " << beside;
        if (beside == kWatershedOnRing) {
            for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
                if (ring.count(Edge(std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b)))) {
                    EXPECT_TRUE(IsWatershedMarked(i)) << "the mark stays on ring record " << i;
                }
        }
        InvertHoleMarks();
        std::set<Triangle> inverted;
        std::set_difference(rest.begin(), rest.end(), after.holes.begin(), after.holes.end(),
                            std::inserter(inverted, inverted.end()));
        EXPECT_EQ(CheckedHoleTriangles("inverted"), inverted) << "case " << beside;
    }
}

TEST_F(TinEditTest, PartialRecalculationAroundACutOpeningKeepsItOpen) {
    // The 2 x 2 cells around a lattice point cut out by 中抜登録 三角網削除 (the point stays,
    // unused), then a rectangle around the opening answered はい: the rebuilt part covers
    // what the replaced triangles covered, so the opening stays and the area is kept.
    for (uint32_t seed : {21u, 22u, 23u}) {
        InitDataModel();
        const Lattice l = Make(9, seed);
        ApplyHolePolygon(kHoleCutTin, SetPickPolygon(l.Path({{3, 3}, {5, 3}, {5, 5}, {3, 5}})));
        ClearPicks();
        const tincheck::Report cut = tincheck::CheckTinRecords();
        ASSERT_TRUE(cut.Ok()) << cut.Text();
        ASSERT_EQ(AllTriangles().size(), cut.triangles.size());
        const double area = tincheck::PlanArea(cut.triangles);
        const std::vector<int32_t> opening = l.Path({{3, 3}, {5, 3}, {5, 5}, {3, 5}});
        const auto [x0, y0] = Client(1000.0 + 15.0, 2000.0 + 15.0);
        const auto [x1, y1] = Client(1000.0 + 65.0, 2000.0 + 65.0);
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdYes);
        ASSERT_GT(ApplyRectangleSelection(x0, y0, x1, y1), 0);
        ASSERT_EQ(RecordedMessages().size(), 1u) << RecordedMessages().back().text;
        const tincheck::Report after = tincheck::CheckTinRecords();
        ASSERT_TRUE(after.Ok()) << "seed " << seed << "\n" << after.Text();
        EXPECT_NEAR(tincheck::PlanArea(after.triangles), area, 1e-9 * area) << "seed " << seed;
        std::vector<double> xs, ys;
        for (int32_t p : opening) {
            xs.push_back(g_points[p].x);
            ys.push_back(g_points[p].y);
        }
        for (const Triangle& t : after.triangles) {
            const double cx = (g_points[t[0]].x + g_points[t[1]].x + g_points[t[2]].x) / 3.0;
            const double cy = (g_points[t[0]].y + g_points[t[1]].y + g_points[t[2]].y) / 3.0;
            EXPECT_FALSE(InsideOrNearRing(xs, ys, cx, cy)) << "seed " << seed << ": a triangle in the opening";
        }
    }
}

TEST_F(TinEditTest, CuttingByAPolygonAlongOrAcrossTinLinesTakesWholeTrianglesByTheirCentroid) {
    // An 11 x 11 grid 2 m apart: polygons along the TIN lines and across them (the diamond
    // through grid nodes first found). The triangles whose centroid lies inside go, the
    // rest stay whole with the opening's border on the records around it.
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> nodes;  // (row, column)
    };
    const Case cases[] = {
        {"diamond across lines", {{3, 5}, {5, 7}, {7, 5}, {5, 3}}},
        {"square along lines", {{2, 2}, {2, 6}, {6, 6}, {6, 2}}},
        {"triangle across lines", {{1, 1}, {2, 8}, {8, 4}}},
        {"notched polygon across lines", {{2, 2}, {2, 8}, {5, 5}, {8, 8}, {8, 2}}},
    };
    for (const Case& c : cases) {
        InitDataModel();
        const Lattice l = BuildLatticeTin(11, 2.0, 0.0, 5);
        const tincheck::Report before = tincheck::CheckTinRecords();
        ASSERT_TRUE(before.Ok()) << before.Text();
        std::vector<int32_t> ring;
        std::vector<double> xs, ys;
        for (const auto& [r, col] : c.nodes) {
            ring.push_back(l.At(r, col));
            xs.push_back(g_points[ring.back()].x);
            ys.push_back(g_points[ring.back()].y);
        }
        std::set<Triangle> gone, rest;
        for (const Triangle& t : before.triangles) {
            const double cx = (g_points[t[0]].x + g_points[t[1]].x + g_points[t[2]].x) / 3.0;
            const double cy = (g_points[t[0]].y + g_points[t[1]].y + g_points[t[2]].y) / 3.0;
            (InsideOrNearRing(xs, ys, cx, cy) ? gone : rest).insert(t);
        }
        ASSERT_FALSE(gone.empty()) << c.what;
        ApplyHolePolygon(kHoleCutTin, SetPickPolygon(ring));
        ClearPicks();
        const tincheck::Report after = tincheck::CheckTinRecords();
        ASSERT_TRUE(after.Ok()) << c.what << "\n" << after.Text();
        EXPECT_EQ(after.triangles, rest) << c.what;
        EXPECT_NEAR(tincheck::PlanArea(after.triangles), tincheck::PlanArea(before.triangles) - tincheck::PlanArea(gone),
                    1e-9)
            << c.what;
    }
}

TEST_F(TinEditTest, PartialRecalculationThatWouldReachIntoACutOpeningIsRefusedAndChangesNothing) {
    // A triangle cut out, then a point put inside the opening beside one of its sides, so
    // that the rebuilt triangles reach across that side into the opening: the rebuild
    // cannot keep the opening, so it is refused with a message and the records stay.
    for (uint32_t seed : {31u, 32u, 33u, 34u}) {
        InitDataModel();
        const Lattice l = Make(9, seed);
        const int32_t centre = l.At(4, 4);
        Triangle t{};
        for (const Triangle& u : AllTriangles())
            if (u[0] == centre || u[1] == centre || u[2] == centre) t = u;
        ApplyHolePolygon(kHoleCutTin, SetPickPolygon({t[0], t[1], t[2]}));
        ClearPicks();
        const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
        const double mx = 0.5 * (a.x + b.x), my = 0.5 * (a.y + b.y);
        AddPoint(mx + 0.05 * (c.x - mx), my + 0.05 * (c.y - my), 50.0);
        const tincheck::Report cut = tincheck::CheckTinRecords();
        ASSERT_TRUE(cut.Ok()) << cut.Text();
        const std::vector<TinEdge> before = RecordsCopy();
        ProjectAllData(0);
        const auto [x0, y0] = Client(c.x - 25.0, c.y - 25.0);
        const auto [x1, y1] = Client(c.x + 25.0, c.y + 25.0);
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdYes);
        ASSERT_GT(ApplyRectangleSelection(x0, y0, x1, y1), 0);
        ASSERT_EQ(RecordedMessages().size(), 2u) << "seed " << seed;
        EXPECT_EQ(RecordedMessages().back().text, kPartialRefusedText) << "seed " << seed;
        EXPECT_TRUE(SameBytes(before)) << "seed " << seed;
    }
}

// Random sets of unused points (neighbours, border points, the corners of hole triangles)
// with other invalid kinds beside them, in some rounds every outline vertex: exactly the
// triangles with an unused corner go, the outline's vertices being corners whatever their
// marks; the holes among the rest stay holes, and the TIN stays whole.
TEST_F(TinEditTest, RandomUnusedPointsTakeExactlyTheirTrianglesAway) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 3 : 10);
    for (int32_t round = 0; round < count; ++round) {
        InitDataModel();
        const Lattice l = BuildLatticeTin(8, 10.0, 1.5, 100u + static_cast<uint32_t>(round));
        std::mt19937_64 rng(200u + static_cast<uint32_t>(round));
        const std::set<Triangle> all = AllTriangles();
        std::set<Triangle> holes;
        for (const Triangle& t : all)
            if (rng() % 4 == 0) holes.insert(t);
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            TinEdge& r = WriteTinEdges()[i];
            if (!holes.count(SortedTriangle(r.a, r.b, r.apexSearch))) continue;
            for (int32_t* v : {&r.a, &r.b, &r.apexBack, &r.apexSearch})
                if (*v != kNoApex) *v = -std::abs(*v);
        }
        ASSERT_EQ(CheckedHoleTriangles("before"), holes);
        std::set<int32_t> unused;
        std::set<int32_t> outline;
        for (int32_t k = 1; k <= g_outline.Count(); ++k) outline.insert(g_outline[k]);
        const bool wholeOutline = round % 3 == 2;
        for (int32_t p = 1; p <= g_pointCount; ++p) {
            const uint64_t draw = rng() % 10;
            if (draw < 2 || (wholeOutline && outline.count(p))) {
                WritePoints()[p].invalid = 1;
                if (!outline.count(p)) unused.insert(p);
            } else if (draw == 2) {
                WritePoints()[p].invalid = 3;  // a duplicate's mark: not unused here
            }
        }
        std::set<Triangle> rest, restHoles;
        for (const Triangle& t : all)
            if (!unused.count(t[0]) && !unused.count(t[1]) && !unused.count(t[2])) {
                rest.insert(t);
                if (holes.count(t)) restHoles.insert(t);
            }
        DeleteUnusedPointTriangles();
        const tincheck::Report after = tincheck::CheckTinRecords();
        ASSERT_TRUE(after.Ok()) << "round " << round << "\n" << after.Text();
        EXPECT_EQ(after.triangles, rest) << "round " << round;
        EXPECT_EQ(after.holes, restHoles) << "round " << round;
        EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
    }
}

TEST_F(TinEditTest, PartialRecalculationByARectangleWhoseTrianglesMeetAtOnePoint) {
    // A fan of six triangles around a centre point, its outer corners two left and two
    // right of it inside the rectangle and one above and one below outside it: the selected
    // triangles are the left and the right one, which meet only at the centre. Whatever the
    // order of the records, the ring handed to the rebuild must not pass the centre twice:
    // the rebuild completes and gives the fan back (CGAL's Delaunay triangulation), near 0
    // and near 1e6, with two corners exactly where the fan's lines run and a hair beside.
    std::mt19937_64 rng(57);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const double origin : {1000.0, 1e6}) {
        for (int32_t round = 0; round < 4; ++round) {
            InitDataModel();
            const double hair = round == 0 ? 0.0 : testsupport::LogUniformHair(unit(rng));
            // (north, east) in metres from the centre; the one below lies close under it.
            const double corners[][2] = {{0, 0},         {-2, -12}, {4, -12 + hair}, {20, 0},
                                         {4, 12 - hair}, {-2, 12},  {-5, 0}};
            std::vector<int32_t> p;
            for (const auto& q : corners) p.push_back(AddPoint(origin + q[0], origin + 1000.0 + q[1], 50.0));
            SetOutline({p[3], p[4], p[5], p[6], p[1], p[2]});
            BuildTinInOutline();
            std::shuffle(WriteTinEdges().Data() + 1, WriteTinEdges().Data() + 1 + g_tinEdgeCount, rng);
            const std::set<Triangle> delaunay = CgalFacesOutsideHoles({});
            ASSERT_EQ(delaunay.size(), 6u);
            ASSERT_EQ(AllTriangles(), delaunay);
            g_viewCenterX = origin;
            g_viewCenterY = origin + 1000.0;
            ProjectAllData(0);
            const auto [x0, y0] = Client(origin - 3.0, origin + 1000.0 - 16.0);
            const auto [x1, y1] = Client(origin + 10.0, origin + 1000.0 + 16.0);
            g_toolMode = MODE_OUTLINE_EDIT;
            g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
            ClearRecordedMessages();
            QueueMessageAnswer(msg::kIdYes);
            const std::string where = "origin " + std::to_string(origin) + " round " + std::to_string(round);
            ASSERT_EQ(ApplyRectangleSelection(x0, y0, x1, y1), 5) << where;
            ASSERT_FALSE(RecordedMessages().empty()) << where;
            for (size_t i = 1; i < RecordedMessages().size(); ++i)
                ADD_FAILURE() << where << ": " << RecordedMessages()[i].text;
            EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << where;
            EXPECT_TRUE(CheckedHoleTriangles(where).empty()) << where;
            EXPECT_EQ(AllTriangles(), delaunay) << where;
        }
    }
}

namespace {

// The selected triangles (all three corners selected) that meet another selected triangle
// at one corner only, with no way round that corner through selected triangles: the
// corners where parts of the selection touch.
int32_t PinchCorners(const std::set<Triangle>& selected) {
    std::map<int32_t, std::vector<Triangle>> around;
    for (const Triangle& t : selected)
        for (int32_t v : t) around[v].push_back(t);
    int32_t pinches = 0;
    for (const auto& [v, ts] : around) {
        // Parts of the star of v, joined where two triangles share a side through v.
        std::vector<int32_t> part(ts.size());
        for (size_t i = 0; i < ts.size(); ++i) part[i] = static_cast<int32_t>(i);
        const std::function<int32_t(int32_t)> root = [&](int32_t i) { return part[i] == i ? i : part[i] = root(part[i]); };
        for (size_t i = 0; i < ts.size(); ++i)
            for (size_t j = i + 1; j < ts.size(); ++j) {
                int32_t shared = 0;
                for (int32_t a : ts[i]) shared += std::count(ts[j].begin(), ts[j].end(), a);
                if (shared == 2) part[root(i)] = root(j);
            }
        int32_t parts = 0;
        for (size_t i = 0; i < ts.size(); ++i) parts += root(i) == static_cast<int32_t>(i);
        pinches += parts > 1;
    }
    return pinches;
}

}  // namespace

// Fans near 1e6, each a centre point with two points either side of it well inside a strip
// and one to three points on each of the strip's long sides: on the edge of the side's pixel
// or a hair (1e-15 to 1e-3 m) to either side of it, so that each is in or out at random, some
// with a twin 0.3 to 1 mm across. A rectangle over a fan's strip selects triangles that meet
// at the centre in two or more parts (a bow-tie where a point on each side is out). The
// rebuild inside the traced ring completes and gives CGAL's Delaunay triangulation back, the
// records whole, whatever the order of the records.
TEST_F(TinEditTest, RandomRectanglesOverFansWhosePartsMeetAtTheCentreRebuildTheDelaunayTin) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 6 : 12);
    std::mt19937_64 rng(8401);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double cx = 1e6, cy = 2e5;  // the view centre, on a pixel
    constexpr int32_t kFans = 6;      // 2 x 3, 30 m apart
    const auto fanCentre = [](int32_t f) { return std::pair<double, double>{30.0 * (f / 3), 30.0 * (f % 3)}; };
    // Mostly beyond the side's pixel edge (out; 1e-9 m and more, which 1e6 keeps), so that
    // most strips have a point out on both sides; else on it or short of it by any hair.
    const auto hair = [&] {
        if (u(rng) < 0.8) return testsupport::LogUniformHair(0.5 + 0.5 * u(rng));
        return u(rng) < 0.2 ? 0.0 : -testsupport::LogUniformHair(u(rng));
    };
    int32_t rebuilt = 0, pinched = 0, unlike = 0;
    for (int32_t n0 = 0; n0 < count; n0 += kFans) {
        InitDataModel();
        std::vector<int32_t> ring;
        // Moved along the sides so that no four of them stand on one circle.
        const auto along = [&](int32_t i, int32_t last) { return 6.0 * i + (i > 0 && i < last ? u(rng) - 0.5 : 0.0); };
        for (int32_t i = 0; i <= 8; ++i) ring.push_back(AddPoint(cx - 15 + along(i, 8), cy - 15, 50.0));
        for (int32_t i = 1; i <= 13; ++i) ring.push_back(AddPoint(cx + 33, cy - 15 + along(i, 13), 50.0));
        for (int32_t i = 7; i >= 0; --i) ring.push_back(AddPoint(cx - 15 + along(i, 8), cy + 63, 50.0));
        for (int32_t i = 12; i >= 1; --i) ring.push_back(AddPoint(cx - 15, cy - 15 + along(i, 13), 50.0));
        SetOutline(ring);
        // The strip of each fan: its long sides `top` north and `bottom` south of the centre.
        std::vector<std::pair<double, double>> strips;
        for (int32_t f = 0; f < kFans; ++f) {
            const auto [fx, fy] = fanCentre(f);
            const double top = 0.2 * std::uniform_int_distribution<int32_t>(6, 12)(rng);
            const double bottom = 0.2 * std::uniform_int_distribution<int32_t>(6, 12)(rng);
            strips.push_back({top, bottom});
            AddPoint(cx + fx, cy + fy, 50.0);
            for (const double side : {-1.0, 1.0})
                for (int32_t k = 0; k < 2; ++k)
                    AddPoint(cx + fx + (k == 0 ? -1 : 1) * (0.3 + 0.2 * u(rng)), cy + fy + side * (1.8 + 0.4 * u(rng)), 50.0);
            for (const double side : {1.0, -1.0}) {
                const double line = side > 0 ? top - 0.1 : -bottom + 0.1;  // where the side's pixel ends
                const int32_t on = std::uniform_int_distribution<int32_t>(1, 2)(rng);
                for (int32_t k = 0; k < on; ++k) {
                    const double east = -1.5 + 3 * (k + 0.2 + 0.6 * u(rng)) / on, h = hair();
                    AddPoint(cx + fx + line + side * h, cy + fy + east, 51.0);
                    if (u(rng) < 0.2)
                        AddPoint(cx + fx + line - side * h - side * (h < 0 ? -1 : 1) * (3e-4 + 7e-4 * u(rng)),
                                 cy + fy + east + 1e-4 * u(rng), 51.0);
                }
            }
        }
        BuildTinInOutline();
        const std::set<Triangle> delaunay = CgalFacesOutsideHoles({});
        if (LastTinBuildResult() != TinBuildResult::kComplete || AllTriangles() != delaunay) {
            unlike += kFans;  // the builder's own concern, not this test's
            continue;
        }
        for (int32_t f = 0; f < kFans && n0 + f < count; ++f) {
            std::shuffle(WriteTinEdges().Data() + 1, WriteTinEdges().Data() + 1 + g_tinEdgeCount, rng);
            g_viewCenterX = cx;
            g_viewCenterY = cy;
            ProjectAllData(0);
            const auto [fx, fy] = fanCentre(f);
            const auto [x0, y0] = Client(cx + fx - strips[f].second, cy + fy - 8);
            const auto [x1, y1] = Client(cx + fx + strips[f].first, cy + fy + 8);
            // The selection as the rectangle takes it, to tell how often parts touch.
            std::set<Triangle> selected;
            const auto in = [&](int32_t p) {
                const auto [px, py] = ClientOf(p);
                return px > std::min(x0, x1) && px < std::max(x0, x1) && py > std::min(y0, y1) && py < std::max(y0, y1);
            };
            for (const Triangle& t : delaunay)
                if (in(t[0]) && in(t[1]) && in(t[2])) selected.insert(t);
            pinched += PinchCorners(selected) > 0;
            g_toolMode = MODE_OUTLINE_EDIT;
            g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
            ClearRecordedMessages();
            QueueMessageAnswer(msg::kIdYes);
            ApplyRectangleSelection(x0, y0, x1, y1);
            const std::string where = "TIN " + std::to_string(n0 / kFans) + " fan " + std::to_string(f);
            if (!RecordedMessages().empty()) {
                ++rebuilt;
                for (size_t i = 1; i < RecordedMessages().size(); ++i)
                    ADD_FAILURE() << where << ": " << RecordedMessages()[i].text;
                EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << where;
            }
            EXPECT_TRUE(CheckedHoleTriangles(where).empty()) << where;
            EXPECT_EQ(AllTriangles(), delaunay) << where;
            if (HasFailure()) break;
        }
        if (HasFailure()) break;
    }
    std::printf("%d rectangles: %d rebuilt, %d with parts meeting at a corner, %d on TINs unlike CGAL's\n", count,
                rebuilt, pinched, unlike);
    EXPECT_GT(rebuilt, count / 2);
    EXPECT_GT(pinched, count / 3);
    EXPECT_LT(unlike, count / 5);
}

namespace {
// Distance in long double from (px, py) to the segment between points a and b.
long double SegmentDistance(long double px, long double py, int32_t a, int32_t b) {
    using L = long double;
    const L ax = g_points[a].x, ay = g_points[a].y, dx = L(g_points[b].x) - ax,
            dy = L(g_points[b].y) - ay;
    const L t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), L(0), L(1));
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}
long double LineDistance(int32_t p, int32_t a, int32_t b) {
    using L = long double;
    const L ax = g_points[a].x, ay = g_points[a].y, dx = L(g_points[b].x) - ax,
            dy = L(g_points[b].y) - ay;
    return std::fabs(dx * (L(g_points[p].y) - ay) - dy * (L(g_points[p].x) - ax)) /
           std::hypot(dx, dy);
}

// A square survey `size` across near (1e6, +-1e6): 30 points inside, a quarter with a twin
// micrometres to millimetres away (at most a hundredth of the size) and a fifth with a point
// a hair (1e-10 to 1e-3 m) beside the line between two earlier points.
void DrawDeepZoomSurvey(std::mt19937_64& rng, double size) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    InitDataModel();
    const double x0 = 1e6 + u(rng), y0 = (u(rng) < 0.5 ? -1e6 : 1e6) + u(rng);
    SetOutline({AddPoint(x0, y0), AddPoint(x0 + size, y0), AddPoint(x0 + size, y0 + size),
                AddPoint(x0, y0 + size)});
    const auto inside = [&] { return 0.02 * size + 0.96 * size * u(rng); };
    for (int32_t k = 0; k < 30; ++k) {
        const int32_t p = AddPoint(x0 + inside(), y0 + inside(), 10 + u(rng));
        const double draw = u(rng);
        if (draw < 0.25) {  // a twin micrometres to millimetres away
            const double gap = std::min(1e-5 * std::pow(100.0, u(rng)), 0.01 * size),
                         a = 6.3 * u(rng);
            AddPoint(g_points[p].x + gap * std::cos(a), g_points[p].y + gap * std::sin(a),
                     10 + u(rng));
        } else if (draw < 0.45 && k > 2) {  // a hair beside the line between two earlier points
            const int32_t a = g_pointCount - 1 - static_cast<int32_t>(rng() % 2), b = p;
            const double t = 0.2 + 0.6 * u(rng),
                         hair = testsupport::LogUniformHair(0.4 + 0.6 * u(rng));
            const double dx = g_points[b].x - g_points[a].x, dy = g_points[b].y - g_points[a].y;
            const double len = std::hypot(dx, dy);
            if (len > 0)
                AddPoint(g_points[a].x + t * dx - hair * dy / len,
                         g_points[a].y + t * dy + hair * dx / len, 10 + u(rng));
        }
    }
}
}  // namespace

// Swap clicks on the middle of TIN lines at zooms of 1 to 1e7 pixels a metre near 1e6, on
// surveys 5 cm to 3 km across with points micrometres to millimetres apart and points a hair
// beside a line between two others. A click lies on one line (by long double distances, every
// other line 40 pixels away or more): that line is taken; it turns when CGAL finds its
// quadrilateral strictly convex, clear of the tool's 0.1 mm margin, and never when CGAL does
// not; the TIN stays whole with the two triangles exchanged, and turning the new line back
// gives the TIN before.
TEST_F(TinEditTest, SwapClicksAtDeepZoomsNearAMillionTurnTheLineClickedAsCgalJudges) {
    using L = long double;
    const int32_t count = testsupport::RandomCaseCount(8);
    std::mt19937_64 rng(9007);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t clicked = 0, turned = 0, deep = 0;
    for (int32_t n = 0; n < count && !HasFailure(); ++n) {
        const double size = std::array<double, 4>{0.05, 3.0, 400.0, 3000.0}[n % 4];
        SCOPED_TRACE(testing::Message() << "survey " << n << ", " << size << " m across");
        DrawDeepZoomSurvey(rng, size);
        BuildTinInOutline();
        ASSERT_TRUE(tincheck::CheckTinRecords().Ok()) << tincheck::CheckTinRecords().Text();
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
        g_showTin = -1;
        g_birdsEyeOn = 0;

        // Clicks the middle of record e's line at a zoom of `scale`, the view centred up to
        // 300 pixels away. False when another line lies within 40 pixels of the click.
        const auto clickMiddle = [&](int32_t e, double scale) {
            const TinEdge r = g_tinEdges[e];
            const double mx = 0.5 * (g_points[r.a].x + g_points[r.b].x),
                         my = 0.5 * (g_points[r.a].y + g_points[r.b].y);
            g_viewScale = scale;
            g_viewCenterX = mx + (600 * u(rng) - 300) / scale;
            g_viewCenterY = my + (600 * u(rng) - 300) / scale;
            g_projectionValid = 0;
            const auto [column, row] = Client(mx, my);
            const L gx = L(g_viewCenterX) + (L(g_viewportCenterY) - row) / scale;
            const L gy = L(g_viewCenterY) + (L(column) - g_viewportCenterX) / scale;
            for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
                if (i != e &&
                    SegmentDistance(gx, gy, std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b)) *
                            scale <
                        40)
                    return false;
            SwapTinDiagonal(0, column, row);
            return true;
        };
        for (int32_t step = 0; step < 10 && !HasFailure(); ++step) {
            std::vector<int32_t> interior;
            for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
                const TinEdge& r = g_tinEdges[i];
                if (r.a > 0 && r.b > 0 && r.apexBack > 0 && r.apexSearch > 0) interior.push_back(i);
            }
            ASSERT_FALSE(interior.empty());
            // Half the clicks at the deepest zoom, mostly on lines whose ends lie beyond the
            // projection's range from their middle (over about 108 m) where there are some.
            const double scale = u(rng) < 0.5 ? std::pow(10.0, 7 * u(rng)) : kMaxViewScale;
            std::vector<int32_t> longer;
            for (const int32_t i : interior) {
                const RandomPoint &pa = g_points[g_tinEdges[i].a], &pb = g_points[g_tinEdges[i].b];
                if (std::max(std::fabs(pa.x - pb.x), std::fabs(pa.y - pb.y)) * scale >
                    (2 << 29) + 4000)
                    longer.push_back(i);
            }
            const std::vector<int32_t>& from = !longer.empty() && u(rng) < 0.8 ? longer : interior;
            const int32_t e = from[rng() % from.size()];
            const TinEdge r = g_tinEdges[e];
            SCOPED_TRACE(testing::Message() << "step " << step << ": line " << r.a << "-" << r.b
                                            << " at " << scale << " px/m");
            const std::set<Triangle> before = Triangles(false, true);
            const std::vector<TinEdge> records = RecordsCopy();
            if (!clickMiddle(e, scale)) continue;
            ++clicked;
            const auto beyond = [scale](int32_t p) {
                return std::max(std::fabs(L(g_points[p].x) - g_viewCenterX),
                                std::fabs(L(g_points[p].y) - g_viewCenterY)) *
                           scale >
                       (1 << 29) + 1000;
            };
            deep += beyond(r.a) && beyond(r.b);
            const bool picked = g_pickAux2 == r.a && g_pickAux1 == r.b;
            if (g_pickAux1 != 0) SwapTinDiagonal(0, 5, 5);  // the second click acts anywhere
            // CGAL: the quadrilateral a-k-b-s is strictly convex when each diagonal parts the
            // other's ends.
            const auto turn = [](int32_t p, int32_t q, int32_t w) {
                return CGAL::orientation(tintest::MapPoint(p), tintest::MapPoint(q),
                                         tintest::MapPoint(w));
            };
            const int32_t a = r.a, b = r.b, k = r.apexBack, s = r.apexSearch;
            const bool convex =
                turn(s, k, a) * turn(s, k, b) < 0 && turn(a, b, s) * turn(a, b, k) < 0;
            const bool clear = convex && LineDistance(a, s, k) > 2e-4 &&
                               LineDistance(b, s, k) > 2e-4 && LineDistance(s, a, b) > 2e-5 &&
                               LineDistance(k, a, b) > 2e-5;
            std::set<Triangle> swapped = before;
            swapped.erase(SortedTriangle(a, b, s));
            swapped.erase(SortedTriangle(a, b, k));
            swapped.insert(SortedTriangle(k, s, a));
            swapped.insert(SortedTriangle(k, s, b));
            ASSERT_TRUE(tincheck::CheckTinRecords().Ok()) << tincheck::CheckTinRecords().Text();
            const std::set<Triangle> after = Triangles(false, true);
            if (clear) {
                EXPECT_TRUE(picked) << "the clicked line was not taken";
                EXPECT_EQ(after, swapped) << "a convex quadrilateral's line did not turn";
            } else if (!convex) {
                EXPECT_EQ(after, before)
                    << "a line turned in a quadrilateral CGAL finds not convex";
                EXPECT_TRUE(SameBytes(records));
            } else {
                EXPECT_TRUE(after == before || after == swapped);
            }
            if (after != swapped || after == before) continue;
            ++turned;
            // The new line turned back by a click on its middle at another zoom.
            if (u(rng) < 0.5) continue;
            const int32_t back = [&] {
                for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
                    if (Edge(std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b)) == Edge(k, s))
                        return i;
                return 0;
            }();
            ASSERT_NE(back, 0);
            if (!clickMiddle(back, std::pow(10.0, 7 * u(rng)))) continue;
            if (g_pickAux1 != 0) SwapTinDiagonal(0, 5, 5);
            ASSERT_TRUE(tincheck::CheckTinRecords().Ok()) << tincheck::CheckTinRecords().Text();
            if (LineDistance(k, a, b) > 2e-4 && LineDistance(s, a, b) > 2e-4 &&
                LineDistance(a, s, k) > 2e-5 && LineDistance(b, s, k) > 2e-5) {
                EXPECT_EQ(Triangles(false, true), before) << "turning the new line back";
            }
        }
        g_toolMode = MODE_NONE;
        g_outlineEditState = 0;
    }
    std::printf("%d lines clicked, %d turned, %d with both ends beyond the projection's range\n",
                clicked, turned, deep);
    EXPECT_GT(turned, clicked / 4);
    EXPECT_GE(deep, count);
}

// Hole rings clicked along TIN lines at zooms of 1 to 1e7 pixels a metre near 1e6, the view
// panned to each vertex, on the surveys above: each click takes the point under it, closing
// the ring registers as holes the triangles CGAL puts inside it (both polygon kinds), and
// the same ring clicked with the release tool gives the records back.
TEST_F(TinEditTest, HoleRingsClickedAtDeepZoomsNearAMillionHoleWhatCgalPutsInside) {
    using L = long double;
    const int32_t count = testsupport::RandomCaseCount(4);
    std::mt19937_64 rng(9008);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t rings = 0, deepest = 0, recalculated = 0;
    for (int32_t n = 0; n < count && !HasFailure(); ++n) {
        const double size = std::array<double, 4>{0.05, 3.0, 400.0, 3000.0}[n % 4];
        SCOPED_TRACE(testing::Message() << "survey " << n << ", " << size << " m across");
        DrawDeepZoomSurvey(rng, size);
        BuildTinInOutline();
        ASSERT_TRUE(tincheck::CheckTinRecords().Ok()) << tincheck::CheckTinRecords().Text();
        g_showTin = -1;
        g_birdsEyeOn = 0;
        const bool cgals = Triangles(false, true) == CgalFacesOutsideHoles({});
        // A click on point p with the view panned to put it up to 300 pixels off the centre,
        // at the deepest zoom or zoomed in from a random one until p is the point nearest the
        // clicked pixel.
        const auto clickPoint = [&](int32_t p) {
            const double first = u(rng) < 0.5 ? kMaxViewScale : std::pow(10.0, 7 * u(rng));
            for (double scale = first;; scale = std::min(10 * scale, kMaxViewScale)) {
                g_viewScale = scale;
                g_viewCenterX = g_points[p].x + (600 * u(rng) - 300) / scale;
                g_viewCenterY = g_points[p].y + (600 * u(rng) - 300) / scale;
                g_projectionValid = 0;
                const auto [column, row] = Client(g_points[p].x, g_points[p].y);
                const L gx = L(g_viewCenterX) + (L(g_viewportCenterY) - row) / scale;
                const L gy = L(g_viewCenterY) + (L(column) - g_viewportCenterX) / scale;
                const auto away = [gx, gy](int32_t q) {
                    return std::hypot(L(g_points[q].x) - gx, L(g_points[q].y) - gy);
                };
                bool nearest = true;
                for (int32_t q = 1; q <= g_pointCount && nearest; ++q)
                    nearest = q == p || away(q) > away(p);
                if (nearest || scale == kMaxViewScale) {
                    deepest += scale == kMaxViewScale;
                    PickTinPolygonAtCursor(0, column, row);
                    return;
                }
            }
        };
        const int32_t kind = n % 2 ? kHoleAreaVolume : kHoleContour;
        std::set<Triangle> patch;
        const std::vector<int32_t> ring = RandomPatchRing(
            rng, 2 + rng() % 8, [](int32_t) { return true; }, &patch);
        SCOPED_TRACE(testing::Message() << "ring of " << ring.size() << ", kind " << kind);
        std::set<Triangle> band;
        const std::set<Triangle> inside = CgalTrianglesInside(ring, band);
        const std::vector<TinEdge> records = RecordsCopy();
        SetHoleKindChooser([kind] { return kind; });
        for (const int32_t state : {OUTLINE_EDIT_HOLE_REGISTER, OUTLINE_EDIT_HOLE_DELETE}) {
            g_toolMode = MODE_OUTLINE_EDIT;
            g_outlineEditState = state;
            ClearPicks();
            for (size_t k = 0; k < ring.size(); ++k) {
                clickPoint(ring[k]);
                ASSERT_EQ(g_pickList2.Count(), static_cast<int32_t>(k + 1))
                    << "point " << ring[k] << " not taken";
                ASSERT_EQ(g_pickList2[static_cast<int32_t>(k + 1)], ring[k]);
            }
            clickPoint(ring[0]);
            ASSERT_EQ(g_toolMode, MODE_NONE) << "the ring did not close";
            ASSERT_TRUE(tincheck::CheckTinRecords().Ok()) << tincheck::CheckTinRecords().Text();
            if (state == OUTLINE_EDIT_HOLE_REGISTER) {
                std::set<Triangle> holes = Triangles(true, false);
                for (const Triangle& t : band) holes.erase(t);
                EXPECT_EQ(holes, inside);
            } else {
                EXPECT_TRUE(SameBytes(records)) << "the ring released";
            }
        }
        ++rings;
        // Lines inside the ring turned by swap clicks at the deepest zoom, then the TIN
        // recalculated inside the ring by the same clicks: CGAL's TIN comes back (where the
        // build gave it).
        if (!cgals) continue;
        const std::set<Triangle> delaunay = Triangles(false, true);
        int32_t turns = 0;
        for (int32_t i = 1; i <= g_tinEdgeCount && turns < 2; ++i) {
            const TinEdge r = g_tinEdges[i];
            if (r.a < 0 || r.b < 0 || r.apexBack <= 0 || r.apexSearch <= 0 ||
                !patch.count(SortedTriangle(r.a, r.b, r.apexSearch)) ||
                !patch.count(SortedTriangle(r.a, r.b, r.apexBack)))
                continue;
            const std::set<Triangle> before = Triangles(false, true);
            g_viewScale = kMaxViewScale;
            g_viewCenterX = 0.5 * (g_points[r.a].x + g_points[r.b].x);
            g_viewCenterY = 0.5 * (g_points[r.a].y + g_points[r.b].y);
            g_projectionValid = 0;
            g_toolMode = MODE_OUTLINE_EDIT;
            g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
            const auto [column, line] = Client(g_viewCenterX, g_viewCenterY);
            SwapTinDiagonal(0, column, line);
            if (g_pickAux1 != 0) SwapTinDiagonal(0, 5, 5);
            std::set<Triangle> swapped = before;
            swapped.erase(SortedTriangle(r.a, r.b, r.apexSearch));
            swapped.erase(SortedTriangle(r.a, r.b, r.apexBack));
            swapped.insert(SortedTriangle(r.apexBack, r.apexSearch, r.a));
            swapped.insert(SortedTriangle(r.apexBack, r.apexSearch, r.b));
            const std::set<Triangle> after = Triangles(false, true);
            ASSERT_TRUE(after == before || after == swapped) << "record " << i;
            turns += after == swapped;
        }
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
        ClearPicks();
        for (const int32_t p : ring) clickPoint(p);
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdOk);
        clickPoint(ring[0]);
        ASSERT_EQ(g_toolMode, MODE_NONE) << "the ring did not close";
        ASSERT_TRUE(tincheck::CheckTinRecords().Ok()) << tincheck::CheckTinRecords().Text();
        EXPECT_EQ(Triangles(false, true), delaunay) << turns << " lines turned before";
        EXPECT_TRUE(Triangles(true, false).empty());
        recalculated += turns > 0;
    }
    std::printf(
        "%d rings clicked, %d clicks at the deepest zoom, %d rings recalculated over turned "
        "lines\n",
        rings, deepest, recalculated);
}

namespace {
// Quadrilaterals A-K-B-S 200 m to 1 km long near 1e6 whose new diagonal S-K turns from A-B by
// a few millionths of a radian and crosses it 0.1 to 10 micrometres from K: the old
// triangle (B, A, K) is a sliver, and K lies on A-B or a hair (1e-15 to 1e-7 m) beside it.
// A and B lie clear of S-K by more than the tool's 0.1 mm. CGAL finds each strictly convex
// or convex with K on A-B: the second click turns the diagonal, and the two new triangles
// turn the right way by CGAL's exact test.
TEST_F(TinEditTest, ASwapTurnsALongSliverPairWhoseDiagonalsCrossBesideACorner) {
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t count = testsupport::RandomCaseCount(100);
    int32_t tried = 0, bad = 0;
    for (int32_t i = 0; i < count; ++i) {
        InitDataModel();
        const double size = 200 * std::pow(5.0, u(rng));
        const double origin = 1e6 + 0.37 * u(rng), angle = 2 * M_PI * u(rng);
        const double c = std::cos(angle), sn = std::sin(angle);
        const auto put = [&](double along, double across) {
            return AddPoint(origin + along * c - across * sn, origin + along * sn + across * c, 1 + u(rng));
        };
        const double cross = size * (0.3 + 0.4 * u(rng));
        const double theta = 1.2e-4 / (0.3 * size) * std::pow(10.0, 0.7 * u(rng));
        const double nearK = std::pow(10.0, -7 + 2 * u(rng)), farS = size * (0.3 + 0.3 * u(rng));
        const double hair = std::array<double, 4>{0, 0, 1, -1}[rng() % 4] * testsupport::LogUniformHair(0.6 * u(rng));
        const int32_t a = put(0, 0), b = put(size, 0);
        const int32_t s = put(cross - farS, -farS * theta), k = put(cross + nearK, nearK * theta + hair);
        tintest::SetTwoTriangleRecords(a, b, s, k);
        g_tinPresent = -1;
        const auto turn = [](int32_t p, int32_t q, int32_t w) {
            return CGAL::orientation(tintest::MapPoint(p), tintest::MapPoint(q), tintest::MapPoint(w));
        };
        if (turn(a, b, s) != CGAL::LEFT_TURN || turn(b, a, k) == CGAL::RIGHT_TURN) continue;
        if (turn(s, k, a) * turn(s, k, b) >= 0 || LineDistance(a, s, k) <= 1.1e-4L || LineDistance(b, s, k) <= 1.1e-4L)
            continue;
        g_viewScale = 400 / size;
        g_viewCenterX = 0.5 * (g_points[a].x + g_points[b].x);
        g_viewCenterY = 0.5 * (g_points[a].y + g_points[b].y);
        g_projectionValid = 0;
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
        SwapClick(ClientMid(a, b));
        // The four lines lie within a pixel of each other: a click may take an outer one.
        if (g_swapEdge != 1) continue;
        ++tried;
        SwapClick({5, 5});
        const bool turned = Edge(g_tinEdges[1].a, g_tinEdges[1].b) == Edge(s, k);
        bool right = turned;
        for (int32_t j = 1; right && j <= g_tinEdgeCount; ++j) {
            const TinEdge& r = g_tinEdges[j];
            right = turn(r.a, r.b, r.apexSearch) == CGAL::LEFT_TURN;
        }
        if (!right && bad++ < 5)
            ADD_FAILURE() << "case " << i << ": " << size << " m long, turned by " << theta << ", crossing " << nearK
                          << " m from K, K " << hair << " m off: " << (turned ? "a triangle turned over" : "refused");
    }
    EXPECT_GT(tried, count / 5);
    EXPECT_EQ(bad, 0) << "of " << tried;
}
}  // namespace
