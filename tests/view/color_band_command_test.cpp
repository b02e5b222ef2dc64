// The work behind the colour-band dialogs: texts of the edits and labels, the mode
// switch, opening with the data's range, OK and Cancel, the three-colour picker, the
// 段彩表示 command and point colours without a TIN.
#include "view/color_band_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/command_output.h"
#include "model/document_services.h"
#include "model/rnd_file.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/tool_windows.h"
#include "view/band_texture.h"
#include "view/color_band_edit.h"
#include "view/color_band_file.h"
#include "view/display_flags.h"
#include "view/view_helpers.h"
#include "view_fixture.h"

namespace {

class ColorBandCommand : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        g_colorBandOn = 0;
        g_showPoints = 1;
        g_gcolSetColours[0] = 0x000000;
        g_gcolSetColours[1] = 0x808080;
        g_gcolSetColours[2] = 0xFFFFFF;
        SetViewRepaintHandler([this] { ++m_repaints; });
    }
    void TearDown() override {
        SetColorBandDialogFactories(nullptr, nullptr);
        ViewTest::TearDown();
    }
    int m_repaints = 0;
};

// Stripe k as the palette holds it (column 0: unshaded).
uint32_t StripeTexel(int k) { return g_bandTexture[(12 * k + 6) * kBandTextureSide] & 0xFFFFFF; }

TEST_F(ColorBandCommand, TextsOfEditsAndLabels) {
    ColorBandParams p = DefaultColorBandParams();
    p.dataHighest = 140.5;
    p.dataLowest = 60.25;
    p.centre = 100;
    EditBandStep(p, 2);
    ColorBandTexts t = FormatColorBandTexts(p);
    EXPECT_EQ(t.centre, " 100.000");
    EXPECT_EQ(t.highest, " 120.000");
    EXPECT_EQ(t.lowest, " 80.000");
    EXPECT_EQ(t.step, " 2.000");
    EXPECT_EQ(t.dataHighest, "最高 140.500");
    EXPECT_EQ(t.dataLowest, "最低 60.250");
    EXPECT_EQ(t.labels[0], "82.000");
    EXPECT_EQ(t.labels[9], "100.000");
    EXPECT_EQ(t.labels[18], "118.000");

    // Inclined: no centre, the limits as offsets, labels relative to the centre; the
    // boundary at the centre is not shown as "-0.000".
    p.refInclined = 1;
    EditBandHighest(p, 5);
    t = FormatColorBandTexts(p);
    EXPECT_EQ(t.centre, "");
    EXPECT_EQ(t.highest, " 5.000");
    EXPECT_EQ(t.lowest, " -20.000");
    EXPECT_EQ(t.step, "");  // the step is 0 after a limit was typed
    EXPECT_EQ(t.labels[9], "0.000");
    EXPECT_EQ(t.labels[0], "-18.000");
}

