// The vector editor driven as the view and the window drive it: clicks and keys as
// commands, the fields as they lose the focus, presses and moves of the end-point tool.
#include "../support/appended_points.h"
#include "dxf/vector_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/random_count.h"
#include "../support/test_data.h"
#include "../support/typed_field_check.h"
#include "analysis/section_profile.h"
#include "dxf/dxf_info.h"
#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_picking.h"
#include "dxf/dxf_position_dialog.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_snap_index.h"
#include "dxf/dxf_store.h"
#include "dxf_oracles.h"
#include "dxf_test_support.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "pointedit/xy_swap.h"
#include "view/display_flags.h"
#include "view/pick_overlay.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

namespace {

constexpr int32_t kEsc = vkey::kEscape;
constexpr int32_t kIns = vkey::kInsert;

// A plan view of 801 x 601 pixels, 1 pixel per metre, centred on the origin: (north, east)
// shows at column 400 + east, row 300 - north.
class VectorEditor : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        g_viewportCenterX = 400;
        g_viewportCenterY = 300;
        g_viewCenterX = g_viewCenterY = 0;
        g_viewScale = 1;
        g_birdsEyeOn = 0;
        g_projectionValid = 0;
        g_vecCreateTool = VEC_TOOL_POLYLINE;
        g_pointSnapMode = 0;
        g_vecElevationSource = 0;
        g_vecTinCross = 0;
        g_vecDivisions = 36;
        g_vecWheelStep = 1.0;
        g_vecNewText[0] = '\0';
        g_vecTextHeight = 5.0;
        g_vecDecimals = 3;
        g_newPointZ = 0;
        g_vectorLayer = 0;
        g_vectorColour = 0;
        g_dxfModified = 0;
        saved_cutter_ = g_vecProfileCutter;
        dlg_ = std::make_unique<CVecCreate>();
    }
    void TearDown() override {
        dlg_.reset();
        g_vecProfileCutter = saved_cutter_;
        g_birdsEyeOn = 0;
        ReleaseDataModel();
    }

    // An element as if read from a file.
    static int32_t Add(uint8_t pen, double north, double east, double z = 0, int32_t layer = 0, int32_t colour = 0) {
        DxfTarget target = DXF_TARGET_ENTITIES;
        EXPECT_EQ(EnsureDxfCapacity(target, 1), 1);
        DxfElement& e = AppendDxfRecord(target);
        std::memset(&e, 0, sizeof e);
        e.pen = pen;
        e.x = e.sourceX = north;
        e.y = e.sourceY = east;
        e.z = z;
        e.layer = layer;
        e.colour = colour;
        g_dxfElementCountAtLoad = g_dxfElementCount;
        g_projectionValid = 0;
        return g_dxfElementCount;
    }
    static DxfElement& At(int32_t i) { return g_dxfElementsBlock.Data()[i]; }
    static int32_t Column(double east) { return 400 + static_cast<int32_t>(std::lround(east)); }
    static int32_t Row(double north) { return 300 - static_cast<int32_t>(std::lround(north)); }

    void Click(int32_t column, int32_t row) {
        g_projectionValid = 0;
        g_dxfPickCursorX = column;
        g_dxfPickCursorY = row;
        dlg_->OnTimer(kVecCmdClick);
    }
    void ClickAt(double north, double east) { Click(Column(east), Row(north)); }
    void Key(int32_t key) {
        const int32_t id = VecCommandForViewKey(key);
        ASSERT_NE(id, 0) << key;
        dlg_->OnTimer(id);
    }

    std::unique_ptr<CVecCreate> dlg_;
    std::function<void(double, double, double, double)> saved_cutter_;
};

// The whole drawing registered by the turn (a, b) and the shift (tx, ty).
void Register(double a, double b, double tx, double ty) {
    g_dxfFirstNewElement = 1;
    g_dxfRegistration.dxfLoaded = 1;
    g_dxfRegistration.a = a;
    g_dxfRegistration.b = b;
    g_dxfRegistration.tx = tx;
    g_dxfRegistration.ty = ty;
    g_dxfRegistration.transformActive = 1;
    ApplyDxfRegistration(0);
}

// A ground profile of four points along the segment, at elevation 7.
void FourPointProfile(double x1, double y1, double x2, double y2) {
    g_profile.right.count = 4;
    for (int i = 1; i <= 4; ++i) {
        const double t = i / 4.0;
        g_profile.right.x[i] = x1 + (x2 - x1) * t;
        g_profile.right.y[i] = y1 + (y2 - y1) * t;
        g_profile.right.z[i] = 7;
    }
}

TEST_F(VectorEditor, KeyAndClickSequences) {
    // One step: a key (0: a click at north, east); then the element count and, when not
    // -1, the construction points collected.
    struct Step {
        int32_t key;
        double north, east;
        int32_t count;
        int32_t clicks = -1;
    };
    struct Case {
        const char* what;
        int32_t loaded;  // a polyline of this many vertices read before
        int32_t tinCross;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"polyline: the first Esc ends it, further ones remove, Insert brings back up to the mark",
         2,
         0,
         {{'P', 0, 0, 2},
          {0, 10, 0, 3},
          {0, 10, 10, 4},
          {kEsc, 0, 0, 4},
          {kEsc, 0, 0, 3},
          {kEsc, 0, 0, 2},
          {kEsc, 0, 0, 1},
          {kIns, 0, 0, 2},
          {kIns, 0, 0, 3},
          {kIns, 0, 0, 4},
          {kIns, 0, 0, 4}}},
        {"text: Esc keeps removing from the end, elements read included",
         2,
         0,
         {{'T', 0, 0, 2},
          {0, 5, 5, 3},
          {kEsc, 0, 0, 2},
          {kEsc, 0, 0, 1},
          {kEsc, 0, 0, 0},
          {kEsc, 0, 0, 0},
          {kIns, 0, 0, 1},
          {kIns, 0, 0, 2},
          {kIns, 0, 0, 3},
          {kIns, 0, 0, 3}}},
        {"terrain run: one Esc takes the run, a second restores it, Insert only when missing",
         0,
         1,
         {{'P', 0, 0, 0},
          {0, 0, 0, 1},
          {0, 0, 40, 5},
          {kEsc, 0, 0, 1},
          {kEsc, 0, 0, 5},
          {kIns, 0, 0, 5},
          {kEsc, 0, 0, 1},
          {kIns, 0, 0, 5}}},
        {"circle: Esc forgets the second construction click, after a circle takes it all",
         0,
         0,
         {{'Y', 0, 0, 0, 0},
          {0, 10, 0, 0, 1},
          {0, 0, 10, 0, 2},
          {kEsc, 0, 0, 0, 1},
          {0, 0, 10, 0, 2},
          {0, -10, 0, 37, 0},
          {kEsc, 0, 0, 0, 0},
          {kEsc, 0, 0, 0, 0},
          {kIns, 0, 0, 37, 0}}},
        {"redo after a deletion brings back nothing stale",
         5,
         0,
         {{'P', 0, 0, 5},
          {0, 50, 50, 6},
          {kEsc, 0, 0, 6},
          {kEsc, 0, 0, 5},
          {kEsc, 0, 0, 4},
          {kEsc, 0, 0, 3},
          {'S', 0, 0, 3},
          {0, 0, 0, 3},    // picks the polyline 1..3
          {'D', 0, 0, 2},  // its inner vertex goes
          {'P', 0, 0, 2},
          {kIns, 0, 0, 2},
          {kIns, 0, 0, 2}}},
        {"a vertex drawn after Esc: Insert brings back nothing to hang on to it",
         0,
         0,
         {{'P', 0, 0, 0},
          {0, 0, 0, 1},
          {0, 10, 0, 2},
          {0, 10, 10, 3},
          {0, 20, 10, 4},
          {vkey::kReturn, 0, 0, 4},
          {kEsc, 0, 0, 3},
          {kEsc, 0, 0, 2},
          {0, 30, 30, 3},
          {kIns, 0, 0, 3},
          {kEsc, 0, 0, 3},
          {kEsc, 0, 0, 2},
          {kIns, 0, 0, 3},
          {kIns, 0, 0, 3}}},
        {"a text after Esc: Insert brings back nothing past it",
         3,
         0,
         {{'T', 0, 0, 3},
          {kEsc, 0, 0, 3},
          {0, 5, 5, 4},
          {kEsc, 0, 0, 3},
          {kEsc, 0, 0, 2},
          {0, 5, 5, 3},
          {kIns, 0, 0, 3}}},
        {"a circle's undo after a deletion removes nothing",
         0,
         0,
         {{'Y', 0, 0, 0},
          {0, 10, 0, 0},
          {0, 0, 10, 0},
          {0, -10, 0, 37},
          {'S', 0, 0, 37},
          {0, 10, 0, 37},
          {'D', 0, 0, 2},
          {'Y', 0, 0, 2},
          {kEsc, 0, 0, 2},
          {kIns, 0, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        for (int32_t i = 0; i < c.loaded; ++i) Add(i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, 0, 10.0 * i);
        g_vecTinCross = c.tinCross;
        g_vecProfileCutter = FourPointProfile;
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(++n);
            if (s.key == 0)
                ClickAt(s.north, s.east);
            else
                Key(s.key);
            EXPECT_EQ(g_dxfElementCount, s.count);
            if (s.clicks >= 0) {
                EXPECT_EQ(dlg_->m_clickCount, s.clicks);
            }
        }
    }
}

TEST_F(VectorEditor, TerrainRunAppendsTheProfileAfterAPlainFirstVertex) {
    g_vecTinCross = 1;
    g_vecProfileCutter = FourPointProfile;
    g_vectorLayer = 3;
    ClickAt(0, 0);
    ASSERT_EQ(g_dxfElementCount, 1);
    EXPECT_EQ(At(1).pen, DXF_PEN_MOVE);
    ClickAt(0, 40);
    ASSERT_EQ(g_dxfElementCount, 5);
    for (int i = 2; i <= 5; ++i) {
        EXPECT_EQ(At(i).pen, DXF_PEN_DRAW);
        EXPECT_DOUBLE_EQ(At(i).y, 10.0 * (i - 1));
        EXPECT_EQ(At(i).z, 7);
        EXPECT_EQ(At(i).layer, 3);
    }
    EXPECT_EQ(g_pickedDxfElement, 5);
    // A profile of one point: the click itself continues the line.
    g_vecProfileCutter = [](double, double, double, double) { g_profile.right.count = 1; };
    ClickAt(20, 40);
    ASSERT_EQ(g_dxfElementCount, 6);
    EXPECT_EQ(At(6).pen, DXF_PEN_DRAW);
    EXPECT_EQ(At(6).x, 20);
}

TEST_F(VectorEditor, DeletingPicks) {
    // A polyline picked by one click keeps its ends as two lone moves.
    for (int i = 0; i < 4; ++i) Add(i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, 0, 10.0 * i);
    Key('S');
    ClickAt(0, 10);
    EXPECT_EQ(g_pickedDxfFirst, 1);
    EXPECT_EQ(g_pickedDxfLast, 4);
    Key('D');
    ASSERT_EQ(g_dxfElementCount, 2);
    EXPECT_EQ(At(1).pen, DXF_PEN_MOVE);
    EXPECT_EQ(At(2).pen, DXF_PEN_MOVE);
    EXPECT_EQ(At(2).y, 30);
    EXPECT_EQ(g_pickedDxfElement, 0);
    EXPECT_EQ(g_dxfModified, 1);

    // A middle vertex taken with the end-point tool splits the polyline.
    TearDown();
    SetUp();
    for (int i = 0; i < 4; ++i) Add(i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, 0, 10.0 * i);
    Add(DXF_PEN_TEXT, 50, 0);
    Add(DXF_PEN_TEXT, 60, 0);
    std::strcpy(At(6).text, "second");
    Key('E');
    dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(10), Row(0));
    ClickAt(0, 10);
    EXPECT_EQ(g_pickedDxfElement, 2);
    Key('D');
    ASSERT_EQ(g_dxfElementCount, 5);
    const uint8_t pens[] = {DXF_PEN_MOVE, DXF_PEN_MOVE, DXF_PEN_DRAW, DXF_PEN_TEXT, DXF_PEN_TEXT};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(At(i).pen, pens[i - 1]) << i;
    // A text followed by a text: the second stays as it was.
    dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(0), Row(50));
    ClickAt(50, 0);
    Key('D');
    ASSERT_EQ(g_dxfElementCount, 4);
    EXPECT_EQ(At(4).pen, DXF_PEN_TEXT);
    EXPECT_STREQ(At(4).text, "second");

    // No answers No: nothing goes, the pick is cleared all the same.
    Key('S');
    ClickAt(0, 0);
    QueueMessageAnswer(msg::kIdNo);
    Key('D');
    EXPECT_EQ(g_dxfElementCount, 4);
    EXPECT_EQ(g_pickedDxfElement, 0);
}

