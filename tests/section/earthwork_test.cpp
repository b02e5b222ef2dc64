// Average-end-area earthwork: plan reading and closing, areas, volumes, totals, the
// cross-point check and the result files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/numeric_text.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "section/earthwork.h"
#include "section/earthwork_command.h"
#include "section/earthwork_output.h"
#include "section/long_section.h"
#include "section/long_section_command.h"
#include "section/section_files.h"
#include "section/section_point_edit.h"
#include "section_test_support.h"
#include "../support/command_output.h"
#include "../support/iconv_read.h"
#include "../support/hair_offsets.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace {

using sectiontest::SectionFixture;

struct Pt {
    double offset, height;
};

// Section k at its distance with its points; its centre height heights[k - 1], or
// `height` for all when none are given.
std::string SectionText(const std::vector<std::pair<double, std::vector<Pt>>>& sections, double height, int kind,
                        const char* prefix = "NO.", const std::vector<double>& heights = {}) {
    std::string text;
    for (int i = 0; i < 5; ++i) text += "********************\r\n";
    int k = 0;
    for (const auto& [distance, points] : sections) {
        char line[128];
        ++k;
        const std::string name = prefix + std::to_string(k);
        const double z = heights.empty() ? height : heights[static_cast<size_t>(k - 1)];
        std::snprintf(line, sizeof line, "%3d%-12.12s%12.3f%12.3f%12.3f%3d\r\n", k, name.c_str(), distance, z,
                      0.0, kind);
        text += line;
        for (const Pt& p : points) {
            std::snprintf(line, sizeof line, "%10.3f%10.3f\r\n", p.offset, p.height);
            text += line;
        }
        text += "E\r\n";
    }
    return text;
}

struct AngleIpRoute {
    double turn;             // radians, left positive
    double first, second;    // leg lengths
    double width = 15;       // cut width either side, which sets how far the auxiliary stations run
    double interval = 5;
};
struct AngleIpLegs {
    int32_t auxiliary = 0;
    bool shared = false;  // an auxiliary station where a station of the route stands
    double legs = 0;      // the legs' distances added up
};

class Earthwork : public SectionFixture {
protected:
    void SetUp() override {
        SectionFixture::SetUp();
        InitEarthworkDefaults();
    }
    // Stations every 20 m along x, stakes 30 m either side.
    void Stations(const std::vector<double>& distances) {
        int k = 0;
        for (double d : distances) AddCrossStation(("NO." + std::to_string(k++)).c_str(), d, d, 0, 30, 30);
    }
    // A route of three legs near 0 or 1e6, its chainages near 0 or 1e6, with a circle, a
    // clothoid curve (turning through 10 to 60 % of the bend) or an angle point at each of
    // its IPs, drawn and computed. Its start comes back.
    static std::array<double, 2> DrawComputedRoute(std::mt19937_64& rng) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const auto sign = [&] { return u(rng) < 0.5 ? -1.0 : 1.0; };
        g_stationInterval = u(rng) < 0.5 ? 10 : 20;
        g_bpAddedDistance = u(rng) < 0.5 ? 0 : 999000 + std::round(u(rng) * 500);
        g_leftCutWidth = g_rightCutWidth = 15;
        const double x0 = u(rng) < 0.5 ? 1e6 + 0.25 : 12.5, y0 = u(rng) < 0.5 ? -2e5 : 40;
        std::vector<std::array<double, 2>> at{{x0, y0}};
        double heading = 2 * M_PI * u(rng);
        std::array<double, 3> turns{};
        for (int k = 0; k < 3; ++k) {
            if (k > 0) heading += sign() * (turns[k] = 0.3 + u(rng));
            const double leg = 150 + 100 * u(rng);
            at.push_back({at.back()[0] + leg * std::cos(heading), at.back()[1] + leg * std::sin(heading)});
        }
        SetIps(at);
        for (int32_t k = 2; k <= 3; ++k) {
            const int kind = static_cast<int>(rng() % 3);
            const double r = 20 + 40 * u(rng);
            if (kind > 0) g_ipPoints[k].radius = r;
            if (kind == 2) g_ipPoints[k].a1 = g_ipPoints[k].a2 = r * std::sqrt(turns[k - 1] * (0.1 + 0.5 * u(rng)));
        }
        CalcRoute();
        return {x0, y0};
    }
    // A route edit drawn and made, its number returned: 1 an IP moved a hair (1e-15 to 1e-3 m)
    // or metres, 2 its radius or clothoids changed so, 3 the interval, 4 the cut widths,
    // 5 BP's chainage, 0 none. The route is not computed again.
    static int DrawRouteEdit(std::mt19937_64& rng) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const auto sign = [&] { return u(rng) < 0.5 ? -1.0 : 1.0; };
        const auto amount = [&] { return u(rng) < 0.5 ? testsupport::LogUniformHair(u(rng)) : 0.5 + 5 * u(rng); };
        const int edit = static_cast<int>(rng() % 6);
        IpPoint& ip = g_ipPoints[1 + rng() % 4];
        const double turn = 2 * M_PI * u(rng);
        switch (edit) {
            case 1: ip.x += amount() * std::cos(turn), ip.y += amount() * std::sin(turn); break;
            case 2:
                if (ip.radius > 0) ip.radius += sign() * amount();
                if (ip.a1 > 0) ip.a1 = ip.a2 = ip.a1 + sign() * amount();
                break;
            case 3: g_stationInterval = g_stationInterval == 10 ? 20 : 5; break;
            case 4: g_leftCutWidth = 25, g_rightCutWidth = 8; break;
            case 5: g_bpAddedDistance += 0.5; break;
            default: break;
        }
        return edit;
    }
    std::filesystem::path Write(const char* name, const std::string& text) {
        const std::filesystem::path p = m_dir / name;
        EXPECT_TRUE(WriteFileBytes(p, text));
        return p;
    }
    // Ground flat at 10 over +-15 at each distance; the plan of each section as given.
    void Load(const std::vector<double>& distances, double planHeight, int kind, const std::vector<Pt>& plan) {
        Stations(distances);
        std::vector<std::pair<double, std::vector<Pt>>> ground, planned;
        for (double d : distances) {
            ground.push_back({d, {{-15, 10}, {15, 10}}});
            planned.push_back({d, plan});
        }
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText(ground, 10, 0))), 0);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText(planned, planHeight, kind))), 0);
    }

    // The route's stations with the sections below, checked leg by leg against the prism
    // along the centre line (the length of its two legs).
    AngleIpLegs CheckLegs(const AngleIpRoute& route) {
        AngleIpLegs out;
        g_stationCount = 0;
        g_plusStakeCount = 0;
        const double x0 = 1e6 + 0.25, y0 = -2e5, x1 = x0 + route.first;
        SetIps({{x0, y0}, {x1, y0}, {x1 + route.second * std::cos(route.turn), y0 + route.second * std::sin(route.turn)}});
        g_makeAuxStations = 1;
        g_stationInterval = route.interval;
        g_bpAddedDistance = 0;
        g_leftCutWidth = g_rightCutWidth = route.width;
        CalcRoute();
        EXPECT_GT(g_stationCount, 2);
        if (g_stationCount <= 2) return out;
        for (int32_t i = 1; i <= g_stationCount; ++i)
            for (int32_t j = 1; j <= g_stationCount; ++j)
                out.shared = out.shared || (IsAuxStation(g_stations[i].kind) && !IsAuxStation(g_stations[j].kind) &&
                                            std::fabs(g_stations[i].addedDistance - g_stations[j].addedDistance) < 0.001);
        std::vector<std::pair<double, std::vector<Pt>>> ground, plan;
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            const StationRecord& st = g_stations[i];
            const double z = IsAuxStation(st.kind) ? 12 : 10;
            out.auxiliary += IsAuxStation(st.kind) ? 1 : 0;
            ground.push_back({st.addedDistance, {{-15, z}, {15, z}}});
            plan.push_back({st.addedDistance, {{-15, 9}, {15, 9}}});
        }
        EXPECT_EQ(ReadOdnFile(Write("ground.ODN", SectionText(ground, 10, 0))), 0);
        EXPECT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText(plan, 9, 0))), 0);
        CalcEarthwork();
        double legs = 0, cut = 0;
        int32_t count = 0;
        for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
            const PlanSection& p = *GetPlanSection(i);
            const double d = EarthworkSingleDistance(i);
            EXPECT_GE(d, 0) << i;
            EXPECT_GE(p.cutVolume, 0) << i;
            EXPECT_EQ(p.fillVolume, 0) << i;
            if (IsAuxStation(g_stations[i].kind)) {
                EXPECT_EQ(d, 0) << i;
                EXPECT_EQ(p.cutVolume, 0) << i;
                EXPECT_NEAR(p.cutArea, 60, 1e-9) << i;
            } else {
                EXPECT_NEAR(p.cutArea, 30, 1e-9) << i;
                ++count;
            }
            legs += d;
            cut += p.cutVolume;
        }
        // Each leg rounds to the centimetre and its volume to a tenth; the chainages were
        // written to the millimetre.
        const double length = route.first + route.second;
        EXPECT_NEAR(legs, length, 0.005 * count + 0.002);
        EXPECT_NEAR(cut, 30 * legs, 0.05 * count + 1e-6);
        EXPECT_NEAR(g_totalCut, 30 * length, 0.2 * count + 0.06);
        EXPECT_EQ(g_totalFill, 0);
        out.legs = legs;
        return out;
    }
};

// A plan file's centre points, of either sign of zero and anywhere among the right side's
// points, stand at the start of the right side in file order, as in the cross-section file.
TEST_F(Earthwork, PlanCentrePointsOfEitherSignStandAtTheCentre) {
    Stations({0});
    ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText({{0, {{-15, 10}, {15, 10}}}}, 10, 0))), 0);
    std::mt19937 rng(98014);
    const int32_t count = testsupport::RandomCaseCount(40);
    for (int32_t c = 0; c < count; ++c) {
        // Heights off the flat ground, of three decimals, so each end gets its closing point.
        std::uniform_int_distribution<int> millimetres(10500, 13000);
        const int kind = static_cast<int>(rng() % 2);
        const std::vector<sectiontest::DrawnOdnPoint> file =
            sectiontest::DrawOdnPointsWithCentres(rng, [&] { return millimetres(rng) / 1000.0; });
        std::string text;
        for (int i = 0; i < 5; ++i) text += "********************\r\n";
        text += "  1NO.1               0.000      11.000       0.000  " + std::to_string(kind) + "\r\n";
        text += sectiontest::OdnPointLines(file);
        text += "E\r\n";
        SCOPED_TRACE(text);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", text)), 0);
        // Each side as written (a plan of kind 0 opens with its centre at the plan height),
        // the centre points first on the right, then closed at its ends against the ground.
        std::vector<std::pair<double, double>> want[2];
        if (kind == 0) want[0].push_back({0.0, 11.0}), want[1].push_back({0.0, 11.0});
        for (int pass : {0, 1})
            for (const sectiontest::DrawnOdnPoint& w : file)
                if ((w.side < 0 && pass == 0) || (w.side == 0 && pass == 1)) want[pass].push_back({w.offset, w.height});
        for (const sectiontest::DrawnOdnPoint& w : file)
            if (w.side > 0) want[1].push_back({w.offset, w.height});
        const PlanSection& p = *GetPlanSection(1);
        for (int side : {0, 1}) {
            const int32_t n = side == 0 ? p.leftCount : p.rightCount;
            std::vector<std::pair<double, double>> got;
            for (int32_t j = 1; j <= n; ++j) {
                const PlanPoint& q = p.points[j];
                got.push_back(side == 0 ? std::make_pair(q.leftOffset, q.leftHeight) : std::make_pair(q.rightOffset, q.rightHeight));
                if (side == 1) {
                    EXPECT_FALSE(std::signbit(q.rightOffset)) << "right point " << j;
                }
            }
            const auto& w = want[side];
            // Closing points: the inner one of a plan of kind 1, the outer one of any side
            // of more than one point.
            const size_t inner = kind == 1 && w.size() > 1 ? 1 : 0, outer = w.size() > 1 ? 1 : 0;
            ASSERT_EQ(got.size(), w.size() + inner + outer) << "side " << side;
            const std::vector<std::pair<double, double>> written(got.begin() + static_cast<std::ptrdiff_t>(inner),
                                                                 got.begin() + static_cast<std::ptrdiff_t>(inner + w.size()));
            EXPECT_EQ(written, w) << "side " << side;
        }
    }
}

TEST_F(Earthwork, RoundingIsHalfAwayFromZero) {
    const struct {
        double v;
        int n;
        double want;
    } cases[] = {{2.25, 1, 2.3}, {-2.25, 1, -2.3}, {123.5, 0, 124}, {123.45, 0, 123}, {12.345, 2, 12.35}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundToDecimals(c.v, c.n), c.want) << c.v;
}

TEST_F(Earthwork, TrapezoidCutInClosedForm) {
    // Plan at 8 with side slopes to (+-4, 10): a trapezoid of (4 + 2) / 2 x 2 = 6 each side.
    Load({0, 20, 40}, 8, 0, {{-2, 8}, {-4, 10}, {2, 8}, {4, 10}});
    CalcEarthwork();
    const double mca[] = {0, 12, 12}, cv[] = {0, 240, 240};
    for (int32_t i = 1; i <= 3; ++i) {
        const PlanSection& p = *GetPlanSection(i);
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(p.cutArea, 12.0);
        EXPECT_DOUBLE_EQ(p.fillArea, 0.0);
        EXPECT_DOUBLE_EQ(p.meanCutArea, mca[i - 1]);
        EXPECT_DOUBLE_EQ(p.cutVolume, cv[i - 1]);
    }
    EXPECT_DOUBLE_EQ(g_totalCut, 480);
    EXPECT_DOUBLE_EQ(g_totalFill, 0);
    EXPECT_DOUBLE_EQ(g_divertedVolume, 480);
    EXPECT_DOUBLE_EQ(g_earthBalance, 480);
    EXPECT_EQ(EarthworkResultMessage(),
              "切土量　[ 480.000]　\n盛土量　[ 0.000]　\n流用土量[ 480.000]　\n残土　　[ 480.000]　\n"
              "計算結果を保存しますか？");
}

TEST_F(Earthwork, MirrorPlanFillsAndPlanOnGroundGivesNothing) {
    const struct {
        double height;
        std::vector<Pt> plan;
        double cut, fill;
    } cases[] = {
        {12, {{-2, 12}, {-4, 10}, {2, 12}, {4, 10}}, 0, 12},
        {10, {{-15, 10}, {15, 10}}, 0, 0},
        // Just above the centre: the first region is formed (0.002 x 15 x 2 counts 0 under
        // the tolerance); exactly on it: none.
        {10.5, {{-15, 10.5}, {-15, 10}, {15, 10.5}, {15, 10}}, 0, 15},
    };
    for (const auto& c : cases) {
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        g_stationCount = 0;
        Load({0, 20}, c.height, 0, c.plan);
        CalcEarthwork();
        SCOPED_TRACE(c.height);
        EXPECT_DOUBLE_EQ(GetPlanSection(2)->cutArea, c.cut);
        EXPECT_DOUBLE_EQ(GetPlanSection(2)->fillArea, c.fill);
    }
}

// Ground flat at 10; the plan 1 m above it at the centre, 1 m below it at 7.5 and back on
// it at 10, crossing it at 5 square in a 1 mm segment over a 0.8 mm ground segment, the
// segments beside them too short for their margins to reach the ground or the plan there.
// Fill and cut of about 2.5 m2 each; the crossing once taken for parallel joined the two
// regions into one whose halves cancelled.
TEST_F(Earthwork, ShortSegmentsCrossingSplitCutFromFill) {
    EarthworkLine ground, plan;
    for (double o : {0.0, 4.99, 4.9996, 5.0004, 5.01, 10.0}) ground.Add(o, 10);
    for (const auto& [o, h] : std::vector<std::pair<double, double>>{
             {0, 11}, {4.99, 10.01}, {4.9996, 10.0004}, {5.0004, 9.9996}, {5.01, 9.99}, {7.5, 9}, {10, 10}})
        plan.Add(o, h);
    const SideAreas areas = CalcCutFillAreas(0, ground, plan);
    // The triangles of base 5 and height 1, less the slivers the plan's bends cut off.
    EXPECT_NEAR(areas.cut, 2.5, 0.01);
    EXPECT_NEAR(areas.fill, 2.5, 0.01);
}

TEST_F(Earthwork, BothVolumesUseTheRoundedDistance) {
    // Left: a cut of 10.0 below the ground; right: a fill of 10.0 above it. The small
    // triangle at the centre lies under the area tolerance. The single distance 12.345 is
    // listed as 12.35 and both volumes take that: 123.5, rounded 124 (12.345 would give 123).
    Load({0, 12.345}, 11, 0, {{-0.2, 9}, {-10.15, 9}, {10, 11}});
    g_distanceDecimals = 2;
    g_volumeDecimals = 0;
    g_diversionRate = 1.0;
    CalcEarthwork();
    const PlanSection& p = *GetPlanSection(2);
    EXPECT_DOUBLE_EQ(p.cutArea, 10.0);
    EXPECT_DOUBLE_EQ(p.fillArea, 10.0);
    EXPECT_DOUBLE_EQ(p.meanCutArea, 10.0);
    EXPECT_DOUBLE_EQ(p.cutVolume, 124);
    EXPECT_DOUBLE_EQ(p.fillVolume, 124);
    // A balance of exactly 0 is a surplus.
    EXPECT_DOUBLE_EQ(g_earthBalance, 0);
    EXPECT_NE(EarthworkResultMessage().find("残土　　[ 0.000]"), std::string::npos);
}

