#include "analysis/water_level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "model/pick_reset.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/tool_mode.h"
#include "view/band_texture.h"
#include "view/color_band_command.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/view_state.h"

CWaterSM* g_waterDlg = nullptr;

namespace {
std::function<void()> g_waterWindowFactory;

ColorBandParams& Water() { return g_colorBandParams; }

void PointElevationRange() {
    bool any = false;
    for (int32_t i = 1; i <= g_pointCount && g_points[i].hidden != kEndMarker; ++i) {
        const RandomPoint& p = g_points[i];
        if (p.invalid != 0) continue;
        if (!any || p.z < g_pointZMin) g_pointZMin = p.z;
        if (!any || p.z > g_pointZMax) g_pointZMax = p.z;
        any = true;
    }
}

bool Empty(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }
}  // namespace

CWaterSM::CWaterSM() {
    g_waterDlg = this;
    ColorBandParams& w = Water();
    PointElevationRange();
    if (std::fabs(w.waterStart) < 0.001 && std::fabs(w.waterEnd) < 0.001) {
        // Whole metres at or below the ground's, for ground under zero as well: cut toward
        // zero, a start of -3 would leave ground down to -3.7 under water from the first
        // level on. A zero of either sign shows "0.000".
        w.waterStart = UnsignedWhenZero(std::floor(g_pointZMin), 3);
        w.waterEnd = UnsignedWhenZero(std::floor(g_pointZMax), 3);
        w.waterLevel = (g_pointZMin + g_pointZMax) / 2;
    }
    if (w.waterShown == 0 || g_colorBandOn == 0 || w.mode == 0) {
        g_colorBandOn = -1;
        w.waterShown = 1;
        if (w.mode == 0) {
            w.mode = 2;
            BuildElevationPalette();
        }
        g_redrawMask = -1;
    }
    if (std::fabs(w.waterStep) < 0.001) w.waterStep = 1.0;
    if (std::fabs(w.waterInterval) < 0.001) w.waterInterval = 1.0;
    // An interval that is not positive would make no timer.
    if (w.waterInterval < 0) w.waterInterval = 1.0;
}

CWaterSM::~CWaterSM() {
    if (m_running && stopTimer) stopTimer();
    m_running = false;
    if (Water().waterShown != 0) {
        Water().waterShown = 0;
        g_redrawMask = -1;
        if (repaintView) repaintView();
    }
    if (g_waterDlg == this) g_waterDlg = nullptr;
}

void CWaterSM::Stop() {
    if (stopTimer) stopTimer();
    m_running = false;
    ShowMessage("Simulation complete", "", msg::kOk | msg::kIconInformation);
    if (repaintWindow) repaintWindow();
}

namespace {
// How far, in steps, the range as held may lie from the range as typed: the levels' own
// rounding (4 units in the last place of the larger, the span taking two) over the step;
// a billionth of a step at least, a thousandth at most.
double StepSlack(double start, double end, double step) {
    const double rounding = 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(start), std::fabs(end));
    return std::clamp(rounding / step, 1e-9, 1e-3);
}
}  // namespace

int64_t WaterLevelSteps(double start, double end, double step) {
    const double span = std::fabs(end - start);
    if (span == 0) return 0;
    if (!(step > 0) || !std::isfinite(span) || !std::isfinite(step)) return -1;
    const double ratio = span / step;
    if (!(ratio < 4e18)) return -1;
    // 0.3 / 0.1 is a hair below 3, and so is 8848.025 - 8848.021 over 0.001: a step that
    // divides the range as typed reaches its end.
    double whole = std::floor(ratio);
    if (ratio - whole > 1 - StepSlack(start, end, step)) whole += 1;
    return static_cast<int64_t>(whole);
}

void CWaterSM::OnStartStop() {
    if (m_running) {
        Stop();
        return;
    }
    ColorBandParams& w = Water();
    const int64_t steps = WaterLevelSteps(w.waterStart, w.waterEnd, w.waterStep);
    if (steps < 0) {
        // Such a run would never end by itself.
        ShowMessage(kWaterStepMessage, "", msg::kOk | msg::kIconInformation);
        return;
    }
    m_runStart = w.waterStart;
    m_runEnd = w.waterEnd;
    m_runStep = w.waterStep;
    m_runSteps = steps;
    m_runTaken = 0;
    w.waterLevel = w.waterStart;
    m_running = true;
    if (startTimer) startTimer(static_cast<int32_t>(w.waterInterval * 1000));
    if (repaintWindow) repaintWindow();
}

