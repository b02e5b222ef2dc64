// The longitudinal section: station heights from the sections, the extents the window
// scales to, the ground line and the typed vertical scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "../support/random_count.h"
#include "route/route_data.h"
#include "section/long_section.h"
#include "section/section_files.h"
#include "section/section_frame.h"
#include "section/section_records.h"
#include "section_test_support.h"

namespace {
class LongSection : public sectiontest::SectionFixture {
protected:
    // Stations at the given added distances, all with ground height -1 and no flag.
    void Stations(std::initializer_list<double> distances) {
        for (double d : distances) {
            AddStation("S", d, 0, d, 0, d - 10, 0, d + 10);
            g_stations[g_stationCount].groundZ = -1.0;
            g_stations[g_stationCount].heightValid = 0;
        }
    }
    // Section n at added distance d with centre height h.
    void Section(int32_t n, double d, double h) {
        EnsureCrossSectionRoom(n, 4, 300);
        CrossSection& s = *GetCrossSection(n);
        s = CrossSection{};
        s.number = n;
        s.distance = d;
        s.height = h;
        s.points.resize(2, SectionPoint{});
        g_crossSectionCount = std::max(g_crossSectionCount, n);
        g_hasSections = 1;
    }
};
}  // namespace

TEST_F(LongSection, TwoStationsGiveTheirRangeAndTheMiddle) {
    Stations({0.0, 100.0});
    Section(1, 0.0, 10.0);
    Section(2, 100.0, 20.0);
    RefreshStationHeights();
    EXPECT_EQ(g_stations[1].heightValid, 1);
    EXPECT_DOUBLE_EQ(g_stations[2].groundZ, 20.0);
    const LongSectionExtents e = ComputeLongSectionExtents();
    EXPECT_DOUBLE_EQ(e.distanceSpan, 100.0);
    EXPECT_DOUBLE_EQ(e.heightSpan, 10.0);
    EXPECT_DOUBLE_EQ(e.centreDistance, 50.0);
    EXPECT_DOUBLE_EQ(e.centreHeight, 15.0);

    // At zoom 1 the middle of the data sits in the middle of the frame; 100 m across 800
    // pixels is the tighter fit (10 m in 400 would allow 40 px/m), with a margin of 0.9.
    SectionFrame f;
    f.right = 800, f.bottom = 400;
    f.offsetOrigin = e.centreDistance;
    f.heightOrigin = e.centreHeight;
    UpdateSectionScale(f, e.distanceSpan, e.heightSpan, kLongSectionFitFactor);
    EXPECT_DOUBLE_EQ(f.pixelsPerMetre, 800.0 / 100.0 * 0.9);
    EXPECT_EQ(SectionWorldToScreen(f, 50.0, 15.0), (SectionPixel{400, 200}));
}

TEST_F(LongSection, StationWithoutSectionIsPassedOverWithoutBreakingTheLine) {
    Stations({0.0, 50.0, 100.0});
    Section(1, 0.0, 10.0);
    Section(2, 100.0, 30.0);  // numbered 2 but lies at station 3's distance
    RefreshStationHeights();
    const std::vector<LongSectionMark> line = LongSectionGroundLine();
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].station, 1);
    EXPECT_EQ(line[1].station, 3);
    EXPECT_DOUBLE_EQ(line[1].at.height, 30.0);
    EXPECT_EQ(g_stations[2].heightValid, 0);
    EXPECT_DOUBLE_EQ(g_stations[2].groundZ, -1.0) << "an unmatched station keeps its height";
    // Station 1's height starts the range; the unflagged -1 does not widen it.
    const LongSectionExtents e = ComputeLongSectionExtents();
    EXPECT_DOUBLE_EQ(e.heightSpan, 20.0);
    EXPECT_DOUBLE_EQ(e.centreHeight, 20.0);
}

