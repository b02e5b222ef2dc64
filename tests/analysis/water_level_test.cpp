#include "analysis/water_level.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/typed_field_check.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"

namespace {
class WaterLevel : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        g_pointCapacity = 100;
        ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
        for (double z : {30.0, 12.7, 58.2, 41.0}) {
            RandomPoint p{};
            p.x = 10.0 * g_pointCount;
            p.z = z;
            WritePoints()[++g_pointCount] = p;
        }
        SetPointEndMarker();
        g_colorBandParams = DefaultColorBandParams();
        g_colorBandOn = 0;
        ClearRecordedMessages();
    }
    void TearDown() override {
        delete g_waterDlg;
        g_colorBandParams = DefaultColorBandParams();
        g_colorBandOn = 0;
        ClearRecordedMessages();
    }

    // Runs the timer until the run ends; the levels the view was repainted with.
    std::vector<double> Run(CWaterSM& w) {
        std::vector<double> shown;
        w.repaintView = [&] { shown.push_back(g_colorBandParams.waterLevel); };
        w.OnStartStop();
        for (int k = 0; k < 100 && w.Running(); ++k) w.OnTimer();
        w.repaintView = nullptr;
        return shown;
    }
};

TEST_F(WaterLevel, OpeningTakesTheRangeOfThePoints) {
    CWaterSM* w = new CWaterSM;
    EXPECT_EQ(g_waterDlg, w);
    const ColorBandParams& p = g_colorBandParams;
    EXPECT_DOUBLE_EQ(p.waterStart, 12.0);
    EXPECT_DOUBLE_EQ(p.waterEnd, 58.0);
    EXPECT_DOUBLE_EQ(p.waterLevel, 35.45);
    EXPECT_EQ(p.waterShown, 1);
    EXPECT_NE(g_colorBandOn, 0);
    EXPECT_DOUBLE_EQ(p.waterStep, 1.0);
    EXPECT_DOUBLE_EQ(p.waterInterval, 1.0);
    EXPECT_EQ(w->FieldText(1282), "35.450");
    EXPECT_EQ(w->LevelBanner(), "    35.450m");
    delete w;
    EXPECT_EQ(g_waterDlg, nullptr);
    EXPECT_EQ(g_colorBandParams.waterShown, 0);  // closing switches the water off
}

TEST_F(WaterLevel, TheRunShowsEveryStepUpToTheEnd) {
    struct Case { double start, end, step; std::vector<double> shown; };
    const Case cases[] = {
        {0, 10, 3, {0, 3, 6, 9}},
        {100, 90, 2, {100, 98, 96, 94, 92, 90}},
        {5, 5, 1, {5}},
        // Steps that divide the range as typed end on the end level, though the sum of the
        // steps lands a hair beside it.
        {0, 0.3, 0.1, {0, 0.1, 0.2, 0.3}},
        {5, 5, 0, {5}},
    };
    for (const Case& c : cases) {
        CWaterSM w;
        g_colorBandParams.waterStart = c.start;
        g_colorBandParams.waterEnd = c.end;
        g_colorBandParams.waterStep = c.step;
        int32_t period = 0;
        w.startTimer = [&](int32_t ms) { period = ms; };
        ClearRecordedMessages();
        EXPECT_EQ(Run(w), c.shown) << c.start << " -> " << c.end;
        EXPECT_EQ(period, 1000);
        EXPECT_FALSE(w.Running());
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages().back().text, "Simulation complete");
        EXPECT_DOUBLE_EQ(g_colorBandParams.waterLevel, c.shown.back());
    }
}