TEST_F(ColorBandCommand, EditTextsIgnoreBadInput) {
    ColorBandParams p = DefaultColorBandParams();
    p.centre = 100;
    EditBandStep(p, 2);
    const ColorBandParams before = p;
    for (const char* text : {"", "  ", "abc", "12x", "nan"}) {
        SCOPED_TRACE(text);
        for (BandLimitEdit e : {BandLimitEdit::Centre, BandLimitEdit::Highest, BandLimitEdit::Lowest,
                                BandLimitEdit::Step})
            EXPECT_FALSE(EditBandLimitText(p, e, text));
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
    EXPECT_TRUE(EditBandLimitText(p, BandLimitEdit::Highest, " 130 "));
    EXPECT_DOUBLE_EQ(p.highest, 130);
    EXPECT_DOUBLE_EQ(p.step, 0);
    EXPECT_DOUBLE_EQ(p.lowest, 80);
}

// A typed value that would put a limit or a band width beyond the range of double is
// refused with a message: the record, the labels and the settings file written from it
// keep the values before; a value a hair inside is taken.
TEST_F(ColorBandCommand, LimitsTheSettingsFileCannotHoldAreRefused) {
    struct Case {
        double centre, step;
        int32_t inclined;
        BandLimitEdit which;
        const char* text;
        const char* name;  // in the message; null: taken
    } cases[] = {
        {100, 2, 0, BandLimitEdit::Step, "1e308", "ステップ"},
        {100, 2, 0, BandLimitEdit::Step, "1.8e307", "ステップ"},  // 10 steps just beyond
        {0, 1e307, 0, BandLimitEdit::Centre, "1.7e308", "中心標高"},
        {-1e308, 0, 0, BandLimitEdit::Highest, "1.7e308", "最大標高"},  // width beyond
        {1e308, 0, 1, BandLimitEdit::Highest, "1e308", "最大標高"},     // relative to the centre
        {1e308, 0, 1, BandLimitEdit::Lowest, "-1e308", nullptr},        // only the edited limit is judged
        {0, 0, 0, BandLimitEdit::Lowest, "-1.7e308", "最低標高"},
        {1e308, 0, 0, BandLimitEdit::Lowest, "-1e308", "最低標高"},
        // The settings file's column (-99999.999 .. 999999.999): what it cannot hold would be
        // refused when the file is read again.
        {100, 2, 0, BandLimitEdit::Step, "10009.9999", nullptr},  // lowest -99999.999
        {100, 2, 0, BandLimitEdit::Step, "10010", "ステップ"},      // lowest -100000.000
        {100, 0, 0, BandLimitEdit::Highest, "999999.999", nullptr},
        {100, 0, 0, BandLimitEdit::Highest, "1000000", "最大標高"},
        {100, 0, 1, BandLimitEdit::Highest, "999899.999", nullptr},  // 999999.999 from the centre
        {100, 0, 1, BandLimitEdit::Highest, "999900", "最大標高"},
        {100, 0, 0, BandLimitEdit::Centre, "-99999.999", nullptr},
        {100, 0, 0, BandLimitEdit::Centre, "-100000", "中心標高"},
    };
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "limits_refused.CDF";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into " + (c.name ? c.name : "(taken)"));
        ColorBandParams& p = g_colorBandParams;
        p = DefaultColorBandParams();
        p.refInclined = c.inclined;
        p.centre = c.centre;
        p.step = c.step;
        p.highest = c.step > 0 ? c.centre + 10 * c.step : c.centre + 5;
        p.lowest = c.step > 0 ? c.centre - 10 * c.step : c.centre - 5;
        const ColorBandParams before = p;
        const ColorBandTexts shownBefore = FormatColorBandTexts(p);
        ClearRecordedMessages();
        const bool taken = EditBandLimitText(p, c.which, c.text);
        for (int k = 1; k <= 19; ++k) EXPECT_TRUE(std::isfinite(BandLabelValue(p, k))) << k;
        if (!c.name) {
            EXPECT_TRUE(taken);
            EXPECT_TRUE(RecordedMessages().empty());
            // A limit taken near the column's ends comes back from the file.
            if (std::fabs(c.centre) < 1e6) {
                const ColorBandParams taken = p;
                ASSERT_NE(WriteColorBandFile(file), 0);
                p = DefaultColorBandParams();
                ASSERT_EQ(ReadColorBandFile(file, 0), 1);
                EXPECT_TRUE(RecordedMessages().empty());
                EXPECT_NEAR(p.centre, taken.centre, 0.0005);
                EXPECT_NEAR(p.highest, taken.highest, 0.0005);
                EXPECT_NEAR(p.lowest, taken.lowest, 0.0005);
                EXPECT_NEAR(p.step, taken.step, 0.0005);
            }
            continue;
        }
        EXPECT_FALSE(taken);
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, std::string(c.name) + "の値が大きすぎて段彩の範囲を計算できません。");
        const ColorBandTexts shown = FormatColorBandTexts(p);
        for (int k = 0; k < 19; ++k) EXPECT_EQ(shown.labels[k], shownBefore.labels[k]);

        // The file holds the limits as they were, line by line as printed.
        ASSERT_NE(WriteColorBandFile(file), 0);
        std::ifstream in(file, std::ios::binary);
        std::string line, lines;
        while (std::getline(in, line)) lines += line + "\n";
        for (const auto& [key, value] : {std::pair{"d006,", before.centre}, std::pair{"d007,", before.highest},
                                         std::pair{"d008,", before.lowest}, std::pair{"d009,", before.step}}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%s%10.3f\r\n", key, value);
            EXPECT_NE(lines.find(expected), std::string::npos) << expected;
        }
        EXPECT_EQ(lines.find("inf"), std::string::npos);
        EXPECT_EQ(lines.find("nan"), std::string::npos);
    }
    g_colorBandParams = DefaultColorBandParams();
}

