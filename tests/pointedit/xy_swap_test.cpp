// XY反転: swapping twice gives back every coordinate; a swap keeps each triangle's turning
// sense and the outline clockwise; nothing ticked changes nothing; the dropped contours'
// companion files go at the next save, not at once; the drawing's registration turns with
// the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <random>
#include <vector>

#include "contour/contour_files.h"
#include "contour/slice_store.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "model/document_services.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "analysis/section_profile.h"
#include "analysis/simple_section.h"
#include "pointedit/xy_swap.h"
#include "route/route_data.h"
#include "section/section_calc.h"
#include "section/section_defaults.h"
#include "section/section_point_edit.h"
#include "section/section_records.h"
#include "shell/work_files.h"
#include "../support/random_count.h"
#include "view/text_flags.h"
#include "volume/mesh_data.h"

namespace fs = std::filesystem;

namespace {

void AddPoint(double x, double y) {
    EnsurePointCapacity(g_pointCount + 1);
    RandomPoint& p = WritePoints()[++g_pointCount];
    p = RandomPoint{};
    p.x = x;
    p.y = y;
    p.z = 50;
    SetPointEndMarker();
    g_pointsPresent = -1;
}

void AddEdge(int32_t a, int32_t b, int32_t back, int32_t search) {
    EnsureTinEdgeCapacity(g_tinEdgeCount + 1);
    WriteTinEdges()[++g_tinEdgeCount] = TinEdge{a, b, back, search, 0};
    SetTinEndRecord();
    g_tinPresent = -1;
}

// Twice the signed area of a, b, c on the map (east right, north up): positive when they
// turn counter-clockwise.
double Turn(int32_t a, int32_t b, int32_t c) {
    const RandomPoint& p = g_points[std::abs(a)];
    const RandomPoint& q = g_points[std::abs(b)];
    const RandomPoint& r = g_points[std::abs(c)];
    return (q.y - p.y) * (r.x - p.x) - (q.x - p.x) * (r.y - p.y);
}

// Twice the signed area of the outline on the map; negative when clockwise.
double OutlineArea() {
    double s = 0;
    const int32_t n = g_outline.Count();
    for (int32_t k = 1; k <= n; ++k) {
        const RandomPoint& p = g_points[g_outline[k]];
        const RandomPoint& q = g_points[g_outline[k % n + 1]];
        s += p.y * q.x - q.y * p.x;
    }
    return s;
}

// A square of four points round a centre point: four triangles (one a hole), a clockwise
// closed outline, route, DXF and text-flag data beside it.
void BuildSurvey() {
    InitDataModel();
    AddPoint(0, 0);    // 1 south-west
    AddPoint(10, 0);   // 2 north-west
    AddPoint(10, 10);  // 3 north-east
    AddPoint(0, 12);   // 4 south-east
    AddPoint(5, 4);    // 5 centre
    // Edges round the centre with their triangles' apexes.
    AddEdge(1, 5, 2, 4);
    AddEdge(2, 5, 3, 1);
    AddEdge(-3, -5, -4, -2);  // the search side is a hole triangle
    AddEdge(4, 5, 1, 3);
    AddEdge(2, 1, kNoApex, 5);
    for (int32_t v : {1, 2, 3, 4}) g_outline.Append(v);
    g_outline.Close();

    g_ipPointCount = 2;
    g_ipPoints[1].x = 1.5;
    g_ipPoints[1].y = -2.5;
    g_ipPoints[2].x = 7;
    g_ipPoints[2].y = 9;
    g_otherRouteIpCount = 1;
    g_otherRouteIps[1].x = 3;
    g_otherRouteIps[1].y = 4;
    for (auto [block, stations, count] :
         {std::tuple{&GrowStationBlock, &g_stations, &g_stationCount},
          std::tuple{&GrowOtherRouteStationBlock, &g_otherRouteStations,
                     &g_otherRouteStationCount}}) {
        ASSERT_EQ(block(4), 0);
        *count = 2;
        for (int32_t i = 1; i <= 2; ++i) {
            StationRecord& s = (*stations)[i];
            s.x = 10.0 * i;
            s.y = 1.0 * i;
            s.leftX = 10.0 * i - 3;
            s.leftY = 1.0 * i + 4;
            s.rightX = 10.0 * i + 3;
            s.rightY = 1.0 * i - 4;
        }
    }
    g_dxfElementCount = 3;
    for (int32_t i = 1; i <= 3; ++i) {
        g_dxfElementsBlock.Data()[i].x = 100.0 + i;
        g_dxfElementsBlock.Data()[i].y = -50.0 * i;
    }
    g_textFlagCount = 1;
    g_textFlags[1].x = 12;
    g_textFlags[1].y = 34;
}

struct Snapshot {
    std::vector<double> values;
    std::vector<int32_t> indices;
};

Snapshot Take() {
    Snapshot s;
    auto put = [&s](double x, double y) {
        s.values.push_back(x);
        s.values.push_back(y);
    };
    for (int32_t i = 1; i <= g_pointCount; ++i) put(g_points[i].x, g_points[i].y);
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& t = g_tinEdges[e];
        s.indices.insert(s.indices.end(), {t.a, t.b, t.apexBack, t.apexSearch});
    }
    for (int32_t k = 0; k <= g_outline.Count() + 1; ++k) s.indices.push_back(g_outline[k]);
    for (int32_t i = 1; i <= g_ipPointCount; ++i) put(g_ipPoints[i].x, g_ipPoints[i].y);
    put(g_otherRouteIps[1].x, g_otherRouteIps[1].y);
    for (StationRecord* st : {g_stations, g_otherRouteStations})
        for (int32_t i = 1; i <= 2; ++i) {
            put(st[i].x, st[i].y);
            put(st[i].leftX, st[i].leftY);
            put(st[i].rightX, st[i].rightY);
        }
    for (int32_t i = 1; i <= g_dxfElementCount; ++i)
        put(g_dxfElementsBlock.Data()[i].x, g_dxfElementsBlock.Data()[i].y);
    put(g_textFlags[1].x, g_textFlags[1].y);
    return s;
}

