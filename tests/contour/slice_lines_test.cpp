// Slice lines against closed forms: a pyramid (every grid cell planar, so the TIN is the
// surface itself) and a paraboloid basin; the skirt, the store and the picks.
#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>
#include <random>
#include <vector>

#include "contour/elevation_table.h"
#include "contour/slice_line_tool.h"
#include "contour/slice_lines.h"
#include "contour/slice_quantities.h"
#include "contour_test_support.h"
#include "flat_ground_support.h"
#include "model/geometry.h"
#include "model/record_block.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "view/back_buffer.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/projection.h"
#include "view/view_state.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"

namespace {
using namespace contourtest;

constexpr double kH = 100, kK = 1, kC = 50;  // the pyramid's top, slope and centre

double Pyramid(double x, double y) { return kH - kK * (std::fabs(x - kC) + std::fabs(y - kC)); }
double Pit(double x, double y) { return 20 + kK * (std::fabs(x - kC) + std::fabs(y - kC)); }

struct LineView {
    int32_t kind, valid, count;
    double elevation, area;
    std::vector<double> x, y;
};

std::vector<LineView> Lines() {
    std::vector<LineView> out;
    ForEachSliceLine([&](int32_t, SliceLine& l) {
        LineView v{l.kind, l.valid, l.count, l.elevation, l.area, {}, {}};
        const SliceVertex* p = SliceLineVertices(&l);
        for (int32_t k = 0; k < l.count; ++k) {
            v.x.push_back(p[k].x);
            v.y.push_back(p[k].y);
        }
        out.push_back(v);
    });
    return out;
}

// The trapezoid sum as the map sees it: positive for a clockwise ring (north up, east right).
double ClockwiseSum(const LineView& l) {
    double s = 0;
    for (size_t k = 0; k + 1 < l.x.size(); ++k) s += (l.y[k + 1] - l.y[k]) * (l.x[k] + l.x[k + 1]) / 2;
    return s;
}

class SliceFixture : public ContourFixture {
protected:
    std::vector<SliceLevelArea> Levels(std::initializer_list<double> levels) {
        std::vector<SliceLevelArea> rows;
        for (double l : levels) rows.push_back({l, 0, 0});
        return rows;
    }
    SliceCalcSettings Settings(int32_t mode) {
        SliceCalcSettings s;
        s.rangeMode = mode;
        return s;
    }
};

// Where an open line meets itself, against every pair compared here: random walks whose
// vertices now and then come back onto an earlier one exactly, or a hair (1e-15 to 1e-3 m)
// beside it on either axis, or just within or beyond the tolerance; twins next to each
// other (a spike, not a ring); near 0 and near 1e6; lines of 0 to 60 vertices.
TEST(SliceRepeats, FirstRepeatedVertexAsEveryPairGivesIt) {
    std::mt19937_64 rng(4471);
    std::uniform_real_distribution<double> unit(0, 1);
    const double tol = 0.000001;
    const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 0.9999e-6, 1e-6, 1.0001e-6, 1e-3};
    auto pairwise = [tol](const std::vector<double>& x, const std::vector<double>& y, int32_t* i, int32_t* j) {
        for (size_t a = 0; a < x.size(); ++a)
            for (size_t b = a + 3; b < x.size(); ++b)
                if (std::fabs(x[a] - x[b]) <= tol && std::fabs(y[a] - y[b]) <= tol) {
                    *i = static_cast<int32_t>(a);
                    *j = static_cast<int32_t>(b);
                    return true;
                }
        return false;
    };
    const int32_t count = testsupport::RandomCaseCount(3000);
    int32_t found = 0;
    for (int32_t n = 0; n < count; ++n) {
        const double o = n % 2 ? 1e6 : 0;
        const auto size = static_cast<size_t>(rng() % 61);
        std::vector<double> x, y;
        for (size_t k = 0; k < size; ++k) {
            const double kind = unit(rng);
            if (k > 0 && kind < 0.15) {
                const size_t back = rng() % k;
                x.push_back(x[back] + (rng() % 2 ? 1 : -1) * hairs[rng() % 8]);
                y.push_back(y[back] + (rng() % 2 ? 1 : -1) * hairs[rng() % 8]);
            } else if (k > 0 && kind < 0.2) {
                x.push_back(x.back());
                y.push_back(y.back());
            } else {
                x.push_back(o + std::round(unit(rng) * 8) * (unit(rng) < 0.5 ? 1 : 1e-6));
                y.push_back(o + std::round(unit(rng) * 8) * (unit(rng) < 0.5 ? 1 : 1e-6));
            }
        }
        int32_t wi = -1, wj = -1, gi = -1, gj = -1;
        const bool want = pairwise(x, y, &wi, &wj);
        const bool got = FindFirstRepeatedVertex(x, y, tol, &gi, &gj);
        found += want ? 1 : 0;
        ASSERT_EQ(got, want) << "line " << n;
        if (want) {
            EXPECT_EQ(gi, wi) << "line " << n;
            EXPECT_EQ(gj, wj) << "line " << n;
        }
    }
    EXPECT_GT(found, count / 4);
    EXPECT_LT(found, count);
    // A long line that never meets itself, then meets itself only at its far end.
    std::vector<double> x, y;
    for (int32_t k = 0; k < 20000; ++k) {
        const double t = k * 5e-4;
        x.push_back(1e6 + 300 * std::cos(t));
        y.push_back(1e6 + 200 * std::sin(t) + k * 1e-3);
    }
    int32_t i = -1, j = -1;
    EXPECT_FALSE(FindFirstRepeatedVertex(x, y, tol, &i, &j));
    x.push_back(x[5] + 1e-7);
    y.push_back(y[5] - 1e-7);
    EXPECT_TRUE(FindFirstRepeatedVertex(x, y, tol, &i, &j));
    EXPECT_EQ(i, 5);
    EXPECT_EQ(j, 20000);
}

TEST_F(SliceFixture, PyramidLevelsAreClosedGroundDiamonds) {
    BuildGrid(20, 5.0, Pyramid);
    auto rows = Levels({60, 77.5, 90});
    ASSERT_EQ(CalcSliceContours(rows, Settings(1)), SliceCalcResult::kDone);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const double r = (kH - rows[i].elevation) / kK;
        const double exact = 2 * r * r;
        EXPECT_NEAR(rows[i].area, exact, 0.006) << rows[i].elevation;
        const LineView& l = lines[i];
        EXPECT_EQ(l.kind, 0);
        EXPECT_EQ(l.valid, 1);
        EXPECT_NEAR(l.area, exact, 0.006);
        EXPECT_EQ(l.x.front(), l.x.back());
        EXPECT_EQ(l.y.front(), l.y.back());
        EXPECT_GT(ClockwiseSum(l), 0) << "stored clockwise";
        for (size_t k = 0; k < l.x.size(); ++k)
            EXPECT_NEAR(std::fabs(l.x[k] - kC) + std::fabs(l.y[k] - kC), r, 1e-4);
    }
    EXPECT_EQ(g_sliceContoursLoaded, -1);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "面積計算終了");
}

