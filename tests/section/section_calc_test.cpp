#include "section/section_calc.h"
#include "section/section_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <set>
#include <vector>

#include "contour/contour_calc.h"
#include "contour/contour_files.h"
#include "model/progress.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/text_io.h"
#include "model/holes.h"
#include "pointedit/xy_swap.h"
#include "volume/mesh_data.h"
#include "section/long_section.h"
#include "section_test_support.h"
#include "../support/file_size_limit.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"

namespace {

using sectiontest::SectionFixture;

class SectionCalc : public SectionFixture {
protected:
    // A grid TIN of n x n cells whose heights are drawn at each vertex, 98 to 102 m.
    static void BuildUnevenGrid(int32_t n, double x0, double y0, double step, std::mt19937_64& rng) {
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<double> heights((n + 1) * (n + 1));
        for (double& h : heights) h = 100 + 4 * unit(rng) - 2;
        auto surface = [&](double x, double y) {
            const auto i = static_cast<int32_t>(std::lround((x - x0) / step));
            const auto j = static_cast<int32_t>(std::lround((y - y0) / step));
            return heights[static_cast<size_t>(i * (n + 1) + j)];
        };
        BuildGrid(n, step, surface, x0, y0);
    }

    // A strip of two triangles per metre along y, x from 0 to 1: a line along its middle
    // crosses two pieces a metre.
    static void BuildStrip(int32_t rows) {
        for (int32_t j = 0; j <= rows; ++j) {
            AddPoint(0, j, 100 + 0.001 * j);
            AddPoint(1, j, 100 + 0.001 * j);
        }
        for (int32_t j = 0; j < rows; ++j) {
            const int32_t a = 2 * j + 1, b = a + 1, c = a + 3, d = a + 2;  // (0,j) (1,j) (1,j+1) (0,j+1)
            AddTriangle(a, b, c);
            AddTriangle(a, c, d);
        }
    }
};

double Plane(double x, double y) { return 100 + 0.05 * x - 0.02 * y; }

template <typename F>
void ForEachPoint(const CrossSection& s, F f) {
    for (int32_t j = 1; j <= s.leftCount; ++j)
        f(s.points[j].leftX, s.points[j].leftY, s.points[j].leftHeight, s.points[j].leftOffset);
    for (int32_t j = 1; j <= s.rightCount; ++j)
        f(s.points[j].rightX, s.points[j].rightY, s.points[j].rightHeight, s.points[j].rightOffset);
}

TEST_F(SectionCalc, PlaneTinSectionsLieOnThePlane) {
    BuildGrid(10, 10, Plane);
    AddCrossStation("NO.1", 0, 23, 45, 30, 30);
    AddCrossStation("NO.2", 20, 43, 45, 30, 30);
    AddCrossStation("NO.3", 40, 63, 45, 25, 35);
    g_calcLongCrossings = 1;
    EXPECT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    EXPECT_EQ(RecordedMessages().back().text, kSectionCalcDoneQuestion);
    EXPECT_EQ(g_hasSections, 1);
    ASSERT_EQ(g_crossSectionCount, 3);
    EXPECT_EQ(g_sectionViewCount, 3);
    // The earthwork names the sections in memory as its current ground until they are saved.
    EXPECT_EQ(g_earthworkCurrentPath, kSectionsInMemoryText);
    EXPECT_EQ(g_earthworkCurrentLoaded, 1);
    EXPECT_EQ(g_earthworkPlanLoaded, 0);
    for (int32_t i = 1; i <= 3; ++i) {
        const CrossSection& s = *GetCrossSection(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(s.number, i);
        EXPECT_STREQ(s.name, g_stations[i].name);
        // The stations lie 20 m apart.
        EXPECT_NEAR(s.singleDistance, i == 1 ? 0.0 : 20.0, 1e-9);
        EXPECT_EQ(s.centreEstimated, 0);
        EXPECT_NEAR(s.height, Plane(s.centreX, s.centreY), 1e-9);
        EXPECT_NEAR(g_stations[i].groundZ, s.height, 1e-12);
        EXPECT_GT(s.leftCount, 3);
        EXPECT_GT(s.rightCount, 3);
        double last = 0;
        ForEachPoint(s, [&](double x, double y, double z, double offset) {
            EXPECT_NEAR(z, Plane(x, y), 1e-9);
            EXPECT_NEAR(std::fabs(offset), std::hypot(x - s.centreX, y - s.centreY), 1e-9);
            (void)last;
        });
        // The last points are the stakes (inside the TIN).
        EXPECT_NEAR(s.points[s.leftCount].leftOffset, -(i == 3 ? 25 : 30), 1e-9);
        EXPECT_NEAR(s.points[s.rightCount].rightOffset, i == 3 ? 35 : 30, 1e-9);
        for (int32_t j = 2; j <= s.rightCount; ++j) EXPECT_GT(s.points[j].rightOffset, s.points[j - 1].rightOffset);
        for (int32_t j = 2; j <= s.leftCount; ++j) EXPECT_LT(s.points[j].leftOffset, s.points[j - 1].leftOffset);
    }
    // The section windows' spans: twice the farther side (35 m right of NO.3), and the
    // heights of every side point with the first centre.
    double low = GetCrossSection(1)->height, high = low;
    for (int32_t i = 1; i <= 3; ++i)
        ForEachPoint(*GetCrossSection(i), [&](double, double, double z, double) {
            low = std::min(low, z), high = std::max(high, z);
        });
    EXPECT_NEAR(g_sectionWidthSpan, 70, 1e-9);
    EXPECT_NEAR(g_sectionHeightSpan, high - low, 1e-9);
    EXPECT_GT(g_sectionHeightSpan, 1);
    // The CROSS list: every station and the centre-line crossings between them, sorted,
    // on the plane, none at a station.
    ASSERT_GT(g_longCrossingCount, 3);
    int32_t stations = 0;
    for (int32_t k = 1; k <= g_longCrossingCount; ++k) {
        const LongCrossing& c = g_longCrossings[k];
        if (k > 1) {
            EXPECT_GE(c.distance, g_longCrossings[k - 1].distance);
        }
        if (c.station > 0) {
            ++stations;
            EXPECT_EQ(c.height2, 0);
            EXPECT_NEAR(c.height, Plane(c.x, c.y), 1e-9);
        } else {
            EXPECT_EQ(c.station, -1);
            EXPECT_NEAR(c.height, Plane(c.x, c.y), 1e-9);
            EXPECT_EQ(c.height2, c.height);
            EXPECT_NEAR(c.distance, (c.x - 23), 1e-9);  // the centre line runs north from x = 23
            for (double station : {23, 43, 63}) EXPECT_GE(std::fabs(c.x - station), 0.001);
        }
    }
    EXPECT_EQ(stations, 3);
    // The work files are gone.
    EXPECT_FALSE(std::filesystem::exists(g_tempPath4));
    EXPECT_FALSE(std::filesystem::exists(g_tempPath5));
}

TEST_F(SectionCalc, IntervalModeCases) {
    BuildGrid(10, 10, Plane);
    // Cut lines running north; the left stake lies 30 m south, past the TIN's edge x = 0.
    AddStation("A", 0, 25, 47, -5, 47, 55, 47);
    AddStation("B", 10, 15, 47, -15, 47, 45, 47);
    g_sectionIntervalMode = 1;
    g_crossSectionInterval = 10;
    struct Case {
        int32_t section;
        std::vector<double> left, right;
    };
    const Case cases[] = {{1, {-10, -20, -25}, {10, 20, 30}}, {2, {-10, -15}, {10, 20, 30}}};
    for (int32_t interpolation : {0, 1}) {
        g_sectionInterpolation = interpolation;
        ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
        for (const Case& c : cases) {
            const CrossSection& s = *GetCrossSection(c.section);
            SCOPED_TRACE(testing::Message() << "section " << c.section << " interpolation " << interpolation);
            ASSERT_EQ(s.leftCount, static_cast<int32_t>(c.left.size()));
            ASSERT_EQ(s.rightCount, static_cast<int32_t>(c.right.size()));
            ForEachPoint(s, [&](double x, double y, double z, double) { EXPECT_NEAR(z, Plane(x, y), 1e-9); });
            for (size_t j = 0; j < c.left.size(); ++j) EXPECT_NEAR(s.points[j + 1].leftOffset, c.left[j], 1e-9);
            for (size_t j = 0; j < c.right.size(); ++j) EXPECT_NEAR(s.points[j + 1].rightOffset, c.right[j], 1e-9);
        }
    }
    // A spacing larger than the half length: only the farthest crossing of each side.
    g_crossSectionInterval = 100;
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const CrossSection& s = *GetCrossSection(1);
    ASSERT_EQ(s.leftCount, 1);
    ASSERT_EQ(s.rightCount, 1);
    EXPECT_NEAR(s.points[1].leftOffset, -25, 1e-9);
    EXPECT_NEAR(s.points[1].rightOffset, 30, 1e-9);
}

// Interval spacings that divide the half length, where the sum of the spacings falls a hair
// short of it, and a side whose ground ends on a multiple of the spacing: each place once,
// the stake or the last crossing ending the side. A tiny spacing on a side without ground
// ends at once.
TEST_F(SectionCalc, IntervalPointsReachingTheStakeOrTheLastCrossingOnce) {
    BuildGrid(10, 10, Plane);
    struct Case {
        double y, half, spacing;
        int32_t left, right;    // points on each side
        double leftEnd, rightEnd;  // offset of the last one
    };
    const Case cases[] = {
        {50, 1.0, 0.1, 10, 10, 1.0, 1.0},       // 0.1 ten times is 0.9999999999999999
        {50, 3.0, 0.3, 10, 10, 3.0, 3.0},
        {50, 6.0, 0.6, 10, 10, 6.0, 6.0},
        {50, 20.0, 0.4, 50, 50, 20.0, 20.0},
        {80, 30.0, 5.0, 6, 4, 30.0, 20.0},      // the TIN ends 20 m to the right
        {70, 30.0, 10.0, 3, 3, 30.0, 30.0},     // the right stake on the outline
        {100, 30.0, 1e-12, 50001, 1, 30.0, 0},  // on the outline, nothing to the right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre y " << c.y << " spacing " << c.spacing);
        g_stationCount = 0;
        AddCrossStation("A", 0, 50, c.y, c.half, c.half);
        g_sectionIntervalMode = 1;
        g_crossSectionInterval = c.spacing;
        ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
        const CrossSection& s = *GetCrossSection(1);
        EXPECT_EQ(s.leftCount, c.left);
        EXPECT_EQ(s.rightCount, c.right);
        if (s.leftCount != c.left || s.rightCount != c.right) continue;
        EXPECT_NEAR(s.points[s.leftCount].leftOffset, -c.leftEnd, 1e-9);
        EXPECT_NEAR(s.points[s.rightCount].rightOffset, c.rightEnd, 1e-9);
        for (int32_t j = 1; j <= s.rightCount && j < 100; ++j) {
            const SectionPoint& p = s.points[j];
            EXPECT_NEAR(p.rightHeight, Plane(p.rightX, p.rightY), 1e-9) << "point " << j;
            if (j < s.rightCount) {
                EXPECT_NEAR(p.rightOffset, j * c.spacing, 1e-9) << "point " << j;
            }
            if (j > 1) {
                EXPECT_GT(p.rightOffset - s.points[j - 1].rightOffset, 0.001) << "point " << j;
            }
        }
    }
}

// Random half lengths and spacings as typed (thousandths), many dividing the half length
// or a thousandth beside a divisor, the stake on or off the TIN's side: every spacing
// point short of the stake stands at its multiple on the ground, the stake ends the side,
// and no two points stand closer than the 0.001 that makes them one. Counted in integer
// thousandths, not by the code's own sum.
TEST_F(SectionCalc, RandomIntervalSidesKeepEveryMultipleAndTheStakeOnce) {
    BuildGrid(10, 10, Plane);
    std::mt19937_64 rng(2024);
    const int32_t count = testsupport::RandomCaseCount(150);
    for (int32_t n = 0; n < count; ++n) {
        const int64_t half = 1 + static_cast<int64_t>(rng() % 45000);  // thousandths
        int64_t spacing;
        switch (rng() % 3) {
            case 0: {  // a divisor of the half length
                int64_t parts = 1 + static_cast<int64_t>(rng() % 200);
                while (half % parts != 0) --parts;
                spacing = half / parts;
                break;
            }
            case 1: {  // a thousandth beside one
                const int64_t parts = 1 + static_cast<int64_t>(rng() % 200);
                spacing = std::max<int64_t>(1, half / parts + (rng() % 2 ? 1 : -1));
                break;
            }
            default:
                spacing = 1 + static_cast<int64_t>(rng() % 10000);
        }
        spacing = std::max(spacing, half / 2000 + 1);  // at most a few thousand points
        const double h = half / 1000.0, sp = spacing / 1000.0;
        SCOPED_TRACE(testing::Message() << "half " << h << " spacing " << sp);
        g_stationCount = 0;
        AddCrossStation("A", 0, 50, 50, h, h);
        g_sectionIntervalMode = 1;
        g_crossSectionInterval = sp;
        ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
        const CrossSection& s = *GetCrossSection(1);
        // Multiples more than the merging distance short of the stake all stand; none at or
        // past it.
        int64_t sure = 0, most = 0;
        for (int64_t k = 1; k * spacing < half; ++k) {
            most = k;
            if (half - k * spacing > 1) sure = k;
        }
        for (int side = 0; side < 2; ++side) {
            const int32_t points = side == 0 ? s.leftCount : s.rightCount;
            ASSERT_GE(points, sure + 1) << "side " << side;
            ASSERT_LE(points, most + 1) << "side " << side;
            for (int32_t j = 1; j <= points; ++j) {
                const SectionPoint& p = s.points[j];
                const double offset = side == 0 ? -p.leftOffset : p.rightOffset;
                const double want = j < points ? j * sp : h;
                EXPECT_NEAR(offset, want, 1e-9) << "side " << side << " point " << j;
                const double z = side == 0 ? p.leftHeight : p.rightHeight;
                EXPECT_NEAR(z, side == 0 ? Plane(p.leftX, p.leftY) : Plane(p.rightX, p.rightY), 1e-9);
                if (j > 1) {
                    const double before = side == 0 ? -s.points[j - 1].leftOffset : s.points[j - 1].rightOffset;
                    EXPECT_GT(offset - before, 0.001 - 1e-12) << "side " << side << " point " << j;
                }
            }
        }
    }
}

TEST_F(SectionCalc, OutsideTheTinAndLeavingIt) {
    BuildGrid(10, 10, Plane);
    AddCrossStation("IN", 0, 53, 85, 10, 30);   // leaves the TIN on the right at y = 100
    AddCrossStation("OUT", 10, 50, 300, 10, 10);  // wholly outside
    AddStation("ONE", 20, 5.5, 1.5, 5.5, 0.5, 5.5, 2.5);  // wholly inside one triangle
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const CrossSection& in = *GetCrossSection(1);
    EXPECT_NEAR(in.points[in.rightCount].rightOffset, 15, 1e-9);
    const CrossSection& out = *GetCrossSection(2);
    EXPECT_EQ(out.leftCount, 0);
    EXPECT_EQ(out.rightCount, 0);
    EXPECT_EQ(out.height, 0);
    EXPECT_EQ(out.centreEstimated, 1);
    const CrossSection& one = *GetCrossSection(3);
    ASSERT_EQ(one.leftCount, 1);
    ASSERT_EQ(one.rightCount, 1);
    EXPECT_NEAR(one.points[1].leftOffset, -1, 1e-12);
    EXPECT_NEAR(one.points[1].rightOffset, 1, 1e-12);
    EXPECT_NEAR(one.height, Plane(5.5, 1.5), 1e-9);
    EXPECT_EQ(one.centreEstimated, 0);
}

// Stations whose cut lines lie wholly off the TIN (the first and the last, one 1 cm past its
// side), among stations on the plane, one whose stake lies on the TIN's side and one whose
// stake lies a hair inside it: the long section's ground line, its height range and the
// crossing list hold the plane's heights only, never the 0 a section without ground is given.
TEST_F(SectionCalc, StationsWhollyOffTheTinGiveTheLongSectionNoHeight) {
    ForEachCutAcrossTheGridSide(Plane, [&] {
        EXPECT_EQ(RefreshStationHeights(), 0);
        const std::vector<int32_t> want{2, 4, 5, 6};
        std::vector<int32_t> got;
        double low = INFINITY, high = -INFINITY;
        for (const LongSectionMark& m : LongSectionGroundLine()) {
            got.push_back(m.station);
            const StationRecord& st = g_stations[m.station];
            EXPECT_NEAR(m.at.height, Plane(st.x, std::min(st.y, 100.0)), 1e-9) << "station " << m.station;
            low = std::min(low, m.at.height), high = std::max(high, m.at.height);
        }
        EXPECT_EQ(got, want);
        const LongSectionExtents e = ComputeLongSectionExtents();
        EXPECT_NEAR(e.heightSpan, high - low, 1e-9);
        EXPECT_NEAR(e.centreHeight, (high + low) / 2, 1e-9);
        // The crossing list: the stations with ground and the plane where the centre line
        // crosses the TIN's edges.
        std::vector<int32_t> stations;
        for (int32_t k = 1; k <= g_longCrossingCount; ++k) {
            const LongCrossing& c = g_longCrossings[k];
            if (c.station > 0) stations.push_back(c.station);
            EXPECT_NEAR(c.height, Plane(c.x, std::min(c.y, 100.0)), 1e-9) << "crossing " << k;
        }
        EXPECT_EQ(stations, want);
    });
}

// A thin triangle near 1e6 with a side of 11 cm, and a cut line along that side 0.3 mm inside
// it, beyond the tolerance: an angle sum took the centre for outside, and its height was
// estimated. The stakes have their points.
TEST_F(SectionCalc, ACentreAHairInsideAFarTriangleTakesItsHeight) {
    const double ax = 999577.3751, ay = 1000224.9292, bx = 999577.4703, by = 1000224.882;
    const double px = 999577.4022, py = 1000224.9161;
    AddTriangle(AddPoint(ax, ay, 7), AddPoint(bx, by, 7), AddPoint(999575.9911, 1000228.0227, 7));
    const double ux = 0.02 * (bx - ax) / std::hypot(bx - ax, by - ay),
                 uy = 0.02 * (by - ay) / std::hypot(bx - ax, by - ay);
    AddStation("HAIR", 0, px, py, px - ux, py - uy, px + ux, py + uy);
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const CrossSection& s = *GetCrossSection(1);
    EXPECT_EQ(s.centreEstimated, 0);
    EXPECT_NEAR(s.height, 7, 1e-9);
    ASSERT_EQ(s.leftCount, 1);
    ASSERT_EQ(s.rightCount, 1);
    EXPECT_NEAR(s.points[1].leftOffset, -0.02, 1e-9);
    EXPECT_NEAR(s.points[1].rightOffset, 0.02, 1e-9);
}

// The points of a section from the TIN: on the surface, at the right offsets, outwards in
// order, no gap wider than a cell's diagonal of a grid TIN of `step` (a missed crossing),
// and reaching each stake. Empty when they do.
std::string SectionFault(const CrossSection& s, const StationRecord& st, double step,
                         const std::function<double(double, double)>& f) {
    std::string fault;
    auto fail = [&fault](const std::string& what) {
        if (fault.empty()) fault = what;
    };
    // A point within a millimetre of the centre is its point.
    if (std::fabs(s.height - f(st.x, st.y)) > 1e-4) fail("centre height " + std::to_string(s.height - f(st.x, st.y)));
    const double gap = step * std::sqrt(2.0) + 0.002;  // the hairs at centre and stake
    for (int side = 0; side < 2; ++side) {
        const int32_t n = side == 0 ? s.leftCount : s.rightCount;
        const double stake = side == 0 ? std::hypot(st.leftX - st.x, st.leftY - st.y)
                                       : std::hypot(st.rightX - st.x, st.rightY - st.y);
        double last = 0;
        for (int32_t j = 1; j <= n; ++j) {
            const SectionPoint& p = s.points[j];
            const double o = std::fabs(side == 0 ? p.leftOffset : p.rightOffset);
            const double x = side == 0 ? p.leftX : p.rightX, y = side == 0 ? p.leftY : p.rightY;
            const double z = side == 0 ? p.leftHeight : p.rightHeight;
            // Crossings are found within 0.1 mm of the cut line's ends.
            if (std::fabs(z - f(x, y)) > 1e-5) fail("point off the surface by " + std::to_string(z - f(x, y)) + " at " + std::to_string(o));
            if (std::fabs(o - std::hypot(x - st.x, y - st.y)) > 1e-6) fail("offset");
            if (!(o > last)) fail("offsets not increasing");
            if (o - last > gap) fail("gap from " + std::to_string(last) + " to " + std::to_string(o));
            last = o;
        }
        // Points within a millimetre of each other are one.
        if (std::fabs(last - stake) > 0.001 + 1e-9)
            fail(std::string(side == 0 ? "left" : "right") + " side ends at " + std::to_string(last) + ", stake at " +
                 std::to_string(stake));
    }
    return fault;
}

// A 5 x 5 grid 5 m apart, the station on the middle vertex with its cut line along a grid
// line and stakes 7.5 m out, on TIN edges: once the section stopped at the vertices 5 m out.
TEST_F(SectionCalc, StakesAndCentresOnTinEdgesAlongTheCutLineGetTheirPoints) {
    BuildGrid(4, 5, Plane);
    AddCrossStation("ALONG", 0, 10, 10, 7.5, 7.5);
    AddStation("ACROSS", 10, 10, 10, 2.5, 10, 17.5, 10);
    const double t = 10 * M_PI / 180;
    AddStation("TURNED", 20, 10, 10, 10 - 7.5 * std::sin(t), 10 - 7.5 * std::cos(t), 10 + 7.5 * std::sin(t),
               10 + 7.5 * std::cos(t));
    AddCrossStation("VERTEX", 30, 10, 10, 5, 10);  // stakes on a vertex and on the outline corner
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(SectionFault(*GetCrossSection(i), g_stations[i], 5, Plane), "") << g_stations[i].name;
}

// A station centre on a vertex or an edge's middle of the inner grid of n steps from
// (x0, y0), a hair off.
std::pair<double, double> DrawInnerGridCentre(std::mt19937_64& rng, int32_t n, double step, double x0, double y0) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double ci = 3 + std::floor(unit(rng) * (n - 5)) + (unit(rng) < 0.3 ? 0.5 : 0);
    const double cj = 3 + std::floor(unit(rng) * (n - 5)) + (unit(rng) < 0.3 ? 0.5 : 0);
    const double cx = x0 + ci * step + testsupport::DrawHairOffset(rng);
    const double cy = y0 + cj * step + testsupport::DrawHairOffset(rng);
    return {cx, cy};
}

// Random stations over a grid TIN near 1e6: centres and stakes on vertices, on edges and a
// hair off them, cut lines along grid lines, along diagonals or turned anyhow.
TEST_F(SectionCalc, RandomStationsOnAndAHairBesideTinEdgesReachTheirStakes) {
    const double x0 = 1e6, y0 = -2e5, step = 5;
    const int32_t n = 8;
    auto surface = [](double x, double y) { return 100 + 0.05 * (x - 1e6) - 0.02 * (y + 2e5); };
    BuildGrid(n, step, surface, x0, y0);
    std::mt19937_64 rng(7102);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(300);
    for (int32_t k = 0; k < count; ++k) {
        const auto [cx, cy] = DrawInnerGridCentre(rng, n, step, x0, y0);
        const double kind = unit(rng);
        const double angle = kind < 0.4 ? (unit(rng) < 0.5 ? 0 : M_PI / 2)
                             : kind < 0.6 ? (unit(rng) < 0.5 ? M_PI / 4 : 3 * M_PI / 4)
                                          : unit(rng) * M_PI;
        // Stakes a whole or half number of steps out (on vertices and edges), a hair off,
        // kept inside the grid.
        auto half = [&]() {
            return 0.5 * std::floor(1 + unit(rng) * 4) * step + testsupport::DrawHairOffset(rng);
        };
        const double hl = half(), hr = half();
        const double ux = std::cos(angle), uy = std::sin(angle);
        AddStation(("S" + std::to_string(k)).c_str(), k, cx, cy, cx - hl * ux, cy - hl * uy, cx + hr * ux, cy + hr * uy);
    }
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    ASSERT_EQ(g_crossSectionCount, count);
    int32_t bad = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const std::string fault = SectionFault(*GetCrossSection(i), g_stations[i], step, surface);
        if (!fault.empty() && bad++ < 5) ADD_FAILURE() << "station " << i << ": " << fault;
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

TEST_F(SectionCalc, PlanSurfaceOnlyUsesEdgesBetweenPlanPoints) {
    const int32_t c1 = AddPoint(0, 0, 1, "_C1"), f2 = AddPoint(10, 0, 2, "_f2"), p3 = AddPoint(5, 10, 3, "P3");
    AddTriangle(c1, f2, p3);
    AddStation("S", 0, 5, 5, 5, -5, 5, 15);
    g_planSurfaceOnly = 1;
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const CrossSection& s = *GetCrossSection(1);
    ASSERT_EQ(s.leftCount, 1);
    EXPECT_NEAR(s.points[1].leftOffset, -5, 1e-12);
    EXPECT_EQ(s.rightCount, 0);
    g_planSurfaceOnly = 0;
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    EXPECT_GE(GetCrossSection(1)->rightCount, 1);
}

// The grid of cut lines only saves work: the sections and the CROSS list come out as
// from the test of every edge against every station.
TEST_F(SectionCalc, CrossingIndexGivesTheSameSectionsAsTheFullScan) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-3, 3);
    BuildGrid(30, 10, [&](double x, double y) { return 50 + 10 * std::sin(x / 40) + 5 * std::cos(y / 25) + jitter(random); });
    // A curving line of stations with cut lines of differing lengths.
    for (int32_t i = 0; i < 40; ++i) {
        const double a = i * 0.04, cx = 20 + 6 * i, cy = 150 + 80 * std::sin(a);
        const double nx = -std::cos(a) * 0.5, ny = 1;
        const double len = std::hypot(nx, ny), half = 15 + (i % 7) * 6;
        AddStation(("NO." + std::to_string(i + 1)).c_str(), 20.0 * i, cx, cy, cx - nx / len * half, cy - ny / len * half,
                   cx + nx / len * half, cy + ny / len * half);
    }
    g_calcLongCrossings = 1;
    auto snapshot = [] {
        std::vector<std::vector<double>> out;
        for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
            const CrossSection& s = *GetCrossSection(i);
            std::vector<double> v{double(s.leftCount), double(s.rightCount), s.height, double(s.centreEstimated)};
            ForEachPoint(s, [&](double x, double y, double z, double o) { v.insert(v.end(), {x, y, z, o}); });
            out.push_back(v);
        }
        std::vector<double> cross;
        for (int32_t k = 1; k <= g_longCrossingCount; ++k) {
            const LongCrossing& c = g_longCrossings[k];
            cross.insert(cross.end(), {c.distance, c.height, c.height2, c.x, c.y, double(c.station)});
        }
        out.push_back(cross);
        return out;
    };
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const auto indexed = snapshot();
    SetSectionCrossingIndex(false);
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    EXPECT_TRUE(indexed == snapshot());
    EXPECT_GT(indexed.back().size(), 40u * 6);
}

