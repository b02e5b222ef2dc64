// The point edit dialog's work: start state, latitude and longitude in a plane zone,
// register, copy (also with no record free) and cancel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../support/typed_field_check.h"
#include "model/geodesy.h"
#include "model/record_block.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "pointedit/point_edit.h"
#include "shell/status_bar.h"
#include "shell/tool_mode.h"
#include "view/view_state.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"

namespace {

class PointEdit : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        g_pointCapacity = 100;
        ASSERT_EQ(GrowPointBlock(100), 0);
        for (int32_t i = 1; i <= 5; ++i) {
            WritePoints()[i] = RandomPoint{};
            WritePoints()[i].x = -30000 + i;
            WritePoints()[i].y = 10000 + 2 * i;
            WritePoints()[i].z = 50 + i;
            std::snprintf(WritePoints()[i].name, sizeof WritePoints()[i].name, "P%d", i);
        }
        g_pointCount = 5;
        SetPointEndMarker();
        g_planeZone = 9;
        g_useWorldDatum = 1;
        g_pointEditState = POINT_EDIT_MODIFY;
        g_redrawMask = 0;
        ClearRecordedMessages();
    }
    void TearDown() override {
        g_planeZone = 0;
        ReleaseDataModel();
    }
    static void Edit(int32_t i) {
        g_pickedPoint = i;
        g_editPoint = g_points[i];
    }
};

TEST_F(PointEdit, StartShowsNumberOrCopy) {
    Edit(3);
    PointEditSession s;
    PointEditSession::Start start = s.Begin();
    EXPECT_EQ(start.title, "ランダム点編集 NO. 3");
    EXPECT_EQ(start.numberText, "NO. 3");
    EXPECT_TRUE(start.numberShown);
    EXPECT_FALSE(start.copyShown) << "a point in place cannot be copied";
    g_editPoint.x += 2;  // dragged
    start = s.Begin();
    EXPECT_TRUE(start.copyShown);
    EXPECT_FALSE(start.numberShown);

    g_pointEditState = POINT_EDIT_ADD;
    g_pickedPoint = 6;
    start = s.Begin();
    EXPECT_EQ(start.title, "新規ランダム点作成");
    EXPECT_FALSE(start.copyShown);
    EXPECT_FALSE(start.numberShown);
}

TEST_F(PointEdit, DegreesSplitWithCarries) {
    struct Case { double v; int32_t d, m; double s; };
    const Case cases[] = {
        {35.5, 35, 30, 0.0},
        {35 + 10 / 60.0 + 59.999995 / 3600, 35, 11, 0.0},  // seconds carry a minute
        {35 + 59 / 60.0 + 59.999995 / 3600, 36, 0, 0.0},   // and the minutes a degree
        {139.75, 139, 45, 0.0},
    };
    for (const Case& c : cases) {
        const DegreesMinutesSeconds dms = SplitDegrees(c.v);
        EXPECT_EQ(dms.degrees, c.d) << c.v;
        EXPECT_EQ(dms.minutes, c.m) << c.v;
        EXPECT_NEAR(dms.seconds, c.s, 1e-6) << c.v;
    }
}

// Seconds show with four decimals: a hair above the last that rounds to 59.9999 carries a
// minute (and a degree), never showing 60.0000; a hair below stays.
TEST_F(PointEdit, DegreesSplitAHairEitherSideOfTheCarry) {
    struct Edge {
        int32_t d, m;
        int32_t aboveD, aboveM;
    };
    for (const Edge& e : {Edge{35, 10, 35, 11}, Edge{35, 59, 36, 0}, Edge{139, 44, 139, 45}}) {
        for (double hair : {1e-12, 1e-10, 1e-9}) {
            const double v = e.d + e.m / 60.0 + 59.99995 / 3600;
            for (int side : {1, -1}) {
                const DegreesMinutesSeconds dms = SplitDegrees(v + side * hair);
                SCOPED_TRACE(testing::Message() << e.d << " " << e.m << " " << side * hair);
                EXPECT_EQ(dms.degrees, side > 0 ? e.aboveD : e.d);
                EXPECT_EQ(dms.minutes, side > 0 ? e.aboveM : e.m);
                EXPECT_EQ(FormatString("%7.4f", dms.seconds), side > 0 ? " 0.0000" : "59.9999");
            }
        }
    }
}