// An angle IP's auxiliary stations run on past it and back (route order: the "+k" ones
// past the IP, the IP, the "-k" ones before it). The ground line runs forward in chainage
// through the stations on the alignment only, and their heights alone make the range.
TEST_F(LongSection, AuxiliaryStationsOfAnAngleIpStayOffTheGroundLine) {
    const struct {
        double distance;
        int32_t kind;
        double height;
    } stations[] = {{0, 1, 10},   {12, kStationAuxAfterIp, 40}, {16, kStationAuxAfterIp, 41}, {10, 7, 11},
                    {8, kStationAuxBeforeIp, -30}, {4, kStationAuxBeforeIp, 42}, {20, 1, 12}};
    int32_t n = 0;
    for (const auto& st : stations) {
        Stations({st.distance});
        g_stations[g_stationCount].kind = st.kind;
        Section(++n, st.distance, st.height);
    }
    RefreshStationHeights();
    const std::vector<LongSectionMark> line = LongSectionGroundLine();
    std::vector<double> distances, heights;
    for (const LongSectionMark& m : line) distances.push_back(m.at.offset), heights.push_back(m.at.height);
    EXPECT_EQ(distances, (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(heights, (std::vector<double>{10, 11, 12}));
    const LongSectionExtents e = ComputeLongSectionExtents();
    EXPECT_DOUBLE_EQ(e.heightSpan, 2.0);
    EXPECT_DOUBLE_EQ(e.centreHeight, 11.0);
    EXPECT_DOUBLE_EQ(e.distanceSpan, 20.0);
}

// A crossing list read from another program's file in no order of chainage, with twins at
// one distance (a wall) and values a hair apart: the line runs forward, twins in file order.
TEST_F(LongSection, CrossingLineRunsForwardInChainage) {
    std::mt19937 rng(98011);
    const int32_t count = testsupport::RandomCaseCount(100);
    for (int32_t c = 0; c < count; ++c) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 7);
        ASSERT_EQ(GrowLongCrossingBlock(n), 0);
        g_longCrossingCount = n;
        std::vector<std::pair<double, double>> want;
        const double base = (rng() % 2) ? 1e6 : 0.0;
        for (int32_t i = 1; i <= n; ++i) {
            LongCrossing& x = g_longCrossings[i];
            x = LongCrossing{};
            const double hairs[] = {0, 1e-9, 1e-6, 1e-3, 5};
            x.distance = base + 10.0 * static_cast<double>(rng() % 3) + hairs[rng() % 5];
            x.height = i;  // the file order
            want.push_back({x.distance, x.height});
        }
        std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<double, double>> got;
        for (const SectionWorld& w : LongCrossingLine()) got.push_back({w.offset, w.height});
        ASSERT_EQ(got, want);
    }
}

TEST_F(LongSection, ExtentsAtTheEdges) {
    struct Case {
        const char* what;
        std::initializer_list<double> stations;
        double span, height;
    };
    const Case cases[] = {
        {"one distance, one height: the defaults", {100.0, 100.0}, 50.0, 50.0},
        {"far from 0: the range alone", {900.0, 1000.0}, 100.0, 0.0},
        {"negative start: the range alone", {-300.0, 100.0}, 400.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_stationCount = 0;
        Stations(c.stations);
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            g_stations[i].groundZ = 5.0;
            g_stations[i].heightValid = 1;
        }
        const LongSectionExtents e = ComputeLongSectionExtents();
        EXPECT_DOUBLE_EQ(e.distanceSpan, c.span);
        EXPECT_DOUBLE_EQ(e.heightSpan, c.height);
    }
}

TEST_F(LongSection, HeightsAreNotRefreshedWithOneStation) {
    Stations({0.0});
    g_stations[1].heightValid = 1;
    Section(1, 0.0, 10.0);
    RefreshStationHeights();
    EXPECT_DOUBLE_EQ(g_stations[1].groundZ, -1.0);
}

