/*
 * Drives the view's mouse and key handlers the way the window delivers input and checks where each
 * input ends up. A dispatch table maps tool mode, sub-state and modifier flags to routes. Each
 * route names a callee and may carry a run function. ToolClickIgnored decides whether a route
 * refuses a click because of modifiers, Alt or a busy program. The ViewInput fixture lays a 3 x 3
 * grid of points, turns point numbers into window pixels and replays press, move and release
 * sequences; tests then read the shared globals (tool mode, sub-states, drag state, outline,
 * rubber lines, recorded message boxes) to see what the handlers did. Busy comes either from the
 * progress window or from a BusyScope, and TearDown closes the window so no test leaves the next
 * one busy.
 */
#include "view/view_input.h"

#include <optional>
#include <string>
#include <vector>

#include "model/outline_edit.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "pointedit/point_list.h"
#include "route/route_data.h"
#include "shell/tool_mode.h"
#include "view/cursor_state.h"
#include "view/projection.h"
#include "view/view_navigation.h"
#include "view/view_painter.h"
#include "view_fixture.h"
#include "volume/mesh_data.h"

namespace {
// Flattens the routes found for one mode, sub-state and flag word into their callee names, keeping
// the table's order, so a test can compare whole lists; an empty list means the release reaches no
// tool.
std::vector<std::string> Callees(int32_t mode, int32_t subState, int32_t flags = 0) {
    std::vector<std::string> names;
    for (const ToolClickRoute& r : FindToolClickRoutes(mode, subState, flags))
        names.push_back(r.callee);
    return names;
}

// A 3 x 3 grid of points 50 m apart at one pixel per metre (1 south-west .. 9 north-east).
class ViewInput : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // North comes from the row and east from the column, so point 1 lies at (-50, -50), point
        // 5 at the origin and point 9 at (50, 50), each 10 m high.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                AddPoint(-50.0 + 50 * row, -50.0 + 50 * column, 10);
        // The tool state, rubber lines and message record are reset after the points exist, so
        // every test starts with no tool and no recorded boxes whatever the previous test left.
        ResetToolMode();
        g_toolSubState = 0;
        g_areaInfoState = 0;
        g_rubberLines.clear();
        ClearRecordedMessages();
    }
    // Alt is released and any progress window closed first, so a test that fails midway never
    // leaves the next one busy or with Alt held.
    void TearDown() override {
        SetHeadlessKeyDown(key::kAlt, false);
        CloseProgressWindow();
        ResetToolMode();
        g_rubberLines.clear();
        ViewTest::TearDown();
    }

    // Columns grow east: point 9 (east 50) lands 50 pixels right of the viewport centre at the
    // grid's one pixel per metre.
    static int32_t X(int32_t i) { return g_viewportCenterX + static_cast<int32_t>(g_points[i].y); }
    // Rows grow downward, so north is subtracted: point 9 (north 50) lies 50 rows above the centre
    // and point 1 50 rows below it.
    static int32_t Y(int32_t i) { return g_viewportCenterY - static_cast<int32_t>(g_points[i].x); }

    // A click as the window delivers it: press, a move of `jiggle` pixels, release.
    static void Click(int32_t x, int32_t y, int32_t flags = 0, int32_t jiggle = 0) {
        // Alt is read from the key state at each call, as the window passes it, so
        // SetHeadlessKeyDown decides whether the handlers see Alt.
        OnViewLButtonDown(kMouseFlagLeft | flags, x, y, IsKeyDown(key::kAlt));
        // The move is sent only for a non-zero jiggle and still carries the left-button flag
        // because the button is held; jiggle 4 shifts the cursor 4 pixels right and 4 down.
        if (jiggle) OnViewMouseMove(kMouseFlagLeft | flags, x + jiggle, y + jiggle);
        // The release leaves out kMouseFlagLeft because the button is up by then, and lands where
        // the move ended.
        OnViewLButtonUp(flags, x + jiggle, y + jiggle, IsKeyDown(key::kAlt));
    }
    static void ClickPoint(int32_t i, int32_t flags = 0, int32_t jiggle = 0) {
        Click(X(i), Y(i), flags, jiggle);
    }
};
}  // namespace

