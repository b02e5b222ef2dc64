// The .TFG flag file: a hand-made file read field by field and written back byte for
// byte, and the damaged files a user may bring.
#include <gtest/gtest.h>

#include "../support/bad_number_fields.h"
#include "../support/command_output.h"
#include "../support/hair_offsets.h"
#include "../support/file_size_limit.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "view/palette.h"
#include "view/text_flag_file.h"
#include "view/text_flags.h"
#include "../support/test_data.h"

namespace fs = std::filesystem;

namespace {
const fs::path kGolden = TestData("text_flags/two_flags.TFG").string();

class TextFlagFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        m_dir = fs::temp_directory_path() / ("tfg_test_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        fs::remove_all(m_dir);
        ReleaseDataModel();
    }
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path p = m_dir / name;
        EXPECT_TRUE(WriteFileBytes(p, bytes));
        return p;
    }
    static std::string Bytes(const fs::path& p) {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(p, bytes)) << p;
        return bytes;
    }
    static std::string Messages() {
        std::string all;
        for (const RecordedMessage& m : RecordedMessages()) all += m.text + "\n";
        return all;
    }
    static void AddFlag(const char* text) {
        TextFlag& f = g_textFlags[++g_textFlagCount];
        f = TextFlag{};
        std::snprintf(f.text, sizeof f.text, "%s", text);
        f.sizeClass = f.colour = 1;
    }
    fs::path m_dir;
};

TEST_F(TextFlagFileTest, GoldenFileReadsFieldByFieldAndWritesBackByteForByte) {
    ASSERT_TRUE(ReadTextFlagFile(kGolden, 0));
    ASSERT_EQ(g_textFlagCount, 2);
    const RgbQuad* c = g_drawBitmapInfo->colors;
    EXPECT_EQ(c[76].red, 255);
    EXPECT_EQ(c[76].green + c[76].blue, 0);
    EXPECT_EQ(c[77].green, 255);
    EXPECT_EQ(c[78].blue, 255);
    EXPECT_EQ(c[79].red, 128);
    EXPECT_EQ(c[79].green, 128);
    EXPECT_EQ(c[79].blue, 128);
    EXPECT_EQ(g_textFlagSizes[0], 14);
    EXPECT_EQ(g_textFlagSizes[2], 20);

    const TextFlag& a = g_textFlags[1];
    EXPECT_DOUBLE_EQ(a.x, -1234.5);
    EXPECT_DOUBLE_EQ(a.y, 678.25);
    EXPECT_DOUBLE_EQ(a.z, 12.0);
    EXPECT_EQ(a.lineLength, 50);
    EXPECT_EQ(a.sizeClass, 1);
    EXPECT_EQ(a.colour, 1);
    EXPECT_EQ(Cp932ToUtf8(a.text), "測点A");
    EXPECT_STREQ(a.link, "plan.pdf");
    const TextFlag& b = g_textFlags[2];
    EXPECT_DOUBLE_EQ(b.z, 30.125);
    EXPECT_EQ(b.lineLength, 80);
    EXPECT_EQ(b.sizeClass, 3);
    EXPECT_EQ(b.colour, 4);
    EXPECT_EQ(Cp932ToUtf8(b.text), "ｶﾅ表示");  // 表 ends in a backslash byte
    EXPECT_STREQ(b.link, "");
    EXPECT_EQ(g_showTextFlags, 1);

    const fs::path out = m_dir / "out.TFG";
    ASSERT_TRUE(WriteTextFlagFile(out));
    EXPECT_EQ(Bytes(out), Bytes(kGolden));
    // And once more through our own writer.
    ASSERT_TRUE(ReadTextFlagFile(out, 0));
    const fs::path again = m_dir / "again.TFG";
    ASSERT_TRUE(WriteTextFlagFile(again));
    EXPECT_EQ(Bytes(again), Bytes(out));
    EXPECT_TRUE(RecordedMessages().empty()) << Messages();
}

