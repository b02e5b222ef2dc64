/*
 * Tests the route-calculation dialog through free functions and shared globals. RouteCalcFieldLeft
 * takes a field id and the typed text, stores an accepted value in that field's global and returns
 * the field's formatted text; a refused entry leaves the global unchanged and records one message
 * that names the field. OpenRouteCalcDialog, the radio and check functions and StartRouteCalc read
 * and write the same globals. The fixture resets them to defaults before each test, and the
 * expected texts such as "    20.000" depend on those defaults.
 */
#include "route/route_calc_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "route_test_state.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "route/route_data.h"
#include "section/section_defaults.h"
#include "view/view_state.h"

namespace {
class RouteCalcDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Restores the defaults the expected texts rely on: interval 20, left width 30, tolerance
        // 0.01.
        ResetRouteTestState();
    }
    void TearDown() override {
        // Releases the data model that StartRouteCalc may have built, then drops the messages so
        // the next test starts with none.
        ReleaseDataModel();
        ClearRecordedMessages();
    }
};
}  // namespace

TEST_F(RouteCalcDialog, FieldsShowTheirFormatsAndRefuseWhatTheyDoNotAccept) {
    struct Case {
        int id;
        const char* typed;
        const char* shown;
    };
    // The cases run in order against shared state, so a refused entry shows whatever the previous
    // accepted entry left. "x" shows "   -3" because "-3" was taken just before it. " 12.5 " is
    // taken despite its spaces and replaces the 0 taken before it.
    const Case cases[] = {
        {kRouteIntervalField, "-5", "    20.000"},
        {kRouteIntervalField, "abc", "    20.000"},
        {kRouteIntervalField, "0", "     0.000"},  // the computation refuses it
        {kRouteIntervalField, " 12.5 ", "    12.500"},
        {kRouteLeftWidthField, "-1", "    30.000"},
        {kRouteRightWidthField, "7.25", "     7.250"},
        {kRouteBpAddedField, "-120.5", "  -120.50000"},
        {kRouteBpBackField, "-3", "     0.00000"},
        {kRouteEpForwardField, "15", "    15.00000"},
        // The route file's four columns.
        {kRouteFirstNumberField, "9999", " 9999"},
        {kRouteFirstNumberField, "10000", " 9999"},
        {kRouteFirstNumberField, "-999.5", " 9999"},  // no whole number: told, not cut
        {kRouteFirstNumberField, "-1000", " 9999"},
        {kRouteFirstNumberField, "-999", " -999"},
        {kRouteFirstNumberField, "-3", "   -3"},
        {kRouteFirstNumberField, "x", "   -3"},
        {kRouteToleranceField, "0.00005", "0.0100"},
        {kRouteToleranceField, "0.0001", "0.0001"},
    };
    // Widths follow the formats: interval and cut widths use 10 characters with 3 decimals, the
    // BP/EP distances 12 with 5, the first number 5, and the tolerance 4 decimals.
    for (const Case& c : cases) EXPECT_EQ(RouteCalcFieldLeft(c.id, c.typed), c.shown) << c.typed;
    // A text that is no number is told, naming the field ("1,5" meant 1.5 m and was once
    // taken as the width before without a word); so is a number the field refuses, which
    // once went back to the old value without a word.
    const std::vector<std::string> told = [] {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : RecordedMessages()) texts.push_back(m.text);
        return texts;
    }();
    EXPECT_EQ(told, (std::vector<std::string>{"縦断測点の間隔には0以上の数値を入力してください。",
                                              "縦断測点の間隔には数値を入力してください。",
                                              "左横断切り出し幅には0以上の数値を入力してください。",
                                              "ＢＰ－測点距離には0以上の数値を入力してください。",
                                              "Ｎｏ測点開始番号は-999から9999までです",
                                              "Ｎｏ測点開始番号には整数を入力してください。",
                                              "Ｎｏ測点開始番号は-999から9999までです",
                                              "Ｎｏ測点開始番号には数値を入力してください。",
                                              "許容誤差には0.0001以上の数値を入力してください。"}));
    // Clearing first ensures the size check sees only the message for "1,5". The whole text is
    // refused rather than read as 1, so the left width keeps its default of 30.
    ClearRecordedMessages();
    EXPECT_EQ(RouteCalcFieldLeft(kRouteLeftWidthField, "1,5"), "    30.000");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "左横断切り出し幅には数値を入力してください。");
    // These are the last accepted values. The interval's last accepted entry was " 12.5 ", because
    // both "-5" and "abc" were refused.
    EXPECT_EQ(g_stationInterval, 12.5);
    EXPECT_EQ(g_rightCutWidth, 7.25);
    EXPECT_EQ(g_bpAddedDistance, -120.5);
    EXPECT_EQ(g_firstStationNumber, -3);
    EXPECT_EQ(g_routeTolerance, 0.0001);
}