TEST_F(VectorEditor, ContinuousSelectionGrowsAndAClickAwayKeepsIt) {
    for (int i = 0; i < 3; ++i) Add(i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, 0, 10.0 * i);
    for (int i = 0; i < 3; ++i) Add(i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, 100, 10.0 * i);
    dlg_->OnSearchOption(1086, true);
    EXPECT_EQ(g_vecCreateTool, VEC_TOOL_SEARCH);
    ClickAt(0, 20);
    ClickAt(100, 0);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(At(i).selected, 1) << i;
    ClickAt(-250, 300);
    EXPECT_EQ(g_pickedDxfElement, 0);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(At(i).selected, 1) << i;
}

TEST_F(VectorEditor, LayerField) {
    for (int i = 0; i < 3; ++i) Add(i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, 0, 10.0 * i, 0, 1);
    Add(DXF_PEN_POINT, 50, 50, 0, 1);
    // Nothing picked: only the setting.
    dlg_->OnLayerField("7");
    EXPECT_EQ(g_vectorLayer, 7);
    EXPECT_EQ(dlg_->controls.layer, " 7");
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(At(i).layer, 1);
    // Esc leaves the setting; an empty field keeps it.
    dlg_->escapePressed = true;
    dlg_->OnLayerField("9");
    dlg_->escapePressed = false;
    dlg_->OnLayerField("");
    EXPECT_EQ(g_vectorLayer, 7);
    // A picked polyline takes it whole; the pick goes.
    Key('S');
    ClickAt(0, 0);
    dlg_->OnLayerField("4");
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(At(i).layer, 4) << i;
    EXPECT_EQ(At(4).layer, 1);
    EXPECT_EQ(g_pickedDxfElement, 0);
    EXPECT_EQ(g_dxfModified, 1);
    // The colour list: the same, with the colour.
    ClickAt(50, 50);
    dlg_->OnColourSelected(5);
    EXPECT_EQ(At(4).colour, 5);
    EXPECT_EQ(At(1).colour, 0);
}

// Each number field of the editor: a text that is no number is told and changes neither
// the settings nor the picked element.
TEST_F(VectorEditor, TypedTextsThatAreNoNumbersChangeNothing) {
    Add(DXF_PEN_TEXT, 50, 50, 2, 1);
    Add(DXF_PEN_POINT, 80, 80, 3, 1);
    Key('S');
    ClickAt(50, 50);
    ASSERT_EQ(g_pickedDxfElement, 1);
    g_vectorLayer = 1;  // a blank layer field gives the picked element the setting
    g_vecTextHeight = 2.5;
    g_vecDivisions = 4;
    g_newPointZ = 7;
    g_vecWheelStep = 0.5;
    auto state = [this] {
        std::string s = FormatString("%d %.17g %d %.17g %.17g |", g_vectorLayer, g_vecTextHeight, g_vecDivisions,
                                     g_newPointZ, g_vecWheelStep);
        for (int i = 1; i <= 2; ++i)
            s += FormatString(" %.17g,%.17g,%.17g,%d,%.17g", At(i).x, At(i).y, At(i).z, At(i).layer, At(i).textHeight);
        return s;
    };
    // The coordinates first: the layer field lets the pick go.
    const testsupport::TypedField fields[] = {
        {"X", state, [this](const std::string& t) { dlg_->OnCoordinateField(1171, t); }, true},
        {"Y", state, [this](const std::string& t) { dlg_->OnCoordinateField(1173, t); }, true},
        {"Z", state, [this](const std::string& t) { dlg_->OnCoordinateField(1174, t); }, true},
        {"layer", state, [this](const std::string& t) { dlg_->OnLayerField(t); }, true},
        {"text height", state, [this](const std::string& t) { dlg_->OnTextHeightField(t); }, true},
        {"divisions", state, [this](const std::string& t) { dlg_->OnDivisionsField(t); }, true},
        {"elevation", state, [this](const std::string& t) { dlg_->OnElevationField(t); }},
        {"wheel step", state, [this](const std::string& t) { dlg_->OnElevationField("s" + t); }},
    };
    for (const testsupport::TypedField& f : fields) testsupport::ExpectBadFieldsRefused(f);
}

// Steps the wheel takes for whole (a step a hair above a whole number, or one below a
// millimetre, counts as whole): each turn lands on the next multiple of the step from any
// multiple, at elevations up to 1e4 either side of 0; the quotient a rounding short of it
// once fell back, and the turn changed nothing.
TEST_F(VectorEditor, WholeWheelStepsMoveOneMultipleEveryTurn) {
    const double steps[] = {0.0005, 0.0001, 0.0009, 1e-5, 1.0005, 1, 3};
    std::mt19937_64 rng(20261215);
    const int32_t count = testsupport::RandomCaseCount(400);
    int failures = 0;
    for (int32_t c = 0; c < count && failures < 5; ++c) {
        const double step = steps[rng() % std::size(steps)];
        const int64_t reach = static_cast<int64_t>(1e4 / step);
        const int64_t k = static_cast<int64_t>(rng() % (2 * reach + 1)) - reach;
        const int delta = rng() % 2 ? 120 : -120;
        g_vecWheelStep = step;
        g_newPointZ = static_cast<double>(k) * step;
        dlg_->OnWheel(delta);
        const double want = static_cast<double>(k + (delta > 0 ? 1 : -1)) * step;
        if (!(std::fabs(g_newPointZ - want) < step / 2)) {
            ++failures;
            ADD_FAILURE() << std::setprecision(17) << "step " << step << " from " << static_cast<double>(k) * step
                          << " turned " << delta << " gave " << g_newPointZ << ", not " << want;
        }
    }
}

// A field the user only passes through (clicks in, then elsewhere) is read again as it is
// left: it must hold the value itself, not its rounded print, or the element moves and a
// small text height becomes 0.
TEST_F(VectorEditor, FieldsPassedThroughChangeNothing) {
    struct Case {
        double north, east, z, height, given;
    };
    const Case cases[] = {
        {1000.12345678, 2000.00004, 12.34567, 0.0004, 12.34567},
        {999999.99995, -999999.99996, -0.00001, 1.23456, -0.0004},
        {0.00004, -0.00005, 1e-9, 0.00049, 1e6 + 0.0005},
        {30, 40, 2.5, 2.0, 10.25},  // values the decimals hold show as before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.north);
        g_dxfElementCount = g_dxfElementCountAtLoad = 0;
        NoteDxfElementsChanged();
        Key('S');
        // The text sits on the view's centre pixel, where the click lands exactly.
        g_viewCenterX = c.north;
        g_viewCenterY = c.east;
        const int32_t i = Add(DXF_PEN_TEXT, c.north, c.east, c.z);
        std::strcpy(At(i).text, "A");
        At(i).textHeight = c.height;
        // The elevation field shows the given elevation as the window opens.
        g_newPointZ = c.given;
        dlg_.reset();
        dlg_ = std::make_unique<CVecCreate>();
        const DxfElement before = At(i);
        Click(400, 300);
        ASSERT_EQ(g_pickedDxfElement, i);
        const VecCreateControls k = dlg_->controls;
        dlg_->OnCoordinateField(1171, k.pickX);
        dlg_->OnCoordinateField(1173, k.pickY);
        dlg_->OnCoordinateField(1174, k.pickZ);
        dlg_->OnTextHeightField(k.textHeight);
        dlg_->OnElevationField(dlg_->controls.elevation);
        EXPECT_EQ(At(i).x, before.x);
        EXPECT_EQ(At(i).y, before.y);
        EXPECT_EQ(At(i).z, before.z);
        EXPECT_EQ(At(i).sourceX, before.sourceX);
        EXPECT_EQ(At(i).sourceY, before.sourceY);
        EXPECT_EQ(At(i).textHeight, before.textHeight);
        EXPECT_EQ(g_vecTextHeight, c.height);
        EXPECT_EQ(g_newPointZ, c.given);
        if (c.north == 30) {
            EXPECT_EQ(k.pickX, "30.0000");
            EXPECT_EQ(k.textHeight, "2.000");
            EXPECT_EQ(dlg_->controls.elevation, "10.250");
        }
    }
}

// A second click on the polyline picked before widens the range and keeps the first vertex
// as the pick, while the fields show the vertex clicked last: what is typed there is for the
// vertex shown, and the first one stays where it is.
TEST_F(VectorEditor, TypedCoordinatesMoveTheVertexTheFieldsShow) {
    ClearDxfPick();
    Add(DXF_PEN_MOVE, 0, 0, 1);
    Add(DXF_PEN_DRAW, 0, 100, 2);
    Add(DXF_PEN_DRAW, 100, 100, 3);
    Add(DXF_PEN_DRAW, 100, 200, 4);
    Key('S');
    ClickAt(0, 100);
    ClickAt(100, 200);
    ASSERT_EQ(g_pickedDxfFirst, 2);
    ASSERT_EQ(g_pickedDxfLast, 4);
    const VecCreateControls k = dlg_->controls;
    EXPECT_EQ(k.pickX, "100.0000");
    EXPECT_EQ(k.pickY, "200.0000");
    dlg_->OnCoordinateField(1171, k.pickX);
    dlg_->OnCoordinateField(1174, "9.5");
    EXPECT_EQ(At(2).x, 0);
    EXPECT_EQ(At(2).y, 100);
    EXPECT_EQ(At(2).z, 2);
    EXPECT_EQ(At(4).x, 100);
    EXPECT_EQ(At(4).z, 9.5);
    // The end-point tool's vertex is the one it shows.
    Key('E');
    dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(100), Row(100));
    Click(Column(100), Row(100));
    ASSERT_EQ(g_pickedDxfElement, 3);
    dlg_->OnCoordinateField(1173, "150");
    EXPECT_EQ(At(3).y, 150);
    EXPECT_EQ(At(4).y, 200);
}

