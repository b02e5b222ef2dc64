#include "route/route_calc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "route_round_trip_support.h"
#include "route_test_state.h"
#include "../support/hair_offsets.h"
#include "exchange/sima_route.h"
#include "route/alg_file.h"
#include "route/route_files_command.h"
#include "model/record_block.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "pointedit/xy_swap.h"
#include "section/section_defaults.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

class RouteCalc : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRouteTestState();
    }
    void TearDown() override {
        InjectAllocationFailures(-1, 0);
        ReleaseDataModel();
        ClearRecordedMessages();
    }
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : RecordedMessages()) texts.push_back(m.text);
        return texts;
    }
    // Computes the route of `ips`. Not refused: no message and stations. Refused: one message,
    // handed to checkMessage, no stations, and every IP record as it was.
    static void ExpectComputedOrRefused(const std::vector<IpInput>& ips, bool refused, const std::string& what,
                                        const std::function<void(const std::string&)>& checkMessage) {
        ResetRouteTestState();
        SetIps(ips);
        g_stationInterval = 20;
        const std::vector<IpPoint> before(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        CalcRoute();
        if (!refused) {
            EXPECT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
            EXPECT_GT(g_stationCount, 0) << what;
            for (int32_t k = 2; k <= g_stationCount; ++k)
                EXPECT_LE(g_stations[k - 1].addedDistance, g_stations[k].addedDistance) << what << " " << g_stations[k].name;
            return;
        }
        ASSERT_EQ(Messages().size(), 1u) << what << ": " << (Messages().empty() ? "" : Messages()[0]);
        checkMessage(Messages()[0]);
        EXPECT_EQ(g_stationCount, 0) << what;
        ASSERT_EQ(g_ipPointCount, static_cast<int32_t>(before.size()));
        for (size_t j = 0; j < before.size(); ++j)
            EXPECT_EQ(std::memcmp(&before[j], &g_ipPoints[j + 1], sizeof(IpPoint)), 0) << what << " IP record " << j + 1;
    }
    static const StationRecord* Find(const char* name) {
        for (int32_t k = 1; k <= g_stationCount; ++k)
            if (std::strcmp(g_stations[k].name, name) == 0) return &g_stations[k];
        return nullptr;
    }
};

// Clothoid of parameter a from its origin along +X, by Simpson's rule over its arc:
// x = integral of cos(s^2 / 2a^2), y = integral of sin(s^2 / 2a^2).
void IntegrateClothoid(double a, double length, double* x, double* y) {
    const int steps = 4000;
    const double h = length / steps;
    double sx = 0.0, sy = 0.0;
    for (int k = 0; k <= steps; ++k) {
        const double s = k * h;
        const double w = (k == 0 || k == steps) ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
        const double phase = s * s / (2.0 * a * a);
        sx += w * std::cos(phase);
        sy += w * std::sin(phase);
    }
    *x = sx * h / 3.0;
    *y = sy * h / 3.0;
}

double Dist(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

// Twice the signed area of (a, b, p): zero when p lies on the line a-b.
double Cross(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}
}  // namespace

TEST_F(RouteCalc, UnitClothoidMatchesTheIntegral) {
    // Past half a turn only an egg far along its clothoid gets there; at tens of radians the
    // series had lost its digits to terms of e^tau.
    for (double tau : {0.001, 0.05, 0.125, 0.5, 1.0, 1.5, 3.14, 4.0, 4.000001, 8.0, 20.0, 30.0, 40.0}) {
        double x = 0, y = 0;
        EXPECT_EQ(CalcUnitClothoid(tau, 1e-7, &x, &y), 0);
        double wx = 0, wy = 0;
        IntegrateClothoid(1.0, std::sqrt(2.0 * tau), &wx, &wy);
        EXPECT_NEAR(x, wx, 2e-7) << tau;
        EXPECT_NEAR(y, wy, 2e-7) << tau;
    }
}

TEST_F(RouteCalc, ClothoidElementsRefuseAZeroAngle) {
    ClothoidElements el{};
    el.shift = 7.0;
    double normal = 3.0;
    EXPECT_EQ(CalcClothoidElements(0.0, 1.0, 0.0, 100.0, &el, &normal), -1);
    EXPECT_EQ(el.shift, 7.0);
    EXPECT_EQ(normal, 3.0);
}

TEST_F(RouteCalc, LineAgainstSegment) {
    double a = -1, b = -1;
    // The line X = 5 (direction along Y through (5, 0)) crosses the segment (0,2)-(10,2).
    IntersectRouteSegments(0, 1, 5, 0, 0, 2, 10, 2, &a, &b);
    EXPECT_NEAR(a, 5, 1e-12);
    EXPECT_NEAR(b, 2, 1e-12);
    // Touching only at the far end, or entirely on one side: unchanged.
    a = b = -1;
    IntersectRouteSegments(0, 1, 5, 0, 0, 2, 5, 2, &a, &b);
    EXPECT_EQ(a, -1);
    IntersectRouteSegments(0, 1, 5, 0, 6, 2, 10, 2, &a, &b);
    EXPECT_EQ(a, -1);
}

TEST_F(RouteCalc, InputChecksStopWithTheirMessage) {
    struct Case {
        const char* what;
        std::vector<IpInput> ips;
        double interval;
        const char* message;
    };
    const Case cases[] = {
        {"one IP", {{"BP", 0, 0}}, 20, "ＩＰ点が１点以下では計算できませんよ。"},
        {"no interval", {{"BP", 0, 0}, {"EP", 100, 0}}, 0, "縦断測点間隔が入力されていません。"},
        {"short leg",
         {{"BP", 0, 0}, {"IP", 100, 0}, {"EP", 100.0005, 0}},
         20,
         "IP2～EP3間の路線区間長が短すぎます。"},
        // A route of one leg holds its leg to the same shortest length.
        {"one leg of twins", {{"BP", 1e6, 1e6}, {"EP", 1e6, 1e6}}, 20, "BP1～EP2間の路線区間長が短すぎます。"},
        {"one leg of a hair", {{"BP", 1e6, 1e6}, {"EP", 1e6, 1e6 + 1e-9}}, 20,
         "BP1～EP2間の路線区間長が短すぎます。"},
        {"one leg a hair short of 1 mm", {{"BP", 1e6, 1e6}, {"EP", 1e6 + 0.0009999, 1e6}}, 20,
         "BP1～EP2間の路線区間長が短すぎます。"},
        // The curve before the short leg is laid by then: it is put back with the rest.
        {"short leg after a circle and a clothoid curve",
         {{"BP", 1e6, 1e6}, {"IP", 1e6 + 300, 1e6, 100}, {"IP", 1e6 + 300, 1e6 + 300, 80, 40, 40},
          {"IP", 1e6 + 600, 1e6 + 300}, {"IP", 1e6 + 600.0009999, 1e6 + 300}, {"EP", 1e6 + 900, 1e6 + 600}},
         20,
         "IP4～IP5間の路線区間長が短すぎます。"},
    };
    for (const Case& c : cases) {
        ClearRecordedMessages();
        SetIps(c.ips);
        g_stationInterval = c.interval;
        g_bpAddedDistance = 12.5;
        g_stationCount = 5;
        const std::vector<IpPoint> before(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        CalcRoute();
        ASSERT_EQ(Messages().size(), 1u) << c.what;
        EXPECT_EQ(Messages()[0], c.message) << c.what;
        EXPECT_EQ(RecordedMessages()[0].buttons & msg::kIconMask, msg::kIconInformation);
        // Nothing computed: the IP records, and the route files written from them, as they were.
        for (size_t j = 0; j < before.size(); ++j)
            EXPECT_EQ(std::memcmp(&before[j], &g_ipPoints[j + 1], sizeof(IpPoint)), 0) << c.what << " IP record " << j + 1;
    }
    // The shortest leg itself, and a hair over it near 1e6, computes: BP and EP apart.
    for (const std::vector<IpInput>& ips : std::vector<std::vector<IpInput>>{
             {{"BP", 0, 0}, {"EP", 0.001, 0}}, {{"BP", 1e6, 1e6}, {"EP", 1e6, 1e6 + 0.0010001}}}) {
        ResetRouteTestState();
        g_routeTolerance = 1e-4;
        SetIps(ips);
        CalcRoute();
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_EQ(g_stations[1].kind, kStationBp);
        EXPECT_EQ(g_stations[2].kind, kStationEp);
    }
}

// A negative radius or clothoid parameter, far below zero or a hair, on any IP between the
// ends: refused naming the IP and the value, the IPs kept. Before, a radius of -250 left
// the IP an angle point and an A1 of -60 a circle without its clothoid, without a word.
// Minus zero is zero: no curve, computed.
TEST_F(RouteCalc, NegativeCurveDataIsRefusedNamingIt) {
    struct Case {
        IpInput ip;
        const char* told;  // null: computes
    };
    const Case cases[] = {
        {{"IP", 1e6 + 200, 1e6, -250}, "IP2の半径が負の値です（-250）。"},
        {{"IP", 1e6 + 200, 1e6, -1e-15}, "IP2の半径が負の値です（-1e-15）。"},
        {{"IP", 1e6 + 200, 1e6, 60, -40}, "IP2のパラメータ１が負の値です（-40）。"},
        {{"IP", 1e6 + 200, 1e6, 60, 40, -4.9e-324}, "IP2のパラメータ２が負の値です（-5e-324）。"},
        {{"IP", 1e6 + 200, 1e6, 60, 40, 0, -100}, "IP2の第２半径が負の値です（-100）。"},
        {{"IP", 1e6 + 200, 1e6, -0.0, -0.0, -0.0, -0.0}, nullptr},
        {{"IP", 1e6 + 200, 1e6, 60, 40, 40}, nullptr},
    };
    for (const Case& c : cases) {
        for (const bool second : {false, true}) {
            const std::string what = std::string(c.told ? c.told : "computes") + (second ? " after a curve" : "");
            // Turning by 60 degrees at the IP, now and then after a circle at the one before.
            std::vector<IpInput> ips = {{"BP", 1e6, 1e6}, c.ip, {"EP", 1e6 + 300, 1e6 + 173.20508075688772}};
            if (second) ips = {{"BP", 1e6 - 100, 1e6 - 100}, {"IP", 1e6, 1e6, 30}, c.ip, ips[2]};
            ExpectComputedOrRefused(ips, c.told != nullptr, what, [&](const std::string& message) {
                std::string told = c.told ? c.told : "";
                if (second) told.replace(told.find("IP2"), 3, "IP3");
                EXPECT_EQ(message, told);
                EXPECT_EQ(RecordedMessages()[0].buttons & msg::kIconMask, msg::kIconError);
            });
        }
    }
}

TEST_F(RouteCalc, CurveDataThatCannotBeUsedIsClearedWithAMessage) {
    // A radius on a straight, and a clothoid parameter without radius.
    SetIps({{"BP", 0, 0}, {"IP", 50, 0, 100, 30}, {"IP", 100, 0, 0, 40}, {"EP", 200, 50}});
    CalcRoute();
    const std::vector<std::string> want = {
        "直線上のＩＰ点に曲線データが入力されています。\n各データをクリアーして計算します。",
        "半径の入力されていない点にクロソイドパラメータが入力されています。\n"
        "パラメータをクリアーして計算します。"};
    EXPECT_EQ(Messages(), want);
    EXPECT_EQ(g_ipPoints[2].curveType, kCurveNone);
    EXPECT_EQ(g_ipPoints[2].radius, 0);
    EXPECT_EQ(g_ipPoints[3].curveType, kCurveNone);
    EXPECT_EQ(g_ipPoints[3].a1, 0);
    EXPECT_GT(g_stationCount, 0);
}

// Curves whose tangents do not fit their legs would send the route back along a leg:
// refused naming the leg, the IPs kept. Tangents that just fit compute.
TEST_F(RouteCalc, CurvesThatOverlapOrOutrunTheirLegAreRefused) {
    // A 60 degree turn at (100, 0) and one more turning back at its leg's far end.
    const double c60 = std::cos(kPi / 3), s60 = std::sin(kPi / 3);
    auto route = [&](double bpX, double secondLeg, IpInput second, double epLeg) {
        second.x = 100 + secondLeg * c60;
        second.y = secondLeg * s60;
        std::vector<IpInput> ips = {{"BP", bpX, 0}, {"IP", 100, 0, 100}};
        if (second.name != nullptr) ips.push_back(second);
        const IpInput& last = ips.back();
        const double back = second.name != nullptr ? 0 : kPi / 3;  // the direction on to EP
        ips.push_back({"EP", last.x + epLeg * std::cos(back), last.y + epLeg * std::sin(back)});
        return ips;
    };
    struct Case {
        const char* what;
        std::vector<IpInput> ips;
        const char* message;  // nullptr: computed
    };
    const IpInput circle{"IP", 0, 0, 100}, angle{"IP", 0, 0}, none{nullptr, 0, 0};
    const IpInput clothoid{"IP", 0, 0, 100, 60, 60};
    const std::vector<Case> cases = {
        // Each tangent 57.735 m.
        {"two circles on 100 m", route(0, 100, circle, 100), "IP2～IP3間の曲線が重なります。"},
        {"two circles on 116 m", route(0, 116, circle, 100), nullptr},
        {"circle 50 m after BP", route(50, 100, angle, 100), "BP1～IP2間の接線長が路線区間より長くなります。"},
        {"circle 58 m after BP", route(42, 100, angle, 100), nullptr},
        {"circle 40 m before EP", route(0, 0, none, 40), "IP2～EP3間の接線長が路線区間より長くなります。"},
        {"circle 30 m before an angle point", route(0, 30, angle, 100),
         "IP2～IP3間の接線長が路線区間より長くなります。"},
        {"two clothoid curves on 100 m", route(0, 100, clothoid, 100), "IP2～IP3間の曲線が重なります。"},
    };
    for (const Case& c : cases) {
        std::vector<IpInput> ips = c.ips;
        if (std::string(c.what).find("clothoid") != std::string::npos) ips[1] = {"IP", 100, 0, 100, 60, 60};
        ExpectComputedOrRefused(ips, c.message != nullptr, c.what, [&](const std::string& text) {
            EXPECT_EQ(text, c.message) << c.what;
            EXPECT_EQ(RecordedMessages()[0].buttons & msg::kIconMask, msg::kIconError) << c.what;
        });
    }
}

TEST_F(RouteCalc, SimpleCircleElementsFollowTheClosedForms) {
    const double ia = kPi / 3, r = 50;
    SetIps({{"BP", 0, 0}, {"IP", 100, 0, r}, {"EP", 100 + 100 * std::cos(ia), 100 * std::sin(ia)}});
    g_outputSingleCurveSp = 1;
    CalcRoute();
    EXPECT_TRUE(Messages().empty());
    const IpPoint& ip = g_ipPoints[2];
    const double t = r * std::tan(ia / 2);
    EXPECT_EQ(ip.curveType, kCurveCircle);
    EXPECT_EQ(ip.turnSide, 1);
    EXPECT_NEAR(ip.ia, 60.0, 1e-9);
    EXPECT_NEAR(ip.arcTangentLength, t, 1e-9);
    EXPECT_NEAR(ip.arcLength, r * ia, 1e-9);
    EXPECT_NEAR(ip.arcSecant, r / std::cos(ia / 2) - r, 1e-9);
    EXPECT_NEAR(ip.centerX, 100 - t, 1e-9);
    EXPECT_NEAR(ip.centerY, r, 1e-9);
    EXPECT_NEAR(Dist(ip.centerX, ip.centerY, ip.x, ip.y), r + ip.arcSecant, 1e-9);
    EXPECT_NEAR(ip.ke1Distance, 100 - t, 1e-9);
    EXPECT_NEAR(ip.ke2Distance, 100 - t + r * ia, 1e-9);
    EXPECT_NEAR(g_ipPoints[3].addedDistance, 2 * (100 - t) + r * ia, 1e-9);

    // The SP lies the middle ordinate R (1 - cos(IA/2)) off the chord BC-EC.
    const StationRecord* sp = Find("SP2");
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->kind, 40);
    const double mx = (ip.ke1X + ip.ke2X) / 2, my = (ip.ke1Y + ip.ke2Y) / 2;
    EXPECT_NEAR(Dist(mx, my, sp->x, sp->y), r * (1 - std::cos(ia / 2)), 1e-9);

    // Radial cut lines: through the centre, the left stake outside the right turn.
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const StationRecord& st = g_stations[k];
        if (st.kind != 5 && st.kind != 6 && st.kind != 8 && st.kind != 40) continue;
        EXPECT_NEAR(Dist(st.x, st.y, ip.centerX, ip.centerY), r, 1e-9) << st.name;
        EXPECT_NEAR(Dist(st.leftX, st.leftY, ip.centerX, ip.centerY), r + 30, 1e-9) << st.name;
        EXPECT_NEAR(Dist(st.rightX, st.rightY, ip.centerX, ip.centerY), r - 30, 1e-9) << st.name;
        EXPECT_NEAR(Cross(st.leftX, st.leftY, st.rightX, st.rightY, ip.centerX, ip.centerY), 0,
                    1e-7)
            << st.name;
    }
}

TEST_F(RouteCalc, SymmetricClothoidCurve) {
    const double r = 200, a = 100, ia = kPi / 2;
    SetIps({{"BP", 0, 0}, {"IP", 300, 0, r, a, a}, {"EP", 300, 300}});
    g_stationInterval = 10;
    CalcRoute();
    EXPECT_TRUE(Messages().empty());
    const IpPoint& ip = g_ipPoints[2];
    ASSERT_EQ(ip.curveType, kCurveClothoid);
    const double l = a * a / r;
    EXPECT_NEAR(ip.clothoid1.length * r, a * a, 1e-9);
    double x = 0, y = 0;
    IntegrateClothoid(a, l, &x, &y);
    for (const ClothoidElements* c : {&ip.clothoid1, &ip.clothoid2}) {
        EXPECT_NEAR(c->x, x, 1e-6);
        EXPECT_NEAR(c->y, y, 1e-6);
        const double tau = l / (2 * r);
        EXPECT_NEAR(c->tauRad, tau, 1e-12);
        EXPECT_NEAR(c->shift, y + r * std::cos(tau) - r, 1e-6);
        EXPECT_NEAR(c->xm, x - r * std::sin(tau), 1e-6);
        EXPECT_NEAR(c->tangentToIp, c->xm + (r + c->shift) * std::tan(ia / 2), 1e-6);
    }
    const double t = ip.clothoid1.tangentToIp;
    EXPECT_NEAR(ip.ka1X, 300 - t, 1e-6);
    EXPECT_NEAR(ip.ka1Y, 0, 1e-9);
    EXPECT_NEAR(ip.ka2X, 300, 1e-9);
    EXPECT_NEAR(ip.ka2Y, t, 1e-6);
    EXPECT_NEAR(ip.ke1X, 300 - t + x, 1e-6);
    EXPECT_NEAR(ip.ke1Y, y, 1e-6);
    EXPECT_NEAR(Dist(ip.ke1X, ip.ke1Y, ip.centerX, ip.centerY), r, 1e-6);
    EXPECT_NEAR(Dist(ip.ke2X, ip.ke2Y, ip.centerX, ip.centerY), r, 1e-6);
    EXPECT_NEAR(ip.arcAngleRad, ia - l / r, 1e-12);
    EXPECT_NEAR(ip.ka2Distance - ip.ka1Distance, 2 * l + r * (ia - l / r), 1e-9);
    EXPECT_NEAR(ip.ka1Distance, 300 - t, 1e-6);

    // Every station inside the entry clothoid lies on it, its cut line on the normal.
    int checked = 0;
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const StationRecord& st = g_stations[k];
        if (st.kind != 4) continue;
        double sx = 0, sy = 0;
        const double s = st.addedDistance - ip.ka1Distance;
        IntegrateClothoid(a, s, &sx, &sy);
        EXPECT_NEAR(st.x, ip.ka1X + sx, 1e-6) << st.name;
        EXPECT_NEAR(st.y, ip.ka1Y + sy, 1e-6) << st.name;
        const double tangent = s * s / (2 * a * a);
        // Left stake 30 m to the left of the tangent direction (cos, sin)(tangent).
        EXPECT_NEAR(st.leftX, st.x + 30 * std::sin(tangent), 1e-9) << st.name;
        EXPECT_NEAR(st.leftY, st.y - 30 * std::cos(tangent), 1e-9) << st.name;
        EXPECT_NEAR(st.rightX, st.x - 30 * std::sin(tangent), 1e-9) << st.name;
        ++checked;
    }
    EXPECT_EQ(checked, 5);  // 10 m stations inside a 50 m clothoid starting off the grid

    // The exit clothoid mirrors it from KA2 (the leg runs east, the centre lies south);
    // the arc stations lie on the circle.
    int exits = 0, arcs = 0;
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const StationRecord& st = g_stations[k];
        if (st.kind == 6) {
            EXPECT_NEAR(Dist(st.x, st.y, ip.centerX, ip.centerY), r, 1e-6) << st.name;
            ++arcs;
        }
        if (st.kind != 9) continue;
        double sx = 0, sy = 0;
        IntegrateClothoid(a, ip.ka2Distance - st.addedDistance, &sx, &sy);
        EXPECT_NEAR(st.x, ip.ka2X - sy, 1e-6) << st.name;
        EXPECT_NEAR(st.y, ip.ka2Y - sx, 1e-6) << st.name;
        ++exits;
    }
    EXPECT_EQ(exits, 5);
    EXPECT_GT(arcs, 20);

    const StationRecord* ka1 = Find("KA2-1");
    const StationRecord* ke1 = Find("KE2-1");
    const StationRecord* ke2 = Find("KE2-2");
    const StationRecord* ka2 = Find("KA2-2");
    ASSERT_TRUE(ka1 && ke1 && ke2 && ka2);
    EXPECT_EQ(ka1->kind, 3);
    EXPECT_EQ(ke1->kind, 5);
    EXPECT_EQ(ke2->kind, 21);
    EXPECT_EQ(ka2->kind, 10);
    // Stations run in chainage order.
    for (int32_t k = 2; k <= g_stationCount; ++k)
        EXPECT_LE(g_stations[k - 1].addedDistance, g_stations[k].addedDistance + 1e-9) << k;
}

namespace {
// The left stake's offset from the station across the direction (ux, uy) of travel (its
// distance to the left of the station) and along it; the right stake's likewise.
struct StakeFrame {
    double leftAcross, leftAlong, rightAcross, rightAlong;
};
StakeFrame StakesAcross(const StationRecord& st, double ux, double uy) {
    // Left of travel (ux, uy) with X north and Y east is (uy, -ux).
    auto across = [&](double x, double y) { return (x - st.x) * uy - (y - st.y) * ux; };
    auto along = [&](double x, double y) { return (x - st.x) * ux + (y - st.y) * uy; };
    return {across(st.leftX, st.leftY), along(st.leftX, st.leftY), -across(st.rightX, st.rightY),
            along(st.rightX, st.rightY)};
}
}  // namespace

// Circles of a radius from a nanometre to a millimetre, turning 60 degrees, near the origin
// and near 1e6: BC's cut line is square to the leg in and EC's to the leg out, where the
// circle's centre lies. Taken from the centre's coordinates, a radius of a few thousand
// units in their last place held little of its direction: EC's stakes swung by up to a
// tenth of a radian.
TEST_F(RouteCalc, CutLinesOfACircleOfAHairAreSquareToItsLegsAtLargeCoordinates) {
    const double ia = kPi / 3;
    const double u2x = std::cos(ia), u2y = std::sin(ia);
    for (double origin : {0.0, 1e6, 3e6 + 0.123456789})
        for (double r : {1e-9, 3e-9, 1e-8, 1e-7, 1e-6, 1e-3}) {
            char what[64];
            std::snprintf(what, sizeof what, "origin %.9g, R %g", origin, r);
            ResetRouteTestState();
            SetIps({{"BP", origin, origin},
                    {"IP", origin + 100, origin, r},
                    {"EP", origin + 100 + 100 * u2x, origin + 100 * u2y}});
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
            const StationRecord* bc = Find("BC2");
            const StationRecord* ec = Find("EC2");
            ASSERT_TRUE(bc && ec) << what;
            for (const auto& [st, ux, uy] : {std::tuple{bc, 1.0, 0.0}, std::tuple{ec, u2x, u2y}}) {
                const StakeFrame f = StakesAcross(*st, ux, uy);
                EXPECT_NEAR(f.leftAcross, 30, 1e-6) << what << " " << st->name;
                EXPECT_NEAR(f.rightAcross, 30, 1e-6) << what << " " << st->name;
                EXPECT_NEAR(f.leftAlong, 0, 1e-6) << what << " " << st->name;
                EXPECT_NEAR(f.rightAlong, 0, 1e-6) << what << " " << st->name;
            }
        }
}

// A clothoid curve whose exit tangent reaches past EP by less than the tolerance (R 200,
// A 100, a right angle): the curve is taken, KA2 a hair beyond EP, and the station there
// (KA2 and EP at one spot) has its left stake on the left of the leg out. Its cut line
// was squared to the way from KA2 to the next IP, which then runs back: the stakes swapped
// sides. The tangent length is the closed form over a clothoid integrated here.
TEST_F(RouteCalc, AClothoidEndingAHairPastTheNextIpKeepsItsStakesOnTheirSides) {
    const double r = 200, a = 100, ia = kPi / 2, l = a * a / r, tau = l / (2 * r);
    double x = 0, y = 0;
    IntegrateClothoid(a, l, &x, &y);
    const double shift = y + r * std::cos(tau) - r, xm = x - r * std::sin(tau);
    const double tangent = xm + (r + shift) * std::tan(ia / 2);
    for (double origin : {0.0, 1e6})
        for (double past : {-0.0015, -0.001, -1e-6, 0.0, 1e-15, 1e-9, 1e-6, 0.0009, 0.001, 0.0011, 0.005, 0.0099}) {
            char what[64];
            std::snprintf(what, sizeof what, "origin %.9g, past %g", origin, past);
            ResetRouteTestState();
            g_stationInterval = 10;
            SetIps({{"BP", origin, origin},
                    {"IP", origin + 300, origin, r, a, a},
                    {"EP", origin + 300, origin + tangent - past}});
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
            int checked = 0;
            for (int32_t k = 1; k <= g_stationCount; ++k) {
                const StationRecord& st = g_stations[k];
                if (st.kind != kStationKa2 && st.kind != kStationEpOnKa2 && st.kind != kStationEp) continue;
                const StakeFrame f = StakesAcross(st, 0, 1);
                EXPECT_NEAR(f.leftAcross, 30, 1e-6) << what << " " << st.name;
                EXPECT_NEAR(f.rightAcross, 30, 1e-6) << what << " " << st.name;
                EXPECT_NEAR(f.leftAlong, 0, 1e-6) << what << " " << st.name;
                ++checked;
            }
            EXPECT_GE(checked, 1) << what;
        }
}

// A leg into the IP of a centimetre to a metre, its ends a micrometre or less apart across
// it, bending by 2e-5 to either side onto a leg of 100 m: the circle turns to the side the
// legs bend to, its centre inside the bend. The side was judged against a
// leg of next to no height taken as exactly level, its slope dropped: the next IP, a
// centimetre off that level line, put every bend on one side.
TEST_F(RouteCalc, ACurveAfterAShortLegOfAHairsSlopeTurnsToTheSideOfTheBend) {
    const double bend = 2e-5, r = 200;
    for (double dx : {1e-6, 3e-7, -1e-6})
        for (double leg : {0.01, 0.1, 1.0})
            for (double turn : {1.0, -1.0})
                for (bool alongX : {false, true}) {
                    char what[96];
                    std::snprintf(what, sizeof what, "across %g, leg %g, turn %g, along %s", dx, leg, turn,
                                  alongX ? "X" : "Y");
                    // The leg in runs along Y (or X) with dx across it; X north, Y east.
                    auto at = [&](double across, double along) {
                        return alongX ? std::array<double, 2>{along, -across} : std::array<double, 2>{across, along};
                    };
                    const std::array<double, 2> ip = at(dx, leg);
                    const double theta0 = std::atan2(ip[1], ip[0]);
                    const double theta1 = theta0 + turn * bend;  // clockwise from north: + is right
                    const double ux = std::cos(theta1), uy = std::sin(theta1);
                    ResetRouteTestState();
                    SetIps({{"BP", 0, 0}, {"IP", ip[0], ip[1], r}, {"EP", ip[0] + 100 * ux, ip[1] + 100 * uy}});
                    CalcRoute();
                    ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
                    const IpPoint& curve = g_ipPoints[2];
                    EXPECT_EQ(curve.turnSide, turn > 0 ? 1 : 2) << what;
                    // The centre R off BC square to the leg in, on the inside of the bend.
                    const double t = r * std::tan(bend / 2);
                    const double bcX = ip[0] - t * std::cos(theta0), bcY = ip[1] - t * std::sin(theta0);
                    EXPECT_NEAR(curve.centerX, bcX - turn * r * std::sin(theta0), 1e-6) << what;
                    EXPECT_NEAR(curve.centerY, bcY + turn * r * std::cos(theta0), 1e-6) << what;
                }
}

// Clothoids of parameters from ordinary to those of a fast road, near 1e6: the main points
// and every station on the clothoids lie on the curve within a micrometre, against the
// clothoid integrated here and the tangent length of the closed form.
TEST_F(RouteCalc, ClothoidsOfLargeParametersKeepTheirStationsOnTheCurve) {
    const double c0 = 1e6, leg = 6000;
    std::vector<std::pair<double, double>> curves = {{100.0, 150.0}, {800.0, 1200.0}, {2500.0, 3000.0}};
    // Then radii of 50 m to 2.5 km with clothoids turning 0.01 to 0.6 rad each, A typed to
    // the millimetre.
    std::mt19937_64 rng(1919);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int n = 0; n < 12; ++n) {
        const double r = std::round(50 + 2450 * u(rng)), tau = 0.01 + 0.59 * u(rng);
        curves.push_back({std::round(r * std::sqrt(2 * tau) * 1000) / 1000, r});
    }
    for (const auto& [a, r] : curves) {
        ResetRouteTestState();
        // North, then a right turn of 90 degrees to the east.
        SetIps({{"BP", c0 - leg, c0}, {"IP", c0, c0, r, a, a}, {"EP", c0, c0 + leg}});
        CalcRoute();
        ASSERT_TRUE(Messages().empty()) << a;
        const double l = a * a / r, tau = l / (2 * r);
        double ex = 0, ey = 0;
        IntegrateClothoid(a, l, &ex, &ey);
        const double tangent = ex - r * std::sin(tau) + (r + ey + r * std::cos(tau) - r) * std::tan(kPi / 4);
        const double ka1Chainage = leg - tangent;
        int entries = 0, exits = 0;
        for (int32_t k = 1; k <= g_stationCount; ++k) {
            const StationRecord& st = g_stations[k];
            double sx = 0, sy = 0, wx = 0, wy = 0;
            if (st.kind == kStationKa1 || st.kind == kStationOnEntryClothoid || st.kind == kStationKe1) {
                IntegrateClothoid(a, st.addedDistance - ka1Chainage, &sx, &sy);
                wx = c0 - tangent + sx;
                wy = c0 + sy;
                ++entries;
            } else if (st.kind == kStationKe2BeforeClothoid || st.kind == kStationOnExitClothoid ||
                       st.kind == kStationKa2) {
                IntegrateClothoid(a, ka1Chainage + 2 * l + r * (kPi / 2 - 2 * tau) - st.addedDistance, &sx, &sy);
                wx = c0 - sy;
                wy = c0 + tangent - sx;
                ++exits;
            } else {
                continue;
            }
            EXPECT_NEAR(st.x, wx, 1e-6) << "A " << a << " " << st.name;
            EXPECT_NEAR(st.y, wy, 1e-6) << "A " << a << " " << st.name;
        }
        EXPECT_GE(entries, 5) << a;
        EXPECT_GE(exits, 5) << a;
    }
}

