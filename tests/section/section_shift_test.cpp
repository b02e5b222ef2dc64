// Plan sections shifted from the ground sections, and their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../bench/contour_bench_support.h"
#include "model/rnd_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "section/earthwork.h"
#include "section/section_files.h"
#include "section/section_shift.h"
#include "section/section_shift_command.h"
#include "section_test_support.h"
#include "../support/command_output.h"
#include "../support/iconv_read.h"
#include "../support/hair_offsets.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/rnd_read_back.h"

namespace {

using sectiontest::SectionFixture;

// A polyline by offset, in order; walls repeat an offset.
struct Line {
    std::vector<double> x, y;
};

double DistanceToLine(const Line& g, double x, double y) {
    double best = std::hypot(x - g.x[0], y - g.y[0]);
    for (size_t k = 1; k < g.x.size(); ++k) {
        const double dx = g.x[k] - g.x[k - 1], dy = g.y[k] - g.y[k - 1], len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - g.x[k - 1]) * dx + (y - g.y[k - 1]) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(g.x[k - 1] + t * dx - x, g.y[k - 1] + t * dy - y));
    }
    return best;
}

// The lowest ground at offset x (the highest when `highest`), walls included.
double GroundAt(const Line& g, double x, bool highest) {
    double best = NAN;
    auto take = [&](double y) {
        if (std::isnan(best) || (highest ? y > best : y < best)) best = y;
    };
    for (size_t k = 0; k < g.x.size(); ++k) {
        if (g.x[k] == x) take(g.y[k]);
        if (k > 0) {
            const double a = std::min(g.x[k - 1], g.x[k]), b = std::max(g.x[k - 1], g.x[k]);
            if (a < x && x < b) take(g.y[k - 1] + (g.y[k] - g.y[k - 1]) * (x - g.x[k - 1]) / (g.x[k] - g.x[k - 1]));
        }
    }
    return best;
}

// The height of a line with increasing offsets at x.
double HeightOn(const Line& l, double x) {
    if (l.x.size() == 1 || x <= l.x.front()) return l.y.front();
    for (size_t k = 1; k < l.x.size(); ++k)
        if (x <= l.x[k]) return l.y[k - 1] + (l.y[k] - l.y[k - 1]) * (x - l.x[k - 1]) / (l.x[k] - l.x[k - 1]);
    return l.y.back();
}

// The corners of a line and every 5 mm between them.
std::vector<double> Samples(const Line& l) {
    std::vector<double> out = l.x;
    for (size_t k = 1; k < l.x.size(); ++k)
        for (double x = l.x[k - 1]; x < l.x[k]; x += 0.005) out.push_back(x);
    return out;
}

// The nearest approach of a line to the ground, sampled every 5 mm; infinite when every
// point lies on the datum.
double NearestApproach(const Line& ground, const Line& plan, double datum) {
    double nearest = INFINITY;
    for (const double x : Samples(plan)) {
        const double y = HeightOn(plan, x);
        if (y > datum + 1e-9) nearest = std::min(nearest, DistanceToLine(ground, x, y));
    }
    return nearest;
}

std::string Describe(const Line& l) {
    std::string out;
    for (size_t k = 0; k < l.x.size(); ++k) out += "(" + std::to_string(l.x[k]) + ", " + std::to_string(l.y[k]) + ") ";
    return out;
}


class SectionShift : public SectionFixture {
protected:
    static CrossSection& MakeSection(int32_t k, const char* name, double distance, double height) {
        EXPECT_TRUE(EnsureCrossSectionRoom(k, 10, 300));
        CrossSection& s = *GetCrossSection(k);
        s = CrossSection{};
        s.number = k;
        CopySectionName(s.name, kSectionNameBytes, name);
        s.distance = distance;
        s.height = height;
        s.points.resize(1);
        g_crossSectionCount = std::max(g_crossSectionCount, k);
        g_hasSections = 1;
        return s;
    }
    static void AddLeft(CrossSection& s, double offset, double height) {
        ++s.leftCount;
        if (static_cast<int32_t>(s.points.size()) <= s.leftCount) s.points.resize(s.leftCount + 1, SectionPoint{});
        s.points[s.leftCount].leftOffset = offset, s.points[s.leftCount].leftHeight = height;
    }
    static void AddRight(CrossSection& s, double offset, double height) {
        ++s.rightCount;
        if (static_cast<int32_t>(s.points.size()) <= s.rightCount) s.points.resize(s.rightCount + 1, SectionPoint{});
        s.points[s.rightCount].rightOffset = offset, s.points[s.rightCount].rightHeight = height;
    }
    struct Side {
        std::vector<double> offsets, heights;
        double start = 0;
    };
    // One side through ShiftSideParallel; ground given from the centre outwards.
    static Side ShiftSide(std::vector<double> offsets, std::vector<double> heights, bool left, double shift,
                          double datum) {
        Side out;
        ShiftSideParallel(offsets.data(), heights.data(), static_cast<int32_t>(offsets.size()) - 1, left, shift,
                          datum, &out.start, out.offsets, out.heights);
        return out;
    }
    // The whole ground line and plan line, left end to right end.
    static Line GroundLine(const CrossSection& s) {
        Line l;
        for (int32_t k = s.leftCount; k >= 1; --k) l.x.push_back(-std::fabs(s.points[k].leftOffset)), l.y.push_back(s.points[k].leftHeight);
        l.x.push_back(0), l.y.push_back(s.height);
        for (int32_t k = 1; k <= s.rightCount; ++k) l.x.push_back(std::fabs(s.points[k].rightOffset)), l.y.push_back(s.points[k].rightHeight);
        return l;
    }
    static Line PlanLine(const PlanSection& p) {
        Line l;
        for (int32_t k = p.leftCount; k >= 1; --k) l.x.push_back(p.points[k].leftOffset), l.y.push_back(p.points[k].leftHeight);
        l.x.push_back(0), l.y.push_back(p.planHeight);
        for (int32_t k = 1; k <= p.rightCount; ++k) l.x.push_back(p.points[k].rightOffset), l.y.push_back(p.points[k].rightHeight);
        return l;
    }
    static std::string Stars() {
        std::string s;
        for (int i = 0; i < 5; ++i) s += "********************\r\n";
        return s;
    }
};

TEST_F(SectionShift, DownLowersEveryPointAndFloorsAtTheDatum) {
    CrossSection& s = MakeSection(1, "NO.1", 0, 100.5);
    AddLeft(s, -5, 103);
    AddLeft(s, -10, 100.5);
    AddRight(s, 5, 99);
    s.extraBlocks = 0;
    ASSERT_EQ(ShiftSectionsDown(1, 100), 1);
    const PlanSection& p = *GetPlanSection(1);
    EXPECT_EQ(g_planSectionCount, 1);
    EXPECT_DOUBLE_EQ(p.planHeight, 100.0);
    ASSERT_EQ(p.leftCount, 2);
    ASSERT_EQ(p.rightCount, 1);
    EXPECT_DOUBLE_EQ(p.points[1].leftHeight, 102.0);
    EXPECT_DOUBLE_EQ(p.points[2].leftHeight, 100.0);
    EXPECT_DOUBLE_EQ(p.points[1].leftOffset, -5);
    EXPECT_DOUBLE_EQ(p.points[1].rightHeight, 100.0);
    EXPECT_DOUBLE_EQ(p.points[1].rightOffset, 5);
    // The ground is left as it was.
    EXPECT_DOUBLE_EQ(s.points[1].leftHeight, 103);
}

TEST_F(SectionShift, ParallelOnFlatGroundKeepsOnlyTheOuterPoints) {
    CrossSection& s = MakeSection(1, "NO.1", 0, 50);
    for (double o : {5, 10, 15, 20}) AddLeft(s, -o, 50), AddRight(s, o, 50);
    ASSERT_EQ(ShiftSectionsParallel(1, 0), 1);
    const PlanSection& p = *GetPlanSection(1);
    ASSERT_EQ(p.leftCount, 1);
    ASSERT_EQ(p.rightCount, 1);
    EXPECT_NEAR(p.points[1].leftOffset, -20, 1e-9);
    EXPECT_NEAR(p.points[1].leftHeight, 49, 1e-9);
    EXPECT_NEAR(p.points[1].rightOffset, 20, 1e-9);
    EXPECT_NEAR(p.points[1].rightHeight, 49, 1e-9);
    EXPECT_NEAR(p.planHeight, 49, 1e-9);
}

