// SUNMAP output: fixed columns byte for byte, index levels by the index interval, extents
// from the contours when there are no points, and a missing contour file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/file_size_limit.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "contour/contour_files.h"
#include "exchange/import_request.h"
#include "exchange/point_file_reader.h"
#include "exchange/sunmap_out.h"
#include "model/progress.h"
#include "platform/file_dialog.h"
#include "import_test_support.h"
#include "platform/text_io.h"

namespace {

using importtest::ImportFixture;

class SunmapOutTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        m_savedLines = g_contourLinesPath;
        m_savedIndex = g_indexContourInterval;
        g_contourLinesPath = (m_dir / "lines.bin").string();
        g_indexContourInterval = 5;
    }
    void TearDown() override {
        g_contourLinesPath = m_savedLines;
        g_indexContourInterval = m_savedIndex;
        ImportFixture::TearDown();
    }
    // Lines at the given levels, each of `n` vertices (x = level + v, y = 2v).
    void WriteLines(std::initializer_list<double> levels, int n) {
        std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (double level : levels) {
            WriteContourRecord(f, ContourRecord{kContourCodeStraight, level, static_cast<double>(n)});
            for (int v = 0; v < n; ++v) WriteContourRecord(f, ContourRecord{0, level + v, 2.0 * v});
        }
        std::fclose(f);
    }
    std::string m_savedLines;
    double m_savedIndex = 0;
};

TEST_F(SunmapOutTest, ColumnsAndIndexLayers) {
    WriteLines({10, 12}, 3);
    const auto out = m_dir / "a.DAT";
    ASSERT_EQ(WriteSunmapFile(out, 500, 1, 2, 3, 4), 0);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(out, text));
    const std::string want =
        "  10   0     0   0        0.000       10.000        4.000       14.000\r\n"  // from the contours
        "  14   0     0   0      500.000      500.000\r\n"
        "   1   4     0   2        0.000       10.000       10.000\r\n"
        "   2   4     0   2        2.000       11.000       10.000\r\n"
        "   2   4     0   2        4.000       12.000       10.000\r\n"
        "   1   3     0   1        0.000       12.000       12.000\r\n"
        "   2   3     0   1        2.000       13.000       12.000\r\n"
        "   2   3     0   1        4.000       14.000       12.000\r\n";
    EXPECT_EQ(text, want);
}

TEST_F(SunmapOutTest, IndexLevels) {
    struct Case {
        double level;
        bool index;
    };
    for (const Case& c : {Case{10, true}, Case{15, true}, Case{12, false}, Case{-5, true}, Case{14.9999999, true}})
        EXPECT_EQ(IsIndexContourLevel(c.level), c.index) << c.level;
}

TEST_F(SunmapOutTest, MissingContourFileCreatesNothing) {
    const auto out = m_dir / "b.DAT";
    EXPECT_EQ(WriteSunmapFile(out, 1, 1, 2, 1, 2), kSunmapNotCreated);
    EXPECT_FALSE(std::filesystem::exists(out));
    WriteLines({10}, 2);
    EXPECT_EQ(WriteSunmapFile(m_dir / "none" / "b.DAT", 1, 1, 2, 1, 2), kSunmapNotCreated);
}

