/*
 * Runs the clicks of the point tools on the global point array: modifying a point, adding or
 * deleting one or taking over its attributes, the four-point intersection, toggling validity or
 * naming, and the rectangle applied to a selection. Each handler refuses while busy or with Alt
 * held, finds the point near the cursor with FindPointAtCursor, and then either writes a changed
 * g_editPoint through WritePoints or runs the edit dialog through the hooks of
 * PointToolWindowHooks. g_pickedPoint to g_pickedPoint4 carry picks from click to click, and
 * g_dataChanged and g_redrawMask tell the view what changed. The crossing routines work in
 * differences from the first pick so that large coordinates keep their precision.
 */
#include "pointedit/point_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/busy.h"
#include "platform/encoding.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/area_selection.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "pointedit/point_edit.h"
#include "pointedit/point_input_settings.h"
#include "pointedit/point_list.h"
#include "pointedit/batch_edit.h"
#include "platform/number_field.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace {
constexpr const char* kAskDelete = "削除してよろしいですか？";
constexpr const char* kNoCoordinate = "座標値を決定できません";
constexpr const char* kNewPointCaption = "新規ランダム点登録";
constexpr const char* kOutlineStaysValid = "外周の点は無効にできません。";
constexpr const char* kAskToggle = "選択範囲の有効・無効を切替えます";
constexpr const char* kConfirm = "確認";
constexpr const char* kFourPointCaption = "点追加（４点交点）";
constexpr const char* kLineTooShort = "直線の２点が重なっています。交点を計算できません。";
constexpr const char* kLinesParallel = "２直線が平行です。交点を計算できません。";
constexpr const char* kCrossingTooFar = "交点が選択した点から遠すぎます。点を追加しません。";
constexpr const char* kTriangleFlat = "三角形の３点が一直線上にあります。交点を計算できません。";
constexpr const char* kLineAlongPlane = "直線が三角形の面と平行です。交点を計算できません。";
// Shared by the coincidence test of a line's picks, the parallel tests, the short-line test and
// the flat-triangle test of the crossing routines.
constexpr double kLineTolerance = 0.001;

// True when any bit of flag is set, so Held(flags, kShift | kControl) is true with either key.
bool Held(int32_t flags, int32_t flag) { return (flags & flag) != 0; }
constexpr int32_t kShift = 0x04;
constexpr int32_t kControl = 0x08;

// Clicks wait while a long operation runs and leave the tools alone with Alt held.
bool ClickRefused() { return IsBusy() || IsKeyDown(key::kAlt); }

// Point numbers are 1-based: 1..g_pointCount are points, and 0 stands for none.
bool ValidPoint(int32_t p) { return p > 0 && p <= g_pointCount; }

bool IsOutlineVertex(int32_t p) {
    // The count is clamped to 0..kIndexListMaxVertices so a bad count cannot index past the
    // 1-based list.
    const int32_t n = std::clamp(g_outline.Count(), 0, kIndexListMaxVertices);
    for (int32_t k = 1; k <= n; ++k)
        if (g_outline[k] == p) return true;
    return false;
}

// Edge ends carry a sign, so the absolute value is compared; this is a linear scan over every
// record.
bool IsTinEndPoint(int32_t p) {
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e)
        if (std::abs(g_tinEdges[e].a) == p || std::abs(g_tinEdges[e].b) == p) return true;
    return false;
}

// Fills g_editPoint's name, validity and plot kind from the new-point settings and clears outside;
// coordinates are left to the caller.
void SetNewPointAttributes() {
    CopyPointName(g_editPoint.name, g_newPointName);
    g_editPoint.invalid = static_cast<int16_t>(g_newPointInvalid);
    g_editPoint.plotKind = static_cast<int16_t>(g_newPointPlotMode);
    g_editPoint.outside = 0;
}