// Stopped at every poll, for every range and method, the run keeps the lines and areas of
// the levels it finished as a fresh run gives them (the pyramid's diamonds, 2 r^2), leaves
// the later rows at 0 and the points without the skirt; run again, it gives the fresh run.
TEST_F(SliceFixture, StoppedAtEveryPollKeepsTheFinishedLevelsAndRunsAgainAsFresh) {
    BuildGrid(20, 5.0, Pyramid);
    const int32_t points = g_pointCount;
    const auto same = [](const std::vector<LineView>& a, const std::vector<LineView>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].elevation != b[i].elevation || a[i].area != b[i].area || a[i].x != b[i].x || a[i].y != b[i].y)
                return false;
        return true;
    };
    for (const int32_t method : {0, 1}) {
        for (const int32_t range : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << method << " " << range);
            SliceCalcSettings settings = Settings(range);
            settings.method = method;
            auto fresh = Levels({60, 65, 72.5, 80, 90});
            int pumps = 0;
            SetHeadlessPumpCallback([&] { ++pumps; });
            ASSERT_EQ(CalcSliceContours(fresh, settings), SliceCalcResult::kDone);
            const std::vector<LineView> freshLines = Lines();
            // Straight lines in ground space: the diamonds.
            for (const SliceLevelArea& r : fresh) {
                const double radius = (kH - r.elevation) / kK;
                if (method == 0 && range == 1) {
                    EXPECT_NEAR(r.area, 2 * radius * radius, 0.006) << r.elevation;
                }
            }
            const int polls = pumps;
            ASSERT_GE(polls, static_cast<int>(fresh.size()));
            for (int stopAt = 1; stopAt <= polls; ++stopAt) {
                SCOPED_TRACE(stopAt);
                auto rows = Levels({60, 65, 72.5, 80, 90});
                pumps = 0;
                SetHeadlessPumpCallback([&] {
                    if (++pumps == stopAt) RequestProgressStop();
                });
                QueueMessageAnswer(msg::kIdYes);
                ClearRecordedMessages();
                const SliceCalcResult result = CalcSliceContours(rows, settings);
                SetHeadlessPumpCallback({});
                // A stop that arrives with a level's poll is heard there, before that level
                // is begun: also at the last level's poll.
                EXPECT_EQ(result, stopAt <= static_cast<int>(rows.size()) ? SliceCalcResult::kStopped
                                                                          : SliceCalcResult::kDone);
                if (stopAt <= static_cast<int>(rows.size())) {
                    EXPECT_EQ(rows[stopAt - 1].area, 0);
                    if (stopAt > 1) {
                        EXPECT_NE(rows[stopAt - 2].area, 0);
                    }
                }
                EXPECT_EQ(RecordedMessages().back().text, result == SliceCalcResult::kStopped ? "面積計算を中止しました。" : "面積計算終了");
                EXPECT_FALSE(IsProgressWindowOpen());
                EXPECT_EQ(g_pointCount, points);
                size_t done = 0;
                while (done < rows.size() && rows[done].area != 0) ++done;
                for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].area, i < done ? fresh[i].area : 0) << i;
                std::vector<LineView> kept;
                for (const LineView& l : freshLines)
                    if (done > 0 && l.elevation <= rows[done - 1].elevation) kept.push_back(l);
                EXPECT_TRUE(same(Lines(), kept));
                auto again = Levels({60, 65, 72.5, 80, 90});
                ASSERT_EQ(CalcSliceContours(again, settings), SliceCalcResult::kDone);
                for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].area, fresh[i].area) << i;
                EXPECT_TRUE(same(Lines(), freshLines));
            }
        }
    }
}

// The average-end-area volume of the traced diamonds against the pyramid's exact volume:
// over by the rule's own error, (b - a) h^2 / (3 k^2).
TEST_F(SliceFixture, PyramidVolumeExceedsTheExactOneByTheRuleError) {
    BuildGrid(20, 5.0, Pyramid);
    const double a = 60, b = 90, h = 5;
    std::vector<SliceLevelArea> rows;
    for (double z = a; z <= b + 1e-9; z += h) rows.push_back({z, 0, 0});
    SliceCalcSettings s = Settings(1);
    s.areaDecimals = 6;
    ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
    g_sliceAreaDecimals = g_sliceAverageDecimals = g_sliceVolumeDecimals = 6;
    for (const SliceLevelArea& r : rows) ASSERT_TRUE(AppendSliceLevel(r.elevation, 0));
    g_sliceStartRow = 1;
    g_sliceEndRow = g_sliceLevelCount;
    ASSERT_EQ(CalcSliceQuantities(), 0);
    const double exact = 2 / (3 * kK * kK) * (std::pow(kH - a, 3) - std::pow(kH - b, 3));
    const double over = (b - a) * h * h / (3 * kK * kK);
    // Traced 0.00001 above each level: the areas are short by up to 4 (H - a) / k^2 x 0.00001.
    EXPECT_NEAR(g_sliceTotal, exact + over, (b - a) * 4 * (kH - a) / (kK * kK) * 0.00001);
}

TEST_F(SliceFixture, InvertedPyramidGivesWaterLinesWithNegativeSums) {
    BuildGrid(20, 5.0, Pit);
    auto rows = Levels({40, 62.5});
    ASSERT_EQ(CalcSliceContours(rows, Settings(2)), SliceCalcResult::kDone);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const double r = (rows[i].elevation - 20) / kK;
        EXPECT_NEAR(rows[i].area, -2 * r * r, 0.006);
        EXPECT_EQ(lines[i].kind, 1);
        EXPECT_NEAR(lines[i].area, 2 * r * r, 0.006);
    }
}