TEST_F(VectorEditor, ElevationFieldAndWheel) {
    struct Case {
        const char* field;
        double stepAfter, zAfter;
    };
    const Case fields[] = {{"s0.5", 0.5, 3}, {"S-1", 0.001, 3}, {"s0", 0.001, 3}, {"12.5", 1.0, 12.5}, {"abc", 1.0, 3}, {"s1O", 1.0, 3}};
    for (const Case& c : fields) {
        SCOPED_TRACE(c.field);
        g_vecWheelStep = 1.0;
        g_newPointZ = 3;
        dlg_->OnElevationField(c.field);
        EXPECT_DOUBLE_EQ(g_vecWheelStep, c.stepAfter);
        EXPECT_DOUBLE_EQ(g_newPointZ, c.zAfter);
    }
    // Read whole: a long text that ends in something else changes neither.
    for (const std::string& typed : testsupport::LongTextsThatAreNoNumbers()) {
        g_vecWheelStep = 1.0;
        g_newPointZ = 3;
        dlg_->OnElevationField(typed);
        dlg_->OnElevationField("s" + typed);
        EXPECT_DOUBLE_EQ(g_vecWheelStep, 1.0) << typed;
        EXPECT_DOUBLE_EQ(g_newPointZ, 3) << typed;
    }
    struct Turn {
        double step, z;
        int delta;
        double want;
        const char* shown;
    };
    const Turn turns[] = {{1.0, 10.25, 120, 11, "11.000"},  {1.0, 10.25, -120, 9, "9.000"},
                          {0.5, 10.25, 120, 10.75, "10.750"}, {1.0, -10.25, 0, -11, "-11.000"},
                          // In the typed decimals: not 0.19999999999999998, which the field,
                          // showing what reads back, would show.
                          {0.1, 0.3, -120, 0.2, "0.200"},
                          // Far beyond 2^31 steps the quotient still rounds in floating point.
                          {1.0, 5e12 + 0.25, 120, 5e12 + 1, "5000000000001.000"}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.z);
        g_vecWheelStep = t.step;
        g_newPointZ = t.z;
        dlg_->OnWheel(t.delta);
        EXPECT_DOUBLE_EQ(g_newPointZ, t.want);
        EXPECT_EQ(dlg_->controls.elevation, t.shown);
    }
}

// Every field is read again when it is left, from what it shows: passing the focus through
// it keeps the value. The picked text's coordinates, its height and the elevation of new
// points, drawn with up to twelve decimals, a hair beside the shown decimals, near 0 and
// 1e6, and -0: they were shown to 4 or 3 decimals, so passing through moved the text by up
// to 0.05 mm and made a height of 0.4 mm 0.
TEST_F(VectorEditor, FieldsLeftAgainKeepTheirValues) {
    std::mt19937_64 random(20261215);
    auto draw = [&](double base) {
        const int decimals = static_cast<int>(random() % 13);
        double v = base + std::round(std::uniform_real_distribution<double>(0, 1000)(random) *
                                     std::pow(10.0, decimals)) / std::pow(10.0, decimals);
        switch (random() % 4) {
            case 0: v += std::pow(10.0, -3.0 - static_cast<double>(random() % 13)); break;  // a hair beside
            case 1: v = -v; break;
            default: break;
        }
        return v;
    };
    const int32_t n = testsupport::RandomCaseCount(64);
    for (int32_t k = 0; k < n; ++k) {
        TearDown();
        SetUp();
        const double base = random() % 2 ? 1e6 : 0;
        const double north = draw(base), east = draw(base);
        const double z = k % 7 == 0 ? -0.0 : draw(0);
        const double height = k % 5 == 0 ? 0.0004 : std::fabs(draw(0)) + 1e-3;
        g_viewCenterX = std::round(north);
        g_viewCenterY = std::round(east);
        const int32_t text = Add(DXF_PEN_TEXT, north, east, z, 1);
        At(text).textHeight = height;
        Key('S');
        Click(400 + static_cast<int32_t>(std::lround(east - g_viewCenterY)),
              300 - static_cast<int32_t>(std::lround(north - g_viewCenterX)));
        ASSERT_EQ(g_pickedDxfElement, text) << k;
        SCOPED_TRACE(FormatString("case %d: %.17g %.17g %.17g, height %.17g", k, north, east, z, height));
        dlg_->OnCoordinateField(1171, dlg_->controls.pickX);
        dlg_->OnCoordinateField(1173, dlg_->controls.pickY);
        dlg_->OnCoordinateField(1174, dlg_->controls.pickZ);
        dlg_->OnTextHeightField(dlg_->controls.textHeight);
        EXPECT_EQ(At(text).x, north) << dlg_->controls.pickX;
        EXPECT_EQ(At(text).y, east) << dlg_->controls.pickY;
        EXPECT_EQ(At(text).z, z) << dlg_->controls.pickZ;
        EXPECT_EQ(At(text).textHeight, height) << dlg_->controls.textHeight;
        // A zero shows without a sign.
        EXPECT_EQ(dlg_->controls.pickZ.find('-') == std::string::npos, !(z < 0)) << dlg_->controls.pickZ;
        const double elevation = draw(base);
        dlg_->OnElevationField(FormatString("%.17g", elevation));
        dlg_->OnElevationField(dlg_->controls.elevation);
        EXPECT_EQ(g_newPointZ, elevation) << dlg_->controls.elevation;
    }
}

TEST_F(VectorEditor, ClosingAsksAndNoKeepsTheChange) {
    ClickAt(0, 0);
    ASSERT_EQ(g_dxfModified, 1);
    QueueMessageAnswer(msg::kIdNo);
    dlg_->PostNcDestroy();
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "作成したＤＸＦデータを保存しますか");
    EXPECT_EQ(g_dxfModified, 1);
    // Yes but the file dialog cancelled: still changed.
    dlg_ = std::make_unique<CVecCreate>();
    QueueMessageAnswer(msg::kIdYes);
    dlg_->PostNcDestroy();
    EXPECT_EQ(g_dxfModified, 1);
    EXPECT_EQ(RecordedFileDialogs().size(), 1u);
}

TEST_F(VectorEditor, OpeningShowsColourEntryZeroButKeepsTheColour) {
    g_vectorColour = 7;
    g_vectorLayer = 12;
    dlg_ = std::make_unique<CVecCreate>();
    EXPECT_EQ(dlg_->controls.colourIndex, 0);
    EXPECT_EQ(dlg_->controls.layer, " 12");
    ClickAt(0, 0);
    EXPECT_EQ(At(1).colour, 7);
    EXPECT_EQ(At(1).layer, 12);
}

