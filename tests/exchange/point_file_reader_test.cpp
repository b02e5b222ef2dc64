// The line-oriented point formats: SIMA, RND text, the fixed-column and comma dialects
// and SUNMAP.
#include "exchange/point_file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/rnd_column_edges.h"
#include "../support/test_data.h"
#include "exchange/delimited_text.h"
#include "exchange/dxf_points.h"
#include "exchange/import_request.h"
#include "import_test_support.h"
#include "model/outline_hole_files.h"
#include "model/rnd_file.h"
#include "platform/message_box.h"
#include "platform/encoding.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/status_text.h"

namespace {

using importtest::ImportFixture;
using importtest::RunCommand;

class PointFileReader : public ImportFixture {
protected:
    int32_t Read(const std::string& text, int32_t kind, int32_t takeZero = 0, int32_t addError = 0,
                 int32_t digits = 5, ImportSkippedLines* skipped = nullptr) {
        const auto path = Write("in.txt", text);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        const int32_t r = ReadImportPointFile(f, kind, takeZero, 3, addError, digits, skipped);
        std::fclose(f);
        return r;
    }
};

TEST_F(PointFileReader, SimaCoordinateRecordShapes) {
    struct Case {
        const char* line;
        int32_t takeZero;
        int32_t points;
        const char* name;
        double x, y, z;
    };
    const Case cases[] = {
        {"A01,1,P1,100.000,200.000,10.000,", 0, 1, "P1", 100, 200, 10},
        {"A01,2,P2,100.000,200.000,,", 0, 0, "", 0, 0, 0},
        {"A01,2,P2,100.000,200.000,,", 1, 1, "P2", 100, 200, 0},
        {"A01,3,,100.000,200.000,5.000,", 0, 1, "", 100, 200, 5},
        {"A01,4,,,,", 1, 0, "", 0, 0, 0},
        {"G00,01,-,", 1, 0, "", 0, 0, 0},
        {"D00,1,,1,", 1, 0, "", 0, 0, 0},
        {"B01,1,,", 1, 0, "", 0, 0, 0},
        {"E01,1,,2,,3,,", 1, 0, "", 0, 0, 0},
        {"A99,", 1, 0, "", 0, 0, 0},
        {"A01,5,ABC DEF GHIJ,1.5,2.5,3.5,", 0, 1, "ABCDEFGHI", 1.5, 2.5, 3.5},
        {"A01,6,\"Q\",-7.25,8,9,", 0, 1, "Q", -7.25, 8, 9},
        // Fields in double quotes, as CSV writers quote them; an empty pair is no position.
        {"A01,\"8\",\"Q8\",\"-7.25\", \"8\" ,\"9.5\",", 0, 1, "Q8", -7.25, 8, 9.5},
        {"A01,9,Q9,\"\",8,9,", 1, 0, "", 0, 0, 0},
        // An empty name and an empty Y: the elevation is no Y.
        {"A01,10,,67226.5,,71898.5,", 1, 0, "", 0, 0, 0},
        {"A01,11,, 67226.5 ,,\t71898.5\t, ,", 1, 0, "", 0, 0, 0},
        // An empty point number leaves the name in its place.
        {"A01,,P12,1.5,2.5,3.5,", 0, 1, "P12", 1.5, 2.5, 3.5},
        // A parcel member named like a record code is no coordinate record.
        {"B01,7,A01,", 1, 0, "", 0, 0, 0},
        // Text after the elevation is no value split by a decimal comma.
        {"A01,13,P13,1.5,2.5,3.5,KUI,", 0, 1, "P13", 1.5, 2.5, 3.5},
    };
    for (const Case& c : cases) {
        InitDataModel();
        for (const char* end : {"\n", "\r\n"}) {
            const int32_t before = g_pointCount;
            ASSERT_EQ(Read(std::string(c.line) + end, kImportKindSima, c.takeZero), 0) << c.line;
            ASSERT_EQ(g_pointCount - before, c.points) << c.line;
            if (c.points == 0) continue;
            const RandomPoint& p = g_points[g_pointCount];
            EXPECT_EQ(std::string(p.name), c.name) << c.line;
            EXPECT_EQ(p.x, c.x);
            EXPECT_EQ(p.y, c.y);
            EXPECT_EQ(p.z, c.z);
            EXPECT_EQ(p.plotKind, 3);
            EXPECT_EQ(p.invalid, 0);
        }
        ExpectConsistent();
    }
}

// Random point records whose fields stand in their places but are empty, blank, padded with
// blanks or followed by a spreadsheet's empty fields. A blank X or Y was read as 0 (a
// point at X 0 taken), while an empty one lists the line.
// Witness: Python splits each record at its commas (name, X, Y, Z the third to sixth
// fields, blanks around each taken off, an empty Z 0, an empty X or Y no position, a record
// of empty fields nothing).
TEST_F(PointFileReader, RandomSimaRecordsWithBlankAndPaddedFieldsKeepTheirFieldsInPlace) {
    std::mt19937_64 rng(6113);
    const int32_t runs = testsupport::RandomCaseCount(8);
    std::vector<std::vector<std::string>> files;
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        std::vector<std::string> lines;
        for (int k = 1 + static_cast<int>(rng() % 12); k > 0; --k) {
            lines.push_back(importtest::RandomSimaRecord(rng, static_cast<int>(lines.size()) + 1, true));
            listed += lines.back() + "\n";
        }
        files.push_back(std::move(lines));
    }
    std::istringstream witness(
        importtest::PythonOverLines(Write("records.txt", listed), importtest::kSimaRecordWitness));
    int32_t listedInAll = 0;
    for (const std::vector<std::string>& lines : files) {
        std::string text;
        for (const std::string& l : lines) text += l + (rng() % 2 ? "\r\n" : "\n");
        SCOPED_TRACE(text);
        InitDataModel();
        std::vector<std::array<std::string, 4>> want;
        std::vector<int64_t> lineList;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::array<std::string, 4> w;
            ASSERT_TRUE(witness >> w[0] >> w[1] >> w[2] >> w[3]);
            if (w[0] == "none")
                lineList.push_back(static_cast<int64_t>(i) + 1);
            else if (w[0] != "empty")
                want.push_back(w);
        }
        ImportSkippedLines skipped;
        ASSERT_EQ(Read(text, kImportKindSima, 1, 0, 5, &skipped), 0);
        EXPECT_EQ(skipped.count, static_cast<int32_t>(lineList.size()));
        lineList.resize(std::min<size_t>(lineList.size(), 5));
        EXPECT_EQ(skipped.lineNumbers, lineList);
        listedInAll += skipped.count;
        ASSERT_EQ(g_pointCount, static_cast<int32_t>(want.size()));
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const std::array<std::string, 4>& w = want[static_cast<size_t>(i - 1)];
            EXPECT_EQ(Name(i), w[0] == "-" ? "" : w[0]) << i;
            EXPECT_EQ(g_points[i].x, std::strtod(w[1].c_str(), nullptr)) << i;
            EXPECT_EQ(g_points[i].y, std::strtod(w[2].c_str(), nullptr)) << i;
            EXPECT_EQ(g_points[i].z, std::strtod(w[3].c_str(), nullptr)) << i;
        }
        ExpectConsistent();
    }
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more records than the files hold";
    EXPECT_GT(listedInAll, 0);
}

TEST_F(PointFileReader, RndTextHeaderOnlyAppendsNothing) {
    std::string header = " 9\r\n*\r\n*\r\n*\r\n*\r\n";
    ASSERT_EQ(Read(header, kImportKindRnd, 1), 0);
    EXPECT_EQ(g_pointCount, 0);
    EXPECT_EQ(StatusText(), "0 Points");
}

TEST_F(PointFileReader, RndTextKeepsItsFlags) {
    char line[80];
    std::snprintf(line, sizeof line, "%-8s  %14.4f  %14.4f  %10.3f  %d  %d  %d\r\n", "P7", 123.4567,
                  -89.125, 12.5, 1, 1, 2);
    ASSERT_EQ(Read("*\r\n*\r\n*\r\n*\r\n*\r\n" + std::string(line), kImportKindRnd), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(Name(1), "P7");
    EXPECT_DOUBLE_EQ(g_points[1].x, 123.4567);
    EXPECT_DOUBLE_EQ(g_points[1].y, -89.125);
    EXPECT_DOUBLE_EQ(g_points[1].z, 12.5);
    EXPECT_EQ(g_points[1].invalid, 1);
    EXPECT_EQ(g_points[1].outside, 1);
    EXPECT_EQ(g_points[1].plotKind, 2);
}

// A flag column holding neither a digit nor a blank is damage: the line gives no point and
// is listed, rather than a point whose flag reads 0. A blank, or a line that ends before
// the column, is 0.
TEST_F(PointFileReader, RndFlagColumnsHoldDigitsOrBlanks) {
    char base[80];
    std::snprintf(base, sizeof base, "%-8s  %14.4f  %14.4f  %10.3f  1  1  2", "P7", 1.5, 2.5, 3.5);
    const struct {
        size_t column;  // 1-based; 0 for the line as written
        char c;
        int16_t invalid, outside, plot;  // -1: the line is listed
    } cases[] = {
        {0, 0, 1, 1, 2}, {55, ' ', 0, 1, 2}, {58, ' ', 1, 0, 2}, {61, ' ', 1, 1, 0},
        {61, '\t', 1, 1, 0}, {55, 'x', -1, 0, 0}, {58, 'O', -1, 0, 0}, {61, 'l', -1, 0, 0},
        {55, '-', -1, 0, 0}, {61, '.', -1, 0, 0}, {61, '\x82', -1, 0, 0},
    };
    for (const auto& c : cases) {
        std::string line = base;
        if (c.column) line[c.column - 1] = c.c;
        SCOPED_TRACE(line);
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(Read("*\r\n*\r\n*\r\n*\r\n*\r\n" + line + "\r\n", kImportKindRnd, 1, 0, 5, &skipped), 0);
        if (c.invalid < 0) {
            EXPECT_EQ(g_pointCount, 0);
            EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{6}));
            continue;
        }
        ASSERT_EQ(g_pointCount, 1);
        EXPECT_EQ(skipped.count, 0);
        EXPECT_EQ(g_points[1].invalid, c.invalid);
        EXPECT_EQ(g_points[1].outside, c.outside);
        EXPECT_EQ(g_points[1].plotKind, c.plot);
    }
    // Cut before the flags, or after the first of them, the rest read 0.
    for (size_t length : {52u, 55u, 58u}) {
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(Read("*\r\n*\r\n*\r\n*\r\n*\r\n" + std::string(base, length) + "\r\n", kImportKindRnd, 1, 0,
                       5, &skipped),
                  0);
        ASSERT_EQ(g_pointCount, 1) << length;
        EXPECT_EQ(g_points[1].invalid, length >= 55 ? 1 : 0) << length;
        EXPECT_EQ(g_points[1].plotKind, 0) << length;
    }
}

