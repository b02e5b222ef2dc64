// The quantities count the registered holes and nothing else: the lines flipped by the
// ridge and valley correction carry negative ends too, but they are ground.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "../support/jacksboro_grid.h"
#include "model/holes.h"
#include "model/numeric_text.h"
#include "model/pick_reset.h"
#include "model/ridge_valley.h"
#include "volume/datum_volume.h"
#include "volume/tin_area.h"
#include "volume/tin_to_tin.h"
#include "volume_test_support.h"

namespace {

using MarkedTriangle = std::array<int32_t, 3>;

class HoleMarks : public ::testing::Test {
protected:
    void TearDown() override {
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

// A block of the Jacksboro grid (whole-metre heights: many level triangles) with its TIN,
// flipped by 尾根・谷 補正.
std::vector<std::vector<int32_t>> GridBlockWithFlips(int32_t row0, int32_t rows, int32_t column0, int32_t columns) {
    std::vector<std::vector<int32_t>> node = jacksboro_grid::LoadBlockWithTin(row0, rows, column0, columns);
    EXPECT_FALSE(node.empty());
    EXPECT_GT(CorrectRidgesValleys(0, 1, 2), 0);
    return node;
}

bool IsLine(int32_t p, int32_t q) {
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const int32_t a = std::abs(g_tinEdges[i].a), b = std::abs(g_tinEdges[i].b);
        if ((a == p && b == q) || (a == q && b == p)) return true;
    }
    return false;
}

MarkedTriangle Sorted(int32_t a, int32_t b, int32_t c) {
    MarkedTriangle t{std::abs(a), std::abs(b), std::abs(c)};
    std::sort(t.begin(), t.end());
    return t;
}

// Every triangle the records hold, on either side.
std::set<MarkedTriangle> AllTriangles() {
    std::set<MarkedTriangle> out;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        out.insert(Sorted(r.a, r.b, r.apexSearch));
        if (r.apexBack != kNoApex) out.insert(Sorted(r.a, r.b, r.apexBack));
    }
    return out;
}

double PlanArea(const MarkedTriangle& t) {
    const RandomPoint &p = g_points[t[0]], &q = g_points[t[1]], &s = g_points[t[2]];
    return 0.5 * std::fabs((q.x - p.x) * (s.y - p.y) - (s.x - p.x) * (q.y - p.y));
}

double SurfaceArea(const MarkedTriangle& t) {
    const RandomPoint &p = g_points[t[0]], &q = g_points[t[1]], &s = g_points[t[2]];
    const double u[3] = {q.x - p.x, q.y - p.y, q.z - p.z}, v[3] = {s.x - p.x, s.y - p.y, s.z - p.z};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// The integral over the triangle of a function linear on it: area times the corners' mean.
double Integral(const MarkedTriangle& t, const std::function<double(const RandomPoint&)>& f) {
    return PlanArea(t) * (f(g_points[t[0]]) + f(g_points[t[1]]) + f(g_points[t[2]])) / 3;
}

struct Sums {
    double planArea = 0, surfaceArea = 0, aboveDatum = 0, offset = 0;
};

}  // namespace

TEST_F(HoleMarks, ARegisteredHoleCountsAndFlippedLinesDoNot) {
    // Rows 60-220 x columns 80-280 of the grid; the hole is a block of 12 x 10 cells whose
    // sides are TIN lines.
    const auto node = GridBlockWithFlips(60, 161, 80, 201);
    ASSERT_EQ(node.size(), 161u);
    std::vector<int32_t> ring;
    for (int32_t r0 = 10; r0 < 28 && ring.empty(); ++r0)
        for (int32_t c0 = 10; c0 < 45 && ring.empty(); ++c0) {
            std::vector<int32_t> candidate;
            for (int32_t c = c0; c < c0 + 12; ++c) candidate.push_back(node[r0][c]);
            for (int32_t r = r0; r < r0 + 10; ++r) candidate.push_back(node[r][c0 + 12]);
            for (int32_t c = c0 + 12; c > c0; --c) candidate.push_back(node[r0 + 10][c]);
            for (int32_t r = r0 + 10; r > r0; --r) candidate.push_back(node[r][c0]);
            bool lines = true;
            for (size_t k = 0; k < candidate.size() && lines; ++k)
                lines = IsLine(candidate[k], candidate[(k + 1) % candidate.size()]);
            if (lines) ring = candidate;
        }
    ASSERT_FALSE(ring.empty());
    g_pickList2.Reset();
    for (int32_t p : ring) g_pickList2.Append(p);
    g_pickList2.Close();
    ApplyHolePolygon(kHoleAreaVolume, g_pickList2.Count());
    ClearPicks();

    // The hole: the triangles inside the ring (their centroids inside its box, as the ring is
    // a block of grid cells).
    double xMin = HUGE_VAL, xMax = -HUGE_VAL, yMin = HUGE_VAL, yMax = -HUGE_VAL;
    for (int32_t p : ring) {
        xMin = std::min(xMin, g_points[p].x);
        xMax = std::max(xMax, g_points[p].x);
        yMin = std::min(yMin, g_points[p].y);
        yMax = std::max(yMax, g_points[p].y);
    }
    const std::set<MarkedTriangle> all = AllTriangles();
    std::set<MarkedTriangle> hole;
    std::set<int32_t> holeCorners;
    for (const MarkedTriangle& t : all) {
        const double cx = (g_points[t[0]].x + g_points[t[1]].x + g_points[t[2]].x) / 3;
        const double cy = (g_points[t[0]].y + g_points[t[1]].y + g_points[t[2]].y) / 3;
        if (cx > xMin && cx < xMax && cy > yMin && cy < yMax) {
            hole.insert(t);
            holeCorners.insert(t.begin(), t.end());
        }
    }
    ASSERT_EQ(hole.size(), 2u * 12 * 10);
    int32_t flipped = 0;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (r.a < 0 && r.b < 0 && r.apexSearch > 0) ++flipped;
    }
    ASSERT_GT(flipped, 20) << "flipped lines outside the hole";

