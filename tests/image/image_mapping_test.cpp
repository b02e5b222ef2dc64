#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "image/image_mapping.h"
#include "image_test_support.h"
#include "../support/random_count.h"

namespace {

using imagetest::HaveNumpy;
using imagetest::RunPython;
using imagetest::ScratchDir;

struct Pt {
    double e, n;
};

// UL, UR, LL, LR.
ImageSlot Placed(const Pt (&c)[4], int32_t width = 800, int32_t height = 600) {
    ImageSlot s{};
    s.width = width;
    s.height = height;
    for (int k = 0; k < 4; ++k) {
        s.corners[k][0] = s.pairGround[k][0] = c[k].e;
        s.corners[k][1] = s.pairGround[k][1] = c[k].n;
    }
    ComputeImageEdgeLengths(s);
    s.positionKnown = 1;
    SetupImageMapping(s);
    return s;
}

// The plane projective map through four (u, v) -> (east, north) pairs, solved by numpy,
// evaluated at the queries.
const char* kHomography = R"(
import sys, numpy as np
h = None
for l in sys.stdin:
    f = l.split()
    if not f: continue
    if f[0] == 'P':
        pairs = [list(map(float, f[1:]))] + [list(map(float, next(sys.stdin).split()[1:])) for _ in range(3)]
        A = []; b = []
        for u, v, e, n in pairs:
            A.append([u, v, 1, 0, 0, 0, -u * e, -v * e]); b.append(e)
            A.append([0, 0, 0, u, v, 1, -u * n, -v * n]); b.append(n)
        h = np.append(np.linalg.solve(np.array(A), np.array(b)), 1.0).reshape(3, 3)
    else:
        x = h @ np.array([float(f[1]), float(f[2]), 1.0])
        print('%.12f %.12f' % (x[0] / x[2], x[1] / x[2]))
)";

// Several problems at once: each the plane projective map through four (u, v) -> (east,
// north) pairs, solved by numpy and evaluated at its queries.
struct HomographyProblem {
    double uv[4][2];
    Pt ground[4];
    std::vector<std::pair<double, double>> queries;
};

std::vector<std::vector<Pt>> NumpyHomographies(const std::vector<HomographyProblem>& problems) {
    ScratchDir dir;
    std::ostringstream in;
    in.precision(17);
    size_t total = 0;
    for (const HomographyProblem& p : problems) {
        for (int k = 0; k < 4; ++k)
            in << "P " << p.uv[k][0] << ' ' << p.uv[k][1] << ' ' << p.ground[k].e << ' ' << p.ground[k].n << '\n';
        for (const auto& [u, v] : p.queries) in << "Q " << u << ' ' << v << '\n';
        total += p.queries.size();
    }
    std::string out;
    EXPECT_TRUE(RunPython(dir, kHomography, in.str(), &out));
    std::istringstream is(out);
    std::vector<std::vector<Pt>> r;
    for (const HomographyProblem& p : problems) {
        r.emplace_back();
        Pt x;
        for (size_t i = 0; i < p.queries.size() && is >> x.e >> x.n; ++i) r.back().push_back(x);
        EXPECT_EQ(r.back().size(), p.queries.size());
    }
    (void)total;
    return r;
}

struct QuadCase {
    const char* name;
    Pt corners[4];
    int32_t kind;
    int32_t single;  // one vanishing point
};

Pt Mirror(Pt p) { return {-p.e + 500, p.n}; }
Pt Far(Pt p) { return {p.e - 35000.0, p.n + 12000.0}; }

const QuadCase kQuads[] = {
    {"parallelogram", {{10, 120}, {110, 150}, {30, 20}, {130, 50}}, 0, 1},
    {"trapezoid_sides_meet_below", {{0, 100}, {100, 100}, {20, 0}, {80, 0}}, 1, 1},
    {"trapezoid_sides_meet_above", {{20, 100}, {80, 100}, {0, 0}, {100, 0}}, 4, 1},
    {"trapezoid_meets_right", {{0, 100}, {100, 80}, {0, 0}, {100, 20}}, 3, 1},
    {"trapezoid_meets_left", {{0, 80}, {100, 100}, {0, 20}, {100, 0}}, 2, 1},
    {"general_right_below", {{0, 100}, {100, 90}, {10, 0}, {90, 10}}, 1, 0},
    {"general_left_below", {{0, 90}, {100, 100}, {10, 10}, {90, 0}}, 2, 0},
    {"general_right_above", {{10, 100}, {90, 90}, {0, 0}, {100, 10}}, 3, 0},
    {"general_left_above", {{10, 90}, {90, 100}, {0, 10}, {100, 0}}, 4, 0},
    {"general_far_from_origin", {Far({0, 100}), Far({100, 90}), Far({10, 0}), Far({90, 10})}, 1, 0},
    {"mirrored_general", {Mirror({0, 100}), Mirror({100, 90}), Mirror({10, 0}), Mirror({90, 10})}, 1, 0},
    {"mirrored_trapezoid", {Mirror({20, 100}), Mirror({80, 100}), Mirror({0, 0}), Mirror({100, 0})}, 4, 1},
};

const double kUnit[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};

TEST(ImageMapping, ImageToGroundToImageIsIdentityAndMatchesAHomography) {
    std::vector<std::pair<double, double>> grid;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) grid.push_back({i / 10.0, j / 10.0});
    std::vector<std::vector<Pt>> oracle;
    if (HaveNumpy()) {
        std::vector<HomographyProblem> problems;
        for (const QuadCase& q : kQuads) {
            HomographyProblem p;
            std::copy(&kUnit[0][0], &kUnit[0][0] + 8, &p.uv[0][0]);
            std::copy(q.corners, q.corners + 4, p.ground);
            p.queries = grid;
            problems.push_back(p);
        }
        oracle = NumpyHomographies(problems);
    }
    for (size_t qi = 0; qi < std::size(kQuads); ++qi) {
        const QuadCase& q = kQuads[qi];
        SCOPED_TRACE(q.name);
        ImageSlot s = Placed(q.corners);
        ASSERT_EQ(s.mapping.projectiveKind, q.kind);
        EXPECT_EQ(s.positionKnown, q.kind ? 4 : 1);
        if (q.kind) {
            EXPECT_EQ(s.mapping.singleVanishingPoint, q.single);
            EXPECT_NEAR(s.mapping.weightFar, s.mapping.weight1 + s.mapping.weight2 - 1, 1e-9 * s.mapping.weightFar);
        }
        for (int k = 0; k < 4; ++k) {
            double u, v;
            MapGroundToImage(s, q.corners[k].e, q.corners[k].n, u, v);
            EXPECT_NEAR(u, kUnit[k][0], 1e-9) << "corner " << k;
            EXPECT_NEAR(v, kUnit[k][1], 1e-9) << "corner " << k;
        }
        for (size_t i = 0; i < grid.size(); ++i) {
            const auto [u, v] = grid[i];
            double e = NAN, n = NAN, u2, v2;
            MapImageToGround(s, u, v, e, n);
            MapGroundToImage(s, e, n, u2, v2);
            EXPECT_NEAR(u2, u, 1e-9) << u << ' ' << v;
            EXPECT_NEAR(v2, v, 1e-9) << u << ' ' << v;
            if (!oracle.empty()) {
                EXPECT_NEAR(e, oracle[qi][i].e, 1e-7) << u << ' ' << v;
                EXPECT_NEAR(n, oracle[qi][i].n, 1e-7) << u << ' ' << v;
            }
        }
    }
}

