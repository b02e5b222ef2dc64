// SIMA output: the records byte for byte on small data, names through iconv, and the
// Jacksboro grid's TIN written in both forms and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/status_text.h"
#include "../support/file_size_limit.h"
#include "../support/jacksboro_grid.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "contour/contour_files.h"
#include "exchange/import_request.h"
#include "exchange/point_file_reader.h"
#include "exchange/sima_out.h"
#include "import_test_support.h"
#include "model/document_services.h"
#include "model/progress.h"
#include "model/tin_query.h"
#include "platform/encoding.h"
#include "platform/text_io.h"

namespace {

using importtest::ImportFixture;
using importtest::RunCommand;
using Triangle = std::array<int32_t, 3>;

class SimaOut : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        m_keptContours = g_contourLinesPath;
        g_contourLinesPath = (m_dir / "lines.$$$").string();
        g_drawingContoursLoaded = 0;
        ResetSimaOutChoices();
    }
    void TearDown() override {
        g_contourLinesPath = m_keptContours;
        g_drawingContoursLoaded = 0;
        ImportFixture::TearDown();
    }
    // Four points of a square and the TIN's two triangles, as the records hold them.
    static void Square() {
        const double xyz[4][3] = {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}};
        ASSERT_EQ(EnsurePointCapacity(10), 0);
        for (int i = 0; i < 4; ++i) {
            RandomPoint& p = WritePoints()[i + 1];
            p = RandomPoint{};
            p.x = xyz[i][0], p.y = xyz[i][1], p.z = xyz[i][2];
            std::snprintf(p.name, sizeof p.name, "P%d", i + 1);
        }
        g_pointCount = 4;
        SetPointEndMarker();
        // The TIN as the builder makes it inside the square.
        g_outline.Reset();
        for (int32_t v : {1, 2, 3, 4}) {
            g_outline.Append(v);
            WritePoints()[v].flags |= kPointFlagOutline;
        }
        g_outline.Close();
        g_tinEdgeCapacity = 100;
        ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
        OrientPolygonClockwise(g_outline);
        g_tinEdgeCount = 0;
        MarkPointsOutsideOutline(g_outline);
        BuildTinGrid();
        ASSERT_GT(g_tinEdgeCount, 0);
        g_tinPresent = -1;
    }
    void Contours(const std::vector<std::vector<std::array<double, 2>>>& lines, double level0) {
        std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        double level = level0;
        for (const auto& line : lines) {
            ASSERT_TRUE(WriteContourRecord(f, {kContourCodeStraight, level, static_cast<double>(line.size())}));
            for (const auto& v : line) ASSERT_TRUE(WriteContourRecord(f, {0, v[0], v[1]}));
            level += 1;
        }
        std::fclose(f);
        g_drawingContoursLoaded = -1;
    }
    // Reads the SIMA file back as points (names from field `nameField`): nothing skipped, the
    // points written, with their coordinates.
    static void ExpectReadBack(const std::filesystem::path& path, int32_t nameField,
                               const std::vector<RandomPoint>& written) {
        InitDataModel();
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadImportPointFile(f, kImportKindSima, nameField, 3, 0, 5, &skipped), 0);
        std::fclose(f);
        EXPECT_EQ(skipped.count, 0);
        ASSERT_EQ(g_pointCount, static_cast<int32_t>(written.size()));
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            EXPECT_EQ(g_points[i].x, written[i - 1].x) << i;
            EXPECT_EQ(g_points[i].y, written[i - 1].y) << i;
            EXPECT_EQ(g_points[i].z, written[i - 1].z) << i;
        }
    }
    std::string Output(int32_t contours, int32_t tin, int32_t form) {
        const auto path = m_dir / "out.SIM";
        EXPECT_EQ(WriteSimaFile(path, contours, tin, form), 0);
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(path, bytes));
        return bytes;
    }
    // The triangles BuildTinAdjacency marks, corners as stored.
    static std::vector<Triangle> MarkedTriangles() {
        std::vector<uint8_t> marks;
        EXPECT_NE(BuildTinAdjacency(nullptr, nullptr, &marks), 0);
        std::vector<Triangle> t;
        for (int32_t k = 1; k <= g_tinEdgeCount; ++k)
            if (marks[k]) t.push_back({std::abs(g_tinEdges[k].a), std::abs(g_tinEdges[k].b), std::abs(g_tinEdges[k].apexSearch)});
        return t;
    }
    std::string m_keptContours;
};