// Legs of 0.01 and 0.02 m with 10 m2 of cut and of fill: volumes of 0.1 and 0.2 each, cut
// and fill balance exactly in the listed decimals while their sums in doubles differ by an
// ulp. The balance is 0, a surplus as an exact 0 is, never a shortage of 0.000.
TEST_F(Earthwork, CutAndFillThatBalanceInTheListedDecimalsLeaveNoShortage) {
    Load({0, 0.01, 0.03}, 11, 0, {{-0.2, 9}, {-10.15, 9}, {10, 11}});
    g_distanceDecimals = 2;
    g_volumeDecimals = 1;
    g_diversionRate = 1.0;
    CalcEarthwork();
    ASSERT_DOUBLE_EQ(GetPlanSection(2)->fillVolume, 0.1);
    ASSERT_DOUBLE_EQ(GetPlanSection(3)->fillVolume, 0.2);
    ASSERT_DOUBLE_EQ(GetPlanSection(3)->cutVolume, 0.2);
    EXPECT_EQ(g_earthBalance, 0.0);
    EXPECT_NE(EarthworkResultMessage().find("残土　　[ 0.000]"), std::string::npos) << EarthworkResultMessage();
}

// A shortage (negative balance) is named 不足土 and shown as the amount missing.
TEST_F(Earthwork, ShortageIsShownAsThePositiveAmountMissing) {
    g_totalCut = 100.25;
    g_totalFill = 250.75;
    g_divertedVolume = 100.25;
    g_earthBalance = -150.5;
    EXPECT_EQ(EarthworkResultMessage(),
              "切土量　[ 100.250]　\n盛土量　[ 250.750]　\n流用土量[ 100.250]　\n不足土　[ 150.500]　\n"
              "計算結果を保存しますか？");
}

// Sections whose cut line met no ground count as areas of 0, which halves the legs beside
// them: the closing message names them (ten at most, the rest counted), the totals and
// files keep their lines.
TEST_F(Earthwork, SectionsWithoutGroundAreNamedWithTheTotals) {
    struct Case {
        int n;
        std::vector<int> bare;  // 1-based
    };
    const Case cases[] = {{3, {}}, {3, {1}}, {3, {2}}, {3, {3}}, {4, {2, 3}}, {12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n * 100 + static_cast<int>(c.bare.size()));
        SetUp();
        std::vector<double> distances;
        for (int k = 0; k < c.n; ++k) distances.push_back(20.0 * k);
        Stations(distances);
        std::string ground, plan;
        for (int i = 0; i < 5; ++i) ground += "********************\r\n", plan += "********************\r\n";
        char line[128];
        for (int k = 1; k <= c.n; ++k) {
            const bool bare = std::find(c.bare.begin(), c.bare.end(), k) != c.bare.end();
            std::snprintf(line, sizeof line, "%3dNO.%-9d%12.3f%12.3f%12.3f%3d\r\n", k, k, distances[k - 1],
                          bare ? 0.0 : 10.0, 0.0, bare ? 1 : 0);
            ground += line;
            if (!bare) ground += "   -15.000    10.000\r\n    15.000    10.000\r\n";
            ground += "E\r\n";
            std::snprintf(line, sizeof line, "%3dNO.%-9d%12.3f%12.3f%12.3f%3d\r\n", k, k, distances[k - 1], 8.0,
                          0.0, 0);
            plan += std::string(line) + "    -2.000     8.000\r\n    -4.000    10.000\r\n     2.000     8.000\r\n"
                                         "     4.000    10.000\r\nE\r\n";
        }
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", ground)), 0);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", plan)), 0);
        CalcEarthwork();
        const std::string message = EarthworkResultMessage();
        EXPECT_EQ(message.find("地盤のない横断") != std::string::npos, !c.bare.empty()) << message;
        for (int k = 1; k <= c.n; ++k) {
            const bool bare = std::find(c.bare.begin(), c.bare.end(), k) != c.bare.end();
            const bool named = bare && std::find(c.bare.begin(), c.bare.end(), k) - c.bare.begin() < 10;
            const std::string name = "横断 " + std::to_string(k) + "（NO." + std::to_string(k) + "）";
            EXPECT_EQ(message.find(name) != std::string::npos, named) << name << "\n" << message;
            // Its area 0 by the rule, the areas with ground 12 (a trapezoid each side).
            EXPECT_DOUBLE_EQ(GetPlanSection(k)->cutArea, bare ? 0.0 : 12.0) << k;
        }
        EXPECT_EQ(message.find("ほか 1 断面") != std::string::npos, c.bare.size() == 11) << message;
        EXPECT_EQ(message.substr(message.size() - std::string("計算結果を保存しますか？").size()), "計算結果を保存しますか？");
        // One line per section in the result file, as before.
        const std::string sd2 = FormatSd2Text();
        EXPECT_EQ(std::count(sd2.begin(), sd2.end(), '\n'), 5 + 2 + c.n + 1);
        // The volume list opened later says it again, before the areas of 0 are shown.
        ClearRecordedMessages();
        OnVolumeList();
        const std::string warning = message.substr(0, message.rfind("計算結果を保存しますか？"));
        EXPECT_EQ(Messages(), c.bare.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{warning.substr(warning.find("地盤のない横断"))});
    }
}

// A section the plan file does not reach (before its first section, between two, after
// its last) counts area 0: the closing message and the volume list name it, as they name
// one without ground. Sections with a plan are not named.
TEST_F(Earthwork, SectionsWithoutAPlanAreNamedWithTheTotals) {
    struct Case {
        int n;
        std::vector<int> unplanned;  // 1-based
    };
    const Case cases[] = {{3, {}}, {3, {1}}, {4, {2}}, {3, {3}}, {5, {1, 3, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n * 100 + static_cast<int>(c.unplanned.size()));
        SetUp();
        std::vector<double> distances;
        std::vector<std::pair<double, std::vector<Pt>>> ground, planned;
        for (int k = 1; k <= c.n; ++k) {
            distances.push_back(20.0 * (k - 1));
            ground.push_back({20.0 * (k - 1), {{-15, 10}, {15, 10}}});
            if (std::find(c.unplanned.begin(), c.unplanned.end(), k) == c.unplanned.end())
                planned.push_back({20.0 * (k - 1), {{-2, 8}, {-4, 10}, {2, 8}, {4, 10}}});
        }
        Stations(distances);
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText(ground, 10, 0, "NO."))), 0);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText(planned, 8, 0))), 0);
        CalcEarthwork();
        const std::string message = EarthworkResultMessage();
        EXPECT_EQ(message.find("計画のない横断") != std::string::npos, !c.unplanned.empty()) << message;
        for (int k = 1; k <= c.n; ++k) {
            const bool unplanned = std::find(c.unplanned.begin(), c.unplanned.end(), k) != c.unplanned.end();
            const std::string name = "横断 " + std::to_string(k) + "（NO." + std::to_string(k) + "）";
            EXPECT_EQ(message.find(name) != std::string::npos, unplanned) << name << "\n" << message;
            EXPECT_DOUBLE_EQ(GetPlanSection(k)->cutArea, unplanned ? 0.0 : 12.0) << k;
        }
        ClearRecordedMessages();
        OnVolumeList();
        EXPECT_EQ(Messages().size(), c.unplanned.empty() ? 0u : 1u);
    }
}

// A side with a plan but no ground beyond the centre has no region to measure and counts
// 0 as a section without ground does: the closing message and the volume list name the
// side. A bare side without a plan, or ground on both sides, is not named. Each side with
// ground holds 6 m2 of cut (2 x 2 under the plan's level part and half of 2 x 2 under its slope).
TEST_F(Earthwork, SidesWithAPlanButNoGroundAreNamed) {
    struct Case {
        bool groundLeft, groundRight, planLeft, planRight;
        const char* named;  // the sides of section 2 named, "" for none
        double cutArea;
        const char* leftPlan = "    -2.000     8.000\r\n    -4.000    10.000\r\n";
    } cases[] = {{true, true, true, true, "", 12},        {false, true, true, true, "左", 6},
                 {true, false, true, true, "右", 6},       {false, true, false, true, "", 6},
                 {true, false, true, false, "", 6},        {false, false, true, true, "左右", 0},
                 {false, false, false, true, "右", 0},     {false, true, true, false, "左", 0},
                 // A plan point a millimetre from the centre is a plan on the side; the
                 // centre point alone is none.
                 {false, true, true, true, "左", 6, "    -0.001     8.000\r\n"},
                 {false, true, true, true, "", 6, "     0.000     8.000\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groundLeft << c.groundRight << c.planLeft << c.planRight);
        SetUp();
        const std::vector<double> distances = {0, 20, 40};
        Stations(distances);
        std::string ground, plan;
        for (int i = 0; i < 5; ++i) ground += "********************\r\n", plan += "********************\r\n";
        char line[128];
        for (int k = 1; k <= 3; ++k) {
            const bool mine = k == 2;
            std::snprintf(line, sizeof line, "%3dNO.%-9d%12.3f%12.3f%12.3f%3d\r\n", k, k, distances[k - 1], 10.0, 0.0, 0);
            ground += line;
            if (!mine || c.groundLeft) ground += "   -15.000    10.000\r\n";
            if (!mine || c.groundRight) ground += "    15.000    10.000\r\n";
            ground += "E\r\n";
            std::snprintf(line, sizeof line, "%3dNO.%-9d%12.3f%12.3f%12.3f%3d\r\n", k, k, distances[k - 1], 8.0, 0.0, 0);
            plan += line;
            if (!mine || c.planLeft) plan += mine ? c.leftPlan : "    -2.000     8.000\r\n    -4.000    10.000\r\n";
            if (!mine || c.planRight) plan += "     2.000     8.000\r\n     4.000    10.000\r\n";
            plan += "E\r\n";
        }
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", ground)), 0);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", plan)), 0);
        CalcEarthwork();
        EXPECT_DOUBLE_EQ(GetPlanSection(2)->cutArea, c.cutArea);
        EXPECT_DOUBLE_EQ(GetPlanSection(1)->cutArea, 12);
        const std::string message = EarthworkResultMessage();
        const std::string named = c.named;
        EXPECT_EQ(message.find("地盤のない横断"), std::string::npos) << message;
        EXPECT_EQ(message.find("地盤のない側") != std::string::npos, !named.empty()) << message;
        for (const char* side : {"左", "右"}) {
            EXPECT_EQ(message.find(std::string("横断 2（NO.2）") + side) != std::string::npos,
                      named.find(side) != std::string::npos)
                << side << "\n" << message;
        }
        EXPECT_EQ(message.find("横断 1"), std::string::npos) << message;
        EXPECT_EQ(message.find("横断 3"), std::string::npos) << message;
        ClearRecordedMessages();
        OnVolumeList();
        EXPECT_EQ(Messages().size(), named.empty() ? 0u : 1u);
    }
}

TEST_F(Earthwork, AreasUnderTheToleranceCountZero) {
    // A cut of 0.09 x 1 each side: under 0.1 for each region.
    Load({0, 20}, 9.91, 0, {{-1, 9.91}, {-1, 10}, {1, 9.91}, {1, 10}});
    CalcEarthwork();
    EXPECT_DOUBLE_EQ(GetPlanSection(2)->cutArea, 0);
    g_areaTolerance = 0.05;
    CalcEarthwork();
    EXPECT_DOUBLE_EQ(GetPlanSection(2)->cutArea, 0.2);
}

TEST_F(Earthwork, PlanReaderClosesAgainstTheGround) {
    // Kind 1: no centre point; inner and outer ends closed with vertical probes.
    Load({0, 20}, 8, 1, {{-2, 8}, {-4, 9}, {2, 8}, {20, 9}});
    const PlanSection& p = *GetPlanSection(1);
    ASSERT_EQ(p.leftCount, 4);
    EXPECT_DOUBLE_EQ(p.points[1].leftOffset, -2);
    EXPECT_DOUBLE_EQ(p.points[1].leftHeight, 10);
    EXPECT_DOUBLE_EQ(p.points[4].leftOffset, -4);
    EXPECT_DOUBLE_EQ(p.points[4].leftHeight, 10);
    // Plan position on the left direction (toward y - 30).
    EXPECT_DOUBLE_EQ(p.points[4].leftY, -4);
    // Beyond the ground line (15): no closing point.
    EXPECT_EQ(p.rightCount, 3);
    EXPECT_EQ(g_earthworkPlanLoaded, 1);

    // Kind 0: the centre point at the plan height on each side.
    InitRouteSectionDefaults();
    CreateSectionBlocks();
    g_stationCount = 0;
    Load({0}, 8, 0, {{-2, 8}, {-4, 10}});
    EXPECT_EQ(GetPlanSection(1)->leftCount, 3);
    EXPECT_DOUBLE_EQ(GetPlanSection(1)->points[1].leftOffset, 0);
    EXPECT_DOUBLE_EQ(GetPlanSection(1)->points[1].rightHeight, 8);
}

// The areas between a ground line and a plan line given outwards from the centre (offsets
// by magnitude, increasing), over [0, end], in closed form: both lines are straight between
// the merged breakpoints, and where their difference changes sign the piece splits there.
struct Between {
    double above = 0, below = 0;  // plan above ground (fill), plan below ground (cut)
};
double LineAt(const std::vector<Pt>& line, double o) {
    if (o <= std::fabs(line.front().offset)) return line.front().height;
    for (size_t k = 1; k < line.size(); ++k) {
        const double a = std::fabs(line[k - 1].offset), b = std::fabs(line[k].offset);
        if (o <= b) return b > a ? line[k - 1].height + (line[k].height - line[k - 1].height) * (o - a) / (b - a) : line[k].height;
    }
    return line.back().height;
}
Between AreasBetween(const std::vector<Pt>& ground, const std::vector<Pt>& plan, double end, double start = 0) {
    std::vector<double> xs{start, end};
    for (const auto* line : {&ground, &plan})
        for (const Pt& p : *line)
            if (std::fabs(p.offset) > start && std::fabs(p.offset) < end) xs.push_back(std::fabs(p.offset));
    std::sort(xs.begin(), xs.end());
    Between out;
    for (size_t k = 1; k < xs.size(); ++k) {
        const double w = xs[k] - xs[k - 1];
        if (w <= 0) continue;
        const double f0 = LineAt(plan, xs[k - 1]) - LineAt(ground, xs[k - 1]);
        const double f1 = LineAt(plan, xs[k]) - LineAt(ground, xs[k]);
        auto positive = [w](double a, double b) {
            if (a >= 0 && b >= 0) return (a + b) / 2 * w;
            if (a <= 0 && b <= 0) return 0.0;
            const double p = std::max(a, b);
            return w * p * p / (2 * (std::fabs(a) + std::fabs(b)));
        };
        out.above += positive(f0, f1);
        out.below += positive(-f0, -f1);
    }
    return out;
}

std::string Describe(const std::vector<Pt>& line) {
    std::string out;
    char text[64];
    for (const Pt& p : line) {
        std::snprintf(text, sizeof text, "(%.17g, %.17g) ", p.offset, p.height);
        out += text;
    }
    return out;
}

// Two sections with the same ground and plan on both sides (left mirrored), put straight
// into the records as a plan reader or the section window leaves them: kind 0 from the
// centre at planHeight, kind 1 from the plan's first point.
class EarthworkRecords : public Earthwork {
protected:
    // Areas to the millimetre square and none left under a tolerance; the closing probe
    // reaching every ground the tests draw.
    static void CountEveryArea() {
        g_areaDecimals = 3;
        g_areaTolerance = 1e-9;
        g_sectionHeightSpan = 100;
    }
    // What section 2 holds against the areas wanted on each side, "" when it holds them to
    // the rounding of each region (`corners` of both lines on a side).
    static std::string AreasFault(const Between& want, size_t corners, double sliver = 0) {
        const double slack = 0.0006 * 2 * (corners + 2) + 1e-6 + sliver;
        const PlanSection& s = *GetPlanSection(2);
        if (std::fabs(s.fillArea - 2 * want.above) <= slack && std::fabs(s.cutArea - 2 * want.below) <= slack) return "";
        std::ostringstream out;
        out << "fill " << s.fillArea << " want " << 2 * want.above << ", cut " << s.cutArea << " want " << 2 * want.below;
        return out.str();
    }
    void Put(double centre, const std::vector<Pt>& ground, double planHeight, const std::vector<Pt>& plan,
             int32_t kind = 0) {
        if (g_stationCount == 0) Stations({0, 20});
        for (int32_t i = 1; i <= 2; ++i) {
            ASSERT_TRUE(EnsureCrossSectionRoom(i, 10, 300));
            ASSERT_TRUE(EnsurePlanSectionRoom(i, 10, 300));
            CrossSection& c = *GetCrossSection(i);
            c = CrossSection{};
            c.number = i;
            c.distance = 20.0 * (i - 1);
            c.singleDistance = i == 1 ? 0 : 20;
            c.height = centre;
            c.points.assign(ground.size() + 1, SectionPoint{});
            c.leftCount = c.rightCount = static_cast<int32_t>(ground.size());
            for (size_t k = 0; k < ground.size(); ++k) {
                c.points[k + 1].leftOffset = -ground[k].offset, c.points[k + 1].leftHeight = ground[k].height;
                c.points[k + 1].rightOffset = ground[k].offset, c.points[k + 1].rightHeight = ground[k].height;
            }
            PlanSection& p = *GetPlanSection(i);
            p = PlanSection{};
            p.kind = kind;
            p.planHeight = planHeight;
            const size_t first = kind == 0 ? 2 : 1;
            p.points.assign(plan.size() + first, PlanPoint{});
            if (kind == 0) p.points[1].leftHeight = p.points[1].rightHeight = planHeight;
            p.leftCount = p.rightCount = static_cast<int32_t>(plan.size() + first - 1);
            for (size_t k = 0; k < plan.size(); ++k) {
                p.points[k + first].leftOffset = -plan[k].offset, p.points[k + first].leftHeight = plan[k].height;
                p.points[k + first].rightOffset = plan[k].offset, p.points[k + first].rightHeight = plan[k].height;
            }
        }
        g_crossSectionCount = g_planSectionCount = 2;
        g_hasSections = 1;
    }
};