TEST_F(ColorBandCommand, PlaneFields) {
    struct Case {
        PlaneField field;
        const char* text;
        double direction, inclination;
        const char* shownDirection;
        const char* shownPercent;
    };
    const Case cases[] = {
        {PlaneField::Direction, "-90", 270, 0, " 270.000", " 0.000"},
        {PlaneField::Direction, "450", 90, 0, " 90.000", " 0.000"},
        {PlaneField::Inclination, "45", 0, 45, " 0.000", " 100.000"},
        {PlaneField::Percent, "10", 0, 5.710593137499643, " 0.000", " 10.000"},
        {PlaneField::Inclination, "90", 0, 89.9, " 0.000", " 57295.721"},  // not infinite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ColorBandParams p = DefaultColorBandParams();
        ASSERT_TRUE(EditPlaneFieldText(p, c.field, c.text));
        EXPECT_NEAR(p.refDirection, c.direction, 1e-9);
        EXPECT_NEAR(p.refInclination, c.inclination, 1e-9);
        const PlaneTexts t = FormatPlaneTexts(p);
        EXPECT_EQ(t.direction, c.shownDirection);
        EXPECT_EQ(t.percent, c.shownPercent);
    }
    ColorBandParams p = DefaultColorBandParams();
    EXPECT_FALSE(EditPlaneFieldText(p, PlaneField::X, ""));
    EXPECT_TRUE(EditPlaneFieldText(p, PlaneField::X, "1234.5"));
    EXPECT_EQ(FormatPlaneTexts(p).x, " 1234.500");
}

// The plane's direction on and a hair (1e-15 to 1e-3 degrees) beside north, east, south and
// west, typed, aimed (which leaves it in -180..180) or dragged: shown within 0.000 .. 359.999,
// never "360.000" nor negative, and within half a thousandth of the direction round the
// circle (the closed form: the typed angle less whole turns, in long double).
TEST_F(ColorBandCommand, PlaneDirectionShownWithinOneTurn) {
    std::vector<double> directions;
    for (const double at : {-360.0, -270.0, -180.0, -90.0, 0.0, 90.0, 180.0, 270.0, 360.0, 720.0})
        for (const double hair : {0.0, 1e-15, 1e-13, 1e-9, 1e-6, 4e-4, 5e-4, 6e-4, 1e-3})
            for (const double side : {-1.0, 1.0}) directions.push_back(at + side * hair);
    int32_t bad = 0;
    for (const double d : directions) {
        ColorBandParams p = DefaultColorBandParams();
        p.refDirection = d;  // as aiming at a target or dragging stores it
        const std::string shown = FormatPlaneTexts(p).direction;
        const long double read = std::strtold(shown.c_str(), nullptr);
        long double off = fmodl(read - static_cast<long double>(d), 360);
        if (off > 180) off -= 360;
        if (off < -180) off += 360;
        const bool fine = read >= 0 && read < 360 && shown.find('-') == std::string::npos && fabsl(off) <= 0.0005L + 1e-12L;
        if (!fine && bad++ < 6) ADD_FAILURE() << FormatString("direction %.17g shown \"%s\"", d, shown.c_str());
    }
    EXPECT_EQ(bad, 0) << "of " << directions.size();
}

TEST_F(ColorBandCommand, SlopeEntriesShownAgainWhenLimited) {
    ColorBandParams p = DefaultColorBandParams();
    std::string shown;
    EXPECT_TRUE(EditMaxSlopeText(p, "500", shown));
    EXPECT_DOUBLE_EQ(p.maxSlope, 200);
    EXPECT_EQ(shown, " 200.0");
    EXPECT_TRUE(EditMaxSlopeText(p, "0", shown));
    EXPECT_DOUBLE_EQ(p.maxSlope, 0.001);
    EXPECT_EQ(shown, " 0.001");  // the smallest maximum as it is used, not "0.0"
    EXPECT_TRUE(EditMaxSlopeText(p, "30", shown));
    EXPECT_EQ(shown, "");  // typed as it stays
    EXPECT_FALSE(EditMaxSlopeText(p, "x", shown));
    EXPECT_DOUBLE_EQ(p.maxSlope, 30);

    double angle = 20;
    EXPECT_TRUE(EditSlopeAngleText(angle, "95", shown));
    EXPECT_DOUBLE_EQ(angle, 89);
    EXPECT_EQ(shown, "89.00");
    EXPECT_TRUE(EditSlopeAngleText(angle, "-3", shown));
    EXPECT_EQ(shown, "0.00");
    EXPECT_FALSE(EditSlopeAngleText(angle, "", shown));
    EXPECT_DOUBLE_EQ(angle, 0);
}