TEST_F(LongSection, TypedVerticalScaleUpTo20WhileTheWheelReaches100) {
    struct Case {
        double typed;
        bool taken;
    };
    for (const Case c : {Case{0.0, false}, Case{-1.0, false}, Case{0.5, true}, Case{20.0, true}, Case{25.0, false}}) {
        double scale = 1.0;
        EXPECT_EQ(ApplyLongSectionVerticalScale(scale, c.typed), c.taken) << c.typed;
        EXPECT_DOUBLE_EQ(scale, c.taken ? c.typed : 1.0);
    }
    double wheel = 20.0;
    for (int i = 0; i < 100; ++i) wheel = SectionWheelVerticalScale(wheel, true);
    EXPECT_DOUBLE_EQ(wheel, 100.0);
}

// A station takes the section's height when the two lie a hair apart (1e-15 m to just
// under a millimetre), near the start and at chainages near 1e6; a millimetre and more
// apart it keeps its own.
TEST_F(LongSection, StationsAHairBesideTheirSections) {
    for (double base : {0.0, 12.5, 999999.875}) {
        for (double hair : {0.0, 1e-15, 1e-12, 1e-9, 1e-6, 9e-4, -9e-4, 1.1e-3, -1.1e-3, 0.5}) {
            SCOPED_TRACE(testing::Message() << base << " + " << hair);
            g_stationCount = 0;
            g_crossSectionCount = 0;
            Stations({base, base + 20.0});
            Section(1, base + hair, 7.25);
            Section(2, base + 20.0, -9999.5);
            RefreshStationHeights();
            const bool same = std::fabs(hair) < 1e-3;
            EXPECT_EQ(g_stations[1].heightValid, same ? 1 : 0);
            EXPECT_DOUBLE_EQ(g_stations[1].groundZ, same ? 7.25 : -1.0);
            EXPECT_DOUBLE_EQ(g_stations[2].groundZ, -9999.5);
        }
    }
}

// Stations 1.1 mm to 1 cm apart (with sub-millimetre chainages, others 5 to 20 m on, near
// 0 and 1e6), sections made for some of them, their chainages kept to the three decimals
// the section file writes: each section's height goes to the station it was made for, in
// the long section and in the station a read section file places it at. The first or last
// station within the tolerance took it, even where the section's own chainage named
// another.
TEST_F(LongSection, SectionsFindTheirStationsAmongStationsMillimetresApart) {
    std::mt19937 rng(88062);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (int32_t run = testsupport::RandomCaseCount(40); run > 0; --run) {
        g_stationCount = 0;
        g_crossSectionCount = 0;
        const int32_t n = 3 + static_cast<int32_t>(rng() % 12);
        double c = (rng() % 2 ? 1e6 : 0) + uniform(0, 500);
        std::vector<int32_t> madeFor;  // the station of each section
        for (int32_t i = 1; i <= n; ++i) {
            AddStation("S", c, 0, c, 0, c - 10, 0, c + 10);
            g_stations[i].heightValid = 0;
            if (rng() % 5 < 3 || (i == n && madeFor.empty())) madeFor.push_back(i);
            c += rng() % 2 ? std::exp(uniform(std::log(0.0011), std::log(0.01))) : uniform(5, 20);
        }
        for (size_t j = 0; j < madeFor.size(); ++j) {
            const double d = std::round(g_stations[madeFor[j]].addedDistance * 1000) / 1000;
            Section(static_cast<int32_t>(j + 1), d, 100.0 + madeFor[j]);
        }
        RefreshStationHeights();
        for (size_t j = 0; j < madeFor.size(); ++j) {
            const int32_t k = static_cast<int32_t>(j + 1);
            EXPECT_EQ(StationOfSection(k, GetCrossSection(k)->distance), madeFor[j]) << "section " << k;
        }
        for (int32_t i = 1; i <= n; ++i) {
            const bool made = std::find(madeFor.begin(), madeFor.end(), i) != madeFor.end();
            EXPECT_EQ(g_stations[i].heightValid, made ? 1 : 0) << "station " << i;
            if (made) {
                EXPECT_EQ(g_stations[i].groundZ, 100.0 + i) << "station " << i;
            }
        }
    }
}
