// The trace program's command file: a golden file written by hand from the record grammar,
// and the splitting, thinning and failure cases read back by a small parser of our own.
#include <gtest/gtest.h>
#include <unistd.h>

#include "../support/file_size_limit.h"
#include "../support/test_data.h"
#include "../support/bad_number_fields.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/command_output.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "contour/contour_files.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/plotter_file.h"

namespace fs = std::filesystem;

namespace {
struct Vertex {
    double x, y;
};
struct Line {
    int16_t code;
    double level;
    std::vector<Vertex> vertices;
};

// Paper units (0.1 mm at 1/500) back to the ground: one metre is 20 units.
Vertex Ground(double u, double v) { return {1000.0 + u / 20.0, 2000.0 + v / 20.0}; }

class PlotterFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("nostrel-plotter-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        ClearRecordedMessages();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string WriteContours(const std::vector<Line>& lines, size_t cutBytes = 0) {
        const std::string path = (m_dir / "lines.$$$").string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        for (const Line& line : lines) {
            WriteContourRecord(f, {line.code, line.level, static_cast<double>(line.vertices.size())});
            for (const Vertex& v : line.vertices) WriteContourRecord(f, {0, v.x, v.y});
        }
        std::fclose(f);
        if (cutBytes) fs::resize_file(path, fs::file_size(path) - cutBytes);
        return path;
    }
    std::string Output() const { return (m_dir / "out.txt").string(); }
    int Write(const std::string& contours, int paper = 0, double tolerance = 1.0) {
        return WritePlotterCommandFile(contours, Output(), 1000.0, 2000.0, 500, paper, 10.0, tolerance,
                                       {"BP1", 1010.0, 2020.0}, {"No.2", 1000.0, 2000.0});
    }
    std::string Bytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The pieces of the written file, each the vertex records' text after the layer (the
    // line end's CR left off).
    std::vector<std::vector<std::string>> PieceTexts() const {
        std::vector<std::vector<std::string>> pieces;
        std::istringstream in(Bytes(Output()));
        int records = 0;
        for (std::string row; std::getline(in, row);) {
            if (++records <= 8) continue;  // paper, title, layer 0, base points
            if (row.rfind("105,0", 0) == 0) pieces.emplace_back();
            if (row.rfind("  4,", 0) == 0 && !pieces.empty()) {
                const size_t from = row.find(',', 4) + 1;
                pieces.back().push_back(row.substr(from, row.size() - 1 - from));
            }
        }
        return pieces;
    }
    // The polylines of the written file: each a list of (U, V).
    std::vector<std::vector<Vertex>> Polylines() const {
        std::vector<std::vector<Vertex>> polylines;
        std::istringstream in(Bytes(Output()));
        bool open = false;
        int records = 0;
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
            if (++records <= 8) continue;  // paper, title, layer 0, base points
            if (line.rfind("105,0", 0) == 0) {
                polylines.emplace_back();
                open = true;
            } else if (line.rfind("  4,", 0) == 0) {
                EXPECT_TRUE(open);
                int layer = 0;
                Vertex v{};
                std::sscanf(line.c_str(), "  4,%d,%lf,%lf", &layer, &v.x, &v.y);
                polylines.back().push_back(v);
            } else if (line.rfind("  5,", 0) == 0) {
                open = false;
            }
        }
        EXPECT_FALSE(open);
        return polylines;
    }

    fs::path m_dir;
};
}  // namespace

// Written by hand from the grammar: base point 10 m north and 20 m east of the minimum at
// 200.0, 400.0 with its name 2.0 above; a straight run A..E kept as A, C, E; a straight
// line (code 3) as three-vertex pieces, its too short segment left out; turns of under
// half a degree to either side removed, one of two degrees kept; levels 10, 20, -20 on the
// index layer, 25 and 15 on the normal one; a line with nothing to draw still names its
// layer. Shift-JIS, CR LF.
TEST_F(PlotterFile, MatchesTheHandWrittenFile) {
    const std::vector<Line> lines = {
        {1, 10.0, {Ground(0, 0), Ground(20, 0), Ground(40, 0), Ground(60, 0), Ground(80, 0)}},
        {3, 20.0, {Ground(0, 0), Ground(20, 0), Ground(20.02, 0)}},
        {1, 25.0, {Ground(0, 0), Ground(100, 0), Ground(200, 0.8)}},
        {2, -20.0, {Ground(0, 0), Ground(100, 0), Ground(200, -0.8)}},
        {1, 15.0, {Ground(0, 0), Ground(100, 0), Ground(200, 3.5)}},
        {1, 17.0, {Ground(0, 0), Ground(0.05, 0.05)}},
    };
    ASSERT_EQ(Write(WriteContours(lines), 3), 0);
    EXPECT_EQ(Bytes(Output()), Bytes(TestData("plotter/trace_command.txt").c_str()));
}

