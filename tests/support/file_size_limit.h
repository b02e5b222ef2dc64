#pragma once
// Makes writes fail as on a full disk, also for root (whom a read-only folder does not
// stop): while one lives, no file of this process grows beyond `bytes`, and a write that
// would grow one fails instead of raising SIGXFSZ.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace testsupport
