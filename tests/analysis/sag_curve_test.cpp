#include "analysis/sag_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "../support/typed_field_check.h"
#include "../section/section_test_support.h"
#include "../support/jacksboro_grid.h"
#include "model/geometry.h"
#include "model/tin_calc_command.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "shell/tool_mode.h"
#include "view/pick_overlay.h"
#include "view/view_state.h"
#include "volume/mesh_from_tin.h"

namespace {

using sectiontest::SectionFixture;

class SagCurveTest : public SectionFixture {
protected:
    void SetUp() override {
        SectionFixture::SetUp();
        // The profile survives InitDataModel: a test run before in the same process may
        // have left a section in it.
        g_profile.left.count = g_profile.right.count = 0;
        g_birdsEyeOn = 0;
        g_linePickState = 0;
        g_towerStart = g_towerEnd = {};
        LineTools() = {};
        LineTools().openSag = [this](double t) { m_opened = t; };
    }
    void TearDown() override {
        LineTools() = {};
        g_linePickState = 0;
        SectionFixture::TearDown();
    }
    double m_opened = -1;
};

double Tilted(double x, double y) { return 100 + 0.05 * x + 0.01 * y; }

TEST_F(SagCurveTest, ExtensionRatioIsClampedToTheSpan) {
    g_towerStart = {0, 0, 0};
    g_towerEnd = {30, 40, 0};  // 50 m apart
    struct Case {
        double width, t;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 0.1}, Case{50, 1}, Case{80, 1}, Case{-3, 0}})
        EXPECT_DOUBLE_EQ(TowerExtensionRatio(c.width), c.t) << c.width;
    EXPECT_EQ(TowerWidthText(), "5.000");
    double v = 0;
    EXPECT_TRUE(TowerInputValue("12.3456789", "X", &v));
    EXPECT_DOUBLE_EQ(v, 12.34568);
    testsupport::ExpectBadFieldsRefused({"X", [&v] { return std::to_string(v); },
                                         [&v](const std::string& t) { EXPECT_FALSE(TowerInputValue(t, "X", &v)); }});
}

TEST_F(SagCurveTest, TowerInputConfirmsSThenEThenTheWidth) {
    BuildGrid(10, 10, Tilted);
    TowerInputState st;
    EXPECT_FALSE(ConfirmTowerInput(st, 20, 20));
    EXPECT_EQ(g_linePickState, 1);
    // E on S is refused and S stays confirmed.
    st = {};
    EXPECT_FALSE(ConfirmTowerInput(st, 20, 20));
    EXPECT_EQ(g_linePickState, 1);
    st = {};
    EXPECT_TRUE(ConfirmTowerInput(st, 20, 80));
    EXPECT_TRUE(st.widthMode);
    EXPECT_EQ(g_linePickState, 2);
    EXPECT_EQ(g_profile.right.count, 0);  // nothing cut before the width
    EXPECT_FALSE(ConfirmTowerInput(st, 6, 0));
    EXPECT_DOUBLE_EQ(m_opened, 0.1);
    // The profile runs 6 m beyond both towers, which stand on the ground.
    ASSERT_GE(g_profile.right.count, 2);
    EXPECT_NEAR(g_profile.right.y[1], 14, 1e-9);
    EXPECT_NEAR(g_towerStart.z, Tilted(20, 20), 1e-9);
    EXPECT_NEAR(g_towerEnd.z, Tilted(20, 80), 1e-9);
    // A new S after a cut starts the next line.
    st = {};
    EXPECT_FALSE(ConfirmTowerInput(st, 50, 50));
    EXPECT_EQ(g_linePickState, 1);
    EXPECT_DOUBLE_EQ(g_towerStart.x, 50);
}

// A line that gives no profile (towers a hair apart, a line beside the TIN) opens no window
// and restarts the pick; the user is told why instead of the click seeming lost. Witness:
// the grid's extent 0..100.
TEST_F(SagCurveTest, ALineWithoutProfileIsToldAndRestartsThePick) {
    BuildGrid(10, 10, Tilted);
    struct Case {
        double sx, sy, ex, ey, width;
        bool opens;
    };
    const Case cases[] = {
        {20, 20, 20, 80, 6, true},
        {20, 20, 20, 20 + 5e-6, 0, false},       // closer than the cut's 1e-5
        {20, 20, 20 + 1e-15, 20 + 3e-6, 0, false},
        {200, 200, 300, 300, 10, false},         // beside the TIN
        {-50, -10, -50, 200, 0, false},
        {50, -20, 50, 80, 0, true},              // S outside, moved onto the profile
    };
    for (const Case& c : cases) {
        ClearRecordedMessages();
        m_opened = -1;
        g_linePickState = 0;
        TowerInputState st;
        ASSERT_FALSE(ConfirmTowerInput(st, c.sx, c.sy));
        st = {};
        ASSERT_TRUE(ConfirmTowerInput(st, c.ex, c.ey)) << c.ex << " " << c.ey;
        EXPECT_FALSE(ConfirmTowerInput(st, c.width, 0));
        EXPECT_EQ(m_opened >= 0, c.opens) << c.sx << " " << c.sy << " " << c.ex << " " << c.ey;
        EXPECT_EQ(RecordedMessages().size(), c.opens ? 0u : 1u) << c.sx << " " << c.sy << " " << c.ex << " " << c.ey;
        if (!c.opens) {
            EXPECT_EQ(g_linePickState, 0);
        }
    }
}

TEST_F(SagCurveTest, ATowerOutsideTheTinMovesToTheProfileEnd) {
    BuildGrid(10, 10, Tilted);  // 0..100 both ways
    struct Case {
        LinePoint s, e;
        double t;
        LinePoint wantS, wantE;
    };
    const Case cases[] = {
        {{50, -20, 0}, {50, 80, 0}, 0, {50, 0, 0}, {50, 80, 0}},
        {{50, 30, 0}, {50, 130, 0}, 0.5, {50, 30, 0}, {50, 100, 0}},
        {{-10, 50, 0}, {110, 50, 0}, 0, {0, 50, 0}, {100, 50, 0}},
    };
    for (const Case& c : cases) {
        g_towerStart = c.s, g_towerEnd = c.e;
        BuildTowerGroundProfile(c.t);
        ASSERT_GE(g_profile.right.count, 2);
        EXPECT_NEAR(g_towerStart.x, c.wantS.x, 1e-9);
        EXPECT_NEAR(g_towerStart.y, c.wantS.y, 1e-9);
        EXPECT_NEAR(g_towerEnd.x, c.wantE.x, 1e-9);
        EXPECT_NEAR(g_towerEnd.y, c.wantE.y, 1e-9);
        EXPECT_NEAR(g_towerStart.z, Tilted(c.wantS.x, c.wantS.y), 1e-9);
        EXPECT_NEAR(g_towerEnd.z, Tilted(c.wantE.x, c.wantE.y), 1e-9);
    }
    // Without a TIN both towers go onto the first and last band point.
    InitDataModel();
    for (double y : {12.0, 30.0, 55.0}) AddPoint(0.05, y, 7 + y / 10);
    g_sectionBandWidth = 1;
    g_towerStart = {0, 0, 0}, g_towerEnd = {0, 60, 0};
    BuildTowerGroundProfile(0);
    EXPECT_EQ(g_profileFromPoints, 1);
    EXPECT_NEAR(g_towerStart.y, 12, 1e-9);
    EXPECT_NEAR(g_towerEnd.y, 55, 1e-9);
}