TEST_F(VectorEditor, SnapModes) {
    // A cross of two segments (elevations 0..10 and 20..20), a lone point, a segment that
    // crosses nothing and a random point.
    Add(DXF_PEN_MOVE, 0, -20, 0);
    Add(DXF_PEN_DRAW, 0, 20, 10);
    Add(DXF_PEN_MOVE, -20, 5, 20);
    Add(DXF_PEN_DRAW, 20, 5, 20);
    Add(DXF_PEN_POINT, 100, 100, 33);
    Add(DXF_PEN_MOVE, 50, -20, 30);  // crossing nothing
    Add(DXF_PEN_DRAW, 50, 20, 30);
    ASSERT_EQ(EnsurePointCapacity(2), 0);
    g_pointCount = 1;
    WritePoints()[1] = RandomPoint{};
    WritePoints()[1].x = -100;
    WritePoints()[1].y = -100;
    WritePoints()[1].z = 44;
    SetPointEndMarker();
    g_pointsPresent = -1;
    struct Case {
        const char* what;
        int32_t key;
        int32_t column, row;
        double north, east, z;
    };
    const Case cases[] = {
        {"F: the vertex", 'F', Column(103), Row(98), 100, 100, 33},
        {"F: nothing near, the cursor with 0", 'F', Column(200), Row(-200), -200, 200, 0},
        {"L: on the segment, interpolated", 'L', Column(-10), Row(2), 0, -10, 2.5},
        {"C: the crossing of the two", 'C', Column(3), Row(1), 0, 5, 6.25},
        {"C: no crossing near, the point on the line with 0", 'C', Column(0), Row(52), 50, 0, 0},
        {"R: the random point", 'R', Column(-98), Row(-101), -100, -100, 44},
        {"N: the cursor", 'N', Column(3), Row(1), 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key(c.key);
        g_projectionValid = 0;
        g_dxfPickCursorX = c.column;
        g_dxfPickCursorY = c.row;
        double n, e, z;
        dlg_->ResolveClick(0, n, e, z);
        EXPECT_NEAR(n, c.north, 1e-9);
        EXPECT_NEAR(e, c.east, 1e-9);
        EXPECT_NEAR(z, c.z, 1e-9);
    }
    // The given elevation overrides any snap.
    Key('F');
    Key('A');
    g_newPointZ = 9.5;
    g_dxfPickCursorX = Column(100);
    g_dxfPickCursorY = Row(100);
    double n, e, z;
    dlg_->ResolveClick(0, n, e, z);
    EXPECT_EQ(z, 9.5);
}

// A camera straight above (eyeX, eyeY, eyeZ) looking down: columns east, rows north.
void LookDown(double eyeX, double eyeY, double eyeZ) {
    const double plain[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    std::memcpy(g_cameraMatrixPlain, plain, sizeof plain);
    std::memcpy(g_cameraMatrix, plain, sizeof plain);
    std::memcpy(g_birdsEyeMatrix, plain, sizeof plain);
    g_heightScale = 1;
    g_eyeX = eyeX;
    g_eyeY = eyeY;
    g_eyeZ = eyeZ;
    g_focalLength = 200;
    g_nearPlane = 1;
    g_birdsEyeOn = 1;
}

int32_t AddPoint(double x, double y, double z) { return testsupport::AppendPoint(x, y, z); }

TEST_F(VectorEditor, BirdsEyeFallsBackToTheTinPointUnderTheCursor) {
    LookDown(500, 1000, 100);
    const int32_t a = AddPoint(450, 950, 3), b = AddPoint(450, 1100, 3), c = AddPoint(600, 950, 3);
    ASSERT_EQ(GrowTinEdgeBlock(10), 0);
    WriteTinEdges()[1] = {a, b, kNoApex, c, 0};
    g_tinEdgeCount = 1;
    SetTinEndRecord();
    g_tinPresent = -1;
    for (int32_t key : {'N', 'C'}) {
        SCOPED_TRACE(key);
        Key(key);
        g_dxfPickCursorX = 400 + 20;
        g_dxfPickCursorY = 300 - 10;
        double n, e, z;
        dlg_->ResolveClick(0, n, e, z);
        // The ray from 97 above the triangle, 10 and 20 pixels off the axis at a focal
        // length of 200.
        EXPECT_NEAR(n, 500 + 97 * 10 / 200.0, 1e-9);
        EXPECT_NEAR(e, 1000 + 97 * 20 / 200.0, 1e-9);
        EXPECT_NEAR(z, 3, 1e-9);
    }
    // 交点 is offered only in the plan.
    dlg_->UpdateControls();
    EXPECT_FALSE(dlg_->controls.crossingSnapEnabled);
}

TEST_F(VectorEditor, CircleOfSevenDivisionsHasEightVerticesClosingOnTheFirst) {
    g_vecDivisions = 7;
    Key('Y');
    ClickAt(10, 0);
    ClickAt(0, 10);
    ClickAt(-10, 0);
    ASSERT_EQ(g_dxfElementCount, 8);
    EXPECT_EQ(At(1).pen, DXF_PEN_MOVE);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_NEAR(std::hypot(At(i).x, At(i).y), 10, 1e-9) << i;
        if (i > 1) {
            EXPECT_EQ(At(i).pen, DXF_PEN_DRAW);
        }
    }
    EXPECT_EQ(At(8).x, At(1).x);
    EXPECT_EQ(At(8).y, At(1).y);
    EXPECT_EQ(g_pickedDxfElement, 8);
    // Three clicks on one line make nothing; the next click starts a new set.
    ClickAt(0, 0);
    ClickAt(0, 10);
    ClickAt(0, 20);
    EXPECT_EQ(g_dxfElementCount, 8);
    EXPECT_EQ(dlg_->m_clickCount, 0);
}

// Distance from P to the segment AB.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

TEST_F(VectorEditor, ArcBeginsAndEndsAtTheOuterClicksAndPassesTheMiddleOneInEveryOrder) {
    // Three points of a circle of radius 10 round (3, -4), at 20, 100 and 230 degrees
    // clockwise from north.
    const double degrees[3] = {20, 100, 230};
    double pts[3][2];
    for (int i = 0; i < 3; ++i) {
        pts[i][0] = 3 + 10 * std::cos(degrees[i] * M_PI / 180);
        pts[i][1] = -4 + 10 * std::sin(degrees[i] * M_PI / 180);
    }
    g_vecDivisions = 36;
    g_viewScale = 20;  // the arc's vertices lie far apart on screen: clicks snap to the lone points
    int order[3] = {0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        Key('Z');
        // Clicks land exactly: they snap to lone points placed there.
        for (int k : order) Add(DXF_PEN_POINT, pts[k][0], pts[k][1]);
        const int32_t points = g_dxfElementCount;
        Key('F');
        for (int k : order) {
            g_projectionValid = 0;
            int32_t c, r;
            DxfPlanToClient(pts[k][0], pts[k][1], c, r);
            Click(c, r);
        }
        Key('N');
        const int32_t first = points + 1, last = g_dxfElementCount;
        ASSERT_EQ(last - first + 1, 37);
        const double* s = pts[order[0]];
        const double* t = pts[order[2]];
        const bool forward = At(first).x == s[0] && At(first).y == s[1];
        EXPECT_TRUE(forward || (At(first).x == t[0] && At(first).y == t[1]));
        const double* end = forward ? t : s;
        EXPECT_EQ(At(last).x, end[0]);
        EXPECT_EQ(At(last).y, end[1]);
        double nearest = 1e9;
        for (int32_t i = first; i < last; ++i) {
            EXPECT_NEAR(std::hypot(At(i).x - 3, At(i).y + 4), 10, 1e-9);
            nearest = std::min(nearest, SegmentDistance(pts[order[1]][0], pts[order[1]][1], At(i).x, At(i).y,
                                                        At(i + 1).x, At(i + 1).y));
        }
        // Within the sagitta of one step of at most 10 degrees.
        EXPECT_LT(nearest, 10 * (1 - std::cos(5 * M_PI / 180)) + 1e-9);
    } while (std::next_permutation(order, order + 3));
}

// Circles and arcs drawn far from the origin, as survey drawings lie, of sizes from a few
// centimetres up, with clicks on and beside the axes through their centre: every vertex lies
// on the circle through the three clicks (its centre and radius worked in long double), the
// circle closes on its first vertex, the arc runs from one outer click to the other past the
// middle one.
TEST_F(VectorEditor, CirclesAndArcsFarFromTheOriginLieOnTheirClicks) {
    std::mt19937_64 rng(20261215);
    const double bases[] = {0.0, 1e5, -299999.5, 1e6, 4e6};
    const double radii[] = {0.05, 1, 12.5, 300};
    const double edges[] = {0, 90, 180, 270, 1e-7, 359.9999999};
    const int32_t count = testsupport::RandomCaseCount(24);
    g_vecDivisions = 36;
    for (int32_t c = 0; c < count; ++c) {
        const double cx = bases[rng() % std::size(bases)] + std::ldexp(double(rng() % 100000), -7);
        const double cy = bases[rng() % std::size(bases)] - std::ldexp(double(rng() % 100000), -7);
        const double r = radii[rng() % std::size(radii)];
        double a[3];
        a[0] = rng() % 2 ? edges[rng() % std::size(edges)] : std::uniform_real_distribution<double>(0, 360)(rng);
        // Clicks at least 20 degrees apart; an arc of nearly a whole turn too.
        a[1] = a[0] + std::uniform_real_distribution<double>(20, 170)(rng);
        a[2] = rng() % 4 == 0 ? a[0] + 358 : a[1] + std::uniform_real_distribution<double>(20, 170)(rng);
        double pts[3][2];
        for (int i = 0; i < 3; ++i) {
            const long double t = a[i] * std::numbers::pi_v<long double> / 180;
            pts[i][0] = static_cast<double>(cx + r * std::cos(t));
            pts[i][1] = static_cast<double>(cy + r * std::sin(t));
        }
        // The circle through the three clicks as they are.
        const long double ax = pts[0][0], ay = pts[0][1], bx = pts[1][0] - ax, by = pts[1][1] - ay,
                          qx = pts[2][0] - ax, qy = pts[2][1] - ay;
        const long double det = 2 * (bx * qy - by * qx);
        const long double ux = (qy * (bx * bx + by * by) - by * (qx * qx + qy * qy)) / det;
        const long double uy = (bx * (qx * qx + qy * qy) - qx * (bx * bx + by * by)) / det;
        const long double ox = ax + ux, oy = ay + uy, radius = std::hypot(ux, uy);
        const bool arc = rng() % 2;
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << c << (arc ? " arc" : " circle")
                                        << " centre " << cx << " " << cy << " r " << r << " angles " << a[0] << " "
                                        << a[1] << " " << a[2]);
        // The clicks snap to lone points placed there, 100 pixels from the centre.
        g_dxfElementCount = g_dxfElementCountAtLoad = 0;
        NoteDxfElementsChanged();
        g_viewCenterX = cx;
        g_viewCenterY = cy;
        g_viewScale = 100 / r;
        Key(arc ? 'Z' : 'Y');
        for (const auto& p : pts) Add(DXF_PEN_POINT, p[0], p[1]);
        const int32_t first = g_dxfElementCount + 1;
        Key('F');
        for (const auto& p : pts) {
            g_projectionValid = 0;
            int32_t col, row;
            DxfPlanToClient(p[0], p[1], col, row);
            Click(col, row);
        }
        Key('N');
        const int32_t last = g_dxfElementCount;
        ASSERT_EQ(last - first + 1, 37);
        long double worst = 0, nearestMiddle = 1e30L;
        for (int32_t i = first; i <= last; ++i) {
            worst = std::max(worst, std::fabs(std::hypot(At(i).x - ox, At(i).y - oy) - radius));
            if (i < last)
                nearestMiddle = std::min<long double>(
                    nearestMiddle, SegmentDistance(pts[1][0] - cx, pts[1][1] - cy, At(i).x - cx, At(i).y - cy,
                                                   At(i + 1).x - cx, At(i + 1).y - cy));
        }
        EXPECT_LT(worst, 1e-6 + 1e-9 * r);
        if (arc) {
            const bool forward = At(first).x == pts[0][0] && At(first).y == pts[0][1];
            EXPECT_TRUE(forward || (At(first).x == pts[2][0] && At(first).y == pts[2][1]));
            EXPECT_EQ(At(last).x, pts[forward ? 2 : 0][0]);
            EXPECT_EQ(At(last).y, pts[forward ? 2 : 0][1]);
            // Within the sagitta of one step of at most 10 degrees.
            EXPECT_LT(nearestMiddle, r * (1 - std::cos(5 * M_PI / 180)) + 1e-6);
        } else {
            EXPECT_EQ(At(last).x, At(first).x);
            EXPECT_EQ(At(last).y, At(first).y);
        }
    }
}

TEST_F(VectorEditor, TextShowsItsElevationWithTheChosenDecimals) {
    g_newPointZ = 12.3456;
    g_vecElevationSource = 2;
    g_vecDecimals = 2;
    dlg_->OnTextAsElevation(true);
    ClickAt(5, 5);
    ASSERT_EQ(g_dxfElementCount, 1);
    EXPECT_EQ(At(1).pen, DXF_PEN_TEXT);
    EXPECT_STREQ(At(1).text, "12.35");
    EXPECT_EQ(At(1).z, 12.3456);
    EXPECT_EQ(At(1).textHeight, 5.0);
    dlg_->OnTextAsElevation(false);
    std::strcpy(g_vecNewText, "A1");
    ClickAt(6, 6);
    EXPECT_STREQ(At(2).text, "A1");
}

