/*
 * Splits route file text held in memory into lines and fixed columns, reads number fields from
 * those columns, and writes numbers and names back into fixed-width columns. RouteLineCursor hands
 * out the lines, RouteColumns cuts a field from one, and ReadRouteNumber and ReadRouteInteger
 * parse it; the Route* and Is* helpers are thin wrappers over those two readers. The writers
 * append to a caller's string: AppendFixedField drops decimals until a number fits its column, and
 * AppendFieldReadingBack tries texts until one that fits reads back, through ReadRouteNumber, as
 * the same value.
 */
#include "route/route_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/number_field.h"
#include "platform/encoding.h"

bool RouteLineCursor::Next(std::string_view& line) {
    if (m_pos >= m_bytes.size()) return false;
    // Either end byte stops the line; which one it was is settled by the skipping below.
    const size_t stop = m_bytes.find_first_of("\r\n", m_pos);
    line = m_bytes.substr(m_pos, (stop == std::string_view::npos ? m_bytes.size() : stop) - m_pos);
    m_lastEnded = stop != std::string_view::npos;
    if (!m_lastEnded) {
        // A last line without an end leaves the cursor at the end, so AtEnd holds and
        // LastLineEnded reports false.
        m_pos = m_bytes.size();
        return true;
    }
    size_t next = stop;
    while (next < m_bytes.size() && m_bytes[next] == '\r') ++next;
    if (next < m_bytes.size() && m_bytes[next] == '\n') ++next;
    m_pos = next;
    return true;
}

std::string_view RouteColumns(std::string_view line, size_t from, size_t width) {
    // A start past the line gives an empty field, and substr clamps a width running past the end.
    if (from >= line.size()) return {};
    return line.substr(from, width);
}

bool ReadRouteNumber(std::string_view field, double* value) {
    if (IsBlankRouteLine(field)) {
        *value = 0;
        return true;
    }
    // An underflow ("1e-400") is 0, as the other readers take it.
    return ParseNumberFieldTinyAsZero(field, value);
}

bool ReadRouteInteger(std::string_view field, int32_t* value) {
    if (IsBlankRouteLine(field)) {
        *value = 0;
        return true;
    }
    return ParseIntegerField(field, INT32_MIN, INT32_MAX, value);
}

double RouteNumber(std::string_view field) {
    double v = 0;
    // The result is ignored: the field is taken as checked beforehand with IsNumberField.
    ReadRouteNumber(field, &v);
    return v;
}

int32_t RouteInteger(std::string_view field) {
    int32_t v = 0;
    ReadRouteInteger(field, &v);
    return v;
}

bool IsNumberField(std::string_view field) {
    double value = 0;
    return ReadRouteNumber(field, &value);
}

bool IsIntegerField(std::string_view field) {
    int32_t value = 0;
    return ReadRouteInteger(field, &value);
}

bool HasControlBytes(std::string_view line) {
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        // Tab passes, and so does every byte from 0x80 up, so double-byte text is never flagged.
        if ((b < 0x20 && b != '\t') || b == 0x7f) return true;
    }
    return false;
}

int32_t SkipRouteHeader(RouteLineCursor& lines) {
    for (int32_t number = 1; number <= 5; ++number) {
        std::string_view line;
        const bool header = lines.Next(line) && line.size() >= 2 &&
                            (static_cast<unsigned char>(line[0]) & static_cast<unsigned char>(line[1])) == 0x2A;
        // The failing line has been consumed by Next, so a caller sees the cursor past it.
        if (!header) return number;
    }
    return 0;
}

size_t RouteHeightEnd(std::string_view line) {
    // Columns 54 to 64 are compared with the mark; a line too short for them never matches, and
    // its height ends at 64.
    return line.substr(std::min<size_t>(line.size(), 54), 11) == kRouteNoHeightMark ? 65 : 64;
}

bool IsCutRouteLine(std::string_view line, bool ended) {
    if (ended) return false;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    const size_t n = line.size();
    auto digit = [&](size_t back) { return line[n - back] >= '0' && line[n - back] <= '9'; };
    // The check needs at least four bytes before it indexes back: "12.5" counts as cut, "12.500"
    // does not.
    return !(n >= 4 && line[n - 4] == '.' && digit(3) && digit(2) && digit(1));
}