TEST_F(TextFlagFileTest, AppendKeepsTheLoadedFlagsAndReplaceDropsThem) {
    AddFlag("old");
    ASSERT_TRUE(ReadTextFlagFile(kGolden, 1));
    EXPECT_EQ(g_textFlagCount, 3);
    EXPECT_STREQ(g_textFlags[1].text, "old");
    ASSERT_TRUE(ReadTextFlagFile(kGolden, 0));
    EXPECT_EQ(g_textFlagCount, 2);
}

TEST_F(TextFlagFileTest, OverFiveHundredFlagsLoadTheFirstFiveHundredWithOneMessage) {
    std::string file = "0,0,0,0 *14 *17 *20\r\n";
    for (int i = 1; i <= 520; ++i) file += std::to_string(i) + ".000,0.000,0.000,50,1,1,f,\r\n";
    ASSERT_TRUE(ReadTextFlagFile(Write("many.TFG", file), 0));
    EXPECT_EQ(g_textFlagCount, kMaxTextFlags);
    EXPECT_DOUBLE_EQ(g_textFlags[500].x, 500.0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "点数が制限に達しました");

    // Appending to a full set adds nothing.
    ClearRecordedMessages();
    ASSERT_TRUE(ReadTextFlagFile(kGolden, 1));
    EXPECT_EQ(g_textFlagCount, kMaxTextFlags);
    EXPECT_EQ(RecordedMessages().size(), 1u);
}

