#include "section/earthwork_command.h"

#include <utility>

#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/station_files.h"
#include "section/earthwork.h"
#include "section/earthwork_output.h"
#include "section/section_calc.h"
#include "section/section_files.h"
#include "route/route_data.h"
#include "section/section_records.h"
#include "shell/tool_windows.h"
#include "shell/work_folder.h"
#include "view/view_history.h"
#include "view/view_navigation.h"
#include "view/view_state.h"
#include "view/view_transform.h"

const char* const kEarthworkFileFilter = "横断データ|*.ODN|";

namespace {

EarthworkHooks g_earthworkHooks;

constexpr const char* kCannotReadSections = "横断データを読み込めません。\n%s";
constexpr const char* kNoEarthworkResults = "土量計算の結果がありません。\n土量計算を実行してください。";

void Repaint() {
    g_redrawMask = -1;
    FullRepaintView();
}

std::string ChooseSectionFile(const char* title) {
    FileDialogRequest request;
    request.title = title;
    request.filter = kEarthworkFileFilter;
    request.folder = g_workFolder;
    return RunFileDialog(request);
}

}  // namespace

void SetEarthworkHooks(EarthworkHooks hooks) { g_earthworkHooks = std::move(hooks); }
const EarthworkHooks& CurrentEarthworkHooks() { return g_earthworkHooks; }

// Leaving a field reads its text again: a value finer than the decimals shows its own
// digits, or passing through would round it (a judgement distance of 0.0004 to 0).
EarthworkCalcDialogState OpenEarthworkCalcDialog() {
    EarthworkCalcDialogState s;
    s.rateText = " " + FieldTextReadingBack(g_diversionRate, 6, 3, 32);
    s.toleranceText = " " + FieldTextReadingBack(g_areaTolerance, 0, 3, 32);
    s.judgeText = " " + FieldTextReadingBack(s.judgeDistance, 0, 3, 32);
    return s;
}

bool EarthworkPlanSelectable() { return g_earthworkCurrentLoaded != 0; }
bool EarthworkCalcAllowed() { return g_earthworkCurrentLoaded != 0 && g_earthworkPlanLoaded != 0; }
std::string EarthworkCurrentPathText() { return g_earthworkCurrentPath; }
std::string EarthworkPlanPathText() { return g_earthworkPlanPath; }

bool SelectEarthworkCurrentFile() {
    const std::string chosen = ChooseSectionFile("現況横断データ読み込み");
    if (chosen.empty()) return false;
    g_lastFolder = FolderOfPath(chosen);
    CloseToolWindows();
    // The stations of the same base name place the sections on the plan.
    ReadRsnFile(chosen);
    if (g_stationCount < 1) {
        ShowMessage(kNoStationsMessage, "", msg::kOk | msg::kIconInformation);
        return false;
    }
    if (const int32_t read = ReadOdnFile(chosen); read != 0) {
        // A file there that is damaged or cannot be opened has told what is wrong with it.
        if (read == -1) ShowMessage(FormatString(kCannotReadSections, chosen.c_str()), "", msg::kOk | msg::kIconError);
        return false;
    }
    ComputeDataExtents(0);
    g_birdsEyeTilt = -0.2;
    ResetViewHistory();
    Repaint();
    return true;
}

bool SelectEarthworkPlanFile() {
    const std::string chosen = ChooseSectionFile("計画横断データ読み込み");
    if (chosen.empty()) return false;
    g_lastFolder = FolderOfPath(chosen);
    CloseToolWindows();
    const int32_t read = ReadPlanOdnFile(chosen);
    const bool ok = read == 0;
    if (read == -1) ShowMessage(FormatString(kCannotReadSections, chosen.c_str()), "", msg::kOk | msg::kIconError);
    Repaint();
    return ok;
}

namespace {
int32_t* DecimalsSlot(int32_t which) {
    switch (which) {
        case 0: return &g_areaDecimals;
        case 1: return &g_meanAreaDecimals;
        case 2: return &g_volumeDecimals;
        case 3: return &g_distanceDecimals;
        default: return nullptr;
    }
}
}  // namespace