// Names of nine bytes, which the program's own RND files hold in the ten columns before X,
// come back whole, with the numbers to the written decimals.
TEST_F(PointFileReader, RndTextOfThisProgramReadsBackWhole) {
    const struct {
        const char* name;
        double x, y, z;
    } points[] = {{"ABCDEFGHI", 123456.7891, -98765.4321, 12.345},
                  {"基準点ABC", -1234567.1234, 1234567.1234, -99.999},
                  {"P", 0.00005, -0.00004, 0.0005}};
    std::vector<RandomPoint> records;
    for (const auto& p : points) {
        RandomPoint r{};
        const std::string name = Utf8ToCp932(p.name);
        std::memcpy(r.name, name.data(), name.size());
        r.x = p.x, r.y = p.y, r.z = p.z, r.plotKind = 3;
        records.push_back(r);
    }
    const auto path = m_dir / "own.RND";
    {
        TextFileWriter file(path);
        ASSERT_EQ(WriteRndRecords(file, records), kRndWritten);
        ASSERT_TRUE(file.Close());
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(ReadImportPointFile(f, kImportKindRnd, 1, 3, 0, 5), 0);
    std::fclose(f);
    ASSERT_EQ(g_pointCount, 3);
    for (int32_t i = 1; i <= 3; ++i) {
        const auto& p = points[i - 1];
        EXPECT_EQ(Cp932ToUtf8(Name(i)), p.name);
        EXPECT_EQ(g_points[i].x, RoundedAsPrinted(p.x, 4)) << i;
        EXPECT_EQ(g_points[i].y, RoundedAsPrinted(p.y, 4)) << i;
        EXPECT_EQ(g_points[i].z, RoundedAsPrinted(p.z, 3)) << i;
    }
}

// An RND value that fills its columns is read whole; one running into the blanks around it
// is no point (read from its own columns it would be cut to another value) and is listed.
TEST_F(PointFileReader, RndValuesWiderThanTheirColumnsAreListed) {
    for (const testsupport::RndColumnEdge& c : testsupport::RndColumnEdges()) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(Read("*\r\n*\r\n*\r\n*\r\n*\r\n" + c.line + "\r\n", kImportKindRnd, 1, 0, 5, &skipped), 0);
        if (!c.point) {
            EXPECT_EQ(g_pointCount, 0);
            EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{6}));
            continue;
        }
        ASSERT_EQ(g_pointCount, 1);
        EXPECT_EQ(skipped.count, 0);
        EXPECT_EQ(g_points[1].x, c.x);
        EXPECT_EQ(g_points[1].y, c.y);
        EXPECT_EQ(g_points[1].z, c.z);
    }
}

// The columns of each fixed-column dialect (1-based, inclusive).
struct ColumnDialect {
    int32_t kind;
    int n1, n2, x1, x2, y1, y2, z1, z2;
    int headerLines;
};
constexpr ColumnDialect kColumnDialects[] = {
    {kImportKindRnd, 1, 10, 11, 24, 27, 40, 43, 52, 5},
    {kImportKindWing, 12, 19, 35, 48, 56, 69, 83, 90, 0},
    {kImportKindBlueTrend, 7, 14, 24, 38, 40, 54, 56, 70, 0},
    {kImportKindTrend, 8, 15, 17, 30, 32, 45, 51, 61, 0},
    {kImportKindSeiko, 6, 20, 21, 35, 36, 50, 51, 62, 0},
    {kImportKindSunmap, 59, 66, 32, 44, 19, 31, 45, 57, 0},
};

// Each dialect's columns, checked against `cut -c` of the same file: a line with decoy
// letters around the fields gives the values cut out of exactly those columns.
TEST_F(PointFileReader, FixedColumnDialectsMatchCut) {
    auto put = [](std::string& line, int a, int b, const std::string& v) {
        const int w = b - a + 1;
        std::string field = v.size() >= static_cast<size_t>(w) ? v.substr(0, w)
                                                                : std::string(w - v.size(), ' ') + v;
        line.replace(a - 1, w, field);
    };
    for (const ColumnDialect& d : kColumnDialects) {
        for (const char* end : {"\n", "\r\n"}) {
            InitDataModel();
            std::string line(std::max({d.n2, d.x2, d.y2, d.z2}), 'q');
            if (d.kind == kImportKindSunmap) line.replace(0, 4, "   1");
            // RND holds blanks between its fields: a character there against a value makes the
            // value wider than its column (see RndValuesWiderThanTheirColumnsAreListed).
            if (d.kind == kImportKindRnd)
                for (int c : {25, 26, 41, 42}) line[c - 1] = ' ';
            // Blanks between fields where the other dialects have them: the reader must not need them.
            put(line, d.x1, d.x2, "12345.678");
            put(line, d.y1, d.y2, "-2345.125");
            put(line, d.z1, d.z2, "45.5");
            std::string name = "N" + std::to_string(d.kind);
            line.replace(d.n1 - 1, name.size(), name);
            line.replace(d.n1 - 1 + name.size(), d.n2 - d.n1 + 1 - name.size(),
                         std::string(d.n2 - d.n1 + 1 - name.size(), ' '));
            std::string text;
            for (int h = 0; h < d.headerLines; ++h) text += std::string("*") + end;
            text += line + end;
            const auto path = Write("dialect.txt", text);
            // One shell run cuts the three fields, one per output line.
            std::string command = "for r in";
            for (auto [a, b] : {std::pair{d.x1, d.x2}, {d.y1, d.y2}, {d.z1, d.z2}})
                command += " " + std::to_string(a) + "-" + std::to_string(b);
            command += "; do tail -n 1 '" + path.string() + "' | cut -c $r; done";
            std::istringstream cutOut(RunCommand(command));
            std::string cutX, cutY, cutZ;
            std::getline(cutOut, cutX), std::getline(cutOut, cutY), std::getline(cutOut, cutZ);
            auto cut = [](const std::string& s) { return std::strtod(s.c_str(), nullptr); };
            std::FILE* f = std::fopen(path.c_str(), "rb");
            ASSERT_EQ(ReadImportPointFile(f, d.kind, 0, 3, 0, 5), 0);
            std::fclose(f);
            ASSERT_EQ(g_pointCount, 1) << d.kind;
            EXPECT_EQ(g_points[1].x, cut(cutX)) << d.kind;
            EXPECT_EQ(g_points[1].y, cut(cutY)) << d.kind;
            EXPECT_EQ(g_points[1].z, cut(cutZ)) << d.kind;
            EXPECT_EQ(g_points[1].x, 12345.678) << d.kind;
            EXPECT_EQ(Name(1), name) << d.kind;
        }
    }
}

// One record of a dialect: fields right-aligned in their columns, blanks elsewhere.
std::string ColumnRecord(const ColumnDialect& d, const std::string& name, const std::string& x,
                         const std::string& y, const std::string& z) {
    std::string line(std::max({d.n1 + name.size() - 1, size_t(d.x2), size_t(d.y2), size_t(d.z2)}),
                     ' ');
    if (d.kind == kImportKindSunmap) line.replace(0, 4, "   1");
    auto put = [&line](int last, const std::string& v) {
        line.replace(last - v.size(), v.size(), v);
    };
    put(d.x2, x);
    put(d.y2, y);
    put(d.z2, z);
    line.replace(d.n1 - 1, name.size(), name);
    return line;
}

// A fixed-column file whose last record has no line end, cut at every byte: stopped before
// its last value's column (the RND flags' when the records carry them), shorter than the
// record before it, it is listed and gives no point (a height "45.5" of "145.5", a point at
// the origin from a name alone); from there on it is the whole point (a SUNMAP name at the
// line end aside). Witness: the file with the whole last line, and without it.
TEST_F(PointFileReader, FixedColumnLastRecordCutShortIsListed) {
    const std::string rndFlags = "  1  0  2";
    for (const ColumnDialect& d : kColumnDialects) {
        for (const bool flags : {false, true}) {
            if (flags && d.kind != kImportKindRnd) continue;
            SCOPED_TRACE(FormatString("kind %d%s", d.kind, flags ? " with flags" : ""));
            std::string head;
            for (int h = 0; h < d.headerLines; ++h) head += "*\r\n";
            const std::string more = flags ? rndFlags : "";
            head += ColumnRecord(d, "P1", "12345.678", "-2345.125", "45.5") + more + "\r\n";
            head += ColumnRecord(d, "P2", "12346.5", "-2340.25", "46.125") + more + "\r\n";
            const std::string last = ColumnRecord(d, "P3", "12347.25", "-2341.5", "145.5") + more;
            auto read = [&](const std::string& text, ImportSkippedLines* skipped) {
                InitDataModel();
                EXPECT_EQ(Read(text, d.kind, 1, 0, 5, skipped), 0);
                std::string s;
                for (int32_t i = 1; i <= g_pointCount; ++i)
                    s += FormatString(" %s %.17g %.17g %.17g %d %d %d", g_points[i].name, g_points[i].x, g_points[i].y,
                                      g_points[i].z, g_points[i].invalid, g_points[i].outside, g_points[i].plotKind);
                return s;
            };
            const std::string without = read(head, nullptr), with = read(head + last + "\r\n", nullptr);
            ASSERT_NE(without, with);
            const size_t wholeFrom = flags ? last.size() : size_t(d.z2);
            for (size_t k = 1; k <= last.size(); ++k) {
                SCOPED_TRACE("[" + last.substr(0, k) + "]");
                ImportSkippedLines skipped;
                const std::string got = read(head + last.substr(0, k), &skipped);
                // A SUNMAP name runs to the line end: one cut short is a shorter name.
                if (d.kind == kImportKindSunmap && k >= wholeFrom && k < last.size()) continue;
                if (k >= wholeFrom) {
                    EXPECT_EQ(got, with);
                    EXPECT_EQ(skipped.count, 0);
                    continue;
                }
                EXPECT_EQ(got, without);
                // Blanks alone are no record to list.
                EXPECT_EQ(skipped.count, last.find_first_not_of(' ') < k ? 1 : 0);
            }
        }
    }
}

