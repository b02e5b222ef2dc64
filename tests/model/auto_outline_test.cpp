#include "model/auto_outline.h"

#include <CGAL/convex_hull_2.h>
#include <gtest/gtest.h>

#include <random>

#include "../support/random_count.h"
#include "../support/sanitizers.h"

#include "model/point_in_outline.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "platform/window_state.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "tin_cgal_support.h"
#include "view/display_flags.h"
#include "view/view_state.h"
#include "view/view_transform.h"

using namespace tintest;

namespace {

class AutoOutlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        SetHeadlessKeyDown(key::kMouseRight, false);
        SetHeadlessPumpCallback(nullptr);
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

std::vector<int32_t> OutlineVertices() {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= g_outline.Count(); ++i) v.push_back(g_outline[i]);
    return v;
}

// The convex hull by CGAL, counterclockwise on the map, from the westernmost point.
std::vector<int32_t> CgalHull() {
    std::vector<std::pair<Point, int32_t>> in;
    for (int32_t p = 1; p <= g_pointCount; ++p)
        if (g_points[p].invalid == 0) in.emplace_back(MapPoint(p), p);
    std::vector<Point> points;
    std::map<std::pair<double, double>, int32_t> index;
    for (auto& [pt, p] : in) {
        points.push_back(pt);
        index[{pt.x(), pt.y()}] = p;
    }
    std::vector<Point> hull;
    CGAL::convex_hull_2(points.begin(), points.end(), std::back_inserter(hull));
    std::vector<int32_t> ids;
    for (const Point& h : hull) ids.push_back(index[{h.x(), h.y()}]);
    std::rotate(
        ids.begin(),
        std::min_element(ids.begin(), ids.end(),
                         [](int32_t a, int32_t b) { return g_points[a].y < g_points[b].y; }),
        ids.end());
    return ids;
}

// Every valid point lies inside the outline or on it (CGAL's exact predicate).
bool EveryValidPointInside() {
    const std::vector<Point> poly = OutlinePolygon();
    for (int32_t p = 1; p <= g_pointCount; ++p)
        if (g_points[p].invalid == 0 && CGAL::bounded_side_2(poly.begin(), poly.end(), MapPoint(p),
                                                             Kernel()) == CGAL::ON_UNBOUNDED_SIDE)
            return false;
    return true;
}

void RandomDisc(int32_t n, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int32_t i = 0; i < n; ++i) {
        const double r = 500 * std::sqrt(u(rng)), a = 2 * M_PI * u(rng);
        AddPoint(1000 + r * std::cos(a), 2000 + r * std::sin(a));
    }
}

}  // namespace

TEST_F(AutoOutlineTest, ALargeDistanceGivesTheConvexHullCounterclockwiseFromTheWesternmostPoint) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        InitDataModel();
        RandomDisc(3000, seed);
        for (int32_t p = 1; p <= 300; ++p) WritePoints()[p * 7].invalid = 1;  // not taken
        ASSERT_EQ(BuildAutoOutline(1e6), kAutoOutlineDone);
        EXPECT_TRUE(g_outline.IsClosed());
        EXPECT_EQ(OutlineVertices(), CgalHull()) << seed;
        // The walk ended closed: only the outline vertices carry the mark.
        const std::vector<int32_t> vertices = OutlineVertices();
        for (int32_t p = 1; p <= g_pointCount; ++p)
            ASSERT_EQ(g_points[p].flags, std::count(vertices.begin(), vertices.end(), p) ? 1 : 0)
                << p;
        EXPECT_EQ(StatusText().rfind("作成外周 ", 0), 0u);
        EXPECT_NE(StatusText().find(std::to_string(g_outline.Count()) + " ライン"),
                  std::string::npos);
    }
}

// A distance far beyond the extent (the host's edge length) reaches every cell of the
// search grid: the hull as with any large distance.
TEST_F(AutoOutlineTest, DistancesFarBeyondTheExtentStillGiveTheConvexHull) {
    for (const double distance : {1e6, 1e9, 1e12, 1e30, 1e100}) {
        for (uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << distance << " " << seed);
            InitDataModel();
            RandomDisc(500, seed);
            ASSERT_EQ(BuildAutoOutline(distance), kAutoOutlineDone);
            EXPECT_TRUE(g_outline.IsClosed());
            EXPECT_EQ(OutlineVertices(), CgalHull());
        }
    }
    // A point so far out that the others are one point beside it: the walk ends, and its
    // outline holds only points.
    InitDataModel();
    RandomDisc(500, 3);
    AddPoint(-3.6e44, 2000);
    BuildAutoOutline(0);
    for (int32_t v : OutlineVertices()) EXPECT_TRUE(v >= 1 && v <= g_pointCount);
}

