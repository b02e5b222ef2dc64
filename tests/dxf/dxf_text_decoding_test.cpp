// Texts of drawings in other encodings than CP932: the header's choice, "\U+XXXX" escapes,
// and what is kept as it stands.
#include <gtest/gtest.h>

#include "dxf/dxf_text_decoding.h"
#include "platform/encoding.h"
#include "../support/random_count.h"

#include <iconv.h>

#include <fstream>
#include <random>
#include "../support/test_data.h"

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
        // Under a single-byte header every text is read as its page says (the drawing as a
        // whole decides whether that is CP932, see DxfDrawingVotes).
        {"Western texts CP932 has: ±20°", latin, "\xb1" "20\xb0", "\x81\x7d" "20\x81\x8b"},
        {"Müller: no CP932 text", latin, "M\xfcller", "M?ller"},
        {"Flächen", latin, "Fl\xe4" "chen", "Fl?chen"},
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

const std::filesystem::path kDataDir = TestData("");

std::string Unhex(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        bytes += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    }
    return bytes;
}

struct Word {
    std::string bytes;  // in the list's page
    std::string utf8;
};

// A word list under tests/data: its page, as a drawing names it, and the texts. A missing
// list fails the test.
std::vector<Word> ReadWords(const std::string& file, std::string& page) {
    std::ifstream in(kDataDir / file, std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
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

// The encoding a drawing with these texts under `page` is read in.
DxfTextEncoding DrawingEncoding(const std::vector<const Word*>& texts, const std::string& page) {
    DxfDrawingVotes votes;
    for (const Word* w : texts) votes.Add(w->bytes);
    return votes.Decide(DxfTextEncodingOf("AC1015", page));
}

std::string Decoded(const std::string& line, const DxfTextEncoding& e) {
    std::string out;
    return DecodeDxfText(line, e, out) ? out : line;
}

// The UTF-8 text in `charset`, by iconv.
std::string Encoded(std::string_view utf8, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    std::string in(utf8), out(utf8.size() * 4 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t left = in.size(), room = out.size();
    EXPECT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<size_t>(-1)) << utf8;
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

// The Western headers a Japanese drawing may carry, and the language groups written in them.
const char* const kWesternHeaders[] = {"ANSI_1250", "ANSI_1251", "ANSI_1252", "ANSI_1253", "ANSI_1254", "ANSI_1257"};
const char* const kSingleByteGroups[] = {"western", "central", "cyrillic", "greek", "turkish",
                                         "baltic",  "arabic",  "hebrew",   "thai"};

// Real words of each single-byte language group (the dictionary words of the earlier
// per-text rule), each alone in a drawing under its own page: read as that page says.
TEST(DxfTextDecoding, WordsOfSingleBytePagesKeepTheirPage) {
    const char* groups[] = {"western", "nordic", "central", "greek",      "cyrillic", "turkish",
                            "baltic",  "thai",   "arabic",  "vietnamese", "hebrew"};
    for (const char* g : groups) {
        SCOPED_TRACE(g);
        std::string page;
        const auto words = ReadWords(std::string("text_encodings/words_") + g + ".txt", page);
        ASSERT_GE(words.size(), 300u);
        int misread = 0;
        std::string examples;
        for (const Word& w : words) {
            const DxfTextEncoding e = DrawingEncoding({&w}, page);
            ASSERT_NE(e.kind, DxfTextEncoding::kUtf8);
            if (Decoded(w.bytes, e) == Utf8ToCp932(w.utf8)) continue;
            ++misread;
            if (examples.size() < 200) examples += " " + w.utf8;
        }
        const double rate = 100.0 * misread / words.size();
        std::printf("%-11s %s: %d of %zu one-word drawings misread (%.1f %%)\n", g, page.c_str(), misread, words.size(), rate);
        EXPECT_LE(rate, 2.0) << examples;
    }
}

// The texts of the issue: a Japanese survey drawing under each Western header, and Western
// drawings whose own punctuation once read as Japanese, each a drawing of a few texts.
TEST(DxfTextDecoding, DrawingsOfTheReportedTextsReadInTheirWritersPage) {
    const auto enc = [](const char* utf8, const char* charset) { return Word{Encoded(utf8, charset), utf8}; };
    const std::vector<Word> japanese = {
        enc("ｶﾞｰﾄﾞﾚｰﾙ186", "CP932"), enc("KBM192 ｶﾞｰﾄﾞﾚｰﾙ", "CP932"), enc("B-44 右", "CP932"),
        enc("No.5杭", "CP932"),      enc("A棟", "CP932"),             enc("B-2区", "CP932"),
        enc("D147号", "CP932"),      enc("No.186+19.55 右", "CP932")};
    for (const char* header : kWesternHeaders) {
        SCOPED_TRACE(header);
        std::vector<const Word*> all;
        for (const Word& w : japanese) all.push_back(&w);
        EXPECT_EQ(DrawingEncoding(all, header).kind, DxfTextEncoding::kCp932);
        // Each pair of them alone, too.
        for (size_t i = 0; i + 1 < japanese.size(); ++i)
            EXPECT_EQ(DrawingEncoding({&japanese[i], &japanese[i + 1]}, header).kind, DxfTextEncoding::kCp932)
                << japanese[i].utf8 << " " << japanese[i + 1].utf8;
    }
    struct Western {
        const char* page;
        const char* charset;
        std::vector<const char*> texts;
    };
    const Western western[] = {
        {"ANSI_1252", "CP1252", {"Trophäe–conversível", "Jérôme’s", "„Pará“"}},
        {"ANSI_1252", "CP1252", {"Jérôme’s"}},
        {"ANSI_1250", "CP1250", {"Šoštanj", "Žalec—Celje", "„Brežice“"}},
        {"ANSI_1256", "CP1256", {"اصفهان", "کرمانشاه", "گرگان", "لاهور"}},
    };
    for (const Western& w : western) {
        std::vector<Word> words;
        for (const char* t : w.texts) words.push_back(enc(t, w.charset));
        std::vector<const Word*> all;
        for (const Word& x : words) all.push_back(&x);
        const DxfTextEncoding e = DrawingEncoding(all, w.page);
        ASSERT_EQ(e.kind, DxfTextEncoding::kSingleByte) << w.texts[0];
        for (const Word& x : words) EXPECT_EQ(Decoded(x.bytes, e), Utf8ToCp932(x.utf8)) << x.utf8;
    }
}

// The drawing-wide decision judged on the held-out texts (tests/data/dxf_code_pages, sources
// the rule was not tuned on): every Japanese drawing of 16 or more texts with a byte beyond
// ASCII under every Western header is read as CP932, every such Western drawing by its
// header; drawings of only one to three such texts (a mostly ASCII drawing) get their rates
// per group. (Between those, a drawing of eight such texts was seen misread once in some
// 20,000.)
TEST(DxfTextDecoding, HeldOutDrawingsAreReadInTheirWritersPage) {
    std::string japanesePage;
    const auto japanese = ReadWords("dxf_code_pages/held_out_japanese.txt", japanesePage);
    ASSERT_GE(japanese.size(), 1000u);
    std::mt19937 rng(68);
    const int drawings = testsupport::RandomCaseCount(200);
    auto draw = [&](const std::vector<Word>& from, int count) {
        std::vector<const Word*> texts;
        for (int i = 0; i < count; ++i) texts.push_back(&from[rng() % from.size()]);
        return texts;
    };
    for (const char* header : kWesternHeaders) {
        SCOPED_TRACE(header);
        for (int d = 0; d < drawings; ++d) {
            const auto texts = draw(japanese, 16 + static_cast<int>(rng() % 40));
            ASSERT_EQ(DrawingEncoding(texts, header).kind, DxfTextEncoding::kCp932) << texts[0]->utf8;
            for (const Word* w : texts) ASSERT_EQ(Decoded(w->bytes, DrawingEncoding(texts, header)), w->bytes);
        }
    }
    for (const char* g : kSingleByteGroups) {
        SCOPED_TRACE(g);
        std::string page;
        const auto words = ReadWords(std::string("dxf_code_pages/held_out_") + g + ".txt", page);
        ASSERT_GE(words.size(), 400u);
        for (int d = 0; d < drawings; ++d) {
            const auto texts = draw(words, 16 + static_cast<int>(rng() % 40));
            const DxfTextEncoding e = DrawingEncoding(texts, page);
            ASSERT_EQ(e.kind, DxfTextEncoding::kSingleByte) << texts[0]->utf8;
            for (const Word* w : texts) ASSERT_EQ(Decoded(w->bytes, e), Utf8ToCp932(w->utf8)) << w->utf8;
        }
    }
    // Small drawings: the share read right per group, at least what the held-out set showed
    // when the rule was fixed (one text: 88-93 % Japanese, 97-100 % Western).
    const int small = testsupport::RandomCaseCount(1000);
    for (int count = 1; count <= 3; ++count) {
        for (const char* g : kSingleByteGroups) {
            std::string page;
            const auto words = ReadWords(std::string("dxf_code_pages/held_out_") + g + ".txt", page);
            int japaneseRight = 0, westernRight = 0;
            for (int d = 0; d < small; ++d) {
                japaneseRight += DrawingEncoding(draw(japanese, count), page).kind == DxfTextEncoding::kCp932;
                westernRight += DrawingEncoding(draw(words, count), page).kind == DxfTextEncoding::kSingleByte;
            }
            const double j = 100.0 * japaneseRight / small, w = 100.0 * westernRight / small;
            std::printf("%d text(s) under %-9s Japanese read as CP932 %5.1f %%, %-8s read by the header %5.1f %%\n",
                        count, page.c_str(), j, g, w);
            EXPECT_GE(j, count == 1 ? 85.0 : 80.0) << g;
            EXPECT_GE(w, count == 1 ? 96.0 : 93.0) << g;
        }
    }
}

}  // namespace
