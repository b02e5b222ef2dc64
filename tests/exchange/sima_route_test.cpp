// SIMA route and section files: the records of a one-curve route, reading them back,
// curve values given by C99 alone, and the side order of the section points.
#include "exchange/sima_route.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/bad_number_fields.h"
#include "../support/command_output.h"
#include "../support/damaged_text.h"
#include "../support/hair_offsets.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/test_data.h"
#include "exchange/import_points.h"
#include "import_test_support.h"
#include "platform/encoding.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_calc.h"
#include "route/route_data.h"
#include "section/section_records.h"

namespace {

using importtest::ImportFixture;

class SimaRouteTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        // Sections an earlier test made would answer for this test's empty store.
        FreeCrossSections();
    }
    static void SetIp(int32_t i, const char* name, int32_t number, double x, double y) {
        IpPoint& ip = g_ipPoints[i];
        ip = IpPoint{};
        std::strcpy(ip.name, name);
        ip.number = number;
        ip.x = x;
        ip.y = y;
    }
    // BP - IP1 (R 100, A1 = A2 = 50, turning right) - EP with a station on every main point.
    static void OneCurveRoute() {
        g_ipPointCount = 3;
        SetIp(1, "BP", 0, 0, 0);
        SetIp(2, "IP", 1, 300, 100);
        SetIp(3, "EP", 2, 500, 0);
        IpPoint& ip = g_ipPoints[2];
        ip.radius = 100;
        ip.a1 = ip.a2 = 50;
        ip.turnSide = 1;
        ip.ka1Distance = 100;
        ip.ke1Distance = 125;
        ip.arcLength = 80;  // pi R is longer: arc flag 0
        ip.ke2Distance = 205;
        ip.ka2Distance = 230;
        struct S {
            int32_t kind;
            const char* name;
            double added;
        };
        const std::vector<S> st = {{1, "BP", 0},     {2, "NO.1", 20},   {3, "KA1", 100.4}, {5, "KE1", 125},
                                   {8, "KE2", 205}, {10, "KA2", 230}, {11, "EP", 300}};
        g_stationCapacity = 20;
        ASSERT_EQ(GrowStationBlock(g_stationCapacity), 0);
        g_stationCount = static_cast<int32_t>(st.size());
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            StationRecord& r = g_stations[j];
            r = StationRecord{};
            r.kind = st[j - 1].kind;
            std::strcpy(r.name, st[j - 1].name);
            r.addedDistance = st[j - 1].added;
            r.x = j * 10.0;
            r.y = j;
            r.leftX = r.x - 1;
            r.leftY = r.y + 5;
            r.rightX = r.x + 1;
            r.rightY = r.y - 5;
        }
    }
    // The route file's text, written without the durable replace of the program's writer.
    static void WriteRouteText(const std::filesystem::path& path) {
        const std::string text = RouteSimaText();
        ASSERT_FALSE(text.empty());
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        std::fclose(f);
    }
    // Python's lines against the expected ones, number by number: its repr and "%.17g" print
    // a double alike only when both are read back. The lines compared.
    static int32_t ExpectSameNumbers(const std::string& expected, const std::string& output) {
        std::istringstream want(expected), got(output);
        std::string w, g;
        int32_t lines = 0;
        while (std::getline(want, w)) {
            if (!std::getline(got, g)) {
                ADD_FAILURE() << "Python stopped before: " << w;
                return lines;
            }
            std::istringstream wf(w), gf(g);
            std::string a, b;
            while (wf >> a) {
                double va = 0, vb = 0;
                const bool read = static_cast<bool>(gf >> b) && ParseNumberField(a, &va) && ParseNumberField(b, &vb);
                EXPECT_TRUE(read) << a << " / " << b << " in " << w << " / " << g;
                EXPECT_EQ(va, vb) << w << " / " << g;
                if (!read) break;
            }
            ++lines;
        }
        return lines;
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t e = text.find("\r\n", pos);
            EXPECT_NE(e, std::string::npos) << "every line ends in CR LF";
            if (e == std::string::npos) break;
            out.push_back(Cp932ToUtf8(text.substr(pos, e - pos)));
            pos = e + 2;
        }
        return out;
    }
    static std::vector<std::string> Block(const std::vector<std::string>& lines, const std::string& head) {
        std::vector<std::string> out;
        bool in = false;
        for (const auto& l : lines) {
            if (l.rfind(head, 0) == 0) in = true;
            if (in) out.push_back(l);
            if (in && l == "F99,") break;
        }
        return out;
    }
};

TEST_F(SimaRouteTest, OneCurveRouteRecords) {
    OneCurveRoute();
    const auto lines = Lines(RouteSimaText());
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "G00,02,-,");
    EXPECT_EQ(lines[1], "Z00,/ 座標 /,");
    EXPECT_EQ(lines[3], "A01,1,BP,0.000,0.000,0.000,");
    EXPECT_EQ(lines[4], "A01,2,IP1,300.000,100.000,0.000,");
    EXPECT_EQ(lines[5], "A01,3,EP,500.000,0.000,0.000,");
    EXPECT_EQ(lines[6], "A01,4,BP,10.000,1.000,0.000,");
    EXPECT_EQ(lines[13], "A01,11,ﾊﾊﾞL1,9.000,6.000,0.000,");
    EXPECT_EQ(lines[20], "A01,18,ﾊﾊﾞR1,11.000,-4.000,0.000,");
    EXPECT_EQ(lines[27], "A99,");

    const std::vector<std::string> main = {
        "Z00,/ 主要線 /,", "F00, 2, 1, MAIN,2,", "B01, 4,BP,",  "B01, 6,KA1,",
        "C02, 50.000, 0.000, -100.000,", "C04, 2,IP1,", "B01, 7,KE1,", "C01, 0, -100.000,",
        "C04, 2,IP1,", "B01, 8,KE2,", "C02, 50.000, -100.000, 0.000,", "C04, 2,IP1,",
        "B01, 9,KA2,", "B01, 10,EP,", "F99,"};
    EXPECT_EQ(Block(lines, "Z00,/ 主要線"), main);
    const std::vector<std::string> ipLine = {"Z00,/ ＩＰ線 /,", "F00, 1, 1, IP-POINT,1,", "B01, 1,BP,",
                                             "B01, 2,IP1,", "B01, 3,EP,", "F99,"};
    EXPECT_EQ(Block(lines, "Z00,/ ＩＰ線"), ipLine);
    const auto centre = Block(lines, "Z00,/ 中心線");
    const std::vector<std::string> centreHead = {"Z00,/ 中心線 /,", "F00, 3, 1, CENTER,3,", "F03, 0.000,", "B01, 4,BP,",
                                                 "B03, 0.000,", "B01, 5,NO.1,", "B03, 20.000,",
                                                 "B01, 6,KA1,", "B03, 100.400,",
                                                 "C02, 50.000, 0.000, -100.000,", "C00,",
                                                 // the arc start closes the entry clothoid
                                                 "C99,", "B01, 7,KE1,", "B03, 125.000,",
                                                 "C01, 0, -100.000,", "C00,", "C99,", "B01, 8,KE2,",
                                                 "B03, 205.000,", "C02, 50.000, -100.000, 0.000,",
                                                 "C00,", "C99,", "B01, 9,KA2,"};
    ASSERT_GE(centre.size(), centreHead.size());
    EXPECT_EQ(std::vector<std::string>(centre.begin(), centre.begin() + centreHead.size()), centreHead);
    const auto left = Block(lines, "Z00,/ 幅杭線 左");
    ASSERT_EQ(left.size(), 10u);
    EXPECT_EQ(left[1], "F00, 4, 1, ﾊﾊﾞﾋﾀﾞﾘ,4,");
    EXPECT_EQ(left[2], "B01, 11,ﾊﾊﾞL1,");
    const auto right = Block(lines, "Z00,/ 幅杭線 右");
    ASSERT_EQ(right.size(), 10u);
    EXPECT_EQ(right[1], "F00, 5, 1, ﾊﾊﾞﾐｷﾞ,5,");
    EXPECT_EQ(right[8], "B01, 24,ﾊﾊﾞR7,");
}

TEST_F(SimaRouteTest, ReadsItsOwnFileBack) {
    OneCurveRoute();
    const auto path = m_dir / "route.SIM";
    ASSERT_EQ(WriteRouteSima(path), 0);
    std::vector<StationRecord> written(g_stations + 1, g_stations + 1 + g_stationCount);
    InitDataModel();

    ASSERT_EQ(ReadRouteSima(path), 0);
    ASSERT_EQ(g_ipPointCount, 3);
    EXPECT_STREQ(g_ipPoints[2].name, "IP");  // written again as IP1
    EXPECT_EQ(g_ipPoints[2].number, 1);
    EXPECT_STREQ(g_ipPoints[3].name, "EP");
    EXPECT_DOUBLE_EQ(g_ipPoints[2].x, 300);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].radius, 100);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].a1, 50);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].a2, 50);
    EXPECT_DOUBLE_EQ(g_ipPoints[1].radius, 0);
    ASSERT_EQ(g_stationCount, static_cast<int32_t>(written.size()));
    for (int32_t j = 1; j <= g_stationCount; ++j) {
        SCOPED_TRACE(j);
        EXPECT_STREQ(g_stations[j].name, written[j - 1].name);
        EXPECT_NEAR(g_stations[j].addedDistance, written[j - 1].addedDistance, 5e-4);
        EXPECT_DOUBLE_EQ(g_stations[j].leftX, written[j - 1].leftX);
        EXPECT_DOUBLE_EQ(g_stations[j].rightY, written[j - 1].rightY);
    }
    EXPECT_EQ(g_stations[1].kind, 1);
    EXPECT_EQ(g_stations[2].kind, 2);
    EXPECT_EQ(g_stations[g_stationCount].kind, 11);
    ASSERT_EQ(g_pointCount, 3 + 3 * 7);
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        EXPECT_EQ(g_points[i].invalid, 1);
        EXPECT_EQ(g_points[i].multiUse, i);
    }
    EXPECT_EQ(Name(12), "\xCA\xCA\xDE" "L2");  // CP932 bytes of the stake name
    ExpectConsistent();
    ASSERT_EQ(RecordedMessages().size(), 1u);
}

// The file with its line ends made LF, CR alone or a mix (a byte-order mark in front now
// and then) reads as with CR LF: the same IPs, stations and points.
TEST_F(SimaRouteTest, LineEndsOfAnyKindReadAlike) {
    OneCurveRoute();
    const std::string text = RouteSimaText();
    auto snapshot = [] {
        std::string s;
        for (int32_t i = 1; i <= g_ipPointCount; ++i)
            s += FormatString("%s %.17g %.17g %.17g %.17g %.17g\n", g_ipPoints[i].name, g_ipPoints[i].x, g_ipPoints[i].y,
                              g_ipPoints[i].radius, g_ipPoints[i].a1, g_ipPoints[i].a2);
        for (int32_t j = 1; j <= g_stationCount; ++j)
            s += FormatString("%s %d %.17g %.17g %.17g %.17g\n", g_stations[j].name, g_stations[j].kind,
                              g_stations[j].addedDistance, g_stations[j].x, g_stations[j].leftX, g_stations[j].rightY);
        for (int32_t i = 1; i <= g_pointCount; ++i)
            s += FormatString("%s %.17g %.17g %.17g\n", g_points[i].name, g_points[i].x, g_points[i].y, g_points[i].z);
        return s;
    };
    auto read = [&](const std::string& bytes) {
        InitDataModel();
        const auto path = m_dir / "ends.SIM";
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        ImportSkippedLines skipped;
        EXPECT_EQ(ReadRouteSima(path, &skipped), 0);
        EXPECT_EQ(skipped.count, 0);
        return snapshot();
    };
    const std::string whole = read(text);
    ASSERT_EQ(g_ipPointCount, 3);
    ASSERT_EQ(g_stationCount, 7);
    std::string lf = text, cr = text;
    for (std::string* t : {&lf, &cr})
        for (size_t at; (at = t->find("\r\n")) != std::string::npos;) t->replace(at, 2, t == &lf ? "\n" : "\r");
    std::vector<std::pair<std::string, std::string>> variants = {{"LF", lf}, {"CR", cr}};
    std::mt19937 random(84);
    for (int k = 0; k < 4; ++k) {
        const testsupport::DamagedText d = testsupport::Damaged(text, testsupport::Damage::kLineEndsMixed, random);
        variants.emplace_back(d.what, d.bytes);
    }
    for (const auto& [what, bytes] : variants) {
        SCOPED_TRACE(what);
        EXPECT_EQ(read(bytes), whole);
    }
}

// A route file saved again by a spreadsheet: every field quoted, the texts quoted (whole
// numbers and decimals bare), or the record codes alone. Each gives the route and points
// of the file as written. Quoted numbers left their lines out as damaged, and a quoted
// block number took the block for none. Witness: Python's CSV reader and writer.
TEST_F(SimaRouteTest, QuotedFieldsReadAsTheFileWithoutQuotes) {
    OneCurveRoute();
    const auto path = m_dir / "route.SIM";
    ASSERT_EQ(WriteRouteSima(path), 0);
    InitDataModel();
    ASSERT_EQ(ReadRouteSima(path), 0);
    const std::vector<IpPoint> ips(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
    const std::vector<StationRecord> stations(g_stations + 1, g_stations + 1 + g_stationCount);
    const std::vector<RandomPoint> points(g_points + 1, g_points + 1 + g_pointCount);
    const double bpAdded = g_bpAddedDistance;
    ASSERT_GT(ips.size(), 2u);
    ASSERT_GT(stations.size(), 2u);
    const std::string script =
        "import csv, sys\n"
        "def value(t):\n"
        "    for kind in (int, float):\n"
        "        try: return kind(t)\n"
        "        except ValueError: pass\n"
        "    return t\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding=\"cp932\", newline=\"\")))\n"
        "for name, style in ((\"all\", csv.QUOTE_ALL), (\"texts\", csv.QUOTE_NONNUMERIC), (\"codes\", None)):\n"
        "    out = sys.argv[2] + \"/\" + name + \".SIM\"\n"
        "    with open(out, \"w\", encoding=\"cp932\", newline=\"\") as f:\n"
        "        w = csv.writer(f, quoting=style or csv.QUOTE_MINIMAL, lineterminator=\"\\r\\n\")\n"
        "        for r in rows:\n"
        "            if style is None:\n"
        "                f.write(\"\\\"\" + r[0] + \"\\\",\" if len(r) > 1 else \"\\\"\" + r[0] + \"\\\"\\r\\n\")\n"
        "                if len(r) > 1: w.writerow(r[1:])\n"
        "            else:\n"
        "                w.writerow([value(t) for t in r] if style == csv.QUOTE_NONNUMERIC else r)\n"
        "    print(out)\n";
    std::istringstream written(importtest::RunCommand("/usr/bin/python3 -c '" + script + "' '" + path.string() +
                                                      "' '" + m_dir.string() + "'"));
    std::string quoted;
    int32_t files = 0;
    while (written >> quoted) {
        ++files;
        SCOPED_TRACE(quoted);
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRouteSima(quoted, &skipped), 0);
        EXPECT_EQ(skipped.count, 0);
        EXPECT_EQ(g_bpAddedDistance, bpAdded);
        ASSERT_EQ(g_ipPointCount, static_cast<int32_t>(ips.size()));
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            const IpPoint& want = ips[static_cast<size_t>(i - 1)];
            EXPECT_STREQ(g_ipPoints[i].name, want.name) << i;
            EXPECT_EQ(g_ipPoints[i].x, want.x) << i;
            EXPECT_EQ(g_ipPoints[i].y, want.y) << i;
            EXPECT_EQ(g_ipPoints[i].radius, want.radius) << i;
            EXPECT_EQ(g_ipPoints[i].a1, want.a1) << i;
            EXPECT_EQ(g_ipPoints[i].a2, want.a2) << i;
        }
        ASSERT_EQ(g_stationCount, static_cast<int32_t>(stations.size()));
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& want = stations[static_cast<size_t>(j - 1)];
            EXPECT_STREQ(g_stations[j].name, want.name) << j;
            EXPECT_EQ(g_stations[j].addedDistance, want.addedDistance) << j;
            EXPECT_EQ(g_stations[j].x, want.x) << j;
            EXPECT_EQ(g_stations[j].leftX, want.leftX) << j;
            EXPECT_EQ(g_stations[j].rightY, want.rightY) << j;
        }
        ASSERT_EQ(g_pointCount, static_cast<int32_t>(points.size()));
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const RandomPoint& want = points[static_cast<size_t>(i - 1)];
            EXPECT_EQ(g_points[i].x, want.x) << i;
            EXPECT_EQ(g_points[i].y, want.y) << i;
            EXPECT_EQ(g_points[i].z, want.z) << i;
            EXPECT_STREQ(g_points[i].name, want.name) << i;
        }
    }
    EXPECT_EQ(files, 3);
}

// Names with a comma keep every field after them in place: awk finds each
// point record with seven fields, and the reader gets the route's points back.
TEST_F(SimaRouteTest, NamesWithCommasKeepTheFieldsInPlace) {
    OneCurveRoute();
    std::strcpy(g_ipPoints[1].name, "B,P");
    std::strcpy(g_stations[2].name, "NO,1");
    const auto path = m_dir / "route.SIM";
    ASSERT_EQ(WriteRouteSima(path), 0);
    std::vector<StationRecord> written(g_stations + 1, g_stations + 1 + g_stationCount);
    std::istringstream rows(importtest::RunCommand(
        "awk 'BEGIN { RS = \"\\r?\\n|\\r\"; FS = \",\" } $1 == \"A01\" || $1 == \"B01\" { print $1, NF }' '" +
        path.string() + "' 2>&1"));
    std::string code;
    int fields = 0, records = 0;
    while (rows >> code >> fields) {
        ++records;
        EXPECT_EQ(fields, code == "A01" ? 7 : 4) << code << " " << records;
    }
    EXPECT_GT(records, 24);
    InitDataModel();
    ASSERT_EQ(ReadRouteSima(path), 0);
    ASSERT_EQ(g_ipPointCount, 3);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].x, 300);
    EXPECT_DOUBLE_EQ(g_ipPoints[3].x, 500);
    ASSERT_EQ(g_stationCount, static_cast<int32_t>(written.size()));
    for (int32_t j = 1; j <= g_stationCount; ++j) {
        EXPECT_DOUBLE_EQ(g_stations[j].x, written[j - 1].x) << j;
        EXPECT_DOUBLE_EQ(g_stations[j].y, written[j - 1].y) << j;
    }
    EXPECT_EQ(Cp932ToUtf8(g_stations[2].name), "NO，1");
}

