// Alignment XML: IPs, stations and geometry values from a file in the published layout,
// the same file re-indented, on one line and declared Shift_JIS; the vector question; and
// files that must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "exchange/alignment_xml.h"
#include "import_test_support.h"
#include "model/record_block.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_calc.h"
#include "route/route_data.h"
#include "../support/bad_number_fields.h"
#include "../support/damaged_text.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/station_block_starts.h"
#include "view/display_flags.h"

namespace {

using importtest::ImportFixture;
using importtest::RunCommand;

std::string Header(const char* encoding = "UTF-8") {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n";
}

// Two element points, three intersection points, stations and one geometry element per IP.
std::string Alignment(const std::string& gm = {}) {
    return "<RoadGM>\n"
           " <Alignment Name=\"Route1\">\n"
           "  <ElementPnts>\n"
           "   <ElementPnt Name=\"BP\" x=\"1000.000\" y=\"2000.000\"/>\n"
           "   <ElementPnt Name=\"EP\" x=\"1800.000\" y=\"2600.000\"/>\n"
           "  </ElementPnts>\n"
           "  <PIs>\n"
           "   <PI Name=\"IP1\" x=\"1200.000\" y=\"2300.000\"/>\n"
           "   <PI Name=\"IP2\" x=\"1400.000\" y=\"2200.000\"/>\n"
           "   <PI Name=\"IP3\" x=\"1600.000\" y=\"2500.000\"/>\n"
           "  </PIs>\n"
           "  <IntermediatePnts>\n"
           "   <IntermediatePnt Name=\"No.0\" x=\"1000.000\" y=\"2000.000\" CumulativeDist=\"0.000\"/>\n"
           "   <IntermediatePnt Name=\"No.1\" x=\"1011.094\" y=\"2016.641\" CumulativeDist=\"20.000\"/>\n"
           "   <IntermediatePnt Name=\"No.1+5\" x=\"1013.868\" y=\"2020.801\"/>\n"
           "  </IntermediatePnts>\n"
           "  <GmElements>\n" +
           (gm.empty() ? "   <GmElement Name=\"C1\" RefPI=\"IP1\">\n"
                         "    <Clothoid StartRadius=\"0\" EndRadius=\"300\" A=\"120\"/>\n"
                         "   </GmElement>\n"
                         "   <GmElement Name=\"C2\" RefPI=\"IP2\">\n"
                         "    <Curve Radius=\"-250\"/>\n"
                         "   </GmElement>\n"
                         "   <GmElement Name=\"C3\" RefPI=\"IP3\">\n"
                         "    <Clothoid StartRadius=\"300\" EndRadius=\"0\" A=\"90\"/>\n"
                         "   </GmElement>\n"
                       : gm) +
           "  </GmElements>\n"
           " </Alignment>\n"
           "</RoadGM>\n";
}

// The same document with every line's indentation and line end removed.
std::string OneLine(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (c == '\n') {
            lineStart = true;
            continue;
        }
        if (lineStart && c == ' ') continue;
        lineStart = false;
        out += c;
    }
    return out;
}

// Deeper indentation, attributes on lines of their own.
std::string Reindented(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            out += "\r\n\t";
        } else if (text[i] == ' ' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1])) &&
                   i > 0 && text[i - 1] == '"') {
            out += "\n        ";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Ten levels of ten references each: a thousand million copies if they were expanded.
std::string BillionLaughs() {
    std::string t = Header() + "<!DOCTYPE r [";
    for (int i = 0; i < 10; ++i) {
        std::string body = "lol";
        if (i > 0) {
            body.clear();
            for (int k = 0; k < 10; ++k) body += "&l" + std::to_string(i - 1) + ";";
        }
        t += "<!ENTITY l" + std::to_string(i) + " \"" + body + "\">";
    }
    return t + "]><RoadGM><PIs><PI Name=\"&l9;\" x=\"1\" y=\"2\"/></PIs></RoadGM>";
}

std::string RandomBytes(size_t n) {
    std::mt19937 random(4711);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class AlignmentXmlTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        g_ipPointCount = 0;
        g_stationCount = 0;
    }
    int32_t Read(const std::string& text, int answer = msg::kIdNo) {
        QueueMessageAnswer(answer);
        return ReadRoadGmXml(Write("route.xml", text));
    }
    // A route that an unsuccessful read must leave as it is.
    static void OldRoute() {
        g_ipPointCount = 2;
        std::strcpy(g_ipPoints[1].name, "OLD");
        std::strcpy(g_ipPoints[2].name, "OLD2");
        g_stationCapacity = 10;
        ASSERT_EQ(GrowStationBlock(10), 0);
        g_stationCount = 1;
        std::strcpy(g_stations[1].name, "KEEP");
    }
    static void ExpectOldRoute() {
        EXPECT_EQ(g_ipPointCount, 2);
        EXPECT_STREQ(g_ipPoints[1].name, "OLD");
        EXPECT_EQ(g_stationCount, 1);
        EXPECT_STREQ(g_stations[1].name, "KEEP");
    }
    static std::string LastMessage() {
        return RecordedMessages().empty() ? std::string() : RecordedMessages().back().text;
    }
};

TEST_F(AlignmentXmlTest, ElementPointsBracketTheIntersectionPointsInEveryLayout) {
    const std::string base = Header() + Alignment();
    for (const std::string& text : {base, OneLine(base), Reindented(base)}) {
        SCOPED_TRACE(text.substr(0, 200));
        ASSERT_EQ(Read(text), 0);
        ASSERT_EQ(g_ipPointCount, 5);
        const char* names[] = {"", "BP", "IP1", "IP2", "IP3", "EP"};
        const double xs[] = {0, 1000, 1200, 1400, 1600, 1800};
        const double ys[] = {0, 2000, 2300, 2200, 2500, 2600};
        for (int i = 1; i <= 5; ++i) {
            EXPECT_STREQ(g_ipPoints[i].name, names[i]);
            EXPECT_DOUBLE_EQ(g_ipPoints[i].x, xs[i]);
            EXPECT_DOUBLE_EQ(g_ipPoints[i].y, ys[i]);
        }
        EXPECT_DOUBLE_EQ(g_ipPoints[2].a1, 120);
        EXPECT_DOUBLE_EQ(g_ipPoints[3].radius, 250);
        EXPECT_DOUBLE_EQ(g_ipPoints[4].a2, 90);
        ASSERT_EQ(g_stationCount, 3);
        EXPECT_STREQ(g_stations[3].name, "No.1+5");
        EXPECT_EQ(g_stations[3].kind, 2);
        // Without the attribute the previous record's distance stays.
        EXPECT_DOUBLE_EQ(g_stations[3].addedDistance, 20.0);
        EXPECT_DOUBLE_EQ(g_stations[2].leftX, 1011.094);
        EXPECT_DOUBLE_EQ(g_stations[2].rightY, 2016.641);
    }
    // A second opinion on the fixture: well-formed, and the same number of intersection points.
    const auto path = Write("check.xml", base);
    EXPECT_EQ(RunCommand("xmllint --noout '" + path.string() + "' 2>&1; echo $?"), "0\n");
    EXPECT_EQ(RunCommand("xmllint --xpath 'count(//PI)' '" + path.string() + "'"), "3\n");
}

// The IPs are numbered in order from 0 at BP, as typed ones are: their curves' main points
// are named by them, one name per curve.
TEST_F(AlignmentXmlTest, IpsAreNumberedInOrder) {
    std::string gm;
    for (const char* ip : {"IP1", "IP2", "IP3"})
        gm += std::string("<GmElement Name=\"C\" RefPI=\"") + ip + "\"><Curve Radius=\"50\"/></GmElement>\n";
    ASSERT_EQ(Read(Header() + Alignment(gm)), 0);
    ASSERT_EQ(g_ipPointCount, 5);
    for (int32_t i = 1; i <= g_ipPointCount; ++i) EXPECT_EQ(g_ipPoints[i].number, i - 1) << g_ipPoints[i].name;
    g_stationInterval = 20;
    g_routeTolerance = 0.01;
    CalcRoute();
    ASSERT_GT(g_stationCount, 0);
    std::vector<std::string> bcs;
    for (int32_t j = 1; j <= g_stationCount; ++j) {
        const std::string name = g_stations[j].name;
        if (name.rfind("BC", 0) == 0) bcs.push_back(name);
    }
    EXPECT_EQ(bcs, (std::vector<std::string>{"BC1", "BC2", "BC3"}));
}