std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

TEST_F(SimaOut, SquareInBothForms) {
    Square();
    const std::vector<Triangle> marked = MarkedTriangles();
    ASSERT_EQ(marked.size(), 2u);
    const std::string head = Lines({"G00,01,-,", "A00,", "A01,1,P1,0.000,0.000,1.000,", "A01,2,P2,10.000,0.000,2.000,",
                                    "A01,3,P3,10.000,10.000,3.000,", "A01,4,P4,0.000,10.000,4.000,", "A99,"});
    std::string parcels;
    for (size_t k = 0; k < marked.size(); ++k) {
        parcels += FormatString("D00,%zu,,1,\r\n", k + 1);
        for (int32_t n : marked[k]) parcels += FormatString("B01,%d,,\r\n", n);
        parcels += "D99,\r\n";
    }
    EXPECT_EQ(Output(0, 1, kSimaFormComponents), head + parcels);
    std::string triangles = Lines({"D00,1,,1,", "E00,"});
    for (const Triangle& t : marked) triangles += FormatString("E01,%d,,%d,,%d,,\r\n", t[0], t[1], t[2]);
    triangles += Lines({"E99,", "D99,"});
    EXPECT_EQ(Output(0, 1, kSimaFormTriangles), head + triangles);
    // The two triangles cover the square once: six corners, four points, the diagonal twice.
    std::map<int32_t, int> uses;
    for (const Triangle& t : marked)
        for (int32_t n : t) ++uses[n];
    EXPECT_EQ(uses.size(), 4u);
}

TEST_F(SimaOut, ContoursAloneAndAfterTheTin) {
    Contours({{{1, 2}, {3, 4}, {5, 6}}, {{7, 8}, {9, 10}}}, 20);
    EXPECT_EQ(Output(1, 0, kSimaFormComponents),
              Lines({"G00,01,-,", "A00,", "A01,1,,1.000,2.000,20.000,", "A01,2,,3.000,4.000,20.000,",
                     "A01,3,,5.000,6.000,20.000,", "A01,4,,7.000,8.000,21.000,", "A01,5,,9.000,10.000,21.000,",
                     "A99,", "D00,1,,2,", "B01,1,,", "B01,2,,", "B01,3,,", "D99,", "D00,2,,2,", "B01,4,,",
                     "B01,5,,", "D99,"}));
    // With the TIN in triangle form the contour parcels count from 2, their points from 5.
    Square();
    const std::string both = Output(1, 1, kSimaFormTriangles);
    EXPECT_NE(both.find("A01,5,,1.000,2.000,20.000,\r\n"), std::string::npos);
    EXPECT_NE(both.find("E99,\r\nD99,\r\nD00,2,,2,\r\nB01,5,,\r\nB01,6,,\r\nB01,7,,\r\nD99,\r\nD00,3,,2,\r\n"),
              std::string::npos);
    // Read back as SIMA points: the four points, then the contour vertices (non-zero levels).
    InitDataModel();
    std::FILE* f = std::fopen((m_dir / "out.SIM").c_str(), "rb");
    ASSERT_EQ(ReadImportPointFile(f, kImportKindSima, 0, 3, 0, 5), 0);
    std::fclose(f);
    ASSERT_EQ(g_pointCount, 9);
    EXPECT_STREQ(g_points[4].name, "P4");
    EXPECT_EQ(g_points[9].y, 10.0);
    EXPECT_EQ(g_points[9].z, 21.0);
}

// Hole triangles carry negated point numbers; SIMA gets them as the points they are.
TEST_F(SimaOut, HoleTrianglesWithPositiveNumbers) {
    Square();
    for (int k = 3; k <= 5; ++k) {
        TinEdge& e = WriteTinEdges()[k];
        e.a = -e.a, e.b = -e.b, e.apexSearch = -e.apexSearch;
    }
    const std::string text = Output(0, 1, kSimaFormTriangles);
    const size_t triangles = text.find("E00,");
    ASSERT_NE(triangles, std::string::npos);
    EXPECT_EQ(text.find('-', triangles), std::string::npos);
    const std::vector<Triangle> marked = MarkedTriangles();
    size_t e01 = 0;
    for (size_t at = text.find("E01,"); at != std::string::npos; at = text.find("E01,", at + 1)) ++e01;
    EXPECT_EQ(e01, marked.size());
}

