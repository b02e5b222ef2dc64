#include "../support/bad_number_fields.h"
#include "../support/file_size_limit.h"
#include "model/rnd_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iconv.h>
#include <random>
#include <vector>

#include <unistd.h>

#include "contour/contour_files.h"
#include "file_test_support.h"
#include "model/bnd_file.h"
#include "model/geodesy.h"
#include "model/tri_file.h"
#include "platform/files.h"
#include "platform/number_field.h"
#include "tri_record_mix.h"
#include "../support/appended_points.h"
#include "../support/immutable_file.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace fs = std::filesystem;

namespace {
const std::string kStars = "********************\r\n";
const std::string kFiveStars = kStars + kStars + kStars + kStars + kStars;

std::string PointLine(const char* name, double x, double y, double z, int a = 0, int b = 0,
                      int c = 0) {
    return FormatString("%-10.10s%14.4f  %14.4f  %10.3f  %1d  %1d  %1d\r\n", name, x, y, z, a, b,
                        c);
}

class RndFile : public FileTest {
protected:
    // Loads `path` as the document; the result of ReadRndDocument.
    int32_t Load(const fs::path& path) {
        g_currentDataPath = path.string();
        return ReadRndDocument();
    }

    // Writes the loaded points as RND text; the bytes written.
    std::string Save(const std::string& name, int32_t* result = nullptr) {
        const fs::path path = Dir() / name;
        TextFileWriter file(path);
        const int32_t r = WriteRndText(file);
        EXPECT_TRUE(file.Close());
        if (result) *result = r;
        return Read(path);
    }
};

// A point line with the fields' texts put right-aligned into their columns as they are.
std::string RawLine(const char* name, const char* x, const char* y, const char* z) {
    return FormatString("%-10.10s%14s  %14s  %10s  0  0  0\r\n", name, x, y, z);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at + 2));
        at = end + 2;
    }
    return lines;
}
}  // namespace

// Files written by another program load completely and are written back byte for byte.
TEST_F(RndFile, RealDataLoadsAndWritesBackIdentically) {
    struct Case {
        const char* file;
        int32_t count;
        const char* lastName;
        double lastX, lastY, lastZ;
        double zMin, zMax;
    };
    const Case cases[] = {
        {"jacksboro_grid.RND", 138632, "G138632", 92.6624, 29909.2295, 272.0, 236.0, 1076.0},
        {"jacksboro_scatter20k.RND", 20000, "S20000", 16186.0327, 20618.7420, 347.901, 246.0,
         1075.213},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        InitDataModel();
        const fs::path path = Data(c.file);
        ASSERT_TRUE(fs::exists(path)) << path;
        ASSERT_EQ(Load(path), -1);
        EXPECT_EQ(g_pointCount, c.count);
        EXPECT_EQ(g_pointsPresent, -1);
        EXPECT_EQ(g_tinPresent, 0);
        EXPECT_EQ(g_planeZone, 0);
        EXPECT_STREQ(g_points[c.count].name, c.lastName);
        EXPECT_DOUBLE_EQ(g_points[c.count].x, c.lastX);
        EXPECT_DOUBLE_EQ(g_points[c.count].y, c.lastY);
        EXPECT_DOUBLE_EQ(g_points[c.count].z, c.lastZ);
        EXPECT_LT(g_points[c.count + 1].hidden, 0);
        EXPECT_EQ(g_documentTitle, path.stem().string());
        EXPECT_EQ(fs::path(g_dataFolder), path.parent_path());
        EXPECT_EQ(fs::current_path(), fs::canonical(path.parent_path()));
        EXPECT_DOUBLE_EQ(g_pointZMin, c.zMin);
        EXPECT_DOUBLE_EQ(g_pointZMax, c.zMax);
        EXPECT_TRUE(Save("back.RND") == Read(path)) << "written back differently";
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

TEST_F(RndFile, ZoneHeaderIsReadAndWrittenBack) {
    struct Case {
        std::string header;
        int32_t zone;
        std::string firstLineWritten;
    };
    const Case cases[] = {
        {"BL 9\r\n" + kStars + kStars + kStars + kStars, 9, "BL 9\r\n"},
        {"BL19\r\n" + kStars + kStars + kStars + kStars, 19, "BL19\r\n"},
        {kStars + kStars + "BL 3\r\n" + kStars + kStars, 3, "BL 3\r\n"},
        {kFiveStars, 0, kStars},
        {"BL99\r\n" + kStars + kStars + kStars + kStars, 0, kStars},  // no such zone
        {"BL-4\r\n" + kStars + kStars + kStars + kStars, 0, kStars},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.substr(0, 4));
        InitDataModel();
        g_planeZone = 7;
        const std::string body =
            PointLine("A1", 1.5, 2.5, 3.5) + PointLine("A2", -4.25, 5, 6.125, 1, 1, 3);
        ASSERT_EQ(Load(Write("z.RND", c.header + body)), -1);
        EXPECT_EQ(g_planeZone, c.zone);
        EXPECT_EQ(g_pointCount, 2);
        const std::vector<std::string> lines = Lines(Save("out.RND"));
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], c.firstLineWritten);
        for (int i = 1; i < 5; ++i) EXPECT_EQ(lines[i], kStars);
        for (int i = 5; i < 7; ++i) {
            EXPECT_EQ(lines[i].size(), 63u);
            EXPECT_EQ(lines[i].substr(61), "\r\n");
        }
        EXPECT_EQ(lines[5] + lines[6], body);
    }
    // A zone that is no whole number names no zone ("BL1O2.5" was once zone 1).
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        SCOPED_TRACE(bad);
        InitDataModel();
        g_planeZone = 7;
        ASSERT_EQ(Load(Write("z.RND", "BL" + bad + "\r\n" + kStars + kStars + kStars + kStars +
                                          PointLine("A1", 1.5, 2.5, 3.5))),
                  -1);
        EXPECT_EQ(g_planeZone, 0);
    }
}

// Every line is read by its own columns: never past its end, never into a second point.
TEST_F(RndFile, LinesAreReadByTheirColumns) {
    const std::string full = PointLine("NAME", 12.5, -3.25, 7.125, 1, 1, 2);
    struct Case {
        const char* what;
        std::string line;
        const char* name;
        double x, y, z;
        int invalid, outside, plot;
    };
    const Case cases[] = {
        {"full line", full, "NAME", 12.5, -3.25, 7.125, 1, 1, 2},
        {"LF only", full.substr(0, 61) + "\n", "NAME", 12.5, -3.25, 7.125, 1, 1, 2},
        {"CR only", full.substr(0, 61) + "\r", "NAME", 12.5, -3.25, 7.125, 1, 1, 2},
        {"trailing blanks", full.substr(0, 61) + "    \r\n", "NAME", 12.5, -3.25, 7.125, 1, 1, 2},
        {"no flag columns", full.substr(0, 52) + "\r\n", "NAME", 12.5, -3.25, 7.125, 0, 0, 0},
        {"nine-character name", PointLine("ABCDEFGHI", 1, 2, 3), "ABCDEFGHI", 1, 2, 3, 0, 0, 0},
        {"ten-character name", PointLine("ABCDEFGHIJ", 1, 2, 3), "ABCDEFGHIJ", 1, 2, 3, 0, 0, 0},
        // Five double-byte characters fill the ten columns.
        {"Shift-JIS name", PointLine("\x93\x5F\x82\xA0\x82\xA2\x82\xA4\x82\xA6", 1, 2, 3),
         "\x93\x5F\x82\xA0\x82\xA2\x82\xA4\x82\xA6", 1, 2, 3, 0, 0, 0},
        {"colour name with a control character in column 7", PointLine("#12AB3F\x01", 1, 1, 1),
         "#12AB3F", 1, 1, 1, 0, 0, 0},
        {"colour name padded", PointLine("#12AB3F", 1, 1, 1), "#12AB3F", 1, 1, 1, 0, 0, 0},
        {"exponent that fits", RawLine("E", "1.25e3", "-2.5E-1", "1e2"), "E", 1250, -0.25, 100, 0,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ASSERT_EQ(Load(Write("c.RND", kFiveStars + c.line)), -1);
        ASSERT_EQ(g_pointCount, 1);
        const RandomPoint& p = g_points[1];
        EXPECT_STREQ(p.name, c.name);
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_DOUBLE_EQ(p.y, c.y);
        EXPECT_DOUBLE_EQ(p.z, c.z);
        EXPECT_EQ(p.invalid, c.invalid);
        EXPECT_EQ(p.outside, c.outside);
        EXPECT_EQ(p.plotKind, c.plot);
        EXPECT_EQ(p.flags, 0);
        EXPECT_EQ(p.hidden, 0);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// A control character anywhere in the name columns is held as the blank the writer makes of
// it: the name read is the name written and read again, and no character is made up.
TEST_F(RndFile, ControlCharactersInNamesAreHeldAsTheyAreWritten) {
    struct Base {
        std::string columns;  // the ten name columns
        int firstColumn;      // where a control character may stand without splitting a character
    };
    const Base bases[] = {{"#12AB3F   ", 0},
                          {"ABCDEFGHIJ", 0},
                          {"\x93\x5F\x82\xA0\x82\xA2\x82\xA4XY", 8}};
    const char controls[] = {'\x01', '\t', '\x1B', '\x1F'};
    for (const Base& b : bases) {
        for (int column = b.firstColumn; column < 10; ++column) {
            for (const char control : controls) {
                std::string columns = b.columns;
                columns[column] = control;
                std::string expected = b.columns;
                expected[column] = ' ';
                const std::string padded = expected;
                while (!expected.empty() && expected.back() == ' ') expected.pop_back();
                SCOPED_TRACE(testing::Message() << "column " << column << " byte " << int(control)
                                                << " name " << b.columns);
                InitDataModel();
                const std::string line = PointLine(columns.c_str(), 1e6 + 0.0001, -2.5, 3.25);
                ASSERT_EQ(line.substr(0, 10), columns);
                ASSERT_EQ(Load(Write("c.RND", kFiveStars + line)), -1);
                ASSERT_EQ(g_pointCount, 1);
                EXPECT_EQ(std::string(g_points[1].name), expected) << "held";
                const std::vector<std::string> written = Lines(Save("back.RND"));
                ASSERT_EQ(written.size(), 6u);
                EXPECT_EQ(written[5].substr(0, 10), padded) << "written";
                ASSERT_EQ(Load(Dir() / "back.RND"), -1);
                EXPECT_EQ(std::string(g_points[1].name), expected) << "read back";
            }
        }
    }
}

// Names of up to ten bytes come back whole and distinct, and are written as they were.
TEST_F(RndFile, LongNamesStayDistinctAndAreWrittenBack) {
    const char* names[] = {"ABCDEFGH", "ABCDEFGHI", "ABCDEFGHIJ",
                           "\x93\x5F\x82\xA0\x82\xA2\x82\xA4\x82\xA6",   // five characters
                           "\x93\x5F\x82\xA0\x82\xA2\x82\xA4\x82\xA8"};  // the last differs
    std::string text = kFiveStars;
    for (int i = 0; i < 5; ++i) text += PointLine(names[i], i, i, i);
    const fs::path path = Write("n.RND", text);
    ASSERT_EQ(Load(path), -1);
    ASSERT_EQ(g_pointCount, 5);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(g_points[i + 1].name, names[i]) << i;
    EXPECT_TRUE(Save("back.RND") == text);

    // A name longer than the ten columns is cut before a double-byte character, never
    // inside it.
    std::strcpy(WritePoints()[1].name, "ABCDEFGHI\x82\xA0");
    EXPECT_EQ(Lines(Save("cut.RND"))[5].substr(0, 10), "ABCDEFGHI ");
}

// Whether glibc's iconv reads the bytes as CP932 throughout, nothing left over: the witness.
bool IconvReadsCp932(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in = bytes;
    char out[64];
    char* src = in.data();
    char* dst = out;
    size_t srcLeft = in.size(), dstLeft = sizeof out;
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0;
    iconv_close(cd);
    return ok;
}

// Random CP932 names cut at the tenth byte, as a peer writing "%-10.10s" cuts them: a
// double-byte character begun in the tenth column loses its second byte to the cut. The
// name loaded is what iconv reads whole of the ten columns, no half character; saved, it
// is written as loaded and reads back the same.
TEST_F(RndFile, NameCutInsideADoubleByteCharacterLoadsAndSavesWhole) {
    ASSERT_TRUE(IconvReadsCp932("\x93\x5F"));  // glibc's CP932 is there
    std::mt19937 random(93210);
    auto character = [&]() {
        for (;;) {
            std::string c;
            switch (random() % 3) {
            case 0: c = std::string(1, static_cast<char>('!' + random() % 94)); break;
            case 1: c = std::string(1, static_cast<char>(0xA1 + random() % 63)); break;  // half-width kana
            default: {
                const unsigned lead = random() % 2 ? 0x81 + random() % 31 : 0xE0 + random() % 13;
                const unsigned trail = 0x40 + random() % 189;
                c = {static_cast<char>(lead), static_cast<char>(trail)};
            }
            }
            if (IconvReadsCp932(c)) return c;
        }
    };
    const int32_t count = testsupport::RandomCaseCount(40);
    std::string text = kFiveStars;
    std::vector<std::string> expected;
    int32_t split = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        const size_t length = 9 + random() % 4;
        while (name.size() < length) name += character();
        const std::string columns = FormatString("%-10.10s", name.c_str());
        size_t whole = columns.size();
        while (whole > 0 && !IconvReadsCp932(columns.substr(0, whole))) --whole;
        split += whole < 10;
        std::string kept = columns.substr(0, whole);
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        expected.push_back(kept);
        text += columns + FormatString("%14.4f  %14.4f  %10.3f  0  0  0\r\n", 100.0 + i, 200.0 + i, 1.0);
    }
    EXPECT_GT(split, 0);
    ASSERT_EQ(Load(Write("cut.RND", text)), -1);
    ASSERT_EQ(g_pointCount, count);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(g_points[i + 1].name, expected[i]) << i;
        EXPECT_TRUE(IconvReadsCp932(g_points[i + 1].name)) << i;
    }
    const std::vector<std::string> saved = Lines(Save("saved.RND"));
    ASSERT_EQ(saved.size(), static_cast<size_t>(count) + 5);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(saved[i + 5].substr(0, 10), FormatString("%-10s", expected[i].c_str())) << i;
    ASSERT_EQ(Load(Dir() / "saved.RND"), -1);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(g_points[i + 1].name, expected[i]) << i;

    // A lead byte before blanks in the name's columns (a name with half a character at its
    // end, written by an older version) is left out with them.
    {
        const std::string halves = kFiveStars + PointLine("ABCDEFGH\x82", 1, 1, 1) + PointLine("AB \x82", 2, 1, 1) +
                                   PointLine("\x82\xa0\x88", 1, 2, 1) + PointLine("\x88\x9f", 2, 2, 1);
        ASSERT_EQ(Load(Write("halves.RND", halves)), -1);
        ASSERT_EQ(g_pointCount, 4);
        const char* const kept[] = {"ABCDEFGH", "AB", "\x82\xa0", "\x88\x9f"};
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_STREQ(g_points[i + 1].name, kept[i]) << i;
            EXPECT_TRUE(IconvReadsCp932(g_points[i + 1].name)) << i;
        }
    }

    // A name held with a lead byte at its end (read by an older version) is written without
    // the half character.
    std::strcpy(WritePoints()[1].name, "ABCDEFGHI\x82");
    std::strcpy(WritePoints()[2].name, "AB\x82");
    const std::vector<std::string> lines = Lines(Save("half.RND"));
    EXPECT_EQ(lines[5].substr(0, 10), "ABCDEFGHI ");
    EXPECT_EQ(lines[6].substr(0, 10), "AB        ");
}

