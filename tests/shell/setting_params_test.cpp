// The parameter dialog's work: radios into their globals, edits taken or refused, and
// the redraw only where the parameter is on show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "../support/typed_field_check.h"
#include "contour/contour_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/setting_params.h"
#include "view/birds_eye_projection.h"
#include "view/display_flags.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

using namespace setting_dlg;

namespace {
constexpr double kPi = 3.14159265358979323846;

class SettingParams : public ::testing::Test {
protected:
    // Puts every value the edits read or write back to a known start, with all shown flags at 0 so
    // no change repaints unless a test turns a flag on. Tests call SetUp again inside their loops
    // so each case starts from interval 1, index 5 and step 0.2.
    void SetUp() override {
        g_simpleContourInterval = 1.0;
        g_simpleContourIndexInterval = 5.0;
        g_cursorStep = 0.2;
        g_birdsEyeAzimuth = 0;
        g_birdsEyeTilt = -0.2;
        g_birdsEyeOn = 0;
        g_showSimpleContours = 0;
        g_showPointElevations = 0;
        g_showRoute = 0;
        g_showOtherRoutes = 0;
        g_redrawMask = 0;
        repaints = 0;
        // Each repaint request from the code under test is counted here, so tests can tell whether
        // a change redrew the view.
        SetViewRepaintHandler([this] { ++repaints; });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is removed before the fixture goes; the lines
        // after it restore the radio and angle globals the tests change.
        SetViewRepaintHandler(nullptr);
        g_penSize = 1;
        g_elevationDecimals = 2;
        g_overviewExtent = 0;
        g_showRouteCrossSections = 1;
        g_showOtherRouteCrossSections = 1;
        g_rotationAxis = 0;
        g_cursorStep = 0.2;
        g_birdsEyeTilt = -0.2;
        g_birdsEyeAzimuth = 0;
    }
    int repaints = 0;
};
}  // namespace

TEST_F(SettingParams, SimpleIntervalSetsTheIndexStepAtLeastOne) {
    struct Case {
        const char* typed;
        const char* shown;
        double interval, index;
    };
    // An accepted interval sets the index step to five times it, but never below 1: 0.1 gives 0.5,
    // raised to 1.0, and 2 gives 10. A value too small to show in three places, 1e-15, is shown so
    // that it reads back.
    const Case cases[] = {
        {"0.1", "   0.100", 0.1, 1.0},  // 5 x 0.1 is raised to 1
        {"2", "   2.000", 2.0, 10.0},
        // Not above 0: nothing changes, and the box shows the interval kept.
        {"0", "   1.000", 1.0, 5.0},
        {"-0", "   1.000", 1.0, 5.0},
        {"-3", "   1.000", 1.0, 5.0},
        {"-1e-15", "   1.000", 1.0, 5.0},
        {"1e-15", "1e-15", 1e-15, 1.0},
        {"", "", 1.0, 5.0},
        {"abc", "abc", 1.0, 5.0},
        {"inf", "inf", 1.0, 5.0},
        {"nan", "nan", 1.0, 5.0},
    };
    for (const Case& c : cases) {
        // Restores interval 1 and index 5, so a refused case can be told apart from the one before
        // it.
        SetUp();
        EXPECT_EQ(OnSimpleIntervalEdit(c.typed), c.shown) << c.typed;
        EXPECT_EQ(g_simpleContourInterval, c.interval) << c.typed;
        EXPECT_EQ(g_simpleContourIndexInterval, c.index) << c.typed;
    }
}

