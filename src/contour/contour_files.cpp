#include "contour/contour_files.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "model/le_bytes.h"
#include "model/terrain_data.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "shell/work_files.h"

std::string g_contourLinesPath;
int32_t g_showDrawingContours = 0;

double g_contourMinZ = 0.0;
double g_contourMaxZ = 0.0;
double g_contourInterval = 0.0;
double g_indexContourInterval = 0.0;

namespace {
const bool g_registered = [] {
    RegisterDataModelReset([] {
        g_showDrawingContours = 0;
        g_contourMinZ = 0.0;
        g_contourMaxZ = 0.0;
        g_contourInterval = 0.0;
        g_indexContourInterval = 0.0;
    });
    return true;
}();
}  // namespace

void SetDefaultContourLevels(double zMin, double zMax) {
    const double range = std::fabs(std::trunc(zMax) - std::trunc(zMin));
    g_contourInterval = range < 50.0 ? 1.0 : range < 100.0 ? 2.0 : 5.0;
    g_indexContourInterval = 5.0 * g_contourInterval;
    g_contourMinZ = std::ceil(zMin / g_contourInterval) * g_contourInterval;
    g_contourMaxZ = std::trunc(zMax);
}

double IndexIntervalFor(double mainInterval) {
    if (mainInterval < 1) return 1;
    const double five = 5 * mainInterval;
    return std::isfinite(five) ? five : mainInterval;
}

bool ContourLevelsUsable(double minZ, double maxZ, double interval) {
    if (!std::isfinite(minZ) || !std::isfinite(maxZ) || !std::isfinite(interval)) return false;
    if (!(interval > 0)) return false;
    // Below the spacing of doubles at the largest level the steps would not move, and below
    // a few spacings k steps can round to one level twice.
    const double largest = std::max(std::fabs(minZ), std::fabs(maxZ));
    return largest + interval / 8 != largest;
}

namespace {
int64_t g_contourOffsetLimit = std::numeric_limits<int32_t>::max();
}

int64_t ContourOffsetLimit() { return g_contourOffsetLimit; }

void SetContourOffsetLimit(int64_t limit) {
    g_contourOffsetLimit = limit > 0 ? std::min<int64_t>(limit, std::numeric_limits<int32_t>::max())
                                     : std::numeric_limits<int32_t>::max();
}

double SteppedLevelHair(double minZ, double bound) {
    return 4 * std::numeric_limits<double>::epsilon() * (std::fabs(minZ) + std::fabs(bound));
}

bool LiesOnMultiple(double level, double interval) {
    if (!(interval > 0) || !std::isfinite(interval) || !std::isfinite(level)) return false;
    const double k = std::round(level / interval);
    if (!std::isfinite(k)) return false;
    const double off = std::fabs(std::fma(-k, interval, level));
    return off <= std::min(1e-6 * interval, 1e-6) + SteppedLevelHair(level, k * interval);
}

// ---- records ----

namespace {
// The 18 bytes of a record at out; returns the end.
char* PackContourRecord(char* out, int16_t code, double a, double b) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &code, 2);
        std::memcpy(out + 2, &a, 8);
        std::memcpy(out + 10, &b, 8);
    } else {
        const uint64_t ab = std::bit_cast<uint64_t>(a), bb = std::bit_cast<uint64_t>(b);
        out[0] = static_cast<char>(code);
        out[1] = static_cast<char>(static_cast<uint16_t>(code) >> 8);
        for (int i = 0; i < 8; ++i) {
            out[2 + i] = static_cast<char>(ab >> (8 * i));
            out[10 + i] = static_cast<char>(bb >> (8 * i));
        }
    }
    return out + kContourRecordBytes;
}

void PutContourRecord(std::string& bytes, const ContourRecord& record) {
    char packed[kContourRecordBytes];
    PackContourRecord(packed, record.code, record.a, record.b);
    bytes.append(packed, sizeof packed);
}

void PutContourIndexEntry(std::string& bytes, const ContourIndexEntry& entry) {
    PutLeF64(bytes, entry.level);
    PutLeI32(bytes, entry.offset);
}

bool WriteBytes(std::FILE* file, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}
}  // namespace

bool WriteContourRecord(std::FILE* file, const ContourRecord& record) {
    std::string bytes;
    PutContourRecord(bytes, record);
    return WriteBytes(file, bytes);
}

bool WriteContourIndexEntry(std::FILE* file, const ContourIndexEntry& entry) {
    std::string bytes;
    PutContourIndexEntry(bytes, entry);
    return WriteBytes(file, bytes);
}