TEST_F(AlignmentXmlTest, GeometryElementSetsRadiusAndClothoidParameters) {
    struct Case {
        const char* line;
        double r, a1, a2, r2;
    };
    const Case cases[] = {
        {"<Clothoid StartRadius=\"0\" EndRadius=\"300\" A=\"120\"/>", 0, 120, 0, 0},
        {"<Clothoid StartRadius=\"300\" EndRadius=\"0\" A=\"120\"/>", 0, 0, 120, 0},
        {"<Curve Radius=\"-250\"/>", 250, 0, 0, 0},
        {"<Clothoid StartRadius=\"0\" EndRadius=\"-300\" A=\"-80\"/>", 0, 80, 0, 0},
        // Between two circles turning the same way: the egg from R to R2, whichever way it
        // turns and whichever circle is the wider; alike radii make an egg the computation
        // refuses. Between circles turning opposite ways: a reverse curve, no IP's.
        {"<Clothoid StartRadius=\"300\" EndRadius=\"150\" A=\"120\"/>", 300, 120, 0, 150},
        {"<Clothoid StartRadius=\"-150\" EndRadius=\"-300\" A=\"-120\"/>", 150, 120, 0, 300},
        {"<Clothoid StartRadius=\"300\" EndRadius=\"300\" A=\"120\"/>", 300, 120, 0, 300},
        {"<Clothoid StartRadius=\"0.001\" EndRadius=\"1e6\" A=\"0.5\"/>", 0.001, 0.5, 0, 1e6},
        {"<Clothoid StartRadius=\"300\" EndRadius=\"-150\" A=\"120\"/>", 0, 0, 0, 0},
        // Each element inside gives what it carries, in any order: before, the last one
        // wiped what the others gave (the circle's radius, the entry clothoid's A).
        {"<Curve Radius=\"250\"/><Clothoid StartRadius=\"250\" EndRadius=\"0\" A=\"70\"/>", 250, 0, 70, 0},
        {"<Clothoid StartRadius=\"250\" EndRadius=\"0\" A=\"70\"/><Curve Radius=\"250\"/>", 250, 0, 70, 0},
        {"<Clothoid StartRadius=\"0\" EndRadius=\"250\" A=\"60\"/><Curve Radius=\"250\"/>"
         "<Clothoid StartRadius=\"250\" EndRadius=\"0\" A=\"70\"/>", 250, 60, 70, 0},
        {"<Curve Radius=\"250\"/><Clothoid StartRadius=\"250\" EndRadius=\"400\" A=\"70\"/>", 250, 70, 0, 400},
        {"<Curve Radius=\"400\"/><Clothoid StartRadius=\"250\" EndRadius=\"400\" A=\"70\"/><Curve Radius=\"250\"/>",
         250, 70, 0, 400},
        {"<Curve Radius=\"250\"/><Curve Radius=\"-250\"/>", 250, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string gm = std::string("<GmElement Name=\"G\" RefPI=\"IP2\">") + c.line + "</GmElement>";
        ASSERT_EQ(Read(Header() + Alignment(gm)), 0);
        EXPECT_DOUBLE_EQ(g_ipPoints[3].radius, c.r);
        EXPECT_DOUBLE_EQ(g_ipPoints[3].a1, c.a1);
        EXPECT_DOUBLE_EQ(g_ipPoints[3].a2, c.a2);
        EXPECT_DOUBLE_EQ(g_ipPoints[3].radius2, c.r2);
    }
    // A geometry element naming no IP changes nothing.
    ASSERT_EQ(Read(Header() + Alignment("<GmElement Name=\"G\" RefPI=\"IP9\"><Curve Radius=\"99\"/></GmElement>")), 0);
    for (int i = 1; i <= g_ipPointCount; ++i) EXPECT_EQ(g_ipPoints[i].radius, 0);
}

// One IP given a value twice, differently, inside one geometry element or in two naming
// it, a hair or a metre apart: which one the route is laid on the file does not say, so
// the file is refused naming the IP and both values, the route kept. Before, the last
// element silently decided.
TEST_F(AlignmentXmlTest, AnIpGivenAValueTwiceDifferentlyIsRefusedNamingIt) {
    struct Case {
        const char* inside;
        const char* told;
    };
    const Case cases[] = {
        {"<Curve Radius=\"250\"/><Curve Radius=\"300\"/>", "半径が二通りあります（250 と 300）"},
        {"<Curve Radius=\"250\"/><Curve Radius=\"250.00000000000003\"/>", "半径が二通りあります（250 と 250.00000000000003）"},
        {"<Curve Radius=\"250\"/></GmElement><GmElement RefPI=\"IP2\"><Curve Radius=\"250.001\"/>",
         "半径が二通りあります（250 と 250.001）"},
        {"<Clothoid StartRadius=\"0\" EndRadius=\"250\" A=\"60\"/><Clothoid StartRadius=\"0\" EndRadius=\"250\" A=\"61\"/>",
         "A1が二通りあります（60 と 61）"},
        {"<Clothoid StartRadius=\"250\" EndRadius=\"0\" A=\"60\"/><Clothoid StartRadius=\"-250\" EndRadius=\"0\" A=\"60.000001\"/>",
         "A2が二通りあります（60 と 60.000001）"},
        {"<Clothoid StartRadius=\"250\" EndRadius=\"400\" A=\"70\"/><Curve Radius=\"300\"/>", "半径が二通りあります（250 と 300）"},
        {"<Clothoid StartRadius=\"250\" EndRadius=\"400\" A=\"70\"/><Clothoid StartRadius=\"0\" EndRadius=\"250\" A=\"60\"/>",
         "A1が二通りあります（70 と 60）"},
        {"<Clothoid StartRadius=\"250\" EndRadius=\"400\" A=\"70\"/><Clothoid StartRadius=\"250\" EndRadius=\"500\" A=\"70\"/>",
         "第２半径が二通りあります（400 と 500）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inside);
        OldRoute();
        ClearRecordedMessages();
        EXPECT_EQ(Read(Header() + Alignment(std::string("<GmElement Name=\"G\" RefPI=\"IP2\">") + c.inside + "</GmElement>")), -1);
        EXPECT_NE(LastMessage().find(std::string("route.xml: ＩＰ「IP2」の") + c.told), std::string::npos) << LastMessage();
        ExpectOldRoute();
    }
}

// A clothoid's end radius spelled on, a hair beside and far below a millimetre, at either
// end: one Python's float() reads as 0 is the straight, one at or above 0.001 in size a
// circle (the clothoid's A taken), and one between them is refused naming its line, the
// route kept. Before, 0.001 itself and everything below it read as the straight, and the
// clothoid was dropped without a word.
TEST_F(AlignmentXmlTest, EndRadiiBelowAMillimetreAreRefusedNotTakenAsTheStraight) {
    const std::vector<std::string> radii = {"0.001", "-0.001", "0.0010000000000000002", "0.0009999999999999998",
                                            "0.00099999999999999995", "0.0005", "-0.0005", "1e-9", "1e-15",
                                            "1e-320", "1e-400", "-0.0", "0.000", "0.0011", "300"};
    std::string list;
    for (const std::string& r : radii) list += r + "\n";
    const std::string floats =
        RunCommand("/usr/bin/python3 -c 'import sys\nfor l in open(sys.argv[1]).read().split():\n"
                   "  print(repr(abs(float(l))))' '" + Write("radii.txt", list).string() + "'");
    std::istringstream witness(floats);
    for (const std::string& r : radii) {
        std::string said;
        ASSERT_TRUE(witness >> said);
        double size = 0;
        ASSERT_TRUE(ParseNumberField(said, &size)) << said;
        for (const bool entry : {true, false}) {
            SCOPED_TRACE(r + (entry ? " at the clothoid's end" : " at its start"));
            const std::string line = std::string("    <Clothoid StartRadius=\"") + (entry ? "0" : r) + "\" EndRadius=\"" +
                                     (entry ? r : "0") + "\" A=\"120\"/>\n";
            const std::string gm = "   <GmElement Name=\"G\" RefPI=\"IP2\">\n" + line + "   </GmElement>\n";
            const std::string text = Header() + Alignment(gm);
            OldRoute();
            ClearRecordedMessages();
            if (size > 0 && size < 0.001) {
                EXPECT_EQ(Read(text), -1);
                const int at = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(text.find(line)), '\n'));
                EXPECT_NE(LastMessage().find("route.xml: " + std::to_string(at) + " 行目: "), std::string::npos) << LastMessage();
                EXPECT_NE(LastMessage().find((entry ? "EndRadius " : "StartRadius ") + r + " は 0.001 未満の半径です"),
                          std::string::npos)
                    << LastMessage();
                ExpectOldRoute();
                continue;
            }
            ASSERT_EQ(Read(text), 0) << LastMessage();
            // Both ends 0: no clothoid to speak of.
            const double a = size == 0 ? 0 : 120;
            EXPECT_EQ(g_ipPoints[3].a1, entry ? a : 0);
            EXPECT_EQ(g_ipPoints[3].a2, entry ? 0 : a);
        }
    }
}

