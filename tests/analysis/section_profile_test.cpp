#include "analysis/section_profile.h"

#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "model/holes.h"
#include "../section/section_test_support.h"
#include "../support/hair_offsets.h"
#include "../support/jacksboro_grid.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"

namespace {

using sectiontest::SectionFixture;

class SectionProfileTest : public SectionFixture {};

double ProfilePlane(double x, double y) { return 100 + 0.05 * x - 0.02 * y; }

// The crossing of segment p-q with segment a-b, worked out here on its own.
bool SegmentCross(double px, double py, double qx, double qy, double ax, double ay, double bx, double by, double* t,
                  double* x, double* y) {
    const double d = (qx - px) * (by - ay) - (qy - py) * (bx - ax);
    if (std::fabs(d) < 1e-12) return false;
    const double s = ((ax - px) * (by - ay) - (ay - py) * (bx - ax)) / d;
    const double u = ((ax - px) * (qy - py) - (ay - py) * (qx - px)) / d;
    if (s < 0 || s > 1 || u < 0 || u > 1) return false;
    *t = s, *x = px + s * (qx - px), *y = py + s * (qy - py);
    return true;
}

TEST_F(SectionProfileTest, OneTriangleInSegmentForm) {
    // z = x over the triangle (0,0) (10,0) (0,10).
    const int32_t a = AddPoint(0, 0, 0), b = AddPoint(10, 0, 10), c = AddPoint(0, 10, 0);
    AddTriangle(a, b, c);
    CutTinProfile(-5, 2, 20, 2, 0);
    ASSERT_EQ(g_profile.right.count, 2);
    EXPECT_EQ(g_profile.left.count, -2);
    EXPECT_DOUBLE_EQ(g_profile.x, -5);
    // Near end (x = 0) first, far end on the hypotenuse x + y = 10.
    EXPECT_NEAR(g_profile.right.x[1], 0, 1e-12);
    EXPECT_NEAR(g_profile.right.dist[1], 5, 1e-12);
    EXPECT_NEAR(g_profile.right.x[2], 8, 1e-12);
    EXPECT_NEAR(g_profile.right.z[2], 8, 1e-12);
    EXPECT_NEAR(g_profile.right.dist[2], 13, 1e-12);
    // Both entries hold the same piece.
    EXPECT_NEAR(g_profile.left.x[1], 8, 1e-12);
    EXPECT_NEAR(g_profile.left.x[2], 0, 1e-12);

    // A line that starts and ends inside: the ends are the line's, heights on the plane.
    CutTinProfile(1, 1, 3, 3, 0);
    ASSERT_EQ(g_profile.right.count, 2);
    EXPECT_NEAR(g_profile.right.x[1], 1, 1e-12);
    EXPECT_NEAR(g_profile.right.z[1], 1, 1e-12);
    EXPECT_NEAR(g_profile.right.x[2], 3, 1e-12);
    EXPECT_NEAR(g_profile.right.z[2], 3, 1e-12);

    // Refused: a line shorter than 0.00001, and a line that misses.
    CutTinProfile(1, 1, 1.000001, 1, 0);
    EXPECT_EQ(g_profile.right.count, 0);
    CutTinProfile(20, 20, 30, 30, 0);
    EXPECT_EQ(g_profile.right.count, 0);
    EXPECT_EQ(g_profile.left.count, 0);
}

TEST_F(SectionProfileTest, EdgeAlongTheLineOnceAndNoTinyPieces) {
    BuildGrid(10, 10, ProfilePlane);
    std::vector<CrossingSegment> s(kMaxCrossingSegments + 1);
    // Along the grid line y = 50: each of its ten edges once, though two triangles share it.
    ASSERT_EQ(FindTinEdgeCrossings(-1, 50, 101, 50, s.data()), 10);
    double length = 0;
    for (int32_t k = 1; k <= 10; ++k) {
        EXPECT_NEAR(s[k].y1, 50, 1e-12);
        EXPECT_NEAR(s[k].y2, 50, 1e-12);
        length += std::fabs(s[k].x2 - s[k].x1);
    }
    EXPECT_NEAR(length, 100, 1e-9);
    // Through grid vertices on a diagonal: no piece shorter than 0.00001.
    const int32_t n = FindTinEdgeCrossings(-5, 105, 105, -5, s.data());
    ASSERT_GT(n, 0);
    for (int32_t k = 1; k <= n; ++k)
        EXPECT_GE(std::fabs(s[k].x2 - s[k].x1) + std::fabs(s[k].y2 - s[k].y1) + std::fabs(s[k].z2 - s[k].z1), 0.00001);
}

// A grid TIN of a plane: every TIN edge the line crosses appears as a piece end, exactly
// where the test's own segment intersection puts it, and every end lies on the plane.
TEST_F(SectionProfileTest, PlaneCrossingsMatchSegmentIntersections) {
    BuildGrid(10, 10, ProfilePlane);
    const double x1 = 3.3, y1 = -7, x2 = 91, y2 = 104;
    CutTinProfile(x1, y1, x2, y2, 0);
    const int32_t n = g_profile.right.count;
    ASSERT_GT(n, 10);
    std::vector<double> ends;
    for (int32_t k = 1; k <= n; ++k)
        for (const ProfileSide* s : {&g_profile.left, &g_profile.right}) {
            EXPECT_NEAR(s->z[k], ProfilePlane(s->x[k], s->y[k]), 1e-9);
            ends.push_back(s->dist[k]);
        }
    const double len = std::hypot(x2 - x1, y2 - y1);
    int32_t crossings = 0;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const RandomPoint &p = g_points[std::abs(g_tinEdges[e].a)], &q = g_points[std::abs(g_tinEdges[e].b)];
        double t, x, y;
        if (!SegmentCross(x1, y1, x2, y2, p.x, p.y, q.x, q.y, &t, &x, &y)) continue;
        ++crossings;
        bool found = false;
        for (double d : ends) found = found || std::fabs(d - t * len) < 1e-9;
        EXPECT_TRUE(found) << "crossing at " << t * len;
    }
    EXPECT_GT(crossings, 10);

