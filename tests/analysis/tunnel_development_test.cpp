#include "analysis/tunnel_development.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "../support/random_count.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "view/view_state.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

int32_t Add(double x, double y, double z, int16_t invalid = 0) {
    EXPECT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
    RandomPoint p{};
    p.x = x;
    p.y = y;
    p.z = z;
    p.invalid = invalid;
    WritePoints()[++g_pointCount] = p;
    SetPointEndMarker();
    return g_pointCount;
}

class TunnelDevelopment : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        g_extentSize = 500;
    }
    void TearDown() override {
        ClearRecordedMessages();
        ReleaseDataModel();
    }
    // A cylinder of radius 3 about the line north from (0, 0, 10) to (100, 0, 10): the
    // points at angle phi (0 straight above, positive towards east).
    void Cylinder() {
        s.basePoint1 = Add(0, 0, 10);
        s.basePoint2 = Add(100, 0, 10);
        for (int i = 0; i < 40; ++i) {
            const double phi = -kPi + (i + 0.5) * 2 * kPi / 40;
            Add(5 + 2 * i, 3 * std::sin(phi), 10 + 3 * std::cos(phi));
        }
    }
    TunnelDevelopState s;
};
// Every placed point (numbered from 1 in placing order) where the one straight line through
// the chain's stored first and last points puts it, in long double: along the line, across
// it by its angle in the vertical cross-section, raised by its distance from the axis.
// `tolerance(e, r, theta, perRadian)` gives the allowance of a point e along the line, r
// from the axis, at angle theta.
template <class Tolerance>
void ExpectOnTheStraightLine(const TunnelDevelopState& st, int n, const std::vector<std::array<double, 3>>& placed,
                             Tolerance tolerance) {
    using LD = long double;
    const TunnelChainPoint &a = st.chain[0], &b = st.chain[n - 1];
    const LD dx = LD(b.x) - a.x, dy = LD(b.y) - a.y, dz = LD(b.z) - a.z, plan = std::sqrt(dx * dx + dy * dy);
    const LD ux = -dy / plan, uy = dx / plan;
    const LD perRadian = st.width * 0.3184713375796178L + 0.01L;
    for (size_t i = 0; i < placed.size(); ++i) {
        const LD qx = LD(placed[i][0]) - a.x, qy = LD(placed[i][1]) - a.y, qz = LD(placed[i][2]) - a.z;
        const LD e = (qx * dx + qy * dy) / plan;  // along the line in plan
        const LD wz = qz - e * dz / plan, wu = qx * ux + qy * uy;
        LD theta = std::atan2(wu, wz);
        if (st.flip == 1) theta = -theta;
        const RandomPoint& p = g_points[i + 1];
        const double r = double(std::hypot(wu, wz));
        const double tol = tolerance(double(e), r, double(theta), double(perRadian));
        EXPECT_NEAR(p.x, double(a.x + e * dx / plan + theta * perRadian * ux), tol) << i;
        EXPECT_NEAR(p.y, double(a.y + e * dy / plan + theta * perRadian * uy), tol) << i;
        EXPECT_NEAR(p.z, double(a.z) + r, tol) << i;
    }
}

// The frame of two stored base points, in long double: a along the axis, u square to it on
// its right in plan, v up in the cross-section.
struct BaseFrame {
    long double origin[3], len, a[3], u[3], v[3];
    BaseFrame(const RandomPoint& b1, const RandomPoint& b2) : origin{b1.x, b1.y, b1.z} {
        using LD = long double;
        const LD dx = LD(b2.x) - b1.x, dy = LD(b2.y) - b1.y, dz = LD(b2.z) - b1.z;
        len = std::sqrt(dx * dx + dy * dy + dz * dz);
        const LD h = std::sqrt(dx * dx + dy * dy);
        a[0] = dx / len, a[1] = dy / len, a[2] = dz / len;
        u[0] = -dy / h, u[1] = dx / h, u[2] = 0;
        v[0] = -a[2] * u[1], v[1] = a[2] * u[0], v[2] = a[0] * u[1] - a[1] * u[0];
    }
    // The place t along the axis, r from it at angle theta (0 straight up, positive towards u).
    std::array<long double, 3> At(long double t, long double r, long double theta) const {
        std::array<long double, 3> p;
        for (int q = 0; q < 3; ++q) p[q] = origin[q] + t * a[q] + r * (std::sin(theta) * u[q] + std::cos(theta) * v[q]);
        return p;
    }
};

// Base points `plan` apart in plan towards `heading`, the second `rise` higher, from a
// random place near (o, o); a random width. The frame as their stored coordinates give it.
BaseFrame PlaceBasePoints(TunnelDevelopState& st, double o, double heading, double plan, double rise,
                          const std::function<double()>& unit) {
    st.width = 5 + 40 * unit();
    const double x1 = o + 100 * unit(), y1 = o + 100 * unit(), z1 = 50 * unit();
    st.basePoint1 = Add(x1, y1, z1);
    st.basePoint2 = Add(x1 + plan * std::cos(heading), y1 + plan * std::sin(heading), z1 + rise);
    return BaseFrame(g_points[st.basePoint1], g_points[st.basePoint2]);
}

}  // namespace

TEST_F(TunnelDevelopment, CylinderUnrollsAroundTheAxis) {
    Cylinder();
    const int32_t side = Add(50, 3, 10);  // 90 degrees towards east
    ASSERT_TRUE(DevelopCylinder(s));
    EXPECT_EQ(s.messageText, "Transform complete");
    for (int32_t i = 3; i <= g_pointCount; ++i) EXPECT_NEAR(g_points[i].z, 13, 1e-9) << i;
    EXPECT_NEAR(g_points[side].y, 47.124, 5e-4);
    EXPECT_NEAR(g_points[side].x, 50, 1e-9);
    // The base points lie on the axis.
    EXPECT_EQ(g_points[1].invalid, kPointOnTunnelAxis);
    EXPECT_EQ(g_points[2].invalid, kPointOnTunnelAxis);
    EXPECT_DOUBLE_EQ(g_points[1].z, 10);
    // One transform at a time.
    EXPECT_FALSE(DevelopSphere(s));
}