// The plan's outer end 0.5 mm above the ground and its last segment nearly along it: the
// reader adds no closing point, and the lengthened segment meets no ground segment.
TEST_F(Earthwork, APlanEndWithinTheClosingToleranceOfTheGroundClosesItsRegion) {
    Stations({0, 20});
    const std::vector<Pt> groundRight{{3, 47}, {6, 46.994}, {12, 45.005}};
    std::vector<Pt> ground, plan;
    for (const Pt& p : groundRight) ground.push_back({-p.offset, p.height});
    ground.insert(ground.end(), groundRight.begin(), groundRight.end());
    g_areaDecimals = 3;
    g_areaTolerance = 0.0001;
    for (const double end : {46.000, 46.002}) {
        plan = {{-3, 48}, {-9, end}, {3, 48}, {9, end}};
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText({{0, ground}, {20, ground}}, 50, 0))), 0);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText({{0, plan}, {20, plan}}, 50, 0))), 0);
        CalcEarthwork();
        const Between want = AreasBetween({{0, 50}, {3, 47}, {6, 46.994}, {12, 45.005}}, {{0, 50}, {3, 48}, {9, end}}, 9);
        EXPECT_NEAR(GetPlanSection(2)->fillArea, 2 * want.above, 0.0011) << end;
        EXPECT_EQ(GetPlanSection(2)->cutArea, 0) << end;
    }
}

// A plan that starts off the centre (kind 1) 0.14 mm above the ground, its first segment
// along the ground's slope: the reader adds no ground point there, and the region from
// that inner end up to where the plan comes down again counts whole.
TEST_F(Earthwork, AnInnerPlanEndWithinTheClosingToleranceOfTheGroundOpensItsRegion) {
    Stations({0, 20});
    const std::vector<Pt> groundRight{{7, 50.003}, {20, 50.003}}, planRight{{2, 50.001}, {9, 50.004}, {11, 51}, {13, 50.003}};
    std::vector<Pt> ground, plan;
    for (const Pt& p : groundRight) ground.push_back({-p.offset, p.height});
    ground.insert(ground.end(), groundRight.begin(), groundRight.end());
    for (const Pt& p : planRight) plan.push_back({-p.offset, p.height});
    plan.insert(plan.end(), planRight.begin(), planRight.end());
    g_areaDecimals = 3;
    g_areaTolerance = 0.0001;
    ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText({{0, ground}, {20, ground}}, 50, 0))), 0);
    ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText({{0, plan}, {20, plan}}, 50, 1))), 0);
    ASSERT_EQ(GetPlanSection(2)->rightCount, 4);  // no point added at either end
    CalcEarthwork();
    std::vector<Pt> groundFromCentre{{0, 50}};
    groundFromCentre.insert(groundFromCentre.end(), groundRight.begin(), groundRight.end());
    const Between want = AreasBetween(groundFromCentre, planRight, 13, 2);
    EXPECT_GT(want.above, 1);
    EXPECT_NEAR(GetPlanSection(2)->fillArea, 2 * want.above, 0.0011);
    EXPECT_EQ(GetPlanSection(2)->cutArea, 0);
}

