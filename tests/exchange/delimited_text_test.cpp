// Free text points (comma or blank separated, colour and intensity records) and
// latitude/longitude lines projected into a plane zone, the zones checked against PROJ.
#include <gtest/gtest.h>

#include "../support/bad_number_fields.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"

#include <cmath>
#include <iomanip>
#include <iterator>
#include <random>
#include <cstdio>
#include <sstream>
#include <string>

#include "exchange/delimited_text.h"
#include "exchange/import_request.h"
#include "exchange/point_file_reader.h"
#include "import_test_support.h"
#include "model/geodesy.h"
#include "model/rnd_file.h"
#include "model/zone_dialog.h"
#include "platform/encoding.h"
#include "platform/text_io.h"

namespace {

using importtest::ImportFixture;
using importtest::RunCommand;

class DelimitedText : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        ResetImportChoices();
        SetImportZoneDialog(nullptr);
        g_planeZone = 0;
        g_useWorldDatum = 1;
    }
    void TearDown() override {
        SetImportZoneDialog(nullptr);
        ImportFixture::TearDown();
    }
    int32_t ReadText(const std::string& text, int32_t takeZero = 0, ImportSkippedLines* skipped = nullptr) {
        return ReadDelimitedPointText(Write("in.txt", text), takeZero, 3, 0, 5, skipped);
    }
    // The text read as one point equal to `want`, no line skipped.
    void ExpectOnePoint(const std::string& text, int32_t takeZero, const RandomPoint& want) {
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadText(text, takeZero, &skipped), 0);
        EXPECT_EQ(skipped.count, 0);
        ASSERT_EQ(g_pointCount, 1);
        EXPECT_EQ(g_points[1].x, want.x);
        EXPECT_EQ(g_points[1].y, want.y);
        EXPECT_EQ(g_points[1].z, want.z);
        EXPECT_STREQ(g_points[1].name, want.name);
        EXPECT_EQ(g_points[1].multiUse, want.multiUse);
    }
    // `count` comma lines of X, Y, Z and a name read as `witness` (a CSV witness's output)
    // gives them, none listed; the names holding a comma are counted.
    void ExpectNamedLinesAsWitness(const std::string& text, std::istream& witness, int32_t count) {
        SCOPED_TRACE(text);
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadDelimitedPointText(Write("named.csv", text), 1, 3, 0, 5, &skipped), 0);
        EXPECT_EQ(skipped.count, 0);
        EXPECT_EQ(g_pointCount, count);
        EXPECT_GT(importtest::ExpectPointsAsCsvWitness(witness, 1, count), 0);
    }
    int32_t ReadLatLong(const std::string& text, int32_t takeZero = 0) {
        return ReadLatLongPointFile(Write("ll.csv", text), takeZero, 3, 0, 5);
    }
};

TEST_F(DelimitedText, LineShapes) {
    const std::string kijun = Utf8ToCp932("基準点");
    struct Case {
        std::string line;
        int32_t swap, takeZero, points;
        std::string name;
        double x, y, z;
        int32_t intensity;
    };
    const Case cases[] = {
        {"10.5,20.25,3.0,P1", 0, 0, 1, "P1", 10.5, 20.25, 3, 0},
        {"10.5,20.25,3.0,P1", 1, 0, 1, "P1", 20.25, 10.5, 3, 0},
        {"10 20 3 " + kijun, 0, 0, 1, kijun, 10, 20, 3, 0},
        {"10,20,3," + kijun, 0, 0, 1, kijun, 10, 20, 3, 0},
        {"10,20,,P2", 0, 0, 0, "", 0, 0, 0, 0},
        {"10,20,,P2", 0, 1, 1, "P2", 10, 20, 0, 0},
        {"10,20,,P2", 1, 1, 1, "P2", 20, 10, 0, 0},
        {"10,20,3,,", 0, 0, 1, "", 10, 20, 3, 0},
        // Empty fields keep their columns: the fifth holds no name, an empty Y no position.
        {"10,20,,,P", 0, 1, 1, "", 10, 20, 0, 0},
        {"7,8,9,,P9", 0, 1, 1, "", 7, 8, 9, 0},
        {"   10   20   3.5", 0, 0, 1, "", 10, 20, 3.5, 0},
        {"10,20,3", 0, 0, 1, "", 10, 20, 3, 0},
        {"10;20;3", 0, 1, 0, "", 0, 0, 0, 0},
        {"10 20 3 50 255 128 0", 0, 0, 1, "#FF8000", 10, 20, 3, 50},
        {"10,20,3,50,255,128,0", 1, 0, 1, "#FF8000", 20, 10, 3, 50},
        {"10 20 3 \"A B\"", 0, 0, 1, "\"A", 10, 20, 3, 0},  // blank fields: the name ends at its blank
        // Quoted as CSV writers quote fields; tabs padding a name.
        {"\"10.5\",\"20.25\", \"3.0\" ,\"P1\"", 0, 0, 1, "P1", 10.5, 20.25, 3, 0},
        {"10,20,\"\",P2", 0, 1, 0, "", 0, 0, 0, 0},
        {"10,20,3,\tP3\t", 0, 0, 1, "P3", 10, 20, 3, 0},
        {"10,,20,\tP4", 0, 1, 0, "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        InitDataModel();
        g_importRequest.swapXY = c.swap;
        for (const char* end : {"\n", "\r\n"}) {
            const int32_t before = g_pointCount;
            ASSERT_EQ(ReadText(c.line + end, c.takeZero), 0) << c.line;
            ASSERT_EQ(g_pointCount - before, c.points) << c.line;
            if (c.points == 0) continue;
            const RandomPoint& p = g_points[g_pointCount];
            EXPECT_EQ(std::string(p.name), CleanImportName(c.name)) << c.line;
            EXPECT_EQ(p.x, c.x) << c.line;
            EXPECT_EQ(p.y, c.y) << c.line;
            EXPECT_EQ(p.z, c.z) << c.line;
            EXPECT_EQ(p.multiUse, c.intensity) << c.line;
        }
        ExpectConsistent();
    }
}

// Each number of a colour record in turn (X, Y, Z, intensity, red, green, blue) replaced by
// a field that is no number, or a colour level outside 0 to 255: the line gives no point
// and is listed; the lines around it are read.
TEST_F(DelimitedText, ColourRecordFieldThatIsNoNumberSkipsItsLine) {
    const char* good[7] = {"10", "20", "3", "50", "255", "128", "0"};
    std::vector<std::string> bad;
    for (const std::string& b : testsupport::AllBadNumberFields())
        // An empty field reads 0 here; a comma splits the field in two.
        if (b.find_first_not_of(' ') != std::string::npos && b.find(',') == std::string::npos) bad.push_back(b);
    for (int k = 0; k < 7; ++k) {
        std::vector<std::string> fields = bad;
        if (k >= 4) fields.insert(fields.end(), {"256", "-1", "12.5", "1e3"});
        for (const std::string& field : fields) {
            SCOPED_TRACE(std::to_string(k) + " [" + field + "]");
            std::string line;
            for (int i = 0; i < 7; ++i) line += (i ? "," : "") + (i == k ? field : std::string(good[i]));
            InitDataModel();
            ImportSkippedLines skipped;
            ASSERT_EQ(ReadText("1,2,3,50,1,2,3\n" + line + "\n4,5,6,50,4,5,6\n", 0, &skipped), 0);
            ASSERT_EQ(g_pointCount, 2);
            EXPECT_STREQ(g_points[1].name, "#010203");
            EXPECT_STREQ(g_points[2].name, "#040506");
            EXPECT_EQ(skipped.count, 1);
            ASSERT_EQ(skipped.lineNumbers.size(), 1u);
            EXPECT_EQ(skipped.lineNumbers[0], 2);
            for (int32_t i = 1; i <= g_pointCount; ++i)
                EXPECT_TRUE(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z));
        }
    }
    // Levels written as whole numbers with a fraction part are the same levels.
    InitDataModel();
    ASSERT_EQ(ReadText("1,2,3,50,255.0,128.00, 0 \n"), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_STREQ(g_points[1].name, "#FF8000");
}

// A coordinate the point file cannot hold (X and Y in 14 columns with 4 decimals, Z in 10
// with 3) would refuse every later save of the document: its line is listed with the lines
// of text, and the writer takes every point that was read.
TEST_F(DelimitedText, CoordinateThePointFileCannotHoldSkipsItsLine) {
    const struct {
        const char* value;
        bool plan, height;  // held in an X or Y column, in the Z column
    } cases[] = {
        {"999999999.9999", true, false},  {"999999999.99994", true, false}, {"1000000000", false, false},
        {"-99999999.9999", true, false},   {"-100000000", false, false},     {"999999.999", true, true},
        {"999999.9994", true, true},      {"1000000", true, false},         {"-99999.999", true, true},
        {"-100000", true, false},         {"1e200", false, false},          {"-1e308", false, false},
        {"1e308", false, false},          {"1e-300", true, true},
    };
    for (int k = 0; k < 3; ++k) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(k) + " [" + c.value + "]");
            std::string line;
            for (int i = 0; i < 3; ++i) line += (i ? "," : "") + (i == k ? std::string(c.value) : "7");
            InitDataModel();
            ClearRecordedMessages();
            ImportSkippedLines skipped;
            ASSERT_EQ(ReadText("1,2,3,A\n" + line + ",B\n4,5,6,C\n", 0, &skipped), 0);
            const bool held = k < 2 ? c.plan : c.height;
            ASSERT_EQ(g_pointCount, held ? 3 : 2);
            EXPECT_STREQ(g_points[g_pointCount].name, "C");
            EXPECT_EQ(skipped.count, held ? 0 : 1);
            if (!held) {
                EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{2}));
            }
            EXPECT_FALSE(RefuseRndPointNotFitting());
            EXPECT_TRUE(RecordedMessages().empty());
        }
    }
}

