// Area selection: the lasso's pixel mask (nonzero winding, its own line outside), the
// drag rectangle, the batch lasso's path rule and the nearest-point pick's tie-breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/terrain_data.h"
#include "../support/random_count.h"
#include "../support/screen_points.h"
#include "pointedit/area_selection.h"
#include "platform/input.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_state.h"

namespace {

// Points placed at client pixels (column, row); the view centre is (0, 0) so screen
// offsets are (column, -row).
void SetUpScreen(int32_t width, int32_t height) {
    g_bufferMaxX = width;
    g_bufferMaxY = height;
    g_viewportCenterX = 0;
    g_viewportCenterY = 0;
    g_birdsEyeOn = 0;
}

int32_t AddPointAt(int32_t column, int32_t row, double z = 0.0) {
    return testsupport::AddPointOnScreen(0, 0, z, column, row);
}

void SetLasso(std::initializer_list<LassoPoint> points) {
    g_lassoPointCount = 0;
    for (const LassoPoint& p : points) AppendLassoPoint(p.x, p.y);
}

bool Selected(int32_t i) { return (g_points[i].flags & POINT_FLAG_AREA_SELECTED) != 0; }

// Where the pixel (px, py) lies against the closed polygon, in exact integer arithmetic:
// its winding number, whether it is on the polygon's line, and whether it lies within a
// pixel of it.
struct Winding {
    int winding = 0;
    bool onLine = false;
    bool nearLine = false;
};
Winding WindingAt(const std::vector<LassoPoint>& polygon, int64_t px, int64_t py) {
    Winding r;
    for (size_t s = 0; s < polygon.size(); ++s) {
        const LassoPoint a = polygon[s], b = polygon[(s + 1) % polygon.size()];
        const int64_t dx = b.x - a.x, dy = b.y - a.y;
        const int64_t cross = dx * (py - a.y) - dy * (px - a.x);
        const int64_t along = dx * (px - a.x) + dy * (py - a.y), len2 = dx * dx + dy * dy;
        if (cross == 0 && along >= 0 && along <= len2 && (len2 > 0 || (px == a.x && py == a.y)))
            r.onLine = true;
        const double t = len2 > 0 ? std::clamp(double(along) / double(len2), 0.0, 1.0) : 0.0;
        const double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
        if (ex * ex + ey * ey <= 1.0) r.nearLine = true;
        if (a.y <= py && b.y > py && cross > 0) ++r.winding;
        if (b.y <= py && a.y > py && cross < 0) --r.winding;
    }
    return r;
}

class AreaSelection : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        SetUpScreen(400, 300);
    }
};

TEST_F(AreaSelection, FigureEightSelectsBothLobesAndNotItsLine) {
    // Two squares joined at a crossing: (10,10)-(50,50) and (50,50)-(90,90), drawn as one
    // self-crossing path; each lobe winds once, in opposite senses.
    SetLasso({{10, 10}, {50, 10}, {50, 90}, {90, 90}, {90, 50}, {10, 50}});
    const int32_t lobe1 = AddPointAt(30, 30);
    const int32_t lobe2 = AddPointAt(70, 70);
    const int32_t outsideBoth = AddPointAt(70, 30);
    const int32_t onLine = AddPointAt(30, 10);
    const int32_t onVertical = AddPointAt(50, 70);
    EXPECT_EQ(SelectInsideLasso(), 2);
    EXPECT_TRUE(Selected(lobe1));
    EXPECT_TRUE(Selected(lobe2));
    EXPECT_FALSE(Selected(outsideBoth));
    EXPECT_FALSE(Selected(onLine));
    EXPECT_FALSE(Selected(onVertical));
    EXPECT_TRUE(g_points[lobe1].flags & POINT_FLAG_NEW_SELECTION);
}