TEST(ImageMapping, ParallelEdgesWithUnequalStoredLengthsStayAffine) {
    ImageSlot s = Placed({{10, 120}, {110, 150}, {30, 20}, {130, 50}});
    s.edgeLengths[0] *= 1.01;
    SetupImageMapping(s);
    EXPECT_EQ(s.mapping.projectiveKind, 0);
    EXPECT_EQ(s.positionKnown, 1);
    double u, v;
    MapGroundToImage(s, 70, 85, u, v);  // the centre
    EXPECT_NEAR(u, 0.5, 1e-12);
    EXPECT_NEAR(v, 0.5, 1e-12);
}

TEST(ImageMapping, PointsAtOrBeyondTheVanishingPointsGiveFiniteFractionsAndLeaveTheRecord) {
    for (const QuadCase& q : kQuads) {
        if (!q.kind) continue;
        ImageSlot s = Placed(q.corners);
        const ImageSlot before = s;
        const double* v1 = s.mapping.vanishing1;
        const double* n = s.mapping.horizonNormal;
        const Pt probes[] = {{v1[0], v1[1]},
                             {s.mapping.vanishing2[0], s.mapping.vanishing2[1]},
                             {v1[0] - 500 * n[0], v1[1] - 500 * n[1]},
                             {1e300, -1e300},
                             {NAN, 5}};
        for (const Pt& p : probes) {
            double u = 7, v = 7;
            MapGroundToImage(s, p.e, p.n, u, v);
            EXPECT_TRUE(std::isfinite(u) && std::isfinite(v)) << q.name;
            EXPECT_LE(std::fabs(u), 1e9);
            EXPECT_LE(std::fabs(v), 1e9);
        }
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << q.name << ": the record changed";
        double u, v;  // and the projective map still answers
        MapGroundToImage(s, q.corners[1].e, q.corners[1].n, u, v);
        EXPECT_NEAR(u, 1, 1e-9);
        EXPECT_NEAR(v, 1, 1e-9);
    }
}

TEST(ImageMapping, APointBeyondTheHorizonMapsAsIfJustInsideIt) {
    ImageSlot s = Placed(kQuads[5].corners);
    const double* v1 = s.mapping.vanishing1;
    const double* n = s.mapping.horizonNormal;
    // Beyond the horizon by 40 m, and the same point moved back across it.
    const double along[2] = {-n[1], n[0]};
    const Pt beyond{v1[0] + 30 * along[0] - 40 * n[0], v1[1] + 30 * along[1] - 40 * n[1]};
    const Pt inside{beyond.e + 40.00004 * n[0], beyond.n + 40.00004 * n[1]};
    double u1, v1f, u2, v2;
    MapGroundToImage(s, beyond.e, beyond.n, u1, v1f);
    MapGroundToImage(s, inside.e, inside.n, u2, v2);
    EXPECT_NEAR(u1, u2, 1e-6 * std::max(1.0, std::fabs(u2)));
    EXPECT_NEAR(v1f, v2, 1e-6 * std::max(1.0, std::fabs(v2)));
}

// An exact perspective placement: ground corners of an 800 x 600 image, and four picked
// image points whose ground positions numpy computes from the corners.
struct Perspective {
    Pt corners[4] = {{50000, 20100}, {50100, 20090}, {50010, 20000}, {50090, 20010}};
    double pixels[4][2] = {{100, 80}, {700, 120}, {650, 500}, {150, 540}};
    Pt ground[4];
};

TEST(ImageSolvers, ProjectiveSolutionRecoversTheCornersFromPairsInEveryOrder) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy is missing: run scripts/install-deps.sh";
    Perspective p;
    {
        HomographyProblem hp;
        std::copy(&kUnit[0][0], &kUnit[0][0] + 8, &hp.uv[0][0]);
        std::copy(p.corners, p.corners + 4, hp.ground);
        for (auto& px : p.pixels) hp.queries.push_back({px[0] / 800, px[1] / 600});
        const auto g = NumpyHomographies({hp});
        ASSERT_EQ(g[0].size(), 4u);
        std::copy(g[0].begin(), g[0].end(), p.ground);
    }
    int order[4] = {0, 1, 2, 3};
    int permutations = 0;
    do {
        ImageSlot s{};
        s.width = 800;
        s.height = 600;
        for (int k = 0; k < 4; ++k) {
            s.pairImage[k][0] = p.pixels[order[k]][0];
            s.pairImage[k][1] = p.pixels[order[k]][1];
            s.pairGround[k][0] = p.ground[order[k]].e;
            s.pairGround[k][1] = p.ground[order[k]].n;
            s.pairSet[k] = 1;
        }
        ASSERT_EQ(SolveImageProjective(s), 0);
        EXPECT_EQ(s.positionKnown, 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(s.corners[k][0], p.corners[k].e, 1e-6) << "corner " << k;
            EXPECT_NEAR(s.corners[k][1], p.corners[k].n, 1e-6) << "corner " << k;
        }
        EXPECT_NEAR(s.edgeLengths[1], std::hypot(100, 10), 1e-6);
        ++permutations;
    } while (std::next_permutation(order, order + 4));
    EXPECT_EQ(permutations, 24);
}

ImageSlot Pairs(std::initializer_list<std::pair<Pt, Pt>> pairs, int32_t width = 800, int32_t height = 600) {
    ImageSlot s{};
    s.width = width;
    s.height = height;
    int k = 0;
    for (const auto& [image, ground] : pairs) {
        s.pairImage[k][0] = image.e;
        s.pairImage[k][1] = image.n;
        s.pairGround[k][0] = ground.e;
        s.pairGround[k][1] = ground.n;
        s.pairSet[k++] = 1;
    }
    return s;
}

