// Dialog fields across the program that take a typed number, each driven with texts that are
// no number: the user is told naming the field, the text stays as typed to be put right,
// and nothing is taken or computed with the value held before. Fields that show a fixed
// format show a value that their own text reads back as.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../support/typed_field_check.h"
#include "../volume/mesh_test_support.h"
#include "analysis/point_section_settings.h"
#include "analysis/section_profile.h"
#include "dxf/dxf_position_dialog.h"
#include "dxf/dxf_registration.h"
#include "image/image_list.h"
#include "image/image_placement_dialog.h"
#include "image/image_slot.h"
#include "model/record_block.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "pointedit/point_edit.h"
#include "route/ip_editing.h"
#include "route/route_data.h"
#include "shell/tool_mode.h"
#include "view/view_state.h"
#include "volume/mesh_node_edit.h"

using namespace testsupport;

namespace {

std::string Held(double v) { return FormatString("%.17g", v); }

std::string DxfHeld() {
    const DxfRegistration& r = g_dxfRegistration;
    return Held(r.entryY) + " " + Held(r.entryX) + " " + Held(r.publicPoint[0][0]) + " " + Held(r.publicPoint[0][1]) +
           " " + std::to_string(r.vertexFlags[0]) + " " + std::to_string(g_toolMode);
}

class DialogNumberFields : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        g_planeZone = 0;
        g_toolMode = MODE_NONE;
        ResetImageSlots();
        g_imageBrightness = 100;
        ReleaseDataModel();
    }
    // A registration waiting for the public coordinates of vertex 1.
    static void DxfVertexWaiting() {
        g_dxfRegistration.entryY = 12.5;
        g_dxfRegistration.entryX = -7.25;
        g_dxfRegistration.currentVertex = 1;
        g_toolMode = MODE_BG_DXF_POSITION;
    }
    // A point in plane zone 9 open in the point dialog.
    static void PointOpen() {
        g_pointCapacity = 10;
        ASSERT_EQ(GrowPointBlock(10), 0);
        WritePoints()[1] = RandomPoint{};
        WritePoints()[1].x = -30000;
        WritePoints()[1].y = 10000;
        g_pointCount = 1;
        SetPointEndMarker();
        g_planeZone = 9;
        g_useWorldDatum = 1;
        g_pointEditState = POINT_EDIT_MODIFY;
        g_pickedPoint = 1;
        g_editPoint = g_points[1];
    }
};

TEST_F(DialogNumberFields, TextsThatAreNoNumbersAreToldKeptAndTakeNothing) {
    std::vector<TypedField> fields;
    fields.push_back({"抽出幅", [] { return Held(g_sectionBandWidth); }, [](const std::string& t) {
                          EXPECT_EQ(BandWidthFieldLeft(t), t);
                      }});
    for (const bool east : {true, false}) {
        fields.push_back({east ? "DXF Y" : "DXF X", [] { return DxfHeld(); }, [east](const std::string& t) {
                              DxfPositionDialogState s;
                              s.enterPressed = true;
                              (east ? OnDxfKillFocusY : OnDxfKillFocusX)(s, t);
                              EXPECT_EQ(east ? s.yText : s.xText, t);
                          }});
        fields.push_back({east ? "DXF 数値入力 Y" : "DXF 数値入力 X", [] { return DxfHeld(); },
                          [east](const std::string& t) {
                              DxfPositionDialogState s;
                              s.enterPressed = true;
                              OnDxfNumericEntry(s, east ? t : "3", east ? "4" : t);
                              EXPECT_EQ(east ? s.yText : s.xText, t);
                          }});
    }
    fields.push_back({"メッシュ標高", [] { return Held(meshtest::NodeAt(2, 2).z) + Held(meshtest::NodeAt(2, 2).planZ); },
                      [](const std::string& t) { EXPECT_FALSE(SetMeshEditNodeElevation(t)); }});
    for (int32_t field = 0; field < 6; ++field)
        fields.push_back({"緯度経度 " + std::to_string(field),
                          [] { return Held(g_editPoint.x) + " " + Held(g_editPoint.y); },
                          [field](const std::string& t) {
                              PointEditSession session;
                              LatLongTexts texts = session.LatLong();
                              texts[field] = t;
                              const LatLongTexts typed = texts;
                              session.EditLatLong(field, texts);
                              EXPECT_EQ(texts[field], t);
                              if (t.find('.') == std::string::npos) {
                                  EXPECT_EQ(texts, typed);
                              }
                          }});
    // Leaving an image ground edit without Enter, or 座標登録 outside a vertex's pick, once
    // put the value before back in the edit without a word.
    for (const bool east : {true, false}) {
        const auto imageHeld = [] {
            return Held(g_bgImage.enteredPoint[0]) + " " + Held(g_bgImage.enteredPoint[1]) + " " +
                   Held(g_bgImage.pairGround[0][0]) + " " + std::to_string(g_bgImage.pairSet[0]);
        };
        fields.push_back({east ? "画像 Y座標" : "画像 X座標", imageHeld, [east](const std::string& t) {
                              ImagePlacementDialogState s;
                              EXPECT_FALSE((east ? OnImageKillFocusEast : OnImageKillFocusNorth)(s, t));
                              EXPECT_EQ(east ? s.eastText : s.northText, t);
                          }});
        fields.push_back({east ? "画像 座標登録 Y" : "画像 座標登録 X", imageHeld, [east](const std::string& t) {
                              ImagePlacementDialogState s;
                              OnImageRegisterEntry(s, east ? t : "3", east ? "4" : t);
                              EXPECT_EQ(east ? s.eastText : s.northText, t);
                          }});
    }
    // The image list's brightness went back to the value before without a word.
    fields.push_back({"明度", [] { return std::to_string(g_imageBrightness); },
                      [](const std::string& t) { EXPECT_FALSE(ImageBrightnessLeft(t)); }});
    // The zone once went on with the zone before and no word.
    fields.push_back({"19座標系", [] { return std::to_string(g_planeZone) + " " + Held(g_editPoint.x); },
                      [](const std::string& t) {
                          PointEditSession session;
                          EXPECT_FALSE(session.EditZone(t));
                      }});

    OpenPointSectionSettings();
    g_sectionBandWidth = 0.35;
    meshtest::LayMesh(0, 0, 0, 30, 20, 10, 10, [](int32_t, int32_t) { return 5.0; });
    g_meshEditNode = 6;
    PointOpen();
    DxfVertexWaiting();
    g_bgImage.enteredPoint[0] = 1000000.25;
    g_bgImage.enteredPoint[1] = -0.5;
    g_imageBrightness = 45;
    for (const TypedField& field : fields) ExpectBadFieldsRefused(field);
    for (const TypedField& field : fields) {
        SCOPED_TRACE(field.name);
        for (const std::string& bad : MoreBadNumberFields()) {
            const std::string before = field.state();
            ClearRecordedMessages();
            field.enter(bad);
            EXPECT_EQ(field.state(), before) << bad;
            EXPECT_EQ(RecordedMessages().size(), 1u) << bad;
        }
    }
}

