#include "analysis/elevations_from_file.h"

#include <gtest/gtest.h>

#include "../support/bad_number_fields.h"
#include "../support/command_output.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <random>
#include <sstream>
#include <tuple>

#include "../support/hair_offsets.h"
#include "../support/jacksboro_grid.h"
#include "../support/random_count.h"
#include "../support/rnd_column_edges.h"
#include "../support/sanitizers.h"
#include "model/holes.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "model/tin_grid_builder.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "../support/test_data.h"

namespace fs = std::filesystem;

namespace {
double Plane(double x, double y) { return 0.3 * x - 0.2 * y + 50; }

// A 5 x 5 grid 10 m apart from (90, 190) on the plane above, its ring as the outline.
void PlaneGridTin() {
    InitDataModel();
    g_pointCapacity = 1000;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    auto node = [](int r, int c) { return r * 5 + c + 1; };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            RandomPoint p{};
            p.x = 90 + 10 * r;
            p.y = 190 + 10 * c;
            p.z = Plane(p.x, p.y);
            WritePoints()[++g_pointCount] = p;
        }
    SetPointEndMarker();
    g_pointsPresent = -1;
    g_outline.Reset();
    for (int c = 0; c < 5; ++c) g_outline.Append(node(0, c));
    for (int r = 1; r < 5; ++r) g_outline.Append(node(r, 4));
    for (int c = 3; c >= 0; --c) g_outline.Append(node(4, c));
    for (int r = 3; r >= 1; --r) g_outline.Append(node(r, 0));
    for (int32_t k = 1; k <= g_outline.Count(); ++k) WritePoints()[g_outline[k]].flags |= kPointFlagOutline;
    g_outline.Close();
    g_tinEdgeCapacity = 400;
    ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ASSERT_GT(g_tinEdgeCount, 0);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class ElevationsFromFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("elev_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        PlaneGridTin();
        g_editPoint = RandomPoint{};
    }
    void TearDown() override {
        ClearRecordedMessages();
        ReleaseDataModel();
        fs::remove_all(dir);
    }
    ArbitraryElevationSettings Settings(const std::string& in, const std::string& out) {
        ArbitraryElevationSettings s;
        s.inputPath = (dir / in).string();
        s.outputPath = (dir / out).string();
        s.inputChosen = s.outputChosen = true;
        return s;
    }
    fs::path dir;
};
}  // namespace

TEST_F(ElevationsFromFile, CsvLinesGetTheTinElevation) {
    WriteAll(dir / "in.csv", "100.5,200.25,P-1\r\n\"A 1\",x\n120,210,\"A 1\"\n500,500,FAR\n");
    ArbitraryElevationSettings s = Settings("in.csv", "out.csv");
    ASSERT_TRUE(ArbitraryElevationCalculate(s));
    char z[32];
    std::snprintf(z, sizeof z, "%.3f", Plane(100.5, 200.25));
    EXPECT_EQ(std::string(z), "40.100");
    // The damaged second line reads as 0, 0 (outside) and the far point is skipped.
    EXPECT_EQ(ReadAll(dir / "out.csv"), "100.500,200.250,40.100,P-1       \r\n"
                                        "120.000,210.000,44.000,A1        \r\n");
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "標高計算終了");
    EXPECT_EQ(g_pointCount, 25);  // nothing appended
}

TEST_F(ElevationsFromFile, AppendsOnlyComputedPoints) {
    WriteAll(dir / "in.csv", "100,200,IN\n500,500,FAR\n");
    ArbitraryElevationSettings s = Settings("in.csv", "out.rnd");
    s.outputFormat = 1;
    s.append = 1;
    s.outputAll = 1;
    ASSERT_EQ(CalcElevationsFromFile(s), 1);
    EXPECT_EQ(ReadAll(dir / "out.rnd"),
              "********************\r\n********************\r\n********************\r\n"
                  "********************\r\n********************\r\n"
                  "IN              100.0000        200.0000      40.000  0  0  0\r\n"
                  "FAR             500.0000        500.0000       0.000  1  0  0\r\n");
    ASSERT_EQ(g_pointCount, 26);
    EXPECT_STREQ(g_points[26].name, "IN");
    EXPECT_DOUBLE_EQ(g_points[26].z, 40);
    EXPECT_EQ(g_points[27].hidden, kEndMarker);
    EXPECT_EQ(g_dataChanged, -1);
}

