#include "analysis/water_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iomanip>
#include <random>
#include <string>
#include <vector>

#include "../support/decimal_steps.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "view/color_band_command.h"
#include "view/color_band_file.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"

namespace {
// A survey of points 10 m apart at these heights, the colour bands as a new document has them.
void LoadHeights(std::initializer_list<double> heights) {
    InitDataModel();
    g_pointCapacity = 100;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    for (double z : heights) {
        RandomPoint p{};
        p.x = 10.0 * g_pointCount;
        p.z = z;
        WritePoints()[++g_pointCount] = p;
    }
    SetPointEndMarker();
    g_colorBandParams = DefaultColorBandParams();
}

class WaterLevel : public ::testing::Test {
protected:
    void SetUp() override {
        LoadHeights({30.0, 12.7, 58.2, 41.0});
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

// The range offered on opening is the ground's, in whole metres at or below each end, for
// ground under zero as well: a start above the lowest ground would open with part of it
// already under water. A zero shows 0.000 in the fields and the window's texts, not -0.000.
TEST_F(WaterLevel, OpeningOffersWholeMetresAtOrBelowTheGroundEitherSideOfZero) {
    const struct {
        double low, high;
        const char *start, *end;
    } cases[] = {{-0.5, 0.4, "-1.000", "0.000"},
                 {-0.999, 35.2, "-1.000", "35.000"},
                 {-3.7, 5.7, "-4.000", "5.000"},
                 {-35.2, -0.3, "-36.000", "-1.000"},
                 {-2.0, -1.0, "-2.000", "-1.000"},
                 {0.0, 0.25, "0.000", "0.000"},
                 {-1e-9, -1e-12, "-1.000", "-1.000"}};
    auto check = [](double low, double high, const std::string& start, const std::string& end) {
        SCOPED_TRACE(::testing::Message() << std::setprecision(17) << low << " .. " << high);
        LoadHeights({low, high});
        CWaterSM* w = new CWaterSM;
        EXPECT_EQ(w->FieldText(1269), start);
        EXPECT_EQ(w->FieldText(1270), end);
        EXPECT_FALSE(std::signbit(g_colorBandParams.waterStart) && g_colorBandParams.waterStart == 0);
        EXPECT_FALSE(std::signbit(g_colorBandParams.waterEnd) && g_colorBandParams.waterEnd == 0);
        delete w;
    };
    for (const auto& c : cases) check(c.low, c.high, c.start, c.end);
    // Drawn: ground ending on a whole metre or a hair (1e-15..1e-3) either side of one, or
    // anywhere within a metre of zero, either sign; the other end anywhere within 100 m.
    // Witness: the whole metre n with n <= z < n + 1, found by counting up from far below,
    // written as "%.3f" writes it, a zero unsigned.
    auto whole = [](double z) {
        long long n = -1000;
        while (static_cast<double>(n + 1) <= z) ++n;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(n));
        return std::string(text);
    };
    std::mt19937_64 rng(98121);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t cases2 = testsupport::RandomCaseCount(80);
    for (int32_t k = 0; k < cases2; ++k) {
        const double hair = std::pow(10.0, -15 + 12 * unit(rng));
        const double metre = std::floor(-6 + 12 * unit(rng));
        const double sides[] = {metre, metre - hair, metre + hair, unit(rng) - 0.5};
        const double near = sides[k % 4];
        const double other = (unit(rng) - 0.5) * 200;
        const double low = std::min(near, other), high = std::max(near, other);
        check(low, high, whole(low), whole(high));
    }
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

// Levels typed to the millimetre from -9000 m to 9000 m, steps of 1 mm to 5 cm, ranges of
// whole steps either way, and ends a hair (1e-9 m to a quarter step) short of or past one:
// the run shows each step and ends on the end level when the steps divide the range. At
// 8848.021 -> 8848.025 by 0.001 the range held is 3.999999999 steps and the end was never
// shown. Witness: the count in whole millimetres.
TEST_F(WaterLevel, LevelsTypedToTheMillimetreEndOnTheEndLevel) {
    std::mt19937_64 rng(20261215);
    const double hairs[] = {1e-9, 1e-7, 1e-5, 1e-3};
    const int32_t count = testsupport::RandomCaseCount(400);
    for (int32_t trial = 0; trial < count; ++trial) {
        const int64_t from = trial % 4 == 0 ? 8848021 : std::uniform_int_distribution<int64_t>(-9000000, 9000000)(rng);
        const int64_t step = trial % 4 == 0 ? 1 : std::uniform_int_distribution<int64_t>(1, 50)(rng);
        const int64_t steps = trial % 4 == 0 ? 4 : std::uniform_int_distribution<int64_t>(1, 40)(rng);
        const int64_t sense = trial % 8 < 4 ? 1 : -1;
        const int64_t to = from + sense * steps * step;
        // 0 on a whole step; 1 a hair past it; -1 a hair short of it.
        const int32_t beside = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 1 : -1;
        // Never as much as a quarter step: that would be a step of its own.
        const double hair = std::min(hairs[std::uniform_int_distribution<size_t>(0, 3)(rng)], step / 4000.0);
        const std::string start = FormatString("%.3f", from / 1000.0);
        const std::string end = beside == 0 ? FormatString("%.3f", to / 1000.0)
                                            : FormatString("%.17g", to / 1000.0 + sense * beside * hair);
        const std::string stepText = FormatString("%.3f", step / 1000.0);
        SCOPED_TRACE(testing::Message() << trial << ": " << start << " -> " << end << " by " << stepText << " beside " << beside << " hair " << hair);
        const size_t wanted = static_cast<size_t>(beside < 0 ? steps : steps + 1);
        CWaterSM w;
        w.EditLeft(1269, start);
        w.EditLeft(1270, end);
        w.EditLeft(1285, stepText);
        w.startTimer = [](int32_t) {};
        ClearRecordedMessages();
        const std::vector<double> shown = Run(w);
        ASSERT_EQ(shown.size(), wanted);
        if (beside == 0) {
            EXPECT_EQ(FormatString("%.3f", shown.back()), end);
        }
        for (size_t k = 0; k < shown.size(); ++k)
            EXPECT_NEAR(shown[k], (from + sense * static_cast<int64_t>(k) * step) / 1000.0, 1e-9 + hair) << k;
        if (::testing::Test::HasFailure()) break;
    }
}

// A run's levels are the decimals the start and step were typed in: start ± k step as the
// decimal text reads (witness: the level written in whole units of the last decimal and
// read by from_chars), across zero either way, near 1e6 m, with 0 to 4 decimals; a zero
// shows no sign in the banner. 0.3 -> -0.3 by 0.1 gave 0.19999999999999998 and
// -5.551115123125783e-17, shown "-0.000m".
TEST_F(WaterLevel, RunLevelsAreTheTypedDecimals) {
    std::mt19937_64 rng(1215);
    const int32_t count = testsupport::RandomCaseCount(300);
    for (int32_t trial = 0; trial < count; ++trial) {
        const testsupport::DecimalSteps run = testsupport::DrawDecimalSteps(rng, trial);
        SCOPED_TRACE(testing::Message() << trial << ": " << run.Text(run.from) << " -> " << run.Text(run.To())
                                        << " by " << run.Text(run.step));
        CWaterSM w;
        w.EditLeft(1269, run.Text(run.from));
        w.EditLeft(1270, run.Text(run.To()));
        w.EditLeft(1285, run.Text(run.step));
        w.startTimer = [](int32_t) {};
        std::vector<std::string> banners;
        std::vector<double> shown;
        w.repaintView = [&] {
            shown.push_back(g_colorBandParams.waterLevel);
            banners.push_back(w.LevelBanner());
        };
        w.OnStartStop();
        for (int k = 0; k < 100 && w.Running(); ++k) w.OnTimer();
        w.repaintView = nullptr;
        ASSERT_EQ(shown.size(), static_cast<size_t>(run.steps + 1));
        for (size_t k = 0; k < shown.size(); ++k) {
            const int64_t units = run.At(static_cast<int64_t>(k));
            EXPECT_EQ(shown[k], run.Value(units)) << k;
            EXPECT_FALSE(std::signbit(shown[k]) && units == 0) << k;
            EXPECT_EQ(banners[k].find("-0.000"), std::string::npos) << banners[k];
        }
        if (::testing::Test::HasFailure()) break;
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

// The seconds between steps reach the timer as int32 milliseconds: a longer wait is
// told and kept out, every one taken reaches the timer as typed (to the millisecond).
TEST_F(WaterLevel, EveryIntervalTakenReachesTheTimer) {
    struct Case {
        const char* typed;
        double seconds;  // 0: refused, 1 s kept
    };
    const Case cases[] = {
        {"2147483.647", 2147483.647}, {"2147483.6470001", 0}, {"2147484", 0}, {"1e308", 0},
        {"3e6", 0},                   {"2147483", 2147483},   {"0.002", 0.002}, {"1.5", 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CWaterSM w;
        g_colorBandParams.waterInterval = 1;
        ClearRecordedMessages();
        w.EditLeft(1286, c.typed);
        const double kept = c.seconds == 0 ? 1.0 : c.seconds;
        EXPECT_EQ(g_colorBandParams.waterInterval, kept);
        EXPECT_EQ(RecordedMessages().size(), c.seconds == 0 ? 1u : 0u);
        int64_t ms = -1;
        w.startTimer = [&](int32_t m) { ms = m; };
        g_colorBandParams.waterStart = 0, g_colorBandParams.waterEnd = 1, g_colorBandParams.waterStep = 1;
        w.OnStartStop();
        EXPECT_EQ(ms, static_cast<int64_t>(kept * 1000 + 1e-6));
        w.stopTimer = nullptr;
    }
}

// Every level a field takes reaches the settings file's water level (typed, or the end of a
// run) and must be read back from it: one its ten columns cannot hold is refused at once.
// The column is judged by printing the level as the file does, not by the program's check.
TEST_F(WaterLevel, EveryLevelTakenReadsBackFromTheSettingsFile) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "water_level.CDF";
    auto columnHolds = [](double level) {
        char text[400];
        return std::snprintf(text, sizeof text, "%10.3f", level) <= 10;
    };
    struct Typed {
        const char* text;
        double number;
    };
    const Typed typed[] = {
        {"999999.999", 999999.999},   {"999999.9994999", 999999.9994999}, {"999999.9995", 999999.9995},
        {"1000000", 1e6},             {"1e7", 1e7},                       {"1e308", 1e308},
        {"-99999.999", -99999.999},   {"-99999.9994999", -99999.9994999}, {"-99999.9995", -99999.9995},
        {"-100000", -1e5},            {"-1e308", -1e308},                 {"-0", -0.0},
        {"0", 0},                     {"35.45", 35.45},                   {"899999.99", 899999.99},
        {"-89999.99", -89999.99}};
    // The colour-band dialog's 水面, and the water window's 現在水位, 開始水位 and 終了水位.
    const std::vector<std::pair<std::string, int>> fields = {{"水面", 0}, {"現在水位", 1282},
                                                             {"開始水位", 1269}, {"終了水位", 1270}};
    int refusedCases = 0;
    for (const auto& [name, control] : fields) {
        for (const auto& [text, number] : typed) {
            SCOPED_TRACE(name + " <- " + text);
            CWaterSM w;
            ColorBandParams& p = g_colorBandParams;
            p.waterStart = 12, p.waterEnd = 58, p.waterLevel = 35.45;
            const ColorBandParams before = p;
            ClearRecordedMessages();
            if (control == 0)
                EditWaterLevelText(p, text);
            else
                w.EditLeft(control, text);
            const double wanted = control == 1269 ? p.waterStart : control == 1270 ? p.waterEnd : p.waterLevel;
            const double was = control == 1269 ? before.waterStart : control == 1270 ? before.waterEnd : before.waterLevel;
            if (!columnHolds(number)) {
                ++refusedCases;
                EXPECT_EQ(wanted, was);
                const std::string told = RecordedMessages().size() == 1 ? RecordedMessages()[0].text : "";
                EXPECT_EQ(told, name + "の値が範囲外です。");
                continue;
            }
            EXPECT_EQ(wanted, number);
            EXPECT_TRUE(RecordedMessages().empty());
            // A run ends on the level typed for its start or end.
            if (control == 1269 || control == 1270) {
                if (control == 1269) w.OnReverse();
                p.waterStep = std::max(std::fabs(p.waterEnd - p.waterStart), 1.0);
                Run(w);
                EXPECT_EQ(RecordedMessages().size(), 1u);  // the end of the run
            }
            EXPECT_EQ(p.waterLevel, number);
            ClearRecordedMessages();
            ASSERT_NE(WriteColorBandFile(path), 0);
            p.waterLevel = 7;
            ASSERT_EQ(ReadColorBandFile(path, 0), 1);
            EXPECT_TRUE(RecordedMessages().empty());
            EXPECT_NEAR(p.waterLevel, number, 0.0005);
        }
    }
    EXPECT_GE(refusedCases, 4 * 6);
}
}  // namespace

// A field leaving its text again, also when the focus only passed through, reads what it
// shows: that must be the value it holds, or a step of 0.0004 became 0 and the run was
// refused.
TEST_F(WaterLevel, FieldsShowWhatTheyHoldAndPassingThroughKeepsIt) {
    struct Case {
        int control;
        const char* typed;
    };
    const Case cases[] = {{1282, "35.4504"}, {1269, "12.0004"},  {1270, "-0.0004"}, {1285, "0.0004"},
                          {1285, "0.25001"}, {1286, "1.0015"},   {1286, "0.0015"},  {1270, "999999.9994"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " <- " + c.typed);
        CWaterSM w;
        ColorBandParams& p = g_colorBandParams;
        p.waterStart = 12, p.waterEnd = 58, p.waterLevel = 35.45, p.waterStep = 1, p.waterInterval = 1;
        const double typed = std::strtod(c.typed, nullptr);
        ClearRecordedMessages();
        w.EditLeft(c.control, c.typed);
        const std::string shown = w.FieldText(c.control);
        testsupport::ExpectTextShowsValue(shown, typed, 32);
        w.EditLeft(c.control, shown);
        const double held = c.control == 1282   ? p.waterLevel
                            : c.control == 1269 ? p.waterStart
                            : c.control == 1270 ? p.waterEnd
                            : c.control == 1285 ? p.waterStep
                                                : p.waterInterval;
        EXPECT_EQ(held, typed);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}
