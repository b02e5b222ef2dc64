/*
 * Drives the raster tracing tool window. CRasterTraceDlg keeps the window's settings in
 * RasterTraceControls, turns button, key, wheel and field events into changes of the shared
 * g_rasterTracer, and sends the result back through refreshControls. A trace takes two steps: a
 * mode button sets g_toolMode, then OnViewClick locks the main background image, attaches it to
 * the tracer for that one click and runs the start, direction, extend or cut search that the mode
 * selects. The g_trace* settings outlive the window. g_rasterTraceDlg points at the one open
 * window, so the view can draw its vertices through DrawRasterTraceMarks and hand its keys over
 * through TraceKeyForViewInput.
 */
#include "image/raster_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dxf/dxf_commands.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "dxf/dxf_writer.h"
#include "image/image_slot.h"
#include "image/raster_tracer.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "shell/command_routing.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "shell/tool_mode.h"
#include "shell/work_folder.h"
#include "view/pick_overlay.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_history.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

double g_traceLevel = 0.0;
double g_traceEndValue = 0.0;
double g_tracePointInterval = 10.0;
double g_traceLevelStep = 1.0;
int32_t g_traceCreateDxf = 0;

// Set by the constructor; the destructor and PostNcDestroy clear it only while it still points at
// that object. OnRasterTrace uses it to choose between showing the open window and making a new
// one.
CRasterTraceDlg* g_rasterTraceDlg = nullptr;
std::function<void()> g_openRasterTraceWindow;
std::function<void()> g_showRasterTraceWindow;

namespace {

// Both helpers print into a 64-byte buffer, and snprintf cuts a longer result at 63 characters
// while keeping the terminator.
std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}
std::string FormatInt(const char* format, int32_t value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A field's number; false for a blank text, which keeps the stored value, and for one
// that is no number, told by the field's name.
bool ParseNumber(const std::string& text, const char* fieldName, double& value) {
    // Only spaces and tabs count as blank; any other text goes on to ReadTypedNumber, which
    // reports a bad number under the field's name.
    if (text.find_first_not_of(" \t") == std::string::npos) return false;
    return ReadTypedNumber(text, fieldName, &value);
}

// The tracer's bits per pixel follow the image's flags: mono wins over indexed, and everything
// else is read as 4 bytes per pixel. These are the only widths that ReadPixel and ColorDistance
// read.
int32_t MainImageBitsPerPixel() {
    if (g_bgImage.isMono) return 1;
    if (g_bgImage.isIndexed8) return 8;
    return 32;
}

// Exchanges the lowest and third bytes and drops the top one: 0x00112233 becomes 0x00332211. This
// puts the mono image's stored colours into the swatch's 0x00RRGGBB form.
uint32_t SwapRedBlue(uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The main image attached to the tracer for the length of one click.
class AttachedImage {
public:
    // The handle is locked in the constructor and unlocked in the destructor, so the pixel pointer
    // stays valid exactly as long as this object lives, and every return inside OnViewClick's
    // block releases it. placed tells whether the four corners gave the tracer a mapping.
    AttachedImage() {
        uint8_t* bits = g_bgImageHandle.Lock();
        g_rasterTracer.AttachImage(bits, g_bgImage.width, g_bgImage.height, g_bgImage.stride);
        g_rasterTracer.m_bitsPerPixel = MainImageBitsPerPixel();
        const auto& c = g_bgImage.corners;
        placed = g_rasterTracer.SetCornerMapping(c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1], c[3][0],
                                                 c[3][1]);
    }
    ~AttachedImage() {
        g_bgImageHandle.Unlock();
        // The dimensions stay, so later ground/pixel conversions still work. Only the bits are
        // dropped, and without bits the searches find nothing.
        g_rasterTracer.AttachImage(nullptr, g_rasterTracer.m_width, g_rasterTracer.m_height,
                                   g_rasterTracer.m_stride);
    }
    AttachedImage(const AttachedImage&) = delete;
    AttachedImage& operator=(const AttachedImage&) = delete;
    bool placed = false;
};

// The pixel block holds the image's rows (a damaged record cannot send the tracer past it).
bool MainImageUsable() {
    // Width and height must be at least 3 so there is an interior, because the tracer reads only
    // pixels from 1 to size minus 2, each together with its neighbours.
    if (g_bgImageHandle.Empty() || g_bgImage.width < 3 || g_bgImage.height < 3) return false;
    const int32_t need = ImageRowStride(g_bgImage);
    if (g_bgImage.stride < need) return false;
    // The rows must fit the locked block. Example: stride 400 and height 300 need at least 120000
    // bytes.
    return static_cast<size_t>(g_bgImage.stride) * static_cast<size_t>(g_bgImage.height) <=
           g_bgImageHandle.Size();
}

}  // namespace

