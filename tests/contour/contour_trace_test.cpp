// Contours traced through TINs of known surfaces.
#include <array>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "contour/contour_dialog.h"
#include "contour_test_support.h"
#include "flat_ground_support.h"
#include "exact_crossings_support.h"
#include "../support/command_output.h"
#include "../support/hair_offsets.h"
#include "../support/outline_tin.h"
#include "../support/random_count.h"
#include "../support/stop_at_showing.h"
#include "model/holes.h"
#include "model/rnd_file.h"
#include "model/tri_file.h"
#include "platform/text_io.h"
#include "../support/test_data.h"

using namespace contourtest;

namespace {

// Length of the line a x + b y = d inside the square [0, L] x [0, L].
double ChordInSquare(double a, double b, double d, double L) {
    std::vector<std::pair<double, double>> hits;
    for (double x : {0.0, L}) {
        const double y = (d - a * x) / b;
        if (y >= 0 && y <= L) hits.push_back({x, y});
    }
    for (double y : {0.0, L}) {
        const double x = (d - b * y) / a;
        if (x >= 0 && x <= L) hits.push_back({x, y});
    }
    double best = 0;
    for (auto& p : hits)
        for (auto& q : hits)
            best = std::max(best, std::hypot(p.first - q.first, p.second - q.second));
    return best;
}

// The TIN elevation under each vertex equals the line's level.
void ExpectVerticesOnLevel(const std::vector<Line>& lines, double tolerance) {
    for (const Line& l : lines)
        for (size_t i = 0; i < l.x.size(); ++i) {
            double z = 0;
            ASSERT_NE(LocateTinTriangle(l.x[i], l.y[i], &z), 0) << l.x[i] << " " << l.y[i];
            EXPECT_NEAR(z, l.level, tolerance) << "level " << l.level;
        }
}

std::map<double, std::vector<Line>> ByLevel(const std::vector<Line>& lines) {
    std::map<double, std::vector<Line>> m;
    for (const Line& l : lines) m[l.level].push_back(l);
    return m;
}

}  // namespace

TEST_F(ContourFixture, PlaneGivesStraightLinesAtTheirPositions) {
    const double a = 0.3, b = 0.2, c = 5.0, L = 100.0;
    BuildGrid(10, 10.0, [&](double x, double y) { return a * x + b * y + c; });
    g_contourMinZ = 0;
    g_contourMaxZ = 100;
    g_contourInterval = 5;
    g_indexContourInterval = 25;
    EXPECT_EQ(CalcContours(0), ContourCalcResult::kDone);
    const auto levels = ByLevel(ReadLines());
    // Levels 5 (the lowest corner) up to 55 (the highest corner, 55) are within the points;
    // 5 and 55 touch a single corner only.
    for (double level = 10; level <= 50; level += 5) {
        ASSERT_TRUE(levels.count(level)) << level;
        double total = 0;
        for (const Line& l : levels.at(level)) {
            EXPECT_EQ(l.code, kContourCodeStraight);
            for (size_t i = 0; i < l.x.size(); ++i)
                EXPECT_NEAR(a * l.x[i] + b * l.y[i] + c, level, 2e-5);
            total += Length(l);
        }
        EXPECT_NEAR(total, ChordInSquare(a, b, level + g_contourLevelTolerance - c, L), 1e-6)
            << level;
    }
    EXPECT_EQ(RecordedMessages().back().text, "等高線計算終了");
}

TEST_F(ContourFixture, HillsGiveClosedRingsOnTheirLevels) {
    struct Case {
        const char* name;
        std::function<double(double, double)> f;
        std::map<double, size_t> rings;  // level -> number of rings
    };
    auto bump = [](double x, double y, double cx, double cy) {
        return 30.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 400.0);
    };
    const std::vector<Case> cases = {
        {"cone",
         [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); },
         {{60, 1}, {70, 1}, {80, 1}, {90, 1}}},
        {"paraboloid",
         [](double x, double y) { return 100 - ((x - 50) * (x - 50) + (y - 50) * (y - 50)) / 40; },
         {{50, 1}, {70, 1}, {90, 1}}},
        {"two hills",
         [&](double x, double y) { return bump(x, y, 30, 30) + bump(x, y, 70, 70); },
         {{10, 2}, {20, 2}}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        InitDataModel();
        BuildGrid(25, 4.0, t.f);
        g_contourMinZ = 0;
        g_contourMaxZ = 100;
        g_contourInterval = 10;
        EXPECT_EQ(CalcContours(0), ContourCalcResult::kDone);
        const std::vector<Line> lines = ReadLines();
        ExpectVerticesOnLevel(lines, 1e-4);
        const auto levels = ByLevel(lines);
        for (const auto& [level, count] : t.rings) {
            ASSERT_TRUE(levels.count(level)) << level;
            EXPECT_EQ(levels.at(level).size(), count) << level;
            for (const Line& l : levels.at(level)) EXPECT_TRUE(l.Closed()) << level;
        }
    }
}

// A contour either closes or runs from border to border, whatever the line method: a tilted
// bowl whose levels give rings, lines across it and two-point lines over the corners, one
// ring's last traced segment shorter than a tenth of a millimetre; near 1e6.
TEST_F(ContourFixture, SmoothedLinesCloseOrEndOnTheOutline) {
    for (double origin : {1e6 + 0.375}) {
        InitDataModel();
        BuildGrid(12, 5.0, [](double x, double y) {
            const double u = x - 30, v = y - 30;
            return 100 + 0.01 * (u * u + v * v) + 0.3 * x;
        });
        for (int32_t k = 1; k <= g_pointCount; ++k) WritePoints()[k].x += origin, WritePoints()[k].y += origin;
        // Level 107 runs through the point (10, 30): traced a hair above, its ring crosses
        // the point's two edges micrometres apart.
        g_contourMinZ = 100;
        g_contourMaxZ = 200;
        g_contourInterval = 0.7;
        std::map<double, size_t> straight;
        for (int32_t method : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "origin " << origin << ", method " << method);
            ASSERT_EQ(CalcContours(method), ContourCalcResult::kDone);
            std::map<double, size_t> perLevel;
            size_t closed = 0, twoPoints = 0;
            for (const Line& l : ReadLines()) {
                ++perLevel[l.level];
                ASSERT_GE(l.x.size(), 2u);
                twoPoints += l.x.size() == 2;
                if (l.Closed()) {
                    ++closed;
                    continue;
                }
                // Both ends on the square's sides, to the rounding of the spline's last sample.
                for (size_t e : {size_t{0}, l.x.size() - 1}) {
                    const double x = l.x[e] - origin, y = l.y[e] - origin;
                    EXPECT_LE(std::min({std::fabs(x), std::fabs(y), std::fabs(x - 60), std::fabs(y - 60)}), 1e-12)
                        << "level " << l.level << " at " << l.offset << ": (" << x << ", " << y << ") of an open line";
                }
            }
            EXPECT_GE(closed, 3u);
            EXPECT_GT(twoPoints, 0u);
            // Every line of every level is written by each method.
            if (method == 0) straight = perLevel;
            EXPECT_EQ(perLevel, straight);
        }
    }
}