// A work file that fills the disk is named in the message, whichever of the two it is: the
// hits of wide sections with no centre-line list fill the first; two narrow sections far
// apart along a fine grid with the list on fill the second, the centre line's crossings.
TEST_F(SectionCalc, AWorkFileThatCannotBeWrittenIsTheOneNamed) {
    BuildGrid(60, 1, Plane);
    struct Case {
        int32_t longCrossings;
        double half;
        const std::string* named;
        const std::string* other;
    } const cases[] = {{0, 29, &g_tempPath4, &g_tempPath5}, {1, 0.2, &g_tempPath5, &g_tempPath4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.named);
        g_stationCount = 0;
        for (int32_t k = 0; k <= 10; ++k)
            AddCrossStation(("S" + std::to_string(k)).c_str(), 5.5 * k, 0.5 + 5.5 * k, 30.3, c.half, c.half);
        g_calcLongCrossings = c.longCrossings;
        ClearRecordedMessages();
        {
            testsupport::FileSizeLimit full(2400);
            EXPECT_EQ(CalcSectionsFromTin(0), kSectionCalcNotStarted);
        }
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], "作業ファイルに書き込めません。\n" + *c.named);
        EXPECT_FALSE(std::filesystem::exists(*c.named));
        EXPECT_FALSE(std::filesystem::exists(*c.other));
    }
}

