// Elevation-mesh XML: grids in the published layouts, missing values, start points,
// zone finding, encodings and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "exchange/dem_xml.h"
#include "exchange/import_points.h"
#include "exchange/mesh_grid_walk.h"
#include "exchange/xml_stream.h"
#include "../support/bad_number_fields.h"
#include "../support/damaged_text.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "platform/encoding.h"
#include "import_test_support.h"
#include "model/geodesy.h"

namespace {

// text with the first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

using importtest::ImportFixture;

constexpr double kLowerLat = 35.7, kLowerLon = 139.6625;
// Cell centres are their positions in degrees projected: GeoCentre's to the millimetre.
constexpr double kTol = 0.001;
constexpr double kUpperLat = 35.708333333333, kUpperLon = 139.675;

// A mesh in the published GML layout, one element per line. `values` are the tuple
// elevations; `start` the text of the start point.
std::string GmlMesh(int n, int m, const std::vector<std::string>& values,
                    const std::string& start = "0 0", const std::string& encoding = "UTF-8") {
    std::ostringstream o;
    o.precision(12);
    o << "<?xml version=\"1.0\" encoding=\"" << encoding << "\"?>\n"
      << "<Dataset "
         "xmlns:gml=\"http://www.opengis.net/gml/3.2\" gml:id=\"Dataset1\">\n"
      << "<description>elevation</description>\n<DEM gml:id=\"DEM001\">\n"
      << "<type>5m mesh</type>\n<mesh>53394611</mesh>\n<coverage gml:id=\"DEM001-3\">\n"
      << "<gml:boundedBy>\n<gml:Envelope srsName=\"fguuid:jgd2011.bl\">\n"
      << "<gml:lowerCorner>" << kLowerLat << " " << kLowerLon << "</gml:lowerCorner>\n"
      << "<gml:upperCorner>" << kUpperLat << " " << kUpperLon << "</gml:upperCorner>\n"
      << "</gml:Envelope>\n</gml:boundedBy>\n<gml:gridDomain>\n"
      << "<gml:Grid gml:id=\"DEM001-4\" dimension=\"2\">\n<gml:limits>\n<gml:GridEnvelope>\n"
      << "<gml:low>0 0</gml:low>\n<gml:high>" << n - 1 << " " << m - 1 << "</gml:high>\n"
      << "</gml:GridEnvelope>\n</gml:limits>\n<gml:axisLabels>x y</gml:axisLabels>\n"
      << "</gml:Grid>\n</gml:gridDomain>\n<gml:rangeSet>\n<gml:DataBlock>\n"
      << "<gml:rangeParameters>\n<gml:QuantityList uom=\"DEM\"/>\n</gml:rangeParameters>\n"
      << "<gml:tupleList>\n";
    for (const std::string& v : values) o << "ground," << v << "\n";
    o << "</gml:tupleList>\n</gml:DataBlock>\n</gml:rangeSet>\n<gml:coverageFunction>\n"
      << "<gml:GridFunction>\n<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\n"
      << "<gml:startPoint>" << start << "</gml:startPoint>\n</gml:GridFunction>\n"
      << "</gml:coverageFunction>\n</coverage>\n</DEM>\n</Dataset>\n";
    return o.str();
}

std::vector<std::string> Ramp(int count) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back(std::to_string(10 + i % 500) + ".25");
    return v;
}

// Same file, elements on one line; and re-indented with blanks.
std::string DemOneLine(std::string s) {
    std::string out;
    bool inTuple = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 15, "<gml:tupleList>") == 0) inTuple = true;
        if (s.compare(i, 16, "</gml:tupleList>") == 0) inTuple = false;
        if (s[i] == '\n' && !inTuple && i > 40) continue;  // keep the declaration's line
        out += s[i];
    }
    return out;
}

std::string DemIndented(const std::string& s) {
    std::string out;
    for (char ch : s) {
        out += ch;
        if (ch == '\n') out += "    ";
    }
    return out;
}

class DemXmlTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        g_planeZone = 9;
        g_useWorldDatum = 1;
    }
    // The centre of a cell worked out in degrees, then projected.
    static void GeoCentre(int n, int m, int c, int r, double& x, double& y) {
        const double lat = kUpperLat - (r - 0.5) * (kUpperLat - kLowerLat) / m;
        const double lon = kLowerLon + (c - 0.5) * (kUpperLon - kLowerLon) / n;
        Ellipsoid e;
        e.SelectEllipsoid(kEllipsoidGrs1980);
        ASSERT_TRUE(e.ZoneGeographicToPlane(x, y, 9, lat, lon));
    }
};

TEST_F(DemXmlTest, FullMeshInEveryLayoutGivesOnePointPerCellAtItsCentre) {
    const std::string published = GmlMesh(225, 150, Ramp(225 * 150));
    struct Layout {
        std::string layout;
        std::string bytes;
    };
    std::vector<Layout> cases = {{"published", published}, {"one line", DemOneLine(published)},
                                 {"indented", DemIndented(published)}};
    // Namespaces bound otherwise (a prefix other than "gml", a default namespace): the same
    // elements, as Python's parser resolves them (checked on a small mesh of the layout).
    const std::string small = GmlMesh(2, 2, Ramp(4));
    std::vector<std::filesystem::path> files = {Write("published.xml", small)};
    for (const auto& [name, bytes] : importtest::XmlNamespaceLayouts(small)) files.push_back(Write(name + ".xml", bytes));
    const std::vector<std::string> names = importtest::PythonElementNames(files);
    ASSERT_EQ(names.size(), files.size());
    for (size_t i = 1; i < names.size(); ++i) EXPECT_EQ(names[i], names[0]) << files[i];
    for (const auto& [name, bytes] : importtest::XmlNamespaceLayouts(published)) cases.push_back({name, bytes});
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.layout);
        InitDataModel();
        const auto path = Write("mesh.xml", tc.bytes);
        ASSERT_EQ(ImportGsiXmlDem(0, path), 0);
        ASSERT_EQ(g_pointCount, 33750);
        EXPECT_EQ(g_pointsPresent, -1);
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
        const struct {
            int index, c, r;
        } cells[] = {{1, 1, 1}, {225, 225, 1}, {226, 1, 2}, {33750, 225, 150}, {16913, 38, 76}};
        for (const auto& cell : cells) {
            double x = 0, y = 0;
            GeoCentre(225, 150, cell.c, cell.r, x, y);
            EXPECT_NEAR(g_points[cell.index].x, x, kTol) << cell.index;
            EXPECT_NEAR(g_points[cell.index].y, y, kTol) << cell.index;
        }
        EXPECT_DOUBLE_EQ(g_points[226].z, 10 + 225 % 500 + 0.25);
        EXPECT_EQ(g_points[1].plotKind, 3);
    }
}