// Blank lines (empty, blanks and tabs) between coordinates and at the end, with line ends
// of CR LF, LF and a CR alone: every coordinate gets its elevation, and the run is told
// finished without a warning naming the blank lines; a line that is no coordinate still is.
TEST_F(ElevationsFromFile, BlankLinesAreNoCoordinatesToWarnOf) {
    std::string rnd;
    for (int i = 0; i < 5; ++i) rnd += "********************\r\n";
    const std::string want = "100.000,200.000,40.000,A         \r\n120.000,210.000,44.000,B         \r\n";
    struct Case {
        int inputFormat;
        std::string text;
        std::string warnedLines;  // empty: no warning
    };
    const Case cases[] = {
        {0, "100,200,A\r\n\r\n120,210,B\r\n\r\n", ""},
        {0, "\n  \t\n100,200,A\n \n120,210,B\n\n\n", ""},
        {0, "100,200,A\r\r120,210,B\r \r", ""},
        {0, "100,200,A\r\n\r\nX,Y\r\n120,210,B\r\n", "行: 3"},
        {2, rnd + "A             100.0000        200.0000       0.000  0  0  0\r\n\r\n"
                  "B             120.0000        210.0000       0.000  0  0  0\r\n   \r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteAll(dir / "in.txt", c.text);
        ArbitraryElevationSettings s = Settings("in.txt", "out.csv");
        s.inputFormat = c.inputFormat;
        ClearRecordedMessages();
        ASSERT_TRUE(ArbitraryElevationCalculate(s));
        EXPECT_EQ(ReadAll(dir / "out.csv"), want);
        EXPECT_EQ(RecordedMessages().size(), c.warnedLines.empty() ? 1u : 2u);
        if (!c.warnedLines.empty() && RecordedMessages().size() == 2) {
            EXPECT_NE(RecordedMessages()[0].text.find(c.warnedLines + "\n"), std::string::npos) << RecordedMessages()[0].text;
        }
        EXPECT_EQ(RecordedMessages().back().text, "標高計算終了");
    }
}

// The points appended are plain new survey points, whatever tool last left its point in
// g_editPoint: not an outline vertex, not in a pick list or the change lock, drawn, with
// no work marks, when the point editor last held an outline corner picked into a list.
// Both input formats; the last coordinate stays in g_editPoint.
TEST_F(ElevationsFromFile, AppendedPointsCarryNothingOfTheLastEditedPoint) {
    WriteAll(dir / "in.csv", "100,200,A\n125.5,215.25,B\n");
    std::string rnd;
    for (int i = 0; i < 5; ++i) rnd += "********************\r\n";
    char line[128];
    for (const auto& [x, y, name] : {std::tuple{100.0, 200.0, "A"}, std::tuple{125.5, 215.25, "B"}}) {
        std::snprintf(line, sizeof line, "%-10s%14.4f  %14.4f  %10.3f  0  0  0\r\n", name, x, y, 7.0);
        rnd += line;
    }
    WriteAll(dir / "in.rnd", rnd);
    for (const int format : {0, 2}) {
        PlaneGridTin();
        RandomPoint left = g_points[1];
        ASSERT_NE(left.flags & kPointFlagOutline, 0);
        left.flags |= kPointFlagPickList | kPointFlagPickList2 | 0x80;
        left.hidden = 1, left.scratch = 1, left.multiUse = 7, left.screenX = 12, left.screenY = -4;
        left.invalid = 99, left.plotKind = 3, left.outside = 2;
        g_editPoint = left;
        ArbitraryElevationSettings s = Settings(format == 2 ? "in.rnd" : "in.csv", "out.csv");
        s.inputFormat = format;
        s.append = 1;
        ASSERT_EQ(CalcElevationsFromFile(s), 1) << format;
        ASSERT_EQ(g_pointCount, 27) << format;
        for (int32_t i = 26; i <= 27; ++i) {
            const RandomPoint& p = g_points[i];
            SCOPED_TRACE(::testing::Message() << "format " << format << " point " << i);
            EXPECT_EQ(p.flags, 0);
            EXPECT_EQ(p.hidden, 0);
            EXPECT_EQ(p.scratch, 0);
            EXPECT_EQ(p.multiUse, 0);
            EXPECT_EQ(p.invalid, 0);
            EXPECT_EQ(p.plotKind, 0);
            EXPECT_EQ(p.outside, 0);
            EXPECT_DOUBLE_EQ(p.z, Plane(p.x, p.y));
        }
        EXPECT_STREQ(g_points[27].name, "B");
        EXPECT_EQ(g_editPoint.x, 125.5);
        EXPECT_EQ(g_editPoint.y, 215.25);
        EXPECT_DOUBLE_EQ(g_editPoint.z, Plane(125.5, 215.25));
        EXPECT_EQ(g_points[28].hidden, kEndMarker);
    }
}

// With 計算されなかった座標も出力する on, coordinates on the TIN's corners and outline and a
// hair (1e-15 to 1e-3 m) inside it get the plane's height; those a hair outside it are told
// apart: no Z field in a CSV, the invalid flag in an RND, and never the plane's or a 0 read
// as ground. Both input and both output formats. Witness: the plane the grid was laid on.
TEST_F(ElevationsFromFile, CoordinatesJustOutsideTheTinAreWrittenAsNotComputed) {
    struct Query {
        double x, y;
        bool inside;
    };
    std::vector<Query> queries;
    for (const double hair : {0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3}) {
        queries.push_back({90 + hair, 190 + hair, false});   // a corner
        queries.push_back({90 + hair, 205, false});          // on and inside the outline's side
        queries.push_back({130 - hair, 230 - hair, false});  // the far corner
        queries.push_back({110, 210 + hair, false});         // an inner vertex
        queries.push_back({90 - hair, 205, false});          // outside, by the side's rounding too
        queries.push_back({130 + hair, 230, false});
        queries.push_back({110, 230 + hair, false});
    }
    for (const int inputFormat : {0, 2})
        for (const int outputFormat : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << inputFormat << " " << outputFormat);
            std::string in;
            if (inputFormat == 2)
                for (int i = 0; i < 5; ++i) in += "********************\r\n";
            for (size_t q = 0; q < queries.size(); ++q)
                in += inputFormat == 2 ? FormatString("Q%-7zu  %14.8f  %14.8f      12.500  0  0  0\r\n", q, queries[q].x,
                                                      queries[q].y)
                                       : FormatString("%.17g,%.17g,Q%zu\n", queries[q].x, queries[q].y, q);
            WriteAll(dir / "in.txt", in);
            ArbitraryElevationSettings s = Settings("in.txt", "out.txt");
            s.inputFormat = inputFormat;
            s.outputFormat = outputFormat;
            s.outputAll = 1;
            s.append = 1;
            ClearRecordedMessages();
            ASSERT_EQ(CalcElevationsFromFile(s), 1);
            std::istringstream out(ReadAll(dir / "out.txt"));
            std::string line;
            if (outputFormat == 1)
                for (int i = 0; i < 5; ++i) std::getline(out, line);
            int32_t appended = 0;
            for (size_t q = 0; q < queries.size(); ++q) {
                ASSERT_TRUE(std::getline(out, line)) << q;
                SCOPED_TRACE(line);
                // The coordinate as the line gives it (eight decimals in an RND); the TIN
                // covers the closed square of the grid.
                Query k = queries[q];
                if (inputFormat == 2) {
                    ASSERT_TRUE(ParseNumberField(FormatString("%.8f", k.x), &k.x));
                    ASSERT_TRUE(ParseNumberField(FormatString("%.8f", k.y), &k.y));
                }
                k.inside = k.x >= 90 && k.x <= 130 && k.y >= 190 && k.y <= 230;
                const std::string plane = FormatString("%.3f", Plane(k.x, k.y));
                if (outputFormat == 0) {
                    std::vector<std::string> fields;
                    std::stringstream split(line);
                    for (std::string f; std::getline(split, f, ',');) fields.push_back(f);
                    ASSERT_EQ(fields.size(), 4u);
                    EXPECT_EQ(fields[2], k.inside ? plane : std::string());
                } else {
                    ASSERT_GE(line.size(), 55u);
                    const std::string z = line.substr(42, 10), invalid = line.substr(54, 1);
                    EXPECT_EQ(invalid, k.inside ? "0" : "1");
                    const std::string kept = inputFormat == 2 ? "12.500" : "0.000";
                    EXPECT_EQ(z.substr(z.find_first_not_of(' ')), k.inside ? plane : kept);
                }
                appended += k.inside;
            }
            EXPECT_FALSE(std::getline(out, line));
            EXPECT_EQ(g_pointCount, 25 + appended);
            g_pointCount = 25;
            SetPointEndMarker();
        }
}