TEST_F(SimaOut, Cp932NamesReadByIconv) {
    Square();
    const std::string name = Utf8ToCp932("基準点");
    std::memcpy(WritePoints()[1].name, name.c_str(), name.size() + 1);
    Output(0, 1, kSimaFormComponents);
    const std::string utf8 = RunCommand("iconv -f CP932 -t UTF-8 '" + (m_dir / "out.SIM").string() + "'");
    EXPECT_NE(utf8.find("A01,1,基準点,0.000,0.000,1.000,\r\n"), std::string::npos);
    InitDataModel();
    ASSERT_EQ(ImportSimaPoints(m_dir / "out.SIM", false), SimaImport::kRead);
    EXPECT_EQ(Cp932ToUtf8(g_points[1].name), "基準点");
}

// A comma or a line end in a name would move the coordinates after it into other fields:
// awk finds every point record with seven fields and the coordinates in
// fields 4 to 6, and the SIMA reader gets every point back where it was.
TEST_F(SimaOut, NamesWithCommasKeepTheCoordinatesInPlace) {
    Square();
    const char* names[] = {"P,1", "1,2,3,4", "A\rB", ","};
    for (int i = 0; i < 4; ++i)
        std::snprintf(WritePoints()[i + 1].name, sizeof WritePoints()[i + 1].name, "%s", names[i]);
    Output(0, 1, kSimaFormComponents);
    const std::string path = (m_dir / "out.SIM").string();
    // awk splits records at any line end, CR alone too, and fields at every comma.
    std::istringstream rows(RunCommand(
        "awk 'BEGIN { RS = \"\\r?\\n|\\r\"; FS = \",\" } $1 == \"A01\" { print NF, $4, $5, $6 }' '" +
        path + "' 2>&1"));
    for (int32_t i = 1; i <= 4; ++i) {
        int fields = 0;
        double x = -1, y = -1, z = -1;
        ASSERT_TRUE(rows >> fields >> x >> y >> z) << i;
        EXPECT_EQ(fields, 7) << i;
        EXPECT_EQ(x, g_points[i].x) << i;
        EXPECT_EQ(y, g_points[i].y) << i;
        EXPECT_EQ(z, g_points[i].z) << i;
    }
    ExpectReadBack(path, 1, std::vector<RandomPoint>(g_points + 1, g_points + 5));
    EXPECT_EQ(Cp932ToUtf8(g_points[1].name), "P，1");
    EXPECT_STREQ(g_points[3].name, "AB");
}

// Names holding a double quote, at the start of the field (after blanks too), closed
// again, inside and at the end: CSV readers take a field that starts with one for quoted and
// read on through the commas after it. Python's csv finds every record with its seven
// fields and the coordinates in place; the program's reader takes every point.
TEST_F(SimaOut, NamesWithDoubleQuotesKeepTheirRecordsApart) {
    Square();
    const char* names[] = {"\"P1", " \"Q,2", "\"A\"B", "R\""};
    for (int i = 0; i < 4; ++i)
        std::snprintf(WritePoints()[i + 1].name, sizeof WritePoints()[i + 1].name, "%s", names[i]);
    Output(0, 1, kSimaFormTriangles);
    const std::string path = (m_dir / "out.SIM").string();
    std::istringstream rows(
        RunCommand("/usr/bin/python3 -c 'import csv, sys\n"
                   "for r in csv.reader(open(sys.argv[1], encoding=\"cp932\", newline=\"\")):\n"
                   "  if r and r[0] == \"A01\": print(len(r), r[1], r[3], r[4], r[5])' '" +
                   path + "' 2>&1"));
    for (int32_t i = 1; i <= 4; ++i) {
        size_t fields = 0;
        std::string number;
        double x = -1, y = -1, z = -1;
        ASSERT_TRUE(rows >> fields >> number >> x >> y >> z) << i << ": " << rows.str();
        EXPECT_EQ(fields, 7u) << i;
        EXPECT_EQ(number, std::to_string(i));
        EXPECT_EQ(x, g_points[i].x) << i;
        EXPECT_EQ(y, g_points[i].y) << i;
        EXPECT_EQ(z, g_points[i].z) << i;
    }
    std::string more;
    EXPECT_FALSE(rows >> more) << "more records: " << more;
    ExpectReadBack(path, 1, std::vector<RandomPoint>(g_points + 1, g_points + 5));
    EXPECT_EQ(Cp932ToUtf8(g_points[1].name), "＂P1");
    EXPECT_EQ(Cp932ToUtf8(g_points[3].name), "＂A＂B");
}

