// The mesh as text: the grid import with its TIN, the clipboard tables and the RND/.TRI
// output of the nodes.
#include "volume/mesh_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <random>
#include <set>
#include <sstream>

#include "../support/bad_number_fields.h"
#include "../support/file_size_limit.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "../support/survey_data.h"
#include "contour/elevation_table.h"
#include "mesh_test_support.h"
#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "model/tin_query.h"
#include "model/tri_file.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "volume/mesh_data.h"
#include "volume/tin_to_tin.h"
#include "volume_test_support.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string TabsToCommas(std::string s) {
    for (char& ch : s)
        if (ch == '\t') ch = ',';
    return s;
}

// Every TIN record's search-side triangle is counter-clockwise on the map, and border
// records carry "none" in the back slot only.
void ExpectBuilderConvention() {
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& t = g_tinEdges[e];
        ASSERT_NE(t.apexSearch, kNoApex) << e;
        EXPECT_GT(voltest::MapCross(t.a, t.b, t.apexSearch), 0) << e;
        if (t.apexBack != kNoApex) {
            EXPECT_LT(voltest::MapCross(t.a, t.b, t.apexBack), 0) << e;
        }
    }
}

class MeshTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        m_folder = voltest::FreshFolder("mesh_text");
    }
    void TearDown() override { ReleaseDataModel(); }
    fs::path m_folder;
};

TEST(MeshTextField, MarksNamesAndValidity) {
    struct Case {
        const char* field;
        double z;
        bool invalid;
        const char* name;
    };
    const Case cases[] = {
        {"", 0, true, ""},          {"  ", 0, true, ""},        {"12.5", 12.5, false, ""},
        {"12.5C", 12.5, false, "_C"}, {"12.5*", 12.5, true, ""},  {"9999", 0, false, "_W"},
        {"9999.0004", 0, false, "_W"}, {"9999.01", 9999.01, false, ""}, {"7f", 7, false, "_F"},
        {"*3n", 3, true, "_N"},     {"4cH", 4, false, "_H"},    {"-2.25w*", -2.25, true, "_W"},
        {"1e2", 100, false, ""},
    };
    for (const Case& c : cases) {
        const MeshTextField f = ParseMeshTextField(c.field);
        EXPECT_DOUBLE_EQ(f.z, c.z) << c.field;
        EXPECT_EQ(f.invalid, c.invalid) << c.field;
        EXPECT_EQ(f.name, c.name) << c.field;
    }
}

// 9999 within a thousandth is the water mark: 9999.001 and 9998.999 are within it, though
// their doubles lie a rounding beyond, and once read as elevations. Witness: the fields'
// decimals.
TEST(MeshTextField, WaterMarkWithinAThousandthOnBothSides) {
    struct Case {
        const char* field;
        bool water;
    } const cases[] = {{"9999", true},        {"9999.001", true},     {"9998.999", true},    {"9999.0009", true},
                       {"9998.9991", true},   {"9999.0011", false},   {"9998.9989", false},  {"9999.00100001", false},
                       {"9998.99899999", false}, {"9998.999*", true}, {"9998.999h", true},   {"-9999", false}};
    for (const Case& c : cases) {
        const MeshTextField f = ParseMeshTextField(c.field);
        if (c.water) {
            EXPECT_EQ(f.z, 0) << c.field;
            EXPECT_TRUE(f.name == "_W" || f.name == "_H") << c.field;
        } else {
            EXPECT_NE(f.z, 0) << c.field;
            EXPECT_EQ(f.name, "") << c.field;
        }
    }
}

TEST_F(MeshTextTest, KeyedHeaderPlacesTheGrid) {
    AppendSliceLevel(4.5, 1);  // a level of the survey the mesh replaces
    const fs::path path = m_folder / "keyed.csv";
    WriteText(path,
              "Ox=10,Oy=20,Rotate=0,l_len=40,w_len=20,l_pich=20,w_pich=10\r\n"
              "1,2,3\r\n4,5,6\r\n7,8,9\r\n");
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), 0);
    ASSERT_EQ(g_pointCount, 9);
    struct Case {
        int32_t number;
        double x, y, z;
    };
    const Case cases[] = {{1, 10, 20, 1}, {3, 50, 20, 3}, {7, 10, 40, 7}, {5, 30, 30, 5}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(g_points[c.number].x, c.x) << c.number;
        EXPECT_DOUBLE_EQ(g_points[c.number].y, c.y) << c.number;
        EXPECT_DOUBLE_EQ(g_points[c.number].z, c.z) << c.number;
    }
    EXPECT_EQ(g_points[10].hidden, kEndMarker);
    EXPECT_NE(g_pointsPresent, 0);
    EXPECT_NE(g_tinPresent, 0);
    EXPECT_EQ(CheckBadTriangles(0), 0);
    EXPECT_EQ(g_sliceLevelCount, 0);
}

// An empty header field, bare or after its key, is 0 as a missing one is: the grid lies
// where the closed form puts it with 0 there. An empty extent or pitch is then refused as a
// zero one is.
TEST_F(MeshTextTest, EmptyHeaderFieldsReadAsZero) {
    struct Case {
        const char* header;
        double ox, oy, degrees;
    };
    const Case cases[] = {
        {"Ox=10,Oy=20,Rotate=,l_len=40,w_len=20,l_pich=20,w_pich=10", 10, 20, 0},
        {"10,20,,40,20,20,10", 10, 20, 0},
        {",20,30,40,20,20,10", 0, 20, 30},
        {"Ox= ,Oy=-5,Rotate=30,l_len=40,w_len=20,l_pich=20,w_pich=10", 0, -5, 30},
        {"1e6, \t,-30,40,20,20,10", 1e6, 0, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ClearRecordedMessages();
        const fs::path path = m_folder / "empty.csv";
        WriteText(path, std::string(c.header) + "\r\n1,2,3\r\n4,5,6\r\n7,8,9\r\n");
        const bool imported = ImportMeshText(path.string(), kMeshTextLowest, 0) == 0;
        EXPECT_TRUE(imported);
        EXPECT_TRUE(RecordedMessages().empty());
        if (!imported) continue;
        ASSERT_EQ(g_pointCount, 9);
        const double t = c.degrees * M_PI / 180;
        for (int32_t k = 1; k <= 9; ++k) {
            const double a = ((k - 1) % 3) * 20.0, b = ((k - 1) / 3) * 10.0;
            EXPECT_NEAR(g_points[k].x, c.ox + a * std::cos(t) + b * std::sin(t), 1e-9) << k;
            EXPECT_NEAR(g_points[k].y, c.oy - a * std::sin(t) + b * std::cos(t), 1e-9) << k;
            EXPECT_EQ(g_points[k].z, k) << k;
        }
    }
    for (const char* header : {"10,20,0,,20,20,10", "Ox=10,Oy=20,Rotate=0,l_len=40,w_len=20,l_pich=,w_pich=10"}) {
        SCOPED_TRACE(header);
        ClearRecordedMessages();
        const fs::path path = m_folder / "empty.csv";
        WriteText(path, std::string(header) + "\r\n1,2,3\r\n");
        EXPECT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), -1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "メッシュ幅、もしくはメッシュピッチの値が不正です。");
        EXPECT_EQ(g_pointCount, 9);
    }
}