// A 10 m mesh covers a sheet of 5' by 7.5' (about 9 by 11 km), over which a parallel
// bows nearly 2 m off the chord between its ends: every cell centre where PROJ projects
// its position in degrees, on both datums, with the sheet at and far from the zone's
// central meridian (139-50 in zone 9).
TEST_F(DemXmlTest, CellCentresOfAWholeSheetAgainstProj) {
    const int n = 30, m = 20;
    struct Case {
        int32_t world;
        const char* crs;
        double lowerLon;
    };
    for (const Case& c : {Case{1, "EPSG:6668 EPSG:6677", 139.625}, Case{0, "EPSG:4301 EPSG:30169", 139.625},
                          Case{1, "EPSG:6668 EPSG:6677", 140.875}, Case{1, "EPSG:6668 EPSG:6677", 139.775}}) {
        SCOPED_TRACE(c.crs + std::string(" ") + std::to_string(c.lowerLon));
        InitDataModel();
        g_planeZone = 9;
        g_useWorldDatum = c.world;
        const double lowerLat = 35 + 40 / 60.0, upperLat = 35.75, upperLon = c.lowerLon + 0.125;
        char lower[80], upper[80];
        std::snprintf(lower, sizeof lower, "%.12f %.12f", lowerLat, c.lowerLon);
        std::snprintf(upper, sizeof upper, "%.12f %.12f", upperLat, upperLon);
        std::ostringstream corners;
        corners.precision(12);
        corners << kLowerLat << " " << kLowerLon;
        std::string text = Replaced(GmlMesh(n, m, Ramp(n * m)), corners.str(), lower);
        corners.str("");
        corners << kUpperLat << " " << kUpperLon;
        text = Replaced(text, corners.str(), upper);
        ASSERT_EQ(ImportGsiXmlDem(0, Write("sheet.xml", text)), 0);
        ASSERT_EQ(g_pointCount, n * m);
        std::string input;
        for (int r = 1; r <= m; ++r)
            for (int col = 1; col <= n; ++col) {
                char line[80];
                std::snprintf(line, sizeof line, "%.12f %.12f\n", upperLat - (r - 0.5) * (upperLat - lowerLat) / m,
                              c.lowerLon + (col - 0.5) * (upperLon - c.lowerLon) / n);
                input += line;
            }
        std::istringstream proj(importtest::RunCommand("printf '" + input + "' | cs2cs -d 5 " + c.crs));
        for (int i = 1; i <= n * m; ++i) {
            double x = 0, y = 0;
            std::string h;
            ASSERT_TRUE(proj >> x >> y >> h);
            EXPECT_NEAR(g_points[i].x, x, 0.005) << "cell " << i;
            EXPECT_NEAR(g_points[i].y, y, 0.005) << "cell " << i;
        }
    }
}

TEST_F(DemXmlTest, PointCountMatchesXmllintsCountOfTuples) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
    const auto path = Write("mesh.xml", GmlMesh(225, 150, Ramp(225 * 150)));
    const std::string cmd = "xmllint --xpath \"//*[local-name()='tupleList']/text()\" " +
                            path.string() + " | grep -c ,";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int expected = 0;
    ASSERT_EQ(std::fscanf(p, "%d", &expected), 1);
    ::pclose(p);
    ASSERT_EQ(ImportGsiXmlDem(0, path), 0);
    EXPECT_EQ(g_pointCount, expected);
}

// A height the point file cannot hold (beyond its column, or rounding past it) leaves its
// cell out, told once for the file; the other cells keep their own centres, also when a
// start cell after the values moves them, and the document saves and reads back.
TEST_F(DemXmlTest, HeightsBeyondThePointFileColumnLeaveTheirCellOut) {
    const std::vector<std::string> heights = {
        "999999.999", "999999.9994", "999999.9995", "1000000", "1e6", "1000000.001",
        "-99999.999", "-99999.9994", "-99999.9995", "-100000", "-1e5", "12.5",
        "-9999",  // missing: height 0
        "9999999999.999", "-9000.0000001", "999999.99949999"};
    importtest::SavedPointFiles saves;
    for (const char* start : {"0 0", "1 1"}) {
        SCOPED_TRACE(start);
        InitDataModel();
        ClearRecordedMessages();
        const int n = 4, m = 4, c0 = start[0] - '0', r0 = start[2] - '0';
        const std::vector<std::string> values(heights.begin(), heights.begin() + (n * m - (r0 * n + c0)));
        ASSERT_EQ(ImportGsiXmlDem(0, Write("far.xml", GmlMesh(n, m, values, start))), 0);
        int32_t kept = 0, left = 0;
        for (size_t k = 0; k < values.size(); ++k) {
            const double read = std::strtod(values[k].c_str(), nullptr);
            const double z = read <= -9000 ? 0 : read;
            if (!FitsRndHeightColumn(z)) {
                ++left;
                continue;
            }
            ASSERT_LE(++kept, g_pointCount);
            const int cell = r0 * n + c0 + static_cast<int>(k);
            double x = 0, y = 0;
            GeoCentre(n, m, cell % n + 1, cell / n + 1, x, y);
            EXPECT_NEAR(g_points[kept].x, x, kTol) << values[k];
            EXPECT_NEAR(g_points[kept].y, y, kTol) << values[k];
            EXPECT_EQ(g_points[kept].z, z) << values[k];
        }
        EXPECT_EQ(g_pointCount, kept);
        EXPECT_GE(left, 4);
        ExpectConsistent();
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find(std::to_string(left) + " "), std::string::npos);
        saves.Save(m_dir);
    }
    saves.ExpectReadBack();
}

// One height in a spelling the tuple list allows: plain, signed, exponent in either case,
// fixed decimals, leading zeros, blanks and tabs around it.
std::string SpelledHeight(std::mt19937_64& rng, double v) {
    char text[96];
    switch (rng() % 7) {
    case 0: std::snprintf(text, sizeof text, "%.17g", v); break;
    case 1: std::snprintf(text, sizeof text, "%+.17g", v); break;
    case 2: std::snprintf(text, sizeof text, "%.15E", v); break;
    case 3: std::snprintf(text, sizeof text, "%+.20e", v); break;
    case 4: std::snprintf(text, sizeof text, "%.4f", v); break;
    case 5: std::snprintf(text, sizeof text, "%s000%.9f", v < 0 ? "-" : "", std::fabs(v)); break;
    default: std::snprintf(text, sizeof text, " \t%.12g ", v); break;
    }
    return text;
}

// Random heights exactly on, a hair (1e-15 to 1e-3) beside and far beyond both ends of the
// point file's height column and the missing level, in every spelling, from random start
// cells. Witness: Python reads each value and applies the column (ten columns, three
// decimals) and the missing rule on its own; each cell it holds gives its point in order at
// its centre, the rest are counted in one message, and the points save without a word.
TEST_F(DemXmlTest, RandomHeightsAtTheColumnLimitsKeepExactlyTheCellsTheFileHolds) {
    std::mt19937_64 rng(8823);
    const int32_t runs = testsupport::RandomCaseCount(10);
    const double levels[] = {999999.9995, -99999.9995, 999999.999, -99999.999, 999999.9994999999,
                             -9000, 1e6, -1e5, 0, 12.5};
    struct Run {
        int n, m, first;
        std::vector<std::string> values;
    };
    std::vector<Run> all;
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        Run run{2 + static_cast<int>(rng() % 4), 2 + static_cast<int>(rng() % 3), 0, {}};
        run.first = static_cast<int>(rng() % static_cast<uint64_t>(run.n * run.m - 1));
        for (int k = run.first; k < run.n * run.m; ++k) {
            const double v = testsupport::DrawOnBesideOrBeyond(rng, levels[rng() % std::size(levels)]);
            run.values.push_back(SpelledHeight(rng, v));
            listed += run.values.back() + "\n";
        }
        all.push_back(std::move(run));
    }
    std::istringstream witness(importtest::PythonOverLines(Write("heights.txt", listed),
                                                           "for t in lines:\n"
                                                           "  v = float(t); z = 0.0 if v <= -9000 else v\n"
                                                           "  print(repr(z) if len(\"%.3f\" % z) <= 10 else \"out\")"));

    importtest::SavedPointFiles saves;
    int32_t leftInAll = 0;
    for (size_t r = 0; r < all.size(); ++r) {
        const Run& run = all[r];
        SCOPED_TRACE(::testing::Message() << "run " << r << ": " << run.n << " x " << run.m << " from cell "
                                          << run.first);
        InitDataModel();
        ClearRecordedMessages();
        const std::string start = std::to_string(run.first % run.n) + " " + std::to_string(run.first / run.n);
        ASSERT_EQ(ImportGsiXmlDem(0, Write("r.xml", GmlMesh(run.n, run.m, run.values, start))), 0);
        int32_t kept = 0, left = 0;
        for (size_t k = 0; k < run.values.size(); ++k) {
            std::string answer;
            ASSERT_TRUE(witness >> answer);
            if (answer == "out") {
                ++left;
                continue;
            }
            const double z = std::strtod(answer.c_str(), nullptr);
            ASSERT_LE(++kept, g_pointCount) << run.values[k];
            const int cell = run.first + static_cast<int>(k);
            double x = 0, y = 0;
            GeoCentre(run.n, run.m, cell % run.n + 1, cell / run.n + 1, x, y);
            EXPECT_NEAR(g_points[kept].x, x, kTol) << run.values[k];
            EXPECT_NEAR(g_points[kept].y, y, kTol) << run.values[k];
            EXPECT_EQ(g_points[kept].z, z) << run.values[k];
        }
        EXPECT_EQ(g_pointCount, kept);
        ExpectConsistent();
        leftInAll += left;
        if (left == 0) {
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find(std::to_string(left) + " "), std::string::npos)
                << RecordedMessages()[0].text;
        }
        if (g_pointCount > 0) saves.Save(m_dir);
    }
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more values than the files hold";
    EXPECT_GT(leftInAll, 0);
}

