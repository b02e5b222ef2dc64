// The area edits on a real survey (the Jacksboro grid with its TIN): invalidating a sphere
// and deleting the invalid points keeps every TIN edge on the same ground; a block left
// unlocked turns and tilts as the test's own matrix says while the rest stays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "../support/jacksboro_grid.h"
#include "../support/tin_edge_ends.h"
#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "pointedit/area_selection.h"
#include "pointedit/move_rotate.h"
#include "pointedit/valid_area_edit.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_state.h"

namespace {

using namespace jacksboro_grid;

// Plan screen positions, every point placed (the view centre at the data's middle).
void PlaceOnScreen(double scale) {
    // The view centre is the middle node, so that node lands at screen (0, 0); with the viewport
    // centre and bird's-eye view both zeroed, the offsets below are the only thing that sets a
    // point's pixel.
    g_viewportCenterX = 0;
    g_viewportCenterY = 0;
    g_bufferMaxX = 2000;
    g_bufferMaxY = 2000;
    g_birdsEyeOn = 0;
    g_viewScale = scale;
    g_viewCenterX = g_points[Node(kRows / 2, kColumns / 2)].x;
    g_viewCenterY = g_points[Node(kRows / 2, kColumns / 2)].y;
    // Column comes from the east offset (y) and row from the north offset (x), scaled and floored:
    // a point 74 m east of the middle node at scale 1 gets screenX 74. Clearing hidden lets every
    // point be picked.
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        p.screenX = static_cast<int32_t>(std::floor((p.y - g_viewCenterY) * scale));
        p.screenY = static_cast<int32_t>(std::floor((p.x - g_viewCenterX) * scale));
        p.hidden = 0;
    }
}

TEST(AreaEditSurvey, SphereInvalidatedAndDeletedKeepsTheTinOnItsGround) {
    ASSERT_TRUE(Load());
    BuildTin();
    // Extra points that no TIN edge uses, spread over the grid.
    std::mt19937_64 rng(3);
    const RandomPoint& low = g_points[Node(0, 0)];
    const RandomPoint& high = g_points[Node(kRows - 1, kColumns - 1)];
    std::uniform_real_distribution<double> ux(std::min(low.x, high.x), std::max(low.x, high.x));
    std::uniform_real_distribution<double> uy(std::min(low.y, high.y), std::max(low.y, high.y));
    // Points with an index above gridCount are the extras, which no TIN edge refers to.
    const int32_t gridCount = g_pointCount;
    for (int k = 0; k < 3000; ++k) {
        // Capacity is grown before each slot is written, and the end marker is set again after
        // each append so it stays past the last point.
        EnsurePointCapacity(g_pointCount + 1);
        RandomPoint& p = WritePoints()[++g_pointCount];
        // Each extra point starts as a copy of the middle node, so its z equals the centre's z.
        // Its flags are cleared so it is never an outline vertex.
        p = g_points[Node(kRows / 2, kColumns / 2)];
        p.x = ux(rng);
        p.y = uy(rng);
        p.flags = 0;
        SetPointEndMarker();
    }
    // The TIN edge ends are taken before any edit and compared after the deletion has renumbered
    // the points.
    const std::vector<EdgeEnds> before = TinEdgeEnds();
    PlaceOnScreen(1.0);  // grid nodes 74 pixels apart: the click picks the centre node

    CValidAreaEditDlg dlg;
    dlg.SetSphereMode(true);
    const double radius = 1500.0;
    dlg.RadiusLeft(radius);
    const RandomPoint centre = g_points[Node(kRows / 2, kColumns / 2)];
    // A press and release on the centre node's own pixel is what makes the pick that HasPick
    // reports.
    const int32_t cx = PointClientColumn(centre), cy = PointClientRow(centre);
    dlg.OnViewMouse(kViewLButtonDown, kMouseFlagLeft, cx, cy);
    dlg.OnViewMouse(kViewLButtonUp, 0, cx, cy);
    ASSERT_TRUE(dlg.HasPick());
    dlg.SetValidity(-1);
    dlg.OnApply();

    int32_t unusedInvalid = 0, invalid = 0;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        const double d = std::sqrt((p.x - centre.x) * (p.x - centre.x) +
                                   (p.y - centre.y) * (p.y - centre.y) +
                                   (p.z - centre.z) * (p.z - centre.z));
        // This is the expected rule: a point is invalid when it lies within the 3D sphere,
        // boundary included, unless it is an outline vertex.
        const bool shouldBe = d <= radius && !(p.flags & POINT_FLAG_OUTLINE_VERTEX);
        ASSERT_EQ(p.invalid != 0, shouldBe) << i;
        invalid += p.invalid != 0;
        if (p.invalid != 0 && i > gridCount) ++unusedInvalid;
    }
    // The two bounds make sure the sphere hit both unused extras and many grid nodes that the TIN
    // uses.
    ASSERT_GT(unusedInvalid, 10);
    ASSERT_GT(invalid - unusedInvalid, 1000);
    const int32_t count = g_pointCount;
    dlg.OnDeleteInvalid();
    // Only the unused invalid points are removed. Invalid grid nodes that TIN edges still use
    // stay, so the count drops by exactly unusedInvalid.
    EXPECT_EQ(g_pointCount, count - unusedInvalid);
    const std::vector<EdgeEnds> after = TinEdgeEnds();
    ASSERT_NO_FATAL_FAILURE(AssertSameEdgeEnds(before, after));
}

