/*
 * Lets the user inspect and edit the background DXF store that `Elements()` exposes, an array used
 * from index 1 whose pens chain vertices into polylines. A click picks an element, or the whole
 * polyline it belongs to. A second click on the same polyline narrows the pick to the stretch
 * between the two clicks. A shift-click after a plain click marks where the new polyline crosses
 * the one picked before, using the range `PickDxfElement` saved. The delete commands compact the
 * store in place and repair pens so that polylines keep their breaks. `CDxfInfoDlg` holds this
 * state for the window and registers itself in `g_dxfInfoDlg`, which `OnDxfCoordinateInfo` uses to
 * open or close it.
 */
#include "dxf/dxf_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_picking.h"
#include "dxf/dxf_store.h"
#include "dxf/vector_editor.h"
#include "model/geometry.h"
#include "platform/message_box.h"
#include "view/display_flags.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

// Decides whether a shift-click marks crossings or picks. It is true after a pick, so shift-clicks
// alternate between the two.
bool g_dxfClickAlternate = false;

namespace {

DxfElement* Elements() { return g_dxfElementsBlock.Data(); }

// Clamps the stored count to the block's size less one, because index 0 is never used; with no
// block the count is 0.
int32_t Count() {
    if (!Elements()) return 0;
    return std::max(0, std::min(g_dxfElementCount, g_dxfElementsBlock.Size() - 1));
}

bool IsPolylinePen(uint8_t pen) { return pen == DXF_PEN_MOVE || pen == DXF_PEN_DRAW; }

void ClearPick() { g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = 0; }

// Whether segments (d, d+1) and (i, i+1) follow each other along one polyline, with at
// most segments of no length between them (a twin vertex, as a bulge leaves): they meet at
// their common vertex without crossing there.
bool FollowEachOther(const DxfElement* el, int32_t d, int32_t i, double tolerance) {
    // Adjacent segments (for example d=4, i=5) skip the loop and follow each other. Between them,
    // every vertex must be a drawn one that coincides with its successor.
    const int32_t lo = std::min(d, i), hi = std::max(d, i);
    if (lo == hi) return false;
    for (int32_t k = lo + 1; k < hi; ++k)
        if (el[k + 1].pen != DXF_PEN_DRAW ||
            PointsCoincide(el[k].x, el[k].y, el[k + 1].x, el[k + 1].y, tolerance) != kGeomWithinTolerance)
            return false;
    return true;
}

// Whether segments (d, d+1) and (i, i+1) are the first and the last of one closed
// polyline, with at most segments of no length before the one and after the other: they
// meet where the polyline closes, without crossing there.
bool CloseEachOther(const DxfElement* el, int32_t count, int32_t d, int32_t i, double tolerance) {
    const int32_t lo = std::min(d, i), hi = std::max(d, i);
    // Both segments need a vertex after them inside the store, and neither may sit at index 0.
    if (lo == hi || lo < 1 || hi + 1 > count) return false;
    auto same = [&](int32_t a, int32_t b) {
        return PointsCoincide(el[a].x, el[a].y, el[b].x, el[b].y, tolerance) == kGeomWithinTolerance;
    };
    // Each vertex from the second of the lower segment through the end of the higher one must be
    // drawn, so both segments lie on one unbroken run.
    for (int32_t k = lo + 1; k <= hi + 1; ++k)
        if (el[k].pen != DXF_PEN_DRAW) return false;
    int32_t start = lo;
    // Walks back over zero-length segments to the polyline's first vertex. Any real segment before
    // the lower one means it is not the first.
    while (start > 1 && el[start].pen == DXF_PEN_DRAW) {
        if (!same(start - 1, start)) return false;
        --start;
    }
    if (el[start].pen != DXF_PEN_MOVE && el[start].pen != DXF_PEN_DRAW) return false;
    int32_t end = hi + 1;
    // Walks forward over trailing zero-length segments in the same way, then compares the first
    // and last vertex.
    while (end < count && el[end + 1].pen == DXF_PEN_DRAW) {
        if (!same(end, end + 1)) return false;
        ++end;
    }
    return same(start, end);
}

}  // namespace

// A point or text is its own range. For example, with pens M D D D M, a pick of e=3 takes 1..4,
// and a later pick of e=2 on that polyline narrows it to 2..3.
void ResolveDxfPick(int32_t e) {
    if (!IsPolylinePen(Elements()[e].pen)) {
        g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = e;
        return;
    }
    const auto [start, end] = ResolveDxfPolylineRange(e);
    if (g_pickedDxfElement == 0 || g_pickedDxfFirst != start) {
        g_pickedDxfElement = e;
        g_pickedDxfFirst = start;
        g_pickedDxfLast = end;
    } else {
        g_pickedDxfFirst = std::min(e, g_pickedDxfElement);
        g_pickedDxfLast = std::max(e, g_pickedDxfElement);
    }
}