// A line needs its six numbers to be a flag: with fewer it is left out and its line told
// (such a flag had no size to be drawn in, yet could be picked). Fields beyond the numbers
// may be missing, and numbers out of range are held safe.
TEST_F(TextFlagFileTest, LinesWithoutTheirSixNumbersAreLeftOutAndTold) {
    struct Case {
        const char* name;
        std::string line;
        bool taken;
        double x;
        int32_t lineLength, sizeClass, colour;
        const char* text;
    };
    const Case cases[] = {
        {"three fields", "1.5,2,3", false, 0, 0, 0, 0, ""},
        {"five numbers and a text", "1,2,3,40,2,abc", false, 0, 0, 0, 0, ""},
        {"an empty number", "1,2,,40,2,3,t", false, 0, 0, 0, 0, ""},
        {"garbage numbers", "x,y,z,q,w,e,t,l", false, 0, 0, 0, 0, ""},
        {"no text", "1,2,3,40,2,3", true, 1, 40, 2, 3, ""},
        {"text, no link", "1,2,3,40,2,3,abc", true, 1, 40, 2, 3, "abc"},
        {"a position beyond every number", "1e400,0,0,50,2,2,t,", false, 0, 0, 0, 0, ""},
        {"a fraction for a whole number", "1,2,3,50.5,2,2,t,", false, 0, 0, 0, 0, ""},
        {"huge whole numbers", "0,0,0,99999999999,2,2,t,", true, 0, kTextFlagLineLengthLimit, 2, 2, "t"},
        {"pole far below", "0,0,0,-2147483648,1,1,t", true, 0, -kTextFlagLineLengthLimit, 1, 1, "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecordedMessages();
        ASSERT_TRUE(ReadTextFlagFile(Write("d.TFG", "0,0,0,0\r\n" + c.line + "\r\n"), 0));
        if (!c.taken) {
            EXPECT_EQ(g_textFlagCount, 0);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(Messages().find("d.TFG\n行: 2\n"), std::string::npos) << Messages();
            continue;
        }
        EXPECT_TRUE(RecordedMessages().empty()) << Messages();
        ASSERT_EQ(g_textFlagCount, 1);
        const TextFlag& f = g_textFlags[1];
        EXPECT_EQ(f.x, c.x);
        EXPECT_EQ(f.lineLength, c.lineLength);
        EXPECT_EQ(f.sizeClass, c.sizeClass);
        EXPECT_EQ(f.colour, c.colour);
        EXPECT_STREQ(f.text, c.text);
    }
    // Among good lines: the good ones are read in order, one message names the others.
    const std::string file = "0,0,0,0 *14 *17 *20\r\n1,2,3,50,1,1,a,\r\n4,5,6\r\n7,8,9,50,2,2,b,\r\n\r\n"
                             "label only\r\n10,11,12,50,3,3,c,";
    ClearRecordedMessages();
    ASSERT_TRUE(ReadTextFlagFile(Write("mixed.TFG", file), 0));
    ASSERT_EQ(g_textFlagCount, 3);
    EXPECT_STREQ(g_textFlags[2].text, "b");
    EXPECT_STREQ(g_textFlags[3].text, "c");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(Messages().find("行: 3, 6\n"), std::string::npos) << Messages();
}

TEST_F(TextFlagFileTest, BlankLinesAreNoFlagsAndLfFilesRead) {
    const std::string file = "0,0,0,0 *14 *17 *20\n\n1,2,3,50,1,1,a,\n   \n\r\n4,5,6,50,1,1,b,\n\n";
    ASSERT_TRUE(ReadTextFlagFile(Write("blank.TFG", file), 0));
    ASSERT_EQ(g_textFlagCount, 2);
    EXPECT_STREQ(g_textFlags[1].text, "a");
    EXPECT_STREQ(g_textFlags[2].text, "b");
}

TEST_F(TextFlagFileTest, SizesAreClampedAndMissingSizesKeepTheTable) {
    struct Case {
        const char* first;
        int32_t s1, s2, s3;
    };
    const Case cases[] = {
        {"0,0,0,0 *0 *-5 *1000", 10, 10, 64},
        {"0,0,0,0 *12 *40 *64", 12, 40, 64},
        {"0,0,0,0 *9 *65", 10, 64, 20},  // the third size is not in the file
        {"0,0,0,0", 20, 17, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        g_textFlagSizes[0] = 20;
        g_textFlagSizes[1] = 17;
        g_textFlagSizes[2] = 20;
        ASSERT_TRUE(ReadTextFlagFile(Write("s.TFG", std::string(c.first) + "\r\n"), 0));
        EXPECT_EQ(g_textFlagSizes[0], c.s1);
        EXPECT_EQ(g_textFlagSizes[1], c.s2);
        EXPECT_EQ(g_textFlagSizes[2], c.s3);
    }
}

TEST_F(TextFlagFileTest, LongTextsAreCutWithoutSplittingACharacter) {
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += Utf8ToCp932("測");
    struct Case {
        std::string text, link;
        size_t textBytes, linkBytes;
    };
    const Case cases[] = {
        {wide, wide, 256, 256},
        {"A" + wide, "A" + wide, 257, 255},
        {std::string(600, 'x'), std::string(600, 'y'), 257, 256},
    };
    for (const Case& c : cases) {
        const std::string line = "1,2,3,50,1,1," + c.text + "," + c.link + "\r\n";
        ASSERT_TRUE(ReadTextFlagFile(Write("long.TFG", "0,0,0,0\r\n" + line), 0));
        ASSERT_EQ(g_textFlagCount, 1);
        const TextFlag& f = g_textFlags[1];
        EXPECT_EQ(std::strlen(f.text), c.textBytes);
        EXPECT_EQ(std::strlen(f.link), c.linkBytes);
        EXPECT_EQ(c.text.compare(0, c.textBytes, f.text), 0);
        EXPECT_EQ(Cp932PrefixLength(f.text, 300), c.textBytes);  // no half character at the end
    }
}

// Files that are no flag files at all: told, and the flags, the sizes and the flag colours
// as they were, whether the file would have replaced or been added.
TEST_F(TextFlagFileTest, AWriteFailingHalfWayKeepsTheFileAndIsTold) {
    AddFlag("new");
    const fs::path kept = m_dir / "kept.TFG";
    ClearRecordedMessages();
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(kept, [&] { EXPECT_FALSE(WriteTextFlagFile(kept)); }));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "テキストフラグファイルを保存できません。\n" + kept.string());
}

