/*
 * Appends, deletes and renumbers records of the shared point array g_points, whose points are
 * numbered from 1 with the end marker in the record after the last one. Before writing, each
 * append makes sure at least 50 records are free, growing the block by 10000 when they are not. It
 * then copies g_editPoint behind the last point without raising g_pointCount. Deletions either
 * shift the later records down one place or compact the array by a newIndex table; TIN edges, the
 * outline and the pick lists are rewritten with the same table. Listeners hear of a new numbering
 * through NotifyPointsRenumbered.
 */
#include "pointedit/point_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/geometry.h"
#include "model/progress.h"
#include "model/point_followers.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/busy.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

int32_t g_newPointInvalid = 0;
int32_t g_newPointPlotMode = 0;
std::string g_newPointName;
double g_newPointZ = 0;
int32_t g_newPointMethod = 1;
int32_t g_addedPointsInMode = 0;

namespace {
constexpr int32_t kGrowthStep = 10000;
constexpr int32_t kReserve = 50;
constexpr int32_t kFreeRadius2 = 60;

// Grows the block by one step when fewer than kReserve records are free; false (block
// and capacity as before) when that fails.
bool MakeRoomForOne() {
    // There is enough room only when g_points exists and at least kReserve records are free; a
    // null block always tries to grow.
    if (g_pointCapacity - g_pointCount >= kReserve && g_points) return true;
    g_pointCapacity += kGrowthStep;
    if (GrowPointBlock(g_pointCapacity) == 0) return true;
    // GrowPointBlock returns 0 on success. On failure the capacity is set back and the block is
    // asked once more for the old size, so that capacity and block agree again.
    g_pointCapacity -= kGrowthStep;
    GrowPointBlock(g_pointCapacity);
    return false;
}

int32_t WriteTemplate() {
    g_editPoint.hidden = 0;
    g_editPoint.flags = 0;
    // The new record goes at g_pointCount + 1 and the end marker one further on, so two free
    // records are needed; MakeRoomForOne keeps at least 50.
    const int32_t b = g_pointCount + 1;
    WritePoints()[b] = g_editPoint;
    WritePoints()[b + 1].hidden = kEndMarker;
    return b;
}

int32_t Renumbered(int32_t v, const std::vector<int32_t>& newIndex) {
    // Neither 0 nor the no-apex value names a point, and an index beyond the table keeps its
    // value. Otherwise the sign is kept: with newIndex[5] = 3, -5 becomes -3.
    if (v == 0 || v == kNoApex) return v;
    const int32_t a = v < 0 ? -v : v;
    if (a >= static_cast<int32_t>(newIndex.size())) return v;
    return v < 0 ? -newIndex[a] : newIndex[a];
}
}  // namespace

int32_t AppendPointAtCursor(int32_t column, int32_t row) {
    if (!MakeRoomForOne()) return 0;
    // Screen offsets are taken from the viewport centre with Y counted upwards, so a row above the
    // centre gives a positive screenY.
    g_editPoint.screenX = column - g_viewportCenterX;
    g_editPoint.screenY = g_viewportCenterY - row;
    ClientToGround(column, row, g_editPoint.x, g_editPoint.y);
    // Z is cleared first so that a point off the TIN keeps 0.
    g_editPoint.z = 0;
    GetTinZ(g_editPoint.x, g_editPoint.y);
    return WriteTemplate();
}

int32_t AppendEditPointIfFree() {
    if (!g_birdsEyeOn) {
        // At the pixel the point will be drawn at, the nearest (truncated, a point half a
        // pixel or more from the centre was judged a pixel off where it shows); held well
        // inside int, so that the viewport centre can still be added.
        const auto sx = SaturatedTrunc<int32_t>(
            std::clamp(RoundHalfAway((g_editPoint.y - g_viewCenterY) * g_viewScale), -1e9, 1e9));
        // The Y difference gives the screen column and the X difference the screen row, so X
        // points up the screen.
        const auto sy = SaturatedTrunc<int32_t>(
            std::clamp(RoundHalfAway((g_editPoint.x - g_viewCenterX) * g_viewScale), -1e9, 1e9));
        g_editPoint.screenX = sx;
        g_editPoint.screenY = sy;
        // The viewport centre is added back and Y flipped to get the client pixel. The point is
        // refused when a drawn point lies within kFreeRadius2 squared pixels of it.
        if (FindPointAtCursor(g_viewportCenterX + sx, g_viewportCenterY - sy, kFreeRadius2) != 0)
            return 0;
    } else {
        g_editPoint.multiUse = 0;
        g_editPoint.hidden = 0;
        // In the bird's-eye view the screen place comes from the projection instead, and no
        // nearby-point test is made.
        ProjectRecord(g_editPoint);
    }
    if (!MakeRoomForOne()) return 0;
    g_editPoint.z = 0;
    GetTinZ(g_editPoint.x, g_editPoint.y);
    return WriteTemplate();
}