void RedrawAll() {
    // A mask of -1 asks for a full redraw, not the partial one that QuickRepaintView or a mask of
    // 1 gives.
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

// The point edit dialog on the point in g_pickedPoint; without a dialog a new point that
// nobody registered is dropped again.
void RunPointEditDialog() {
    if (PointToolWindowHooks().runPointEditDialog)
        PointToolWindowHooks().runPointEditDialog();
    else
        PointEditSession::Close();
}

void ClearFourPicks() { g_pickedPoint = g_pickedPoint2 = g_pickedPoint3 = g_pickedPoint4 = 0; }

// The triangle crossing of the four-point tool: the template from `crossing`, appended as
// a new point, then the edit dialog on it with the triangle shown.
void AddTriangleCrossing(const RandomPoint& crossing, int32_t a, int32_t b, int32_t c) {
    // While the dialog runs, the new point is the first pick, the line's first pick sits in slots
    // 2 and 3, and its second pick in slot 4; all four are cleared at the end.
    g_editPoint = crossing;
    g_pickedPoint4 = g_pickedPoint2;
    g_pickedPoint2 = g_pickedPoint3 = g_pickedPoint;
    // Clears the whole name field so that no byte beyond what CopyPointName writes is left from
    // the crossing.
    std::memset(g_editPoint.name, 0, sizeof g_editPoint.name);
    SetNewPointAttributes();
    const int32_t n = AppendEditPoint();
    // AppendEditPoint gives 0 when it adds nothing; the picks are dropped and no dialog opens.
    if (n == 0) {
        ClearFourPicks();
        return;
    }
    g_pickedPoint = n;
    // When the dialog is already open, only the picks are cleared. Otherwise the closed list a, b,
    // c, a outlines the triangle during the dialog, and ClearPicks with a redraw removes it
    // afterwards.
    if (!PointEditDialogOpen()) {
        g_pickList2.Reset();
        for (int32_t v : {a, b, c, a}) g_pickList2.Append(v);
        RedrawAll();
        RunPointEditDialog();
        ClearPicks();
        ClearFourPicks();
        RedrawAll();
    }
    ClearFourPicks();
}

// Whether (px, py) lies in the triangle or on its sides, decided exactly whichever way the
// triangle turns; a flat one holds nothing. A pick on a line shared by two triangles must
// find one of them (the caller takes the lower record), which a rounded or tolerant side
// test cannot promise.
bool TriangleHolds(const double* xs, const double* ys, double px, double py) {
    // turn is the triangle's winding. The point is outside only when it lies strictly on the
    // opposite side of an edge; a result of 0 (on the edge) passes. For a counterclockwise
    // triangle, turn = +1, and a point right of any edge gives -1 and false. The arrays repeat the
    // first corner, so k + 1 reaches index 3.
    const int turn = OrientSign(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2]);
    if (turn == 0) return false;
    for (int k = 0; k < 3; ++k)
        if (OrientSign(xs[k], ys[k], xs[k + 1], ys[k + 1], px, py) == -turn) return false;
    return true;
}

// A TIN record's search-side triangle, or false when one of its numbers is no point.
bool TriangleOf(int32_t e, int32_t& a, int32_t& b, int32_t& c) {
    const TinEdge& t = g_tinEdges[e];
    // kNoApex means the record has no triangle on the search side.
    if (t.apexSearch == kNoApex) return false;
    a = std::abs(t.a);
    b = std::abs(t.b);
    c = std::abs(t.apexSearch);
    return ValidPoint(a) && ValidPoint(b) && ValidPoint(c);
}
}  // namespace

PointToolWindows& PointToolWindowHooks() {
    // A function-local static: one hooks object, built on first call and shared by every caller;
    // its entries stay empty until someone sets them.
    static PointToolWindows windows;
    return windows;
}

bool PointEditDialogOpen() { return IsToolWindowOpen(ToolWindow::kPointEditDialog); }

// Modes 1 to 3 are DXF snaps; 0 and anything else are not.
bool PointSnapToDxfSet() { return g_pointSnapMode >= 1 && g_pointSnapMode <= 3; }

bool SnapToDxf(int32_t x, int32_t y, DxfSnapHit& hit) {
    if (!PointSnapToDxfSet()) return false;
    return SnapCursorToDxf(static_cast<DxfSnap>(g_pointSnapMode), x, y, hit);
}

// ---- Modify ----