// A cell lying flat a hair off a level is ringed at a hair's breadth from its corners, and
// whether the ring holds ground or water must still come from the slope across it.
TEST_F(SliceFixture, RingsHuggingAFlatCellKeepTheirSide) {
    struct Case {
        const char* name;
        double around;      // the height of every point but the cell's corners
        double cell;        // the cell's corners
        int32_t rangeMode;  // the kind a ring without evidence would get
        int32_t kind;
    };
    const Case cases[] = {
        {"pit in ground space", 101, 100 - 0.00001, 1, 1},
        {"knoll in storage space", 99, 100 + 0.00001, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitDataModel();
        BuildGrid(6, 10.0, [&](double x, double y) {
            return x >= 20 && x <= 30 && y >= 20 && y <= 30 ? c.cell : c.around;
        });
        auto rows = Levels({100});
        ASSERT_EQ(CalcSliceContours(rows, Settings(c.rangeMode)), SliceCalcResult::kDone);
        std::vector<LineView> rings;
        for (const LineView& l : Lines())
            if (l.area < 1000) rings.push_back(l);  // not the ring along the border
        ASSERT_EQ(rings.size(), 1u);
        EXPECT_EQ(rings[0].kind, c.kind);
        EXPECT_EQ(rings[0].valid, 1);
        EXPECT_NEAR(rings[0].area, 100, 0.02);
        // The ring the skirt closes along the border: ground, or water for storage.
        const double border = c.rangeMode == 1 ? 3600 : -3600;
        EXPECT_NEAR(rows[0].area, c.kind == 0 ? border + 100 : border - 100, 0.05);
    }
}

// A point met by three triangles alone, a pit or a knoll inside a triangular outline: the
// level's ring round it has three sides and still bounds its area, the triangle shrunk
// towards the point (the ratio of the heights, squared).
TEST_F(SliceFixture, ThreeSidedRingsRoundAPointCount) {
    const double whole = 60 * 52 / 2.0;
    struct Case {
        const char* name;
        double centre;  // the inner point's height; the corners are at 100
        double level;
        int32_t mode;
        int32_t kind;
        double skirt;  // the ring along the skirt, where the skirt crosses the level
    };
    const Case cases[] = {
        {"pit in storage space", 90, 95, 2, 1, 0},
        {"pit in ground space", 90, 95, 1, 1, whole},
        {"knoll in ground space", 110, 105, 1, 0, 0},
        {"knoll in storage space", 110, 102.5, 2, 0, -whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitDataModel();
        BuildScatter({{0, 0, 100}, {60, 0, 100}, {30, 52, 100}, {31, 18, c.centre}}, {1, 2, 3});
        ASSERT_EQ(g_tinEdgeCount, 6);
        const double f = (c.level - c.centre) / (100 - c.centre);
        const double ring = whole * f * f;
        auto rows = Levels({c.level});
        SliceCalcSettings s = Settings(c.mode);
        s.areaDecimals = 6;
        ClearRecordedMessages();
        ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
        std::vector<LineView> rings;
        for (const LineView& l : Lines())
            if (l.area < whole - 1) rings.push_back(l);  // not the one along the skirt
        ASSERT_EQ(rings.size(), 1u);
        EXPECT_EQ(rings[0].count, 4);
        EXPECT_EQ(rings[0].kind, c.kind);
        EXPECT_EQ(rings[0].valid, 1);
        EXPECT_NEAR(rings[0].area, ring, 1e-5);
        EXPECT_NEAR(rows[0].area, c.skirt + (c.kind == 0 ? ring : -ring), 1e-5);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        // Smoothed, the ring stays closed on its side; the B-spline keeps inside it.
        for (int32_t method : {1, 2}) {
            SCOPED_TRACE(method);
            s.method = method;
            s.smoothness = 1;
            ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
            rings.clear();
            for (const LineView& l : Lines())
                if (l.area < whole - 1) rings.push_back(l);
            ASSERT_EQ(rings.size(), 1u);
            EXPECT_EQ(rings[0].kind, c.kind);
            EXPECT_EQ(rings[0].x.front(), rings[0].x.back());
            EXPECT_EQ(rings[0].y.front(), rings[0].y.back());
            EXPECT_GT(rings[0].area, 0.4 * ring);
            if (method == 1) {
                EXPECT_LT(rings[0].area, ring);
            }
        }
    }
}

// A level at the highest point, or above every point, lies over the whole TIN: storage
// space holds water over all of it. A level at the lowest point or below every point has
// ground space over all of it. Traced a hair past the points either way, with the
// tolerance of either sign.
TEST_F(SliceFixture, LevelsAtAndBeyondTheHighestAndLowestPoints) {
    const double whole = 100 * 100;
    struct Case {
        double level;
        int32_t mode;
        double area;  // apart from the rings the points on the level leave
    };
    // The pyramid's top is 100 at the centre, its corners 0.
    const Case cases[] = {
        {100, 2, -whole}, {100.5, 2, -whole}, {250, 2, -whole}, {0, 1, whole}, {-0.5, 1, whole}, {-300, 1, whole},
    };
    BuildGrid(20, 5.0, [](double x, double y) { return kH - kK * (std::fabs(x - kC) + std::fabs(y - kC)); });
    for (double tolerance : {0.00001, -0.00001}) {
        g_contourLevelTolerance = tolerance;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "level " << c.level << " mode " << c.mode << " tolerance " << tolerance);
            auto rows = Levels({c.level});
            SliceCalcSettings s = Settings(c.mode);
            s.areaDecimals = 6;
            ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
            // A ring round the top traced 1e-5 below it holds 2 (1e-5)^2 m2 of ground.
            EXPECT_NEAR(rows[0].area, c.area, 1e-6);
        }
    }
}

// Below the midpoints of the border the lines leave the TIN: the skirt closes them.
TEST_F(SliceFixture, RangeModesAtTheBorder) {
    const double s = 50;
    struct Case {
        int32_t mode;
        int32_t kind;
        int32_t valid;
        bool closed;
    } cases[] = {{1, 0, 1, true}, {0, 2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        InitDataModel();
        BuildGrid(20, 5.0, Pyramid);
        ClearRecordedMessages();
        auto rows = Levels({30, 42.5});
        ASSERT_EQ(CalcSliceContours(rows, Settings(c.mode)), SliceCalcResult::kDone);
        const auto lines = Lines();
        ASSERT_FALSE(lines.empty());
        for (size_t i = 0; i < rows.size(); ++i) {
            const double r = (kH - rows[i].elevation) / kK;
            const double exact = 4 * s * s - 2 * (2 * s - r) * (2 * s - r);
            EXPECT_NEAR(rows[i].area, c.closed ? exact : 0, 0.006);
        }
        for (const LineView& l : lines) {
            EXPECT_EQ(l.kind, c.kind);
            EXPECT_EQ(l.valid, c.valid);
            EXPECT_EQ(l.x.front() == l.x.back() && l.y.front() == l.y.back(), c.closed);
        }
        if (c.closed) {
            EXPECT_EQ(lines.size(), 2u);
        }
        // Only the end message: no line was left open in a mode that asks to close them.
        EXPECT_EQ(RecordedMessages().size(), 1u);
    }
}

// Rows at one elevation (an inserted row is a copy of its neighbour) and rows micrometres
// apart: each row's area is the pyramid's at its own level, in the table and in the
// quantities, and the volume over the table is the average-end-area sum of those areas.
TEST_F(SliceFixture, RepeatedAndTwinRowsCountTheirLevelOnce) {
    const double s = 50;
    auto exact = [&](double z) {
        // The diamond of half-diagonal r, cut by the square's sides below their midpoints.
        const double r = (kH - z) / kK;
        return r <= s ? 2 * r * r : 4 * s * s - 2 * (2 * s - r) * (2 * s - r);
    };
    BuildGrid(20, 5.0, Pyramid);
    const double levels[] = {30, 42.5, 42.5, 42.50004, 42.5, 55, 55.00009, 61.25};
    std::vector<SliceLevelArea> rows;
    for (double l : levels) {
        ASSERT_TRUE(AppendSliceLevel(l, 0));
        rows.push_back({l, 0, 0});
    }
    for (int32_t method : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        SliceCalcSettings settings = Settings(1);
        settings.method = method;
        settings.smoothness = 2;
        settings.areaDecimals = 6;
        ASSERT_EQ(CalcSliceContours(rows, settings), SliceCalcResult::kDone);
        g_sliceAreaDecimals = g_sliceAverageDecimals = g_sliceVolumeDecimals = 6;
        g_sliceStartRow = 1;
        g_sliceEndRow = g_sliceLevelCount;
        ASSERT_EQ(CalcSliceQuantities(), 0);
        // Traced 1e-5 above the level, straight lines cut the corners of the diamonds by
        // little; smoothed ones round them off by a little more.
        const double near = method == 0 ? 0.006 : 2;
        double volume = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(rows[i].area, exact(levels[i]), near) << levels[i];
            EXPECT_NEAR(g_sliceLevels[static_cast<int32_t>(i) + 1].area, exact(levels[i]), near) << levels[i];
            if (i > 0) volume += (exact(levels[i - 1]) + exact(levels[i])) / 2 * std::fabs(levels[i] - levels[i - 1]);
        }
        // Rows are taken in table order, each step's depth counted up.
        EXPECT_NEAR(g_sliceTotal, volume, near * (levels[7] - levels[0]));
    }
}