// A UTF-8 byte order mark (what an editor saving "UTF-8 with BOM" puts first) is no part of
// the first record: every dialect reads that record at the same columns as without the
// mark, and the file's UTF-8 names arrive as the CP932 the records hold. CP932 names behind
// a mark (a transfer's, a tool's that adds one) are no UTF-8 and stay as they are.
TEST_F(PointFileReader, ByteOrderMarkIsNoPartOfTheFirstRecord) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string kijunUtf8 = "基準", kijun = Utf8ToCp932(kijunUtf8), kana = Utf8ToCp932("ﾊﾊﾞ点");
    struct Case {
        int32_t kind;
        std::string firstLines;
    };
    std::vector<Case> cases;
    for (const std::string& name : {kijunUtf8, kijun, kana}) {
        cases.push_back({kImportKindSima, "A01,1," + name + ",-12345.678,2345.125,45.5,"});
        cases.push_back({kImportKindJec, "1,1," + name + ",-12345.678,2345.125,45.5"});
        for (const ColumnDialect& d : kColumnDialects) {
            std::string text;
            for (int h = 0; h < d.headerLines; ++h) text += "*\r\n";
            cases.push_back({d.kind, text + ColumnRecord(d, name, "-12345.678", "2345.125", "45.5")});
        }
    }
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const std::string& want = k < 2 * cases.size() / 3 ? kijun : kana;
        SCOPED_TRACE(::testing::Message() << c.kind << " name " << k * 3 / cases.size());
        for (const char* end : {"\r\n", ""}) {
            InitDataModel();
            ImportSkippedLines skipped;
            ASSERT_EQ(Read(bom + c.firstLines + end, c.kind, 0, 0, 5, &skipped), 0);
            EXPECT_EQ(skipped.count, 0);
            ASSERT_EQ(g_pointCount, 1);
            EXPECT_EQ(g_points[1].x, -12345.678);
            EXPECT_EQ(g_points[1].y, 2345.125);
            EXPECT_EQ(g_points[1].z, 45.5);
            EXPECT_EQ(Name(1), want);
        }
    }
    // A file appended to another, its mark with it: the mark is no part of its first record
    // either (a SIMA record behind it was no record, with no word; a column record's columns
    // stood three bytes off).
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " appended");
        const std::string record = c.firstLines.substr(c.firstLines.rfind('\n') + 1);
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(Read(c.firstLines + "\r\n" + bom + record + "\r\n", c.kind, 0, 0, 5, &skipped), 0);
        EXPECT_EQ(skipped.count, 0);
        EXPECT_EQ(g_pointCount, 2);
        if (g_pointCount != 2) continue;
        EXPECT_EQ(g_points[2].x, -12345.678);
        EXPECT_EQ(g_points[2].y, 2345.125);
        EXPECT_EQ(g_points[2].z, 45.5);
        EXPECT_EQ(Name(2), Name(1));
    }
    // Without the mark the bytes stay as they are: CP932 names are not taken for UTF-8.
    InitDataModel();
    ASSERT_EQ(Read("A01,1," + kijun + ",1,2,3,\r\n", kImportKindSima), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(Name(1), kijun);
}

// SIMA point records as spreadsheets save them, quoted as Python's CSV writer quotes them:
// nothing, the texts (record code and name), every field; and the record code alone quoted.
// Random names (blanks, none) and coordinates near 1e6 and a hair beside whole millimetres.
// Every quoting gives the points of the plain file. A quoted record code was no coordinate
// record: the file gave no point. Witness: Python's CSV reader reading each file.
TEST_F(PointFileReader, QuotedSimaRecordsGiveThePointsOfThePlainOnes) {
    std::mt19937_64 rng(2251);
    const char* const names[] = {"BP", "No 1", "K.3", "IP-2", "", "A01"};
    const int32_t count = testsupport::RandomCaseCount(12);
    std::string rows;
    for (int32_t k = 1; k <= count; ++k) {
        char row[200];
        auto coordinate = [&rng] {
            const double base = (rng() % 2 ? 1e6 : -1e5) + static_cast<double>(rng() % 100000) / 1000;
            return base + testsupport::DrawHairOffset(rng);
        };
        const double x = coordinate(), y = coordinate(), z = static_cast<double>(rng() % 200000) / 1000 - 100;
        std::snprintf(row, sizeof row, "%d\t%s\t%.17g\t%.17g\t%.17g\n", k, names[rng() % std::size(names)], x, y, z);
        rows += row;
    }
    const std::string script =
        "import csv, sys\n"
        "rows = [l.rstrip(\"\\n\").split(\"\\t\") for l in open(sys.argv[1])]\n"
        "styles = ((\"minimal\", csv.QUOTE_MINIMAL), (\"texts\", csv.QUOTE_NONNUMERIC), (\"all\", csv.QUOTE_ALL))\n"
        "for name, style in styles + ((\"code\", None),):\n"
        "    path = sys.argv[2] + \"/\" + name + \".sim\"\n"
        "    with open(path, \"w\", newline=\"\") as f:\n"
        "        w = csv.writer(f, quoting=style or csv.QUOTE_MINIMAL, lineterminator=\"\\r\\n\")\n"
        "        w.writerow([\"A00\", \"points\"])\n"
        "        for n, nm, x, y, z in rows:\n"
        "            if style is None: f.write(\"\\\"A01\\\",\")\n"
        "            w.writerow(([] if style is None else [\"A01\"]) + [int(n), nm, float(x), float(y), float(z)])\n"
        "        w.writerow([\"A99\"])\n"
        "    print(path)\n"
        "    for r in csv.reader(open(path, newline=\"\")):\n"
        "        if r[0] == \"A01\":\n"
        "            print(repr(float(r[3])), repr(float(r[4])), repr(float(r[5])), r[2].replace(\" \", \"\") or \"-\")\n";
    std::istringstream witness(importtest::RunCommand("/usr/bin/python3 -c '" + script + "' '" +
                                                      Write("rows.txt", rows).string() + "' '" + m_dir.string() + "'"));
    for (int file = 0; file < 4; ++file) {
        std::string path;
        ASSERT_TRUE(witness >> path);
        SCOPED_TRACE(path);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        InitDataModel();
        ImportSkippedLines skipped;
        const int32_t result = ReadImportPointFile(f, kImportKindSima, 1, 3, 0, 5, &skipped);
        std::fclose(f);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(skipped.count, 0);
        EXPECT_EQ(g_pointCount, count);
        for (int32_t i = 1; i <= count; ++i) {
            double x = 0, y = 0, z = 0;
            std::string name;
            ASSERT_TRUE(witness >> x >> y >> z >> name);
            if (i > g_pointCount) continue;
            EXPECT_EQ(g_points[i].x, x) << i;
            EXPECT_EQ(g_points[i].y, y) << i;
            EXPECT_EQ(g_points[i].z, z) << i;
            EXPECT_EQ(Name(i), name == "-" ? "" : name) << i;
        }
    }
}

// SIMA point records whose names hold commas and double quotes, quoted as CSV writers quote
// them, blanks after the commas now and then, a number quoted at times; the same records
// in the JEC dialect (the record code a plain number). A comma within the quotes ended the
// name there: the record was listed, or read with its fields shifted.
// Witness: Python's CSV reader (blanks before a field skipped) reading each record.
TEST_F(PointFileReader, SimaNamesHoldingQuotedCommasKeepTheirFieldsInPlace) {
    std::mt19937_64 rng(8821);
    const int32_t runs = testsupport::RandomCaseCount(8);
    std::vector<std::string> files, jecFiles;
    std::vector<int32_t> counts;
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        std::string text = "G00,01,-,\r\nA00,\r\n", jec;
        counts.push_back(1 + static_cast<int32_t>(rng() % 10));
        for (int32_t k = 1; k <= counts.back(); ++k) {
            const double x = 1e6 + static_cast<double>(rng() % 100000) / 1000 + testsupport::DrawHairOffset(rng);
            const double y = -1e5 + static_cast<double>(rng() % 100000) / 1000;
            const double z = 1 + static_cast<double>(rng() % 100000) / 1000;
            const std::string line = importtest::RandomCsvNamedSimaRecord(rng, k, x, y, z);
            listed += line + "\n";
            text += line + "\r\n";
            jec += "1" + line.substr(3) + "\r\n";
        }
        files.push_back(text + "A99,\r\n");
        jecFiles.push_back(jec);
    }
    // Read twice over: for the SIMA files, then for the JEC ones.
    std::istringstream witness(importtest::PythonOverLines(Write("records.txt", listed + listed),
                                                           importtest::CsvNameAndNumbersWitness(2, {3, 4, 5})));
    int32_t commas = 0;
    for (const auto& [kind, texts] : {std::pair{kImportKindSima, &files}, std::pair{kImportKindJec, &jecFiles}})
        for (size_t r = 0; r < texts->size(); ++r) {
            SCOPED_TRACE((*texts)[r]);
            InitDataModel();
            ImportSkippedLines skipped;
            ASSERT_EQ(Read((*texts)[r], kind, 1, 0, 5, &skipped), 0);
            EXPECT_EQ(skipped.count, 0);
            EXPECT_EQ(g_pointCount, counts[r]);
            commas += importtest::ExpectPointsAsCsvWitness(witness, 1, counts[r]);
        }
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more records than the files hold";
    EXPECT_GT(commas, 0);
}