TEST_F(AlignmentXmlTest, MissingAttributesKeepThePreviousValueButNotTheName) {
    const std::string text = Header() +
                             "<RoadGM><PIs>\n"
                             "<PI Name=\"A\" x=\"10\" y=\"20\"/>\n"
                             "<PI Name=\"B\" x=\"30\"/>\n"
                             "<PI y=\"50\"/>\n"
                             "</PIs></RoadGM>\n";
    ASSERT_EQ(Read(text), 0);
    ASSERT_EQ(g_ipPointCount, 3);  // no element points: no BP, no EP
    EXPECT_STREQ(g_ipPoints[2].name, "B");
    EXPECT_DOUBLE_EQ(g_ipPoints[2].y, 20);
    EXPECT_STREQ(g_ipPoints[3].name, "");
    EXPECT_DOUBLE_EQ(g_ipPoints[3].x, 30);
    EXPECT_DOUBLE_EQ(g_ipPoints[3].y, 50);
}

TEST_F(AlignmentXmlTest, ShiftJisFileDecodesAndNamesAreCutOnCharacterBoundaries) {
    const std::string utf8 = Header("Shift_JIS") +
                             "<RoadGM><ElementPnts><ElementPnt Name=\"起点\" x=\"0\" y=\"0\"/>"
                             "<ElementPnt Name=\"終点\" x=\"100\" y=\"0\"/></ElementPnts>"
                             "<PIs><PI Name=\"交点１２\" x=\"50\" y=\"10\"/></PIs>"
                             "<IntermediatePnts><IntermediatePnt Name=\"測点ＮＯ．１２３４５\" x=\"1\" y=\"2\"/>"
                             "</IntermediatePnts></RoadGM>";
    ASSERT_EQ(Read(Utf8ToCp932(utf8), msg::kIdYes), 0);
    ASSERT_EQ(g_ipPointCount, 3);
    // Seven bytes hold three double-byte characters; the fourth is not split.
    EXPECT_EQ(std::string(g_ipPoints[2].name), Utf8ToCp932("交点１"));
    EXPECT_EQ(std::string(g_stations[1].name), Utf8ToCp932("測点ＮＯ．１２"));
    // The vector text keeps the whole name.
    ASSERT_EQ(g_dxfElementCount, 4);
    EXPECT_EQ(std::string(g_dxfElementsBlock.Data()[3].text), Utf8ToCp932("交点１２"));
}

// Files declared Shift_JIS come from Windows programs, which write CP932: circled digits,
// Roman numerals, unit signs and IBM kanji among JIS kanji, half-width kana and ASCII, under
// every spelling of the declaration. Each name comes back as the bytes the file holds, cut
// on a character boundary at the 7 bytes of an IP or the 15 of a station; the vector text
// holds it whole. Read strictly, one such character refused the whole file.
TEST_F(AlignmentXmlTest, WindowsShiftJisNamesKeepTheirBytes) {
    // Characters as CP932 writes them, each the code Windows gives its character.
    const char* const characters[] = {
        "\x87\x40", "\x87\x53", "\x87\x54", "\x87\x5d", "\x87\x60", "\x87\x70", "\x87\x82", "\x87\x8d",  // ① ⑳ Ⅰ Ⅹ ㍉ ㎡ № ㈱
        "\xfa\x40", "\xfa\x5c", "\xfb\xfc", "\xfc\x4b",                                                    // ⅰ 纊 髙 黑
        "\x8c\xf0", "\x93\x5f", "\x8b\xc8", "\x90\xfc", "\x81\x60", "\x81\x7c",                          // 交 点 曲 線 〜 −
        "\xb1", "\xdd", "I", "P", "1", "-",                                                              // ｱ ﾝ
    };
    const char* const declarations[] = {"Shift_JIS", "shift_jis", "SJIS", "Shift-JIS", "MS_Kanji", "csShiftJIS"};
    constexpr size_t kExtensions = 12;  // the first characters: none of them in strict Shift_JIS
    std::mt19937_64 rng(5834);
    auto name = [&] {
        std::vector<std::string> chars;
        chars.push_back(characters[rng() % kExtensions]);
        for (int n = static_cast<int>(rng() % 12); n > 0; --n) chars.push_back(characters[rng() % std::size(characters)]);
        std::shuffle(chars.begin(), chars.end(), rng);
        return chars;
    };
    // Whole characters up to `bytes`.
    auto cut = [](const std::vector<std::string>& chars, size_t bytes) {
        std::string s;
        for (const std::string& c : chars) {
            if (s.size() + c.size() > bytes) break;
            s += c;
        }
        return s;
    };
    auto whole = [&](const std::vector<std::string>& chars) { return cut(chars, SIZE_MAX); };
    for (int32_t round = testsupport::RandomCaseCount(6); round > 0; --round) {
        const std::string declaration = declarations[rng() % std::size(declarations)];
        const std::vector<std::string> ip = name(), station = name();
        const std::string text = Header(declaration.c_str()) + "<RoadGM><PIs><PI Name=\"" + whole(ip) +
                                 "\" x=\"50\" y=\"10\"/></PIs><IntermediatePnts><IntermediatePnt Name=\"" +
                                 whole(station) + "\" x=\"1\" y=\"2\"/></IntermediatePnts></RoadGM>\r\n";
        SCOPED_TRACE(declaration + " " + whole(ip) + " " + whole(station));
        g_ipPointCount = g_stationCount = 0;
        ClearRecordedMessages();
        const int32_t result = Read(text, msg::kIdYes);
        EXPECT_EQ(result, 0) << LastMessage();
        if (result != 0 || g_ipPointCount != 1 || g_stationCount != 1 || g_dxfElementCount != 2) {
            ADD_FAILURE() << g_ipPointCount << " IPs, " << g_stationCount << " stations, " << g_dxfElementCount
                          << " elements";
            continue;
        }
        EXPECT_EQ(std::string(g_ipPoints[1].name), cut(ip, 7));
        EXPECT_EQ(std::string(g_stations[1].name), cut(station, 15));
        EXPECT_EQ(std::string(g_dxfElementsBlock.Data()[1].text), cut(ip, 31));
        EXPECT_EQ(std::string(g_dxfElementsBlock.Data()[2].text), cut(station, 31));
    }
}

// A Shift_JIS file an editor saved again as UTF-8 with its byte-order mark keeps its old
// declaration: the mark decides, and the names read as written. Decoded by the declaration
// they came out garbled without a word (交点 as 莠､轤ｹ).
TEST_F(AlignmentXmlTest, AByteOrderMarkDecidesOverTheDeclaredEncoding) {
    const struct {
        const char* name;  // UTF-8 in the file
        const char* cp932;  // what the route holds, in the 7 bytes of an IP name
    } names[] = {
        {"交点１", "\x8c\xf0\x93\x5f\x82\x50"},
        {"ＩＰ①", "\x82\x68\x82\x6f\x87\x40"},
        {"ｱｲIP", "\xb1\xb2IP"},
    };
    for (const char* declaration : {"Shift_JIS", "SJIS", "ISO-8859-1", "windows-1252", "EUC-JP", "UTF-8"}) {
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(declaration) + " " + n.name);
            g_ipPointCount = g_stationCount = 0;
            ClearRecordedMessages();
            const int32_t result = Read("\xEF\xBB\xBF" + Header(declaration) + "<RoadGM><PIs>\r\n<PI Name=\"" +
                                            n.name + "\" x=\"50\" y=\"10\"/>\r\n</PIs></RoadGM>\r\n",
                                        msg::kIdYes);
            EXPECT_EQ(result, 0) << LastMessage();
            if (result != 0 || g_ipPointCount != 1 || g_dxfElementCount != 1) {
                ADD_FAILURE() << g_ipPointCount << " IPs, " << g_dxfElementCount << " elements";
                continue;
            }
            EXPECT_EQ(std::string(g_ipPoints[1].name), n.cp932);
            EXPECT_EQ(std::string(g_dxfElementsBlock.Data()[1].text), n.cp932);
        }
    }
}

