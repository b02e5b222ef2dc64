// Spline sampling: the parameters of a B-spline, its refusals, the cubic curve through
// control points, and the smoothness shared with the import dialog.
#include <gtest/gtest.h>

#include <cmath>

#include "dxf/dxf_import_params.h"
#include "dxf/dxf_spline.h"

namespace {

// Builds a spline record with a reset entity head. Knots default to none and quality to 40, so
// callers that pass only control points get the knotless cubic-through-points case at the default
// smoothness.
DxfSplineRecord Record(std::vector<DxfPoint3> control, std::vector<double> knots = {}, int32_t quality = 40) {
    DxfSplineRecord s;
    ResetDxfEntityHead(s.head);
    s.control = std::move(control);
    s.knots = std::move(knots);
    s.quality = quality;
    return s;
}

TEST(DxfSpline, IntegerKnotsAreSampledAtFifthsAndAtTheEnd) {
    // Eight control points with order 4 need 8 + 4 = 12 knots; the interior knots 1 to 4 split the
    // range 0 to 5 into five unit spans.
    const std::vector<double> knots = {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5};
    const std::vector<double> t = BSplineSampleParameters(8, 4, knots);
    // Five spans at five samples each give 25 parameters, i / 5 for i = 0..24, and the closing 5
    // makes 26; the loop checks the last one as 25 / 5.0 = 5.
    ASSERT_EQ(t.size(), 26u);  // t = i / 5 below 5, then 5 itself
    for (size_t i = 0; i < t.size(); ++i) EXPECT_DOUBLE_EQ(t[i], i / 5.0);
}

// A clamped B-spline starts on its first control point and ends on its last: whatever
// the sampling, the drawn curve must reach both.
TEST(DxfSpline, ClampedCurvesEndOnTheirLastControlPoint) {
    struct Row {
        const char* what;
        std::vector<DxfPoint3> control;
        std::vector<double> knots;
    };
    // The rows vary the knot range: integer spans, uneven knots inside 0 to 1, and a range that
    // starts at 2 rather than 0, so the endpoints cannot rely on a parameter of zero.
    const Row rows[] = {
        {"8 points, knots 0 to 5",
         {{0, 0, 0}, {10, 5, 1}, {20, -5, 2}, {30, 10, 3}, {40, 0, 4}, {50, 8, 5}, {60, 2, 6}, {70, 20, 7}},
         {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5}},
        {"6 points, knots 0 to 3",
         {{0, 0, 0}, {10, 5, 0}, {20, -5, 0}, {30, 10, 0}, {40, 0, 0}, {50, 8, 0}},
         {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}},
        {"knots 0 to 1", {{0, 0, 0}, {4, 6, 0}, {9, -2, 0}, {12, 3, 0}, {15, 1, 2}}, {0, 0, 0, 0.3, 0.7, 1, 1, 1}},
        {"knots 2 to 12.5", {{1, 1, 0}, {4, 6, 0}, {9, -2, 0}, {12, 3, 0}}, {2, 2, 2, 2, 12.5, 12.5, 12.5, 12.5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Quality 0 and 100 are the ends of the smoothness range and 40 is the default; the 1e-12
        // tolerance means the end must be hit by a sample, not merely approached.
        for (int32_t quality : {0, 40, 100}) {
            DxfSplineRecord s = Record(r.control, r.knots, quality);
            std::vector<DxfPoint3> out;
            ASSERT_GE(EvaluateDxfSpline(s, out), 2);
            EXPECT_NEAR(out.front().x, r.control.front().x, 1e-12);
            EXPECT_NEAR(out.front().y, r.control.front().y, 1e-12);
            EXPECT_NEAR(out.front().z, r.control.front().z, 1e-12);
            EXPECT_NEAR(out.back().x, r.control.back().x, 1e-12);
            EXPECT_NEAR(out.back().y, r.control.back().y, 1e-12);
            EXPECT_NEAR(out.back().z, r.control.back().z, 1e-12);
        }
    }
}

TEST(DxfSpline, BSplineRefusals) {
    struct Row {
        const char* what;
        size_t controls;
        std::vector<double> knots;
        const char* message;
    };
    const Row rows[] = {
        {"order 13", 4, std::vector<double>(17, 0.0), "制御点に対してノットが多すぎます(階数 13)"},
        {"one control point", 1, {0, 0, 1, 1}, "制御点が少ない"},
        {"too few knots", 4, {0, 0, 1, 1, 1}, "制御点に対して、ノット数が足りません"},
        {"decreasing knots", 4, {0, 0, 0, 0, 2, 1, 1, 1}, "ノット配列は単調増加ではありません"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<DxfPoint3> control;
        // The y values alternate 0, 1, 0, 1, so the control points never lie on one line.
        for (size_t i = 0; i < r.controls; ++i) control.push_back({double(i), double(i % 2), 0});
        DxfSplineRecord s = Record(control, r.knots);
        std::vector<DxfPoint3> out;
        // A refusal returns -1 and leaves its reason in the record's head message, which the next
        // line compares byte for byte.
        EXPECT_EQ(EvaluateDxfSpline(s, out), -1);
        EXPECT_STREQ(s.head.message, r.message);
    }
}

// Knot spans from 1 to 1e12 must not change how many samples are drawn beyond
// kMaxDxfSplineSamples; the sample count must come from the spans, not from the raw parameter
// width.
TEST(DxfSpline, KnotRangesOfAnySizeGiveABoundedCurve) {
    struct Row {
        const char* what;
        std::vector<double> knots;
    };
    const Row rows[] = {
        {"0 to 1", {0, 0, 0, 0, 1, 1, 1, 1}},
        {"0 to 1e12", {0, 0, 0, 0, 1e12, 1e12, 1e12, 1e12}},
        {"0 to 5000", {0, 0, 0, 0, 5000, 5000, 5000, 5000}},
    };
    const std::vector<DxfPoint3> control = {{0, 0, 0}, {1, 5, 0}, {2, -5, 0}, {3, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DxfSplineRecord s = Record(control, r.knots, 100);
        std::vector<DxfPoint3> out;
        const int32_t n = EvaluateDxfSpline(s, out);
        ASSERT_GE(n, 2);
        EXPECT_LE(n, kMaxDxfSplineSamples);
        // A clamped curve runs from its first control point to its last.
        EXPECT_NEAR(out.front().x, 0, 1e-12);
        EXPECT_NEAR(out.front().y, 0, 1e-12);
        // The end is checked at 1e-9 rather than 1e-12, leaving room for rounding when the last
        // parameter is as large as 1e12.
        EXPECT_NEAR(out.back().x, 3, 1e-9);
        EXPECT_NEAR(out.back().y, 0, 1e-9);
    }
}

TEST(DxfSpline, CubicCurveThroughControlPoints) {
    struct Row {
        const char* what;
        std::vector<DxfPoint3> control;
        int32_t maxPoints;
    };
    const Row rows[] = {
        {"three collinear points", {{0, 0, 0}, {5, 5, 0}, {10, 10, 0}}, 3},
        {"two points", {{1, 1, 0}, {4, 5, 0}}, 3},
        {"five points", {{0, 0, 0}, {10, 4, 0}, {20, -3, 0}, {30, 6, 0}, {40, 0, 0}}, 400},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // With no knots given, the record is drawn as a cubic curve through its control points
        // rather than a B-spline, and the first point must be the first control point exactly.
        DxfSplineRecord s = Record(r.control);
        std::vector<DxfPoint3> out;
        const int32_t n = EvaluateDxfSpline(s, out);
        ASSERT_GE(n, 2);
        EXPECT_LE(n, r.maxPoints);
        EXPECT_EQ(out.front().x, r.control.front().x);
        EXPECT_EQ(out.front().y, r.control.front().y);
        for (const DxfPoint3& p : out) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        if (r.control.size() <= 3) {
            // Straight runs stay on their line.
            const DxfPoint3 a = r.control.front(), b = r.control.back();
            for (const DxfPoint3& p : out)
                EXPECT_NEAR((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x), 0, 1e-9);
        }
    }
}

TEST(DxfSpline, ClosedCubicCurveStopsBeforeItsStart) {
    // The first and last control points coincide, so the curve is closed.
    DxfSplineRecord s = Record({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, {}, 100);
    std::vector<DxfPoint3> out;
    ASSERT_GT(EvaluateDxfSpline(s, out), 4);
    EXPECT_NEAR(out.front().x, 0, 1e-12);
    EXPECT_NEAR(out.front().y, 0, 1e-12);
    const double gap = std::hypot(out.back().x, out.back().y);
    // The last sample lies within 2 units of the start yet is not on it, so the start point is not
    // repeated at the end.
    EXPECT_GT(gap, 0);
    EXPECT_LT(gap, 2);
}

TEST(DxfSpline, GivenTangentsAreDirections) {
    // A start tangent straight up (its x is 0) and an end tangent straight down.
    DxfSplineRecord s = Record({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {}, 100);
    s.startTangent = {0, 1, 0};
    // The end tangent is three times as long as the start tangent; the curve's shape must depend
    // only on the tangents' directions, not on their lengths.
    s.endTangent = {0, -3, 0};
    std::vector<DxfPoint3> out;
    ASSERT_GT(EvaluateDxfSpline(s, out), 3);
    for (const DxfPoint3& p : out) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // The curve leaves upwards and comes in from above.
    EXPECT_GT(out[1].y, 0);
    // An angle above 0.3 rad shows that the first step rises steeply instead of running along the
    // x axis toward the next control point.
    EXPECT_GT(std::atan2(out[1].y - out[0].y, out[1].x - out[0].x), 0.3);
    EXPECT_GT(out[out.size() - 2].y, 0);
}

// A quadratic arc with the middle weight cos(a / 2) lies on its circle (closed form); the
// weights count only as a full, positive set, and a set of ones changes nothing at all.
TEST(DxfSpline, WeightsDrawConicsWhereTheyCount) {
    // A centre far from the origin tests precision at survey-sized coordinates, and the tolerance
    // 1e-9 * (1 + r) scales with the radius.
    const double cx = 512345.5, cy = 1000000.25;
    for (double r : {1e-3, 1.0, 2500.0}) {
        for (double a : {0.1, 1.0, 1.5707963267948966, 2.5}) {
            SCOPED_TRACE(testing::Message() << "radius " << r << " angle " << a);
            // h puts the middle control point where the end tangents meet; for r = 1 and a = π/2,
            // h = √2, and the point lies at (1, 1) from the centre.
            const double h = r / std::cos(a / 2);
            const std::vector<DxfPoint3> control = {
                {cx + r, cy, 0},
                {cx + h * std::cos(a / 2), cy + h * std::sin(a / 2), 0},
                {cx + r * std::cos(a), cy + r * std::sin(a), 0}};
            DxfSplineRecord s = Record(control, {0, 0, 0, 1, 1, 1}, 100);
            s.weights = {1, std::cos(a / 2), 1};
            std::vector<DxfPoint3> out;
            ASSERT_GT(EvaluateDxfSpline(s, out), 2);
            for (const DxfPoint3& p : out)
                EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), r, 1e-9 * (1 + r));
        }
    }
    const std::vector<DxfPoint3> control = {
        {0, 0, 0}, {10, 5, 1}, {20, -5, 2}, {30, 10, 3}, {40, 0, 4}};
    const std::vector<double> knots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    DxfSplineRecord plain = Record(control, knots, 100);
    std::vector<DxfPoint3> want;
    ASSERT_GT(EvaluateDxfSpline(plain, want), 2);
    // The sets are: all ones, four weights for five points, a zero, a negative weight, and a NaN.
    // Each must give output identical to the unweighted curve.
    const std::vector<double> ignored[] = {{1, 1, 1, 1, 1},
                                           {1, 2, 3, 4},
                                           {1, 2, 0, 4, 5},
                                           {1, -2, 3, 4, 5},
                                           {1, 2, std::nan(""), 4, 5}};
    for (const std::vector<double>& w : ignored) {
        DxfSplineRecord s = Record(control, knots, 100);
        s.weights = w;
        std::vector<DxfPoint3> out;
        // The same sample count and exact equality of every coordinate show that an ignored weight
        // set takes the same path as no weights at all.
        ASSERT_EQ(EvaluateDxfSpline(s, out), static_cast<int32_t>(want.size()));
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].x, want[i].x);
            EXPECT_EQ(out[i].y, want[i].y);
            EXPECT_EQ(out[i].z, want[i].z);
        }
    }
}

TEST(DxfSpline, SmoothnessSteps) {
    struct Row {
        int32_t quality;
        int32_t samples;
        int32_t tolerance;
    };
    // Each row maps a quality to a sample count and a tolerance. A step below 100 halves the
    // samples from 200 to 100 and raises the tolerance from 1 to 5; quality 0 ends at 6 samples
    // and a tolerance of 80.
    for (const Row& r : {Row{100, 200, 1}, Row{99, 100, 5}, Row{60, 50, 10}, Row{40, 25, 20}, Row{20, 13, 40}, Row{0, 6, 80}}) {
        int32_t samples = 0, tolerance = 0;
        DxfSplineDensity(r.quality, samples, tolerance);
        EXPECT_EQ(samples, r.samples) << r.quality;
        EXPECT_EQ(tolerance, r.tolerance) << r.quality;
    }
}

TEST(DxfImportParams, SliderAndKindSwitches) {
    // StartDxfImportParams takes its spline quality from this global, so it is set first, and it
    // is put back to 40 at the end for the tests that follow.
    g_dxfSplineQuality = 40;
    DxfImportParams p = StartDxfImportParams();
    EXPECT_EQ(p.readArc, 1);
    EXPECT_EQ(p.xyMode, 0);
    EXPECT_EQ(p.unit, 0);
    EXPECT_EQ(p.clipToExtents, 1);
    int32_t position = DxfSplineSliderPosition(p.splineQuality);
    // Quality 40 is slider position 2.
    EXPECT_EQ(position, 2);
    for (int i = 0; i < 5; ++i) position = StepDxfSplineSlider(position, +1);
    // Five steps up from 2 stop at 5, the top position, which StartDxfImport turns into quality
    // 100 in both the parameters and the global.
    EXPECT_EQ(position, 5);
    StartDxfImport(p, position);
    EXPECT_EQ(p.splineQuality, 100);
    EXPECT_EQ(g_dxfSplineQuality, 100);
    // Stepping down from position 0 stays at 0.
    EXPECT_EQ(StepDxfSplineSlider(0, -1), 0);

    // Shift-click: all cleared, all set; after ticking the nine visible boxes by hand the
    // two without a box are still clear, so the next click sets all, the one after clears.
    ToggleAllDxfKinds(p);
    EXPECT_EQ(p.read3dFace + p.readArc + p.readCircle + p.readLine + p.readPoint + p.readSolid + p.readText +
                  p.readVertex + p.readBlocks + p.readMText + p.readSpline, 0);
    ToggleAllDxfKinds(p);
    EXPECT_EQ(p.readBlocks + p.readMText + p.readSpline, 3);
    // This third call clears every kind again before the nine boxes are ticked by hand, leaving
    // readBlocks and readMText clear.
    ToggleAllDxfKinds(p);
    p.read3dFace = p.readArc = p.readCircle = p.readLine = p.readPoint = p.readSolid = p.readText = p.readVertex =
        p.readSpline = 1;
    ToggleAllDxfKinds(p);
    EXPECT_EQ(p.readLine + p.readBlocks + p.readMText, 3);
    ToggleAllDxfKinds(p);
    // The toggle sets everything when any kind is clear and clears everything when all are set, so
    // the second click after the hand ticks clears readLine too.
    EXPECT_EQ(p.readLine + p.readBlocks + p.readMText, 0);
    g_dxfSplineQuality = 40;
}

}  // namespace
