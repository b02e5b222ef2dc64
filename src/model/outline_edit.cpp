#include "model/outline_edit.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "model/exact_predicates.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/tool_commands.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_picking.h"
#include "view/view_state.h"

int32_t g_outlineInsertPos = 0;
int32_t g_chainDirection = 0;

namespace {
// Whether the outline was closed when the vertex of g_pickAux3 was erased: a closed
// triangle opens when it loses a vertex, and putting the vertex back must close it again.
bool g_erasedFromClosed = false;

constexpr const char* kClosedText = "外周が閉じました。";
constexpr const char* kClosedCaption = "外周登録終了";
constexpr const char* kReplaceQuestion = "置き換えを行います";
constexpr const char* kAlreadyClosedText = "外周はすでに閉じていますので\n１点戻りで登録されます。";
constexpr const char* kAlreadyClosedCaption = "外周閉合確認";
constexpr const char* kClearAllQuestion = "現在の外周は解除されます\n よろしいですか";
constexpr const char* kCrossingText = "外周が交差するため変更できません。";
constexpr const char* kListFullText = "点数が上限の %d 点に達しているため追加できません。";

const bool g_registered = [] {
    RegisterDataModelReset([] {
        g_outlineInsertPos = 0;
        g_chainDirection = 0;
        g_erasedFromClosed = false;
    });
    return true;
}();

bool IsPoint(int32_t i) {
    return g_points && i >= 1 && i <= g_pointCount && i < g_pointsBlock.Size();
}

uint8_t& Flags(int32_t i) { return WritePoints()[i].flags; }
bool IsOutlineVertex(int32_t i) { return IsPoint(i) && (Flags(i) & kPointFlagOutline) != 0; }

// The vertex count, never more than the list can hold.
int32_t CountOf(const IndexList& list) {
    return std::clamp(list.Count(), 0, kIndexListMaxVertices);
}

int32_t FirstPosition(const IndexList& list, int32_t point) {
    const int32_t n = CountOf(list);
    for (int32_t k = 1; k <= n; ++k)
        if (list[k] == point) return k;
    return 0;
}

void Reverse(IndexList& list) {
    int32_t* entries = list.Data();
    std::reverse(entries + 1, entries + 1 + CountOf(list));
}

void ReportListFull() {
    ShowMessage(FormatString(kListFullText, kIndexListMaxVertices), "",
                msg::kOk | msg::kIconWarning);
}

// Whether one of the sides firstNew..lastNew of the outline through the vertices meets
// another side anywhere but at the vertex two neighbouring sides share. Side k runs from
// vertex k to vertex k + 1, the last of a closed outline back to vertex 0. Only the new
// sides are asked: what the outline was before is not this edit's doing.
bool NewSidesCross(const std::vector<int32_t>& vertices, bool closed, int32_t firstNew,
                   int32_t lastNew) {
    const int32_t n = static_cast<int32_t>(vertices.size());
    const int32_t sides = closed ? n : n - 1;
    for (int32_t v : vertices)
        if (!IsPoint(v)) return false;  // nothing to judge by
    const auto at = [&](int32_t k) -> const RandomPoint& { return g_points[vertices[k % n]]; };
    const auto meet = [&](const RandomPoint& a, const RandomPoint& b, const RandomPoint& c,
                          const RandomPoint& d) {
        return ClosedSegmentsMeet(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
    };
    // Points on one line with q between p and r (or on one of them): the sides p-q and q-r
    // overlap beyond q, or one of them has no length.
    const auto folds = [](const RandomPoint& p, const RandomPoint& q, const RandomPoint& r) {
        if (OrientSign(p.x, p.y, q.x, q.y, r.x, r.y) != 0) return false;
        const auto within = [](const RandomPoint& s, const RandomPoint& t, const RandomPoint& v) {
            return std::min(s.x, t.x) <= v.x && v.x <= std::max(s.x, t.x) &&
                   std::min(s.y, t.y) <= v.y && v.y <= std::max(s.y, t.y);
        };
        return within(p, q, r) || within(q, r, p);
    };
    for (int32_t s = std::max(firstNew, 0); s <= std::min(lastNew, sides - 1); ++s) {
        const RandomPoint &a = at(s), &b = at(s + 1);
        for (int32_t t = 0; t < sides; ++t) {
            if (t == s || (t >= firstNew && t < s)) continue;  // new pairs are asked once
            const RandomPoint &c = at(t), &d = at(t + 1);
            if ((t + 1) % n == s) {
                if (folds(c, a, b)) return true;
            } else if ((s + 1) % n == t) {
                if (folds(a, b, d)) return true;
            } else if (meet(a, b, c, d)) {
                return true;
            }
        }
    }
    return false;
}

void ReportCrossing() {
    ShowMessage(kCrossingText, "", msg::kOk | msg::kIconWarning);
}

// The vertices [1..n] of the outline.
std::vector<int32_t> OutlineVertices(const IndexList& outline) {
    const int32_t* entries = outline.Data();
    return std::vector<int32_t>(entries + 1, entries + 1 + CountOf(outline));
}

void EnsureProjection() {
    if (!g_projectionValid) ProjectAllData(0);
}

int32_t PointAtCursor(int32_t x, int32_t y) {
    const int32_t p = FindPointAtCursor(x, y, kOutlinePickRadius2);
    return IsPoint(p) ? p : 0;
}

// Moves the view centre onto the point when its last screen position lies outside the
// middle of the window.
void BringIntoView(int32_t i) {
    if (!IsPoint(i)) return;
    PlacePoint(i);  // a zoomed pan may have left it unplaced
    const RandomPoint& p = g_points[i];
    if (std::abs(int64_t{p.screenX}) > g_bufferMaxX / 2.0 ||
        std::abs(int64_t{p.screenY}) > g_bufferMaxY / 2.0) {
        g_viewCenterX = p.x;
        g_viewCenterY = p.y;
    }
}

// Drops the last entry of a pick list and its member bit; false when the list is empty.
bool DropLastPick(IndexList& list, uint8_t bit) {
    const int32_t n = CountOf(list);
    if (n <= 0) return false;
    const int32_t p = list[n];
    if (IsPoint(p)) Flags(p) &= static_cast<uint8_t>(~bit);
    list.Remove(n);
    return true;
}

// The outline entry's own search: the nearest point on the back buffer that may be added,
// or the first vertex when it may close the outline.
int32_t FindEntryCandidate(int32_t x, int32_t y, int64_t& bestDistance) {
    const int32_t n = CountOf(g_outline);
    const int32_t first = n > 0 ? g_outline[1] : 0;
    const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
    int32_t found = 0;
    bestDistance = 10000;
    for (int32_t i = 1; i <= last; ++i) {
        const RandomPoint& p = g_points[i];
        if (p.hidden != 0) continue;
        const int64_t column = int64_t{g_viewportCenterX} + p.screenX;
        const int64_t row = int64_t{g_viewportCenterY} - p.screenY;
        if (column < 0 || column >= g_bufferMaxX || row < 0 || row >= g_bufferMaxY) continue;
        const int64_t d = (column - x) * (column - x) + (row - y) * (row - y);
        const bool free = (p.flags & kPointFlagOutline) == 0;
        const bool closing = i == first && d < kOutlineEntryRadius2 && n > 2;
        if ((free || closing) && d < bestDistance) {
            bestDistance = d;
            found = i;
        }
    }
    return found;
}
}  // namespace

void ClearOutline() {
    g_outline.Reset();
    // The vertex erased last has no place in an outline read or cleared since: put in at its
    // old position it would take another side's place, and close an open outline.
    g_outlineInsertPos = 0;
    if (!g_points) return;
    const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
    for (int32_t i = 1; i <= last; ++i) {
        WritePoints()[i].outside = 0;
        WritePoints()[i].flags = 0;
    }
}

bool TerrainToolClickRefused(int32_t flags) {
    return IsBusy() || (flags & (kMouseFlagShift | kMouseFlagControl)) != 0 ||
           IsKeyDown(key::kAlt);
}

void EnterOutlinePointAtCursor(int32_t flags, int32_t x, int32_t y) {
    if (TerrainToolClickRefused(flags)) return;
    EnsureProjection();
    g_dataChanged = -1;
    if (g_pointCount <= 1 || !g_points) return;
    int64_t d = 0;
    const int32_t p = FindEntryCandidate(x, y, d);
    if (p == 0 || d >= kOutlineEntryRadius2) return;

    IndexList& outline = g_outline;
    const int32_t n = CountOf(outline);
    const bool wasClosed = outline.IsClosed();
    std::vector<int32_t> vertices = OutlineVertices(outline);
    if (n > 0 && p == outline[1]) {
        if (!wasClosed && NewSidesCross(vertices, true, n - 1, n - 1)) {
            ReportCrossing();
            return;
        }
        outline.Close();
        if (n + 2 < kIndexListEntries) outline[n + 2] = 0;
        ShowMessage(kClosedText, kClosedCaption, msg::kOk | msg::kIconInformation);
    } else {
        // After a closed outline the new vertex takes the closing copy's place.
        if (n >= kIndexListMaxVertices) {
            ReportListFull();
            return;
        }
        vertices.push_back(p);
        if (NewSidesCross(vertices, false, n - 1, n - 1)) {
            ReportCrossing();
            return;
        }
        if (!outline.Append(p)) {
            ReportListFull();
            return;
        }
        Flags(p) = kPointFlagOutline;
    }
    g_redrawMask = wasClosed ? -1 : 1;
}

namespace {
// Whether the outline of the vertices, closed or not, has a new side into or out of the
// vertex at 0-based position k that crosses or touches another side.
bool SidesAtCross(std::vector<int32_t> vertices, bool closed, int32_t k) {
    const int32_t n = static_cast<int32_t>(vertices.size());
    if (closed && n > 1) {
        // A closed ring may start anywhere: put the vertex second, both its sides counted.
        std::rotate(vertices.begin(), vertices.begin() + (k + n - 1) % n, vertices.end());
        k = 1;
    }
    return NewSidesCross(vertices, closed, k - 1, k);
}

// False when the edit was refused because the outline would cross itself.
bool EditOutlineVertex(int32_t flags, int32_t x, int32_t y) {
    if (TerrainToolClickRefused(flags)) return true;
    EnsureProjection();
    g_dataChanged = -1;
    const int32_t p = PointAtCursor(x, y);
    if (p == 0) return true;
    IndexList& outline = g_outline;
    const bool closed = outline.IsClosed();

    if (p == g_pickAux3) {
        // The vertex removed last goes back where it was.
        const int32_t pos = g_outlineInsertPos;
        if (pos != 0 && !IsOutlineVertex(p)) {
            std::vector<int32_t> vertices = OutlineVertices(outline);
            const int32_t count = static_cast<int32_t>(vertices.size());
            if (pos >= 1 && pos <= count + 1 && count < kIndexListMaxVertices) {
                vertices.insert(vertices.begin() + (pos - 1), p);
                if (SidesAtCross(vertices, (closed || g_erasedFromClosed) && count + 1 > 2,
                                 pos - 1)) {
                    ReportCrossing();
                    return false;
                }
            }
            if (outline.Insert(pos, p)) {
                Flags(p) = kPointFlagOutline;
                if ((closed || g_erasedFromClosed) && CountOf(outline) > 2) outline.Close();
                g_redrawMask = -1;
            } else if (CountOf(outline) >= kIndexListMaxVertices) {
                ReportListFull();
            }
        }
        g_pickAux3 = 0;
        g_outlineInsertPos = 0;
        g_erasedFromClosed = false;
        return true;
    }
    if (!IsOutlineVertex(p)) return true;

    const int32_t n = CountOf(outline);
    const int32_t i = FirstPosition(outline, p);
    // The neighbours of the vertex become joined by a new side, unless it ends an open
    // outline or a closed triangle opens.
    if (i != 0 && (closed ? n > 3 : i > 1 && i < n)) {
        std::vector<int32_t> vertices = OutlineVertices(outline);
        vertices.erase(vertices.begin() + (i - 1));
        const int32_t side = i >= 2 ? i - 2 : n - 2;
        if (NewSidesCross(vertices, closed, side, side)) {
            ReportCrossing();
            return false;
        }
    }
    Flags(p) = 0;
    g_outlineInsertPos = i;
    if (i != 0) {
        outline.Remove(i);
        // A closed outline stays closed while it keeps three vertices.
        if (closed && n > 3) outline.Close();
        if (n == 1) g_outlineInsertPos = 0;
    }
    g_pickAux3 = p;
    g_erasedFromClosed = closed;
    g_redrawMask = -1;
    return true;
}
}  // namespace

void EditOutlineVertexAtCursor(int32_t flags, int32_t x, int32_t y) {
    EditOutlineVertex(flags, x, y);
}

void PickOutlineChainAtCursor(int32_t flags, int32_t x, int32_t y) {
    if (TerrainToolClickRefused(flags)) return;
    EnsureProjection();
    const int32_t p = PointAtCursor(x, y);
    if (p == 0) return;
    IndexList& chain = g_pickList2;
    const int32_t count = CountOf(chain);
    if (count > 0 && p == chain[count]) {
        UndoLastPick();
        return;
    }
    // Only outline vertices that are not in the chain yet.
    if (Flags(p) != kPointFlagOutline) return;

    int32_t direction = 0;
    if (count > 0) {
        const IndexList& outline = g_outline;
        const int32_t n = CountOf(outline);
        const int32_t i = FirstPosition(outline, chain[count]);
        if (i == 0) return;
        // An open outline has no side from its last vertex to its first: a chain over it
        // could not be replaced.
        const bool closed = outline.IsClosed();
        const int32_t before = i > 1 ? outline[i - 1] : closed ? outline[n] : 0;
        const int32_t after = i < n ? outline[i + 1] : closed ? outline[1] : 0;
        if (count == 1) {
            if (p == before)
                direction = -1;
            else if (p == after)
                direction = 1;
            else
                return;
        } else {
            direction = g_chainDirection;
            if (!((direction == 1 && p == after) || (direction == -1 && p == before))) return;
        }
    }
    if (!chain.Append(p)) {
        ReportListFull();
        return;
    }
    if (count == 0) g_pickedPoint = p;
    g_chainDirection = direction;
    Flags(p) |= kPointFlagPickList2;
    g_redrawMask = 1;
}

void ExtendOutlineAtCursor(int32_t flags, int32_t x, int32_t y) {
    if (IsBusy()) return;
    EnsureProjection();
    g_dataChanged = -1;
    const int32_t p = PointAtCursor(x, y);
    if (p == 0) return;
    if (p == g_pickedPoint) {
        g_pickedPoint = 0;
        // A refused edit leaves the vertex remembered.
        if (!EditOutlineVertex(flags & ~kMouseFlagControl, x, y)) g_pickedPoint = p;
        return;
    }
    IndexList& outline = g_outline;
    const int32_t n = CountOf(outline);
    if (IsOutlineVertex(p)) {
        // As by the entry tool, only an outline of three vertices or more closes.
        if (n > 2 && g_pickedPoint == outline[n] && p == outline[1]) {
            if (!outline.IsClosed() && NewSidesCross(OutlineVertices(outline), true, n - 1, n - 1)) {
                ReportCrossing();
                return;
            }
            outline.Close();
            g_pickedPoint = 0;
            g_redrawMask = 1;
        } else {
            g_pickedPoint = p;
        }
        return;
    }
    // A new vertex goes in after the remembered one, which it then replaces.
    if (!IsOutlineVertex(g_pickedPoint)) return;
    const int32_t j = FirstPosition(outline, g_pickedPoint);
    if (j == 0) return;
    const bool closed = outline.IsClosed();
    if (n >= kIndexListMaxVertices) {
        ReportListFull();
        return;
    }
    // The sides into and out of the new vertex, the second only where one follows.
    std::vector<int32_t> vertices = OutlineVertices(outline);
    vertices.insert(vertices.begin() + j, p);
    if (NewSidesCross(vertices, closed, j - 1, j)) {
        ReportCrossing();
        return;
    }
    if (!outline.Insert(j + 1, p)) {
        ReportListFull();
        return;
    }
    Flags(p) = kPointFlagOutline;
    g_pickedPoint = p;
    if (closed) outline.Close();
    g_redrawMask = 1;
}

void ReplaceOutlineAtCursor(int32_t flags, int32_t x, int32_t y) {
    if (TerrainToolClickRefused(flags)) return;
    EnsureProjection();
    g_dataChanged = -1;
    const int32_t p = PointAtCursor(x, y);
    const int32_t chainCount = CountOf(g_pickList2);
    if (p == 0 || chainCount == 0) return;
    if (chainCount == 1) {
        ClearPicks();
        return;
    }
    if (Flags(p) == kPointFlagOutline) return;  // another outline vertex

    IndexList& fresh = g_pickList;
    if (Flags(p) & kPointFlagPickList) {
        const int32_t count = CountOf(fresh);
        if (count > 0 && fresh[count] == p) {
            g_redrawMask = 5;
            UndoLastPick();
        }
        return;
    }
    // The new chain starts at the stretch's first end, and holds it only there: a second
    // copy would put the vertex into the outline twice.
    if (p == g_pickedPoint) return;
    if (CountOf(fresh) == 0) fresh.Append(g_pickList2[1]);
    if (!fresh.Append(p)) {
        ReportListFull();
        return;
    }
    Flags(p) |= kPointFlagPickList;
    g_redrawMask = 1;

    if (p != g_pickedPoint2) return;
    InvalidateAndUpdateView();
    if (ShowMessage(kReplaceQuestion, "", msg::kOkCancel) == msg::kIdOk) ReplaceOutlineStretch();
    ClearPicks();
    ClearPickList();
    g_outlineEditState = OUTLINE_EDIT_PARTIAL_CHANGE;
    g_redrawMask = -1;
}

void ReplaceOutlineStretch() {
    if (IsBusy() || g_pickedPoint == 0 || g_pickedPoint2 == 0) return;
    if (CountOf(g_pickList) == 0 || CountOf(g_pickList2) == 0) return;
    IndexList& outline = g_outline;
    const int32_t n = CountOf(outline);
    if (n == 0) return;
    const bool closed = outline.IsClosed();

    const int32_t i = FirstPosition(outline, g_pickList2[1]);
    if (i == 0) return;
    const int32_t length = CountOf(g_pickList2);
    // The stretch is where the chain was picked, from the first place of its first vertex:
    // an outline passing one place twice holds that vertex at two positions.
    int32_t g = i;
    // A stretch picked against the outline's order is turned round first.
    const int32_t before = i == 1 ? outline[n] : outline[i - 1];
    if (length >= 2 && before == g_pickList2[2]) {
        Reverse(g_pickList2);
        Reverse(g_pickList);
        std::swap(g_pickedPoint, g_pickedPoint2);
        g = i - (length - 1);
        if (g < 1) {
            if (!closed) return;
            g += n;
        }
    }
    for (int32_t k = 0; k < length; ++k)
        if (outline[(g - 1 + k) % n + 1] != g_pickList2[k + 1]) return;
    int32_t c = (g - 1 + length - 1) % n + 1;

    std::vector<int32_t> vertices = OutlineVertices(outline);
    if (closed && g >= c) {
        // The stretch runs over the start: rotate so that it ends with the last vertex.
        std::rotate(vertices.begin(), vertices.begin() + c, vertices.end());
        g -= c;
        c = n;
    }
    // An open outline has no stretch from its last vertex round to its first.
    if (g < 1 || g > c) return;

    const int32_t m = CountOf(g_pickList);
    std::vector<int32_t> result(vertices.begin(), vertices.begin() + (g - 1));
    result.insert(result.end(), g_pickList.Data() + 1, g_pickList.Data() + 1 + m);
    result.insert(result.end(), vertices.begin() + c, vertices.end());
    const int32_t count = static_cast<int32_t>(result.size());
    if (count > kIndexListMaxVertices) {
        ReportListFull();
        return;
    }
    // The new chain's sides run from position g to g + m - 1.
    if (NewSidesCross(result, closed, g - 1, g + m - 3)) {
        ReportCrossing();
        return;
    }

    int32_t* out = outline.Data();
    std::copy(result.begin(), result.end(), out + 1);
    out[0] = count;
    // Nothing of the longer old outline stays behind the new end.
    const int32_t clearTo = std::min(std::max(n + 1, count + 3), kIndexListEntries - 1);
    std::fill(out + count + 1, out + clearTo + 1, 0);
    if (closed && count > 2) outline.Close();

    const int32_t last = std::min(g_pointCount, g_pointsBlock.Size() - 1);
    for (int32_t k = 1; k <= last; ++k) WritePoints()[k].flags = 0;
    for (int32_t k = 1; k <= count; ++k)
        if (IsPoint(out[k])) Flags(out[k]) = kPointFlagOutline;
}

void UndoLastPick() {
    const int32_t state = g_outlineEditState;
    if (state == OUTLINE_EDIT_SPECIFY) {
        IndexList& outline = g_outline;
        const int32_t n = CountOf(outline);
        if (n > 0) {
            if (outline[n + 1] != 0) {
                outline[n + 1] = 0;  // open again
            } else {
                const int32_t p = outline[n];
                if (IsPoint(p)) Flags(p) = 0;
                outline.Remove(n);
                if (n > 1) BringIntoView(outline[n - 1]);
            }
        }
    }
    if (state == OUTLINE_EDIT_PARTIAL_CHANGE || state == OUTLINE_EDIT_HOLE_REGISTER ||
        state == OUTLINE_EDIT_HOLE_DELETE || state == OUTLINE_EDIT_PARTIAL_TIN) {
        if (DropLastPick(g_pickList2, kPointFlagPickList2)) {
            const int32_t count = CountOf(g_pickList2);
            if (count == 0)
                g_pickedPoint = 0;
            else
                BringIntoView(g_pickList2[count]);
        }
    }
    if (state == OUTLINE_EDIT_PARTIAL_CHANGE + 1 || g_pointEditState == POINT_EDIT_PARALLEL ||
        g_pointEditState == POINT_EDIT_BATCH + 1) {
        if (DropLastPick(g_pickList, kPointFlagPickList)) {
            const int32_t count = CountOf(g_pickList);
            if (count > 0) BringIntoView(g_pickList[count]);
        }
    }
    if (g_outlineEditState == 0 && g_pointEditState == 0) return;
    g_redrawMask = 7;
    InvalidateAndUpdateView();
}

void OnOutlineSpecify() {
    if (IsProgressWindowOpen()) return;
    if (g_toolMode == MODE_OUTLINE_EDIT && g_outlineEditState == OUTLINE_EDIT_SPECIFY) {
        ResetToolMode();
        return;
    }
    ResetToolMode();
    CloseToolWindows();
    if (CountOf(g_outline) > 0 && g_outline.IsClosed())
        ShowMessage(kAlreadyClosedText, kAlreadyClosedCaption, msg::kOk | msg::kIconInformation);
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_SPECIFY;
    g_pickedPoint = g_pickedPoint2 = g_pickedPoint3 = 0;
    g_pickAux3 = 0;
    ClearPicks();
    ClearPickList();
    g_showPoints = -1;
    g_redrawMask = -1;
    if (ToolServices().focusMainWindow) ToolServices().focusMainWindow();
    InvalidateAndUpdateView();
}

void OnOutlineClearAll() {
    if (IsProgressWindowOpen()) return;
    ResetToolMode();
    CloseToolWindows();
    if (ShowMessage(kClearAllQuestion, "", msg::kOkCancel | msg::kIconQuestion) != msg::kIdOk)
        return;
    ClearOutline();
    ClearPicks();
    ClearPickList();
    g_dataChanged = -1;
    ClearPickedPoints();
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
