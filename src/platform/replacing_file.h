#pragma once
// Writing a file over one that may already be there without risking it: the text goes to
// a temporary file beside it, which takes its place only once it is complete.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/text_io.h"

class ReplacingFile {
public:
    // Creates the temporary "<name>.XXXXXX" beside the file, under a name no other file
    // has (so a user's own file is never taken for it). Where none can be made, nothing is
    // opened: the file itself is never rewritten in place, where a failed write would leave
    // it cut short. A device or other special file (or a link to one) is written directly,
    // as it cannot be replaced; a link to an ordinary file has that file replaced.
    explicit ReplacingFile(const std::filesystem::path& path);
    // Removes the temporary unless it was put in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool IsOpen() const { return m_writer.IsOpen(); }
    // Writes into the temporary; its Path() is the file replaced, for messages.
    TextFileWriter& Writer() { return m_writer; }
    // The file replaced (a link's target).
    const std::filesystem::path& Target() const { return m_target; }

    enum Result { kReplaced, kWriteFailed, kReplaceFailed };
    // Pushes the temporary to disk and closes it without putting it in place (Commit then
    // only renames). False when any write failed.
    bool Finish();
    // Puts the file in place with the permissions of the one it replaces (a new file has
    // those a plainly created one would). The contents reach the disk before the rename,
    // and the rename before this returns, so that a crash leaves the old file or the new
    // one, never an empty one under the name. On any failure the file that was there stays
    // as it was.
    Result Commit();

private:
    friend Result CommitAll(const std::vector<ReplacingFile*>& files, size_t* failedAt);
    std::filesystem::path m_target;
    std::filesystem::path m_temp;  // empty when the target is written directly
    TextFileWriter m_writer;
    bool m_done = false;
    bool m_finished = false;
    bool m_finishedWhole = false;
};

// Puts files that belong together in place: all are finished before any replaces its file,
// and when one cannot take its place the files there before those put in place are put
// back, so that the set is new or as it was, never a mix. `failedAt` (when given) is set
// to the index of the file that failed.
ReplacingFile::Result CommitAll(const std::vector<ReplacingFile*>& files, size_t* failedAt = nullptr);
// The set of two.
ReplacingFile::Result CommitPair(ReplacingFile& first, ReplacingFile& second);