// The elevation a text shows must fit the text's 31 characters: longer, it was cut and
// read a hundredth of the elevation or less. The text is refused with a message and
// nothing made; the elevation field refuses what no text could show at its three
// decimals, and the wheel stops before it. Lengths as python's "%.*f" prints them.
TEST_F(VectorEditor, ElevationsNoTextCanShowAreRefused) {
    g_vecElevationSource = 2;
    dlg_->OnTextAsElevation(true);
    const struct {
        double z;
        int32_t decimals;
        bool made;  // the printed length is at most 31
    } clicks[] = {
        {-1e25, 3, true},  // 31
        {1e26, 3, true},   // 31
        {-1e26, 3, false},  // 32
        {-1e26, 0, true},  // 28
        {1e28, 3, false},  // 32
        {1e28, 0, true},   // 28
        {1e32, 0, false},  // 33
        {-1.7976931348623157e308, 2, false},
    };
    auto told = [] {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : RecordedMessages()) texts.push_back(m.text);
        return texts;
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(FormatString("%.17g with %d", c.z, c.decimals));
        ClearRecordedMessages();
        g_newPointZ = c.z;
        g_vecDecimals = c.decimals;
        const int32_t before = g_dxfElementCount;
        ClickAt(5 + before, 5);
        EXPECT_EQ(g_dxfElementCount, before + (c.made ? 1 : 0));
        if (c.made && g_dxfElementCount > before) {
            EXPECT_EQ(std::strtod(At(before + 1).text, nullptr), c.z);
        }
        EXPECT_EQ(told(), c.made ? std::vector<std::string>{}
                                 : std::vector<std::string>{"標高値が大きすぎて文字（31 文字まで）にできません。"});
    }
    const struct {
        const char* typed;
        bool taken;
    } typed[] = {{"1e26", true}, {"-1e25", true}, {"-1e26", false}, {"1e27", false}, {"1e32", false}, {"-1e308", false}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        ClearRecordedMessages();
        g_newPointZ = 7;
        dlg_->OnElevationField(t.typed);
        EXPECT_EQ(g_newPointZ, t.taken ? std::strtod(t.typed, nullptr) : 7);
        EXPECT_EQ(told(), t.taken ? std::vector<std::string>{}
                                  : std::vector<std::string>{"標高値が大きすぎて文字（31 文字まで）にできません。"});
    }
    g_vecWheelStep = 1e25;
    g_newPointZ = 9e25;
    dlg_->OnWheel(120);
    EXPECT_DOUBLE_EQ(g_newPointZ, 1e26);
    g_newPointZ = -9e25;
    dlg_->OnWheel(-120);
    EXPECT_EQ(g_newPointZ, -9e25);
}

// Divisions from 1 to as many chords as a drawing's circle takes; others are told and the
// count kept. A circle of the most divisions has that many chords, each vertex on it.
TEST_F(VectorEditor, DivisionsAreBoundedAndTold) {
    g_vecDivisions = 36;
    const struct {
        const char* typed;
        int32_t want;
        size_t told;
    } cases[] = {{"10000", 10000, 0}, {"10001", 10000, 1}, {"0", 10000, 1}, {"-1", 10000, 1}, {"1", 1, 0},
                 {"2147483647", 1, 1}, {"99999999999", 1, 1}, {"", 1, 0}, {"9999", 9999, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ClearRecordedMessages();
        dlg_->OnDivisionsField(c.typed);
        EXPECT_EQ(g_vecDivisions, c.want);
        std::vector<std::string> told;
        for (const RecordedMessage& m : RecordedMessages()) told.push_back(m.text);
        EXPECT_EQ(told, std::vector<std::string>(c.told, "分割には 1 から 10000 までの整数を入力してください。"));
        EXPECT_EQ(dlg_->controls.divisions, std::to_string(c.want));
    }
}

// An elevation a hair below zero shows no sign where its decimals show zero: "0.00", never
// "-0.00" (the label is saved as the text of the drawing); one that shows a digit keeps it.
TEST_F(VectorEditor, TextOfAnElevationThatShowsZeroHasNoSign) {
    const struct {
        double z;
        int32_t decimals;
        const char* text;
    } cases[] = {
        {-0.0, 3, "0.000"},        {-1e-15, 3, "0.000"},   {-0.0004999, 3, "0.000"}, {-0.0005001, 3, "-0.001"},
        {-0.004, 2, "0.00"},       {-0.0051, 2, "-0.01"},  {-0.04, 1, "0.0"},        {-0.4, 0, "0"},
        {-0.6, 0, "-1"},           {0.0004, 3, "0.000"},   {-999999.9994, 3, "-999999.999"},
    };
    g_vecElevationSource = 2;
    dlg_->OnTextAsElevation(true);
    int32_t k = 0;
    for (const auto& c : cases) {
        g_newPointZ = c.z;
        g_vecDecimals = c.decimals;
        ClickAt(5 + k, 5);
        ++k;
        ASSERT_EQ(g_dxfElementCount, k);
        EXPECT_STREQ(At(k).text, c.text) << c.z << " with " << c.decimals;
    }
}

TEST_F(VectorEditor, EndPointGrabMoveAndUndo) {
    Add(DXF_PEN_MOVE, 0, 0, 1);
    Add(DXF_PEN_DRAW, 0, 100, 2);
    Key('E');
    // Horizontal plus vertical distance 15 is too far.
    dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(110), Row(-5));
    EXPECT_EQ(dlg_->m_grabbedElement, 0);
    dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(110), Row(-4));
    EXPECT_EQ(dlg_->m_grabbedElement, 2);
    // A release within 4 pixels only shows the vertex.
    dlg_->OnViewMouse(kVecMouseMove, 0x01, Column(106), Row(0));
    EXPECT_EQ(dlg_->m_moved, 0);
    ClickAt(0, 106);
    EXPECT_EQ(At(2).y, 100);
    EXPECT_EQ(g_dxfPickY, 100);
    dlg_->UpdateControls();
    EXPECT_EQ(dlg_->controls.pickY, "100.0000");
    // A larger move lands on the snapped release position, keeping the elevation.
    dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(100), Row(0));
    dlg_->OnViewMouse(kVecMouseMove, 0x01, Column(120), Row(10));
    EXPECT_EQ(dlg_->m_moved, 1);
    EXPECT_NEAR(dlg_->m_markers[0].y, 120, 1e-9);  // the drag marker follows
    ClickAt(10, 120);
    EXPECT_EQ(At(2).x, 10);
    EXPECT_EQ(At(2).y, 120);
    EXPECT_EQ(At(2).z, 2);
    EXPECT_EQ(At(2).sourceY, 120);
    Key(kEsc);
    EXPECT_EQ(At(2).y, 100);
    Key(kEsc);
    EXPECT_EQ(At(2).y, 120);
    Key(kIns);
    EXPECT_EQ(At(2).y, 100);
    // A move without the button drops the grab.
    dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(100), Row(0));
    dlg_->OnViewMouse(kVecMouseMove, 0, Column(130), Row(0));
    EXPECT_EQ(dlg_->m_grabbedElement, 0);
}

