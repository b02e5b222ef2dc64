#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

#include "../support/jacksboro_grid.h"
#include "../support/random_count.h"
#include "model/progress.h"
#include "volume/mesh_from_tin.h"
#include "model/terrain_data.h"
#include "volume/mesh_data.h"
#include "volume/mesh_volume.h"
#include "mesh_test_support.h"

namespace {

// One TIN triangle as a plane over its corners.
struct Triangle {
    double x[3], y[3], z[3];
    double Z(double px, double py) const {
        const double det = (y[1] - y[0]) * (x[2] - x[0]) - (x[1] - x[0]) * (y[2] - y[0]);
        const double u = ((y[2] - y[0]) * (px - x[0]) - (x[2] - x[0]) * (py - y[0])) / -det;
        const double v = ((y[1] - y[0]) * (px - x[0]) - (x[1] - x[0]) * (py - y[0])) / det;
        return z[0] + u * (z[1] - z[0]) + v * (z[2] - z[0]);
    }
    bool Holds(double px, double py) const {
        double s[3];
        for (int k = 0; k < 3; ++k) {
            const int j = (k + 1) % 3;
            s[k] = (x[j] - x[k]) * (py - y[k]) - (y[j] - y[k]) * (px - x[k]);
        }
        const double eps = 1e-6;
        return (s[0] >= -eps && s[1] >= -eps && s[2] >= -eps) || (s[0] <= eps && s[1] <= eps && s[2] <= eps);
    }
};

std::vector<Triangle> TinTriangles() {
    std::set<std::array<int32_t, 3>> seen;
    std::vector<Triangle> out;
    auto add = [&](int32_t a, int32_t b, int32_t c) {
        std::array<int32_t, 3> t{std::abs(a), std::abs(b), std::abs(c)};
        std::sort(t.begin(), t.end());
        if (!seen.insert(t).second) return;
        Triangle tri;
        for (int k = 0; k < 3; ++k) {
            tri.x[k] = g_points[t[k]].x;
            tri.y[k] = g_points[t[k]].y;
            tri.z[k] = g_points[t[k]].z;
        }
        out.push_back(tri);
    };
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& e = g_tinEdges[i];
        add(e.a, e.b, e.apexSearch);
        if (e.apexBack != kNoApex) add(e.a, e.b, e.apexBack);
    }
    return out;
}

// ∫ (plan - z) over the part of the triangle inside the square: the triangle clipped to
// each side in turn, then a fan of exact prisms.
double ExactVolume(const Triangle& t, double x0, double y0, double side, double plan) {
    std::vector<std::array<double, 2>> poly = {{t.x[0], t.y[0]}, {t.x[1], t.y[1]}, {t.x[2], t.y[2]}};
    auto clip = [&](int axis, double bound, bool keepBelow) {
        std::vector<std::array<double, 2>> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& p = poly[i];
            const auto& q = poly[(i + 1) % poly.size()];
            const bool pin = keepBelow ? p[axis] <= bound : p[axis] >= bound;
            const bool qin = keepBelow ? q[axis] <= bound : q[axis] >= bound;
            if (pin) out.push_back(p);
            if (pin != qin) {
                const double f = (bound - p[axis]) / (q[axis] - p[axis]);
                out.push_back({p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1])});
            }
        }
        poly.swap(out);
    };
    clip(0, x0, false);
    clip(0, x0 + side, true);
    clip(1, y0, false);
    clip(1, y0 + side, true);
    double v = 0;
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
        const auto &a = poly[0], &b = poly[i], &c = poly[i + 1];
        const double area = std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
        v += area * (plan - (t.Z(a[0], a[1]) + t.Z(b[0], b[1]) + t.Z(c[0], c[1])) / 3);
    }
    return v;
}

// A 5120 m square of the Jacksboro TIN against a flat plan at 500 m: the mesh's net fill
// approaches the exact integral as the pitch shrinks. The node elevations come from the
// TIN's planes here, found by a bucket search of this test's own.
TEST(JacksboroMeshVolume, ConvergesToTheExactIntegral) {
    jacksboro_grid::LoadWithTin();
    const std::vector<Triangle> triangles = TinTriangles();
    const double x0 = 10000, y0 = 10000, side = 5120, plan = 500, bucket = 160;
    const int nb = static_cast<int>(side / bucket) + 1;
    std::vector<std::vector<int32_t>> buckets(static_cast<size_t>(nb) * nb);
    double exact = 0;
    for (size_t i = 0; i < triangles.size(); ++i) {
        const Triangle& t = triangles[i];
        const double minX = std::min({t.x[0], t.x[1], t.x[2]}), maxX = std::max({t.x[0], t.x[1], t.x[2]});
        const double minY = std::min({t.y[0], t.y[1], t.y[2]}), maxY = std::max({t.y[0], t.y[1], t.y[2]});
        if (maxX < x0 || minX > x0 + side || maxY < y0 || minY > y0 + side) continue;
        exact += ExactVolume(t, x0, y0, side, plan);
        const int i0 = std::max(0, static_cast<int>((minX - x0) / bucket)), i1 = std::min(nb - 1, static_cast<int>((maxX - x0) / bucket));
        const int j0 = std::max(0, static_cast<int>((minY - y0) / bucket)), j1 = std::min(nb - 1, static_cast<int>((maxY - y0) / bucket));
        for (int a = i0; a <= i1; ++a)
            for (int b = j0; b <= j1; ++b) buckets[static_cast<size_t>(a) * nb + b].push_back(static_cast<int32_t>(i));
    }
    auto ground = [&](double x, double y) {
        const int a = std::clamp(static_cast<int>((x - x0) / bucket), 0, nb - 1);
        const int b = std::clamp(static_cast<int>((y - y0) / bucket), 0, nb - 1);
        for (int32_t i : buckets[static_cast<size_t>(a) * nb + b])
            if (triangles[i].Holds(x, y)) return triangles[i].Z(x, y);
        ADD_FAILURE() << "no triangle at " << x << ", " << y;
        return 0.0;
    };

    // |relative error| allowed at each pitch: a little above what the method gives on this
    // square (0.032, 0.014, 0.0008, 0.0003 and 0.0001 %; a numpy check of the method on
    // the grid's fixed diagonals gave 0.023 % at 160 m down to 0.0001 % at 10 m).
    struct Case {
        double pitch, allowed;
    } const cases[] = {{160, 4e-4}, {80, 2e-4}, {40, 2e-5}, {20, 1e-5}, {10, 3e-6}};
    double previous = 1;
    for (const Case& c : cases) {
        meshtest::MakeMesh(x0, y0, side, side, c.pitch, c.pitch, ground);
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            g_meshNodes.Data()[i].planZ = plan;
            g_meshNodes.Data()[i].planSource = 1;
        }
        g_meshPlanDone = 1;
        const MeshVolumeRun run = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
        ASSERT_TRUE(run.computed);
        const double net = run.fill - run.cut;
        const double error = (net - exact) / std::fabs(exact);
        EXPECT_LT(std::fabs(error), c.allowed) << c.pitch;
        if (c.pitch <= 40) {
            EXPECT_LT(std::fabs(error), previous) << c.pitch;
        }
        previous = std::fabs(error);
    }
}