// Which function a release reaches, mode by mode, as the dispatch table lists it.
TEST(ToolDispatch, ReleaseReachesTheToolOfTheModeAndSubState) {
    // Rows starting with this name reach the point list window as well as their own tool, with the
    // list entry first in route order.
    const std::string list = "g_pointListWnd";
    constexpr int32_t ctrl = kMouseFlagControl;
    struct Case {
        int32_t mode;
        int32_t subState;
        int32_t flags;
        std::vector<std::string> callees;
    };
    // Point-edit sub-states 8 and 11 expect no callee at all; outline sub-state 33 expects one
    // callee with Ctrl and another without it.
    const Case cases[] = {
        {4, 1, 0, {"EnterOutlinePointAtCursor"}},
        {4, 2, 0, {"EditOutlineVertexAtCursor"}},
        {4, 33, ctrl, {"ExtendOutlineAtCursor"}},
        {4, 33, 0, {"PickOutlineChainAtCursor"}},
        {4, 34, 0, {"ReplaceOutlineAtCursor"}},
        {4, 5, 0, {"SwapTinDiagonal"}},
        {4, 53, 0, {"PickTinPolygonAtCursor"}},
        {4, 54, 0, {"PickTinPolygonAtCursor"}},
        {4, 55, 0, {"PickTinPolygonAtCursor"}},
        {4, 7, 0, {"OnFlowMouse"}},
        {4, 6, 0, {"ToggleEdgeMarksAtCursor"}},
        {2, 0, 0, {"OnClickModifyPoint"}},
        {2, 1, 0, {"OnClickAddPoint"}},
        {2, 2, 0, {"OnClickTwoPointMode"}},
        {2, 3, 0, {"OnClickOffsetMode"}},
        {2, 4, 0, {"OnClickFourPointIntersection"}},
        {2, 5, 0, {"OnClickToggleValid"}},
        {2, 6, 0, {"PickTraceOutputBasePoints"}},
        {2, 7, 0, {"PickPolylinePoint"}},
        {2, 8, 0, {}},
        {2, 9, 0, {"PickSelectionPolygonPoint"}},
        {2, 10, 0, {"TrackBatchEditLasso"}},
        {2, 11, 0, {}},
        {0x800, 0, 0, {"CRasterTraceDlg::OnViewClick"}},
        {0x803, 0, 0, {"CRasterTraceDlg::OnViewClick"}},
        {0x80, 0, 0, {"g_bgImagePositionDlg"}},
        {0x100, 0, 0, {"g_bgImagePositionDlg"}},
        {0x200, 0, 0, {"g_dxfPositionDlgWnd"}},
        {0x400, 0, 0, {"g_dxfPositionDlgWnd"}},
        {0x40000, 0, 0, {"CTextFlagDlg::OnViewMouse"}},
        {0, 0, 0, {list}},
        {8, 4, 0, {list, "OnClickSliceLineInfo"}},
        {8, 2, 0, {list, "OnDragSliceLinesValid"}},
        {0x10, 1, 0, {list, "EnterRoutePointAtCursor"}},
        {0x10, 2, 0, {list, "EditIpAtCursor"}},
        {0x10, 3, 0, {list, "DeleteIpAtCursor"}},
        {0x10, 4, 0, {list, "InsertIpAtCursor"}},
        {0x40, 0, 0, {list, "EnterRoutePointAtCursor"}},
        {0x20, 0, 0, {list, "OnSimpleSectionPick"}},
        {0x100000, 0, 0, {list, "CTowerIP"}},
        {0x8000, 0, 0, {list, "RegisterStakeAtPoint"}},
        {0x10000, 0, 0, {list, "RegisterStakeAtPoint"}},
        {0x20000, 0, 0, {list, "RegisterStakeAtPoint"}},
        {0x7F8F8, 0, 0, {list, "PickOrDeleteStation"}},
        {0x7FF, 513, 0, {list, "DefineMeshAreaFromDrag"}},
        {0x1000, 16, 0, {list, "CMeshAreaDlg"}},
        {0x4000, 0, 0, {list, "CMeshElevationEditDlg"}},
        {0x2000, 0, 0, {list}},
        {0xFF1F0, 0, 0, {list}},
    };
    // The vector comparison checks both the names and their order; the streamed mode, sub-state
    // and flags name the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(Callees(c.mode, c.subState, c.flags), c.callees)
            << "mode " << c.mode << " sub-state " << c.subState << " flags " << c.flags;

    // The outline tools are here; their rows run them.
    for (int32_t sub : {1, 2, 33, 34})
        for (const ToolClickRoute& r : FindToolClickRoutes(MODE_OUTLINE_EDIT, sub, 0))
            EXPECT_NE(r.run, nullptr) << r.callee;
    // Sub-state 33's Ctrl route is looked up separately because the loop above passes flags 0 and
    // so finds only the chain-pick route.
    EXPECT_NE(FindToolClickRoutes(MODE_OUTLINE_EDIT, 33, ctrl)[0].run, nullptr);
}

