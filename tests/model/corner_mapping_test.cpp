#include "model/corner_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>

#include "../support/random_count.h"

namespace {
struct MappedPoint {
    double x, y;
};
struct Quad {
    const char* name;
    MappedPoint p1, p2, p3, p4;  // image (0,1), (1,1), (0,0), (1,0)
};

CornerMapping Make(const Quad& q) {
    CornerMapping m;
    m.SetCornerMapping(q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y);
    return m;
}

MappedPoint Map(const CornerMapping& m, double u, double v) {
    MappedPoint p;
    m.ImageToGround(u, v, p.x, p.y);
    return p;
}

double Cross(MappedPoint o, MappedPoint a, MappedPoint b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Intersection of the lines a-b and c-d, by Cramer's rule.
MappedPoint Intersect(MappedPoint a, MappedPoint b, MappedPoint c, MappedPoint d) {
    const double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    const double t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

void ExpectCorners(const CornerMapping& m, const Quad& q, double tolerance) {
    const struct {
        double u, v;
        MappedPoint want;
    } corners[] = {{0, 0, q.p3}, {1, 0, q.p4}, {0, 1, q.p1}, {1, 1, q.p2}};
    for (const auto& c : corners) {
        const MappedPoint got = Map(m, c.u, c.v);
        EXPECT_NEAR(got.x, c.want.x, tolerance) << q.name << " (" << c.u << ", " << c.v << ")";
        EXPECT_NEAR(got.y, c.want.y, tolerance) << q.name << " (" << c.u << ", " << c.v << ")";
    }
}

void ExpectInverseExact(const CornerMapping& m, const char* name) {
    // Also a little outside the square, this side of the horizon.
    for (double u = -0.125; u <= 1.25; u += 0.125) {
        for (double v = -0.125; v <= 1.25; v += 0.125) {
            const MappedPoint g = Map(m, u, v);
            double gotU = NAN, gotV = NAN;
            ASSERT_TRUE(m.GroundToImage(g.x, g.y, gotU, gotV)) << name;
            EXPECT_NEAR(gotU, u, 1e-9) << name << " " << u << " " << v;
            EXPECT_NEAR(gotV, v, 1e-9) << name << " " << u << " " << v;
        }
    }
}

// Quadrilaterals in survey coordinates (X north, Y east), corners P1 to P4.
const Quad kConvex[] = {
    {"kite-like", {100, 0}, {120, 90}, {0, 10}, {-10, 80}},
    {"skewed",
     {-35210.5, 12004.0},
     {-35190.25, 12110.75},
     {-35320.0, 12020.5},
     {-35305.5, 12098.0}},
    {"strong perspective", {0, -60}, {8, 50}, {-100, -300}, {-90, 310}},
    {"clockwise", {0, 80}, {0, 0}, {-60, 100}, {-50, -10}},
};
}  // namespace

TEST(CornerMapping, RectangleIsAffineAndExactAtTheCorners) {
    const Quad rectangles[] = {
        {"axis-aligned", {10, 0}, {10, 20}, {0, 0}, {0, 20}},
        {"rotated, far from the origin",
         {-35200.0 + 60 * 0.6, 12000.0 + 60 * 0.8},
         {-35200.0 + 60 * 0.6 + 30 * 0.8, 12000.0 + 60 * 0.8 - 30 * 0.6},
         {-35200.0, 12000.0},
         {-35200.0 + 30 * 0.8, 12000.0 - 30 * 0.6}},
    };
    for (const Quad& q : rectangles) {
        const CornerMapping m = Make(q);
        EXPECT_EQ(m.m_kind, 0) << q.name;
        ExpectCorners(m, q, 1e-9);
        const MappedPoint centre = Map(m, 0.5, 0.5);
        EXPECT_NEAR(centre.x, (q.p1.x + q.p4.x) / 2, 1e-9);
        EXPECT_NEAR(centre.y, (q.p1.y + q.p4.y) / 2, 1e-9);
        ExpectInverseExact(m, q.name);
    }
}

TEST(CornerMapping, NearParallelogramStaysAffineAndIgnoresP2) {
    // P2 off by 2e-10 relative: within the 1e-8 length tolerance.
    const Quad q = {"almost", {100, 0}, {100 + 2e-8, 50}, {0, 0}, {0, 50}};
    const CornerMapping m = Make(q);
    EXPECT_EQ(m.m_kind, 0);
    const MappedPoint p2 = Map(m, 1, 1);
    EXPECT_EQ(p2.x, 100.0);  // P4 + P1 - P3, not P2
    EXPECT_EQ(p2.y, 50.0);

    // A tenth of a millimetre on 50 m is a perspective.
    const Quad off = {"off", {100, 0}, {100.0001, 50}, {0, 0}, {0, 50}};
    EXPECT_EQ(Make(off).m_kind, 1);
}

TEST(CornerMapping, TrapezoidMapsItsMidlineParallelAndNearerTheShortSide) {
    // P1P2 (north, 100 m) parallel to and longer than P3P4 (south, 40 m).
    const Quad q = {"trapezoid", {80, -50}, {80, 50}, {0, -20}, {0, 20}};
    const CornerMapping m = Make(q);
    EXPECT_EQ(m.m_kind, 1);
    EXPECT_EQ(m.m_trapezoid, 1);
    ExpectCorners(m, q, 1e-9);
    const MappedPoint a = Map(m, 0.0, 0.5), b = Map(m, 0.3, 0.5), c = Map(m, 1.0, 0.5);
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.x, c.x, 1e-9);
    EXPECT_LT(a.x, 40.0);  // nearer the short side
    // Perspective: the midline divides the height as the side lengths do, 40 : 100.
    EXPECT_NEAR(a.x, 80.0 * 40.0 / 140.0, 1e-9);
    ExpectInverseExact(m, q.name);
}

TEST(CornerMapping, GeneralQuadrilateralIsAPerspective) {
    for (const Quad& q : kConvex) {
        const CornerMapping m = Make(q);
        EXPECT_EQ(m.m_kind, 1) << q.name;
        EXPECT_EQ(m.m_trapezoid, 0) << q.name;
        ExpectCorners(m, q, 1e-8);

        // The centre of the square is where its diagonals cross; so on the ground.
        const MappedPoint centre = Map(m, 0.5, 0.5);
        const MappedPoint want = Intersect(q.p3, q.p2, q.p4, q.p1);
        EXPECT_NEAR(centre.x, want.x, 1e-8) << q.name;
        EXPECT_NEAR(centre.y, want.y, 1e-8) << q.name;

        // Straight image lines stay straight: any line, also beyond the square.
        const struct {
            double u0, v0, du, dv;
        } lines[] = {{0.3, -0.2, 0, 1}, {-0.1, 0.7, 1, 0}, {0, 0.1, 1, 0.8}, {1.2, 0, -1, 1}};
        for (const auto& l : lines) {
            const MappedPoint s = Map(m, l.u0, l.v0);
            const MappedPoint e = Map(m, l.u0 + 1.3 * l.du, l.v0 + 1.3 * l.dv);
            const double length = std::hypot(e.x - s.x, e.y - s.y);
            for (double t = 0.1; t < 1.3; t += 0.2) {
                const MappedPoint p = Map(m, l.u0 + t * l.du, l.v0 + t * l.dv);
                EXPECT_NEAR(Cross(s, e, p) / length, 0.0, 1e-8) << q.name << " t " << t;
            }
        }
        ExpectInverseExact(m, q.name);
    }
}

TEST(CornerMapping, BeyondTheHorizonStaysFinite) {
    // The sides meet 250 m north of P3P4, on the ground horizon; the image horizon is the
    // line v = -1.5, and image positions past it are floored.
    const Quad q = {"converging", {100, -60}, {100, 60}, {0, -100}, {0, 100}};
    const CornerMapping m = Make(q);
    ASSERT_EQ(m.m_kind, 1);
    const MappedPoint far = Map(m, 0.5, -5.0);
    EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y));

    // A ground point behind the horizon is taken just to its image side.
    double u = NAN, v = NAN;
    ASSERT_TRUE(m.GroundToImage(400.0, 0.0, u, v));
    EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
    EXPECT_GT(v, 1e4);
}