int32_t OnClickModifyPoint(int32_t flags, int32_t x, int32_t y, int32_t snapped) {
    // Shift or Control makes the click do nothing and return 0.
    if (ClickRefused() || Held(flags, kShift | kControl)) return 0;
    int32_t p = 0;
    // A fresh pick under the release is taken when nothing was picked at the press, in the
    // bird's-eye view, or when the stored number is out of range.
    if (g_pickedPoint == 0 || g_birdsEyeOn || !ValidPoint(g_pickedPoint)) {
        p = FindPointAtCursor(x, y, kPointPickRadius2);
        if (!ValidPoint(p)) {
            g_pickedPoint = 0;
            return 0;
        }
        g_editPoint = g_points[p];
    } else {
        // Picked at the press: the point follows the drag, subject to the dialog.
        p = g_pickedPoint;
        g_editPoint = g_points[p];
        // Screen position relative to the viewport centre, with y pointing up.
        g_editPoint.screenX = x - g_viewportCenterX;
        g_editPoint.screenY = g_viewportCenterY - y;
        // Only x and y follow the drag; z keeps the stored point's value.
        if (snapped) {
            g_editPoint.x = g_pickedPointRecord.x;
            g_editPoint.y = g_pickedPointRecord.y;
        } else {
            ClientToGround(x, y, g_editPoint.x, g_editPoint.y);
        }
    }
    // An open dialog is only repainted to show g_editPoint; a closed one is run modally on p.
    if (PointEditDialogOpen()) {
        if (PointToolWindowHooks().repaintPointEditDialog)
            PointToolWindowHooks().repaintPointEditDialog();
    } else {
        g_pickedPoint = p;
        RunPointEditDialog();
    }
    if (IsToolWindowOpen(ToolWindow::kPointList)) SendPointToList(p);
    InvalidateAndUpdateView();
    // Reset so the next press picks afresh.
    g_pickedPoint = 0;
    return p;
}

// ---- Add ----