TEST_F(TunnelDevelopment, FlipAndSlopedAxis) {
    // Axis rising 1 in 1 towards north-east; a point square to it, straight above.
    s.basePoint1 = Add(0, 0, 0);
    s.basePoint2 = Add(10, 10, 10 * std::sqrt(2.0));
    const double lift = 4;
    // Above the axis point (5, 5, 5√2), along v = (-a_z u_y, a_z u_x, ...) normalised.
    const double az = std::sqrt(0.5);
    // u = (-1, 1, 0)/√2, v = (-az·uY, az·uX, aX·uY − aY·uX) with a = (0.5, 0.5, az).
    const double vx = -az * (1 / std::sqrt(2.0)), vy = az * (-1 / std::sqrt(2.0)), vz = 0.5 * (1 / std::sqrt(2.0)) * 2;
    const int32_t top = Add(5 + lift * vx, 5 + lift * vy, 5 * std::sqrt(2.0) + lift * vz);
    const int32_t east = Add(5 - 2 / std::sqrt(2.0), 5 + 2 / std::sqrt(2.0), 5 * std::sqrt(2.0));  // +u
    s.flip = 1;
    ASSERT_TRUE(DevelopCylinder(s));
    EXPECT_NEAR(g_points[top].z, lift, 1e-9);
    // On the axis: 10 m along it from P1, the half-way point in plan.
    EXPECT_NEAR(g_points[top].x, 5, 1e-9);
    EXPECT_NEAR(g_points[top].y, 5, 1e-9);
    // Flipped: +90 degrees goes to -u, that is north-west of the axis.
    EXPECT_NEAR(g_points[east].z, 2, 1e-9);
    const double sideU = (g_points[east].x - 5) * (-1 / std::sqrt(2.0)) + (g_points[east].y - 5) / std::sqrt(2.0);
    EXPECT_NEAR(sideU, -30 * kPi / 2, 1e-9);
}

TEST_F(TunnelDevelopment, RestoreGivesEveryCoordinateBack) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-50, 50);
    s.basePoint1 = Add(0, 0, 0);
    s.basePoint2 = Add(100, 30, 5);
    for (int i = 0; i < 200; ++i) Add(u(rng) + 50, u(rng), u(rng));
    std::vector<RandomPoint> before(g_points + 1, g_points + g_pointCount + 1);
    for (auto develop : {DevelopCylinder, DevelopSphere}) {
        ASSERT_TRUE(develop(s));
        ASSERT_TRUE(RestoreTunnelPoints(s));
        EXPECT_FALSE(s.Developed());
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            EXPECT_EQ(g_points[i].x, before[i - 1].x);
            EXPECT_EQ(g_points[i].y, before[i - 1].y);
            EXPECT_EQ(g_points[i].z, before[i - 1].z);
        }
    }
    for (int k = 0; k < 3; ++k) s.chain[k] = {true, 40.0 * k, 10.0 * k * k, 1.0 * k};
    ASSERT_TRUE(DevelopCylinderAlongChain(s));
    ASSERT_TRUE(RestoreTunnelPoints(s));
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        EXPECT_EQ(g_points[i].x, before[i - 1].x);
        EXPECT_EQ(g_points[i].z, before[i - 1].z);
    }
    EXPECT_TRUE(RecordedMessages().empty());
}

// Points dropped from the end (a tool's run taken back) leave the others to be restored.
TEST_F(TunnelDevelopment, RestoreAfterPointsDroppedFromTheEndRestoresTheRest) {
    Cylinder();
    std::vector<RandomPoint> before(g_points + 1, g_points + g_pointCount + 1);
    ASSERT_TRUE(DevelopCylinder(s));
    g_pointCount -= 2;
    SetPointEndMarker();
    EXPECT_TRUE(RestoreTunnelPoints(s));
    EXPECT_FALSE(s.Developed());
    EXPECT_TRUE(RecordedMessages().empty());
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        EXPECT_EQ(g_points[i].y, before[i - 1].y) << i;
        EXPECT_EQ(g_points[i].z, before[i - 1].z) << i;
    }
}

TEST_F(TunnelDevelopment, RestoreAfterAdditionsRestoresTheCopiedPoints) {
    Cylinder();
    const RandomPoint third = g_points[3];
    ASSERT_TRUE(DevelopCylinder(s));
    const int32_t added = Add(1, 2, 3);
    EXPECT_TRUE(RestoreTunnelPoints(s));
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(g_points[3].y, third.y);
    EXPECT_EQ(g_points[3].z, third.z);
    EXPECT_EQ(g_points[added].z, 3);
}

TEST_F(TunnelDevelopment, OnAxisPointsAreFlaggedNotMoved) {
    Cylinder();
    const int32_t on = Add(30, 0, 10);
    const int32_t near = Add(60, 0.00005, 10);  // r² = 2.5e-9
    const int32_t invalid = Add(70, 0, 10, 1);
    ASSERT_TRUE(DevelopCylinder(s));
    EXPECT_EQ(g_points[on].invalid, kPointOnTunnelAxis);
    EXPECT_EQ(g_points[near].invalid, kPointOnTunnelAxis);
    EXPECT_EQ(g_points[near].y, 0.00005);
    EXPECT_EQ(g_points[invalid].invalid, 1);
}

TEST_F(TunnelDevelopment, RefusedWithoutAnAxis) {
    Cylinder();
    const auto x3 = g_points[3].x;
    struct Case {
        int32_t b1, b2;
    } cases[] = {{0, 2}, {1, 0}, {1, 999}, {1, 1}};
    const int32_t close = Add(0.000005, 0.000005, 50);
    for (const Case& c : cases) {
        s.basePoint1 = c.b1;
        s.basePoint2 = c.b2;
        EXPECT_FALSE(DevelopCylinder(s));
        EXPECT_FALSE(s.Developed());
    }
    s.basePoint1 = 1;
    s.basePoint2 = close;  // plan distance ≤ 1e-5
    EXPECT_FALSE(DevelopSphere(s));
    EXPECT_FALSE(s.Developed());
    EXPECT_FALSE(DevelopCylinderAlongChain(s));  // no chain
    EXPECT_EQ(g_points[3].x, x3);
}

TEST_F(TunnelDevelopment, ChainOfTwoPointsIsOneStraightCylinder) {
    s.chain[0] = {true, 0, 0, 10};
    s.chain[1] = {true, 100, 0, 10};
    const int32_t side = Add(50, 3, 10);
    const int32_t top = Add(20, 0, 14);
    ASSERT_TRUE(DevelopCylinderAlongChain(s));
    EXPECT_NEAR(g_points[side].y, (30 / 3.14 + 0.01) * kPi / 2, 1e-9);
    EXPECT_NEAR(g_points[side].y, 15.023, 5e-4);
    EXPECT_NEAR(g_points[side].x, 50, 1e-9);
    EXPECT_NEAR(g_points[side].z, 13, 1e-9);
    EXPECT_NEAR(g_points[top].y, 0, 1e-9);
    EXPECT_NEAR(g_points[top].z, 14, 1e-9);
}