TEST_F(SectionShift, ParallelSideCases) {
    struct Case {
        const char* what;
        std::vector<double> offsets, heights;
        bool left;
        double shift, datum;
        std::vector<double> wantOffsets, wantHeights;
        double wantStart;
    };
    const double r2 = std::sqrt(2.0);
    const std::vector<Case> cases = {
        // A step down: both corners are kept, each where the offset lines of its two
        // segments meet (tan 22.5 = sqrt 2 - 1 from the vertex).
        {"step", {0, -10, -20, -30}, {50, 50, 40, 40}, true, 1, 0, {-10 + r2 - 1, -20 + r2 - 1, -30}, {49, 39, 39}, 49},
        // Ground rising after the first segment: the first corner is kept, so the line
        // does not run straight from the centre to the end above the ground.
        {"rise after first", {0, 10, 20}, {50, 50, 60}, false, 1, 0, {10 + r2 - 1, 20}, {49, 60 - r2}, 49},
        {"flat right", {0, 5, 10}, {50, 50, 50}, false, 1, 0, {10}, {49}, 49},
        // A negative shift raises the line: the same corner seen from above.
        // Its end, too: the shift straight above the end point.
        {"raised", {0, 10, 20}, {50, 50, 60}, false, -1, 0, {10 - (r2 - 1), 20 - (r2 - 1), 20}, {51, 61, 61}, 51},
        {"datum floors", {0, 10}, {50, 50}, false, 1, 49.5, {10}, {49.5}, 49.5},
        // A side falling to its end: the offset line, square to the slope, until it meets
        // the level the shift below the end point, that level to the end. The centre lies on
        // the offset line: sqrt 2 straight below the ground there.
        {"one point sloped", {0, 10}, {50, 40}, false, 1, 0, {10 - (r2 - 1), 10}, {39, 39}, 50 - r2},
        // A side rising from the centre to its end keeps the offset line to the end; alone
        // it starts at an end of the ground, the shift straight below it.
        {"one point rising", {0, 10}, {50, 60}, false, 1, 0, {r2 - 1, 10}, {49, 60 - r2}, 49},
        // The floor starts where the offset line reaches the datum, not at the last point.
        {"one point floored", {0, -10}, {50, 40}, true, 1, 45, {-(5 - r2), -10}, {45, 45}, 50 - r2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Side side = ShiftSide(c.offsets, c.heights, c.left, c.shift, c.datum);
        ASSERT_EQ(side.offsets.size(), c.wantOffsets.size());
        for (size_t k = 0; k < side.offsets.size(); ++k) {
            EXPECT_NEAR(side.offsets[k], c.wantOffsets[k], 1e-3) << k;
            EXPECT_NEAR(side.heights[k], c.wantHeights[k], 1e-3) << k;
        }
        EXPECT_NEAR(side.start, c.wantStart, 1e-9);
    }
}

TEST_F(SectionShift, ASharpValleyKeepsItsBottomTheShiftAboveTheLine) {
    // A V 5 m deep and 1 m wide: the offset lines of its walls meet 10 m below the bottom,
    // while the line needs to pass only the shift below it.
    const Side side = ShiftSide({0, 10, 10.5, 11, 20}, {50, 50, 45, 50, 50}, false, 1, 0);
    ASSERT_FALSE(side.offsets.empty());
    std::vector<double> xs = {0}, ys = {side.start};
    xs.insert(xs.end(), side.offsets.begin(), side.offsets.end());
    ys.insert(ys.end(), side.heights.begin(), side.heights.end());
    for (size_t k = 1; k < xs.size(); ++k) {
        ASSERT_GT(xs[k], xs[k - 1]);
        if (xs[k] >= 10.5) {
            const double under = ys[k - 1] + (ys[k] - ys[k - 1]) * (10.5 - xs[k - 1]) / (xs[k] - xs[k - 1]);
            EXPECT_LE(under, 44 + 1e-9);
            // Rounded under the bottom, within the shift over cos 45 of it.
            EXPECT_GE(under, 45 - std::sqrt(2.0) - 1e-9);
            break;
        }
    }
    // The first corner where the wall's offset line y = 150 - sqrt 101 - 10 x meets 49.
    EXPECT_NEAR(ys[1], 49, 1e-9);
    EXPECT_NEAR(xs[1], (101 - std::sqrt(101.0)) / 10, 1e-9);
    EXPECT_NEAR(side.offsets.back(), 20, 1e-9);
    EXPECT_NEAR(side.heights.back(), 49, 1e-9);
}

TEST_F(SectionShift, BothSidesWithCornersGiveTheCentreOnTheLineBetweenThem) {
    CrossSection& s = MakeSection(1, "NO.1", 0, 50);
    AddLeft(s, -10, 50), AddLeft(s, -20, 40), AddLeft(s, -30, 40);
    AddRight(s, 10, 50), AddRight(s, 20, 40), AddRight(s, 30, 40);
    ASSERT_EQ(ShiftSectionsParallel(1, 0), 1);
    const PlanSection& p = *GetPlanSection(1);
    ASSERT_EQ(p.leftCount, 3);
    ASSERT_EQ(p.rightCount, 3);
    EXPECT_NEAR(p.points[1].leftOffset, -9.586, 1e-3);
    EXPECT_NEAR(p.points[1].rightOffset, 9.586, 1e-3);
    EXPECT_NEAR(p.points[2].leftOffset, -19.586, 1e-3);
    EXPECT_NEAR(p.points[2].rightOffset, 19.586, 1e-3);
    // The ground centre is at 50 and the shift 1.
    EXPECT_NEAR(p.planHeight, 49, 1e-9);
}

// A section's ends and a centre alone. The line reaches each end the shift straight below
// the end point, or lower where the ground beside the end is nearer: a steep end piece
// neither drags the line far below the end (its offset line extended to the end would lie
// 10.05 m below a slope of 10) nor, through the centre, the whole section with it, and a
// vertical end piece keeps the line the shift clear of its face.
TEST_F(SectionShift, SectionEndsAndACentreAloneLieTheShiftFromTheGround) {
    using Points = std::vector<std::pair<double, double>>;
    struct Case {
        const char* what;
        double centre;
        Points left, right;
        double shift, datum;
        double wantCentre;
        // The outermost plan point of each side; none when the side has no ground.
        Points wantEnds;
    };
    const std::vector<Case> cases = {
        // 49 at the centre would lie 0.1 m from the end point (0.1, 49).
        {"steep end piece beside the centre", 50, {{-10, 50}}, {{0.1, 49}}, 1, 0, 48, {{-10, 49}, {0.1, 48}}},
        {"slope 10 at the right end", 50, {{-10, 50}}, {{10, 50}, {11, 40}}, 1, 0, 49, {{-10, 49}, {11, 39}}},
        {"slope 10 at the left end", 50, {{-10, 50}, {-11, 40}}, {{10, 50}}, 1, 0, 49, {{-11, 39}, {10, 49}}},
        {"steep end floored", 50, {{-10, 50}}, {{10, 50}, {11, 40}}, 1, 45, 49, {{-10, 49}, {11, 45}}},
        {"wall at the right end", 50, {{-10, 50}}, {{10, 50}, {10, 40}}, 1, 0, 49, {{-10, 49}, {10, 39}}},
        {"wall at the left end", 50, {{-10, 50}, {-10, 40}}, {{10, 50}}, 1, 0, 49, {{-10, 39}, {10, 49}}},
        {"wall up at the right end", 50, {{-10, 50}}, {{10, 50}, {10, 60}}, 1, 0, 49, {{-10, 49}, {10, 49}}},
        {"wall as the whole right side", 50, {{-10, 50}}, {{0, 40}}, 1, 0, 39, {{-10, 49}}},
        {"centre alone", 50, {}, {}, 1, 0, 49, {}},
        {"centre alone floored", 50, {}, {}, 2.5, 48, 48, {}},
        {"centre alone raised", 50, {}, {}, -1, 0, 51, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrossSection& s = MakeSection(1, "NO.1", 0, c.centre);
        for (const auto& [o, z] : c.left) AddLeft(s, o, z);
        for (const auto& [o, z] : c.right) AddRight(s, o, z);
        // Whatever the record held before is not kept.
        GetPlanSection(1)->planHeight = 1234;
        ASSERT_EQ(ShiftSectionsParallel(c.shift, c.datum), 1);
        const PlanSection& p = *GetPlanSection(1);
        EXPECT_NEAR(p.planHeight, c.wantCentre, 1e-9);
        Points ends;
        if (p.leftCount > 0) ends.emplace_back(p.points[p.leftCount].leftOffset, p.points[p.leftCount].leftHeight);
        if (p.rightCount > 0) ends.emplace_back(p.points[p.rightCount].rightOffset, p.points[p.rightCount].rightHeight);
        ASSERT_EQ(ends.size(), c.wantEnds.size());
        for (size_t k = 0; k < ends.size(); ++k) {
            EXPECT_NEAR(ends[k].first, c.wantEnds[k].first, 1e-9) << k;
            EXPECT_NEAR(ends[k].second, c.wantEnds[k].second, 1e-9) << k;
        }
        const Line ground = GroundLine(s), plan = PlanLine(p);
        const double nearest = NearestApproach(ground, plan, c.datum);
        if (!std::isinf(nearest)) {
            EXPECT_GE(nearest, std::fabs(c.shift) - 1e-3);
        }
    }
}

TEST_F(SectionShift, ACentreAloneKeepsNoPlanHeightOfAnEarlierCalculation) {
    MakeSection(1, "NO.1", 0, 50);
    ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
    EXPECT_DOUBLE_EQ(GetPlanSection(1)->planHeight, 49);
    ASSERT_EQ(ShiftSectionsParallel(2.5, 0), 1);
    EXPECT_DOUBLE_EQ(GetPlanSection(1)->planHeight, 47.5);
    EXPECT_EQ(GetPlanSection(1)->leftCount, 0);
    EXPECT_EQ(GetPlanSection(1)->rightCount, 0);
}

// Random sections of gentle and steep pieces and vertical walls (at the centre, inside and
// at the ends), one side, both or neither, shifts from centimetres to beyond the section's
// width, down and up, with and without a datum; the sections of the mended faults first.
// Measured against the ground polyline alone, sampled every 5 mm along the plan line and
// at its corners: no point nearer the ground than the shift (less a millimetre) or farther
// than a quarter-turn corner allows (the shift over cos 45, plus the millimetre), every
// point on the shifted side of the ground, the line from the ground's first offset to its
// last with offsets increasing, the centre on it, and the floor exactly the datum where
// the unfloored line lies below it.
TEST_F(SectionShift, RandomSectionsKeepTheShiftFromTheGroundEndsAndCentreIncluded) {
    using Points = std::vector<std::pair<double, double>>;
    struct Ground {
        double centre;
        Points left, right;
        double shift, datum;
    };
    constexpr double kNoDatum = -1e9;
    std::vector<Ground> sections = {
        {50, {{-10, 50}}, {{0.1, 49}}, 1, kNoDatum},
        {50, {}, {}, 1, kNoDatum},
        {50, {{-10, 50}}, {{10, 50}, {10, 40}}, 1, kNoDatum},
        // Offsets that turn back (a point moved past its neighbour in the section window).
        {50, {{-10, 50}}, {{5, 50}, {8, 49}, {6, 47}}, 1, kNoDatum},
        {50, {{-3, 49}, {-6, 52}, {-2, 53}}, {{4, 50}, {4, 48}, {2, 46}, {9, 47}}, -1.5, kNoDatum},
    };
    const int count = testsupport::RandomCaseCount(400);
    std::mt19937 rng(58115);
    auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    while (static_cast<int>(sections.size()) < count) {
        Ground g{uniform(40, 60), {}, {}, 0, kNoDatum};
        double low = g.centre, high = g.centre, width = 0;
        for (int side = 0; side < 2; ++side) {
            const int pieces = chance(0.2) ? 0 : std::uniform_int_distribution<int>(1, 6)(rng);
            double o = 0, z = g.centre;
            for (int k = 0; k < pieces; ++k) {
                const double kind = uniform(0, 1);
                if (kind < 0.12 && o > 0.2) {
                    // Turning back towards the centre, or to an offset already used.
                    const Points& before = side == 0 ? g.left : g.right;
                    o = chance(0.3) && k > 0 ? std::fabs(before[std::uniform_int_distribution<int>(0, k - 1)(rng)].first)
                                             : std::max(0.05, o - uniform(0.1, 4));
                    z += (chance(0.5) ? -1 : 1) * uniform(0, 5);
                } else if (kind < 0.2) {
                    z += (chance(0.5) ? -1 : 1) * uniform(0.5, 8);  // a wall
                } else if (kind < 0.5) {
                    const double w = uniform(0.05, 2);
                    o += w, z += (chance(0.5) ? -1 : 1) * uniform(2, 40) * w;
                } else {
                    const double w = uniform(0.2, 6);
                    o += w, z += uniform(-0.8, 0.8) * w;
                }
                (side == 0 ? g.left : g.right).emplace_back(side == 0 ? -o : o, z);
                low = std::min(low, z), high = std::max(high, z);
            }
            width += o;
        }
        const double regime = uniform(0, 1);
        g.shift = regime < 0.4 ? uniform(0.05, 1) : regime < 0.7 ? uniform(1, 4) : (width + 0.5) * uniform(1, 3);
        if (chance(0.15)) g.shift = -g.shift;
        if (chance(0.3)) g.datum = uniform(low - 2 * std::fabs(g.shift), high);
        sections.push_back(g);
    }
    int turned = 0;
    int clean = 0, endWalls = 0, steepEnds = 0, alone = 0, wide = 0, raised = 0, floored = 0, reported = 0;
    for (size_t n = 0; n < sections.size(); ++n) {
        const Ground& g = sections[n];
        std::string fault;
        auto fail = [&fault](const std::string& what) {
            if (fault.empty()) fault = what;
        };
        CrossSection& s = MakeSection(1, "R", 0, g.centre);
        for (const auto& [o, z] : g.left) AddLeft(s, o, z);
        for (const auto& [o, z] : g.right) AddRight(s, o, z);
        const Line ground = GroundLine(s);
        const double shift = std::fabs(g.shift), up = g.shift < 0 ? -1 : 1;
        ASSERT_EQ(ShiftSectionsParallel(g.shift, kNoDatum), 1);
        const Line loose = PlanLine(*GetPlanSection(1));
        Line plan = loose;
        if (g.datum != kNoDatum) {
            ASSERT_EQ(ShiftSectionsParallel(g.shift, g.datum), 1);
            plan = PlanLine(*GetPlanSection(1));
        }
        const PlanSection& p = *GetPlanSection(1);
        for (const Line* line : {&loose, const_cast<const Line*>(&plan)}) {
            for (size_t k = 1; k < line->x.size(); ++k)
                if (!(line->x[k] > line->x[k - 1])) fail("offsets not increasing at " + std::to_string(line->x[k]));
            const double from = *std::min_element(ground.x.begin(), ground.x.end());
            const double to = *std::max_element(ground.x.begin(), ground.x.end());
            if (std::fabs(line->x.front() - from) > 1e-9 || std::fabs(line->x.back() - to) > 1e-9)
                fail("line from " + std::to_string(line->x.front()) + " to " + std::to_string(line->x.back()));
        }
        if (std::fabs(HeightOn(plan, 0) - p.planHeight) > 1e-9) fail("centre off the line");
        // Every sample of the line, the floored line against the unfloored one.
        for (const double x : Samples(plan)) {
            const double y = HeightOn(plan, x), y0 = HeightOn(loose, x);
            if (std::fabs(y - std::max(y0, g.datum)) > 1e-6) fail("floor at " + std::to_string(x));
        }
        bool turnsBack = false;
        for (size_t k = 1; k < ground.x.size(); ++k) turnsBack = turnsBack || ground.x[k] < ground.x[k - 1];
        turned += turnsBack;
        for (size_t k = 1; k < loose.x.size(); ++k) {
            const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(loose.x[k] - loose.x[k - 1],
                                                                                loose.y[k] - loose.y[k - 1]) / 0.005)));
            for (int j = 0; j <= steps; ++j) {
                const double t = static_cast<double>(j) / steps;
                const double x = j == steps ? loose.x[k] : loose.x[k - 1] + t * (loose.x[k] - loose.x[k - 1]);
                const double y = j == steps ? loose.y[k] : loose.y[k - 1] + t * (loose.y[k] - loose.y[k - 1]);
                const double d = DistanceToLine(ground, x, y);
                const std::string at = " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                if (d < shift - 1e-3) fail("nearer than the shift: " + std::to_string(d) + at);
                // Under an overhang the line drops steeply past it: there only its corners lie
                // on the widened ground.
                if (d > shift * std::sqrt(2.0) + 1e-3 && (!turnsBack || j == 0 || j == steps))
                    fail("farther than a corner: " + std::to_string(d) + at);
                const double side = up * (GroundAt(ground, x, up < 0) - y);
                if (!(side >= shift - 1e-3)) fail("not the shift beside the ground" + at);
            }
        }
        const auto isWall = [](const Points& side, const double centre) {
            if (side.empty()) return false;
            const double o = side.size() > 1 ? side[side.size() - 2].first : 0;
            return side.back().first == o && side.back().second != (side.size() > 1 ? side[side.size() - 2].second : centre);
        };
        const auto isSteep = [](const Points& side, const double centre) {
            if (side.empty()) return false;
            const double o = side.size() > 1 ? side[side.size() - 2].first : 0;
            const double z = side.size() > 1 ? side[side.size() - 2].second : centre;
            return std::fabs(side.back().second - z) > 2 * std::fabs(side.back().first - o);
        };
        endWalls += isWall(g.left, g.centre) || isWall(g.right, g.centre);
        steepEnds += isSteep(g.left, g.centre) || isSteep(g.right, g.centre);
        alone += g.left.empty() && g.right.empty();
        wide += shift > ground.x.back() - ground.x.front();
        raised += g.shift < 0;
        floored += g.datum != kNoDatum && *std::min_element(loose.y.begin(), loose.y.end()) < g.datum;
        if (fault.empty()) {
            ++clean;
        } else if (reported++ < 10) {
            ADD_FAILURE() << "section " << n << " (shift " << g.shift << ", datum " << g.datum << "): " << fault
                          << "\n  ground: " << Describe(GroundLine(s)) << "\n  plan:   " << Describe(loose);
        }
    }
    std::printf(
        "%d of %zu random sections clean (%d with an end wall, %d a steep end, %d a centre alone, %d a shift "
        "wider than the section, %d raised, %d floored, %d turning back)\n",
        clean, sections.size(), endWalls, steepEnds, alone, wide, raised, floored, turned);
    EXPECT_EQ(clean, static_cast<int>(sections.size()));
}

