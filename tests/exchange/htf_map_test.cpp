// HTF map files: grid squares, feature rows, coordinate systems against PROJ, the
// normalised sheet placed by its corners, and files that must leave the layer as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/typed_field_check.h"
#include "../support/bad_number_fields.h"
#include "../support/random_count.h"
#include "../support/stop_at_showing.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "exchange/htf_map.h"
#include "import_test_support.h"
#include "model/geodesy.h"
#include "model/progress.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "view/display_flags.h"

namespace {

using importtest::ImportFixture;
using importtest::RunCommand;

// Plane coordinates (north, east) of a position in zone 12 (44 N, 142.25 E), by PROJ.
void Proj12(double lat, double lon, double& north, double& east) {
    char cmd[256];
    std::snprintf(cmd, sizeof cmd,
                  "echo '%.10f %.10f' | proj -f %%.5f +proj=tmerc +lat_0=44 +lon_0=142.25 +k=0.9999 +ellps=GRS80 +units=m",
                  lon, lat);
    std::istringstream in(RunCommand(cmd));
    in >> east >> north;
}

class HtfMapTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        g_planeZone = 12;
        g_useWorldDatum = 1;
    }
    int32_t Import(const std::string& text, int32_t fileIndex = 0) {
        return ImportHtfMap(0, Write("map.htf", text), fileIndex, m_options);
    }
    static const DxfElement& E(int32_t i) { return g_dxfElementsBlock.Data()[i]; }
    static std::string LastMessage() {
        return RecordedMessages().empty() ? std::string() : RecordedMessages().back().text;
    }
    HtfInputValues m_options;
};

TEST_F(HtfMapTest, GridSquareCodes) {
    struct Case {
        int64_t code;
        bool ok;
        double south, north, west, east;
    };
    const Case cases[] = {
        {6441, true, 42 + 2 / 3.0, 43 + 1 / 3.0, 141, 142},
        {644142, true, 43.0, 43.0 + 1 / 12.0, 141.25, 141.375},
        {64414277, true, 43.0, 43.0 + 1 / 12.0, 141.25, 141.375},  // its second-order square
        {6441427712, true, 43.0, 43.0 + 1 / 12.0, 141.25, 141.375},
        {5339, true, 35 + 1 / 3.0, 36.0, 139, 140},
        {0, false, 0, 0, 0, 0},
        {-6441, false, 0, 0, 0, 0},
        {641, false, 0, 0, 0, 0},
        {64414, false, 0, 0, 0, 0},
        {10000, false, 0, 0, 0, 0},     // five digits, not a first-order sheet of 100 / 1.5 degrees
        {644182, false, 0, 0, 0, 0},    // second-order digits run 0 to 7
        {644148, false, 0, 0, 0, 0},
        {644177, true, 43.25, 43 + 1 / 3.0, 141.875, 142},  // the sheet's north-east square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        GridSquare s;
        ASSERT_EQ(GridSquareOf(c.code, s), c.ok);
        if (!c.ok) continue;
        EXPECT_NEAR(s.south, c.south, 1e-9);
        EXPECT_NEAR(s.north, c.north, 1e-9);
        EXPECT_NEAR(s.west, c.west, 1e-9);
        EXPECT_NEAR(s.east, c.east, 1e-9);
    }
}

// Random codes of every length, their second-order digits often at 7, 8 and 9: the square
// the code's own digits name (first order: latitude pq / 1.5, longitude 100 + uv; second:
// an eighth of it per digit r, s, which run 0 to 7; a longer code its first six digits),
// or no square. In a file, a code that names no square refuses it naming its line; one that
// does places the sheet's corners where PROJ puts the square's corners.
TEST_F(HtfMapTest, RandomCodesNameTheirSquareOrRefuseTheFile) {
    std::mt19937_64 rng(8989);
    const int32_t runs = testsupport::RandomCaseCount(60);
    auto digit = [&rng] { return rng() % 2 ? "0789"[rng() % 4] : static_cast<char>('0' + rng() % 10); };
    struct Placed {
        std::string code;
        GridSquare square;
        double sw[2], ne[2];  // the sheet's corners as imported (north, east)
    };
    std::vector<Placed> placed;
    for (int32_t k = 0; k < runs; ++k) {
        // Every second code near zone 12 (its sheet 6441), so that PROJ's series holds.
        std::string code = k % 2 ? "6441" : std::string(1, static_cast<char>('1' + rng() % 9));
        const size_t length = 3 + rng() % 10;  // up to twelve digits, past what an int holds
        while (code.size() < length) code += digit();
        code.resize(length);
        const auto d = [&code](size_t i) { return code[i] - '0'; };
        const bool named = code.size() == 4 || (code.size() >= 6 && d(4) <= 7 && d(5) <= 7);
        GridSquare want;
        if (named) {
            want.south = (d(0) * 10 + d(1)) / 1.5;
            want.west = 100 + d(2) * 10 + d(3);
            want.north = want.south + 1 / 1.5, want.east = want.west + 1;
            if (code.size() >= 6) {
                want.south += d(4) / 12.0, want.west += d(5) / 8.0;
                want.north = want.south + 1 / 12.0, want.east = want.west + 1 / 8.0;
            }
        }
        SCOPED_TRACE(code);
        GridSquare s;
        ASSERT_EQ(GridSquareOf(std::stoll(code), s), named);
        if (named) {
            EXPECT_NEAR(s.south, want.south, 1e-9);
            EXPECT_NEAR(s.north, want.north, 1e-9);
            EXPECT_NEAR(s.west, want.west, 1e-9);
            EXPECT_NEAR(s.east, want.east, 1e-9);
        }
        if (k % 2 == 0) continue;
        const std::string text = "%COORDSYSTEM NORMALIZED\n%COORDDOMAIN 0 1 0 1\n%MESHCODE " + code +
                                 "\n%LINE 2 111 1 0\n0 0\n1 1\n";
        g_dxfElementCount = 0;
        ClearRecordedMessages();
        if (!named) {
            EXPECT_EQ(Import(text), -1);
            EXPECT_EQ(g_dxfElementCount, 0);
            EXPECT_NE(LastMessage().find("map.htf: 3 行目"), std::string::npos) << LastMessage();
            continue;
        }
        ASSERT_EQ(Import(text), 0);
        ASSERT_EQ(g_dxfElementCount, 2);
        placed.push_back({code, want, {E(1).x, E(1).y}, {E(2).x, E(2).y}});
        EXPECT_TRUE(RecordedMessages().empty());
    }
    // One PROJ run for the corners of every placed sheet, in the order imported.
    std::string corners;
    for (const Placed& p : placed)
        corners += FormatString("%.12f %.12f\n%.12f %.12f\n", p.square.west, p.square.south, p.square.east,
                                p.square.north);
    std::istringstream back(RunCommand("proj -f %.5f +proj=tmerc +lat_0=44 +lon_0=142.25 +k=0.9999 +ellps=GRS80 "
                                       "+units=m < " + Write("corners.txt", corners).string()));
    ASSERT_GE(placed.size(), 5u);
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.code);
        for (const double* corner : {p.sw, p.ne}) {
            double east = 0, north = 0;
            ASSERT_TRUE(back >> east >> north);
            EXPECT_NEAR(corner[0], north, 0.01);
            EXPECT_NEAR(corner[1], east, 0.01);
        }
    }
}