// Ground pieces from a height function on a 1 m grid of distances.
std::vector<GroundPoint> Ground(double from, double to, double (*f)(double)) {
    std::vector<GroundPoint> g;
    for (double d = from; d <= to; d += 1) g.push_back({d, f(d)});
    return g;
}
double Flat(double) { return 100; }
double Hump(double d) { return d > 45 && d < 55 ? 108 : 100; }

TEST_F(SagCurveTest, ClearanceOfTheCurveAndTheChord) {
    struct Case {
        double (*ground)(double);
        double top1, top2, a;
        bool curve, chord;
    };
    // Span 0..100; a = 100 sags 12.76 m below equal tops.
    const Case cases[] = {
        {Flat, 115, 115, 100, true, true},    // lowest point 2.24 m over the ground
        {Flat, 110, 110, 100, false, true},   // the vertex goes 2.76 m under
        {Hump, 115, 115, 100, false, true},   // the hump stands 5.76 m into the curve
        {Hump, 125, 125, 1000, true, true},   // sag 1.25: 15.75 m over the hump
        {Hump, 107, 107, 1e6, false, false},  // nearly straight, under the hump
        {Flat, 95, 130, 300, false, false},   // a top below the ground
    };
    for (const Case& c : cases) {
        CatenaryCurve curve;
        ASSERT_EQ(curve.Compute({0, 0, c.top1, 100, 0, c.top2, c.a, 1}), kCatenaryOk);
        const std::vector<GroundPoint> g = Ground(-20, 120, c.ground);
        EXPECT_EQ(SagCurveClears(g, curve.points), c.curve) << c.top1 << " " << c.a;
        EXPECT_EQ(SagChordClears(g, 0, c.top1, 100, c.top2), c.chord) << c.top1 << " " << c.a;
    }
}

// A ground piece of a centimetre to a metre, its ends a hair apart in height (up to 1e-4),
// under the vertex of a nearly straight curve (a = 1e6: the curve's pieces next to the vertex
// rise by 5e-7), and a chord as short and as close to level with a ground point one chord
// past its higher top: 12 um (and half the rise) over the curve or the chord's line cuts it,
// as much under clears it, against the closed-form vertex height and the chord's line.
// Pieces rising by a micrometre or less are judged as level; every judged point lies inside
// its piece or a chord from it, so that costs at most twice the rise, under the clearance
// tolerance. Taking steeper pieces as level reads the ground past the chord wrongly.
TEST_F(SagCurveTest, ShortGroundPiecesOfAHairsSlopeAreJudgedOnTheirSide) {
    const double a = 1e6, top = 100, span = 100;
    const double low = top - a * (std::cosh(span / 2 / a) - 1);
    for (double origin : {0.0, 1e6})
        for (double leg : {0.01, 0.1, 1.0})
            for (double rise : {3e-7, 1e-6, -1e-6, 1e-5, 1e-4, -1e-4})
                for (double side : {1.0, -1.0}) {
                    const double off = side * (1.2e-5 + std::fabs(rise) / 2);
                    const double mid = origin + span / 2;
                    CatenaryCurve curve;
                    ASSERT_EQ(curve.Compute({origin, 0, top, origin + span, 0, top, a, 1}),
                              kCatenaryOk);
                    // The ground's line passes the vertex `off` above it.
                    const std::vector<GroundPoint> g = {{origin - 20, low - 10},
                                                        {mid - leg / 2, low + off - rise / 2},
                                                        {mid + leg / 2, low + off + rise / 2},
                                                        {origin + span + 20, low - 10}};
                    EXPECT_EQ(SagCurveClears(g, curve.points), off < 0)
                        << origin << " " << leg << " " << rise << " " << off;
                    // A chord `leg` long rising by `rise`; the ground one chord past its higher
                    // top, where the chord's line runs above both tops.
                    const double past = rise >= 0 ? origin + 2 * leg : origin - leg;
                    const double line = top + (past - origin) / leg * rise;
                    const std::vector<GroundPoint> c = {{origin + leg / 2, top - 1},
                                                        {past, line + off}};
                    EXPECT_EQ(SagChordClears(c, origin, top, origin + leg, top + rise), off < 0)
                        << origin << " " << leg << " " << rise << " " << off;
                }
}

TEST_F(SagCurveTest, ATowerTopBelowTheGroundTurnsTheCurveMagenta) {
    BuildGrid(10, 10, [](double, double y) { return y > 40 && y < 60 ? 130.0 : 100.0; });
    g_towerStart = {50, 10, 0}, g_towerEnd = {50, 90, 0};
    BuildTowerGroundProfile(0.1);
    SagModel m;
    m.ratio = 0.1;
    RebuildSagModel(m);
    EXPECT_NEAR(m.s.z, 100, 1e-9);
    EXPECT_EQ(DefaultSagCoefficient(m), 64);
    EXPECT_TRUE(ComputeSagCurve(m, 60, 60, 2000).clear);
    EXPECT_FALSE(ComputeSagCurve(m, 10, 10, 2000).clear);
}

TEST_F(SagCurveTest, TypedValuesAreCorrected) {
    struct Case {
        double typed, a, h;
        bool aFixed, hFixed;
    };
    const Case cases[] = {{0, 1, 0, true, false},     {-4, 1, 0, true, true},    {0.5, 1, 0.5, true, false},
                          {250, 250, 250, false, false}, {NAN, 1, 0, true, true}, {INFINITY, 1, 0, true, true}};
    for (const Case& c : cases) {
        bool fa = false, fh = false;
        EXPECT_EQ(SagCoefficientValue(c.typed, &fa), c.a) << c.typed;
        EXPECT_EQ(SagHeightValue(c.typed, &fh), c.h) << c.typed;
        EXPECT_EQ(fa, c.aFixed) << c.typed;
        EXPECT_EQ(fh, c.hFixed) << c.typed;
    }
}