// A ground end with a twin micrometres to a millimetre beside it (surveyed twice, a wall
// less than a millimetre high): the line still runs from the ground's first offset to its
// last, and no nearer the ground than the shift less the millimetre the twin is apart.
TEST_F(SectionShift, TwinsAtTheEndsKeepTheLineToTheGroundsEnds) {
    const double apart[] = {1e-6, 1e-5, 1e-4, 5e-4, 9e-4, 0.001};
    const struct {
        double along, up;  // the twin's direction from the end point
    } ways[] = {{1, 0}, {0.6, 0.8}, {0.6, -0.8}, {0, 1}, {0, -1}, {-0.6, 0.8}};
    int32_t n = 0;
    for (const double d : apart)
        for (const auto& w : ways)
            for (const double shift : {0.5, -0.5, 3.0})
                for (const int ends : {1, 2, 3}) {  // right, left, both
                    SCOPED_TRACE(testing::Message() << "apart " << d << " way " << w.along << "," << w.up << " shift "
                                                    << shift << " ends " << ends);
                    InitRouteSectionDefaults();
                    CreateSectionBlocks();
                    const double centre = n++ % 2 ? 1e5 + 50 : 50;
                    CrossSection& s = MakeSection(1, "T", 0, centre);
                    const std::vector<std::pair<double, double>> side{{2, centre + 0.5}, {5, centre - 1}, {8, centre}};
                    for (int k = 0; k < 2; ++k) {
                        const bool twin = ends & (k == 0 ? 1 : 2);
                        for (const auto& [o, z] : side) k == 0 ? AddRight(s, o, z) : AddLeft(s, -o, z);
                        if (twin) {
                            const auto& [o, z] = side.back();
                            k == 0 ? AddRight(s, o + w.along * d, z + w.up * d) : AddLeft(s, -(o + w.along * d), z + w.up * d);
                        }
                    }
                    const Line ground = GroundLine(s);
                    ASSERT_EQ(ShiftSectionsParallel(shift, -1e9), 1);
                    const Line plan = PlanLine(*GetPlanSection(1));
                    EXPECT_NEAR(plan.x.front(), *std::min_element(ground.x.begin(), ground.x.end()), 1e-9);
                    EXPECT_NEAR(plan.x.back(), *std::max_element(ground.x.begin(), ground.x.end()), 1e-9);
                    for (size_t k = 1; k < plan.x.size(); ++k) EXPECT_GT(plan.x[k], plan.x[k - 1]) << k;
                    if (shift > 0) {
                        EXPECT_GE(NearestApproach(ground, plan, -1e9), shift - d - 1e-9);
                    }
                    if (HasFailure()) return;
                }
}