TEST_F(TextFlagFileTest, UnreadableFilesLoseNothing) {
    AddFlag("kept");
    const int32_t size = g_textFlagSizes[0];
    const RgbQuad colour = g_drawBitmapInfo->colors[76];
    std::mt19937 random(1211);
    std::string noise(300, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string golden = Bytes(kGolden);
    const fs::path files[] = {
        m_dir / "missing.TFG",
        Write("empty.TFG", ""),
        Write("nul.TFG", std::string("\0x", 2)),
        Write("noise.TFG", noise),
        Write("cut.TFG", golden.substr(0, 12)),  // inside the colours
        Write("headless.TFG", golden.substr(golden.find('\n') + 1)),  // flag lines only
        Write("words.TFG", "text flags\r\n1,2,3,50,1,1,a,\r\n"),
    };
    std::vector<fs::path> all(std::begin(files), std::end(files));
    // A colour or size of the first line that holds anything but a whole number.
    std::vector<std::string> bads = testsupport::NonBlankBadNumberFields();
    bads.push_back(std::string(400, '9'));
    bads.push_back("1.5");
    int n = 0;
    for (const std::string& bad : bads) {
        all.push_back(Write("colour" + std::to_string(++n) + ".TFG", "255," + bad + ",16711680,8421504 *14 *17 *20\r\n"));
        all.push_back(Write("last" + std::to_string(n) + ".TFG", "255,0,16711680," + bad + " *14 *17 *20\r\n"));
        all.push_back(Write("size" + std::to_string(n) + ".TFG", "255,0,16711680,8421504 *14 *" + bad + " *20\r\n"));
    }
    for (const fs::path& p : all) {
        for (int32_t append : {0, 1}) {
            SCOPED_TRACE(p.filename().string() + (append ? " added" : " replacing"));
            ClearRecordedMessages();
            EXPECT_FALSE(ReadTextFlagFile(p, append));
            EXPECT_EQ(g_textFlagCount, 1);
            EXPECT_STREQ(g_textFlags[1].text, "kept");
            EXPECT_EQ(g_textFlagSizes[0], size);
            EXPECT_EQ(std::memcmp(&g_drawBitmapInfo->colors[76], &colour, sizeof colour), 0);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(Messages().find(p.string()), std::string::npos) << Messages();
        }
    }
}

// The file cut after each byte of its first line, its line end included: no colour, size or
// flag of it is taken, the flags loaded stay and the file is named.
TEST_F(TextFlagFileTest, FirstLineCutAnywhereLosesNothing) {
    AddFlag("kept");
    g_textFlagSizes[2] = 33;
    const RgbQuad colour = g_drawBitmapInfo->colors[79];
    const std::string golden = Bytes(kGolden);
    const fs::path path = m_dir / "cut.TFG";
    for (size_t cut = 1; cut <= golden.find('\n'); ++cut) {
        SCOPED_TRACE(golden.substr(0, cut));
        {
            // Without the replacing file's sync: one file per byte.
            std::ofstream out(path, std::ios::binary);
            out << golden.substr(0, cut);
        }
        // Cut after its CR or its LF, the first line is whole: the file's flags are what was lost.
        const bool whole = golden[cut - 1] == '\r' || golden[cut - 1] == '\n';
        ClearRecordedMessages();
        EXPECT_EQ(ReadTextFlagFile(path, 0), whole);
        if (whole) continue;
        EXPECT_EQ(g_textFlagCount, 1);
        EXPECT_STREQ(g_textFlags[1].text, "kept");
        EXPECT_EQ(g_textFlagSizes[2], 33);
        EXPECT_EQ(std::memcmp(&g_drawBitmapInfo->colors[79], &colour, sizeof colour), 0);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(Messages().find(path.string()), std::string::npos) << Messages();
        // What a read took is put back for the next cut.
        g_textFlagCount = 1;
        g_textFlagSizes[2] = 33;
        g_drawBitmapInfo->colors[79] = colour;
    }
}

// A file cut inside a flag line: the lines before it are read, the cut one is told.
TEST_F(TextFlagFileTest, FileCutInsideAFlagLineKeepsTheWholeLines) {
    const std::string golden = Bytes(kGolden);
    const size_t cut = golden.rfind("\r\n", golden.size() - 3) + 2 + 12;  // "10.000,20.00"
    ASSERT_TRUE(ReadTextFlagFile(Write("cut.TFG", golden.substr(0, cut)), 0));
    ASSERT_EQ(g_textFlagCount, 1);
    EXPECT_DOUBLE_EQ(g_textFlags[1].x, -1234.5);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(Messages().find("行: 3\n"), std::string::npos) << Messages();
}

// The file cut at every byte of its last flag line: a cut before the link's comma is read
// and told, whatever number or text it fell in; only the whole line, its end alone
// missing, reads silently.
TEST_F(TextFlagFileTest, LastFlagLineCutAnywhereIsTold) {
    const std::string golden = Bytes(kGolden);
    const size_t start = golden.rfind("\r\n", golden.size() - 3) + 2;
    const size_t end = golden.size() - 2;
    for (size_t cut = start + 1; cut <= end; ++cut) {
        const std::string bytes = golden.substr(0, cut);
        SCOPED_TRACE(bytes.substr(start));
        ClearRecordedMessages();
        ASSERT_TRUE(ReadTextFlagFile(Write("cut.TFG", bytes), 0));
        const size_t commas = std::count(bytes.begin() + start, bytes.end(), ',');
        EXPECT_EQ(RecordedMessages().size(), commas == 7 ? 0u : 1u) << Messages();
        if (commas < 7) {
            EXPECT_NE(Messages().find("行: 3"), std::string::npos) << Messages();
        }
        // The flag is there once its sixth number is whole.
        EXPECT_EQ(g_textFlagCount, commas >= 6 || (commas == 5 && bytes.back() != ',') ? 2 : 1);
    }
}

TEST_F(TextFlagFileTest, AFailedWriteIsReported) {
    AddFlag("a");
    EXPECT_FALSE(WriteTextFlagFile(m_dir / "no_such_folder" / "x.TFG"));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("保存できません"), std::string::npos);
    if (fs::exists("/dev/full")) {
        ClearRecordedMessages();
        EXPECT_FALSE(WriteTextFlagFile("/dev/full"));
        EXPECT_EQ(RecordedMessages().size(), 1u);
    }
}

