/*
 * Tests the TIN calculation command: its refusals, the questions it asks, its busy flags and
 * messages, and the TIN it leaves. Points are added through the shared test support. Questions are
 * answered by answers queued before each OnTinCalc call, and the recorded messages are checked
 * afterwards. Results are checked with exact-predicate and CGAL comparisons. TearDown removes the
 * keep-existing stub and the pump callback, restores the poll interval and turns injected
 * allocation failures off.
 */
#include "model/tin_calc_command.h"

#include <gtest/gtest.h>

#include "model/auto_outline.h"
#include "model/duplicate_points.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/tin_grid_builder.h"
#include "model/tin_region_builder.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/window_state.h"
#include "shell/tool_mode.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "tin_test_support.h"
#include "view/view_state.h"
#include "view/view_transform.h"

using namespace tintest;

namespace {

class TinCalcCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        SetKeepExistingTinBuilder(nullptr);
        SetHeadlessPumpCallback(nullptr);
        SetLongLoopPollInterval(100);
        InjectAllocationFailures(-1, 0);
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

// The points fall in [0, 1000) on both axes with z 0. The square outline one unit outside encloses
// all of them.
void RandomSquare(int32_t n, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    for (int32_t i = 0; i < n; ++i) AddPoint(u(rng), u(rng));
    SetOutline({AddPoint(-1, -1), AddPoint(-1, 1001), AddPoint(1001, 1001), AddPoint(1001, -1)});
}

// Must match the prompt byte for byte, including the space after the first line break.
const std::string kExistingTinQuestion =
    "三角網が既に作成されています。\n "
    "既存の三角網を残さない場合は「はい」\n既存の三角網を残す場合は「いいえ」\n計算しない場合は「キ"
    "ャンセル」を選択してくだい。";

}  // namespace

TEST_F(TinCalcCommandTest, JacksboroScatterWithItsAutomaticOutlineGivesTheConstrainedDelaunayTin) {
    // The file must load exactly 20000 points before the extents and the automatic outline are
    // computed.
    ASSERT_EQ(LoadRndPoints(JacksboroFile("jacksboro_scatter20k.RND")), 20000);
    ComputeDataExtents(0);
    ASSERT_EQ(BuildAutoOutline(DefaultAutoOutlineDistance(g_pointCount, g_extentSize)),
              kAutoOutlineDone);
    ASSERT_GE(g_outline.Count(), 3);
    // Cleared first, so that the 1 expected afterwards shows the calculation turned the display
    // on.
    g_showTin = 0;
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網作成終了");
    EXPECT_EQ(g_showTin, 1);
    // The redraw mask is expected at -1 and the busy flag back at 0. The window must be enabled
    // again and the wait cursor gone.
    EXPECT_EQ(g_redrawMask, -1);
    EXPECT_EQ(g_tinCalcBusy, 0);
    EXPECT_TRUE(MainWindowEnabled());
    EXPECT_FALSE(WaitCursorShown());

    // Every triangle has an empty circumcircle (exact predicates), and the edges are those
    // of CGAL's constrained Delaunay triangulation with the outline as constraints.
    const TinCheck c = CheckTin();
    EXPECT_EQ(c.openRecords, 0);
    EXPECT_EQ(c.badTurns, 0);
    EXPECT_EQ(c.duplicateEdges, 0);
    EXPECT_EQ(c.notLocallyDelaunay, 0);
    // The triangles' area must match the outline's area to a relative 1e-9.
    EXPECT_NEAR(c.area, OutlineArea(), 1e-9 * OutlineArea());
    const auto regionEdges = TinEdgeSet();
    EXPECT_TRUE(CgalOutlineEdges(PointsInsideByCgal()) == regionEdges);
    // And those of the grid builder.
    MarkPointsOutsideOutline(g_outline);
    // The grid builder needs the outside points marked first, as the command does before building.
    BuildTinGrid();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    EXPECT_TRUE(TinEdgeSet() == regionEdges);
}