// A five-pointed star drawn in one stroke winds twice round its centre: the nonzero rule
// keeps the centre inside (an even-odd fill would leave a hole there).
TEST_F(AreaSelection, StarKeepsItsDoublyWoundCentre) {
    g_lassoPointCount = 0;
    for (int k = 0; k < 5; ++k) {
        const double a = -M_PI / 2 + k * 4 * M_PI / 5;
        AppendLassoPoint(static_cast<int32_t>(std::lround(200 + 100 * std::cos(a))),
                         static_cast<int32_t>(std::lround(150 + 100 * std::sin(a))));
    }
    const int32_t centre = AddPointAt(200, 150);
    const int32_t tip = AddPointAt(200, 70);     // inside the top point, wound once
    const int32_t outside = AddPointAt(130, 70);
    EXPECT_EQ(SelectInsideLasso(), 2);
    EXPECT_TRUE(Selected(centre));
    EXPECT_TRUE(Selected(tip));
    EXPECT_FALSE(Selected(outside));
}

// The scan-line fill against the winding number computed pixel by pixel for random
// self-crossing polygons (pixels within half a pixel of a side are left out: there the
// rounding of the side decides).
TEST_F(AreaSelection, MaskFillMatchesTheWindingNumber) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> ux(-20.0, 220.0), uy(-20.0, 170.0);
    for (int polygon = 0; polygon < 10; ++polygon) {
        const int n = 3 + polygon * 3;
        std::vector<double> xs(n), ys(n);
        for (int k = 0; k < n; ++k) {
            xs[k] = std::round(ux(rng));
            ys[k] = std::round(uy(rng));
        }
        PixelMask mask(200, 150);
        mask.FillPolygon(xs, ys);
        int checked = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                int winding = 0;
                bool nearSide = false;
                for (int k = 0; k < n; ++k) {
                    const int j = (k + 1) % n;
                    const double ax = xs[k], ay = ys[k], bx = xs[j], by = ys[j];
                    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
                    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
                    const double ex = ax + t * dx - x, ey = ay + t * dy - y;
                    if (ex * ex + ey * ey <= 0.25) nearSide = true;
                    const double cross = dx * (y - ay) - dy * (x - ax);
                    if (ay <= y && by > y && cross > 0) ++winding;
                    if (by <= y && ay > y && cross < 0) --winding;
                }
                if (nearSide) continue;
                ++checked;
                ASSERT_EQ(mask.Get(x, y), winding != 0) << polygon << " at " << x << "," << y;
            }
        EXPECT_GT(checked, 10000);
    }
    // Far-off vertices (a structure far outside the data extent) are clipped, not
    // converted as they are.
    PixelMask mask(64, 64);
    mask.FillPolygon({-1e12, 1e12, 10.0}, {-1e12, -1e12, 1e12});
    EXPECT_TRUE(mask.Get(10, 10));
}