TEST_F(ColorBandCommand, ModeSetsShadingAndTitle) {
    struct Case {
        int32_t mode;
        int32_t shading;
        const char* title;
    };
    const Case cases[] = {{0, 1, "縞段彩色"}, {1, 1, "グラデーション"}, {2, 1, "鳥瞰図配色"}, {3, 0, "傾斜段彩"}};
    for (const Case& c : cases) {
        ColorBandParams p = DefaultColorBandParams();
        p.shading = 1 - c.shading;
        SelectColorBandMode(p, c.mode);
        EXPECT_EQ(p.mode, c.mode);
        EXPECT_EQ(p.shading, c.shading);
        EXPECT_STREQ(ColorBandGroupTitle(c.mode), c.title);
    }
    ColorBandParams p = DefaultColorBandParams();
    SelectColorBandMode(p, 7);
    EXPECT_EQ(p.mode, 0);
}

TEST_F(ColorBandCommand, OpeningTakesTheDataRange) {
    AddPoint(0, 0, 50);
    AddPoint(10, 0, 70);
    AddPoint(0, 10, 60);
    g_birdsEyeOn = 1;

    // A record without a range gets the data's, shading on, and the backup agrees.
    g_colorBandParams.shading = 0;
    OpenColorBandDialogState();
    EXPECT_DOUBLE_EQ(g_colorBandParams.highest, 70);
    EXPECT_DOUBLE_EQ(g_colorBandParams.lowest, 50);
    EXPECT_DOUBLE_EQ(g_colorBandParams.centre, 60);
    EXPECT_EQ(g_colorBandParams.shading, 1);
    EXPECT_EQ(std::memcmp(&g_colorBandParams, &g_colorBandParamsCopy, sizeof g_colorBandParams), 0);
    EXPECT_EQ(g_birdsEyeOn, 1);

    // The user's own range stays while the data are the same ...
    EditBandStep(g_colorBandParams, 1);
    OpenColorBandDialogState();
    EXPECT_DOUBLE_EQ(g_colorBandParams.highest, 70);
    EXPECT_DOUBLE_EQ(g_colorBandParams.lowest, 50);
    EXPECT_DOUBLE_EQ(g_colorBandParams.step, 1);
    // ... and follows the data when they changed.
    AddPoint(5, 5, 90);
    OpenColorBandDialogState();
    EXPECT_DOUBLE_EQ(g_colorBandParams.highest, 90);
    EXPECT_DOUBLE_EQ(g_colorBandParams.lowest, 50);
    EXPECT_DOUBLE_EQ(g_colorBandParams.centre, 70);
}

TEST_F(ColorBandCommand, OkAndCancel) {
    AddPoint(0, 0, 50);
    AddPoint(10, 0, 70);
    AddPoint(0, 10, 60);
    OpenColorBandDialogState();
    const ColorBandParams opened = g_colorBandParams;

    // Every field changed while the dialog is open.
    ColorBandParams& p = g_colorBandParams;
    std::memset(&p, 0x5A, sizeof p);
    p.waterLevel = 12.5;
    p.textColourChange = 1;
    p.shading = 0;
    p.waterShown = -1;
    p.waterTransparent = 0;
    g_colorBandOn = 1;
    g_showPoints = 0;
    ColorBandCancel();
    ColorBandParams expect = opened;
    expect.waterLevel = 12.5;
    expect.textColourChange = 1;
    expect.shading = 0;
    expect.waterShown = -1;
    expect.waterTransparent = 0;
    EXPECT_EQ(std::memcmp(&p, &expect, sizeof p), 0);
    EXPECT_EQ(g_colorBandOn, 0);
    EXPECT_EQ(g_showPoints, 1);
    EXPECT_EQ(g_redrawMask, -1);

    // OK in mode 0: the palette holds the stripe colours and bands are on.
    OpenColorBandDialogState();
    SelectColorBandMode(p, 0);
    ApplyBandPreset(p, BandPreset::WhiteToBlack);
    g_redrawMask = 0;
    const int before = m_repaints;
    ColorBandOk();
    EXPECT_EQ(g_colorBandOn, 1);
    EXPECT_EQ(g_redrawMask, -1);
    EXPECT_GT(m_repaints, before);
    ASSERT_NE(g_bandTexture, nullptr);
    EXPECT_EQ(StripeTexel(0), 0xFFFFFFu);
    EXPECT_EQ(StripeTexel(19), 0x1B1B1Bu);
}