TEST_F(HtfMapTest, FeatureClassesChooseTheirRow) {
    const struct {
        int32_t classCode, sub, row;
    } cases[] = {{111, 0, 0}, {111, 2, 1}, {111, 3, 2}, {111, 7, 0}, {121, 9, 3}, {121, 2, 4}, {122, 3, 5},
                 {122, 4, 6}, {121, 5, 7}, {122, 6, 8}, {121, 1, 3}, {300, 2, 9}, {0, 0, 9}};
    for (const auto& c : cases) EXPECT_EQ(HtfRowOf(c.classCode, c.sub), c.row) << c.classCode << " " << c.sub;
}

// Point labels keep whole characters only: a lead byte standing last in the label (its
// trail lost, or the label cut by another program) is left out, or the drawing written
// from the layer would hold half a character before its line end. Labels whose trail bytes
// are a backslash or a bar stay whole. Witness: Python's strict cp932 decode of each text.
TEST_F(HtfMapTest, PointLabelsKeepNoHalfCharacter) {
    const std::string hyo = Utf8ToCp932("表"), so = Utf8ToCp932("ソ"), po = Utf8ToCp932("ポ");
    const struct {
        std::string label, want;
    } cases[] = {
        {"AB\x95", "AB"},
        {hyo + so + "\x83", hyo + so},
        {hyo + so + po + "|\\", hyo + so + po + "|\\"},
        {"\x95", ""},
    };
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.label));
        InitDataModel();
        ASSERT_EQ(Import("%POINT 300 1 " + c.label + "\r\n100 200\r\n"), 0);
        ASSERT_EQ(g_dxfElementCount, 1);
        EXPECT_EQ(std::string(E(1).text), c.want);
        texts.push_back(E(1).text);
    }
    EXPECT_EQ(importtest::Cp932Undecodable(texts, m_dir / "labels.hex"), "done\n");
}

TEST_F(HtfMapTest, LineFeatureGoesToItsRowAsOnePolyline) {
    m_options.layer[1] = 41;
    m_options.colour[1] = 7;
    ASSERT_EQ(Import("%COORDSYSTEM REALM\r\n%LINE 5 111 2 125.5\r\n1 2\r\n3 4\r\n5 6\r\n7 8\r\n9 10\r\n"), 0);
    ASSERT_EQ(g_dxfElementCount, 5);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(E(i).pen, i == 1 ? DXF_PEN_MOVE : DXF_PEN_DRAW);
        EXPECT_EQ(E(i).layer, 41);
        EXPECT_EQ(E(i).colour, 7);
        EXPECT_DOUBLE_EQ(E(i).z, 125.5);
        // Plane coordinates come east first.
        EXPECT_DOUBLE_EQ(E(i).y, 2 * i - 1);
        EXPECT_DOUBLE_EQ(E(i).sourceX, 2 * i);
    }
    EXPECT_EQ(g_dxfRegistration.dxfLoaded, 1);
    EXPECT_EQ(g_showBackgroundDxf, 1);
    EXPECT_EQ(g_dxfSourcePath, (m_dir / "map.DXF").string());
}

TEST_F(HtfMapTest, PointTakesOneLineAndTheLabelIsCut) {
    const std::string label = Utf8ToCp932("三角点ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ");  // 38 bytes
    ASSERT_EQ(Import("%POINT 300 1 " + label + "\n100 200\n300 400\n%AREA 2 121 9 0\n1 1\n2 2\n"), 0);
    ASSERT_EQ(g_dxfElementCount, 3);
    EXPECT_EQ(E(1).pen, DXF_PEN_TEXT);
    EXPECT_DOUBLE_EQ(E(1).textHeight, 10.0);
    EXPECT_EQ(E(1).layer, 11);  // row 10
    EXPECT_EQ(std::string(E(1).text), label.substr(0, 30));  // 31 would split a character
    EXPECT_DOUBLE_EQ(E(1).x, 200);
    EXPECT_EQ(E(2).layer, 5);  // class 121 sub-code 9: the sea row
    EXPECT_EQ(E(2).pen, DXF_PEN_MOVE);
}

