// The section frame's rules, checked against hand-worked numbers.
#include "section/section_frame.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "platform/number_field.h"

namespace {

// 50 m across 800 pixels and 25 m down 400: both fit at 16 px/m, drawn at 14.4 (0.9).
SectionFrame Frame800x400() {
    SectionFrame f;
    f.right = 800;
    f.bottom = 400;
    UpdateSectionScale(f, 50.0, 25.0, kCrossSectionScaleFactor);
    return f;
}

struct FrameCase {
    const char* name;
    std::function<void()> check;
};

void RunCases(const std::vector<FrameCase>& cases) {
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(SectionFrame, Rules) {
    RunCases({
        {"the tighter of the two spans sets the scale, so that both fit",
         [] {
             SectionFrame f = Frame800x400();
             EXPECT_DOUBLE_EQ(f.pixelsPerMetre, 14.4);
             EXPECT_DOUBLE_EQ(f.metresPerPixel, 1.0 / 14.4);
             // 50 x 50 in 800 x 400: 16 px/m across, 8 down; 8 it is (7.2 drawn), and 50 m
             // of height take 360 of the 400 rows.
             UpdateSectionScale(f, 50.0, 50.0, kCrossSectionScaleFactor);
             EXPECT_DOUBLE_EQ(f.pixelsPerMetre, 8.0 * 0.9);
             // A tall frame: 400 / 50 = 8 across, 800 / 100 = 8 down.
             SectionFrame t;
             t.right = 400;
             t.bottom = 800;
             UpdateSectionScale(t, 50.0, 100.0, 0.9);
             EXPECT_DOUBLE_EQ(t.pixelsPerMetre, 800.0 / 100.0 * 0.9);
             // A wide, flat span in a tall frame: the width is the tighter.
             UpdateSectionScale(t, 100.0, 10.0, 0.9);
             EXPECT_DOUBLE_EQ(t.pixelsPerMetre, 400.0 / 100.0 * 0.9);
         }},
        {"zoom is clamped to 10000 at every scale update",
         [] {
             SectionFrame f = Frame800x400();
             f.zoom = 50000;
             UpdateSectionScale(f, 50, 25, 0.9);
             EXPECT_DOUBLE_EQ(f.zoom, 10000.0);
         }},
        {"mapping round trip, centre, truncation toward zero, vertical scale",
         [] {
             SectionFrame f = Frame800x400();
             f.heightOrigin = 100.0;
             f.verticalScale = 2.0;
             EXPECT_EQ(SectionWorldToScreen(f, 0.0, 100.0), (SectionPixel{400, 200}));
             // 1 m right and 1 m up: 14.4 -> 14 columns, 28.8 -> 28 rows.
             EXPECT_EQ(SectionWorldToScreen(f, 1.0, 101.0), (SectionPixel{414, 172}));
             EXPECT_EQ(SectionWorldToScreen(f, -1.0, 99.0), (SectionPixel{386, 228}));
             const SectionWorld w = SectionScreenToWorld(f, 400 + 144, 200 - 288);
             EXPECT_NEAR(w.offset, 10.0, 1e-9);
             EXPECT_NEAR(w.height, 110.0, 1e-9);
         }},
        {"1 m grid over a 300 m visible height labels every 20 m; over 2000 m none",
         [] {
             EXPECT_DOUBLE_EQ(SectionLabelStep(1.0, 300.0), 20.0);
             EXPECT_DOUBLE_EQ(SectionLabelStep(1.0, 2000.0), 0.0);
             EXPECT_DOUBLE_EQ(SectionLabelStep(1.0, 19.0), 1.0);
             EXPECT_DOUBLE_EQ(SectionLabelStep(1.0, 20.0), 2.0);  // 20 labels are too many
             EXPECT_DOUBLE_EQ(SectionLabelStep(0.0, 10.0), 0.0);
             // The same through the frame: 400 px at 0.75 m/px = 300 m high.
             SectionFrame f;
             f.right = 800;
             f.bottom = 400;
             f.pixelsPerMetre = 1.0 / 0.75;
             f.metresPerPixel = 0.75;
             f.gridInterval = 1.0;
             const SectionLabels labels = ComputeSectionLabels(f);
             ASSERT_GE(labels.heights.size(), 2u);
             EXPECT_DOUBLE_EQ(labels.heights[0].value, 140.0);  // first multiple of 20 below +150
             EXPECT_DOUBLE_EQ(labels.heights[0].value - labels.heights[1].value, 20.0);
             EXPECT_EQ(labels.heights[0].text, "140 ");
             for (const SectionLabel& l : labels.offsets) EXPECT_GT(l.position, 30);
             // 600 m wide: step 50; -300 sits at column 0, left of column 30.
             EXPECT_EQ(labels.offsets.front().text, "-250 ");
         }},
        {"typed grid 1000 keeps the old interval; 0 hides grid and labels",
         [] {
             SectionFrame f = Frame800x400();
             EXPECT_FALSE(ApplySectionGridInterval(f, 1000.0));
             EXPECT_DOUBLE_EQ(f.gridInterval, 10.0);
             EXPECT_FALSE(ApplySectionGridInterval(f, -1.0));
             EXPECT_TRUE(ApplySectionGridInterval(f, 999.9));
             EXPECT_TRUE(ApplySectionGridInterval(f, 0.0));
             const SectionGridLines g = ComputeSectionGrid(f);
             EXPECT_TRUE(g.rows.empty());
             EXPECT_TRUE(g.columns.empty());
             const SectionLabels l = ComputeSectionLabels(f);
             EXPECT_TRUE(l.heights.empty());
             EXPECT_TRUE(l.offsets.empty());
         }},
        {"grid lines lie on whole multiples, centre line included",
         [] {
             SectionFrame f = Frame800x400();
             f.heightOrigin = 7.0;  // heights 7 +- 13.9: multiples of 10 at 20, 10, 0
             const SectionGridLines g = ComputeSectionGrid(f);
             ASSERT_EQ(g.rows.size(), 3u);
             EXPECT_EQ(g.rows[1], SectionWorldToScreen(f, 0, 10.0).y);
             EXPECT_LT(g.rows[0], g.rows[1]);
             EXPECT_NE(std::find(g.columns.begin(), g.columns.end(), 400), g.columns.end());
         }},
        {"wheel on the vertical scale: 2.0 -> 2.1 -> 2.3, down 2.3 -> 2.0 -> 1.9, limits",
         [] {
             EXPECT_DOUBLE_EQ(SectionWheelVerticalScale(2.0, true), 2.1);
             EXPECT_NEAR(SectionWheelVerticalScale(2.1, true), 2.3, 1e-12);  // 2.31 cut
             EXPECT_NEAR(SectionWheelVerticalScale(2.3, false), 2.0, 1e-12);  // 2.0909 cut
             EXPECT_NEAR(SectionWheelVerticalScale(2.0, false), 1.9, 1e-12);
             EXPECT_NEAR(SectionWheelVerticalScale(0.1, false), 0.1, 1e-12);
             EXPECT_NEAR(SectionWheelVerticalScale(100.0, true), 100.0, 1e-12);
         }},
        {"typed vertical scale: 0 -> 1, 150 -> 100, 3.5 kept",
         [] {
             EXPECT_DOUBLE_EQ(ClampTypedVerticalScale(0.0), 1.0);
             EXPECT_DOUBLE_EQ(ClampTypedVerticalScale(0.0005), 1.0);
             EXPECT_DOUBLE_EQ(ClampTypedVerticalScale(150.0), 100.0);
             EXPECT_DOUBLE_EQ(ClampTypedVerticalScale(3.5), 3.5);
         }},
        {"wheel zoom keeps the point under the cursor",
         [] {
             SectionFrame f = Frame800x400();
             f.heightOrigin = 50.0;
             const SectionWorld before = SectionScreenToWorld(f, 600, 100);
             SectionWheelZoom(f, true, 600, 100);
             EXPECT_DOUBLE_EQ(f.zoom, 1.2);
             UpdateSectionScale(f, 50, 25, 0.9);
             const SectionWorld after = SectionScreenToWorld(f, 600, 100);
             EXPECT_NEAR(after.offset, before.offset, 1e-9);
             EXPECT_NEAR(after.height, before.height, 1e-9);
             // Outside the frame only the zoom changes; never below 0.01.
             SectionFrame g = Frame800x400();
             g.zoom = 0.011;
             SectionWheelZoom(g, false, 900, 100);
             EXPECT_DOUBLE_EQ(g.zoom, 0.01);
             EXPECT_DOUBLE_EQ(g.offsetPan, 0.0);
         }},
        {"zoom box fits the box; a click zooms 1.2; zoom out stops at 0.01; all resets",
         [] {
             SectionFrame f = Frame800x400();
             ApplyZoomBox(f, 500, 100, 699, 199);  // 199 x 99 -> min(800/200, 400/100) = 4
             EXPECT_DOUBLE_EQ(f.zoom, 4.0);
             EXPECT_NEAR(f.offsetPan, (599 - 400) / 14.4, 1e-9);
             EXPECT_NEAR(f.heightPan, (200 - 149) / 14.4, 1e-9);
             SectionFrame c = Frame800x400();
             ApplyZoomBox(c, 400, 200, 402, 202);
             EXPECT_DOUBLE_EQ(c.zoom, 1.2);
             c.zoom = 0.0105;
             SectionZoomOut(c);
             EXPECT_DOUBLE_EQ(c.zoom, 0.01);
             SectionZoomAll(f);
             EXPECT_EQ(f.zoom, 1.0);
             EXPECT_EQ(f.offsetPan, 0.0);
             EXPECT_EQ(f.heightPan, 0.0);
         }},
        {"drag and keys move the view",
         [] {
             SectionFrame f = Frame800x400();
             f.verticalScale = 2.0;
             SectionDragPan(f, 100, 100, 110, 120);  // drawing follows the cursor
             EXPECT_NEAR(f.offsetPan, -10 / 14.4, 1e-12);
             EXPECT_NEAR(f.heightPan, 20 / 2.0 / 14.4, 1e-12);
             SectionFrame k = Frame800x400();
             k.verticalScale = 2.0;
             const double tenth = 400 / 14.4 * 0.1;
             SectionKeyPan(k, SectionKey::Up);
             EXPECT_NEAR(k.heightPan, tenth / 2.0, 1e-12);
             SectionKeyPan(k, SectionKey::Left);
             EXPECT_NEAR(k.offsetPan, -tenth, 1e-12);
             SectionKeyPan(k, SectionKey::Down);
             SectionKeyPan(k, SectionKey::Right);
             EXPECT_NEAR(k.heightPan, 0.0, 1e-12);
             EXPECT_NEAR(k.offsetPan, 0.0, 1e-12);
         }},
        {"hit test: ties go left before right, lower index first; radius is a strict bound",
         [] {
             SectionFrame f = Frame800x400();
             // Two left points and one right point at the same spot, 1 m from the cursor.
             const std::vector<SectionWorld> left = {{-5.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}};
             const std::vector<SectionWorld> right = {{1.0, 0.0}};
             SectionHit h = HitTestSectionPoints(f, 15.0, 400, 200, left, right);
             EXPECT_EQ(h.code, -2);
             EXPECT_EQ(h.left, 2);
             EXPECT_EQ(h.right, 0);
             h = HitTestSectionPoints(f, 15.0, 400, 200, {}, {{0.5, 0.0}, {0.5, 0.0}});
             EXPECT_EQ(h.code, 1);
             EXPECT_EQ(h.left, 0);
             EXPECT_EQ(h.right, 1);
             // 1 m = 14.4 px: outside 14 px, inside 15 px.
             EXPECT_EQ(HitTestSectionPoints(f, 14.0, 400, 200, {}, right).code, 0);
             EXPECT_EQ(HitTestSectionPoints(f, 15.0, 400, 200, {}, right).code, 1);
         }},
        {"selected mark inside the frame moves the anchor; outside, the view pans under it",
         [] {
             SectionFrame f = Frame800x400();
             SectionPixel anchor{400, 200};
             SectionPixel m = PlaceSectionMark(f, 10.0, 0.0, anchor);
             EXPECT_EQ(m, (SectionPixel{544, 200}));
             EXPECT_EQ(anchor, m);
             anchor = {400, 200};
             m = PlaceSectionMark(f, 100.0, 0.0, anchor);
             EXPECT_EQ(m, anchor);
             UpdateSectionScale(f, 50, 25, 0.9);
             EXPECT_EQ(SectionWorldToScreen(f, 100.0, 0.0).x, 400);
         }},
        {"readout format",
         [] {
             EXPECT_EQ(FormatSectionReadout(-1.5, 12.25), "D: -1.500 H: 12.250  ");
             // A hair left of the centre line and below 0: 0 without a sign.
             EXPECT_EQ(FormatSectionReadout(-1e-12, -4e-4), "D: +0.000 H:  0.000  ");
             EXPECT_EQ(FormatSectionReadout(-0.0, -0.0), "D: +0.000 H:  0.000  ");
         }},
    });
}

// Typed grid intervals from a millimetre up, the window zoomed so that the labels step by
// the interval (or a multiple of it), its centre at 0, a hair beside it and far off: each
// label reads back (std::from_chars) as the line it stands at, consecutive labels differ by
// the step, no two read alike, and none reads "-0". Below a metre the labels printed whole
// metres: 0.5, 1.0 and 1.5 all read "1" or "2", and a walk ending an ulp below 0 read "-0".
TEST(SectionFrame, LabelsBelowAMetreReadAsTheirLines) {
    const double intervals[] = {0.001, 0.002, 0.005, 0.01, 0.1, 0.2, 0.25, 0.3, 0.5, 0.7, 1.0, 2.5, 10.0};
    const double origins[] = {0.0, 1e-12, -1e-9, 0.35, -7.25, 123.456, 1e6 + 0.5};
    const double visibleSteps[] = {3, 7.5, 15, 19.5};
    int32_t checked = 0;
    for (const double interval : intervals) {
        for (const double origin : origins) {
            for (const double steps : visibleSteps) {
                SectionFrame f;
                f.right = 800, f.bottom = 400;
                f.gridInterval = interval;
                // 400 rows show `steps` intervals of height; 800 columns twice as many.
                f.metresPerPixel = steps * interval / 400, f.pixelsPerMetre = 1 / f.metresPerPixel;
                f.heightOrigin = origin, f.offsetOrigin = origin;
                const SectionLabels labels = ComputeSectionLabels(f);
                for (const bool heights : {true, false}) {
                    const std::vector<SectionLabel>& list = heights ? labels.heights : labels.offsets;
                    SCOPED_TRACE(std::to_string(interval) + (heights ? " heights" : " offsets") + " at " +
                                 std::to_string(origin) + ", steps " + std::to_string(steps));
                    ASSERT_GE(list.size(), 2u);
                    std::set<std::string> texts;
                    std::vector<double> read;
                    for (const SectionLabel& l : list) {
                        ++checked;
                        texts.insert(l.text);
                        const std::string t = l.text.substr(l.text[0] == '+' ? 1 : 0, l.text.size() - 1 - (l.text[0] == '+'));
                        double r = NAN;
                        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
                        EXPECT_TRUE(ec == std::errc() && end == t.data() + t.size()) << l.text;
                        EXPECT_NEAR(r, l.value, 1e-9 * std::max(1.0, std::fabs(origin))) << l.text;
                        if (r == 0) {
                            EXPECT_TRUE(l.text == "0 " || l.text.starts_with("0.") || l.text.starts_with("+0")) << l.text;
                        }
                        read.push_back(r);
                    }
                    EXPECT_EQ(texts.size(), list.size()) << "labels that read alike";
                    const double step = std::fabs(read[0] - read[1]);
                    for (size_t k = 1; k < read.size(); ++k)
                        EXPECT_NEAR(std::fabs(read[k] - read[k - 1]), step, 1e-9 * std::max(1.0, std::fabs(origin)));
                    const double ratio = step / interval;
                    EXPECT_NEAR(ratio, std::round(ratio), 1e-6);
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// The grid and vertical scale boxes show what they hold: a typed 2.25 became "2.2" (then
// 2.2 when the box was left again). Typed values with more decimals, tiny and near the
// limits, and the wheel's steps, which show their one decimal alone. Witness: the C
// library's parser reads each shown text back.
TEST(SectionFrame, GridAndScaleBoxesReadBackWhatTheyShow) {
    SectionFrame f;
    const auto leaveGrid = [&f](const std::string& text) {
        double v = 0;
        if (ParseNumberField(text, &v)) ApplySectionGridInterval(f, v);
        return SectionOneDecimalText(f.gridInterval);
    };
    const auto leaveScale = [&f](const std::string& text) {
        double v = 0;
        if (ParseNumberField(text, &v)) f.verticalScale = ClampTypedVerticalScale(v);
        return " " + SectionOneDecimalText(f.verticalScale);
    };
    std::vector<std::string> typed = {"2.25", "0.05", "0.125", "12.34", "99.99", "0.001", "0.0015", "1.05", "7.5", "3"};
    std::mt19937_64 rng(9812);
    for (int32_t k = testsupport::RandomCaseCount(200); k > 0; --k) {
        const double v = std::ldexp(static_cast<double>(rng() % (1u << 20)), -static_cast<int>(10 + rng() % 10));
        char t[64];
        std::snprintf(t, sizeof t, "%.*f", static_cast<int>(rng() % 7), 0.001 + std::fmod(v, 99.9));
        // Within what the scale takes as typed: below 0.001 is 1.
        if (std::strtod(t, nullptr) >= 0.001) typed.push_back(t);
    }
    for (const std::string& t : typed) {
        testsupport::ExpectLeavingAgainKeeps(t.c_str(), leaveGrid, [&f] { return f.gridInterval; });
        testsupport::ExpectLeavingAgainKeeps(t.c_str(), leaveScale, [&f] { return f.verticalScale; }, 1);
    }
    // The wheel's values keep the box's one decimal.
    double scale = 1.0;
    for (int step = 0; step < 60; ++step) {
        scale = SectionWheelVerticalScale(scale, step < 40);
        const std::string shown = SectionOneDecimalText(scale);
        EXPECT_LE(shown.size(), 5u) << shown;
        testsupport::ExpectTextShowsValue(shown, scale, 5);
    }
}

}  // namespace