// Random surfaces whose slice areas are known in closed form (pyramids, pits, tilted planes,
// a flat top at a random height; near 0 and near 1e6), random row lists with repeats, twins
// micrometres to millimetres apart and rows on and a hair beside the points' heights and
// the reference level. Each row's area is the closed form at its traced level; the volumes
// are an own average-end-area sum of those areas in table order, and the effective
// capacity counts from the row nearest the reference level.
TEST_F(SliceFixture, RandomRowListsAgainstClosedFormAreas) {
    const double side = 100;
    // The part of the square [0, side]^2 where z = c + a x + b y lies above w.
    auto planeAbove = [&](double a, double b, double c, double w) {
        std::vector<std::pair<double, double>> in = {{0, 0}, {side, 0}, {side, side}, {0, side}}, out;
        auto f = [&](const std::pair<double, double>& p) { return c + a * p.first + b * p.second - w; };
        for (size_t i = 0; i < in.size(); ++i) {
            const auto& p = in[i];
            const auto& q = in[(i + 1) % in.size()];
            const double fp = f(p), fq = f(q);
            if (fp >= 0) out.push_back(p);
            if ((fp >= 0) != (fq >= 0)) {
                const double t = fp / (fp - fq);
                out.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
            }
        }
        double twice = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const auto& p = out[i];
            const auto& q = out[(i + 1) % out.size()];
            twice += p.first * q.second - q.first * p.second;
        }
        return std::fabs(twice) / 2;
    };
    std::mt19937_64 rng(86041);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(40);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t shape = n % 4;  // pyramid, pit, plane, flat top
        const double origin = n % 8 < 4 ? 0 : 1e6;
        const double base = std::round(unit(rng) * 2000 - 500) / 8;
        const double k = 0.25 + std::round(unit(rng) * 12) / 4;
        const double a = (unit(rng) - 0.5) * 0.8, b = (unit(rng) - 0.5) * 0.8;
        // The height above w of the square's part: its area.
        std::function<double(double, double)> surface;
        std::function<double(double)> above;
        const double whole = side * side;
        auto diamond = [&](double r) {
            if (r <= 0) return 0.0;
            if (r <= side / 2) return 2 * r * r;
            if (r <= side) return whole - 2 * (side - r) * (side - r);
            return whole;
        };
        switch (shape) {
            case 0:
                surface = [&](double x, double y) { return base - k * (std::fabs(x - 50) + std::fabs(y - 50)); };
                above = [&](double w) { return diamond((base - w) / k); };
                break;
            case 1:
                surface = [&](double x, double y) { return base + k * (std::fabs(x - 50) + std::fabs(y - 50)); };
                above = [&](double w) { return whole - diamond((w - base) / k); };
                break;
            case 2:
                surface = [&](double x, double y) { return base + a * x + b * y; };
                above = [&](double w) { return planeAbove(a, b, base, w); };
                break;
            default:
                surface = [&](double, double) { return base; };
                above = [&](double w) { return w < base ? whole : 0.0; };
        }
        InitDataModel();
        g_contourLevelTolerance = unit(rng) < 0.5 ? 0.00001 : -0.00001;
        BuildGrid(10, 10.0, surface);
        for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].x += origin, WritePoints()[p].y += origin;
        std::vector<double> heights;
        for (int32_t p = 1; p <= g_pointCount; ++p) heights.push_back(g_points[p].z);

        // The rows: on a point's height, a hair beside one, anywhere, a repeat or a twin of
        // an earlier row; the reference level on a row or a hair beside it.
        const auto rowCount = static_cast<size_t>(3 + rng() % 8);
        std::vector<double> levels;
        while (levels.size() < rowCount) {
            const double kind = unit(rng);
            const double sign = rng() % 2 ? 1 : -1;
            double level;
            if (levels.empty() || kind < 0.25)
                level = heights[rng() % heights.size()];
            else if (kind < 0.5)
                level = heights[rng() % heights.size()] + sign * testsupport::LogUniformHair(unit(rng));
            else if (kind < 0.65)
                level = g_pointZMin - 1 + (g_pointZMax - g_pointZMin + 2) * unit(rng);
            else if (kind < 0.8)
                level = levels[rng() % levels.size()];
            else
                level = levels[rng() % levels.size()] + sign * std::exp(std::log(1e-6) + unit(rng) * std::log(1e3));
            // A flat top is ringed or not as its height lies below or above the level; one a
            // hair off it is left to the tests of hairs.
            if (shape == 3 && level != base && std::fabs(level - base) < 1e-9) continue;
            levels.push_back(level);
        }
        std::vector<SliceLevelArea> rows;
        for (double l : levels) {
            rows.push_back({l, 0, 0});
            ASSERT_TRUE(AppendSliceLevel(l, 0));
        }
        const int32_t mode = rng() % 2 ? 1 : 2;
        // Ground space holds the ground at or above the level, storage space the ground at
        // or below it (negative).
        auto spaceAt = [&](double level) {
            return mode == 1 ? above(std::nextafter(level, -INFINITY)) : above(level) - whole;
        };
        SliceCalcSettings settings = Settings(mode);
        settings.areaDecimals = 6;
        settings.minimumArea = 0;  // rings a hair round a corner or a top count too
        std::ostringstream what;
        what << std::setprecision(17) << "case " << n << " shape " << shape << " base " << base << " origin "
             << origin << " mode " << mode << " tolerance " << g_contourLevelTolerance << " rows";
        for (double l : levels) what << " " << l;
        SCOPED_TRACE(what.str());
        ASSERT_EQ(CalcSliceContours(rows, settings), SliceCalcResult::kDone);
        g_sliceAreaDecimals = g_sliceAverageDecimals = g_sliceVolumeDecimals = 6;
        g_sliceStartRow = 1;
        g_sliceEndRow = g_sliceLevelCount;
        const size_t refRow = rng() % levels.size();
        g_sliceReferenceLevel = levels[refRow] + (rng() % 3 ? 0.0 : (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng)) / 4);
        // Consecutive vertices within a micrometre are one: a ring round points a hair off
        // its level loses up to a few micrometres' strip.
        const double near = origin == 0 ? 1e-4 : 1e-3;
        if (g_sliceLineCount == 0) {
            // No line at any row (a flat top wholly above or below them, rings too small to
            // show in the area's decimals): nothing to sum.
            for (size_t i = 0; i < levels.size(); ++i) {
                EXPECT_EQ(rows[i].area, 0);
                EXPECT_NEAR(spaceAt(levels[i]), 0, near) << "row " << i + 1;
            }
            continue;
        }
        ASSERT_EQ(CalcSliceQuantities(), 0);

        std::vector<double> want, cumulative;
        for (size_t i = 0; i < levels.size(); ++i) {
            want.push_back(spaceAt(levels[i]));
            const double layer = i == 0 ? 0 : (want[i - 1] + want[i]) / 2 * std::fabs(levels[i] - levels[i - 1]);
            cumulative.push_back((i == 0 ? 0 : cumulative.back()) + layer);
            const SliceLevel& r = g_sliceLevels[static_cast<int32_t>(i) + 1];
            EXPECT_NEAR(rows[i].area, want[i], near) << "row " << i + 1;
            EXPECT_NEAR(r.area, want[i], near) << "row " << i + 1;
            EXPECT_NEAR(r.volume, layer, near * (1 + std::fabs(levels[i] - levels[std::max<size_t>(i, 1) - 1]))) << "row " << i + 1;
        }
        const double span = 2 + g_pointZMax - g_pointZMin;
        const double volumeNear = near * span * static_cast<double>(levels.size());
        EXPECT_NEAR(g_sliceTotal, cumulative.back(), volumeNear);
        // The row the capacity counts from: the nearest within 0.001, the last of equals.
        size_t ref = levels.size();
        for (size_t i = 0; i < levels.size(); ++i) {
            const double off = std::fabs(levels[i] - g_sliceReferenceLevel);
            if (off < 0.001 && (ref == levels.size() || off <= std::fabs(levels[ref] - g_sliceReferenceLevel))) ref = i;
        }
        for (size_t i = 0; i < levels.size(); ++i) {
            const SliceLevel& r = g_sliceLevels[static_cast<int32_t>(i) + 1];
            EXPECT_NEAR(r.cumulativeVolume, cumulative[i], volumeNear) << "row " << i + 1;
            EXPECT_NEAR(r.remainingVolume, cumulative.back() - cumulative[i], volumeNear) << "row " << i + 1;
            const double capacity = ref < levels.size() && i != ref && levels[i] > levels[ref] ? cumulative[ref] - cumulative[i] : 0;
            EXPECT_NEAR(r.effectiveCapacity, capacity, volumeNear) << "row " << i + 1 << ", reference row " << ref + 1;
        }
    }
}