// A file saved again from a spreadsheet has every row padded with empty fields to its
// widest row (here the triangle records): the points come back with their elevations.
// A name cut within a double-byte character loses the half character: its lead byte
// would take the comma after it for its trail.
TEST(SimaNameField, HalfCharactersAreLeftOutWholeOnesKept) {
    const struct {
        const char* name;
        const char* field;
    } cases[] = {{"ABCDEFGHI\x88", "ABCDEFGHI"}, {"\x88", ""}, {"\x93\x5f\x82", "\x93\x5f"},
                 {"\x88,", "\x81\x43"}, {"\x88\t1", " 1"}, {"\x93\x5f\x82\x50", "\x93\x5f\x82\x50"},
                 {"A,B", "A\x81\x43" "B"}, {"\xb1\xb2", "\xb1\xb2"}, {"\xfc\x4b", "\xfc\x4b"}};
    for (const auto& c : cases) EXPECT_EQ(SimaNameField(c.name), c.field) << c.name;
}

// Random names up to the field's eleven bytes built of single- and double-byte characters,
// commas and control characters, cut at the byte limit (so often within a character), on
// points near 0 and 1e6, negative and 1e-4 apart: the file reads as the code page
// throughout, every point record has its seven fields, the name its whole characters
// (comma full-width, a control character a blank) and the coordinates their millimetre.
// Witness: Python decoding the file strictly as CP932. Then the program's SIMA reader.
TEST_F(SimaOut, RandomNamesCutAtTheByteLimitReadAsTheCodePage) {
    std::mt19937_64 rng(90029);
    const int32_t count = testsupport::RandomCaseCount(40);
    ASSERT_EQ(EnsurePointCapacity(count + 10), 0);
    // A piece and what the name field should show for it when it is whole.
    struct Piece {
        const char* bytes;
        const char* shown;
    };
    const Piece pieces[] = {{"A", "A"},
                            {"7", "7"},
                            {"\x93\x5f", "\x93\x5f"},
                            {"\x82\xa0", "\x82\xa0"},
                            {"\x88\x9f", "\x88\x9f"},
                            {"\xfc\x4b", "\xfc\x4b"},
                            {"\xb1", "\xb1"},
                            {",", "\x81\x43"},
                            {"\t", " "},
                            {"\x81\x5c", "\x81\x5c"},
                            {"\"", "\xFA\x57"}};
    std::vector<std::string> shown(count + 1);
    for (int32_t i = 1; i <= count; ++i) {
        RandomPoint& p = WritePoints()[i];
        p = RandomPoint{};
        const double base = rng() % 3 == 0 ? 0 : (rng() % 2 ? 1e6 : -1e6);
        p.x = base + static_cast<double>(rng() % 2000001) * 1e-4;
        p.y = -base + static_cast<double>(rng() % 2000001) * 1e-4;
        p.z = static_cast<double>(static_cast<int64_t>(rng() % 20001) - 10000) * 1e-4;
        const size_t limit = 1 + rng() % (sizeof p.name - 1);  // 1 to 11 bytes
        std::string name;
        while (name.size() < limit) {
            const Piece& piece = pieces[rng() % std::size(pieces)];
            if (name.size() + std::strlen(piece.bytes) <= limit) shown[i] += piece.shown;
            name += piece.bytes;
        }
        name.resize(limit);
        std::memcpy(p.name, name.data(), name.size());
        p.name[name.size()] = '\0';
    }
    g_pointCount = count;
    SetPointEndMarker();
    g_tinEdgeCount = 0;
    const auto path = m_dir / "names.SIM";
    ASSERT_EQ(WriteSimaFile(path, 0, 1, kSimaFormComponents), 0);
    std::istringstream back(RunCommand(
        "/usr/bin/python3 -c 'import sys\n"
        "data = open(sys.argv[1], \"rb\").read()\n"
        "try: data.decode(\"cp932\")\n"
        "except UnicodeDecodeError as e: print(\"undecodable\", e.start); sys.exit()\n"
        "for r in data.split(b\"\\r\\n\"):\n"
        "  f = r.split(b\",\")\n"  // read as the code page, no trail byte is a comma
        "  if f[0] == b\"A01\": print(len(f), f[1].decode(), f[2].hex() or \"-\", f[3].decode(), f[4].decode(), f[5].decode())\n' '" +
        path.string() + "'"));
    for (int32_t i = 1; i <= count; ++i) {
        size_t fields = 0;
        std::string number, hex, x, y, z;
        ASSERT_TRUE(back >> fields >> number >> hex >> x >> y >> z) << "point " << i << ": " << back.str().substr(0, 80);
        EXPECT_EQ(fields, 7u) << "point " << i;
        EXPECT_EQ(number, std::to_string(i));
        std::string want;
        for (unsigned char c : shown[i]) want += FormatString("%02x", c);
        EXPECT_EQ(hex, want.empty() ? "-" : want) << "point " << i << " name of " << std::strlen(g_points[i].name) << " bytes";
        EXPECT_LE(std::fabs(std::stod(x) - g_points[i].x), 0.0005 + 1e-9) << x;
        EXPECT_LE(std::fabs(std::stod(y) - g_points[i].y), 0.0005 + 1e-9) << y;
        EXPECT_LE(std::fabs(std::stod(z) - g_points[i].z), 0.0005 + 1e-9) << z;
    }
    std::string more;
    EXPECT_FALSE(back >> more) << "more records: " << more;
    // The program's own reader: every point back.
    InitDataModel();
    EXPECT_EQ(ImportSimaPoints(path, false), SimaImport::kRead);
    EXPECT_EQ(g_pointCount, count);
}

