#include "dxf/dxf_text_decoding.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/encoding.h"
#include "platform/number_field.h"
#include "platform/utf8_character.h"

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

// The code point a single-byte page gives each byte 0x80-0xFF (-1 where it has none).
struct PageTable {
    const char* charset = nullptr;
    int32_t codePoint[128];
};

const PageTable& TableOf(const char* charset) {
    static std::vector<std::unique_ptr<PageTable>> tables;
    for (const auto& t : tables)
        if (std::strcmp(t->charset, charset) == 0) return *t;
    auto t = std::make_unique<PageTable>();
    t->charset = charset;
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string utf8;
        const char byte = static_cast<char>(b);
        int32_t cp = -1;
        if (SingleByteToUtf8(std::string_view(&byte, 1), charset, utf8) && utf8.size() >= 2) {
            const Utf8Character c = ReadUtf8Character(utf8, 0);
            if (c.length == utf8.size()) cp = c.codePoint;
        }
        t->codePoint[b - 0x80] = cp == 0xFFFD ? -1 : cp;
    }
    tables.push_back(std::move(t));
    return *tables.back();
}

// Letters and marks of the scripts the single-byte pages hold.
bool IsLetter(int32_t c) {
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    return (c >= 0x2B0 && c <= 0x2D7) || (c >= 0x300 && c <= 0x36F) || (c >= 0x386 && c <= 0x3FF && c != 0x387) ||
           (c >= 0x400 && c <= 0x4FF) || (c >= 0x591 && c <= 0x5BD) || c == 0x5BF || c == 0x5C1 || c == 0x5C2 ||
           (c >= 0x5C4 && c <= 0x5C7) || (c >= 0x5D0 && c <= 0x5F2) || (c >= 0x620 && c <= 0x65F) ||
           (c >= 0x66E && c <= 0x6D3) || (c >= 0xE01 && c <= 0xE3A) || (c >= 0xE40 && c <= 0xE4E);
}

// Punctuation Western texts put beside their words.
bool IsWesternPunctuation(int32_t c) {
    switch (c) {
        case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201A: case 0x201C: case 0x201D:
        case 0x201E: case 0xAB: case 0xBB: case 0x2026: case 0xB0: case 0xB7: case 0x2022: case 0xB1:
        case 0xA0: case 0x60C: case 0x61B: case 0x61F: case 0xA7: case 0x2116:
            return true;
        default:
            return false;
    }
}

bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsHalfWidthKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

// The weights of what tells the two readings apart, tuned on the sample texts of
// tests/data/dxf_code_pages (tuning set); Japanese evidence counts up, Western down.
constexpr int kFullWidthKana = 5;     // kana and full-width symbols (lead 0x81-0x84)
constexpr int kCircledAndUnits = 12;  // ①, ㈱, ㎡ (lead 0x87)
constexpr int kCommonKanji = 2;       // lead 0x88-0x98
constexpr int kKanjiTrailNoLetter = 3;  // ...whose trail byte is no ASCII letter
constexpr int kUserDefined = -3;      // lead 0xEB-0xFC: no text a survey program writes
constexpr int kHalfWidthRun = 2;      // a half-width kana beside another
constexpr int kSoundMark = 4;         // ﾞ or ﾟ after a kana that takes it
constexpr int kLongVowel = 2;         // ｰ after a kana
constexpr int kHalfWidthInWord = -3;  // one between ASCII letters: an accented letter
constexpr int kPageLacks = 5;         // a byte the header's page has no character for
constexpr int kLetterInWord = -1;     // an accented letter in an ASCII word of 3 or more
constexpr int kLetterBesideLetter = -2;  // a letter of the page beside another one
constexpr int kPunctuation = -3;      // the page's punctuation beside no stray symbol

bool TakesVoicedMark(unsigned char c) { return (c >= 0xB6 && c <= 0xC4) || (c >= 0xCA && c <= 0xCE) || c == 0xB3; }
bool TakesSemiVoicedMark(unsigned char c) { return c >= 0xCA && c <= 0xCE; }
}  // namespace

