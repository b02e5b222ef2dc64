#include "platform/number_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/message_box.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool ParseNumberField(std::string_view field, double* value) {
    std::string_view s = Trimmed(field);
    // from_chars takes no '+', and a second sign after one is no number.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) return false;
    }
    if (s.empty()) return false;
    // Digits or a point must start the number: from_chars would take "inf" and "nan".
    const char first = s.front() == '-' && s.size() > 1 ? s[1] : s.front();
    if (!(first >= '0' && first <= '9') && first != '.') return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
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

bool ParseIntegerField(std::string_view field, int64_t low, int64_t high, int64_t* value) {
    std::string_view s = Trimmed(field);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    if (s.empty()) return false;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return false;
    *value = v;
    return true;
}

bool ParseIntegerField(std::string_view field, int32_t low, int32_t high, int32_t* value) {
    int64_t v = 0;
    if (!ParseIntegerField(field, int64_t{low}, int64_t{high}, &v)) return false;
    *value = static_cast<int32_t>(v);
    return true;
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
