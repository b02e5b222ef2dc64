/*
 * Imports survey points from a user-chosen file in two calls. A first call of OnExternalImport
 * asks before adding to existing points, then shows the dialog. SubmitImportRequest records the
 * chosen file and the dialog's choices in g_importRequest, marks it ready and makes the file the
 * current data path for a while. The next OnExternalImport call runs the reader for the chosen
 * kind and reports the result. It then puts the document's own path back and resets the view.
 */
#include "exchange/import_request.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/delimited_text.h"
#include "exchange/dxf_points.h"
#include "exchange/scanner.h"
#include "exchange/import_points.h"
#include "exchange/point_file_reader.h"
#include "model/document_services.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "platform/window_state.h"
#include "shell/tool_mode.h"
#include "shell/work_folder.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

// The pending import. readyCode equal to kImportReady is the only sign that SubmitImportRequest
// filled it and that it has not run yet.
ImportRequest g_importRequest{};
int32_t g_importKind = kImportKindSima;
int32_t g_importPlotMode = 3;
int32_t g_importErrorDigits = 5;
int32_t g_importTakeZero = 0;
int32_t g_importAddError = 0;

// The order of the pairs is fixed: FileTypePairs gives index 0 all, 1 SIMA, 2 DXF, 3 RND, 4 TXT, 5
// CSV, and ImportFileFilter picks them by these indexes.
const char* const kImportFileTypes =
    "すべてのファイル|*.*| ＳＩＭＡファイル|*.SIM| ＤＸＦファイル|*.DXF| ランダムファイル|*.RND| "
    "テキストファイル|*.TXT| ＣＳＶファイル|*.CSV|";
const char* const kTextFormatHint =
    "テキストデータの書式はカンマ区切りかスペース区切りでＸ、Ｙ、Ｚ、点名の順で作成してください。\n"
    "（点名データは省略してもかまいません）";

namespace {
// The document's data file while an import request names the file to read.
std::string g_dataPathBeforeImport;
constexpr const char* kAskAppend = "既にデータが読み込まれていますが\n追加してよろしいですか";

// The "description|pattern|" pairs of the file types, at most ten, up to the first empty
// description.
std::vector<std::string> FileTypePairs() {
    std::vector<std::string> pairs;
    std::string_view rest = kImportFileTypes;
    // The trailing "|" of the last pattern leaves rest empty, so find gives npos and the loop ends
    // after six pairs.
    while (pairs.size() < 10) {
        const size_t bar = rest.find('|');
        if (bar == std::string_view::npos || bar == 0) break;
        const std::string_view description = rest.substr(0, bar);
        rest.remove_prefix(bar + 1);
        const size_t bar2 = rest.find('|');
        const std::string_view pattern = rest.substr(0, bar2);
        // A last pattern without its bar takes the rest of the string.
        rest.remove_prefix(bar2 == std::string_view::npos ? rest.size() : bar2 + 1);
        pairs.push_back(std::string(description) + "|" + std::string(pattern) + "|");
    }
    return pairs;
}
}  // namespace

// The dialog's choices go back to their defaults, and any pending request is dropped.
void ResetImportChoices() {
    g_importRequest = ImportRequest{};
    g_importKind = kImportKindSima;
    g_importPlotMode = 3;
    g_importErrorDigits = 5;
    g_importTakeZero = 0;
    g_importAddError = 0;
}

// The chosen kind's own type comes first and "all files" last. For kImportKindSima this gives "
// ＳＩＭＡファイル|*.SIM| すべてのファイル|*.*|".
std::string ImportFileFilter(int32_t kind) {
    const std::vector<std::string> p = FileTypePairs();
    // 0 all, 1 SIMA, 2 DXF, 3 RND, 4 TXT, 5 CSV
    switch (kind) {
        case kImportKindRnd: return p[3] + p[0];
        case kImportKindSima: return p[1] + p[0];
        case kImportKindDxf: return p[2] + p[0];
        case kImportKindText:
        case kImportKindRiegl:
        case kImportKindLatLong: return p[4] + p[5] + p[0];
        default: return kImportFileTypes;
    }
}

int32_t ClampIntensityLimit(int32_t limit) { return limit < 0 ? 0 : limit > 999 ? 999 : limit; }

std::string IntensityLimitText(int32_t limit) { return FormatString(" %d", limit); }