TEST_F(SimaOut, RowsPaddedByASpreadsheetReadBack) {
    Square();
    std::vector<RandomPoint> written(g_points + 1, g_points + 5);
    std::istringstream in(Output(0, 1, kSimaFormTriangles));
    std::vector<std::string> rows;
    size_t widest = 0;
    for (std::string row; std::getline(in, row);) {
        if (!row.empty() && row.back() == '\r') row.pop_back();
        rows.push_back(row);
        widest = std::max<size_t>(widest, std::count(row.begin(), row.end(), ','));
    }
    ASSERT_EQ(widest, 7u);
    std::string padded;
    for (const std::string& row : rows)
        padded += row + std::string(widest - std::count(row.begin(), row.end(), ','), ',') + "\r\n";
    ExpectReadBack(Write("padded.SIM", padded), 0, written);
    for (int32_t i = 1; i <= g_pointCount; ++i) EXPECT_STREQ(g_points[i].name, written[i - 1].name) << i;
}

TEST_F(SimaOut, FailuresAreReported) {
    Square();
    EXPECT_EQ(WriteSimaFile(m_dir / "x.SIM", 0, 0, 1), kSimaNothingOrNotCreated);
    EXPECT_EQ(WriteSimaFile(m_dir / "no" / "x.SIM", 0, 1, 1), kSimaNothingOrNotCreated);
    // A full disk: the write fails, nothing is left behind.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(WriteSimaFile("/dev/full", 0, 1, 1), kSimaWriteFailed);
    }
    // A write failing half way keeps the file that was there.
    const auto kept = m_dir / "kept.SIM";
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(
        kept, [&] { EXPECT_EQ(WriteSimaFile(kept, 0, 1, 1), kSimaWriteFailed); }));
    // The window's road: nothing chosen, a declined replace, a failure told.
    g_simaOutPath = (m_dir / "w.SIM").string();
    g_tinPresent = 0;
    ClearRecordedMessages();
    EXPECT_TRUE(RunSimaOutput(true, true));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "出力するデータがありません。");
    g_tinPresent = -1;
    // An edit removed every record: the TIN stays marked with no triangle to write.
    const int32_t records = g_tinEdgeCount;
    g_tinEdgeCount = 0;
    ClearRecordedMessages();
    EXPECT_TRUE(RunSimaOutput(false, true));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "出力するデータがありません。");
    EXPECT_FALSE(std::filesystem::exists(g_simaOutPath));
    g_tinEdgeCount = records;
    Write("w.SIM", "old");
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_FALSE(RunSimaOutput(false, true));
    std::string bytes;
    ReadFileBytes(g_simaOutPath, bytes);
    EXPECT_EQ(bytes, "old");
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_TRUE(RunSimaOutput(false, true));
    ReadFileBytes(g_simaOutPath, bytes);
    EXPECT_EQ(bytes.rfind("G00,01,-,\r\n", 0), 0u);
    EXPECT_EQ(StatusText(), "ＳＩＭＡファイルを出力しました: " + g_simaOutPath);
    EXPECT_FALSE(IsProgressWindowOpen());
    g_simaOutPath = (m_dir / "no" / "w.SIM").string();
    ClearRecordedMessages();
    EXPECT_TRUE(RunSimaOutput(false, true));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].caption, "ファイル作成失敗");
    EXPECT_EQ(StatusText(), "");
}