TEST(CornerMapping, DegenerateCornersGiveNoNaN) {
    const Quad cases[] = {
        {"one point", {5, 5}, {5, 5}, {5, 5}, {5, 5}},
        {"collinear", {0, 0}, {10, 10}, {20, 20}, {40, 40}},
        {"triangle", {10, 0}, {10, 0}, {0, 0}, {0, 10}},
    };
    for (const Quad& q : cases) {
        const CornerMapping m = Make(q);
        for (double u : {0.0, 0.5, 1.0}) {
            const MappedPoint p = Map(m, u, 0.5);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << q.name;
        }
        double gu = 0.25, gv = 0.75;
        if (!m.GroundToImage(3.0, 4.0, gu, gv)) {
            EXPECT_EQ(gu, 0.25) << q.name;
            EXPECT_EQ(gv, 0.75) << q.name;
        } else {
            EXPECT_TRUE(std::isfinite(gu) && std::isfinite(gv)) << q.name;
        }
    }
}

// Corners taken P3, P4, P2, P1 around make a quadrilateral the image square can be laid
// on only when it is convex, that is when its diagonals P3-P2 and P4-P1 cross each other:
// worked out here in long double. Swapped corners (a crossed quadrilateral) and a corner
// bent inwards are refused; a rectangle with two corners swapped would otherwise be drawn
// as a parallelogram whose corner (1, 1) lies 40 m from P2.
// Corners of no area (three on a line, two coinciding) leave a triangle or less: no
// projective map lays the image square on it, and the image would be drawn and picked
// through a map that is not one. Refused, also near 1e6; a corner a hair (1e-9 to 1e-3 of
// the side) off the line makes a convex quadrilateral again and is taken.
TEST(CornerMapping, CornersOfNoAreaAreRefused) {
    for (const double base : {0.0, 1e6}) {
        const MappedPoint p3{base, base}, p2{base + 20, base + 20}, p1{base, base + 20};
        const MappedPoint mid{base + 10, base + 10};
        const Quad none[] = {
            {"lower right on the diagonal", p1, p2, p3, mid},
            {"upper left on the diagonal", mid, p2, p3, {base + 20, base}},
            {"upper two coinciding", p1, p1, p3, {base + 20, base}},
            {"all on one line", p3, mid, p2, {base + 30, base + 30}},
            {"one point", p3, p3, p3, p3},
        };
        for (const Quad& q : none) {
            CornerMapping m;
            EXPECT_FALSE(m.SetCornerMapping(q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y))
                << q.name << " at " << base;
        }
        for (const double hair : {1e-9, 1e-6, 1e-3}) {
            const double d = 20 * hair;
            const MappedPoint p4{mid.x + d, mid.y - d};
            CornerMapping m;
            EXPECT_TRUE(m.SetCornerMapping(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y)) << hair << " at " << base;
            // Bent the other way it folds the image.
            const MappedPoint in{mid.x - d, mid.y + d};
            EXPECT_FALSE(m.SetCornerMapping(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, in.x, in.y)) << hair << " at " << base;
        }
    }
}