// A negative angle shows in the editor's fields as in the status bar (the sign on each
// part, the carries as there), and the fields add up to it again.
TEST_F(PointEdit, NegativeAnglesSplitAsInTheStatusBar) {
    Edit(2);
    PointEditSession s;
    LatLongTexts t = s.LatLong();
    ASSERT_FALSE(t[0].empty());
    const struct {
        const char* typed;
        const char* d;
        const char* m;
        const char* sec;
    } cases[] = {{"-35.5", " -35", " -30", "  0.0000"},
                 {"-0.25", "   0", " -15", "  0.0000"},
                 {"-35.99999999999", " -36", "  0", "  0.0000"},
                 {"-35.00000000001", " -35", "  0", "  0.0000"}};
    for (const auto& c : cases) {
        t[0] = c.typed;
        s.EditLatLong(0, t);
        EXPECT_EQ(t[0], c.d) << c.typed;
        EXPECT_EQ(t[1], c.m) << c.typed;
        EXPECT_EQ(t[2], c.sec) << c.typed;
        const DegreesMinutesSeconds pane = SplitDegrees(std::stod(c.typed));
        EXPECT_EQ(FormatString(" %3d %2d %7.4f", pane.degrees, pane.minutes, pane.seconds), t[0] + t[1] + t[2]);
        EXPECT_NEAR(std::stod(t[0]) + std::stod(t[1]) / 60 + std::stod(t[2]) / 3600, std::stod(c.typed), 1e-7);
    }
}

TEST_F(PointEdit, LatitudeTypedInDecimalDegrees) {
    Edit(2);
    PointEditSession s;
    LatLongTexts t = s.LatLong();
    ASSERT_FALSE(t[0].empty());
    t[0] = "35.5";
    s.EditLatLong(0, t);
    EXPECT_EQ(t[0], "  35");
    EXPECT_EQ(t[1], " 30");
    EXPECT_EQ(t[2], "  0.0000");
    // The point moved to 35°30' in zone 9, whose origin lies at 36°: about 55.5 km south.
    EXPECT_NEAR(g_editPoint.x, -55470, 150);
    EXPECT_EQ(g_nameEdited, -1);
    // Shown again from the new position, the same angles come back.
    const LatLongTexts again = s.LatLong();
    EXPECT_EQ(again[0], "  35");
    EXPECT_EQ(again[1], " 30");
    EXPECT_EQ(again[2], "  0.0000");
    EXPECT_EQ(again[3], t[3]);

    // Decimal minutes clear the seconds.
    t[4] = "15.5";
    s.EditLatLong(4, t);
    EXPECT_EQ(t[4], " 15");
    EXPECT_EQ(t[5], " 30.0000");
}

// Minutes and seconds are typed in fields of their own: 60 or more there (either sign) is
// refused naming the field, the texts kept as typed and the point unmoved; a hair below 60
// is taken, and the angle laid is the fields' sum (degrees + minutes/60 + seconds/3600).
TEST_F(PointEdit, MinutesAndSecondsOfSixtyOrMoreAreRefused) {
    const char* const kFields[] = {"", "緯度の分", "緯度の秒", "", "経度の分", "経度の秒"};
    const struct {
        const char* typed;
        bool taken;
    } kValues[] = {{"75", false},        {"60", false},          {"-60", false},
                   {"60.000000000001", false}, {"1e6", false},   {"59.999999999999", true},
                   {"-59.9999", true},  {"0", true},            {"30.5", true}};
    for (int field : {1, 2, 4, 5}) {
        for (const auto& c : kValues) {
            SCOPED_TRACE(testing::Message() << kFields[field] << " " << c.typed);
            Edit(2);
            PointEditSession s;
            LatLongTexts t = s.LatLong();
            ASSERT_FALSE(t[0].empty());
            // Whole degrees and minutes, so that only the typed field carries a fraction.
            t[0] = field < 3 ? "  35" : t[0];
            t[3] = field < 3 ? t[3] : " 139";
            if (field % 3 == 2) t[field - 1] = " 10";
            t[field] = c.typed;
            const LatLongTexts typed = t;
            const RandomPoint before = g_editPoint;
            ClearRecordedMessages();
            s.EditLatLong(field, t);
            if (!c.taken) {
                ASSERT_EQ(RecordedMessages().size(), 1u);
                EXPECT_EQ(RecordedMessages()[0].text, std::string(kFields[field]) + "には60未満の値を入力してください。");
                EXPECT_EQ(t, typed);
                EXPECT_EQ(g_editPoint.x, before.x);
                EXPECT_EQ(g_editPoint.y, before.y);
                continue;
            }
            EXPECT_TRUE(RecordedMessages().empty());
            const int first = field < 3 ? 0 : 3;
            // Decimal minutes stand for the seconds too.
            const bool decimalMinutes = field % 3 == 1 && typed[field].find('.') != std::string::npos;
            const double want = std::stod(typed[first]) + std::stod(typed[first + 1]) / 60 +
                                (decimalMinutes ? 0.0 : std::stod(typed[first + 2]) / 3600);
            const double shown = std::stod(t[first]) + std::stod(t[first + 1]) / 60 + std::stod(t[first + 2]) / 3600;
            EXPECT_NEAR(shown, want, 0.00005 / 3600);
        }
    }
}