TEST_F(SunmapOutTest, ReadBackAsPointsByTheSunmapKind) {
    // Two lines of 3 and 2 vertices: one point per vertex, the level as elevation.
    std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    WriteContourRecord(f, ContourRecord{kContourCodeStraight, 10, 3});
    for (int v = 0; v < 3; ++v) WriteContourRecord(f, ContourRecord{0, 100.125 + v, -50.5 * v});
    WriteContourRecord(f, ContourRecord{kContourCodeStraight, 12.5, 2});
    for (int v = 0; v < 2; ++v) WriteContourRecord(f, ContourRecord{0, -7.25 * v, 3000.75 + v});
    std::fclose(f);
    const auto out = m_dir / "r.DAT";
    ASSERT_EQ(WriteSunmapFile(out, 1000, 1, 2, 1, 2), 0);
    InitDataModel();
    std::FILE* in = std::fopen(out.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(ReadImportPointFile(in, kImportKindSunmap, 1, 3, 0, 5), 0);
    std::fclose(in);
    struct P {
        double x, y, z;
    };
    const P want[5] = {{100.125, 0, 10}, {101.125, -50.5, 10}, {102.125, -101, 10}, {0, 3000.75, 12.5}, {-7.25, 3001.75, 12.5}};
    ASSERT_EQ(g_pointCount, 5);
    for (int32_t i = 1; i <= 5; ++i) {
        EXPECT_DOUBLE_EQ(g_points[i].x, want[i - 1].x) << i;
        EXPECT_DOUBLE_EQ(g_points[i].y, want[i - 1].y) << i;
        EXPECT_DOUBLE_EQ(g_points[i].z, want[i - 1].z) << i;
    }
}

// Random contour vertices exactly on, a hair (1e-15 to 1e-3) beside and far beyond the ends
// of what 13 columns hold with three decimals (999999999.9995 and -99999999.9995 round past
// them), and of the point file's plan columns: every field stays in its columns. Witness:
// Python reads each line from its columns alone (Y 19-31, X 32-44, level 45-57) and gives
// each vertex back to its last written digit.
TEST_F(SunmapOutTest, RandomVerticesAtTheColumnLimitsStayInTheirColumns) {
    std::mt19937_64 rng(8870);
    const int32_t runs = testsupport::RandomCaseCount(8);
    const double plan[] = {999999999.9995, -99999999.9995, 999999999.999, -99999999.999, 999999999.9999,
                           -99999999.9999, 99999.5, 0};
    const double levels[] = {999999.999, -99999.999, 0, 12.5};
    std::vector<std::array<double, 3>> written;  // y, x, level per vertex line, in order
    std::string names;
    for (int32_t r = 0; r < runs; ++r) {
        // Or a few steps of the point file's last digit away.
        auto draw = [&rng](double level) {
            if (rng() % 5 == 0) return level + (level < 0 ? -1 : 1) * 1e-4 * static_cast<double>(rng() % 10);
            return testsupport::DrawOnBesideOrBeyond(rng, level, 9);
        };
        std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const int lineCount = 1 + static_cast<int>(rng() % 3);
        std::vector<std::array<double, 3>> run;
        for (int l = 0; l < lineCount; ++l) {
            const double level = draw(levels[rng() % std::size(levels)]);
            const int n = 2 + static_cast<int>(rng() % 4);
            WriteContourRecord(f, ContourRecord{kContourCodeStraight, level, static_cast<double>(n)});
            for (int v = 0; v < n; ++v) {
                const double x = draw(plan[rng() % std::size(plan)]), y = draw(plan[rng() % std::size(plan)]);
                WriteContourRecord(f, ContourRecord{0, x, y});
                run.push_back({y, x, level});
            }
        }
        std::fclose(f);
        const std::filesystem::path out = m_dir / ("v" + std::to_string(r) + ".DAT");
        ASSERT_EQ(WriteSunmapFile(out, 1000, 1, 2, 1, 2), 0);
        written.insert(written.end(), run.begin(), run.end());
        names += out.string() + "\n";
    }
    // Each vertex line: its length and its three fields, each with half its last digit.
    std::istringstream back(importtest::PythonOverLines(
        Write("files.txt", names),
        std::string(importtest::kPythonHalfLastDigit) +
        "for name in lines:\n"
        "  for l in open(name, \"rb\").read().decode().split(\"\\r\\n\")[2:-1]:\n"
        "    f = [l[18:31].strip(), l[31:44].strip(), l[44:57].strip()]\n"
        "    try: print(len(l), \" \".join(repr(float(t)) + \" \" + repr(half(t)) for t in f))\n"
        "    except ValueError: print(len(l), \"bad\")"));
    std::string text;
    for (size_t k = 0; k < written.size(); ++k) {
        ASSERT_TRUE(std::getline(back, text)) << "vertex " << k;
        std::istringstream fields(text);
        size_t length = 0;
        fields >> length;
        EXPECT_EQ(length, 57u) << "vertex " << k << ": " << text;
        importtest::ExpectWithinTheLastDigit(fields, {written[k].begin(), written[k].end()},
                                             "vertex " + std::to_string(k) + " read as " + text);
    }
    EXPECT_FALSE(std::getline(back, text)) << "more vertex lines than vertices: " << text;
}

// Values the point file holds that 13 columns with three decimals do not: fewer decimals,
// every field in its columns (they were written 14 wide, moving the fields after them).
TEST_F(SunmapOutTest, ValuesWiderThanThreeDecimalsAllowKeepTheirColumns) {
    std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    WriteContourRecord(f, ContourRecord{kContourCodeStraight, 10, 2});
    WriteContourRecord(f, ContourRecord{0, 999999999.9999, -99999999.9999});
    WriteContourRecord(f, ContourRecord{0, 999999999.999, -99999999.999});
    std::fclose(f);
    const auto out = m_dir / "w.DAT";
    ASSERT_EQ(WriteSunmapFile(out, 1, 1, 2, 3, 4), 0);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(out, text));
    EXPECT_EQ(text.substr(text.find("\r\n   1")),
              "\r\n   1   4     0   2-100000000.001000000000.00       10.000\r\n"
              "   2   4     0   2-99999999.999999999999.999       10.000\r\n");
}