TEST_F(DelimitedText, HeaderLineIsListedNotAPoint) {
    ImportSkippedLines skipped;
    ASSERT_EQ(ReadText("X,Y,Z,Name\r\n1,2,3,A\r\n", 1, &skipped), 0);
    EXPECT_EQ(g_pointCount, 1);
    EXPECT_EQ(skipped.count, 1);
}

// A spreadsheet's "CSV UTF-8" starts with a byte order mark: the first line is read as
// the others are, and the UTF-8 names arrive as the CP932 the records hold. The
// latitude/longitude lines likewise.
TEST_F(DelimitedText, ByteOrderMarkIsNoPartOfTheFirstLine) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string kijun = Utf8ToCp932("基準点");
    const struct {
        std::string line, name;
    } cases[] = {
        {"10.5,20.25,3.0,基準点", kijun}, {"10.5 20.25 3.0 基準点", kijun}, {"10.5,20.25,3.0", ""}};
    for (const auto& [line, name] : cases) {
        SCOPED_TRACE(line);
        InitDataModel();
        ImportSkippedLines skipped;
        // The second file appended to the first, its mark with it.
        ASSERT_EQ(ReadText(bom + line + "\r\n" + line + "\r\n" + bom + line + "\r\n", 0, &skipped), 0);
        EXPECT_EQ(skipped.count, 0);
        ASSERT_EQ(g_pointCount, 3);
        for (int32_t i = 1; i <= 3; ++i) {
            EXPECT_EQ(g_points[i].x, 10.5);
            EXPECT_EQ(g_points[i].y, 20.25);
            EXPECT_EQ(g_points[i].z, 3.0);
            EXPECT_EQ(Name(i), name);
        }
    }
    InitDataModel();
    ASSERT_EQ(ReadLatLong(bom + ",,基準点,35-41-22.5,139-45-30.0,12.3\r\n"), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(Name(1), kijun);
}

// Latitude/longitude names keep their blanks and are cut to nine bytes without half a
// character. Whole names
// whose trail bytes are a backslash or a bar ("表", "ソ", "ポ") stay whole. Witness:
// Python's strict cp932 decode of each name read.
TEST_F(DelimitedText, LatLongNamesKeepNoHalfCharacter) {
    const std::string hyo = Utf8ToCp932("表"), so = Utf8ToCp932("ソ"), po = Utf8ToCp932("ポ");
    const struct {
        std::string name, want;
    } cases[] = {
        {"A B" + hyo, "A B" + hyo},
        {hyo + so + po + "|\\", hyo + so + po + "|\\"},
        {"12345678" + hyo, "12345678"},
        {"A\\B|C", "A\\B|C"},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        InitDataModel();
        ASSERT_EQ(ReadLatLong(",," + c.name + ",35-41-22.5,139-45-30.0,12.3\r\n"), 0);
        ASSERT_EQ(g_pointCount, 1);
        EXPECT_EQ(Name(1), c.want);
        names.push_back(Name(1));
    }
    EXPECT_EQ(importtest::Cp932Undecodable(names, m_dir / "names.hex"), "done\n");
}