bool ReadContourRecord(std::FILE* file, ContourRecord* record) {
    return ReadContourRecordBytes(file, record) == kContourRecordBytes;
}

size_t ReadContourRecordBytes(std::FILE* file, ContourRecord* record) {
    char bytes[kContourRecordBytes];
    const size_t n = std::fread(bytes, 1, sizeof bytes, file);
    if (n != sizeof bytes) return n;
    *record = DecodeContourRecord(bytes);
    return n;
}

ContourRecord DecodeContourRecord(const char* bytes) {
    return {GetLeI16(bytes), GetLeF64(bytes + 2), GetLeF64(bytes + 10)};
}

ContourLineReader::~ContourLineReader() {
    if (m_file) std::fclose(m_file);
}

bool ContourLineReader::Open(const std::string& path) {
    if (m_file) std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) return false;
    m_buffer.resize(1 << 16);
    std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
    return true;
}

void ContourLineReader::Rewind() {
    if (m_file) std::rewind(m_file);
}

bool ContourLineReader::Failed() const { return m_file && std::ferror(m_file) != 0; }

ContourLineRead ContourLineReader::Next(double& level, std::vector<double>& xs, std::vector<double>& ys) {
    ContourRecord head;
    const size_t got = ReadContourRecordBytes(m_file, &head);
    if (got != kContourRecordBytes) return got == 0 ? ContourLineRead::kEnd : ContourLineRead::kDamaged;
    const double n = head.b;
    if (!std::isfinite(head.a) || !std::isfinite(n) || n < 0 || n > kContourPieceMaxVertices || n != std::trunc(n))
        return ContourLineRead::kDamaged;
    level = head.a;
    const int32_t count = static_cast<int32_t>(n);
    xs.resize(count);
    ys.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        ContourRecord v;
        if (!ReadContourRecord(m_file, &v) || !std::isfinite(v.a) || !std::isfinite(v.b))
            return ContourLineRead::kDamaged;
        xs[i] = v.a;
        ys[i] = v.b;
    }
    return ContourLineRead::kLine;
}

std::string DamagedContourFileText(int32_t linesWritten) {
    return "等高線ファイルが壊れています。等高線は読めた所まで (" + std::to_string(linesWritten) + " 本) を出力しました。";
}

std::string MissingContourFileText() {
    return "等高線ファイルが読めないため、等高線は出力していません。";
}

bool ReadContourIndexEntry(std::FILE* file, ContourIndexEntry* entry) {
    char bytes[kContourIndexEntryBytes];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
    entry->level = GetLeF64(bytes);
    entry->offset = GetLeI32(bytes + 8);
    return true;
}

// ---- writing ----

bool ContourFileWriter::Open(bool replace) { return OpenFiles(replace, false); }

bool ContourFileWriter::OpenAside() { return OpenFiles(true, true); }

bool ContourFileWriter::OpenFiles(bool replace, bool aside) {
    Close();
    Discard();
    m_ok = true;
    m_replace = replace;
    m_endHeader = false;
    if (aside) {
        m_asideLines = std::make_unique<ReplacingFile>(g_contourLinesPath);
        m_asideIndex = std::make_unique<ReplacingFile>(g_contourIndexPath);
        m_lines = m_asideLines->Writer().Stream();
        m_index = m_asideIndex->Writer().Stream();
        return Opened();
    }
    const char* mode = replace ? "wb" : "ab";
    m_lines = std::fopen(g_contourLinesPath.c_str(), mode);
    m_index = std::fopen(g_contourIndexPath.c_str(), mode);
    return Opened();
}

void ContourFileWriter::EndHeaderAt(double level) {
    m_endHeader = true;
    m_endLevel = level;
}

bool ContourFileWriter::PutInPlace() {
    if (!m_asideLines || !m_asideIndex || m_lines || m_index) return false;
    const bool replaced = CommitPair(*m_asideIndex, *m_asideLines) == ReplacingFile::kReplaced;
    Discard();
    return replaced;
}

void ContourFileWriter::Discard() {
    if (m_lines || m_index) return;
    m_asideLines.reset();
    m_asideIndex.reset();
}

bool ContourFileWriter::Opened() {
    if (!m_lines || !m_index) {
        Close();
        Discard();
        m_ok = false;
        return false;
    }
    std::fseek(m_lines, 0, SEEK_END);
    m_lineBytes = std::ftell(m_lines);
    if (m_replace) {
        for (double level :
             {g_contourMinZ, g_contourMaxZ, g_contourInterval, g_indexContourInterval})
            m_ok = WriteContourIndexEntry(m_index, {level, 0}) && m_ok;
    }
    return true;
}