// Random contour files at the edges, half of them damaged at a drawn line: each is written
// with the lines of two places or more before the damage (a first record per line, then
// the others), the extents those lines' (no points), every record 57 columns or the
// extents' and scale's, and the damage said by the window. Witness: Python reading each
// record from its columns. Then the program's own SUNMAP reader takes every vertex back.
TEST_F(SunmapOutTest, RandomContourFilesWriteTheLinesBeforeAnyDamage) {
    std::mt19937_64 rng(90023);
    const int32_t count = testsupport::RandomCaseCount(10);
    std::string names;
    const std::vector<importtest::DrawnContourFile> drawn = importtest::WriteDrawnContourOutputs(
        rng, g_contourLinesPath, m_dir, ".DAT", count, kSunmapContoursDamaged,
        [](const std::filesystem::path& out, int32_t* lines) { return WriteSunmapFile(out, 500, 1, 2, 3, 4, lines); },
        &names);
    std::istringstream back(importtest::PythonOverLines(
        Write("files.txt", names),
        "for name in lines:\n"
        "  recs = open(name, \"rb\").read().split(b\"\\r\\n\")\n"
        "  print(\"file\", len(recs[-1]), len(recs) - 1)\n"
        "  for r in recs[:-1]:\n"
        "    l = r.decode(\"ascii\")\n"
        "    print(len(l), int(l[0:4]), int(l[4:8]), int(l[8:14]), int(l[14:18]), "
        "\" \".join(repr(float(l[i:i + 13])) for i in range(18, len(l), 13)))\n"));
    for (int32_t n = 0; n < count && !HasFailure(); ++n) {
        const importtest::DrawnContourFile& d = drawn[n];
        SCOPED_TRACE("file " + std::to_string(n) + " " + d.what);
        size_t vertices = 0;
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const auto& line : d.kept)
            for (const auto& p : line.xy) {
                ++vertices;
                minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
                minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
            }
        if (vertices == 0) minX = minY = maxX = maxY = 0;
        std::string word;
        size_t tail = 1, records = 0;
        back >> word >> tail >> records;
        EXPECT_EQ(word, "file");
        EXPECT_EQ(tail, 0u);  // ends with CR LF
        ASSERT_EQ(records, 2 + vertices);
        auto expectRecord = [&back](size_t length, std::array<int, 4> head, std::vector<double> values) {
            size_t got = 0;
            std::array<int, 4> h{};
            back >> got >> h[0] >> h[1] >> h[2] >> h[3];
            EXPECT_EQ(got, length);
            EXPECT_EQ(h, head);
            for (double v : values) {
                double read = NAN;
                back >> read;
                EXPECT_LE(std::fabs(read - v), 0.0005 + 1e-9) << read << " for " << v;
            }
        };
        expectRecord(70, {10, 0, 0, 0}, {minY, minX, maxY, maxX});
        expectRecord(44, {14, 0, 0, 0}, {500, 500});
        for (const auto& line : d.kept) {
            const bool index = IsIndexContourLevel(line.level);
            for (size_t v = 0; v < line.xy.size(); ++v)
                expectRecord(57, {v == 0 ? 1 : 2, index ? 4 : 3, 0, index ? 2 : 1}, {line.xy[v][1], line.xy[v][0], line.level});
        }
        // The program's own reader: every vertex back.
        InitDataModel();
        std::FILE* in = std::fopen((m_dir / ("c" + std::to_string(n) + ".DAT")).c_str(), "rb");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(ReadImportPointFile(in, kImportKindSunmap, 1, 3, 0, 5), 0);
        std::fclose(in);
        EXPECT_EQ(g_pointCount, static_cast<int32_t>(vertices));
    }
    // The window tells the damage and the lines written.
    const std::string told = importtest::WriteDamagedContourFileAndItsMessage(rng, g_contourLinesPath);
    ResetSunmapChoices();
    g_drawingContoursLoaded = -1;
    g_sunmapOutPath = (m_dir / "w.DAT").string();
    ClearRecordedMessages();
    EXPECT_TRUE(RunSunmapOutput());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, told);
    EXPECT_TRUE(std::filesystem::exists(g_sunmapOutPath));
    g_drawingContoursLoaded = 0;
}