// A line that is not a point is never loaded as one. Damage among the points refuses the
// file (skipping it would renumber the points the TIN and outline name); a damaged end
// is skipped with a message; a file that is mostly not points is refused.
TEST_F(RndFile, LinesThatAreNotPointsAreToldByTheirNumbers) {
    const std::string a = PointLine("A", 1, 2, 3), b = PointLine("B", 4, 5, 6),
                      c = PointLine("C", 7, 8, 9);
    std::string random(200000, '\0');
    uint32_t seed = 12345;
    for (char& ch : random) {
        seed = seed * 1103515245u + 12345u;
        ch = static_cast<char>(seed >> 16);
    }
    struct Case {
        const char* what;
        std::string text;
        int32_t points;      // loaded, or -1 when the file is refused
        const char* lines;   // the lines the message names
    };
    const Case cases[] = {
        {"cut in the middle of Y", a + b.substr(0, 37) + "\r\n" + c, -1, "7"},
        {"cut in the flags", a + b.substr(0, 56) + "\r\n" + c, -1, "7"},
        {"not numbers", a + RawLine("B", "abc", "def", "ghi") + c, -1, "7"},
        {"not a finite number", a + RawLine("B", "nan", "inf", "1.0") + c, -1, "7"},
        {"sign twice", a + RawLine("B", "+-1.0", "2.0", "3.0") + c, -1, "7"},
        {"name only", a + "NAME\r\n" + c, -1, "7"},
        // Printed wider than its column, 1e15 runs into the next ones.
        {"X wider than its column", a + FormatString("B%-9s%14.4f  %14.4f  %10.3f  0  0  0\r\n",
                                                     "", 1e15, 2.0, 3.0) + c,
         -1, "7"},
        {"exponent beyond the column", a + RawLine("B", "1e42", "2.0", "3.0") + c, -1, "7"},
        {"Z beyond its column", a + RawLine("B", "1.0", "2.0", "1.5e+06") + c, -1, "7"},
        {"two points on one line", a + b.substr(0, 61) + c + a, -1, "7"},
        {"flag that is no digit", a + b.substr(0, 54) + "x" + b.substr(55) + c, -1, "7"},
        {"several bad lines", a + "x\r\n" + b + "yy\r\n\r\nzzz\r\n" + c, -1, "7, 9, 11"},
        {"cut at the end", a + b + c.substr(0, 30), 2, "8"},
        {"NUL padding at the end", a + b + std::string(500, '\0'), 2, "8"},
        {"more damage than points at the end", a + "x\r\ny\r\n", -1, "7, 8"},
        {"random bytes", random, -1, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        InitDataModel();
        ClearRecordedMessages();
        MakePoints(5);  // loaded before: a refused file leaves them
        g_planeZone = 4;
        const RandomPoint* before = g_points;
        const int32_t result = Load(Write("bad.RND", kFiveStars + k.text));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const std::string& text = RecordedMessages()[0].text;
        EXPECT_NE(text.find("bad.RND"), std::string::npos) << text;
        if (k.lines) {
            EXPECT_NE(text.find(std::string("行: ") + k.lines), std::string::npos) << text;
        }
        if (k.points < 0) {
            EXPECT_EQ(result, 0);
            EXPECT_NE(text.find("読み込めません"), std::string::npos) << text;
            EXPECT_EQ(g_pointCount, 5);
            EXPECT_EQ(g_points, before);
            EXPECT_STREQ(g_points[5].name, "P5");
            EXPECT_DOUBLE_EQ(g_points[5].x, 105);
            EXPECT_LT(g_points[6].hidden, 0);
            EXPECT_EQ(g_planeZone, 4);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_NE(text.find("読み飛ばしました"), std::string::npos) << text;
            ASSERT_EQ(g_pointCount, k.points);
            EXPECT_STREQ(g_points[2].name, "B");
            EXPECT_LT(g_points[3].hidden, 0);
        }
    }
}

// Long files keep their line numbers in the message, whatever their line ends.
TEST_F(RndFile, BadLineNumbersCountEveryLineEnd) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        InitDataModel();
        ClearRecordedMessages();
        std::string text;
        for (int i = 0; i < 5; ++i) text += std::string("********************") + end;
        for (int i = 1; i <= 20; ++i) {
            std::string line = PointLine("Q", i, i, i);
            line.resize(61);
            if (i == 12 || i == 17) line.resize(30);
            text += line + end;
        }
        EXPECT_EQ(Load(Write("l.RND", text)), 0);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("行: 17, 22"), std::string::npos)
            << RecordedMessages()[0].text;

        InitDataModel();
        text.clear();
        for (int i = 0; i < 5; ++i) text += std::string("********************") + end;
        for (int i = 1; i <= 20; ++i) text += PointLine("Q", i, i, i).substr(0, 61) + end;
        ASSERT_EQ(Load(Write("l.RND", text)), -1);
        EXPECT_EQ(g_pointCount, 20);
        EXPECT_DOUBLE_EQ(g_points[20].z, 20);
    }
}

TEST_F(RndFile, BlankLinesAndAShortHeaderGiveNoPoints) {
    ASSERT_EQ(Load(Write("b.RND", kFiveStars + "\r\n" + PointLine("A", 1, 2, 3) + "   \r\n" +
                                      PointLine("B", 4, 5, 6).substr(0, 61))),
              -1);
    EXPECT_EQ(g_pointCount, 2);
    EXPECT_STREQ(g_points[2].name, "B");
    EXPECT_DOUBLE_EQ(g_points[2].z, 6);

    // A header alone holds no point: refused, the points read before kept.
    ClearRecordedMessages();
    ASSERT_EQ(Load(Write("h.RND", kStars + kStars)), 0);
    EXPECT_EQ(g_pointCount, 2);
    EXPECT_STREQ(g_points[2].name, "B");
    EXPECT_EQ(RecordedMessages().size(), 1u);
}

// A block too small for the file: the reader says how many lines did not fit, the
// document grows the block by that and reads the file again.
TEST_F(RndFile, FileLargerThanTheBlockIsReadInTwoPasses) {
    std::string text = kFiveStars;
    for (int i = 1; i <= 30; ++i) text += PointLine(FormatString("Q%d", i).c_str(), i, -i, i * 0.5);
    const fs::path path = Write("big.RND", text);

    g_pointCapacity = 10;
    ASSERT_EQ(GrowPointBlock(10), 0);
    g_pointCount = 3;
    // Records 1..8 fit beside the end marker; 22 lines are left over.
    EXPECT_EQ(ReadRndText(std::fopen(path.c_str(), "rb")), 22);
    EXPECT_EQ(g_pointCount, 3);

    InitDataModel();
    g_pointCapacity = 10;
    ASSERT_EQ(GrowPointBlock(10), 0);
    ASSERT_EQ(Load(path), -1);
    EXPECT_EQ(g_pointCount, 30);
    EXPECT_EQ(g_pointCapacity, 10 + 22 + 8);
    for (int i = 1; i <= 30; ++i) {
        EXPECT_EQ(std::string(g_points[i].name), FormatString("Q%d", i));
        EXPECT_DOUBLE_EQ(g_points[i].x, i);
    }
    EXPECT_LT(g_points[31].hidden, 0);
}

