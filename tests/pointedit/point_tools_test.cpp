// The point tools' clicks on a 3 x 3 survey grid with its TIN (10 m spacing, plan view at
// 10 pixels a metre): adding, deleting and taking over, modifying, four-point crossings,
// validity by click and by rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include "../support/dxf_snap_drawing.h"
#include "dxf/dxf_cursor_snap.h"
#include "dxf/dxf_pick_state.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tri_file.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "pointedit/area_selection.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "pointedit/point_edit.h"
#include "pointedit/point_input_settings.h"
#include "pointedit/offset_points.h"
#include "pointedit/point_gen_dialogs.h"
#include "pointedit/point_tools.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/color_band_params.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace {

// A stand-in for an open dialog window.
struct FakeWindow : ToolWindowHandle {
    void CloseToolWindow() override {}
};

class PointTools : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        g_pointCapacity = 100;
        ASSERT_EQ(GrowPointBlock(100), 0);
        std::FILE* rnd = std::fopen(TestData("plan_grid.RND").c_str(), "rb");
        ASSERT_EQ(ReadRndText(rnd), 0);
        std::FILE* tri = std::fopen(TestData("plan_grid.TRI").c_str(), "rb");
        ASSERT_EQ(ReadTriFile(tri), 0);
        std::fclose(tri);
        g_tinPresent = -1;
        g_pointsPresent = -1;
        ASSERT_EQ(g_pointCount, 9);
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        g_viewportCenterX = 400;
        g_viewportCenterY = 300;
        g_viewCenterX = 1010;
        g_viewCenterY = 2010;
        g_viewScale = 10;
        g_birdsEyeOn = 0;
        g_birdsEyeAzimuth = 0;
        g_birdsEyeTilt = -0.2;
        g_heightScale = 1;
        g_extentCenterX = 1010;
        g_extentCenterY = 2010;
        g_extentCenterZ = 105;
        g_extentSize = 100;
        g_overviewExtent = 0;
        g_projectionValid = 0;
        g_toolMode = MODE_POINT_EDIT;
        g_newPointMethod = 0;
        g_newPointZ = 0;
        g_newPointInvalid = 0;
        g_newPointPlotMode = 0;
        g_newPointName.clear();
        g_pointSnapMode = 0;
        g_pickedPoint = g_pickedPoint2 = g_pickedPoint3 = g_pickedPoint4 = 0;
        g_pickList2.Reset();
        ClearRecordedMessages();
        PointToolWindowHooks() = PointToolWindows{};
    }
    void TearDown() override {
        ClearToolWindow(ToolWindow::kPointEditDialog);
        PointToolWindowHooks() = PointToolWindows{};
        for (int k : {int(key::kSpace), int('K'), int('B'), int('3'), int(vkey::kInsert), int(vkey::kDelete)})
            SetHeadlessKeyDown(k, false);
        ReleaseDataModel();
    }
    // Client pixel of a ground position.
    static int32_t Col(double y) { return static_cast<int32_t>(std::lround(400 + (y - 2010) * 10)); }
    static int32_t Row(double x) { return static_cast<int32_t>(std::lround(300 - (x - 1010) * 10)); }
    static int32_t ColOf(int32_t i) { return Col(g_points[i].y); }
    static int32_t RowOf(int32_t i) { return Row(g_points[i].x); }
    static bool MarkerAfterLast() { return g_points[g_pointCount + 1].hidden == kEndMarker; }
    // A loose point after the last one.
    static void AddLoosePoint(double x, double y, double z = 0) {
        g_editPoint = RandomPoint{};
        g_editPoint.x = x;
        g_editPoint.y = y;
        g_editPoint.z = z;
        ASSERT_GT(AppendEditPoint(), 0);
        ++g_pointCount;
    }
    // The four-point tool told `text`, and nothing else.
    static void ExpectFourPointToldOnly(const char* text) {
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, text);
        EXPECT_EQ(RecordedMessages()[0].caption, "点追加（４点交点）");
    }
    // The edit dialog registers (or cancels) whatever it is shown.
    static void DialogAnswers(bool registers) {
        PointToolWindowHooks().runPointEditDialog = [registers] {
            PointEditSession s;
            if (registers)
                s.Register();
            else
                s.Cancel();
            PointEditSession::Close();
        };
    }
};

// The elevation of the plane through three points at (x, y).
double PlaneZ(const RandomPoint& a, const RandomPoint& b, const RandomPoint& c, double x, double y) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return a.z - (nx * (x - a.x) + ny * (y - a.y)) / nz;
}

TEST_F(PointTools, AddWithGivenAndTinElevation) {
    g_pointEditState = POINT_EDIT_ADD;
    g_newPointZ = 42.5;
    g_newPointName = "NEW";
    g_newPointInvalid = 1;
    OnClickAddPoint(0, Col(2013), Row(1004));
    ASSERT_EQ(g_pointCount, 10);
    EXPECT_NEAR(g_points[10].x, 1004, 0.1);
    EXPECT_NEAR(g_points[10].y, 2013, 0.1);
    EXPECT_EQ(g_points[10].z, 42.5);
    EXPECT_STREQ(g_points[10].name, "NEW");
    EXPECT_EQ(g_points[10].invalid, 1);
    EXPECT_EQ(g_pickList2.Count(), 1);
    EXPECT_EQ(g_pickList2[1], 10);
    EXPECT_TRUE(MarkerAfterLast());

    // Method 2: the TIN's plane at the new point, from the triangle the test finds itself.
    g_newPointMethod = 2;
    OnClickAddPoint(0, Col(2016), Row(1013));
    ASSERT_EQ(g_pointCount, 11);
    const RandomPoint& p = g_points[11];
    // G5 (1010, 2010), G6 (1010, 2020), G9 (1020, 2020) or G8 hold (1013, 2016).
    const double z1 = PlaneZ(g_points[5], g_points[6], g_points[9], p.x, p.y);
    const double z2 = PlaneZ(g_points[5], g_points[9], g_points[8], p.x, p.y);
    EXPECT_TRUE(std::fabs(p.z - z1) < 1e-9 || std::fabs(p.z - z2) < 1e-9) << p.z;

    // Off the TIN: elevation 0.
    OnClickAddPoint(0, Col(2030), Row(1030));
    ASSERT_EQ(g_pointCount, 12);
    EXPECT_EQ(g_points[12].z, 0);
}

TEST_F(PointTools, AddOneAtATimeThroughTheDialog) {
    g_pointEditState = POINT_EDIT_ADD;
    g_newPointMethod = 1;
    DialogAnswers(false);
    OnClickAddPoint(0, Col(2013), Row(1004));
    EXPECT_EQ(g_pointCount, 9) << "cancelled: no point";
    EXPECT_TRUE(MarkerAfterLast());
    DialogAnswers(true);
    OnClickAddPoint(0, Col(2013), Row(1004));
    EXPECT_EQ(g_pointCount, 10);
    EXPECT_TRUE(MarkerAfterLast());
}