// Random grounds with twins micrometres to a millimetre beside any of their points, near
// 0 and 1e5 m high: the line from the ground's first offset to its last, offsets
// increasing, nowhere nearer the ground (twins included) than the shift less the twins'
// distance, and at the centre on the line.
TEST_F(SectionShift, RandomGroundsWithTwinsAnywhere) {
    const int32_t count = testsupport::RandomCaseCount(200);
    std::mt19937_64 rng(4711);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int32_t n = 0; n < count; ++n) {
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        const double centre = n % 2 ? 1e5 + 50 : 50;
        CrossSection& s = MakeSection(1, "T", 0, centre);
        double apart = 0;
        for (int side = 0; side < 2; ++side) {
            double o = 0, z = centre;
            const int points = 1 + static_cast<int>(rng() % 5);
            for (int k = 0; k < points; ++k) {
                o += 0.5 + 4 * unit(rng);
                z += (unit(rng) - 0.5) * 6;
                side == 0 ? AddLeft(s, -o, z) : AddRight(s, o, z);
                if (rng() % 3 == 0) {
                    const double d = std::exp(std::log(1e-6) + unit(rng) * std::log(1e3));
                    const double turn = unit(rng) * M_PI;  // outwards, up or down
                    const double to = o + d * std::sin(turn), tz = z + d * std::cos(turn);
                    side == 0 ? AddLeft(s, -to, tz) : AddRight(s, to, tz);
                    apart = std::max(apart, d);
                    o = to, z = tz;
                }
            }
        }
        const double shift = (0.1 + 3 * unit(rng)) * (rng() % 4 == 0 ? -1 : 1);
        SCOPED_TRACE(testing::Message() << "case " << n << " shift " << shift);
        const Line ground = GroundLine(s);
        ASSERT_EQ(ShiftSectionsParallel(shift, -1e9), 1);
        const PlanSection& p = *GetPlanSection(1);
        const Line plan = PlanLine(p);
        EXPECT_NEAR(plan.x.front(), ground.x.front(), 1e-9) << Describe(ground);
        EXPECT_NEAR(plan.x.back(), ground.x.back(), 1e-9) << Describe(ground);
        for (size_t k = 1; k < plan.x.size(); ++k) EXPECT_GT(plan.x[k], plan.x[k - 1]) << k;
        if (shift > 0) {
            EXPECT_GE(NearestApproach(ground, plan, -1e9), shift - apart - 1e-9) << Describe(ground) << "\n" << Describe(plan);
        }
        if (HasFailure()) return;
    }
}

