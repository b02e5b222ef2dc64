#pragma once
// The common open and save file dialogs. The program installs a Qt implementation at
// start; without one (tests, host requests) a dialog takes the next answer a test queued,
// or is cancelled.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct FileDialogRequest {
    bool save = false;             // a save dialog (asks before replacing a file)
    std::string title;             // UTF-8
    std::string filter;            // "text|pattern|text|pattern|" pairs, UTF-8
    std::string defaultExtension;  // without the dot; added when the name has none
    std::string folder;            // where the dialog starts
    std::string fileName;          // proposed name (save dialogs)
    bool multiple = false;         // open dialogs: several files, their paths joined by '\n'
};

// The chosen path, or empty when the dialog was cancelled.
std::string RunFileDialog(const FileDialogRequest& request);

using FileDialogHandler = std::function<std::string(const FileDialogRequest&)>;
// Installs the interactive implementation; an empty handler restores the headless one.
void SetFileDialogHandler(FileDialogHandler handler);

// An open dialog that takes several files: the chosen paths in order, empty when cancelled.
std::vector<std::string> RunMultipleFileDialog(FileDialogRequest request);

// Headless: the answers given to the next dialogs, in order (empty cancels), and the
// dialogs shown so far.
void QueueFileDialogAnswer(const std::string& path);
const std::vector<FileDialogRequest>& RecordedFileDialogs();
void ClearRecordedFileDialogs();

// The path with the default extension added when its file name has no extension.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// Where a document of several files named by one base is written, from the name chosen for
// it: with `extensions`' first (".ALG") in place of its own when that is one of
// `extensions` in any case, else put on the whole name. A dot of the name's own ("No.1")
// is no extension to cut: the files would go over those of another document ("No").
std::string DocumentFilePath(const std::string& chosen, std::initializer_list<const char*> extensions);