CRasterTraceDlg::CRasterTraceDlg() {
    g_rasterTraceDlg = this;
    g_rasterTracer.Reset();
    // The default point name is cut by Cp932PrefixLength to at most 11 bytes without splitting a
    // character, so the twelfth byte of pointName always holds the terminator.
    const size_t n = Cp932PrefixLength(g_newPointName, 11);
    std::memcpy(pointName, g_newPointName.data(), n);
    pointName[n] = '\0';
    // The start level, the end value and the edit point's height all start from the default height
    // of new points.
    g_traceLevel = g_traceEndValue = g_editPoint.z = g_newPointZ;
    // Any save-3D value other than 1 becomes 0, leaving the two states the checkbox shows.
    if (g_dxfSave3d != 1) g_dxfSave3d = 0;
    g_rasterTracer.backgroundBit = 0;
    // A colour image takes its paper colour from the first pixel of the first row: through the
    // palette for 8-bit images, otherwise from the bytes read as blue, green, red. An unusable
    // image leaves it black (0). A mono image uses backgroundBit instead.
    if (!g_bgImage.isMono) {
        uint32_t c = 0;
        if (MainImageUsable()) {
            const uint8_t* p = g_bgImageHandle.Lock();
            c = g_bgImage.isIndexed8 ? g_bgImagePalette[p[0]]
                                     : static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
            g_bgImageHandle.Unlock();
        }
        g_rasterTracer.backgroundColour[0] = c & 0xFF;
        g_rasterTracer.backgroundColour[1] = (c >> 8) & 0xFF;
        g_rasterTracer.backgroundColour[2] = (c >> 16) & 0xFF;
    }
    // With an empty element store, the DXF registration is reset to identity and given a zero
    // entry point.
    if (g_dxfElementCount == 0) {
        SetDxfRegistrationIdentity();
        g_dxfRegistration.entryX = g_dxfRegistration.entryY = 0.0;
    }
    ShowFields();
    UpdateControls();
}

CRasterTraceDlg::~CRasterTraceDlg() {
    if (g_rasterTraceDlg == this) g_rasterTraceDlg = nullptr;
}

void CRasterTraceDlg::ShowFields() {
    // Leaving a field reads its text again: a value finer than the usual digits shows its
    // own, or leaving twice would round it.
    controls.level = " " + FieldTextReadingBack(g_traceLevel, 5, 3, 32);
    controls.endValue = " " + FieldTextReadingBack(g_traceEndValue, 5, 3, 32);
    controls.interval = " " + FieldTextReadingBack(g_tracePointInterval, 5, 2, 32);
    controls.levelStep = " " + FieldTextReadingBack(g_traceLevelStep, 3, 1, 32);
    controls.levelStepLabel = Format("標高増減値 %3.1f", g_traceLevelStep);
    controls.judgingAngle = " " + FieldTextReadingBack(judgingAngle, 2, 0, 32);
    controls.layer = FormatInt(" %d", g_vectorLayer);
    controls.pointName = pointName;
    // The slider and the threshold are tied by position = 102 - threshold, the reverse of
    // OnSensitivity.
    controls.sensitivity = 102 - g_rasterTracer.threshold;
    controls.fine = fine != 0;
    controls.continuous = continuous != 0;
    controls.changePoints = changePoints != 0;
    controls.createDxf = g_traceCreateDxf != 0;
    controls.save3d = g_dxfSave3d == 1;
    controls.plotKind = plotKind;
    controls.invalid = invalidFlag;
    controls.elevationMode = elevationMode;
    // The end value can be edited only while an elevation mode is checked; with mode 0 it follows
    // the start level.
    controls.endValueReadOnly = elevationMode == 0;
    // A mono image shows colorHigh while backgroundBit is 0 and colorLow once OnPaperColour has
    // toggled it. A colour image packs backgroundColour (blue, green, red) into 0x00RRGGBB.
    if (PaperIsOneBit())
        controls.paperColour = SwapRedBlue(g_rasterTracer.backgroundBit ? g_bgImage.colorLow
                                                                        : g_bgImage.colorHigh);
    else
        controls.paperColour = static_cast<uint32_t>(g_rasterTracer.backgroundColour[2] << 16 |
                                                     g_rasterTracer.backgroundColour[1] << 8 |
                                                     g_rasterTracer.backgroundColour[0]);
}

