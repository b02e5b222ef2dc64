#include "analysis/point_section_settings.h"

#include "analysis/section_profile.h"
#include "model/numeric_text.h"
#include "platform/number_field.h"
#include "platform/text_io.h"

PointSectionSettingsState OpenPointSectionSettings() {
    if (!(g_sectionBandWidth > 0)) g_sectionBandWidth = 0.1;
    return {g_bandAlignWithHeight == 0, g_bandConnectAll != 0};
}

// The field is read again when left: a width finer than its decimals shows its own digits,
// or passing through would round it.
std::string BandWidthText() {
    const double w = g_sectionBandWidth;
    return " " + (w < 0.001 ? FieldTextReadingBack(w, 7, 5, 32) : FieldTextReadingBack(w, 6, 3, 32));
}

std::string BandWidthFieldLeft(const std::string& typed) {
    double v = 0;
    // A text that is no number is told and stays to be put right; the width is kept.
    if (!ReadTypedNumber(typed, "抽出幅(m)", &v)) return typed;
    g_sectionBandWidth = v > 0 ? v : 0.1;
    return BandWidthText();
}

void ClickPointSectionSetting(int id, bool checked, PointSectionSettingsState& state) {
    if (id == kBandAlignByPlanDistance) g_bandAlignWithHeight = checked ? 0 : 1;
    else if (id == kBandConnectAll) g_bandConnectAll = checked ? 1 : 0;
    state = {g_bandAlignWithHeight == 0, g_bandConnectAll != 0};
}