TEST_F(DemXmlTest, MissingValuesAreThoseAtOrBelowMinus9000) {
    const struct {
        std::string value;
        double z;
        const char* name;
    } cases[] = {{"-9999.", 0.0, "_W"}, {"-9000", 0.0, "_W"}, {"0.0", 0.0, ""},
                 {"-8999", -8999.0, ""}, {"-3.5", -3.5, ""}, {"12.5", 12.5, ""}};
    std::vector<std::string> values;
    for (const auto& tc : cases) values.push_back(tc.value);
    ASSERT_EQ(ImportGsiXmlDem(0, Write("m.xml", GmlMesh(3, 2, values))), 0);
    ASSERT_EQ(g_pointCount, 6);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        EXPECT_DOUBLE_EQ(g_points[i + 1].z, cases[i].z);
        EXPECT_EQ(Name(static_cast<int32_t>(i + 1)), cases[i].name);
    }
}

TEST_F(DemXmlTest, StartPointMovesTheValuesAlong) {
    ASSERT_EQ(ImportGsiXmlDem(0, Write("a.xml", GmlMesh(4, 3, Ramp(5), "0 0"))), 0);
    std::vector<std::pair<double, double>> atOrigin;
    for (int i = 1; i <= 5; ++i) atOrigin.push_back({g_points[i].x, g_points[i].y});
    InitDataModel();
    g_planeZone = 9;
    g_useWorldDatum = 1;
    // Starting at column 2 of row 1 (0-based 1 1): the first value sits in cell 6.
    ASSERT_EQ(ImportGsiXmlDem(0, Write("b.xml", GmlMesh(4, 3, Ramp(5), "1 1"))), 0);
    double x = 0, y = 0;
    GeoCentre(4, 3, 2, 2, x, y);
    EXPECT_NEAR(g_points[1].x, x, kTol);
    EXPECT_NEAR(g_points[1].y, y, kTol);
    EXPECT_DOUBLE_EQ(g_points[1].z, 10.25);
    // Five values from (2,2): the last wraps to (2,3).
    GeoCentre(4, 3, 2, 3, x, y);
    EXPECT_NEAR(g_points[5].x, x, kTol);
    EXPECT_NEAR(g_points[5].y, y, kTol);
}

// A cell range that does not begin at 0 0 (a grid cut out of a larger one): the start cell
// is an index of the same range, so it counts from the range's low corner. Witness: the
// centres worked out in degrees.
TEST_F(DemXmlTest, StartPointCountsFromTheLowCornerOfTheRange) {
    const struct {
        const char* low;
        const char* high;
        const char* start;
        int values;
        int firstColumn, firstRow;  // cell of the first value, from 1
    } cases[] = {
        {"5 7", "8 9", "5 7", 12, 1, 1},  // every cell, from the north-west one
        {"5 7", "8 9", "6 8", 7, 2, 2},
        {"5 7", "8 9", "8 7", 9, 4, 1},
        {"1 0", "4 2", "1 0", 12, 1, 1},
        {"0 3", "3 5", "2 4", 6, 3, 2},
        {"0 0", "3 2", "1 1", 7, 2, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.low) + " / " + tc.start);
        InitDataModel();
        g_planeZone = 9;
        g_useWorldDatum = 1;
        std::string text = GmlMesh(4, 3, Ramp(tc.values), tc.start);
        text = Replaced(text, "<gml:low>0 0</gml:low>", std::string("<gml:low>") + tc.low + "</gml:low>");
        text = Replaced(text, "<gml:high>3 2</gml:high>", std::string("<gml:high>") + tc.high + "</gml:high>");
        if (ImportGsiXmlDem(0, Write("cut.xml", text)) != 0) {
            ADD_FAILURE() << (RecordedMessages().empty() ? "" : RecordedMessages().back().text);
            continue;
        }
        ASSERT_EQ(g_pointCount, tc.values);
        int c = tc.firstColumn, r = tc.firstRow;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            double x = 0, y = 0;
            GeoCentre(4, 3, c, r, x, y);
            EXPECT_NEAR(g_points[i].x, x, kTol) << i;
            EXPECT_NEAR(g_points[i].y, y, kTol) << i;
            if (++c > 4) {
                c = 1;
                ++r;
            }
        }
    }
}

std::string Jpgis(bool withMesh);

// A grid of n x m cells takes n x m values counted from its start cell: a value more, or
// a start cell beyond the range, has no cell to go to and refuses the file with its line.
TEST_F(DemXmlTest, ValuesPastTheLastCellRefuseTheFile) {
    std::string older = Jpgis(true);
    older.replace(older.find("<alti>6</alti>\n"), 15, "<alti>6</alti>\n<alti>7</alti>\n");
    const struct {
        const char* what;
        std::string bytes;
        int32_t taken;  // points read, 0 when refused
    } cases[] = {
        {"every cell", GmlMesh(4, 3, Ramp(12)), 12},
        {"one value more", GmlMesh(4, 3, Ramp(13)), 0},
        {"from cell 6 to the last", GmlMesh(4, 3, Ramp(7), "1 1"), 7},
        {"from cell 6 one past the last", GmlMesh(4, 3, Ramp(8), "1 1"), 0},
        {"start on the last cell", GmlMesh(4, 3, Ramp(1), "3 2"), 1},
        {"start column past the grid", GmlMesh(4, 3, Ramp(1), "4 0"), 0},
        {"start row past the grid", GmlMesh(4, 3, Ramp(1), "0 3"), 0},
        {"older layout, a value more", older, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        InitDataModel();
        g_planeZone = 9;
        ASSERT_EQ(ImportGsiXmlDem(0, Write("good.xml", GmlMesh(2, 2, Ramp(4)))), 0);
        ClearRecordedMessages();
        EXPECT_EQ(ImportGsiXmlDem(0, Write("bad.xml", tc.bytes)), tc.taken ? 0 : -1);
        EXPECT_EQ(g_pointCount, 4 + tc.taken);
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
        if (tc.taken) {
            EXPECT_TRUE(RecordedMessages().empty());
            // The last value fills the last cell.
            double x = 0, y = 0;
            GeoCentre(4, 3, 4, 3, x, y);
            EXPECT_NEAR(g_points[g_pointCount].x, x, kTol);
            EXPECT_NEAR(g_points[g_pointCount].y, y, kTol);
            continue;
        }
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const std::string& said = RecordedMessages()[0].text;
        EXPECT_NE(said.find("bad.xml: "), std::string::npos) << said;
        EXPECT_NE(said.find(" 行目: "), std::string::npos) << said;
        EXPECT_NE(said.find(kMeshValuesPastGrid), std::string::npos) << said;
    }
}

std::string Jpgis(bool withMesh) {
    std::ostringstream o;
    o.precision(12);
    o << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
      << "<GI xmlns:jps=\"http://www.gsi.go.jp/GIS/jpgis/standardSchemas\">\n<dataset>\n"
      << "<jps:westBoundLongitude>" << kLowerLon << "</jps:westBoundLongitude>\n"
      << "<jps:eastBoundLongitude>" << kUpperLon << "</jps:eastBoundLongitude>\n"
      << "<jps:southBoundLatitude>" << kLowerLat << "</jps:southBoundLatitude>\n"
      << "<jps:northBoundLatitude>" << kUpperLat << "</jps:northBoundLatitude>\n"
      << "<jps:coordValues>0 0</jps:coordValues>\n<jps:coordValues>1 1</jps:coordValues>\n"
      << (withMesh ? "<mesh>\n" : "<block>\n")
      << "<type>\x95\x57\x8d\x82</type>\n"  // "標高" in Shift_JIS
      << "<alti>-9999.</alti>\n<alti>-8999</alti>\n<alti>5</alti>\n<alti>6</alti>\n"
      << (withMesh ? "</mesh>\n" : "</block>\n") << "</dataset>\n</GI>\n";
    return o.str();
}

TEST_F(DemXmlTest, OlderLayoutReadsAltiInsideTheMeshOnly) {
    ASSERT_EQ(ImportGsiXmlDem(0, Write("j.xml", Jpgis(true))), 0);
    ASSERT_EQ(g_pointCount, 4);
    EXPECT_EQ(Name(1), "_W");
    EXPECT_DOUBLE_EQ(g_points[1].z, 0.0);
    EXPECT_DOUBLE_EQ(g_points[2].z, -8999.0);
    EXPECT_EQ(Name(2), "");
    double x = 0, y = 0;
    GeoCentre(2, 2, 2, 2, x, y);
    EXPECT_NEAR(g_points[4].x, x, kTol);
    EXPECT_NEAR(g_points[4].y, y, kTol);

    InitDataModel();
    g_planeZone = 9;
    g_useWorldDatum = 1;
    EXPECT_EQ(ImportGsiXmlDem(0, Write("k.xml", Jpgis(false))), 0);
    EXPECT_EQ(g_pointCount, 0);
}

TEST_F(DemXmlTest, ZonePassFindsTheZoneOfTheSouthWestCorner) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"gml", GmlMesh(2, 2, Ramp(4))}, {"older layout", Jpgis(true)}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        g_planeZone = 0;
        EXPECT_EQ(ImportGsiXmlDem(1, Write("z.xml", tc.bytes)), 0);
        EXPECT_EQ(g_planeZone, 9);
        EXPECT_EQ(g_pointCount, 0);
    }
}

