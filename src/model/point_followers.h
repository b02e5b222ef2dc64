#pragma once
// What windows that hold the points in a frame of their own need of every other command:
// the turned state of the duplicate window, and the renumbering that the tunnel
// development's copy of the coordinates follows.
#include <cstdint>
#include <functional>
#include <vector>

// True while a window holds the points turned (a survey-frame restorer is installed);
// commands that compute from the coordinates are refused then with this message.
bool SurveyFrameTurned();
constexpr const char* kTurnedPointsRefusal = "回転状態です\n復元処理を行ってください";
// For a window opened before the points were turned: true, with the message, while they are.
bool RefusedWhileTurned();

// A window that keeps data per point number (the tunnel development's copy of the
// coordinates) follows the points when records leave or change places: every removal or
// exchange of records tells newIndex[old] = the record's number afterwards, 0 when it
// went. Null: nobody follows.
using PointRenumberListener = std::function<void(const std::vector<int32_t>& newIndex)>;
void SetPointRenumberListener(PointRenumberListener listener);
bool PointRenumberListened();
void NotifyPointsRenumbered(const std::vector<int32_t>& newIndex);