    // Chain form: one ordered polyline from start to end on the plane.
    g_profile.height = ProfilePlane(x1, y1);
    CutTinProfile(x1, y1, x2, y2, 1);
    const ProfileSide& r = g_profile.right;
    ASSERT_GT(r.count, 10);
    for (int32_t k = 1; k <= r.count; ++k) {
        EXPECT_NEAR(r.z[k], ProfilePlane(r.x[k], r.y[k]), 1e-9);
        if (k > 1) {
            EXPECT_GT(r.dist[k], r.dist[k - 1]);
        }
    }
    // The line leaves the TIN at y = 100.
    EXPECT_NEAR(r.dist[r.count], len * 107 / 111, 1e-9);
    EXPECT_NEAR(r.y[r.count], 100, 1e-9);
}

TEST_F(SectionProfileTest, BandPointsAtStartEndAndHalfWidth) {
    g_sectionBandWidth = 2.0;
    AddPoint(0, 0, 1, "S");           // at the start
    AddPoint(10, 1.0, 2, "W");        // exactly half the width away
    AddPoint(20, 0, 3, "E");          // at the end
    AddPoint(5, -1.0001, 9, "OUT");   // just outside
    const int32_t inv = AddPoint(15, 0.5, 4, "INV");
    WritePoints()[inv].invalid = 1;        // taken all the same
    CollectBandPoints(0, 0, 20, 0);
    ASSERT_EQ(g_profile.right.count, 4);
    const double want[] = {0, 10, 15, 20};
    for (int32_t k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(g_profile.right.dist[k], want[k - 1]) << k;

    // Too few points: no profile.
    InitDataModel();
    AddPoint(0, 0, 0);
    AddPoint(5, 0, 0);
    CollectBandPoints(0, 0, 20, 0);
    EXPECT_EQ(g_profile.right.count, 0);
}

// Survey points typed to the micrometre, near 0 and 1e6: lines along the axes and along
// directions with rational legs (3-4-5, 5-12-13), so that a point can lie exactly on the
// band's edge or abreast of a line end, and a micrometre or more beyond; lines in any
// direction picked on two points, which must both be in the band. Witness: the distance
// and offset of each point worked out in whole micrometres. A point on the edge or at the
// end itself came out a hair outside about every other time.
TEST_F(SectionProfileTest, BandPointsOnTheEdgesAndAtTheEndsAreTaken) {
    struct Direction {
        int64_t a, b, c;  // legs and hypotenuse, in micrometres per unit
    };
    const Direction directions[] = {{1, 0, 1},   {0, 1, 1},  {-1, 0, 1},  {0, -1, 1},   {3, 4, 5},
                                    {4, -3, 5},  {-3, -4, 5}, {5, 12, 13}, {-12, 5, 13}, {0, 0, 0}};
    std::mt19937_64 rng(20261216);
    const int32_t cases = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 20 : 40);
    for (int32_t k = 0; k < cases; ++k) {
        InitDataModel();
        const Direction d = directions[k % std::size(directions)];
        const int64_t base = (k / std::size(directions)) % 2 ? 1000000000000 : 0;
        auto draw = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
        const int64_t sx = base + draw(-500000000, 500000000), sy = base + draw(-500000000, 500000000);
        auto at = [](int64_t um) { return static_cast<double>(um) / 1e6; };  // as typed
        struct Expected {
            double x, y;
            int64_t along;  // micrometres
        };
        std::vector<Expected> taken;
        int64_t ex = 0, ey = 0;
        if (d.c == 0) {
            // Any direction: only the two picked points and one between are known exactly.
            do {
                ex = sx + draw(-200000000, 200000000), ey = sy + draw(-200000000, 200000000);
            } while (ex == sx && ey == sy);
            g_sectionBandWidth = 0.2;
            AddPoint(at(sx), at(sy), 1);
            AddPoint(at(ex), at(ey), 2);
            AddPoint(at((sx + ex) / 2), at((sy + ey) / 2), 3);
            taken = {{at(sx), at(sy), 0}, {at(ex), at(ey), -1}, {at((sx + ex) / 2), at((sy + ey) / 2), -1}};
        } else {
            // Length n c (a millimetre to a kilometre), half width edge c.
            const int64_t n = std::llround(std::pow(10.0, std::uniform_real_distribution<double>(3, 8)(rng)));
            const int64_t edge = draw(1, 20000);
            ex = sx + n * d.a, ey = sy + n * d.b;
            g_sectionBandWidth = at(2 * edge * d.c);
            const int64_t between = draw(1, n - 1);
            for (int64_t along : {int64_t{0}, n, between, int64_t{-1}, n + 1}) {
                for (int64_t across : {int64_t{0}, edge, -edge, edge + 1, -edge - 1, edge - 1, 1 - edge}) {
                    const int64_t px = sx + along * d.a + across * d.b, py = sy + along * d.b - across * d.a;
                    AddPoint(at(px), at(py), static_cast<double>(g_pointCount));
                    if (along >= 0 && along <= n && std::llabs(across) <= edge)
                        taken.push_back({at(px), at(py), along * d.c});
                }
            }
        }
        CollectBandPoints(at(sx), at(sy), at(ex), at(ey));
        const ProfileSide& r = g_profile.right;
        const double D = std::hypot(at(ex) - at(sx), at(ey) - at(sy));
        SCOPED_TRACE(testing::Message() << "case " << k << " S " << sx << "," << sy << " E " << ex << "," << ey);
        EXPECT_EQ(r.count, static_cast<int32_t>(taken.size()));
        for (const Expected& e : taken) {
            int32_t found = 0;
            for (int32_t i = 1; i <= r.count; ++i) {
                if (r.x[i] == e.x && r.y[i] == e.y) found = i;
            }
            EXPECT_NE(found, 0) << e.x << " " << e.y << " along " << e.along;
            if (found != 0 && e.along >= 0) {
                EXPECT_NEAR(r.dist[found], at(e.along), 1e-6);
            }
        }
        // The picked points begin and end the profile (points abreast of them tie).
        if (d.c == 0) {
            EXPECT_TRUE(r.x[1] == at(sx) && r.y[1] == at(sy));
            EXPECT_TRUE(r.x[r.count] == at(ex) && r.y[r.count] == at(ey));
        }
        for (int32_t i = 1; i <= r.count; ++i) {
            EXPECT_GE(r.dist[i], 0);
            EXPECT_LE(r.dist[i], D);
        }
    }
}