void CRasterTraceDlg::UpdateControls() {
    const bool held = g_rasterTracer.vertexCount > 0;
    controls.lineHeld = held;
    controls.undoEnabled = generatedCount != 0;
    // A button stays pressed only while the tool mode still matches it, so a finished trace that
    // set MODE_NONE pops its button up here; the direction prompt keeps the start button down.
    controls.startDown = controls.startDown &&
                         (g_toolMode == MODE_RASTER_TRACE_START || g_toolMode == MODE_RASTER_TRACE_DIRECTION);
    controls.addDown = controls.addDown && g_toolMode == MODE_RASTER_TRACE_ADD;
    controls.cutDown = controls.cutDown && g_toolMode == MODE_RASTER_TRACE_CUT;
    ShowFields();
    if (refreshControls) refreshControls();
}

void CRasterTraceDlg::SetStatus(const std::string& text) { controls.status = text; }

void CRasterTraceDlg::ShowVertexCount() {
    SetStatus(FormatInt("%5d ベクトル検出", g_rasterTracer.vertexCount));
}

// The view's X centre takes north and its Y centre takes east, the same swap the overlay
// projection uses for RandomPoint. A redraw mask of -1 sets every bit.
void CRasterTraceDlg::CentreOnVertex(int32_t i) {
    g_viewCenterY = g_rasterTracer.m_east[i];
    g_viewCenterX = g_rasterTracer.m_north[i];
    scrollIndex = i;
    g_redrawMask = -1;
    g_skipHistoryOnce = 1;
}

void CRasterTraceDlg::OnStart(bool down) {
    controls.addDown = controls.cutDown = false;
    scrollIndex = 0;
    controls.startDown = down;
    // direction -1 also hides the start mark that DrawRasterTraceMarks shows while a direction
    // click is awaited.
    g_rasterTracer.direction = -1;
    // Pressing clears the two guide vertices and the found flag and drops any held line,
    // repainting only when there was a line, so the next click starts a new search.
    if (down) {
        SetStatus("ベクトル検出開始位置を指定");
        g_rasterTracer.m_east[0] = g_rasterTracer.m_north[0] = 0.0;
        g_rasterTracer.m_east[1] = g_rasterTracer.m_north[1] = 0.0;
        g_rasterTracer.m_found = 0;
        g_toolMode = MODE_RASTER_TRACE_START;
        g_dragState = 0;
        if (g_rasterTracer.vertexCount > 0) {
            g_rasterTracer.vertexCount = 0;
            FullRepaintView();
        }
    } else {
        SetStatus("");
        g_toolMode = MODE_NONE;
    }
    UpdateControls();
}

void CRasterTraceDlg::OnCut(bool down) {
    controls.startDown = controls.addDown = false;
    scrollIndex = 0;
    // Cut needs a held line; pressed without one, it falls through to the released state and the
    // button pops back up.
    if (down && g_rasterTracer.vertexCount > 0) {
        controls.cutDown = true;
        SetStatus("ベクトル切断位置を指定");
        g_dragState = 0;
        g_rasterTracer.m_found = 0;
        g_toolMode = MODE_RASTER_TRACE_CUT;
        g_rasterTracer.direction = -1;
    } else {
        controls.cutDown = false;
        SetStatus("");
        g_toolMode = MODE_NONE;
    }
    UpdateControls();
}