// A similarity: ground = t + scale * R(angle) * (column, row).
Pt Similar(double c, double r) {
    const double a = 0.4, k = 0.25;
    return {1000 + k * (std::cos(a) * c - std::sin(a) * r), 2000 + k * (std::sin(a) * c + std::cos(a) * r)};
}
// An affine map that is not a similarity.
Pt Affine(double c, double r) { return {500 + 0.3 * c + 0.05 * r, 800 - 0.02 * c + 0.2 * r}; }

TEST(ImageSolvers, TwoAndThreePairsPlaceTheCornersOnTheOuterPixelEdges) {
    struct Case {
        const char* name;
        Pt (*map)(double, double);
        int pairs;
    } cases[] = {{"two pairs, similarity", Similar, 2}, {"three pairs, affine", Affine, 3}};
    const double at[4][2] = {{0, 600}, {800, 600}, {0, 0}, {800, 0}};
    for (const Case& c : cases) {
        const Pt px[3] = {{120, 40}, {610, 300}, {200, 550}};
        ImageSlot s = c.pairs == 2 ? Pairs({{px[0], c.map(px[0].e, px[0].n)}, {px[1], c.map(px[1].e, px[1].n)}})
                                   : Pairs({{px[0], c.map(px[0].e, px[0].n)},
                                            {px[1], c.map(px[1].e, px[1].n)},
                                            {px[2], c.map(px[2].e, px[2].n)}});
        ASSERT_EQ(SolveImageCornersFromPairs(s), 0) << c.name;
        EXPECT_EQ(s.positionKnown, 1);
        for (int k = 0; k < 4; ++k) {
            const Pt want = c.map(at[k][0], at[k][1]);
            EXPECT_NEAR(s.corners[k][0], want.e, 1e-9) << c.name << " corner " << k;
            EXPECT_NEAR(s.corners[k][1], want.n, 1e-9) << c.name << " corner " << k;
        }
    }
}

// Placements near 1e6 turned by exactly 0, 90, 180 and 270 degrees and a hair beside, with
// pixels of 1e-3 to 1e3 m: the corners from two or three picks are the true map's at the
// outer pixel edges and every picked point maps onto its ground point within a millionth of
// a pixel (and 0.1 µm of rounding at 1e6), its ground point back within 1e-4 pixel. Picks
// on one line are refused with the message; nearly on one line they give finite corners or
// the message.
TEST(ImageSolvers, PicksPlaceTheImageLikeTheTrueMapAtTheEdgesOfTheInput) {
    const double quarter[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};  // cos, sin of k * 90 degrees
    const double hairs[] = {0, 1e-15, -1e-12, 1e-9, -1e-6, 1e-3};
    const double pixels[] = {1e-3, 0.0123456789, 0.1, 1, 7.77777, 1e3};
    const double origins[][2] = {{0, 0}, {1e6, -1e6}, {-999999.9995, 1000000.0005}};
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> unit(0, 1);
    const int count = testsupport::RandomCaseCount(600);
    int solved = 0;
    for (int trial = 0; trial < count; ++trial) {
        const int32_t width = 1 + int32_t(unit(rng) * 4096), height = 1 + int32_t(unit(rng) * 4096);
        const double* q = quarter[trial % 4];
        const double hair = hairs[(trial / 4) % 6];
        const double cs = q[0] * std::cos(hair) - q[1] * std::sin(hair), sn = q[1] * std::cos(hair) + q[0] * std::sin(hair);
        const double px = pixels[(trial / 24) % 6], py = trial % 3 == 2 ? px : px * (0.5 + unit(rng));
        const double shear = trial % 3 == 2 ? 0 : 0.2 * (unit(rng) - 0.5);
        const double* o = origins[(trial / 144) % 3];
        const int pairs = trial % 3 == 2 ? 2 + (trial / 3) % 2 : 3;  // two picks only for a similarity
        // The true map of image position (x along the rows, y up the columns) to the ground.
        const auto truth = [&](double x, double y) {
            const double a = px * x + shear * px * y, b = py * y;
            return Pt{o[0] + cs * a - sn * b, o[1] + sn * a + cs * b};
        };
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << width << " x " << height << ", pixel "
                                          << px << ", hair " << hair << ", pairs " << (pairs == 2 ? 2 : 3));
        // Picks anywhere on the image, on pixel corners or centres or between.
        Pt pick[3];
        for (Pt& p : pick) {
            p = {unit(rng) * width, unit(rng) * height};
            if (unit(rng) < 0.5) p = {std::floor(p.e) + 0.5 * (trial % 2), std::floor(p.n) + 0.5 * (trial % 2)};
        }
        const auto apart = [&](int i, int j) { return std::hypot(pick[i].e - pick[j].e, pick[i].n - pick[j].n); };
        const double longest = std::max({apart(0, 1), apart(0, 2), apart(1, 2)});
        const double turn = std::fabs((pick[1].e - pick[0].e) * (pick[2].n - pick[0].n) -
                                      (pick[1].n - pick[0].n) * (pick[2].e - pick[0].e));
        // Well spread and shaped picks only: ill-conditioned ones are the case below.
        if (apart(0, 1) < 0.2 * std::max(width, height) || (pairs == 3 && turn < 0.1 * longest * longest)) continue;
        ++solved;
        ImageSlot s = pairs == 2 ? Pairs({{pick[0], truth(pick[0].e, pick[0].n)}, {pick[1], truth(pick[1].e, pick[1].n)}},
                                         width, height)
                                 : Pairs({{pick[0], truth(pick[0].e, pick[0].n)},
                                          {pick[1], truth(pick[1].e, pick[1].n)},
                                          {pick[2], truth(pick[2].e, pick[2].n)}},
                                         width, height);
        std::string message;
        ASSERT_TRUE(RegisterImagePairs(s, false, message));
        ASSERT_EQ(s.positionKnown, 1);
        const double tol = 1e-6 * std::min(px, py) + 1e-7;  // a millionth of a pixel, and rounding at 1e6
        const double at[4][2] = {{0, double(height)}, {double(width), double(height)}, {0, 0}, {double(width), 0}};
        for (int k = 0; k < 4; ++k) {
            const Pt want = truth(at[k][0], at[k][1]);
            ASSERT_NEAR(s.corners[k][0], want.e, tol) << "corner " << k;
            ASSERT_NEAR(s.corners[k][1], want.n, tol) << "corner " << k;
        }
        const Pt c[4] = {{s.corners[0][0], s.corners[0][1]}, {s.corners[1][0], s.corners[1][1]},
                         {s.corners[2][0], s.corners[2][1]}, {s.corners[3][0], s.corners[3][1]}};
        s = Placed(c, width, height);  // as the image is drawn: its corners and nothing else
        for (int k = 0; k < pairs; ++k) {
            const Pt g = truth(pick[k].e, pick[k].n);
            double e = NAN, n = NAN;
            MapImageToGround(s, pick[k].e / width, pick[k].n / height, e, n);
            ASSERT_NEAR(e, g.e, tol) << "pick " << k;
            ASSERT_NEAR(n, g.n, tol) << "pick " << k;
            double u = NAN, v = NAN;
            MapGroundToImage(s, g.e, g.n, u, v);
            ASSERT_NEAR(u * width, pick[k].e, 1e-4 + tol / std::min(px, py)) << "pick " << k;
            ASSERT_NEAR(v * height, pick[k].n, 1e-4 + tol / std::min(px, py)) << "pick " << k;
        }
    }

    EXPECT_GT(solved, count / 4);

    // Three picks on one image line, exactly and a hair beside it.
    const double offsets[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    for (double off : offsets) {
        for (int across = 0; across < 2; ++across) {
            SCOPED_TRACE(::testing::Message() << "offset " << off << (across ? ", ground" : ", image"));
            const Pt im[3] = {{100, 100}, {700, 400}, {400 + (across ? 0 : off), 250}};
            const Pt gr[3] = {{1e6 + 10, -1e6 + 10}, {1e6 + 70, -1e6 + 40}, {1e6 + 40 + (across ? off : 0), -1e6 + 25}};
            ImageSlot s = Pairs({{im[0], gr[0]}, {im[1], gr[1]}, {im[2], gr[2]}});
            s.corners[0][0] = 42;
            const ImageSlot before = s;
            std::string message;
            const bool placed = RegisterImagePairs(s, false, message);
            if (off == 0) {
                EXPECT_FALSE(placed);
            }
            if (!placed) {
                EXPECT_EQ(message, "座標を決定できません\n３点目までを使用します");
                EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
                continue;
            }
            for (auto& corner : s.corners) EXPECT_TRUE(std::isfinite(corner[0]) && std::isfinite(corner[1]));
        }
    }
}