TEST_F(SectionProfileTest, BandChainWithoutConnectAllStopsAtTheFarEnd) {
    g_sectionBandWidth = 10;
    g_bandAlignWithHeight = 0;
    AddPoint(0, 0, 0);
    AddPoint(9, 0, 0);
    AddPoint(2, 0, 0);
    AddPoint(10, 0, 0);  // far end; nearest to 9
    AddPoint(3, 0, 0);
    g_bandConnectAll = 0;
    CollectBandPoints(0, 0, 10, 0);
    // 0, 2, 3, then 9's nearest... the chain from 3 goes to 9 (not the end), then the end.
    ASSERT_EQ(g_profile.right.count, 5);
    WritePoints()[2].x = 9.9;  // now the end point (10) is nearer to 3's successor chain early
    CollectBandPoints(0, 0, 10, 0);
    EXPECT_DOUBLE_EQ(g_profile.right.dist[g_profile.right.count], 10);
    g_bandConnectAll = 1;
    CollectBandPoints(0, 0, 10, 0);
    ASSERT_EQ(g_profile.right.count, 5);
    EXPECT_DOUBLE_EQ(g_profile.right.dist[5], 10);
}

// A piece that starts a chain and links to nothing is cut with its ends in the order of the
// triangle's sides: over one triangle, either way along the line, the chain runs with it.
TEST_F(SectionProfileTest, ChainFormOfOnePieceRunsAlongTheLineEitherWay) {
    const int32_t a = AddPoint(0, 0, 0), b = AddPoint(10, 0, 10), c = AddPoint(0, 10, 0);
    AddTriangle(a, b, c);  // z = x
    struct Case {
        double x1, y1, x2, y2;
    };
    const Case cases[] = {{5, -5, 5, 20}, {5, 20, 5, -5}, {-5, 2, 20, 2}, {20, 2, -5, 2}};
    for (const Case& k : cases) {
        g_profile.height = 0;
        CutTinProfile(k.x1, k.y1, k.x2, k.y2, 1);
        const ProfileSide& r = g_profile.right;
        ASSERT_EQ(r.count, 2) << k.x1 << " " << k.y1;
        EXPECT_LT(r.dist[1], r.dist[2]) << k.x1 << " " << k.y1;
        for (int32_t i = 1; i <= 2; ++i) EXPECT_NEAR(r.z[i], r.x[i], 1e-12);
    }
}

// Where the line leaves the TIN and comes back, the chain goes on with the ground met next
// along the line, whatever its height: three islands of flat ground, the middle one 60 m
// higher, each cut over x0 .. x0 + 8 at y = 2.
TEST_F(SectionProfileTest, ChainFormAcrossGapsRunsOnAlongTheLine) {
    struct Island {
        double x0, z;
    };
    const Island islands[] = {{0, 100}, {20, 160}, {40, 100}};
    for (const Island& i : islands) {
        const int32_t a = AddPoint(i.x0, 0, i.z), b = AddPoint(i.x0 + 10, 0, i.z), c = AddPoint(i.x0, 10, i.z);
        AddTriangle(a, b, c);
    }
    for (const bool reversed : {false, true}) {
        const double x1 = reversed ? 55 : -5, x2 = reversed ? -5 : 55;
        g_profile.height = 100;
        CutTinProfile(x1, 2, x2, 2, 1);
        const ProfileSide& r = g_profile.right;
        // Both ends of each island's piece, in the order the line meets them.
        std::vector<double> want;
        for (const Island& i : islands) want.insert(want.end(), {i.x0, i.x0 + 8});
        if (reversed) std::reverse(want.begin(), want.end());
        ASSERT_EQ(r.count, 6) << reversed;
        for (int32_t k = 1; k <= r.count; ++k) {
            EXPECT_NEAR(r.x[k], want[k - 1], 1e-12) << reversed << " point " << k;
            EXPECT_NEAR(r.dist[k], std::fabs(want[k - 1] - x1), 1e-12) << reversed << " point " << k;
            EXPECT_NEAR(r.z[k], r.x[k] >= 20 && r.x[k] <= 30 ? 160 : 100, 1e-12) << reversed << " point " << k;
        }
    }
}

// A line that ends on a side shared by two triangles: the triangle beyond it gives no
// piece, and the profile's first and last points are the ground's nearest and farthest.
TEST_F(SectionProfileTest, SegmentFormOfALineEndingOnASide) {
    BuildGrid(6, 10, ProfilePlane);
    std::vector<CrossingSegment> s(kMaxCrossingSegments + 1);
    int32_t lines = 0;
    for (int32_t i = 1; i < 100; ++i) {
        // On the diagonal from (50, 60) to (60, 50), reached from beyond the TIN's corner.
        const double ex = 50 + i * 0.1, ey = 60 - i * 0.1;
        for (const double angle : {0.3, 0.7, 0.785, 1.1, 1.4}) {
            const double sx = ex + 45 * std::cos(angle), sy = ey + 45 * std::sin(angle);
            const double len = std::hypot(ex - sx, ey - sy);
            const int32_t n = FindTinEdgeCrossings(sx, sy, ex, ey, s.data());
            double nearest = 1e300, farthest = -1e300;
            for (int32_t k = 1; k <= n; ++k) {
                const double t1 = ((s[k].x1 - sx) * (ex - sx) + (s[k].y1 - sy) * (ey - sy)) / len;
                const double t2 = ((s[k].x2 - sx) * (ex - sx) + (s[k].y2 - sy) * (ey - sy)) / len;
                EXPECT_GT(std::fabs(t2 - t1), 1e-6) << i << " " << angle << " piece " << k;
                nearest = std::min({nearest, t1, t2}), farthest = std::max({farthest, t1, t2});
            }
            if (n == 0) continue;
            ++lines;
            CutTinProfile(sx, sy, ex, ey, 0);
            const ProfileSide& r = g_profile.right;
            ASSERT_GE(r.count, 2);
            EXPECT_NEAR(r.dist[1], nearest, 1e-9) << i << " " << angle;
            EXPECT_NEAR(r.dist[r.count], farthest, 1e-9) << i << " " << angle;
            EXPECT_NEAR(farthest, len, 1e-9) << i << " " << angle;
        }
    }
    EXPECT_GT(lines, 300);
}