void SetEarthworkDecimals(int32_t which, int32_t value) {
    if (int32_t* slot = DecimalsSlot(which); slot != nullptr && value >= 0 && value <= 3) *slot = value;
}

int32_t EarthworkDecimals(int32_t which) {
    const int32_t* slot = DecimalsSlot(which);
    return slot ? *slot : 0;
}

std::string EarthworkRateLeft(const std::string& typed) {
    double v = 0;
    if (ReadTypedNumber(typed, "流用率", &v) && v > 0) g_diversionRate = v;
    return " " + FieldTextReadingBack(g_diversionRate, 6, 3, 32);
}

std::string EarthworkToleranceLeft(const std::string& typed) {
    double v = 0;
    if (ReadTypedNumber(typed, "面積誤差", &v) && v > 0) g_areaTolerance = v;
    return FieldTextReadingBack(g_areaTolerance, 0, 3, 32);
}

std::string EarthworkJudgeLeft(const std::string& typed, EarthworkCalcDialogState& state) {
    double v = 0;
    if (ReadTypedNumber(typed, "判定値", &v) && v >= 0) state.judgeDistance = v;
    state.judgeText = FieldTextReadingBack(state.judgeDistance, 0, 3, 32);
    return state.judgeText;
}

void OnEarthworkCalc() {
    EarthworkCalcDialogState state = OpenEarthworkCalcDialog();
    if (!g_earthworkHooks.runCalcDialog || !g_earthworkHooks.runCalcDialog(state)) return;
    if (!EarthworkCalcAllowed()) return;
    // Volumes of zero that only say the sections lie nowhere apart would read as a result.
    if (const std::string problem = EarthworkDistanceProblem(); !problem.empty()) {
        ShowMessage(problem, "", msg::kOk | msg::kIconInformation);
        return;
    }
    CalcEarthwork();
    if (state.duplicateTest) AdjustCrossSectionPoints(state.judgeDistance, state.adjust ? 1 : 0);
    if (ShowMessage(EarthworkResultMessage(), "", msg::kYesNo | msg::kIconInformation) == msg::kIdYes) {
        FileDialogRequest request;
        request.save = true;
        request.defaultExtension = "OPL";
        request.filter = "土量計算横断データ|*.OPL| すべてのファイル|*.*|";
        request.title = "土量計算横断ファイル名設定";
        request.folder = g_workFolder;
        const std::string chosen = RunFileDialog(request);
        if (!chosen.empty()) {
            g_lastFolder = FolderOfPath(chosen);
            g_earthworkOutputPath = WithDefaultExtension(chosen, "OPL");
            // Both files or neither: they tell one calculation.
            WriteEarthworkFiles();
        }
    }
    if (g_earthworkHooks.runListDialog) g_earthworkHooks.runListDialog();
}

bool VolumeListEnabled() { return g_crossSectionCount > 0; }

void OnVolumeList() {
    if (!VolumeListEnabled()) return;
    // The plan records of sections read again hold no results, only zeros.
    if (!EarthworkResultsHeld()) {
        ShowMessage(kNoEarthworkResults, "", msg::kOk | msg::kIconInformation);
        return;
    }
    // Volumes of the ground of another place than the route's now.
    if (const int32_t displaced = DisplacedEarthworkSection(); displaced > 0) {
        ShowMessage(DisplacedSectionText(displaced) +
                        "\n土量計算の結果は表示しません。横断計算と土量計算をやり直してください。",
                    "", msg::kOk | msg::kIconInformation);
        return;
    }
    // The list shows those sections' areas as 0 without saying why; the calculation said
    // it, but may have been long ago.
    if (const std::string warning = EarthworkNoGroundWarning(); !warning.empty())
        ShowMessage(warning, "", msg::kOk | msg::kIconInformation);
    if (g_earthworkHooks.runListDialog) g_earthworkHooks.runListDialog();
}