// Random point files with Japanese names (kanji, kana, full-width and half-width forms,
// mixed with ASCII, now and then a record without a name or with ASCII alone first),
// saved in UTF-8 with a mark, in UTF-8 without one (as editors and scripts save it), or in
// Shift-JIS, line ends LF or CR LF, read by every reader of comma or blank lines: free text
// in either layout, latitude/longitude lines and SIMA point records. Whatever code the file
// is in, each point holds its name in Shift-JIS, as it is shown and saved. A UTF-8 name
// without a mark was kept as its bytes (shown garbled, cut inside a character). Witness:
// Python's own Shift-JIS codec, each name cut to nine bytes of whole characters.
TEST_F(DelimitedText, RandomJapaneseNamesArriveInShiftJisWhateverTheFilesCode) {
    std::mt19937_64 rng(1447);
    const char* const pool[] = {"基準点", "測点No.12", "ＢＭ－１", "ﾄｱ", "ﾃｽﾄ", "ｶﾞｰﾄﾞ", "ﾊﾊﾞ点",
                                "点",     "KBM.3",     "杭あ",     "No.1+5", "境界ﾎﾟｲﾝﾄ"};
    enum Code { kMarked, kUtf8, kShiftJis };
    enum Reader { kComma, kBlank, kLatLong, kSima };
    struct Run {
        Code code;
        Reader reader;
        std::vector<std::string> names;  // UTF-8, empty for a record without one
    };
    const int32_t runs = testsupport::RandomCaseCount(24);
    std::vector<Run> all;
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        Run run{static_cast<Code>(rng() % 3), static_cast<Reader>(rng() % 4), {}};
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
            const size_t pick = rng() % (std::size(pool) + 1);
            run.names.push_back(pick == std::size(pool) ? "" : pool[pick]);
            listed += (run.names.back().empty() ? "-" : run.names.back()) + "\n";
        }
        all.push_back(std::move(run));
    }
    std::istringstream witness(importtest::PythonOverLines(
        Write("names.txt", listed),
        "for l in lines:\n"
        "  b = b\"\"\n"
        "  for c in (\"\" if l == \"-\" else l):\n"
        "    e = c.encode(\"cp932\")\n"
        "    if len(b) + len(e) > 9: break\n"
        "    b += e\n"
        "  print(b.hex() or \"-\")"));
    for (size_t r = 0; r < all.size(); ++r) {
        const Run& run = all[r];
        const char* end = rng() % 2 ? "\r\n" : "\n";
        std::string text = run.code == kMarked ? "\xEF\xBB\xBF" : "";
        for (size_t k = 0; k < run.names.size(); ++k) {
            const std::string name = run.code == kShiftJis ? Utf8ToCp932(run.names[k]) : run.names[k];
            const std::string number = std::to_string(k + 1);
            switch (run.reader) {
                case kComma: text += number + "0.5,20.25," + number + ".5," + name; break;
                case kBlank: text += number + "0.5 20.25 " + number + ".5 " + name; break;
                case kLatLong: text += ",," + name + ",35-41-2" + number + ".5,139-45-30.0," + number + ".5"; break;
                case kSima: text += "A01," + number + "," + name + "," + number + "0.5,20.25," + number + ".5,"; break;
            }
            text += end;
        }
        SCOPED_TRACE(::testing::Message() << "code " << run.code << " reader " << run.reader << "\n" << text);
        InitDataModel();
        ImportSkippedLines skipped;
        int32_t result = 0;
        if (run.reader == kLatLong) {
            result = ReadLatLongPointFile(Write("names.csv", text), 0, 3, 0, 5, &skipped);
        } else if (run.reader == kSima) {
            std::FILE* file = std::fopen(Write("names.sim", text).c_str(), "rb");
            ASSERT_NE(file, nullptr);
            result = ReadImportPointFile(file, kImportKindSima, 0, 3, 0, 5, &skipped);
            std::fclose(file);
        } else {
            result = ReadText(text, 0, &skipped);
        }
        std::vector<std::string> want;
        for (size_t k = 0; k < run.names.size(); ++k) {
            std::string hex;
            ASSERT_TRUE(witness >> hex);
            want.emplace_back();
            for (size_t b = 0; hex != "-" && b + 1 < hex.size(); b += 2)
                want.back() += static_cast<char>(std::stoi(hex.substr(b, 2), nullptr, 16));
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(skipped.count, 0);
        if (g_pointCount != static_cast<int32_t>(run.names.size())) {
            ADD_FAILURE() << g_pointCount << " points of " << run.names.size();
            continue;
        }
        for (int32_t i = 1; i <= g_pointCount; ++i)
            EXPECT_EQ(Name(i), want[static_cast<size_t>(i - 1)]) << "point " << i << ": " << Cp932ToUtf8(Name(i));
    }
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more names than the files hold";
}

// The lines that tell a file's code apart, both answers: a Shift-JIS line of half-width
// kana is valid UTF-8 of two-byte forms and tells nothing, nor does an accented letter in
// UTF-8; the first line with kana or kanji decides, and names before it stay as they are.
TEST_F(DelimitedText, OnlyALineWithKanaOrKanjiTellsAFileWithoutAMarkIsUtf8) {
    const std::string kijun = "\x8a\xee\x8f\x80\x93\x5f";  // 基準点 in Shift-JIS
    const struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"10,20,1,\xc4\xb1\n11,20,1," + kijun + "\n", {"\xc4\xb1", kijun}},  // ﾄｱ, then kanji
        {"10,20,1,\xc4\xb1\n11,20,1,\xc4\xb1\n", {"\xc4\xb1", "\xc4\xb1"}},
        {"10,20,1,KBM\n11,20,1," + kijun + "\n", {"KBM", kijun}},
        {"10,20,1,\xc3\x84" "B\n11,20,1,基準点\n12,20,1,\xc3\x84" "B\n", {"\xc3\x84" "B", kijun, "?B"}},
        {"10,20,1,KBM\n11,20,1,基準点\n", {"KBM", kijun}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        InitDataModel();
        ASSERT_EQ(ReadText(c.text), 0);
        ASSERT_EQ(g_pointCount, static_cast<int32_t>(c.names.size()));
        for (int32_t i = 1; i <= g_pointCount; ++i) EXPECT_EQ(Name(i), c.names[static_cast<size_t>(i - 1)]) << i;
    }
}

// Tabs separate fields as blanks do: each line gives the point its blank-separated twin
// gives.
TEST_F(DelimitedText, TabsSeparateFieldsAsBlanksDo) {
    const std::string lines[] = {"10.5 20.25 3.0", "10.5 20.25 3.0 P", "  10.5  20.25 3.0  P",
                                 "10 20 3 50 255 128 0"};
    for (const std::string& blanks : lines) {
        InitDataModel();
        ASSERT_EQ(ReadText(blanks + "\r\n"), 0);
        ASSERT_EQ(g_pointCount, 1);
        const RandomPoint want = g_points[1];
        for (const char* tab : {"\t", " \t", "\t\t"}) {
            std::string tabs;
            for (char c : blanks) tabs += c == ' ' ? std::string(tab) : std::string(1, c);
            SCOPED_TRACE(tabs);
            ExpectOnePoint(tabs + "\r\n", 0, want);
        }
    }
}

// Rows a spreadsheet padded with empty fields to its widest row read as they read
// without the padding; one comma at the end only ends the last field.
TEST_F(DelimitedText, RowsPaddedWithEmptyFields) {
    const std::string rows[] = {"10.5,20.25,3.0,P1", "1,2,3,50,255,128,0", "4,5,6", "7,8,9,,P9",
                                "11,12,,P2"};
    for (const std::string& row : rows) {
        InitDataModel();
        ASSERT_EQ(ReadText(row + "\r\n", 1), 0);
        ASSERT_EQ(g_pointCount, 1) << row;
        const RandomPoint want = g_points[1];
        for (const char* padding : {",,", ",,,", ", , ,\t,", ",,,,,,,,,,"}) {
            SCOPED_TRACE(row + padding);
            ExpectOnePoint(row + padding + "\r\n", 1, want);
        }
    }
}