// Twin points micrometres apart carry a second, overlapping triangle: its piece lies within
// the big one's, which holds both the nearest and the farthest end.
TEST_F(SectionProfileTest, SegmentFormWhenOnePieceSpansTheOthers) {
    const int32_t a = AddPoint(0, 0, 0), b = AddPoint(10, 0, 10), c = AddPoint(0, 10, 0);
    const int32_t a2 = AddPoint(0.000001, 0.000001, 0.000001), b2 = AddPoint(5, 0.000001, 5), c2 = AddPoint(0.000001, 5, 0.000001);
    AddTriangle(a, b, c);
    AddTriangle(a2, b2, c2);
    for (const bool reversed : {false, true}) {
        const double x1 = reversed ? 20 : -5, x2 = reversed ? -5 : 20;
        CutTinProfile(x1, 2, x2, 2, 0);
        const ProfileSide &r = g_profile.right, &l = g_profile.left;
        ASSERT_GE(r.count, 2);
        EXPECT_EQ(l.count, -r.count);
        // The big triangle's piece: x from 0 to 8 at y = 2.
        EXPECT_NEAR(r.x[1], reversed ? 8 : 0, 1e-9) << reversed;
        EXPECT_NEAR(r.x[r.count], reversed ? 0 : 8, 1e-9) << reversed;
        // Every piece still there, from its left end to its right end.
        double small = 0;
        for (int32_t k = 1; k <= r.count; ++k)
            if (std::fabs(std::fabs(r.x[k] - l.x[k]) - 2.999999) < 1e-5) ++small;
        EXPECT_EQ(small, 1) << reversed;
    }
}

// The TIN's triangles, walked here in long double: the stretch of the line inside each one
// and the height at a place, by brute force over all of them.
struct WitnessTriangle {
    long double x[3], y[3], z[3];
};

std::vector<WitnessTriangle> WitnessTriangles() {
    std::set<std::array<int32_t, 3>> seen;
    std::vector<WitnessTriangle> out;
    for (int32_t k = 1; k <= g_tinEdgeCount; ++k) {
        const TinEdge& e = g_tinEdges[k];
        for (int32_t apex : {e.apexSearch, e.apexBack}) {
            if (apex == 0 || apex == kNoApex) continue;
            std::array<int32_t, 3> v{std::abs(e.a), std::abs(e.b), std::abs(apex)};
            std::sort(v.begin(), v.end());
            if (!seen.insert(v).second) continue;
            WitnessTriangle t;
            for (int i = 0; i < 3; ++i)
                t.x[i] = g_points[v[i]].x, t.y[i] = g_points[v[i]].y, t.z[i] = g_points[v[i]].z;
            out.push_back(t);
        }
    }
    return out;
}

// Parameter range [lo, hi] of the line p + t (q - p), t in [0, 1], inside the closed triangle.
// `slack` widens the triangle by that many metres on every side.
bool WitnessClip(const WitnessTriangle& w, long double px, long double py, long double qx, long double qy,
                 long double slack, long double* lo, long double* hi) {
    long double a = 0, b = 1;
    const long double area = (w.x[1] - w.x[0]) * (w.y[2] - w.y[0]) - (w.y[1] - w.y[0]) * (w.x[2] - w.x[0]);
    if (area == 0) return false;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        // Inside: sign(area) * cross(edge, point - start) >= 0; linear in t: f0 + t f1.
        auto side = [&](long double x, long double y) {
            const long double edge = std::hypot(w.x[j] - w.x[i], w.y[j] - w.y[i]);
            return ((w.x[j] - w.x[i]) * (y - w.y[i]) - (w.y[j] - w.y[i]) * (x - w.x[i])) * (area > 0 ? 1 : -1) / edge +
                   slack;
        };
        const long double f0 = side(px, py), f1 = side(qx, qy) - f0;
        if (f1 == 0) {
            if (f0 < 0) return false;
            continue;
        }
        const long double t = -f0 / f1;
        if (f1 > 0) a = std::max(a, t);
        else b = std::min(b, t);
    }
    if (a > b) return false;
    *lo = a, *hi = b;
    return true;
}

// Height of the TIN at (x, y), nan outside every triangle (by more than `slack` metres).
double WitnessHeight(const std::vector<WitnessTriangle>& tris, double x, double y, double slack) {
    double best = std::nan(""), bestOut = slack;
    for (const WitnessTriangle& w : tris) {
        const long double d = (w.x[1] - w.x[0]) * (w.y[2] - w.y[0]) - (w.y[1] - w.y[0]) * (w.x[2] - w.x[0]);
        if (d == 0) continue;
        const long double l1 = ((x - w.x[0]) * (w.y[2] - w.y[0]) - (y - w.y[0]) * (w.x[2] - w.x[0])) / d;
        const long double l2 = ((w.x[1] - w.x[0]) * (y - w.y[0]) - (w.y[1] - w.y[0]) * (x - w.x[0])) / d;
        const long double l0 = 1 - l1 - l2;
        // How far outside, in metres (barycentric times the longest side, roughly).
        long double side = 0;
        for (int i = 0; i < 3; ++i)
            side = std::max(side, std::hypot(w.x[i] - w.x[(i + 1) % 3], w.y[i] - w.y[(i + 1) % 3]));
        const long double out = -std::min({l0, l1, l2, 0.0L}) * side;
        if (out <= bestOut) bestOut = static_cast<double>(out), best = static_cast<double>(l0 * w.z[0] + l1 * w.z[1] + l2 * w.z[2]);
    }
    return best;
}

