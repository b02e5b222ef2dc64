#pragma once
// Shift-JIS (code page 932) <-> UTF-8. File and record texts stay CP932 bytes in the
// core; they are converted only where a text reaches the window system or leaves it.
#include <string>
#include <string_view>

// Undecodable bytes become U+FFFD; never fails.
std::string Cp932ToUtf8(std::string_view cp932);
// Characters CP932 cannot hold become '?'; never fails.
std::string Utf8ToCp932(std::string_view utf8);
// Whether CP932 has a code for every character of the UTF-8 text (Utf8ToCp932 writes no '?').
bool Cp932HasEvery(std::string_view utf8);
// Whether the bytes read as CP932 throughout (Cp932ToUtf8 writes no U+FFFD).
bool IsCp932Text(std::string_view bytes);
// From a single-byte code page that iconv knows ("CP1252"): false when it does not know it.
bool SingleByteToUtf8(std::string_view text, const char* charset, std::string& utf8);

bool IsValidUtf8(std::string_view text);

// A text documented as CP932 that a peer may have written as UTF-8: read as CP932, unless
// that reading fails and the bytes are valid UTF-8, which are then taken as they stand.
std::string Cp932OrUtf8ToUtf8(std::string_view bytes);

// A path shown to the user. This system names its files in UTF-8, which is often CP932
// text as well (日本 reads as CP932 too): a valid UTF-8 path stands as it is; another is
// read as CP932, as a Windows program's names are.
std::string PathToUtf8(std::string_view path);

// Lead byte of a double-byte CP932 character (0x81-0x9F, 0xE0-0xFC).
inline bool IsCp932LeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Second byte of a double-byte CP932 character (0x40-0x7E, 0x80-0xFC).
inline bool IsCp932TrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// The longest start of `text`, at most `limit` bytes, that never splits a double-byte
// character: where a text must be cut to a field's width.
size_t Cp932PrefixLength(std::string_view text, size_t limit);

// The length of `text` without a lead byte left alone at its end: half a character, which
// would take the byte after it in a file for its second.
size_t WithoutHalfCharacterAtEnd(std::string_view text);