TEST_F(ElevationsFromFile, RefusedBeforeAnyFileIsOpened) {
    WriteAll(dir / "in.csv", "100,200,IN\n");
    fs::create_directories(dir / "sub");
    struct Case {
        ArbitraryElevationSettings s;
        const char* message;
    } cases[] = {
        {ArbitraryElevationSettings{}, "座標ファイルを選択してください。"},
        {[&] { auto s = Settings("in.csv", "x"); s.outputChosen = false; return s; }(), "出力ファイル名を指定してください。"},
        {Settings("in.csv", "in.csv"), "座標ファイルと出力ファイルが同じです。"},
        {Settings("in.csv", "sub/../in.csv"), "座標ファイルと出力ファイルが同じです。"},
        {Settings("in.csv", "./in.csv"), "座標ファイルと出力ファイルが同じです。"},
        {Settings("missing.csv", "out.csv"), "標高計算できませんでした。"},
    };
    for (const Case& c : cases) {
        ClearRecordedMessages();
        EXPECT_FALSE(ArbitraryElevationCalculate(c.s));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, c.message);
        EXPECT_EQ(ReadAll(dir / "in.csv"), "100,200,IN\n");
    }
}

TEST_F(ElevationsFromFile, CounterShownAfterTheEleventhPoint) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += std::to_string(100 + i) + ",200,P\n";
    WriteAll(dir / "in.csv", text);
    ASSERT_EQ(CalcElevationsFromFile(Settings("in.csv", "out.csv")), 1);
    EXPECT_EQ(g_progressCounter, "計算座標数[    11]");
}

TEST_F(ElevationsFromFile, RndInputSkipsItsHeadersAndReadsFieldsByColumn) {
    // A line cut before its elevation still places a point; one cut before its Y places
    // none, and is named.
    WriteAll(dir / "in.rnd", "100,200,H1\n100,200,H2\n100,200,H3\n100,200,H4\n100,200,H5\n"
                             "R1            100.0000        200.0000      12.000  0  0  0\n"
                             "R2            110.0000\n"
                             "R3\n"
                             "R4            100.0000        200.0000\n");
    ArbitraryElevationSettings s = Settings("in.rnd", "out.csv");
    s.inputFormat = 2;
    s.outputAll = 1;
    ClearRecordedMessages();
    ASSERT_EQ(CalcElevationsFromFile(s), 1);
    EXPECT_EQ(ReadAll(dir / "out.csv"), "100.000,200.000,40.000,R1        \r\n"
                                        "100.000,200.000,40.000,R4        \r\n");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("行: 7 8"), std::string::npos) << RecordedMessages()[0].text;
}

// An RND file as this tool (and the survey's own RND writer) writes it holds names of up to
// ten columns: read back as input, each comes back whole, as the survey's RND reader takes
// it, not cut to eight. A double-byte character ending in the tenth column stays; one
// begun there ends outside the name and is left out. Witness: the names as written.
TEST_F(ElevationsFromFile, RndInputNamesOfTenColumnsComeBackWhole) {
    struct Case {
        const char* columns;  // the ten name columns of the line
        const char* name;
    } cases[] = {
        {"ABCDEFGHIJ", "ABCDEFGHIJ"}, {"STA-12345 ", "STA-12345"}, {"P1        ", "P1"},
        {"ABCDEFGH\x82\xa0", "ABCDEFGH\x82\xa0"}, {"ABCDEFGHI\x82", "ABCDEFGHI"},
        {"\x93\x5f\x82\x50\x82\x51\x82\x52" "AB", "\x93\x5f\x82\x50\x82\x51\x82\x52" "AB"},
    };
    std::string rnd;
    for (int i = 0; i < 5; ++i) rnd += "********************\r\n";
    double x = 100;
    for (const Case& c : cases) {
        ASSERT_EQ(std::strlen(c.columns), 10u);
        rnd += c.columns + FormatString("%14.4f  %14.4f  %10.3f  0  0  0\r\n", x, 200.0, 12.0);
        x += 1;
    }
    WriteAll(dir / "in.rnd", rnd);
    ArbitraryElevationSettings s = Settings("in.rnd", "out.csv");
    s.inputFormat = 2;
    s.append = 1;
    ASSERT_EQ(CalcElevationsFromFile(s), 1);
    ASSERT_EQ(g_pointCount, 25 + static_cast<int32_t>(std::size(cases)));
    std::istringstream out(ReadAll(dir / "out.csv"));
    std::string line;
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_STREQ(g_points[26 + k].name, cases[k].name) << k;
        ASSERT_TRUE(std::getline(out, line));
        const std::string name = line.substr(line.rfind(',') + 1);
        EXPECT_EQ(name.substr(0, name.find_last_not_of(" \r") + 1), cases[k].name) << k;
    }
}

// A coordinate file as CSV writers write it: every field quoted, or only a name that holds a
// comma or a quote. Each line gives its coordinate and its whole name (blanks and quotes
// taken out, as from any name); quoted numbers were no numbers and the name was cut at its
// comma. Witness: Python's csv module writing the file.
TEST_F(ElevationsFromFile, QuotedCsvFieldsAsCsvWritersWriteThem) {
    const struct {
        const char* x;
        const char* y;
        const char* written;  // the name Python writes
        const char* name;     // the name the point holds
    } cases[] = {
        {"100", "200", "A,B", "A,B"}, {"110.5", "210.25", "P 1", "P1"}, {"120", "220", "Q\"x", "Qx"},
        {"105", "205", "", ""},        {"125.75", "195.5", ",,", ",,"},  {"101", "201", "N7", "N7"},
    };
    std::string rows = "rows = [";
    for (const auto& c : cases) rows += FormatString("(\"%s\", \"%s\", %s), ", c.x, c.y, c.written == std::string("Q\"x") ? "'Q\"x'" : FormatString("\"%s\"", c.written).c_str());
    rows += "]\n";
    WriteAll(dir / "write.py", "import csv, sys\n" + rows +
                                   "with open(sys.argv[1], 'w', newline='') as f:\n"
                                   "    csv.writer(f, quoting=csv.QUOTE_ALL).writerows(rows)\n"
                                   "    csv.writer(f).writerows(rows)\n");
    ASSERT_TRUE(testsupport::CommandOutput("/usr/bin/python3 '" + (dir / "write.py").string() + "' '" +
                                           (dir / "in.csv").string() + "'"))
        << "Python did not write the file";
    ArbitraryElevationSettings s = Settings("in.csv", "out.csv");
    s.append = 1;
    ClearRecordedMessages();
    ASSERT_EQ(CalcElevationsFromFile(s), 1);
    EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages().front().text;
    const int32_t n = static_cast<int32_t>(std::size(cases));
    ASSERT_EQ(g_pointCount, 25 + 2 * n);
    for (int32_t k = 0; k < 2 * n; ++k) {
        const auto& c = cases[k % n];
        const RandomPoint& p = g_points[26 + k];
        SCOPED_TRACE(::testing::Message() << (k < n ? "all quoted " : "quoted where needed ") << c.written);
        double x = 0, y = 0;
        ASSERT_TRUE(ParseNumberField(c.x, &x) && ParseNumberField(c.y, &y));
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, y);
        EXPECT_DOUBLE_EQ(p.z, Plane(x, y));
        EXPECT_STREQ(p.name, c.name);
    }
}