// Merged parameter ranges, in metres along the line.
std::vector<std::pair<double, double>> Merge(std::vector<std::pair<double, double>> v, double join) {
    std::sort(v.begin(), v.end());
    std::vector<std::pair<double, double>> out;
    for (const auto& r : v) {
        if (!out.empty() && r.first <= out.back().second + join) out.back().second = std::max(out.back().second, r.second);
        else out.push_back(r);
    }
    return out;
}

// Cuts the line a-b both ways and judges the segment and chain forms by the triangle walk.
// `slope` bounds the ground's steepness: a piece along a side within 0.00007 of the line
// takes that side's heights, also where it is clipped at a line end.
void CheckCutBothWays(const std::vector<WitnessTriangle>& tris, double ax, double ay, double bx, double by,
                      double slope, double x0, double y0, const std::string& label) {
    static std::vector<CrossingSegment> buffer(kMaxCrossingSegments + 1);
    const double len = std::hypot(bx - ax, by - ay);
    // The witness: the stretches of the line inside the triangles.
    auto stretches = [&](long double slack) {
        std::vector<std::pair<double, double>> v;
        for (const WitnessTriangle& w : tris) {
            long double lo, hi;
            if (WitnessClip(w, ax, ay, bx, by, slack, &lo, &hi)) v.push_back({double(lo * len), double(hi * len)});
        }
        return Merge(v, 1e-9);
    };
    auto lengthOf = [](const std::vector<std::pair<double, double>>& v) {
        double sum = 0;
        for (const auto& r : v) sum += r.second - r.first;
        return sum;
    };
    // Within 0.00007 of a side the line may count as on it or beside it: what must be
    // covered is the line inside the triangles shrunk by that, what may be covered the
    // line inside them widened by it.
    const auto narrow = stretches(-0.00007), wide = stretches(0.00007);
    // A vertex snapped onto the line moves a crossing along it by up to 0.00007 over the
    // sine of the angle between the line and the lattice's sides.
    double sine = 1;
    for (double angle : {0.0, M_PI / 4, M_PI / 2, 3 * M_PI / 4})
        sine = std::min(sine, std::fabs(std::sin(std::atan2(by - ay, bx - ax) - angle)));
    const double tol = std::min(0.5, std::max(2e-4, 2.1 * 0.00007 / sine));
    const double wideLength = lengthOf(wide);

    for (int dir = 0; dir < 2; ++dir) {
        const double sx = dir ? bx : ax, sy = dir ? by : ay, ex = dir ? ax : bx, ey = dir ? ay : by;
        const int32_t n = FindTinEdgeCrossings(sx, sy, ex, ey, buffer.data());
        std::vector<std::pair<double, double>> got;
        double gotLength = 0;
        const std::string what = label + " dir " + std::to_string(dir) + " line (" +
                                 std::to_string(sx - x0) + ", " + std::to_string(sy - y0) + ") -> (" +
                                 std::to_string(ex - x0) + ", " + std::to_string(ey - y0) + ")";
        for (int32_t k = 1; k <= n; ++k) {
            const CrossingSegment& s = buffer[k];
            auto along = [&](double x, double y) {
                const double t = ((x - sx) * (ex - sx) + (y - sy) * (ey - sy)) / len;
                return dir ? len - t : t;
            };
            const double t1 = along(s.x1, s.y1), t2 = along(s.x2, s.y2);
            got.push_back({std::min(t1, t2), std::max(t1, t2)});
            gotLength += std::fabs(t2 - t1);
            const double mx = (s.x1 + s.x2) / 2, my = (s.y1 + s.y2) / 2, mz = (s.z1 + s.z2) / 2;
            auto nearEnd = [&](double x, double y) {
                return std::hypot(x - sx, y - sy) < 1e-6 || std::hypot(x - ex, y - ey) < 1e-6;
            };
            const bool lineEnd = nearEnd(s.x1, s.y1) || nearEnd(s.x2, s.y2);
            for (auto [x, y, z] : {std::array<double, 3>{s.x1, s.y1, s.z1}, std::array<double, 3>{s.x2, s.y2, s.z2},
                                   std::array<double, 3>{mx, my, mz}}) {
                const double h = WitnessHeight(tris, x, y, 1e-4);
                ASSERT_FALSE(std::isnan(h)) << what << " piece " << k << " end off the TIN";
                ASSERT_NEAR(z, h, 1e-6 * std::max(slope, 1.0) + (lineEnd ? 7.1e-5 * slope : 0)) << what << " piece " << k;
            }
        }
        const auto merged = Merge(got, tol);
        ASSERT_GE(gotLength, lengthOf(narrow) - tol) << what << ": pieces missing (" << n << " pieces)";
        ASSERT_LE(gotLength, wideLength + tol) << what << ": pieces doubled (" << n << " pieces)";
        // Every stretch inside the triangles is covered, and nothing lies beyond them.
        auto covered = [tol](const std::vector<std::pair<double, double>>& by, double a, double b) {
            for (const auto& r : by)
                if (r.first <= a + tol && r.second >= b - tol) return true;
            return false;
        };
        for (const auto& r : Merge(narrow, tol)) {
            if (r.second - r.first <= tol) continue;
            ASSERT_TRUE(covered(merged, r.first, r.second)) << what << " at " << r.first;
        }
        for (const auto& r : merged) ASSERT_TRUE(covered(wide, r.first, r.second)) << what << " at " << r.first;
        if (merged.empty()) continue;

        // Segment form puts the first and last ground points in place; chain form, on
        // this convex TIN, runs once from the one to the other.
        auto distOf = [&](double d) { return dir ? len - d : d; };
        CutTinProfile(sx, sy, ex, ey, 0);
        ASSERT_GE(g_profile.right.count, 2) << what;
        ASSERT_NEAR(distOf(g_profile.right.dist[1]), dir ? merged.back().second : merged.front().first, 1e-9) << what;
        ASSERT_NEAR(distOf(g_profile.right.dist[g_profile.right.count]),
                    dir ? merged.front().first : merged.back().second, 1e-9)
            << what;
        // Chain form leaves out a first point that is the given start (x, y, height).
        const std::array<double, 3> first{g_profile.right.x[1], g_profile.right.y[1], g_profile.right.z[1]};
        const double chainStart = g_profile.right.dist[1], chainEnd = g_profile.right.dist[g_profile.right.count];
        g_profile.x = first[0], g_profile.y = first[1], g_profile.height = first[2];
        CutTinProfile(sx, sy, ex, ey, 1);
        const ProfileSide& r = g_profile.right;
        if (chainEnd - chainStart < 0.0001) continue;  // all of it within the start's join
        ASSERT_GE(r.count, 1) << what;
        EXPECT_NEAR(r.dist[r.count], chainEnd, 0.0001) << what;  // a last point within the join may go
        for (int32_t k = 1; k <= r.count; ++k) {
            ASSERT_GE(r.dist[k], (k == 1 ? chainStart : r.dist[k - 1]) - tol) << what << " point " << k;
            // Each straight link of the chain lies on the ground.
            const double px = k == 1 ? first[0] : r.x[k - 1], py = k == 1 ? first[1] : r.y[k - 1];
            const double pz = k == 1 ? first[2] : r.z[k - 1];
            const double h = WitnessHeight(tris, (px + r.x[k]) / 2, (py + r.y[k]) / 2, 1e-4);
            const bool atEnd = k == 1 || k == r.count;
            ASSERT_NEAR((pz + r.z[k]) / 2, h, 1e-6 * std::max(slope, 1.0) + (atEnd ? 7.1e-5 * slope : 0))
                << what << " link to point " << k;
        }
    }
}