TEST_F(ColorBandCommand, ThreeColourPicker) {
    struct Case {
        const char* what;
        bool ignoreMiddle, registered;
        int32_t c102, c110, c119;
    };
    const Case cases[] = {
        {"with the middle, registered", false, true, 0x0C0C0C, 0x808080, 0xECECEC},
        {"ignoring the middle, Esc", true, false, 0x0C0C0C, 0x6C6C6C, 0xD8D8D8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_colorBandOn = 0;
        g_gcolSetColours[0] = 0x123456;
        CloseGcolSet({{0x000000, 0x808080, 0xFFFFFF}, c.ignoreMiddle, c.registered});
        const int32_t* s = g_colorBandParams.stripeColours;
        EXPECT_EQ(s[0], 0x000000);
        EXPECT_EQ(s[1], c.c102);
        EXPECT_EQ(s[9], c.c110);
        EXPECT_EQ(s[18], c.c119);
        EXPECT_EQ(s[19], 0xFFFFFF);
        EXPECT_EQ(g_colorBandOn, 1);
        EXPECT_EQ(StripeTexel(1), static_cast<uint32_t>(c.c102));
        // Only 登録 keeps the three colours for the next opening.
        EXPECT_EQ(g_gcolSetColours[0], c.registered ? 0x000000 : 0x123456);
    }
}

// A stand-in for the dialogs: a slot holder that counts how it was closed.
struct FakeWindow : ToolWindowHandle {
    ToolWindow slot;
    int* closed;
    FakeWindow(ToolWindow s, int* c) : slot(s), closed(c) { SetToolWindow(slot, this); }
    void CloseToolWindow() override {
        ++*closed;
        ClearToolWindow(slot, this);
    }
};

TEST_F(ColorBandCommand, DisplayCommandTogglesTheDialogs) {
    int opened = 0, vertexOpened = 0, closed = 0;
    std::unique_ptr<FakeWindow> band, vertex;
    SetColorBandDialogFactories(
        [&] {
            ++opened;
            band = std::make_unique<FakeWindow>(ToolWindow::kColorBand, &closed);
        },
        [&] {
            ++vertexOpened;
            vertex = std::make_unique<FakeWindow>(ToolWindow::kVertexColorBand, &closed);
        });

    // Without a TIN: the point colour dialog, open then closed.
    g_tinPresent = 0;
    OnColorBandDisplay();
    EXPECT_EQ(vertexOpened, 1);
    EXPECT_TRUE(IsToolWindowOpen(ToolWindow::kVertexColorBand));
    OnColorBandDisplay();
    EXPECT_FALSE(IsToolWindowOpen(ToolWindow::kVertexColorBand));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(opened, 0);

    // With a TIN and bands off: opens and hides the points; again closes.
    g_tinPresent = 1;
    OnColorBandDisplay();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(g_showPoints, 0);
    OnColorBandDisplay();
    EXPECT_FALSE(IsToolWindowOpen(ToolWindow::kColorBand));
    EXPECT_EQ(closed, 2);

    // Bands on: off, points back, the dialog closed.
    OnColorBandDisplay();
    g_colorBandOn = 1;
    OnColorBandDisplay();
    EXPECT_EQ(g_colorBandOn, 0);
    EXPECT_EQ(g_showPoints, 1);
    EXPECT_FALSE(IsToolWindowOpen(ToolWindow::kColorBand));
    EXPECT_EQ(closed, 3);
}

// Fields that round to nothing show no sign: a limit a hair below the inclined centre, a
// centre and a range a hair below zero.
TEST_F(ColorBandCommand, TextsRoundingToZeroShowNoSign) {
    ColorBandParams p = DefaultColorBandParams();
    p.refInclined = 1;
    p.centre = 100;
    p.highest = 100 - 0.0002;
    p.lowest = 100 - 0.0004;
    ColorBandTexts t = FormatColorBandTexts(p);
    EXPECT_EQ(t.highest, " 0.000");
    EXPECT_EQ(t.lowest, " 0.000");
    p.refInclined = 0;
    p.centre = -0.0004;
    p.dataHighest = -1e-9;
    p.dataLowest = -0.0003;
    t = FormatColorBandTexts(p);
    EXPECT_EQ(t.centre, " 0.000");
    EXPECT_EQ(t.dataHighest, "最高 0.000");
    EXPECT_EQ(t.dataLowest, "最低 0.000");
    p.highest = -0.0006;
    t = FormatColorBandTexts(p);
    EXPECT_EQ(t.highest, " -0.001");

    AddPoint(0, 0, -0.0001, "A");
    AddPoint(1, 0, -0.0004, "B");
    const VertexBandTexts texts = OpenVertexColorBandState();
    EXPECT_EQ(texts.max, "     0.000");
    EXPECT_EQ(texts.min, "     0.000");
}

// However the plane is set (typed, as a percent, aimed at a target a hair beside the
// reference, by the slope handle), the settings file takes it back without a word; a typed
// reference its columns cannot hold is refused and told, the plane kept.
TEST_F(ColorBandCommand, PlaneSetAnyWayReadsBackFromTheSettingsFile) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "plane_back.CDF";
    struct Case {
        const char* what;
        std::function<void(ColorBandParams&)> set;
        double inclination;  // |degrees| expected
    };
    const Case cases[] = {
        {"percent 1e9", [](ColorBandParams& p) { ASSERT_TRUE(EditPlaneFieldText(p, PlaneField::Percent, "1e9")); }, 89.9},
        {"percent -1e12", [](ColorBandParams& p) { ASSERT_TRUE(EditPlaneFieldText(p, PlaneField::Percent, "-1e12")); }, 89.9},
        {"percent 1000", [](ColorBandParams& p) { ASSERT_TRUE(EditPlaneFieldText(p, PlaneField::Percent, "1000")); },
         std::atan(10.0) * 180 / M_PI},
        {"target 1 um beside, 10 m up", [](ColorBandParams& p) { ASSERT_TRUE(AimPlaneAtTarget(p, p.refX + 1e-6, p.refY, p.refH + 10)); }, 89.9},
        {"target 1 nm beside, 1 mm down", [](ColorBandParams& p) { ASSERT_TRUE(AimPlaneAtTarget(p, p.refX, p.refY - 1e-9, p.refH - 0.001)); }, 89.9},
        {"target 1 m beside, 1 m up", [](ColorBandParams& p) { ASSERT_TRUE(AimPlaneAtTarget(p, p.refX + 1, p.refY, p.refH + 1)); }, 45},
        {"slope handle far above a flat tick", [](ColorBandParams& p) { p.refInclination = SlopeHandleInclination(3000, 0); }, 89.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColorBandParams& p = g_colorBandParams;
        p = DefaultColorBandParams();
        p.refInclined = 1;
        p.refX = 1e6 + 0.5;
        p.refY = -2500.25;
        p.refH = 120;
        c.set(p);
        EXPECT_NEAR(std::fabs(p.refInclination), c.inclination, 1e-9);
        const ColorBandParams set = p;
        ClearRecordedMessages();
        ASSERT_NE(WriteColorBandFile(file), 0);
        p = DefaultColorBandParams();
        ASSERT_EQ(ReadColorBandFile(file, 0), 1);
        EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages().front().text;
        EXPECT_NEAR(p.refInclination, set.refInclination, 0.0005);
        EXPECT_NEAR(p.refDirection, set.refDirection, 0.0005);
        EXPECT_EQ(p.refX, set.refX);
    }

    struct Typed {
        PlaneField field;
        const char* text;
        const char* message;
    };
    const Typed typed[] = {
        {PlaneField::X, "1e15", "Xの値が範囲外です。"},
        {PlaneField::Y, "-1e9", "Yの値が範囲外です。"},
        {PlaneField::H, "1e6", "Hの値が範囲外です。"},
        {PlaneField::H, "-99999.999", nullptr},
        {PlaneField::X, "999999999.9999", nullptr},
        // Within the height column at its three decimals, but not as the file's four print
        // it: 999999.9995 would be refused when read again.
        {PlaneField::H, "999999.99949", "Hの値が範囲外です。"},
        {PlaneField::H, "-99999.99949", "Hの値が範囲外です。"},
        {PlaneField::H, "999999.9994", nullptr},
        {PlaneField::H, "-99999.9994", nullptr},
        {PlaneField::X, "999999999.999949", "Xの値が範囲外です。"},
        {PlaneField::Y, "-99999999.999949", "Yの値が範囲外です。"},
        {PlaneField::Y, "-99999999.99994", nullptr},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        ColorBandParams& p = g_colorBandParams;
        p = DefaultColorBandParams();
        const ColorBandParams before = p;
        ClearRecordedMessages();
        const bool taken = EditPlaneFieldText(p, t.field, t.text);
        EXPECT_EQ(taken, t.message == nullptr);
        if (taken != (t.message == nullptr)) continue;
        if (t.message) {
            EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, t.message);
            continue;
        }
        const ColorBandParams set = p;
        ASSERT_NE(WriteColorBandFile(file), 0);
        p = DefaultColorBandParams();
        if (ReadColorBandFile(file, 0) != 1) {
            ADD_FAILURE() << "the settings written are refused when read again";
            continue;
        }
        EXPECT_TRUE(RecordedMessages().empty());
        EXPECT_EQ(p.refX, set.refX);
        EXPECT_EQ(p.refY, set.refY);
        EXPECT_EQ(p.refH, set.refH);
    }
    g_colorBandParams = DefaultColorBandParams();
}

