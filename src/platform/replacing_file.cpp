#include "platform/replacing_file.h"

#include <system_error>

namespace fs = std::filesystem;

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
    m_temp = m_target;
    m_temp += ".saving";
    if (m_writer.Open(m_temp))
        m_writer.ShowAs(m_target);
    else
        m_temp.clear();
}

ReplacingFile::~ReplacingFile() {
    if (m_done) return;
    m_writer.Close();
    std::error_code ec;
    if (!m_temp.empty()) fs::remove(m_temp, ec);
}

ReplacingFile::Result ReplacingFile::Commit() {
    if (!m_writer.Close()) return kWriteFailed;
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
    return kReplaced;
}
