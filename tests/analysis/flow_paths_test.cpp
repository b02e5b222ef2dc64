#include "analysis/flow_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "../support/dms_texts.h"
#include "../support/hair_offsets.h"
#include "../support/jacksboro_grid.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "model/tin_query.h"
#include "platform/text_io.h"
#include "terrain_grid_tin.h"

namespace {
FlowPath TraceFrom(double x, double y, double z) {
    std::vector<FlowPath> paths = TraceFlowPaths({FlowPoint{x, y, z}});
    EXPECT_EQ(paths.size(), 1u);
    return paths.front();
}

TEST(FlowPaths, APlaneRisingNorthDrainsDueSouthToTheBorder) {
    auto plane = [](double x, double) { return 0.1 * x; };
    BuildLatticeTin(20, 20, 1000.0, 2000.0, 10.0, plane);
    const FlowPath p = TraceFrom(1150.0, 2093.3, plane(1150.0, 0));
    EXPECT_EQ(p.end, FlowEnd::kBorder);
    ASSERT_GE(p.vertices.size(), 2u);
    for (size_t k = 1; k < p.vertices.size(); ++k) {
        EXPECT_NEAR(p.vertices[k].y, 2093.3, 1e-6) << k;
        EXPECT_LT(p.vertices[k].x, p.vertices[k - 1].x + 1e-9) << k;
        EXPECT_NEAR(p.vertices[k].z, plane(p.vertices[k].x, 0), 1e-6) << k;
    }
    EXPECT_NEAR(p.vertices.back().x, 1000.0, 1e-6);
}

TEST(FlowPaths, AValleyIsFollowedDownToItsLowestVertex) {
    // Two flanks meeting in column 10 (east 2100), the valley falling to the south.
    auto valley = [](double x, double y) { return 0.2 * std::fabs(y - 2100.0) + 0.05 * (x - 1000.0); };
    BuildLatticeTin(20, 20, 1000.0, 2000.0, 10.0, valley);
    const FlowPath p = TraceFrom(1150.0, 2133.3, valley(1150.0, 2133.3));
    EXPECT_EQ(p.end, FlowEnd::kBorder);  // the lowest vertex lies on the southern border
    ASSERT_GE(p.vertices.size(), 3u);
    size_t reached = 0;
    while (reached < p.vertices.size() && std::fabs(p.vertices[reached].y - 2100.0) > 1e-9) ++reached;
    ASSERT_LT(reached, p.vertices.size());
    EXPECT_GT(p.vertices[reached].x, 1100.0);  // it crossed the flank before turning south
    for (size_t k = reached; k < p.vertices.size(); ++k) EXPECT_NEAR(p.vertices[k].y, 2100.0, 1e-6) << k;
    for (size_t k = 1; k < p.vertices.size(); ++k) EXPECT_LE(p.vertices[k].z, p.vertices[k - 1].z + 1e-9) << k;
    EXPECT_NEAR(p.vertices.back().x, 1000.0, 1e-9);
}

TEST(FlowPaths, APitEndsThePath) {
    auto cone = [](double x, double y) { return std::hypot(x - 1100.0, y - 2100.0); };
    BuildLatticeTin(21, 21, 1000.0, 2000.0, 10.0, cone);
    const FlowPath p = TraceFrom(1163.0, 2131.0, cone(1163.0, 2131.0));
    EXPECT_EQ(p.end, FlowEnd::kPit);
    EXPECT_NEAR(p.vertices.back().x, 1100.0, 1e-9);
    EXPECT_NEAR(p.vertices.back().y, 2100.0, 1e-9);
}

// A path that runs exactly into a vertex of the border, down a tilted plane (a corner with
// no lower neighbour, a side's vertex with level neighbours along the border) or down a
// valley whose lowest vertex lies on the border: the water leaves the TIN there, no pit.
TEST(FlowPaths, APathIntoABorderVertexEndsAtTheBorder) {
    using Ground = double (*)(double, double);
    struct Case {
        Ground ground;
        double sx, sy;      // start
        double endX, endY;  // the border vertex reached
    } cases[] = {
        {[](double x, double y) { return 0.1 * (x - 1000) + 0.1 * (y - 2000); }, 1055, 2055, 1000, 2000},
        {[](double x, double) { return 0.1 * (x - 1000); }, 1150, 2100, 1000, 2100},
        {[](double x, double) { return 0.1 * (x - 1000); }, 1150, 2100 + 1e-9, 1000, 2100},
        {[](double, double y) { return 0.1 * (2190 - y); }, 1100, 2150, 1100, 2190},
        {[](double x, double y) { return 0.1 * (1190 - x) + 0.1 * (2190 - y); }, 1135, 2135, 1190, 2190},
        // Valleys down a column to the south side and along a row to the east side.
        {[](double x, double y) { return 0.2 * std::fabs(y - 2100) + 0.05 * (x - 1000); }, 1150, 2133.3, 1000, 2100},
        {[](double x, double y) { return 0.2 * std::fabs(x - 1100) + 0.05 * (2190 - y); }, 1133.3, 2050, 1100, 2190},
        {[](double x, double y) { return 0.2 * std::fabs(x - 1100) + 0.05 * (2190 - y); }, 1100 - 1e-9, 2050, 1100, 2190},
    };
    for (const Case& c : cases) {
        BuildLatticeTin(20, 20, 1000.0, 2000.0, 10.0, c.ground);
        const FlowPath p = TraceFrom(c.sx, c.sy, c.ground(c.sx, c.sy));
        const std::string what = "from (" + std::to_string(c.sx) + ", " + std::to_string(c.sy) + ")";
        EXPECT_EQ(p.end, FlowEnd::kBorder) << what << " end " << int(p.end);
        ASSERT_FALSE(p.vertices.empty()) << what;
        EXPECT_NEAR(p.vertices.back().x, c.endX, 1e-6) << what;
        EXPECT_NEAR(p.vertices.back().y, c.endY, 1e-6) << what;
    }
}

// Each start point marks the vertices it passes with its own number; after 256 starts a
// one-byte number would come round to an earlier start's and cut the path short there.
TEST(FlowPaths, ManyStartsFromOnePlaceAllRunTheSameWay) {
    auto valley = [](double x, double y) { return 0.2 * std::fabs(y - 2100.0) + 0.05 * (x - 1000.0); };
    BuildLatticeTin(20, 20, 1000.0, 2000.0, 10.0, valley);
    const FlowPoint start{1150.0, 2133.3, valley(1150.0, 2133.3)};
    const std::vector<FlowPath> paths = TraceFlowPaths(std::vector<FlowPoint>(600, start));
    ASSERT_EQ(paths.size(), 600u);
    ASSERT_GE(paths[0].vertices.size(), 3u);
    for (size_t k = 1; k < paths.size(); ++k) {
        EXPECT_EQ(paths[k].end, paths[0].end) << k;
        EXPECT_EQ(paths[k].vertices.size(), paths[0].vertices.size()) << k;
    }
}

TEST(FlowPaths, FlatTrianglesCostAHundredSteps) {
    // A slope in the north, then 1.9 km of level ground: about 297 flat triangles use up
    // the budget long before the southern border.
    auto ground = [](double x, double) { return std::max(0.0, 0.1 * (x - 2900.0)); };
    BuildLatticeTin(200, 5, 1000.0, 2000.0, 10.0, ground);
    const FlowPath p = TraceFrom(2950.0, 2023.3, ground(2950.0, 0));
    EXPECT_EQ(p.end, FlowEnd::kStepBudget);
    EXPECT_GT(p.steps, kFlowStepBudget);
    EXPECT_GT(p.vertices.back().x, 1300.0);
    EXPECT_LT(p.vertices.back().x, 1550.0);
    // A start in a flat triangle gives no path.
    EXPECT_TRUE(TraceFrom(1500.0, 2023.3, 0.0).vertices.empty());
    // Outside the TIN neither.
    EXPECT_EQ(TraceFrom(500.0, 2023.3, 0.0).end, FlowEnd::kNoStart);
}

// Tilted planes whose fall runs along the lattice's rows, columns and diagonals or between
// them, starts on vertices, on sides, a hair beside them and at the border, near the
// origin and near 1e6: the path is the straight ray down the fall line from the start to
// where it leaves the square, and never climbs.
// Planes on a lattice whose spacing `stepOf` draws, near 0 and near 1e6: every path is the
// fall line to the border, in closed form.
constexpr int kFallNodes = 7;

// The lattice's south-west corner for even and for odd cases.
struct FallOrigins {
    double evenX = 0, evenY = 0, oddX = 999960.0, oddY = 1000030.0;
};

// The path from (u, v) on the plane of the given uphill angle and slope over a lattice of
// spacing step, its corner at `origins` by the case's parity, is the fall line to the
// border.
void ExpectFallLineToTheBorder(int32_t c, double kStep, double angle, double slope, double u, double v,
                               const FallOrigins& origins = {});

void ExpectFallLinesToTheBorder(int32_t cases, uint64_t seed, const std::function<double(std::mt19937_64&)>& stepOf,
                                const FallOrigins& origins = {}) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    constexpr int kNodes = kFallNodes;
    for (int32_t c = 0; c < cases; ++c) {
        const double kStep = stepOf(rng), kSide = (kNodes - 1) * kStep;
        const double angle = pick(3) ? pick(8) * M_PI / 4 + testsupport::DrawHairOffset(rng) : unit(rng) * 2 * M_PI;
        const double slope = pick(2) ? 0.5 : 20;
        // The start: a vertex, a point on a side or a diagonal, or inside, with a hair.
        const int i = 1 + pick(kNodes - 2), j = 1 + pick(kNodes - 2);
        double u = i * kStep, v = j * kStep;
        switch (pick(4)) {
            case 0: break;
            case 1: u += unit(rng) * kStep; break;
            case 2: {
                const double f = unit(rng) * kStep;
                u += f, v += pick(2) ? f : -f;
                break;
            }
            default: u = unit(rng) * kSide, v = unit(rng) * kSide;
        }
        u += testsupport::DrawHairOffset(rng), v += testsupport::DrawHairOffset(rng);
        u = std::clamp(u, 0.001, kSide - 0.001), v = std::clamp(v, 0.001, kSide - 0.001);
        ExpectFallLineToTheBorder(c, kStep, angle, slope, u, v, origins);
    }
}