namespace {
void DeleteLoosePoint(int32_t p) {
    // Ends of TIN edges and outline vertices are kept without a question; only loose points can be
    // deleted here.
    if ((g_tinEdgeCount > 0 && IsTinEndPoint(p)) || IsOutlineVertex(p)) return;
    // Marks p as picked while the question is shown, then clears it either way.
    g_pickedPoint = p;
    QuickRepaintView();
    if (ShowMessage(kAskDelete, "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes) {
        DeletePointKeepingReferences(p);
        g_dataChanged = -1;
    }
    g_pickedPoint = 0;
    RedrawAll();
}

void TakeOverAttributes(int32_t p) {
    const RandomPoint& r = g_points[p];
    g_newPointInvalid = r.invalid;
    g_newPointPlotMode = r.plotKind;
    g_newPointZ = r.z;
    // A name may fill its field without a terminator, so strnlen bounds the copy to the field
    // size.
    const std::string name(r.name, strnlen(r.name, sizeof r.name));
    g_newPointName = CutPointNameText(name);
    // Shows the taken-over elevation with three decimals, and the name converted from CP932 to
    // UTF-8.
    SetStatusText(FormatString("新規点の標高＝ %5.3f ", UnsignedWhenZero(r.z, 3)) + Cp932ToUtf8(g_newPointName));
    if (PointToolWindowHooks().refreshPointInputPanel)
        PointToolWindowHooks().refreshPointInputPanel();
    g_pickedPoint = p;
    QuickRepaintView();
}

void CompleteAddedPoint(int32_t b, bool planView, double pickedZ) {
    g_pickedPoint = b;
    // Method 1 leaves the new point to the dialog; nothing is written here. If the dialog is
    // already open, only a partial redraw is asked for.
    if (g_newPointMethod == 1) {
        if (PointEditDialogOpen()) {
            g_redrawMask = 1;
            return;
        }
        QuickRepaintView();
        RunPointEditDialog();
        return;
    }
    g_dataChanged = -1;
    SetNewPointAttributes();
    // Height: the bird's-eye view uses the picked TIN height; the plan view with method 0 uses
    // g_newPointZ; otherwise z stays as g_editPoint holds it.
    if (!planView)
        g_editPoint.z = pickedZ;
    else if (g_newPointMethod == 0)
        g_editPoint.z = g_newPointZ;
    if (RefusePointBeyondColumns(b, g_editPoint)) {
        // When b was the slot just past the end, the end marker is set again, so the refused slot
        // does not count as a point.
        if (b == g_pointCount + 1) SetPointEndMarker();
        g_pickedPoint = 0;
        RedrawAll();
        return;
    }
    WritePoints()[b] = g_editPoint;
    g_addedPointsInMode = b;
    // b one past the end means a true append: the count grows, the point joins g_pickList2, and
    // g_addedPointsInMode becomes -1. A lower b reuses a slot, and g_addedPointsInMode keeps its
    // number.
    if (b == g_pointCount + 1) {
        g_pickList2.Append(b);
        ++g_pointCount;
        g_addedPointsInMode = -1;
        SetPointEndMarker();
    }
    g_pointsPresent = 1;
    IncludePointInExtents(b);
    RedrawAll();
}
}  // namespace

void OnClickAddPoint(int32_t flags, int32_t x, int32_t y) {
    if (ClickRefused() || Held(flags, kControl)) return;
    const bool shift = Held(flags, kShift);
    // In the bird's-eye view, Shift does nothing, and a point comes only from a TIN pick with no
    // snap mode. The pixel is taken relative to the buffer centre.
    if (g_birdsEyeOn) {
        if (shift) return;
        double px = 0, py = 0, pz = 0;
        int32_t b = 0;
        if (g_pointSnapMode == 0 &&
            PickTinPoint3D(x - g_bufferMaxX / 2, g_bufferMaxY / 2 - y, px, py, pz) != 0) {
            g_editPoint.x = px;
            g_editPoint.y = py;
            g_editPoint.z = pz;
            SetNewPointAttributes();
            b = AppendEditPointIfFree();
        }
        if (b == 0) {
            ShowMessage(kNoCoordinate, kNewPointCaption, msg::kOk | msg::kIconError);
            return;
        }
        CompleteAddedPoint(b, false, pz);
        return;
    }
    // The add tool's radius is √60, about 7.7 pixels, against about 69 for picking (√4800). So a
    // click must land close to an existing point to hit it.
    const int32_t p = FindPointAtCursor(x, y, kAddToolHitRadius2);
    if (ValidPoint(p)) {
        if (shift)
            TakeOverAttributes(p);
        else
            DeleteLoosePoint(p);
        return;
    }
    // Shift away from any point does nothing.
    if (shift) return;
    SetNewPointAttributes();
    if (g_newPointMethod == 0) g_editPoint.z = g_newPointZ;
    int32_t b = 0;
    if (PointSnapToDxfSet()) {
        DxfSnapHit hit;
        // A DXF snap that finds nothing adds no point.
        if (!SnapToDxf(x, y, hit)) return;
        g_editPoint.x = hit.x;
        g_editPoint.y = hit.y;
        b = AppendEditPointIfFree();
    } else {
        b = AppendPointAtCursor(x, y);
    }
    if (b == 0) return;
    CompleteAddedPoint(b, true, 0);
}

// ---- Four-point intersection ----

PickedLinesCrossing CrossPickedLines(double ax, double ay, double bx, double by, double cx,
                                     double cy, double dx, double dy, double* x, double* y) {
    // Either line whose two picks lie within the tolerance has no direction.
    if (PointsCoincide(ax, ay, bx, by, kLineTolerance) ||
        PointsCoincide(cx, cy, dx, dy, kLineTolerance))
        return PickedLinesCrossing::kShortLine;
    // Each line's direction from its own picks and the rest as differences from A: near
    // 1e6 the coordinates themselves would cancel, and a short second line measured from A
    // would lose its direction.
    const double ux = bx - ax, uy = by - ay, vx = dx - cx, vy = dy - cy;
    const double px[4] = {0, ux, cx - ax, dx - ax};
    const double py[4] = {0, uy, cy - ay, dy - ay};
    const double l1 = std::hypot(ux, uy);
    const double l2 = std::hypot(vx, vy);
    // |sin| of the angle between the lines times the longer one against the tolerance.
    const double cross = ux * vy - uy * vx;
    if (!(std::fabs(cross) * std::max(l1, l2) > kLineTolerance * l1 * l2))
        return PickedLinesCrossing::kParallel;
    // Cramer's rule for A + t (B - A) = C + s (D - C).
    const double t = (px[2] * vy - py[2] * vx) / cross;
    const double ix = t * ux, iy = t * uy;
    // nearest is the crossing's distance to the closest of the four picks; span is the largest
    // distance between any two picks. Picks 10 apart allow a crossing up to 1000 from the nearest
    // one.
    double span = 0, nearest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) {
        nearest = std::min(nearest, std::hypot(ix - px[i], iy - py[i]));
        for (int j = i + 1; j < 4; ++j)
            span = std::max(span, std::hypot(px[j] - px[i], py[j] - py[i]));
    }
    if (!(nearest <= kCrossingReach * span)) return PickedLinesCrossing::kTooFar;
    *x = ax + ix;
    *y = ay + iy;
    return PickedLinesCrossing::kFound;
}