// A coordinate file saved as UTF-8 (a spreadsheet's "CSV UTF-8" puts a byte order mark
// before its first line; an editor may put none): the first line is a coordinate like any
// other, and its names reach the output and the survey in the CP932 the points hold. The
// mark made the first line "no number", skipped and told, and the names stayed UTF-8 bytes.
// Both input formats, both outputs, the points appended. Witness: the plane the grid was
// laid on; the names' CP932 bytes as Python's codec gives them (点２: 93 5F 82 51).
TEST_F(ElevationsFromFile, UnicodeFilesGiveTheirFirstLineAndTheirNames) {
    const std::string mark = "\xEF\xBB\xBF", utf8Name = "\xE7\x82\xB9\xEF\xBC\x92", cp932Name = "\x93\x5F\x82\x51";
    // The columns after a name of ten bytes.
    const auto rndColumns = [](double x, double y) { return FormatString("%14.4f  %14.4f  %10.3f  0  0  0\r\n", x, y, 12.0); };
    struct Case {
        const char* what;
        int32_t inputFormat;
        std::string input;
    };
    const Case cases[] = {
        {"csv with a mark", 1, mark + "100,200,P1\r\n120,210," + utf8Name + "\r\n"},
        {"csv without a mark", 1, "100,200,P1\r\n120,210," + utf8Name + "\r\n"},
        // The columns as the CP932 file had them: its name took four bytes, in UTF-8 six.
        {"rnd with a mark", 2,
         mark + "*\r\n*\r\n*\r\n*\r\n*\r\nP1        " + rndColumns(100, 200) + utf8Name + "      " +
             rndColumns(120, 210)},
    };
    for (const Case& c : cases)
        for (const int32_t outputFormat : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << " into " << (outputFormat ? "rnd" : "csv"));
            PlaneGridTin();
            WriteAll(dir / "in.txt", c.input);
            ArbitraryElevationSettings s = Settings("in.txt", "out.txt");
            s.inputFormat = c.inputFormat;
            s.outputFormat = outputFormat;
            s.append = 1;
            ClearRecordedMessages();
            ASSERT_EQ(CalcElevationsFromFile(s), 1);
            // No line was skipped and told.
            EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages().front().text;
            const std::string out = ReadAll(dir / "out.txt");
            const std::string csv =
                "100.000,200.000,40.000,P1        \r\n120.000,210.000,44.000," + cp932Name + "      \r\n";
            const std::string rnd = "P1              100.0000        200.0000      40.000  0  0  0\r\n" + cp932Name +
                                    "            120.0000        210.0000      44.000  0  0  0\r\n";
            // After the five header lines of 22 bytes.
            EXPECT_EQ(outputFormat == 0 ? out : out.substr(std::min(out.size(), size_t{5 * 22})),
                      outputFormat == 0 ? csv : rnd);
            ASSERT_EQ(g_pointCount, 27);
            EXPECT_STREQ(g_points[26].name, "P1");
            EXPECT_STREQ(g_points[27].name, cp932Name.c_str());
            EXPECT_DOUBLE_EQ(g_points[26].z, Plane(100, 200));
            EXPECT_DOUBLE_EQ(g_points[27].z, Plane(120, 210));
        }
}

