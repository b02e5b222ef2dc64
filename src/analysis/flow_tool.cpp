/*
 * Ties the flow-path window, the mouse on the view and the two paint steps to the shared
 * g_flowSettings. CFlowDlg handlers and OnFlowMouse change the settings and ask for a redraw.
 * DrawFlowPaths then traces the paths and rasterises them into the back buffer before the blit,
 * and DrawFlowArea draws the area frame over the window after it. A press saves
 * g_flowSettingsBackup, and a second press during a drag restores it, which cancels the drag.
 * g_flowDragState carries which corner, or which new point or area, a drag is making from press
 * through moves to release.
 */
#include "analysis/flow_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "model/geometry.h"
#include "model/pick_reset.h"
#include "model/point_followers.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "pointedit/edit_point.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/pick_overlay.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_state.h"
#include "view/view_transform.h"

CFlowDlg* g_flowDlg = nullptr;
int32_t g_flowDragState = 0;

namespace {
constexpr int32_t kButtonDown = 0x201, kButtonUp = 0x202, kMove = 0x200;

std::function<void()> g_flowWindowFactory;
// -1000 marks no press; each release puts it back.
int32_t g_pressX = -1000, g_pressY = -1000;
// Set by each press so that the first move of a new-area drag takes the area origin from the press
// point.
bool g_firstMove = false;

bool FlowModeOn() { return g_toolMode == MODE_OUTLINE_EDIT && g_outlineEditState == OUTLINE_EDIT_FLOW_PATH; }

void RedrawForChange() {
    // DrawFlowPaths draws only for a mask of 1 or -1; -1 is taken when old drawings are not kept.
    g_redrawMask = g_flowSettings.redrawAll ? -1 : 1;
    InvalidateAndUpdateView();
}

// Swaps the red and blue bytes: COLORREF 0xFF8080 becomes 0x8080FF, the order the back buffer
// takes.
uint32_t BufferOrder(uint32_t colorRef) {
    return (colorRef & 0xFF) << 16 | (colorRef & 0xFF00) | (colorRef >> 16 & 0xFF);
}

struct Screen {
    bool on;
    int32_t column, row;  // offsets from the viewport centre, row up
};
Screen Project(const FlowPoint& p) {
    RandomPoint r{};
    r.x = p.x;
    r.y = p.y;
    r.z = p.z;
    ProjectRecord(r);
    return Screen{r.hidden == 0, r.screenX, r.screenY};
}

// The cursor's ground position; false where there is none (bird's-eye off the TIN).
bool CursorPosition(int32_t x, int32_t y, FlowPoint& p) {
    // In plan view the pixel maps straight to ground: columns give east (y), rows give north (x),
    // both divided by g_viewScale.
    if (g_birdsEyeOn) return PickTinPoint3D(x - g_bufferMaxX / 2, g_bufferMaxY / 2 - y, p.x, p.y, p.z) != 0;
    p.y = g_viewCenterY + (x - g_bufferMaxX / 2) / g_viewScale;
    p.x = g_viewCenterX + (g_bufferMaxY / 2 - y) / g_viewScale;
    // z is g_editPoint.z when GetTinZ returns nonzero, else 0.
    p.z = GetTinZ(p.x, p.y) != 0 ? g_editPoint.z : 0.0;
    return true;
}

double TinZ(const FlowPoint& p, double fallback) {
    double z = fallback;
    // The fallback also stands when no triangle is found, since the z then read is discarded.
    return LocateTinTriangle(p.x, p.y, &z) != 0 ? z : fallback;
}

// The square's window corners (origin, end, far end, far origin) as inverted rubber lines.
void RubberSquare() {
    const FlowSettings& s = g_flowSettings;
    const FlowPoint corners[4] = {s.areaOrigin, s.areaEnd, s.areaFarEnd, s.areaFarOrigin};
    int32_t wx[4], wy[4];
    for (int k = 0; k < 4; ++k) {
        const Screen sc = Project(corners[k]);
        wx[k] = g_viewportCenterX + sc.column;
        wy[k] = g_viewportCenterY - sc.row;
    }
    // Rebuilt on every move; (k + 1) % 4 closes the fourth edge back to the origin.
    g_rubberLines.clear();
    for (int k = 0; k < 4; ++k)
        g_rubberLines.push_back(RubberLine{wx[k], wy[k], wx[(k + 1) % 4], wy[(k + 1) % 4], true, {}});
}

void FarCornersFromEnd(FlowSettings& s) {
    // Adds the end's offset turned a quarter: origin (0,0) and end (10,0) give far end (10,-10)
    // and far origin (0,-10), a square with side |end − origin|.
    const double px = s.areaEnd.y - s.areaOrigin.y, py = -(s.areaEnd.x - s.areaOrigin.x);
    s.areaFarEnd = FlowPoint{s.areaEnd.x + px, s.areaEnd.y + py, s.areaEnd.z};
    s.areaFarOrigin = FlowPoint{s.areaOrigin.x + px, s.areaOrigin.y + py, s.areaOrigin.z};
}

// The dragged corner at the position; the others follow.
void MoveCorner(int32_t state, const FlowPoint& q) {
    FlowSettings& s = g_flowSettings;
    // The origin is read before the switch because case 1 replaces it.
    const FlowPoint o = s.areaOrigin;
    switch (state) {
        case 1:
            s.areaOrigin = q;
            UpdateFlowAreaCorners(s);
            break;
        case 2:
            s.areaEnd = q;
            FarCornersFromEnd(s);
            break;
        case 3:
            s.areaFarEnd = q;
            // Dragging the far end keeps the origin and makes origin–far end the diagonal; the
            // other two corners lie at its midpoint ± half of it turned. With o=(0,0) and
            // q=(10,-10) this gives end (10,0) and far origin (0,-10).
            s.areaEnd = FlowPoint{(o.x + q.x) / 2 - (q.y - o.y) / 2, (o.y + q.y) / 2 + (q.x - o.x) / 2, q.z};
            s.areaFarOrigin = FlowPoint{(o.x + q.x) / 2 + (q.y - o.y) / 2, (o.y + q.y) / 2 - (q.x - o.x) / 2, q.z};
            break;
        case 4: {
            s.areaFarOrigin = q;
            // Dragging the far origin keeps the origin–far origin side, and the end is that side
            // turned the other way: q=(0,-10) gives end (10,0) and far end (10,-10).
            const double px = q.x - o.x, py = q.y - o.y;
            s.areaEnd = FlowPoint{o.x - py, o.y + px, q.z};
            s.areaFarEnd = FlowPoint{s.areaEnd.x + px, s.areaEnd.y + py, q.z};
            break;
        }
        default:
            break;
    }
}

bool Near(const FlowPoint& corner, int32_t x, int32_t y, int32_t limit) {
    const Screen sc = Project(corner);
    // Strict limit on both axes, and only for a corner that is not hidden.
    return sc.on && std::abs(g_viewportCenterX + sc.column - x) < limit &&
           std::abs(g_viewportCenterY - sc.row - y) < limit;
}

void DrawSegment(const Screen& a, const Screen& b, uint32_t color, bool thick) {
    g_lineColor = color;
    g_lineX0 = g_viewportCenterX + a.column;
    g_lineY0 = g_viewportCenterY + a.row;
    g_lineX1 = g_viewportCenterX + b.column;
    g_lineY1 = g_viewportCenterY + b.row;
    if (thick)
        DrawThickLine();
    else
        DrawLine();
}
}  // namespace

