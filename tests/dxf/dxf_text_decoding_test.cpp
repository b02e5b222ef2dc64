// Texts of drawings in other encodings than CP932: the header's choice, "\U+XXXX" escapes,
// and what is kept as it stands.
#include <gtest/gtest.h>

#include "dxf/dxf_text_decoding.h"

namespace {

TEST(DxfTextDecoding, LinesBecomeCp932) {
    const DxfTextEncoding cp932 = DxfTextEncodingOf("AC1015", "ANSI_932");
    const DxfTextEncoding utf8 = DxfTextEncodingOf("AC1024", "ANSI_1252");
    const DxfTextEncoding latin = DxfTextEncodingOf("AC1009", "ansi_1252");
    const DxfTextEncoding none = DxfTextEncodingOf("", "");
    struct Row {
        const char* what;
        const DxfTextEncoding& encoding;
        std::string in;
        std::string out;  // empty: the line stays as it is
    };
    // CP932 bytes from the code page's table: 基 8AEE, ソ 835C, ① 8740; the Western
    // texts' CP932 bytes from Python's cp1252 and cp932 codecs.
    const Row rows[] = {
        {"escapes in a CP932 drawing", cp932, "\\U+57fa=\\u+2460", "\x8a\xee=\x87\x40"},
        {"a trail byte that is a backslash", cp932, "\x83\x5cU+57fa", ""},
        {"escape after a trail backslash", cp932, "\x83\x5c\\U+57FA", "\x83\x5c\x8a\xee"},
        {"an escape CP932 lacks", none, "a\\U+00e9b", "a?b"},
        {"a surrogate pair", none, "\\U+D842\\U+DFB7", "?"},
        {"not an escape", none, "\\U+57g0 \\P", ""},
        {"UTF-8 of 2007 and later", utf8, "\xe5\x9f\xba\xe2\x91\xa0\xc3\xa9", "\x8a\xee\x87\x40?"},
        {"UTF-8 with an escape", utf8, "\xe5\x9f\xba\\U+2460", "\x8a\xee\x87\x40"},
        {"CP932 bytes in a drawing that says UTF-8", utf8, "\x8a\xee", ""},
        {"a Windows 1252 drawing", latin, "caf\xe9 \\U+57fa", "caf? \x8a\xee"},
        // Japanese texts under a Western header: the header's reading would lose
        // characters CP932 lacks, the bytes are CP932 text with a double-byte character.
        {"基準点① under ANSI_1252", latin, "\x8a\xee\x8f\x80\x93\x5f\x87\x40", ""},
        {"基① and an escape under ANSI_1252", latin, "\x8a\xee\\U+2460\x87\x40", "\x8a\xee\x87\x40\x87\x40"},
        {"Western texts CP932 has: ±20°", latin, "\xb1" "20\xb0", "\x81\x7d" "20\x81\x8b"},
        {"§3 ×2", latin, "\xa7" "3 \xd7" "2", "\x81\x98" "3 \x81\x7e" "2"},
        {"‰A, though 陰 in CP932", latin, "\x89\x41", "\x81\xf1" "A"},
        {"©: no double-byte character", latin, "\xa9", "?"},
        {"Müller: no CP932 text", latin, "M\xfcller", "M?ller"},
        {"CP932 bytes when no code page is named", none, "\x8a\xee\x87\x40", ""},
        {"plain ASCII", utf8, "LINE", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string out = "untouched";
        const bool changed = DecodeDxfText(r.in, r.encoding, out);
        EXPECT_EQ(changed, !r.out.empty());
        EXPECT_EQ(out, r.out.empty() ? "untouched" : r.out);
    }
}

}  // namespace
