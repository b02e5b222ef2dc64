#pragma once
// Text files: written with CR LF line ends, every write checked; read line by line
// accepting CR LF, LF, a CR alone and a last line without an end.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TextFileWriter {
public:
    TextFileWriter() = default;
    explicit TextFileWriter(const std::filesystem::path& path, bool append = false) { Open(path, append); }
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    bool Open(const std::filesystem::path& path, bool append = false);
    bool IsOpen() const { return m_file != nullptr; }
    // Writes the text and CR LF.
    void WriteLine(std::string_view text);
    // printf into one line (CR LF is added).
    void PrintLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Bytes as they are, no line end.
    void WriteRaw(std::string_view bytes);
    // Pushes buffered bytes to the file; true when every write so far succeeded.
    bool Flush();
    // Closes; true when the file was opened and every write and the close succeeded.
    bool Close();
    bool Failed() const { return m_failed; }
    // The open stream, for a writer that formats through stdio itself; Close still checks
    // and closes it.
    std::FILE* Stream() const { return m_file; }
    // The path given to Open, or the one set by ShowAs: the file messages name.
    const std::filesystem::path& Path() const { return m_path; }
    // Names the file for messages by another path (the file a temporary is to replace).
    void ShowAs(const std::filesystem::path& path) { m_path = path; }

private:
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

// Reads the next line without its end (CR LF, LF or CR). False at the end of the file.
// `ended`, when given, tells whether the line had its end: only a last line cut off (or
// written without one) has none.
bool ReadTextLine(std::FILE* file, std::string& line, bool* ended = nullptr);

// Reads a stream in large blocks and hands out whole lines without their end (CR LF, LF
// or CR), however long they are. For big files where a character-wise read is too slow.
class TextLineReader {
public:
    explicit TextLineReader(std::FILE* file) : m_file(file) {}
    // The next line; valid until the next call. False at the end of the file or on a
    // read error (then Error() tells).
    bool Next(std::string_view& line);
    bool Error() const { return m_error; }
    // Whether the line Next gave last had its end: only a last line cut off (or written
    // without one) has none.
    bool LastLineEnded() const { return m_lastEnded; }

private:
    bool Fill();
    std::FILE* m_file;
    std::string m_buffer;
    size_t m_pos = 0;
    size_t m_nextLf = 0;  // the next LF at or after m_pos, or the buffer's end
    bool m_eof = false;
    bool m_error = false;
    bool m_lastEnded = true;
};

// Whether a last line without its end, whole or cut off, has the shape of the comma line
// before it: as many fields, the last as long after its decimal point (both without one,
// at least as long), blanks around fields aside. A number cut short has fewer places and
// reads as another; a hand-made file written whole ends so.
bool CommaLineShapedAs(std::string_view line, std::string_view before);

// The bytes between the stream's position and its end; -1 when it cannot be told (a
// pipe). A count read from a file is checked against it before anything is sized by it.
int64_t BytesLeft(std::FILE* file);

// Whole file into `bytes`; false when it cannot be read.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes);
// Writes `bytes` as the whole file through a temporary beside it (ReplacingFile), checked;
// false on any failure, a file that was there then kept as it was.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// Line numbers for a message: the listed ones "12, 30, 31", and how many more when `count`
// lines were found in all.
std::string FormatLineNumberList(const std::vector<int32_t>& listed, int32_t count);

// printf into a std::string.
std::string FormatStringV(const char* format, va_list args);
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether `value` printed "%.<decimals>f" takes no more than `width` columns: a wider one
// runs into the next field of a fixed-column file.
bool FitsFixedColumn(double value, int width, int decimals);