int32_t AppendEditPoint() {
    if (!MakeRoomForOne()) return 0;
    return WriteTemplate();
}

void DeletePointRecord(int32_t i) {
    if (i <= 0 || i > g_pointCount || IsBusy()) return;
    // This moves count + 1 - i records, the end marker included: with 5 points and i = 2, records
    // 3..6 land on 2..5.
    std::memmove(&WritePoints()[i], &WritePoints()[i + 1],
                 sizeof(RandomPoint) * static_cast<size_t>(g_pointCount + 1 - i));
    const int32_t count = g_pointCount--;
    // The table is built only when someone listens. An old j below i keeps j, i becomes 0, and any
    // j above i drops by one.
    if (!PointRenumberListened()) return;
    std::vector<int32_t> newIndex(static_cast<size_t>(count) + 1);
    for (int32_t j = 1; j <= count; ++j) newIndex[j] = j < i ? j : j == i ? 0 : j - 1;
    NotifyPointsRenumbered(newIndex);
}

int32_t RollBackPointsTo(int32_t count) {
    // A negative count is read as 0. A count above g_pointCount drops nothing and never raises the
    // count.
    if (count < 0) count = 0;
    const int32_t dropped = std::max(g_pointCount - count, 0);
    g_pointCount = std::min(g_pointCount, count);
    if (g_points) SetPointEndMarker();
    return dropped;
}

bool RefusePointBeyondColumns(int32_t number, const RandomPoint& p) {
    if (FitsRndPoint(p.x, p.y, p.z)) return false;
    ShowMessage(FormatString("点 %d の座標値がファイルの桁数に収まらないため登録できません。\n"
                             "X=%.4f Y=%.4f Z=%.3f",
                             number, p.x, p.y, p.z),
                "", msg::kOk | msg::kIconWarning);
    return true;
}

bool RefusePointsBeyondColumns(int32_t first, int32_t last) {
    if (!g_points) return false;
    for (int32_t i = std::max(first, 1); i <= last; ++i)
        if (RefusePointBeyondColumns(i, g_points[i])) return true;
    return false;
}

bool RefuseMoveFoldingTin(int32_t p, double x, double y) {
    if (p < 1 || p > g_pointCount || g_tinEdgeCount <= 0 || TinKeptWholeWhenMoved(p, x, y)) return false;
    ShowMessage(FormatString("点 %d をここへ移すと三角網の三角形が裏返るかつぶれるため登録できません。\n"
                             "移す先を変えるか、三角網データを消去してから移して計算し直してください。",
                             p),
                "", msg::kOk | msg::kIconWarning);
    return true;
}

void DeletePointKeepingReferences(int32_t p) {
    if (p <= 0 || p > g_pointCount || IsBusy()) return;
    auto lower = [p](int32_t& v) {
        // Indices above p move one step towards zero and keep their sign: with p = 4, 7 becomes 6
        // and -7 becomes -6. Magnitudes of p or less stay unchanged.
        if (v == kNoApex) return;
        if (v > p) --v;
        else if (v < -p) ++v;
    };
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        TinEdge& t = WriteTinEdges()[e];
        lower(t.a);
        lower(t.b);
        lower(t.apexBack);
        lower(t.apexSearch);
    }
    // The closing copy is lowered with the rest, so a closed outline stays closed.
    const int32_t n = g_outline.Count();
    const int32_t last = g_outline.IsClosed() ? n + 1 : n;
    for (int32_t k = 1; k <= last; ++k)
        if (g_outline[k] > p) --g_outline[k];

    int32_t m = 0;
    const int32_t count2 = g_pickList2.Count();
    // The list is compacted in place: m counts the kept entries, so each write lands at or before
    // the slot being read.
    for (int32_t k = 1; k <= count2; ++k) {
        const int32_t v = g_pickList2[k];
        if (v == p) continue;
        g_pickList2[++m] = v > p ? v - 1 : v;
    }
    // The slots after the kept entries are cleared, the closing copy's slot included, within the
    // list's size; entry 0 then holds the new count.
    for (int32_t k = m + 1; k <= count2 + 1 && k < kIndexListEntries; ++k) g_pickList2[k] = 0;
    g_pickList2[0] = m;

    DeletePointRecord(p);
    // With the last point gone, the array is marked empty.
    if (g_pointCount == 0) g_pointsPresent = 0;
}

