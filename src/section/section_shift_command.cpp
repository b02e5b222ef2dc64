/*
 * Glue between the plan-shift tool window and the section data. It opens and closes the window as
 * a toggle, and resets the shared section globals when the window opens or closes. It turns typed
 * shift and datum text into values. It saves the plan sections through file dialogs. It also gives
 * the window the current plan section's points for hit tests and a cursor readout. The window must
 * be opened through SectionShiftWindowOpened before the shift and datum are edited, because that
 * call resets them.
 */
#include "section/section_shift_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/numeric_text.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/number_field.h"
#include "section/section_defaults.h"
#include "section/section_point_edit.h"
#include "section/section_records.h"
#include "section/section_shift.h"
#include "shell/sibling_programs.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "shell/work_folder.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

SectionShiftState g_sectionShift;

namespace {
// The box is read again when left: a value finer than millimetres shows its own digits, or
// passing through would round it; a zero shows no sign.
std::string Fixed(double v) { return " " + FieldTextReadingBack(v == 0 ? 0.0 : v, 0, 3, 32); }
// Text that is empty or does not parse keeps the previous value. Either way the box gets back the
// formatted value, so typing "abc" over 1.5 shows " 1.500" (assuming three decimals) and changes
// nothing.
std::string TakeNumber(double& value, const std::string& typed) {
    double v = value;
    if (!typed.empty() && ParseDialogNumber(typed, &v)) value = v;
    return Fixed(value);
}
}  // namespace

// While a section program is running the command does nothing. Otherwise it clears any drag and
// tool mode, then toggles: an open shift window is closed; a closed one opens only when sections
// exist, after every other tool window has been closed.
void OnSectionShiftCommand(const std::function<void()>& openWindow) {
    if (FindRunningSectionProgram(0) != 0) return;
    g_dragState = 0;
    g_toolMode = 0;
    if (IsToolWindowOpen(ToolWindow::kSectionShift)) {
        CloseToolWindow(ToolWindow::kSectionShift);
        return;
    }
    if (!g_hasSections) return;
    CloseToolWindows();
    if (openWindow) openWindow();
}

void SectionShiftWindowOpened() {
    // The datum starts at the lowest point height, and the first section becomes current.
    g_sectionShift = SectionShiftState{};
    g_sectionShift.datum = g_pointZMin;
    g_currentSection = 1;
    g_sectionEditMode = 0;
    g_sectionViewMode = 0;
    g_sectionSelectedPoint = 0;
}

// Section 0 means none, so readers of the current plan section find nothing after closing.
void SectionShiftWindowClosed() {
    g_sectionEditMode = 0;
    g_sectionViewMode = 0;
    g_currentSection = 0;
    g_sectionSelectedPoint = 0;
    g_redrawMask = 0;
    InvalidateAndUpdateView();
}

std::string SectionShiftAmountLeft(const std::string& typed) { return TakeNumber(g_sectionShift.shift, typed); }
std::string SectionShiftDatumLeft(const std::string& typed) { return TakeNumber(g_sectionShift.datum, typed); }

// Kind 0 writes both the .ODN and the .JDN. The last folder is taken from the chosen path even
// when writing then fails. The result is true only when the files were written.
bool SaveShiftedSections() {
    FileDialogRequest request;
    request.save = true;
    request.title = "横断データの保存";
    request.filter = "横断ファイル (*.ODN)|*.ODN|すべてのファイル|*.*||";
    request.defaultExtension = "ODN";
    request.folder = g_workFolder;
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return false;
    g_lastFolder = FolderOfPath(chosen);
    return WriteShiftedSections(chosen, 0) == 0;
}

bool SaveShiftedSectionsAsRandom() {
    FileDialogRequest request;
    request.save = true;
    request.title = "縦横断ランダムファイル名設定";
    request.filter = "ランダムデータ|*.RND|";
    request.defaultExtension = "RND";
    request.folder = g_workFolder;
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return false;
    g_lastFolder = FolderOfPath(chosen);
    return WriteSectionPointsRnd(chosen) == 0;
}

// Index 0 of points is skipped and each side is read from 1 up to its count. The count is capped
// at the last held index, so a count of 8 with 6 stored points reads points 1 to 5. Empty points
// give two empty sides.
void CurrentPlanSides(std::vector<SectionWorld>& left, std::vector<SectionWorld>& right) {
    left.clear();
    right.clear();
    if (g_currentSection < 1 || g_currentSection > g_planSectionCount) return;
    const PlanSection* plan = GetPlanSection(g_currentSection);
    if (!plan) return;
    const int32_t held = static_cast<int32_t>(plan->points.size()) - 1;
    for (int32_t j = 1; j <= std::min(plan->leftCount, held); ++j)
        left.push_back({plan->points[j].leftOffset, plan->points[j].leftHeight});
    for (int32_t j = 1; j <= std::min(plan->rightCount, held); ++j)
        right.push_back({plan->points[j].rightOffset, plan->points[j].rightHeight});
}

int32_t HitTestPlanPoint(const SectionFrame& frame, double radius, int32_t x, int32_t y) {
    std::vector<SectionWorld> left, right;
    CurrentPlanSides(left, right);
    const SectionHit hit = HitTestSectionPoints(frame, radius, x, y, left, right);
    g_sectionHitLeftPoint = hit.left;
    g_sectionHitRightPoint = hit.right;
    return hit.code;
}

// With no press point, only the offset and height are shown. With one, it adds the straight
// distance R, the height change V and P = V/R×100. For example, a change of 3 across and 4 up
// gives R 5.000, P 80.000% and V 4.000m. Distances under 0.01 give P 0, which keeps the division
// away from zero.
std::string FormatShiftReadout(SectionWorld cursor, const SectionWorld* press) {
    char buf[200];
    if (press == nullptr) {
        std::snprintf(buf, sizeof buf, "D:%+7.3f H:%7.3f%44s", UnsignedWhenZero(cursor.offset, 3),
                      UnsignedWhenZero(cursor.height, 3), "");
        return buf;
    }
    const double dd = cursor.offset - press->offset;
    const double v = cursor.height - press->height;
    const double r = std::sqrt(dd * dd + v * v);
    const double grade = r < 0.01 ? 0.0 : v / r * 100.0;
    const auto u = [](double value) { return UnsignedWhenZero(value, 3); };
    std::snprintf(buf, sizeof buf, "D:%+7.3f H:%7.3f R:%.3fm P:%.3f%% V:%.3fm             ", u(cursor.offset),
                  u(cursor.height), r, u(grade), u(v));
    return buf;
}