TEST_F(TunnelDevelopment, BentChainIsStraightened) {
    // North 100 m, then east 100 m. A point 3 m east of the first leg's middle, at axis
    // height, and one 3 m north of the second leg's middle.
    s.chain[0] = {true, 0, 0, 10};
    s.chain[1] = {true, 100, 0, 10};
    s.chain[2] = {true, 100, 100, 10};
    const int32_t first = Add(50, 3, 10);
    const int32_t second = Add(103, 50, 10);
    const int32_t onAxis = Add(100, 50, 10);
    ASSERT_TRUE(DevelopCylinderAlongChain(s));
    const double aside = (30 / 3.14 + 0.01) * kPi / 2;
    // Between the bisectors of the bend each offset line is stretched to the leg's length:
    // 3 m inside the bend that line is 97 m long and the point 50 m along it.
    EXPECT_NEAR(g_points[first].x, 50 * 100 / 97.0, 1e-9);
    EXPECT_NEAR(g_points[first].y, aside, 1e-9);
    // The second leg continues north; 3 m outside the bend its line is 103 m long and the
    // point 53 m along it. North of a leg running east is its left: the point goes west.
    EXPECT_NEAR(g_points[second].x, 100 + 53 * 100 / 103.0, 1e-9);
    EXPECT_NEAR(g_points[second].y, -aside, 1e-9);
    EXPECT_NEAR(g_points[second].z, 13, 1e-9);
    EXPECT_EQ(g_points[onAxis].invalid, kPointOnTunnelAxis);
}

// A chain rising 10 m over 100 m: the point half way along its axis is on it, and the one
// 2 m above it stands 2 m up in its cross-section.
TEST_F(TunnelDevelopment, APointOnASlopedChainsAxisIsFlaggedThere) {
    s.chain[0] = {true, 0, 0, 10};
    s.chain[1] = {true, 100, 0, 20};
    const int32_t onAxis = Add(50, 0, 15), above = Add(50, 0, 17);
    ASSERT_TRUE(DevelopCylinderAlongChain(s));
    EXPECT_EQ(g_points[onAxis].invalid, kPointOnTunnelAxis);
    EXPECT_EQ(g_points[onAxis].x, 50);
    EXPECT_EQ(g_points[onAxis].y, 0);
    EXPECT_EQ(g_points[onAxis].z, 15);
    EXPECT_EQ(g_points[above].invalid, 0);
    EXPECT_NEAR(g_points[above].y, 0, 1e-9);
    EXPECT_NEAR(g_points[above].z, 12, 1e-9);
}

// A chain running straight north while its grade changes at each point (falling, then
// rising or falling further), with points on a wall 3 m around it in vertical
// cross-sections: every developed point stands 3 m over the chain's first point, whichever
// segment it falls to, with no step where the segments meet.
TEST_F(TunnelDevelopment, SlopedChainDevelopsToOneElevationAboveTheFirstPoint) {
    const double kGrades[][3] = {{-0.05, -0.05, -0.05}, {-0.05, 0.02, 0.3}, {0.1, -0.1, 0}};
    for (const auto& grades : kGrades) {
        InitDataModel();
        s.chain = std::vector<TunnelChainPoint>(kTunnelChainSize);
        s.chain[0] = {true, 1000, 2000, 50};
        for (int k = 1; k <= 3; ++k) s.chain[k] = {true, 1000 + 40.0 * k, 2000, s.chain[k - 1].z + 40 * grades[k - 1]};
        for (int leg = 0; leg < 3; ++leg) {
            const TunnelChainPoint &a = s.chain[leg], &b = s.chain[leg + 1];
            for (int k = 0; k < 12; ++k) {
                const double f = 0.05 + 0.9 * k / 11, phi = -1.2 + 0.2 * k;
                Add(a.x + f * (b.x - a.x), a.y + 3 * std::sin(phi), a.z + f * (b.z - a.z) + 3 * std::cos(phi));
            }
        }
        ASSERT_TRUE(DevelopCylinderAlongChain(s));
        for (int32_t i = 1; i <= g_pointCount; ++i) EXPECT_NEAR(g_points[i].z, 53, 1e-9) << i << " " << grades[1];
        ASSERT_TRUE(RestoreTunnelPoints(s));
    }
}

// A chain point given twice in a row (a second click on it; the same place to a hundredth of
// a millimetre, in plan and height) at the start, within or at the end of a sloped chain is
// the chain's point once: the cylinder is developed as about the chain without it, every
// point on a circle of 3 m about the axis at 3 m over the first point. A repeat was refused
// as a base of no length. Witness: the circle's radius in closed form.
TEST_F(TunnelDevelopment, APointGivenTwiceInARowIsTheChainsPointOnce) {
    const std::vector<TunnelChainPoint> plain = {{true, 1000, 2000, 50}, {true, 1040, 2000, 48},
                                                 {true, 1080, 2000, 48.8}, {true, 1120, 2000, 60.8}};
    auto develop = [&](const std::vector<TunnelChainPoint>& chain, std::vector<std::array<double, 3>>* out) {
        InitDataModel();
        ClearRecordedMessages();
        TunnelDevelopState state;
        for (size_t k = 0; k < chain.size(); ++k) state.chain[k] = chain[k];
        for (int leg = 0; leg < 3; ++leg) {
            const TunnelChainPoint &a = plain[leg], &b = plain[leg + 1];
            for (int k = 0; k < 12; ++k) {
                const double f = 0.05 + 0.9 * k / 11, phi = -1.2 + 0.2 * k;
                Add(a.x + f * (b.x - a.x), a.y + 3 * std::sin(phi), a.z + f * (b.z - a.z) + 3 * std::cos(phi));
            }
        }
        const bool developed = DevelopCylinderAlongChain(state);
        out->clear();
        for (int32_t i = 1; i <= g_pointCount; ++i) out->push_back({g_points[i].x, g_points[i].y, g_points[i].z});
        if (developed) {
            EXPECT_TRUE(RestoreTunnelPoints(state));
        }
        return developed;
    };
    std::vector<std::array<double, 3>> want, got;
    ASSERT_TRUE(develop(plain, &want));
    for (size_t at = 0; at < plain.size(); ++at)
        for (const double hair : {0.0, 1e-6, 7e-6}) {
            SCOPED_TRACE(::testing::Message() << "repeat of point " << at << " a hair " << hair << " aside");
            std::vector<TunnelChainPoint> chain = plain;
            TunnelChainPoint again = plain[at];
            again.x += hair, again.z -= hair;
            chain.insert(chain.begin() + static_cast<ptrdiff_t>(at) + 1, again);
            const bool developed = develop(chain, &got);
            EXPECT_TRUE(developed);
            if (!developed) continue;
            EXPECT_TRUE(RecordedMessages().empty());
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_NEAR(got[i][2], 53, 1e-9) << i;
                EXPECT_NEAR(got[i][0], want[i][0], 1e-4) << i;
                EXPECT_NEAR(got[i][1], want[i][1], 1e-4) << i;
            }
        }
}