// Random small surfaces of heights in halves of a metre, levels on those heights and a
// hair (1e-15 to 1e-3 m) beside them, traced with either sign of the tolerance and also
// exactly through the points: every line of every method closes or runs from border to
// border, rings shorter than a tenth of a millimetre too; near 0 and near 1e6.
TEST_F(ContourFixture, RandomSmallSurfacesGiveLinesThatCloseOrEndOnTheOutline) {
    std::mt19937_64 rng(86042);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(60);
    SetContourThreads(1);
    size_t tinyRings = 0, open = 0;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const int32_t cells = 2 + static_cast<int32_t>(rng() % 4);
        const double step = 1 + std::round(unit(rng) * 16) / 4;
        const double origin = n % 2 ? 1e6 + 0.375 : 0;
        std::vector<double> heights;
        BuildGrid(cells, step, [&](double, double) {
            heights.push_back(100 + 0.5 * static_cast<double>(rng() % 7));
            return heights.back();
        });
        ShiftPoints(origin);
        const auto [tolerance, offset] = DrawLevelOffset(rng, 0.3, 0.8);
        g_contourLevelTolerance = tolerance;
        g_contourMinZ = 100 + offset;
        g_contourMaxZ = 103 + offset;
        g_contourInterval = 0.5;
        const double edge = cells * step;
        std::ostringstream what;
        what << std::setprecision(17) << "case " << n << " cells " << cells << " step " << step << " origin "
             << origin << " offset " << offset << " tolerance " << tolerance;
        SCOPED_TRACE(what.str());
        std::map<double, size_t> straight;
        for (int32_t method : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "method " << method);
            const ContourCalcResult result = CalcContours(method);
            if (result == ContourCalcResult::kNoLevel) continue;  // every point on one height
            ASSERT_EQ(result, ContourCalcResult::kDone);
            std::map<double, size_t> perLevel;
            for (const Line& l : ReadLines()) {
                // The smoothed lines of a few micrometres may be drawn straight or shrink.
                double extent = 0;
                for (size_t k = 0; k < l.x.size(); ++k)
                    extent = std::max(extent, std::hypot(l.x[k] - l.x[0], l.y[k] - l.y[0]));
                if (extent > 1e-3) ++perLevel[l.level];
                ASSERT_GE(l.x.size(), 2u);
                if (l.Closed()) {
                    tinyRings += method == 2 && Length(l) < 1e-4;
                    continue;
                }
                open += method == 2;
                for (size_t e : {size_t{0}, l.x.size() - 1}) {
                    const double x = l.x[e] - origin, y = l.y[e] - origin;
                    EXPECT_LE(std::min({std::fabs(x), std::fabs(y), std::fabs(x - edge), std::fabs(y - edge)}), 1e-9)
                        << "level " << l.level << " at " << l.offset << ": (" << x << ", " << y << ") of an open line";
                }
            }
            // The B-spline shrinks rings of a few millimetres more.
            if (method == 0) straight = perLevel;
            if (method != 1) {
                EXPECT_EQ(perLevel, straight);
            }
        }
    }
    SetContourThreads(0);
    EXPECT_GT(open, 0u);
    EXPECT_GT(tinyRings, 0u);
}

// Random grids of few heights (flat triangles, flat areas at a level touching the outline
// and holes, spikes),
// levels on those heights, a hair (1e-15 to 1e-3 m) beside them and traced exactly through
// them, tolerance of either sign, near 0 and near 1e6, every line method, fine and coarse
// smoothness: another program reading the line file finds in every line at least two
// distinct points and no vertex repeated in a row, the smoothed methods write the lines the
// straight one does, and no line crosses another or itself (CGAL's exact predicate).
TEST_F(ContourFixture, RandomFlatGridsWriteNoPointLinesAndNoRepeatedVertices) {
    std::mt19937_64 rng(88401);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(12);
    SetContourThreads(1);
    int32_t pointLines = 0, repeatLines = 0, otherCounts = 0, crossingCount = 0;
    std::string first;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const int32_t cells = 2 + static_cast<int32_t>(rng() % 5);
        const double step = n % 3 == 0 ? 0.002 : 1 + std::round(unit(rng) * 16) / 4;
        const double origin = n % 2 ? 1e6 + 0.375 : 0;
        const int32_t heights = 2 + static_cast<int32_t>(rng() % 3);
        // A spike: one point half a metre above the others' highest, on a level.
        const int32_t spike = static_cast<int32_t>(rng() % ((cells + 1) * (cells + 1)));
        int32_t at = 0;
        BuildGrid(cells, step, [&](double, double) {
            return 100 + 0.5 * static_cast<double>(at++ == spike ? heights : rng() % heights);
        });
        // Every other case a block of grid points are hole vertices, inside or on the outline.
        if (n % 2 == 0) {
            const int32_t i0 = static_cast<int32_t>(rng() % cells), j0 = static_cast<int32_t>(rng() % cells);
            const int32_t i1 = i0 + 1, j1 = j0 + 1 + static_cast<int32_t>(rng() % 2);
            MarkHoleBlock(step, i0, j0, i1, j1);
        }
        ShiftPoints(origin);
        const auto [tolerance, offset] = DrawLevelOffset(rng, 0.25, 0.5);
        g_contourLevelTolerance = tolerance;
        g_contourMinZ = 100 + offset;
        g_contourMaxZ = 102 + offset;
        g_contourInterval = 0.5;
        g_contourSmoothness = rng() % 2 ? 1.0 : 0.1;
        std::map<double, size_t> straight;
        for (int32_t method : {0, 1, 2}) {
            const ContourCalcResult result = CalcContours(method);
            if (result == ContourCalcResult::kNoLevel) continue;
            ASSERT_EQ(result, ContourCalcResult::kDone);
            std::map<double, size_t> perLevel;
            const std::vector<Line> lines = ReadLines();
            for (size_t i = 0; i < lines.size(); ++i) {
                const Line& l = lines[i];
                // A piece after one of 2000 vertices going on from its end is that line's.
                const bool goesOn = i > 0 && lines[i - 1].x.size() == kContourPieceMaxVertices &&
                                    lines[i - 1].level == l.level && lines[i - 1].x.back() == l.x.front() &&
                                    lines[i - 1].y.back() == l.y.front();
                perLevel[l.level] += !goesOn;
                size_t places = 1, repeated = 0;
                for (size_t k = 1; k < l.x.size(); ++k) {
                    places += l.x[k] != l.x[0] || l.y[k] != l.y[0];
                    if (repeated == 0 && l.x[k] == l.x[k - 1] && l.y[k] == l.y[k - 1]) repeated = k;
                }
                pointLines += places < 2;
                repeatLines += repeated > 0;
                if ((places < 2 || repeated > 0) && first.empty()) {
                    std::ostringstream what;
                    what << std::setprecision(17) << "case " << n << " cells " << cells << " step " << step
                         << " origin " << origin << " offset " << offset << " tolerance " << tolerance
                         << " method " << method << " level " << l.level << ": " << l.x.size() << " vertices, "
                         << (places < 2 ? "one place" : "vertex " + std::to_string(repeated) + " repeated");
                    first = what.str();
                }
            }
            // No line crosses another or itself, judged exactly.
            std::vector<PolylineXY> xy;
            for (const Line& l : lines) xy.push_back({&l.x, &l.y, l.Closed()});
            const std::vector<ExactCrossing> crossings = ExactCrossings(xy);
            crossingCount += static_cast<int32_t>(crossings.size());
            if (!crossings.empty() && first.empty())
                first = "case " + std::to_string(n) + " method " + std::to_string(method) + ": lines cross";
            // Smoothing keeps every line, and makes none of a point (a B-spline through one
            // place repeated scatters its samples by an ulp).
            if (method == 0) straight = perLevel;
            otherCounts += perLevel != straight;
            if (perLevel != straight && first.empty())
                first = "case " + std::to_string(n) + " method " + std::to_string(method) + ": other lines than straight";
        }
    }
    SetContourThreads(0);
    EXPECT_EQ(pointLines, 0) << first;
    EXPECT_EQ(repeatLines, 0) << first;
    EXPECT_EQ(otherCounts, 0) << first;
    EXPECT_EQ(crossingCount, 0) << first;
}


// Random grids of few heights with holes (point blocks and polygons, some on the outline),
// levels on the heights, a hair beside them and traced exactly through them, so that lines
// run along hole sides and outline sides at the level; near 0 and 1e6, both smoothed
// methods, fine and coarse smoothness: no line goes into a hole or out of the survey. The
// witness is the TIN's ground triangles judged by CGAL's exact turns (every vertex and
// the points between; a rounding of 1e-7 m allowed).
TEST_F(ContourFixture, RandomFlatSidesKeepSmoothedLinesOnTheGround) {
    std::mt19937_64 rng(89017);
    const int32_t count = testsupport::RandomCaseCount(16);
    SetContourThreads(1);
    int32_t away = 0, lines = 0;
    double worst = 0;
    std::string first;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        // Holes of hole-vertex blocks and of contour rings.
        const auto [cells, step, origin] = DrawFlatHoledGrid(
            rng, n, kHoleContour, [this](int32_t c, double s, const auto& f) { BuildGrid(c, s, f); });
        const std::vector<std::array<int32_t, 3>> ground = GroundTriangles();
        const auto [tolerance, offset] = DrawLevelOffset(rng, 0.2, 0.4);
        g_contourLevelTolerance = tolerance;
        g_contourMinZ = 100 + offset;
        g_contourMaxZ = 101 + offset;
        g_contourInterval = 0.5;
        g_contourSmoothness = rng() % 2 ? 1.0 : 0.1;
        for (int32_t method : {1, 2}) {
            const ContourCalcResult result = CalcContours(method);
            if (result == ContourCalcResult::kNoLevel) continue;
            ASSERT_EQ(result, ContourCalcResult::kDone);
            for (const Line& l : ReadLines()) {
                ++lines;
                const double far = FarthestFromGround(l.x, l.y, ground);
                if (far <= 1e-7) continue;
                ++away;
                worst = std::max(worst, far);
                if (first.empty()) {
                    std::ostringstream what;
                    what << std::setprecision(17) << "case " << n << " cells " << cells << " step " << step
                         << " origin " << origin << " offset " << offset << " tolerance " << tolerance
                         << " smoothness " << g_contourSmoothness << " method " << method << " level " << l.level
                         << ": " << far << " m off the ground";
                    first = what.str();
                }
            }
        }
    }
    SetContourThreads(0);
    EXPECT_GT(lines, 0);
    EXPECT_EQ(away, 0) << "worst " << worst << "; first " << first;
}