// Random sections whose plan's outer end lies on the ground or a hair (down to 1e-15, and
// the closing tolerance itself) above or below it, plan vertices on ground vertices and
// plan segments along ground segments: every region counted, judged by the closed form.
TEST_F(EarthworkRecords, RandomPlanEndsOnAndAHairFromTheGroundCountEveryRegion) {
    std::mt19937_64 rng(7108);
    std::uniform_real_distribution<double> unit(0, 1);
    CountEveryArea();
    const int32_t count = testsupport::RandomCaseCount(2000);
    int32_t bad = 0;
    for (int32_t n = 0; n < count; ++n) {
        const double centre = 50 + 10 * unit(rng);
        std::vector<Pt> ground;
        double o = 0, z = centre;
        const int groundPoints = 2 + static_cast<int>(unit(rng) * 5);
        for (int k = 0; k < groundPoints; ++k) {
            o += 0.5 + 5 * unit(rng);
            z += (unit(rng) - 0.5) * 4;
            ground.push_back({o, z});
        }
        std::vector<Pt> groundFromCentre{{0, centre}};
        groundFromCentre.insert(groundFromCentre.end(), ground.begin(), ground.end());
        // The plan starting on the ground at the centre, or a hair beside it, now and then.
        const double planHeight =
            unit(rng) < 0.2 ? centre + testsupport::DrawHairOffset(rng, 0.001) : centre + (unit(rng) - 0.5) * 3;
        std::vector<Pt> plan;
        const double reach = ground.back().offset * (0.3 + 0.65 * unit(rng));
        double po = 0;
        const int planPoints = 1 + static_cast<int>(unit(rng) * 4);
        for (int k = 0; k < planPoints; ++k) {
            po += reach / planPoints * (0.5 + unit(rng));
            if (po >= reach || k + 1 == planPoints) po = reach;
            double ph = planHeight + (unit(rng) - 0.5) * 4;
            if (unit(rng) < 0.3) {
                // A plan vertex on a ground vertex, or on the ground line.
                const Pt& g = ground[std::min<size_t>(ground.size() - 1, static_cast<size_t>(unit(rng) * ground.size()))];
                if (g.offset < reach && (plan.empty() || g.offset > plan.back().offset)) po = g.offset;
                ph = LineAt(groundFromCentre, po);
            }
            plan.push_back({po, ph});
            if (po >= reach) break;
        }
        // The outer end on the ground, or a hair beside it; a millimetre or more is closed by
        // the reader with a ground point.
        const double hair = testsupport::DrawHairOffset(rng, 0.001);
        const double endGround = LineAt(groundFromCentre, plan.back().offset);
        plan.back().height = endGround + hair;
        if (unit(rng) < 0.3 && plan.size() >= 2) {
            // The last segment nearly along the ground.
            const double a = plan[plan.size() - 2].offset;
            plan[plan.size() - 2].height = LineAt(groundFromCentre, a) + 0.002 * (unit(rng) - 0.5);
        }
        if (std::fabs(hair) >= 0.001) plan.push_back({plan.back().offset, endGround});
        Put(centre, ground, planHeight, plan);
        CalcEarthwork();
        std::vector<Pt> planFromCentre{{0, planHeight}};
        planFromCentre.insert(planFromCentre.end(), plan.begin(), plan.end());
        const Between want = AreasBetween(groundFromCentre, planFromCentre, plan.back().offset);
        if (const std::string fault = AreasFault(want, ground.size() + plan.size()); !fault.empty() && bad++ < 5)
            ADD_FAILURE() << "case " << n << ": " << fault << ", hair " << hair << "\n  ground "
                          << Describe(groundFromCentre) << "\n  plan " << Describe(planFromCentre);
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

// `points` ground points outwards from a centre at height `centre`, metres apart, each now
// and then with a twin micrometres to a millimetre further, a hair or a step away in height.
std::vector<Pt> DrawGroundWithTwins(std::mt19937_64& rng, double centre, int points) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Pt> ground;
    double o = 0, z = centre;
    for (int k = 0; k < points; ++k) {
        o += 0.5 + 5 * unit(rng);
        z += (unit(rng) - 0.5) * 4;
        ground.push_back({o, z});
        if (unit(rng) < 0.2) {
            o += std::fabs(testsupport::DrawHairOffset(rng)) + 1e-6;
            z += unit(rng) < 0.5 ? testsupport::DrawHairOffset(rng) : (unit(rng) - 0.5);
            ground.push_back({o, z});
        }
    }
    return ground;
}

// Plan lines that start off the centre (kind 1) with their inner end on the ground or a hair
// (down to 1e-15, and the closing tolerance) above or below it, the first segment now and
// then nearly along the ground, ground points now and then micrometres to a millimetre
// apart: every region counted from the inner end, judged by the closed form. A region that
// begins at an inner end within the tolerance of the ground, but not on it, was lost when
// the first segment ran too flat for its lengthening to reach the ground.
TEST_F(EarthworkRecords, RandomPlanInnerEndsOnAndAHairFromTheGroundCountEveryRegion) {
    std::mt19937_64 rng(7110);
    std::uniform_real_distribution<double> unit(0, 1);
    CountEveryArea();
    const int32_t count = testsupport::RandomCaseCount(2000);
    int32_t bad = 0, flat = 0;
    for (int32_t n = 0; n < count; ++n) {
        const double centre = (unit(rng) < 0.2 ? 1000 : 50) + 10 * unit(rng);
        const std::vector<Pt> ground = DrawGroundWithTwins(rng, centre, 2 + static_cast<int>(unit(rng) * 5));
        std::vector<Pt> groundFromCentre{{0, centre}};
        groundFromCentre.insert(groundFromCentre.end(), ground.begin(), ground.end());
        const double start = ground.back().offset * (0.05 + 0.4 * unit(rng));
        const double reach = start + (ground.back().offset - start) * (0.3 + 0.65 * unit(rng));
        const double innerHair = testsupport::DrawHairOffset(rng, 0.001);
        std::vector<Pt> plan{{start, LineAt(groundFromCentre, start) + innerHair}};
        if (unit(rng) < 0.5) {
            // The first segment nearly along the ground, which is straight under it.
            double next = reach;
            for (const Pt& g : ground)
                if (g.offset > start) {
                    next = std::min(next, g.offset);
                    break;
                }
            const double po = start + (next - start) * (0.3 + 0.7 * unit(rng));
            if (po > start && po < reach) {
                plan.push_back({po, LineAt(groundFromCentre, po) + 0.004 * (unit(rng) - 0.5)});
                ++flat;
            }
        }
        const int planPoints = 1 + static_cast<int>(unit(rng) * 3);
        for (int k = 0; k < planPoints; ++k) {
            double po = plan.back().offset + (reach - start) / planPoints * (0.5 + unit(rng));
            if (po >= reach || k + 1 == planPoints) po = reach;
            double ph = LineAt(groundFromCentre, po) + (unit(rng) - 0.5) * 4;
            if (unit(rng) < 0.3) {
                // A plan vertex on a ground vertex.
                const Pt& g = ground[std::min<size_t>(ground.size() - 1, static_cast<size_t>(unit(rng) * ground.size()))];
                if (g.offset < reach && g.offset > plan.back().offset) po = g.offset;
                ph = LineAt(groundFromCentre, po);
            }
            if (po <= plan.back().offset) continue;
            plan.push_back({po, ph});
            if (po >= reach) break;
        }
        if (plan.size() < 2) continue;
        plan.back().height = LineAt(groundFromCentre, plan.back().offset);
        // A millimetre or more from the ground, the reader puts a ground point before it.
        if (std::fabs(innerHair) >= 0.001) plan.insert(plan.begin(), {start, LineAt(groundFromCentre, start)});
        Put(centre, ground, centre, plan, 1);
        CalcEarthwork();
        const Between want = AreasBetween(groundFromCentre, plan, plan.back().offset, start);
        if (const std::string fault = AreasFault(want, ground.size() + plan.size()); !fault.empty() && bad++ < 5)
            ADD_FAILURE() << "case " << n << ": " << fault << ", inner hair " << innerHair
                          << "\n  ground " << Describe(groundFromCentre) << "\n  plan " << Describe(plan);
    }
    EXPECT_EQ(bad, 0) << "of " << count;
    EXPECT_GT(flat, count / 5);
}

// A plan wider than the ground: a level 1 m under ground level at 10 over +-15, out to its
// edge, a hair and metres past it, and a slope that leaves the ground at 4 and runs on above
// it past its edge. Beyond a millimetre past the ground's last point the plan met no ground,
// and every cut or fill region up to the edge counted nothing.
TEST_F(Earthwork, APlanPastTheGroundsEdgeEndsItsRegionThere) {
    const struct {
        double end;
        std::vector<Pt> plan;
        double cut, fill;
    } cases[] = {
        {15, {}, 30, 0},     {15.001, {}, 30, 0}, {15.002, {}, 30, 0},
        {15.5, {}, 30, 0},   {20, {}, 30, 0},     {0, {{-3, 9}, {-20, 26}, {3, 9}, {20, 26}}, 7, 121},
        // Onto the ground's last point and on past it, above the ground's level.
        {0, {{-5, 9}, {-15, 10}, {-20, 12}, {5, 9}, {15, 10}, {20, 12}}, 20, 0},
    };
    for (const auto& c : cases) {
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        g_stationCount = 0;
        g_sectionHeightSpan = 100;
        const std::vector<Pt> plan = c.plan.empty() ? std::vector<Pt>{{-c.end, 9}, {c.end, 9}} : c.plan;
        Load({0, 20}, 9, 0, plan);
        CalcEarthwork();
        SCOPED_TRACE(Describe(plan));
        EXPECT_DOUBLE_EQ(GetPlanSection(2)->cutArea, c.cut);
        EXPECT_DOUBLE_EQ(GetPlanSection(2)->fillArea, c.fill);
        EXPECT_DOUBLE_EQ(g_totalCut, c.cut * 20);
        EXPECT_DOUBLE_EQ(g_totalFill, c.fill * 20);
    }
}

// Plans from the centre whose outer end lies on the ground's last point, a hair (1e-15 to
// 1e-3) or millimetres to metres past it, crossing the ground on the way now and then at a
// ground point, the ground with twins micrometres to a millimetre apart: the areas between
// the two lines where both are, by the closed form.
TEST_F(EarthworkRecords, RandomPlansOnAndPastTheGroundsEdge) {
    std::mt19937_64 rng(7140);
    std::uniform_real_distribution<double> unit(0, 1);
    CountEveryArea();
    const int32_t count = testsupport::RandomCaseCount(400);
    int32_t bad = 0, past = 0;
    for (int32_t n = 0; n < count; ++n) {
        const double centre = (unit(rng) < 0.2 ? 1000 : 50) + 10 * unit(rng);
        const std::vector<Pt> ground = DrawGroundWithTwins(rng, centre, 1 + static_cast<int>(unit(rng) * 5));
        std::vector<Pt> groundFromCentre{{0, centre}};
        groundFromCentre.insert(groundFromCentre.end(), ground.begin(), ground.end());
        const double edge = ground.back().offset;
        // Within a millimetre past a last ground segment that short (twins) the reader's
        // closing probe runs on along it steeply: those ends are the other test's.
        const Pt& last = groundFromCentre[groundFromCentre.size() - 2];
        const bool shortLast = edge - last.offset <= 0.001;
        const double pick = shortLast ? 0.3 + 0.7 * unit(rng) : unit(rng);
        const double beyond = pick < 0.3   ? std::fabs(testsupport::DrawHairOffset(rng, 0.001))
                              : pick < 0.6 ? 0.001 + testsupport::LogUniformHair(unit(rng))
                                           : 0.01 + 5 * unit(rng);
        const double end = edge + beyond;
        const double planHeight = unit(rng) < 0.2 ? centre : centre + (unit(rng) - 0.5) * 3;
        std::vector<Pt> plan;
        const int planPoints = static_cast<int>(unit(rng) * 3);
        double po = 0;
        for (int k = 0; k < planPoints; ++k) {
            po += edge / (planPoints + 1) * (0.5 + unit(rng));
            if (po >= edge) break;
            double ph = LineAt(groundFromCentre, po) + (unit(rng) - 0.5) * 4;
            if (unit(rng) < 0.3) {
                // A plan vertex on a ground vertex.
                const Pt& g = ground[static_cast<size_t>(unit(rng) * ground.size()) % ground.size()];
                if (g.offset > po - 0.5 && g.offset < edge && (plan.empty() || g.offset > plan.back().offset))
                    po = g.offset;
                ph = LineAt(groundFromCentre, po);
            }
            if (!plan.empty() && po <= plan.back().offset) continue;
            plan.push_back({po, ph});
        }
        // Within the plan reader's reach of the ground's last point the end lies on the ground
        // line run on; past it anywhere.
        const double slope = (ground.back().height - last.height) / (edge - last.offset);
        const double endHeight = beyond <= 0.001
                                     ? ground.back().height + slope * beyond
                                     : LineAt(groundFromCentre, edge) + (unit(rng) - 0.5) * 4;
        plan.push_back({end, endHeight});
        if (beyond > 0.001) ++past;
        Put(centre, ground, planHeight, plan);
        CalcEarthwork();
        std::vector<Pt> planFromCentre{{0, planHeight}};
        planFromCentre.insert(planFromCentre.end(), plan.begin(), plan.end());
        const Between want = AreasBetween(groundFromCentre, planFromCentre, std::min(end, edge));
        if (const std::string fault = AreasFault(want, ground.size() + plan.size()); !fault.empty() && bad++ < 5)
            ADD_FAILURE() << "case " << n << ": " << fault << ", beyond " << beyond << "\n  ground "
                          << Describe(groundFromCentre) << "\n  plan " << Describe(planFromCentre);
    }
    EXPECT_EQ(bad, 0) << "of " << count;
    EXPECT_GT(past, count / 2);
}

// Ground that ends in a wall (its last points at one offset: down, up, or down and back up
// a little) under a plan that runs on past it, below the wall's foot, between its ends, at
// either end or above its top, level or sloping, near 50 and 1000 m, the wall metres to a
// hair (1e-15 to 1e-3 m) high: the regions up to the wall by the closed form. The plan was
// closed to the wall's last point, so its closing ran along the wall, met no ground and the
// last region (or the only one) counted nothing.
TEST_F(EarthworkRecords, PlansPastAGroundThatEndsInAWallCloseOnTheWall) {
    const struct {
        std::vector<Pt> ground;  // right of the centre at 10
        double planHeight;
        std::vector<Pt> plan;
    } cases[] = {
        {{{10, 10}, {10, 9}}, 8, {{12, 8}}},
        {{{10, 10}, {10, 9}}, 9.5, {{12, 9.5}}},
        {{{10, 10}, {10, 11}}, 10.5, {{12, 10.5}}},
        {{{10, 10}, {10, 11}}, 12, {{12, 12}}},
        {{{10, 10}, {10, 8}, {10, 9}}, 7, {{12, 7}}},
        {{{4, 12}, {10, 10}, {10, 9}}, 11, {{6, 9}, {14, 9}}},
    };
    CountEveryArea();
    for (const auto& c : cases) {
        Put(10, c.ground, c.planHeight, c.plan);
        CalcEarthwork();
        std::vector<Pt> groundFromCentre{{0, 10}}, planFromCentre{{0, c.planHeight}};
        groundFromCentre.insert(groundFromCentre.end(), c.ground.begin(), c.ground.end());
        planFromCentre.insert(planFromCentre.end(), c.plan.begin(), c.plan.end());
        const Between want = AreasBetween(groundFromCentre, planFromCentre, c.ground.back().offset);
        EXPECT_GT(want.above + want.below, 1);
        EXPECT_EQ(AreasFault(want, c.ground.size() + c.plan.size()), "")
            << "ground " << Describe(groundFromCentre) << "\n  plan " << Describe(planFromCentre);
    }

    std::mt19937_64 rng(7141);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(400);
    int32_t bad = 0;
    for (int32_t n = 0; n < count; ++n) {
        const double centre = (unit(rng) < 0.2 ? 1000 : 50) + 10 * unit(rng);
        std::vector<Pt> ground = DrawGroundWithTwins(rng, centre, 1 + static_cast<int>(unit(rng) * 4));
        const double edge = ground.back().offset, foot = ground.back().height;
        const double high = unit(rng) < 0.3 ? std::fabs(testsupport::DrawHairOffset(rng, 0.001)) + 1e-15 : 0.5 + 3 * unit(rng);
        const double sign = unit(rng) < 0.5 ? -1 : 1;
        ground.push_back({edge, foot + sign * high});
        if (unit(rng) < 0.3) ground.push_back({edge, foot + sign * high * unit(rng)});
        // The plan's height at the wall: below, at or between its ends, or past them.
        const double lo = std::min(foot, foot + sign * high), hi = std::max(foot, foot + sign * high);
        const double pick = unit(rng);
        const double atWall = pick < 0.15   ? foot
                              : pick < 0.3  ? foot + sign * high
                              : pick < 0.55 ? lo + (hi - lo) * unit(rng)
                              : pick < 0.8  ? lo - 0.01 - 3 * unit(rng)
                                            : hi + 0.01 + 3 * unit(rng);
        const double end = edge + (unit(rng) < 0.3 ? 0.002 + testsupport::LogUniformHair(unit(rng)) : 0.01 + 5 * unit(rng));
        const double slope = unit(rng) < 0.5 ? 0 : (unit(rng) - 0.5) * 0.6;
        const double planHeight = atWall - slope * edge;
        const std::vector<Pt> plan{{end, atWall + slope * (end - edge)}};
        Put(centre, ground, planHeight, plan);
        CalcEarthwork();
        std::vector<Pt> groundFromCentre{{0, centre}}, planFromCentre{{0, planHeight}};
        groundFromCentre.insert(groundFromCentre.end(), ground.begin(), ground.end());
        planFromCentre.insert(planFromCentre.end(), plan.begin(), plan.end());
        const Between want = AreasBetween(groundFromCentre, planFromCentre, edge);
        if (const std::string fault = AreasFault(want, ground.size() + plan.size()); !fault.empty() && bad++ < 5)
            ADD_FAILURE() << "case " << n << ": " << fault << "\n  ground " << Describe(groundFromCentre)
                          << "\n  plan " << Describe(planFromCentre);
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

// A ground segment shorter than a metre, then a twin point micrometres to a millimetre further
// and centimetres to metres higher or lower (a wall leant by a millimetre), and a plan whose
// outer end (from the centre) or inner end (kind 1) lies at the twin's offset or a hair beside
// it, above or below the ground: the regions by the closed form. The closing probe met the
// short segment run on past its end, a wall's height off the ground, and the region closed
// there met no ground and counted nothing. A metre or more of segment is drawn too.
TEST_F(EarthworkRecords, PlanEndsBesideASteepTwinCloseOnItsGround) {
    std::mt19937_64 rng(7142);
    std::uniform_real_distribution<double> unit(0, 1);
    CountEveryArea();
    const int32_t count = testsupport::RandomCaseCount(300);
    int32_t bad = 0, inner = 0;
    for (int32_t n = 0; n < count; ++n) {
        const double centre = (unit(rng) < 0.3 ? 1000 : 50) + 10 * unit(rng);
        std::vector<Pt> ground = DrawGroundWithTwins(rng, centre, static_cast<int>(unit(rng) * 3));
        double o = ground.empty() ? 0 : ground.back().offset, z = ground.empty() ? centre : ground.back().height;
        o += unit(rng) < 0.8 ? 0.05 + 0.95 * unit(rng) : 1 + 2 * unit(rng);
        z += (unit(rng) - 0.5) * 2;
        ground.push_back({o, z});
        // The twin a millimetre out, as far as the crossing test runs the segment on (a
        // thousandth of it), between the two, or micrometres out.
        const double length = o - (ground.size() >= 2 ? ground[ground.size() - 2].offset : 0);
        const double pick = unit(rng);
        const double gap = pick < 0.2    ? 0.001
                           : pick < 0.3  ? 0.001 * length
                           : pick < 0.85 ? 0.001 * (length + (1 - length) * unit(rng))
                                         : 1e-6 + 0.001 * unit(rng);
        const double twin = o + gap;
        const double step = (unit(rng) < 0.5 ? -1 : 1) * (0.01 + 3 * unit(rng));
        ground.push_back({twin, z + step});
        const bool fromInside = unit(rng) < 0.5;
        if (fromInside) ground.push_back({twin + 2 + 5 * unit(rng), z + step + (unit(rng) - 0.5) * 2});
        std::vector<Pt> groundFromCentre{{0, centre}};
        groundFromCentre.insert(groundFromCentre.end(), ground.begin(), ground.end());
        // At the twin's offset or a hair short of it (past it the ground ends, unless more follows).
        const double at = twin - (unit(rng) < 0.5 ? 0 : std::fabs(testsupport::DrawHairOffset(rng)));
        // Half the time past the short segment's height, away from the twin's step: no
        // segment of the plan then crosses the steep one.
        const double off = unit(rng) < 0.5 ? -step - std::copysign(0.01 + 2 * unit(rng), step)
                                           : (unit(rng) < 0.5 ? -1 : 1) * (0.01 + 2 * unit(rng));
        std::vector<Pt> plan;
        double start = 0, end = at, planHeight = centre + (unit(rng) - 0.5) * 3;
        if (fromInside) {
            // Kind 1 from the twin outwards, its outer end on the ground.
            ++inner;
            start = at;
            end = twin + (ground.back().offset - twin) * (0.3 + 0.6 * unit(rng));
            plan = {{at, LineAt(groundFromCentre, at) + off}, {end, LineAt(groundFromCentre, end)}};
        } else {
            if (unit(rng) < 0.5) plan.push_back({at * unit(rng), centre + (unit(rng) - 0.5) * 3});
            plan.push_back({at, LineAt(groundFromCentre, at) + off});
        }
        Put(centre, ground, planHeight, plan, fromInside ? 1 : 0);
        CalcEarthwork();
        std::vector<Pt> planFromCentre;
        if (!fromInside) planFromCentre.push_back({0, planHeight});
        planFromCentre.insert(planFromCentre.end(), plan.begin(), plan.end());
        const Between want = AreasBetween(groundFromCentre, planFromCentre, end, start);
        // The crossing test reaches a thousandth of a segment past its ends: a closing beside
        // the twin, or the plan's first segment run back, may take in a sliver that wide over
        // the step, on each side.
        double longest = length;
        for (size_t k = 1; k < planFromCentre.size(); ++k)
            longest = std::max(longest, std::hypot(planFromCentre[k].offset - planFromCentre[k - 1].offset,
                                                   planFromCentre[k].height - planFromCentre[k - 1].height));
        const double sliver = 0.0011 * longest * (std::fabs(step) + std::fabs(off));
        if (const std::string fault = AreasFault(want, ground.size() + plan.size(), sliver); !fault.empty() && bad++ < 5)
            ADD_FAILURE() << "case " << n << ": " << fault << "\n  ground " << Describe(groundFromCentre)
                          << "\n  plan " << Describe(planFromCentre);
    }
    EXPECT_EQ(bad, 0) << "of " << count;
    EXPECT_GT(inner, count / 4);
}

// A route turning at an IP without a curve, with the auxiliary stations run on past the IP
// on the first leg and back before it on the second (off the centre line, their chainages
// going on and back). The ground is level at 10 on every station on the line and rises to
// 12 at the stakes of the auxiliary ones, the plan a level 1 m under the centre, 30 m wide: the
// cut along the centre line is a prism, 30 m2 times its length, whatever the auxiliary
// sections hold; no leg is negative, and every leg is a stretch of the centre line.

TEST_F(Earthwork, AuxiliaryStationsOfAnAngleIpAreNoLegOfTheirOwn) {
    // A right angle with stakes a whole number of intervals out puts auxiliary stations where
    // stations of the route stand: each section takes its own plan.
    for (const double turn : {0.5, -0.9, 0.5 + 1e-9, M_PI / 2, -M_PI / 2}) {
        SCOPED_TRACE(turn);
        const AngleIpLegs legs = CheckLegs({turn, 40, 40});
        EXPECT_GT(legs.auxiliary, 1);
        EXPECT_EQ(legs.shared, std::fabs(turn) == M_PI / 2) << legs.shared;
        EXPECT_NEAR(legs.legs, 80, 0.01);
        EXPECT_NEAR(g_totalCut, 30 * 80, 0.5);
    }
}

// Turns a hair from 0, from a right angle and from turning back, and any between, either way;
// the IP a whole number of intervals from the start or a hair beside, and the stakes (so the
// last auxiliary station) a whole number of intervals from the IP, at the fifth of an interval
// where one more station starts, or a hair beside either.
TEST_F(Earthwork, RandomTurnsAndStakesKeepTheLegsOnTheCentreLine) {
    const int32_t count = testsupport::RandomCaseCount(60);
    std::mt19937_64 rng(84);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto hair = [&] {
        const double h = u(rng) < 0.2 ? 0.0 : testsupport::LogUniformHair(u(rng));
        return u(rng) < 0.5 ? -h : h;
    };
    int32_t withAuxiliary = 0;
    for (int32_t n = 0; n < count; ++n) {
        AngleIpRoute route{};
        route.interval = std::array<double, 3>{5, 10, 20}[n % 3];
        const int32_t kind = n % 4;
        double turn = kind == 0 ? std::fabs(hair()) : kind == 1 ? M_PI / 2 + hair()
                                                   : kind == 2 ? M_PI - std::fabs(hair()) : 0.05 + 3.0 * u(rng);
        if (u(rng) < 0.5) turn = -turn;
        route.turn = turn;
        const double firstOff = std::array<double, 3>{0.0, hair(), route.interval * u(rng)}[n / 4 % 3];
        route.first = route.interval * std::uniform_int_distribution<int32_t>(2, 8)(rng) + firstOff;
        route.second = 20 + 40 * u(rng);
        // The auxiliary stations run h = width * tan(turn / 2) past the IP.
        const double h = route.interval * (std::uniform_int_distribution<int32_t>(1, 5)(rng) + (u(rng) < 0.5 ? 0.2 : 0)) + hair();
        const double half = std::fabs(turn) / 2;
        route.width = kind == 0 ? 15 : h * std::cos(half) / std::sin(half);
        SCOPED_TRACE(testing::Message() << "case " << n << std::setprecision(17) << ": turn " << turn << ", legs "
                                        << route.first << " and " << route.second << ", width " << route.width
                                        << ", interval " << route.interval);
        const AngleIpLegs legs = CheckLegs(route);
        withAuxiliary += legs.auxiliary > 0 ? 1 : 0;
        if (HasFailure()) break;
    }
    EXPECT_GT(withAuxiliary, count / 2);
}

// A number the list shows, in whole units of its last decimal.
int64_t ShownUnits(const std::string& text, int decimals) {
    std::string digits;
    bool negative = false;
    int after = -1;
    for (const char ch : text) {
        if (ch == '-') negative = true;
        else if (ch == '.') after = 0;
        else if (ch >= '0' && ch <= '9') digits += ch, after += after >= 0 ? 1 : 0;
    }
    EXPECT_EQ(std::max(after, 0), decimals) << text;
    const int64_t v = digits.empty() ? 0 : std::stoll(digits);
    return negative ? -v : v;
}

// num / den rounded to a whole number, halves away from zero, as by hand (den > 0).
int64_t ByHand(__int128 num, __int128 den) {
    const __int128 m = num < 0 ? -num : num;
    const int64_t q = static_cast<int64_t>((2 * m + den) / (2 * den));
    return num < 0 ? -q : q;
}

int64_t Pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// One section of a run of legs: its chainage in millimetres (a section file's three
// decimals) and, per side, the plan's depth under the ground (mm; negative a fill, 0 no
// area) and the width of its floor (mm).
struct HandLeg {
    int64_t mm;
    int64_t depth[2], width[2];
};
struct HandDecimals {
    int distance, area, mean, volume;
};

// Sections with the legs' ground level at `centre` out to 60 m and the plan from the centre at
// its depth, level to its width, then 1:1 back to the ground; worked out with the given
// decimals and diversion rate (thousandths). The list as shown is added up by hand, in
// whole units of each column's last decimal: the single distances from the chainages of
// the file, each region's area from its rectangle and triangle, the means from the areas
// shown, the volumes from the distance and mean shown, the totals, the diverted soil and the
// balance with its side. The first disagreement, or "".
std::string LegsByHandProblem(const std::vector<HandLeg>& legs, HandDecimals d, int64_t rate, double centre = 50) {
    InitRouteSectionDefaults();
    CreateSectionBlocks();
    InitEarthworkDefaults();
    g_stationCount = 0;
    g_distanceDecimals = d.distance, g_areaDecimals = d.area, g_meanAreaDecimals = d.mean, g_volumeDecimals = d.volume;
    g_areaTolerance = 1e-6;
    g_diversionRate = static_cast<double>(rate) / 1000;
    const int32_t sections = static_cast<int32_t>(legs.size());
    std::vector<double> chainages;
    for (const HandLeg& leg : legs) {
        char text[32];
        std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(leg.mm / 1000),
                      static_cast<long long>(leg.mm % 1000));
        chainages.push_back(std::strtod(text, nullptr));
    }
    for (int32_t i = 1; i <= sections; ++i) {
        const HandLeg& leg = legs[static_cast<size_t>(i - 1)];
        if (!EnsureCrossSectionRoom(i, 10, 300) || !EnsurePlanSectionRoom(i, 10, 300)) return "no room";
        CrossSection& c = *GetCrossSection(i);
        c = CrossSection{};
        c.number = i;
        c.distance = chainages[static_cast<size_t>(i - 1)];
        c.singleDistance = i == 1 ? 0 : c.distance - chainages[static_cast<size_t>(i - 2)];
        c.height = centre;
        c.points.assign(2, SectionPoint{});
        c.leftCount = c.rightCount = 1;
        c.points[1].leftOffset = -60, c.points[1].leftHeight = centre;
        c.points[1].rightOffset = 60, c.points[1].rightHeight = centre;
        PlanSection& p = *GetPlanSection(i);
        p = PlanSection{};
        p.kind = 1;
        p.points.assign(4, PlanPoint{});
        for (int side : {0, 1}) {
            if (leg.depth[side] == 0) continue;
            const double h = static_cast<double>(leg.depth[side]) / 1000, w = static_cast<double>(leg.width[side]) / 1000;
            const double s = side == 0 ? -1 : 1;
            const double o[3] = {0, s * w, s * (w + std::fabs(h))}, z[3] = {centre - h, centre - h, centre};
            for (int j = 0; j < 3; ++j) {
                PlanPoint& q = p.points[static_cast<size_t>(j + 1)];
                (side == 0 ? q.leftOffset : q.rightOffset) = o[j];
                (side == 0 ? q.leftHeight : q.rightHeight) = z[j];
            }
            (side == 0 ? p.leftCount : p.rightCount) = 3;
        }
    }
    g_crossSectionCount = g_planSectionCount = sections;
    g_hasSections = 1;
    CalcEarthwork();
    const std::vector<std::vector<std::string>> rows = EarthworkGridRows();
    const int64_t dUnit = Pow10(d.distance), aUnit = Pow10(d.area), mUnit = Pow10(d.mean), vUnit = Pow10(d.volume);
    std::string problem;
    auto check = [&](const char* what, int32_t row, int64_t shown, int64_t want) {
        if (shown != want && problem.empty())
            problem = std::string(what) + " of row " + std::to_string(row) + " shows " + std::to_string(shown) +
                      " units, by hand " + std::to_string(want);
    };
    int64_t lastCut = 0, lastFill = 0, totalCut = 0, totalFill = 0;
    for (int32_t i = 1; i <= sections; ++i) {
        const std::vector<std::string>& r = rows[static_cast<size_t>(i)];
        const HandLeg& leg = legs[static_cast<size_t>(i - 1)];
        const int64_t single = i == 1 ? 0 : ByHand((leg.mm - legs[static_cast<size_t>(i - 2)].mm) * dUnit, 1000);
        check("added distance", i, ShownUnits(r[2], d.distance), ByHand(leg.mm * dUnit, 1000));
        check("single distance", i, ShownUnits(r[3], d.distance), single);
        // Each side one region of w |h| + h^2 / 2 (mm^2).
        int64_t cutArea = 0, fillArea = 0;
        for (int side : {0, 1}) {
            const int64_t h = std::llabs(leg.depth[side]);
            const int64_t region = ByHand((2 * leg.width[side] * h + h * h) * aUnit, 2000000);
            (leg.depth[side] > 0 ? cutArea : fillArea) += region;
        }
        const int64_t ca = ShownUnits(r[4], d.area), ba = ShownUnits(r[7], d.area);
        check("cut area", i, ca, cutArea);
        check("fill area", i, ba, fillArea);
        const int64_t mca = i == 1 ? 0 : ByHand((lastCut + ca) * mUnit, 2 * aUnit);
        const int64_t mba = i == 1 ? 0 : ByHand((lastFill + ba) * mUnit, 2 * aUnit);
        check("mean cut area", i, ShownUnits(r[5], d.mean), mca);
        check("mean fill area", i, ShownUnits(r[8], d.mean), mba);
        const int64_t shownSingle = ShownUnits(r[3], d.distance);
        check("cut volume", i, ShownUnits(r[6], d.volume), ByHand(__int128{shownSingle} * mca * vUnit, dUnit * mUnit));
        check("fill volume", i, ShownUnits(r[9], d.volume), ByHand(__int128{shownSingle} * mba * vUnit, dUnit * mUnit));
        lastCut = ca, lastFill = ba;
        totalCut += ShownUnits(r[6], d.volume), totalFill += ShownUnits(r[9], d.volume);
    }
    const size_t t = static_cast<size_t>(sections);
    check("total cut", 0, ShownUnits(rows[t + 1][6], d.volume), totalCut);
    check("total fill", 0, ShownUnits(rows[t + 1][9], d.volume), totalFill);
    const int64_t diverted = ByHand(__int128{rate} * totalCut, 1000);
    check("diverted soil", 0, ShownUnits(rows[t + 2][6], d.volume), diverted);
    const int64_t balance = diverted - totalFill;
    const bool surplus = rows[t + 3][5] == " 残土";
    if (surplus != (balance >= 0) && problem.empty())
        problem = "a balance of " + std::to_string(balance) + " units shown as" + rows[t + 3][5];
    check("balance", 0, ShownUnits(rows[t + 3][surplus ? 6 : 9], d.volume), std::llabs(balance));
    if (problem.empty()) return "";
    std::string described;
    for (const HandLeg& leg : legs)
        described += " [" + std::to_string(leg.mm) + " mm: " + std::to_string(leg.depth[0]) + "x" +
                     std::to_string(leg.width[0]) + ", " + std::to_string(leg.depth[1]) + "x" +
                     std::to_string(leg.width[1]) + "]";
    return problem + "\n " + described;
}

// Shrunk from the generator below. A leg of 36.55 m whose mean cut is 416.65 m2 holds
// 15228.5575 m3, shown to the litre as 15228.558 (was 15228.557: the binary product lies a
// hair under the half). Sections at 999,600.011 m and 999,600.016 m are 0.01 m apart at two
// decimals (was 0.00: their difference lies a hair under the half). Fill legs of 0.1 and
// 0.2 m3 against a cut of 0.3 m3 leave nothing over (was shown as a shortage of 0.0). A cut
// of 24.445 x 14.9 + 14.9^2 / 2 = 475.2355 m2 under ground at 1,000 m is 475.236 m2 at
// three decimals (was 475.235).
TEST_F(Earthwork, HalvesAndBalancesOfTheListAsByHand) {
    const struct {
        std::vector<HandLeg> legs;
        HandDecimals decimals;
        int64_t rate;
        double centre = 50;
    } cases[] = {
        {{{0, {10000, 0}, {36665, 0}}, {36550, {10000, 0}, {36665, 0}}}, {2, 2, 2, 3}, 1000},
        {{{999600011, {1000, 0}, {1000, 0}}, {999600016, {1000, 0}, {1000, 0}}}, {2, 1, 1, 3}, 1000},
        {{{0, {0, 0}, {0, 0}}, {1000, {0, -200}, {0, 900}}, {2000, {400, -200}, {1300, 900}}}, {0, 1, 1, 1}, 1000},
        {{{0, {14900, 0}, {24445, 0}}, {20000, {14900, 0}, {24445, 0}}}, {2, 3, 3, 3}, 1000, 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(LegsByHandProblem(c.legs, c.decimals, c.rate, c.centre), "");
}

// Legs of random lengths (a millimetre to 50 m) at chainages near 0, 1e3, 1e5 and 1e6;
// sections of no area, cut turning to fill from one section to the next and on the two
// sides of one, areas up to some 1,500 m2; every choice of decimals, diversion rates of
// three decimals; a third of the cases a leg whose volume by hand is a half of its last
// decimal: the list adds up by hand.
TEST_F(Earthwork, RandomLegsAddUpByHandInTheList) {
    std::mt19937_64 rng(8911);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(300);
    const double bases[] = {0, 1e3, 1e5, 1e6 - 500};
    int32_t bad = 0, halves = 0;
    for (int32_t n = 0; n < count; ++n) {
        const auto decimal = [&] { return static_cast<int>(unit(rng) * 4); };
        HandDecimals decimals{};
        decimals.distance = decimal(), decimals.area = decimal(), decimals.mean = decimal(), decimals.volume = decimal();
        const int64_t rate = unit(rng) < 0.4 ? 1000 : 500 + static_cast<int64_t>(unit(rng) * 1000);
        const int sections = 2 + static_cast<int>(unit(rng) * 7);
        int64_t mm = static_cast<int64_t>(bases[n % 4] * 1000) + static_cast<int64_t>(unit(rng) * 100000);
        std::vector<HandLeg> legs;
        for (int k = 0; k < sections; ++k) {
            if (k > 0)
                mm += unit(rng) < 0.3 ? 1 + static_cast<int64_t>(unit(rng) * 20)
                                      : 1 + static_cast<int64_t>(std::pow(unit(rng), 2) * 50000);
            HandLeg leg{mm, {0, 0}, {0, 0}};
            for (int side : {0, 1}) {
                if (unit(rng) < 0.15) continue;
                const double big = unit(rng) < 0.3 ? 20000 : 3000;
                leg.depth[side] = static_cast<int64_t>((unit(rng) - 0.5) * 2 * big);
                leg.width[side] = 1 + static_cast<int64_t>(unit(rng) * (big < 5000 ? 5000 : 30000));
            }
            legs.push_back(leg);
        }
        const double centre = std::array<double, 3>{50, 1000, 3776.5}[n / 3 % 3];
        if (n % 3 == 1) {
            // Two like sections, cut on one side and filled on the other, whose cut by hand is
            // a half of the last decimal shown.
            decimals.area = 1 + static_cast<int>(unit(rng) * 3);
            for (int tries = 0; tries < 20000; ++tries) {
                const int64_t h = 1 + static_cast<int64_t>(unit(rng) * 20000), w = 1 + static_cast<int64_t>(unit(rng) * 38000);
                const int64_t twice = (2 * w * h + h * h) * Pow10(decimals.area);  // 2e6 x the area in units
                if (twice % 1000000 != 0 || twice / 1000000 % 2 != 1) continue;
                legs = {{mm, {h, -h / 2}, {w, w / 3}}, {mm + 20000, {h, -h / 2}, {w, w / 3}}};
                ++halves;
                break;
            }
        }
        if (n % 3 == 0) {
            // A leg on a half: two like sections cut on one side (within the ground line), its
            // length drawn until the volume by hand ends in a half of the last decimal shown.
            decimals.distance = 1 + static_cast<int>(unit(rng) * 3), decimals.volume = 2 + static_cast<int>(unit(rng) * 2);
            decimals.area = decimals.mean = 1 + static_cast<int>(unit(rng) * 3);
            const int64_t h = 1000 + static_cast<int64_t>(unit(rng) * 19000), w = 1000 + static_cast<int64_t>(unit(rng) * 38000);
            const int64_t area = ByHand((2 * w * h + h * h) * Pow10(decimals.area), 2000000);
            const int64_t step = Pow10(3 - decimals.distance);
            for (int tries = 0; tries < 200; ++tries) {
                const int64_t length = step * (1 + static_cast<int64_t>(unit(rng) * 60000 / step));
                // length mm x area / 10^ad m2, in units of the volume's last decimal: 1/2 left over.
                const __int128 num = __int128{length} * area * Pow10(decimals.volume), den = __int128{1000} * Pow10(decimals.area);
                if ((2 * num) % den != 0 || (2 * num / den) % 2 != 1) continue;
                legs = {{mm, {h, 0}, {w, 0}}, {mm + length, {h, 0}, {w, 0}}};
                ++halves;
                break;
            }
        }
        const std::string problem = LegsByHandProblem(legs, decimals, rate, centre);
        if (!problem.empty() && bad++ < 5)
            ADD_FAILURE() << "case " << n << " (decimals " << decimals.distance << decimals.area << decimals.mean
                          << decimals.volume << ", rate " << rate << ", centre " << centre << "): " << problem;
    }
    EXPECT_EQ(bad, 0) << "of " << count;
    EXPECT_GT(halves, count / 4);
}

// A section whose centre lies lower than every other section's points (a stream at the
// centre line) with the plan's ends over its slopes: each end closes straight down to its
// own ground, however far that lies from the heights of the other sections. Ground of
// section 2 from (0, 4) to (+-15, 10.5); plan from (0, 3) level to +-2, then up to (+-8, 12),
// crossing the ground at 3.75: per side a cut of 4.5 and a fill of 9.6333 closed at 8.
TEST_F(Earthwork, PlanEndsCloseOnASectionLowerThanTheOthers) {
    const struct {
        double firstCentre, otherPoints;  // section 1's centre, the points of sections 1 and 3
    } cases[] = {{10, 10}, {10, 10.0005}, {4, 10}, {1e5 + 10, 1e5 + 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstCentre);
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        g_stationCount = 0;
        InitEarthworkDefaults();
        g_areaDecimals = 4;
        const double base = c.firstCentre > 1e4 ? 1e5 : 0;
        Stations({0, 20, 40});
        const double low = base + 4, slope = base + 10.5;
        const std::vector<std::pair<double, std::vector<Pt>>> ground{
            {0, {{-15, c.otherPoints}, {15, c.otherPoints}}},
            {20, {{-15, slope}, {15, slope}}},
            {40, {{-15, c.otherPoints}, {15, c.otherPoints}}}};
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText(ground, 0, 0, "NO.", {c.firstCentre, low, c.firstCentre}))), 0);
        const std::vector<Pt> plan{{-2, base + 3}, {-8, base + 12}, {2, base + 3}, {8, base + 12}};
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText({{20, plan}}, base + 3, 0))), 0);
        const PlanSection& p = *GetPlanSection(2);
        ASSERT_EQ(p.leftCount, 4);
        ASSERT_EQ(p.rightCount, 4);
        const double groundAt8 = low + 6.5 * 8 / 15;
        EXPECT_NEAR(p.points[4].leftOffset, -8, 1e-9);
        EXPECT_NEAR(p.points[4].leftHeight, groundAt8, 1e-6);
        EXPECT_NEAR(p.points[4].rightHeight, groundAt8, 1e-6);
        CalcEarthwork();
        const Between side = AreasBetween({{0, low}, {15, slope}}, {{0, base + 3}, {2, base + 3}, {8, base + 12}}, 8);
        EXPECT_NEAR(side.below, 4.5, 1e-9);
        EXPECT_NEAR(p.cutArea, 2 * side.below, 2e-4);
        EXPECT_NEAR(p.fillArea, 2 * side.above, 2e-4);
    }
}

