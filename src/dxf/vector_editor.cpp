/*
 * Lets the user draw polylines, texts, circles and arcs into the shared DXF element store, and
 * pick, move, delete and re-attribute elements there, through a tool dialog. Its state lives
 * partly in the CVecCreate object and partly in global settings. Commands arrive through OnTimer
 * and are dispatched on the current tool. Each click first goes through ResolveClick for snapping
 * and elevation, then Append writes the next record once EnsureVectorCapacity has made room. Undo
 * and redo move the element count, exchange it with a saved count, or swap one backed-up element.
 * Closing offers to save the drawing.
 */
#include "dxf/vector_editor.h"

#include "dxf/dxf_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "analysis/section_profile.h"
#include "dxf/dxf_commands.h"
#include "dxf/dxf_entities.h"
#include "dxf/dxf_info.h"
#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_picking.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_snap_index.h"
#include "dxf/dxf_writer.h"
#include "model/geometry.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/encoding.h"
#include "platform/number_field.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "shell/work_folder.h"
#include "view/display_flags.h"
#include "view/pick_overlay.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/parallel_ranges.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

int32_t g_vecCreateTool = VEC_TOOL_POLYLINE;
// Where a click's elevation comes from: 0 takes the snapped or start value, 1 the TIN under the
// point, 2 the typed elevation in g_newPointZ.
int32_t g_vecElevationSource = 0;
// Amount one wheel notch adds to or takes from the typed elevation; set by typing "S" and a step
// into the elevation field.
double g_vecWheelStep = 1.0;
// Text given to new text elements. It is always NUL-terminated within its 32 bytes, and CopyText
// cuts it on a character boundary.
char g_vecNewText[32] = {};
double g_vecTextHeight = 5.0;
// Decimals of an elevation written as text, kept within 0..3 by the constructor and
// OnDecimalsSelected.
int32_t g_vecDecimals = 3;
// Chords per circle or arc. A circle gets divisions + 1 vertices, the last repeating the first.
int32_t g_vecDivisions = 36;
// 1 makes polyline segments follow the ground along the TIN; the constructor forces 0 when the TIN
// has three edges or fewer.
int32_t g_vecTinCross = 0;
// The one open dialog: the constructor sets it, the destructor and PostNcDestroy clear it, and
// NoteDxfStoreRewritten and OnKeyDown reach the dialog through it.
CVecCreate* g_vecCreateDlg = nullptr;

// Called by ClickPolyline with the last vertex and the click, and expected to leave the ground
// chain between them in g_profile.right (points 1..count). Being a std::function, it can be
// replaced.
std::function<void(double, double, double, double)> g_vecProfileCutter =
    [](double x1, double y1, double x2, double y2) { CutTinProfile(x1, y1, x2, y2, 1); };