TEST_F(SliceFixture, ParaboloidAreasStayJustInsideTheCircle) {
    const double c = 100;
    // A grid over [-100, 100]^2.
    BuildGrid(80, 2.5, [&](double x, double y) {
        const double u = x - 100, v = y - 100;
        return (u * u + v * v) / c;
    });
    auto rows = Levels({10, 20, 40, 60});
    ASSERT_EQ(CalcSliceContours(rows, Settings(2)), SliceCalcResult::kDone);
    for (const SliceLevelArea& r : rows) {
        const double exact = M_PI * c * r.elevation;
        EXPECT_LT(-r.area, exact) << r.elevation;
        EXPECT_GT(-r.area, 0.99 * exact) << r.elevation;
    }
    for (const LineView& l : Lines()) EXPECT_EQ(l.kind, 1);

    // The area is linear in the level, so the average-end-area volumes hold the same bound.
    for (const SliceLevelArea& r : rows) ASSERT_TRUE(AppendSliceLevel(r.elevation, 0));
    g_sliceStartRow = 1;
    g_sliceEndRow = g_sliceLevelCount;
    ASSERT_EQ(CalcSliceQuantities(), 0);
    for (int32_t i = 2; i <= g_sliceLevelCount; ++i) {
        const double a = g_sliceLevels[i - 1].elevation, b = g_sliceLevels[i].elevation;
        const double exact = M_PI * c * (b * b - a * a) / 2;
        EXPECT_LT(-g_sliceLevels[i].volume, exact) << b;
        EXPECT_GT(-g_sliceLevels[i].volume, 0.99 * exact) << b;
    }
    const double whole = M_PI * c * (60 * 60 - 10 * 10) / 2;
    EXPECT_LT(-g_sliceTotal, whole);
    EXPECT_GT(-g_sliceTotal, 0.99 * whole);
}

// Random grids of few heights, levels on the heights, a hair beside them and traced exactly
// through them, so that lines run along outline sides and the sides of holes cut out of the
// TIN at their level (hole marks are released for slices: the lines cross them); near 0 and
// 1e6, both smoothed methods, fine and coarse smoothness, every range mode: no line leaves
// the TIN. The witness is the TIN's triangles judged by CGAL's exact turns (every vertex and
// the points between; a rounding of 1e-7 m allowed).
TEST_F(SliceFixture, RandomFlatSidesKeepSmoothedLinesOnTheTin) {
    std::mt19937_64 rng(89123);
    const int32_t count = testsupport::RandomCaseCount(16);
    int32_t away = 0, lines = 0;
    double worst = 0;
    std::string first;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        // Holes of hole-vertex blocks and of rings that cut the TIN open.
        const auto [cells, step, origin] = DrawFlatHoledGrid(
            rng, n, kHoleCutTin, [this](int32_t c, double s, const auto& f) { BuildGrid(c, s, f); });
        const std::vector<std::array<int32_t, 3>> tin = GroundTriangles(false);
        const auto [tolerance, offset] = DrawLevelOffset(rng, 0.2, 0.4);
        g_contourLevelTolerance = tolerance;
        SliceCalcSettings s = Settings(static_cast<int32_t>(rng() % 3));
        s.smoothness = rng() % 2 ? 1.0 : 0.1;
        s.dropSmall = rng() % 2;
        for (int32_t method : {1, 2}) {
            s.method = method;
            auto rows = Levels({100 + offset, 100.5 + offset, 101 + offset});
            ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
            for (const LineView& l : Lines()) {
                ++lines;
                const double far = FarthestFromGround(l.x, l.y, tin);
                if (far <= 1e-7) continue;
                ++away;
                worst = std::max(worst, far);
                if (first.empty()) {
                    std::ostringstream what;
                    what << std::setprecision(17) << "case " << n << " cells " << cells << " step " << step
                         << " origin " << origin << " offset " << offset << " tolerance " << tolerance
                         << " smoothness " << s.smoothness << " range " << s.rangeMode << " method " << method
                         << " level " << l.elevation << ": " << far << " m off the TIN";
                    first = what.str();
                }
            }
        }
    }
    EXPECT_GT(lines, 0);
    EXPECT_EQ(away, 0) << "worst " << worst << "; first " << first;
}