// The XY swap of the simple sections on a disk that fills part way: told with the work
// file, which stays byte for byte, and the section shown stays; with room, twice over, the
// file is back and no file is left beside it.
TEST_F(SectionCalc, SimpleSectionSwapThatCannotBeWrittenLeavesTheWorkFile) {
    ASSERT_TRUE(ResetSimpleSections());
    for (int32_t k = 1; k <= 3; ++k) {
        SectionProfile& p = g_profile;
        p = SectionProfile{};
        p.number = k;
        p.x = 1e6 + k, p.y = -1e6 + 0.001 * k;
        p.left.count = -2, p.right.count = 2;
        p.left.dist[1] = -0.5, p.right.dist[2] = 1e-3, p.right.x[2] = 1e6;
        ASSERT_TRUE(AppendSimpleSection());
    }
    const auto bytes = [] {
        std::string b;
        EXPECT_TRUE(ReadFileBytes(g_sectionTempPath, b));
        return b;
    };
    const std::string before = bytes();
    g_profile.number = 99;
    ClearRecordedMessages();
    {
        testsupport::FileSizeLimit full(before.size() / 2);
        EXPECT_FALSE(SwapSimpleSectionAxes());
    }
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "作業ファイルに書き込めません。\n" + g_sectionTempPath);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(g_simpleSectionCount, 3);
    EXPECT_EQ(g_profile.number, 99);
    ASSERT_TRUE(SwapSimpleSectionAxes());
    EXPECT_NE(bytes(), before);
    ASSERT_TRUE(ReadSimpleSection(2));
    EXPECT_EQ(g_profile.y, 1e6 + 2);
    EXPECT_EQ(g_profile.left.dist[2], 0.5);
    EXPECT_EQ(g_profile.right.dist[1], -1e-3);
    g_profile.number = 99;
    ASSERT_TRUE(SwapSimpleSectionAxes());
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(g_profile.number, 99);
    EXPECT_TRUE(testsupport::TemporariesLeftIn(m_dir).empty());
    EXPECT_FALSE(std::filesystem::exists(g_sectionTempPath + ".new"));
    EXPECT_FALSE(std::filesystem::exists(g_sectionTempPath + ".swap"));
}

TEST_F(SectionCalc, NothingToCutKeepsTheSectionsHeld) {
    BuildGrid(4, 10, Plane);
    AddCrossStation("A", 0, 20, 20, 10, 10);
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const int32_t held = GetCrossSection(1)->rightCount;
    ASSERT_GT(held, 0);

    // No stations: said, nothing changed.
    const int32_t stations = g_stationCount;
    g_stationCount = 0;
    ClearRecordedMessages();
    for (auto calc : {+[] { return CalcSectionsFromTin(0); }, +[] { return CalcSectionsFromPoints(); },
                      +[] { return CalcSimpleSections(); }}) {
        EXPECT_EQ(calc(), kSectionCalcNotStarted);
        EXPECT_EQ(Messages().back(), kNoStationsMessage);
    }
    EXPECT_EQ(g_crossSectionCount, 1);
    EXPECT_EQ(GetCrossSection(1)->rightCount, held);
    g_stationCount = stations;

    // Work files that cannot be made: said, result 3, sections kept.
    g_tempPath4 = (m_dir / "missing" / "_#ovk$4.$$$").string();
    ClearRecordedMessages();
    EXPECT_EQ(CalcSectionsFromTin(0), kSectionCalcNotStarted);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("作業ファイル"), std::string::npos);
    EXPECT_EQ(GetCrossSection(1)->rightCount, held);
    g_sectionTempPath = (m_dir / "missing" / "_#ovk$6.$$$").string();
    EXPECT_EQ(CalcSimpleSections(), kSectionCalcNotStarted);

    // No contour file: said, result 3.
    ClearRecordedMessages();
    std::filesystem::remove(g_contourLinesPath);
    EXPECT_EQ(CalcSectionsFromContours(0), kSectionCalcNotStarted);
    EXPECT_EQ(Messages().back(), "等高線データファイルが見つかりません。");
    EXPECT_EQ(GetCrossSection(1)->rightCount, held);

    // Memory for the section records fails: said, the sections already held kept.
    g_tempPath4 = (m_dir / "_#ovk$4.$$$").string();
    g_crossSectionCapacity = 2;  // a block of two records: the first section needs room at once
    ASSERT_EQ(GrowCrossSections(), 0);
    ClearRecordedMessages();
    InjectAllocationFailures(0, 100);
    CalcSectionsFromTin(0);
    InjectAllocationFailures(-1, 0);
    EXPECT_EQ(Messages().front(), "メモリ確保に失敗しました。(1)");
    EXPECT_EQ(GetCrossSection(1)->rightCount, held);
}

TEST_F(SectionCalc, SectionsFromPoints) {
    g_sectionBandWidth = 1;
    // Station 1: points on both sides; station 2: right only; station 3: none.
    AddCrossStation("A", 0, 0, 0, 10, 10);
    AddCrossStation("B", 20, 20, 0, 10, 10);
    AddCrossStation("C", 40, 40, 0, 10, 10);
    AddPoint(0, -4, 10);
    AddPoint(0, -8, 12);
    AddPoint(0.3, 2, 20);
    AddPoint(-0.4, 6, 22);
    AddPoint(20, 3, 30);
    AddPoint(20.2, 9, 31);
    EXPECT_EQ(CalcSectionsFromPoints(), msg::kIdYes);
    ASSERT_EQ(g_crossSectionCount, 3);
    const CrossSection& a = *GetCrossSection(1);
    ASSERT_EQ(a.leftCount, 2);
    ASSERT_EQ(a.rightCount, 2);
    EXPECT_DOUBLE_EQ(a.points[1].leftOffset, -4);
    EXPECT_DOUBLE_EQ(a.points[2].leftHeight, 12);
    EXPECT_NEAR(a.points[1].rightOffset, 2, 1e-12);
    EXPECT_NEAR(a.height, 10 + (20 - 10) * 4.0 / 6.0, 1e-12);
    EXPECT_EQ(a.centreEstimated, 0);
    const CrossSection& b = *GetCrossSection(2);
    EXPECT_EQ(b.leftCount, 0);
    EXPECT_DOUBLE_EQ(b.height, 30);
    EXPECT_EQ(b.centreEstimated, 0);
    const CrossSection& c = *GetCrossSection(3);
    EXPECT_EQ(c.leftCount + c.rightCount, 0);
    EXPECT_EQ(c.height, 0);
    EXPECT_EQ(c.centreEstimated, 1);
    EXPECT_EQ(g_longCrossingCount, 0);
    EXPECT_EQ(g_hasSections, 1);
}

// A half with one point in its band has that point as its ground, and the centre height
// lies on the line between it and the nearest point of the other half.
TEST_F(SectionCalc, SectionHalfWithOneBandPointKeepsIt) {
    g_sectionBandWidth = 1;
    AddCrossStation("ONE", 0, 0, 0, 10, 10);
    AddPoint(0.2, -2, 50);
    AddPoint(0, 3, 60);
    AddPoint(-0.3, 6, 61);
    EXPECT_EQ(CalcSectionsFromPoints(), msg::kIdYes);
    ASSERT_EQ(g_crossSectionCount, 1);
    const CrossSection& s = *GetCrossSection(1);
    ASSERT_EQ(s.leftCount, 1);
    EXPECT_NEAR(s.points[1].leftOffset, -2, 1e-12);
    EXPECT_EQ(s.points[1].leftHeight, 50);
    EXPECT_EQ(s.rightCount, 2);
    EXPECT_NEAR(s.height, 50 + (60 - 50) * 2.0 / 5.0, 1e-12);
    EXPECT_EQ(s.centreEstimated, 0);
}

// Band points chained with their heights may come in any order of distance: each side
// still runs outward from the centre, with every point the chain took, under every
// chaining option. Twins (one distance, two heights), points micrometres apart and
// coordinates near 1e6 drawn on purpose.
TEST_F(SectionCalc, SectionsFromPointsRunOutwardUnderEveryChainingOption) {
    g_sectionBandWidth = 1;
    std::mt19937_64 rng(10402);
    std::uniform_real_distribution<double> unit(0, 1);
    const double x0 = 1e6 + 0.37, y0 = -3e5;
    const int32_t stations = testsupport::RandomCaseCount(40);
    struct Band {
        double t, z;
    };
    std::vector<std::vector<Band>> drawn(static_cast<size_t>(stations) + 1);
    for (int32_t i = 1; i <= stations; ++i) {
        // Stations 50 m apart along x; cut lines across, 20 m either side.
        const double cx = x0 + 50.0 * i, cy = y0;
        AddCrossStation(("S" + std::to_string(i)).c_str(), 50.0 * i, cx, cy, 20, 20);
        const int n = 2 + static_cast<int>(unit(rng) * 10);
        for (int k = 0; k < n; ++k) {
            double t = 1 + unit(rng) * 18;
            if (k > 0 && unit(rng) < 0.3) t = drawn[i].back().t + (unit(rng) < 0.5 ? 0 : 1e-6);
            const double z = 100 + std::round(unit(rng) * 40) / 4;
            const double side = unit(rng) < 0.5 ? -1 : 1;
            drawn[i].push_back({side * t, z});
            AddPoint(cx + (unit(rng) - 0.5) * 0.8, cy + side * t, z);
        }
    }
    int32_t folded = 0;
    for (int32_t align : {0, 1})
        for (int32_t all : {0, 1}) {
            g_bandAlignWithHeight = align;
            g_bandConnectAll = all;
            ASSERT_EQ(CalcSectionsFromPoints(), msg::kIdYes);
            ASSERT_EQ(g_crossSectionCount, stations);
            for (int32_t i = 1; i <= stations; ++i) {
                const CrossSection& s = *GetCrossSection(i);
                const std::string what = "align " + std::to_string(align) + " all " + std::to_string(all) +
                                         " station " + std::to_string(i);
                for (int32_t side : {0, 1}) {
                    const int32_t count = side == 0 ? s.leftCount : s.rightCount;
                    int32_t wanted = 0;
                    for (const Band& b : drawn[static_cast<size_t>(i)]) wanted += (b.t < 0) == (side == 0);
                    // Chained by distance alone every band point is taken.
                    if (align == 0) {
                        EXPECT_EQ(count, wanted) << what;
                    }
                    double last = 0;
                    bool back = false;
                    for (int32_t j = 1; j <= count; ++j) {
                        const double o = side == 0 ? s.points[j].leftOffset : s.points[j].rightOffset;
                        const double z = side == 0 ? s.points[j].leftHeight : s.points[j].rightHeight;
                        if (std::fabs(o) < last && !back) {
                            back = true;
                            if (folded++ < 3) ADD_FAILURE() << what << " side " << side << " steps back at point " << j;
                        }
                        last = std::fabs(o);
                        const bool drawnThere = std::any_of(
                            drawn[static_cast<size_t>(i)].begin(), drawn[static_cast<size_t>(i)].end(),
                            [&](const Band& b) { return std::fabs(b.t - o) < 1e-6 && b.z == z; });
                        EXPECT_TRUE(drawnThere) << what << " side " << side << " point " << j << " at " << o;
                    }
                }
            }
        }
    EXPECT_EQ(folded, 0) << "sides of " << 4 * 2 * stations;
}

TEST_F(SectionCalc, SimpleSectionsInSegmentForm) {
    BuildGrid(10, 10, Plane);
    AddCrossStation("IN", 0, 50, 45, 30, 30);
    AddCrossStation("OUT", 20, 50, 300, 10, 10);
    AddCrossStation("OFF", 40, 53, 102, 30, 0.5);  // no piece end near the centre
    EXPECT_EQ(CalcSimpleSections(), msg::kIdYes);
    ASSERT_EQ(g_simpleSectionCount, 3);
    ASSERT_TRUE(ReadSimpleSection(1));
    EXPECT_EQ(g_profile.number, 1);
    EXPECT_STREQ(g_profile.name, "IN");
    const int32_t n = g_profile.right.count;
    ASSERT_GT(n, 4);
    EXPECT_EQ(g_profile.left.count, -n);
    EXPECT_NEAR(g_profile.height, Plane(50, 45), 1e-9);
    for (int32_t k = 1; k <= n; ++k) {
        EXPECT_NEAR(g_profile.left.z[k], Plane(g_profile.left.x[k], g_profile.left.y[k]), 1e-9);
        EXPECT_NEAR(g_profile.right.dist[k], g_profile.right.y[k] - 45, 1e-9);  // signed: west negative
    }
    ASSERT_TRUE(ReadSimpleSection(2));
    EXPECT_EQ(g_profile.right.count, 0);
    EXPECT_EQ(g_profile.height, kNoProfileHeight);
    ASSERT_TRUE(ReadSimpleSection(3));
    EXPECT_GT(g_profile.right.count, 0);
    EXPECT_NEAR(g_profile.height, Plane(53, 100), 1e-9);  // the end nearest the centre
    EXPECT_FALSE(ReadSimpleSection(4));
    EXPECT_FALSE(ReadSimpleSection(0));
    EXPECT_EQ(g_crossSectionCount, 0);  // the cross sections are not touched
}

