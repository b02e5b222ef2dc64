#include "analysis/visibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "model/tin_query.h"
#include "terrain_grid_tin.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"

namespace {
bool Bit(const VisibilityImage& img, int i, int j) {
    return (img.bits[static_cast<size_t>(j) * img.stride + (i >> 3)] & (0x80 >> (i & 7))) != 0;
}

void SetObserver(double east, double north, double ground, double eyeHeight) {
    g_visibilityObserver = VisibilityObserver{east, north, ground + eyeHeight, ground, 1};
}

// Both modes over flat ground: every cell with terrain seen, every cell without it not.
void ExpectTheGroundSeenAndNothingElse(const std::vector<float>& grid, int32_t n, const char* what) {
    for (const int32_t mode : {kScanVisible, kScanInvisible}) {
        VisibilityImage img;
        ASSERT_TRUE(InvisibleVisibilityImage(n, img));
        if (mode == kScanInvisible) std::fill(img.bits.begin(), img.bits.end(), uint8_t{0});
        ASSERT_TRUE(ScanVisibility(mode, grid.data(), img.bits.data(), img.stride));
        int32_t wrong = 0;
        std::string cells;
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < n; ++i)
                if (Bit(img, i, j) != (grid[j * n + i] == kVisibilityNoData) && ++wrong <= 4)
                    cells += " (" + std::to_string(i) + ", " + std::to_string(j) + ")";
        EXPECT_EQ(wrong, 0) << what << " mode " << mode << ":" << cells;
    }
}

class Visibility : public ::testing::Test {
protected:
    void SetUp() override { ResetVisibility(); }
    void TearDown() override { ResetVisibility(); }
};

TEST_F(Visibility, FlatGroundIsSeenToTheSumOfBothHorizons) {
    BuildLatticeTin(3, 3, 0.0, 0.0, 25000.0, [](double, double) { return 100.0; });
    g_visibilityGridSize = 1024;
    ASSERT_EQ(BuildVisibilityGrid(), -1);
    const double cell = 50000.0 / 1024;
    EXPECT_DOUBLE_EQ(g_visibilityGridBox.maxEast, 50000.0);
    EXPECT_FLOAT_EQ(g_visibilityGrid[300 * 1024 + 700], 100.0f);
    SetObserver(25000.0, 25000.0, 100.0, 20.0);
    g_visibilityTargetHeight = 1.0;
    VisibilityImage img;
    ASSERT_TRUE(InvisibleVisibilityImage(1024, img));
    EXPECT_TRUE(ScanVisibility(kScanVisible, g_visibilityGrid.data(), img.bits.data(), img.stride));

    const double reach = std::sqrt(2 * kEarthRadius * 20) + std::sqrt(2 * kEarthRadius * 1);
    EXPECT_NEAR(reach, 19543.0, 1.0);
    // Along the four axes from the observer cell (512, 512): visible without a gap up to
    // the reach, hidden beyond it.
    const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : dirs) {
        int last = 0;
        for (int k = 1; k < 500; ++k)
            if (!Bit(img, 512 + d[0] * k, 512 + d[1] * k)) last = k;
        for (int k = 1; k < last; ++k) ASSERT_FALSE(Bit(img, 512 + d[0] * k, 512 + d[1] * k)) << k;
        EXPECT_NEAR(last * cell, reach, 2 * cell) << d[0] << "," << d[1];
    }
}

TEST(VisibilitySector, TypedValuesAndTheFoldedDifference) {
    EXPECT_DOUBLE_EQ(NormalizeSectorAzimuth(-10.0), 350.0);
    EXPECT_DOUBLE_EQ(NormalizeSectorAzimuth(725.0), 365.0);  // one wrap only
    EXPECT_DOUBLE_EQ(NormalizeSectorAzimuth(360.0), 0.0);
    // A hair below 0 is a hair below the whole turn, never the turn itself.
    for (const double typed : {-1e-17, -1e-15, -2.8e-14, -1e-13}) {
        EXPECT_GE(NormalizeSectorAzimuth(typed), 0.0) << typed;
        EXPECT_LT(NormalizeSectorAzimuth(typed), 360.0) << typed;
    }
    EXPECT_DOUBLE_EQ(ClampSectorWidth(500.0), 360.0);
    EXPECT_DOUBLE_EQ(ClampSectorWidth(-500.0), -360.0);
    struct Case { double ray; bool in; };
    const Case cases[] = {{335.0, true}, {350.0, true}, {359.9, true}, {0.0, true}, {5.0, true},
                          {334.9, false}, {5.1, false}, {170.0, false}, {180.0, false}};
    for (const Case& c : cases) EXPECT_EQ(InVisibilitySector(c.ray, 350.0, 30.0), c.in) << c.ray;
    EXPECT_TRUE(InVisibilitySector(123.0, 0.0, -360.0));
}