// Windows of the survey as surveys of their own (the outline along grid lines, through
// survey points) under a mesh laid on the survey grid, one of twice its pitch, and one
// turned: the area the mesh counts is the window's, and with no plan the volume nothing.
TEST(JacksboroMeshVolume, MeshesOnTheSurveyGridCountTheWholeWindow) {
    SetLongLoopPollInterval(0);
    std::mt19937 rng(8109);
    const int32_t windows = testsupport::RandomCaseCount(4);
    for (int32_t w = 0; w < windows; ++w) {
        const int32_t rows = std::uniform_int_distribution<int32_t>(8, 20)(rng);
        const int32_t columns = std::uniform_int_distribution<int32_t>(8, 20)(rng);
        const int32_t row0 = std::uniform_int_distribution<int32_t>(0, jacksboro_grid::kRows - rows)(rng);
        const int32_t column0 = std::uniform_int_distribution<int32_t>(0, jacksboro_grid::kColumns - columns)(rng);
        const auto node = jacksboro_grid::LoadBlockWithTin(row0, rows, column0, columns);
        ASSERT_FALSE(node.empty());
        double twice = 0;
        for (int32_t k = 1; k <= g_outline.Count(); ++k) {
            const RandomPoint &p = g_points[g_outline[k]], &q = g_points[g_outline[k % g_outline.Count() + 1]];
            twice += p.x * q.y - q.x * p.y;
        }
        const double window = std::fabs(twice) / 2;
        const RandomPoint &p00 = g_points[node[0][0]], &p01 = g_points[node[0][1]], &p10 = g_points[node[1][0]];
        const double spacing = std::hypot(p01.x - p00.x, p01.y - p00.y);
        // The frame's length axis (cos t, -sin t) along the rows, its width axis (sin t, cos t).
        const double t = std::atan2(-(p01.y - p00.y), p01.x - p00.x);
        (void)p10;
        for (const int kind : {0, 1, 2}) {
            const double pitch = kind == 1 ? 2 * spacing : spacing;
            const double a = t + (kind == 2 ? 17 * M_PI / 180 : 0);
            // The frame from the window's corner node, whole pitches round the window.
            const double ux = std::cos(a), uy = -std::sin(a), vx = std::sin(a), vy = std::cos(a);
            double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
            for (int32_t k = 1; k <= g_outline.Count(); ++k) {
                const RandomPoint& q = g_points[g_outline[k]];
                const double along[2] = {(q.x - p00.x) * ux + (q.y - p00.y) * uy, (q.x - p00.x) * vx + (q.y - p00.y) * vy};
                for (int i = 0; i < 2; ++i) lo[i] = std::min(lo[i], along[i]), hi[i] = std::max(hi[i], along[i]);
            }
            const double a0 = (std::floor(lo[0] / pitch) - 2) * pitch, b0 = (std::floor(lo[1] / pitch) - 2) * pitch;
            g_meshRotation = a * 180 / M_PI;
            g_meshOriginX = p00.x + a0 * ux + b0 * vx;
            g_meshOriginY = p00.y + a0 * uy + b0 * vy;
            g_meshLength = hi[0] - a0 + 2 * pitch;
            g_meshWidth = hi[1] - b0 + 2 * pitch;
            g_meshPitchLength = g_meshPitchWidth = pitch;
            g_meshAreaDefined = 1;
            ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 1, 0), 0);
            const MeshVolumeRun area = ComputeMeshAverageVolume(kMeshVolumeAreaCheck, kPartialCellsAll);
            EXPECT_EQ(area.refusedCells, 0) << w << " " << kind;
            EXPECT_NEAR(area.fill + area.cut, window, 1e-6 * window) << "window " << w << " kind " << kind;
            const MeshVolumeRun volume = ComputeMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
            EXPECT_EQ(volume.cut, 0) << w << " " << kind;
            EXPECT_EQ(volume.fill, 0) << w << " " << kind;
        }
    }
}

}  // namespace