// Two or three picks of which the first two lie a tenth of a pixel to a few pixels apart,
// the ground near the origin and far from it (16 digits near 1e6): the corners, thousands
// of times the picks' spread away, are the true map's at the outer pixel edges within
// 0.005 pixel and what the rounding of the ground points to double moves them (that
// rounding over the picks' spread, times the size), and each pick's ground maps onto it.
// Near 1e6 the far corners kept only the digits of the picks' difference: two picks three
// pixels apart put them a tenth of a pixel out, a tenth of a pixel apart thirty pixels.
TEST(ImageSolvers, ClosePicksFarFromTheOriginPlaceTheImageAsNearIt) {
    const double gaps[] = {0.1, 0.3, 1, 3};
    const double pixels[] = {1e-3, 0.0123456789, 0.5, 1};
    const double origins[][2] = {{0, 0}, {1000000.123456789, -999999.87654321}, {-999999.9995, 1000000.0005}};
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> unit(0, 1);
    const int count = testsupport::RandomCaseCount(96);
    for (int trial = 0; trial < count; ++trial) {
        const int32_t width = 100 + int32_t(unit(rng) * 3000), height = 100 + int32_t(unit(rng) * 3000);
        const double gap = gaps[trial % 4], px = pixels[(trial / 4) % 4], angle = unit(rng) * 6.283;
        const double* o = origins[(trial / 16) % 3];
        const int pairs = 2 + (trial / 48) % 2;
        // Three picks take an affine map: the rows' pixels half again as long as the columns'.
        const double py = pairs == 2 ? px : 1.5 * px, cs = std::cos(angle), sn = std::sin(angle);
        const auto truth = [&](double x, double y) {
            return Pt{o[0] + cs * px * x - sn * py * y, o[1] + sn * px * x + cs * py * y};
        };
        const double heading = unit(rng) * 6.283;
        Pt pick[3] = {{unit(rng) * width, unit(rng) * height}, {}, {unit(rng) * width, unit(rng) * height}};
        pick[1] = {pick[0].e + gap * std::cos(heading), pick[0].n + gap * std::sin(heading)};
        const double turn = (pick[1].e - pick[0].e) * (pick[2].n - pick[0].n) - (pick[1].n - pick[0].n) * (pick[2].e - pick[0].e);
        if (pairs == 3 && std::fabs(turn) < 0.3 * gap * std::hypot(pick[2].e - pick[0].e, pick[2].n - pick[0].n)) continue;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << width << " x " << height << ", gap " << gap
                                          << ", pixel " << px << ", origin " << o[0] << ", pairs " << pairs);
        ImageSlot s = Pairs({{pick[0], truth(pick[0].e, pick[0].n)}, {pick[1], truth(pick[1].e, pick[1].n)}}, width, height);
        if (pairs == 3) {
            const Pt g = truth(pick[2].e, pick[2].n);
            s.pairImage[2][0] = pick[2].e, s.pairImage[2][1] = pick[2].n;
            s.pairGround[2][0] = g.e, s.pairGround[2][1] = g.n;
            s.pairSet[2] = 1;
        }
        std::string message;
        ASSERT_TRUE(RegisterImagePairs(s, false, message));
        const double size = std::max(width, height), rounding = std::max(std::fabs(o[0]), std::fabs(o[1])) * 0x1p-52;
        const double tol = 5e-3 * px + 16 * rounding * size / gap;
        const double at[4][2] = {{0, double(height)}, {double(width), double(height)}, {0, 0}, {double(width), 0}};
        for (int k = 0; k < 4; ++k) {
            const Pt want = truth(at[k][0], at[k][1]);
            EXPECT_NEAR(s.corners[k][0], want.e, tol) << "corner " << k;
            EXPECT_NEAR(s.corners[k][1], want.n, tol) << "corner " << k;
        }
        for (int k = 0; k < pairs; ++k) {
            const Pt g = truth(pick[k].e, pick[k].n);
            double u = NAN, v = NAN;
            MapGroundToImage(s, g.e, g.n, u, v);
            EXPECT_NEAR(u * width, pick[k].e, tol / px) << "pick " << k;
            EXPECT_NEAR(v * height, pick[k].n, tol / px) << "pick " << k;
        }
    }
}