// The level set of 100.5 on this grid of two cells takes the outline side from (2, 1) to
// (2, 2) and bends in at both its ends: smoothed, the slice line bulged out of the TIN there.
// Every vertex, and every point between, stays on the TIN in every range mode.
TEST_F(SliceFixture, ASmoothedLineAlongAFlatOutlineSideStaysOnTheTin) {
    const double heights[3][3] = {{100, 100.5, 100}, {100.5, 100.5, 100}, {100, 100.5, 100.5}};
    BuildGrid(2, 1.0, [&](double x, double y) { return heights[std::lround(x)][std::lround(y)]; });
    const std::vector<std::array<int32_t, 3>> tin = GroundTriangles(false);
    for (int32_t method : {1, 2})
        for (int32_t mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " range " << mode);
            SliceCalcSettings s = Settings(mode);
            s.method = method;
            s.smoothness = 1;
            auto rows = Levels({100.5 - g_contourLevelTolerance});
            ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
            const std::vector<LineView> lines = Lines();
            double far = 0;
            for (const LineView& l : lines)
                for (size_t k = 0; k + 1 < l.x.size(); ++k)
                    for (double f : {0.0, 0.5})
                        far = std::max(far, DistanceFromGround(l.x[k] + f * (l.x[k + 1] - l.x[k]), l.y[k] + f * (l.y[k + 1] - l.y[k]), tin));
            EXPECT_LE(far, 1e-7) << lines.size() << " lines";
        }
}

TEST_F(SliceFixture, SmallLinesAreDroppedOrKeptInvalid) {
    BuildGrid(20, 5.0, Pyramid);
    for (bool drop : {true, false}) {
        auto rows = Levels({90});
        SliceCalcSettings s = Settings(1);
        s.minimumArea = 200;  // the 90 m diamond has 200 m2
        s.dropSmall = drop;
        ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
        EXPECT_EQ(rows[0].area, 0);
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), drop ? 0u : 1u);
        if (!drop) {
            EXPECT_EQ(lines[0].area, 0);
            EXPECT_EQ(lines[0].valid, 0);
        }
    }
}

TEST_F(SliceFixture, MethodsSmoothTheLinesAndKeepThemClosed) {
    BuildGrid(20, 5.0, [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); });
    for (int32_t method : {1, 2}) {
        SCOPED_TRACE(method);
        auto rows = Levels({70});
        SliceCalcSettings s = Settings(1);
        s.method = method;
        s.smoothness = 1;
        ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].x.front(), lines[0].x.back());
        EXPECT_GT(lines[0].count, 60);
        EXPECT_NEAR(rows[0].area, M_PI * 30 * 30, 0.03 * M_PI * 30 * 30);
    }
}

// The TIN after an area calculation is the TIN before it: hole marks, flags, counts,
// also when the skirt cannot be had.
TEST_F(SliceFixture, TinIsUnchangedAfterTheCalculation) {
    for (bool starve : {false, true}) {
        SCOPED_TRACE(starve);
        InitDataModel();
        BuildGrid(20, 5.0, Pyramid);
        for (int32_t e = 1; e <= g_tinEdgeCount; e += 7) {
            WriteTinEdges()[e].a = -std::abs(WriteTinEdges()[e].a);
            WriteTinEdges()[e].state = 5;
        }
        g_holesInverted = -1;
        for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].multiUse = i * 3;
        const std::vector<TinEdge> edges(&g_tinEdges[1], &g_tinEdges[1] + g_tinEdgeCount + 1);
        const std::vector<RandomPoint> points(&g_points[1], &g_points[1] + g_pointCount + 1);
        const int32_t pointCount = g_pointCount, edgeCount = g_tinEdgeCount;
        if (starve) {
            g_pointCapacity = g_pointCount + 10;  // the skirt must grow the block ...
            InjectAllocationFailures(0, 1);       // ... and cannot
        }
        auto rows = Levels({60, 30});
        ClearRecordedMessages();
        EXPECT_EQ(CalcSliceContours(rows, Settings(1)), SliceCalcResult::kDone);
        InjectAllocationFailures(0, 0);
        EXPECT_EQ(g_tinSkirt.added, false);
        EXPECT_EQ(g_tinSkirt.saved, false);
        EXPECT_EQ(g_skirtFirstPoint, 0);
        ASSERT_EQ(g_pointCount, pointCount);
        ASSERT_EQ(g_tinEdgeCount, edgeCount);
        EXPECT_EQ(g_holesInverted, -1);
        EXPECT_EQ(std::memcmp(edges.data(), &g_tinEdges[1], edges.size() * sizeof(TinEdge)), 0);
        EXPECT_EQ(std::memcmp(points.data(), &g_points[1], points.size() * sizeof(RandomPoint)), 0);
        // Level 60 lies inside either way.
        EXPECT_NEAR(rows[0].area, 2 * 40 * 40, 0.006);
        if (!starve) {
            EXPECT_NEAR(rows[1].area, 4 * 2500 - 2 * 30 * 30, 0.006);
        }
    }
}

// Traced exactly through the points on a level the walk would have to go round them.
TEST_F(SliceFixture, ZeroToleranceIsRefusedAndTouchesNothing) {
    BuildGrid(20, 5.0, Pyramid);
    auto rows = Levels({90});
    ASSERT_EQ(CalcSliceContours(rows, Settings(1)), SliceCalcResult::kDone);
    ASSERT_EQ(g_sliceLineCount, 1);
    const int32_t points = g_pointCount, edges = g_tinEdgeCount;
    g_contourLevelTolerance = 0;
    ClearRecordedMessages();
    auto again = Levels({95});
    again[0].area = 7;
    EXPECT_EQ(CalcSliceContours(again, Settings(1)), SliceCalcResult::kBadTolerance);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, kContourToleranceMessage);
    EXPECT_EQ(again[0].area, 7);
    EXPECT_EQ(g_sliceLineCount, 1);  // the lines of the run before stay
    EXPECT_EQ(Lines().at(0).elevation, 90);
    EXPECT_EQ(g_pointCount, points);
    EXPECT_EQ(g_tinEdgeCount, edges);

    // Through the table: its areas stay.
    ASSERT_TRUE(AppendSliceLevel(95, 0));
    g_sliceLevels[1].area = 7;
    ClearRecordedMessages();
    OnCalcSliceAreas(0.001, 1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, kContourToleranceMessage);
    EXPECT_EQ(g_sliceLevels[1].area, 7);
    EXPECT_EQ(g_sliceLineCount, 1);
}

// An egg-crate of one-metre knolls crossed at half a metre: more crossings than the trace
// can hold (it is sized by the points). That level is left out and named at the end; the
// hill's level beside it is traced.
TEST_F(SliceFixture, LevelsWhoseTraceOverflowsAreNamed) {
    BuildGrid(30, 10.0, [](double x, double y) {
        const bool knoll = (std::lround(x / 10) + std::lround(y / 10)) % 2 == 1;
        return (knoll ? 1.0 : 0.0) +
               std::max(0.0, 20 - 0.5 * (std::fabs(x - 150) + std::fabs(y - 150)));
    });
    g_pointCapacity = g_pointCount;  // the block holds no more than the points
    auto rows = Levels({18.5, 0.5});
    ASSERT_EQ(CalcSliceContours(rows, Settings(1)), SliceCalcResult::kDone);
    EXPECT_EQ(SkippedSliceLevels(), std::vector<double>{0.5});
    EXPECT_EQ(rows[1].area, 0);
    EXPECT_GT(rows[0].area, 0);
    for (const LineView& l : Lines()) EXPECT_EQ(l.elevation, 18.5);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text,
              "面積計算終了\n点数が多すぎて計算できなかった標高: 0.500");
}

