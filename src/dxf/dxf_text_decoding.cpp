#include "dxf/dxf_text_decoding.h"

#include <cstdint>
#include <cstring>

#include "platform/encoding.h"

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\U+XXXX" escape at `at`, or -1.
int32_t EscapeAt(std::string_view s, size_t at) {
    if (at + 7 > s.size() || s[at] != '\\' || (s[at + 1] != 'U' && s[at + 1] != 'u') || s[at + 2] != '+') return -1;
    int32_t v = 0;
    for (size_t i = at + 3; i < at + 7; ++i) {
        const int d = HexDigit(s[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The escape at `at` as UTF-8 (a surrogate pair joined), `at` moved past it; false when
// there is none.
bool TakeEscape(std::string_view s, size_t& at, std::string& utf8) {
    const int32_t u = EscapeAt(s, at);
    if (u < 0) return false;
    at += 7;
    if (u >= 0xD800 && u <= 0xDBFF) {
        const int32_t low = EscapeAt(s, at);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            at += 7;
            AppendUtf8(utf8, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            return true;
        }
    }
    if (u >= 0xD800 && u <= 0xDFFF) utf8 += '?';
    else AppendUtf8(utf8, static_cast<uint32_t>(u));
    return true;
}

bool HasHighByte(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Many programs write their default Western header over Japanese texts. Such a text is
// taken as CP932 where the header's reading would lose characters CP932 lacks and the bytes
// read as Japanese. Any accented letter of those pages is a CP932 lead byte and an ASCII
// letter after it a trail byte, so a double-byte character says little alone: it takes kana
// or a full-width symbol (lead 0x81-0x84), or a common kanji (lead up to 0x9F) beside
// another double-byte character or an escape, or with no other letter in the text. "très",
// "Flächen" and "najkožovitejšieho" stay Western; 基準点, ソフト, 橋 and 3号 are Japanese.
bool JapaneseUnderWesternHeader(std::string_view line, std::string_view headerReading) {
    if (Cp932HasEvery(headerReading) || !IsCp932Text(line)) return false;
    bool common = false, sideBySide = false, letters = false, afterPair = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (IsCp932LeadByte(c) && i + 1 < line.size()) {
            if (c <= 0x84) return true;
            common = common || c <= 0x9F;
            sideBySide = sideBySide || afterPair;
            afterPair = true;
            ++i;
        } else if (EscapeAt(line, i) >= 0) {
            sideBySide = sideBySide || afterPair;  // a character beyond ASCII, as a pair is
            afterPair = true;
            i += 6;
        } else {
            letters = letters || c >= 0x80 || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
            afterPair = false;
        }
    }
    return common && (sideBySide || !letters);
}
}  // namespace

namespace {
std::string_view Trimmed(std::string_view v) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return v;
}

// Version 2007 ("AC1021") or later.
bool VersionIsUtf8(std::string_view v) {
    v = Trimmed(v);
    if (v.size() < 6 || (v.substr(0, 2) != "AC" && v.substr(0, 2) != "ac")) return false;
    int32_t n = 0;
    for (char c : v.substr(2)) {
        if (c < '0' || c > '9') return false;
        if (n < 100000) n = n * 10 + (c - '0');
    }
    return n >= 1021;
}

// The single-byte code pages a drawing names: Thai and the Windows 125x pages.
constexpr struct {
    std::string_view name;
    const char* charset;
} kSingleByteCodePages[] = {
    {"ANSI_874", "CP874"},   {"ANSI_1250", "CP1250"}, {"ANSI_1251", "CP1251"}, {"ANSI_1252", "CP1252"},
    {"ANSI_1253", "CP1253"}, {"ANSI_1254", "CP1254"}, {"ANSI_1255", "CP1255"}, {"ANSI_1256", "CP1256"},
    {"ANSI_1257", "CP1257"}, {"ANSI_1258", "CP1258"},
};
}  // namespace

DxfTextEncoding DxfTextEncodingOf(std::string_view acadver, std::string_view codePage) {
    DxfTextEncoding e;
    if (VersionIsUtf8(acadver)) {
        e.kind = DxfTextEncoding::kUtf8;
        return e;
    }
    codePage = Trimmed(codePage);
    for (const auto& p : kSingleByteCodePages) {
        if (codePage.size() != p.name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < codePage.size() && same; ++i)
            same = (codePage[i] >= 'a' && codePage[i] <= 'z' ? codePage[i] - 32 : codePage[i]) == p.name[i];
        if (same) {
            e.kind = DxfTextEncoding::kSingleByte;
            e.charset = p.charset;
        }
    }
    return e;
}

bool DecodeDxfText(std::string_view line, const DxfTextEncoding& encoding, std::string& out) {
    const bool escapes = std::memchr(line.data(), '\\', line.size()) != nullptr;
    const bool high = encoding.kind != DxfTextEncoding::kCp932 && HasHighByte(line);
    if (!high && !escapes) return false;
    std::string converted;
    std::string_view utf8;
    if (high && encoding.kind == DxfTextEncoding::kUtf8 && IsValidUtf8(line)) {
        utf8 = line;
    } else if (high && encoding.kind == DxfTextEncoding::kSingleByte &&
               SingleByteToUtf8(line, encoding.charset, converted) && !JapaneseUnderWesternHeader(line, converted)) {
        utf8 = converted;
    }
    if (!utf8.empty()) {
        // Through UTF-8: the escapes become UTF-8 too, then the whole line CP932.
        std::string u;
        u.reserve(utf8.size());
        for (size_t i = 0; i < utf8.size();)
            if (!TakeEscape(utf8, i, u)) u += utf8[i++];
        out = Utf8ToCp932(u);
        return true;
    }
    if (!escapes) return false;
    // CP932 bytes: only the escapes change; a trail byte may be a backslash.
    std::string s;
    s.reserve(line.size());
    bool changed = false;
    for (size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (IsCp932LeadByte(c) && i + 1 < line.size()) {
            s.append(line.substr(i, 2));
            i += 2;
            continue;
        }
        std::string u;
        if (TakeEscape(line, i, u)) {
            s += Utf8ToCp932(u);
            changed = true;
            continue;
        }
        s += line[i++];
    }
    if (!changed) return false;
    out = std::move(s);
    return true;
}