TEST_F(AreaSelection, LassoSkipsFewVerticesSelectedAndUnplacedPoints) {
    const int32_t a = AddPointAt(20, 20);
    SetLasso({{0, 0}, {100, 0}});
    EXPECT_EQ(SelectInsideLasso(), 0);
    SetLasso({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const int32_t hidden = AddPointAt(30, 30);
    WritePoints()[hidden].hidden = 0x04;
    const int32_t before = AddPointAt(40, 40);
    WritePoints()[before].flags = POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION;
    EXPECT_EQ(SelectInsideLasso(), 1);
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(hidden));
    EXPECT_EQ(g_points[before].flags, POINT_FLAG_AREA_SELECTED) << "selected earlier, not new";
}

TEST_F(AreaSelection, FullLassoTableReplacesOnlyTheLastVertex) {
    g_lassoPointCount = 0;
    for (int32_t k = 0; k < kLassoCapacity; ++k) AppendLassoPoint(k, 0);
    AppendLassoPoint(-5, -6);
    EXPECT_EQ(g_lassoPointCount, kLassoCapacity);
    EXPECT_EQ(g_lassoPoints[kLassoCapacity - 2].x, kLassoCapacity - 2);
    EXPECT_EQ(g_lassoPoints[kLassoCapacity - 1].x, -5);
}

TEST_F(AreaSelection, RectangleBordersAreInside) {
    struct Case { int32_t column, row; };
    const Case cases[] = {{10, 20}, {60, 80}, {10, 80}, {35, 50}};
    for (const Case& c : cases) EXPECT_TRUE(InsideDragRectangle(60, 80, 10, 20, c.column, c.row));
    EXPECT_FALSE(InsideDragRectangle(60, 80, 10, 20, 9, 50));
    EXPECT_FALSE(InsideDragRectangle(60, 80, 10, 20, 35, 81));
}

// The batch lasso evaluates a path only when it is longer than 10 pixels.
TEST_F(AreaSelection, BatchLassoPathOfTenIsNotEvaluatedElevenIs) {
    for (int32_t length : {10, 11}) {
        InitDataModel();
        SetUpScreen(400, 300);
        const int32_t inside = AddPointAt(3, 1);
        int32_t runs = 0;
        SetBatchEditLassoRunner([&] { ++runs; });
        EXPECT_EQ(TrackBatchEditLasso(kViewLButtonDown, kMouseFlagLeft, 0, 0), 1);
        // Right 4, up 4, then back left by 2 or 3: the vertices (0,0), (4,0), (4,4).
        TrackBatchEditLasso(kViewMouseMove, kMouseFlagLeft, 4, 0);
        TrackBatchEditLasso(kViewMouseMove, kMouseFlagLeft, 4, 4);
        TrackBatchEditLasso(kViewMouseMove, kMouseFlagLeft, 4 - (length - 8), 4);
        EXPECT_EQ(g_batchLasso.pathLength, length);
        const int32_t consumed = TrackBatchEditLasso(kViewLButtonUp, 0, 0, 4);
        EXPECT_EQ(consumed, length > 10 ? 1 : 0) << length;
        EXPECT_EQ(runs, length > 10 ? 1 : 0) << length;
        EXPECT_EQ(g_batchLasso.dragState, 0);
        EXPECT_EQ(g_lassoPointCount, 0);
        EXPECT_EQ(Selected(inside), length > 10) << length;
    }
    SetBatchEditLassoRunner(nullptr);
}

TEST_F(AreaSelection, BatchLassoIgnoresCtrl) {
    EXPECT_EQ(TrackBatchEditLasso(kViewLButtonDown, kMouseFlagLeft | kMouseFlagControl, 0, 0), 0);
    EXPECT_EQ(g_batchLasso.dragState, 0);
}

TEST_F(AreaSelection, PickTieBreaks) {
    // Same pixel: the lower point in the plan view, with T = 0 and T = 4.
    const int32_t high = AddPointAt(50, 50, 12.0);
    const int32_t low = AddPointAt(50, 50, 3.0);
    const int32_t high2 = AddPointAt(50, 50, 20.0);
    EXPECT_EQ(PickNearestPoint(50, 50, 30, 0), low);
    EXPECT_EQ(PickNearestPoint(50, 50, 30, 4), low);
    // Equal Z on one pixel: the higher index.
    const int32_t twin = AddPointAt(50, 50, 3.0);
    EXPECT_EQ(PickNearestPoint(50, 50, 30, 0), twin);
    // A nearer point wins over a lower one outside the tie distance.
    InitDataModel();
    SetUpScreen(400, 300);
    const int32_t far = AddPointAt(60, 50, -100.0);
    const int32_t near = AddPointAt(55, 50, 50.0);
    EXPECT_EQ(PickNearestPoint(50, 50, 30, 4), near);
    EXPECT_EQ(PickNearestPoint(50, 50, 5, 4), near) << "the lower one is out of reach";
    EXPECT_EQ(PickNearestPoint(70, 90, 5, 4), 0);
    (void)far;
    (void)high;
    (void)high2;
}

// A click on a point takes it, not a lower point farther off that came first: among the
// points within the tie distance T of the cursor the lowest wins (the later of equals), and
// without one there the nearest (the later of equally near ones), whatever the order of the
// points. Witness: both rules over all points at once. Distances exactly at, a pixel inside
// and beyond T and the radius, equal Z, both index orders, T = 0 and 4.
TEST_F(AreaSelection, PickTakesTheNearestBeforeALowerOneFartherOff) {
    // The fault as met: clicking exactly on a point picked a lower one 10 pixels away.
    const int32_t lowFar = AddPointAt(60, 50, 0.0);
    const int32_t onCursor = AddPointAt(50, 50, 5.0);
    EXPECT_EQ(PickNearestPoint(50, 50, 30, 0), onCursor) << "not " << lowFar;
    EXPECT_EQ(PickNearestPoint(50, 50, 30, 4), onCursor);

    std::mt19937_64 rng(1214);
    const int32_t cases = testsupport::RandomCaseCount(300);
    for (int32_t n = 0; n < cases; ++n) {
        InitDataModel();
        SetUpScreen(400, 300);
        const int32_t tie = n % 2 == 0 ? 0 : 4;
        const int32_t radius = 30;
        const int32_t dmin = static_cast<int32_t>(rng() % 8);
        const int32_t count = 2 + static_cast<int32_t>(rng() % 5);
        struct Drawn {
            int32_t dc, dr;
            double z;
        };
        std::vector<Drawn> drawn;
        const int32_t offsets[] = {0, tie - 1, tie, tie + 1, 10, radius - dmin, radius - dmin + 1};
        for (int32_t k = 0; k < count; ++k) {
            const int32_t d = std::max(dmin, dmin + offsets[rng() % 7]);
            const int32_t dc = static_cast<int32_t>(rng() % (d + 1));
            const int32_t sc = rng() % 2 ? 1 : -1, sr = rng() % 2 ? 1 : -1;
            drawn.push_back({sc * dc, sr * (d - dc), static_cast<double>(rng() % 3)});
        }
        drawn[rng() % drawn.size()] = {dmin, 0, static_cast<double>(rng() % 3)};  // one at dmin
        if (n % 4 >= 2) std::reverse(drawn.begin(), drawn.end());
        for (const Drawn& p : drawn) AddPointAt(100 + p.dc, 100 + p.dr, p.z);

        auto distance = [](const Drawn& p) { return std::abs(p.dc) + std::abs(p.dr); };
        int32_t want = 0;
        for (int32_t i = 1; i <= static_cast<int32_t>(drawn.size()); ++i) {
            const Drawn& p = drawn[i - 1];
            if (distance(p) <= std::min(tie, radius) && (want == 0 || p.z <= drawn[want - 1].z)) want = i;
        }
        if (want == 0) {
            for (int32_t i = 1; i <= static_cast<int32_t>(drawn.size()); ++i) {
                const int32_t d = distance(drawn[i - 1]);
                if (d <= radius && (want == 0 || d <= distance(drawn[want - 1]))) want = i;
            }
        }
        const int32_t got = PickNearestPoint(100, 100, radius, tie);
        if (got != want) {
            std::string points;
            for (const Drawn& p : drawn)
                points += " (" + std::to_string(p.dc) + "," + std::to_string(p.dr) + " z " +
                          std::to_string(static_cast<int>(p.z)) + ")";
            ADD_FAILURE() << "case " << n << " T " << tie << ": picked " << got << ", want " << want
                          << ";" << points;
        }
    }
}

TEST_F(AreaSelection, BirdsEyePickTakesTheNearerToTheEye) {
    g_birdsEyeOn = 1;
    // Camera looking north: depth row (0, 0, 1) on (east, up, north).
    const double camera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(camera, camera + 9, g_cameraMatrix);
    g_eyeX = -100;
    g_eyeY = 0;
    g_eyeZ = 10;
    const int32_t farther = AddPointAt(50, 50, 0.0);
    WritePoints()[farther].x = 40;
    const int32_t nearer = AddPointAt(50, 50, 100.0);  // higher, but nearer the eye
    WritePoints()[nearer].x = 10;
    const int32_t farthest = AddPointAt(50, 50, -50.0);
    WritePoints()[farthest].x = 90;
    EXPECT_EQ(PickNearestPoint(50, 50, 30, 4), nearer);
    g_birdsEyeOn = 0;
    EXPECT_EQ(PickNearestPoint(50, 50, 30, 4), farthest) << "the plan view takes the lowest";
}

}  // namespace