// Random comma lines of X, Y, Z and a name, each number in any spelling (signs, leading
// zeros, "+.5", "1.", exponents, a full-width digit, "nan", hexadecimal) with blanks
// around, any field in double quotes as CSV writers quote them, line ends mixed, a mark in
// front now and then, the last line end left out. Witness: Python's csv module reading the
// file and float() taking each ASCII field whole: a line whose three numbers it takes
// (finite) is a point with them, any other is listed and gives none. (The values fit every
// column of the point file.)
TEST_F(DelimitedText, RandomQuotedAndBlankFieldsReadAsPythonsCsvReadsThem) {
    std::mt19937 random(7717);
    const char* const numbers[] = {"12.25", "-0", "+.5", "1.", "007.125", "1e3", "-2.5E-3", "99999.99",
                                   "-12345.678", "\xef\xbc\x91\xef\xbc\x92", "nan", "0x10", "1e400", "12a"};
    const char* const blanks[] = {"", "", "", " ", "\t", "  "};
    const char* const ends[] = {"\r\n", "\n", "\r"};
    const int32_t runs = testsupport::RandomCaseCount(16);
    std::vector<std::string> files, texts;
    std::string listed;
    for (int32_t k = 0; k < runs; ++k) {
        std::string text = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
        const int lines = 3 + static_cast<int>(random() % 4);
        for (int l = 0; l < lines; ++l) {
            auto field = [&](const std::string& body) {
                const bool quoted = random() % 3 == 0;
                return std::string(quoted ? "" : blanks[random() % std::size(blanks)]) + (quoted ? "\"" : "") + body +
                       (quoted ? "\"" : "") + blanks[random() % std::size(blanks)];
            };
            std::string line;
            for (int c = 0; c < 3; ++c) {
                const std::string n = random() % 3 ? numbers[random() % 9] : numbers[random() % std::size(numbers)];
                line += (random() % 8 == 0 ? std::string() : field(n)) + ",";
            }
            line += field("P" + std::to_string(l + 1));
            text += line + (l + 1 < lines || random() % 2 ? ends[random() % 3] : "");
        }
        files.push_back(Write("q" + std::to_string(k) + ".csv", text).string());
        texts.push_back(text);
        listed += files.back() + "\n";
    }
    // Per file: one line per record, "x y z" or "-".
    const std::string out = importtest::PythonOverLines(
        Write("files.txt", listed),
        "import csv, math, re\n"
        "for f in lines:\n"
        "  t = open(f, encoding=\"utf-8-sig\", errors=\"replace\", newline=\"\").read()\n"
        "  for r in csv.reader(t.replace(\"\\r\\n\", \"\\n\").replace(\"\\r\", \"\\n\").split(\"\\n\")):\n"
        "    if not r: continue\n"
        "    v = [s.strip(\" \\t\").strip(\"\\\"\").strip(\" \\t\") for s in r[:3]]\n"
        "    if v[2] == \"\": v[2] = \"0\"\n"
        "    ok = all(re.fullmatch(r\"[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\", s) and math.isfinite(float(s)) for s in v)\n"
        "    print(\" \".join(repr(float(s)) for s in v) if ok else \"-\")\n"
        "  print(\"end\")\n");
    std::istringstream witness(out);
    int32_t quotedTaken = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string& file = files[k];
        SCOPED_TRACE(texts[k]);
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadDelimitedPointText(file, 1, 3, 0, 5, &skipped), 0);
        int32_t point = 0, listedLines = 0;
        for (std::string line; std::getline(witness, line) && line != "end";) {
            if (line == "-") {
                ++listedLines;
                continue;
            }
            std::istringstream w(line);
            double x = 0, y = 0, z = 0;
            ASSERT_TRUE(w >> x >> y >> z) << line;
            ++point;
            ASSERT_LE(point, g_pointCount);
            EXPECT_EQ(g_points[point].x, x) << point;
            EXPECT_EQ(g_points[point].y, y) << point;
            EXPECT_EQ(g_points[point].z, z) << point;
            EXPECT_EQ(Name(point), "P" + std::to_string(point + listedLines));
        }
        EXPECT_EQ(g_pointCount, point);
        EXPECT_EQ(skipped.count, listedLines);
        quotedTaken += texts[k].find('"') != std::string::npos && point > 0;
    }
    EXPECT_GT(quotedTaken, 0);
}

// Comma lines of X, Y, Z and a name holding commas and double quotes, quoted as CSV writers
// quote it: a comma within the quotes ended the name there (the rest lost), or made the
// line one of colour values, listed. Witness: Python's CSV reader (blanks before a field
// skipped).
TEST_F(DelimitedText, NamesHoldingQuotedCommasAreWholeNames) {
    std::mt19937_64 rng(4409);
    const int32_t count = testsupport::RandomCaseCount(40);
    std::string text, listed;
    for (int32_t k = 1; k <= count; ++k) {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, rng() % 2 ? "%.17g,%.17g,%.17g," : "%.3f, %.3f, %.3f, ",
                      1e5 + static_cast<double>(rng() % 10000000) / 1000 + testsupport::DrawHairOffset(rng),
                      -2e4 + static_cast<double>(rng() % 10000000) / 1000, 1 + static_cast<double>(rng() % 100000) / 1000);
        const std::string line = numbers + importtest::RandomCsvNameField(rng);
        listed += line + "\n";
        text += line + "\r\n";
    }
    std::istringstream witness(
        importtest::PythonOverLines(Write("lines.txt", listed), importtest::CsvNameAndNumbersWitness(3, {0, 1, 2})));
    ExpectNamedLinesAsWitness(text, witness, count);
}

// A name whose opening quote has no closing one runs to the line's end, commas and all:
// split at them, the name lost its end, and a name of four commas or more made the line one
// of colour values, listed, its point lost. Witness: Python's CSV reader (blanks before a
// field skipped).
TEST_F(DelimitedText, NamesWithoutTheirClosingQuoteRunToTheLineEnd) {
    static const char* const names[] = {"A,B", "K,1,2", ",X", "Y,", "P,,Q", "D,E,F,G,H", "a\"\"b", "Q7", "", "1,2,3,4,5,6,7"};
    std::mt19937_64 rng(6151);
    std::string text, listed;
    const int32_t count = testsupport::RandomCaseCount(30);
    for (int32_t k = 0; k < count; ++k) {
        const std::string line = FormatString("%.3f,%.3f,%.3f,", 1e6 + static_cast<double>(rng() % 1000000) / 1000,
                                              -1e6 + static_cast<double>(rng() % 1000000) / 1000,
                                              static_cast<double>(rng() % 100000) / 1000) +
                                 (rng() % 2 ? " " : "") + "\"" + names[rng() % std::size(names)];
        listed += line + "\n";
        text += line + "\r\n";
    }
    // Each line on its own: a reader given several would carry the open field on into the
    // next, which a point file's record never does.
    std::istringstream witness(importtest::PythonOverLines(
        Write("lines.txt", listed),
        "import csv\n"
        "for l in lines:\n"
        "  r = next(csv.reader([l], skipinitialspace=True))\n"
        "  print(r[3].replace(\" \", \"\").replace(\"\\\"\", \"\")[:9] or \"-\", \" \".join(repr(float(r[i])) for i in (0, 1, 2)))\n"));
    ExpectNamedLinesAsWitness(text, witness, count);
}