// The information window's deletions move the records the editor's Insert would bring
// back: after either, Insert and Esc must not resurrect what lay past the end.
TEST_F(VectorEditor, DeletionsByTheInformationWindowLeaveNothingStaleToBringBack) {
    struct Case {
        const char* name;
        void (*compact)();
    };
    const Case cases[] = {
        {"the searched element", [] {
             g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = 1;
             DeleteSearchedElements();
         }},
        {"everything outside the view", [] { DeleteElementsOutsideView(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_dxfElementCount = g_dxfElementCountAtLoad = 0;
        dlg_ = std::make_unique<CVecCreate>();
        g_vecCreateTool = VEC_TOOL_POLYLINE;
        Add(DXF_PEN_POINT, 5000, 5000);  // far outside the view
        for (int k = 0; k < 4; ++k) ClickAt(10 * k, 20 * k);
        Key(kEsc);  // ends the line
        Key(kEsc);  // and takes two vertices back: they wait for Insert
        Key(kEsc);
        ASSERT_EQ(g_dxfElementCount, 3);
        ASSERT_EQ(g_dxfElementCountAtLoad, 5);
        QueueMessageAnswer(msg::kIdYes);
        c.compact();
        ASSERT_EQ(g_dxfElementCount, 2);
        EXPECT_EQ(g_dxfElementCountAtLoad, 2);
        const std::vector<DxfElement> kept = {At(1), At(2)};
        Key(kIns);
        Key(kIns);
        EXPECT_EQ(g_dxfElementCount, 2);
        EXPECT_EQ(At(1).y, kept[0].y);
        EXPECT_EQ(At(2).y, kept[1].y);
        EXPECT_EQ(int(At(1).pen), int(DXF_PEN_MOVE));  // the line's start stays a start
    }
}

// The same session of snapped clicks, grabs, undos and a deletion over a background of
// crossing lines, once with every search going through all elements and once through the
// snap grid (kept in step with the edits): the drawings must be the same to the bit.
TEST_F(VectorEditor, SnapGridGivesTheSameDrawingAsTheSearchOneByOne) {
    struct Vertex {
        uint8_t pen;
        double x, y, z;
        bool operator==(const Vertex&) const = default;
    };
    std::vector<Vertex> drawings[2];
    const int32_t thresholds[2] = {INT_MAX, 1};
    for (int run = 0; run < 2; ++run) {
        g_dxfSnapIndexThreshold = thresholds[run];
        g_dxfElementCount = 0;
        NoteDxfElementsChanged();
        dlg_ = std::make_unique<CVecCreate>();
        g_vecCreateTool = VEC_TOOL_POLYLINE;
        std::mt19937_64 random(5);
        std::uniform_real_distribution<double> north(-250, 250), east(-350, 350), step(-20, 20);
        for (int k = -4; k <= 4; ++k) {
            Add(DXF_PEN_MOVE, 50 * k + 3, -340, k);
            Add(DXF_PEN_DRAW, 50 * k - 3, 340, -k);
            Add(DXF_PEN_MOVE, -260, 70 * k + 5, k);
            Add(DXF_PEN_DRAW, 260, 70 * k - 5, 2 * k);
        }
        for (int line = 0; line < 20; ++line) {
            double n = north(random), e = east(random);
            Add(DXF_PEN_MOVE, n, e, line);
            for (int v = 0; v < 8; ++v) Add(DXF_PEN_DRAW, n += step(random), e += step(random), line + v);
        }
        std::uniform_int_distribution<int32_t> column(20, 780), row(20, 580);
        for (int32_t mode : {kVecSnapVertex, kVecSnapLine, kVecSnapCrossing}) {
            g_pointSnapMode = mode;
            for (int click = 0; click < 12; ++click) Click(column(random), row(random));
            Key(kEsc);  // the last vertex taken back
            Key(kIns);  // and put back
            Key(vkey::kReturn);
        }
        // Vertices grabbed and dragged to snapped places, one move taken back.
        Key('E');
        g_pointSnapMode = kVecSnapVertex;
        int32_t moved = 0;
        for (int grab = 0; grab < 8; ++grab) {
            // Every other grab takes the vertex just moved again, where it went.
            const int32_t i = grab % 2 && moved ? moved
                                                : 1 + static_cast<int32_t>(random() % static_cast<uint64_t>(g_dxfElementCount));
            const int32_t c = 400 + static_cast<int32_t>(At(i).y), r = 300 - static_cast<int32_t>(At(i).x);
            dlg_->OnViewMouse(kVecMouseDown, 0x01, c, r);
            moved = dlg_->m_grabbedElement;
            const int32_t to = column(random), down = row(random);
            dlg_->OnViewMouse(kVecMouseMove, 0x01, to, down);
            Click(to, down);
            if (grab == 3) Key(kEsc);
        }
        // A vertex deleted in the middle of the store, then more drawing on what is left.
        Key('P');
        g_pickedDxfElement = 40;
        g_pickedDxfFirst = g_pickedDxfLast = 0;
        QueueMessageAnswer(msg::kIdYes);
        dlg_->DeleteSelected();
        g_pointSnapMode = kVecSnapCrossing;
        for (int click = 0; click < 6; ++click) Click(column(random), row(random));
        for (int32_t i = 1; i <= g_dxfElementCount; ++i) drawings[run].push_back({At(i).pen, At(i).x, At(i).y, At(i).z});
    }
    g_dxfSnapIndexThreshold = 20000;
    ASSERT_EQ(drawings[0].size(), drawings[1].size());
    EXPECT_GT(drawings[0].size(), 36u + 180u);  // something was drawn
    EXPECT_TRUE(drawings[0] == drawings[1]);
}

TEST_F(VectorEditor, DrawnMovedAndEditedElementsStayPutUnderARegistration) {
    // A drawing of three points, registered by a turn of about 36.87 degrees and a shift.
    Add(DXF_PEN_POINT, 10, 20);
    Add(DXF_PEN_POINT, -50, 30);
    Add(DXF_PEN_POINT, 40, -70);
    Register(0.8, 0.6, 100, -50);
    const DxfRegistration registered = g_dxfRegistration;

    ClickAt(10, 10);  // drawn
    ClickAt(20, 30);
    Key('E');  // moved
    {
        int32_t c, r;
        DxfPlanToClient(At(1).x, At(1).y, c, r);
        dlg_->OnViewMouse(kVecMouseDown, 0x01, c, r);
    }
    dlg_->OnViewMouse(kVecMouseMove, 0x01, Column(-60), Row(60));
    ClickAt(60, -60);
    ASSERT_EQ(At(1).x, 60);
    Key('S');  // edited
    {
        int32_t c, r;
        DxfPlanToClient(At(2).x, At(2).y, c, r);
        Click(c, r);
    }
    ASSERT_EQ(g_pickedDxfElement, 2);
    dlg_->OnCoordinateField(1171, "-33.5");
    const std::vector<DxfElement> put = dxftest::Elements();

    auto expectPut = [&](const char* when) {
        SCOPED_TRACE(when);
        for (size_t i = 0; i < put.size(); ++i) {
            EXPECT_NEAR(At(int32_t(i + 1)).x, put[i].x, 1e-7) << i + 1;
            EXPECT_NEAR(At(int32_t(i + 1)).y, put[i].y, 1e-7) << i + 1;
        }
    };
    DxfPositionDialogState s;
    OpenDxfPositionDialog(s);
    OnDxfPositionCancel(s);
    expectPut("キャンセル");

    // 登録 with pairs that give the same registration.
    OpenDxfPositionDialog(s);
    const double src[3][2] = {{0, 0}, {10, 0}, {0, 10}};
    for (int k = 0; k < 3; ++k) {
        double north = 0.8 * src[k][0] + 0.6 * src[k][1] + 100, east = 0.8 * src[k][1] - 0.6 * src[k][0] - 50;
        g_dxfRegistration.sourcePoint[k][0] = src[k][0];
        g_dxfRegistration.sourcePoint[k][1] = src[k][1];
        g_dxfRegistration.publicPoint[k][0] = east;
        g_dxfRegistration.publicPoint[k][1] = north;
        g_dxfRegistration.vertexFlags[k] = 1;
    }
    ASSERT_TRUE(OnDxfPositionRegister(s));
    expectPut("登録");

    // リセット takes the whole drawing, the editor's work with it, back to the source
    // coordinates; registering again puts everything back where it was.
    OpenDxfPositionDialog(s);
    OnDxfPositionReset(s);
    for (size_t i = 0; i < put.size(); ++i) {
        double sx, sy;
        g_dxfRegistration = registered;
        DxfShownToOriginal(put[i].y, put[i].x, sx, sy);
        SetDxfRegistrationIdentity();
        EXPECT_NEAR(At(int32_t(i + 1)).x, sx, 1e-9) << i + 1;
        EXPECT_NEAR(At(int32_t(i + 1)).y, sy, 1e-9) << i + 1;
    }
    g_dxfRegistration = registered;
    ApplyDxfRegistration(0);
    expectPut("again");
    OnDxfPositionClosed();
}

TEST_F(VectorEditor, StoreThatCannotGrowKeepsWhatItHas) {
    // 895 of 1000 records used and no growth allowed: six circle vertices fit the margin.
    g_dxfElementCount = 895;
    g_dxfElementLimit = g_dxfElementCapacity;
    g_vecDivisions = 8;
    Key('Y');
    ClickAt(10, 0);
    ClickAt(0, 10);
    ClickAt(-10, 0);
    g_dxfElementLimit = kDefaultDxfElementLimit;
    EXPECT_EQ(g_dxfElementCount, 901);
    EXPECT_EQ(g_dxfElementCapacity, 1000);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "ＤＸＦメモリ確保できませんでした。");
    EXPECT_EQ(dlg_->m_clickCount, 2);
}

}  // namespace

namespace {

TEST_F(VectorEditor, SavingReportsFailureAndKeepsTheChange) {
    // Nothing to save.
    dlg_->SaveAsDxf();
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "保存するデータがありません");
    EXPECT_TRUE(RecordedFileDialogs().empty());

    ClickAt(0, 0);
    ClickAt(10, 20);
    Key(vkey::kReturn);
    g_dxfSave3d = 1;
    ClickAt(-5, 5);
    const auto dir = dxftest::ScratchDir("vecsave");
    struct Case {
        std::string path;
        bool ok;
    };
    // A full disk: a drawing name that leads to the device that is always full.
    std::filesystem::create_symlink("/dev/full", dir / "full.dxf");
    const Case cases[] = {
        {(dir / "none" / "x.dxf").string(), false}, {(dir / "full.dxf").string(), false}, {(dir / "ok.dxf").string(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        g_dxfModified = 1;
        ClearRecordedMessages();
        QueueFileDialogAnswer(c.path);
        dlg_->SaveAsDxf();
        EXPECT_EQ(g_dxfModified, c.ok ? 0 : 1);
        EXPECT_EQ(RecordedMessages().empty(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(RecordedMessages().back().text, "ファイル書き込みに失敗しました。");
        }
        EXPECT_EQ(g_backgroundDxfPath, c.path);  // the dialog proposes it next time
    }
    ASSERT_EQ(RecordedFileDialogs().back().defaultExtension, "DXF");
    EXPECT_EQ(RecordedFileDialogs().back().title, "ＤＸＦ保存");
    EXPECT_EQ(RecordedFileDialogs().back().fileName, (dir / "full.dxf").string());
    // Read back by the program's own reader: the polyline and the lone start.
    const std::vector<DxfElement> drawn = dxftest::Elements();
    ASSERT_EQ(dxftest::ReadFresh(dir / "ok.dxf"), 0);
    std::vector<DxfElement> read = dxftest::Elements();
    ASSERT_GE(read.size(), 2u);
    EXPECT_NEAR(read[0].x, drawn[0].x, 0.001);
    EXPECT_NEAR(read[1].y, drawn[1].y, 0.001);

    // An element whose coordinates are not numbers is left out and the user told so; the
    // file is written with the rest and the change counts as saved.
    g_dxfElementsBlock.Data()[g_dxfElementCount].x = std::nan("");
    const std::string partial = (dir / "partial.dxf").string();
    g_dxfModified = 1;
    ClearRecordedMessages();
    QueueFileDialogAnswer(partial);
    dlg_->SaveAsDxf();
    EXPECT_EQ(g_dxfModified, 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "座標が数値でない要素 1 個は保存しませんでした。\n" + partial);
    EXPECT_NE(dxftest::ReadBytes(partial).find("EOF"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// A text typed into the field, placed, saved and opened again comes back byte for byte,
// up to the field's full length; ezdxf reads the saved file with the whole text too.
TEST_F(VectorEditor, TypedTextsSurviveSavingAndReadingBack) {
    const std::string ten = "\x93\x5f";  // 点
    const std::string so = "\x83\x5c";   // ソ: its trail byte is a backslash
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const std::string texts[] = {
        "A" + repeat(ten, 14),              // 29 bytes
        std::string(28, 'a') + ten,         // 30: a double-byte character across byte 29
        repeat(so, 15) + "1",               // 31: 15 full-width and one half-width
        "a" + repeat("\x95\x5c", 15),       // 31: 表 behind one half-width byte
        std::string(29, 'b') + ten,         // 31: the character ends the field
    };
    g_vecCreateTool = VEC_TOOL_TEXT;
    double north = 0;
    for (const std::string& t : texts) {
        g_pickedDxfElement = 0;  // else the field retypes the text just placed
        dlg_->OnTextField(t);
        ClickAt(north, 0);
        north += 10;
    }
    ASSERT_EQ(g_dxfElementCount, static_cast<int32_t>(std::size(texts)));
    const auto dir = dxftest::ScratchDir("vectexts");
    const std::string path = (dir / "texts.dxf").string();
    QueueFileDialogAnswer(path);
    dlg_->SaveAsDxf();
    ASSERT_EQ(g_dxfModified, 0);

    const dxftest::EzdxfReport oracle = dxftest::EzdxfRead(path);
    if (oracle.ran) {
        std::vector<std::string> seen;
        for (const auto& e : oracle.entities)
            if (e.kind == "TEXT") seen.push_back(e.textHex);
        ASSERT_EQ(seen.size(), std::size(texts));
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], dxftest::Hex(texts[i])) << i;
    }
    ASSERT_EQ(dxftest::ReadFresh(path), 0);
    const std::vector<DxfElement> read = dxftest::Elements();
    std::vector<std::string> back;
    for (const DxfElement& e : read)
        if (e.pen == DXF_PEN_TEXT) back.push_back(std::string(e.text, strnlen(e.text, sizeof e.text)));
    ASSERT_EQ(back.size(), std::size(texts));
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(dxftest::Hex(back[i]), dxftest::Hex(texts[i])) << i << ": " << texts[i].size() << " bytes";
    std::filesystem::remove_all(dir);
}

// Records what the overlays draw.
class RecordingCanvas : public OverlayCanvas {
public:
    void SetPen(uint32_t c) override { log += "pen " + std::to_string(c) + ";"; }
    void SetBrush(uint32_t c) override { log += "brush " + std::to_string(c) + ";"; }
    void Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) override {
        log += "ellipse " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
               std::to_string(b) + ";";
    }
    void MoveTo(int32_t x, int32_t y) override { log += "move " + std::to_string(x) + "," + std::to_string(y) + ";"; }
    void LineTo(int32_t x, int32_t y) override { log += "line " + std::to_string(x) + "," + std::to_string(y) + ";"; }
    void Text(int32_t, int32_t, const std::string&) override {}
    void FillRect(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t c) override {
        log += "fill " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
               std::to_string(b) + " " + std::to_string(c) + ";";
    }
    std::string log;
};

TEST_F(VectorEditor, OverlaysAndTheRubberLine) {
    RecordingCanvas canvas;
    Key('Z');
    ClickAt(10, 20);
    ClickAt(-30, 40);
    dlg_->DrawRubberBand(&canvas);
    // Marker 1 at (420, 290): a yellow ellipse; marker 2 at (440, 330): a red square and a line.
    EXPECT_EQ(canvas.log, "pen " + std::to_string(0x4040FF) + ";brush " + std::to_string(0x00FFFF) +
                              ";ellipse 416,286,424,294;move 420,290;fill 436,326,444,334 " + std::to_string(0x0000FF) +
                              ";line 440,330;brush " + std::to_string(0xFFFFFF) + ";");
    int32_t x0, y0;
    std::string label;
    ASSERT_TRUE(dlg_->RubberLine(Column(43), Row(-26), x0, y0, label));
    EXPECT_EQ(x0, 440);
    EXPECT_EQ(y0, 330);
    EXPECT_EQ(label, "L:     5.000  ");
    // The polyline tool draws it from the last vertex only while a line is being drawn.
    Key('P');
    EXPECT_FALSE(dlg_->RubberLine(0, 0, x0, y0, label));
    ClickAt(0, 0);
    ASSERT_TRUE(dlg_->RubberLine(Column(0), Row(12), x0, y0, label));
    EXPECT_EQ(label, "L:    12.000  ");
    g_birdsEyeOn = 1;
    EXPECT_FALSE(dlg_->RubberLine(0, 0, x0, y0, label));
    g_birdsEyeOn = 0;

    // The drag marker of the end-point tool: a 6 x 6 orange square round the marker.
    canvas.log.clear();
    dlg_->DrawCursorMark(&canvas);
    EXPECT_EQ(canvas.log, "");
    Key('E');
    dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(1), Row(1));
    ASSERT_EQ(dlg_->m_grabbedElement, g_dxfElementCount);
    dlg_->DrawCursorMark(&canvas);
    EXPECT_EQ(canvas.log, "fill 397,297,403,303 " + std::to_string(0x00C0FF) + ";");
}

TEST_F(VectorEditor, ControlsFollowTheToolAndThePick) {
    struct Case {
        int32_t key;
        int tool;
        bool search, text, tinCross, elevation;
    };
    g_tinEdgeCount = 4;  // "三角網交点" needs a TIN of at least four lines
    g_vecTinCross = 1;
    const Case cases[] = {
        {'P', 1170, false, false, true, false}, {'T', 1027, false, true, false, true},
        {'S', 1172, true, false, false, true},  {'E', 1092, false, false, false, true},
        {'Y', 1049, false, false, false, true}, {'Z', 1050, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        Key(c.key);
        const VecCreateControls& k = dlg_->controls;
        EXPECT_EQ(k.toolButton, c.tool);
        EXPECT_EQ(k.searchOptionsEnabled, c.search);
        EXPECT_EQ(k.textOptionsEnabled, c.text);
        EXPECT_EQ(k.tinCrossEnabled, c.tinCross);
        EXPECT_EQ(k.elevationEnabled, c.elevation);
    }
    g_tinEdgeCount = 0;
    g_vecTinCross = 0;
    // A picked text shows its values and becomes the text and height of new texts.
    Add(DXF_PEN_TEXT, 30, 40, 2.5, 6, 3);
    std::strcpy(At(1).text, "KM1");
    At(1).textHeight = 2.0;
    Key('S');
    ClickAt(30, 40);
    const VecCreateControls& k = dlg_->controls;
    EXPECT_EQ(k.pickX, "30.0000");
    EXPECT_EQ(k.pickY, "40.0000");
    EXPECT_EQ(k.pickZ, "2.5000");
    EXPECT_EQ(k.text, "KM1");
    EXPECT_EQ(k.layer, "6");
    EXPECT_EQ(k.textHeight, "2.000");
    EXPECT_TRUE(k.deleteEnabled);
    EXPECT_STREQ(g_vecNewText, "KM1");
    EXPECT_EQ(g_vecTextHeight, 2.0);
    // Its fields change it; an empty coordinate field changes nothing.
    dlg_->OnTextField("KM2");
    dlg_->OnCoordinateField(1171, "");
    dlg_->OnCoordinateField(1174, "7.25");
    dlg_->OnTextHeightField("3.5");
    EXPECT_STREQ(At(1).text, "KM2");
    EXPECT_EQ(At(1).x, 30);
    EXPECT_EQ(At(1).z, 7.25);
    EXPECT_EQ(At(1).textHeight, 3.5);
    EXPECT_EQ(g_dxfModified, 1);
    // Another tool: the fields show the settings again.
    Key('T');
    EXPECT_EQ(k.pickX, "");
    EXPECT_EQ(k.text, "KM2");
    EXPECT_EQ(k.textHeight, "3.500");
    EXPECT_FALSE(k.deleteEnabled);
    // Divisions: only positive whole numbers.
    for (auto [typed, want] : {std::pair{"12", 12}, {"0", 12}, {"-3", 12}, {"", 12}, {"7", 7}}) {
        dlg_->OnDivisionsField(typed);
        EXPECT_EQ(g_vecDivisions, want) << typed;
    }
    EXPECT_EQ(k.divisions, "7");
}

}  // namespace

namespace {

TEST_F(VectorEditor, TerrainRunFollowsARealTin) {
    // A 10 m square in four cells, eight triangles, on the plane z = north + 2 east: every
    // point of the ground profile must lie on the plane and on the segment.
    int32_t id[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) id[i][j] = AddPoint(5.0 * i, 5.0 * j, 5.0 * i + 10.0 * j);
    ASSERT_EQ(GrowTinEdgeBlock(20), 0);
    g_tinEdgeCount = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            WriteTinEdges()[++g_tinEdgeCount] = {id[i][j], id[i][j + 1], kNoApex, id[i + 1][j], 0};
            WriteTinEdges()[++g_tinEdgeCount] = {id[i + 1][j + 1], id[i + 1][j], kNoApex, id[i][j + 1], 0};
        }
    SetTinEndRecord();
    g_tinPresent = -1;
    g_vecTinCross = 1;
    ClickAt(1, 1);
    ASSERT_EQ(g_dxfElementCount, 1);
    EXPECT_NEAR(At(1).z, 3, 1e-9);  // the first vertex takes the TIN elevation
    ClickAt(1, 9);
    ASSERT_GE(g_dxfElementCount, 3);
    double east = 1;
    for (int32_t i = 2; i <= g_dxfElementCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(At(i).pen, DXF_PEN_DRAW);
        EXPECT_NEAR(At(i).x, 1, 1e-9);
        EXPECT_NEAR(At(i).z, At(i).x + 2 * At(i).y, 1e-9);
        EXPECT_GE(At(i).y, east - 1e-9);  // onwards from the last vertex
        east = At(i).y;
    }
    EXPECT_NEAR(At(g_dxfElementCount).y, 9, 1e-9);
    Key(kEsc);
    EXPECT_EQ(g_dxfElementCount, 1);
}

}  // namespace

namespace {

// Arcs through three clicks nearly on one line, far from the origin, of chords from 10 cm
// to a kilometre bowed by a hair up to a tenth of the chord, the middle click anywhere
// between: the circle through the clicks, worked in long double, is the witness. Every
// vertex lies on it, between the outer clicks along the chord and no further from the chord
// than the circle bows there.
TEST_F(VectorEditor, FlatArcsThroughNearlyAlignedClicksStayBetweenTheirEnds) {
    std::mt19937_64 rng(9107);
    const int32_t count = testsupport::RandomCaseCount(60);
    const double bases[] = {0.0, 1e5, -299999.5, 1e6};
    g_vecDivisions = 36;
    int32_t made = 0;
    for (int32_t c = 0; c < count; ++c) {
        const double bn = bases[rng() % std::size(bases)], be = bases[rng() % std::size(bases)];
        const double chord = std::pow(10.0, std::uniform_real_distribution<double>(-1, 3)(rng));
        const double bow = chord * std::pow(10.0, std::uniform_real_distribution<double>(-8, -1)(rng)) *
                           (rng() % 2 ? 1 : -1);
        // Chords along the axes and a hair beside them, east-west ones most: their centre lies
        // due north or south, where angles taken by the cosine are least exact.
        const double hairs[] = {0, 1e-12, -1e-9, 1e-6, -1e-3};
        const double heading = rng() % 4 == 0 ? std::uniform_real_distribution<double>(0, 2 * M_PI)(rng)
                                              : (rng() % 4 == 0 ? (rng() % 2) * M_PI : M_PI / 2 + (rng() % 2) * M_PI) +
                                                    hairs[rng() % std::size(hairs)];
        const double along = std::uniform_real_distribution<double>(0.02, 0.98)(rng);
        const double un = std::cos(heading), ue = std::sin(heading);
        const double pts[3][2] = {{bn, be},
                                  {bn + along * chord * un - bow * ue, be + along * chord * ue + bow * un},
                                  {bn + chord * un, be + chord * ue}};
        int order[3] = {0, 1, 2};
        if (rng() % 2) std::swap(order[0], order[2]);
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << c << " base " << bn << " " << be
                                        << " chord " << chord << " bow " << bow << " heading " << heading
                                        << " middle at " << along);
        g_dxfElementCount = g_dxfElementCountAtLoad = 0;
        NoteDxfElementsChanged();
        g_viewCenterX = bn;
        g_viewCenterY = be;
        g_viewScale = 250 / chord;  // all three clicks inside the view
        Key('Z');
        // The clicks snap to lone points placed there.
        for (int k : order) Add(DXF_PEN_POINT, pts[k][0], pts[k][1]);
        const int32_t first = g_dxfElementCount + 1;
        Key('F');
        for (int k : order) {
            g_projectionValid = 0;
            int32_t col, row;
            DxfPlanToClient(pts[k][0], pts[k][1], col, row);
            Click(col, row);
        }
        Key('N');
        const int32_t last = g_dxfElementCount;
        if (last < first) continue;  // taken as three clicks on one line
        ++made;
        ASSERT_EQ(last - first + 1, 37);
        const long double ax = pts[0][0], ay = pts[0][1], bx = pts[1][0] - ax, by = pts[1][1] - ay,
                          qx = pts[2][0] - ax, qy = pts[2][1] - ay;
        const long double det = 2 * (bx * qy - by * qx);
        const long double ox = (qy * (bx * bx + by * by) - by * (qx * qx + qy * qy)) / det;
        const long double oy = (bx * (qx * qx + qy * qy) - qx * (bx * bx + by * by)) / det;
        const long double radius = std::hypot(ox, oy);
        const long double sagitta = radius - std::sqrt(radius * radius - (long double)chord * chord / 4);
        long double offCircle = 0, before = 0, beyond = 0, offChord = 0;
        for (int32_t i = first; i <= last; ++i) {
            const long double dn = At(i).x - ax, de = At(i).y - ay;
            offCircle = std::max(offCircle, std::fabs(std::hypot(dn - ox, de - oy) - radius));
            const long double a = dn * un + de * ue;
            before = std::max(before, -a);
            beyond = std::max(beyond, a - chord);
            offChord = std::max(offChord, std::fabs(de * un - dn * ue));
        }
        EXPECT_LT(offCircle, 1e-6);
        EXPECT_LT(before, 1e-6);
        EXPECT_LT(beyond, 1e-6);
        EXPECT_LT(offChord, sagitta + 1e-6);
    }
    EXPECT_GT(made, count / 2);
}

}  // namespace

namespace {

// Polylines whose vertices were given layers and colours one by one (the end-point tool
// does that), with texts, points and twin vertices between, searched with every mix of
// 同一レイヤ, 同一色 and 連続 and deleted: what stays is the unselected elements in their
// order, and every line it draws was a line before; no vertex hangs on to a line it did not
// end before.
TEST_F(VectorEditor, DeletingTheSelectionDrawsNoNewLine) {
    std::mt19937_64 rng(4471);
    const int32_t count = testsupport::RandomCaseCount(40);
    for (int32_t c = 0; c < count; ++c) {
        SCOPED_TRACE(testing::Message() << "case " << c);
        g_dxfElementCount = g_dxfElementCountAtLoad = 0;
        NoteDxfElementsChanged();
        // Each element's z is its number in the drawing as made: lines are pairs of them.
        double place = 0;
        auto add = [&](uint8_t pen, bool twin) {
            if (!twin) place += 1;
            const double north = 20 * std::floor(place / 12) - 100, east = 20 * std::fmod(place, 12) - 120;
            const int32_t i = Add(pen, north, east, g_dxfElementCount + 1, 1 + rng() % 2, 1 + rng() % 2);
            At(i).z = i;
        };
        for (int k = 2 + rng() % 3; k > 0; --k) {
            const int kind = rng() % 4;
            if (kind == 0) {
                add(rng() % 2 ? DXF_PEN_TEXT : DXF_PEN_POINT, false);
                continue;
            }
            for (int v = 0, n = 2 + rng() % 5; v < n; ++v) add(v == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, v > 0 && rng() % 5 == 0);
        }
        std::set<std::pair<double, double>> lines;
        auto isLine = [](int32_t i) {
            return At(i).pen == DXF_PEN_DRAW && i > 1 && (At(i - 1).pen == DXF_PEN_MOVE || At(i - 1).pen == DXF_PEN_DRAW);
        };
        for (int32_t i = 2; i <= g_dxfElementCount; ++i) {
            if (isLine(i)) lines.insert({At(i - 1).z, At(i).z});
        }
        const int options = 1 + rng() % 7;
        Key('S');
        dlg_->OnSearchOption(1084, options & 1);
        dlg_->OnSearchOption(1085, options & 2);
        dlg_->OnSearchOption(1086, options & 4);
        for (int k = 1 + rng() % 2; k > 0; --k) {
            const DxfElement& e = At(1 + rng() % g_dxfElementCount);
            ClickAt(e.x, e.y);
        }
        if (g_pickedDxfElement == 0) continue;
        std::vector<double> unselected;
        for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
            if (!At(i).selected) unselected.push_back(At(i).z);
        }
        Key('D');
        ASSERT_EQ(g_dxfElementCount, static_cast<int32_t>(unselected.size()));
        for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
            EXPECT_EQ(At(i).z, unselected[i - 1]) << i;
            if (isLine(i)) {
                EXPECT_TRUE(lines.count({At(i - 1).z, At(i).z})) << "a line from " << At(i - 1).z << " to " << At(i).z;
            }
        }
    }
}

}  // namespace

