/*
 * Keeps the mesh rectangle's six screen handles in step with the stored rectangle, and drives both
 * the handle drag and the registration of a new area from a dragged line. DragMeshArea is the only
 * path from rectangle to handles: it optionally applies a drag, optionally stores the result, then
 * projects the four corners and derives the two midpoints. A drag runs StartMeshAreaDrag (which
 * refreshes the handles, hit-tests them and records the handle code in g_toolSubState), then
 * MoveMeshAreaDrag on each move, then EndMeshAreaDrag. The dialog and the question are function
 * objects that stay empty until installed: with no dialog, RunMeshAreaDialog does nothing, and
 * with no question, AskMeshRegister answers kClosed.
 */
#include "volume/mesh_area_tool.h"

#include <cstdlib>
#include <limits>

#include "model/terrain_data.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "view/cursor_state.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "view/view_transform.h"
#include "volume/mesh_area.h"
#include "volume/mesh_data.h"

int32_t g_meshHandleScreen[6][2] = {};

// Short enough for the message pane beside the coordinate panes of a 1280-pixel window.
const char* const kMeshAreaRegisterPrompt = "原点→横幅方向ドラッグ";

namespace {
constexpr int32_t kHandleReach = 8;
// Registration sub-states kept in g_toolSubState. 256 and 0x200 are separate bits, so the waiting
// value has the pressed bit clear.
constexpr int32_t kRegisterWaiting = 256;
constexpr int32_t kRegisterPressed = 0x200;

// Only x and y of a zeroed record are set before projection; the screen column and row come back
// in screen[0] and screen[1].
void Project(double x, double y, int32_t* screen) {
    RandomPoint p{};
    p.x = x;
    p.y = y;
    ProjectRecord(p);
    screen[0] = p.screenX;
    screen[1] = p.screenY;
}

// Point numbers run from 1 to g_pointCount. For 0 (nothing picked), for any number out of range or
// with no point table, x and y stay untouched and false tells the caller to use the window
// position instead.
bool GroundOfPoint(int32_t i, double& x, double& y) {
    if (i < 1 || i > g_pointCount || !g_points) return false;
    x = g_points[i].x;
    y = g_points[i].y;
    return true;
}
}  // namespace

// A function-local static, so it exists before any caller reaches it. It stays empty until
// installed.
std::function<void()>& MeshAreaDialogRunner() {
    static std::function<void()> runner;
    return runner;
}

std::function<MeshRegisterChoice()>& MeshRegisterQuestionRunner() {
    static std::function<MeshRegisterChoice()> runner;
    return runner;
}

MeshRegisterChoice AskMeshRegister() {
    return MeshRegisterQuestionRunner() ? MeshRegisterQuestionRunner()() : MeshRegisterChoice::kClosed;
}

// With no dialog installed, this returns before the handles are refreshed or the view repainted.
void RunMeshAreaDialog() {
    if (!MeshAreaDialogRunner()) return;
    MeshAreaDialogRunner()();
    // The rectangle and its handles as the dialog left them.
    DragMeshArea(0, 0);
    ProjectAllData(0);
    FullRepaintView();
}

// Code 0 leaves the rectangle as stored, and a commit other than 1 only previews. Handle 4 is the
// integer mean of corners 1 and 2, and handle 5 that of corners 2 and 3. For example, rows 10 and
// 15 give 12, because the division truncates.
void DragMeshArea(int32_t code, int32_t commit) {
    MeshRectangle r = CurrentMeshRectangle();
    if (code != 0) r = DragMeshHandle(r, code, g_cursorX, g_cursorY);
    if (commit == 1) StoreMeshRectangle(r);
    const MeshHandlePoints p = MeshCornerPoints(r);
    for (int i = 0; i < 4; ++i) Project(p.x[i], p.y[i], g_meshHandleScreen[i]);
    for (int k = 0; k < 2; ++k) {
        g_meshHandleScreen[4][k] = (g_meshHandleScreen[1][k] + g_meshHandleScreen[2][k]) / 2;
        g_meshHandleScreen[5][k] = (g_meshHandleScreen[2][k] + g_meshHandleScreen[3][k]) / 2;
    }
}

void InitMeshAreaPolygon() {
    BuildDefaultMeshAreaPolygon();
    ProjectAllData(0);
}