TEST_F(AlignmentXmlTest, VectorQuestionDecidesWhetherTheLayerIsReplaced) {
    g_dxfElementCount = 1;
    DxfElement& kept = g_dxfElementsBlock.Data()[1];
    kept = DxfElement{};
    std::strcpy(kept.text, "OLD");
    g_dxfRegistration.a = 2;
    // No: the layer as it was; the route is still replaced.
    ASSERT_EQ(Read(Header() + Alignment(), msg::kIdNo), 0);
    EXPECT_EQ(g_dxfElementCount, 1);
    EXPECT_STREQ(g_dxfElementsBlock.Data()[1].text, "OLD");
    EXPECT_EQ(g_dxfRegistration.a, 2);
    EXPECT_EQ(g_ipPointCount, 5);

    ASSERT_EQ(Read(Header() + Alignment(), msg::kIdYes), 0);
    // Two element points, three IPs, three stations, in file order.
    ASSERT_EQ(g_dxfElementCount, 8);
    struct Row {
        const char* text;
        int32_t layer;
        double x, y;
    };
    const Row rows[] = {{"BP", 2, 1000, 2000},  {"EP", 2, 1800, 2600},  {"IP1", 1, 1200, 2300},
                        {"IP2", 1, 1400, 2200}, {"IP3", 1, 1600, 2500}, {"No.0", 3, 1000, 2000},
                        {"No.1", 3, 1011.094, 2016.641}, {"No.1+5", 3, 1013.868, 2020.801}};
    for (int i = 0; i < 8; ++i) {
        const DxfElement& e = g_dxfElementsBlock.Data()[i + 1];
        EXPECT_STREQ(e.text, rows[i].text);
        EXPECT_EQ(e.pen, DXF_PEN_TEXT);
        EXPECT_EQ(e.layer, rows[i].layer);
        EXPECT_EQ(e.colour, rows[i].layer);
        EXPECT_DOUBLE_EQ(e.x, rows[i].x);
        EXPECT_DOUBLE_EQ(e.sourceY, rows[i].y);
        EXPECT_EQ(e.textHeight, 1.0);
    }
    EXPECT_EQ(g_dxfRegistration.a, 1);
    EXPECT_EQ(g_dxfRegistration.transformActive, 0);
    EXPECT_EQ(g_dxfRegistration.dxfLoaded, 1);
    EXPECT_EQ(g_showBackgroundDxf, 1);
}

TEST_F(AlignmentXmlTest, IpTableLimitIsToldAndTheRouteKept) {
    auto file = [](int pis) {
        std::string t = Header() + "<RoadGM><ElementPnts><ElementPnt Name=\"BP\" x=\"0\" y=\"0\"/>"
                                   "<ElementPnt Name=\"EP\" x=\"1\" y=\"1\"/></ElementPnts><PIs>\n";
        for (int i = 1; i <= pis; ++i) t += "<PI Name=\"P" + std::to_string(i) + "\" x=\"" + std::to_string(i) + "\" y=\"0\"/>\n";
        return t + "</PIs></RoadGM>\n";
    };
    ASSERT_EQ(Read(file(kAlignmentMaxIps - 2)), 0);
    EXPECT_EQ(g_ipPointCount, kAlignmentMaxIps);
    EXPECT_STREQ(g_ipPoints[kAlignmentMaxIps].name, "EP");

    OldRoute();
    ClearRecordedMessages();
    EXPECT_EQ(Read(file(kAlignmentMaxIps - 1)), -1);
    EXPECT_NE(LastMessage().find(std::to_string(kAlignmentMaxIps)), std::string::npos);
    ExpectOldRoute();
}

TEST_F(AlignmentXmlTest, DamagedFilesAreToldWithTheirLineAndChangeNothing) {
    const std::string good = Header() + Alignment();
    struct Case {
        const char* what;
        std::string text;
        std::string said;  // part of the message, in Japanese with the line
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.find("<IntermediatePnts>") + 40),
         "route.xml: " + std::to_string(1 + std::count(good.begin(), good.begin() + good.find("<IntermediatePnts>") + 40, '\n')) +
             " 行目: ファイルが途中で切れています"},
        {"unclosed attribute", Header() + "<RoadGM><PIs>\n<PI Name=\"A x=\"1\"/>\n</PIs></RoadGM>",
         " 行目: "},
        {"entity expansion",
         Header() + "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n<RoadGM><PIs><PI Name=\"&c;\" x=\"1\" y=\"1\"/>"
                    "<PI>&c;</PI></PIs></RoadGM>",
         "route.xml"},
        {"entity expansion in an attribute", BillionLaughs(), "route.xml: 2 行目"},
        {"empty file", std::string(), "route.xml"},
        {"random bytes", RandomBytes(400), "route.xml"},
        {"cut inside the header", good.substr(0, 20), "route.xml"},
        {"external entity",
         Header() + "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n<RoadGM><PIs><PI Name=\"x\">&e;</PI>"
                    "</PIs></RoadGM>",
         "route.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldRoute();
        ClearRecordedMessages();
        EXPECT_EQ(Read(c.text, msg::kIdYes), -1);
        EXPECT_NE(LastMessage().find(c.said), std::string::npos) << LastMessage();
        ExpectOldRoute();
        EXPECT_EQ(g_dxfElementCount, 0);
    }
    // A file that is not there: -1, told by name, nothing asked.
    ClearRecordedMessages();
    OldRoute();
    EXPECT_EQ(ReadRoadGmXml(m_dir / "missing.xml"), -1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(LastMessage().find("missing.xml"), std::string::npos) << LastMessage();
    EXPECT_EQ(RecordedMessages()[0].buttons & 0xF, msg::kOk);
    ExpectOldRoute();
}

