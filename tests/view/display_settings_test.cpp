// The exaggeration bar, the simple-contour interval and the slope-line settings: what
// each field accepts, and how OK and Cancel leave the slope lines.
#include "view/display_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "contour/contour_dialog.h"
#include "model/terrain_data.h"
#include "platform/text_io.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/view_state.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "view/color_band_command.h"

namespace {
// Both SetUp and TearDown reset the data model, because every test below writes the shared globals
// directly and relies on starting from the reset values.
class DisplaySettings : public ::testing::Test {
protected:
    void SetUp() override { InitDataModel(); }
    void TearDown() override { InitDataModel(); }
};

// The cases trace the wheel rule. One notch up from 2.0 gives 2.3, but from 10.0 gives 11.0, so
// the step grows with the value. A notch up at 50 and a notch down at 0.1 leave the value where it
// is.
TEST_F(DisplaySettings, WheelStepGrowsWithTheValueAndStopsAtFifty) {
    struct Case {
        double from;
        int delta;
        double to;
    } cases[] = {
        {1.9, 120, 2.0},  {2.0, 120, 2.3},  {9.5, 120, 10.0}, {10.0, 120, 11.0},
        {2.0, -120, 1.7}, {10.0, -120, 9.0}, {50.0, 120, 50.0}, {0.1, -120, 0.1},
        {4.9, 120, 5.2},
    };
    // Each case starts from its own value, since the wheel works on the global directly.
    for (const Case& c : cases) {
        g_heightScale = c.from;
        WheelHeightScaleBar(c.delta);
        EXPECT_NEAR(g_heightScale, c.to, 1e-9) << c.from << " " << c.delta;
    }
}

// Typed values are clamped to 0.1 through 100: "0.005" and "-3" become 0.1, and "150" becomes 100.
TEST_F(DisplaySettings, TypedExaggerationIsHeldToItsRange) {
    HeightScaleBarState bar;
    // Setting lastShown to 1.0 is what makes retyping "1.0" at the end count as the shown value,
    // which asks for no repaint.
    bar.lastShown = 1.0;
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"0.005", 0.1}, {"150", 100}, {"100", 100}, {"2.5", 2.5}, {"-3", 0.1}};
    for (const Case& c : cases) {
        g_heightScale = 1.0;
        EXPECT_TRUE(LeaveHeightScaleField(bar, c.text)) << c.text;
        EXPECT_DOUBLE_EQ(g_heightScale, c.value) << c.text;
    }
    // An empty field keeps the value; retyping the shown value asks for no repaint.
    g_heightScale = 3.0;
    EXPECT_FALSE(LeaveHeightScaleField(bar, ""));
    EXPECT_DOUBLE_EQ(g_heightScale, 3.0);
    EXPECT_FALSE(LeaveHeightScaleField(bar, "1.0"));
}

// The bar's field shows what it holds: a typed 2.25 showed " 2.2", and leaving the field
// again made it 2.2. Witness: the C library's parser reads the shown text back.
TEST_F(DisplaySettings, BarFieldReadsBackATypedExaggeration) {
    HeightScaleBarState bar;
    bar.enabled = true;
    // Returns the text the bar field would hold after leaving. When the refresh brings no new
    // text, the bar is unchanged, so its last shown value is printed with %.17g instead.
    const auto leave = [&bar](const std::string& text) {
        LeaveHeightScaleField(bar, text);
        const HeightScaleBarRefresh r = UpdateHeightScaleBar(bar, true);
        return r.text.empty() ? FormatString(" %.17g", bar.lastShown) : r.text;
    };
    for (const char* typed : {"2.25", "0.15", "12.345", "99.99", "1.05", "0.1", "7"})
        testsupport::ExpectLeavingAgainKeeps(typed, leave, [] { return g_heightScale; }, 1);
}

// The first refresh in the bird's-eye view shows the bar with " 1.0". A second refresh with the
// same value neither shows it nor gives text. Leaving the view hides the bar but still gives the
// new text. A disabled bar never shows.
TEST_F(DisplaySettings, BarShowsOnlyInTheBirdsEyeViewAndFollowsTheValue) {
    HeightScaleBarState bar;
    bar.enabled = true;
    g_heightScale = 1.0;
    HeightScaleBarRefresh r = UpdateHeightScaleBar(bar, true);
    EXPECT_TRUE(r.show);
    EXPECT_EQ(r.text, " 1.0");
    r = UpdateHeightScaleBar(bar, true);  // shown once; the text unchanged
    EXPECT_FALSE(r.show);
    EXPECT_TRUE(r.text.empty());
    g_heightScale = 12.5;
    r = UpdateHeightScaleBar(bar, false);
    EXPECT_TRUE(r.hide);
    EXPECT_EQ(r.text, " 12.5");
    EXPECT_FALSE(bar.shown);
    bar.enabled = false;
    r = UpdateHeightScaleBar(bar, true);
    EXPECT_FALSE(r.show);
}