// Typed azimuths up to a few turns either way, multiples of 90 and a hair (1e-12 to 1e-3
// degrees) beside them, rays on and a hair beside the sector's sides and its back. Witness:
// the least turn between ray and azimuth, in long double. A typed 1000 (kept as 640) with a
// width of 170 left out the ray at 0, 80 degrees from its middle.
TEST(VisibilitySector, RaysAreInTheSectorOfAnyTypedAzimuth) {
    std::mt19937_64 rng(20261214);
    const std::vector<double> hairs = {0, 0, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3};
    auto pick = [&](const std::vector<double>& list) {
        return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
    };
    std::uniform_real_distribution<double> u(0, 1);
    EXPECT_TRUE(InVisibilitySector(0.0, NormalizeSectorAzimuth(1000.0), 170.0));
    const int32_t count = testsupport::RandomCaseCount(5000);
    for (int32_t trial = 0; trial < count; ++trial) {
        const double typed = trial % 2 ? 90.0 * std::uniform_int_distribution<int>(-12, 12)(rng) + pick(hairs)
                                       : -1500 + 3000 * u(rng);
        const double width = trial % 3 ? std::round(360 * u(rng)) * (trial % 5 ? 1 : -1) : 360 * u(rng);
        const double azimuth = NormalizeSectorAzimuth(typed);
        // Rays on the sector's sides or its back, a hair beside them, or anywhere.
        const double offsets[] = {width / 2, -width / 2, 180.0, 0.0};
        double ray = trial % 4 == 3 ? 360 * u(rng)
                                    : typed + offsets[std::uniform_int_distribution<int>(0, 3)(rng)] + pick(hairs);
        ray = std::fmod(ray, 360.0);
        if (ray < 0) ray += 360.0;
        long double apart = std::fmod(static_cast<long double>(ray) - typed, 360.0L);
        if (apart < 0) apart += 360.0L;
        apart = std::min(apart, 360.0L - apart);
        const long double half = std::fabs(static_cast<long double>(width)) / 2;
        // Both answers stand where rounding decides (the side itself a hair off).
        if (std::fabs(apart - half) < 1e-9L) continue;
        EXPECT_EQ(InVisibilitySector(ray, azimuth, width), apart < half)
            << "typed " << typed << " width " << width << " ray " << ray;
        if (::testing::Test::HasFailure()) break;
    }
}

TEST_F(Visibility, SectorRaysAcrossNorthAreWalked) {
    BuildLatticeTin(3, 3, 0.0, 0.0, 500.0, [](double, double) { return 10.0; });
    g_visibilityGridSize = 256;
    ASSERT_EQ(BuildVisibilityGrid(), -1);
    SetObserver(500.0, 500.0, 10.0, 20.0);
    g_visibilityUseSector = 1;
    g_visibilitySectorAzimuth = 350.0;
    g_visibilitySectorWidth = 30.0;
    VisibilityImage img;
    ASSERT_TRUE(InvisibleVisibilityImage(256, img));
    ScanVisibility(kScanVisible, g_visibilityGrid.data(), img.bits.data(), img.stride);
    // 300 m from the observer cell (128, 128) at the given azimuths.
    struct Case { double azimuth; bool visible; };
    const Case cases[] = {{0, true}, {340, true}, {4, true}, {337, true}, {330, false}, {10, false},
                          {90, false}, {180, false}};
    const double cell = 1000.0 / 256;
    for (const Case& c : cases) {
        const double a = c.azimuth * M_PI / 180;
        const int i = 128 + static_cast<int>(std::lround(300 * std::sin(a) / cell));
        const int j = 128 + static_cast<int>(std::lround(300 * std::cos(a) / cell));
        EXPECT_EQ(!Bit(img, i, j), c.visible) << c.azimuth;
    }
}

// 64 x 64 cells of 10 m: flat at 0, a 50 m wall in column 40, no terrain from column 60.
// The observer stands in cell (10, 32), eye 2 m above the ground.
class VisibilityModes : public Visibility {
protected:
    void SetUp() override {
        Visibility::SetUp();
        g_visibilityGridSize = 64;
        g_visibilityGridBox = VisibilityGridBox{640.0, 640.0, 0.0, 0.0};
        grid.assign(64 * 64, 0.0f);
        for (int j = 0; j < 64; ++j) {
            grid[j * 64 + 40] = 50.0f;
            for (int i = 60; i < 64; ++i) grid[j * 64 + i] = kVisibilityNoData;
        }
        SetObserver(105.0, 325.0, 0.0, 2.0);
    }
    std::vector<float> grid;
};

