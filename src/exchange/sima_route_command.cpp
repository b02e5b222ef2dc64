/*
 * Menu commands that ask for a SIMA file name in a file dialog and hand the chosen path to the
 * route or section writers, or to the route reader. A cancelled dialog (empty path) ends the
 * command at once. Otherwise the chosen file's folder is stored in g_lastFolder before the file is
 * touched. Only an open or write failure is shown here.
 */
#include "exchange/sima_route_command.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include "exchange/sima_route.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "shell/work_folder.h"

namespace {

constexpr const char* kSaveFilter = "ＳＩＭＡデータ|*.SIM| すべてのファイル|*.*|";
constexpr const char* kOpenFilter = "SIMAファイル (*.SIM)|*.SIM|すべてのファイル|*.*||";

// Shared by the three output commands. kRouteSimaNothing stays silent because no file was created.
// Only kRouteSimaWriteFailed produces a message.
void RunWriter(const char* title, int32_t (*writer)(const std::filesystem::path&)) {
    FileDialogRequest request;
    request.save = true;
    request.title = title;
    request.filter = kSaveFilter;
    request.defaultExtension = "SIM";
    request.folder = g_workFolder;
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return;
    g_lastFolder = FolderOfPath(chosen);
    if (writer(chosen) == kRouteSimaWriteFailed)
        ShowMessage("ファイルが作成できませんでした。\n" + chosen, "ファイル作成失敗",
                    msg::kOk | msg::kIconError);
}

}  // namespace

void RunRouteSimaOutput() { RunWriter("路線ＳＩＭＡファイル名設定", WriteRouteSima); }
void RunLongSectionSimaOutput() { RunWriter("縦断ＳＩＭＡファイル名設定", WriteLongSectionSima); }
void RunCrossSectionSimaOutput() { RunWriter("横断ＳＩＭＡファイル名設定", WriteCrossSectionSima); }

// Returns false only when the dialog is cancelled. A read that fails still returns true. Failures
// other than opening the file are reported by ReadRouteSima itself, and skipped lines are listed
// only after a successful read.
bool RunRouteSimaRead() {
    FileDialogRequest request;
    request.title = "SIMA路線データ読み込み";
    request.filter = kOpenFilter;
    request.folder = g_workFolder;
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return false;
    g_lastFolder = FolderOfPath(chosen);
    ImportSkippedLines skipped;
    const int32_t result = ReadRouteSima(chosen, &skipped);
    if (result == kRouteSimaOpenFailed)
        ShowMessage("ファイルが開けません。\n" + chosen, "", msg::kOk | msg::kIconError);
    else if (result == 0)
        ReportSkippedImportLines(chosen, skipped);
    return true;
}
