/*
 * Edits the route's IP table from the view and through the coordinate-register dialog. Clicks find
 * an IP, a route leg or a station by screen distance, then edit, delete or insert IPs, or select
 * and delete stations. Edits go through the working copy g_ipEdit, which the dialog fields read
 * and write and StoreCoordRegister copies into g_ipPoints[g_currentIp]. g_currentIp links the
 * steps: it is set before the dialog runs and reset to 0 on close or cancel. The dialog itself
 * runs through a runner installed from outside; without one the edit is cancelled at once.
 */
#include "route/ip_editing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/geometry.h"
#include "model/numeric_text.h"
#include "platform/encoding.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "route/ip_list.h"
#include "route/route_data.h"
#include "shell/tool_mode.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace {
// Empty until SetCoordRegisterDialogRunner installs a runner.
std::function<int()> g_coordRegisterRunner;

// Clamped to 0 to kMaxIpPoints whatever g_ipPointCount holds, so loops over the table stay inside
// it.
int32_t IpCount() { return std::min(std::max(g_ipPointCount, 0), kMaxIpPoints); }

// Shift or Ctrl in the message's flags, or Alt held.
bool KeysKeepFromTool(int32_t flags) {
    return (flags & (kMouseFlagShift | kMouseFlagControl)) != 0 || IsKeyDown(key::kAlt);
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Maps only the numeric dialog fields to their g_ipEdit members; name, number and unknown ids give
// nullptr.
double* FieldValue(int id) {
    switch (id) {
        case kCoordRegisterX:
            return &g_ipEdit.x;
        case kCoordRegisterY:
            return &g_ipEdit.y;
        case kCoordRegisterRadius:
            return &g_ipEdit.radius;
        case kCoordRegisterA1:
            return &g_ipEdit.a1;
        case kCoordRegisterA2:
            return &g_ipEdit.a2;
        default:
            return nullptr;
    }
}

// Moves records i+1 to n down by one; the old last slot keeps a copy but falls outside the count.
void RemoveIp(int32_t i) {
    const int32_t n = IpCount();
    for (int32_t k = i; k < n; ++k) g_ipPoints[k] = g_ipPoints[k + 1];
    g_ipPointCount = n - 1;
}
}  // namespace

// The number is right-aligned in five columns; X and Y show five decimals.
std::string CoordRegisterFieldText(int id) {
    switch (id) {
        case kCoordRegisterName:
            return std::string(g_ipEdit.name, strnlen(g_ipEdit.name, sizeof g_ipEdit.name));
        case kCoordRegisterNumber: {
            char text[32];
            std::snprintf(text, sizeof text, "%5d", g_ipEdit.number);
            return text;
        }
        case kCoordRegisterX:
            return Format("%.5f", g_ipEdit.x);
        case kCoordRegisterY:
            return Format("%.5f", g_ipEdit.y);
        default:
            // As the IP list shows them: A 54.7722557 shown as 54.772 was a shorter clothoid.
            if (const double* v = FieldValue(id)) return TypedValueText(*v, 10, 3);
            return {};
    }
}

// The label shows g_currentIp, the slot the dialog stores into, not g_ipEdit.number.
std::string CoordRegisterNumberLabel() {
    char text[32];
    std::snprintf(text, sizeof text, "NO. %d", g_currentIp);
    return text;
}

namespace {
const char* CoordRegisterFieldName(int id) {
    switch (id) {
        case kCoordRegisterX: return "Ｘ座標";
        case kCoordRegisterY: return "Ｙ座標";
        case kCoordRegisterRadius: return "半径";
        case kCoordRegisterA1: return "パラメータ１";
        case kCoordRegisterA2: return "パラメータ２";
        default: return "";
    }
}
}  // namespace