TEST_F(AutoOutlineTest, DefaultDistanceFormulas) {
    struct Case {
        int32_t n;
        double extent, want;
    };
    const Case cases[] = {
        {20000, 38134.0, 38134.0 / std::sqrt(20000.0) + 0.005 * 38134.0},
        {1000, 100.0, 100.0 / std::sqrt(1000.0) + 0.5},
        {999, 100.0, 0.5 * 100.0 / std::sqrt(999.0) + 7.0},
        {30, 100.0, 0.5 * 100.0 / std::sqrt(30.0) + 7.0},
        {29, 100.0, 50.0},
        {0, 100.0, 50.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DefaultAutoOutlineDistance(c.n, c.extent), c.want) << c.n;

    // The dialog opens with it.
    RandomDisc(40, 1);
    g_extentSize = 200;
    AutoOutlineDialogValues values;
    OpenAutoOutlineDialog(values);
    EXPECT_EQ(g_autoOutlineWnd, 1);
    EXPECT_DOUBLE_EQ(g_autoOutlineDistance, 0.5 * 200 / std::sqrt(40.0) + 14);
    EXPECT_EQ(values.distanceText, "29.811");
    CloseAutoOutlineDialog();
    EXPECT_EQ(g_autoOutlineWnd, 0);
}

TEST_F(AutoOutlineTest, WheelStepsAndTypedDistances) {
    EXPECT_DOUBLE_EQ(StepAutoOutlineDistance(10, 120, 100), 11);
    EXPECT_DOUBLE_EQ(StepAutoOutlineDistance(11, -120, 100), 11 * 0.9090909090909091);
    EXPECT_DOUBLE_EQ(StepAutoOutlineDistance(999, 120, 100), 1000);  // at most 10 x the extent
    EXPECT_DOUBLE_EQ(StepAutoOutlineDistance(0.0105, -120, 100), 0.01);
    EXPECT_DOUBLE_EQ(StepAutoOutlineDistance(7, 0, 100), 7);

    g_extentSize = 100;
    g_autoOutlineDistance = 10;
    AutoOutlineDialogValues values;
    AutoOutlineDistanceWheel(120, values);
    EXPECT_EQ(values.distanceText, " 11.000");
    AutoOutlineDistanceWheel(-120, values);
    EXPECT_EQ(values.distanceText, " 10.000");

    struct Typed {
        const char* text;
        double want;
    };
    const Typed typed[] = {{"12.5", 12.5}, {"0", 12.5}, {"-3", 12.5},
                           {"abc", 12.5},  {"", 12.5},  {" 7 ", 7}};
    for (const Typed& t : typed) {
        values.distanceText = t.text;
        AutoOutlineDistanceLeft(values);
        EXPECT_DOUBLE_EQ(g_autoOutlineDistance, t.want) << t.text;
        EXPECT_EQ(values.distanceText, FormatString("%3.3f", t.want)) << t.text;
    }
    // Distances "%3.3f" cannot show are kept when the field is left again and again.
    for (const double d : {12.3456789, 0.0004, 0.0005, 1e-9, 739543.123456, 4.0000000001, 1e300}) {
        values.distanceText = FormatString("%.17g", d);
        for (int pass = 0; pass < 3; ++pass) AutoOutlineDistanceLeft(values);
        EXPECT_EQ(g_autoOutlineDistance, d) << values.distanceText;
    }
}

namespace {
// A lattice of spacing 1 over 21 x 21 nodes with a notch 5 wide and 15 deep cut in from
// the south (Y columns 8..12, X rows 0..14 left out).
void NotchedLattice() {
    for (int32_t r = 0; r <= 20; ++r)
        for (int32_t c = 0; c <= 20; ++c)
            if (!(c >= 8 && c <= 12 && r <= 14)) AddPoint(r, c);
}
bool OutlineEntersNotch() {
    for (int32_t p : OutlineVertices())
        if (g_points[p].y >= 7 && g_points[p].y <= 13 && g_points[p].x >= 1 && g_points[p].x <= 15)
            return true;
    return false;
}
}  // namespace

TEST_F(AutoOutlineTest, BaysWiderThanTheCircleAreFollowedNarrowerOnesBridged) {
    NotchedLattice();
    ASSERT_EQ(BuildAutoOutline(1.0), kAutoOutlineDone);
    EXPECT_TRUE(EveryValidPointInside());
    EXPECT_TRUE(OutlineEntersNotch());
    for (int32_t i = 1; i <= g_outline.Count(); ++i) {
        const RandomPoint &a = g_points[g_outline[i]], &b = g_points[g_outline[i + 1]];
        EXPECT_LE(std::hypot(a.x - b.x, a.y - b.y), 2.0 + 1e-9)
            << "no side longer than the diameter";
    }

    InitDataModel();
    NotchedLattice();
    ASSERT_EQ(BuildAutoOutline(4.0), kAutoOutlineDone);  // a diameter of 8 spans the notch
    EXPECT_TRUE(EveryValidPointInside());
    EXPECT_FALSE(OutlineEntersNotch());
}

TEST_F(AutoOutlineTest, ADistanceBelowThePointSpacingDoublesTheRadius) {
    // 0.35 doubles four times to 5.6: a circle that reaches the next corner 10 away, while
    // its diameter stays within the 12 m box.
    const int32_t a = AddPoint(0, 0), b = AddPoint(0, 10), c = AddPoint(10, 10),
                  d = AddPoint(10, 0);
    ASSERT_EQ(BuildAutoOutline(0.35), kAutoOutlineDone);
    // From the westernmost (the first of the two with Y 0) round counterclockwise on the map.
    EXPECT_EQ(OutlineVertices(), (std::vector<int32_t>{a, b, c, d}));
}

TEST_F(AutoOutlineTest, TheRightButtonAsksToStop) {
    RandomDisc(5000, 9);
    SetHeadlessKeyDown(key::kMouseRight, true);
    QueueMessageAnswer(msg::kIdNo);
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(BuildAutoOutline(30), kAutoOutlineStopped);
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[0].text, "自動外周処理を中止します");
    EXPECT_EQ(RecordedMessages()[0].caption, "中断要求");
    EXPECT_EQ(RecordedMessages()[0].buttons & msg::kButtonMask, msg::kYesNo);
    // What was built stays, open, its vertices marked.
    EXPECT_GT(g_outline.Count(), 1);
    EXPECT_FALSE(g_outline.IsClosed());
    for (int32_t p : OutlineVertices())
        EXPECT_EQ(g_points[p].flags & kPointFlagOutline, kPointFlagOutline);
}