#include "shell/tool_mode.h"

namespace {

// The view hands the batch edit's lasso its press, moves and release in sub-state 10.
TEST_F(AreaSelection, ViewDrivesTheBatchLasso) {
    const int32_t inside = AddPointAt(60, 40);
    const int32_t outside = AddPointAt(150, 50);
    int32_t runs = 0;
    SetBatchEditLassoRunner([&] {
        ++runs;
        EXPECT_TRUE(g_points[inside].flags & POINT_FLAG_AREA_SELECTED);
    });
    g_toolMode = MODE_POINT_EDIT;
    g_pointEditState = POINT_EDIT_BATCH + 2;
    OnViewLButtonDown(kMouseFlagLeft, 20, 20, false);
    for (const LassoPoint& p : {LassoPoint{80, 20}, LassoPoint{80, 80}, LassoPoint{20, 80}})
        OnViewMouseMove(kMouseFlagLeft, p.x, p.y);
    OnViewLButtonUp(0, 20, 20, false);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(g_points[outside].flags & POINT_FLAG_AREA_SELECTED);
    EXPECT_EQ(g_batchLasso.dragState, 0);
    g_toolMode = MODE_NONE;
    g_pointEditState = 0;
    g_dragState = 0;
    SetBatchEditLassoRunner(nullptr);
}

}  // namespace