// The window's fields read whole: what holds no number (Qt's reading took "inf" and "nan")
// gives the fallback; a number with blanks around it is read.
TEST_F(SagCurveTest, FieldsThatHoldNoNumberGiveTheFallback) {
    for (const std::string& bad : testsupport::AllBadNumberFields()) EXPECT_EQ(SagFieldValue(bad, -7), -7) << bad;
    for (const std::string& bad : testsupport::RandomTextsThatAreNoNumbers(89))
        EXPECT_EQ(SagFieldValue(bad, -7), -7) << bad;
    EXPECT_EQ(SagFieldValue(" 12.5 ", -7), 12.5);
    EXPECT_EQ(SagFieldValue("-1e-3", -7), -1e-3);
}

TEST_F(SagCurveTest, HandlesAndFootDrags) {
    SagHandles h;
    h.x[1] = 100, h.y[1] = 50, h.x[2] = 100, h.y[2] = 200, h.x[3] = 400, h.y[3] = 60, h.x[4] = 400, h.y[4] = 210;
    struct Hit {
        int x, y, want;
    };
    for (const Hit& c : {Hit{100, 50, 1}, Hit{106, 56, 1}, Hit{107, 50, 0}, Hit{95, 205, 2}, Hit{400, 60, 3},
                         Hit{404, 213, 4}, Hit{250, 100, 0}})
        EXPECT_EQ(HitSagHandle(h, c.x, c.y), c.want) << c.x << "," << c.y;

    BuildGrid(10, 10, Tilted);
    g_towerStart = {50, 20, 0}, g_towerEnd = {50, 80, 0};
    BuildTowerGroundProfile(0.1);
    SagModel m;
    RebuildSagModel(m);
    const SagColumns cols{10, 500, 100, 400};
    struct Drag {
        int32_t which, column;
        bool moves;
    };
    for (const Drag& d : {Drag{2, 9, false}, Drag{2, 400, false}, Drag{4, 100, false}, Drag{4, 501, false},
                          Drag{2, 10, true}, Drag{4, 500, true}})
        EXPECT_EQ(DragSagFoot(m, d.which, d.column, d.which == 2 ? m.D1() : m.D2(), cols), d.moves) << d.which << " " << d.column;
    // S dragged 10 m toward E along the line, on the ground there.
    ASSERT_TRUE(DragSagFoot(m, 2, 150, m.D1() + 10, cols));
    EXPECT_NEAR(g_towerStart.y, 30, 1e-9);
    EXPECT_NEAR(g_towerStart.z, Tilted(50, 30), 1e-9);
}

TEST_F(SagCurveTest, SixStepsEastThenWestReturnTheLine) {
    BuildGrid(20, 10, Tilted, 1000.25, 2000.75);
    g_towerStart = {1080.25, 2050.75, 0}, g_towerEnd = {1130.25, 2150.75, 0};
    BuildTowerGroundProfile(0.1);
    SagModel m;
    m.ratio = 0.1;
    RebuildSagModel(m);
    const LinePoint s0 = g_towerStart, e0 = g_towerEnd;
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(ShiftSagLine(m, SagShift::East));
    EXPECT_NEAR(g_towerStart.y, s0.y + 6, 1e-9);
    EXPECT_NEAR(m.e.z, Tilted(e0.x, e0.y + 6), 1e-9);
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(ShiftSagLine(m, SagShift::West));
    for (const auto& [got, want] : {std::pair{g_towerStart, s0}, std::pair{g_towerEnd, e0}}) {
        EXPECT_NEAR(got.x, want.x, 1e-9);
        EXPECT_NEAR(got.y, want.y, 1e-9);
        EXPECT_NEAR(got.z, want.z, 1e-9);
    }
    // Sideways: perpendicular to the line, 1 m, right then left.
    ASSERT_TRUE(ShiftSagLine(m, SagShift::Right));
    EXPECT_NEAR(std::hypot(g_towerStart.x - s0.x, g_towerStart.y - s0.y), 1, 1e-9);
    EXPECT_NEAR((g_towerStart.x - s0.x) * (e0.x - s0.x) + (g_towerStart.y - s0.y) * (e0.y - s0.y), 0, 1e-9);
    ASSERT_TRUE(ShiftSagLine(m, SagShift::Left));
    EXPECT_NEAR(g_towerStart.x, s0.x, 1e-9);
    // A step off the TIN is refused and moves nothing.
    g_towerStart = {1000.75, 2050.75, 0};
    RebuildSagModel(m);
    EXPECT_FALSE(ShiftSagLine(m, SagShift::South));
    EXPECT_DOUBLE_EQ(g_towerStart.x, 1000.75);
}

TEST_F(SagCurveTest, GoldenReport) {
    SagReportValues v;
    v.s = {100, 200, 50};
    v.e = {100, 260, 56};
    v.hL = 10, v.hR = 12.5;
    v.a = 360;
    v.length = 61.234567;
    v.d1 = 5, v.d2 = 65;
    v.points = {{6, 0, 59.1234}, {35, 0, 55.5}, {64, 0, 68.25}};
    const std::string want =
        "[ S 地点 ]\r\n    X : 100.000\r\n    Y : 200.000\r\n    Z : 50.000 (基点)\r\n        60.000 (頂点)\r\n"
        "    H : 10.000\r\n\r\n"
        "[ E 地点 ]\r\n    X : 100.000\r\n    Y : 260.000\r\n    Z : 56.000 (基点)\r\n        68.500 (頂点)\r\n"
        "    H : 12.500\r\n\r\n"
        "[ 距離 ]\r\n    60.000 m\r\n\r\n"
        "[ 勾配 ]\r\n    10.000 %\r\n\r\n"
        "[ 曲線要素]\r\n    係数 : 360.000\r\n    実長 : 61.235 m\r\n\r\n"
        "[ 構成点 (x,y,z) ]\r\n"
        "    100.000  201.000  59.123\r\n    100.000  230.000  55.500\r\n    100.000  259.000  68.250\r\n";
    EXPECT_EQ(FormatTowerReport(v), want);
    ASSERT_TRUE(CopyTowerReport(v));
    EXPECT_EQ(Cp932ToUtf8(GetClipboardText()), want);
}