TEST_F(RouteCalc, StationNamesNumbersAndCoincidence) {
    struct Case {
        const char* what;
        double length;
        double bpAdded;
        int32_t naming;
        double interval;
        std::vector<double> plusStakes;
        std::vector<std::string> names;
        std::vector<int32_t> numbers;
    };
    const Case cases[] = {
        {"plain", 70, 0, 0, 20, {}, {"BP", "NO1", "NO2", "NO3", "EP"}, {0, 1, 2, 3, 3}},
        {"STA", 30, 0, 1, 20, {}, {"BP", "STA1", "EP"}, {0, 1, 1}},
        {"end on the grid uses no number", 40, 0, 0, 20, {}, {"BP", "NO1", "EP"}, {0, 1, 1}},
        {"just above the start uses its number",
         30,
         19.995,
         0,
         20,
         {},
         {"BP", "NO2", "EP"},
         {0, 2, 2}},
        {"added distance names",
         1,
         1234.2,
         2,
         0.5,
         {},
         {"BP", "12+34", "12+35", "EP"},
         {0, 1, 2, 2}},
        {"plus stakes",
         40,
         0,
         0,
         20,
         {-5, 10, 20.005, 25.5, 39.999},
         {"BP", "+10.000", "NO1", "+5.500", "EP"},
         {0, 0, 1, 1, 1}},
        {"plus stakes out of order or repeated",
         40,
         0,
         0,
         20,
         {25.5, 10, 10},
         {"BP", "+10.000", "NO1", "+5.500", "EP"},
         {0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SetIps({{"BP", 0, 0}, {"EP", c.length, 0}});
        g_bpAddedDistance = c.bpAdded;
        g_stationNaming = c.naming;
        g_stationInterval = c.interval;
        g_plusStakeCount = static_cast<int32_t>(c.plusStakes.size());
        for (size_t k = 0; k < c.plusStakes.size(); ++k) g_plusStakes[k + 1] = c.plusStakes[k];
        CalcRoute();
        std::vector<std::string> names;
        std::vector<int32_t> numbers;
        for (int32_t k = 1; k <= g_stationCount; ++k) {
            names.push_back(g_stations[k].name);
            numbers.push_back(g_stations[k].number);
        }
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(numbers, c.numbers) << c.what;
        EXPECT_TRUE(Messages().empty()) << c.what;
    }
}

// An angle IP and EP exactly on a multiple of the interval and a hair (1e-15 to 1e-3 m) to
// either side of one, BP so too, near 0 and 1e6: a main point carries the number of the
// last multiple before it (one it stands on is not before it), an interval station its
// own, counted from the first multiple past BP; the multiples in exact arithmetic.
TEST_F(RouteCalc, RandomMainPointsOnAndBesideMultiplesCarryTheNumberOfTheLastOneBefore) {
    std::mt19937_64 rng(4127);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(200);
    int32_t bad = 0, onMultiple = 0;
    for (int32_t n = 0; n < count; ++n) {
        ResetRouteTestState();
        const double interval = std::array<double, 4>{20, 10, 5, 25}[rng() % 4];
        const auto near = [&](double at) {
            return rng() % 3 == 0 ? at : at + (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
        };
        const double base = rng() % 2 ? 0 : 1e6;
        const double bp = near(base + interval * static_cast<double>(rng() % 5));
        const double leg1 = near(base + interval * static_cast<double>(5 + rng() % 6)) - bp;
        const double leg2 = near(interval * static_cast<double>(1 + rng() % 6));
        const double x0 = rng() % 2 ? 1e6 : 0;
        SetIps({{"BP", x0, 0}, {"IP", x0 + leg1, 0}, {"EP", x0 + leg1, leg2}});
        g_bpAddedDistance = bp;
        g_stationInterval = interval;
        g_firstStationNumber = 1 + static_cast<int32_t>(rng() % 3);
        CalcRoute();
        if (!Messages().empty() || g_stationCount < 3) {
            if (bad++ < 5) ADD_FAILURE() << "case " << n << ": not computed " << (Messages().empty() ? "" : Messages()[0]);
            continue;
        }
        // The last multiple m x interval below (or, with `on`, at or below) d.
        const auto last = [&](double d, bool on) {
            double m = std::floor(d / interval);
            while (on ? m * interval > d : m * interval >= d) m -= 1;
            while (on ? (m + 1) * interval <= d : (m + 1) * interval < d) m += 1;
            return m;
        };
        const double first = last(bp, true);
        for (int32_t k = 2; k <= g_stationCount; ++k) {
            const StationRecord& st = g_stations[k];
            const bool main = st.kind == kStationAngleIp || st.kind == kStationEp;
            if (!main && st.kind != kStationOnStraight) continue;
            const double d = st.addedDistance;
            if (main && d == last(d, true) * interval) ++onMultiple;
            const double want = g_firstStationNumber - 1 + last(d, !main) - first;
            if (st.number != want && bad++ < 5)
                ADD_FAILURE() << "case " << n << ": " << st.name << " at " << std::setprecision(17) << d
                              << " (interval " << interval << ", BP " << bp << ") number " << st.number
                              << ", want " << want;
        }
    }
    EXPECT_EQ(bad, 0) << "of " << count;
    EXPECT_GT(onMultiple, count / 10);
}

// Plus stakes on a multiple of the interval, a hair (1e-15 to 1e-3 m) beside one, just
// past the tolerance and on the half millimetre where three decimals round to the
// multiple, with BP on a multiple or between two, at 0 or near 1e6, every tolerance the
// dialog takes down to its smallest: a stake left standing is named by its distance past
// the multiple as printf prints it, which stays below the interval ("+0.000" of the next
// multiple, never "+20.000" of the one before nor "+-0.000"), and carries that multiple's
// number. The multiples and distances in long double (the intervals are exact in binary).
TEST_F(RouteCalc, RandomPlusStakesBesideMultiplesAreNamedFromTheMultipleTheyPrintAt) {
    std::mt19937_64 rng(9311);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(60);
    int32_t bad = 0, named = 0, printedAtNext = 0;
    for (int32_t n = 0; n < count; ++n) {
        ResetRouteTestState();
        const double interval = std::array<double, 5>{20, 10, 25, 0.5, 12.5}[rng() % 5];
        g_routeTolerance = std::array<double, 3>{1e-4, 2e-4, 0.01}[rng() % 3];
        g_stationNaming = static_cast<int32_t>(rng() % 3);
        g_firstStationNumber = 1 + static_cast<int32_t>(rng() % 3);
        g_makeAuxStations = static_cast<int32_t>(rng() % 2);
        g_stationInterval = interval;
        const double base = rng() % 2 ? 0 : 1e6;
        const double bp = base + interval * static_cast<double>(rng() % 3) + (rng() % 2 ? 0 : interval * unit(rng));
        const double x0 = rng() % 2 ? 1e6 : 0;
        const double leg1 = interval * (4.0 + unit(rng) * 4.0), leg2 = interval * (1.0 + unit(rng) * 4.0);
        SetIps({{"BP", x0, 0}, {"IP", x0 + leg1, 0}, {"EP", x0 + leg1, leg2}});
        g_bpAddedDistance = bp;
        g_bpBackDistance = rng() % 2 ? 0 : interval * (1.0 + unit(rng) * 3.0);
        g_epForwardDistance = rng() % 2 ? 0 : interval * (1.0 + unit(rng) * 3.0);
        const double hairs[] = {0.0, testsupport::LogUniformHair(unit(rng)),
                                g_routeTolerance + unit(rng) * (5e-4 - g_routeTolerance),
                                5e-4 + (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng))};
        const double from = bp - g_bpBackDistance, to = bp + leg1 + leg2 + g_epForwardDistance;
        const double firstMultiple = std::ceil(from / interval);
        g_plusStakeCount = 0;
        for (int k = 0; k < 14; ++k) {
            const double m = firstMultiple + static_cast<double>(rng() % 14);
            const double p = m * interval + (rng() % 2 ? 1 : -1) * hairs[rng() % 4];
            if (p > from && p < to) g_plusStakes[++g_plusStakeCount] = p;
        }
        CalcRoute();
        if (!Messages().empty()) {
            if (bad++ < 5) ADD_FAILURE() << "case " << n << ": " << Messages()[0];
            continue;
        }
        // The multiple at or below BP counts as none: the first past it is the first number.
        const long double step = interval;
        const long double atBp = std::floor(static_cast<long double>(bp) / step);
        for (int32_t k = 1; k <= g_stationCount; ++k) {
            const StationRecord& st = g_stations[k];
            if (st.kind != kStationPlus) continue;
            const long double p = st.addedDistance;
            long double m = std::floor(p / step);
            // The intervals have fewer than three decimals: below one, the distance prints as
            // it only when it rounds up to it.
            char printed[64], whole[64];
            std::snprintf(printed, sizeof printed, "%.3Lf", p - m * step);
            std::snprintf(whole, sizeof whole, "%.3Lf", step);
            if (std::string(printed) == whole) {
                ++printedAtNext;
                m += 1;
                std::snprintf(printed, sizeof printed, "%.3Lf", std::fabs(p - m * step));
            }
            const std::string name = std::string("+") + printed;
            const long double number = g_firstStationNumber - 1 + m - atBp;
            ++named;
            // Before BP only the interval stations are numbered back from BP, not the stakes.
            if ((st.name != name || (p > bp && st.number != number)) && bad++ < 5)
                ADD_FAILURE() << "case " << n << ": stake at " << std::setprecision(17) << st.addedDistance
                              << " (interval " << interval << ", BP " << bp << ", tolerance " << g_routeTolerance
                              << ") is " << st.name << " number " << st.number << ", want " << name << " number "
                              << static_cast<double>(number);
        }
    }
    EXPECT_EQ(bad, 0) << "of " << count;
    EXPECT_GT(named, count);
    EXPECT_GT(printedAtNext, 0);
}

// One station to a spot: an interval multiple or a plus stake a hair from a main point
// (within the tolerance) gives way to it, and the multiple's number is used all the same.
TEST_F(RouteCalc, MainPointsTakeTheSpotOfAMultipleOrStakeAHairAway) {
    struct Case {
        const char* what;
        double length, bpAdded, interval, back, forward;
        std::vector<double> plusStakes;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"multiple a hair before EP", 40.005, 0, 20, 0, 0, {}, {"BP", "NO1", "EP"}},
        {"multiple a hair before the extension's end", 30, 0, 20, 0, 10.005, {}, {"BP", "NO1", "EP", "PLS"}},
        {"stake a hair after BP", 30, 0, 20, 0, 0, {0.005}, {"BP", "NO1", "EP"}},
        {"stake beside a multiple that EP takes, further from EP", 40.005, 0, 20, 0, 0, {39.993},
         {"BP", "NO1", "+19.993", "EP"}},
        {"multiple a hair before BP on the extension",
         15, 40.005, 10, 25, 0, {}, {"IP-1", "NO-3", "NO-2", "BP", "NO1", "EP"}},
        {"stake between the last multiple and BP",
         30, 100, 20, 25, 0, {95}, {"IP-1", "NO-1", "+15.000", "BP", "NO1", "EP"}},
    };
    for (const Case& c : cases) {
        ResetRouteTestState();
        SetIps({{"BP", 0, 0}, {"EP", c.length, 0}});
        g_bpAddedDistance = c.bpAdded;
        g_stationInterval = c.interval;
        g_bpBackDistance = c.back;
        g_epForwardDistance = c.forward;
        g_plusStakeCount = static_cast<int32_t>(c.plusStakes.size());
        for (size_t k = 0; k < c.plusStakes.size(); ++k) g_plusStakes[k + 1] = c.plusStakes[k];
        CalcRoute();
        std::vector<std::string> names;
        for (int32_t k = 1; k <= g_stationCount; ++k) names.push_back(g_stations[k].name);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_TRUE(Messages().empty()) << c.what;
    }
}

TEST_F(RouteCalc, StraightCutLinesArePerpendicular) {
    // A route running north-east: left of travel is north-west.
    SetIps({{"BP", 0, 0}, {"EP", 60, 60}});
    g_leftCutWidth = 10;
    g_rightCutWidth = 25;
    CalcRoute();
    ASSERT_EQ(g_stationCount, 6);  // BP, NO1 to NO4, EP
    const double h = std::sqrt(0.5);
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const StationRecord& st = g_stations[k];
        EXPECT_NEAR(st.x, st.addedDistance * h, 1e-9);
        EXPECT_NEAR(st.leftX, st.x + 10 * h, 1e-9) << st.name;
        EXPECT_NEAR(st.leftY, st.y - 10 * h, 1e-9) << st.name;
        EXPECT_NEAR(st.rightX, st.x - 25 * h, 1e-9) << st.name;
        EXPECT_NEAR(st.rightY, st.y + 25 * h, 1e-9) << st.name;
    }
    EXPECT_EQ(g_stations[1].kind, 1);
    EXPECT_EQ(g_stations[6].kind, 11);
}

TEST_F(RouteCalc, ExtensionsBeforeBpAndAfterEp) {
    struct Case {
        int32_t first;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {1, {"IP-1", "NO-2", "NO-1", "BP", "NO1", "EP", "NO2", "PLS"}},
        {5, {"IP-1", "NO3", "NO4", "BP", "NO5", "EP", "NO6", "PLS"}},
    };
    for (const Case& c : cases) {
        SetIps({{"BP", 0, 0}, {"EP", 30, 0}});
        g_bpBackDistance = 45;
        g_epForwardDistance = 15;
        g_firstStationNumber = c.first;
        CalcRoute();
        std::vector<std::string> names;
        for (int32_t k = 1; k <= g_stationCount; ++k) names.push_back(g_stations[k].name);
        EXPECT_EQ(names, c.names) << c.first;
        ASSERT_EQ(g_stationCount, 8);
        EXPECT_EQ(g_stations[1].kind, 0);
        EXPECT_NEAR(g_stations[1].x, -45, 1e-9);
        EXPECT_EQ(g_stations[2].kind, 22);
        EXPECT_NEAR(g_stations[2].addedDistance, -40, 1e-9);
        EXPECT_EQ(g_stations[8].kind, 12);
        EXPECT_NEAR(g_stations[8].x, 45, 1e-9);
    }
}

// A chainage so far out that the interval is below its resolution: the computation ends,
// with the main stations in their order.
TEST_F(RouteCalc, ChainagesBeyondTheIntervalsResolutionEnd) {
    for (double back : {0.0, 0.35}) {
        ResetRouteTestState();
        SetIps({{"BP", 0, 0}, {"EP", 1, 0}});
        g_bpAddedDistance = 1e15;
        g_stationInterval = 0.1;
        g_bpBackDistance = back;
        g_epForwardDistance = 0.5;
        CalcRoute();
        ASSERT_GE(g_stationCount, 3) << back;
        for (int32_t k = 2; k <= g_stationCount; ++k)
            EXPECT_LE(g_stations[k - 1].addedDistance, g_stations[k].addedDistance) << back << " " << k;
        EXPECT_STREQ(g_stations[g_stationCount].name, "PLS") << back;
    }
}

// Before chainage 0 the names keep their form: the sign leads a chainage name, and a plus
// stake is named by its distance past the multiple before it, as after 0.
TEST_F(RouteCalc, NamesBeforeChainageZero) {
    SetIps({{"BP", 0, 0}, {"EP", 30, 0}});
    g_bpBackDistance = 45;
    g_epForwardDistance = 15;
    g_stationNaming = 2;
    const std::vector<double> stakes = {-44.5, -25, -5, -0.5, 5};
    g_plusStakeCount = static_cast<int32_t>(stakes.size());
    for (size_t k = 0; k < stakes.size(); ++k) g_plusStakes[k + 1] = stakes[k];
    CalcRoute();
    std::vector<std::string> names;
    for (int32_t k = 1; k <= g_stationCount; ++k) names.push_back(g_stations[k].name);
    EXPECT_EQ(names, (std::vector<std::string>{"IP-1", "+15.500", "-0+40", "+15.000", "-0+20", "+15.000", "+19.500",
                                               "BP", "+5.000", "0+20", "EP", "0+40", "PLS"}));

    // A BP chainage below -100 m: every interval station by its chainage in whole metres.
    ResetRouteTestState();
    SetIps({{"BP", 0, 0}, {"EP", 330, 0}});
    g_bpAddedDistance = -150.5;
    g_stationNaming = 2;
    CalcRoute();
    int checked = 0;
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const StationRecord& st = g_stations[k];
        if (st.kind != kStationOnStraight) continue;
        const long long metres = std::llround(st.addedDistance);
        const long long whole = metres < 0 ? -metres : metres;
        EXPECT_EQ(std::string(st.name), (metres < 0 ? "-" : "") + std::to_string(whole / 100) + "+" +
                                            (whole % 100 < 10 ? "0" : "") + std::to_string(whole % 100))
            << st.addedDistance;
        ++checked;
    }
    EXPECT_EQ(checked, 16);
}

TEST_F(RouteCalc, ClothoidStartingAtBpTakesOverTheBpStation) {
    const double r = 200, a = 100;
    // Place BP exactly at KA1: the tangent length from the closed form.
    double x = 0, y = 0;
    const double l = a * a / r, tau = l / (2 * r);
    IntegrateClothoid(a, l, &x, &y);
    const double t = (x - r * std::sin(tau)) + (y + r * std::cos(tau)) * std::tan(kPi / 4);
    SetIps({{"BP", 300 - t, 0}, {"IP", 300, 0, r, a, a}, {"EP", 300, 300}});
    CalcRoute();
    EXPECT_EQ(g_stations[1].kind, 13);
    EXPECT_STREQ(g_stations[1].name, "BP");
    EXPECT_EQ(Find("KA2-1"), nullptr);
}

TEST_F(RouteCalc, AngleIpWithAuxiliaryStations) {
    // North 100 m, then a right turn of 90 degrees.
    SetIps({{"BP", 0, 0}, {"IP", 100, 0}, {"EP", 100, 100}});
    g_makeAuxStations = 1;
    g_stationInterval = 10;
    g_leftCutWidth = 20;
    g_rightCutWidth = 15;
    CalcRoute();
    const IpPoint& ip = g_ipPoints[2];
    const double h = 20 * std::tan(kPi / 4);  // outer corner allowance W tan(theta / 2)
    EXPECT_NEAR(ip.curveLength, 2 * h, 1e-9);

    std::vector<std::string> around;
    int32_t ipSlot = 0;
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const std::string name = g_stations[k].name;
        if (name.rfind("IP2", 0) == 0) around.push_back(name);
        if (name == "IP2") ipSlot = k;
    }
    const std::vector<std::string> want = {"IP2+1", "IP2+2", "IP2", "IP2-1", "IP2-2"};
    EXPECT_EQ(around, want);
    ASSERT_GT(ipSlot, 0);
    const StationRecord& st = g_stations[ipSlot];
    EXPECT_EQ(st.kind, 7);
    // The outside (left) stake reaches the corner of the two outer offset lines.
    EXPECT_NEAR(st.leftX, 120, 1e-9);
    EXPECT_NEAR(st.leftY, -20, 1e-9);
    EXPECT_NEAR(Dist(st.x, st.y, st.rightX, st.rightY), 15, 1e-9);
    const StationRecord* plus2 = Find("IP2+2");
    ASSERT_NE(plus2, nullptr);
    EXPECT_EQ(plus2->kind, 33);
    EXPECT_NEAR(plus2->x, 120, 1e-6);
    EXPECT_NEAR(plus2->leftY, -20, 1e-9);
    EXPECT_NEAR(plus2->rightY, 0, 1e-9);  // no cut line inside the bend
    const StationRecord* minus2 = Find("IP2-2");
    ASSERT_NE(minus2, nullptr);
    EXPECT_EQ(minus2->kind, 34);
    EXPECT_NEAR(minus2->y, -20, 1e-6);
    EXPECT_NEAR(minus2->addedDistance, 80, 1e-6);

    // The straight stations next to the IP end their cut lines on the IP's cut line.
    const StationRecord* before = &g_stations[ipSlot - 3];
    EXPECT_EQ(before->kind, 2);
    EXPECT_NEAR(before->rightX, 90, 1e-9);
    EXPECT_NEAR(before->rightY, 10, 1e-9);
    EXPECT_NEAR(before->leftY, -20, 1e-9);
}

// The auxiliary stations of an angle point hang on the IP, not on its chainage: at the
// interval from the corner back to a fifth of an interval past the IP, the last at the corner,
// the same at chainage 0 and near 1e6 (where a running sum of a short interval lost it).
TEST_F(RouteCalc, AuxiliaryStationsReachTheCornerAtEveryChainage) {
    for (const double interval : {1.0, 0.1, 0.05}) {
        for (const double bpAdded : {0.0, 1e5, 1e6 - 1e-9, 1e6}) {
            ResetRouteTestState();
            // North 100 m, then a right turn of 90 degrees: the corner 10 m past the IP.
            SetIps({{"BP", 0, 0}, {"IP", 100, 0}, {"EP", 100, 100}});
            g_makeAuxStations = 1;
            g_stationInterval = interval;
            g_bpAddedDistance = bpAdded;
            g_leftCutWidth = g_rightCutWidth = 10;
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << Messages()[0];
            const double h = 10 * std::tan(kPi / 4);
            const int count = static_cast<int>(std::floor((h - 0.2 * interval) / interval)) + 1;
            std::vector<double> after, before;
            for (int32_t k = 1; k <= g_stationCount; ++k) {
                const StationRecord& st = g_stations[k];
                if (st.kind == kStationAuxAfterIp) after.push_back(st.x - 100);
                if (st.kind == kStationAuxBeforeIp) before.push_back(-st.y);
            }
            const std::string what = "interval " + std::to_string(interval) + " at " + std::to_string(bpAdded);
            ASSERT_EQ(static_cast<int>(after.size()), count) << what;
            ASSERT_EQ(static_cast<int>(before.size()), count) << what;
            for (int k = 0; k < count; ++k) {
                EXPECT_NEAR(after[k], h - (count - 1 - k) * interval, 1e-6) << what << " +" << k + 1;
                EXPECT_NEAR(before[k], h - (count - 1 - k) * interval, 1e-6) << what << " -" << k + 1;
            }
        }
    }
}

// An angle IP with auxiliary stations followed within the tolerance by a second angle IP or by
// EP (legs of a hair over 1 mm to 2 cm, bends to either side, near 0 and 1e6): each angle IP keeps its
// station with auxiliaries of its own name on the lines of its own legs, and EP is the
// last record. Once the second IP took over the first's station, the first's auxiliaries
// were left behind it and the second built its own on the last of them ("IP2-1+1"); EP
// taking over the IP stood before the IP's auxiliaries. Witness: the lines through the IPs.
TEST_F(RouteCalc, AnglePointsAHairApartKeepTheirAuxiliaryStations) {
    const double tol = 0.01;
    int32_t cases = 0;
    for (double x0 : {0.0, 1e6})
        for (bool twin : {true, false})
            for (double gap : {0.00101, 0.005, tol - 1e-6, tol, 0.02})
                for (double turn : {1.0, -1.0}) {
                    SCOPED_TRACE(std::string(twin ? "twin IPs " : "EP ") + std::to_string(gap) + " apart, turn " +
                                 std::to_string(turn) + " at " + std::to_string(x0));
                    ++cases;
                    ResetRouteTestState();
                    g_makeAuxStations = 1;
                    g_stationInterval = 20;
                    g_leftCutWidth = g_rightCutWidth = 10;
                    const double y0 = -x0 / 2;
                    // East 100 m, a right angle to one side, `gap` on, and (twin) back east.
                    std::vector<IpInput> ips = {{"BP", x0, y0}, {"IP", x0 + 100, y0},
                                                {twin ? "IP" : "EP", x0 + 100, y0 + turn * gap}};
                    if (twin) ips.push_back({"EP", x0 + 200, y0 + turn * gap});
                    SetIps(ips);
                    CalcRoute();
                    ASSERT_TRUE(Messages().empty()) << Messages()[0];
                    const int32_t n = g_ipPointCount;
                    for (int32_t i = 2; i < n; ++i) {
                        const IpPoint& ip = g_ipPoints[i];
                        const std::string name = "IP" + std::to_string(ip.number);
                        const StationRecord* st = Find(name.c_str());
                        if (st == nullptr) {
                            ADD_FAILURE() << name << " has no station";
                            continue;
                        }
                        // EP within the tolerance takes over the station of the IP before it.
                        EXPECT_EQ(st->kind, !twin && gap < tol ? kStationEp : kStationAngleIp) << name;
                        EXPECT_EQ(st->x, ip.x) << name;
                        EXPECT_EQ(st->y, ip.y) << name;
                        // Its auxiliaries: "+k" on the leg in run on past it, "-k" on the leg
                        // out run back before it.
                        int32_t plus = 0, minus = 0;
                        for (int32_t k = 1; k <= g_stationCount; ++k) {
                            const StationRecord& aux = g_stations[k];
                            const std::string auxName = aux.name;
                            if (auxName.size() <= name.size() || auxName.compare(0, name.size(), name) != 0) continue;
                            const std::string rest = auxName.substr(name.size());
                            const bool after = rest[0] == '+';
                            if (!(after || rest[0] == '-') || rest.find_first_not_of("0123456789", 1) != std::string::npos) {
                                ADD_FAILURE() << auxName << " is no auxiliary station of " << name;
                                continue;
                            }
                            EXPECT_EQ(aux.kind, after ? kStationAuxAfterIp : kStationAuxBeforeIp) << auxName;
                            const IpPoint& a = after ? g_ipPoints[i - 1] : ip;
                            const IpPoint& b = after ? ip : g_ipPoints[i + 1];
                            EXPECT_NEAR(Cross(a.x, a.y, b.x, b.y, aux.x, aux.y) / Dist(a.x, a.y, b.x, b.y), 0, 1e-6) << auxName;
                            ++(after ? plus : minus);
                        }
                        EXPECT_GE(plus, 1) << name;
                        EXPECT_EQ(plus, minus) << name;
                    }
                    const StationRecord& last = g_stations[g_stationCount];
                    EXPECT_TRUE(last.kind == kStationEp || last.kind == kStationEpOnKa2 || last.kind == kStationEpOnKe2)
                        << last.name << " kind " << last.kind;
                    EXPECT_LT(Dist(last.x, last.y, g_ipPoints[n].x, g_ipPoints[n].y), tol) << last.name;
                    for (int32_t k = 1; k < g_stationCount; ++k)
                        EXPECT_NE(g_stations[k].kind, kStationEp) << g_stations[k].name << " before the last";
                    if (HasFailure()) return;
                }
    EXPECT_EQ(cases, 40);
}

// An angle point on the line of its legs has no outer corner to widen: turning straight back
// (exactly, and a hair off the line), the straight stations keep their cut widths.
TEST_F(RouteCalc, AngleIpTurningStraightBackLeavesTheCutLinesAround) {
    for (const double off : {0.0, 1e-12, 1e-9}) {
        ResetRouteTestState();
        SetIps({{"BP", 1e6, 1e6}, {"IP", 1e6 + 100, 1e6}, {"EP", 1e6, 1e6 + off}});
        g_makeAuxStations = 1;
        g_leftCutWidth = 5;
        g_rightCutWidth = 7;
        CalcRoute();
        ASSERT_TRUE(Messages().empty()) << Messages()[0];
        int straights = 0;
        for (int32_t k = 1; k <= g_stationCount; ++k) {
            const StationRecord& st = g_stations[k];
            if (st.kind != kStationOnStraight) continue;
            EXPECT_NEAR(Dist(st.x, st.y, st.leftX, st.leftY), 5, 1e-6) << off << " " << st.name;
            EXPECT_NEAR(Dist(st.x, st.y, st.rightX, st.rightY), 7, 1e-6) << off << " " << st.name;
            ++straights;
        }
        EXPECT_EQ(straights, 8) << off;
    }
}

TEST_F(RouteCalc, StationBlockThatCannotBeMadeStopsWithAMessage) {
    SetIps({{"BP", 0, 0}, {"EP", 100, 0}});
    InjectAllocationFailures(0, 1);
    CalcRoute();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "路線データ用のメモリが確保できませんでした。");
    EXPECT_EQ(g_stationCount, 0);
}

TEST_F(RouteCalc, AnIntervalTooFineForMemoryIsRefused) {
    SetIps({{"BP", 0, 0}, {"EP", 100000, 0}});
    g_stationInterval = 1e-6;
    CalcRoute();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "測点数が上限の1000000点を超えるため計算できません。\n測点間隔と曲線データを確認してください。");
    EXPECT_EQ(g_stationCount, 0);
}