TEST_F(SunmapOutTest, EditsKeepWhatTheyAccept) {
    ResetSunmapChoices();
    struct Case {
        int id;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {kSunmapEditScale, "500", "  500"},  {kSunmapEditScale, "0", "  500"},
        {kSunmapEditScale, "-20", "  500"},  {kSunmapEditScale, "", "  500"},
        {kSunmapEditMainLayer, "7", "    7"}, {kSunmapEditMainLayer, "-3", "   -3"},
        {kSunmapEditIndexLineType, "12", "   12"},
        {kSunmapEditPath, "/tmp/a.DAT", "/tmp/a.DAT"}, {kSunmapEditPath, "", "/tmp/a.DAT"},
    };
    for (const Case& c : cases) {
        SunmapOutEdited(c.id, c.typed);
        EXPECT_EQ(SunmapOutEditText(c.id), c.shown) << c.id << " " << c.typed;
    }
    // A text that is no whole number ("12abc" was once 12) is told and kept out.
    auto state = [] {
        std::string s;
        for (int id : {kSunmapEditMainLineType, kSunmapEditIndexLineType, kSunmapEditMainLayer,
                       kSunmapEditIndexLayer, kSunmapEditScale})
            s += SunmapOutEditText(id) + "|";
        return s;
    };
    for (int id : {kSunmapEditMainLineType, kSunmapEditIndexLineType, kSunmapEditMainLayer, kSunmapEditIndexLayer,
                   kSunmapEditScale})
        testsupport::ExpectBadFieldsRefused(
            {std::to_string(id), state, [id](const std::string& t) {
                 // An empty edit is only left: nothing typed.
                 if (!t.empty()) EXPECT_FALSE(SunmapOutEdited(id, t));
                 else SunmapOutEdited(id, " ");
             }});
    ResetSunmapChoices();
}

TEST_F(SunmapOutTest, OutputButtonTellsEachOutcome) {
    ResetSunmapChoices();
    WriteLines({10}, 2);
    g_currentDataPath = (m_dir / "survey.RND").string();
    OpenSunmapOut();
    EXPECT_EQ(g_sunmapOutPath, (m_dir / "survey.DAT").string());

    // No contours drawn.
    g_drawingContoursLoaded = 0;
    EXPECT_TRUE(RunSunmapOutput());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "出力するデータがありません。");
    EXPECT_FALSE(std::filesystem::exists(g_sunmapOutPath));

    g_drawingContoursLoaded = -1;
    ClearRecordedMessages();
    EXPECT_TRUE(RunSunmapOutput());
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_TRUE(std::filesystem::exists(g_sunmapOutPath));
    EXPECT_FALSE(IsProgressWindowOpen());
    EXPECT_EQ(g_sunmapOutBusy, 0);

    // The file exists: No keeps the window open and the file as it was.
    WriteFileBytes(g_sunmapOutPath, "old");
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_FALSE(RunSunmapOutput());
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(g_sunmapOutPath, bytes));
    EXPECT_EQ(bytes, "old");

    // A folder that does not exist, a full device.
    ClearRecordedMessages();
    g_sunmapOutPath = (m_dir / "none" / "x.DAT").string();
    EXPECT_TRUE(RunSunmapOutput());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].caption, "ファイル作成失敗");
    if (std::filesystem::exists("/dev/full")) {
        ClearRecordedMessages();
        g_sunmapOutPath = "/dev/full";
        QueueMessageAnswer(msg::kIdYes);
        EXPECT_TRUE(RunSunmapOutput());
        ASSERT_EQ(RecordedMessages().size(), 2u);
        EXPECT_EQ(RecordedMessages()[1].text.rfind("ファイル書き込みができません。", 0), 0u);
    }
    // A write failing half way keeps the file that was there.
    const auto kept = m_dir / "kept.DAT";
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(
        kept, [&] { EXPECT_EQ(WriteSunmapFile(kept, 500, 1, 2, 3, 4), kSunmapWriteFailed); }));

    // 参照 takes the chosen path.
    QueueFileDialogAnswer((m_dir / "chosen.DAT").string());
    EXPECT_TRUE(BrowseSunmapOutPath());
    EXPECT_EQ(g_sunmapOutPath, (m_dir / "chosen.DAT").string());
    g_currentDataPath.clear();
    ResetSunmapChoices();
}

