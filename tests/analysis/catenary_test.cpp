#include "analysis/catenary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Height of the curve at position s along the span, from its vertex.
double HeightAt(const CatenaryCurve& c, const CatenarySpan& span, double x0, double s) {
    return c.lowest.z + span.a * (std::cosh((s - x0) / span.a) - 1);
}

double PositionOf(const CatenarySpan& span, const CatenaryPoint& p) {
    return std::hypot(p.x - span.x1, p.y - span.y1);
}

// Arc length by Simpson's rule on sqrt(1 + z'(s)²), independent of the closed form.
double SimpsonLength(double a, double x0, double L) {
    const int n = 2000;
    const double h = L / n;
    auto f = [&](double s) {
        const double slope = std::sinh((s - x0) / a);
        return std::sqrt(1 + slope * slope);
    };
    double sum = f(0) + f(L);
    for (int i = 1; i < n; ++i) sum += f(i * h) * (i % 2 ? 4 : 2);
    return sum * h / 3;
}
}  // namespace

TEST(Catenary, LevelSpanSagAndLength) {
    const CatenarySpan span{0, 0, 50, 100, 0, 50, 100, 1};
    CatenaryCurve c;
    ASSERT_EQ(c.Compute(span), kCatenaryOk);
    EXPECT_NEAR(50 - c.lowest.z, 12.763, 5e-4);
    EXPECT_NEAR(c.length, 104.219, 5e-4);
    EXPECT_TRUE(c.lowestInside);
    EXPECT_NEAR(c.lowest.x, 50, 1e-12);
    // 1..99: the supports themselves are not in the list; the curve is symmetric.
    ASSERT_EQ(c.points.size(), 99u);
    for (size_t i = 0; i < c.points.size(); ++i) {
        EXPECT_NEAR(c.points[i].x, i + 1.0, 1e-9);
        EXPECT_NEAR(c.points[i].z, c.points[98 - i].z, 1e-9);
    }
    EXPECT_NEAR(c.length, SimpsonLength(100, 50, 100), 1e-6);
}

TEST(Catenary, SlopedSpanHitsBothSupports) {
    // 200 m in plan along a 3-4-5 direction.
    const CatenarySpan span{1000, 2000, 0, 1120, 2160, 20, 500, 1};
    CatenaryCurve c;
    ASSERT_EQ(c.Compute(span), kCatenaryOk);
    const double x0 = PositionOf(span, c.lowest);
    EXPECT_NEAR(x0, 50.413, 5e-4);
    EXPECT_NEAR(c.lowest.z, -2.544, 5e-4);
    EXPECT_NEAR(c.length, 202.327, 5e-4);
    EXPECT_TRUE(c.lowestInside);
    EXPECT_NEAR(HeightAt(c, span, x0, 0), 0, 1e-9);
    EXPECT_NEAR(HeightAt(c, span, x0, 200), 20, 1e-9);
    EXPECT_NEAR(c.length, SimpsonLength(500, x0, 200), 1e-6);
    // Ordered from support 1 to support 2, each on the curve and in the span's plan line.
    double last = 0;
    for (const CatenaryPoint& p : c.points) {
        const double s = PositionOf(span, p);
        EXPECT_GT(s, last);
        EXPECT_LT(s, 200);
        EXPECT_NEAR(p.z, HeightAt(c, span, x0, s), 1e-9);
        EXPECT_NEAR((p.x - 1000) * 160, (p.y - 2000) * 120, 1e-6);
        last = s;
    }
}

TEST(Catenary, SagTendsToParabolaForLargeParameter) {
    for (double a : {1e4, 1e5, 1e6}) {
        const CatenarySpan span{0, 0, 10, 0, 100, 10, a, 5};
        CatenaryCurve c;
        ASSERT_EQ(c.Compute(span), kCatenaryOk);
        const double parabola = 100.0 * 100 / (8 * a);
        EXPECT_NEAR((10 - c.lowest.z) / parabola, 1, 1e-4) << a;
    }
}