void ContourFileWriter::OpenInMemory() {
    Close();
    Discard();
    m_ok = true;
    m_replace = false;
    m_memory = true;
    m_lineBytes = 0;
}

void ContourFileWriter::WriteLine(int16_t code, double level, const double* x, const double* y,
                                  int32_t n) {
    if ((!m_lines && !m_memory) || n < 1) return;
    int32_t repeated = 1;  // the first vertex that repeats the one before, or n
    while (repeated < n && (x[repeated] != x[repeated - 1] || y[repeated] != y[repeated - 1])) ++repeated;
    if (repeated < n) {
        m_placesX.assign(x, x + repeated);
        m_placesY.assign(y, y + repeated);
        for (int32_t i = repeated + 1; i < n; ++i) {
            if (x[i] == m_placesX.back() && y[i] == m_placesY.back()) continue;
            m_placesX.push_back(x[i]);
            m_placesY.push_back(y[i]);
        }
        x = m_placesX.data();
        y = m_placesY.data();
        n = static_cast<int32_t>(m_placesX.size());
    }
    if (n < 2) return;
    int32_t next = 0;  // the first vertex not yet written
    bool first = true;
    while (next < n) {
        // A later piece starts again at the last vertex written.
        const int32_t from = first ? 0 : next - 1;
        const int32_t count = std::min(n - from, kContourPieceMaxVertices);
        if (!m_memory && m_lineUsed >= kFlushBytes) Flush();
        if (!m_memory && m_lineBytes > ContourOffsetLimit()) {
            m_ok = false;
            return;
        }
        const size_t bytes = static_cast<size_t>(count + 1) * kContourRecordBytes;
        if (m_linePending.size() < m_lineUsed + bytes)
            m_linePending.resize(std::max({m_linePending.size() * 2, m_lineUsed + bytes,
                                           kLineBufferBytes}));
        m_indexPending.push_back({level, m_lineBytes});
        char* out = m_linePending.data() + m_lineUsed;
        out = PackContourRecord(out, code, level, static_cast<double>(count));
        for (int32_t i = from; i < from + count; ++i) out = PackContourRecord(out, 0, x[i], y[i]);
        m_lineUsed += bytes;
        m_lineBytes += static_cast<int64_t>(bytes);
        next = from + count;
        first = false;
    }
}

void ContourFileWriter::Append(ContourFileWriter& part) {
    if (!m_lines) return;
    Flush();
    // The part's lines up to the first that would start past the limit.
    size_t entries = 0;
    while (entries < part.m_indexPending.size() &&
           m_lineBytes + part.m_indexPending[entries].offset <= ContourOffsetLimit())
        ++entries;
    size_t used = part.m_lineUsed;
    if (entries < part.m_indexPending.size()) {
        used = static_cast<size_t>(part.m_indexPending[entries].offset);
        m_ok = false;
    }
    if (used > 0) m_ok = std::fwrite(part.m_linePending.data(), 1, used, m_lines) == used && m_ok;
    for (size_t i = 0; i < entries; ++i) {
        const PendingEntry& e = part.m_indexPending[i];
        m_indexPending.push_back({e.level, m_lineBytes + e.offset});
    }
    m_lineBytes += static_cast<int64_t>(used);
    part.m_lineUsed = 0;
    part.m_indexPending.clear();
    part.m_lineBytes = 0;
}

void ContourFileWriter::Flush() {
    if (m_memory) return;
    if (m_lines && m_lineUsed > 0)
        m_ok = std::fwrite(m_linePending.data(), 1, m_lineUsed, m_lines) == m_lineUsed && m_ok;
    if (m_index && !m_indexPending.empty()) {
        std::string bytes;
        for (const PendingEntry& e : m_indexPending)
            PutContourIndexEntry(bytes, {e.level, static_cast<int32_t>(e.offset)});
        m_ok = WriteBytes(m_index, bytes) && m_ok;
    }
    m_lineUsed = 0;
    m_indexPending.clear();
}