// A base of no plan length gives no direction to unroll along: refused with its cause,
// every point left where it was.
TEST_F(TunnelDevelopment, DegenerateBasesAreRefusedAndMoveNothing) {
    const struct {
        const char* what;
        std::vector<TunnelChainPoint> chain;
        bool twoPoints;  // the two base points at the chain's first two positions
    } kCases[] = {
        {"two base points one above the other", {{true, 10, 10, 0}, {true, 10, 10, 5}}, true},
        {"chain of two equal points", {{true, 10, 10, 0}, {true, 10, 10, 0}}, false},
        {"chain of zero length", {{true, 10, 10, 0}, {true, 10, 10, 2}, {true, 10, 10, 4}}, false},
        {"chain starting with a point repeated at another height", {{true, 0, 0, 0}, {true, 0, 0, 1}, {true, 50, 0, 0}}, false},
        {"chain of one point given three times", {{true, 7, 7, 1}, {true, 7, 7, 1}, {true, 7, 7, 1}}, false},
        // Found by fuzzing: the points nearest the repeated one were laid out along nothing.
        {"chain repeating a point further on", {{true, 0, 0, 10}, {true, 100, 0, 10}, {true, 100, 0, 0}}, false},
    };
    for (const auto& c : kCases) {
        InitDataModel();
        ClearRecordedMessages();
        TunnelDevelopState state;
        for (size_t k = 0; k < c.chain.size(); ++k) state.chain[k] = c.chain[k];
        if (c.twoPoints) {
            state.basePoint1 = Add(c.chain[0].x, c.chain[0].y, c.chain[0].z);
            state.basePoint2 = Add(c.chain[1].x, c.chain[1].y, c.chain[1].z);
        }
        const int32_t p = Add(13, 14, 2);
        EXPECT_FALSE(c.twoPoints ? DevelopCylinder(state) : DevelopCylinderAlongChain(state)) << c.what;
        EXPECT_FALSE(state.Developed()) << c.what;
        ASSERT_EQ(RecordedMessages().size(), 1u) << c.what;
        EXPECT_NE(RecordedMessages()[0].text.find("長さが 0"), std::string::npos) << c.what;
        EXPECT_EQ(g_points[p].x, 13) << c.what;
        EXPECT_EQ(g_points[p].y, 14) << c.what;
        EXPECT_EQ(g_points[p].z, 2) << c.what;
    }
}

// Coordinates far beyond any survey overflow the development's squares: refused, every
// point left with its coordinates and flags; short of that the development stays finite.
TEST_F(TunnelDevelopment, AxesTooFarToSquareAreRefusedAndMoveNothing) {
    const struct {
        double far;
        bool chain;
        bool develops;
    } kCases[] = {
        {1e100, true, true},   {1e150, true, true},   {1e160, true, false},   {1e308, true, false},
        {-1e200, true, false}, {1e100, false, true},  {1e160, false, false},  {-1.7e308, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.far << (c.chain ? " chain" : " two points"));
        InitDataModel();
        ClearRecordedMessages();
        TunnelDevelopState state;
        if (c.chain) {
            state.chain[0] = {true, 0, 0, 10};
            state.chain[1] = {true, c.far, 0, 10};
        } else {
            state.basePoint1 = Add(0, 0, 10);
            state.basePoint2 = Add(c.far, 0, 10);
        }
        const int32_t side = Add(50, 3, 10), onAxis = Add(c.far > 0 ? 60 : -60, 0, 10), flagged = Add(70, -2, 11, 1);
        std::vector<RandomPoint> before(g_points + 1, g_points + g_pointCount + 1);
        const bool moved = c.chain ? DevelopCylinderAlongChain(state) : DevelopCylinder(state);
        ASSERT_EQ(moved, c.develops);
        for (int32_t i = 1; i <= g_pointCount; ++i)
            EXPECT_TRUE(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z)) << i;
        if (c.develops) {
            EXPECT_EQ(g_points[onAxis].invalid, kPointOnTunnelAxis);
            EXPECT_TRUE(RestoreTunnelPoints(state));
            continue;
        }
        EXPECT_FALSE(state.Developed());
        for (int32_t i : {side, onAxis, flagged}) {
            EXPECT_EQ(g_points[i].x, before[i - 1].x);
            EXPECT_EQ(g_points[i].y, before[i - 1].y);
            EXPECT_EQ(g_points[i].z, before[i - 1].z);
            EXPECT_EQ(g_points[i].invalid, before[i - 1].invalid);
        }
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "座標値が大きすぎるため展開できません。");
    }
}

// Sloped axes in any direction near 0 and 1e6, base points a hair over the shortest plan
// length and longer, points placed at a known distance along the axis, radius and angle
// (radii of nothing, a hair, just under and over the on-axis limit, metres; angles 0,
// ±90 degrees and anywhere; twins; invalid points too), both base points either way round:
// each lands where the unrolled cylinder puts it, or stays flagged on the axis. Witness:
// the placing itself, in long double.
TEST_F(TunnelDevelopment, CylinderAtTheEdgesAgainstThePlacedPoints) {
    using LD = long double;
    std::mt19937_64 rng(0x7e11);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(40);
    for (int32_t c = 0; c < cases; ++c) {
        InitDataModel();
        const double o = c % 2 ? 1e6 : 0;
        const double heading = 2 * kPi * unit(rng);
        const double plan = c % 5 == 0 ? 2e-5 : 1 + 200 * unit(rng), rise = (unit(rng) - 0.5) * (c % 5 == 0 ? 1e-5 : plan);
        TunnelDevelopState st;
        st.flip = c % 3 == 0;
        const BaseFrame frame = PlaceBasePoints(st, o, heading, plan, rise, [&] { return unit(rng); });
        const RandomPoint& b1 = g_points[st.basePoint1];
        const LD len = frame.len;
        const auto &a = frame.a, &u = frame.u;
        struct Placed {
            int32_t index;
            LD t, r, theta;
            int16_t invalid;
        };
        std::vector<Placed> placed;
        for (int k = 0; k < 30; ++k) {
            const double radii[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 5e-5, 2e-4, 1e-3, 0.5, 3, 3 + 20 * unit(rng)};
            const LD r = radii[std::uniform_int_distribution<int>(0, 10)(rng)];
            const double angles[] = {0, kPi / 2, -kPi / 2, (unit(rng) - 0.5) * 1.99 * kPi};
            const LD theta = angles[std::uniform_int_distribution<int>(0, 3)(rng)];
            const LD t = (unit(rng) - 0.2) * 1.4 * len;
            const int16_t invalid = k % 7 == 3 ? 1 : 0;
            const auto p = frame.At(t, r, theta);
            const int32_t i = Add(double(p[0]), double(p[1]), double(p[2]), invalid);
            placed.push_back({i, t, r, theta, invalid});
            if (k % 9 == 4) placed.push_back({Add(double(p[0]), double(p[1]), double(p[2]), invalid), t, r, theta, invalid});
        }
        std::vector<RandomPoint> before(g_points + 1, g_points + g_pointCount + 1);
        ASSERT_TRUE(DevelopCylinder(st)) << c;
        // The stored point lies up to half a unit in the last place from where it was put:
        // that much in radius, that much over the radius in angle.
        const double ulp = o != 0 ? 1.2e-10 : 3e-14;
        for (const Placed& pl : placed) {
            const RandomPoint& p = g_points[pl.index];
            SCOPED_TRACE(testing::Message() << "case " << c << " t " << double(pl.t) << " r " << double(pl.r) << " theta "
                                            << double(pl.theta) << " plan " << plan);
            if (pl.r < 9e-5) {
                EXPECT_EQ(p.invalid, pl.invalid == 0 ? kPointOnTunnelAxis : pl.invalid);
                EXPECT_EQ(p.x, before[pl.index - 1].x);
                EXPECT_EQ(p.z, before[pl.index - 1].z);
                continue;
            }
            EXPECT_EQ(p.invalid, pl.invalid);
            const LD side = (st.flip ? -pl.theta : pl.theta) * st.width;
            const double angleTol = st.width * 4 * ulp * (1 + len) / double(pl.r) + 1e-9;
            // The radius comes from |d|² - t², which loses about 1e-16 |d|² in its square.
            const double squareTol = 1e-15 * double(pl.t * pl.t + pl.r * pl.r) / double(pl.r);
            EXPECT_NEAR(p.z, double(b1.z + pl.r), 4 * ulp + 1e-9 + squareTol);
            EXPECT_NEAR(p.x, double(b1.x + pl.t * a[0] + side * u[0]), angleTol + 4 * ulp);
            EXPECT_NEAR(p.y, double(b1.y + pl.t * a[1] + side * u[1]), angleTol + 4 * ulp);
        }
        EXPECT_TRUE(RestoreTunnelPoints(st));
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            EXPECT_EQ(g_points[i].x, before[i - 1].x);
            EXPECT_EQ(g_points[i].y, before[i - 1].y);
            EXPECT_EQ(g_points[i].z, before[i - 1].z);
        }
    }
}

