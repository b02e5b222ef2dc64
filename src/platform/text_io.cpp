/*
 * Writes text files through stdio with every write checked, and reads them back line by line. It
 * also has small formatting helpers. TextFileWriter keeps one failure flag: writes, flushes and
 * the close set it, and only Open clears it, so a caller can check once at Close. ReadTextLine
 * reads one character at a time. TextLineReader reads 64 KiB blocks into one buffer and hands out
 * views into it, keeping its read position and its LF search between calls.
 */
#include "platform/text_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/replacing_file.h"

TextFileWriter::~TextFileWriter() {
    if (m_file) std::fclose(m_file);
}

// The old stream is closed before the flag is cleared, so a new file never inherits an earlier
// failure. Binary mode keeps the CR LF written by WriteLine as exactly those bytes.
bool TextFileWriter::Open(const std::filesystem::path& path, bool append) {
    if (m_file) Close();
    m_failed = false;
    m_path = path;
    m_file = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!m_file) m_failed = true;
    return m_file != nullptr;
}

// A write with no open stream counts as a failure, so writes after a failed Open show in Failed().
void TextFileWriter::WriteRaw(std::string_view bytes) {
    if (!m_file) {
        m_failed = true;
        return;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        m_failed = true;
}

void TextFileWriter::WriteLine(std::string_view text) {
    WriteRaw(text);
    WriteRaw("\r\n");
}

void TextFileWriter::PrintLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    WriteLine(text);
}

bool TextFileWriter::Flush() {
    if (!m_file) return false;
    // ferror catches an earlier buffered write that failed without fwrite reporting it.
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) m_failed = true;
    return !m_failed;
}

bool TextFileWriter::Close() {
    if (!m_file) return false;
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) m_failed = true;
    if (std::fclose(m_file) != 0) m_failed = true;
    // The stream is dropped even when fclose fails, so the destructor never closes it twice.
    m_file = nullptr;
    return !m_failed;
}