TEST_F(HtfMapTest, GeographicCoordinatesAgreeWithProj) {
    ASSERT_EQ(Import("%COORDSYSTEM BLSECOND\n%POINT 1 0 P\n509400 154800\n"
                     "%COORDSYSTEM BLDEGREE\n%LINE 2 111 0 50\n141.75 43.25\n142.1 43.5\n"),
              0);
    ASSERT_EQ(g_dxfElementCount, 3);
    const double expect[3][2] = {{43.0, 141.5}, {43.25, 141.75}, {43.5, 142.1}};
    for (int i = 0; i < 3; ++i) {
        double north = 0, east = 0;
        Proj12(expect[i][0], expect[i][1], north, east);
        EXPECT_NEAR(E(i + 1).x, north, 0.001) << i;
        EXPECT_NEAR(E(i + 1).y, east, 0.001) << i;
    }
    // The zone pass takes the zone from the first geographic point.
    g_planeZone = 0;
    EXPECT_EQ(ImportHtfMap(1, Write("z.htf", "%COORDSYSTEM BLSECOND\n%LINE 1 1 1 0\n509400 154800\n"), 0, m_options), 0);
    EXPECT_EQ(g_planeZone, 12);
    g_planeZone = 0;
    // South-west corner 35.333 N 139 E: zone 8's origin (36 N, 138.5 E) is the nearest.
    EXPECT_EQ(ImportHtfMap(1, Write("z.htf", "%MESHCODE 5339\n"), 0, m_options), 0);
    EXPECT_EQ(g_planeZone, 8);
}

// A blank line among a feature's coordinate lines holds no vertex: the line and the point
// take the lines that do, each where PROJ puts it, none on the equator. A coordinate line
// that lost one of its numbers refuses the file naming its line.
TEST_F(HtfMapTest, CoordinateLinesHoldTwoNumbers) {
    ASSERT_EQ(Import("%COORDSYSTEM BLDEGREE\n%LINE 3 111 0 50\n141.75 43.25\n\n   \t\n142.1 43.5\r\n\r\n"
                     "142.2 43.6\n%POINT 1 0 P\n \n141.5 43\n"),
              0);
    ASSERT_EQ(g_dxfElementCount, 4);
    const double expect[4][2] = {{43.25, 141.75}, {43.5, 142.1}, {43.6, 142.2}, {43.0, 141.5}};
    for (int i = 0; i < 4; ++i) {
        double north = 0, east = 0;
        Proj12(expect[i][0], expect[i][1], north, east);
        EXPECT_NEAR(E(i + 1).x, north, 0.001) << i;
        EXPECT_NEAR(E(i + 1).y, east, 0.001) << i;
    }
    EXPECT_EQ(E(3).pen, DXF_PEN_DRAW);
    EXPECT_EQ(E(4).pen, DXF_PEN_TEXT);
    const struct {
        const char* text;
        int line;
    } cuts[] = {{"%LINE 2 111 0 50\n141.75 43.25\n142.1\n", 4}, {"%LINE 2 111 0 50\n141.75\n142.1 43.5\n", 3},
                {"%POINT 1 0 P\n141.5\n", 3},
                // Off the globe, by a hair or by far, in degrees and in seconds: no place.
                {"%LINE 2 111 0 50\n141.75 43.25\n142.1 90.0000001\n", 4}, {"%POINT 1 0 P\n141.5 -1e300\n", 3},
                {"%LINE 2 111 0 50\n180.000001 43.25\n142.1 43.5\n", 3}, {"%POINT 1 0 P\n1e308 43\n", 3},
                {"%COORDSYSTEM BLSECOND\n%POINT 1 0 P\n509400 324000.001\n", 4},
                {"%COORDSYSTEM BLSECOND\n%POINT 1 0 P\n-648000.5 154800\n", 4}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.text);
        g_dxfElementCount = 0;
        ClearRecordedMessages();
        EXPECT_EQ(Import(std::string("%COORDSYSTEM BLDEGREE\n") + cut.text), -1);
        EXPECT_EQ(g_dxfElementCount, 0);
        EXPECT_NE(LastMessage().find("map.htf: " + std::to_string(cut.line) + " 行目"), std::string::npos)
            << LastMessage();
    }
}

