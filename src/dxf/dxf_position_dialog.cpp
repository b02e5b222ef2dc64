/*
 * Pairs up to four points picked on the DXF background with public coordinates and fits a
 * registration from them, keeping the pairs in the shared `g_dxfRegistration` and the dialog's
 * edits and checks in `DxfPositionDialogState`. Opening backs up the registration, and Cancel
 * restores that backup. A vertex button puts the tool in DXF-pick mode, and the mouse check puts
 * it in public-pick mode. A view click stores the click and its plan coordinates, then calls the
 * registered receiver. A pick or a typed entry fills the selected vertex, and Register fills in a
 * missing second and third pair before computing.
 */
#include "dxf/dxf_position_dialog.h"

#include <algorithm>
#include <cmath>

#include "dxf/dxf_picking.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "model/numeric_text.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/tool_mode.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"

namespace {
// These two tool-mode values tell which half of the selected vertex's pair the next click or entry
// fills.
constexpr int32_t kDxfPick = MODE_BG_DXF_POSITION;
constexpr int32_t kPublicPick = MODE_BG_DXF_POSITION * 2;

// This is set while the dialog is open: `DxfPositionDialogOpen` and `DxfPositionViewClick` test
// it.
DxfPositionPickReceiver g_pickReceiver = nullptr;
void* g_pickDialog = nullptr;

DxfRegistration& R() { return g_dxfRegistration; }

// `k` counts vertices from 1, while the flag array counts from 0.
bool Registered(int k) { return R().vertexFlags[k - 1] != 0; }

void UncheckVertices(DxfPositionDialogState& s) { std::fill(std::begin(s.vertexChecked), std::end(s.vertexChecked), false); }

// The edit is read again when left: a value finer than millimetres shows its own digits; a
// zero shows no sign.
std::string Entry(double v) { return FieldTextReadingBack(v == 0 ? 0.0 : v, 10, 3, 32); }

// An edit's text as a number; anything else is told naming the edit and keeps the stored
// value (false).
bool TakeNumber(const std::string& text, double& stored, bool east) {
    double v;
    if (!ReadTypedNumber(text, east ? "Y" : "X", &v)) return false;
    stored = v;
    return true;
}

void RefreshView() {
    // A mask of 0 is used here, whereas the handlers that change the registration set -1 before
    // invalidating.
    g_redrawMask = 0;
    InvalidateAndUpdateView();
}
}  // namespace

void OpenDxfPositionDialog(DxfPositionDialogState& s) {
    s = DxfPositionDialogState{};
    // The copy is what `OnDxfPositionCancel` puts back.
    g_dxfRegistrationBackup = g_dxfRegistration;
    R().currentVertex = 0;
    R().transformActive = 0;
    // With every flag cleared, only vertex 1 can be chosen until it is registered again.
    std::fill(std::begin(R().vertexFlags), std::end(R().vertexFlags), 0);
    s.prompt = "ＤＸＦデータの点と対応する公共座標を３点以上指定してください";
}

void OnDxfVertexButton(DxfPositionDialogState& s, int32_t vertex, bool checked) {
    if (vertex < 1 || vertex > 4) return;
    // Vertices are taken in order: checking vertex 3 while vertex 2 is unregistered leaves every
    // button unchecked.
    if (vertex >= 2 && !Registered(vertex - 1)) checked = false;
    // At most one vertex button stays checked.
    UncheckVertices(s);
    s.vertexChecked[vertex - 1] = checked;
    if (checked) {
        s.mouse = false;
        // Index 0 of a public point is the Y (east) value and index 1 is the X value, as the edits
        // show them.
        R().entryY = R().publicPoint[vertex - 1][0];
        R().entryX = R().publicPoint[vertex - 1][1];
        R().currentVertex = vertex;
        g_toolMode = kDxfPick;
        g_dragState = 0;
    } else {
        R().currentVertex = 0;
        g_toolMode = MODE_NONE;
    }
    RefreshDxfPositionDialog(s);
}