TEST_F(PlotterFile, LongLinesSplitIntoPiecesThatShareTheirJoiningVertex) {
    struct Case {
        int kept;
        std::vector<std::pair<int, int>> pieces;  // first and last vertex (1-based)
    };
    const Case kCases[] = {
        {500, {{1, 199}, {199, 397}, {397, 500}}},
        {199, {{1, 199}}},
        // One vertex left after the 199th stays with the piece.
        {200, {{1, 200}}},
        {201, {{1, 199}, {199, 201}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kept);
        // A zigzag: every vertex is kept.
        Line line{1, 12.0, {}};
        for (int i = 0; i < c.kept; ++i) line.vertices.push_back(Ground(i, i % 2 ? 10.0 : 0.0));
        ASSERT_EQ(Write(WriteContours({line})), 0);
        const auto polylines = Polylines();
        ASSERT_EQ(polylines.size(), c.pieces.size());
        for (size_t k = 0; k < polylines.size(); ++k) {
            const auto [first, last] = c.pieces[k];
            ASSERT_EQ(static_cast<int>(polylines[k].size()), last - first + 1);
            EXPECT_DOUBLE_EQ(polylines[k].front().x, first - 1);
            EXPECT_DOUBLE_EQ(polylines[k].back().x, last - 1);
        }
    }
}

TEST_F(PlotterFile, StraightLineGivesOneThreeVertexPolylinePerSegment) {
    Line line{3, 12.0, {}};
    for (int i = 0; i < 1000; ++i) line.vertices.push_back(Ground(i * 3.0, 0));
    ASSERT_EQ(Write(WriteContours({line})), 0);
    const auto polylines = Polylines();
    ASSERT_EQ(polylines.size(), 999u);
    for (size_t k = 0; k < polylines.size(); ++k) {
        ASSERT_EQ(polylines[k].size(), 3u);
        EXPECT_DOUBLE_EQ(polylines[k][1].x, k * 3.0 + 1.5);
    }
}

TEST_F(PlotterFile, ALineCutShortEndsTheFileWithWhatWasWritten) {
    const std::vector<Line> lines = {
        {1, 10.0, {Ground(0, 0), Ground(50, 30), Ground(100, 0)}},
        {1, 11.0, {Ground(0, 0), Ground(50, 30), Ground(100, 0)}},
    };
    ASSERT_EQ(Write(WriteContours(lines, 20)), kPlotterContoursCut);
    const std::string text = Bytes(Output());
    EXPECT_EQ(Polylines().size(), 1u);
    // The second line's layer record is the last one.
    const std::string last = "104,7102,0,\"" + std::string("\x8e\xe5\x8b\xc8\x90\xfc") + "\"\r\n";
    ASSERT_GT(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// A contour file cut anywhere: at a line's end the file is whole; anywhere else (inside a
// record, or between the records of one line) the lines before the cut are written and the
// cut is told, as a success never.
TEST_F(PlotterFile, EveryCutOfTheContourFileIsTold) {
    const std::vector<Line> lines = {
        {1, 10.0, {Ground(0, 0), Ground(50, 30), Ground(100, 0)}},
        {3, 11.0, {Ground(0, 0), Ground(40, 0)}},
        {1, 12.0, {Ground(0, 10), Ground(50, 40), Ground(100, 10)}},
    };
    constexpr size_t kRecord = 18;
    std::vector<size_t> lineEnds;  // bytes up to each line's end
    size_t total = 0;
    for (const Line& line : lines) lineEnds.push_back(total += kRecord * (line.vertices.size() + 1));
    ASSERT_EQ(Write(WriteContours(lines)), 0);
    const size_t wholePolylines = Polylines().size();
    for (size_t kept = 0; kept < total; ++kept) {
        SCOPED_TRACE(kept);
        const bool atLineEnd = kept == 0 || std::find(lineEnds.begin(), lineEnds.end(), kept) != lineEnds.end();
        fs::remove(Output());
        EXPECT_EQ(Write(WriteContours(lines, total - kept)), atLineEnd ? 0 : kPlotterContoursCut);
        const size_t whole = static_cast<size_t>(std::upper_bound(lineEnds.begin(), lineEnds.end(), kept) - lineEnds.begin());
        if (whole == 0) {
            EXPECT_TRUE(Polylines().empty());
        } else if (whole == lines.size()) {
            EXPECT_EQ(Polylines().size(), wholePolylines);
        }
    }
    g_contourLinesPath = WriteContours(lines, 5);
    ClearRecordedMessages();
    EXPECT_TRUE(StartPlotterFileOutput({500, 1.0, 0, Output()}, {}, {}));
    ASSERT_EQ(RecordedMessages().size(), 2u);  // the replacement asked, then the cut told
    EXPECT_EQ(RecordedMessages()[1].text, "等高線ファイルが途中で切れているため、切れた線の手前までを出力しました。");
    EXPECT_NE(Bytes(Output()).find("105,0"), std::string::npos);
    g_contourLinesPath.clear();
}

// A far minimum gives records of hundreds of digits: each is written whole, CR LF and all.
TEST_F(PlotterFile, FarCoordinatesGiveWholeLongRecords) {
    auto fixed = [](double v, int digits) {
        char text[400];
        const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, digits);
        return std::string(text, r.ptr);
    };
    // A line whose own vertices lie far out: records of hundreds of digits each.
    const std::vector<Vertex> farLine = {{1e200, 5e199}, {-1e200, 3e199}, {2e200, -1e200}};
    const std::string contours = WriteContours({{1, 20.0, farLine}});
    for (const double far : {2000.0, -3.5e120, 1e200, -7.25e300}) {
        SCOPED_TRACE(far);
        ASSERT_EQ(WritePlotterCommandFile(contours, Output(), far, -far, 500, 0, 10, 1, {"BP1", 0, 0}, {}), 0);
        std::istringstream in(Bytes(Output()));
        std::vector<std::string> records;
        for (std::string line; std::getline(in, line);) records.push_back(line);
        ASSERT_GE(records.size(), 8u);
        const std::string title = "101,0,\"" + std::string("\x82\x67\x82\x6b\x83\x52\x83\x93\x83\x5e\x81\x7c\x90\x7d") +
                                  "\",500.0,500.0," + fixed(far, 3) + "," + fixed(-far, 3) + ",0.0,0.0,0.0000\r";
        EXPECT_EQ(records[1], title);
        auto paper = [&](double ground, double minimum) { return fixed((ground - minimum) * (1.0 / 500) * 10000, 1); };
        // The first base point at the ground's origin.
        const std::string u = paper(0, far), v = paper(0, -far);
        EXPECT_EQ(records[4], "53,0," + u + "," + v + ",0.0000,14\r");
        EXPECT_EQ(records[5].substr(0, 5 + u.size() + 1), "30,0," + u + ",");
        EXPECT_EQ(records[2].substr(0, 8), "104,0,0,");
        // The line's ends, on the index layer, whole (beside a minimum of 1e300 the line
        // is one paper point, and nothing is drawn).
        if (std::fabs(far) > 1e250) continue;
        std::vector<std::string> vertices;
        for (const std::string& r : records)
            if (r.rfind("  4,", 0) == 0) vertices.push_back(r);
        ASSERT_GE(vertices.size(), 2u);
        EXPECT_EQ(vertices.front(), "  4,7101," + paper(farLine.front().x, far) + "," + paper(farLine.front().y, -far) + "\r");
        EXPECT_EQ(vertices.back(), "  4,7101," + paper(farLine.back().x, far) + "," + paper(farLine.back().y, -far) + "\r");
    }
}

// Levels and minimum coordinates a hair beside and on the values three decimals print as
// zero: none is written "-0.000", every other one as "%.3f" prints it. Witness: Python
// reading each line's closing record and the title record, its float() of each field and
// its "%.3f" of each value given.
TEST_F(PlotterFile, LevelsAndMinimaNearZeroPrintWithoutASignedZero) {
    std::mt19937_64 rng(93227);
    const int32_t count = testsupport::RandomCaseCount(8);
    auto draw = [&rng] { return testsupport::DrawNearPrintedZero(rng); };
    std::string files, meant;
    for (int32_t n = 0; n < count; ++n) {
        std::vector<Line> lines;
        for (int k = 0; k < 6; ++k) {
            const double level = draw();
            lines.push_back({1, level, {{k * 3.0, 0}, {k * 3.0 + 2, 1}, {k * 3.0, 2}}});
            meant += FormatString("%.17g\n", level);
        }
        const double minX = draw(), minY = draw();
        meant += FormatString("%.17g\n%.17g\n", minX, minY);
        const std::string contours = WriteContours(lines);
        const std::string out = (m_dir / ("near" + std::to_string(n) + ".txt")).string();
        ASSERT_EQ(WritePlotterCommandFile(contours, out, minX, minY, 500, 0, 10, 1, {"BP1", 0, 0}, {}), 0);
        files += " '" + out + "'";
    }
    std::ofstream((m_dir / "meant.txt").string()) << meant;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> python(
        ::popen(("/usr/bin/python3 -c 'import sys\n"
                 "meant = iter(open(sys.argv[1]).read().split())\n"
                 "for name in sys.argv[2:]:\n"
                 "  recs = [r.split(b\",\") for r in open(name, \"rb\").read().split(b\"\\r\\n\")]\n"
                 "  fields = [r[-1] for r in recs if r[0].strip() == b\"5\"]\n"
                 "  fields += [r[5] for r in recs if r[0] == b\"101\"] + [r[6] for r in recs if r[0] == b\"101\"]\n"
                 "  for f in fields:\n"
                 "    t = f.decode(\"ascii\")\n"
                 "    m = \"%.3f\" % float(next(meant))\n"
                 "    print(t, repr(float(t)), m, repr(float(m)))\n"
                 "print(\"end\", len(list(meant)), 0, 0)\n"
                 "' '" + (m_dir / "meant.txt").string() + "'" + files)
                    .c_str(),
                 "r"),
        ::pclose);
    ASSERT_TRUE(python);
    std::string back;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, python.get())) > 0;) back.append(buffer, got);
    std::istringstream in(back);
    std::string text, read, want, wantRead;
    size_t fields = 0;
    for (; in >> text >> read >> want >> wantRead && text != "end"; ++fields) {
        SCOPED_TRACE("field " + std::to_string(fields) + " meant " + want);
        testsupport::ExpectPrintedAsMeant(text, read, want, wantRead);
    }
    EXPECT_EQ(text, "end");
    EXPECT_EQ(read, "0") << "values left that the files did not hold";
    EXPECT_EQ(fields, static_cast<size_t>(count) * 8);
}

