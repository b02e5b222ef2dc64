#include "section/section_files_command.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/file_report.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/replacing_file.h"
#include "route/alg_file.h"
#include "route/route_files_command.h"
#include "route/route_save_state.h"
#include "section/section_files.h"
#include "shell/work_folder.h"

int32_t SaveSimpleSectionsAs() {
    FileDialogRequest request;
    request.save = true;
    request.title = "簡易断面ファイル名設定";
    request.filter = "簡易断面データ|*.QDN| すべてのファイル|*.*|";
    request.defaultExtension = "QDN";
    request.folder = g_workFolder;
    request.fileName = g_routeDataName;
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return 1;
    g_lastFolder = FolderOfPath(chosen);
    // With the route's files: a name of another kind of theirs (route.ALG) names them too.
    const std::string path = DocumentFilePath(chosen, {".QDN", ".ALG", ".YSO", ".RSN", ".RUT"});
    // The .QDN takes its place together with the route's files: a save that fails leaves
    // them, and the route's name, as they were.
    const std::filesystem::path qdnPath = WithExtension(path, ".QDN");
    std::optional<ReplacingFile> qdn;
    if (g_simpleSectionCount > 0) {
        std::string text;
        if (!FormatQdnText(text)) return -1;
        qdn.emplace(qdnPath);
        if (!qdn->IsOpen()) {
            ReportWriteFailed(qdnPath);
            return -1;
        }
        qdn->Writer().WriteRaw(text);
    }
    std::vector<ReplacingFile*> alongside;
    if (qdn) alongside.push_back(&*qdn);
    if (!WriteRouteDocument(WithExtension(path, ".ALG"), nullptr, alongside)) return -1;
    g_routeDataName = std::filesystem::path(path).stem().string();
    NoteSimpleSectionsStored();
    NoteRoutePlanStored();
    return 0;
}
