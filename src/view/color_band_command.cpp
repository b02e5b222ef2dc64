#include "view/color_band_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/document_services.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/window_state.h"
#include "shell/tool_windows.h"
#include "view/band_texture.h"
#include "view/color_band_edit.h"
#include "view/display_flags.h"
#include "view/view_navigation.h"
#include "view/view_state.h"
#include "view/view_transform.h"

int32_t g_gcolSetColours[3] = {0x000000, 0x808080, 0xFFFFFF};

namespace {

constexpr double kPi = 3.14159265358979323846;

// `format` prints `decimals` decimals: a value that rounds to nothing shows "0.000", not
// "-0.000".
std::string Format(const char* format, double v, int32_t decimals = 3) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, UnsignedWhenZero(v, decimals));
    return buf;
}

std::function<void()>& ColorBandFactory() {
    static std::function<void()> make;
    return make;
}
std::function<void()>& VertexColorBandFactory() {
    static std::function<void()> make;
    return make;
}

std::function<void()>& FieldsRefresher() {
    static std::function<void()> refresh;
    return refresh;
}

bool NearZero(double v) { return std::fabs(v) < 0.001; }

}  // namespace

void RedrawAfterButtonRelease(int32_t rebuild) {
    if (rebuild || g_colorBandOn) BuildElevationPalette();
    WaitForKeyRelease(key::kMouseLeft, 900);
    if (g_colorBandOn) g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void OpenColorBandDialogState() {
    ColorBandParams& p = g_colorBandParams;
    g_colorBandParamsCopy = p;
    const int32_t birdsEye = g_birdsEyeOn;
    if (NearZero(p.centre) && NearZero(p.highest) && NearZero(p.lowest)) {
        ComputeDataExtents(0);
        p.shading = 1;
        g_colorBandParamsCopy = p;
    } else {
        const double high = p.dataHighest, low = p.dataLowest;
        ComputeDataExtents(1);
        if (std::fabs(p.dataHighest - high) + std::fabs(p.dataLowest - low) > 0.0001) {
            p.centre = (p.dataHighest + p.dataLowest) / 2;
            p.highest = p.dataHighest;
            p.lowest = p.dataLowest;
        }
    }
    g_birdsEyeOn = birdsEye;
}

void SelectColorBandMode(ColorBandParams& p, int32_t mode) {
    if (mode < 0 || mode > 3) return;
    p.mode = mode;
    p.shading = mode <= 2 ? 1 : 0;
}

const char* ColorBandGroupTitle(int32_t mode) {
    switch (mode) {
        case 1: return "グラデーション";
        case 2: return "鳥瞰図配色";
        case 3: return "傾斜段彩";
        default: return "縞段彩色";
    }
}

ColorBandTexts FormatColorBandTexts(const ColorBandParams& p) {
    ColorBandTexts t;
    const double offset = p.refInclined ? p.centre : 0.0;
    if (!p.refInclined) t.centre = Format(" %5.3f", p.centre);
    t.highest = Format(" %5.3f", p.highest - offset);
    t.lowest = Format(" %5.3f", p.lowest - offset);
    if (p.step > 0) t.step = Format(" %5.3f", p.step);
    t.dataHighest = Format("最高 %5.3f", p.dataHighest);
    t.dataLowest = Format("最低 %5.3f", p.dataLowest);
    for (int k = 1; k <= 19; ++k) t.labels[k - 1] = BandLabelText(p, k);
    return t;
}

bool EditBandLimitText(ColorBandParams& p, BandLimitEdit which, const std::string& text) {
    double v;
    if (!ParseEditNumber(text, v)) return false;
    ColorBandParams edited = p;
    switch (which) {
        case BandLimitEdit::Centre: EditBandCentre(edited, v); break;
        case BandLimitEdit::Highest: EditBandHighest(edited, v); break;
        case BandLimitEdit::Lowest: EditBandLowest(edited, v); break;
        case BandLimitEdit::Step: EditBandStep(edited, v); break;
    }
    // A band width beyond the range of double would turn the labels and the painter's bands
    // into no number; a limit the settings file's column cannot hold would be refused when
    // the file is read again. Only what this edit changed is judged.
    const double before[4] = {p.centre, p.highest, p.lowest, p.step};
    const double after[4] = {edited.centre, edited.highest, edited.lowest, edited.step};
    bool fits = std::isfinite(edited.highest - edited.centre) && std::isfinite(edited.centre - edited.lowest);
    for (int k = 0; k < 4; ++k)
        if (std::memcmp(&before[k], &after[k], sizeof(double)) != 0) fits = fits && FitsRndHeightColumn(after[k]);
    if (!fits) {
        static const char* const kNames[4] = {"中心標高", "最大標高", "最低標高", "ステップ"};
        ShowMessage(std::string(kNames[static_cast<int>(which)]) + "の値が大きすぎて段彩の範囲を計算できません。",
                    "", msg::kOk | msg::kIconWarning);
        return false;
    }
    p = edited;
    return true;
}

bool WaterLevelFitsFile(double level, const std::string& fieldName) {
    if (FitsRndHeightColumn(level)) return true;
    ShowMessage(fieldName + "の値が範囲外です。", "", msg::kOk | msg::kIconWarning);
    return false;
}

bool EditWaterLevelText(ColorBandParams& p, const std::string& text) {
    double v;
    if (!ParseEditNumber(text, v) || !WaterLevelFitsFile(v, "水面")) return false;
    p.waterLevel = v;
    return true;
}

bool EditPlaneFieldText(ColorBandParams& p, PlaneField which, const std::string& text) {
    double v;
    if (!ParseEditNumber(text, v)) return false;
    // A reference the settings file's columns cannot hold would be refused when it is read
    // again; it is checked as the file prints it (X and Y with five decimals, H with four),
    // since that rounding can carry a value past the column's end.
    const bool plan = which == PlaneField::X || which == PlaneField::Y;
    if ((plan && !FitsRndPlanColumn(RoundedAsPrinted(v, 5))) ||
        (which == PlaneField::H && !FitsRndHeightColumn(RoundedAsPrinted(v, 4)))) {
        static const char* const kNames[3] = {"X", "Y", "H"};
        ShowMessage(std::string(kNames[static_cast<int>(which)]) + "の値が範囲外です。", "",
                    msg::kOk | msg::kIconWarning);
        return false;
    }
    switch (which) {
        case PlaneField::X: p.refX = v; break;
        case PlaneField::Y: p.refY = v; break;
        case PlaneField::H: p.refH = v; break;
        case PlaneField::Direction: p.refDirection = WrapDirection(v); break;
        case PlaneField::Inclination: p.refInclination = HeldInclination(v); break;
        case PlaneField::Percent: p.refInclination = HeldInclination(std::atan(v / 100.0) * 180.0 / kPi); break;
    }
    return true;
}

namespace {
// A direction a hair under a whole turn is north: printed as it is it read "360.000".
double ShownDirection(double degrees) {
    const double wrapped = WrapDirection(degrees);
    return RoundedAsPrinted(wrapped, 3) >= 360 ? 0.0 : wrapped;
}
}  // namespace

PlaneTexts FormatPlaneTexts(const ColorBandParams& p) {
    return {Format(" %5.3f", p.refX),
            Format(" %5.3f", p.refY),
            Format(" %5.3f", p.refH),
            Format(" %5.3f", ShownDirection(p.refDirection)),
            Format(" %5.3f", p.refInclination),
            Format(" %5.3f", SlopePercent(p.refInclination))};
}

// As typed: shown with one decimal, 0.05 read "0.1", and the legend's bands followed a
// maximum the field did not show.
std::string FormatMaxSlope(double slope) { return " " + FieldTextReadingBack(slope, 5, 1, 32); }
// The angle the slope lines are drawn by: with two decimals only, 20.125 showed "20.13"
// and became it when the field was left again. A zero takes no sign.
std::string FormatSlopeAngle(double angle) { return FieldTextReadingBack(angle == 0 ? 0.0 : angle, 4, 2, 32); }

bool EditMaxSlopeText(ColorBandParams& p, const std::string& text, std::string& shown) {
    double v;
    shown.clear();
    if (!ParseEditNumber(text, v)) return false;
    p.maxSlope = ClampMaxSlope(v);
    if (p.maxSlope != v) shown = FormatMaxSlope(p.maxSlope);
    return true;
}

bool EditSlopeAngleText(double& angle, const std::string& text, std::string& shown) {
    double v;
    shown.clear();
    if (!ParseEditNumber(text, v)) return false;
    angle = ClampSlopeAngle(v);
    if (angle != v) shown = FormatSlopeAngle(angle);
    return true;
}

void TurnBandsOnAndRedraw() {
    g_colorBandOn = 1;
    BuildElevationPalette();
    FullRepaintView();
}

void ColorBandOk() {
    BuildElevationPalette();
    g_colorBandOn = 1;
    // The band legend (mode 0) or the slope legend (mode 3 in many colours).
    OpenLegendWindows();
    FullRepaintView();
}

void ColorBandCancel() {
    RestoreColorBandBackup(g_colorBandParams, g_colorBandParamsCopy);
    g_colorBandOn = 0;
    g_showPoints = 1;
    FullRepaintView();
}

void CloseGcolSet(const GcolSetAnswer& answer) {
    if (answer.registered)
        for (int i = 0; i < 3; ++i) g_gcolSetColours[i] = answer.colours[i];
    ApplyThreeColourBands(g_colorBandParams, answer.colours[0], answer.colours[1], answer.colours[2],
                          answer.ignoreMiddle);
    TurnBandsOnAndRedraw();
}

void RefreshColorBandFields() {
    if (FieldsRefresher()) FieldsRefresher()();
}
void SetColorBandFieldsRefresher(std::function<void()> refresh) { FieldsRefresher() = std::move(refresh); }

void SetColorBandDialogFactories(std::function<void()> colorBand, std::function<void()> vertexColorBand) {
    ColorBandFactory() = std::move(colorBand);
    VertexColorBandFactory() = std::move(vertexColorBand);
}

void OnColorBandDisplay() {
    if (!g_tinPresent) {
        if (IsToolWindowOpen(ToolWindow::kVertexColorBand))
            CloseToolWindow(ToolWindow::kVertexColorBand);
        else if (VertexColorBandFactory())
            VertexColorBandFactory()();
        return;
    }
    if (g_colorBandOn) {
        g_colorBandOn = 0;
        g_showPoints = 1;
        if (IsToolWindowOpen(ToolWindow::kColorBand)) CloseToolWindow(ToolWindow::kColorBand);
        DestroyLegendWindows();
        FullRepaintView();
        return;
    }
    if (IsToolWindowOpen(ToolWindow::kColorBand)) {
        CloseToolWindow(ToolWindow::kColorBand);
    } else if (ColorBandFactory()) {
        ColorBandFactory()();
        FullRepaintView();
    }
    g_showPoints = 0;
}

// ---- point colours without a TIN ----

namespace {
VertexBandTexts RangeTexts(const ColorBandParams& p) {
    return {Format("%10.3f", p.highest), Format("%10.3f", p.lowest)};
}
}  // namespace

VertexBandTexts OpenVertexColorBandState() {
    if (g_points) VertexBandRangeFromPoints(g_colorBandParams, g_points, g_pointCount);
    return RangeTexts(g_colorBandParams);
}

int32_t ApplyVertexColorBand(bool updateNames, bool keepExisting) {
    ShowWaitCursor(true);
    VertexColourOptions options;
    options.updateNames = updateNames;
    options.keepExisting = keepExisting;
    auto names = [] {
        std::vector<std::string> shown;
        for (int32_t i = 1; g_points && i <= g_pointCount; ++i)
            shown.emplace_back(g_points[i].name, strnlen(g_points[i].name, sizeof g_points[i].name));
        return shown;
    };
    const std::vector<std::string> before = updateNames ? names() : std::vector<std::string>();
    const int32_t n = WritePoints().Data() ? ApplyVertexColours(g_colorBandParams, WritePoints().Data(), g_pointCount, options) : 0;
    // Names the point file keeps are unsaved work only when they read otherwise: the same
    // bands applied again write the names the points had.
    if (updateNames && n > 0 && names() != before) g_dataChanged = -1;
    g_pointColorPrefix = '#';
    g_pointColorMode = 0;
    FullRepaintView();
    ShowWaitCursor(false);
    return n;
}

VertexBandTexts ClearVertexColorBand(bool updateNames) {
    // Shows the points' range without moving the bands the user set.
    ColorBandParams range = g_colorBandParams;
    if (g_points) VertexBandRangeFromPoints(range, g_points, g_pointCount);
    const VertexBandTexts texts = RangeTexts(range);
    // Colour names emptied are unsaved work, as the names that were coloured.
    if (WritePoints().Data() &&
        ClearVertexColours(WritePoints().Data(), g_pointCount, updateNames) > 0)
        g_dataChanged = -1;
    FullRepaintView();
    return texts;
}