// The level set of 100.5 on this grid of two cells takes the outline side from (2, 1) to
// (2, 2) and bends in at both its ends: the spline through the points bulged 3.9 cm out of
// the survey there. Every vertex, and every point between, stays on the ground.
TEST_F(ContourFixture, ASplineAlongAFlatOutlineSideStaysInTheSurvey) {
    const double heights[3][3] = {{100, 100.5, 100}, {100.5, 100.5, 100}, {100, 100.5, 100.5}};
    BuildGrid(2, 1.0, [&](double x, double y) { return heights[std::lround(x)][std::lround(y)]; });
    const std::vector<std::array<int32_t, 3>> ground = GroundTriangles();
    SetContourThreads(1);
    g_contourMinZ = 100.5 - g_contourLevelTolerance;
    g_contourMaxZ = 100.5;
    g_contourInterval = 0.5;
    for (int32_t method : {1, 2}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(CalcContours(method), ContourCalcResult::kDone);
        const std::vector<Line> lines = ReadLines();
        ASSERT_FALSE(lines.empty());
        for (const Line& l : lines)
            for (size_t k = 0; k + 1 < l.x.size(); ++k)
                for (double f : {0.0, 0.5})
                    EXPECT_LE(DistanceFromGround(l.x[k] + f * (l.x[k + 1] - l.x[k]), l.y[k] + f * (l.y[k + 1] - l.y[k]), ground), 1e-7)
                        << "(" << l.x[k] << ", " << l.y[k] << ")";
    }
    SetContourThreads(0);
}