// Layers and line types at the ends of their four columns and a step past them, each in
// every one of the four places: those that fit are read back by Python from their columns
// (layer 5-8, line type 15-18, Y 19-31) with the vertex beside them; one that does not
// fit writes nothing, keeps the file that was there, and the output button says why.
TEST_F(SunmapOutTest, LayersAndLineTypesOutsideTheirColumnsAreRefused) {
    WriteLines({10, 12}, 2);  // an index line (every 5) and a main line
    const int32_t values[] = {-999, 9999, 0, -1000, 10000, -99999, 123456, INT32_MAX, INT32_MIN};
    const auto out = m_dir / "w.DAT";
    std::vector<std::array<int32_t, 4>> written;  // main line type, index line type, main layer, index layer
    std::string files;
    for (int place = 0; place < 4; ++place)
        for (int32_t v : values) {
            SCOPED_TRACE(std::to_string(place) + ": " + std::to_string(v));
            std::array<int32_t, 4> args = {1, 2, 3, 4};
            args[place] = v;
            const bool fits = v >= -999 && v <= 9999;
            const auto path = fits ? m_dir / ("fit" + std::to_string(written.size()) + ".DAT") : out;
            ASSERT_TRUE(WriteFileBytes(path, "old"));
            const int32_t r = WriteSunmapFile(path, 500, args[0], args[1], args[2], args[3]);
            std::string bytes;
            ASSERT_TRUE(ReadFileBytes(path, bytes));
            if (!fits) {
                EXPECT_EQ(r, kSunmapValueTooWide);
                EXPECT_EQ(bytes, "old");
                continue;
            }
            ASSERT_EQ(r, 0);
            written.push_back(args);
            files += " '" + path.string() + "'";
        }
    std::istringstream back(importtest::RunCommand(
        "/usr/bin/python3 -c 'import sys\n"
        "for f in sys.argv[1:]:\n"
        "  for l in open(f).read().split(\"\\n\")[2:-1]:\n"
        "    print(int(l[0:4]), int(l[4:8]), int(l[8:14]), int(l[14:18]), float(l[18:31]))'" + files));
    for (const auto& args : written) {
        SCOPED_TRACE(std::to_string(args[0]) + " " + std::to_string(args[1]) + " " + std::to_string(args[2]) + " " +
                     std::to_string(args[3]));
        for (double level : {10.0, 10.0, 12.0, 12.0}) {
            int code = 0, layer = 0, zero = -1, lineType = 0;
            double y = -1;
            ASSERT_TRUE(back >> code >> layer >> zero >> lineType >> y) << back.str();
            const bool index = level == 10.0;
            EXPECT_EQ(layer, index ? args[3] : args[2]);
            EXPECT_EQ(lineType, index ? args[1] : args[0]);
            EXPECT_EQ(zero, 0);
            EXPECT_TRUE(y == 0.0 || y == 2.0) << y;
        }
    }
    std::string more;
    EXPECT_FALSE(back >> more) << "more lines: " << more;
    ResetSunmapChoices();
    g_sunmapOutPath = out.string();
    g_sunmapIndexLayer = 10000;
    g_drawingContoursLoaded = -1;
    ASSERT_TRUE(WriteFileBytes(out, "old"));
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_TRUE(RunSunmapOutput());
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_NE(RecordedMessages()[1].text.find("-999 から 9999"), std::string::npos) << RecordedMessages()[1].text;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(out, bytes));
    EXPECT_EQ(bytes, "old");
    ResetSunmapChoices();
}

}  // namespace