// The box shows what it holds: its text, read by the C library's parser, is the interval in
// use (1e308 once showed cut to 63 digits, and leaving the box again took 1e62).
TEST_F(SettingParams, SimpleIntervalBoxShowsTheIntervalInUse) {
    struct Case {
        const char* typed;
        double interval;
    };
    const Case cases[] = {{"1e308", 1e308}, {"1e62", 1e62},     {"1e28", 1e28},   {"0.12345", 0.12345},
                          {"0.0004", 0.0004}, {"2.0005", 2.0005}, {"25", 25},       {"0.1", 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetUp();
        const std::string shown = OnSimpleIntervalEdit(c.typed);
        EXPECT_EQ(g_simpleContourInterval, c.interval);
        // The shown text must stand for the stored value, even for 1e308, where a fixed width
        // could not hold all the digits.
        testsupport::ExpectTextShowsValue(shown, c.interval, 32);
        // Feeding the shown text back in is a fixed point: the same text comes out and the value
        // does not move.
        EXPECT_EQ(OnSimpleIntervalEdit(shown), shown);
        EXPECT_EQ(g_simpleContourInterval, c.interval) << shown;
        EXPECT_EQ(SimpleIntervalText(), shown);
    }
}

TEST_F(SettingParams, CursorStepIsClampedToOneToHundredPercent) {
    struct Case {
        const char* typed;
        const char* shown;
        double step;
    };
    // Values above 100 are clamped to 100 (step 1.0), values not above 0 are refused, and the box
    // shows the step right-aligned in three places: 0.2 as " 20", 0.01 as "  1".
    const Case cases[] = {
        {"250", "100", 1.0}, {"0", " 20", 0.2}, {"-5", " 20", 0.2}, {"", "", 0.2}, {"29", " 29", 0.29}, {"57", " 57", 0.57}, {"1", "  1", 0.01},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(OnCursorStepEdit(c.typed), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(g_cursorStep, c.step) << c.typed;
    }
    g_cursorStep = 0.2;
    EXPECT_EQ(CursorStepText(), " 20");
}

// The azimuth box shows 0.0 to 359.9: north and a hair either side of it show 0.0.
TEST_F(SettingParams, AzimuthNearNorthShowsZero) {
    const double hairs[] = {0.0, -0.0, 1e-15, -1e-15, 1e-9, -1e-9, 1e-6, -1e-6};
    for (double turns : {0.0, 1.0, -1.0})
        for (double hair : hairs) {
            // One turn either way plus a hair must still show 0.0: −2π − 1e-6 lies just below 360
            // degrees and must not round to 360.0.
            g_birdsEyeAzimuth = turns * 2 * kPi + hair;
            EXPECT_EQ(AzimuthText(), "0.0") << turns << " " << hair;
        }
    const struct {
        double degrees;
        const char* shown;
    } cases[] = {{-0.04, "0.0"}, {-0.06, "359.9"}, {0.04, "0.0"}, {0.06, "0.1"}, {-90, "270.0"}, {180, "180.0"},
                 {359.9 - 360, "359.9"}, {540, "180.0"}};
    for (const auto& c : cases) {
        g_birdsEyeAzimuth = c.degrees * kPi / 180;
        EXPECT_EQ(AzimuthText(), c.shown) << c.degrees;
    }
}

TEST_F(SettingParams, AnglesInRangeAreTakenOthersRestoreTheBox) {
    // 270 is held as -90 degrees and shown again as 270.0.
    EXPECT_EQ(OnAzimuthEdit("270"), "270");
    EXPECT_NEAR(g_birdsEyeAzimuth, -kPi / 2, 1e-15);
    EXPECT_EQ(AzimuthText(), "270.0");
    EXPECT_EQ(OnAzimuthEdit("180"), "180");
    EXPECT_NEAR(g_birdsEyeAzimuth, kPi, 1e-15);
    // 361, −1 and nan are refused; the box gets the current angle back, formatted as AzimuthText
    // does, and the stored π stays.
    EXPECT_EQ(OnAzimuthEdit("361"), "180.0");
    EXPECT_EQ(OnAzimuthEdit("-1"), "180.0");
    EXPECT_EQ(OnAzimuthEdit("nan"), "180.0");
    EXPECT_NEAR(g_birdsEyeAzimuth, kPi, 1e-15);

    // The tilt takes -90 to 30; 45 is refused and the box shows the current angle.
    EXPECT_EQ(OnTiltEdit("45"), "-11.5");  // -0.2 rad
    EXPECT_EQ(g_birdsEyeTilt, -0.2);
    EXPECT_EQ(OnTiltEdit("-90"), "-90");
    EXPECT_NEAR(g_birdsEyeTilt, -kPi / 2, 1e-15);
    EXPECT_EQ(OnTiltEdit("30"), "30");
    EXPECT_EQ(OnTiltEdit("-90.5"), "30.0");
    EXPECT_EQ(OnTiltEdit("inf"), "30.0");
}

// A box holding a text that is no number ("abc" once turned the view to azimuth 0) is told
// and changes nothing.
TEST_F(SettingParams, TextsThatAreNoNumbersChangeNothing) {
    g_birdsEyeAzimuth = 1;
    g_birdsEyeTilt = -0.2;
    // All five globals are formatted to 17 significant digits, so any change to any of them,
    // however small, yields a different string.
    auto state = [] {
        return FormatString("%.17g %.17g %.17g %.17g %.17g", g_simpleContourInterval, g_simpleContourIndexInterval,
                            g_cursorStep, g_birdsEyeAzimuth, g_birdsEyeTilt);
    };
    const testsupport::TypedField fields[] = {
        {"簡易線間隔", state, [](const std::string& t) { OnSimpleIntervalEdit(t); }, true},
        {"カーソル移動量", state, [](const std::string& t) { OnCursorStepEdit(t); }, true},
        {"回転角", state, [](const std::string& t) { EXPECT_EQ(OnAzimuthEdit(t), AzimuthText()); }, true},
        {"上下角", state, [](const std::string& t) { EXPECT_EQ(OnTiltEdit(t), TiltText()); }, true},
    };
    // Each field is given its name, this state snapshot and a setter that types a text into it;
    // for the angle boxes the setter also checks that the returned text equals the current
    // formatted angle.
    for (const testsupport::TypedField& f : fields) testsupport::ExpectBadFieldsRefused(f);
}

// A long text is read whole: a number written with many places is taken as written, and a
// text that ends in something else is told, however far along it ends (the first 62
// characters were once read alone: "2", 70 blanks and "x" set the interval to 2).
TEST_F(SettingParams, LongTextsAreReadWhole) {
    const std::string blanks(70, ' ');
    const std::string zeros(60, '0');
    struct Case {
        std::string typed;
        bool taken;
        double value;  // the closed form of the text
    };
    // "0." with 60 zeros then "1e60" is 1e-61 × 1e60 = 0.1; "1" with 60 zeros then "e-60" is 1e60
    // × 1e-60 = 1; trailing blanks after a number are allowed, but any other text after them is
    // not.
    const Case cases[] = {
        {"2" + blanks + "x", false, 0},
        {"0." + zeros + "1e60", true, 0.1},
        {"5." + zeros + "0" + blanks, true, 5},
        {"1" + zeros + "e-60", true, 1},
        {"7" + blanks + "7", false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        ClearRecordedMessages();
        OnSimpleIntervalEdit(c.typed);
        EXPECT_EQ(g_simpleContourInterval, c.taken ? c.value : 1.0) << c.typed;
        // A refused text gives exactly one message and a taken one none; the messages are cleared
        // before each edit, so the counts do not add up across edits.
        EXPECT_EQ(RecordedMessages().size(), c.taken ? 0u : 1u) << c.typed;
        ClearRecordedMessages();
        // The minus sign puts each taken value in the tilt's range: −0.1, −5 and −1 degrees. A
        // refused one leaves the −0.2 from SetUp.
        OnTiltEdit("-" + c.typed);
        EXPECT_NEAR(g_birdsEyeTilt, c.taken ? -c.value * kPi / 180 : -0.2, 1e-15) << c.typed;
        EXPECT_EQ(RecordedMessages().size(), c.taken ? 0u : 1u) << c.typed;
        ClearRecordedMessages();
        OnAzimuthEdit(c.typed);
        EXPECT_NEAR(g_birdsEyeAzimuth, c.taken ? c.value * kPi / 180 : 0, 1e-15) << c.typed;
        EXPECT_EQ(RecordedMessages().size(), c.taken ? 0u : 1u) << c.typed;
    }
}

TEST_F(SettingParams, RadiosWriteTheirGlobalsAndShowThem) {
    struct Case {
        int id;
        int32_t* global;
        int32_t value;
    };
    const Case cases[] = {
        {kDecimals0, &g_elevationDecimals, 0},     {kDecimals3, &g_elevationDecimals, 3},
        {kOverviewAll, &g_overviewExtent, 0},      {kOverviewUsed, &g_overviewExtent, 1},
        {kOverviewInside, &g_overviewExtent, 2},   {kRouteSectionsOff, &g_showRouteCrossSections, 0},
        {kRouteSectionsOn, &g_showRouteCrossSections, 1}, {kOtherSectionsOff, &g_showOtherRouteCrossSections, 0},
        {kAxisForeAft, &g_rotationAxis, 1},        {kAxisVertical, &g_rotationAxis, 0},
        {kDot4, &g_penSize, 0},                    {kDot2, &g_penSize, 2},
        {kDot3, &g_penSize, 3},                    {kDot1, &g_penSize, 1},
    };
    for (const Case& c : cases) {
        *c.global = -7;
        OnSettingRadio(c.id);
        EXPECT_EQ(*c.global, c.value) << c.id;
        const auto checked = CheckedSettingRadios();
        EXPECT_NE(std::find(checked.begin(), checked.end(), c.id), checked.end()) << c.id;
    }
    // Values no radio has show the last radio of their group.
    g_elevationDecimals = 7;
    g_overviewExtent = 5;
    g_penSize = 9;
    const auto checked = CheckedSettingRadios();
    // Entries 0, 1 and 5 of the checked list are read for the decimals, overview and pen-size
    // groups; 7, 5 and 9 match no radio.
    EXPECT_EQ(checked[0], kDecimals3);
    EXPECT_EQ(checked[1], kOverviewInside);
    EXPECT_EQ(checked[5], kDot4);
}

TEST_F(SettingParams, RedrawOnlyWhereTheParameterIsShown) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int32_t* shownFlag;  // null: always redrawn
    };
    const Case cases[] = {
        {"decimals", [] { OnSettingRadio(kDecimals1); }, &g_showPointElevations},
        {"route sections", [] { OnSettingRadio(kRouteSectionsOff); }, &g_showRoute},
        {"other sections", [] { OnSettingRadio(kOtherSectionsOff); }, &g_showOtherRoutes},
        {"simple interval", [] { OnSimpleIntervalEdit("3"); }, &g_showSimpleContours},
        {"azimuth", [] { OnAzimuthEdit("10"); }, &g_birdsEyeOn},
        {"tilt", [] { OnTiltEdit("-10"); }, &g_birdsEyeOn},
        {"axis", [] { OnSettingRadio(kAxisForeAft); }, nullptr},
        {"dots", [] { OnSettingRadio(kDot2); }, nullptr},
    };
    for (const Case& c : cases) {
        for (int32_t shown : {0, -1}) {
            // Cases with no shown flag always redraw, so only the −1 pass runs for them.
            if (!c.shownFlag && shown == 0) continue;
            SetUp();
            if (c.shownFlag) *c.shownFlag = shown;
            c.change();
            // With the flag on, exactly one repaint is requested and the redraw mask becomes −1;
            // with it off, neither happens.
            EXPECT_EQ(repaints, shown ? 1 : 0) << c.name;
            EXPECT_EQ(g_redrawMask, shown ? -1 : 0) << c.name;
        }
    }
    // With every shown flag off, changing the overview radio or the cursor step requests no
    // repaint.
    SetUp();
    OnSettingRadio(kOverviewUsed);
    OnCursorStepEdit("30");
    EXPECT_EQ(repaints, 0);
}
