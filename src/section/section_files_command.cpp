#include "section/section_files_command.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/file_dialog.h"
#include "platform/files.h"
#include "route/route_files_command.h"
#include "section/section_files.h"
#include "shell/work_folder.h"

namespace {
// The files of simple sections saved with their route.
constexpr const char* kFileKinds[] = {".QDN", ".ALG", ".YSO", ".RSN", ".RUT"};
}  // namespace

int32_t SaveSimpleSectionsAs() {
    FileDialogRequest request;
    request.save = true;
    request.title = "簡易断面ファイル名設定";
    request.filter = "簡易断面データ|*.QDN| すべてのファイル|*.*|";
    request.defaultExtension = "QDN";
    request.folder = g_workFolder;
    request.fileName = "No_Name";
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return 1;
    g_lastFolder = FolderOfPath(chosen);
    // The files are named by the whole name typed unless it ends in one of theirs: a dot of
    // the name's own ("No.1") cut as an extension would put them over route No's files,
    // which nobody was asked about.
    std::string path = chosen;
    const std::string extension = std::filesystem::path(chosen).extension().string();
    const bool own = std::any_of(std::begin(kFileKinds), std::end(kFileKinds),
                                 [&](const char* kind) { return EqualsNoCase(extension, kind); });
    if (!own) path += ".QDN";
    const bool qdn = WriteQdnFile(path) == 0;
    const bool route = WriteRouteDocument(WithExtension(path, ".ALG"), nullptr);
    return qdn && route ? 0 : -1;
}