TEST_F(ColorBandCommand, PointColoursWithoutTin) {
    AddPoint(0, 0, 10, "A");
    AddPoint(1, 0, 20, "B");
    AddPoint(2, 0, 15, "_C");
    const VertexBandTexts texts = OpenVertexColorBandState();
    EXPECT_EQ(texts.max, "    20.000");
    EXPECT_EQ(texts.min, "    10.000");
    EXPECT_DOUBLE_EQ(g_colorBandParams.centre, 15);

    g_pointColorPrefix = 27;
    g_pointColorMode = 1;
    EXPECT_EQ(ApplyVertexColorBand(true, false), 2);
    EXPECT_STREQ(g_points[1].name, "#0000FF~");  // c201 at the lowest, r = 1
    EXPECT_STREQ(g_points[2].name, "#FF0080~");  // c204 at the highest
    EXPECT_STREQ(g_points[3].name, "_C");
    EXPECT_EQ(g_pointColorPrefix, '#');
    EXPECT_EQ(g_pointColorMode, 0);

    // 全クリア without updating names: the names stay; the bands the user set stay too.
    std::snprintf(WritePoints()[1].name, sizeof WritePoints()[1].name, "A");
    std::snprintf(WritePoints()[2].name, sizeof WritePoints()[2].name, "B");
    ApplyVertexColorBand(false, false);
    EXPECT_STREQ(g_points[1].name, "A");
    EXPECT_EQ(static_cast<unsigned char>(g_points[1].name[11]), 0x00 | 1);  // red of 0000FF, bit set
    EditBandHighest(g_colorBandParams, 30);
    const VertexBandTexts cleared = ClearVertexColorBand(false);
    EXPECT_EQ(cleared.max, "    20.000");
    EXPECT_DOUBLE_EQ(g_colorBandParams.highest, 30);
    EXPECT_STREQ(g_points[1].name, "A");
    EXPECT_STREQ(g_points[2].name, "B");
    EXPECT_EQ(g_points[1].name[9], 0);  // the hidden colour is gone
}