void OnDxfEndPointCheck(DxfPositionDialogState& s, bool checked) {
    s.endPointSnap = checked;
    if (checked) s.midPointSnap = false;
}

void OnDxfMidPointCheck(DxfPositionDialogState& s, bool checked) {
    s.midPointSnap = checked;
    if (checked) s.endPointSnap = false;
}

void OnDxfMouseCheck(DxfPositionDialogState& s, bool checked) {
    // A public-coordinate pick needs a selected vertex, so the check is refused without one.
    if (checked && R().currentVertex == 0) {
        s.mouse = false;
        return;
    }
    s.mouse = checked;
    // Unchecking returns to no tool, even while a vertex is still selected.
    g_toolMode = checked ? kPublicPick : MODE_NONE;
}

namespace {
void KillFocus(DxfPositionDialogState& s, const std::string& text, bool east) {
    // The east edit is Y, and the other edit is X.
    double& stored = east ? R().entryY : R().entryX;
    // After Escape the text is not parsed, and the edit shows the stored value again.
    const bool escaped = s.escapePressed;
    s.escapePressed = false;
    // A refused text stays in the edit to be put right, and Enter registers nothing with the
    // value before it.
    if (!escaped && !TakeNumber(text, stored, east)) {
        (east ? s.yText : s.xText) = text;
        return;
    }
    (east ? s.yText : s.xText) = Entry(stored);
    // Only Enter commits the value to the selected vertex, and only in DXF-pick mode.
    if (!s.enterPressed) return;
    const int k = R().currentVertex;
    if (g_toolMode == kDxfPick && k >= 1 && k <= 4) {
        R().publicPoint[k - 1][east ? 0 : 1] = stored;
        R().vertexFlags[k - 1] = 1;
    }
    // Register needs vertex 1 alone, because `OnDxfPositionRegister` makes up vertices 2 and 3.
    if (Registered(1)) {
        s.registerEnabled = true;
        s.projectiveEnabled = true;
    }
}
}  // namespace

void OnDxfKillFocusY(DxfPositionDialogState& s, const std::string& text) { KillFocus(s, text, true); }
void OnDxfKillFocusX(DxfPositionDialogState& s, const std::string& text) { KillFocus(s, text, false); }

void OnDxfNumericEntry(DxfPositionDialogState& s, const std::string& yText, const std::string& xText) {
    double y = R().entryY, x = R().entryX;
    // Both edits must hold numbers: if either does not, both texts stay as typed and neither entry
    // changes.
    if (!TakeNumber(yText, y, true) || !TakeNumber(xText, x, false)) {
        s.yText = yText;
        s.xText = xText;
        return;
    }
    R().entryY = y;
    R().entryX = x;
    // Without a DXF-pick in progress the numbers are only stored as the current entry.
    if (g_toolMode != kDxfPick) {
        s.yText = Entry(R().entryY);
        s.xText = Entry(R().entryX);
        return;
    }
    const int k = R().currentVertex;
    if (k >= 1 && k <= 4) {
        R().publicPoint[k - 1][0] = R().entryY;
        R().publicPoint[k - 1][1] = R().entryX;
        R().vertexFlags[k - 1] = 1;
    }
    // A committed entry ends the selection, so the next vertex must be chosen again.
    R().transformActive = 0;
    R().currentVertex = 0;
    g_toolMode = MODE_NONE;
    UncheckVertices(s);
    s.mouse = false;
    RefreshDxfPositionDialog(s);
}