TEST_F(PointTools, AddToolDeletesOnlyLoosePoints) {
    g_pointEditState = POINT_EDIT_ADD;
    // A TIN vertex: nothing, not even a question.
    OnClickAddPoint(0, ColOf(5), RowOf(5));
    EXPECT_EQ(g_pointCount, 9);
    EXPECT_TRUE(RecordedMessages().empty());

    // Loose points 10 and 11 and an outline through 1, 3, 11, 9, 7 (closed); deleting 10
    // lowers 11 in the outline, its closing copy too, and in the TIN nothing moves.
    for (double y : {2005.0, 2025.0}) {
        g_editPoint = RandomPoint{};
        g_editPoint.x = 1005;
        g_editPoint.y = y;
        ASSERT_GT(AppendEditPoint(), 0);
        ++g_pointCount;
    }
    g_outline.Reset();
    for (int32_t v : {11, 1, 3, 9, 7}) g_outline.Append(v);
    g_outline.Close();
    g_projectionValid = 0;  // as the repaint after an addition does
    const TinEdge firstEdge = g_tinEdges[1];
    QueueMessageAnswer(msg::kIdYes);
    OnClickAddPoint(0, Col(2005), Row(1005));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "削除してよろしいですか？");
    EXPECT_EQ(g_pointCount, 10);
    EXPECT_EQ(g_points[10].y, 2025);
    EXPECT_EQ(g_outline.Count(), 5);
    EXPECT_EQ(g_outline[1], 10);
    EXPECT_EQ(g_outline[6], 10) << "the outline stays closed";
    EXPECT_EQ(g_tinEdges[1].a, firstEdge.a);
    EXPECT_EQ(g_dataChanged, -1);
    EXPECT_TRUE(MarkerAfterLast());
    // An outline vertex is not deleted.
    OnClickAddPoint(0, Col(2025), Row(1005));
    EXPECT_EQ(g_pointCount, 10);
}

TEST_F(PointTools, ShiftTakesOverAPointsAttributes) {
    g_pointEditState = POINT_EDIT_ADD;
    WritePoints()[5].invalid = 1;
    WritePoints()[5].plotKind = 3;
    std::strcpy(WritePoints()[5].name, "ABCDEFGHIJK");
    OnClickAddPoint(0x04, ColOf(5) + 2, RowOf(5) - 3);
    EXPECT_EQ(g_newPointInvalid, 1);
    EXPECT_EQ(g_newPointPlotMode, 3);
    EXPECT_EQ(g_newPointZ, 110);
    EXPECT_EQ(g_newPointName, "ABCDEFGHIJK");
    EXPECT_EQ(g_pickedPoint, 5);
    EXPECT_EQ(g_pointCount, 9);
}

// The status text of a taken-over elevation: a height that rounds to nothing shows no
// sign ("-0.000" for a point a hair below 0). Witness: the texts written out here.
TEST_F(PointTools, TakenOverElevationShowsNoSignOnZero) {
    g_pointEditState = POINT_EDIT_ADD;
    struct Case {
        double z;
        const char* shown;
    };
    const Case cases[] = {{-0.0004, "0.000"}, {-1e-15, "0.000"}, {-0.0, "0.000"}, {0.0004, "0.000"},
                          {-0.0006, "-0.001"}, {-12.3456, "-12.346"}, {110, "110.000"}};
    for (const Case& c : cases) {
        WritePoints()[5].z = c.z;
        OnClickAddPoint(0x04, ColOf(5) + 2, RowOf(5) - 3);
        ASSERT_EQ(g_pickedPoint, 5) << c.z;
        const std::string text = StatusText();
        const std::string lead = "新規点の標高＝ ";
        ASSERT_EQ(text.substr(0, lead.size()), lead) << text;
        std::string number = text.substr(lead.size());
        number = number.substr(number.find_first_not_of(' '));
        EXPECT_EQ(number.substr(0, number.find(' ')), c.shown) << c.z;
    }
}

TEST_F(PointTools, ModifyMovesTheDraggedPointOnlyInTheDialog) {
    g_pointEditState = POINT_EDIT_MODIFY;
    DialogAnswers(true);
    // Picked at the press, released 15 pixels east: the dialog gets the new position.
    g_pickedPoint = 5;
    EXPECT_EQ(OnClickModifyPoint(0, ColOf(5) + 15, RowOf(5), 0), 5);
    EXPECT_NEAR(g_points[5].y, 2011.5, 1e-9);
    EXPECT_EQ(g_points[5].x, 1010);
    EXPECT_EQ(g_pointCount, 9);
    EXPECT_EQ(g_pickedPoint, 0);
    // Cancelled: nothing moves.
    DialogAnswers(false);
    g_pickedPoint = 5;
    OnClickModifyPoint(0, ColOf(5) + 30, RowOf(5), 0);
    EXPECT_NEAR(g_points[5].y, 2011.5, 1e-9);
    // Shift or Ctrl keep the tool away.
    g_pickedPoint = 5;
    EXPECT_EQ(OnClickModifyPoint(0x04, ColOf(5), RowOf(5), 0), 0);
}

TEST_F(PointTools, FourPointLineCrossing) {
    g_pointEditState = POINT_EDIT_FOUR_POINT;
    DialogAnswers(true);
    // G1-G9 against G3-G7: the grid's centre G5 position (1010, 2010), Z from the TIN.
    for (int32_t i : {1, 9, 3}) OnClickFourPointIntersection(0, ColOf(i), RowOf(i));
    EXPECT_EQ(g_pickedPoint3, 3);
    OnClickFourPointIntersection(0, ColOf(7), RowOf(7));
    ASSERT_EQ(g_pointCount, 10);
    EXPECT_NEAR(g_points[10].x, 1010, 1e-9);
    EXPECT_NEAR(g_points[10].y, 2010, 1e-9);
    EXPECT_NEAR(g_points[10].z, 110, 1e-9);
    EXPECT_EQ(g_pickedPoint2 + g_pickedPoint3 + g_pickedPoint4, 0);

    // G1-G2 against G4-G6 meet at (1010, 1990)... off the TIN: Z 0. The crossing of
    // y = 2000 + t and x = 1000 + ... computed from the lines themselves.
    g_pickedPoint = 0;
    for (int32_t i : {1, 4, 2, 6}) OnClickFourPointIntersection(0, ColOf(i), RowOf(i));
    ASSERT_EQ(g_pointCount, 11);
    // G1 (1000, 2000)-G4 (1010, 2000) is the line y = 2000; G2 (1000, 2010)-G6 (1010, 2020)
    // is y = 2010 + (x - 1000): they meet at x = 990.
    EXPECT_NEAR(g_points[11].x, 990, 1e-9);
    EXPECT_NEAR(g_points[11].y, 2000, 1e-9);
    EXPECT_EQ(g_points[11].z, 0);

    // Parallel lines, along an axis or slanted, clear the picks and add nothing.
    for (auto picks : {std::array<int32_t, 4>{1, 2, 4, 5}, {1, 5, 2, 6}}) {
        g_pickedPoint = 0;
        for (int32_t i : picks) OnClickFourPointIntersection(0, ColOf(i), RowOf(i));
        EXPECT_EQ(g_pointCount, 11);
        EXPECT_EQ(g_pickedPoint + g_pickedPoint2 + g_pickedPoint3 + g_pickedPoint4, 0);
    }
}