// A byte order mark inside a name of a UTF-8 file (files joined, a cell copied with its
// mark) is no character: it became "?" in the name. Witness: Python's CP932 codec of the
// name without the mark, cut to nine bytes on a character's edge.
TEST_F(DelimitedText, ByteOrderMarkInsideAUtf8NameIsNoCharacter) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string names[] = {"基準" + mark + "点", mark + "KBM", "No" + mark + "1" + mark, "測点" + mark,
                                 mark + mark + "A"};
    std::string text = "1,2,3,基準点\r\n", listed;
    for (size_t k = 0; k < std::size(names); ++k) {
        text += FormatString("%zu,2,3,", k + 10) + names[k] + "\r\n";
        listed += names[k] + "\n";
    }
    std::istringstream witness(importtest::PythonOverLines(
        Write("names.txt", listed),
        "for l in lines:\n"
        "  b = l.replace(\"\\ufeff\", \"\").encode(\"cp932\")\n"
        "  n = 0\n"
        "  while n < len(b):\n"
        "    w = 2 if 0x81 <= b[n] <= 0x9f or 0xe0 <= b[n] <= 0xfc else 1\n"
        "    if n + w > 9: break\n"
        "    n += w\n"
        "  print(b[:n].hex())\n"));
    ASSERT_EQ(ReadText(text), 0);
    ASSERT_EQ(g_pointCount, static_cast<int32_t>(std::size(names)) + 1);
    for (size_t k = 0; k < std::size(names); ++k) {
        std::string hex;
        ASSERT_TRUE(witness >> hex);
        std::string want;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) want += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        EXPECT_EQ(Name(static_cast<int32_t>(k) + 2), want) << k;
    }
}

// Comma lines with a blank X or Y, alone (a spreadsheet's empty row: "," or " ,\t") or
// beside values: a line of separators and blanks is no point, one with values is listed; a
// blank position read as 0 put a point at 0, 0 far from the survey. Witness: Python's CSV
// reader and float(): a line of blank fields is none, one whose X and Y float() refuses is
// listed, any other a point (a blank height 0).
TEST_F(DelimitedText, BlankPositionsAreNoPointAtZero) {
    const std::vector<std::string> lines = {",",       " , ",       ",\t",     "\t,\t",  ",5,6",       "5, ,6",
                                            " ,5,6,P", "5,\t,6,Q", "5,6,",     "5,6, ",  " 5 , 6 , 7", ",5",
                                            "5,",      ", ,",       " ,6,7,\t", "1.e3,.5,+1,R"};
    std::string text, listed;
    for (const std::string& l : lines) {
        text += l + "\r\n";
        listed += l + "\n";
    }
    std::istringstream witness(importtest::PythonOverLines(
        Write("lines.txt", listed),
        "import csv\n"
        "for r in csv.reader(lines):\n"
        "  f = [v.strip(\" \\t\") for v in r] + [\"\"] * 3\n"
        "  if not any(f): print(\"none\"); continue\n"
        "  try: print(repr(float(f[0])), repr(float(f[1])), repr(float(f[2]) if f[2] else 0.0))\n"
        "  except ValueError: print(\"listed\")\n"));
    ImportSkippedLines skipped;
    ASSERT_EQ(ReadDelimitedPointText(Write("blank.csv", text), 1, 3, 0, 5, &skipped), 0);
    std::vector<int64_t> wantListed;
    int32_t point = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string w;
        ASSERT_TRUE(std::getline(witness, w));
        SCOPED_TRACE(lines[i] + " -> " + w);
        if (w == "none") continue;
        if (w == "listed") {
            wantListed.push_back(static_cast<int64_t>(i) + 1);
            continue;
        }
        std::istringstream v(w);
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(v >> x >> y >> z);
        ++point;
        ASSERT_LE(point, g_pointCount);
        EXPECT_EQ(g_points[point].x, x);
        EXPECT_EQ(g_points[point].y, y);
        EXPECT_EQ(g_points[point].z, z);
    }
    EXPECT_EQ(g_pointCount, point);
    EXPECT_EQ(skipped.count, static_cast<int32_t>(wantListed.size()));
    wantListed.resize(std::min<size_t>(wantListed.size(), 5));
    EXPECT_EQ(skipped.lineNumbers, wantListed);
}

TEST_F(DelimitedText, IntensityBelowTheLimit) {
    g_importRequest.intensityLowerLimit = 30;
    const struct {
        int32_t mode, points, invalid;
    } cases[] = {{0, 1, 0}, {1, 0, 0}, {2, 1, 1}};
    for (const auto& c : cases) {
        InitDataModel();
        g_importRequest.belowLimitMode = c.mode;
        ASSERT_EQ(ReadText("10 20 3 30 1 2 3\n"), 0);
        ASSERT_EQ(g_pointCount, c.points) << c.mode;
        if (c.points) {
            EXPECT_EQ(g_points[1].invalid, c.invalid) << c.mode;
        }
    }
}

TEST_F(DelimitedText, GreyLevelsRiseWithIntensity) {
    std::string text;
    for (int i = 50; i <= 250; ++i) text += "10 " + std::to_string(i) + " 3 " + std::to_string(i) + " 1 2 3\n";
    ASSERT_EQ(ReadText(text), 0);
    ASSERT_EQ(g_pointCount, 201);
    char previous = '#';
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const char grey = g_points[i].name[7];
        EXPECT_EQ(std::string(g_points[i].name, 7), "#010203");
        EXPECT_GE(grey, previous);
        EXPECT_LE(grey, '~');
        EXPECT_EQ(g_points[i].multiUse, i - 1);  // relative to the lowest
        previous = grey;
    }
    EXPECT_EQ(g_points[1].name[7], '#');
    // n = 201, the 80 % target 161 is reached at relative value q = 160: grey 160 * 91 / 161
    // = 90 there, the top grey 91 for every value above it.
    EXPECT_EQ(g_points[161].name[7], '#' + 90);
    for (int32_t i = 162; i <= g_pointCount; ++i) EXPECT_EQ(g_points[i].name[7], '~') << i;
}

TEST_F(DelimitedText, SameIntensityKeepsNamesAndRawValues) {
    ASSERT_EQ(ReadText("10 20 3 77 1 2 3\n11 21 3 77 4 5 6\n"), 0);
    ASSERT_EQ(g_pointCount, 2);
    EXPECT_STREQ(g_points[2].name, "#040506");
    EXPECT_EQ(g_points[2].multiUse, 77);
}

TEST_F(DelimitedText, UnopenableFile) {
    EXPECT_EQ(ReadDelimitedPointText(m_dir / "none.txt", 0, 3, 0, 5), kImportCannotOpen);
    EXPECT_EQ(ReadLatLongPointFile(m_dir / "none.txt", 0, 3, 0, 5), kImportCannotOpen);
}

TEST(NearestPlaneZone, OriginsAndTies) {
    struct Case {
        double lat, latMin, lon, lonMin;
        int32_t zone;
    };
    const Case cases[] = {
        {36, 0, 139, 50, 9},
        {33, 0, 130, 15, 1},  // halfway between the origins of zones 1 and 2
        {33, 0, 129, 30, 1},
        {26, 0, 124, 0, 16},
        {44, 0, 144, 15, 13},
    };
    for (const Case& c : cases) {
        int32_t zone = 0;
        FindNearestPlaneZone(c.lat, c.latMin, 0, c.lon, c.lonMin, 0, &zone);
        EXPECT_EQ(zone, c.zone) << c.lat << " " << c.lon;
    }
}