// Values typed with more decimals than their field shows, left and then taken again as
// the field shows them (as the start takes every field): each keeps the value typed. The
// interval typed 12.3456 showed 12.346 and was computed at that; a tolerance of 0.012345
// became 0.0123.
TEST_F(RouteCalcDialog, ValuesTypedWithMoreDecimalsAreComputedAsTyped) {
    struct Case {
        int id;
        const char* typed;
        double value;
    };
    const Case cases[] = {
        {kRouteIntervalField, "12.3456", 12.3456},      {kRouteIntervalField, "0.0004", 0.0004},
        {kRouteLeftWidthField, "7.12345678", 7.12345678}, {kRouteRightWidthField, "1e-9", 1e-9},
        {kRouteBpAddedField, "999999.999999", 999999.999999}, {kRouteBpAddedField, "-0.000001", -0.000001},
        {kRouteBpBackField, "10.1234567", 10.1234567},   {kRouteEpForwardField, "20.0000004", 20.0000004},
        {kRouteToleranceField, "0.012345", 0.012345},    {kRouteIntervalField, "20", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string shown = RouteCalcFieldLeft(c.id, c.typed);
        // Feeding the shown, rounded text back must not overwrite the stored value. After
        // "12.3456" the field shows "    12.346", and taking that text again still leaves 12.3456.
        EXPECT_EQ(RouteCalcFieldLeft(c.id, shown), shown);
        // The tolerance field is the fallthrough for any id not listed here.
        const double taken = c.id == kRouteIntervalField     ? g_stationInterval
                             : c.id == kRouteLeftWidthField  ? g_leftCutWidth
                             : c.id == kRouteRightWidthField ? g_rightCutWidth
                             : c.id == kRouteBpAddedField    ? g_bpAddedDistance
                             : c.id == kRouteBpBackField     ? g_bpBackDistance
                             : c.id == kRouteEpForwardField  ? g_epForwardDistance
                                                             : g_routeTolerance;
        EXPECT_EQ(taken, c.value);
    }
    EXPECT_EQ(RouteCalcFieldLeft(kRouteIntervalField, "20"), "    20.000");
    // "-0" is shown without its sign, and no case in this test is refused.
    EXPECT_EQ(RouteCalcFieldLeft(kRouteBpAddedField, "-0"), "     0.00000");
    EXPECT_TRUE(RecordedMessages().empty());
}

// The lower limits at the edges: a value on the limit is taken, one a hair beneath it
// is told by the field's name and changes nothing.
TEST_F(RouteCalcDialog, NumbersBelowTheLimitAreToldByName) {
    struct Case {
        int id;
        const char* typed;
        const char* told;  // "" taken
    };
    const char* const interval = "縦断測点の間隔には0以上の数値を入力してください。";
    const char* const left = "左横断切り出し幅には0以上の数値を入力してください。";
    const char* const right = "右横断切り出し幅には0以上の数値を入力してください。";
    const char* const tolerance = "許容誤差には0.0001以上の数値を入力してください。";
    // The limits are inclusive. "-0" counts as 0 for the interval, and 0.0001 is taken for the
    // tolerance. BP added has no lower limit, so -1e-15 is taken.
    const Case cases[] = {
        {kRouteIntervalField, "-1e-15", interval},  {kRouteIntervalField, "-0", ""},
        {kRouteLeftWidthField, "-0.001", left},     {kRouteLeftWidthField, "0", ""},
        {kRouteRightWidthField, "-1e-9", right},    {kRouteRightWidthField, "1e-15", ""},
        {kRouteBpBackField, "-1000000", "ＢＰ－測点距離には0以上の数値を入力してください。"},
        {kRouteEpForwardField, "-0.000001", "ＥＰ＋測点距離には0以上の数値を入力してください。"},
        {kRouteToleranceField, "0.0001", ""},       {kRouteToleranceField, "0.0000999999999", tolerance},
        {kRouteToleranceField, "0", tolerance},     {kRouteToleranceField, "-1", tolerance},
        {kRouteToleranceField, "0.00010000001", ""}, {kRouteBpAddedField, "-1e-15", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from the defaults with no messages, so "before" is the default text.
        ResetRouteTestState();
        const std::string before = RouteCalcFieldText(c.id);
        const std::string shown = RouteCalcFieldLeft(c.id, c.typed);
        if (*c.told == '\0') {
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            // A refused entry leaves the shown text unchanged.
            EXPECT_EQ(shown, before);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, c.told);
        }
    }
}

// The first station number at the edges: a whole number in -999 .. 9999 however written
// is taken; a fraction, however near a whole one, is told and changes nothing.
TEST_F(RouteCalcDialog, FirstNumberTakesWholeNumbersOnly) {
    struct Case {
        const char* typed;
        int32_t first;  // kept: 5
        const char* told;
    };
    const char* const fraction = "Ｎｏ測点開始番号には整数を入力してください。";
    const char* const range = "Ｎｏ測点開始番号は-999から9999までです";
    const char* const noNumber = "Ｎｏ測点開始番号には数値を入力してください。";
    // The checks run in this order: parse, then whole number, then range. So "9999.0000000001" is
    // told as a fraction, not as out of range, while "1e308" is whole and falls outside the range.
    // "1e-400", hex, "nan", "inf" and a lone space are all told as no number.
    const Case cases[] = {
        {"2.7", 5, fraction},          {"2.0", 2, ""},                 {"-0", 0, ""},
        {"1e3", 1000, ""},             {"9999.0000000001", 5, fraction}, {"9998.9999999999", 5, fraction},
        {"-999.0000000001", 5, fraction}, {"-998.9999999", 5, fraction}, {"0.5", 5, fraction},
        {"-0.5", 5, fraction},         {"1e-300", 5, fraction},        {"9999", 9999, ""},
        {"-999", -999, ""},            {"10000", 5, range},            {"-1000", 5, range},
        {"1e308", 5, range},           {"1e-400", 5, noNumber},        {"0x10", 5, noNumber},
        {"1,5", 5, noNumber},          {"\xef\xbc\x91\xef\xbc\x92", 5, noNumber},
        {"nan", 5, noNumber},          {"inf", 5, noNumber},           {" ", 5, noNumber},
    };
    for (const Case& c : cases) {
        // The loop has no fixture reset, so each case restores 5 and clears the messages itself.
        g_firstStationNumber = 5;
        ClearRecordedMessages();
        RouteCalcFieldLeft(kRouteFirstNumberField, c.typed);
        EXPECT_EQ(g_firstStationNumber, c.first) << c.typed;
        const std::string told = RecordedMessages().empty() ? "" : RecordedMessages()[0].text;
        EXPECT_EQ(told, c.told) << c.typed;
        // One typing never records more than one message.
        EXPECT_LE(RecordedMessages().size(), 1u) << c.typed;
    }
}

TEST_F(RouteCalcDialog, ChoicesFollowTheControls) {
    // Stored value 2 selects the added-naming radio, and 0 selects the BTC clothoid radio.
    g_stationNaming = 2;
    g_clothoidNaming = 0;
    g_outputSingleCurveSp = 7;  // anything but 1 shows unchecked and becomes 0
    g_makeAuxStations = 1;
    RouteCalcDialogValues values = OpenRouteCalcDialog();
    EXPECT_EQ(values.stationNamingRadio, kRouteNamingAdded);
    EXPECT_EQ(values.clothoidNamingRadio, kRouteClothoidBtc);
    EXPECT_FALSE(values.singleCurveSp);
    EXPECT_EQ(g_outputSingleCurveSp, 0);
    EXPECT_TRUE(values.auxStations);

    // Each control writes its global at once and updates the values struct. Sta becomes 1, Ka
    // becomes 1, the toggle turns 0 into 1, and unchecking the aux stations gives 0.
    SelectRouteCalcRadio(kRouteNamingSta, values);
    SelectRouteCalcRadio(kRouteClothoidKa, values);
    ToggleRouteSingleCurveSp(values);
    SetRouteAuxStations(false, values);
    EXPECT_EQ(g_stationNaming, 1);
    EXPECT_EQ(g_clothoidNaming, 1);
    EXPECT_EQ(g_outputSingleCurveSp, 1);
    EXPECT_EQ(g_makeAuxStations, 0);
    EXPECT_EQ(values.stationNamingRadio, kRouteNamingSta);
}

TEST_F(RouteCalcDialog, StartComputesAndRedrawsEverything) {
    // IP points are indexed from 1. With the default interval of 20 and EP at x 50, the count of 4
    // matches the BP, NO1, NO2, EP of the comment.
    g_ipPointCount = 2;
    std::strcpy(g_ipPoints[1].name, "BP");
    std::strcpy(g_ipPoints[2].name, "EP");
    g_ipPoints[2].x = 50;
    // Zeroing the mask first shows that the start set every bit (-1).
    g_redrawMask = 0;
    StartRouteCalc();
    EXPECT_EQ(g_stationCount, 4);  // BP, NO1, NO2, EP
    EXPECT_EQ(g_redrawMask, -1);

    // The interval 0 that the field takes is refused by the computation.
    RouteCalcFieldLeft(kRouteIntervalField, "0");
    // The mask still holds -1 from the first start, so this check shows only that a refused start
    // leaves it at -1.
    StartRouteCalc();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "縦断測点間隔が入力されていません。");
    EXPECT_EQ(g_redrawMask, -1);
}