// Station names as long as a station holds (15 bytes, as station files keep them; 11 from a
// point name; double-byte characters up to the limit) come back whole, and the IP names with
// their numbers taken off.
TEST_F(SimaRouteTest, LongStationNamesComeBackWhole) {
    OneCurveRoute();
    const char* names[] = {"ABCDEFGHIJKLMNO",
                           "No.12+15.500",
                           "ABCDEFGHIJ",
                           "\x93\x5f\x82\xa0\x88\x9f\x93\x5f\x82\xa0\x88\x9f\x93\x5f"
                           "A",
                           "123456789",
                           "KE2",
                           "EP"};
    for (int32_t j = 1; j <= g_stationCount; ++j) std::strcpy(g_stations[j].name, names[j - 1]);
    std::strcpy(g_ipPoints[2].name,
                "\x8c\xf0\x93\x5f"
                "A");  // 交点A, 5 bytes, written as 交点A1
    const auto path = m_dir / "route.SIM";
    ASSERT_EQ(WriteRouteSima(path), 0);
    InitDataModel();
    ASSERT_EQ(ReadRouteSima(path), 0);
    ASSERT_EQ(g_stationCount, 7);
    for (int32_t j = 1; j <= g_stationCount; ++j)
        EXPECT_STREQ(g_stations[j].name, names[j - 1]) << j;
    EXPECT_STREQ(g_ipPoints[2].name,
                 "\x8c\xf0\x93\x5f"
                 "A");
    EXPECT_EQ(g_ipPoints[2].number, 1);
}

// A comma of a name is written as a full-width one, a byte longer: names as long as a
// station (15 bytes) or an IP (7 bytes) holds, commas anywhere in them, come back with every
// character (a comma the widening took past the limit as the comma it was), full-width
// commas of their own too.
TEST_F(SimaRouteTest, NamesWithCommasAtTheLimitComeBackWithEveryCharacter) {
    const std::string fw = "\x81\x43";  // ，
    const struct {
        std::string station, ip, stationBack, ipBack;
    } cases[] = {
        {"ABCDEFGHIJKLMN,", "ABCDEF,", "ABCDEFGHIJKLMN,", "ABCDEF,"},
        {"A,BCDEFGHIJKLMN", "A,BCDEF", "A,BCDEFGHIJKLMN", "A,BCDEF"},
        {",,,,,,,,,,,,,,,", ",,,,,,,", ",,,,,,,,,,,,,,,", ",,,,,,,"},
        {"ABCDEFGHIJKLM" + fw, "ABCDE" + fw, "ABCDEFGHIJKLM" + fw, "ABCDE" + fw},
        {"NO,1", "I,P", "NO" + fw + "1", "I" + fw + "P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.station + " / " + c.ip);
        InitDataModel();
        OneCurveRoute();
        std::strcpy(g_stations[2].name, c.station.c_str());
        std::strcpy(g_ipPoints[2].name, c.ip.c_str());
        const auto path = m_dir / "route.SIM";
        ASSERT_EQ(WriteRouteSima(path), 0);
        InitDataModel();
        ASSERT_EQ(ReadRouteSima(path), 0);
        ASSERT_EQ(g_stationCount, 7);
        EXPECT_EQ(std::string(g_stations[2].name), c.stationBack);
        EXPECT_EQ(std::string(g_ipPoints[2].name), c.ipBack);
    }
}

// BP and EP are written by their names alone: a name ending in the digits of the IP's place
// ("E2" as the third IP, "B0" first) is no name with a number after it, and comes back
// whole; an inner IP's number still comes off.
TEST_F(SimaRouteTest, EndNamesEndingInTheirPlaceComeBackWhole) {
    for (const char* ep : {"E2", "EP2", "2", "EP"}) {
        SCOPED_TRACE(ep);
        InitDataModel();
        OneCurveRoute();
        std::strcpy(g_ipPoints[1].name, "B0");
        std::strcpy(g_ipPoints[2].name, "I1");
        std::strcpy(g_ipPoints[3].name, ep);
        const auto path = m_dir / "route.SIM";
        ASSERT_EQ(WriteRouteSima(path), 0);
        InitDataModel();
        FreeCrossSections();
        ASSERT_EQ(ReadRouteSima(path), 0);
        ASSERT_EQ(g_ipPointCount, 3);
        EXPECT_STREQ(g_ipPoints[1].name, "B0");
        EXPECT_STREQ(g_ipPoints[2].name, "I1");  // written I11
        EXPECT_STREQ(g_ipPoints[3].name, ep);
        EXPECT_DOUBLE_EQ(g_ipPoints[2].radius, 100);
        // Written again, the IP line is the one read.
        std::string first;
        ASSERT_TRUE(ReadFileBytes(path, first));
        EXPECT_EQ(Block(Lines(RouteSimaText()), "F00, 1,"), Block(Lines(first), "F00, 1,"));
    }
}

// A route of as many IPs as the table holds (the IP list takes 500) comes back with all of
// them, EP last; a file of one more gives the table's worth and says the rest was left.
TEST_F(SimaRouteTest, RoutesOfAsManyIpsAsTheTableHoldsComeBackWhole) {
    for (const int32_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        InitDataModel();
        FreeCrossSections();
        g_ipPointCount = kMaxIpPoints;
        for (int32_t i = 1; i <= g_ipPointCount; ++i)
            SetIp(i,
                  i == 1                ? "BP"
                  : i == g_ipPointCount ? "EP"
                                        : "IP",
                  i - 1, 100.0 * i, i % 2 ? 0 : 30);
        std::string text = RouteSimaText();
        if (extra) {
            // One more IP after EP, in the coordinates and the IP line.
            text.insert(text.find("A99,"), "A01,999,X,99999.000,0.000,0.000,\r\n");
            text.insert(text.find("F99,"), "B01, 999,X,\r\n");
        }
        const auto path = Write("many.SIM", text);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(ReadRouteSima(path), 0);
        ASSERT_EQ(g_ipPointCount, kMaxIpPoints);
        EXPECT_STREQ(g_ipPoints[kMaxIpPoints].name, "EP");
        EXPECT_DOUBLE_EQ(g_ipPoints[kMaxIpPoints].x, 100.0 * kMaxIpPoints);
        bool told = false;
        for (const auto& m : RecordedMessages())
            told = told || m.text.find("ＩＰ点のデータ数") != std::string::npos;
        EXPECT_EQ(told, extra == 1);
    }
}

// Names starting with a double quote (an IP, BP, a station): CSV readers would take the
// field for quoted and run it on through the commas after it. Python's csv finds every
// record with its fields, and the route comes back whole with its curve.
TEST_F(SimaRouteTest, NamesWithDoubleQuotesKeepTheFieldsInPlace) {
    OneCurveRoute();
    std::strcpy(g_ipPoints[1].name, "\"BP");
    std::strcpy(g_ipPoints[2].name, "\"IP");
    std::strcpy(g_stations[3].name, " \"KA1");
    const auto path = m_dir / "route.SIM";
    ASSERT_EQ(WriteRouteSima(path), 0);
    std::vector<StationRecord> written(g_stations + 1, g_stations + 1 + g_stationCount);
    std::istringstream rows(importtest::RunCommand(
        "/usr/bin/python3 -c 'import csv, sys\n"
        "for r in csv.reader(open(sys.argv[1], encoding=\"cp932\", newline=\"\")):\n"
        "  if r and r[0] in (\"A01\", \"B01\"): print(r[0], len(r))' '" +
        path.string() + "' 2>&1"));
    std::string code;
    int fields = 0, records = 0;
    while (rows >> code >> fields) {
        ++records;
        EXPECT_EQ(fields, code == "A01" ? 7 : 4) << code << " " << records;
    }
    EXPECT_EQ(records, 3 + 3 * 7 + 3 + 6 + 3 * 7);
    InitDataModel();
    ASSERT_EQ(ReadRouteSima(path), 0);
    ASSERT_EQ(g_ipPointCount, 3);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].x, 300);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].radius, 100);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].a1, 50);
    EXPECT_EQ(Cp932ToUtf8(g_ipPoints[1].name), "＂BP");
    EXPECT_EQ(Cp932ToUtf8(g_ipPoints[2].name), "＂IP");
    ASSERT_EQ(g_stationCount, static_cast<int32_t>(written.size()));
    for (int32_t j = 1; j <= g_stationCount; ++j) {
        EXPECT_DOUBLE_EQ(g_stations[j].x, written[j - 1].x) << j;
        EXPECT_NEAR(g_stations[j].addedDistance, written[j - 1].addedDistance, 5e-4) << j;
    }
    EXPECT_EQ(Cp932ToUtf8(g_stations[3].name), "＂KA1");
}

// A route computed here, written and read back, computes to the same route: its curves
// (one whose arc is shorter than the tolerance, one starting at BP, two sharing a main
// point) and BP's chainage come back.
TEST_F(SimaRouteTest, ComputedRoutesComeBackWhole) {
    struct Ip {
        double x, y, r = 0, a1 = 0, a2 = 0;
    };
    const double kPi = 3.14159265358979323846;
    const double turn = 0.25, tl = 100 * std::tan(kPi / 6);
    struct Case {
        const char* what;
        std::vector<Ip> ips;
        double bpAdded;
        bool curveFromBp = false;  // the IP moved back until its curve starts at BP
        bool meetsCurveBefore = false;  // IP2 onward moved back until IP2's curve starts at IP1's end
    };
    const std::vector<Case> cases = {
        {"clothoids meeting with no arc between",
         {{0, 0}, {500, 0, 400, 200, 200}, {500 + 500 * std::cos(turn), 500 * std::sin(turn)}}, 0},
        {"clothoids meeting with no arc, starting at BP",
         {{0, 0}, {1000, 0, 400, 200, 200}, {1000 + 500 * std::cos(turn), 500 * std::sin(turn)}}, 0, true},
        {"an exit clothoid alone starting at BP",
         {{0, 0}, {1000, 0, 400, 0, 200}, {1000 + 500 * std::cos(0.125), 500 * std::sin(0.125)}}, 0, true},
        {"a circle starting at BP", {{0, 0}, {tl, 0, 100}, {tl + 300 * std::cos(kPi / 3), 300 * std::sin(kPi / 3)}}, 0},
        {"a clothoid curve starting at BP",
         {{0, 0}, {1000, 0, 400, 200, 150}, {1000 + 500 * std::cos(turn), 500 * std::sin(turn)}}, 0, true},
        // A circle has no clothoid start: its KA1 distance, 0 as BP's chainage, is no match.
        {"a clothoid curve starting at BP, a circle after it",
         {{0, 0}, {1000, 0, 400, 200, 150}, {1000 + 500 * std::cos(turn), 500 * std::sin(turn), 100},
          {1000 + 500 * std::cos(turn) + 400, 500 * std::sin(turn)}}, 0, true},
        {"two circles sharing EC and BC",
         {{0, 0}, {300, 0, 100}, {300 + 2 * tl * std::cos(kPi / 3), 2 * tl * std::sin(kPi / 3), 100},
          {300 + 2 * tl * std::cos(kPi / 3) + 300, 2 * tl * std::sin(kPi / 3)}}, 0},
        {"BP chainage 1234.5", {{0, 0}, {300, 0, 100, 60, 60}, {600, 200}}, 1234.5},
        // Clothoids whose start merges into the station after them.
        {"an entry clothoid the tolerance long",
         {{0, 0}, {500, 0, 100, 1}, {500 + 500 * std::cos(turn), 500 * std::sin(turn)}}, 0},
        {"entry and exit clothoids a hair shorter than the tolerance",
         {{0, 0}, {500, 0, 100, 0.999, 0.5}, {500 + 500 * std::cos(turn), 500 * std::sin(turn)}}, 0},
        {"a short entry clothoid, a long exit one",
         {{0, 0}, {500, 0, 100, 0.0005, 60}, {500 + 500 * std::cos(turn), 500 * std::sin(turn)}}, 0},
        // Clothoid and arc both shorter than the tolerance: one station of the arc's end.
        {"a short entry clothoid and a short arc",
         {{0, 0}, {500, 0, 100, 0.5}, {500 + 500 * std::cos(1e-4), 500 * std::sin(1e-4)}}, 0},
        {"a short entry clothoid and a short arc, a clothoid out",
         {{0, 0}, {500, 0, 100, 0.5, 40}, {500 + 500 * std::cos(0.08), 500 * std::sin(0.08)}}, 0},
        {"an entry clothoid the tolerance long after a curve",
         {{0, 0}, {300, 0, 100, 60, 60}, {600, 200, 100, 1}, {900, 150}}, 0},
        {"a short entry clothoid starting at the KA2 of the curve before",
         {{0, 0}, {300, 0, 100, 60, 60}, {600, 200, 100, 0.9}, {900, 150}}, 0, false, true},
        {"a short entry clothoid starting at the EC of the circle before",
         {{0, 0}, {300, 0, 100}, {600, 200, 100, 0.5, 30}, {900, 150}}, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ClearRecordedMessages();
        g_stationInterval = 20;
        g_routeTolerance = 0.01;
        g_bpAddedDistance = c.bpAdded;
        g_leftCutWidth = g_rightCutWidth = 10;
        g_ipPointCount = static_cast<int32_t>(c.ips.size());
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            const Ip& in = c.ips[i - 1];
            SetIp(i, i == 1 ? "BP" : i == g_ipPointCount ? "EP" : "IP", i - 1, in.x, in.y);
            g_ipPoints[i].radius = in.r;
            g_ipPoints[i].a1 = in.a1;
            g_ipPoints[i].a2 = in.a2;
        }
        // The clothoid curve at BP: its IP where the entry clothoid starting at BP needs it.
        if (c.curveFromBp) {
            CalcRoute();
            ASSERT_EQ(g_ipPoints[2].curveType, kCurveClothoid);
            const double back = g_ipPoints[2].x - g_ipPoints[2].clothoid1.tangentToIp;
            for (int32_t i = 2; i <= g_ipPointCount; ++i) g_ipPoints[i].x -= back;
            ClearRecordedMessages();
        }
        // The second curve's start on the first one's end: the IPs after the first moved
        // back along the leg between, every angle kept.
        if (c.meetsCurveBefore) {
            CalcRoute();
            const IpPoint &first = g_ipPoints[2], &second = g_ipPoints[3];
            const double end = first.curveType == kCurveClothoid ? first.ka2Distance : first.ke2Distance;
            const double start = second.curveType == kCurveClothoid ? second.ka1Distance : second.ke1Distance;
            const double leg = std::hypot(second.x - first.x, second.y - first.y);
            const double ux = (second.x - first.x) / leg, uy = (second.y - first.y) / leg;
            for (int32_t i = 3; i <= g_ipPointCount; ++i) {
                g_ipPoints[i].x -= (start - end) * ux;
                g_ipPoints[i].y -= (start - end) * uy;
            }
            ClearRecordedMessages();
        }
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        if (c.meetsCurveBefore) {
            bool merged = false;
            for (int32_t j = 1; j <= g_stationCount; ++j)
                merged = merged || g_stations[j].kind == kStationKe1OnKa2 || g_stations[j].kind == kStationKe1OnKe2;
            EXPECT_TRUE(merged) << "the curves meet at one station";
        }
        const std::vector<IpPoint> ips(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        const std::vector<StationRecord> stations(g_stations + 1, g_stations + 1 + g_stationCount);
        const auto path = m_dir / "route.SIM";
        ASSERT_EQ(WriteRouteSima(path), 0);

        // On the centre line C99 ends the element that a curve record and its C00 began:
        // one with nothing begun closes nothing, and a reader taking it at its word ends a
        // curve that is not there.
        {
            std::string text;
            ASSERT_TRUE(ReadFileBytes(path, text));
            bool centre = false, open = false;
            int32_t ends = 0;
            for (const std::string& l : Lines(text)) {
                if (l.rfind("F00, 3,", 0) == 0) centre = true;
                if (!centre) continue;
                if (l == "F99,") break;
                if (l == "C00,") open = true;
                if (l == "C99,") {
                    EXPECT_TRUE(open) << "C99 number " << ends + 1 << " with no element begun";
                    open = false;
                    ++ends;
                }
            }
        }

        InitDataModel();
        g_bpAddedDistance = 777;  // whatever was there before
        g_stationInterval = 20;
        g_routeTolerance = 0.01;
        g_leftCutWidth = g_rightCutWidth = 10;
        ASSERT_EQ(ReadRouteSima(path), 0);
        EXPECT_NEAR(g_bpAddedDistance, c.bpAdded, 5e-4);
        ASSERT_EQ(g_ipPointCount, static_cast<int32_t>(ips.size()));
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(g_ipPoints[i].radius, ips[i - 1].radius, 5e-4);
            EXPECT_NEAR(g_ipPoints[i].a1, ips[i - 1].a1, 5e-4);
            EXPECT_NEAR(g_ipPoints[i].a2, ips[i - 1].a2, 5e-4);
        }
        ClearRecordedMessages();
        CalcRoute();
        EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ASSERT_EQ(g_stationCount, static_cast<int32_t>(stations.size()));
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            EXPECT_STREQ(g_stations[j].name, stations[j - 1].name) << j;
            EXPECT_EQ(g_stations[j].kind, stations[j - 1].kind) << stations[j - 1].name;
            EXPECT_NEAR(g_stations[j].addedDistance, stations[j - 1].addedDistance, 2e-3) << stations[j - 1].name;
        }
    }
}