// A plan section goes to the current section nearest its distance: sections 0.8 mm apart
// (a plus stake by a station), the plan file's distance printed to the millimetre.
TEST_F(Earthwork, PlanSectionGoesToTheNearestSection) {
    const struct {
        double first, second;              // the current sections' distances
        std::vector<double> planned;       // the plan file's sections, in file order
        std::vector<int32_t> want;         // the section each one lands on
    } cases[] = {
        {100, 100.0008, {100.001}, {2}},
        {100, 100.0008, {100.000}, {1}},
        {100, 100.0008, {100.000, 100.001}, {1, 2}},
        {100.0002, 100.001, {100.000}, {1}},
        {100.0002, 100.001, {100.001}, {2}},
        {1e6, 1e6 + 0.0008, {1e6 + 0.001}, {2}},
        {1e6 + 0.0002, 1e6 + 0.001, {1e6}, {1}},
        {999999.9995, 1e6 + 0.0008, {1e6}, {1}},
        // Sections at one distance take the plans in file order.
        {100, 100, {100, 100}, {1, 2}},
        {100, 100, {100}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.first << " " << c.second << " "
                                        << c.planned.front());
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        g_stationCount = 0;
        InitEarthworkDefaults();
        Stations({c.first, c.second});
        const std::vector<Pt> flat{{-15, 10}, {15, 10}};
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText({{c.first, flat}, {c.second, flat}}, 10, 0))), 0);
        // Sections cut from the TIN keep their distances whole; the file kept millimetres.
        GetCrossSection(1)->distance = c.first;
        GetCrossSection(2)->distance = c.second;
        std::vector<std::pair<double, std::vector<Pt>>> plan;
        for (size_t k = 0; k < c.planned.size(); ++k)
            plan.push_back({c.planned[k], {{-(2.0 + static_cast<double>(k)), 8}}});
        std::vector<double> heights(c.planned.size(), 8);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText(plan, 8, 0, "NO.", heights))), 0);
        for (int32_t i = 1; i <= 2; ++i) {
            const auto at = std::find(c.want.begin(), c.want.end(), i);
            const PlanSection& p = *GetPlanSection(i);
            if (at == c.want.end()) {
                EXPECT_EQ(p.leftCount, 0) << i;
            } else {
                ASSERT_GE(p.leftCount, 2) << i;
                EXPECT_DOUBLE_EQ(p.points[2].leftOffset, -(2.0 + static_cast<double>(at - c.want.begin()))) << i;
            }
        }
    }
}

TEST_F(Earthwork, ANewPlanFileLeavesNoStalePlans) {
    Load({0, 20, 40}, 8, 0, {{-2, 8}, {-4, 10}});
    CalcEarthwork();
    EXPECT_DOUBLE_EQ(GetPlanSection(3)->cutArea, 6);
    // The second plan reaches only the first section.
    ASSERT_EQ(ReadPlanOdnFile(Write("plan2.ODN", SectionText({{0, {{-2, 8}, {-4, 10}}}}, 8, 0))), 0);
    CalcEarthwork();
    EXPECT_DOUBLE_EQ(GetPlanSection(1)->cutArea, 6);
    EXPECT_DOUBLE_EQ(GetPlanSection(3)->cutArea, 0);
    EXPECT_DOUBLE_EQ(g_totalCut, 60);
    // A plan section that matches no current section is skipped.
    ASSERT_EQ(ReadPlanOdnFile(Write("plan3.ODN", SectionText({{7, {{-2, 8}}}, {20, {{-2, 8}, {-4, 10}}}}, 8, 0))), 0);
    EXPECT_EQ(GetPlanSection(1)->leftCount, 0);
    EXPECT_EQ(GetPlanSection(2)->leftCount, 3);
    // Failures change nothing.
    EXPECT_EQ(ReadPlanOdnFile(m_dir / "none.ODN"), -1);
    EXPECT_EQ(GetPlanSection(2)->leftCount, 3);
    g_hasSections = 0;
    EXPECT_EQ(ReadPlanOdnFile(m_dir / "plan3.ODN"), -1);
    // Reading a current-ground file again makes the plan unread.
    EXPECT_EQ(ReadOdnFile(m_dir / "ground.ODN"), 0);
    EXPECT_EQ(g_earthworkPlanLoaded, 0);
    EXPECT_FALSE(EarthworkCalcAllowed());
}

TEST_F(Earthwork, DamagedPlanFileIsRefusedWithItsLineAndThePlanKept) {
    Load({0, 20, 40}, 8, 0, {{-2, 8}, {-4, 10}});
    const std::string plan = SectionText({{20, {{-2, 8}, {-4, 10}}}}, 8, 0);  // 9 lines
    const std::string noEnd = plan.substr(0, plan.size() - 3);                  // its end line cut off
    const std::filesystem::path file = m_dir / "bad.ODN";
    auto damaged = [&](int line) { return sectiontest::DamagedMessage(file, line); };
    auto early = [&](int line) { return sectiontest::EndsEarlyMessage(file, line); };
    const sectiontest::RefusedFile cases[] = {
        {"empty", "", sectiontest::EmptyMessage(file)},
        {"no end line", noEnd, early(9)},
        {"cut inside a point line", noEnd.substr(0, noEnd.size() - 8), early(9)},
        // 24 bytes from /dev/urandom, one line with the control byte 0x07.
        {"random bytes",
         std::string("\x3e\xd1\x07\x9a\x52\xee\x41\x8c\x90\x2f\x66\xb3\x11\xc4\x5d\x0e\x73\xa8\xf2\x39\x84\x6b\x1d\xe7", 24),
         damaged(1)},
        {"letters in a point line", plan.substr(0, plan.rfind("E\r\n")) + "    -6.000    1x.000\r\nE\r\n", damaged(9)},
        {"sections that lie where no current section does", SectionText({{7, {{-2, 8}}}, {33, {{-2, 8}}}}, 8, 0),
         "計画横断データの追加距離が現況横断データのどの断面とも一致しません。\n" + file.string()},
        {"header lines only", SectionText({}, 8, 0),
         "計画横断データの追加距離が現況横断データのどの断面とも一致しません。\n" + file.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearRecordedMessages();
        EXPECT_EQ(ReadPlanOdnFile(Write("bad.ODN", c.bytes)), -2);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages().front().text, c.message);
        EXPECT_EQ(g_earthworkPlanPath, (m_dir / "plan.ODN").string());
        EXPECT_EQ(g_planSectionCount, 3);
        for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(GetPlanSection(k)->leftCount, 3);
    }
    // The earthwork command tells once: the reader's message, not its own as well.
    ClearRecordedMessages();
    QueueFileDialogAnswer(file.string());
    EXPECT_FALSE(SelectEarthworkPlanFile());
    EXPECT_EQ(RecordedMessages().size(), 1u);
}

