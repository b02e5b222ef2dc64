/*
 * Runs file dialogs through an installed handler, or headlessly from a queue of answers. Every
 * request is recorded either way. The multiple-file and extension helpers build on that single
 * entry point.
 */
#include "platform/file_dialog.h"

#include <deque>
#include <filesystem>

#include "platform/files.h"

namespace {
FileDialogHandler g_handler;
std::deque<std::string> g_queuedAnswers;
std::vector<FileDialogRequest> g_recorded;
}  // namespace

std::string RunFileDialog(const FileDialogRequest& request) {
    // Recorded before it is answered, so cancelled dialogs appear in the record too.
    g_recorded.push_back(request);
    std::string chosen;
    if (g_handler) {
        chosen = g_handler(request);
    } else if (!g_queuedAnswers.empty()) {
        chosen = g_queuedAnswers.front();
        g_queuedAnswers.pop_front();
    }
    // Only a non-empty save answer gets the default extension. Open answers return as chosen.
    if (!chosen.empty() && request.save)
        chosen = WithDefaultExtension(chosen, request.defaultExtension);
    return chosen;
}

std::vector<std::string> RunMultipleFileDialog(FileDialogRequest request) {
    request.save = false;
    request.multiple = true;
    const std::string chosen = RunFileDialog(request);
    std::vector<std::string> paths;
    size_t start = 0;
    // Splits on '\n' and drops empty pieces: "a\n\nb\n" gives {a, b}, and an empty answer gives no
    // paths.
    while (start < chosen.size()) {
        size_t end = chosen.find('\n', start);
        if (end == std::string::npos) end = chosen.size();
        if (end > start) paths.push_back(chosen.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

void SetFileDialogHandler(FileDialogHandler handler) { g_handler = std::move(handler); }
void QueueFileDialogAnswer(const std::string& path) { g_queuedAnswers.push_back(path); }
const std::vector<FileDialogRequest>& RecordedFileDialogs() { return g_recorded; }
void ClearRecordedFileDialogs() {
    g_recorded.clear();
    // The queue is cleared too, so leftover answers do not reach later dialogs.
    g_queuedAnswers.clear();
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
    if (extension.empty() || path.empty()) return path;
    // Only the file name's extension counts, so "dir.v/out" with "csv" becomes "dir.v/out.csv".
    if (std::filesystem::path(path).filename().has_extension()) return path;
    return path + "." + extension;
}

std::string DocumentFilePath(const std::string& chosen, std::initializer_list<const char*> extensions) {
    if (chosen.empty() || extensions.size() == 0) return chosen;
    std::filesystem::path path(chosen);
    const std::string own = path.extension().string();
    for (const char* extension : extensions) {
        // "Plan.alg" with {".ALG", ".DAT"} matches the first extension in any case and becomes
        // "Plan.ALG". "No.1" matches none, so it becomes "No.1.ALG".
        if (!EqualsNoCase(own, extension)) continue;
        path.replace_extension(*extensions.begin());
        return path.string();
    }
    return chosen + *extensions.begin();
}