// Contours chosen while the contour line file cannot be read (a work file removed behind
// the program's back): with the TIN the file holds the TIN and the window says the contours
// are missing; without it no file is made and the one that was there stays.
TEST_F(SimaOut, MissingContourFileIsReported) {
    Square();
    g_drawingContoursLoaded = -1;
    g_contourLinesPath = (m_dir / "gone.$$$").string();
    for (const int32_t tin : {0, 1}) {
        SCOPED_TRACE(tin);
        const auto path = m_dir / ("missing" + std::to_string(tin) + ".SIM");
        Write(path.filename().string(), "old");
        EXPECT_EQ(WriteSimaFile(path, 1, tin, kSimaFormComponents), kSimaContoursMissing);
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        if (tin) {
            EXPECT_EQ(bytes.rfind("G00,01,-,\r\n", 0), 0u);
            EXPECT_NE(bytes.find("A01,4,P4,"), std::string::npos);
            EXPECT_EQ(bytes.find(",,2,"), std::string::npos);
        } else {
            EXPECT_EQ(bytes, "old");
        }
        // The window's road.
        std::filesystem::remove(path);
        g_simaOutPath = path.string();
        ClearRecordedMessages();
        EXPECT_TRUE(RunSimaOutput(true, tin != 0));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text,
                  MissingContourFileText() + (tin ? "" : "\nファイルは作成していません。"));
        EXPECT_EQ(std::filesystem::exists(path), tin != 0);
        EXPECT_EQ(StatusText(), tin ? "ＳＩＭＡファイルを出力しました: " + g_simaOutPath : "");
        EXPECT_FALSE(IsProgressWindowOpen());
    }
}

// Random contour files at the edges, half of them damaged at a drawn line (a count that is
// no whole number in 0..2000, a level or place not finite, a cut record): each is written
// with the lines of two places or more before the damage, every point record in its seven
// fields to the written millimetre, every parcel naming its own line's points in order,
// and the damage said. Witness: Python splitting the records at CR LF and commas. Then the
// program's own SIMA reader takes every point back.
TEST_F(SimaOut, RandomContourFilesWriteTheLinesBeforeAnyDamage) {
    std::mt19937_64 rng(90017);
    const int32_t count = testsupport::RandomCaseCount(10);
    std::string names;
    const std::vector<importtest::DrawnContourFile> drawn = importtest::WriteDrawnContourOutputs(
        rng, g_contourLinesPath, m_dir, ".SIM", count, kSimaContoursDamaged,
        [](const std::filesystem::path& out, int32_t* lines) { return WriteSimaFile(out, 1, 0, kSimaFormComponents, lines); },
        &names);
    std::istringstream back(importtest::PythonOverLines(
        Write("files.txt", names),
        "for name in lines:\n"
        "  recs = open(name, \"rb\").read().split(b\"\\r\\n\")\n"
        "  print(\"file\", len(recs[-1]))\n"
        "  for r in recs[:-1]:\n"
        "    f = r.decode(\"ascii\").split(\",\")\n"
        "    print(f[0], len(f), \" \".join(f[1:]))\n"));
    auto next = [&back] {
        std::string line;
        std::getline(back, line);
        std::istringstream in(line);
        std::vector<std::string> tokens;
        for (std::string t; in >> t;) tokens.push_back(t);
        return tokens;
    };
    using Tokens = std::vector<std::string>;
    for (int32_t n = 0; n < count && !HasFailure(); ++n) {
        const importtest::DrawnContourFile& d = drawn[n];
        SCOPED_TRACE("file " + std::to_string(n) + " " + d.what);
        EXPECT_EQ(next(), (Tokens{"file", "0"}));  // ends with CR LF
        EXPECT_EQ(next(), (Tokens{"G00", "4", "01", "-"}));
        EXPECT_EQ(next(), (Tokens{"A00", "2"}));
        int32_t number = 0;
        for (const auto& line : d.kept)
            for (const auto& p : line.xy) {
                const Tokens t = next();
                ASSERT_EQ(t.size(), 6u);  // the name empty
                EXPECT_EQ(t[0], "A01");
                EXPECT_EQ(t[1], "7");
                EXPECT_EQ(t[2], std::to_string(++number));
                const double want[3] = {p[0], p[1], line.level};
                for (int c = 0; c < 3; ++c)
                    EXPECT_LE(std::fabs(std::stod(t[3 + c]) - want[c]), 0.0005 + 1e-9) << t[3 + c] << " for " << want[c];
            }
        EXPECT_EQ(next(), (Tokens{"A99", "2"}));
        int32_t parcel = 0;
        number = 0;
        for (const auto& line : d.kept) {
            EXPECT_EQ(next(), (Tokens{"D00", "5", std::to_string(++parcel), "2"}));
            for (size_t v = 0; v < line.xy.size(); ++v) EXPECT_EQ(next(), (Tokens{"B01", "4", std::to_string(++number)}));
            EXPECT_EQ(next(), (Tokens{"D99", "2"}));
        }
        // The program's own reader: every point back.
        InitDataModel();
        std::FILE* f = std::fopen((m_dir / ("c" + std::to_string(n) + ".SIM")).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ImportSkippedLines skipped;
        EXPECT_EQ(ReadImportPointFile(f, kImportKindSima, 0, 3, 0, 5, &skipped), 0);
        std::fclose(f);
        EXPECT_EQ(skipped.count, 0);
        EXPECT_EQ(g_pointCount, number);
    }
    EXPECT_EQ(next(), Tokens{});
    // The window tells the damage and the lines written.
    const std::string told = importtest::WriteDamagedContourFileAndItsMessage(rng, g_contourLinesPath);
    g_drawingContoursLoaded = -1;
    g_simaOutPath = (m_dir / "w.SIM").string();
    ClearRecordedMessages();
    EXPECT_TRUE(RunSimaOutput(true, false));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, told);
    EXPECT_EQ(StatusText(), "ＳＩＭＡファイルを出力しました: " + g_simaOutPath);
}