// Flags on and a hair beside the places three decimals print as zero, near 0 and 1e6: none
// is written "-0.000", every other number as "%.3f" prints it. Witness: Python's float()
// of each field and its "%.3f" of each value.
TEST_F(TextFlagFileTest, CoordinatesThatPrintAsZeroShowNoSign) {
    std::mt19937_64 rng(4411);
    const int32_t count = std::min(testsupport::RandomCaseCount(40), kMaxTextFlags);
    std::vector<double> meant;
    for (int32_t i = 0; i < count; ++i) {
        AddFlag("F");
        TextFlag& f = g_textFlags[g_textFlagCount];
        f.x = testsupport::DrawNearPrintedZero(rng);
        f.y = testsupport::DrawNearPrintedZero(rng);
        f.z = testsupport::DrawNearPrintedZero(rng);
        meant.insert(meant.end(), {f.x, f.y, f.z});
    }
    const fs::path path = m_dir / "zero.TFG";
    ASSERT_TRUE(WriteTextFlagFile(path));
    testsupport::ExpectThreeDecimalNumbers({path}, meant, m_dir);
}

TEST_F(TextFlagFileTest, CommasAndLineBreaksAreWhatAFieldCannotHold) {
    EXPECT_TRUE(TextFlagFieldStorable(Utf8ToCp932("測点 No.5 (仮)").c_str()));
    EXPECT_TRUE(TextFlagFieldStorable("tab\there"));
    EXPECT_FALSE(TextFlagFieldStorable("a,b"));
    EXPECT_FALSE(TextFlagFieldStorable(Utf8ToCp932("測点，,").c_str()));
    for (const char* broken : {"a\r\nb", "a\nb", "a\rb", "a\n"}) EXPECT_FALSE(TextFlagFieldStorable(broken)) << broken;
}
// Each of the six numbers of a flag line in turn replaced by a field that is no number:
// the line is left out and told, the flags around it read, nothing invented.
TEST_F(TextFlagFileTest, FieldThatIsNoNumberLeavesItsLineOutAndIsTold) {
    const char* good[6] = {"1.5", "-2.25", "3", "40", "2", "3"};
    for (const std::string& bad : testsupport::BadNumberFields()) {
        if (bad.find(',') != std::string::npos) continue;  // the separator: two fields
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE("field " + std::to_string(k) + " [" + bad + "]");
            std::string line;
            for (int i = 0; i < 6; ++i) line += (i == k ? bad : std::string(good[i])) + ",";
            ClearRecordedMessages();
            InitDataModel();
            ASSERT_TRUE(ReadTextFlagFile(
                Write("n.TFG", "0,0,0,0\r\n7,8,9,50,1,1,a,\r\n" + line + "b,\r\n10,11,12,50,3,3,c,\r\n"), 0));
            ASSERT_EQ(g_textFlagCount, 2);
            EXPECT_STREQ(g_textFlags[1].text, "a");
            EXPECT_STREQ(g_textFlags[2].text, "c");
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(Messages().find("n.TFG\n行: 3\n"), std::string::npos) << Messages();
        }
    }
}