bool OnDxfPositionPick(DxfPositionDialogState& s) {
    const int k = R().currentVertex;
    if (k < 1 || k > 4) return false;
    if (g_toolMode == kDxfPick) {
        R().transformActive = 0;
        double x = 0, y = 0;
        int32_t column = 0, row = 0;
        int32_t found = 0;
        // With a snap on, a found vertex or midpoint replaces the clicked position, and otherwise
        // the click stands.
        if (s.endPointSnap)
            found = FindNearestDxfVertex(R().clickColumn, R().clickRow, kPickRadius2, x, y, column, row);
        else if (s.midPointSnap)
            found = FindNearestDxfMidpoint(R().clickColumn, R().clickRow, x, y);
        if (found != 0) {
            R().entryY = y;
            R().entryX = x;
        }
        double sourceX, sourceY;
        // The source point is kept in the drawing's own coordinates, and the shown point in the
        // displayed ones.
        DxfShownToOriginal(R().entryY, R().entryX, sourceX, sourceY);
        R().sourcePoint[k - 1][0] = sourceX;
        R().sourcePoint[k - 1][1] = sourceY;
        R().shownPoint[k - 1][0] = R().entryY;
        R().shownPoint[k - 1][1] = R().entryX;
    } else if (g_toolMode == kPublicPick) {
        R().transformActive = 0;
        if (s.pointSnap) {
            // Only a positive index is taken as a point under the cursor.
            const int32_t i = FindPointAtCursor(R().clickColumn, R().clickRow, kPickRadius2);
            if (i > 0) {
                R().entryY = g_pointsBlock.Data()[i].y;
                R().entryX = g_pointsBlock.Data()[i].x;
            }
        }
        // The public half completes the pair, so the vertex is registered and the selection ends.
        R().publicPoint[k - 1][0] = R().entryY;
        R().publicPoint[k - 1][1] = R().entryX;
        R().vertexFlags[k - 1] = 1;
        R().currentVertex = 0;
        g_toolMode = MODE_NONE;
        UncheckVertices(s);
        s.mouse = false;
    } else {
        return false;
    }
    RefreshDxfPositionDialog(s);
    RefreshView();
    return true;
}

void RefreshDxfPositionDialog(DxfPositionDialogState& s) {
    s.yText = Entry(R().entryY);
    s.xText = Entry(R().entryX);
    const int k = R().currentVertex;
    const bool selected = k >= 1 && k <= 4;
    // The source coordinates are shown only while the DXF half of a selected vertex is being
    // picked.
    s.sourceText = g_toolMode == kDxfPick && selected
                       ? FormatString("(%.3f , %.3f)", R().sourcePoint[k - 1][0], R().sourcePoint[k - 1][1])
                       : std::string();
    static const char* const kDxfPrompts[4] = {"ＤＸＦ画像上の１点目を指定", "ＤＸＦ画像上の２点目を指定",
                                               "ＤＸＦ画像上の３点目を指定", "ＤＸＦ画像上の４点目を指定"};
    static const char* const kPublicPrompts[4] = {"１点目の公共座標を指定", "２点目の公共座標を指定",
                                                  "３点目の公共座標を指定", "４点目の公共座標を指定"};
    if (selected && g_toolMode == kDxfPick)
        s.prompt = kDxfPrompts[k - 1];
    else if (selected && g_toolMode == kPublicPick)
        s.prompt = kPublicPrompts[k - 1];
    else
        s.prompt = "画像上の点と対応する公共座標を３点以上指定してください";
    // The projective fit is offered only once vertices 1 to 3 are registered.
    s.projectiveEnabled = Registered(1) && Registered(2) && Registered(3);
    s.registerEnabled = Registered(1);
}