namespace {

// The lasso's border judged the same whichever way it was drawn and wherever it started:
// random lassos with collinear, repeated and touching vertices, every pixel of their box a
// point. Witness, in exact integer arithmetic: a point on the line (zero cross product
// within the side's span) is never selected, a point of winding number 0 never, a point of
// nonzero winding more than a pixel from every side always.
TEST_F(AreaSelection, LassoBorderIsTheSameInEveryDrawingDirection) {
    std::mt19937 rng(2207);
    constexpr int32_t kWidth = 60, kHeight = 45;
    std::vector<int32_t> points;
    for (int32_t row = 0; row < kHeight; ++row)
        for (int32_t column = 0; column < kWidth; ++column) points.push_back(AddPointAt(column, row));
    for (int lasso = 0; lasso < 24; ++lasso) {
        std::uniform_int_distribution<int32_t> ux(-4, kWidth + 3), uy(-4, kHeight + 3);
        std::vector<LassoPoint> v;
        const int n = 3 + lasso % 7;
        for (int k = 0; k < n; ++k) {
            const int kind = lasso % 4 == 0 ? static_cast<int>(rng() % 4) : 3;
            if (kind == 0 && !v.empty()) v.push_back(v.back());  // a repeated vertex
            else if (kind == 1 && v.size() >= 2)                 // collinear: on past the last
                v.push_back({2 * v.back().x - v[v.size() - 2].x, 2 * v.back().y - v[v.size() - 2].y});
            else if (kind == 2 && v.size() >= 3) v.push_back(v[v.size() / 2]);  // touches itself
            else v.push_back({ux(rng), uy(rng)});
        }
        std::vector<uint8_t> first;
        for (int variant = 0; variant < 4; ++variant) {
            std::vector<LassoPoint> w = v;
            if (variant & 1) std::reverse(w.begin(), w.end());
            if (variant & 2) std::rotate(w.begin(), w.begin() + w.size() / 2, w.end());
            g_lassoPointCount = 0;
            for (const LassoPoint& p : w) AppendLassoPoint(p.x, p.y);
            ClearPointFlags(POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION);
            SelectInsideLasso();
            std::vector<uint8_t> got;
            for (int32_t i : points) got.push_back(Selected(i));
            if (variant == 0) first = got;
            for (size_t k = 0; k < points.size(); ++k) {
                const int64_t px = static_cast<int64_t>(k % kWidth), py = static_cast<int64_t>(k / kWidth);
                const auto [winding, onLine, nearLine] = WindingAt(w, px, py);
                const bool sel = got[k] != 0;
                ASSERT_EQ(sel, first[k] != 0) << "lasso " << lasso << " variant " << variant
                                              << " at " << px << "," << py;
                if (onLine || winding == 0) {
                    ASSERT_FALSE(sel) << "lasso " << lasso << " at " << px << "," << py
                                      << (onLine ? " on the line" : " outside") << [&] {
                                             std::string t;
                                             for (auto q : w) t += " (" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
                                             return t;
                                         }();
                } else if (!nearLine) {
                    ASSERT_TRUE(sel) << "lasso " << lasso << " at " << px << "," << py;
                }
            }
        }
    }
}

}  // namespace