// The older layout's bounding box in any order of its four values: the zone of the
// south-west corner is found, and the import reads the whole mesh.
TEST_F(DemXmlTest, BoundingValuesInAnyOrderFindTheZone) {
    const std::string older = Jpgis(true);
    const char* tags[] = {"jps:westBoundLongitude", "jps:eastBoundLongitude", "jps:southBoundLatitude",
                          "jps:northBoundLatitude"};
    std::string lines[4];
    size_t first = std::string::npos, last = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t at = older.find(std::string("<") + tags[i] + ">");
        const size_t end = older.find('\n', at) + 1;
        lines[i] = older.substr(at, end - at);
        first = std::min(first, at);
        last = std::max(last, end);
    }
    ASSERT_EQ(last - first, lines[0].size() + lines[1].size() + lines[2].size() + lines[3].size());
    int order[4] = {0, 1, 2, 3};
    int32_t orders = 0;
    do {
        std::string box;
        for (int i : order) box += lines[i];
        const std::string text = older.substr(0, first) + box + older.substr(last);
        SCOPED_TRACE(box);
        InitDataModel();
        g_planeZone = 0;
        g_useWorldDatum = 1;
        EXPECT_EQ(ImportGsiXmlDem(1, Write("z.xml", text)), 0);
        EXPECT_EQ(g_planeZone, 9);
        g_planeZone = 9;
        EXPECT_EQ(ImportGsiXmlDem(0, Write("z.xml", text)), 0);
        EXPECT_EQ(g_pointCount, 4);
        ++orders;
    } while (std::next_permutation(std::begin(order), std::end(order)));
    EXPECT_EQ(orders, 24);
}

TEST_F(DemXmlTest, ImportWithoutAZoneIsRefused) {
    g_planeZone = 0;
    EXPECT_EQ(ImportGsiXmlDem(0, Write("m.xml", GmlMesh(2, 2, Ramp(4)))), -1);
    EXPECT_EQ(g_pointCount, 0);
    EXPECT_FALSE(RecordedMessages().empty());
}

TEST_F(DemXmlTest, DamagedFileIsToldWithItsLineAndItsPointsTakenBack) {
    ASSERT_EQ(ImportGsiXmlDem(0, Write("good.xml", GmlMesh(2, 2, Ramp(4)))), 0);
    ASSERT_EQ(g_pointCount, 4);
    const std::string full = GmlMesh(3, 3, Ramp(9));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated", full.substr(0, full.find("</gml:tupleList>") + 3)},
        {"mismatched tag", [&] {
             std::string s = full;
             s.replace(s.find("</gml:DataBlock>"), 16, "</gml:Datablock>");
             return s;
         }()},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
         "<d><mesh/><gml:tupleList xmlns:gml=\"g\">a,&x;</gml:tupleList></d>\n"},
        {"nested entities",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<d>&b;</d>\n"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        ClearRecordedMessages();
        EXPECT_EQ(ImportGsiXmlDem(0, Write("bad.xml", tc.bytes)), -1);
        EXPECT_EQ(g_pointCount, 4);
        EXPECT_EQ(g_points[5].hidden, kEndMarker);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("bad.xml"), std::string::npos);
    }
    EXPECT_NE(RecordedMessages()[0].text.find(" 行目: "), std::string::npos);
}

// An envelope with a corner beyond a pole or the antimeridian, by a hair or by far, gives
// its cells no place: the file is refused with its line, the earlier points kept. One that
// reaches a pole or the antimeridian exactly is a place, its cells finite.
TEST_F(DemXmlTest, EnvelopeOffTheGlobeIsRefused) {
    ASSERT_EQ(ImportGsiXmlDem(0, Write("good.xml", GmlMesh(2, 2, Ramp(4)))), 0);
    // The mesh with one corner element's text replaced.
    auto corner = [](const std::string& element, const std::string& text) {
        std::string s = GmlMesh(2, 2, Ramp(4));
        const size_t from = s.find("<" + element + ">") + element.size() + 2;
        s.replace(from, s.find("</" + element + ">") - from, text);
        return s;
    };
    const std::string lower = "gml:lowerCorner", upper = "gml:upperCorner";
    const std::pair<std::string, std::string> off[] = {
        {upper, "90.0000000001 139.675"},         {upper, "1e308 139.675"},  {lower, "-90.5 139.6625"},
        {lower, "-1e300 139.6625"},               {upper, "35.7083 180.000001"}, {upper, "35.7083 1e308"},
        {lower, "35.7 -180.5"}};
    for (const auto& [element, text] : off) {
        SCOPED_TRACE(element + " " + text);
        ClearRecordedMessages();
        EXPECT_EQ(ImportGsiXmlDem(0, Write("bad.xml", corner(element, text))), -1);
        EXPECT_EQ(g_pointCount, 4);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("bad.xml: "), std::string::npos);
        EXPECT_NE(RecordedMessages()[0].text.find("メッシュの範囲が正しくありません"), std::string::npos);
    }
    for (const char* text : {"90 139.675", "35.7083 180"}) {
        SCOPED_TRACE(text);
        InitDataModel();
        g_planeZone = 9;
        ASSERT_EQ(ImportGsiXmlDem(0, Write("edge.xml", corner(upper, text))), 0);
        ASSERT_EQ(g_pointCount, 4);
        for (int32_t i = 1; i <= 4; ++i) EXPECT_TRUE(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y));
    }
}