void ExpectFallLineToTheBorder(int32_t c, double kStep, double angle, double slope, double u, double v,
                               const FallOrigins& origins) {
    {
        constexpr int kNodes = kFallNodes;
        const double kSide = (kNodes - 1) * kStep;
        const double x0 = c % 2 ? origins.oddX : origins.evenX, y0 = c % 2 ? origins.oddY : origins.evenY;
        const double gx = slope * std::cos(angle), gy = slope * std::sin(angle);  // uphill
        auto plane = [&](double x, double y) { return 100 + gx * (x - x0) + gy * (y - y0); };
        BuildLatticeTin(kNodes, kNodes, x0, y0, kStep, plane);
        const double sx = x0 + u, sy = y0 + v;
        const FlowPath p = TraceFrom(sx, sy, plane(sx, sy));
        const std::string what = "case " + std::to_string(c) + " angle " + std::to_string(angle) + " start (" +
                                 std::to_string(u) + ", " + std::to_string(v) + ") step " + std::to_string(kStep);
        // Where the fall line leaves the square, in closed form.
        const double dx = -gx / slope, dy = -gy / slope;
        double reach = 1e300;
        if (dx > 1e-12) reach = std::min(reach, (kSide - u) / dx);
        if (dx < -1e-12) reach = std::min(reach, -u / dx);
        if (dy > 1e-12) reach = std::min(reach, (kSide - v) / dy);
        if (dy < -1e-12) reach = std::min(reach, -v / dy);
        ASSERT_GE(p.vertices.size(), 2u) << what;
        // Leaving a vertex, the walk starts 1/64 of the way to the next two: the path may
        // run beside the fall line by that much.
        const double nudge = (kStep + kStep * std::sqrt(2.0)) / 64;
        double along = 0;
        for (size_t k = 1; k < p.vertices.size(); ++k) {
            const FlowPoint& q = p.vertices[k];
            const double ru = q.x - sx, rv = q.y - sy;
            EXPECT_NEAR(ru * dy - rv * dx, 0, nudge) << what << " vertex " << k << " off the fall line";
            EXPECT_NEAR(q.z, plane(q.x, q.y), 1e-6 * slope) << what << " vertex " << k;
            EXPECT_LE(q.z, p.vertices[k - 1].z + 1e-9) << what << " vertex " << k << " climbs";
            along = ru * dx + rv * dy;
        }
        // It ends on the border: leaving a side, or at a border vertex with no way on.
        const FlowPoint& last = p.vertices.back();
        const double lu = last.x - x0, lv = last.y - y0;
        EXPECT_NEAR(std::min({lu, kSide - lu, lv, kSide - lv}), 0, 1e-6) << what << " ends inside";
        EXPECT_EQ(p.end, FlowEnd::kBorder) << what << " end " << int(p.end);
        EXPECT_NEAR(along, reach, 2 * nudge) << what << " ends early or late";
    }
}

TEST(FlowPaths, OnAPlaneThePathIsTheFallLineToTheBorder) {
    ExpectFallLinesToTheBorder(testsupport::RandomCaseCount(60), 0xf10e, [](std::mt19937_64&) { return 10.0; });
}

// Triangles millimetres to centimetres across are as steep as large ones: a path starts
// and runs on in them.
TEST(FlowPaths, OnAPlaneOfMillimetreTrianglesThePathIsTheFallLineToTheBorder) {
    ExpectFallLinesToTheBorder(testsupport::RandomCaseCount(60), 0xf10f, [](std::mt19937_64& rng) {
        return std::pow(10.0, -3 + 2 * std::uniform_real_distribution<double>(0, 1)(rng));
    });
}

// The same beyond 2^20 m, where a double's last digit is 2.3e-10 m: a point where the walk
// crossed a side lies up to that far outside the next triangle, and a fixed tolerance of
// 1e-10 m ended the path there, mid-slope (one case in ten of millimetre triangles).
TEST(FlowPaths, BeyondTwoToTheTwentiethMetresThePathIsTheFallLineToTheBorder) {
    const FallOrigins origins{1234567.0, 1765432.0, 1999960.5, 1100030.25};
    ExpectFallLinesToTheBorder(testsupport::RandomCaseCount(60), 0xf110, [](std::mt19937_64& rng) {
        return std::pow(10.0, -3 + 4 * std::uniform_real_distribution<double>(0, 1)(rng));
    }, origins);
}

// Falls along a lattice diagonal from a vertex a picometre off, near 0 and near 1e6: the
// path runs through vertices, its points on a side within rounding while the fall all but
// parallels it. Leaving such a point the walk stepped back along the fall to meet the side's
// line, -s/h: a rounding in s over a near-zero h put it 12 um back, outside the next triangle,
// and the path ended there. Found by the plane tests at 20000 cases.
TEST(FlowPaths, AFallThatAllButParallelsASideRunsOnToTheBorder) {
    struct Case {
        int32_t c;  // odd: near 1e6
        double step, angle, u, v;
    };
    const Case cases[] = {
        {0, 0.025460312835300369, 2.3561944901923457, 0.025460312836300368, 0.076380938504901102},
        {1, 0.38209722499874615, 0.78539816339744928, 1.5283888999939845, 1.1462916749952383},
    };
    for (const Case& k : cases) ExpectFallLineToTheBorder(k.c, k.step, k.angle, 0.5, k.u, k.v);
}