// Random features whose coordinate lines have blank lines (empty, blanks, tabs, a bare CR)
// among them at random places and random line ends: every vertex is taken, in order, where
// PROJ puts it. With one coordinate line of the file cut to one number, the file is refused
// naming that line, and nothing is added.
TEST_F(HtfMapTest, RandomBlankAndOneNumberLinesAmongCoordinates) {
    std::mt19937 random(121417);
    std::uniform_real_distribution<double> latitude(43.2, 44.8), longitude(141.4, 143.1);
    const char* blanks[] = {"", " ", "   \t", "\t", "\r"};
    const char* ends[] = {"\n", "\r\n"};
    const int32_t files = testsupport::RandomCaseCount(20);
    int32_t refused = 0, read = 0;
    std::string input;  // every vertex of the files read, for PROJ
    std::vector<std::array<double, 2>> placed;
    for (int32_t f = 0; f < files; ++f) {
        std::string text = "%COORDSYSTEM BLDEGREE\n";
        std::vector<std::array<double, 2>> vertices;
        std::vector<size_t> coordinateLines;  // where each coordinate line starts in `text`
        const int features = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < features; ++k) {
            const bool point = random() % 3 == 0;
            const int count = point ? 1 : 2 + static_cast<int>(random() % 4);
            text += point ? "%POINT 1 0 P" : "%LINE " + std::to_string(count) + " 111 0 50";
            text += ends[random() % 2];
            for (int v = 0; v < count; ++v) {
                while (random() % 3 == 0) text += std::string(blanks[random() % 5]) + ends[random() % 2];
                char line[80];
                const double lat = latitude(random), lon = longitude(random);
                std::snprintf(line, sizeof line, "%.9f %.9f", lon, lat);
                coordinateLines.push_back(text.size());
                text += std::string(line) + ends[random() % 2];
                vertices.push_back({lat, lon});
            }
        }
        const bool cut = random() % 2 == 0;
        int64_t cutLine = 0;
        if (cut) {
            const size_t at = coordinateLines[random() % coordinateLines.size()];
            const size_t blank = text.find(' ', at);
            const size_t end = text.find_first_of("\r\n", at);
            // The longitude alone, or the latitude alone.
            if (random() % 2) text.erase(blank, end - blank);
            else text.erase(at, blank + 1 - at);
            // Lines as an editor counts them: CR, LF and CR LF each end one.
            cutLine = 1;
            for (size_t i = 0; i < at; ++i)
                cutLine += text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n');
        }
        SCOPED_TRACE(text);
        g_dxfElementCount = 0;
        ClearRecordedMessages();
        if (cut) {
            ++refused;
            EXPECT_EQ(Import(text), -1);
            EXPECT_EQ(g_dxfElementCount, 0);
            EXPECT_NE(LastMessage().find("map.htf: " + std::to_string(cutLine) + " 行目"), std::string::npos)
                << LastMessage();
            continue;
        }
        ++read;
        ASSERT_EQ(Import(text), 0);
        ASSERT_EQ(g_dxfElementCount, static_cast<int32_t>(vertices.size()));
        for (size_t i = 0; i < vertices.size(); ++i) {
            char line[80];
            std::snprintf(line, sizeof line, "%.9f %.9f\n", vertices[i][1], vertices[i][0]);
            input += line;
            placed.push_back({E(static_cast<int32_t>(i) + 1).x, E(static_cast<int32_t>(i) + 1).y});
        }
    }
    const auto vertices = Write("vertices.txt", input);
    std::istringstream proj(RunCommand("proj -f %.5f +proj=tmerc +lat_0=44 +lon_0=142.25 +k=0.9999 +ellps=GRS80 +units=m < '" +
                                       vertices.string() + "'"));
    for (const auto& p : placed) {
        double north = 0, east = 0;
        ASSERT_TRUE(proj >> east >> north);
        EXPECT_NEAR(p[0], north, 0.001);
        EXPECT_NEAR(p[1], east, 0.001);
    }
    EXPECT_GT(read, files / 4);
    EXPECT_GT(refused, files / 4);
}

TEST_F(HtfMapTest, NormalisedSheetIsPlacedOnItsGridSquare) {
    const std::string text =
        "%COORDSYSTEM NORMALIZED\n"
        "%LINE 1 111 1 0\n500 600\n"  // before the sheet is known: as read
        "%COORDDOMAIN 0 10000 0 10000\n"
        "%MESHCODE 644142\n"
        "%LINE 3 111 1 0\n0 0\n10000 10000\n5000 5000\n";
    ASSERT_EQ(Import(text), 0);
    ASSERT_EQ(g_dxfElementCount, 4);
    EXPECT_DOUBLE_EQ(E(1).x, 600);
    EXPECT_DOUBLE_EQ(E(1).y, 500);
    double n, e;
    Proj12(43.0, 141.25, n, e);  // south-west corner
    EXPECT_NEAR(E(2).x, n, 0.01);
    EXPECT_NEAR(E(2).y, e, 0.01);
    Proj12(43.0 + 1 / 12.0, 141.375, n, e);  // north-east corner
    EXPECT_NEAR(E(3).x, n, 0.01);
    EXPECT_NEAR(E(3).y, e, 0.01);
    // A projective map keeps straight lines: the sheet's centre goes to where the diagonals
    // of the projected corners cross.
    double sw[2], ne[2], nw[2], se[2];
    Proj12(43.0, 141.25, sw[0], sw[1]);
    Proj12(43.0 + 1 / 12.0, 141.375, ne[0], ne[1]);
    Proj12(43.0 + 1 / 12.0, 141.25, nw[0], nw[1]);
    Proj12(43.0, 141.375, se[0], se[1]);
    const double d1x = ne[0] - sw[0], d1y = ne[1] - sw[1], d2x = se[0] - nw[0], d2y = se[1] - nw[1];
    const double t = ((nw[0] - sw[0]) * d2y - (nw[1] - sw[1]) * d2x) / (d1x * d2y - d1y * d2x);
    EXPECT_NEAR(E(4).x, sw[0] + t * d1x, 0.01);
    EXPECT_NEAR(E(4).y, sw[1] + t * d1y, 0.01);
    // Afterwards the registration is the identity and the elements keep the plane values.
    EXPECT_EQ(g_dxfRegistration.transformActive, 0);
    EXPECT_EQ(g_dxfRegistration.a, 1);
    EXPECT_DOUBLE_EQ(E(3).sourceX, E(3).x);
}