// Random computed routes (BP, 2 to 6 IPs, EP near 1e6) with every curve kind, clothoids on
// and a hair beside the route tolerance (whose start merges into the station after it) and
// the smallest parameters, written and read back: the IPs, radii and parameters are the
// ones written (all drawn on the file's decimals), the route computed again gives the same
// stations, and Python's csv finds in the main-point block, before each C04, the A1 of every
// clothoid curve.
TEST_F(SimaRouteTest, RandomComputedRoutesKeepEveryCurveThroughTheFile) {
    std::mt19937_64 rng(20261214);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint64_t>(n)); };
    // A value as the file holds it: three decimals, or more for the parameters below them.
    auto held = [](double v, int decimals = 3) {
        double out = 0;
        EXPECT_TRUE(ParseNumberField(FormatString("%.*f", decimals, v), &out));
        return out;
    };
    const double kHairs[] = {0, 1e-3, -1e-3, 2e-3, -2e-3};
    struct Written {
        std::vector<IpPoint> ips;
    };
    std::vector<Written> files;
    const int32_t count = testsupport::RandomCaseCount(30);
    int32_t shortClothoids = 0;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        ClearRecordedMessages();
        const double tol = pick(2) ? 0.01 : 0.001;
        g_routeTolerance = tol;
        g_stationInterval = 50;
        g_leftCutWidth = g_rightCutWidth = 10;
        g_bpAddedDistance = held(uniform(0, 2000));
        const int32_t inner = 2 + pick(5);
        g_ipPointCount = inner + 2;
        double x = held(1e6 - uniform(0, 5000)), y = held(1e6 - uniform(0, 5000));
        double heading = uniform(0, 6.283);
        std::string what;
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            SetIp(i, i == 1 ? "BP" : i == g_ipPointCount ? "EP" : "IP", i - 1, x, y);
            IpPoint& ip = g_ipPoints[i];
            const double ia = uniform(0.15, 0.9);
            if (i > 1 && i < g_ipPointCount) {
                const double r = std::floor(uniform(50, 250));
                // A parameter whose clothoid is the tolerance long, or a hair beside it.
                const double onTol = std::sqrt(tol * r);
                auto shortA = [&]() {
                    const int32_t k = pick(8);
                    if (k < 5) return std::max(held(onTol + kHairs[k]), 0.001);
                    return k == 5 ? 0.001 : k == 6 ? 0.0005 : held(onTol / 2);
                };
                auto longA = [&]() { return held(uniform(0.3, 0.9) * r * std::sqrt(ia / 2)); };
                const int32_t kind = pick(9);
                ip.radius = r;
                switch (kind) {
                    case 0: ip.radius = 0; break;  // an angle point
                    case 1: break;                 // a simple arc
                    case 2: ip.a1 = ip.a2 = longA(); break;
                    case 3: ip.a1 = longA(), ip.a2 = longA(); break;
                    case 4: ip.a1 = longA(); break;
                    case 5: ip.a2 = longA(); break;
                    case 6: ip.a1 = shortA(), ip.a2 = pick(2) ? longA() : 0; break;
                    case 7: ip.a2 = shortA(), ip.a1 = pick(2) ? longA() : shortA(); break;
                    default:  // clothoids meeting with no arc between
                        ip.a1 = ip.a2 = held(r * std::sqrt(ia) - 0.001);
                        break;
                }
                shortClothoids += kind == 6 || kind == 7;
                what += FormatString(" IP%d R %.3f A1 %.4f A2 %.4f;", i - 1, ip.radius, ip.a1, ip.a2);
                heading += pick(2) ? ia : -ia;
            }
            const double leg = uniform(700, 1000);
            x = held(x + leg * std::cos(heading));
            y = held(y + leg * std::sin(heading));
        }
        SCOPED_TRACE(testing::Message() << "case " << n << " tolerance " << tol << what);
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ASSERT_GT(g_stationCount, 0);
        const std::vector<IpPoint> ips(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        const std::vector<StationRecord> stations(g_stations + 1, g_stations + 1 + g_stationCount);
        const double bpAdded = g_bpAddedDistance;
        const auto path = m_dir / ("computed" + std::to_string(n) + ".SIM");
        WriteRouteText(path);
        files.push_back({ips});

        InitDataModel();
        g_routeTolerance = tol;
        g_stationInterval = 50;
        g_leftCutWidth = g_rightCutWidth = 10;
        ASSERT_EQ(ReadRouteSima(path), 0);
        EXPECT_EQ(g_bpAddedDistance, bpAdded);
        ASSERT_EQ(g_ipPointCount, static_cast<int32_t>(ips.size()));
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            SCOPED_TRACE(i);
            const IpPoint& was = ips[static_cast<size_t>(i - 1)];
            EXPECT_EQ(g_ipPoints[i].x, was.x);
            EXPECT_EQ(g_ipPoints[i].y, was.y);
            EXPECT_EQ(g_ipPoints[i].radius, was.radius);
            EXPECT_EQ(g_ipPoints[i].a1, was.a1);
            EXPECT_EQ(g_ipPoints[i].a2, was.a2);
        }
        ClearRecordedMessages();
        CalcRoute();
        EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        // Each clothoid computed again runs between its main points as the written A and R
        // give it: integrated here in long double, turning toward the next IP, the entry
        // one from KA1 along the leg in, the exit one back from KA2 along the leg out.
        for (int32_t i = 2; i < g_ipPointCount; ++i) {
            const IpPoint& was = ips[static_cast<size_t>(i - 1)];
            const IpPoint& now = g_ipPoints[i];
            if (was.curveType != kCurveClothoid) continue;
            const IpPoint &prev = g_ipPoints[i - 1], &next = g_ipPoints[i + 1];
            auto unit = [](const IpPoint& p, const IpPoint& q, long double* ux, long double* uy) {
                const long double dx = static_cast<long double>(q.x) - p.x, dy = static_cast<long double>(q.y) - p.y;
                const long double d = std::hypot(dx, dy);
                *ux = dx / d, *uy = dy / d;
            };
            long double u1x, u1y, u2x, u2y;
            unit(prev, now, &u1x, &u1y);
            unit(now, next, &u2x, &u2y);
            // The inside of the bend: the side of the leg in on which the next IP lies.
            const long double side =
                -u1y * (next.x - static_cast<long double>(now.x)) + u1x * (next.y - static_cast<long double>(now.y)) < 0
                    ? -1
                    : 1;
            for (const bool entry : {true, false}) {
                const long double a = entry ? was.a1 : was.a2;
                if (!(a >= 0.001)) continue;
                const long double length = a * a / was.radius;
                const int steps = 400;
                long double along = 0, across = 0;
                for (int k = 0; k <= steps; ++k) {
                    const long double sk = length * k / steps, w = k == 0 || k == steps ? 1 : k % 2 ? 4 : 2;
                    along += w * std::cos(sk * sk / (2 * a * a));
                    across += w * std::sin(sk * sk / (2 * a * a));
                }
                along *= length / (3 * steps);
                across *= length / (3 * steps);
                SCOPED_TRACE(testing::Message() << (entry ? "entry" : "exit") << " clothoid of IP" << i - 1);
                const long double ux = entry ? u1x : u2x, uy = entry ? u1y : u2y;
                const long double sign = entry ? 1 : -1;
                const double dx = entry ? now.ke1X - now.ka1X : now.ke2X - now.ka2X;
                const double dy = entry ? now.ke1Y - now.ka1Y : now.ke2Y - now.ka2Y;
                EXPECT_NEAR(dx, static_cast<double>(sign * along * ux - side * across * uy), 1e-6);
                EXPECT_NEAR(dy, static_cast<double>(sign * along * uy + side * across * ux), 1e-6);
            }
        }
        ASSERT_EQ(g_stationCount, static_cast<int32_t>(stations.size()));
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& was = stations[static_cast<size_t>(j - 1)];
            EXPECT_STREQ(g_stations[j].name, was.name) << j;
            EXPECT_EQ(g_stations[j].kind, was.kind) << was.name;
            EXPECT_NEAR(g_stations[j].addedDistance, was.addedDistance, 5e-4) << was.name;
            EXPECT_NEAR(g_stations[j].x, was.x, 5e-4) << was.name;
            EXPECT_NEAR(g_stations[j].y, was.y, 5e-4) << was.name;
        }
    }
    EXPECT_GT(shortClothoids, count / 8);

    // Per file, the A1 of each C02 whose start radius is 0, given to the IP of the C04 after it.
    const std::optional<std::string> out = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import csv, sys\n"
        "for n in range(int(sys.argv[2])):\n"
        "  main = False; a1 = []\n"
        "  for r in csv.reader(open(\"%s/computed%d.SIM\" % (sys.argv[1], n), encoding=\"latin-1\", newline=\"\")):\n"
        "    if r and r[0] == \"F00\": main = r[-2].strip() == \"2\"\n"
        "    if not main or not r: continue\n"
        "    if r[0] == \"C02\" and float(r[2]) == 0: a1.append(r[1].strip())\n"
        "    if r[0] == \"C04\":\n"
        "      for a in a1: print(n, r[1].strip(), repr(float(a)))\n"
        "      a1 = []\n"
        "' '" + m_dir.string() + "' " + std::to_string(files.size()));
    ASSERT_TRUE(out.has_value());
    std::vector<std::vector<double>> given(files.size());  // A1 per IP index
    for (size_t k = 0; k < files.size(); ++k) given[k].assign(files[k].ips.size() + 1, 0);
    std::istringstream back(*out);
    size_t n = 0;
    int32_t ipIndex = 0;
    std::string read;
    while (back >> n >> ipIndex >> read) {
        ASSERT_LT(n, files.size());
        ASSERT_GE(ipIndex, 1);
        ASSERT_LE(ipIndex, static_cast<int32_t>(files[n].ips.size()));
        ASSERT_TRUE(ParseNumberField(read, &given[n][static_cast<size_t>(ipIndex)]));
    }
    for (size_t k = 0; k < files.size(); ++k) {
        for (size_t i = 1; i <= files[k].ips.size(); ++i) {
            const IpPoint& ip = files[k].ips[i - 1];
            if (ip.curveType != kCurveClothoid || !(ip.a1 > 0)) continue;
            EXPECT_EQ(given[k][i], ip.a1) << "file " << k << " IP " << i - 1;
        }
    }
}

// Radii on and a hair beside a millimetre and far below it, as the program takes any
// radius above 0: each comes back as written, with entry and exit parameters apart
// (the exit clothoid's record, whose start radius is the circle's, gives no A1).
TEST_F(SimaRouteTest, RadiiBelowAMillimetreComeBackWithTheirClothoids) {
    const double radii[] = {0.001, 0.001 + 1e-15, 0.001 - 1e-15, 0.000999, 0.0009999999, 0.0005,
                            1e-6,  1e-9,          1e-300,        0.0011,   100};
    for (const double r : radii) {
        for (const bool left : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::setprecision(17) << "R " << r << (left ? " left" : " right"));
            InitDataModel();
            OneCurveRoute();
            IpPoint& ip = g_ipPoints[2];
            ip.radius = r;
            ip.a1 = 0.0007;
            ip.a2 = 0.0003;
            ip.turnSide = left ? 1 : 2;
            const auto path = m_dir / "tinyR.SIM";
            WriteRouteText(path);
            InitDataModel();
            ASSERT_EQ(ReadRouteSima(path), 0);
            ASSERT_EQ(g_ipPointCount, 3);
            EXPECT_LE(std::fabs(g_ipPoints[2].radius - r), 1e-3 * r);
            EXPECT_LE(std::fabs(g_ipPoints[2].a1 - 0.0007), 1e-3 * 0.0007);
            EXPECT_LE(std::fabs(g_ipPoints[2].a2 - 0.0003), 1e-3 * 0.0003);
        }
    }
}

// Clothoid parameters on and a hair beside the values three decimals show as 0, down to
// the smallest, on a curve whose clothoids have stations of their own: each curve record
// holds its A as a number other than 0 that Python's csv and float() read within half its
// last printed decimal, and the route read back has the same A to those decimals, not a
// simple circle or a lost exit clothoid.
TEST_F(SimaRouteTest, ClothoidParametersThreeDecimalsShowAsZeroComeBackAsClothoids) {
    const double values[] = {0.0005, 0.0004999999999, 0.0005000000001, 0.0004,   0.0001, 1e-6,
                             1e-9,   1e-15,           1e-300,          0.000999, 0.001,  0.0010000000001,
                             0.0015, 0.0005 + 1e-15,  50};
    struct Written {
        double a;
        bool both;
        double a1, a2, radius;  // as read back
    };
    std::vector<Written> files;
    for (const double a : values) {
        for (const bool both : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::setprecision(17) << "A " << a << (both ? " both" : " entry"));
            InitDataModel();
            OneCurveRoute();
            g_ipPoints[2].a1 = a;
            g_ipPoints[2].a2 = both ? a : 0;
            if (!both) g_stations[6].kind = kStationOnStraight;
            const auto path = m_dir / ("tiny" + std::to_string(files.size()) + ".SIM");
            WriteRouteText(path);
            InitDataModel();
            ASSERT_EQ(ReadRouteSima(path), 0);
            ASSERT_EQ(g_ipPointCount, 3);
            files.push_back({a, both, g_ipPoints[2].a1, g_ipPoints[2].a2, g_ipPoints[2].radius});
        }
    }
    const std::optional<std::string> out = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import csv, sys\n"
        "for n in range(int(sys.argv[2])):\n"
        "  for r in csv.reader(open(\"%s/tiny%d.SIM\" % (sys.argv[1], n), encoding=\"latin-1\", newline=\"\")):\n"
        "    if r and r[0] == \"C02\": print(n, r[1].strip(), repr(float(r[1])))\n"
        "' '" + m_dir.string() + "' " + std::to_string(files.size()));
    ASSERT_TRUE(out.has_value());
    std::istringstream back(*out);
    std::vector<std::vector<double>> records(files.size());
    size_t n = 0;
    std::string text, read;
    while (back >> n >> text >> read) {
        ASSERT_LT(n, files.size());
        const Written& w = files[n];
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "A " << w.a << " written " << text);
        double v = 0;
        ASSERT_TRUE(ParseNumberField(read, &v));
        EXPECT_NE(v, 0);
        EXPECT_LE(std::fabs(v - w.a), 1e-3 * w.a);
        if (text.find_first_of("eE") == std::string::npos) {
            const size_t point = text.find('.');
            const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
            EXPECT_GE(decimals, 3);
            EXPECT_LE(std::fabs(v - w.a), 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9));
        }
        records[n].push_back(v);
    }
    for (size_t k = 0; k < files.size(); ++k) {
        const Written& w = files[k];
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "A " << w.a << (w.both ? " both" : " entry"));
        // A record on the main line and one on the centre line per clothoid.
        EXPECT_EQ(records[k].size(), w.both ? 4u : 2u);
        if (records[k].empty()) continue;
        EXPECT_EQ(w.a1, records[k].front());
        EXPECT_EQ(w.a2, w.both ? records[k].back() : 0);
        EXPECT_EQ(w.radius, 100);
    }
}

TEST_F(SimaRouteTest, CurvesClosedByC99AloneGoToIpsInOrder) {
    const std::string file =
        "G00,02,-,\r\nA00,\r\nA01,1,BP,0,0,0,\r\nA01,2,IP1,100,50,0,\r\nA01,3,IP2,200,0,0,\r\n"
        "A01,4,EP,300,50,0,\r\nA99,\r\nF00, 1, 1, IP-POINT,1,\r\nB01, 1,BP,\r\nB01, 2,IP1,\r\n"
        "B01, 3,IP2,\r\nB01, 4,EP,\r\nF99,\r\nF00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\n"
        "C02, 40.000, 0.000, -150.000,\r\nC00,\r\nC01, 1, -150.000,\r\nC02, 30.000, -150.000, 0.000,\r\n"
        "C99,\r\nC01, 0, 80.000,\r\nC99,\r\nB01, 4,EP,\r\nB03, 300.000,\r\nF99,\r\n";
    ASSERT_EQ(ReadRouteSima(Write("c99.SIM", file)), 0);
    ASSERT_EQ(g_ipPointCount, 4);
    struct Want {
        int32_t ip;
        double r, a1, a2;
    };
    for (const Want& w : {Want{1, 0, 0, 0}, Want{2, 150, 40, 30}, Want{3, 80, 0, 0}, Want{4, 0, 0, 0}}) {
        SCOPED_TRACE(w.ip);
        EXPECT_DOUBLE_EQ(g_ipPoints[w.ip].radius, w.r);
        EXPECT_DOUBLE_EQ(g_ipPoints[w.ip].a1, w.a1);
        EXPECT_DOUBLE_EQ(g_ipPoints[w.ip].a2, w.a2);
    }
    ASSERT_EQ(g_stationCount, 2);
    EXPECT_DOUBLE_EQ(g_stations[2].addedDistance, 300);
}

// A clothoid record with both radii, given to its IP by C04 or by C99 alone: with both
// radii of one sign the egg from R to R2 (A as A1); with opposite signs, the transition of a
// reverse curve, no egg and no clothoid, the start radius the IP's as before.
TEST_F(SimaRouteTest, ClothoidsBetweenTwoCirclesAreEggsOnlyTurningOneWay) {
    struct Case {
        const char* record;
        double r, r2, a1;
    };
    const Case cases[] = {{"C02, 120.000, -300.000, -150.000,", 300, 150, 120},
                          {"C02, 120.000, 150.000, 300.000,", 150, 300, 120},
                          {"C02, 120.000, -300.000, 150.000,", 300, 0, 0},
                          {"C02, 120.000, 300.000, -150.000,", 300, 0, 0}};
    for (const Case& c : cases) {
        for (const bool byC04 : {true, false}) {
            SCOPED_TRACE(std::string(c.record) + (byC04 ? " with C04" : " closed by C99"));
            InitDataModel();
            const std::string head =
                "G00,02,-,\r\nA00,\r\nA01,1,BP,0,0,0,\r\nA01,2,IP1,100,50,0,\r\nA01,3,EP,300,50,0,\r\nA99,\r\n"
                "F00, 1, 1, IP-POINT,1,\r\nB01, 1,BP,\r\nB01, 2,IP1,\r\nB01, 3,EP,\r\nF99,\r\n";
            const std::string curve = byC04 ? "F00, 2, 1, MAIN,2,\r\nB01, 1,BP,\r\n" + std::string(c.record) +
                                                  "\r\nC04, 2,IP1,\r\nF99,\r\n"
                                            : "F00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\n" +
                                                  std::string(c.record) + "\r\nC00,\r\nC99,\r\nB01, 3,EP,\r\nB03, 300.000,\r\nF99,\r\n";
            ASSERT_EQ(ReadRouteSima(Write("egg.SIM", head + curve)), 0);
            ASSERT_EQ(g_ipPointCount, 3);
            EXPECT_DOUBLE_EQ(g_ipPoints[2].radius, c.r);
            EXPECT_DOUBLE_EQ(g_ipPoints[2].radius2, c.r2);
            EXPECT_DOUBLE_EQ(g_ipPoints[2].a1, c.a1);
            EXPECT_DOUBLE_EQ(g_ipPoints[2].a2, 0);
        }
    }
}

TEST_F(SimaRouteTest, PointShapesAndSingleRecord) {
    struct Case {
        const char* line;
        const char* name;
        double x, y, z;
    };
    for (const Case& c : {Case{"A01,7,P 1,1.5,2.5,3.5,", "P1", 1.5, 2.5, 3.5},
                          Case{"A01,7,\"NAME\",1.5,2.5,,", "NAME", 1.5, 2.5, 0},
                          Case{"A01,7,,1.5,2.5,3.5,", "", 1.5, 2.5, 3.5},
                          Case{"A01,7,LONGNAME12345,1,2", "LONGNAME1", 1, 2, 0}}) {
        SCOPED_TRACE(c.line);
        InitDataModel();
        const std::string file = std::string("A01,1,Q,0,0,0,\r\n") + c.line + "\r\n";
        ASSERT_EQ(ReadRouteSima(Write("p.SIM", file)), 0);
        ASSERT_EQ(g_pointCount, 2);
        EXPECT_EQ(Name(2), c.name);
        EXPECT_EQ(g_points[2].multiUse, 7);
        EXPECT_DOUBLE_EQ(g_points[2].x, c.x);
        EXPECT_DOUBLE_EQ(g_points[2].y, c.y);
        EXPECT_DOUBLE_EQ(g_points[2].z, c.z);
    }
    // A file of one coordinate is taken as well, behind the points there are, and told.
    for (const int32_t there : {0, 2}) {
        SCOPED_TRACE(there);
        InitDataModel();
        if (there > 0) {
            ASSERT_EQ(ReadRouteSima(Write("two.SIM", "A01,1,Q,0,0,0,\r\nA01,2,R,5,5,5,\r\n")), 0);
        }
        ASSERT_EQ(g_pointCount, there);
        ClearRecordedMessages();
        ASSERT_EQ(ReadRouteSima(Write("one.SIM", "A01,1,Q,1,2,3,\r\n")), 0);
        ASSERT_EQ(g_pointCount, there + 1);
        EXPECT_EQ(Name(there + 1), "Q");
        EXPECT_EQ(g_points[there + 1].multiUse, 1);
        EXPECT_EQ(g_points[there + 1].x, 1);
        EXPECT_EQ(g_points[there + 1].y, 2);
        EXPECT_EQ(g_points[there + 1].z, 3);
        EXPECT_EQ(g_points[there + 1].invalid, 1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("未使用点ランダムデータとして取り込みました"), std::string::npos);
    }
}