// A start a nanometre before a vertex, the fall a milliradian off the lattice column through
// it: the walk reaches the vertex on two sides at once and must go on down the fall line
// from there, not along the all but level row to the neighbouring vertex.
TEST(FlowPaths, AWalkReachingAVertexGoesOnDownTheFallLine) {
    struct Start {
        int32_t c;
        double step, angle, slope, u, v;
    } const starts[] = {
        {607, 0.0013661135654535008, 3 * M_PI / 2 + 0.001, 0.5, 0.0040983407500, 0.0054644533},
        {1, 0.0013661135654535008, 3 * M_PI / 2 + 0.001, 0.5, 0.0040983407500, 0.0054644533},
        {0, 10, 3 * M_PI / 2 + 0.001, 0.5, 30.00000004, 39.999999},
        {0, 10, M_PI / 2 - 0.001, 20, 30.00000004, 20.000001},
        {1, 10, M_PI + 0.001, 0.5, 30.000001, 30.00000004},
    };
    for (const Start& k : starts) ExpectFallLineToTheBorder(k.c, k.step, k.angle, k.slope, k.u, k.v);
}

// Bumpy ground with pits, ridges and valleys on a kNodes square lattice of kStep spacing,
// near 0 for even cases and near 1e6 for odd ones; gives its south-west corner.
std::pair<double, double> BuildBumpyLattice(std::mt19937_64& rng, int32_t c, int kNodes, double kStep) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double x0 = c % 2 ? 999900.0 : 0, y0 = c % 2 ? 1000100.0 : 0;
    const double a = 5 + 30 * unit(rng), b = 5 + 30 * unit(rng), h = 1 + 20 * unit(rng), tilt = unit(rng) - 0.5;
    BuildLatticeTin(kNodes, kNodes, x0, y0, kStep, [&](double x, double y) {
        return 100 + h * std::sin((x - x0) / a) * std::cos((y - y0) / b) + tilt * (x - x0);
    });
    return {x0, y0};
}

// A start inside the lattice: on a vertex, on a side or inside a cell by k % 3, each a hair
// beside; offsets from the lattice's corner.
std::pair<double, double> DrawLatticeStart(std::mt19937_64& rng, int k, int kNodes, double kStep) {
    std::uniform_real_distribution<double> unit(0, 1);
    double u = (1 + std::uniform_int_distribution<int>(0, kNodes - 3)(rng)) * kStep;
    double v = (1 + std::uniform_int_distribution<int>(0, kNodes - 3)(rng)) * kStep;
    if (k % 3 == 1) u += unit(rng) * kStep;
    if (k % 3 == 2) u += unit(rng) * kStep, v += unit(rng) * kStep;
    u += testsupport::DrawHairOffset(rng), v += testsupport::DrawHairOffset(rng);
    return {u, v};
}

// Bumpy ground with pits, ridges and valleys, starts on vertices, on sides and a hair
// beside them: every path ends, and no drawn point lies above the one before it.
TEST(FlowPaths, OnBumpyGroundNoPathClimbs) {
    const int32_t cases = testsupport::RandomCaseCount(40);
    std::mt19937_64 rng(0xb0b5);
    constexpr int kNodes = 15;
    constexpr double kStep = 10;
    for (int32_t c = 0; c < cases; ++c) {
        const auto [x0, y0] = BuildBumpyLattice(rng, c, kNodes, kStep);
        std::vector<FlowPoint> starts;
        for (int k = 0; k < 20; ++k) {
            const auto [u, v] = DrawLatticeStart(rng, k, kNodes, kStep);
            FlowPoint start{x0 + u, y0 + v, 0};
            ASSERT_NE(LocateTinTriangle(start.x, start.y, &start.z), 0);  // the TIN's height there
            starts.push_back(start);
        }
        const std::vector<FlowPath> paths = TraceFlowPaths(starts);
        for (size_t k = 0; k < paths.size(); ++k) {
            const FlowPath& p = paths[k];
            for (size_t m = 1; m < p.vertices.size(); ++m)
                ASSERT_LE(p.vertices[m].z, p.vertices[m - 1].z + 1e-9)
                    << "case " << c << " start " << k << " point " << m << " of " << p.vertices.size() << " ("
                    << p.vertices[m].x - x0 << ", " << p.vertices[m].y - y0 << ") end " << int(p.end);
        }
    }
}

// Level ground ending at a brink along a lattice row or column, falling beyond it towards
// any side, near 0 and 1e6: a start on the brink, on a vertex or a side, or a hair down
// the fall, runs the fall line square to the brink to the border, whatever order the
// triangles holding the start come in. Witness: the fall line and its reach in closed form.
TEST(FlowPaths, AStartOnTheBrinkOfLevelGroundRunsDownTheFall) {
    const int32_t cases = testsupport::RandomCaseCount(24);
    std::mt19937_64 rng(0xb71c);
    std::uniform_real_distribution<double> unit(0, 1);
    constexpr int kNodes = 9;
    constexpr double kStep = 10, kSide = (kNodes - 1) * kStep;
    for (int32_t c = 0; c < cases; ++c) {
        const double x0 = c % 2 ? 999960.0 : 0, y0 = c % 2 ? 1000030.0 : 0;
        // The fall: +1 or -1 along north (x) or east (y), cycling through all four.
        const bool alongX = (c / 2) % 2 == 0;
        const double sense = (c / 4) % 2 == 0 ? 1 : -1;
        const int brink = 2 + static_cast<int>(unit(rng) * (kNodes - 4));
        const double slope = 0.05 + 2 * unit(rng);
        // Offsets from the lattice's corner: across (the fall's axis) and along the brink.
        auto ground = [&](double across) { return 100 - slope * std::max(0.0, sense * (across - brink * kStep)); };
        BuildLatticeTin(kNodes, kNodes, x0, y0, kStep, [&](double x, double y) {
            return ground(alongX ? x - x0 : y - y0);
        });
        double along = (1 + static_cast<int>(unit(rng) * (kNodes - 2))) * kStep;
        if (c % 3 != 0) along += unit(rng) * kStep * (c % 3 == 1 ? 1 : 0.999);
        along = std::min(along, kSide - kStep);
        // Exactly on the brink in every other run of eight cases, else a hair down the fall.
        const double hair = (c / 8) % 2 == 0 ? 0.0 : std::fabs(testsupport::DrawHairOffset(rng));
        const double across = brink * kStep + sense * hair;
        const double sx = x0 + (alongX ? across : along), sy = y0 + (alongX ? along : across);
        const std::string what = "case " + std::to_string(c) + (alongX ? " north" : " east") + " sense " +
                                 std::to_string(sense) + " brink " + std::to_string(brink) + " along " +
                                 std::to_string(along) + " across " + std::to_string(across - brink * kStep);
        [&] {
            const FlowPath p = TraceFrom(sx, sy, 100);
            ASSERT_GE(p.vertices.size(), 2u) << what << " end " << int(p.end);
            EXPECT_EQ(p.end, FlowEnd::kBorder) << what;
            // Leaving a vertex the walk starts 1/64 of the way to the next two.
            const double nudge = (kStep + kStep * std::sqrt(2.0)) / 64;
            for (size_t k = 0; k < p.vertices.size(); ++k) {
                const FlowPoint& q = p.vertices[k];
                const double qa = alongX ? q.y - y0 : q.x - x0, qc = alongX ? q.x - x0 : q.y - y0;
                EXPECT_NEAR(qa, along, nudge) << what << " vertex " << k << " off the fall line";
                EXPECT_NEAR(q.z, ground(qc), 1e-6 * slope) << what << " vertex " << k;
                if (k > 0) {
                    EXPECT_LE(q.z, p.vertices[k - 1].z + 1e-9) << what << " vertex " << k << " climbs";
                }
            }
            const FlowPoint& last = p.vertices.back();
            const double reach = sense > 0 ? kSide : 0;
            EXPECT_NEAR(alongX ? last.x - x0 : last.y - y0, reach, 1e-6) << what << " ends short of the border";
        }();
    }
}

TEST(FlowArrows, EveryIntervalOfPathAcrossSegments) {
    const std::vector<FlowPoint> path{{0, 0, 0}, {0, 30, 0}, {0, 45, 0}, {0, 70, 0}};
    struct Case { double interval; std::vector<double> at; };
    const Case cases[] = {{20.0, {20, 40, 60}}, {25.0, {25, 50}}, {0.0, {}}, {100.0, {}}};
    for (const Case& c : cases) {
        const std::vector<FlowPoint> arrows = FlowArrowPoints(path, c.interval);
        ASSERT_EQ(arrows.size(), c.at.size()) << c.interval;
        for (size_t k = 0; k < arrows.size(); ++k) EXPECT_NEAR(arrows[k].y, c.at[k], 1e-9) << c.interval;
    }
    // A segment without room for arrows passes its length on.
    const auto skipMiddle = [](const FlowPoint& p, const FlowPoint&) { return p.y != 30 ? 1000.0 : 0.0; };
    const std::vector<FlowPoint> arrows = FlowArrowPoints(path, 20.0, skipMiddle);
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_NEAR(arrows[0].y, 20.0, 1e-9);
    EXPECT_NEAR(arrows[1].y, 60.0, 1e-9);
}