TEST_F(HtfMapTest, CountsLargerThanTheVerticesGivenAreBounded) {
    ASSERT_EQ(Import("%LINE 2147483648 111 2 0\n1 1\n2 2\n%LINE 1 300 0 0\n3 3\n%LINE -4 111 0 0\n%LINE\n%POINT\n7 8\n"), 0);
    ASSERT_EQ(g_dxfElementCount, 4);
    EXPECT_EQ(E(3).pen, DXF_PEN_MOVE);  // the second feature starts its own polyline
    EXPECT_EQ(E(3).layer, 11);
    EXPECT_EQ(E(4).pen, DXF_PEN_TEXT);
    EXPECT_STREQ(E(4).text, "");
}

// A vertex the zone's projection cannot reach soundly (across the globe
// from zone 12, or near the equator 80 degrees out) refuses the file naming its line, and the
// layer stays as it was.
TEST_F(HtfMapTest, PlacesOutOfTheZonesReachRefuseTheFileWithTheirLine) {
    ASSERT_EQ(Import("%COORDSYSTEM BLDEGREE\n%LINE 2 111 0 0\n141.75 43.25\n142.1 43.5\n"), 0);
    ASSERT_EQ(g_dxfElementCount, 2);
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"%COORDSYSTEM BLDEGREE\n%LINE 3 111 0 0\n141.75 43.25\n0.000001 0.000001\n142.1 43.5\n", 4},
        {"%COORDSYSTEM BLDEGREE\n%LINE 2 111 0 0\n62.25 0.001\n142.1 43.5\n", 3},
        {"%COORDSYSTEM BLSECOND\n%POINT 1 0 P\n-36000 154800\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ClearRecordedMessages();
        EXPECT_EQ(Import(c.text), -1);
        EXPECT_EQ(g_dxfElementCount, 2);
        EXPECT_NE(LastMessage().find(std::to_string(c.line) + " 行目: " + kBeyondZoneReach), std::string::npos)
            << LastMessage();
    }
}

TEST_F(HtfMapTest, ImportWithoutAZoneIsRefusedOnlyWhenOneIsNeeded) {
    g_planeZone = 0;
    EXPECT_EQ(Import("%COORDSYSTEM BLDEGREE\n%LINE 1 111 0 0\n141 43\n"), -1);
    EXPECT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(g_dxfElementCount, 0);
    EXPECT_EQ(Import("%LINE 2 111 0 0\n1 2\n3 4\n"), 0);  // plane coordinates need none
    EXPECT_EQ(g_dxfElementCount, 2);
}

