/*
 * Registers route stations and their left and right width stakes by clicking survey points. A
 * button starts one of three tool modes, and RegisterStakeAtPoint sends each picked point to
 * centre or stake registration for that mode. Centre clicks append stations, while stake clicks
 * move a cursor for each side (g_nextStakeStation, g_nextRightStakeStation) through the stations
 * in order. A stake that still lies on its station's centre counts as unset; the cursors and the
 * delete buttons both rely on that.
 */
#include "route/cut_positions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/terrain_data.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "route/route_data.h"
#include "route/station_list.h"
#include "shell/tool_mode.h"
#include "view/display_flags.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"

namespace {
// The three modes are distinct multiples of MODE_CUT_POSITION, so g_toolMode alone tells which
// kind of click is expected.
constexpr int32_t kCentreMode = MODE_CUT_POSITION;
constexpr int32_t kLeftMode = MODE_CUT_POSITION * 2;
constexpr int32_t kRightMode = MODE_CUT_POSITION * 4;

// Places less than a millimetre apart in X and in Y are one. Points typed a millimetre
// apart stay two: far from the origin their difference comes out a hair below it.
constexpr double kSameBelow = 0.001 - 1e-7;

// Both axes must be within tolerance: points 0.0005 apart in X but 0.002 apart in Y are different
// places.
bool Same(double x1, double y1, double x2, double y2) {
    return std::fabs(x1 - x2) < kSameBelow && std::fabs(y1 - y2) < kSameBelow;
}

bool Ask(const char* question) {
    return ShowMessage(question, "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
}

// (The first station whose stake still lies on its centre) - 1, or 0 when all have one.
int32_t StakeCursor(bool left) {
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& s = g_stations[i];
        if (left ? Same(s.leftX, s.leftY, s.x, s.y) : Same(s.rightX, s.rightY, s.x, s.y))
            return i - 1;
    }
    return 0;
}

// Leaves the tool entirely, so later clicks fall into none of the registrations until a button
// starts a mode again.
void EndTool() {
    g_dragState = 0;
    g_toolMode = MODE_NONE;
    g_toolSubState = 0;
    g_pickedPoint = 0;
}

// Appends a station on the clicked point, with both stakes on its centre (unset). The first
// station becomes BP and every later one an on-straight station. The record is zeroed first, and
// the name is copied up to one byte short of the field, so it stays terminated.
void RegisterCentre(const RandomPoint& p) {
    if (!EnsureStationRoom(2)) return;
    const int32_t n = g_stationCount;
    // Clicking the last station's point again removes that station instead of adding a duplicate;
    // the current station is cleared if it was the one removed.
    if (n >= 1 && Same(g_stations[n].x, g_stations[n].y, p.x, p.y)) {
        g_stationCount = n - 1;  // the last centre clicked again is taken back
        if (g_currentStation > g_stationCount) g_currentStation = 0;
        return;
    }
    StationRecord& s = g_stations[n + 1];
    std::memset(&s, 0, sizeof s);
    s.kind = n == 0 ? kStationBp : kStationOnStraight;
    s.number = n + 1;
    std::memcpy(s.name, p.name, std::min(sizeof s.name - 1, strnlen(p.name, sizeof p.name)));
    s.x = s.leftX = s.rightX = p.x;
    s.y = s.leftY = s.rightY = p.y;
    g_stationCount = n + 1;
    g_showRoute = -1;
}

// A stake click: the next station gets the stake, or the last one set is taken back.
void RegisterStake(const RandomPoint& p, bool left) {
    // The cursor is the last station given a stake on this side, 0 before the first. Clicking that
    // stake again puts it back on the centre and steps back: with the cursor at 3, a click on
    // station 3's stake resets it and leaves the cursor at 2.
    int32_t& cursor = left ? g_nextStakeStation : g_nextRightStakeStation;
    const int32_t i = cursor;
    if (i > 0 && i <= g_stationCount) {
        StationRecord& s = g_stations[i];
        double& sx = left ? s.leftX : s.rightX;
        double& sy = left ? s.leftY : s.rightY;
        if (Same(sx, sy, p.x, p.y)) {
            sx = s.x;
            sy = s.y;
            cursor = i - 1;
            return;
        }
    }
    // Past the last station, or with a negative cursor, there is no station left to take the
    // stake, so the tool ends with nothing changed.
    if (i + 1 > g_stationCount || i + 1 < 1) {
        EndTool();
        return;
    }
    cursor = i + 1;
    StationRecord& s = g_stations[i + 1];
    (left ? s.leftX : s.rightX) = p.x;
    (left ? s.leftY : s.rightY) = p.y;
    // The tool stays on until the last station has its stake; that click shows the completion
    // message and ends the tool.
    if (i + 1 < g_stationCount) {
        g_showRoute = -1;
        return;
    }
    ShowMessage(left ? "センター全点の左幅杭測点登録終了" : "センター全点の右幅杭測点登録終了",
                "", msg::kOk | msg::kIconInformation);
    EndTool();
    g_showRoute = -1;
}
}  // namespace

