#pragma once
// Writing a file over one that may already be there without risking it: the text goes to
// a temporary file beside it, which takes its place only once it is complete.
#include <filesystem>

#include "platform/text_io.h"

class ReplacingFile {
public:
    // Opens the temporary "<path>.saving". Where none can be made, nothing is opened: the
    // file itself is never rewritten in place, where a failed write would leave it cut
    // short. A device or other special file (or a link to one) is written directly, as
    // it cannot be replaced; a link to an ordinary file has that file replaced.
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
    // Closes and puts the file in place with the permissions of the one it replaces. On
    // any failure the file that was there stays as it was.
    Result Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;  // empty when the target is written directly
    TextFileWriter m_writer;
    bool m_done = false;
};