TEST_F(PointTools, FourPointLineAgainstATriangle) {
    g_pointEditState = POINT_EDIT_FOUR_POINT;
    DialogAnswers(true);
    // A steep line through two loose points over the south-west cell; the triangle is
    // clicked in the north-east cell, whose plane the line meets beyond the points.
    for (auto [x, y, z] : {std::array<double, 3>{1002, 2003, 300}, {1004, 2006, 200}}) {
        g_editPoint = RandomPoint{};
        g_editPoint.x = x;
        g_editPoint.y = y;
        g_editPoint.z = z;
        ASSERT_GT(AppendEditPoint(), 0);
        ++g_pointCount;
    }
    g_projectionValid = 0;
    OnClickFourPointIntersection(0, ColOf(10), RowOf(10));
    OnClickFourPointIntersection(0, ColOf(11), RowOf(11));
    OnClickFourPointIntersection(0x04, Col(2014), Row(1017));
    ASSERT_EQ(g_pointCount, 12);
    const RandomPoint& c = g_points[12];
    // The crossing lies on the line ...
    const double t = (300 - c.z) / 100;
    EXPECT_NEAR(c.x, 1002 + 2 * t, 1e-9);
    EXPECT_NEAR(c.y, 2003 + 3 * t, 1e-9);
    // ... and on the plane of a triangle of the cell G5 G6 G9 G8 (either diagonal).
    bool onPlane = false;
    for (auto tri : {std::array<int32_t, 3>{5, 6, 9}, {5, 9, 8}, {5, 6, 8}, {6, 9, 8}})
        onPlane |= std::fabs(c.z - PlaneZ(g_points[tri[0]], g_points[tri[1]], g_points[tri[2]],
                                          c.x, c.y)) < 1e-6;
    EXPECT_TRUE(onPlane) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(g_pickList2.Count(), 0) << "the triangle shown goes with the picks";
    EXPECT_EQ(g_pickedPoint + g_pickedPoint2 + g_pickedPoint3 + g_pickedPoint4, 0);
}

TEST_F(PointTools, ValidityClickAndKeys) {
    g_pointEditState = POINT_EDIT_VALID_INVALID;
    g_outline.Reset();
    for (int32_t v : {1, 3, 9, 7}) g_outline.Append(v);
    g_outline.Close();
    OnClickToggleValid(0, ColOf(5), RowOf(5));
    EXPECT_EQ(g_points[5].invalid, 1);
    EXPECT_EQ(g_dataChanged, -2);
    OnClickToggleValid(0, ColOf(5), RowOf(5));
    EXPECT_EQ(g_points[5].invalid, 0);
    OnClickToggleValid(0, ColOf(3), RowOf(3));
    EXPECT_EQ(g_points[3].invalid, 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "外周の点は無効にできません。");

    SetHeadlessKeyDown('K', true);
    OnClickToggleValid(0, ColOf(5), RowOf(5));
    SetHeadlessKeyDown('K', false);
    EXPECT_STREQ(g_points[5].name, "_K");
    EXPECT_EQ(g_points[5].invalid, 0);
    SetHeadlessKeyDown('3', true);
    OnClickToggleValid(0, ColOf(5), RowOf(5));
    SetHeadlessKeyDown('3', false);
    EXPECT_EQ(g_points[5].name[0], 0);
}

TEST_F(PointTools, ValidityRectangleWithKeysHeld) {
    g_pointEditState = POINT_EDIT_VALID_INVALID;
    for (int32_t i = 1; i <= 9; ++i) WritePoints()[i].invalid = 1;
    WritePoints()[2].flags |= POINT_FLAG_OUTLINE_VERTEX;
    // The rectangle holds G1, G2, G4, G5 (rows x <= 1010, columns y <= 2010).
    const int32_t l = Col(1995), r = Col(2015), t = Row(1015), b = Row(995);
    SetHeadlessKeyDown(vkey::kInsert, true);
    EXPECT_NE(ApplyPointToolRectangle(l, t, r, b), 0);
    SetHeadlessKeyDown(vkey::kInsert, false);
    for (int32_t i = 1; i <= 9; ++i)
        EXPECT_EQ(g_points[i].invalid, (i == 1 || i == 2 || i == 4 || i == 5) ? 0 : 1) << i;
    SetHeadlessKeyDown(vkey::kDelete, true);
    ApplyPointToolRectangle(l, t, r, b);
    SetHeadlessKeyDown(vkey::kDelete, false);
    EXPECT_EQ(g_points[2].invalid, 0) << "Delete never touches an outline vertex";
    EXPECT_EQ(g_points[5].invalid, 1);
    // Neither key: asked first; No changes nothing, Yes toggles all but the outline vertex.
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(ApplyPointToolRectangle(l, t, r, b), 0);
    EXPECT_EQ(g_points[5].invalid, 1);
    QueueMessageAnswer(msg::kIdYes);
    ApplyPointToolRectangle(l, t, r, b);
    EXPECT_EQ(g_points[5].invalid, 0);
    EXPECT_EQ(g_points[2].invalid, 0);
    for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(g_points[i].flags & POINT_FLAG_NEW_SELECTION, 0);
}

// ---- Snaps to the background drawing (a square and two crossing lines) ----