// A line of a = 1 over 1.5 km: cosh(750) is beyond the doubles, so no curve is computed;
// the report tells that rather than a length of 0.
TEST_F(SagCurveTest, AReportWithoutACurveGivesNoLength) {
    SagModel m;
    m.s = {0, 0, 50};
    m.e = {0, 1500, 50};
    m.originX = 0, m.originY = 0;
    const SagCurve c = ComputeSagCurve(m, 10, 10, 1);
    ASSERT_EQ(c.result, kCatenaryBadParameter);
    SagReportValues v;
    v.s = m.s, v.e = m.e, v.hL = v.hR = 10, v.a = 1, v.d1 = c.d1, v.d2 = c.d2;
    v.length = c.curve.length, v.points = c.curve.points;
    v.curveOk = c.result == kCatenaryOk;
    const std::string text = FormatTowerReport(v);
    EXPECT_NE(text.find("    実長 : ---\r\n\r\n[ 構成点 (x,y,z) ]\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("実長 : 0.000"), std::string::npos) << text;
    // With the curve the length stands as before.
    v.curveOk = true, v.length = 1500.5;
    EXPECT_NE(FormatTowerReport(v).find("    実長 : 1500.500 m\r\n"), std::string::npos);
}

TEST_F(SagCurveTest, OverlayStepAndCoefficientGuards) {
    struct Case {
        double length, a, step;
        bool ok;
    };
    const Case cases[] = {
        {150, 500, 1, true},    {199.9, 500, 1, true}, {2500, 500000, 25, true},
        {100, 0, 1, true},  // taken as 1 until the window corrects it
        {2500, 0, 25, false},   // cosh(1250) is no number: nothing drawn
        {100, NAN, 1, false},   {100, -5, 1, true},
    };
    for (const Case& c : cases) {
        const TowerOverlay o = ComputeTowerOverlay({0, 0, 100}, {0, c.length, 100}, 20, 20, c.a);
        EXPECT_DOUBLE_EQ(o.step, c.step) << c.length << " " << c.a;
        EXPECT_EQ(o.curveOk, c.ok) << c.length << " " << c.a;
        for (const CatenaryPoint& p : o.curve.points) ASSERT_TRUE(std::isfinite(p.z));
    }
}

// The catenary through two supports, solved here on its own by bisection on the vertex
// position: height at s (0 at support 1) of the curve z = c + a cosh((s - x0) / a).
struct ReferenceCatenary {
    double a, x0, c;
    ReferenceCatenary(double L, double z1, double z2, double a_) : a(a_) {
        auto diff = [&](double x0_) { return a * (std::cosh((L - x0_) / a) - std::cosh(-x0_ / a)) - (z2 - z1); };
        double lo = -10 * L, hi = 11 * L;  // diff falls as x0 grows
        for (int k = 0; k < 200; ++k) {
            const double mid = (lo + hi) / 2;
            (diff(mid) > 0 ? lo : hi) = mid;
        }
        x0 = (lo + hi) / 2;
        c = z1 - a * std::cosh(-x0 / a);
    }
    double At(double s) const { return c + a * std::cosh((s - x0) / a); }
};

// The TIN's ground along one straight line, read here from the triangles themselves.
class TinGroundAlong {
public:
    TinGroundAlong(const LinePoint& s, const LinePoint& e) {
        const double x0 = std::min(s.x, e.x) - 1, x1 = std::max(s.x, e.x) + 1;
        const double y0 = std::min(s.y, e.y) - 1, y1 = std::max(s.y, e.y) + 1;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& t = g_tinEdges[i];
            for (int32_t apex : {t.apexSearch, t.apexBack}) {
                if (apex <= 0 || t.a <= 0 || t.b <= 0) continue;
                const RandomPoint* p[3] = {&g_points[t.a], &g_points[t.b], &g_points[apex]};
                if (std::max({p[0]->x, p[1]->x, p[2]->x}) < x0 || std::min({p[0]->x, p[1]->x, p[2]->x}) > x1 ||
                    std::max({p[0]->y, p[1]->y, p[2]->y}) < y0 || std::min({p[0]->y, p[1]->y, p[2]->y}) > y1)
                    continue;
                m_triangles.push_back({p[0], p[1], p[2]});
            }
        }
    }
    bool At(double x, double y, double* z) const {
        for (const auto& t : m_triangles) {
            const double d = (t[1]->x - t[0]->x) * (t[2]->y - t[0]->y) - (t[2]->x - t[0]->x) * (t[1]->y - t[0]->y);
            if (d == 0) continue;
            const double u = ((x - t[0]->x) * (t[2]->y - t[0]->y) - (t[2]->x - t[0]->x) * (y - t[0]->y)) / d;
            const double v = ((t[1]->x - t[0]->x) * (y - t[0]->y) - (x - t[0]->x) * (t[1]->y - t[0]->y)) / d;
            if (u < -1e-9 || v < -1e-9 || u + v > 1 + 1e-9) continue;
            *z = t[0]->z + u * (t[1]->z - t[0]->z) + v * (t[2]->z - t[0]->z);
            return true;
        }
        return false;
    }

    // Where the line from s to e crosses a triangle's side, as plan distances from s.
    std::vector<long double> Crossings(const LinePoint& s, const LinePoint& e) const {
        std::vector<long double> out;
        const long double ex = e.x - s.x, ey = e.y - s.y;
        for (const auto& t : m_triangles)
            for (int k = 0; k < 3; ++k) {
                const RandomPoint &a = *t[k], &b = *t[(k + 1) % 3];
                const long double bx = b.x - a.x, by = b.y - a.y, d = ex * by - ey * bx;
                if (d == 0) continue;
                const long double ax = a.x - s.x, ay = a.y - s.y;
                const long double u = (ax * by - ay * bx) / d, v = (ax * ey - ay * ex) / d;
                if (u > 0 && u < 1 && v >= 0 && v <= 1) out.push_back(u * std::hypot(ex, ey));
            }
        return out;
    }

private:
    std::vector<std::array<const RandomPoint*, 3>> m_triangles;
};

// The catenary through two supports (distance 0 and L along the span), its vertex found by
// bisection in long double; rises as differences of cosh written as products.
struct LongCatenary {
    long double a, x0, z1;
    LongCatenary(long double L, long double top1, long double top2, long double a_) : a(a_), z1(top1) {
        long double lo = -(50 * a + 10 * L), hi = 50 * a + 11 * L;
        for (int k = 0; k < 400; ++k) {
            const long double mid = (lo + hi) / 2;
            (Up(mid, L) - (top2 - top1) > 0 ? lo : hi) = mid;
        }
        x0 = top1 == top2 ? L / 2 : (lo + hi) / 2;
    }
    long double Up(long double x, long double s) const {
        return 2 * a * std::sinh((s - 2 * x) / (2 * a)) * std::sinh(s / (2 * a));
    }
    long double At(long double s) const { return z1 + Up(x0, s); }
};

// The window's model of towers at s and e, the profile running a tenth of the span beyond
// each.
// The least clearance of the curve between feet s and e over the TIN: at every crossing of
// a triangle's side and every centimetre between.
long double LeastClearanceBetween(const TinGroundAlong& tin, const LinePoint& s, const LinePoint& e,
                                  const LongCatenary& bare) {
    const double L = std::hypot(e.x - s.x, e.y - s.y);
    long double least = 1e9;
    auto judge = [&](long double along) {
        if (!(along > 0 && along < L)) return;
        double g = 0;
        const double f = static_cast<double>(along / L);
        EXPECT_TRUE(tin.At(s.x + f * (e.x - s.x), s.y + f * (e.y - s.y), &g));
        least = std::min(least, bare.At(along) - g);
    };
    for (long double along : tin.Crossings(s, e)) judge(along);
    const int n = static_cast<int>(L / 0.01);
    for (int i = 1; i < n; ++i) judge(L * i / n);
    return least;
}

SagModel TowerModel(const LinePoint& s, const LinePoint& e) {
    g_towerStart = s;
    g_towerEnd = e;
    BuildTowerGroundProfile(0.1);
    SagModel m;
    m.ratio = 0.1;
    RebuildSagModel(m);
    return m;
}

// Towers on lattice vertices, on sides, on the outline and a hair off them, spans from a
// millimetre to a hundred metres both ways round, near 0 and 1e6: the feet stand on the
// TIN, the curve hangs between the tops as the catenary does, and towers raised to leave
// 0.2 m above the nearest ground (or sunk 0.2 m into it) make the curve clear (or not),
// whichever tower is S. Witness: the triangles' planes and the catenary in long double.
TEST_F(SagCurveTest, TowersOnVerticesSidesAndTheOutlineBothWaysRound) {
    std::mt19937_64 rng(0x5a9);
    std::uniform_real_distribution<double> unit(0, 1);
    // The dense witness costs seconds under the sanitizers.
    const int32_t cases = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 4 : 12);
    for (int32_t c = 0; c < cases; ++c) {
        const double o = c % 2 ? 1e6 : 0;
        const double k1 = 10 + 20 * unit(rng), k2 = 10 + 20 * unit(rng), bump = 2 + 6 * unit(rng);
        InitDataModel();
        BuildGrid(10, 10, [&](double x, double y) { return 100 + bump * std::sin((x - o) / k1) * std::cos((y - o) / k2); }, o, o);
        const TinGroundAlong tin({o - 1, o - 1, 0}, {o + 101, o + 101, 0});
        // A place on the lattice: a vertex, a side's middle or anywhere, a hair aside.
        auto place = [&]() {
            const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
            double x = 10 * std::uniform_int_distribution<int>(0, 10)(rng), y = 10 * std::uniform_int_distribution<int>(0, 10)(rng);
            if (kind == 1) x = std::min(x + 5, 95.0);
            if (kind == 2) y = std::min(y + 5, 95.0);
            if (kind == 3) x = 100 * unit(rng), y = 100 * unit(rng);
            x += testsupport::DrawHairOffset(rng);
            y += testsupport::DrawHairOffset(rng);
            return LinePoint{o + std::clamp(x, 0.0, 100.0), o + std::clamp(y, 0.0, 100.0), 0};
        };
        LinePoint s = place(), e = place();
        if (c % 6 == 0) e = LinePoint{s.x + (s.x < o + 50 ? 1e-3 : -1e-3), s.y, 0};  // a millimetre
        if (std::hypot(e.x - s.x, e.y - s.y) < 1e-4) continue;
        double zs = 0, ze = 0;
        ASSERT_TRUE(tin.At(s.x, s.y, &zs));
        ASSERT_TRUE(tin.At(e.x, e.y, &ze));
        const double L = std::hypot(e.x - s.x, e.y - s.y);
        const double a = std::max(100.0, 2 * L);
        // The least clearance of the curve between feet at ground level, every centimetre.
        const LongCatenary bare(L, zs, ze, a);
        long double least = 1e9;
        const int n = std::max(1, static_cast<int>(L / 0.01));
        for (int i = 1; i < n; ++i) {
            const double f = double(i) / n;
            double g = 0;
            ASSERT_TRUE(tin.At(s.x + f * (e.x - s.x), s.y + f * (e.y - s.y), &g));
            least = std::min(least, bare.At(f * L) - g);
        }
        for (const double wanted : {0.2, -0.2}) {
            const double h = std::max(0.0, double(wanted - least));
            bool clear[2];
            for (int way = 0; way < 2; ++way) {
                SCOPED_TRACE(::testing::Message() << "case " << c << " way " << way << " wanted " << wanted << " L " << L);
                const SagModel m = way ? TowerModel(e, s) : TowerModel(s, e);
                ASSERT_NEAR(m.s.x, g_towerStart.x, 1e-9);
                ASSERT_NEAR(m.e.y, g_towerEnd.y, 1e-9);
                // The profile keeps one of two points closer than 1e-5 m (a crossing beside a
                // vertex): its distances and the heights it carries to the towers may be off by
                // that much (times the slope).
                EXPECT_NEAR(m.s.z, way ? ze : zs, 5e-5);
                EXPECT_NEAR(m.e.z, way ? zs : ze, 5e-5);
                const SagCurve sc = ComputeSagCurve(m, h, h, a);
                ASSERT_EQ(sc.result, kCatenaryOk);
                EXPECT_NEAR(sc.d2 - sc.d1, L, 2e-5);
                const LongCatenary ref(L, m.s.z + h, m.e.z + h, a);
                for (const CatenaryPoint& p : sc.curve.points) {
                    EXPECT_GT(p.x - sc.d1, 0);
                    EXPECT_LT(p.x - sc.d1, L);
                    EXPECT_NEAR(p.z, double(ref.At(p.x - sc.d1)), 1e-6);
                }
                clear[way] = sc.clear;
            }
            // Sunk towers may stand no higher than the ground: the curve cannot clear then.
            if (wanted > 0 || h > 0) {
                EXPECT_EQ(clear[0], wanted > 0) << "case " << c << " L " << L;
            }
            EXPECT_EQ(clear[0], clear[1]) << "case " << c << " L " << L;
        }
    }
}