// Straight chains (every point on one sloped line) of two to six points, some a hair over
// the shortest plan length apart, near 0 and 1e6, taken either way round: the bending
// leaves every point where it is, and each lands across the axis by its angle in the
// vertical cross-section, whichever segment it falls to (points exactly square to a chain
// point included), and its elevation is the first chain point's plus its distance from the
// axis. Witness: the one straight line, in long double.
TEST_F(TunnelDevelopment, StraightChainsEitherWayRoundAgainstTheLine) {
    std::mt19937_64 rng(0xc4a1);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(40);
    for (int32_t c = 0; c < cases; ++c) {
        const double o = c % 2 ? 1e6 : 0;
        const double heading = 2 * kPi * unit(rng), grade = c % 3 == 0 ? 0 : (unit(rng) - 0.5) * 0.3;
        const double px = std::cos(heading), py = std::sin(heading);
        const double x0 = o + 50 * unit(rng), y0 = o + 50 * unit(rng), z0 = 20 * unit(rng);
        const int n = 2 + c % 5;
        std::vector<double> at{0};
        // Near 1e6 a segment of 2e-5 m has its direction only to 1e-5 (the coordinates' last
        // place over its length): there the points are no longer on one line. Tiny segments
        // at an end of the chain are drawn by the next test.
        bool tiny = false;
        for (int k = 1; k < n; ++k) {
            const bool hair = o == 0 && k > 1 && k < n - 1 && unit(rng) < 0.3;
            tiny = tiny || hair;
            at.push_back(at.back() + (hair ? 2e-5 : 5 + 40 * unit(rng)));
        }
        std::vector<TunnelChainPoint> chain;
        for (double s : at) chain.push_back({true, x0 + s * px, y0 + s * py, z0 + grade * s});
        std::vector<std::array<double, 3>> placed;
        for (int k = 0; k < 25; ++k) {
            double s = (unit(rng) * 1.4 - 0.2) * at.back();
            if (k % 5 == 0) s = at[std::uniform_int_distribution<int>(0, n - 1)(rng)];  // square to a chain point
            const double r = 0.01 + 8 * unit(rng), phi = (unit(rng) - 0.5) * 1.9 * kPi;
            placed.push_back({x0 + s * px - r * std::sin(phi) * py, y0 + s * py + r * std::sin(phi) * px,
                              z0 + grade * s + r * std::cos(phi)});
        }
        for (int way = 0; way < 2; ++way) {
            SCOPED_TRACE(testing::Message() << "case " << c << " way " << way << " n " << n);
            InitDataModel();
            TunnelDevelopState st;
            st.width = 10 + 30 * unit(rng);
            st.flip = c % 4 == 1;
            for (int k = 0; k < n; ++k) st.chain[k] = chain[way ? n - 1 - k : k];
            for (const auto& p : placed) Add(p[0], p[1], p[2]);
            ASSERT_TRUE(DevelopCylinderAlongChain(st));
            const double ulp = o != 0 ? 1.2e-10 : 1e-13;
            // A segment of 2e-5 m has its direction only to some 1e-13 / 2e-5 (rounding at
            // both ends): the first segment's turns the straightened line, a last one's the
            // axis of the points beyond it, by that much per metre along, and the angle about
            // that axis by as much over the radius.
            ExpectOnTheStraightLine(st, n, placed, [&](double e, double r, double theta, double perRadian) {
                return 1e-9 + (tiny ? 1e-8 * (std::fabs(e) + 10) * (1 + perRadian / r) : 0) +
                       1e3 * ulp * (1 + std::fabs(theta) * perRadian / r);
            });
        }
    }
}