// Measured against the ground only: at every ground vertex the shifted line passes at
// least the shift below it, and its nearest point is between the shift (a valley corner
// or a straight run) and the shift over cos 45 (the sharpest ridge below).
TEST_F(SectionShift, ParallelLineStaysTheShiftBelowEveryGroundVertex) {
    struct Case {
        const char* what;
        std::vector<double> offsets, heights;
        bool left;
        double shift;
    };
    const std::vector<Case> cases = {
        {"rise after first", {0, 10, 20}, {50, 50, 60}, false, 1},
        {"rise after first, left", {0, -10, -20}, {50, 50, 60}, true, 1},
        {"step down", {0, -10, -20, -30}, {50, 50, 40, 40}, true, 1},
        {"ridge then valley", {0, 8, 16, 24, 32}, {50, 53, 53, 49, 52}, false, 0.8},
        {"gentle hill", {0, 5, 10, 15, 20, 25}, {50, 51, 51.5, 51.5, 51, 50}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Side side = ShiftSide(c.offsets, c.heights, c.left, c.shift, -1e9);
        // The plan line from the centre outwards, in distance from the centre.
        std::vector<double> xs = {0}, ys = {side.start};
        for (size_t k = 0; k < side.offsets.size(); ++k) xs.push_back(std::fabs(side.offsets[k])), ys.push_back(side.heights[k]);
        ASSERT_GE(xs.size(), 2u);
        EXPECT_NEAR(xs.back(), std::fabs(c.offsets.back()), 1e-9);
        for (size_t k = 1; k < c.offsets.size(); ++k) {
            const double vx = std::fabs(c.offsets[k]), vy = c.heights[k];
            double at = NAN, nearest = INFINITY;
            for (size_t m = 1; m < xs.size(); ++m) {
                const double ax = xs[m - 1], ay = ys[m - 1], bx = xs[m], by = ys[m];
                if (vx >= ax - 1e-12 && vx <= bx + 1e-12 && bx > ax) at = ay + (by - ay) * (vx - ax) / (bx - ax);
                const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
                const double t = len2 > 0 ? std::clamp(((vx - ax) * dx + (vy - ay) * dy) / len2, 0.0, 1.0) : 0.0;
                nearest = std::min(nearest, std::hypot(ax + t * dx - vx, ay + t * dy - vy));
            }
            SCOPED_TRACE(k);
            ASSERT_FALSE(std::isnan(at));
            EXPECT_LE(at, vy - c.shift + 1e-9);
            EXPECT_GE(nearest, c.shift - 1e-9);
            EXPECT_LE(nearest, c.shift * std::sqrt(2.0) + 1e-9);
        }
    }
}

// Random sections with a valley or a ridge at the centre, gentle and steep. The plan line,
// sampled every centimetre and at every vertex by its own interpolation, never comes
// nearer than the shift below the ground; at the centre it lies on the offset lines of the
// two first segments, sqrt(1 + slope^2) times the shift below the centre: the lower of the
// two under a ridge, the higher in a valley (there they meet beside the centre). In a
// valley the first slopes stay within 1, a bend of at most a right angle, which gets a
// single corner.
TEST_F(SectionShift, RandomSectionsStayTheShiftBelowTheGroundCentreIncluded) {
    struct Regime {
        const char* what;
        double maxSlope, shift;
    };
    std::mt19937 rng(50503);
    auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (const Regime& r : {Regime{"gentle", 0.5, 0.5}, Regime{"steep", 1.2, 1.0}}) {
        for (const bool valley : {true, false}) {
            int above = 0, offCentre = 0;
            double worst = 0, worstCentre = 0;
            for (int n = 0; n < 30; ++n) {
                SCOPED_TRACE(std::string(r.what) + (valley ? " valley " : " ridge ") + std::to_string(n));
                const double h = 50;
                CrossSection& s = MakeSection(1, "R", 0, h);
                double firstSlope[2] = {0, 0};
                // Ground of each side from the centre outwards, as distance and height.
                std::vector<double> ground[2][2];
                for (int side = 0; side < 2; ++side) {
                    const int count = std::uniform_int_distribution<int>(2, 8)(rng);
                    double o = 0, z = h;
                    for (int k = 1; k <= count; ++k) {
                        double slope = uniform(-r.maxSlope, r.maxSlope);
                        // The first segment long enough that no later one reaches the centre.
                        double width = k == 1 ? uniform(2 * r.shift, 4) : uniform(0.2, 4);
                        if (k == 1) {
                            slope = valley ? uniform(0.05, std::min(r.maxSlope, 1.0)) : -uniform(0.05, r.maxSlope);
                            firstSlope[side] = slope;
                        }
                        o += width, z += slope * width;
                        if (side == 0)
                            AddLeft(s, -o, z);
                        else
                            AddRight(s, o, z);
                        ground[side][0].push_back(o), ground[side][1].push_back(z);
                    }
                }
                ASSERT_EQ(ShiftSectionsParallel(r.shift, -1e9), 1);
                const PlanSection& p = *GetPlanSection(1);
                // Both lines across the whole section, offsets increasing.
                std::vector<double> gx, gy, px, py;
                for (size_t k = ground[0][0].size(); k-- > 0;)
                    gx.push_back(-ground[0][0][k]), gy.push_back(ground[0][1][k]);
                gx.push_back(0), gy.push_back(h);
                for (size_t k = 0; k < ground[1][0].size(); ++k)
                    gx.push_back(ground[1][0][k]), gy.push_back(ground[1][1][k]);
                for (int32_t k = p.leftCount; k >= 1; --k)
                    px.push_back(p.points[k].leftOffset), py.push_back(p.points[k].leftHeight);
                px.push_back(0), py.push_back(p.planHeight);
                for (int32_t k = 1; k <= p.rightCount; ++k)
                    px.push_back(p.points[k].rightOffset), py.push_back(p.points[k].rightHeight);
                for (size_t k = 1; k < px.size(); ++k) ASSERT_GT(px[k], px[k - 1]) << k;
                EXPECT_NEAR(px.front(), gx.front(), 1e-9);
                EXPECT_NEAR(px.back(), gx.back(), 1e-9);
                auto at = [](const std::vector<double>& xs, const std::vector<double>& ys, double x) {
                    size_t k = 1;
                    while (k + 1 < xs.size() && xs[k] < x) ++k;
                    return ys[k - 1] + (ys[k] - ys[k - 1]) * (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
                };
                std::vector<double> samples = gx;
                samples.insert(samples.end(), px.begin(), px.end());
                for (double x = gx.front(); x < gx.back(); x += 0.01) samples.push_back(x);
                double excess = -INFINITY, where = 0;
                for (const double x : samples) {
                    const double e = at(px, py, x) - (at(gx, gy, x) - r.shift);
                    if (e > excess) excess = e, where = x;
                }
                EXPECT_LE(excess, 1e-6) << "at offset " << where;
                const double lineL = h - r.shift * std::hypot(1.0, firstSlope[0]);
                const double lineR = h - r.shift * std::hypot(1.0, firstSlope[1]);
                const double centre = valley ? std::max(lineL, lineR) : std::min(lineL, lineR);
                EXPECT_NEAR(p.planHeight, centre, 1e-6);
                above += excess > 1e-6;
                offCentre += std::fabs(p.planHeight - centre) > 1e-6;
                worst = std::max(worst, excess);
                worstCentre = std::max(worstCentre, p.planHeight - centre);
            }
            std::printf(
                "%s %s: above the ground less the shift in %d of 30 (up to %.3f m), centre off in "
                "%d "
                "(up to %.3f m above)\n",
                r.what, valley ? "valley" : "ridge", above, worst, offCentre, worstCentre);
        }
    }
}

TEST_F(SectionShift, FilesByteForByte) {
    CrossSection& s = MakeSection(1, "NO.1+5.25", 20, 10.5);
    s.height2 = 11;
    s.centreX = 100, s.centreY = 200;
    s.leftDirX = -1, s.leftDirY = 0, s.rightDirX = 1, s.rightDirY = 0;
    AddLeft(s, -5, 10);
    AddLeft(s, -0.0004, 9);
    AddRight(s, 6, 12.25);
    ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
    const std::filesystem::path doc = m_dir / "shifted.ALG";
    ASSERT_EQ(WriteShiftedSections(doc, 0), 0);
    std::string odn, jdn, rnd;
    ASSERT_TRUE(ReadFileBytes(m_dir / "shifted.ODN", odn));
    ASSERT_TRUE(ReadFileBytes(m_dir / "shifted.JDN", jdn));
    EXPECT_EQ(odn, Stars() +
                       "  1NO.1+5.25         20.000       9.500      11.000  0\r\n"
                       "    -5.000     9.000\r\n"
                       "     6.000    11.250\r\n"
                       "E\r\n");
    EXPECT_EQ(jdn, Stars() +
                       "    1\r\n    1\r\n"
                       "NO.1+5.25         20.000       9.500      11.000\r\n"
                       "E\r\n");
    ASSERT_EQ(WriteSectionPointsRnd(m_dir / "points.RND"), 0);
    ASSERT_TRUE(ReadFileBytes(m_dir / "points.RND", rnd));
    EXPECT_EQ(rnd, Stars() +
                       "NO.1+5.2        100.0000        200.0000       9.500  0  0  3\r\n"
                       "                 95.0000        200.0000       9.000  0  0  3\r\n"
                       "                 99.9996        200.0000       8.000  0  0  3\r\n"
                       "                106.0000        200.0000      11.250  0  0  3\r\n");
    // Only the files asked for.
    std::filesystem::remove(m_dir / "shifted.JDN");
    ASSERT_EQ(WriteShiftedSections(doc, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "shifted.JDN"));
}

// Plan heights, distances and places a hair below zero, where the files' decimals print
// zero: the shifted .ODN and .JDN and the points file hold no "-0.000" or "-0.0000", as
// Python reads their fields.
TEST_F(SectionShift, ValuesThatPrintAsZeroAreWrittenWithoutASign) {
    testsupport::NearPrintedZero z(9402);
    const int32_t cases = testsupport::RandomCaseCount(20);
    std::vector<std::string> texts(3);  // each file kind, the cases one after another
    for (int32_t c = 0; c < cases; ++c) {
        for (int32_t k = 1; k <= 2; ++k) {
            CrossSection& s = MakeSection(k, "NO.1", 20.0 * k, 10);
            s.centreX = 100, s.centreY = 200;
            s.leftDirX = -1, s.leftDirY = 0, s.rightDirX = 1, s.rightDirY = 0;
            AddLeft(s, -5, 10);
            AddRight(s, 6, 12);
        }
        ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
        for (int32_t k = 1; k <= 2; ++k) {
            CrossSection& s = *GetCrossSection(k);
            PlanSection& p = *GetPlanSection(k);
            ASSERT_GE(p.leftCount, 1);
            ASSERT_GE(p.rightCount, 1);
            s.distance = z.Three(), s.height2 = z.Three(), s.centreX = z.Four(), s.centreY = z.Four() + (k == 2 ? 1e6 : 0);
            p.planHeight = z.Three();
            p.points[1].leftHeight = z.Three(), p.points[1].rightHeight = z.Three();
        }
        std::string refusal;
        const std::string rnd = FormatSectionPointsRndText(&refusal);
        EXPECT_EQ(refusal, "");
        const std::string now[] = {FormatShiftedOdnText(), FormatShiftedJdnText(), rnd};
        for (size_t k = 0; k < texts.size(); ++k) texts[k] += now[k];
    }
    EXPECT_EQ(testsupport::SignedZeroFields(texts, m_dir), std::vector<std::string>{});
}

// The points file's 8 name columns hold whole double-byte characters: a lead byte cut off
// its trail would swallow the blank before X. A tab, which would split the field, is a blank.
TEST_F(SectionShift, PointsFileNamesAreCutToWholeCharacters) {
    const struct {
        const char* name;
        const char* columns;
    } cases[] = {{"測点A基準", "測点A基 "}, {"基準点ABCD", "基準点AB"}, {"A\tB", "A B     "}};
    for (int32_t k = 1; k <= 3; ++k) {
        CrossSection& s = MakeSection(k, Utf8ToCp932(cases[k - 1].name).c_str(), k, 10);
        s.centreX = 100 + k, s.centreY = 200;
    }
    ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
    ASSERT_EQ(WriteSectionPointsRnd(m_dir / "points.RND"), 0);
    std::string rnd;
    ASSERT_TRUE(ReadFileBytes(m_dir / "points.RND", rnd));
    rnd.erase(0, Stars().size());
    for (int32_t k = 1; k <= 3; ++k) {
        const std::string line = rnd.substr(0, rnd.find("\r\n"));
        rnd.erase(0, line.size() + 2);
        EXPECT_EQ(line.substr(0, 8), Utf8ToCp932(cases[k - 1].columns)) << k;
        EXPECT_EQ(line.substr(8, 16), FormatString("%16.4f", 100.0 + k)) << k;
    }
}

// The points file's lines are wider than the random-point columns that read it back (X
// and Y 14, the height 10): a value at their edge reads back whole; one past it, on a centre
// or a side line, refuses the file before it is opened, the old file left as it was.
TEST_F(SectionShift, PointsFileValuesPastTheReadColumnsAreRefused) {
    enum Where { kCentre, kLeftX, kRightY };
    const struct {
        Where where;
        double x, y, z;
        bool written;
    } cases[] = {
        {kCentre, -99999999.9999, 999999999.9999, -99999.999, true},
        {kLeftX, -99999999.99994, 0, 999999.999, true},
        {kRightY, 0, 999999999.99994, -99999.9994, true},
        {kCentre, 512345.125, 1e6 + 0.0001, 999999.9994, true},
        {kCentre, -100000000, 5, 1, false},
        {kCentre, 5, 1000000000, 1, false},
        {kCentre, 5, 5, -99999.9995, false},
        {kLeftX, -99999999.99995, 0, 1, false},
        {kLeftX, 1000000000, 0, 1, false},
        {kRightY, 0, -100000000, 1, false},
        {kRightY, 0, 5, 1000000, false},
        {kLeftX, 5, 0, -100000, false},
    };
    const std::filesystem::path file = m_dir / "points.RND";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where << " " << c.x << " " << c.y << " " << c.z);
        g_crossSectionCount = 0;
        CrossSection& s = MakeSection(1, "P", 0, 1);
        AddLeft(s, -1, 1);
        ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
        PlanSection& p = *GetPlanSection(1);
        p.points.assign(2, PlanPoint{});
        p.leftCount = p.rightCount = 0;
        s.centreX = s.centreY = 0, p.planHeight = 1;
        s.leftDirX = s.leftDirY = s.rightDirX = s.rightDirY = 0;
        // A side point lies at |offset| along its direction from the centre: one coordinate
        // is the offset itself, the other the centre's 0.
        if (c.where == kCentre) {
            s.centreX = c.x, s.centreY = c.y, p.planHeight = c.z;
        } else if (c.where == kLeftX) {
            p.leftCount = 1, s.leftDirX = c.x < 0 ? -1 : 1;
            p.points[1].leftOffset = -std::fabs(c.x), p.points[1].leftHeight = c.z;
        } else {
            p.rightCount = 1, s.rightDirY = c.y < 0 ? -1 : 1;
            p.points[1].rightOffset = std::fabs(c.y), p.points[1].rightHeight = c.z;
        }
        ASSERT_TRUE(WriteFileBytes(file, "old"));
        ClearRecordedMessages();
        ASSERT_EQ(WriteSectionPointsRnd(file), c.written ? 0 : -1);
        if (!c.written) {
            std::string kept;
            ASSERT_TRUE(ReadFileBytes(file, kept));
            EXPECT_EQ(kept, "old");
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("桁数に収まらない"), std::string::npos);
            continue;
        }
        testsupport::ExpectLastRndPointReadBack(file, c.where == kCentre ? 1 : 2, c.x, c.y, c.z);
    }
}