// Points and contour places a hair beside and on the values three decimals print as zero,
// also near 1e6: no number is written "-0.000", every other one as "%.3f" prints it.
// Witness: Python's float() of each field and its "%.3f" of each value given.
TEST_F(SimaOut, RandomNumbersNearZeroPrintWithoutASignedZero) {
    std::mt19937_64 rng(90233);
    const int32_t count = testsupport::RandomCaseCount(10);
    std::vector<std::filesystem::path> files;
    std::vector<double> meant;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const int32_t points = 1 + static_cast<int32_t>(rng() % 6);
        ASSERT_EQ(EnsurePointCapacity(points + 2), 0);
        for (int32_t i = 1; i <= points; ++i) {
            RandomPoint& p = WritePoints()[i];
            p = RandomPoint{};
            p.x = testsupport::DrawNearPrintedZero(rng);
            p.y = testsupport::DrawNearPrintedZero(rng);
            p.z = testsupport::DrawNearPrintedZero(rng);
            std::snprintf(p.name, sizeof p.name, "P%d", i);
            meant.insert(meant.end(), {p.x, p.y, p.z});
        }
        g_pointCount = points;
        SetPointEndMarker();
        g_tinPresent = -1;
        std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int32_t line = 0; line < 2; ++line) {
            const double level = testsupport::DrawNearPrintedZero(rng);
            const int32_t places = 2 + static_cast<int32_t>(rng() % 3);
            EXPECT_TRUE(WriteContourRecord(f, {kContourCodeStraight, level, static_cast<double>(places)}));
            for (int32_t v = 0; v < places; ++v) {
                const double x = testsupport::DrawNearPrintedZero(rng), y = testsupport::DrawNearPrintedZero(rng);
                EXPECT_TRUE(WriteContourRecord(f, {0, x, y}));
                meant.insert(meant.end(), {x, y, level});
            }
        }
        std::fclose(f);
        g_drawingContoursLoaded = -1;
        files.push_back(m_dir / ("near" + std::to_string(n) + ".SIM"));
        ASSERT_EQ(WriteSimaFile(files.back(), 1, 1, n % 2 ? kSimaFormTriangles : kSimaFormComponents), 0);
    }
    testsupport::ExpectThreeDecimalNumbers(files, meant, m_dir);
}