// Straight chains of three to six points near 0 and 1e6, one point given again micrometres
// to a millimetre aside in any direction (a station of a route file under two names, rounded
// apart), at its height or a hair off it: the twin is the chain's point once, and every
// point lands where the one straight line puts it. Laid along its own segment, the twin's
// direction tilted the bisectors at both its ends, which put the points beside them metres
// to kilometres off. The same twin a step up or down is refused as a base of no length,
// every point left where it was. Witness: the line in long double.
TEST_F(TunnelDevelopment, ChainPointsGivenTwiceAMillimetreApartAreOnePoint) {
    std::mt19937_64 rng(0xc4a5);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(24);
    for (int32_t c = 0; c < cases; ++c) {
        const double o = c % 2 ? 1e6 : 0;
        const double heading = 2 * kPi * unit(rng), grade = c % 3 == 0 ? 0 : (unit(rng) - 0.5) * 0.3;
        const double px = std::cos(heading), py = std::sin(heading);
        const double x0 = o + 50 * unit(rng), y0 = o + 50 * unit(rng), z0 = 20 * unit(rng);
        const int n = 3 + c % 4;
        std::vector<double> at{0};
        for (int k = 1; k < n; ++k) at.push_back(at.back() + 20 + 25 * unit(rng));
        std::vector<TunnelChainPoint> chain;
        for (double s : at) chain.push_back({true, x0 + s * px, y0 + s * py, z0 + grade * s});
        // The twin: after any point but the last, 1.5e-5 to 9e-4 m aside.
        const int twinOf = std::uniform_int_distribution<int>(0, n - 2)(rng);
        const double apart = 1.5e-5 * std::pow(60.0, unit(rng)), turn = 2 * kPi * unit(rng);
        TunnelChainPoint twin = chain[twinOf];
        twin.x += apart * std::cos(turn);
        twin.y += apart * std::sin(turn);
        twin.z += c % 5 == 0 ? 0 : (unit(rng) - 0.5) * 1e-4;
        std::vector<std::array<double, 3>> placed;
        for (int k = 0; k < 25; ++k) {
            double s = (unit(rng) * 1.2 - 0.1) * at.back();
            if (k % 5 == 0) s = at[twinOf] + (unit(rng) - 0.5) * 4;  // beside the twin
            const double r = 0.5 + 8 * unit(rng), phi = (unit(rng) - 0.5) * 1.9 * kPi;
            placed.push_back({x0 + s * px - r * std::sin(phi) * py, y0 + s * py + r * std::sin(phi) * px,
                              z0 + grade * s + r * std::cos(phi)});
        }
        for (const double step : {0.0, 0.5}) {
            SCOPED_TRACE(testing::Message() << "case " << c << " n " << n << " twin of " << twinOf << " " << apart
                                            << " m aside, step " << step);
            InitDataModel();
            ClearRecordedMessages();
            TunnelDevelopState st;
            st.width = 10 + 30 * unit(rng);
            st.flip = c % 4 == 1;
            std::vector<TunnelChainPoint> given = chain;
            TunnelChainPoint stepped = twin;
            stepped.z += step;
            given.insert(given.begin() + twinOf + 1, stepped);
            for (size_t k = 0; k < given.size(); ++k) st.chain[k] = given[k];
            for (const auto& p : placed) Add(p[0], p[1], p[2]);
            if (step != 0) {
                EXPECT_FALSE(DevelopCylinderAlongChain(st));
                EXPECT_FALSE(st.Developed());
                EXPECT_EQ(RecordedMessages().size(), 1u);
                for (size_t i = 0; i < placed.size(); ++i) {
                    EXPECT_EQ(g_points[i + 1].x, placed[i][0]);
                    EXPECT_EQ(g_points[i + 1].y, placed[i][1]);
                    EXPECT_EQ(g_points[i + 1].z, placed[i][2]);
                }
                continue;
            }
            ASSERT_TRUE(DevelopCylinderAlongChain(st));
            const double ulp = o != 0 ? 1.2e-10 : 1e-13;
            ExpectOnTheStraightLine(st, static_cast<int>(given.size()), placed,
                                    [&](double, double r, double theta, double perRadian) {
                                        return 1e-9 + 1e3 * ulp * (1 + std::fabs(theta) * perRadian / r);
                                    });
        }
    }
}

// Straight chains whose first or last segment is a hair over the shortest plan length
// (1e-5 m), near 0, 1e3, 1e4 and 1e6, taken either way round: every point, beyond the
// ends too, lands where the one straight line puts it. A tiny end segment once stretched
// the points beyond that end by its length over its bisectors' distance apart, which the
// other bisector's tilt of rounding set at will: millimetres to metres. Witness: the line
// in long double, to the tilt the chain points' rounding gives the tiny segment.
TEST_F(TunnelDevelopment, StraightChainsWithATinyEndSegmentAgainstTheLine) {
    std::mt19937_64 rng(0xc4a2);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(80);
    for (int32_t c = 0; c < cases; ++c) {
        const double o = std::array<double, 4>{0, 1e3, 1e4, 1e6}[c % 4];
        const double heading = 2 * kPi * unit(rng), grade = c % 3 == 0 ? 0 : (unit(rng) - 0.5) * 0.3;
        const double px = std::cos(heading), py = std::sin(heading);
        const double x0 = o + 50 * unit(rng), y0 = o + 50 * unit(rng), z0 = 20 * unit(rng);
        const int n = 2 + c % 5;
        const bool atStart = (c / 4) % 2 == 1;
        const double tinyLength = 1e-5 * (1 + std::pow(10.0, -1 - 4 * unit(rng)));
        std::vector<double> at{0};
        for (int k = 1; k < n; ++k) {
            const bool hair = atStart ? k == 1 : k == n - 1;
            at.push_back(at.back() + (hair ? tinyLength : 5 + 40 * unit(rng)));
        }
        std::vector<TunnelChainPoint> chain;
        for (double s : at) chain.push_back({true, x0 + s * px, y0 + s * py, z0 + grade * s});
        std::vector<std::array<double, 3>> placed;
        for (int k = 0; k < 30; ++k) {
            // Most beyond an end, up to 60 m; some along the chain.
            double s = unit(rng) * at.back();
            if (k % 3) s = k % 3 == 1 ? at.back() + 60 * unit(rng) : -60 * unit(rng);
            const double r = 0.5 + 8 * unit(rng), phi = (unit(rng) - 0.5) * 1.9 * kPi;
            placed.push_back({x0 + s * px - r * std::sin(phi) * py, y0 + s * py + r * std::sin(phi) * px,
                              z0 + grade * s + r * std::cos(phi)});
        }
        // The tiny segment's direction off the line by the chain points' last places over
        // its length.
        const double tilt = 4 * std::numeric_limits<double>::epsilon() * (o + 100) / tinyLength;
        for (int way = 0; way < 2; ++way) {
            SCOPED_TRACE(testing::Message() << "case " << c << " way " << way << " n " << n);
            InitDataModel();
            TunnelDevelopState st;
            st.width = 10 + 30 * unit(rng);
            st.flip = c % 5 == 1;
            for (int k = 0; k < n; ++k) st.chain[k] = chain[way ? n - 1 - k : k];
            for (const auto& p : placed) Add(p[0], p[1], p[2]);
            ASSERT_TRUE(DevelopCylinderAlongChain(st));
            ExpectOnTheStraightLine(st, n, placed, [&](double e, double r, double, double perRadian) {
                return 1e-8 + tilt * (std::fabs(e) + at.back() + 10) * (1 + perRadian / r);
            });
        }
    }
}