// A slip of the hand (a bend a hair short of turning back, whose outer corner allowance runs
// to 60000 km) is refused before the memory goes, the IPs as they were; honest long routes
// and sharp bends are computed.
TEST_F(RouteCalc, RoutesOfMoreStationsThanAreWantedAreRefused) {
    struct Case {
        const char* what;
        double deflection;  // of the IP between BP and EP, 0 for a straight route
        double length;      // of each leg
        double interval;
        bool refused;
        int32_t stations;  // when computed
    };
    const Case cases[] = {
        {"bend of pi - 1e-6", kPi - 1e-6, 100, 20, true, 0},
        {"left bend of pi - 2e-6", -(kPi - 2e-6), 100, 20, true, 0},
        {"bend of pi - 1e-3", kPi - 1e-3, 100, 20, false, 0},
        // Closer to turning back than the cosine of the half bend can tell from 0 (EP still
        // 0.1 mm off the line of the leg in): the corner lies as far out as ever.
        {"bend of pi - 1e-8 on legs of 10 km", kPi - 1e-8, 1e4, 20, true, 0},
        {"left bend of pi - 1e-9 on legs of 100 km", -(kPi - 1e-9), 1e5, 20, true, 0},
        {"100 km at 1 m", 0, 50000, 1, false, 100001},
        {"100 km at 2 cm", 0, 50000, 0.02, true, 0},
    };
    for (const Case& c : cases) {
        ResetRouteTestState();
        const double x0 = 1e6 + 0.25, y0 = -1e6 + 0.5;
        if (c.deflection != 0) {
            SetIps({{"BP", x0, y0}, {"IP", x0 + c.length, y0},
                    {"EP", x0 + c.length + c.length * std::cos(c.deflection), y0 + c.length * std::sin(c.deflection)}});
        } else {
            SetIps({{"BP", x0, y0}, {"IP", x0 + c.length, y0 + 1e-3}, {"EP", x0 + 2 * c.length, y0}});
        }
        g_makeAuxStations = 1;
        g_stationInterval = c.interval;
        const std::vector<IpPoint> before(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        CalcRoute();
        if (!c.refused) {
            EXPECT_TRUE(Messages().empty()) << c.what;
            EXPECT_GT(g_stationCount, 0) << c.what;
            if (c.stations > 0) {
                EXPECT_EQ(g_stationCount, c.stations) << c.what;
            }
            continue;
        }
        ASSERT_EQ(Messages().size(), 1u) << c.what;
        EXPECT_EQ(Messages()[0], "測点数が上限の1000000点を超えるため計算できません。\n測点間隔と曲線データを確認してください。")
            << c.what;
        EXPECT_EQ(g_stationCount, 0) << c.what;
        for (size_t j = 0; j < before.size(); ++j)
            EXPECT_EQ(std::memcmp(&before[j], &g_ipPoints[j + 1], sizeof(IpPoint)), 0) << c.what << " IP " << j + 1;
    }
}

// A point at arc length s along a curve that starts at `start` with azimuth theta0 and
// curvature k0, its curvature growing by k1 a metre: Simpson's rule on the direction.
struct PlanPoint {
    double x, y;  // north, east
};
PlanPoint SimpsonCurve(PlanPoint start, double theta0, double k0, double k1, double s) {
    const int n = 2000;  // even
    const double h = s / n;
    double sx = 0, sy = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = i * h;
        const double theta = theta0 + k0 * t + k1 * t * t / 2;
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        sx += w * std::cos(theta);
        sy += w * std::sin(theta);
    }
    return {start.x + sx * h / 3, start.y + sy * h / 3};
}

// An egg IP whose circle centres nobody entered (as read from a route file): the egg leaves
// BP tangent to the first leg on the circle R = 300 and runs on its clothoid A = 120 to
// R2 = 150, the rest of the route a straight on from there. IP and EP lie on the egg's
// tangents, so the route is smooth.
TEST_F(RouteCalc, EggSectionWithoutEnteredCentresLeavesItsLegTangentially) {
    const double a = 120, r = 300, r2 = 150;
    const double lr = a * a / r, lr2 = a * a / r2;  // 48 and 96 from the clothoid origin
    const double theta0 = 1.0;                       // azimuth of the first leg
    const PlanPoint bp = {1000, 2000};
    const PlanPoint ka2 = SimpsonCurve(bp, theta0, 1 / r, 1 / (a * a), lr2 - lr);
    const double theta1 = theta0 + (lr2 * lr2 - lr * lr) / (2 * a * a);
    // The IP where the two tangents meet.
    const double dx0 = std::cos(theta0), dy0 = std::sin(theta0), dx1 = std::cos(theta1), dy1 = std::sin(theta1);
    const double t = ((ka2.x - bp.x) * dy1 - (ka2.y - bp.y) * dx1) / (dx0 * dy1 - dy0 * dx1);
    const PlanPoint ip = {bp.x + t * dx0, bp.y + t * dy0};
    const PlanPoint ep = {ka2.x + 200 * dx1, ka2.y + 200 * dy1};
    SetIps({{"BP", bp.x, bp.y}, {"IP", ip.x, ip.y, r, a, 0, r2}, {"EP", ep.x, ep.y}});
    g_stationInterval = 10;
    // The computation's clothoid series stops at terms of 1e-7 on the unit clothoid, A
    // times that on this one, at both ends of the egg.
    const double close = 2.5 * a * 1e-7;
    CalcRoute();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    const IpPoint& egg = g_ipPoints[2];
    ASSERT_EQ(egg.curveType, kCurveEgg);
    // BP on the circle R, the egg's end on the circle R2.
    EXPECT_NEAR(Dist(bp.x, bp.y, egg.ke1X, egg.ke1Y), r, close);
    EXPECT_NEAR(Dist(ka2.x, ka2.y, egg.ke2X, egg.ke2Y), r2, close);
    EXPECT_NEAR(egg.ka2X, ka2.x, close);
    EXPECT_NEAR(egg.ka2Y, ka2.y, close);
    int onEgg = 0, onStraight = 0;
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const StationRecord& st = g_stations[k];
        const double c = st.addedDistance;
        const PlanPoint want = c <= lr2 - lr ? SimpsonCurve(bp, theta0, 1 / r, 1 / (a * a), c)
                                             : PlanPoint{ka2.x + (c - (lr2 - lr)) * dx1, ka2.y + (c - (lr2 - lr)) * dy1};
        EXPECT_NEAR(st.x, want.x, close) << st.name;
        EXPECT_NEAR(st.y, want.y, close) << st.name;
        if (st.kind == 40) ++onEgg;
        if (st.kind == 2) ++onStraight;
    }
    EXPECT_EQ(onEgg, 4);  // 10, 20, 30, 40 of the 48 m
    EXPECT_GE(onStraight, 19);
    EXPECT_NEAR(g_ipPoints[3].addedDistance, (lr2 - lr) + 200, close);
}

// The egg IP through the route file: written, read and written again to the same bytes,
// and the route read back computes the same stations.
// The egg's origin-tangent direction is a direction like any other: 0 to 360 degrees in
// its D.MMSS, also where the tangent crosses north. Witness: the clothoid's closed form,
// phi = theta_in - sgn A^2 / 2R^2 for an egg leaving its first leg on the circle R, and
// theta_out + sgn A^2 / 2R2^2 for one joining its last leg on the circle R2.
TEST_F(RouteCalc, EggDirectionIsAnAzimuthBetween0And360) {
    struct Case {
        double theta0;   // azimuth of the leg the egg leaves on its wider circle
        double sgn;      // +1 right turn
        bool reversed;   // travelled the other way: the egg joins its last leg instead
    };
    const Case cases[] = {{0.05, 1, false},          {2 * kPi - 0.05, -1, false}, {1.0, 1, false},
                          {0.05, -1, true},          {2 * kPi - 0.05, 1, true},   {kPi + 0.05, -1, true},
                          {2 * kPi - 1e-9, -1, false}, {1e-9, 1, false}};
    const double a = 120, r = 300, r2 = 150;
    const double lr = a * a / r, lr2 = a * a / r2;
    for (const Case& c : cases) {
        ResetRouteTestState();
        const PlanPoint bp = {1e6 + 0.5, -1e6 + 0.25};
        const PlanPoint ka2 = SimpsonCurve(bp, c.theta0, c.sgn / r, c.sgn / (a * a), lr2 - lr);
        const double theta1 = c.theta0 + c.sgn * (lr2 * lr2 - lr * lr) / (2 * a * a);
        const double dx0 = std::cos(c.theta0), dy0 = std::sin(c.theta0), dx1 = std::cos(theta1), dy1 = std::sin(theta1);
        const double t = ((ka2.x - bp.x) * dy1 - (ka2.y - bp.y) * dx1) / (dx0 * dy1 - dy0 * dx1);
        const PlanPoint ip = {bp.x + t * dx0, bp.y + t * dy0};
        const PlanPoint ep = {ka2.x + 200 * dx1, ka2.y + 200 * dy1};
        // Closed form of the origin tangent, taken to [0, 2 pi).
        double phi = c.theta0 - c.sgn * a * a / (2 * r * r);
        if (c.reversed) {
            SetIps({{"BP", ep.x, ep.y}, {"IP", ip.x, ip.y, r2, a, 0, r}, {"EP", bp.x, bp.y}});
            phi += kPi;
        } else {
            SetIps({{"BP", bp.x, bp.y}, {"IP", ip.x, ip.y, r, a, 0, r2}, {"EP", ep.x, ep.y}});
        }
        phi = std::fmod(std::fmod(phi, 2 * kPi) + 2 * kPi, 2 * kPi);
        g_stationInterval = 10;
        CalcRoute();
        const std::string what = "theta0 " + std::to_string(c.theta0) + (c.reversed ? " reversed" : "") +
                                 (c.sgn > 0 ? " right" : " left");
        ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
        const IpPoint& egg = g_ipPoints[2];
        ASSERT_EQ(egg.curveType, kCurveEgg) << what;
        // Own D.MMSS of the closed form, seconds rounded.
        const double seconds = std::round(phi * 180 / kPi * 3600);
        const double whole = std::fmod(seconds, 360 * 3600.0);
        const double d = std::floor(whole / 3600), m = std::floor((whole - d * 3600) / 60), sec = whole - d * 3600 - m * 60;
        EXPECT_GE(egg.arcAngle, 0) << what;
        EXPECT_LT(egg.arcAngle, 360) << what;
        EXPECT_NEAR(egg.arcAngle, d + m / 100 + sec / 10000, 1e-9) << what;
        EXPECT_GE(egg.arcAngleRad, 0) << what;
        EXPECT_LT(egg.arcAngleRad, 2 * kPi) << what;
        const double gap = std::fabs(egg.arcAngleRad - phi);
        EXPECT_LT(std::min(gap, 2 * kPi - gap), 1e-6) << what;
    }
}

TEST_F(RouteCalc, EggRouteFileRoundTripComputes) {
    // An egg from BP on R = 300 to R2 = 150, IP and EP on its tangents.
    const double a = 120, r = 300, r2 = 150, theta0 = 1.0;
    const double lr = a * a / r, lr2 = a * a / r2;
    const PlanPoint bp = {1000, 2000};
    const PlanPoint ka2 = SimpsonCurve(bp, theta0, 1 / r, 1 / (a * a), lr2 - lr);
    const double theta1 = theta0 + (lr2 * lr2 - lr * lr) / (2 * a * a);
    const double along = ((ka2.x - bp.x) * std::sin(theta1) - (ka2.y - bp.y) * std::cos(theta1)) /
                         std::sin(theta1 - theta0);
    // To the millimetre, as the file keeps them.
    auto mm = [](double v) { return std::round(v * 1000) / 1000; };
    SetIps({{"BP", bp.x, bp.y},
            {"IP", mm(bp.x + along * std::cos(theta0)), mm(bp.y + along * std::sin(theta0)), r, a, 0, r2},
            {"EP", mm(ka2.x + 150 * std::cos(theta1)), mm(ka2.y + 150 * std::sin(theta1))}});
    g_stationInterval = 10;
    CalcRoute();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    const std::vector<StationRecord> before(g_stations + 1, g_stations + 1 + g_stationCount);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nostrel_egg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto bytes = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    ASSERT_EQ(WriteAlgFile(dir / "egg.ALG"), -1);
    const std::string first = bytes(dir / "egg.ALG");
    EXPECT_NE(first.find("150.000"), std::string::npos);
    ASSERT_EQ(ReadAlgFile(dir / "egg.ALG"), 0);
    ASSERT_EQ(g_ipPointCount, 3);
    EXPECT_EQ(g_ipPoints[2].radius2, 150);
    ASSERT_EQ(WriteAlgFile(dir / "again.ALG"), -1);
    EXPECT_EQ(bytes(dir / "again.ALG"), first);
    // The centres do not travel in the file: the read IP derives them again.
    g_ipPoints[2].ke1X = g_ipPoints[2].ke1Y = g_ipPoints[2].ke2X = g_ipPoints[2].ke2Y = 0;
    CalcRoute();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    ASSERT_EQ(static_cast<size_t>(g_stationCount), before.size());
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        EXPECT_NEAR(g_stations[k].x, before[k - 1].x, 1e-9);
        EXPECT_NEAR(g_stations[k].y, before[k - 1].y, 1e-9);
    }
    // Saved as a route document and opened again, the egg is an egg still: what tells an egg
    // from a clothoid curve (the route exchange file leaves eggs out of its curve records)
    // must not change with the save.
    ASSERT_TRUE(WriteRouteDocument(dir / "doc.ALG", nullptr));
    InitDataModel();
    ReadRouteDocument(dir / "doc.ALG");
    ASSERT_EQ(g_ipPointCount, 3);
    EXPECT_EQ(g_ipPoints[2].curveType, kCurveEgg);
    EXPECT_TRUE(Messages().empty());
    std::filesystem::remove_all(dir);
}

namespace {
// The egg of A 120 from the circle R 300 down to R2 `second` starting on its first leg at
// (1000, 2000) + origin heading 1 rad, with its IP where the legs meet and EP 150 m on: the
// three IPs, the egg's clothoid integrated here.
std::vector<IpInput> EggRoute(double origin, double second) {
    const double a = 120, r = 300, r2 = 150, theta0 = 1.0;
    const double lr = a * a / r, lr2 = a * a / r2;
    const PlanPoint start = {1000, 2000};
    const PlanPoint ka2 = SimpsonCurve(start, theta0, 1 / r, 1 / (a * a), lr2 - lr);
    const double theta1 = theta0 + (lr2 * lr2 - lr * lr) / (2 * a * a);
    const double along =
        ((ka2.x - start.x) * std::sin(theta1) - (ka2.y - start.y) * std::cos(theta1)) / std::sin(theta1 - theta0);
    return {{"BP", origin + start.x, origin + start.y},
            {"IP", origin + start.x + along * std::cos(theta0), origin + start.y + along * std::sin(theta0), r, a, 0,
             second},
            {"EP", origin + ka2.x + 150 * std::cos(theta1), origin + ka2.y + 150 * std::sin(theta1)}};
}

// Twice the signed area from station k's centre along the way the route runs there (from
// the station before to the one after, auxiliary stations and twins passed over) to (x, y):
// its sign tells the side of the way the point lies on.
double SideOfTheWay(int32_t k, double x, double y) {
    auto apart = [](const StationRecord& a, const StationRecord& b) { return Dist(a.x, a.y, b.x, b.y) > 1e-6; };
    const StationRecord& st = g_stations[k];
    const StationRecord* before = &st;
    const StationRecord* after = &st;
    for (int32_t j = k - 1; j >= 1; --j)
        if (!IsAuxStation(g_stations[j].kind) && apart(g_stations[j], st)) {
            before = &g_stations[j];
            break;
        }
    for (int32_t j = k + 1; j <= g_stationCount; ++j)
        if (!IsAuxStation(g_stations[j].kind) && apart(g_stations[j], st)) {
            after = &g_stations[j];
            break;
        }
    return Cross(st.x, st.y, st.x + after->x - before->x, st.y + after->y - before->y, x, y);
}
}  // namespace

// A computed route (a clothoid curve, a circle, an angle point with its auxiliary stations;
// an egg whose circle centres the first computation derived), widths 12 to the left and 7
// to the right, near 0 and near 1e6, has its axes exchanged: every left stake stays on the
// side of the way it was on, the widths go with the stakes, and the route computed again
// from the turned IPs is the turned route. Before, the stakes kept their names and so lay
// on the wrong sides of the way, and the egg, its centres left unturned, was refused.
TEST_F(RouteCalc, ExchangedAxesKeepTheStakesOnTheirSidesAndComputeAgain) {
    int32_t checked = 0;
    for (const double origin : {0.0, 1e6})
        for (const bool egg : {false, true}) {
            SCOPED_TRACE(std::string(egg ? "egg" : "curves") + " at " + std::to_string(origin));
            ResetRouteTestState();
            g_makeAuxStations = 1;
            g_outputSingleCurveSp = 1;
            g_stationInterval = 10;
            g_leftCutWidth = 12;
            g_rightCutWidth = 7;
            if (egg) {
                SetIps(EggRoute(origin, 150));
            } else {
                SetIps({{"BP", origin, origin},
                        {"IP", origin + 300, origin, 200, 100, 80},
                        {"IP", origin + 320, origin + 600, 150},
                        {"IP", origin + 600, origin + 700},
                        {"EP", origin + 700, origin + 1000}});
            }
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << Messages()[0];
            std::vector<std::pair<double, double>> sides;
            for (int32_t k = 1; k <= g_stationCount; ++k) {
                const StationRecord& st = g_stations[k];
                sides.emplace_back(SideOfTheWay(k, st.leftX, st.leftY), SideOfTheWay(k, st.rightX, st.rightY));
            }
            const std::vector<StationRecord> was(g_stations + 1, g_stations + 1 + g_stationCount);

            XySwapChoice choice = OpenXySwapChoice();
            choice.routeData |= kXySwapChosen;
            ASSERT_TRUE(SwapXY(choice));
            EXPECT_EQ(g_leftCutWidth, 7);
            EXPECT_EQ(g_rightCutWidth, 12);
            for (int32_t k = 1; k <= g_stationCount; ++k) {
                const StationRecord& st = g_stations[k];
                if (IsAuxStation(st.kind)) continue;
                const auto [left, right] = sides[static_cast<size_t>(k - 1)];
                // The stakes of a station a hair from the way (an auxiliary's twin) have no side.
                if (std::fabs(left) > 1e-3) {
                    EXPECT_EQ(SideOfTheWay(k, st.leftX, st.leftY) > 0, left > 0) << st.name;
                }
                if (std::fabs(right) > 1e-3) {
                    EXPECT_EQ(SideOfTheWay(k, st.rightX, st.rightY) > 0, right > 0) << st.name;
                }
            }
            const std::vector<StationRecord> turned(g_stations + 1, g_stations + 1 + g_stationCount);
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << Messages()[0];
            ASSERT_EQ(static_cast<size_t>(g_stationCount), was.size());
            for (int32_t k = 1; k <= g_stationCount; ++k) {
                const StationRecord& got = g_stations[k];
                const StationRecord& want = was[static_cast<size_t>(k - 1)];
                EXPECT_STREQ(got.name, want.name);
                EXPECT_EQ(got.kind, want.kind) << want.name;
                EXPECT_NEAR(got.addedDistance, want.addedDistance, 1e-6) << want.name;
                EXPECT_NEAR(got.x, want.y, 1e-6) << want.name;
                EXPECT_NEAR(got.y, want.x, 1e-6) << want.name;
                EXPECT_NEAR(got.leftX, want.rightY, 1e-6) << want.name;
                EXPECT_NEAR(got.leftY, want.rightX, 1e-6) << want.name;
                EXPECT_NEAR(got.rightX, want.leftY, 1e-6) << want.name;
                EXPECT_NEAR(got.rightY, want.leftX, 1e-6) << want.name;
                EXPECT_NEAR(got.leftX, turned[static_cast<size_t>(k - 1)].leftX, 1e-6) << want.name;
                EXPECT_NEAR(got.rightY, turned[static_cast<size_t>(k - 1)].rightY, 1e-6) << want.name;
            }
            ++checked;
        }
    EXPECT_EQ(checked, 4);
}

// An egg read from its route document (its direction in the curve-element file as D.MMSS,
// no computation since) has its axes exchanged: the direction shown and saved is the
// mirrored one, 90 degrees less the direction read, to the second, and the same as the route
// computed again from the turned IPs gives. Before, the radians were left unread and the
// exchange turned their 0 into 90 degrees for every egg.
TEST_F(RouteCalc, EggReadFromItsDocumentTurnsItsDirectionWithTheAxes) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nostrel_eggturn_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const double origin : {0.0, 1e6}) {
        SCOPED_TRACE(origin);
        ResetRouteTestState();
        SetIps(EggRoute(origin, 150));
        g_stationInterval = 10;
        CalcRoute();
        ASSERT_TRUE(Messages().empty()) << Messages()[0];
        ASSERT_EQ(g_ipPoints[2].curveType, kCurveEgg);
        // The direction to the second as the file keeps it, mirrored in whole seconds.
        const long long seconds = std::llround(static_cast<long double>(g_ipPoints[2].arcAngleRad) *
                                               648000.0L / 3.141592653589793238462643383279L);
        const long long mirrored = ((324000 - seconds) % 1296000 + 1296000) % 1296000;
        const double wanted = static_cast<double>(mirrored / 3600) +
                              static_cast<double>(mirrored / 60 % 60) / 100 +
                              static_cast<double>(mirrored % 60) / 10000;
        ASSERT_TRUE(WriteRouteDocument(dir / "egg.ALG", nullptr));
        InitDataModel();
        ReadRouteDocument(dir / "egg.ALG");
        ASSERT_EQ(g_ipPoints[2].curveType, kCurveEgg);
        XySwapChoice choice = OpenXySwapChoice();
        choice.routeData |= kXySwapChosen;
        ASSERT_TRUE(SwapXY(choice));
        EXPECT_NEAR(g_ipPoints[2].arcAngle, wanted, 1e-9);
        const double turned = g_ipPoints[2].arcAngle;
        CalcRoute();
        ASSERT_TRUE(Messages().empty()) << Messages()[0];
        EXPECT_NEAR(g_ipPoints[2].arcAngle, turned, 1e-9);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(RouteCalc, LeftTurnsMirrorRightTurns) {
    // Clothoid curve, simple circle and an angle point, turning right, left and right; then
    // the same route mirrored across the X axis, turning the other ways. Names, kinds and
    // chainages agree; points mirror, and each left stake mirrors the other's right stake.
    const std::vector<IpInput> right = {{"BP", 0, 0},
                                        {"IP", 300, 0, 200, 100, 80},
                                        {"IP", 320, 600, 150},
                                        {"IP", 600, 700},
                                        {"EP", 700, 1000}};
    std::vector<IpInput> left = right;
    for (IpInput& ip : left) ip.y = -ip.y;
    g_makeAuxStations = 1;
    g_outputSingleCurveSp = 1;
    g_stationInterval = 10;

    SetIps(right);
    CalcRoute();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    const std::vector<StationRecord> first(g_stations + 1, g_stations + 1 + g_stationCount);
    EXPECT_EQ(g_ipPoints[2].turnSide, 1);
    SetIps(left);
    CalcRoute();
    ASSERT_TRUE(Messages().empty());
    EXPECT_EQ(g_ipPoints[2].turnSide, 2);
    ASSERT_EQ(static_cast<size_t>(g_stationCount), first.size());
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const StationRecord& a = first[k - 1];
        const StationRecord& b = g_stations[k];
        EXPECT_STREQ(a.name, b.name);
        EXPECT_EQ(a.kind, b.kind) << a.name;
        EXPECT_NEAR(a.addedDistance, b.addedDistance, 1e-9) << a.name;
        EXPECT_NEAR(a.x, b.x, 1e-9) << a.name;
        EXPECT_NEAR(a.y, -b.y, 1e-9) << a.name;
        EXPECT_NEAR(a.rightX, b.leftX, 1e-9) << a.name;
        EXPECT_NEAR(a.rightY, -b.leftY, 1e-9) << a.name;
        EXPECT_NEAR(a.leftX, b.rightX, 1e-9) << a.name;
        EXPECT_NEAR(a.leftY, -b.rightY, 1e-9) << a.name;
    }
}

TEST_F(RouteCalc, EggSectionFollowsItsClothoid) {
    // One clothoid A = 120 from the circle R = 300 down to R2 = 150, entered at IP 1.
    const double a = 120, r = 300, r2 = 150;
    struct Circle {
        double xm, shift, x, y, tau;
    };
    auto elements = [&](double radius) {
        const double l = a * a / radius, tau = l / (2 * radius);
        double x = 0, y = 0;
        IntegrateClothoid(a, l, &x, &y);
        return Circle{x - radius * std::sin(tau), y + radius * std::cos(tau) - radius, x, y, tau};
    };
    const Circle c1 = elements(r), c2 = elements(r2);
    const double dx = c2.xm - c1.xm, dy = (r2 + c2.shift) - (r + c1.shift);
    const double apart = std::hypot(dx, dy);
    // The centres turn the clothoid's own axes (X along its origin tangent, Y to the right,
    // toward the centres) so that M1 -> M2 points along (0.6, 0.8). The egg starts at BP;
    // IP and EP lie on its tangents.
    const double phi = std::atan2(0.8, 0.6) - std::atan2(dy, dx);
    auto turned = [&](double u, double v) {
        return PlanPoint{u * std::cos(phi) - v * std::sin(phi), u * std::sin(phi) + v * std::cos(phi)};
    };
    const PlanPoint end = turned(c2.x - c1.x, c2.y - c1.y);
    const double t1 = phi + c1.tau, t2 = phi + c2.tau;
    const double along = (end.x * std::sin(t2) - end.y * std::cos(t2)) / std::sin(t2 - t1);
    const PlanPoint ipAt = {along * std::cos(t1), along * std::sin(t1)};
    SetIps({{"BP", 0, 0},
            {"IP", ipAt.x, ipAt.y, r, a, 0, r2},
            {"EP", end.x + 100 * std::cos(t2), end.y + 100 * std::sin(t2)}});
    g_ipPoints[2].ke1X = 0;
    g_ipPoints[2].ke1Y = r;
    g_ipPoints[2].ke2X = apart * 0.6;
    g_ipPoints[2].ke2Y = r + apart * 0.8;
    g_stationInterval = 5;
    g_leftCutWidth = g_rightCutWidth = 10;
    CalcRoute();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    const IpPoint& ip = g_ipPoints[2];
    ASSERT_EQ(ip.curveType, kCurveEgg);
    const double lr = a * a / r;
    EXPECT_NEAR(ip.arcLength, a * a / r2 - lr, 1e-9);
    EXPECT_EQ(ip.ka1X, 0);  // starts at the previous IP
    int eggs = 0;
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        const StationRecord& st = g_stations[k];
        if (st.addedDistance <= ip.ka1Distance || st.addedDistance >= ip.ka2Distance) continue;
        EXPECT_EQ(st.kind, 40) << st.name;
        // The station lies on the clothoid, the chord from its origin as long as the
        // integral says.
        double x = 0, y = 0;
        IntegrateClothoid(a, lr + (st.addedDistance - ip.ka1Distance), &x, &y);
        EXPECT_NEAR(Dist(st.x, st.y, ip.centerX, ip.centerY), std::hypot(x, y), a * 1e-7)
            << st.name;
        // Cut line of 10 + 10 m through the station, the left stake left of travel.
        EXPECT_NEAR(Dist(st.x, st.y, st.leftX, st.leftY), 10, 1e-9) << st.name;
        EXPECT_NEAR(Dist(st.x, st.y, st.rightX, st.rightY), 10, 1e-9) << st.name;
        if (k + 1 <= g_stationCount) {
            const StationRecord& next = g_stations[k + 1];
            // Negative: X north, Y east turns the usual sign round.
            EXPECT_LT(Cross(st.x, st.y, next.x, next.y, st.leftX, st.leftY), 0) << st.name;
        }
        ++eggs;
    }
    EXPECT_EQ(eggs, static_cast<int>((a * a / r2 - lr) / 5));

    // Centres the clothoid cannot join are refused.
    ClearRecordedMessages();
    SetIps({{"BP", 0, 0}, {"IP", ipAt.x, ipAt.y, r, a, 0, r2}, {"EP", 150, 100}});
    g_ipPoints[2].ke1Y = r;
    g_ipPoints[2].ke2X = apart + 1;
    g_ipPoints[2].ke2Y = r;
    CalcRoute();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(g_stationCount, 0);
}

TEST_F(RouteCalc, SimpleCircleGetsItsSpWithoutAnIntervalStationOnTheArc) {
    // BC at about 104.2 and EC at 114.7: no multiple of 20 lies on the arc.
    const double ia = kPi / 3, r = 10;
    SetIps({{"BP", 0, 0}, {"IP", 100, 0, r}, {"EP", 100 + 100 * std::cos(ia), 100 * std::sin(ia)}});
    g_bpAddedDistance = 10;
    g_outputSingleCurveSp = 1;
    CalcRoute();
    std::vector<std::string> names;
    for (int32_t k = 1; k <= g_stationCount; ++k) names.push_back(g_stations[k].name);
    const std::vector<std::string> want = {"BP",  "NO1", "NO2", "NO3", "NO4", "NO5",  "BC2", "SP2",
                                           "EC2", "NO6", "NO7", "NO8", "NO9", "NO10", "EP"};
    EXPECT_EQ(names, want);
    const StationRecord* sp = Find("SP2");
    ASSERT_NE(sp, nullptr);
    EXPECT_NEAR(sp->addedDistance, g_ipPoints[2].ke1Distance + r * ia / 2, 1e-9);
    EXPECT_EQ(sp->number, 5);
}

namespace {
// An alignment told by its curvature alone: pieces whose curvature changes linearly along
// them (positive turning right, toward growing azimuth), each possibly after a bend at an
// angle point. Points come from Simpson's rule on the direction; the direction itself is
// the closed integral of the curvature.
struct Piece {
    double length, k0, k1;
    double bendBefore = 0;
};
struct Pose {
    PlanPoint p;
    double theta;
};
struct Alignment {
    PlanPoint start;
    double theta0;
    std::vector<Piece> pieces;

    double Length() const {
        double total = 0;
        for (const Piece& piece : pieces) total += piece.length;
        return total;
    }
    // The pose `t` metres into piece k (after its bend), the pieces before it run in full.
    Pose Into(size_t k, double t) const {
        Pose pose{start, theta0};
        for (size_t j = 0; j <= k; ++j) {
            const Piece& piece = pieces[j];
            const double run = j < k ? piece.length : std::min(t, piece.length);
            pose.theta += piece.bendBefore;
            const int n = 2 * std::max(100, static_cast<int>(std::ceil(run)));
            const double h = run / n;
            auto heading = [&](double u) {
                return pose.theta + piece.k0 * u + (piece.k1 - piece.k0) * u * u / (2 * piece.length);
            };
            double sx = 0, sy = 0;
            for (int i = 0; i <= n; ++i) {
                const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
                sx += w * std::cos(heading(i * h));
                sy += w * std::sin(heading(i * h));
            }
            pose.p = {pose.p.x + sx * h / 3, pose.p.y + sy * h / 3};
            pose.theta = heading(run);
        }
        return pose;
    }
    // The pose at arc length s from the start.
    Pose At(double s) const {
        size_t k = 0;
        while (k + 1 < pieces.size() && s > pieces[k].length) s -= pieces[k++].length;
        return Into(k, s);
    }
    Pose StartOf(size_t k) const { return Into(k, 0); }
    Pose EndOf(size_t k) const { return Into(k, pieces[k].length); }
};

// Where the tangent lines of two poses cross: the IP of the curve between them.
PlanPoint TangentsMeet(const Pose& a, const Pose& b) {
    const double dx0 = std::cos(a.theta), dy0 = std::sin(a.theta);
    const double dx1 = std::cos(b.theta), dy1 = std::sin(b.theta);
    const double t = ((b.p.x - a.p.x) * dy1 - (b.p.y - a.p.y) * dx1) / (dx0 * dy1 - dy0 * dx1);
    return {a.p.x + t * dx0, a.p.y + t * dy0};
}

double Azimuth(PlanPoint a, PlanPoint b) { return std::atan2(b.y - a.y, b.x - a.x); }

double AngleBetween(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 2 * kPi);
    return d > kPi ? 2 * kPi - d : d;
}