int JapaneseTextVote(std::string_view text, const char* charset) {
    if (!IsCp932Text(text)) return -1;
    const PageTable& page = TableOf(charset);
    auto cp = [&](unsigned char c) { return c < 0x80 ? int32_t{c} : page.codePoint[c - 0x80]; };
    auto symbol = [&](unsigned char c) { return c >= 0x80 && (cp(c) < 0 || !IsLetter(cp(c))); };
    auto highLetter = [&](unsigned char c) { return c >= 0x80 && cp(c) >= 0 && IsLetter(cp(c)); };
    auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : ' '; };
    const size_t n = text.size();
    int score = 0;
    // The header's reading.
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = at(i);
        if (c < 0x80) continue;
        const int32_t u = cp(c);
        if (u < 0) {
            score += kPageLacks;
            continue;
        }
        const unsigned char prev = i > 0 ? at(i - 1) : ' ', next = at(i + 1);
        if (symbol(prev) || symbol(next)) continue;
        if (IsLetter(u)) {
            if (IsAsciiLetter(prev) || IsAsciiLetter(next)) {
                size_t first = i, last = i;
                while (first > 0 && (IsAsciiLetter(at(first - 1)) || highLetter(at(first - 1)))) --first;
                while (last + 1 < n && (IsAsciiLetter(at(last + 1)) || highLetter(at(last + 1)))) ++last;
                if (last - first + 1 >= 3) score += kLetterInWord;
            } else if (highLetter(prev) || highLetter(next)) {
                score += kLetterBesideLetter;
            }
        } else if (IsWesternPunctuation(u)) {
            score += kPunctuation;
        }
    }
    // The Japanese reading.
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = at(i);
        if (IsCp932LeadByte(c)) {
            const unsigned char trail = at(i + 1);
            if (c <= 0x84) score += kFullWidthKana;
            else if (c == 0x87) score += kCircledAndUnits;
            else if (c >= 0x88 && c <= 0x98) score += kCommonKanji + (IsAsciiLetter(trail) ? 0 : kKanjiTrailNoLetter);
            else if (c >= 0xEB) score += kUserDefined;
            ++i;
            continue;
        }
        if (!IsHalfWidthKana(c)) continue;
        const unsigned char prev = i > 0 ? at(i - 1) : ' ', next = at(i + 1);
        if ((c == 0xDE && TakesVoicedMark(prev)) || (c == 0xDF && TakesSemiVoicedMark(prev))) score += kSoundMark;
        else if (c == 0xB0 && prev >= 0xA6 && prev <= 0xDD) score += kLongVowel;
        else if (IsHalfWidthKana(prev) || IsHalfWidthKana(next)) score += kHalfWidthRun;
        else if (IsAsciiLetter(prev) && IsAsciiLetter(next)) score += kHalfWidthInWord;
    }
    return (score > 0) - (score < 0);
}

void DxfDrawingVotes::Add(std::string_view text) {
    if (!HasHighByte(text) || m_texts.size() >= kMaxTexts) return;
    m_texts.emplace_back(text);
}

DxfTextEncoding DxfDrawingVotes::Decide(const DxfTextEncoding& header) const {
    if (header.kind != DxfTextEncoding::kSingleByte) return header;
    int japanese = 0, western = 0;
    for (const std::string& t : m_texts) {
        const int v = JapaneseTextVote(t, header.charset);
        japanese += v > 0;
        western += v < 0;
    }
    if (japanese <= western) return header;
    DxfTextEncoding e;
    e.kind = DxfTextEncoding::kCp932;
    return e;
}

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
    const std::string_view digits = v.substr(2);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // Any number of digits: a version beyond int64 is later than 2007 too.
    int64_t n = 0;
    return !ParseIntegerField(digits, 0, INT64_MAX, &n) || n >= 1021;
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
               SingleByteToUtf8(line, encoding.charset, converted)) {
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
