/*
 * Finds a document's companion files by name, ignoring case where allowed. Candidates are listed
 * in order of preference, and the lookup, removal and stale-copy cleanup all use that one listing.
 * A process-wide map remembers which companion the last load could not read, so that a save can
 * recognise that file.
 */
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

fs::path FindFileNoCase(const fs::path& wanted) {
    std::error_code ec;
    // An exact match skips the folder scan. A check that fails only sets ec and falls through to
    // the scan.
    if (fs::is_regular_file(wanted, ec)) return wanted;
    fs::path folder = wanted.parent_path();
    if (folder.empty()) folder = ".";
    const std::string name = wanted.filename().string();
    // A folder that cannot be listed, or an error during listing, ends the loop with the empty
    // path. The result keeps wanted's own folder part, not the "." used for listing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (EqualsNoCase(it->path().filename().string(), name) && it->is_regular_file(ec))
            return wanted.parent_path() / it->path().filename();
    }
    return {};
}

fs::path WithExtension(const fs::path& path, const std::string& extension) {
    fs::path p = path;
    p.replace_extension(extension);
    return p;
}

namespace {
std::string Upper(std::string text) {
    // Only a-z are raised. Every other byte, including those of multibyte names, passes unchanged.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The files FindCompanion may take, best first: the document's own base name byte for
// byte, the extension in any case. A base name in another case may belong to another
// document (one that is there, or was, or will be saved there), so it is never taken.
std::vector<fs::path> CompanionCandidates(const fs::path& document, const std::string& extension,
                                          bool filesOnly = true) {
    const fs::path folder = document.parent_path();
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    const std::string stem = document.stem().string();

    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(listed, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a regular file. With filesOnly false,
        // folders and other entries are taken too.
        if (filesOnly && !it->is_regular_file(typeError)) continue;
        const fs::path name = it->path().filename();
        // Only the extension ignores case. For "Road.alg" and ".TRI", "Road.tri" and "Road.TRI"
        // qualify, but "ROAD.TRI" does not.
        if (name.stem().string() == stem && EqualsNoCase(name.extension().string(), extension))
            found.push_back(name.string());
    }
    // The extension in capitals, as companions are written, first.
    const std::string capitals = Upper(extension);
    std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
        const bool ca = fs::path(a).extension().string() == capitals;
        const bool cb = fs::path(b).extension().string() == capitals;
        // An exact-capitals extension sorts first, then the rest by bytes. Road.tri, Road.Tri and
        // Road.TRI come out as Road.TRI, Road.Tri, Road.tri.
        return ca != cb ? ca : a < b;
    });
    std::vector<fs::path> paths;
    // Joined to the document's own folder, which may be empty, so a bare document name gives bare
    // names, not "./" ones.
    for (const std::string& n : found) paths.push_back(folder / n);
    return paths;
}
}  // namespace

fs::path FindCompanion(const fs::path& document, const std::string& extension) {
    const std::vector<fs::path> candidates = CompanionCandidates(document, extension);
    return candidates.empty() ? fs::path() : candidates.front();
}

fs::path FindCompanionEntry(const fs::path& document, const std::string& extension) {
    const std::vector<fs::path> candidates = CompanionCandidates(document, extension, false);
    return candidates.empty() ? fs::path() : candidates.front();
}

bool RemoveCompanion(const fs::path& document, const std::string& extension) {
    bool removed = true;
    for (const fs::path& p : CompanionCandidates(document, extension)) {
        std::error_code ec;
        // remove returns false both on failure and when the file has already vanished. An empty
        // candidate list keeps the result true.
        if (!fs::remove(p, ec)) removed = false;
    }
    return removed;
}

namespace {
std::map<std::string, fs::path>& UnreadCompanions() {
    // Keyed by the extension in capitals, so ".tri" and ".TRI" share one note, and a later note
    // replaces an earlier one.
    static std::map<std::string, fs::path> unread;
    return unread;
}
}  // namespace

void NoteUnreadCompanion(const std::string& extension, const fs::path& path) {
    UnreadCompanions()[Upper(extension)] = path;
}

bool IsUnreadCompanion(const fs::path& document, const std::string& extension) {
    const auto noted = UnreadCompanions().find(Upper(extension));
    // An empty noted path counts as no note.
    if (noted == UnreadCompanions().end() || noted->second.empty()) return false;
    const fs::path found = FindCompanion(document, extension);
    std::error_code ec;
    // fs::equivalent lets the same file reached by another spelling match. Any error gives false.
    return !found.empty() && fs::equivalent(found, noted->second, ec);
}

fs::path RemoveStaleCompanions(const fs::path& document, const fs::path& written) {
    fs::path left;
    for (const fs::path& p : CompanionCandidates(document, written.extension().string())) {
        if (p.filename() == written.filename()) continue;
        std::error_code ec;
        // Only a removal that failed with an error is reported, since a vanished file returns
        // false with no error. Only the first such path is kept.
        if (!fs::remove(p, ec) && ec && left.empty()) left = p;
    }
    return left;
}