bool IsBlankRouteLine(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

void AppendFormat(std::string& out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length it needed, even when the buffer was too small for it.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    // The first va_list is used up, so a second va_start is needed; the extra byte holds the NUL
    // that resize then drops.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    out += big;
}

void AppendFixed(std::string& out, double value, int width, int precision) {
    char buffer[400];
    value = UnsignedWhenZero(value, precision);
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (ec != std::errc()) {
        AppendFormat(out, "%*.*f", width, precision, value);
        return;
    }
    const size_t n = static_cast<size_t>(end - buffer);
    // Text wider than the width is never cut; it only gets no padding.
    if (n < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - n, ' ');
    out.append(buffer, n);
}

void AppendFixedField(std::string& out, double value, int width, int precision) {
    char buffer[400];
    const auto fits = [&](std::chars_format format, int decimals) {
        // A value that prints as zero is written "0.000", never "-0.000".
        const double shown =
            format == std::chars_format::fixed ? UnsignedWhenZero(value, decimals) : value;
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, shown, format, decimals);
        if (ec != std::errc() || end - buffer > width) return false;
        const size_t n = static_cast<size_t>(end - buffer);
        out.append(static_cast<size_t>(width) - n, ' ');
        out.append(buffer, n);
        return true;
    };
    // For example, 1e12 in width 15 and precision 5 takes 19 bytes with five decimals and first
    // fits with one, as "1000000000000.0".
    for (int decimals = precision; decimals >= 0; --decimals)
        if (fits(std::chars_format::fixed, decimals)) return;
    for (int decimals = width; decimals >= 0; --decimals)
        if (fits(std::chars_format::scientific, decimals)) return;
    // Reached only when even the exponent form is too wide; the text then overruns the column.
    AppendFixed(out, value, width, precision);
}

bool AppendFieldReadingBack(std::string& out, double value, int width, int precision) {
    if (!std::isfinite(value) || width < 2 || width > 100) {
        AppendFixedField(out, value, width, precision);
        return false;
    }
    char buffer[400];
    std::string best;
    double bestError = std::numeric_limits<double>::infinity();
    // Keeps the text when it comes nearer than any before; true when it gives the value back.
    const auto nearer = [&](std::chars_format format, int decimals, int longest) {
        const double shown =
            format == std::chars_format::fixed ? UnsignedWhenZero(value, decimals) : value;
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, shown, format, decimals);
        if (ec != std::errc() || end - buffer > longest) return false;
        const std::string_view text(buffer, static_cast<size_t>(end - buffer));
        double back = 0;
        // Reading back with the files' own reader measures the error a reader of the written file
        // would get.
        if (!ReadRouteNumber(text, &back)) return false;
        const double error = std::fabs(back - value);
        if (error < bestError) {
            bestError = error;
            best.assign(text);
        }
        return error == 0;
    };
    // A blank before the number where that gives it back as well, as the narrower numbers
    // always had: readers that part the fields at blanks keep them apart.
    bool exact = false;
    // The first pass leaves room for a leading blank; only if no text reads back exactly does the
    // second allow the full width. Each pass tries more decimals, then fewer, then the exponent
    // form.
    for (const int longest : {width - 1, width}) {
        for (int d = precision; !exact && d <= width; ++d) exact = nearer(std::chars_format::fixed, d, longest);
        for (int d = precision - 1; !exact && d >= 0; --d) exact = nearer(std::chars_format::fixed, d, longest);
        for (int d = 0; !exact && d <= width; ++d) exact = nearer(std::chars_format::scientific, d, longest);
    }
    // Empty only when no text fitted the column at all.
    if (best.empty()) {
        AppendFixedField(out, value, width, precision);
        return false;
    }
    // best is never longer than width, because every text that is kept was at most that long.
    out.append(static_cast<size_t>(width) - best.size(), ' ');
    out += best;
    return exact;
}

// The bytes of `text` a name field of `width` holds: whole characters only. A name that
// ends in half a character (cut bytewise by whoever wrote it) loses that half: the lead
// byte would take the padding or the next field's first byte for its second.
size_t NameFieldLength(std::string_view text, size_t width) {
    return WithoutHalfCharacterAtEnd(text.substr(0, Cp932PrefixLength(text, width)));
}

void AppendNameField(std::string& out, std::string_view text, size_t width) {
    const size_t n = NameFieldLength(text, width);
    out.append(text.data(), n);
    out.append(width - n, ' ');
}

void AppendRightNameField(std::string& out, std::string_view text, size_t width) {
    const size_t n = NameFieldLength(text, width);
    out.append(width - n, ' ');
    out.append(text.data(), n);
}

std::string_view FieldText(const char* field, size_t size) {
    // With no NUL inside size bytes, the whole field is taken.
    return std::string_view(field, strnlen(field, size));
}