TEST_F(SimaOut, OpeningTakesTheDataNameAndWhatExists) {
    g_currentDataPath = "/surveys/site/north.RND";
    g_tinPresent = -1;
    g_drawingContoursLoaded = 0;
    OpenSimaOut();
    EXPECT_EQ(g_simaOutPath, "/surveys/site/north.SIM");
    EXPECT_EQ(g_simaOutContours, 0);
    EXPECT_EQ(g_simaOutTin, 1);
}

// The path typed into the box: blanks alone keep the one before, a name without an
// extension is given ".SIM" as the file dialog gives it, and the file is written there.
TEST_F(SimaOut, TypedPathTakesTheFilesExtension) {
    struct Case {
        const char* typed;
        const char* path;
    };
    const Case cases[] = {
        {"/s/out", "/s/out.SIM"},       {"  /s/out \t", "/s/out.SIM"}, {"/s.d/out", "/s.d/out.SIM"},
        {"/s/out.sim", "/s/out.sim"},   {"/s/out.TXT", "/s/out.TXT"},   {"/s/out.SIM", "/s/out.SIM"},
        {"", "/kept.SIM"},              {"   ", "/kept.SIM"},           {"\t", "/kept.SIM"},
        {"out", "out.SIM"},             {"/s/.SIM", "/s/.SIM.SIM"},     {"/s/", "/s/"},
    };
    for (const Case& c : cases) {
        g_simaOutPath = "/kept.SIM";
        SimaOutPathEdited(c.typed);
        EXPECT_EQ(g_simaOutPath, c.path) << '"' << c.typed << '"';
    }
    Square();
    g_tinPresent = -1;
    g_drawingContoursLoaded = 0;
    SimaOutPathEdited((m_dir / "typed").string());
    ASSERT_TRUE(RunSimaOutput(false, true));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "typed.SIM"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "typed"));
}

// The Jacksboro grid's TIN in both forms, read back as SIMA points: every point to the
// millimetre, every marked triangle once.
TEST_F(SimaOut, JacksboroBothFormsReadBack) {
    ASSERT_NO_FATAL_FAILURE(jacksboro_grid::LoadWithTin());
    const int32_t count = g_pointCount;
    ASSERT_EQ(count, 138632);
    std::vector<RandomPoint> points(g_points + 1, g_points + 1 + count);
    std::vector<Triangle> marked = MarkedTriangles();
    std::sort(marked.begin(), marked.end());
    for (int32_t form : {kSimaFormTriangles, kSimaFormComponents}) {
        const auto path = m_dir / (form ? "parcels.SIM" : "triangles.SIM");
        ASSERT_EQ(WriteSimaFile(path, 0, 1, form), 0);
        // The triangles as the file has them.
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        std::istringstream in(bytes);
        std::string line;
        std::vector<Triangle> written;
        Triangle t{};
        int corner = 0;
        while (std::getline(in, line)) {
            int a, b, c;
            if (std::sscanf(line.c_str(), "E01,%d,,%d,,%d,,", &a, &b, &c) == 3) written.push_back({a, b, c});
            if (std::sscanf(line.c_str(), "B01,%d,,", &a) == 1) {
                t[corner++] = a;
                if (corner == 3) written.push_back(t), corner = 0;
            }
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, marked) << form;

        InitDataModel();
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_EQ(ReadImportPointFile(f, kImportKindSima, 1, 3, 0, 5), 0);
        std::fclose(f);
        ASSERT_EQ(g_pointCount, count);
        int32_t off = 0;
        for (int32_t i = 0; i < count; ++i) {
            const RandomPoint& p = g_points[i + 1];
            // Three decimals: half a millimetre at most, and a hair for the binary values.
            const bool same = std::fabs(p.x - points[i].x) <= 0.0005 + 1e-9 &&
                              std::fabs(p.y - points[i].y) <= 0.0005 + 1e-9 &&
                              std::fabs(p.z - points[i].z) <= 0.0005 + 1e-9 &&
                              std::strcmp(p.name, points[i].name) == 0;
            if (!same && off++ == 0)
                ADD_FAILURE() << i + 1 << " " << p.name << " " << p.x - points[i].x << " "
                              << p.y - points[i].y << " " << p.z - points[i].z;
        }
        EXPECT_EQ(off, 0);
        ASSERT_NO_FATAL_FAILURE(jacksboro_grid::LoadWithTin());
    }
}

}  // namespace