// Flags that do not fit one digit are written as what they mean in the file; the
// line never widens.
TEST_F(RndFile, FlagsAreWrittenInOneDigit) {
    MakePoints(4);
    WritePoints()[1].invalid = 99;  // made invalid only while an area tool is open
    WritePoints()[2].invalid = 12;
    WritePoints()[3].plotKind = -1;
    WritePoints()[3].outside = 2;
    std::strcpy(WritePoints()[4].name, "AB\r\nCD");
    int32_t result = 0;
    const std::vector<std::string> lines = Lines(Save("f.RND", &result));
    EXPECT_EQ(result, kRndWritten);
    ASSERT_EQ(lines.size(), 9u);
    for (int i = 5; i < 9; ++i) ASSERT_EQ(lines[i].size(), 63u) << lines[i];
    EXPECT_EQ(lines[5].substr(52), "  0  0  0\r\n");
    EXPECT_EQ(lines[6].substr(52), "  1  0  0\r\n");
    EXPECT_EQ(lines[7].substr(52), "  0  2  0\r\n");
    EXPECT_EQ(lines[8].substr(0, 10), "AB  CD    ");
}

// Every field that holds no number refuses the file by its line, in each of the three
// coordinate columns; so does a field wider than its column.
TEST_F(RndFile, BadCoordinateFieldsRefuseTheFile) {
    std::vector<std::string> fields = testsupport::AllBadNumberFields();
    fields.push_back("12345678901.5000");  // one column more than X and Y have
    for (const std::string& bad : fields) {
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE("[" + bad + "] in column " + std::to_string(column));
            InitDataModel();
            ClearRecordedMessages();
            std::string text[3] = {"1.5", "2.5", "3.5"};
            text[column] = bad;
            const std::string line = FormatString("%-10.10s", "B") + std::string(14 - std::min<size_t>(14, text[0].size()), ' ') +
                                     text[0] + "  " + std::string(14 - std::min<size_t>(14, text[1].size()), ' ') + text[1] +
                                     "  " + std::string(10 - std::min<size_t>(10, text[2].size()), ' ') + text[2] +
                                     "  0  0  0\r\n";
            EXPECT_EQ(Load(Write("bad.RND", kFiveStars + PointLine("A", 1, 2, 3) + line + PointLine("C", 4, 5, 6))), 0);
            EXPECT_EQ(g_pointCount, 0);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("行: 7"), std::string::npos) << RecordedMessages()[0].text;
        }
    }
}

// The reader takes a coordinate exactly when the number parser takes its field (and the
// value fits the column), with the parser's value, one below double's smallest step 0 as the
// imports read it: fields from the edges of the grammar,
// put into the X, Y or Z column of a point line read by the reader's own line parse.
TEST_F(RndFile, CoordinateFieldsAreTakenExactlyAsTheNumberParserTakesThem) {
    const char* const signs[] = {"", "", "-", "+", "+-", "--"};
    const char* const blanks[] = {"", "", " ", "\t", " \t"};
    const char* const exponents[] = {"e5", "E-3", "e+0", "e400", "e-400", "e"};
    const std::string strays[] = {"\xef\xbc\x91", "\xd9\xa1", ",", "x", ".", " "};
    const size_t columnStart[] = {10, 26, 42}, columnWidth[] = {14, 14, 10};
    std::mt19937 random(2027);
    auto digits = [&](int n) { return testsupport::RandomDigits(random, n); };
    const int32_t count = testsupport::RandomCaseCount(20000);
    int32_t taken = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int column = static_cast<int>(random() % 3);
        const size_t width = columnWidth[column];
        std::string s;
        do {
            std::string body = std::string(random() % 4 == 0 ? 1 + random() % 3 : 0, '0') +
                               digits(static_cast<int>(random() % (width - 3)));
            if (random() % 2) body += "." + digits(static_cast<int>(random() % 6));
            if (random() % 6 == 0) body += exponents[random() % std::size(exponents)];
            s = std::string(blanks[random() % std::size(blanks)]) + signs[random() % std::size(signs)] + body +
                blanks[random() % std::size(blanks)];
            if (random() % 8 == 0) s.insert(random() % (s.size() + 1), strays[random() % std::size(strays)]);
        } while (s.size() > width);
        double expected = 0;
        const bool takes = ParseNumberFieldTinyAsZero(s, &expected) &&
                           (column == 2 ? FitsRndHeightColumn(expected) : FitsRndPlanColumn(expected));
        std::string line = FormatString("%-10.10s%14.4f  %14.4f  %10.3f  0  0  0", "B", 1.0, 2.0, 3.0);
        line.replace(columnStart[column], width, std::string(width - s.size(), ' ') + s);
        RandomPoint p{};
        ASSERT_EQ(ParseRndPointLine(line, p), takes) << "[" << s << "] in column " << column;
        if (takes) {
            const double got[] = {p.x, p.y, p.z};
            ASSERT_EQ(got[column], expected) << "[" << s << "]";
            ++taken;
        }
    }
    EXPECT_GT(taken, count / 4);
    std::printf("RND fields: %d edge fields, %d taken\n", count, taken);
}

TEST_F(RndFile, CoordinateThatDoesNotFitIsRefused) {
    struct Case {
        const char* what;
        double x, y, z;
        bool fits;
    };
    const Case cases[] = {
        {"widest X", 999999999.9999, 0, 0, true},
        {"widest negative Y", 0, -99999999.9999, 0, true},
        {"widest Z", 0, 0, 999999.999, true},
        {"widest negative Z", 0, 0, -99999.999, true},
        {"X rounds to 15 columns", 999999999.99996, 0, 0, false},
        {"Y too far west", 0, -100000000.0, 0, false},
        {"Z too high", 0, 0, 1000000.0, false},
        {"Z too low", 0, 0, -100000.0, false},
        {"X not a number", NAN, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ClearRecordedMessages();
        MakePoints(3);
        WritePoints()[2].x = c.x;
        WritePoints()[2].y = c.y;
        WritePoints()[2].z = c.z;
        int32_t result = 0;
        const std::string text = Save("w.RND", &result);
        if (c.fits) {
            EXPECT_EQ(result, kRndWritten);
            EXPECT_EQ(text.size(), 5 * 22 + 3 * 63u);
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            EXPECT_EQ(result, kRndWriteFailed);
            EXPECT_EQ(text, "");  // nothing half-written
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("点 2"), std::string::npos);
        }
    }
}

TEST_F(RndFile, WriterReportsNoDataAndFailedWrites) {
    TextFileWriter none(Dir() / "none.RND");
    EXPECT_EQ(WriteRndText(none), kRndNoData);
    EXPECT_TRUE(none.Close());
    EXPECT_EQ(Read(Dir() / "none.RND"), "");

    MakePoints(2000);
    TextFileWriter full("/dev/full");
    ASSERT_TRUE(full.IsOpen());
    EXPECT_EQ(WriteRndText(full), kRndWriteFailed);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("ファイル書き込みができません"), std::string::npos);
}

// A file that cannot be read leaves the loaded document's data as they were.
TEST_F(RndFile, UnreadableFileKeepsTheLoadedData) {
    MakePoints(5);
    g_tinPresent = -1;
    const RandomPoint* before = g_points;
    EXPECT_EQ(Load(Dir() / "missing.RND"), 0);
    EXPECT_TRUE(g_currentDataPath.empty());
    EXPECT_EQ(g_pointCount, 5);
    EXPECT_EQ(g_pointsPresent, -1);
    EXPECT_EQ(g_tinPresent, -1);
    EXPECT_EQ(g_points, before);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("missing.RND"), std::string::npos);

    // No memory for the second pass: the old points come back.
    std::string text = kFiveStars;
    for (int i = 1; i <= 40; ++i) text += PointLine("X", i, i, i);
    const fs::path path = Write("x.RND", text);
    g_pointCapacity = 10;
    InjectAllocationFailures(1);  // the first block is made, its enlargement fails
    EXPECT_EQ(Load(path), 0);
    InjectAllocationFailures(-1, 0);
    EXPECT_EQ(g_pointCount, 5);
    EXPECT_EQ(g_pointCapacity, 10);
    EXPECT_STREQ(g_points[5].name, "P5");
    EXPECT_LT(g_points[6].hidden, 0);
    EXPECT_TRUE(g_currentDataPath.empty());
}

TEST_F(RndFile, DefaultContourLevelsFollowTheElevationRange) {
    struct Case {
        double low, high;
        double minZ, maxZ, interval;
    };
    const Case cases[] = {
        // The lowest level is the first multiple of the interval at or above the lowest point.
        {10.7, 59.9, 11, 59, 1},     {10.2, 60.0, 12, 60, 2},   {0.5, 99.9, 2, 99, 2},
        {100.0, 200.0, 100, 200, 5}, {-12.7, 30.2, -12, 30, 1}, {236.0, 1076.0, 240, 1076, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.high - c.low);
        InitDataModel();
        // Invalid points and points outside the outline do not count.
        std::string text = kFiveStars + PointLine("L", 0, 0, c.low) + PointLine("H", 1, 1, c.high) +
                           PointLine("I", 2, 2, c.low - 500, 1) +
                           PointLine("O", 3, 3, c.high + 500, 0, 1);
        ASSERT_EQ(Load(Write("c.RND", text)), -1);
        EXPECT_DOUBLE_EQ(g_pointZMin, c.low);
        EXPECT_DOUBLE_EQ(g_pointZMax, c.high);
        EXPECT_DOUBLE_EQ(g_contourMinZ, c.minZ);
        EXPECT_DOUBLE_EQ(g_contourMaxZ, c.maxZ);
        EXPECT_DOUBLE_EQ(g_contourInterval, c.interval);
        EXPECT_DOUBLE_EQ(g_indexContourInterval, 5 * c.interval);
    }
}

// ---- .TRI ----

namespace {
std::string TriBytes(int32_t holes, int32_t count,
                     const std::vector<std::array<int32_t, 4>>& edges) {
    std::string out;
    auto put = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    put(0);
    put(holes);
    put(count);
    put(1);
    for (const auto& e : edges)
        for (int32_t v : e) put(v);
    return out;
}
}  // namespace

TEST_F(RndFile, TriRecordsOutsideThePointsAreDroppedAndTheRestCloseUp) {
    MakePoints(4);
    const std::vector<std::array<int32_t, 4>> edges = {
        {1, 2, kNoApex, 3}, {2, 5, 1, 3},   // 5 is no point
        {-2, -3, -1, -4},                   // a hole edge
        {0, 3, kNoApex, 2},                 // 0 is no point either
        {3, 4, 2, 0},       {4, 1, -6, 2},  // apex back beyond the points
        {4, 2, 1, 3},
    };
    const fs::path path = Write("t.tri", TriBytes(1, 7, edges));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(ReadTriFile(f), 0);
    std::fclose(f);
    EXPECT_EQ(g_holesInverted, 1);
    ASSERT_EQ(g_tinEdgeCount, 4);
    const int32_t want[4][4] = {{1, 2, kNoApex, 3}, {-2, -3, -1, -4}, {3, 4, 2, 0}, {4, 2, 1, 3}};
    for (int i = 0; i < 4; ++i) {
        const TinEdge& e = g_tinEdges[i + 1];
        EXPECT_EQ((std::array<int32_t, 4>{e.a, e.b, e.apexBack, e.apexSearch}),
                  (std::array<int32_t, 4>{want[i][0], want[i][1], want[i][2], want[i][3]}));
    }
    EXPECT_EQ(g_tinEdges[5].a, -1);
    EXPECT_EQ(g_tinEdges[5].apexSearch, -1);
}