TEST(AreaEditSurvey, UnlockedBlockTurnsAndTiltsAsTheMatrixSays) {
    ASSERT_TRUE(Load());
    PlaceOnScreen(0.05);
    // The block: rows 100..139, columns 200..259.
    auto inBlock = [](int32_t i) {
        // Indices are 1-based and row-major with kColumns per row. For example, i = 100·kColumns +
        // 201 gives r = 100 and c = 200, the block's first node.
        const int32_t r = (i - 1) / kColumns, c = (i - 1) % kColumns;
        return r >= 100 && r < 140 && c >= 200 && c < 260;
    };
    // This is a copy of points 1..g_pointCount, so original[i - 1] holds point i before any edit.
    std::vector<RandomPoint> original(g_points + 1, g_points + g_pointCount + 1);
    {
        CValidAreaEditDlg locks;
        // Lock everything (one rectangle over the whole screen), then unlock the block.
        locks.OnViewMouse(kViewLButtonDown, kMouseFlagLeft, -3000, -3000);
        locks.OnViewMouse(kViewMouseMove, kMouseFlagLeft, 3000, 3000);
        locks.OnViewMouse(kViewLButtonUp, 0, 3000, 3000);
        locks.SetLockAction(1);
        locks.OnApply();
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (inBlock(i)) WritePoints()[i].flags |= POINT_FLAG_AREA_SELECTED;
        locks.SetLockAction(-1);
        locks.OnApply();

        CMoveRotateDlg move;
        const int32_t base = Node(120, 230);
        move.SetBasePoint(base);
        // The checks below read these values as north (x) +12, east (y) −7, up (z) +3.5, a turn of
        // 33°, a tilt of 8°, and a tilt direction of 210°.
        move.SetPending(12.0, -7.0, 3.5, 33.0, 8.0, 210.0);
        move.OnCommit();
        // G = Tilt(210°, 8°) · Turn(33°) on (east, up, north), by Rodrigues.
        auto rodrigues = [](const double k[3], double degrees, const double v[3], double out[3]) {
            const double t = degrees * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
            const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
            const double cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                                     k[0] * v[1] - k[1] * v[0]};
            for (int i = 0; i < 3; ++i) out[i] = v[i] * c + cross[i] * s + k[i] * dot * (1 - c);
        };
        const double up[3] = {0, 1, 0};
        const double dirRad = 210.0 * M_PI / 180.0;
        // The tilt axis is horizontal and at right angles to the azimuth (sin 210°, 0, cos 210°).
        // For 210° it is (0.866, 0, −0.5).
        const double across[3] = {-std::cos(dirRad), 0, std::sin(dirRad)};
        // Both the turn and the tilt are about the base point's position before the move.
        const RandomPoint& b = original[base - 1];
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const RandomPoint& p0 = original[i - 1];
            const RandomPoint& p = g_points[i];
            // Points outside the block are checked unchanged in x and z only.
            if (!inBlock(i)) {
                ASSERT_EQ(p.x, p0.x) << i;
                ASSERT_EQ(p.z, p0.z) << i;
                continue;
            }
            // The offset from the base is reordered into (east, up, north). It is turned first,
            // then tilted, and the move is added last when mapping back to y, z and x.
            const double d[3] = {p0.y - b.y, p0.z - b.z, p0.x - b.x};
            double turned[3], tilted[3];
            rodrigues(up, 33.0, d, turned);
            rodrigues(across, 8.0, turned, tilted);
            ASSERT_NEAR(p.y, b.y + tilted[0] - 7.0, 1e-9) << i;
            ASSERT_NEAR(p.z, b.z + tilted[1] + 3.5, 1e-9) << i;
            ASSERT_NEAR(p.x, b.x + tilted[2] + 12.0, 1e-9) << i;
        }
    }
    // This runs after the scope has closed both dialogs.
    for (int32_t i = 1; i <= g_pointCount; ++i)
        ASSERT_FALSE(PointChangeLocked(g_points[i])) << "closing the dialog unlocks " << i;
}

}  // namespace

