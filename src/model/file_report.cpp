/*
 * Turns file failures into error message boxes that name the file, and wraps companion lookup,
 * removal and ReplacingFile commits so that each failure shows one message and returns false.
 * Report puts the path on its own line under the text. Writes go through ReplacingFile
 * temporaries: bytes are written first, then Commit or CommitAll puts them in place, and the kind
 * of result chooses between the write-failed and cannot-create messages.
 */
#include "model/file_report.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"

namespace {
void Report(const char* text, const std::filesystem::path& path) {
    ShowMessage(std::string(text) + "\n" + path.string(), "", msg::kOk | msg::kIconError);
}
}  // namespace

void ReportCannotOpen(const std::filesystem::path& path) { Report("ファイルが開けません。", path); }

bool CanOpenOrReport(const std::filesystem::path& path) {
    // Opened only to learn whether it can be read, then closed at once.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ReportCannotOpen(path);
        return false;
    }
    std::fclose(file);
    return true;
}

void ReportCannotCreate(const std::filesystem::path& path) {
    Report("ファイルが作成できませんでした。", path);
}

void ReportWriteFailed(const std::filesystem::path& path) {
    Report("ファイル書き込みができません。", path);
}

void ReportDamagedFile(const std::filesystem::path& path) {
    Report("ファイルが壊れているため読み込めません。", path);
}

void ReportNoMemory() {
    ShowMessage("メモリ不足で実行できません。", "", msg::kOk | msg::kIconError);
}

void ReportTextFileProblem(const std::filesystem::path& path, const TextFileProblem& problem) {
    const char* text = nullptr;
    if (problem.kind == TextFileProblem::kDamagedLine)
        text = "ファイルが壊れているため読み込めません。\n%s\n%lld 行目";
    else if (problem.kind == TextFileProblem::kEndsEarly && problem.line <= 1)
        text = "ファイルが空のため読み込めません。\n%s";
    else if (problem.kind == TextFileProblem::kEndsEarly)
        text = "ファイルが途中で終わっているため読み込めません。\n%s\n%lld 行目";
    if (text == nullptr) return;
    ShowMessage(FormatString(text, path.string().c_str(), problem.line), "", msg::kOk | msg::kIconError);
}

void ReportFileLine(const std::filesystem::path& path, long long line, const char* reason) {
    ShowMessage(path.string() + "\n" + std::to_string(line) + " 行目: " + reason, "", msg::kOk | msg::kIconError);
}

bool FindCompanionOrReport(const std::filesystem::path& document, const std::string& extension,
                           std::filesystem::path& file) {
    file = FindCompanion(document, extension);
    if (!file.empty()) return true;
    // No companion file found. Only something else standing under its name, such as a folder, is a
    // failure; when nothing is there, success is returned with `file` left empty.
    const std::filesystem::path entry = FindCompanionEntry(document, extension);
    if (entry.empty()) return true;
    ReportCannotOpen(entry);
    return false;
}

bool RemoveCompanionOrReport(const std::filesystem::path& document, const std::string& extension) {
    if (RemoveCompanion(document, extension)) return true;
    const std::filesystem::path left = FindCompanion(document, extension);
    // Names the companion that stayed, or the document's name with the extension when the lookup
    // no longer finds one.
    Report("ファイルが削除できません。", left.empty() ? WithExtension(document, extension) : left);
    return false;
}

void RemoveStaleCompanionsOrReport(const std::filesystem::path& document, const std::filesystem::path& written) {
    const std::filesystem::path left = RemoveStaleCompanions(document, written);
    if (!left.empty()) Report("ファイルが削除できません。", left);
}

void RemovePartialFile(const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status does not follow a link, so only an ordinary file at this path is removed. The
    // error_code keeps both calls from throwing.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove(path, ec);
}

bool WriteWholeFileOrReport(const std::filesystem::path& path, std::string_view bytes) {
    if (WriteFileBytes(path, bytes)) return true;
    ReportWriteFailed(path);
    return false;
}

bool WriteFilePairOrReport(const std::filesystem::path& first, std::string_view firstBytes,
                           const std::filesystem::path& second, std::string_view secondBytes) {
    ReplacingFile a(first), b(second);
    // Both temporaries are opened before either is written. The message names the first file when
    // its temporary failed, else the second.
    if (!a.IsOpen() || !b.IsOpen()) {
        ReportWriteFailed(a.IsOpen() ? second : first);
        return false;
    }
    a.Writer().WriteRaw(firstBytes);
    b.Writer().WriteRaw(secondBytes);
    size_t failed = 0;
    if (CommitAll({&a, &b}, &failed) == ReplacingFile::kReplaced) return true;
    // `failed` is the index within the pair that CommitAll set: 0 names the first file, any other
    // value the second.
    ReportWriteFailed(failed == 0 ? first : second);
    return false;
}

namespace {
bool ReportCommitResult(ReplacingFile::Result result, const std::filesystem::path& target) {
    if (result == ReplacingFile::kWriteFailed) ReportWriteFailed(target);
    if (result == ReplacingFile::kReplaceFailed) ReportCannotCreate(target);
    return result == ReplacingFile::kReplaced;
}
}  // namespace

bool CommitOrReport(ReplacingFile& file) { return ReportCommitResult(file.Commit(), file.Target()); }

bool CommitAllOrReport(const std::vector<ReplacingFile*>& files) {
    size_t failed = 0;
    const ReplacingFile::Result result = CommitAll(files, &failed);
    // The path is looked up only when the commit failed. On success the empty path goes unused,
    // because ReportCommitResult reports nothing for kReplaced.
    return ReportCommitResult(result, result == ReplacingFile::kReplaced ? std::filesystem::path() : files[failed]->Target());
}
