#pragma once
// What every point import shares: the new point's fields, the alternating offsets of
// "誤差を付加", name cleaning, growth of the point block and the lines that were not
// taken because a number field held text.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/file_report.h"

// Results of the import readers besides 0 (read) and -1 (the point block cannot grow).
constexpr int32_t kImportCannotOpen = -2;
constexpr int32_t kImportReadFailed = -3;
// The user cancelled the reader's own dialog, or was already told why nothing is read.
constexpr int32_t kImportCancelled = -4;

// Lines that looked like records but held text where a number belongs, or coordinates the
// document cannot store; they give no point (a point at 0, 0 from a damaged field would be
// a plainly wrong survey point, and one too far out would refuse every later save).
struct ImportSkippedLines {
    int32_t count = 0;
    std::vector<int64_t> lineNumbers;  // the first few, counted from 1
    void Add(int64_t lineNumber);
};

// Tells the user which lines of the file gave no point; nothing when none.
void ReportSkippedImportLines(const std::filesystem::path& path, const ImportSkippedLines& skipped);
// Tells the result of an import reader (cannot open, read error, no memory); nothing for 0
// and kImportCancelled. A read error the reader placed (`problem`) is told with its line.
void ReportImportResult(const std::filesystem::path& path, int32_t result, const TextFileProblem& problem = {});
// Tells the user that a file read to its end gave no point.
void ReportNoImportedPoint(const std::filesystem::path& path);

// A number field as atof would take it, but refusing text: blanks around the number are
// allowed, an empty (or all-blank) field is 0, and so is a number below double's smallest
// step ("1e-400"), with its sign. False for anything else.
bool ParseImportNumber(std::string_view field, double* value);
// The field without the blanks and tabs that pad it.
std::string_view TrimImportBlanks(std::string_view field);
// The same, also without the double quotes a CSV writer puts around a field ("\"A01\"" is
// A01, as a CSV reader takes it).
std::string_view UnquotedImportField(std::string_view field);
// As ParseImportNumber for a field of a comma line, which may stand in double quotes as
// CSV writers quote fields ("12.5" is 12.5); an empty pair of quotes is no number.
bool ParseCommaFieldNumber(std::string_view field, double* value);
// A comma within a double-quoted field, as a spreadsheet quotes a name that holds one, is
// no field's end: the field starts at its opening quote (blanks before it skipped), a
// doubled quote inside it is one quote, and it ends at the next quote. The line as its
// field ends stand: `line` itself when it holds no quote, else `buffer` holding the line
// with such commas replaced by kHiddenQuotedComma, each byte in its place. An opening
// quote without its closing one on the line hides every comma after it.
inline constexpr char kHiddenQuotedComma = '\x1F';
std::string_view CommaShape(std::string_view line, std::string& buffer);
// A comma line without the padding of empty fields at its end: a run of two or more
// commas there (blanks and tabs between them) is taken off; one comma only ends the last
// field and stays.
std::string_view WithoutTrailingEmptyFields(std::string_view line);
// Columns first..last (1-based, inclusive) of a line; shorter lines give what they have.
std::string_view ImportColumns(std::string_view line, size_t first, size_t last);
// A UTF-8 byte order mark at the start of a file's first line is no part of its first
// record: it is taken off, and true tells the caller that the file's names are UTF-8, to be
// converted to the CP932 the point records hold.
bool TakeUtf8Mark(std::string_view& firstLine);
// A name field of a file marked as UTF-8 in CP932, byte order marks inside it taken out
// and a last character cut short by the field's width left out; other names, and one of a
// marked file that is no UTF-8, as they are.
std::string ImportNameBytes(std::string_view name, bool utf8);

// The code a point file's names are in, told from its lines as they are read. A UTF-8 mark
// says UTF-8. Editors and scripts also save UTF-8 without one: then the first line that
// tells decides. One that is no valid UTF-8 is Shift-JIS; one of valid UTF-8 holding a
// character of three bytes or more (kana, kanji) is UTF-8, which a Shift-JIS line hardly
// ever is: its kana and most kanji start with bytes UTF-8 only continues with. Two-byte
// forms alone tell nothing (Shift-JIS half-width kana pair up so). Until a line tells, and
// in a Shift-JIS file, the names stay the bytes they are.
class ImportNameCode {
public:
    // Each line in order from the first, whose UTF-8 mark is taken off (a later line's too).
    void See(std::string_view& line, int64_t lineNumber);
    bool Utf8() const { return m_utf8; }
    // The name in CP932.
    std::string Name(std::string_view name) const { return ImportNameBytes(name, m_utf8); }
    // The whole line in CP932 (kept in `buffer`), for a reader that splits its fields by
    // CP932 characters: a UTF-8 byte there would take the comma after it.
    std::string_view Line(std::string_view line, std::string& buffer) const;

private:
    bool m_utf8 = false;
    bool m_decided = false;
};
// Blanks, double quotes and line ends removed, then cut to at most `limit` bytes without
// splitting a double-byte character; a lead byte left without its trail is dropped.
std::string CleanImportName(std::string_view name, size_t limit = 9);

// Appends points to g_points during one reader call.
class ImportPointAppender {
public:
    // `step`: the growth of the point block when fewer than 50 records are left.
    ImportPointAppender(int32_t plotMode, int32_t addError, int32_t errorDigits, int32_t step);
    // Appends a point with the offsets applied and the name cleaned. Returns the new
    // point's index, or 0 when the block cannot grow (the capacity is set back).
    int32_t Append(double x, double y, double z, std::string_view name);
    // As Append, the name only cut (blanks kept).
    int32_t AppendRawName(double x, double y, double z, std::string_view name);
    // Whether the point that the next Append of x, y, z stores (with the offsets, and
    // `shift` added after them as a scanner adds its set-up point) is one the point file
    // can hold in its fixed columns. A point it cannot hold would refuse every later save.
    bool NextFits(double x, double y, double z, double shiftX = 0, double shiftY = 0, double shiftZ = 0) const;
    // The end marker after the last point.
    void Finish();
    int32_t StartCount() const { return m_startCount; }

private:
    int32_t AppendPoint(double x, double y, double z, const std::string& name);
    void AddOffsets(double& x, double& y) const;
    int32_t m_plotMode;
    bool m_addError;
    double m_unit;
    int32_t m_step;
    bool m_secondPattern = false;
    int32_t m_startCount;
};

// The offset unit of "誤差を付加" for a digit count.
double ImportErrorUnit(int32_t errorDigits);

// Takes back the points appended after `count` (a read that failed midway).
void TruncateImportedPoints(int32_t count);

// The question a long import asks when the stop key is pressed or its window closed.
inline constexpr const char* kImportStopQuestion = "取り込みを中止しますか？";

// The progress window of one point read and its stop. Made before the read changes
// anything; polled once per line or record. The window opens at the first poll after the
// poll interval, so a small file reads without one flashing up; a read for a host command
// (quiet) shows none, nor one under a window already open.
class ImportProgress {
public:
    ImportProgress();
    ~ImportProgress();
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;
    // True when the user confirmed the stop: the read then calls TakeBack and returns
    // kImportCancelled.
    bool Stopped();
    // The survey as it was before the read: its points taken back, the change mark too.
    void TakeBack() const;

private:
    int32_t m_startCount;
    int32_t m_changedBefore;
    uint32_t m_last;
    uint32_t m_calls = 0;
    bool m_opened = false;
    bool m_refused = false;
};