TEST_F(RndFile, DamagedTriLeavesTheTinUnchanged) {
    MakePoints(3);
    WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
    g_tinEdgeCount = 1;
    SetTinEndRecord();
    const std::string good = TriBytes(0, 2, {{1, 2, kNoApex, 3}, {2, 3, 1, 0}});
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"zero edges", TriBytes(0, 0, {})},
        {"negative count", TriBytes(0, -3, {{1, 2, kNoApex, 3}})},
        {"absurd count", TriBytes(0, 100000001, {{1, 2, kNoApex, 3}})},
        {"count beyond the file", TriBytes(0, 3, {{1, 2, kNoApex, 3}, {2, 3, 1, 0}})},
        {"cut in a record", good.substr(0, good.size() - 3)},
        {"cut in the header", good.substr(0, 10)},
        // Records past the count: a count that lost a bit would drop them without a word,
        // and the next save write the smaller TIN over them.
        {"count short of the records", TriBytes(0, 1, {{1, 2, kNoApex, 3}, {2, 3, 1, 0}})},
        {"a byte past the records", good + std::string(1, '\0')},
        {"half a record past the records", good + good.substr(16, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = Write("d.tri", c.bytes);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        EXPECT_EQ(ReadTriFile(f), -1);
        std::fclose(f);
        EXPECT_EQ(g_tinEdgeCount, 1);
        EXPECT_EQ(g_tinEdges[1].apexSearch, 3);
    }
    EXPECT_EQ(ReadTriFile(nullptr), -1);
}

TEST_F(RndFile, TriGrowsTheBlockForManyEdges) {
    MakePoints(3);
    std::vector<std::array<int32_t, 4>> edges(50, {1, 2, kNoApex, 3});
    g_tinEdgeCapacity = 10;
    ASSERT_EQ(GrowTinEdgeBlock(10), 0);
    const fs::path path = Write("m.tri", TriBytes(0, 50, edges));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(ReadTriFile(f), 0);
    std::fclose(f);
    EXPECT_EQ(g_tinEdgeCount, 50);
    EXPECT_EQ(g_tinEdgeCapacity, 50 + 10000);  // 5 x points is too small
    EXPECT_EQ(g_tinEdges[51].a, -1);
}

// ---- .BND ----

namespace {
std::string BndText(const std::vector<int>& numbers) {
    std::string text = kFiveStars + "BOUND1\r\n";
    for (int v : numbers) text += FormatString("%6d\r\n", v);
    return text;
}

// `result` 1: the file is broken.
void ReadBnd(const fs::path& path, int32_t result = 0) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadBndFile(f), result);
    std::fclose(f);
}
}  // namespace

TEST_F(RndFile, BndIsReadClosedWithItsVerticesMarked) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> vertices;
        int32_t result = 0;
    };
    const Case cases[] = {
        {"as written", BndText({4, 1, 3, 5, 2}), {1, 3, 5, 2}},
        {"count too small", BndText({2, 1, 3, 5, 2}), {1, 3, 5, 2}},
        {"beyond the count: ends at a vertex beyond the points", BndText({2, 1, 3, 9, 2}), {1, 3}},
        {"beyond the count: ends at an empty line", BndText({2, 1, 3}) + "\r\n" + FormatString("%6d\r\n", 5), {1, 3}},
        {"LF line ends", "*\n*\n*\n*\n*\nBOUND1\n3\n2\n4\n6\n", {2, 4, 6}},
        {"no line end after the last", BndText({3, 2, 4}) + "     6\r", {2, 4, 6}},
        // Broken: no outline at all.
        {"count too large", BndText({9, 1, 3, 5}), {}, 1},
        {"count beyond the points", BndText({70, 1, 2, 3}), {}, 1},
        {"vertex beyond the points", BndText({4, 1, 3, 9, 2}), {}, 1},
        {"zero vertex", BndText({4, 1, 0, 5, 2}), {}, 1},
        {"empty line ends", BndText({4, 1, 3}) + "\r\n" + FormatString("%6d\r\n", 5), {}, 1},
        {"no line end after six columns", BndText({3, 2, 4}) + "     6", {2, 4, 6}},
        {"no line end after six columns and a blank", BndText({3, 2, 4}) + "     6 ", {2, 4, 6}},
        {"no line end after six digits", BndText({3, 2, 4}) + "000006", {2, 4, 6}},
        {"no line end after the count of none", kFiveStars + "BOUND1\r\n     0", {}},
        {"beyond the count: no line end after six columns", BndText({2, 1, 3}) + "     5", {1, 3, 5}},
        // Fewer than six columns without a line end: "     6" or "    61" cut short.
        {"last line cut", BndText({3, 2, 4}) + "    6", {}, 1},
        {"last line cut to its digit", BndText({3, 2, 4}) + "6", {}, 1},
        {"count line cut", kFiveStars + "BOUND1\r\n    0", {}, 1},
        {"no count", kFiveStars + "BOUND1\r\n", {}, 1},
        {"header cut", kFiveStars, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        MakePoints(6);
        for (int i = 1; i <= 6; ++i) WritePoints()[i].flags = 0x0C;
        g_outline[150] = 77;  // left from an earlier outline
        ReadBnd(Write("o.bnd", c.text), c.result);
        const int32_t n = static_cast<int32_t>(c.vertices.size());
        ASSERT_EQ(g_outline.Count(), n);
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(g_outline[i + 1], c.vertices[i]);
        if (n > 0) {
            EXPECT_EQ(g_outline[n + 1], g_outline[1]);
        }
        EXPECT_EQ(g_outline[150], 0);
        for (int32_t i = 1; i <= 6; ++i) {
            const bool vertex = std::find(c.vertices.begin(), c.vertices.end(), i) != c.vertices.end();
            EXPECT_EQ(g_points[i].flags, vertex ? 0x01 : 0x0C) << i;
        }
    }
    // A vertex line that is no whole number breaks the list as a number beyond the points
    // does: no vertex is made up from its first digits.
    for (std::string bad : testsupport::AllBadNumberFields()) {
        if (bad.find_first_not_of(' ') == std::string::npos) continue;  // an empty line ends it anyway
        SCOPED_TRACE("[" + bad + "]");
        InitDataModel();
        MakePoints(6);
        ReadBnd(Write("o.bnd", BndText({4, 1, 3}) + bad + "\r\n" + FormatString("%6d\r\n", 2)), 1);
        ASSERT_EQ(g_outline.Count(), 0);
    }
    for (const char* bad : {"1.5", "2e0", "4 5"}) {
        InitDataModel();
        MakePoints(6);
        ReadBnd(Write("o.bnd", BndText({4, 1, 3}) + bad + "\r\n"), 1);
        EXPECT_EQ(g_outline.Count(), 0) << bad;
    }
    ASSERT_EQ(ReadBndFile(nullptr), -1);
    EXPECT_EQ(g_outline.Count(), 0);
}

TEST_F(RndFile, BndIsWrittenInItsFixedForm) {
    MakePoints(5);
    for (int v : {2, 4, 5}) g_outline.Append(v);
    g_outline.Close();
    EXPECT_EQ(WriteBndFile(Dir() / "doc.RND"), 0);
    EXPECT_EQ(Read(Dir() / "doc.BND"),
              kFiveStars + "BOUND1\r\n     3\r\n     2\r\n     4\r\n     5\r\n");
}

// Other programs read each number from its six columns. The largest number that fits is
// written and reads back; one beyond refuses the file with a message naming the limit,
// and an older .BND, which would give the points just saved another outline, goes.
TEST_F(RndFile, BndNumbersBeyondSixColumnsAreRefused) {
    ASSERT_EQ(EnsurePointCapacity(1000000), 0);
    g_pointCount = 1000000;
    SetPointEndMarker();
    for (const int32_t last : {999999, 1000000}) {
        SCOPED_TRACE(last);
        const fs::path doc = Dir() / "big.RND";
        Write("big.BND", BndText({3, 1, 2, 3}));
        g_outline.Reset();
        for (int32_t v : {7, 500000, last}) g_outline.Append(v);
        g_outline.Close();
        ClearRecordedMessages();
        EXPECT_EQ(WriteBndFile(doc), last <= 999999 ? 0 : -1);
        if (last <= 999999) {
            EXPECT_TRUE(RecordedMessages().empty());
            EXPECT_EQ(Read(Dir() / "big.BND"), BndText({3, 7, 500000, 999999}));
            g_outline.Reset();
            ReadBnd(Dir() / "big.BND");
            EXPECT_EQ(g_outline.Count(), 3);
            EXPECT_EQ(g_outline[3], 999999);
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("999999"), std::string::npos);
            EXPECT_NE(RecordedMessages()[0].text.find("big.BND"), std::string::npos);
            EXPECT_FALSE(fs::exists(Dir() / "big.BND"));
        }
    }
}

// ---- the document with its companions ----