// The typed limit, held within the int range; false for a text that is no whole number.
bool TypedLimit(const std::string& text, int32_t* value) {
    int64_t v = 0;
    // Any 64-bit whole number is accepted and held within int32, so "99999999999" gives INT32_MAX,
    // which ClampIntensityLimit later makes 999.
    if (!ParseIntegerField(text, INT64_MIN, INT64_MAX, &v)) return false;
    *value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

bool IntensityEditLostFocus(const std::string& text) {
    // An empty edit keeps the limit in force. In both cases the stored limit ends up within 0 to
    // 999.
    if (!text.empty() && !ReadTypedInteger(text, "強度の下限", &g_importRequest.intensityLowerLimit)) return false;
    g_importRequest.intensityLowerLimit = ClampIntensityLimit(g_importRequest.intensityLowerLimit);
    return true;
}

void IntensityWheel(const std::string& text, int32_t delta) {
    // A text that is no number steps from the limit in force.
    int32_t value = g_importRequest.intensityLowerLimit;
    // TypedLimit writes value only on success, so a failed parse leaves the current limit in it.
    TypedLimit(text, &value);
    // Each wheel notch in either direction moves by 5 and is then clamped. For example, "997" with
    // delta 120 gives 1002, which becomes 999.
    if (delta > 0) value += 5;
    if (delta < 0) value -= 5;
    g_importRequest.intensityLowerLimit = ClampIntensityLimit(value);
}

void SetBelowLimitCheck(int32_t mode, bool checked) {
    // The modes act like a radio group. Unchecking a box clears the mode only when that box's mode
    // is the one in force.
    if (checked)
        g_importRequest.belowLimitMode = mode;
    else if (g_importRequest.belowLimitMode == mode)
        g_importRequest.belowLimitMode = 0;
}

void SubmitImportRequest(const std::string& path, bool swapXYChecked) {
    g_lastFolder = FolderOfPath(path);
    // The document's path is kept so RunImportRequest can restore it. Until then,
    // g_currentDataPath names the file to read.
    g_dataPathBeforeImport = g_currentDataPath;
    g_currentDataPath = path;
    g_importRequest.kind = g_importKind;
    g_importRequest.takeZeroElevation = g_importTakeZero;
    g_importRequest.plotMode = g_importPlotMode;
    g_importRequest.addError = g_importAddError;
    g_importRequest.errorDigits = g_importErrorDigits;
    g_importRequest.readyCode = kImportReady;
    g_importRequest.swapXY = swapXYChecked ? 1 : 0;
}

int32_t RunImportRequest() {
    const ImportRequest& r = g_importRequest;
    // A copy, because g_currentDataPath may be replaced at the end of this function.
    const std::string path = g_currentDataPath;
    int32_t result = 0;
    ImportSkippedLines skipped;
    TextFileProblem problem;
    const int32_t countBefore = g_pointCount;
    switch (r.kind) {
        case kImportKindText:
            result = ReadDelimitedPointText(path, r.takeZeroElevation, r.plotMode, r.addError,
                                            r.errorDigits, &skipped);
            break;
        case kImportKindLatLong:
            result = ReadLatLongPointFile(path, r.takeZeroElevation, r.plotMode, r.addError,
                                          r.errorDigits, &skipped);
            break;
        case kImportKindDxf:
            result = ReadDxfEntitiesAsPoints(path, r.takeZeroElevation, r.plotMode, r.addError,
                                             r.errorDigits, &skipped, &problem);
            break;
        case kImportKindRiegl:
            result = ReadRieglScanFile(path, r.takeZeroElevation, r.plotMode, r.addError,
                                       r.errorDigits, &skipped);
            break;
        default: {
            // The remaining kinds, SIMA and RND among them, are read from a stream opened in
            // binary mode.
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (!file) {
                result = kImportCannotOpen;
                break;
            }
            result = ReadImportPointFile(file, r.kind, r.takeZeroElevation, r.plotMode,
                                         r.addError, r.errorDigits, &skipped);
            std::fclose(file);
            break;
        }
    }
    ReportImportResult(path, result, problem);
    // Skipped lines are told only after a read that succeeded. A failed read was already reported
    // above.
    if (result == 0) ReportSkippedImportLines(path, skipped);
    // An empty file, or one of no record this kind reads, would otherwise leave the user
    // wondering whether anything happened at all.
    if (result == 0 && g_pointCount == countBefore && skipped.count == 0) ReportNoImportedPoint(path);
    // The points joined the document's own file: outputs and companions keep its name,
    // and a proposed output never names the file the points came from.
    const std::string before = std::exchange(g_dataPathBeforeImport, std::string());
    // An empty saved path means no submit came before this run. A document still named NoName.RND
    // has no file of its own, so the imported file's path stays current.
    if (!before.empty() && std::filesystem::path(before).filename() != "NoName.RND")
        g_currentDataPath = before;
    return result;
}

void OnExternalImport(const ExternalImportHooks& hooks) {
    if (g_importRequest.readyCode == kImportReady) {
        // Cleared before the run, so a call that comes in during the import does not start it a
        // second time.
        g_importRequest.readyCode = 0;
        ShowWaitCursor(true);
        const int32_t result = RunImportRequest();
        ShowWaitCursor(false);
        // The view is reset, and the data marked changed, only when the read succeeded and there
        // are points to show.
        if (result == 0 && g_pointCount > 0) {
            if (g_pointsPresent == 0) g_pointsPresent = -1;
            g_overviewExtent = 0;
            ShowAllKeepSettings();
            g_birdsEyeTilt = -0.2;
            g_dataChanged = -1;
            ClearViewHistory();
        }
        g_redrawMask = -1;
        InvalidateAndUpdateView();
        return;
    }
    // With no request pending, a call made while the dialog is open closes it instead of opening
    // another.
    if (hooks.dialogOpen && hooks.dialogOpen()) {
        if (hooks.closeDialog) hooks.closeDialog();
        return;
    }
    // Declining to append leaves the tool mode and the dialog untouched.
    if (g_pointCount > 0 &&
        ShowMessage(kAskAppend, "", msg::kYesNo | msg::kIconQuestion) != msg::kIdYes)
        return;
    ResetToolMode();
    if (hooks.showDialog) hooks.showDialog();
}
