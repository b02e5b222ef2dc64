// Stations run forward in chainage with one station to a spot, and every station has its
// stakes at its widths: the single-curve middle point, bends of a hair, eggs near the
// clothoid's origin, and edits of the station list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "route/route_calc.h"
#include "route_test_state.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

struct Row {
    std::string name;
    double at;
};

std::vector<Row> Stations() {
    std::vector<Row> rows;
    for (int32_t k = 1; k <= g_stationCount; ++k) rows.push_back({g_stations[k].name, g_stations[k].addedDistance});
    return rows;
}

std::string Describe(const std::vector<Row>& rows) {
    std::string text;
    for (const Row& r : rows) text += r.name + "@" + std::to_string(r.at) + " ";
    return text;
}

// Chainage never falls and no two stations stand within the tolerance of each other, but
// for the two ends of an arc shorter than it (a circle's EC is always made).
void ExpectForwardOnePerSpot(const std::string& what) {
    for (int32_t k = 2; k <= g_stationCount; ++k) {
        const bool arcEnds = g_stations[k - 1].kind == 5 && g_stations[k].kind == 8;
        EXPECT_GT(g_stations[k].addedDistance - g_stations[k - 1].addedDistance, arcEnds ? 0.0 : g_routeTolerance)
            << what << ": " << g_stations[k - 1].name << " then " << g_stations[k].name << "\n"
            << Describe(Stations());
    }
}

// Each stake at its width from the centre, square to the direction of travel there.
void ExpectStakesAtWidths(const std::string& what, double tolerance) {
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const StationRecord& st = g_stations[k];
        EXPECT_NEAR(std::hypot(st.leftX - st.x, st.leftY - st.y), g_leftCutWidth, tolerance) << what << " " << st.name;
        EXPECT_NEAR(std::hypot(st.rightX - st.x, st.rightY - st.y), g_rightCutWidth, tolerance) << what << " " << st.name;
    }
}

const StationRecord* Find(const std::string& name) {
    for (int32_t k = 1; k <= g_stationCount; ++k)
        if (name == g_stations[k].name) return &g_stations[k];
    return nullptr;
}

class RouteStationOrder : public ::testing::Test {
protected:
    void SetUp() override { ResetRouteTestState(); }
    void TearDown() override {
        ReleaseDataModel();
        ClearRecordedMessages();
    }
};

// BP (0, 0), IP (1000, 0) with a circle R 200 turning 60 degrees, EP 600 m on.
void SixtyDegreeCircle(double bpAdded) {
    const double turn = kPi / 3;
    SetIps({{"BP", 0, 0}, {"IP", 1000, 0, 200}, {"EP", 1000 + 600 * std::cos(turn), 600 * std::sin(turn)}});
    g_stationInterval = 20;
    g_bpAddedDistance = bpAdded;
    g_outputSingleCurveSp = 1;
}
}  // namespace

// The middle point of a simple circle stands in chainage order among the stakes and
// interval stations, and takes the spot of a multiple or stake it falls on.
TEST_F(RouteStationOrder, SingleCurveMiddlePointInChainageOrder) {
    SixtyDegreeCircle(0);
    CalcRoute();
    const double sp = g_ipPoints[2].spDistance;
    ASSERT_NEAR(sp, 989.2497, 1e-4);

    struct Case {
        const char* what;
        double bpAdded;
        std::vector<double> stakes;  // relative to SP
        std::vector<std::string> around;  // names from the station before SP on
        const char* atSp;  // the one station within the tolerance of SP
    };
    const Case cases[] = {
        {"stake after SP", 0, {3.0}, {"NO49", "SP2", "+12.250", "NO50"}, "SP2"},
        {"stake before SP", 0, {-3.0}, {"NO49", "+6.250", "SP2", "NO50"}, "SP2"},
        {"stakes either side and on SP", 0, {-0.5, 0, 0.004, 0.5}, {"NO49", "+8.750", "SP2", "+9.750", "NO50"}, "SP2"},
        {"SP on a multiple", 1000 - sp, {}, {"NO49", "SP2", "NO51"}, "SP2"},
        {"SP a hair after a multiple", 1000 - sp + 0.004, {}, {"NO49", "SP2", "NO51"}, "SP2"},
        {"SP a hair before a multiple", 1000 - sp - 0.004, {-0.002}, {"NO49", "SP2", "NO51"}, "SP2"},
    };
    for (const Case& c : cases) {
        ResetRouteTestState();
        SixtyDegreeCircle(c.bpAdded);
        const double at = sp + c.bpAdded;
        g_plusStakeCount = static_cast<int32_t>(c.stakes.size());
        for (size_t k = 0; k < c.stakes.size(); ++k) g_plusStakes[k + 1] = at + c.stakes[k];
        CalcRoute();
        EXPECT_TRUE(RecordedMessages().empty()) << c.what;
        ExpectForwardOnePerSpot(c.what);
        const StationRecord* spSt = Find("SP2");
        ASSERT_NE(spSt, nullptr) << c.what;
        EXPECT_NEAR(spSt->addedDistance, at, 1e-9) << c.what;
        const StationRecord* first = Find(c.around.front());
        ASSERT_NE(first, nullptr) << c.what;
        std::vector<std::string> around;
        for (int32_t k = static_cast<int32_t>(first - g_stations); k <= g_stationCount && around.size() < c.around.size(); ++k)
            around.push_back(g_stations[k].name);
        EXPECT_EQ(around, c.around) << c.what << "\n" << Describe(Stations());
        // Its number counts the multiples up to its spot: on a multiple it stands for the
        // interval station there.
        EXPECT_EQ(spSt->number, static_cast<int32_t>(std::floor((at + g_routeTolerance) / 20))) << c.what;
    }
}

