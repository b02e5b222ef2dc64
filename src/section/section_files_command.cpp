#include "section/section_files_command.h"

#include <filesystem>
#include <string>

#include "platform/file_dialog.h"
#include "platform/files.h"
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
    g_routeDataName = std::filesystem::path(path).stem().string();
    const bool qdn = WriteQdnFile(path) == 0;
    if (qdn) NoteSimpleSectionsStored();
    const bool route = WriteRouteDocument(WithExtension(path, ".ALG"), nullptr);
    if (!qdn || !route) return -1;
    NoteRoutePlanStored();
    return 0;
}