PickedPlaneCrossing CrossPickedLineAndPlane(const RandomPoint& p, const RandomPoint& q,
                                            const RandomPoint& t1, const RandomPoint& t2,
                                            const RandomPoint& t3, double* x, double* y, double* z) {
    // Everything as differences: near 1e6 the coordinates themselves would cancel, and the
    // triangle's sides taken through P, far off, would lose a small triangle's plane.
    struct V {
        double x, y, z;
    };
    const auto diff = [](const RandomPoint& r, const RandomPoint& s) { return V{r.x - s.x, r.y - s.y, r.z - s.z}; };
    const auto sub = [](V a, V b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; };
    const auto dot = [](V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const auto len = [&dot](V a) { return std::sqrt(dot(a, a)); };
    // picks[0] is P itself at the origin, so the five entries are P, Q, T1, T2 and T3 relative to
    // P.
    const V picks[5] = {{0, 0, 0}, diff(q, p), diff(t1, p), diff(t2, p), diff(t3, p)};
    const V u = picks[1];
    const double lineLength = len(u);
    if (!(lineLength > kLineTolerance)) return PickedPlaneCrossing::kShortLine;
    const V a = diff(t2, t1), b = diff(t3, t1);
    // n = a × b, normal to the plane; its length is twice the triangle's area.
    const V n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const double normal = len(n);
    const double side = std::max({len(a), len(b), len(sub(b, a))});
    // Example: sides near 10 with a height of 0.0005 give normal = 0.005, which is not above 0.001
    // × 10 = 0.01, so the triangle is flat.
    if (!(normal > kLineTolerance * side)) return PickedPlaneCrossing::kFlatTriangle;
    // |sin| of the angle between the line and the plane times the longer of the two.
    const double across = dot(n, u);
    // dot(n, u) equals |n|·|u|·sinφ, with φ the angle between the line and the plane; the test
    // mirrors the one for two lines.
    if (!(std::fabs(across) * std::max(lineLength, side) > kLineTolerance * normal * lineLength))
        return PickedPlaneCrossing::kParallel;
    // The plane condition dot(n, t·u − (T1 − P)) = 0 gives t = dot(n, T1 − P) / dot(n, u), and
    // picks[2] holds T1 − P.
    const double t = dot(n, picks[2]) / across;
    const V c{t * u.x, t * u.y, t * u.z};
    // Unlike the two-line case, the span and the nearest pick include P and Q as well as the three
    // corners.
    double span = 0, nearest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 5; ++i) {
        nearest = std::min(nearest, len(sub(c, picks[i])));
        for (int j = i + 1; j < 5; ++j) span = std::max(span, len(sub(picks[j], picks[i])));
    }
    if (!(nearest <= kCrossingReach * span)) return PickedPlaneCrossing::kTooFar;
    *x = p.x + c.x;
    *y = p.y + c.y;
    *z = p.z + c.z;
    return PickedPlaneCrossing::kFound;
}