// Flag files as other programs write them: texts and links of no bytes up to past the record,
// of one- and two-byte characters (trail bytes that are "\" or "|", half-width kana), some cut
// inside their last character; places near 0 and 1e6 on and a hair beside three decimals;
// CR LF, LF and CR ends; lines without their text or link. Read and written back, every flag
// is what Python's cp932 codec makes of the file's (tfg_read_back.py), and the file written
// decodes whole: half a character before a comma took the comma for its second byte.
TEST_F(TextFlagFileTest, RandomFilesWrittenBackAsPythonReadsThem) {
    std::mt19937_64 rng(2718);
    const int32_t count = std::min(testsupport::RandomCaseCount(40), kMaxTextFlags);
    const std::vector<std::string> pieces = {
        "A", "z", "0", " ", "-", "|", "~", Utf8ToCp932("ｱ"), Utf8ToCp932("測"), Utf8ToCp932("表"),
        Utf8ToCp932("ソ"), Utf8ToCp932("能"), Utf8ToCp932("，"), Utf8ToCp932("｜")};
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto field = [&] {
        const size_t lengths[] = {0, 1, 2, 100, 255, 256, 257, 258, 300};
        const size_t length = lengths[pick(std::size(lengths))];
        std::string text;
        while (text.size() < length) text += pieces[pick(pieces.size())];
        // Cut inside a character: its lead byte alone at the end.
        if (pick(3) == 0) text += Utf8ToCp932("測").substr(0, 1);
        return text;
    };
    auto number = [&] {
        const double bases[] = {0, 1e6, -1e6, 123456.7895, -0.0005};
        const double v = bases[pick(std::size(bases))] + 0.001 * static_cast<double>(pick(2001)) - 1 +
                         testsupport::DrawHairOffset(rng);
        return FormatString("%.*f", static_cast<int>(pick(10)), v);
    };
    std::string command = "/usr/bin/python3 " + std::string(NOSTREL_SOURCE_DIR) + "/tests/view/tfg_read_back.py";
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (const char* end : ends) {
        std::string file = std::string("255,65280,16711680,8421504 *14 *17 *20") + end;
        for (int32_t i = 0; i < count; ++i) {
            file += number() + "," + number() + "," + number() + "," + std::to_string(int(pick(20001)) - 10000) +
                    "," + std::to_string(1 + pick(3)) + "," + std::to_string(1 + pick(4));
            const size_t fields = 6 + pick(3);
            if (fields > 6) file += "," + field();
            if (fields > 7) file += "," + field();
            file += end;
            if (pick(10) == 0) file += std::string(pick(3), ' ') + end;
        }
        const std::string name = "ends" + std::to_string(std::strlen(end)) + (end[0] == '\r' ? "r" : "n");
        const fs::path read = Write(name + ".TFG", file);
        const fs::path written = m_dir / (name + "_back.TFG");
        ClearRecordedMessages();
        ASSERT_TRUE(ReadTextFlagFile(read, 0));
        EXPECT_EQ(Messages(), "");
        EXPECT_EQ(g_textFlagCount, count);
        ASSERT_TRUE(WriteTextFlagFile(written));
        command += " '" + read.string() + "' '" + written.string() + "'";
    }
    EXPECT_EQ(testsupport::CommandOutput(command).value_or("python3 did not run"), "done\n");
}
}  // namespace