// The dialects whose values stand apart, each value in turn at its columns' edges: one that
// fills its columns exactly is read as its text reads, unless the point file cannot hold it
// (the widest, near 1e10 m for 14 columns: the writer's own check says), when it is listed;
// one a character wider, right-aligned to the last column (its lead digit or sign in the
// column before) or left-aligned to the first (its last digit after), is no point and is
// listed, never read cut to its columns. A letter against a filled field, and a digit a
// blank column away, leave the value as it is.
TEST_F(PointFileReader, ValuesWiderThanTheirColumnsAreListed) {
    enum Kind { kFits, kFitsNegative, kHeld, kHeldNegative, kWide, kWideNegative, kShort };
    struct Placement {
        const char* what;
        Kind kind;
        int from;     // the value's first column: 0 right-aligned to the last, 1 the field's first, 2 the one after
        char beside;  // put into the columns before and after the field, 0 for none
        bool point;
    };
    const Placement placements[] = {
        {"fills its columns", kFits, 0, 0, true},
        {"fills its columns, letters beside", kFits, 0, 'q', true},
        {"negative, fills its columns", kFitsNegative, 0, 0, true},
        {"fills its columns, as large as the file holds", kHeld, 0, 0, true},
        {"fills its columns, as large as the file holds, letters beside", kHeld, 0, 'q', true},
        {"negative, fills its columns, as large as the file holds", kHeldNegative, 0, 0, true},
        {"one wider, lead digit before the columns", kWide, 0, 0, false},
        {"one wider, sign before the columns", kWideNegative, 0, 0, false},
        {"one wider, last digit after the columns", kWide, 1, 0, false},
        {"digits a blank column away on both sides", kShort, 2, '7', true},
    };
    for (const ColumnDialect& d : {kColumnDialects[1], kColumnDialects[2], kColumnDialects[3]}) {
        const int first[3] = {d.x1, d.y1, d.z1}, last[3] = {d.x2, d.y2, d.z2};
        for (int field = 0; field < 3; ++field) {
            for (const Placement& p : placements) {
                SCOPED_TRACE(std::to_string(d.kind) + " field " + std::to_string(field) + ": " + p.what);
                const size_t w = static_cast<size_t>(last[field] - first[field] + 1);
                // The most whole digits the file holds (9 for X and Y, 6 for Z; one fewer
                // below 0), the columns filled with decimals that round down.
                const size_t whole = field < 2 ? 9 : 6;
                const size_t held = std::min(w - 4, whole), heldNegative = std::min(w - 5, whole - 1);
                const std::string value = p.kind == kFits           ? std::string(w - 4, '9') + ".999"
                                          : p.kind == kFitsNegative ? "-" + std::string(w - 5, '9') + ".999"
                                          : p.kind == kHeld ? std::string(held, '9') + "." + std::string(w - held - 1, '4')
                                          : p.kind == kHeldNegative
                                              ? "-" + std::string(heldNegative, '9') + "." + std::string(w - heldNegative - 2, '4')
                                          : p.kind == kWide         ? "1" + std::string(w - 4, '0') + ".000"
                                          : p.kind == kWideNegative ? "-1" + std::string(w - 5, '0') + ".000"
                                                                    : std::string(w - 6, '9') + ".999";
                std::string line(std::max({d.n2, d.x2, d.y2, d.z2}) + 2, ' ');
                // The other values clear of their edges: a gap column they share stays free.
                for (int f = 0; f < 3; ++f)
                    if (f != field) line.replace(first[f], 3, "1.5");
                line.replace(d.n1 - 1, 2, "P1");
                const size_t start = p.from == 0 ? last[field] - value.size() : first[field] - 2 + p.from;
                line.replace(start, value.size(), value);
                if (p.beside != 0) line[first[field] - 2] = line[last[field]] = p.beside;
                InitDataModel();
                ImportSkippedLines skipped;
                ASSERT_EQ(Read(line + "\r\n", d.kind, 0, 0, 5, &skipped), 0);
                const double read = std::strtod(value.c_str(), nullptr);
                const bool fileHolds = field < 2 ? FitsRndPlanColumn(read) : FitsRndHeightColumn(read);
                if (p.kind == kHeld || p.kind == kHeldNegative) {
                    EXPECT_TRUE(fileHolds) << value;
                }
                if (!p.point || !fileHolds) {
                    EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{1})) << line;
                    EXPECT_EQ(g_pointCount, 0) << line;
                    continue;
                }
                EXPECT_EQ(skipped.count, 0) << line;
                ASSERT_EQ(g_pointCount, 1) << line;
                const double values[3] = {g_points[1].x, g_points[1].y, g_points[1].z};
                EXPECT_EQ(values[field], std::strtod(value.c_str(), nullptr)) << line;
                EXPECT_EQ(values[(field + 1) % 3], 1.5) << line;
            }
        }
    }
}