// Outline edit, point edit and area info each read their own state word, IP entry and mesh
// registration share g_toolSubState, and the simple section reports 0 even with g_toolSubState at
// 513.
TEST(ToolDispatch, SubStateWordOfEachMode) {
    g_outlineEditState = 33;
    g_pointEditState = 5;
    g_areaInfoState = 2;
    g_toolSubState = 513;
    EXPECT_EQ(ToolSubState(MODE_OUTLINE_EDIT), 33);
    EXPECT_EQ(ToolSubState(MODE_POINT_EDIT), 5);
    EXPECT_EQ(ToolSubState(MODE_AREA_INFO), 2);
    EXPECT_EQ(ToolSubState(MODE_IP_POINT), 513);
    EXPECT_EQ(ToolSubState(MODE_MESH_AREA_REGISTER), 513);
    EXPECT_EQ(ToolSubState(MODE_SIMPLE_SECTION), 0);
    // This plain TEST has no fixture teardown, so it clears the globals it set before later tests
    // can see them.
    ResetToolMode();
    g_toolSubState = g_areaInfoState = 0;
}

TEST_F(ViewInput, IgnoreRules) {
    // extend is the Ctrl route of sub-state 33; other takes index 1 for IP sub-state 1, skipping
    // the point list entry listed first, so it is EnterRoutePointAtCursor.
    const ToolClickRoute terrain = FindToolClickRoutes(MODE_OUTLINE_EDIT, 1, 0)[0];
    const ToolClickRoute extend = FindToolClickRoutes(MODE_OUTLINE_EDIT, 33, kMouseFlagControl)[0];
    const ToolClickRoute other = FindToolClickRoutes(MODE_IP_POINT, 1, 0)[1];
    struct Case {
        const char* what;
        const ToolClickRoute& route;
        int32_t flags;
        bool alt;
        bool busy;
        bool ignored;
    };
    // Read across: the outline-entry route refuses Shift, Ctrl and Alt alike; the Ctrl route
    // accepts its Ctrl; the route tool accepts Shift but not Alt; every route refuses while the
    // progress window is open.
    const Case cases[] = {
        {"terrain plain", terrain, 0, false, false, false},
        {"terrain Shift", terrain, kMouseFlagShift, false, false, true},
        {"terrain Ctrl", terrain, kMouseFlagControl, false, false, true},
        {"terrain Alt", terrain, 0, true, false, true},
        {"terrain busy", terrain, 0, false, true, true},
        {"insertion Ctrl", extend, kMouseFlagControl, false, false, false},
        {"insertion busy", extend, kMouseFlagControl, false, true, true},
        {"route tool Shift", other, kMouseFlagShift, false, false, false},
        {"route tool Alt", other, 0, true, false, true},
        {"route tool busy", other, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SetHeadlessKeyDown(key::kAlt, c.alt);
        if (c.busy) {
            ASSERT_TRUE(OpenProgressWindow(progress::kTinEdges));
        }
        EXPECT_EQ(ToolClickIgnored(c.route, c.flags), c.ignored) << c.what;
        // Closing on every pass keeps a busy row from carrying into the next one; rows that are
        // not busy call it with no window open.
        CloseProgressWindow();
    }
}

TEST_F(ViewInput, ClicksEnterTheOutlineThroughTheMouseHandlers) {
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_SPECIFY;
    // Points 1, 3 and 9 go into the outline; the second and third clicks move 1 and 4 pixels
    // before release and still count as clicks, leaving no drag state behind.
    ClickPoint(1);
    ClickPoint(3, 0, 1);  // a click that moved a pixel is still a click
    ClickPoint(9, 0, 4);
    EXPECT_EQ(g_outline.Count(), 3);
    EXPECT_EQ(g_dragState, 0);

    // Alt, Ctrl and Shift clicks and clicks while busy reach no tool.
    SetHeadlessKeyDown(key::kAlt, true);
    // With Alt held, both press and release carry Alt, so point 7 is refused; the next two clicks
    // are refused for Ctrl and Shift, and the one after for the open window.
    ClickPoint(7);
    SetHeadlessKeyDown(key::kAlt, false);
    ClickPoint(7, kMouseFlagControl);
    ClickPoint(7, kMouseFlagShift);
    ASSERT_TRUE(OpenProgressWindow(progress::kTinEdges));
    ClickPoint(7);
    CloseProgressWindow();
    EXPECT_EQ(g_outline.Count(), 3);

    // Nor while a loop that passes messages on without the progress window keeps the
    // program busy (a visibility scan, the section crossings).
    {
        // BusyScope marks the program busy for this block only, without a window; leaving the
        // block ends it, which is why the later click on 7 is accepted.
        BusyScope busy;
        ClickPoint(7);
        EXPECT_TRUE(ToolClickIgnored(FindToolClickRoutes(MODE_OUTLINE_EDIT, 1, 0)[0], 0));
    }
    EXPECT_EQ(g_outline.Count(), 3);

    // Clicking 7 and then point 1 again closes the outline, so entries 1 to 5 read 1, 3, 9, 7, 1.
    ClickPoint(7);
    ClickPoint(1);
    EXPECT_TRUE(g_outline.IsClosed());
    const int32_t want[] = {4, 1, 3, 9, 7, 1};
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(g_outline[k], want[k]) << k;

    // In the partial change, Ctrl-clicks insert vertices.
    g_outlineEditState = OUTLINE_EDIT_PARTIAL_CHANGE;
    // In the partial change, Ctrl-clicks on 3 and 6 insert vertices: the count reaches 5, with 6
    // at index 3.
    ClickPoint(3, kMouseFlagControl);
    ClickPoint(6, kMouseFlagControl);
    EXPECT_EQ(g_outline.Count(), 5);
    EXPECT_EQ(g_outline[3], 6);

    // The Delete key takes back; a right double-click ends the tool.
    ClickPoint(3);
    EXPECT_EQ(g_pickList2.Count(), 1);
    OnViewKeyDown(vkey::kDelete);
    EXPECT_EQ(g_pickList2.Count(), 0);
    OnViewRButtonDoubleClick();
    EXPECT_EQ(g_toolMode, MODE_NONE);
    EXPECT_EQ(g_outlineEditState, 0);
}

// A rectangle dragged while the program is busy (under the progress window or a loop that
// passes messages on without it) selects, toggles or asks nothing; nor do the point list's
// delete and the tools' clicks. Afterwards the same rectangle toggles.
TEST_F(ViewInput, RectanglesAndToolsWaitWhileBusy) {
    struct Case {
        int32_t mode, state;
    };
    // Two point-edit sub-states, no tool, and outline entry; each runs once under the progress
    // window and once under a BusyScope.
    const Case cases[] = {{MODE_POINT_EDIT, POINT_EDIT_VALID_INVALID}, {MODE_POINT_EDIT, POINT_EDIT_TIN_INTERSECTION},
                          {MODE_NONE, 0}, {MODE_OUTLINE_EDIT, OUTLINE_EDIT_SPECIFY}};
    // The drag runs from 10 pixels outside point 1 (south-west) to 10 pixels outside point 9, so
    // its rectangle holds all nine points.
    const auto drag = [] {
        OnViewLButtonDown(kMouseFlagLeft, X(1) - 10, Y(1) + 10, false);
        OnViewMouseMove(kMouseFlagLeft, X(9) + 10, Y(9) - 10);
        OnViewLButtonUp(0, X(9) + 10, Y(9) - 10, false);
    };
    // Snapshots everything the inputs could change: point count, outline length, and each point's
    // invalid mark and flags. Equal snapshots mean nothing happened.
    const auto state = [] {
        std::vector<int32_t> out{g_pointCount, g_outline.Count()};
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            out.push_back(g_points[i].invalid);
            out.push_back(g_points[i].flags);
        }
        return out;
    };
    for (const bool window : {true, false}) {
        for (const Case& t : cases) {
            SCOPED_TRACE(testing::Message() << window << " " << t.mode << " " << t.state);
            ResetToolMode();
            g_toolMode = t.mode;
            if (t.mode == MODE_POINT_EDIT) g_pointEditState = t.state;
            if (t.mode == MODE_OUTLINE_EDIT) g_outlineEditState = t.state;
            g_dragState = 0;
            ClearRecordedMessages();
            const std::vector<int32_t> before = state();
            {
                // The optional holds a BusyScope only in the pass without a window; emplace
                // constructs it, and the end of the scope destroys it before the checks run.
                std::optional<BusyScope> busy;
                if (window) {
                    ASSERT_TRUE(OpenProgressWindow(progress::kTinEdges));
                } else {
                    busy.emplace();
                }
                drag();
                ClickPoint(5);
                EXPECT_FALSE(DeleteListedPoints({5}));
                // Closing inside the scope ends the window pass's busy state; in the BusyScope
                // pass there is no window to close.
                CloseProgressWindow();
            }
            // gtest streams the message only when the check fails, so front() is read only when a
            // box was recorded.
            EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages().front().text;
            EXPECT_TRUE(state() == before);
        }
    }
    ResetToolMode();
    g_toolMode = MODE_POINT_EDIT;
    g_pointEditState = POINT_EDIT_VALID_INVALID;
    g_dragState = 0;
    // With nothing busy, the same drag under the valid/invalid toggle raises a message box,
    // answered by the queued Yes.
    QueueMessageAnswer(msg::kIdYes);
    drag();
    EXPECT_FALSE(RecordedMessages().empty());
}