XySwapChoice AllChosen() {
    XySwapChoice c = OpenXySwapChoice();
    c.randomData |= kXySwapChosen;
    c.routeData |= kXySwapChosen;
    c.backgroundDxf |= kXySwapChosen;
    return c;
}

TEST(XySwap, TwiceGivesBackEveryCoordinateAndIndex) {
    BuildSurvey();
    const XySwapChoice choice = AllChosen();
    EXPECT_EQ(choice.randomData, kXySwapExists | kXySwapChosen);
    EXPECT_EQ(choice.routeData, kXySwapExists | kXySwapChosen);
    EXPECT_EQ(choice.backgroundDxf, kXySwapExists | kXySwapChosen);
    const Snapshot before = Take();

    ASSERT_TRUE(SwapXY(choice));
    EXPECT_EQ(g_points[4].x, 12);
    EXPECT_EQ(g_points[4].y, 0);
    EXPECT_EQ(g_ipPoints[1].x, -2.5);
    // The stakes turn and change names: the left one (20 - 3, 2 + 4) is the right one now.
    EXPECT_EQ(g_stations[2].rightX, 6);
    EXPECT_EQ(g_stations[2].rightY, 17);
    EXPECT_EQ(g_otherRouteStations[1].leftY, 13);
    EXPECT_EQ(g_otherRouteIps[1].x, 4);
    EXPECT_EQ(g_dxfElementsBlock.Data()[2].x, -100);
    EXPECT_EQ(g_textFlags[1].x, 34);
    EXPECT_NE(Take().values, before.values);

    ASSERT_TRUE(SwapXY(choice));
    const Snapshot after = Take();
    EXPECT_EQ(after.values, before.values);
    EXPECT_EQ(after.indices, before.indices);
}

// A text laid along a line of the drawing runs along it after the exchange too: its drawn
// angle (the text angle less the registration's turn, when one is in force) is the
// direction of the exchanged line, judged by atan2 in long double; a second exchange gives
// the angle back. Lines on and a hair beside the axes and the diagonal, near 1e6.
TEST(XySwap, DxfTextsTurnWithTheirLines) {
    const DxfRegistration saved = g_dxfRegistration;
    struct Case {
        double x0, y0, x1, y1;
        int32_t active;
        double turn;
    };
    const double hair = 1e-9;
    const Case cases[] = {
        {0, 0, 0, 10, 0, 0},                    // east
        {0, 0, 10, 0, 0, 0},                    // north
        {0, 0, 10, 10, 0, 0},                   // on the mirror's own line
        {0, 0, -3, -4, 0, 0},                   // south-west
        {1e6, 1e6, 1e6 + 3, 1e6 + hair, 1, 30},  // a hair off north, turned registration
        {1e6, -5e5, 1e6 - 7, -5e5 + 2, 1, -123.25},
        {2, 1, 1, 2, 0, 45},                    // a turn not in force is no turn
    };
    constexpr long double kDeg = 180.0L / 3.14159265358979323846264338327950288L;
    auto drawnDirection = [&](const DxfElement& a, const DxfElement& b) {
        return std::atan2(static_cast<long double>(b.x) - a.x, static_cast<long double>(b.y) - a.y) * kDeg;
    };
    auto sameAngle = [](long double a, long double b) {
        const long double d = std::remainder(a - b, 360.0L);
        return std::fabs(static_cast<double>(d)) < 1e-9;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1
                                        << " turn " << c.turn << " active " << c.active);
        InitDataModel();
        ASSERT_EQ(GrowDxfElementBlock(8), 0);
        g_dxfRegistration.transformActive = c.active;
        g_dxfRegistration.rotation = c.turn;
        const double turn = c.active == 1 ? c.turn : 0.0;
        DxfElement* e = g_dxfElementsBlock.Data();
        e[1] = DxfElement{};
        e[1].x = c.x0;
        e[1].y = c.y0;
        e[2] = e[1];
        e[2].x = c.x1;
        e[2].y = c.y1;
        e[3] = e[1];
        e[3].pen = DXF_PEN_TEXT;
        e[3].textHeight = 1;
        e[3].textAngle = static_cast<double>(drawnDirection(e[1], e[2])) + turn;
        std::snprintf(e[3].text, sizeof e[3].text, "%s", "KP-1");
        g_dxfElementCount = 3;
        const double angle = e[3].textAngle;
        XySwapChoice choice = OpenXySwapChoice();
        choice.backgroundDxf |= kXySwapChosen;

        // The registration turns with the drawing: a text is drawn at its angle less the
        // turn in force then.
        auto turnNow = [] { return g_dxfRegistration.transformActive == 1 ? g_dxfRegistration.rotation : 0.0; };
        ASSERT_TRUE(SwapXY(choice));
        e = g_dxfElementsBlock.Data();
        EXPECT_TRUE(sameAngle(e[3].textAngle - turnNow(), drawnDirection(e[1], e[2])))
            << "drawn at " << e[3].textAngle - turnNow() << ", line at " << static_cast<double>(drawnDirection(e[1], e[2]));
        EXPECT_EQ(e[1].pen, 0) << "only texts have an angle";

        ASSERT_TRUE(SwapXY(choice));
        e = g_dxfElementsBlock.Data();
        EXPECT_NEAR(e[3].textAngle, angle, 1e-12);
    }
    g_dxfRegistration = saved;
}