// The clipboard table saved as it is, with its tabs, is refused telling the tabs and the
// line, the loaded survey kept; a header mended to commas over rows still tabbed names
// the first row. Read as any other number fault before.
TEST_F(MeshTextTest, TableSavedWithItsTabsIsToldSo) {
    meshtest::LayMesh(-120.25, 340.5, 17.25, 60, 40, 20, 10, [](int32_t c, int32_t r) { return 50 + c * 1.25 - r * 0.5; });
    const std::string table = MeshElevationTable(MeshClipboardValues{});
    voltest::MakeGridTin(2, 2, 10, [](double, double) { return 5.0; });
    const int32_t points = g_pointCount, edges = g_tinEdgeCount;
    const size_t headerEnd = table.find('\n') + 1;
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {table, 1},
        {TabsToCommas(table.substr(0, headerEnd)) + table.substr(headerEnd), 2},
        {"0,0,0,20,20,10,10\r\n1,2,3\r\n4,5,6\r\n7\t8\t9\r\n", 4},
        {"0\t0\t0\t20\t10\t10\t10\r\n1,2,3\r\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ClearRecordedMessages();
        const fs::path path = m_folder / "tabs.csv";
        WriteText(path, c.text);
        EXPECT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), -1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "メッシュテキストの " + std::to_string(c.line) +
                                                  " 行目の値がタブで区切られています。値はカンマで区切ってください。");
        EXPECT_EQ(g_pointCount, points);
        EXPECT_EQ(g_tinEdgeCount, edges);
    }
}

TEST_F(MeshTextTest, MissingValuesTakeTheRuleAndStayInvalid) {
    const fs::path path = m_folder / "missing.csv";
    // Row 2 is short, row 3 is missing from the file; 12.5* is an invalid value.
    WriteText(path, "0,0,0,20,20,10,10\n1,2,3\n4,,12.5*\n");
    struct Case {
        int32_t rule;
        double given;
        double want;
    };
    const Case cases[] = {{kMeshTextLowest, 0, 1}, {kMeshTextHighest, 0, 4}, {kMeshTextGiven, 7.5, 7.5}};
    for (const Case& c : cases) {
        ASSERT_EQ(ImportMeshText(path.string(), c.rule, c.given), 0) << c.rule;
        ASSERT_EQ(g_pointCount, 9);
        for (int32_t k : {5, 6, 7, 8, 9}) {
            EXPECT_EQ(g_points[k].invalid, 1) << k;
            EXPECT_DOUBLE_EQ(g_points[k].z, c.want) << c.rule << " point " << k;
        }
        EXPECT_EQ(g_points[4].invalid, 0);
        EXPECT_DOUBLE_EQ(g_points[4].z, 4);
    }
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(MeshTextTest, NoValidElevationGivesZeroAndSaysSo) {
    const fs::path path = m_folder / "empty.csv";
    WriteText(path, "0,0,0,10,10,10,10\r\n,\r\n*5,3*\r\n");
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextHighest, 0), 0);
    for (int32_t k = 1; k <= 4; ++k) {
        EXPECT_EQ(g_points[k].invalid, 1);
        EXPECT_EQ(g_points[k].z, 0) << k;
    }
    ASSERT_EQ(RecordedMessages().size(), 1u);
}

TEST_F(MeshTextTest, BadHeaderIsRefusedAndTheLoadedDataKept) {
    voltest::MakeGridTin(2, 2, 10, [](double, double) { return 5.0; });
    AppendSliceLevel(4.5, 1);
    const int32_t points = g_pointCount, edges = g_tinEdgeCount;
    // The header, or the header and its rows; a line's number is named when a row is at fault.
    const char* headers[] = {"0,0,0,0,20,10,10", "0,0,0,20,20,-1,10", "0,0,0,20", "",
                             "0,0,0,nan,20,10,10", "0,0,0,1e12,1e12,0.001,0.001",
                             "0,0,0,5,30,10,10",  // one column: no triangle
                             "0,0,0,30,5,10,10",  // one row
                             "1e308,0,0,1e308,20,1e308,10",  // the far nodes lie beyond any number
                             "0,0,0,10,10,10,10\r\n1,2\r\n3,1e400",
                             "0,0,0,10,10,10,10\r\n1,-1e999"};
    for (const char* header : headers) {
        ClearRecordedMessages();
        const fs::path path = m_folder / "bad.csv";
        WriteText(path, std::string(header) + "\r\n1,2,3\r\n");
        EXPECT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), -1) << header;
        ASSERT_EQ(RecordedMessages().size(), 1u) << header;
        const std::string rowAtFault = std::strstr(header, "1e400") ? "3 行目" : std::strstr(header, "1e999") ? "2 行目" : "";
        if (!rowAtFault.empty()) {
            EXPECT_NE(RecordedMessages()[0].text.find(rowAtFault), std::string::npos) << header;
        }
        EXPECT_EQ(g_pointCount, points);
        EXPECT_EQ(g_tinEdgeCount, edges);
        EXPECT_EQ(g_points[1].z, 5.0);
        EXPECT_EQ(g_sliceLevelCount, 1);
    }
    EXPECT_EQ(ImportMeshText((m_folder / "no such file.csv").string(), 1, 0), -1);
}