#include <algorithm>
#include <array>

#include "pointedit/dup_area_edit.h"

namespace {

// A block of the real grid, whose rows and columns share their X or Y exactly, checked with
// the judging distance set to the grid spacing: every node's neighbours lie exactly on the
// window's edge, in long chains of equal X. The kept nodes are the same in both numberings
// and no two of them share a window.
TEST(AreaEditSurvey, DuplicateCheckAtTheGridSpacingDoesNotDependOnTheNumbering) {
    ASSERT_TRUE(Load());
    std::vector<std::array<double, 3>> block;
    // The block is 30 × 30, so 900 nodes.
    for (int32_t r = 100; r < 130; ++r)
        for (int32_t c = 200; c < 230; ++c)
            block.push_back(
                {g_points[Node(r, c)].x, g_points[Node(r, c)].y, g_points[Node(r, c)].z});
    const RandomPoint &a = g_points[Node(100, 200)], &b = g_points[Node(100, 201)];
    // Neighbouring columns share one coordinate exactly, so one of these differences is zero and
    // the other is the spacing.
    const double spacing = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    ASSERT_GT(spacing, 0.0);
    std::vector<std::array<double, 3>> kept[2];
    // Order 0 adds the block forward and order 1 adds it reversed. Each order is checked with
    // keepLowest both true and false.
    for (int order = 0; order < 2; ++order) {
        for (bool keepLowest : {true, false}) {
            // The model is emptied, so only the 900 block nodes are present, and all of them are
            // area-selected.
            InitDataModel();
            for (size_t k = 0; k < block.size(); ++k) {
                const auto& p = block[order == 0 ? k : block.size() - 1 - k];
                EnsurePointCapacity(g_pointCount + 1);
                RandomPoint& q = WritePoints()[++g_pointCount];
                q = RandomPoint{};
                q.x = p[0];
                q.y = p[1];
                q.z = p[2];
                q.flags = POINT_FLAG_AREA_SELECTED;
            }
            SetPointEndMarker();
            g_pointsPresent = -1;
            CDupPointAreaEditDlg dlg;
            dlg.JudgeDistanceLeft(spacing);
            dlg.SetKeepLowest(keepLowest);
            dlg.OnDuplicateCheck(false);
            std::vector<std::array<double, 3>> now;
            for (int32_t i = 1; i <= g_pointCount; ++i)
                if (g_points[i].invalid == 0)
                    now.push_back({g_points[i].x, g_points[i].y, g_points[i].z});
            std::sort(now.begin(), now.end());
            // No two kept points may both lie within the spacing in X and in Y. The differences
            // are taken in long double, so a gap exactly equal to the spacing counts as inside.
            for (size_t i = 0; i < now.size(); ++i)
                for (size_t j = i + 1; j < now.size(); ++j)
                    ASSERT_FALSE(
                        std::fabs(static_cast<long double>(now[i][0]) - now[j][0]) <= spacing &&
                        std::fabs(static_cast<long double>(now[i][1]) - now[j][1]) <= spacing)
                        << "kept duplicates, order " << order << " lowest " << keepLowest;
            // Only the keepLowest runs are compared across the two numberings.
            if (keepLowest) kept[order] = now;
        }
    }
    // More than a fifth must be kept, that is, over 180 of the 900 nodes.
    EXPECT_GT(kept[0].size(), block.size() / 5);
    EXPECT_EQ(kept[0], kept[1]);
}

}  // namespace