// A step that does not divide the range stops at the last level before the end; one of 0
// or of the sign leading away from the end would never stop: refused, nothing runs.
TEST_F(WaterLevel, StepsThatMissOrCannotReachTheEnd) {
    struct Case {
        double start, end, step;
        size_t shown;  // 0: refused
        double last;
    };
    const Case cases[] = {
        {0, 1, 0.3, 4, 0.9},   {1, 0, 0.3, 4, 0.1},     {0.3, 0, 0.1, 4, 0},     {0, 0.3, 0.1 + 1e-6, 3, 0.2 + 2e-6},
        {0, 1, 0, 0, 0},       {0, 1, -0.1, 0, 0},      {1, 0, -0.1, 0, 0},
        {2, 1, 0, 0, 0},       {0, 1e6, 0.001, 0, 0},   {100, 90, 2.5, 5, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.end << " by " << c.step);
        CWaterSM w;
        g_colorBandParams.waterStart = c.start;
        g_colorBandParams.waterEnd = c.end;
        g_colorBandParams.waterStep = c.step;
        g_colorBandParams.waterLevel = 7;
        bool timer = false;
        w.startTimer = [&](int32_t) { timer = true; };
        ClearRecordedMessages();
        if (c.start == 0 && c.end == 1e6) {
            // A million steps: only the count is looked at.
            EXPECT_EQ(WaterLevelSteps(c.start, c.end, c.step), 1000000000);
            continue;
        }
        const std::vector<double> shown = Run(w);
        EXPECT_FALSE(w.Running());
        ASSERT_EQ(RecordedMessages().size(), 1u);
        if (c.shown == 0) {
            EXPECT_TRUE(shown.empty());
            EXPECT_FALSE(timer);
            EXPECT_EQ(RecordedMessages().back().text, kWaterStepMessage);
            EXPECT_EQ(g_colorBandParams.waterLevel, 7);  // untouched
            continue;
        }
        EXPECT_EQ(RecordedMessages().back().text, "Simulation complete");
        ASSERT_EQ(shown.size(), c.shown);
        EXPECT_NEAR(shown.back(), c.last, 1e-12);
        for (size_t k = 0; k < shown.size(); ++k)
            EXPECT_NEAR(shown[k], c.start + (c.end > c.start ? 1 : -1) * c.step * static_cast<double>(k), 1e-12);
    }
}

// Each field of the window: a text that holds no number is told and changes nothing.
TEST_F(WaterLevel, TextsThatAreNoNumbersChangeNothing) {
    CWaterSM w;
    auto state = [] {
        const ColorBandParams& p = g_colorBandParams;
        return FormatString("%.17g %.17g %.17g %.17g %.17g", p.waterLevel, p.waterStart, p.waterEnd, p.waterStep,
                            p.waterInterval);
    };
    for (int control : {1282, 1269, 1270, 1285, 1286})
        testsupport::ExpectBadFieldsRefused(
            {std::to_string(control), state, [&w, control](const std::string& t) { w.EditLeft(control, t); }, true});
}

TEST_F(WaterLevel, EditsAndChecks) {
    CWaterSM w;
    int repaints = 0;
    w.repaintView = [&] { ++repaints; };
    w.EditLeft(1282, "35.45");  // the same level again: nothing
    EXPECT_EQ(repaints, 0);
    w.EditLeft(1282, "40");
    EXPECT_EQ(repaints, 1);
    EXPECT_DOUBLE_EQ(g_colorBandParams.waterLevel, 40.0);
    w.EditLeft(1269, "");
    EXPECT_DOUBLE_EQ(g_colorBandParams.waterStart, 12.0);
    // The interval is positive only.
    struct Case { const char* typed; double kept; };
    for (const Case c : {Case{"-2", 1.0}, Case{"0.0005", 1.0}, Case{"0.5", 0.5}, Case{"0", 0.5}}) {
        w.EditLeft(1286, c.typed);
        EXPECT_DOUBLE_EQ(g_colorBandParams.waterInterval, c.kept) << c.typed;
    }
    w.OnReverse();
    EXPECT_DOUBLE_EQ(g_colorBandParams.waterStart, 58.0);
    EXPECT_DOUBLE_EQ(g_colorBandParams.waterEnd, 12.0);
    w.SetAboveHoles(true);
    EXPECT_EQ(g_colorBandParams.waterShown, -1);
    w.SetAboveHoles(false);
    EXPECT_EQ(g_colorBandParams.waterShown, 1);
    g_colorBandParams.waterShown = 0;
    w.SetAboveHoles(true);  // cannot stay checked while the water is off
    EXPECT_EQ(g_colorBandParams.waterShown, 0);
}
}  // namespace