// Four picks of a plain affine placement (turned, sheared, pixels of 1e-3 to 1e3 m, near 0
// and near 1e6, images one pixel wide or tall and square ones) solved projectively: the
// construction finds no convergence beyond the rounding of the picks, and the corners are
// the affine map's at the outer pixel edges, its picks mapping back onto their ground.
TEST(ImageSolvers, FourPicksOfAnAffinePlacementGiveItsCornersProjectively) {
    const double pixels[] = {1e-3, 0.0123456789, 0.5, 1, 7.77777, 1e3};
    const double origins[][2] = {{0, 0}, {1e6, -1e6}, {-999999.9995, 1000000.0005}};
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    const int count = testsupport::RandomCaseCount(300);
    for (int trial = 0; trial < count; ++trial) {
        int32_t width = 1 + int32_t(unit(rng) * 4096), height = 1 + int32_t(unit(rng) * 4096);
        if (trial % 5 == 1) width = 1 + trial % 3;
        if (trial % 5 == 2) height = 1 + trial % 3;
        const double px = pixels[trial % 6], py = px * (0.5 + unit(rng)), shear = 0.4 * (unit(rng) - 0.5);
        const double turn = 6.283185307179586 * unit(rng), cs = std::cos(turn), sn = std::sin(turn);
        const double* o = origins[(trial / 6) % 3];
        const auto truth = [&](long double x, long double y) {
            const long double a = px * x + shear * px * y, b = py * y;
            return Pt{double(o[0] + cs * a - sn * b), double(o[1] + sn * a + cs * b)};
        };
        // A quadrilateral of picks in the order UL, UR, LL, LR, or in reverse.
        const double at[4][2] = {{0.1, 0.9}, {0.9, 0.85}, {0.15, 0.1}, {0.8, 0.2}};
        ImageSlot s{};
        s.width = width;
        s.height = height;
        Pt pick[4];
        for (int k = 0; k < 4; ++k) {
            const int slot = trial % 4 == 3 ? 3 - k : k;
            pick[k] = {(at[k][0] + 0.1 * (unit(rng) - 0.5)) * width, (at[k][1] + 0.1 * (unit(rng) - 0.5)) * height};
            const Pt g = truth(pick[k].e, pick[k].n);
            s.pairImage[slot][0] = pick[k].e;
            s.pairImage[slot][1] = pick[k].n;
            s.pairGround[slot][0] = g.e;
            s.pairGround[slot][1] = g.n;
            s.pairSet[slot] = 1;
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << width << " x " << height << ", pixel " << px);
        std::string message;
        ASSERT_TRUE(RegisterImagePairs(s, false, message));
        ASSERT_EQ(message, "");
        const double size = std::max(px * width, py * height);
        const double tol = 1e-7 * size + 1e-7;
        const double edge[4][2] = {{0, double(height)}, {double(width), double(height)}, {0, 0}, {double(width), 0}};
        for (int k = 0; k < 4; ++k) {
            const Pt want = truth(edge[k][0], edge[k][1]);
            ASSERT_NEAR(s.corners[k][0], want.e, tol) << "corner " << k;
            ASSERT_NEAR(s.corners[k][1], want.n, tol) << "corner " << k;
        }
        for (const Pt& p : pick) {
            const Pt g = truth(p.e, p.n);
            double u = NAN, v = NAN;
            MapGroundToImage(s, g.e, g.n, u, v);
            ASSERT_NEAR(u * width, p.e, 1e-4 + tol / px) << "pick at " << p.e << ", " << p.n;
            ASSERT_NEAR(v * height, p.n, 1e-4 + tol / py) << "pick at " << p.e << ", " << p.n;
        }
    }
}

// The plane projective map through four image fractions (u, v) and their ground points,
// solved in long double: (east, north) = ((h0 u + h1 v + h2) / w, (h3 u + h4 v + h5) / w) with
// w = h6 u + h7 v + 1.
struct LongHomography {
    long double h[8];
    bool Solve(const Pt (&uv)[4], const Pt (&ground)[4]) {
        long double a[8][9];
        for (int k = 0; k < 4; ++k) {
            const long double u = uv[k].e, v = uv[k].n, e = ground[k].e, n = ground[k].n;
            const long double r0[9] = {u, v, 1, 0, 0, 0, -u * e, -v * e, e};
            const long double r1[9] = {0, 0, 0, u, v, 1, -u * n, -v * n, n};
            std::copy(r0, r0 + 9, a[2 * k]);
            std::copy(r1, r1 + 9, a[2 * k + 1]);
        }
        for (int c = 0; c < 8; ++c) {
            int p = c;
            for (int r = c + 1; r < 8; ++r) {
                if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
            }
            std::swap(a[c], a[p]);
            if (a[c][c] == 0) return false;
            for (int r = 0; r < 8; ++r) {
                if (r == c) continue;
                const long double f = a[r][c] / a[c][c];
                for (int j = c; j < 9; ++j) a[r][j] -= f * a[c][j];
            }
        }
        for (int c = 0; c < 8; ++c) h[c] = a[c][8] / a[c][c];
        return true;
    }
    Pt At(long double u, long double v) const {
        const long double w = h[6] * u + h[7] * v + 1;
        return {double((h[0] * u + h[1] * v + h[2]) / w), double((h[3] * u + h[4] * v + h[5]) / w)};
    }
};

