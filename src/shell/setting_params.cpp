/*
 * Maps the parameter dialog's controls to the program's globals and back. CheckedSettingRadios
 * turns the globals into the checked id of each radio group, and OnSettingRadio writes a clicked
 * id back. Each writer redraws only when the changed setting is being shown. The *Text functions
 * format each box from its global. The On*Edit handlers read the typed text through ReadNumber and
 * store accepted values with unit changes: percent to a fraction, degrees to radians. They return
 * the text the box shows next, which is the typed text for an unreadable interval or step and the
 * stored value's text for an out-of-range angle.
 */
#include "shell/setting_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "contour/contour_dialog.h"
#include "platform/number_field.h"
#include "view/birds_eye_projection.h"
#include "view/display_flags.h"
#include "view/display_layers_settings.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

using namespace setting_dlg;

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

void FullRedraw() {
    // -1 sets every bit of the mask, so every part of the view is redrawn, not only the one
    // changed.
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void RedrawWhen(int32_t shown) {
    if (shown) FullRedraw();
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The box's number, its whole text read; false for a blank box and for a text that is no
// number, told by the box's name.
bool ReadNumber(const std::string& typed, const char* boxName, double& value) {
    // Blank or whitespace-only text is refused here, before ReadTypedNumber sees it.
    if (typed.find_first_not_of(" \t") == std::string::npos) return false;
    return ReadTypedNumber(typed, boxName, &value);
}
}  // namespace

std::array<int, 6> CheckedSettingRadios() {
    const int decimals[] = {kDecimals0, kDecimals1, kDecimals2};
    const int dots[] = {kDot1, kDot2, kDot3};
    // A decimals value outside 0..2 shows kDecimals3. A pen size outside 1..3 shows kDot4, which
    // OnSettingRadio stores as 0; for example, g_penSize 0 checks kDot4.
    return {g_elevationDecimals >= 0 && g_elevationDecimals <= 2 ? decimals[g_elevationDecimals] : kDecimals3,
            g_overviewExtent == 0   ? kOverviewAll
            : g_overviewExtent == 1 ? kOverviewUsed
                                    : kOverviewInside,
            g_showRouteCrossSections ? kRouteSectionsOn : kRouteSectionsOff,
            g_showOtherRouteCrossSections ? kOtherSectionsOn : kOtherSectionsOff,
            g_rotationAxis ? kAxisForeAft : kAxisVertical,
            g_penSize >= 1 && g_penSize <= 3 ? dots[g_penSize - 1] : kDot4};
}

void OnSettingRadio(int id) {
    switch (id) {
        case kDecimals0:
        case kDecimals1:
        case kDecimals2:
        case kDecimals3:
            // Relies on the four decimal ids being consecutive (1129..1132), giving 0..3.
            g_elevationDecimals = id - kDecimals0;
            RedrawWhen(g_showPointElevations);
            break;
        case kOverviewAll:
            g_overviewExtent = 0;
            break;
        case kOverviewUsed:
            g_overviewExtent = 1;
            break;
        case kOverviewInside:
            g_overviewExtent = 2;
            break;
        case kRouteSectionsOn:
        case kRouteSectionsOff:
            g_showRouteCrossSections = id == kRouteSectionsOn ? 1 : 0;
            RedrawWhen(g_showRoute);
            break;
        case kOtherSectionsOn:
        case kOtherSectionsOff:
            g_showOtherRouteCrossSections = id == kOtherSectionsOn ? 1 : 0;
            RedrawWhen(g_showOtherRoutes);
            break;
        case kAxisVertical:
        case kAxisForeAft:
            g_rotationAxis = id == kAxisForeAft ? 1 : 0;
            FullRedraw();
            break;
        case kDot1:
        case kDot2:
        case kDot3:
        case kDot4:
            // The dot ids are not in order (kDot4 lies between kDot1 and kDot2), so each is mapped
            // by name, and kDot4 stores 0.
            g_penSize = id == kDot1 ? 1 : id == kDot2 ? 2 : id == kDot3 ? 3 : 0;
            FullRedraw();
            break;
        default:
            break;
    }
}

// Cut to its buffer, 1e308 showed as 1e62, which leaving the box again took.
std::string SimpleIntervalText() { return FieldTextReadingBack(g_simpleContourInterval, 8, 3, 32); }

std::string CursorStepText() {
    // A step typed as 29 is held as 0.29, whose hundredfold lies just below 29.
    char text[32];
    // Example: 0.29 * 100 is 28.999999999999996; adding 1e-9 makes the truncation give 29.
    std::snprintf(text, sizeof text, "%3d", static_cast<int>(g_cursorStep * 100 + 1e-9));
    return text;
}

std::string AzimuthText() {
    // fmod keeps the sign, so an azimuth of -90 degrees stays -90 and is moved to 270 by the next
    // line.
    double degrees = std::fmod(g_birdsEyeAzimuth * kRadToDeg, 360.0);
    if (degrees < 0) degrees += 360;
    // A hair west of north rounds up to 360.0: north shows as 0.0.
    const std::string text = Format("%.1f", degrees);
    return text == "360.0" || text == "-0.0" ? "0.0" : text;
}

std::string TiltText() { return Format("%.1f", g_birdsEyeTilt * kRadToDeg); }

std::string OnSimpleIntervalEdit(const std::string& typed) {
    double v = 0;
    if (!ReadNumber(typed, "簡易線間隔", v)) return typed;
    // A number not above 0 is no interval: the box shows the one kept.
    if (!(v > 0)) return SimpleIntervalText();
    g_simpleContourInterval = v;
    // The index interval is derived again from each new interval, so the two never disagree.
    g_simpleContourIndexInterval = SimpleContourIndexIntervalFor(v);
    RedrawWhen(g_showSimpleContours);
    return SimpleIntervalText();
}

std::string OnCursorStepEdit(const std::string& typed) {
    double v = 0;
    if (!ReadNumber(typed, "カーソル移動量", v)) return typed;
    if (!(v > 0)) return CursorStepText();
    // Typed 29 is held as 0.29; typed 150 clamps to 1.0 and shows "100", and typed 0.5 clamps to
    // 0.01 and shows "  1".
    g_cursorStep = std::clamp(v * 0.01, 0.01, 1.0);
    return CursorStepText();
}

std::string OnAzimuthEdit(const std::string& typed) {
    double a = 0;
    if (!ReadNumber(typed, "回転角", a) || a < 0 || a > 360) return AzimuthText();
    // Angles above 180 are held as negative: typed 270 is stored as -90 degrees in radians, which
    // AzimuthText shows as 270 again.
    g_birdsEyeAzimuth = (a > 180 ? a - 360 : a) * kDegToRad;
    RedrawWhen(g_birdsEyeOn);
    // The accepted text is shown as typed, not reformatted to one decimal.
    return typed;
}

std::string OnTiltEdit(const std::string& typed) {
    double x = 0;
    // Only tilts from -90 to 30 degrees, both included, are taken; otherwise the box returns to
    // the stored tilt.
    if (!ReadNumber(typed, "上下角", x) || x < -90 || x > 30) return TiltText();
    g_birdsEyeTilt = x * kDegToRad;
    RedrawWhen(g_birdsEyeOn);
    return typed;
}