// On the strip, a station whose halves together cross more than a record holds is cut at
// its right end, and the user is told.
TEST_F(SectionCalc, SimpleSectionCutAtTheRecordsCapacityIsTold) {
    constexpr int32_t kRows = 25002;  // 50004 pieces along the whole strip
    BuildStrip(kRows);
    AddCrossStation("WHOLE", 0, 0.5, kRows / 2, kRows / 2, kRows / 2);
    AddCrossStation("HALF", 10, 0.5, kRows / 2, kRows / 4, kRows / 4);
    ClearRecordedMessages();
    EXPECT_EQ(CalcSimpleSections(), msg::kIdYes);
    ASSERT_EQ(Messages().size(), 2u);  // the cut, then the question to save
    EXPECT_NE(Messages()[0].find("50001"), std::string::npos) << Messages()[0];
    EXPECT_NE(Messages()[0].find("WHOLE"), std::string::npos) << Messages()[0];
    EXPECT_EQ(Messages()[0].find("HALF"), std::string::npos) << Messages()[0];
    ASSERT_TRUE(ReadSimpleSection(1));
    ASSERT_EQ(g_profile.right.count, kProfileMaxPoints);
    EXPECT_NEAR(std::min(g_profile.left.dist[1], g_profile.right.dist[1]), -kRows / 2, 1e-9);  // from the left stake
    ASSERT_TRUE(ReadSimpleSection(2));
    EXPECT_EQ(g_profile.right.count, 4 * (kRows / 4));
}

// One half over the limit, in the cross sections and in the simple sections: the half is
// cut and the user is told which station, whatever the joined simple record says.
TEST_F(SectionCalc, SectionHalfCutAtItsCapacityIsTold) {
    constexpr int32_t kRows = 25100;  // the right half crosses some 50200 triangles
    BuildStrip(kRows);
    AddCrossStation("SHORT", 0, 0.5, 200, 10, 10);
    AddCrossStation("LONG", 10, 0.5, 0.4, 0.4, kRows - 0.4);
    for (const bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "simple sections" : "cross sections");
        ClearRecordedMessages();
        EXPECT_EQ(simple ? CalcSimpleSections() : CalcSectionsFromTin(0), msg::kIdYes);
        const std::vector<std::string> said = Messages();
        const auto half = std::find_if(said.begin(), said.end(),
                                       [](const std::string& m) { return m.find("片側") != std::string::npos; });
        if (half == said.end()) {
            ADD_FAILURE() << "the cut half is not told";
            continue;
        }
        EXPECT_NE(half->find("50000"), std::string::npos) << *half;
        EXPECT_NE(half->find("LONG"), std::string::npos) << *half;
        EXPECT_EQ(half->find("SHORT"), std::string::npos) << *half;
        if (simple) {
            ASSERT_TRUE(ReadSimpleSection(1));
            EXPECT_EQ(g_profile.right.count, 40);
        } else {
            ASSERT_EQ(said.size(), 2u);  // the cut, then the question to save
            ASSERT_EQ(g_crossSectionCount, 2);
            EXPECT_LT(GetCrossSection(1)->rightCount, 100);
        }
    }
}

// The stored simple sections the XY swap turns are the ones the swapped TIN and stations
// cut again: the same pieces in the same order, distances and plan points within a hair.
TEST_F(SectionCalc, SwappedSimpleSectionsAreTheOnesCutAgain) {
    std::mt19937_64 rng(91);
    BuildUnevenGrid(8, 1e6, -1e6, 12.5, rng);
    AddStation("S", 0, 1e6 + 40, -1e6 + 45, 1e6 + 20.0001, -1e6 + 50, 1e6 + 70, -1e6 + 37.5);
    AddCrossStation("N", 20, 1e6 + 50, -1e6 + 50, 30, 25.000001);
    AddCrossStation("E", 40, 1e6 + 37.5, -1e6 + 62.5, 12.5, 12.5);  // ends on grid lines
    ASSERT_EQ(CalcSimpleSections(), msg::kIdYes);
    XySwapChoice choice = OpenXySwapChoice();
    choice.randomData |= kXySwapChosen;
    choice.routeData |= kXySwapChosen;
    ASSERT_TRUE(SwapXY(choice));
    auto records = [] {
        std::vector<std::vector<double>> out;
        for (int32_t k = 1; k <= g_simpleSectionCount; ++k) {
            EXPECT_TRUE(ReadSimpleSection(k));
            const SectionProfile& p = g_profile;
            std::vector<double> r = {p.x, p.y, p.leftDirX, p.leftDirY, p.rightDirX, p.rightDirY, p.height,
                                     static_cast<double>(p.left.count), static_cast<double>(p.right.count)};
            for (int32_t j = 1; j <= p.right.count; ++j)
                for (const ProfileSide* s : {&p.left, &p.right}) r.insert(r.end(), {s->dist[j], s->z[j], s->x[j], s->y[j]});
            out.push_back(r);
        }
        return out;
    };
    const std::vector<std::vector<double>> swapped = records();
    ASSERT_EQ(CalcSimpleSections(), msg::kIdYes);
    const std::vector<std::vector<double>> again = records();
    ASSERT_EQ(swapped.size(), 3u);
    ASSERT_EQ(again.size(), swapped.size());
    for (size_t k = 0; k < again.size(); ++k) {
        ASSERT_EQ(again[k].size(), swapped[k].size()) << k;
        EXPECT_GT(again[k].size(), 9u) << k;
        for (size_t i = 0; i < again[k].size(); ++i) EXPECT_NEAR(again[k][i], swapped[k][i], 1e-7) << k << " " << i;
    }
}

class ContourSections : public SectionFixture {
protected:
    void Trace(double low, double high) {
        g_pointZMin = 1e300, g_pointZMax = -1e300;
        for (int32_t k = 1; k <= g_pointCount; ++k) {
            g_pointZMin = std::min(g_pointZMin, g_points[k].z);
            g_pointZMax = std::max(g_pointZMax, g_points[k].z);
        }
        g_contourMinZ = low;
        g_contourMaxZ = high;
        g_contourInterval = 1;
        g_indexContourInterval = 5;
        SetContourReplaceQuestion([] { return 2; });
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        SetContourReplaceQuestion({});
    }
};

TEST_F(ContourSections, PlaneSectionsAtContourLevelsReachTheStakes) {
    BuildGrid(10, 10, [](double x, double) { return 0.1 * x; });
    Trace(0, 10);
    AddStation("A", 0, 55, 47, 25, 47, 85, 47);
    EXPECT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
    const CrossSection& s = *GetCrossSection(1);
    // Crossings at levels 5..3 on the left and 6..8 on the right, then the stake points.
    ASSERT_EQ(s.leftCount, 4);
    ASSERT_EQ(s.rightCount, 4);
    for (int32_t j = 1; j <= 3; ++j) {
        EXPECT_NEAR(s.points[j].leftHeight, 6 - j, 1e-9);
        // The tracer moves a level that falls on a vertex by its tolerance.
        EXPECT_NEAR(s.points[j].leftX, 10 * s.points[j].leftHeight, 1e-3);
        EXPECT_NEAR(s.points[j].rightHeight, 5 + j, 1e-9);
        EXPECT_NEAR(s.points[j].rightX, 10 * s.points[j].rightHeight, 1e-3);
    }
    EXPECT_NEAR(s.points[4].leftOffset, -30, 1e-9);
    EXPECT_NEAR(s.points[4].leftHeight, 3, 1e-9);
    EXPECT_NEAR(s.points[4].leftX, 25, 1e-12);
    EXPECT_NEAR(s.points[4].rightOffset, 30, 1e-9);
    EXPECT_NEAR(s.points[4].rightHeight, 8, 1e-9);
    EXPECT_NEAR(s.height, 5.5, 1e-3);
    EXPECT_EQ(s.centreEstimated, 0);
}

// Stakes on contour lines, and a hair inside and beyond them: the contour's crossing ends
// the side, the stake's own point is no second point there.
TEST_F(ContourSections, StakesOnAContourLineEndTheSideOnce) {
    const double x0 = 999900, y0 = 1000100;
    BuildGrid(10, 10, [&](double x, double) { return 0.1 * (x - x0) + 0.05; }, x0, y0);
    Trace(0, 10);
    struct Case {
        double left, right;  // stakes' x less x0; levels 3 and 8 lie at 29.5 and 79.5
        int32_t leftCount, rightCount;
    };
    const Case cases[] = {{29.5, 79.5, 3, 3}, {29.5 + 1e-7, 79.5 - 1e-7, 3, 3}, {29.5 - 1e-7, 79.5 + 1e-7, 3, 3},
                          {29.5 + 0.002, 79.5 - 0.002, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
        g_stationCount = 0;
        AddStation("A", 0, x0 + 55, y0 + 47.3, x0 + c.left, y0 + 47.3, x0 + c.right, y0 + 47.3);
        ASSERT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
        const CrossSection& s = *GetCrossSection(1);
        EXPECT_EQ(s.leftCount, c.leftCount);
        EXPECT_EQ(s.rightCount, c.rightCount);
        for (int32_t j = 2; j <= s.leftCount; ++j)
            EXPECT_GT(s.points[j - 1].leftOffset - s.points[j].leftOffset, 0.001) << j;
        for (int32_t j = 2; j <= s.rightCount; ++j)
            EXPECT_GT(s.points[j].rightOffset - s.points[j - 1].rightOffset, 0.001) << j;
        EXPECT_NEAR(s.points[s.leftCount].leftX, x0 + c.left, 0.0011);
        EXPECT_NEAR(s.points[s.rightCount].rightX, x0 + c.right, 0.0011);
    }
}

TEST_F(ContourSections, ConeSectionsAtTheAnalyticRadius) {
    BuildGrid(50, 2, [](double x, double y) { return 50 - std::hypot(x - 50, y - 50); });
    Trace(0, 50);
    AddCrossStation("C", 0, 50, 50, 40, 40);
    AddCrossStation("D", 20, 62, 50, 30, 30);
    EXPECT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
    int32_t checked = 0;
    for (int32_t i = 1; i <= 2; ++i) {
        const CrossSection& s = *GetCrossSection(i);
        const double half = i == 1 ? 40 : 30;
        ForEachPoint(s, [&](double x, double y, double z, double offset) {
            const double r = std::hypot(x - 50, y - 50);
            if (r < 5 || std::fabs(offset) >= half - 1e-9) return;  // the stake points carry a level of their side
            // The TIN of a cone lies inside it by up to l^2 / 8r across an edge of length l.
            EXPECT_NEAR(r, 50 - z, 1.0 / r + 1e-6) << x << " " << y;
            ++checked;
        });
    }
    EXPECT_GT(checked, 60);
}

// A centre line along a TIN edge line of a cone: each contour crosses it on a TIN edge, a
// vertex of the contour where two of its segments meet. The CROSS list holds each crossing
// of a level with the edges along the line once, where the edge's own heights put it.
TEST_F(ContourSections, CentreLineCrossingsOfContoursListedOnce) {
    const double topY = 50.5;  // levels fall between the vertices
    auto cone = [&](double x, double y) { return 50 - std::hypot(x - 50, y - topY); };
    BuildGrid(20, 5, cone);
    Trace(0, 50);
    for (int32_t i = 0; i <= 8; ++i) AddStation(("S" + std::to_string(i)).c_str(), 10 * i, 50, 10 + 10 * i, 40, 10 + 10 * i, 60, 10 + 10 * i);
    g_calcLongCrossings = 1;
    ASSERT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
    std::vector<std::pair<double, int32_t>> wanted;  // (y, level)
    for (double y0 = 10; y0 < 90; y0 += 5) {
        const double z0 = cone(50, y0), z1 = cone(50, y0 + 5);
        for (int32_t level = 1; level < 50; ++level)
            if ((level - z0) * (level - z1) < 0) wanted.push_back({y0 + 5 * (level - z0) / (z1 - z0), level});
    }
    std::sort(wanted.begin(), wanted.end());
    std::vector<std::pair<double, int32_t>> listed;
    for (int32_t j = 1; j <= g_longCrossingCount; ++j) {
        const LongCrossing& c = g_longCrossings[j];
        if (c.station > 0) continue;
        EXPECT_NEAR(c.distance, c.y - 10, 1e-6);
        listed.push_back({c.y, static_cast<int32_t>(std::lround(c.height))});
        EXPECT_NEAR(c.height, listed.back().second, 1e-9);
    }
    ASSERT_EQ(listed.size(), wanted.size());
    // The tracer's crossings lie within its tolerance, 1e-5, of the edge's own.
    for (size_t k = 0; k < wanted.size(); ++k) {
        EXPECT_NEAR(listed[k].first, wanted[k].first, 2e-5) << "level " << wanted[k].second;
        EXPECT_EQ(listed[k].second, wanted[k].second) << "at " << wanted[k].first;
    }
}

TEST_F(ContourSections, ContoursCrossingNothing) {
    BuildGrid(10, 10, [](double x, double) { return 0.1 * x; });
    Trace(0, 10);
    AddStation("A", 0, 55, 47, 54, 47, 56, 47);  // between levels 5 and 6
    EXPECT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
    const CrossSection& s = *GetCrossSection(1);
    ASSERT_EQ(s.leftCount, 1);
    ASSERT_EQ(s.rightCount, 1);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.points[1].leftHeight, 0);
    EXPECT_NEAR(s.points[1].rightOffset, 1, 1e-12);
    EXPECT_EQ(s.centreEstimated, 1);
}

}  // namespace