bool OnDxfPositionRegister(DxfPositionDialogState& s) {
    DxfRegistration& r = R();
    if (!Registered(1)) return false;
    if (!Registered(2)) {
        // For example, with source 1 at (100, 200) and public 1 at Y 50, X 30, this gives source 2
        // at (101, 200) and public 2 at Y 50, X 31.
        r.sourcePoint[1][0] = r.sourcePoint[0][0] + 1;
        r.sourcePoint[1][1] = r.sourcePoint[0][1];
        r.publicPoint[1][0] = r.publicPoint[0][0];
        r.publicPoint[1][1] = r.publicPoint[0][1] + 1;
        r.vertexFlags[1] = 1;
    }
    if (!Registered(3)) {
        // The step from 1 to 2 turned a right angle, the same way in both systems.
        const double dXs = r.sourcePoint[1][0] - r.sourcePoint[0][0], dYs = r.sourcePoint[1][1] - r.sourcePoint[0][1];
        // Continuing the example, dXs = 1 and dYs = 0 put source 3 at (100, 199); dXp = 1 and dYp
        // = 0 put public 3 at X 30, Y 49.
        r.sourcePoint[2][0] = r.sourcePoint[0][0] + dYs;
        r.sourcePoint[2][1] = r.sourcePoint[0][1] - dXs;
        const double dXp = r.publicPoint[1][1] - r.publicPoint[0][1], dYp = r.publicPoint[1][0] - r.publicPoint[0][0];
        r.publicPoint[2][1] = r.publicPoint[0][1] + dYp;
        r.publicPoint[2][0] = r.publicPoint[0][0] - dXp;
        r.vertexFlags[2] = 1;
    }
    // This snapshot is taken after the filled-in vertices, so a failed fit keeps them and restores
    // only the projective choice.
    const DxfRegistration before = r;
    r.projective = 0;
    // Vertex 1's flag carries the projective choice into the fit: 2 when checked, 1 otherwise.
    r.vertexFlags[0] = s.projectiveChecked ? 2 : 1;
    if (const int32_t fit = ComputeDxfRegistration(1); fit != kDxfRegistrationDone) {
        // Pairs that fix no registration: the one in force stays, and the dialog stays
        // open for another pick or entry.
        r.projective = before.projective;
        r.vertexFlags[0] = before.vertexFlags[0];
        ShowMessage(fit == kDxfRegistrationNoScale
                        ? "公共座標の点がすべて同じ位置か、ＤＸＦ画像上の点と裏返しの配置です\n公共座標を確認してください"
                        : "ＤＸＦ画像上の点がすべて同じ位置です\n別の点を指定してください",
                    "", msg::kOk | msg::kIconWarning);
        return false;
    }
    r.transformActive = 1;
    ApplyDxfRegistration(0);
    // The file is written only when the source path has five or more characters.
    if (g_dxfSourcePath.size() >= 5) WriteDxiFile();
    r.currentVertex = 0;
    ShowAllKeepSettings();
    // Unlike a pick, a changed registration redraws with mask -1.
    g_redrawMask = -1;
    InvalidateAndUpdateView();
    return true;
}

void OnDxfPositionCancel(DxfPositionDialogState&) {
    // This brings back every pair and flag as they stood when the dialog opened.
    g_dxfRegistration = g_dxfRegistrationBackup;
    R().currentVertex = 0;
    ApplyDxfRegistration(0);
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void OnDxfPositionReset(DxfPositionDialogState& s) {
    R().transformActive = 0;
    std::fill(std::begin(R().vertexFlags), std::end(R().vertexFlags), 0);
    R().projective = 0;
    R().currentVertex = 0;
    g_toolMode = MODE_NONE;
    UncheckVertices(s);
    // The registration is reset first, then applied, so the view shows the drawing unregistered.
    ResetDxfRegistration(0);
    ApplyDxfRegistration(0);
    MarkDxfRegistrationReset();
    ShowAllKeepSettings();
    s.registerEnabled = false;
    s.projectiveEnabled = false;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void OnDxfPositionClosed() {
    g_toolMode = MODE_NONE;
    // With the receiver cleared, `DxfPositionDialogOpen` is false and view clicks are no longer
    // taken.
    g_pickReceiver = nullptr;
    g_pickDialog = nullptr;
}

void SetDxfPositionPickReceiver(DxfPositionPickReceiver receiver, void* dialog) {
    g_pickReceiver = receiver;
    g_pickDialog = dialog;
}

bool DxfPositionDialogOpen() { return g_pickReceiver != nullptr; }

bool DxfPositionViewClick(int32_t column, int32_t row) {
    // Without an open dialog the click is left to the caller (false).
    if (!g_pickReceiver) return false;
    // The pixel is kept for the snap searches in `OnDxfPositionPick`.
    R().clickColumn = column;
    R().clickRow = row;
    double north, east;
    DxfClientToPlan(column, row, north, east);
    // The plan's east goes to the Y entry and its north to the X entry, matching the edits.
    R().entryY = east;
    R().entryX = north;
    g_pickReceiver(g_pickDialog);
    return true;
}