TEST_F(TinCalcCommandTest, AnOutlineOfFewerThanThreeVerticesIsRefused) {
    // Both 0 and 2 outline vertices are below the three a closed outline needs.
    for (int32_t vertices : {0, 2}) {
        InitDataModel();
        ClearRecordedMessages();
        for (int32_t i = 0; i < 10; ++i) AddPoint(i, i * i);
        // The outline vertices are the first points, 1 through vertices.
        for (int32_t i = 1; i <= vertices; ++i) g_outline.Append(i);
        OnTinCalc();
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "外周が設定されていません");
        EXPECT_EQ(RecordedMessages()[0].buttons, msg::kOk | msg::kIconQuestion);
        EXPECT_EQ(g_tinEdgeCount, 0);
        EXPECT_EQ(g_tinPresent, 0);
    }
}

TEST_F(TinCalcCommandTest, AnOpenOutlineIsClosedOnlyWhenTheUserAgrees) {
    RandomSquare(200, 1);
    const int32_t n = g_outline.Count();
    // Zeroing the entry after the last vertex leaves the outline reported as open, as the IsClosed
    // check below shows.
    g_outline[n + 1] = 0;  // open
    QueueMessageAnswer(msg::kIdCancel);
    OnTinCalc();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "外周が閉じていません\n始点と終点をつなぎますか");
    EXPECT_EQ(RecordedMessages()[0].buttons, msg::kOkCancel | msg::kIconQuestion);
    EXPECT_FALSE(g_outline.IsClosed());
    EXPECT_EQ(g_tinEdgeCount, 0);

    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdOk);
    OnTinCalc();
    EXPECT_TRUE(g_outline.IsClosed());
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    // The presence flag uses -1 for set, as the other flags in these tests do.
    EXPECT_EQ(g_tinPresent, -1);
}

TEST_F(TinCalcCommandTest, AnExistingTinAsksYesNoOrCancel) {
    RandomSquare(300, 2);
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    const int32_t built = g_tinEdgeCount;
    const std::set<std::pair<int32_t, int32_t>> edges = TinEdgeSet();

    // Cancel: nothing changes.
    ClearRecordedMessages();
    // Cleared so the check below proves Cancel did not mark the data changed.
    g_dataChanged = 0;
    QueueMessageAnswer(msg::kIdCancel);
    OnTinCalc();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, kExistingTinQuestion);
    EXPECT_EQ(RecordedMessages()[0].buttons, msg::kYesNoCancel | msg::kIconQuestion);
    EXPECT_EQ(g_tinEdgeCount, built);
    EXPECT_EQ(g_dataChanged, 0);

    // No: the keep-existing build runs instead of the full one.
    int kept = 0;
    // The stub stands in for the keep-existing build and only counts its calls.
    SetKeepExistingTinBuilder([&] { ++kept; });
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdNo);
    OnTinCalc();
    EXPECT_EQ(kept, 1);
    // The only message is the question, because the stub reports nothing.
    EXPECT_EQ(RecordedMessages().size(), 1u);
    // No marks the data changed even though the stub left the records as they were.
    EXPECT_EQ(g_dataChanged, -1);
    EXPECT_EQ(g_tinEdgeCount, built);
    // The program's own keep-existing build: the outline encloses the whole TIN, so the
    // rebuild inside it gives the same lines again.
    SetKeepExistingTinBuilder(nullptr);
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdNo);
    OnTinCalc();
    // The question is followed by the completion message.
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[1].text, "三角網作成終了");
    EXPECT_EQ(TinEdgeSet(), edges);

    // Yes: built again from the start.
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdYes);
    int pumpsWhileBuilding = 0;
    // Interval 0 makes the build pump, so the busy state can be checked from inside it.
    SetLongLoopPollInterval(0);
    SetHeadlessPumpCallback([&] {
        ++pumpsWhileBuilding;
        EXPECT_EQ(g_tinCalcBusy, -1);
        EXPECT_FALSE(MainWindowEnabled());
        EXPECT_TRUE(WaitCursorShown());
    });
    OnTinCalc();
    EXPECT_GT(pumpsWhileBuilding, 0);
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    EXPECT_EQ(TinEdgeSet(), edges);
    EXPECT_TRUE(MainWindowEnabled());
    EXPECT_EQ(g_tinCalcBusy, 0);
}