// A peak traced exactly at its height, every neighbour below, meets the level at that point
// alone: no line, inside the outline or on it. A hair lower, a small ring goes round it, or
// a line from the outline to the outline, every vertex on an edge of the peak at the
// fraction `below` of the edge's length from it.
TEST_F(ContourFixture, APeakTracedAtItsHeightWritesNoLine) {
    struct Peak {
        const char* what;
        double px, py;  // in steps
        bool ring;
    };
    const double step = 2.5;
    for (const Peak& peak : {Peak{"inside", 1, 1, true}, Peak{"on the outline", 0, 1, false}}) {
        for (double below : {0.0, 1e-6}) {
            for (double origin : {0.0, 1e6 + 0.375}) {
                SCOPED_TRACE(testing::Message() << "peak " << peak.what << ", " << below << " below, origin " << origin);
                InitDataModel();
                const double px = peak.px * step, py = peak.py * step;
                BuildGrid(2, step, [&](double x, double y) { return x == px && y == py ? 101 : 100; });
                ShiftPoints(origin);
                g_contourLevelTolerance = 0.00001 - below;
                g_contourMinZ = g_contourMaxZ = 100.99999;
                g_contourInterval = 1;
                for (int32_t method : {0, 1, 2}) {
                    SCOPED_TRACE(testing::Message() << "method " << method);
                    ASSERT_EQ(CalcContours(method), ContourCalcResult::kDone);
                    const std::vector<Line> lines = ReadLines();
                    ASSERT_EQ(lines.size(), below > 0 ? 1u : 0u);
                    for (const Line& l : lines) {
                        EXPECT_EQ(l.Closed(), peak.ring);
                        if (!peak.ring) {
                            EXPECT_NEAR(l.x.front() - origin, 0, 1e-9);
                            EXPECT_NEAR(l.x.back() - origin, 0, 1e-9);
                        }
                        if (method != 0) continue;
                        for (size_t k = 0; k < l.x.size(); ++k) {
                            const double d = std::hypot(l.x[k] - origin - px, l.y[k] - origin - py) / (below * step);
                            EXPECT_TRUE(std::fabs(d - 1) < 1e-3 || std::fabs(d - std::sqrt(2.0)) < 1e-3) << k << ": " << d;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(ContourFixture, LevelThroughVerticesWithoutTolerance) {
    // A pyramid whose rings of grid points lie exactly on whole levels.
    BuildGrid(10, 10.0, [](double x, double y) {
        return 10 - std::max(std::fabs(x - 50), std::fabs(y - 50)) / 10;
    });
    g_contourMinZ = 7;
    g_contourMaxZ = 7;
    g_contourInterval = 1;
    for (double tolerance : {0.00001, -0.00001}) {
        SCOPED_TRACE(tolerance);
        g_contourLevelTolerance = tolerance;
        EXPECT_EQ(CalcContours(0), ContourCalcResult::kDone);
        const std::vector<Line> lines = ReadLines();
        ASSERT_FALSE(lines.empty());
        ExpectVerticesOnLevel(lines, std::fabs(tolerance) + 1e-9);
        // Every vertex lies on the ring of grid points at level 7.
        for (const Line& l : lines)
            for (size_t i = 0; i < l.x.size(); ++i)
                EXPECT_NEAR(std::max(std::fabs(l.x[i] - 50), std::fabs(l.y[i] - 50)), 30, 1e-3);
    }
}

TEST_F(ContourFixture, HolesInterruptTheLine) {
    const double a = 0.3, b = 0.2, c = 5.0;
    BuildGrid(10, 10.0, [&](double x, double y) { return a * x + b * y + c; });
    // The grid points of 30..70 x 30..70 are hole vertices.
    MarkHoleVertices([](const RandomPoint& q) { return q.x >= 30 && q.x <= 70 && q.y >= 30 && q.y <= 70; });
    g_contourMinZ = g_contourMaxZ = 30;  // through the hole's middle
    g_contourInterval = 1;
    for (int32_t inverted : {0, 1}) {
        SCOPED_TRACE(inverted);
        g_holesInverted = inverted;
        EXPECT_EQ(CalcContours(0), ContourCalcResult::kDone);
        const std::vector<Line> lines = ReadLines();
        ASSERT_GE(lines.size(), 2u);
        double total = 0;
        for (const Line& l : lines) {
            total += Length(l);
            // No segment runs between two points inside the hole.
            auto inside = [&](size_t i) {
                return l.x[i] > 31 && l.x[i] < 69 && l.y[i] > 31 && l.y[i] < 69;
            };
            for (size_t i = 0; i + 1 < l.x.size(); ++i)
                EXPECT_FALSE(inside(i) && inside(i + 1)) << l.x[i] << " " << l.y[i];
        }
        EXPECT_LT(total, ChordInSquare(a, b, 25, 100) - 20);
    }
}

TEST_F(ContourFixture, FullTraceSkipsTheLevelAndSaysSo) {
    BuildGrid(10, 10.0, [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); });
    ContourWorkspace ws;
    ASSERT_TRUE(ws.Allocate());
    ASSERT_EQ(TraceContourLevel(ws, 80.00001), 0);
    const int32_t needed = ws.traceCount;
    ws.traceLimit = needed;  // one vertex short
    EXPECT_EQ(TraceContourLevel(ws, 80.00001), -1);
    ws.traceLimit = needed + 1;
    EXPECT_EQ(TraceContourLevel(ws, 80.00001), 0);
}

TEST_F(ContourFixture, RefusedCalculationsTouchNothing) {
    // No TIN.
    EXPECT_EQ(CalcContours(0), ContourCalcResult::kNoTin);
    EXPECT_EQ(RecordedMessages().back().text, "三角網作成が終了していません。");
    EXPECT_FALSE(std::filesystem::exists(g_contourLinesPath));

    BuildGrid(4, 10.0, [](double x, double) { return x; });
    // An interval that would never advance (a damaged index can bring one).
    for (double interval : {0.0, -1.0, std::nan("")}) {
        g_contourInterval = interval;
        EXPECT_EQ(CalcContours(0), ContourCalcResult::kBadInterval);
    }
    EXPECT_FALSE(std::filesystem::exists(g_contourLinesPath));

    // Work files that cannot be made are said, not written through.
    g_contourMinZ = 0;
    g_contourMaxZ = 40;
    g_contourInterval = 10;
    const std::string lines = g_contourLinesPath;
    g_contourLinesPath = (m_dir / "missing" / "lines").string();
    EXPECT_EQ(CalcContours(0), ContourCalcResult::kFileError);
    EXPECT_EQ(RecordedMessages().back().text, "等高線作業ファイルを作成できません。");
    EXPECT_FALSE(IsProgressWindowOpen());
    g_contourLinesPath = lines;

    // The replace question cancelled leaves existing files as they are.
    g_contourMinZ = 0;
    g_contourMaxZ = 40;
    g_contourInterval = 10;
    ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
    const auto before = std::filesystem::file_size(g_contourLinesPath);
    SetContourReplaceQuestion([] { return 0; });
    EXPECT_EQ(CalcContours(0), ContourCalcResult::kCancelled);
    EXPECT_EQ(std::filesystem::file_size(g_contourLinesPath), before);

    // A TIN edit removed every triangle: the TIN is still marked, with no record left.
    testsupport::RemoveEveryTriangle();
    ASSERT_EQ(g_tinEdgeCount, 0);
    ASSERT_NE(g_tinPresent, 0);
    const auto kept = ReadLines();
    for (int answer : {2, 1}) {  // replace, add
        SetContourReplaceQuestion([answer] { return answer; });
        ClearRecordedMessages();
        EXPECT_EQ(CalcContours(0), ContourCalcResult::kNoTin) << answer;
        ASSERT_EQ(RecordedMessages().size(), 1u) << answer;
        EXPECT_EQ(RecordedMessages()[0].text, "三角網作成が終了していません。");
        EXPECT_EQ(std::filesystem::file_size(g_contourLinesPath), before) << answer;
        EXPECT_EQ(ReadLines().size(), kept.size()) << answer;
    }
}

TEST_F(ContourFixture, AddModeKeepsTheFirstHeader) {
    BuildGrid(4, 10.0, [](double x, double) { return x; });
    g_contourMinZ = 0;
    g_contourMaxZ = 20;
    g_contourInterval = 10;
    g_indexContourInterval = 50;
    ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
    const size_t first = ReadLines().size();
    g_contourMinZ = 25;
    g_contourMaxZ = 35;
    g_contourInterval = 5;
    SetContourReplaceQuestion([] { return 1; });
    ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
    const std::vector<Line> lines = ReadLines();
    EXPECT_GT(lines.size(), first);
    const std::vector<ContourIndexEntry> index = ReadIndex();
    ASSERT_EQ(index.size(), 4 + lines.size());
    EXPECT_EQ(index[0].level, 0);
    EXPECT_EQ(index[1].level, 20);
    EXPECT_EQ(index[2].level, 10);
    EXPECT_EQ(index[3].level, 50);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(index[4 + i].offset, lines[i].offset);
        EXPECT_EQ(index[4 + i].level, lines[i].level);
    }
}

TEST_F(ContourFixture, StoppedWithQLeavesConsistentFiles) {
    BuildGrid(10, 10.0, [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); });
    g_contourMinZ = 0;
    g_contourMaxZ = 100;
    g_contourInterval = 1;
    // Q goes down at poll 40 and stays down; it is let go and pressed again at poll 60.
    int pumps = 0;
    SetHeadlessPumpCallback([&] {
        ++pumps;
        if (pumps == 40) SetHeadlessKeyDown('Q', true);
        if (pumps == 59) SetHeadlessKeyDown('Q', false);
        if (pumps == 60) SetHeadlessKeyDown('Q', true);
    });
    QueueMessageAnswer(msg::kIdNo);  // the first question is declined
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(CalcContours(1), ContourCalcResult::kStopped);
    EXPECT_FALSE(IsProgressWindowOpen());
    // A key held after a declined question does not ask again; the new press does.
    int questions = 0;
    for (const RecordedMessage& m : RecordedMessages())
        questions += m.text == "等高線計算を中止してよろしいですか";
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(pumps, 60);
    EXPECT_EQ(RecordedMessages().back().text, "等高線計算を中止しました。");
    const std::vector<Line> lines = ReadLines();
    ASSERT_FALSE(lines.empty());
    const double last = lines.back().level;
    EXPECT_GT(last, 35);
    EXPECT_LT(last, 100);
    const std::vector<ContourIndexEntry> index = ReadIndex();
    ASSERT_EQ(index.size(), 4 + lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(index[4 + i].offset, lines[i].offset);
    // The header claims the levels up to the last one done, no further.
    EXPECT_EQ(index[1].level, last);

    // Q still held from the stop: the next run is not asked at once, nor later.
    ClearRecordedMessages();
    EXPECT_EQ(CalcContours(1), ContourCalcResult::kDone);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "等高線計算終了");
}

// The n-th showing of the window stops a run after n - 1 levels: it is shown once when
// opened, then once at each level's poll after its stop question.
using testsupport::StopAtShowing;

// A replace run stopped after any number of levels leaves files as a fresh run of exactly
// the levels done writes them, header included; stopped before its first level, the
// contours there were stay as they were. A run after the stop writes what a fresh one does.
TEST_F(ContourFixture, StoppedReplaceRunLeavesWhatAFreshRunOfItsLevelsWrites) {
    struct Restore {
        ~Restore() {
            SetProgressWindowFactory(nullptr);
            SetContourThreads(0);
        }
    } restore;
    // One thread: the files are the same with more, each run only slower to start.
    SetContourThreads(1);
    BuildGrid(10, 10.0, [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); });
    const auto bytes = [](const std::string& path) {
        std::string b;
        EXPECT_TRUE(ReadFileBytes(path, b)) << path;
        return b;
    };
    const auto freshRun = [&](double maxZ, int32_t method) {
        std::filesystem::remove(g_contourLinesPath);
        std::filesystem::remove(g_contourIndexPath);
        g_contourMaxZ = maxZ;
        EXPECT_EQ(CalcContours(method), ContourCalcResult::kDone);
        return std::make_pair(bytes(g_contourLinesPath), bytes(g_contourIndexPath));
    };
    const double interval = 10;
    // The levels the points reach: 30 to 100 (the cone's foot lies at 100 - 50 sqrt 2).
    const int first = 3, last = 10;
    g_contourMinZ = 0;
    g_contourInterval = interval;
    g_indexContourInterval = 50;
    // Straight lines, and smoothed ones kept apart by their neighbours.
    for (const int32_t method : {0, 1}) {
        SCOPED_TRACE(method);
        const auto whole = freshRun(100, method);
        // The contours there were before the first stopped run: other levels, another method.
        g_contourInterval = 7;
        const auto earlier = freshRun(100, 0);
        g_contourInterval = interval;
        for (int done = 0; done <= last - first; ++done) {
            SCOPED_TRACE(done);
            SetProgressWindowFactory([&](ProgressWindowKind) { return new StopAtShowing(done + 1); });
            QueueMessageAnswer(msg::kIdYes);
            ClearRecordedMessages();
            EXPECT_EQ(CalcContours(method), ContourCalcResult::kStopped);
            SetProgressWindowFactory(nullptr);
            ASSERT_FALSE(RecordedMessages().empty());
            EXPECT_EQ(RecordedMessages().back().text, "等高線計算を中止しました。");
            EXPECT_EQ(ContourFilesUntouched(), done == 0);
            const auto kept = std::make_pair(bytes(g_contourLinesPath), bytes(g_contourIndexPath));
            int files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir)) ++files;
            EXPECT_EQ(files, 2);
            if (done == 0) {
                EXPECT_TRUE(kept == earlier);
            } else {
                const std::vector<ContourIndexEntry> index = ReadIndex();
                ASSERT_GE(index.size(), 4u);
                EXPECT_EQ(index[1].level, (first + done - 1) * interval);
                EXPECT_TRUE(kept == freshRun((first + done - 1) * interval, method));
            }
            // Run again over what the stop left.
            g_contourMaxZ = 100;
            ASSERT_EQ(CalcContours(method), ContourCalcResult::kDone);
            EXPECT_TRUE(std::make_pair(bytes(g_contourLinesPath), bytes(g_contourIndexPath)) == whole);
        }
    }
}

// A replace run whose new files cannot both take the work files' place (one name taken by a
// folder while it ran) leaves the other work file as it was: never a new index with the
// old lines, nor old lines with a new index.
TEST_F(ContourFixture, ReplaceRunWhoseFileCannotBePutInPlaceKeepsThePair) {
    BuildGrid(10, 10.0, [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); });
    g_contourMinZ = 0;
    g_contourMaxZ = 100;
    g_indexContourInterval = 50;
    for (const bool linesTaken : {true, false}) {
        SCOPED_TRACE(linesTaken);
        for (const std::string& path : {g_contourLinesPath, g_contourIndexPath}) std::filesystem::remove_all(path);
        g_contourInterval = 7;
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        const std::string& taken = linesTaken ? g_contourLinesPath : g_contourIndexPath;
        const std::string& other = linesTaken ? g_contourIndexPath : g_contourLinesPath;
        std::string before;
        ASSERT_TRUE(ReadFileBytes(other, before));
        g_contourInterval = 10;
        bool swapped = false;
        SetHeadlessPumpCallback([&] {
            if (swapped) return;
            swapped = true;
            std::filesystem::remove(taken);
            std::filesystem::create_directories(taken + "/held");
        });
        SetContourReplaceQuestion([] { return 2; });
        ClearRecordedMessages();
        EXPECT_EQ(CalcContours(0), ContourCalcResult::kFileError);
        SetHeadlessPumpCallback(nullptr);
        ASSERT_TRUE(swapped);
        EXPECT_EQ(RecordedMessages().back().text, "等高線作業ファイルの書き込みに失敗しました。");
        std::string after;
        ASSERT_TRUE(ReadFileBytes(other, after));
        EXPECT_TRUE(after == before);
        EXPECT_TRUE(std::filesystem::is_directory(taken));
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir)) ++files;
        EXPECT_EQ(files, 2);
    }
}