// Python reads the names the point file holds, as the code page has them.
std::string SavedNames(const std::filesystem::path& file) {
    if (!WriteRndFile(file.string(), nullptr)) return "not written";
    const std::optional<std::string> names = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "for l in open(sys.argv[1], \"rb\").read().split(b\"\\r\\n\")[5:]:\n"
        "  if l.strip(): print(l[:10].decode(\"cp932\").rstrip())' '" +
        file.string() + "'");
    return names.value_or("unreadable");
}

TEST_F(ColorBandCommand, PointColoursKeepTheNamesThePointFileHoldsAndRenamesAreUnsavedWork) {
    // Names up to the file's ten columns and one over, CP932 characters ending on and
    // across the ninth byte.
    const char* const names[] = {"",
                                 "A",
                                 "ABCDEFGH",
                                 "ABCDEFGHI",
                                 "KIJUN-0012",
                                 "ABCDEFGHIJK",
                                 "A\x91\xaa\x93\x5f\x82\x50\x82\x51",
                                 "\x91\xaa\x93\x5f\x82\x50\x82\x51\x82\x52",
                                 "1234567\x82\x50",
                                 "_skip12345",
                                 "#FF0000!"};
    for (const char* name : names) AddPoint(g_pointCount, 0, 10 + g_pointCount, name);
    g_pointsPresent = -1;
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "colours.RND";
    const std::string before = SavedNames(file);
    ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), static_cast<long>(std::size(names)));
    OpenVertexColorBandState();
    g_dataChanged = 0;

    // Colours kept out of the names change nothing the file holds.
    ApplyVertexColorBand(false, false);
    EXPECT_EQ(SavedNames(file), before) << "after 適用";
    ClearVertexColorBand(false);
    EXPECT_EQ(SavedNames(file), before) << "after 全クリア";
    ApplyVertexColorBand(false, true);
    ClearVertexColorBand(false);
    EXPECT_EQ(SavedNames(file), before) << "after 適用 and 全クリア keeping colour names";
    EXPECT_EQ(g_dataChanged, 0);

    // Colours written as names are a change to save, and so is their clearing.
    for (bool keep : {false, true}) {
        ApplyVertexColorBand(true, keep);
        EXPECT_NE(SavedNames(file), before);
        EXPECT_NE(g_dataChanged, 0) << "colour names written, keeping " << keep;
        g_dataChanged = 0;
        ClearVertexColorBand(true);
        EXPECT_NE(g_dataChanged, 0) << "colour names cleared, keeping " << keep;
        g_dataChanged = 0;
        ClearVertexColorBand(true);
        EXPECT_EQ(g_dataChanged, 0) << "no colour name left to clear";
        for (int32_t i = 1; i <= g_pointCount; ++i)
            std::snprintf(WritePoints()[i].name, sizeof WritePoints()[i].name, "%s", names[i - 1]);
    }
}

