/*
 * Removes points that no TIN edge or outline vertex references and that are invalid or,
 * optionally, outside the outline. The survivors are compacted and every reference is renumbered.
 * The Yes answer also removes outside points, No keeps them, and any other answer aborts; quiet
 * mode takes Yes. Both entry points clear the picks first, since the numbers change, then flag the
 * data as changed and repaint.
 */
#include "pointedit/unused_points.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/pick_reset.h"
#include "model/point_in_outline.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "pointedit/point_array.h"
#include "shell/quiet_mode.h"
#include "shell/status_bar.h"
#include "shell/status_text.h"
#include "shell/tool_windows.h"
#include "view/view_navigation.h"

namespace {
// References may be signed, so the absolute value counts; int64 keeps llabs from overflowing on
// INT32_MIN. kNoApex and indices outside 1..size-1 are ignored.
void MarkUsed(std::vector<uint8_t>& used, int32_t index) {
    if (index == kNoApex) return;
    const int64_t i = std::llabs(int64_t{index});
    if (i >= 1 && i < static_cast<int64_t>(used.size())) used[i] = 1;
}

// Points at a vertex of the outline, in its duplicate window: they lie on the outline, though
// the outside marks leave them to the vertex (as outside) so that the TIN takes the vertex.
std::vector<uint8_t> PointsAtOutlineVertices() {
    // The ring is a 1-based copy of the outline, capped at kIndexListMaxVertices. After the
    // inversion, an entry is 1 exactly where LeaveOutPointsAtRingVertices set it to 0.
    std::vector<uint8_t> away(static_cast<size_t>(g_pointCount) + 1, 1);
    const int32_t n = std::min(g_outline.Count(), kIndexListMaxVertices);
    std::vector<int32_t> ring(static_cast<size_t>(n) + 1, 0);
    for (int32_t k = 1; k <= n; ++k) ring[k] = g_outline[k];
    LeaveOutPointsAtRingVertices(away, ring, n);
    for (uint8_t& a : away) a = !a;
    return away;
}

void Finish() {
    g_dataChanged = 1;
    FullRepaintView();
}
}  // namespace

void DeleteUnusedPoints() {
    if (!g_points || g_pointCount <= 0) return;
    const int answer = g_quietMode ? msg::kIdYes
                                   : ShowMessage("外周外の点も削除しますか", "",
                                                 msg::kYesNoCancel | msg::kIconQuestion);
    if (answer != msg::kIdYes && answer != msg::kIdNo) return;
    // Turned coordinates would be compacted into the survey frame's places.
    RestoreSurveyFrame();
    const bool outsideToo = answer == msg::kIdYes;
    std::vector<uint8_t> atVertex(static_cast<size_t>(g_pointCount) + 1, 0);
    // Outside marks are refreshed only for a polygon with more than two vertices; otherwise
    // atVertex stays all 0.
    if (outsideToo && g_outline.Count() > 2) {
        OrientPolygonClockwise(g_outline);
        MarkPointsInPolygonRaster(g_outline, 0);
        atVertex = PointsAtOutlineVertices();
    }

    const int32_t count = g_pointCount;
    std::vector<uint8_t> used(count + 1, 0);
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        MarkUsed(used, g_tinEdges[e].a);
        MarkUsed(used, g_tinEdges[e].b);
    }
    const int32_t n = std::min(g_outline.Count(), kIndexListMaxVertices);
    for (int32_t k = 1; k <= n; ++k) MarkUsed(used, g_outline[k]);

    std::vector<int32_t> newIndex(count + 1, 0);
    int32_t kept = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const RandomPoint& p = g_points[i];
        // New numbers run from 1 upward in the old order. Example: an unused invalid point is
        // dropped, and with Yes so is an unused valid outside point that is not at a vertex.
        if (used[i] || (p.invalid == 0 && (!outsideToo || p.outside == 0 || atVertex[i]))) newIndex[i] = ++kept;
    }
    if (kept == 0) {
        // The pick-list clears stand aside below two points; an entry left would name the
        // next point added.
        g_pickList.ClearHead();
        g_pickList2.ClearHead();
        g_pointCount = 0;
        SetPointEndMarker();
        g_pointsPresent = 0;
        return;
    }
    // Renumbering and compacting run only when something was dropped.
    if (kept < count) {
        RenumberPointReferences(newIndex, false);
        CompactPoints(newIndex);
    }
    // The height range is rebuilt from the kept points; the list holds at least one point here.
    g_pointZMin = g_pointZMax = g_points[1].z;
    for (int32_t i = 2; i <= kept; ++i) {
        g_pointZMin = std::min(g_pointZMin, g_points[i].z);
        g_pointZMax = std::max(g_pointZMax, g_points[i].z);
    }
    if (count - kept != 0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d", count - kept);
        std::string number = buffer;
        FormatWithThousands(number);
        SetStatusText("   " + number + " 点削除しました。");
        // The capacity is recorded only when GrowPointBlock returns 0, and only when the spare
        // exceeds kUnusedShrinkSpare.
        if (g_pointCapacity - kept > kUnusedShrinkSpare &&
            GrowPointBlock(kept + kUnusedKeepSpare) == 0)
            g_pointCapacity = kept + kUnusedKeepSpare;
    }
    g_pointCount = kept;
    SetPointEndMarker();
}

void OnDeleteUnusedPoints() {
    // Closes the tool windows too, since their rows and picks would name the old numbers.
    CloseToolWindows();
    ClearPicks();
    ClearPickList();
    DeleteUnusedPoints();
    Finish();
}

void DeleteUnusedPointsByKey() {
    // Does nothing unless points are present.
    if (!g_pointsPresent || g_pointCount <= 0) return;
    // As the command: the pick lists would otherwise name the old numbers.
    ClearPicks();
    ClearPickList();
    DeleteUnusedPoints();
    Finish();
}