TEST_F(PointTools, AddSnapsToTheBackgroundDrawing) {
    using namespace dxf_snap_drawing;
    g_pointEditState = POINT_EDIT_ADD;
    // Without a drawing: a word, no point.
    ShowDrawing();
    g_pointSnapMode = 1;
    OnClickAddPoint(0, 400, 300);
    EXPECT_EQ(g_pointCount, 9);
    EXPECT_EQ(StatusText(), kDxfSnapNoDrawingText);

    ASSERT_EQ(dxf_snap_drawing::Load(), 0);
    const Plan beside = PlanAt(PixelColumn({160.25, 221.3}) - 3, PixelRow({160.25, 221.3}) + 6);
    const Plan crossing = Crossing();
    struct Case {
        const char* what;
        int32_t mode;
        int32_t column, row;
        Plan want;
    };
    const Case cases[] = {
        {"end point", 1, PixelColumn(kSquare[1]) + 5, PixelRow(kSquare[1]) - 5, kSquare[1]},
        {"on a line", 2, PixelColumn(beside), PixelRow(beside), Foot(beside, kSquare[2], kSquare[3])},
        {"crossing", 3, PixelColumn(crossing) - 2, PixelRow(crossing) + 4, crossing},
    };
    int32_t count = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pointSnapMode = c.mode;
        OnClickAddPoint(0, c.column, c.row);
        ASSERT_EQ(g_pointCount, ++count);
        EXPECT_NEAR(g_points[count].x, c.want.north, 1e-9);
        EXPECT_NEAR(g_points[count].y, c.want.east, 1e-9);
    }
    // Nothing in reach: a word, no point.
    SetStatusText("");
    g_pointSnapMode = 1;
    OnClickAddPoint(0, 400 + 60, 300);
    EXPECT_EQ(g_pointCount, count);
    EXPECT_EQ(StatusText(), DxfSnapMissText(DxfSnap::kEndPoint));
}