TEST_F(ContourFixture, ClosingTheProgressWindowAsksAsQDoes) {
    BuildGrid(10, 10.0, [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); });
    g_contourMinZ = 0;
    g_contourMaxZ = 100;
    g_contourInterval = 1;
    struct Case {
        int answer;
        ContourCalcResult result;
        const char* end;
    };
    const Case cases[] = {
        {msg::kIdNo, ContourCalcResult::kDone, "等高線計算終了"},
        {msg::kIdYes, ContourCalcResult::kStopped, "等高線計算を中止しました。"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.answer);
        ClearRecordedMessages();
        int pumps = 0;
        bool openAtQuestion = false;
        SetHeadlessPumpCallback([&] {
            if (++pumps == 20) RequestProgressStop();
            if (pumps == 21) openAtQuestion = IsProgressWindowOpen();
        });
        QueueMessageAnswer(t.answer);
        EXPECT_EQ(CalcContours(0), t.result);
        ASSERT_EQ(RecordedMessages().size(), 2u);
        EXPECT_EQ(RecordedMessages()[0].text, "等高線計算を中止してよろしいですか");
        EXPECT_EQ(RecordedMessages()[0].buttons, msg::kYesNo | msg::kIconQuestion);
        EXPECT_EQ(RecordedMessages()[1].text, t.end);
        EXPECT_TRUE(openAtQuestion || t.answer == msg::kIdYes);
        EXPECT_FALSE(IsProgressWindowOpen());
    }
}

TEST_F(ContourFixture, NoSecondCalculationInsideARunningOne) {
    BuildGrid(10, 10.0, [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); });
    g_contourMinZ = 0;
    g_contourMaxZ = 100;
    g_contourInterval = 1;
    ASSERT_EQ(CalcContours(1), ContourCalcResult::kDone);
    const std::vector<Line> alone = ReadLines();
    const std::vector<ContourIndexEntry> aloneIndex = ReadIndex();

    // The messages passed on by the poll start a calculation from the dialog and directly.
    SetContourReplaceQuestion([] { return 2; });
    int pumps = 0;
    std::vector<ContourCalcResult> inner;
    SetHeadlessPumpCallback([&] {
        if (++pumps == 30) {
            StartContourCalculation();
            inner.push_back(CalcContours(0));
        }
    });
    EXPECT_EQ(CalcContours(1), ContourCalcResult::kDone);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0], ContourCalcResult::kBusy);
    const std::vector<Line> lines = ReadLines();
    ASSERT_EQ(lines.size(), alone.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, alone[i].level);
        EXPECT_EQ(lines[i].x, alone[i].x);
    }
    const std::vector<ContourIndexEntry> index = ReadIndex();
    ASSERT_EQ(index.size(), aloneIndex.size());
    for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(index[i].offset, aloneIndex[i].offset);
}

TEST_F(ContourFixture, IndexedLookupTracesAsTheFullScan) {
    // Surfaces with rings, saddles, border-to-border lines and vertices on the levels; the
    // last with points whose elevation is not a number or infinite.
    const std::vector<std::function<double(double, double)>> surfaces = {
        [](double x, double y) { return 10 * std::sin(x / 7) + 8 * std::cos(y / 5) + 0.1 * x; },
        [](double x, double y) { return std::round(10 * std::sin(x / 9) * std::cos(y / 11)); },
        [](double x, double y) { return 10 - std::max(std::fabs(x - 50), std::fabs(y - 50)) / 10; },
        [](double x, double y) {
            if (x == 50 && y == 50) return std::nan("");
            if (x == 20 && y == 70) return std::numeric_limits<double>::infinity();
            if (x == 80 && y == 25) return -std::numeric_limits<double>::infinity();
            return std::round(x / 10) + std::round(y / 25);
        },
    };
    auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (size_t s = 0; s < surfaces.size(); ++s) {
        SCOPED_TRACE(s);
        InitDataModel();
        BuildGrid(20, 5.0, surfaces[s]);
        // The levels rising, falling (the sweep starts again at each fall) and shuffled.
        double low = 1e300, high = -1e300;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            if (!std::isfinite(g_points[i].z)) continue;
            low = std::min(low, g_points[i].z);
            high = std::max(high, g_points[i].z);
        }
        std::vector<double> levels;
        for (double w = std::floor(low); w <= high; w += 1)
            for (double tolerance : {0.0, 0.00001}) levels.push_back(w + tolerance);
        std::vector<double> order = levels;
        order.insert(order.end(), levels.rbegin(), levels.rend());
        std::mt19937 rng(5);
        std::shuffle(levels.begin(), levels.end(), rng);
        order.insert(order.end(), levels.begin(), levels.end());
        // `listed` has every other level listed beforehand (and the levels on the points, the
        // infinite and one beyond all points besides) and sweeps for the others.
        std::vector<double> planned = {-std::numeric_limits<double>::infinity(), 1e9,
                                       std::numeric_limits<double>::infinity()};
        for (size_t i = 0; i < levels.size(); i += 2) planned.push_back(levels[i]);
        for (int32_t i = 1; i <= g_pointCount; i += 3) planned.push_back(g_points[i].z);
        order.push_back(1e9);
        ContourWorkspace fast, full, listed;
        ASSERT_TRUE(fast.Allocate());
        ASSERT_TRUE(full.Allocate());
        ASSERT_TRUE(listed.Allocate());
        full.linearScan = true;
        PlanContourLevels(listed, planned);
        for (int32_t i = 1; i <= g_pointCount; i += 3) order.push_back(g_points[i].z);
        for (double w : order) {
            ASSERT_EQ(TraceContourLevel(full, w), 0);
            for (ContourWorkspace* ws : {&fast, &listed}) {
                SCOPED_TRACE(ws == &fast ? "swept" : "listed");
                ASSERT_EQ(TraceContourLevel(*ws, w), 0);
                ASSERT_EQ(ws->traceCount, full.traceCount) << w;
                for (int32_t i = 1; i <= ws->traceCount; ++i) {
                    ASSERT_EQ(bits(ws->traceX[i]), bits(full.traceX[i])) << w << " " << i;
                    ASSERT_EQ(bits(ws->traceY[i]), bits(full.traceY[i])) << w << " " << i;
                    ASSERT_EQ(ws->tracePen[i], full.tracePen[i]) << w << " " << i;
                    ASSERT_EQ(ws->traceEndA[i], full.traceEndA[i]) << w << " " << i;
                    ASSERT_EQ(ws->traceEndB[i], full.traceEndB[i]) << w << " " << i;
                }
            }
        }
    }
}