// A block of the real Jacksboro grid survey: lines from node to node (along rows, columns
// and diagonals, through vertices), from nodes to the middles of sides and a hair beside
// them, cut both ways and judged by the triangle walk.
TEST_F(SectionProfileTest, RealSurveyLinesThroughNodesAgreeWithATriangleWalk) {
    const std::vector<std::vector<int32_t>> node = jacksboro_grid::LoadBlockWithTin(100, 8, 120, 8);
    ASSERT_EQ(node.size(), 8u);
    const std::vector<WitnessTriangle> tris = WitnessTriangles();
    ASSERT_GT(tris.size(), 90u);
    double slope = 0;  // steepest triangle
    for (const WitnessTriangle& w : tris) {
        const long double d = (w.x[1] - w.x[0]) * (w.y[2] - w.y[0]) - (w.y[1] - w.y[0]) * (w.x[2] - w.x[0]);
        const long double gx = ((w.z[1] - w.z[0]) * (w.y[2] - w.y[0]) - (w.z[2] - w.z[0]) * (w.y[1] - w.y[0])) / d;
        const long double gy = ((w.x[1] - w.x[0]) * (w.z[2] - w.z[0]) - (w.x[2] - w.x[0]) * (w.z[1] - w.z[0])) / d;
        slope = std::max(slope, double(std::hypot(gx, gy)));
    }
    auto at = [&](int r, int c) { return std::array<double, 2>{g_points[node[r][c]].x, g_points[node[r][c]].y}; };
    const double x0 = at(0, 0)[0], y0 = at(0, 0)[1];
    struct Line {
        int r1, c1, r2, c2;
        double hair;
    };
    const Line lines[] = {{0, 0, 7, 7, 0},    {0, 3, 7, 3, 0},    {2, 0, 2, 7, 0},      {1, 1, 5, 3, 0},
                          {7, 0, 0, 7, 0},    {3, 3, 6, 6, 1e-9}, {0, 0, 4, 2, 1e-6},   {6, 1, 1, 6, -1e-3},
                          {2, 2, 2, 5, 7e-5}, {5, 0, 5, 7, -1e-12}};
    for (const Line& l : lines) {
        const std::array<double, 2> a = at(l.r1, l.c1), b = at(l.r2, l.c2);
        const std::string label = std::to_string(l.r1) + "," + std::to_string(l.c1) + " -> " +
                                  std::to_string(l.r2) + "," + std::to_string(l.c2) + " hair " + std::to_string(l.hair);
        CheckCutBothWays(tris, a[0] + l.hair, a[1], b[0], b[1] + l.hair, slope, x0, y0, label);
        if (HasFatalFailure()) return;
        // From the node to the middle of the next side along the row.
        const std::array<double, 2> m = at(l.r2, std::min(l.c2 + 1, 7));
        CheckCutBothWays(tris, a[0], a[1], (b[0] + m[0]) / 2 + l.hair, (b[1] + m[1]) / 2, slope, x0, y0, label + " half");
        if (HasFatalFailure()) return;
    }
}