TEST_F(TinCalcCommandTest, ARebuildThatDoesNotCompleteKeepsTheOldTin) {
    RandomSquare(2000, 4);
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    auto records = [] {
        std::vector<std::array<int32_t, 4>> r;
        // The loop runs to g_tinEdgeCount + 1, so the record after the last one, which holds the
        // end marker, is compared too.
        for (int32_t i = 1; i <= g_tinEdgeCount + 1; ++i)
            r.push_back({g_tinEdges[i].a, g_tinEdges[i].b, g_tinEdges[i].apexBack,
                         g_tinEdges[i].apexSearch});
        return r;
    };
    const std::vector<std::array<int32_t, 4>> old = records();

    // Yes, then Q stops the new build partway.
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdYes);
    QueueMessageAnswer(msg::kIdOk);
    SetLongLoopPollInterval(0);
    int polls = 0;
    // Q is down only during the 30th pump and is released on every other pump.
    SetHeadlessPumpCallback([&] { SetHeadlessKeyDown('Q', ++polls == 30); });
    OnTinCalc();
    SetHeadlessKeyDown('Q', false);
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped);
    EXPECT_EQ(records(), old);
    // The old TIN stays present and the busy flag is cleared after the stop.
    EXPECT_EQ(g_tinPresent, -1);
    EXPECT_EQ(g_tinCalcBusy, 0);
}

TEST_F(TinCalcCommandTest, AFailedEnlargementOfTheEdgeBlockStopsBeforeWriting) {
    RandomSquare(300, 3);
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    const int32_t built = g_tinEdgeCount;
    // More points than a quarter of the capacity: the block must grow first.
    for (int32_t i = 0; i < kStartTinEdgeCapacity / 4; ++i) AddPoint(-500 - i, -500);
    const int32_t capacity = g_tinEdgeCapacity;
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdYes);
    // Turns on injected allocation failures for this calculation only. The (-1, 0) call right
    // after turns them off again.
    InjectAllocationFailures(0, 1);
    OnTinCalc();
    InjectAllocationFailures(-1, 0);
    // The messages are the existing-TIN question and then the allocation failure.
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[1].text, "三角網計算の作業用メモリ確保に失敗しました。");
    // The capacity, the count and the end marker just past the last record are unchanged. The old
    // TIN also stays present.
    EXPECT_EQ(g_tinEdgeCapacity, capacity);
    EXPECT_EQ(g_tinEdgeCount, built);
    EXPECT_EQ(g_tinPresent, -1);
    EXPECT_EQ(g_tinEdges[built + 1].a, -1);
    EXPECT_EQ(g_tinCalcBusy, 0);
    EXPECT_TRUE(MainWindowEnabled());
    EXPECT_FALSE(WaitCursorShown());
}

TEST_F(TinCalcCommandTest, NothingWhileBusy) {
    RandomSquare(100, 4);
    // While the busy flag is set, the command only resets the tool mode to 0. It shows no message
    // and builds nothing.
    g_tinCalcBusy = -1;
    g_toolMode = MODE_OUTLINE_EDIT;
    OnTinCalc();
    g_tinCalcBusy = 0;
    EXPECT_EQ(g_toolMode, 0);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_tinEdgeCount, 0);

    // An open progress window refuses the command in the same silent way.
    ASSERT_TRUE(OpenProgressWindow(progress::kTinEdges));
    OnTinCalc();
    CloseProgressWindow();
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_tinEdgeCount, 0);
}