void RenumberPointReferences(const std::vector<int32_t>& newIndex, bool pickLists) {
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        TinEdge& t = WriteTinEdges()[e];
        t.a = Renumbered(t.a, newIndex);
        t.b = Renumbered(t.b, newIndex);
        t.apexSearch = Renumbered(t.apexSearch, newIndex);
        t.apexBack = Renumbered(t.apexBack, newIndex);
    }
    const int32_t n = g_outline.Count();
    if (n > 0) {
        // The closing copy sits after the n vertices and is renumbered apart from them.
        if (g_outline.IsClosed()) g_outline[n + 1] = Renumbered(g_outline[n + 1], newIndex);
        for (int32_t k = 1; k <= n; ++k) g_outline[k] = Renumbered(g_outline[k], newIndex);
    }
    if (!pickLists) return;
    for (PickList* list : {&g_pickList2, &g_pickList}) {
        const int32_t c = list->Count();
        for (int32_t k = 1; k <= c; ++k) (*list)[k] = Renumbered((*list)[k], newIndex);
    }
}

bool PointsAfterReferenced(int32_t kept) {
    // The test compares magnitudes, so a negative TIN index counts too: with kept = 100, -101 lies
    // after it.
    const auto after = [kept](int32_t index) { return index != kNoApex && std::abs(index) > kept; };
    for (int32_t e = 1; e <= g_tinEdgeCount && g_tinEdges; ++e) {
        const TinEdge& t = g_tinEdges[e];
        if (after(t.a) || after(t.b) || after(t.apexSearch) || after(t.apexBack)) return true;
    }
    const int32_t n = std::clamp(g_outline.Count(), 0, kIndexListMaxVertices);
    for (int32_t k = 1; k <= n; ++k)
        if (after(g_outline[k])) return true;
    return false;
}

bool PointsAfterStill(int32_t kept, const std::vector<RandomPoint>& records) {
    kept = std::max(kept, 0);
    // The subtraction is done in 64 bits so that it cannot overflow. A different number of
    // trailing records already means something changed.
    if (!g_points || int64_t{g_pointCount} - kept != static_cast<int64_t>(records.size()))
        return false;
    for (size_t k = 0; k < records.size(); ++k) {
        const RandomPoint& was = records[k];
        const RandomPoint& is = g_points[kept + 1 + static_cast<int32_t>(k)];
        // Coordinates are compared exactly, and names over the whole 12-byte field.
        if (is.x != was.x || is.y != was.y || is.z != was.z ||
            std::strncmp(is.name, was.name, sizeof is.name) != 0)
            return false;
    }
    return true;
}

int32_t CompactPoints(const std::vector<int32_t>& newIndex) {
    int32_t kept = 0;
    // Records whose index lies beyond the table are not visited.
    const int32_t count = std::min<int32_t>(g_pointCount, static_cast<int32_t>(newIndex.size()) - 1);
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t to = newIndex[i];
        if (to <= 0) continue;
        // When newIndex numbers the kept records 1, 2, 3 in order, each target is at or below i,
        // so a record only moves onto a slot that has already been read.
        if (to != i) WritePoints()[to] = WritePoints()[i];
        // kept ends as the last kept record's new number, which becomes the count.
        kept = to;
    }
    g_pointCount = kept;
    if (g_points) SetPointEndMarker();
    NotifyPointsRenumbered(newIndex);
    return kept;
}

bool TypedPointNameFits(const std::string& utf8) {
    if (Cp932HasEvery(utf8)) return true;
    ShowMessage("点名にファイルに保存できない文字があります。", "", msg::kOk | msg::kIconWarning);
    return false;
}

void CopyPointName(char (&field)[12], const std::string& name) {
    // n is at most 11, so the zero fill always leaves at least the last byte NUL.
    const size_t n = Cp932PrefixLength(name, 11);
    std::memcpy(field, name.data(), n);
    std::memset(field + n, 0, sizeof field - n);
}