TEST_F(SliceFixture, NoTinIsSaid) {
    auto rows = Levels({10});
    EXPECT_EQ(CalcSliceContours(rows, Settings(2)), SliceCalcResult::kNoTin);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網作成が終了していません。");
}

TEST_F(SliceFixture, FailedStoreGrowthKeepsTheFinishedLevels) {
    BuildGrid(20, 5.0, Pyramid);
    // Room for the first level's line; the store cannot grow for the second.
    auto rows = Levels({90, 80, 70});
    g_sliceStoreBlocks = 12;
    ASSERT_EQ(GrowSliceStore(), 0);
    InjectAllocationFailures(9, 1000);  // the workspace's arrays, then nothing
    const SliceCalcResult r = CalcSliceContours(rows, Settings(1));
    InjectAllocationFailures(0, 0);
    ASSERT_EQ(r, SliceCalcResult::kStoreFull);
    EXPECT_EQ(g_sliceLineCount, 1);
    EXPECT_NEAR(rows[0].area, 200, 0.006);
    EXPECT_EQ(rows[1].area, 0);
    EXPECT_EQ(rows[2].area, 0);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "等高線データ用のメモリ確保に失敗しました。");
    EXPECT_EQ(g_pointCount, 21 * 21);
}

TEST_F(SliceFixture, StoreBlocksFollowTheVertexCount) {
    std::vector<double> xs(300), ys(300);
    for (int32_t k = 0; k < 300; ++k) {
        xs[k] = k;
        ys[k] = -k;
    }
    for (int32_t n : {127, 128, 1, 300}) {
        SliceLine h{};
        h.count = n;
        h.elevation = n;
        ASSERT_EQ(AddSliceLine(h, xs.data(), ys.data(), false), 0);
    }
    EXPECT_EQ(g_sliceLineCount, 4);
    EXPECT_EQ(g_sliceExtraBlocks, 0 + 1 + 0 + 2);
    int32_t seen = 0;
    ForEachSliceLine([&](int32_t i, SliceLine& l) {
        ++seen;
        EXPECT_EQ(l.extraBlocks, l.count / 128) << i;
        EXPECT_EQ(SliceLineVertices(&l)[l.count - 1].x, l.count - 1);
    });
    EXPECT_EQ(seen, 4);
    ASSERT_NE(GetSliceLine(4), nullptr);
    EXPECT_EQ(GetSliceLine(4)->elevation, 300);
    EXPECT_EQ(GetSliceLine(5), nullptr);
    EXPECT_EQ(GetSliceLine(0), nullptr);
    // A store that cannot grow keeps what it has.
    g_sliceStoreBlocks = g_sliceStore.Size();
    const int32_t blocks = g_sliceStoreBlocks;
    InjectAllocationFailures(0, 1);
    for (int32_t i = 0; i < 200 && g_sliceStoreBlocks == blocks; ++i) {
        SliceLine h{};
        h.count = 127;
        if (AddSliceLine(h, xs.data(), ys.data(), false) != 0) break;
    }
    InjectAllocationFailures(0, 0);
    EXPECT_EQ(GetSliceLine(4)->elevation, 300);
    EXPECT_EQ(ClearSliceLines(), 1);
    EXPECT_EQ(g_sliceLineCount, 0);
}

// A plan view with the lines' screen offsets set by hand.
class SlicePickFixture : public SliceFixture {
protected:
    void SetUp() override {
        SliceFixture::SetUp();
        g_viewportCenterX = 200;
        g_viewportCenterY = 200;
        g_bufferMaxX = 400;
        g_bufferMaxY = 400;
        double xs[5] = {0, 0, 10, 10, 0}, ys[5] = {0, 10, 10, 0, 0};
        for (int32_t line = 0; line < 2; ++line) {
            SliceLine h{};
            h.count = 5;
            h.kind = line;
            h.valid = 1;
            h.area = 100 + line;
            h.elevation = 10 + line;
            ASSERT_EQ(AddSliceLine(h, xs, ys, false), 0);
        }
        g_sliceContoursLoaded = -1;
        g_showSliceContours = -1;
        g_projectionValid = 1;
        // Line 1 at column offset 0, line 2 at offset 100 (all its vertices there).
        ForEachSliceLine([](int32_t i, SliceLine& l) {
            SliceVertex* v = SliceLineVertices(&l);
            for (int32_t k = 0; k < l.count; ++k) {
                v[k].screenX = (i - 1) * 100;
                v[k].screenY = 0;
                v[k].offScreen = 0;
            }
        });
    }
    void TearDown() override {
        SliceLineDialogHooks() = {};
        SliceFixture::TearDown();
    }
};

TEST_F(SlicePickFixture, NearestLineWithinTheLimit) {
    struct Case {
        int32_t column, row, found;
    } cases[] = {
        {200, 200, 1}, {290, 200, 2}, {243, 200, 1}, {300, 244, 2},  // 44^2 = 1936
        {200 + 40, 200 + 20, 0},                                          // 40^2 + 20^2 = 2000
        {200, 245, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindNearestSliceLine(c.column, c.row, 2000), c.found) << c.column << "," << c.row;
}

TEST_F(SlicePickFixture, AreaInfoWritesTheEditBack) {
    int32_t calls = 0;
    SliceLineDialogHooks().runAreaInfo = [&](ContourAreaInfoValues& v) {
        ++calls;
        EXPECT_EQ(g_highlightedSliceLine, 2);
        EXPECT_EQ(v.kind, 1);
        EXPECT_EQ(v.area, 101);
        EXPECT_EQ(v.count, 5);
        v.kind = 2;
        v.valid = 0;
        v.area = 55.5;
    };
    OnClickSliceLineInfo(0, 300, 200);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g_highlightedSliceLine, 0);
    EXPECT_EQ(GetSliceLine(2)->kind, 2);
    EXPECT_EQ(GetSliceLine(2)->valid, 0);
    EXPECT_EQ(GetSliceLine(2)->area, 55.5);
    EXPECT_EQ(GetSliceLine(2)->count, 5);
    // Shift, Ctrl and far clicks do nothing.
    OnClickSliceLineInfo(kMouseFlagShift, 300, 200);
    OnClickSliceLineInfo(kMouseFlagControl, 300, 200);
    OnClickSliceLineInfo(0, 10, 10);
    EXPECT_EQ(calls, 1);
}