namespace {
// The length of the level's line over the TIN, triangle by triangle: each triangle the
// level crosses strictly holds one segment between its two crossed sides. In long double w
// keeps a tolerance that a double level would lose.
double LevelLengthByTriangles(long double w, const std::set<std::array<int32_t, 3>>& leftOut = {}) {
    std::set<std::array<int32_t, 3>> seen = leftOut;
    double total = 0;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& r = g_tinEdges[e];
        for (int32_t apex : {r.apexSearch, r.apexBack}) {
            if (apex == kNoApex || apex == 0) continue;
            std::array<int32_t, 3> t = {std::abs(r.a), std::abs(r.b), std::abs(apex)};
            std::sort(t.begin(), t.end());
            if (!seen.insert(t).second) continue;
            std::vector<std::pair<double, double>> cut;
            for (int k = 0; k < 3; ++k) {
                const RandomPoint& p = g_points[t[k]];
                const RandomPoint& q = g_points[t[(k + 1) % 3]];
                if ((p.z - w) * (q.z - w) < 0) {
                    const long double s = (w - p.z) / (q.z - p.z);
                    cut.push_back({static_cast<double>(p.x + s * (q.x - p.x)), static_cast<double>(p.y + s * (q.y - p.y))});
                }
            }
            if (cut.size() == 2)
                total += std::hypot(cut[0].first - cut[1].first, cut[0].second - cut[1].second);
        }
    }
    return total;
}

void ExpectEachSegmentOnce(const Line& ring) {
    std::set<std::pair<std::pair<double, double>, std::pair<double, double>>> segments;
    for (size_t i = 0; i + 1 < ring.x.size(); ++i) {
        std::pair<double, double> a{ring.x[i], ring.y[i]};
        std::pair<double, double> b{ring.x[i + 1], ring.y[i + 1]};
        if (b < a) std::swap(a, b);
        EXPECT_TRUE(segments.insert({a, b}).second) << a.first << "," << a.second;
    }
}
}  // namespace

TEST_F(ContourFixture, EveryCrossedTriangleHoldsItsSegment) {
    // The survey fixture with its own TIN, whose edge order starts lines mid-way, and
    // surfaces on the grid builder's TIN.
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"plan_grid",
         [] {
             g_pointCapacity = 100;
             ASSERT_EQ(GrowPointBlock(100), 0);
             ASSERT_EQ(
                 ReadRndText(std::fopen(TestData("plan_grid.RND").c_str(), "rb")), 0);
             ASSERT_EQ(
                 ReadTriFile(std::fopen(TestData("plan_grid.TRI").c_str(), "rb")), 0);
             g_tinPresent = -1;
             g_pointZMin = 101.5;
             g_pointZMax = 110;
         }},
        {"waves",
         [this] {
             BuildGrid(20, 5.0, [](double x, double y) {
                 return 10 * std::sin(x / 7) + 8 * std::cos(y / 5) + 0.1 * x;
             });
         }},
        {"saddle",
         [this] {
             BuildGrid(16, 5.0, [](double x, double y) {
                 return (x - 40) * (x - 40) / 40 - (y - 40) * (y - 40) / 40;
             });
         }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        InitDataModel();
        t.make();
        g_contourMinZ = std::floor(g_pointZMin);
        g_contourMaxZ = g_pointZMax;
        g_contourInterval = 0.5;
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        std::map<double, double> drawn;
        for (const Line& l : ReadLines()) drawn[l.level] += Length(l);
        for (double w = g_contourMinZ; w <= g_pointZMax; w += 0.5) {
            if (w < g_pointZMin) continue;
            EXPECT_NEAR(drawn[w], LevelLengthByTriangles(w + g_contourLevelTolerance), 1e-6) << w;
        }
    }
}

TEST_F(ContourFixture, ZeroToleranceIsRefusedAndAnOffsetGivesOneClosedRingPerLevel) {
    // Every level passes through a ring of grid points. Traced exactly there the walk would
    // have to go round each point; it is refused, and a tolerance either way gives one ring
    // per level with every segment once.
    BuildGrid(10, 10.0, [](double x, double y) {
        return 10 - std::max(std::fabs(x - 50), std::fabs(y - 50)) / 10;
    });
    g_contourMinZ = 6;
    g_contourMaxZ = 9;
    g_contourInterval = 1;
    g_contourLevelTolerance = 0;
    ClearRecordedMessages();
    EXPECT_EQ(CalcContours(0), ContourCalcResult::kBadInterval);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages().back().text, kContourToleranceMessage);
    EXPECT_TRUE(ReadLines().empty());
    EXPECT_EQ(ReadContourEdit(contour_dlg::kTolerance, "0"), ContourEditRead::kRefused);
    EXPECT_EQ(g_contourLevelTolerance, 0);

    for (double tolerance : {0.00001, -0.00001}) {
        SCOPED_TRACE(tolerance);
        g_contourLevelTolerance = tolerance;
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        std::map<double, std::vector<Line>> byLevel;
        for (const Line& l : ReadLines()) byLevel[l.level].push_back(l);
        ASSERT_EQ(byLevel.size(), 4u);
        for (const auto& [level, lines] : byLevel) {
            SCOPED_TRACE(level);
            ASSERT_EQ(lines.size(), 1u);
            const Line& ring = lines[0];
            EXPECT_TRUE(ring.Closed());
            // The triangles the level crosses, each holding one segment, are the witness.
            EXPECT_NEAR(Length(ring), LevelLengthByTriangles(level + tolerance), 1e-6);
            ExpectEachSegmentOnce(ring);
        }
    }
}

// A tolerance is taken however small it is beside the levels: one a fraction of the
// doubles' spacing at the level, lost in the sum, traced the level through the points on it
// (as a tolerance of 0 would), and a level stepped a hair under the typed decimal (1000.3 +
// 3 x 0.1) was moved by a tolerance of an ulp onto the points it was to leave. Each level
// passes through a ring of grid points: the witness is one closed ring, every segment once,
// as long as the triangles make the level plus the tolerance in long double.
TEST_F(ContourFixture, ATinyToleranceStillMovesEachLevelOffThePointsOnIt) {
    struct Case {
        const char* name;
        double base, scale, minZ, maxZ, interval;
        std::vector<double> tolerances;
    };
    const std::vector<Case> cases = {
        {"whole metres", 0, 1, 6, 9, 1, {1e-16, -1e-16}},
        {"near 1e5", 1e5, 1, 100006, 100009, 1, {1e-12, 7e-12}},
        {"decimals stepped near 1e3", 1000, 0.1, 1000.3, 1000.9, 0.1, {1e-13, 1e-5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitDataModel();
        // Ring m (0 at the centre) at base + (10 - m) x scale, rounded once from the integer
        // tenths, as a typed height is.
        BuildGrid(20, 5.0, [&](double x, double y) {
            const double m = std::max(std::fabs(x - 50), std::fabs(y - 50)) / 5;
            return c.scale == 1 ? c.base + (10 - m) : (c.base * 10 + (10 - m)) / 10;
        });
        g_contourMinZ = c.minZ;
        g_contourMaxZ = c.maxZ;
        g_contourInterval = c.interval;
        for (double tolerance : c.tolerances) {
            SCOPED_TRACE(tolerance);
            g_contourLevelTolerance = tolerance;
            ClearRecordedMessages();
            ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
            const auto byLevel = ByLevel(ReadLines());
            EXPECT_EQ(byLevel.size(), static_cast<size_t>(std::round((c.maxZ - c.minZ) / c.interval)) + 1);
            for (const auto& [level, lines] : byLevel) {
                SCOPED_TRACE(level);
                ASSERT_EQ(lines.size(), 1u);
                const Line& ring = lines[0];
                EXPECT_TRUE(ring.Closed());
                // The height of the ring of grid points at this level, as typed.
                const double m = std::round(10 - (level - c.base) / c.scale);
                const double typed = c.scale == 1 ? c.base + (10 - m) : (c.base * 10 + (10 - m)) / 10;
                EXPECT_NEAR(Length(ring), LevelLengthByTriangles(static_cast<long double>(typed) + tolerance), 1e-6);
                ExpectEachSegmentOnce(ring);
            }
        }
    }
}

namespace {
// Turns about half the records whose line `onBorder` names to face their back triangle,
// where the triangle they now face keeps another record holding it on a search side (the
// TIN stays whole: every triangle on some record's search side). Returns how many turned.
int32_t TurnBorderRecordsAtRandom(std::mt19937_64& rng, const std::function<bool(const TinEdge&)>& onBorder) {
    auto key = [](int32_t a, int32_t b, int32_t c) {
        std::array<int32_t, 3> t = {std::abs(a), std::abs(b), std::abs(c)};
        std::sort(t.begin(), t.end());
        return t;
    };
    std::map<std::array<int32_t, 3>, int32_t> holders;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e)
        ++holders[key(g_tinEdges[e].a, g_tinEdges[e].b, g_tinEdges[e].apexSearch)];
    int32_t turned = 0;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        TinEdge& r = WriteTinEdges()[e];
        if (!onBorder(r) || r.apexBack == kNoApex || rng() % 2) continue;
        int32_t& left = holders[key(r.a, r.b, r.apexSearch)];
        if (left < 2) continue;
        --left;
        ++holders[key(r.a, r.b, r.apexBack)];
        std::swap(r.a, r.b);
        std::swap(r.apexBack, r.apexSearch);
        ++turned;
    }
    return turned;
}
}  // namespace