TEST_F(AutoOutlineTest, RunAsksAboutTheOutlineThereIs) {
    RandomDisc(2000, 4);
    g_extentSize = 1200;
    AutoOutlineDialogValues values;
    OpenAutoOutlineDialog(values);

    // Closed outline, Cancel: nothing happens and the dialog stays.
    ASSERT_EQ(BuildAutoOutline(1e6), kAutoOutlineDone);
    const std::vector<int32_t> hull = OutlineVertices();
    QueueMessageAnswer(msg::kIdCancel);
    EXPECT_FALSE(RunAutoOutline(values));
    EXPECT_EQ(OutlineVertices(), hull);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text,
              "現在の外周は解除されます\n "
              "よろしいですか\r\r※【いいえ】を押すと現在の外周内の点のみを\r　使用して外周計算を行"
              "います");
    EXPECT_EQ(RecordedMessages()[0].buttons, msg::kYesNoCancel | msg::kIconQuestion);

    // Yes: a new outline with the dialog's distance; the dialog closes.
    g_autoOutlineDistance = 60;
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_TRUE(RunAutoOutline(values));
    EXPECT_TRUE(g_outline.IsClosed());
    EXPECT_TRUE(EveryValidPointInside());
    EXPECT_GT(g_outline.Count(), static_cast<int32_t>(hull.size()));
    EXPECT_DOUBLE_EQ(g_autoOutlineDistance, 60);
    EXPECT_EQ(g_autoOutlineWnd, 0);
    EXPECT_FALSE(WaitCursorShown());
}

TEST_F(AutoOutlineTest, NoLimitsTheWalkToThePointsInsideTheOldOutline) {
    RandomDisc(3000, 5);
    // The old outline: a square inside the disc.
    const int32_t s1 = AddPoint(800, 1800), s2 = AddPoint(800, 2200), s3 = AddPoint(1200, 2200),
                  s4 = AddPoint(1200, 1800);
    SetOutline({s1, s2, s3, s4});
    // Points outside it that were invalid before keep their flags.
    const int32_t invalid99 = 3, invalid3 = 5, invalid1 = 6;
    WritePoints()[invalid99].x = 1400;
    WritePoints()[invalid3].x = 1400;
    WritePoints()[invalid1].x = 1400;
    WritePoints()[invalid99].invalid = 99;
    WritePoints()[invalid3].invalid = 3;
    WritePoints()[invalid1].invalid = 1;
    std::vector<Point> square{MapPoint(s1), MapPoint(s4), MapPoint(s3), MapPoint(s2)};
    AutoOutlineDialogValues values;
    g_autoOutlineDistance = 40;
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_TRUE(RunAutoOutline(values));
    EXPECT_TRUE(g_outline.IsClosed());
    for (int32_t p : OutlineVertices())
        EXPECT_NE(CGAL::bounded_side_2(square.begin(), square.end(), MapPoint(p), Kernel()),
                  CGAL::ON_UNBOUNDED_SIDE);
    EXPECT_EQ(g_points[invalid99].invalid, 99);
    EXPECT_EQ(g_points[invalid3].invalid, 3);
    EXPECT_EQ(g_points[invalid1].invalid, 1);
    for (int32_t p = 1; p <= g_pointCount; ++p)
        if (p != invalid99 && p != invalid3 && p != invalid1) {
            ASSERT_EQ(g_points[p].invalid, 0) << p;
        }
    EXPECT_EQ(g_pickList2.Count(), 0);
}