// Whichever block cannot grow (the points', the TIN's, or one after them), the import
// either ends whole or is told and leaves the loaded points, their TIN and outline as they
// were. The TIN's block failing after the points were replaced once left the new points
// without a TIN and the survey lost. (A grid of 110 x 110 outgrows both blocks' first
// sizes.)
TEST_F(MeshTextTest, ABlockThatCannotGrowKeepsTheLoadedSurvey) {
    std::string text = "0,0,0,1090,1090,10,10\r\n";
    for (int32_t r = 0; r < 110; ++r) {
        for (int32_t c = 0; c < 110; ++c) text += FormatString("%d.5,", 100 + r + c);
        text += "\r\n";
    }
    const fs::path path = m_folder / "big.csv";
    WriteText(path, text);
    for (int32_t successes = 0; successes < 4; ++successes) {
        voltest::MakeGridTin(2, 2, 10, [](double x, double y) { return 5 + x + 2 * y; });
        for (int32_t p : {1, 3, 9, 7}) g_outline.Append(p);
        const int32_t points = g_pointCount, edges = g_tinEdgeCount;
        std::vector<RandomPoint> before(g_points + 1, g_points + points + 1);
        std::vector<TinEdge> tin(g_tinEdges + 1, g_tinEdges + edges + 1);
        ClearRecordedMessages();
        InjectAllocationFailures(successes, 1);
        const int32_t result = ImportMeshText(path.string(), kMeshTextLowest, 0);
        InjectAllocationFailures(-1, 0);
        if (result == 0) {
            EXPECT_EQ(g_pointCount, 12100) << successes;
            EXPECT_EQ(g_points[12100].z, 318.5) << successes;
            EXPECT_GT(g_tinEdgeCount, 0) << successes;
            continue;
        }
        EXPECT_EQ(RecordedMessages().size(), 1u) << successes;
        ASSERT_EQ(g_pointCount, points) << successes;
        ASSERT_EQ(g_tinEdgeCount, edges) << successes;
        EXPECT_NE(g_tinPresent, 0) << successes;
        EXPECT_EQ(g_outline.Count(), 4) << successes;
        for (int32_t k = 1; k <= points; ++k) {
            EXPECT_EQ(g_points[k].x, before[k - 1].x) << successes << " " << k;
            EXPECT_EQ(g_points[k].z, before[k - 1].z) << successes << " " << k;
        }
        for (int32_t e = 1; e <= edges; ++e) {
            EXPECT_EQ(g_tinEdges[e].a, tin[e - 1].a) << successes << " " << e;
            EXPECT_EQ(g_tinEdges[e].apexSearch, tin[e - 1].apexSearch) << successes << " " << e;
        }
    }
}

// A header field or a value field whose text besides its marks is no number: the file is
// refused naming its line, and the loaded points and TIN stay. Marks around a number are
// read as before.
TEST_F(MeshTextTest, FieldsThatAreNoNumbersAreRefusedWithTheirLine) {
    voltest::MakeGridTin(2, 2, 10, [](double, double) { return 5.0; });
    const int32_t points = g_pointCount, edges = g_tinEdgeCount;
    const std::string header = "Ox=0,Oy=0,Rotate=0,l_len=20,w_len=10,l_pich=10,w_pich=10";
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        if (bad.find(',') != std::string::npos || bad.find_first_not_of(' ') == std::string::npos) continue;
        for (int spot = 0; spot < 9; ++spot) {
            // 0..6: the header fields (keyed or not); 7, 8: a value of rows 1 and 2.
            std::string head = header, rows = "1,2,3\r\n4,5*,6\r\n";
            if (spot < 7) {
                std::vector<std::string> f;
                size_t at = 0;
                for (int k = 0; k < 7; ++k) {
                    const size_t comma = head.find(',', at);
                    f.push_back(head.substr(at, comma - at));
                    at = comma + 1;
                }
                f[spot] = spot % 2 ? f[spot].substr(0, f[spot].find('=') + 1) + bad : bad;
                head.clear();
                for (int k = 0; k < 7; ++k) head += (k ? "," : "") + f[k];
            } else {
                rows = spot == 7 ? "1," + bad + ",3\r\n4,5,6\r\n" : "1,2,3\r\n4,5," + bad + "W\r\n";
            }
            SCOPED_TRACE(std::to_string(spot) + " [" + bad + "]");
            ClearRecordedMessages();
            const fs::path path = m_folder / "bad.csv";
            WriteText(path, head + "\r\n" + rows);
            EXPECT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), -1);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            const std::string line = spot < 7 ? "1 行目" : spot == 7 ? "2 行目" : "3 行目";
            EXPECT_EQ(RecordedMessages()[0].text, "メッシュテキストの " + line + "に数値でない値があります。");
            EXPECT_EQ(g_pointCount, points);
            EXPECT_EQ(g_tinEdgeCount, edges);
            EXPECT_EQ(g_points[1].z, 5.0);
        }
    }
    // Marks before or after the number.
    const fs::path path = m_folder / "marks.csv";
    WriteText(path, header + "\r\nC12.5,2.5h,*3\r\n 4 ,w5,6F*\r\n");
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), 0);
    EXPECT_EQ(g_points[1].z, 12.5);
    EXPECT_STREQ(g_points[1].name, "_C");
    EXPECT_EQ(g_points[2].z, 2.5);
    EXPECT_EQ(g_points[5].z, 5);
    EXPECT_EQ(g_points[6].invalid, 1);
}

// A value past the header's columns, or a row past its rows, would be dropped without a
// word: the file is refused naming that line, and the loaded points and TIN stay. Empty
// fields and lines at the ends, as the clipboard table leaves them, are no values.
TEST_F(MeshTextTest, ValuesBeyondTheHeadersGridAreRefusedWithTheirLine) {
    voltest::MakeGridTin(2, 2, 10, [](double, double) { return 5.0; });
    const int32_t points = g_pointCount, edges = g_tinEdgeCount;
    // Three columns and two rows.
    const std::string header = "Ox=0,Oy=0,Rotate=0,l_len=20,w_len=10,l_pich=10,w_pich=10\r\n";
    struct Case {
        const char* rows;
        int32_t line;  // 0: read
    } const cases[] = {
        {"1,2,3,4\r\n4,5,6\r\n", 2},
        {"1,2,3\r\n4,5,6,7\r\n", 3},
        {"1,2,3\r\n4,5,6, *\r\n", 3},
        {"1,2,3\r\n4,5,6\r\n7,8,9\r\n", 4},
        {"1,2,3\r\n4,5,6\r\n\r\n\r\n7\r\n", 6},
        {"1,2,3\r\n4,5,6\n\n,,\n 8", 6},
        {"1,,,9\r\n4,5,6\r\n", 2},
        // The clipboard table turned: columns listed as lines of rows.
        {"3,6\r\n2,5\r\n1,4\r\n", 4},
        {"1,2,3,\r\n4,5,6,\r\n", 0},
        {"1,2,3, \t\r\n4,5,6\r\n\r\n,,,\r\n \r\n", 0},
        {"1,2,3\r\n4,5,6", 0},
        {"1,2\r\n", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rows);
        ClearRecordedMessages();
        const fs::path path = m_folder / "counts.csv";
        WriteText(path, header + k.rows);
        if (k.line == 0) {
            ASSERT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), 0);
            EXPECT_EQ(g_pointCount, 6);
            EXPECT_TRUE(RecordedMessages().empty());
            voltest::MakeGridTin(2, 2, 10, [](double, double) { return 5.0; });
            continue;
        }
        EXPECT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), -1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text.rfind("メッシュテキストの " + std::to_string(k.line) + " 行目", 0), 0u)
            << RecordedMessages()[0].text;
        EXPECT_EQ(g_pointCount, points);
        EXPECT_EQ(g_tinEdgeCount, edges);
        EXPECT_EQ(g_points[1].z, 5.0);
    }
}