// Spans over rough ground (every lattice vertex at its own height, so the ground's ridges
// stand where the span crosses the triangles' sides, between the curve's metre samples),
// near 0 and 1e6, the towers a hair off where they are drawn, both ways round, a curve
// of a gentle and of a steep coefficient: the least clearance the overlay shows is the
// curve's least height over the ground, and towers raised to leave 3 cm (or sunk 3 cm into
// the ground) touch it or not; raised to leave 2 mm (or sunk 2 mm), the window's curve
// clears the ground or not. Judged at the samples alone a crest between two of them was
// passed: the overlay showed the clearance too large by up to half a metre times the
// ground's slope, and the window took a crest under the chord of two samples but over the
// curve for clear. Witness: the triangles' planes along the span at every side crossing and
// every centimetre, and the catenary in long double.
TEST_F(SagCurveTest, LeastClearanceOverRoughGroundIsTakenAtTheCrests) {
    std::mt19937_64 rng(0x7e57);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 3 : 8);
    int32_t judged = 0;
    for (int32_t c = 0; c <= cases; ++c) {
        // Last a bowl, whose ground falls from the towers faster than the gentle curve: that
        // curve clears it everywhere and its least clearance stands at the towers.
        const bool bowl = c == cases;
        const double o = c % 2 ? 1e6 : 0;
        std::vector<double> heights(121);
        for (double& h : heights) h = 100 + 8 * unit(rng);
        if (bowl) {
            for (size_t v = 0; v < heights.size(); ++v) {
                const double x = 10.0 * static_cast<double>(v / 11) - 50, y = 10.0 * static_cast<double>(v % 11) - 50;
                heights[v] = 100 + 0.02 * (x * x + y * y);
            }
        }
        InitDataModel();
        BuildGrid(10, 10, [&](double x, double y) {
            return heights[static_cast<size_t>(std::lround((x - o) / 10) * 11 + std::lround((y - o) / 10))];
        }, o, o);
        const TinGroundAlong tin({o - 1, o - 1, 0}, {o + 101, o + 101, 0});
        auto place = [&] {
            return LinePoint{o + 5 + 90 * unit(rng) + testsupport::DrawHairOffset(rng),
                             o + 5 + 90 * unit(rng) + testsupport::DrawHairOffset(rng), 0};
        };
        LinePoint s = place(), e = place();
        if (bowl) s = {o + 10.3, o + 20.7, 0}, e = {o + 90.1, o + 75.2, 0};
        const double L = std::hypot(e.x - s.x, e.y - s.y);
        if (L < 20) continue;
        double zs = 0, ze = 0;
        ASSERT_TRUE(tin.At(s.x, s.y, &zs));
        ASSERT_TRUE(tin.At(e.x, e.y, &ze));
        for (const double a : {std::max(100.0, 2 * L), 20.0}) {
            // The least clearance of the curve between feet at ground level.
            const LongCatenary bare(L, zs, ze, a);
            const long double least = LeastClearanceBetween(tin, s, e, bare);
            for (const double wanted : {0.03, -0.03, 0.002, -0.002}) {
                const double h = static_cast<double>(wanted - least);
                if (h < 0) continue;
                for (int way = 0; way < 2; ++way) {
                    SCOPED_TRACE(::testing::Message() << "case " << c << " a " << a << " way " << way << " wanted "
                                                      << wanted << " L " << L);
                    const SagModel m = way ? TowerModel(e, s) : TowerModel(s, e);
                    if (std::fabs(wanted) < 0.01) {
                        const SagCurve sc = ComputeSagCurve(m, h, h, a);
                        ASSERT_EQ(sc.result, kCatenaryOk);
                        EXPECT_EQ(sc.clear, wanted > 0);
                    } else {
                        // Where the bare curve clears the ground between its feet, the raised
                        // one is lowest over the ground at the towers, which the overlay does
                        // not mark.
                        const TowerOverlay ov = ComputeTowerOverlay(m.s, m.e, h, h, a);
                        ASSERT_TRUE(ov.curveOk);
                        if (least < -1e-4) {
                            EXPECT_TRUE(ov.found);
                        }
                        if (least > 1e-4) {
                            EXPECT_FALSE(ov.found);
                        }
                        EXPECT_NEAR(ov.found ? ov.minClearance : h, std::min(least, 0.0L) + h, 1e-4);
                        EXPECT_EQ(ov.touches, wanted < 0);
                    }
                    ++judged;
                }
            }
        }
    }
    EXPECT_GT(judged, cases);
}

