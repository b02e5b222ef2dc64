// The layers the painter hands out: simple contours, slope lines, the north arrow and the
// bird's-eye segments, checked against hand-worked triangles and planes.
#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "contour/contour_dialog.h"
#include "random_slope_faces.h"
#include "painter_fixture.h"
#include "platform/input.h"
#include "view/birds_eye_projection.h"
#include "view/color_band_params.h"
#include "view/display_layers_settings.h"
#include "view/line_3d.h"
#include "view/north_arrow.h"
#include "view/projection.h"
#include "view/simple_contours.h"
#include "view/slope_lines.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A triangle A (0, 0), B (0, 40) east, C (40, 0) north, counter-clockwise on the map,
// rising northwards at `degrees`.
struct Corners {
    double c[3][3];
};
Corners NorthwardSlope(double degrees, double base = 100) {
    const double t = std::tan(degrees * kPi / 180);
    return {{{0, 0, base}, {0, 40, base}, {40, 0, base + 40 * t}}};
}

TEST(SlopeArrow, ColourFollowsTheGentleAndSteepAngles) {
    struct Case {
        double degrees;
        bool drawn;
        int color;
    };
    const Case cases[] = {{20, true, kSlopeLineColor},
                          {40, true, kSteepSlopeLineColor},
                          {5, false, 0},
                          {0, false, 0},
                          {10.5, true, kSlopeLineColor},
                          {29.5, true, kSlopeLineColor},
                          {30.5, true, kSteepSlopeLineColor}};
    for (const Case& k : cases) {
        SlopeArrow a{};
        const Corners t = NorthwardSlope(k.degrees);
        EXPECT_EQ(ComputeSlopeArrow(t.c, 10, 30, &a), k.drawn) << k.degrees;
        if (!k.drawn) continue;
        EXPECT_EQ(a.colorIndex, k.color) << k.degrees;
        EXPECT_NEAR(std::atan(-a.slope) * 180 / kPi, k.degrees, 1e-9);
    }
}

TEST(SlopeArrow, RunsDownhillBetweenTheEdgesShortenedByATenth) {
    // Uphill is north: from the centroid (40/3, 40/3) the line meets B-C at X = 80/3 and
    // A-B at X = 0; C-A runs along it and gives no end.
    const Corners t = NorthwardSlope(20);
    SlopeArrow a{};
    ASSERT_TRUE(ComputeSlopeArrow(t.c, 10, 30, &a));
    const double u = 80.0 / 3, d = 0, slope = std::tan(20 * kPi / 180);
    EXPECT_NEAR(a.up[0], 0.9 * u + 0.1 * d, 1e-9);
    EXPECT_NEAR(a.down[0], 0.9 * d + 0.1 * u, 1e-9);
    EXPECT_NEAR(a.up[1], 40.0 / 3, 1e-9);
    EXPECT_NEAR(a.down[1], 40.0 / 3, 1e-9);
    // Both ends on the triangle's plane.
    EXPECT_NEAR(a.up[2], 100 + a.up[0] * slope, 1e-9);
    EXPECT_NEAR(a.down[2], 100 + a.down[0] * slope, 1e-9);
}

// A face rising 1 in 1 is 45 degrees: not steeper than a steep angle of 45, steep enough for a
// gentle one of 45. A face 5 mm across has its arrow as a large one does.
TEST(SlopeArrow, AFaceRisingOneInOneAndAFaceMillimetresAcross) {
    const double whole[3][3] = {{0, 0, 100}, {0, 4, 100}, {4, 0, 104}};
    SlopeArrow a{};
    ASSERT_TRUE(ComputeSlopeArrow(whole, 45, 45, &a));
    EXPECT_EQ(a.colorIndex, kSlopeLineColor);
    ASSERT_TRUE(ComputeSlopeArrow(whole, 10, 44.99, &a));
    EXPECT_EQ(a.colorIndex, kSteepSlopeLineColor);
    const double small[3][3] = {{987654.25, 123456.5, 100}, {987654.25, 123456.505, 100}, {987654.255, 123456.5, 100.005}};
    ASSERT_TRUE(ComputeSlopeArrow(small, 10, 30, &a));
    EXPECT_EQ(a.colorIndex, kSteepSlopeLineColor);
    EXPECT_NEAR(a.slope, -1, 1e-9);
}

TEST(SlopeArrow, NoneForAClockwiseOrFlatTriangle) {
    Corners t = NorthwardSlope(40);
    std::swap(t.c[1], t.c[2]);  // A, C, B: clockwise on the map
    SlopeArrow a{};
    EXPECT_FALSE(ComputeSlopeArrow(t.c, 10, 30, &a));
    EXPECT_FALSE(ComputeSlopeArrow(NorthwardSlope(0).c, 0, 30, &a));
    // Three corners in one vertical plane: no area on the map.
    const double wall[3][3] = {{0, 0, 0}, {10, 0, 5}, {20, 0, 0}};
    EXPECT_FALSE(ComputeSlopeArrow(wall, 0, 30, &a));
}