namespace {

// Search limit passed to FindNearestDxfVertex and FindPointAtCursor for picks and vertex snaps.
constexpr int32_t kSnapRadius2 = 4800;
constexpr const char* kElevationTooLong = "標高値が大きすぎて文字（31 文字まで）にできません。";
constexpr int32_t kGrabDistance = 15;  // pixels, horizontal plus vertical
// A press that drifts more than this many pixels on either axis counts as a drag, which is what
// lets ClickEndPoint move the grabbed vertex.
constexpr int32_t kMoveSlack = 4;

// Record 0 is never used: elements are numbered from 1 to Count().
DxfElement* Elements() { return g_dxfElementsBlock.Data(); }

// The count cut to what the block holds, one record less than its size because record 0 is
// skipped. For example, a block of 10001 records with a count of 12000 gives 10000; a missing
// block gives 0.
int32_t Count() {
    if (!Elements()) return 0;
    return std::max(0, std::min(g_dxfElementCount, g_dxfElementsBlock.Size() - 1));
}

// MOVE starts a new line at its point, and DRAW draws on from the element before it, so the pen of
// the element after any removed vertex matters.
bool IsPolylinePen(uint8_t pen) { return pen == DXF_PEN_MOVE || pen == DXF_PEN_DRAW; }

void ClearPick() { g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = 0; }

void PickLast() { g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = g_dxfElementCount; }

// A mask of -1 asks every layer of the view to be drawn again.
void RedrawView() {
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

// Text longer than the 63 characters the buffer holds is cut.
std::string Format(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// A value in a field that acts when it is left: its decimals when they hold it, otherwise
// the digits that do, so that passing through the field changes nothing.
std::string Shown(double v, int32_t decimals) { return FieldTextReadingBack(v, 0, decimals, 64); }

std::string FormatInt(const char* format, int32_t v) {
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Reads up to the first NUL or to size bytes, so a full buffer with no terminator is still read
// within bounds.
std::string FieldText(const char* bytes, size_t size) { return std::string(bytes, strnlen(bytes, size)); }

// Cp932PrefixLength keeps a double-byte character from being split at byte 31, and the NUL always
// lands within the array.
void CopyText(char (&to)[32], const std::string& from) {
    const size_t n = Cp932PrefixLength(from, sizeof to - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// Under a registration the shown position is derived from the source one whenever the
// registration is applied again: the source must follow every change of the shown one,
// or the element jumps back (or is moved a second time) at the next apply.
void SourceFromShown(DxfElement& e) {
    double sx = e.x, sy = e.y;
    DxfShownToOriginal(e.y, e.x, sx, sy);
    // When the shown position cannot be taken back through the registration, the source is simply
    // the shown position.
    if (std::isfinite(sx) && std::isfinite(sy)) {
        e.sourceX = sx;
        e.sourceY = sy;
    } else {
        e.sourceX = e.x;
        e.sourceY = e.y;
    }
}

// Writes the next element; room must have been made.
DxfElement& Append(uint8_t pen, double north, double east, double z) {
    // The new record goes at count + 1 and is zeroed first, so text, text height, selection and
    // screen fields start empty. Layer and colour come from the current settings.
    const int32_t i = g_dxfElementCount + 1;
    DxfElement& e = Elements()[i];
    std::memset(&e, 0, sizeof e);
    e.pen = pen;
    e.x = north;
    e.y = east;
    e.z = z;
    e.layer = g_vectorLayer;
    e.colour = g_vectorColour;
    SourceFromShown(e);
    g_dxfElementCount = i;
    NoteDxfElementsChanged(i);
    // What was taken back past it is gone for Insert: brought back it drew on from this
    // element, a line nobody drew.
    g_dxfElementCountAtLoad = i;
    // Having any element makes the store count as loaded, which DeleteSelected and
    // AfterCountChange reset once it empties.
    g_dxfRegistration.dxfLoaded = 1;
    // The new element has no screen position until the projection is computed again.
    InvalidateProjection();
    return e;
}

// A point of the circle round (cN, cE) at angle a, degrees clockwise from north.
void OnCircle(double cN, double cE, double r, double a, double& n, double& e) {
    // For example, a = 90 gives n = cN and e = cE + r: the point due east of the centre.
    const double rad = a * M_PI / 180.0;
    n = cN + r * std::cos(rad);
    e = cE + r * std::sin(rad);
}

// Whether a text of the elevation with `decimals` decimals fits a text element: a longer
// one was cut and read a hundredth or less of the elevation.
bool ElevationTextFits(double z, int32_t decimals) {
    // snprintf returns the full length even when the 8-byte buffer receives only part of it, so
    // the test uses the length, not the buffer. For example, -1234.5 with 3 decimals is
    // "-1234.500", nine characters.
    char text[8];
    const int n = std::snprintf(text, sizeof text, "%.*f", decimals, UnsignedWhenZero(z, decimals));
    return n >= 0 && static_cast<size_t>(n) < sizeof(DxfElement::text);
}

// Elevation of a circle or arc vertex: the given one, the TIN's (else the one before).
double VertexElevation(double n, double e, double previous) {
    // With source 1, a point the TIN does not cover (GetTinZ returning 0) repeats the previous
    // vertex's elevation instead of dropping to zero.
    if (g_vecElevationSource == 2) return g_newPointZ;
    if (g_vecElevationSource == 1 && GetTinZ(n, e) != 0) return g_editPoint.z;
    return previous;
}

// Whether an element still lies where it lay: pen and position, to the bit.
bool SamePlace(const DxfElement& a, const DxfElement& b) {
    // Bitwise comparison has no tolerance: a value put back exactly matches, while any change,
    // even -0 for 0, does not. Layer, colour and text are left out.
    return a.pen == b.pen && std::memcmp(&a.x, &b.x, sizeof a.x) == 0 &&
           std::memcmp(&a.y, &b.y, sizeof a.y) == 0 && std::memcmp(&a.z, &b.z, sizeof a.z) == 0 &&
           std::memcmp(&a.sourceX, &b.sourceX, sizeof a.sourceX) == 0 &&
           std::memcmp(&a.sourceY, &b.sourceY, sizeof a.sourceY) == 0;
}

int32_t CenterColumn() { return g_viewportCenterX; }
int32_t CenterRow() { return g_viewportCenterY; }

bool TerrainShown() {
    // Terrain counts as shown only with at least one TIN edge and at least one of the TIN, colour
    // band or background image displayed.
    return g_tinEdgeCount >= 1 && (g_showTin != 0 || g_colorBandOn != 0 || g_showBackgroundImage != 0);
}

}  // namespace

// Keeps at least 100 spare records beyond count + extra. When short, it grows by extra plus 10000.
// For example, with capacity 20000, count 19950 and extra 0 the room is 50, so 30000 is asked for.
// The arithmetic is done in 64 bits so a large extra cannot wrap. Past g_dxfElementLimit, or when
// growing fails, the capacity stays as it was and false is returned.
bool EnsureVectorCapacity(int32_t extra) {
    extra = std::max(extra, 0);
    const int64_t room = int64_t{g_dxfElementCapacity} - g_dxfElementCount - extra;
    if (room >= 100 && Elements()) return true;
    const int32_t old = g_dxfElementCapacity;
    const int64_t wanted = int64_t{old} + extra + 10000;
    if (wanted <= g_dxfElementLimit && GrowDxfElementBlock(static_cast<int32_t>(wanted)) == 0) {
        g_dxfElementCapacity = static_cast<int32_t>(wanted);
        return true;
    }
    g_dxfElementCapacity = old;
    if (old > 0) GrowDxfElementBlock(old);
    ShowMessage("ＤＸＦメモリ確保できませんでした。", "", msg::kOk | msg::kIconError);
    return false;
}

// After a rewrite that shifts records, the dialog's remembered indices (undo count, backup, shown
// element) would name other elements, so they are dropped. The load mark is cut to the count so
// redo cannot bring back records beyond what is now stored.
void NoteDxfStoreRewritten() {
    NoteDxfElementsChanged();
    g_dxfElementCountAtLoad = std::min(g_dxfElementCountAtLoad, g_dxfElementCount);
    if (g_vecCreateDlg) {
        g_vecCreateDlg->m_undoCount = -1;
        g_vecCreateDlg->m_backupIndex = 0;
        g_vecCreateDlg->m_fieldsElement = 0;
        g_vecCreateDlg->m_drawing = 0;
    }
}

// Returns 0 for a key with no command. Here Delete deletes and Escape or Backspace undo.
int32_t VecCommandForViewKey(int32_t key) {
    switch (key) {
        case vkey::kDelete:
        case 'D':
            return kVecCmdDelete;
        case vkey::kEscape:
        case vkey::kBack:
            return kVecCmdUndo;
        case vkey::kReturn:
            return kVecCmdEndPolyline;
        case vkey::kInsert:
            return kVecCmdRedo;
        case 'P': return kVecCmdToolPolyline;
        case 'T': return kVecCmdToolText;
        case 'E': return kVecCmdToolEndPoint;
        case 'S': return kVecCmdToolSearch;
        case 'N': return kVecCmdSnapNone;
        case 'L': return kVecCmdSnapLine;
        case 'C': return kVecCmdSnapCrossing;
        case 'R': return kVecCmdSnapRandomPoint;
        case 'M': return kVecCmdElevationLinked;
        case 'K': return kVecCmdElevationTin;
        case 'A': return kVecCmdElevationGiven;
        case 'F': return kVecCmdSnapVertex;
        case 'Z': return kVecCmdToolArc;
        case 'Y': return kVecCmdToolCircle;
        default:
            return 0;
    }
}

// ---- Opening and closing ----

CVecCreate::CVecCreate() {
    // The constructor registers the dialog and brings stored settings back into range before the
    // controls are built from them.
    g_vecCreateDlg = this;
    m_drawing = 0;
    m_lastKind = -1;
    m_moved = 0;
    m_grabbedElement = 0;
    m_undoCount = -1;
    controls.layer = FormatInt(" %d", g_vectorLayer);
    // Any save-3D value other than 1 becomes 0.
    if (g_dxfSave3d != 1) g_dxfSave3d = 0;
    controls.save3d = g_dxfSave3d == 1;
    controls.colourIndex = 0;  // the list opens on entry 0; g_vectorColour keeps its value
    // A snap mode outside 1..4 falls back to no snap.
    if (g_pointSnapMode < 1 || g_pointSnapMode > 4) g_pointSnapMode = kVecSnapNone;
    controls.elevation = Shown(g_newPointZ, 3);
    controls.divisions = FormatInt("%d", g_vecDivisions);
    if (g_vecElevationSource < 0 || g_vecElevationSource > 2) g_vecElevationSource = 0;
    if (g_vecCreateTool < VEC_TOOL_POLYLINE || g_vecCreateTool > VEC_TOOL_ARC) g_vecCreateTool = VEC_TOOL_POLYLINE;
    if (g_tinEdgeCount <= 3) g_vecTinCross = 0;
    // With nothing stored, the registration is reset to identity before any element is appended
    // through SourceFromShown.
    if (Count() == 0) SetDxfRegistrationIdentity();
    g_vecDecimals = std::clamp(g_vecDecimals, 0, 3);
    m_textAsElevation = 0;
    m_backupIndex = 0;
    m_clickCount = 0;
    UpdateControls();
}

CVecCreate::~CVecCreate() {
    if (g_vecCreateDlg == this) g_vecCreateDlg = nullptr;
}

// Selection and pick are cleared before the save question, so neither outlives the dialog. An
// unsaved change offers SaveAsDxf.
void CVecCreate::PostNcDestroy() {
    ClearDxfSelection();
    ClearPick();
    if (g_dxfModified &&
        ShowMessage("作成したＤＸＦデータを保存しますか", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes)
        SaveAsDxf();
    RedrawView();
    if (g_vecCreateDlg == this) g_vecCreateDlg = nullptr;
}

void CVecCreate::Refresh() {
    if (refreshControls) refreshControls();
}

// ---- Controls ----

void CVecCreate::UpdateControls() {
    // Builds the control state from the globals. For tools other than polyline and text with a
    // pick, the fields show the picked element; a picked text also becomes the text and height of
    // the next text created.
    VecCreateControls& c = controls;
    const int32_t tool = g_vecCreateTool;
    if (g_pickedDxfElement != 0 && tool != VEC_TOOL_POLYLINE && tool != VEC_TOOL_TEXT) {
        c.pickX = Shown(g_dxfPickX, 4);
        c.pickY = Shown(g_dxfPickY, 4);
        c.pickZ = Shown(g_dxfPickZ, 4);
        c.text = FieldText(g_dxfPickText, sizeof g_dxfPickText);
        if (g_dxfPickPen == DXF_PEN_TEXT) std::memcpy(g_vecNewText, g_dxfPickText, sizeof g_vecNewText);
        // The picked text is copied whole, so its last byte is forced to NUL.
        g_vecNewText[sizeof g_vecNewText - 1] = '\0';
        c.layer = FormatInt("%d", g_dxfPickLayer);
        c.textHeight = Shown(g_dxfPickTextHeight, 3);
        if (g_dxfPickPen == DXF_PEN_TEXT) g_vecTextHeight = g_dxfPickTextHeight;
        c.deleteEnabled = true;
    } else {
        c.pickX.clear();
        c.pickY.clear();
        c.pickZ.clear();
        c.text = FieldText(g_vecNewText, sizeof g_vecNewText);
        c.textHeight = Shown(g_vecTextHeight, 3);
        c.deleteEnabled = false;
    }
    c.searchOptionsEnabled = tool == VEC_TOOL_SEARCH;
    c.textOptionsEnabled = tool == VEC_TOOL_TEXT;
    c.tinCrossEnabled = tool == VEC_TOOL_POLYLINE && g_tinEdgeCount >= 4;
    c.elevationEnabled = !(tool == VEC_TOOL_POLYLINE && g_vecTinCross == 1);
    c.crossingSnapEnabled = g_birdsEyeOn == 0;

    // Button IDs indexed by tool, snap mode and elevation source; the clamps keep each index
    // within its table.
    static constexpr int kToolButtons[] = {1170, 1027, 1172, 1092, 1049, 1050};
    static constexpr int kSnapButtons[] = {1225, 1226, 1227, 1304, 1305};
    static constexpr int kElevationButtons[] = {1228, 1306, 1307};
    c.toolButton = kToolButtons[std::clamp(tool, 0, 5)];
    c.snapButton = kSnapButtons[std::clamp(g_pointSnapMode, 0, 4)];
    c.elevationButton = kElevationButtons[std::clamp(g_vecElevationSource, 0, 2)];
    c.decimalsIndex = g_vecDecimals;
    c.save3d = g_dxfSave3d == 1;
    c.penSizeOne = g_penSize != 0;
    c.hideDoubleByte = g_hideDoubleByteText != 0;
    c.tinCross = g_vecTinCross == 1;
    c.textAsElevation = m_textAsElevation != 0;
    c.sameLayer = m_sameLayer != 0;
    c.sameColour = m_sameColour != 0;
    c.continuous = m_continuous != 0;
}

// Out-of-range tools are ignored. Switching ends any polyline and forgets construction clicks. The
// end-point backup survives only a switch to that tool, so its undo still works; the pick survives
// only for search.
void CVecCreate::SelectTool(int32_t tool) {
    if (tool < VEC_TOOL_POLYLINE || tool > VEC_TOOL_ARC) return;
    g_vecCreateTool = tool;
    m_drawing = 0;
    m_clickCount = 0;
    if (tool != VEC_TOOL_END_POINT) m_backupIndex = 0;
    if (tool != VEC_TOOL_SEARCH) {
        ClearPick();
        ClearDxfSelection();
    }
    UpdateControls();
    Refresh();
    RedrawView();
}

// The checkbox is stored and the search tool is selected again, which resets drawing state but
// keeps the pick.
void CVecCreate::OnSearchOption(int id, bool checked) {
    const int32_t v = checked ? 1 : 0;
    if (id == 1084) m_sameLayer = v;
    if (id == 1085) m_sameColour = v;
    if (id == 1086) m_continuous = v;
    SelectTool(VEC_TOOL_SEARCH);
}

// Does what SelectTool does for the text tool, without its range check, and also records the
// checkbox.
void CVecCreate::OnTextAsElevation(bool checked) {
    g_vecCreateTool = VEC_TOOL_TEXT;
    m_drawing = 0;
    m_clickCount = 0;
    m_backupIndex = 0;
    ClearPick();
    ClearDxfSelection();
    m_textAsElevation = checked ? 1 : 0;
    UpdateControls();
    Refresh();
    RedrawView();
}

void CVecCreate::OnTinCross() {
    g_vecTinCross = g_vecTinCross == 1 ? 0 : 1;
    UpdateControls();
    Refresh();
}

void CVecCreate::OnSnapMode(int32_t mode) {
    g_pointSnapMode = std::clamp(mode, 0, 4);
    UpdateControls();
}

void CVecCreate::OnElevationSource(int32_t source) {
    g_vecElevationSource = std::clamp(source, 0, 2);
    UpdateControls();
}

void CVecCreate::OnSave3d(int32_t save3d) {
    g_dxfSave3d = save3d ? 1 : 0;
    UpdateControls();
}

void CVecCreate::OnPenSize(int32_t size) {
    g_penSize = size ? 1 : 0;
    UpdateControls();
    RedrawView();
}

void CVecCreate::OnDoubleByteText() {
    // The hide flag alternates between 0 and -1.
    g_hideDoubleByteText = g_hideDoubleByteText == 0 ? -1 : 0;
    UpdateControls();
    RedrawView();
}

// ---- Commands ----

void CVecCreate::OnTimer(int32_t id) {
    // Every command ends with a control update, a refresh and a full redraw. Delete acts only in
    // the search and end-point tools.
    switch (id) {
        case kVecCmdClick:
            switch (g_vecCreateTool) {
                case VEC_TOOL_POLYLINE: ClickPolyline(); break;
                case VEC_TOOL_TEXT: ClickText(); break;
                case VEC_TOOL_SEARCH: PickElement(); break;
                case VEC_TOOL_END_POINT: ClickEndPoint(); break;
                case VEC_TOOL_CIRCLE: ClickCircle(); break;
                case VEC_TOOL_ARC: ClickArc(); break;
                default: break;
            }
            break;
        case kVecCmdDelete:
            m_drawing = 0;
            if (g_vecCreateTool == VEC_TOOL_SEARCH || g_vecCreateTool == VEC_TOOL_END_POINT) DeleteSelected();
            break;
        case kVecCmdUndo: Undo(); break;
        case kVecCmdEndPolyline:
            if (g_vecCreateTool == VEC_TOOL_POLYLINE) {
                m_drawing = 0;
                // Ending the line makes the next click start a new one with a MOVE pen.
                ClearPick();
            }
            break;
        case kVecCmdRedo: Redo(); break;
        case kVecCmdToolPolyline: SelectTool(VEC_TOOL_POLYLINE); break;
        case kVecCmdToolText: SelectTool(VEC_TOOL_TEXT); break;
        case kVecCmdToolEndPoint: SelectTool(VEC_TOOL_END_POINT); break;
        case kVecCmdToolSearch: SelectTool(VEC_TOOL_SEARCH); break;
        case kVecCmdToolCircle: SelectTool(VEC_TOOL_CIRCLE); break;
        case kVecCmdToolArc: SelectTool(VEC_TOOL_ARC); break;
        case kVecCmdSnapNone: g_pointSnapMode = kVecSnapNone; break;
        case kVecCmdSnapVertex: g_pointSnapMode = kVecSnapVertex; break;
        case kVecCmdSnapLine: g_pointSnapMode = kVecSnapLine; break;
        case kVecCmdSnapCrossing: g_pointSnapMode = kVecSnapCrossing; break;
        case kVecCmdSnapRandomPoint: g_pointSnapMode = kVecSnapRandomPoint; break;
        case kVecCmdElevationLinked: g_vecElevationSource = 0; break;
        case kVecCmdElevationTin: g_vecElevationSource = 1; break;
        case kVecCmdElevationGiven: g_vecElevationSource = 2; break;
        default: break;
    }
    UpdateControls();
    Refresh();
    RedrawView();
}

// Dialog keys: Delete and Insert here mean undo and redo, whereas the view's map gives Delete to
// delete. Only the letters listed go on to VecCommandForViewKey.
void CVecCreate::OnKeyDown(int32_t key) {
    int32_t id = 0;
    switch (key) {
        case vkey::kDelete: id = kVecCmdUndo; break;
        case vkey::kInsert: id = kVecCmdRedo; break;
        case 'P': case 'T': case 'E': case 'S': case 'N': case 'L': case 'C': case 'R':
        case 'M': case 'K': case 'A': case 'F':
            id = VecCommandForViewKey(key);
            break;
        default: break;
    }
    if (id != 0 && g_vecCreateDlg) g_vecCreateDlg->OnTimer(id);
}

// ---- Search and delete ----

void CVecCreate::PickElement() {
    g_dxfPickText[0] = '\0';
    int32_t c, r;
    const int32_t e = FindNearestDxfVertex(g_dxfPickCursorX, g_dxfPickCursorY, kSnapRadius2, g_dxfPickX,
                                           g_dxfPickY, c, r);
    DxfElement* el = Elements();
    const int32_t count = Count();
    m_fieldsElement = e >= 1 && e <= count ? e : 0;
    if (e >= 1 && e <= count) {
        const DxfElement& p = el[e];
        std::memcpy(g_dxfPickText, p.text, sizeof g_dxfPickText);
        g_dxfPickText[sizeof g_dxfPickText - 1] = '\0';
        g_dxfPickZ = p.z;
        g_dxfPickLayer = p.layer;
        g_dxfPickColour = p.colour;
        g_dxfPickTextHeight = p.textHeight;
        g_dxfPickPen = p.pen;
    }
    if (!el) return;
    // Without continuous, each pick replaces the previous selection instead of adding to it.
    if (!m_continuous) ClearDxfSelection();
    if (e < 1 || e > count) {
        ClearPick();
        return;
    }
    if (m_sameLayer || m_sameColour) {
        g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = e;
        const int32_t layer = el[e].layer, colour = el[e].colour;
        for (int32_t i = 1; i <= count; ++i) {
            // In continuous mode, earlier marks stay, so successive picks add up.
            if (!m_continuous) el[i].selected = 0;
            if ((m_sameLayer && el[i].layer == layer) || (m_sameColour && el[i].colour == colour))
                el[i].selected = 1;
        }
    } else if (m_continuous) {
        g_pickedDxfElement = e;
        int32_t first = e, last = e;
        if (IsPolylinePen(el[e].pen)) {
            const auto [start, end] = ResolveDxfPolylineRange(e);
            // The polyline range is used only when it lies inside the store; otherwise only the
            // vertex itself is selected.
            if (start >= 1 && end >= start && end <= count) first = start, last = end;
        }
        g_pickedDxfFirst = first;
        g_pickedDxfLast = last;
        for (int32_t i = first; i <= last; ++i) el[i].selected = 1;
    } else {
        ResolveDxfPick(e);
    }
}

// Removes elements in one of three ways: every selected element, the inner part of a picked range,
// or the one picked element. Shifted records change every index after them, so
// NoteDxfStoreRewritten drops the dialog's remembered indices.
void CVecCreate::DeleteSelected() {
    if (g_pickedDxfElement == 0) return;
    if (ShowMessage("よろしいですか。", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes) {
        m_drawing = 0;
        m_backupIndex = 0;
        DxfElement* el = Elements();
        const int32_t count = Count();
        if (el) {
            int32_t kept = 0;
            if (m_sameLayer || m_sameColour || m_continuous) {
                // A vertex whose vertex before goes starts a line of its own, as the one after
                // a single removed vertex does: else it drew a line from whatever came before.
                bool vertexGone = false;
                // For example, with vertices 5 MOVE, 6 DRAW and 7 DRAW, removing 6 leaves 7 as a
                // MOVE. vertexGone changes only on polyline vertices, so a text between them does
                // not reset it.
                for (int32_t i = 1; i <= count; ++i) {
                    const bool gone = el[i].selected != 0, vertex = IsPolylinePen(el[i].pen);
                    if (!gone) {
                        el[++kept] = el[i];
                        if (vertexGone && el[kept].pen == DXF_PEN_DRAW) el[kept].pen = DXF_PEN_MOVE;
                    }
                    if (vertex) vertexGone = gone;
                }
            } else if (g_pickedDxfFirst < g_pickedDxfLast) {
                const int32_t first = std::max(g_pickedDxfFirst, 1);
                const int32_t last = std::min(g_pickedDxfLast, count);
                if (first < last) {
                    // Elements first + 1 .. last - 1 go, and last, now a MOVE, is moved next to
                    // first. For example, with first 3, last 7 and count 10, records 4..6 go, 7
                    // becomes 4, and 7 records remain.
                    el[last].pen = DXF_PEN_MOVE;
                    std::memmove(&el[first + 1], &el[last], sizeof(DxfElement) * static_cast<size_t>(count - last + 1));
                    kept = count - (last - first - 1);
                } else {
                    kept = count;
                }
            } else {
                const int32_t p = g_pickedDxfElement;
                if (p >= 1 && p <= count) {
                    // The element after the removed one, if it drew on from it, starts a new line
                    // instead.
                    if (p < count && el[p + 1].pen == DXF_PEN_DRAW) el[p + 1].pen = DXF_PEN_MOVE;
                    std::memmove(&el[p], &el[p + 1], sizeof(DxfElement) * static_cast<size_t>(count - p));
                    kept = count - 1;
                } else {
                    kept = count;
                }
            }
            g_dxfElementCount = kept;
            InvalidateProjection();
            NoteDxfStoreRewritten();
        }
        g_dxfModified = 1;
    }
    // An emptied store no longer counts as loaded.
    if (Count() == 0) {
        m_drawing = 0;
        g_dxfRegistration.dxfLoaded = 0;
    }
    ClearPick();
    RedrawView();
}

// ---- Undo and redo ----

void CVecCreate::ExchangeUndoCount() {
    // Swaps the count with the saved one, so one call undoes a multi-element addition and the next
    // redoes it. For example, a 37-vertex circle appended after 3 elements: undo sets the count to
    // 3 and saves 40; redo, seeing 40 > 3, restores 40 and saves 3.
    const int32_t count = g_dxfElementCount;
    // Records past the high-water mark were never written by anyone.
    if (m_undoCount < 0 || m_undoCount > g_dxfElementCountAtLoad || m_undoCount > g_dxfElementCapacity) return;
    g_dxfElementCount = m_undoCount;
    // Records from the lower count plus one onward are the ones that appear or vanish.
    NoteDxfElementsChanged(std::min(count, m_undoCount) + 1);
    m_undoCount = count;
}

// Trades the moved element with its copy from before the move; m_backupShown then records what is
// shown, so the next call trades them back. If the element was changed since, or its index is now
// past the count, nothing happens.
void CVecCreate::SwapBackup() {
    if (m_backupIndex < 1 || m_backupIndex > Count()) return;
    DxfElement& e = Elements()[m_backupIndex];
    if (!SamePlace(e, m_backupShown)) return;
    std::swap(e, m_backupElement);
    m_backupShown = e;
    NoteDxfElementMoved(m_backupIndex);
    InvalidateProjection();
}

// Whenever the count changed, the projection is redone and the pick moves to the last element; an
// emptied store ends drawing and loading.
void CVecCreate::AfterCountChange(int32_t before) {
    if (g_dxfElementCount == before) return;
    InvalidateProjection();
    PickLast();
    if (g_dxfElementCount == 0) {
        m_drawing = 0;
        g_dxfRegistration.dxfLoaded = 0;
    }
}

// Works per tool and refers to m_lastKind. Text removes the last element only if the last action
// made a text. A polyline being drawn is first only ended, then loses one vertex per undo.
// Multi-element additions are exchanged back. Search only clears the pick.
void CVecCreate::Undo() {
    const int32_t before = g_dxfElementCount;
    const bool any = Count() > 0;
    switch (g_vecCreateTool) {
        case VEC_TOOL_SEARCH:
            m_drawing = 0;
            ClearPick();
            ClearDxfSelection();
            return;
        case VEC_TOOL_TEXT:
            if (m_lastKind == 1 && any) --g_dxfElementCount;
            break;
        case VEC_TOOL_POLYLINE:
            if (m_lastKind == 0) {
                if (!any) break;
                if (m_drawing == 1) {
                    m_drawing = 0;
                    ClearPick();
                } else {
                    --g_dxfElementCount;
                }
            } else if (g_vecTinCross == 1 && any && m_undoCount >= 0 && m_lastKind == 4) {
                ExchangeUndoCount();
            }
            break;
        case VEC_TOOL_END_POINT:
            SwapBackup();
            break;
        case VEC_TOOL_CIRCLE:
        case VEC_TOOL_ARC:
            // The construction points are not in the store: they are forgotten also while
            // it is empty.
            if (m_clickCount > 0) {
                --m_clickCount;
            } else if (any && m_undoCount >= 0 && m_lastKind == g_vecCreateTool) {
                ExchangeUndoCount();
            }
            break;
        default:
            break;
    }
    AfterCountChange(before);
}

// Simple tools step the count up toward the load mark, bringing back records still in the block;
// Append moves that mark to each new element, so nothing can be redone past it.
void CVecCreate::Redo() {
    const int32_t before = g_dxfElementCount;
    switch (g_vecCreateTool) {
        case VEC_TOOL_POLYLINE:
        case VEC_TOOL_TEXT:
            if (g_vecCreateTool == VEC_TOOL_POLYLINE && g_vecTinCross == 1) {
                if (m_lastKind == 4 && m_undoCount > g_dxfElementCount) ExchangeUndoCount();
            } else if (g_dxfElementCount + 1 <= g_dxfElementCountAtLoad &&
                       g_dxfElementCount + 1 <= g_dxfElementCapacity && Elements()) {
                ++g_dxfElementCount;
            }
            break;
        case VEC_TOOL_END_POINT:
            SwapBackup();
            break;
        case VEC_TOOL_CIRCLE:
        case VEC_TOOL_ARC:
            if (m_lastKind == g_vecCreateTool && m_undoCount > g_dxfElementCount) ExchangeUndoCount();
            break;
        default:
            break;
    }
    AfterCountChange(before);
}

// ---- Attribute fields ----

void CVecCreate::OnTextField(const std::string& text) {
    // The typed text always becomes the new-text setting. It reaches the picked element only if
    // that is a text, though any pick counts as a change.
    CopyText(g_vecNewText, text);
    const int32_t p = g_pickedDxfElement;
    if (p >= 1 && p <= Count()) {
        DxfElement& e = Elements()[p];
        if (e.pen == DXF_PEN_TEXT) std::memcpy(e.text, g_vecNewText, sizeof e.text);
        g_dxfModified = 1;
        RedrawView();
    }
}

namespace {
// A field left blank keeps what it had, without a word.
bool NothingTyped(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }
}  // namespace

// Fields 1171, 1173 and 1174 are X, Y and Z. X and Y also update the source position, which Z does
// not have. A value that fails to read is refused by ReadTypedNumber and changes nothing.
void CVecCreate::OnCoordinateField(int id, const std::string& text) {
    if (NothingTyped(text)) return;
    if (g_pickedDxfElement < 1 || g_pickedDxfElement > Count()) return;
    // The fields show one vertex while the pick may keep another (a second click on the
    // same polyline widens the range from the first): the typed value is for the one shown.
    const int32_t p = m_fieldsElement >= 1 && m_fieldsElement <= Count() ? m_fieldsElement : g_pickedDxfElement;
    double v = 0;
    if (!ReadTypedNumber(text, id == 1171 ? "Ｘ" : id == 1173 ? "Ｙ" : "Ｚ", &v)) return;
    DxfElement& e = Elements()[p];
    // A typed place of the moved element is taken back with its move.
    const bool followsMove = p == m_backupIndex && SamePlace(e, m_backupShown);
    if (id == 1171) {
        e.x = g_dxfPickX = v;
        SourceFromShown(e);
    } else if (id == 1173) {
        e.y = g_dxfPickY = v;
        SourceFromShown(e);
    } else if (id == 1174) {
        e.z = g_dxfPickZ = v;
    } else {
        return;
    }
    // Keeps the backup recognising the element, so the undo that restores the pre-move element
    // also takes back this typed place.
    if (followsMove) m_backupShown = e;
    NoteDxfElementMoved(p);
    InvalidateProjection();
    g_dxfModified = 1;
    RedrawView();
}

// Only in the search and end-point tools. With a selection option, every selected element takes
// the value and is unselected. Otherwise the picked element and, for a polyline vertex, its whole
// picked range take it.
void CVecCreate::AttributeToPicked(bool layer, int32_t value) {
    const int32_t count = Count();
    const int32_t p = g_pickedDxfElement;
    if (p < 1 || p > count) return;
    if (g_vecCreateTool != VEC_TOOL_SEARCH && g_vecCreateTool != VEC_TOOL_END_POINT) return;
    DxfElement* el = Elements();
    auto set = [layer, value](DxfElement& e) { (layer ? e.layer : e.colour) = value; };
    if (m_sameLayer || m_sameColour || m_continuous) {
        for (int32_t i = 1; i <= count; ++i) {
            if (!el[i].selected) continue;
            set(el[i]);
            el[i].selected = 0;
        }
    } else {
        set(el[p]);
        if (IsPolylinePen(el[p].pen) && g_pickedDxfFirst != 0 && g_pickedDxfLast != 0) {
            const int32_t last = std::min(g_pickedDxfLast, count);
            for (int32_t i = std::max(g_pickedDxfFirst, 1); i <= last; ++i) set(el[i]);
        }
    }
    g_dxfModified = 1;
    ClearPick();
    RedrawView();
}

void CVecCreate::OnLayerField(const std::string& text) {
    // Taken when Escape was pressed, the field is blank or a valid integer was read; in the first
    // two cases the current layer is applied again. The field is rewritten either way, so a
    // refused entry shows the previous value.
    const bool taken = escapePressed || NothingTyped(text) || ReadTypedInteger(text, "レイヤ番号", &g_vectorLayer);
    controls.layer = FormatInt(" %d", g_vectorLayer);
    if (taken) AttributeToPicked(true, g_vectorLayer);
}

void CVecCreate::OnColourSelected(int index) {
    g_vectorColour = index;
    controls.colourIndex = index;
    AttributeToPicked(false, g_vectorColour);
}

void CVecCreate::OnTextHeightField(const std::string& text) {
    // A value that cannot be read leaves the height and the pick unchanged.
    if (!escapePressed && !NothingTyped(text) && !ReadTypedNumber(text, "文字高", &g_vecTextHeight)) {
        controls.textHeight = " " + Shown(g_vecTextHeight, 3);
        return;
    }
    controls.textHeight = " " + Shown(g_vecTextHeight, 3);
    const int32_t count = Count();
    const int32_t p = g_pickedDxfElement;
    if (p < 1 || p > count) return;
    DxfElement* el = Elements();
    // With a selection option only the selected texts change; a single pick is given the height
    // whatever its pen.
    if (m_sameLayer || m_sameColour || m_continuous) {
        for (int32_t i = 1; i <= count; ++i)
            if (el[i].selected && el[i].pen == DXF_PEN_TEXT) el[i].textHeight = g_vecTextHeight;
    } else {
        el[p].textHeight = g_vecTextHeight;
    }
    g_dxfModified = 1;
    RedrawView();
}

void CVecCreate::OnDivisionsField(const std::string& text) {
    if (NothingTyped(text)) return;
    int32_t v = 0;
    if (ReadTypedInteger(text, "分割", &v)) {
        // A drawing's circles take no more chords than this either; many more only fill the
        // store without a progress window.
        if (v > 0 && v <= kMaxDxfChordSegments)
            g_vecDivisions = v;
        else
            ShowMessage(FormatString("分割には 1 から %d までの整数を入力してください。", kMaxDxfChordSegments), "",
                        msg::kOk | msg::kIconWarning);
    }
    // The field always ends up showing the value in force, so a refused entry is replaced.
    controls.divisions = FormatInt("%d", g_vecDivisions);
}

void CVecCreate::OnDecimalsSelected(int index) {
    g_vecDecimals = std::clamp(index, 0, 3);
    controls.decimalsIndex = g_vecDecimals;
}

void CVecCreate::OnElevationField(const std::string& text) {
    if (!text.empty() && (text[0] == 's' || text[0] == 'S')) {
        // "S" and a step: the wheel's step.
        double step = 0;
        // A zero or negative step becomes 0.001, so the wheel always moves.
        if (ReadTypedNumber(text.substr(1), "標高値設定", &step)) g_vecWheelStep = step > 0 ? step : 0.001;
    } else {
        double z = 0;
        if (ReadTypedNumber(text, "標高値設定", &z)) {
            // Refused when its text with three decimals would not fit a text element, the same
            // test the wheel and ClickText use.
            if (ElevationTextFits(z, 3))
                g_newPointZ = z;
            else
                ShowMessage(kElevationTooLong, "", msg::kOk | msg::kIconWarning);
        }
    }
    controls.elevation = Shown(g_newPointZ, 3);
}

// Steps the typed elevation one notch. For whole-number steps the result is then truncated onto a
// multiple of the step: if the stepped value is 3.7 with a step of 1, q = 3.7 and the elevation
// becomes 3.
void CVecCreate::OnWheel(int delta) {
    const double step = g_vecWheelStep;
    const double before = g_newPointZ;
    // In the decimals typed, so that the field shows 0.2 after 0.3, not the sum's tail.
    g_newPointZ = SteppedDecimal(g_newPointZ, delta > 0 ? step : -step, 1);
    // A whole-number step lands on its multiples. The quotient stays a double: an
    // elevation far beyond 2^31 steps is still rounded instead of overflowing.
    if (step - std::floor(step) < 0.001 && step > 0) {
        // A quotient a rounding short of the multiple the turn stepped onto is that multiple:
        // cut toward zero it fell back to the one before, and the wheel stood still (a step
        // of 0.0005 also counts as whole).
        double q = g_newPointZ / step;
        const double nearest = std::round(q);
        // For example, a q of 2.9999999999999996 lies within 16 epsilon of 3 and becomes 3,
        // instead of truncating to 2.
        if (std::fabs(q - nearest) <= 16 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(q)))
            q = nearest;
        g_newPointZ = std::trunc(q) * step;
    }
    // The wheel stops where a typed elevation would be refused.
    if (!ElevationTextFits(g_newPointZ, 3)) g_newPointZ = before;
    controls.elevation = Shown(g_newPointZ, 3);
}

// ---- Clicks ----

void CVecCreate::ResolveClick(double startZ, double& north, double& east, double& elevation, int32_t moving) {
    const int32_t col = g_dxfPickCursorX, row = g_dxfPickCursorY;
    DxfClientToPlan(col, row, north, east);
    elevation = startZ;
    double x, y, z;
    int32_t c, r;
    const int32_t mode = g_pointSnapMode;
    bool fallback = false;
    if (mode == kVecSnapLine) {
        if (FindNearestDxfLinePoint(col, row, x, y, z, c, r) != 0) north = x, east = y, elevation = z;
    } else if (mode == kVecSnapVertex) {
        const int32_t e = FindNearestDxfVertex(col, row, kSnapRadius2, x, y, c, r, moving);
        if (e >= 1 && e <= Count()) north = x, east = y, elevation = Elements()[e].z;
    } else if (mode == kVecSnapCrossing && !g_birdsEyeOn) {
        const int32_t e = FindNearestDxfLinePoint(col, row, x, y, z, c, r);
        // A crossing needs a segment, the nearest line point's element and the one before it, so e
        // must be at least 2.
        if (e >= 2 && e <= Count()) {
            const int32_t f = FindDxfIntersectionNear(col, row, e, e - 1);
            const DxfElement* el = Elements();
            if (f < 2 || f > Count()) {
                // Without a crossing segment only the point on the line is taken; the elevation
                // stays startZ.
                north = x, east = y;
            } else {
                const DxfElement &a = el[e - 1], &b = el[e];
                double cx = 0, cy = 0;
                int cls = 1;
                if (IntersectSegments(a.x, a.y, b.x, b.y, el[f - 1].x, el[f - 1].y, el[f].x, el[f].y, 0, 0.00001,
                                      0.00001, &cx, &cy, &cls) == kGeomOk &&
                    cls == 0) {
                    north = cx, east = cy;
                    const double d = std::hypot(b.x - a.x, b.y - a.y);
                    const double d1 = std::hypot(cx - a.x, cy - a.y);
                    // Interpolated by distance along the first segment. For example, a.z 10 and
                    // b.z 20 with the crossing 3 of 10 units along give 13.
                    elevation = d > 0 ? a.z + (b.z - a.z) * d1 / d : a.z;
                }
            }
        }
    } else if (mode == kVecSnapRandomPoint) {
        const int32_t p = FindPointAtCursor(col, row, kSnapRadius2);
        if (p >= 1 && p <= g_pointCount && g_points) north = g_points[p].x, east = g_points[p].y, elevation = g_points[p].z;
    } else {
        fallback = true;
    }
    // With no snap, or a crossing snap in bird's-eye view, bird's-eye clicks land on the TIN
    // surface under the cursor.
    if (fallback && g_birdsEyeOn && g_tinEdgeCount > 0 &&
        PickTinPoint3D(col - CenterColumn(), CenterRow() - row, x, y, z) != 0)
        north = x, east = y, elevation = z;

    if (g_vecElevationSource == 2) {
        elevation = g_newPointZ;
    } else if (g_vecElevationSource == 1 || (g_vecCreateTool == VEC_TOOL_POLYLINE && g_vecTinCross == 1)) {
        if (GetTinZ(north, east) != 0) elevation = g_editPoint.z;
    }
}

void CVecCreate::ClickPolyline() {
    double X, Y, Z;
    ResolveClick(0, X, Y, Z);
    const int32_t count = Count();
    // Only a click that continues a line follows the ground; the first click of a line goes
    // through the ordinary path below with a MOVE pen.
    if (g_vecTinCross == 1 && m_drawing == 1 && count >= 1) {
        const DxfElement last = Elements()[count];
        // Emptied first so that a cutter that adds nothing leaves n at 0 and a straight vertex is
        // drawn.
        g_profile.right.count = 0;
        // The chain of ground pieces starts at the piece nearest the last vertex.
        g_profile.height = last.z;
        if (g_vecProfileCutter) g_vecProfileCutter(last.x, last.y, X, Y);
        const int32_t n = std::clamp(g_profile.right.count, 0, kProfileMaxPoints);
        if (n >= 2) {
            if (!EnsureVectorCapacity(n)) return;
            // Saved before appending so one undo removes the whole chain.
            m_undoCount = g_dxfElementCount;
            for (int32_t i = 1; i <= n; ++i)
                Append(DXF_PEN_DRAW, g_profile.right.x[i], g_profile.right.y[i], g_profile.right.z[i]);
        } else {
            if (!EnsureVectorCapacity(0)) return;
            m_undoCount = g_dxfElementCount;
            Append(DXF_PEN_DRAW, X, Y, Z);
        }
        PickLast();
        g_dxfModified = 1;
        m_drawing = 1;
        // Kind 4 is what Undo and Redo look for to exchange the count for a ground-following
        // chain.
        m_lastKind = 4;
        return;
    }
    if (!EnsureVectorCapacity(0)) return;
    // The first click of a line starts it with MOVE; later clicks draw on from the last vertex.
    Append(m_drawing == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, X, Y, Z);
    PickLast();
    g_dxfModified = 1;
    m_drawing = 1;
    m_lastKind = 0;
}

// The elevation check comes before capacity, so a refused click adds nothing.
void CVecCreate::ClickText() {
    double X, Y, Z;
    ResolveClick(0, X, Y, Z);
    const int32_t decimals = std::clamp(g_vecDecimals, 0, 3);
    if (m_textAsElevation == 1 && !ElevationTextFits(Z, decimals)) {
        ShowMessage(kElevationTooLong, "", msg::kOk | msg::kIconWarning);
        return;
    }
    if (!EnsureVectorCapacity(0)) return;
    DxfElement& e = Append(DXF_PEN_TEXT, X, Y, Z);
    e.textHeight = g_vecTextHeight;
    if (m_textAsElevation == 1) {
        std::snprintf(e.text, sizeof e.text, "%.*f", decimals, UnsignedWhenZero(Z, decimals));
    } else {
        std::memcpy(e.text, g_vecNewText, sizeof e.text);
        e.text[sizeof e.text - 1] = '\0';
    }
    PickLast();
    g_dxfModified = 1;
    m_lastKind = 1;
}

// The click as a construction point; true with the circle of the three once the third
// has come (its elevation in z).
bool CVecCreate::CollectConstructionPoint(double& cN, double& cE, double& r, double& z) {
    double X, Y, Z;
    ResolveClick(0, X, Y, Z);
    const int32_t k = std::clamp(m_clickCount, 0, 2);
    RandomPoint& m = m_markers[k];
    m.x = X;
    m.y = Y;
    m.z = Z;
    if (k < 2) {
        m_clickCount = k + 1;
        return false;
    }
    z = Z;
    if (CircleThrough3Points(m_markers[0].x, m_markers[0].y, m_markers[1].x, m_markers[1].y, m_markers[2].x,
                             m_markers[2].y, 0.001, &cN, &cE, &r) != kGeomOk ||
        !std::isfinite(r)) {
        m_clickCount = 0;
        return false;
    }
    return true;
}

// Appends divisions + 1 vertices. For example, 36 divisions step 10 degrees, and vertex 36 uses
// angle 0 so it lands exactly on vertex 0. Source 0 gives every vertex the third click's
// elevation; other sources go per vertex.
void CVecCreate::ClickCircle() {
    double cN, cE, r, z;
    if (!CollectConstructionPoint(cN, cE, r, z)) return;
    const int32_t divisions = std::max(g_vecDivisions, 1);
    const double step = 360.0 / divisions;
    // The count before the circle, for ExchangeUndoCount.
    m_undoCount = g_dxfElementCount;
    double previous = z;
    for (int32_t k = 0; k <= divisions; ++k) {
        if (!EnsureVectorCapacity(0)) return;
        // The last vertex falls exactly on the first: the circle is closed.
        const double a = k == divisions ? 0.0 : k * step;
        double n, e;
        OnCircle(cN, cE, r, a >= 360.0 ? 0.0 : a, n, e);
        previous = VertexElevation(n, e, previous);
        Append(k == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, n, e, g_vecElevationSource == 0 ? z : previous);
        PickLast();
        g_dxfModified = 1;
        m_lastKind = 4;
    }
    m_clickCount = 0;
}

void CVecCreate::ClickArc() {
    double cN, cE, r, z;
    if (!CollectConstructionPoint(cN, cE, r, z)) return;
    // A click within a millimetre of the centre has no direction from it.
    if (!(r > 0.001)) {
        m_clickCount = 0;
        return;
    }
    // Everything from the clicks themselves, not from the centre: clicks nearly on one line
    // give a centre kilometres off, whose angles lost the few millionths of a degree the
    // arc spans, and the arc ran beyond its clicks or round the whole circle the other way.
    // The arc runs the way angles grow (from north towards east) and passes the middle
    // click: it starts at the first click when the three turn that way, else at the third.
    const RandomPoint &p1 = m_markers[0], &p2 = m_markers[1], &p3 = m_markers[2];
    // Cross product of p1 to p2 and p1 to p3 in long double; its sign gives the way the clicks
    // turn. For example, (1,0), (0,1), (-1,0) give 2, so the arc starts at the first click.
    const long double turn = (static_cast<long double>(p2.x) - p1.x) * (static_cast<long double>(p3.y) - p1.y) -
                             (static_cast<long double>(p2.y) - p1.y) * (static_cast<long double>(p3.x) - p1.x);
    if (turn == 0) {  // on one line after all
        m_clickCount = 0;
        return;
    }
    const bool fromFirst = turn > 0;
    const RandomPoint& s = fromFirst ? p1 : p3;
    const RandomPoint& t = fromFirst ? p3 : p1;
    // The arc through the middle click spans twice the angle its chord leaves beside the
    // middle click's angle (inscribed angles): 2 (180 degrees less the angle at the middle).
    const long double an = static_cast<long double>(s.x) - p2.x, ae = static_cast<long double>(s.y) - p2.y;
    const long double bn = static_cast<long double>(t.x) - p2.x, be = static_cast<long double>(t.y) - p2.y;
    // For that example, from the middle click the vectors to the ends are (1,-1) and (-1,-1).
    // Their cross product has size 2 and the negated dot product is 0, so the span is 2 atan2(2,
    // 0) = pi: a half circle.
    const long double span = 2 * std::atan2(std::fabs(an * be - ae * bn), -(an * bn + ae * be));
    const long double chordN = static_cast<long double>(t.x) - s.x, chordE = static_cast<long double>(t.y) - s.y;
    const long double chord = std::hypot(chordN, chordE);
    if (!(span > 0) || !(chord > 0)) {
        m_clickCount = 0;
        return;
    }
    const int32_t divisions = std::max(g_vecDivisions, 1);
    m_undoCount = g_dxfElementCount;
    double previous = z;
    // Start click, the points of the circle between, end click: one segment per division.
    // The chord to the point an angle phi on is 2 r sin(phi / 2) long and turns by
    // (phi - span) / 2 from the whole chord.
    for (int32_t k = 0; k <= divisions; ++k) {
        if (!EnsureVectorCapacity(0)) return;
        double n = s.x, e = s.y;
        if (k == divisions) {
            n = t.x, e = t.y;
        } else if (k > 0) {
            const long double phi = span * k / divisions;
            // A fraction of the whole chord, so the radius cancels out. In the example, phi = pi/2
            // gives 0.7071 of the chord (-2,0) turned by -45 degrees, which lands on (0,1), the
            // middle click.
            const long double length = std::sin(phi / 2) / std::sin(span / 2);
            const long double turnBy = (phi - span) / 2, c = std::cos(turnBy), sn = std::sin(turnBy);
            n = static_cast<double>(s.x + length * (chordN * c - chordE * sn));
            e = static_cast<double>(s.y + length * (chordN * sn + chordE * c));
        }
        previous = VertexElevation(n, e, previous);
        const double vz = g_vecElevationSource == 0 ? z : previous;
        Append(k == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, n, e, vz);
        PickLast();
        g_dxfModified = 1;
        // Kind 5 is the value Undo and Redo compare with the arc tool.
        m_lastKind = 5;
    }
    m_clickCount = 0;
}

// Runs on the click after a press in the view. Without a drag it only refreshes the pick fields.
// After a drag it moves the picked vertex to the resolved click and keeps the element from before
// the move as the single undo backup, overwritten by each move.
void CVecCreate::ClickEndPoint() {
    const int32_t count = Count();
    const int32_t p = g_pickedDxfElement;
    // Starting from the vertex's own elevation keeps it unchanged when nothing snaps and the
    // source is 0.
    const double startZ = p >= 1 && p <= count ? Elements()[p].z : 0.0;
    double X, Y, Z;
    // A vertex dragged off its place is not snapped back onto it (nor onto a twin lying
    // there, as the closing vertex of a closed polyline does): the move went nowhere.
    ResolveClick(startZ, X, Y, Z, m_moved == 1 ? p : 0);
    if (p < 1 || p > count) return;
    m_fieldsElement = p;
    DxfElement& e = Elements()[p];
    if (m_moved == 1) {
        m_backupElement = e;
        m_backupIndex = p;
        e.x = X;
        e.y = Y;
        e.z = Z;
        SourceFromShown(e);
        m_backupShown = e;
        NoteDxfElementMoved(p);
        InvalidateProjection();
    }
    g_dxfModified = 1;
    g_dxfPickX = e.x;
    g_dxfPickY = e.y;
    g_dxfPickZ = e.z;
    g_dxfPickLayer = e.layer;
    g_dxfPickColour = e.colour;
    g_dxfPickTextHeight = e.textHeight;
    g_dxfPickPen = e.pen;
    std::memcpy(g_dxfPickText, e.text, sizeof g_dxfPickText);
    g_dxfPickText[sizeof g_dxfPickText - 1] = '\0';
}

// ---- The view's press and moves ----

int32_t CVecCreate::OnViewMouse(int32_t message, int32_t flags, int32_t column, int32_t row) {
    if (g_vecCreateTool != VEC_TOOL_END_POINT || (flags & 0x08) != 0 || IsKeyDown(key::kAlt)) return 0;
    if (message == kVecMouseDown) {
        g_pickedDxfElement = 0;
        m_grabbedElement = 0;
        if (g_projectionValid == 0) ProjectAllData(0);
        const DxfElement* el = Elements();
        const int32_t count = Count();
        // The nearest by horizontal plus vertical distance below the limit; on equal
        // distances the lower number. The store is large: its parts are searched at once.
        int32_t best = 0, bestD = kGrabDistance;
        auto distance = [&](int32_t i) {
            // Screen Y of a record grows upward while rows grow downward, hence the sum in the row
            // term.
            return std::llabs(int64_t{column} - CenterColumn() - el[i].screenX) +
                   std::llabs(int64_t{row} - CenterRow() + el[i].screenY);
        };
        if (!g_birdsEyeOn && g_viewScale > 0 && dxfsnap::Ready()) {
            double north, east;
            DxfClientToPlan(column, row, north, east);
            // The pixel limit in plan units, with 2 pixels to spare. For example, at a scale of 2
            // pixels per unit the box reaches 8.5 units each way.
            const double reach = (kGrabDistance + 2) / g_viewScale;
            dxfsnap::ForElementsInBox(north - reach, east - reach, north + reach, east + reach, [&](int32_t i) {
                if (i > count || el[i].offScreen) return;
                const int64_t d = distance(i);
                // The index may call in any order, so equal distances are settled for the lower
                // number explicitly.
                if (d < bestD || (d == bestD && best != 0 && i < best)) best = i, bestD = static_cast<int32_t>(d);
            });
        } else {
            std::mutex merge;
            // Ranges of 100000 records are searched in parallel, each keeping its own best; the
            // mutex guards only the merge into the shared best.
            ForEachRange(count, 100000, [&](int64_t from, int64_t to) {
                int32_t b = 0, bd = kGrabDistance;
                for (int64_t i = from + 1; i <= to; ++i) {
                    if (el[i].offScreen) continue;
                    const int64_t d = distance(static_cast<int32_t>(i));
                    if (d < bd) b = static_cast<int32_t>(i), bd = static_cast<int32_t>(d);
                }
                std::lock_guard<std::mutex> lock(merge);
                if (b != 0 && (bd < bestD || (bd == bestD && b < best))) best = b, bestD = bd;
            });
        }
        if (best != 0) {
            m_grabbedElement = best;
            m_markers[0].x = el[best].x;
            m_markers[0].y = el[best].y;
            m_markers[0].z = el[best].z;
            m_grabbedZ = el[best].z;
            g_pickedDxfElement = best;
        }
        RedrawView();
        m_pressX = column;
        m_pressY = row;
        m_moved = 0;
        return 0;
    }
    if (message != kVecMouseMove || m_grabbedElement <= 0) return 0;
    if ((flags & 0x01) == 0) {
        // With bit 0x01 no longer set the grab ends and the marker disappears.
        m_grabbedElement = 0;
        RedrawView();
        return 0;
    }
    if (std::abs(column - m_pressX) > kMoveSlack || std::abs(row - m_pressY) > kMoveSlack) m_moved = 1;
    const double z = m_grabbedElement <= Count() ? Elements()[m_grabbedElement].z : m_grabbedZ;
    const bool terrain = TerrainShown();
    double n, e, h;
    bool tracked = false;
    if (!g_birdsEyeOn) {
        DxfClientToPlan(column, row, n, e);
        // In plan view the marker takes the TIN's elevation when terrain is shown (0 outside it),
        // else the grabbed element's.
        h = terrain ? (GetTinZ(n, e) != 0 ? g_editPoint.z : 0.0) : z;
        tracked = true;
    } else {
        double x, y, pz;
        if (terrain && PickTinPoint3D(column - CenterColumn(), CenterRow() - row, x, y, pz) != 0) {
            n = x, e = y, h = pz;
            tracked = true;
        } else if (g_focalLength != 0) {
            const double u = (column - CenterColumn()) / g_focalLength;
            const double v = (CenterRow() - row) / g_focalLength;
            // Normalises the ray through the pixel, (u, v, 1); at the view centre u = v = 0 and E
            // = 1. The camera matrix turns the ray into east, vertical and north parts.
            const double E = 1.0 / std::sqrt(u * u + v * v + 1.0);
            const double* M = g_cameraMatrix;
            const double dE = E * (u * M[0] + v * M[3] + M[6]);
            const double dV = E * (u * M[1] + v * M[4] + M[7]);
            const double dN = E * (u * M[2] + v * M[5] + M[8]);
            // The ray meets the horizontal plane at the element's elevation only if it is not
            // nearly level and the plane lies ahead of the eye (L > 0); otherwise the marker stays
            // where it was.
            if (std::fabs(dV) > 0.0001) {
                const double L = (z - g_eyeZ) / dV;
                if (L > 0) {
                    n = g_eyeX + L * dN;
                    e = g_eyeY + L * dE;
                    h = terrain ? g_eyeZ + L * dV : z;
                    tracked = true;
                }
            }
        }
    }
    if (tracked) {
        m_markers[0].x = n;
        m_markers[0].y = e;
        m_markers[0].z = h;
        RedrawView();
    }
    return 0;
}

// ---- Overlays ----

int32_t CVecCreate::DrawCursorMark(OverlayCanvas* canvas) {
    // Draws a 7 by 7 pixel square at the projected marker while an element is grabbed and the
    // marker is not hidden.
    if (!canvas || m_grabbedElement == 0) return 0;
    RandomPoint m = m_markers[0];
    ProjectRecord(m);
    if (m.hidden == 0)
        canvas->FillRect(CenterColumn() + m.screenX - 3, CenterRow() - m.screenY - 3, CenterColumn() + m.screenX + 3,
                         CenterRow() - m.screenY + 3, 0x0000C0FF);
    return 0;
}

// The first construction click is drawn as a circle, the second as a square, joined by a line when
// both are visible.
int32_t CVecCreate::DrawRubberBand(OverlayCanvas* canvas) {
    if (!canvas) return 0;
    canvas->SetPen(0x004040FF);
    canvas->SetBrush(0x0000FFFF);
    bool firstShown = false;
    if (m_clickCount >= 1) {
        RandomPoint m = m_markers[0];
        ProjectRecord(m);
        if (m.hidden == 0) {
            const int32_t p = CenterColumn() + m.screenX, q = CenterRow() - m.screenY;
            canvas->Ellipse(p - 4, q - 4, p + 4, q + 4);
            canvas->MoveTo(p, q);
            firstShown = true;
        }
    }
    if (m_clickCount >= 2) {
        RandomPoint m = m_markers[1];
        ProjectRecord(m);
        if (m.hidden == 0) {
            const int32_t p2 = CenterColumn() + m.screenX, q2 = CenterRow() - m.screenY;
            canvas->FillRect(p2 - 4, q2 - 4, p2 + 4, q2 + 4, 0x000000FF);
            if (firstShown) canvas->LineTo(p2, q2);
        }
    }
    canvas->SetBrush(kOverlayWhite);
    return 0;
}

// Plan view only. The line runs from the last polyline vertex, or from the latest construction
// click, to the cursor, and is labelled with its plan length.
bool CVecCreate::RubberLine(int32_t column, int32_t row, int32_t& x0, int32_t& y0, std::string& label) const {
    if (g_birdsEyeOn) return false;
    double fromN, fromE;
    const int32_t count = Count();
    if (g_vecCreateTool == VEC_TOOL_POLYLINE && m_drawing == 1 && count > 0) {
        fromN = Elements()[count].x;
        fromE = Elements()[count].y;
    } else if ((g_vecCreateTool == VEC_TOOL_CIRCLE || g_vecCreateTool == VEC_TOOL_ARC) && m_clickCount >= 1) {
        const RandomPoint& m = m_markers[m_clickCount >= 2 ? 1 : 0];
        fromN = m.x;
        fromE = m.y;
    } else {
        return false;
    }
    DxfPlanToClient(fromN, fromE, x0, y0);
    double n, e;
    DxfClientToPlan(column, row, n, e);
    label = Format("L:%10.3f  ", std::hypot(n - fromN, e - fromE));
    return true;
}

// ---- Saving ----

void CVecCreate::SaveAsDxf() {
    // An empty store is refused, and a cancelled dialog (empty path) does nothing. The chosen path
    // becomes both the background DXF path and the last folder.
    if (Count() == 0) {
        ShowMessage("保存するデータがありません", "", msg::kOk | msg::kIconError);
        return;
    }
    FileDialogRequest request;
    request.save = true;
    request.title = "ＤＸＦ保存";
    request.filter = "ＤＸＦファイル (*.DXF)|*.DXF|すべてのファイル|*.*||";
    request.defaultExtension = "DXF";
    request.folder = g_workFolder;
    request.fileName = g_backgroundDxfPath;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    g_backgroundDxfPath = path;
    g_lastFolder = FolderOfPath(path);
    SaveVectorLayerDxf(path);
}