// A number that is no finite value leaves its line out, listed; the rest of the file is
// read as if the line were not there.
// A point record written with decimal commas ("1,5" for 1.5) splits its values: read by
// place it is a point at other coordinates, so it is listed as the point readers list it.
// Records whose fields past the elevation hold no number (padding, a code) are still read.
TEST_F(SimaRouteTest, PointRecordsWithDecimalCommasAreListedNotShifted) {
    const std::string head = "A01,1,BP,0,0,0,\r\nA01,2,EP,300,0,0,\r\n";
    const std::string rest = "F00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\nB01, 2,EP,\r\nB03, 300.000,\r\nF99,\r\n";
    struct Case {
        std::string record;
        bool listed;
        double x, y, z;
    };
    std::vector<Case> cases = {
        {"A01,3,P1,1,5,2,5,3,", true, 0, 0, 0},
        {"A01,3,P1,1,5,2,5,3,25", true, 0, 0, 0},
        {"A01,3,P1,1,5,2,5,3,0,", true, 0, 0, 0},
        {"A01,3,P1,1.5,2.5,3.5,", false, 1.5, 2.5, 3.5},
        {"A01,3,P1,1.5,2.5,3.5,,,,", false, 1.5, 2.5, 3.5},
        {"A01,3,P1,1.5,2.5,3.5,CODE,", false, 1.5, 2.5, 3.5},
    };
    std::mt19937 rng(4711);
    for (int32_t k = testsupport::RandomCaseCount(30); k > 0; --k) {
        // Whole parts near 1e6 and nought, fractions down to a micrometre.
        auto whole = [&rng] { return std::to_string(rng() % 2 ? 999990 + rng() % 20 : rng() % 3); };
        auto fraction = [&rng] { return std::to_string(rng() % 1000000); };
        cases.push_back({"A01,3,P," + whole() + "," + fraction() + "," + whole() + "," + fraction() + "," +
                             whole() + "," + fraction() + ",",
                         true, 0, 0, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        InitDataModel();
        g_bpAddedDistance = 0;
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRouteSima(Write("comma.SIM", head + c.record + "\r\n" + rest), &skipped), 0);
        if (c.listed) {
            EXPECT_EQ(skipped.count, 1);
            if (skipped.count >= 1) {
                EXPECT_EQ(skipped.lineNumbers[0], 3);
            }
            EXPECT_EQ(g_pointCount, 2);
        } else {
            EXPECT_EQ(skipped.count, 0);
            ASSERT_EQ(g_pointCount, 3);
            EXPECT_EQ(g_points[3].x, c.x);
            EXPECT_EQ(g_points[3].y, c.y);
            EXPECT_EQ(g_points[3].z, c.z);
        }
        EXPECT_EQ(g_stationCount, 2);
    }
}

TEST_F(SimaRouteTest, NonFiniteNumbersLeaveTheirLineOut) {
    {
        ImportSkippedLines skipped;
        // Its second line, "A01" without a line end, is cut too: the file holds nothing.
        ASSERT_EQ(ReadRouteSima(TestData("damaged/route-sima-inf.SIM").c_str(), &skipped), kRouteSimaNothing);
        for (int32_t i = 1; i <= g_pointCount; ++i)
            EXPECT_TRUE(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z));
        ASSERT_EQ(skipped.count, 2);
        EXPECT_EQ(skipped.lineNumbers[0], 1);
        EXPECT_EQ(skipped.lineNumbers[1], 2);
    }
    const std::string head = "A01,1,BP,0,0,0,\r\nA01,2,EP,300,0,0,\r\n";
    const std::string centre = "F00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\n";
    const std::string tail = "B01, 2,EP,\r\nB03, 300.000,\r\nF99,\r\n";
    struct Case {
        std::string file;
        int64_t line;
    } cases[] = {
        {"A01,3,X,inf,0,0,\r\n" + head + centre + tail, 1},
        {head + "A01,3,X,5,nan,0,\r\n" + centre + tail, 3},
        {head + "A01,3,,5,0,-1e400,\r\n" + centre + tail, 3},
        {head + "F03, 1e999,\r\n" + centre + tail, 3},
        {head + centre + "C01, 1, -inf,\r\n" + tail, 6},
        {head + centre + "C02, 40.000, 0.000, 1e310,\r\n" + tail, 6},
        {head + centre + "C02, nan, 0.000, 0.000,\r\n" + tail, 6},
        {head + "F00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\nB01, 2,EP,\r\nB03, nan,\r\nF99,\r\n", 7},
    };
    // Each case again with every other field that is no number in place of its bad value.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const char* token : {"inf", "nan", "-1e400", "1e999", "-inf", "1e310"})
        for (const Case& c : cases) {
            const size_t at = c.file.find(std::string(",") + token + ",") != std::string::npos
                                  ? c.file.find(std::string(",") + token + ",") + 1
                                  : c.file.find(std::string(" ") + token + ",") != std::string::npos
                                        ? c.file.find(std::string(" ") + token + ",") + 1
                                        : std::string::npos;
            if (at == std::string::npos) continue;
            for (const std::string& bad : testsupport::AllBadNumberFields()) {
                if (bad.find(',') != std::string::npos || bad.find_first_not_of(' ') == std::string::npos) continue;
                all.push_back({c.file.substr(0, at) + bad + c.file.substr(at + std::strlen(token)), c.line});
            }
        }
    // A point number that is no whole number ("1O2" once read as point 1).
    for (const std::string& bad : testsupport::AllBadNumberFields())
        if (bad.find(',') == std::string::npos && bad.find_first_not_of(' ') != std::string::npos)
            for (const std::string& number : {bad, std::string("1.5")})
                all.push_back({head + "A01," + number + ",X,5,0,0,\r\n" + centre + tail, 3});
    for (const Case& c : all) {
        SCOPED_TRACE(c.file);
        InitDataModel();
        g_bpAddedDistance = 0;
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRouteSima(Write("inf.SIM", c.file), &skipped), 0);
        ASSERT_EQ(skipped.count, 1);
        EXPECT_EQ(skipped.lineNumbers[0], c.line);
        for (int32_t i = 1; i <= g_pointCount; ++i)
            EXPECT_TRUE(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z));
        EXPECT_EQ(g_pointCount, 2);
        EXPECT_EQ(g_bpAddedDistance, 0);
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_EQ(g_stations[1].addedDistance, 0);
        EXPECT_EQ(g_stations[2].addedDistance, c.line == 7 ? 0 : 300);
        for (int32_t i = 1; i <= g_ipPointCount; ++i)
            EXPECT_TRUE(g_ipPoints[i].radius == 0 && g_ipPoints[i].a1 == 0 && g_ipPoints[i].a2 == 0);
    }
}

// The route file cut at random bytes inside a line: the line cut short is left out and
// listed, and the rest reads as the file of the whole lines before it does ("B01, 1" of
// "B01, 12," would name another point, "A01,2,IP1,30" put IP1 30 m from its place); cut
// just before its line end a record is whole and taken. Witness: the file as written,
// read back with the cut line whole or without it.
TEST_F(SimaRouteTest, FileCutInsideALineLeavesThatLineOutListed) {
    OneCurveRoute();
    const std::string text = RouteSimaText();
    auto snapshot = [] {
        std::ostringstream s;
        s << std::setprecision(17) << g_ipPointCount << ' ' << g_stationCount << ' ' << g_pointCount << '\n';
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            const IpPoint& p = g_ipPoints[i];
            s << p.name << ' ' << p.x << ' ' << p.y << ' ' << p.radius << ' ' << p.a1 << ' ' << p.a2 << '\n';
        }
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            const StationRecord& r = g_stations[i];
            s << r.kind << ' ' << r.name << ' ' << r.addedDistance << ' ' << r.x << ' ' << r.y << ' ' << r.leftX << ' '
              << r.rightY << '\n';
        }
        for (int32_t i = 1; i <= g_pointCount; ++i)
            s << g_points[i].name << ' ' << g_points[i].x << ' ' << g_points[i].y << ' ' << g_points[i].z << '\n';
        return s.str();
    };
    auto read = [&](const std::string& bytes, ImportSkippedLines& skipped) {
        InitDataModel();
        FreeCrossSections();
        const int32_t result = ReadRouteSima(Write("cut.SIM", bytes), &skipped);
        return std::to_string(result) + "\n" + snapshot();
    };
    // The lines: where each starts and ends (before its CR LF).
    std::vector<std::pair<size_t, size_t>> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back({at, end});
        at = end + 2;
    }
    std::mt19937 random(20261214);
    const int32_t count = testsupport::RandomCaseCount(60);
    int32_t cutShort = 0, wholeRecords = 0;
    for (int32_t n = 0; n < count; ++n) {
        const size_t number = random() % lines.size();
        const auto [lineStart, end] = lines[number];
        // Every third case the whole record without its line end.
        const size_t k = n % 3 == 0 ? end : lineStart + 1 + random() % (end - lineStart);
        const std::string line = text.substr(lineStart, end - lineStart);
        const std::string code = line.substr(0, line.find(','));
        const bool blockMark = code.ends_with("00") || code.ends_with("99");
        // The first record of its code cut just after a comma has no record before it to
        // be told from: taken as it stands.
        const bool firstOfCode = lineStart < 2 || text.rfind("\n" + code + ",", lineStart - 2) == std::string::npos;
        const std::string cut = text.substr(0, k);
        SCOPED_TRACE(Cp932ToUtf8(cut.substr(lineStart)));
        ImportSkippedLines none, skipped;
        const std::string got = read(cut, skipped);
        if (k == end && !blockMark) {
            ++wholeRecords;
            EXPECT_EQ(got, read(text.substr(0, end + 2), none));
            EXPECT_EQ(skipped.count, 0);
        } else if (blockMark) {
            const std::string before = read(text.substr(0, lineStart), none);
            EXPECT_TRUE(got == before || got == read(text.substr(0, end + 2), none));
        } else if (!(firstOfCode && cut[cut.find_last_not_of(' ')] == ',')) {
            ++cutShort;
            EXPECT_EQ(got, read(text.substr(0, lineStart), none));
            EXPECT_EQ(skipped.count, 1);
            if (skipped.count == 1) {
                EXPECT_EQ(skipped.lineNumbers[0], static_cast<int64_t>(number) + 1);
            }
        }
    }
    EXPECT_GT(cutShort, count / 3);
    EXPECT_GT(wholeRecords, count / 8);
}

// Coordinates the point file cannot hold (at and a hair beside its columns' limits) are
// listed by line and not appended; the route built on the points that fit is as written,
// and the document saves and reads back.
TEST_F(SimaRouteTest, CoordinatesThePointFileCannotHoldAreListed) {
    const char* plan[] = {"999999999.9999", "999999999.99995", "1000000000", "-99999999.9999",
                          "-99999999.99995", "-100000000", "1e9", "999999999.99994999"};
    const char* height[] = {"999999.999", "999999.9995", "1e6", "-99999.999", "-99999.9995",
                            "-100000", "999999.99949999", "12.5"};
    std::string text = "A00,\r\nA01,1,BP,0,0,0,\r\nA01,2,EP,300,0,0,\r\n";
    importtest::ExpectedImport want(0, 1);
    want.Record(0, 0, 0, 2);
    want.Record(300, 0, 0, 3);
    int64_t line = 3;
    for (const char* x : plan)
        for (const char* z : height) {
            const std::string y = plan[(std::strlen(x) + std::strlen(z)) % std::size(plan)];
            text += "A01," + std::to_string(line) + ",P," + x + "," + y + "," + z + ",\r\n";
            want.Record(std::strtod(x, nullptr), std::strtod(y.c_str(), nullptr), std::strtod(z, nullptr), ++line);
            text += "A01," + std::to_string(line) + ",Q,10," + x + "," + z + ",\r\n";
            want.Record(10, std::strtod(x, nullptr), std::strtod(z, nullptr), ++line);
        }
    text += "A99,\r\nF00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\nB01, 2,EP,\r\nB03, 300.000,\r\nF99,\r\n";
    ImportSkippedLines skipped;
    ASSERT_EQ(ReadRouteSima(Write("far.SIM", text), &skipped), 0);
    want.Check(skipped);
    ASSERT_EQ(g_stationCount, 2);
    EXPECT_EQ(g_stations[2].x, 300);
    EXPECT_EQ(g_stations[2].addedDistance, 300);
    importtest::SavedPointFiles saves;
    saves.Save(m_dir);
    saves.ExpectReadBack();
}

// Random coordinate lines in the three A01 layouts (name and X Y Z; no name; name and X Y
// only), values exactly on, a hair (1e-15 to 1e-3) beside and far beyond both ends of the
// point file's plan and height columns, in every spelling (sign, exponent in either case,
// leading zeros, blanks), lines ended by CR LF, LF or CR and the last one by none.
// Witness: Python splits each line at its commas (X, Y, Z the fourth to sixth fields, an
// empty one 0) and applies the columns (fourteen with four decimals, ten with three) on its
// own: the points it holds are appended in order as unused points, the rest listed by
// line; the route is as written and the points save without a word.
TEST_F(SimaRouteTest, RandomCoordinateLinesAtTheColumnLimitsKeepExactlyThePointsTheFileHolds) {
    std::mt19937_64 rng(8851);
    const int32_t runs = testsupport::RandomCaseCount(10);
    const double plan[] = {999999999.9999, 999999999.99995, -99999999.9999, -99999999.99995,
                           999999999.99994999, 1e9, -1e8, 0, 123.25};
    const double height[] = {999999.999, 999999.9995, -99999.999, -99999.9995, 999999.99949999,
                             1e6, -1e5, 0, 12.5};
    auto draw = [&rng](const double* levels, size_t count) {
        const double v = testsupport::DrawOnBesideOrBeyond(rng, levels[rng() % count]);
        char text[96];
        switch (rng() % 6) {
        case 0: std::snprintf(text, sizeof text, "%.17g", v); break;
        case 1: std::snprintf(text, sizeof text, "%+.17g", v); break;
        case 2: std::snprintf(text, sizeof text, "%.15E", v); break;
        case 3: std::snprintf(text, sizeof text, "%.5f", v); break;
        case 4: std::snprintf(text, sizeof text, "%s00%.10f", v < 0 ? "-" : "", std::fabs(v)); break;
        default: std::snprintf(text, sizeof text, " %.12g ", v); break;
        }
        return std::string(text);
    };
    struct Run {
        std::string bytes;
        std::vector<int64_t> a01Lines;  // line numbers of the drawn A01 lines
    };
    std::vector<Run> all;
    std::string listed;  // every drawn A01 line, one a line
    for (int32_t r = 0; r < runs; ++r) {
        Run run;
        std::vector<std::string> lines = {"A00,", "A01,1,BP,0,0,0,", "A01,2,EP,300,0,0,"};
        const int count = 4 + static_cast<int>(rng() % 12);
        for (int k = 0; k < count; ++k) {
            const std::string no = std::to_string(3 + k);
            const std::string x = draw(plan, std::size(plan)), y = draw(plan, std::size(plan));
            std::string line;
            switch (rng() % 3) {
            case 0: line = "A01," + no + ",P" + no + "," + x + "," + y + "," + draw(height, std::size(height)) + ","; break;
            case 1: line = "A01," + no + ",," + x + "," + y + "," + draw(height, std::size(height)) + ","; break;
            default: line = "A01," + no + ",Q" + no + "," + x + "," + y + ",,"; break;
            }
            lines.push_back(line);
            listed += line + "\n";
            run.a01Lines.push_back(static_cast<int64_t>(lines.size()));
        }
        for (const char* l : {"A99,", "F00, 3, 1, CENTER,3,", "B01, 1,BP,", "B03, 0.000,", "B01, 2,EP,",
                              "B03, 300.000,", "F99,"})
            lines.push_back(l);
        const char* ends[] = {"\r\n", "\n", "\r"};
        for (size_t i = 0; i < lines.size(); ++i)
            run.bytes += lines[i] + (i + 1 < lines.size() || rng() % 2 ? ends[rng() % 3] : "");
        all.push_back(std::move(run));
    }
    std::istringstream witness(importtest::PythonOverLines(
        Write("lines.txt", listed),
        "for l in lines:\n"
        "  f = l.split(\",\"); v = [float(t) if t.strip() else 0.0 for t in f[3:6]]\n"
        "  held = all(len(\"%.4f\" % c) <= 14 for c in v[:2]) and len(\"%.3f\" % v[2]) <= 10\n"
        "  print(\" \".join(repr(c) for c in v) if held else \"out out out\")"));

    importtest::SavedPointFiles saves;
    int32_t listedInAll = 0;
    for (size_t r = 0; r < all.size(); ++r) {
        SCOPED_TRACE(::testing::Message() << "run " << r);
        const Run& run = all[r];
        InitDataModel();
        ClearRecordedMessages();
        std::vector<std::array<double, 3>> kept = {{0, 0, 0}, {300, 0, 0}};
        std::vector<int64_t> lineList;
        for (int64_t line : run.a01Lines) {
            std::string x, y, z;
            ASSERT_TRUE(witness >> x >> y >> z);
            if (x == "out") {
                lineList.push_back(line);
                continue;
            }
            kept.push_back({std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr),
                            std::strtod(z.c_str(), nullptr)});
        }
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRouteSima(Write("far.SIM", run.bytes), &skipped), 0);
        EXPECT_EQ(skipped.count, static_cast<int32_t>(lineList.size()));
        lineList.resize(std::min<size_t>(lineList.size(), 5));
        EXPECT_EQ(skipped.lineNumbers, lineList);
        listedInAll += skipped.count;
        ASSERT_EQ(g_pointCount, static_cast<int32_t>(kept.size()));
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const std::array<double, 3>& w = kept[static_cast<size_t>(i - 1)];
            EXPECT_EQ(g_points[i].x, w[0]) << i;
            EXPECT_EQ(g_points[i].y, w[1]) << i;
            EXPECT_EQ(g_points[i].z, w[2]) << i;
        }
        ExpectConsistent();
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_EQ(g_stations[1].x, 0);
        EXPECT_EQ(g_stations[2].x, 300);
        EXPECT_EQ(g_stations[2].addedDistance, 300);
        saves.Save(m_dir);
    }
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more lines than the files hold";
    EXPECT_GT(listedInAll, 0);
}