TEST(CornerMapping, CornersThatFoldTheImageAreRefused) {
    const Quad folded[] = {
        {"P1, P2 swapped", {20, 10}, {0, 10}, {0, 0}, {20, 0}},
        {"P3, P4 swapped", {0, 10}, {20, 10}, {20, 0}, {0, 0}},
        {"P1, P3 swapped", {0, 0}, {20, 10}, {0, 10}, {20, 0}},
        {"P2, P4 swapped", {0, 10}, {20, 0}, {0, 0}, {20, 10}},
        {"swapped far out", {-35180.0, 12020.0}, {-35180.0, 12000.0}, {-35200.0, 12000.0}, {-35200.0, 12020.0}},
        {"bent inwards", {0, 10}, {5, 4}, {0, 0}, {10, 0}},
    };
    for (const Quad& q : folded) {
        CornerMapping m;
        EXPECT_FALSE(m.SetCornerMapping(q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y)) << q.name;
    }
    // Both answers at random, near 1e6 and with corners a hair off a rectangle's.
    auto diagonalsCross = [](const Quad& q, long double margin) {
        const long double ax = q.p3.x, ay = q.p3.y, bx = q.p2.x, by = q.p2.y;
        const long double cx = q.p4.x, cy = q.p4.y, dx = q.p1.x, dy = q.p1.y;
        const long double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
        if (den == 0) return 0;
        const long double t = ((cx - ax) * (dy - cy) - (cy - ay) * (dx - cx)) / den;
        const long double s = ((cx - ax) * (by - ay) - (cy - ay) * (bx - ax)) / den;
        if (t > margin && t < 1 - margin && s > margin && s < 1 - margin) return 1;
        if (t < -margin || t > 1 + margin || s < -margin || s > 1 + margin) return -1;
        return 0;  // too near the edge to say
    };
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int refused = 0, taken = 0;
    const int32_t count = testsupport::RandomCaseCount(4000);
    for (int i = 0; i < count; ++i) {
        const double base = i % 2 ? 1e6 : 0.0;
        const double size = std::pow(10.0, 3 * unit(rng));
        const double hair = i % 3 == 0 ? size * std::pow(10.0, -3.0 - 9.0 * std::fabs(unit(rng))) : size;
        const double rect[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        MappedPoint p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = {base + size * rect[k][0] + hair * unit(rng), base + size * rect[k][1] + hair * unit(rng)};
        if (i % 4 == 1) std::swap(p[0], p[1]);
        if (i % 8 == 3) std::swap(p[1], p[3]);
        const Quad q = {"random", p[0], p[1], p[2], p[3]};
        const int want = diagonalsCross(q, 1e-9L);
        if (want == 0) continue;
        CornerMapping m;
        const bool got = m.SetCornerMapping(q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y);
        (want > 0 ? taken : refused)++;
        EXPECT_EQ(got, want > 0) << i << ": " << q.p1.x << " " << q.p1.y << ", " << q.p2.x << " " << q.p2.y << ", "
                                 << q.p3.x << " " << q.p3.y << ", " << q.p4.x << " " << q.p4.y;
        if (got) ExpectCorners(m, q, 1e-6 * size + 1e-9 * base);
    }
    EXPECT_GT(refused, 500);
    EXPECT_GT(taken, 500);
}