void CWaterSM::OnTimer() {
    if (!m_running) return;
    if (repaintWindow) repaintWindow();
    g_redrawMask = -1;
    if (repaintView) repaintView();
    if (m_runTaken >= m_runSteps) {
        Stop();
        return;
    }
    ++m_runTaken;
    const double moved = static_cast<double>(m_runTaken) * m_runStep;
    const double span = std::fabs(m_runEnd - m_runStart);
    const double slack = std::max(1e-9 * span, StepSlack(m_runStart, m_runEnd, m_runStep) * m_runStep);
    // Levels of a start and step typed in decimals are those decimals, or ground at exactly
    // the level shown would be left dry at it.
    Water().waterLevel = std::fabs(moved - span) <= slack
                             ? m_runEnd
                             : SteppedDecimal(m_runStart, m_runEnd > m_runStart ? m_runStep : -m_runStep, m_runTaken);
}

void CWaterSM::OnReverse() {
    std::swap(Water().waterStart, Water().waterEnd);
    if (repaintWindow) repaintWindow();
}

std::string CWaterSM::FieldText(int control) const {
    const ColorBandParams& w = Water();
    // A zero typed as "-0" shows no sign.
    const auto shown = [](double v) { return FieldTextReadingBack(v == 0 ? 0.0 : v, 0, 3, 32); };
    switch (control) {
        // Leaving a field reads its text again: a finer value shows its own digits, or
        // passing through would round it (a step of 0.0004 to 0).
        case 1282: return shown(w.waterLevel);
        case 1269: return shown(w.waterStart);
        case 1270: return shown(w.waterEnd);
        case 1285: return shown(w.waterStep);
        case 1286: return shown(w.waterInterval);
        default: return std::string();
    }
}

void CWaterSM::EditLeft(int control, const std::string& text) {
    if (Empty(text)) return;
    const char* name = control == 1282   ? "現在水位"
                       : control == 1269 ? "開始水位"
                       : control == 1270 ? "終了水位"
                       : control == 1285 ? "水位変化ステップ"
                       : control == 1286 ? "表示切替時間(秒)"
                                         : nullptr;
    double v = 0;
    if (!name || !ReadTypedNumber(text, name, &v)) return;
    // The levels a run passes through end in the settings file's water level.
    if ((control == 1282 || control == 1269 || control == 1270) && !WaterLevelFitsFile(v, name)) return;
    ColorBandParams& w = Water();
    switch (control) {
        case 1282:
            if (v == w.waterLevel) return;
            w.waterLevel = v;
            if (repaintWindow) repaintWindow();
            g_redrawMask = -1;
            if (repaintView) repaintView();
            return;
        case 1269:
        case 1270:
        case 1285: {
            (control == 1269 ? w.waterStart : control == 1270 ? w.waterEnd : w.waterStep) = v;
            return;
        }
        case 1286:
            // Seconds between steps: positive only, and no longer than the timer's
            // milliseconds can count.
            if (v > kLongestWaterInterval) {
                ShowMessage(std::string(name) + "の値が範囲外です。", "", msg::kOk | msg::kIconWarning);
                return;
            }
            if (v != w.waterInterval && v > 0.001) w.waterInterval = v;
            return;
        default:
            return;
    }
}

void CWaterSM::SetAboveHoles(bool checked) {
    ColorBandParams& w = Water();
    w.waterShown = checked ? -std::abs(w.waterShown) : std::abs(w.waterShown);
    g_redrawMask = -1;
    if (repaintWindow) repaintWindow();
    if (repaintView) repaintView();
}

void CWaterSM::SetTransparent(bool checked) {
    Water().waterTransparent = checked ? 1 : 0;
    g_redrawMask = -1;
    if (repaintView) repaintView();
}

void CWaterSM::SetColor(uint32_t rgb) {
    Water().waterColour = static_cast<int32_t>(rgb & 0xFFFFFF);
    if (repaintWindow) repaintWindow();
    g_redrawMask = -1;
    if (repaintView) repaintView();
}

std::string CWaterSM::LevelBanner() const {
    // A level a hair below zero is 0.000 m, not -0.000 m.
    return FormatString("%10.3fm", UnsignedWhenZero(Water().waterLevel, 3));
}

void SetWaterWindowFactory(std::function<void()> open) { g_waterWindowFactory = std::move(open); }

void OnWaterLevelSimulation() {
    if (g_waterDlg) {
        if (g_waterDlg->closeWindow)
            g_waterDlg->closeWindow();
        else
            delete g_waterDlg;
        return;
    }
    ResetToolMode();
    g_toolSubState = 0;
    ClearPickList();
    if (g_waterWindowFactory) g_waterWindowFactory();
}