std::string CoordRegisterFieldLeft(int id, const std::string& typed) {
    // Enter walks through the fields: one left as it shows keeps its value, the decimals
    // and the name's bytes beyond what it shows included.
    if (typed == CoordRegisterFieldText(id)) return typed;
    switch (id) {
        // The name is cleared, then refilled from the typed text cut by CutCp932 to kIpNameBytes,
        // so no old bytes or split character remain.
        case kCoordRegisterName: {
            std::memset(g_ipEdit.name, 0, sizeof g_ipEdit.name);
            const std::string cut = CutCp932(typed, kIpNameBytes);
            std::memcpy(g_ipEdit.name, cut.data(), cut.size());
            break;
        }
        case kCoordRegisterNumber: {
            double typedNumber = 0;
            if (TrimBlanks(typed).empty()) {
                ReadTypedNumber(typed, "番号", &typedNumber);  // told: an emptied number is none
                break;
            }
            // Only a whole number in range is stored: 12.5 gets the fraction message, 12.0 is
            // stored as 12, and an out-of-range whole gets the range message.
            if (!CellNumber(typed, "番号", &typedNumber)) break;
            const double n = std::trunc(typedNumber);
            if (n != typedNumber)
                TellIpNumberFraction();
            else if (IpNumberFits(n))
                g_ipEdit.number = static_cast<int32_t>(n);
            else
                ShowMessage(kIpNumberRangeMessage, "", msg::kOk | msg::kIconError);
            break;
        }
        default:
            if (double* v = FieldValue(id)) {
                double value = 0;
                // An emptied radius or parameter means no curve; an emptied coordinate means
                // nothing, and 0 there would move the IP kilometres away.
                const bool coordinate = id == kCoordRegisterX || id == kCoordRegisterY;
                if (coordinate && TrimBlanks(typed).empty()) {
                    ReadTypedNumber(typed, CoordRegisterFieldName(id), &value);
                    break;
                }
                if (!CellNumber(typed, CoordRegisterFieldName(id), &value)) break;
                // A non-finite value is never stored, nor a negative clothoid parameter; the
                // radius accepts a negative value.
                const bool clothoid = id == kCoordRegisterA1 || id == kCoordRegisterA2;
                if (std::isfinite(value) && !(clothoid && value < 0)) *v = value;
            }
            break;
    }
    // Returns the text of the stored value, so a refused entry shows the previous value again.
    return CoordRegisterFieldText(id);
}

// While a section tool is active, only the name and the coordinates can be edited.
bool CoordRegisterFieldEnabled(int id) {
    const bool sectionTool =
        g_toolMode == MODE_SIMPLE_SECTION || g_toolMode == MODE_ARBITRARY_SECTION;
    if (!sectionTool) return true;
    return id != kCoordRegisterRadius && id != kCoordRegisterNumber && id != kCoordRegisterA1 &&
           id != kCoordRegisterA2;
}

// Stores into an existing slot or the one just past the end, which appends: with 5 IPs, slot 6
// adds a sixth and sets the count to 6, while slot 7 stores nothing. A redraw is requested either
// way.
void StoreCoordRegister() {
    const int32_t i = g_currentIp;
    if (i > 0 && i <= std::min(IpCount() + 1, kMaxIpPoints)) {
        g_ipPoints[i] = g_ipEdit;
        if (i == IpCount() + 1) g_ipPointCount = i;
        EnsureIpPointVisible(i);
    }
    g_redrawMask = -1;
}

void CancelCoordRegister() {
    g_currentIp = 0;
    g_redrawMask = 0;
}

void CoordRegisterClosed() {
    g_currentIp = 0;
    InvalidateAndUpdateView();
}

// Without a runner, the edit is cancelled and closed at once, leaving g_currentIp at 0 as a real
// close would.
int RunCoordRegisterDialog() {
    if (g_coordRegisterRunner) return g_coordRegisterRunner();
    CancelCoordRegister();
    CoordRegisterClosed();
    return 1;
}

void SetCoordRegisterDialogRunner(std::function<int()> runner) {
    g_coordRegisterRunner = std::move(runner);
}

// The click becomes ground coordinates, and each leg i to i+1 is measured with PointToSegment,
// scaled by g_viewScale and truncated to pixels. Legs whose pointClass is 0 are skipped. A leg
// must be strictly under the limit, and each hit lowers the limit to its distance, so the nearest
// leg wins. The result is the leg's first IP, or 0 when none qualifies or there are fewer than two
// IPs.
int32_t FindRouteSegmentAtCursor(int32_t x, int32_t y, int32_t limitPixels) {
    if (!g_projectionValid) ProjectAllData(0);
    const int32_t n = IpCount();
    if (n < 2) return 0;
    double px, py;
    ClientToGround(x, y, px, py);
    int32_t found = 0;
    double limit = limitPixels;
    for (int32_t i = 1; i < n; ++i) {
        const IpPoint& a = g_ipPoints[i];
        const IpPoint& b = g_ipPoints[i + 1];
        double distance = 0, fx = 0, fy = 0;
        int pointClass = 0;
        PointToSegment(a.x, a.y, b.x, b.y, px, py, 0.001, &distance, &fx, &fy, &pointClass);
        if (pointClass == 0) continue;
        const double d = std::trunc(distance * g_viewScale);
        if (d < limit) {
            found = i;
            limit = d;
        }
    }
    return found;
}

// Compares squared pixel distances from the click to each station's projected position, with
// screenY subtracted because it grows upward; 64-bit arithmetic keeps the squares from
// overflowing. The nearest station is returned only within the limit, and none in bird's-eye view
// or without a station table.
int32_t FindStationAtCursor(int32_t x, int32_t y, int32_t limitSquaredPixels) {
    if (g_birdsEyeOn || !g_stations) return 0;
    if (!g_projectionValid) ProjectAllData(0);
    int32_t best = 0;
    int64_t bestD2 = 0;
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& s = g_stations[i];
        const int64_t dx = int64_t{x} - (int64_t{g_viewportCenterX} + s.screenX);
        const int64_t dy = int64_t{y} - (int64_t{g_viewportCenterY} - s.screenY);
        const int64_t d2 = dx * dx + dy * dy;
        if (best == 0 || d2 < bestD2) {
            best = i;
            bestD2 = d2;
        }
    }
    return best != 0 && bestD2 <= limitSquaredPixels ? best : 0;
}