TEST_F(VisibilityModes, EachModeChangesOnlyItsOwnBits) {
    struct Cell { int i, j; };
    const Cell front{20, 32}, behind{50, 32}, noData{62, 32}, far{10, 60};
    struct Case {
        int mode;
        bool maxDistanceOn;
        uint8_t fill;
        bool front, behind, noData, far;  // bits after the run (1 invisible)
    };
    const Case cases[] = {
        {kScanVisible, false, 0xFF, false, true, true, false},
        {kScanInvisible, false, 0x00, false, true, true, false},
        {kScanVisible, true, 0xFF, false, true, true, true},
        {kScanInvisible, true, 0x00, false, false, false, false},
        {kScanOutOfRange, true, 0x00, false, true, true, true},
        {kScanOutOfRange, false, 0x00, false, false, false, false},
    };
    for (const Case& c : cases) {
        g_visibilityUseMaxDistance = c.maxDistanceOn;
        g_visibilityMaxDistance = 250.0;
        VisibilityImage img;
        ASSERT_TRUE(InvisibleVisibilityImage(64, img));
        std::fill(img.bits.begin(), img.bits.end(), c.fill);
        ScanVisibility(c.mode, grid.data(), img.bits.data(), img.stride);
        const std::string label = "mode " + std::to_string(c.mode) + (c.maxDistanceOn ? " limited" : "");
        EXPECT_EQ(Bit(img, front.i, front.j), c.front) << label;
        EXPECT_EQ(Bit(img, behind.i, behind.j), c.behind) << label;
        EXPECT_EQ(Bit(img, noData.i, noData.j), c.noData) << label;
        EXPECT_EQ(Bit(img, far.i, far.j), c.far) << label;
    }
}

TEST_F(VisibilityModes, TargetHeightShowsWhatRisesAboveTheWall) {
    // The wall's top is 48 m above the eye 300 m away; a target 200 m behind it must
    // stand (48/300)*500 - 2 = 78 m tall to be seen, so 70 m hides and 90 m shows.
    struct Case { double target; bool hidden; };
    for (const Case c : {Case{0.0, true}, Case{70.0, true}, Case{90.0, false}}) {
        g_visibilityTargetHeight = c.target;
        VisibilityImage img;
        ASSERT_TRUE(InvisibleVisibilityImage(64, img));
        ScanVisibility(kScanVisible, grid.data(), img.bits.data(), img.stride);
        EXPECT_EQ(Bit(img, 60 - 1, 32), c.hidden) << c.target;
    }
}

TEST_F(VisibilityModes, AnObserverOutsideTheGridStillSeesIntoIt) {
    std::fill(grid.begin(), grid.end(), 0.0f);
    SetObserver(-300.0, 325.0, 0.0, 2.0);
    VisibilityImage img;
    ASSERT_TRUE(InvisibleVisibilityImage(64, img));
    ScanVisibility(kScanVisible, grid.data(), img.bits.data(), img.stride);
    int visible = 0;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) visible += !Bit(img, i, j);
    EXPECT_GE(visible, 64 * 64 * 99 / 100);
}

// Flat ground of 32 x 32 cells of 10 m, some cells without terrain, near 0 and 1e6: from
// an eye 2 m up, at a cell's centre, on a corner or side of cells (a TIN vertex or edge) or
// a hair beside one (also a hair outside the grid), every cell with terrain is seen and every cell without is not
// (closed form: the ground rises towards the horizon for kilometres). Mode 0 from all
// invisible and mode 1 from all visible give that same image, the observer's own cell too.
TEST_F(Visibility, BothModesGiveTheFlatGroundWhereverTheObserverStands) {
    constexpr int32_t n = 32;
    constexpr double cell = 10.0;
    std::mt19937_64 rng(3107);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(60);
    for (int32_t c = 0; c < count; ++c) {
        const double origin = c % 2 ? 1e6 + 0.375 : 0;
        g_visibilityGridSize = n;
        g_visibilityGridBox = VisibilityGridBox{origin + n * cell, origin + n * cell, origin, origin};
        std::vector<float> grid(n * n, 0.0f);
        for (float& z : grid)
            if (rng() % 6 == 0) z = kVisibilityNoData;
        // A cell's centre, its corner or a side's middle, in whole cells from the box's corner.
        const double at[3] = {0.5, 0.0, 0.0};
        const int32_t k = static_cast<int32_t>(rng() % 3);
        // Often on the grid's first or last line (a centre there lies half a cell outside).
        auto line = [&] {
            const uint64_t r = rng() % 4;
            return r == 0 ? 0 : r == 1 ? n : static_cast<int32_t>(rng() % n);
        };
        double east = (line() + at[k] + (k == 2 ? 0.5 : 0.0)) * cell;
        double north = (line() + at[k]) * cell;
        if (rng() % 3 == 0) east += testsupport::DrawHairOffset(rng), north += testsupport::DrawHairOffset(rng);
        SetObserver(origin + east, origin + north, 0.0, 2.0);
        g_visibilityTargetHeight = unit(rng) < 0.5 ? 0.0 : 1.0;
        char what[160];
        std::snprintf(what, sizeof what, "case %d observer %.17g, %.17g from the box's corner", c, east, north);
        ExpectTheGroundSeenAndNothingElse(grid, n, what);
        if (::testing::Test::HasFailure()) break;
    }
}