namespace {
// The crossing of the picked line with the plane of points a, b, c.
PickedPlaneCrossing CrossPickedLineWith(int32_t a, int32_t b, int32_t c, RandomPoint& crossing) {
    double x = 0, y = 0, z = 0;
    // The line runs from the first pick to the second; the caller has both slots filled.
    const PickedPlaneCrossing r = CrossPickedLineAndPlane(g_points[g_pickedPoint], g_points[g_pickedPoint2],
                                                          g_points[a], g_points[b], g_points[c], &x, &y, &z);
    if (r == PickedPlaneCrossing::kFound) {
        // Starts from an empty point, so only x, y and z carry over into the new point.
        crossing = RandomPoint{};
        crossing.x = x;
        crossing.y = y;
        crossing.z = z;
    }
    return r;
}

void TellNoPlaneCrossing(PickedPlaneCrossing r) {
    RedrawAll();
    // Each refusal has its message; anything else is reported as too far.
    ShowMessage(r == PickedPlaneCrossing::kShortLine       ? kLineTooShort
                : r == PickedPlaneCrossing::kFlatTriangle ? kTriangleFlat
                : r == PickedPlaneCrossing::kParallel     ? kLineAlongPlane
                                                          : kCrossingTooFar,
                kFourPointCaption, msg::kOk | msg::kIconWarning);
}
}  // namespace

void OnClickFourPointIntersection(int32_t flags, int32_t x, int32_t y) {
    // A running dialog blocks the tool. A, B and C come one per click; then Shift picks D and a
    // further click E for the plane C D E, or a plain click gives D for the crossing of the lines.
    if (ClickRefused() || PointEditDialogOpen()) return;
    const bool shift = Held(flags, kShift);
    int32_t p = FindPointAtCursor(x, y, kPointPickRadius2);
    if (!ValidPoint(p)) p = 0;
    // A point already held in the first three slots is ignored, so a line never gets twin picks.
    if (p != 0 && (p == g_pickedPoint || p == g_pickedPoint2 || p == g_pickedPoint3)) return;
    if (g_pickedPoint == 0) {
        if (p) g_pickedPoint = p;
    } else if (g_pickedPoint2 == 0) {
        // p may be 0 here, which leaves the slot empty so the next click lands in this branch
        // again.
        g_pickedPoint2 = p;
    } else if (g_pickedPoint3 == 0) {
        // Shift at the third pick, with more than three TIN records, crosses the line with the
        // triangle under the cursor, in whichever view is shown.
        if (shift && g_tinEdgeCount > 3) {
            const int32_t e =
                g_birdsEyeOn ? FindTinTriangleAtCursor3D(x, y) : FindTinTriangleAtCursor(x, y);
            int32_t a = 0, b = 0, c = 0;
            if (e == 0 || !TriangleOf(e, a, b, c)) return;
            RandomPoint crossing{};
            const PickedPlaneCrossing r = CrossPickedLineWith(a, b, c, crossing);
            // Refused, the line stays picked for another triangle.
            if (r != PickedPlaneCrossing::kFound) {
                TellNoPlaneCrossing(r);
                return;
            }
            AddTriangleCrossing(crossing, a, b, c);
        } else {
            g_pickedPoint3 = p;
        }
    } else if (g_pickedPoint4 != 0) {
        // The triangle third, fourth and this point.
        if (p == 0) return;
        RandomPoint crossing{};
        const int32_t t3 = g_pickedPoint3, t4 = g_pickedPoint4;
        // Stored picks that are no longer point numbers drop every pick.
        if (!ValidPoint(t3) || !ValidPoint(t4)) {
            ClearFourPicks();
        } else if (const PickedPlaneCrossing r = CrossPickedLineWith(t3, t4, p, crossing);
                   r != PickedPlaneCrossing::kFound) {
            ClearFourPicks();
            TellNoPlaneCrossing(r);
        } else {
            AddTriangleCrossing(crossing, t3, t4, p);
        }
    } else if (shift) {
        if (p) g_pickedPoint4 = p;
    } else {
        if (p == 0) return;
        const RandomPoint &a = g_points[g_pickedPoint], &b = g_points[g_pickedPoint2];
        const RandomPoint &c = g_points[g_pickedPoint3], &d = g_points[p];
        double ix = 0, iy = 0;
        const PickedLinesCrossing r =
            CrossPickedLines(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &ix, &iy);
        if (r != PickedLinesCrossing::kFound) {
            ClearFourPicks();
            RedrawAll();
            ShowMessage(r == PickedLinesCrossing::kShortLine ? kLineTooShort
                        : r == PickedLinesCrossing::kParallel ? kLinesParallel
                                                               : kCrossingTooFar,
                        kFourPointCaption, msg::kOk | msg::kIconWarning);
            return;
        }
        // Takes a new slot; the position from the pixel passed is replaced by the crossing below.
        const int32_t n = AppendPointAtCursor(0, 0);
        if (n == 0) {
            ClearFourPicks();
            RedrawAll();
            return;
        }
        g_editPoint.x = ix;
        g_editPoint.y = iy;
        g_pickedPoint = n;
        SetNewPointAttributes();
        g_editPoint.z = 0;
        GetTinZ(ix, iy);
        WritePoints()[n] = g_editPoint;
        if (!PointEditDialogOpen()) {
            // Only the new point stays marked while the dialog runs; the slots are cleared again
            // afterwards for the case where the dialog was already open.
            g_pickedPoint2 = g_pickedPoint3 = g_pickedPoint4 = 0;
            RedrawAll();
            RunPointEditDialog();
        }
        g_pickedPoint2 = g_pickedPoint3 = g_pickedPoint4 = 0;
    }
    // Repaints so the current picks show.
    QuickRepaintView();
}