// A well-formed XML file without element, intersection or intermediate points is told, and
// neither the route nor the vector layer changes; nothing is asked.
TEST_F(AlignmentXmlTest, FileWithoutAlignmentPointsIsToldAndKeepsTheRoute) {
    // An alignment as LandXML 1.2 gives it: geometry and its own PI elements, none of the
    // blocks read here.
    const std::string landXml =
        Header() +
        "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\" date=\"2026-12-11\""
        " time=\"10:00:00\">\n"
        " <Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\"/></Units>\n"
        " <Alignments name=\"Road\">\n"
        "  <Alignment name=\"Route1\" length=\"361.0\" staStart=\"0\">\n"
        "   <CoordGeom>\n"
        "    <Line><Start>1000 2000</Start><End>1200 2300</End></Line>\n"
        "    <Curve rot=\"cw\" radius=\"250\"><Start>1200 2300</Start><Center>1100 2500</Center>"
        "<End>1400 2200</End><PI>1300 2250</PI></Curve>\n"
        "   </CoordGeom>\n"
        "   <AlignPIs><AlignPI><PI name=\"IP1\">1200 2300</PI></AlignPI></AlignPIs>\n"
        "  </Alignment>\n"
        " </Alignments>\n"
        "</LandXML>\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"LandXML 1.2 alignment", landXml},
        {"geometry elements only",
         Header() + "<RoadGM><GmElements><GmElement Name=\"C1\" RefPI=\"IP1\"><Curve Radius=\"250\"/>"
                    "</GmElement></GmElements></RoadGM>\n"},
        {"empty blocks", Header() + "<RoadGM><ElementPnts/><PIs></PIs><IntermediatePnts/></RoadGM>\n"},
        {"root only", Header() + "<RoadGM/>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = Write("route.xml", c.text);
        // A second opinion: the file is well-formed XML.
        EXPECT_EQ(RunCommand("xmllint --noout '" + path.string() + "' 2>&1; echo $?"), "0\n");
        OldRoute();
        g_dxfElementCount = 1;
        ClearRecordedMessages();
        EXPECT_EQ(ReadRoadGmXml(path), -1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(LastMessage().find("線形データがありません"), std::string::npos) << LastMessage();
        EXPECT_NE(LastMessage().find("route.xml"), std::string::npos) << LastMessage();
        ExpectOldRoute();
        EXPECT_EQ(g_dxfElementCount, 1);
    }
}

TEST_F(AlignmentXmlTest, StationBlockThatCannotGrowKeepsTheRoute) {
    OldRoute();
    std::string t = Header() + "<RoadGM><IntermediatePnts>";
    for (int i = 0; i < 40; ++i) t += "<IntermediatePnt Name=\"S\" x=\"1\" y=\"2\"/>";
    t += "</IntermediatePnts></RoadGM>";
    QueueMessageAnswer(msg::kIdNo);
    const auto path = Write("route.xml", t);
    InjectAllocationFailures(0, 100);
    const int32_t r = ReadRoadGmXml(path);
    InjectAllocationFailures(0, 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(LastMessage(), "路線データ用のメモリが確保できませんでした。");
    ExpectOldRoute();
}

// Seeded byte mutations of a good file: whatever happens, the tables stay consistent and
// a failed read leaves the route as it was.
TEST_F(AlignmentXmlTest, MutatedFilesNeverLeaveAHalfReadRoute) {
    const std::string good = Header() + Alignment();
    std::mt19937 random(20261211);
    for (int round = 0; round < 300; ++round) {
        std::string t = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < edits; ++k) {
            const size_t at = random() % t.size();
            switch (random() % 3) {
            case 0: t[at] = static_cast<char>(random()); break;
            case 1: t.erase(at, 1 + random() % 8); break;
            default: t.insert(at, 1, "<>\"=&/ x"[random() % 8]); break;
            }
        }
        OldRoute();
        const int32_t r = Read(t, round % 2 ? msg::kIdYes : msg::kIdNo);
        if (r != 0) {
            ExpectOldRoute();
        } else {
            EXPECT_LE(g_ipPointCount, kAlignmentMaxIps);
            EXPECT_LE(g_stationCount, g_stationCapacity);
        }
    }
}

// Every numeric attribute with a value that is no number: the file is refused naming the
// line of the attribute, and the route and the vector layer stay.
TEST_F(AlignmentXmlTest, AttributesThatAreNoNumbersAreRefusedWithTheirLine) {
    const std::string good = Header() + Alignment();
    // The attribute occurrences to spoil: the text before the value's quote.
    const char* const places[] = {"ElementPnt Name=\"BP\" x=", "ElementPnt Name=\"EP\" x=\"1800.000\" y=",
                                  "PI Name=\"IP2\" x=", "PI Name=\"IP3\" x=\"1600.000\" y=",
                                  "Name=\"No.1\" x=\"1011.094\" y=\"2016.641\" CumulativeDist=",
                                  "IntermediatePnt Name=\"No.0\" x=", "<Clothoid StartRadius=",
                                  "<Clothoid StartRadius=\"0\" EndRadius=", "EndRadius=\"300\" A=",
                                  "<Curve Radius="};
    int32_t cases = 0;
    for (const char* place : places) {
        const size_t at = good.find(place);
        ASSERT_NE(at, std::string::npos) << place;
        const size_t from = at + std::strlen(place) + 1;
        const size_t to = good.find('"', from);
        const int line = 1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(at), '\n'));
        for (const std::string& bad : testsupport::XmlBadNumberFields()) {
            SCOPED_TRACE(std::string(place) + bad);
            OldRoute();
            ClearRecordedMessages();
            EXPECT_EQ(Read(good.substr(0, from) + bad + good.substr(to), msg::kIdYes), -1);
            EXPECT_NE(LastMessage().find("route.xml: " + std::to_string(line) + " 行目: "), std::string::npos)
                << LastMessage();
            EXPECT_NE(LastMessage().find("数値ではありません"), std::string::npos) << LastMessage();
            ExpectOldRoute();
            EXPECT_EQ(g_dxfElementCount, 0);
            ++cases;
        }
    }
    EXPECT_EQ(cases, 10 * static_cast<int32_t>(testsupport::XmlBadNumberFields().size()));
}

// An intersection point's coordinates, a radius and a station's distance at the ends of
// double's range: one below the smallest step ("1e-400") is 0 with its sign, one beyond the
// largest refuses the file with its line, the route kept. Witness: Python's float() of
// each text.
TEST_F(AlignmentXmlTest, AttributesAtTheEndsOfTheRangeReadAsPythonReadsThem) {
    const std::string good = Header() + Alignment();
    const struct {
        const char* place;  // the text before the value's quote
        int32_t ip;         // the IP whose x or radius takes it, or 0 for station 2's distance
        bool radius;
    } places[] = {{"PI Name=\"IP2\" x=", 3, false},
                  {"<Curve Radius=", 3, true},
                  {"Name=\"No.1\" x=\"1011.094\" y=\"2016.641\" CumulativeDist=", 0, false}};
    for (const importtest::RangeEdgeNumber& e : importtest::RangeEdgeNumbers(m_dir)) {
        for (const auto& p : places) {
            SCOPED_TRACE(std::string(p.place) + e.text);
            const size_t at = good.find(p.place);
            ASSERT_NE(at, std::string::npos);
            const size_t from = at + std::strlen(p.place) + 1;
            const std::string text = good.substr(0, from) + e.text + good.substr(good.find('"', from));
            OldRoute();
            ClearRecordedMessages();
            if (!std::isfinite(e.value)) {
                const int line = 1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(at), '\n'));
                EXPECT_EQ(Read(text), -1);
                EXPECT_NE(LastMessage().find("route.xml: " + std::to_string(line) + " 行目: "), std::string::npos)
                    << LastMessage();
                ExpectOldRoute();
                continue;
            }
            ASSERT_EQ(Read(text), 0) << LastMessage();
            const double got = p.ip == 0 ? g_stations[2].addedDistance
                               : p.radius ? g_ipPoints[p.ip].radius
                                          : g_ipPoints[p.ip].x;
            // A radius is kept as its size.
            const double want = p.radius ? std::fabs(e.value) : e.value;
            EXPECT_EQ(got, want);
            EXPECT_EQ(std::signbit(got), std::signbit(want));
        }
    }
}

// Random values in every numeric attribute of one intersection point and its geometry
// element, good and bad mixed: the file is read exactly when every value is a number the C
// library reads whole and finite, and then the route holds those numbers.
TEST_F(AlignmentXmlTest, RandomAttributeValuesAreTakenOnlyWhenTheyAreNumbers) {
    std::mt19937 random(5912);
    const std::vector<std::string>& bad = testsupport::BadNumberFields();
    auto value = [&](bool* ok, double* v) {
        std::string s;
        switch (random() % 4) {
            case 0: s = bad[random() % bad.size()]; break;
            case 1: s = std::to_string(static_cast<int>(random() % 100000) - 50000) + "." + std::to_string(random() % 1000); break;
            case 2: s = (random() % 2 ? "-" : "") + std::to_string(random() % 9 + 1) + "e" + std::to_string(random() % 400); break;
            default: s = " " + std::to_string(random() % 500) + " "; break;
        }
        char* end = nullptr;
        errno = 0;
        const double d = std::strtod(s.c_str(), &end);
        const bool converted = end != s.c_str();
        while (*end == ' ') ++end;
        const bool number = converted && *end == '\0' && errno != ERANGE && std::isfinite(d) &&
                            s.find_first_of("xXnNiI") == std::string::npos;
        *ok = *ok && number;
        *v = d;
        return s;
    };
    const int32_t count = testsupport::RandomCaseCount(150);
    int32_t read = 0;
    for (int32_t round = 0; round < count; ++round) {
        bool ok = true;
        double x = 0, y = 0, r = 0;
        const std::string xs = value(&ok, &x), ys = value(&ok, &y), rs = value(&ok, &r);
        const std::string gm = "   <GmElement Name=\"C2\" RefPI=\"IP2\">\n    <Curve Radius=\"" + rs +
                               "\"/>\n   </GmElement>\n";
        std::string text = Header() + Alignment(gm);
        const std::string pi = "<PI Name=\"IP2\" x=\"1400.000\" y=\"2200.000\"/>";
        text.replace(text.find(pi), pi.size(), "<PI Name=\"IP2\" x=\"" + xs + "\" y=\"" + ys + "\"/>");
        OldRoute();
        ClearRecordedMessages();
        const int32_t result = Read(text);
        ASSERT_EQ(result, ok ? 0 : -1) << "[" << xs << "] [" << ys << "] [" << rs << "] " << LastMessage();
        if (!ok) {
            ExpectOldRoute();
            continue;
        }
        ++read;
        ASSERT_EQ(g_ipPointCount, 5);
        EXPECT_EQ(g_ipPoints[3].x, x);
        EXPECT_EQ(g_ipPoints[3].y, y);
        EXPECT_EQ(g_ipPoints[3].radius, std::fabs(r));
        for (int32_t i = 1; i <= g_ipPointCount; ++i)
            EXPECT_TRUE(std::isfinite(g_ipPoints[i].x) && std::isfinite(g_ipPoints[i].y) &&
                        std::isfinite(g_ipPoints[i].radius));
    }
    std::printf("alignment XML: %d random files, %d read\n", count, read);
}