TEST_F(MeshTextTest, ShortRowsAreEmptyUnlessTheyHoldANumber) {
    // Two columns of four rows: "7" without a line break at the end.
    const fs::path path = m_folder / "short.csv";
    WriteText(path, "0,0,0,10,30,10,10\r\n5\r\n\r\n,\n7");
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextGiven, -1), 0);
    ASSERT_EQ(g_pointCount, 8);
    const double z[] = {0, 5, -1, -1, -1, -1, -1, 7, -1};
    const int16_t invalid[] = {0, 0, 1, 1, 1, 1, 1, 0, 1};
    for (int32_t k = 1; k <= 8; ++k) {
        EXPECT_EQ(g_points[k].z, z[k]) << k;
        EXPECT_EQ(g_points[k].invalid, invalid[k]) << k;
    }
}

TEST_F(MeshTextTest, DecimalExtentsReadTheirLastLineOfValues) {
    // 0.7 / 0.1 and 0.3 / 0.1 fall a rounding short of 7 and 3 pitches: the mesh has 8 x 4
    // nodes, and its table must come back whole, the last column and row included. Then
    // extents and pitches typed in thousandths, whole pitches or a remainder beside them,
    // counted in integers.
    struct Case {
        int64_t length, width, pitchL, pitchW;  // thousandths
    };
    std::vector<Case> cases = {{700, 300, 100, 100}, {600, 700, 200, 200}, {699, 300, 100, 100}};
    std::mt19937_64 rng(7031);
    const int64_t typed[] = {100, 200, 250, 300, 500, 700, 1100, 150, 30, 70};
    auto extent = [&](int64_t pitch) {
        const int64_t whole = pitch * (1 + static_cast<int64_t>(rng() % 30));
        switch (rng() % 3) {
            case 0: return whole;
            case 1: return whole + (rng() % 2 ? 1 : pitch - 1);  // a thousandth past, or short of the next
            default: return whole + static_cast<int64_t>(rng() % pitch);
        }
    };
    for (int32_t n = 0; n < 40; ++n) {
        const int64_t pl = rng() % 4 ? typed[rng() % 10] : 1 + static_cast<int64_t>(rng() % 5000);
        const int64_t pw = rng() % 4 ? typed[rng() % 10] : 1 + static_cast<int64_t>(rng() % 5000);
        cases.push_back({extent(pl), extent(pw), pl, pw});
    }
    for (const Case& c : cases) {
        const int32_t columns = static_cast<int32_t>(c.length / c.pitchL) + 1;
        const int32_t rows = static_cast<int32_t>(c.width / c.pitchW) + 1;
        SCOPED_TRACE(testing::Message() << c.length << " x " << c.width << " at " << c.pitchL << " x " << c.pitchW);
        std::string text = FormatString("0,0,0,%.3f,%.3f,%.3f,%.3f\r\n", c.length / 1000.0, c.width / 1000.0,
                                        c.pitchL / 1000.0, c.pitchW / 1000.0);
        for (int32_t r = 1; r <= rows; ++r) {
            for (int32_t k = 1; k <= columns; ++k) text += FormatString("%s%d", k > 1 ? "," : "", 1000 * r + k);
            text += "\r\n";
        }
        const fs::path path = m_folder / "decimal.csv";
        WriteText(path, text);
        ASSERT_EQ(ImportMeshText(path.string(), kMeshTextGiven, -1), 0);
        ASSERT_EQ(g_pointCount, columns * rows);
        for (int32_t k = 1; k <= columns * rows; ++k) {
            EXPECT_EQ(g_points[k].invalid, 0) << k;
            EXPECT_EQ(g_points[k].z, 1000 * ((k - 1) / columns + 1) + (k - 1) % columns + 1) << k;
        }
    }
}

TEST_F(MeshTextTest, LongRowsAreReadWhole) {
    // Rows far longer than 20 characters per field must not spill into the next row.
    const std::string pad(200, ' ');
    std::string text = "0,0,0,20,10,10,10\r\n";
    text += pad + "1," + pad + "2," + pad + "3\r\n";
    text += "4,5,6\r\n";
    const fs::path path = m_folder / "long.csv";
    WriteText(path, text);
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), 0);
    const double want[] = {0, 1, 2, 3, 4, 5, 6};
    for (int32_t k = 1; k <= 6; ++k) {
        EXPECT_EQ(g_points[k].invalid, 0) << k;
        EXPECT_DOUBLE_EQ(g_points[k].z, want[k]) << k;
    }
}

// Each cell triangle of the imported TIN carries the plane through its three nodes; the
// rotated grid keeps the builder's orientation and the TIN check finds nothing bad.
TEST_F(MeshTextTest, ImportedTinGivesThePlaneOfEachCellTriangle) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> height(100, 140);
    const int32_t columns = 5, rows = 4;
    std::vector<double> z(columns * rows + 1);
    std::ostringstream text;
    text << "Ox=1000,Oy=2000,Rotate=33.5,l_len=40,w_len=45,l_pich=10,w_pich=15\r\n";
    for (int32_t i = 1; i <= rows; ++i) {
        for (int32_t j = 1; j <= columns; ++j) {
            z[(i - 1) * columns + j] = std::round(height(random) * 1000) / 1000;
            text << FormatString("%.3f", z[(i - 1) * columns + j]) << (j < columns ? "," : "\r\n");
        }
    }
    const fs::path path = m_folder / "plane.csv";
    WriteText(path, text.str());
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), 0);
    ASSERT_EQ(g_pointCount, columns * rows);
    // Edges of a grid split by diagonals: 3 per cell plus the two far borders.
    EXPECT_EQ(g_tinEdgeCount, 3 * (columns - 1) * (rows - 1) + (columns - 1) + (rows - 1));
    ExpectBuilderConvention();
    EXPECT_EQ(CheckBadTriangles(0), 0);

    auto id = [columns](int32_t j, int32_t i) { return (i - 1) * columns + j; };
    for (int32_t i = 1; i < rows; ++i)
        for (int32_t j = 1; j < columns; ++j) {
            const int32_t cells[2][3] = {{id(j, i), id(j + 1, i), id(j + 1, i + 1)},
                                         {id(j, i), id(j + 1, i + 1), id(j, i + 1)}};
            for (const auto& tri : cells) {
                double x = 0, y = 0, want = 0;
                for (int32_t v : tri) {
                    x += g_points[v].x / 3;
                    y += g_points[v].y / 3;
                    want += z[v] / 3;  // the plane at the centroid is the mean of the corners
                }
                double got = 0;
                ASSERT_NE(LocateTinTriangle(x, y, &got), 0) << j << "," << i;
                EXPECT_NEAR(got, want, 1e-9) << j << "," << i;
            }
        }
}