// Centre and stake registration need survey points to click; stake registration and all three
// deletions need stations.
bool CutPointEditButtonEnabled(int id) {
    switch (id) {
        case kCutCentreButton:
            return g_pointCount >= 1;
        case kCutLeftButton:
        case kCutRightButton:
            return g_pointCount >= 1 && g_stationCount >= 1;
        case kCutDeleteAllButton:
        case kCutDeleteLeftButton:
        case kCutDeleteRightButton:
            return g_stationCount >= 1;
        default:
            return true;
    }
}

// Each stake cursor restarts at the first station without a stake on its side, so registration
// resumes where it stopped. The result names the mode started: 1 centre, 2 left, 3 right, 0 none.
int StartStakeRegistration(int id) {
    g_dragState = 0;
    switch (id) {
        case kCutCentreButton:
            g_toolMode = kCentreMode;
            return 1;
        case kCutLeftButton:
            g_nextStakeStation = StakeCursor(true);
            g_toolMode = kLeftMode;
            return 2;
        case kCutRightButton:
            g_nextRightStakeStation = StakeCursor(false);
            g_toolMode = kRightMode;
            return 3;
        default:
            return 0;
    }
}

// Answering no returns 0 and changes nothing. Otherwise stakes go back onto their centres, and the
// negative result tells the caller which deletion ran.
int DeleteStakesAfterQuestion(int id) {
    switch (id) {
        case kCutDeleteAllButton:
            if (!Ask("路線測点すべてを削除します。\nよろしいですか")) return 0;
            for (int32_t i = 1; i <= g_stationCount; ++i) {
                StationRecord& s = g_stations[i];
                s.leftX = s.rightX = s.x;
                s.leftY = s.rightY = s.y;
            }
            // The question speaks of the stations only: the IPs stay.
            g_stationCount = 0;
            g_currentStation = 0;
            return -1;
        case kCutDeleteLeftButton:
            if (!Ask("左幅杭測点すべてを削除します。\nよろしいですか")) return 0;
            for (int32_t i = 1; i <= g_stationCount; ++i) {
                g_stations[i].leftX = g_stations[i].x;
                g_stations[i].leftY = g_stations[i].y;
            }
            g_nextStakeStation = 0;
            return -2;
        case kCutDeleteRightButton:
            if (!Ask("右幅杭測点すべてを削除します。\nよろしいですか")) return 0;
            for (int32_t i = 1; i <= g_stationCount; ++i) {
                g_stations[i].rightX = g_stations[i].x;
                g_stations[i].rightY = g_stations[i].y;
            }
            g_nextRightStakeStation = 0;
            return -3;
        default:
            return 0;
    }
}

// A positive result (a registration mode started) turns on points and point names; any non-zero
// result also refreshes the station list and repaints.
void OnCutPointEditCommand(const std::function<int()>& runDialog) {
    const int result = runDialog ? runDialog() : 0;
    if (result > 0) {
        g_showPoints = -1;
        g_showPointNames = -1;
    }
    if (result != 0) {
        RefreshStationList();
        FullRepaintView();
    }
}

void RegisterStakeAtPoint(int32_t keyFlags, int32_t x, int32_t y) {
    if ((keyFlags & (kMouseFlagShift | kMouseFlagControl)) != 0 || IsKeyDown(key::kAlt)) return;
    if (g_birdsEyeOn) {
        ShowMessage("立体表示中は設定できません", "", msg::kOk | msg::kIconError);
        return;
    }
    // Only a survey point within kPickRadius2 counts, and a miss does nothing. Outside the three
    // modes, a hit only asks for the route to be shown again.
    const int32_t found = FindPointAtCursor(x, y, kPickRadius2);
    if (found < 1 || found > g_pointCount) return;
    g_pickedPoint = found;
    const RandomPoint& p = g_points[found];
    switch (g_toolMode) {
        case kCentreMode:
            RegisterCentre(p);
            break;
        case kLeftMode:
            RegisterStake(p, true);
            break;
        case kRightMode:
            RegisterStake(p, false);
            break;
        default:
            g_showRoute = -1;
            break;
    }
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