namespace {

TEST_F(SectionCalc, FollowingTheSurfaceGivesTheDenseProfile) {
    BuildGrid(10, 10, Plane);
    AddCrossStation("A", 0, 53, 45, 30, 30);
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const int32_t crossings = GetCrossSection(1)->rightCount;
    g_followSurface = 1;
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const CrossSection& s = *GetCrossSection(1);
    EXPECT_GE(s.rightCount, crossings);
    EXPECT_NEAR(s.height, Plane(53, 45), 1e-9);
    ForEachPoint(s, [&](double x, double y, double z, double offset) {
        EXPECT_NEAR(z, Plane(x, y), 1e-9);
        EXPECT_NEAR(std::fabs(offset), std::hypot(x - 53, y - 45), 1e-9);
        EXPECT_NEAR(x, 53, 1e-9);
    });
    EXPECT_NEAR(s.points[s.leftCount].leftOffset, -30, 1e-9);
    EXPECT_NEAR(s.points[s.rightCount].rightOffset, 30, 1e-9);
}

// Mesh nodes on the cut lines are the section points, named by column and row; a node on
// two stations' lines serves the first.
TEST_F(SectionCalc, MeshNodesAsSectionPoints) {
    g_meshColumns = 3;
    g_meshRows = 1;
    ASSERT_EQ(GrowMeshNodeBlock(4), 0);
    MeshNode* nodes = g_meshNodes.Data();
    const double ys[] = {0, -10, 0, 10};
    for (int32_t k = 1; k <= 3; ++k) {
        nodes[k] = MeshNode{};
        nodes[k].x = 20, nodes[k].y = ys[k], nodes[k].z = 5 + k;
        nodes[k].column = k, nodes[k].row = 1, nodes[k].valid = 1;
    }
    g_meshStationNameStyleV = 1;
    AddCrossStation("A", 0, 20, 0, 15, 15);
    AddCrossStation("B", 0, 20, 0, 15, 15);  // the same line
    ASSERT_EQ(CalcSectionsFromTin(-1), msg::kIdYes);
    const CrossSection& a = *GetCrossSection(1);
    ASSERT_EQ(a.leftCount, 1);
    ASSERT_EQ(a.rightCount, 1);
    EXPECT_EQ(a.height, 7);  // the middle node lies on the centre
    EXPECT_STREQ(a.points[1].leftName, "A-1");
    EXPECT_EQ(a.points[1].leftNamed, 1);
    EXPECT_STREQ(a.points[1].rightName, "C-1");
    const CrossSection& b = *GetCrossSection(2);
    EXPECT_EQ(b.leftCount + b.rightCount, 0);
    EXPECT_EQ(b.centreEstimated, 1);
    g_meshNodes.Release();
}

// Cut lines under two tolerances apart (a mesh pitch below 2 mm, near 1e6 too): a node
// lying within the tolerance of two lines serves the one it lies nearest, so each section
// takes its own line's nodes; a node on a line's extension past a stake serves none.
// Witness: the line each node was laid beside, and the side and offset it was laid at.
TEST_F(SectionCalc, MeshNodesServeTheNearestOfCloseCutLines) {
    std::mt19937_64 rng(99201);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(40);
    for (int32_t c = 0; c < count; ++c) {
        TearDown();
        SetUp();
        const double x0 = c % 2 ? 1e6 + 0.125 : 20, y0 = c % 2 ? -1e6 + 0.5 : 0;
        // Pitches from a hair over a tenth of the tolerance to a hair under two tolerances.
        const double pitches[] = {0.002 - 1e-9, 0.0015, 0.001, 0.001 + 1e-9, 0.0002 + 0.0017 * unit(rng)};
        const double pitch = pitches[c % 5];
        const int32_t lines = 3 + static_cast<int32_t>(rng() % 4);
        // Rows: the left stake's side, the centre, the right side, then past either stake.
        const double rows[] = {-10, 0, 10, 15.5, -16};
        g_meshColumns = lines;
        g_meshRows = 5;
        ASSERT_EQ(GrowMeshNodeBlock(g_meshColumns * g_meshRows + 1), 0);
        MeshNode* nodes = g_meshNodes.Data();
        for (int32_t col = 1; col <= lines; ++col) {
            const double x = x0 + (col - 1) * pitch;
            for (int32_t row = 1; row <= 5; ++row) {
                // Beside its own line by nothing or a hair, always nearer it than the next.
                const double beside = c % 3 == 0 ? 0.0 : (unit(rng) - 0.5) * 0.8 * std::min(pitch / 2, 0.001);
                MeshNode& n = nodes[(row - 1) * lines + col];
                n = MeshNode{};
                n.x = x + beside, n.y = y0 + rows[row - 1], n.z = 100 * col + row;
                n.column = col, n.row = row, n.valid = 1;
            }
        }
        char name[16];
        for (int32_t col = 1; col <= lines; ++col) {
            std::snprintf(name, sizeof name, "S%d", col);
            AddCrossStation(name, (col - 1) * pitch, x0 + (col - 1) * pitch, y0, 15, 15);
        }
        ASSERT_EQ(CalcSectionsFromTin(-1), msg::kIdYes);
        SCOPED_TRACE(::testing::Message() << "pitch " << pitch << " at " << x0 << ", lines " << lines);
        for (int32_t col = 1; col <= lines; ++col) {
            SCOPED_TRACE(col);
            const CrossSection& s = *GetCrossSection(col);
            EXPECT_EQ(s.height, 100 * col + 2);  // its own centre node
            EXPECT_EQ(s.leftCount, 1);
            EXPECT_EQ(s.rightCount, 1);
            if (s.leftCount < 1 || s.rightCount < 1) continue;
            EXPECT_EQ(s.points[1].leftHeight, 100 * col + 1);
            EXPECT_NEAR(s.points[1].leftOffset, -10, 1e-3);
            EXPECT_EQ(s.points[1].rightHeight, 100 * col + 3);
            EXPECT_NEAR(s.points[1].rightOffset, 10, 1e-3);
        }
    }
    g_meshNodes.Release();
}

TEST_F(SectionCalc, DamagedContourFileEndsTheReading) {
    std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const double xs[] = {0, 10}, ys[] = {-20, 20};
    WriteContourRecord(f, {3, 4.0, 2.0});
    for (int k = 0; k < 2; ++k) WriteContourRecord(f, {0, xs[k], ys[k]});
    WriteContourRecord(f, {3, 5.0, 1e12});  // a count no line can have
    WriteContourRecord(f, {0, 1, 1});
    std::fclose(f);
    AddStation("A", 0, 5, 0, 5, -10, 5, 10);
    ASSERT_EQ(CalcSectionsFromContours(0), msg::kIdYes);
    const CrossSection& s = *GetCrossSection(1);
    EXPECT_EQ(s.height, 4);  // the first line crosses the centre
    EXPECT_EQ(s.leftCount, 1);  // the stake point
}

}  // namespace

namespace {

TEST_F(SectionCalc, TinySpacingIsBounded) {
    BuildGrid(4, 10, Plane);
    AddCrossStation("A", 0, 23, 15, 10, 10);
    g_sectionIntervalMode = 1;
    g_crossSectionInterval = 1e-9;
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const CrossSection& s = *GetCrossSection(1);
    EXPECT_EQ(s.rightCount, 50001);
    EXPECT_NEAR(s.points[s.rightCount].rightOffset, 10, 1e-9);  // the last one is the stake
    EXPECT_EQ(s.extraBlocks, 50001 / 125);
}

}  // namespace

namespace {

// A square pyramid of four triangles: the ground line of a cut is known in closed form,
// with its breaks where the line crosses the ridges.
TEST_F(SectionCalc, PyramidSectionsFollowTheRidges) {
    auto pyramid = [](double x, double y) { return 50 - std::max(std::fabs(x - 50), std::fabs(y - 50)); };
    const int32_t top = AddPoint(50, 50, 50), sw = AddPoint(0, 0, 0), se = AddPoint(0, 100, 0),
                  ne = AddPoint(100, 100, 0), nw = AddPoint(100, 0, 0);
    AddTriangle(sw, se, top);
    AddTriangle(se, ne, top);
    AddTriangle(ne, nw, top);
    AddTriangle(nw, sw, top);
    struct Case {
        double x;         // cut line across at this X, centre y = 50, half 30
        double ridge;     // offset of the ridge crossings (both sides)
    };
    const Case cases[] = {{30, 20}, {45, 5}, {60, 10}};
    for (const Case& c : cases) AddCrossStation("S", 0, c.x, 50, 30, 30);
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    for (int32_t i = 1; i <= 3; ++i) {
        const Case& c = cases[i - 1];
        const CrossSection& s = *GetCrossSection(i);
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(s.height, pyramid(c.x, 50), 1e-9);
        ASSERT_EQ(s.leftCount, 2);
        ASSERT_EQ(s.rightCount, 2);
        EXPECT_NEAR(s.points[1].leftOffset, -c.ridge, 1e-9);
        EXPECT_NEAR(s.points[1].rightOffset, c.ridge, 1e-9);
        ForEachPoint(s, [&](double x, double y, double z, double) { EXPECT_NEAR(z, pyramid(x, y), 1e-9); });
    }
}

// Marks about one triangle in `every` as a hole: its records carry the negatives of their
// four point numbers (the no-apex mark stays). A hole is a mark for the contours and the
// areas: the triangle is still ground, so the witness takes the numbers by magnitude.
void MarkSomeTrianglesAsHoles(std::mt19937_64& rng, uint64_t every) {
    std::map<std::array<int32_t, 3>, bool> hole;
    const RecordWriter<TinEdge> edges = WriteTinEdges();
    for (int32_t k = 1; k <= g_tinEdgeCount; ++k) {
        TinEdge& e = edges[k];
        std::array<int32_t, 3> key{std::abs(e.a), std::abs(e.b), std::abs(e.apexSearch)};
        std::sort(key.begin(), key.end());
        const auto [it, added] = hole.insert({key, false});
        if (added) it->second = rng() % every == 0;
        if (!it->second) continue;
        e.a = -std::abs(e.a), e.b = -std::abs(e.b), e.apexSearch = -std::abs(e.apexSearch);
        if (e.apexBack != kNoApex) e.apexBack = -std::abs(e.apexBack);
    }
}

// A witness of the ground along a cut line, by brute force over every triangle of the TIN:
// the height at a point from the triangle that holds it, and the offsets where the line
// crosses a TIN edge or passes a vertex.
struct TinWitness {
    struct Triangle {
        int32_t p[3];
    };
    std::vector<Triangle> triangles;
    std::vector<std::pair<int32_t, int32_t>> edges;
    double ox = 0, oy = 0;  // taken off all coordinates: the TIN lies near 1e6

    TinWitness(double originX, double originY) : ox(originX), oy(originY) {
        std::set<std::array<int32_t, 3>> seen;
        std::set<std::pair<int32_t, int32_t>> edgeSet;
        for (int32_t k = 1; k <= g_tinEdgeCount; ++k) {
            const TinEdge& e = g_tinEdges[k];
            const int32_t a = std::abs(e.a), b = std::abs(e.b), c = std::abs(e.apexSearch);
            if (a < 1 || b < 1 || c < 1 || a > g_pointCount || b > g_pointCount || c > g_pointCount) continue;
            std::array<int32_t, 3> key{a, b, c};
            std::sort(key.begin(), key.end());
            if (!seen.insert(key).second) continue;
            triangles.push_back({{a, b, c}});
            for (int m = 0; m < 3; ++m) {
                const int32_t u = key[m], v = key[(m + 1) % 3];
                edgeSet.insert({std::min(u, v), std::max(u, v)});
            }
        }
        edges.assign(edgeSet.begin(), edgeSet.end());
    }
    double X(int32_t p) const { return g_points[p].x - ox; }
    double Y(int32_t p) const { return g_points[p].y - oy; }

    // NaN outside every triangle.
    double HeightAt(double x, double y) const {
        x -= ox, y -= oy;
        for (const Triangle& t : triangles) {
            const int32_t a = t.p[0], b = t.p[1], c = t.p[2];
            const double det = (X(b) - X(a)) * (Y(c) - Y(a)) - (X(c) - X(a)) * (Y(b) - Y(a));
            const double u = ((x - X(a)) * (Y(c) - Y(a)) - (X(c) - X(a)) * (y - Y(a))) / det;
            const double v = ((X(b) - X(a)) * (y - Y(a)) - (x - X(a)) * (Y(b) - Y(a))) / det;
            if (u < -1e-9 || v < -1e-9 || u + v > 1 + 1e-9) continue;
            return g_points[a].z + u * (g_points[b].z - g_points[a].z) + v * (g_points[c].z - g_points[a].z);
        }
        return std::nan("");
    }