// An envelope the zone's projection cannot reach soundly (across the globe from zone 9, or
// one whose corners are within reach while the equator between them, 70 degrees out, is
// not) is refused with its line and the reason, the earlier points kept.
TEST_F(DemXmlTest, EnvelopeOutOfTheZonesReachIsRefused) {
    ASSERT_EQ(ImportGsiXmlDem(0, Write("good.xml", GmlMesh(2, 2, Ramp(4)))), 0);
    auto envelope = [](const char* lower, const char* upper) {
        std::string s = GmlMesh(2, 2, Ramp(4));
        for (const auto& [element, text] : {std::pair{std::string("gml:lowerCorner"), lower}, {"gml:upperCorner", upper}}) {
            const size_t from = s.find("<" + element + ">") + element.size() + 2;
            s.replace(from, s.find("</" + element + ">") - from, text);
        }
        return s;
    };
    const std::pair<const char*, const char*> far[] = {
        {"0.000001 0.000001", "0.000002 0.000002"}, {"35.7 -40.1", "35.8 -40"}, {"-12 69.8", "12 69.9"}};
    for (const auto& [lower, upper] : far) {
        SCOPED_TRACE(std::string(lower) + " " + upper);
        ClearRecordedMessages();
        EXPECT_EQ(ImportGsiXmlDem(0, Write("far.xml", envelope(lower, upper))), -1);
        EXPECT_EQ(g_pointCount, 4);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("far.xml: "), std::string::npos);
        EXPECT_NE(RecordedMessages()[0].text.find(kBeyondZoneReach), std::string::npos);
    }
}

// A mesh cut anywhere: the cells of the whole file, or a refusal with a message that
// takes this file's points back and keeps the earlier ones.
TEST_F(DemXmlTest, FileCutAnywhereGivesTheWholeMeshOrNothing) {
    ASSERT_EQ(ImportGsiXmlDem(0, Write("good.xml", GmlMesh(2, 2, Ramp(4)))), 0);
    ASSERT_EQ(g_pointCount, 4);
    const std::string full = GmlMesh(3, 2, Ramp(6));
    ASSERT_EQ(ImportGsiXmlDem(0, Write("full.xml", full)), 0);
    ASSERT_EQ(g_pointCount, 10);
    std::vector<std::array<double, 3>> whole;
    for (int32_t i = 1; i <= 10; ++i) whole.push_back({g_points[i].x, g_points[i].y, g_points[i].z});
    const size_t rootEnd = full.rfind('>') + 1;
    // Every cut takes a whole parse: a random sample, with the ends of the root element.
    std::vector<size_t> cuts = {0, 1, rootEnd - 1, rootEnd, full.size() - 1};
    std::mt19937 random(4612);
    for (int32_t k = testsupport::RandomCaseCount(60); k > 0; --k) cuts.push_back(random() % full.size());
    for (const size_t cut : cuts) {
        SCOPED_TRACE(cut);
        TruncateImportedPoints(4);
        ClearRecordedMessages();
        const int32_t result = ImportGsiXmlDem(0, Write("cut.xml", full.substr(0, cut)));
        if (result == 0) {
            // Only what follows the root element may go.
            ASSERT_GE(cut, rootEnd);
            ASSERT_EQ(g_pointCount, 10);
            for (int32_t i = 1; i <= 10; ++i)
                ASSERT_EQ((std::array<double, 3>{g_points[i].x, g_points[i].y, g_points[i].z}), whole[i - 1]);
            continue;
        }
        ASSERT_EQ(result, -1);
        ASSERT_EQ(g_pointCount, 4);
        ASSERT_EQ(g_points[5].hidden, kEndMarker);
        for (int32_t i = 1; i <= 4; ++i)
            ASSERT_EQ((std::array<double, 3>{g_points[i].x, g_points[i].y, g_points[i].z}), whole[i - 1]);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        ASSERT_NE(RecordedMessages()[0].text.find("cut.xml"), std::string::npos);
    }
}

// A mesh with a byte changed, a NUL, a line doubled or dropped, line ends mixed, a
// byte-order mark: line ends and a mark read as the whole file; any other damage reads or
// is refused, told with the file's name, this file's points taken back and the earlier ones
// kept; never a point that is no number.
TEST_F(DemXmlTest, DamagedMeshReadsAsItsLinesSayOrNothing) {
    ASSERT_EQ(ImportGsiXmlDem(0, Write("good.xml", GmlMesh(2, 2, Ramp(4)))), 0);
    auto points = [](int32_t from, int32_t to) {
        std::vector<std::array<double, 3>> v;
        for (int32_t i = from; i <= to; ++i) v.push_back({g_points[i].x, g_points[i].y, g_points[i].z});
        return v;
    };
    const auto earlier = points(1, 4);
    const std::string full = GmlMesh(3, 2, Ramp(6));
    ASSERT_EQ(ImportGsiXmlDem(0, Write("full.xml", full)), 0);
    const auto whole = points(1, g_pointCount);
    std::mt19937 random(5292);
    std::vector<testsupport::DamagedText> damaged;
    // Each line dropped in turn, the grid's among them; then damage of every kind by chance.
    const std::vector<std::string> lines = testsupport::LinesWithEnds(full);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::vector<std::string> dropped = lines;
        dropped.erase(dropped.begin() + static_cast<long>(n));
        damaged.push_back({testsupport::JoinLines(dropped), "line " + std::to_string(n + 1) + " dropped", false});
    }
    const int32_t count = testsupport::RandomCaseCount(50);
    for (int32_t k = 0; k < count; ++k)
        damaged.push_back(
            testsupport::Damaged(full, static_cast<testsupport::Damage>(k % int32_t(testsupport::Damage::kCount)), random));
    for (const testsupport::DamagedText& d : damaged) {
        SCOPED_TRACE(d.what);
        TruncateImportedPoints(4);
        ClearRecordedMessages();
        const int32_t result = ImportGsiXmlDem(0, Write("damaged.xml", d.bytes));
        if (result == 0) {
            for (int32_t i = 1; i <= g_pointCount; ++i)
                ASSERT_TRUE(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z)) << i;
            if (d.harmless) {
                EXPECT_EQ(points(1, g_pointCount), whole);
            }
            continue;
        }
        EXPECT_FALSE(d.harmless);
        ASSERT_EQ(result, -1);
        ASSERT_EQ(g_pointCount, 4);
        EXPECT_EQ(points(1, 4), earlier);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("damaged.xml"), std::string::npos);
    }
}

TEST_F(DemXmlTest, OversizedOrInvertedGridIsRefused) {
    const struct {
        const char* high;
    } cases[] = {{"-5 3"}, {"99999 99999"}, {"2147483647 2147483647"}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.high);
        std::string s = GmlMesh(2, 2, Ramp(4));
        s.replace(s.find("1 1</gml:high>"), 3, tc.high);
        EXPECT_EQ(ImportGsiXmlDem(0, Write("g.xml", s)), -1);
        EXPECT_EQ(g_pointCount, 0);
    }
}

TEST_F(DemXmlTest, MutatedFilesNeverCrashOrLeaveHalfAFile) {
    const std::string base = GmlMesh(5, 4, Ramp(20));
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        std::string s = base;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 3) {
            case 0: s[at] = static_cast<char>(rng()); break;
            case 1: s.erase(at, 1 + rng() % 20); break;
            default: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 30)); break;
            }
        }
        InitDataModel();
        g_planeZone = 9;
        const int32_t result = ImportGsiXmlDem(0, Write("mut.xml", s));
        if (result != 0) {
            EXPECT_EQ(g_pointCount, 0) << round;
        }
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker) << round;
    }
}