TEST_F(PointTools, OffsetDragTakesTheSnappedTarget) {
    using namespace dxf_snap_drawing;
    ASSERT_EQ(dxf_snap_drawing::Load(), 0);
    // The base point: a point inside the square.
    WritePoints()[1].x = 120.5;
    WritePoints()[1].y = 230.25;
    g_projectionValid = 0;
    g_pointEditState = POINT_EDIT_OFFSET;
    int32_t pickedDuringDialog = -1;
    PointGenDialogHooks().runOffsetDialog = [&] {
        pickedDuringDialog = g_pickedDxfElement;
        return kOffsetClosed;
    };
    struct Case {
        const char* what;
        int32_t mode;
        int32_t column, row;
        Plan target;
        bool marked;
    };
    const Plan raw = PlanAt(PixelColumn(kLine1[1]) - 4, PixelRow(kLine1[1]) + 3);
    const Case cases[] = {
        {"end point", 1, PixelColumn(kLine1[1]) - 4, PixelRow(kLine1[1]) + 3, kLine1[1], true},
        {"no snap", 0, PixelColumn(kLine1[1]) - 4, PixelRow(kLine1[1]) + 3, raw, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pointSnapMode = c.mode;
        g_pickedPoint = 1;
        pickedDuringDialog = -1;
        OnClickOffsetMode(0, c.column, c.row, 1);
        EXPECT_NEAR(g_offsetPointDlg.distance, std::hypot(c.target.north - 120.5, c.target.east - 230.25), 1e-9);
        EXPECT_EQ(pickedDuringDialog != 0, c.marked);
        EXPECT_EQ(g_pickedDxfElement, 0) << "the mark goes with the dialog";
    }
    PointGenDialogHooks() = PointGenDialogs{};
}

// Cramer's rule in long double on the picks' differences from A: the crossing, the sine of
// the angle between the lines, their lengths, the largest distance between picks and the
// crossing's distance from the nearest pick.
struct CramerCrossing {
    long double x = 0, y = 0, sine = 0, len1 = 0, len2 = 0, span = 0, nearest = 0;
};
CramerCrossing CrossByCramer(const std::array<double, 8>& p) {
    using L = long double;
    const L ux = L(p[2]) - p[0], uy = L(p[3]) - p[1];
    const L vx = L(p[6]) - p[4], vy = L(p[7]) - p[5];
    const L wx = L(p[4]) - p[0], wy = L(p[5]) - p[1];
    CramerCrossing c;
    c.len1 = std::hypot(ux, uy);
    c.len2 = std::hypot(vx, vy);
    const L det = ux * vy - uy * vx;
    if (c.len1 > 0 && c.len2 > 0) c.sine = std::fabs(det) / (c.len1 * c.len2);
    const L qx[4] = {0, ux, wx, wx + vx}, qy[4] = {0, uy, wy, wy + vy};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            c.span = std::max(c.span, std::hypot(qx[j] - qx[i], qy[j] - qy[i]));
    if (det == 0) return c;
    const L t = (wx * vy - wy * vx) / det;
    c.nearest = std::numeric_limits<long double>::infinity();
    for (int i = 0; i < 4; ++i)
        c.nearest = std::min(c.nearest, std::hypot(t * ux - qx[i], t * uy - qy[i]));
    c.x = p[0] + t * ux;
    c.y = p[1] + t * uy;
    return c;
}

// Lines drawn east of the grid, each case on a fresh model: far crossings and lines
// parallel within a millimetre are refused with a message and add nothing; a pair a hair
// off the axes gets its true crossing, not the one of the axes.
TEST_F(PointTools, FourPointFarAndParallelLines) {
    // Line 1 from (985, 2025) along (4, 3) for 30 m; line 2 starts 5 m beside it and is
    // turned by delta against it.
    const auto turned = [](double delta) {
        const double phi = std::atan2(3.0, 4.0) + delta;
        return std::array<double, 8>{985, 2025, 1009, 2043, 982, 2029,
                                     982 + 30 * std::cos(phi), 2029 + 30 * std::sin(phi)};
    };
    struct Case {
        const char* what;
        std::array<double, 8> picks;
        const char* message;  // nullptr: the crossing is added
    };
    const char* kParallel = "２直線が平行です。交点を計算できません。";
    const char* kTooFar = "交点が選択した点から遠すぎます。点を追加しません。";
    const Case cases[] = {
        {"turned -0.3 rad", turned(-0.3), nullptr},
        {"turned 1e-4 rad: 50 km away", turned(1e-4), kTooFar},
        {"turned 1e-6 rad: parallel within 1 mm", turned(1e-6), kParallel},
        {"exactly parallel", {985, 2025, 1009, 2043, 982, 2029, 1006, 2047}, kParallel},
        {"collinear", {985, 2025, 1009, 2043, 981, 2022, 1005, 2040}, kParallel},
        {"both a hair off the axes", {990, 2025, 990.0009, 2045, 1030, 2030, 1029, 2030.0009},
         nullptr},
        {"crossing at the first pick", {990, 2025, 1000, 2045, 1030, 2030, 1010, 2027.5},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        g_pointEditState = POINT_EDIT_FOUR_POINT;
        DialogAnswers(true);
        for (int k = 0; k < 4; ++k) AddLoosePoint(c.picks[2 * k], c.picks[2 * k + 1]);
        g_projectionValid = 0;
        for (int32_t i : {10, 11, 12, 13}) OnClickFourPointIntersection(0, ColOf(i), RowOf(i));
        EXPECT_EQ(g_pickedPoint2 + g_pickedPoint3 + g_pickedPoint4, 0);
        if (c.message) {
            EXPECT_EQ(g_pointCount, 13);
            ExpectFourPointToldOnly(c.message);
            continue;
        }
        EXPECT_EQ(g_pointCount, 14);
        if (g_pointCount != 14) continue;
        EXPECT_TRUE(RecordedMessages().empty());
        const CramerCrossing w = CrossByCramer(c.picks);
        EXPECT_NEAR(g_points[14].x, static_cast<double>(w.x), 1e-9);
        EXPECT_NEAR(g_points[14].y, static_cast<double>(w.y), 1e-9);
    }
}

// A line against the plane of three picked points (the fourth click with Shift) east of the
// grid, each case on a fresh model: a line along the plane or within a millimetre of it, one
// crossing it 200 km away and three picks in a row are refused with a message and add nothing
// (the far one was added, the others ended without a word or at the file's columns); a steep
// line adds its crossing. Then a line along a TIN triangle clicked with Shift is told, and stays picked.
TEST_F(PointTools, FourPointLineAgainstPickedPlaneTellsWhatHasNoCrossing) {
    using P = std::array<double, 3>;
    struct Case {
        const char* what;
        std::array<P, 5> picks;  // the line, then the triangle (the second with Shift)
        const char* message;     // nullptr: the crossing is added
    };
    const P t3{985, 2030, 100}, t4{995, 2030, 100}, t5{985, 2040, 100};
    const char* kParallel = "直線が三角形の面と平行です。交点を計算できません。";
    const char* kTooFar = "交点が選択した点から遠すぎます。点を追加しません。";
    const char* kFlat = "三角形の３点が一直線上にあります。交点を計算できません。";
    const Case cases[] = {
        {"steep line", {P{990, 2045, 120}, P{992, 2047, 110}, t3, t4, t5}, nullptr},
        {"level line", {P{990, 2045, 120}, P{1000, 2045, 120}, t3, t4, t5}, kParallel},
        {"turned 1e-8 rad: parallel within 1 mm", {P{990, 2045, 120}, P{1000, 2045, 120 - 1e-7}, t3, t4, t5},
         kParallel},
        {"turned 1e-4 rad: 200 km away", {P{990, 2045, 120}, P{1000, 2045, 120 - 1e-3}, t3, t4, t5}, kTooFar},
        {"triangle picks in a row", {P{990, 2045, 120}, P{992, 2047, 110}, t3, t4, P{1005, 2030, 100}}, kFlat},
        {"triangle picks 0.5 mm off a row", {P{990, 2045, 120}, P{992, 2047, 110}, t3, t4, P{1005, 2030.0005, 100}},
         kFlat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        g_pointEditState = POINT_EDIT_FOUR_POINT;
        DialogAnswers(true);
        for (const P& v : c.picks) AddLoosePoint(v[0], v[1], v[2]);
        g_projectionValid = 0;
        for (int32_t i : {10, 11, 12, 13, 14}) OnClickFourPointIntersection(i == 13 ? 0x04 : 0, ColOf(i), RowOf(i));
        EXPECT_EQ(g_pickedPoint2 + g_pickedPoint3 + g_pickedPoint4, 0);
        if (c.message) {
            EXPECT_EQ(g_pointCount, 14);
            ExpectFourPointToldOnly(c.message);
            continue;
        }
        ASSERT_EQ(g_pointCount, 15);
        EXPECT_TRUE(RecordedMessages().empty());
        // Down 10 m along (2, 2, -10) per step from z 120 to the level 100.
        EXPECT_NEAR(g_points[15].x, 994, 1e-9);
        EXPECT_NEAR(g_points[15].y, 2049, 1e-9);
        EXPECT_NEAR(g_points[15].z, 100, 1e-9);
    }

    // The TIN's triangle at (1011, 2015) holds the side G5-G6; the line runs along it 20 m up.
    TearDown();
    SetUp();
    g_pointEditState = POINT_EDIT_FOUR_POINT;
    DialogAnswers(true);
    const P gap{g_points[6].x - g_points[5].x, g_points[6].y - g_points[5].y, g_points[6].z - g_points[5].z};
    AddLoosePoint(985, 2030, 150);
    AddLoosePoint(985 + gap[0], 2030 + gap[1], 150 + gap[2]);
    g_projectionValid = 0;
    OnClickFourPointIntersection(0, ColOf(10), RowOf(10));
    OnClickFourPointIntersection(0, ColOf(11), RowOf(11));
    OnClickFourPointIntersection(0x04, Col(2015), Row(1011));
    EXPECT_EQ(g_pointCount, 11);
    ExpectFourPointToldOnly(kParallel);
    EXPECT_EQ(g_pickedPoint, 10);
    EXPECT_EQ(g_pickedPoint2, 11) << "another triangle may still be clicked";
}

// Random pick quadruples drawn onto the edges: twin picks and lines a hair either side of
// 1 mm long, angles from exactly 0 through 1e-15..1e-3 rad to a right angle and a hair either
// side of the parallel tolerance, collinear lines, crossings at a pick and far beyond,
// coordinates near 1e6, both orders of the picks and of the lines. Judged by Cramer's rule
// in long double; a case within rounding of a limit may fall either way.
TEST(PickedLinesCrossing, AgreesWithCramerInLongDouble) {
    constexpr double kPi = std::numbers::pi;
    std::mt19937_64 rng(77);
    const auto pick = [&rng](std::initializer_list<double> v) {
        return *(v.begin() + std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng));
    };
    std::uniform_real_distribution<double> unit(0, 1);
    const auto hair = [&] { return pick({0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6}); };
    const int32_t n = testsupport::RandomCaseCount(20000);
    int found = 0, refused[4] = {0, 0, 0, 0};
    for (int32_t k = 0; k < n; ++k) {
        const double ax = pick({0, 1000.25, -35123.4567, 1e6 - 0.123, 999999.9999});
        const double ay = pick({0, 2000.5, 1e6 + 0.377, -1e6 + 12.5});
        const double phi = pick({0, kPi / 2, kPi, -kPi / 2, kPi / 4, unit(rng) * 2 * kPi});
        const double len1 = pick({1e-6, 5e-4, 1e-3, 1.5e-3, 0.01, 1, 30, 1000, unit(rng) * 100}) *
                            (1 + hair());
        const double len2 = pick({1e-6, 1e-3, 2e-3, 1, 30, 1000, unit(rng) * 100}) * (1 + hair());
        const double longer = std::max(len1, len2);
        double delta = pick({0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-5, 1e-4, 1e-3, 0.1, kPi / 2,
                             unit(rng) * kPi, std::asin(std::min(1.0, 1e-3 / longer))});
        delta *= 1 + hair();
        if (unit(rng) < 0.5) delta = -delta;
        const double offset = pick({0, 1e-6, 1e-3, 1, 30, 500}) * (1 + hair());
        // Line 2 starts `along` the first line and `offset` beside it.
        const double along = pick({0, 1, -1, 0.5, 5, -200}) * len1;
        const double cx = ax + along * std::cos(phi) - offset * std::sin(phi);
        const double cy = ay + along * std::sin(phi) + offset * std::cos(phi);
        std::array<double, 8> p{ax, ay, ax + len1 * std::cos(phi), ay + len1 * std::sin(phi),
                                cx, cy, cx + len2 * std::cos(phi + delta),
                                cy + len2 * std::sin(phi + delta)};
        if (pick({0, 1}) != 0) std::swap(p[0], p[2]), std::swap(p[1], p[3]);
        if (pick({0, 1}) != 0) std::swap(p[4], p[6]), std::swap(p[5], p[7]);
        if (pick({0, 1}) != 0)
            for (int i = 0; i < 4; ++i) std::swap(p[i], p[i + 4]);
        double x = -1, y = -1;
        const PickedLinesCrossing r =
            CrossPickedLines(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], &x, &y);
        const CramerCrossing w = CrossByCramer(p);
        // Expected class, or -1 within rounding of the limit that decides it.
        const auto side = [](long double value, long double limit, long double rel) {
            if (std::fabs(value - limit) <= rel * limit + 1e-15L) return 0;
            return value > limit ? 1 : -1;
        };
        int want = 0;  // 0 found, 1 short, 2 parallel, 3 too far
        const int shortSide = side(std::min(w.len1, w.len2), 1e-3L, 1e-12L);
        const int parallelSide = side(w.sine * std::max(w.len1, w.len2), 1e-3L, 1e-9L);
        if (shortSide <= 0) want = shortSide < 0 ? 1 : -1;
        else if (parallelSide <= 0) want = parallelSide < 0 ? 2 : -1;
        else {
            const int farSide = side(w.nearest, kCrossingReach * w.span, 1e-6L);
            want = farSide > 0 ? 3 : farSide < 0 ? 0 : -1;
        }
        const int got = static_cast<int>(r);
        const auto trace = [&] {
            char text[400];
            std::snprintf(text, sizeof text,
                          "case %d: %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g got %d want %d",
                          k, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], got, want);
            return std::string(text);
        };
        if (want >= 0) {
            ASSERT_EQ(got, want) << trace();
        }
        if (r != PickedLinesCrossing::kFound) {
            EXPECT_EQ(x, -1) << trace();
            ++refused[got];
            continue;
        }
        ++found;
        ASSERT_GT(w.sine, 0) << trace();
        // A rounding in the picks' differences moves the crossing by that over the sine.
        const long double reach = std::hypot(w.x - p[0], w.y - p[1]) + w.span;
        const long double bound =
            64 * std::numeric_limits<double>::epsilon() * (reach / w.sine + std::fabs(p[0]) + std::fabs(p[1]));
        ASSERT_LE(std::fabs(x - w.x), bound) << trace();
        ASSERT_LE(std::fabs(y - w.y), bound) << trace();
    }
    // Every outcome was drawn.
    EXPECT_GT(found, n / 20);
    for (int i = 1; i < 4; ++i) EXPECT_GT(refused[i], n / 50) << i;
}

