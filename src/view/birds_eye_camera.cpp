/*
 * Handles the bird's-eye commands: switching the view, turning and tilting the camera by steps or
 * by mouse drags, and the vertical exaggeration from the wheel and from Alt. Each change to the
 * camera or the exaggeration ends in a repaint of every layer, except that the wheel step leaves
 * repainting to others. Switching the view and changing the exaggeration also send the frame's
 * exaggeration-box timer, so the toolbar box follows them.
 */
#include "view/birds_eye_camera.h"

#include <algorithm>
#include <cmath>

#include "dxf/dxf_store.h"
#include "dxf/vector_editor.h"
#include "model/terrain_data.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "shell/frame_timer.h"
#include "shell/height_scale.h"
#include "shell/status_text.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"

namespace {
void RepaintFully() {
    // All bits set, so every layer is redrawn.
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
}  // namespace

bool CanToggleBirdsEye() {
    return g_dxfElementCount > 0 || (g_pointsPresent && g_pointCount > 0) || g_stationCount > 0 ||
           g_otherRouteStationCount > 0 || g_meshElevationsDone;
}

void OnToggleBirdsEye() {
    // Any value other than 1 turns the view on, and 1 turns it off.
    g_birdsEyeOn = g_birdsEyeOn != 1 ? 1 : 0;
    SendFrameTimer(kFrameTimerExaggerationBox);
    // An open vector-creation dialog is told of the switch.
    if (g_vecCreateDlg) g_vecCreateDlg->OnTimer(kVecCmdBirdsEyeToggled);
    RepaintFully();
}

bool CanSteerBirdsEye() { return g_birdsEyeOn != 0; }

void OnRotateRight() {
    g_birdsEyeAzimuth += g_rotateStep;
    RepaintFully();
}

void OnRotateLeft() {
    g_birdsEyeAzimuth -= g_rotateStep;
    RepaintFully();
}

void OnTiltDown() {
    // Tilting moves half as far per step as turning does.
    g_birdsEyeTilt -= g_rotateStep * 0.5;
    RepaintFully();
}

void OnTiltUp() {
    g_birdsEyeTilt += g_rotateStep * 0.5;
    RepaintFully();
}

void OnResetBirdsEye() {
    g_heightScale = 1;
    g_birdsEyeRoll = 0;
    g_birdsEyeAzimuth = 0;
    g_birdsEyeTilt = -0.2;
    RepaintFully();
}

bool DragBirdsEyeCamera(int32_t dx, int32_t dy, bool alt, bool shift, bool ctrl) {
    // A drag across the whole drawable width turns the azimuth or roll by pi and the tilt by pi/2;
    // with w = 1000, dx = 500 adds pi/2. The floor of 1 keeps w from being zero.
    const double w = std::max(g_bufferMaxX, 1);
    // Shift steers only while the bird's-eye view is on, and Alt without it returns false; Ctrl
    // rolls in either view.
    if (alt || (shift && g_birdsEyeOn)) {
        if (!g_birdsEyeOn) return false;
        g_birdsEyeAzimuth += dx * M_PI / w;
        g_birdsEyeTilt += dy * (M_PI / 2) / w;
    } else if (ctrl) {
        g_birdsEyeRoll += dx * M_PI / w;
        g_birdsEyeTilt += dy * (M_PI / 2) / w;
    } else {
        return false;
    }
    RepaintFully();
    return true;
}

double StepExaggeration(double h, int32_t delta) {
    // Only the sign of delta counts: each call moves one step, whatever the wheel distance.
    const double step = HeightScaleStep(h);
    if (delta > 0) h += step;
    if (delta < 0) h -= step;
    // The sum carries a rounding tail (1.1 + 0.1 is 1.2000000000000002) that the box, which
    // shows digits that read back, would show; a typed value's own digits stay.
    return ClampHeightScale(std::round(h * 1e9) / 1e9);
}

bool WheelExaggeration(int32_t delta) {
    if (!g_birdsEyeOn || delta == 0) return false;
    g_heightScale = StepExaggeration(g_heightScale, delta);
    SetStatusText(ExaggerationStatusText());
    SendFrameTimer(kFrameTimerExaggerationBox);
    return true;
}

bool ResetExaggeration(bool alt) {
    // Acts only with Alt, and not when the scale is already 1, so a repeated press does not
    // repaint.
    if (!alt || g_heightScale == 1.0) return false;
    g_heightScale = 1.0;
    SetStatusText("1.0");
    SendFrameTimer(kFrameTimerExaggerationBox);
    RepaintFully();
    return true;
}

std::string ExaggerationStatusText() { return FormatString("高さ倍率 [%4.1f]", g_heightScale); }