TEST_F(ViewInput, ToolPressArmsTheRectangleAndAShortOneIsAClick) {
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_SPECIFY;
    // A press under a tool only arms the tool rectangle. The 6 by 3 pixel move turns it into a box
    // whose corners are the press and the current position.
    OnViewLButtonDown(kMouseFlagLeft, X(5), Y(5), false);
    EXPECT_EQ(g_dragState, kDragToolArmed);
    OnViewMouseMove(kMouseFlagLeft, X(5) + 6, Y(5) + 3);
    EXPECT_EQ(g_dragState, kDragToolBox);
    const int32_t rect[] = {X(5), Y(5), X(5) + 6, Y(5) + 3};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g_rubberBandRect[k], rect[k]);
    // The release drops the box and, the drag being short, still enters point 5 as a click,
    // leaving one outline entry.
    OnViewLButtonUp(0, X(5) + 6, Y(5) + 3, false);
    EXPECT_EQ(g_dragState, 0);
    EXPECT_EQ(g_outline.Count(), 1);

    // A tool rectangle left behind by a release outside the window goes at the next move.
    g_dragState = kDragToolBox;
    OnViewMouseMove(0, 10, 10);
    EXPECT_EQ(g_dragState, 0);

    // The zoom box keeps its own state through all this.
    ResetToolMode();
    // With no tool, a whole click leaves the zoom-armed state as it was.
    g_dragState = kDragZoomArmed;
    Click(100, 100);
    EXPECT_EQ(g_dragState, kDragZoomArmed);
}