// Handle offsets are relative to the viewport centre, with the row axis pointing up, which is why
// the row is subtracted. The distance is city-block, d = |dx| + |dy|. With d <= best, a later
// entry of kOrder wins a tie, so the far corner beats every other handle at equal distance. The
// origin is taken only below 8, so at exactly 8 the width corner is taken and the origin is not.
int32_t MeshHandleAt(int32_t x, int32_t y) {
    struct Handle {
        int32_t code;
        int index;
    };
    static constexpr Handle kOrder[] = {{kMeshHandleOrigin, 0},     {kMeshHandleWidthCorner, 1},
                                        {kMeshHandleLengthCorner, 3}, {kMeshHandleLengthSide, 4},
                                        {kMeshHandleWidthSide, 5},  {kMeshHandleFarCorner, 2}};
    int64_t best = std::numeric_limits<int64_t>::max();
    int32_t code = 0;
    for (const Handle& h : kOrder) {
        // Summed in 64 bits, so adding large window coordinates and offsets cannot overflow.
        const int64_t d = std::llabs(int64_t{g_viewportCenterX} + g_meshHandleScreen[h.index][0] - x) +
                          std::llabs(int64_t{g_viewportCenterY} - g_meshHandleScreen[h.index][1] - y);
        const bool reached = h.code == kMeshHandleOrigin ? d < kHandleReach : d <= kHandleReach;
        if (reached && d <= best) {
            best = d;
            code = h.code;
        }
    }
    return code;
}

bool StartMeshAreaDrag(int32_t x, int32_t y) {
    if (g_toolMode != MODE_NONE || !g_meshAreaDefined || !g_showMesh || g_birdsEyeOn) return false;
    // The hit test reads g_meshHandleScreen, so the handles are first recomputed from the stored
    // rectangle and the current projection.
    DragMeshArea(0, 0);
    const int32_t code = MeshHandleAt(x, y);
    if (code == 0) return false;
    g_toolMode = MODE_MESH_AREA_DRAG;
    g_toolSubState = code;
    return true;
}

void MoveMeshAreaDrag() {
    // Every move commits (commit 1), so the rectangle is stored during the drag, not only on
    // release. Moves outside the drag mode, or with an invalid cursor, are ignored.
    if (g_toolMode != MODE_MESH_AREA_DRAG || !g_cursorValid) return;
    DragMeshArea(g_toolSubState, 1);
    FullRepaintView();
}

void EndMeshAreaDrag() {
    // Read before the sub-state is cleared, because it decides whether the dialog opens.
    const int32_t code = g_toolSubState;
    g_toolMode = MODE_NONE;
    g_toolSubState = 0;
    // Any handle drag empties the calculation range.
    g_meshAreaPolygonCount = 0;
    if (code == kMeshHandleOrigin) RunMeshAreaDialog();
    DragMeshArea(0, 0);
    FullRepaintView();
}

void ShowMeshAreaRegisterPrompt() { SetStatusText(kMeshAreaRegisterPrompt); }

void EndMeshAreaRegisterPrompt() {
    if (g_toolMode != MODE_MESH_AREA_REGISTER && StatusText() == kMeshAreaRegisterPrompt) SetStatusText("");
}

// The start is the picked point's ground position, falling back to the press position. With Shift,
// the end snaps to a point found near the cursor, falling back to the cursor position. A failed
// definition returns to the waiting sub-state with the pressed bit clear, so a new press is
// needed. Success leaves the tool, clears its prompt, shows the mesh, empties the range and opens
// the dialog.
void DefineMeshAreaFromDrag(int32_t flags, int32_t x, int32_t y, int32_t pressX, int32_t pressY) {
    // Only a press the registration took (not one refused in the bird's-eye view) starts it.
    if ((g_toolSubState & kRegisterPressed) == 0) return;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!GroundOfPoint(g_pickedPoint, x0, y0)) ClientToGround(pressX, pressY, x0, y0);
    if (!(flags & kMouseFlagShift) || !GroundOfPoint(FindPointAtCursor(x, y, kPickRadius2), x1, y1))
        ClientToGround(x, y, x1, y1);
    // The pick is dropped on both outcomes, so the next press does not reuse it.
    g_pickedPoint = 0;
    if (!DefineMeshAreaFromLine(x0, y0, x1, y1)) {
        g_toolSubState = kRegisterWaiting;
        FullRepaintView();
        return;
    }
    g_toolMode = MODE_NONE;
    g_toolSubState = 0;
    EndMeshAreaRegisterPrompt();
    // A nonzero value, which the g_showMesh check in StartMeshAreaDrag accepts.
    g_showMesh = -1;
    g_meshAreaPolygonCount = 0;
    RunMeshAreaDialog();
    DragMeshArea(0, 0);
    FullRepaintView();
}
