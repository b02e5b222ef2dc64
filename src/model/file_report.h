#pragma once
// Messages for files that cannot be read or written. A failure is always told, never
// taken for success.
#include <filesystem>
#include <string_view>

void ReportCannotOpen(const std::filesystem::path& path);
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

// Removes what a failed write left behind (only an ordinary file, never a device).
void RemovePartialFile(const std::filesystem::path& path);

// Writes `bytes` as the whole file; on failure removes what was written, tells, and
// returns false.
bool WriteWholeFileOrReport(const std::filesystem::path& path, std::string_view bytes);