// An egg's direction is an azimuth from north in [0, 360): exchanging the axes takes it to
// 90 degrees less itself, folded into that range, on and a hair beside the quarter turns.
// Judged in long double, and by the D.MMSS each direction reads (a hair short of a whole
// turn is north).
TEST(XySwap, EggDirectionTurnsToItsMirrorAzimuth) {
    constexpr double kPi = 3.14159265358979323846;
    const double up = std::nextafter(kPi / 2, 4.0), down = std::nextafter(kPi / 2, 0.0);
    const struct {
        double theta;
        double dms;  // after the swap
    } cases[] = {
        {0.0, 90.0},
        {1e-300, 90.0},
        {1e-9, 90.0},
        {1e-5, 89.5958},
        {down, 0.0},
        {kPi / 2, 0.0},
        {up, 0.0},
        {kPi / 2 + 1e-9, 0.0},
        {kPi / 2 + 1e-5, 359.5958},
        {kPi / 2 - 1e-5, 0.0002},
        {kPi, 270.0},
        {std::nextafter(kPi, 4.0), 270.0},
        {3 * kPi / 2, 180.0},
        {std::nextafter(2 * kPi, 0.0), 90.0},
        {2 * kPi - 1e-5, 90.0002},
    };
    const long double fullTurn = 2.0 * kPi;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theta);
        InitDataModel();
        g_ipPointCount = 1;
        IpPoint& ip = g_ipPoints[1];
        ip = IpPoint{};
        ip.curveType = kCurveEgg;
        ip.arcAngleRad = c.theta;
        XySwapChoice choice = OpenXySwapChoice();
        choice.routeData |= kXySwapChosen;
        ASSERT_TRUE(SwapXY(choice));
        long double want = fullTurn / 4 - c.theta;
        if (want < 0) want += fullTurn;
        double wanted = static_cast<double>(want);
        if (wanted >= 2 * kPi) wanted = 0.0;
        EXPECT_GE(ip.arcAngleRad, 0.0);
        EXPECT_LT(ip.arcAngleRad, 2 * kPi);
        EXPECT_FALSE(std::signbit(ip.arcAngleRad));
        EXPECT_DOUBLE_EQ(ip.arcAngleRad, wanted);
        EXPECT_NEAR(ip.arcAngle, c.dms, 1e-9);
    }
}

TEST(XySwap, TrianglesKeepTheirSenseAndTheOutlineStaysClockwise) {
    BuildSurvey();
    std::vector<double> turns;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& t = g_tinEdges[e];
        turns.push_back(Turn(t.a, t.b, t.apexSearch));
        ASSERT_NE(turns.back(), 0) << "fixture: a real triangle, edge " << e;
    }
    ASSERT_LT(OutlineArea(), 0) << "fixture outline clockwise";

    XySwapChoice choice = OpenXySwapChoice();
    choice.randomData |= kXySwapChosen;
    ASSERT_TRUE(SwapXY(choice));
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& t = g_tinEdges[e];
        EXPECT_NEAR(Turn(t.a, t.b, t.apexSearch), turns[e - 1], 1e-9) << "edge " << e;
    }
    EXPECT_EQ(g_tinEdges[3].a, -5) << "hole marks stay with their ends";
    EXPECT_EQ(g_tinEdges[3].b, -3);
    EXPECT_EQ(g_tinEdges[5].apexBack, kNoApex);
    EXPECT_LT(OutlineArea(), 0);
    EXPECT_TRUE(g_outline.IsClosed());
    EXPECT_EQ(g_outline.Count(), 4);
    // Route and DXF were not chosen.
    EXPECT_EQ(g_ipPoints[1].x, 1.5);
    EXPECT_EQ(g_dxfElementsBlock.Data()[1].x, 101);
    EXPECT_EQ(g_dataChanged, -1);
}

TEST(XySwap, BoxesExistOnlyForPresentData) {
    InitDataModel();
    XySwapChoice c = OpenXySwapChoice();
    EXPECT_EQ(c.randomData, 0);
    EXPECT_EQ(c.routeData, 0);
    EXPECT_EQ(c.backgroundDxf, 0);
    // A tick on a box that is disabled chooses nothing.
    c.randomData = kXySwapChosen;
    EXPECT_FALSE(AnyXySwapChosen(c));
    g_stationCount = 1;
    g_dxfBlockElementCount = 1;
    c = OpenXySwapChoice();
    EXPECT_EQ(c.routeData, kXySwapExists);
    EXPECT_EQ(c.backgroundDxf, kXySwapExists);
}

