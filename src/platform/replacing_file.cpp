#include "platform/replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Makes a name not yet taken, "<path>.XXXXXX" (six letters or digits), through `make`, which
// fails with EEXIST when the name is taken. False when none can be made.
template <typename Make>
bool MakeUniqueBeside(const fs::path& path, fs::path& made, Make make) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path.string() + ".";
        for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
        if (make(name)) {
            made = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Creates a file of a name not yet taken beside the path, open for writing with the
// permissions a plainly created file gets; -1 when none can be made.
int CreateUniqueBeside(const fs::path& path, fs::path& made) {
    int fd = -1;
    MakeUniqueBeside(path, made, [&](const std::string& name) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    return fd;
}

// The rename is on disk only once its folder is.
void SyncFolderOf(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

ReplacingFile::ReplacingFile(const fs::path& path) : m_target(path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::exists(status) && !fs::is_regular_file(status)) {
        m_writer.Open(path);
        return;
    }
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) m_target = resolved;
    }
    // The name is taken exclusively, then written through a stream of its own.
    const int fd = CreateUniqueBeside(m_target, m_temp);
    if (fd < 0) return;
    ::close(fd);
    if (m_writer.Open(m_temp)) {
        m_writer.ShowAs(m_target);
    } else {
        fs::remove(m_temp, ec);
        m_temp.clear();
    }
}

ReplacingFile::~ReplacingFile() {
    if (m_done) return;
    m_writer.Close();
    std::error_code ec;
    if (!m_temp.empty()) fs::remove(m_temp, ec);
}

bool ReplacingFile::Finish() {
    if (m_finished) return m_finishedWhole;
    m_finished = true;
    if (m_temp.empty()) {
        m_finishedWhole = m_writer.Close();
        return m_finishedWhole;
    }
    // A full disk may show only when the data are pushed to it. A file system that cannot
    // sync (some network and user-space ones) is no failure of the write.
    const bool synced = m_writer.Flush() && (::fsync(::fileno(m_writer.Stream())) == 0 || errno == EINVAL ||
                                             errno == ENOSYS || errno == ENOTSUP);
    m_finishedWhole = m_writer.Close() && synced;
    return m_finishedWhole;
}

ReplacingFile::Result ReplacingFile::Commit() {
    if (m_done) return kReplaced;
    if (!Finish()) return kWriteFailed;
    if (m_temp.empty()) {
        m_done = true;
        return kReplaced;
    }
    std::error_code ec;
    const fs::file_status old = fs::status(m_target, ec);
    if (!ec && fs::exists(old)) fs::permissions(m_temp, old.permissions(), ec);
    fs::rename(m_temp, m_target, ec);
    if (ec) return kReplaceFailed;
    m_done = true;
    SyncFolderOf(m_target);
    return kReplaced;
}

ReplacingFile::Result CommitAll(const std::vector<ReplacingFile*>& files, size_t* failedAt) {
    const auto failed = [&](size_t i, ReplacingFile::Result result) {
        if (failedAt != nullptr) *failedAt = i;
        return result;
    };
    std::vector<bool> whole;
    for (ReplacingFile* file : files) whole.push_back(file->Finish());
    for (size_t i = 0; i < files.size(); ++i)
        if (!whole[i]) return failed(i, ReplacingFile::kWriteFailed);
    // Each file there before, but the last's, keeps a name of its own until all are in
    // place. Where one cannot be given it, none is replaced.
    std::error_code ec;
    std::vector<fs::path> kept(files.size());
    const auto dropKept = [&] {
        for (const fs::path& k : kept)
            if (!k.empty()) fs::remove(k, ec);
    };
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        const ReplacingFile& file = *files[i];
        if (file.m_temp.empty() || !fs::exists(fs::symlink_status(file.m_target, ec))) continue;
        if (!MakeUniqueBeside(file.m_target, kept[i], [&](const std::string& name) {
                std::error_code linkError;
                fs::create_hard_link(file.m_target, name, linkError);
                // Some file systems (FAT, some network ones) hold no links: keep a copy instead.
                if (linkError && linkError != std::errc::file_exists) {
                    linkError.clear();
                    fs::copy_file(file.m_target, name, fs::copy_options::none, linkError);
                    std::error_code ignored;
                    if (linkError && linkError != std::errc::file_exists) fs::remove(name, ignored);
                }
                errno = linkError.value();
                return !linkError;
            })) {
            dropKept();
            return failed(i, ReplacingFile::kReplaceFailed);
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const ReplacingFile::Result result = files[i]->Commit();
        if (result == ReplacingFile::kReplaced) continue;
        for (size_t j = 0; j < i; ++j) {
            const ReplacingFile& back = *files[j];
            if (!kept[j].empty())
                fs::rename(kept[j], back.m_target, ec);
            else if (!back.m_temp.empty())
                fs::remove(back.m_target, ec);
            kept[j].clear();
            SyncFolderOf(back.m_target);
        }
        dropKept();
        return failed(i, result);
    }
    dropKept();
    return ReplacingFile::kReplaced;
}

ReplacingFile::Result CommitPair(ReplacingFile& first, ReplacingFile& second) { return CommitAll({&first, &second}); }
