/*
 * Turns the events of three small windows (the exaggeration bar, the simple-contour interval
 * dialog and the slope-line dialog) into changes of shared globals: g_heightScale,
 * g_simpleContourInterval and its index interval, g_colorBandParams and g_showSlopeLines. Each
 * Leave function returns the text its field should show next, so a rejected entry puts the stored
 * value back in the field. The slope-line dialog must be opened through OpenSlopeLineDialog before
 * Cancel, because Cancel restores the angles that Open saved into g_colorBandParamsCopy.
 */
#include "view/display_settings.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "contour/contour_dialog.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/height_scale.h"
#include "view/color_band_command.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/display_layers_settings.h"
#include "view/view_state.h"

namespace {
// The test !(degrees >= 0) sends both negatives and NaN to 0. For example, -3 gives 0, 95 gives 89
// and 45.5 is kept.
double ClampSlopeLineAngle(double degrees) {
    if (!(degrees >= 0)) return 0;  // also NaN
    return degrees >= 89 ? 89 : degrees;
}

std::string AngleText(double degrees) { return FormatSlopeAngle(degrees); }

bool HasPercent(const std::string& text) { return text.find('%') != std::string::npos; }

// A single slot kept in a function-local static. While it is empty, RefreshHeightScaleBar does
// nothing.
std::function<void()>& BarRefresh() {
    static std::function<void()> refresh;
    return refresh;
}
}  // namespace

void SetHeightScaleBarRefresh(std::function<void()> refresh) { BarRefresh() = std::move(refresh); }
void RefreshHeightScaleBar() {
    if (BarRefresh()) BarRefresh()();
}

// show is set only when the bar goes from hidden to shown, and hide only the other way, so
// repeated calls in the same state ask for nothing. The text is filled only when g_heightScale
// differs from the value last written, so a second call at 2.0 returns empty text.
HeightScaleBarRefresh UpdateHeightScaleBar(HeightScaleBarState& bar, bool birdsEyeOn) {
    HeightScaleBarRefresh r;
    if (birdsEyeOn && bar.enabled) {
        r.show = !bar.shown;
        bar.shown = true;
    } else if (bar.shown) {
        r.hide = true;
        bar.shown = false;
    }
    if (g_heightScale != bar.lastShown) {
        bar.lastShown = g_heightScale;
        r.text = " " + FieldTextReadingBack(g_heightScale, 3, 1, 32);  // read again when left
    }
    return r;
}

bool WheelHeightScaleBar(int wheelDelta) {
    const double before = g_heightScale;
    // Returns true only when the step actually moved the value.
    g_heightScale = StepHeightScale(g_heightScale, wheelDelta);
    return g_heightScale != before;
}

bool LeaveHeightScaleField(const HeightScaleBarState& bar, const std::string& text) {
    double v = 0;
    // Blank text, whitespace-only text and text that does not read as a number all leave
    // g_heightScale as it is.
    if (text.find_first_not_of(" \t") == std::string::npos || !ReadTypedNumber(text, "縦倍率", &v)) return false;
    // The !(v >= 0.01) test also catches NaN. A value of 0.005 becomes 0.1, not 0.01, and 250
    // becomes 100.
    if (!(v >= 0.01)) v = 0.1;
    if (v > 100) v = 100;
    g_heightScale = v;
    // The comparison is with the value the field shows, not with the old g_heightScale, so
    // retyping the shown number reports no change.
    return v != bar.lastShown;
}

namespace {
// The interval as "%3.3f" shows it, unless that would not read back as it in the field's
// 32 characters: 1e308 was cut to 1e31 there, and OK took the cut text.
std::string SimpleContourIntervalText() { return FieldTextReadingBack(g_simpleContourInterval, 3, 3, 32); }
}  // namespace

std::string OpenSimpleContourDialog() {
    // A negative interval is raised to 0 on opening, so the field never shows a negative number.
    if (g_simpleContourInterval < 0) g_simpleContourInterval = 0;
    return SimpleContourIntervalText();
}