void CRasterTraceDlg::OnAdd(bool down) {
    controls.startDown = controls.cutDown = false;
    scrollIndex = 0;
    // Add follows the same rule: without a line, pressing it acts as a release.
    if (!down || g_rasterTracer.vertexCount <= 0) {
        controls.addDown = false;
        SetStatus("");
        g_toolMode = MODE_NONE;
        UpdateControls();
        return;
    }
    controls.addDown = true;
    SetStatus("追加ベクトル検出位置を指定");
    g_rasterTracer.m_found = 0;
    g_dragState = 0;
    g_rasterTracer.direction = -1;
    g_toolMode = MODE_RASTER_TRACE_ADD;
    UpdateControls();
}

int32_t CRasterTraceDlg::OnViewClick(double north, double east) {
    savedVertexCount = 0;
    // A damaged or too small image ends the click before anything is locked; the result is always
    // 0.
    if (!MainImageUsable()) return 0;
    RasterTracer& t = g_rasterTracer;
    {
        AttachedImage attached;
        if (!attached.placed) {
            ShowMessage(kFoldedCornersMessage, "", msg::kOk | msg::kIconError);
            return 0;
        }
        int32_t px, py;
        // The click is turned into a pixel once, for the start, direction and extend searches; cut
        // works on the ground coordinates.
        t.GroundToPixel(east, north, px, py);
        switch (g_toolMode) {
        case MODE_RASTER_TRACE_START:
            t.direction = -1;
            if (t.FindStartDirection(px, py, 1) < 0) {
                SetStatus("線が見つかりません");
                break;
            }
            t.vertexCount = 0;
            // If a branch was seen beside the found direction, or fine mode is on, a second click
            // picks the way; otherwise tracing starts at once in the found direction.
            if (t.branchDirection != -1 || fine) {
                SetStatus("方向を指示してください");
                g_toolMode = MODE_RASTER_TRACE_DIRECTION;
                FullRepaintView();
                break;
            }
            SetStatus("ベクトル検出中・・・");
            if (repaintNow) repaintNow();
            t.TraceFromStart(fine);
            g_toolMode = MODE_NONE;
            if (t.vertexCount < 1) {
                SetStatus("");
            } else {
                t.direction = -1;
                ShowVertexCount();
                FullRepaintView();
            }
            controls.startDown = false;
            break;
        case MODE_RASTER_TRACE_DIRECTION:
            if (t.direction >= 0) {
                SetStatus("ベクトル検出中・・・");
                if (repaintNow) repaintNow();
                // The second click gives only the heading from the found start pixel; the trace
                // still begins at m_startX, m_startY.
                t.SetDirectionTowards(t.m_startX, t.m_startY, px, py);
                t.TraceFromStart(fine);
                g_toolMode = MODE_NONE;
            }
            controls.startDown = false;
            SetStatus("");
            if (t.vertexCount >= 1) {
                t.direction = -1;
                ShowVertexCount();
                FullRepaintView();
            }
            break;
        case MODE_RASTER_TRACE_ADD:
            // OrientTowards first reverses the vertices when the click is nearer vertex 0, so the
            // extension grows from the nearer end.
            t.OrientTowards(east, north);
            if (t.vertexCount > 0) {
                SetStatus("ベクトル検出中・・・");
                if (repaintNow) repaintNow();
                t.ExtendTrace(px, py, fine);
                t.direction = -1;
                // In continuous mode the add mode stays on, so each further click extends the same
                // line.
                if (!continuous) g_toolMode = MODE_NONE;
                ShowVertexCount();
            } else {
                SetStatus("");
            }
            if (g_toolMode != MODE_RASTER_TRACE_ADD) controls.addDown = false;
            FullRepaintView();
            break;
        case MODE_RASTER_TRACE_CUT: {
            // Continuous cut removes just the nearest vertex and stays in cut mode until the line
            // is empty. Otherwise the line is cut back to the vertex before the nearest one and
            // the mode ends. A negative result comes only from a click that is not a number.
            const int32_t r = continuous ? t.RemoveNearest(east, north) : t.CutAtNearest(east, north);
            if (r < 0) {
                SetStatus("");
            } else {
                ShowVertexCount();
                if (!continuous || t.vertexCount == 0) g_toolMode = MODE_NONE;
                FullRepaintView();
            }
            if (g_toolMode != MODE_RASTER_TRACE_CUT) controls.cutDown = false;
            break;
        }
        default:
            break;
        }
    }
    UpdateControls();
    return 0;
}