// Shifts the dialog takes (any number), which put the plan line at and a hair beside the
// widest number the columns hold: a file that is written holds every number in its own
// columns as Python slices them; one whose columns cannot hold a number is refused with a
// message naming the section, no file written and the plan sections kept.
TEST_F(SectionShift, ShiftedNumbersWiderThanTheirColumnsAreRefusedAndTheRestSliceBack) {
    const struct {
        double distance, ground, shift, datum;
        bool written;
    } cases[] = {
        {20, 10, 1, -1e9, true},
        {20, 10, 10 + 99999.999, -1e9, true},
        {20, 10, 10 + 99999.9994999, -1e9, true},
        {20, 10, 1e6, -5, true},  // floored at the datum
        {20, 10, 10 - 999999.999, -1e9, true},
        {99999999.999, 10, 1, -1e9, true},
        {-9999999.999, 10, 1, -1e9, true},
        {20, 10, 10 + 99999.9995, -1e9, false},
        {20, 10, 10 + 99999.9995 + 1e-9, -1e9, false},
        {20, 10, 1e6, -1e9, false},
        {20, 10, 10 + 123456.789, -1e9, false},
        {20, 10, 10 - 999999.9995, -1e9, false},
        {20, 10, -1e6, -1e9, false},
        {99999999.9995, 10, 1, -1e9, false},
        {1e8, 10, 1, -1e9, false},
        {-10000000, 10, 1, -1e9, false},
        {20, 10, std::numeric_limits<double>::infinity(), -1e9, false},
    };
    std::vector<std::array<double, 10>> written;  // the numbers each written pair holds
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.distance << " " << c.ground << " shift "
                                        << c.shift << " datum " << c.datum);
        g_crossSectionCount = 0;
        CrossSection& s = MakeSection(1, "NO.1", c.distance, c.ground);
        AddLeft(s, -5, c.ground), AddRight(s, 5, c.ground);
        MakeSection(2, "NO.2", 40, 10);
        ASSERT_EQ(ShiftSectionsDown(c.shift, c.datum), 1);
        const PlanSection& p = *GetPlanSection(1);
        ASSERT_EQ(p.leftCount, 1);
        ASSERT_EQ(p.rightCount, 1);
        const double plan = p.planHeight;
        const std::filesystem::path doc = m_dir / "wide.ALG";
        ASSERT_TRUE(WriteFileBytes(m_dir / "wide.ODN", "old"));
        std::filesystem::remove(m_dir / "wide.JDN");
        ClearRecordedMessages();
        const int32_t result = WriteShiftedSections(doc, 0);
        EXPECT_EQ(result, c.written ? 0 : -1);
        if (result != (c.written ? 0 : -1)) continue;
        if (!c.written) {
            std::string kept;
            ASSERT_TRUE(ReadFileBytes(m_dir / "wide.ODN", kept));
            EXPECT_EQ(kept, "old");
            EXPECT_FALSE(std::filesystem::exists(m_dir / "wide.JDN"));
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("横断 1（NO.1）"), std::string::npos) << RecordedMessages()[0].text;
            EXPECT_EQ(GetPlanSection(1)->planHeight, plan);
            continue;
        }
        EXPECT_TRUE(RecordedMessages().empty());
        const std::string n = std::to_string(written.size());
        std::filesystem::rename(m_dir / "wide.ODN", m_dir / ("wide" + n + ".ODN"));
        std::filesystem::rename(m_dir / "wide.JDN", m_dir / ("wide" + n + ".JDN"));
        written.push_back({c.distance, plan, 0, -5, p.points[1].leftHeight, 5, p.points[1].rightHeight, c.distance,
                           plan, 0});
    }
    // Section line: distance, plan height, second height in columns 16-51; the points in
    // columns 1-20; the longitudinal file's numbers in columns 13-48.
    const std::optional<std::string> out = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "for n in range(int(sys.argv[2])):\n"
        "  o = open(\"%s/wide%d.ODN\" % (sys.argv[1], n), \"rb\").read().decode(\"latin-1\").split(\"\\r\\n\")\n"
        "  j = open(\"%s/wide%d.JDN\" % (sys.argv[1], n), \"rb\").read().decode(\"latin-1\").split(\"\\r\\n\")\n"
        "  print(*(repr(float(o[5][a:b])) for a, b in ((15, 27), (27, 39), (39, 51))))\n"
        "  print(*(repr(float(o[k][a:b])) for k in (6, 7) for a, b in ((0, 10), (10, 20))), o[8])\n"
        "  print(*(repr(float(j[7][a:b])) for a, b in ((12, 24), (24, 36), (36, 48))))\n"
        "' '" + m_dir.string() + "' " + std::to_string(written.size()));
    ASSERT_TRUE(out.has_value());
    std::istringstream back(*out);
    for (const std::array<double, 10>& want : written) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "distance " << want[0] << " plan " << want[1]);
        std::string field;
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_TRUE(back >> field);
            double v = 0;
            ASSERT_TRUE(ParseNumberField(field, &v)) << field;
            EXPECT_NEAR(v, want[i], 0.0005 + 1e-12 * std::fabs(want[i])) << i;
            if (i == 6) {
                ASSERT_TRUE(back >> field);
                EXPECT_EQ(field, "E") << "the first section ends after its two points";
            }
        }
    }
    std::string extra;
    EXPECT_FALSE(back >> extra) << "Python read more than was written: " << extra;
}

// Section names past the twelve name columns: the shifted files hold whole characters as
// iconv reads them, the numbers in their columns.
TEST_F(SectionShift, LongCp932NamesAreCutBetweenCharacters) {
    const struct {
        const char* name;
        const char* field;
    } cases[] = {{"Aあいうえおか", "Aあいうえお "}, {"あいうえおかき", "あいうえおか"}};
    for (int32_t k = 1; k <= 2; ++k) MakeSection(k, Utf8ToCp932(cases[k - 1].name).c_str(), 20, 10.5);
    ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
    ASSERT_EQ(WriteShiftedSections(m_dir / "shifted.ALG", 0), 0);
    std::string odn, jdn;
    ASSERT_TRUE(testsupport::IconvCp932ToUtf8(m_dir / "shifted.ODN", &odn));
    ASSERT_TRUE(testsupport::IconvCp932ToUtf8(m_dir / "shifted.JDN", &jdn));
    for (int32_t k = 1; k <= 2; ++k) {
        const std::string field = cases[k - 1].field;
        EXPECT_NE(odn.find(FormatString("\r\n%3d", k) + field + "      20.000       9.500"), std::string::npos) << odn;
        EXPECT_NE(jdn.find("\r\n" + field + "      20.000       9.500"), std::string::npos) << jdn;
    }
}