// Random point records whose fields stand in their places but are empty, blank, padded with
// blanks or followed by the empty fields a spreadsheet pads rows with; a B01 of the IP block
// names every one. A padded record read as an empty one (a point at 0, 0, 0 numbered as the
// one before it, its own number then found nowhere and a B01 taking another point's place),
// and a blank name read as a skipped field (X taken for the name).
// Witness: Python splits each record at its commas (name, X, Y, Z the third to sixth
// fields, blanks around each taken off, an empty Z 0).
TEST_F(SimaRouteTest, RandomRecordsWithBlankAndPaddedFieldsKeepTheirFieldsInPlace) {
    std::mt19937_64 rng(3307);
    const int32_t runs = testsupport::RandomCaseCount(12);
    struct Run {
        std::string bytes;
        int32_t count = 0;
    };
    std::vector<Run> all;
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        Run run;
        std::vector<std::string> lines = {"A00,", "A01,1,BP,0,0,0,", "A01,2,EP,300,0,0,"};
        run.count = 2 + static_cast<int>(rng() % 10);
        for (int k = 0; k < run.count; ++k) {
            lines.push_back(importtest::RandomSimaRecord(rng, 3 + k, false));
            listed += lines.back() + "\n";
        }
        lines.push_back("A99,");
        lines.push_back("F00, 1, 1, IP-POINT,1,");
        lines.push_back("B01, 1,BP,");
        for (int k = 0; k < run.count; ++k) lines.push_back("B01, " + std::to_string(3 + k) + ",IP,");
        lines.push_back("B01, 2,EP,");
        lines.push_back("F99,");
        const char* ends[] = {"\r\n", "\n", "\r"};
        for (size_t i = 0; i < lines.size(); ++i) run.bytes += lines[i] + ends[rng() % 3];
        all.push_back(std::move(run));
    }
    std::istringstream witness(
        importtest::PythonOverLines(Write("records.txt", listed), importtest::kSimaRecordWitness));

    for (size_t r = 0; r < all.size(); ++r) {
        SCOPED_TRACE(::testing::Message() << "run " << r << "\n" << all[r].bytes);
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRouteSima(Write("padded.SIM", all[r].bytes), &skipped), 0);
        EXPECT_EQ(skipped.count, 0);
        ASSERT_EQ(g_pointCount, 2 + all[r].count);
        ASSERT_EQ(g_ipPointCount, 2 + all[r].count);
        for (int32_t k = 0; k < all[r].count; ++k) {
            std::string name, x, y, z;
            ASSERT_TRUE(witness >> name >> x >> y >> z);
            const RandomPoint& p = g_points[3 + k];
            EXPECT_EQ(p.multiUse, 3 + k);
            EXPECT_EQ(Name(3 + k), name == "-" ? "" : name) << k;
            EXPECT_EQ(p.x, std::strtod(x.c_str(), nullptr)) << k;
            EXPECT_EQ(p.y, std::strtod(y.c_str(), nullptr)) << k;
            EXPECT_EQ(p.z, std::strtod(z.c_str(), nullptr)) << k;
            EXPECT_EQ(g_ipPoints[2 + k].x, p.x) << k;
            EXPECT_EQ(g_ipPoints[2 + k].y, p.y) << k;
        }
        EXPECT_EQ(g_ipPoints[g_ipPointCount].x, 300);
        ExpectConsistent();
    }
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more records than the files hold";
}

// Random point records whose names hold commas and double quotes, quoted as CSV writers
// quote them, blanks after the commas now and then; a B01 of the IP block names every one.
// A comma within the quotes ended the name there: the record was left out (its IP with it)
// or read with its fields shifted. Witness: Python's CSV reader (blanks before a field
// skipped) reading each record.
TEST_F(SimaRouteTest, NamesHoldingQuotedCommasKeepTheirFieldsInPlace) {
    std::mt19937_64 rng(6007);
    std::vector<int32_t> counts(static_cast<size_t>(testsupport::RandomCaseCount(10)));
    std::vector<std::string> files;
    std::string listed;
    for (int32_t& count : counts) {
        std::string text = "A00,\r\nA01,1,BP,0,0,0,\r\nA01,2,EP,300,0,0,\r\n", ips = "F00, 1, 1, IP-POINT,1,\r\nB01, 1,BP,\r\n";
        count = 1 + static_cast<int32_t>(rng() % 8);
        for (int32_t k = 0; k < count; ++k) {
            // IPs along the way from BP to EP.
            const std::string line = importtest::RandomCsvNamedSimaRecord(
                rng, 3 + k, 10 + 280.0 * k / count + testsupport::DrawHairOffset(rng),
                1e6 + static_cast<double>(rng() % 100000) / 1000, static_cast<double>(rng() % 100000) / 1000);
            listed += line + "\n";
            text += line + "\r\n";
            ips += "B01, " + std::to_string(3 + k) + ",IP,\r\n";
        }
        files.push_back(text + "A99,\r\n" + ips + "B01, 2,EP,\r\nF99,\r\n");
    }
    int32_t commas = 0, run = 0;
    std::istringstream witness(importtest::PythonOverLines(Write("records.txt", listed),
                                                           importtest::CsvNameAndNumbersWitness(2, {3, 4, 5})));
    for (const std::string& file : files) {
        const int32_t count = counts[static_cast<size_t>(run++)];
        SCOPED_TRACE(file);
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRouteSima(Write("named.SIM", file), &skipped), 0);
        EXPECT_EQ(skipped.count, 0);
        EXPECT_EQ(g_pointCount, 2 + count);
        EXPECT_EQ(g_ipPointCount, 2 + count);
        commas += importtest::ExpectPointsAsCsvWitness(witness, 3, count);
        for (int32_t k = 0; k < count && 3 + k <= g_pointCount && 2 + k <= g_ipPointCount; ++k) {
            EXPECT_EQ(g_ipPoints[2 + k].x, g_points[3 + k].x) << k;
            EXPECT_EQ(g_ipPoints[2 + k].y, g_points[3 + k].y) << k;
        }
        ExpectConsistent();
    }
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more records than the files hold";
    EXPECT_GT(commas, 0);
}

// Point records and a chainage at the ends of double's range: one below the smallest step
// ("1e-400") is 0 with its sign, as the point imports take it; one beyond the largest
// leaves its record out, listed. Witness: Python's float() of each text.
TEST_F(SimaRouteTest, NumbersAtTheEndsOfTheRangeReadAsPythonReadsThem) {
    for (const importtest::RangeEdgeNumber& e : importtest::RangeEdgeNumbers(m_dir)) {
        SCOPED_TRACE(e.text);
        InitDataModel();
        const std::string text = "A00,\r\nA01,1,BP,0,0,0,\r\nA01,2,EP,300,0,0,\r\nA01,3,P3,100,50," + e.text +
                                 ",\r\nA99,\r\nF00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\nB01, 2,EP,\r\nB03, " +
                                 e.text + ",\r\nF99,\r\n";
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRouteSima(Write("edges.SIM", text), &skipped), 0);
        EXPECT_EQ(skipped.count, std::isfinite(e.value) ? 0 : 2);
        ASSERT_EQ(g_stationCount, 2);
        ASSERT_EQ(g_pointCount, std::isfinite(e.value) ? 3 : 2);
        if (!std::isfinite(e.value)) continue;
        EXPECT_EQ(g_points[3].z, e.value);
        EXPECT_EQ(std::signbit(g_points[3].z), std::signbit(e.value));
        EXPECT_EQ(g_stations[2].addedDistance, e.value);
    }
}

// A route file appended to a file of points, each with its UTF-8 mark, LF, CR LF or CR
// line ends: every record behind a mark is read as without it (a point, the IP block's
// opening); the mark made the code no code, and the records were left out without a word.
TEST_F(SimaRouteTest, AMarkStartingALaterLineIsNoPartOfItsRecord) {
    const std::string bom = "\xEF\xBB\xBF";
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(end[0]) << " " << std::strlen(end));
        const std::string e = end;
        const std::string text = bom + "A00," + e + "A01,1,BP,0,0,0," + e + "A01,2,EP,300,0,0," + e + bom +
                                 "A01,3,IP,100,50,0," + e + "A99," + e + bom + "F00, 1, 1, IP-POINT,1," + e +
                                 "B01, 1,BP," + e + "B01, 3,IP," + e + "B01, 2,EP," + e + "F99," + e;
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRouteSima(Write("appended.SIM", text), &skipped), 0);
        EXPECT_EQ(skipped.count, 0);
        EXPECT_EQ(g_pointCount, 3);
        ASSERT_EQ(g_ipPointCount, 3);
        EXPECT_EQ(g_ipPoints[2].x, 100);
        EXPECT_EQ(g_ipPoints[2].y, 50);
    }
}

// A record is the one its first field names, blanks and quotes around it taken off: a code
// elsewhere in the line's first characters ("xA01,", "A011,", "A01 x,") is no such record,
// whichever record it is (a point, an IP block's opening, an IP). Witness: Python's CSV
// reader's first field of each line, blanks around it stripped.
TEST_F(SimaRouteTest, ARecordIsNamedByItsFirstFieldAlone) {
    const char* const spellings[] = {"%s", " %s", "\t%s", "\"%s\"", " \"%s\"", "x%s", "1%s", "%sx", "%s1",
                                     "Z%s", "-%s", "%s x", "  %s", "%s\t"};
    const char* const codes[] = {"A01", "F00", "B01"};
    std::string listed;
    std::vector<std::string> files;
    for (const char* code : codes)
        for (const char* spelling : spellings) {
            char first[32];
            std::snprintf(first, sizeof first, spelling, code);
            const std::string point = std::string(code) == "A01" ? first : "A01";
            const std::string block = std::string(code) == "F00" ? first : "F00";
            const std::string member = std::string(code) == "B01" ? first : "B01";
            listed += std::string(first) + ",3,P3,\n";
            files.push_back("A00,\r\nA01,1,BP,0,0,0,\r\n" + point + ",3,P3,100,50,0,\r\nA01,2,EP,300,0,0,\r\nA99,\r\n" +
                            block + ", 1, 1, IP-POINT,1,\r\nB01, 1,BP,\r\n" + member + ", 3,IP,\r\nB01, 2,EP,\r\nF99,\r\n");
        }
    std::istringstream witness(importtest::PythonOverLines(
        Write("first.txt", listed), "import csv\nfor r in csv.reader(lines, skipinitialspace=True):\n  print(r[0].strip(\" \\t\"))"));
    size_t f = 0;
    for (const char* code : codes)
        for (size_t s = 0; s < std::size(spellings); ++s, ++f) {
            std::string first;
            ASSERT_TRUE(std::getline(witness, first));
            SCOPED_TRACE(files[f]);
            const bool named = first == code;
            InitDataModel();
            ImportSkippedLines skipped;
            ASSERT_EQ(ReadRouteSima(Write("codes.SIM", files[f]), &skipped), 0);
            EXPECT_EQ(g_pointCount, std::string(code) == "A01" && !named ? 2 : 3);
            // Without the block's opening no IP is read; without point 3 or its member, two.
            EXPECT_EQ(g_ipPointCount, std::string(code) == "F00" ? (named ? 3 : 0) : (named ? 3 : 2));
        }
}

// Random curve and chainage records whose fields stand in their places but may be empty,
// blank or padded: a clothoid's straight end given as an empty field, an empty arc flag,
// an empty chainage before another value, a width stake's move with empty fields before
// its chainage, empty fields padding the end. Values behind an empty field were read from
// the field before (the record of an entry clothoid with an empty start radius left out,
// its A lost; a chainage taken from the field after it; the stake's move left out).
// The blocks open with padded F00 records.
// Witness: Python splits each record at its commas (blanks around each field taken off,
// an empty one 0) and gives the second to fourth fields.
TEST_F(SimaRouteTest, RandomCurveAndChainageRecordsReadEachValueFromItsPlace) {
    std::mt19937_64 rng(5119);
    const int32_t runs = testsupport::RandomCaseCount(10);
    auto blanks = [&rng] {
        static const char* pads[] = {"", "", " ", "  ", "\t", " \t "};
        return std::string(pads[rng() % std::size(pads)]);
    };
    auto number = [&rng, &blanks](double v) {
        char text[64];
        std::snprintf(text, sizeof text, rng() % 2 ? "%.3f" : "%.17g", v);
        return blanks() + text + blanks();
    };
    // An empty or zero field: the straight end of a clothoid, an arc flag. An empty last
    // field is a field: the comma closing the record (and any padding) follows it.
    auto nothing = [&rng, &blanks] {
        static const char* zeros[] = {"0", " 0.000", "-0", "", " ", "\t"};
        return blanks() + zeros[rng() % std::size(zeros)];
    };
    auto padding = [&rng, &blanks] {
        std::string p = ",";
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) p += blanks() + ",";
        return p + blanks();
    };
    // What each IP and station should get, in terms of the witness's lines.
    enum Role { kEntry, kArc, kExit, kChainage, kWidth };
    struct Record {
        int32_t ip;  // 1-based IP, or station for a chainage
        Role role;
    };
    struct Run {
        std::string bytes;
        int32_t ips = 0;
        std::vector<Record> records;
    };
    std::vector<Run> all;
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        Run run;
        run.ips = 1 + static_cast<int32_t>(rng() % 4);
        std::vector<std::string> lines = {"A00,", "A01,1,BP,0,0,0,", "A01,2,EP,1000,0,0,", "A01,90,WL,555,77,0,"};
        for (int32_t k = 0; k < run.ips; ++k)
            lines.push_back("A01," + std::to_string(3 + k) + ",IP," + std::to_string(100 * (k + 1)) + "," +
                            std::to_string(k % 2 ? -50 : 50) + ",0,");
        lines.push_back("A99,");
        lines.push_back("F00, 1, 1, IP-POINT,1,");
        lines.push_back("B01, 1,BP,");
        for (int32_t k = 0; k < run.ips; ++k) lines.push_back("B01, " + std::to_string(3 + k) + ",IP,");
        lines.push_back("B01, 2,EP,");
        lines.push_back("F99,");
        lines.push_back("F00, 2, 1, MAIN," + blanks() + "2" + blanks() + padding());
        auto add = [&](const std::string& line, int32_t ip, Role role) {
            lines.push_back(line);
            listed += line + "\n";
            run.records.push_back({ip, role});
        };
        for (int32_t k = 0; k < run.ips; ++k) {
            const double a1 = 1 + static_cast<double>(rng() % 400000) / 1000;
            const double a2 = 1 + static_cast<double>(rng() % 400000) / 1000;
            const double radius = (rng() % 2 ? 1 : -1) * (10 + static_cast<double>(rng() % 5000000) / 1000);
            const std::string c04 = "C04," + blanks() + std::to_string(3 + k) + ",IP" + std::to_string(k + 1) + ",";
            if (rng() % 2) {
                add("C02," + number(a1) + "," + nothing() + "," + number(radius) + padding(), k + 2, kEntry);
                lines.push_back(c04);
            }
            if (rng() % 3) {
                add("C01," + nothing() + "," + number(radius) + padding(), k + 2, kArc);
                lines.push_back(c04);
            }
            if (rng() % 2) {
                add("C02," + number(a2) + "," + number(radius) + "," + nothing() + padding(), k + 2, kExit);
                lines.push_back(c04);
            }
        }
        lines.push_back("F99,");
        lines.push_back("F00, 3, 1, CENTER," + blanks() + "3" + blanks() + padding());
        double chainageOfEp = 0;
        for (int32_t s = 1; s <= 2; ++s) {
            lines.push_back("B01, " + std::to_string(s) + (s == 1 ? ",BP," : ",EP,"));
            const double chainage = s == 1 ? 0 : static_cast<double>(rng() % 2000000) / 1000;
            chainageOfEp = chainage;
            std::string b03;
            switch (rng() % 4) {
                case 0: b03 = "B03," + nothing() + "," + number(chainage + 7); break;  // no chainage of its own
                case 1: b03 = "B03," + number(chainage) + "," + nothing() + "," + number(chainage + 3); break;
                default: b03 = "B03," + number(chainage); break;
            }
            add(b03 + padding(), s, kChainage);
        }
        lines.push_back("F99,");
        // The left stake placed on BP, moved to EP by a B04 naming EP's chainage or not.
        lines.push_back("F00, 4, 1, LEFT," + blanks() + "4" + blanks() + padding());
        lines.push_back("B01, 90,WL1,");
        const double moveTo = rng() % 3 ? chainageOfEp : static_cast<double>(rng() % 2000000) / 1000;
        add("B04," + (rng() % 2 ? number(1) : nothing()) + "," + nothing() + "," + number(moveTo) + padding(), 0,
            kWidth);
        lines.push_back("F99,");
        const char* ends[] = {"\r\n", "\n", "\r"};
        for (size_t i = 0; i < lines.size(); ++i) run.bytes += lines[i] + ends[rng() % 3];
        all.push_back(std::move(run));
    }
    std::istringstream witness(importtest::PythonOverLines(
        Write("records.txt", listed),
        "for l in lines:\n"
        "  f = [t.strip(\" \\t\") for t in l.split(\",\")] + [\"\"] * 4\n"
        "  print(\" \".join(repr(float(t) if t else 0.0) for t in f[1:4]))"));

    for (size_t r = 0; r < all.size(); ++r) {
        SCOPED_TRACE(::testing::Message() << "run " << r << "\n" << all[r].bytes);
        std::vector<std::array<double, 3>> want(static_cast<size_t>(all[r].ips) + 3, {0, 0, 0});  // R, A1, A2
        std::array<double, 3> chainage = {0, 0, 0};
        double moveTo = -1;
        for (const Record& rec : all[r].records) {
            std::array<double, 3> f{};
            ASSERT_TRUE(witness >> f[0] >> f[1] >> f[2]);
            std::array<double, 3>& w = want[static_cast<size_t>(rec.ip)];
            switch (rec.role) {
                case kEntry: w[0] = std::fabs(f[2]), w[1] = std::fabs(f[0]); break;
                case kArc: w[0] = std::fabs(f[1]); break;
                case kExit: w[0] = std::fabs(f[1]), w[2] = std::fabs(f[0]); break;
                case kChainage: chainage[static_cast<size_t>(rec.ip)] = f[0]; break;
                case kWidth: moveTo = f[2]; break;
            }
        }
        InitDataModel();
        ASSERT_EQ(ReadRouteSima(Write("placed.SIM", all[r].bytes)), 0);
        ASSERT_EQ(g_ipPointCount, all[r].ips + 2);
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            const std::array<double, 3>& w = want[static_cast<size_t>(i)];
            EXPECT_EQ(g_ipPoints[i].radius, w[0]) << "IP " << i;
            EXPECT_EQ(g_ipPoints[i].a1, w[1]) << "IP " << i;
            EXPECT_EQ(g_ipPoints[i].a2, w[2]) << "IP " << i;
        }
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_EQ(g_stations[1].addedDistance, chainage[1]);
        EXPECT_EQ(g_stations[2].addedDistance, chainage[2]);
        const bool moved = std::fabs(chainage[2] - moveTo) < 0.001;
        EXPECT_EQ(g_stations[moved ? 2 : 1].leftX, 555);
        EXPECT_EQ(g_stations[moved ? 1 : 2].leftX, moved ? 0 : 1000);
    }
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more records than the files hold";
}