// The crossing of the line P-Q with the plane of T1 T2 T3 by Cramer's rule on
// P + t (Q - P) = T1 + s (T2 - T1) + r (T3 - T1), in long double, with the measures the
// four-point tool judges by.
struct PlaneWitness {
    long double x = 0, y = 0, z = 0, line = 0, height = 0, sine = 0, side = 0, span = 0, nearest = 0;
    bool solved = false;
};
PlaneWitness CrossPlaneByCramer(const std::array<RandomPoint, 5>& q) {
    using L = long double;
    struct V {
        L x, y, z;
    };
    const auto d = [&q](int i, int j) { return V{L(q[i].x) - q[j].x, L(q[i].y) - q[j].y, L(q[i].z) - q[j].z}; };
    const auto norm = [](V v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
    const auto det = [](V a, V b, V c) {
        return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    };
    PlaneWitness w;
    const V u = d(1, 0), a = d(3, 2), b = d(4, 2), r = d(2, 0);
    w.line = norm(u);
    w.side = std::max({norm(a), norm(b), norm(d(4, 3))});
    const V n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    w.height = w.side > 0 ? norm(n) / w.side : 0;
    if (w.line > 0 && norm(n) > 0) w.sine = std::fabs(n.x * u.x + n.y * u.y + n.z * u.z) / (norm(n) * w.line);
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j) w.span = std::max(w.span, norm(d(j, i)));
    // u t - a s - b r = T1 - P.
    const V na{-a.x, -a.y, -a.z}, nb{-b.x, -b.y, -b.z};
    const L D = det(u, na, nb);
    if (D == 0) return w;
    const L t = det(r, na, nb) / D;
    w.solved = true;
    w.x = q[0].x + t * u.x;
    w.y = q[0].y + t * u.y;
    w.z = q[0].z + t * u.z;
    w.nearest = std::numeric_limits<long double>::infinity();
    for (int i = 0; i < 5; ++i) {
        const V c{w.x - q[i].x, w.y - q[i].y, w.z - q[i].z};
        w.nearest = std::min(w.nearest, norm(c));
    }
    return w;
}