// The index interval is set to five intervals, raised to at least 1. For 0.1, five times is 0.5,
// which is raised to 1. For 2, it is 10. A zero interval leaves the index at 5, and a negative one
// is ignored. The field shows three decimals.
TEST_F(DisplaySettings, SimpleContourIntervalField) {
    struct Case {
        double before;
        const char* text;
        double interval;
        double index;
        const char* shown;
    } cases[] = {
        {1.0, "0.1", 0.1, 1.0, "0.100"},     // 5 x 0.1 is raised to 1
        {1.0, "2", 2.0, 10.0, "2.000"},
        {1.0, "0", 0.0, 5.0, "0.000"},       // no simple contours
        {1.0, "-4", 1.0, 5.0, "1.000"},      // ignored
    };
    for (const Case& c : cases) {
        g_simpleContourInterval = c.before;
        g_simpleContourIndexInterval = 5.0;
        EXPECT_EQ(LeaveSimpleContourField(c.text), c.shown) << c.text;
        EXPECT_DOUBLE_EQ(g_simpleContourInterval, c.interval) << c.text;
        EXPECT_DOUBLE_EQ(g_simpleContourIndexInterval, c.index) << c.text;
    }
    // Opening the dialog turns a negative interval into 0 and shows "0.000".
    g_simpleContourInterval = -2;
    EXPECT_EQ(OpenSimpleContourDialog(), "0.000");
    EXPECT_EQ(g_simpleContourInterval, 0);
}

// An interval near the largest double: the index interval stays a number, five steps
// where they round to one (in long double, which holds five of the largest), else the step.
TEST_F(DisplaySettings, SimpleContourIndexIntervalStaysANumber) {
    // "1.7976931348623157e308" times five is past any double, so the index falls back to the step
    // itself. "0.19999" gives 0.99995, which is raised to 1. "0.20001" gives 1.00005, which stays
    // as it is.
    const char* const typed[] = {"1e308", "1.7976931348623157e308", "3.5953862697246315e307",
                                 "3.5953862697246314e307", "3.6e307", "1e300", "0.2", "0.19999", "0.20001"};
    for (const char* text : typed) {
        g_simpleContourInterval = 1.0;
        g_simpleContourIndexInterval = 5.0;
        LeaveSimpleContourField(text);
        const double step = g_simpleContourInterval;
        // Five steps rounded to a double, as the interval is held.
        const double five = static_cast<double>(5.0L * step);
        const double expected = std::isinf(five) ? step : std::max(five, 1.0);
        EXPECT_TRUE(std::isfinite(g_simpleContourIndexInterval)) << text;
        EXPECT_EQ(g_simpleContourIndexInterval, expected) << text;
    }
}

