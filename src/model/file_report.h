#pragma once
// Messages for files that cannot be read or written. A failure is always told, never
// taken for success.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class ReplacingFile;

void ReportCannotOpen(const std::filesystem::path& path);
// Whether the file opens for reading; when not (gone or locked since it was chosen), told
// by name, so that a reader does not take it for a file without its data.
bool CanOpenOrReport(const std::filesystem::path& path);
void ReportCannotCreate(const std::filesystem::path& path);
void ReportWriteFailed(const std::filesystem::path& path);
void ReportDamagedFile(const std::filesystem::path& path);
void ReportNoMemory();

// Why a text file cannot be taken: the first line that does not hold what its layout
// asks for, or the line at which a file that ends early stops (1 for an empty file).
struct TextFileProblem {
    enum Kind { kNone, kDamagedLine, kEndsEarly };
    Kind kind = kNone;
    long long line = 0;
};
void ReportTextFileProblem(const std::filesystem::path& path, const TextFileProblem& problem);

// A line of a file refused: the file, the line's number and why.
void ReportFileLine(const std::filesystem::path& path, long long line, const char* reason);

// The companion of `document` with `extension` to read (FindCompanion), in `file`; empty
// when none is there. False, told by name, when what stands under its name is no file
// (a folder): a companion that cannot be read is not one that is missing.
bool FindCompanionOrReport(const std::filesystem::path& document, const std::string& extension,
                           std::filesystem::path& file);

// Removes `document`'s companion with `extension` (RemoveCompanion); false after a message
// naming a file that stays.
bool RemoveCompanionOrReport(const std::filesystem::path& document, const std::string& extension);

// RemoveStaleCompanions; a file that stays is told by name.
void RemoveStaleCompanionsOrReport(const std::filesystem::path& document, const std::filesystem::path& written);

// Removes what a failed write left behind (only an ordinary file, never a device).
void RemovePartialFile(const std::filesystem::path& path);

// Writes `bytes` as the whole file through a temporary beside it; on failure tells, and
// returns false, a file that was there kept as it was.
bool WriteWholeFileOrReport(const std::filesystem::path& path, std::string_view bytes);

// Writes two files that belong together through temporaries beside them (CommitPair): both
// new, or both as they were. False after a message naming the file that was not written.
bool WriteFilePairOrReport(const std::filesystem::path& first, std::string_view firstBytes,
                           const std::filesystem::path& second, std::string_view secondBytes);

// Puts files written through ReplacingFiles in place together (CommitAll); false after a
// message naming the file that failed, as CommitOrReport tells it, every file as it was.
bool CommitAllOrReport(const std::vector<ReplacingFile*>& files);

// Puts a file written through a ReplacingFile in place; false after a message when the
// write (ReportWriteFailed) or the replacement (ReportCannotCreate) failed, the file that
// was there then kept as it was.
bool CommitOrReport(ReplacingFile& file);