// Intervals from a typed hair up to and beside the segments' own lengths, with the screen
// room of each segment a few pixels or none: each segment's arrows are the places
// k · interval inside it (carried across segments), thinned to one a pixel at most and
// always keeping the last place, whose remainder carries on. Witness: the places counted
// here in long double. An interval of a hair once summed its way past every place (and
// ate the memory before it stalled).
TEST(FlowArrows, TinyIntervalsKeepTheLastPlaceAndAtMostOneHeadAPixel) {
    using LD = long double;
    const std::vector<FlowPoint> path{{1e6, 1e6, 5}, {1e6, 1e6 + 30, 4}, {1e6 + 0.6 * 15, 1e6 + 30 + 0.8 * 15, 3},
                                      {1e6 + 9, 1e6 + 45 + 0.00005, 3}, {1e6 + 9 + 25, 1e6 + 57, 2}};
    const double pixels[] = {0, 5.5, 2, 0, 0.9};  // room of the segments 1..4 ([0] unused)
    const auto room = [&](const FlowPoint& p, const FlowPoint&) {
        for (size_t k = 1; k < path.size(); ++k)
            if (p.x == path[k - 1].x && p.y == path[k - 1].y) return pixels[k];
        return 0.0;
    };
    for (const double interval : {1e-4, 3.0, 30.0, 30.0 + 1e-12, 15.0 - 1e-15, 1e-7, 1e-13, 1e-300, 5e-324}) {
        SCOPED_TRACE(interval);
        std::vector<size_t> segments;
        const std::vector<FlowPoint> arrows = FlowArrowPoints(path, interval, room, &segments);
        ASSERT_EQ(arrows.size(), segments.size());
        // Per segment, in order: at most floor(room) + 1 heads.
        std::vector<int> count(path.size(), 0);
        for (size_t a = 0; a < arrows.size(); ++a) ++count[segments[a]];
        for (size_t k = 1; k < path.size(); ++k) ASSERT_LE(count[k], std::floor(pixels[k]) + 1) << k;
        LD carried = 0;
        size_t a = 0;
        for (size_t k = 1; k < path.size(); ++k) {
            const FlowPoint &p = path[k - 1], &q = path[k];
            const LD length = std::hypot(LD(q.x) - p.x, LD(q.y) - p.y), total = length + carried;
            if (length < 0.0001 || pixels[k] <= 0) {
                carried = total;
                EXPECT_EQ(count[k], 0) << k;
                continue;
            }
            LD pathLength = 0;
            for (size_t m = 1; m < path.size(); ++m)
                pathLength += std::hypot(LD(path[m].x) - path[m - 1].x, LD(path[m].y) - path[m - 1].y);
            const LD step = std::max<LD>(interval, 1e-15L * pathLength);
            const LD last = std::ceil(total / step) - 1, first = std::max<LD>(1, std::ceil(carried / step));
            if (last < first) {
                EXPECT_EQ(count[k], 0) << k;
                carried = total;
                continue;
            }
            ASSERT_GE(count[k], 1) << k;
            // Along the segment, rising, on it, spaced at most a pixel (and at least an interval).
            LD previous = -1;
            for (int m = 0; m < count[k]; ++m, ++a) {
                const FlowPoint& h = arrows[a];
                const LD along = ((LD(h.x) - p.x) * (LD(q.x) - p.x) + (LD(h.y) - p.y) * (LD(q.y) - p.y)) / length;
                const LD off = ((LD(h.x) - p.x) * (LD(q.y) - p.y) - (LD(h.y) - p.y) * (LD(q.x) - p.x)) / length;
                EXPECT_NEAR(double(off), 0, 1e-6) << k;
                EXPECT_GE(double(along), -1e-6) << k;
                EXPECT_LT(double(along), double(length) + 1e-6) << k;
                EXPECT_NEAR(h.z, double(p.z + (q.z - p.z) * along / length), 1e-6) << k;
                if (m > 0) {
                    EXPECT_GT(along, previous) << k;
                    EXPECT_GE(double(along - previous), double(step) * 0.999) << k;
                    EXPECT_LE(double(along - previous), double(length / pixels[k]) * 1.001 + double(step)) << k;
                }
                previous = along;
            }
            // The last head sits on the last place; the remainder carries on.
            EXPECT_NEAR(double(previous), double(last * step - carried), 1e-6 + 1e-9 * double(total)) << k;
            carried = total - last * step;
        }
    }
}

TEST(FlowSettingsEdits, TypedValuesAreKeptInRange) {
    ResetFlowSettingsValues();
    g_flowSettings.spacing = 10.0;
    struct Case { int control; const char* typed; bool redraw; const char* shown; };
    const Case cases[] = {
        {flowctl::kPointCount, "0", true, " 1 "},
        {flowctl::kPointCount, "25", true, " 10 "},
        {flowctl::kPointCount, "", false, " 10 "},
        {flowctl::kRotation, "450.0000", true, "  90.0000"},
        {flowctl::kRotation, "-30.3000", true, " 329.3000"},
        {flowctl::kSpacing, "-5", true, " 1.000"},
        {flowctl::kSpacing, "abc", false, " 1.000"},
        {flowctl::kArrowInterval, "-1", true, " 0.000"},
        {flowctl::kOriginX, "100.0004", true, " 100.0004"},
        {flowctl::kOriginX, "100.0008", false, " 100.0008"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlowEditLeft(c.control, c.typed), c.redraw) << c.control << " " << c.typed;
        EXPECT_EQ(FlowFieldText(c.control), c.shown) << c.control << " " << c.typed;
    }
    EXPECT_DOUBLE_EQ(g_flowSettings.rotation, 329.5);
    ResetFlowSettingsValues();
}

// A rotation of any number of turns either way is stored within one turn, the one it
// points to. Witness: Python's fractions (D + MM/60 + SS/3600 modulo 360); one fold kept
// 800 as 440 and -400 as -40.
TEST(FlowSettingsEdits, RotationOfManyTurnsIsStoredWithinOneTurn) {
    const struct {
        const char* typed;
        double stored;
        const char* shown;
    } cases[] = {
        {"800", 80.0, "  80.0000"},           {"-400", 320.0, " 320.0000"},
        {"720", 0.0, "   0.0000"},            {"-720.0000", 0.0, "   0.0000"},
        {"1080.3000", 0.5, "   0.3000"},      {"-1080.1530", 359.7416666666667, " 359.4430"},
        {"1000000", 280.0, " 280.0000"},      {"-0.0000", 0.0, "   0.0000"},
        {"360", 0.0, "   0.0000"},            {"359.5959", 359.9997222222222, " 359.5959"},
        {"-359.5959", 0.0002777777777777778, "   0.0001"},
        {"7200.0001", 0.0002777777777777778, "   0.0001"},
    };
    for (const auto& c : cases) {
        ResetFlowSettingsValues();
        g_flowSettings.rotation = 12.5;
        FlowEditLeft(flowctl::kRotation, c.typed);
        EXPECT_GE(g_flowSettings.rotation, 0) << c.typed;
        EXPECT_LT(g_flowSettings.rotation, 360) << c.typed;
        EXPECT_NEAR(g_flowSettings.rotation, c.stored, 1e-9) << c.typed;
        EXPECT_EQ(FlowFieldText(flowctl::kRotation), c.shown) << c.typed;
    }
    ResetFlowSettingsValues();
}