// A cross section at station 1 across a route running north: left to the west, right to
// the east, with a plan section and a CROSS entry beside it.
void BuildSection() {
    InitRouteSectionDefaults();
    CreateSectionBlocks();
    CrossSection* s = GetCrossSection(1);
    s->number = 1;
    s->centreX = 10, s->centreY = 1;
    s->leftDirX = 0, s->leftDirY = -1;
    s->rightDirX = 0, s->rightDirY = 1;
    ASSERT_TRUE(ReserveSectionPoints(s, 2));
    s->leftCount = 2, s->rightCount = 1;
    for (int32_t j = 1; j <= 2; ++j) {
        s->points[j].leftOffset = -2.0 * j;
        s->points[j].leftX = 10, s->points[j].leftY = 1 - 2.0 * j;
    }
    s->points[1].rightOffset = 3;
    s->points[1].rightX = 10, s->points[1].rightY = 4;
    g_crossSectionCount = 1;
    PlanSection* plan = GetPlanSection(1);
    ASSERT_TRUE(ReservePlanPoints(plan, 1));
    plan->leftCount = plan->rightCount = 1;
    plan->points[1].leftX = 10, plan->points[1].leftY = -5;
    plan->points[1].rightX = 10, plan->points[1].rightY = 6;
    g_planSectionCount = 1;
    ASSERT_EQ(GrowLongCrossingBlock(2), 0);
    g_longCrossingCount = 1;
    g_longCrossings[1].x = 10, g_longCrossings[1].y = 1;
}

// The plan positions of the sections, side by side: the centre, the left points, the right
// points, the plan section's left and right point, the CROSS entry.
std::vector<double> SectionPlanPositions() {
    const CrossSection& s = *GetCrossSection(1);
    const PlanSection& p = *GetPlanSection(1);
    std::vector<double> out = {s.centreX, s.centreY};
    for (int32_t j = 1; j <= s.leftCount; ++j) out.insert(out.end(), {s.points[j].leftX, s.points[j].leftY});
    for (int32_t j = 1; j <= s.rightCount; ++j) out.insert(out.end(), {s.points[j].rightX, s.points[j].rightY});
    out.insert(out.end(), {p.points[1].leftX, p.points[1].leftY, p.points[1].rightX, p.points[1].rightY,
                           g_longCrossings[1].x, g_longCrossings[1].y});
    return out;
}

// The route running north turns into one running east: the west points (left) lie to the
// south now, to the right of the way, and change sides with their distances; the east point
// is the left one. Before, they kept their sides and the section drawing stood mirrored to
// the plan.
TEST(XySwap, SectionsTurnWithTheRoute) {
    BuildSurvey();
    BuildSection();
    const std::vector<double> before = SectionPlanPositions();
    XySwapChoice choice = OpenXySwapChoice();
    choice.routeData |= kXySwapChosen;
    ASSERT_TRUE(SwapXY(choice));
    EXPECT_EQ(SectionPlanPositions(),
              (std::vector<double>{1, 10, 4, 10, -1, 10, -3, 10, 6, 10, -5, 10, 1, 10}));
    const CrossSection& s = *GetCrossSection(1);
    ASSERT_EQ(s.leftCount, 1);
    ASSERT_EQ(s.rightCount, 2);
    EXPECT_EQ(s.points[1].leftOffset, -3);
    EXPECT_EQ(s.points[1].rightOffset, 2);
    EXPECT_EQ(s.points[2].rightOffset, 4);
    // Left of the way east is north: the points called left lie there.
    EXPECT_GT(s.points[1].leftX, s.centreX);
    EXPECT_LT(s.points[2].rightX, s.centreX);
    // The section's directions turned too: a point written back from the edit dialog at its
    // own distance lands where the swap put it.
    SectionPoint copy{};
    copy.leftOffset = -3, copy.leftHeight = 50;
    SetSectionPointFromEdit(1, -1, copy);
    EXPECT_EQ(GetCrossSection(1)->points[1].leftX, 4);
    EXPECT_EQ(GetCrossSection(1)->points[1].leftY, 10);
    copy.rightOffset = 4, copy.rightHeight = 50;
    SetSectionPointFromEdit(1, 2, copy);
    EXPECT_EQ(GetCrossSection(1)->points[2].rightX, -3);
    EXPECT_EQ(GetCrossSection(1)->points[2].rightY, 10);

    ASSERT_TRUE(SwapXY(choice));
    EXPECT_EQ(SectionPlanPositions(), before);
    // Not chosen: the sections stay.
    choice = OpenXySwapChoice();
    choice.randomData |= kXySwapChosen;
    ASSERT_TRUE(SwapXY(choice));
    EXPECT_EQ(SectionPlanPositions(), before);
    InitRouteSectionDefaults();
}

namespace {
std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One simple section as plain values: the header and the pieces (near end, far end).
struct SimplePiece {
    double d1, z1, x1, y1, d2, z2, x2, y2;
    bool operator==(const SimplePiece&) const = default;
};
struct SimpleRecord {
    double x, y, ldx, ldy, rdx, rdy, height;
    std::vector<SimplePiece> pieces;
    bool operator==(const SimpleRecord&) const = default;
};

SimpleRecord ShownRecord() {
    const SectionProfile& p = g_profile;
    SimpleRecord r{p.x, p.y, p.leftDirX, p.leftDirY, p.rightDirX, p.rightDirY, p.height, {}};
    for (int32_t k = 1; k <= p.right.count; ++k)
        r.pieces.push_back({p.left.dist[k], p.left.z[k], p.left.x[k], p.left.y[k], p.right.dist[k], p.right.z[k],
                            p.right.x[k], p.right.y[k]});
    return r;
}
}  // namespace