TEST(SagCurveJacksboro, SpansOfPlusAndMinusFiveMetresClearance) {
    jacksboro_grid::LoadWithTin();
    g_sectionBandWidth = 1;
    g_linePickState = 0;
    struct Span {
        LinePoint s, e;
        double wanted;
    };
    const Span spans[] = {{{12000, 9000, 0}, {12000, 9800, 0}, 5}, {{15000, 14000, 0}, {15565.69, 14565.69, 0}, -5}};
    for (const Span& sp : spans) {
        g_towerStart = sp.s, g_towerEnd = sp.e;
        BuildTowerGroundProfile(0.1);
        SagModel m;
        m.ratio = 0.1;
        RebuildSagModel(m);
        ASSERT_NEAR(std::hypot(m.e.x - m.s.x, m.e.y - m.s.y), 800, 0.01);
        const double a = DefaultSagCoefficient(m);
        const TinGroundAlong tin(m.s, m.e);
        double zs = 0, ze = 0;
        ASSERT_TRUE(tin.At(m.s.x, m.s.y, &zs));
        ASSERT_TRUE(tin.At(m.e.x, m.e.y, &ze));
        ASSERT_NEAR(zs, m.s.z, 1e-6);
        // Dense check with towers of height 0: the least clearance, every 0.25 m.
        const double L = 800;
        const ReferenceCatenary ref(L, zs, ze, a);
        double least = 1e9;
        for (double s = 0.25; s < L; s += 0.25) {
            double g = 0;
            ASSERT_TRUE(tin.At(m.s.x + (m.e.x - m.s.x) * s / L, m.s.y + (m.e.y - m.s.y) * s / L, &g));
            least = std::min(least, ref.At(s) - g);
        }
        // Equal towers lift the whole curve: pick the height that leaves the wanted clearance.
        const double h = sp.wanted - least;
        ASSERT_GT(h, 0) << "the span needs a ground that comes closer";
        const SagCurve c = ComputeSagCurve(m, h, h, a);
        ASSERT_EQ(c.result, kCatenaryOk);
        EXPECT_EQ(c.clear, sp.wanted > 0) << sp.wanted;
        const TowerOverlay o = ComputeTowerOverlay(m.s, m.e, h, h, a);
        ASSERT_TRUE(o.found);
        EXPECT_EQ(o.touches, sp.wanted < 0);
        EXPECT_NEAR(o.minClearance, sp.wanted, 0.5);
    }
    ReleaseDataModel();
}

}  // namespace