TEST(Catenary, VertexBeyondTheLowerSupport) {
    // Steep: 100 m up over 50 m with a large parameter puts the vertex before support 1.
    const CatenarySpan span{0, 0, 0, 50, 0, 100, 200, 1};
    CatenaryCurve c;
    ASSERT_EQ(c.Compute(span), kCatenaryOk);
    EXPECT_FALSE(c.lowestInside);
    CatenaryPoint v;
    EXPECT_EQ(c.GetLowestPoint(&v), 1);
    EXPECT_LT(v.x, 0);
    ASSERT_FALSE(c.points.empty());
    for (size_t i = 1; i < c.points.size(); ++i) EXPECT_GT(c.points[i].z, c.points[i - 1].z);
}

TEST(Catenary, SpanShorterThanStepHoldsOnlyTheVertex) {
    const CatenarySpan span{0, 0, 5, 0.5, 0, 5, 10, 1};
    CatenaryCurve c;
    ASSERT_EQ(c.Compute(span), kCatenaryOk);
    ASSERT_EQ(c.points.size(), 1u);
    EXPECT_NEAR(c.points[0].x, 0.25, 1e-12);
    CatenaryPoint p;
    EXPECT_TRUE(c.GetPoint(0, &p));
    EXPECT_FALSE(c.GetPoint(1, &p));
    EXPECT_FALSE(c.GetPoint(-1, &p));
}

TEST(Catenary, RefusedInput) {
    struct Case {
        CatenarySpan span;
        int result;
    } cases[] = {
        {{5, 5, 0, 5, 5, 10, 100, 1}, kCatenaryNoSpan},            // coincident supports
        {{0, 0, 0, 100, 0, 0, 0, 1}, kCatenaryBadParameter},       // a = 0
        {{0, 0, 0, 100, 0, 0, -50, 1}, kCatenaryBadParameter},     // a < 0
        {{0, 0, 0, 100, 0, 0, 0.5, 1}, kCatenaryBadParameter},     // a below 1
        {{0, 0, 0, 100000, 0, 0, 1, 1}, kCatenaryBadParameter},    // cosh overflows
        {{0, 0, 0, 100, 0, 0, NAN, 1}, kCatenaryBadParameter},     // not a number
        {{0, 0, 0, 100, 0, 0, 100, 0}, kCatenaryBadParameter},     // no step
    };
    for (const Case& k : cases) {
        CatenaryCurve c;
        c.points.push_back({1, 2, 3});
        c.length = 7;
        EXPECT_EQ(c.Compute(k.span), k.result) << k.span.a << " " << k.span.x2;
        EXPECT_TRUE(c.points.empty());
        EXPECT_EQ(c.length, 0);
        CatenaryPoint p;
        EXPECT_FALSE(c.GetPoint(0, &p));
    }
}

