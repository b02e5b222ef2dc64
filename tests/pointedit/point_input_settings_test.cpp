// The point-input panel's elevation field and wheel, its name cut, and how the panel and
// the coordinate-input dialog start.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "dxf/dxf_store.h"
#include "model/terrain_data.h"
#include "pointedit/edit_point.h"
#include "pointedit/dup_point_select.h"
#include "pointedit/point_array.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/point_input_settings.h"
#include "view/view_state.h"

namespace {

class PointInputSettings : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        g_newPointZ = 0;
        g_elevationWheelStep = 1.0;
        g_pointSnapMode = 0;
        g_coordInputSnap = 0;
        g_newPointMethod = 1;
    }
    void TearDown() override {
        g_dxfElementCount = 0;
        ReleaseDataModel();
    }
};

TEST_F(PointInputSettings, WheelStepsAndSnapsToWholeSteps) {
    struct Case { double z; double step; int delta; const char* shown; };
    const Case cases[] = {
        {12.34, 1.0, 120, "13.000"},   // 13.34 snapped down to a multiple of 1
        {12.34, 0.5, 120, "12.840"},   // a fractional step does not snap
        {-3.6, 1.0, -120, "-4.000"},   // -4.6 truncated towards zero
        {7.0, 2.0, 120, "8.000"},      // 9 snapped to 8
        {12.34, 0.0, 120, "12.341"},   // no step: the smallest move, no snapping
        {12.34, -1.0, -120, "12.339"},
    };
    for (const Case& c : cases) {
        g_newPointZ = c.z;
        g_elevationWheelStep = c.step;
        WheelElevation(c.delta);
        EXPECT_EQ(ElevationFieldText(), c.shown) << c.z << " step " << c.step;
    }
}

// A whole step snapping a value between -1 step and 0 to zero shows "0.000", never a
// negative zero's "-0.000" (which new points would then carry): from a hair to nearly a
// step below zero, up and down, steps 1 to 5; the witness is the truncation in long double.
TEST_F(PointInputSettings, WheelSnapToZeroShowsNoMinusSign) {
    for (const double step : {1.0, 2.0, 5.0}) {
        for (const double fraction : {0.5, 1e-3, 1e-9, 1e-15, 0.999}) {
            for (const int delta : {120, -120}) {
                const double start = -fraction * step - (delta > 0 ? step : -step);
                g_elevationWheelStep = step;
                g_newPointZ = start;
                WheelElevation(delta);
                const long double moved = static_cast<long double>(start) + (delta > 0 ? step : -step);
                EXPECT_EQ(static_cast<long double>(g_newPointZ), std::trunc(moved / step) * step)
                    << step << " from " << start;
                EXPECT_EQ(ElevationFieldText(), "0.000") << step << " from " << start;
                EXPECT_FALSE(std::signbit(g_newPointZ)) << step << " from " << start;
            }
        }
    }
}

// The new points' elevation field and the rows of the twin choice (X and Y of four decimals,
// Z of three) on and a hair beside zero and the last decimal's half, as Python reads them:
// none shows zero with a minus sign.
TEST_F(PointInputSettings, ElevationFieldAndTwinRowsShowZeroWithoutASign) {
    testsupport::NearPrintedZero draw(98153);
    const int32_t count = testsupport::RandomCaseCount(60);
    std::string texts;
    std::vector<int32_t> group;
    for (int32_t i = 1; i <= count; ++i) {
        g_newPointZ = draw.Three();
        texts += ElevationFieldText() + "\r\n";
        EnsurePointCapacity(i);
        RandomPoint& p = WritePoints()[i];
        p = RandomPoint{};
        p.x = draw.Four();
        p.y = draw.Four();
        p.z = draw.Three();
        g_pointCount = i;
        SetPointEndMarker();
        group.push_back(i);
    }
    for (const auto& row : DupPointSelectRows(group)) texts += row[1] + "\t" + row[2] + "\t" + row[3] + "\r\n";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nostrel-new-point-z-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    EXPECT_EQ(testsupport::SignedZeroFields({texts}, dir), std::vector<std::string>{});
    std::filesystem::remove_all(dir);
}