// Flat ground seen from an eye 2 m to 3 km above it, over cells of a millimetre to 10 m,
// near 0 and 1e6, with the terrain everywhere, in scattered cells, or only in a disc of a
// few cells around the observer (one standing at the edge of the TIN, looking out over the
// land it does not cover): every cell with terrain is seen and every cell without is not,
// in both modes (closed form: the ground rises towards the horizon for kilometres). A
// horizon that started at a fixed steepest slope hid the ground right under a high eye, and
// a cell without terrain, a ring of them some hundred cells out from the edge at an eye of
// 20 m, was taken for a target seen above the horizon.
TEST_F(Visibility, AHighEyeSeesAllTheGroundAndNothingBeyondIt) {
    constexpr int32_t n = 48;
    std::mt19937_64 rng(9107);
    const int32_t count = testsupport::RandomCaseCount(60);
    for (int32_t c = 0; c < count; ++c) {
        const double cells[] = {10.0, 0.5, 0.02, 0.001};
        const double eyes[] = {2.0, 40.0, 600.0, 3000.0};
        const double grounds[] = {0.0, 137.25, -420.0};
        const double cell = cells[rng() % 4], eye = eyes[rng() % 4], ground = grounds[rng() % 3];
        const double origin = c % 2 ? 1e6 + 0.375 : 0;
        g_visibilityGridSize = n;
        g_visibilityGridBox = VisibilityGridBox{origin + n * cell, origin + n * cell, origin, origin};
        // The observer on a cell's centre, corner or side, or a hair beside one.
        const double at[3][2] = {{0.5, 0.5}, {0.0, 0.0}, {0.5, 0.0}};
        const int32_t k = static_cast<int32_t>(rng() % 3);
        const int32_t ci = static_cast<int32_t>(rng() % n), cj = static_cast<int32_t>(rng() % n);
        double east = (ci + at[k][0]) * cell, north = (cj + at[k][1]) * cell;
        if (rng() % 3 == 0) east += testsupport::DrawHairOffset(rng), north += testsupport::DrawHairOffset(rng);
        const int32_t kind = static_cast<int32_t>(rng() % 4), radius = 1 + static_cast<int32_t>(rng() % 6);
        std::vector<float> grid(n * n, static_cast<float>(ground));
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < n; ++i) {
                const bool noData = kind == 1   ? rng() % 6 == 0
                                    : kind == 2 ? rng() % 6 != 0
                                    : kind == 3 ? std::hypot(i - ci, j - cj) > radius
                                                : false;
                if (noData) grid[j * n + i] = kVisibilityNoData;
            }
        SetObserver(origin + east, origin + north, ground, eye);
        g_visibilityTargetHeight = rng() % 2 ? 0.0 : 1.0;
        char what[200];
        std::snprintf(what, sizeof what, "case %d cell %g eye %g ground %g kind %d radius %d observer %.17g, %.17g", c,
                      cell, eye, ground, kind, radius, east, north);
        ExpectTheGroundSeenAndNothingElse(grid, n, what);
    }
}

// The default eye of 20 m on the TIN's edge, looking out over 510 m without terrain on a
// grid of 1 m cells: nothing out there is seen. The stand-in height of such a cell showed a
// ring of them from 451 m to 501 m out (where -9000 over the distance passes -20 over 1).
TEST_F(Visibility, NoRingIsSeenBeyondTheEdgeOfTheTin) {
    constexpr int32_t n = 512;
    g_visibilityGridSize = n;
    g_visibilityGridBox = VisibilityGridBox{512.0, 512.0, 0.0, 0.0};
    std::vector<float> grid(n * n, kVisibilityNoData);
    for (int32_t j = 0; j < n; ++j) grid[j * n] = grid[j * n + 1] = 0.0f;
    SetObserver(0.5, 256.5, 0.0, 20.0);
    VisibilityImage img;
    ASSERT_TRUE(InvisibleVisibilityImage(n, img));
    ASSERT_TRUE(ScanVisibility(kScanVisible, grid.data(), img.bits.data(), img.stride));
    int32_t seen = 0, nearest = n, farthest = 0;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 2; i < n; ++i)
            if (!Bit(img, i, j)) {
                ++seen;
                const int32_t d = static_cast<int32_t>(std::hypot(i, j - 256));
                nearest = std::min(nearest, d), farthest = std::max(farthest, d);
            }
    EXPECT_EQ(seen, 0) << "from " << nearest << " to " << farthest << " m out";
    for (int32_t j = 0; j < n; ++j) EXPECT_FALSE(Bit(img, 0, j) || Bit(img, 1, j)) << j;
}

TEST_F(Visibility, ImageNamesCountToNinetyNineAndBeginAgain) {
    g_visibilityImageCounter = 98;
    EXPECT_EQ(NextVisibilityImageName(), "AREAMAP98.TIF");
    EXPECT_EQ(NextVisibilityImageName(), "AREAMAP99.TIF");
    EXPECT_EQ(NextVisibilityImageName(), "AREAMAP01.TIF");
}

TEST_F(Visibility, GridHoldsThePlaneAtCellCentres) {
    auto plane = [](double x, double y) { return 0.3 * x - 0.2 * y + 50; };
    BuildLatticeTin(5, 7, 100.0, 200.0, 10.0, plane);
    g_visibilityGridSize = 32;
    ASSERT_EQ(BuildVisibilityGrid(), -1);
    EXPECT_DOUBLE_EQ(g_visibilityGridBox.minNorth, 100.0);
    EXPECT_DOUBLE_EQ(g_visibilityGridBox.maxEast, 260.0);
    const double cellE = 60.0 / 32, cellN = 40.0 / 32;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR(g_visibilityGrid[j * 32 + i], plane(100 + (j + 0.5) * cellN, 200 + (i + 0.5) * cellE), 1e-3)
                << i << "," << j;
}