bool ContourFileWriter::Close() {
    Flush();
    if (m_index && m_replace && m_endHeader) {
        m_ok = std::fseek(m_index, kContourIndexEntryBytes, SEEK_SET) == 0 &&
               WriteContourIndexEntry(m_index, {m_endLevel, 0}) && m_ok;
        m_endHeader = false;
    }
    // Files written aside are closed when they are put in place or thrown away.
    for (std::FILE* file : {m_lines, m_index}) {
        if (!file) continue;
        if (m_asideLines ? std::fflush(file) != 0 || std::ferror(file) : std::fclose(file) != 0) m_ok = false;
    }
    m_lines = m_index = nullptr;
    m_memory = false;
    m_lineUsed = 0;
    m_indexPending.clear();
    return m_ok;
}

// ---- document copies ----

namespace {
namespace fs = std::filesystem;

bool CopyOver(const fs::path& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    // A read-only source must not leave a read-only work file.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    return true;
}

// A line file whose every header has a level and a vertex count from 1 to 2000 and is
// followed by that many vertex records, each a place of finite X and Y, the last ending
// with the file. The counts are checked against the bytes left before they are read.
bool ContourLineFileSound(const fs::path& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<char> buffer(1 << 16);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    bool sound = true;
    uintmax_t at = 0;
    while (sound && at < size) {
        ContourRecord header;
        sound = size - at >= kContourRecordBytes && ReadContourRecord(file, &header) && std::isfinite(header.a) &&
                header.b >= 1 && header.b <= kContourPieceMaxVertices && header.b == std::floor(header.b);
        if (!sound) break;
        const auto count = static_cast<int32_t>(header.b);
        at += kContourRecordBytes;
        sound = size - at >= kContourRecordBytes * static_cast<uintmax_t>(count);
        // A vertex that is no number would be drawn, exported or cut as a place that is not there.
        for (int32_t i = 0; sound && i < count; ++i) {
            ContourRecord vertex;
            sound = ReadContourRecord(file, &vertex) && std::isfinite(vertex.a) && std::isfinite(vertex.b);
        }
        at += kContourRecordBytes * static_cast<uintmax_t>(count);
    }
    std::fclose(file);
    return sound;
}

enum class IndexHeader { kTaken, kUnreadable, kBadLevels };

IndexHeader ReadIndexHeader() {
    std::FILE* file = std::fopen(g_contourIndexPath.c_str(), "rb");
    if (!file) return IndexHeader::kUnreadable;
    ContourIndexEntry e[kContourIndexHeaderEntries];
    bool ok = true;
    for (auto& entry : e) ok = ok && ReadContourIndexEntry(file, &entry);
    std::fclose(file);
    if (!ok) return IndexHeader::kUnreadable;
    // Levels the calculation could not step through would make it run without end.
    if (!ContourLevelsUsable(e[0].level, e[1].level, e[2].level) ||
        !std::isfinite(e[3].level) || e[3].level < 0)
        return IndexHeader::kBadLevels;
    g_contourMinZ = e[0].level;
    g_contourMaxZ = e[1].level;
    g_contourInterval = e[2].level;
    g_indexContourInterval = e[3].level;
    return IndexHeader::kTaken;
}

// Whether the index work file names, after its header, exactly the headers of the line
// work file, each by its level and position, and nothing else. Other programs find the
// lines through it: a position that is negative, wrapped or off a header would lead them
// into the vertices.
bool IndexMatchesLines() {
    std::error_code ec;
    const uintmax_t lineBytes = fs::file_size(g_contourLinesPath, ec);
    if (ec) return false;
    const uintmax_t indexBytes = fs::file_size(g_contourIndexPath, ec);
    if (ec) return false;
    std::FILE* lines = std::fopen(g_contourLinesPath.c_str(), "rb");
    std::FILE* index = std::fopen(g_contourIndexPath.c_str(), "rb");
    bool matches = lines && index;
    uintmax_t at = 0, entries = 0;
    ContourIndexEntry entry;
    for (int i = 0; matches && i < kContourIndexHeaderEntries; ++i) matches = ReadContourIndexEntry(index, &entry);
    while (matches && at < lineBytes) {
        ContourRecord header{};
        // The line file was found sound before: its counts are whole numbers of 1 to 2000.
        matches = std::fseek(lines, static_cast<long>(at), SEEK_SET) == 0 && ReadContourRecord(lines, &header) &&
                  ReadContourIndexEntry(index, &entry) && entry.offset >= 0 &&
                  static_cast<uintmax_t>(entry.offset) == at && entry.level == header.a;
        at += kContourRecordBytes * (1 + static_cast<uintmax_t>(header.b));
        ++entries;
    }
    if (lines) std::fclose(lines);
    if (index) std::fclose(index);
    return matches && indexBytes == (kContourIndexHeaderEntries + entries) * kContourIndexEntryBytes;
}
}  // namespace