void CRasterTraceDlg::OnEditKey(int32_t key) {
    RasterTracer& t = g_rasterTracer;
    const bool held = t.vertexCount >= 1;
    switch (key) {
    case kTraceKeyHome:
        // Home toggles add while a line is held and start otherwise; End toggles cut only when
        // there is a line.
        if (held)
            OnAdd(!controls.addDown);
        else
            OnStart(!controls.startDown);
        return;
    case kTraceKeyEnd:
        if (held) OnCut(!controls.cutDown);
        return;
    case kTraceKeyInsert: {
        // The entry after the last vertex is what the last removal or cut left there; the
        // list never grows past its last slot.
        const int32_t next = t.vertexCount + 1;
        if (next > MAX_TRACE_VERTEX || generatedCount != 0 || t.m_east[next] == 0.0 ||
            t.m_north[next] == 0.0)
            return;
        // Example: with vertexCount 5, Delete makes it 4 while slot 5 keeps its point, so Insert
        // brings it back. After a fresh trace, slot vertexCount+1 is zeroed and Insert does
        // nothing; Insert is also refused once points have been generated.
        t.vertexCount = next;
        break;
    }
    case kTraceKeyDelete:
        if (!held) return;
        --t.vertexCount;
        break;
    default:
        return;
    }
    ShowVertexCount();
    UpdateControls();
    // In continuous mode the view follows the changed end of the line.
    if (continuous) CentreOnVertex(t.vertexCount);
    FullRepaintView();
}

void CRasterTraceDlg::OnHScroll(int32_t step) {
    const int32_t n = g_rasterTracer.vertexCount;
    if (n < 1) return;
    int32_t i = scrollIndex + step;
    // Scrolling wraps over vertices 0..n: with n = 5, one step left from 0 goes to 5, and one step
    // right from 5 goes to 0.
    if (i < 0) i = n;
    if (i > n) i = 0;
    CentreOnVertex(i);
    FullRepaintView();
}

void CRasterTraceDlg::OnSensitivity(int32_t position) {
    // The slider runs 0..100 and the threshold runs the other way, 102..2. Position 80 gives
    // threshold 22, so a higher sensitivity lets fainter cells count as line in ProbeRun.
    position = std::clamp(position, 0, 100);
    g_rasterTracer.threshold = 102 - position;
    controls.sensitivity = position;
}

bool CRasterTraceDlg::PaperIsOneBit() const { return g_bgImage.isMono != 0; }

void CRasterTraceDlg::OnPaperColour(const uint32_t* chosen) {
    if (PaperIsOneBit()) {
        // A 1-bit image has no colour to choose, so the click swaps which bit value counts as
        // paper. A colour image takes the chosen 0x00RRGGBB split into blue, green and red slots;
        // a null pointer leaves the colour unchanged.
        g_rasterTracer.backgroundBit = g_rasterTracer.backgroundBit ? 0 : 1;
    } else if (chosen) {
        g_rasterTracer.backgroundColour[0] = *chosen & 0xFF;
        g_rasterTracer.backgroundColour[1] = (*chosen >> 8) & 0xFF;
        g_rasterTracer.backgroundColour[2] = (*chosen >> 16) & 0xFF;
    }
    UpdateControls();
}