// Builds the grid at size n and calls f(i, j, east, north) for every cell with its centre as
// the grid takes it: the first centre, then whole cells on.
template <typename F>
void ForEachCellCentreOfGrid(int32_t n, F f) {
    g_visibilityGridSize = n;
    ASSERT_EQ(BuildVisibilityGrid(), -1);
    const VisibilityGridBox& box = g_visibilityGridBox;
    const double cellE = (box.maxEast - box.minEast) / n, cellN = (box.maxNorth - box.minNorth) / n;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
            f(i, j, box.minEast + 0.5 * cellE + i * cellE, box.minNorth + 0.5 * cellN + j * cellN);
}

// An L-shaped TIN of six triangles whose reflex corner and inner sides lie on cell
// centres for some grid sizes: every centre on a triangle, sides included (judged here in
// long double), holds the plane's height, every other cell none.
TEST_F(Visibility, GridCellsOnTheBorderOfAnLShapedTin) {
    auto plane = [](double x, double y) { return 40 + 0.25 * x - 0.5 * y; };
    // North x, east y: [0, 20] x [0, 10] and [0, 10] x [10, 20], near 1e6 or not.
    for (const double origin : {0.0, 1e6}) {
        InitDataModel();
        ASSERT_EQ(EnsurePointCapacity(16), 0);
        auto add = [&](double x, double y) {
            RandomPoint& p = WritePoints()[++g_pointCount];
            p = RandomPoint{};
            p.x = origin + x, p.y = origin + y, p.z = plane(x, y);
            return g_pointCount;
        };
        const int32_t p00 = add(0, 0), p01 = add(0, 10), p02 = add(0, 20), p10 = add(10, 0), p11 = add(10, 10),
                      p12 = add(10, 20), p20 = add(20, 0), p21 = add(20, 10);
        SetPointEndMarker();
        g_pointsPresent = -1;
        ASSERT_EQ(EnsureTinEdgeCapacity(20), 0);
        // Counter-clockwise with north up and east right: (north, east) as (y, x) on the map.
        const int32_t tris[6][3] = {{p00, p01, p11}, {p00, p11, p10}, {p01, p02, p12},
                                    {p01, p12, p11}, {p10, p11, p21}, {p10, p21, p20}};
        std::vector<std::array<long double, 6>> corners;
        for (const auto& t : tris) {
            WriteTinEdges()[++g_tinEdgeCount] = {t[0], t[1], kNoApex, t[2], 0};
            WriteTinEdges()[++g_tinEdgeCount] = {t[1], t[2], kNoApex, t[0], 0};
            WriteTinEdges()[++g_tinEdgeCount] = {t[2], t[0], kNoApex, t[1], 0};
            std::array<long double, 6> c;
            for (int k = 0; k < 3; ++k) c[2 * k] = g_points[t[k]].x - origin, c[2 * k + 1] = g_points[t[k]].y - origin;
            corners.push_back(c);
        }
        SetTinEndRecord();
        g_tinPresent = -1;
        for (const int32_t n : {3, 5, 6, 9, 15, 32}) {
            g_visibilityGridSize = n;
            ASSERT_EQ(BuildVisibilityGrid(), -1);
            const long double cell = 20.0L / n;
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i) {
                    const long double north = (j + 0.5L) * cell, east = (i + 0.5L) * cell;
                    // Inside or on a side in exact terms, and within a rounding of a side.
                    bool inside = false, loose = false, nearSide = false;
                    for (const auto& c : corners) {  // counter-clockwise on the map (east, north)
                        bool in = true, inLoose = true;
                        for (int k = 0; k < 3; ++k) {
                            const int m = (k + 1) % 3;
                            const long double cross = (c[2 * m + 1] - c[2 * k + 1]) * (north - c[2 * k]) -
                                                      (c[2 * m] - c[2 * k]) * (east - c[2 * k + 1]);
                            const long double away = cross / std::hypot(c[2 * m] - c[2 * k], c[2 * m + 1] - c[2 * k + 1]);
                            in = in && away >= 0;
                            inLoose = inLoose && away >= -1e-9L;
                            nearSide = nearSide || std::fabs(away) < 1e-9L;
                        }
                        inside = inside || in;
                        loose = loose || inLoose;
                    }
                    const float z = g_visibilityGrid[static_cast<size_t>(j) * n + i];
                    const std::string what = "n " + std::to_string(n) + " cell " + std::to_string(i) + "," +
                                             std::to_string(j) + " origin " + std::to_string(origin);
                    // Centres of 20 / 5 are exact; those of the other sizes are rounded, and
                    // one a hair beside a side may go either way.
                    if (!loose) {
                        EXPECT_EQ(z, kVisibilityNoData) << what;
                    } else if ((inside && (n == 5 || !nearSide)) || z != kVisibilityNoData) {
                        EXPECT_NEAR(z, plane(double(north), double(east)), 1e-3) << what;
                    }
                }
        }
    }
}