// Random lines and triangles drawn onto the edges: twin line picks and lines a hair either
// side of 1 mm long; triangles flat, a hair either side of the flatness tolerance, and
// square; lines in the plane, parallel, turned 1e-15..1e-3 rad and a hair either side of the
// parallel tolerance out of it; crossings at a pick and far beyond; coordinates near 1e6.
// Judged by Cramer's rule in long double; a case within rounding of a limit may fall either
// way. A nearly parallel line once gave a point thousands of kilometres off.
TEST(PickedPlaneCrossing, AgreesWithCramerInLongDouble) {
    constexpr double kPi = std::numbers::pi;
    std::mt19937_64 rng(4711);
    const auto pick = [&rng](std::initializer_list<double> v) {
        return *(v.begin() + std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng));
    };
    std::uniform_real_distribution<double> unit(0, 1);
    const auto hair = [&] { return pick({0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6}); };
    const int32_t n = testsupport::RandomCaseCount(20000);
    int found = 0, refused[5] = {0, 0, 0, 0, 0};
    for (int32_t k = 0; k < n; ++k) {
        const double ox = pick({0, 1000.25, 1e6 - 0.123, -1e6 + 12.5});
        const double oy = pick({0, 2000.5, 1e6 + 0.377, 999999.9999});
        const double oz = pick({0, 101.5, 2500.125});
        // The plane's frame: e1 and e2 in it, e3 square to it; tilted or level.
        const double az = pick({0, kPi / 2, unit(rng) * 2 * kPi}), tilt = pick({0, 0, kPi / 2, unit(rng) * kPi});
        const std::array<double, 3> e1{std::cos(az), std::sin(az), 0};
        const std::array<double, 3> e2{-std::sin(az) * std::cos(tilt), std::cos(az) * std::cos(tilt), std::sin(tilt)};
        const std::array<double, 3> e3{std::sin(az) * std::sin(tilt), -std::cos(az) * std::sin(tilt), std::cos(tilt)};
        const auto at = [&](double a, double b, double c) {
            RandomPoint r{};
            r.x = ox + a * e1[0] + b * e2[0] + c * e3[0];
            r.y = oy + a * e1[1] + b * e2[1] + c * e3[1];
            r.z = oz + a * e1[2] + b * e2[2] + c * e3[2];
            return r;
        };
        const double size = pick({1e-3, 0.01, 1, 10, 300});
        const double base = size * pick({1, 0.5, 2});
        const double height = pick({0, 1e-3 * (1 + hair()), 1e-6, 0.01, 1}) * size * (1 + hair());
        std::array<RandomPoint, 5> q;
        q[2] = at(0, 0, 0);
        q[3] = at(base, 0, 0);
        q[4] = at(base * unit(rng), height, 0);
        const double len = pick({0, 1e-6, 1e-3 * (1 + hair()), 1, 30, 1000}) * (1 + hair());
        const double longer = std::max(len, base);
        double delta = pick({0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-4, 1e-3, 0.1, kPi / 2, unit(rng) * kPi,
                             std::asin(std::min(1.0, 1e-3 / std::max(longer, 1e-3)))});
        delta *= 1 + hair();
        const double heading = unit(rng) * 2 * kPi;
        const double off = pick({0, 1e-3, 1, 30, 500}) * (1 + hair());
        const double sx = pick({0, 1, -5, 200}) * size, sy = pick({0, 0.3, 2}) * size;
        q[0] = at(sx, sy, off);
        q[1] = at(sx + len * std::cos(delta) * std::cos(heading), sy + len * std::cos(delta) * std::sin(heading),
                  off + len * std::sin(delta));
        if (pick({0, 1}) != 0) std::swap(q[0], q[1]);
        if (pick({0, 1}) != 0) std::swap(q[2], q[4]);
        double x = -1, y = -1, z = -1;
        const PickedPlaneCrossing r = CrossPickedLineAndPlane(q[0], q[1], q[2], q[3], q[4], &x, &y, &z);
        const PlaneWitness w = CrossPlaneByCramer(q);
        const auto side = [](long double value, long double limit, long double rel) {
            if (std::fabs(value - limit) <= rel * limit + 1e-15L) return 0;
            return value > limit ? 1 : -1;
        };
        int want = 0;  // 0 found, 1 short, 2 flat, 3 parallel, 4 too far; -1 either way
        // The normal's rounding grows as the triangle thins, and the sine's as well as it
        // shrinks: those limits are judged only beyond what that rounding could move.
        const long double thin = 16 * std::numeric_limits<double>::epsilon() * w.side / std::max(w.height, 1e-300L);
        const long double turned = thin / std::max(w.sine, 1e-300L);
        const int shortSide = side(w.line, 1e-3L, 1e-12L);
        const int flatSide = side(w.height, 1e-3L, 1e-9L + thin);
        const int parallelSide = side(w.sine * std::max(w.line, w.side), 1e-3L, 1e-9L + turned);
        if (shortSide <= 0) want = shortSide < 0 ? 1 : -1;
        else if (flatSide <= 0) want = flatSide < 0 ? 2 : -1;
        else if (parallelSide <= 0) want = parallelSide < 0 ? 3 : -1;
        else {
            const int farSide = side(w.nearest, kCrossingReach * w.span, 1e-6L + 4 * turned);
            want = farSide > 0 ? 4 : farSide < 0 ? 0 : -1;
        }
        const int got = static_cast<int>(r);
        const auto trace = [&] {
            std::string text = "case " + std::to_string(k) + ":";
            char one[80];
            for (const RandomPoint& v : q) {
                std::snprintf(one, sizeof one, " (%.17g %.17g %.17g)", v.x, v.y, v.z);
                text += one;
            }
            return text + " got " + std::to_string(got) + " want " + std::to_string(want);
        };
        if (want >= 0) {
            ASSERT_EQ(got, want) << trace();
        }
        if (r != PickedPlaneCrossing::kFound) {
            EXPECT_EQ(x, -1) << trace();
            ++refused[got];
            continue;
        }
        ++found;
        ASSERT_TRUE(w.solved && w.sine > 0) << trace();
        // A rounding in the picks' differences moves the crossing by that over the sines.
        const long double reach = std::hypot(std::hypot(w.x - q[0].x, w.y - q[0].y), w.z - q[0].z) + w.span;
        const long double bound = 64 * std::numeric_limits<double>::epsilon() *
                                  (reach * w.side / (w.sine * w.height) + std::fabs(q[0].x) + std::fabs(q[0].y) +
                                   std::fabs(q[0].z));
        ASSERT_LE(std::fabs(x - w.x), bound) << trace();
        ASSERT_LE(std::fabs(y - w.y), bound) << trace();
        ASSERT_LE(std::fabs(z - w.z), bound) << trace();
    }
    // Every outcome was drawn.
    EXPECT_GT(found, n / 20);
    for (int i = 1; i < 5; ++i) EXPECT_GT(refused[i], n / 50) << i;
}

// The grid moved near 1e6 and stretched by `stretch` about G5, so that at the deepest zooms
// its corners lie beyond what a pixel offset holds; then the view at `scale` pixels a metre
// centred at (cx, cy).
void DeepZoomGrid(double stretch, double cx, double cy, double scale) {
    const double x5 = g_points[5].x, y5 = g_points[5].y;
    for (int32_t i = 1; i <= 9; ++i) {
        RandomPoint& p = WritePoints()[i];
        p.x = 1e6 + 0.3125 + (p.x - x5) * stretch;
        p.y = 1e6 - 0.4375 + (p.y - y5) * stretch;
    }
    g_viewCenterX = cx;
    g_viewCenterY = cy;
    g_viewScale = scale;
    g_projectionValid = 0;
}

// The elevation of the plane through three points at (x, y), in long double.
long double PlaneZLong(const RandomPoint& a, const RandomPoint& b, const RandomPoint& c, long double x, long double y) {
    using L = long double;
    const L ux = L(b.x) - a.x, uy = L(b.y) - a.y, uz = L(b.z) - a.z;
    const L vx = L(c.x) - a.x, vy = L(c.y) - a.y, vz = L(c.z) - a.z;
    const L nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return a.z - (nx * (x - a.x) + ny * (y - a.y)) / nz;
}