// The route a read leaves: the IPs with their curves, the stations with their distances.
std::string AlignmentText() {
    std::string t;
    for (int32_t i = 1; i <= g_ipPointCount; ++i) {
        const IpPoint& ip = g_ipPoints[i];
        t += FormatString("IP %.8s %d %.17g %.17g %.17g %.17g %.17g\n", ip.name, ip.number, ip.x, ip.y, ip.radius, ip.a1, ip.a2);
    }
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& s = g_stations[i];
        t += FormatString("ST %.16s %d %.17g %.17g %.17g\n", s.name, s.kind, s.addedDistance, s.x, s.y);
    }
    return t;
}

// An alignment damaged on purpose: cut at every byte, a byte changed, a NUL, a line doubled
// or dropped, line ends mixed, a byte-order mark. Cut inside its root element it is refused,
// the route kept; line ends and a mark change nothing.
TEST_F(AlignmentXmlTest, DamagedAlignmentsReadWhatTheyHoldOrKeepTheRoute) {
    const std::string whole = Header() + Alignment();
    ASSERT_EQ(Read(whole), 0);
    const std::string witness = AlignmentText();
    ASSERT_EQ(g_ipPointCount, 5);
    const size_t rootEnd = whole.rfind("</RoadGM>") + 9;
    auto read = [&](const std::string& what, const std::string& bytes, bool mustRead, bool mayRead) {
        SCOPED_TRACE(what);
        OldRoute();
        ClearRecordedMessages();
        const int32_t result = Read(bytes);
        if (result == 0) {
            EXPECT_TRUE(mayRead);
            if (mustRead) {
                EXPECT_EQ(AlignmentText(), witness);
            }
            return;
        }
        EXPECT_FALSE(mustRead);
        EXPECT_EQ(result, -1);
        EXPECT_NE(LastMessage().find("route.xml"), std::string::npos) << LastMessage();
        ExpectOldRoute();
    };
    std::mt19937 random(4954);
    testsupport::ReadCutAndDamaged(whole, rootEnd, testsupport::CutEnds(300), testsupport::RandomCaseCount(60),
                                   testsupport::RandomCaseCount(40), random, read);
}

}  // namespace

// The file's stations land inside the station block from any block the read finds: a
// record short of their room, exactly it, a record over, or none.
TEST_F(AlignmentXmlTest, StationsStayInsideTheBlockFromEveryStart) {
    std::mt19937 rng(88064);
    for (int32_t run = testsupport::RandomCaseCount(3); run > 0; --run) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 60);
        std::string t = Header() + "<RoadGM><IntermediatePnts>";
        for (int32_t i = 0; i < n; ++i)
            t += "<IntermediatePnt Name=\"S\" x=\"" + std::to_string(1000 + i) + "\" y=\"2\"/>";
        t += "</IntermediatePnts></RoadGM>";
        for (const testsupport::StationBlockStart& start : testsupport::StationBlockStarts(n + 1, rng, 2)) {
            const std::string where = "block " + std::to_string(start.block) + ", capacity " + std::to_string(start.capacity);
            testsupport::StartStationBlock(start);
            ASSERT_EQ(Read(t), 0) << where;
            EXPECT_EQ(g_stationCount, n) << where;
            EXPECT_TRUE(testsupport::StationsInsideBlock()) << where;
        }
    }
}

namespace {

// A number as XML may spell it: fixed, general or exponent form, a '+', blanks and
// character references around it, a digit given as a reference.
std::string SpelledNumber(std::mt19937_64& rng, double v) {
    char text[64];
    const int digits = 1 + static_cast<int>(rng() % 17);
    switch (rng() % 3) {
        case 0: std::snprintf(text, sizeof text, "%.*f", static_cast<int>(rng() % 10), v); break;
        case 1: std::snprintf(text, sizeof text, "%.*g", digits, v); break;
        default: std::snprintf(text, sizeof text, rng() % 2 ? "%.*e" : "%.*E", digits, v); break;
    }
    std::string s = text;
    if (s[0] != '-' && rng() % 4 == 0) s = "+" + s;
    if (rng() % 3 == 0) {
        const size_t at = s.find_first_of("0123456789");
        s.replace(at, 1, rng() % 2 ? "&#" + std::to_string(s[at]) + ";" : FormatString("&#x%x;", s[at]));
    }
    static const char* const blanks[] = {"", "", " ", "&#9;", "&#10;", "&#13;", "\t", "\n ", "&#32;"};
    return blanks[rng() % std::size(blanks)] + s + blanks[rng() % std::size(blanks)];
}

// A value near 1e6 a hair off its decimals, a plain one, a tiny or a very large one.
double EdgeValue(std::mt19937_64& rng) {
    const double unit = std::uniform_real_distribution<double>(0, 1)(rng);
    const double sign = rng() % 2 ? -1 : 1;
    switch (rng() % 4) {
        case 0: return sign * (1e6 + static_cast<double>(rng() % 100000) / 1000 + sign * testsupport::LogUniformHair(unit));
        case 1: return sign * static_cast<double>(rng() % 100000) / 1000;
        case 2: return sign * testsupport::LogUniformHair(unit);
        default: return sign * std::pow(10.0, 6 + 9 * unit);
    }
}

// A name from XML's special characters (escaped one way or another), Japanese text and
// prefixes longer than the table keeps, made distinct by `index`.
std::string XmlName(std::mt19937_64& rng, int index) {
    static const char* const pieces[] = {"IP", "&amp;", "&#38;", "&lt;", "&gt;", ">", "&quot;", "&apos;", "'",
                                         "交点", "１", "ｱ", "曲線", "No.", "A-B", "&#x4EA4;"};
    std::string name = rng() % 3 == 0 ? "IP1234" : "";
    for (int n = static_cast<int>(rng() % 4); n >= 0; --n) name += pieces[rng() % std::size(pieces)];
    return name + std::to_string(index);
}

// The attributes of one element in a random order.
std::string Element(std::mt19937_64& rng, const std::string& tag, std::vector<std::string> attributes,
                    const std::string& inside = {}) {
    std::shuffle(attributes.begin(), attributes.end(), rng);
    std::string t = "<" + tag;
    for (const std::string& a : attributes) t += (rng() % 3 ? " " : "\n  ") + a;
    return inside.empty() ? t + "/>\n" : t + ">" + inside + "</" + tag + ">\n";
}

std::string Attribute(const char* name, const std::string& value) { return std::string(name) + "=\"" + value + "\""; }

// The blocks of one random alignment.
std::string RandomAlignmentBlocks(std::mt19937_64& rng) {
    auto record = [&](const char* tag, const std::string& name, bool distance) {
        std::vector<std::string> a{Attribute("x", SpelledNumber(rng, EdgeValue(rng)))};
        // Now and then without its y or name: the previous record's y stays, the name not.
        if (rng() % 8) a.push_back(Attribute("y", SpelledNumber(rng, EdgeValue(rng))));
        if (rng() % 8) a.push_back(Attribute("Name", name));
        if (distance && rng() % 4) a.push_back(Attribute("CumulativeDist", SpelledNumber(rng, EdgeValue(rng))));
        return Element(rng, tag, a);
    };
    std::vector<std::string> blocks;
    if (rng() % 4) blocks.push_back("<ElementPnts>" + record("ElementPnt", "BP", false) + record("ElementPnt", "EP", false) +
                                    "</ElementPnts>\n");
    std::vector<std::string> names;
    for (int32_t split = rng() % 4 == 0 ? 2 : 1, block = 0; block < split; ++block) {
        std::string t = "<PIs>\n";
        for (int n = static_cast<int>(rng() % 4); n > 0; --n) {
            names.push_back(XmlName(rng, static_cast<int>(names.size())));
            t += record("PI", names.back(), false);
        }
        blocks.push_back(t + "</PIs>\n");
    }
    std::string stations = "<IntermediatePnts>\n";
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) stations += record("IntermediatePnt", XmlName(rng, n), true);
    blocks.push_back(stations + "</IntermediatePnts>\n");
    std::string gm = "<GmElements>\n";
    for (const std::string& name : names) {
        if (rng() % 5 == 0) continue;
        // A twin that names no intersection point: alike in the bytes the table keeps.
        const std::string ref = rng() % 6 == 0 ? name + "9" : name;
        // One to three pieces of the IP's curve, in one element or in one each, their
        // values now and then the piece's before, exactly or a hair off.
        double lastR = EdgeValue(rng), lastA = EdgeValue(rng);
        auto value = [&](double& last) {
            const uint64_t k = rng() % 4;
            if (k == 1) last += (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(std::uniform_real_distribution<double>(0, 1)(rng));
            if (k >= 2) last = EdgeValue(rng);
            return SpelledNumber(rng, last);
        };
        std::vector<std::string> pieces;
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) {
            const std::string r = value(lastR), a = value(lastA);
            switch (rng() % 4) {
                case 0: pieces.push_back(Element(rng, "Curve", {Attribute("Radius", r)})); break;
                case 1: pieces.push_back(Element(rng, "Clothoid", {Attribute("StartRadius", "0"), Attribute("EndRadius", r), Attribute("A", a)})); break;
                case 2: pieces.push_back(Element(rng, "Clothoid", {Attribute("StartRadius", r), Attribute("EndRadius", "0"), Attribute("A", a)})); break;
                default:  // between two circles, an egg when they turn the same way
                    pieces.push_back(Element(rng, "Clothoid", {Attribute("StartRadius", r), Attribute("EndRadius", value(lastR)),
                                                               Attribute("A", a)}));
                    break;
            }
        }
        if (rng() % 2) {
            std::string inside;
            for (const std::string& piece : pieces) inside += piece;
            pieces = {inside};
        }
        for (const std::string& piece : pieces)
            gm += Element(rng, "GmElement", {Attribute("Name", "G"), Attribute("RefPI", ref)}, piece);
    }
    blocks.push_back(gm + "</GmElements>\n");
    std::shuffle(blocks.begin(), blocks.end(), rng);
    std::string t;
    for (const std::string& b : blocks) t += b;
    return t;
}