namespace {

// With the vertex snap on, a vertex dragged off its place goes where it is released unless
// another vertex lies within reach there: its own old place, or a twin lying on it (the
// closing vertex of a closed polyline), no longer pulls it back.
TEST_F(VectorEditor, DraggedVertexIsNotSnappedBackOntoItsOwnPlace) {
    struct Case {
        const char* what;
        bool closed;
        double toNorth, toEast;  // the release
        double north, east;      // where vertex 1 lands
    } const cases[] = {
        {"open, into empty ground", false, 0, -30, 0, -30},
        {"closed, into empty ground", true, 0, -30, 0, -30},
        {"closed, beside the other end", true, -20, 20, -20, 20},
        {"open, near the second vertex", false, 5, 95, 0, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g_dxfElementCount = g_dxfElementCountAtLoad = 0;
        NoteDxfElementsChanged();
        Add(DXF_PEN_MOVE, 0, 0, 1);
        Add(DXF_PEN_DRAW, 0, 100, 2);
        if (k.closed) {
            Add(DXF_PEN_DRAW, 80, 50, 3);
            Add(DXF_PEN_DRAW, 0, 0, 1);
        }
        Key('E');
        Key('F');
        dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(0), Row(0));
        ASSERT_EQ(dlg_->m_grabbedElement, 1);
        dlg_->OnViewMouse(kVecMouseMove, 0x01, Column(k.toEast), Row(k.toNorth));
        ASSERT_EQ(dlg_->m_moved, 1);
        ClickAt(k.toNorth, k.toEast);
        EXPECT_EQ(At(1).x, k.north);
        EXPECT_EQ(At(1).y, k.east);
        if (k.closed) {
            EXPECT_EQ(At(4).x, 0);
            EXPECT_EQ(At(4).y, 0);
        }
        Key('N');
    }
}

}  // namespace