// Base-point names are quoted fields: Python's csv reads each name record back as its
// nineteen fields, the name whole in the fifth, whatever quotes, commas or control
// characters the name holds (a quote as the full-width one, a control character a blank).
TEST_F(PlotterFile, BasePointNamesStayInTheirQuotedField) {
    struct Case {
        const char* name;  // CP932 bytes
        const char* read;  // as the field reads, UTF-8
    };
    const Case cases[] = {
        {"BP1", "BP1"},
        {"\"", "\xe2\x80\x9d"},
        {"A\"B", "A\xe2\x80\x9d" "B"},
        {"\"\"", "\xe2\x80\x9d\xe2\x80\x9d"},
        {"A\"", "A\xe2\x80\x9d"},
        {"A,B", "A,B"},
        {"A\",B", "A\xe2\x80\x9d,B"},
        {"A\rB", "A B"},
        {"A\nB\t", "A B "},
        {"\x91\xaa\"", "\xe6\xb8\xac\xe2\x80\x9d"},  // 測"
        {"\x81\x68X", "\xe2\x80\x9dX"},
        // half a character, at the end or before a quote, blank or comma, is left out
        {"AB\x91", "AB"},
        {"\x91\xaa\x91", "\xe6\xb8\xac"},
        {"A\x91\"", "A\xe2\x80\x9d"},
        {"A\x91\rB", "A B"},
        {"A\xe0,B", "A,B"},
    };
    const std::string contours = WriteContours({{1, 10.0, {Ground(0, 0), Ground(20, 0)}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(WritePlotterCommandFile(contours, Output(), 1000.0, 2000.0, 500, 0, 10.0, 1.0,
                                          {c.name, 1010.0, 2020.0}, {"No.2", 1000.0, 2000.0}),
                  0);
        const std::optional<std::string> fields = testsupport::CommandOutput(
            "/usr/bin/python3 -c 'import csv, sys\n"
            "rows = [r for r in csv.reader(open(sys.argv[1], encoding=\"cp932\", newline=\"\")) if r and r[0] == \"30\"]\n"
            "sys.stdout.buffer.write(\"|\".join(\"%d:%s\" % (len(r), r[4]) for r in rows).encode())' '" +
            Output() + "'");
        ASSERT_TRUE(fields.has_value());
        EXPECT_EQ(*fields, std::string("19:") + c.read + "|19:No.2");
    }
}

TEST_F(PlotterFile, FailuresGiveMinusOneAndLeaveNoPartialFile) {
    EXPECT_EQ(Write((m_dir / "missing.$$$").string()), -1);
    EXPECT_FALSE(fs::exists(Output()));
    const std::string contours = WriteContours({{1, 10.0, {Ground(0, 0), Ground(9, 9)}}});
    EXPECT_EQ(WritePlotterCommandFile(contours, (m_dir / "no folder" / "x.txt").string(), 0, 0, 500, 0, 10, 1,
                                      {}, {}),
              -1);
    // A full disk is not success.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(WritePlotterCommandFile(contours, "/dev/full", 0, 0, 500, 0, 10, 1, {}, {}), -1);
    }
    // A write failing half way keeps the file that was there.
    const std::string kept = (m_dir / "kept.txt").string();
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(
        kept, [&] { EXPECT_EQ(WritePlotterCommandFile(contours, kept, 0, 0, 500, 0, 10, 1, {}, {}), -1); }));
}