// A file of one alignment, now and then behind an empty one or followed by others: the
// route is the first alignment that holds points.
std::string RandomAlignment(std::mt19937_64& rng) {
    std::string t = Header() + "<RoadGM>\n<Alignment Name=\"R&amp;1\">\n" + RandomAlignmentBlocks(rng) + "</Alignment>\n";
    const uint64_t more = rng() % 6;
    if (more == 1) t.insert(t.find("<Alignment"), "<Alignment Name=\"empty\"/>\n<Alignment Name=\"E\">\n</Alignment>\n");
    for (uint64_t k = 2; k <= more && k < 4; ++k)
        t += "<Alignment Name=\"R" + std::to_string(k) + "\">\n" + RandomAlignmentBlocks(rng) + "</Alignment>\n";
    return t + "</RoadGM>\n";
}

std::string HexName(const char* name) {
    std::string hex;
    for (const char* c = name; *c; ++c) hex += FormatString("%02x", static_cast<unsigned char>(*c));
    return hex;
}

// The route as the witness prints it: names as Shift-JIS bytes in hex.
std::string RouteLines() {
    std::string t;
    for (int32_t i = 1; i <= g_ipPointCount; ++i) {
        const IpPoint& ip = g_ipPoints[i];
        t += FormatString("IP %s %.17g %.17g %.17g %.17g %.17g %.17g\n", HexName(ip.name).c_str(), ip.x, ip.y, ip.radius,
                          ip.a1, ip.a2, ip.radius2);
    }
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& s = g_stations[i];
        t += FormatString("ST %s %.17g %.17g %.17g\n", HexName(s.name).c_str(), s.addedDistance, s.x, s.y);
    }
    return t;
}

// Python's XML parser reading the same files: the first alignment alone, BP and EP from the
// element points around the intersection points, a geometry element's values on the point
// its name names wherever the file gives it, and a record without an attribute keeping the
// previous record's value; the count of alignments left after the one taken.
constexpr const char* kAlignmentWitness = R"PY(
import sys, xml.etree.ElementTree as ET
def cut(s, n):
    out = b''
    for ch in s:
        b = ch.encode('cp932')
        if len(out) + len(b) > n: break
        out += b
    return out.hex()
for path in open(sys.argv[1]).read().split('\n')[:-1]:
    v = {'x': 0.0, 'y': 0.0, 'CumulativeDist': 0.0}
    ends, pis, sts, gms = [], [], [], []
    root = ET.parse(path).getroot()
    held = [a for a in root.iter('Alignment') if any(e.tag in ('ElementPnts', 'PIs', 'IntermediatePnts', 'GmElement') for e in a.iter())]
    for e in (held[0] if held else root).iter():
        if e.tag in ('ElementPnt', 'PI', 'IntermediatePnt'):
            for k in v:
                if e.get(k) is not None: v[k] = float(e.get(k))
            name = e.get('Name', '')
            if e.tag == 'ElementPnt': ends.append((v['x'], v['y']))
            if e.tag == 'PI': pis.append([name, v['x'], v['y'], 0.0, 0.0, 0.0, 0.0])
            if e.tag == 'IntermediatePnt': sts.append((cut(name, 15), v['CumulativeDist'], v['x'], v['y']))
        if e.tag == 'GmElement':
            for g in e:
                f = {k: abs(float(g.get(k, '0'))) for k in ('Radius', 'StartRadius', 'EndRadius', 'A')}
                f['s'], f['e'] = float(g.get('StartRadius', '0')), float(g.get('EndRadius', '0'))
                gms.append((e.get('RefPI'), f))
    # A clothoid's end radius between 0 and a millimetre refuses the file.
    if any(0 < f[k] < 0.001 for ref, f in gms for k in ('StartRadius', 'EndRadius')):
        print('FILE')
        print('REFUSED')
        continue
    # Each piece gives its values to the last IP of its name, the eggs first; a value given
    # twice, differently, refuses the file. A circle as wide as an egg's second is the egg's.
    given, refused = set(), False
    def give(p, k, v):
        if (id(p), k) in given and p[k] != v: return False
        p[k] = v
        given.add((id(p), k))
        return True
    for eggs in (True, False):
        for ref, f in gms:
            hit = [p for p in pis if p[0] == ref]
            if not hit or refused: continue
            p = hit[-1]
            # Between two circles turning the same way (radii of one sign): the egg.
            egg = f['StartRadius'] != 0 and f['EndRadius'] != 0 and (f['s'] > 0) == (f['e'] > 0)
            if egg != eggs: continue
            if egg:
                refused = not (give(p, 3, f['StartRadius']) and give(p, 6, f['EndRadius']) and give(p, 4, f['A']))
                continue
            if f['Radius'] > 0 and not ((id(p), 6) in given and f['Radius'] == p[6]): refused = not give(p, 3, f['Radius'])
            if not refused and f['StartRadius'] == 0 and f['EndRadius'] > 0: refused = not give(p, 4, f['A'])
            if not refused and f['StartRadius'] > 0 and f['EndRadius'] == 0: refused = not give(p, 5, f['A'])
    if refused:
        print('FILE')
        print('REFUSED')
        continue
    if ends: pis = [['BP', ends[0][0], ends[0][1], 0.0, 0.0, 0.0, 0.0]] + pis + [['EP', ends[-1][0], ends[-1][1], 0.0, 0.0, 0.0, 0.0]]
    print('FILE')
    # Told only when the route was read.
    every = list(root.iter('Alignment'))
    print('LEFT %d' % (len(every) - every.index(held[0]) - 1 if held and (pis or sts) else 0))
    for p in pis: print('IP %s %.17g %.17g %.17g %.17g %.17g %.17g' % tuple([cut(p[0], 7)] + p[1:]))
    for s in sts: print('ST %s %.17g %.17g %.17g' % s)
)PY";

}  // namespace