TEST_F(SectionShift, NumbersFrom1000AreWrittenAsZero) {
    for (int32_t k = 1; k <= 1000; ++k) MakeSection(k, "S", k, 1);
    ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
    const std::string odn = FormatShiftedOdnText();
    EXPECT_NE(odn.find("999S   "), std::string::npos);
    EXPECT_NE(odn.find("  0S   "), std::string::npos);
}

// Saved before any calculation, or after a ground section was added past the calculated
// ones: the files hold the shifted sections only, never one at height 0 without points; with
// none, the user is told and no file is made.
TEST_F(SectionShift, OnlyShiftedSectionsAreWritten) {
    const std::filesystem::path doc = m_dir / "shifted.ALG";
    const std::filesystem::path points = m_dir / "points.RND";
    auto section = [](int32_t k) {
        CrossSection& s = MakeSection(k, ("S" + std::to_string(k)).c_str(), 10.0 * k, 50);
        s.centreX = 100, s.centreY = 200 + k;
        s.leftDirX = -1, s.leftDirY = 0, s.rightDirX = 1, s.rightDirY = 0;
        AddLeft(s, -5, 52);
        AddRight(s, 5, 48);
    };
    section(1);
    section(2);
    ClearRecordedMessages();
    EXPECT_EQ(WriteShiftedSections(doc, 0), -1);
    EXPECT_EQ(WriteSectionPointsRnd(points), -1);
    EXPECT_EQ(RecordedMessages().size(), 2u);
    for (const char* ext : {".ODN", ".JDN"}) EXPECT_FALSE(std::filesystem::exists(m_dir / ("shifted" + std::string(ext))));
    EXPECT_FALSE(std::filesystem::exists(points));

    ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
    section(3);
    ASSERT_EQ(WriteShiftedSections(doc, 0), 0);
    ASSERT_EQ(WriteSectionPointsRnd(points), 0);
    std::string odn, jdn, rnd;
    ASSERT_TRUE(ReadFileBytes(m_dir / "shifted.ODN", odn));
    ASSERT_TRUE(ReadFileBytes(m_dir / "shifted.JDN", jdn));
    ASSERT_TRUE(ReadFileBytes(points, rnd));
    EXPECT_EQ(odn, Stars() +
                       "  1S1                10.000      49.000       0.000  0\r\n"
                       "    -5.000    51.000\r\n     5.000    47.000\r\nE\r\n"
                       "  2S2                20.000      49.000       0.000  0\r\n"
                       "    -5.000    51.000\r\n     5.000    47.000\r\nE\r\n");
    EXPECT_EQ(jdn, Stars() + "    1\r\n    1\r\n"
                             "S1                10.000      49.000       0.000\r\n"
                             "S2                20.000      49.000       0.000\r\nE\r\n");
    EXPECT_EQ(rnd.find("S3"), std::string::npos) << rnd;
    EXPECT_EQ(std::count(rnd.begin(), rnd.end(), '\n'), 5 + 2 * 3);
}

// A .JDN that cannot be written (a folder of its name) leaves the .ODN beside it as it was:
// the two describe the same plan sections or none.
TEST_F(SectionShift, ShiftedOdnStaysWhenItsJdnCannotBeWritten) {
    MakeSection(1, "S", 0, 1);
    ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
    const std::filesystem::path doc = m_dir / "shifted.ALG";
    ASSERT_TRUE(WriteFileBytes(m_dir / "shifted.ODN", "old contents\r\n"));
    std::filesystem::create_directory(m_dir / "shifted.JDN");
    ClearRecordedMessages();
    EXPECT_EQ(WriteShiftedSections(doc, 0), -1);
    std::string odn;
    ASSERT_TRUE(ReadFileBytes(m_dir / "shifted.ODN", odn));
    EXPECT_EQ(odn, "old contents\r\n");
    EXPECT_EQ(RecordedMessages().size(), 1u);
}

TEST_F(SectionShift, UnwritableFilesAreToldAndReturnMinusOne) {
    MakeSection(1, "S", 0, 1);
    ASSERT_EQ(ShiftSectionsDown(1, 0), 1);
    const std::filesystem::path missing = m_dir / "no" / "such" / "shifted.ALG";
    EXPECT_EQ(WriteShiftedSections(missing, 0), -1);
    EXPECT_EQ(WriteSectionPointsRnd(m_dir / "no" / "points.RND"), -1);
    EXPECT_FALSE(RecordedMessages().empty());
}

TEST_F(SectionShift, ShiftedFileReadBackAsPlanGivesTheSamePlanLines) {
    StraightRoute(0, 0, 0, 40);
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        CrossSection& s = MakeSection(i, g_stations[i].name, g_stations[i].addedDistance, 50);
        AddLeft(s, -10, 50), AddLeft(s, -20, 40), AddLeft(s, -30, 40);
        AddRight(s, 10, 50), AddRight(s, 30, 50);
    }
    ASSERT_EQ(ShiftSectionsParallel(1, 0), 1);
    std::vector<PlanSection> before(g_planSections.begin() + 1, g_planSections.begin() + 1 + g_crossSectionCount);
    ASSERT_EQ(WriteShiftedSections(m_dir / "plan.ALG", 1), 0);
    ASSERT_EQ(ReadPlanOdnFile(m_dir / "plan.ODN"), 0);
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const PlanSection& a = before[i - 1];
        const PlanSection& b = *GetPlanSection(i);
        SCOPED_TRACE(i);
        EXPECT_NEAR(b.planHeight, a.planHeight, 1e-3);
        // The reader starts each side at the centre and may close its end against the
        // ground beyond the points read.
        ASSERT_GE(b.leftCount, a.leftCount + 1);
        ASSERT_GE(b.rightCount, a.rightCount + 1);
        EXPECT_NEAR(b.points[1].leftHeight, a.planHeight, 1e-3);
        EXPECT_NEAR(b.points[1].rightHeight, a.planHeight, 1e-3);
        for (int32_t j = 1; j <= a.leftCount; ++j) {
            EXPECT_NEAR(b.points[j + 1].leftOffset, a.points[j].leftOffset, 1e-3);
            EXPECT_NEAR(b.points[j + 1].leftHeight, a.points[j].leftHeight, 1e-3);
        }
        for (int32_t j = 1; j <= a.rightCount; ++j) {
            EXPECT_NEAR(b.points[j + 1].rightOffset, a.points[j].rightOffset, 1e-3);
            EXPECT_NEAR(b.points[j + 1].rightHeight, a.points[j].rightHeight, 1e-3);
        }
    }
}

// Sections of a file whose distances meet no station within a centimetre have no place on
// the plan: the points file leaves them out rather than write survey points at (0, 0);
// those at a station keep theirs. Python's csv and float read the written file back.
TEST_F(SectionShift, PointsFileLeavesOutSectionsWithoutAPlaceOnThePlan) {
    AddStation("NO.0", 0, 1e6, 100, 1e6, 90, 1e6, 110);
    AddStation("NO.1", 20, 1e6 + 20, 100, 1e6 + 20, 90, 1e6 + 20, 110);
    for (const sectiontest::SectionPlaceCase& c : sectiontest::SectionPlaceCases()) {
        SCOPED_TRACE(c.distance);
        // The plan on the ground, of the kind that adds no centre point of its own.
        std::string text[2];
        for (int kind : {0, 1}) {
            text[kind] = Stars() + "  1NO.X        " + c.distance + "       5.000       0.000  " + std::to_string(kind) +
                         "\r\n    -2.000     4.500\r\n     3.000     5.500\r\nE\r\n";
        }
        ASSERT_TRUE(WriteFileBytes(m_dir / "route.ODN", text[0]));
        ASSERT_EQ(ReadOdnFile(m_dir / "route.ALG"), 0);
        ASSERT_TRUE(WriteFileBytes(m_dir / "plan.ODN", text[1]));
        ASSERT_EQ(ReadPlanOdnFile(m_dir / "plan.ODN"), 0);
        const std::filesystem::path file = m_dir / "points.RND";
        ASSERT_EQ(WriteSectionPointsRnd(file), 0);
        const std::string rows = testsupport::RndRowsByPython(file);
        if (c.x != nullptr) {
            const std::string x = std::string(c.x) + ".0000 ";
            EXPECT_EQ(rows, x + "100.0000 5.000\n" + x + "98.0000 4.500\n" + x + "103.0000 5.500\n") << text[1];
        } else {
            EXPECT_EQ(rows, "") << text[1];
        }
    }
}