TEST_F(Earthwork, CrossPointCheckMarksAndMovesPoints) {
    Stations({0});
    ASSERT_EQ(ReadOdnFile(Write("g.ODN", SectionText({{0, {{-5, 10}, {-10, 10}, {-15, 12}}}}, 10, 0))), 0);
    // Near ground point 1, on ground segment 2-3, far from everything.
    ASSERT_EQ(ReadPlanOdnFile(Write("p.ODN", SectionText({{0, {{-5.05, 10}, {-12.5, 11.02}, {-20, 30}}}}, 10, 2))), 0);
    AdjustCrossSectionPoints(0.1, 0);
    const PlanSection& p = *GetPlanSection(1);
    ASSERT_GE(p.leftCount, 3);
    EXPECT_EQ(p.points[1].leftMark, 1);
    EXPECT_EQ(p.points[2].leftMark, -1);
    EXPECT_EQ(p.points[3].leftMark, 0);
    EXPECT_DOUBLE_EQ(p.points[2].leftHeight, 11.02);
    AdjustCrossSectionPoints(0.1, 1);
    EXPECT_DOUBLE_EQ(GetCrossSection(1)->points[1].leftOffset, -5.05);
    EXPECT_NEAR(p.points[2].leftHeight, 11, 0.01);
}

// The adjustment moves a ground point onto the plan only where the section editor would
// let it go: a point a hair from the centre stays off the centre line (the section file
// would drop it there), one whose plan point lies past its neighbour stays short of it, and
// one with room goes. A plan point goes onto the ground only short of its plan neighbours.
TEST_F(Earthwork, AdjustedGroundKeepsItsOrderAndStaysOffTheCentre) {
    struct Case {
        const char* what;
        std::vector<Pt> ground, plan;
        int planKind;
        int ground1Side;  // the side and entry 1 checked: 0 left, 1 right
        double kept;      // ground entry 1's offset after the adjustment
    };
    const Case cases[] = {
        {"a ground point 5 cm from the centre, the plan's centre point at its height",
         {{-0.05, 10}, {-5, 10}, {-10, 10}}, {{-5, 10.03}, {-10, 10}}, 0, 0, -0.05},
        {"the plan point past the next ground point", {{1, 10}, {1.05, 10}, {5, 10}}, {{1.08, 10}, {5, 10}}, 2, 1, 1},
        {"a plan point with room", {{1, 10}, {2, 10}, {5, 10}}, {{1.06, 10.02}, {5, 10}}, 2, 1, 1.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        InitEarthworkDefaults();
        g_stationCount = 0;
        Stations({0});
        ASSERT_EQ(ReadOdnFile(Write("g.ODN", SectionText({{0, c.ground}}, 10, 0))), 0);
        ASSERT_EQ(ReadPlanOdnFile(Write("p.ODN", SectionText({{0, c.plan}}, 10, c.planKind))), 0);
        AdjustCrossSectionPoints(0.1, 1);
        const SectionPoint& first = GetCrossSection(1)->points[1];
        EXPECT_DOUBLE_EQ(c.ground1Side == 0 ? first.leftOffset : first.rightOffset, c.kept);
        // Written and read back, the section keeps every ground point.
        ASSERT_EQ(WriteOdnJdnFiles(m_dir / "back.ALG", 1), 0);
        ASSERT_EQ(ReadOdnFile(m_dir / "back.ALG"), 0);
        EXPECT_EQ(GetCrossSection(1)->leftCount + GetCrossSection(1)->rightCount,
                  static_cast<int32_t>(c.ground.size()));
    }

    // Drawn: ground points a millimetre to metres apart, plan points within and beyond the
    // judgement distance of them, plans with and without a centre point, distances from
    // a millimetre to half a metre.
    std::mt19937_64 rng(10801);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(60);
    InitRouteSectionDefaults();
    CreateSectionBlocks();
    InitEarthworkDefaults();
    g_stationCount = 0;
    std::vector<double> distances;
    std::vector<std::pair<double, std::vector<Pt>>> grounds, plans;
    const double steps[] = {0.001, 0.002, 0.01, 0.05, 0.3, 2};
    for (int32_t i = 0; i < count; ++i) {
        distances.push_back(20.0 * i);
        std::vector<Pt> ground, plan;
        for (double sign : {-1.0, 1.0}) {
            double o = 0;
            std::vector<Pt> side;
            for (int k = 0; k < 8; ++k) {
                o += steps[static_cast<size_t>(unit(rng) * 6)];
                side.push_back({sign * std::round(o * 1000) / 1000, 10 + std::round(unit(rng) * 400) / 1000});
            }
            ground.insert(ground.end(), side.begin(), side.end());
            double last = 0;
            for (const Pt& g : side) {
                if (unit(rng) < 0.4) continue;
                const double moved = std::round((std::fabs(g.offset) + (unit(rng) - 0.5) * 0.2) * 1000) / 1000;
                if (moved <= last) continue;
                last = moved;
                plan.push_back({sign * moved, g.height + std::round((unit(rng) - 0.5) * 100) / 1000});
            }
        }
        grounds.push_back({20.0 * i, ground});
        plans.push_back({20.0 * i, plan});
    }
    Stations(distances);
    ASSERT_EQ(ReadOdnFile(Write("g.ODN", SectionText(grounds, 10, 0))), 0);
    ASSERT_EQ(ReadPlanOdnFile(Write("p.ODN", SectionText(plans, 10.02, 0))), 0);
    int32_t moved = 0, bad = 0;
    for (double d : {0.001, 0.01, 0.1, 0.5}) {
        std::vector<CrossSection> before;
        for (int32_t i = 1; i <= count; ++i) before.push_back(*GetCrossSection(i));
        AdjustCrossSectionPoints(d, 1);
        for (int32_t i = 1; i <= count; ++i) {
            const CrossSection& s = *GetCrossSection(i);
            for (int32_t side : {0, 1}) {
                double last = 0;
                for (int32_t j = 1; j <= (side == 0 ? s.leftCount : s.rightCount); ++j) {
                    const double o = side == 0 ? s.points[j].leftOffset : s.points[j].rightOffset;
                    const double was = side == 0 ? before[static_cast<size_t>(i - 1)].points[j].leftOffset
                                                 : before[static_cast<size_t>(i - 1)].points[j].rightOffset;
                    moved += o != was;
                    if ((std::fabs(o) < last || std::fabs(o) < 0.001 || (o < 0) != (side == 0)) && bad++ < 3)
                        ADD_FAILURE() << "distance " << d << " section " << i << " side " << side << " point " << j
                                      << " at " << o << " after " << last;
                    last = std::fabs(o);
                }
                const PlanSection& p = *GetPlanSection(i);
                last = 0;
                for (int32_t j = 1; j <= (side == 0 ? p.leftCount : p.rightCount); ++j) {
                    const double o = side == 0 ? p.points[j].leftOffset : p.points[j].rightOffset;
                    if (std::fabs(o) < last && bad++ < 6)
                        ADD_FAILURE() << "plan: distance " << d << " section " << i << " side " << side << " point "
                                      << j << " at " << o << " after " << last;
                    last = std::fabs(o);
                }
            }
        }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(moved, count);
}

TEST_F(Earthwork, ResultFilesAndTableGolden) {
    Load({0, 20, 40}, 8, 0, {{-2, 8}, {-4, 10}, {2, 8}, {4, 10}});
    CalcEarthwork();
    g_earthworkOutputPath = (m_dir / "result.OPL").string();
    ASSERT_EQ(WriteSd2File(), 0);
    ASSERT_EQ(WriteOplFile(), 0);
    std::string sd2, opl;
    ASSERT_TRUE(ReadFileBytes(m_dir / "result.SD2", sd2));
    ASSERT_TRUE(ReadFileBytes(m_dir / "result.OPL", opl));
    const std::filesystem::path golden = TestData("earthwork");
    std::string want;
    ASSERT_TRUE(ReadFileBytes(golden / "trapezoid.SD2", want));
    EXPECT_EQ(sd2, want);
    ASSERT_TRUE(ReadFileBytes(golden / "trapezoid.OPL", want));
    EXPECT_EQ(opl, want);
    // The table goes to the clipboard as CP932 with CR LF.
    ASSERT_TRUE(CopyEarthworkTable());
    ASSERT_TRUE(ReadFileBytes(golden / "trapezoid_table.txt", want));
    EXPECT_EQ(GetClipboardText(), want);
    EXPECT_EQ(Cp932ToUtf8(want.substr(0, want.find("\r\n"))),
              "Ｎｏ\t        点名\t    追加距離\t  単距離\t     ＣＡ\t   ＭＣＡ\t        ＣＶ\t     ＢＡ\t   ＭＢＡ\t        ＢＶ\t");
    // The ground file read is written again byte for byte.
    ASSERT_EQ(WriteOdnJdnFiles(m_dir / "again.ALG", 1), 0);
    std::string ground, again;
    ASSERT_TRUE(ReadFileBytes(m_dir / "ground.ODN", ground));
    ASSERT_TRUE(ReadFileBytes(m_dir / "again.ODN", again));
    EXPECT_EQ(again, ground);
}

// Areas, volumes, distances and heights a hair below zero (and -0.0), with 0 to 4 decimals
// in the list: the result files, the table, the list and the closing message show zero
// without a sign, as Python reads their fields.
TEST_F(Earthwork, ValuesThatPrintAsZeroAreShownWithoutASign) {
    Load({0, 20, 40}, 8, 0, {{-2, 8}, {-4, 10}, {2, 8}, {4, 10}});
    CalcEarthwork();
    testsupport::NearPrintedZero z(9403);
    const int32_t cases = testsupport::RandomCaseCount(20);
    std::vector<std::string> texts(5);  // each file kind, the cases one after another
    for (int32_t c = 0; c < cases; ++c) {
        const auto zero = [&] { return z.rng() % 8 == 0 ? -0.0 : z.Three(); };
        g_areaDecimals = static_cast<int32_t>(z.rng() % 5), g_meanAreaDecimals = static_cast<int32_t>(z.rng() % 5);
        g_volumeDecimals = static_cast<int32_t>(z.rng() % 5), g_distanceDecimals = static_cast<int32_t>(z.rng() % 5);
        g_totalCut = zero(), g_totalFill = zero(), g_divertedVolume = zero(), g_earthBalance = zero();
        for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
            CrossSection& s = *GetCrossSection(i);
            PlanSection& p = *GetPlanSection(i);
            s.distance = zero(), s.height = zero(), s.height2 = zero();
            s.points[1].leftOffset = zero(), s.points[1].leftHeight = zero();
            p.planHeight = zero();
            p.cutArea = zero(), p.meanCutArea = zero(), p.cutVolume = zero();
            p.fillArea = zero(), p.meanFillArea = zero(), p.fillVolume = zero();
            p.points[1].rightOffset = zero(), p.points[1].rightHeight = zero();
        }
        std::string list;
        for (const auto& row : EarthworkGridRows()) {
            for (const std::string& cell : row) list += cell + "\t";
            list += "\r\n";
        }
        std::string message = EarthworkResultMessage();
        std::replace(message.begin(), message.end(), '[', ' ');
        std::replace(message.begin(), message.end(), ']', ' ');
        const std::string now[] = {FormatSd2Text(), FormatOplText(), FormatEarthworkTable(), list, message};
        for (size_t k = 0; k < texts.size(); ++k) texts[k] += now[k];
    }
    EXPECT_EQ(testsupport::SignedZeroFields(texts, m_dir), std::vector<std::string>{});
}

// A section name longer than the name columns, its twelfth byte the first of a double-byte
// character: the result files and the table hold whole characters, as iconv reads them, and
// the numbers stay in their columns.
TEST_F(Earthwork, LongCp932NamesAreCutBetweenCharacters) {
    Load({0}, 8, 0, {{-2, 8}, {-4, 10}, {2, 8}, {4, 10}});
    const std::string name = Utf8ToCp932("Aあいうえおか");
    CopySectionName(GetCrossSection(1)->name, kSectionNameBytes, name.c_str());
    CalcEarthwork();
    g_earthworkOutputPath = (m_dir / "result.OPL").string();
    ASSERT_EQ(WriteSd2File(), 0);
    ASSERT_EQ(WriteOplFile(), 0);
    ASSERT_TRUE(CopyEarthworkTable());
    Write("table.txt", GetClipboardText());
    std::string sd2, opl, table;
    ASSERT_TRUE(testsupport::IconvCp932ToUtf8(m_dir / "result.SD2", &sd2));
    ASSERT_TRUE(testsupport::IconvCp932ToUtf8(m_dir / "result.OPL", &opl));
    ASSERT_TRUE(testsupport::IconvCp932ToUtf8(m_dir / "table.txt", &table));
    EXPECT_NE(sd2.find("\r\nAあいうえお        0.000       12.000"), std::string::npos) << sd2;
    EXPECT_NE(opl.find("\r\n  0Aあいうえお        0.000      10.000       0.000       8.000  0  0  0\r\n"),
              std::string::npos)
        << opl;
    EXPECT_NE(table.find("\r\n   1\t Aあいうえお\t        0.00\t"), std::string::npos) << table;
}

// Results and section numbers at the widest their columns hold and a hair past it (also
// NaN and infinity): a result file and a section file that are written hold every number in
// its own columns as Python slices them; a file whose columns cannot hold a number is
// refused with a message, the file there before kept, and the check of both files tells it.
TEST_F(Earthwork, ResultFileNumbersWiderThanTheirColumnsAreRefusedAndTheRestSliceBack) {
    Load({0, 20, 40}, 8, 0, {{-2, 8}, {-4, 10}, {2, 8}, {4, 10}});
    CalcEarthwork();
    g_earthworkOutputPath = (m_dir / "result.OPL").string();
    CrossSection& c = *GetCrossSection(1);
    PlanSection& p = *GetPlanSection(1);
    ASSERT_GE(c.leftCount, 1);
    ASSERT_GE(p.leftCount, 1);
    const CrossSection keptSection = c;
    const PlanSection keptPlan = p;
    const double keptTotals[] = {g_totalCut, g_totalFill, g_diversionRate, g_divertedVolume, g_earthBalance};
    // The result file's fields, the distance both files hold, then the section file's.
    enum Field { kTotalCut, kRate, kBalance, kCutVolume, kFillArea, kDistance, kHeight, kPlanHeight, kGroundOffset,
                 kGroundHeight, kPlanOffset, kPlanPointHeight };
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const struct {
        Field field;
        double value;
        bool fits;
    } cases[] = {
        {kTotalCut, 123456789012345.678, true}, {kTotalCut, -999999999999999.9, true},
        {kTotalCut, 1e16, false},               {kTotalCut, -1234567890123456, false},
        {kRate, 999.9994, true},                {kRate, 0.0004, true},
        {kRate, 999.99951, false},              {kRate, 1000, false},
        {kBalance, -99999999999999.999, true},  {kBalance, nan, false},
        {kBalance, inf, false},                 {kDistance, 99999999.999, true},
        {kDistance, -9999999.999, true},        {kDistance, 99999999.9996, false},
        {kDistance, -10000000, false},          {kCutVolume, 99999999999.999, true},
        {kCutVolume, 100000000000, false},      {kFillArea, 999999999.999, true},
        {kFillArea, 999999999.9996, false},     {kHeight, -9999999.999, true},
        {kHeight, -1e7, false},                 {kPlanHeight, 99999999.9994, true},
        {kPlanHeight, nan, false},              {kGroundOffset, -99999.999, true},
        {kGroundOffset, -99999.9996, false},    {kGroundOffset, -123456.789, false},
        {kGroundHeight, 999999.999, true},      {kGroundHeight, 1e6, false},
        {kPlanOffset, -99999.9994, true},       {kPlanOffset, -1e5, false},
        {kPlanPointHeight, 999999.9994, true},  {kPlanPointHeight, -99999.9996, false},
    };
    std::vector<std::array<double, 20>> written;  // the numbers each written pair holds
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "field " << k.field << " " << k.value);
        c = keptSection, p = keptPlan;
        g_totalCut = keptTotals[0], g_totalFill = keptTotals[1], g_diversionRate = keptTotals[2];
        g_divertedVolume = keptTotals[3], g_earthBalance = keptTotals[4];
        switch (k.field) {
            case kTotalCut: g_totalCut = k.value; break;
            case kRate: g_diversionRate = k.value; break;
            case kBalance: g_earthBalance = k.value; break;
            case kDistance: c.distance = k.value; break;
            case kCutVolume: p.cutVolume = k.value; break;
            case kFillArea: p.fillArea = k.value; break;
            case kHeight: c.height = k.value; break;
            case kPlanHeight: p.planHeight = k.value; break;
            case kGroundOffset: c.points[1].leftOffset = k.value; break;
            case kGroundHeight: c.points[1].leftHeight = k.value; break;
            case kPlanOffset: p.points[1].leftOffset = k.value; break;
            case kPlanPointHeight: p.points[1].leftHeight = k.value; break;
        }
        const bool inSd2 = k.field <= kDistance, inOpl = k.field >= kDistance;
        const auto put = [this](const std::string& name, const std::string& text) {
            std::FILE* f = std::fopen((m_dir / name).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        };
        ClearRecordedMessages();
        if (k.fits) {
            // The texts as the writers give them, without the durable replace of the disk.
            EXPECT_TRUE(EarthworkFilesRefusal().empty());
            const std::string n = std::to_string(written.size());
            put("result" + n + ".SD2", FormatSd2Text());
            put("result" + n + ".OPL", FormatOplText());
            written.push_back({g_totalCut, g_totalFill, g_diversionRate, g_divertedVolume, g_earthBalance, c.distance,
                               p.cutArea, p.meanCutArea, p.cutVolume, p.fillArea, p.meanFillArea, p.fillVolume,
                               c.distance, c.height, c.height2, p.planHeight, c.points[1].leftOffset,
                               c.points[1].leftHeight, p.points[1].leftOffset, p.points[1].leftHeight});
            continue;
        }
        put("result.SD2", "old");
        put("result.OPL", "old");
        const int32_t sd2 = WriteSd2File(), opl = WriteOplFile();
        EXPECT_EQ(sd2, inSd2 ? -1 : 0);
        EXPECT_EQ(opl, inOpl ? -1 : 0);
        EXPECT_FALSE(EarthworkFilesRefusal().empty());
        EXPECT_EQ(RecordedMessages().size(), inSd2 && inOpl ? 2u : 1u);
        if (!RecordedMessages().empty()) {
            EXPECT_NE(RecordedMessages()[0].text.find("桁数に収まらない"), std::string::npos);
        }
        for (const char* extension : {".SD2", ".OPL"}) {
            if (std::string(extension) == ".SD2" ? !inSd2 : !inOpl) continue;
            std::string kept;
            EXPECT_TRUE(ReadFileBytes(m_dir / ("result" + std::string(extension)), kept));
            EXPECT_EQ(kept, "old") << extension;
        }
    }
    c = keptSection, p = keptPlan;
    // The totals line, section 1's line of the result file; section 1's line of the section
    // file, its first ground point on the left and its first plan point on the left.
    const std::optional<std::string> out = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "def cut(line, spans): return [repr(float(line[a:b])) for a, b in spans]\n"
        "for n in range(int(sys.argv[2])):\n"
        "  s = open(\"%s/result%d.SD2\" % (sys.argv[1], n), \"rb\").read().decode(\"latin-1\").split(\"\\r\\n\")\n"
        "  o = open(\"%s/result%d.OPL\" % (sys.argv[1], n), \"rb\").read().decode(\"latin-1\").split(\"\\r\\n\")\n"
        "  print(*cut(s[6], ((0, 20), (20, 40), (40, 47), (47, 67), (67, 87))))\n"
        "  print(*cut(s[7], ((12, 24), (24, 37), (37, 50), (50, 65), (65, 78), (78, 91), (91, 106))))\n"
        "  print(*cut(o[5], ((15, 27), (27, 39), (39, 51), (51, 63))))\n"
        "  print(*cut(o[o.index(\"LGEN\") + 1], ((0, 10), (10, 20))))\n"
        "  print(*cut(o[o.index(\"LDOU\") + 1], ((3, 13), (13, 23))))\n"
        "' '" + m_dir.string() + "' " + std::to_string(written.size()));
    ASSERT_TRUE(out.has_value());
    std::istringstream back(*out);
    for (const auto& want : written) {
        for (size_t i = 0; i < want.size(); ++i) {
            std::string field;
            ASSERT_TRUE(back >> field);
            double v = 0;
            ASSERT_TRUE(ParseNumberField(field, &v)) << field;
            EXPECT_NEAR(v, want[i], 0.0005 + 1e-12 * std::fabs(want[i])) << i << " of case " << &want - written.data();
        }
    }
    std::string extra;
    EXPECT_FALSE(back >> extra) << "Python read more than was written: " << extra;
}