namespace {

void Redraw() {
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

}  // namespace

void ClearDxfSelection() {
    DxfElement* el = Elements();
    for (int32_t i = 1, n = Count(); i <= n; ++i) el[i].selected = 0;
}

// Tracks the last move pen at or before `e`. The range ends just before the first element past `e`
// that is not a draw pen. `{start, 0}` means no range was found, and callers test the zero last.
std::pair<int32_t, int32_t> ResolveDxfPolylineRange(int32_t e) {
    const DxfElement* el = Elements();
    const int32_t count = Count();
    int32_t start = 0;
    for (int32_t i = 1; i <= count; ++i) {
        if (el[i].pen == DXF_PEN_MOVE && i <= e) {
            start = i;
            continue;
        }
        // For example, pens M D D M with e=2: at i=4 the move pen is past `e`, so the result is
        // {1, 3}.
        if (start != 0 && el[i].pen != DXF_PEN_DRAW && i >= e) return {start, i - 1};
        if (i == count && el[i].pen == DXF_PEN_DRAW) return {start, i};
    }
    // A lone first vertex as the store's last element is a polyline of its own, as it is
    // before any other element.
    if (start != 0 && start == count) return {start, start};
    return {start, 0};
}

void PickDxfElement() {
    g_dxfPickText[0] = '\0';
    int32_t e = 0;
    int32_t c, r;
    if (g_dxfSearchOnLine == 1) {
        // Line search finds the nearest point along a segment and its height; no text is copied in
        // that mode.
        e = FindNearestDxfLinePoint(g_dxfPickCursorX, g_dxfPickCursorY, g_dxfPickX, g_dxfPickY,
                                    g_dxfPickZ, c, r);
    } else {
        // Vertex search carries no height, so the height and text are taken from the element
        // found.
        e = FindNearestDxfVertex(g_dxfPickCursorX, g_dxfPickCursorY, 4800, g_dxfPickX, g_dxfPickY, c, r);
        if (e >= 1 && e <= Count()) {
            const DxfElement& el = Elements()[e];
            std::memcpy(g_dxfPickText, el.text, sizeof g_dxfPickText);
            g_dxfPickText[sizeof g_dxfPickText - 1] = '\0';
            g_dxfPickZ = el.z;
        }
    }
    if (!Elements()) return;
    ClearDxfSelection();
    if (e < 1 || e > Count()) return;
    ResolveDxfPick(e);
    // Kept apart from the pick, which `ClearPick` empties, so that a later shift-click can still
    // test against this polyline.
    g_dxfPrevPickFirst = g_pickedDxfFirst;
    g_dxfPrevPickLast = g_pickedDxfLast;
}

void MarkPolylineIntersections() {
    g_dxfMarkedPoints.clear();
    // Needs a polyline from an earlier plain pick; without one, nothing is marked.
    if (g_dxfPrevPickFirst == 0 || g_dxfPrevPickLast == 0) return;
    double x, y, z;
    int32_t c, r;
    const int32_t e = FindNearestDxfLinePoint(g_dxfPickCursorX, g_dxfPickCursorY, x, y, z, c, r);
    const int32_t count = Count();
    if (e < 1 || e > count) return;
    ClearDxfSelection();
    ResolveDxfPick(e);
    if (g_pickedDxfFirst == 0 || g_pickedDxfLast == 0) return;
    DxfElement* el = Elements();
    // Where a line passes a vertex of the other, both segments that end there report the
    // place: one crossing, one mark (a mark becomes a random point). Marks within the
    // crossing test's tolerance are one place; looked up by millimetre cells.
    constexpr double kTolerance = 0.00001;
    // The cells are a thousandth of a unit wide, far wider than the tolerance. Searching the 3×3
    // neighbourhood catches duplicates that straddle a cell boundary.
    std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> cells;
    auto cellOf = [](double v) { return SaturatedTrunc<int64_t>(std::floor(v * 1000.0)); };
    auto markOnce = [&](double cx, double cy) {
        const int64_t r = cellOf(cx), c = cellOf(cy);
        for (int64_t dr = -1; dr <= 1; ++dr)
            for (int64_t dc = -1; dc <= 1; ++dc) {
                const auto found = cells.find({r + dr, c + dc});
                if (found == cells.end()) continue;
                for (size_t k : found->second) {
                    const DxfMarkedPoint& m = g_dxfMarkedPoints[k];
                    if (PointsCoincide(m.x, m.y, cx, cy, kTolerance) == kGeomWithinTolerance) return;
                }
            }
        cells[{r, c}].push_back(g_dxfMarkedPoints.size());
        g_dxfMarkedPoints.push_back({cx, cy, 0.0});
    };
    // The previous range may lie beyond a store that shrank since.
    const int32_t prevLast = std::min(g_dxfPrevPickLast, count);
    const int32_t last = std::min(g_pickedDxfLast, count);
    for (int32_t d = g_pickedDxfFirst; d < last; ++d) {
        el[d].selected = el[d + 1].selected = 1;
        // Both ranges are selected while they are scanned, so the two polylines show highlighted.
        for (int32_t i = std::max(g_dxfPrevPickFirst, 1); i < prevLast; ++i) {
            if (i == d) continue;
            el[i].selected = el[i + 1].selected = 1;
            // Consecutive segments, and the first and last segments of a closed ring, touch at
            // their shared vertex and are never reported as crossings.
            if (FollowEachOther(el, d, i, kTolerance)) continue;
            double cx, cy;
            int cls = 1;
            if (IntersectSegments(el[d].x, el[d].y, el[d + 1].x, el[d + 1].y, el[i].x, el[i].y,
                                  el[i + 1].x, el[i + 1].y, 0, kTolerance, kTolerance, &cx, &cy, &cls) == kGeomOk &&
                cls == 0 && !CloseEachOther(el, count, d, i, kTolerance))
                markOnce(cx, cy);
        }
    }
    // After this the next shift-click picks again, in step with `g_dxfClickAlternate`.
    ClearPick();
}

bool DxfInfoClick(int32_t column, int32_t row, bool shift) {
    g_dxfPickCursorX = column;
    g_dxfPickCursorY = row;
    // The sequence click, shift, shift, shift gives pick, mark, pick, mark. The return value tells
    // the caller that marks were made.
    const bool mark = shift && g_dxfClickAlternate;
    g_dxfClickAlternate = !mark;
    g_dxfMarkedPoints.clear();
    if (mark)
        MarkPolylineIntersections();
    else
        PickDxfElement();
    Redraw();
    return mark;
}

void DeleteSearchedElements() {
    const int32_t count = Count();
    if (g_pickedDxfElement < 1 || g_pickedDxfElement > count) {
        ShowMessage("選択要素番号が不正です。", "", msg::kOk | msg::kIconError);
        return;
    }
    if (g_pickedDxfFirst == 0 || g_pickedDxfLast == 0) {
        ShowMessage("選択要素の検索に失敗しました。", "", msg::kOk | msg::kIconError);
        return;
    }
    if (ShowMessage("よろしいですか。", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes) {
        DxfElement* el = Elements();
        // Clamped because the store may have shrunk since the pick was made.
        const int32_t first = std::max(g_pickedDxfFirst, 1);
        const int32_t last = std::min(g_pickedDxfLast, count);
        if (first <= last) {
            // Without its first vertex the rest of the polyline would hang on to whatever
            // came before it.
            const bool fromStart = el[first].pen == DXF_PEN_MOVE;
            // Shifts the tail down over the range. For example, with count 10, first 3 and last 5,
            // elements 6..10 move to 3..7 and the count becomes 7.
            std::memmove(&el[first], &el[last + 1], sizeof(DxfElement) * static_cast<size_t>(count - last));
            g_dxfElementCount = count - (last - first + 1);
            // The element that now sits at `first` would otherwise draw on from the polyline
            // before it.
            if (fromStart && first <= g_dxfElementCount && el[first].pen == DXF_PEN_DRAW)
                el[first].pen = DXF_PEN_MOVE;
            NoteDxfStoreRewritten();
        }
    }
    ClearPick();
    Redraw();
}

void DeleteElementsOutsideView() {
    if (ShowMessage("現在の表示範囲外にある背景ＤＸＦデータを削除します。\nよろしいですか。", "",
                    msg::kYesNo | msg::kIconQuestion) != msg::kIdYes)
        return;
    DxfElement* el = Elements();
    const int32_t count = Count();
    if (el) {
        const double s = g_viewScale;
        // The radius is five sixths of the geometric mean of the buffer's width and height,
        // converted to world units by the view scale.
        const double radius = 0.8333333333333334 * std::sqrt((g_bufferMaxX / s) * (g_bufferMaxY / s));
        constexpr int32_t kOutside = 999;
        for (int32_t i = 1; i <= count; ++i) {
            DxfElement& e = el[i];
            // `projectionWord` serves as a scratch mark and is reset on every element before it is
            // tested.
            e.projectionWord = 0;
            const bool outside = std::hypot(e.x - g_viewCenterX, e.y - g_viewCenterY) > radius;
            if (outside)
                e.projectionWord = kOutside;
            else if (e.pen == DXF_PEN_DRAW && i > 1 && el[i - 1].projectionWord == kOutside)
                e.pen = DXF_PEN_MOVE;
        }
        int32_t kept = 0;
        for (int32_t i = 1; i <= count; ++i)
            if (el[i].projectionWord != kOutside) el[++kept] = el[i];
        g_dxfElementCount = kept;
        NoteDxfStoreRewritten();
    }
    ClearPick();
    Redraw();
}

// ---- the window's state ----

CDxfInfoDlg* g_dxfInfoDlg = nullptr;

namespace {
std::function<void()> g_dxfInfoWindowFactory;
// The bit of the click flags that means shift is held.
constexpr int32_t kShiftFlag = 0x04;
}  // namespace

CDxfInfoDlg::CDxfInfoDlg() {
    // Registers itself first, because `OnDxfCoordinateInfo` and the view code find the window
    // through this pointer.
    g_dxfInfoDlg = this;
    ClearPick();
    ClearDxfSelection();
    // Default spacing and judging distance of the points to be added from the drawing.
    m_points.m_interval = 5.0;
    m_points.m_judgeDistance = 0.1;
}

CDxfInfoDlg::~CDxfInfoDlg() {
    ClearDxfSelection();
    ClearPick();
    g_dxfMarkedPoints.clear();
    // The pointer is cleared so that `OnDxfCoordinateInfo` opens a new window next time, and the
    // redraw drops the highlights.
    g_dxfInfoDlg = nullptr;
    Redraw();
}

void CDxfInfoDlg::Refresh() {
    if (refreshControls) refreshControls();
}

void CDxfInfoDlg::OnViewClick(int32_t flags, int32_t x, int32_t y) {
    // After a crossing search, the record of points added so far is emptied.
    if (DxfInfoClick(x, y, (flags & kShiftFlag) != 0)) m_points.m_addedPoints.clear();
    Refresh();
}

std::string CDxfInfoDlg::PickField(int id) const {
    // With nothing picked, every field is blank.
    if (g_pickedDxfElement == 0) return "";
    char text[64];
    switch (id) {
        // IDs 1227 to 1229 are the picked point's three coordinates, shown to four decimals; ID
        // 1131 is the element's text, which may be unterminated within its buffer.
        case 1227:
            std::snprintf(text, sizeof text, "%.4f", g_dxfPickX);
            return text;
        case 1228:
            std::snprintf(text, sizeof text, "%.4f", g_dxfPickY);
            return text;
        case 1229:
            std::snprintf(text, sizeof text, "%.4f", g_dxfPickZ);
            return text;
        case 1131:
            return std::string(g_dxfPickText, strnlen(g_dxfPickText, sizeof g_dxfPickText));
        default:
            return "";
    }
}

bool CDxfInfoDlg::DeleteEnabled() const { return g_pickedDxfElement != 0; }
bool CDxfInfoDlg::UndoEnabled() const { return CanUndoAddedPoints(m_points); }

void CDxfInfoDlg::OnDeleteSearched() {
    DeleteSearchedElements();
    Refresh();
}

void CDxfInfoDlg::OnDeleteOutside() {
    DeleteElementsOutsideView();
    Refresh();
}

void CDxfInfoDlg::OnDoubleByteText() {
    // Toggles between 0 and -1.
    g_hideDoubleByteText = g_hideDoubleByteText == 0 ? -1 : 0;
    Redraw();
    Refresh();
}

void CDxfInfoDlg::OnAdd() {
    AddPointsFromDxf(m_points);
    Refresh();
}

void CDxfInfoDlg::OnUndo() {
    UndoAddedPoints(m_points);
    Refresh();
}

void CDxfInfoDlg::OnChangeNear(DxfPointAction action) {
    SetPointsNearPick(m_points, action);
    Refresh();
}

void SetDxfInfoWindowFactory(std::function<void()> open) { g_dxfInfoWindowFactory = std::move(open); }

void OnDxfCoordinateInfo() {
    // A second call closes the open window, through its callback when it has one, otherwise by
    // deleting it directly.
    if (g_dxfInfoDlg) {
        if (g_dxfInfoDlg->closeWindow)
            g_dxfInfoDlg->closeWindow();
        else
            delete g_dxfInfoDlg;
        return;
    }
    if (g_dxfInfoWindowFactory)
        g_dxfInfoWindowFactory();
    else
        new CDxfInfoDlg();  // headless: the state alone
}