void CRasterTraceDlg::OnLevelField(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // A blank field keeps the level and only refreshes the fields.
    if (i == text.size()) {
        UpdateControls();
        return;
    }
    if (text[i] == 's' || text[i] == 'S') {
        // "S" and a step: the wheel's step.
        double step = 0;
        // Example: "s0.5" sets the step to 0.5 and leaves the level unchanged; a negative step is
        // stored as 0.001.
        if (ReadTypedNumber(text.substr(i + 1), "標高増減値", &step)) g_traceLevelStep = step < 0.0 ? 0.001 : step;
    } else {
        double v;
        if (ParseNumber(text, "標高", v)) g_traceLevel = v;
    }
    // Whatever was typed, the edit point's height follows the level, and with no elevation mode
    // the end value does too.
    g_editPoint.z = g_traceLevel;
    if (elevationMode == 0) g_traceEndValue = g_traceLevel;
    UpdateControls();
}

void CRasterTraceDlg::OnIntervalField(const std::string& text) {
    double v;
    // An interval below 0.00001, zero or negative, becomes 1.
    if (ParseNumber(text, "点間隔", v)) g_tracePointInterval = v < 0.00001 ? 1.0 : v;
    UpdateControls();
    // The field is written again after UpdateControls with its own arguments, replacing the text
    // ShowFields just put there until the next refresh.
    controls.interval = " " + FieldTextReadingBack(g_tracePointInterval, 5, 3, 32);
    if (refreshControls) refreshControls();
}

void CRasterTraceDlg::OnEndValueField(const std::string& text) {
    double v;
    if (ParseNumber(text, "終点の標高値", v)) g_traceEndValue = v;
    UpdateControls();
}

void CRasterTraceDlg::OnJudgingAngleField(const std::string& text) {
    double v;
    // A negative judging angle is stored as 0.
    if (ParseNumber(text, "判定角度", v)) judgingAngle = v < 0.0 ? 0.0 : v;
    UpdateControls();
    controls.judgingAngle = " " + FieldTextReadingBack(judgingAngle, 5, 3, 32);
    if (refreshControls) refreshControls();
}

void CRasterTraceDlg::OnLevelStepField(const std::string& text) {
    double v;
    if (ParseNumber(text, "標高増減値", v)) g_traceLevelStep = v < 0.0 ? 0.0 : v;
    UpdateControls();
}

void CRasterTraceDlg::OnLayerField(const std::string& text) {
    double v;
    // The layer number is clamped to ±2e9 before the cast, so the value fits int32_t.
    if (ParseNumber(text, "レイヤ番号", v)) g_vectorLayer = static_cast<int32_t>(std::clamp(v, -2.0e9, 2.0e9));
    UpdateControls();
}

void CRasterTraceDlg::OnPointNameField(const std::string& cp932) {
    // The name is cut to at most 11 CP932 bytes without splitting a character; zero-filling the
    // buffer first leaves the terminator in place.
    const size_t n = Cp932PrefixLength(cp932, 11);
    std::memset(pointName, 0, sizeof pointName);
    std::memcpy(pointName, cp932.data(), n);
    UpdateControls();
}

bool CRasterTraceDlg::OnWheel(int32_t field, const std::string& text, int32_t delta) {
    // Only the wheel's direction matters: any delta, however large, moves by one step.
    const double sign = delta > 0 ? 1.0 : (delta < 0 ? -1.0 : 0.0);
    double v;
    switch (field) {
    case kTraceFieldInterval:
        // Text that cannot be parsed falls back to the stored interval; a result of 0 or less
        // becomes 1.
        if (!ParseNumberField(text, &v)) v = g_tracePointInterval;
        v += sign;
        if (v <= 0.0) v = 1.0;
        g_tracePointInterval = v;
        break;
    case kTraceFieldLevel:
        if (!ParseNumberField(text, &v)) v = g_traceLevel;
        // A level and a step on the field's three decimals stay on them: added in binary
        // they would gather a tail that the field now shows.
        if (RoundedAsPrinted(v, 3) == v && RoundedAsPrinted(g_traceLevelStep, 3) == g_traceLevelStep)
            v = RoundedAsPrinted(v + sign * g_traceLevelStep, 3);
        else
            v += sign * g_traceLevelStep;
        // A whole-number step keeps the elevation on its multiples (cut towards zero).
        if (g_traceLevelStep > 0.0 && g_traceLevelStep - std::floor(g_traceLevelStep) < 0.001)
            v = std::trunc(v / g_traceLevelStep) * g_traceLevelStep;
        // Example with step 2: level 10.5 turned up gives 12.5, and trunc(6.25) * 2 stores 12.
        // Level -3.5 turned down gives -5.5, and trunc(-2.75) * 2 stores -4.
        g_traceLevel = v;
        g_editPoint.z = v;
        if (elevationMode == 0) g_traceEndValue = v;
        break;
    case kTraceFieldLevelStep:
        if (!ParseNumberField(text, &v)) v = g_traceLevelStep;
        v += sign;
        // As with the interval, the step never drops to 0 or below: it resets to 1.
        if (v <= 0.0) v = 1.0;
        g_traceLevelStep = v;
        break;
    default:
        return false;
    }
    UpdateControls();
    return true;
}