int64_t BytesLeft(std::FILE* file) {
    struct stat st {};
    const long at = std::ftell(file);
    if (at < 0 || ::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // Size minus position, clamped at 0: a size of 1000 at position 400 gives 600, and at 1200
    // gives 0.
    return std::max<int64_t>(0, static_cast<int64_t>(st.st_size) - at);
}

// True when any character was consumed. A lone LF is therefore true with an empty line, and only a
// read at the end of the file gives false.
bool ReadTextLine(std::FILE* file, std::string& line, bool* ended) {
    line.clear();
    if (ended) *ended = false;
    int c;
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') {
            if (ended) *ended = true;
            break;
        }
        if (c == '\r') {
            // CR LF, or a CR alone as the line end of old Macintosh files.
            const int next = std::getc(file);
            if (next != '\n' && next != EOF) std::ungetc(next, file);
            if (ended) *ended = true;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    return any;
}

// Drops the bytes already handed out and appends up to one block, so a long line grows the buffer
// as far as it needs. A short read sets m_eof, which stops later fills.
bool TextLineReader::Fill() {
    if (m_eof || m_error || !m_file) return false;
    m_buffer.erase(0, m_pos);
    m_pos = 0;
    const size_t old = m_buffer.size();
    constexpr size_t kBlock = 1 << 16;
    m_buffer.resize(old + kBlock);
    const size_t n = std::fread(m_buffer.data() + old, 1, kBlock, m_file);
    m_buffer.resize(old + n);
    if (n < kBlock) {
        if (std::ferror(m_file)) m_error = true;
        m_eof = true;
    }
    return n > 0;
}

// For "ab CR LF cd LF", the LF is found at 3 and the CR at 2, so the line is "ab" and m_pos skips
// the LF to 4. The next search starts at 4, finds the LF at 6 and gives "cd".
bool TextLineReader::Next(std::string_view& line) {
    for (;;) {
        const char* data = m_buffer.data();
        const size_t size = m_buffer.size();
        // The next LF, remembered between lines: a file of CR ends has none to find.
        if (m_nextLf < m_pos) m_nextLf = m_pos;
        // The search is skipped while m_nextLf still points at an LF. After a Fill it resumes from
        // the old end, so no byte is scanned twice.
        if (m_nextLf < size && data[m_nextLf] != '\n') {
            const void* lf = std::memchr(data + m_nextLf, '\n', size - m_nextLf);
            m_nextLf = lf ? static_cast<const char*>(lf) - data : size;
        }
        const void* cr = std::memchr(data + m_pos, '\r', m_nextLf - m_pos);
        const size_t end = cr ? static_cast<const char*>(cr) - data : m_nextLf;
        // A CR at the end of the buffer may be the first half of a CR LF.
        const bool undecided = end + 1 == size && data[end] == '\r' && !m_eof;
        if (end < size && !undecided) {
            line = std::string_view(data + m_pos, end - m_pos);
            m_lastEnded = true;
            m_pos = end + 1;
            if (data[end] == '\r' && m_pos < size && data[m_pos] == '\n') ++m_pos;
            return true;
        }
        const size_t before = m_pos;
        const bool filled = Fill();
        // When Fill returns before erasing, m_pos has not moved and nothing is subtracted.
        m_nextLf -= before - m_pos;  // Fill moves the unread part to 0
        // A CR that is the file's last byte leaves Fill nothing to add. One more pass ends the
        // line at the CR, because undecided is false once m_eof is set.
        if (!filled && !(undecided && m_eof && !m_error)) break;
    }
    if (m_error || m_pos >= m_buffer.size()) return false;
    // A last line without an end.
    line = std::string_view(m_buffer.data() + m_pos, m_buffer.size() - m_pos);
    m_lastEnded = false;
    m_pos = m_buffer.size();
    return true;
}

namespace {
// The comma fields of a line, blanks and tabs around each taken off.
std::vector<std::string_view> TrimmedCommaFields(std::string_view line) {
    // There is always at least one field: "a,,b" gives three fields, the middle one empty.
    std::vector<std::string_view> fields;
    while (true) {
        const size_t comma = line.find(',');
        std::string_view f = line.substr(0, comma);
        while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
        while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.remove_suffix(1);
        fields.push_back(f);
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}
}  // namespace

// With before "1, 2.50", the line "3, 4.1" has 2 places after the point against 3 and gives false,
// while "3, 4.12" gives true. Without a point, "10,2" is shorter than "10,20" and gives false.
bool CommaLineShapedAs(std::string_view line, std::string_view before) {
    const std::vector<std::string_view> fields = TrimmedCommaFields(line), model = TrimmedCommaFields(before);
    if (fields.size() != model.size()) return false;
    const std::string_view last = fields.back(), full = model.back();
    const size_t point = last.find('.'), fullPoint = full.find('.');
    if (fullPoint == std::string_view::npos) return point == std::string_view::npos && last.size() >= full.size();
    return point != std::string_view::npos && last.size() - point == full.size() - fullPoint;
}

bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // One allocation for a regular file instead of a copy at every doubling.
    struct stat info;
    if (::fstat(::fileno(f), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    ReplacingFile file(path);
    if (!file.IsOpen()) return false;
    file.Writer().WriteRaw(bytes);
    return file.Commit() == ReplacingFile::kReplaced;
}

// The first call only measures, through a copy, because a va_list can be walked only once. The
// second call writes n characters plus the terminator into the string's end slot. A negative n
// gives an empty string.
std::string FormatStringV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? n : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), n + 1, format, args);
    return text;
}

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

bool FitsFixedColumn(double value, int width, int decimals) {
    char text[512];
    // snprintf returns the full length even when it truncates at 512. The value 12.5 with 2
    // decimals prints 5 columns, so it fits width 6; -123.25 prints 7 and does not.
    return std::snprintf(text, sizeof text, "%.*f", decimals, value) <= width;
}

// With listed 12, 30, 31 and count 5, the three numbers are followed by the suffix with 2. A count
// no larger than the list adds nothing.
std::string FormatLineNumberList(const std::vector<int32_t>& listed, int32_t count) {
    std::string text;
    for (int32_t n : listed) text += (text.empty() ? "" : ", ") + std::to_string(n);
    const int32_t more = count - static_cast<int32_t>(listed.size());
    if (more > 0) text += FormatString(" ほか %d 行", more);
    return text;
}