// The rotation is typed as D.MMSS: minutes or seconds of 60 or more are no angle, told with
// the rotation kept; an angle is taken as the degrees it says, brought into a turn.
TEST(FlowSettingsEdits, RotationWithMinutesOrSecondsOfSixtyIsRefused) {
    for (const testsupport::DmsText& c : testsupport::DmsTexts(4420)) {
        SCOPED_TRACE(c.text);
        ResetFlowSettingsValues();
        g_flowSettings.rotation = 12.5;
        ClearRecordedMessages();
        const bool redraw = FlowEditLeft(flowctl::kRotation, c.text.c_str());
        if (!c.angle) {
            EXPECT_FALSE(redraw);
            EXPECT_EQ(g_flowSettings.rotation, 12.5);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("59まで"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(RecordedMessages().empty());
        const long double apart = std::remainder(static_cast<long double>(g_flowSettings.rotation) - c.degrees, 360.0L);
        EXPECT_NEAR(static_cast<double>(apart), 0, 1e-9);
    }
    ResetFlowSettingsValues();
}

// Leaving a field reads its text again, also when the focus only passed through: what it
// shows must be the value it holds, or an origin near 1e6 lost its fourth decimal.
TEST(FlowSettingsEdits, FieldsShowWhatTheyHoldAndPassingThroughKeepsIt) {
    struct Case {
        int control;
        const char* typed;
    };
    const Case cases[] = {{flowctl::kOriginX, "123456.7891"}, {flowctl::kOriginY, "-0.0004"},
                          {flowctl::kOriginY, "9876543.2104"}, {flowctl::kSpacing, "0.0004"},
                          {flowctl::kSpacing, "2.5005"},       {flowctl::kArrowInterval, "0.0015"}};
    auto held = [](int control) {
        const FlowSettings& s = g_flowSettings;
        return control == flowctl::kOriginX   ? s.areaOrigin.x
               : control == flowctl::kOriginY ? s.areaOrigin.y
               : control == flowctl::kSpacing ? s.spacing
                                              : s.arrowInterval;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " <- " + c.typed);
        ResetFlowSettingsValues();
        const double typed = std::strtod(c.typed, nullptr);
        ClearRecordedMessages();
        FlowEditLeft(c.control, c.typed);
        const std::string shown = FlowFieldText(c.control);
        testsupport::ExpectTextShowsValue(shown.substr(1), typed, 32);
        FlowEditLeft(c.control, shown.c_str());
        EXPECT_EQ(held(c.control), typed);
        EXPECT_TRUE(RecordedMessages().empty());
    }
    ResetFlowSettingsValues();
}

// Each field of the settings: a text that holds no number is told and changes nothing.
TEST(FlowSettingsEdits, TextsThatAreNoNumbersChangeNothing) {
    ResetFlowSettingsValues();
    auto state = [] {
        const FlowSettings& s = g_flowSettings;
        return FormatString("%.17g %.17g %.17g %d %.17g %.17g", s.areaOrigin.x, s.areaOrigin.y, s.spacing,
                            s.pointCount, s.rotation, s.arrowInterval);
    };
    for (int control : {flowctl::kOriginX, flowctl::kOriginY, flowctl::kSpacing, flowctl::kPointCount,
                        flowctl::kRotation, flowctl::kArrowInterval})
        testsupport::ExpectBadFieldsRefused(
            {std::to_string(control), state,
             [control](const std::string& t) { EXPECT_FALSE(FlowEditLeft(control, t.c_str())); }, true});
    ResetFlowSettingsValues();
}

TEST(FlowSettingsEdits, AreaCornersAndStartGrid) {
    BuildLatticeTin(20, 20, 1000.0, 2000.0, 10.0, [](double x, double) { return 0.1 * x; });
    FlowSettings s;
    s.areaOrigin = FlowPoint{1050, 2100, 0};
    s.spacing = 20;
    s.pointCount = 4;
    s.rotation = 90.0;
    UpdateFlowAreaCorners(s);
    EXPECT_NEAR(s.areaEnd.x, 1110.0, 1e-9);
    EXPECT_NEAR(s.areaEnd.y, 2100.0, 1e-9);
    EXPECT_NEAR(s.areaFarEnd.x, 1110.0, 1e-9);
    EXPECT_NEAR(s.areaFarEnd.y, 2040.0, 1e-9);
    EXPECT_EQ(FlowAreaStartPoints(s).size(), 16u);
    s.areaOrigin.y = 2050;
    UpdateFlowAreaCorners(s);
    EXPECT_EQ(FlowAreaStartPoints(s).size(), 12u);  // its last row lies outside the TIN
    s.areaOrigin.y = 2100;
    UpdateFlowAreaCorners(s);
    s.pointCount = 1;
    EXPECT_EQ(FlowAreaStartPoints(s).size(), 4u);  // raised to 2 x 2
    EXPECT_EQ(s.pointCount, 2);
    s.areaEnd = FlowPoint{1050, 2160, 0};
    s.pointCount = 4;
    FlowAreaFromCorners(s);
    EXPECT_NEAR(s.spacing, 20.0, 1e-9);
    EXPECT_NEAR(s.rotation, 0.0, 1e-9);
}

// An area's end dragged a hair (1e-17 to 1e-3 m) clockwise of due east of its origin, and a
// rotation typed a hair below 0, keep the rotation in [0, 360) and show it as the turn it
// is: one a rounding below 0 was kept as 360 and shown " 360.0000". Witness: the drag's
// angle in long double.
TEST(FlowSettingsEdits, RotationsAHairBelowAWholeTurnStayBelowIt) {
    const double hairs[] = {1e-17, 1e-16, 4e-16, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    for (const double hair : hairs)
        for (const double at : {0.0, 1e6}) {
            FlowSettings s;
            s.pointCount = 5;
            s.areaOrigin = FlowPoint{at, -at, 0};
            s.areaEnd = FlowPoint{at - hair * 100, -at + 100, 0};
            FlowAreaFromCorners(s);
            long double want = std::atan2(static_cast<long double>(s.areaEnd.x) - at,
                                          static_cast<long double>(s.areaEnd.y) + at) * 180 / 3.14159265358979323846L;
            if (want < 0) want += 360;
            EXPECT_GE(s.rotation, 0) << hair << " " << at;
            EXPECT_LT(s.rotation, 360) << hair << " " << at;
            EXPECT_NEAR(std::remainder(static_cast<long double>(s.rotation) - want, 360.0L), 0, 1e-9) << hair << " " << at;
        }
    ResetFlowSettingsValues();
    for (const char* typed : {"-1e-17", "-1e-15", "-0.0000000000001", "-360.00000000000006"}) {
        FlowEditLeft(flowctl::kRotation, typed);
        EXPECT_GE(g_flowSettings.rotation, 0) << typed;
        EXPECT_LT(g_flowSettings.rotation, 360) << typed;
        EXPECT_EQ(FlowFieldText(flowctl::kRotation), "   0.0000") << typed;
    }
    ResetFlowSettingsValues();
}

// The TIN's height at (x, y), read here from the triangle that holds the point best (a
// path's exit points lie on sides, up to rounding), in long double; NaN off the TIN.
long double TinHeightHere(double x, double y) {
    using LD = long double;
    LD best = -INFINITY, z = NAN;
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        const TinEdge& e = g_tinEdges[r];
        if (e.apexSearch == 0 || e.apexSearch == kNoApex) continue;
        const RandomPoint* v[3] = {&g_points[std::abs(e.a)], &g_points[std::abs(e.b)], &g_points[std::abs(e.apexSearch)]};
        const LD area = (LD(v[1]->x) - v[0]->x) * (LD(v[2]->y) - v[0]->y) - (LD(v[2]->x) - v[0]->x) * (LD(v[1]->y) - v[0]->y);
        if (area == 0) continue;
        LD w[3];
        for (int k = 0; k < 3; ++k) {
            const RandomPoint &p = *v[(k + 1) % 3], &q = *v[(k + 2) % 3];
            w[k] = ((LD(p.x) - x) * (LD(q.y) - y) - (LD(q.x) - x) * (LD(p.y) - y)) / area;
        }
        const LD least = std::min({w[0], w[1], w[2]});
        if (least > best) {
            best = least;
            z = w[0] * v[0]->z + w[1] * v[1]->z + w[2] * v[2]->z;
        }
    }
    return best < -1e-6L ? NAN : z;
}

// Start heights as the view may hand them (a pick on the screen, a TIN recalculated
// since, none at all): every point of the path still lies on the TIN, near 0 and 1e6,
// starting on vertices, on sides and a hair beside them.
TEST(FlowPaths, PathHeightsAreTheTinsWhateverTheStartHeight) {
    const int32_t cases = testsupport::RandomCaseCount(8);
    std::mt19937_64 rng(0x5eed2);
    constexpr int kNodes = 12;
    constexpr double kStep = 10;
    for (int32_t c = 0; c < cases; ++c) {
        const auto [x0, y0] = BuildBumpyLattice(rng, c, kNodes, kStep);
        std::vector<FlowPoint> starts;
        for (int k = 0; k < 12; ++k) {
            const auto [u, v] = DrawLatticeStart(rng, k, kNodes, kStep);
            const double wrong[] = {0.0, 0.37, -2.5, 1e3};
            starts.push_back(FlowPoint{x0 + u, y0 + v, wrong[k % 4]});
        }
        const std::vector<FlowPath> paths = TraceFlowPaths(starts);
        for (size_t k = 0; k < paths.size(); ++k)
            for (size_t m = 0; m < paths[k].vertices.size(); ++m) {
                const FlowPoint& p = paths[k].vertices[m];
                const long double z = TinHeightHere(p.x, p.y);
                ASSERT_FALSE(std::isnan(z)) << "case " << c << " start " << k << " point " << m;
                ASSERT_NEAR(p.z, double(z), 1e-8) << "case " << c << " start " << k << " point " << m << " of "
                                                  << paths[k].vertices.size();
            }
    }
}

TEST(FlowPaths, JacksboroGridPathsAllRunDownhill) {
    jacksboro_grid::LoadWithTin();
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        minX = std::min(minX, g_points[i].x), maxX = std::max(maxX, g_points[i].x);
        minY = std::min(minY, g_points[i].y), maxY = std::max(maxY, g_points[i].y);
    }
    const double side = 0.6 * std::min(maxX - minX, maxY - minY);
    const FlowPoint origin{minX + 0.2 * (maxX - minX), minY + 0.2 * (maxY - minY), 0};
    const FlowPoint end{origin.x, origin.y + side, 0};
    const std::vector<FlowPoint> starts = FlowGridPoints(end, origin, 8, 8);
    ASSERT_EQ(starts.size(), 100u);
    const std::vector<FlowPath> paths = TraceFlowPaths(starts);
    int traced = 0;
    for (const FlowPath& p : paths) {
        if (p.vertices.empty()) continue;
        ++traced;
        EXPECT_NE(p.end, FlowEnd::kNoStart);
        EXPECT_LT(p.vertices.back().z, p.start.z);
    }
    EXPECT_GE(traced, 95);
}
}  // namespace
namespace {
// Starts on the inner sides of the TIN (a point of the side as rounded), on its inner
// vertices and a hair (1e-15 to 1e-3 m) beside either, near the origin and near 1e6, at
// heights near 0 and near 1e4, on a plane: every start inside the TIN drains to its border
// and never climbs. Among the fixed draws: a start within a rounding of a side that both
// triangles sharing it left out, so that the start had no path.
TEST(FlowPaths, StartsOnAndBesideInnerSidesAndVerticesDrainToTheBorder) {
    struct Draw {
        double x, y;
    };
    const Draw seen[] = {{27.821040876736685, 1.378959123263314}};
    std::mt19937_64 rng(0xf10e);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(150);
    constexpr int kNodes = 9;
    for (int32_t c = 0; c < cases; ++c) {
        const int layout = c / 4 % 4;
        const double x0 = layout % 2 ? 999960.123 : 0, y0 = layout % 2 ? 1000030.456 : 0;
        const double spacing = layout / 2 ? 7.3 : 10, lift = layout / 2 ? 1e4 : 0.001;
        auto plane = [&](double x, double y) { return lift + 0.3 * (x - x0) - 0.2 * (y - y0); };
        if (c % 4 == 0) BuildLatticeTin(kNodes, kNodes, x0, y0, spacing, plane);
        double x = 0, y = 0;
        if (c == 2 * 4) {  // the fixed draw on its lattice (layout 2)
            x = seen[0].x, y = seen[0].y;
        } else {
            const int32_t r = 1 + static_cast<int32_t>(unit(rng) * g_tinEdgeCount) % g_tinEdgeCount;
            const TinEdge& e = g_tinEdges[r];
            const RandomPoint &a = g_points[std::abs(e.a)], &b = g_points[std::abs(e.b)];
            if (e.apexBack == kNoApex || e.apexSearch == kNoApex) continue;
            // On the side, at its first end when that is inner, or a hair beside either.
            const double t = c % 3 == 0 ? 0.0 : unit(rng);
            x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
            if (c % 5 == 0) x += testsupport::DrawHairOffset(rng), y += testsupport::DrawHairOffset(rng);
        }
        const double side = (kNodes - 1) * spacing;
        // Witness: the lattice's square, a closed form; starts on its border are left out.
        if (!(x > x0 && x < x0 + side && y > y0 && y < y0 + side)) continue;
        const std::string what = "case " + std::to_string(c) + FormatString(" start %.17g %.17g", x, y);
        const FlowPath p = TraceFrom(x, y, plane(x, y));
        EXPECT_EQ(p.end, FlowEnd::kBorder) << what;
        if (p.vertices.size() < 2) {
            ADD_FAILURE() << what << " no path";
        } else {
            EXPECT_NEAR(p.vertices.front().z, plane(x, y), 1e-9 * (1 + lift)) << what;
            for (size_t k = 1; k < p.vertices.size(); ++k) {
                EXPECT_LE(p.vertices[k].z, p.vertices[k - 1].z + 1e-9 * (1 + lift)) << what << " vertex " << k;
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
}
// A bridge deck merged as hole triangles over a plane rising north near 1e6, its records
// moved ahead of the ground's (as after a partial recalculation of the ground): water
// started under the deck, also on a side of the deck's triangles or a hair beside one, runs
// due south on the ground, not east down the deck.
TEST(FlowPaths, WaterStartedUnderAHoleRunsOnTheGround) {
    constexpr double kN = 1e6, kE = 1e6 + 500;
    auto plane = [](double x, double) { return 0.1 * (x - kN); };
    BuildLatticeTin(20, 20, kN, kE, 10.0, plane);
    std::vector<TinEdge> ground(g_tinEdges + 1, g_tinEdges + g_tinEdgeCount + 1);
    int32_t d[4];
    const double dn[4] = {kN + 50, kN + 50, kN + 150, kN + 150}, de[4] = {kE + 30, kE + 170, kE + 170, kE + 30};
    for (int i = 0; i < 4; ++i) {
        RandomPoint p{};
        p.x = dn[i], p.y = de[i], p.z = 80 - 0.05 * (de[i] - kE);
        WritePoints()[d[i] = ++g_pointCount] = p;
    }
    SetPointEndMarker();
    // Counterclockwise on the map: south-west, south-east, north-east; south-west, north-east, north-west.
    const TinEdge deck[] = {{-d[0], -d[1], kNoApex, -d[2], 0}, {-d[0], -d[2], kNoApex, -d[3], 0}};
    g_tinEdgeCount = 0;
    for (const TinEdge& r : deck) WriteTinEdges()[++g_tinEdgeCount] = r;
    for (const TinEdge& r : ground) WriteTinEdges()[++g_tinEdgeCount] = r;
    SetTinEndRecord();
    for (double off : testsupport::HairOffsets())
        for (const auto& [n, e] : {std::pair{kN + 100, kE + 100 + off}, {kN + 100 + off, kE + 100}, {kN + 77.7, kE + 55.5 + off},
                                   {kN + 50 + off, kE + 93.3}, {kN + 120.5, kE + 170 + off}}) {
            const FlowPath p = TraceFrom(n, e, 0);
            ASSERT_GE(p.vertices.size(), 2u) << n - kN << ", " << e - kE;
            for (const FlowPoint& v : p.vertices) {
                EXPECT_NEAR(v.y, e, 1e-6) << n - kN << ", " << e - kE;
                EXPECT_NEAR(v.z, plane(v.x, v.y), 1e-6) << n - kN << ", " << e - kE;
            }
            EXPECT_NEAR(p.vertices.back().x, kN, 1e-6) << n - kN << ", " << e - kE;
        }
}

}  // namespace

// A start on a sliver, 1e-15 to 1e-3 of its length across, near 0, 1e6 and 1e7: on a corner
// or on the long side it takes the height drawn between the side's ends (closed form), inside
// the plane's height at the start (Cramer's rule in __float128, where the products of the
// coordinates' differences are exact). Which side of a line a rounded point lies on is
// CGAL's exact test.
TEST(FlowPaths, AStartOnASliverTakesTheHeightOfItsPlane) {
    using Point = CGAL::Exact_predicates_inexact_constructions_kernel::Point_2;  // east, north
    struct Side {
        double dn, de;  // the long side's step north and east, eight steps from a to b
    };
    const Side sides[] = {{0, 1.5}, {1.25, 1.25}, {2, 0.75}, {-0.375, 1.5}, {1.75, 0}};
    std::mt19937_64 rng(971);
    std::uniform_real_distribution<double> height(-50.0, 950.0);
    for (const double origin : {0.0, 3.0, 1e6, 1e7})
        for (const Side& sd : sides)
            for (const double thin : {1e-15, 1e-13, 1e-11, 1e-9, 1e-7, 1e-5, 1e-4, 1e-3})
                for (const double over : {0.5, 0.03, 0.97}) {
                    const double an = origin + 0.5, ae = origin + 0.25;
                    const double cn = an + 8 * (over * sd.dn + thin * sd.de);
                    const double ce = ae + 8 * (over * sd.de - thin * sd.dn);
                    const Point pa(ae, an), pb(ae + 8 * sd.de, an + 8 * sd.dn), pc(ce, cn);
                    // c rounded onto the side or across it makes no sliver of this side.
                    if (CGAL::orientation(pa, pb, pc) != CGAL::LEFT_TURN) continue;
                    const double za = height(rng), zb = height(rng), zc = height(rng);
                    InitDataModel();
                    ASSERT_EQ(EnsurePointCapacity(4), 0);
                    const double ns[3] = {an, an + 8 * sd.dn, cn}, es[3] = {ae, ae + 8 * sd.de, ce}, zs[3] = {za, zb, zc};
                    for (int k = 0; k < 3; ++k) {
                        RandomPoint& p = WritePoints()[++g_pointCount];
                        p = RandomPoint{};
                        p.x = ns[k], p.y = es[k], p.z = zs[k];
                    }
                    SetPointEndMarker();
                    g_pointsPresent = -1;
                    ASSERT_EQ(EnsureTinEdgeCapacity(4), 0);
                    for (int k = 0; k < 3; ++k)
                        WriteTinEdges()[++g_tinEdgeCount] = {k + 1, (k + 1) % 3 + 1, kNoApex, (k + 2) % 3 + 1, 0};
                    SetTinEndRecord();
                    g_tinPresent = -1;
                    struct Start {
                        double north, east;
                        long double want;
                    };
                    std::vector<Start> starts;
                    for (int m = 0; m <= 8; ++m)
                        starts.push_back({an + m * sd.dn, ae + m * sd.de, za + m / 8.0L * (zb - static_cast<long double>(za))});
                    starts.push_back({cn, ce, zc});
                    using Quad = __float128;
                    const Quad d = (Quad(es[1]) - es[0]) * (Quad(ns[2]) - ns[0]) - (Quad(es[2]) - es[0]) * (Quad(ns[1]) - ns[0]);
                    for (const double w : {0.5, 0.25, 1e-3}) {
                        const double north = ns[0] + 4 * sd.dn + w * (cn - ns[0] - 4 * sd.dn);
                        const double east = es[0] + 4 * sd.de + w * (ce - es[0] - 4 * sd.de);
                        const Point p(east, north);
                        if (CGAL::orientation(pa, pb, p) == CGAL::RIGHT_TURN ||
                            CGAL::orientation(pb, pc, p) == CGAL::RIGHT_TURN || CGAL::orientation(pc, pa, p) == CGAL::RIGHT_TURN)
                            continue;
                        const Quad wb = ((Quad(east) - es[0]) * (Quad(ns[2]) - ns[0]) - (Quad(es[2]) - es[0]) * (Quad(north) - ns[0])) / d;
                        const Quad wc = ((Quad(es[1]) - es[0]) * (Quad(north) - ns[0]) - (Quad(east) - es[0]) * (Quad(ns[1]) - ns[0])) / d;
                        starts.push_back({north, east, static_cast<long double>(za + wb * (Quad(zb) - za) + wc * (Quad(zc) - za))});
                    }
                    for (const Start& s : starts) {
                        const std::vector<FlowPath> paths = TraceFlowPaths({FlowPoint{s.north, s.east, -12345.0}});
                        ASSERT_EQ(paths.size(), 1u);
                        EXPECT_NEAR(paths.front().start.z, static_cast<double>(s.want), 1e-6)
                            << "origin " << origin << " side " << sd.dn << "," << sd.de << " thin " << thin << " over "
                            << over << " start " << s.north << "," << s.east << " heights " << za << " " << zb << " " << zc;
                    }
                }
}

#include "../support/outline_tin.h"

namespace {
// The points of the survey, numbered from 1, and the TIN inside the ring of the first four.
void BuildTinOfPoints(const std::vector<std::array<double, 3>>& points) {
    InitDataModel();
    g_pointCapacity = static_cast<int32_t>(points.size()) + 100;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    for (const auto& q : points) {
        RandomPoint p{};
        p.x = q[0], p.y = q[1], p.z = q[2];
        WritePoints()[++g_pointCount] = p;
    }
    SetPointEndMarker();
    g_pointsPresent = -1;
    g_tinEdgeCapacity = 8 * g_pointCount + 100;
    ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    testsupport::BuildTinInsideRing({1, 2, 3, 4});
    ASSERT_GT(g_tinEdgeCount, 0);
}

// The vertex at a path's point, 0 when none.
int32_t VertexAt(const FlowPoint& q) {
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (g_points[i].x == q.x && g_points[i].y == q.y) return i;
    return 0;
}

// Whether a TIN edge leads down from vertex v.
bool HasLowerNeighbour(int32_t v) {
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        const int32_t a = std::abs(g_tinEdges[r].a), b = std::abs(g_tinEdges[r].b);
        const int32_t other = a == v ? b : b == v ? a : 0;
        if (other != 0 && g_points[other].z < g_points[v].z) return true;
    }
    return false;
}

// Water reaching a vertex that an edge leads down from runs on: here down that edge to the
// corner (40, 40), the lowest point of the survey, on the border. The far corner of the
// triangle first taken beyond the vertex rises, so that a point set down there a fixed
// share towards both other corners lay above the vertex: the path climbed, came back to
// the vertex as the low end of a valley and ended there as on a loop.
TEST(FlowPaths, WaterAtAVertexWithALowerNeighbourRunsOn) {
    BuildTinOfPoints({{0, 0, 17}, {0, 40, 11}, {40, 40, 1}, {40, 0, 7},
                      {34.4, 33.5, 1.2}, {23.1, 25.6, 2.4}, {33.4, 17.1, 3.7}, {22.5, 13.6, 11.9}});
    const FlowPath path = TraceFrom(25.2, 4.0, 0);
    ASSERT_GE(path.vertices.size(), 2u);
    for (size_t m = 1; m < path.vertices.size(); ++m) EXPECT_LE(path.vertices[m].z, path.vertices[m - 1].z) << m;
    EXPECT_EQ(path.end, FlowEnd::kBorder);
    EXPECT_EQ(VertexAt(path.vertices.back()), 3);
}

// Falls along a lattice diagonal, from a vertex and from a micrometre beside one, to a
// vertex of the border where the fall leaves the TIN: the path ends there, not run on
// down the border's edge beside it.
TEST(FlowPaths, AFallAlongADiagonalLeavesAtTheBorderVertex) {
    ExpectFallLineToTheBorder(0, 10, 5 * M_PI / 4, 0.5, 30, 20);
    ExpectFallLineToTheBorder(1, 10, M_PI / 4, 20, 10.000001, 30.000001);
}

// Twins 0.4 mm apart near 1e6 on a slope, water started a nanometre from one of them: it
// crosses a sliver beside them and reaches a point within a rounding of two of its sides,
// 0.1 mm from the corner they share, which lies 0.02 mm higher. Taken for that corner, the
// point sent the path up to it. The witness: no point of the path above the one before it.
TEST(FlowPaths, APointOnTwoSidesOfASliverGoesNoHigher) {
    const double x0 = 999900, y0 = 1000100;
    std::vector<std::array<double, 3>> points{
        {0, 0, 100}, {0, 200, 100}, {200, 200, 180.22524831128015}, {200, 0, 179.23103310438029},
        {85.747925026458688, 47.839686684426852, 137.46269653631168}, {49.071410432225093, 55.043812469462864, 121.21486452212801},
        {49.071411280310713, 55.04381183872465, 121.21486464725814}, {88.221646513440646, 86.810748975491151, 136.61817992319345},
        {70.65790754405316, 68.226672706310637, 126.93989618376136}, {70.658242522389628, 68.226472014794126, 126.93995794733073},
        {64.589308608672582, 49.246239377534948, 126.99774444131363}, {64.589339792728424, 49.246169817168266, 126.9977644148757},
        {89.193747930461541, 79.89327708282508, 133.90831981130344}, {89.193756029359065, 79.893275626818649, 133.90832238814164},
        {82.693600710248575, 53.942968015326187, 133.50423886672093}, {86.887143991538323, 58.665188507642597, 133.13840904377236},
        {86.887147076195106, 58.665190415573306, 133.13840945262046}, {92.484408861375414, 63.828349313233048, 133.65976969832445},
        {53.033306977245957, 85.890134195447899, 122.18258346000783}, {78.042131914175116, 61.04879833268933, 129.47501958598252},
        {64.053581320215017, 42.817924354458228, 127.06220173439299}, {71.066289368434809, 39.172321538324468, 131.76761172945822},
        {71.066313987830654, 39.172309671295807, 131.76762849816794}};
    for (auto& q : points) q[0] += x0, q[1] += y0;
    BuildTinOfPoints(points);
    const FlowPath path = TraceFrom(x0 + 70.658242522389628, y0 + 68.226472015841864, 0);
    ASSERT_GE(path.vertices.size(), 2u);
    for (size_t m = 1; m < path.vertices.size(); ++m)
        EXPECT_LE(path.vertices[m].z, path.vertices[m - 1].z + 1e-9) << m << " of " << path.vertices.size();
    EXPECT_EQ(path.end, FlowEnd::kBorder);
}

// Irregular ground (a survey's scattered points on bumpy ground, with heights of any
// digits, whole metres or quarter metres, on a 10 m lattice of places, or with twins
// micrometres to a metre apart), near 0 and near 1e6; starts on vertices, on sides and
// anywhere, each a hair beside: no point of a path lies above the one before it, and a
// path ends only on the border or at a vertex no edge leads down from. Witnesses: the
// survey's heights, and the square the TIN fills. A point set down beyond a vertex a fixed
// share towards both far corners of a triangle lay above the vertex where one rose (by up
// to 0.18 m beside twins), and water came back up to the vertex and stopped there.
TEST(FlowPaths, OnIrregularGroundPathsNeverClimbAndStopOnlyWhereNothingLeadsDown) {
    const int32_t cases = testsupport::RandomCaseCount(36);
    std::mt19937_64 rng(0x5107);
    std::uniform_real_distribution<double> unit(0, 1);
    constexpr double kSize = 200;
    int32_t wrong = 0;
    for (int32_t c = 0; c < cases; ++c) {
        const double x0 = c % 2 ? 999900.0 : 0, y0 = c % 2 ? 1000100.0 : 0;
        const int mode = c / 2 % 6;
        const double a = 5 + 30 * unit(rng), b = 5 + 30 * unit(rng), h = 1 + 20 * unit(rng), tilt = unit(rng) - 0.5;
        auto z = [&](double x, double y) {
            const double v = 100 + h * std::sin((x - x0) / a) * std::cos((y - y0) / b) + tilt * (x - x0);
            return mode == 1 ? std::round(v) : mode == 2 ? std::round(v * 4) / 4 : v;
        };
        std::vector<std::array<double, 3>> points;
        auto add = [&](double x, double y) { points.push_back({x, y, z(x, y)}); };
        add(x0, y0), add(x0, y0 + kSize), add(x0 + kSize, y0 + kSize), add(x0 + kSize, y0);
        for (int k = 1; k < 10; ++k)
            add(x0, y0 + kSize * k / 10), add(x0 + kSize * k / 10, y0 + kSize), add(x0 + kSize, y0 + kSize * k / 10),
                add(x0 + kSize * k / 10, y0);
        for (int k = 0; k < 150; ++k) {
            double u = 0.02 + 0.96 * unit(rng), v = 0.02 + 0.96 * unit(rng);
            if (mode == 3) u = std::round(u * 20) / 20, v = std::round(v * 20) / 20;
            add(x0 + kSize * u, y0 + kSize * v);
            if (mode >= 4 && k % 3 == 0) {
                const double apart = std::pow(10.0, -6 + 3 * unit(rng)) * (mode == 5 ? 1000 : 1);
                const double turn = 6.283185307179586 * unit(rng);
                add(x0 + kSize * u + apart * std::cos(turn), y0 + kSize * v + apart * std::sin(turn));
            }
        }
        BuildTinOfPoints(points);
        std::vector<FlowPoint> starts;
        for (int k = 0; k < 30; ++k) {
            FlowPoint s{};
            if (k % 3 == 0) {
                const RandomPoint& v = g_points[1 + static_cast<int32_t>(rng() % g_pointCount)];
                s.x = v.x, s.y = v.y;
            } else if (k % 3 == 1) {
                const TinEdge& e = g_tinEdges[1 + static_cast<int32_t>(rng() % g_tinEdgeCount)];
                const RandomPoint &pa = g_points[std::abs(e.a)], &pb = g_points[std::abs(e.b)];
                const double t = unit(rng);
                s.x = pa.x + t * (pb.x - pa.x), s.y = pa.y + t * (pb.y - pa.y);
            } else {
                s.x = x0 + kSize * unit(rng), s.y = y0 + kSize * unit(rng);
            }
            s.x += testsupport::DrawHairOffset(rng), s.y += testsupport::DrawHairOffset(rng);
            if (LocateTinTriangle(s.x, s.y, &s.z) != 0) starts.push_back(s);
        }
        const std::vector<FlowPath> paths = TraceFlowPaths(starts);
        for (size_t k = 0; k < paths.size(); ++k) {
            const FlowPath& p = paths[k];
            if (p.vertices.empty()) continue;
            std::string why;
            for (size_t m = 1; m < p.vertices.size(); ++m)
                if (p.vertices[m].z > p.vertices[m - 1].z + 1e-6) why = "climbs at point " + std::to_string(m);
            const FlowPoint& last = p.vertices.back();
            if (p.end == FlowEnd::kBorder) {
                const double off = std::min({std::fabs(last.x - x0), std::fabs(last.x - x0 - kSize),
                                             std::fabs(last.y - y0), std::fabs(last.y - y0 - kSize)});
                if (off > 1e-6) why += " ends on the border " + std::to_string(off) + " m inside";
            } else {
                const int32_t v = VertexAt(last);
                if (v == 0 || HasLowerNeighbour(v)) why += " stops where an edge leads down";
            }
            if (!why.empty() && ++wrong <= 5)
                ADD_FAILURE() << "case " << c << " ground " << mode << " start " << k << " (" << p.start.x - x0 << ", "
                              << p.start.y - y0 << "): " << why << ", end " << static_cast<int>(p.end);
        }
    }
    EXPECT_EQ(wrong, 0);
}
}  // namespace