// Faces from a millimetre to 100 m across, level, a hair from level, 1:1, steep and nearly
// upright, near 0 and near 1e6, against gentle and steep angles typed to two decimals,
// exactly on a face's slope or a hair beside it. Witness: the slope worked out here from
// the corners in long double; the arrow's ends inside the face, on its plane, the uphill
// end above the downhill one.
TEST(SlopeArrow, RandomFacesAgainstTheirOwnSlopeAtTheGentleAndSteepAngles) {
    using LD = long double;
    std::mt19937_64 rng(202612142);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(400);
    int32_t bad = 0;
    for (int32_t trial = 0; trial < count; ++trial) {
        const bool far = trial % 2 == 1;
        const double ox = far ? 987654.25 : 0, oy = far ? 123456.5 : 0;
        const slopetest::Face face = slopetest::DrawFace(rng, ox, oy, 50, 2);
        const auto& c = face.c;
        const LD slope = face.slope;
        const bool exact = face.exact, rounded = face.rounded;
        const double side = face.side, tangent = face.tangent;
        const LD ux = LD(c[1][0]) - c[0][0], uy = LD(c[1][1]) - c[0][1], uz = LD(c[1][2]) - c[0][2];
        const LD wx = LD(c[2][0]) - c[0][0], wy = LD(c[2][1]) - c[0][1], wz = LD(c[2][2]) - c[0][2];
        // The angles: typed to two decimals, or on the face's slope, or a hair beside it.
        auto angle = [&] {
            switch (rng() % 4) {
                case 0: return std::round(unit(rng) * 8900) / 100;
                case 1: return static_cast<double>(slope);
                default: return static_cast<double>(slope) + (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
            }
        };
        const double gentle = std::clamp(angle(), 0.0, 89.0), steep = std::clamp(angle(), 0.0, 89.0);
        auto near = [&](double bound) { return !exact && std::fabs(slope - bound) < 1e-11; };
        SlopeArrow a{};
        const bool drawn = ComputeSlopeArrow(c, gentle, steep, &a);
        const bool want = slope > 0 && slope >= gentle;  // a level face has no downhill
        std::string fault;
        if (drawn != want && !near(gentle) && !(rounded && (gentle == 0 || want))) fault = "drawn";
        if (drawn && want) {
            if ((a.colorIndex == kSteepSlopeLineColor) != (slope > steep) && !near(steep))
                fault += " colour";
            if (std::fabs(std::atan(-static_cast<LD>(a.slope)) * 180 / std::numbers::pi_v<LD> - slope) > 1e-9)
                fault += " slope";
            // Both ends inside the face (barycentric shares at least a hair under 0) and
            // on its plane; the uphill end the higher.
            for (const double* end : {a.up, a.down}) {
                const LD px = LD(end[0]) - c[0][0], py = LD(end[1]) - c[0][1];
                const LD det = ux * wy - uy * wx;
                const LD s = (px * wy - py * wx) / det, t = (ux * py - uy * px) / det;
                if (s < -1e-6 || t < -1e-6 || s + t > 1 + 1e-6) fault += " outside";
                const LD z = c[0][2] + s * uz + t * wz;
                // The end's place near 1e6 is rounded; the plane's height follows at its slope.
                const double placed = 16 * DBL_EPSILON * std::max({std::fabs(ox), std::fabs(oy), 1.0});
                if (std::fabs(z - end[2]) > 1e-9 * (1 + side * tangent) + placed * (1 + tangent))
                    fault += " off the plane";
            }
            if (!(a.up[2] >= a.down[2])) fault += " uphill";
        }
        if (!fault.empty() && bad++ < 8)
            ADD_FAILURE() << "trial " << trial << " side " << side << " slope "
                          << static_cast<double>(slope) << " gentle " << gentle << " steep " << steep << ": " << fault;
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

TEST(SlopeLabel, DegreesOrPercentWithTheChosenDecimals) {
    struct Case {
        double slope;
        int32_t bits;
        int32_t decimals;
        const char* text;
    };
    const double tan20 = std::tan(20 * kPi / 180);
    const Case cases[] = {
        {-0.15, kSlopeLinesOn | kSlopeLabelsPercent | kSlopeLabelsPercentSign, 1, "15.0%"},
        {-0.15, kSlopeLinesOn | kSlopeLabelsPercent, 1, "15.0"},
        {-0.15, kSlopeLinesOn | kSlopeLabelsPercent | kSlopeLabelsPercentSign, 0, "15%"},
        {-tan20, kSlopeLinesOn | kSlopeLabelsDegrees, 2, "20.00"},
        // The sign bit without percent changes nothing.
        {-tan20, kSlopeLinesOn | kSlopeLabelsDegrees | kSlopeLabelsPercentSign, 0, "20"},
        {-1.0, kSlopeLinesOn | kSlopeLabelsDegrees, 1, "45.0"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SlopeLabelText(k.slope, k.bits, k.decimals), k.text) << k.text;
}

// Faces a hair (1e-11 to 1e-8) above and below the place where a label's last decimal turns,
// in degrees and in percent, with 1 to 5 decimals, near 0 and 1e6: each label rounds to the
// side the face's slope lies on, worked out from its corners in long double. With the
// shortened constant 57.29577951 a face up to some 1e-9 degrees above the turn was labelled
// below it.
TEST(SlopeLabel, FacesAHairBesideWhereALabelTurnsRoundToTheirSide) {
    using LD = long double;
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(200);
    int32_t bad = 0, judged = 0;
    for (int32_t trial = 0; trial < count; ++trial) {
        const bool percent = trial % 2 == 1;
        const int32_t decimals = 1 + static_cast<int32_t>(rng() % 5);
        const LD step = std::pow(10.0L, -decimals);
        // FormatFixed rounds a hundred-millionth of the last place up: the hair lies beyond it.
        const double shortest = std::max(1e-11, 3e-8 * static_cast<double>(step));
        const double hair = std::exp(std::log(shortest) + unit(rng) * (std::log(1e-8) - std::log(shortest)));
        const int64_t k = static_cast<int64_t>(unit(rng) * (percent ? 500 : 89) / static_cast<double>(step)) + 1;
        const int side = rng() % 2 ? 1 : -1;
        const LD turn = (k + 0.5L) * step;
        const LD value = turn + side * hair;
        const LD tangent = percent ? value / 100 : std::tan(value * std::numbers::pi_v<LD> / 180);
        const double ox = trial % 4 < 2 ? 0 : 987654.25, oy = trial % 4 < 2 ? 0 : -123456.5;
        const double width = 1 + 99 * unit(rng), az = unit(rng) * 2 * std::numbers::pi;
        const double gx = static_cast<double>(tangent) * std::cos(az), gy = static_cast<double>(tangent) * std::sin(az);
        // A, B east of A, C north: counter-clockwise, so the face has an arrow.
        const double local[3][2] = {{0, 0}, {0, width}, {width, width * unit(rng)}};
        slopetest::Face f{};
        for (int c = 0; c < 3; ++c) {
            f.c[c][0] = ox + local[c][0];
            f.c[c][1] = oy + local[c][1];
            f.c[c][2] = 50 + gx * local[c][0] + gy * local[c][1];
        }
        slopetest::WorkOutSlope(&f);
        const LD stored = percent ? 100 * std::tan(f.slope * std::numbers::pi_v<LD> / 180) : f.slope;
        // The corners' rounding may have put it on the turn, or within FormatFixed's nudge.
        if (std::fabs(stored - turn) < shortest) continue;
        ++judged;
        SlopeArrow a{};
        if (!ComputeSlopeArrow(f.c, 0, 89, &a)) {
            if (bad++ < 8) ADD_FAILURE() << "no arrow for trial " << trial;
            continue;
        }
        const int64_t m = stored > turn ? k + 1 : k;
        char want[64];
        std::snprintf(want, sizeof want, "%.*f", decimals, static_cast<double>(m * step));
        const int32_t bits = kSlopeLinesOn | (percent ? kSlopeLabelsPercent : kSlopeLabelsDegrees);
        const std::string shown = SlopeLabelText(a.slope, bits, decimals);
        if (shown != want && bad++ < 8)
            ADD_FAILURE() << (percent ? "percent " : "degrees ") << static_cast<double>(stored) << " labelled "
                          << shown << ", not " << want;
    }
    EXPECT_EQ(bad, 0) << "of " << judged;
    EXPECT_GT(judged, count / 2);
}

TEST(SimpleContourCrossings, EdgesCutInOrderAndACornerCountsTwice) {
    const double t[3][3] = {{0, 0, 0}, {0, 10, 10}, {10, 0, 20}};
    double at[3][2];
    // Level 5: A-B at its middle, C-A at a quarter from C.
    ASSERT_EQ(SimpleContourCrossings(t, 5, at), 2);
    EXPECT_DOUBLE_EQ(at[0][0], 0);
    EXPECT_DOUBLE_EQ(at[0][1], 5);
    EXPECT_DOUBLE_EQ(at[1][0], 2.5);
    EXPECT_DOUBLE_EQ(at[1][1], 0);
    // Level 10 through corner B: B twice (A-B, B-C) and the middle of C-A.
    ASSERT_EQ(SimpleContourCrossings(t, 10, at), 3);
    EXPECT_DOUBLE_EQ(at[0][0], 0);
    EXPECT_DOUBLE_EQ(at[0][1], 10);
    EXPECT_DOUBLE_EQ(at[1][0], 0);
    EXPECT_DOUBLE_EQ(at[1][1], 10);
    EXPECT_DOUBLE_EQ(at[2][0], 5);
    EXPECT_DOUBLE_EQ(at[2][1], 0);
    // Outside the triangle's range, nothing; a horizontal edge at the level gives its ends
    // through the other two edges.
    EXPECT_EQ(SimpleContourCrossings(t, 25, at), 0);
    const double flat[3][3] = {{0, 0, 3}, {0, 10, 3}, {10, 0, 8}};
    ASSERT_EQ(SimpleContourCrossings(flat, 3, at), 2);
    EXPECT_DOUBLE_EQ(at[0][1], 10);
    EXPECT_DOUBLE_EQ(at[1][1], 0);
}

// Corners typed in thousandths, on levels and between them, at intervals whose steps land
// a hair beside the typed level (1000.3 + 3 x 0.1), near 0, 1e5 and 1e6 and below 0: the
// levels that cut the triangle are exactly the multiples of the interval within the
// corners, counted in integer thousandths, each lying within the corners. A corner a
// millimetre to a micrometre beside a level keeps it or not as its side says.
TEST(SimpleContourLevels, LevelsAreTheMultiplesWithinTheCornersInThousandths) {
    std::vector<double> levels;
    auto typed = [](int64_t t) {
        const long long a = std::llabs(t);
        char text[40];
        std::snprintf(text, sizeof text, "%s%lld.%03lld", t < 0 ? "-" : "", a / 1000, a % 1000);
        return std::strtod(text, nullptr);
    };
    int32_t checked = 0;
    for (const int64_t step : {100, 200, 300}) {
        for (const int64_t base : {int64_t{0}, int64_t{1'000'000}, int64_t{-51'000}, int64_t{100'000'000},
                                   int64_t{999'000'000}}) {
            for (int64_t m = 0; m < 40; ++m) {
                const int64_t level = base / step * step + m * step;
                // Flat top or bottom on the level, a span of levels, corners between levels.
                const int64_t spans[][2] = {{level - 137, level}, {level, level + 137}, {level, level + 3 * step},
                                            {level - step / 3, level + 2 * step + step / 3}, {level, level}};
                for (const auto& span : spans) {
                    const double lo = typed(span[0]), hi = typed(span[1]);
                    SimpleContourLevels(lo, hi, step / 1000.0, &levels);
                    std::vector<int64_t> got, want;
                    for (const double v : levels) {
                        got.push_back(std::llround(v * 1000));
                        EXPECT_TRUE(v >= lo && v <= hi) << v;
                    }
                    int64_t t = span[0] / step * step;
                    if (t < span[0]) t += step;
                    for (; t <= span[1]; t += step) want.push_back(t);
                    ASSERT_EQ(got, want) << step << " " << span[0] << ".." << span[1];
                    ++checked;
                }
                // A top a hair below the level loses it; a hair above keeps it.
                for (const double hair : {1e-6, 1e-5, 1e-4, 1e-3}) {
                    const double on = typed(level);
                    SimpleContourLevels(on - step / 1000.0 * 0.5, on - hair, step / 1000.0, &levels);
                    EXPECT_TRUE(levels.empty()) << on << " - " << hair;
                    SimpleContourLevels(on - step / 1000.0 * 0.5, on + hair, step / 1000.0, &levels);
                    ASSERT_EQ(levels.size(), 1u) << on << " + " << hair;
                    EXPECT_EQ(std::llround(levels[0] * 1000), level);
                }
            }
        }
    }
    EXPECT_GT(checked, 2000);
    // Too fine for the elevations: no level rather than doubled or endless ones.
    SimpleContourLevels(1e6, 1e6 + 1, 1e-12, &levels);
    EXPECT_TRUE(levels.empty());
}

TEST(SimpleContourSettings, IndexIntervalIsFiveStepsAndAtLeastOneMetre) {
    EXPECT_DOUBLE_EQ(SimpleContourIndexIntervalFor(0.1), 1.0);
    EXPECT_DOUBLE_EQ(SimpleContourIndexIntervalFor(1.0), 5.0);
    EXPECT_DOUBLE_EQ(SimpleContourIndexIntervalFor(10.0), 50.0);
    // Levels stepped by 0.1 reach the index levels despite rounding.
    for (int k = 0; k <= 100; ++k) {
        const double level = -0.1 + k * 0.1;
        EXPECT_EQ(IsContourIndexLevel(level, 1.0), (k - 1) % 10 == 0) << level;
    }
}

class LayerTest : public PainterTest {
protected:
    void SetUp() override {
        PainterTest::SetUp();
        LoadStrokeFont();
        g_rasterColor = g_colorTable[0];
        ClearViewport();
    }
    static void Clear() {
        g_rasterColor = g_colorTable[0];
        ClearViewport();
    }
    static int ColoredPixels(int index) { return CountColor(Color(index)); }
    // One triangle A, B, C (records A-B, B-C, C-A, all with the third corner as apex).
    static void OneTriangle(const Corners& t) {
        for (const auto& c : t.c) AddPoint(c[0], c[1], c[2]);
        SetTin({{1, 2, kNoApex, 3, 0}, {2, 3, kNoApex, 1, 0}, {3, 1, kNoApex, 2, 0}});
    }
    static void Project() {
        g_projectionValid = 0;
        ProjectAllData(0);
    }
};

TEST_F(LayerTest, PlanSlopeLinesDrawOnlyLongEnoughArrowsInTheirColour) {
    OneTriangle(NorthwardSlope(20));
    g_colorBandParams.gentleSlope = 10;
    g_colorBandParams.steepSlope = 30;
    g_showSlopeLines = kSlopeLinesOn;
    g_viewCenterX = g_viewCenterY = 20;
    const uint8_t mask[] = {0, 1, 0, 0, 0};
    struct Case {
        double scale;
        bool drawn;
    };
    // The arrow is 0.8 x 80/3 = 21.3 m long: 10.7 pixels at 0.5 per metre, 12.8 at 0.6.
    for (const Case& k : {Case{0.5, false}, Case{0.6, true}, Case{2, true}}) {
        g_viewScale = k.scale;
        Project();
        Clear();
        DrawSlopeLines(mask);
        EXPECT_EQ(ColoredPixels(kSlopeLineColor) > 0, k.drawn) << k.scale;
        EXPECT_EQ(ColoredPixels(kSteepSlopeLineColor), 0);
    }
    // The shaft runs north-south through the centroid's column; the head points south.
    g_viewScale = 2;
    Project();
    Clear();
    DrawSlopeLines(mask);
    int32_t x0, y0, x1, y1;
    SlopeArrow a{};
    ASSERT_TRUE(ComputeSlopeArrow(NorthwardSlope(20).c, 10, 30, &a));
    ASSERT_TRUE(PlanGroundToBuffer(a.up[0], a.up[1], &x0, &y0));
    ASSERT_TRUE(PlanGroundToBuffer(a.down[0], a.down[1], &x1, &y1));
    EXPECT_EQ(x0, x1);
    EXPECT_GT(y0, y1);
    for (int32_t r = y1; r <= y0; ++r) EXPECT_EQ(Pixel(x0, r), Color(kSlopeLineColor)) << r;
    // Head strokes reach back up and out to both sides, about 9.4 px above the tip.
    // (The offsets -3.42 and +3.42 truncate to -4 and +3.)
    EXPECT_EQ(Pixel(x1 - 4, y1 + 9), Color(kSlopeLineColor));
    EXPECT_EQ(Pixel(x1 + 3, y1 + 9), Color(kSlopeLineColor));
    const int plain = ColoredPixels(kSlopeLineColor);
    // A mask without the triangle draws nothing; labels add their strokes.
    const uint8_t none[] = {0, 0, 0, 0, 0};
    Clear();
    DrawSlopeLines(none);
    EXPECT_EQ(ColoredPixels(kSlopeLineColor), 0);
    g_showSlopeLines = kSlopeLinesOn | kSlopeLabelsDegrees;
    Clear();
    DrawSlopeLines(mask);
    EXPECT_GT(ColoredPixels(kSlopeLineColor), plain + 10);
}

TEST_F(LayerTest, SimpleContoursOfAPlaneMapBackToTheirLevels) {
    // z = 0.3 X + 0.2 Y + 5 over the square 0..40; every drawn pixel lies on a level.
    auto z = [](double x, double y) { return 0.3 * x + 0.2 * y + 5; };
    AddPoint(0, 0, z(0, 0));
    AddPoint(0, 40, z(0, 40));
    AddPoint(40, 40, z(40, 40));
    AddPoint(40, 0, z(40, 0));
    SetTin({{1, 2, kNoApex, 3, 0},
            {2, 3, kNoApex, 1, 0},
            {3, 4, kNoApex, 1, 0},
            {4, 1, kNoApex, 3, 0},
            {1, 3, 2, 4, 0}});
    const uint8_t mask[] = {0, 1, 0, 1, 0, 0, 0};  // records 1 and 3 stand for the triangles
    g_simpleContourInterval = 1;
    g_simpleContourIndexInterval = 5;
    g_viewCenterX = g_viewCenterY = -5;  // every offset positive: truncation floors
    const double scale = 1.5;
    g_viewScale = scale;
    Project();
    DrawSimpleContours(mask);
    const double grad = std::hypot(0.3, 0.2);
    std::set<int> levels, indexLevels;
    int pixels = 0;
    double worst = 0;
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) {
            const uint32_t p = Pixel(c, r);
            if (p != Color(kSimpleContourColor) && p != Color(kSimpleIndexContourColor)) continue;
            ++pixels;
            const double x = g_viewCenterX + (r - g_viewportCenterY + 0.5) / scale;
            const double y = g_viewCenterY + (c - g_viewportCenterX + 0.5) / scale;
            const double h = z(x, y);
            const int level = static_cast<int>(std::lround(h));
            const double off = std::fabs(h - level) / grad * scale;  // pixels from the line
            worst = std::max(worst, off);
            ASSERT_LE(off, 1.0) << c << "," << r;
            (p == Color(kSimpleIndexContourColor) ? indexLevels : levels).insert(level);
        }
    EXPECT_GT(pixels, 500);
    // Every level from 6 to 24 drawn, the multiples of 5 in the index colour only.
    for (int level = 6; level <= 24; ++level)
        EXPECT_TRUE((level % 5 == 0 ? indexLevels : levels).count(level)) << level;
    for (int level : indexLevels) EXPECT_EQ(level % 5, 0) << level;
    for (int level : levels) EXPECT_NE(level % 5, 0) << level;

    // No interval, no lines; a triangle wholly off the buffer is skipped.
    Clear();
    g_simpleContourInterval = 0;
    DrawSimpleContours(mask);
    EXPECT_EQ(ColoredPixels(kSimpleContourColor) + ColoredPixels(kSimpleIndexContourColor), 0);
    g_simpleContourInterval = 1;
    g_viewCenterX = 10000;
    Project();
    DrawSimpleContours(mask);
    EXPECT_EQ(ColoredPixels(kSimpleContourColor) + ColoredPixels(kSimpleIndexContourColor), 0);
}

TEST_F(LayerTest, AnIntervalOfATenthMarksEveryMetreAsIndex) {
    OneTriangle({{{0, 0, 10}, {0, 40, 10}, {40, 0, 12}}});
    g_simpleContourInterval = 0.1;
    g_simpleContourIndexInterval = SimpleContourIndexIntervalFor(0.1);
    g_viewScale = 2;
    g_viewCenterX = g_viewCenterY = 15;
    Project();
    const uint8_t mask[] = {0, 1, 0, 0};
    DrawSimpleContours(mask);
    // The level 11 m runs east-west at X = 20: index colour there, plain between.
    int32_t c, r;
    ASSERT_TRUE(PlanGroundToBuffer(20, 5, &c, &r));
    EXPECT_EQ(Pixel(c, r), Color(kSimpleIndexContourColor));
    ASSERT_TRUE(PlanGroundToBuffer(22, 5, &c, &r));
    EXPECT_EQ(Pixel(c, r), Color(kSimpleContourColor));
}

TEST_F(LayerTest, ALevelThroughACornerDrawsThroughThatCorner) {
    // Corner B (0, 40) at exactly 20 m: the 20 m line runs from B to the middle of C-A.
    OneTriangle({{{0, 0, 10}, {0, 40, 20}, {40, 0, 30}}});
    g_simpleContourInterval = 10;
    g_simpleContourIndexInterval = 50;
    g_viewScale = 2;
    g_viewCenterX = g_viewCenterY = 15;
    Project();
    const uint8_t mask[] = {0, 1, 0, 0};
    DrawSimpleContours(mask);
    int32_t c, r;
    ASSERT_TRUE(PlanGroundToBuffer(0, 40, &c, &r));
    EXPECT_EQ(Pixel(c, r), Color(kSimpleContourColor));
    ASSERT_TRUE(PlanGroundToBuffer(20, 0, &c, &r));
    EXPECT_EQ(Pixel(c, r), Color(kSimpleContourColor));
    ASSERT_TRUE(PlanGroundToBuffer(10, 20, &c, &r));
    EXPECT_EQ(Pixel(c, r), Color(kSimpleContourColor));
}

class BirdsEyeLayerTest : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        g_birdsEyeOn = 1;
        g_birdsEyeAzimuth = 0;
        g_birdsEyeTilt = -0.2;
        g_birdsEyeRoll = 0;
        g_heightScale = 1;
        g_focalLength = g_bufferMaxX;
        g_viewScale = 2;
    }
    // The pixels of the needle's colour within `radius` of (column, row).
    static int NeedleNear(int32_t column, int32_t row, int32_t radius) {
        int n = 0;
        for (int32_t r = row - radius; r <= row + radius; ++r)
            for (int32_t c = column - radius; c <= column + radius; ++c)
                n += Pixel(c, r) == Color(kNorthArrowColor);
        return n;
    }
};

TEST_F(BirdsEyeLayerTest, TheNorthArrowTurnsWithTheAzimuth) {
    struct Case {
        double azimuth;
        int32_t dc, dr;  // where north lies from (50, 50)
    };
    g_birdsEyeTilt = -1.3;  // looking well down: north lies flat on the screen
    for (const Case& k : {Case{0, 0, 1}, Case{kPi / 2, 1, 0}, Case{kPi, 0, -1}}) {
        g_birdsEyeAzimuth = k.azimuth;
        BuildBirdsEyeCamera();
        Clear();
        DrawNorthArrow();
        int32_t c, r;
        NorthArrowPosition(0, 100, 0, &c, &r);
        EXPECT_EQ(Pixel(c, r), Color(kNorthArrowColor)) << k.azimuth;
        // The tip lies 20 or more pixels from the corner's centre, that way.
        EXPECT_GT(k.dc * (c - 50) + k.dr * (r - 50), 20) << k.azimuth << " " << c << "," << r;
        EXPECT_GT(NeedleNear(50 + 20 * k.dc, 50 + 20 * k.dr, 2), 0) << k.azimuth;
        // The upright stick in its light red.
        NorthArrowPosition(0, -40, 0, &c, &r);
        EXPECT_EQ(Pixel(c, r), 0xFF8080u) << k.azimuth;
    }
}

// A segment through the near plane shows its part in front of it, drawn the same either way
// round: from the point ahead to the window's side (the generator in the far-coordinates
// tests judges where).
TEST_F(BirdsEyeLayerTest, ASegmentCrossingTheNearPlaneShowsItsPartInFront) {
    BuildBirdsEyeCamera();
    // A point in front of the eye and one behind it, on the line of sight.
    const double ax = g_eyeX + 50 * g_cameraMatrix[8], ay = g_eyeY + 50 * g_cameraMatrix[6];
    const double az = g_eyeZ + 50 * g_cameraMatrix[7];
    const double bx = g_eyeX - 50 * g_cameraMatrix[8] + 5, by = g_eyeY - 50 * g_cameraMatrix[6];
    const double bz = g_eyeZ - 50 * g_cameraMatrix[7];
    int32_t c, r;
    ASSERT_TRUE(ProjectGround3D(ax, ay, az, &c, &r));
    ASSERT_FALSE(ProjectGround3D(bx, by, bz, &c, &r));
    g_lineColor = Color(46);
    DrawLine3D(ax, ay, az, bx, by, bz);
    const int once = ColoredPixels(46);
    EXPECT_GT(once, 2);  // cut at the near plane a few pixels off the centre
    ASSERT_TRUE(ProjectGround3D(ax, ay, az, &c, &r));
    EXPECT_EQ(Pixel(c, r), Color(46));
    Clear();
    DrawLine3D(bx, by, bz, ax, ay, az);
    EXPECT_EQ(ColoredPixels(46), once);
    // A segment wholly behind the eye draws nothing.
    Clear();
    DrawLine3D(bx, by, bz, bx - 5, by + 5, bz);
    EXPECT_EQ(ColoredPixels(46), 0);
}

// A slope arrow whose upper end lies behind the eye (its triangle reaching back past the
// camera) shows its part in front, down to its head.
TEST_F(BirdsEyeLayerTest, ASlopeArrowThroughTheNearPlaneShowsItsPartInFront) {
    SetHeadlessKeyDown(key::kAlt, true);  // the target's height as set
    g_targetZ = 0;
    g_viewCenterX = g_viewCenterY = 0;
    BuildBirdsEyeCamera();
    // Along the view in plan: the arrow's ends 20 m behind the eye and 60 m ahead of it.
    const double fn = g_cameraMatrix[8], fe = g_cameraMatrix[6], f = std::hypot(fn, fe);
    const double un = fn / f, ue = fe / f;
    const double sn = g_eyeX - 20 * un, se = g_eyeY - 20 * ue, dn = g_eyeX + 60 * un, de = g_eyeY + 60 * ue;
    const double p0n = (9 * sn - dn) / 8, p0e = (9 * se - de) / 8, mn = (9 * dn - sn) / 8, me = (9 * de - se) / 8;
    const Corners t{{{p0n, p0e, 100}, {mn - 50 * ue, me + 50 * un, 0}, {mn + 50 * ue, me - 50 * un, 0}}};
    OneTriangle(t);
    SlopeArrow arrow;
    const double corners[3][3] = {{t.c[0][0], t.c[0][1], t.c[0][2]}, {t.c[1][0], t.c[1][1], t.c[1][2]},
                                  {t.c[2][0], t.c[2][1], t.c[2][2]}};
    ASSERT_TRUE(ComputeSlopeArrow(corners, 10, 30, &arrow));
    int32_t c, r;
    ASSERT_FALSE(ProjectGround3D(arrow.up[0], arrow.up[1], arrow.up[2], &c, &r));
    ASSERT_TRUE(ProjectGround3D(arrow.down[0], arrow.down[1], arrow.down[2], &c, &r));
    g_colorBandParams.gentleSlope = 10;
    g_colorBandParams.steepSlope = 30;
    g_showSlopeLines = kSlopeLinesOn;
    Project();
    for (int32_t i = 1; i <= 3; ++i) WritePoints()[i].multiUse = 4;
    const uint8_t mask[] = {0, 1, 0, 0};
    DrawSlopeLines(mask);
    EXPECT_GT(ColoredPixels(kSteepSlopeLineColor), 20);
    EXPECT_EQ(Pixel(c, r), Color(kSteepSlopeLineColor));
    SetHeadlessKeyDown(key::kAlt, false);
}

TEST_F(BirdsEyeLayerTest, SlopeLinesOnlyOnNearTriangles) {
    OneTriangle(NorthwardSlope(40, 0));
    g_colorBandParams.gentleSlope = 10;
    g_colorBandParams.steepSlope = 30;
    g_showSlopeLines = kSlopeLinesOn;
    g_viewCenterX = g_viewCenterY = 15;
    Project();
    const uint8_t mask[] = {0, 1, 0, 0};
    for (int32_t i = 1; i <= 3; ++i) WritePoints()[i].multiUse = 4;
    DrawSlopeLines(mask);
    EXPECT_GT(ColoredPixels(kSteepSlopeLineColor), 8);
    Clear();
    WritePoints()[1].multiUse = 3;  // sizes add up to 11: too far off
    DrawSlopeLines(mask);
    EXPECT_EQ(ColoredPixels(kSteepSlopeLineColor), 0);
}

}  // namespace

namespace {

// The layers as the painter draws them in a full repaint, switched by the view's flags.
class PaintedLayers : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        InstallSimpleContourLayer();
        InstallSlopeLineLayer();
        InstallNorthArrowLayer();
    }
    void TearDown() override {
        g_painterLayers.simpleContours = nullptr;
        g_painterLayers.slopeLines = nullptr;
        g_painterLayers.northArrow = nullptr;
        LayerTest::TearDown();
    }
};

