#pragma once
// Makes writes fail as on a full disk, also for root (whom a read-only folder does not
// stop): while one lives, no file of this process grows beyond `bytes`, and a write that
// would grow one fails instead of raising SIGXFSZ.
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::fflush(nullptr);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// Runs `write` over a file already holding a few bytes while writes fail as on a full disk;
// true when the file still holds those bytes afterwards.
template <class Write>
bool OldFileKeptOnFullDisk(const std::filesystem::path& path, Write write) {
    const std::string old = "old contents\r\n";
    std::ofstream(path, std::ios::binary) << old;
    {
        FileSizeLimit full(old.size() + 2);
        write();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}) == old;
}

// A file name with no room left for the temporary that a replacing write makes beside it
// (that name and seven characters more would pass the 255 bytes a name may hold), ending in
// `extension`: a file of this name can be there, but not be written over, also by root.
inline std::string NameWithoutRoomForATemporary(const std::string& extension) {
    return std::string(250 - extension.size(), 'n') + extension;
}

// Names in `folder` of the form a replacing write gives its temporaries ("<name>.XXXXXX",
// six letters or digits): none is left once a write has finished, put in place or not.
inline std::vector<std::string> TemporariesLeftIn(const std::filesystem::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 8 || name[name.size() - 7] != '.') continue;
        if (std::all_of(name.end() - 6, name.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
            left.push_back(name);
    }
    return left;
}

}  // namespace testsupport