// Random records of every kind that reads a number at its place (the BP's added distance
// F03, a chainage B03, a width stake's move B04, an arc's radius C01) whose value field is a
// number, empty or blank, followed by the comma closing the record, by padding, or by
// nothing (the record cut before it). A record that reaches its value's field takes it, an
// empty one 0; one cut before it is left, as C02 is read. Witness: Python splits each record
// at its commas, the empty part after the closing comma no field, and gives the value's
// field ("none" when the record holds none).
TEST_F(SimaRouteTest, RandomRecordsReachingTheirLastFieldTakeItAndOnesCutBeforeItAreLeft) {
    std::mt19937_64 rng(7741);
    const int32_t runs = testsupport::RandomCaseCount(24);
    enum Kind { kF03, kB03, kB04, kC01 };
    const char* const values[] = {"12.5", "-7", " 100.000", "0", "", " ", "\t"};
    const char* const closes[] = {",", "", ", , ,", ",,", " ,"};
    struct Run {
        Kind kind;
        std::string record;
    };
    std::vector<Run> all;
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        const Kind kind = static_cast<Kind>(rng() % 4);
        const char* const heads[] = {"F03,", "B03,", "B04, 1, 0,", "C01, 1,"};
        const std::string record =
            std::string(heads[kind]) + values[rng() % std::size(values)] + closes[rng() % std::size(closes)];
        all.push_back({kind, record});
        const int place[] = {1, 1, 3, 2};
        listed += std::to_string(place[kind]) + "|" + record + "\n";
    }
    std::istringstream witness(importtest::PythonOverLines(
        Write("records.txt", listed),
        "for l in lines:\n"
        "  i, r = l.split(\"|\", 1)\n"
        "  parts = r.split(\",\")\n"
        "  n = len(parts) - (1 if parts[-1].strip(\" \\t\") == \"\" else 0)\n"
        "  print(repr(float(parts[int(i)].strip(\" \\t\") or 0)) if n > int(i) else \"none\")"));
    int32_t left = 0, taken = 0;
    for (const Run& run : all) {
        SCOPED_TRACE(run.record);
        std::string answer;
        ASSERT_TRUE(witness >> answer);
        const bool none = answer == "none";
        const double v = none ? 0 : std::strtod(answer.c_str(), nullptr);
        (none ? left : taken) += 1;
        // BP's chainage 100 (0 where a stake's move is read, so that a move to 0 finds it),
        // EP's 400; the IP's radius 100 from its entry clothoid.
        const std::string bpChainage = run.kind == kB04 ? "0.000" : "100.000";
        std::string file = "A00,\r\nA01,1,BP,0,0,0,\r\nA01,2,IP1,100,50,0,\r\nA01,3,EP,300,0,0,\r\n"
                           "A01,4,WL1,10,10,0,\r\nA01,5,WL2,20,20,0,\r\nA99,\r\n"
                           "F00, 1, 1, IP-POINT,1,\r\nB01, 1,BP,\r\nB01, 2,IP1,\r\nB01, 3,EP,\r\nF99,\r\n"
                           "F00, 2, 1, MAIN,2,\r\nC02, 50.000, 0, -100.000,\r\n";
        if (run.kind == kC01) file += run.record + "\r\n";
        file += "C04, 2,IP1,\r\nF99,\r\n";
        if (run.kind == kF03) file += run.record + "\r\n";
        file += "F00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, " + bpChainage + ",\r\nB01, 3,EP,\r\n" +
                (run.kind == kB03 ? run.record : std::string("B03, 400.000,")) + "\r\nF99,\r\n" +
                "F00, 4, 1, LEFT,4,\r\nB01, 4,WL1,\r\nB01, 5,WL2,\r\n";
        if (run.kind == kB04) file += run.record + "\r\n";
        file += "F99,\r\n";
        InitDataModel();
        ASSERT_EQ(ReadRouteSima(Write("last.SIM", file)), 0);
        ASSERT_EQ(g_ipPointCount, 3);
        ASSERT_EQ(g_stationCount, 2);
        switch (run.kind) {
            case kF03: EXPECT_EQ(g_bpAddedDistance, none ? 100 : v); break;
            case kB03: EXPECT_EQ(g_stations[2].addedDistance, none ? 100 : v); break;
            case kC01: EXPECT_EQ(g_ipPoints[2].radius, none ? 100 : std::fabs(v)); break;
            case kB04: {
                // The second stake moves to the station whose chainage the record gives.
                const bool moved = !none && std::fabs(v - 0) < 0.001;
                EXPECT_EQ(g_stations[1].leftX, moved ? 20 : 10);
                EXPECT_EQ(g_stations[2].leftX, moved ? 300 : 20);
                break;
            }
        }
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(taken, 0);
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more records than the files hold";
}

// The shrunk cases: each value read from its own field, an empty one 0.
TEST_F(SimaRouteTest, EmptyMiddleFieldsKeepTheValuesBehindThemInPlace) {
    struct Case {
        const char* records;  // of the main-point block, each followed by C04 of IP1
        double r, a1, a2, epChainage;
        const char* chainage;  // the EP's B03
    };
    const Case cases[] = {
        // An empty start radius is a straight start: A is the entry parameter.
        {"C02, 50.000, , -100.000,", 100, 50, 0, 300, "B03, 300.000,"},
        {"C01, , -100.000,", 100, 0, 0, 300, "B03, 300.000, , 7,"},
        {"C02, 40.000, -150.000, 0,", 150, 0, 40, 0, "B03, , 300.000,"},
        // An empty last field before padding is the straight end; a record without it
        // is cut short and left.
        {"C02, 40.000, -150.000, , , ,", 150, 0, 40, 300, "B03, 300.000,"},
        {"C02, 40.000, -150.000,,", 150, 0, 40, 300, "B03, 300.000,"},
        {"C02, 40.000, -150.000,", 0, 0, 0, 300, "B03, 300.000,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        const std::string file = std::string("A00,\r\nA01,1,BP,0,0,0,\r\nA01,2,IP1,100,50,0,\r\nA01,3,EP,300,0,0,\r\n") +
                                 "A99,\r\nF00, 1, 1, IP-POINT,1,\r\nB01, 1,BP,\r\nB01, 2,IP1,\r\nB01, 3,EP,\r\nF99,\r\n" +
                                 "F00, 2, 1, MAIN,2,\r\n" + c.records + "\r\nC04, 2,IP1,\r\nF99,\r\n" +
                                 "F00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\nB01, 3,EP,\r\n" + c.chainage +
                                 "\r\nF99,\r\n";
        InitDataModel();
        ASSERT_EQ(ReadRouteSima(Write("middle.SIM", file)), 0);
        ASSERT_EQ(g_ipPointCount, 3);
        EXPECT_EQ(g_ipPoints[2].radius, c.r);
        EXPECT_EQ(g_ipPoints[2].a1, c.a1);
        EXPECT_EQ(g_ipPoints[2].a2, c.a2);
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_EQ(g_stations[2].addedDistance, c.epChainage);
    }
}

// Random routes with one IP, centre station or width stake on a point whose plan
// coordinates stand exactly on, a hair (1e-15 to 1e-3) beside or far beyond the point
// file's plan column at either end, its height likewise at the height column, or whose X
// is no number or empty (a record without a name and X once taken for an empty one). The
// route took a point beyond the column (a save kept it to 15 digits, a
// recomputation ran on it), and in place of a point record left out for its damage the
// point whose place in the file has that number (another point's coordinates).
// Witness: Python reads each value and applies the plan column (fourteen places with four
// decimals) on its own: a route whose members all fit is taken with the drawn coordinates
// (a member's height does not matter), any other is refused with a message, the route and
// points as before.
TEST_F(SimaRouteTest, RandomRoutePointsAtThePlanColumnLimitsAreTakenExactlyWhenTheyFit) {
    std::mt19937_64 rng(9901);
    const int32_t runs = testsupport::RandomCaseCount(24);
    const double plan[] = {999999999.9999, 999999999.99995, -99999999.9999, -99999999.99995,
                           999999999.99994999, -99999999.99994999, 123.25};
    const double height[] = {999999.999, 999999.9995, -99999.999, -99999.9995, 12.5};
    auto draw = [&rng](const double* levels, size_t count) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", testsupport::DrawOnBesideOrBeyond(rng, levels[rng() % count]));
        return std::string(text);
    };
    struct Run {
        std::string bytes, x, y;
        int kind;  // 1 IP, 3 centre station, 4 left stake, 5 right stake
    };
    std::vector<Run> all;
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        Run run;
        run.kind = std::array{1, 3, 4, 5}[rng() % 4];
        run.x = rng() % 3 ? draw(plan, std::size(plan)) : "150";
        if (rng() % 6 == 0) run.x = std::array{"nan", "inf", "-1e400", "1O2.5", "1e999", ""}[rng() % 6];
        const std::string name = rng() % 2 ? "FAR" : "";
        run.y = rng() % 3 ? draw(plan, std::size(plan)) : "50";
        listed += run.x + "," + run.y + "\n";
        auto member = [&run](int kind, const char* usual) { return std::string(run.kind == kind ? "4" : usual); };
        run.bytes = "A00,\r\nA01,1,BP,0,0,0,\r\nA01,2,EP,300,0,0,\r\nA01,3,IP,150,50,0,\r\nA01,4," + name + "," + run.x + "," +
                    run.y + "," + draw(height, std::size(height)) +
                    ",\r\nA01,5,L,150,55,0,\r\nA01,6,R,150,45,0,\r\nA99,\r\n"
                    "F00, 1, 1, IP-POINT,1,\r\nB01, 1,BP,\r\nB01, " + member(1, "3") + ",IP1,\r\nB01, 2,EP,\r\nF99,\r\n"
                    "F00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\nB01, " + member(3, "3") +
                    ",NO.1,\r\nB03, 160.000,\r\nB01, 2,EP,\r\nB03, 320.000,\r\nF99,\r\n"
                    "F00, 4, 1, L,4,\r\nB01, 1,L1,\r\nB01, " + member(4, "5") + ",L2,\r\nB01, 2,L3,\r\nF99,\r\n"
                    "F00, 5, 1, R,5,\r\nB01, 1,R1,\r\nB01, " + member(5, "6") + ",R2,\r\nB01, 2,R3,\r\nF99,\r\n";
        all.push_back(std::move(run));
    }
    std::istringstream witness(importtest::PythonOverLines(
        Write("plan.txt", listed),
        "import math\n"
        "def held(t):\n"
        "  try: v = float(t)\n"
        "  except ValueError: return False\n"
        "  return math.isfinite(v) and len(\"%.4f\" % v) <= 14\n"
        "for l in lines:\n"
        "  print(int(all(held(t) for t in l.split(\",\"))))"));

    int32_t refused = 0, taken = 0;
    for (size_t r = 0; r < all.size(); ++r) {
        const Run& run = all[r];
        SCOPED_TRACE(::testing::Message() << "run " << r << " kind " << run.kind << " at " << run.x << " " << run.y);
        int held = -1;
        ASSERT_TRUE(witness >> held);
        InitDataModel();
        OneCurveRoute();
        ClearRecordedMessages();
        const int32_t result = ReadRouteSima(Write("route.SIM", run.bytes));
        const double x = std::strtod(run.x.c_str(), nullptr), y = std::strtod(run.y.c_str(), nullptr);
        if (!held) {
            ++refused;
            EXPECT_EQ(result, kRouteSimaBadPoint);
            EXPECT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(g_pointCount, 0);
            ASSERT_EQ(g_ipPointCount, 3);
            EXPECT_EQ(g_ipPoints[2].x, 300);
            ASSERT_EQ(g_stationCount, 7);
            EXPECT_EQ(g_stations[7].addedDistance, 300);
            continue;
        }
        ++taken;
        ASSERT_EQ(result, 0);
        ASSERT_EQ(g_ipPointCount, 3);
        ASSERT_EQ(g_stationCount, 3);
        const StationRecord& st = g_stations[2];
        const double atX = run.kind == 1 ? g_ipPoints[2].x : run.kind == 3 ? st.x : run.kind == 4 ? st.leftX : st.rightX;
        const double atY = run.kind == 1 ? g_ipPoints[2].y : run.kind == 3 ? st.y : run.kind == 4 ? st.leftY : st.rightY;
        EXPECT_EQ(atX, x);
        EXPECT_EQ(atY, y);
        EXPECT_EQ(st.addedDistance, 160);
        ExpectConsistent();
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(taken, 0);
}

// A file saved in UTF-8 with its byte-order mark, as editors save it, or without it, gives
// the names and places its CP932 twin (converted by iconv) gives: IPs, stations and the
// points taken as unused. The mark lost the first record, and the IP naming it took another
// point's place; without the mark the names stayed UTF-8 bytes, shown garbled.
TEST_F(SimaRouteTest, Utf8FileWithItsMarkGivesTheNamesOfItsCp932Twin) {
    const std::string utf8 =
        "A01,1,起点,0,0,0,\r\nG00,01,-,\r\nA00,\r\nA01,2,測点１,100,0,0,\r\nA01,3,終点,300,0,0,\r\nA99,\r\n"
        "F00, 1, 1, IP-POINT,1,\r\nB01, 1,起点,\r\nB01, 3,終点,\r\nF99,\r\n"
        "F00, 3, 1, CENTER,3,\r\nB01, 1,起点,\r\nB03, 0.000,\r\nB01, 2,測点１,\r\nB03, 100.000,\r\n"
        "B01, 3,終点,\r\nB03, 300.000,\r\nF99,\r\n";
    const std::filesystem::path twin = m_dir / "twin.SIM";
    ASSERT_EQ(std::system(("iconv -f UTF-8 -t CP932 '" + Write("u.txt", utf8).string() + "' > '" + twin.string() +
                           "'")
                              .c_str()),
              0);
    auto names = [] {
        std::vector<std::string> all;
        auto at = [](double x, double y) { return " " + std::to_string(x) + " " + std::to_string(y); };
        for (int32_t i = 1; i <= g_ipPointCount; ++i)
            all.push_back(std::string("IP ") + g_ipPoints[i].name + at(g_ipPoints[i].x, g_ipPoints[i].y));
        for (int32_t j = 1; j <= g_stationCount; ++j)
            all.push_back(std::string("station ") + g_stations[j].name + at(g_stations[j].x, g_stations[j].y));
        for (int32_t i = 1; i <= g_pointCount; ++i)
            all.push_back(std::string("point ") + g_points[i].name + at(g_points[i].x, g_points[i].y));
        return all;
    };
    ASSERT_EQ(ReadRouteSima(twin), 0);
    const std::vector<std::string> want = names();
    ASSERT_EQ(want.size(), 2u + 3u + 3u);
    InitDataModel();
    ASSERT_EQ(ReadRouteSima(Write("marked.SIM", "\xEF\xBB\xBF" + utf8)), 0);
    EXPECT_EQ(names(), want);
    InitDataModel();
    ASSERT_EQ(ReadRouteSima(Write("unmarked.SIM", utf8)), 0);
    EXPECT_EQ(names(), want);
    // The twin itself, Shift-JIS without a mark, is no UTF-8 and reads as it is.
    InitDataModel();
    ASSERT_EQ(ReadRouteSima(twin), 0);
    EXPECT_EQ(names(), want);
}

TEST_F(SimaRouteTest, MissingFileKeepsTheRoute) {
    OneCurveRoute();
    EXPECT_EQ(ReadRouteSima(m_dir / "absent.SIM"), kRouteSimaOpenFailed);
    EXPECT_EQ(g_ipPointCount, 3);
    EXPECT_EQ(g_stationCount, 7);
}

// A file that holds no route leaves the current one as it was: its coordinates are taken
// as unused points, and a file without them either (empty, blank, another kind of file) is
// told by name and changes nothing.
TEST_F(SimaRouteTest, FileWithoutARouteKeepsTheRoute) {
    OneCurveRoute();
    const std::string text = RouteSimaText();
    const size_t firstBlock = text.find("F00");
    ASSERT_NE(firstBlock, std::string::npos);
    const struct {
        const char* what;
        std::string bytes;
        int32_t points;  // taken as unused points; -1: refused
    } cases[] = {
        {"empty", "", -1},
        {"blank lines", "\r\n\r\n", -1},
        {"another kind of file", "X,Y,Z\n1,2,3\n", -1},
        {"coordinates only", "G00,01,-,\r\nA00,\r\nA01,1,P1,10.000,20.000,1.000,\r\nA01,2,P2,11,21,2,\r\nA99,\r\n",
         2},
        {"cut before the first block", text.substr(0, firstBlock + 2), 3 + 3 * 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        OneCurveRoute();
        ASSERT_EQ(EnsurePointCapacity(2), 0);
        g_pointCount = 2;
        WritePoints()[1] = RandomPoint{};
        WritePoints()[2] = RandomPoint{};
        SetPointEndMarker();
        ClearRecordedMessages();
        const auto path = m_dir / "none.SIM";
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        EXPECT_EQ(ReadRouteSima(path), c.points < 0 ? kRouteSimaNothing : 0);
        EXPECT_EQ(g_ipPointCount, 3);
        EXPECT_EQ(g_stationCount, 7);
        EXPECT_STREQ(g_stations[3].name, "KA1");
        EXPECT_EQ(g_pointCount, 2 + std::max(c.points, 0));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        if (c.points < 0) {
            EXPECT_NE(RecordedMessages()[0].text.find(path.string()), std::string::npos);
        }
    }
}

TEST_F(SimaRouteTest, NothingToWriteAndUnwritablePath) {
    EXPECT_EQ(WriteRouteSima(m_dir / "none.SIM"), kRouteSimaNothing);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "none.SIM"));
    OneCurveRoute();
    EXPECT_EQ(WriteRouteSima(m_dir / "no-such-folder" / "r.SIM"), kRouteSimaWriteFailed);
}