// Fields that take a whole number: one typed with a fraction is told, naming the field, and
// taken neither cut nor rounded; a whole number written with a point or exponent is taken
// where the field took it so before.
TEST_F(DialogNumberFields, WholeNumberFieldsTellAFraction) {
    struct Case {
        const char* typed;
        bool taken;
    };
    const Case cases[] = {{"1.5", false},  {"2.7", false},    {"-0.5", false}, {"12.9", false},
                          {"1e-9", false}, {"998.9999999999999", false}, {"-98.00001", false},
                          {"5.0", true},   {"1e2", true},     {" 7 ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_ipEdit.number = 3;
        ClearRecordedMessages();
        CoordRegisterFieldLeft(kCoordRegisterNumber, c.typed);
        EXPECT_EQ(RecordedMessages().size(), c.taken ? 0u : 1u);
        EXPECT_EQ(g_ipEdit.number, c.taken ? int32_t(std::strtod(c.typed, nullptr)) : 3);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_planeZone = 9;
        ClearRecordedMessages();
        PointEditSession session;
        const bool whole = std::string(c.typed).find_first_of(".e") == std::string::npos;
        EXPECT_EQ(session.EditZone(c.typed), whole);
        EXPECT_EQ(RecordedMessages().size(), whole ? 0u : 1u);
        EXPECT_EQ(g_planeZone, whole ? 7 : 9);
    }
}

// Typed values keep what the fields did with numbers: a band width of 0 or below becomes
// 0.1, and a value finer than a field's decimals shows digits that read back as it.
TEST_F(DialogNumberFields, NumbersAreTakenAndShownSoThatLeavingAgainKeepsThem) {
    OpenPointSectionSettings();
    EXPECT_EQ(BandWidthFieldLeft("0"), "  0.100");
    EXPECT_EQ(BandWidthFieldLeft("-1e-12"), "  0.100");
    EXPECT_EQ(BandWidthFieldLeft(" 2.5 "), "  2.500");
    EXPECT_EQ(BandWidthFieldLeft("0.0005"), " 0.00050");
    for (const char* typed : {"1.2345", "0.00012345", "0.0010004", "1e-300", "123456789.0001"})
        ExpectLeavingAgainKeeps(typed, BandWidthFieldLeft, [] { return g_sectionBandWidth; }, 1);
    EXPECT_TRUE(RecordedMessages().empty());

    for (const bool east : {true, false})
        for (const char* typed : {"1000000.0004", "-0.0001", "12.25", "-999999.9996"}) {
            SCOPED_TRACE(typed);
            DxfPositionDialogState s;
            ExpectLeavingAgainKeeps(
                typed,
                [&s, east](const std::string& t) {
                    (east ? OnDxfKillFocusY : OnDxfKillFocusX)(s, t);
                    return east ? s.yText : s.xText;
                },
                [east] { return east ? g_dxfRegistration.entryY : g_dxfRegistration.entryX; });
        }
    DxfPositionDialogState s;
    OnDxfKillFocusY(s, "12.5");
    EXPECT_EQ(s.yText, "    12.500");
    OnDxfKillFocusX(s, "-0");
    EXPECT_EQ(s.xText, "     0.000");
    EXPECT_TRUE(RecordedMessages().empty());
}

}  // namespace