// Duplicates marked between two TIN calculations: a survey near 1e6 whose hull runs straight
// through evenly spaced points, with twins the tolerance apart and a hair (1e-15 m to 1 mm)
// to either side, on the hull and inside, some of them invalid, and the automatic outline
// taking twins on the hull as vertices. The search keeps the outline's vertices valid, and
// the second calculation gives CGAL's constrained Delaunay triangulation of what is left.
TEST_F(TinCalcCommandTest, DuplicatesMarkedAfterATinLeaveTheOutlineWholeForTheNext) {
    // 37 of the 40 draws caught the fault; the sanitized build runs fewer.
    const int32_t cases = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 15 : 40);
    for (int32_t c = 0; c < cases; ++c) {
        std::mt19937_64 rng(9100 + static_cast<uint32_t>(c));
        std::uniform_real_distribution<double> u(0, 1);
        InitDataModel();
        ClearRecordedMessages();
        // The offset is 1e6 and the tolerance is 1 mm or 1 cm, drawn per case.
        const double o = 1e6, t = rng() % 2 ? 0.001 : 0.01;
        g_dupTolerance = t;
        // The points are 11 along y = o, five apart, and 10 up x = o + 50, which makes two
        // straight hull sides.
        for (int32_t i = 0; i <= 10; ++i) AddPoint(o + 5.0 * i, o);
        for (int32_t i = 1; i <= 10; ++i) AddPoint(o + 50, o + 5.0 * i);
        // 60 more points fall inside the 50 by 50 square.
        for (int32_t i = 0; i < 60; ++i) AddPoint(o + 50 * u(rng), o + 50 * u(rng), u(rng));
        const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
        const int32_t drawn = g_pointCount;
        for (int32_t i = 0; i < 25; ++i) {
            // Picks one of the drawn points by its 1-based index.
            const RandomPoint p = g_points[1 + static_cast<int32_t>(rng() % drawn)];
            // With t = 0.001 and hair 1e-6, the offset is 0.000999 or 0.001001. Hair 0 gives
            // exactly t.
            const double d = t + (rng() % 2 ? 1 : -1) * hairs[rng() % 6];
            // Axes 0 moves X only, 1 moves Y only, and 2 moves both, so the twin lies d·√2 away.
            const int32_t axes = static_cast<int32_t>(rng() % 3);  // X, Y or both
            const double sx = rng() % 2 ? 1 : -1, sy = rng() % 2 ? 1 : -1;
            const int32_t q = AddPoint(p.x + (axes != 1 ? sx * d : 0), p.y + (axes != 0 ? sy * d : 0), u(rng));
            // About one twin in six is marked invalid.
            if (rng() % 6 == 0) WritePoints()[q].invalid = 1;
        }
        SCOPED_TRACE(testing::Message() << "case " << c);
        // The outline distance is 1e6 or 8. Cases whose automatic outline does not finish are
        // skipped.
        if (BuildAutoOutline(rng() % 2 ? 1e6 : 8.0) != kAutoOutlineDone) continue;
        OnTinCalc();
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);

        const int32_t mode = static_cast<int32_t>(rng() % 3);
        // The mode is drawn from 0 to 2 and runs with no window.
        FindDuplicatePoints(nullptr, mode, t);
        for (int32_t i = 1; i <= g_outline.Count(); ++i)
            ASSERT_EQ(g_points[g_outline[i]].invalid, 0) << "outline vertex " << g_outline[i];
        ClearRecordedMessages();
        // Yes answers the existing-TIN question and rebuilds from the start.
        QueueMessageAnswer(msg::kIdYes);
        OnTinCalc();
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << RecordedMessages().back().text;
        // Exact predicates: a Delaunay cover of the outline; CGAL: the same vertices and as many
        // lines (co-circular points leave it free which diagonal either takes).
        const TinCheck check = CheckTin();
        // Any open record, bad turn, duplicate edge or non-Delaunay edge makes the sum nonzero.
        EXPECT_EQ(check.openRecords + check.badTurns + check.duplicateEdges + check.notLocallyDelaunay, 0);
        EXPECT_NEAR(check.area, OutlineArea(), 1e-9 * OutlineArea());
        const std::set<std::pair<int32_t, int32_t>> cgal = CgalOutlineEdges(PointsInsideByCgal()), ours = TinEdgeSet();
        std::set<int32_t> cgalVertices, ourVertices;
        // Only the vertex sets and the edge counts are compared, because co-circular points may
        // take different diagonals.
        for (const auto& [a, b] : cgal) cgalVertices.insert({a, b});
        for (const auto& [a, b] : ours) ourVertices.insert({a, b});
        EXPECT_EQ(ours.size(), cgal.size());
        EXPECT_TRUE(ourVertices == cgalVertices);
    }
}