// Strongly tilted placements (mirrored too, near 0 and near 1e6): image points beside the
// picture, as a pick outside it gives, go to the ground where the plane projective map
// through the corners puts them, as long as they lie before the horizon.
TEST(ImageMapping, ImagePointsBesideThePictureGoWhereTheProjectiveMapPutsThem) {
    std::mt19937_64 rng(20261217);
    std::uniform_real_distribution<double> unit(0, 1);
    const Pt unitCorners[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    const int count = testsupport::RandomCaseCount(300);
    int checked = 0;
    for (int trial = 0; trial < count; ++trial) {
        const double base = trial % 2 ? 0 : (unit(rng) * 2 - 1) * 1e6, size = std::pow(10.0, 3 * unit(rng));
        const double turn = 6.283185307179586 * unit(rng), cs = std::cos(turn), sn = std::sin(turn);
        const double mirror = trial % 4 < 2 ? 1 : -1, spread = 0.2 + 0.4 * unit(rng);
        const double local[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        Pt corner[4];
        for (int k = 0; k < 4; ++k) {
            const double x = mirror * size * (local[k][0] + spread * (unit(rng) - 0.5));
            const double y = size * (local[k][1] + spread * (unit(rng) - 0.5));
            corner[k] = {base + cs * x - sn * y, base + sn * x + cs * y};
        }
        ImageSlot s = Placed(corner);
        if (s.mapping.projectiveKind == 0) continue;
        LongHomography placement;
        ASSERT_TRUE(placement.Solve(unitCorners, corner));
        for (int q = 0; q < 40; ++q) {
            const double u = 3 * unit(rng) - 1, v = 3 * unit(rng) - 1;
            // Only points well before the horizon: w is 1 at LL and shrinks towards it.
            const long double* h = placement.h;
            const long double w = h[6] * u + h[7] * v + 1;
            long double wMax = 1;
            for (const Pt& c : unitCorners) wMax = std::max(wMax, h[6] * c.e + h[7] * c.n + 1);
            if (!(w > 0.2L * wMax)) continue;
            const Pt want = placement.At(u, v);
            double e = NAN, n = NAN;
            MapImageToGround(s, u, v, e, n);
            const double tol = 1e-6 * size + 1e-7;
            ASSERT_NEAR(e, want.e, tol) << "trial " << trial << " at " << u << ", " << v;
            ASSERT_NEAR(n, want.n, tol) << "trial " << trial << " at " << u << ", " << v;
            ++checked;
        }
    }
    EXPECT_GT(checked, count * 5);
}

// Four picks near 6.4e5 on a steeply tilted picture a metre across, crowded onto its near
// half: worked in coordinates of that size the construction lost a fifth of a millimetre
// at the far corners.
TEST(ImageSolvers, PerspectivePicksFarFromTheOriginKeepTheirDigits) {
    const double pairs[4][4] = {{655.23539224595265, 799.54842048570367, 643204.34307485796, 450243.31444386661},
                                {126.08223819106038, 799.54842048570367, 643204.37255388347, 450243.25339800993},
                                {1554.7523387619444, 134.4612498929674, 643204.41928550845, 450243.16226178268},
                                {373.27169863749134, 440.05252008255331, 643204.41015104821, 450243.17659628415}};
    ImageSlot s{};
    s.width = 2196;
    s.height = 1191;
    Pt picks[4], ground[4];
    for (int k = 0; k < 4; ++k) {
        s.pairImage[k][0] = pairs[k][0];
        s.pairImage[k][1] = pairs[k][1];
        s.pairGround[k][0] = pairs[k][2];
        s.pairGround[k][1] = pairs[k][3];
        s.pairSet[k] = 1;
        picks[k] = {pairs[k][0] / s.width, pairs[k][1] / s.height};
        ground[k] = {pairs[k][2], pairs[k][3]};
    }
    LongHomography witness;
    ASSERT_TRUE(witness.Solve(picks, ground));
    ASSERT_EQ(SolveImageProjective(s), 0);
    for (int k = 0; k < 4; ++k) {
        const Pt want = witness.At(kUnit[k][0], kUnit[k][1]);
        EXPECT_NEAR(s.corners[k][0], want.e, 1e-6) << "corner " << k;
        EXPECT_NEAR(s.corners[k][1], want.n, 1e-6) << "corner " << k;
    }
}

// Exact perspective placements (strong and slight, mirrored, turned by quarter turns and a
// hair beside, near 0 and near 1e6, images one pixel wide or tall) and four convex picks,
// often two on one row or one column: the projective solution gives the true corners, and
// every pick maps back onto its pixel. Edges of the image extended from a diagonal that
// barely spans an axis run beyond that diagonal's horizon, which must not bend them.
TEST(ImageSolvers, PerspectivePicksGiveTheTrueCornersWhereverTheyLie) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> unit(0, 1);
    const int count = testsupport::RandomCaseCount(1500);
    int solved = 0;
    for (int trial = 0; trial < count; ++trial) {
        const double base = trial % 3 == 0 ? 0 : (unit(rng) * 2 - 1) * 1e6;
        const double size = std::pow(10.0, -1 + 4 * unit(rng)), aspect = 0.3 + unit(rng);
        double turn = 6.283185307179586 * unit(rng);
        if (trial % 2) turn = (trial / 2 % 4) * 1.5707963267948966 + (trial % 5 == 1 ? 1e-9 * (unit(rng) - 0.5) : 0);
        const double cs = std::cos(turn), sn = std::sin(turn), mirror = trial % 4 < 2 ? 1 : -1;
        const double spread = trial % 7 == 0 ? 1e-4 * unit(rng) : 0.5 * unit(rng);
        Pt corner[4];
        double local[4][2] = {{0, aspect}, {1, aspect}, {0, 0}, {1, 0}};
        for (int k = 0; k < 4; ++k) {
            const double x = mirror * size * (local[k][0] + spread * (unit(rng) - 0.5));
            const double y = size * (local[k][1] + spread * (unit(rng) - 0.5));
            corner[k] = {base + cs * x - sn * y, 0.7 * base + sn * x + cs * y};
        }
        // Both orientations of a convex quadrilateral UL, UR, LR, LL.
        auto turnSign = [](Pt a, Pt b, Pt c) { return (b.e - a.e) * (c.n - b.n) - (b.n - a.n) * (c.e - b.e); };
        const Pt ring[4] = {corner[0], corner[1], corner[3], corner[2]};
        int positive = 0, negative = 0;
        for (int k = 0; k < 4; ++k) {
            const double t = turnSign(ring[k], ring[(k + 1) % 4], ring[(k + 2) % 4]);
            positive += t > 0;
            negative += t < 0;
        }
        if (positive != 4 && negative != 4) continue;
        const Pt unitCorners[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        LongHomography placement;
        if (!placement.Solve(unitCorners, corner)) continue;

        int32_t width = 1 + int32_t(unit(rng) * 3000), height = 1 + int32_t(unit(rng) * 3000);
        if (trial % 11 == 3) width = 1;
        if (trial % 11 == 7) height = 1;
        // Picks as image fractions: anywhere, two on the top row, or two on one column.
        Pt f[4];
        for (Pt& p : f) p = {unit(rng), unit(rng)};
        if (trial % 3 == 1) f[0].n = f[1].n = std::max(f[2].n, f[3].n) + (1 - std::max(f[2].n, f[3].n)) * unit(rng);
        if (trial % 3 == 2) f[2].e = f[0].e;
        // Only picks that fix the map well: apart, every three spanning a triangle of some
        // size, and none inside the triangle of the other three.
        bool clear = true;
        for (int k = 0; k < 4 && clear; ++k) {
            const Pt a = f[(k + 1) % 4], b = f[(k + 2) % 4], c = f[(k + 3) % 4];
            const double area = std::fabs((b.e - a.e) * (c.n - a.n) - (b.n - a.n) * (c.e - a.e)) / 2;
            double inside = 0;
            for (const Pt* q : {&a, &b, &c}) {
                const Pt& r = q == &a ? b : q == &b ? c : a;
                inside += std::fabs((r.e - q->e) * (f[k].n - q->n) - (r.n - q->n) * (f[k].e - q->e)) / 2;
            }
            clear = area > 0.02 && std::fabs(inside - area) > 1e-9;
            for (const Pt* q : {&a, &b, &c}) clear = clear && std::hypot(q->e - f[k].e, q->n - f[k].n) > 0.15;
        }
        if (!clear) continue;
        ImageSlot s{};
        s.width = width;
        s.height = height;
        Pt ground[4];
        for (int k = 0; k < 4; ++k) {
            ground[k] = placement.At(f[k].e, f[k].n);
            s.pairImage[k][0] = f[k].e * width;
            s.pairImage[k][1] = f[k].n * height;
            s.pairGround[k][0] = ground[k].e;
            s.pairGround[k][1] = ground[k].n;
            s.pairSet[k] = 1;
        }
        // The picks as they reach the solver, ground points rounded to double, fix the
        // corners it is to find.
        Pt picks[4];
        for (int k = 0; k < 4; ++k) picks[k] = {s.pairImage[k][0] / width, s.pairImage[k][1] / height};
        LongHomography witness;
        if (!witness.Solve(picks, ground)) continue;
        const ImageSlot picked = s;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << width << " x " << height << ", size " << size
                                          << " at " << base);
        std::string message;
        ASSERT_TRUE(RegisterImagePairs(s, false, message));
        ASSERT_EQ(message, "");
        ++solved;
        const double tol = 1e-5 * size + 1e-8, fraction = 1e-6 + tol / size;
        for (int k = 0; k < 4; ++k) {
            const Pt want = witness.At(unitCorners[k].e, unitCorners[k].n);
            ASSERT_NEAR(s.corners[k][0], want.e, tol) << "corner " << k;
            ASSERT_NEAR(s.corners[k][1], want.n, tol) << "corner " << k;
        }
        for (int k = 0; k < 4; ++k) {
            double u = NAN, v = NAN;
            MapGroundToImage(s, picked.pairGround[k][0], picked.pairGround[k][1], u, v);
            ASSERT_NEAR(u, picks[k].e, fraction) << "pick " << k;
            ASSERT_NEAR(v, picks[k].n, fraction) << "pick " << k;
        }
    }
    EXPECT_GT(solved, count / 4);
}

// Corners come only from pair 1 up to the first pair not registered: a pair whose image
// point was picked again holds the ground point of another image point. Pair 1 or 2 not
// registered places nothing and leaves the record; pair 4 without pair 3 counts as two.
TEST(ImageSolvers, OnlyAnUnbrokenRunOfRegisteredPairsFromPairOnePlaces) {
    const Pt px[4] = {{100, 100}, {700, 90}, {690, 500}, {80, 520}};
    // A pair not registered holds the ground point of another image point, as after a new
    // pick.
    const Pt stale = Similar(400, 300);
    const struct {
        int32_t set[4];
        bool placed;
    } cases[] = {{{0, 1, 0, 0}, false}, {{1, 0, 0, 0}, false}, {{0, 1, 1, 0}, false}, {{0, 1, 1, 1}, false},
                 {{1, 0, 1, 1}, false}, {{0, 0, 1, 1}, false}, {{1, 1, 0, 1}, true},  {{1, 1, 1, 1}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set[0] << c.set[1] << c.set[2] << c.set[3]);
        const auto ground = [&](int k) { return c.set[k] ? Similar(px[k].e, px[k].n) : stale; };
        ImageSlot s = Pairs({{px[0], ground(0)}, {px[1], ground(1)}, {px[2], ground(2)}, {px[3], ground(3)}});
        std::copy(std::begin(c.set), std::end(c.set), s.pairSet);
        const ImageSlot before = s;
        const int32_t r = SolveImageCornersFromPairs(s);
        if (!c.placed) {
            EXPECT_NE(r, 0);
            EXPECT_EQ(std::memcmp(s.corners, before.corners, sizeof s.corners), 0);
            EXPECT_EQ(s.positionKnown, before.positionKnown);
            continue;
        }
        ASSERT_EQ(r, 0);
        const double at[4][2] = {{0, 600}, {800, 600}, {0, 0}, {800, 0}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(s.corners[k][0], Similar(at[k][0], at[k][1]).e, 1e-9) << k;
            EXPECT_NEAR(s.corners[k][1], Similar(at[k][0], at[k][1]).n, 1e-9) << k;
        }
    }
}

TEST(ImageSolvers, FourPairsByLeastSquaresGiveTheBestSimilarityAtTheOuterEdges) {
    const Pt px[4] = {{100, 100}, {700, 90}, {690, 500}, {80, 520}};
    {
        ImageSlot s = Pairs({{px[0], Similar(100, 100)}, {px[1], Similar(700, 90)},
                             {px[2], Similar(690, 500)}, {px[3], Similar(80, 520)}});
        ASSERT_EQ(SolveImageCornersFromPairs(s), 0);
        const double at[4][2] = {{0, 600}, {800, 600}, {0, 0}, {800, 0}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(s.corners[k][0], Similar(at[k][0], at[k][1]).e, 1e-9);
            EXPECT_NEAR(s.corners[k][1], Similar(at[k][0], at[k][1]).n, 1e-9);
        }
    }
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy is missing";
    // Noisy pairs: numpy's least squares over (a, b, tE, tN) is the witness.
    const Pt noise[4] = {{0.8, -0.3}, {-0.5, 0.6}, {0.2, 0.9}, {-0.7, -0.4}};
    ImageSlot s{};
    std::ostringstream in;
    in.precision(17);
    std::vector<std::pair<Pt, Pt>> pairs;
    for (int k = 0; k < 4; ++k) {
        Pt g = Similar(px[k].e, px[k].n);
        g.e += noise[k].e;
        g.n += noise[k].n;
        pairs.push_back({px[k], g});
        in << px[k].e << ' ' << px[k].n << ' ' << g.e << ' ' << g.n << '\n';
    }
    s = Pairs({pairs[0], pairs[1], pairs[2], pairs[3]});
    ASSERT_EQ(SolveImageCornersFromPairs(s), 0);
    ScratchDir dir;
    std::string out;
    ASSERT_TRUE(RunPython(dir, R"(
import sys, numpy as np
A = []; b = []
for l in sys.stdin:
    c, r, e, n = map(float, l.split())
    A.append([c, -r, 1, 0]); b.append(e)
    A.append([r, c, 0, 1]); b.append(n)
a, bb, te, tn = np.linalg.lstsq(np.array(A), np.array(b), rcond=None)[0]
for c, r in [(0, 600), (800, 600), (0, 0), (800, 0)]:
    print('%.10f %.10f' % (a * c - bb * r + te, bb * c + a * r + tn))
)", in.str(), &out));
    std::istringstream is(out);
    for (int k = 0; k < 4; ++k) {
        double e, n;
        ASSERT_TRUE(is >> e >> n);
        EXPECT_NEAR(s.corners[k][0], e, 1e-6);
        EXPECT_NEAR(s.corners[k][1], n, 1e-6);
    }
}

TEST(ImageSolvers, DegeneratePairsAreRefusedWithTheirCodes) {
    const Pt a{100, 100}, b{700, 120}, c{650, 500}, d{150, 540};
    struct Case {
        const char* name;
        ImageSlot slot;
        int32_t code;
    } cases[] = {
        {"two coinciding ground points",
         Pairs({{a, {0, 0}}, {b, {10, 0}}, {c, {10, 0}}, {d, {0, 10}}}), -1},
        {"two coinciding image points", Pairs({{a, {0, 0}}, {a, {10, 0}}, {c, {10, 10}}, {d, {0, 10}}}), -1},
        {"three collinear ground points",
         Pairs({{a, {0, 0}}, {b, {10, 0}}, {c, {20, 0}}, {d, {0, 10}}}), -2},
        {"image points on one row",
         Pairs({{{10, 50}, {0, 0}}, {{200, 50}, {10, 0}}, {{400, 50}, {10, 10}}, {{600, 50}, {0, 10}}}), -3},
        {"image arranged unlike the ground",
         Pairs({{a, {10, 0}}, {b, {0, 0}}, {c, {10, 10}}, {d, {0, 10}}}), -4},
    };
    for (Case& k : cases) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 2; ++j) k.slot.corners[i][j] = 1234.5;
        EXPECT_EQ(SolveImageProjective(k.slot), k.code) << k.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(k.slot.corners[i][0], 1234.5) << k.name;
    }
}