TEST(ElevationsFromJacksboro, RndLinesOfTheGridReturnTheirOwnCoordinates) {
    jacksboro_grid::LoadWithTin();
    const fs::path dir = fs::temp_directory_path() / ("elevj_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ifstream grid(SurveyFile("jacksboro_grid.RND"), std::ios::binary);
    std::string line, input;
    for (int i = 0; i < 5 && std::getline(grid, line); ++i) input += line + "\n";
    std::vector<std::string> picked;
    for (int n = 1; std::getline(grid, line) && picked.size() < 1000; ++n) {
        const int r = (n - 1) / jacksboro_grid::kColumns, c = (n - 1) % jacksboro_grid::kColumns;
        if (r == 0 || c == 0 || c == jacksboro_grid::kColumns - 1 || n % 97 != 0) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        picked.push_back(line);
        input += line + "\n";
    }
    ASSERT_EQ(picked.size(), 1000u);
    WriteAll(dir / "in.RND", input);
    ArbitraryElevationSettings s;
    s.inputFormat = 2;
    s.outputFormat = 1;
    s.inputPath = (dir / "in.RND").string();
    s.outputPath = (dir / "out.RND").string();
    s.inputChosen = s.outputChosen = true;
    ASSERT_EQ(CalcElevationsFromFile(s), 1);
    std::istringstream out(ReadAll(dir / "out.RND"));
    for (int i = 0; i < 5; ++i) std::getline(out, line);
    for (const std::string& in : picked) {
        ASSERT_TRUE(std::getline(out, line));
        // Name, X, Y and Z columns as the grid has them.
        EXPECT_EQ(line.substr(0, 52), in.substr(0, 52));
    }
    EXPECT_FALSE(std::getline(out, line));
    fs::remove_all(dir);
    ReleaseDataModel();
}

TEST(CoordinateLines, FieldsReadAsFarAsTheyReach) {
    struct Case {
        const char* line;
        bool read;
        double x, y;
        const char* name;
    } cases[] = {
        {"100.5,200.25,P-1", true, 100.5, 200.25, "P-1"},
        {"1,2,\"A 1\",extra", true, 1, 2, "A1"},
        {" 1 , 2 ", true, 1, 2, ""},
        {"7", false, 0, 0, ""},
        {"abc,12x,", false, 0, 0, ""},
        {"", false, 0, 0, ""},
        {"1,2,ABCDEFGHIJKLMN", true, 1, 2, "ABCDEFGHIJK"},
        {"1,2,ABCDEFGHIJ\x82\xa0", true, 1, 2, "ABCDEFGHIJ"},  // no half character
        {"1,2,ABCDEFGHI\x82\xa0", true, 1, 2, "ABCDEFGHI\x82\xa0"},
    };
    for (const Case& c : cases) {
        RandomPoint p{};
        p.z = 9;
        EXPECT_EQ(ParseCoordinateCsvLine(c.line, &p), c.read) << c.line;
        if (!c.read) continue;
        EXPECT_EQ(p.x, c.x) << c.line;
        EXPECT_EQ(p.y, c.y) << c.line;
        EXPECT_EQ(p.z, 0) << c.line;
        EXPECT_STREQ(p.name, c.name) << c.line;
    }
}

// A name the point holds in eleven bytes is written in ten columns, in either output
// layout, cut before a double-byte character that does not fit whole: half of one would
// take the blank or line end after it for its second byte.
TEST(CoordinateLines, NamesAreWrittenWithoutHalfACharacter) {
    const struct {
        const char* name;
        const char* columns;
    } cases[] = {
        {"ABCDEFGHI\x82\xa0", "ABCDEFGHI "},
        {"ABCDEFGH\x82\xa0", "ABCDEFGH\x82\xa0"},
        {"ABCDEFGHIJK", "ABCDEFGHIJ"},
        {"\x93\x5f\x82\x50\x82\x51\x82\x52" "A\x82\x53", "\x93\x5f\x82\x50\x82\x51\x82\x52" "A "},
    };
    for (const auto& c : cases) {
        RandomPoint p{};
        std::strncpy(p.name, c.name, sizeof p.name - 1);
        p.x = 1;
        p.y = 2;
        p.z = 3;
        EXPECT_EQ(FormatElevationRndLine(p).substr(0, 10), c.columns) << c.name;
        const std::string csv = FormatElevationCsvLine(p);
        EXPECT_EQ(csv, "1.000,2.000,3.000," + std::string(c.columns) + "\r\n") << c.name;
    }
}

// Values a hair below zero, as the TIN gives a height or an input gives a coordinate: what
// prints as zero is written without a sign in the RND columns, as every RND writer does;
// what does not keeps its sign.
TEST(CoordinateLines, ValuesThatPrintAsZeroAreWrittenUnsigned) {
    const struct {
        double x, y, z;
        const char* columns;  // X, Y and Z as the RND layout writes them
    } cases[] = {
        {-0.0, -1e-15, -0.0, "        0.0000          0.0000       0.000"},
        {-0.00004999, -0.0000499999999, -0.0004999, "        0.0000          0.0000       0.000"},
        {-0.00005001, -0.0001, -0.0005001, "       -0.0001         -0.0001      -0.001"},
        {-999999.00004, 1e6 - 0.00004, -1e-9, "  -999999.0000    1000000.0000       0.000"},
    };
    for (const auto& c : cases) {
        RandomPoint p{};
        std::strcpy(p.name, "P");
        p.x = c.x;
        p.y = c.y;
        p.z = c.z;
        const std::string line = FormatElevationRndLine(p);
        EXPECT_EQ(line.substr(10, 42), c.columns) << line;
        RandomPoint back{};
        ASSERT_TRUE(ParseRndPointLine(line.substr(0, line.size() - 2), back)) << line;
        // Read back, a value has a sign only where the columns show one.
        const std::string cols = c.columns;
        EXPECT_EQ(std::signbit(back.x), cols.substr(0, 14).find('-') != std::string::npos) << line;
        EXPECT_EQ(std::signbit(back.y), cols.substr(16, 14).find('-') != std::string::npos) << line;
        EXPECT_EQ(std::signbit(back.z), cols.substr(32, 10).find('-') != std::string::npos) << line;
    }
}

// Each coordinate field of either input layout in turn replaced by a field that is no
// number: the line gives no coordinate; the same line with numbers does.
TEST(CoordinateLines, FieldThatIsNoNumberGivesNoCoordinate) {
    auto column = [](const std::string& text, size_t width) {
        return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
    };
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::to_string(k) + " [" + bad + "]");
            RandomPoint p{};
            if (k < 2 && bad.find(',') == std::string::npos) {
                const std::string csv = (k == 0 ? bad : "100.5") + "," + (k == 1 ? bad : "200.25") + ",P";
                EXPECT_FALSE(ParseCoordinateCsvLine(csv, &p)) << csv;
            }
            // A blank elevation is read as 0: the model gives the point its own.
            if (k == 2 && bad.find_first_not_of(' ') == std::string::npos) continue;
            if (bad.size() > 10) continue;
            const std::string rnd = "P         " + column(k == 0 ? bad : "100.0000", 14) + "  " +
                                    column(k == 1 ? bad : "200.0000", 14) + "  " + column(k == 2 ? bad : "12.000", 10) +
                                    "  0  0  0";
            EXPECT_FALSE(ParseCoordinateRndLine(rnd, &p)) << rnd;
        }
    }
    RandomPoint p{};
    EXPECT_TRUE(ParseCoordinateRndLine("P               100.0000        200.0000      12.000  0  0  0", &p));
    EXPECT_EQ(p.x, 100.0);
    EXPECT_EQ(p.y, 200.0);
    EXPECT_EQ(p.z, 12.0);
}

// An RND input line whose value fills its columns gives it whole; one whose value runs into
// the blanks around it gives no coordinate (cut to its columns it would be another place).
TEST(CoordinateLines, RndValuesWiderThanTheirColumnsGiveNoCoordinate) {
    for (const testsupport::RndColumnEdge& c : testsupport::RndColumnEdges()) {
        SCOPED_TRACE(c.what);
        RandomPoint p{};
        ASSERT_EQ(ParseCoordinateRndLine(c.line, &p), c.point) << c.line;
        if (!c.point) continue;
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.z, c.z);
    }
}

// A coordinate field of "nan", "inf" or beyond the largest double gives no coordinate: the
// line is neither written nor appended, and the message names it; the other lines are.
TEST_F(ElevationsFromFile, NonFiniteFieldsSkipTheirLineAndNameIt) {
    struct Case {
        int inputFormat;
        const char* bad;
    } cases[] = {
        {0, "nan,200,BAD"},  {0, "100,inf,BAD"},     {0, "1e400,200,BAD"}, {0, "100,-1e309,BAD"},
        {0, "NAN(1),200,B"}, {2, "BAD           nan             200.0000      12.000"},
        {2, "BAD           100.0000        -inf          12.000"},
        {2, "BAD           100.0000        200.0000      1e999"},
    };
    const std::string good0 = "100,200,IN", good2 = "IN            100.0000        200.0000      12.000";
    const std::string header = "*\n*\n*\n*\n*\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        const std::string good = c.inputFormat == 2 ? good2 : good0;
        const std::string head = c.inputFormat == 2 ? header : "";
        WriteAll(dir / "in.txt", head + good + "\n" + c.bad + "\n" + good + "\n");
        const int32_t before = g_pointCount;
        ArbitraryElevationSettings s = Settings("in.txt", "out.csv");
        s.inputFormat = c.inputFormat;
        s.append = 1;
        s.outputAll = 1;
        ClearRecordedMessages();
        ASSERT_EQ(CalcElevationsFromFile(s), 1);
        EXPECT_EQ(ReadAll(dir / "out.csv"), "100.000,200.000,40.000,IN        \r\n"
                                            "100.000,200.000,40.000,IN        \r\n");
        ASSERT_EQ(g_pointCount, before + 2);
        for (int32_t i = 1; i <= g_pointCount; ++i)
            EXPECT_TRUE(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z));
        EXPECT_TRUE(std::isfinite(g_editPoint.x) && std::isfinite(g_editPoint.y) && std::isfinite(g_editPoint.z));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const std::string line = c.inputFormat == 2 ? "行: 7" : "行: 2";
        EXPECT_NE(RecordedMessages()[0].text.find(line), std::string::npos) << RecordedMessages()[0].text;
        EXPECT_NE(RecordedMessages()[0].text.find(s.inputPath), std::string::npos);
    }
}