// ---- Valid and invalid ----

namespace {
// The letter A..Z held: the first (or last) in alphabetical order; 0 for none.
int HeldLetter(bool last) {
    // Scans A to Z: with last false it stops at the first held; with last true it keeps the last
    // one held.
    int found = 0;
    for (int k = 'A'; k <= 'Z'; ++k) {
        if (!IsKeyDown(k)) continue;
        found = k;
        if (!last) break;
    }
    return found;
}

bool DigitHeld() {
    for (int k = '0'; k <= '9'; ++k)
        if (IsKeyDown(k)) return true;
    return false;
}

void SetLetterName(RandomPoint& r, int letter) {
    // The name becomes an underscore and the letter, with every other byte zero.
    std::memset(r.name, 0, sizeof r.name);
    r.name[0] = '_';
    r.name[1] = static_cast<char>(letter);
}

// Empties a name; the tenth byte goes too, which drops a cached name colour.
void EmptyName(RandomPoint& r) {
    // Only bytes 0 and 9 are cleared; the rest of the field is left as it was.
    r.name[0] = 0;
    r.name[9] = 0;
}
}  // namespace

void OnClickToggleValid(int32_t flags, int32_t x, int32_t y) {
    if (ClickRefused() || Held(flags, kShift | kControl)) return;
    const int32_t p = FindPointAtCursor(x, y, kPointPickRadius2);
    if (!ValidPoint(p)) return;
    g_pickedPoint = p;
    g_dataChanged = -2;
    g_addedPointsInMode = 0;
    g_redrawMask = -1;
    RandomPoint& r = WritePoints()[p];
    // Order decides: Space or a digit empties the name, a letter names the point, and only then is
    // validity toggled. Outline vertices can be made valid but never invalid.
    if (IsKeyDown(key::kSpace) || DigitHeld()) {
        EmptyName(r);
    } else if (const int letter = HeldLetter(false)) {
        SetLetterName(r, letter);
    } else if (r.invalid != 0) {
        r.invalid = 0;
    } else if (IsOutlineVertex(p)) {
        ShowMessage(kOutlineStaysValid, "", msg::kOk | msg::kIconInformation);
    } else {
        r.invalid = 1;
    }
    InvalidateAndUpdateView();
}