// The ground place of a client pixel, in long double from the view transform.
long double GroundX(int32_t row) {
    return static_cast<long double>(g_viewCenterX) + (static_cast<long double>(g_viewportCenterY) - row) / g_viewScale;
}
long double GroundY(int32_t column) {
    return static_cast<long double>(g_viewCenterY) + (static_cast<long double>(column) - g_viewportCenterX) / g_viewScale;
}
// The pixel nearest a ground place.
int32_t ColumnAt(double y) {
    return static_cast<int32_t>(std::llround(g_viewportCenterX + (static_cast<long double>(y) - g_viewCenterY) * g_viewScale));
}
int32_t RowAt(double x) {
    return static_cast<int32_t>(std::llround(g_viewportCenterY - (static_cast<long double>(x) - g_viewCenterX) * g_viewScale));
}

// At 1e6 to 1e7 pixels a metre near 1e6, the grid's corners a few to millions of window
// widths away: a point added with the given or the TIN height lands on the clicked pixel's
// ground place and takes the plane there; of twins micrometres apart the validity click, the
// modify press and the add tool's take-over and deletion take the one clicked, and a drag
// puts it on the release's place.
// Witness: the view transform and the plane of the triangle taken in long double.
TEST_F(PointTools, RandomDeepZoomClicksTakeThePlaceAndThePointClicked) {
    std::mt19937_64 rng(93211);
    const int32_t count = testsupport::RandomCaseCount(40);
    DialogAnswers(true);
    const std::vector<RandomPoint> grid(g_points + 1, g_points + 10);
    for (int32_t n = 0; n < count && !HasFailure(); ++n) {
        for (int32_t i = 1; i <= 9; ++i) WritePoints()[i] = grid[i - 1];
        g_pointCount = 9;
        SetPointEndMarker();
        const double stretch = std::pow(10.0, std::uniform_real_distribution<double>(0, 3)(rng));
        const double scale = std::pow(10.0, std::uniform_real_distribution<double>(6, 7)(rng));
        // The view's centre inside the square G5 G6 G9 G8 (both triangles), or on its diagonal.
        const double u = std::uniform_real_distribution<double>(0.01, 0.99)(rng);
        const double v = rng() % 4 == 0 ? u : std::uniform_real_distribution<double>(0.01, 0.99)(rng);
        DeepZoomGrid(stretch, 1e6 + 0.3125 + 10 * stretch * u, 1e6 - 0.4375 + 10 * stretch * v, scale);
        SCOPED_TRACE("case " + std::to_string(n) + " stretch " + std::to_string(stretch) + " scale " +
                     std::to_string(scale));
        const int32_t column = 100 + static_cast<int32_t>(rng() % 600);
        const int32_t row = 100 + static_cast<int32_t>(rng() % 400);
        const long double wantX = GroundX(row), wantY = GroundY(column);
        // A twentieth of a pixel: the double the place is stored in holds a thousandth.
        const long double reach = 0.05L / g_viewScale;

        g_pointEditState = POINT_EDIT_ADD;
        g_newPointMethod = n % 2 ? 2 : 0;
        g_newPointZ = 7.25;
        OnClickAddPoint(0, column, row);
        ASSERT_EQ(g_pointCount, 10);
        const RandomPoint added = g_points[10];
        EXPECT_LE(std::fabs(added.x - wantX), reach) << added.x - wantX;
        EXPECT_LE(std::fabs(added.y - wantY), reach) << added.y - wantY;
        if (g_newPointMethod == 2) {
            const long double z1 = PlaneZLong(g_points[5], g_points[6], g_points[9], wantX, wantY);
            const long double z2 = PlaneZLong(g_points[5], g_points[9], g_points[8], wantX, wantY);
            EXPECT_TRUE(std::fabs(added.z - z1) < 1e-6 || std::fabs(added.z - z2) < 1e-6) << added.z;
        } else {
            EXPECT_EQ(added.z, 7.25);
        }

        // A twin of the added point, 3 to 200 pixels away in a drawn direction.
        const double apart = std::uniform_real_distribution<double>(3, 200)(rng) / scale;
        const double turn = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng);
        g_editPoint = added;
        g_editPoint.x = added.x + apart * std::cos(turn);
        g_editPoint.y = added.y + apart * std::sin(turn);
        ASSERT_GT(AppendEditPoint(), 0);
        ++g_pointCount;
        SetPointEndMarker();
        g_projectionValid = 0;
        const int32_t clicked = 10 + static_cast<int32_t>(rng() % 2);
        const int32_t other = 21 - clicked;
        const int32_t c = ColumnAt(g_points[clicked].y), r = RowAt(g_points[clicked].x);
        if (c <= 0 || c >= g_bufferMaxX || r <= 0 || r >= g_bufferMaxY) continue;
        g_pointEditState = POINT_EDIT_VALID_INVALID;
        const int16_t before = g_points[other].invalid;
        OnClickToggleValid(0, c, r);
        EXPECT_NE(g_points[clicked].invalid, 0);
        EXPECT_EQ(g_points[other].invalid, before);

        // Pressed on the clicked twin, released somewhere in the window.
        g_pointEditState = POINT_EDIT_MODIFY;
        g_pickedPoint = FindPointAtCursor(c, r, kPickRadius2);
        EXPECT_EQ(g_pickedPoint, clicked);
        const int32_t toColumn = 20 + static_cast<int32_t>(rng() % 760), toRow = 20 + static_cast<int32_t>(rng() % 560);
        const RandomPoint kept = g_points[other];
        EXPECT_EQ(OnClickModifyPoint(0, toColumn, toRow, 0), clicked);
        EXPECT_LE(std::fabs(g_points[clicked].x - GroundX(toRow)), reach);
        EXPECT_LE(std::fabs(g_points[clicked].y - GroundY(toColumn)), reach);
        EXPECT_EQ(g_points[other].x, kept.x);
        EXPECT_EQ(g_points[other].y, kept.y);

        // The add tool with Shift takes over the twin under the click, without it deletes
        // that one (both are loose).
        g_projectionValid = 0;
        const int32_t c2 = ColumnAt(g_points[other].y), r2 = RowAt(g_points[other].x);
        if (c2 <= 0 || c2 >= g_bufferMaxX || r2 <= 0 || r2 >= g_bufferMaxY) continue;
        g_pointEditState = POINT_EDIT_ADD;
        WritePoints()[other].z = 3.5;
        WritePoints()[clicked].z = -3.5;
        OnClickAddPoint(0x04, c2, r2);
        EXPECT_EQ(g_pickedPoint, other);
        EXPECT_EQ(g_newPointZ, 3.5);
        QueueMessageAnswer(msg::kIdYes);
        const RandomPoint moved = g_points[clicked];
        OnClickAddPoint(0, c2, r2);
        ASSERT_EQ(g_pointCount, 10);
        EXPECT_EQ(g_points[10].x, moved.x) << "the twin not clicked stays";
        EXPECT_EQ(g_points[10].y, moved.y);
        g_projectionValid = 0;
    }
}

}  // namespace