// The stored simple sections turn with the stations they were cut at: plan points swapped,
// the line seen from the other side (distances turned, pieces in the reverse order). Before,
// they stayed where the plan no longer was. Twice gives back the work file byte for byte.
TEST(XySwap, SimpleSectionsTurnWithTheStations) {
    const fs::path dir = fs::temp_directory_path() / ("xyswap_simple_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    BuildSurvey();
    g_sectionTempPath = (dir / "_#ovk$6.$$$").string();
    ASSERT_TRUE(ResetSimpleSections());
    std::mt19937_64 rng(20261215);
    // Coordinates near 1e6 a hair beside whole metres, distances on and beside the centre.
    const double hairs[] = {0.0, 1e-15, -1e-15, 1e-9, 1e-6, -1e-3, 0.5e-3};
    auto near = [&](double base) {
        return base + std::uniform_real_distribution<double>(-50, 50)(rng) +
               hairs[std::uniform_int_distribution<size_t>(0, std::size(hairs) - 1)(rng)];
    };
    auto offset = [&]() {
        const int32_t pick = std::uniform_int_distribution<int32_t>(0, 3)(rng);
        if (pick == 0) return 0.0;
        if (pick == 1) return -0.0;
        return hairs[std::uniform_int_distribution<size_t>(0, std::size(hairs) - 1)(rng)] +
               std::uniform_real_distribution<double>(-30, 30)(rng);
    };
    std::vector<SimpleRecord> before;
    const int32_t records = testsupport::RandomCaseCount(12);
    for (int32_t k = 1; k <= records; ++k) {
        SectionProfile& p = g_profile;
        p.number = k;
        std::snprintf(p.name, sizeof p.name, "NO.%d", k);
        p.distance = 20.0 * k, p.height = near(100), p.height2 = 0;
        p.x = near(1e6), p.y = near(-1e6);
        p.leftDirX = -0.6, p.leftDirY = 0.8, p.rightDirX = 0.6, p.rightDirY = -0.8;
        const int32_t n = k == 1 ? 0 : std::uniform_int_distribution<int32_t>(1, 9)(rng);
        p.left.count = -n, p.right.count = n;
        for (ProfileSide* side : {&p.left, &p.right}) {
            side->dist[0] = offset(), side->z[0] = near(100), side->x[0] = near(1e6), side->y[0] = near(-1e6);
            side->tag[0] = 0;
        }
        for (int32_t j = 1; j <= n; ++j) {
            for (ProfileSide* side : {&p.left, &p.right}) {
                side->dist[j] = offset(), side->z[j] = near(100), side->x[j] = near(1e6), side->y[j] = near(-1e6);
                side->tag[j] = 0;
            }
        }
        before.push_back(ShownRecord());
        ASSERT_TRUE(AppendSimpleSection());
    }
    const std::string original = FileBytes(g_sectionTempPath);
    XySwapChoice choice = OpenXySwapChoice();
    choice.routeData |= kXySwapChosen;
    ASSERT_TRUE(SwapXY(choice));
    ASSERT_EQ(g_simpleSectionCount, records);
    for (int32_t k = 1; k <= records; ++k) {
        ASSERT_TRUE(ReadSimpleSection(k));
        const SimpleRecord& b = before[static_cast<size_t>(k - 1)];
        SimpleRecord want{b.y, b.x, b.rdy, b.rdx, b.ldy, b.ldx, b.height, {}};
        for (auto it = b.pieces.rbegin(); it != b.pieces.rend(); ++it)
            want.pieces.push_back({-it->d1, it->z1, it->y1, it->x1, -it->d2, it->z2, it->y2, it->x2});
        EXPECT_EQ(ShownRecord(), want) << "record " << k;
        EXPECT_EQ(g_profile.number, k);
        EXPECT_EQ(std::string(g_profile.name), "NO." + std::to_string(k));
        EXPECT_EQ(g_profile.left.count, -g_profile.right.count);
    }
    ASSERT_TRUE(SwapXY(choice));
    EXPECT_EQ(FileBytes(g_sectionTempPath), original);
    EXPECT_FALSE(fs::exists(g_sectionTempPath + ".new"));
    // Only the random data chosen: the sections stay.
    choice = OpenXySwapChoice();
    choice.randomData |= kXySwapChosen;
    ASSERT_TRUE(SwapXY(choice));
    EXPECT_EQ(FileBytes(g_sectionTempPath), original);
    // The sections' file cannot be written beside (a folder in the way): told, and nothing is
    // swapped, neither the sections nor the points chosen with them.
    fs::create_directory(g_sectionTempPath + ".new");
    const std::vector<double> points = {g_points[2].x, g_points[2].y, g_points[4].x, g_points[4].y};
    ClearRecordedMessages();
    choice = OpenXySwapChoice();
    choice.randomData |= kXySwapChosen;
    choice.routeData |= kXySwapChosen;
    EXPECT_FALSE(SwapXY(choice));
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(FileBytes(g_sectionTempPath), original);
    EXPECT_EQ((std::vector<double>{g_points[2].x, g_points[2].y, g_points[4].x, g_points[4].y}), points);
    g_simpleSectionCount = 0;
    g_sectionTempPath.clear();
    fs::remove_all(dir);
}

// The picked simple-section line lies on the TIN and turns with it: S and E as picked and as
// cut, and the profile cut along it (same distances from the same start). Before, they stood
// where the plan no longer was.
TEST(XySwap, PickedSimpleSectionLineTurnsWithTheTin) {
    BuildSurvey();
    SetSimpleSectionStoredMode(false);
    g_pickedLineStart = {1e6 + 0.25, -1e6 - 1e-9, 10};
    g_pickedLineEnd = {1e6 + 80.5, -1e6 + 60.000001, 12};
    g_towerStart = {1e6 + 0.5, -1e6 + 1e-3, 10.5};
    g_towerEnd = {1e6 + 80, -1e6 + 60, 11.5};
    g_profile.x = 1e6 + 0.25, g_profile.y = -1e6 - 1e-9;
    g_profile.right.count = 3, g_profile.left.count = -3;
    for (int32_t j = 0; j <= 3; ++j) {
        g_profile.right.x[j] = 1e6 + j * 20.000001, g_profile.right.y[j] = -1e6 + j * 15 + 1e-15;
        g_profile.left.x[j] = 1e6 + j * 20 - 1e-6, g_profile.left.y[j] = -1e6 + j * 15.0004;
        g_profile.right.dist[j] = g_profile.left.dist[j] = j * 25.0;
    }
    auto plan = [] {
        std::vector<double> v;
        for (const LinePoint* p : {&g_pickedLineStart, &g_pickedLineEnd, &g_towerStart, &g_towerEnd})
            v.insert(v.end(), {p->x, p->y, p->z});
        v.insert(v.end(), {g_profile.x, g_profile.y});
        for (int32_t j = 0; j <= 3; ++j)
            v.insert(v.end(), {g_profile.right.x[j], g_profile.right.y[j], g_profile.right.dist[j],
                               g_profile.left.x[j], g_profile.left.y[j], g_profile.left.dist[j]});
        return v;
    };
    const std::vector<double> before = plan();
    XySwapChoice choice = OpenXySwapChoice();
    choice.randomData |= kXySwapChosen;
    ASSERT_TRUE(SwapXY(choice));
    std::vector<double> want = before;
    for (size_t k = 0; k < 12; k += 3) std::swap(want[k], want[k + 1]);
    std::swap(want[12], want[13]);
    for (size_t k = 14; k < want.size(); k += 3) std::swap(want[k], want[k + 1]);
    EXPECT_EQ(plan(), want);
    ASSERT_TRUE(SwapXY(choice));
    EXPECT_EQ(plan(), before);
    // The route alone: the line on the TIN stays.
    choice = OpenXySwapChoice();
    choice.routeData |= kXySwapChosen;
    ASSERT_TRUE(SwapXY(choice));
    EXPECT_EQ(plan(), before);
    g_profile.right.count = g_profile.left.count = 0;
}

// The derived data and its files beside a document in a scratch folder.
class XySwapDerived : public ::testing::Test {
protected:
    void SetUp() override {
        BuildSurvey();
        m_dir = fs::temp_directory_path() / ("xyswap_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_doc = m_dir / "site.RND";
        for (const char* ext : {".CT1", ".CT2", ".CT3", ".HLT"})
            std::ofstream(WithExtension(m_doc, ext)) << "x";
        g_currentDataPath = m_doc.string();
        g_drawingContoursLoaded = -1;
        g_showDrawingContours = -1;
        g_sliceContoursLoaded = -1;
        g_showSliceContours = -1;
        g_sliceLineCount = 7;
        g_meshAreaDefined = 1;
        g_meshElevationsDone = 1;
        g_meshPlanDone = 1;
        g_meshVolumeDone = 1;
        ForgetStaleCompanions();
    }
    void TearDown() override {
        ForgetStaleCompanions();
        fs::remove_all(m_dir);
    }
    static fs::path WithExtension(const fs::path& p, const char* ext) {
        fs::path q = p;
        return q.replace_extension(ext);
    }
    int Remaining() const {
        int n = 0;
        for (const char* ext : {".CT1", ".CT2", ".CT3", ".HLT"})
            n += fs::exists(WithExtension(m_doc, ext));
        return n;
    }
    fs::path m_dir;
    fs::path m_doc;
};

TEST_F(XySwapDerived, NothingTickedChangesNothing) {
    const Snapshot before = Take();
    EXPECT_FALSE(SwapXY(OpenXySwapChoice()));
    EXPECT_EQ(Take().values, before.values);
    EXPECT_EQ(g_drawingContoursLoaded, -1);
    EXPECT_EQ(g_sliceLineCount, 7);
    EXPECT_EQ(g_meshAreaDefined, 1);
    WriteDocumentCompanions(m_doc);
    EXPECT_EQ(Remaining(), 4);
}

TEST_F(XySwapDerived, DroppedAtOnceFilesGoAtTheNextSave) {
    ASSERT_TRUE(SwapXY(AllChosen()));
    EXPECT_EQ(g_drawingContoursLoaded, 0);
    EXPECT_EQ(g_showDrawingContours, 0);
    EXPECT_EQ(g_sliceContoursLoaded, 0);
    EXPECT_EQ(g_showSliceContours, 0);
    EXPECT_EQ(g_sliceLineCount, 0);
    EXPECT_EQ(g_meshAreaDefined, 0);
    EXPECT_EQ(g_meshElevationsDone + g_meshPlanDone + g_meshVolumeDone, 0);
    EXPECT_EQ(Remaining(), 4) << "the document on disk stays whole until it is saved";

    // The save drops the old files; the elevation table survives the swap (its levels and
    // areas do not change) and is written anew.
    WriteDocumentCompanions(m_doc);
    EXPECT_FALSE(fs::exists(WithExtension(m_doc, ".CT1")));
    EXPECT_FALSE(fs::exists(WithExtension(m_doc, ".CT2")));
    EXPECT_FALSE(fs::exists(WithExtension(m_doc, ".CT3")));  // no slice store
    EXPECT_TRUE(fs::exists(WithExtension(m_doc, ".HLT")));
}

TEST_F(XySwapDerived, OpeningAnotherDocumentForgetsTheStaleFiles) {
    ASSERT_TRUE(SwapXY(AllChosen()));
    ForgetStaleCompanions();  // what opening or a new document does
    WriteDocumentCompanions(m_doc);
    EXPECT_EQ(Remaining(), 4);
}

TEST_F(XySwapDerived, ShortDataPathDropsOnlyMemory) {
    g_currentDataPath = "a.RND";
    ASSERT_TRUE(SwapXY(AllChosen()));
    EXPECT_EQ(g_drawingContoursLoaded, 0);
    EXPECT_EQ(g_sliceLineCount, 0);
    WriteDocumentCompanions(m_doc);
    EXPECT_EQ(Remaining(), 4);
}


// The drawing's registration turns with the drawing: applied again (as cancelling the
// position dialog does), written to its side file and read back (as reading the drawing
// again does), or used to take a pick on the drawing back to the drawing's own
// coordinates, it places every element where the swap put it. The witness is the shown
// drawing before the swap, its axes exchanged. Registrations of every form: none, the
// similarity through three and four pairs (exact and noisy), the perspective map through
// four pairs and the affine one through three; coordinates near 1e6 and a hair beside whole
// metres. A second swap gives the registration and its side file back byte for byte.
TEST(XySwap, DrawingRegistrationTurnsWithTheDrawing) {
    const DxfRegistration saved = g_dxfRegistration;
    const std::string savedPath = g_dxfSourcePath;
    const fs::path dir = fs::temp_directory_path() / ("xyswap_dxi_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path dxi = dir / "plan.DXI";
    enum Form { kNone, kSimilarity3, kSimilarity4, kPerspective4, kAffine3, kForms };
    std::mt19937_64 rng(20261216);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double hairs[] = {0.0, 1e-15, -1e-12, 1e-9, -1e-6, 1e-3};
    auto hair = [&] { return hairs[std::uniform_int_distribution<size_t>(0, std::size(hairs) - 1)(rng)]; };
    const int32_t rounds = testsupport::RandomCaseCount(4);
    int32_t checked = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        for (int form = kNone; form < kForms; ++form) {
            SCOPED_TRACE(testing::Message() << "round " << round << " form " << form);
            InitDataModel();
            const int32_t n = 8;
            ASSERT_EQ(GrowDxfElementBlock(n + 1), 0);
            // The drawing's own coordinates: near its origin or near 1e5, a few hundred metres across.
            const double baseN = round % 2 == 0 ? 0.0 : 1e5, baseE = round % 2 == 0 ? 0.0 : -1e5;
            DxfElement* e = g_dxfElementsBlock.Data();
            for (int32_t i = 1; i <= n; ++i) {
                e[i] = DxfElement{};
                e[i].pen = i == n ? DXF_PEN_TEXT : DXF_PEN_POINT;
                // The pairs' points (1, 3, 5, 7) near the corners of the drawing, as picked.
                const bool corner = i % 2 == 1 && i < n;
                const double north = corner ? (i == 1 || i == 3 ? -300 : 300) : uniform(-300, 300);
                const double east = corner ? (i == 1 || i == 5 ? -300 : 300) : uniform(-300, 300);
                e[i].sourceX = e[i].x = std::round(baseN + north + uniform(-20, 20)) + hair();
                e[i].sourceY = e[i].y = std::round(baseE + east + uniform(-20, 20)) + hair();
            }
            e[n].textAngle = uniform(0, 360);
            g_dxfElementCount = n;
            g_dxfFirstNewElement = 1;
            DxfRegistration& r = g_dxfRegistration;
            r.dxfLoaded = 1;
            g_dxfSourcePath = (dir / "plan.dxf").string();
            fs::remove(dxi);
            if (form != kNone) {
                // Ground: a turn, a scale and a shift onto coordinates near 1e6.
                const double turn = round == 0 ? 1.5707963267948966 * form : uniform(0, 6.283185307179586);
                const double scale = round == 0 ? 1.0 : uniform(0.5, 2.0);
                const double a = scale * std::cos(turn), b = scale * std::sin(turn);
                const double tx = (round % 2 == 0 ? 1e6 : -1e6) + hair(), ty = 1e6 + hair();
                const int pairs = form == kSimilarity4 || form == kPerspective4 ? 4 : 3;
                const double noise = form == kPerspective4 ? 3.0 : (round % 2 == 0 ? 0.0 : 0.05);
                std::fill(std::begin(r.vertexFlags), std::end(r.vertexFlags), 0);
                for (int k = 0; k < pairs; ++k) {
                    const DxfElement& s = e[2 * k + 1];
                    r.sourcePoint[k][0] = s.sourceX;
                    r.sourcePoint[k][1] = s.sourceY;
                    r.publicPoint[k][1] = a * s.sourceX + b * s.sourceY + tx + uniform(-noise, noise);
                    r.publicPoint[k][0] = a * s.sourceY - b * s.sourceX + ty + uniform(-noise, noise);
                    r.vertexFlags[k] = 1;
                }
                r.vertexFlags[0] = form == kPerspective4 || form == kAffine3 ? 2 : 1;
                if (ComputeDxfRegistration(0) != kDxfRegistrationDone) continue;
                if ((form == kPerspective4 || form == kAffine3) && r.projective != -1) continue;  // folded
                r.transformActive = 1;
                ApplyDxfRegistration(0);
                WriteDxiFile();
            } else {
                SetDxfRegistrationIdentity();
            }
            const std::string fileBefore = fs::exists(dxi) ? FileBytes(dxi) : std::string();
            std::vector<std::pair<double, double>> shown, sources;
            for (int32_t i = 1; i <= n; ++i) {
                shown.emplace_back(e[i].x, e[i].y);
                sources.emplace_back(e[i].sourceX, e[i].sourceY);
            }
            // The side file holds millimetres: a map through its pairs places the drawing a
            // little off, and the swapped file places it the same little off, swapped.
            std::vector<std::pair<double, double>> reread = shown;
            if (form == kPerspective4 || form == kAffine3) {
                const DxfRegistration kept = g_dxfRegistration;
                ASSERT_EQ(ReadDxiFile(1), 1);
                ASSERT_EQ(ComputeDxfRegistration(0), kDxfRegistrationDone);
                ApplyDxfRegistration(0);
                for (int32_t i = 1; i <= n; ++i) reread[static_cast<size_t>(i - 1)] = {e[i].x, e[i].y};
                g_dxfRegistration = kept;
                ApplyDxfRegistration(0);
                for (int32_t i = 1; i <= n; ++i) e[i].x = shown[static_cast<size_t>(i - 1)].first, e[i].y = shown[static_cast<size_t>(i - 1)].second;
            }
            // Where an element of the drawing is placed by the registration in force, against
            // where it should be (`want`, swapped or not); `tolerance` in metres.
            auto expectPlaced = [&](const std::vector<std::pair<double, double>>& want, bool swapped,
                                    double tolerance, const char* what) {
                ApplyDxfRegistration(0);
                const DxfElement* placed = g_dxfElementsBlock.Data();
                for (int32_t i = 1; i <= n; ++i) {
                    const auto [x, y] = want[static_cast<size_t>(i - 1)];
                    EXPECT_NEAR(placed[i].x, swapped ? y : x, tolerance) << what << ", element " << i;
                    EXPECT_NEAR(placed[i].y, swapped ? x : y, tolerance) << what << ", element " << i;
                }
            };
            for (int32_t i = 1; i <= n; ++i) {
                double sx = 0, sy = 0;
                const auto [x, y] = shown[static_cast<size_t>(i - 1)];
                DxfShownToOriginal(y, x, sx, sy);
                ASSERT_NEAR(sx, sources[static_cast<size_t>(i - 1)].first, 1e-5) << "fixture: pick before the swap";
                ASSERT_NEAR(sy, sources[static_cast<size_t>(i - 1)].second, 1e-5) << "fixture: pick before the swap";
            }
            const double drawnBefore = e[n].textAngle - (r.transformActive == 1 ? r.rotation : 0.0);
            XySwapChoice choice = OpenXySwapChoice();
            choice.backgroundDxf |= kXySwapChosen;
            const DxfRegistration before = g_dxfRegistration;
            ASSERT_TRUE(SwapXY(choice));
            const DxfRegistration afterSwap = g_dxfRegistration;
            for (int32_t i = 1; i <= n; ++i) {
                double sx = 0, sy = 0;
                const auto [x, y] = shown[static_cast<size_t>(i - 1)];
                DxfShownToOriginal(x, y, sx, sy);
                EXPECT_NEAR(sx, sources[static_cast<size_t>(i - 1)].first, 1e-5) << "pick on element " << i;
                EXPECT_NEAR(sy, sources[static_cast<size_t>(i - 1)].second, 1e-5) << "pick on element " << i;
            }
            expectPlaced(shown, true, 1e-5, "applied again");
            WriteDxiFile();
            g_dxfRegistration = DxfRegistration{};
            SetDxfRegistrationIdentity();
            g_dxfRegistration.dxfLoaded = 1;
            if (ReadDxiFile(1) == 1 && ComputeDxfRegistration(0) == kDxfRegistrationDone) {
                g_dxfRegistration.transformActive = 1;
                const bool throughPairs = form == kPerspective4 || form == kAffine3;
                expectPlaced(reread, true, throughPairs ? 1e-5 : 0.02, "read back from the side file");
            } else {
                ADD_FAILURE() << "no side file to read back";
            }
            // Back to the state the swap left, to swap once more.
            g_dxfRegistration = afterSwap;
            for (int32_t i = 1; i <= n; ++i) {
                g_dxfElementsBlock.Data()[i].x = shown[static_cast<size_t>(i - 1)].second;
                g_dxfElementsBlock.Data()[i].y = shown[static_cast<size_t>(i - 1)].first;
            }

            ASSERT_TRUE(SwapXY(choice));
            for (int32_t i = 1; i <= n; ++i) {
                EXPECT_EQ(g_dxfElementsBlock.Data()[i].x, shown[static_cast<size_t>(i - 1)].first);
                EXPECT_EQ(g_dxfElementsBlock.Data()[i].y, shown[static_cast<size_t>(i - 1)].second);
            }
            // Drawn as before: its angle less the turn in force.
            const double drawn = e[n].textAngle - (r.transformActive == 1 ? r.rotation : 0.0);
            EXPECT_NEAR(std::remainder(drawn - drawnBefore, 360.0), 0.0, 1e-9);
            expectPlaced(shown, false, 1e-5, "swapped twice");
            // Saved again, the side file is what it was (none where there was none).
            WriteDxiFile();
            if (form == kNone) {
                EXPECT_FALSE(fs::exists(dxi));
            } else {
                EXPECT_EQ(FileBytes(dxi), fileBefore);
            }
            EXPECT_EQ(std::memcmp(&g_dxfRegistration, &before, sizeof before), 0) << "the registration as it was";
            ++checked;
        }
    }
    EXPECT_GE(checked, rounds * 4);
    g_dxfRegistration = saved;
    g_dxfSourcePath = savedPath;
    fs::remove_all(dir);
}

}  // namespace