// Straight sloped chains of two to five points near 0 and 1e6, taken either way round, with
// points on the axis (the chain points themselves, points along it and beyond its ends) and
// a hair to millimetres beside it: a point within the chain's on-axis radius (1e-6 m in
// the vertical cross-section) is flagged and stays on the line, any other lands across the
// axis by its angle. A point on a sloped axis was once judged by its distance from the
// level line through the segment's start, so it went by the angle of its rounding, up to
// the width times pi aside. Witness: the one straight line, in long double.
TEST_F(TunnelDevelopment, PointsOnAndAHairBesideASlopedChainsAxis) {
    std::mt19937_64 rng(0xc4a3);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(24);
    int32_t judgedOnAxis = 0;
    for (int32_t c = 0; c < cases; ++c) {
        const double o = c % 2 ? 1e6 : 0;
        const double heading = 2 * kPi * unit(rng);
        const double grade = (c % 3 == 0 ? 1e-6 : c % 3 == 1 ? 0.02 : 0.5) * (unit(rng) < 0.5 ? -1 : 1) * (1 + unit(rng));
        const double px = std::cos(heading), py = std::sin(heading);
        const double x0 = o + 50 * unit(rng), y0 = o + 50 * unit(rng), z0 = 20 * unit(rng);
        const int n = 2 + c % 4;
        std::vector<double> at{0};
        for (int k = 1; k < n; ++k) at.push_back(at.back() + 5 + 40 * unit(rng));
        std::vector<TunnelChainPoint> chain;
        for (double s : at) chain.push_back({true, x0 + s * px, y0 + s * py, z0 + grade * s});
        std::vector<std::array<double, 3>> placed;
        std::vector<double> radius;
        for (int k = 0; k < 30; ++k) {
            const double radii[] = {0, 0, 1e-15, 1e-12, 1e-9, 1e-7, 3e-7, 3e-6, 1e-5, 1e-3, 0.5, 3};
            const double r = radii[std::uniform_int_distribution<int>(0, 11)(rng)];
            const double phi = (unit(rng) - 0.5) * 1.9 * kPi;
            if (k % 6 == 0) {  // a chain point, as stored
                const TunnelChainPoint& q = chain[std::uniform_int_distribution<int>(0, n - 1)(rng)];
                placed.push_back({q.x, q.y, q.z});
                radius.push_back(0);
                continue;
            }
            const long double s = (unit(rng) * 1.4 - 0.2) * at.back();
            // Across in the vertical cross-section: sideways in plan and up.
            placed.push_back({double(x0 + s * px - r * std::sin(phi) * py), double(y0 + s * py + r * std::sin(phi) * px),
                              double(z0 + grade * s + r * std::cos(phi))});
            radius.push_back(r);
        }
        for (int way = 0; way < 2; ++way) {
            SCOPED_TRACE(testing::Message() << "case " << c << " way " << way << " n " << n << " grade " << grade);
            InitDataModel();
            TunnelDevelopState st;
            st.width = 10 + 30 * unit(rng);
            st.flip = c % 4 == 1;
            for (int k = 0; k < n; ++k) st.chain[k] = chain[way ? n - 1 - k : k];
            for (const auto& p : placed) Add(p[0], p[1], p[2]);
            ASSERT_TRUE(DevelopCylinderAlongChain(st));
            // Each placed point is off by its coordinates' last places.
            const double ulp = o != 0 ? 1.2e-10 : 1e-13;
            for (size_t i = 0; i < placed.size(); ++i) {
                const RandomPoint& p = g_points[i + 1];
                if (radius[i] <= 3e-7) {
                    ++judgedOnAxis;
                    EXPECT_EQ(p.invalid, kPointOnTunnelAxis) << i << " r " << radius[i];
                    // The chain is straight: the bending leaves the point where it was.
                    EXPECT_NEAR(p.x, placed[i][0], 1e-9 + 8 * ulp) << i;
                    EXPECT_NEAR(p.y, placed[i][1], 1e-9 + 8 * ulp) << i;
                    EXPECT_EQ(p.z, placed[i][2]) << i;
                } else {
                    EXPECT_EQ(p.invalid, 0) << i << " r " << radius[i];
                }
            }
            ExpectOnTheStraightLine(st, n, placed, [&](double, double r, double, double perRadian) {
                if (r < 2e-6) return HUGE_VAL;  // judged above, or either way
                return 1e-9 + (1e-9 + 16 * ulp) * (1 + 4 * perRadian / r);
            });
        }
    }
    EXPECT_GT(judgedOnAxis, cases * 10);
}