namespace {
// Where the line crosses a triangle's side, the two pieces on either side end there, each
// end worked out from its own triangle: two roundings of one place, an ulp or so apart.
// Places on the line within a few ulps of every such crossing, over rough ground near 0
// and 1e6: the ground height under them is the TIN's. A place between the two roundings
// lay on neither piece, so a tower foot there kept an old height and the overlay passed a
// crest standing there (its least clearance too large by centimetres). Witness: the
// triangles' planes.
TEST_F(SagCurveTest, GroundWhereTwoPiecesMeetIsFoundFromBothSides) {
    std::mt19937_64 rng(0x51df);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 8 : 16);
    for (int32_t c = 0; c < cases; ++c) {
        // Near 1e6 the two roundings mostly lie one step of a plan coordinate apart, with no
        // place between them.
        const double o = c % 4 == 3 ? 1e6 : 0;
        std::vector<double> heights(121);
        for (double& h : heights) h = 100 + 8 * unit(rng);
        InitDataModel();
        BuildGrid(10, 10, [&](double x, double y) {
            return heights[static_cast<size_t>(std::lround((x - o) / 10) * 11 + std::lround((y - o) / 10))];
        }, o, o);
        const TinGroundAlong tin({o - 1, o - 1, 0}, {o + 101, o + 101, 0});
        for (int line = 0; line < 16; ++line) {
            const LinePoint a{o + 100 * unit(rng), o + 100 * unit(rng), 0}, b{o + 100 * unit(rng), o + 100 * unit(rng), 0};
            const double D = std::hypot(b.x - a.x, b.y - a.y);
            if (D < 1) continue;
            CutTinProfile(a.x, a.y, b.x, b.y, 0);
            const int32_t n = g_profile.right.count;
            ASSERT_GE(n, 2);
            ASSERT_EQ(g_profile.left.count, -n);
            double first = D, last = 0;
            for (int32_t i = 1; i <= n; ++i) {
                for (double d : {g_profile.left.dist[i], g_profile.right.dist[i]}) first = std::min(first, d), last = std::max(last, d);
            }
            for (int32_t i = 1; i <= n; ++i) {
                for (const double end : {g_profile.left.dist[i], g_profile.right.dist[i]}) {
                    if (end <= first + 1e-6 || end >= last - 1e-6) continue;
                    // Steps of the rounding of a plan point there.
                    const double ulp = std::numeric_limits<double>::epsilon() * (std::fabs(a.x) + std::fabs(a.y) + end) / 4;
                    for (int k = -8; k <= 8; ++k) {
                        const double f = (end + k * ulp) / D;
                        const double x = a.x + f * (b.x - a.x), y = a.y + f * (b.y - a.y);
                        double want = 0;
                        ASSERT_TRUE(tin.At(x, y, &want));
                        double got = std::numeric_limits<double>::quiet_NaN();
                        SagGroundHeight(x, y, &got);
                        EXPECT_NEAR(got, want, 1e-6) << "case " << c << " line " << line << " at " << end << " + " << k;
                    }
                }
            }
        }
    }
}

// A tower a hair before the ground's first point: on the outline a millimetre beside a
// vertex that the line passes within the cutter's 0.00007 (the profile begins at the
// vertex), or its foot dragged up to half a pixel before the ground's left end. Its
// distance was measured as the length from the first point, so the tower stood mirrored
// beyond it and the span came out 2 mm (twice the hair) short. Witness: the plan distance
// S-E and the distance dragged to.
TEST_F(SagCurveTest, ATowerBeforeTheGroundsFirstPointStaysBeforeIt) {
    for (const double o : {0.0, 1e6}) {
        InitDataModel();
        BuildGrid(10, 10, [o](double x, double y) { return Tilted(x - o, y - o); }, o, o);
        struct Span {
            LinePoint s, e;
        };
        for (const Span& c : {Span{{o + 29.999, o, 0}, {o + 70, o + 1, 0}}, Span{{o + 70, o + 1, 0}, {o + 29.999, o, 0}}}) {
            const SagModel m = TowerModel(c.s, c.e);
            EXPECT_NEAR(m.D2() - m.D1(), std::hypot(c.e.x - c.s.x, c.e.y - c.s.y), 1e-6) << c.s.x - o << "," << c.s.y - o;
        }
        g_towerStart = {o + 50, o + 20, 0}, g_towerEnd = {o + 50, o + 80, 0};
        BuildTowerGroundProfile(0.1);
        SagModel m;
        RebuildSagModel(m);
        const SagColumns cols{10, 500, 100, 400};
        for (const double before : {0.0, 1e-9, 1e-3, 0.05}) {
            const double d = m.dMin - before;
            ASSERT_TRUE(DragSagFoot(m, 2, 10, d, cols));
            RebuildSagModel(m);
            EXPECT_NEAR(m.D1(), d, 1e-9) << before;
            EXPECT_NEAR(g_towerStart.y, o + 20 - 6 - before, 1e-9) << before;
        }
    }
}

// A terrain crossed by a wall, its foot and top surveyed `gap` apart: rows of points across
// y, the row at `wall` at the foot height and the next one `gap` later at the top, the
// ground beyond it falling back by part of the wall's height. Built by the TIN calculation.
void WallTerrain(const std::function<int32_t(double, double, double)>& add, double origin, double wall, double gap,
                 double rise, double back, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<double> xs = {0, 35 + 10 * unit(rng), 100};
    const std::vector<double> ys = {0, wall, wall + gap, wall + gap + 1 + 5 * unit(rng), 100};
    std::vector<std::vector<int32_t>> id(xs.size(), std::vector<int32_t>(ys.size()));
    for (size_t i = 0; i < xs.size(); ++i)
        for (size_t j = 0; j < ys.size(); ++j) {
            const double z = 100 + unit(rng) + (j == 2 ? rise : j > 2 ? rise - back : 0);
            id[i][j] = add(origin + xs[i], origin + ys[j], z);
        }
    g_outline.Reset();
    for (size_t j = 0; j + 1 < ys.size(); ++j) g_outline.Append(id[0][j]);
    for (size_t i = 0; i + 1 < xs.size(); ++i) g_outline.Append(id[i][ys.size() - 1]);
    for (size_t j = ys.size() - 1; j > 0; --j) g_outline.Append(id[xs.size() - 1][j]);
    for (size_t i = xs.size() - 1; i > 0; --i) g_outline.Append(id[i][0]);
    g_outline.Close();
    for (int32_t k = 1; k <= g_outline.Count(); ++k) WritePoints()[g_outline[k]].flags |= kPointFlagOutline;
    OrientPolygonClockwise(g_outline);
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
}
}  // namespace

