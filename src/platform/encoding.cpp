#include "platform/encoding.h"

#include <errno.h>
#include <iconv.h>

#include "platform/utf8_character.h"

namespace {
// Converts with iconv; on an unconvertible sequence writes `replacement` and skips
// `skip` input bytes (one character's worth is guessed by the caller's rule).
enum class Unit { kCp932, kUtf8, kByte };

// The character a decoder holds back: glibc's Hebrew and Vietnamese pages wait for a
// combining mark that may follow the last letter.
void Flush(iconv_t cd, std::string& out) {
    char buf[64];
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, dst - buf);
}

// How many bytes one unreadable CP932 character takes: a lead byte with a byte of the
// trail range after it is one character of two; any other byte stands alone, so that a
// delimiter or line end after a cut character is kept.
size_t Cp932Unreadable(const char* at, size_t left) {
    const unsigned char c = static_cast<unsigned char>(at[0]);
    if (!IsCp932LeadByte(c) || left < 2) return 1;
    const unsigned char t = static_cast<unsigned char>(at[1]);
    return IsCp932TrailByte(t) ? 2 : 1;
}

std::string Convert(std::string_view in, const char* to, const char* from,
                    const std::string& replacement, Unit unit, bool* known = nullptr,
                    bool* replaced = nullptr) {
    std::string out;
    if (replaced) *replaced = false;
    iconv_t cd = iconv_open(to, from);
    if (known) *known = cd != (iconv_t)-1;
    if (cd == (iconv_t)-1) return std::string(in);
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, dst - buf);
        if (r == (size_t)-1) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace one character and go on, after what came before.
            Flush(cd, out);
            out += replacement;
            if (replaced) *replaced = true;
            size_t skip = 1;
            if (unit == Unit::kCp932) skip = Cp932Unreadable(src, srcLeft);
            // A whole character CP932 has no code for, or else the longest start of one that
            // could still become a character: the bytes after it, a delimiter perhaps, are
            // read on their own.
            else if (unit == Unit::kUtf8) skip = ReadUtf8Character(std::string_view(src, srcLeft), 0).length;
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    Flush(cd, out);
    iconv_close(cd);
    return out;
}

}  // namespace

Utf8Character ReadUtf8Character(std::string_view text, size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return {c, 1};
    size_t length = 0;
    // The second byte's range rules out the overlong forms, the surrogates and the codes
    // past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return {-1, 1};
    }
    int32_t code = c & (0x7F >> length);
    size_t k = 1;
    for (; k < length && at + k < text.size(); ++k) {
        const unsigned char t = static_cast<unsigned char>(text[at + k]);
        if (k == 1 ? (t < low || t > high) : (t & 0xC0) != 0x80) return {-1, k};
        code = code << 6 | (t & 0x3F);
    }
    if (k < length) return {-1, k};
    return {code, length};
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const Utf8Character c = ReadUtf8Character(text, i);
        if (c.codePoint < 0) return false;
        i += c.length;
    }
    return true;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    return Convert(cp932, "UTF-8", "CP932", "\xEF\xBF\xBD", Unit::kCp932);
}

std::string Utf8ToCp932(std::string_view utf8) {
    return Convert(utf8, "CP932", "UTF-8", "?", Unit::kUtf8);
}

bool Cp932HasEvery(std::string_view utf8) {
    bool replaced = false;
    Convert(utf8, "CP932", "UTF-8", "?", Unit::kUtf8, nullptr, &replaced);
    return !replaced;
}

bool IsCp932Text(std::string_view bytes) {
    bool replaced = false;
    Convert(bytes, "UTF-8", "CP932", "\xEF\xBF\xBD", Unit::kCp932, nullptr, &replaced);
    return !replaced;
}

bool SingleByteToUtf8(std::string_view text, const char* charset, std::string& utf8) {
    bool known = false;
    std::string out = Convert(text, "UTF-8", charset, "\xEF\xBF\xBD", Unit::kByte, &known);
    if (known) utf8 = std::move(out);
    return known;
}

std::string Cp932OrUtf8ToUtf8(std::string_view bytes) {
    std::string decoded = Cp932ToUtf8(bytes);
    const bool cp932Reads = decoded.find("\xEF\xBF\xBD") == std::string::npos;
    if (!cp932Reads && IsValidUtf8(bytes)) return std::string(bytes);
    return decoded;
}

std::string PathToUtf8(std::string_view path) {
    return IsValidUtf8(path) ? std::string(path) : Cp932ToUtf8(path);
}

size_t Cp932PrefixLength(std::string_view text, size_t limit) {
    size_t i = 0;
    while (i < text.size() && i < limit) {
        const size_t width =
            IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (i + width > limit) break;
        i += width;
    }
    return i;
}

size_t WithoutHalfCharacterAtEnd(std::string_view text) {
    const size_t n = text.size();
    if (n > 0 && Cp932PrefixLength(text, n - 1) == n - 1 && IsCp932LeadByte(static_cast<unsigned char>(text[n - 1])))
        return n - 1;
    return n;
}