TEST(ImageSolvers, RegistrationFallsBackToThreePairsOrRefusesWithAMessage) {
    const Pt a{100, 100}, b{700, 120}, c{650, 500}, d{150, 540};
    std::string message;
    // The fourth ground point lies on the line of two others: three pairs still place it.
    ImageSlot s = Pairs({{a, {0, 0}}, {b, {100, 0}}, {c, {0, 100}}, {d, {50, 50}}});
    ASSERT_TRUE(RegisterImagePairs(s, false, message));
    EXPECT_EQ(message, "座標を決定できません\n３点目までを使用します");
    EXPECT_EQ(s.positionKnown, 1);
    for (auto& corner : s.corners) EXPECT_TRUE(std::isfinite(corner[0]) && std::isfinite(corner[1]));

    // Three ground points on one line: nothing can be placed, the record stays as it was.
    const struct {
        const char* name;
        ImageSlot slot;
        bool leastSquares;
    } refused[] = {
        {"collinear, projective", Pairs({{a, {0, 0}}, {b, {10, 0}}, {c, {20, 0}}, {d, {30, 0}}}), false},
        {"collinear, three pairs", Pairs({{a, {0, 0}}, {b, {10, 0}}, {c, {20, 0}}}), false},
        {"coinciding image points, two pairs", Pairs({{a, {0, 0}}, {a, {10, 0}}}), false},
        {"coinciding image points, least squares", Pairs({{a, {0, 0}}, {a, {10, 0}}, {a, {0, 5}}, {a, {3, 3}}}), true},
        // No similarity but one of scale 0 fits these: the image would shrink to a point.
        {"coinciding ground points, least squares",
         Pairs({{a, {1e6, -1e6}}, {b, {1e6, -1e6}}, {c, {1e6, -1e6}}, {d, {1e6, -1e6}}}), true},
        {"ground the mirror image of the picks, least squares",
         Pairs({{{0, 0}, {0, 0}}, {{100, 0}, {-10, 0}}, {{0, 100}, {0, 10}}, {{100, 100}, {-10, 10}}}), true},
    };
    for (const auto& r : refused) {
        ImageSlot t = r.slot;
        t.positionKnown = 1;
        t.corners[0][0] = 42;
        const ImageSlot before = t;
        EXPECT_FALSE(RegisterImagePairs(t, r.leastSquares, message)) << r.name;
        EXPECT_EQ(message, "座標を決定できません\n３点目までを使用します") << r.name;
        EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0) << r.name;
    }
}

