#include "contour/contour_dialog.h"

#include <cmath>
#include <cstdlib>

#include "contour/contour_calc.h"
#include "model/progress.h"
#include "model/point_followers.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/view_painter.h"
#include "view/view_state.h"

double g_simpleContourIndexInterval = 5.0;

namespace {
std::function<void()> g_opener;
bool g_starting = false;

const char* ContourEditName(int id) {
    using namespace contour_dlg;
    switch (id) {
        case kMinZ: return "最低標高";
        case kMaxZ: return "最高標高";
        case kInterval: return "主曲線間隔";
        case kIndexInterval: return "計曲線間隔";
        case kSmoothness: return "なめらかさ";
        case kTolerance: return "標高値許容誤差";
        default: return nullptr;
    }
}
}  // namespace

void ProposeContourParameters() {
    bool any = false;
    double zMin = 0, zMax = 0, xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    for (int32_t i = 1; i <= g_pointCount && g_points[i].hidden != kEndMarker; ++i) {
        const RandomPoint& p = g_points[i];
        if (p.invalid != 0 || p.outside != 0) continue;
        if (!any) {
            zMin = zMax = p.z;
            xMin = xMax = p.x;
            yMin = yMax = p.y;
            any = true;
        }
        zMin = std::min(zMin, p.z), zMax = std::max(zMax, p.z);
        xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
    }
    g_pointZMin = zMin;
    g_pointZMax = zMax;
    if (g_contourMinZ == 0 && g_contourMaxZ == 0) {
        g_contourMinZ = std::trunc(zMin);
        g_contourMaxZ = std::trunc(zMax);
    }
    if (g_contourInterval == 0) {
        const double range = std::fabs(g_contourMaxZ - g_contourMinZ);
        g_contourInterval = range < 50 ? 1 : range < 100 ? 2 : 5;
    }
    if (g_indexContourInterval == 0) {
        g_indexContourInterval = std::trunc(5 * g_contourInterval);
        g_contourMinZ = g_contourInterval * std::trunc(g_contourMinZ / g_contourInterval);
    }
    if (g_contourSmoothness == 0) {
        // The proposal is the millimetres its field shows, unless that is none.
        const double proposed = 0.002 * std::hypot(xMax - xMin, yMax - yMin);
        const double shown = RoundedAsPrinted(proposed, 3);
        g_contourSmoothness = shown > 0 ? shown : proposed;
    }
    g_toolMode = 0;
    g_pointEditState = 0;
    g_outlineEditState = 0;
}

namespace {
// The dialog reads an edit back whenever it loses the focus: what it shows must read back as
// the value held, or passing through it would change the levels (0.0005 shown as 0.001) or
// refuse them (an interval of 0.0004 shown as 0.000). Zero shows no sign.
std::string EditText(double value, int32_t width, int32_t decimals) {
    return FieldTextReadingBack(value == 0 ? 0.0 : value, width, decimals, 32);
}
}  // namespace

std::string ContourEditText(int id) {
    using namespace contour_dlg;
    switch (id) {
        case kMinZ:
            return EditText(g_contourMinZ, 8, 3);
        case kMaxZ:
            return EditText(g_contourMaxZ, 8, 3);
        case kInterval:
            return EditText(g_contourInterval, 8, 3);
        case kIndexInterval:
            return EditText(g_indexContourInterval, 8, 3);
        case kSmoothness:
            return EditText(g_contourSmoothness, 8, 3);
        case kTolerance:
            return EditText(g_contourLevelTolerance, 9, 6);
        case kPointMinZ:
            return FormatString("(%8.3f)m", UnsignedWhenZero(g_pointZMin, 3));
        case kPointMaxZ:
            return FormatString("(%8.3f)m", UnsignedWhenZero(g_pointZMax, 3));
        default:
            return "";
    }
}

ContourEditRead ReadContourEdit(int id, const std::string& text) {
    using namespace contour_dlg;
    const char* name = ContourEditName(id);
    if (!name) return ContourEditRead::kIgnored;
    // A field only passed through keeps its value, and the main interval then leaves the
    // index interval typed after it and says nothing again.
    if (text == ContourEditText(id)) return ContourEditRead::kIgnored;
    double v = 0;
    // The main interval tells its own rule for anything that is no positive number.
    if (!ParseNumberField(text, &v) && id != kInterval) {
        ReadTypedNumber(text, name, &v);
        return ContourEditRead::kRefused;
    }
    const bool positive = v > 0;
    switch (id) {
        case kMinZ:
            g_contourMinZ = v;
            return ContourEditRead::kStored;
        case kMaxZ:
            g_contourMaxZ = v;
            return ContourEditRead::kStored;
        case kTolerance:
            if (!ContourToleranceUsable(v)) {
                ShowMessage(kContourToleranceMessage, "", msg::kOk | msg::kIconInformation);
                return ContourEditRead::kRefused;
            }
            g_contourLevelTolerance = v;
            return ContourEditRead::kStored;
        case kIndexInterval:
            if (!positive) return ContourEditRead::kIgnored;
            g_indexContourInterval = v;
            return ContourEditRead::kStored;
        case kSmoothness:
            if (!positive) return ContourEditRead::kIgnored;
            g_contourSmoothness = v;
            return ContourEditRead::kStored;
        case kInterval: {
            if (!positive) {
                // Keeping the old interval unsaid would start the next calculation with it.
                ShowMessage("主曲線間隔には0より大きい数値を入力してください。", "",
                            msg::kOk | msg::kIconInformation);
                return ContourEditRead::kRefused;
            }
            g_contourInterval = v;
            g_indexContourInterval = IndexIntervalFor(v);
            g_simpleContourIndexInterval = g_indexContourInterval;
            if (!LiesOnMultiple(g_contourMinZ, v))
                ShowMessage("最低標高が主曲線間隔の倍数でありません", "",
                            msg::kOk | msg::kIconInformation);
            return ContourEditRead::kStored;
        }
        default:
            return ContourEditRead::kIgnored;
    }
}

void StartContourCalculation() {
    if (g_starting || IsProgressWindowOpen()) return;
    // The window may have been open before the points were turned.
    if (RefusedWhileTurned()) return;
    g_starting = true;
    const ContourCalcResult result = CalcContours(g_contourMethod);
    g_starting = false;
    // Only files this calculation wrote count as contours; one that left them as they were
    // leaves the state as it was.
    const bool written = !ContourFilesUntouched();
    if (written && (result == ContourCalcResult::kDone || result == ContourCalcResult::kStopped)) {
        // Lines whose drawing was stopped would be drawn again by the next repaint, as long.
        g_showDrawingContours = ContourDrawingStopped() ? 0 : -1;
        g_drawingContoursLoaded = -1;
    } else if (written && result == ContourCalcResult::kFileError) {
        // An added run may have failed halfway: the files hold no contours to trust.
        g_showDrawingContours = 0;
        g_drawingContoursLoaded = 0;
    }
    g_dataChanged = -1;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void SetContourDialogOpener(std::function<void()> open) { g_opener = std::move(open); }

void OnContourCommand() {
    if (IsProgressWindowOpen()) return;
    if (IsToolWindowOpen(ToolWindow::kContourCalc)) {
        CloseToolWindow(ToolWindow::kContourCalc);
        return;
    }
    ResetToolMode();
    g_pointEditState = 0;
    g_outlineEditState = 0;
    if (g_opener) g_opener();
}