// A file of two roads: the route is the first one's, as read alone, and the user is told
// the other was left; merged, the second road's points joined the first's.
TEST_F(AlignmentXmlTest, TwoAlignmentsGiveTheFirstsRouteAndTellTheOther) {
    const std::string one = Header() + Alignment();
    ASSERT_EQ(Read(one), 0);
    const std::string alone = RouteLines();
    ASSERT_EQ(g_ipPointCount, 5);
    const size_t from = one.find(" <Alignment"), to = one.find("</RoadGM>");
    std::string second = one.substr(from, to - from);
    for (size_t at = 0; (at = second.find("x=\"1", at)) != std::string::npos;) second.replace(at, 4, "x=\"5");
    for (const std::string& file : {one.substr(0, to) + second + "</RoadGM>\n",
                                    one.substr(0, from) + " <Alignment Name=\"none\"/>\n" + one.substr(from, to - from) +
                                        second + second + "</RoadGM>\n"}) {
        SCOPED_TRACE(file);
        g_ipPointCount = g_stationCount = 0;
        ClearRecordedMessages();
        ASSERT_EQ(Read(file), 0);
        EXPECT_EQ(RouteLines(), alone);
        const int others = file.find(second + second) == std::string::npos ? 1 : 2;
        EXPECT_NE(LastMessage().find("ほかの " + std::to_string(others) + " 路線"), std::string::npos) << LastMessage();
    }
}

// Random alignments: blocks in any order (element points after the intersection points,
// these split in two or missing), names with XML's special characters, Japanese text and
// twins alike in the bytes the table keeps, attributes in any order or missing, numbers
// near 1e6 a hair off their decimals, tiny or huge, spelled every way XML allows. The route
// holds what Python's XML parser reads from the same file.
TEST_F(AlignmentXmlTest, RandomAlignmentsHoldWhatPythonsXmlParserReads) {
    std::mt19937_64 rng(89014);
    const int32_t count = testsupport::RandomCaseCount(40);
    std::vector<std::string> texts, ours;
    std::string files;
    for (int32_t round = 0; round < count; ++round) {
        texts.push_back(RandomAlignment(rng));
        const auto path = Write("random" + std::to_string(round) + ".xml", texts.back());
        files += path.string() + "\n";
        g_ipPointCount = g_stationCount = 0;
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdNo);
        const int32_t result = ReadRoadGmXml(path);
        if (result != 0 && (LastMessage().find("は 0.001 未満の半径です") != std::string::npos ||
                            LastMessage().find("が二通りあります") != std::string::npos)) {
            EXPECT_EQ(g_ipPointCount, 0);
            ours.push_back("REFUSED\n");
            continue;
        }
        // A file with nothing to take is told and leaves the (empty) route.
        ASSERT_TRUE(result == 0 || LastMessage().find("線形データがありません") != std::string::npos)
            << LastMessage() << "\n" << texts.back();
        // A file of more alignments than the one taken says how many it left.
        std::string said = "LEFT 0\n";
        const std::string told = "最初の路線だけを読み込みました（ほかの ";
        for (const RecordedMessage& m : RecordedMessages())
            if (const size_t at = m.text.find(told); at != std::string::npos)
                said = "LEFT " + m.text.substr(at + told.size(), m.text.find(' ', at + told.size()) - at - told.size()) + "\n";
        ours.push_back(said + RouteLines());
    }
    const auto script = Write("witness.py", kAlignmentWitness);
    const auto list = Write("files.txt", files);
    const std::string witness = RunCommand("/usr/bin/python3 '" + script.string() + "' '" + list.string() + "'");
    size_t at = witness.find("FILE\n");
    for (int32_t round = 0; round < count; ++round) {
        ASSERT_NE(at, std::string::npos) << "the witness stopped before file " << round << "\n" << witness;
        const size_t next = witness.find("FILE\n", at + 5);
        ASSERT_EQ(ours[size_t(round)], witness.substr(at + 5, next == std::string::npos ? next : next - at - 5))
            << texts[size_t(round)];
        at = next;
    }
}

// The smallest files where the blocks' order, a missing block, an ampersand or names alike
// in their first bytes once changed the route.
TEST_F(AlignmentXmlTest, BlockOrderAmpersandsAndNameTwinsKeepTheRoute) {
    const std::string ends = "<ElementPnts><ElementPnt Name=\"BP\" x=\"0\" y=\"0\"/><ElementPnt Name=\"EP\" x=\"100\" y=\"0\"/></ElementPnts>";
    const std::string pis = "<PIs><PI Name=\"IP12345\" x=\"50\" y=\"10\"/><PI Name=\"IP12346\" x=\"70\" y=\"10\"/></PIs>";
    const std::string gm = "<GmElements><GmElement RefPI=\"IP12345\"><Curve Radius=\"30\"/></GmElement></GmElements>";
    struct Case {
        const char* what;
        std::string body;
        std::string route;  // name x radius, one IP a line
    };
    const Case cases[] = {
        {"no intersection points", ends, "BP 0 0\nEP 100 0\n"},
        {"element points last", gm + pis + ends, "BP 0 0\nIP12345 50 30\nIP12346 70 0\nEP 100 0\n"},
        {"an empty block first", ends + "<PIs/>" + pis + gm, "BP 0 0\nIP12345 50 30\nIP12346 70 0\nEP 100 0\n"},
        {"ampersands", "<PIs><PI Name=\"A&amp;&#38;&lt;\" x=\"1&#48;\" y=\"0\"/></PIs>", "A&&< 10 0\n"},
        {"names of eight bytes, alike in the seven the table keeps",
         "<PIs><PI Name=\"IP123456\" x=\"50\" y=\"10\"/><PI Name=\"IP123457\" x=\"70\" y=\"10\"/></PIs>"
         "<GmElements><GmElement RefPI=\"IP123457\"><Curve Radius=\"30\"/></GmElement></GmElements>",
         "IP12345 50 0\nIP12345 70 30\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Read(Header() + "<RoadGM>" + c.body + "</RoadGM>"), 0) << LastMessage();
        std::string route;
        for (int32_t i = 1; i <= g_ipPointCount; ++i)
            route += FormatString("%s %g %g\n", g_ipPoints[i].name, g_ipPoints[i].x, g_ipPoints[i].radius);
        EXPECT_EQ(route, c.route);
    }
}

// A file of two alignments (each its own route in the program that wrote it) gave one
// route of both: the route takes the first and the message says so; an alignment without
// a name and one holding nothing the route takes behave alike.
TEST_F(AlignmentXmlTest, TheFirstOfSeveralAlignmentsIsTakenAndTheOthersTold) {
    const std::string first = "<ElementPnts><ElementPnt x=\"0\" y=\"0\"/><ElementPnt x=\"100\" y=\"0\"/></ElementPnts>"
                              "<PIs><PI Name=\"IP1\" x=\"50\" y=\"10\"/></PIs>";
    const std::string second = "<ElementPnts><ElementPnt x=\"500\" y=\"500\"/><ElementPnt x=\"900\" y=\"500\"/></ElementPnts>"
                               "<PIs><PI Name=\"IP1\" x=\"700\" y=\"600\"/></PIs>"
                               "<GmElements><GmElement RefPI=\"IP1\"><Curve Radius=\"80\"/></GmElement></GmElements>"
                               "<IntermediatePnts><IntermediatePnt Name=\"No.0\" x=\"500\" y=\"500\"/></IntermediatePnts>";
    struct Case {
        const char* what;
        std::string body;
        std::string message;  // the last message
    };
    const Case cases[] = {
        {"one", "<Alignment Name=\"A\">" + first + "</Alignment>", ""},
        {"two", "<Alignments><Alignment Name=\"A\">" + first + "</Alignment><Alignment Name=\"B\">" + second +
                    "</Alignment></Alignments>",
         "最初の路線だけを読み込みました（ほかの 1 路線は読み込んでいません）。\nroute.xml"},
        {"three, the first without a name", "<Alignment>" + first + "</Alignment><Alignment Name=\"B\">" + second +
                    "</Alignment><Alignment Name=\"C\">" + second + "</Alignment>",
         "最初の路線だけを読み込みました（ほかの 2 路線は読み込んでいません）。\nroute.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_ipPointCount = g_stationCount = 0;
        ClearRecordedMessages();
        ASSERT_EQ(Read(Header() + "<RoadGM>" + c.body + "</RoadGM>"), 0) << LastMessage();
        std::string route;
        for (int32_t i = 1; i <= g_ipPointCount; ++i)
            route += FormatString("%s %g %g %g\n", g_ipPoints[i].name, g_ipPoints[i].x, g_ipPoints[i].y, g_ipPoints[i].radius);
        EXPECT_EQ(route, "BP 0 0 0\nIP1 50 10 0\nEP 100 0 0\n");
        EXPECT_EQ(g_stationCount, 0);
        EXPECT_EQ(RecordedMessages().size(), c.message.empty() ? 1u : 2u);
        if (!c.message.empty()) {
            EXPECT_EQ(LastMessage(), c.message);
        }
    }
}