TEST_F(AutoOutlineTest, AnOpenOutlineIsContinuedOrStartedAgain) {
    RandomDisc(2000, 6);
    ASSERT_EQ(BuildAutoOutline(1e6), kAutoOutlineDone);
    const std::vector<int32_t> hull = OutlineVertices();
    // Keep the first five vertices as an open outline.
    g_outline.Reset();
    for (int32_t i = 0; i < 5; ++i) g_outline.Append(hull[i]);
    AutoOutlineDialogValues values;
    g_autoOutlineDistance = 1e6;
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_TRUE(RunAutoOutline(values));
    EXPECT_EQ(RecordedMessages().back().text, "現在の外周に追加します\n よろしいですか");
    EXPECT_EQ(OutlineVertices(), hull);

    // No: the open outline goes and the walk starts again from the westernmost point.
    g_outline.Reset();
    g_outline.Append(hull[3]);
    g_outline.Append(hull[4]);
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_TRUE(RunAutoOutline(values));
    EXPECT_EQ(OutlineVertices(), hull);
}

TEST_F(AutoOutlineTest, ACrossingEndsTheWalkWithItsMessage) {
    // Continuing an open outline that runs through the cloud: the walk meets its own sides.
    RandomDisc(1000, 8);
    const int32_t west = AddPoint(1000, 1400), east = AddPoint(1000, 2600);
    const int32_t north = AddPoint(1600, 2000);
    g_outline.Append(north);
    g_outline.Append(west);
    g_outline.Append(east);
    g_outline.Append(north - 3);
    AutoOutlineDialogValues values;
    g_autoOutlineDistance = 1e6;
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_TRUE(RunAutoOutline(values));
    ASSERT_GE(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages().back().text, "外周ラインが交差しました");
    EXPECT_EQ(RecordedMessages().back().caption, "自動外周処理失敗");
    EXPECT_FALSE(g_outline.IsClosed());
}

// Three vertices already have a side that is no neighbour of the next one: an open outline
// A-B-C whose walk goes on to a point beyond the first side crosses it, and the walk ends
// there rather than closing a crossed outline as done.
TEST_F(AutoOutlineTest, TheFourthSideCrossingTheFirstEndsTheWalk) {
    const int32_t a = AddPoint(0, 0), b = AddPoint(10, 10), c = AddPoint(0, 10);
    const int32_t beyond = AddPoint(8, 0);
    g_outline.Append(a);
    g_outline.Append(b);
    g_outline.Append(c);
    EXPECT_EQ(BuildAutoOutline(1e6), kAutoOutlineFailed);
    EXPECT_FALSE(g_outline.IsClosed());
    EXPECT_EQ(OutlineVertices(), (std::vector<int32_t>{a, b, c, beyond}));
}