// Lines across a wall whose foot and top lie a micrometre to two millimetres apart, up or
// down, near 0 and 1e6, taut and slack, both ways round: towers raised to leave 3 cm
// between the curve and the ground clear it, 3 cm less cuts it. A ground point within a
// millimetre of the one before was dropped whatever its height: the wall's top went, the
// ground ramped up under the line, and a line 6 m into the wall showed clear. Witness: the
// curve's least clearance over the TIN's own triangles, at every crossing of a triangle's
// side and every centimetre, the catenary in long double.
TEST_F(SagCurveTest, AWallSurveyedAMillimetreAcrossStandsInTheLine) {
    const auto add = [](double x, double y, double z) { return AddPoint(x, y, z); };
    // A line 6 m into a wall 0.5 mm across, whose ground ramps up under it when the top goes.
    InitDataModel();
    std::mt19937_64 fixed(5);
    WallTerrain(add, 0, 50, 0.0005, 20, 10, fixed);
    EXPECT_FALSE(ComputeSagCurve(TowerModel({5, 10, 0}, {5, 90, 0}), 14, 8, 1e6).clear);

    std::mt19937_64 rng(0x3a11);
    std::uniform_real_distribution<double> unit(0, 1);
    const double gaps[] = {1e-6, 1e-5, 1e-4, 5e-4, 9.99e-4, 1.001e-3, 2e-3};
    const int32_t cases = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 3 : 24);
    int32_t judged = 0;
    for (int32_t c = 0; c < cases; ++c) {
        const double o = c % 2 ? 1e6 : 0;
        const double gap = gaps[c % std::size(gaps)];
        const double rise = (c / 2 % 2 ? -1 : 1) * (2 + 18 * unit(rng));
        InitDataModel();
        WallTerrain(add, o, 30 + 30 * unit(rng), gap, rise, rise * unit(rng), rng);
        const LinePoint s{o + 5 + 90 * unit(rng), o + 5 + 20 * unit(rng), 0};
        const LinePoint e{o + 5 + 90 * unit(rng), o + 75 + 20 * unit(rng), 0};
        const TinGroundAlong tin({o - 1, o - 1, 0}, {o + 101, o + 101, 0});
        const double L = std::hypot(e.x - s.x, e.y - s.y);
        double zs = 0, ze = 0;
        ASSERT_TRUE(tin.At(s.x, s.y, &zs));
        ASSERT_TRUE(tin.At(e.x, e.y, &ze));
        for (const double a : {1e6, 2 * L}) {
            const LongCatenary bare(L, zs, ze, a);
            const long double least = LeastClearanceBetween(tin, s, e, bare);
            for (const double wanted : {0.03, -0.03}) {
                const double h = static_cast<double>(wanted - least);
                if (h < 0) continue;
                for (int way = 0; way < 2; ++way) {
                    SCOPED_TRACE(::testing::Message() << "case " << c << " gap " << gap << " a " << a << " way "
                                                      << way << " wanted " << wanted);
                    const SagModel m = way ? TowerModel(e, s) : TowerModel(s, e);
                    const SagCurve sc = ComputeSagCurve(m, h, h, a);
                    ASSERT_EQ(sc.result, kCatenaryOk);
                    EXPECT_EQ(sc.clear, wanted > 0);
                    ++judged;
                }
            }
        }
    }
    EXPECT_GT(judged, cases);
}

namespace {

// Without a TIN the ground comes from band points, kept in the order of nearest neighbours
// in distance and height: over rough ground that order runs back and forth along the line.
// The ground height under a dragged foot and the overlay's least clearance still follow
// the ground as it lies along the line. Witness: the band points sorted by distance,
// joined by straight pieces, and the catenary in long double.
TEST_F(SagCurveTest, BandPointsOutOfOrderGiveTheGroundAlongTheLine) {
    std::mt19937_64 rng(0x5a9);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(12);
    int32_t backwards = 0;
    for (int32_t c = 0; c < cases; ++c) {
        InitDataModel();
        g_profile.left.count = g_profile.right.count = 0;
        g_sectionBandWidth = 2;
        g_bandAlignWithHeight = 1;
        g_bandConnectAll = 1;
        const double o = c % 2 ? 1e6 : 0;
        const double L = 60 + 40 * unit(rng);
        AddPoint(o, o, 100 + 8 * unit(rng));
        for (double d = 1 + 3 * unit(rng); d < L - 1; d += 0.5 + 4 * unit(rng)) {
            // Now and then a twin a millimetre along, a metre higher or lower.
            AddPoint(o + 0.9 * (unit(rng) - 0.5), o + d, 100 + 8 * unit(rng));
            if (unit(rng) < 0.15) AddPoint(o + 0.2, o + d + 0.001, g_points[g_pointCount].z + (unit(rng) < 0.5 ? 1 : -1));
        }
        AddPoint(o, o + L, 100 + 8 * unit(rng));
        g_towerStart = {o, o - 5, 0}, g_towerEnd = {o, o + L + 5, 0};
        BuildTowerGroundProfile(0);
        ASSERT_EQ(g_profileFromPoints, 1);
        const ProfileSide& r = g_profile.right;
        ASSERT_EQ(r.count, g_pointCount) << "every band point joined";
        std::vector<std::pair<double, double>> ground;  // distance, height
        for (int32_t i = 1; i <= r.count; ++i) {
            ground.push_back({r.dist[i], r.z[i]});
            if (i > 1 && r.dist[i] < r.dist[i - 1]) ++backwards;
        }
        std::sort(ground.begin(), ground.end());
        auto groundAt = [&](long double f) {
            size_t k = 1;
            while (k + 1 < ground.size() && ground[k].first < f) ++k;
            const auto &g0 = ground[k - 1], &g1 = ground[k];
            return g0.second + (g1.second - g0.second) * (f - g0.first) / (g1.first - g0.first);
        };
        SCOPED_TRACE(::testing::Message() << "case " << c);
        // The ground height at points along the line: on every band point, a hair beside it
        // and halfway to the next.
        double worst = 0, worstAt = 0;
        for (size_t k = 0; k + 1 < ground.size(); ++k) {
            for (const double f : {ground[k].first, ground[k].first + 1e-6, ground[k + 1].first - 1e-3,
                                   (ground[k].first + ground[k + 1].first) / 2}) {
                double z = -1;
                SagGroundHeight(o, o + f, &z);
                const double off = std::fabs(z - static_cast<double>(groundAt(f)));
                if (!(off <= worst)) worst = off, worstAt = f;
            }
        }
        EXPECT_LE(worst, 1e-6) << "ground height off at distance " << worstAt;
        // The overlay's least clearance of towers on the end points.
        SagModel m;
        RebuildSagModel(m);
        const double span = m.D2() - m.D1();
        ASSERT_NEAR(span, L, 1e-9);
        const double a = 3 * L;
        const LongCatenary bare(span, m.s.z, m.e.z, a);
        long double least = 1e9;
        auto judge = [&](long double along) {
            if (along > 0 && along < span) least = std::min(least, bare.At(along) - groundAt(along));
        };
        for (const auto& g : ground) judge(g.first);
        for (int i = 1; i < 20000; ++i) judge(span * i / 20000);
        if (least > -1e-3) continue;
        const double h = static_cast<double>(0.5 - least);
        const TowerOverlay ov = ComputeTowerOverlay(m.s, m.e, h, h, a);
        ASSERT_TRUE(ov.curveOk);
        EXPECT_TRUE(ov.found);
        EXPECT_NEAR(ov.found ? ov.minClearance : h, 0.5, 1e-3);
        EXPECT_FALSE(ov.touches);
    }
    EXPECT_GT(backwards, 0) << "no case ran back along the line";
}

}  // namespace