// Level and nearly level spans (height differences of a hair), steep ones whose vertex lies
// beyond a support, short and long spans, tight and slack curves, near 1e6: the curve
// through its vertex meets both supports, and its length is the integral of its slope.
TEST(Catenary, TheCurveMeetsBothSupportsAtTheEdges) {
    for (const double origin : {0.0, 1e6})
        for (const double a : {1.0, 10.0, 1e3, 1e6})
            for (const double L : {1e-3, 1.0, 100.0, 1e4})
                for (const double h : {0.0, 1e-15, -1e-12, 1e-9, -1e-3, 0.5, -5.0}) {
                    const CatenarySpan span{origin, origin, 50, origin + 0.6 * L, origin + 0.8 * L, 50 + h * L, a, L / 7};
                    CatenaryCurve c;
                    const int got = c.Compute(span);
                    if (got == kCatenaryBadParameter) continue;  // cosh out of range: refused
                    if (L / a > 50) continue;  // a sag of sheer overflow; the witness overflows first
                    ASSERT_EQ(got, kCatenaryOk) << a << " " << L << " " << h;
                    // The vertex's signed place along the span.
                    const double x0 = ((c.lowest.x - span.x1) * 0.6 + (c.lowest.y - span.y1) * 0.8);
                    // Heights carry the rounding of the vertex's depth below the supports.
                    const double tol = 1e-9 * std::max({1.0, a, std::fabs(c.lowest.z), std::fabs(span.z2)});
                    EXPECT_NEAR(HeightAt(c, span, x0, 0), span.z1, tol) << a << " " << L << " " << h;
                    EXPECT_NEAR(HeightAt(c, span, x0, L), span.z2, tol) << a << " " << L << " " << h;
                    EXPECT_NEAR(c.length, SimpsonLength(a, x0, L), 1e-7 * std::max(1.0, c.length)) << a << " " << L << " " << h;
                    EXPECT_EQ(c.lowestInside, x0 > 0 && x0 < L) << a << " " << L << " " << h;
                    for (const CatenaryPoint& p : c.points) {
                        const double s = PositionOf(span, p);
                        EXPECT_NEAR(p.z, HeightAt(c, span, x0, s), tol);
                        EXPECT_LE(p.z, std::max(span.z1, span.z2) + tol);
                    }
                }
}

// Taut lines (a large parameter) whose vertex lies far beyond a support, near 0 and 1e6,
// level, a hair off level and steep, both ways round: the curve is given, not refused, and
// its samples are the whole run of places x0 ± k·step inside the span, each on the catenary
// through both supports. Witness: that catenary's vertex found by bisection in long double.
TEST(Catenary, TautSpansWithTheVertexFarBeyondASupport) {
    using LD = long double;
    for (const double origin : {0.0, 1e6})
        for (const double a : {1e5, 1e7, 1e9})
            for (const double L : {1.0, 30.0, 250.0})
                for (const double rise : {0.0, 1e-3, -1e-3, 0.5 * L, -0.5 * L})
                    for (const double step : {1.0, 0.25}) {
                        const CatenarySpan span{origin, origin, 80, origin + 0.8 * L, origin - 0.6 * L, 80 + rise, a, step};
                        CatenaryCurve c;
                        ASSERT_EQ(c.Compute(span), kCatenaryOk) << a << " " << L << " " << rise;
                        // z = k + a cosh((s - x0) / a) through (0, z1) and (L, z2); the rise
                        // from support 1 to s, a difference of cosh, written as a product.
                        auto up = [&](LD x0, LD s) {
                            return 2 * a * std::sinh((s - 2 * x0) / (2 * a)) * std::sinh(s / (2 * a));
                        };
                        // The span as the supports' coordinates give it (near 1e6 not quite L).
                        const LD dx = LD(span.x2) - span.x1, dy = LD(span.y2) - span.y1, LL = std::sqrt(dx * dx + dy * dy);
                        auto excess = [&](LD x0) { return up(x0, LL) - (LD(span.z2) - span.z1); };
                        LD lo = -(50.0L * a + 10 * LL), hi = 50.0L * a + 11 * LL;
                        for (int k = 0; k < 400; ++k) {
                            const LD mid = (lo + hi) / 2;
                            (excess(mid) > 0 ? lo : hi) = mid;
                        }
                        // Level: the vertex at mid-span exactly, where places meet both supports.
                        const LD x0 = rise == 0 ? LL / 2 : (lo + hi) / 2;
                        auto s = [&](const CatenaryPoint& p) {
                            return ((LD(p.x) - span.x1) * dx + (LD(p.y) - span.y1) * dy) / LL;
                        };
                        // The vertex's place carries about a·1e-16 of rounding.
                        const double tol = 1e-14 * a + 1e-9, along = 1e-15 * a + 1e-6;
                        EXPECT_NEAR(double(s(c.lowest)), double(x0), along);
                        // Every place x0 + j·step strictly inside the span once, in order, and
                        // nothing else; a place within rounding of a support may go either way.
                        auto samples = [&](std::vector<CatenaryPoint> points, bool reversed) {
                            if (reversed) std::reverse(points.begin(), points.end());
                            SCOPED_TRACE(::testing::Message() << a << " " << L << " " << rise << " " << step << " "
                                                              << origin << (reversed ? " reversed" : ""));
                            const LD firstSure = std::ceil((along - x0) / step), lastSure = std::floor((LL - along - x0) / step);
                            if (points.empty()) {
                                EXPECT_GT(firstSure, lastSure);
                                return;
                            }
                            LD previous = 0;
                            for (size_t i = 0; i < points.size(); ++i) {
                                const LD j = std::round((s(points[i]) - x0) / step), at = x0 + j * step;
                                ASSERT_NEAR(double(s(points[i])), double(at), along) << i;
                                EXPECT_GT(at, -along);
                                EXPECT_LT(at, LL + along);
                                EXPECT_NEAR(points[i].z, double(80 + up(x0, at)), tol) << i;
                                if (i > 0) {
                                    ASSERT_EQ(j, previous + 1) << i;
                                } else {
                                    EXPECT_LE(j, firstSure);
                                }
                                if (i + 1 == points.size()) {
                                    EXPECT_GE(j, lastSure);
                                }
                                previous = j;
                            }
                        };
                        samples(c.points, false);
                        // From the other support the same places, the other way round.
                        const CatenarySpan back{span.x2, span.y2, span.z2, span.x1, span.y1, span.z1, a, step};
                        CatenaryCurve r;
                        ASSERT_EQ(r.Compute(back), kCatenaryOk);
                        samples(r.points, true);
                    }
}

