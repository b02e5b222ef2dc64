#include "platform/number_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/message_box.h"

namespace {

bool IsBlank(char c) { return c == ' ' || (c <= '\r' && (c == '\t' || c == '\r' || c == '\n')); }

inline __attribute__((always_inline)) std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Plain decimals of up to 15 digits without an exponent, what survey files hold by the
// hundred thousand: mantissa and power of ten are exact doubles, so one division rounds
// correctly, as the full conversion does. False for anything else, left to that.
inline __attribute__((always_inline)) bool ReadPlainDecimal(std::string_view s, double* value) {
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* const first = p;
    uint64_t mantissa = 0;
    for (; p < end && IsDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    const char* point = p;
    if (p < end && *p == '.') {
        for (++p; p < end && IsDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    } else {
        point = nullptr;
    }
    const ptrdiff_t digits = (p - first) - (point ? 1 : 0);
    if (p != end || digits == 0 || digits > 15) return false;
    const double v = static_cast<double>(mantissa) / kPowersOfTen[point ? p - point - 1 : 0];
    *value = negative ? -v : v;
    return true;
}

// The rest of the grammar: exponents, long digit strings, and what is no number.
FieldRead ReadOtherNumber(std::string_view s, double* value) {
    // from_chars takes no '+', and a second sign after one is no number.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) return FieldRead::kNoNumber;
    }
    if (s.empty()) return FieldRead::kNoNumber;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (end != s.data() + s.size()) return FieldRead::kNoNumber;
    if (ec == std::errc::result_out_of_range) return FieldRead::kOutOfRange;
    if (ec != std::errc()) return FieldRead::kNoNumber;
    // "inf" and "nan" spelled out.
    if (!std::isfinite(v)) return FieldRead::kOutOfRange;
    *value = v;
    return FieldRead::kValue;
}

// `s` (trimmed, of the grammar, out of range) lies below 1: its first digit that is not
// zero stands after the point by more places than its exponent lifts it.
bool BelowOne(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    const size_t e = s.find_first_of("eE");
    const std::string_view mantissa = s.substr(0, e);
    int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view x = s.substr(e + 1);
        if (!x.empty() && x.front() == '+') x.remove_prefix(1);
        const auto [end, ec] = std::from_chars(x.data(), x.data() + x.size(), exponent);
        if (end != x.data() + x.size()) return false;
        if (ec == std::errc::result_out_of_range) return !x.empty() && x.front() == '-';
        if (ec != std::errc()) return false;
    }
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;
    // The power of ten of the first digit that is not zero.
    const int64_t power = first < point ? static_cast<int64_t>(point - first) - 1 : -static_cast<int64_t>(first - point);
    return power + exponent < 0;
}

}  // namespace

bool ParseNumberFieldTinyAsZero(std::string_view field, double* value) {
    const std::string_view s = Trimmed(field);
    if (ReadPlainDecimal(s, value)) return true;
    const FieldRead read = ReadOtherNumber(s, value);
    if (read == FieldRead::kValue) return true;
    if (read != FieldRead::kOutOfRange || !BelowOne(s)) return false;
    // "inf" and "nan" hold no digit and are never below one.
    *value = s.front() == '-' ? -0.0 : 0.0;
    return true;
}

FieldRead ReadNumberField(std::string_view field, double* value) {
    const std::string_view s = Trimmed(field);
    if (ReadPlainDecimal(s, value)) return FieldRead::kValue;
    return ReadOtherNumber(s, value);
}

bool ParseNumberField(std::string_view field, double* value) {
    const std::string_view s = Trimmed(field);
    return ReadPlainDecimal(s, value) || ReadOtherNumber(s, value) == FieldRead::kValue;
}

double RoundedAsPrinted(double value, int32_t decimals) {
    if (!std::isfinite(value)) return value;
    // The widest is 309 integer digits, a sign, a point and 20 decimals.
    char text[400];
    const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::clamp(decimals, 0, 20));
    double back = value;
    if (printed.ec == std::errc()) ReadNumberField(std::string_view(text, static_cast<size_t>(printed.ptr - text)), &back);
    return back;
}