namespace {

// The content of an element: what is saved and drawn, without the view's working fields.
bool SameContent(const DxfElement& a, const DxfElement& b) {
    return a.pen == b.pen && a.x == b.x && a.y == b.y && a.z == b.z &&
           a.textHeight == b.textHeight && a.sourceX == b.sourceX && a.sourceY == b.sourceY &&
           a.colour == b.colour && a.layer == b.layer &&
           std::memcmp(a.text, b.text, sizeof a.text) == 0;
}

// A drawing read while the editor is open (in its place, or after what the layer holds)
// is no step of the editor: its undo and redo leave the drawing read as it is, and a line
// being drawn is not joined to the drawing's last element.
TEST_F(VectorEditor, ADrawingReadUnderTheEditorIsLeftAsRead) {
    auto moveSecondVertex = [this] {
        Key('E');
        dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(100), Row(0));
        dlg_->OnViewMouse(kVecMouseMove, 0x01, Column(120), Row(10));
        ClickAt(10, 120);
        ASSERT_EQ(At(2).y, 120);
    };
    auto drawCircle = [this] {
        Key('Y');
        ClickAt(10, 0);
        ClickAt(0, 10);
        ClickAt(-10, 0);
        ASSERT_EQ(g_dxfElementCount, 39);
    };
    auto drawTerrainRun = [this] {
        g_vecTinCross = 1;
        g_vecProfileCutter = FourPointProfile;
        ClickAt(0, 0);
        ClickAt(0, 40);
        ASSERT_EQ(g_dxfElementCount, 7);
    };
    struct Case {
        const char* what;
        std::function<void()> step;
        std::vector<int32_t> keys;  // in the step's tool, after the read
        bool click;                 // then a polyline click: it starts a line of its own
    };
    const Case cases[] = {
        {"a vertex moved", moveSecondVertex, {kEsc, kIns, kEsc}, false},
        {"a circle drawn", drawCircle, {kEsc, kIns, kEsc}, false},
        {"a circle drawn and taken back",
         [&] {
             drawCircle();
             Key(kEsc);
         },
         {kIns, kEsc, kIns},
         false},
        {"a terrain run", drawTerrainRun, {kEsc, kIns, kEsc}, true},
        {"a line being drawn",
         [this] {
             ClickAt(0, 0);
             ClickAt(10, 10);
         },
         {},
         true},
    };
    auto run = [&](const Case& c, bool replace) {
        TearDown();
        SetUp();
        Add(DXF_PEN_MOVE, 0, 0, 1);
        Add(DXF_PEN_DRAW, 0, 100, 2);
        c.step();
        QueueMessageAnswer(replace ? msg::kIdYes : msg::kIdNo);
        ASSERT_EQ(ReadBackgroundDxf(TestData("dxf_snap.DXF").string()), kDxfReadDone);
        const std::vector<DxfElement> read = dxftest::Elements();
        for (int32_t key : c.keys) {
            Key(key);
            const std::vector<DxfElement> now = dxftest::Elements();
            ASSERT_EQ(now.size(), read.size()) << key;
            for (size_t i = 0; i < read.size(); ++i)
                EXPECT_TRUE(SameContent(now[i], read[i])) << i + 1;
        }
        if (!c.click) return;
        ClickAt(-20, -20);
        ASSERT_EQ(g_dxfElementCount, int32_t(read.size()) + 1);
        EXPECT_EQ(int(At(g_dxfElementCount).pen), int(DXF_PEN_MOVE));
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_TRUE(SameContent(At(int32_t(i + 1)), read[i])) << i + 1;
    };
    for (const Case& c : cases)
        for (const bool replace : {true, false}) {
            SCOPED_TRACE(std::string(c.what) +
                         (replace ? ", drawing replaced" : ", drawing appended"));
            run(c, replace);
        }
}

// A moved vertex is taken back only while it lies where the move put it: an exchange of X
// and Y or a registration since moved the whole drawing, and the old place came back
// beside its moved neighbour, unexchanged or unregistered. A place typed into the fields
// is part of the move.
TEST_F(VectorEditor, AMovedVertexChangedSinceIsNotTakenBack) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool takenBack;
    };
    const Case cases[] = {
        {"X and Y exchanged",
         [] {
             XySwapChoice choice = OpenXySwapChoice();
             choice.backgroundDxf |= kXySwapChosen;
             ASSERT_TRUE(SwapXY(choice));
         },
         false},
        {"registered", [] { Register(0.6, 0.8, 1e6, -1e6); }, false},
        {"typed", [this] { dlg_->OnCoordinateField(1173, "125.5"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Add(DXF_PEN_MOVE, 0, 0, 1);
        Add(DXF_PEN_DRAW, 0, 100, 2);
        const DxfElement before = At(2);
        Key('E');
        dlg_->OnViewMouse(kVecMouseDown, 0x01, Column(100), Row(0));
        dlg_->OnViewMouse(kVecMouseMove, 0x01, Column(120), Row(10));
        ClickAt(10, 120);
        ASSERT_EQ(At(2).y, 120);
        c.change();
        const std::vector<DxfElement> changed = dxftest::Elements();
        Key(kEsc);
        if (c.takenBack) {
            EXPECT_TRUE(SameContent(At(2), before));
            Key(kEsc);
        }
        for (size_t i = 0; i < changed.size(); ++i)
            EXPECT_TRUE(SameContent(At(int32_t(i + 1)), changed[i])) << i + 1;
    }
}

}  // namespace
