/*
 * Connects the area dialogs to the frame and the view. The menu handlers toggle a dialog through
 * open callbacks that the program installs. The view hooks forward mouse, keys, preview drawing
 * and overlays to whichever dialog pointers are set. Registration installs a handler only when its
 * callback exists, so it must run after the program has installed them.
 */
#include "pointedit/area_edit_commands.h"

#include "model/pick_reset.h"
#include "model/point_followers.h"
#include "platform/input.h"
#include "pointedit/dup_area_edit.h"
#include "pointedit/edit_windows.h"
#include "pointedit/move_rotate.h"
#include "pointedit/valid_area_edit.h"
#include "shell/command_routing.h"
#include "shell/tool_commands.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/display_flags.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

// A function-local static, made on first use and kept for the program's life; installed callbacks
// stay in it.
AreaEditWindows& AreaEditWindowFactory() {
    static AreaEditWindows windows;
    return windows;
}

namespace {
// Other tools, picks and windows are cleared before the toggle, so a second press of the same
// command closes the dialog it opened.
void ToggleAreaDialog(ToolWindow slot, const std::function<void()>& open) {
    ResetToolMode();
    g_pickedPoint = 0;
    CloseEditToolWindows();
    CloseToolWindows();
    ClearPicks();
    g_showPoints = -1;
    if (IsToolWindowOpen(slot))
        CloseToolWindow(slot);
    else if (open)
        open();
}
}  // namespace

void OnAreaValidInvalidEdit() {
    ToggleAreaDialog(ToolWindow::kValidAreaEdit, AreaEditWindowFactory().openValidAreaEdit);
    InvalidateAndUpdateView();
}

void OnAreaDuplicateDelete() {
    ToggleAreaDialog(ToolWindow::kDupPointAreaEdit, AreaEditWindowFactory().openDupAreaEdit);
    FullRepaintView();
}

void OnMoveRotate() {
    g_pickedPoint = 0;
    OnPointValidInvalid(true);
    InvalidateAndUpdateView();
}

void RegisterAreaEditCommands(FrameCommandTarget& commands) {
    // A command with no installed window callback gets no handler.
    if (AreaEditWindowFactory().openValidAreaEdit) commands.SetHandler(33012, OnAreaValidInvalidEdit);
    if (AreaEditWindowFactory().openDupAreaEdit) commands.SetHandler(33013, OnAreaDuplicateDelete);
    if (ToolServices().openMoveRotateDialog) commands.SetHandler(33074, OnMoveRotate);
}

// ---- the view ----

void AreaDialogsViewMouse(int32_t message, int32_t flags, int32_t x, int32_t y) {
    // The window that turned the points works on them as shown; the others wait.
    const bool turned = SurveyFrameTurned();
    if (g_validAreaEditDlg && !turned) g_validAreaEditDlg->OnViewMouse(message, flags, x, y);
    // The duplicate-area dialog gets the mouse even while the points are turned.
    if (g_dupPointAreaEditDlg) g_dupPointAreaEditDlg->OnViewMouse(message, flags, x, y);
    if (g_moveRotateDlg && !turned) g_moveRotateDlg->OnViewMouse(message, flags, x, y);
}

bool AreaDialogsPickInSurvey() { return g_validAreaEditDlg || g_moveRotateDlg; }

bool AreaDialogsViewKey(int32_t key) {
    // The key is always passed to the dialog, in the x argument. The result only tells the view
    // whether to keep it: it is kept for three keys, and only with no drag, no tool mode and Alt
    // up.
    if (!g_dupPointAreaEditDlg) return false;
    // The dialog stands back while a tool or a drag is active; the tool keeps its keys.
    const bool taken = (key == 0x2D || key == 0x2E || key == 0x1B) && g_dragState == 0 &&
                       g_toolMode == MODE_NONE && !IsKeyDown(key::kAlt);
    g_dupPointAreaEditDlg->OnViewMouse(kViewKeyDown, 0, key, 0);
    return taken;
}

void AreaDialogsDrawPreview() {
    if (g_moveRotateDlg) g_moveRotateDlg->DrawPreview();
}

std::vector<AreaOverlay> AreaDialogsOverlays() {
    std::vector<AreaOverlay> overlays;
    if (g_validAreaEditDlg) overlays.push_back(g_validAreaEditDlg->Overlay());
    if (g_dupPointAreaEditDlg) overlays.push_back(g_dupPointAreaEditDlg->Overlay());
    if (g_moveRotateDlg) overlays.push_back(g_moveRotateDlg->HandleOverlay());
    // Segments join consecutive lasso points, then the last point to the cursor. A count of 3
    // gives the segments 0 to 1, 1 to 2, and 2 to the cursor; a single point gives only the cursor
    // segment.
    if (g_lassoDrawing && g_lassoPointCount > 0) {
        AreaOverlay lasso;
        for (int32_t k = 0; k + 1 < g_lassoPointCount; ++k)
            lasso.lines.push_back({g_lassoPoints[k].x, g_lassoPoints[k].y, g_lassoPoints[k + 1].x,
                                   g_lassoPoints[k + 1].y, g_lassoColor, 1});
        const LassoPoint& last = g_lassoPoints[g_lassoPointCount - 1];
        lasso.lines.push_back({last.x, last.y, g_lassoCursor.x, g_lassoCursor.y, g_lassoColor, 1});
        overlays.push_back(lasso);
    }
    return overlays;
}