TEST_F(HtfMapTest, KeptElementsStayWhereTheyAreShown) {
    // An element from before under an active registration: shown differs from source.
    g_dxfElementCount = 1;
    DxfElement& old = g_dxfElementsBlock.Data()[1];
    old = DxfElement{};
    old.x = 210;
    old.y = 120;
    old.sourceX = 100;
    old.sourceY = 50;
    g_dxfRegistration.a = 2;
    g_dxfRegistration.tx = 10;
    g_dxfRegistration.ty = 20;
    g_dxfRegistration.transformActive = 1;
    QueueMessageAnswer(msg::kIdNo);  // keep the layer
    ASSERT_EQ(Import("%LINE 1 111 0 0\n5 6\n"), 0);
    ASSERT_EQ(g_dxfElementCount, 2);
    EXPECT_EQ(g_dxfRegistration.transformActive, 0);
    ApplyDxfRegistration(0);
    EXPECT_DOUBLE_EQ(E(1).x, 210);
    EXPECT_DOUBLE_EQ(E(1).y, 120);
    // Yes on the first file empties the layer; later files never ask.
    QueueMessageAnswer(msg::kIdYes);
    ASSERT_EQ(Import("%LINE 1 111 0 0\n7 8\n"), 0);
    EXPECT_EQ(g_dxfElementCount, 1);
    ClearRecordedMessages();
    ASSERT_EQ(Import("%LINE 1 111 0 0\n9 9\n", 1), 0);
    EXPECT_EQ(g_dxfElementCount, 2);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(HtfMapTest, DamagedFileChangesNothing) {
    g_dxfRegistration.a = 3;
    std::string text = "%COORDDOMAIN 0 1 0 1\n%MESHCODE 6441\n%LINE 2 111 0 0\n1 1\n2 2\n%LINE 2 111 0 0\n1 1\n";
    text += std::string("2\0 2\n", 5);
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(Import(text), -1);
    EXPECT_NE(LastMessage().find("map.htf: 8 行目"), std::string::npos) << LastMessage();
    EXPECT_EQ(g_dxfElementCount, 0);
    EXPECT_EQ(g_dxfRegistration.a, 3);
    EXPECT_EQ(ImportHtfMap(0, m_dir / "missing.htf", 0, m_options), -1);
    // A domain, mesh code, count, class code, height or coordinate word that is no number
    // (the class codes and the count whole): refused naming its line.
    const std::string good = "%COORDDOMAIN 0 1 0 1\n%MESHCODE 6441\n%LINE 2 111 0 0\n1 1\n2 2\n%POINT 300 1 L\n3 3\n";
    const struct {
        const char* word;  // replaced, the first time it stands as a word after `after`
        const char* after;
        int line;
    } spots[] = {{"0", "DOMAIN ", 1}, {"1", "DOMAIN 0 ", 1}, {"0", "111 0 ", 3}, {"1", "0 0\n", 4},
                 {"2", "1 1\n2 ", 5}, {"3", "L\n", 7}, {"3", "L\n3 ", 7}, {"6441", "MESHCODE ", 2},
                 {"2", "%LINE ", 3}, {"111", "%LINE 2 ", 3}, {"0", "%LINE 2 111 ", 3}, {"300", "%POINT ", 6},
                 {"1", "%POINT 300 ", 6}};
    std::vector<std::string> bads = testsupport::BadNumberFields();
    for (const std::string& more : testsupport::MoreBadNumberFields()) bads.push_back(more);
    bads.push_back(std::string(400, '9'));  // beyond any number
    for (const auto& spot : spots)
        for (const std::string& bad : bads) {
            if (bad.find_first_of(" ") != std::string::npos || bad.empty()) continue;  // a word has no blanks
            std::string t = good;
            t.replace(t.find(spot.after) + std::strlen(spot.after), std::strlen(spot.word), bad);
            SCOPED_TRACE(t);
            g_dxfRegistration.a = 3;
            ClearRecordedMessages();
            QueueMessageAnswer(msg::kIdYes);
            EXPECT_EQ(Import(t), -1);
            EXPECT_NE(LastMessage().find("map.htf: " + std::to_string(spot.line) + " 行目"), std::string::npos)
                << LastMessage();
            EXPECT_EQ(g_dxfElementCount, 0);
            EXPECT_EQ(g_dxfRegistration.a, 3);
        }
}

// A file cut at every byte: a last coordinate line cut short ("300.750 4" of "300.750
// 400.125", "509400 1548" of "509400 154800") is shaped otherwise than the coordinate line
// before it and refuses the file naming that line, the layer as it was; whole without its
// line end it reads as with one. Witness: the same file with the line end put back.
TEST_F(HtfMapTest, FileCutInALastCoordinateLineIsRefused) {
    const std::string files[] = {
        "%COORDSYSTEM REALM\r\n%LINE 3 111 2 125.5\r\n100.250 200.500\r\n300.750 400.125\r\n-5.000 -0.250\r\n"
        "%POINT 300 1 ABC\r\n1500.500 2500.250\r\n",
        "%COORDSYSTEM BLSECOND\r\n%LINE 2 111 0 0\r\n509400 154800\r\n509460 154860\r\n%AREA 2 121 9 0\r\n"
        "509500 154900\r\n509510 154910\r\n",
        "%LINE 2 111 0 0\n1.5 2.5\n10.5 20.5\n",
    };
    int32_t refused = 0, whole = 0;
    for (const std::string& text : files) {
        for (size_t k = 1; k < text.size(); ++k) {
            if (text[k - 1] == '\n' || text[k - 1] == '\r') continue;
            const size_t lineStart = text.rfind('\n', k - 1) == std::string::npos ? 0 : text.rfind('\n', k - 1) + 1;
            const size_t lineEnd = text.find_first_of("\r\n", lineStart);
            const std::string line = text.substr(lineStart, lineEnd - lineStart);
            // A coordinate line with one before it: the cut can be told.
            const bool coordinates = line[0] != '%' && lineStart > 0 &&
                                     text.find_last_not_of("\r\n", lineStart - 1) != std::string::npos &&
                                     text[text.rfind('\n', text.find_last_not_of("\r\n", lineStart - 1)) + 1] != '%';
            if (!coordinates) continue;
            const int64_t number = std::count(text.begin(), text.begin() + static_cast<long>(lineStart), '\n') + 1;
            SCOPED_TRACE(text.substr(0, k));
            InitDataModel();
            g_planeZone = 12;
            ClearRecordedMessages();
            const int32_t result = Import(text.substr(0, k));
            if (k == lineEnd) {
                ++whole;
                std::vector<std::array<double, 3>> got;
                for (int32_t i = 1; i <= g_dxfElementCount; ++i) got.push_back({E(i).x, E(i).y, double(E(i).pen)});
                InitDataModel();
                g_planeZone = 12;
                EXPECT_EQ(result, Import(text.substr(0, lineEnd) + "\r\n"));
                ASSERT_EQ(static_cast<size_t>(g_dxfElementCount), got.size());
                for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
                    EXPECT_EQ(E(i).x, got[i - 1][0]);
                    EXPECT_EQ(E(i).y, got[i - 1][1]);
                }
                continue;
            }
            ++refused;
            EXPECT_EQ(result, -1);
            EXPECT_EQ(g_dxfElementCount, 0);
            EXPECT_NE(LastMessage().find("map.htf: " + std::to_string(number) + " 行目"), std::string::npos)
                << LastMessage();
        }
    }
    EXPECT_GT(refused, 50);
    EXPECT_EQ(whole, 5);
}