    // Offsets from (mx, my) toward (ex, ey), up to there, where the line meets the TIN's
    // edges or vertices.
    std::vector<double> Breaks(double mx, double my, double ex, double ey) const {
        mx -= ox, my -= oy, ex -= ox, ey -= oy;
        const double half = std::hypot(ex - mx, ey - my);
        const double ux = (ex - mx) / half, uy = (ey - my) / half;
        std::vector<double> out;
        for (int32_t p = 1; p <= g_pointCount; ++p) {
            const double along = (X(p) - mx) * ux + (Y(p) - my) * uy;
            const double across = -(X(p) - mx) * uy + (Y(p) - my) * ux;
            if (std::fabs(across) <= 1e-9 && along >= 0 && along <= half) out.push_back(along);
        }
        for (const auto& [a, b] : edges) {
            const double sa = -(X(a) - mx) * uy + (Y(a) - my) * ux;
            const double sb = -(X(b) - mx) * uy + (Y(b) - my) * ux;
            if (!(sa * sb < 0)) continue;  // ends on the line are vertices, taken above
            // An edge along the line within a hair bends the ground nowhere along it: its
            // ends are the points, and where it crosses the line is noise.
            if (std::max(std::fabs(sa), std::fabs(sb)) <= 1e-5) continue;
            const double k = sa / (sa - sb);
            const double x = X(a) + k * (X(b) - X(a)), y = Y(a) + k * (Y(b) - Y(a));
            const double along = (x - mx) * ux + (y - my) * uy;
            if (along >= 0 && along <= half) out.push_back(along);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// What is wrong with the section of `st` against the witness, empty when nothing: each
// point on the ground, offsets increasing, no point twice, every ground point the witness
// finds along each half cut line present (with `bendsOnly`, those where the ground bends),
// the stakes reached.
std::string GroundFault(const CrossSection& s, const StationRecord& st, const TinWitness& witness,
                        bool bendsOnly = false) {
    std::string fault;
    auto fail = [&fault](const std::string& what) {
        if (fault.empty()) fault = what;
    };
    // A ground point within a millimetre of the centre gives its height: the ground rises
    // at most 1.2 per metre here.
    if (!(std::fabs(s.height - witness.HeightAt(st.x, st.y)) <= 1e-4 + 1.2e-3)) fail("centre height");
    for (int side = 0; side < 2; ++side) {
        const int32_t m = side == 0 ? s.leftCount : s.rightCount;
        const double ex = side == 0 ? st.leftX : st.rightX, ey = side == 0 ? st.leftY : st.rightY;
        std::vector<double> offsets;
        double lastZ = 0;
        for (int32_t j = 1; j <= m; ++j) {
            const SectionPoint& p = s.points[j];
            const double o = std::fabs(side == 0 ? p.leftOffset : p.rightOffset);
            const double x = side == 0 ? p.leftX : p.rightX, y = side == 0 ? p.leftY : p.rightY;
            const double z = side == 0 ? p.leftHeight : p.rightHeight;
            const double ground = witness.HeightAt(x, y);
            if (!(std::fabs(z - ground) <= 2e-4)) fail("point off the ground at " + std::to_string(o));
            if (!offsets.empty() && !(o > offsets.back())) fail("offsets not increasing at " + std::to_string(o));
            if (!offsets.empty() && o - offsets.back() <= 0.001 && std::fabs(z - lastZ) <= 0.001)
                fail("a point twice at " + std::to_string(o));
            offsets.push_back(o);
            lastZ = z;
        }
        const std::vector<double> breaks = witness.Breaks(st.x, st.y, ex, ey);
        const double half = std::hypot(ex - st.x, ey - st.y);
        for (double b : breaks) {
            if (b < 0.002) continue;  // the centre's own point
            const bool found = std::any_of(offsets.begin(), offsets.end(),
                                           [&](double o) { return std::fabs(o - b) <= 0.0015; });
            if (found) continue;
            if (!bendsOnly) {
                fail(std::string(side == 0 ? "left" : "right") + " misses the ground point at " + std::to_string(b));
                continue;
            }
            // A crossing the section passes over is missed only where the ground bends there:
            // a cut line a hair askew along an edge crosses it with no bend to speak of.
            double o0 = 0, z0 = s.height, along = std::nan("");
            for (size_t j = 0; j < offsets.size(); ++j) {
                const SectionPoint& p = s.points[j + 1];
                const double z1 = side == 0 ? p.leftHeight : p.rightHeight;
                if (offsets[j] >= b) {
                    along = z0 + (z1 - z0) * (b - o0) / (offsets[j] - o0);
                    break;
                }
                o0 = offsets[j], z0 = z1;
            }
            const double ground = witness.HeightAt(st.x + (ex - st.x) * b / half, st.y + (ey - st.y) * b / half);
            if (!(std::fabs(along - ground) <= 2e-4))
                fail(std::string(side == 0 ? "left" : "right") + " misses the ground point at " + std::to_string(b));
        }
        // The section ends at its stake, or where the cut line leaves the TIN (which is convex).
        double end = std::hypot(ex - st.x, ey - st.y);
        if (std::isnan(witness.HeightAt(ex, ey)) && !breaks.empty()) end = breaks.back();
        if (offsets.empty() || std::fabs(offsets.back() - end) > 0.001 + 1e-9) fail("stake not reached");
    }
    return fault;
}

// A cut line over a TIN opened where a tunnel portal stands, following the surface: past the
// opening the ground climbs to a ridge 60 m up and falls back. The right side runs on from
// the far edge of the opening in order, every point on what is left of the TIN.
TEST_F(SectionCalc, FollowingTheSurfaceAcrossAnOpeningKeepsTheOrder) {
    BuildGrid(10, 5, [](double x, double) { return x == 40 ? 160.0 : 100.0; });
    std::set<TriangleCorners> opening;
    for (int32_t k = 1; k <= g_tinEdgeCount; ++k) {
        const TinEdge& e = g_tinEdges[k];
        const int32_t v[3] = {std::abs(e.a), std::abs(e.b), std::abs(e.apexSearch)};
        if (v[2] < 1 || v[2] > g_pointCount) continue;
        const double cx = (g_points[v[0]].x + g_points[v[1]].x + g_points[v[2]].x) / 3;
        const double cy = (g_points[v[0]].y + g_points[v[1]].y + g_points[v[2]].y) / 3;
        if (cx > 35 && cx < 40 && cy > 5 && cy < 20) opening.insert(SortedCorners(v[0], v[1], v[2]));
    }
    ASSERT_EQ(opening.size(), 6u);
    RemoveTriangles(opening);
    const TinWitness witness(0, 0);
    AddStation("A", 0, 25, 12.3, 0, 12.3, 50, 12.3);
    g_followSurface = 1;
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const CrossSection& s = *GetCrossSection(1);
    // The ground the line meets: 25 .. 35, the opening, then 40 .. 50 over the ridge at 40.
    std::vector<double> offsets;
    for (int32_t j = 1; j <= s.rightCount; ++j) {
        const SectionPoint& p = s.points[j];
        EXPECT_NEAR(p.rightHeight, witness.HeightAt(p.rightX, p.rightY), 1e-9) << "point " << j;
        EXPECT_NEAR(p.rightOffset, p.rightX - 25, 1e-9) << "point " << j;
        offsets.push_back(p.rightOffset);
    }
    ASSERT_FALSE(offsets.empty());
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end())) << ::testing::PrintToString(offsets);
    EXPECT_NEAR(offsets.back(), 25, 1e-9);
    const auto across = std::find_if(offsets.begin(), offsets.end(), [](double o) { return o > 10 + 1e-9; });
    ASSERT_NE(across, offsets.end());
    EXPECT_NEAR(*across, 15, 1e-9);
    EXPECT_NEAR(*(across - 1), 10, 1e-9);
}

// Random stations over an uneven grid TIN near 1e6, its heights drawn at each vertex:
// cut lines through vertices (along grid lines, diagonals, two steps by one) and a hair
// beside them, centres and stakes on vertices and edges and a hair off, some triangles
// marked as holes. Every ground point the brute-force witness finds is in the section
// once, and every point of the section lies on the ground.
TEST_F(SectionCalc, RandomCutLinesThroughTinVerticesKeepEachGroundPointOnce) {
    const double x0 = 1e6, y0 = -2e5, step = 5;
    const int32_t n = 8;
    std::mt19937_64 rng(7131);
    std::uniform_real_distribution<double> unit(0, 1);
    BuildUnevenGrid(n, x0, y0, step, rng);
    std::mt19937_64 holes(7132);
    MarkSomeTrianglesAsHoles(holes, 4);
    const TinWitness witness(x0, y0);
    ASSERT_FALSE(witness.triangles.empty());
    const int32_t count = testsupport::RandomCaseCount(200);
    for (int32_t k = 0; k < count; ++k) {
        const auto [cx, cy] = DrawInnerGridCentre(rng, n, step, x0, y0);
        const double kind = unit(rng);
        const double angle = kind < 0.3    ? (unit(rng) < 0.5 ? 0 : M_PI / 2)
                             : kind < 0.5  ? (unit(rng) < 0.5 ? M_PI / 4 : 3 * M_PI / 4)
                             : kind < 0.7  ? std::atan2(1.0, 2.0) + (unit(rng) < 0.5 ? 0 : M_PI / 2)
                             : kind < 0.85 ? M_PI / 4 + testsupport::DrawHairOffset(rng)
                                           : unit(rng) * M_PI;
        auto half = [&]() { return 0.5 * std::floor(1 + unit(rng) * 4) * step + testsupport::DrawHairOffset(rng); };
        const double hl = half(), hr = half();
        const double ux = std::cos(angle), uy = std::sin(angle);
        AddStation(("S" + std::to_string(k)).c_str(), k, cx, cy, cx - hl * ux, cy - hl * uy, cx + hr * ux, cy + hr * uy);
    }
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    ASSERT_EQ(g_crossSectionCount, count);
    int32_t bad = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const std::string fault = GroundFault(*GetCrossSection(i), g_stations[i], witness);
        if (!fault.empty() && bad++ < 5) ADD_FAILURE() << "station " << i << ": " << fault;
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

// The station after station i on the centre line, 0 when none: auxiliary stations stand
// off it, on the legs run on past an angle point.
int32_t NextOnCentreLine(int32_t i) {
    for (int32_t j = i + 1; j <= g_stationCount; ++j)
        if (!IsAuxStation(g_stations[j].kind)) return j;
    return 0;
}

// What is wrong with the CROSS list against the witness, empty when nothing: every station
// once; every crossing of the chord between two stations next on the centre line with a
// TIN edge more than a millimetre from both, once, on that chord where its added distance
// puts it, on the ground; all by added distance.
std::string CrossListFault(const TinWitness& witness) {
    std::string fault;
    auto fail = [&fault](const std::string& what) {
        if (fault.empty()) fault = what;
    };
    struct Wanted {
        double distance, x, y;
    };
    std::vector<Wanted> wanted;
    std::vector<std::pair<int32_t, int32_t>> chords;
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        if (IsAuxStation(g_stations[i].kind)) continue;
        const int32_t j = NextOnCentreLine(i);
        if (j == 0) break;
        const StationRecord &m = g_stations[i], &next = g_stations[j];
        chords.push_back({i, j});
        const double chord = std::hypot(next.x - m.x, next.y - m.y);
        if (chord < 0.002) continue;
        for (double b : witness.Breaks(m.x, m.y, next.x, next.y))
            if (b >= 0.0015 && b <= chord - 0.0015)
                wanted.push_back({m.addedDistance + b, m.x + (next.x - m.x) * b / chord, m.y + (next.y - m.y) * b / chord});
    }
    int32_t stationsListed = 0;
    std::vector<std::pair<double, double>> listed;   // (distance, height) of the crossings
    std::vector<std::pair<double, double>> profile;  // and of every entry
    for (int32_t j = 1; j <= g_longCrossingCount; ++j) {
        const LongCrossing& c = g_longCrossings[j];
        profile.push_back({c.distance, c.height});
        if (j > 1 && c.distance < g_longCrossings[j - 1].distance) fail("out of order at " + std::to_string(c.distance));
        if (c.station > 0) {
            ++stationsListed;
            continue;
        }
        const std::string at = " at " + std::to_string(c.distance);
        if (!(std::fabs(c.height - witness.HeightAt(c.x, c.y)) <= 2e-4)) fail("crossing off the ground" + at);
        const auto chord = std::find_if(chords.begin(), chords.end(), [&](const std::pair<int32_t, int32_t>& ch) {
            return g_stations[ch.first].addedDistance < c.distance && c.distance < g_stations[ch.second].addedDistance;
        });
        if (chord == chords.end()) {
            fail("crossing beyond the stations" + at);
        } else {
            const StationRecord &m = g_stations[chord->first], &next = g_stations[chord->second];
            // Within the intersection's tolerance: a chord a hair askew along an edge meets it
            // where the two are 1e-4 apart.
            const double length = std::hypot(next.x - m.x, next.y - m.y), along = c.distance - m.addedDistance;
            if (!(std::hypot(m.x + (next.x - m.x) * along / length - c.x, m.y + (next.y - m.y) * along / length - c.y) <=
                  1e-4))
                fail("crossing off its chord" + at);
        }
        for (const auto& [d, z] : listed)
            if (std::fabs(d - c.distance) <= 0.001 && std::fabs(z - c.height) <= 0.001) fail("crossing twice" + at);
        listed.push_back({c.distance, c.height});
    }
    if (stationsListed != g_stationCount)
        fail(std::to_string(stationsListed) + " stations listed of " + std::to_string(g_stationCount));
    for (const Wanted& w : wanted) {
        if (std::any_of(listed.begin(), listed.end(), [&](const std::pair<double, double>& l) {
                return std::fabs(l.first - w.distance) <= 0.0015;
            }))
            continue;
        // Missed only where the ground bends there: a chord a hair askew along an edge
        // crosses it with no bend to speak of.
        const auto after = std::lower_bound(profile.begin(), profile.end(), std::make_pair(w.distance, -1e300));
        if (after == profile.begin() || after == profile.end()) continue;
        const auto before = after - 1;
        const double along =
            before->second + (after->second - before->second) * (w.distance - before->first) / (after->first - before->first);
        if (!(std::fabs(along - witness.HeightAt(w.x, w.y)) <= 2e-4)) fail("misses the crossing at " + std::to_string(w.distance));
    }
    return fault;
}

// End of the clothoid of parameter a at arc length l from its origin, in its own frame
// (x along the origin tangent), by the Fresnel series in long double.
std::pair<long double, long double> ClothoidEnd(long double a, long double l) {
    const long double tau = l * l / (2 * a * a);
    long double x = 0, y = 0, term = 1;  // term = tau^k / k!
    for (int k = 0; k < 60; ++k) {
        if (k > 0) term *= tau / k;
        const long double sign = (k / 2) % 2 == 0 ? 1 : -1;
        if (k % 2 == 0)
            x += sign * term / (2 * k + 1);
        else
            y += sign * term / (2 * k + 1);
    }
    return {l * x, l * y};
}

// Pose along a route of BP, IP and EP from BP: a straight along +X, a symmetric clothoid
// curve (or a circle when a is 0) turning by `turn` (right when positive), a straight on.
struct CurveWitness {
    long double bpX, bpY, turn, r, a, leg;
    void At(long double s, long double* px, long double* py, long double* theta) const {
        const long double side = turn > 0 ? 1 : -1, ia = std::fabs(turn);
        const long double l = a > 0 ? a * a / r : 0, tau = l / (2 * r);
        const auto [x1, y1] = a > 0 ? ClothoidEnd(a, l) : std::pair<long double, long double>{0, 0};
        const long double shift = y1 - r * (1 - std::cos(tau)), xm = x1 - r * std::sin(tau);
        const long double d = xm + (r + shift) * std::tan(ia / 2);
        // Clothoids turning up to the tolerance more than the bend meet with no circle
        // between them, each laid from its own KA: the route does not run back there.
        const long double t = leg - d, arc = std::max((ia - 2 * tau) * r, 0.0L);
        const long double ka1X = bpX + t, ka1Y = bpY;
        const long double outX = std::cos(turn), outY = std::sin(turn);
        const long double ka2X = bpX + leg + d * outX, ka2Y = bpY + d * outY;
        // Where they meet, one station stands for KE1 and KE2 (apart by that hair), at KE1;
        // its chainage may round a hair past the first clothoid's end.
        const long double join = arc > 0 ? 0 : 1e-9L;
        if (s <= t) {
            *px = bpX + s, *py = bpY, *theta = 0;
        } else if (s <= t + l + join) {
            const auto [x, y] = ClothoidEnd(a, std::min(s - t, l));
            *px = ka1X + x, *py = ka1Y + side * y, *theta = side * (s - t) * (s - t) / (2 * a * a);
        } else if (arc > 0 && s <= t + l + arc) {
            const long double cx = ka1X + xm, cy = ka1Y + side * (r + shift);
            *theta = side * (tau + (s - t - l) / r);
            *px = cx + side * r * std::sin(*theta), *py = cy - side * r * std::cos(*theta);
        } else if (s <= t + 2 * l + arc) {
            const long double back = t + 2 * l + arc - s;
            const auto [x, y] = ClothoidEnd(a, back);
            // Back from KA2 along the outgoing leg, then y to the inside of the bend.
            *px = ka2X - x * outX - side * y * outY, *py = ka2Y - x * outY + side * y * outX;
            *theta = turn - side * back * back / (2 * a * a);
        } else {
            const long double on = s - (t + 2 * l + arc);
            *px = ka2X + on * outX, *py = ka2Y + on * outY, *theta = turn;
        }
    }
};

// Stations made by the route computation over an uneven grid TIN near 1e6: a straight run
// along a grid line (a hair off it), then a clothoid curve or a circle (some clothoid
// curves turning through the whole bend: a circle of a hair, of none, or of down to minus
// the tolerance between them), with plus stakes at
// each main point and a hair before and after it, cut lines square, normal or radial, some
// reaching the outline or beyond. Every section keeps to the witness's ground.
// The plus stakes, in rising order and each once.
void SetPlusStakes(std::vector<double> stakes) {
    std::sort(stakes.begin(), stakes.end());
    stakes.erase(std::unique(stakes.begin(), stakes.end()), stakes.end());
    g_plusStakeCount = static_cast<int32_t>(stakes.size());
    for (size_t j = 0; j < stakes.size(); ++j) g_plusStakes[j + 1] = stakes[j];
}

// The route's station interval (half the grid step), its start's added distance (on the
// grid or a hair beside) and the cut widths: stakes on edges, and on the outline (at its
// vertices where the cut line runs along a grid line), a hair inside or outside it, or well
// beyond it.
void DrawStakeSettings(std::mt19937_64& rng, double step) {
    std::uniform_real_distribution<double> unit(0, 1);
    g_stationInterval = step / 2;
    g_bpAddedDistance = std::floor(unit(rng) * 4) * 0.5 + (unit(rng) < 0.5 ? 0 : testsupport::DrawHairOffset(rng));
    const double widths[] = {5, 7.5, 30, 32.5};
    g_leftCutWidth = widths[rng() % 4] + testsupport::DrawHairOffset(rng);
    g_rightCutWidth = widths[rng() % 4];
}

TEST_F(SectionCalc, RouteStationsAtAndBesideMainPointsFollowTheGround) {
    const double x0 = 1e6, y0 = -2e5, step = 5;
    const int32_t n = 12;
    std::mt19937_64 rng(8013);
    std::uniform_real_distribution<double> unit(0, 1);
    BuildUnevenGrid(n, x0, y0, step, rng);
    const TinWitness witness(x0, y0);
    const int32_t count = testsupport::RandomCaseCount(12), wholeBend = count / 2;
    int32_t computed = 0, bad = 0, sections = 0, overlapping = 0;
    for (int32_t k = 0; k < count + wholeBend; ++k) {
        const double line = y0 + 30 + (unit(rng) < 0.5 ? 0 : testsupport::DrawHairOffset(rng));
        double turn = (unit(rng) < 0.5 ? -1 : 1) * (0.2 + 0.4 * unit(rng));
        const double radius = 15 + std::floor(unit(rng) * 4) * 5,
                     a = k < count && unit(rng) < 0.3 ? 0 : 8 + 4 * unit(rng);
        double circle = 1;  // the length of the circle between the clothoids, as drawn
        if (k >= count) {
            const double tol = g_routeTolerance;
            const int32_t edge = static_cast<int32_t>(rng() % 3);
            circle = edge == 0   ? testsupport::DrawHairOffset(rng)
                     : edge == 1 ? -tol * unit(rng)
                                 : -tol + testsupport::DrawHairOffset(rng);
            turn = (turn < 0 ? -1 : 1) * (a * a / (radius * radius) + circle / radius);
        }
        const double ipX = x0 + 30, endX = ipX + 25 * std::cos(turn), endY = line + 25 * std::sin(turn);
        g_stationCount = 0;
        g_plusStakeCount = 0;
        const double xs[] = {x0 + 10, ipX, endX}, ys[] = {line, line, endY};
        SetIps({{xs[0], ys[0]}, {xs[1], ys[1]}, {xs[2], ys[2]}});
        g_ipPoints[2].radius = radius;
        g_ipPoints[2].a1 = g_ipPoints[2].a2 = a;
        DrawStakeSettings(rng, step);
        ClearRecordedMessages();
        CalcRoute();
        if (!RecordedMessages().empty() || g_stationCount == 0) continue;
        // Plus stakes at each main point and a hair either side.
        const IpPoint& ip = g_ipPoints[2];
        std::vector<double> stakes;
        for (double m : {ip.ka1Distance, ip.ke1Distance, ip.ke2Distance, ip.ka2Distance})
            for (double hair : {0.0, -testsupport::DrawHairOffset(rng, 0.01), testsupport::DrawHairOffset(rng, 0.01)})
                stakes.push_back(m + std::fabs(hair) * (hair < 0 ? -1 : 1));
        SetPlusStakes(stakes);
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ++computed;
        if (circle < -1e-4) ++overlapping;
        g_calcLongCrossings = 1;
        ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
        const std::string crossFault = CrossListFault(witness);
        if (!crossFault.empty() && bad++ < 5) ADD_FAILURE() << "route " << k << ": " << crossFault;
        ASSERT_EQ(g_crossSectionCount, g_stationCount);
        sections += g_stationCount;
        // Each station where the closed form puts it, its cut line square to the route there
        // (the centre of its circle as far off as the station: the series stops at 1e-7).
        const CurveWitness curve{xs[0], ys[0], turn, radius, a, ipX - xs[0]};
        const double close = 1e-6 + 5e-7 * a;
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            const StationRecord& st = g_stations[i];
            long double wx, wy, theta;
            curve.At(st.addedDistance - g_bpAddedDistance, &wx, &wy, &theta);
            const double rx = -std::sin(static_cast<double>(theta)), ry = std::cos(static_cast<double>(theta));
            const bool placed = std::hypot(static_cast<double>(st.x - wx), static_cast<double>(st.y - wy)) <= close &&
                                std::hypot(st.rightX - (st.x + g_rightCutWidth * rx), st.rightY - (st.y + g_rightCutWidth * ry)) <=
                                    close * (1 + g_rightCutWidth / radius) &&
                                std::hypot(st.leftX - (st.x - g_leftCutWidth * rx), st.leftY - (st.y - g_leftCutWidth * ry)) <=
                                    close * (1 + g_leftCutWidth / radius);
            if (!placed && bad++ < 5)
                ADD_FAILURE() << "route " << k << " station " << st.name << " at " << st.addedDistance << " off by "
                              << std::hypot(static_cast<double>(st.x - wx), static_cast<double>(st.y - wy));
        }
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            const std::string fault = GroundFault(*GetCrossSection(i), g_stations[i], witness, true);
            if (!fault.empty() && bad++ < 5)
                ADD_FAILURE() << "route " << k << " station " << g_stations[i].name << " at "
                              << g_stations[i].addedDistance << ": " << fault;
        }
    }
    EXPECT_GT(computed, count / 2);
    EXPECT_GT(overlapping, 0);
    EXPECT_EQ(bad, 0) << "of " << sections << " sections on " << computed << " routes";
}