// An egg IP on a route, with what comes before and after it:
//  - optionally a clothoid curve IP (A, Rc, arc, A') on the way to it;
//  - R > R2: the egg starts at an IP on the route (BP, or an angle point after `lead`), runs
//    from R to R2 and then straight on `tail` metres to EP;
//  - R < R2: `lead` metres of straight, the egg from R to R2 ending at the IP after it,
//    an angle point when `tail` > 0 with `tail` metres on to EP, else EP itself.
struct EggLayout {
    double r, a, r2;
    double turn;  // +1 right, -1 left
    double theta0, lead, tail, bend;
    bool curveBefore = false;
    double rc = 300, ac1 = 150, ac2 = 180, arc = 0.4, curveTurn = 1, s0 = 120;
};

struct BuiltEgg {
    Alignment path;
    std::vector<IpInput> ips;
    size_t eggIp;        // record number of the egg IP
    size_t eggPiece;     // index of the egg's piece
};

BuiltEgg Build(const EggLayout& e, PlanPoint bp) {
    BuiltEgg out{{bp, e.theta0, {}}, {}, 0, 0};
    std::vector<Piece>& pieces = out.path.pieces;
    const bool shrinking = e.r > e.r2;
    const double kc = e.curveTurn / e.rc;
    size_t curveIn = 0, curveOut = 0;
    if (e.curveBefore) {
        pieces.push_back({e.s0, 0, 0});
        curveIn = pieces.size();
        pieces.push_back({e.ac1 * e.ac1 / e.rc, 0, kc});
        pieces.push_back({e.arc * e.rc, kc, kc});
        curveOut = pieces.size();
        pieces.push_back({e.ac2 * e.ac2 / e.rc, kc, 0});
    }
    const bool anglePointBefore = shrinking && e.lead > 0;
    if (e.lead > 0) pieces.push_back({e.lead, 0, 0});
    out.eggPiece = pieces.size();
    pieces.push_back({std::fabs(e.a * e.a / e.r - e.a * e.a / e.r2), e.turn / e.r, e.turn / e.r2,
                      anglePointBefore ? e.bend : 0});
    const size_t eggPiece = out.eggPiece;
    if (shrinking) pieces.push_back({e.tail, 0, 0});
    else if (e.tail > 0) pieces.push_back({e.tail, 0, 0, e.bend});

    const Alignment& path = out.path;
    out.ips.push_back({"BP", bp.x, bp.y});
    if (e.curveBefore) {
        const PlanPoint ip = TangentsMeet(path.StartOf(curveIn), path.EndOf(curveOut));
        out.ips.push_back({"IP", ip.x, ip.y, e.rc, e.ac1, e.ac2});
    }
    if (anglePointBefore) {
        const PlanPoint p = path.StartOf(eggPiece).p;
        out.ips.push_back({"IP", p.x, p.y});
    }
    const PlanPoint c = TangentsMeet(path.StartOf(eggPiece), path.EndOf(eggPiece));
    out.ips.push_back({"IP", c.x, c.y, e.r, e.a, 0, e.r2});
    out.eggIp = out.ips.size();
    if (!shrinking && e.tail > 0) {
        const PlanPoint q = path.EndOf(eggPiece).p;
        out.ips.push_back({"IP", q.x, q.y});
    }
    const PlanPoint ep = path.At(path.Length()).p;
    out.ips.push_back({"EP", ep.x, ep.y});
    return out;
}

// `farAlong`: between radii 0.2 to 10% apart, A beyond them, so that the egg lies from about
// half a radian up to a hundred and more along its clothoid.
std::vector<EggLayout> RandomEggLayouts(unsigned seed, int count, bool farAlong = false) {
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::vector<EggLayout> layouts;
    for (int k = 0; k < count; ++k) {
        EggLayout e{};
        e.r = uniform(80, 600);
        if (farAlong) {
            // A from the egg's own turn, 0.1 to 2.5 rad (an IP's legs hold less than a half turn).
            e.r2 = e.r * (1 + (k % 2 ? 1 : -1) * std::exp(uniform(std::log(0.002), std::log(0.1))));
            e.a = std::sqrt(2 * uniform(0.1, 2.5) / std::fabs(1 / (e.r2 * e.r2) - 1 / (e.r * e.r)));
        } else {
            e.r2 = e.r * (k % 2 ? uniform(1.3, 3.0) : uniform(0.3, 0.75));
            e.a = std::min(e.r, e.r2) * uniform(0.3, 1.0);
        }
        e.turn = (k / 2) % 2 ? -1 : 1;
        e.theta0 = uniform(-kPi, kPi);
        e.lead = (k % 3 == 0) ? 0 : uniform(20, 300);
        e.tail = uniform(40, 300);
        e.bend = (uniform(0, 1) < 0.5 ? -1 : 1) * uniform(0.2, 0.9);
        e.curveBefore = k % 4 >= 2;
        if (e.curveBefore && e.lead == 0) e.lead = uniform(20, 100);
        e.rc = uniform(150, 600);
        e.ac1 = e.rc * uniform(0.3, 0.9);
        e.ac2 = e.rc * uniform(0.3, 0.9);
        e.arc = uniform(0.1, 0.8);
        e.curveTurn = uniform(0, 1) < 0.5 ? -1 : 1;
        e.s0 = uniform(10, 200);
        layouts.push_back(e);
    }
    return layouts;
}
}  // namespace

// The stations of a route with an egg section lie where the alignment's own curvature puts
// them: at chainage c, the point c - (BP's chainage) along the alignment from BP, with EP's
// chainage the alignment's length on from BP. Eggs from R down to R2 and up from R to R2,
// turning both ways, after a clothoid curve or not, with random shapes.
TEST_F(RouteCalc, EggSectionStationsLieAtTheirArcLength) {
    std::vector<EggLayout> layouts = {
        // R < R2: a straight to the egg, the egg ends at EP.
        {150, 100, 400, 1, 0.0, 120, 0, 0},
        {200, 150, 600, -1, 0.7, 300, 0, 0},
        // R < R2 after a clothoid curve, on past an angle point at the egg's end.
        {150, 100, 400, 1, 2.0, 80, 150, -0.5, true},
        {150, 100, 400, -1, -2.5, 80, 150, 0.6, true},
        // R > R2: the egg from BP, and from an angle point after a straight.
        {400, 100, 150, 1, 0.0, 0, 200, 0},
        {600, 150, 200, -1, 3.0, 140, 200, 0.4},
        {400, 120, 150, -1, 1.0, 60, 100, -0.3, true},
        // A beyond the radii: the route's tangents lie more than a right angle from the
        // clothoid's origin tangent (tau 2 to 2.88), and between radii a metre apart tens of
        // radians from it (tau 20.7 to 32).
        {300, 600, 250, 1, 1.0, 0, 100, 0},
        {250, 600, 300, -1, 1.0, 120, 0, 0},
        {101, 800, 100, 1, 0.4, 0, 60, 0},
        {101, 650, 100, -1, 0.1, 50, 60, 0.5},
        {100, 650, 101, 1, -0.1, 80, 60, 0.3},
    };
    for (const EggLayout& e : RandomEggLayouts(20261212, 24)) layouts.push_back(e);
    for (const EggLayout& e : RandomEggLayouts(20261216, testsupport::RandomCaseCount(12), true)) layouts.push_back(e);

    for (size_t k = 0; k < layouts.size(); ++k) {
        const EggLayout& e = layouts[k];
        const BuiltEgg built = Build(e, {5000 + 100.0 * k, -3000});
        for (double bpAdded : {0.0, 1234.5}) {
            ResetRouteTestState();
            SetIps(built.ips);
            g_stationInterval = 20;
            g_bpAddedDistance = bpAdded;
            const std::string what = "layout " + std::to_string(k) + " R " + std::to_string(e.r) +
                                     " R2 " + std::to_string(e.r2) + " A " + std::to_string(e.a) +
                                     " BP at " + std::to_string(bpAdded);
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
            ASSERT_EQ(g_ipPoints[built.eggIp].curveType, kCurveEgg) << what;
            const double length = built.path.Length();
            const int32_t n = g_ipPointCount;
            // The clothoid series stops at terms of 1e-7 on the unit clothoid.
            const double close = 3e-7 * std::max({e.a, e.curveBefore ? std::max(e.ac1, e.ac2) : 0.0});
            EXPECT_NEAR(g_ipPoints[n].addedDistance, bpAdded + length, close) << what;
            for (int32_t j = 1; j <= g_stationCount; ++j) {
                const StationRecord& st = g_stations[j];
                const Pose want = built.path.At(st.addedDistance - bpAdded);
                EXPECT_NEAR(Dist(st.x, st.y, want.p.x, want.p.y), 0, close) << what << " " << st.name;
                if (j > 1) {
                    EXPECT_LT(g_stations[j - 1].addedDistance, st.addedDistance) << what << " " << st.name;
                }
            }
            // Every multiple of the interval has its station (or a main point within the
            // tolerance took its place).
            for (double c = std::floor(bpAdded / 20) * 20 + 20; c < bpAdded + length; c += 20) {
                bool found = false;
                for (int32_t j = 1; j <= g_stationCount; ++j)
                    found = found || std::fabs(g_stations[j].addedDistance - c) <= g_routeTolerance;
                EXPECT_TRUE(found) << what << " chainage " << c;
            }
        }
    }
}

// Stations of an egg near its clothoid's origin (an egg from R 2500 to 100 with A 50 starts
// 1 m from it) keep their stakes at their widths, square to the route. The stakes once
// went along the normal's foot on the origin tangent, a hair away there, and stood
// millimetres from the centre.
TEST_F(RouteCalc, EggStakesNearTheClothoidOriginKeepTheirWidths) {
    const std::vector<EggLayout> layouts = {
        {2500, 50, 100, 1, 0.3, 0, 100, 0},     // from R 2500 down: the origin just before its start
        {2500, 50, 100, -1, -2.0, 0, 100, 0},
        {100, 50, 2500, 1, 1.0, 60, 0, 0},      // up to R2 2500: the origin just after its end
        {100, 50, 2500, -1, 2.5, 60, 40, 0.3},
    };
    for (const EggLayout& e : layouts) {
        const BuiltEgg built = Build(e, {-1000, 2000});
        const std::string what = "R " + std::to_string(e.r) + " R2 " + std::to_string(e.r2) + " turn " + std::to_string(e.turn);
        ResetRouteTestState();
        SetIps(built.ips);
        g_stationInterval = 5;
        g_leftCutWidth = 10;
        g_rightCutWidth = 6;
        double start = 0;
        for (size_t k = 0; k < built.eggPiece; ++k) start += built.path.pieces[k].length;
        const double eggLength = built.path.pieces[built.eggPiece].length;
        // Plus stakes a hair to half a metre into each end of the egg.
        const double into[] = {1e-6, 1e-3, 0.01, 0.5};
        std::vector<double> stakes;
        for (const double d : into) {
            stakes.push_back(start + d);
            stakes.push_back(start + eggLength - d);
        }
        std::sort(stakes.begin(), stakes.end());
        g_plusStakeCount = static_cast<int32_t>(stakes.size());
        for (size_t k = 0; k < stakes.size(); ++k) g_plusStakes[k + 1] = stakes[k];
        CalcRoute();
        ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
        int checked = 0;
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& st = g_stations[j];
            // Inside the egg: its ends are BP, EP or an angle point's.
            if (st.addedDistance <= start + 1e-6 || st.addedDistance >= start + eggLength - 1e-6) continue;
            const Pose want = built.path.At(st.addedDistance);
            const double tx = std::cos(want.theta), ty = std::sin(want.theta);
            EXPECT_NEAR(Dist(st.x, st.y, st.leftX, st.leftY), 10, 1e-9) << what << " " << st.name;
            EXPECT_NEAR(Dist(st.x, st.y, st.rightX, st.rightY), 6, 1e-9) << what << " " << st.name;
            // Square to the direction of travel, by the alignment's own curvature.
            EXPECT_NEAR(((st.leftX - st.x) * tx + (st.leftY - st.y) * ty) / 10, 0, 1e-6) << what << " " << st.name;
            EXPECT_NEAR(((st.rightX - st.x) * tx + (st.rightY - st.y) * ty) / 6, 0, 1e-6) << what << " " << st.name;
            // Left of travel (X north, Y east: left is the negative cross product).
            EXPECT_LT(tx * (st.leftY - st.y) - ty * (st.leftX - st.x), 0) << what << " " << st.name;
            ++checked;
        }
        EXPECT_GE(checked, 6) << what;
    }
}

// An egg whose end falls a hair short of EP (within the tolerance: the clothoid series puts
// the end some 1e-5 m off where the curve's own integral has it) leaves a straight of next
// to nothing; a station made at its start on a multiple once took that straight's direction,
// from two points a hair apart, and stood with its cut line along the route.
TEST_F(RouteCalc, StationOnAStraightOfAHairAfterAnEggIsSquareToTheRoute) {
    // An egg from R 447 down, 380 m long, from BP to EP: its end on a multiple exactly for
    // some of BP's chainages, and then the straight's start has the station there.
    const double a = 390, r = 447, r2 = a * a / (a * a / r + 380);
    int exact = 0;
    for (const double turn : {1.0, -1.0}) {
        const EggLayout e{r, a, r2, turn, 0.7, 0, 1e-9, 0};
        const BuiltEgg built = Build(e, {4800, 2800});
        for (int k = 0; k <= 60; ++k) {
            const double bpAdded = 20.0 * k;
            const std::string what = "turn " + std::to_string(turn) + " BP " + std::to_string(bpAdded);
            ResetRouteTestState();
            SetIps(built.ips);
            g_stationInterval = 20;
            g_bpAddedDistance = bpAdded;
            g_leftCutWidth = 12;
            g_rightCutWidth = 8;
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
            const double end = g_ipPoints[2].ka2Distance;
            if (end != 20.0 * std::round(end / 20)) continue;
            ++exact;
            for (int32_t j = 1; j <= g_stationCount; ++j) {
                const StationRecord& st = g_stations[j];
                const double h = built.path.At(st.addedDistance - bpAdded).theta;
                const double tx = std::cos(h), ty = std::sin(h);
                EXPECT_NEAR(((st.leftX - st.x) * tx + (st.leftY - st.y) * ty) / 12, 0, 3e-4) << what << " " << st.name;
                EXPECT_NEAR(((st.rightX - st.x) * tx + (st.rightY - st.y) * ty) / 8, 0, 3e-4) << what << " " << st.name;
            }
        }
    }
    EXPECT_GT(exact, 0);
}

// A plus stake at an egg's start or end (the ends get no station of their own), also a
// little off within the tolerance, stands on the route at its chainage.
TEST_F(RouteCalc, PlusStakesAtTheEndsOfAnEggStand) {
    std::vector<EggLayout> layouts = {
        {150, 100, 400, 1, 0.0, 120, 0, 0},
        {150, 100, 400, -1, -2.5, 80, 150, 0.6, true},
        {600, 150, 200, -1, 3.0, 140, 200, 0.4},
    };
    for (const EggLayout& e : RandomEggLayouts(1212, 12)) layouts.push_back(e);
    for (size_t k = 0; k < layouts.size(); ++k) {
        const EggLayout& e = layouts[k];
        const BuiltEgg built = Build(e, {-2000 - 100.0 * k, 7000});
        double before = 0;
        for (size_t j = 0; j < built.eggPiece; ++j) before += built.path.pieces[j].length;
        const double eggEnds[] = {before, before + built.path.pieces[built.eggPiece].length};
        const double close = 3e-7 * std::max({e.a, e.curveBefore ? std::max(e.ac1, e.ac2) : 0.0});
        for (const double off : {0.0, 0.4, -0.4}) {
            ResetRouteTestState();
            SetIps(built.ips);
            g_stationInterval = 20;
            g_bpAddedDistance = 0;
            std::vector<double> stakes;
            for (const double end : eggEnds)
                if (end > 1) stakes.push_back(end + off * g_routeTolerance);
            g_plusStakeCount = static_cast<int32_t>(stakes.size());
            for (size_t j = 0; j < stakes.size(); ++j) g_plusStakes[j + 1] = stakes[j];
            const std::string what = "layout " + std::to_string(k) + " R " + std::to_string(e.r) +
                                     " R2 " + std::to_string(e.r2) + " off " + std::to_string(off);
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
            for (int32_t j = 2; j <= g_stationCount; ++j)
                EXPECT_LT(g_stations[j - 1].addedDistance, g_stations[j].addedDistance) << what << " " << g_stations[j].name;
            for (const double p : stakes) {
                const StationRecord* at = nullptr;
                for (int32_t j = 1; j <= g_stationCount; ++j)
                    if (std::fabs(g_stations[j].addedDistance - p) <= g_routeTolerance) at = &g_stations[j];
                ASSERT_NE(at, nullptr) << what << " stake at " << p;
                const Pose want = built.path.At(at->addedDistance);
                EXPECT_NEAR(Dist(at->x, at->y, want.p.x, want.p.y), 0, close) << what << " " << at->name;
            }
        }
    }
}

namespace {
// "…（折れ角 18-06-05）。" as degrees.
double BendInMessage(const std::string& text) {
    const std::string mark = "折れ角 ";
    const size_t at = text.find(mark);
    if (at == std::string::npos) return -1;
    int d = 0, m = 0, s = 0;
    if (std::sscanf(text.c_str() + at + mark.size(), "%d-%d-%d", &d, &m, &s) != 3) return -1;
    return d + m / 60.0 + s / 3600.0;
}
}  // namespace

// An egg that does not meet the leg it should lead into (its end, from R down to R2) or
// come from (its start, from R up to R2) is refused with the bend the route would take
// there, and nothing of the IPs changes. A miss within the tolerance is no miss.
TEST_F(RouteCalc, EggThatMissesItsLegIsRefusedWithTheBend) {
    struct Case {
        std::string what;
        std::vector<IpInput> ips;
        size_t eggIp;
        bool refused;
        double bend;  // degrees, of the route as it would run; < 0: not checked
    };
    std::vector<Case> cases;
    const std::string next = "の卵形区間が次の路線区間と接しません";
    const std::string prev = "の卵形区間が前の路線区間と接しません";
    // An egg up from R = 150 to R2 = 400 ending at EP: its start is 520 m from BP, off the
    // first leg, and at 300 m along it the route would turn onto a straight to the start.
    for (double turn : {1.0, -1.0}) {
        cases.push_back({"R < R2 off the first leg", {{"BP", 0, 0}, {"IP", 300, 0, 150, 100, 0, 400}, {"EP", 500, 250 * turn}}, 2, true, -1});
        cases.push_back({"R > R2 off the second leg", {{"BP", 0, 0}, {"IP", 300, 0, 400, 100, 0, 150}, {"EP", 500, 250 * turn}}, 2, true, -1});
    }
    // Layouts that meet their legs, then moved: EP (R > R2) or BP (R < R2) sideways.
    std::vector<EggLayout> layouts = {{400, 100, 150, 1, 0.5, 0, 200, 0}, {150, 100, 400, -1, 2.0, 120, 0, 0},
                                      {300, 200, 900, 1, -1.0, 90, 0, 0, true}, {500, 160, 200, -1, 3.0, 80, 150, 0.5, true}};
    for (const EggLayout& e : RandomEggLayouts(50, 8)) layouts.push_back(e);
    for (size_t k = 0; k < layouts.size(); ++k) {
        const EggLayout& e = layouts[k];
        const BuiltEgg built = Build(e, {-2000, 7000.0 + 50 * k});
        const bool shrinking = e.r > e.r2;
        for (double move : {0.003, -0.004, 0.03, -2.0, 25.0}) {
            Case c{"layout " + std::to_string(k) + " moved " + std::to_string(move), built.ips, built.eggIp, std::fabs(move) > 0.01, -1};
            // EP, or the IP the egg's incoming leg starts at: moved sideways to that leg.
            const size_t moved = shrinking ? c.ips.size() - 1 : built.eggIp - 2;
            const size_t along = shrinking ? moved - 1 : moved + 1;
            const PlanPoint other = {c.ips[along].x, c.ips[along].y};
            const PlanPoint self = {c.ips[moved].x, c.ips[moved].y};
            const double leg = Azimuth(other, self);
            c.ips[moved].x += -std::sin(leg) * move;
            c.ips[moved].y += std::cos(leg) * move;
            const PlanPoint to = {c.ips[moved].x, c.ips[moved].y};
            // The egg stays where it was (it hangs on the point that did not move); the route
            // would bend where it leaves it for the moved point, and at that point.
            // Unless the move turned the IP the other way: that is another egg.
            const PlanPoint b = {c.ips[built.eggIp - 2].x, c.ips[built.eggIp - 2].y};
            const PlanPoint m = {c.ips[built.eggIp - 1].x, c.ips[built.eggIp - 1].y};
            const PlanPoint f = {c.ips[built.eggIp].x, c.ips[built.eggIp].y};
            const bool sameTurn = std::sin(Azimuth(m, f) - Azimuth(b, m)) * e.turn > 0;
            if (sameTurn && shrinking) {
                const Pose end = built.path.EndOf(built.eggPiece);
                const PlanPoint ip = {c.ips[built.eggIp - 1].x, c.ips[built.eggIp - 1].y};
                const double straight = Azimuth(end.p, to);
                c.bend = std::max(AngleBetween(end.theta, straight), AngleBetween(straight, Azimuth(ip, to))) * 180 / kPi;
            } else if (sameTurn && !e.curveBefore) {
                const Pose start = built.path.StartOf(built.eggPiece);
                const PlanPoint ip = {c.ips[built.eggIp - 1].x, c.ips[built.eggIp - 1].y};
                const double straight = Azimuth(to, start.p);
                c.bend = std::max(AngleBetween(Azimuth(to, ip), straight), AngleBetween(straight, start.theta)) * 180 / kPi;
            }
            cases.push_back(c);
        }
    }
    for (const Case& c : cases) {
        ExpectComputedOrRefused(c.ips, c.refused, c.what, [&](const std::string& text) {
            const std::string name = "IP" + std::to_string(c.eggIp);
            const double r = c.ips[c.eggIp - 1].radius, r2 = c.ips[c.eggIp - 1].radius2;
            EXPECT_EQ(text.rfind(name + (r > r2 ? next : prev) + "（折れ角 ", 0), 0u) << c.what << ": " << text;
            const double bend = BendInMessage(text);
            EXPECT_GT(bend, 0) << c.what << ": " << text;
            if (c.bend >= 0) {
                EXPECT_NEAR(bend, c.bend, 1.5 / 3600) << c.what << ": " << text;
            }
        });
    }
}

namespace {
// A curve of IP: a circle, or a clothoid curve A1 - R - A2, turning by ia.
struct CurveShape {
    bool clothoid;
    double rc, a1, a2, ia;
    // The same shape k times as big: every length, the tangents too, grows by k.
    CurveShape Scaled(double k) const { return {clothoid, rc * k, a1 * k, a2 * k, ia}; }
    IpInput At(PlanPoint p) const {
        return clothoid ? IpInput{"IP", p.x, p.y, rc, a1, a2} : IpInput{"IP", p.x, p.y, rc};
    }
    // From where the curve leaves its incoming leg to the IP: R tan(IA/2) for a circle; for
    // a clothoid curve, where the tangent lines of its integrated ends meet.
    double Tangent() const {
        if (!clothoid) return rc * std::tan(ia / 2);
        const double k = 1 / rc, l1 = a1 * a1 / rc, l2 = a2 * a2 / rc;
        const Alignment curve{{0, 0}, 0, {{l1, 0, k}, {ia * rc - (l1 + l2) / 2, k, k}, {l2, k, 0}}};
        const PlanPoint ip = TangentsMeet(curve.StartOf(0), curve.EndOf(2));
        return std::hypot(ip.x, ip.y);
    }
    // From the IP to where the curve joins its outgoing leg: the same curve run backwards.
    double TangentOut() const { return CurveShape{clothoid, rc, a2, a1, ia}.Tangent(); }
};

PlanPoint Along(PlanPoint p, double theta, double s) {
    return {p.x + s * std::cos(theta), p.y + s * std::sin(theta)};
}

const CurveShape kFollowingCurves[] = {{false, 200, 0, 0, 0.6}, {true, 200, 90, 120, 0.8}};

// An egg's clothoid from R to R2 as a piece of an alignment.
struct Egg {
    double r, a, r2;
    Piece AsPiece(double turn) const {
        return {std::fabs(a * a / r - a * a / r2), turn / r, turn / r2};
    }
};
const Egg kEggDown{400, 100, 150}, kEggUp{150, 100, 400};
}  // namespace

// A multiple of the interval right at an egg's free end (from R 2000 down to R2 600 with
// A 600: 420 m from BP, then a straight on to EP) gets its station, and the names after it
// keep to the chainage, the plus stakes' numbers too. Stakes right at that end and beyond.
TEST_F(RouteCalc, IntervalStationAtAFreeEggEndAndNamesByChainage) {
    const Egg egg{2000, 600, 600};
    for (double turn : {1.0, -1.0})
        for (double bpAdded : {0.0, 1000.0}) {
            const Alignment path{{1000, 2000}, 0.3, {egg.AsPiece(turn), {50, 0, 0}}};
            const PlanPoint ip = TangentsMeet(path.StartOf(0), path.EndOf(0));
            const PlanPoint ep = path.EndOf(1).p;
            ResetRouteTestState();
            SetIps({{"BP", 1000, 2000}, {"IP", ip.x, ip.y, egg.r, egg.a, 0, egg.r2}, {"EP", ep.x, ep.y}});
            g_stationInterval = 20;
            g_bpAddedDistance = bpAdded;
            g_plusStakeCount = 2;
            g_plusStakes[1] = bpAdded + 420;
            g_plusStakes[2] = bpAdded + 430;
            const std::string what = "turn " + std::to_string(turn) + " BP at " + std::to_string(bpAdded);
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
            std::vector<std::string> names;
            std::vector<int32_t> numbers;
            for (int32_t k = 1; k <= g_stationCount; ++k) {
                const StationRecord& st = g_stations[k];
                if (st.addedDistance < bpAdded + 400 - 1e-6) continue;
                names.push_back(st.name);
                numbers.push_back(st.number);
                const Pose want = path.At(st.addedDistance - bpAdded);
                EXPECT_NEAR(Dist(st.x, st.y, want.p.x, want.p.y), 0, 1e-3) << what << " " << st.name;
            }
            const std::vector<std::string> wantNames = {"NO20", "NO21", "+10.000", "NO22", "NO23", "EP"};
            EXPECT_EQ(names, wantNames) << what;
            EXPECT_EQ(numbers, (std::vector<int32_t>{20, 21, 21, 22, 23, 23})) << what;
            const StationRecord* at420 = Find("NO21");
            ASSERT_NE(at420, nullptr) << what;
            EXPECT_NEAR(at420->addedDistance, bpAdded + 420, 1e-9) << what;
        }
}

// A circle or a clothoid curve after an egg section shares the leg with it: when its
// tangent reaches back past the egg's end by more than the tolerance, the two overlap and
// the stations would run back along the leg. That is refused naming the overlap, as two
// curves are told, and nothing changes. An egg from R down to R2 ends on the leg (its end
// from the integrated egg); one from R up to R2 ends at the next IP, so only a tangent
// within the tolerance keeps clear of it.
TEST_F(RouteCalc, CurveReachingBackOverAnEggIsRefused) {
    struct Case {
        Egg egg;
        double eggTurn, curveTurn;
        CurveShape shape;
        double over;  // < 0: the shape as it stands, reaching back its own tangent
    };
    std::vector<Case> cases;
    for (const Egg& egg : {kEggDown, kEggUp})
        for (double eggTurn : {1.0, -1.0})
            for (double curveTurn : {1.0, -1.0})
                for (const CurveShape& shape : kFollowingCurves)
                    for (double over : egg.r > egg.r2 ? std::vector<double>{-0.02, 0.005, 0.03, 5.0}
                                                      : std::vector<double>{0.005, 0.03, 10.0})
                        cases.push_back({egg, eggTurn, curveTurn, shape, over});
    // A circle R 200 turning 20 degrees where an egg up to R2 ends: 35.265 m back over it.
    for (double eggTurn : {1.0, -1.0})
        cases.push_back({kEggUp, eggTurn, eggTurn, {false, 200, 0, 0, 20 * kPi / 180}, -1});
    for (const Case& c : cases) {
        const bool shrinking = c.egg.r > c.egg.r2;
        // Built by appending: GCC 12 warns falsely on the long chain of + here.
        std::string what = shrinking ? "R > R2" : "R < R2";
        what += " egg turning " + std::to_string(c.eggTurn);
        what += std::string(", ") + (c.shape.clothoid ? "clothoid" : "circle");
        what += " turning " + std::to_string(c.curveTurn) + ", over " + std::to_string(c.over);
        const PlanPoint bp = {-4000, 2500};
        const double theta0 = 0.7;
        Alignment path{bp, theta0, {}};
        if (!shrinking) path.pieces.push_back({100, 0, 0});
        path.pieces.push_back(c.egg.AsPiece(c.eggTurn));
        const size_t k = path.pieces.size() - 1;
        const Pose end = path.EndOf(k);
        const PlanPoint eggIp = TangentsMeet(path.StartOf(k), end);
        const double eggUses = Dist(eggIp.x, eggIp.y, end.p.x, end.p.y);
        // Up to R2 the egg ends at the curve's IP: the curve is sized to reach back `over`.
        const CurveShape curve = shrinking || c.over < 0 ? c.shape : c.shape.Scaled(c.over / c.shape.Tangent());
        const double over = c.over < 0 ? curve.Tangent() : c.over;
        const double leg = shrinking ? eggUses + curve.Tangent() - over : eggUses;
        const PlanPoint ip = Along(eggIp, end.theta, leg);
        const PlanPoint ep = Along(ip, end.theta + c.curveTurn * curve.ia, 300);
        ExpectComputedOrRefused({{"BP", bp.x, bp.y}, {"IP", eggIp.x, eggIp.y, c.egg.r, c.egg.a, 0, c.egg.r2}, curve.At(ip), {"EP", ep.x, ep.y}},
                                over > 0.01, what, [&](const std::string& text) {
                                    EXPECT_EQ(text, "IP2～IP3間の曲線が重なります。") << what;
                                    EXPECT_EQ(RecordedMessages()[0].buttons & msg::kIconMask, msg::kIconError) << what;
                                });
        if (over <= 0.01) {
            EXPECT_EQ(g_ipPoints[2].curveType, kCurveEgg) << what;
            EXPECT_EQ(g_ipPoints[3].curveType, curve.clothoid ? kCurveClothoid : kCurveCircle) << what;
        }
    }
}