// Heights and plane coordinates at the ends of double's range: one below the smallest step
// ("1e-400") is 0 with its sign, one beyond the largest refuses the file naming its line.
// Witness: Python's float() of each text.
TEST_F(HtfMapTest, NumbersAtTheEndsOfTheRangeReadAsPythonReadsThem) {
    for (const importtest::RangeEdgeNumber& e : importtest::RangeEdgeNumbers(m_dir)) {
        const std::string word = e.text.substr(e.text.find_first_not_of(' '),
                                               e.text.find_last_not_of(' ') - e.text.find_first_not_of(' ') + 1);
        const struct {
            const char* where;
            std::string text;
            int line;
        } places[] = {
            {"height", "%LINE 2 111 0 " + word + "\n100 200\n300 400\n", 1},
            {"east", "%LINE 2 111 0 7\n100 200\n" + word + " 400\n", 3},
            {"north", "%POINT 300 1 L\n100 " + word + "\n", 2},
        };
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(place.where) + " [" + e.text + "]");
            g_dxfElementCount = 0;
            ClearRecordedMessages();
            const int32_t result = Import(place.text);
            if (!std::isfinite(e.value)) {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(g_dxfElementCount, 0);
                EXPECT_NE(LastMessage().find("map.htf: " + std::to_string(place.line) + " 行目"), std::string::npos)
                    << LastMessage();
                continue;
            }
            EXPECT_EQ(result, 0) << LastMessage();
            if (result != 0) continue;
            ASSERT_EQ(g_dxfElementCount, place.text[1] == 'L' ? 2 : 1);
            const double read = place.where[0] == 'h' ? E(1).z : place.where[0] == 'e' ? E(2).y : E(1).x;
            EXPECT_EQ(read, e.value);
            EXPECT_EQ(std::signbit(read), std::signbit(e.value));
        }
    }
}

TEST_F(HtfMapTest, StoreThatCannotGrowKeepsTheLayer) {
    std::string text = "%LINE 1200 111 0 0\n";
    for (int i = 0; i < 1200; ++i) text += std::to_string(i) + " 1\n";
    const auto path = Write("big.htf", text);
    InjectAllocationFailures(0, 100);
    const int32_t r = ImportHtfMap(0, path, 0, m_options);
    InjectAllocationFailures(0, 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(LastMessage(), "メモリーが不足しています。");
    EXPECT_EQ(g_dxfElementCount, 0);
    EXPECT_EQ(ImportHtfMap(0, path, 0, m_options), 0);
    EXPECT_EQ(g_dxfElementCount, 1200);
}

TEST_F(HtfMapTest, MutatedFilesLeaveTheLayerWholeOrUnchanged) {
    const std::string good =
        "%COORDSYSTEM NORMALIZED\n%COORDDOMAIN 0 10000 0 10000\n%MESHCODE 644142\n%LINE 3 111 2 10.5\n0 0\n5000 100\n"
        "10000 10000\n%POINT 300 1 LABEL\n10 20\n%COORDSYSTEM BLSECOND\n%AREA 2 121 4 0\n509400 154800\n509500 154900\n";
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string t = good;
        for (int k = 0; k < 1 + static_cast<int>(random() % 4); ++k) {
            const size_t at = random() % t.size();
            switch (random() % 3) {
            case 0: t[at] = static_cast<char>(random()); break;
            case 1: t.erase(at, 1 + random() % 8); break;
            default: t.insert(at, 1, "%9 \n-.E"[random() % 7]); break;
            }
        }
        g_dxfElementCount = 0;
        const DxfRegistration before = g_dxfRegistration;
        const int32_t r = Import(t);
        if (r != 0) {
            EXPECT_EQ(g_dxfElementCount, 0);
            EXPECT_EQ(std::memcmp(&before, &g_dxfRegistration, sizeof before), 0);
        }
        for (int32_t i = 1; i <= g_dxfElementCount; ++i) EXPECT_LT(std::strlen(E(i).text), 32u);
    }
}

TEST_F(HtfMapTest, DialogValuesAndCommand) {
    HtfInputValues v = OpenHtfInput();
    EXPECT_EQ(g_useWorldDatum, 1);
    EXPECT_EQ(HtfTextHeightLostFocus(v, "-2.5"), "2.500");
    EXPECT_EQ(HtfTextHeightLostFocus(v, "0"), "2.500");
    EXPECT_TRUE(HtfLayerLostFocus(v, 9, "77"));
    EXPECT_EQ(v.layer[9], 77);
    // A text that is no number is told and changes nothing; a blank height edit is only
    // filled in.
    auto state = [&v] {
        std::string s = std::to_string(v.textHeight);
        for (int32_t r = 0; r < kHtfRows; ++r) s += " " + std::to_string(v.layer[r]);
        return s;
    };
    testsupport::ExpectBadFieldsRefused(
        {"文字高さ", state, [&v](const std::string& t) { EXPECT_EQ(HtfTextHeightLostFocus(v, t), "2.500"); }, true});
    for (int32_t r = 0; r < kHtfRows; ++r)
        testsupport::ExpectBadFieldsRefused(
            {kHtfRowLabels[r], state, [&v, r](const std::string& t) { EXPECT_FALSE(HtfLayerLostFocus(v, r, t)); }});

    const auto a = Write("a.htf", "%LINE 1 300 0 0\n1 2\n");
    const auto b = Write("b.htf", "%POINT 300 0 X\n3 4\n");
    // Cancelled in the dialog: nothing read.
    QueueFileDialogAnswer(a.string() + "\n" + b.string() + "\n");
    RunHtfMapSelect([](HtfInputValues&) { return false; });
    EXPECT_EQ(g_dxfElementCount, 0);
    QueueFileDialogAnswer(a.string() + "\n" + b.string() + "\n");
    RunHtfMapSelect([](HtfInputValues& values) {
        values.layer[9] = 55;
        return true;
    });
    ASSERT_EQ(g_dxfElementCount, 2);
    EXPECT_EQ(E(1).layer, 55);
    EXPECT_STREQ(E(2).text, "X");
    EXPECT_EQ(RecordedFileDialogs().back().title, "HTFファイル読込");
}