TEST_F(ElevationsFromFile, FuzzedRndFileOfNansAppendsNothing) {
    ArbitraryElevationSettings s;
    s.inputPath = TestData("damaged/elevations-from-file-nan.txt").c_str();
    s.outputPath = (dir / "out.csv").string();
    s.inputChosen = s.outputChosen = true;
    s.inputFormat = 2;
    s.append = 1;
    s.outputAll = 1;
    ClearRecordedMessages();
    ASSERT_EQ(CalcElevationsFromFile(s), 1);
    EXPECT_EQ(g_pointCount, 25);
    EXPECT_EQ(ReadAll(dir / "out.csv"), "");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("行: 6"), std::string::npos) << RecordedMessages()[0].text;
}

namespace {
// A 9 x 9 lattice 10 m apart from (x0, y0), each node moved up to 3 m as a survey's would be
// and rounded to the millimetre (near 0 to 1/1024 m, see ExactPlan), on bumpy ground; the
// ring as the outline.
void JitteredTin(double x0, double y0, std::mt19937_64& rng) {
    const double unit = x0 != 0 ? 1000 : 1024;
    constexpr int kSide = 9;
    std::uniform_real_distribution<double> jitter(-3, 3), bump(90, 110);
    InitDataModel();
    g_pointCapacity = 1000;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            RandomPoint p{};
            p.x = x0 + std::round((10 * r + jitter(rng)) * unit) / unit;
            p.y = y0 + std::round((10 * c + jitter(rng)) * unit) / unit;
            p.z = std::round(bump(rng) * 1000) / 1000;
            WritePoints()[++g_pointCount] = p;
        }
    SetPointEndMarker();
    g_pointsPresent = -1;
    auto node = [](int r, int c) { return r * kSide + c + 1; };
    g_outline.Reset();
    for (int c = 0; c < kSide; ++c) g_outline.Append(node(0, c));
    for (int r = 1; r < kSide; ++r) g_outline.Append(node(r, kSide - 1));
    for (int c = kSide - 2; c >= 0; --c) g_outline.Append(node(kSide - 1, c));
    for (int r = kSide - 2; r >= 1; --r) g_outline.Append(node(r, 0));
    for (int32_t k = 1; k <= g_outline.Count(); ++k) WritePoints()[g_outline[k]].flags |= kPointFlagOutline;
    g_outline.Close();
    g_tinEdgeCapacity = 1000;
    ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ASSERT_GT(g_tinEdgeCount, 0);
}

// Exact orientation of c against a->b: every coordinate here is a multiple of 2^-33 near
// 1e6 (all doubles there are) or is put on multiples of 2^-40 near 0, so the differences
// scaled to integers and their products fit 128 bits.
struct ExactPlan {
    double origin;
    int shift;
    __int128 Fixed(double v) const { return static_cast<__int128>(std::ldexp(v - origin, shift)); }
    int Orientation(const RandomPoint& a, const RandomPoint& b, double cx, double cy) const {
        const __int128 d = (Fixed(b.x) - Fixed(a.x)) * (Fixed(cy) - Fixed(a.y)) -
                           (Fixed(b.y) - Fixed(a.y)) * (Fixed(cx) - Fixed(a.x));
        return d > 0 ? 1 : d < 0 ? -1 : 0;
    }
    double Snap(double v) const { return origin != 0 ? v : std::ldexp(std::round(std::ldexp(v, shift)), -shift); }
};
}  // namespace

// Coordinates on every vertex, on and a hair (1e-15 to 1e-3 m) to either side of every
// side of the TIN, the outline's included, twins and points micrometres apart, near 0 and
// 1e6: the points the TIN holds (edges and corners included) and no others are appended,
// each with the height of the plane of a triangle that holds it. Witness: the triangles'
// own corners with an exact integer orientation and a long-double plane.
TEST_F(ElevationsFromFile, OnVerticesSidesAndTheOutlineExactlyAndAHairAside) {
    std::mt19937_64 rng(0xe1e7);
    // Each run a second or more under the sanitizers.
    const int32_t cases = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 1 : 2);
    for (int32_t run = 0; run < cases; ++run)
        for (const double origin : {0.0, 1e6}) {
            const ExactPlan exact{origin, origin != 0 ? 33 : 40};
            JitteredTin(origin, origin, rng);
            const int32_t surveyed = g_pointCount;
            struct Tri {
                RandomPoint a, b, c;
            };
            std::vector<Tri> triangles;
            for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
                const TinEdge& e = g_tinEdges[r];
                if (e.apexSearch == 0 || e.apexSearch == kNoApex) continue;
                const Tri t{g_points[std::abs(e.a)], g_points[std::abs(e.b)], g_points[std::abs(e.apexSearch)]};
                if (exact.Orientation(t.a, t.b, t.c.x, t.c.y) != 0) triangles.push_back(t);
            }
            // The queries: vertices, then points along every side and across it.
            std::vector<std::pair<double, double>> queries;
            for (int32_t i = 1; i <= surveyed; ++i) queries.push_back({g_points[i].x, g_points[i].y});
            std::uniform_real_distribution<double> unit(0, 1);
            for (const Tri& t : triangles)
                for (const auto& side : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}}) {
                    const double f = unit(rng) < 0.3 ? 0.5 : unit(rng);
                    const double dx = side.second.x - side.first.x, dy = side.second.y - side.first.y;
                    const double len = std::hypot(dx, dy);
                    const double hair = testsupport::DrawHairOffset(rng);
                    const double x = exact.Snap(side.first.x + f * dx - hair * dy / len);
                    const double y = exact.Snap(side.first.y + f * dy + hair * dx / len);
                    queries.push_back({x, y});
                    if (unit(rng) < 0.1) queries.push_back({x, y});  // a twin
                    if (unit(rng) < 0.1) queries.push_back({exact.Snap(x + 1e-6), y});
                }
            std::string input;
            char line[128];
            for (size_t q = 0; q < queries.size(); ++q) {
                std::snprintf(line, sizeof line, "%.17g,%.17g,Q%zu\n", queries[q].first, queries[q].second, q);
                input += line;
            }
            WriteAll(dir / "edges.csv", input);
            ArbitraryElevationSettings s = Settings("edges.csv", "edges_out.csv");
            s.append = 1;
            ASSERT_EQ(CalcElevationsFromFile(s), 1);
            std::map<size_t, double> got;
            for (int32_t i = surveyed + 1; i <= g_pointCount; ++i) {
                ASSERT_EQ(g_points[i].name[0], 'Q');
                got[std::strtoul(g_points[i].name + 1, nullptr, 10)] = g_points[i].z;
            }
            ASSERT_EQ(got.size(), static_cast<size_t>(g_pointCount - surveyed));
            size_t inside = 0;
            for (size_t q = 0; q < queries.size(); ++q) {
                const double x = queries[q].first, y = queries[q].second;
                bool held = false;
                long double best = 1e300L, z = 0;
                for (const Tri& t : triangles) {
                    const int turn = exact.Orientation(t.a, t.b, t.c.x, t.c.y);
                    if (exact.Orientation(t.a, t.b, x, y) * turn < 0 || exact.Orientation(t.b, t.c, x, y) * turn < 0 ||
                        exact.Orientation(t.c, t.a, x, y) * turn < 0)
                        continue;
                    held = true;
                    // Every holding triangle's plane must give the height, up to rounding.
                    using LD = long double;
                    const LD ux = LD(t.b.x) - t.a.x, uy = LD(t.b.y) - t.a.y, uz = LD(t.b.z) - t.a.z;
                    const LD wx = LD(t.c.x) - t.a.x, wy = LD(t.c.y) - t.a.y, wz = LD(t.c.z) - t.a.z;
                    const LD nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
                    const LD here = t.a.z - (nx * (LD(x) - t.a.x) + ny * (LD(y) - t.a.y)) / nz;
                    if (got.count(q)) best = std::min(best, std::fabs(here - LD(got[q])));
                    z = here;
                }
                ASSERT_EQ(got.count(q) != 0, held) << "origin " << origin << " query " << q << " (" << x - origin << ", "
                                                   << y - origin << ")";
                if (!held) continue;
                ++inside;
                EXPECT_LT(double(best), 1e-9) << "query " << q << " z " << got[q] << " plane " << double(z);
            }
            EXPECT_GT(inside, queries.size() / 2);
        }
}