// A tuple line that lost its comma refuses the file by its name and line, the points as
// they were: passed over, it would put every later value one cell on. Lines of blanks
// among the values hold none and are passed over.
// Blanks around a tuple, however many, are no part of it; a tuple longer than the reader
// holds is refused, not read cut (the exponent after 5000 zeros makes 0.15 of it, as
// Python's float reads it).
TEST_F(DemXmlTest, TupleLinesWithoutTheirCommaOrTooLongAreRefusedBlanksAroundThemPassedOver) {
    const std::string good = GmlMesh(3, 2, Ramp(6));
    auto edit = [&](const std::string& from, const std::string& to) { return Replaced(good, from, to); };
    auto everyLine = [&good](const std::string& indent) {
        std::string s;
        for (size_t at = 0, next; at < good.size(); at = next) {
            next = std::min(good.find('\n', at), good.size() - 1) + 1;
            s += (good.compare(at, 7, "ground,") == 0 ? indent : "") + good.substr(at, next - at);
        }
        return s;
    };
    const std::string blanks(5000, ' '), zeros = "1.5" + std::string(5000, '0');
    const char* notNumber = "<gml:tupleList> が数値ではありません";
    const struct {
        const char* what;
        std::string bytes;
        const char* refusal;  // null: read
    } cases[] = {
        {"comma lost", edit("ground,11.25", "ground11.25"), notNumber},
        {"comma and name lost", edit("ground,11.25", "11.25"), notNumber},
        {"comma lost on the last line", edit("ground,15.25", "ground 15.25"), notNumber},
        {"blank lines", edit("ground,11.25\n", "  \n\t\n\nground,11.25\n \n"), nullptr},
        {"indented by blanks", everyLine(blanks), nullptr},
        {"indented by tabs", everyLine(std::string(4100, '\t')), nullptr},
        {"blanks after the value", edit("ground,12.25\n", "ground,12.25" + blanks + "\n"), nullptr},
        {"line of blanks between", edit("ground,12.25\n", "ground,12.25\n" + blanks + "\n"), nullptr},
        {"blanks inside the tuple", edit("ground,12.25\n", "ground," + blanks + "12.25\n"), kMeshTupleLineTooLong},
        {"digits past the line", edit("ground,12.25\n", "ground," + zeros + "e-1\n"), kMeshTupleLineTooLong},
        {"digits past the last line", edit("ground,15.25\n", "ground," + zeros + "\n"), kMeshTupleLineTooLong},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        InitDataModel();
        g_planeZone = 9;
        ASSERT_EQ(ImportGsiXmlDem(0, Write("first.xml", GmlMesh(3, 2, Ramp(6)))), 0);
        ClearRecordedMessages();
        EXPECT_EQ(ImportGsiXmlDem(0, Write("bad.xml", tc.bytes)), tc.refusal ? -1 : 0);
        if (!tc.refusal) {
            EXPECT_EQ(g_pointCount, 12);
            if (g_pointCount != 12) continue;
            for (int32_t i = 1; i <= 6; ++i) {
                EXPECT_EQ(g_points[i + 6].z, g_points[i].z) << i;
                EXPECT_EQ(g_points[i + 6].x, g_points[i].x) << i;
            }
            EXPECT_TRUE(RecordedMessages().empty());
            continue;
        }
        EXPECT_EQ(g_pointCount, 6);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const std::string& said = RecordedMessages()[0].text;
        EXPECT_NE(said.find("bad.xml: "), std::string::npos) << said;
        EXPECT_NE(said.find(std::string(" 行目: ") + tc.refusal), std::string::npos) << said;
    }
}

TEST_F(DemXmlTest, GridsWithoutTwoCellsEachWayValuesBeforeTheGridOrNoEnvelopeAreRefused) {
    const std::string good = GmlMesh(3, 3, Ramp(9));
    auto edit = [&](const std::string& from, const std::string& to) { return Replaced(good, from, to); };
    auto envelope = [&](double lowerLat, double lowerLon, double upperLat, double upperLon) {
        std::ostringstream o;
        o.precision(12);
        o << "<gml:lowerCorner>" << lowerLat << " " << lowerLon << "</gml:lowerCorner>\n<gml:upperCorner>"
          << upperLat << " " << upperLon << "</gml:upperCorner>";
        const size_t a = good.find("<gml:lowerCorner>"), b = good.find("</gml:upperCorner>") + 18;
        return good.substr(0, a) + o.str() + good.substr(b);
    };
    // The tuple list moved before the grid lines.
    std::string early = good;
    {
        const size_t a = early.find("<gml:tupleList>");
        const size_t b = early.find("</gml:tupleList>") + 16;
        const std::string tuples = early.substr(a, b - a);
        early.erase(a, b - a);
        early.insert(early.find("<gml:boundedBy>"), tuples);
    }
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one column", edit("<gml:high>2 2", "<gml:high>0 2")},
        {"one row", edit("<gml:high>2 2", "<gml:high>2 0")},
        {"values before the grid", early},
        {"no envelope", [&] {
             std::string s = edit("<gml:lowerCorner>", "<gml:other>");
             s.replace(s.find("</gml:lowerCorner>"), 18, "</gml:other>");
             return s;
         }()},
        {"huge text node", edit("<description>elevation", "<description>" + std::string(kXmlMaxHeldText + 10, 'x'))},
        // An envelope whose corners are swapped, or that has no width or no height, would
        // put the north row in the south or every column on one meridian.
        {"corners swapped", envelope(kUpperLat, kUpperLon, kLowerLat, kLowerLon)},
        {"south above north", envelope(kLowerLat, kLowerLon, kLowerLat - 0.001, kUpperLon)},
        {"no width", envelope(kLowerLat, kLowerLon, kUpperLat, kLowerLon)},
        {"no height", envelope(kLowerLat, kLowerLon, kLowerLat, kUpperLon)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        InitDataModel();
        g_planeZone = 9;
        ClearRecordedMessages();
        EXPECT_EQ(ImportGsiXmlDem(0, Write("g.xml", tc.bytes)), -1);
        EXPECT_EQ(g_pointCount, 0);
        EXPECT_EQ(RecordedMessages().size(), 1u);
    }
}

// Random envelopes about the mesh's: each pair of corners swapped, meeting, a hair apart
// (1e-15 to 1e-3 degrees, as the text spells it) or a whole mesh apart. A mesh whose upper
// corner lies north and east of its lower one (as strtod reads them) is read, its north-west
// cell north of and west of its south-east one, and its cells apart; any other is refused
// with one message and nothing read.
TEST_F(DemXmlTest, RandomEnvelopesReadOnlyWhenTheyOpenNorthAndEast) {
    const std::string good = GmlMesh(3, 3, Ramp(9));
    std::mt19937_64 random(121415);
    std::uniform_real_distribution<double> unit(0, 1);
    auto upper = [&](double lower, double whole) {
        switch (random() % 4) {
            case 0: return lower - (random() % 2 ? whole : testsupport::LogUniformHair(unit(random)));
            case 1: return lower;
            case 2: return lower + testsupport::LogUniformHair(unit(random));
            default: return lower + whole;
        }
    };
    const int32_t envelopes = testsupport::RandomCaseCount(60);
    int32_t read = 0, refused = 0;
    for (int32_t k = 0; k < envelopes; ++k) {
        char corners[200];
        std::snprintf(corners, sizeof corners, "<gml:lowerCorner>%.17g %.17g</gml:lowerCorner>\n<gml:upperCorner>%.17g %.17g</gml:upperCorner>",
                      kLowerLat, kLowerLon, upper(kLowerLat, kUpperLat - kLowerLat), upper(kLowerLon, kUpperLon - kLowerLon));
        SCOPED_TRACE(corners);
        const size_t a = good.find("<gml:lowerCorner>"), b = good.find("</gml:upperCorner>") + 18;
        const std::string bytes = good.substr(0, a) + corners + good.substr(b);
        double lowerLat = 0, lowerLon = 0, upperLat = 0, upperLon = 0;
        ASSERT_EQ(std::sscanf(corners, "<gml:lowerCorner>%lf %lf</gml:lowerCorner>\n<gml:upperCorner>%lf %lf", &lowerLat,
                              &lowerLon, &upperLat, &upperLon),
                  4);
        InitDataModel();
        g_planeZone = 9;
        ClearRecordedMessages();
        const int32_t result = ImportGsiXmlDem(0, Write("g.xml", bytes));
        if (!(upperLat > lowerLat && upperLon > lowerLon)) {
            ++refused;
            EXPECT_EQ(result, -1);
            EXPECT_EQ(g_pointCount, 0);
            EXPECT_EQ(RecordedMessages().size(), 1u);
            continue;
        }
        ++read;
        ASSERT_EQ(result, 0);
        ASSERT_EQ(g_pointCount, 9);
        // The tuple list runs west to east from the north row: 10.25 north-west, 12.25
        // north-east, 16.25 south-west. Off the zone's meridian the plane's axes turn against
        // the meridians, so east and north are told along the mesh's own row and column.
        const RandomPoint *northWest = nullptr, *northEast = nullptr, *southWest = nullptr;
        for (int32_t i = 1; i <= 9; ++i) {
            if (g_points[i].z == 10.25) northWest = &g_points[i];
            if (g_points[i].z == 12.25) northEast = &g_points[i];
            if (g_points[i].z == 16.25) southWest = &g_points[i];
            for (int32_t j = 1; j < i; ++j)
                EXPECT_FALSE(g_points[i].x == g_points[j].x && g_points[i].y == g_points[j].y) << i << " on " << j;
        }
        ASSERT_TRUE(northWest && northEast && southWest);
        EXPECT_GT(northEast->y, northWest->y);
        EXPECT_GT(northWest->x, southWest->x);
    }
    EXPECT_GT(read, envelopes / 8);
    EXPECT_GT(refused, envelopes / 2);
}