// Lines whose ends sit on lattice vertices, on edges and on the outline or a hair beside
// them, through vertices and along edges, near the origin and near 1e6, over a curved, a
// flat and a steep ground, cut both ways: the segment-form pieces cover exactly the stretch
// the triangles cover, once, each end and middle at the TIN's height there.
TEST_F(SectionProfileTest, SegmentFormAgreesWithATriangleWalkAtTheEdges) {
    const int32_t cases = testsupport::RandomCaseCount(100);
    std::mt19937_64 rng(0x5ec7104);
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    constexpr int32_t kN = 6;
    constexpr double kStep = 10;
    int32_t built = -1;
    std::vector<WitnessTriangle> tris;
    for (int32_t c = 0; c < cases; ++c) {
        const int32_t kind = c % 6;  // ground (curved, flat, steep) x origin (0, 1e6)
        const double x0 = kind % 2 ? 999950.0 : 0, y0 = kind % 2 ? 1000020.0 : 0;
        if (kind != built) {
            InitDataModel();
            const int32_t ground = kind / 2;
            BuildGrid(kN, kStep, [&](double x, double y) {
                const double u = x - x0, v = y - y0;
                if (ground == 1) return 37.5;
                if (ground == 2) return 10 + 1e4 * u + 3 * v;
                return 50 + 3 * std::sin(u / 7) + 0.02 * u * v - 0.1 * v;
            }, x0, y0);
            tris = WitnessTriangles();
            built = kind;
        }
        // A special place: a vertex, a point on an edge or diagonal, inside, or beyond the
        // outline, with a hair beside it.
        auto place = [&](double* x, double* y) {
            const int i = pick(kN + 1), j = pick(kN + 1);
            *x = x0 + i * kStep, *y = y0 + j * kStep;
            switch (pick(5)) {
                case 0: break;
                case 1: *x += kStep * unit(rng) * (i < kN ? 1 : -1); break;  // on a row line
                case 2: {
                    const double f = unit(rng) * kStep;
                    *x += f * (i < kN ? 1 : -1), *y += f * (j < kN ? 1 : -1);  // on a diagonal
                    break;
                }
                case 3: *x = x0 + unit(rng) * kN * kStep, *y = y0 + unit(rng) * kN * kStep; break;
                default: *x = x0 - 5 + unit(rng) * (kN * kStep + 10), *y = y0 - 5; break;
            }
            *x += testsupport::DrawHairOffset(rng, 0.00007);
            *y += testsupport::DrawHairOffset(rng, 0.00007);
        };
        double ax, ay, bx, by;
        place(&ax, &ay);
        if (pick(2) == 0) {
            place(&bx, &by);
        } else {  // along a lattice direction through vertices
            static const int dirs[][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {2, 1}, {1, 2}, {-1, 0}, {-2, -1}};
            const int* d = dirs[pick(8)];
            const double k = 1 + pick(2 * kN);
            bx = ax + d[0] * kStep * k / 2 + testsupport::DrawHairOffset(rng, 0.00007);
            by = ay + d[1] * kStep * k / 2;
        }
        const double len = std::hypot(bx - ax, by - ay);
        if (len < 0.001) continue;

        // Steepest slope of the ground.
        const double slope = kind / 2 == 2 ? 1e4 + 3 : kind / 2 == 1 ? 0 : 3;
        CheckCutBothWays(tris, ax, ay, bx, by, slope, x0, y0, "case " + std::to_string(c));
        if (HasFatalFailure()) return;
    }
}