// Route points, chainages and section values a hair beside and on the values three decimals
// print as zero, also near 1e6: no number is written "-0.000" (a left offset of 0 too), every
// other one as "%.3f" prints it. Witness: Python's float() of each field and its "%.3f" of
// each value given.
TEST_F(SimaRouteTest, RandomNumbersNearZeroPrintWithoutASignedZero) {
    std::mt19937_64 rng(90241);
    const int32_t count = testsupport::RandomCaseCount(10);
    auto draw = [&rng] { return testsupport::DrawNearPrintedZero(rng); };
    std::vector<std::filesystem::path> files;
    std::vector<double> meant;
    // The IPs and BP's chainage, which the route is computed from, are written exactly.
    std::vector<bool> exact;
    auto mark = [&](bool whole) { exact.resize(meant.size(), whole); };
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        FreeCrossSections();
        const std::string c = std::to_string(n) + ".SIM";
        files.insert(files.end(), {m_dir / ("route" + c), m_dir / ("along" + c), m_dir / ("across" + c)});
        g_ipPointCount = 2 + static_cast<int32_t>(rng() % 3);
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            SetIp(i, i == 1 ? "BP" : (i == g_ipPointCount ? "EP" : "IP"), i - 1, draw(), draw());
            mark(false);
            meant.insert(meant.end(), {g_ipPoints[i].x, g_ipPoints[i].y});
            mark(true);
            meant.push_back(0.0);
            mark(false);
        }
        g_stationCapacity = 8;
        ASSERT_EQ(GrowStationBlock(g_stationCapacity), 0);
        g_stationCount = 1 + static_cast<int32_t>(rng() % 4);
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            StationRecord& r = g_stations[j];
            r = StationRecord{};
            r.kind = kStationOnStraight;
            std::snprintf(r.name, sizeof r.name, "S%d", j);
            r.addedDistance = draw();
            r.x = draw(), r.y = draw(), r.leftX = draw(), r.leftY = draw(), r.rightX = draw(), r.rightY = draw();
        }
        for (int32_t j = 1; j <= g_stationCount; ++j) meant.insert(meant.end(), {g_stations[j].x, g_stations[j].y, 0.0});
        for (int32_t j = 1; j <= g_stationCount; ++j)
            meant.insert(meant.end(), {g_stations[j].leftX, g_stations[j].leftY, 0.0});
        for (int32_t j = 1; j <= g_stationCount; ++j)
            meant.insert(meant.end(), {g_stations[j].rightX, g_stations[j].rightY, 0.0});
        mark(false);
        g_bpAddedDistance = draw();
        meant.push_back(g_bpAddedDistance);
        mark(true);
        for (int32_t j = 1; j <= g_stationCount; ++j) meant.push_back(g_stations[j].addedDistance);
        ASSERT_EQ(WriteRouteSima(files.end()[-3]), 0);

        g_crossSectionCapacity = 4;
        ASSERT_EQ(GrowCrossSections(), 0);
        g_crossSectionCount = 2;
        std::vector<double> across;
        for (int32_t s = 1; s <= g_crossSectionCount; ++s) {
            CrossSection* c = GetCrossSection(s);
            ASSERT_NE(c, nullptr);
            std::snprintf(c->name, sizeof c->name, "N%d", s);
            c->distance = draw(), c->height = draw(), c->height2 = draw();
            meant.insert(meant.end(), {c->distance, c->height, c->height2});
            across.insert(across.end(), {c->distance, c->height, c->height2});
            ASSERT_TRUE(ReserveSectionPoints(c, 2));
            c->leftCount = c->rightCount = 2;
            for (int32_t j = 1; j <= 2; ++j) {
                SectionPoint& p = c->points[j];
                std::snprintf(p.leftName, sizeof p.leftName, "L%d", j);
                std::snprintf(p.rightName, sizeof p.rightName, "R%d", j);
                // A left offset is stored either signed; the file gives it as a negative one.
                p.leftOffset = rng() % 3 == 0 ? 0.0 : draw();
                p.leftHeight = draw(), p.rightOffset = draw(), p.rightHeight = draw();
            }
            for (int32_t j = 2; j >= 1; --j)
                across.insert(across.end(), {-std::fabs(c->points[j].leftOffset), c->points[j].leftHeight});
            for (int32_t j = 1; j <= 2; ++j) across.insert(across.end(), {c->points[j].rightOffset, c->points[j].rightHeight});
        }
        ASSERT_EQ(WriteLongSectionSima(files.end()[-2]), 0);
        ASSERT_EQ(WriteCrossSectionSima(files.back()), 0);
        meant.insert(meant.end(), across.begin(), across.end());
        FreeCrossSections();
    }
    mark(false);
    testsupport::ExpectThreeDecimalNumbers(files, meant, m_dir, exact);
}

TEST_F(SimaRouteTest, SectionRecordsLeftOutermostFirst) {
    EXPECT_EQ(WriteCrossSectionSima(m_dir / "x.SIM"), kRouteSimaNothing);
    g_crossSectionCapacity = 4;
    ASSERT_EQ(GrowCrossSections(), 0);
    g_crossSectionCount = 1;
    CrossSection* c = GetCrossSection(1);
    ASSERT_NE(c, nullptr);
    std::strcpy(c->name, "NO.1");
    c->distance = 20;
    c->height = 10.5;
    c->height2 = 11;
    ASSERT_TRUE(ReserveSectionPoints(c, 3));
    c->leftCount = 3;
    c->rightCount = 2;
    for (int32_t j = 1; j <= 3; ++j) {
        SectionPoint& p = c->points[j];
        std::snprintf(p.leftName, sizeof p.leftName, "L%d", j);
        std::snprintf(p.rightName, sizeof p.rightName, "R%d", j);
        p.leftOffset = -j * 2.0;
        p.leftHeight = 10 + j;
        p.rightOffset = j * 3.0;
        p.rightHeight = 20 + j;
    }
    const std::string cross =
        "G00,02,-,\r\nI00,,,\r\nI01,NO.1,20.000,10.500,11.000,1,\r\nI02,L3,-6.000,13.000,\r\n"
        "I02,L2,-4.000,12.000,\r\nI02,L1,-2.000,11.000,\r\nI02,R1,3.000,21.000,\r\n"
        "I02,R2,6.000,22.000,\r\nI99,\r\n";
    EXPECT_EQ(CrossSectionSimaText(), cross);
    EXPECT_EQ(LongSectionSimaText(), "G00,02,-,\r\nH00,,,\r\nH01,NO.1,20.000,10.500,11.000,1,\r\nH99,\r\n");
    ASSERT_EQ(WriteCrossSectionSima(m_dir / "x.SIM"), 0);
    std::string back;
    ASSERT_TRUE(ReadFileBytes(m_dir / "x.SIM", back));
    EXPECT_EQ(back, cross);
    FreeCrossSections();
}

// Names with a byte taken out of them by damage: a NUL, tab or blank after a lead byte
// leaves it without its trail, and the half character is dropped, as the point import
// drops it; kept, it would join the byte after it into a character the file never held, or
// stand alone and make every file the name is written into unreadable as CP932. Whole
// names whose trail bytes are a backslash or a bar stay whole. Witness: Python's strict
// cp932 decode of each name read.
TEST_F(SimaRouteTest, NamesLosingATrailByteKeepNoHalfCharacter) {
    const std::string hyo = Utf8ToCp932("表"), so = Utf8ToCp932("ソ"), po = Utf8ToCp932("ポ");
    // The point keeps nine bytes; the station all fifteen it holds (`station` when other).
    const struct {
        std::string name, want, station;
    } cases[] = {
        {std::string("\x95\0\x5C", 3) + "AB", "\\AB", ""},
        {"A\x95\tB", "AB", ""},
        {"A\x95 B", "AB", ""},
        {std::string("A\x83\0", 3) + so, "A" + so, ""},
        {hyo + so + std::string("\0", 1), hyo + so, ""},
        {hyo + so + po + "|\\", hyo + so + po + "|\\", ""},
        {"12345678" + hyo, "12345678", "12345678" + hyo},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        const std::string file = "A01,1,BP,0.000,0.000,0.000,\r\nA01,2," + c.name + ",300.000,100.000,0.000,\r\n"
                                 "A01,3,EP,500.000,0.000,0.000,\r\nZ00,/ ＩＰ線 /,\r\nF00, 1, 1, IP-POINT,1,\r\n"
                                 "B01, 1,BP,\r\nB01, 2," + c.name + ",\r\nB01, 3,EP,\r\nF99,\r\n"
                                 "F00, 3, 1, CENTER,3,\r\nB01, 1,BP,\r\nB03, 0.000,\r\nB01, 2," + c.name +
                                 ",\r\nB03, 300.000,\r\nF99,\r\n";
        InitDataModel();
        FreeCrossSections();
        ASSERT_EQ(ReadRouteSima(Write("n.SIM", file)), 0);
        ASSERT_EQ(g_pointCount, 3);
        ASSERT_EQ(g_ipPointCount, 3);
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_EQ(Name(2), c.want);
        // The inner IP holds seven bytes, the station fifteen.
        EXPECT_EQ(std::string(g_ipPoints[2].name), c.want.substr(0, Cp932PrefixLength(c.want, 7)));
        EXPECT_EQ(std::string(g_stations[2].name), c.station.empty() ? c.want : c.station);
        for (const std::string& n : {Name(2), std::string(g_ipPoints[2].name), std::string(g_stations[2].name)})
            names.push_back(n);
    }
    EXPECT_EQ(importtest::Cp932Undecodable(names, m_dir / "names.hex"), "done\n");
}

// The route file damaged at random: a byte changed, a NUL put in, a line doubled or
// dropped, line ends mixed with a byte-order mark, cut anywhere, a number field spelled
// oddly ("1e308", "1e-320", "-0", "nan", "inf", "0x10", "1,5", "+5", twenty nines), a line
// of a megabyte. Every read keeps what it takes storable and finite, its names CP932 text
// (unless a byte of a name itself was changed), and a refused read changes nothing.
TEST_F(SimaRouteTest, RandomDamageKeepsTheRouteWholeOrAsItWas) {
    OneCurveRoute();
    std::strcpy(g_ipPoints[2].name, Utf8ToCp932("表ソ").c_str());
    std::strcpy(g_stations[2].name, Utf8ToCp932("能ポ十|").c_str());
    const std::string text = RouteSimaText();
    std::mt19937 random(20261214);
    const char* odd[] = {"1e308", "1e-320", "-0", "nan", "inf", "0x10", "1,5", "+5", "-1e308", "99999999999999999999", "", " "};
    const int32_t count = testsupport::RandomCaseCount(160);
    for (int32_t n = 0; n < count; ++n) {
        std::string bytes, what;
        const int kind = n % 8;
        if (kind < static_cast<int>(testsupport::Damage::kCount)) {
            const testsupport::DamagedText d = testsupport::Damaged(text, static_cast<testsupport::Damage>(kind), random);
            bytes = d.bytes;
            what = d.what;
        } else if (kind == 5) {
            const size_t at = random() % text.size();
            bytes = text.substr(0, at);
            what = "cut at " + std::to_string(at);
        } else if (kind == 6) {
            bytes = text;
            size_t at = bytes.find(',', random() % bytes.size());
            if (at == std::string::npos) at = bytes.find(',');
            const size_t end = bytes.find_first_of(",\r", at + 1);
            const char* spelling = odd[random() % std::size(odd)];
            bytes.replace(at + 1, end - at - 1, spelling);
            what = std::string("\"") + spelling + "\" at byte " + std::to_string(at + 1);
        } else {
            bytes = text;
            const size_t at = bytes.find("\r\n", random() % bytes.size());
            const size_t length = n % 16 == 7 ? 1000000 : 300;
            if (at != std::string::npos) bytes.insert(at, std::string(length, static_cast<char>('A' + random() % 3)));
            what = std::to_string(length) + " bytes put in at " + std::to_string(at);
        }
        SCOPED_TRACE(what);
        InitDataModel();
        FreeCrossSections();
        ClearRecordedMessages();
        ImportSkippedLines skipped;
        const int32_t r = ReadRouteSima(Write("d.SIM", bytes), &skipped);
        ASSERT_TRUE(r == 0 || r == kRouteSimaNothing || r == kRouteSimaBadPoint) << r;
        if (r != 0) {
            EXPECT_EQ(g_pointCount, 0);
            EXPECT_EQ(g_stationCount, 0);
            EXPECT_EQ(g_ipPointCount, 0);
            continue;
        }
        ASSERT_LE(g_ipPointCount, kMaxIpPoints);
        const bool namesWhole = kind != static_cast<int>(testsupport::Damage::kByteChanged);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            EXPECT_TRUE(FitsRndPoint(g_points[i].x, g_points[i].y, g_points[i].z));
            EXPECT_LT(std::strlen(g_points[i].name), 10u);
            if (namesWhole) {
                EXPECT_TRUE(IsCp932Text(g_points[i].name)) << testing::PrintToString(std::string(g_points[i].name));
            }
        }
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            const IpPoint& ip = g_ipPoints[i];
            EXPECT_TRUE(std::isfinite(ip.x) && std::isfinite(ip.y) && std::isfinite(ip.radius) && std::isfinite(ip.a1) &&
                        std::isfinite(ip.a2));
            if (namesWhole) {
                EXPECT_TRUE(IsCp932Text(ip.name)) << testing::PrintToString(std::string(ip.name));
            }
        }
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            const StationRecord& st = g_stations[i];
            EXPECT_TRUE(std::isfinite(st.x) && std::isfinite(st.y) && std::isfinite(st.addedDistance) &&
                        std::isfinite(st.leftX) && std::isfinite(st.rightY));
            if (namesWhole) {
                EXPECT_TRUE(IsCp932Text(st.name)) << testing::PrintToString(std::string(st.name));
            }
        }
        if (HasFailure()) return;
    }
}

}  // namespace

// Egg sections (a clothoid from the circle R to the circle R2) narrowing from BP and widening
// into EP, turning either way, near 1e6, R and A drawn: the route file holds each egg in its
// main-point block as Python's csv reads it (C02 with A, R and R2, then the C04 of its IP),
// and the route read back and computed again has a station every metre where the egg and
// its straights, integrated here in long double from the IPs as the file holds them, put
// it. Before, the egg was left out and came back as an angle point, up to 0.2 m off.
TEST_F(SimaRouteTest, EggSectionsComeBackAsTheSameRoad) {
    using Real = long double;
    const Real kPi = 3.14159265358979323846264338327950288L;
    struct Pose {
        Real x, y, theta;
    };
    // From `p` along s metres of a curve whose curvature runs linearly from k0 to k1 over
    // `length` (turning right with a positive curvature, as the azimuth grows clockwise).
    auto run = [](Pose p, Real k0, Real k1, Real length, Real s) {
        const int n = 2 * std::max(50, static_cast<int>(std::ceil(std::fabs(s))));
        const Real h = s / n;
        Real sx = 0, sy = 0;
        auto heading = [&](Real u) { return p.theta + k0 * u + (k1 - k0) * u * u / (2 * length); };
        for (int i = 0; i <= n; ++i) {
            const Real w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            sx += w * std::cos(heading(i * h));
            sy += w * std::sin(heading(i * h));
        }
        return Pose{p.x + sx * h / 3, p.y + sy * h / 3, heading(s)};
    };
    auto mm = [](Real v) { return static_cast<double>(std::round(v * 1000) / 1000); };
    auto azimuth = [](double x1, double y1, double x2, double y2) {
        return std::atan2(static_cast<Real>(y2) - y1, static_cast<Real>(x2) - x1);
    };
    struct Egg {
        double r, a, r2, turn;
    };
    std::vector<Egg> eggs = {{300, 120, 150, 1}, {300, 120, 150, -1}, {150, 100, 400, 1}, {150, 100, 400, -1},
                             {2000, 600, 600, 1}, {600, 600, 2000, -1}};
    std::mt19937_64 rng(961402);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const int32_t count = testsupport::RandomCaseCount(4);
    for (int32_t k = 0; k < count; ++k) {
        const double r = std::round(uniform(80, 900)), r2 = std::round(r * uniform(0.3, 0.8));
        const double a = std::round(uniform(0.4, 0.9) * r2 * 100) / 100;
        const bool narrowing = k % 2 == 0;
        eggs.push_back({narrowing ? r : r2, a, narrowing ? r2 : r, k % 4 < 2 ? 1.0 : -1.0});
    }
    std::vector<Egg> written;
    for (size_t e = 0; e < eggs.size(); ++e) {
        const Egg& egg = eggs[e];
        const bool narrowing = egg.r > egg.r2;
        const Real length = std::fabs(static_cast<Real>(egg.a) * egg.a / egg.r2 - static_cast<Real>(egg.a) * egg.a / egg.r);
        const Real k0 = egg.turn / egg.r, k1 = egg.turn / egg.r2;
        const double theta = uniform(0, 6.283), tail = 60, lead = 40;
        SCOPED_TRACE(testing::Message() << "egg R " << egg.r << " A " << egg.a << " R2 " << egg.r2 << " turn "
                                        << egg.turn << " azimuth " << theta);
        // The IPs on millimetres, as the file keeps them: the egg hangs on BP (narrowing) or
        // on EP (widening), the IP where its tangents meet.
        Pose start{}, end{};
        double bpX, bpY, ipX, ipY, epX, epY;
        if (narrowing) {
            start = {mm(1e6 - uniform(0, 1000)), mm(1e6 - uniform(0, 1000)), theta};
            end = run(start, k0, k1, length, length);
        } else {
            end = {mm(1e6 - uniform(0, 1000)), mm(1e6 - uniform(0, 1000)), theta};
            // Run backwards from EP: the curvature from R2 down to R, the heading turned round.
            const Pose back = run({end.x, end.y, end.theta + kPi}, -k1, -k0, length, length);
            start = {back.x, back.y, back.theta - kPi};
        }
        const Real cross = std::sin(end.theta - start.theta);
        const Real t = ((end.x - start.x) * std::sin(end.theta) - (end.y - start.y) * std::cos(end.theta)) / cross;
        ipX = mm(start.x + t * std::cos(start.theta)), ipY = mm(start.y + t * std::sin(start.theta));
        if (narrowing) {
            bpX = static_cast<double>(start.x), bpY = static_cast<double>(start.y);
            epX = mm(end.x + tail * std::cos(end.theta)), epY = mm(end.y + tail * std::sin(end.theta));
        } else {
            epX = static_cast<double>(end.x), epY = static_cast<double>(end.y);
            bpX = mm(start.x - lead * std::cos(start.theta)), bpY = mm(start.y - lead * std::sin(start.theta));
        }
        InitDataModel();
        ClearRecordedMessages();
        g_stationInterval = 1;
        g_routeTolerance = 0.01;
        g_leftCutWidth = g_rightCutWidth = 10;
        g_ipPointCount = 3;
        SetIp(1, "BP", 0, bpX, bpY);
        SetIp(2, "IP", 1, ipX, ipY);
        SetIp(3, "EP", 2, epX, epY);
        g_ipPoints[2].radius = egg.r;
        g_ipPoints[2].a1 = egg.a;
        g_ipPoints[2].radius2 = egg.r2;
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ASSERT_EQ(g_ipPoints[2].curveType, kCurveEgg);
        const double sign = g_ipPoints[2].turnSide == 1 ? -1 : 1;
        WriteRouteText(m_dir / ("egg" + std::to_string(e) + ".SIM"));
        written.push_back({sign * egg.r, egg.a, sign * egg.r2, 0});

        InitDataModel();
        g_stationInterval = 1;
        g_routeTolerance = 0.01;
        g_leftCutWidth = g_rightCutWidth = 10;
        ASSERT_EQ(ReadRouteSima(m_dir / ("egg" + std::to_string(e) + ".SIM")), 0);
        ASSERT_EQ(g_ipPointCount, 3);
        EXPECT_EQ(g_ipPoints[2].radius, egg.r);
        EXPECT_EQ(g_ipPoints[2].radius2, egg.r2);
        EXPECT_EQ(g_ipPoints[2].a1, egg.a);
        ClearRecordedMessages();
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        // The road from the IPs read back: the egg from where it hangs, tangent to its leg,
        // and straights on to the other end.
        const Real legIn = azimuth(bpX, bpY, ipX, ipY), legOut = azimuth(ipX, ipY, epX, epY);
        Pose eggStart{}, eggEnd{};
        if (narrowing) {
            eggStart = {bpX, bpY, legIn};
            eggEnd = run(eggStart, k0, k1, length, length);
        } else {
            const Pose back = run({epX, epY, legOut + kPi}, -k1, -k0, length, length);
            eggEnd = {epX, epY, legOut};
            eggStart = {back.x, back.y, back.theta - kPi};
        }
        const Real before = narrowing ? 0 : std::hypot(eggStart.x - bpX, eggStart.y - bpY);
        const Real total = before + length + (narrowing ? std::hypot(epX - eggEnd.x, epY - eggEnd.y) : 0);
        ASSERT_GT(g_stationCount, static_cast<int32_t>(total) - 2);
        EXPECT_NEAR(g_stations[g_stationCount].addedDistance, static_cast<double>(total), 1e-4);
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& st = g_stations[j];
            const Real c = st.addedDistance;
            Pose want{};
            if (c < before) {
                want = {bpX + c * std::cos(legIn), bpY + c * std::sin(legIn), legIn};
            } else if (c <= before + length) {
                want = run(eggStart, k0, k1, length, c - before);
            } else {
                const Real toEp = azimuth(static_cast<double>(eggEnd.x), static_cast<double>(eggEnd.y), epX, epY);
                want = {eggEnd.x + (c - before - length) * std::cos(toEp), eggEnd.y + (c - before - length) * std::sin(toEp), toEp};
            }
            EXPECT_NEAR(st.x, static_cast<double>(want.x), 2e-4) << st.name << " at " << st.addedDistance;
            EXPECT_NEAR(st.y, static_cast<double>(want.y), 2e-4) << st.name << " at " << st.addedDistance;
        }
    }
    // Per file, each C02 of the main-point block with both radii, and the IP of the C04 after it.
    const std::optional<std::string> out = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import csv, sys\n"
        "for n in range(int(sys.argv[2])):\n"
        "  main = False; egg = None\n"
        "  for r in csv.reader(open(\"%s/egg%d.SIM\" % (sys.argv[1], n), encoding=\"latin-1\", newline=\"\")):\n"
        "    if r and r[0] == \"F00\": main = r[-2].strip() == \"2\"\n"
        "    if not main or not r: continue\n"
        "    if r[0] == \"C02\" and float(r[2]) != 0 and float(r[3]) != 0: egg = r[1:4]\n"
        "    if r[0] == \"C04\" and egg:\n"
        "      print(n, r[1].strip(), *[repr(float(v)) for v in egg]); egg = None\n"
        "' '" + m_dir.string() + "' " + std::to_string(written.size()));
    ASSERT_TRUE(out.has_value());
    std::istringstream back(*out);
    std::vector<int32_t> seen(written.size(), 0);
    size_t n = 0;
    int32_t ipIndex = 0;
    std::string a, r, r2;
    while (back >> n >> ipIndex >> a >> r >> r2) {
        ASSERT_LT(n, written.size());
        ++seen[n];
        EXPECT_EQ(ipIndex, 2) << "file " << n;
        double va = 0, vr = 0, vr2 = 0;
        ASSERT_TRUE(ParseNumberField(a, &va) && ParseNumberField(r, &vr) && ParseNumberField(r2, &vr2));
        EXPECT_EQ(va, written[n].a) << "file " << n;
        EXPECT_EQ(vr, written[n].r) << "file " << n;
        EXPECT_EQ(vr2, written[n].r2) << "file " << n;
    }
    for (size_t k = 0; k < written.size(); ++k) EXPECT_EQ(seen[k], 1) << "file " << k;
}