// Values at the point file's column limits (X and Y: 999999999.9999 and -99999999.9999 in
// 14 columns with 4 decimals; Z: 999999.999 and -99999.999 in 10 with 3), a hair beside
// them, where the writer's rounding carries past them, far out and in exponents, with and
// without the offsets of "誤差を付加", in every format (the free text import too) spelled
// to fit its columns. A record
// gives a point exactly when the writer's own check takes its values (as strtod reads the
// field's text, offsets added); every other is listed. The points are then saved and read
// back by Python.
TEST_F(PointFileReader, ValuesAtTheColumnLimitsGivePointsTheFileHolds) {
    std::mt19937_64 random(20261214);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
    std::uniform_real_distribution<double> unit(0, 1);
    auto value = [&](bool plan) {
        const double planLimits[] = {999999999.9999, -99999999.9999, 999999999.99995, -99999999.99995, 1e9, -1e8};
        const double heightLimits[] = {999999.999, -99999.999, 999999.9995, -99999.9995, 1e6, -1e5};
        double v = plan ? planLimits[pick(6)] : heightLimits[pick(6)];
        switch (pick(8)) {
            case 0: break;
            case 6:
            case 7: return std::ldexp(static_cast<double>(random() >> 11), -43) - 9e4;  // 0 to 1e6 - 9e4
            case 1: v = std::ldexp(static_cast<double>(random() >> 11), pick(80) - 40); break;
            case 2: v = -v; break;
            default: v += (pick(2) ? 1 : -1) * testsupport::LogUniformHair(unit(random))
                          * (pick(2) ? 1 : 100); break;
        }
        return v;
    };
    // The value spelled in at most `width` characters (0: any), fixed or exponent, the
    // most digits that fit; empty when none fits.
    auto spell = [&](double v, size_t width) {
        const bool exponent = pick(3) == 0, plus = v >= 0 && pick(4) == 0;
        for (int digits = 17; digits >= 0; --digits) {
            char text[400];
            std::snprintf(text, sizeof text, exponent ? (plus ? "%+.*e" : "%.*e") : (plus ? "%+.*f" : "%.*f"),
                          digits, v);
            if (width == 0 || std::strlen(text) <= width) return std::string(text);
        }
        return std::string();
    };
    const int32_t records = testsupport::RandomCaseCount(150);
    std::vector<ColumnDialect> formats(std::begin(kColumnDialects), std::end(kColumnDialects));
    formats.push_back({kImportKindSima, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    formats.push_back({kImportKindJec, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    constexpr int32_t kFreeText = -1;  // the free text import's comma lines
    formats.push_back({kFreeText, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    int32_t taken = 0, listed = 0;
    importtest::SavedPointFiles saves;
    for (const ColumnDialect& d : formats) {
        for (int32_t addError : {0, 1}) {
            const int32_t digits = 1 + pick(5);
            const bool commas = d.kind == kImportKindSima || d.kind == kImportKindJec || d.kind == kFreeText;
            SCOPED_TRACE(testing::Message() << "kind " << d.kind << ", offsets " << addError << " of digit " << digits);
            std::string text;
            for (int h = 0; h < d.headerLines; ++h) text += "*\r\n";
            importtest::ExpectedImport want(addError, digits);
            for (int32_t k = 0; k < records; ++k) {
                std::string f[3];
                for (int a = 0; a < 3; ++a) {
                    const size_t width = commas ? 0 : a == 0 ? d.x2 - d.x1 + 1 : a == 1 ? d.y2 - d.y1 + 1 : d.z2 - d.z1 + 1;
                    while (f[a].empty()) f[a] = spell(value(a < 2), width);
                }
                text += d.kind == kImportKindSima  ? "A01," + std::to_string(k) + ",P," + f[0] + "," + f[1] + "," + f[2] + ","
                        : d.kind == kImportKindJec ? "1," + std::to_string(k) + ",P," + f[0] + "," + f[1] + "," + f[2]
                        : d.kind == kFreeText      ? f[0] + "," + f[1] + "," + f[2] + ",P"
                                                   : ColumnRecord(d, "P", f[0], f[1], f[2]);
                text += "\r\n";
                want.Record(std::strtod(f[0].c_str(), nullptr), std::strtod(f[1].c_str(), nullptr),
                            std::strtod(f[2].c_str(), nullptr), d.headerLines + k + 1);
            }
            InitDataModel();
            ImportSkippedLines skipped;
            if (d.kind == kFreeText) {
                ASSERT_EQ(ReadDelimitedPointText(Write("t.txt", text), 1, 3, addError, digits, &skipped), 0);
            } else {
                ASSERT_EQ(Read(text, d.kind, 1, addError, digits, &skipped), 0);
            }
            want.Check(skipped);
            saves.Save(m_dir);
            taken += g_pointCount;
            listed += skipped.count;
        }
    }
    saves.ExpectReadBack();
    EXPECT_GT(taken, records);
    EXPECT_GT(listed, records);
}

// Random values of every width, fixed or with an exponent and signs, at every place across
// each field of the dialects whose values stand apart (never into another field), and
// across the far edge of the last field where the values touch (SEIKO, SUNMAP): a value
// wholly inside its columns is read as strtod reads the columns' own text, when the point
// file holds it; one that any edge of its columns cuts (a digit, point, sign or exponent on
// either side of it) is listed, never read cut.
TEST_F(PointFileReader, RandomValuesAcrossTheColumnEdgesAreReadWholeOrListed) {
    std::mt19937_64 random(202612142);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
    auto spell = [&]() {
        char text[64];
        const double v = std::ldexp(static_cast<double>(random() >> 11), pick(80) - 60) * (pick(2) ? 1 : -1);
        switch (pick(3)) {
            case 0: std::snprintf(text, sizeof text, "%.*f", pick(6), v); break;
            case 1: std::snprintf(text, sizeof text, "%.*e", pick(6), v); break;
            default: std::snprintf(text, sizeof text, "%.*G", 1 + pick(8), v); break;
        }
        std::string t = text;
        if (t[0] != '-' && pick(3) == 0) t = "+" + t;
        return t;
    };
    const int32_t records = testsupport::RandomCaseCount(400);
    int32_t inside = 0, cut = 0;
    for (const ColumnDialect& d : {kColumnDialects[1], kColumnDialects[2], kColumnDialects[3], kColumnDialects[4],
                                   kColumnDialects[5]}) {
        SCOPED_TRACE(d.kind);
        // Where values touch, a run-on into the next field cannot be told: only the last
        // field's far edge is crossed.
        const bool touching = d.kind == kImportKindSeiko || d.kind == kImportKindSunmap;
        const int first[3] = {d.x1, d.y1, d.z1}, last[3] = {d.x2, d.y2, d.z2};
        // The columns a value of each field may take: up to the name or the next field.
        const int from[3] = {d.n2 + 1, d.x2 + 1, touching ? d.z1 : d.y2 + 1}, to[3] = {d.y1 - 1, d.z1 - 1, d.z2 + 6};
        std::string text;
        struct Want {
            bool point;
            int field;
            double value;
        };
        std::vector<Want> want;
        for (int32_t k = 0; k < records; ++k) {
            const int field = touching ? 2 : pick(3);
            std::string value = spell();
            const int width = static_cast<int>(value.size());
            // Its first column, so that it takes at least one of the field's.
            const int lowest = std::max(from[field], first[field] - width + 1);
            const int highest = std::min(last[field], to[field] - width + 1);
            if (lowest > highest) {
                --k;
                continue;
            }
            const int start = lowest + pick(highest - lowest + 1);
            std::string line(static_cast<size_t>(std::max(d.z2 + 6, start + width)), ' ');
            for (int f = 0; f < 3; ++f)
                if (f != field) line.replace(static_cast<size_t>(first[f]), 3, "1.5");
            line.replace(static_cast<size_t>(d.n1 - 1), 2, "P1");
            if (d.kind == kImportKindSunmap) line.replace(0, 4, "   1");
            line.replace(static_cast<size_t>(start - 1), value.size(), value);
            text += line + "\r\n";
            const bool whole = start >= first[field] && start + width - 1 <= last[field];
            const std::string own = line.substr(static_cast<size_t>(first[field] - 1),
                                                static_cast<size_t>(last[field] - first[field] + 1));
            const double read = std::strtod(own.c_str(), nullptr);
            const bool held = field < 2 ? FitsRndPlanColumn(read) : FitsRndHeightColumn(read);
            want.push_back({whole && held, field, read});
            (whole ? inside : cut)++;
        }
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(Read(text, d.kind, 1, 0, 5, &skipped), 0);
        std::vector<int64_t> listed;
        int32_t point = 0, wrong = 0;
        for (size_t k = 0; k < want.size(); ++k) {
            if (!want[k].point) {
                listed.push_back(static_cast<int64_t>(k) + 1);
                continue;
            }
            ++point;
            if (point > g_pointCount) break;
            const double values[3] = {g_points[point].x, g_points[point].y, g_points[point].z};
            if (values[want[k].field] != want[k].value && wrong++ < 5)
                ADD_FAILURE() << "line " << k + 1 << ": " << values[want[k].field] << " for " << want[k].value;
        }
        EXPECT_EQ(g_pointCount, point);
        EXPECT_EQ(skipped.count, static_cast<int32_t>(listed.size()));
        listed.resize(std::min<size_t>(listed.size(), 5));
        EXPECT_EQ(skipped.lineNumbers, listed);
    }
    EXPECT_GT(inside, records / 2);
    EXPECT_GT(cut, records / 2);
}

// The comma dialect takes its fields by their place: an empty point number or name does not
// move X into the name, Y into X and the elevation into Y.
TEST_F(PointFileReader, JecEmptyFieldsKeepTheirPlace) {
    struct Case {
        const char* line;
        int32_t takeZero;
        int32_t points, skipped;
        const char* name;
        double x, y, z;
    };
    const Case cases[] = {
        {"1,2,,100.5,200.25,10", 0, 1, 0, "", 100.5, 200.25, 10},
        {"1,,J1,100.5,200.25,10", 0, 1, 0, "J1", 100.5, 200.25, 10},
        {",,J1,100.5,200.25,10,", 0, 1, 0, "J1", 100.5, 200.25, 10},
        {"1,2,J1,100.5,200.25,", 1, 1, 0, "J1", 100.5, 200.25, 0},
        {"1,2,J1,100.5,200.25,", 0, 0, 0, "", 0, 0, 0},
        {"1,2,,100.5,200.25", 1, 1, 0, "", 100.5, 200.25, 0},
        // An empty position is no point at 0.
        {"1,2,J1,,200.25,10", 1, 0, 1, "", 0, 0, 0},
        {"1,2,J1,100.5,,10", 1, 0, 1, "", 0, 0, 0},
        {"1,2,J1,100.5", 1, 0, 1, "", 0, 0, 0},
        // Tabs padding the name; fields in double quotes, as CSV writers quote them.
        {"1,2,\tJ1\t,100.5,200.25,10", 0, 1, 0, "J1", 100.5, 200.25, 10},
        {"1,2,\"J1\",\"100.5\",\"200.25\", \"10\"", 0, 1, 0, "J1", 100.5, 200.25, 10},
        {"1,2,J1,\"\",200.25,10", 1, 0, 1, "", 0, 0, 0},
        // Decimal commas: the values split, which read by place would be X 1, Y 5, Z 2.
        {"1,2,J1,1,5,2,5,3", 1, 0, 1, "", 0, 0, 0},
        {"1,2,J1,100,200,10,5,", 1, 0, 1, "", 0, 0, 0},
        {"1,2,,1,25,2,3", 1, 0, 1, "", 0, 0, 0},
        // Text after the elevation is no split value.
        {"1,2,J1,100.5,200.25,10,KUI", 0, 1, 0, "J1", 100.5, 200.25, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(Read(std::string(c.line) + "\r\n", kImportKindJec, c.takeZero, 0, 5, &skipped),
                  0);
        EXPECT_EQ(skipped.count, c.skipped);
        ASSERT_EQ(g_pointCount, c.points);
        if (c.points == 0) continue;
        EXPECT_EQ(Name(1), c.name);
        EXPECT_EQ(g_points[1].x, c.x);
        EXPECT_EQ(g_points[1].y, c.y);
        EXPECT_EQ(g_points[1].z, c.z);
    }
}

// Every spelling of a number the fields may hold, read as the C library reads it, under
// every line end and with a damaged record in the middle named by its line.
TEST_F(PointFileReader, NumberSpellingsAndLineEnds) {
    const char* spellings[] = {"+12.5",   ".5",           "5.",           "-0",
                               "1.25e2",  "1.25E+02",     "-1.5e-3",      "7.75  ",
                               "  -7.75", "123456.78901", "-12345.67891", "0.000000001"};
    auto sima = [](const std::string& v) { return "A01,1,P," + v + ",2," + v + ","; };
    // The widest spelling fills the narrowest field, its elevation, up to the field before it.
    auto seiko = [](const std::string& v) {
        return ColumnRecord(kColumnDialects[4], "P", v, "2", v);
    };
    for (const char* end : {"\n", "\r\n", "\r"}) {
        for (int32_t kind : {kImportKindSima, kImportKindSeiko}) {
            SCOPED_TRACE(std::to_string(kind) +
                         (end[0] == '\r' ? end[1] ? " crlf" : " cr" : " lf"));
            std::string text;
            auto record = [&](const std::string& v) {
                return kind == kImportKindSima ? sima(v) : seiko(v);
            };
            for (const char* v : spellings) text += record(v) + end;
            // The damaged record, then the first again without a line end.
            text += record("1.2.3") + end + record(spellings[0]);
            InitDataModel();
            ImportSkippedLines skipped;
            ASSERT_EQ(Read(text, kind, 1, 0, 5, &skipped), 0);
            const int32_t n = static_cast<int32_t>(std::size(spellings));
            EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{n + 1}));
            ASSERT_EQ(g_pointCount, n + 1);
            for (int32_t i = 0; i <= n; ++i) {
                const double want = std::strtod(spellings[i < n ? i : 0], nullptr);
                EXPECT_EQ(g_points[i + 1].x, want) << i;
                EXPECT_EQ(g_points[i + 1].z, want) << i;
                EXPECT_EQ(g_points[i + 1].y, 2.0) << i;
            }
        }
    }
}

// Random numbers in every spelling a field may hold, drawn at the edges: coordinates near
// 1e6 and a hair beside whole metres, 15 to 17 significant digits (the two ways a number
// is converted meet there), exponents, signs, "-0", ".5" and "5.", blanks and tabs around.
// Each is read as the C library's strtod reads the same characters.
TEST_F(PointFileReader, RandomSpellingsReadAsTheCLibraryReadsThem) {
    std::mt19937_64 random(20261213);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
    auto value = [&]() -> double {
        const double base[] = {0.0, 1.0, 123456.789, 999999.9995, 1e6, -1e6, 1234567.8901234, 0.5};
        const double hair[] = {0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 0.0005};
        double v = base[pick(8)] + (pick(2) ? 1 : -1) * hair[pick(7)];
        if (pick(4) == 0) v = std::ldexp(static_cast<double>(random() >> 11), -pick(60));
        return pick(2) ? v : -v;
    };
    auto spell = [&](double v) {
        char text[64];
        switch (pick(4)) {
            case 0: std::snprintf(text, sizeof text, "%.*f", pick(18), v); break;
            case 1: std::snprintf(text, sizeof text, "%.*e", pick(18), v); break;
            case 2: std::snprintf(text, sizeof text, "%.*g", 15 + pick(3), v); break;
            default: std::snprintf(text, sizeof text, "%.*E", pick(17), v); break;
        }
        std::string t = text;
        if (t[0] != '-' && pick(4) == 0) t = "+" + t;
        // ".5" and "5.": a zero before the point left out, a point with nothing after it.
        const size_t zero = t.find("0.");
        if (zero != std::string::npos && (zero == 0 || !std::isdigit(static_cast<unsigned char>(t[zero - 1]))) &&
            pick(2))
            t.erase(zero, 1);
        if (t.find_first_of(".eE") == std::string::npos && pick(2)) t += ".";
        const char* pad[] = {"", " ", "  ", "\t"};
        return pad[pick(4)] + t + pad[pick(4)];
    };
    const int32_t count = testsupport::RandomCaseCount(3000);
    std::string sima, jec, text;
    std::vector<double> want;
    for (int32_t k = 0; k < count; ++k) {
        const std::string x = spell(value()), y = spell(value()), z = spell(value());
        for (const std::string* f : {&x, &y, &z}) want.push_back(std::strtod(f->c_str(), nullptr));
        // A zero elevation gives no point; every record here must give one.
        if (want.back() == 0) {
            want.pop_back();
            want.push_back(1.0);
            sima += "A01," + std::to_string(k) + ",P," + x + "," + y + ",1,\r\n";
            jec += "1," + std::to_string(k) + ",P," + x + "," + y + ",1\r\n";
            text += x + "," + y + ",1\r\n";
            continue;
        }
        sima += "A01," + std::to_string(k) + ",P," + x + "," + y + "," + z + ",\r\n";
        jec += "1," + std::to_string(k) + ",P," + x + "," + y + "," + z + "\r\n";
        text += x + "," + y + "," + z + "\r\n";
    }
    // Every import leaves out what the point file cannot hold (the writer's own column check
    // says which), and lists it.
    std::vector<int32_t> held;
    for (int32_t k = 0; k < count; ++k) {
        const double* w = &want[3 * static_cast<size_t>(k)];
        if (FitsRndPlanColumn(w[0]) && FitsRndPlanColumn(w[1]) && FitsRndHeightColumn(w[2])) held.push_back(k);
    }
    auto check = [&](const char* what, const std::vector<int32_t>& kept) {
        SCOPED_TRACE(what);
        ASSERT_EQ(g_pointCount, static_cast<int32_t>(kept.size()));
        int32_t wrong = 0;
        for (int32_t i = 0; i < g_pointCount; ++i) {
            const int32_t k = kept[static_cast<size_t>(i)];
            const RandomPoint& p = g_points[i + 1];
            const double* w = &want[3 * static_cast<size_t>(k)];
            // The same bits: -0 stays -0.
            if (std::memcmp(&p.x, &w[0], 8) != 0 || std::memcmp(&p.y, &w[1], 8) != 0 ||
                std::memcmp(&p.z, &w[2], 8) != 0)
                if (wrong++ < 5) ADD_FAILURE() << "line " << k + 1 << ": " << p.x << " " << p.y << " " << p.z;
        }
        EXPECT_EQ(wrong, 0);
    };
    for (const auto& [kind, file] : {std::pair{kImportKindSima, &sima}, std::pair{kImportKindJec, &jec}}) {
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(Read(*file, kind, 0, 0, 5, &skipped), 0);
        check(kind == kImportKindSima ? "SIMA" : "JEC", held);
        EXPECT_EQ(skipped.count, count - static_cast<int32_t>(held.size()));
    }
    InitDataModel();
    ImportSkippedLines skipped;
    ASSERT_EQ(ReadDelimitedPointText(Write("t.txt", text), 0, 3, 0, 5, &skipped), 0);
    check("free text", held);
    EXPECT_EQ(skipped.count, count - static_cast<int32_t>(held.size()));
    EXPECT_GT(held.size(), static_cast<size_t>(count) / 4);
}

// Numbers at the ends of double's range as X or height of a SIMA, JEC, comma or blank
// separated record: one below the smallest step ("1e-400") is 0 with its sign, as the other
// readers take it; one beyond the largest is no number and its line is listed. Witness:
// Python's float() of each text.
TEST_F(PointFileReader, NumbersAtTheEndsOfTheRangeReadAsPythonReadsThem) {
    const std::vector<importtest::RangeEdgeNumber> edges = importtest::RangeEdgeNumbers(m_dir);
    for (const bool height : {true, false}) {
        std::string sima, jec, comma, blank;
        for (const importtest::RangeEdgeNumber& e : edges) {
            const std::string x = height ? "12.5" : e.text, z = height ? e.text : "7.25";
            sima += "A01,1,P," + x + ",30," + z + ",\r\n";
            jec += "1,1,P," + x + ",30," + z + "\r\n";
            comma += x + ",30," + z + "\r\n";
            blank += (e.text.find(' ') == std::string::npos ? x : "12.5") + " 30 " +
                     (e.text.find(' ') == std::string::npos ? z : "7.25") + "\r\n";
        }
        const struct {
            const char* what;
            int32_t kind;  // -1: free text
            const std::string& text;
        } files[] = {{"SIMA", kImportKindSima, sima}, {"JEC", kImportKindJec, jec}, {"comma", -1, comma}, {"blank", -1, blank}};
        for (const auto& file : files) {
            SCOPED_TRACE(std::string(file.what) + (height ? " height" : " X"));
            InitDataModel();
            ImportSkippedLines skipped;
            if (file.kind < 0) {
                ASSERT_EQ(ReadDelimitedPointText(Write("edges.txt", file.text), 1, 3, 0, 5, &skipped), 0);
            } else {
                ASSERT_EQ(Read(file.text, file.kind, 1, 0, 5, &skipped), 0);
            }
            int32_t point = 0, listed = 0;
            for (const importtest::RangeEdgeNumber& e : edges) {
                SCOPED_TRACE(e.text);
                const bool inBlank = std::string(file.what) != "blank" || e.text.find(' ') == std::string::npos;
                if (inBlank && !std::isfinite(e.value)) {
                    ++listed;
                    continue;
                }
                ++point;
                if (point > g_pointCount) continue;
                const double read = height ? g_points[point].z : g_points[point].x;
                const double want = inBlank ? e.value : height ? 7.25 : 12.5;
                EXPECT_EQ(read, want);
                EXPECT_EQ(std::signbit(read), std::signbit(want));
            }
            EXPECT_EQ(g_pointCount, point);
            EXPECT_EQ(skipped.count, listed);
        }
    }
}

// The program's own files take a number at the ends of double's range as the imports do:
// one below the smallest step ("1e-400") is 0 with its sign, one beyond the largest is
// refused. An .RND opened as the document, the same file imported, an outline coordinate
// file and a drawing's POINT. Witness: Python's float() of each text.
TEST_F(PointFileReader, OwnFilesReadNumbersAtTheEndsOfTheRangeAsTheImportsDo) {
    for (const importtest::RangeEdgeNumber& e : importtest::RangeEdgeNumbers(m_dir)) {
        SCOPED_TRACE("[" + e.text + "]");
        const bool takes = std::isfinite(e.value);
        auto expectRead = [&](const char* what, bool read, double value) {
            SCOPED_TRACE(what);
            EXPECT_EQ(read, takes);
            if (read && takes) {
                EXPECT_EQ(value, e.value);
                EXPECT_EQ(std::signbit(value), std::signbit(e.value));
            }
        };
        // The .RND's X column is 14 wide.
        if (e.text.size() <= 14) {
            const std::string rnd = std::string(5, '*') + "\r\n" + std::string(5, '*') + "\r\n" + std::string(5, '*') +
                                    "\r\n" + std::string(5, '*') + "\r\n" + std::string(5, '*') + "\r\n" +
                                    FormatString("%-10.10s%14s  %14.4f  %10.3f  0  0  0\r\n", "A", e.text.c_str(), 30.0, 7.25);
            InitDataModel();
            ClearRecordedMessages();
            g_currentDataPath = Write("edge.RND", rnd).string();
            const int32_t opened = ReadRndDocument();
            expectRead("document", opened == -1 && g_pointCount == 1, g_pointCount == 1 ? g_points[1].x : 0);
            if (opened != -1) {
                EXPECT_FALSE(RecordedMessages().empty());
            }
            InitDataModel();
            ASSERT_EQ(Read(rnd, kImportKindRnd, 1), 0);
            expectRead("import", g_pointCount == 1, g_pointCount == 1 ? g_points[1].x : 0);
        }
        InitDataModel();
        ClearRecordedMessages();
        std::vector<CoordinateLine> vertices;
        const bool outline = ReadOutlineFile(Write("edge.BN2", e.text + ",30.000,7.250\r\n"), vertices);
        expectRead("outline", outline && vertices.size() == 1, vertices.empty() ? 0 : vertices[0].x);

        InitDataModel();
        DxfImportParams points{};
        points.readPoint = 1;
        points.xyMode = 1;
        const std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n" + e.text + "\n20\n30\n30\n7.25\n0\nENDSEC\n0\nEOF\n";
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadDxfEntitiesWithParams(Write("edge.dxf", dxf), points, 1, 3, 0, 5, &skipped), 0);
        expectRead("drawing", g_pointCount == 1, g_pointCount == 1 ? g_points[1].x : 0);
    }
}

// A SIMA or JEC file whose last record has no line end: whole, as hand-made files end, it
// is a point; cut at any byte before its end it is listed and gives none (its number cut
// short put a point elsewhere or at another height). The records before it are points
// either way. Random files in the writers' forms and hand-made ones, near 1e6. Witness:
// Python's float() of the fields of the uncut file.
TEST_F(PointFileReader, LastRecordCutShortIsListedAndAWholeOneWithoutItsEndIsAPoint) {
    struct Form {
        int32_t kind;
        const char* line;  // number, name, X, Y, Z
    };
    const Form forms[] = {{kImportKindSima, "A01,%d,%s,%.3f,%.3f,%.3f,"}, {kImportKindSima, "A01,%d,%s,%.2f,%.2f,%.1f"},
                          {kImportKindSima, "A01, %d, %s, %.4f, %.4f, %.0f,"}, {kImportKindJec, "%d,x,%s,%.3f,%.3f,%.3f"},
                          {kImportKindJec, "%d,x,%s,%.1f,%.2f,%.3f"}};
    const char* const ends[] = {"\r\n", "\n", "\r"};
    std::mt19937 random(3301);
    std::uniform_real_distribution<double> plan(-2000.0, 2000.0);
    struct Case {
        int32_t kind;
        std::vector<std::string> lines;
        std::string end;
    };
    std::vector<Case> cases;
    std::string listed;
    for (int32_t k = testsupport::RandomCaseCount(10); k > 0; --k) {
        const Form& form = forms[static_cast<size_t>(k) % std::size(forms)];
        Case c{form.kind, {}, ends[random() % std::size(ends)]};
        for (int i = 1; i <= 2 + static_cast<int>(random() % 3); ++i) {
            const double x = 1e6 + plan(random), y = -1e6 + plan(random), z = 100 + plan(random) / 100;
            c.lines.push_back(FormatString(form.line, i, ("P" + std::to_string(i)).c_str(), x, y, z));
            const std::string f = c.lines.back();
            std::vector<std::string> fields;
            for (size_t at = 0; at <= f.size();) {
                const size_t comma = std::min(f.find(',', at), f.size());
                fields.push_back(f.substr(at, comma - at));
                at = comma + 1;
            }
            listed += fields[3] + "\n" + fields[4] + "\n" + fields[5] + "\n";
        }
        cases.push_back(c);
    }
    std::istringstream witness(
        importtest::PythonOverLines(Write("fields.txt", listed), "for l in lines:\n  print(repr(float(l)))"));
    for (const Case& c : cases) {
        std::vector<std::array<double, 3>> want;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            std::array<double, 3> v{};
            ASSERT_TRUE(witness >> v[0] >> v[1] >> v[2]);
            want.push_back(v);
        }
        std::string body;
        for (size_t i = 0; i + 1 < c.lines.size(); ++i) body += c.lines[i] + c.end;
        const std::string& last = c.lines.back();
        SCOPED_TRACE(body + last);
        const int32_t n = static_cast<int32_t>(c.lines.size());
        auto expectPoints = [&](int32_t count) {
            ASSERT_EQ(g_pointCount, count);
            for (int32_t i = 1; i <= count; ++i) {
                EXPECT_EQ(g_points[i].x, want[i - 1][0]) << i;
                EXPECT_EQ(g_points[i].y, want[i - 1][1]) << i;
                EXPECT_EQ(g_points[i].z, want[i - 1][2]) << i;
            }
        };
        for (const bool ended : {true, false}) {
            InitDataModel();
            ImportSkippedLines skipped;
            ASSERT_EQ(Read(body + last + (ended ? c.end : ""), c.kind, 1, 0, 5, &skipped), 0);
            EXPECT_EQ(skipped.count, 0);
            expectPoints(n);
        }
        for (size_t cut = 1; cut < last.size(); ++cut) {
            SCOPED_TRACE(last.substr(0, cut));
            InitDataModel();
            ImportSkippedLines skipped;
            ASSERT_EQ(Read(body + last.substr(0, cut), c.kind, 1, 0, 5, &skipped), 0);
            // Its last comma alone lost no value: the record is a point, told by its
            // elevation's places (an integer one could have lost digits).
            if (last.back() == ',' && cut == last.size() - 1 && last.substr(last.rfind(',', cut - 1)).find('.') != std::string::npos) {
                EXPECT_EQ(skipped.count, 0);
                expectPoints(n);
                continue;
            }
            expectPoints(n - 1);
            // A cut that leaves no record (the code cut) is no line to list.
            EXPECT_LE(skipped.count, 1);
            if (skipped.count == 1) {
                EXPECT_EQ(skipped.lineNumbers[0], n);
            }
        }
    }
}

TEST_F(PointFileReader, JecCommaDialect) {
    ASSERT_EQ(Read("1,x,J1,10.5,20.5,3.25\r\n2,x,J2,1,2\r\n", kImportKindJec, 0), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(Name(1), "J1");
    EXPECT_EQ(g_points[1].z, 3.25);
}

TEST_F(PointFileReader, SunmapContourVertexAndOtherRecords) {
    // A vertex record as the SUNMAP writer puts it: code, then Y, X and level in 13-wide fields.
    char vertex[80], extent[80];
    std::snprintf(vertex, sizeof vertex, "%4d%14s%13.3f%13.3f%13.3f", 2, "", 2000.5, 1000.25, 55.0);
    std::snprintf(extent, sizeof extent, "%4d%14s%13.3f%13.3f%13.3f", 10, "", 1.0, 2.0, 3.0);
    std::string scale = "  14" + std::string(14, ' ') + "      500.000      500.000        1.000";
    ASSERT_EQ(Read(std::string(extent) + "\r\n" + scale + "\r\n" + vertex + "\r\n",
                   kImportKindSunmap, 1),
              0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(g_points[1].x, 1000.25);
    EXPECT_EQ(g_points[1].y, 2000.5);
    EXPECT_EQ(g_points[1].z, 55.0);
    EXPECT_EQ(Name(1), "");
}

// A record code beyond every integer is damage, listed and never cast; an integer that is
// no point code, or a fraction, is another kind of record.
TEST_F(PointFileReader, SunmapCodeBeyondTheIntegersIsListed) {
    {
        std::FILE* f = std::fopen(TestData("damaged/import-sunmap-1e30.txt").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ImportSkippedLines skipped;
        EXPECT_EQ(ReadImportPointFile(f, kImportKindSunmap, 1, 3, 0, 5, &skipped), 0);
        std::fclose(f);
        EXPECT_EQ(g_pointCount, 0);
        EXPECT_EQ(skipped.count, 1);
    }
    struct Case {
        const char* code;
        int32_t skipped, points;
    } cases[] = {
        {"1e30", 1, 0}, {"-9e9", 1, 0}, {"3e9 ", 1, 0}, {"2e8 ", 0, 0}, {"-2e9", 0, 0},
        {"2.5 ", 0, 0}, {" 2.0", 0, 1}, {"   5", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        InitDataModel();
        char line[120];
        std::snprintf(line, sizeof line, "%s%14s%13.3f%13.3f%13.3f", c.code, "", 2.0, 1.0, 3.0);
        ImportSkippedLines skipped;
        ASSERT_EQ(Read(std::string(line) + "\n", kImportKindSunmap, 0, 0, 5, &skipped), 0);
        EXPECT_EQ(skipped.count, c.skipped);
        EXPECT_EQ(g_pointCount, c.points);
    }
}

TEST_F(PointFileReader, SunmapNameFromColumn59CutTo8) {
    char line[120];
    std::snprintf(line, sizeof line, "%4d%14s%13.3f%13.3f%13.3f %s", 5, "", 2.0, 1.0, 3.0,
                  "ABCDEFGHIJK");
    ASSERT_EQ(Read(std::string(line) + "\n", kImportKindSunmap), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(Name(1), "ABCDEFGH");
}

// SEIKO and SUNMAP values touch; the height's far edge (SEIKO's column 63, SUNMAP's gap in
// column 58 before the name) tells one that runs on, which read from its columns alone
// would lose its last digit or its exponent's.
TEST_F(PointFileReader, HeightRunningPastItsLastColumnIsListedWhereValuesTouch) {
    const struct {
        int32_t kind;
        const char* z;  // ending in the column given
        int lastColumn;
        bool point;
        double value;
    } cases[] = {
        {kImportKindSeiko, "12.3456", 62, true, 12.3456},
        {kImportKindSeiko, "12.34567", 63, false, 0},  // was read 12.3456
        {kImportKindSeiko, "1.5e+1", 62, true, 15},
        {kImportKindSeiko, "1.5e+01", 63, false, 0},  // was read 1.5
        {kImportKindSunmap, "1.5e+1", 57, true, 15},
        {kImportKindSunmap, "1.5e+01", 58, false, 0},  // was read 1.5
        {kImportKindSunmap, "-3.25", 57, true, -3.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.z) + " to column " + std::to_string(c.lastColumn));
        std::string line(66, ' ');
        const bool sunmap = c.kind == kImportKindSunmap;
        if (sunmap) line.replace(0, 4, "   1");
        line.replace(sunmap ? 58 : 5, 2, "P1");
        line.replace(sunmap ? 18 : 20, 3, "1.5");
        line.replace(sunmap ? 31 : 35, 3, "2.5");
        line.replace(static_cast<size_t>(c.lastColumn) - std::strlen(c.z), std::strlen(c.z), c.z);
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(Read(line + "\r\n", c.kind, 1, 0, 5, &skipped), 0);
        ASSERT_EQ(g_pointCount, c.point ? 1 : 0) << line;
        EXPECT_EQ(skipped.count, c.point ? 0 : 1) << line;
        if (c.point) {
            EXPECT_EQ(g_points[1].z, c.value) << line;
        }
    }
}

TEST_F(PointFileReader, OffsetsAlternateFromTheFirstPattern) {
    const std::string line = "A01,1,P,10,20,5,\n";
    ASSERT_EQ(Read(line + line + line, kImportKindSima, 0, 1, 2), 0);
    ASSERT_EQ(g_pointCount, 3);
    const double want[3][2] = {{10.01, 20.02}, {10.02, 20.03}, {10.01, 20.02}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(g_points[i + 1].x, want[i][0], 1e-12);
        EXPECT_NEAR(g_points[i + 1].y, want[i][1], 1e-12);
    }
    // Digits 3: thousandths; the alternation starts afresh with the next call.
    ASSERT_EQ(Read(line, kImportKindSima, 0, 1, 3), 0);
    EXPECT_NEAR(g_points[4].x, 10.001, 1e-12);
    EXPECT_NEAR(g_points[4].y, 20.002, 1e-12);
}

TEST_F(PointFileReader, SeikoLongNameKeepsFirstNineBytes) {
    std::string line(62, ' ');
    line.replace(5, 15, "ABCDEFGHIJKLMNO");
    line.replace(20, 15, "         100.0");
    line.replace(35, 15, "         200.0");
    line.replace(50, 12, "        10.0");
    ASSERT_EQ(Read(line + "\n", kImportKindSeiko), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(Name(1), "ABCDEFGHI");
}

// A cut at 9 bytes never leaves half a double-byte character.
TEST_F(PointFileReader, NamesCutOnCharacterBoundaries) {
    struct Case {
        const char* utf8;
        const char* want;
    };
    const Case cases[] = {{"ABCD基準点", "ABCD基準"}, {"ABC基準点", "ABC基準点"}, {"基準点ABCDE", "基準点ABC"}};
    for (const Case& c : cases) {
        InitDataModel();
        ASSERT_EQ(Read("A01,1," + Utf8ToCp932(c.utf8) + ",1,2,3,\n", kImportKindSima), 0);
        ASSERT_EQ(g_pointCount, 1);
        EXPECT_EQ(Cp932ToUtf8(Name(1)), c.want);
    }
    // Name columns that another program cut in the middle of a character: the half
    // character left at their end is no part of the name.
    for (const auto& [name, want] : {std::pair{"ABCDEFG基", "ABCDEFG"}, std::pair{"ABC基準点", "ABC基準"},
                                     std::pair{"ABCDEF基", "ABCDEF基"}}) {
        SCOPED_TRACE(want);
        const std::string bytes = Utf8ToCp932(name).substr(0, 8);
        InitDataModel();
        for (const ColumnDialect& d : kColumnDialects) {
            if (d.n2 - d.n1 + 1 != 8 || d.kind == kImportKindSunmap) continue;
            std::string text;
            for (int h = 0; h < d.headerLines; ++h) text += "*\r\n";
            ASSERT_EQ(Read(text + ColumnRecord(d, bytes, "1.5", "2.5", "3.5") + "\r\n", d.kind), 0);
            ASSERT_GE(g_pointCount, 1);
            EXPECT_EQ(Cp932ToUtf8(Name(g_pointCount)), want) << d.kind;
        }
    }
    // The same in a UTF-8 file (told by its mark, or by a whole name before): the name's
    // columns cut one, two or three bytes into a character leave the whole ones before it,
    // in the CP932 the records hold, never the UTF-8 bytes.
    for (const ColumnDialect& d : kColumnDialects) {
        if (d.kind == kImportKindSunmap) continue;
        const size_t width = static_cast<size_t>(d.n2 - d.n1 + 1);
        for (const std::string& name : {std::string("点") + "あいうえおか", std::string("A点") + "あいうえおか",
                                        std::string("AB点") + "あいうえおか", std::string("ｱｲｳｴｵｶｷｸ")}) {
            for (const bool mark : {true, false}) {
                const std::string bytes = name.substr(0, width);
                // The whole characters of the cut, as iconv reads them.
                std::string whole = bytes;
                while (!IsValidUtf8(whole)) whole.pop_back();
                SCOPED_TRACE(testing::Message() << d.kind << " " << bytes << (mark ? " marked" : ""));
                std::string text = mark ? "\xEF\xBB\xBF" : "";
                for (int h = 0; h < d.headerLines; ++h) text += "*\r\n";
                if (!mark) text += ColumnRecord(d, "基準", "1.5", "2.5", "3.5") + "\r\n";
                InitDataModel();
                ASSERT_EQ(Read(text + ColumnRecord(d, bytes, "4.5", "5.5", "6.5") + "\r\n", d.kind), 0);
                ASSERT_EQ(g_pointCount, mark ? 1 : 2);
                EXPECT_EQ(g_points[g_pointCount].z, 6.5);
                EXPECT_TRUE(IsCp932Text(Name(g_pointCount)));
                const std::string cp932 = Utf8ToCp932(whole);
                EXPECT_EQ(Name(g_pointCount), cp932.substr(0, Cp932PrefixLength(cp932, 9)));
            }
        }
    }
}

// A lead byte followed by a blank (or a quote) in the middle of a name has lost its trail:
// it is left out, and the blank's removal does not join it to the next byte as a character
// the file never held. Whole characters around it stay.
TEST_F(PointFileReader, LeadByteBeforeABlankInsideANameIsLeftOut) {
    const std::string ki = Utf8ToCp932("基");
    ASSERT_EQ(ki.size(), 2u);
    const struct {
        std::string name;
        std::string want;
    } cases[] = {
        {"AB\x89 CD", "ABCD"},               // 0x89 0x43 would read as a kanji
        {"\x89 A", "A"},
        {"A\x89\"B", "AB"},
        {ki + "\x89 " + ki, ki + ki},
        {"A\x89\x89 B", "A\x89\x89" "B"},  // a whole character, then the blank
        {ki + " " + ki, ki + ki},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CleanImportName(c.name), c.want);
        EXPECT_TRUE(IsCp932Text(CleanImportName(c.name)));
        InitDataModel();
        ASSERT_EQ(Read("A01,1," + c.name + ",1,2,3,\n", kImportKindSima), 0);
        ASSERT_EQ(g_pointCount, 1);
        EXPECT_EQ(Name(1), c.want);
    }
}

TEST_F(PointFileReader, LongLinesAreWholeLines) {
    // Past 255 bytes a piece of a line must not come back as a record of its own.
    const std::string header = "G00,01," + std::string(300, ' ') + "A01,9,Z,1,2,3,\n";
    const std::string longName = "A01,1," + std::string(300, 'x') + ",10,20,30,\n";
    ASSERT_EQ(Read(header + longName, kImportKindSima), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(Name(1), "xxxxxxxxx");
    EXPECT_EQ(g_points[1].x, 10);
    EXPECT_EQ(g_points[1].z, 30);
}

TEST_F(PointFileReader, TextInNumbersGivesNoPointAndIsListed) {
    ImportSkippedLines skipped;
    ASSERT_EQ(Read("G00,01,-,\nA01,1,P1,1x0,200,10,\nA01,2,P2,100,200,10,\nA01,3,P3,1,2,abc,\n",
                   kImportKindSima, 1, 0, 5, &skipped),
              0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(Name(1), "P2");
    EXPECT_EQ(skipped.count, 2);
    EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{2, 4}));
    ReportSkippedImportLines("f.SIM", skipped);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("2 4"), std::string::npos);
}

// Records written with decimal commas, each beside its twin with decimal points: a twin
// that reads otherwise is listed and gives no point, never one at shifted values
// ("A01,1,P1,1,5,2,5,3," was taken as X 1, Y 5, Z 2). Names present and empty, values
// whole and with one to three decimals, near 1e6, padded with empty fields.
// Witness: Python's float() of the dotted twin's fields.
TEST_F(PointFileReader, RandomSimaRecordsWithDecimalCommasAreListedNotShifted) {
    std::mt19937_64 rng(9811);
    const int32_t runs = testsupport::RandomCaseCount(40);
    std::vector<std::string> dotted, commas;
    for (int32_t k = 0; k < runs; ++k) {
        std::string values[3];
        for (std::string& v : values) {
            const int decimals = static_cast<int>(rng() % 4);
            const double scale = rng() % 3 == 0 ? 1e6 : 100;
            const double x = (static_cast<double>(rng() % 2000001) / 1000000.0 - 1) * scale;
            char t[64];
            std::snprintf(t, sizeof t, "%.*f", decimals, x);
            v = t;
        }
        const std::string no = std::to_string(k + 1);
        const std::string name = rng() % 3 == 0 ? std::string() : "P" + no;
        const std::string pad = rng() % 2 ? "," : (rng() % 2 ? ",," : "");
        const std::string line = "A01," + no + "," + name + "," + values[0] + "," + values[1] + "," + values[2] + pad;
        dotted.push_back(line);
        std::string twin = line;
        std::replace(twin.begin(), twin.end(), '.', ',');
        commas.push_back(twin);
    }
    // The table's cases first: the fault as it was seen, and each place of a decimal comma.
    const char* const table[][2] = {{"A01,1,P1,1.5,2.5,3,", "A01,1,P1,1,5,2,5,3,"},
                                    {"A01,2,P2,100,200,10.5,", "A01,2,P2,100,200,10,5,"},
                                    {"A01,3,,1.25,2,3,", "A01,3,,1,25,2,3,"},
                                    {"A01,4,P4,999999.875,-1000000,0.001,", "A01,4,P4,999999,875,-1000000,0,001,"}};
    for (const auto& c : table) {
        dotted.insert(dotted.begin(), c[0]);
        commas.insert(commas.begin(), c[1]);
    }
    std::string listed;
    for (const std::string& l : dotted) listed += l + "\n";
    std::istringstream witness(importtest::PythonOverLines(
        Write("dotted.txt", listed),
        "for l in lines:\n  f = l.split(\",\")\n  print(\" \".join(repr(float(t)) for t in f[3:6]))"));
    int32_t mustList = 0;
    for (size_t k = 0; k < dotted.size(); ++k) {
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(witness >> x >> y >> z) << "Python read fewer lines than were written";
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(Read(commas[k] + "\r\n", kImportKindSima, 1, 0, 5, &skipped), 0) << commas[k];
        if (commas[k] != dotted[k]) {
            ++mustList;
            EXPECT_EQ(g_pointCount, 0) << commas[k] << " read as " << g_points[1].x << " " << g_points[1].y << " "
                                       << g_points[1].z;
            EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{1})) << commas[k];
            continue;
        }
        ASSERT_EQ(g_pointCount, 1) << commas[k];
        EXPECT_EQ(g_points[1].x, x) << commas[k];
        EXPECT_EQ(g_points[1].y, y) << commas[k];
        EXPECT_EQ(g_points[1].z, z) << commas[k];
        EXPECT_EQ(skipped.count, 0) << commas[k];
    }
    EXPECT_GT(mustList, 0);
}

TEST_F(PointFileReader, AppendsAfterExistingPoints) {
    ASSERT_EQ(Read("A01,1,P1,1,2,3,\n", kImportKindSima), 0);
    ASSERT_EQ(Read("A01,1,P2,4,5,6,\n", kImportKindSima), 0);
    ASSERT_EQ(g_pointCount, 2);
    EXPECT_EQ(Name(1), "P1");
    EXPECT_EQ(Name(2), "P2");
    ExpectConsistent();
}

// Random damage to a small file never gives an inconsistent block or a wild value.
TEST_F(PointFileReader, MutatedFilesKeepTheBlockConsistent) {
    const std::string base =
        "G00,01,-,\r\nA00,\r\nA01,1,P1,100.000,200.000,10.000,\r\nA01,2,,1.5,2.5,3.5,\r\n"
        "A01,3,P3,7,8,,\r\nA99,\r\nD00,1,,1,\r\nB01,1,,\r\nD99,\r\n";
    std::mt19937 random(20261211);
    const int32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 8};
    for (int round = 0; round < 400; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
                case 0: text.insert(at, 1, static_cast<char>(random() % 256)); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                case 2: if (at < text.size()) text[at] = static_cast<char>(random() % 256); break;
                case 3: text.insert(at, std::string(random() % 600, ",9x\n\r"[random() % 5])); break;
            }
        }
        const int32_t kind = kinds[round % 8];
        const int32_t before = g_pointCount;
        ASSERT_EQ(Read(text, kind, round % 2), 0) << round;
        ASSERT_GE(g_pointCount, before);
        ExpectConsistent();
        if (g_pointCount > 100000) InitDataModel();
    }
}

// Files of each line format cut at every byte: no read past the data, the points of the
// lines left whole as the whole file gives them, and every name whole CP932 characters
// (iconv reads it without a replacement), from CP932 and from UTF-8 input alike.
TEST_F(PointFileReader, FilesCutAtEveryByteKeepTheWholeLines) {
    const std::string rnd = [] {
        std::ifstream in(TestData("plan_grid.RND"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_FALSE(rnd.empty());
    char sunmap[2][80];
    std::snprintf(sunmap[0], sizeof sunmap[0], "%4d%14s%13.3f%13.3f%13.3f %s", 1, "", 2000.5, 1000.25, 55.0,
                  "\x93\x5F\x82\xA0\x82\xA2\x82\xA4\x82\xA6");
    std::snprintf(sunmap[1], sizeof sunmap[1], "%4d%14s%13.3f%13.3f%13.3f %s", 32, "", -1.0, 999999.999, -0.5, "AB");
    const struct {
        const char* what;
        int32_t kind;
        std::string text;
    } files[] = {
        {"SIMA in CP932", kImportKindSima,
         "G00,01,-,\r\nA00,\r\nA01,1,\x93\x5F\x82\xA0\x82\xA2,100.000,200.000,10.000,\r\n"
         "A01,2,,1.5,2.5,3.5,\r\nA01,3,\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9,7,8,-0,\r\nA99,\r\n"},
        {"SIMA in UTF-8", kImportKindSima,
         "\xEF\xBB\xBFG00,01,-,\nA01,1,\xE7\x82\xB9\xF0\x9F\x98\x80,1,2,3,\nA01,2,\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
         "\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D,4,5,6,\nA01,3,\xC3\xA9\xE3\x80\x9C\xEF\xBD\x9E,7,8,9,\n"},
        {"RND", kImportKindRnd, rnd},
        {"SUNMAP", kImportKindSunmap, std::string(sunmap[0]) + "\r\n" + sunmap[1] + "\r\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        InitDataModel();
        ASSERT_EQ(Read(f.text, f.kind, 1), 0);
        const int32_t count = g_pointCount;
        ASSERT_GE(count, 2);
        std::vector<std::string> whole;
        for (int32_t i = 1; i <= count; ++i) {
            ASSERT_TRUE(IsCp932Text(g_points[i].name)) << i;
            whole.push_back(FormatString("%.17g %.17g %.17g %s", g_points[i].x, g_points[i].y, g_points[i].z,
                                         g_points[i].name));
        }
        for (size_t cut = 0; cut < f.text.size(); ++cut) {
            // The RND header lines and inner point lines cut as the first and the last do.
            const bool inner = (cut > 5 && cut < 110) || (cut > 175 && cut + 64 < f.text.size());
            if (f.kind == kImportKindRnd && inner && cut % 9 != 0) continue;
            TruncateImportedPoints(0);
            ASSERT_EQ(Read(f.text.substr(0, cut), f.kind, 1), 0) << cut;
            ASSERT_LE(g_pointCount, count) << cut;
            for (int32_t i = 1; i <= g_pointCount; ++i) {
                ASSERT_TRUE(IsCp932Text(g_points[i].name)) << cut << " " << i;
                if (i < g_pointCount) {
                    ASSERT_EQ(FormatString("%.17g %.17g %.17g %s", g_points[i].x, g_points[i].y, g_points[i].z,
                                           g_points[i].name),
                              whole[i - 1])
                        << cut;
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectConsistent());
        }
    }
}
}  // namespace