TEST_F(ContourFixture, ContourHolesByPolygonInterruptTheLineInEveryTriangleInside) {
    // A 等高線 hole over a square of grid points, the lines along its border facing in or
    // out at random (both are whole TINs): no contour runs through a triangle inside it, and
    // the contour outside is drawn.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto id = [](int32_t i, int32_t j) { return i * 11 + j + 1; };
    auto inside = [](double x, double y) { return x > 30.01 && x < 69.99 && y > 30.01 && y < 69.99; };
    for (int32_t k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        InitDataModel();
        const double a = u(rng), b = u(rng);
        BuildGrid(10, 10.0, [&](double x, double y) { return a * x + b * y + 200.0; });
        const int32_t turned = TurnBorderRecordsAtRandom(rng, [&](const TinEdge& r) {
            const RandomPoint &pa = g_points[r.a], &pb = g_points[r.b];
            const double mx = 0.5 * (pa.x + pb.x), my = 0.5 * (pa.y + pb.y);
            return mx >= 29.99 && mx <= 70.01 && my >= 29.99 && my <= 70.01 && !inside(mx, my);
        });
        g_pickList2.Reset();
        for (int32_t j = 3; j < 7; ++j) g_pickList2.Append(id(3, j));
        for (int32_t i = 3; i < 7; ++i) g_pickList2.Append(id(i, 7));
        for (int32_t j = 7; j > 3; --j) g_pickList2.Append(id(7, j));
        for (int32_t i = 7; i > 3; --i) g_pickList2.Append(id(i, 3));
        g_pickList2.Close();
        MarkEdgePointsInPolygon(g_pickList2.Count(), 0);
        g_contourMinZ = 100;
        g_contourMaxZ = 300;
        g_contourInterval = 0.7;
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        int32_t in = 0, out = 0;
        for (const Line& l : ReadLines())
            for (size_t i = 0; i + 1 < l.x.size(); ++i) {
                const double mx = 0.5 * (l.x[i] + l.x[i + 1]), my = 0.5 * (l.y[i] + l.y[i + 1]);
                (inside(mx, my) ? in : out) += 1;
            }
        EXPECT_EQ(in, 0) << turned << " border lines facing out";
        EXPECT_GT(out, 0);
    }
}

TEST_F(ContourFixture, ContoursRunInExactlyTheTrianglesThatAreNoHoles) {
    // Holes of both polygon kinds over random rectangles of grid points, the records on their
    // border facing in or out at random, inverted or not: each level's drawn length is the
    // length of its segments in the triangles outside the hole set, triangle by triangle.
    std::mt19937_64 rng(57032);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int32_t count = testsupport::RandomCaseCount(10);
    constexpr int32_t kN = 10;
    int32_t turned = 0;
    double total = 0;
    for (int32_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        InitDataModel();
        const double a = u(rng), b = u(rng);
        BuildGrid(kN, 10.0, [&](double x, double y) { return a * x + b * y + 200.0 + 3 * std::sin(x / 9); });
        const int32_t i0 = 1 + rng() % 4, j0 = 1 + rng() % 4;
        const int32_t i1 = i0 + 1 + rng() % (kN - 1 - i0), j1 = j0 + 1 + rng() % (kN - 1 - j0);
        const double x0 = 10.0 * i0, x1 = 10.0 * i1, y0 = 10.0 * j0, y1 = 10.0 * j1;
        auto onOrIn = [&](double x, double y) { return x >= x0 - 0.01 && x <= x1 + 0.01 && y >= y0 - 0.01 && y <= y1 + 0.01; };
        turned += TurnBorderRecordsAtRandom(rng, [&](const TinEdge& r) {
            const RandomPoint &pa = g_points[r.a], &pb = g_points[r.b];
            return onOrIn(0.5 * (pa.x + pb.x), 0.5 * (pa.y + pb.y)) &&
                   ((pa.x == pb.x && (pa.x == x0 || pa.x == x1)) || (pa.y == pb.y && (pa.y == y0 || pa.y == y1)));
        });
        ApplyHolePolygon(k % 2 ? kHoleAreaVolume : kHoleContour, PickRingRoundBlock(kN, i0, j0, i1, j1));
        const bool inverted = rng() % 3 == 0;
        if (inverted) InvertHoleMarks();
        // The witness: the triangles by where they lie.
        std::set<std::array<int32_t, 3>> holes;
        for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
            const TinEdge& r = g_tinEdges[e];
            for (int32_t apex : {r.apexSearch, r.apexBack}) {
                if (apex == kNoApex) continue;
                std::array<int32_t, 3> t = {std::abs(r.a), std::abs(r.b), std::abs(apex)};
                std::sort(t.begin(), t.end());
                const double cx = (g_points[t[0]].x + g_points[t[1]].x + g_points[t[2]].x) / 3;
                const double cy = (g_points[t[0]].y + g_points[t[1]].y + g_points[t[2]].y) / 3;
                if (onOrIn(cx, cy) != inverted) holes.insert(t);
            }
        }
        g_contourMinZ = 100;
        g_contourMaxZ = 300;
        g_contourInterval = 0.7;
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        std::map<double, double> drawn;
        for (const Line& l : ReadLines()) drawn[l.level] += Length(l);
        for (int32_t step = 0; 100 + 0.7 * step <= 300; ++step) {
            const double w = 100 + 0.7 * step;
            const double want = LevelLengthByTriangles(w + g_contourLevelTolerance, holes);
            double got = 0;
            for (const auto& [level, length] : drawn)
                if (std::fabs(level - w) < 1e-9) got += length;
            EXPECT_NEAR(got, want, 1e-6) << w << (inverted ? " inverted" : "");
            total += want;
        }
    }
    EXPECT_GT(total, 0);
    EXPECT_GT(turned, 0);
    std::printf("%d random holes ran\n", count);
}

namespace {
using testsupport::CommandOutput;

// The vertices of the lines gdal_contour wrote as CSV with WKT geometry, by level.
std::map<double, std::vector<std::pair<double, double>>> ReadGdalCsv(const std::string& path) {
    std::map<double, std::vector<std::pair<double, double>>> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    for (size_t at = text.find("LINESTRING ("); at != std::string::npos; at = text.find("LINESTRING (", at)) {
        at += 12;
        const size_t end = text.find(')', at);
        std::vector<std::pair<double, double>> pts;
        std::istringstream in(text.substr(at, end - at));
        std::string pair;
        while (std::getline(in, pair, ',')) {
            std::istringstream xy(pair);
            double x, y;
            xy >> x >> y;
            pts.push_back({x, y});
        }
        // ,"id",level
        const size_t comma = text.find(',', text.find(',', end) + 1);
        const double level = std::strtod(text.c_str() + comma + 1, nullptr);
        auto& v = out[level];
        v.insert(v.end(), pts.begin(), pts.end());
        at = end;
    }
    return out;
}
}  // namespace