// 全クリア with renaming empties the names a colour wrote, not the user's names that happen
// to start with '#'. 適用 keeping existing colours keeps the colour names only: a user's
// "#12" holds no colour to keep and takes one like any other name.
TEST_F(ColorBandCommand, ClearingColourNamesKeepsOtherNamesStartingWithHash) {
    struct Case {
        const char* name;
        bool colour;
    };
    const Case cases[] = {{"#12", false},       {"#A-3", false},     {"#", false},
                          {"#12345", false},    {"#1234567X", false}, {"#GG0000~", false},
                          {"#FF00 0~", false},  {"#\x82\x50\x82\x51", false},
                          {"#FF0000", true},    {"#ff00a0", true},    {"#0000FF~", true},
                          {"#FF0000!", true},   {"#123456#", true}};
    for (const Case& c : cases) AddPoint(g_pointCount, 0, 10 + g_pointCount, c.name);
    AddPoint(g_pointCount, 0, 40, "PLAIN");
    g_pointsPresent = -1;
    OpenVertexColorBandState();
    // Every name but the colour names takes a colour.
    const int32_t colourNames = static_cast<int32_t>(std::count_if(std::begin(cases), std::end(cases),
                                                                   [](const Case& c) { return c.colour; }));
    EXPECT_EQ(ApplyVertexColorBand(true, true), g_pointCount - colourNames);
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const bool colour = i <= static_cast<int32_t>(std::size(cases)) && cases[i - 1].colour;
        if (colour) {
            EXPECT_STREQ(g_points[i].name, cases[i - 1].name);
        } else {
            EXPECT_TRUE(IsColourName(g_points[i].name)) << g_points[i].name;
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i)
        std::snprintf(WritePoints()[static_cast<int32_t>(i) + 1].name, sizeof g_points[1].name, "%s", cases[i].name);
    g_dataChanged = 0;
    ClearVertexColorBand(true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string kept = g_points[static_cast<int32_t>(i) + 1].name;
        EXPECT_EQ(kept, cases[i].colour ? "" : cases[i].name) << cases[i].name;
    }
    EXPECT_STREQ(g_points[g_pointCount].name, "");
    EXPECT_NE(g_dataChanged, 0);
}

}  // namespace
