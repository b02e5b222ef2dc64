/*
 * Keeps a ring of kViewHistorySize views, with head the latest, tail the oldest still kept, back
 * the one PopViewHistory restores next, and prev the entry before head. PushViewHistory stores the
 * current view at head, moving head on only when the view changed. PopViewHistory restores back,
 * steps back one slot and sets g_skipHistoryOnce, so the next push leaves the history alone. The
 * ring is cleared on every data model reset through a registration made at static initialisation.
 */
#include "view/view_history.h"

#include <cmath>
#include <cstring>

#include "dxf/dxf_store.h"
#include "model/terrain_data.h"
#include "platform/input.h"
#include "view/view_state.h"

ViewHistoryEntry g_viewHistory[kViewHistorySize];
int32_t g_viewHistoryHead = 0;
int32_t g_viewHistoryTail = 0;
int32_t g_viewHistoryBack = 0;
int32_t g_viewHistoryPrev = 0;
int32_t g_skipHistoryOnce = 0;

namespace {
bool AnyHistoryData() { return (g_pointsPresent && g_pointCount > 0) || g_dxfElementCount > 0; }

ViewHistoryEntry CurrentView() {
    ViewHistoryEntry e{};
    e.birdsEye = static_cast<int16_t>(g_birdsEyeOn);
    e.centreX = g_viewCenterX;
    e.centreY = g_viewCenterY;
    e.scale = static_cast<float>(g_viewScale);
    e.azimuth = static_cast<float>(g_birdsEyeAzimuth);
    e.tilt = static_cast<float>(g_birdsEyeTilt);
    e.roll = static_cast<float>(g_birdsEyeRoll);
    e.heightScale = static_cast<float>(g_heightScale);
    return e;
}

int32_t Next(int32_t i) { return i + 1 >= kViewHistorySize ? 0 : i + 1; }

// Registration happens while statics are initialised, before any data model reset can run.
const bool g_registered = [] {
    RegisterDataModelReset(ResetViewHistory);
    return true;
}();
}  // namespace

void PushViewHistory() {
    // Pushes are skipped with no data loaded, once after a pop, and while a mouse button is held,
    // so a drag records only its final view.
    if (!AnyHistoryData()) return;
    if (g_skipHistoryOnce) {
        g_skipHistoryOnce = 0;
        return;
    }
    if (IsKeyDown(key::kMouseLeft) || IsKeyDown(key::kMouseRight)) return;

    // The entry keeps scale and angles as floats: compare the view as it would be stored,
    // or every repaint of an unchanged view would count as a change.
    const ViewHistoryEntry now = CurrentView();
    const ViewHistoryEntry& head = g_viewHistory[g_viewHistoryHead];
    const double difference =
        std::abs(double{now.azimuth} - head.azimuth) + std::abs(double{now.tilt} - head.tilt) +
        std::abs(now.centreY - head.centreY) + std::abs(now.centreX - head.centreX) +
        std::abs(double{now.scale} - head.scale);
    // Switching between plan and bird's-eye, or the exaggeration alone, shows another
    // screen too: left out, the head took the new form in place and 前画面 skipped the
    // screen just left.
    const bool otherForm = now.birdsEye != head.birdsEye || now.heightScale != head.heightScale ||
                           now.roll != head.roll;
    if (difference > 1e-9 || otherForm) {
        g_viewHistoryPrev = g_viewHistoryHead;
        // When head catches up with tail, the oldest entry is dropped by moving tail on.
        g_viewHistoryHead = Next(g_viewHistoryHead);
        if (g_viewHistoryHead == g_viewHistoryTail) g_viewHistoryTail = Next(g_viewHistoryTail);
    }
    // Any push makes the screen before head the next one to restore.
    g_viewHistoryBack = g_viewHistoryPrev;
    g_viewHistory[g_viewHistoryHead] = now;
    // After a reset, slot 0 still holds zeros when the first change is stored. It takes a copy of
    // that view, so popping to it never restores an empty view.
    if (g_viewHistoryHead == 1 && g_viewHistoryTail == 0) g_viewHistory[0] = g_viewHistory[1];
}

bool CanPopViewHistory() { return g_viewHistoryBack != g_viewHistoryTail; }

void PopViewHistory() {
    if (!CanPopViewHistory() || !AnyHistoryData()) return;
    const ViewHistoryEntry& e = g_viewHistory[g_viewHistoryBack];
    g_viewCenterX = e.centreX;
    g_viewCenterY = e.centreY;
    SetViewScale(e.scale);
    g_birdsEyeAzimuth = e.azimuth;
    g_birdsEyeTilt = e.tilt;
    g_birdsEyeRoll = e.roll;
    g_heightScale = e.heightScale;
    g_birdsEyeOn = e.birdsEye;
    g_skipHistoryOnce = -1;
    // back steps back with wrap-around. Once it reaches tail, CanPopViewHistory reports that
    // nothing is left.
    g_viewHistoryBack = g_viewHistoryBack == 0 ? kViewHistorySize - 1 : g_viewHistoryBack - 1;
}

void ResetViewHistory() {
    // Zeroed entries and indices leave head, tail and back equal, so nothing can be popped.
    std::memset(g_viewHistory, 0, sizeof g_viewHistory);
    g_viewHistoryHead = g_viewHistoryTail = g_viewHistoryBack = g_viewHistoryPrev = 0;
    g_skipHistoryOnce = 0;
}