int32_t ToggleValidInSelection() {
    bool nameMode = false;
    int letter = 0;
    // Space empties names, and the last letter held names them. Insert and Delete are checked
    // first and override both.
    if (IsKeyDown(key::kSpace)) {
        nameMode = true;
    } else if ((letter = HeldLetter(true)) != 0) {
        nameMode = true;
    }
    auto selected = [](const RandomPoint& r) { return (r.flags & POINT_FLAG_NEW_SELECTION) != 0; };
    auto outline = [](const RandomPoint& r) { return (r.flags & POINT_FLAG_OUTLINE_VERTEX) != 0; };
    // Insert validates and Delete invalidates the selected points without a question, leaving the
    // selection flags to the caller.
    if (IsKeyDown(vkey::kInsert)) {
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (selected(WritePoints()[i])) WritePoints()[i].invalid = 0;
    } else if (IsKeyDown(vkey::kDelete)) {
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (selected(WritePoints()[i]) && !outline(WritePoints()[i])) WritePoints()[i].invalid = 1;
    } else {
        // Only a plain toggle asks; answering No returns 0 with nothing changed.
        if (!nameMode && ShowMessage(kAskToggle, kConfirm, msg::kYesNo | msg::kIconQuestion) !=
                             msg::kIdYes)
            return 0;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            RandomPoint& r = WritePoints()[i];
            if (!selected(r)) continue;
            r.flags &= static_cast<uint8_t>(~POINT_FLAG_NEW_SELECTION);
            if (nameMode) {
                if (letter)
                    SetLetterName(r, letter);
                else
                    EmptyName(r);
            } else if (!outline(r)) {
                // Outline vertices keep their state; other selected points flip.
                r.invalid = r.invalid == 0 ? 1 : 0;
            }
        }
    }
    // Every branch that reaches here counts as a change, so the caller repaints fully.
    g_dataChanged = -1;
    return 1;
}

int32_t ApplyPointToolRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (IsBusy() || g_pointCount <= 0) return 0;
    // The count of points marked with the new-selection flag inside the rectangle.
    const int32_t count = MarkPointsInClientRect(left, top, right, bottom);
    int32_t result = 0;
    if (count > 0) {
        if (g_pointEditState == POINT_EDIT_VALID_INVALID)
            result = ToggleValidInSelection();
        else if (g_pointEditState == POINT_EDIT_BATCH)
            result = ApplyBatchEditToSelection();
    }
    // The flags are cleared whatever happened, so the next rectangle starts with no selection.
    ClearPointFlags(POINT_FLAG_NEW_SELECTION);
    return result;
}

// ---- Triangles under the cursor ----

int32_t FindTinTriangleAtCursor(int32_t x, int32_t y) {
    // Fewer than five records give 0. The scan returns the first record that holds the point, so a
    // pick on a shared side gets the lower record.
    if (g_tinEdgeCount < 5) return 0;
    double wx = 0, wy = 0;
    ClientToGround(x, y, wx, wy);
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        int32_t a = 0, b = 0, c = 0;
        if (!TriangleOf(e, a, b, c)) continue;
        const double xs[4] = {g_points[a].x, g_points[b].x, g_points[c].x, g_points[a].x};
        const double ys[4] = {g_points[a].y, g_points[b].y, g_points[c].y, g_points[a].y};
        if (TriangleHolds(xs, ys, wx, wy)) return e;
    }
    return 0;
}

int32_t FindTinTriangleAtCursor3D(int32_t x, int32_t y) {
    if (g_tinEdgeCount < 5) return 0;
    // Brings every point's screen position up to date before the projected triangles are tested.
    PlaceEveryPoint();
    // The cursor relative to the viewport centre with y up, the same frame as screenX and screenY.
    const double cx = x - g_viewportCenterX, cy = g_viewportCenterY - y;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        int32_t a = 0, b = 0, c = 0;
        if (!TriangleOf(e, a, b, c)) continue;
        const RandomPoint &pa = g_points[a], &pb = g_points[b], &pc = g_points[c];
        // A record is skipped when the hidden value of a or b is 1, or when either has bit 2 set.
        if (pa.hidden == 1 || pb.hidden == 1 || ((pa.hidden | pb.hidden) & 2) != 0) continue;
        const double xs[4] = {double(pa.screenX), double(pb.screenX), double(pc.screenX),
                              double(pa.screenX)};
        const double ys[4] = {double(pa.screenY), double(pb.screenY), double(pc.screenY),
                              double(pa.screenY)};
        if (TriangleHolds(xs, ys, cx, cy)) return e;
    }
    return 0;
}