// A square cut by its falling diagonal, which runs through the centres of the cells on the
// grid's other diagonal, near 0 and 1e6 and for cell sizes that round: each centre goes
// where CGAL's exact test puts it. With the lower triangle alone the diagonal is the TIN's
// side and a centre on it or a hair inside holds the height, one a hair outside none; with
// both triangles, on differing planes, every centre holds the height of the exact lookup.
TEST_F(Visibility, CellCentresOnADiagonalAsTheExactLookupHasThem) {
    using Point = CGAL::Exact_predicates_inexact_constructions_kernel::Point_2;  // east, north
    const auto lower = [](double north, double east) { return 40 + 0.25 * north - 0.5 * east; };
    int32_t onLine = 0;
    for (const double origin : {0.0, 1e6 + 0.123456789})
        for (const double side : {99.7, 33.3, 1.1})
            for (const bool both : {false, true}) {
                InitDataModel();
                ASSERT_EQ(EnsurePointCapacity(8), 0);
                auto add = [&](double north, double east, double z) {
                    RandomPoint& p = WritePoints()[++g_pointCount];
                    p = RandomPoint{};
                    p.x = origin + north, p.y = origin + east, p.z = z;
                    return g_pointCount;
                };
                const int32_t p00 = add(0, 0, lower(0, 0)), p01 = add(0, side, lower(0, side)),
                              p10 = add(side, 0, lower(side, 0)), p11 = add(side, side, 7);
                SetPointEndMarker();
                g_pointsPresent = -1;
                ASSERT_EQ(EnsureTinEdgeCapacity(8), 0);
                std::vector<std::array<int32_t, 3>> tris{{p00, p01, p10}};  // counter-clockwise on the map
                if (both) tris.push_back({p01, p11, p10});
                for (const auto& t : tris) {
                    WriteTinEdges()[++g_tinEdgeCount] = {t[0], t[1], kNoApex, t[2], 0};
                    WriteTinEdges()[++g_tinEdgeCount] = {t[1], t[2], kNoApex, t[0], 0};
                    WriteTinEdges()[++g_tinEdgeCount] = {t[2], t[0], kNoApex, t[1], 0};
                }
                SetTinEndRecord();
                g_tinPresent = -1;
                auto map = [](int32_t p) { return Point(g_points[p].y, g_points[p].x); };
                for (const int32_t n : {7, 24, 33}) {
                    ForEachCellCentreOfGrid(n, [&](int32_t i, int32_t j, double east, double north) {
                        const Point q(east, north);
                        const auto* held = static_cast<const std::array<int32_t, 3>*>(nullptr);
                        for (const auto& t : tris) {
                            bool in = true;
                            for (int k = 0; k < 3; ++k)
                                in = in && CGAL::orientation(map(t[k]), map(t[(k + 1) % 3]), q) != CGAL::RIGHT_TURN;
                            if (in && held == nullptr) held = &t;
                        }
                        if (CGAL::orientation(map(p10), map(p01), q) == CGAL::COLLINEAR) ++onLine;
                        const float z = g_visibilityGrid[static_cast<size_t>(j) * n + i];
                        SCOPED_TRACE(testing::Message() << "origin " << origin << " side " << side << " both "
                                                        << both << " n " << n << " cell " << i << "," << j);
                        if (held == nullptr) {
                            EXPECT_EQ(z, kVisibilityNoData);
                            return;
                        }
                        const RandomPoint &a = g_points[(*held)[0]], &b = g_points[(*held)[1]],
                                          &c = g_points[(*held)[2]];
                        double lookup = 0;
                        ASSERT_NE(InterpolateInTriangle(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, north,
                                                        east, &lookup),
                                  0);
                        ASSERT_NE(z, kVisibilityNoData);
                        EXPECT_NEAR(z, lookup, 1e-3);
                    });
                }
            }
    EXPECT_GT(onLine, 20);
}

TEST(VisibilityLiveDisplay, DimAndTintOncePerRun) {
    EXPECT_EQ(DimmedPixel(0xFFFFFF), 0x7E7F7Fu);
    EXPECT_EQ(DimmedPixel(0x010203), 0x000101u);
    const uint32_t once = TintedPixel(0x7E7F7F, 0x0080FF);  // orange: red 255, green 128
    EXPECT_EQ(once, (0x7E7F7Fu + 0x7F4000u) | 0x010000u);
    EXPECT_EQ(TintedPixel(once, 0x0080FF), once);
}