TEST_F(SectionShift, JacksboroLoweredOneMetreGivesSixtySquareMetres) {
    ASSERT_TRUE(LoadJacksboroTin());
    g_leftCutWidth = g_rightCutWidth = 30;
    StraightRoute(15000, 10000, 15000, 12000);
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const std::filesystem::path ground = m_dir / "ground.ALG", plan = m_dir / "plan.ALG";
    ASSERT_EQ(WriteOdnJdnFiles(ground, 1), 0);
    ASSERT_EQ(ShiftSectionsDown(1, -1000), 1);
    ASSERT_EQ(WriteShiftedSections(plan, 1), 0);
    ASSERT_EQ(ReadOdnFile(ground), 0);
    ASSERT_EQ(ReadPlanOdnFile(WithExtension(plan, ".ODN")), 0);
    CalcEarthwork();
    int32_t full = 0;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection& s = *GetCrossSection(i);
        const PlanSection& p = *GetPlanSection(i);
        SCOPED_TRACE(s.name);
        EXPECT_EQ(p.fillArea, 0);
        if (s.leftCount > 0 && s.rightCount > 0 && s.points[s.leftCount].leftOffset <= -30 + 1e-9 &&
            s.points[s.rightCount].rightOffset >= 30 - 1e-9) {
            EXPECT_NEAR(p.cutArea, 60.0, 1e-6);
            ++full;
        }
    }
    EXPECT_GT(full, 2);
}

}  // namespace

namespace {

class SectionShiftCommand : public sectiontest::SectionFixture {};

TEST_F(SectionShiftCommand, OpeningStartsFromShiftOneAndTheLowestPoint) {
    g_pointZMin = 12.5;
    g_sectionShift.shift = 4;
    SectionShiftWindowOpened();
    EXPECT_EQ(g_sectionShift.shift, 1.0);
    EXPECT_EQ(g_sectionShift.datum, 12.5);
    EXPECT_EQ(g_currentSection, 1);
    SectionShiftWindowClosed();
    EXPECT_EQ(g_currentSection, 0);
}

TEST_F(SectionShiftCommand, EditBoxesTakeAnyNumber) {
    SectionShiftWindowOpened();
    struct Case {
        const char* typed;
        double want;
        const char* shown;
    };
    for (const Case& c : {Case{"-2.5", -2.5, " -2.500"}, Case{"abc", -2.5, " -2.500"}, Case{" 0 ", 0, " 0.000"},
                        Case{"-0.0004", -0.0004, " -4e-04"}, Case{"-0", 0, " 0.000"},
                        Case{"1000000.0004", 1000000.0004, " 1000000.0004"}, Case{"12.25", 12.25, " 12.250"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(SectionShiftAmountLeft(c.typed), c.shown);
        EXPECT_EQ(g_sectionShift.shift, c.want);
        // Passing through the box again keeps the value: a finer one once showed cut to
        // millimetres and was cut to them when the box was left.
        SectionShiftAmountLeft(c.shown);
        EXPECT_EQ(g_sectionShift.shift, c.want);
    }
    EXPECT_EQ(SectionShiftDatumLeft("100"), " 100.000");
    EXPECT_EQ(g_sectionShift.datum, 100.0);
    SectionShiftWindowClosed();
}

TEST_F(SectionShiftCommand, ReadoutMeasuresFromThePressPoint) {
    struct Case {
        SectionWorld cursor;
        const SectionWorld* press;
        const char* text;
    };
    const SectionWorld press{0.0, 100.0};
    const Case cases[] = {
        // 3-4-5: slope 5 m, rise 4 m, grade 80 %.
        {{3.0, 104.0}, &press, "D: +3.000 H:104.000 R:5.000m P:80.000% V:4.000m             "},
        {{-6.0, 92.0}, &press, "D: -6.000 H: 92.000 R:10.000m P:-80.000% V:-8.000m             "},
        // Under a centimetre there is no grade to speak of.
        {{0.005, 100.0}, &press, "D: +0.005 H:100.000 R:0.005m P:0.000% V:0.000m             "},
        {{1.5, 99.25}, nullptr, "D: +1.500 H: 99.250                                            "},
        // A hair left of the centre, below 0 or below the press point reads 0 without a sign.
        {{-1e-9, -4e-4}, nullptr, "D: +0.000 H:  0.000                                            "},
        {{-4e-4, 100.0 - 1e-12}, &press, "D: +0.000 H:100.000 R:0.000m P:0.000% V:0.000m             "},
        {{5.0, 100.0 - 1e-9}, &press, "D: +5.000 H:100.000 R:5.000m P:0.000% V:0.000m             "},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatShiftReadout(c.cursor, c.press), c.text);
}

TEST_F(SectionShiftCommand, PlanPointsAreHitNotGroundPoints) {
    EXPECT_TRUE(EnsureCrossSectionRoom(1, 10, 300));
    CrossSection& ground = *GetCrossSection(1);
    ground = CrossSection{};
    ground.height = 100;
    ground.points.resize(2, SectionPoint{});
    ground.leftCount = ground.rightCount = 1;
    ground.points[1].leftOffset = -5, ground.points[1].leftHeight = 100;
    ground.points[1].rightOffset = 5, ground.points[1].rightHeight = 100;
    g_crossSectionCount = 1;
    g_hasSections = 1;
    ShiftSectionsDown(1.0, 0.0);
    g_currentSection = 1;
    SectionFrame f;
    f.right = 800, f.bottom = 400;
    f.heightOrigin = 100;
    UpdateSectionScale(f, 20, 20, kCrossSectionScaleFactor);
    const SectionPixel onGround = SectionWorldToScreen(f, 5, 100);
    const SectionPixel onPlan = SectionWorldToScreen(f, 5, 99);
    EXPECT_EQ(HitTestPlanPoint(f, 15, onPlan.x, onPlan.y), 1);
    EXPECT_EQ(g_sectionHitRightPoint, 1);
    EXPECT_EQ(g_sectionHitLeftPoint, 0);
    const SectionPixel onLeft = SectionWorldToScreen(f, -5, 99);
    EXPECT_EQ(HitTestPlanPoint(f, 15, onLeft.x, onLeft.y), -1);
    // The ground point lies 1 m = 18 px above the plan point: outside 15 px.
    EXPECT_EQ(HitTestPlanPoint(f, 15, onGround.x, onGround.y - 18), 0);
    // Without a plan record there is nothing to hit.
    g_planSectionCount = 0;
    EXPECT_EQ(HitTestPlanPoint(f, 15, onPlan.x, onPlan.y), 0);
    g_currentSection = 0;
}

}  // namespace

// A ground section along a plane is straight however its points lie on it: collinear
// points, twins micrometres to a millimetre apart, offsets near 0 or 1e6, slopes gentle to
// steep, shifted down or up. Its parallel line is the straight line the shift from it
// (outside the rounded ends), offsets increasing. Where the ground hardly bent at a point,
// the arc about it was a piece of no length taken for a wall, which notched the line by
// up to half a millimetre times the slope.
TEST_F(SectionShift, ParallelLineOfAStraightGroundIsStraight) {
    std::mt19937_64 rng(7150);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(1000);
    int32_t bad = 0;
    std::vector<double> xs, ys, ox, oy;
    for (int32_t n = 0; n < count; ++n) {
        const double m = (unit(rng) - 0.5) * (unit(rng) < 0.5 ? 4 : 40), a = 50 + 100 * unit(rng);
        const double s = (unit(rng) < 0.5 ? 1 : 0.3 + 3 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
        const double x0 = unit(rng) < 0.3 ? 1e6 : 0;
        xs.clear(), ys.clear();
        double x = x0;
        for (int k = 0; k < 6; ++k) {
            xs.push_back(x), ys.push_back(a + m * (x - x0));
            if (unit(rng) < 0.3) {
                x += 1e-6 + std::fabs(testsupport::DrawHairOffset(rng));
                xs.push_back(x), ys.push_back(a + m * (x - x0));
            }
            x += 0.5 + 5 * unit(rng);
        }
        ShiftLineParallel(xs, ys, s, -1e9, ox, oy);
        // In long double: the line |s| from the ground, below it for a positive shift.
        const long double c = std::sqrt(1.0L + static_cast<long double>(m) * m);
        const long double reach = std::fabs(s) * std::fabs(m) / c;
        std::string fault;
        for (size_t k = 0; k < ox.size() && fault.empty(); ++k) {
            if (k > 0 && !(ox[k] > ox[k - 1])) fault = "offsets not increasing at " + std::to_string(k);
            const long double along = static_cast<long double>(ox[k]) - x0;
            if (along < reach + 1e-6L || ox[k] > xs.back() - reach - 1e-6L) continue;
            const long double want = a + m * along - s * c;
            if (std::fabs(static_cast<long double>(oy[k]) - want) > 1e-7L * (1 + std::fabs(along)))
                fault = "corner " + std::to_string(k) + " off the line by " +
                        std::to_string(static_cast<double>(oy[k] - want));
        }
        if (!fault.empty() && bad++ < 5)
            ADD_FAILURE() << "case " << n << " slope " << m << " shift " << s << ": " << fault;
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}
