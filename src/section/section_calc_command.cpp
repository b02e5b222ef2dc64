/*
 * Runs the cross-section commands and keeps their dialog in step with the section globals. Each
 * control click writes a global, then ReadState copies all of them back into the dialog state, so
 * the state always shows what is in force. A command first passes CanStartSectionCommand, then
 * asks for the dialog through the hooks and runs the matching calculation. It shows the sections
 * afterwards and saves only when the calculation's closing question was answered Yes.
 */
#include "section/section_calc_command.h"

#include <cstdlib>

#include "analysis/simple_section.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "section/section_calc.h"
#include "section/section_defaults.h"
#include "section/section_records.h"
#include "shell/sibling_programs.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/display_flags.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

namespace {

// Leaving the field reads its text again: a spacing finer than the decimals shows its own
// digits, not a 0.000 that reads as no spacing.
std::string SectionIntervalText() { return FieldTextReadingBack(g_crossSectionInterval, 10, 3, 32); }

// Most flags are on only at exactly 1, but followSurface is on at any nonzero value.
void ReadState(SectionCalcDialogState& s) {
    s.intervalMode = g_sectionIntervalMode == 1;
    s.curve = g_sectionInterpolation == 1;
    s.longCrossings = g_calcLongCrossings == 1;
    s.followSurface = g_followSurface != 0;
    s.planOnly = g_planSurfaceOnly == 1;
    s.intervalText = SectionIntervalText();
}

// After a calculation: the sections shown in the bird's-eye view.
void ShowSectionsAfterCalc() {
    // Both show flags are set to -1, so the whole view repaints with sections drawn.
    if (g_hasSections && g_birdsEyeOn == 1) {
        g_showSections = -1;
        g_redrawMask = -1;
        FullRepaintView();
    }
}

// Refuses while a progress window is open or a section program runs; the drag, tool-mode and
// tool-window resets happen only when it returns true.
bool CanStartSectionCommand() {
    if (IsProgressWindowOpen()) return false;
    if (FindRunningSectionProgram(0) != 0) return false;
    g_dragState = 0;
    g_toolMode = 0;
    CloseToolWindows();
    return true;
}

}  // namespace

SectionCalcDialogState OpenSectionCalcDialog(bool hideExtras) {
    SectionCalcDialogState s;
    s.hideExtras = hideExtras;
    ReadState(s);
    return s;
}

void ClickSectionCalcControl(int id, bool checked, SectionCalcDialogState& state) {
    switch (id) {
        case kSectionModeNormal: g_sectionIntervalMode = 0; break;
        case kSectionModeInterval: g_sectionIntervalMode = 1; break;
        case kSectionStraight: g_sectionInterpolation = 0; break;
        case kSectionCurve: g_sectionInterpolation = 1; break;
        case kSectionLongCrossings: g_calcLongCrossings = checked ? 1 : 0; break;
        // Follow-surface and plan-only exclude each other: checking one clears the other, while
        // unchecking leaves the other as it was.
        case kSectionFollowSurface:
            g_followSurface = checked ? 1 : 0;
            if (checked) g_planSurfaceOnly = 0;
            break;
        case kSectionPlanOnly:
            g_planSurfaceOnly = checked ? 1 : 0;
            if (checked) g_followSurface = 0;
            break;
        default: break;
    }
    ReadState(state);
}

std::string SectionIntervalFieldLeft(const std::string& typed) {
    // A refused text keeps the spacing in force, told: "1,5" meant 1.5 m.
    double v = 0;
    // A text that fails to read leaves the spacing unchanged. A value of 0 or below is refused
    // with a warning, so typing "0" keeps the old spacing.
    if (ReadTypedNumber(typed, "横断間隔", &v)) {
        if (v > 0)
            g_crossSectionInterval = v;
        else
            ShowMessage("横断間隔には0より大きい数値を入力してください。", "", msg::kOk | msg::kIconWarning);
    }
    return SectionIntervalText();
}

void StartSectionCalcDialog() {
    // Interval mode turns both surface options off.
    if (g_sectionIntervalMode == 1) {
        g_followSurface = 0;
        g_planSurfaceOnly = 0;
    }
}

int OnTinSectionCalc(const SectionCommandHooks& hooks) {
    if (!CanStartSectionCommand()) return 0;
    int result = 0;
    bool simple = false;
    // With 3 TIN edges or fewer, the point-based calculation runs instead. A missing dialog hook
    // counts as Cancel, so result stays 0 and nothing is saved.
    if (g_tinEdgeCount > 3) {
        const int answer = hooks.runSectionDialog ? hooks.runSectionDialog(false) : kSectionDialogCancel;
        if (answer == kSectionDialogStart) result = CalcSectionsFromTin(0);
        else if (answer == kSectionDialogSimple) {
            result = CalcSimpleSections();
            simple = true;
            // Stored simple sections are shown unless the result is 3, which means the calculation
            // did not start or was stopped.
            if (result != kSectionCalcNotStarted) ShowStoredSimpleSections();
        }
    } else {
        if (hooks.runPointSettingsDialog) hooks.runPointSettingsDialog();
        result = CalcSectionsFromPoints();
    }
    ShowSectionsAfterCalc();
    if (result == msg::kIdYes) {
        if (simple) {
            if (hooks.saveSimpleSections) hooks.saveSimpleSections();
        } else if (hooks.saveRouteDocument) {
            hooks.saveRouteDocument();
        }
    }
    return result;
}

int OnContourSectionCalc(const SectionCommandHooks& hooks) {
    if (!CanStartSectionCommand()) return 0;
    const int answer = hooks.runSectionDialog ? hooks.runSectionDialog(true) : kSectionDialogCancel;
    if (answer == kSectionDialogCancel) return 0;
    const int result = CalcSectionsFromContours(0);
    // The data is marked changed even when the calculation was stopped or declined; the sections
    // are shown and saved only on Yes.
    g_dataChanged = -1;
    if (result == msg::kIdYes) {
        ShowSectionsAfterCalc();
        if (hooks.saveRouteDocument) hooks.saveRouteDocument();
    }
    return result;
}