// Routes whose IPs are not on millimetres with an element right on the route tolerance or a
// hair (1e-15 to 1e-3) beside it: an entry clothoid A = sqrt(tol R) long, an arc the
// tolerance long, KA1 the tolerance past a multiple of the interval; near 1e6, both
// tolerances. The file holds the IPs, BP's chainage, R and A as Python's float() reads them
// back exactly, and the route read back and computed again has the same stations, names,
// kinds and places. Before, three decimals moved the IPs and A by up to half a millimetre
// and most of these routes came back with a station more or less.
TEST_F(SimaRouteTest, RoutesOnTheToleranceComeBackWithTheSameStations) {
    std::mt19937_64 rng(961403);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const int32_t count = testsupport::RandomCaseCount(45);
    std::string expected;
    int32_t written = 0;
    for (int32_t n = 0; n < count; ++n) {
        const double tol = n % 2 ? 0.01 : 0.001;
        double hair = n % 5 == 0 ? 0 : testsupport::DrawHairOffset(rng);
        if (tol + hair <= 0) hair = -hair;  // a millimetre below a millimetre is no element
        const double r = std::floor(uniform(50, 250)) + (n % 4 == 0 ? uniform(0, 1) : 0);
        const int32_t mode = n % 3;
        const double turn = uniform(0.4, 0.8);
        // Clothoids that leave an arc, or, on the arc the tolerance long, any.
        const double a = mode == 0 ? std::sqrt((tol + hair) * r) : uniform(0.3, 0.9) * r * std::sqrt(turn);
        const double tau = a * a / (2 * r * r);
        const double ia = mode == 1 ? 2 * tau + (tol + hair) / r : turn;
        const double x0 = 1e6 - uniform(0, 5000), y0 = 1e6 - uniform(0, 5000), h = uniform(0, 6.283);
        const double leg = uniform(300, 500);
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << n << " mode " << mode << " tolerance "
                                        << tol << " hair " << hair << " R " << r << " A " << a << " IA " << ia);
        auto setUp = [&] {
            InitDataModel();
            ClearRecordedMessages();
            g_routeTolerance = tol;
            g_stationInterval = 20;
            g_leftCutWidth = g_rightCutWidth = 10;
        };
        setUp();
        g_bpAddedDistance = n % 3 == 1 ? uniform(0, 1000) : 0;
        g_ipPointCount = 3;
        SetIp(1, "BP", 0, x0, y0);
        SetIp(2, "IP", 1, x0 + leg * std::cos(h), y0 + leg * std::sin(h));
        SetIp(3, "EP", 2, g_ipPoints[2].x + 400 * std::cos(h + ia), g_ipPoints[2].y + 400 * std::sin(h + ia));
        g_ipPoints[2].radius = r;
        g_ipPoints[2].a1 = g_ipPoints[2].a2 = a;
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        if (mode == 2) {
            // BP moved back along its leg until KA1 lies the tolerance past a multiple.
            const double ka1 = g_ipPoints[2].ka1Distance - g_bpAddedDistance;
            const double back = std::ceil(ka1 / 20) * 20 + tol + hair - ka1;
            g_ipPoints[1].x -= back * std::cos(h);
            g_ipPoints[1].y -= back * std::sin(h);
            CalcRoute();
            ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        }
        const std::vector<StationRecord> stations(g_stations + 1, g_stations + 1 + g_stationCount);
        for (int32_t i = 1; i <= 3; ++i)
            expected += FormatString("%d %.17g %.17g\n", n, g_ipPoints[i].x, g_ipPoints[i].y);
        expected += FormatString("%d %.17g %.17g %.17g\n", n, g_bpAddedDistance, a, r);
        const auto path = m_dir / ("tol" + std::to_string(n) + ".SIM");
        WriteRouteText(path);
        ++written;

        setUp();
        ASSERT_EQ(ReadRouteSima(path), 0);
        ClearRecordedMessages();
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ASSERT_EQ(g_stationCount, static_cast<int32_t>(stations.size()));
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& was = stations[static_cast<size_t>(j - 1)];
            EXPECT_STREQ(g_stations[j].name, was.name) << j;
            EXPECT_EQ(g_stations[j].kind, was.kind) << was.name;
            EXPECT_EQ(g_stations[j].addedDistance, was.addedDistance) << was.name;
            EXPECT_EQ(g_stations[j].x, was.x) << was.name;
            EXPECT_EQ(g_stations[j].y, was.y) << was.name;
        }
    }
    // Python's float() of the IP records, F03 and the entry clothoid's C02 of the main points.
    const std::optional<std::string> out = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import csv, sys\n"
        "for n in range(int(sys.argv[2])):\n"
        "  block = None; bp = a = r = None\n"
        "  for f in csv.reader(open(\"%s/tol%d.SIM\" % (sys.argv[1], n), encoding=\"latin-1\", newline=\"\")):\n"
        "    if not f: continue\n"
        "    if f[0] == \"A01\" and int(f[1]) <= 3: print(n, repr(float(f[3])), repr(float(f[4])))\n"
        "    if f[0] == \"F00\": block = f[-2].strip()\n"
        "    if f[0] == \"F03\": bp = float(f[1])\n"
        "    if block == \"2\" and f[0] == \"C02\" and a is None and float(f[2]) == 0: a, r = float(f[1]), abs(float(f[3]))\n"
        "  print(n, repr(bp), repr(a), repr(r))\n"
        "' '" + m_dir.string() + "' " + std::to_string(written));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(ExpectSameNumbers(expected, *out), 4 * written);
}

// A clothoid leaving its arc for less than the tolerance has no station of its own, and
// where the next curve starts on that arc's end (legs just long enough for both), the next
// curve takes the station and its kind over. Its A2 comes back all the same, and so does
// the next curve where the whole curve before it is shorter than the tolerance (a bend of
// a hair): in the curve records Python's csv reads, by the IP their C04 names, and in the
// route read back.
TEST_F(SimaRouteTest, ExitClothoidsShorterThanTheToleranceComeBackWhereTheNextCurveStarts) {
    const double tol = 0.01;
    struct Curves {
        double r2, a1, turn2, r3, turn3;
    };
    const Curves curves[] = {{300, 150, 0.6, 80, -0.5}, {242.5, 0, 2e-8, 794, -2.0}};
    // A2 of IP1 below: the smallest A and a hair above, L = A^2 / R a hair below the
    // tolerance and half of it.
    struct Next {
        double a1, a2;  // of IP2: a circle, a clothoid of no length, one of some length
    };
    const Next nexts[] = {{0, 0}, {0.001, 0}, {0.0010000000001, 0.001}, {40, 30}};
    std::string expected;
    int32_t written = 0;
    for (const Curves& cv : curves) {
        // On the bend of a hair only clothoids turning through less than it.
        const std::vector<double> exits =
            cv.turn2 > 0.1 ? std::vector<double>{0.001, 0.0010000000000000011, 0.01, std::sqrt(tol * cv.r2) * (1 - 1e-9),
                                                 std::sqrt(0.5 * tol * cv.r2)}
                           : std::vector<double>{0.001, 0.0010000000000000011, 0.01, 0.03};
        for (const double a2 : exits)
        for (const Next& nx : nexts)
            for (const double extra : {0.0, 1e-6}) {
                SCOPED_TRACE(testing::Message() << std::setprecision(17) << "turn " << cv.turn2 << " A2 " << a2
                                                << " next A " << nx.a1 << " " << nx.a2 << " leg longer by " << extra);
                const double x0 = 1e6 + 0.25, y0 = -2e5, h = 0.3, turn2 = cv.turn2, turn3 = cv.turn3;
                const double r2 = cv.r2, r3 = cv.r3;
                // A circle after IP2 takes over the station at its end in turn.
                const double r4 = 100, turn4 = 0.7;
                auto route = [&](double middle, double last) {
                    InitDataModel();
                    ClearRecordedMessages();
                    g_routeTolerance = tol;
                    g_stationInterval = 100;
                    g_leftCutWidth = g_rightCutWidth = 10;
                    g_ipPointCount = 5;
                    SetIp(1, "BP", 0, x0, y0);
                    SetIp(2, "IP", 1, x0 + 500 * std::cos(h), y0 + 500 * std::sin(h));
                    const double h2 = h + turn2, h3 = h2 + turn3, h4 = h3 + turn4;
                    SetIp(3, "IP", 2, g_ipPoints[2].x + middle * std::cos(h2), g_ipPoints[2].y + middle * std::sin(h2));
                    SetIp(4, "IP", 3, g_ipPoints[3].x + last * std::cos(h3), g_ipPoints[3].y + last * std::sin(h3));
                    SetIp(5, "EP", 4, g_ipPoints[4].x + 2000 * std::cos(h4), g_ipPoints[4].y + 2000 * std::sin(h4));
                    g_ipPoints[2].radius = r2;
                    g_ipPoints[2].a1 = cv.a1;
                    g_ipPoints[2].a2 = a2;
                    g_ipPoints[3].radius = r3;
                    g_ipPoints[3].a1 = nx.a1;
                    g_ipPoints[3].a2 = nx.a2;
                    g_ipPoints[4].radius = r4;
                    CalcRoute();
                };
                // The tangents from a route with room between the curves, then the legs
                // between them just long enough for both.
                route(5000, 5000);
                ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
                const IpPoint& ip3 = g_ipPoints[3];
                const bool clothoids3 = ip3.a1 > 0 || ip3.a2 > 0;
                const double t31 = clothoids3 ? ip3.clothoid1.tangentToIp : ip3.arcTangentLength;
                const double t32 = clothoids3 ? ip3.clothoid2.tangentToIp : ip3.arcTangentLength;
                route(g_ipPoints[2].clothoid2.tangentToIp + t31 + extra, t32 + g_ipPoints[4].arcTangentLength);
                ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
                ASSERT_GT(g_stationCount, 0);
                const auto path = m_dir / ("exit" + std::to_string(written) + ".SIM");
                WriteRouteText(path);
                ++written;
                expected += FormatString("%d 2 %.17g\n%d 3 %.17g\n", written - 1, a2, written - 1, nx.a2);
                InitDataModel();
                ASSERT_EQ(ReadRouteSima(path), 0);
                ASSERT_EQ(g_ipPointCount, 5);
                EXPECT_EQ(g_ipPoints[2].a2, a2);
                EXPECT_EQ(g_ipPoints[2].a1, cv.a1);
                EXPECT_EQ(g_ipPoints[2].radius, r2);
                EXPECT_EQ(g_ipPoints[3].a1, nx.a1);
                EXPECT_EQ(g_ipPoints[3].a2, nx.a2);
                EXPECT_EQ(g_ipPoints[3].radius, r3);
                EXPECT_EQ(g_ipPoints[4].radius, r4);
            }
    }
    // The exit clothoid records ("C02, A2, R, 0") of the main-point block, by the IP their C04 names.
    const std::optional<std::string> out = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import csv, sys\n"
        "for n in range(int(sys.argv[2])):\n"
        "  block = None; pending = None; a2 = {2: 0.0, 3: 0.0}\n"
        "  for f in csv.reader(open(\"%s/exit%d.SIM\" % (sys.argv[1], n), encoding=\"latin-1\", newline=\"\")):\n"
        "    if not f: continue\n"
        "    if f[0] == \"F00\": block = f[-2].strip()\n"
        "    if block != \"2\": continue\n"
        "    if f[0] == \"C02\" and float(f[2]) != 0 and float(f[3]) == 0: pending = float(f[1])\n"
        "    if f[0] == \"C04\":\n"
        "      if pending is not None: a2[int(f[1])] = pending\n"
        "      pending = None\n"
        "  for i in (2, 3): print(n, i, repr(a2[i]))\n"
        "' '" + m_dir.string() + "' " + std::to_string(written));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(ExpectSameNumbers(expected, *out), 2 * written);
}

// Random IP names as the IP list takes them, up to its seven bytes: empty ones, ones of
// digits alone or ending in the digits of the IP's place, half-width kana and double-byte
// characters up to the last byte. Each comes back as it was written, and the file written
// again from what was read holds the same IP line.
TEST_F(SimaRouteTest, RandomIpNamesUpToTheirSevenBytesComeBackWhole) {
    std::mt19937_64 rng(7107);
    const char* pieces[] = {"I", "P", "A", "-", "0", "1", "2", "9", "\xb1", "\xca\xde", "\x8c\xf0", "\x93\x5f"};
    const int32_t count = testsupport::RandomCaseCount(40);
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        FreeCrossSections();
        g_ipPointCount = 2 + static_cast<int32_t>(rng() % 5);
        std::string what;
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            // Most names fill the field, or come within a byte of it.
            const size_t room = rng() % 3 ? 7 - rng() % 2 : rng() % 8;
            std::string name;
            for (;;) {
                const std::string piece = rng() % 4 == 0 ? std::to_string(i - 1) : pieces[rng() % std::size(pieces)];
                if (name.size() + piece.size() > room) break;
                name += piece;
            }
            SetIp(i, name.c_str(), i - 1, 100.0 * i, i % 2 ? 0 : 30);
            what += " '" + Cp932ToUtf8(name) + "'";
        }
        SCOPED_TRACE(testing::Message() << "case " << n << ":" << what);
        const std::vector<IpPoint> ips(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        const std::string first = RouteSimaText();
        const auto path = Write("names.SIM", first);
        InitDataModel();
        ASSERT_EQ(ReadRouteSima(path), 0);
        ASSERT_EQ(g_ipPointCount, static_cast<int32_t>(ips.size()));
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            EXPECT_EQ(Cp932ToUtf8(g_ipPoints[i].name), Cp932ToUtf8(ips[i - 1].name)) << "IP " << i;
            EXPECT_EQ(g_ipPoints[i].number, i - 1);
        }
        EXPECT_EQ(Block(Lines(RouteSimaText()), "F00, 1,"), Block(Lines(first), "F00, 1,"));
    }
}