// An RND output line must hold its values in the reader's columns: a wider value would
// shift every column after it and read back wrong. Values exactly at the widest the
// columns hold read back as written; a hair past them refuses the file before it is opened.
TEST_F(ElevationsFromFile, RndOutputValuesAtTheColumnLimits) {
    struct Case {
        const char* x;
        const char* y;
        bool fits;
        const char* xRead;  // the value as the written columns hold it
        const char* yRead;
    } const cases[] = {
        {"999999999.9999", "-99999999.9999", true, "999999999.9999", "-99999999.9999"},
        {"999999999.99994", "-99999999.99994", true, "999999999.9999", "-99999999.9999"},
        {"-99999999.9999", "999999999.9999", true, "-99999999.9999", "999999999.9999"},
        {"999999999.99996", "200", false, "", ""},
        {"1000000000", "200", false, "", ""},
        {"100", "-99999999.99996", false, "", ""},
        {"100", "-100000000", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + "," + c.y);
        WriteAll(dir / "in.csv", std::string("100,200,IN\n") + c.x + "," + c.y + ",EDGE\n");
        WriteAll(dir / "out.rnd", "old");
        ArbitraryElevationSettings s = Settings("in.csv", "out.rnd");
        s.outputFormat = 1;
        s.outputAll = 1;
        s.append = 1;
        ClearRecordedMessages();
        const int32_t before = g_pointCount;
        if (!c.fits) {
            EXPECT_FALSE(ArbitraryElevationCalculate(s));
            EXPECT_EQ(ReadAll(dir / "out.rnd"), "old");
            EXPECT_EQ(g_pointCount, before);  // nothing joined from a refused run
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text.rfind("座標値がファイルの桁数に収まらないため保存できません。", 0), 0u)
                << RecordedMessages()[0].text;
            continue;
        }
        ASSERT_EQ(CalcElevationsFromFile(s), 1);
        std::istringstream lines(ReadAll(dir / "out.rnd"));
        std::string line;
        for (int i = 0; i < 6; ++i) std::getline(lines, line);  // the header and IN
        ASSERT_TRUE(std::getline(lines, line));
        ASSERT_EQ(line.size(), 62u) << line;  // 63 bytes with CR LF
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        RandomPoint p{};
        ASSERT_TRUE(ParseRndPointLine(line, p)) << line;
        EXPECT_EQ(p.x, std::strtod(c.xRead, nullptr));
        EXPECT_EQ(p.y, std::strtod(c.yRead, nullptr));
        EXPECT_EQ(p.z, 0);
        EXPECT_STREQ(p.name, "EDGE");
    }
}

// Comma lines longer than 255 bytes, their X or Y (plain, quoted, in exponent form) padded
// with blanks so that it begins on every byte from 249 to 256, and a name running past that
// byte: each coordinate is the number written, not the part of it before byte 255 (a Y of
// 200.25 read as 200, an X of 1.055e2 as 1.055). Witness: the numbers as written, and the
// plane's height there.
TEST_F(ElevationsFromFile, CoordinatesPastTheTwoHundredAndFiftyFifthByteAreReadWhole) {
    struct Number {
        const char* text;
        double value;
    };
    const Number xs[] = {{"105.5", 105.5}, {"\"105.5\"", 105.5}, {"1.055e2", 105.5}};
    const Number ys[] = {{"200.25", 200.25}, {"\"200.25\"", 200.25}, {"2.0025E+2", 200.25}};
    std::string text, want;
    for (const bool padX : {true, false})
        for (size_t begin = 249; begin <= 256; ++begin)
            for (size_t k = 0; k < 3; ++k) {
                const std::string x = xs[k].text, y = ys[k].text;
                const std::string line = padX ? std::string(begin, ' ') + x + "," + y + ",P"
                                              : x + "," + std::string(begin - x.size() - 1, ' ') +
                                                    y + "," + std::string(300, 'N');
                ASSERT_EQ(line.find(padX ? x : y, padX ? 0 : x.size() + 1), begin);
                text += line + "\r\n";
                want += FormatString("%.3f,%.3f,%.3f,%s\r\n", xs[k].value, ys[k].value,
                                     Plane(xs[k].value, ys[k].value),
                                     padX ? "P         " : "NNNNNNNNNN");
            }
    WriteAll(dir / "in.csv", text);
    ClearRecordedMessages();
    ASSERT_TRUE(ArbitraryElevationCalculate(Settings("in.csv", "out.csv")));
    EXPECT_EQ(ReadAll(dir / "out.csv"), want);
    ASSERT_EQ(RecordedMessages().size(), 1u) << RecordedMessages()[0].text;
    EXPECT_EQ(RecordedMessages().back().text, "標高計算終了");
}