// Every zone: a position near its origin is placed in it and projected as PROJ projects it
// into the published plane rectangular system of that zone.
TEST_F(DelimitedText, LatLongAgainstProjInEveryZone) {
    std::ostringstream script;
    std::string text;
    for (int32_t zone = 1; zone <= kPlaneZoneCount; ++zone) {
        const double lat = g_zoneOrigins[zone + 18] + 0.0731;
        const double lon = g_zoneOrigins[zone - 1] + 0.0917;
        char line[160];
        std::snprintf(line, sizeof line, ",,Z%d,%.10f-0-0,%.10f-0-0,12.3\r\n", zone, lat, lon);
        text += line;
        std::snprintf(line, sizeof line, "echo '%.10f %.10f' | cs2cs -d 5 EPSG:6668 EPSG:%d;", lat,
                      lon, 6668 + zone);
        script << line;
    }
    std::istringstream proj(RunCommand(script.str()));
    for (int32_t zone = 1; zone <= kPlaneZoneCount; ++zone) {
        InitDataModel();
        // Each line alone: the zone is taken from its first line.
        std::istringstream lines(text);
        std::string line;
        for (int32_t k = 1; k <= zone; ++k) std::getline(lines, line);
        ASSERT_EQ(ReadLatLong(line + "\n"), 0);
        EXPECT_EQ(g_planeZone, zone);
        ASSERT_EQ(g_pointCount, 1);
        double x = 0, y = 0;
        ASSERT_TRUE(proj >> x >> y) << zone;
        std::string height;
        proj >> height;
        EXPECT_NEAR(g_points[1].x, x, 0.001) << zone;
        EXPECT_NEAR(g_points[1].y, y, 0.001) << zone;
        EXPECT_EQ(g_points[1].z, 12.3);
    }
}

// A latitude/longitude file cut at every byte of its last line: cut short ("35-41-2" of
// "35-41-22.5", a height "12" of "12.375", a name or field lost) the line is shaped
// otherwise than the record before it, listed and not taken; whole without its line end
// it is taken. Witness: the same file with the line end put back, and without the line.
TEST_F(DelimitedText, LatLongLastLineCutShortIsListed) {
    const std::string head = ",,P1,35-41-22.500,139-45-30.125,12.250\r\n,,P2,35-41-23.750,139-45-31.000,13.500\r\n";
    const std::string last = ",," + Utf8ToCp932("表ソ") + ",35-41-24.625,139-45-29.875,12.375";
    auto read = [&](const std::string& text, ImportSkippedLines* skipped) {
        InitDataModel();
        g_planeZone = 9;
        const int32_t result = ReadLatLongPointFile(Write("ll.csv", text), 1, 3, 0, 5, skipped);
        std::ostringstream s;
        s << std::setprecision(17) << result << ' ' << g_pointCount;
        for (int32_t i = 1; i <= g_pointCount; ++i)
            s << ' ' << g_points[i].name << ' ' << g_points[i].x << ' ' << g_points[i].y << ' ' << g_points[i].z;
        return s.str();
    };
    const std::string without = read(head, nullptr), with = read(head + last + "\r\n", nullptr);
    ASSERT_NE(without, with);
    int32_t listed = 0;
    for (size_t k = 1; k <= last.size(); ++k) {
        SCOPED_TRACE(Cp932ToUtf8(last.substr(0, k)));
        ImportSkippedLines skipped;
        const std::string got = read(head + last.substr(0, k), &skipped);
        if (k == last.size()) {
            EXPECT_EQ(got, with);
            EXPECT_EQ(skipped.count, 0);
            continue;
        }
        EXPECT_EQ(got, without);
        // A cut that leaves no record (no latitude yet) is listed as no record.
        EXPECT_EQ(skipped.count, 1);
        if (skipped.count == 1) {
            EXPECT_EQ(skipped.lineNumbers[0], 3);
        }
        ++listed;
    }
    EXPECT_EQ(listed, static_cast<int32_t>(last.size()) - 1);
}

// A point file cut at every byte of its last line, comma and blank-separated: cut short
// ("13.2" of "13.25", a name or a field lost) the line is shaped otherwise than the record
// before it, listed and not taken; whole without its line end it is taken. Witness: the
// same file with the line end put back, and without the line.
TEST_F(DelimitedText, LastLineCutShortIsListed) {
    const struct {
        std::string head, last;
    } files[] = {
        {"100.125,200.250,12.750,PT01\r\n100.500,201.000,12.875,PT02\r\n", "101.250,199.750,13.125," + Utf8ToCp932("表ソ")},
        {"100.125,200.250,12.75\n100.5,201.0,12.25\n", "101.25,199.75,13.25"},
        {"100.125 200.250 12.750\r\n100.5\t201.0\t12.875\r\n", "  101.250  199.750  13.125"},
        {"10 20 3 50 255 128 15\n11 21 4 60 250 120 15\n", "12 22 5 70 240 110 10"},
    };
    for (const auto& file : files) {
        auto read = [&](const std::string& text, ImportSkippedLines* skipped) {
            InitDataModel();
            const int32_t result = ReadText(text, 1, skipped);
            std::ostringstream s;
            s << std::setprecision(17) << result << ' ' << g_pointCount;
            for (int32_t i = 1; i <= g_pointCount; ++i)
                s << ' ' << g_points[i].name << ' ' << g_points[i].x << ' ' << g_points[i].y << ' ' << g_points[i].z;
            return s.str();
        };
        const std::string without = read(file.head, nullptr), with = read(file.head + file.last + "\r\n", nullptr);
        ASSERT_NE(without, with);
        for (size_t k = 1; k <= file.last.size(); ++k) {
            const std::string cut = file.last.substr(0, k);
            SCOPED_TRACE(Cp932ToUtf8(cut));
            ImportSkippedLines skipped;
            const std::string got = read(file.head + cut, &skipped);
            if (k == file.last.size()) {
                EXPECT_EQ(got, with);
                EXPECT_EQ(skipped.count, 0);
                continue;
            }
            EXPECT_EQ(got, without);
            // A cut before the second field leaves no record: nothing to list.
            std::istringstream tokens(cut);
            const bool record = cut.find(',') != std::string::npos ||
                                std::distance(std::istream_iterator<std::string>(tokens), {}) >= 2;
            EXPECT_EQ(skipped.count, record ? 1 : 0);
            if (skipped.count == 1) {
                EXPECT_EQ(skipped.lineNumbers[0], 3);
            }
        }
    }
}