// The other way round an egg is laid after a curve only where it starts at or after the
// curve's end on their shared leg (within the tolerance); starting behind it, it is refused
// naming the overlap, and nothing changes. The same holds for an egg down to R2 followed by
// one up from R to R2.
TEST_F(RouteCalc, EggStartingBehindTheCurveBeforeItIsRefused) {
    const Egg& down = kEggDown;
    const Egg& up = kEggUp;
    struct Case {
        std::string what;
        std::vector<IpInput> ips;
        bool refused;
    };
    std::vector<Case> cases;
    const double tol = 0.01;  // as the route tests set it
    for (double eggTurn : {1.0, -1.0})
        for (double over : {-0.02, 0.005, 0.03, 5.0}) {
            const std::string tail =
                " egg turning " + std::to_string(eggTurn) + ", over " + std::to_string(over);
            // A curve, then an egg: up to R2 it starts on the leg, down to R2 at the curve's IP.
            for (double curveTurn : {1.0, -1.0})
                for (const CurveShape& shape : kFollowingCurves)
                    for (const Egg& egg : {up, down}) {
                        const bool shrinking = egg.r > egg.r2;
                        if (shrinking && over < 0) continue;
                        const Alignment path{{800, -1200}, -2.2, {egg.AsPiece(eggTurn)}};
                        const Pose start = path.StartOf(0), end = path.EndOf(0);
                        const PlanPoint eggIp = TangentsMeet(start, end);
                        const CurveShape curve =
                            shrinking ? shape.Scaled(over / shape.TangentOut()) : shape;
                        const PlanPoint ip =
                            shrinking ? start.p
                                      : Along(start.p, start.theta, -(curve.TangentOut() - over));
                        const PlanPoint bp = Along(ip, start.theta - curveTurn * curve.ia, -300);
                        const PlanPoint ep = shrinking ? Along(end.p, end.theta, 200) : end.p;
                        cases.push_back(
                            {std::string(shrinking ? "R > R2" : "R < R2") +
                                 (shape.clothoid ? " after a clothoid" : " after a circle") +
                                 " turning " + std::to_string(curveTurn) + "," + tail,
                             {{"BP", bp.x, bp.y},
                              curve.At(ip),
                              {"IP", eggIp.x, eggIp.y, egg.r, egg.a, 0, egg.r2},
                              {"EP", ep.x, ep.y}},
                             over > tol});
                    }
            // An egg down to R2 ending on the leg the next egg, up to R2, starts on.
            const Alignment first{{300, 900}, 2.9, {down.AsPiece(eggTurn)}};
            const Pose firstEnd = first.EndOf(0);
            const PlanPoint firstIp = TangentsMeet(first.StartOf(0), firstEnd);
            const Pose secondStart = {Along(firstEnd.p, firstEnd.theta, -over), firstEnd.theta};
            const Alignment second{secondStart.p, secondStart.theta, {up.AsPiece(-eggTurn)}};
            const Pose secondEnd = second.EndOf(0);
            const PlanPoint secondIp = TangentsMeet(secondStart, secondEnd);
            cases.push_back({"R > R2 then R < R2," + tail,
                             {{"BP", first.start.x, first.start.y},
                              {"IP", firstIp.x, firstIp.y, down.r, down.a, 0, down.r2},
                              {"IP", secondIp.x, secondIp.y, up.r, up.a, 0, up.r2},
                              {"EP", secondEnd.p.x, secondEnd.p.y}},
                             over > tol});
        }
    // An egg from R 300 down to R2 150 (A 120) at IP3, after a circle R 200 turning 25
    // degrees at IP2: the egg starts at IP2, 44.339 m of the leg back from the circle's end.
    for (double turn : {1.0, -1.0}) {
        const double ia = 25 * kPi / 180;
        const Alignment egg{{500, 500}, 0.4 + turn * ia, {Egg{300, 120, 150}.AsPiece(turn)}};
        const PlanPoint eggIp = TangentsMeet(egg.StartOf(0), egg.EndOf(0));
        const PlanPoint bp = Along(egg.start, 0.4, -250);
        const PlanPoint ep = Along(egg.EndOf(0).p, egg.EndOf(0).theta, 100);
        const CurveShape circle{false, 200, 0, 0, ia};
        EXPECT_NEAR(circle.TangentOut(), 44.339, 5e-4);
        cases.push_back({"the circle and egg of the report, turning " + std::to_string(turn),
                         {{"BP", bp.x, bp.y},
                          {"IP", egg.start.x, egg.start.y, 200},
                          {"IP", eggIp.x, eggIp.y, 300, 120, 0, 150},
                          {"EP", ep.x, ep.y}},
                         true});
    }
    for (const Case& c : cases) {
        ExpectComputedOrRefused(c.ips, c.refused, c.what, [&](const std::string& text) {
            EXPECT_EQ(text, "IP2～IP3間の曲線が重なります。") << c.what;
        });
    }
}

namespace {
// Random alignments for the route computation, told by their curvature: straights,
// angle points, circles, clothoid curves and egg sections in random order, built piece by
// piece from BP; the IPs are where the tangent lines of each curve's ends meet. A layout
// may carry one conflict on purpose: a straight of negative length between two elements,
// or an egg put where its neighbour's curve already runs.
struct RandomElement {
    enum Kind { kAngle, kCircle, kClothoid, kEggDown, kEggUp } kind = kAngle;
    double turn = 1;  // +1 right, -1 left
    double r = 0, a1 = 0, a2 = 0, r2 = 0;
    double bend = 0;  // angle point: the turn of the route there
    bool enteredCentres = false;
    bool slight = false;  // a bend of a hair: the leg after it is kept long enough to tell
    std::vector<Piece> pieces;  // from its start, no bend before
    double tIn = 0, tOut = 0, length = 0;
    bool isEgg() const { return kind == kEggDown || kind == kEggUp; }
};

// A cheaper pose lookup for a long alignment: the start pose of every piece kept.
struct TrackedAlignment {
    Alignment path;
    std::vector<Pose> starts;  // before the piece's bend
    std::vector<double> from;  // arc length where each piece starts

    explicit TrackedAlignment(const Alignment& a) : path(a) {
        Pose pose{a.start, a.theta0};
        double s = 0;
        for (size_t k = 0; k < a.pieces.size(); ++k) {
            starts.push_back(pose);
            from.push_back(s);
            pose = Run(pose, a.pieces[k], a.pieces[k].length);
            s += a.pieces[k].length;
        }
    }
    static Pose Run(Pose pose, const Piece& piece, double t) {
        return Alignment{pose.p, pose.theta, {piece}}.Into(0, t);
    }
    Pose At(double s) const {
        size_t k = 0;
        while (k + 1 < from.size() && s > from[k + 1]) ++k;
        return Run(starts[k], path.pieces[k], s - from[k]);
    }
    // The direction the route arrives in at s: at a bend, the one before it.
    double HeadingInto(double s) const {
        size_t k = 0;
        while (k + 1 < from.size() && s > from[k + 1] + 1e-3) ++k;
        return s - from[k] <= 1e-3 ? starts[k].theta : Run(starts[k], path.pieces[k], s - from[k]).theta;
    }
};

PlanPoint Rotated(const Pose& frame, PlanPoint local) {
    const double c = std::cos(frame.theta), s = std::sin(frame.theta);
    return {frame.p.x + local.x * c - local.y * s, frame.p.y + local.x * s + local.y * c};
}

struct RandomLayout {
    std::vector<IpInput> ips;
    std::vector<std::array<double, 4>> centres;  // entered egg centres by IP record (0: none)
    Alignment path{{0, 0}, 0, {}};
    bool valid = true;  // the pieces make the route (no conflict built in)
    bool unsure = false;  // a conflict within the tolerance: the route may or may not be refused
    std::vector<double> mainPoints;  // arc lengths of the elements' ends
    double maxA = 0;
    std::string what;
};

const char* KindName(RandomElement::Kind kind) {
    switch (kind) {
        case RandomElement::kAngle: return "angle";
        case RandomElement::kCircle: return "circle";
        case RandomElement::kClothoid: return "clothoid";
        case RandomElement::kEggDown: return "egg R>R2";
        case RandomElement::kEggUp: return "egg R<R2";
    }
    return "";
}

// `extra` draws the bends of a hair and the radii far from the usual, so that the other
// draws, and the layouts without them, stay as they were.
RandomLayout MakeRandomLayout(std::mt19937& rng, double interval, double bpAdded, std::mt19937* extra = nullptr) {
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto extraUniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(*extra); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    // The elements: an R > R2 egg starts at the IP before it, so it follows BP or an angle
    // point; an R < R2 egg ends at the IP after it, an angle point or EP. One conflict at
    // most: an egg put against a curve instead, or a straight of negative length somewhere.
    const bool conflict = chance(0.3);
    bool forcedConflict = conflict && chance(0.5);
    const int count = 1 + pick(5);
    std::vector<RandomElement> elements;
    for (int k = 0; k < count; ++k) {
        RandomElement e;
        const RandomElement::Kind prevKind = elements.empty() ? RandomElement::kAngle : elements.back().kind;
        const bool afterBpOrAngle = elements.empty() || prevKind == RandomElement::kAngle;
        e.kind = static_cast<RandomElement::Kind>(pick(5));
        if (prevKind == RandomElement::kEggUp && e.kind == RandomElement::kEggDown) e.kind = RandomElement::kAngle;
        const bool clash = (e.kind == RandomElement::kEggDown && !afterBpOrAngle) ||
                           (prevKind == RandomElement::kEggUp && e.kind != RandomElement::kAngle);
        if (clash && forcedConflict) forcedConflict = false;
        else if (clash) e.kind = RandomElement::kAngle;
        if (prevKind == RandomElement::kAngle && e.kind == RandomElement::kAngle && !elements.empty())
            e.kind = RandomElement::kCircle;
        e.turn = chance(0.5) ? 1 : -1;
        // Lengths on the grid now and then: an egg's end then falls on a multiple.
        const bool onGrid = chance(0.5);
        switch (e.kind) {
            case RandomElement::kAngle:
                e.bend = e.turn * uniform(0.1, 1.0);
                if (extra && extraUniform(0, 1) < 0.2) {
                    e.bend = e.turn * std::pow(10.0, extraUniform(-6, -1));
                    e.slight = true;
                }
                break;
            case RandomElement::kCircle: {
                e.r = std::round(uniform(60, 800));
                double ia = uniform(0.15, 1.4);
                if (onGrid) ia = std::max(1.0, std::round(ia * e.r / interval)) * interval / e.r;
                // Bends from a micro-radian to near half a turn, radii from a millimetre to
                // the most the route file's field holds, the tangents kept to their legs.
                if (extra && extraUniform(0, 1) < 0.35) {
                    ia = extraUniform(0, 1) < 0.6 ? std::pow(10.0, extraUniform(-6, -0.5)) : extraUniform(0.3, 3.0);
                    e.r = std::pow(10.0, extraUniform(-3, 5.99));
                    e.r = std::min(e.r, 300 / std::tan(ia / 2));
                    e.slight = ia < 0.01;
                }
                e.pieces = {{ia * e.r, e.turn / e.r, e.turn / e.r}};
                break;
            }
            case RandomElement::kClothoid: {
                e.r = std::round(uniform(100, 800));
                e.a1 = chance(0.1) ? 0 : std::round(e.r * uniform(0.3, 0.9));
                e.a2 = chance(0.1) ? 0 : std::round(e.r * uniform(0.3, 0.9));
                const double k = e.turn / e.r;
                if (e.a1 > 0) e.pieces.push_back({e.a1 * e.a1 / e.r, 0, k});
                e.pieces.push_back({uniform(0.05, 0.8) * e.r, k, k});
                if (e.a2 > 0) e.pieces.push_back({e.a2 * e.a2 / e.r, k, 0});
                break;
            }
            case RandomElement::kEggDown:
            case RandomElement::kEggUp: {
                const bool down = e.kind == RandomElement::kEggDown;
                for (;;) {
                    e.r = std::round(uniform(100, 2000));
                    e.a1 = 10 * std::round(uniform(0.3, 1.0) * e.r / 10);
                    const double lr = e.a1 * e.a1 / e.r;
                    double length = uniform(0.2, down ? 2.0 : 0.7) * lr;
                    if (onGrid) length = std::round(length / interval) * interval;
                    if (length < 5 || (!down && length > 0.8 * lr)) continue;
                    e.r2 = e.a1 * e.a1 / (down ? lr + length : lr - length);
                    const double turnBy = std::fabs(e.a1 * e.a1 / (2 * e.r2 * e.r2) - e.a1 * e.a1 / (2 * e.r * e.r));
                    if (turnBy > 0.05 && turnBy < 1.5 && e.r2 > 40) break;
                }
                e.enteredCentres = chance(0.5);
                e.pieces = {Egg{e.r, e.a1, e.r2}.AsPiece(e.turn)};
                break;
            }
        }
        if (!e.pieces.empty()) {
            const Alignment local{{0, 0}, 0, e.pieces};
            const Pose start = local.StartOf(0), end = local.EndOf(e.pieces.size() - 1);
            const PlanPoint ip = TangentsMeet(start, end);
            e.tIn = Dist(0, 0, ip.x, ip.y);
            e.tOut = Dist(ip.x, ip.y, end.p.x, end.p.y);
            e.length = local.Length();
        }
        elements.push_back(e);
    }
    if (elements.back().kind == RandomElement::kAngle && elements.size() > 1 && chance(0.5)) elements.pop_back();

    // Where the conflict goes: before element `conflictAt` (count: before EP).
    RandomLayout out;
    int conflictAt = -1;
    if (conflict && !forcedConflict && !std::any_of(elements.begin() + 1, elements.end(), [&](const RandomElement& e) {
            const RandomElement& p = (&e)[-1];
            return (e.kind == RandomElement::kEggDown && p.kind != RandomElement::kAngle) ||
                   (p.kind == RandomElement::kEggUp && e.kind != RandomElement::kAngle);
        })) {
        std::vector<int> places;
        for (int k = 0; k <= static_cast<int>(elements.size()); ++k) {
            const bool prevTangent = k > 0 && elements[k - 1].kind != RandomElement::kAngle;
            const bool nextTangent = k < static_cast<int>(elements.size()) && elements[k].kind != RandomElement::kAngle;
            if (prevTangent || nextTangent) places.push_back(k);
        }
        if (!places.empty()) conflictAt = places[pick(static_cast<int>(places.size()))];
    }

    const PlanPoint bp = {uniform(-5000, 5000), uniform(-5000, 5000)};
    Pose pose{bp, uniform(-kPi, kPi)};
    out.path = Alignment{bp, pose.theta, {}};
    out.ips.push_back({"BP", bp.x, bp.y});
    out.centres.push_back({0, 0, 0, 0});
    double run = 0, pendingBend = 0;
    out.what = "BP " + std::to_string(bpAdded) + ", interval " + std::to_string(interval);
    for (size_t k = 0; k <= elements.size(); ++k) {
        const bool isEp = k == elements.size();
        const RandomElement* prev = k > 0 ? &elements[k - 1] : nullptr;
        const RandomElement* e = isEp ? nullptr : &elements[k];
        out.what += isEp ? ", EP" : std::string(", ") + KindName(e->kind);
        // The straight before the element: forced where an egg's end is an IP.
        const double prevOut = prev ? prev->tOut : 0;
        const double nextIn = e ? e->tIn : 0;
        double gap;
        if (e && e->kind == RandomElement::kEggDown) {
            gap = -prevOut;
        } else if (prev && prev->kind == RandomElement::kEggUp) {
            gap = -nextIn;
        } else if (static_cast<int>(k) == conflictAt) {
            // Reaching back over the other element, short of the IPs themselves.
            const double room = std::min(prev && prev->kind != RandomElement::kAngle ? prevOut : 1e9,
                                         e && e->kind != RandomElement::kAngle ? nextIn : 1e9);
            gap = -uniform(0.05, 0.6) * std::min(room, 100.0);
            if (!prev || prev->kind == RandomElement::kAngle || !e || e->kind == RandomElement::kAngle)
                gap = std::max(gap, -(prevOut + nextIn) + 2);
            // Between curves of a millimetre's tangents, an overlap within the tolerance is
            // none: a leg of a metre instead.
            if (gap > -0.05) gap = ((prevOut + nextIn < 1) ? 1 - (prevOut + nextIn) : 0) + (prev && prev->slight ? 60 : 0);
        } else {
            const double least = (prevOut + nextIn < 1) ? 1 - (prevOut + nextIn) : 0;
            gap = chance(0.15) ? least : least + uniform(0, 150);
            // After a bend of a hair, a leg long enough that the next IP is seen off the line.
            if (prev && prev->slight && gap < 60) gap += 60;
            // Now and then the element's start or end on a multiple of the interval.
            const double extra = chance(0.5) || !e ? 0 : e->length;
            if (chance(0.6)) {
                const double at = bpAdded + run + gap + extra;
                gap += std::ceil(at / interval) * interval - at;
            }
        }
        if (gap < -1e-9) out.valid = false;
        if (gap < -1e-9 && gap > -0.05) out.unsure = true;
        if (gap > 0) {
            out.path.pieces.push_back({gap, 0, 0, pendingBend});
            pendingBend = 0;
            run += gap;
        } else if (gap < 0) {
            // The only way along these IPs: back along the leg to where the element starts,
            // and round again (what a route that overlaps itself would have to run).
            out.path.pieces.push_back({-gap, 0, 0, pendingBend + kPi});
            pendingBend = kPi;
            run -= gap;
        }
        const PlanPoint start = Along(pose.p, pose.theta, gap);
        if (isEp) {
            out.ips.push_back({"EP", start.x, start.y});
            out.centres.push_back({0, 0, 0, 0});
            out.mainPoints.push_back(run);
            break;
        }
        out.what += " (R " + std::to_string(e->r) + " A " + std::to_string(e->a1) + "/" + std::to_string(e->a2) +
                    " R2 " + std::to_string(e->r2) + " turn " + std::to_string(e->turn) + ")";
        if (e->kind == RandomElement::kAngle) {
            out.ips.push_back({"IP", start.x, start.y});
            out.centres.push_back({0, 0, 0, 0});
            pose = {start, pose.theta + e->bend};
            pendingBend += e->bend;
            out.mainPoints.push_back(run);
            continue;
        }
        const Pose from{start, pose.theta};
        const PlanPoint ip = Along(start, pose.theta, e->tIn);
        const Alignment local{{0, 0}, 0, e->pieces};
        const Pose localEnd = local.EndOf(e->pieces.size() - 1);
        IpInput input{"IP", ip.x, ip.y, e->r, e->a1, e->a2, e->r2};
        out.ips.push_back(input);
        std::array<double, 4> centre{0, 0, 0, 0};
        if (e->isEgg() && e->enteredCentres) {
            const PlanPoint m1 = Rotated(from, {0, e->turn * e->r});
            const PlanPoint m2 = Rotated(from, Along(localEnd.p, localEnd.theta + e->turn * kPi / 2, e->r2));
            centre = {m1.x, m1.y, m2.x, m2.y};
        }
        out.centres.push_back(centre);
        for (size_t j = 0; j < e->pieces.size(); ++j) {
            Piece piece = e->pieces[j];
            if (j == 0) piece.bendBefore = pendingBend;
            out.path.pieces.push_back(piece);
        }
        pendingBend = 0;
        out.mainPoints.push_back(run);
        run += e->length;
        out.mainPoints.push_back(run);
        pose = {Rotated(from, localEnd.p), pose.theta + localEnd.theta};
        for (const double a : {e->a1, e->a2}) out.maxA = std::max(out.maxA, a);
    }
    return out;
}

// The first leg whose two ends use more of it than it has, from the IPs and the tangent
// lengths of the elements alone: the IP records around it, and whether both are curves.
struct Conflict {
    size_t from = 0, to = 0;  // IP record numbers; 0: none
    double leg = 0, usedA = 0, usedB = 0;
    bool bothCurves = false, eggA = false, eggB = false, egg = false;
};
}  // namespace

