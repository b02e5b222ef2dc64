#include "analysis/two_point_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"

namespace {
RandomPoint At(double x, double y, double z, const char* name = "") {
    RandomPoint p{};
    p.x = x;
    p.y = y;
    p.z = z;
    std::strncpy(p.name, name, sizeof p.name);
    return p;
}

// Bearings from north towards east, as degrees-minutes-seconds D.MMSS.
TEST(TwoPointInfo, AzimuthShownAsDegreesMinutesSeconds) {
    const double kPi = 3.14159265358979323846;
    const double a = 45.5 * kPi / 180;
    struct Case { double dx, dy; const char* shown; };
    const Case cases[] = {
        {0, 100, "方位角　（90.0000）"},                                 // due east
        {0, -100, "方位角　（270.0000）"},                               // due west
        {-100, 0, "方位角　（180.0000）"},                               // due south
        {100 * std::cos(a), 100 * std::sin(a), "方位角　（45.3000）"},  // 45°30'
        {0.003, 0.004, "方位角　（0.0000）"},                            // 0.005 m apart
        // Within 0.08 degrees of north or south: the bearing, not north or south itself.
        {100 * std::cos(kPi / 3600), 100 * std::sin(kPi / 3600), "方位角　（0.0300）"},     // 0°03'
        {100 * std::cos(kPi / 3600), -100 * std::sin(kPi / 3600), "方位角　（359.5700）"},  // 359°57'
        {-100 * std::cos(kPi / 5400), 100 * std::sin(kPi / 5400), "方位角　（179.5800）"},  // 179°58'
    };
    const RandomPoint s = At(1000, 2000, 10);
    for (const Case& c : cases)
        EXPECT_EQ(FormatTwoPointInfo(s, At(1000 + c.dx, 2000 + c.dy, 10)).azimuth, c.shown) << c.dx << " " << c.dy;
}

// A 3-4-5 plan triangle with a 12 m rise: slant 13 m, slope 240 %.
TEST(TwoPointInfo, DistancesHeightAndSlope) {
    const TwoPointInfoTexts t = FormatTwoPointInfo(At(100, 200, 50, "P1"), At(103, 204, 62, "P2"));
    EXPECT_EQ(t.startX, "100.0000");
    EXPECT_EQ(t.endY, "204.0000");
    EXPECT_EQ(t.startZ, "  50.000");
    EXPECT_EQ(t.startName, "P1");
    EXPECT_EQ(t.endName, "P2");
    EXPECT_EQ(t.planeDistance, "平面距離（5.000）m");
    EXPECT_EQ(t.slantDistance, "斜距離　（13.000）m");
    EXPECT_EQ(t.heightDifference, "比高差　（12.000）m");
    EXPECT_EQ(t.slope, "勾配　　（240.00）%");
}

// One point straight above the other: no slope is computed from a zero distance.
TEST(TwoPointInfo, SamePlanPositionShowsNoSlope) {
    const TwoPointInfoTexts t = FormatTwoPointInfo(At(100, 200, 50), At(100, 200, 55));
    EXPECT_EQ(t.planeDistance, "平面距離（0.000）m");
    EXPECT_EQ(t.heightDifference, "比高差　（5.000）m");
    EXPECT_EQ(t.slope.find("inf"), std::string::npos);
    EXPECT_EQ(t.slope.find("nan"), std::string::npos);
    EXPECT_EQ(t.azimuth, "方位角　（0.0000）");
}

// A rise over a hair of plan: the slope is printed whole and closed, or "---" when it is
// beyond any number. Witness: the quotient in long double, read back from the text.
TEST(TwoPointInfo, SlopeOverAHairOfPlanIsPrintedWhole) {
    struct Case { double x2, z2; bool shown; };
    const Case cases[] = {
        {1e-100, 1000, true}, {1e-60, 1, true}, {1e-40, -5, true}, {1e-6, 2, true}, {0.005, 1e-3, true},
        {1e-150, 1e300, false}, {1e-300, 1000, false}, {5e-324, 1, false},
    };
    for (const Case& c : cases) {
        const std::string slope = FormatTwoPointInfo(At(0, 0, 0), At(c.x2, 0, c.z2)).slope;
        const std::string head = "勾配　　（", tail = "）%";
        ASSERT_EQ(slope.compare(0, head.size(), head), 0) << slope;
        ASSERT_GE(slope.size(), head.size() + tail.size()) << slope;
        EXPECT_EQ(slope.substr(slope.size() - tail.size()), tail) << c.x2;
        const std::string number = slope.substr(head.size(), slope.size() - head.size() - tail.size());
        if (!c.shown) {
            EXPECT_EQ(number, "---") << c.x2;
            continue;
        }
        const long double want = (long double)c.z2 / c.x2 * 100;
        char* end = nullptr;
        const long double got = std::strtold(number.c_str(), &end);
        EXPECT_EQ(*end, '\0') << number;
        EXPECT_LE(double(std::fabs(got - want)), double(std::fabs(want) * 1e-12L) + 0.005) << c.x2 << " " << number;
    }
}

// Bearings on and a hair beside north, east, south and west, and anywhere, over plan
// distances from a hair above the 0.01 m limit to a kilometre, near 0 and 1e6: the azimuth
// is the direction from S to E. Witness: atan2 of the stored differences in long double.
TEST(TwoPointInfo, AzimuthOnAndBesideTheQuartersNearAMillion) {
    const long double kPiL = 3.141592653589793238462643383279502884L;
    std::mt19937_64 rng(0xa21);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(4000);
    for (int32_t c = 0; c < cases; ++c) {
        const double o = c % 2 ? 1e6 : 0;
        const double distances[] = {0.01 + 1e-9, 0.0101, 0.05, 1, 100, 1000};
        const double quarter = 90.0 * std::uniform_int_distribution<int>(0, 4)(rng);
        const double bearing = c % 5 == 0 ? 360 * unit(rng) : quarter + 1e3 * testsupport::DrawHairOffset(rng);
        const double d = distances[std::uniform_int_distribution<int>(0, 5)(rng)];
        const RandomPoint s = At(o + 1000 * unit(rng), o + 1000 * unit(rng), 0);
        const double rad = bearing * 3.14159265358979323846 / 180;
        const RandomPoint e = At(s.x + d * std::cos(rad), s.y + d * std::sin(rad), 0);
        const long double dx = (long double)e.x - s.x, dy = (long double)e.y - s.y;
        if (std::sqrt(dx * dx + dy * dy) < 0.01L) continue;
        long double want = std::atan2(dy, dx) * 180 / kPiL;
        if (want < 0) want += 360;
        const long double got = TwoPointAzimuth(s, e);
        long double diff = std::fabs(got - want);
        diff = std::min(diff, 360 - diff);
        ASSERT_LT(double(diff), 1e-4) << "case " << c << " bearing " << bearing << " distance " << d << " got " << double(got)
                                      << " want " << double(want);
    }
}
}  // namespace