// A 10 m mesh holds 1125 x 750 cells, a tuple list of some 14 MB: more than one text
// node of a tree-building parser may hold.
TEST_F(DemXmlTest, TupleListLargerThanATreeParserTakesIsReadWhole) {
    std::vector<std::string> values(1125 * 750, "123.45");
    const auto path = Write("big.xml", GmlMesh(1125, 750, values));
    ASSERT_GT(std::filesystem::file_size(path), 10u << 20);
    ASSERT_EQ(ImportGsiXmlDem(0, path), 0) << (RecordedMessages().empty() ? "" : RecordedMessages()[0].text);
    EXPECT_EQ(g_pointCount, 1125 * 750);
    EXPECT_DOUBLE_EQ(g_points[g_pointCount].z, 123.45);
}

// Every number the reader takes (a value, a corner, the cell range, the start cell, the
// older layout's bounds, cell indexes and values) refuses the file when its text is not a
// number: named with its line, the points read before kept as they were.
TEST_F(DemXmlTest, FieldThatIsNoNumberRefusesTheFileWithItsLine) {
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    std::vector<std::string> values = Ramp(9);
    values[4] = "@";
    const std::string older = Jpgis(true);
    std::ostringstream lower;
    lower.precision(12);
    lower << kLowerLat << " " << kLowerLon;
    const struct {
        const char* where;
        std::string bytes;  // '@' marks the field
        const char* element;
    } places[] = {
        {"tuple value", GmlMesh(3, 3, values), "gml:tupleList"},
        {"lower corner latitude", replaced(GmlMesh(3, 3, Ramp(9)), lower.str(), "@ 139.6625"),
         "gml:lowerCorner"},
        {"upper corner longitude", replaced(GmlMesh(3, 3, Ramp(9)), " 139.675</gml:upperCorner>", " @</gml:upperCorner>"),
         "gml:upperCorner"},
        {"cell range", replaced(GmlMesh(3, 3, Ramp(9)), "<gml:high>2 2", "<gml:high>@ 2"), "gml:high"},
        {"start cell", replaced(GmlMesh(3, 3, Ramp(9)), "<gml:startPoint>0 0", "<gml:startPoint>0 @"),
         "gml:startPoint"},
        {"older bound", replaced(older, "<jps:westBoundLongitude>139.6625", "<jps:westBoundLongitude>@"),
         "jps:westBoundLongitude"},
        {"older cell index", replaced(older, "<jps:coordValues>1 1", "<jps:coordValues>@ 1"),
         "jps:coordValues"},
        {"older value", replaced(older, "<alti>5<", "<alti>@<"), "alti"},
    };
    int32_t runs = 0;
    for (const auto& place : places) {
        for (const std::string& bad : testsupport::XmlBadNumberFields()) {
            SCOPED_TRACE(std::string(place.where) + " [" + bad + "]");
            InitDataModel();
            g_planeZone = 9;
            ASSERT_EQ(ImportGsiXmlDem(0, Write("good.xml", GmlMesh(2, 2, Ramp(4)))), 0);
            ClearRecordedMessages();
            // The older files are Shift_JIS: the field is written in their encoding.
            std::string bytes = place.bytes;
            bytes.replace(bytes.find('@'), 1, std::string(place.where).rfind("older", 0) == 0 ? Utf8ToCp932(bad) : bad);
            EXPECT_EQ(ImportGsiXmlDem(0, Write("bad.xml", bytes)), -1);
            EXPECT_EQ(g_pointCount, 4);
            EXPECT_EQ(g_points[5].hidden, kEndMarker);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            const std::string& said = RecordedMessages()[0].text;
            EXPECT_NE(said.find("bad.xml: "), std::string::npos) << said;
            EXPECT_NE(said.find(" 行目: "), std::string::npos) << said;
            EXPECT_NE(said.find(std::string("<") + place.element + "> が数値ではありません"), std::string::npos)
                << said;
            ++runs;
        }
    }
    EXPECT_EQ(runs, static_cast<int32_t>(std::size(places) * testsupport::XmlBadNumberFields().size()));
}

// A cell index with a fraction names no cell: the file is refused naming the element and
// its line, the points read before kept. Whole numbers in other spellings are indexes.
TEST_F(DemXmlTest, CellIndexesWithAFractionAreRefused) {
    const std::string older = Jpgis(true);
    const struct {
        std::string bytes;
        const char* element;  // null: read
    } cases[] = {
        {Replaced(GmlMesh(3, 3, Ramp(9)), "<gml:high>2 2", "<gml:high>2.5 2"), "gml:high"},
        {Replaced(GmlMesh(3, 3, Ramp(9)), "<gml:high>2 2", "<gml:high>2 1.9999999"), "gml:high"},
        {Replaced(GmlMesh(3, 3, Ramp(9)), "<gml:low>0 0", "<gml:low>0 -0.5"), "gml:low"},
        {Replaced(GmlMesh(3, 3, Ramp(8)), "<gml:startPoint>0 0", "<gml:startPoint>0.5 0"), "gml:startPoint"},
        {Replaced(older, "<jps:coordValues>1 1", "<jps:coordValues>1 1.25"), "jps:coordValues"},
        {Replaced(older, "<jps:coordValues>0 0</jps:coordValues>\n<jps:coordValues>1",
                  "<jps:coordValues>1e-9 0</jps:coordValues>\n<jps:coordValues>1"),
         "jps:coordValues"},
        {Replaced(GmlMesh(3, 3, Ramp(9)), "<gml:high>2 2", "<gml:high>2.0 2e0"), nullptr},
        {Replaced(GmlMesh(3, 3, Ramp(9)), "<gml:low>0 0", "<gml:low>-0 0.000"), nullptr},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.element ? tc.element : "whole");
        InitDataModel();
        g_planeZone = 9;
        g_useWorldDatum = 1;
        ASSERT_EQ(ImportGsiXmlDem(0, Write("good.xml", GmlMesh(2, 2, Ramp(4)))), 0);
        ClearRecordedMessages();
        if (!tc.element) {
            EXPECT_EQ(ImportGsiXmlDem(0, Write("whole.xml", tc.bytes)), 0);
            EXPECT_EQ(g_pointCount, 13);
            continue;
        }
        EXPECT_EQ(ImportGsiXmlDem(0, Write("bad.xml", tc.bytes)), -1);
        EXPECT_EQ(g_pointCount, 4);
        EXPECT_EQ(g_points[5].hidden, kEndMarker);
        if (RecordedMessages().size() != 1u) {
            ADD_FAILURE() << RecordedMessages().size() << " messages";
            continue;
        }
        const std::string& said = RecordedMessages()[0].text;
        EXPECT_NE(said.find(" 行目: <" + std::string(tc.element) + "> が整数ではありません"), std::string::npos) << said;
    }
}

