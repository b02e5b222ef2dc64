#pragma once
// Line and column helpers of the route file readers and writers. Readers take a field
// from its fixed columns only, so a short or damaged line never lends its neighbour's
// bytes; a missing column reads as empty.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/number_field.h"

// The lines of a file held in memory. A line ends at LF, at CRs followed by LF, or at CRs
// alone, so CR LF, LF, CR CR LF and CR all give the same lines, mixed as they may come.
class RouteLineCursor {
public:
    explicit RouteLineCursor(std::string_view bytes) : m_bytes(bytes) {}
    // The next line without its end; false when none is left.
    bool Next(std::string_view& line);
    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    // Whether the line Next gave last had a line end after it: a last line without one may
    // have been cut off.
    bool LastLineEnded() const { return m_lastEnded; }

private:
    std::string_view m_bytes;
    size_t m_pos = 0;
    bool m_lastEnded = false;
};

// The bytes of columns [from, from + width) that the line has.
std::string_view RouteColumns(std::string_view line, size_t from, size_t width);
// A number field of a route file: one number and nothing else, blanks around it allowed, or
// a blank field, which reads as 0; a number below double's smallest step reads as 0 with its
// sign. False, and `value` untouched, for anything else (also a number beyond the range).
bool ReadRouteNumber(std::string_view field, double* value);
// The same for a whole number within int32.
bool ReadRouteInteger(std::string_view field, int32_t* value);
// The number of a field already checked (IsNumberField / IsIntegerField); 0 when blank.
double RouteNumber(std::string_view field);
int32_t RouteInteger(std::string_view field);
inline double ColumnDouble(std::string_view line, size_t from, size_t width) {
    return RouteNumber(RouteColumns(line, from, width));
}
inline int32_t ColumnInt(std::string_view line, size_t from, size_t width) {
    return RouteInteger(RouteColumns(line, from, width));
}
// A fixed-column field that is blank or holds one number and nothing else (blanks around
// it allowed): what a route file's writer leaves in it.
bool IsNumberField(std::string_view field);
// The same for a whole number.
bool IsIntegerField(std::string_view field);
// Nothing but blanks and tabs.
bool IsBlankRouteLine(std::string_view line);
// Takes the five header lines a route station file begins with, each led by "**" (two
// bytes whose common bits are the star's, as these files have always been taken): 0, or the
// number of the first line that is not one.
int32_t SkipRouteHeader(RouteLineCursor& lines);
constexpr const char* kRouteHeaderMissingText = "ルートファイルの見出し行ではありません";
// The height a route station file gives a cross section without ground height. Its
// writer prints it one byte wider than the height's columns, so readers find it as it
// stands; any height down there is taken as that mark.
constexpr std::string_view kRouteNoHeightMark = "-999999.999";
inline bool IsRouteNoHeight(double z) { return z <= -999999.0; }
// Where a station line's ground height ends: a tunnel station's code, width and height
// follow it, one byte further on after the no-height mark.
size_t RouteHeightEnd(std::string_view line);
// A last line without its end that stops short of the three decimals every station line
// ends in: the file was cut there, perhaps through a number, which would read shorter.
bool IsCutRouteLine(std::string_view line, bool ended);
constexpr const char* kRouteLineCutText = "行が途中で切れています";
// Bytes no text line of a fixed-column file holds (controls other than tab, DEL); random
// or binary data shows them at once.
bool HasControlBytes(std::string_view line);

// printf appended to `out`.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// printf's "%<width>.<precision>f" appended to `out`, without the cost of a format parse.
void AppendFixed(std::string& out, double value, int width, int precision);
// AppendFormat for the curve and station reports, whose numbers all print with five
// decimals: one that shows zero is written without a sign ("0.00000", never "-0.00000").
inline double ReportShown(double value) { return UnsignedWhenZero(value, 5); }
template <class T>
T ReportShown(T value) {
    return value;
}
template <class... Args>
void AppendReportFormat(std::string& out, const char* format, Args... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    AppendFormat(out, format, ReportShown(args)...);
#pragma GCC diagnostic pop
}
// A number in a fixed column of `width` bytes with `precision` decimals, or with as few fewer
// as it takes to stay inside the column (then in exponent form): a wider number would push
// the fields after it out of their columns.
void AppendFixedField(std::string& out, double value, int width, int precision);
// A number in a fixed column of `width` bytes with `precision` decimals when they give it
// back, else with the fewest more (or, for a number too wide, fewer) that do, in exponent
// form where only that does; where the column holds no text that gives it back, the nearest
// one it holds. A value written so and read again computes the same as before. False when
// the column holds no text that gives it back.
bool AppendFieldReadingBack(std::string& out, double value, int width, int precision);
// The length of `text` cut to at most `width` bytes without splitting a double-byte
// character, a half character at its end left out.
size_t NameFieldLength(std::string_view text, size_t width);
// `text` cut so (NameFieldLength) and padded with blanks to `width`: a left-aligned name
// field.
void AppendNameField(std::string& out, std::string_view text, size_t width);
// The same cut, the blanks before it: a right-aligned name field.
void AppendRightNameField(std::string& out, std::string_view text, size_t width);
// The NUL-terminated text of a fixed char field.
std::string_view FieldText(const char* field, size_t size);