double UnsignedWhenZero(double value, int32_t decimals) {
    return RoundedAsPrinted(value, decimals) == 0 ? 0.0 : value;
}

namespace {
// The fewest decimals, up to nine, that print the value as held; -1 when none do.
int32_t DecimalsHeld(double v) {
    for (int32_t d = 0; d <= 9; ++d)
        if (RoundedAsPrinted(v, d) == v) return d;
    return -1;
}
}  // namespace

double SteppedDecimal(double start, double step, int64_t k) {
    const double level = start + static_cast<double>(k) * step;
    const int32_t a = DecimalsHeld(start), b = DecimalsHeld(step);
    if (a < 0 || b < 0) return level;
    const int32_t d = std::max(a, b);
    return UnsignedWhenZero(RoundedAsPrinted(level, d), d);
}

bool ParseNumberFieldWithUnit(std::string_view field, std::string_view unit, double* value) {
    std::string_view s = Trimmed(field);
    if (!unit.empty() && s.size() > unit.size()) {
        const std::string_view tail = s.substr(s.size() - unit.size());
        bool same = true;
        for (size_t i = 0; i < unit.size() && same; ++i)
            same = (tail[i] | 0x20) == (unit[i] | 0x20);
        if (same) s.remove_suffix(unit.size());
    }
    return ParseNumberField(s, value);
}

FieldRead ReadIntegerField(std::string_view field, int64_t low, int64_t high, int64_t* value) {
    std::string_view s = Trimmed(field);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return FieldRead::kNoNumber;
    }
    if (s.empty()) return FieldRead::kNoNumber;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (end != s.data() + s.size()) return FieldRead::kNoNumber;
    if (ec == std::errc::result_out_of_range) return FieldRead::kOutOfRange;
    if (ec != std::errc()) return FieldRead::kNoNumber;
    if (v < low || v > high) return FieldRead::kOutOfRange;
    *value = v;
    return FieldRead::kValue;
}

bool ParseIntegerField(std::string_view field, int64_t low, int64_t high, int64_t* value) {
    return ReadIntegerField(field, low, high, value) == FieldRead::kValue;
}

bool ParseIntegerField(std::string_view field, int32_t low, int32_t high, int32_t* value) {
    int64_t v = 0;
    if (!ParseIntegerField(field, int64_t{low}, int64_t{high}, &v)) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

std::string FieldTextReadingBack(double value, int32_t width, int32_t decimals, size_t longest) {
    // A zero shows without a sign: "-0.000" reads back as the same zero but looks like a value.
    if (value == 0) value = 0.0;
    char text[400];
    auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::clamp(decimals, 0, 20));
    if (printed.ec == std::errc()) {
        std::string fixed(text, printed.ptr);
        if (fixed.size() < static_cast<size_t>(std::max(width, 0))) fixed.insert(0, static_cast<size_t>(width) - fixed.size(), ' ');
        double back = 0;
        if (fixed.size() <= longest && ParseNumberField(fixed, &back) && back == value) return fixed;
    }
    printed = std::to_chars(text, text + sizeof text, value);
    return std::string(text, printed.ec == std::errc() ? printed.ptr : text);
}

bool ReadTypedNumber(std::string_view text, std::string_view fieldName, double* value) {
    if (ParseNumberField(text, value)) return true;
    ShowMessage(std::string(fieldName) + "には数値を入力してください。", "", msg::kOk | msg::kIconWarning);
    return false;
}

bool ReadTypedInteger(std::string_view text, std::string_view fieldName, int32_t* value) {
    int64_t v = 0;
    if (!ParseIntegerField(text, INT64_MIN, INT64_MAX, &v)) {
        ShowMessage(std::string(fieldName) + "には整数を入力してください。", "", msg::kOk | msg::kIconWarning);
        return false;
    }
    *value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}