TEST_F(Earthwork, BusyClipboardIsToldAndCopiesNothing) {
    Load({0}, 8, 0, {{-2, 8}});
    CalcEarthwork();
    ClipboardHooks busy;
    busy.set = [](const std::string&) { return false; };
    busy.get = [] { return std::string("kept"); };
    SetClipboardHooks(busy);
    ClearRecordedMessages();
    EXPECT_FALSE(CopyEarthworkTable());
    SetClipboardHooks({});
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "クリップボードは他のアプリケーションで使用中です");
    EXPECT_EQ(RecordedMessages()[0].caption, "コピーできません");
}

TEST_F(Earthwork, ResultFileFailuresAreTold) {
    Load({0}, 8, 0, {{-2, 8}});
    CalcEarthwork();
    g_earthworkOutputPath = (m_dir / "missing" / "r.OPL").string();
    ClearRecordedMessages();
    EXPECT_EQ(WriteSd2File(), -1);
    EXPECT_EQ(WriteOplFile(), -1);
    EXPECT_EQ(RecordedMessages().size(), 2u);
}

}  // namespace

// Route edits between sections cut and sections used: an IP moved a hair (1e-15 to 1e-3 m)
// or metres, a radius or clothoid changed by a hair or metres, the interval or the cut
// widths changed, or nothing, near 0 and 1e6 and at chainages near 1e6, then the route
// computed again. The ground sections were taken from a plane at the stations' places;
// the witness is that plane at each station's place now. The long section shows a height
// only where it is the ground at the station (within the millimetre the section file
// writes) and every section whose station stands where it stood; the earthwork refuses
// when a section's station moved or is gone and computes when none did.
TEST_F(Earthwork, RouteEditsLeaveNoGroundOfTheOldPlaceInTheLongSectionOrTheVolumes) {
    const int32_t count = testsupport::RandomCaseCount(40);
    std::mt19937_64 rng(9003);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t refused = 0, computed = 0, shown = 0, leftOut = 0;
    // Written without a sync: the files live only for the round.
    const auto quickWrite = [this](const char* name, const std::string& text) {
        const std::filesystem::path p = m_dir / name;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        EXPECT_TRUE(f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size());
        if (f) std::fclose(f);
        return p;
    };
    for (int32_t round = 0; round < count; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        g_stationCount = g_plusStakeCount = g_crossSectionCount = 0;
        g_makeAuxStations = 0;
        const auto [x0, y0] = DrawComputedRoute(rng);
        if (g_stationCount < 2) {
            ADD_FAILURE() << "the route was not computed: " << (Messages().empty() ? "" : Messages().back());
            continue;
        }
        const double sx = u(rng) - 0.5, sy = u(rng) - 0.5;
        const auto plane = [&](double x, double y) { return 50 + sx * (x - x0) + sy * (y - y0); };
        std::vector<std::pair<double, std::vector<Pt>>> ground, plan;
        std::vector<double> heights;
        const std::vector<StationRecord> before(g_stations + 1, g_stations + g_stationCount + 1);
        for (const StationRecord& st : before) {
            heights.push_back(plane(st.x, st.y));
            ground.push_back({st.addedDistance, {{-15, heights.back()}, {15, heights.back()}}});
            plan.push_back({st.addedDistance, {{-15, 40}, {15, 40}}});
        }
        ASSERT_EQ(ReadOdnFile(quickWrite("ground.ODN", SectionText(ground, 0, 0, "NO.", heights))), 0);
        ASSERT_EQ(ReadPlanOdnFile(quickWrite("plan.ODN", SectionText(plan, 40, 0))), 0);
        ASSERT_EQ(EarthworkDistanceProblem(), "");

        const int edit = DrawRouteEdit(rng);
        CalcRoute();

        // How far each section's station moved: its centre, and its stakes off the line the
        // section was cut along (at their own widths now). No station at the chainage: gone.
        // The file holds the chainage to the millimetre and an edit of a hair shifts it too: a
        // station across the rounding from the written value may still stand in place, so
        // whether any moved also looks at stations a little farther along (movedNear).
        const double far = 1e9;
        std::vector<double> moved(before.size(), far), movedNear(before.size(), far);
        for (size_t k = 0; k < before.size(); ++k) {
            const StationRecord& was = before[k];
            for (int32_t j = 1; j <= g_stationCount; ++j) {
                const StationRecord& now = g_stations[j];
                const double off = std::fabs(now.addedDistance - std::round(was.addedDistance * 1000) / 1000);
                if (off > 0.0005 + 0.0015 + 1e-9) continue;
                double d = std::hypot(now.x - was.x, now.y - was.y);
                for (const auto& [wasX, wasY, nowX, nowY] : {std::array<double, 4>{was.leftX, was.leftY, now.leftX, now.leftY},
                                                            std::array<double, 4>{was.rightX, was.rightY, now.rightX, now.rightY}}) {
                    const double w0 = std::hypot(wasX - was.x, wasY - was.y), w1 = std::hypot(nowX - now.x, nowY - now.y);
                    if (w0 < 0.001 || w1 < 0.001) continue;
                    d = std::max(d, std::hypot(now.x + w1 * (wasX - was.x) / w0 - nowX, now.y + w1 * (wasY - was.y) / w0 - nowY));
                }
                movedNear[k] = std::min(movedNear[k], d);
                if (off <= 0.0005 + 1e-9) moved[k] = std::min(moved[k], d);
            }
        }
        RefreshStationHeights();
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& st = g_stations[j];
            if (st.heightValid != 1) continue;
            ++shown;
            EXPECT_NEAR(st.groundZ, plane(st.x, st.y), 0.0005 + 0.0015 + 1e-9)
                << "station " << j << " at " << st.addedDistance << " shows the ground of another place (edit " << edit << ")";
        }
        bool anyMoved = false, allStayed = true;
        for (size_t k = 0; k < before.size(); ++k) {
            anyMoved = anyMoved || movedNear[k] > 0.0015;
            allStayed = allStayed && moved[k] < 0.0005;
            if (moved[k] >= 0.0005) {
                ++leftOut;
                continue;
            }
            // A station where the section was cut shows it (at the chainage the file holds).
            bool found = false;
            const double written = std::round(before[k].addedDistance * 1000) / 1000;
            for (int32_t j = 1; j <= g_stationCount; ++j)
                found = found || (g_stations[j].heightValid == 1 &&
                                  std::fabs(g_stations[j].addedDistance - written) < 0.0005 + 1e-9);
            EXPECT_TRUE(found) << "section " << k + 1 << " at " << before[k].addedDistance << " left out (edit " << edit << ")";
        }
        const std::string problem = EarthworkDistanceProblem();
        const bool told = problem.find("路線を計算し直す前") != std::string::npos;
        if (anyMoved) {
            EXPECT_TRUE(told) << "edit " << edit << ": " << problem;
        }
        if (allStayed) {
            EXPECT_EQ(problem, "") << "edit " << edit;
        }
        refused += told ? 1 : 0;
        computed += problem.empty() ? 1 : 0;
    }
    // Both answers were drawn, and the long section both showed and left out sections.
    EXPECT_GT(refused, count / 8);
    EXPECT_GT(computed, count / 8);
    EXPECT_GT(shown, 0);
    EXPECT_GT(leftOut, 0);
}

// The smallest case: sections of a straight route, then its end moved 4 mm sideways (2 mm
// at the middle station) and the route computed again; the long section leaves the moved
// stations out and tells so, the earthwork refuses, and so does the volume list of an
// earlier run; a move of 0.1 mm keeps them.
TEST_F(Earthwork, SectionsCutBeforeTheRouteMovedAreLeftOutAndTold) {
    for (const double move : {0.004, 0.0001}) {
        SCOPED_TRACE(move);
        g_stationCount = g_crossSectionCount = 0;
        g_stationInterval = 20;
        // The BP station's cut line turns by 1e-4: its stakes move 0.5 mm.
        g_leftCutWidth = g_rightCutWidth = 5;
        SetIps({{0, 0}, {40, 0}});
        CalcRoute();
        ASSERT_EQ(g_stationCount, 3);
        // Ground rising 1 m a metre to the north (x): each section's height is its x.
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText({{0, {{-15, 0}}}, {20, {{-15, 20}}}, {40, {{-15, 40}}}}, 0, 0,
                                                              "NO.", {0, 20, 40}))),
                  0);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText({{0, {{-15, 5}}}, {20, {{-15, 5}}}, {40, {{-15, 5}}}}, 5, 0))), 0);
        CalcEarthwork();
        ASSERT_TRUE(EarthworkResultsHeld());
        g_ipPoints[2].y += move;
        CalcRoute();
        ClearRecordedMessages();
        LongSectionWindowOpened();
        const bool moved = move > 0.001;
        EXPECT_EQ(g_stations[1].heightValid, 1);
        EXPECT_EQ(g_stations[2].heightValid, moved ? 0 : 1);
        EXPECT_EQ(g_stations[3].heightValid, moved ? 0 : 1);
        EXPECT_EQ(Messages(), moved ? std::vector<std::string>{DisplacedSectionText(2) +
                                                               "\n縦断には、このような横断の現況高を表示しません。横断計算をやり直してください。"}
                                    : std::vector<std::string>{});
        EXPECT_EQ(EarthworkDistanceProblem(),
                  moved ? DisplacedSectionText(2) + "\n土量を計算できません。横断計算をやり直してください。" : "");
        EXPECT_NE(DisplacedSectionText(2).find("横断 2（NO.2）"), std::string::npos);
        // The volume list of the earlier run is not shown either (no list window here).
        ClearRecordedMessages();
        OnVolumeList();
        EXPECT_EQ(Messages(), moved ? std::vector<std::string>{DisplacedSectionText(2) +
                                                               "\n土量計算の結果は表示しません。横断計算と土量計算をやり直してください。"}
                                    : std::vector<std::string>{});
    }
}