// Every random layout either computes to a route whose stations stand where their chainage
// says along the alignment, or is refused naming the leg whose two ends overlap.
TEST_F(RouteCalc, RandomAlignmentsComputeOrNameTheirConflict) {
    const int layouts = testsupport::RandomCaseCount(100);
    std::mt19937 rng(20261212);
    std::mt19937 extra(67);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double intervals[] = {10, 20, 25, 12.5, 50};
    int clean = 0, refused = 0, told = 0, toldWrong = 0, withSp = 0, unsure = 0;
    route_round_trip::Counts trips;
    auto failures = [] { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
    for (int n = 0; n < layouts; ++n) {
        const double interval = intervals[n % 5];
        const double bpAdded = n % 3 == 0 ? 0 : n % 3 == 1 ? interval * std::round(uniform(1, 200)) : std::round(uniform(1, 5000) * 1000) / 1000;
        const RandomLayout layout = MakeRandomLayout(rng, interval, bpAdded, &extra);
        if (layout.unsure) {
            ++unsure;
            continue;
        }
        const std::string what = "layout " + std::to_string(n) + ": " + layout.what;
        SCOPED_TRACE(what);
        const int failuresBefore = failures();
        ResetRouteTestState();
        SetIps(layout.ips);
        for (size_t k = 0; k < layout.centres.size(); ++k) {
            const auto& c = layout.centres[k];
            if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0) continue;
            g_ipPoints[k + 1].ke1X = c[0];
            g_ipPoints[k + 1].ke1Y = c[1];
            g_ipPoints[k + 1].ke2X = c[2];
            g_ipPoints[k + 1].ke2Y = c[3];
        }
        g_stationInterval = interval;
        g_bpAddedDistance = bpAdded;
        g_stationNaming = n % 4 == 3 ? 2 : 0;
        // Extensions before BP (now and then from a multiple) and after EP.
        double back = n % 4 == 1 ? std::round(uniform(1, 120) * 10) / 10 : 0;
        if (back > 0 && n % 8 == 1) back = bpAdded - std::floor((bpAdded - back) / interval) * interval;
        const double forward = n % 3 == 2 ? std::round(uniform(1, 120) * 1000) / 1000 : 0;
        g_bpBackDistance = back;
        g_epForwardDistance = forward;
        g_firstStationNumber = n % 5 == 4 ? 3 : 1;
        // Auxiliary stations at the angle points now and then, with cut widths to widen by.
        g_makeAuxStations = n % 7 < 3 ? 1 : 0;
        // Every other route with the single curves' SP.
        g_outputSingleCurveSp = n % 2;
        g_leftCutWidth = std::round(uniform(0, 40) * 10) / 10;
        g_rightCutWidth = std::round(uniform(0, 40) * 10) / 10;
        const double length = layout.path.Length();
        // Plus stakes: at the elements' ends (egg ends among them) and a hair either side,
        // on and next to the grid, on the extensions, and anywhere.
        std::vector<double> stakes;
        if (layout.valid) {
            for (const double m : layout.mainPoints) {
                if (uniform(0, 1) < 0.4) stakes.push_back(bpAdded + m);
                if (uniform(0, 1) < 0.2) stakes.push_back(bpAdded + m + uniform(-0.009, 0.009));
            }
            for (int k = 0; k < 3; ++k) stakes.push_back(bpAdded + uniform(-back, length + forward));
            stakes.push_back(std::ceil(bpAdded / interval) * interval + interval + 0.004);
            std::erase_if(stakes, [&](double p) { return p < bpAdded - back || p > bpAdded + length + forward; });
            std::sort(stakes.begin(), stakes.end());
            g_plusStakeCount = static_cast<int32_t>(stakes.size());
            for (size_t k = 0; k < stakes.size(); ++k) g_plusStakes[k + 1] = stakes[k];
        }
        const std::vector<IpPoint> before(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);

        // The conflict, seen from the IPs: on each leg, what the element at each end uses.
        Conflict conflict;
        {
            const size_t count = layout.ips.size();
            auto uses = [&](size_t record, bool outgoing, double leg) {
                const IpInput& ip = layout.ips[record - 1];
                if (record == 1 || record == count || ip.radius <= 0) return 0.0;
                const bool egg = ip.radius2 > 0;
                if (egg && (ip.radius > ip.radius2) == !outgoing) return leg;  // the egg's fixed end
                // The tangent from the element's own integrated curvature.
                const double k = 1 / ip.radius;
                const IpInput& a = layout.ips[record - 2];
                const IpInput& b = layout.ips[record];
                const double turnIn = std::atan2(ip.y - a.y, ip.x - a.x), turnOut = std::atan2(b.y - ip.y, b.x - ip.x);
                double ia = std::fmod(turnOut - turnIn + 3 * kPi, 2 * kPi) - kPi;
                const double side = ia > 0 ? 1 : -1;
                ia = std::fabs(ia);
                std::vector<Piece> pieces;
                if (egg) {
                    pieces = {Egg{ip.radius, ip.a1, ip.radius2}.AsPiece(side)};
                } else {
                    const double l1 = ip.a1 * ip.a1 / ip.radius, l2 = ip.a2 * ip.a2 / ip.radius;
                    if (l1 > 0) pieces.push_back({l1, 0, side * k});
                    pieces.push_back({(ia - (l1 + l2) / (2 * ip.radius)) * ip.radius, side * k, side * k});
                    if (l2 > 0) pieces.push_back({l2, side * k, 0});
                }
                const Alignment local{{0, 0}, 0, pieces};
                const Pose end = local.EndOf(pieces.size() - 1);
                const PlanPoint meet = TangentsMeet(local.StartOf(0), end);
                return outgoing ? Dist(meet.x, meet.y, end.p.x, end.p.y) : std::hypot(meet.x, meet.y);
            };
            for (size_t r = 1; r < count && conflict.from == 0; ++r) {
                const IpInput& a = layout.ips[r - 1];
                const IpInput& b = layout.ips[r];
                const double leg = Dist(a.x, a.y, b.x, b.y);
                const double usedA = uses(r, true, leg), usedB = uses(r + 1, false, leg);
                if (usedA + usedB > leg + g_routeTolerance) {
                    conflict.from = r;
                    conflict.to = r + 1;
                    conflict.leg = leg;
                    conflict.usedA = usedA;
                    conflict.usedB = usedB;
                    conflict.bothCurves = usedA > 0 && usedB > 0;
                    conflict.eggA = r > 1 && a.radius2 > 0;
                    conflict.eggB = r + 1 < count && b.radius2 > 0;
                    conflict.egg = conflict.eggA || conflict.eggB;
                }
            }
        }
        EXPECT_EQ(conflict.from != 0, !layout.valid);

        CalcRoute();
        bool toldAndComputed = false;
        if (conflict.from != 0) {
            // Refused where it is first seen, with the IPs kept: no route whose stations run
            // back along a leg. An egg's fixed end reaching over a curve is an overlap; else a
            // tangent longer than its leg is named before two tangents that overlap.
            const std::string pair = (conflict.from == 1 ? "BP1" : "IP" + std::to_string(conflict.from)) + "～" +
                                     (conflict.to == layout.ips.size() ? "EP" : "IP") + std::to_string(conflict.to);
            const std::string overlap = pair + "間の曲線が重なります。";
            const std::string tooLong = pair + "間の接線長が路線区間より長くなります。";
            const bool longA = conflict.usedA > conflict.leg + g_routeTolerance;
            const bool longB = conflict.usedB > conflict.leg + g_routeTolerance;
            std::string want;
            if (conflict.eggA)
                want = longA ? tooLong : overlap;
            else if (conflict.eggB)
                want = conflict.usedA > 0 ? overlap : tooLong;
            else
                want = longA || longB ? tooLong : overlap;
            ASSERT_FALSE(Messages().empty());
            EXPECT_EQ(Messages(), std::vector<std::string>{want});
            EXPECT_EQ(RecordedMessages()[0].buttons & msg::kIconMask, msg::kIconError);
            EXPECT_EQ(g_stationCount, 0);
            for (size_t j = 0; j < before.size(); ++j)
                EXPECT_EQ(std::memcmp(&before[j], &g_ipPoints[j + 1], sizeof(IpPoint)), 0) << "IP record " << j + 1;
            if (g_stationCount == 0) {
                if (failures() == failuresBefore) ++refused;
                continue;
            }
            // Computed all the same: its stations must still stand where their chainage
            // says, along the only way these IPs allow.
            toldAndComputed = true;
        } else {
            ASSERT_TRUE(Messages().empty()) << Messages()[0];
        }
        const int failuresBeforeStations = failures();
        // The witness runs on straight over the extensions.
        Alignment extended = layout.path;
        if (back > 0) {
            extended.start = Along(extended.start, extended.theta0, -back);
            extended.pieces.insert(extended.pieces.begin(), Piece{back, 0, 0});
        }
        if (forward > 0) extended.pieces.push_back({forward, 0, 0});
        const double origin = bpAdded - back, reach = extended.Length();
        const TrackedAlignment track(extended);
        const double close = 1e-6 + 5e-7 * layout.maxA;
        const int32_t last = g_ipPointCount;
        EXPECT_NEAR(g_ipPoints[last].addedDistance - bpAdded, length, close);
        // Where on the alignment a point lies, found from the point alone: the nearest of
        // samples a metre apart, then a few Newton steps along the tangent.
        std::vector<std::pair<double, PlanPoint>> samples;
        for (size_t k = 0; k < track.path.pieces.size(); ++k) {
            const Piece& piece = track.path.pieces[k];
            Pose pose = track.starts[k];
            pose.theta += piece.bendBefore;
            const int steps = static_cast<int>(std::ceil(piece.length));
            for (int i = 0; i <= steps; ++i) {
                const double t0 = piece.length * i / steps;
                samples.push_back({track.from[k] + t0, pose.p});
                if (i == steps) break;
                const double t1 = piece.length * (i + 1) / steps;
                auto k01 = [&](double t) { return piece.k0 + (piece.k1 - piece.k0) * t / piece.length; };
                pose = TrackedAlignment::Run(pose, {t1 - t0, k01(t0), k01(t1)}, t1 - t0);
            }
        }
        auto arcOf = [&](double x, double y, double* off) {
            double best = 0, bestD = 1e300;
            for (const auto& [s, p] : samples) {
                const double d = Dist(x, y, p.x, p.y);
                if (d < bestD) {
                    bestD = d;
                    best = s;
                }
            }
            for (int k = 0; k < 4; ++k) {
                const Pose p = track.At(best);
                best = std::clamp(best + (x - p.p.x) * std::cos(p.theta) + (y - p.p.y) * std::sin(p.theta), 0.0, reach);
            }
            const Pose p = track.At(best);
            *off = Dist(x, y, p.p.x, p.p.y);
            return best;
        };
        auto multiplesUpTo = [&](double c) {
            return std::max(0.0, std::floor(c / interval) - std::floor(bpAdded / interval));
        };

        // Auxiliary stations stand off the alignment, on the legs extended past their angle
        // point, and go back in chainage after it: checked on their own below.
        auto isAux = [](const StationRecord& st) { return st.kind == 33 || st.kind == 34; };
        double prevArc = 0, prevC = bpAdded;
        int32_t prevJ = 0;
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& st = g_stations[j];
            if (isAux(st)) continue;
            const double c = st.addedDistance;
            const Pose want = track.At(c - origin);
            EXPECT_NEAR(Dist(st.x, st.y, want.p.x, want.p.y), 0, close) << st.name << " at " << c;
            double off = 0;
            const double arc = arcOf(st.x, st.y, &off);
            EXPECT_NEAR(off, 0, close) << st.name;
            if (prevJ > 0) {
                const StationRecord& was = g_stations[prevJ];
                EXPECT_GE(c, prevC) << st.name;
                EXPECT_NEAR(c - prevC, arc - prevArc, 2 * close) << st.name << " after " << was.name;
                // One station to a spot: a main point on a multiple or a plus stake takes
                // the place of the interval station there.
                // A circle's EC is always made, also on an arc shorter than the tolerance.
                const bool arcEnds = (was.kind == kStationKe1 || was.kind == kStationKe1OnBp ||
                                      was.kind == kStationKe1OnKa2 || was.kind == kStationKe1OnKe2) &&
                                     (st.kind == kStationKe2 || st.kind == kStationKa1OnKe2 ||
                                      st.kind == kStationKe1OnKe2 || st.kind == kStationEpOnKe2);
                EXPECT_GT(c - prevC, arcEnds ? 0.0 : g_routeTolerance) << st.name << " and " << was.name << " at " << c;
                // Each station ahead of the one before, in the direction of travel there.
                const double heading = track.HeadingInto(prevC - origin);
                if (c - prevC > close) {
                    EXPECT_GT((st.x - was.x) * std::cos(heading) + (st.y - was.y) * std::sin(heading), 0)
                        << st.name << " runs back from " << was.name;
                }
            }
            prevArc = arc;
            prevC = c;
            prevJ = j;
            // Numbers (and interval names) by chainage: N counts the multiples after BP.
            int32_t lo = g_firstStationNumber - 1 + static_cast<int32_t>(multiplesUpTo(c - g_routeTolerance));
            int32_t hi = g_firstStationNumber - 1 + static_cast<int32_t>(multiplesUpTo(c + g_routeTolerance));
            // Before BP: counted away from it, -1, -2, ... or one below the first number on.
            const bool beforeBp = st.kind == 22;
            if (beforeBp) {
                const int k = static_cast<int>(std::floor((bpAdded - 1e-6) / interval) - std::llround(c / interval)) + 1;
                lo = hi = g_firstStationNumber == 1 ? -k : g_firstStationNumber - k;
                if (g_stationNaming == 2) lo = hi = 0;
            }
            if (st.kind == 0) lo = hi = 0;
            // BP keeps number 0 whatever main point it also stands for.
            if (std::strcmp(st.name, "BP") != 0) {
                EXPECT_GE(st.number, lo) << st.name << " at " << c;
                EXPECT_LE(st.number, hi) << st.name << " at " << c;
            }
            const std::string name = st.name;
            const bool intervalName = g_stationNaming == 2 ? (!name.empty() && name[0] != '+' && name.find('+') != std::string::npos)
                                                           : name.rfind("NO", 0) == 0;
            if (intervalName) {
                EXPECT_NEAR(c / interval, std::round(c / interval), 1e-9) << name << " at " << c;
                char wantName[32];
                if (g_stationNaming == 2) {
                    const int hundreds = static_cast<int>(std::trunc(c * 0.01));
                    std::snprintf(wantName, sizeof wantName, "%d+%.2d", hundreds, static_cast<int>(std::trunc(c - 100.0 * hundreds)));
                } else if (beforeBp) {
                    std::snprintf(wantName, sizeof wantName, "NO%d", lo);
                } else {
                    std::snprintf(wantName, sizeof wantName, "NO%d", g_firstStationNumber - 1 + static_cast<int>(std::llround(multiplesUpTo(c + g_routeTolerance))));
                }
                EXPECT_EQ(name, wantName) << "at " << c;
            }
        }
        // A station at every multiple of the interval and at every plus stake.
        std::vector<double> wanted = stakes;
        for (double m = (std::floor((origin + g_routeTolerance) / interval) + 1) * interval;
             m < origin + reach - g_routeTolerance; m += interval)
            wanted.push_back(m);
        if (back > 0) wanted.push_back(origin);
        if (forward > 0) wanted.push_back(origin + reach);
        for (const double c : wanted) {
            bool found = false;
            for (int32_t j = 1; j <= g_stationCount && !found; ++j)
                found = !isAux(g_stations[j]) && std::fabs(g_stations[j].addedDistance - c) <= g_routeTolerance;
            EXPECT_TRUE(found) << "chainage " << c;
        }
        // Each multiple after BP: its interval station, or a main point standing there that
        // uses its number (the next interval station is named by chainage all the same).
        for (double m = (std::floor((bpAdded + g_routeTolerance) / interval) + 1) * interval;
             m < origin + reach - g_routeTolerance; m += interval) {
            // A plus stake may stand beside it, more than the tolerance from the main point.
            bool taken = false;
            for (int32_t j = 1; j <= g_stationCount; ++j) {
                const StationRecord& st = g_stations[j];
                if (isAux(st) || std::fabs(st.addedDistance - m) > g_routeTolerance) continue;
                const bool intervalKind = st.kind == 2 || st.kind == 4 || st.kind == 6 || st.kind == 9;
                const bool plusStake = st.name[0] == '+';
                if (plusStake) continue;
                taken = true;
                if (intervalKind || st.kind == 40) {
                    const int32_t want = g_firstStationNumber - 1 + static_cast<int32_t>(std::llround(multiplesUpTo(m)));
                    EXPECT_EQ(st.number, want) << st.name << " at the multiple " << m;
                }
            }
            EXPECT_TRUE(taken) << "the multiple " << m << " has neither its station nor a main point";
        }
        // Auxiliary stations: around each angle point whose outer corner reaches 0.2
        // interval, at distances t = h, h - I, ... down to 0.2 I from it, h = W tan(bend / 2)
        // with W the cut width outside the bend: "+k" on the incoming leg run on past the
        // point, then the point, then "-k" on the outgoing leg run back before it.
        std::vector<bool> auxSeen(static_cast<size_t>(g_stationCount) + 1, false);
        bool auxUnsure = false;
        for (size_t r = 1; r + 1 < layout.ips.size(); ++r) {
            if (layout.ips[r].radius > 0) continue;
            // The angle point's station (it may stand for a curve's start there as well).
            int32_t j = 0;
            for (int32_t k = 1; k <= g_stationCount && j == 0; ++k)
                if (!isAux(g_stations[k]) && Dist(layout.ips[r].x, layout.ips[r].y, g_stations[k].x, g_stations[k].y) < 1e-6)
                    j = k;
            ASSERT_GT(j, 0) << "angle point " << r + 1;
            const StationRecord& ipSt = g_stations[j];
            const IpInput& a = layout.ips[r - 1];
            const IpInput& ip = layout.ips[r];
            const IpInput& b = layout.ips[r + 1];
            const double l1 = Dist(a.x, a.y, ip.x, ip.y), l2 = Dist(ip.x, ip.y, b.x, b.y);
            const PlanPoint u1{(ip.x - a.x) / l1, (ip.y - a.y) / l1}, u2{(b.x - ip.x) / l2, (b.y - ip.y) / l2};
            const double cross = u1.x * u2.y - u1.y * u2.x, dot = u1.x * u2.x + u1.y * u2.y;
            const double w = cross > 0 ? g_leftCutWidth : g_rightCutWidth;
            const double h = w * std::tan(std::atan2(std::fabs(cross), dot) / 2);
            std::vector<double> ts;
            if (g_makeAuxStations)
                for (double t = h; t >= 0.2 * interval - 1e-9 * interval; t -= interval) ts.insert(ts.begin(), t);
            // Too near the threshold to tell which side the computation falls on.
            const double q = (h - 0.2 * interval) / interval;
            if (std::fabs(q - std::round(q)) < 1e-6) {
                auxUnsure = true;
                continue;
            }
            const int m = static_cast<int>(ts.size());
            const std::string base = ipSt.name;
            ASSERT_GE(j - m, 1) << base;
            ASSERT_LE(j + m, g_stationCount) << base;
            const Pose at = track.At(ipSt.addedDistance - origin);
            for (int k = 1; k <= m; ++k) {
                const double t = ts[k - 1];
                for (const int side : {1, -1}) {
                    const StationRecord& st = g_stations[side > 0 ? j - m + k - 1 : j + k];
                    auxSeen[side > 0 ? j - m + k - 1 : j + k] = true;
                    const PlanPoint u = side > 0 ? u1 : u2;
                    EXPECT_EQ(std::string(st.name), base + (side > 0 ? "+" : "-") + std::to_string(k));
                    EXPECT_EQ(st.kind, side > 0 ? 33 : 34) << st.name;
                    EXPECT_EQ(st.number, ipSt.number) << st.name;
                    EXPECT_NEAR(st.addedDistance, ipSt.addedDistance + side * t, 1e-6) << st.name;
                    EXPECT_NEAR(Dist(st.x, st.y, at.p.x + side * t * u.x, at.p.y + side * t * u.y), 0, close + 1e-6)
                        << st.name;
                }
            }
        }
        for (int32_t j = 1; j <= g_stationCount; ++j)
            EXPECT_TRUE(auxUnsure || !isAux(g_stations[j]) || auxSeen[j]) << g_stations[j].name << " stands at no angle point";
        // Every stake at its width on the normal of the alignment, left of travel on the
        // left, by the alignment's own curvature: but at an angle point (its cut line runs
        // along the bisector) and where its auxiliary stations clip the cut lines.
        {
            double maxK = 0;
            for (const Piece& piece : track.path.pieces) maxK = std::max({maxK, std::fabs(piece.k0), std::fabs(piece.k1)});
            // The stations at an angle point, also those that stand for a main point there.
            std::vector<double> anglePoints;
            for (int32_t i = 2; i < g_ipPointCount; ++i)
                if (g_ipPoints[i].curveType == kCurveNone) anglePoints.push_back(g_ipPoints[i].addedDistance);
            const bool clipped = g_makeAuxStations && !anglePoints.empty();
            // The clothoid series stops at terms of 1e-7: an egg's origin tangent, taken from
            // its circles' centres (a few metres apart, some of them), carries up to some
            // 1e-4 rad of it.
            const double square = 1e-6 + 4 * close * maxK + (layout.maxA > 0 ? 3e-4 : 0.0);
            for (int32_t j = 1; j <= g_stationCount; ++j) {
                const StationRecord& st = g_stations[j];
                if (IsAuxStation(st.kind) || (clipped && st.kind == kStationOnStraight)) continue;
                if (std::any_of(anglePoints.begin(), anglePoints.end(),
                                [&](double a) { return std::fabs(a - st.addedDistance) < 1e-3; }))
                    continue;
                EXPECT_NEAR(Dist(st.x, st.y, st.leftX, st.leftY), g_leftCutWidth, 1e-6) << st.name << " at " << st.addedDistance;
                EXPECT_NEAR(Dist(st.x, st.y, st.rightX, st.rightY), g_rightCutWidth, 1e-6) << st.name << " at " << st.addedDistance;
                const double h = track.At(st.addedDistance - origin).theta;
                const double tx = std::cos(h), ty = std::sin(h);
                if (g_leftCutWidth > 0) {
                    EXPECT_NEAR(((st.leftX - st.x) * tx + (st.leftY - st.y) * ty) / g_leftCutWidth, 0, square)
                        << st.name << " at " << st.addedDistance;
                    EXPECT_LT(tx * (st.leftY - st.y) - ty * (st.leftX - st.x), 0) << st.name << " at " << st.addedDistance;
                }
                if (g_rightCutWidth > 0) {
                    EXPECT_NEAR(((st.rightX - st.x) * tx + (st.rightY - st.y) * ty) / g_rightCutWidth, 0, square)
                        << st.name << " at " << st.addedDistance;
                }
            }
        }
        if (g_outputSingleCurveSp) ++withSp;
        if (toldAndComputed) {
            ++told;
            if (failures() != failuresBeforeStations) ++toldWrong;
        } else if (failures() == failuresBefore) {
            ++clean;
            // The route through the program's own files and back.
            route_round_trip::ExpectRouteFilesComeBack(what, &trips);
        }
    }
    std::printf("random alignments: %d clean routes (%d with SP), %d refused, %d told and computed (%d with stations wrong), "
                "%d left out (an overlap within the tolerance), of %d\n",
                clean, withSp, refused, told, toldWrong, unsure, layouts);
    std::printf("random alignments through the files: of %d routes, %d whole through .ALG/.YSO/.RSN, %d through SIMA, %d through alignment XML\n",
                trips.routes, trips.documents, trips.sima, trips.xml);
}

// A single circle near 1e6 on legs exactly as long as its tangents, a hair longer or
// shorter, and shorter by about the tolerance; bends of a hair, of 60 degrees and of near
// half a turn. A leg short by more than the tolerance is refused, one within it taken; a
// taken route has one station to each spot and every station where the closed form of
// the straights and the arc puts its chainage.
TEST_F(RouteCalc, ACircleOnLegsJustLongEnoughForItIsTakenOrRefused) {
    struct Bend {
        double ia, r;
    };
    const double tol = 0.01;  // the route tolerance
    const Bend bends[] = {{1e-4, 1e6}, {kPi / 3, 50}, {kPi - 2e-3, 0.05}};
    std::vector<double> deltas = testsupport::HairOffsets();
    for (double d : {-tol - 1e-3, -tol + 1e-3, tol}) deltas.push_back(d);
    const double x0 = 1e6, y0 = -2e5, theta = 0.7;
    int32_t cases = 0;
    for (const Bend& b : bends)
        for (double turn : {1.0, -1.0})
            for (double d1 : deltas)
                for (double d2 : {0.0, d1}) {
                    const double tl = b.r * std::tan(b.ia / 2);
                    const double u1x = std::cos(theta), u1y = std::sin(theta);
                    const double th2 = theta + turn * b.ia, u2x = std::cos(th2), u2y = std::sin(th2);
                    const double ipx = x0, ipy = y0;
                    const double l1 = tl + d1, l2 = tl + d2;
                    const std::vector<IpInput> ips = {{"BP", ipx - l1 * u1x, ipy - l1 * u1y},
                                                      {"IP", ipx, ipy, b.r},
                                                      {"EP", ipx + l2 * u2x, ipy + l2 * u2y}};
                    const std::string what = "IA " + std::to_string(b.ia) + " turn " + std::to_string(turn) +
                                             " legs short by " + std::to_string(-d1) + ", " + std::to_string(-d2);
                    const bool refused = d1 < -tol - 1e-4 || d2 < -tol - 1e-4;
                    ++cases;
                    ExpectComputedOrRefused(ips, refused, what, [&](const std::string& text) {
                        EXPECT_NE(text.find("接線長が路線区間より長くなります"), std::string::npos) << what << ": " << text;
                    });
                    if (refused || HasFailure()) {
                        if (HasFailure()) return;
                        continue;
                    }
                    // Where the route is at chainage c: back along the first leg to BC when it
                    // lies behind BP, the arc, then on along the second leg from EC.
                    const double bcx = ipx - tl * u1x, bcy = ipy - tl * u1y;
                    const double ecx = ipx + tl * u2x, ecy = ipy + tl * u2y;
                    const double bpx = ips[0].x, bpy = ips[0].y;
                    const double ke1 = std::fabs(d1), ke2 = ke1 + b.r * b.ia;
                    const double nx = -u1y * turn, ny = u1x * turn;  // toward the centre
                    // IPs near 1e6 fix the bend to some 1e-12 rad: on a long radius that is
                    // micrometres of arc.
                    const double near = 1e-6 + 1e-11 * b.r;
                    auto expected = [&](double c, double* x, double* y) {
                        if (c <= ke1) {
                            const double t = d1 >= 0 ? c : -c;
                            *x = bpx + t * u1x, *y = bpy + t * u1y;
                        } else if (c <= ke2) {
                            const double a = (c - ke1) / b.r;
                            *x = bcx + b.r * std::sin(a) * u1x + b.r * (1 - std::cos(a)) * nx;
                            *y = bcy + b.r * std::sin(a) * u1y + b.r * (1 - std::cos(a)) * ny;
                        } else {
                            *x = ecx + (c - ke2) * u2x, *y = ecy + (c - ke2) * u2y;
                        }
                    };
                    for (int32_t k = 1; k <= g_stationCount; ++k) {
                        const StationRecord& st = g_stations[k];
                        double x = 0, y = 0;
                        expected(st.addedDistance, &x, &y);
                        // A main point a hair from another keeps the other's spot.
                        const double slack = st.kind == kStationOnArc || st.kind == kStationOnStraight ? near : tol;
                        EXPECT_LE(Dist(x, y, st.x, st.y), slack) << what << " " << st.name;
                        if (k > 1) {
                            EXPECT_GE(Dist(g_stations[k - 1].x, g_stations[k - 1].y, st.x, st.y), tol - 1e-9)
                                << what << ": " << g_stations[k - 1].name << " and " << st.name << " at one spot";
                        }
                    }
                    EXPECT_NEAR(g_ipPoints[3].addedDistance, ke2 + std::fabs(d2), near) << what;
                    // EP within the tolerance of EC is EC's station.
                    EXPECT_NEAR(g_stations[g_stationCount].addedDistance, ke2 + std::fabs(d2), tol + 1e-6) << what;
                }
    EXPECT_GT(cases, 100);
}

// A circle whose BC or EC falls on a multiple of the interval, exactly or a hair beside it,
// with plus stakes on and a hair either side of BP, BC, EC and EP: every stake and multiple
// gets its station or leaves its spot to the main point there, no spot gets two, and each
// station stands where its chainage puts it.
TEST_F(RouteCalc, MultiplesAndPlusStakesAtTheEndsOfACircleGiveOneStationToASpot) {
    const double r = 50, ia = kPi / 3, tol = 0.01, leg = 100;
    const double tl = r * std::tan(ia / 2), arc = r * ia;
    const double x0 = 1e6, y0 = -2e5, theta = -2.1;
    const double u1x = std::cos(theta), u1y = std::sin(theta);
    const double u2x = std::cos(theta + ia), u2y = std::sin(theta + ia);
    const double nx = -u1y, ny = u1x;  // a right turn: toward the centre
    int32_t cases = 0;
    for (bool ecOnMultiple : {false, true})
        for (double h : testsupport::HairOffsets(tol)) {
            ResetRouteTestState();
            SetIps({{"BP", x0 - leg * u1x, y0 - leg * u1y}, {"IP", x0, y0, r}, {"EP", x0 + leg * u2x, y0 + leg * u2y}});
            g_stationInterval = 20;
            const double bc = (ecOnMultiple ? 260 - arc : 200) + h;
            const double bp = bc - (leg - tl), ec = bc + arc, ep = ec + leg - tl;
            g_bpAddedDistance = bp;
            std::vector<double> stakes;
            for (double at : {bp, bc, ec, ep})
                for (double d : {0.0, 1e-9, -1e-6, 1e-3, -tol, tol + 1e-3}) stakes.push_back(at + d);
            g_plusStakeCount = static_cast<int32_t>(stakes.size());
            for (size_t k = 0; k < stakes.size(); ++k) g_plusStakes[k + 1] = stakes[k];
            const std::string what = std::string(ecOnMultiple ? "EC" : "BC") + " a hair " + std::to_string(h) + " off a multiple";
            CalcRoute();
            ++cases;
            ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
            ASSERT_GT(g_stationCount, 10) << what;
            // The main points keep their names and spots: a stake the tolerance before one
            // once took BC's station, 1 cm short of it, under the stake's name.
            for (const auto& [name, at] : {std::pair<const char*, double>{"BC2", bc}, {"EC2", ec}, {"EP", ep}}) {
                const StationRecord* st = Find(name);
                if (st == nullptr) {
                    ADD_FAILURE() << what << ": no " << name;
                    continue;
                }
                EXPECT_NEAR(st->addedDistance, at, 1e-6) << what << " " << name;
            }
            const double bcx = x0 - tl * u1x, bcy = y0 - tl * u1y, ecx = x0 + tl * u2x, ecy = y0 + tl * u2y;
            auto expected = [&](double c, double* x, double* y) {
                if (c <= bc) {
                    *x = bcx - (bc - c) * u1x, *y = bcy - (bc - c) * u1y;
                } else if (c <= ec) {
                    const double a = (c - bc) / r;
                    *x = bcx + r * std::sin(a) * u1x + r * (1 - std::cos(a)) * nx;
                    *y = bcy + r * std::sin(a) * u1y + r * (1 - std::cos(a)) * ny;
                } else {
                    *x = ecx + (c - ec) * u2x, *y = ecy + (c - ec) * u2y;
                }
            };
            for (int32_t k = 1; k <= g_stationCount; ++k) {
                const StationRecord& st = g_stations[k];
                double x = 0, y = 0;
                expected(st.addedDistance, &x, &y);
                EXPECT_LE(Dist(x, y, st.x, st.y), 1e-6) << what << " " << st.name << " at " << st.addedDistance;
                if (k > 1) {
                    EXPECT_GT(st.addedDistance, g_stations[k - 1].addedDistance) << what << " " << st.name;
                    EXPECT_GE(st.addedDistance - g_stations[k - 1].addedDistance, tol - 1e-9)
                        << what << ": " << g_stations[k - 1].name << " and " << st.name << " at one spot";
                }
            }
            // Every stake and every multiple from BP to EP has a station within the tolerance.
            std::vector<double> spots = stakes;
            for (double c = std::ceil(bp / 20) * 20; c <= ep; c += 20) spots.push_back(c);
            for (double p : spots) {
                if (p < bp - 1e-9 || p > ep + 1e-9) continue;
                bool found = false;
                for (int32_t k = 1; k <= g_stationCount; ++k)
                    found = found || std::fabs(g_stations[k].addedDistance - p) < tol + 1e-9;
                EXPECT_TRUE(found) << what << ": nothing at " << p;
            }
        }
    EXPECT_EQ(cases, 2 * static_cast<int32_t>(testsupport::HairOffsets(tol).size()));
}

// A stake a hair before a multiple, and the circle's middle a hair after it: the multiple
// takes the stake's spot and the middle the multiple's. Witness: the arc's closed form;
// the stake keeps a station within the tolerance unless the middle's lies within it.
TEST_F(RouteCalc, AStakeBeforeAMultipleTheCircleMiddleTakesKeepsItsStation) {
    const double tol = 0.01, leg = 200;
    struct Case {
        double spPast, stakeBefore;  // the middle after the multiple, the stake before it
        double r = 100, theta = 0.7, turn = 1, base = 0, interval = 20;
        double x0 = 1e6 + 0.25, y0 = -3e5;
    };
    std::vector<Case> cases{{0.0089, 0.0011}, {tol - 1e-7, 2e-7}, {0.005, 0.005 + 1e-12}, {2e-9, tol - 1e-9},
                            {0.004, 0.005}, {0.0089, 0.0009}, {tol - 1e-12, 1e-6}};
    // Drawn: each gap a hair, the tolerance less a hair, or anything under it; radii,
    // directions, sides, chainages near 0 and 1e6, plan positions near 0 and 1e6.
    std::mt19937_64 rng(110);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto gap = [&] {
        const double pick = u(rng), hair = testsupport::LogUniformHair(u(rng));
        return pick < 0.3 ? hair : pick < 0.6 ? tol - std::max(hair, 1e-9) : tol * u(rng);
    };
    for (int32_t n = testsupport::RandomCaseCount(40); n > 0; --n) {
        Case k{gap(), gap()};
        k.r = std::exp(std::log(20.0) + u(rng) * std::log(1e4));
        k.theta = 2 * kPi * u(rng);
        k.turn = u(rng) < 0.5 ? -1 : 1;
        k.interval = u(rng) < 0.5 ? 20 : 40;
        k.base = u(rng) < 0.5 ? 0 : 40 * std::round(25000 * u(rng));
        if (u(rng) < 0.5) k.x0 = 12.5, k.y0 = -7.25;
        cases.push_back(k);
    }
    for (const Case& k : cases) {
        ResetRouteTestState();
        g_stationInterval = k.interval;
        g_outputSingleCurveSp = 1;
        g_bpAddedDistance = k.base;
        const double r = k.r, x0 = k.x0, y0 = k.y0, bc = k.base + 25, multiple = k.base + 40;
        const double sp = multiple + k.spPast, stake = multiple - k.stakeBefore;
        const double ia = 2 * (sp - bc) / r, tl = r * std::tan(ia / 2);
        const double u1x = std::cos(k.theta), u1y = std::sin(k.theta);
        const double u2x = std::cos(k.theta + k.turn * ia), u2y = std::sin(k.theta + k.turn * ia);
        SetIps({{"BP", x0 - (25 + tl) * u1x, y0 - (25 + tl) * u1y}, {"IP", x0, y0, r}, {"EP", x0 + leg * u2x, y0 + leg * u2y}});
        g_plusStakeCount = 1;
        g_plusStakes[1] = stake;
        CalcRoute();
        std::ostringstream what;
        what.precision(12);
        what << "middle " << k.spPast << " past the multiple, stake " << k.stakeBefore << " before it, R " << r
             << " turn " << k.turn << ":";
        for (int32_t j = 1; j <= g_stationCount; ++j) what << " " << g_stations[j].name << "@" << g_stations[j].addedDistance;
        ASSERT_TRUE(Messages().empty()) << what.str();
        const StationRecord* middle = Find("SP2");
        ASSERT_NE(middle, nullptr) << what.str();
        EXPECT_NEAR(middle->addedDistance, sp, 1e-9) << what.str();
        const double bcx = x0 - tl * u1x, bcy = y0 - tl * u1y;
        const double nx = -k.turn * u1y, ny = k.turn * u1x;  // toward the centre
        double nearestStake = 1e300, nearestMultiple = 1e300;
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& st = g_stations[j];
            nearestStake = std::min(nearestStake, std::fabs(st.addedDistance - stake));
            nearestMultiple = std::min(nearestMultiple, std::fabs(st.addedDistance - multiple));
            if (j > 1) {
                EXPECT_GE(st.addedDistance - g_stations[j - 1].addedDistance, tol - 1e-9) << what.str();
            }
            if (st.addedDistance <= bc || st.addedDistance >= 2 * sp - bc) continue;
            const double a = (st.addedDistance - bc) / r;
            const double x = bcx + r * std::sin(a) * u1x + r * (1 - std::cos(a)) * nx;
            const double y = bcy + r * std::sin(a) * u1y + r * (1 - std::cos(a)) * ny;
            EXPECT_LE(Dist(x, y, st.x, st.y), 1e-6) << what.str() << " " << st.name;
        }
        EXPECT_LT(nearestStake, tol) << what.str();
        EXPECT_LT(nearestMultiple, tol) << what.str();
        // Between BC and EC: the middle, and the stake unless the middle lies within the
        // tolerance of it.
        int32_t inside = 0;
        for (int32_t j = 1; j <= g_stationCount; ++j)
            if (g_stations[j].addedDistance > bc + tol && g_stations[j].addedDistance < 2 * sp - bc - tol) ++inside;
        if (std::fabs(sp - stake - tol) > 1e-9) {
            EXPECT_EQ(inside, sp - stake < tol ? 1 : 2) << what.str();
        }
    }
}

// The same for the main points of a clothoid curve: a stake the tolerance (or a hair more or
// less) before each leaves the main point its own station, under its own name.
TEST_F(RouteCalc, PlusStakesTheToleranceBeforeClothoidMainPointsLeaveThemTheirStations) {
    const double tol = 0.01;
    for (double d : {tol - 1e-9, tol, tol + 1e-9}) {
        ResetRouteTestState();
        SetIps({{"BP", 0, 0}, {"IP", 300, 0, 200, 100, 100}, {"EP", 300, 300}});
        g_stationInterval = 20;
        CalcRoute();
        ASSERT_TRUE(Messages().empty());
        const IpPoint ip = g_ipPoints[2];
        const std::pair<const char*, double> mains[] = {
            {"KA2-1", ip.ka1Distance}, {"KE2-1", ip.ke1Distance}, {"KE2-2", ip.ke2Distance}, {"KA2-2", ip.ka2Distance}};
        g_plusStakeCount = 4;
        for (int k = 0; k < 4; ++k) g_plusStakes[k + 1] = mains[k].second - d;
        CalcRoute();
        ASSERT_TRUE(Messages().empty());
        for (const auto& [name, at] : mains) {
            const StationRecord* st = Find(name);
            ASSERT_NE(st, nullptr) << name << " with stakes " << d << " before";
            EXPECT_NEAR(st->addedDistance, at, 1e-9) << name << " with stakes " << d << " before";
        }
    }
}