// A grid TIN opened in places (inner openings and bays cut into its outline) over hilly
// ground, near 1e6: lines from and to vertices, points on sides, inside and outside, along
// the lattice through vertices, cut in chain form both ways. CGAL's exact intersection of
// the line with each triangle is the witness: every piece end is a point of the chain, the
// chain runs on along the line, and each point and each link inside a triangle lies on its
// plane.
TEST_F(SectionProfileTest, ChainFormOverAnOpenedTinAgreesWithExactIntersections) {
    using K = CGAL::Exact_predicates_exact_constructions_kernel;
    constexpr int32_t kN = 8;
    constexpr double kStep = 10, kX0 = 999940, kY0 = 1000030;
    auto ground = [](double x, double y) {
        const double u = x - kX0, v = y - kY0;
        return 50 + 30 * std::sin(u / 7) * std::cos(v / 9) + 0.2 * u;
    };
    BuildGrid(kN, kStep, ground, kX0, kY0);
    std::mt19937_64 rng(0x0be9);
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::set<TriangleCorners> opened;
    for (const WitnessTriangle& w : WitnessTriangles()) {
        const double cx = double(w.x[0] + w.x[1] + w.x[2]) / 3 - kX0, cy = double(w.y[0] + w.y[1] + w.y[2]) / 3 - kY0;
        const int ci = int(cx / kStep), cj = int(cy / kStep);
        const bool bay = (ci == 0 && cj >= 3 && cj <= 4) || (cj == kN - 1 && ci >= 5);
        const bool inner = (ci == 3 && cj == 2) || (ci >= 4 && ci <= 5 && cj == 5) || (ci == 2 && cj == 6 && cx - ci * kStep > cy - cj * kStep);
        if (!bay && !inner) continue;
        int32_t v[3];
        for (int m = 0; m < 3; ++m)
            for (int32_t p = 1; p <= g_pointCount; ++p)
                if (g_points[p].x == double(w.x[m]) && g_points[p].y == double(w.y[m])) v[m] = p;
        opened.insert(SortedCorners(v[0], v[1], v[2]));
    }
    RemoveTriangles(opened);
    const std::vector<WitnessTriangle> tris = WitnessTriangles();
    ASSERT_EQ(tris.size(), size_t(2 * kN * kN) - opened.size());

    // The pieces of the line a-b inside the triangles: parameter range (metres from a) and
    // the triangle's plane.
    struct Stretch {
        double t0, t1;
        const WitnessTriangle* w;
    };
    auto planeHeight = [](const WitnessTriangle& w, double x, double y) {
        const long double d = (w.x[1] - w.x[0]) * (w.y[2] - w.y[0]) - (w.x[2] - w.x[0]) * (w.y[1] - w.y[0]);
        const long double l1 = ((x - w.x[0]) * (w.y[2] - w.y[0]) - (w.x[2] - w.x[0]) * (y - w.y[0])) / d;
        const long double l2 = ((w.x[1] - w.x[0]) * (y - w.y[0]) - (x - w.x[0]) * (w.y[1] - w.y[0])) / d;
        return double(w.z[0] + l1 * (w.z[1] - w.z[0]) + l2 * (w.z[2] - w.z[0]));
    };
    auto stretches = [&](double ax, double ay, double bx, double by) {
        const K::Segment_2 seg(K::Point_2(ax, ay), K::Point_2(bx, by));
        const double len = std::hypot(bx - ax, by - ay);
        auto along = [&](const K::Point_2& p) {
            return ((CGAL::to_double(p.x()) - ax) * (bx - ax) + (CGAL::to_double(p.y()) - ay) * (by - ay)) / len;
        };
        std::vector<Stretch> out;
        for (const WitnessTriangle& w : tris) {
            const K::Triangle_2 tri(K::Point_2(double(w.x[0]), double(w.y[0])), K::Point_2(double(w.x[1]), double(w.y[1])),
                                    K::Point_2(double(w.x[2]), double(w.y[2])));
            const auto hit = CGAL::intersection(seg, tri);
            if (!hit) continue;
            if (const K::Segment_2* s = boost::get<K::Segment_2>(&*hit)) {
                const double t0 = along(s->source()), t1 = along(s->target());
                out.push_back({std::min(t0, t1), std::max(t0, t1), &w});
            }
        }
        return out;
    };

    const int32_t cases = testsupport::RandomCaseCount(60);
    int32_t withGap = 0;
    for (int32_t c = 0; c < cases; ++c) {
        auto place = [&](double* x, double* y) {
            const int i = pick(kN + 1), j = pick(kN + 1);
            *x = kX0 + i * kStep, *y = kY0 + j * kStep;
            switch (pick(4)) {
                case 0: break;  // a vertex
                case 1: *x += (i < kN ? 1 : -1) * kStep * unit(rng); break;  // on a side
                case 2: *x = kX0 + unit(rng) * kN * kStep, *y = kY0 + unit(rng) * kN * kStep; break;
                default: *x = kX0 - 8 + unit(rng) * (kN * kStep + 16), *y = kY0 - 8; break;  // outside
            }
        };
        double ax, ay, bx, by;
        place(&ax, &ay);
        if (pick(2) == 0) {
            place(&bx, &by);
        } else {  // along the lattice, through vertices
            static const int dirs[][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}, {-1, 1}};
            const int* d = dirs[pick(8)];
            const double k = 1 + pick(kN);
            bx = ax + d[0] * kStep * k, by = ay + d[1] * kStep * k;
        }
        const double len = std::hypot(bx - ax, by - ay);
        if (len < 0.01) continue;
        const std::vector<Stretch> inside = stretches(ax, ay, bx, by);
        std::vector<double> ends;
        for (const Stretch& s : inside)
            if (s.t1 - s.t0 > 1e-5) ends.insert(ends.end(), {s.t0, s.t1});
        std::sort(ends.begin(), ends.end());
        for (int dir = 0; dir < 2; ++dir) {
            const double sx = dir ? bx : ax, sy = dir ? by : ay, ex = dir ? ax : bx, ey = dir ? ay : by;
            auto fromA = [&](double d) { return dir ? len - d : d; };
            const std::string what = "case " + std::to_string(c) + " dir " + std::to_string(dir) + " (" +
                                     std::to_string(sx - kX0) + ", " + std::to_string(sy - kY0) + ") -> (" +
                                     std::to_string(ex - kX0) + ", " + std::to_string(ey - kY0) + ")";
            g_profile.height = 0;
            for (const Stretch& s : inside)
                if (fromA(0) >= s.t0 - 1e-9 && fromA(0) <= s.t1 + 1e-9) g_profile.height = planeHeight(*s.w, sx, sy);
            CutTinProfile(sx, sy, ex, ey, 1);
            const ProfileSide& r = g_profile.right;
            if (ends.empty()) {
                EXPECT_EQ(r.count, 0) << what;
                continue;
            }
            auto stretchAt = [&](double t) -> const Stretch* {
                for (const Stretch& s : inside)
                    if (t >= s.t0 - 1e-7 && t <= s.t1 + 1e-7) return &s;
                return nullptr;
            };
            bool gap = false;
            for (int32_t k = 1; k <= r.count; ++k) {
                ASSERT_NEAR(r.dist[k], ((r.x[k] - sx) * (ex - sx) + (r.y[k] - sy) * (ey - sy)) / len, 1e-7) << what;
                const double t = fromA(r.dist[k]);
                const Stretch* s = stretchAt(t);
                ASSERT_NE(s, nullptr) << what << " point " << k << " off the TIN at " << r.dist[k];
                ASSERT_NEAR(r.z[k], planeHeight(*s->w, r.x[k], r.y[k]), 1e-6) << what << " point " << k;
                if (k == 1) continue;
                ASSERT_GT(r.dist[k], r.dist[k - 1] - 1e-9) << what << " point " << k << " runs back";
                const Stretch* m = stretchAt(fromA((r.dist[k] + r.dist[k - 1]) / 2));
                if (m == nullptr) {
                    gap = true;
                    continue;
                }
                const double mx = (r.x[k] + r.x[k - 1]) / 2, my = (r.y[k] + r.y[k - 1]) / 2;
                ASSERT_NEAR((r.z[k] + r.z[k - 1]) / 2, planeHeight(*m->w, mx, my), 1e-6) << what << " link to " << k;
            }
            withGap += gap;
            // Every piece end is a point of the chain (the start's own may be left out).
            for (double t : ends) {
                const double d = fromA(t);
                bool found = d < 0.0001;
                for (int32_t k = 1; k <= r.count && !found; ++k) found = std::fabs(r.dist[k] - d) < 1e-6;
                ASSERT_TRUE(found) << what << " misses the piece end at " << d;
            }
        }
    }
    EXPECT_GT(withGap, cases / 4);
}

}  // namespace