// Stations of the route computation around an IP without a curve (auxiliary stations on,
// whose cut lines reach out on the outside of the bend only) and along an egg section
// narrowing from BP or widening into EP, turning either way, over an uneven grid TIN near 1e6 with some triangles
// marked as holes. The route's first leg runs along a grid line (or a hair off it); plus
// stakes at the main points and a hair either side. Each station lies where the closed
// form (a Fresnel series in long double on the egg) puts it, its cut line square to the
// route (along the bisector at the IP); each section keeps to the ground; the CROSS list
// follows the centre line.
TEST_F(SectionCalc, AngleIpAndEggStationsFollowTheGround) {
    const double x0 = 1e6, y0 = -2e5, step = 5;
    const int32_t n = 12;
    std::mt19937_64 rng(9041);
    std::uniform_real_distribution<double> unit(0, 1);
    BuildUnevenGrid(n, x0, y0, step, rng);
    MarkSomeTrianglesAsHoles(rng, 4);
    const TinWitness witness(x0, y0);
    const int32_t count = testsupport::RandomCaseCount(16);
    int32_t computed = 0, bad = 0, sections = 0, auxiliary = 0, onEgg = 0;
    for (int32_t k = 0; k < count; ++k) {
        // An angle, an egg narrowing from BP, an egg widening into EP; right and left turns.
        const bool egg = k % 3 != 0, widening = k % 3 == 2;
        const long double sgn = k % 2 == 0 ? 1 : -1;
        const double line = y0 + 30 + (unit(rng) < 0.5 ? 0 : testsupport::DrawHairOffset(rng));
        const double bpX = x0 + 10;
        // The angle: a turn of 0.2 to 0.7 at an IP 20 m on. The egg: A from the circle R,
        // leaving the first leg at BP (narrowing) or 8 m after it (widening), to the circle
        // R2; its end's tangent meets the first leg at the IP.
        const long double a = egg ? 16 + 6 * unit(rng) : 0;
        const long double r = widening ? 20 + 10 * std::floor(unit(rng) * 2) : 40 + 10 * std::floor(unit(rng) * 3);
        const long double r2 = widening ? 2 * r : r / 2;
        const long double lr = egg ? a * a / r : 0, lr2 = egg ? a * a / r2 : 0, startOff = widening ? 8 : 0;
        // Along the clothoid away from its origin (dir 1) or toward it, turning to the side
        // `side` of its own axis phi.
        const long double dir = widening ? -1 : 1, side = sgn * dir;
        const long double turn = egg ? side * (lr2 * lr2 - lr * lr) / (2 * a * a) : sgn * (0.2 + 0.5 * unit(rng));
        const long double phi = -side * lr * lr / (2 * a * a) - (widening ? M_PI : 0);
        long double ipX = bpX + 20, ipY = line;
        long double ox = 0, oy = 0, endX = 0, endY = 0;  // the clothoid's origin, the egg's end
        auto eggAt = [&](long double l, long double* px, long double* py) {
            const auto [x, y] = ClothoidEnd(a, l);
            *px = ox + x * std::cos(phi) - side * y * std::sin(phi);
            *py = oy + x * std::sin(phi) + side * y * std::cos(phi);
        };
        if (egg) {
            const auto [xr, yr] = ClothoidEnd(a, lr);
            ox = bpX + startOff - (xr * std::cos(phi) - side * yr * std::sin(phi));
            oy = line - (xr * std::sin(phi) + side * yr * std::cos(phi));
            eggAt(lr2, &endX, &endY);
            // The IP on the first leg where the end's tangent meets it.
            ipX = endX - (endY - line) * std::cos(turn) / std::sin(turn);
        }
        const long double after = widening ? 0 : 20;
        const long double epX = (egg ? endX : ipX) + after * std::cos(turn), epY = (egg ? endY : ipY) + after * std::sin(turn);
        g_stationCount = 0;
        g_plusStakeCount = 0;
        SetIps({{bpX, line},
                {static_cast<double>(ipX), static_cast<double>(ipY)},
                {static_cast<double>(epX), static_cast<double>(epY)}});
        if (egg) {
            g_ipPoints[2].radius = static_cast<double>(r);
            g_ipPoints[2].radius2 = static_cast<double>(r2);
            g_ipPoints[2].a1 = static_cast<double>(a);
        }
        g_makeAuxStations = egg ? 0 : 1;
        DrawStakeSettings(rng, step);
        ClearRecordedMessages();
        CalcRoute();
        if (!RecordedMessages().empty() || g_stationCount == 0) continue;
        const IpPoint& ip = g_ipPoints[2];
        std::vector<double> stakes;
        const std::vector<double> mains =
            egg ? std::vector<double>{ip.ka1Distance, ip.ka2Distance} : std::vector<double>{ip.addedDistance};
        for (double m : mains)
            for (double hair : {0.0, -testsupport::DrawHairOffset(rng, 0.01), testsupport::DrawHairOffset(rng, 0.01)})
                stakes.push_back(m + hair);
        SetPlusStakes(stakes);
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ++computed;
        g_calcLongCrossings = 1;
        ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
        ASSERT_EQ(g_crossSectionCount, g_stationCount);
        sections += g_stationCount;
        const std::string crossFault = CrossListFault(witness);
        if (!crossFault.empty() && bad++ < 5) ADD_FAILURE() << "route " << k << ": " << crossFault;
        // Where each station lies and which way its cut line runs (tangent azimuth theta).
        const double bp = g_bpAddedDistance, d = ip.addedDistance;
        const long double close = 1e-6 + 5e-7 * a;
        const double wl = g_leftCutWidth, wr = g_rightCutWidth;
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            const StationRecord& st = g_stations[i];
            const long double c = st.addedDistance;
            long double wx = 0, wy = 0, theta = 0, left = wl, right = wr;
            bool square = true;
            if (egg) {
                const long double s = c - bp, length = std::fabs(lr2 - lr);
                if (s <= startOff) {
                    wx = bpX + s, wy = line;
                } else if (s <= startOff + length) {
                    const long double l = lr + dir * (s - startOff);
                    eggAt(l, &wx, &wy);
                    theta = phi + side * l * l / (2 * a * a) + (widening ? M_PI : 0);
                    ++onEgg;
                } else {
                    const long double on = s - startOff - length;
                    wx = endX + on * std::cos(turn), wy = endY + on * std::sin(turn);
                    theta = turn;
                }
            } else {
                // Past the IP on the first leg run on (+k), before it on the second run back
                // (-k), or on the route; the outside of the bend is on the left of a right turn.
                const bool first = st.kind == kStationAuxAfterIp || (st.kind != kStationAuxBeforeIp && c <= d);
                theta = first ? 0 : turn;
                wx = ipX + (c - d) * std::cos(theta), wy = ipY + (c - d) * std::sin(theta);
                if (IsAuxStation(st.kind)) {
                    ++auxiliary;
                    (sgn > 0 ? right : left) = 0;
                } else if (st.kind == kStationAngleIp) {
                    square = false;
                } else if (st.kind == kStationOnStraight) {
                    left = right = -1;  // next to the IP they end on its cut line
                }
            }
            bool placed = std::hypot(static_cast<double>(st.x - wx), static_cast<double>(st.y - wy)) <= close;
            const double rx = -std::sin(static_cast<double>(theta)), ry = std::cos(static_cast<double>(theta));
            for (int side = 0; side < 2 && placed; ++side) {
                const double sx = side == 0 ? st.leftX : st.rightX, sy = side == 0 ? st.leftY : st.rightY;
                const double sign = side == 0 ? -1 : 1;
                const long double want = side == 0 ? left : right;
                const double reach = std::hypot(sx - st.x, sy - st.y);
                if (!square) {
                    // Along the bisector, the outside stake out to the corner of the two
                    // outer offset lines.
                    const double bx = std::cos(static_cast<double>(turn) / 2 + M_PI / 2), by = std::sin(static_cast<double>(turn) / 2 + M_PI / 2);
                    const double h = (sgn > 0 ? wl : wr) * std::tan(std::fabs(static_cast<double>(turn)) / 2);
                    const bool outside = (side == 0) == (sgn > 0);
                    const double w = outside ? std::hypot(side == 0 ? wl : wr, h) : (side == 0 ? wl : wr);
                    placed = std::fabs(reach - w) <= 1e-9 * (1 + w) &&
                             std::fabs((sx - st.x) * by - (sy - st.y) * bx) <= 1e-9 * (1 + w) &&
                             ((sx - st.x) * bx + (sy - st.y) * by > 0) == (side == 1);
                    continue;
                }
                const double across = (sx - st.x) * rx + (sy - st.y) * ry, along = (sx - st.x) * ry - (sy - st.y) * rx;
                placed = std::fabs(along) <= static_cast<double>(close) * (1 + reach / 20) &&
                         (want < 0 ? sign * across <= std::max(wl, wr) + 1e-9 && sign * across >= -1e-9
                                   : std::fabs(sign * across - static_cast<double>(want)) <= static_cast<double>(close) * (1 + reach / 20));
            }
            if (!placed && bad++ < 5)
                ADD_FAILURE() << "route " << k << " station " << st.name << " at " << st.addedDistance << " off by "
                              << std::hypot(static_cast<double>(st.x - wx), static_cast<double>(st.y - wy));
            const std::string fault = GroundFault(*GetCrossSection(i), st, witness, true);
            if (!fault.empty() && bad++ < 5)
                ADD_FAILURE() << "route " << k << " station " << st.name << " at " << st.addedDistance << ": " << fault;
        }
    }
    EXPECT_GT(computed, count / 2);
    EXPECT_GT(auxiliary, 0);
    EXPECT_GT(onEgg, 0);
    EXPECT_EQ(bad, 0) << "of " << sections << " sections on " << computed << " routes";
}