TEST_F(MeshTextTest, ElevationTableImportsBack) {
    meshtest::LayMesh(-120.25, 340.5, 17.25, 60, 40, 20, 10, [](int32_t c, int32_t r) { return 50 + c * 1.25 - r * 0.5; });
    meshtest::NodeAt(3, 2).valid = 0;
    meshtest::NodeAt(4, 5).valid = 0;
    const std::string table = MeshElevationTable(MeshClipboardValues{});
    EXPECT_EQ(table.rfind("Ox=-120.250\tOy=340.500\tRotate=17.2500000\tl_len=60.000\tw_len=40.000\t"
                          "l_pich=20.000\tw_pich=10.000\t\r\n",
                          0),
              0u);
    const fs::path path = m_folder / "table.csv";
    WriteText(path, TabsToCommas(table));
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextGiven, -3), 0);
    ASSERT_EQ(g_pointCount, g_meshNodeCount);
    for (int32_t k = 1; k <= g_meshNodeCount; ++k) {
        const MeshNode& n = g_meshNodes.Data()[k];
        EXPECT_NEAR(g_points[k].x, n.x, 1e-3) << k;  // the header carries three decimals
        EXPECT_NEAR(g_points[k].y, n.y, 1e-3) << k;
        EXPECT_EQ(g_points[k].invalid, n.valid ? 0 : 1) << k;
        EXPECT_DOUBLE_EQ(g_points[k].z, n.valid ? std::round(n.z * 1000) / 1000 : -3) << k;
    }

    // The other order lists columns from the far end; missing nodes may be written.
    const std::string other = MeshElevationTable(MeshClipboardValues{true, 1});
    std::istringstream lines(other);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, FormatString("%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t\r", meshtest::NodeAt(4, 1).z, meshtest::NodeAt(4, 2).z,
                                 meshtest::NodeAt(4, 3).z, meshtest::NodeAt(4, 4).z, meshtest::NodeAt(4, 5).z));
}

TEST_F(MeshTextTest, VolumeTableListsTheCellsOnly) {
    meshtest::LayMesh(0, 0, 0, 20, 10, 10, 10, [](int32_t c, int32_t) { return c; });
    meshtest::NodeAt(2, 1).cut = 12.3456;
    meshtest::NodeAt(2, 1).fill = 0.5;
    const std::string table = MeshVolumeTable();
    const std::string header =
        "縦番号\t横番号\tＸ座標\tＹ座標\t現況標高\t計画標高\t現況平均標高\t計画平均標高\t切土量\t盛土量\r\n";
    EXPECT_EQ(table, header + "1\t1\t0.000\t0.000\t1.000\t0.000\t0.000\t0.000\t0.000\t0.000\r\n" +
                         "2\t1\t10.000\t0.000\t2.000\t0.000\t0.000\t0.000\t12.346\t0.500\r\n");
}

// Reads an RND and its .TRI back with the program's readers.
void ReadBack(const fs::path& rnd, int32_t capacity = 1000) {
    InitDataModel();
    std::FILE* f = std::fopen(rnd.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    g_pointCapacity = capacity;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    ASSERT_EQ(ReadRndText(f), 0);
    g_pointsPresent = -1;
}

TEST_F(MeshTextTest, TwoByTwoMeshGivesFourPointsAndFiveEdges) {
    meshtest::LayMesh(100, 200, 0, 10, 10, 10, 10, [](int32_t c, int32_t r) { return c * 10 + r; });
    const fs::path rnd = m_folder / "two.RND";
    QueueMessageAnswer(msg::kIdYes);
    ASSERT_EQ(WriteMeshAsRandom(rnd.string()), 0);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(rnd, text));
    EXPECT_NE(text.find("  1-  1         100.0000        200.0000      11.000  0  0  3\r\n"), std::string::npos);
    ReadBack(rnd);
    ASSERT_EQ(g_pointCount, 4);
    EXPECT_STREQ(g_points[2].name, "  2-  1");
    EXPECT_EQ(g_points[4].z, 22);
    std::FILE* tri = std::fopen(WithExtension(rnd, ".TRI").c_str(), "rb");
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(ReadTriFile(tri), 0);
    std::fclose(tri);
    EXPECT_EQ(g_tinEdgeCount, 5);
    ExpectBuilderConvention();
    EXPECT_EQ(CheckBadTriangles(0), 0);
}

// A .TRI that cannot be written (its place held by a folder) is told and the write fails:
// the points and their TIN are one pair, so the RND there before stays as it was, not new
// points without their triangles.
TEST_F(MeshTextTest, TriThatCannotBeWrittenFailsTheWrite) {
    meshtest::LayMesh(1e6, -1e6, 0, 290, 290, 10, 10, [](int32_t c, int32_t r) { return c * 0.5 + r; });
    const fs::path rnd = m_folder / "lattice.RND", tri = WithExtension(rnd, ".TRI");
    fs::create_directories(tri / "kept");
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier RND" : "no RND before");
        if (earlier) WriteText(rnd, "old points\r\n");
        ClearRecordedMessages();
        EXPECT_EQ(WriteMeshNodesAsRandom(rnd.string(), true), -1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "ファイル書き込みができません。\n" + tri.string());
        EXPECT_TRUE(fs::is_directory(tri / "kept"));
        std::string bytes;
        if (earlier) {
            EXPECT_TRUE(ReadFileBytes(rnd, bytes));
            EXPECT_EQ(bytes, "old points\r\n");
        } else {
            EXPECT_FALSE(fs::exists(rnd));
        }
        EXPECT_TRUE(testsupport::TemporariesLeftIn(m_folder).empty());
    }
    // The folder gone, the pair is written.
    fs::remove_all(tri);
    ClearRecordedMessages();
    ASSERT_EQ(WriteMeshNodesAsRandom(rnd.string(), true), 0);
    ReadBack(rnd);
    EXPECT_EQ(g_pointCount, 30 * 30);
}

// The RND's place held by a folder: the pair is not written, the RND is the file named and
// the .TRI there before stays.
TEST_F(MeshTextTest, RndThatCannotBeReplacedIsTheFileNamed) {
    meshtest::LayMesh(0, 0, 0, 90, 90, 10, 10, [](int32_t c, int32_t r) { return c * 0.5 + r; });
    const fs::path rnd = m_folder / "held.RND", tri = WithExtension(rnd, ".TRI");
    fs::create_directories(rnd / "kept");
    WriteText(tri, "old triangles");
    ClearRecordedMessages();
    EXPECT_EQ(WriteMeshNodesAsRandom(rnd.string(), true), -1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ファイル書き込みができません。\n" + rnd.string());
    EXPECT_TRUE(fs::is_directory(rnd / "kept"));
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(tri, bytes));
    EXPECT_EQ(bytes, "old triangles");
    EXPECT_TRUE(testsupport::TemporariesLeftIn(m_folder).empty());
}

