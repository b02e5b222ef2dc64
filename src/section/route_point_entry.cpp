/*
 * Turns a plan-view click into a route point: the click is snapped by the chosen input mode,
 * refused in the bird's-eye view, past the IP limit or on an existing IP, appended to g_ipPoints
 * and handed to the registration dialog, which may correct or cancel it. In the arbitrary-section
 * tool the second point, once the two lie at least kShortestCutLine apart, becomes an extra
 * station and the IP table is emptied.
 */
#include "section/route_point_entry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dxf/dxf_cursor_snap.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "pointedit/point_input_settings.h"
#include "route/ip_editing.h"
#include "route/ip_list.h"
#include "route/route_data.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "model/terrain_data.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_picking.h"
#include "view/view_state.h"

namespace {

const char* const kBirdsEyeRefused = "立体表示中は設定できません";
const char* const kSamePositionRefused = "同一座標には設定できません";
const char* const kStationMemoryFailed = "路線データ用のメモリが確保できませんでした。";
const char* const kNoRandomPointNear = "近くにランダム点がありません";
constexpr double kShortestCutLine = 0.001;

void Stop(const char* text) { ShowMessage(text, "", msg::kOk | msg::kIconError); }

}  // namespace

bool SnapCoordInput(int32_t& x, int32_t& y, double& px, double& py, bool& snapped) {
    snapped = false;
    DxfSnap dxf;
    // Modes 1, 2 and 4 snap to the DXF drawing, 3 to the nearest random point; any other value
    // keeps the click as it is and returns true, unsnapped.
    switch (g_coordInputSnap) {
        case 1: dxf = DxfSnap::kEndPoint; break;
        case 2: dxf = DxfSnap::kOnLine; break;
        case 4: dxf = DxfSnap::kCrossing; break;
        case 3: {
            const int32_t p = FindPointAtCursor(x, y, kPickRadius2);
            // The point number is checked against g_pointCount before g_points is indexed; 0 means
            // nothing was found near the cursor.
            if (p <= 0 || p > g_pointCount) {
                SetStatusText(kNoRandomPointNear);
                return false;
            }
            const RandomPoint& r = g_points[p];
            px = r.x;
            py = r.y;
            // screenY grows upward, so it is subtracted: with centre (400, 300), screenX 10 and
            // screenY 20 the pixel becomes (410, 280).
            x = g_viewportCenterX + r.screenX;
            y = g_viewportCenterY - r.screenY;
            snapped = true;
            return true;
        }
        default:
            return true;
    }
    DxfSnapHit hit;
    // On a failed snap px and py are left untouched.
    if (!SnapCursorToDxf(dxf, x, y, hit)) return false;
    px = hit.x;
    py = hit.y;
    x = hit.column;
    y = hit.row;
    snapped = true;
    return true;
}

namespace {

void AppendArbitrarySectionStation() {
    // On a failed allocation the two IP points are kept and no station is added.
    if (MakeStationRoom(g_stationCount + 1, kArbitrarySectionStationCapacity) != 0) {
        Stop(kStationMemoryFailed);
        return;
    }
    const IpPoint& a = g_ipPoints[1];
    const IpPoint& b = g_ipPoints[2];
    StationRecord& s = g_stations[++g_stationCount];
    s = StationRecord{};
    s.kind = kStationArbitrarySection;
    s.number = 0;
    // At most sizeof name - 1 bytes are copied, so the last byte keeps the zero from
    // StationRecord{} as the terminator.
    std::memcpy(s.name, a.name, std::min(sizeof s.name - 1, sizeof a.name));
    // Arbitrary sections stand at added distance 0, after the route's last station.
    s.addedDistance = 0;
    s.x = s.leftX = a.x;
    s.y = s.leftY = a.y;
    s.screenX = s.leftScreenX = a.screenX;
    s.screenY = s.leftScreenY = a.screenY;
    s.rightX = b.x;
    s.rightY = b.y;
    s.rightScreenX = b.screenX;
    s.rightScreenY = b.screenY;
    // Emptying the IP table lets the next two clicks start a new section.
    g_ipPointCount = 0;
    g_currentIp = 0;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

}  // namespace

void EnterRoutePointAtCursor(int32_t flags, int32_t x, int32_t y) {
    if (IsKeyDown(key::kAlt)) return;
    if (g_birdsEyeOn) {
        Stop(kBirdsEyeRefused);
        return;
    }
    if (g_ipPointCount >= kMouseIpLimit) {
        Stop(kIpLimitMessage);
        return;
    }
    double px = 0, py = 0;
    bool snapped = false;
    if (!SnapCoordInput(x, y, px, py, snapped)) return;
    // The check uses the pixel after snapping, so a snap onto an existing IP is refused too.
    if (FindIpPointAtCursor(x, y, 1) != 0) {
        Stop(kSamePositionRefused);
        return;
    }
    if (!snapped) {
        // This inverts the screen mapping: X north comes from the vertical pixel offset, Y east
        // from the horizontal one; at scale 2, a click 10 px right of centre gives Y =
        // g_viewCenterY + 5.
        py = g_viewCenterY + (x - g_viewportCenterX) / g_viewScale;
        px = g_viewCenterX + (g_viewportCenterY - y) / g_viewScale;
    }
    const bool arbitrary = g_toolMode == MODE_ARBITRARY_SECTION;
    const int32_t n = g_ipPointCount + 1;
    IpPoint ip{};
    if (!arbitrary) {
        // In the arbitrary-section tool the point keeps an empty name and number 0.
        std::strcpy(ip.name, n == 1 ? "BP" : "IP");
        ip.number = n == 1 ? 0 : g_ipPoints[n - 1].number + 1;
    }
    ip.x = px;
    ip.y = py;
    ip.screenX = x - g_viewportCenterX;
    ip.screenY = g_viewportCenterY - y;
    g_ipPoints[n] = ip;
    g_ipPointCount = n;
    g_currentIp = n;
    g_ipEdit = ip;
    g_redrawMask = 0;
    InvalidateAndUpdateView();
    // With Shift held the dialog is skipped; a nonzero dialog result drops the new point.
    if ((flags & kMouseFlagShift) == 0) {
        if (RunCoordRegisterDialog() != 0) {
            g_ipPointCount = n - 1;
            g_currentIp = 0;
        }
    } else {
        g_redrawMask = -1;
        InvalidateAndUpdateView();
    }
    if (arbitrary && g_ipPointCount == 2) {
        // The section calculation takes no direction from ends under a millimetre apart
        // (the dialog may have moved the second onto the first): the first stays for another try.
        const IpPoint& a = g_ipPoints[1];
        const IpPoint& b = g_ipPoints[2];
        // The negated comparison also refuses a distance that is not a number.
        if (!(std::hypot(b.x - a.x, b.y - a.y) >= kShortestCutLine)) {
            g_ipPointCount = 1;
            g_currentIp = 0;
            g_redrawMask = -1;
            InvalidateAndUpdateView();
            Stop(kSamePositionRefused);
            return;
        }
        AppendArbitrarySectionStation();
    }
}