CFlowDlg::CFlowDlg() {
    // Drawing starts off; the backup makes a first cancelled drag restore these settings.
    g_flowDlg = this;
    g_flowSettings.enabled = 0;
    g_flowSettingsBackup = g_flowSettings;
}

CFlowDlg::~CFlowDlg() {
    g_flowSettings.enabled = 0;
    if (g_flowDlg == this) g_flowDlg = nullptr;
    // Leaves the flow sub-state so that FlowModeOn no longer holds once the window is gone.
    if (g_outlineEditState == OUTLINE_EDIT_FLOW_PATH) g_outlineEditState = 0;
}

void CFlowDlg::EditLeft(int control, const std::string& text) {
    // FlowEditLeft receives at most 250 characters.
    const std::string cut = text.substr(0, 250);
    if (FlowEditLeft(control, cut.c_str())) RedrawForChange();
    if (repaintWindow) repaintWindow();
}

void CFlowDlg::OnRedraw() {
    g_flowSettings.kind = FLOW_AREA;
    g_flowSettings.enabled = 1;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void CFlowDlg::OnClear() {
    g_flowSettings.kind = FLOW_POINT;
    g_flowSettings.enabled = 0;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

// Keeping old drawings gives redrawAll 0, so later changes redraw with mask 1.
void CFlowDlg::SetKeepOld(bool checked) { g_flowSettings.redrawAll = checked ? 0 : 1; }

void CFlowDlg::SetColor(bool line, uint32_t colorRef) {
    FlowSettings& s = g_flowSettings;
    (line ? s.lineColor : s.arrowColor) = colorRef;
    // Both buffer colours are recomputed, so the colour not chosen stays in step as well.
    s.lineColorBuffer = BufferOrder(s.lineColor);
    s.arrowColorBuffer = BufferOrder(s.arrowColor);
    RedrawForChange();
    if (repaintWindow) repaintWindow();
}

void CFlowDlg::OnOK() {
    if (g_flowSettings.enabled) {
        g_flowSettings.enabled = 0;
        g_redrawMask = -1;
        InvalidateAndUpdateView();
    }
    if (closeWindow) closeWindow();
}

void SetFlowWindowFactory(std::function<void()> open) { g_flowWindowFactory = std::move(open); }

void OnFlowPath() {
    // Without a TIN there is nothing to trace: the message below, and no window. An edit can
    // leave the TIN marked with every record gone.
    const bool noTin = !g_flowDlg && !FlowModeOn() && (g_tinPresent == 0 || g_tinEdgeCount < 1);
    // A call toggles: an open window is closed (or deleted when it has no close hook); otherwise
    // the factory opens one.
    if (g_flowDlg) {
        if (g_flowDlg->closeWindow)
            g_flowDlg->closeWindow();
        else
            delete g_flowDlg;
    } else if (g_flowWindowFactory && !noTin) {
        g_flowWindowFactory();
    }
    // The mode was on, so this call turns it off and stops here.
    if (FlowModeOn()) {
        ResetToolMode();
        ClearPickedPoints();
        InvalidateAndUpdateView();
        return;
    }
    ResetToolMode();
    CloseToolWindows();
    // Checked again after the reset so that the message follows the other tools being closed.
    if (g_tinPresent == 0 || g_tinEdgeCount < 1) {
        ShowMessage("三角網が計算されていません", "", msg::kOk | msg::kIconInformation);
        return;
    }
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_FLOW_PATH;
    ClearPickedPoints();
    ClearPicks();
    ClearPickList();
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void DrawFlowPaths() {
    if (!g_flowDlg) {
        // A missing window turns the mode off, and a window outside the mode is closed, so the two
        // stay in step at each paint.
        if (FlowModeOn()) g_toolMode = g_outlineEditState = 0;
        return;
    }
    if (!FlowModeOn()) {
        if (g_flowDlg->closeWindow) g_flowDlg->closeWindow();
        return;
    }
    FlowSettings& s = g_flowSettings;
    // Nothing is traced unless drawing is on, the mask asks for this layer and a back buffer
    // exists.
    if (!s.enabled || (g_redrawMask != 1 && g_redrawMask != -1) || !g_backBufferPixels) return;
    std::vector<FlowPoint> starts;
    if (s.kind == FLOW_AREA) {
        SetStatusText("標高計算中...");
        starts = FlowAreaStartPoints(s);
    } else {
        starts.push_back(s.startPoint);
    }
    if (starts.empty()) {
        SetStatusText("");
        return;
    }
    SetStatusText("流水線描画中...");
    std::vector<FlowPath> paths;
    try {
        paths = TraceFlowPaths(starts);
    } catch (const std::bad_alloc&) {
        // Without the work memory nothing is traced; the paths go off until drawn again.
        s.enabled = 0;
        SetStatusText("");
        ShowMessage("メモリーが不足しています。", "流水経路", msg::kOk | msg::kIconError);
        return;
    }
    // g_penSize is restored after the thick lines and points are drawn.
    const int32_t savedPen = g_penSize;
    std::vector<Screen> marks;
    for (const FlowPath& path : paths) {
        if (path.vertices.size() < 2) continue;
        std::vector<Screen> screen(path.vertices.size());
        for (size_t k = 0; k < path.vertices.size(); ++k) screen[k] = Project(path.vertices[k]);
        // Start marks are kept only where the first segment shows, and are plotted after every
        // line so that they lie on top.
        if (screen[0].on && screen[1].on) marks.push_back(screen[0]);
        for (size_t k = 1; k < screen.size(); ++k)
            if (screen[k - 1].on && screen[k].on) DrawSegment(screen[k - 1], screen[k], s.lineColorBuffer, true);
        if (s.arrowInterval <= 0) continue;
        // Arrows on the segments shown on the screen and long enough there.
        auto room = [](const FlowPoint& a, const FlowPoint& b) {
            const Screen sa = Project(a), sb = Project(b);
            const double dx = sb.column - sa.column, dy = sb.row - sa.row;
            // Below √3 pixels (squared length under 3), or with an end hidden, the segment gets no
            // arrow.
            return sa.on && sb.on && dx * dx + dy * dy >= 3 ? std::sqrt(dx * dx + dy * dy) : 0.0;
        };
        std::vector<size_t> segments;
        const std::vector<FlowPoint> arrows = FlowArrowPoints(path.vertices, s.arrowInterval, room, &segments);
        for (size_t k = 0; k < arrows.size(); ++k) {
            const Screen at = Project(arrows[k]);
            if (!at.on) continue;
            // segments[k] is at least 1, so the segment runs from k−1 to k.
            const Screen &a = screen[segments[k] - 1], &b = screen[segments[k]];
            const double dx = b.column - a.column, dy = b.row - a.row;
            const double f = 11.0 / std::sqrt(dx * dx + dy * dy);
            // A segment of no length gives no number: SaturatedTrunc makes it 0.
            const Screen one{true, at.column - SaturatedTrunc<int32_t>(f * (0.9397 * dx - 0.342 * dy)),
                             at.row - SaturatedTrunc<int32_t>(f * (0.342 * dx + 0.9397 * dy))};
            const Screen two{true, at.column - SaturatedTrunc<int32_t>(f * (0.9397 * dx + 0.342 * dy)),
                             at.row - SaturatedTrunc<int32_t>(f * (0.9397 * dy - 0.342 * dx))};
            DrawSegment(at, one, s.arrowColorBuffer, false);
            DrawSegment(at, two, s.arrowColorBuffer, false);
        }
    }
    g_rasterColor = 0xFF80FF;
    for (const Screen& m : marks) PlotPoint(g_viewportCenterX + m.column, g_viewportCenterY + m.row);
    g_penSize = savedPen;
    SetStatusText("");
}

void DrawFlowArea(OverlayCanvas& canvas) {
    FlowSettings& s = g_flowSettings;
    if (!g_flowDlg || s.kind != FLOW_AREA || !s.enabled) return;
    // The far corners and their heights are refreshed at each paint; off the TIN they take the
    // origin's z.
    FarCornersFromEnd(s);
    s.areaFarEnd.z = TinZ(s.areaFarEnd, s.areaOrigin.z);
    s.areaFarOrigin.z = TinZ(s.areaFarOrigin, s.areaOrigin.z);
    const FlowPoint corners[4] = {s.areaOrigin, s.areaEnd, s.areaFarEnd, s.areaFarOrigin};
    int32_t wx[4], wy[4];
    for (int k = 0; k < 4; ++k) {
        const Screen sc = Project(corners[k]);
        // Only a hidden origin stops the frame; the other corners are drawn wherever they project.
        if (k == 0 && !sc.on) return;
        wx[k] = g_viewportCenterX + sc.column;
        wy[k] = g_viewportCenterY - sc.row;
    }
    canvas.FillRect(wx[0] - 3, wy[0] - 3, wx[0] + 3, wy[0] + 3, 0x0000FF);
    for (int k = 1; k < 4; ++k) canvas.FillRect(wx[k] - 2, wy[k] - 2, wx[k] + 2, wy[k] + 2, 0x00FFFF);
    canvas.SetPen(0xFF8080);
    canvas.SetDashed(true);
    canvas.MoveTo(wx[0], wy[0]);
    // k reaches 4 so that the dashed outline closes at the origin.
    for (int k = 1; k <= 4; ++k) canvas.LineTo(wx[k % 4], wy[k % 4]);
    canvas.SetDashed(false);
}

int32_t OnFlowMouse(int32_t message, int32_t flags, int32_t x, int32_t y) {
    // With Ctrl or Alt held, the event is left to the view.
    if ((flags & kMouseFlagControl) || IsKeyDown(key::kAlt)) return 0;
    // The start and the area lie on the TIN as shown: nothing while the points are turned
    // (the release of the flow tool is refused with the word).
    if (SurveyFrameTurned()) return 0;
    if (!g_flowDlg) {
        if (FlowModeOn()) g_toolMode = g_outlineEditState = 0;
        return 0;
    }
    FlowSettings& s = g_flowSettings;
    FlowPoint pos;
    const bool valid = CursorPosition(x, y, pos);
    bool areaChanged = false, changed = false;
    if (message == kButtonDown) {
        if (g_flowDragState != 0) {
            // A press while dragging cancels: the settings go back to those saved at the drag's
            // press.
            s = g_flowSettingsBackup;
            g_flowDragState = 0;
            g_rubberLines.clear();
            changed = true;
        } else {
            g_pressX = x;
            g_pressY = y;
            g_flowSettingsBackup = s;
            g_firstMove = true;
            if (s.kind == FLOW_AREA && s.enabled) {
                // Corners are tested in this order so that the origin, tested last with a 5-pixel
                // reach, wins over the others.
                if (Near(s.areaEnd, x, y, 4)) g_flowDragState = 2;
                if (Near(s.areaFarEnd, x, y, 4)) g_flowDragState = 3;
                if (Near(s.areaFarOrigin, x, y, 4)) g_flowDragState = 4;
                if (Near(s.areaOrigin, x, y, 5)) g_flowDragState = 1;
            }
            // A press elsewhere on ground starts a point-or-area drag.
            if (g_flowDragState == 0 && valid) {
                g_flowDragState = -1;
                s.startPoint = pos;
            }
        }
    } else if (message == kMove) {
        // Moves with no drag, or off the ground, return without a repaint.
        if (g_flowDragState == 0 || !valid) return 0;
        if (g_flowDragState > 0) {
            MoveCorner(g_flowDragState, pos);
        } else {
            if (g_firstMove) s.areaOrigin = s.startPoint;
            s.areaEnd = pos;
            FarCornersFromEnd(s);
        }
        g_firstMove = false;
        if (flags & kMouseFlagLeft)
            RubberSquare();
        else
            g_rubberLines.clear();
        QuickRepaintView();
        return 0;
    } else if (message == kButtonUp) {
        g_rubberLines.clear();
        if (valid && g_flowDragState > 0) {
            MoveCorner(g_flowDragState, pos);
            // Only the far-corner drags give the end and far corners new heights; off the TIN they
            // take the cursor's z.
            if (g_flowDragState >= 3) {
                s.areaEnd.z = TinZ(s.areaEnd, pos.z);
                s.areaFarEnd.z = TinZ(s.areaFarEnd, pos.z);
                s.areaFarOrigin.z = TinZ(s.areaFarOrigin, pos.z);
            }
            s.enabled = 1;
            areaChanged = changed = true;
        } else if (valid && g_flowDragState == -1) {
            // A move under 7 pixels (|dx| + |dy|) is a click: press (100,100) and release
            // (103,102) give 5, a start point; more makes an area from press to release.
            if (std::abs(x - g_pressX) + std::abs(y - g_pressY) < 7) {
                s.kind = FLOW_POINT;
                s.startPoint = pos;
            } else {
                s.kind = FLOW_AREA;
                s.areaOrigin = s.startPoint;
                s.areaEnd = pos;
                areaChanged = true;
            }
            s.enabled = 1;
            changed = true;
        }
        g_flowDragState = 0;
        g_pressX = g_pressY = -1000;
    }
    // Spacing, rotation and count are taken back from the moved origin and end.
    if (areaChanged) FlowAreaFromCorners(s);
    if (changed) {
        g_redrawMask = s.redrawAll ? -1 : 1;
        if (g_flowDlg->repaintWindow) g_flowDlg->repaintWindow();
    }
    return 0;
}

void ResetFlowSettings() {
    ResetFlowSettingsValues();
    // When the window can close itself, its destructor clears g_flowDlg and the mode.
    if (g_flowDlg && g_flowDlg->closeWindow) g_flowDlg->closeWindow();
}