TEST_F(ViewInput, LinesThatFollowTheMouse) {
    // Without a tool a plain drag draws the free rubber line.
    OnViewLButtonDown(kMouseFlagLeft, 100, 100, false);
    // The move turns the drag into a free rubber line whose current end sits in
    // g_rubberBandRect[2]; the release ends it.
    OnViewMouseMove(kMouseFlagLeft, 140, 120);
    EXPECT_EQ(g_dragState, kDragRubberLine);
    EXPECT_EQ(g_rubberBandRect[2], 140);
    OnViewLButtonUp(0, 140, 120, false);
    EXPECT_EQ(g_dragState, 0);

    // The point modification draws a red line from the press while the button is down.
    g_toolMode = MODE_POINT_EDIT;
    g_pointEditState = POINT_EDIT_MODIFY;
    // The press picks point 5 at once. The move draws one plain, non-inverted line from the press
    // to the cursor, and the release erases it.
    OnViewLButtonDown(kMouseFlagLeft, X(5), Y(5), false);
    EXPECT_EQ(g_pickedPoint, 5);
    OnViewMouseMove(kMouseFlagLeft, X(5) + 30, Y(5));
    ASSERT_EQ(g_rubberLines.size(), 1u);
    EXPECT_FALSE(g_rubberLines[0].inverted);
    EXPECT_EQ(g_rubberLines[0].x0, X(5));
    EXPECT_EQ(g_rubberLines[0].x1, X(5) + 30);
    OnViewLButtonUp(0, X(5) + 30, Y(5), false);
    EXPECT_TRUE(g_rubberLines.empty());

    // The IP entry shows the line from the last IP with its length while the mouse moves.
    ResetToolMode();
    g_toolMode = MODE_IP_POINT;
    g_toolSubState = IP_POINT_INPUT;
    // A single IP at the default position, once projected, sits at the viewport centre where the
    // line starts. The cursor 30 right and 40 up makes a 3-4-5 triangle, 50 pixels long, hence the
    // label 50.000 at one pixel per metre.
    g_ipPointCount = 1;
    g_ipPoints[1] = IpPoint{};
    ProjectAllData(0);
    OnViewMouseMove(0, g_viewportCenterX + 30, g_viewportCenterY - 40);
    ASSERT_EQ(g_rubberLines.size(), 1u);
    EXPECT_EQ(g_rubberLines[0].x0, g_viewportCenterX);
    EXPECT_EQ(g_rubberLines[0].y0, g_viewportCenterY);
    EXPECT_EQ(g_rubberLines[0].label, "L:    50.000  ");
    // Leaving the mode and moving again clears the line.
    g_toolMode = MODE_NONE;
    OnViewMouseMove(0, 10, 10);
    EXPECT_TRUE(g_rubberLines.empty());
    g_ipPointCount = 0;
}