// The field shows what it holds: its text, read by the C library's parser, is the interval
// in use, within the field's 32 characters, so leaving it again (OK does) keeps it.
TEST_F(DisplaySettings, SimpleContourFieldShowsTheIntervalInUse) {
    struct Case {
        const char* typed;
        double interval;
    };
    // The cases run from 1e308 down to 1e-300, and include an 18-digit integer, all of which must
    // fit the field's 32 characters.
    const Case cases[] = {{"1e308", 1e308}, {"1e31", 1e31},       {"1e28", 1e28},       {"123456789012345678", 123456789012345678.0},
                          {"0.12345", 0.12345}, {"0.0004", 0.0004}, {"0.0005", 0.0005}, {"25", 25},
                          {"0.1", 0.1},     {"2.0005", 2.0005},   {"1e-300", 1e-300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_simpleContourInterval = 1.0;
        const std::string shown = LeaveSimpleContourField(c.typed);
        EXPECT_EQ(g_simpleContourInterval, c.interval);
        testsupport::ExpectTextShowsValue(shown, c.interval, 32);
        // Leaving the field with its own shown text must give the same text back and keep the
        // interval bit for bit.
        EXPECT_EQ(LeaveSimpleContourField(shown), shown);
        EXPECT_EQ(g_simpleContourInterval, c.interval) << shown;
        // Reopening the dialog must show the same text as leaving the field did.
        EXPECT_EQ(OpenSimpleContourDialog(), shown);
    }
}

// Gentle slopes are clamped at 0 and steep slopes at 89. Angles are shown with two decimals, or
// more when two would change the value, as with "12.345". The decimals field is clamped to 0
// through 5 and keeps a trailing '%'.
TEST_F(DisplaySettings, SlopeFieldsAreHeldToTheirRanges) {
    struct Case {
        std::string (*leave)(const std::string&);
        const char* text;
        const char* shown;
    } cases[] = {
        {LeaveGentleSlopeField, "12.345", "12.345"}, {LeaveGentleSlopeField, "12.3", "12.30"},
        {LeaveGentleSlopeField, "-0", "0.00"},       {LeaveGentleSlopeField, "-5", "0.00"},
        {LeaveSteepSlopeField, "89", "89.00"},     {LeaveSteepSlopeField, "120", "89.00"},
        {LeaveSlopeDecimalsField, "7", " 5"},       {LeaveSlopeDecimalsField, "5", " 5"},
        {LeaveSlopeDecimalsField, "-1", " 0"},      {LeaveSlopeDecimalsField, "2%", " 2%"},
        {LeaveSlopeDecimalsField, "3", " 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.leave(c.text), c.shown) << c.text;
    // The last case of each field decides these values: gentle "-5" gives 0, steep "120" gives 89,
    // and decimals "3" gives 3.
    EXPECT_DOUBLE_EQ(g_colorBandParams.gentleSlope, 0);
    EXPECT_DOUBLE_EQ(g_colorBandParams.steepSlope, 89);
    EXPECT_EQ(g_colorBandParams.slopeLineSetting, 3);
}

// The slope lines' angles typed with any number of decimals, on and a hair beside whole
// and hundredth degrees: the field shows the angle the lines are drawn by, so that leaving
// it again keeps it (shown with two decimals, 20.125 read "20.13" and became it).
TEST_F(DisplaySettings, SlopeAnglesShowTheAngleTheLinesUse) {
    // A fixed seed makes every run draw the same angles. One case in three is moved a hair beside
    // a whole or hundredth degree, and the cases alternate between the steep and gentle fields.
    std::mt19937_64 rng(202612152);
    const int32_t count = testsupport::RandomCaseCount(200);
    int32_t bad = 0;
    for (int32_t i = 0; i < count; ++i) {
        double typed = testsupport::DrawTypedDecimal(rng, 89, 6);
        if (i % 3 == 0) typed += testsupport::DrawHairOffset(rng);
        // %.17g writes the drawn double so that it reads back exactly, so the typed text is the
        // value itself.
        const std::string text = FormatString("%.17g", typed);
        const bool steep = i % 2 == 1;
        const std::string shown = steep ? LeaveSteepSlopeField(text) : LeaveGentleSlopeField(text);
        const double used = steep ? g_colorBandParams.steepSlope : g_colorBandParams.gentleSlope;
        double angle = 0;
        std::string shownThere;
        const bool edited = EditSlopeAngleText(angle, text, shownThere);
        const std::string again = steep ? LeaveSteepSlopeField(shown) : LeaveGentleSlopeField(shown);
        const double usedAgain = steep ? g_colorBandParams.steepSlope : g_colorBandParams.gentleSlope;
        // A case passes only if all of these hold. Leaving the shown text again keeps both the
        // angle and the text. The dialog's edit accepts the text, and its shown text reads back to
        // its angle, or the angle equals the typed value when nothing is shown. FormatSlopeAngle
        // reads back to the same angle.
        const bool fine = usedAgain == used && again == shown && edited &&
                          (shownThere.empty() ? angle == typed : std::strtod(shownThere.c_str(), nullptr) == angle) &&
                          std::strtod(FormatSlopeAngle(angle).c_str(), nullptr) == angle;
        // Every failure is counted, but only the first five are reported in detail so the output
        // stays short.
        if (!fine && bad++ < 5)
            ADD_FAILURE() << FormatString("typed %s shown \"%s\" (%.17g), left again %.17g; dialog \"%s\" %.17g \"%s\"",
                                          text.c_str(), shown.c_str(), used, usedAgain, shownThere.c_str(), angle,
                                          FormatSlopeAngle(angle).c_str());
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

// A text that holds no number is told and leaves every setting as it was.
TEST_F(DisplaySettings, TypedTextsThatAreNoNumbersChangeNothing) {
    g_heightScale = 3.5;
    g_simpleContourInterval = 2;
    g_colorBandParams.gentleSlope = 12.5;
    g_colorBandParams.steepSlope = 40;
    g_colorBandParams.slopeLineSetting = 2;
    // The six settings are printed with %.17g, so that any change to any of them shows up as a
    // different string.
    auto state = [] {
        return FormatString("%.17g %.17g %.17g %.17g %.17g %d", g_heightScale, g_simpleContourInterval,
                            g_simpleContourIndexInterval, g_colorBandParams.gentleSlope,
                            g_colorBandParams.steepSlope, g_colorBandParams.slopeLineSetting);
    };
    HeightScaleBarState bar;
    // Each leave function also checks that the field shows the preset value again: 2.000, 12.50,
    // 40.00 and " 2".
    const testsupport::TypedField fields[] = {
        {"縦倍率", state, [&bar](const std::string& t) { LeaveHeightScaleField(bar, t); }, true},
        {"簡易線間隔", state, [](const std::string& t) { EXPECT_EQ(LeaveSimpleContourField(t), "2.000"); }},
        {"緩傾斜", state, [](const std::string& t) { EXPECT_EQ(LeaveGentleSlopeField(t), "12.50"); }},
        {"急傾斜", state, [](const std::string& t) { EXPECT_EQ(LeaveSteepSlopeField(t), "40.00"); }},
        {"桁", state, [](const std::string& t) { EXPECT_EQ(LeaveSlopeDecimalsField(t), " 2"); }},
    };
    for (const testsupport::TypedField& f : fields) testsupport::ExpectBadFieldsRefused(f);
}

// Bit 1 is always set on OK. With labels on, degrees add 2, while percent adds 4, plus 8 when the
// decimals text ends in '%'. Without labels, percent adds nothing.
TEST_F(DisplaySettings, OkSetsTheLabelBits) {
    struct Case {
        bool labels, percent;
        const char* decimals;
        int32_t bits;
    } cases[] = {
        {false, false, " 1", 1}, {false, true, "2%", 1}, {true, false, " 1", 1 | 2},
        {true, true, " 1", 1 | 4}, {true, true, "2%", 1 | 4 | 8},
    };
    for (const Case& c : cases) {
        g_showSlopeLines = 0;
        SlopeLineDialogValues v;
        v.labels = c.labels;
        v.percent = c.percent;
        v.decimals = LeaveSlopeDecimalsField(c.decimals);
        AcceptSlopeLineDialog(v);
        EXPECT_EQ(g_showSlopeLines, c.bits) << c.decimals;
    }
    // The last case, "2%", leaves two decimals as the stored setting.
    EXPECT_EQ(g_colorBandParams.slopeLineSetting, 2);  // "2%": two decimals
}

// Bits 1|4|8 open as percent labels, and setting 1 with bit 8 opens as " 1%". Accepting these
// unchanged values gives the same bits, so reopening keeps the settings.
TEST_F(DisplaySettings, OpeningShowsTheSettingsAndReopeningKeepsThem) {
    g_colorBandParams.gentleSlope = 10;
    g_colorBandParams.steepSlope = 30;
    g_colorBandParams.slopeLineSetting = 1;
    g_showSlopeLines = 1 | 4 | 8;
    SlopeLineDialogValues v = OpenSlopeLineDialog();
    EXPECT_TRUE(v.percent);
    EXPECT_TRUE(v.labels);
    EXPECT_EQ(v.gentle, "10.00");
    EXPECT_EQ(v.steep, "30.00");
    EXPECT_EQ(v.decimals, " 1%");
    AcceptSlopeLineDialog(v);
    EXPECT_EQ(g_showSlopeLines, 1 | 4 | 8);
}

// Cancel brings back the angles held at opening, not the ones typed in the dialog. It also clears
// every slope-line bit, even though the lines were on before the dialog opened.
TEST_F(DisplaySettings, CancelTakesTheAnglesBackAndHidesTheLines) {
    g_colorBandParams.gentleSlope = 10;
    g_colorBandParams.steepSlope = 30;
    g_showSlopeLines = 1 | 2;  // on before the dialog
    OpenSlopeLineDialog();
    LeaveGentleSlopeField("45");
    LeaveSteepSlopeField("60");
    CancelSlopeLineDialog();
    EXPECT_DOUBLE_EQ(g_colorBandParams.gentleSlope, 10);
    EXPECT_DOUBLE_EQ(g_colorBandParams.steepSlope, 30);
    EXPECT_EQ(g_showSlopeLines, 0);
}
}  // namespace