TEST_F(RndFile, CompanionsAreFoundWhateverTheirCase) {
    for (const char* ext : {".tri", ".TRI", ".Tri"}) {
        SCOPED_TRACE(ext);
        InitDataModel();
        fs::remove_all(Dir());
        fs::create_directories(Dir());
        std::string text = kFiveStars;
        for (int i = 1; i <= 4; ++i) text += PointLine("K", i, i * i, i);
        const fs::path doc = Write("doc.RND", text);
        Write(std::string("doc") + ext, TriBytes(1, 2, {{1, 2, kNoApex, 3}, {2, 3, 1, 4}}));
        const std::string bndExt = ext[1] == 't' ? ".bnd" : ".BND";
        Write("doc" + bndExt, BndText({3, 1, 2, 4}));
        ASSERT_EQ(Load(doc), -1);
        EXPECT_EQ(g_tinPresent, -1);
        EXPECT_EQ(g_tinEdgeCount, 2);
        EXPECT_EQ(g_holesInverted, 1);
        EXPECT_EQ(g_outline.Count(), 3);
        EXPECT_EQ(g_outline[4], 1);
        EXPECT_EQ(g_points[4].flags, 0x01);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// A .TRI of which only part names points of the document opens with that part, and the
// user is told how many records were left out of how many; since a save would write the part
// over the whole, a save without a TIN leaves the file as it was. Records on the last point
// and one beyond it, the apex back too.
TEST_F(RndFile, TriRecordsLeftOutOnOpenAreToldAndTheFileStaysThroughASaveWithoutTin) {
    const std::string points = kFiveStars + PointLine("A", 1, 1, 1) + PointLine("B", 2, 1, 1) + PointLine("C", 1, 2, 1);
    struct Case {
        const char* what;
        std::vector<std::array<int32_t, 4>> records;
        int32_t leftOut;  // counted by hand: a vertex 0 or beyond 3, an apex back beyond 3
    };
    const Case cases[] = {
        {"every record on the points", {{1, 2, kNoApex, 3}, {2, 3, 1, -1}, {-3, -1, -2, 2}}, 0},
        {"one beyond the last point", {{1, 2, kNoApex, 3}, {2, 4, 1, 3}, {3, 1, 2, 2}}, 1},
        {"zero, the search apex and the apex back beyond",
         {{0, 2, kNoApex, 3}, {1, 2, kNoApex, -4}, {2, 3, 4, 1}, {3, 1, -4, 2}, {1, 3, -3, 2}},
         4},
        {"a vertex far beyond", {{1, 2, kNoApex, 3}, {1, 2000000, kNoApex, 3}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        const fs::path doc = Write("p.RND", points);
        const std::string bytes = TriBytes(0, static_cast<int32_t>(c.records.size()), c.records);
        Write("p.TRI", bytes);
        ClearRecordedMessages();
        ASSERT_EQ(Load(doc), -1);
        const int32_t total = static_cast<int32_t>(c.records.size());
        EXPECT_EQ(g_tinEdgeCount, total - c.leftOut);
        EXPECT_EQ(g_tinPresent, -1);
        if (c.leftOut == 0) {
            EXPECT_TRUE(RecordedMessages().empty());
            continue;
        }
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const std::string& text = RecordedMessages()[0].text;
        EXPECT_NE(text.find(FormatString("辺 %d 本のうち %d 本", total, c.leftOut)), std::string::npos) << text;
        EXPECT_NE(text.find((Dir() / "p.TRI").string()), std::string::npos) << text;
        ClearRecordedMessages();
        g_tinPresent = 0;
        EXPECT_EQ(WriteTriFile(doc), -1);
        EXPECT_EQ(Read(Dir() / "p.TRI"), bytes);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// Random .TRI files whose records name points in and out of the document: the load keeps
// exactly the records the file format lets name only its points, in order, and tells how
// many it left out. A save of the unchanged TIN leaves the file byte for byte; once the TIN
// changed (a record gone, the hole state turned, a point added that a left-out record
// would name) the save asks first: No keeps the file, Yes writes the TIN in memory.
TEST_F(RndFile, RandomTriRecordMixesAreKeptWhereTheyNamePointsAndLostOnlyAfterAsking) {
    std::mt19937 rng(8611);
    const int32_t runs = testsupport::RandomCaseCount(8);
    for (int32_t run = 0; run < runs; ++run) {
        SCOPED_TRACE(FormatString("run %d", run));
        InitDataModel();
        const int32_t n = 3 + static_cast<int32_t>(rng() % 10);
        std::string points = kFiveStars;
        for (int32_t i = 1; i <= n; ++i)
            points += PointLine(FormatString("P%d", i).c_str(), 1000.0 + 3 * i, 2000.0 + (i * i) % 7, 10 + i);
        const int32_t drawn = 1 + static_cast<int32_t>(rng() % 10);
        const std::vector<trimix::Record> records = trimix::RandomRecords(rng, n, drawn, true);
        const int32_t holes = static_cast<int32_t>(rng() % 2);
        std::vector<trimix::Record> kept;
        for (const trimix::Record& r : records)
            if (trimix::NamesOnlyPoints(r, n)) kept.push_back(r);
        const int32_t total = static_cast<int32_t>(records.size());
        const int32_t leftOut = total - static_cast<int32_t>(kept.size());
        const fs::path doc = Write("p.RND", points);
        const std::string triName = rng() % 2 ? "p.TRI" : "p.tri";
        fs::remove(Dir() / "p.TRI");
        fs::remove(Dir() / "p.tri");
        const std::string bytes = TriBytes(holes, total, records);
        Write(triName, bytes);
        ClearRecordedMessages();
        ASSERT_EQ(Load(doc), -1);
        ASSERT_EQ(g_tinEdgeCount, static_cast<int32_t>(kept.size()));
        for (size_t j = 0; j < kept.size(); ++j) {
            const TinEdge& e = g_tinEdges[j + 1];
            EXPECT_EQ((trimix::Record{e.a, e.b, e.apexBack, e.apexSearch}), kept[j]) << j;
        }
        EXPECT_EQ(g_holesInverted, holes);
        if (leftOut == 0) {
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find(FormatString("辺 %d 本のうち %d 本", total, leftOut)),
                      std::string::npos)
                << RecordedMessages()[0].text;
        }

        ClearRecordedMessages();
        ASSERT_EQ(WriteTriFile(doc), 0);
        EXPECT_TRUE(RecordedMessages().empty());
        if (leftOut > 0)
            EXPECT_EQ(Read(Dir() / triName), bytes);
        else
            EXPECT_EQ(Read(Dir() / "p.TRI"), bytes);

        const uint32_t change = rng() % 3;
        if (change == 0 && g_tinEdgeCount > 1) {
            kept.pop_back();
            --g_tinEdgeCount;
            SetTinEndRecord();
        } else if (change == 2) {
            testsupport::AppendPoint(5000, 5000, 1);
        } else {
            g_holesInverted = 1 - g_holesInverted;
        }
        const std::string now = TriBytes(g_holesInverted, static_cast<int32_t>(kept.size()), kept);
        ClearRecordedMessages();
        if (leftOut > 0) {
            QueueMessageAnswer(msg::kIdNo);
            EXPECT_EQ(WriteTriFile(doc), -1);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find(FormatString("%d 本", leftOut)), std::string::npos);
            EXPECT_EQ(Read(Dir() / triName), bytes);
            ClearRecordedMessages();
            QueueMessageAnswer(msg::kIdYes);
        }
        ASSERT_EQ(WriteTriFile(doc), 0);
        EXPECT_EQ(RecordedMessages().size(), leftOut > 0 ? 1u : 0u);
        EXPECT_EQ(Read(Dir() / "p.TRI"), now);
        EXPECT_FALSE(fs::exists(Dir() / "p.tri"));
        // Written whole, the file is asked about no more.
        ClearRecordedMessages();
        EXPECT_EQ(WriteTriFile(doc), 0);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

TEST_F(RndFile, DamagedTriIsToldAndThePointsStillLoad) {
    const fs::path doc = Write("d.RND", kFiveStars + PointLine("A", 1, 1, 1) +
                                            PointLine("B", 2, 1, 1) + PointLine("C", 1, 2, 1));
    Write("d.TRI", TriBytes(0, 5, {{1, 2, kNoApex, 3}}));
    ASSERT_EQ(Load(doc), -1);
    EXPECT_EQ(g_pointCount, 3);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_tinEdges[1].a, -1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("d.TRI"), std::string::npos);
}

// Save and load give back points, TIN and outline; saving without a TIN or outline
// removes the stale companions in whatever case they were written.
TEST_F(RndFile, SavedDocumentComesBackAndStaleCompanionsGo) {
    MakePoints(4);
    WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
    WriteTinEdges()[2] = TinEdge{-2, -3, -1, -4, 0};
    g_tinEdgeCount = 2;
    SetTinEndRecord();
    g_tinPresent = -1;
    for (int v : {1, 2, 4}) g_outline.Append(v);
    g_outline.Close();
    const fs::path doc = Dir() / "s.RND";
    Write("s.tri", "stale");
    Write("s.bnd", "stale");
    {
        TextFileWriter file(doc);
        EXPECT_EQ(WriteRndText(file), kRndWritten);
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(WriteTriFile(doc), 0);
    WriteBndFile(doc);
    EXPECT_FALSE(fs::exists(Dir() / "s.tri"));  // the lower-case copy would shadow the new one
    EXPECT_FALSE(fs::exists(Dir() / "s.bnd"));

    InitDataModel();
    ASSERT_EQ(Load(doc), -1);
    EXPECT_EQ(g_pointCount, 4);
    ASSERT_EQ(g_tinEdgeCount, 2);
    EXPECT_EQ(g_tinEdges[2].a, -2);
    EXPECT_EQ(g_tinEdges[2].apexSearch, -4);
    EXPECT_EQ(g_outline.Count(), 3);
    EXPECT_TRUE(g_outline.IsClosed());

    g_tinPresent = 0;
    g_outline.Reset();
    Write("s.tri", "stale");
    EXPECT_EQ(WriteTriFile(doc), -1);
    EXPECT_EQ(WriteBndFile(doc), 0);
    for (const char* name : {"s.TRI", "s.tri", "s.BND"})
        EXPECT_FALSE(fs::exists(Dir() / name)) << name;
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(RndFile, CompanionWriteFailuresAreTold) {
    MakePoints(3);
    WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
    g_tinEdgeCount = 1;
    g_tinPresent = -1;
    g_outline.Append(1);
    const fs::path doc = Dir() / "no_such_folder" / "x.RND";
    EXPECT_EQ(WriteTriFile(doc), -1);
    EXPECT_EQ(WriteBndFile(doc), -1);
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_NE(RecordedMessages()[0].text.find("x.TRI"), std::string::npos);
    EXPECT_NE(RecordedMessages()[1].text.find("x.BND"), std::string::npos);
}

// A companion that cannot be written whole (a full disk) leaves the one that was there as
// it was, says so by name and result, and leaves no temporary behind.
TEST_F(RndFile, CompanionsThatCannotBeWrittenKeepTheOldOnes) {
    MakePoints(3);
    MakeTriangleTinAndOutline();
    const fs::path doc = Dir() / "k.RND";
    const struct {
        const char* extension;
        int32_t (*write)(const fs::path&);
    } writers[] = {{".TRI", WriteTriFile}, {".BND", WriteBndFile}};
    for (const auto& w : writers) {
        SCOPED_TRACE(w.extension);
        const fs::path companion = Dir() / (std::string("k") + w.extension);
        ClearRecordedMessages();
        EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(companion, [&] { EXPECT_EQ(w.write(doc), -1); }));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "ファイル書き込みができません。\n" + companion.string());
        EXPECT_TRUE(testsupport::TemporariesLeftIn(Dir()).empty());
        EXPECT_EQ(w.write(doc), 0);
        EXPECT_GT(fs::file_size(companion), 16u);
    }
}

// A point file written over a file already there refuses its points before it opens the
// file: a coordinate that does not fit, or no points at all, leaves the old file whole.
TEST_F(RndFile, RefusedPointsLeaveTheFileThereUntouched) {
    const std::string old = kFiveStars + PointLine("OLD", 1, 2, 3);
    struct Case {
        const char* what;
        double x, z;
        bool present;
    };
    const Case cases[] = {
        {"X rounds to 15 columns", 999999999.99995, 1, true},
        {"Z rounds to 11 columns", 1, 999999.9995, true},
        {"no points loaded", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ClearRecordedMessages();
        MakePoints(3);
        WritePoints()[3].x = c.x;
        WritePoints()[3].z = c.z;
        if (!c.present) g_pointsPresent = 0;
        const fs::path path = Write("old.RND", old);
        EXPECT_FALSE(WriteRndFile(path.string(), nullptr));
        EXPECT_EQ(Read(path), old);
        EXPECT_EQ(RecordedMessages().size(), c.present ? 1u : 0u);
    }
}

namespace {
// A CP932 name as ten fixed columns hold it, by the byte classes of the code page: whole
// double-byte characters only, a control character as a blank, trailing blanks dropped.
std::string NameInTenColumns(const std::string& name) {
    std::string cut;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && i + 1 == name.size()) break;  // half a character: no part of the name
        const size_t width = lead ? 2 : 1;
        if (cut.size() + width > 10) break;
        for (size_t k = 0; k < width; ++k)
            cut += static_cast<unsigned char>(name[i + k]) < 0x20 ? ' ' : name[i + k];
        i += width;
    }
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut;
}

// The value a column written by printf "%*.*f" holds, read back by strtod, a zero without
// its sign ("-0.0000" is no number a survey holds); NaN when the text needs more columns
// than there are.
double AsColumnHolds(double v, int width, int decimals) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.*f", decimals, v);
    if (!std::isfinite(v) || n > width) return NAN;
    const double held = std::strtod(text, nullptr);
    return held == 0 ? 0.0 : held;
}

int32_t LeWord(const std::string& bytes, size_t at) {
    uint32_t u = 0;
    for (int k = 3; k >= 0; --k) u = (u << 8) | static_cast<unsigned char>(bytes[at + k]);
    return static_cast<int32_t>(u);
}
}  // namespace

// Documents whose values lie on and a hair beside the columns' limits and rounding steps
// are saved as .RND, .TRI and .BND and opened again: a document with a value that cannot
// be written is refused with the files there left whole; any other comes back point for
// point, flag for flag, record for record and vertex for vertex as printf rounds it, and
// a reader cutting the written columns by position reads the same.
TEST_F(RndFile, DocumentsAtTheColumnsEdgesComeBackAsSaved) {
    const double planEdges[] = {999999999.9999, 999999999.99994, 999999999.99995, 1e9,
                                -99999999.9999, -99999999.99994, -99999999.99995, -1e8,
                                99999.99995,    -99999.99995,    9999999.99995,   -0.0,
                                0.0,            0.00005,         -0.00005,        1e6};
    const double heightEdges[] = {999999.999, 999999.9994, 999999.9995, 1e6,    -99999.999,
                                  -99999.9994, -99999.9995, -1e5,      99999.9995, 9999.9995,
                                  -0.0,        0.0005,      -0.0005,   1e3};
    const double hairs[] = {0, 0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-4, 1e-3};
    const int16_t invalids[] = {0, 1, 9, 99, 12, -1};
    const int8_t outsides[] = {0, 1, 2, 9, 10, -1};
    const int16_t plots[] = {0, 1, 2, 3, 9, 10, -1};
    const char* const names[] = {"", "A", "1234567890", "12345678901", "ABCDEFGH\x88\xa0",
                                 "ABCDEFGHI\x88\xa0", "\x93\x5f\x82\x50\x82\x51\x82\x52\x82\x53",
                                 "AB\tCD", " LEAD", "TRAIL   ", "\x81\x40\x81\x40", "ABCDEFGHI\x88"};
    std::mt19937 random(7717);
    auto pick = [&](const auto& table) { return table[random() % std::size(table)]; };
    auto near = [&](double base) {
        const double hair = pick(hairs);
        return random() % 2 ? base + hair : base - hair;
    };
    const int32_t documents = testsupport::RandomCaseCount(60);
    const fs::path doc = Dir() / "e.RND";
    int32_t refused = 0, written = 0;
    for (int32_t d = 0; d < documents; ++d) {
        SCOPED_TRACE("document " + std::to_string(d));
        // Each document over the last one: a fresh model each time would cost more than the rest.
        g_outline.Reset();
        ClearRecordedMessages();
        const int32_t n = 3 + static_cast<int32_t>(random() % 30);
        MakePoints(n);
        // Mostly values that fit: the refusing edges are drawn more rarely.
        const bool edgy = random() % 3 == 0;
        const bool mayRefuse = random() % 2 == 0;
        auto fitsColumns = [](double v, int width, int decimals) {
            return !std::isnan(AsColumnHolds(v, width, decimals));
        };
        for (int32_t i = 1; i <= n; ++i) {
            RandomPoint& p = WritePoints()[i];
            if (i > 1 && random() % 5 == 0) {  // a twin, or a point micrometres to millimetres away
                p.x = near(g_points[i - 1].x);
                p.y = g_points[i - 1].y;
                p.z = g_points[i - 1].z;
            } else if (edgy && random() % 3 == 0) {
                do {
                    p.x = near(pick(planEdges));
                    p.y = near(pick(planEdges));
                    p.z = near(pick(heightEdges));
                } while (!mayRefuse && !(fitsColumns(p.x, 14, 4) && fitsColumns(p.y, 14, 4) &&
                                         fitsColumns(p.z, 10, 3)));
            } else {
                p.x = -150000.0 + 1e-4 * static_cast<double>(random() % 3000000000u);
                p.y = 1e6 + near(1e-4 * static_cast<double>(random() % 10000000));
                p.z = near(1e-3 * static_cast<double>(static_cast<int32_t>(random() % 2000000) - 500000));
            }
            p.invalid = pick(invalids);
            p.outside = pick(outsides);
            p.plotKind = pick(plots);
            std::memset(p.name, 0, sizeof p.name);
            const std::string name = pick(names);
            std::memcpy(p.name, name.data(), std::min(name.size(), sizeof p.name - 1));
        }
        std::vector<int32_t> fields;
        const int32_t edges = 1 + static_cast<int32_t>(random() % 20);
        for (int32_t e = 0; e < edges; ++e) {
            auto vertex = [&] {
                const int32_t v = random() % 3 == 0 ? n : 1 + static_cast<int32_t>(random() % n);
                return random() % 4 == 0 ? -v : v;
            };
            fields.push_back(vertex());
            fields.push_back(vertex());
            fields.push_back(random() % 3 == 0 ? kNoApex : vertex());
            fields.push_back(random() % 5 == 0 ? 0 : vertex());
        }
        ASSERT_EQ(StoreTinRecords(fields.data(), edges), 0);
        ASSERT_EQ(g_tinEdgeCount, edges);
        g_tinPresent = -1;
        g_holesInverted = static_cast<int32_t>(random() % 2);
        std::vector<int32_t> outline;
        const int32_t corners = 3 + static_cast<int32_t>(random() % 4);
        for (int32_t k = 0; k < corners; ++k) outline.push_back(1 + static_cast<int32_t>(random() % n));
        if (random() % 3 == 0) outline.push_back(outline.front());  // the first vertex repeated
        if (random() % 3 == 0) outline.back() = n;
        for (int32_t v : outline) g_outline.Append(v);
        g_outline.Close();

        std::vector<RandomPoint> saved(g_points + 1, g_points + n + 1);
        bool fits = true;
        for (const RandomPoint& p : saved)
            fits = fits && fitsColumns(p.x, 14, 4) && fitsColumns(p.y, 14, 4) && fitsColumns(p.z, 10, 3);

        const std::string before = kFiveStars + PointLine("BEFORE", 1, 2, 3);
        Write("e.RND", before);
        if (!fits) {
            ++refused;
            EXPECT_FALSE(WriteRndFile(doc.string(), nullptr));
            EXPECT_EQ(Read(doc), before);
            EXPECT_EQ(RecordedMessages().size(), 1u);
            continue;
        }
        ++written;
        ASSERT_TRUE(WriteRndFile(doc.string(), nullptr));
        ASSERT_EQ(WriteTriFile(doc), 0);
        WriteBndFile(doc);
        EXPECT_TRUE(RecordedMessages().empty());

        // What each point must come back as.
        struct Expected {
            double x, y, z;
            int invalid, outside, plot;
            std::string name;
        };
        std::vector<Expected> expected;
        for (const RandomPoint& p : saved) {
            auto digit = [](int v, int otherwise) { return v >= 0 && v <= 9 ? v : otherwise; };
            expected.push_back({AsColumnHolds(p.x, 14, 4), AsColumnHolds(p.y, 14, 4), AsColumnHolds(p.z, 10, 3),
                                p.invalid == 99 ? 0 : digit(p.invalid, 1), digit(p.outside, 1),
                                digit(p.plotKind, 0), NameInTenColumns(std::string(p.name))});
        }

        // The reader written here: columns cut by position.
        const std::vector<std::string> lines = Lines(Read(doc));
        ASSERT_EQ(lines.size(), 5u + n);
        for (int32_t i = 1; i <= n; ++i) {
            const std::string& line = lines[4 + i];
            const Expected& e = expected[i - 1];
            ASSERT_EQ(line.size(), 63u) << line;
            std::string name = line.substr(0, 10);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            EXPECT_EQ(name, e.name) << "point " << i;
            const double x = std::strtod(line.substr(10, 14).c_str(), nullptr);
            const double y = std::strtod(line.substr(26, 14).c_str(), nullptr);
            const double z = std::strtod(line.substr(42, 10).c_str(), nullptr);
            EXPECT_TRUE(x == e.x && std::signbit(x) == std::signbit(e.x)) << line;
            EXPECT_TRUE(y == e.y && std::signbit(y) == std::signbit(e.y)) << line;
            EXPECT_TRUE(z == e.z && std::signbit(z) == std::signbit(e.z)) << line;
            EXPECT_EQ(line.substr(52, 2) + line.substr(55, 2) + line.substr(58, 2) + line.substr(61), "      \r\n");
            EXPECT_EQ(line[54] - '0', e.invalid) << line;
            EXPECT_EQ(line[57] - '0', e.outside) << line;
            EXPECT_EQ(line[60] - '0', e.plot) << line;
        }
        const std::string tri = Read(Dir() / "e.TRI");
        ASSERT_EQ(tri.size(), 16u * (edges + 1));
        EXPECT_EQ(LeWord(tri, 4), g_holesInverted);
        EXPECT_EQ(LeWord(tri, 8), edges);
        for (size_t k = 0; k < fields.size(); ++k) EXPECT_EQ(LeWord(tri, 16 + 4 * k), fields[k]) << k;
        const std::vector<std::string> bnd = Lines(Read(Dir() / "e.BND"));
        ASSERT_EQ(bnd.size(), 7u + outline.size());
        EXPECT_EQ(bnd[5], "BOUND1\r\n");
        EXPECT_EQ(std::atoi(bnd[6].c_str()), static_cast<int>(outline.size()));
        for (size_t k = 0; k < outline.size(); ++k) {
            ASSERT_EQ(bnd[7 + k].size(), 8u) << bnd[7 + k];
            EXPECT_EQ(std::atoi(bnd[7 + k].c_str()), outline[k]);
        }

        // The program's own reader.
        const int32_t inverted = g_holesInverted;
        // Loaded over what was saved.
        g_holesInverted = 7;
        g_tinEdgeCount = 0;
        g_outline.Reset();
        for (int32_t i = 1; i <= n; ++i) WritePoints()[i] = RandomPoint{NAN, NAN, NAN, 0, 0, 0, 5, 5, 5, 0, 0, 0, "?"};
        ASSERT_EQ(Load(doc), -1);
        EXPECT_TRUE(RecordedMessages().empty());
        ASSERT_EQ(g_pointCount, n);
        for (int32_t i = 1; i <= n; ++i) {
            const RandomPoint& p = g_points[i];
            const Expected& e = expected[i - 1];
            EXPECT_TRUE(p.x == e.x && std::signbit(p.x) == std::signbit(e.x)) << i;
            EXPECT_TRUE(p.y == e.y && std::signbit(p.y) == std::signbit(e.y)) << i;
            EXPECT_TRUE(p.z == e.z && std::signbit(p.z) == std::signbit(e.z)) << i;
            EXPECT_EQ(p.invalid, e.invalid) << i;
            EXPECT_EQ(p.outside, e.outside) << i;
            EXPECT_EQ(p.plotKind, e.plot) << i;
            EXPECT_EQ(std::string(p.name), e.name) << i;
        }
        ASSERT_EQ(g_tinEdgeCount, edges);
        EXPECT_EQ(g_holesInverted, inverted);
        for (int32_t e = 0; e < edges; ++e) {
            const TinEdge& r = g_tinEdges[e + 1];
            EXPECT_EQ((std::array<int32_t, 4>{r.a, r.b, r.apexBack, r.apexSearch}),
                      (std::array<int32_t, 4>{fields[4 * e], fields[4 * e + 1], fields[4 * e + 2], fields[4 * e + 3]}))
                << "record " << e + 1;
        }
        ASSERT_EQ(g_outline.Count(), static_cast<int32_t>(outline.size()));
        EXPECT_TRUE(g_outline.IsClosed());
        for (size_t k = 0; k < outline.size(); ++k) {
            EXPECT_EQ(g_outline[static_cast<int32_t>(k + 1)], outline[k]);
            EXPECT_NE(g_points[outline[k]].flags & kPointFlagOutline, 0);
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(written, documents / 2);
    std::printf("Saved documents at the columns' edges: %d written back, %d refused\n", written, refused);
}

namespace {
// What a load must leave as it was when it refuses the file, and must match when it reads it.
struct DocumentState {
    std::vector<std::string> points;  // each record's stored fields, the end marker's among them
    std::vector<std::array<int32_t, 4>> edges;
    std::vector<int32_t> outline;
    int32_t zone = 0, pointsPresent = 0, tinPresent = 0;

    static DocumentState Take() {
        DocumentState s;
        for (int32_t i = 1; i <= g_pointCount + 1; ++i) {
            const RandomPoint& p = g_points[i];
            s.points.push_back(FormatString("%.17g %.17g %.17g %d %d %d %d %d ", p.x, p.y, p.z, p.invalid,
                                            p.plotKind, p.outside, p.hidden, p.flags) +
                               std::string(p.name, strnlen(p.name, sizeof p.name)));
        }
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
            s.edges.push_back({g_tinEdges[i].a, g_tinEdges[i].b, g_tinEdges[i].apexBack, g_tinEdges[i].apexSearch});
        for (int32_t i = 0; i <= g_outline.Count() + 1 && i < kIndexListEntries; ++i) s.outline.push_back(g_outline[i]);
        s.zone = g_planeZone;
        s.pointsPresent = g_pointsPresent;
        s.tinPresent = g_tinPresent;
        return s;
    }
    bool operator==(const DocumentState&) const = default;
};
}  // namespace

// The document and its companions damaged on purpose: cut at any byte, a byte changed,
// a line doubled or dropped, line ends mixed, a byte-order mark, NUL bytes, numbers past
// their columns' range. A load reads what the undamaged file holds (the points of the
// lines left whole) or refuses with a message and leaves the loaded document as it was.
TEST_F(RndFile, DamagedDocumentsReadWhatTheyHoldOrLeaveTheModel) {
    const std::string rnd = Read(TestData("plan_grid.RND")), tri = Read(TestData("plan_grid.TRI")),
                      bnd = Read(TestData("plan_grid.BND"));
    ASSERT_FALSE(rnd.empty());
    ASSERT_FALSE(tri.empty());
    ASSERT_FALSE(bnd.empty());
    const std::vector<std::string> lines = Lines(rnd);
    const int32_t pointLines = static_cast<int32_t>(lines.size()) - 5;
    ASSERT_GT(pointLines, 4);
    Write("doc.TRI", tri);
    Write("doc.BND", bnd);
    const fs::path doc = Write("doc.RND", rnd);
    ASSERT_EQ(Load(doc), -1);
    const DocumentState whole = DocumentState::Take();
    ASSERT_EQ(static_cast<int32_t>(whole.points.size()), pointLines + 1);
    ASSERT_FALSE(whole.edges.empty());
    ASSERT_GT(whole.outline[0], 2);
    // The points a read is judged by: the file's own, without the outline's marks.
    ASSERT_EQ(Load(Write("alone.RND", rnd)), -1);
    const std::vector<std::string> points = DocumentState::Take().points;

    // A read is judged against the whole document: `kept` of its points (the lines before
    // the damage) must come back as they were, all of them when `all`.
    bool reload = true;  // a read changed the document
    auto check = [&](const std::string& what, const std::string& bytes, int32_t kept, bool all,
                     bool mayRefuse) {
        SCOPED_TRACE(what);
        if (reload) {
            ASSERT_EQ(Load(doc), -1);
        }
        reload = true;
        ClearRecordedMessages();
        // Written plainly: a replacing write's flush to the disk would take most of the run.
        std::ofstream(Dir() / "damaged.RND", std::ios::binary | std::ios::trunc) << bytes;
        fs::remove(Dir() / "damaged.TRI");
        fs::remove(Dir() / "damaged.BND");
        const int32_t result = Load(Dir() / "damaged.RND");
        if (result == 0) {
            EXPECT_TRUE(mayRefuse);
            EXPECT_FALSE(RecordedMessages().empty());
            EXPECT_TRUE(DocumentState::Take() == whole);
            reload = false;
            return;
        }
        ASSERT_EQ(result, -1);
        for (int32_t i = 1; i <= g_pointCount; ++i)
            ASSERT_TRUE(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z))
                << "point " << i;
        const DocumentState read = DocumentState::Take();
        ASSERT_GE(static_cast<int32_t>(read.points.size()) - 1, kept);
        for (int32_t i = 0; i < kept; ++i) ASSERT_EQ(read.points[i], points[i]) << "point " << i + 1;
        if (all) {
            EXPECT_TRUE(read.points == points);
        }
    };

    // Cut at every byte of the first and the last point line, and anywhere else by chance:
    // the points of the whole lines, and a cut last line read only if what is left of it
    // is what the whole line held.
    std::mt19937 random(1263);
    std::vector<size_t> cuts;
    size_t firstPoint = 0;
    for (int n = 0; n < 5; ++n) firstPoint += lines[n].size();
    for (size_t at = firstPoint; at <= firstPoint + lines[5].size(); ++at) cuts.push_back(at);
    for (size_t at = rnd.size() - lines.back().size(); at < rnd.size(); at += 2) cuts.push_back(at);
    for (int32_t k = testsupport::RandomCaseCount(30); k > 0; --k) cuts.push_back(random() % rnd.size());
    for (const size_t cut : cuts) {
        int32_t wholeLines = 0;
        for (size_t at = 0, n = 0; n < lines.size() && at + lines[n].size() <= cut; at += lines[n++].size())
            wholeLines = static_cast<int32_t>(n) + 1 - 5;
        check("cut at " + std::to_string(cut), rnd.substr(0, cut), std::max(wholeLines, 0), false, true);
        if (HasFatalFailure() || HasFailure()) return;
        const DocumentState read = DocumentState::Take();
        if (g_pointCount > wholeLines && !g_currentDataPath.empty()) {
            ASSERT_EQ(read.points[g_pointCount - 1], points[g_pointCount - 1]) << "cut at " << cut;
        }
    }

    const int32_t count = testsupport::RandomCaseCount(90);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t line = 5 + static_cast<int32_t>(random() % pointLines);
        std::vector<std::string> damaged = lines;
        std::string what;
        int32_t kept = line - 5;
        bool all = false, mayRefuse = true;
        switch (k % 6) {
            case 0: {  // a byte changed
                const size_t at = random() % (damaged[line].size());
                damaged[line][at] = static_cast<char>(random() % 256);
                what = FormatString("line %d byte %zu", line, at);
                break;
            }
            case 1:  // a NUL in a line
                damaged[line].insert(random() % damaged[line].size(), 1, '\0');
                what = FormatString("NUL in line %d", line);
                break;
            case 2:  // a line doubled
                damaged.insert(damaged.begin() + line, damaged[line]);
                what = FormatString("line %d doubled", line);
                kept = line - 4;
                break;
            case 3:  // line ends mixed: every point the same
                for (size_t n = 0; n < damaged.size(); ++n) {
                    damaged[n].resize(damaged[n].size() - 2);
                    damaged[n] += random() % 3 == 0 ? "\n" : random() % 2 ? "\r\n" : "\r";
                }
                if (random() % 2) damaged[0].insert(0, "\xEF\xBB\xBF");
                what = "line ends mixed";
                kept = pointLines;
                all = true;
                mayRefuse = false;
                break;
            case 4: {  // a number at or past its column's range
                const char* numbers[] = {"1e400", "nan", "-nan", "inf", "-0", "12345678901234567890", "1e-400",
                                         "0x1p3", "99999.9999", "-9999.999", "+1e2", "1,5"};
                const char* number = numbers[random() % std::size(numbers)];
                const int column[] = {10, 26, 42};
                const int width[] = {14, 14, 10};
                const int field = static_cast<int>(random() % 3);
                std::string text = number;
                if (static_cast<int>(text.size()) < width[field]) text.insert(0, width[field] - text.size(), ' ');
                damaged[line].replace(column[field], width[field], text);
                what = FormatString("line %d field %d %s", line, field, number);
                break;
            }
            default:  // a line dropped
                damaged.erase(damaged.begin() + line);
                what = FormatString("line %d dropped", line);
                break;
        }
        std::string bytes;
        for (const std::string& l : damaged) bytes += l;
        check(what, bytes, kept, all, mayRefuse);
        if (HasFatalFailure() || HasFailure()) return;
    }
}

// An outline companion whose list breaks off is told and gives no outline at all: a part
// of it would bound the TIN made next and be saved over the file. Points and TIN load as
// they would without it; a whole file, the program's own among them, reads as it stands.
TEST_F(RndFile, BrokenBndIsToldAndGivesNoOutline) {
    const std::string rnd = Read(TestData("plan_grid.RND")), tri = Read(TestData("plan_grid.TRI")),
                      bnd = Read(TestData("plan_grid.BND"));
    const size_t listStart = bnd.find("BOUND1\r\n");
    ASSERT_NE(listStart, std::string::npos);
    ASSERT_EQ(bnd.substr(bnd.size() - 8), "     4\r\n");
    const std::vector<int32_t> fixtureOutline = {1, 2, 3, 6, 9, 8, 7, 4};
    Write("doc.TRI", tri);
    const fs::path doc = Write("doc.RND", rnd);
    ASSERT_EQ(Load(Write("alone.RND", rnd)), -1);
    const std::vector<std::string> points = DocumentState::Take().points;

    // `outline` empty: the file is broken and must be told.
    auto check = [&](const std::string& what, const std::string& bytes, const std::vector<int32_t>& outline) {
        SCOPED_TRACE(what);
        InitDataModel();
        ClearRecordedMessages();
        std::ofstream(Dir() / "doc.BND", std::ios::binary | std::ios::trunc) << bytes;
        ASSERT_EQ(Load(doc), -1);
        const DocumentState read = DocumentState::Take();
        EXPECT_FALSE(read.edges.empty());
        ASSERT_EQ(g_outline.Count(), static_cast<int32_t>(outline.size()));
        if (outline.empty()) {
            EXPECT_TRUE(read.points == points);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("ファイルが壊れているため読み込めません。"), std::string::npos);
            EXPECT_NE(RecordedMessages()[0].text.find("doc.BND"), std::string::npos) << RecordedMessages()[0].text;
            return;
        }
        EXPECT_TRUE(RecordedMessages().empty());
        for (size_t k = 0; k < outline.size(); ++k) {
            EXPECT_EQ(g_outline[static_cast<int32_t>(k + 1)], outline[k]);
            EXPECT_EQ(g_points[outline[k]].flags, kPointFlagOutline);
        }
        EXPECT_TRUE(g_outline.IsClosed());
    };

    // Cut at every byte, the header's among them; a CR left at the end is a line end of
    // its own, and a last vertex that fills its six columns is whole without one, so only
    // losing the last line end leaves the list whole.
    for (size_t cut = 0; cut < bnd.size(); ++cut) {
        check("cut at " + std::to_string(cut), bnd.substr(0, cut),
              cut + 2 >= bnd.size() ? fixtureOutline : std::vector<int32_t>{});
        if (HasFailure()) return;
    }
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = bnd;
        const size_t at = text.find(from, listStart);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string listEnd = "     4\r\n";
    const struct {
        const char* what;
        std::string text;
        std::vector<int32_t> outline;
    } cases[] = {
        {"cut after the vertex 9", bnd.substr(0, bnd.find("     9\r\n") + 8), {}},
        {"a vertex that is no number", replaced("     3\r\n", "    3x\r\n"), {}},
        {"a vertex beyond the points", replaced("     6\r\n", "    60\r\n"), {}},
        {"a vertex 0", replaced("     6\r\n", "     0\r\n"), {}},
        {"an empty line in the list", replaced("     6\r\n", "\r\n     6\r\n"), {}},
        {"a count that is no number", replaced("     8\r\n     1", "     a\r\n     1"), {}},
        {"a count beyond the vertices", replaced("     8\r\n     1", "     9\r\n     1"), {}},
        {"no count", bnd.substr(0, listStart + 8), {}},
        {"as it stands", bnd, fixtureOutline},
        {"LF line ends", kFiveStars + "BOUND1\n     3\n     1\n     2\n     5\n", {1, 2, 5}},
        {"the closing vertex counted", bnd + "     1\r\n", {1, 2, 3, 6, 9, 8, 7, 4, 1}},
        {"a count below the vertices", replaced("     8\r\n     1", "     7\r\n     1"), fixtureOutline},
        {"something after the list", bnd + "\r\nnote\r\n", fixtureOutline},
    };
    for (const auto& c : cases) {
        check(c.what, c.text, c.outline);
        if (HasFailure()) return;
    }

    // What the program writes reads back whole.
    for (const std::vector<int32_t>& outline : {fixtureOutline, std::vector<int32_t>{5, 9, 1}}) {
        InitDataModel();
        std::ofstream(Dir() / "doc.BND", std::ios::binary | std::ios::trunc) << bnd;
        ASSERT_EQ(Load(doc), -1);
        g_outline.Reset();
        for (int32_t v : outline) g_outline.Append(v);
        g_outline.Close();
        WriteBndFile(doc);
        check("written", Read(Dir() / "doc.BND"), outline);
        if (HasFailure()) return;
    }

    // Saved without an outline, the damaged file stays for the user to mend; given an
    // outline, the save replaces it; after a load that found the file whole, a save without
    // an outline removes it as before.
    const std::string damaged = replaced("     3\r\n", "    3x\r\n");
    check("damaged, then saved", damaged, {});
    EXPECT_EQ(WriteBndFile(doc), 0);
    EXPECT_EQ(Read(Dir() / "doc.BND"), damaged);
    for (int32_t v : {5, 9, 1}) g_outline.Append(v);
    g_outline.Close();
    EXPECT_EQ(WriteBndFile(doc), 0);
    check("then given an outline", Read(Dir() / "doc.BND"), {5, 9, 1});
    g_outline.Reset();
    EXPECT_EQ(WriteBndFile(doc), 0);
    EXPECT_FALSE(fs::exists(Dir() / "doc.BND"));
}

// A TIN file beside the document that cannot be opened (a folder of its name, as the tests
// run with every permission) is told by name as one that cannot be opened, not passed
// over; the points load without a TIN, and a save without one leaves the folder.
TEST_F(RndFile, TriThatCannotBeOpenedIsTold) {
    const std::string rnd = Read(TestData("plan_grid.RND"));
    ASSERT_FALSE(rnd.empty());
    for (const std::string stem : {"upper", "lower"}) {
        const std::string name = stem + (stem == "upper" ? ".TRI" : ".tri");
        SCOPED_TRACE(name);
        InitDataModel();
        const fs::path doc = Write(stem + ".RND", rnd);
        ASSERT_TRUE(fs::create_directory(Dir() / name));
        ClearRecordedMessages();
        ASSERT_EQ(Load(doc), -1);
        EXPECT_GT(g_pointCount, 0);
        EXPECT_EQ(g_tinEdgeCount, 0);
        EXPECT_EQ(g_tinPresent, 0);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("ファイルが開けません。"), std::string::npos);
        EXPECT_NE(RecordedMessages()[0].text.find(name), std::string::npos) << RecordedMessages()[0].text;
        WriteTriFile(doc);
        EXPECT_TRUE(fs::is_directory(Dir() / name));
    }
}

// An outline file beside the document that cannot be opened (here a folder of its name, as
// the tests run with every permission) is told by name, not passed over; the points and TIN
// load, and a save without an outline leaves it there.
TEST_F(RndFile, BndThatCannotBeOpenedIsToldAndStays) {
    const std::string rnd = Read(TestData("plan_grid.RND")), tri = Read(TestData("plan_grid.TRI"));
    ASSERT_FALSE(rnd.empty());
    ASSERT_FALSE(tri.empty());
    for (const std::string stem : {"upper", "lower"}) {
        const std::string name = stem + (stem == "upper" ? ".BND" : ".bnd");
        SCOPED_TRACE(name);
        InitDataModel();
        Write(stem + ".TRI", tri);
        const fs::path doc = Write(stem + ".RND", rnd);
        ASSERT_TRUE(fs::create_directory(Dir() / name));
        ClearRecordedMessages();
        ASSERT_EQ(Load(doc), -1);
        EXPECT_GT(g_pointCount, 0);
        EXPECT_GT(g_tinEdgeCount, 0);
        EXPECT_EQ(g_outline.Count(), 0);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("ファイルが開けません。"), std::string::npos);
        EXPECT_NE(RecordedMessages()[0].text.find(name), std::string::npos) << RecordedMessages()[0].text;
        EXPECT_EQ(WriteBndFile(doc), 0);
        EXPECT_TRUE(fs::is_directory(Dir() / name));
    }
}