// The CROSS list of a longitudinal file read with its route, then the route edited as
// above (an IP moved a hair or metres, a curve changed, the interval, the cut widths or
// nothing) and computed again. The crossings were the ground met on a plane at the
// stations and on the chords between them. Witness: that plane under the route now, at
// each shown crossing's distance (on the chord between the stations around it). The long
// section draws no crossing whose ground lies elsewhere, and all of them when the stations
// did not move.
TEST_F(Earthwork, CrossingsOfALongitudinalFileLeftByTheRouteAreNotDrawn) {
    const int32_t count = testsupport::RandomCaseCount(40);
    std::mt19937_64 rng(9017);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t shown = 0, leftOut = 0;
    // The route's point at distance d: the station the crossing names where it still stands
    // at d (an auxiliary one off the line too), else on the chords of the stations
    // (auxiliary ones aside).
    const auto onRoute = [](double d, int32_t station, long double* x, long double* y) {
        if (station >= 1 && station <= g_stationCount && std::fabs(g_stations[station].addedDistance - d) <= 0.0005 + 1e-9) {
            *x = g_stations[station].x, *y = g_stations[station].y;
            return true;
        }
        int32_t before = 0;
        for (int32_t k = 1; k <= g_stationCount; ++k) {
            const StationRecord& st = g_stations[k];
            if (IsAuxStation(st.kind)) continue;
            if (std::fabs(st.addedDistance - d) <= 0.0005 + 1e-9) {
                *x = st.x, *y = st.y;
                return true;
            }
            if (st.addedDistance > d) {
                if (before == 0) return false;
                const StationRecord& a = g_stations[before];
                const long double chord = std::hypot((long double)st.x - a.x, (long double)st.y - a.y);
                *x = a.x + (d - (long double)a.addedDistance) / chord * ((long double)st.x - a.x);
                *y = a.y + (d - (long double)a.addedDistance) / chord * ((long double)st.y - a.y);
                return true;
            }
            before = k;
        }
        return false;
    };
    for (int32_t round = 0; round < count; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        g_stationCount = g_plusStakeCount = g_crossSectionCount = g_longCrossingCount = 0;
        g_makeAuxStations = u(rng) < 0.3 ? 1 : 0;
        const auto [x0, y0] = DrawComputedRoute(rng);
        if (g_stationCount < 2) {
            ADD_FAILURE() << "the route was not computed: " << (Messages().empty() ? "" : Messages().back());
            continue;
        }
        const double sx = u(rng) - 0.5, sy = u(rng) - 0.5;
        const auto plane = [&](long double x, long double y) { return static_cast<double>(50 + sx * (x - x0) + sy * (y - y0)); };
        // Each station (auxiliary ones too) and a point on each chord to the next on the line.
        std::string list;
        int32_t crossings = 0;
        std::vector<std::pair<double, int32_t>> written;  // each crossing's chainage and station
        const auto add = [&](double d, double z, int32_t station) {
            char line[128];
            std::snprintf(line, sizeof line, "%-12.12s%12.3f%12.3f%12.3f%5d\r\n", "K", d, z, 0.0, station);
            list += line;
            ++crossings;
            written.push_back({std::round(d * 1000) / 1000, station});
        };
        int32_t before = 0;
        for (int32_t k = 1; k <= g_stationCount; ++k) {
            const StationRecord& st = g_stations[k];
            add(st.addedDistance, plane(st.x, st.y), k);
            if (IsAuxStation(st.kind)) continue;
            if (before > 0) {
                const StationRecord& a = g_stations[before];
                const long double f = 0.2 + 0.6 * u(rng);
                const long double px = a.x + f * ((long double)st.x - a.x), py = a.y + f * ((long double)st.y - a.y);
                add(static_cast<double>(a.addedDistance + std::hypot(px - a.x, py - a.y)), plane(px, py), -1);
            }
            before = k;
        }
        std::string text;
        for (int i = 0; i < 5; ++i) text += "********************\r\n";
        text += "    1\r\n    1\r\nE\r\nCROSS\r\n" + std::to_string(crossings) + "\r\n" + list + "E\r\n";
        ASSERT_EQ(ReadJdnFile(Write("route.JDN", text)), 0);
        ASSERT_EQ(g_longCrossingCount, crossings);
        ASSERT_EQ(LongCrossingLine().size(), static_cast<size_t>(crossings));
        const std::vector<StationRecord> was(g_stations + 1, g_stations + g_stationCount + 1);

        const int edit = DrawRouteEdit(rng);
        CalcRoute();
        bool same = g_stationCount == static_cast<int32_t>(was.size());
        for (int32_t k = 1; same && k <= g_stationCount; ++k)
            same = g_stations[k].addedDistance == was[k - 1].addedDistance && g_stations[k].x == was[k - 1].x &&
                   g_stations[k].y == was[k - 1].y;
        const std::vector<SectionWorld> line = LongCrossingLine();
        if (same) {
            EXPECT_EQ(line.size(), static_cast<size_t>(crossings)) << "edit " << edit << " moved no station";
        }
        size_t next = 0;  // the shown crossings keep the order of the list
        for (const SectionWorld& c : line) {
            while (next < written.size() && std::fabs(written[next].first - c.offset) > 1e-6) ++next;
            const int32_t station = next < written.size() ? written[next++].second : -1;
            long double x = 0, y = 0;
            if (!onRoute(c.offset, station, &x, &y)) {
                ADD_FAILURE() << "crossing at " << c.offset << " off the route's chainages (edit " << edit << ")";
                continue;
            }
            // A millimetre off on a slope of at most 0.71, and the files' decimals.
            EXPECT_NEAR(c.height, plane(x, y), 0.0005 + 0.0005 + 0.00075) << "crossing at " << c.offset
                                                                          << " shows the ground of another place (edit " << edit << ")";
        }
        shown += static_cast<int32_t>(line.size());
        leftOut += crossings - static_cast<int32_t>(line.size());
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(leftOut, 0);
}


namespace {

// The area between a ground line from (0, centre) to (15, outer) and a plan line through
// `plan` (offsets rising), over the plan's extent: cut where the ground lies above, fill
// below. Each piece's difference is linear: its parts of either sign in closed form.
std::pair<long double, long double> SideAreasByHand(long double centre, long double outer,
                                                    const std::vector<std::pair<long double, long double>>& plan) {
    long double cut = 0, fill = 0;
    const auto diff = [&](long double o, long double z) { return centre + (outer - centre) * o / 15 - z; };
    for (size_t k = 0; k + 1 < plan.size(); ++k) {
        const long double a = plan[k].first, b = plan[k + 1].first;
        const long double fa = diff(a, plan[k].second), fb = diff(b, plan[k + 1].second);
        if ((fa >= 0) == (fb >= 0)) {
            ((fa >= 0 ? cut : fill)) += std::fabs(fa + fb) / 2 * (b - a);
            continue;
        }
        const long double root = a + (b - a) * fa / (fa - fb);
        ((fa >= 0 ? cut : fill)) += std::fabs(fa) / 2 * (root - a);
        ((fb >= 0 ? cut : fill)) += std::fabs(fb) / 2 * (b - root);
    }
    return {cut, fill};
}

}  // namespace

// Compute, edit the ground (the centre or an outer point, by a hair to metres, either way),
// compute again: the plan's ends, closed straight down or up to the ground when the plan was
// read, close on the ground as it is now, so the second result is a fresh reading's. Raised
// ground above a closing step lost that side's cut (4 m out, ground raised 3 m at 15 m: 8.6
// m2 of cut a side booked as none). Witness: the areas between the lines in closed form.
TEST_F(Earthwork, GroundEditedAfterThePlanWasReadClosesThePlanOnTheGroundAsItIsNow) {
    std::mt19937_64 rng(99421);
    const auto draw = [&](std::initializer_list<double> steps) {
        std::vector<double> v(steps);
        double d = v[rng() % v.size()];
        if (d == 1) d = testsupport::LogUniformHair(std::uniform_real_distribution<double>(0, 1)(rng));
        return rng() % 2 ? d : -d;
    };
    g_areaDecimals = 3;
    g_areaTolerance = 0.001;
    const int32_t count = testsupport::RandomCaseCount(24);
    for (int32_t n = 0; n < count; ++n) {
        const int kind = static_cast<int>(n % 2);
        const double ends[2] = {10 + draw({0, 1, 3}), 10 + draw({0, 1, 3})};
        std::vector<Pt> plan;
        for (int side : {0, 1}) {
            const double s = side == 0 ? -1 : 1;
            if (kind == 1) plan.push_back({s * 1, 8});
            plan.push_back({s * 2, 8});
            plan.push_back({s * 4, ends[side]});
        }
        // The ground as the last case left it; the plan read anew over it.
        if (n == 0) Load({0, 20, 40}, 8, kind, plan);
        std::vector<std::pair<double, std::vector<Pt>>> planned;
        for (double d : {0.0, 20.0, 40.0}) planned.push_back({d, plan});
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText(planned, 8, kind))), 0);
        CalcEarthwork();
        for (int round = 0; round < 2; ++round) {
            double centre[4] = {}, outer[4][2] = {};
            for (int32_t i = 1; i <= 3; ++i) {
                CrossSection& c = *GetCrossSection(i);
                SectionPoint copy = c.points[1];
                copy.rightHeight = 10 + draw({0, 1, 0.5, 3});
                SetSectionPointFromEdit(i, 0, copy);
                copy.leftOffset = -15, copy.leftHeight = 10 + draw({0, 1, 0.5, 3});
                SetSectionPointFromEdit(i, -1, copy);
                copy.rightOffset = 15, copy.rightHeight = 10 + draw({0, 1, 0.5, 3});
                SetSectionPointFromEdit(i, 1, copy);
                centre[i] = c.height, outer[i][0] = c.points[1].leftHeight, outer[i][1] = c.points[1].rightHeight;
            }
            CalcEarthwork();
            SCOPED_TRACE(::testing::Message() << "case " << n << " kind " << kind << " round " << round << " plan ends "
                                              << ends[0] << ", " << ends[1]);
            std::array<double, 4> cut{}, fill{};
            for (int32_t i = 1; i <= 3; ++i) {
                long double wantCut = 0, wantFill = 0;
                for (int side : {0, 1}) {
                    std::vector<std::pair<long double, long double>> line;
                    if (kind == 0) line.push_back({0, 8});
                    for (const Pt& p : plan)
                        if ((p.offset < 0) == (side == 0)) line.push_back({std::fabs(p.offset), p.height});
                    auto [c, f] = SideAreasByHand(centre[i], outer[i][side], line);
                    wantCut += c < g_areaTolerance ? 0 : c;
                    wantFill += f < g_areaTolerance ? 0 : f;
                }
                const PlanSection& p = *GetPlanSection(i);
                SCOPED_TRACE(::testing::Message() << "section " << i << " centre " << centre[i] << " outer "
                                                  << outer[i][0] << ", " << outer[i][1]);
                EXPECT_NEAR(p.cutArea, static_cast<double>(wantCut), 2e-3);
                EXPECT_NEAR(p.fillArea, static_cast<double>(wantFill), 2e-3);
                cut[i] = p.cutVolume, fill[i] = p.fillVolume;
            }
            const double totalCut = g_totalCut, totalFill = g_totalFill;
            ASSERT_EQ(ReadPlanOdnFile(m_dir / "plan.ODN"), 0);
            CalcEarthwork();
            for (int32_t i = 1; i <= 3; ++i) {
                EXPECT_EQ(GetPlanSection(i)->cutVolume, cut[i]) << i;
                EXPECT_EQ(GetPlanSection(i)->fillVolume, fill[i]) << i;
            }
            EXPECT_EQ(g_totalCut, totalCut);
            EXPECT_EQ(g_totalFill, totalFill);
        }
    }
}

// Arbitrary sections follow the route at an added distance of 0, anywhere on the map: they
// show their areas but end no leg, whether BP stands at 0 too (a twin) or far along.
TEST_F(Earthwork, ArbitrarySectionsAfterTheRouteAreNoLeg) {
    struct Case {
        double bp;
        int arbitrary;
    };
    for (const Case& k :
         {Case{0, 1}, Case{0, 2}, Case{999000.25, 1}, Case{999000.25, 3}, Case{1e-3, 1}}) {
        SCOPED_TRACE(testing::Message() << "BP " << k.bp << ", " << k.arbitrary << " arbitrary");
        g_stationCount = 0;
        std::vector<double> distances{k.bp, k.bp + 20, k.bp + 40, k.bp + 52.5};
        Stations(distances);
        for (int a = 0; a < k.arbitrary; ++a) {
            AddStation("", 0, 500 + a, 500, 500 + a, 500, 520 + a, 530);
            g_stations[g_stationCount].kind = kStationArbitrarySection;
            g_stations[g_stationCount].number = 0;
            distances.push_back(0);
        }
        // Plan 1 m under flat ground 30 m wide: 30 m2 on the route, 90 m2 (ground at 12) off it.
        std::vector<std::pair<double, std::vector<Pt>>> ground, planned;
        std::vector<double> heights;
        for (size_t i = 0; i < distances.size(); ++i) {
            const double z = i < 4 ? 10 : 12;
            ground.push_back({distances[i], {{-15, z}, {15, z}}});
            planned.push_back({distances[i], {{-15, 9}, {15, 9}}});
            heights.push_back(z);
        }
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText(ground, 10, 0, "NO.", heights))), 0);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText(planned, 9, 0))), 0);
        EXPECT_EQ(EarthworkDistanceProblem(), "");
        CalcEarthwork();
        double cut = 0;
        for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
            const PlanSection& p = *GetPlanSection(i);
            const bool off = i > 4;
            EXPECT_NEAR(p.cutArea, off ? 90 : 30, 1e-9) << i;
            EXPECT_EQ(EarthworkSingleDistance(i), off ? 0 : i == 1 ? 0 : i == 4 ? 12.5 : 20) << i;
            if (off) {
                EXPECT_EQ(p.meanCutArea, 0) << i;
                EXPECT_EQ(p.cutVolume, 0) << i;
            }
            cut += p.cutVolume;
        }
        EXPECT_NEAR(g_totalCut, 30 * 52.5, 1e-9);
        EXPECT_NEAR(cut, g_totalCut, 1e-9);
        EXPECT_EQ(g_totalFill, 0);
    }
}

// An arbitrary section drawn off the ground, or with ground on one side only, ends no leg:
// the closing message does not warn of legs short beside it.
TEST_F(Earthwork, ArbitrarySectionsWithoutGroundAreNotWarnedOf) {
    Stations({0, 20});
    for (int a = 0; a < 2; ++a) {
        AddStation("", 0, 500 + a, 500, 500 + a, 500, 520 + a, 530);
        g_stations[g_stationCount].kind = kStationArbitrarySection;
        g_stations[g_stationCount].number = 0;
    }
    std::string ground, plan;
    for (int i = 0; i < 5; ++i) ground += "********************\r\n", plan += "********************\r\n";
    const char* points[] = {"   -15.000    10.000\r\n    15.000    10.000\r\n",
                            "   -15.000    10.000\r\n    15.000    10.000\r\n", "", "    15.000    10.000\r\n"};
    const double distances[] = {0, 20, 0, 0};
    char line[128];
    for (int k = 1; k <= 4; ++k) {
        const bool bare = k == 3;
        std::snprintf(line, sizeof line, "%3dNO.%-9d%12.3f%12.3f%12.3f%3d\r\n", k, k, distances[k - 1],
                      bare ? 0.0 : 10.0, 0.0, bare ? 1 : 0);
        ground += std::string(line) + points[k - 1] + "E\r\n";
        std::snprintf(line, sizeof line, "%3dNO.%-9d%12.3f%12.3f%12.3f%3d\r\n", k, k, distances[k - 1], 8.0, 0.0, 0);
        plan += std::string(line) + "    -4.000     8.000\r\n     4.000     8.000\r\nE\r\n";
    }
    ASSERT_EQ(ReadOdnFile(Write("ground.ODN", ground)), 0);
    ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", plan)), 0);
    EXPECT_EQ(EarthworkDistanceProblem(), "");
    CalcEarthwork();
    EXPECT_EQ(EarthworkNoGroundWarning(), "");
    EXPECT_GT(g_totalCut, 0);
}

// Ridges (ground falling from the centre to both stakes) under level plans on the ridge, at its
// feet and a millimetre beside either, or anywhere between; stations the same, a millimetre,
// half a centimetre or metres apart, near 0 or 1e6; up to two arbitrary sections after the
// route. Areas and volumes against the prisms by hand in long double; the arbitrary sections
// end no leg, and the totals are the sums of the rows.
TEST_F(Earthwork, RandomRidgeLegsWithTwinsAndArbitrarySections) {
    const int32_t count = testsupport::RandomCaseCount(40);
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto mm = [](double v) { return std::round(v * 1000) / 1000; };
    for (int32_t n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        g_stationCount = 0;
        InitEarthworkDefaults();
        g_areaTolerance = 0;
        g_areaDecimals = g_meanAreaDecimals = g_volumeDecimals = g_distanceDecimals = 3;
        const double bp = u(rng) < 0.5 ? 0 : 999000 + std::floor(u(rng) * 999) + mm(u(rng));
        const int m = 2 + static_cast<int>(rng() % 6);
        std::vector<double> distances{bp};
        for (int k = 1; k < m; ++k) {
            const double r = u(rng);
            distances.push_back(mm(distances.back() + (r < 0.2    ? 0
                                                       : r < 0.35 ? 0.001
                                                       : r < 0.5  ? 0.005
                                                                  : 5 + 20 * u(rng))));
        }
        const int arbitrary = static_cast<int>(rng() % 3);
        Stations(distances);
        for (int a = 0; a < arbitrary; ++a) {
            AddStation("", 0, 500 + a, 500, 500 + a, 500, 520 + a, 530);
            g_stations[g_stationCount].kind = kStationArbitrarySection;
            g_stations[g_stationCount].number = 0;
            distances.push_back(0);
        }
        std::vector<std::pair<double, std::vector<Pt>>> ground, planned;
        std::vector<double> centres, levels;
        std::vector<long double> cut, fill;
        for (size_t i = 0; i < distances.size(); ++i) {
            const double c = mm(100 + 10 * u(rng)), slope = mm(u(rng) < 0.2 ? 0 : u(rng)),
                         edge = mm(c - 15 * slope);
            const double r = u(rng);
            const double level = r < 0.2   ? c
                                 : r < 0.4 ? edge
                                 : r < 0.5 ? mm(c + 0.001)
                                 : r < 0.6 ? mm(edge - 0.001)
                                           : mm(edge - 2 + (c - edge + 4) * u(rng));
            ground.push_back({distances[i], {{-15, edge}, {15, edge}}});
            planned.push_back({distances[i], {{-15, level}, {15, level}}});
            centres.push_back(c), levels.push_back(level);
            // Each side: ground from C at the centre to E at 15 m, plan level at L.
            const long double C = c, L = level, E = edge;
            long double kc = 0, kf = 0;
            if (L >= C) {
                kf = 15 * (L - C) + (C - E) * 15 / 2;
            } else if (L <= E) {
                kc = 15 * (C - L) - (C - E) * 15 / 2;
            } else {
                const long double x0 = 15 * (C - L) / (C - E);
                kc = (C - L) * x0 / 2, kf = (L - E) * (15 - x0) / 2;
            }
            cut.push_back(2 * kc), fill.push_back(2 * kf);
        }
        ASSERT_EQ(ReadOdnFile(Write("ground.ODN", SectionText(ground, 0, 0, "NO.", centres))), 0);
        ASSERT_EQ(ReadPlanOdnFile(Write("plan.ODN", SectionText(planned, 0, 0, "NO.", levels))), 0);
        // Twins all the way have no distance, and that is told; anything else is computed.
        EXPECT_EQ(EarthworkDistanceProblem().empty(), distances[static_cast<size_t>(m - 1)] != bp);
        CalcEarthwork();
        double sumCut = 0, sumFill = 0;
        long double lastCut = 0, lastFill = 0, lastDistance = 0;
        for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
            SCOPED_TRACE(i);
            const PlanSection& p = *GetPlanSection(i);
            const size_t k = static_cast<size_t>(i - 1);
            // Two regions a side, each rounded to the millimetre squared, then the sum.
            EXPECT_NEAR(p.cutArea, static_cast<double>(cut[k]), 0.0026);
            EXPECT_NEAR(p.fillArea, static_cast<double>(fill[k]), 0.0026);
            if (k >= static_cast<size_t>(m)) {
                EXPECT_EQ(EarthworkSingleDistance(i), 0);
                EXPECT_EQ(p.cutVolume, 0);
                EXPECT_EQ(p.fillVolume, 0);
            } else {
                if (i > 1) {
                    const long double d = static_cast<long double>(distances[k]) - lastDistance;
                    EXPECT_NEAR(EarthworkSingleDistance(i), static_cast<double>(d), 1e-9);
                    // Areas within 0.0026 each, mean and volume each within half a last place.
                    const double slack = 0.0031 * static_cast<double>(d) + 0.0006;
                    EXPECT_NEAR(p.cutVolume, static_cast<double>(d * (lastCut + cut[k]) / 2),
                                slack);
                    EXPECT_NEAR(p.fillVolume, static_cast<double>(d * (lastFill + fill[k]) / 2),
                                slack);
                }
                lastCut = cut[k], lastFill = fill[k], lastDistance = distances[k];
            }
            sumCut += p.cutVolume, sumFill += p.fillVolume;
        }
        EXPECT_NEAR(g_totalCut, sumCut, 1e-6);
        EXPECT_NEAR(g_totalFill, sumFill, 1e-6);
    }
}