TEST_F(Visibility, DataMovedDropsTheGridAndFarMovesTheObservers) {
    g_visibilityGrid.assign(4, 0.0f);
    g_visibilityGridValid = 1;
    g_visibilityObserver.state = 1;
    g_visibilityExtentCenter[0] = 100.0;
    g_visibilityExtentCenter[1] = 200.0;
    EXPECT_FALSE(CheckVisibilityDataChange(100.0, 200.0));
    EXPECT_EQ(g_visibilityGridValid, 1);
    EXPECT_TRUE(CheckVisibilityDataChange(600.0, 200.0));
    EXPECT_EQ(g_visibilityGridValid, 0);
    EXPECT_EQ(g_visibilityObserver.state, 1);
    EXPECT_TRUE(CheckVisibilityDataChange(600.0, 1300.0));
    EXPECT_EQ(g_visibilityObserver.state, 0);
}
}  // namespace

// A sliver, 1e-15 to 1e-3 of its length across, whose long side runs from one cell centre
// to another (along a row, a diagonal or askew), near 0, 1e6 and 1e7, its far corner on
// either side and over the middle or an end: every centre on that side, the corners among
// them, holds the height drawn between the side's ends (closed form in long double), to the
// float's rounding; which side the far corner lies on, rounded, is CGAL's exact test. Two
// specks of triangles at the box's corners set the cells one unit wide.
TEST_F(Visibility, CellsOnTheLongSideOfASliverHoldTheSidesHeight) {
    using Point = CGAL::Exact_predicates_inexact_constructions_kernel::Point_2;  // east, north
    constexpr int32_t n = 16;
    struct Side {
        int32_t rowA, colA, rowB, colB;
    };
    const Side sides[] = {{7, 1, 7, 14}, {1, 1, 14, 14}, {1, 2, 13, 8}, {3, 1, 6, 13}, {14, 3, 2, 9}};
    std::mt19937_64 rng(97);
    std::uniform_real_distribution<double> height(-50.0, 950.0);
    for (const double origin : {0.0, 1e6, 1e7})
        for (const Side& sd : sides)
            for (const double thin : {1e-15, 1e-13, 1e-11, 1e-9, 1e-7, 1e-5, 1e-4, 1e-3})
                for (const double over : {0.5, 0.03, 0.97})
                    for (const bool left : {true, false}) {
                        const double dn = sd.rowB - sd.rowA, de = sd.colB - sd.colA;
                        const double sign = left ? thin : -thin;
                        const double farNorth = origin + 0.5 + sd.rowA + over * dn + sign * de;
                        const double farEast = origin + 0.5 + sd.colA + over * de - sign * dn;
                        InitDataModel();
                        ASSERT_EQ(EnsurePointCapacity(16), 0);
                        auto add = [&](double x, double y, double z) {
                            RandomPoint& p = WritePoints()[++g_pointCount];
                            p = RandomPoint{};
                            p.x = x, p.y = y, p.z = z;
                            return g_pointCount;
                        };
                        // c rounded onto the side or across it makes no sliver of this side.
                        const Point pa(origin + 0.5 + sd.colA, origin + 0.5 + sd.rowA),
                            pb(origin + 0.5 + sd.colB, origin + 0.5 + sd.rowB), pc(farEast, farNorth);
                        if (CGAL::orientation(pa, pb, pc) != (left ? CGAL::LEFT_TURN : CGAL::RIGHT_TURN)) continue;
                        const double za = height(rng), zb = height(rng), zc = height(rng);
                        const int32_t a = add(origin + 0.5 + sd.rowA, origin + 0.5 + sd.colA, za),
                                      b = add(origin + 0.5 + sd.rowB, origin + 0.5 + sd.colB, zb),
                                      c = add(farNorth, farEast, zc);
                        const int32_t l0 = add(origin, origin, 1), l1 = add(origin, origin + 0.25, 1),
                                      l2 = add(origin + 0.25, origin, 1);
                        const int32_t h0 = add(origin + n, origin + n, 1), h1 = add(origin + n - 0.25, origin + n, 1),
                                      h2 = add(origin + n, origin + n - 0.25, 1);
                        SetPointEndMarker();
                        g_pointsPresent = -1;
                        ASSERT_EQ(EnsureTinEdgeCapacity(12), 0);
                        // Counter-clockwise on the map, east across and north up.
                        const std::array<std::array<int32_t, 3>, 3> tris{
                            {left ? std::array<int32_t, 3>{a, b, c} : std::array<int32_t, 3>{a, c, b},
                             {l0, l1, l2},
                             {h0, h2, h1}}};
                        for (const auto& t : tris)
                            for (int k = 0; k < 3; ++k)
                                WriteTinEdges()[++g_tinEdgeCount] = {t[k], t[(k + 1) % 3], kNoApex, t[(k + 2) % 3], 0};
                        SetTinEndRecord();
                        g_tinPresent = -1;
                        g_visibilityGridSize = n;
                        ASSERT_EQ(BuildVisibilityGrid(), -1);
                        ASSERT_EQ(g_visibilityGridBox.minEast, origin);
                        ASSERT_EQ(g_visibilityGridBox.maxNorth, origin + n);
                        const int32_t steps = std::gcd(std::abs(sd.rowB - sd.rowA), std::abs(sd.colB - sd.colA));
                        for (int32_t m = 0; m <= steps; ++m) {
                            const int32_t row = sd.rowA + m * (sd.rowB - sd.rowA) / steps;
                            const int32_t col = sd.colA + m * (sd.colB - sd.colA) / steps;
                            const long double want = za + static_cast<long double>(m) / steps * (zb - static_cast<long double>(za));
                            const float z = g_visibilityGrid[static_cast<size_t>(row) * n + col];
                            EXPECT_NEAR(z, static_cast<double>(want), 1e-4)
                                << "origin " << origin << " side " << sd.rowA << "," << sd.colA << " " << sd.rowB << ","
                                << sd.colB << " thin " << thin << " over " << over << " left " << left << " cell " << col
                                << "," << row << " heights " << za << " " << zb << " " << zc;
                        }
                    }
}