// Heights at the ends of double's range, in a tuple list and in the older layout's
// elements: one below the smallest step ("1e-400") is a height of 0 with its sign, one
// beyond the largest refuses the file with its line, the points before kept. Witness:
// Python's float() of each text.
TEST_F(DemXmlTest, HeightsAtTheEndsOfTheRangeReadAsPythonReadsThem) {
    for (const importtest::RangeEdgeNumber& e : importtest::RangeEdgeNumbers(m_dir)) {
        const std::vector<std::string> values = {e.text, "12.5", "13.5", "14.5"};
        const struct {
            const char* where;
            std::string bytes;
            const char* element;
            int32_t point;  // the point the value gives
        } places[] = {{"tuple value", GmlMesh(2, 2, values), "gml:tupleList", 1},
                      {"older value", Replaced(Jpgis(true), "<alti>5<", "<alti>" + e.text + "<"), "alti", 3}};
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(place.where) + " [" + e.text + "]");
            InitDataModel();
            g_planeZone = 9;
            ASSERT_EQ(ImportGsiXmlDem(0, Write("good.xml", GmlMesh(2, 2, Ramp(4)))), 0);
            ClearRecordedMessages();
            if (!std::isfinite(e.value)) {
                EXPECT_EQ(ImportGsiXmlDem(0, Write("edge.xml", place.bytes)), -1);
                EXPECT_EQ(g_pointCount, 4);
                ASSERT_EQ(RecordedMessages().size(), 1u);
                const std::string& said = RecordedMessages()[0].text;
                EXPECT_NE(said.find(" 行目: <" + std::string(place.element) + "> が数値ではありません"),
                          std::string::npos) << said;
                continue;
            }
            ASSERT_EQ(ImportGsiXmlDem(0, Write("edge.xml", place.bytes)), 0)
                << (RecordedMessages().empty() ? "" : RecordedMessages()[0].text);
            ASSERT_EQ(g_pointCount, 8);
            const double z = g_points[4 + place.point].z;
            EXPECT_EQ(z, e.value);
            EXPECT_EQ(std::signbit(z), std::signbit(e.value));
        }
    }
}

// Random tuple lists, each value either a number written in one of many ways or a field
// that is none: the file is read whole exactly when every value is a number, with the
// values C's strtod gives for their text.
TEST_F(DemXmlTest, RandomTupleListsAreReadWholeOrRefusedWhole) {
    std::mt19937 rng(59);
    const auto& bad = testsupport::BadNumberFields();
    const int32_t count = testsupport::RandomCaseCount(60);
    int32_t refused = 0;
    for (int32_t round = 0; round < count; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> values;
        bool anyBad = false;
        for (int i = 0; i < 12; ++i) {
            if (rng() % 20 == 0) {
                values.push_back(bad[rng() % bad.size()]);
                anyBad = true;
                continue;
            }
            const double v = (static_cast<int64_t>(rng() % 2000001) - 1000000) / 1000.0;
            char text[64];
            switch (rng() % 4) {
            case 0: std::snprintf(text, sizeof text, "%.3f", v); break;
            case 1: std::snprintf(text, sizeof text, " %.6e\t", v); break;
            case 2: std::snprintf(text, sizeof text, "%+.2f", v); break;
            default: std::snprintf(text, sizeof text, "%g", v); break;
            }
            values.push_back(text);
        }
        InitDataModel();
        g_planeZone = 9;
        const int32_t result = ImportGsiXmlDem(0, Write("r.xml", GmlMesh(4, 3, values)));
        if (anyBad) {
            ++refused;
            EXPECT_EQ(result, -1);
            EXPECT_EQ(g_pointCount, 0);
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(g_pointCount, 12);
        for (int32_t i = 1; i <= 12; ++i) {
            const double z = std::strtod(values[i - 1].c_str(), nullptr);
            if (z > -9000) {
                EXPECT_EQ(g_points[i].z, z) << values[i - 1];
            }
        }
    }
    std::printf("random tuple lists: %d ran (%d refused)\n", count, refused);
}

// The lines of a tuple list as its splitter gives them, for any text in any pieces: split at
// each CR or LF, blanks and tabs round each line dropped; a line whose text (blanks inside
// it counted) is longer than the limit comes cut and marked so, its start as it stands;
// the last line only when it holds something. Drawn on purpose: indentations and trailing
// blanks of exactly the limit and a blank beside it, texts of exactly the limit and one
// past it, runs of blanks inside a line, CR LF, pieces of one byte and of the whole. An
// indentation as long as the limit once left a line of blanks, its value gone without a
// word, and a line past the limit came cut as if whole.
TEST(XmlLineSplitterTest, LinesAreTheTextBetweenLineEndsTrimmedAndLongOnesToldCut) {
    struct Line {
        std::string text;
        bool whole;
    };
    std::mt19937 rng(4111);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    const int32_t count = testsupport::RandomCaseCount(300);
    for (int32_t round = 0; round < count; ++round) {
        const size_t limit = 4 + static_cast<size_t>(pick(20));
        const int32_t near[] = {0, 1, -1};
        auto run = [&](char c, int32_t base) {
            return std::string(static_cast<size_t>(std::max(0, base + near[pick(3)])), c);
        };
        auto blanks = [&](int32_t base) {
            std::string b = run(' ', base);
            for (char& c : b)
                if (pick(3) == 0) c = '\t';
            return b;
        };
        const auto l = static_cast<int32_t>(limit);
        std::string text;
        const int32_t lines = 1 + pick(5);
        for (int32_t k = 0; k < lines; ++k) {
            const int32_t lengths[] = {0, 1, l / 2, l, 2 * l};
            text += blanks(lengths[pick(5)]);
            // A line's text: words, and blanks between them so that the whole lies at the
            // limit or beside it.
            const int32_t total = lengths[pick(5)];
            std::string body;
            while (static_cast<int32_t>(body.size()) < total) {
                body += pick(4) == 0 ? blanks(1 + pick(l)) : run('7', 1 + pick(3));
            }
            body.resize(static_cast<size_t>(total));
            if (!body.empty()) body.back() = 'e', body.front() = '1';
            text += body + blanks(lengths[pick(5)]);
            const char* ends[] = {"\n", "\r\n", "\r", ""};
            text += k + 1 < lines ? ends[pick(3)] : ends[pick(4)];
        }
        // What the splitter must give, from the text whole.
        std::vector<Line> want;
        {
            size_t start = 0;
            for (;;) {
                const size_t end = text.find_first_of("\r\n", start);
                std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
                const size_t first = line.find_first_not_of(" \t");
                line = first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(" \t") - first + 1);
                if (end == std::string::npos) {
                    if (!line.empty()) want.push_back({line, line.size() <= limit});
                    break;
                }
                want.push_back({line, line.size() <= limit});
                start = end + 1;
            }
        }
        XmlLineSplitter splitter(limit);
        std::vector<Line> got;
        auto take = [&](std::string_view line, bool whole) { got.push_back({std::string(line), whole}); };
        const size_t piece = pick(3) == 0 ? 1 : pick(2) == 0 ? text.size() + 1 : 1 + static_cast<size_t>(pick(l));
        for (size_t at = 0; at < text.size(); at += piece) splitter.Feed(std::string_view(text).substr(at, piece), take);
        splitter.Finish(take);
        SCOPED_TRACE(testing::Message() << "round " << round << ", limit " << limit << ", pieces of " << piece
                                        << ", text [" << text << "]");
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].whole, want[i].whole) << "line " << i << " [" << want[i].text << "]";
            if (want[i].whole) {
                EXPECT_EQ(got[i].text, want[i].text) << "line " << i;
            } else {
                EXPECT_LE(got[i].text.size(), limit) << "line " << i;
                EXPECT_EQ(want[i].text.compare(0, got[i].text.size(), got[i].text), 0) << "line " << i;
            }
        }
    }
}

}  // namespace