TEST_F(ViewInput, MeshAreaToolsPressAndDrag) {
    // The registration waits for a drag in the plan and is refused in the bird's-eye view.
    g_toolMode = MODE_MESH_AREA_REGISTER;
    // Sub-state 256 waits for the press. The Shift press 5 pixels east of point 5 snaps to that
    // point, moves to 513 and anchors the drag at the point's column rather than at the press.
    g_toolSubState = 256;
    OnViewLButtonDown(kMouseFlagLeft | kMouseFlagShift, X(5) + 5, Y(5), false);
    EXPECT_EQ(g_toolSubState, 513);
    EXPECT_EQ(g_pickedPoint, 5);
    EXPECT_EQ(g_viewMouse.anchorX, X(5)) << "the drag starts at the picked point";
    EXPECT_EQ(g_dragState, 0);
    // The drag draws the area's four edges and the sub-state becomes 512.
    OnViewMouseMove(kMouseFlagLeft, X(5) + 40, Y(5));
    EXPECT_EQ(g_rubberLines.size(), 4u);
    EXPECT_EQ(g_toolSubState, 512);
    // The release registers the area from the picked point along the drag and ends the mode.
    OnViewLButtonUp(0, X(5) + 40, Y(5), false);
    // The release takes point 5 as the origin; the drag runs due east, so the rotation is 0, and
    // the mode ends.
    EXPECT_EQ(g_meshAreaDefined, 1);
    EXPECT_EQ(g_toolMode, MODE_NONE);
    EXPECT_EQ(g_meshOriginX, g_points[5].x);
    EXPECT_EQ(g_meshOriginY, g_points[5].y);
    EXPECT_NEAR(g_meshRotation, 0, 1e-9) << "the width axis points east along the drag";

    g_toolMode = MODE_MESH_AREA_REGISTER;
    g_toolSubState = 256;
    g_birdsEyeOn = 1;
    OnViewLButtonDown(kMouseFlagLeft, 10, 10, false);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "立体表示中は設定できません");
    g_birdsEyeOn = 0;
}