// Clothoids turn through tau1 + tau2 = (A1^2 + A2^2) / 2R^2; the circle between them has
// the rest of the bend, IA - tau1 - tau2. Bends drawn on and a hair either side of the
// clothoids' turn: an arc of a hair is taken, one down to minus the tolerance is none (KE2
// at KE1), less is refused (the route would run back from KE1 to KE2). The stations'
// chainages never fall.
TEST_F(RouteCalc, ClothoidsTurningThroughMoreThanTheBendAreRefused) {
    auto expectStationsForward = [](const std::string& what) {
        for (int32_t k = 2; k <= g_stationCount; ++k)
            EXPECT_GE(g_stations[k].addedDistance, g_stations[k - 1].addedDistance)
                << what << ": " << g_stations[k - 1].name << " then " << g_stations[k].name;
    };
    const double r = 100, a1 = 80, a2 = 60, tol = 0.01;
    const double turn = (a1 * a1 + a2 * a2) / (2 * r * r);
    std::vector<double> arcs;  // the arc length R (IA - tau1 - tau2) asked for
    for (double d : testsupport::HairOffsets()) arcs.push_back(d);
    // Exactly at the tolerance either answer is right; a millimetre to each side of it.
    for (double d : {tol, -tol + 1e-3, -tol - 1e-3, -20.0, 20.0}) arcs.push_back(d);
    for (const double arc : arcs) {
        for (const double side : {1.0, -1.0}) {
            const double ia = turn + arc / r;
            // The legs long enough for any of these curves, the IP near 1e6.
            const double x0 = 1e6 + 0.123, y0 = -1e6 + 0.456;
            const std::vector<IpInput> ips = {{"BP", x0 - 1000, y0},
                                              {"IP", x0, y0, r, a1, a2},
                                              {"EP", x0 + 1000 * std::cos(ia), y0 + side * 1000 * std::sin(ia)}};
            const std::string what = "arc " + std::to_string(arc) + (side > 0 ? " right" : " left");
            const bool refused = arc < -tol;
            ExpectComputedOrRefused(ips, refused, what, [&](const std::string& text) {
                EXPECT_EQ(text, "IP2のクロソイドが曲がる角度が交角より大きく、円曲線が取れません。") << what;
            });
            if (refused) continue;
            const IpPoint& ip = g_ipPoints[2];
            const double circle = std::max(r * ia - r * turn, 0.0);
            EXPECT_NEAR(ip.ke2Distance - ip.ke1Distance, circle, 1e-6) << what;
            EXPECT_NEAR(ip.ka2Distance - ip.ka1Distance, (a1 * a1 + a2 * a2) / r + circle, 1e-6) << what;
            EXPECT_GE(ip.arcLength, 0.0) << what;
            expectStationsForward(what);
        }
    }

    // Drawn: radii, parameters (none, a hair, up to beyond the radius), directions and the
    // arc on, a hair beside and either side of zero and of minus the tolerance.
    std::mt19937_64 rng(7902);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const int count = testsupport::RandomCaseCount(100);
    int refusedCount = 0;
    for (int n = 0; n < count; ++n) {
        const double rr = std::pow(10.0, uniform(0, 3.5));
        auto drawA = [&] {
            const double u = uniform(0, 1);
            return u < 0.15 ? 0.0 : u < 0.25 ? 1e-3 : rr * uniform(0.05, 1.1);
        };
        const double p1 = drawA(), p2 = drawA();
        const double q1 = std::max(p1, 1e-3), q2 = std::max(p2, 1e-3);
        const double clothoidTurn = (q1 * q1 + q2 * q2) / (2 * rr * rr);
        const double u = uniform(0, 1);
        double arc = u < 0.4   ? testsupport::DrawHairOffset(rng)
                     : u < 0.7 ? -tol + testsupport::DrawHairOffset(rng) * 1e3 + (uniform(0, 1) < 0.5 ? 2e-3 : -2e-3)
                               : uniform(-0.5, 0.5) * rr;
        const double ia = clothoidTurn + arc / rr;
        if (!(ia > 1e-3 && ia < kPi - 0.2) || p1 + p2 == 0) continue;
        // Exactly at the tolerance either answer is right.
        if (std::fabs(arc + tol) < 1e-6) continue;
        const double side = uniform(0, 1) < 0.5 ? 1 : -1, theta = uniform(-kPi, kPi);
        const double x0 = uniform(-1e6, 1e6), y0 = uniform(-1e6, 1e6);
        const double leg = 4 * (q1 * q1 / rr + q2 * q2 / rr + rr * std::tan(ia / 2) + std::fabs(arc)) + 50;
        const std::vector<IpInput> ips = {
            {"BP", x0 - leg * std::cos(theta), y0 - leg * std::sin(theta)},
            {"IP", x0, y0, rr, p1, p2},
            {"EP", x0 + leg * std::cos(theta + side * ia), y0 + leg * std::sin(theta + side * ia)}};
        const std::string what = "case " + std::to_string(n) + ": R " + std::to_string(rr) + " A " + std::to_string(p1) +
                                 "/" + std::to_string(p2) + " arc " + std::to_string(arc);
        const bool refused = arc < -tol;
        refusedCount += refused;
        ExpectComputedOrRefused(ips, refused, what, [&](const std::string& text) {
            EXPECT_EQ(text, "IP2のクロソイドが曲がる角度が交角より大きく、円曲線が取れません。") << what;
        });
        if (HasFailure()) return;
        if (refused) continue;
        const IpPoint& ip = g_ipPoints[2];
        // IPs near 1e6 fix the bend to some 1e-12 rad: micrometres on the longest radius.
        EXPECT_NEAR(ip.ke2Distance - ip.ke1Distance, std::max(arc, 0.0), 1e-6) << what;
        expectStationsForward(what);
    }
    EXPECT_GT(refusedCount, count / 10);
}

// Clothoids turning through the tolerance more than the bend (drawn routes where KE2 came
// out a hair over the tolerance from KE1): they meet with no circle, at one station. The
// centre line never runs back: no chord between stations next on it is longer than their
// chainage gap, as no path is shorter than its chord.
TEST_F(RouteCalc, ClothoidsOverlappingByTheToleranceMeetAtOneStation) {
    struct Case {
        double radius, a, epX, epY;
    };
    const Case cases[] = {{30, 11.150389058460302, 1000054.7629722159, -199973.43441509351},
                          {25, 10.400743502401891, 1000054.6281922845, -199965.70440402292},
                          {25, 11.599701226689143, 1000054.425023549, -199975.330874659},
                          {25, 11.912400677527167, 1000054.3606249999, -199975.61782427764}};
    for (const Case& c : cases) {
        const std::string what = "R " + std::to_string(c.radius) + " A " + std::to_string(c.a);
        ResetRouteTestState();
        SetIps({{"BP", 1000010, -199970}, {"IP", 1000030, -199970, c.radius, c.a, c.a}, {"EP", c.epX, c.epY}});
        g_stationInterval = 2.5;
        CalcRoute();
        ASSERT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
        EXPECT_EQ(g_ipPoints[2].ke2Distance, g_ipPoints[2].ke1Distance) << what;
        for (int32_t k = 2; k <= g_stationCount; ++k) {
            const StationRecord &s = g_stations[k - 1], &t = g_stations[k];
            EXPECT_LE(std::hypot(t.x - s.x, t.y - s.y), t.addedDistance - s.addedDistance + 1e-9)
                << what << ": " << s.name << " then " << t.name;
        }
    }
}

// Interval stations stand on the multiples of the interval, named by them, however far
// from the section start: intervals that binary fractions cannot hold, long routes, a BP
// chainage off the grid and coordinates near 1e6. The witness counts in whole millimetres.
TEST_F(RouteCalc, IntervalStationsStandOnTheirMultiplesOnLongRoutes) {
    struct Case {
        long long intervalMm, lengthM, bpAddedMm;
    };
    const Case cases[] = {{100, 5000, 0}, {200, 3000, 123456}, {300, 3000, -250}, {700, 9000, 0},
                          {2200, 100000, 987654321}};
    for (Case c : cases) {
        // The sanitized run takes the long route's first 20 km.
        if (testsupport::UnderSanitizers()) c.lengthM = std::min<long long>(c.lengthM, 20000);
        ResetRouteTestState();
        const double azimuth = 0.3, bpX = 1e6 + 0.5, bpY = 1e6 - 0.25;
        SetIps({{"BP", bpX, bpY},
                {"EP", bpX + c.lengthM * std::cos(azimuth), bpY + c.lengthM * std::sin(azimuth)}});
        g_stationInterval = c.intervalMm / 1000.0;
        g_bpAddedDistance = c.bpAddedMm / 1000.0;
        g_stationNaming = 2;
        CalcRoute();
        const std::string what = "interval " + std::to_string(c.intervalMm) + " mm";
        ASSERT_TRUE(Messages().empty()) << what;
        // The multiples strictly after BP and before EP.
        const long long first = c.bpAddedMm >= 0 ? c.bpAddedMm / c.intervalMm + 1 : -((-c.bpAddedMm) / c.intervalMm);
        long long k = first;
        int bad = 0;
        for (int32_t j = 2; j < g_stationCount; ++j, ++k) {
            const StationRecord& st = g_stations[j];
            const long long mm = k * c.intervalMm;
            char name[32];
            const long long whole = mm >= 0 ? mm / 1000 : -((-mm + 999) / 1000);
            std::snprintf(name, sizeof name, "%lld+%.2lld", whole / 100, whole % 100);
            const double along = (mm - c.bpAddedMm) / 1000.0;
            const bool good = st.kind == kStationOnStraight && std::fabs(st.addedDistance - mm / 1000.0) <= 1e-9 &&
                              std::string(st.name) == name &&
                              std::fabs(st.x - (bpX + along * std::cos(azimuth))) <= 1e-6 &&
                              std::fabs(st.y - (bpY + along * std::sin(azimuth))) <= 1e-6;
            if (!good && ++bad <= 3)
                ADD_FAILURE() << what << ": station " << j << " " << st.name << " at "
                              << testing::PrintToString(st.addedDistance) << ", expected " << name << " at "
                              << mm / 1000.0;
        }
        EXPECT_EQ(bad, 0) << what;
        // Every multiple before EP has its station, and no more.
        const long long endMm = c.bpAddedMm + c.lengthM * 1000;
        EXPECT_EQ((k - 1) * c.intervalMm < endMm && k * c.intervalMm >= endMm, true) << what;
    }
}

namespace {
using Long = long double;

// The unit-free clothoid (A) at arc l from its origin, by the Fresnel series in long
// double: x = l sum (-1)^n p^2n / ((4n+1)(2n)!), y = l sum (-1)^n p^(2n+1) / ((4n+3)(2n+1)!),
// p = l^2 / 2A^2 (at most the bend, so the terms stay small).
void FresnelClothoid(Long a, Long l, Long* x, Long* y) {
    if (l == 0) {
        *x = *y = 0;
        return;
    }
    const Long p = l * l / (2 * a * a);
    Long sx = 0, sy = 0, term = 1;  // term: p^k / k!
    for (int k = 0; k < 200; ++k) {
        if (k > 0) term *= p / k;
        const Long sign = (k / 2) % 2 ? -1 : 1;
        if (k % 2 == 0) sx += sign * term / (2 * k + 1);
        else sy += sign * term / (2 * k + 1);
        if (k > 4 && term < 1e-30L) break;
    }
    *x = l * sx;
    *y = l * sy;
}

// One IP with a circle between clothoids of their own parameters (either may be none),
// worked out from the IPs in long double: tangent lengths for unequal shifts, main-point
// chainages, and the point and heading at any chainage.
struct ClothoidCurveWitness {
    Long bpX, bpY, ipX, ipY, epX, epY, r, a1, a2, bpAdded;
    Long theta1 = 0, ia = 0, s = 1, l1 = 0, l2 = 0, tau1 = 0, tau2 = 0, t1 = 0, t2 = 0, arc = 0;
    Long ka1 = 0, ke1 = 0, ke2 = 0, ka2 = 0, ep = 0;
    Long cX = 0, cY = 0;

    void Solve() {
        theta1 = std::atan2(ipY - bpY, ipX - bpX);
        const Long theta2 = std::atan2(epY - ipY, epX - ipX);
        ia = theta2 - theta1;
        while (ia > M_PIl) ia -= 2 * M_PIl;
        while (ia < -M_PIl) ia += 2 * M_PIl;
        s = ia < 0 ? -1 : 1;
        ia = std::fabs(ia);
        Long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        l1 = a1 > 0 ? a1 * a1 / r : 0;
        l2 = a2 > 0 ? a2 * a2 / r : 0;
        tau1 = l1 / (2 * r), tau2 = l2 / (2 * r);
        if (l1 > 0) FresnelClothoid(a1, l1, &x1, &y1);
        if (l2 > 0) FresnelClothoid(a2, l2, &x2, &y2);
        // The shifts of the circle, and the tangent lengths from where the circle's offset
        // lines meet, kept free of differences of the radius (a large one on a slight bend
        // would leave nothing of them).
        const auto halfSinSq = [](Long t) { return std::sin(t / 2) * std::sin(t / 2); };
        const Long d1 = y1 - 2 * r * halfSinSq(tau1), d2 = y2 - 2 * r * halfSinSq(tau2);
        const Long p1 = r + d1, p2 = r + d2;
        const Long xm1 = x1 - r * std::sin(tau1), xm2 = x2 - r * std::sin(tau2);
        t2 = xm2 + (d1 - d2) / std::sin(ia) + p2 * std::tan(ia / 2);
        t1 = xm1 - (d1 - d2) / std::tan(ia) + p2 * std::tan(ia / 2);
        arc = r * (ia - tau1 - tau2);
        ka1 = bpAdded + std::hypot(ipX - bpX, ipY - bpY) - t1;
        ke1 = ka1 + l1, ke2 = ke1 + arc, ka2 = ke2 + l2;
        ep = ka2 + std::hypot(epX - ipX, epY - ipY) - t2;
        const Long kx = ipX - t1 * std::cos(theta1), ky = ipY - t1 * std::sin(theta1);
        cX = kx + xm1 * std::cos(theta1) - s * p1 * std::sin(theta1);
        cY = ky + xm1 * std::sin(theta1) + s * p1 * std::cos(theta1);
    }
    // Point and heading at chainage c.
    void At(Long c, Long* x, Long* y, Long* heading) const {
        const Long theta2 = theta1 + s * ia;
        if (c <= ka1) {
            const Long back = ka1 - c;
            *x = ipX - (t1 + back) * std::cos(theta1), *y = ipY - (t1 + back) * std::sin(theta1), *heading = theta1;
        } else if (c <= ke1) {
            Long u = 0, v = 0;
            FresnelClothoid(a1, c - ka1, &u, &v);
            const Long kx = ipX - t1 * std::cos(theta1), ky = ipY - t1 * std::sin(theta1);
            *x = kx + u * std::cos(theta1) - s * v * std::sin(theta1);
            *y = ky + u * std::sin(theta1) + s * v * std::cos(theta1);
            const Long l = c - ka1;
            *heading = theta1 + s * l * l / (2 * a1 * a1);
        } else if (c <= ke2) {
            const Long h = theta1 + s * (tau1 + (c - ke1) / r);
            *x = cX + s * r * std::sin(h), *y = cY - s * r * std::cos(h), *heading = h;
        } else if (c <= ka2) {
            Long u = 0, v = 0;
            const Long m = ka2 - c;
            FresnelClothoid(a2, m, &u, &v);
            const Long kx = ipX + t2 * std::cos(theta2), ky = ipY + t2 * std::sin(theta2);
            *x = kx - u * std::cos(theta2) - s * v * std::sin(theta2);
            *y = ky - u * std::sin(theta2) + s * v * std::cos(theta2);
            *heading = theta2 - s * m * m / (2 * a2 * a2);
        } else {
            const Long on = c - ka2;
            *x = ipX + (t2 + on) * std::cos(theta2), *y = ipY + (t2 + on) * std::sin(theta2), *heading = theta2;
        }
    }
};
}  // namespace

// Clothoid curves of random bends (none, a hair of 1e-15 rad, to 160 degrees), radii of a
// centimetre (circles alone below a metre) to 1000 km, clothoids of their own parameters on either side turning through none
// to nearly the whole bend (parameters from a hair to thousands), near 0 and 1e6 in the
// plan and the chainage, legs along an axis or a hair off it, with plus stakes on each main
// point and a hair (1e-15 to 1e-3 m) or the tolerance (and a hair) beside it. Witness: the
// curve worked out from the IPs in long double with the Fresnel series, or the straight
// through the IP where EP lies within 1e-5 m of the line of the leg in (the curve then
// cleared with a message). Each station stands on the curve at its chainage with its cut
// line square to it; each main point keeps its station; no two stations share a spot;
// every stake has a station within the tolerance.
TEST_F(RouteCalc, StakesOnAndBesideClothoidMainPointsStandOnTheFresnelCurve) {
    const int32_t count = testsupport::RandomCaseCount(120);
    std::mt19937_64 rng(90031);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto logUniform = [&](double lo, double hi) { return std::exp(std::log(lo) + u(rng) * (std::log(hi) - std::log(lo))); };
    const double tol = 0.01;
    int32_t computed = 0, straight = 0, bad = 0;
    for (int32_t n = 0; n < count; ++n) {
        ResetRouteTestState();
        g_stationInterval = 20;
        g_leftCutWidth = g_rightCutWidth = 10;
        ClothoidCurveWitness w{};
        // No bend, a hair's (1e-15 to 1e-3 rad), a slight one or any; a slight one now and
        // then on a radius of 10 to 1000 km.
        const double pickBend = u(rng);
        const double bend = pickBend < 0.08  ? 0
                            : pickBend < 0.2 ? testsupport::LogUniformHair(u(rng))
                            : pickBend < 0.35 ? logUniform(1e-7, 1e-2)
                                             : 0.05 + 2.7 * u(rng);
        const double r = bend < 1e-3 && u(rng) < 0.5 ? logUniform(1e4, 1e6) : u(rng) < 0.15 ? logUniform(0.01, 1) : logUniform(1, 1e5);
        // Each clothoid turns through 0 (none) to 45 % of the bend.
        const auto clothoid = [&] {
            const double share = u(rng) < 0.25 ? 0 : u(rng) < 0.2 ? logUniform(1e-9, 1e-3) : 0.45 * u(rng);
            // A^2 = 2 R^2 tau; below a millimetre the route takes a parameter as one (and
            // one side's floor tells on radii of centimetres: circles alone there).
            const double a = share > 0 ? r * std::sqrt(bend * share * 2) : 0.0;
            return a >= 0.001 && r >= 1 ? a : 0.0;
        };
        const double a1 = clothoid(), a2 = clothoid();
        // A leg now and then along an axis or a hair (1e-15 to 1e-3 rad) beside it.
        const double turn = u(rng) < 0.5 ? -1 : 1;
        const double axis = M_PI / 2 * static_cast<double>(rng() % 4) +
                            (u(rng) < 0.2 ? 0 : testsupport::LogUniformHair(u(rng)) * (u(rng) < 0.5 ? -1 : 1));
        const double pick = u(rng);
        const double theta = pick < 0.3 ? axis : pick < 0.6 ? axis - turn * bend : 2 * M_PI * u(rng);
        const double x0 = u(rng) < 0.5 ? 1e6 + 0.125 : 37.5, y0 = u(rng) < 0.5 ? -3e5 : -12.25;
        // Legs: the tangent lengths and 10 to 300 m more.
        w.r = r, w.a1 = a1, w.a2 = a2, w.bpAdded = 0;
        w.ipX = x0, w.ipY = y0;
        const double probe = 1e7;
        w.bpX = x0 - probe * std::cos(theta), w.bpY = y0 - probe * std::sin(theta);
        w.epX = x0 + probe * std::cos(theta + turn * bend), w.epY = y0 + probe * std::sin(theta + turn * bend);
        w.Solve();
        const auto tangent = [](Long t) { return std::isfinite(static_cast<double>(t)) ? static_cast<double>(t) : 0.0; };
        const double leg1 = tangent(w.t1) + 10 + 290 * u(rng), leg2 = tangent(w.t2) + 10 + 290 * u(rng);
        const double bpX = x0 - leg1 * std::cos(theta), bpY = y0 - leg1 * std::sin(theta);
        const double epX = x0 + leg2 * std::cos(theta + turn * bend), epY = y0 + leg2 * std::sin(theta + turn * bend);
        if (!(leg1 < 5e5 && leg2 < 5e5)) continue;  // a hair's bend on a long radius: no such route
        SetIps({{"BP", bpX, bpY}, {"IP", x0, y0, r, a1, a2}, {"EP", epX, epY}});
        g_bpAddedDistance = u(rng) < 0.5 ? 0 : 999000 + std::round(u(rng) * 900000) / 1000;
        w.bpX = bpX, w.bpY = bpY, w.epX = epX, w.epY = epY, w.bpAdded = g_bpAddedDistance;
        w.Solve();
        std::vector<double> mains{static_cast<double>(w.ka1), static_cast<double>(w.ke1), static_cast<double>(w.ke2),
                                  static_cast<double>(w.ka2)};
        const auto mainNear = [&](double c, double within) {
            for (double m : mains)
                if (std::fabs(m - c) <= within) return true;
            return false;
        };
        std::vector<double> stakes;
        for (double m : mains)
            for (int k = 0; k < 3; ++k) {
                const double hair = testsupport::LogUniformHair(u(rng)) * (u(rng) < 0.5 ? -1 : 1);
                const double off[] = {0, hair, tol + hair, -tol + hair, tol, -tol};
                const double c = m + off[rng() % 6];
                if (c > g_bpAddedDistance && c < w.ep) stakes.push_back(c);
            }
        std::sort(stakes.begin(), stakes.end());
        g_plusStakeCount = static_cast<int32_t>(stakes.size());
        for (size_t k = 0; k < stakes.size(); ++k) g_plusStakes[k + 1] = stakes[k];
        std::ostringstream what;
        what.precision(17);
        what << "case " << n << ": R " << r << " A1 " << a1 << " A2 " << a2 << " bend " << bend << " turn " << turn
             << " IP (" << x0 << ", " << y0 << ") legs " << leg1 << ", " << leg2 << " BP chainage " << g_bpAddedDistance;
        CalcRoute();
        int failures = 0;
        const auto fail = [&](const std::string& text) {
            if (failures++ < 3) ADD_FAILURE() << what.str() << ": " << text;
        };
        // EP within 1e-5 m of the line of the leg in is no bend: the curve is cleared and the
        // route runs straight through the IP; beyond it the curve is made.
        const Long leg1In = std::hypot(Long(x0) - bpX, Long(y0) - bpY);
        const Long off = std::fabs((Long(x0) - bpX) * (Long(epY) - bpY) - (Long(y0) - bpY) * (Long(epX) - bpX)) / leg1In;
        const std::vector<std::string> straightMessage{"直線上のＩＰ点に曲線データが入力されています。\n各データをクリアーして計算します。"};
        if (Messages() == straightMessage && g_stationCount >= 2) {
            ++straight;
            if (!(off <= 1e-5 + 1e-9)) fail("taken for straight with EP " + std::to_string(static_cast<double>(off)) + " m off");
            const Long ipChainage = Long(g_bpAddedDistance) + leg1In;
            const Long leg2Out = std::hypot(Long(epX) - x0, Long(epY) - y0);
            for (int32_t k = 1; k <= g_stationCount; ++k) {
                const StationRecord& st = g_stations[k];
                const Long c = st.addedDistance;
                Long x, y;
                if (c <= ipChainage) {
                    x = bpX + (x0 - Long(bpX)) * (c - g_bpAddedDistance) / leg1In;
                    y = bpY + (y0 - Long(bpY)) * (c - g_bpAddedDistance) / leg1In;
                } else {
                    x = x0 + (epX - Long(x0)) * (c - ipChainage) / leg2Out;
                    y = y0 + (epY - Long(y0)) * (c - ipChainage) / leg2Out;
                }
                const double miss = static_cast<double>(std::hypot(x - st.x, y - st.y));
                if (!(miss <= 1e-6 + 1e-12 * std::max(std::fabs(x0), std::fabs(y0))))
                    fail(std::string(st.name) + " stands " + std::to_string(miss) + " m off the straight");
            }
            continue;
        }
        if (!Messages().empty() || g_stationCount < 2) {
            if (bad++ < 5) ADD_FAILURE() << what.str() << ": " << (Messages().empty() ? "" : Messages()[0]);
            continue;
        }
        if (!(off >= 1e-5 - 1e-9)) fail("a curve made with EP " + std::to_string(static_cast<double>(off)) + " m off the leg's line");
        ++computed;
        const double scale = std::max({std::fabs(x0), std::fabs(y0), 1.0});
        for (int32_t k = 1; k <= g_stationCount; ++k) {
            const StationRecord& st = g_stations[k];
            Long x = 0, y = 0, h = 0;
            w.At(st.addedDistance, &x, &y, &h);
            const double off = static_cast<double>(std::hypot(x - st.x, y - st.y));
            if (!(off <= 1e-6 + 1e-12 * scale))
                fail(std::string(st.name) + " at " + std::to_string(st.addedDistance) + " stands " + std::to_string(off) + " m off the curve");
            const double wx = st.rightX - st.leftX, wy = st.rightY - st.leftY;
            const double square = static_cast<double>((wx * std::cos(h) + wy * std::sin(h)) / std::hypot(wx, wy));
            if (!(std::fabs(square) <= 1e-7))
                fail(std::string(st.name) + " (kind " + std::to_string(st.kind) + ", chainage " + std::to_string(st.addedDistance) + ", main points " + std::to_string(mains[0]) + " " + std::to_string(mains[1]) + " " + std::to_string(mains[2]) + " " + std::to_string(mains[3]) + ") cut line off square by " + std::to_string(square));
            if (k > 1 && !(st.addedDistance - g_stations[k - 1].addedDistance >= tol - 1e-6) &&
                !(mainNear(st.addedDistance, 1e-6) && mainNear(g_stations[k - 1].addedDistance, 1e-6)))
                fail(std::string(g_stations[k - 1].name) + " and " + st.name + " share a spot");
        }
        const auto nearest = [&](double c) {
            double best = 1e300;
            for (int32_t k = 1; k <= g_stationCount; ++k) best = std::min(best, std::fabs(g_stations[k].addedDistance - c));
            return best;
        };
        // A main point keeps a station of its own unless another lies within the tolerance.
        for (size_t i = 0; i < mains.size(); ++i) {
            bool crowded = false;
            for (size_t j = 0; j < mains.size(); ++j) crowded = crowded || (j != i && std::fabs(mains[j] - mains[i]) < tol + 1e-6);
            if (!(nearest(mains[i]) <= (crowded ? tol + 1e-6 : 1e-6)))
                fail("no station at main point " + std::to_string(i) + " " + std::to_string(mains[i]) + ", nearest " +
                     std::to_string(nearest(mains[i])));
        }
        for (double c : stakes) {
            // Or taken by a main point within the tolerance that shares its station with
            // another main point a hair before it.
            bool byMain = false;
            for (double m : mains) byMain = byMain || (std::fabs(m - c) <= tol + 1e-6 && nearest(m) <= tol + 1e-6);
            if (!(nearest(c) <= tol + 1e-6) && !byMain) {
                std::ostringstream near;
                near.precision(12);
                for (int32_t k = 1; k <= g_stationCount; ++k)
                    if (std::fabs(g_stations[k].addedDistance - c) < 1) near << " " << g_stations[k].name << "@" << g_stations[k].addedDistance;
                near << " mains";
                for (double m : mains) near << " " << m;
                near << " stakes";
                for (double t : stakes) if (std::fabs(t - c) < 1) near << " " << t;
                fail("no station near the stake " + std::to_string(c) + ":" + near.str());
            }
        }
        if (!(std::fabs(g_stations[g_stationCount].addedDistance - static_cast<double>(w.ep)) <= 1e-6))
            fail("EP at " + std::to_string(g_stations[g_stationCount].addedDistance));
    }
    EXPECT_GT(computed, count / 2);
    EXPECT_GT(straight, 0);
}

// The shrunk cases: clothoid shifts of a large radius on a slight bend. The shift was taken
// as r cos tau + y - r, which loses some 1e-16 r to rounding; an unequal pair divides the
// difference of the shifts by the sine of the bend, so the main points moved by up to
// 0.1 mm here (and a centimetre at 1000 km on 1e-8 rad).
TEST_F(RouteCalc, ClothoidShiftsOfALargeRadiusOnASlightBendKeepTheMainPoints) {
    struct Case {
        double r, a1, a2, bend, leg2;
    };
    const Case cases[] = {
        {562683.72361957247, 112.83015708085945, 0, 3.346280836445006e-07, 246.93469852214318},
        {1e6, 300, 100, 1e-6, 300},
        {1e6, 20, 0, 2e-8, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "R " << c.r << " bend " << c.bend);
        ResetRouteTestState();
        g_stationInterval = 20;
        const double x0 = 1e6 + 0.125, y0 = -12.25, leg1 = 400;
        SetIps({{"BP", x0 - leg1, y0}, {"IP", x0, y0, c.r, c.a1, c.a2}, {"EP", x0 + c.leg2 * std::cos(c.bend), y0 + c.leg2 * std::sin(c.bend)}});
        ClothoidCurveWitness w{};
        w.bpX = x0 - leg1, w.bpY = y0, w.ipX = x0, w.ipY = y0, w.epX = g_ipPoints[3].x, w.epY = g_ipPoints[3].y;
        w.r = c.r, w.a1 = c.a1, w.a2 = c.a2, w.bpAdded = 0;
        w.Solve();
        CalcRoute();
        ASSERT_TRUE(Messages().empty()) << Messages()[0];
        const IpPoint& ip = g_ipPoints[2];
        EXPECT_NEAR(ip.ka1Distance, static_cast<double>(w.ka1), 1e-6);
        EXPECT_NEAR(ip.ke1Distance, static_cast<double>(w.ke1), 1e-6);
        EXPECT_NEAR(ip.ke2Distance, static_cast<double>(w.ke2), 1e-6);
        EXPECT_NEAR(ip.ka2Distance, static_cast<double>(w.ka2), 1e-6);
    }
}