// With no valid current IP, the click picks one and the dialog opens at that IP's own coordinates.
// When g_currentIp is already valid, worldX and worldY become its new position.
void EditIpAtCursor(int32_t keyFlags, int32_t x, int32_t y, double worldX, double worldY) {
    if (KeysKeepFromTool(keyFlags)) return;
    double px = worldX, py = worldY;
    if (g_currentIp < 1 || g_currentIp > IpCount()) {
        g_currentIp = FindIpPointAtCursor(x, y, kClosePickRadius2);
        if (g_currentIp < 1 || g_currentIp > IpCount()) {
            g_currentIp = 0;
            return;
        }
        px = g_ipPoints[g_currentIp].x;
        py = g_ipPoints[g_currentIp].y;
        InvalidateAndUpdateView();
    }
    // The whole record: the radii, clothoid parameters and the egg section's KE1 and KE2
    // survive the edit.
    g_ipEdit = g_ipPoints[g_currentIp];
    g_ipEdit.x = px;
    g_ipEdit.y = py;
    RunCoordRegisterDialog();
}

// Loads the chosen IP into g_ipEdit field by field, so it is drawn as chosen while the question is
// open. Yes removes it, and either answer clears g_currentIp.
void DeleteIpAtCursor(int32_t keyFlags, int32_t x, int32_t y) {
    if (KeysKeepFromTool(keyFlags)) return;
    const int32_t i = FindIpPointAtCursor(x, y, kClosePickRadius2);
    if (i < 1 || i > IpCount()) return;
    g_currentIp = i;
    const IpPoint& ip = g_ipPoints[i];
    g_ipEdit.x = ip.x;
    g_ipEdit.y = ip.y;
    g_ipEdit.radius = ip.radius;
    g_ipEdit.a1 = ip.a1;
    g_ipEdit.a2 = ip.a2;
    std::memcpy(g_ipEdit.name, ip.name, sizeof g_ipEdit.name);
    g_ipEdit.number = ip.number;
    g_redrawMask = 0;
    QuickRepaintView();

    const std::string name =
        Cp932ToUtf8(std::string(ip.name, strnlen(ip.name, sizeof ip.name)));
    // An IP numbered 0 is named by its name alone in the question.
    const std::string question =
        ip.number == 0 ? name + "を削除します。\nよろしいですか"
                       : name + std::to_string(ip.number) + "を削除します。\nよろしいですか";
    if (ShowMessage(question, "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes) {
        RemoveIp(i);
        g_redrawMask = -1;
    }
    g_currentIp = 0;
    InvalidateAndUpdateView();
}

// Inserts after the first IP of the leg clicked within 80 pixels: records p+1 to n move up one,
// and the copy left at p+1 takes the click position and loses its curve values. At the table limit
// nothing changes and the limit message is shown.
void InsertIpAtCursor(int32_t keyFlags, int32_t x, int32_t y) {
    if (KeysKeepFromTool(keyFlags)) return;
    const int32_t p = FindRouteSegmentAtCursor(x, y, 80);
    if (p == 0) return;
    const int32_t n = IpCount();
    if (n >= kMaxIpPoints) {
        ShowMessage(kIpLimitMessage, "", msg::kOk | msg::kIconError);
        return;
    }
    for (int32_t k = n; k >= p + 1; --k) g_ipPoints[k + 1] = g_ipPoints[k];
    g_ipPointCount = n + 1;
    g_redrawMask = -1;
    // The new IP carries the name and number of the one after it until it is edited.
    IpPoint& ip = g_ipPoints[p + 1];
    ClientToGround(x, y, ip.x, ip.y);
    ip.radius = ip.a1 = ip.a2 = ip.radius2 = 0;
    ip.ke1X = ip.ke1Y = ip.ke2X = ip.ke2Y = 0;
}

// Clicking the current station deletes it and moves later ones down; clicking another station
// selects it. A miss beyond 10000 squared pixels (100 pixels) clears the selection, with a redraw
// only when one was set.
void PickOrDeleteStation(int32_t keyFlags, int32_t x, int32_t y) {
    if (KeysKeepFromTool(keyFlags)) return;
    const int32_t s = FindStationAtCursor(x, y, 10000);
    if (s == 0) {
        if (g_currentStation != 0) {
            g_currentStation = 0;
            g_redrawMask = -1;
        }
        return;
    }
    if (s == g_currentStation) {
        for (int32_t k = s; k < g_stationCount; ++k) g_stations[k] = g_stations[k + 1];
        --g_stationCount;
        g_currentStation = 0;
    } else {
        g_currentStation = s;
    }
    g_redrawMask = -1;
}