// The disk fills while the pair is written (the limit a byte past the smaller file, or a
// hair below the larger): the earlier RND and .TRI stay together as they were and the file
// that could not be written is named. Without the .TRI (missing nodes left out) the earlier
// pair stays too.
TEST_F(MeshTextTest, AFullDiskKeepsTheEarlierPointsAndTriangles) {
    meshtest::LayMesh(1e6, -1e6, 0, 290, 190, 10, 10, [](int32_t c, int32_t r) { return c * 0.5 + r + 1e-4; });
    const fs::path rnd = m_folder / "pair.RND", tri = WithExtension(rnd, ".TRI");
    ASSERT_EQ(WriteMeshNodesAsRandom(rnd.string(), true), 0);
    const uintmax_t rndSize = fs::file_size(rnd), triSize = fs::file_size(tri);
    ASSERT_NE(rndSize, triSize);
    const fs::path larger = rndSize > triSize ? rnd : tri;
    const std::string oldRnd = "old points\r\n", oldTri = "old triangles";
    for (bool withMissing : {true, false})
        for (uintmax_t limit : {std::min(rndSize, triSize) + 1, std::max(rndSize, triSize) - 1}) {
            SCOPED_TRACE(FormatString("limit %ju, missing nodes %d", limit, withMissing ? 1 : 0));
            WriteText(rnd, oldRnd);
            WriteText(tri, oldTri);
            ClearRecordedMessages();
            {
                testsupport::FileSizeLimit full(limit);
                EXPECT_EQ(WriteMeshNodesAsRandom(rnd.string(), withMissing), -1);
            }
            std::string bytes;
            EXPECT_TRUE(ReadFileBytes(rnd, bytes));
            EXPECT_EQ(bytes, oldRnd);
            EXPECT_TRUE(ReadFileBytes(tri, bytes));
            EXPECT_EQ(bytes, oldTri);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text,
                      "ファイル書き込みができません。\n" + (withMissing ? larger : rnd).string());
            EXPECT_TRUE(testsupport::TemporariesLeftIn(m_folder).empty());
        }
}

// The column and row a node's point name gives back, read as a person reads it: the two
// numbers either side of the dash, blanks ignored.
std::array<int32_t, 2> NameColumnRow(const std::string& name) {
    std::array<int32_t, 2> at{-1, -1};
    const size_t dash = name.find('-');
    if (dash == std::string::npos) return at;
    int32_t* v = at.data();
    for (const std::string& part : {name.substr(0, dash), name.substr(dash + 1)}) {
        std::istringstream in(part);
        if (!(in >> *v) || !(in >> std::ws).eof()) *v = -1;
        ++v;
    }
    return at;
}

// Node names past 999 columns or rows keep all their digits in the ten name columns, so no
// two nodes read back under one name; one that cannot is refused.
TEST_F(MeshTextTest, FarNodesKeepTheirOwnNames) {
    const std::array<int32_t, 2> nodes[] = {{1, 1},       {999, 999},   {1000, 999},    {999, 1000},
                                            {1000, 1000}, {1000, 100},  {10000, 1},     {10000, 9},
                                            {100000, 1},  {99999, 9999}, {1000000, 1},   {1000000, 2},
                                            {1, 1000000}, {10000, 99999}, {10000, 10000}, {2000000000, 1}};
    std::set<std::string> names;
    for (const auto& [c, r] : nodes) {
        SCOPED_TRACE(FormatString("%d-%d", c, r));
        const std::string name = MeshNodeRndName(c, r);
        const size_t digits = std::to_string(c).size() + std::to_string(r).size();
        if (digits + 1 > 10) {
            EXPECT_EQ(name, "");
            continue;
        }
        EXPECT_LE(name.size(), 10u);
        EXPECT_EQ(NameColumnRow(name), (std::array<int32_t, 2>{c, r}));
        EXPECT_TRUE(names.insert(name).second);
    }
    EXPECT_EQ(MeshNodeRndName(12, 345), " 12-345");

    // Ten thousand columns: the far column's rows read back apart, each name its own node's.
    meshtest::LayMesh(0, 0, 0, 9999, 1, 1, 1, [](int32_t c, int32_t r) { return 0.001 * c + r; });
    ASSERT_EQ(g_meshColumns, 10000);
    const fs::path rnd = m_folder / "far.RND";
    ASSERT_EQ(WriteMeshNodesAsRandom(rnd.string(), true), 0);
    ASSERT_NO_FATAL_FAILURE(ReadBack(rnd, 20010));
    ASSERT_EQ(g_pointCount, 20000);
    std::set<std::string> read;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        const std::array<int32_t, 2> at = NameColumnRow(p.name);
        ASSERT_EQ(at, (std::array<int32_t, 2>{(i - 1) % 10000 + 1, (i - 1) / 10000 + 1})) << p.name;
        ASSERT_NEAR(p.z, 0.001 * at[0] + at[1], 1e-9) << p.name;
        read.insert(p.name);
    }
    EXPECT_EQ(read.size(), 20000u);
}

TEST_F(MeshTextTest, TriOfALargerRotatedMeshFollowsTheBuilder) {
    meshtest::LayMesh(5000, -300, 241.5, 70, 50, 10, 10, [](int32_t c, int32_t r) { return c - 0.5 * r; });
    const fs::path rnd = m_folder / "rot.RND";
    ASSERT_EQ(WriteMeshNodesAsRandom(rnd.string(), true), 0);
    ReadBack(rnd);
    std::FILE* tri = std::fopen(WithExtension(rnd, ".TRI").c_str(), "rb");
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(ReadTriFile(tri), 0);
    std::fclose(tri);
    ExpectBuilderConvention();
    EXPECT_EQ(CheckBadTriangles(0), 0);
    // Every cell's two triangles are there: the TIN covers each cell's centre.
    for (double a = 5; a < 70; a += 10)
        for (double b = 5; b < 50; b += 10) {
            const double t = 241.5 * M_PI / 180;
            EXPECT_NE(LocateTinTriangle(5000 + a * std::cos(t) + b * std::sin(t),
                                        -300 - a * std::sin(t) + b * std::cos(t), nullptr),
                      0);
        }
}