TEST_F(AutoOutlineTest, OnAutoOutlineShowsThePointsAndRunsTheDialog) {
    RandomDisc(100, 7);
    g_showPoints = 0;
    g_toolMode = 4;
    bool ran = false;
    OnAutoOutline([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(g_showPoints, -1);
    EXPECT_EQ(g_toolMode, 0);
}

namespace {

// A convex lattice octagon (sides along the eight compass and diagonal directions, some of
// them empty) with a point on every lattice node of its sides, some of them a hair off the
// line; twins beside hull points; interior nodes with gaps that open bays.
struct EdgeCaseDraw {
    double spacing;
    // A large distance whose circle through two points of a straight side passes through
    // the next, moved onto it: on the circle of the step before, to the rounding.
    double onCircle;
};
EdgeCaseDraw EdgeCaseCloud(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto pick = [&](auto... values) {
        const double v[] = {static_cast<double>(values)...};
        return v[rng() % sizeof...(values)];
    };
    const double s = pick(1, 0.5, 0.25, 3, 0.1);
    const double baseX = pick(0, 1e6, -3e5, 3e5), baseY = pick(0, 1e6, 5e5 + 0.5, 3e5);
    const double hairs[] = {1e-15, 1e-12, 1e-9, 1e-6, 1e-4, 1e-3};
    const int dx[] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[] = {0, 1, 1, 1, 0, -1, -1, -1};
    int m[8];
    for (int k = 0; k < 4; ++k) m[k] = m[k + 4] = static_cast<int>(rng() % 6);
    if (m[0] + m[1] == 0) m[0] = m[4] = 2;
    if (m[2] + m[3] == 0) m[2] = m[6] = 2;
    std::vector<std::pair<double, double>> pts;  // metres from the base (x, y)
    std::vector<std::pair<int, int>> ring;
    int x = 0, y = 0;
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < m[k]; ++i) {
            ring.emplace_back(x, y);
            x += dx[k];
            y += dy[k];
        }
    std::rotate(ring.begin(), ring.begin() + static_cast<long>(rng() % ring.size()), ring.end());
    std::vector<Point> poly;
    for (auto [rx, ry] : ring) poly.emplace_back(ry, rx);
    const bool hairy = rng() % 4 != 0;
    // Three ring points on one side, the third moved outwards onto the circle of radius
    // onCircle through the first two.
    const double onCircle = pick(1e6, 1e4 * s, 100 * s);
    std::vector<std::pair<double, double>> moved(ring.size(), {0.0, 0.0});
    for (size_t tries = 0; tries < 4 && ring.size() >= 3; ++tries) {
        const size_t i = rng() % ring.size();
        const auto [ax, ay] = ring[i];
        const auto [bx, by] = ring[(i + 1) % ring.size()];
        const auto [cx, cy] = ring[(i + 2) % ring.size()];
        if (bx - ax != cx - bx || by - ay != cy - by) continue;
        double cenX = 0, cenY = 0;  // the ring's middle, to tell the outer side
        for (auto [rx, ry] : ring) cenX += rx, cenY += ry;
        cenX /= static_cast<double>(ring.size());
        cenY /= static_cast<double>(ring.size());
        const double len = std::hypot(bx - ax, by - ay) * s;
        double nx = -(by - ay), ny = bx - ax;
        if (nx * (ax - cenX) + ny * (ay - cenY) < 0) nx = -nx, ny = -ny;
        const double nl = std::hypot(nx, ny);
        nx /= nl, ny /= nl;
        const double off = std::sqrt(onCircle * onCircle - len * len / 4);
        const double ox = (ax + bx) * s / 2 + off * nx, oy = (ay + by) * s / 2 + off * ny;
        const double vx = cx * s - ox, vy = cy * s - oy, vl = std::hypot(vx, vy);
        moved[(i + 2) % ring.size()] = {ox + onCircle * vx / vl - cx * s,
                                        oy + onCircle * vy / vl - cy * s};
        break;
    }
    size_t at = 0;
    const int twinEvery = static_cast<int>(pick(4, 2, 1, 1));
    for (auto [rx, ry] : ring) {
        double px = rx * s + moved[at].first, py = ry * s + moved[at].second;
        ++at;
        if (hairy && rng() % 2 == 0) {
            const double h = hairs[rng() % 6] * (rng() % 2 ? 1 : -1);
            (rng() % 2 ? px : py) += h;
        }
        pts.emplace_back(px, py);
        if (rng() % twinEvery == 0) {  // a twin micrometres to millimetres beside
            const double d = rng() % 4 ? std::pow(10.0, -6 + 2.3 * u(rng))
                                       : std::pow(10.0, -3.7 + 0.7 * u(rng));
            // Often along a lattice direction: in line with a side, where the turns to the
            // twins differ by the circle's curvature alone.
            const double a = rng() % 4 ? M_PI / 4 * static_cast<double>(rng() % 8)
                                       : 2 * M_PI * u(rng);
            pts.emplace_back(px + d * std::cos(a), py + d * std::sin(a));
        }
    }
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (auto [rx, ry] : ring) {
        minX = std::min(minX, rx), maxX = std::max(maxX, rx);
        minY = std::min(minY, ry), maxY = std::max(maxY, ry);
    }
    const double keep = pick(1.0, 0.9, 0.6);
    for (int rx = minX; rx <= maxX; ++rx)
        for (int ry = minY; ry <= maxY; ++ry)
            if (CGAL::bounded_side_2(poly.begin(), poly.end(), Point(ry, rx), Kernel()) ==
                    CGAL::ON_BOUNDED_SIDE &&
                u(rng) < keep)
                pts.emplace_back(rx * s, ry * s);
    if (rng() % 2) std::reverse(pts.begin(), pts.end());
    else std::shuffle(pts.begin(), pts.end(), rng);
    for (auto [px, py] : pts) AddPoint(baseX + px, baseY + py);
    return {s, onCircle};
}

// The outline's vertices as coordinates, begun at the least (east, north).
std::vector<std::pair<double, double>> OutlineCoordinates() {
    std::vector<std::pair<double, double>> v;
    for (int32_t p : OutlineVertices()) v.emplace_back(g_points[p].y, g_points[p].x);
    if (!v.empty()) std::rotate(v.begin(), std::min_element(v.begin(), v.end()), v.end());
    return v;
}

// The valid points joined to p by steps shorter than 2 r (exact distance comparisons): the
// circle cannot pass between two of them, so the walk that starts at p encloses them all.
std::vector<bool> JoinedWithin(int32_t p, double r) {
    std::vector<bool> joined(static_cast<size_t>(g_pointCount) + 1, false);
    std::vector<int32_t> todo{p};
    joined[p] = true;
    const double diameter2 = 4 * r * r;
    while (!todo.empty()) {
        const int32_t a = todo.back();
        todo.pop_back();
        for (int32_t b = 1; b <= g_pointCount; ++b)
            if (!joined[b] && g_points[b].invalid == 0 &&
                CGAL::compare_squared_distance(MapPoint(a), MapPoint(b), diameter2) ==
                    CGAL::SMALLER) {
                joined[b] = true;
                todo.push_back(b);
            }
    }
    return joined;
}

// What a finished outline must be whatever the points: closed, never crossing itself, every
// valid point inside or on it (exact predicates). With a radius, only the points joined to
// the start within the diameter: a cluster farther off may stay outside.
void ExpectSoundOutline(const char* what, double radius = 0) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(g_outline.IsClosed());
    const std::vector<Point> poly = OutlinePolygon();
    ASSERT_GE(poly.size(), 3u);
    EXPECT_TRUE(CGAL::is_simple_2(poly.begin(), poly.end(), Kernel()));
    const std::vector<bool> joined =
        radius > 0 ? JoinedWithin(g_outline[1], radius)
                   : std::vector<bool>(static_cast<size_t>(g_pointCount) + 1, true);
    for (int32_t p = 1; p <= g_pointCount; ++p)
        if (g_points[p].invalid == 0 && joined[p]) {
            ASSERT_NE(CGAL::bounded_side_2(poly.begin(), poly.end(), MapPoint(p), Kernel()),
                      CGAL::ON_UNBOUNDED_SIDE)
                << "point " << p << " left outside";
        }
}

}  // namespace