int32_t CopyContourFilesToDocument(const std::string& documentPath) {
    if (g_drawingContoursLoaded == 0) return -1;
    // Each copy goes through a temporary: one that fails (a full disk) keeps the copy the
    // document had, whole, instead of one cut short over it.
    const std::pair<const std::string*, const char*> copies[] = {{&g_contourLinesPath, ".CT1"},
                                                                 {&g_contourIndexPath, ".CT2"}};
    int32_t failed = 0;
    for (int i = 0; i < 2; ++i) {
        std::string bytes;
        if (!ReadFileBytes(*copies[i].first, bytes) ||
            !WriteFileBytes(WithExtension(documentPath, copies[i].second), bytes))
            failed |= 1 << i;
    }
    return failed;
}

bool RebuildContourIndex() {
    std::FILE* lines = std::fopen(g_contourLinesPath.c_str(), "rb");
    if (!lines) return false;
    // Written aside: a write that fails keeps the index that was there whole, never one cut
    // short that other programs would follow into the vertices.
    ReplacingFile index(g_contourIndexPath);
    if (!index.IsOpen()) {
        std::fclose(lines);
        return false;
    }
    std::string bytes;
    for (double level : {g_contourMinZ, g_contourMaxZ, g_contourInterval, g_indexContourInterval})
        PutContourIndexEntry(bytes, {level, 0});
    index.Writer().WriteRaw(bytes);
    bool ok = true;
    ContourRecord header;
    int64_t offset = 0;
    while (ok && ReadContourRecord(lines, &header)) {
        if (!(header.b >= 1 && header.b <= kContourPieceMaxVertices)) break;
        if (offset > ContourOffsetLimit()) {
            ok = false;
            break;
        }
        bytes.clear();
        PutContourIndexEntry(bytes, {header.a, static_cast<int32_t>(offset)});
        index.Writer().WriteRaw(bytes);
        const int32_t count = static_cast<int32_t>(header.b);
        offset += kContourRecordBytes * (1 + static_cast<int64_t>(count));
        if (std::fseek(lines, offset, SEEK_SET) != 0) break;
    }
    std::fclose(lines);
    const bool written = index.Commit() == ReplacingFile::kReplaced;
    return ok && written;
}

void RestoreContourFiles() { RestoreContourFilesFor(g_currentDataPath); }

void RestoreContourFilesFor(const std::string& documentPath) {
    const fs::path document(documentPath);
    g_documentTitle = document.stem().string();
    g_drawingContoursLoaded = 0;
    g_showDrawingContours = 0;
    const fs::path lines = FindCompanion(document, ".ct1");
    if (!lines.empty() && !ContourLineFileSound(lines)) {
        // Drawn, exported or cut into sections, a damaged line file would give lines that
        // are not there: none are taken.
        ShowMessage("等高線データが壊れているため読み込みませんでした。\n" + lines.string(), "",
                    msg::kOk | msg::kIconWarning);
        return;
    }
    if (lines.empty() || !CopyOver(lines, g_contourLinesPath)) {
        // No contours with this document: the parameters of an index file left by another
        // document do not belong to it.
        return;
    }
    g_drawingContoursLoaded = g_showDrawingContours = -1;
    const fs::path index = FindCompanion(document, ".ct2");
    const IndexHeader header = index.empty() || !CopyOver(index, g_contourIndexPath)
                                   ? IndexHeader::kUnreadable
                                   : ReadIndexHeader();
    if (header == IndexHeader::kBadLevels)
        ShowMessage("等高線パラメータが正しくないため読み込みませんでした。\n" + index.string(), "",
                    msg::kOk | msg::kIconWarning);
    const bool matches = header == IndexHeader::kTaken && IndexMatchesLines();
    if (header == IndexHeader::kTaken && !matches)
        ShowMessage("等高線インデックスが等高線データと合わないため作り直しました。\n" + index.string(), "",
                    msg::kOk | msg::kIconWarning);
    // The lines came without a usable index: one made from them keeps the two in step.
    if (!matches && !RebuildContourIndex()) {
        // Without an index that names them the lines would be drawn, saved and exported with
        // one that does not: none are taken, and the document's files stay as they are.
        g_drawingContoursLoaded = g_showDrawingContours = 0;
        ShowMessage("等高線インデックスが作成できないため等高線データを読み込みませんでした。\n" + lines.string(), "",
                    msg::kOk | msg::kIconWarning);
    }
}