// Random grids against gdal_contour, which works the grid cell by cell: on every grid line
// between two points both lines cross at the same place, and wherever the crossing is not
// within 1e-4 m of an end the two programs find the same grid lines crossed. (A point on
// the level counts as above it here; gdal_contour moves such a value a little and puts its
// crossing a hair off: those grid lines are judged by the interpolation worked out here
// alone.) Heights near +-10000, intervals down to a millimetre, lowest levels off the
// interval, points on a level, a hair beside it and twins in height, far coordinates.
TEST_F(ContourFixture, GridLinesCrossedAsGdalContourFindsThem) {
    // Some 0.6 s a case, mostly gdal_contour starting up.
    if (!std::getenv("NOSTREL_SLOW_ORACLES")) GTEST_SKIP() << "set NOSTREL_SLOW_ORACLES to run";
    if (!CommandOutput("command -v gdal_contour"))
        GTEST_SKIP() << "gdal_contour (gdal-bin) is not installed";
    const int32_t count = testsupport::RandomCaseCount(6);
    std::mt19937_64 rng(771);
    const double intervals[] = {0.001, 0.25, 1, 2.5};
    const double bases[] = {-9999.5, 9987.25, 0.4, -37.125};
    const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    for (int32_t c = 0; c < count; ++c) {
        InitDataModel();
        const double interval = intervals[c % 4];
        const double base = bases[(c / 2) % 4];
        const double step = c % 3 == 0 ? 2.5 : 1.0;
        const double origin = c % 2 == 1 ? 1e6 + 0.375 : 0;
        const int32_t n = 10 + static_cast<int32_t>(rng() % 6);
        g_contourMinZ = base - 7.3 * interval;  // no multiple of the interval
        g_contourMaxZ = base + 40 * interval;
        g_contourInterval = interval;
        g_indexContourInterval = 5 * interval;
        g_contourLevelTolerance = c % 5 == 4 ? -0.00001 : 0.00001;
        auto level = [&](int64_t k) { return g_contourMinZ + static_cast<double>(k) * interval; };
        std::uniform_real_distribution<double> phase(0, 6.28);
        const double p1 = phase(rng), p2 = phase(rng);
        std::vector<double> z(static_cast<size_t>((n + 1) * (n + 1)));
        for (int32_t i = 0; i <= n; ++i)
            for (int32_t j = 0; j <= n; ++j) {
                double v = base + 10 * interval * (1 + std::sin(i / 2.3 + p1) + std::cos(j / 3.1 + p2));
                const uint64_t pick = rng() % 8;
                const int64_t k = std::llround((v - g_contourMinZ) / interval);
                if (pick == 0) v = level(k);  // on a level
                if (pick == 1) v = level(k) + g_contourLevelTolerance;  // on the traced level
                if (pick == 2) v = level(k) + g_contourLevelTolerance + (rng() % 2 ? 1 : -1) * hairs[rng() % 6];
                if (pick == 3 && j > 0) v = z[static_cast<size_t>(i * (n + 1) + j - 1)];  // a twin
                z[static_cast<size_t>(i * (n + 1) + j)] = v;
            }
        BuildGrid(n, step, [&](double x, double y) {
            return z[static_cast<size_t>(std::lround(x / step) * (n + 1) + std::lround(y / step))];
        });
        for (int32_t k = 1; k <= g_pointCount; ++k) WritePoints()[k].x += origin, WritePoints()[k].y += origin;
        SCOPED_TRACE(testing::Message() << "case " << c << ": interval " << interval << ", base " << base << ", n "
                                        << n << ", origin " << origin);
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        std::map<double, std::vector<Line>> ours = ByLevel(ReadLines());

        // The grid for gdal_contour, north row first, and the levels as traced.
        const std::filesystem::path grid = m_dir / "grid.asc", csv = m_dir / "lines.csv";
        {
            std::FILE* f = std::fopen(grid.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fprintf(f, "ncols %d\nnrows %d\nxllcenter %.17g\nyllcenter %.17g\ncellsize %.17g\nNODATA_value -999999\n",
                         n + 1, n + 1, origin, origin, step);
            for (int32_t j = n; j >= 0; --j) {
                for (int32_t i = 0; i <= n; ++i) std::fprintf(f, "%.17g ", z[static_cast<size_t>(i * (n + 1) + j)]);
                std::fprintf(f, "\n");
            }
            std::fclose(f);
        }
        // Every level up to the highest typed, as the calculation steps them.
        std::vector<double> levels;
        std::string fl;
        for (int64_t k = 0; level(k) <= g_contourMaxZ; ++k) {
            levels.push_back(level(k));
            char text[40];
            std::snprintf(text, sizeof text, " %.17g", level(k) + g_contourLevelTolerance);
            fl += text;
        }
        ASSERT_TRUE(CommandOutput("gdal_contour --config AAIGRID_DATATYPE Float64 -q -a elev -fl" + fl + " -f CSV -lco GEOMETRY=AS_WKT " + grid.string() +
                                  " " + csv.string() + " 2>&1"));
        const auto gdal = ReadGdalCsv(csv.string());
        std::filesystem::remove(csv);

        int32_t compared = 0;
        for (const double nominal : levels) {
            const double w = nominal + g_contourLevelTolerance;
            const std::vector<Line>& lines = ours[nominal];
            // A level outside the points' heights has no line, though the tolerance may
            // take the traced level past a point.
            if (nominal < g_pointZMin || nominal > g_pointZMax) {
                EXPECT_TRUE(lines.empty());
                continue;
            }
            SCOPED_TRACE(testing::Message() << "level " << std::setprecision(17) << nominal);
            const std::vector<std::pair<double, double>>* theirs = nullptr;
            for (const auto& [gl, pts] : gdal)
                if (std::fabs(gl - w) <= 1e-9 * std::max(1.0, std::fabs(w))) theirs = &pts;
            auto nearest = [](const std::vector<std::pair<double, double>>& pts, double x, double y) {
                double best = INFINITY;
                for (const auto& [px, py] : pts) best = std::min(best, std::hypot(px - x, py - y));
                return best;
            };
            std::vector<std::pair<double, double>> mine;
            for (const Line& l : lines)
                for (size_t i = 0; i < l.x.size(); ++i) mine.push_back({l.x[i], l.y[i]});
            // Every grid line crossed, by the rule z < w below: both programs' vertex there.
            int32_t crossed = 0;
            std::set<std::pair<int64_t, int64_t>> clean;  // crossed far from its ends
            for (int32_t i = 0; i <= n; ++i)
                for (int32_t j = 0; j <= n; ++j)
                    for (auto [di, dj] : {std::pair{1, 0}, std::pair{0, 1}}) {
                        if (i + di > n || j + dj > n) continue;
                        const double za = z[static_cast<size_t>(i * (n + 1) + j)];
                        const double zb = z[static_cast<size_t>((i + di) * (n + 1) + j + dj)];
                        if ((za < w) == (zb < w)) continue;
                        ++crossed;
                        const double t = (w - za) / (zb - za);
                        const double x = origin + (i + t * di) * step, y = origin + (j + t * dj) * step;
                        // A line through a point on the traced level or a hair beside it may
                        // shrink to the point itself, and a line of no length is not written.
                        const double resolution = 1e-9 * step + 4e-16 * std::fabs(origin);
                        if (std::min(t, 1 - t) * step > resolution) {
                            EXPECT_LT(nearest(mine, x, y), resolution)
                                << "no vertex of ours on the grid line from " << i << "," << j << std::setprecision(17)
                                << " (" << za << " to " << zb << ")";
                        }
                        if (std::fabs(za - w) <= 1e-4 || std::fabs(zb - w) <= 1e-4) continue;
                        ++compared;
                        clean.insert({2 * i + di, 2 * j + dj});
                        ASSERT_TRUE(theirs) << "gdal_contour drew nothing";
                        // gdal_contour puts its crossings some 1e-6 m of height off.
                        EXPECT_LT(nearest(*theirs, x, y), step * (1e-6 + 4e-6 / std::fabs(zb - za)))
                            << "gdal_contour has no vertex on the grid line from " << i << "," << j;
                    }
            // And gdal_contour crosses no grid line far from its ends that is not crossed here.
            if (theirs)
                for (const auto& [gx, gy] : *theirs) {
                    const double u = (gx - origin) / step, v = (gy - origin) / step;
                    const double ru = std::round(u), rv = std::round(v);
                    const bool onColumn = std::fabs(u - ru) < 1e-6, onRow = std::fabs(v - rv) < 1e-6;
                    if (onColumn == onRow || u < 0 || v < 0 || u > n || v > n) continue;  // a corner or off the grid
                    const int32_t i = static_cast<int32_t>(onColumn ? ru : std::floor(u));
                    const int32_t j = static_cast<int32_t>(onRow ? rv : std::floor(v));
                    const int32_t di = onColumn ? 0 : 1, dj = onColumn ? 1 : 0;
                    if (i + di > n || j + dj > n) continue;
                    const double za = z[static_cast<size_t>(i * (n + 1) + j)];
                    const double zb = z[static_cast<size_t>((i + di) * (n + 1) + j + dj)];
                    if (std::fabs(za - w) <= 1e-4 || std::fabs(zb - w) <= 1e-4) continue;
                    EXPECT_TRUE(clean.count({2 * i + di, 2 * j + dj}))
                        << "gdal_contour crosses the grid line from " << i << "," << j << " (" << za << " to " << zb
                        << "), not crossed here";
                }
            if (crossed == 0) {
                EXPECT_TRUE(lines.empty());
            }
            if (HasFailure()) break;
        }
        EXPECT_GT(compared, 0);
        if (HasFatalFailure() || HasFailure()) break;
    }
}