    double zMin = HUGE_VAL, x0 = HUGE_VAL, y0 = HUGE_VAL;
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        zMin = std::min(zMin, g_points[p].z);
        x0 = std::min(x0, g_points[p].x);
        y0 = std::min(y0, g_points[p].y);
    }
    const double dl = zMin - 3;
    // The current surface of the TIN against TIN: the base raised by a tilted plane.
    auto offset = [x0, y0](const RandomPoint& p) { return 2.0 + 0.001 * (p.x - x0) + 0.0005 * (p.y - y0); };
    Sums inHole, ground;
    for (const MarkedTriangle& t : all) {
        Sums& s = hole.count(t) ? inHole : ground;
        s.planArea += PlanArea(t);
        s.surfaceArea += SurfaceArea(t);
        s.aboveDatum += Integral(t, [dl](const RandomPoint& p) { return p.z - dl; });
        s.offset += Integral(t, offset);
    }

    // 水平面積計算, 表面積計算 and 体積計算 with 中抜のみ計算 on and off.
    for (const int32_t holesOnly : {1, 0}) {
        const double share = holesOnly ? 0 : 1;
        double plan = 0, surface = 0, ca = 0, ba = 0;
        EXPECT_EQ(CalcTinArea(holesOnly, 3, 0, 0, "", &plan), 0);
        EXPECT_EQ(CalcTinArea(holesOnly, 3, 1, 0, "", &surface), 0);
        EXPECT_EQ(CalcDatumVolume(holesOnly, 3, 0, "", dl, &ca, &ba), 0);
        const double wantPlan = inHole.planArea + share * ground.planArea;
        EXPECT_NEAR(plan, wantPlan, 1e-9 * wantPlan) << "holes only " << holesOnly;
        const double wantSurface = inHole.surfaceArea + share * ground.surfaceArea;
        EXPECT_NEAR(surface, wantSurface, 1e-9 * wantSurface) << "holes only " << holesOnly;
        const double wantVolume = inHole.aboveDatum + share * ground.aboveDatum;
        EXPECT_NEAR(ca, wantVolume, 1e-9 * wantVolume) << "holes only " << holesOnly;
        EXPECT_EQ(ba, 0) << "holes only " << holesOnly;
    }

    // The painter's hole corners (中抜非表示): the corners of the hole's triangles only.
    MarkHoleVertices();
    std::set<int32_t> marked;
    for (int32_t p = 1; p <= g_pointCount; ++p)
        if (g_points[p].scratch == 1) marked.insert(p);
    EXPECT_EQ(marked, holeCorners);

    // TIN against TIN: the base is this TIN as the program writes it (.TRI with the hole and
    // the flipped lines), the current surface lies above it by the tilted plane.
    const auto base = voltest::WriteBaseTin(voltest::FreshFolder("hole_marks"), "base");
    for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].z += offset(WritePoints()[p]);
    struct Case {
        int32_t baseOption, currentOption;
        double volume;
    };
    const double everything = inHole.offset + ground.offset;
    for (const Case c : {Case{0, 0, everything}, Case{1, 0, ground.offset}, Case{-1, 0, inHole.offset},
                         Case{0, 1, ground.offset}, Case{0, -1, inHole.offset}, Case{-1, -1, inHole.offset},
                         Case{1, -1, 0}}) {
        TinVolumeRequest q;
        q.baseHoleOption = c.baseOption;
        q.currentHoleOption = c.currentOption;
        CalcTinToTinVolume(base, &q);
        EXPECT_NEAR(q.plusVolume, c.volume, 1e-7 * everything) << c.baseOption << " " << c.currentOption;
        EXPECT_NEAR(q.minusVolume, 0, 1e-9 * everything) << c.baseOption << " " << c.currentOption;
    }
}