void CRasterTraceDlg::OnElevationMode(int32_t mode, bool checked) {
    // Checking a mode selects it; unchecking any mode falls back to 0, where the end value follows
    // the level.
    elevationMode = checked ? mode : 0;
    UpdateControls();
}

// Any press of the slope settings button resets the elevation mode to 0.
void CRasterTraceDlg::OnSlopeSettings(bool) {
    elevationMode = 0;
    UpdateControls();
}

void CRasterTraceDlg::OnFlag(int32_t id, bool checked) {
    const int32_t v = checked ? 1 : 0;
    switch (id) {
    case 1131:
        fine = v;
        break;
    case 1133:
        continuous = v;
        break;
    case 1132:
        changePoints = v;
        break;
    case 1071:
        g_traceCreateDxf = v;
        break;
    // Unknown ids change nothing but still refresh the controls.
    default:
        break;
    }
    UpdateControls();
}

void CRasterTraceDlg::OnPlotKind(int32_t kind) {
    // Plot kinds outside 0..3 are clamped.
    plotKind = std::clamp(kind, 0, 3);
    UpdateControls();
}
void CRasterTraceDlg::OnInvalid(int32_t invalid) {
    invalidFlag = invalid ? 1 : 0;
    UpdateControls();
}
void CRasterTraceDlg::OnSave3d(int32_t save3d) {
    g_dxfSave3d = save3d ? 1 : 0;
    UpdateControls();
}
void CRasterTraceDlg::OnColourSelected(int32_t index) { g_vectorColour = index; }

void CRasterTraceDlg::OnSaveDxf() {
    // An empty element store is refused before the dialog opens.
    if (g_dxfElementCount <= 0) {
        ShowMessage("保存するデータがありません", "", msg::kOk | msg::kIconError);
        return;
    }
    FileDialogRequest request;
    request.save = true;
    request.title = "ＤＸＦ保存";
    request.filter = "ＤＸＦファイル (*.DXF)|*.DXF|すべてのファイル|*.*|";
    request.defaultExtension = "DXF";
    request.folder = g_workFolder;
    request.fileName = g_backgroundDxfPath;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    g_backgroundDxfPath = path;
    // The folder part up to the last '/' is remembered; a bare file name clears it.
    const size_t slash = path.find_last_of('/');
    g_lastFolder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    SaveVectorLayerDxf(path);
}

void CRasterTraceDlg::OnOK() {
    // Only the mode values from MODE_RASTER_TRACE_START through MODE_RASTER_TRACE_ADD are left;
    // another tool's mode stays. Resetting the tracer also clears its vertices and corner mapping,
    // so the marks vanish on the repaint.
    if (g_toolMode >= MODE_RASTER_TRACE_START && g_toolMode <= MODE_RASTER_TRACE_ADD) g_toolMode = MODE_NONE;
    savedVertexCount = 0;
    g_rasterTracer.Reset();
    FullRepaintView();
}