// Two curves in a row whose main points (EC or KA2 of the first, BC or KA1 of the second)
// lie on one spot or up to a hair short of the tolerance apart: the later takes the
// earlier's station. A plus stake drawn on either main point, or the tolerance (and a hair)
// beside it, both ways. A stake just past the tolerance from that station, though within
// it of the later main point, once went without a station of its own. Witness: each
// curve worked out from its IPs in long double (the Fresnel series for clothoids), the
// second continuing the chainage of the first.
TEST_F(RouteCalc, StakesBesideMainPointsTwoCurvesShareKeepAStationWithinTheTolerance) {
    const int32_t count = testsupport::RandomCaseCount(200);
    std::mt19937_64 rng(40427);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double tol = 0.01;
    int32_t merged = 0;
    for (int32_t n = 0; n < count; ++n) {
        ResetRouteTestState();
        g_stationInterval = 20;
        g_leftCutWidth = g_rightCutWidth = 10;
        // Each curve a circle or a clothoid curve of its own parameters, turning either way.
        struct Curve {
            double r, a1, a2, bend, turn;
        };
        const auto draw = [&] {
            Curve c{};
            c.r = 100 + 400 * u(rng);
            c.bend = 0.2 + 0.8 * u(rng);
            c.turn = u(rng) < 0.5 ? -1 : 1;
            const auto param = [&] { return u(rng) < 0.4 ? 0.0 : c.r * std::sqrt(c.bend * 0.4 * u(rng)); };
            c.a1 = param(), c.a2 = param();
            return c;
        };
        const Curve c2 = draw(), c3 = draw();
        // From one spot to a hair short of the tolerance apart.
        const double hair = testsupport::LogUniformHair(u(rng));
        const double pick = u(rng);
        const double gap = pick < 0.25 ? 0 : pick < 0.5 ? hair : pick < 0.75 ? tol - std::max(hair, 1e-6) : tol * u(rng);
        const bool far = u(rng) < 0.5;
        const double x0 = far ? 1e6 + 0.125 : 12.5, y0 = far ? -3e5 + 0.5 : -7.25, theta = 2 * kPi * u(rng);
        const double leg1 = 700, leg3 = 700;
        const double th2 = theta + c2.turn * c2.bend, th3 = th2 + c3.turn * c3.bend;
        ClothoidCurveWitness w2{}, w3{};
        w2.bpX = x0 - leg1 * std::cos(theta), w2.bpY = y0 - leg1 * std::sin(theta), w2.ipX = x0, w2.ipY = y0;
        w2.epX = x0 + 1000 * std::cos(th2), w2.epY = y0 + 1000 * std::sin(th2);
        w2.r = c2.r, w2.a1 = c2.a1, w2.a2 = c2.a2, w2.bpAdded = 0;
        w2.Solve();
        w3.bpX = x0, w3.bpY = y0, w3.ipX = w2.epX, w3.ipY = w2.epY;
        w3.epX = w3.ipX + leg3 * std::cos(th3), w3.epY = w3.ipY + leg3 * std::sin(th3);
        w3.r = c3.r, w3.a1 = c3.a1, w3.a2 = c3.a2, w3.bpAdded = 0;
        w3.Solve();
        // The leg between holds both tangents and the gap.
        const double between = static_cast<double>(w2.t2 + w3.t1) + gap;
        const double x3 = x0 + between * std::cos(th2), y3 = y0 + between * std::sin(th2);
        const double epX = x3 + leg3 * std::cos(th3), epY = y3 + leg3 * std::sin(th3);
        SetIps({{"BP", static_cast<double>(w2.bpX), static_cast<double>(w2.bpY)},
                {"IP", x0, y0, c2.r, c2.a1, c2.a2},
                {"IP", x3, y3, c3.r, c3.a1, c3.a2},
                {"EP", epX, epY}});
        w2.bpX = g_ipPoints[1].x, w2.bpY = g_ipPoints[1].y, w2.epX = x3, w2.epY = y3;
        w2.Solve();
        w3.ipX = x3, w3.ipY = y3, w3.epX = epX, w3.epY = epY;
        w3.bpAdded = w2.ka2 - w2.t2;
        w3.Solve();
        const double first = static_cast<double>(w2.ka2), second = static_cast<double>(w3.ka1);
        // One stake: a stake near the spot taken before it would leave this one to the
        // section after.
        const double h = testsupport::LogUniformHair(u(rng)) * (u(rng) < 0.5 ? -1 : 1);
        const double off[] = {0, h, tol + std::fabs(h), -tol - std::fabs(h), tol - std::fabs(h), -tol + std::fabs(h),
                              tol + 3e-4, -tol - 3e-4};
        const std::vector<double> stakes{(u(rng) < 0.5 ? first : second) + off[rng() % 8]};
        g_plusStakeCount = 1;
        g_plusStakes[1] = stakes[0];
        std::ostringstream what;
        what.precision(17);
        what << "case " << n << ": R " << c2.r << " A " << c2.a1 << "/" << c2.a2 << " then R " << c3.r << " A " << c3.a1
             << "/" << c3.a2 << " turns " << c2.turn << "/" << c3.turn << " gap " << gap << " IP (" << x0 << ", " << y0
             << ")";
        CalcRoute();
        ASSERT_TRUE(Messages().empty()) << what.str() << ": " << Messages()[0];
        const double scale = std::max(std::fabs(x0), std::fabs(y0));
        int failures = 0;
        const auto fail = [&](const std::string& text) {
            if (failures++ < 3) ADD_FAILURE() << what.str() << ": " << text;
        };
        const auto nearest = [&](double c) {
            double best = 1e300;
            for (int32_t k = 1; k <= g_stationCount; ++k) best = std::min(best, std::fabs(g_stations[k].addedDistance - c));
            return best;
        };
        for (int32_t k = 1; k <= g_stationCount; ++k) {
            const StationRecord& st = g_stations[k];
            Long x = 0, y = 0, h = 0;
            if (st.addedDistance <= second) w2.At(st.addedDistance, &x, &y, &h);
            else w3.At(st.addedDistance, &x, &y, &h);
            const double off = static_cast<double>(std::hypot(x - st.x, y - st.y));
            if (!(off <= 1e-6 + 1e-12 * scale))
                fail(std::string(st.name) + " at " + std::to_string(st.addedDistance) + " stands " + std::to_string(off) + " m off the curve");
            if (k > 1 && !(st.addedDistance > g_stations[k - 1].addedDistance))
                fail(std::string(st.name) + " not after " + g_stations[k - 1].name);
        }
        // One station for both main points, at the first.
        if (!(nearest(first) <= 1e-6)) fail("no station at the first main point");
        merged += nearest(second) > 1e-6;
        for (double c : stakes)
            if (!(nearest(c) <= tol + 1e-9)) {
                std::ostringstream near;
                near.precision(12);
                for (int32_t k = 1; k <= g_stationCount; ++k)
                    if (std::fabs(g_stations[k].addedDistance - c) < 1) near << " " << g_stations[k].name << "@" << g_stations[k].addedDistance;
                fail("no station within the tolerance of the stake " + std::to_string(c) + ", main points " +
                     std::to_string(first) + " and " + std::to_string(second) + ":" + near.str());
            }
    }
    EXPECT_GT(merged, count / 4);
}

// The external secant R (sec(angle / 2) - 1) of the circle, alone or between clothoids, on
// bends from a hair (1e-9 rad) to a right angle and radii to 1000 km. As 1 / cos - 1 it
// kept some digits of the secant on slight bends and none below 1e-8 rad. Witness: the
// secant's series in long double (sec x - 1 = x^2/2 + 5x^4/24 + 61x^6/720 + ...), the bend
// taken from the IPs in long double (the leg in along the X axis, so its direction is
// exact); the clothoids' turn A^2 / 2R^2 comes off it.
TEST_F(RouteCalc, ExternalSecantsOfSlightBendsKeepTheirDigits) {
    struct Case {
        double r, bend, a1, a2;
    };
    std::vector<Case> cases = {{1e6, 1e-6, 0, 0},      {1e4, 1e-8, 0, 0},       {500, 1e-5, 0, 0},
                               {2000, 0.3, 0, 0},      {1e6, 1e-6, 500, 300},   {1e5, 1e-4, 100, 100},
                               {300, 0.5, 100, 80},    {1e6, 3e-7, 0, 112},     {1e6, 1e-3, 0.001, 0.0015},
                               {50, 1.0, 0.001, 0.001}, {1e6, 2e-6, 1000, 0},
                               // Tangents of some 490 km.
                               {762941.28882803128, 1.1233986104947267, 140318.7739434985, 0}};
    std::mt19937_64 rng(61803);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto logUniform = [&](double lo, double hi) { return std::exp(std::log(lo) + u(rng) * (std::log(hi) - std::log(lo))); };
    const int32_t count = testsupport::RandomCaseCount(60);
    for (int32_t n = 0; n < count; ++n) {
        Case c{logUniform(1, 1e6), logUniform(1e-9, 1.5), 0, 0};
        // Clothoids turning through up to 40 % of the bend, or none.
        const auto param = [&] { return u(rng) < 0.5 ? 0.0 : c.r * std::sqrt(c.bend * 0.4 * u(rng)); };
        if (u(rng) < 0.5) c.a1 = param(), c.a2 = param();
        cases.push_back(c);
    }
    auto secantLess1 = [](Long x) {
        if (std::fabs(x) >= 1e-2L) return 1 / std::cos(x) - 1;
        const Long x2 = x * x;
        return x2 / 2 + 5 * x2 * x2 / 24 + 61 * x2 * x2 * x2 / 720 + 277 * x2 * x2 * x2 * x2 / 8064;
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        for (const double side : {1.0, -1.0}) {
            SCOPED_TRACE(testing::Message() << "case " << k << ": R " << c.r << " bend " << c.bend << " A " << c.a1 << "/"
                                            << c.a2 << (side > 0 ? " left" : " right"));
            ResetRouteTestState();
            g_stationInterval = 20;
            // Of a clothoid curve, a parameter below a millimetre (none too) is taken as one.
            const bool clothoids = c.a1 > 0 || c.a2 > 0;
            const Long t1 = clothoids ? std::max(c.a1, 0.001) : 0, t2 = clothoids ? std::max(c.a2, 0.001) : 0;
            const double x0 = 1e6 + 0.125, y0 = -12.25;
            // Legs beyond the tangents, and long enough that EP lies off the line of the leg in
            // by more than the 1e-5 m that is taken for none. A radius near 1000 km on a steep
            // bend has tangents past 400 km: its legs run on beyond them.
            const double tangents = c.r * std::tan(c.bend / 2) + (c.a1 * c.a1 + c.a2 * c.a2) / c.r;
            const double leg = std::max({std::min(4.0 * tangents + 100, 4e5), 1.25 * tangents + 100, 3e-5 / c.bend});
            const double ex = x0 + leg * std::cos(c.bend), ey = y0 + side * leg * std::sin(c.bend);
            SetIps({{"BP", x0 - leg, y0}, {"IP", x0, y0, c.r, c.a1, c.a2}, {"EP", ex, ey}});
            CalcRoute();
            ASSERT_TRUE(Messages().empty()) << Messages()[0];
            const IpPoint& ip = g_ipPoints[2];
            const Long r = c.r;
            const Long ia = std::fabs(std::atan2(Long(ey) - y0, Long(ex) - x0));
            // Clothoids turning a hair more than the bend leave no circle (KE2 at KE1).
            const Long arc = std::max(ia - (t1 * t1 + t2 * t2) / (2 * r * r), Long(0));
            const Long secant = r * secantLess1(arc / 2);
            if (arc == 0) {
                EXPECT_EQ(ip.arcSecant, 0);
                EXPECT_EQ(ip.arcTangentLength, 0);
                continue;
            }
            EXPECT_LE(std::fabs(static_cast<double>((ip.arcSecant - secant) / secant)), 1e-12)
                << "secant " << ip.arcSecant << ", " << static_cast<double>(secant) << " wanted";
            EXPECT_LE(std::fabs(static_cast<double>((ip.arcTangentLength - r * std::tan(arc / 2)) / (r * std::tan(arc / 2)))), 1e-12);
        }
    }
}

// Three main points on one spot: a clothoid shorter than the tolerance between two that
// merge. BP, KA2 or EC keeps its standing in the station's kind whatever merges into it
// after; once the third turned the station into a plain KA1 or KE1, and the exchange file
// then ran the curve before on into the next without ending it. Witness: the curves from
// their IPs in long double (the Fresnel series), the second starting where the first ends.
TEST_F(RouteCalc, AStationOfThreeMainPointsKeepsTheEndOfTheCurveBefore) {
    struct Curve {
        double r, a1, a2, bend, turn;
    };
    // The short clothoids: 0.5^2 / 200 = 1.25 mm.
    const struct Case {
        const char* what;
        bool atBp;  // the curve starts at BP; else two curves, the second where the first ends
        Curve first, second;
        const char* name;
        int32_t kind;
        bool ends;  // the exchange file ends an element there
    } cases[] = {
        {"KA1 and a short entry clothoid's KE1 at BP", true, {200, 0.5, 80, 0.8, 1}, {}, "BP", kStationKe1OnBp, false},
        {"KE2 of a short exit clothoid, its KA2 and KA1", false, {200, 80, 0.5, 0.7, 1}, {250, 90, 70, 0.6, -1}, "KE2-2", kStationKa1OnKe2, true},
        {"KE2 of a short exit clothoid, its KA2 and BC", false, {200, 80, 0.5, 0.7, -1}, {250, 0, 0, 0.6, -1}, "KE2-2", kStationKe1OnKe2, true},
        {"KA2, KA1 and a short entry clothoid's KE1", false, {200, 80, 60, 0.7, 1}, {200, 0.5, 70, 0.6, 1}, "KA2-2", kStationKe1OnKa2, true},
        {"EC, KA1 and a short entry clothoid's KE1", false, {200, 0, 0, 0.7, 1}, {200, 0.5, 70, 0.6, -1}, "EC2", kStationKe1OnKe2, true},
        {"KE2 of a short exit clothoid, its KA2 and EP", false, {200, 80, 0.5, 0.7, 1}, {}, "KE2-2", kStationEpOnKe2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRouteTestState();
        g_stationInterval = 20;
        const double x0 = 1e6 + 0.125, y0 = -3e5 + 0.5, theta = 0.4;
        const double th2 = theta + c.first.turn * c.first.bend, th3 = th2 + c.second.turn * c.second.bend;
        ClothoidCurveWitness w2{}, w3{};
        w2.bpX = x0 - 1000 * std::cos(theta), w2.bpY = y0 - 1000 * std::sin(theta), w2.ipX = x0, w2.ipY = y0;
        w2.epX = x0 + 1000 * std::cos(th2), w2.epY = y0 + 1000 * std::sin(th2);
        // Of a clothoid curve a parameter below a millimetre is taken as one.
        w2.r = c.first.r, w2.a1 = c.first.a1, w2.a2 = c.first.a2, w2.bpAdded = 0;
        w2.Solve();
        const double in = c.atBp ? static_cast<double>(w2.t1) : 1000.0;
        std::vector<IpInput> ips{{"BP", x0 - in * std::cos(theta), y0 - in * std::sin(theta)},
                                 {"IP", x0, y0, c.first.r, c.first.a1, c.first.a2}};
        if (c.second.r > 0) {
            w3.bpX = x0, w3.bpY = y0, w3.ipX = w2.epX, w3.ipY = w2.epY;
            w3.epX = w3.ipX + 1000 * std::cos(th3), w3.epY = w3.ipY + 1000 * std::sin(th3);
            w3.r = c.second.r, w3.a1 = c.second.a1, w3.a2 = c.second.a2;
            w3.Solve();
            const double between = static_cast<double>(w2.t2 + w3.t1);
            const double x3 = x0 + between * std::cos(th2), y3 = y0 + between * std::sin(th2);
            ips.push_back({"IP", x3, y3, c.second.r, c.second.a1, c.second.a2});
            ips.push_back({"EP", x3 + 600 * std::cos(th3), y3 + 600 * std::sin(th3)});
        } else {
            const double out = c.atBp ? 600.0 : static_cast<double>(w2.t2);
            ips.push_back({"EP", x0 + out * std::cos(th2), y0 + out * std::sin(th2)});
        }
        SetIps(ips);
        CalcRoute();
        ASSERT_TRUE(Messages().empty()) << Messages()[0];
        const StationRecord* st = Find(c.name);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->kind, c.kind);
        // It stands at BP, at KE2 when the short clothoid follows it, else where the first
        // curve ends.
        const double spot = c.atBp ? 0.0 : static_cast<double>(std::string(c.name) == "KE2-2" ? w2.ke2 : w2.ka2);
        EXPECT_NEAR(st->addedDistance, spot, 1e-6);
        // In the exchange file's centre line an element ends right before the station.
        const std::string text = RouteSimaText();
        const std::string line = "B01, " + std::to_string(g_ipPointCount + static_cast<int32_t>(st - g_stations)) + "," + c.name + ",";
        const size_t centre = text.find("CENTER");
        ASSERT_NE(centre, std::string::npos);
        const size_t at = text.find(line, centre);
        ASSERT_NE(at, std::string::npos) << line;
        const bool ended = at >= 5 && text.compare(text.rfind('\n', at - 2) + 1, 4, "C99,") == 0;
        EXPECT_EQ(ended, c.ends) << text.substr(at > 40 ? at - 40 : 0, 80);
    }
}

// An angle IP on the end of the curve before it (the curve's tangent filling the leg exactly,
// or to a hair of 1e-9 m to 5 mm either way) or a hair after BP takes over that station,
// which goes on standing for BP or the curve's end. Once it became a plain angle IP: BP was
// lost from the kinds, and the exchange file ran the curve on past its end into the next
// leg. Witness: the curve's tangent length from the closed form (circle) or the Fresnel
// series in long double (clothoids), and the exchange file's centre line.
TEST_F(RouteCalc, AnAngleIpOnTheEndOfTheCurveBeforeKeepsThatEnd) {
    const double tol = 0.01;
    const double r = 50, bend = kPi / 2;
    int32_t cases = 0;
    for (int kind = 0; kind < 3; ++kind)  // circle, clothoids, BP
        for (double d : {0.0, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3, 0.005, -0.005})
            for (double turn : {1.0, -1.0}) {
                if (kind == 2 && d < 0.005) continue;  // legs of 1 mm at least
                SCOPED_TRACE(std::to_string(kind) + " leg beside by " + std::to_string(d) + ", turn " + std::to_string(turn));
                ++cases;
                ResetRouteTestState();
                g_stationInterval = 20;
                const double x0 = 1e6, y0 = -2e5;
                const double a = kind == 1 ? 30 : 0;
                std::vector<IpInput> ips;
                int32_t angleIp = 3;
                if (kind == 2) {
                    // An angle IP d after BP, turning by 30 degrees.
                    const double th = turn * kPi / 6;
                    ips = {{"BP", x0, y0}, {"IP", x0 + d, y0}, {"EP", x0 + d + 100 * std::cos(th), y0 + 100 * std::sin(th)}};
                    angleIp = 2;
                } else {
                    double t = r * std::tan(bend / 2);
                    if (kind == 1) {
                        ClothoidCurveWitness w{};
                        w.bpX = x0 - 100, w.bpY = y0, w.ipX = x0, w.ipY = y0;
                        w.epX = x0, w.epY = y0 + turn * 100;
                        w.r = r, w.a1 = a, w.a2 = a;
                        w.Solve();
                        t = static_cast<double>(w.t2);
                    }
                    const double leg = t + d;
                    ips = {{"BP", x0 - 100, y0}, {"IP", x0, y0, r, a, a}, {"IP", x0, y0 + turn * leg},
                           {"EP", x0 + 100, y0 + turn * (leg + 100)}};
                }
                SetIps(ips);
                CalcRoute();
                ASSERT_TRUE(Messages().empty()) << Messages()[0];
                const std::string name = "IP" + std::to_string(angleIp);
                const StationRecord* st = Find(name.c_str());
                ASSERT_NE(st, nullptr);
                const int32_t want = kind == 2 ? kStationBp : kind == 1 ? kStationKa2 : kStationKe2;
                EXPECT_EQ(st->kind, std::fabs(d) < tol ? want : kStationAngleIp);
                if (kind == 2) {
                    EXPECT_EQ(g_stations[1].kind, kStationBp);
                    continue;
                }
                // In the exchange file's centre line the curve ends right before the station.
                const std::string text = RouteSimaText();
                const size_t centre = text.find("CENTER");
                ASSERT_NE(centre, std::string::npos);
                const std::string line = "B01, " + std::to_string(g_ipPointCount + static_cast<int32_t>(st - g_stations)) + "," + name + ",";
                const size_t at = text.find(line, centre);
                ASSERT_NE(at, std::string::npos) << line;
                const size_t before = text.rfind("B01,", at - 1);
                ASSERT_NE(before, std::string::npos);
                EXPECT_NE(text.substr(before, at - before).find("C99,"), std::string::npos)
                    << text.substr(before, at - before + line.size());
                if (HasFailure()) return;
            }
    EXPECT_EQ(cases, 38);
}

namespace {
// A curve of the closed forms turning through `ia` on radius r, with clothoids of parameter a
// at both ends (0 none), or an angle point (r 0): its tangent length and its length.
struct ClosedCurve {
    double r = 0, a = 0, tangent = 0, length = 0;
};
ClosedCurve Curve(double r, double a, double ia) {
    ClosedCurve c{r, a, 0, 0};
    if (r == 0) return c;
    if (a == 0) {
        c.tangent = r * std::tan(ia / 2);
        c.length = r * ia;
        return c;
    }
    const double l = a * a / r, tau = l / (2 * r);
    double x = 0, y = 0;
    IntegrateClothoid(a, l, &x, &y);
    const double shift = y + r * std::cos(tau) - r, xm = x - r * std::sin(tau);
    c.tangent = xm + (r + shift) * std::tan(ia / 2);
    c.length = r * (ia - 2 * tau) + 2 * l;
    return c;
}
}  // namespace

// Two curves (or a curve and an angle point, or a curve and EP) whose tangents overlap on
// the leg between them by nothing or a hair (1e-15 to 1e-3 m, and just inside the tolerance
// of 1 cm), BP and EP too a hair inside the curves' ends or not, near 0 and 1e6, chainage
// from 0 and from 1e6: every main point and EP stands at the chainage of the closed forms
// of the way the route runs, back along the leg over an overlap (a circle's start always
// counted so), and no station runs back. A clothoid's start took the overlap off: its
// chainages ran two hairs behind a circle's and its KA1 stood before the last curve's end.
TEST_F(RouteCalc, TangentsOverlappingByAHairCountTheWayBackAsACircleDoes) {
    const double turn = kPi / 3, c60 = std::cos(turn), s60 = std::sin(turn);
    const ClosedCurve firsts[] = {Curve(100, 0, turn), Curve(100, 60, turn)};
    const ClosedCurve seconds[] = {Curve(80, 0, turn), Curve(150, 90, turn), Curve(0, 0, turn)};
    const double overlaps[] = {0, 1e-15, 1e-9, 1e-6, 1e-3, 0.0099};
    int checked = 0;
    for (const auto& [origin, bpAdded] : {std::pair{0.0, 0.0}, {1e6, 1e6 + 0.125}})
        for (const bool ends : {false, true})
                for (const ClosedCurve& first : firsts)
                    for (int s = 0; s <= static_cast<int>(std::size(seconds)); ++s)
                        for (const double h : overlaps) {
                            const bool toEp = s == static_cast<int>(std::size(seconds));
                            const ClosedCurve second = toEp ? ClosedCurve{} : seconds[s];
                            char what[200];
                            std::snprintf(what, sizeof what,
                                          "origin %.9g BP %.9g%s, R %g A %g then %s R %g A %g, overlap %g", origin,
                                          bpAdded, ends ? " (ends inside too)" : "", first.r, first.a,
                                          toEp ? "EP" : "IP", second.r, second.a, h);
                            SCOPED_TRACE(what);
                            ResetRouteTestState();
                            g_stationInterval = 20;
                            g_bpAddedDistance = bpAdded;
                            const double hEnds = ends ? h : 0;
                            const double leg1 = first.tangent - hEnds;
                            const double leg2 = first.tangent + second.tangent - h;
                            const double leg3 = toEp ? 0 : second.tangent - hEnds + (second.r == 0 ? 50 : 0);
                            const double x2 = origin + leg1, x3 = x2 + leg2 * c60, y3 = origin + leg2 * s60;
                            std::vector<IpInput> ips = {{"BP", origin, origin}, {"IP", x2, origin, first.r, first.a, first.a}};
                            if (toEp) {
                                ips.push_back({"EP", x3, y3});
                            } else {
                                ips.push_back({"IP", x3, y3, second.r, second.a, second.a});
                                ips.push_back({"EP", x3 + leg3, y3});
                            }
                            SetIps(ips);
                            CalcRoute();
                            ASSERT_TRUE(Messages().empty()) << Messages()[0];
                            // The closed forms: each straight as long as its leg leaves, run
                            // back where the leg leaves less than nothing.
                            const double start1 = bpAdded + std::fabs(leg1 - first.tangent);
                            const double end1 = start1 + first.length;
                            const double start2 = end1 + std::fabs(leg2 - first.tangent - second.tangent);
                            const double end2 = start2 + second.length;
                            const double ep = toEp ? start2 : end2 + std::fabs(leg3 - second.tangent);
                            const double slack = 2e-9 + 4e-16 * std::fabs(bpAdded);
                            const IpPoint& ip2 = g_ipPoints[2];
                            EXPECT_NEAR(first.a == 0 ? ip2.ke1Distance : ip2.ka1Distance, start1, slack);
                            EXPECT_NEAR(first.a == 0 ? ip2.ke2Distance : ip2.ka2Distance, end1, slack);
                            if (!toEp) {
                                const IpPoint& ip3 = g_ipPoints[3];
                                if (second.r == 0) {
                                    EXPECT_NEAR(ip3.addedDistance, start2, slack);
                                } else {
                                    EXPECT_NEAR(second.a == 0 ? ip3.ke1Distance : ip3.ka1Distance, start2, slack);
                                    EXPECT_NEAR(second.a == 0 ? ip3.ke2Distance : ip3.ka2Distance, end2, slack);
                                }
                            }
                            EXPECT_NEAR(g_ipPoints[g_ipPointCount].addedDistance, ep, slack);
                            // EP's station is the last, at EP's chainage or within the
                            // tolerance of it where it stands for a curve's end there.
                            ASSERT_GT(g_stationCount, 0);
                            EXPECT_NEAR(g_stations[g_stationCount].addedDistance, ep, (toEp ? h : hEnds) + slack);
                            for (int32_t k = 2; k <= g_stationCount; ++k) {
                                EXPECT_GE(g_stations[k].addedDistance, g_stations[k - 1].addedDistance)
                                    << g_stations[k].name;
                            }
                            ++checked;
                            if (HasFailure()) return;
                        }
    EXPECT_EQ(checked, 2 * 2 * 2 * 4 * 6);
}
// An egg between circles of equal radii, or radii a hair apart (1e-12 to 1e-6 m, at 300 m and
// near 1e6), with its centres entered or left to the computation: no egg lies between them,
// and the refusal says so, naming the IP and both radii; the IPs stay as they were. It told
// of centres not entered or not fitting, though none had been entered.
TEST_F(RouteCalc, EggBetweenEqualRadiiIsRefusedNamingThem) {
    const double r = 300, r2 = 150;
    int32_t checked = 0;
    for (const double origin : {0.0, 1e6})
        for (const double second : {r, r + 1e-12, r - 1e-9, r + 1e-6, r - 1e-6, std::nextafter(r, 0.0), r2})
            for (const bool entered : {false, true}) {
                const std::vector<IpInput> ips = EggRoute(origin, second);
                const std::string what = FormatString("R2 %.17g at %g, centres %s", second, origin, entered ? "entered" : "derived");
                ResetRouteTestState();
                SetIps(ips);
                if (entered) {
                    g_ipPoints[2].ke1X = origin + 1500, g_ipPoints[2].ke1Y = origin + 1700;
                    g_ipPoints[2].ke2X = origin + 1500.0001, g_ipPoints[2].ke2Y = origin + 1700;
                }
                const std::vector<IpPoint> before(g_ipPoints + 1, g_ipPoints + 4);
                g_stationInterval = 10;
                CalcRoute();
                ++checked;
                if (second == r2) {
                    if (!entered) {
                        EXPECT_TRUE(Messages().empty()) << what << ": " << Messages()[0];
                    }
                    continue;
                }
                ASSERT_EQ(Messages().size(), 1u) << what;
                EXPECT_EQ(Messages()[0], "IP2の卵形区間の半径と第２半径が等しいか近すぎるため、卵形が取れません（R 300、R2 " +
                                             FieldTextReadingBack(second, 0, 0, 0) + "）。")
                    << what;
                EXPECT_EQ(g_stationCount, 0) << what;
                for (size_t j = 0; j < before.size(); ++j)
                    EXPECT_EQ(std::memcmp(&before[j], &g_ipPoints[j + 1], sizeof(IpPoint)), 0) << what << " IP " << j + 1;
            }
    EXPECT_EQ(checked, 28);
}

namespace {
// A clothoid on the exit side only: the circle starts at KE1 on the first leg, its centre
// square to that leg at the radius. Its centre was offset from the short line KE1 -> IP,
// which a 1e-5 tolerance snapped onto an axis: on a slight bend near an axis the centre
// moved centimetres to decimetres along the leg and the circle left its tangent.
TEST_F(RouteCalc, AClothoidOnTheExitSideOnlyCentresItsCircleSquareToTheFirstLeg) {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    int checked = 0;
    const int runs = testsupport::RandomCaseCount(200);
    for (int run = 0; run < runs; ++run) {
        ResetRouteTestState();
        const double origin = run % 2 ? 1e6 : 0;
        const double hair = std::pow(10.0, -3 - 5 * unit(rng)) * (rng() % 2 ? 1 : -1);
        const double heading = (rng() % 4) * kPi / 2 + (run % 3 ? hair : 0);
        const double bend = (0.05 + 2 * unit(rng)) * kPi / 180 * (rng() % 2 ? 1 : -1);
        const double r = rng() % 2 ? 2000 : 200 + 400 * unit(rng);
        const double a2 = 0.3 * r * (0.2 + unit(rng)) * std::sqrt(std::fabs(bend));
        const double leg = 800;
        const double ix = origin + leg * std::cos(heading), iy = origin + leg * std::sin(heading);
        SetIps({{"BP", origin, origin},
                {"IP", ix, iy, r, 0, a2},
                {"EP", ix + leg * std::cos(heading + bend), iy + leg * std::sin(heading + bend)}});
        g_stationInterval = 20;
        CalcRoute();
        if (!Messages().empty()) continue;  // a clothoid longer than the bend allows
        const IpPoint& ip = g_ipPoints[2];
        ASSERT_EQ(ip.curveType, kCurveClothoid);
        const long double ux = (static_cast<long double>(ix) - origin) / leg;
        const long double uy = (static_cast<long double>(iy) - origin) / leg;
        const long double cx = static_cast<long double>(ip.centerX) - ip.ke1X;
        const long double cy = static_cast<long double>(ip.centerY) - ip.ke1Y;
        const std::string what = FormatString("run %d heading %.17g bend %.17g r %.17g", run, heading, bend, r);
        EXPECT_NEAR(static_cast<double>(cx * ux + cy * uy), 0, 1e-6) << what;
        EXPECT_NEAR(static_cast<double>(std::sqrt(cx * cx + cy * cy)), r, 1e-6) << what;
        EXPECT_NEAR(Dist(ip.ke2X, ip.ke2Y, ip.centerX, ip.centerY), r, 1e-6) << what;
        ++checked;
    }
    EXPECT_GT(checked, runs / 2);
}
}  // namespace