TEST(ImageSolvers, RandomPairsNeverGiveNonFiniteCorners) {
    std::mt19937 rng(20261211);
    std::uniform_real_distribution<double> pix(0, 100), gr(-50, 50);
    std::uniform_int_distribution<int> snap(0, 3);
    for (int trial = 0; trial < 2000; ++trial) {
        ImageSlot s{};
        s.width = 100;
        s.height = 100;
        const int pairs = 2 + trial % 3;
        for (int k = 0; k < pairs; ++k) {
            // Coarse values make coinciding and collinear points common.
            const auto coarse = [&](double x) { return snap(rng) ? std::round(x / 25) * 25 : x; };
            s.pairImage[k][0] = coarse(pix(rng));
            s.pairImage[k][1] = coarse(pix(rng));
            s.pairGround[k][0] = coarse(gr(rng));
            s.pairGround[k][1] = coarse(gr(rng));
            s.pairSet[k] = 1;
        }
        std::string message;
        RegisterImagePairs(s, trial % 7 == 0, message);
        for (auto& corner : s.corners) ASSERT_TRUE(std::isfinite(corner[0]) && std::isfinite(corner[1])) << trial;
        for (double& m : s.mapping.frame) ASSERT_TRUE(std::isfinite(m));
        double u, v;
        MapGroundToImage(s, 3, 4, u, v);
        ASSERT_TRUE(std::isfinite(u) && std::isfinite(v));
    }
}

TEST(ImageMapping, LineAndParameterHelpers) {
    const double p1[2] = {0, 0}, p2[2] = {10, 0}, p3[2] = {5, -5}, p4[2] = {5, 5}, q[2] = {0, 1};
    double x[2] = {-1, -1};
    EXPECT_NE(IntersectImageLines(p1, p2, p3, p4, x), 0);
    EXPECT_DOUBLE_EQ(x[0], 5);
    EXPECT_DOUBLE_EQ(x[1], 0);
    const double q2[2] = {10, 1};
    x[0] = x[1] = -1;
    EXPECT_EQ(IntersectImageLines(p1, p2, q, q2, x), 0);
    EXPECT_EQ(x[0], -1);
    // A map fixing 0 and 1 that takes b to a: (a - b) / (b (1 - b)).
    EXPECT_DOUBLE_EQ(PerspectiveParameter(0.5, 0.25), 0.25 / (0.25 * 0.75));
    for (const auto& [a, b] : {std::pair{0.5, 0.5}, {0.0, 0.3}, {0.3, 1.0}, {1.2, 0.5}})
        EXPECT_EQ(PerspectiveParameter(a, b), 0) << a << ' ' << b;
}

}  // namespace