// A control character ends a blank-separated line (a Ctrl-Z closing the file, a stray
// CR); a value after one is damage, listed: read up to it, the line gave a point at height
// 0 or none, silently. Witness: Python's csv (blank-separated) reads such a line's field
// with the control character in it, which float() refuses.
TEST_F(DelimitedText, ValuesAfterAControlCharacterAreListed) {
    const struct {
        std::string line;
        bool listed;
    } cases[] = {
        {std::string("10.5 20.25\0 3.0 P", 17), true},
        {std::string("10.5 20.25 \0003.0 P", 17), true},
        {"\x1a" "10.5 20.25 3.0 P", true},
        {"10.5 20.25\x01 3.0", true},
        {"10.5\t20.25\x1b\t3.0", true},
        {"10.5 20.25 3.0 P\x1a", false},
        {"10.5 20.25 3.0 P \x1a \x1a", false},
        {std::string("10.5 20.25 3.0 P\0 ", 18), false},
        {"\x1a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        for (int32_t takeZero : {0, 1}) {
            InitDataModel();
            ImportSkippedLines skipped;
            ASSERT_EQ(ReadText("1 2 3 A\r\n" + c.line + "\r\n4 5 6 B\r\n", takeZero, &skipped), 0);
            if (c.line == "\x1a") {
                EXPECT_EQ(g_pointCount, 2);
                EXPECT_EQ(skipped.count, 0);
                continue;
            }
            EXPECT_EQ(skipped.count, c.listed ? 1 : 0);
            if (skipped.count == 1) {
                EXPECT_EQ(skipped.lineNumbers[0], 2);
            }
            EXPECT_EQ(g_pointCount, c.listed ? 2 : 3);
            if (!c.listed && g_pointCount == 3) {
                EXPECT_EQ(g_points[2].z, 3.0);
                EXPECT_EQ(g_points[2].y, 20.25);
            }
        }
    }
}

TEST_F(DelimitedText, LatLongPointInZoneNineBothDatums) {
    const std::string line = ",,P1,35-41-22.5,139-45-30.0,12.3\n";
    const struct {
        int32_t dataDatum;
        const char* crs;
    } datums[] = {{1, "EPSG:6668 EPSG:6677"}, {0, "EPSG:4301 EPSG:30169"}};
    for (const auto& d : datums) {
        InitDataModel();
        int32_t offered = 0;
        SetImportZoneDialog([&](ZoneSelectValues& v) {
            offered = v.m_zone;
            v.m_zone = 9;
            v.m_dataDatum = d.dataDatum;
            return true;
        });
        ASSERT_EQ(ReadLatLong(line), 0);
        EXPECT_EQ(offered, 9);
        EXPECT_EQ(g_useWorldDatum, d.dataDatum);
        ASSERT_EQ(g_pointCount, 1);
        EXPECT_STREQ(g_points[1].name, "P1");
        const double lat = 35 + 41 / 60.0 + 22.5 / 3600.0, lon = 139 + 45 / 60.0 + 30.0 / 3600.0;
        char command[200];
        std::snprintf(command, sizeof command, "echo '%.12f %.12f' | cs2cs -d 5 %s", lat, lon, d.crs);
        std::istringstream proj(RunCommand(command));
        double x = 0, y = 0;
        ASSERT_TRUE(proj >> x >> y);
        EXPECT_NEAR(g_points[1].x, x, 0.001);
        EXPECT_NEAR(g_points[1].y, y, 0.001);
        EXPECT_EQ(g_points[1].z, 12.3);
    }
}

// Fields in double quotes as spreadsheets write them (every field, the texts only, a name
// holding a comma or a quote, blanks around the quotes) read as Python's csv module reads
// them, the position as PROJ projects it.
TEST_F(DelimitedText, LatLongQuotedFieldsReadAsACsvReaderReadsThem) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"\"1\",\"\",\"P1\",\"35-41-22.5\",\"139-45-30.0\",\"12.3\"", "P1"},
        {"2,,\"P2\",\"35-41-22.5\",\"139-45-30.0\",12.3", "P2"},
        {"3,,\"P,3\",35-41-22.5,139-45-30.0,12.3", "P,3"},
        {"4,,\"P\"\"4\",35-41-22.5,139-45-30.0,12.3", "P\"4"},
        {"5,, \"P5\" , \"35-41-22.5\" ,139-45-30.0, \"12.3\" ", "P5"},
        {"6,,\"P 6\",35-41-22.5,\"139-45-30.0\",12.3", "P 6"},
        {"7,,P7,35-41-22.5,139-45-30.0,12.3", "P7"},
    };
    std::string text;
    for (const auto& c : cases) text += std::string(c.line) + "\r\n";
    ImportSkippedLines skipped;
    ASSERT_EQ(ReadLatLongPointFile(Write("ll.csv", text), 0, 3, 0, 5, &skipped), 0);
    EXPECT_EQ(skipped.count, 0);
    ASSERT_EQ(g_pointCount, static_cast<int32_t>(std::size(cases)));
    std::istringstream proj(RunCommand("echo \"35d41'22.5\\\"N 139d45'30\\\"E\" | cs2cs -d 6 EPSG:6668 EPSG:6677"));
    double x = 0, y = 0;
    ASSERT_TRUE(proj >> x >> y);
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        SCOPED_TRACE(cases[i - 1].line);
        EXPECT_STREQ(g_points[i].name, cases[i - 1].name);
        EXPECT_NEAR(g_points[i].x, x, 0.001);
        EXPECT_NEAR(g_points[i].y, y, 0.001);
        EXPECT_EQ(g_points[i].z, 12.3);
    }
}