// A companion the load told as damaged stays, byte for byte, through a save without its
// data, as the user may mend it; once the document's own data has been written over it, a
// save without that data removes it again.
TEST_F(RndFile, DamagedCompanionStaysThroughASaveWithoutItsData) {
    const std::string points = kFiveStars + PointLine("A", 1, 1, 1) + PointLine("B", 2, 1, 1) + PointLine("C", 1, 2, 1);
    const auto saveTin = [](const fs::path& doc) { return WriteTriFile(doc); };
    const auto giveTin = [] {
        EnsureTinEdgeCapacity(1);
        WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
        g_tinEdgeCount = 1;
        SetTinEndRecord();
        g_tinPresent = -1;
    };
    struct Case {
        const char* name;
        std::string damaged;
        std::function<int32_t(const fs::path&)> save;  // without the data
        std::function<void()> give;                      // the data, to write over it
    };
    const std::vector<Case> cases = {
        {"d.TRI", TriBytes(0, 5, {{1, 2, kNoApex, 3}}), saveTin, giveTin},
        // Whole records, every one naming a point the document does not have.
        {"d.TRI", TriBytes(0, 2, {{4, 5, kNoApex, 6}, {1, 4, kNoApex, 2}}), saveTin, giveTin},
        {"d.BND", kFiveStars + "BOUND1\r\n     3\r\n     1\r\n", [](const fs::path& doc) { return WriteBndFile(doc); },
         [] {
             for (int v : {1, 2, 3}) g_outline.Append(v);
             g_outline.Close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitDataModel();
        for (const char* other : {"d.TRI", "d.BND"}) fs::remove(Dir() / other);
        const fs::path doc = Write("d.RND", points);
        Write(c.name, c.damaged);
        ClearRecordedMessages();
        ASSERT_EQ(Load(doc), -1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find(c.name), std::string::npos);
        ClearRecordedMessages();
        c.save(doc);
        EXPECT_EQ(Read(Dir() / c.name), c.damaged);
        // Saved under another name, the document takes no old file of that name for its own.
        const fs::path copy = Write("e.RND", points);
        Write(std::string("e") + (c.name + 1), c.damaged);
        c.save(copy);
        EXPECT_FALSE(fs::exists(Dir() / (std::string("e") + (c.name + 1))));
        c.give();
        EXPECT_EQ(c.save(doc), 0);
        EXPECT_NE(Read(Dir() / c.name), c.damaged);
        InitDataModel();
        c.save(doc);
        EXPECT_FALSE(fs::exists(Dir() / c.name));
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// A save without a TIN or outline whose older companion cannot be removed tells so by name
// and gives -1 (so the document stays marked as changed), the file there as it was. A save
// with them that cannot remove an older copy named in another case tells so too: the data
// are written, the copy stays.
TEST_F(RndFile, CompanionThatCannotBeRemovedIsTold) {
    struct Case {
        const char* name;
        std::function<int32_t(const fs::path&)> save;
        std::function<void()> give;  // the data to save, or none
    };
    const auto saveTin = [](const fs::path& doc) { return WriteTriFile(doc); };
    const auto saveBnd = [](const fs::path& doc) { return WriteBndFile(doc); };
    const auto giveTin = [] {
        MakePoints(3);
        EnsureTinEdgeCapacity(1);
        WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
        g_tinEdgeCount = 1;
        SetTinEndRecord();
        g_tinPresent = -1;
    };
    const auto giveBnd = [] {
        MakePoints(3);
        for (int v : {1, 2, 3}) g_outline.Append(v);
        g_outline.Close();
    };
    const std::vector<Case> cases = {
        {"s.TRI", saveTin, nullptr},
        {"s.BND", saveBnd, nullptr},
        {"s.tri", saveTin, giveTin},
        {"s.Bnd", saveBnd, giveBnd},
    };
    const fs::path doc = Dir() / "s.RND";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitDataModel();
        NoteUnreadCompanion(".TRI", fs::path());
        NoteUnreadCompanion(".BND", fs::path());
        if (c.give) c.give();
        const fs::path stale = Write(c.name, "stale");
        if (!testsupport::SetImmutable(stale, true)) GTEST_SKIP() << "no immutable flag here";
        ClearRecordedMessages();
        EXPECT_EQ(c.save(doc), c.give ? 0 : -1);
        const bool stayed = fs::exists(stale);
        testsupport::SetImmutable(stale, false);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("ファイルが削除できません。"), std::string::npos);
        EXPECT_NE(RecordedMessages()[0].text.find(stale.string()), std::string::npos) << RecordedMessages()[0].text;
        fs::remove(stale);
        for (const char* written : {"s.TRI", "s.BND"}) fs::remove(Dir() / written);
    }
}