// Very taut lines (a up to 1e12) over short, steep spans, near 0 and 1e6: the length and
// every sample's height are those of the catenary through both supports. Witness: its
// slope sinh((s - x0)/a) integrated by Simpson's rule in long double, x0/a from the
// supports in long double.
TEST(Catenary, VeryTautSteepSpansKeepLengthAndHeights) {
    using LD = long double;
    for (const double origin : {0.0, 1e6})
        for (const double a : {1e9, 1e10, 1e11, 1e12})
            for (const double L : {0.5, 1.0, 10.0})
                for (const double rise : {1e-3, 10.0, 500.0, -50.0, -500.0}) {
                    const CatenarySpan span{origin, origin, 100, origin + 0.6 * L, origin + 0.8 * L, 100 + rise, a, L / 7};
                    SCOPED_TRACE(::testing::Message() << origin << " " << a << " " << L << " " << rise);
                    CatenaryCurve c;
                    ASSERT_EQ(c.Compute(span), kCatenaryOk);
                    const LD dx = LD(span.x2) - span.x1, dy = LD(span.y2) - span.y1, LL = std::sqrt(dx * dx + dy * dy);
                    const LD aa = a, h = LD(span.z2) - span.z1;
                    const LD u0 = LL / (2 * aa) - std::asinh(h / (2 * aa * std::sinh(LL / (2 * aa))));
                    auto slope = [&](LD s) { return std::sinh(s / aa - u0); };
                    auto simpson = [&](LD to, auto f) {
                        const int n = 64;
                        const LD w = to / n;
                        LD sum = f(LD(0)) + f(to);
                        for (int i = 1; i < n; ++i) sum += f(i * w) * (i % 2 ? 4 : 2);
                        return sum * w / 3;
                    };
                    const LD length = simpson(LL, [&](LD s) { return std::sqrt(1 + slope(s) * slope(s)); });
                    EXPECT_NEAR(c.length, double(length), 1e-6);
                    ASSERT_FALSE(c.points.empty());
                    for (const CatenaryPoint& p : c.points) {
                        const LD s = ((LD(p.x) - span.x1) * dx + (LD(p.y) - span.y1) * dy) / LL;
                        EXPECT_NEAR(p.z, double(span.z1 + simpson(s, slope)), 1e-6) << double(s);
                    }
                }
}