TEST(PlotterFileLevels, IndexContoursByAbsoluteLevel) {
    struct Case {
        double level, interval;
        bool index;
    };
    const Case kCases[] = {{10, 10, true},  {20, 10, true},   {25, 10, false}, {-20, 10, true},
                           {-25, 10, false}, {0, 10, true},   {9.9999999, 10, true}, {12.5, 2.5, true},
                           {12.6, 2.5, false}, {10, 0, false}};
    for (const Case& c : kCases)
        EXPECT_EQ(IsIndexContourLevel(c.level, c.interval), c.index) << c.level << " / " << c.interval;
}

TEST(PlotterFileDialog, EditsKeepTheOldValueForNothingOrLess) {
    EXPECT_EQ(ParsePlotterScale("1000", 500), 1000);
    EXPECT_EQ(ParsePlotterScale("0", 500), 500);
    EXPECT_EQ(ParsePlotterScale("-250", 500), 500);
    EXPECT_EQ(ParsePlotterScale("abc", 500), 500);
    EXPECT_EQ(ParsePlotterScale("99999999999", 500), 500);
    EXPECT_DOUBLE_EQ(ParsePlotterTolerance("2.5", 1.0), 2.5);
    EXPECT_DOUBLE_EQ(ParsePlotterTolerance("0", 1.0), 1.0);
    EXPECT_DOUBLE_EQ(ParsePlotterTolerance("-1", 1.0), 1.0);
    EXPECT_DOUBLE_EQ(ParsePlotterTolerance("nan", 1.0), 1.0);
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        EXPECT_EQ(ParsePlotterScale(bad, 500), 500) << bad;
        EXPECT_EQ(ParsePlotterTolerance(bad, 1.25), 1.25) << bad;
    }
    EXPECT_EQ(FormatPlotterScale(500), "   500");
    EXPECT_EQ(FormatPlotterTolerance(1.0, true), "    1.000");
    EXPECT_EQ(FormatPlotterTolerance(1.0, false), "   1.000");
    EXPECT_STREQ(PlotterPaperSize(6).name, "AK");
    EXPECT_STREQ(PlotterPaperSize(9).name, "A0");

    g_currentDataPath = "/surveys/site a/day1.RND";
    g_plotterPaper = 4;
    const PlotterFileDialogValues values = OpenPlotterFileDialog();
    EXPECT_EQ(values.path, "/surveys/site a/day1.txt");
    EXPECT_EQ(values.paper, 0);
    g_currentDataPath.clear();
}