// Names of an RND input may hold commas (and a name of double-byte characters a trail byte
// 0x5C); Python's csv reads every written line back as four fields, the name whole in the
// fourth, the numbers to the decimals shown, a coordinate a hair below zero as 0.
TEST_F(ElevationsFromFile, CsvOutputOfCommaNamesReadsBackAsFourFields) {
    const struct {
        const char* column;  // the eight name columns of the input line
        const char* name;    // the name as the point holds it
        const char* x;
        const char* y;
    } cases[] = {
        {"A,B     ", "A,B", "100.0000", "200.0000"},
        {",       ", ",", "100.0005", "200.0015"},
        {",,,,,,,,", ",,,,,,,,", "129.9995", "229.9995"},
        {"\x83\x5c,\x95\x5c   ", "\x83\x5c,\x95\x5c", "110.0000", "210.0000"},
        {"        ", "", "120.0000", "220.0000"},
        {"P1      ", "P1", "-0.0004", "-0.0001"},
        {"a\"b,c\"  ", "ab,c", "125.0000", "195.0000"},
        {"\x83\x5c\x83\x5c\x83\x5c\x83\x5c", "\x83\x5c\x83\x5c\x83\x5c\x83\x5c", "95.0000",
         "195.0000"},
    };
    std::string in;
    for (int i = 0; i < 5; ++i) in += "********************\r\n";
    for (const auto& c : cases) in += FormatString("%s  %14s  %14s      12.000  0  0  0\r\n", c.column, c.x, c.y);
    WriteAll(dir / "in.rnd", in);
    ArbitraryElevationSettings s = Settings("in.rnd", "out.csv");
    s.inputFormat = 2;
    s.outputAll = 1;
    ASSERT_EQ(CalcElevationsFromFile(s), 1);
    const std::optional<std::string> seen = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import csv, io, sys\n"
        "rows = list(csv.reader(io.StringIO(open(sys.argv[1], \"rb\").read().decode(\"cp932\"), newline=\"\")))\n"
        "for r in rows: print(len(r), r[-1].rstrip(\" \").encode(\"cp932\").hex() or \"-\", *(f or \"-\" for f in r[:3]))\n' '" +
        (dir / "out.csv").string() + "'");
    ASSERT_TRUE(seen.has_value()) << "Python did not read the file";
    std::istringstream back(*seen);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t fields = 0;
        std::string hex, x, y, z;
        ASSERT_TRUE(back >> fields >> hex >> x >> y >> z) << back.str();
        EXPECT_EQ(fields, 4u);
        std::string want;
        for (unsigned char ch : std::string(c.name)) want += FormatString("%02x", ch);
        EXPECT_EQ(hex, want.empty() ? "-" : want);
        double wantX = 0, wantY = 0;
        ASSERT_TRUE(ParseNumberField(c.x, &wantX) && ParseNumberField(c.y, &wantY));
        auto shown = [](double v) {
            const std::string s = FormatString("%.3f", v);
            return s == "-0.000" ? std::string("0.000") : s;
        };
        EXPECT_EQ(x, shown(wantX));
        EXPECT_EQ(y, shown(wantY));
    }
    std::string more;
    EXPECT_FALSE(back >> more) << "more rows: " << more;
}

// A coordinate inside a hole of the TIN has no ground under it: written as one off the TIN
// (no Z in a CSV, flagged invalid in an RND, not appended), while the hole's sides and
// corners still take the ground beside them.
TEST_F(ElevationsFromFile, CoordinatesInsideAHoleAreWrittenAsNotComputed) {
    std::set<TriangleCorners> hole;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const int32_t v[3] = {std::abs(r.a), std::abs(r.b), std::abs(r.apexSearch)};
        const double cx = (g_points[v[0]].x + g_points[v[1]].x + g_points[v[2]].x) / 3;
        const double cy = (g_points[v[0]].y + g_points[v[1]].y + g_points[v[2]].y) / 3;
        if (cx > 100 && cx < 120 && cy > 200 && cy < 220) hole.insert(SortedCorners(v[0], v[1], v[2]));
    }
    ASSERT_EQ(hole.size(), 8u);
    SetHoleTriangles(hole);
    std::vector<std::pair<double, double>> queries;
    for (const double off : testsupport::HairOffsets())
        for (const double along : {205.0, 200.0, 220.0}) {
            queries.push_back({100 + off, along});
            queries.push_back({120 + off, along});
            queries.push_back({along - 100, 200 + off});
            queries.push_back({along - 100, 220 + off});
        }
    for (const int outputFormat : {0, 1}) {
        SCOPED_TRACE(outputFormat);
        std::string in;
        for (size_t q = 0; q < queries.size(); ++q)
            in += FormatString("%.17g,%.17g,Q%zu\n", queries[q].first, queries[q].second, q);
        WriteAll(dir / "in.txt", in);
        ArbitraryElevationSettings s = Settings("in.txt", "out.txt");
        s.outputFormat = outputFormat;
        s.outputAll = 1;
        s.append = 1;
        ASSERT_EQ(CalcElevationsFromFile(s), 1);
        std::istringstream out(ReadAll(dir / "out.txt"));
        std::string line;
        if (outputFormat == 1)
            for (int i = 0; i < 5; ++i) std::getline(out, line);
        int32_t appended = 0, holed = 0;
        for (size_t q = 0; q < queries.size(); ++q) {
            ASSERT_TRUE(std::getline(out, line)) << q;
            SCOPED_TRACE(line);
            const auto [x, y] = queries[q];
            const bool ground = !(x > 100 && x < 120 && y > 200 && y < 220);
            const std::string plane = FormatString("%.3f", Plane(x, y));
            if (outputFormat == 0) {
                std::vector<std::string> fields;
                std::stringstream split(line);
                for (std::string f; std::getline(split, f, ',');) fields.push_back(f);
                ASSERT_EQ(fields.size(), 4u);
                EXPECT_EQ(fields[2], ground ? plane : std::string());
            } else {
                ASSERT_GE(line.size(), 55u);
                EXPECT_EQ(line.substr(54, 1), ground ? "0" : "1");
            }
            appended += ground;
            holed += !ground;
        }
        EXPECT_GE(holed, 16);
        EXPECT_EQ(g_pointCount, 25 + appended);
        g_pointCount = 25;
        SetPointEndMarker();
    }
}
