// Texts of drawings in other encodings than CP932: the header's choice, "\U+XXXX" escapes,
// and what is kept as it stands.
#include <gtest/gtest.h>

#include "dxf/dxf_text_decoding.h"
#include "platform/encoding.h"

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
        // characters CP932 lacks, the bytes read as Japanese.
        {"基準点① under ANSI_1252", latin, "\x8a\xee\x8f\x80\x93\x5f\x87\x40", ""},
        {"基① and an escape under ANSI_1252", latin, "\x8a\xee\\U+2460\x87\x40", "\x8a\xee\x87\x40\x87\x40"},
        {"Western texts CP932 has: ±20°", latin, "\xb1" "20\xb0", "\x81\x7d" "20\x81\x8b"},
        {"§3 ×2", latin, "\xa7" "3 \xd7" "2", "\x81\x98" "3 \x81\x7e" "2"},
        {"‰A, though 陰 in CP932", latin, "\x89\x41", "\x81\xf1" "A"},
        {"©: no double-byte character", latin, "\xa9", "?"},
        {"Müller: no CP932 text", latin, "M\xfcller", "M?ller"},
        // CP932 text by chance: an accented letter is a lead byte, a letter after it a trail.
        {"Höhe 12, though H + a user-defined character + e 12", latin, "H\xf6he 12", "H?he 12"},
        {"très, though tr鑚", latin, "tr\xe8s", "tr?s"},
        {"Flächen, though Fl臘hen", latin, "Fl\xe4" "chen", "Fl?chen"},
        {"najkožovitejšieho: two kanji apart", DxfTextEncodingOf("AC1009", "ANSI_1250"),
         "najko\x9eovitej\x9aieho", "najko?ovitej?ieho"},
        {"Œuvre: one kanji beside letters", latin, "\x8cuvre", "?uvre"},
        {"橋 alone", latin, "\x8b\xb4", ""},
        {"3号: one kanji, no letter", latin, "3\x8d\x86", ""},
        {"ソ: kana", latin, "a\x83\x5c", ""},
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

namespace {

const std::filesystem::path kDataDir = std::filesystem::path(NOSTREL_SOURCE_DIR) / "tests/data/text_encodings";

std::string Unhex(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

struct Word {
    std::string bytes;  // in the list's page, by Python's codec
    std::string utf8;
};

// A word list of tests/data/text_encodings: its page, as a drawing names it, and the words.
std::vector<Word> ReadWords(const std::string& group, std::string& page) {
    std::ifstream in(kDataDir / ("words_" + group + ".txt"), std::ios::binary);
    std::vector<Word> words;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# page ", 0) == 0) {
            page = line.substr(7);
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) words.push_back({Unhex(line.substr(0, tab)), line.substr(tab + 1)});
    }
    return words;
}

std::string Decoded(const std::string& line, const DxfTextEncoding& e) {
    std::string out;
    return DecodeDxfText(line, e, out) ? out : line;
}

// Real words of each single-byte language group, under their own page: read as that page
// says (a letter CP932 lacks as '?'), not as Japanese, for all but a few.
TEST(DxfTextDecoding, WordsOfSingleBytePagesKeepTheirPage) {
    const char* groups[] = {"western", "nordic", "central", "greek",      "cyrillic", "turkish",
                            "baltic",  "thai",   "arabic",  "vietnamese", "hebrew"};
    for (const char* g : groups) {
        SCOPED_TRACE(g);
        std::string page;
        const auto words = ReadWords(g, page);
        ASSERT_GE(words.size(), 300u);
        const DxfTextEncoding e = DxfTextEncodingOf("AC1015", page);
        ASSERT_EQ(e.kind, DxfTextEncoding::kSingleByte);
        int misread = 0;
        std::string examples;
        for (const Word& w : words) {
            if (Decoded(w.bytes, e) == Utf8ToCp932(w.utf8)) continue;
            ++misread;
            if (examples.size() < 200) examples += " " + w.utf8;
        }
        const double rate = 100.0 * misread / words.size();
        std::printf("%-11s %s: %d of %zu words misread (%.1f %%)\n", g, page.c_str(), misread, words.size(), rate);
        EXPECT_LE(rate, 2.0) << examples;
    }
}

// Japanese texts under the Western header many programs write whatever the texts are.
TEST(DxfTextDecoding, JapaneseUnderAWesternHeaderKeepsItsBytes) {
    std::string page;
    const auto words = ReadWords("japanese", page);
    ASSERT_GE(words.size(), 300u);
    const DxfTextEncoding e = DxfTextEncodingOf("AC1015", "ANSI_1252");
    int recovered = 0, needed = 0;
    std::string lost;
    for (const Word& w : words) {
        std::string westernUtf8;
        ASSERT_TRUE(SingleByteToUtf8(w.bytes, "CP1252", westernUtf8));
        // Texts the Western reading holds in CP932 too stay Western (±, ×, §).
        if (Cp932HasEvery(westernUtf8)) continue;
        ++needed;
        if (Decoded(w.bytes, e) == w.bytes) ++recovered;
        else lost += " " + w.utf8;
    }
    const double rate = 100.0 * recovered / needed;
    std::printf("japanese under ANSI_1252: %d of %d recovered (%.1f %%)\n", recovered, needed, rate);
    EXPECT_GE(rate, 95.0) << lost;
}

}  // namespace