// Several sheets read at once run under the progress window: a stop confirmed after a sheet
// keeps the sheets read and reads no more; a stop declined reads them all.
TEST_F(HtfMapTest, SeveralSheetsShowProgressAndCanBeStoppedBetweenThem) {
    std::string files;
    for (int k = 0; k < 3; ++k)
        files += Write("s" + std::to_string(k) + ".htf", "%POINT 300 0 S" + std::to_string(k) + "\n3 4\n").string() + "\n";
    struct Case {
        int pressAt;  // the progress window's showing that asks to stop (0: none)
        int answer;
        int32_t read;
    };
    for (const Case& c : {Case{0, 0, 3}, Case{1, msg::kIdYes, 1}, Case{3, msg::kIdYes, 2}, Case{1, msg::kIdNo, 3}}) {
        SCOPED_TRACE(std::to_string(c.pressAt) + " " + std::to_string(c.answer));
        InitDataModel();
        ClearRecordedMessages();
        if (c.pressAt > 0) QueueMessageAnswer(c.answer);
        QueueFileDialogAnswer(files);
        int32_t windows = 0;
        const int n = c.pressAt;
        SetProgressWindowFactory([&windows, n](ProgressWindowKind) {
            ++windows;
            return new testsupport::StopAtShowing(n);
        });
        RunHtfMapSelect([](HtfInputValues&) { return true; });
        SetProgressWindowFactory(nullptr);
        EXPECT_EQ(windows, 1);
        EXPECT_FALSE(IsProgressWindowOpen());
        EXPECT_EQ(g_dxfElementCount, c.read);
        EXPECT_EQ(RecordedMessages().size(), c.pressAt > 0 ? 1u : 0u);
    }
}

// The command reads the first file twice, for the zone and then for its elements: a fault
// found on the first reading, before or after the first position, is told once, by the
// reading that refuses the file.
TEST_F(HtfMapTest, ACommandOnADamagedFileTellsItOnce) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"%COORDDOMAIN 0 x 0 1\n%LINE 1 300 0 0\n1 2\n", "1 行目"},
        {"%MESHCODE 53394\n%LINE 1 300 0 0\n1 2\n", "1 行目"},
        {"%LINE 1 300 0 0\n1 2\n%POINT 300 0 X\n3 y\n", "4 行目"},
        {"%LINE 1 300 0 0\n1\n", "2 行目"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        InitDataModel();
        ClearRecordedMessages();
        QueueFileDialogAnswer(Write("bad.htf", c.text).string() + "\n");
        RunHtfMapSelect([](HtfInputValues&) { return true; });
        EXPECT_EQ(g_dxfElementCount, 0);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(LastMessage().find(std::string("bad.htf: ") + c.line), std::string::npos) << LastMessage();
    }
}

}  // namespace

// A sheet extent line with fewer than four numbers or of no width or height gives the
// sheet coordinates no place: they refuse the file naming that line, the layer kept. So does
// one too wide for doubles, which fits no map: the line that completed the sheet (the grid
// square after it) is named. Plane coordinates do not need it and are read; a later whole
// extent line places the sheet.
// Witness: the grid square's corners by PROJ.
TEST_F(HtfMapTest, SheetExtentWithoutWidthOrHeightRefusesOnlySheetCoordinates) {
    const struct {
        const char* extent;
        int line;
    } extents[] = {{"0 0 0 0", 2}, {"5 5 0 10000", 2}, {"0 10000 3 3", 2}, {"0 10000", 2}, {"0 10000 0", 2},
                   {"", 2}, {"-0 0 0 1", 2}, {"-1e308 1e308 0 10000", 3}, {"0 10000 -1.5e308 1.5e308", 3},
                   {"-1e308 1e308 -1e308 1e308", 3}, {"1.7e308 -1.7e308 0 10000", 3}};
    double n = 0, e = 0;
    Proj12(43.0 + 1 / 12.0, 141.375, n, e);  // north-east corner
    for (const auto& [extent, lineAtFault] : extents) {
        SCOPED_TRACE(extent);
        const std::string head = std::string("%COORDDOMAIN ") + extent + "\n%MESHCODE 644142\n";
        InitDataModel();
        ClearRecordedMessages();
        g_planeZone = 12;
        g_useWorldDatum = 1;
        EXPECT_EQ(Import("%COORDSYSTEM NORMALIZED\n" + head + "%LINE 2 111 1 0\n0 0\n10000 10000\n"), -1);
        EXPECT_EQ(g_dxfElementCount, 0);
        EXPECT_NE(LastMessage().find("map.htf: " + std::to_string(lineAtFault) + " 行目"), std::string::npos)
            << LastMessage();
        EXPECT_EQ(g_dxfRegistration.transformActive, 0);

        ClearRecordedMessages();
        ASSERT_EQ(Import("%COORDSYSTEM REALM\n" + head + "%LINE 2 111 1 0\n100 200\n300 400\n"), 0) << LastMessage();
        ASSERT_EQ(g_dxfElementCount, 2);
        EXPECT_EQ(E(2).x, 400);
        EXPECT_EQ(E(2).y, 300);
        EXPECT_TRUE(RecordedMessages().empty()) << LastMessage();

        InitDataModel();
        ClearRecordedMessages();
        g_planeZone = 12;
        ASSERT_EQ(Import("%COORDSYSTEM NORMALIZED\n" + head +
                         "%COORDDOMAIN 0 10000 0 10000\n%LINE 2 111 1 0\n0 0\n10000 10000\n"),
                  0)
            << LastMessage();
        ASSERT_EQ(g_dxfElementCount, 2);
        EXPECT_NEAR(E(2).x, n, 0.01);
        EXPECT_NEAR(E(2).y, e, 0.01);
    }
}