// Axes of one to twenty kilometres between the two base points, sloped, near 0 and 1e6, with
// points on the axis (the far base point too) and a hair to millimetres beside it: a point
// within the on-axis radius (1e-4 m) is flagged and stays, any other lands across the axis
// by its angle, raised by its distance. The radius was once the root of |d|² - t², which
// loses some 1e-16 |d|² to rounding: kilometres along, a point on the axis came out
// 1e-4 m off it at an angle of its rounding, up to the width times pi aside. Witness: the
// placing itself, in long double.
TEST_F(TunnelDevelopment, PointsOnAndAHairBesideAKilometresLongAxis) {
    using LD = long double;
    std::mt19937_64 rng(0x7e12);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(24);
    int32_t judgedOnAxis = 0;
    for (int32_t c = 0; c < cases; ++c) {
        InitDataModel();
        const double o = c % 2 ? 1e6 : 0;
        const double heading = 2 * kPi * unit(rng);
        const double plan = 1000 * (1 + 19 * unit(rng)), rise = (unit(rng) - 0.5) * (c % 3 == 0 ? 1e-3 : 0.6) * plan;
        TunnelDevelopState st;
        st.flip = c % 3 == 1;
        const BaseFrame frame = PlaceBasePoints(st, o, heading, plan, rise, [&] { return unit(rng); });
        const RandomPoint& b1 = g_points[st.basePoint1];
        const LD len = frame.len;
        const auto &a = frame.a, &u = frame.u;
        struct Placed {
            int32_t index;
            LD t, r, theta;
        };
        std::vector<Placed> placed{{st.basePoint1, 0, 0, 0}, {st.basePoint2, len, 0, 0}};
        for (int k = 0; k < 30; ++k) {
            const double radii[] = {0, 0, 1e-15, 1e-12, 1e-9, 1e-6, 3e-5, 5e-4, 1e-3, 0.5, 3};
            const LD r = radii[std::uniform_int_distribution<int>(0, 10)(rng)];
            const LD theta = (unit(rng) - 0.5) * 1.99 * kPi;
            const LD t = (unit(rng) - 0.2) * 1.4 * len;
            const auto p = frame.At(t, r, theta);
            placed.push_back({Add(double(p[0]), double(p[1]), double(p[2])), t, r, theta});
        }
        std::vector<RandomPoint> before(g_points + 1, g_points + g_pointCount + 1);
        ASSERT_TRUE(DevelopCylinder(st)) << c;
        const double ulp = o != 0 ? 1.2e-10 : 2e-12;
        for (const Placed& pl : placed) {
            const RandomPoint& p = g_points[pl.index];
            SCOPED_TRACE(testing::Message() << "case " << c << " t " << double(pl.t) << " r " << double(pl.r) << " theta "
                                            << double(pl.theta) << " plan " << plan << " rise " << rise);
            if (pl.r <= 3e-5) {
                ++judgedOnAxis;
                EXPECT_EQ(p.invalid, kPointOnTunnelAxis);
                EXPECT_EQ(p.x, before[pl.index - 1].x);
                EXPECT_EQ(p.y, before[pl.index - 1].y);
                EXPECT_EQ(p.z, before[pl.index - 1].z);
                continue;
            }
            EXPECT_EQ(p.invalid, 0);
            const LD side = (st.flip ? -pl.theta : pl.theta) * st.width;
            // The stored point is off by its last places, the frame's directions by some
            // 1e-16 per metre along.
            const double off = 4 * ulp + 4e-16 * double(std::fabs(pl.t) + len);
            EXPECT_NEAR(p.z, double(b1.z + pl.r), off + 1e-9);
            EXPECT_NEAR(p.x, double(b1.x + pl.t * a[0] + side * u[0]), st.width * 4 * off / double(pl.r) + off + 1e-9);
            EXPECT_NEAR(p.y, double(b1.y + pl.t * a[1] + side * u[1]), st.width * 4 * off / double(pl.r) + off + 1e-9);
        }
        EXPECT_TRUE(RestoreTunnelPoints(st));
        // The sphere about the same axis: its angles across and up seen from the first base
        // point, the radius as the cylinder's.
        ASSERT_TRUE(DevelopSphere(st)) << c;
        const LD across = st.flip == 1 ? -st.width : st.width, up = 0.2L * g_extentSize;
        for (const Placed& pl : placed) {
            const RandomPoint& p = g_points[pl.index];
            SCOPED_TRACE(testing::Message() << "sphere, case " << c << " t " << double(pl.t) << " r " << double(pl.r));
            if (pl.r <= 3e-5) {
                EXPECT_EQ(p.invalid, kPointOnTunnelAxis);
                EXPECT_EQ(p.z, before[pl.index - 1].z);
                continue;
            }
            EXPECT_EQ(p.invalid, 0);
            const double off = 4 * ulp + 4e-16 * double(std::fabs(pl.t) + len);
            const LD y = pl.r * std::sin(pl.theta), z = pl.r * std::cos(pl.theta);
            EXPECT_NEAR(p.z, double(b1.z + pl.r), off + 1e-9);
            EXPECT_NEAR(p.y, double(b1.y + std::atan2(y, pl.t) * across),
                        double(std::fabs(across) * 4 * off / std::max(std::fabs(y), std::fabs(pl.t))) + 1e-9);
            EXPECT_NEAR(p.x, double(b1.x + std::atan2(z, pl.t) * up),
                        double(up * 4 * off / std::max(std::fabs(z), std::fabs(pl.t))) + 1e-9);
        }
        EXPECT_TRUE(RestoreTunnelPoints(st));
    }
    EXPECT_GT(judgedOnAxis, cases * 10);
}

// Bent chains of two to six points turning up to 120 degrees either way, each segment on its
// own grade, near 0 and 1e6: a point on a segment's axis, or on the first or last one's run
// on beyond the chain's end, is flagged, laid on the straightened line at its plan distance
// along the chain and keeps its elevation. Witness: the chain's plan lengths summed in long
// double along the first segment's direction.
TEST_F(TunnelDevelopment, PointsOnTheAxesOfABentSlopedChainStayOnTheStraightenedLine) {
    using LD = long double;
    std::mt19937_64 rng(0xc4a4);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(24);
    for (int32_t c = 0; c < cases; ++c) {
        InitDataModel();
        const double o = c % 2 ? 1e6 : 0;
        const int n = 2 + c % 5;
        TunnelDevelopState st;
        st.width = 10 + 30 * unit(rng);
        st.flip = c % 3 == 1;
        double heading = 2 * kPi * unit(rng);
        st.chain[0] = {true, o + 50 * unit(rng), o + 50 * unit(rng), 20 * unit(rng)};
        for (int k = 1; k < n; ++k) {
            if (k > 1) heading += (unit(rng) - 0.5) * 2 * kPi / 3;
            const double length = 5 + 40 * unit(rng), grade = (unit(rng) - 0.5) * 0.6;
            const TunnelChainPoint& p = st.chain[k - 1];
            st.chain[k] = {true, p.x + length * std::cos(heading), p.y + length * std::sin(heading), p.z + grade * length};
        }
        // Plan lengths along the chain as stored, and the first segment's direction.
        std::vector<LD> start{0}, length;
        for (int k = 0; k + 1 < n; ++k) {
            const LD dx = LD(st.chain[k + 1].x) - st.chain[k].x, dy = LD(st.chain[k + 1].y) - st.chain[k].y;
            length.push_back(std::sqrt(dx * dx + dy * dy));
            start.push_back(start.back() + length.back());
        }
        const LD ux = (LD(st.chain[1].x) - st.chain[0].x) / length[0], uy = (LD(st.chain[1].y) - st.chain[0].y) / length[0];
        struct Placed {
            LD along;  // plan distance along the chain from its first point
            std::array<double, 3> at;
        };
        std::vector<Placed> placed;
        for (int k = 0; k + 1 < n; ++k)
            for (int j = 0; j < 6; ++j) {
                // Inside the segment, clear of the bends; beyond the ends on the end segments.
                LD f = 0.1 + 0.8 * unit(rng);
                if (j == 5 && k == 0) f = -0.5 * unit(rng);
                if (j == 4 && k == n - 2) f = 1 + 0.5 * unit(rng);
                const TunnelChainPoint &a = st.chain[k], &b = st.chain[k + 1];
                placed.push_back({start[k] + f * length[k],
                                  {double(a.x + f * (LD(b.x) - a.x)), double(a.y + f * (LD(b.y) - a.y)),
                                   double(a.z + f * (LD(b.z) - a.z))}});
            }
        for (const Placed& p : placed) Add(p.at[0], p.at[1], p.at[2]);
        ASSERT_TRUE(DevelopCylinderAlongChain(st));
        const double ulp = o != 0 ? 1.2e-10 : 1e-13;
        for (size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "case " << c << " point " << i << " along " << double(placed[i].along));
            const RandomPoint& p = g_points[i + 1];
            EXPECT_EQ(p.invalid, kPointOnTunnelAxis);
            const double tol = 1e-9 + 1e3 * ulp;
            EXPECT_NEAR(p.x, double(st.chain[0].x + placed[i].along * ux), tol);
            EXPECT_NEAR(p.y, double(st.chain[0].y + placed[i].along * uy), tol);
            EXPECT_EQ(p.z, placed[i].at[2]);
        }
    }
}