void CRasterTraceDlg::PostNcDestroy() {
    // Unsaved DXF changes get a yes/no question before the object goes; the global pointer is
    // cleared only if it still points at this window.
    if (g_dxfModified &&
        ShowMessage("作成したＤＸＦデータを保存しますか", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes)
        OnSaveDxf();
    if (g_rasterTraceDlg == this) g_rasterTraceDlg = nullptr;
}

void DrawRasterTraceMarks(OverlayCanvas& canvas) {
    // Nothing is drawn without an open window or a loaded image.
    if (!g_rasterTraceDlg || !g_bgImage.loaded) return;
    const RasterTracer& t = g_rasterTracer;
    // Vertices are projected at the current trace level, and a point whose hidden flags share a
    // bit with 0x05 is skipped. Screen rows grow downward, hence the subtraction of screenY.
    const auto project = [](double east, double north, int32_t& column, int32_t& row) {
        RandomPoint p{};
        p.x = north;
        p.y = east;
        p.z = g_traceLevel;
        ProjectRecord(p);
        if (p.hidden & 0x05) return false;
        column = g_viewportCenterX + p.screenX;
        row = g_viewportCenterY - p.screenY;
        return true;
    };
    int32_t c, r;
    if (t.vertexCount >= 1) {
        canvas.SetPen(0x000000);
        canvas.SetBrush(0x00FFFF);
        // The loop includes vertexCount, because vertex 0 is the start. The start is drawn as a
        // filled square in 0x0000FF and the others as 8-pixel ellipses.
        for (int32_t i = 0; i <= t.vertexCount; ++i) {
            if (!project(t.m_east[i], t.m_north[i], c, r)) continue;
            if (i == 0)
                canvas.FillRect(c - 4, r - 4, c + 4, r + 4, 0x0000FF);
            else
                canvas.Ellipse(c - 4, r - 4, c + 4, r + 4);
        }
    } else if (t.direction >= 0) {
        double e, n;
        t.PixelToGround(t.m_startX, t.m_startY, e, n);
        if (project(e, n, c, r)) {
            canvas.SetPen(0x000000);
            canvas.SetBrush(0xC0FFFF);
            canvas.Ellipse(c - 4, r - 4, c + 4, r + 4);
        }
    }
}

void OnRasterTrace() {
    // Only one window exists: while g_rasterTraceDlg is set, the command shows it instead of
    // making another.
    if (g_rasterTraceDlg) {
        if (g_showRasterTraceWindow) g_showRasterTraceWindow();
        return;
    }
    if (g_openRasterTraceWindow) g_openRasterTraceWindow();
}

void RegisterRasterTraceCommand(CommandHandlerMap& commands) {
    commands.SetHandler(32891, OnRasterTrace);
    commands.SetUpdateRule(32891, [](CommandUpdate& u) {
        // The command is enabled once the window has installed its maker, or while a window is
        // open.
        u.enabled = g_openRasterTraceWindow != nullptr || g_rasterTraceDlg != nullptr;
    });
}

int32_t TraceKeyForViewInput(int32_t key, bool ctrl, bool shift, bool alt) {
    constexpr int32_t kBack = 0x08;
    // Ctrl without Alt takes the edit shortcuts; Ctrl+Insert arrives as key 45 and maps to
    // Delete's action.
    if (ctrl && !alt) {
        switch (key) {
        case 'Z':
            return kTraceKeyHome;
        case 'X':
            return kTraceKeyEnd;
        case 'C':
        case kTraceKeyInsert:
            return kTraceKeyDelete;
        case 'V':
            return kTraceKeyInsert;
        default:
            return 0;
        }
    }
    // Alt maps only Backspace, to Home, and maps nothing when Shift is also held.
    if (alt) return !shift && key == kBack ? kTraceKeyHome : 0;
    if (shift) {
        // Shift+Delete becomes End and Shift+Insert stays Insert; other shifted keys give 0.
        if (key == kTraceKeyDelete) return kTraceKeyEnd;
        if (key == kTraceKeyInsert) return kTraceKeyInsert;
        return 0;
    }
    // Unmodified Home, End, Insert and Delete pass through unchanged; every other key gives 0.
    switch (key) {
    case kTraceKeyHome:
    case kTraceKeyEnd:
    case kTraceKeyInsert:
    case kTraceKeyDelete:
        return key;
    default:
        return 0;
    }
}