#include "../support/outline_tin.h"

namespace {
// L-shaped surveys of scattered points, 0.1 m to 1 km across, near 0 and near 1e6, on grids
// of an odd size, so that the inner sides of the L run through a row and a column of cell
// centres: every centre on a triangle, sides included (CGAL's exact test), holds the
// triangle's plane (long double), every other cell none. Near 1e6 the quotients that bound a
// triangle's rows and columns came out a rounding short of a centre on its top or right
// side, and a row and a column of cells along the L's inner sides were left without terrain.
TEST_F(Visibility, CellCentresOnTheInnerSidesOfAnLShapedSurvey) {
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    std::mt19937_64 rng(0x1e6);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(12);
    int32_t wrong = 0;
    for (int32_t c = 0; c < cases; ++c) {
        const double x0 = c % 2 ? 999900.0 : 0, y0 = c % 2 ? 1000100.0 : 0;
        const double size = std::pow(10.0, -1 + 4 * unit(rng));
        InitDataModel();
        ASSERT_EQ(EnsurePointCapacity(100), 0);
        auto add = [&](double u, double v) {
            RandomPoint& p = WritePoints()[++g_pointCount];
            p = RandomPoint{};
            p.x = x0 + size * u, p.y = y0 + size * v, p.z = 100 + 10 * unit(rng);
        };
        // North x, east y: the square less its north-east quarter.
        add(0, 0), add(0, 1), add(0.5, 1), add(0.5, 0.5), add(1, 0.5), add(1, 0);
        for (int k = 0; k < 60; ++k) {
            double u = unit(rng), v = unit(rng);
            if (k % 4 == 0) u = std::round(u * 16) / 16, v = std::round(v * 16) / 16;
            if (u <= 0 || v <= 0 || u >= 1 || v >= 1 || (u >= 0.5 && v >= 0.5)) continue;
            add(u, v);
        }
        SetPointEndMarker();
        g_pointsPresent = -1;
        ASSERT_EQ(EnsureTinEdgeCapacity(8 * g_pointCount + 100), 0);
        testsupport::BuildTinInsideRing({1, 2, 3, 4, 5, 6});
        const int32_t n = 2 * static_cast<int32_t>(16 + rng() % 50) + 1;
        ForEachCellCentreOfGrid(n, [&](int32_t i, int32_t j, double east, double north) {
            const Kernel::Point_2 p(east, north);
            bool inside = false;
            long double z = 0;
            for (int32_t r = 1; r <= g_tinEdgeCount && !inside; ++r) {
                const TinEdge& e = g_tinEdges[r];
                const RandomPoint &a = g_points[std::abs(e.a)], &b = g_points[std::abs(e.b)],
                                  &s = g_points[std::abs(e.apexSearch)];
                const Kernel::Point_2 pa(a.y, a.x), pb(b.y, b.x), ps(s.y, s.x);
                if (CGAL::orientation(pa, pb, ps) != CGAL::LEFT_TURN ||
                    CGAL::orientation(pa, pb, p) == CGAL::RIGHT_TURN ||
                    CGAL::orientation(pb, ps, p) == CGAL::RIGHT_TURN ||
                    CGAL::orientation(ps, pa, p) == CGAL::RIGHT_TURN)
                    continue;
                inside = true;
                const long double d = static_cast<long double>(b.y - a.y) * (s.x - a.x) -
                                      static_cast<long double>(s.y - a.y) * (b.x - a.x);
                const long double wb = (static_cast<long double>(east - a.y) * (s.x - a.x) -
                                        static_cast<long double>(s.y - a.y) * (north - a.x)) / d;
                const long double wc = (static_cast<long double>(b.y - a.y) * (north - a.x) -
                                        static_cast<long double>(east - a.y) * (b.x - a.x)) / d;
                z = a.z + wb * (b.z - a.z) + wc * (s.z - a.z);
            }
            const float held = g_visibilityGrid[static_cast<size_t>(j) * n + i];
            const bool has = held > -9000.0f;
            if ((has != inside || (inside && std::fabs(held - static_cast<double>(z)) > 1e-3)) && ++wrong <= 5)
                ADD_FAILURE() << "case " << c << " size " << size << " grid " << n << " cell " << i << "," << j
                              << (inside ? " on a triangle" : " on none") << ", holds " << held;
        });
    }
    EXPECT_EQ(wrong, 0);
}
}  // namespace