namespace {

// The batch lasso encloses the path as drawn: from the press through every position moved
// to, to the release. Random paths over a field of points, one per pixel, against the exact
// winding number of that path (integers): a point of winding 0 or on the path is never
// selected, one of nonzero winding more than a pixel from the path always. Left out, the
// stretch from the last position moved to and the release cut off what it enclosed.
TEST_F(AreaSelection, BatchLassoEnclosesThePathAsDrawn) {
    constexpr int32_t kWidth = 50, kHeight = 40;
    std::vector<int32_t> points;
    for (int32_t row = 0; row < kHeight; ++row)
        for (int32_t column = 0; column < kWidth; ++column) points.push_back(AddPointAt(column, row));
    SetBatchEditLassoRunner([] {});
    std::mt19937 rng(1216);
    const int32_t cases = testsupport::RandomCaseCount(12);
    int32_t failures = 0;
    for (int32_t c = 0; c < cases && failures < 5; ++c) {
        std::uniform_int_distribution<int32_t> ux(-3, kWidth + 2), uy(-3, kHeight + 2);
        std::vector<LassoPoint> path;
        const int32_t moves = 2 + static_cast<int32_t>(rng() % 6);
        for (int32_t k = 0; k < moves + 2; ++k) path.push_back({ux(rng), uy(rng)});
        if (c % 3 == 0) path.back() = path.front();  // released where it began
        ClearPointFlags(POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION);
        TrackBatchEditLasso(kViewLButtonDown, kMouseFlagLeft, path[0].x, path[0].y);
        for (int32_t k = 1; k <= moves; ++k) TrackBatchEditLasso(kViewMouseMove, kMouseFlagLeft, path[k].x, path[k].y);
        const bool evaluated = g_batchLasso.pathLength > 10;
        TrackBatchEditLasso(kViewLButtonUp, 0, path.back().x, path.back().y);
        if (!evaluated) continue;
        for (size_t k = 0; k < points.size() && failures < 5; ++k) {
            const int64_t px = static_cast<int64_t>(k % kWidth), py = static_cast<int64_t>(k / kWidth);
            const auto [winding, onLine, nearLine] = WindingAt(path, px, py);
            const bool selected = Selected(points[k]);
            const bool wrong = (onLine || winding == 0) ? selected : (!nearLine && !selected);
            if (wrong) {
                ++failures;
                std::string drawn;
                for (const LassoPoint& q : path) drawn += " (" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
                ADD_FAILURE() << "path" << drawn << ": point " << px << "," << py << " winding " << winding
                              << (selected ? " selected" : " not selected");
            }
        }
    }
    SetBatchEditLassoRunner(nullptr);
}

}  // namespace