TEST_F(AutoOutlineTest, EdgeCaseCloudsGiveASoundOutlineAndTheHullCorners) {
    // 300 draws catch every fault this test was written for; the sanitized build, several
    // times slower, runs a third of them.
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 100 : 300);
    for (int32_t c = 0; c < count; ++c) {
        std::mt19937_64 rng(7700 + c);
        SCOPED_TRACE(testing::Message() << "case " << c);
        InitDataModel();
        const EdgeCaseDraw draw = EdgeCaseCloud(rng);
        const double spacing = draw.spacing, far = rng() % 2 ? 1e6 : draw.onCircle;
        // A large distance: the convex hull, every corner of CGAL's hull a vertex.
        ASSERT_EQ(BuildAutoOutline(far), kAutoOutlineDone);
        ExpectSoundOutline("hull");
        const std::vector<int32_t> vertices = OutlineVertices();
        for (int32_t corner : CgalHull())
            EXPECT_TRUE(std::count(vertices.begin(), vertices.end(), corner) ||
                        std::any_of(vertices.begin(), vertices.end(), [&](int32_t v) {
                            return MapPoint(v) == MapPoint(corner);
                        }))
                << "corner " << corner << " missed";
        const auto hull = OutlineCoordinates();
        // The record order does not change the hull.
        std::vector<RandomPoint> shuffled(&g_points[1], &g_points[1] + g_pointCount);
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p] = shuffled[p - 1];
        g_outline.Reset();
        ASSERT_EQ(BuildAutoOutline(far), kAutoOutlineDone);
        EXPECT_EQ(OutlineCoordinates(), hull);
        // Exactly half the spacing: the circle's diameter is the spacing, which rounding far
        // from the origin makes a hair short or long from one pair to the next. A sound
        // outline or a failure, never a loop told as done that leaves points out.
        g_outline.Reset();
        const int32_t walked = BuildAutoOutline(spacing / 2);
        if (walked == kAutoOutlineDone) {
            ExpectSoundOutline("half the spacing", spacing / 2);
        } else {
            EXPECT_EQ(walked, kAutoOutlineFailed);
            EXPECT_FALSE(g_outline.IsClosed());
        }
    }
}

// A twin micrometres beside a hull point is not a crossing: the side leaving the twin comes
// near the side that ends at its partner, but does not meet it.
TEST_F(AutoOutlineTest, TwinsMicrometresApartOnTheHullDoNotEndTheWalk) {
    for (const double base : {0.0, 1e6})
        for (const double d : {1e-6, 2.7e-6, 9e-6, 2e-5})
            for (int32_t corner = 0; corner < 8; ++corner)
                for (const double angle : {0.1, 0.8, 1.6, 2.4, 3.2, 4.0, 4.7, 5.5}) {
                    SCOPED_TRACE(testing::Message() << base << " " << d << " " << corner << " "
                                                    << angle);
                    InitDataModel();
                    // An octagon of lattice points, spacing 0.5, and a twin beside one corner.
                    const int dx[] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[] = {0, 1, 1, 1, 0, -1, -1, -1};
                    double x = 0, y = 0;
                    for (int32_t k = 0; k < 8; ++k)
                        for (int32_t i = 0; i < 3; ++i) {
                            AddPoint(base + x, base + y);
                            if (i == 0 && k == corner)
                                AddPoint(base + x + d * std::cos(angle), base + y + d * std::sin(angle));
                            x += 0.5 * dx[k];
                            y += 0.5 * dy[k];
                        }
                    EXPECT_EQ(BuildAutoOutline(1e6), kAutoOutlineDone);
                    if (g_outline.IsClosed()) ExpectSoundOutline("twin");
                }
}