TEST_F(MeshTextTest, NoTriWithoutMissingNodesOrOnALattice) {
    const fs::path rnd = m_folder / "lattice.RND";
    WriteText(WithExtension(rnd, ".TRI"), "old");
    // An equilateral lattice: the first cell's diagonals differ.
    meshtest::LayMesh(0, 0, 0, 20, 20, 10, 10, [](int32_t, int32_t) { return 1.0; });
    for (int32_t r = 1; r <= g_meshRows; ++r)
        for (int32_t c = 1; c <= g_meshColumns; ++c) {
            meshtest::NodeAt(c, r).x = (c - 1) * 10 + (r % 2 ? 0 : 5);
            meshtest::NodeAt(c, r).y = (r - 1) * 10 * std::sqrt(3.0) / 2;
        }
    ASSERT_EQ(WriteMeshNodesAsRandom(rnd.string(), true), 0);
    EXPECT_FALSE(fs::exists(WithExtension(rnd, ".TRI")));

    meshtest::LayMesh(0, 0, 0, 20, 20, 10, 10, [](int32_t, int32_t) { return 1.0; });
    meshtest::NodeAt(2, 2).valid = 0;
    ASSERT_EQ(WriteMeshNodesAsRandom(rnd.string(), false), 0);
    EXPECT_FALSE(fs::exists(WithExtension(rnd, ".TRI")));
    ReadBack(rnd);
    EXPECT_EQ(g_pointCount, 8);
}

// The jacksboro grid's elevations as a mesh text on a 92.5 x 74.5 m lattice (both exact in
// binary and in RND text): mesh columns run north (the length axis), mesh rows east.
constexpr int32_t kJacksboroRows = 344, kJacksboroColumns = 403;  // of the survey grid
bool WriteJacksboroMeshText(const fs::path& path, std::vector<double>* elevations) {
    InitDataModel();
    std::FILE* f = std::fopen(SurveyFile("jacksboro_grid.RND").c_str(), "rb");
    if (!f) return false;
    g_pointCapacity = 200000;
    if (GrowPointBlock(g_pointCapacity) != 0 || ReadRndText(f) != 0) return false;
    if (g_pointCount != kJacksboroRows * kJacksboroColumns) return false;
    // Survey rows run from the north edge; (north, east) counted from the south-west corner.
    auto z = [](int32_t north, int32_t east) {
        return g_points[(kJacksboroRows - 1 - north) * kJacksboroColumns + east + 1].z;
    };
    std::string text = FormatString("0,0,0,%.1f,%.1f,92.5,74.5\r\n", (kJacksboroRows - 1) * 92.5,
                                    (kJacksboroColumns - 1) * 74.5);
    elevations->assign(1, 0);
    for (int32_t e = 0; e < kJacksboroColumns; ++e) {
        for (int32_t n = 0; n < kJacksboroRows; ++n) {
            text += FormatString("%.3f", z(n, e));
            text += n + 1 < kJacksboroRows ? "," : "\r\n";
            elevations->push_back(z(n, e));
        }
    }
    WriteText(path, text);
    InitDataModel();
    return true;
}

// Sum over the TIN's triangles (each once) of plan area x mean elevation.
double PrismSum(double* absoluteSum) {
    std::set<std::array<int32_t, 3>> seen;
    double sum = 0;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& e = g_tinEdges[i];
        for (int32_t apex : {e.apexSearch, e.apexBack}) {
            if (apex == kNoApex) continue;
            std::array<int32_t, 3> t{std::abs(e.a), std::abs(e.b), std::abs(apex)};
            std::sort(t.begin(), t.end());
            if (!seen.insert(t).second) continue;
            const RandomPoint &p = g_points[t[0]], &q = g_points[t[1]], &r = g_points[t[2]];
            const double area = std::fabs((q.y - p.y) * (r.x - p.x) - (q.x - p.x) * (r.y - p.y)) / 2;
            sum += area * (p.z + q.z + r.z) / 3;
            *absoluteSum += std::fabs(area * (p.z + q.z + r.z) / 3);
        }
    }
    return sum;
}

TEST_F(MeshTextTest, JacksboroGridAsMeshText) {
    std::vector<double> z;
    const fs::path path = m_folder / "jacksboro.csv";
    ASSERT_TRUE(WriteJacksboroMeshText(path, &z));
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), 0);
    ASSERT_EQ(g_pointCount, kJacksboroRows * kJacksboroColumns);
    for (int32_t e = 0; e < kJacksboroColumns; e += 7)
        for (int32_t n = 0; n < kJacksboroRows; n += 5) {
            const int32_t k = e * kJacksboroRows + n + 1;
            EXPECT_EQ(g_points[k].x, n * 92.5);
            EXPECT_EQ(g_points[k].y, e * 74.5);
            EXPECT_EQ(g_points[k].z, z[k]);
            EXPECT_EQ(g_points[k].invalid, 0);
        }
    EXPECT_EQ(g_tinEdgeCount, 3 * (kJacksboroRows - 1) * (kJacksboroColumns - 1) + (kJacksboroRows - 1) +
                                  (kJacksboroColumns - 1));
    EXPECT_EQ(CheckBadTriangles(0), 0);

    if (testsupport::UnderSanitizers())
        return;  // the whole survey against a base TIN takes minutes under the sanitizers
    // Against the grid builder's TIN of the same points as the base: the volumes between
    // them add up to the difference of their prism sums.
    double absolute = 0;
    const double current = PrismSum(&absolute);
    InitDataModel();
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), 0);
    g_tinEdgeCount = 0;
    g_tinPresent = 0;
    const int32_t columns = kJacksboroRows, rows = kJacksboroColumns;  // of the mesh
    auto node = [columns](int32_t j, int32_t i) { return (i - 1) * columns + j; };
    auto add = [](int32_t p) {
        g_outline.Append(p);
        WritePoints()[p].flags |= kPointFlagOutline;
    };
    for (int32_t j = 1; j <= columns; ++j) add(node(j, 1));
    for (int32_t i = 2; i <= rows; ++i) add(node(columns, i));
    for (int32_t j = columns - 1; j >= 1; --j) add(node(j, rows));
    for (int32_t i = rows - 1; i >= 2; --i) add(node(1, i));
    g_outline.Close();
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ASSERT_GT(g_tinEdgeCount, 0);
    const double base = PrismSum(&absolute);
    const fs::path basePath = voltest::WriteBaseTin(m_folder, "jacksboro_base");

    InitDataModel();
    ASSERT_EQ(ImportMeshText(path.string(), kMeshTextLowest, 0), 0);
    TinVolumeRequest request;
    ASSERT_GT(CalcTinToTinVolume(basePath, &request), 0);
    EXPECT_NEAR(request.plusVolume + request.minusVolume, current - base, 1e-9 * absolute);
}