TEST_F(PointEdit, ZoneZeroEmptiesAndKeepsThePoint) {
    Edit(2);
    PointEditSession s;
    s.EditZone("0");
    EXPECT_EQ(g_planeZone, 0);
    LatLongTexts t = s.LatLong();
    for (const std::string& f : t) EXPECT_TRUE(f.empty());
    t[0] = "35.5";
    const RandomPoint before = g_editPoint;
    s.EditLatLong(0, t);
    EXPECT_EQ(g_editPoint.x, before.x);
    EXPECT_EQ(g_editPoint.y, before.y);
    for (const std::string& f : t) EXPECT_TRUE(f.empty());

    for (const char* bad : {"20", "-1", "abc", "3.5", ""}) {
        s.EditZone(bad);
        EXPECT_EQ(g_planeZone, 0) << bad;
    }
    s.EditZone("19");
    EXPECT_EQ(g_planeZone, 19);
    EXPECT_EQ(s.ZoneText(), "19");
}

// Each coordinate field: a text that is no number is told naming the field and moves
// nothing ("1,5" was kept as the old value without a word).
TEST_F(PointEdit, CoordinateTextsThatAreNoNumbersAreTold) {
    Edit(4);
    PointEditSession s;
    auto state = [] { return FormatString("%.17g %.17g %.17g", g_editPoint.x, g_editPoint.y, g_editPoint.z); };
    testsupport::ExpectBadFieldsRefused({"Ｘ", state, [&s](const std::string& t) { s.EditX(t); }});
    testsupport::ExpectBadFieldsRefused({"Ｙ", state, [&s](const std::string& t) { s.EditY(t); }});
    testsupport::ExpectBadFieldsRefused({"標高", state, [&s](const std::string& t) { s.EditZ(t); }});
    for (const std::string& bad : testsupport::MoreBadNumberFields()) {
        SCOPED_TRACE(bad);
        const std::string before = state();
        ClearRecordedMessages();
        s.EditX(bad);
        s.EditY(bad);
        s.EditZ(bad);
        EXPECT_EQ(state(), before);
        ASSERT_EQ(RecordedMessages().size(), 3u);
        EXPECT_EQ(RecordedMessages()[0].text, "Ｘには数値を入力してください。");
        EXPECT_EQ(RecordedMessages()[2].text, "標高には数値を入力してください。");
    }
    ClearRecordedMessages();
    s.EditY("-123456.7891");
    EXPECT_EQ(g_editPoint.y, -123456.7891);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(PointEdit, FieldsKeepOldValuesOnBadInput) {
    Edit(4);
    PointEditSession s;
    EXPECT_EQ(s.XText(false), " -29996.0000");
    s.EditX("north");
    s.EditZ("");
    EXPECT_EQ(g_editPoint.x, -29996);
    EXPECT_EQ(g_editPoint.z, 54);
    s.EditZ("12.5");
    EXPECT_EQ(s.ZText(true), "      12.500");
    EXPECT_EQ(s.EditName("ABCDEFGHIJKL"), "ABCDEFGHIJK");
    EXPECT_EQ(s.EditName("ABCDEFGHIJ\x88\x9f"), "ABCDEFGHIJ");
}

TEST_F(PointEdit, RegisterCountsOnlyANewPoint) {
    Edit(2);
    PointEditSession s;
    s.EditZ("99");
    s.Register();
    EXPECT_EQ(g_points[2].z, 99);
    EXPECT_EQ(g_pointCount, 5);
    EXPECT_EQ(g_addedPointsInMode, 2);

    g_editPoint = RandomPoint{};
    g_editPoint.x = 1;
    ASSERT_EQ(AppendEditPoint(), 6);
    g_pickedPoint = 6;
    PointEditSession n;
    n.Register();
    EXPECT_EQ(g_pointCount, 6);
    EXPECT_EQ(g_addedPointsInMode, -1);
    PointEditSession::Close();
    EXPECT_EQ(g_points[7].hidden, kEndMarker);
}

TEST_F(PointEdit, CancelDropsANewPointAndRedrawsAfterEdits) {
    g_editPoint = RandomPoint{};
    ASSERT_EQ(AppendEditPoint(), 6);
    g_pickedPoint = 6;
    PointEditSession s;
    s.EditZ("3");
    s.Cancel();
    PointEditSession::Close();
    EXPECT_EQ(g_pointCount, 5);
    EXPECT_EQ(g_points[6].hidden, kEndMarker);
    EXPECT_EQ(g_pickedPoint, 0);
    EXPECT_EQ(g_redrawMask, -1);
}

TEST_F(PointEdit, CopyPutsTheStoredPointAtTheNewPlace) {
    Edit(3);
    g_editPoint.x = 7;
    g_editPoint.y = 8;
    g_editPoint.z = 1000;  // the copy keeps the stored elevation
    PointEditSession s;
    ASSERT_TRUE(s.Copy());
    EXPECT_EQ(g_pointCount, 6);
    EXPECT_EQ(g_points[6].x, 7);
    EXPECT_EQ(g_points[6].y, 8);
    EXPECT_EQ(g_points[6].z, 53);
    EXPECT_STREQ(g_points[6].name, "P3");
    EXPECT_EQ(g_points[3].x, -29997) << "the edited point stays";
    EXPECT_EQ(g_points[7].hidden, kEndMarker);
    EXPECT_EQ(g_pickedPoint, 6);
    EXPECT_GE(g_pointCapacity, 10100) << "fewer than 200 free records grow the block";
}

// A copy lies off the outline and in no list or selection: it starts with no mark, as any
// new point, whatever marks the stored point carries.
TEST_F(PointEdit, CopyOfAMarkedPointCarriesNoMark) {
    g_outline.Append(1);
    g_outline.Append(2);
    g_outline.Append(3);
    g_outline.Close();
    for (int32_t i = 1; i <= 3; ++i) WritePoints()[i].flags = kPointFlagOutline;
    const uint8_t kMarks[] = {kPointFlagOutline, kPointFlagOutline | kPointFlagPickList,
                              kPointFlagPickList2 | kPointFlagRectSelected, 0x80 | kPointFlagPickList,
                              0xFF};
    for (const uint8_t marks : kMarks) {
        WritePoints()[2].flags = marks;
        Edit(2);
        g_editPoint.x += 5;
        PointEditSession s;
        ASSERT_TRUE(s.Copy());
        const int32_t copy = g_pointCount;
        EXPECT_EQ(g_points[copy].flags, 0) << "stored marks " << int{marks};
        EXPECT_EQ(g_points[2].flags, marks) << "the stored point keeps its own";
        EXPECT_EQ(g_points[copy].x, g_points[2].x + 5);
        EXPECT_EQ(g_points[copy].z, g_points[2].z);
        EXPECT_STREQ(g_points[copy].name, "P2");
    }
    // The outline list is the witness: a point is marked as its vertex exactly when it is one.
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        bool listed = false;
        for (int32_t k = 1; k <= g_outline.Count(); ++k) listed = listed || g_outline[k] == i;
        if (i == 2) continue;  // its marks were set by hand above
        EXPECT_EQ((g_points[i].flags & kPointFlagOutline) != 0, listed) << "point " << i;
    }
}