TEST_F(PlotterFile, StartAsksBeforeReplacingAndReportsFailure) {
    g_contourLinesPath = WriteContours({{1, 10.0, {Ground(0, 0), Ground(50, 30), Ground(100, 0)}}});
    PlotterFileDialogValues values{500, 1.0, 0, Output()};
    std::ofstream(Output()) << "keep me";
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_FALSE(StartPlotterFileOutput(values, {}, {}));
    EXPECT_EQ(Bytes(Output()), "keep me");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].caption, "上書き確認");
    EXPECT_TRUE(StartPlotterFileOutput(values, {}, {}));  // default Yes
    EXPECT_NE(Bytes(Output()).find("105,0"), std::string::npos);
    EXPECT_FALSE(IsProgressWindowOpen());

    ClearRecordedMessages();
    values.path = (m_dir / "no folder" / "x.txt").string();
    EXPECT_TRUE(StartPlotterFileOutput(values, {}, {}));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ファイルが作成できませんでした。");
    EXPECT_EQ(RecordedMessages()[0].caption, "ファイル作成失敗");
    g_contourLinesPath.clear();
}

// The command's two clicks on the plan-grid survey (plan view at 10 pixels a metre).
#include "model/rnd_file.h"
#include "pointedit/point_array.h"
#include "shell/plotter_file_command.h"
#include "shell/tool_mode.h"
#include "view/view_state.h"
#include "view/projection.h"
#include "view/raster_primitives.h"