// The elevation table's header gives the import the grid: extents and pitches a hair beside
// what three decimals print (a length 0.4 mm below three pitches of 20, a pitch of 20.0004,
// of 1/3 over hundreds of metres) once read back as a grid of more or fewer columns: the
// extra ones missing, or the table refused for values past its columns. Witness: the
// columns and rows drawn, each node's place from the origin in long double.
TEST_F(MeshTextTest, ElevationTablesOfAnyExtentAndPitchImportToTheirOwnGrid) {
    std::mt19937_64 rng(20261215);
    const double hairs[] = {1e-15, 1e-12, 1e-9, 1e-6, 1e-4, 4e-4, 6e-4, 1e-3};
    auto drawPitch = [&] {
        const double typed = static_cast<double>(1 + rng() % 30000) / 1000;
        switch (rng() % 4) {
            case 0: return typed;
            case 1: return 1.0 / static_cast<double>(1 + rng() % 9);
            default: return typed + (rng() % 2 ? 1 : -1) * hairs[rng() % std::size(hairs)];
        }
    };
    // Extents of `lines` lines: on the last one, a hair past it, or a hair short of the next
    // (beyond the rounding a sum of pitches may carry, which the grid counts as the next).
    auto drawExtent = [&](double pitch, int32_t lines) {
        const double on = (lines - 1) * pitch;
        const double hair = std::min(hairs[rng() % std::size(hairs)], pitch / 4);
        switch (rng() % 3) {
            case 0: return on;
            case 1: return on + hair;
            default: return on + pitch - std::max(hair, 1e-9 * (on + pitch));
        }
    };
    const int32_t cases = testsupport::RandomCaseCount(60);
    int32_t failed = 0;
    for (int32_t n = 0; n < cases && failed < 3; ++n) {
        InitDataModel();
        const double pl = drawPitch(), pw = drawPitch();
        const int32_t columns = 2 + static_cast<int32_t>(rng() % 40), rows = 2 + static_cast<int32_t>(rng() % 6);
        const double ox = (n % 2 ? 1e6 : 0) + static_cast<double>(rng() % 100000) / 1000;
        const double oy = (n % 2 ? -1e6 : 0) + static_cast<double>(rng() % 100000) / 1000;
        const double rotation = n % 3 == 0 ? static_cast<double>(rng() % 3600000) / 10000 : 0;
        g_meshOriginX = ox, g_meshOriginY = oy, g_meshRotation = rotation;
        g_meshLength = drawExtent(pl, columns), g_meshWidth = drawExtent(pw, rows);
        g_meshPitchLength = pl, g_meshPitchWidth = pw;
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << n << " length " << g_meshLength
                                        << " width " << g_meshWidth << " pitches " << pl << ", " << pw);
        ASSERT_EQ(PrepareMeshNodeBlock(columns, rows), 0);
        const long double t = rotation * 3.14159265358979323846264338327950288L / 180;
        const long double ct = std::cos(t), st = std::sin(t);
        auto at = [&](int32_t c, int32_t r, long double* x, long double* y) {
            const long double a = (c - 1) * static_cast<long double>(pl), b = (r - 1) * static_cast<long double>(pw);
            *x = ox + a * ct + b * st;
            *y = oy - a * st + b * ct;
        };
        for (int32_t r = 1; r <= rows; ++r)
            for (int32_t c = 1; c <= columns; ++c) {
                MeshNode& node = meshtest::NodeAt(c, r);
                long double x, y;
                at(c, r, &x, &y);
                node.x = static_cast<double>(x), node.y = static_cast<double>(y);
                node.z = 100 + c * 0.125 - r * 0.25;
                node.column = c, node.row = r, node.valid = 1;
            }
        g_meshElevationsDone = 1;
        const fs::path path = m_folder / "table.csv";
        WriteText(path, TabsToCommas(MeshElevationTable(MeshClipboardValues{})));
        ClearRecordedMessages();
        const bool imported = ImportMeshText(path.string(), kMeshTextGiven, -3) == 0;
        EXPECT_TRUE(imported);
        EXPECT_EQ(g_pointCount, columns * rows);
        if (!imported || g_pointCount != columns * rows) {
            ++failed;
            continue;
        }
        for (int32_t r = 1; r <= rows; ++r)
            for (int32_t c = 1; c <= columns; ++c) {
                const RandomPoint& p = g_points[(r - 1) * columns + c];
                long double x, y;
                at(c, r, &x, &y);
                // The origin and the rotation carry three and seven decimals.
                EXPECT_NEAR(p.x, static_cast<double>(x), 0.002) << c << "," << r;
                EXPECT_NEAR(p.y, static_cast<double>(y), 0.002) << c << "," << r;
                EXPECT_EQ(p.invalid, 0) << c << "," << r;
                EXPECT_EQ(p.z, 100 + c * 0.125 - r * 0.25) << c << "," << r;
            }
    }
}

}  // namespace

// A node coordinate or height that shows zero goes into the RND and the clipboard tables
// without a sign, as the other writers write it: values on and a hair beside zero and half
// the last decimal, also beside a coordinate near 1e6; Python finds no "-0.0000" or
// "-0.000" in the file nor in the tables (their header's "Ox=" parted from its number).
TEST_F(MeshTextTest, RndNumbersThatShowZeroTakeNoSign) {
    std::mt19937_64 rng(2026121497);
    const int32_t count = testsupport::RandomCaseCount(4);
    std::vector<std::string> texts;
    for (int32_t n = 0; n < count; ++n) {
        meshtest::LayMesh(0, 0, 0, 50, 50, 10, 10, [](int32_t, int32_t) { return 1.0; });
        for (int32_t r = 1; r <= g_meshRows; ++r)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                MeshNode& node = meshtest::NodeAt(c, r);
                node.x = testsupport::DrawNearPrintedZeroAt(rng, 4) + (c == 3 ? 1e6 : 0);
                node.y = testsupport::DrawNearPrintedZeroAt(rng, 4);
                node.z = testsupport::DrawNearPrintedZeroAt(rng, 3);
            }
        const fs::path rnd = m_folder / "zero.RND";
        ASSERT_EQ(WriteMeshNodesAsRandom(rnd.string(), true), 0);
        std::ifstream in(rnd, std::ios::binary);
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GT(texts.back().size(), 36u * 60);
        // The clipboard tables of the same nodes, with every node's other values near zero too.
        for (int32_t r = 1; r <= g_meshRows; ++r)
            for (int32_t c = 1; c <= g_meshColumns; ++c) {
                MeshNode& node = meshtest::NodeAt(c, r);
                for (double* v : {&node.planZ, &node.averageZ, &node.planAverageZ, &node.cut, &node.fill})
                    *v = testsupport::DrawNearPrintedZeroAt(rng, 3);
            }
        g_meshOriginX = testsupport::DrawNearPrintedZeroAt(rng, 3);
        g_meshOriginY = testsupport::DrawNearPrintedZeroAt(rng, 3);
        g_meshRotation = testsupport::DrawNearPrintedZeroAt(rng, 7);
        std::string elevations = MeshElevationTable(MeshClipboardValues{true, n % 2});
        std::replace(elevations.begin(), elevations.end(), '=', ' ');
        texts.push_back(elevations);
        texts.push_back(MeshVolumeTable());
    }
    EXPECT_EQ(testsupport::SignedZeroFields(texts, m_folder), std::vector<std::string>{});
}