TEST_F(PaintedLayers, FlagsShowTheLayersInTheFrame) {
    OneTriangle(NorthwardSlope(40));
    g_colorBandParams.gentleSlope = 10;
    g_colorBandParams.steepSlope = 30;
    g_simpleContourInterval = 5;
    g_simpleContourIndexInterval = 1000;
    g_viewCenterX = g_viewCenterY = 15;
    g_viewScale = 2;
    g_showTin = 0;
    g_showPoints = 0;
    struct Case {
        int32_t contours, slopes;
    };
    for (const Case& k : {Case{0, 0}, Case{-1, 0}, Case{0, kSlopeLinesOn}, Case{-1, kSlopeLinesOn}}) {
        g_showSimpleContours = k.contours;
        g_showSlopeLines = k.slopes;
        g_redrawMask = -1;
        ASSERT_EQ(Paint(), 1);
        EXPECT_EQ(ColoredPixels(kSimpleContourColor) > 0, k.contours != 0) << k.contours;
        EXPECT_EQ(ColoredPixels(kSteepSlopeLineColor) > 0, k.slopes != 0) << k.slopes;
        EXPECT_EQ(ColoredPixels(kNorthArrowColor), 0) << "no needle in the plan";
    }
    g_showSimpleContours = 0;
    g_showSlopeLines = 0;
    g_birdsEyeOn = 1;
    g_birdsEyeTilt = -1.0;
    g_focalLength = g_bufferMaxX;
    g_redrawMask = -1;
    ASSERT_EQ(Paint(), 1);
    EXPECT_GT(ColoredPixels(kNorthArrowColor), 50);
    EXPECT_TRUE(AnyInBox(Color(kNorthArrowColor), 40, 40, 60, 60));
}