namespace {
class TraceBasePick : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        g_pointCapacity = 100;
        ASSERT_EQ(GrowPointBlock(100), 0);
        std::FILE* rnd = std::fopen(TestData("plan_grid.RND").c_str(), "rb");
        ASSERT_EQ(ReadRndText(rnd), 0);
        g_pointsPresent = -1;
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        g_viewportCenterX = 400;
        g_viewportCenterY = 300;
        g_viewCenterX = 1010;
        g_viewCenterY = 2010;
        g_viewScale = 10;
        g_birdsEyeOn = 0;
        g_heightScale = 1;
        g_projectionValid = 0;
        ClearRecordedMessages();
        SetPlotterFileDialogRunner([this](const PlotterBasePoint& a, const PlotterBasePoint& b) {
            m_calls.push_back({a, b});
            m_modeDuringDialog = g_pointEditState;
        });
    }
    void TearDown() override {
        SetPlotterFileDialogRunner(nullptr);
        ReleaseDataModel();
    }
    static int32_t ColOf(int32_t i) { return static_cast<int32_t>(std::lround(400 + (g_points[i].y - 2010) * 10)); }
    static int32_t RowOf(int32_t i) { return static_cast<int32_t>(std::lround(300 - (g_points[i].x - 1010) * 10)); }

    std::vector<std::pair<PlotterBasePoint, PlotterBasePoint>> m_calls;
    int32_t m_modeDuringDialog = 0;
};
}  // namespace

TEST_F(TraceBasePick, TwoClicksOpenTheDialogOnTheirPoints) {
    OnPlotterFileOutput();
    EXPECT_EQ(g_toolMode, MODE_POINT_EDIT);
    EXPECT_EQ(g_pointEditState, POINT_EDIT_PLOTTER_BASE);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "基準となる２点のランダム点を指定してください");

    PickTraceOutputBasePoints(5, 5, 0);  // nowhere near a point
    EXPECT_EQ(g_pickedPoint, 0);
    PickTraceOutputBasePoints(ColOf(1), RowOf(1), 0x04);  // Shift: ignored
    EXPECT_EQ(g_pickedPoint, 0);
    PickTraceOutputBasePoints(ColOf(1), RowOf(1), 0);
    EXPECT_EQ(g_pickedPoint, 1);
    PickTraceOutputBasePoints(ColOf(1), RowOf(1), 0);  // the same point again
    EXPECT_TRUE(m_calls.empty());
    PickTraceOutputBasePoints(ColOf(5), RowOf(5), 0);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_modeDuringDialog, POINT_EDIT_PLOTTER_BASE);
    EXPECT_EQ(m_calls[0].first.name, std::string(g_points[1].name));
    EXPECT_DOUBLE_EQ(m_calls[0].first.x, g_points[1].x);
    EXPECT_DOUBLE_EQ(m_calls[0].second.y, g_points[5].y);
    // After the dialog: no mode and no pick left marked.
    EXPECT_EQ(g_toolMode, MODE_NONE);
    EXPECT_EQ(g_pickedPoint, 0);
    EXPECT_EQ(g_pickedPoint2, 0);

    // The command given again while picking switches the mode off.
    OnPlotterFileOutput();
    OnPlotterFileOutput();
    EXPECT_EQ(g_toolMode, MODE_NONE);
}