// Random names of blanks, commas and quotes, each written as a CSV writer writes it (in
// quotes, a quote doubled, where a comma, a quote or a blank at its end asks for them; in
// quotes or not otherwise; blanks round the quotes or not), beside positions quoted or not:
// every name reads back as it was, every position as the same position written plainly.
TEST_F(DelimitedText, LatLongRandomQuotedNamesReadBackAsWritten) {
    std::mt19937 rng(2719);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    auto quoted = [](const std::string& field) {
        std::string out = "\"";
        for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    auto pad = [&](const std::string& field) { return std::string(static_cast<size_t>(pick(3)), ' ') + field +
                                                      std::string(static_cast<size_t>(pick(3)), ' '); };
    const int32_t count = testsupport::RandomCaseCount(60);
    std::string text = ",,PLAIN,35-41-22.5,139-45-30.0,12.3\r\n";
    std::vector<std::string> names;
    for (int32_t n = 0; n < count; ++n) {
        const char alphabet[] = {'P', '7', ' ', ',', '"'};
        std::string name(1, 'P');
        for (int32_t k = pick(7); k > 0; --k) name.insert(name.begin() + pick(static_cast<int32_t>(name.size()) + 1), alphabet[pick(5)]);
        const bool mustQuote = name.find_first_of(",\"") != std::string::npos || name.front() == ' ' || name.back() == ' ';
        const std::string nameField = mustQuote || pick(2) == 0 ? pad(quoted(name)) : name;
        auto position = [&](const char* dms) { return pick(2) == 0 ? pad(quoted(dms)) : std::string(dms); };
        text += FormatString("%d,,%s,%s,%s,12.3%s", n, nameField.c_str(), position("35-41-22.5").c_str(),
                             position("139-45-30.0").c_str(), pick(2) == 0 ? "\r\n" : "\n");
        names.push_back(name);
    }
    ImportSkippedLines skipped;
    ASSERT_EQ(ReadLatLongPointFile(Write("ll.csv", text), 0, 3, 0, 5, &skipped), 0);
    EXPECT_EQ(skipped.count, 0);
    ASSERT_EQ(g_pointCount, count + 1);
    for (int32_t i = 2; i <= g_pointCount; ++i) {
        SCOPED_TRACE(testing::Message() << "name [" << names[i - 2] << "]");
        EXPECT_EQ(std::string(g_points[i].name), names[i - 2]);
        EXPECT_EQ(g_points[i].x, g_points[1].x);
        EXPECT_EQ(g_points[i].y, g_points[1].y);
        EXPECT_EQ(g_points[i].z, 12.3);
    }
}

// Degrees, minutes and seconds at their edges: a hair below a full minute, 60 seconds and
// 60 minutes carried into the next, degrees alone, a hair beside the zone's origin; each
// projected as PROJ projects the same angle written in its own notation. A field without
// degrees (empty, blank, or starting with a minus sign) is no position: its line is listed
// and the zone is taken from the first line that holds one.
TEST_F(DelimitedText, LatLongDegreesMinutesSecondsAtTheirEdges) {
    const struct {
        const char* latitude;
        const char* longitude;
        const char* proj;  // the same position for cs2cs
    } cases[] = {
        {"35-59-59.9999999", "140-0-0", "35d59'59.9999999\"N 140dE"},
        {"35-59-60", "139-59-60", "36dN 140dE"},
        {"35-60-0", "140-0-0", "36dN 140dE"},
        {"36", "140", "36dN 140dE"},
        {"36-0-0.000001", "139-50-0.000001", "36d0'0.000001\"N 139d50'0.000001\"E"},
        {"35-41-22.5", "139-45-30.0", "35d41'22.5\"N 139d45'30\"E"},
        {"35-59-59.99999999999", "139-59-59.99999999999", "35d59'59.99999999999\"N 139d59'59.99999999999\"E"},
    };
    const char* const noPosition[][2] = {{"", "139-50-0"}, {" ", "139-50-0"}, {"-35.5", "139-50-0"},
                                         {"-0", "139-50-0"}, {"-36-0-0", "139-50-0"}, {"36-0-0", ""},
                                         {"36-0-0", "-139-50-0"}, {"36-0-0", "-0"}};
    std::string text, positions;
    for (const auto& bad : noPosition) text += FormatString(",,N,%s,%s,5\r\n", bad[0], bad[1]);
    for (const auto& c : cases) {
        text += FormatString(",,P,%s,%s,5\r\n", c.latitude, c.longitude);
        positions += std::string(c.proj) + "\n";
    }
    ImportSkippedLines skipped;
    ASSERT_EQ(ReadLatLongPointFile(Write("ll.csv", text), 0, 3, 0, 5, &skipped), 0);
    EXPECT_EQ(g_planeZone, 9);
    EXPECT_EQ(skipped.count, static_cast<int32_t>(std::size(noPosition)));
    ASSERT_EQ(g_pointCount, static_cast<int32_t>(std::size(cases)));
    const auto input = Write("dms.txt", positions);
    std::istringstream proj(RunCommand("cs2cs -d 6 EPSG:6668 EPSG:6677 < '" + input.string() + "'"));
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        double x = 0, y = 0;
        std::string height;
        ASSERT_TRUE(proj >> x >> y >> height) << i;
        EXPECT_NEAR(g_points[i].x, x, 0.001) << cases[i - 1].latitude;
        EXPECT_NEAR(g_points[i].y, y, 0.001) << cases[i - 1].longitude;
    }
}

// Places the zone's projection cannot give soundly (across the globe from the zone, or near
// the equator some 80 degrees out) are listed as lines without a point, and the places
// around them are taken; one 30 degrees out is far but sound, and taken where PROJ puts it.
TEST_F(DelimitedText, LatLongPlacesOutOfTheZonesReachAreListed) {
    const std::string text = ",,P1,35-41-22.5,139-45-30.0,12.3\r\n"
                             ",,F1,0-0-1,60-0-0,1\r\n"
                             ",,F2,0-0-0.0036,0-0-0.0036,1\r\n"
                             ",,F3,10-0-0,50-0-0,1\r\n"
                             ",,N1,60-0-0,169-50-0,2\r\n"
                             ",,P2,35-41-23.5,139-45-31.0,12.5\r\n";
    ImportSkippedLines skipped;
    ASSERT_EQ(ReadLatLongPointFile(Write("ll.csv", text), 0, 3, 0, 5, &skipped), 0);
    EXPECT_EQ(g_planeZone, 9);
    EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{2, 3, 4}));
    ASSERT_EQ(g_pointCount, 3);
    EXPECT_STREQ(g_points[2].name, "N1");
    const auto input = Write("far.txt", "60dN 169d50'E\n");
    std::istringstream proj(RunCommand("cs2cs -d 6 EPSG:6668 EPSG:6677 < '" + input.string() + "'"));
    double x = 0, y = 0;
    ASSERT_TRUE(proj >> x >> y);
    EXPECT_NEAR(g_points[2].x, x, 0.001);
    EXPECT_NEAR(g_points[2].y, y, 0.001);
}

TEST_F(DelimitedText, LatLongRefusalsAppendNothing) {
    const std::string good = ",,P1,35-41-22.5,139-45-30.0,12.3\n";
    // Cancelled zone choice.
    SetImportZoneDialog([](ZoneSelectValues&) { return false; });
    EXPECT_EQ(ReadLatLong(good), kImportCancelled);
    EXPECT_EQ(g_pointCount, 0);
    // Zone 0 from the dialog: told, nothing read.
    SetImportZoneDialog([](ZoneSelectValues& v) {
        v.m_zone = 0;
        return true;
    });
    ClearRecordedMessages();
    EXPECT_EQ(ReadLatLong(good), kImportCancelled);
    EXPECT_EQ(g_pointCount, 0);
    EXPECT_EQ(RecordedMessages().size(), 1u);
    // Empty file, and short lines that only list themselves.
    SetImportZoneDialog(nullptr);
    EXPECT_EQ(ReadLatLong(""), 0);
    EXPECT_EQ(g_pointCount, 0);
    EXPECT_EQ(ReadLatLong(",,P1,35-41-22.5\n,,P2\n" + good + ",,P3,x-1-2,139-0-0,5\n"), 0);
    EXPECT_EQ(g_pointCount, 1);
    // Positions off the globe or without a finite projection are no points.
    InitDataModel();
    ImportSkippedLines skipped;
    const std::string offGlobe[] = {",,Q1,95-0-0,139-0-0,1\n", ",,Q2,35-0-0,1e400,1\n", ",,Q3,35-0-0,139-0-0,1e400\n",
                                    ",,Q5,35-0-0,139-0-1e309,1\n"};
    std::string text = good;
    for (const std::string& line : offGlobe) text += line;
    EXPECT_EQ(ReadLatLongPointFile(Write("ll.csv", text), 0, 3, 0, 5, &skipped), 0);
    EXPECT_EQ(g_pointCount, 1);
    EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{2, 3, 4, 5}));
    // A name keeps its blanks, cut to 9 bytes.
    InitDataModel();
    EXPECT_EQ(ReadLatLong(",,AB CD EFGHIJ,35-41-22.5,139-45-30.0,12.3\n"), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_STREQ(g_points[1].name, "AB CD EFG");
}

}  // namespace