// A circle on a bend of a hair (a large radius, a short arc) is a curve like any other: its
// IA is the angle between the legs, its stations lie on the arc with their stakes at their
// widths along the radius. Once the bend rounded to none below 1.414e-3 rad and BC and EC
// kept their stakes at (0, 0).
TEST_F(RouteStationOrder, CircleOnASlightBend) {
    struct Case {
        double bend, radius;
    };
    const Case cases[] = {{1.0e-3, 10000}, {1.42e-3, 10000}, {1.4e-3, 10000}, {1e-6, 1e6},   {1e-5, 1e5},
                          {2e-4, 1e6},     {1e-6, 1e-3},     {0.3, 1e-3},     {1e-3, 1e3},   {0.5, 1000}};
    for (const Case& c : cases) {
        for (const double side : {1.0, -1.0}) {
            const std::string what = "bend " + std::to_string(c.bend) + " R " + std::to_string(c.radius) +
                                     (side > 0 ? " left" : " right");
            ResetRouteTestState();
            const double b = side * c.bend;
            const double x0 = 5e5, y0 = -3e5;  // far from the origin: no stake may stay there
            SetIps({{"BP", x0, y0}, {"IP", x0 + 1000, y0, c.radius}, {"EP", x0 + 1000 + 1000 * std::cos(b), y0 + 1000 * std::sin(b)}});
            g_stationInterval = 20;
            g_leftCutWidth = 10;
            g_rightCutWidth = 7;
            CalcRoute();
            EXPECT_TRUE(RecordedMessages().empty()) << what;
            const IpPoint& ip = g_ipPoints[2];
            ASSERT_EQ(ip.curveType, kCurveCircle) << what;
            EXPECT_NEAR(ip.iaRad, c.bend, 1e-12 + 1e-9 * c.bend) << what;
            const double tl = c.radius * std::tan(c.bend / 2);
            // IA carries the rounding of coordinates near 1e6 (some 1e-14 rad), times R.
            EXPECT_NEAR(ip.ke1X, x0 + 1000 - tl, 1e-9 * (1 + tl) + 1e-13 * c.radius) << what;
            EXPECT_NEAR(ip.arcLength, c.radius * c.bend, 1e-9 * (1 + c.radius * c.bend) + 1e-13 * c.radius) << what;
            ASSERT_NE(Find("BC2"), nullptr) << what;
            ASSERT_NE(Find("EC2"), nullptr) << what;
            ExpectForwardOnePerSpot(what);
            ExpectStakesAtWidths(what, 1e-6);
            // On the arc the stakes lie on the radius: the centre, the station and both stakes
            // on one line, the centre R from the station.
            for (int32_t k = 1; k <= g_stationCount; ++k) {
                const StationRecord& st = g_stations[k];
                if (st.addedDistance <= ip.ke1Distance - 1e-9 || st.addedDistance >= ip.ke2Distance + 1e-9) continue;
                EXPECT_NEAR(std::hypot(st.x - ip.centerX, st.y - ip.centerY), c.radius, 1e-6 * (1 + c.radius)) << what << " " << st.name;
                const double cross = (st.leftX - st.x) * (ip.centerY - st.y) - (st.leftY - st.y) * (ip.centerX - st.x);
                EXPECT_NEAR(cross / c.radius, 0, 1e-6) << what << " " << st.name;
            }
        }
    }
}