std::string LeaveSimpleContourField(const std::string& text) {
    double a = 0;
    // When the text does not read as a number, the field is reset to the stored interval.
    if (!ReadTypedNumber(text, "簡易線間隔", &a)) return SimpleContourIntervalText();
    if (a > 0) {
        g_simpleContourInterval = a;
        // For example, 0.1 gives an index interval of 1 (0.5 raised to 1), and 2 gives 10.
        g_simpleContourIndexInterval = SimpleContourIndexIntervalFor(a);
    } else if (a == 0) {
        g_simpleContourInterval = 0;
    }
    return SimpleContourIntervalText();
}

SlopeLineDialogValues OpenSlopeLineDialog() {
    ColorBandParams& p = g_colorBandParams;
    SlopeLineDialogValues v;
    v.percent = (g_showSlopeLines & kSlopeLabelsPercent) != 0;
    v.labels = SlopeLabelsWanted(g_showSlopeLines);
    v.gentle = AngleText(p.gentleSlope);
    v.steep = AngleText(p.steepSlope);
    // The decimals are written with a leading space, and a "%" is added when the percent-sign bit
    // is set, the same form LeaveSlopeDecimalsField reads back.
    v.decimals = FormatString(" %d", p.slopeLineSetting);
    if ((g_showSlopeLines & kSlopeLabelsPercentSign) != 0) v.decimals += "%";
    // Only these three values are saved. CancelSlopeLineDialog reads back only the two angles, so
    // slopeLineSetting keeps whatever the decimals field stored.
    g_colorBandParamsCopy.gentleSlope = p.gentleSlope;
    g_colorBandParamsCopy.steepSlope = p.steepSlope;
    g_colorBandParamsCopy.slopeLinesShown = g_showSlopeLines;
    return v;
}

std::string LeaveGentleSlopeField(const std::string& text) {
    double v = 0;
    // Unreadable text leaves the angle unchanged, and either way the stored angle is shown
    // reformatted.
    if (ReadTypedNumber(text, "緩傾斜", &v)) g_colorBandParams.gentleSlope = ClampSlopeLineAngle(v);
    return AngleText(g_colorBandParams.gentleSlope);
}

std::string LeaveSteepSlopeField(const std::string& text) {
    double v = 0;
    if (ReadTypedNumber(text, "急傾斜", &v)) g_colorBandParams.steepSlope = ClampSlopeLineAngle(v);
    return AngleText(g_colorBandParams.steepSlope);
}

std::string LeaveSlopeDecimalsField(const std::string& text) {
    // The field shows a "%" after the digits when percent labels end with one.
    std::string digits = text;
    // Only the first "%" is removed before the digits are read.
    if (const size_t percent = digits.find('%'); percent != std::string::npos) digits.erase(percent, 1);
    int32_t d = 0;
    if (!ReadTypedInteger(digits, "桁", &d)) {
        std::string shown = FormatString(" %d", g_colorBandParams.slopeLineSetting);
        // The "%" comes back when the typed text had one, whatever the flag bits say.
        if (HasPercent(text)) shown += "%";
        return shown;
    }
    // For example, -2 gives 0, 4 stays 4, and both 5 and 7 give 5.
    if (d < 0) d = 0;
    if (d > 4) d = 5;
    g_colorBandParams.slopeLineSetting = d;
    std::string shown = FormatString(" %d", d);
    if (HasPercent(text)) shown += "%";
    return shown;
}

void AcceptSlopeLineDialog(const SlopeLineDialogValues& values) {
    // Plain assignment clears every earlier label bit, so with labels unchecked only kSlopeLinesOn
    // remains.
    g_showSlopeLines = kSlopeLinesOn;
    if (!values.labels) return;
    // The percent-sign bit is set only together with percent labels, and only when the decimals
    // text contains a "%".
    if (!values.percent)
        g_showSlopeLines |= kSlopeLabelsDegrees;
    else
        g_showSlopeLines |= kSlopeLabelsPercent | (HasPercent(values.decimals) ? kSlopeLabelsPercentSign : 0);
}

// The slope lines are turned off whatever their state was before the dialog opened.
void CancelSlopeLineDialog() {
    g_colorBandParams.gentleSlope = g_colorBandParamsCopy.gentleSlope;
    g_colorBandParams.steepSlope = g_colorBandParamsCopy.steepSlope;
    g_showSlopeLines = 0;
}