// The sections as a save would write them, and the ground heights and crossings they set.
std::string SectionState() {
    std::string s = FormatString("%d %d %d %d\n", g_crossSectionCount, g_sectionViewCount, g_hasSections,
                                 g_longCrossingCount);
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection& c = *GetCrossSection(i);
        s += FormatString("%s %.17g %.17g %d %d\n", c.name, c.distance, c.height, c.leftCount, c.rightCount);
        ForEachPoint(c, [&](double x, double y, double z, double offset) {
            s += FormatString("%.17g %.17g %.17g %.17g\n", x, y, z, offset);
        });
    }
    for (int32_t i = 1; i <= g_stationCount; ++i) s += FormatString("%.17g\n", g_stations[i].groundZ);
    for (int32_t i = 1; i <= g_longCrossingCount; ++i)
        s += FormatString("%.17g %.17g\n", g_longCrossings[i].distance, g_longCrossings[i].height);
    return s;
}

// A rerun of either calculation stopped at any of its polls (the stop key, the progress
// window closed) keeps the sections of the other run before it; declined, it runs on. The
// run after the stop gives what a run in a fresh document gives.
TEST_F(ContourSections, StoppedAtAnyPollKeepsTheSectionsHeld) {
    struct Polling {
        uint32_t interval = LongLoopPollInterval();
        Polling() { SetLongLoopPollInterval(0); }
        ~Polling() {
            SetHeadlessPumpCallback(nullptr);
            SetLongLoopPollInterval(interval);
        }
    } polling;
    auto document = [this] {
        BuildGrid(4, 25, [](double x, double y) { return 0.1 * x + 0.02 * y; });
        Trace(0, 12);
        AddCrossStation("A", 0, 40, 50, 30, 30);
        AddCrossStation("B", 20, 60, 50, 30, 30);
        g_calcLongCrossings = 1;
    };
    using Calc = int32_t (*)(int32_t);
    struct Kind {
        const char* name;
        Calc calc, other;
    };
    const Kind kinds[] = {{"TIN", CalcSectionsFromTin, CalcSectionsFromContours},
                          {"contours", CalcSectionsFromContours, CalcSectionsFromTin}};
    for (const Kind& kind : kinds) {
        TearDown();
        SetUp();
        document();
        int32_t polls = 0;
        SetHeadlessPumpCallback([&] { ++polls; });
        ASSERT_EQ(kind.calc(0), msg::kIdYes);
        SetHeadlessPumpCallback(nullptr);
        const std::string fresh = SectionState();
        ASSERT_GT(polls, 1) << kind.name;
        if (kind.calc == CalcSectionsFromTin) {
            // Cut from the plane's TIN, every point lies on the plane.
            for (int32_t i = 1; i <= g_crossSectionCount; ++i)
                ForEachPoint(*GetCrossSection(i), [](double x, double y, double z, double) {
                    EXPECT_NEAR(z, 0.1 * x + 0.02 * y, 1e-9);
                });
        }
        int32_t inSectionPhase = 0;  // stops after the crossings, while the sections are written
        for (const bool byWindow : {false, true})
            for (int32_t stopAt = 1; stopAt <= polls; ++stopAt) {
                // The window's close presses the stop key: a few polls tell it is the same.
                if (byWindow && stopAt != 1 && stopAt != polls / 2 && stopAt != polls) continue;
                SCOPED_TRACE(std::string(kind.name) + (byWindow ? " window closed" : " stop key") + " at poll " +
                             std::to_string(stopAt) + " of " + std::to_string(polls));
                ASSERT_EQ(kind.other(0), msg::kIdYes);
                const std::string before = SectionState();
                ASSERT_NE(before, fresh);
                // Declined once at the first poll, then confirmed at this one.
                int32_t pump = 0;
                SetHeadlessPumpCallback([&] {
                    ++pump;
                    EXPECT_TRUE(IsBusy());
                    if (pump != stopAt && pump != 1) return;
                    if (pump == stopAt && g_progressCaption == "交点データを縦横断データに変換中") ++inSectionPhase;
                    if (byWindow)
                        RequestProgressStop();
                    else
                        TapKey(kStopKey);
                    QueueMessageAnswer(pump == stopAt ? msg::kIdYes : msg::kIdNo);
                });
                ClearRecordedMessages();
                EXPECT_EQ(kind.calc(0), kSectionCalcNotStarted);
                SetHeadlessPumpCallback(nullptr);
                EXPECT_EQ(pump, stopAt);
                EXPECT_EQ(Messages().back(), kSectionCalcStopQuestion);
                EXPECT_EQ(Messages().size(), stopAt == 1 ? 1u : 2u);
                EXPECT_FALSE(IsBusy());
                EXPECT_EQ(g_recordProgressWnd, nullptr);
                EXPECT_FALSE(std::filesystem::exists(g_tempPath4));
                EXPECT_EQ(SectionState(), before);

                ASSERT_EQ(kind.calc(0), msg::kIdYes);
                EXPECT_EQ(SectionState(), fresh);
            }
        EXPECT_EQ(inSectionPhase, g_stationCount + 1) << kind.name;
    }
}

}  // namespace

namespace {

// Arbitrary sections drawn after a straight route over a plane TIN near 1e6, as the mouse
// tool appends them (centre and left stake on the first click, right stake on the second,
// added distance 0): through vertices, along TIN edges, starting on the centre line or on
// EP, running out over the outline, a hair beside each. The crossing list and the long
// section hold the route's centre line only: every crossing stands on the line from BP to
// EP at its distance, every station listed is the route's, and the long section spans the
// route. Once the centre line was taken on from EP to each arbitrary section and between
// them, and their stations stood at distance 0 beside BP.
TEST_F(SectionCalc, ArbitrarySectionsStayOffTheCrossingListAndTheLongSection) {
    const double x0 = 1e6, y0 = -2e5, step = 10;
    const int32_t n = 10;
    auto surface = [](double x, double y) { return 100 + 0.05 * (x - 1e6) - 0.02 * (y + 2e5); };
    BuildGrid(n, step, surface, x0, y0);
    g_calcLongCrossings = 1;
    std::mt19937_64 rng(7112);
    std::uniform_real_distribution<double> unit(0, 1);
    auto vertex = [&](int32_t lo, int32_t hi) {
        auto at = [&](double origin) {
            return origin + step * (lo + std::floor(unit(rng) * (hi - lo + 1))) + testsupport::DrawHairOffset(rng);
        };
        const double x = at(x0);
        return std::array<double, 2>{x, at(y0)};
    };
    const int32_t count = testsupport::RandomCaseCount(12);
    for (int32_t k = 0; k < count; ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        g_stationCount = 0;
        std::array<double, 2> bp = vertex(1, 9), ep = vertex(1, 9);
        while (std::hypot(ep[0] - bp[0], ep[1] - bp[1]) < 30) ep = vertex(1, 9);
        StraightRoute(bp[0], bp[1], ep[0], ep[1]);
        const int32_t route = g_stationCount;
        const double length = std::hypot(ep[0] - bp[0], ep[1] - bp[1]);
        ASSERT_NEAR(g_stations[route].addedDistance, length, 1e-6);
        for (int32_t a = 1 + static_cast<int32_t>(unit(rng) * 4); a > 0; --a) {
            std::array<double, 2> first = vertex(0, n), second = vertex(0, n);
            const double kind = unit(rng);
            if (kind < 0.25) {
                // From a station's centre on the line, or from EP itself.
                const StationRecord& on = g_stations[unit(rng) < 0.5 ? route : 1 + static_cast<int32_t>(unit(rng) * route)];
                first = {on.x, on.y};
            } else if (kind < 0.5) {
                // Along a grid line or a diagonal of the TIN.
                const double dx = step * std::floor(unit(rng) * 3), dy = unit(rng) < 0.5 ? 0 : dx;
                first = vertex(0, n - 3);
                second = {first[0] + dx + (dx == 0 ? step : 0), first[1] + dy};
            } else if (kind < 0.75) {
                // Out over the outline.
                second = {x0 - 30 + unit(rng) * 160, y0 + (unit(rng) < 0.5 ? -1 : 1) * (50 + 60 + unit(rng) * 20) + 50};
            }
            if (std::hypot(second[0] - first[0], second[1] - first[1]) < 1) second[0] += step;
            AddStation("", 0, first[0], first[1], first[0], first[1], second[0], second[1]);
            g_stations[g_stationCount].kind = kStationArbitrarySection;
            g_stations[g_stationCount].number = 0;
        }
        ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
        const double ux = (ep[0] - bp[0]) / length, uy = (ep[1] - bp[1]) / length;
        int32_t listed = 0, off = 0;
        for (int32_t c = 1; c <= g_longCrossingCount; ++c) {
            const LongCrossing& x = g_longCrossings[c];
            // A crossing within a millimetre of a station's centre gives the centre its height.
            EXPECT_NEAR(x.height, surface(x.x, x.y), x.station > 0 ? 1e-4 : 1e-6) << "crossing " << c;
            if (x.station > 0) {
                ++listed;
                EXPECT_LE(x.station, route) << "crossing " << c << " names an arbitrary section";
                continue;
            }
            const double along = (x.x - bp[0]) * ux + (x.y - bp[1]) * uy;
            const double across = -(x.x - bp[0]) * uy + (x.y - bp[1]) * ux;
            if (std::fabs(across) > 1e-6 || std::fabs(along - x.distance) > 1e-6 || along < -1e-6 || along > length + 1e-6)
                ++off;
        }
        EXPECT_EQ(off, 0) << "crossings off the centre line";
        EXPECT_EQ(listed, route);
        EXPECT_EQ(RefreshStationHeights(), 0);
        double last = -1;
        for (const LongSectionMark& m : LongSectionGroundLine()) {
            EXPECT_LE(m.station, route);
            EXPECT_GE(m.at.offset, last);
            last = m.at.offset;
        }
        EXPECT_NEAR(ComputeLongSectionExtents().distanceSpan, length, 1e-6);
        EXPECT_NEAR(ComputeLongSectionExtents().centreDistance, length / 2, 1e-6);
    }
}

}  // namespace