// The fast rounding and text of the coordinates against printf itself: near-ties, binary
// values just beside a tie, signs, negative zero and large values.
TEST(PlotterFileNumbers, TenthsAsPrintfWritesThem) {
    std::vector<double> values = {0.0, -0.0, 0.05, 0.15, 0.25, 0.35, -0.35, 0.45, 1.25, 2.675, -2.675,
                                  -0.04, -0.05, 0.04999999999999999, 12345.65, 99999.95, -99999.95,
                                  1e14 + 0.25, 3e15, -7e16, 123456789.05};
    uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 40000; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const double tenths = static_cast<double>(static_cast<int64_t>(seed % 2000000001) - 1000000000) / 10;
        values.push_back(tenths + 0.05);                                  // a tie in decimal
        values.push_back(std::nextafter(tenths + 0.05, 1e300));            // just above it
        values.push_back(std::nextafter(tenths + 0.05, -1e300));           // just below it
        values.push_back(tenths + static_cast<double>(seed % 1000) / 1000);  // anywhere
    }
    for (double v : values) {
        char want[400];
        std::snprintf(want, sizeof want, "%.1lf", v);
        const double rounded = RoundToTenths(v);
        ASSERT_EQ(rounded, std::strtod(want, nullptr)) << want << " from " << v;
        ASSERT_EQ(std::signbit(rounded), want[0] == '-') << want;
        char got[400];
        *AppendTenths(got, rounded) = '\0';
        ASSERT_STREQ(got, want) << v;
    }
}

// Lines drawn on the tenth grid of the paper, each vertex 0.01 beside its tenth so that the
// rounding is never in doubt, with steps of exactly one, two and three tenths (the limits of
// the thinning) near the minimum and some 2,000 km of paper away from it. The witness counts
// in whole tenths: a vertex is dropped when it lies within one tenth of the last one kept,
// a segment drawn when it is longer than two tenths; turns are kept (the tolerance is below
// any turn of the grid) and runs straight on are thinned as the rule says.
TEST_F(PlotterFile, ThinningAtExactlyOneTenthHoldsEverywhereOnThePaper) {
    const int32_t count = testsupport::RandomCaseCount(40);
    std::mt19937_64 random(20261215);
    const double minX = 999937.125, minY = -1000021.5;
    auto tenthsText = [](int64_t k) {
        char t[64];
        std::snprintf(t, sizeof t, "%s%lld.%lld", k < 0 ? "-" : "", static_cast<long long>(std::llabs(k) / 10),
                      static_cast<long long>(std::llabs(k) % 10));
        return std::string(t);
    };
    for (int32_t c = 0; c < count; ++c) {
        SCOPED_TRACE(c);
        const bool straight = c % 2 == 0;
        struct Tenths {
            int64_t u, v;
        };
        const int64_t far = random() % 3 == 0 ? 0 : static_cast<int64_t>(random() % 200000000);
        Tenths at{far + static_cast<int64_t>(random() % 100), far / 3 + static_cast<int64_t>(random() % 100)};
        std::vector<Tenths> grid;
        const int n = 2 + static_cast<int>(random() % 300);
        for (int i = 0; i < n; ++i) {
            grid.push_back(at);
            static constexpr int kSteps[] = {0, 1, -1, 2, -2, 3, -3, 1, 2, 17};
            at.u += kSteps[random() % 10];
            at.v += kSteps[random() % 10];
        }
        Line line{static_cast<int16_t>(straight ? 3 : 1), 12.0, {}};
        for (const Tenths& t : grid)
            line.vertices.push_back({minX + (t.u / 10.0 + 0.01) / 20.0, minY + (t.v / 10.0 + 0.01) / 20.0});
        ASSERT_EQ(WritePlotterCommandFile(WriteContours({line}), Output(), minX, minY, 500, 0, 10.0, 1e-9,
                                          {"A", minX, minY}, {"B", minX, minY}),
                  0);
        std::vector<std::vector<std::string>> want;
        auto apart = [](const Tenths& a, const Tenths& b) {
            return std::llabs(a.u - b.u) > 1 || std::llabs(a.v - b.v) > 1;
        };
        auto text = [&](const Tenths& t) { return tenthsText(t.u) + "," + tenthsText(t.v); };
        auto segment = [&](const Tenths& p, const Tenths& q) {
            if (std::llabs(q.u - p.u) <= 2 && std::llabs(q.v - p.v) <= 2) return;
            char m[128];
            // printf's text of the midpoint as the writer holds it, two doubles of one decimal
            std::snprintf(m, sizeof m, "%.1f,%.1f", (static_cast<double>(p.u) / 10 + static_cast<double>(q.u) / 10) / 2,
                          (static_cast<double>(p.v) / 10 + static_cast<double>(q.v) / 10) / 2);
            want.push_back({text(p), m, text(q)});
        };
        if (straight) {
            for (size_t k = 1; k < grid.size(); ++k) segment(grid[k - 1], grid[k]);
        } else {
            std::vector<Tenths> kept{grid[0]};
            size_t replacedAt = 0;
            for (size_t i = 1; i < grid.size(); ++i) {
                const Tenths q = grid[i];
                if (!apart(q, kept.back())) continue;
                if (kept.size() >= 2 && replacedAt != i - 1) {
                    const Tenths a = kept[kept.size() - 2], b = kept.back();
                    const int64_t ux = a.u - b.u, uy = a.v - b.v, wx = q.u - b.u, wy = q.v - b.v;
                    if (ux * wy - uy * wx == 0 && ux * wx + uy * wy < 0) {
                        kept.back() = q;
                        replacedAt = i;
                        continue;
                    }
                }
                kept.push_back(q);
            }
            if (kept.size() == 2) {
                segment(kept[0], kept[1]);
            } else if (kept.size() > 2) {
                want.emplace_back();
                for (size_t k = 0; k < kept.size(); ++k) {
                    want.back().push_back(text(kept[k]));
                    if (want.back().size() == 199 && kept.size() - 1 - k > 1) want.push_back({text(kept[k])});
                }
            }
        }
        const std::vector<std::vector<std::string>> got = PieceTexts();
        EXPECT_EQ(got, want) << "far " << far;
    }
}