TEST_F(PointEdit, CopyWithNoFreeRecordWritesNothing) {
    g_pointCapacity = 7;  // records 0..6: the marker fills the last one
    ASSERT_EQ(GrowPointBlock(7), 0);
    g_pointCount = 5;
    SetPointEndMarker();
    Edit(3);
    g_editPoint.x = 7;
    PointEditSession s;
    InjectAllocationFailures(0, 1);
    EXPECT_FALSE(s.Copy());
    EXPECT_EQ(g_pointCount, 5);
    EXPECT_EQ(g_pointCapacity, 7);
    EXPECT_EQ(g_points[6].hidden, kEndMarker);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ランダムデータのメモリ確保に失敗しました。");
}

TEST_F(PointEdit, OutlineVertexStaysValid) {
    g_outline.Append(1);
    g_outline.Append(2);
    g_outline.Append(3);
    g_outline.Close();
    Edit(2);
    PointEditSession s;
    EXPECT_FALSE(s.SetInvalid(true));
    EXPECT_EQ(g_editPoint.invalid, 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "外周の点は未使用にできません。");
    Edit(4);
    EXPECT_TRUE(s.SetInvalid(true));
    EXPECT_EQ(g_editPoint.invalid, 1);
}

}  // namespace

// The fields near zero and near 1e7: a value that rounds to zero shows no sign (a reader
// takes "-0.0000" for a value of its own), a far one every digit of the field.
TEST_F(PointEdit, FieldsRoundingToZeroTakeNoSign) {
    struct Case {
        double value;
        const char* x;  // XText(false); YText the same
        const char* z;  // ZText(false)
    };
    const Case cases[] = {
        {-0.0, "      0.0000", "   0.000"},
        {-1e-15, "      0.0000", "   0.000"},
        {-0.00004, "      0.0000", "   0.000"},
        {-0.0004, "     -0.0004", "   0.000"},
        {-0.0006, "     -0.0006", "  -0.001"},
        {9999999.99996, "10000000.0000", "10000000.000"},
        {-12345678.91234, "-12345678.9123", "-12345678.912"},
    };
    for (const Case& c : cases) {
        Edit(2);
        g_editPoint.x = g_editPoint.y = g_editPoint.z = c.value;
        PointEditSession s;
        EXPECT_EQ(s.XText(false), c.x) << c.value;
        EXPECT_EQ(s.YText(false), c.x) << c.value;
        EXPECT_EQ(s.ZText(false), c.z) << c.value;
    }
    // On and a hair beside the rounding edges of zero at four and three decimals.
    testsupport::NearPrintedZero near(97012);
    const int32_t n = testsupport::RandomCaseCount(300);
    for (int32_t k = 0; k < n; ++k) {
        Edit(3);
        g_editPoint.x = near.Four();
        g_editPoint.y = -near.Four();
        g_editPoint.z = near.Three();
        PointEditSession s;
        for (bool edited : {false, true}) {
            const double values[] = {g_editPoint.x, g_editPoint.y, g_editPoint.z};
            const std::string texts[] = {s.XText(edited), s.YText(edited), s.ZText(edited)};
            for (int i = 0; i < 3; ++i) {
                const std::string v = texts[i].substr(texts[i].find_first_not_of(' '));
                EXPECT_TRUE(v != "-0.0000" && v != "-0.000") << values[i];
                double back = 1e300;
                EXPECT_TRUE(ParseNumberField(v, &back)) << v;
                EXPECT_LE(std::fabs(back - values[i]), i < 2 ? 0.00005 + 1e-12 : 0.0005 + 1e-12) << v;
            }
        }
    }
}
namespace {
// An angle the zone cannot lay (a latitude at or past a pole, a longitude far from the zone's
// origin, a slip of the keys) is refused and moves nothing; angles the zone lays read back
// from the point as typed, to the ten-thousandth of a second the fields show.
TEST_F(PointEdit, AnglesTheZoneCannotLayAreRefused) {
    const struct {
        int field;
        const char* typed;
        bool taken;
    } kCases[] = {{0, "95", false},      {0, "90", false},       {0, "-90.5", false},  {0, "1e6", false},
                  {0, "89.99999", true}, {3, "400", false},     {3, "-200", false},   {3, "1e6", false},
                  {3, "180", true},       {3, "160", true},      {3, "40", false},     {3, "230", false},     {0, "35.5", true},    {0, "36", true},
                  {0, "24.25", true},     {3, "139.5", true},    {3, "145", true},     {3, "134.83333", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed);
        Edit(2);
        PointEditSession s;
        LatLongTexts t = s.LatLong();
        ASSERT_FALSE(t[0].empty());
        t[c.field] = c.typed;
        t[c.field + 1] = " 0";
        t[c.field + 2] = " 0";
        const LatLongTexts typed = t;
        const RandomPoint before = g_editPoint;
        ClearRecordedMessages();
        s.EditLatLong(c.field, t);
        if (!c.taken) {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, "緯度・経度が 9 系の座標で表せる範囲を外れています。");
            EXPECT_EQ(t, typed);
            EXPECT_EQ(g_editPoint.x, before.x);
            EXPECT_EQ(g_editPoint.y, before.y);
            continue;
        }
        EXPECT_TRUE(RecordedMessages().empty());
        EXPECT_EQ(s.LatLong(), t) << "read back from the point";
    }
}
}  // namespace