TEST_F(ViewInput, BusyKeepsDataChangingInputAway) {
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_SPECIFY;
    ClickPoint(1);
    ClickPoint(3);
    g_pickedPoint = 3;
    // Under the progress window, Delete, right release and right double-click change nothing
    // (outline, pick and tool mode stay), while the right arrow still pans the view.
    ASSERT_TRUE(OpenProgressWindow(progress::kTinEdges));
    OnViewKeyDown(vkey::kDelete);
    OnViewRButtonUp();
    OnViewRButtonDoubleClick();
    EXPECT_EQ(g_outline.Count(), 2);
    EXPECT_EQ(g_pickedPoint, 3);
    EXPECT_EQ(g_toolMode, MODE_OUTLINE_EDIT);
    const double centreY = g_viewCenterY;
    OnViewKeyDown(vkey::kRight);
    EXPECT_NE(g_viewCenterY, centreY) << "the arrows still move the view";
    CloseProgressWindow();
    // Once the window closes, Delete takes back the last outline entry, from 2 down to 1.
    OnViewKeyDown(vkey::kDelete);
    EXPECT_EQ(g_outline.Count(), 1);
}

// While the point list is open a release on a point (within 20 pixels) makes its row
// current; the point tools keep their clicks.
TEST_F(ViewInput, ReleaseOnAPointReachesTheOpenList) {
    std::vector<int32_t> received;
    // Before a receiver is set, a click near point 5 reports nothing.
    Click(X(5) + 5, Y(5) + 5);
    SetPointListReceiver([&received](int32_t p) { received.push_back(p); });
    // Distances are compared squared against 20 squared: 12² + 15² = 369 is inside, 12² + 16² =
    // 400 is not, so the bound is strict.
    Click(X(5) + 12, Y(5) + 15);  // 369 squared pixels
    Click(X(5) + 12, Y(5) + 16);  // 400: outside
    Click(X(9) - 3, Y(9));
    g_toolMode = MODE_POINT_EDIT;
    g_pointEditState = POINT_EDIT_MODIFY;
    // Under the point modification the click stays with the tool, so point 1 is never reported;
    // ClearPicks drops what the tool picked.
    Click(X(1), Y(1));
    ResetToolMode();
    ClearPicks();
    SetPointListReceiver(nullptr);
    EXPECT_EQ(received, (std::vector<int32_t>{5, 9}));
}

TEST_F(ViewInput, CursorByStateAndMode) {
    struct Case {
        int32_t mode;
        int32_t pointState;
        int32_t outlineState;
        int32_t drag;
        bool leftDown;
        int32_t cursor;
    };
    // Each row sets mode, point and outline sub-states and drag state; drag state 128 yields one
    // cursor with the left button down and another without it.
    const Case cases[] = {
        {0, 0, 0, 0, false, kCursorArrow}, {0, 0, 0, 16, false, 142},
        {0, 0, 0, 17, true, 142},          {0, 0, 0, 128, true, 140},
        {0, 0, 0, 128, false, 1029},       {2, 0, 0, 0, false, 173},
        {2, 4, 0, 0, false, 169},          {2, 7, 0, 0, false, kCursorArrow},
        {2, 10, 0, 0, false, 291},         {4, 0, 1, 0, false, 174},
        {4, 0, 34, 0, false, 177},         {4, 0, 55, 0, false, 188},
        {0x100, 0, 0, 0, false, 1024},     {0x801, 0, 0, 0, false, 1028},
        {0x20000, 0, 0, 0, false, 1032},   {0x40, 0, 0, 0, false, kCursorArrow},
    };
    for (const Case& c : cases) {
        g_toolMode = c.mode;
        g_pointEditState = c.pointState;
        g_outlineEditState = c.outlineState;
        g_dragState = c.drag;
        EXPECT_EQ(ViewCursorResource(c.leftDown), c.cursor)
            << c.mode << " " << c.pointState << " " << c.outlineState << " " << c.drag;
    }
    // A negative g_viewPainting gives the wait cursor whatever the mode; it is reset afterwards so
    // later tests see no painting.
    g_viewPainting = -1;
    EXPECT_EQ(ViewCursorResource(false), kCursorWait);
    g_viewPainting = 0;
}