TEST_F(PointInputSettings, ElevationFieldTakesNumbersAndSteps) {
    g_newPointZ = 5;
    g_pickedPoint = 3;
    EXPECT_FALSE(ApplyElevationText("s0.5"));
    EXPECT_EQ(g_elevationWheelStep, 0.5);
    EXPECT_EQ(g_newPointZ, 5) << "a step leaves the elevation";
    EXPECT_EQ(g_pickedPoint, 3);
    ApplyElevationText("S-2");
    EXPECT_EQ(g_elevationWheelStep, 0.001);
    ApplyElevationText("s0");
    EXPECT_EQ(g_elevationWheelStep, 0.0);
    ApplyElevationText("sx");
    EXPECT_EQ(g_elevationWheelStep, 0.0) << "a step that is no number keeps the old one";

    for (const char* bad : {"abc", "", "12,5", "1e"}) {
        EXPECT_FALSE(ApplyElevationText(bad)) << bad;
        EXPECT_EQ(g_newPointZ, 5) << bad;
    }
    EXPECT_FALSE(ApplyElevationText(" 5.0004 ")) << "below 0.001 the picks stay";
    EXPECT_EQ(g_pickedPoint, 3);
    EXPECT_TRUE(ApplyElevationText("-12.5"));
    EXPECT_EQ(g_newPointZ, -12.5);
    EXPECT_EQ(g_pickedPoint, 0) << "a new elevation clears the picks";
    EXPECT_EQ(ElevationFieldText(), "-12.500");
}

// The elevation new points take: a text that is no number is told naming the field ("12,5"
// kept the elevation before for every point clicked next, without a word).
TEST_F(PointInputSettings, ElevationTextsThatAreNoNumbersAreTold) {
    g_newPointZ = 5;
    g_elevationWheelStep = 0.5;
    auto state = [] { return FormatString("%.17g %.17g", g_newPointZ, g_elevationWheelStep); };
    testsupport::ExpectBadFieldsRefused({"標高", state, [](const std::string& t) { ApplyElevationText(t); }});
    for (const std::string& bad : testsupport::MoreBadNumberFields()) {
        SCOPED_TRACE(bad);
        ClearRecordedMessages();
        EXPECT_FALSE(ApplyElevationText(bad));
        EXPECT_FALSE(ApplyElevationText("s" + bad));
        EXPECT_EQ(state(), "5 0.5");
        ASSERT_EQ(RecordedMessages().size(), 2u);
        EXPECT_EQ(RecordedMessages()[0].text, "標高には数値を入力してください。");
    }
}

TEST_F(PointInputSettings, NamesAreCutWithoutSplittingACharacter) {
    struct Case { std::string in; std::string kept; };
    const Case cases[] = {
        {"ABCDEFGHIJKL", "ABCDEFGHIJK"},
        {"ABCDEFGHIJ\x88\x9f", "ABCDEFGHIJ"},            // lead byte at byte 11
        {"A\x88\x9f\x88\x9f\x88\x9f\x88\x9f\x88\x9f", "A\x88\x9f\x88\x9f\x88\x9f\x88\x9f\x88\x9f"},
        // A trail byte in the lead-byte range at byte 11 is no lead byte.
        {"\x88\x9f\x88\x9f\x88\x9f\x88\x9f\x88\x9fZ", "\x88\x9f\x88\x9f\x88\x9f\x88\x9f\x88\x9fZ"},
        {"#ff0000", "#ff0000"},
    };
    for (const Case& c : cases) {
        SetNewPointNameText(c.in);
        EXPECT_EQ(g_newPointName, c.kept) << c.in;
    }
}

TEST_F(PointInputSettings, MethodsAndStartStates) {
    g_pickedPoint = 4;
    SelectNewPointMethod(0);
    EXPECT_EQ(g_pickedPoint, 4);
    EXPECT_TRUE(StartPointInputPanel().elevationEnabled);
    SelectNewPointMethod(2);
    EXPECT_EQ(g_pickedPoint, 0);
    EXPECT_FALSE(StartPointInputPanel().elevationEnabled);

    g_pointSnapMode = -1;
    EXPECT_FALSE(StartPointInputPanel().snapEnabled);
    EXPECT_EQ(g_pointSnapMode, 0);
    g_pointSnapMode = 2;
    EXPECT_TRUE(StartPointInputPanel().snapEnabled);
    EXPECT_EQ(g_pointSnapMode, 2);
}

TEST_F(PointInputSettings, CoordInputFallsBackToWhatIsOffered) {
    struct Case { int32_t dxf; int32_t points; int32_t stored; int32_t want; };
    const Case cases[] = {
        {0, 5, 2, 0}, {0, 5, 1, 0}, {0, 5, 4, 0}, {0, 5, 3, 3},
        {7, 0, 3, 0}, {7, 0, 4, 4}, {7, 5, 2, 2}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        g_dxfElementCount = c.dxf;
        g_pointCount = c.points;
        g_coordInputSnap = c.stored;
        const CoordInputStart s = StartCoordInputDialog();
        EXPECT_EQ(s.dxfEnabled, c.dxf > 0);
        EXPECT_EQ(s.randomEnabled, c.points > 0);
        EXPECT_EQ(g_coordInputSnap, c.want) << c.dxf << " " << c.points << " " << c.stored;
    }
    g_pointCount = 0;
}

}  // namespace