TEST_F(AutoOutlineTest, SparseCornersAreReachedFromAnyStartingDistance) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> points;  // (x, y) from the base
        double distance;
    };
    const Case cases[] = {
        {"square, 0.3 doubling to 9.6 and 19.2", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 0.3},
        {"square, a tenth of the diagonal", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 0},
        {"triangle, 40 doubling to 80 and 160", {{0, 0}, {100, 0}, {50, 86.60254037844386}}, 40},
        {"triangle, a tenth of the diagonal", {{0, 0}, {100, 0}, {50, 86.60254037844386}}, 0},
        {"right triangle, hypotenuse longer than the box's side", {{0, 0}, {100, 0}, {0, 100}}, 0},
        {"pentagon on a circle", {{100, 0}, {30.9, 95.1}, {-80.9, 58.8}, {-80.9, -58.8}, {30.9, -95.1}}, 51},
    };
    for (const double base : {0.0, 1e6})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << base);
            InitDataModel();
            for (auto [x, y] : c.points) AddPoint(base + x, base + y);
            EXPECT_EQ(BuildAutoOutline(c.distance), kAutoOutlineDone);
            if (!g_outline.IsClosed()) continue;
            ExpectSoundOutline("sparse");
            EXPECT_EQ(OutlineVertices(), CgalHull());
        }
    // Points in convex position and a random start distance from a millimetre to the
    // diagonal: the walk closes around the points or fails. A closed one passes no point
    // within the length of one of its sides from the side's start: the circle that found the
    // side's end reached it too. Closing past it leaves a point out of the TIN while
    // telling success.
    const int32_t count = testsupport::RandomCaseCount(200);
    std::mt19937_64 rng(9100);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int32_t k = 0; k < count; ++k) {
        SCOPED_TRACE(testing::Message() << "draw " << k);
        InitDataModel();
        const double base = rng() % 2 ? 1e6 : 0, radius = std::pow(10.0, 4 * u(rng) - 1);
        const int32_t n = 3 + static_cast<int32_t>(rng() % 6);
        std::vector<double> angles;
        for (int32_t i = 0; i < n; ++i) angles.push_back(2 * M_PI * u(rng));
        std::sort(angles.begin(), angles.end());
        for (const double a : angles) AddPoint(base + radius * std::cos(a), base + radius * std::sin(a));
        const double distance = std::pow(10.0, -3 + (std::log10(2.9 * radius) + 3) * u(rng));
        const int32_t walked = BuildAutoOutline(distance);
        if (walked != kAutoOutlineDone) {
            EXPECT_EQ(walked, kAutoOutlineFailed);
            EXPECT_FALSE(g_outline.IsClosed());
            continue;
        }
        ExpectSoundOutline("convex", distance);
        const std::vector<Point> poly = OutlinePolygon();
        const std::vector<int32_t> vertices = OutlineVertices();
        for (size_t i = 0; i < vertices.size(); ++i) {
            const int32_t a = vertices[i], b = vertices[(i + 1) % vertices.size()];
            for (int32_t q = 1; q <= g_pointCount; ++q)
                if (CGAL::compare_distance_to_point(MapPoint(a), MapPoint(q), MapPoint(b)) ==
                    CGAL::SMALLER) {
                    EXPECT_NE(CGAL::bounded_side_2(poly.begin(), poly.end(), MapPoint(q), Kernel()),
                              CGAL::ON_UNBOUNDED_SIDE)
                        << "point " << q << " passed on the side " << a << "-" << b;
                }
        }
    }
}


namespace {

// After a run limited to the old outline: the points' flags as before; a closed outline never
// crosses itself, has no vertex outside the old outline, and leaves out no point inside the
// old outline that the circle could reach from the walk's start (exact predicates).
void ExpectSoundRunInsideOldOutline(const std::vector<Point>& old, const std::vector<int16_t>& invalidBefore,
                                    double distance) {
    for (int32_t p = 1; p <= g_pointCount; ++p) ASSERT_EQ(g_points[p].invalid, invalidBefore[p]) << p;
    if (!g_outline.IsClosed()) {
        ASSERT_EQ(RecordedMessages().size(), 2u);
        EXPECT_EQ(RecordedMessages().back().text, "外周ラインが交差しました");
        return;
    }
    const std::vector<Point> poly = OutlinePolygon();
    ASSERT_TRUE(CGAL::is_simple_2(poly.begin(), poly.end(), Kernel())) << "the outline crosses itself";
    std::vector<bool> inside(static_cast<size_t>(g_pointCount) + 1, false);
    for (int32_t p = 1; p <= g_pointCount; ++p)
        inside[p] = CGAL::bounded_side_2(old.begin(), old.end(), MapPoint(p), Kernel()) != CGAL::ON_UNBOUNDED_SIDE;
    for (int32_t p : OutlineVertices()) EXPECT_TRUE(inside[p]) << "vertex " << p << " outside the old outline";
    // The points the walk saw: those inside, joined to the start by steps under the diameter.
    std::vector<bool> joined(static_cast<size_t>(g_pointCount) + 1, false);
    std::vector<int32_t> todo{g_outline[1]};
    joined[g_outline[1]] = true;
    while (!todo.empty()) {
        const int32_t a = todo.back();
        todo.pop_back();
        for (int32_t b = 1; b <= g_pointCount; ++b)
            if (!joined[b] && inside[b] && g_points[b].invalid == 0 &&
                CGAL::compare_squared_distance(MapPoint(a), MapPoint(b), 4 * distance * distance) ==
                    CGAL::SMALLER) {
                joined[b] = true;
                todo.push_back(b);
            }
    }
    for (int32_t p = 1; p <= g_pointCount; ++p)
        if (joined[p]) {
            ASSERT_NE(CGAL::bounded_side_2(poly.begin(), poly.end(), MapPoint(p), Kernel()), CGAL::ON_UNBOUNDED_SIDE)
                << "point " << p << " inside the old outline left out";
        }
}

}  // namespace

