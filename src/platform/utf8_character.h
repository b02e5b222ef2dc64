#pragma once
// One UTF-8 character at a time, for the readers and keys that walk a UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <string_view>

// The UTF-8 character that starts at `at` (< text.size()): its code point and its length.
// Bytes that are no character (a stray trail byte, an overlong form, a surrogate, a code past
// U+10FFFF, one cut short) give code point -1 and the length of the longest start that could
// still have become one, at least 1: where reading goes on.
struct Utf8Character {
    int32_t codePoint;
    size_t length;
};
Utf8Character ReadUtf8Character(std::string_view text, size_t at);