// A triangle larger than the window, every corner off it: its contour at half its height
// (north 0, east -250 .. 250, closed form) fills the centre row of the window at every zoom.
TEST_F(PaintedLayers, ContoursOfATriangleAroundTheWindowCrossIt) {
    OneTriangle({{{-500, -500, 0}, {-500, 500, 0}, {500, 0, 10}}});
    g_simpleContourInterval = 5;
    g_simpleContourIndexInterval = 1000;
    g_showTin = 0;
    g_showPoints = 0;
    g_showSimpleContours = -1;
    for (const double scale : {1.0, 3.0, 1e3, 1e7}) {
        SCOPED_TRACE(scale);
        g_viewScale = scale;
        g_redrawMask = -1;
        g_projectionValid = 0;
        ASSERT_EQ(Paint(), 1);
        int inRow = 0;
        for (int32_t c = 0; c <= g_bufferMaxX; ++c)
            inRow += Pixel(c, g_viewportCenterY) == Color(kSimpleContourColor);
        EXPECT_EQ(inRow, kWidth + 1);
        EXPECT_EQ(ColoredPixels(kSimpleContourColor), kWidth + 1);
    }
    g_showSimpleContours = 0;
}

// The slope arrow of a triangle larger than the window, every corner more than ten window
// widths off, runs up the middle column (east 0, closed form) across the whole window.
TEST_F(PaintedLayers, SlopeArrowOfATriangleAroundTheWindowCrossesIt) {
    OneTriangle({{{-500, -500, 0}, {-500, 500, 0}, {500, 0, 100}}});
    g_colorBandParams.gentleSlope = 1;
    g_colorBandParams.steepSlope = 80;
    g_showTin = 0;
    g_showPoints = 0;
    g_showSlopeLines = kSlopeLinesOn;
    // At 1e7 the arrow's ends lie beyond the offsets' range.
    for (const double scale : {1.0, 3.0, 1e3, 1e6, 1e7}) {
        SCOPED_TRACE(scale);
        g_viewScale = scale;
        g_redrawMask = -1;
        g_projectionValid = 0;
        ASSERT_EQ(Paint(), 1);
        int inColumn = 0;
        for (int32_t r = 0; r <= g_bufferMaxY; ++r)
            inColumn += Pixel(g_viewportCenterX, r) == Color(kSlopeLineColor);
        EXPECT_EQ(inColumn, kHeight + 1);
    }
    g_showSlopeLines = 0;
}

}  // namespace