// Lattice surveys with gaps and twins, an outline walked first, a few points outside it, then
// 実行 answered No with distances at and beside the spacing: the walk keeps to the old outline
// and either closes soundly or says it failed. A walk that cut across the old outline to a
// vertex further on closed leaving its points out, and a vertex taken from the old outline
// when the circle found nothing could cross the outline; both were told as done.
TEST_F(AutoOutlineTest, ARunInsideTheOldOutlineClosesSoundlyOrFails) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 150 : 500);
    for (int32_t c = 0; c < count; ++c) {
        std::mt19937_64 rng(4700 + c);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        InitDataModel();
        ClearRecordedMessages();
        const double base = rng() % 2 ? 1e6 : 0;
        const double s = std::array<double, 3>{1, 0.5, 3}[rng() % 3];
        const int n = 4 + static_cast<int>(rng() % 10);
        const double keep = std::array<double, 3>{1.0, 0.8, 0.6}[rng() % 3];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (u(rng) < keep || i == 0 || j == 0 || i == n - 1 || j == n - 1) {
                    double x = i * s, y = j * s;
                    if (rng() % 3 == 0) {
                        x += (u(rng) - 0.5) * s * 0.6;
                        y += (u(rng) - 0.5) * s * 0.6;
                    }
                    AddPoint(base + x, base + y);
                    if (rng() % 10 == 0) AddPoint(base + x + 1e-5 * u(rng), base + y);
                }
        const double first = rng() % 2 ? 1e6 : s * (0.6 + 2 * u(rng));
        if (BuildAutoOutline(first) != kAutoOutlineDone) continue;
        const std::vector<Point> old = OutlinePolygon();
        for (int i = static_cast<int>(rng() % 6); i > 0; --i) {
            const int32_t p = AddPoint(base - s * (0.2 + 3 * u(rng)), base + n * s * u(rng));
            if (rng() % 2) WritePoints()[p].invalid = rng() % 2 ? 3 : 99;
        }
        std::vector<int16_t> invalidBefore(static_cast<size_t>(g_pointCount) + 1);
        for (int32_t p = 1; p <= g_pointCount; ++p) invalidBefore[p] = g_points[p].invalid;
        g_autoOutlineDistance = std::array<double, 6>{s / 2, s, 0.75 * s, 2 * s, 1e6, s * M_SQRT1_2}[rng() % 6];
        SCOPED_TRACE(testing::Message() << "case " << c << " distance " << g_autoOutlineDistance);
        AutoOutlineDialogValues values;
        QueueMessageAnswer(msg::kIdNo);
        ASSERT_TRUE(RunAutoOutline(values));
        ExpectSoundRunInsideOldOutline(old, invalidBefore, g_autoOutlineDistance);
    }
}

// The first case found of a vertex the walk took from the old outline when the circle found
// nothing: its side crossed two sides of the walk, and the outline closed as done.
TEST_F(AutoOutlineTest, AGuideVertexTakenAcrossTheWalkIsACrossing) {
    const double points[][2] = {
        {-0.211832668, 0.273168017}, {0, 1}, {0.122288138, 1.860994518}, {0, 3}, {0, 4}, {0, 5},
        {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1.000000834, 3}, {1, 5}, {1.824615368, 0.111996201},
        {2.241654664, 4.035817204}, {2, 5}, {3, 0}, {2.909215829, 0.973703627},
        {3.077393046, 3.2008344}, {3.077402546, 3.2008344}, {3, 4}, {3, 5}, {4, 0},
        {4.295114183, 1.223575734}, {4, 5}, {5, 0}, {5, 1}, {5, 2}, {5.000005248, 2}, {5, 3},
        {5, 4}, {5, 5}, {-2.61721198, 5.66511267}, {-1.541650934, 2.947589462}};
    for (const double base : {0.0, 1e6}) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        InitDataModel();
        ClearRecordedMessages();
        for (const auto& p : points) AddPoint(base + p[0], base + p[1]);
        WritePoints()[32].invalid = 3;
        WritePoints()[33].invalid = 99;
        SetOutline({7, 1, 6, 12, 15, 21, 24, 31, 28, 25, 22, 16});
        const std::vector<Point> old = OutlinePolygon();
        std::vector<int16_t> invalidBefore(static_cast<size_t>(g_pointCount) + 1);
        for (int32_t p = 1; p <= g_pointCount; ++p) invalidBefore[p] = g_points[p].invalid;
        g_autoOutlineDistance = 0.5;
        AutoOutlineDialogValues values;
        QueueMessageAnswer(msg::kIdNo);
        ASSERT_TRUE(RunAutoOutline(values));
        ExpectSoundRunInsideOldOutline(old, invalidBefore, 0.5);
    }
}