TEST_F(SlicePickFixture, DraggedSegmentSelectsTheLinesItCrosses) {
    int32_t validSum = -1;
    // Across the west side of both squares (x from 0 to 10 at y = 0).
    EXPECT_EQ(SelectSliceLinesCrossing(5, -1, 5, 1, &validSum), 2);
    EXPECT_EQ(validSum, 2);
    EXPECT_EQ(SelectSliceLinesCrossing(50, 50, 60, 60, &validSum), 0);
    EXPECT_EQ(GetSliceLine(1)->selected, 0);

    GetSliceLine(1)->valid = 0;
    int32_t offered = -1;
    SliceLineDialogHooks().runQuantityValid = [&](int32_t& valid) {
        offered = valid;
        valid = 0;
        return 1;
    };
    // The plan view: 10 pixels per metre around (5, 5).
    g_birdsEyeOn = 0;
    g_viewScale = 10;
    g_viewCenterX = 5;
    g_viewCenterY = 5;
    // Press west of the squares' west side, release east of it, at north 5.
    OnDragSliceLinesValid(0, 200 - 60, 200, 200 - 40, 200);
    EXPECT_EQ(offered, 0) << "one of the two is valid: 無効 offered";
    EXPECT_EQ(GetSliceLine(1)->valid, 0);
    EXPECT_EQ(GetSliceLine(2)->valid, 0);
    EXPECT_EQ(GetSliceLine(1)->selected + GetSliceLine(2)->selected, 0);

    ClearRecordedMessages();
    OnDragSliceLinesValid(0, 10, 10, 20, 20);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "線分が検索できませんでした。");
}

TEST_F(SlicePickFixture, AreaListShowsWaterBelowZero) {
    const auto rows = SliceAreaListRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "   1 ");
    EXPECT_EQ(rows[0][1], "   10.000");
    EXPECT_EQ(rows[0][3], "      100.000");
    EXPECT_EQ(rows[0][4], " 地表面");
    EXPECT_EQ(rows[1][3], "     -101.000");
    EXPECT_EQ(rows[1][4], " 貯水面");
    EXPECT_EQ(Cp932ToUtf8(SliceAreaListText()),
              "      標高\t点数\t面積\t属性\r\n"
              "   10.000\t   5\t      100.000\t 地表面\r\n"
              "   11.000\t   5\t     -101.000\t 貯水面\r\n");
    // Water rings whose area rounds to nothing and a level a hair below zero show no sign;
    // a thousandth keeps it.
    ClearSliceLines();
    struct Ring {
        int32_t kind;
        double area, elevation;
        const char *areaText, *elevationText;
    };
    const Ring rings[] = {{1, 0, -1e-9, "        0.000", "    0.000"},
                          {1, 0.0004, -0.0004, "        0.000", "    0.000"},
                          {1, 0.0006, -0.0006, "       -0.001", "   -0.001"},
                          {0, 0, 0, "        0.000", "    0.000"}};
    double xs[5] = {0, 0, 10, 10, 0}, ys[5] = {0, 10, 10, 0, 0};
    for (const Ring& r : rings) {
        SliceLine h{};
        h.count = 5;
        h.kind = r.kind;
        h.valid = 1;
        h.area = r.area;
        h.elevation = r.elevation;
        ASSERT_EQ(AddSliceLine(h, xs, ys, false), 0);
    }
    const auto small = SliceAreaListRows();
    ASSERT_EQ(small.size(), 4u);
    std::string text = "      標高\t点数\t面積\t属性\r\n";
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(small[i][3], rings[i].areaText) << i;
        EXPECT_EQ(small[i][1], rings[i].elevationText) << i;
        text += std::string(rings[i].elevationText) + "\t   5\t" + rings[i].areaText + "\t" + small[i][4] + "\r\n";
    }
    EXPECT_EQ(Cp932ToUtf8(SliceAreaListText()), text);
    ClearSliceLines();
    EXPECT_TRUE(SliceAreaListRows().empty());
    EXPECT_EQ(Cp932ToUtf8(SliceAreaListText()), "      標高\t点数\t面積\t属性\r\n");
}

}  // namespace

namespace {
// Ground flat on a level and rising beyond two grid lines (every cell planar, so the TIN is
// the surface), hole blocks whose rims lie on the flat or cross the kinks, levels on a
// point's height or a hair beside it: each row's area against the part above the traced
// level, integrated here in long double between the places where its width kinks or jumps.
TEST_F(SliceFixture, KinkedGroundWithFlatsAndHoleRimsAgainstClosedFormAreas) {
    std::mt19937_64 rng(11);
    const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-4, 1e-3};
    int bad = 0;
    const int32_t count = testsupport::RandomCaseCount(300);
    for (int32_t n = 0; n < count && bad < 10; ++n) {
        InitDataModel();
        const double L = (rng() % 2) ? 100.0 : 1e4 + 0.125;
        const double x0 = 10.0 * (rng() % 6), y0 = 10.0 * (rng() % 6);
        const double a = 0.05 * (1 + rng() % 40), b = 0.05 * (1 + rng() % 40);
        const double tol = rng() % 2 ? 0.00001 : -0.00001;
        g_contourLevelTolerance = tol;
        const double origin = rng() % 2 ? 1e6 : 0;
        BuildGrid(6, 10.0, [&](double x, double y) { return L + a * std::max(0.0, x - x0) + b * std::max(0.0, y - y0); });
        const int holeKind = rng() % 3;
        if (holeKind == 1) MarkHoleBlock(10.0, 1, 1, 2, 2);
        if (holeKind == 2) MarkHoleBlock(10.0, static_cast<int32_t>(x0 / 10) - 1, static_cast<int32_t>(y0 / 10) - 1, static_cast<int32_t>(x0 / 10) + 1, static_cast<int32_t>(y0 / 10) + 1);
        ShiftPoints(origin);
        const int ix = rng() % 7, iy = rng() % 7;
        const double zp = L + a * std::max(0.0, ix * 10.0 - x0) + b * std::max(0.0, iy * 10.0 - y0);
        const double level = zp + (rng() % 2 ? 1 : -1) * hairs[rng() % 7];
        auto rows = Levels({level});
        SliceCalcSettings st = Settings(rng() % 2 ? 1 : 2);
        st.areaDecimals = 6;
        st.minimumArea = 0;
        ASSERT_EQ(CalcSliceContours(rows, st), SliceCalcResult::kDone);
        // The part above: across x, the width in y where the ground rises above the
        // level, linear between the cuts; for ground space the flat on the level too.
        const long double d = (long double)level - L;
        const bool ground = st.rangeMode == 1;
        long double above = 0;
        auto len = [&](long double x) {
            const long double e = d - a * std::max<long double>(0, x - x0);
            if (e < 0 || (ground && e == 0)) return (long double)60;
            return std::max<long double>(0, 60 - y0 - e / b);
        };
        std::vector<long double> cuts = {0, 60, (long double)x0, x0 + d / a, x0 + (d - b * (60 - (long double)y0)) / a};
        std::vector<long double> xs;
        for (long double c : cuts) {
            if (c >= 0 && c <= 60) xs.push_back(c);
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); ++k) above += len((xs[k] + xs[k + 1]) / 2) * (xs[k + 1] - xs[k]);
        const double want = st.rangeMode == 1 ? (double)above : (double)(above - 3600);
        if (std::fabs(rows[0].area - want) > (origin == 0 ? 1e-4 : 1e-3)) {
            ++bad;
            ADD_FAILURE() << "n " << n << " L " << L << " x0 " << x0 << " y0 " << y0 << " a " << a << " b " << b << " tol " << tol << " hole " << holeKind << " origin " << origin
                          << " level-zp " << level - zp << " mode " << st.rangeMode << " got " << rows[0].area << " want " << want;
        }
    }
}

}  // namespace