// Corners whose turn is exactly 45 or 90 degrees (steps along the eight compass directions
// of the tenth grid), anywhere on the paper up to 1,000 km from the minimum, with the
// tolerance exactly at the turn or a hair (1e-15 to 1e-3 degrees) either side. The closed
// form: the corner is thinned away exactly when its turn is at most the tolerance, written
// as a vertex of its own otherwise.
TEST_F(PlotterFile, ATurnExactlyAtTheToleranceIsThinnedAnywhereOnThePaper) {
    const int32_t count = testsupport::RandomCaseCount(6);
    std::mt19937_64 random(2026121607);
    static constexpr int kDirections[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    const double minX = -999983.375, minY = 1000011.25;
    for (int32_t c = 0; c < count; ++c) {
        const int turnSteps = 1 + c % 2;  // 45 or 90 degrees
        const double turn = 45.0 * turnSteps;
        const int side = static_cast<int>(random() % 3);  // at, a hair above, a hair below
        const double hair = std::pow(10.0, -15.0 + 12.0 * std::uniform_real_distribution<>(0, 1)(random));
        const double tolerance = side == 0 ? turn : side == 1 ? turn + hair : turn - hair;
        SCOPED_TRACE(testing::Message() << "case " << c << ", tolerance " << tolerance);
        std::vector<Line> lines;
        std::vector<std::string> corners;  // the corner's text as a written vertex
        for (int k = 0; k < 150; ++k) {
            const int64_t far = random() % 2 ? 0 : static_cast<int64_t>(random() % 400000000) - 200000000;
            const int64_t bu = far + static_cast<int64_t>(random() % 1000) - 500;
            const int64_t bv = -far / 2 + static_cast<int64_t>(random() % 1000) - 500;
            const int d = static_cast<int>(random() % 8);
            const int e = (d + (random() % 2 ? turnSteps : 8 - turnSteps)) % 8;
            const int64_t in = 20 + static_cast<int64_t>(random() % 3000), out = 20 + static_cast<int64_t>(random() % 3000);
            const int64_t tenths[3][2] = {{bu - in * kDirections[d][0], bv - in * kDirections[d][1]},
                                          {bu, bv},
                                          {bu + out * kDirections[e][0], bv + out * kDirections[e][1]}};
            Line line{1, 12.0, {}};
            for (const auto& t : tenths)
                line.vertices.push_back({minX + static_cast<double>(t[0]) / 200.0, minY + static_cast<double>(t[1]) / 200.0});
            lines.push_back(line);
            char text[96];
            std::snprintf(text, sizeof text, "%.1f,%.1f", static_cast<double>(bu) / 10, static_cast<double>(bv) / 10);
            corners.push_back(text);
        }
        ASSERT_EQ(WritePlotterCommandFile(WriteContours(lines), Output(), minX, minY, 500, 0, 10.0, tolerance,
                                          {"A", minX, minY}, {"B", minX, minY}),
                  0);
        const std::vector<std::vector<std::string>> got = PieceTexts();
        ASSERT_EQ(got.size(), lines.size());
        const bool thinned = turn <= tolerance;
        for (size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k].size(), 3u) << "line " << k;
            EXPECT_EQ(got[k][1] != corners[k], thinned) << "line " << k << ": corner " << corners[k] << ", written "
                                                        << got[k][1];
        }
    }
}
