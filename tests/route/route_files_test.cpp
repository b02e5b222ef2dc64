// The route files .ALG, .YSO, .RSN and .RUT: golden files of a computed route, round
// trips, damaged and foreign input, table limits and write failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "route_test_state.h"
#include "model/document_services.h"
#include "model/geometry.h"
#include "model/record_block.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "route/alg_file.h"
#include "route/route_calc.h"
#include "route/route_files_command.h"
#include "route/route_text.h"
#include "route/station_files.h"
#include "route/yso_file.h"
#include "route_files_support.h"
#include "../support/bad_number_fields.h"
#include "../support/command_output.h"
#include "../support/damaged_text.h"
#include "../support/dms_texts.h"
#include "../support/file_size_limit.h"
#include "../support/hair_offsets.h"
#include "../support/immutable_file.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "view/display_flags.h"
#include "../support/test_data.h"

namespace fs = std::filesystem;

namespace {
const fs::path kGoldenDir = TestData("route");

class RouteFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRouteTestState();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("nostrel_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        InjectAllocationFailures(-1, 0);
        fs::remove_all(m_dir);
        ReleaseDataModel();
        ClearRecordedMessages();
    }
    fs::path Dir() const { return m_dir; }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        const fs::path path = m_dir / name;
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
    static std::string Read(const fs::path& path) {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
        return bytes;
    }
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : RecordedMessages()) texts.push_back(m.text);
        return texts;
    }
    // The golden file `name`, or, with NOSTREL_WRITE_GOLDEN set, `bytes` written as it.
    static void ExpectGolden(const std::string& name, const std::string& bytes) {
        const fs::path golden = kGoldenDir / name;
        if (std::getenv("NOSTREL_WRITE_GOLDEN")) {
            ASSERT_TRUE(WriteFileBytes(golden, bytes));
        }
        EXPECT_EQ(bytes, Read(golden)) << name;
    }

    fs::path m_dir;
};

// Every line ends CR LF, none CR CR LF, and nothing follows the last.
void ExpectCrLfLines(const std::string& bytes) {
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    for (size_t k = 0; k < bytes.size(); ++k) {
        if (bytes[k] == '\n') {
            ASSERT_TRUE(k > 0 && bytes[k - 1] == '\r') << k;
        }
        if (bytes[k] == '\r') {
            ASSERT_TRUE(k + 1 < bytes.size() && bytes[k + 1] == '\n') << k;
        }
    }
}

std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) lf = bytes.size();
        size_t end = lf;
        while (end > start && bytes[end - 1] == '\r') --end;
        lines.push_back(bytes.substr(start, end - start));
        start = lf + 1;
    }
    return lines;
}

// Three cross sections by hand, as the section data will give them: number 2 has no
// record, number 3 no ground height, number 4 a name longer than the column.
RutSectionSource HandSections() {
    RutSectionSource source;
    source.count = 4;
    source.getCrossSection = [](int32_t n, RutSection* out) {
        switch (n) {
            case 1:
                *out = {"NO5", 100.0, 1000.25, 2000.5, 123.4567};
                return true;
            case 3:
                *out = {"NO6", 120.0, 1019.875, 2001.0625, -999999.999};
                return true;
            case 4:
                *out = {"KA1-1+12.345XYZ", 132.345, 1031.0, 2002.0, 98.0};
                return true;
            default:
                return false;
        }
    };
    return source;
}
}  // namespace

TEST_F(RouteFiles, ComputedRouteWritesTheGoldenFiles) {
    route_fixture::MakeComputedRoute();
    ASSERT_TRUE(RecordedMessages().empty()) << Messages()[0];
    ASSERT_EQ(g_ipPoints[2].curveType, kCurveClothoid);
    ASSERT_EQ(g_ipPoints[3].curveType, kCurveCircle);
    ASSERT_EQ(g_ipPoints[4].curveType, kCurveNone);

    // The stand-alone writer and the document's writer give the same CR LF text.
    ASSERT_EQ(WriteAlgFile(Dir() / "alone.txt"), -1);
    const std::string alone = Read(Dir() / "alone.ALG");
    const RutSectionSource sections = HandSections();
    ASSERT_TRUE(WriteRouteDocument(Dir() / "doc.ALG", &sections));
    EXPECT_EQ(Read(Dir() / "doc.ALG"), alone);
    ExpectCrLfLines(alone);
    ExpectGolden("fixture.ALG", alone);
    for (const char* ext : {".YSO", ".RSN", ".RUT"}) {
        SCOPED_TRACE(ext);
        const std::string bytes = Read(Dir() / (std::string("doc") + ext));
        ExpectCrLfLines(bytes);
        ExpectGolden(std::string("fixture") + ext, bytes);
    }
    EXPECT_TRUE(RecordedMessages().empty());

    // A few lines read by their columns, independently of the writer.
    const std::vector<std::string> alg = Lines(alone);
    EXPECT_EQ(alg[0], "    20.000     5.000    12.500    15.000   100.000   5 0 1");
    EXPECT_EQ(alg[1].substr(0, 8), "BP      ");
    EXPECT_EQ(alg[2],
              "IP     1      300.00000        0.00000   200.000   100.000   100.000     0.000");
    EXPECT_EQ(alg[6], "++++++++       20.00000");
    EXPECT_EQ(alg[7], "--------       10.00000");
    EXPECT_EQ(alg[8], "      130.25000");
    ASSERT_EQ(alg.size(), 11u);

    const std::vector<std::string> rsn = Lines(Read(Dir() / "doc.RSN"));
    const StationRecord& third = g_stations[3];
    char head[128];
    std::snprintf(head, sizeof head, "%15.5f%5d%5d       ABCDEFGHIJKLMNO", third.addedDistance,
                  third.kind, third.number);
    EXPECT_EQ(rsn[10], head);
    EXPECT_EQ(rsn.back(), "**");
    EXPECT_EQ(rsn.size(), static_cast<size_t>(g_stationCount) * 5 + 1);

    const std::vector<std::string> rut = Lines(Read(Dir() / "doc.RUT"));
    ASSERT_EQ(rut.size(), 8u);
    EXPECT_EQ(rut[0], std::string(30, '*'));
    EXPECT_EQ(rut[5], "NO5              100.000      1000.2500      2000.5000   123.457");
    EXPECT_EQ(rut[6], "NO6              120.000      1019.8750      2001.0625-999999.999");
    EXPECT_EQ(rut[7].substr(0, 12), "KA1-1+12.345");
}

TEST_F(RouteFiles, WriteReadWriteGivesTheSameFiles) {
    route_fixture::MakeComputedRoute();
    ASSERT_TRUE(WriteRouteDocument(Dir() / "first.ALG", nullptr));
    InitDataModel();
    g_plusStakeCount = 7;  // leftovers the read must not keep
    g_epForwardDistance = 3;
    const fs::path cwd = fs::current_path();
    ReadRouteDocument(Dir() / "first.ALG");
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_EQ(g_routeDataName, "first");
    EXPECT_EQ(g_ipPointCount, 5);
    EXPECT_EQ(g_plusStakeCount, 3);
    EXPECT_STREQ(g_stations[3].name, route_fixture::kLongStationName);
    EXPECT_EQ(g_stationCapacity, g_stationCount + 100);
    EXPECT_EQ(g_showRoute, -1);
    EXPECT_EQ(g_showIpNames, -1);
    ASSERT_TRUE(WriteRouteDocument(Dir() / "second.ALG", nullptr));
    for (const char* ext : {".ALG", ".YSO", ".RSN"}) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(Read(Dir() / (std::string("second") + ext)),
                  Read(Dir() / (std::string("first") + ext)));
    }
    EXPECT_FALSE(fs::exists(Dir() / "second.RUT"));
    EXPECT_TRUE(RecordedMessages().empty());
}

// What one reader case starts from and what it must leave.
struct ReaderCase {
    const char* what;
    std::map<std::string, std::string> files;  // extension -> bytes of "r.<ext>"
    std::function<void()> before;              // state the read must replace
    std::function<void(const fs::path& base)> read;
    std::function<void()> check;
};

namespace {
const std::string kParams = "    20.000     5.000    12.500    15.000   100.000   5 0 1";
const std::string kBp =
    "BP              0.00000        0.00000     0.000     0.000     0.000     0.000";
const std::string kIp =
    "IP     1      300.00000       10.00000   200.000   100.000    90.000     0.000";
const std::string kEp =
    "EP            600.00000      100.00000     0.000     0.000     0.000     0.000";

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& l : lines) text += l + end;
    return text;
}

void ReadAlg(const fs::path& base) { EXPECT_EQ(ReadAlgFile(base.string() + ".ALG"), 0); }

void ReadAlgYso(const fs::path& base) {
    ReadAlg(base);
    EXPECT_EQ(ReadYsoFile(base), 0);
}

void ExpectThreeIps() {
    ASSERT_EQ(g_ipPointCount, 3);
    EXPECT_STREQ(g_ipPoints[1].name, "BP");
    EXPECT_EQ(g_ipPoints[1].number, 0);
    EXPECT_EQ(g_ipPoints[2].number, 1);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].x, 300.0);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].y, 10.0);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].radius, 200.0);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].a1, 100.0);
    EXPECT_DOUBLE_EQ(g_ipPoints[2].a2, 90.0);
    EXPECT_DOUBLE_EQ(g_ipPoints[3].x, 600.0);
    EXPECT_EQ(g_ipPoints[2].ke1X, 0.0);  // cleared, not left from the route before
    EXPECT_DOUBLE_EQ(g_stationInterval, 20.0);
    EXPECT_DOUBLE_EQ(g_leftCutWidth, 12.5);
    EXPECT_EQ(g_firstStationNumber, 5);
    EXPECT_EQ(g_clothoidNaming, 1);
}

void ExpectExtrasAndStakes() {
    EXPECT_DOUBLE_EQ(g_epForwardDistance, 20.0);
    EXPECT_DOUBLE_EQ(g_bpBackDistance, 10.0);
    ASSERT_EQ(g_plusStakeCount, 2);
    EXPECT_DOUBLE_EQ(g_plusStakes[1], 130.25);
    EXPECT_DOUBLE_EQ(g_plusStakes[2], 45.5);
}

// A route read before, whose leftovers no read may keep.
void OldRoute() {
    for (int32_t i = 1; i <= 6; ++i) {
        g_ipPoints[i].ke1X = 77;
        g_ipPoints[i].curveType = kCurveEgg;
    }
    g_ipPointCount = 6;
    g_epForwardDistance = 99;
    g_bpBackDistance = 99;
    g_plusStakes[1] = 5;
    g_plusStakeCount = 9;
}

// A station block as the .RSN holds it.
std::string Rsn(const char* head) {
    return std::string(head) +
           "\r\n        1.50000       30.25000\r\n      -12.50000       30.25000\r\n"
           "       15.00000       31.00000\r\nE\r\n";
}
const char* const kStationA = "      100.00000    1    0       NO**5";
const char* const kStationB = "      130.25000   40    5       ABCDEFGHIJKLMNO";

void OldStations() {
    GrowStationBlock(10);
    g_stationCapacity = 10;
    for (int32_t i = 1; i <= 5; ++i) g_stations[i].kind = 2;
    g_stationCount = 5;
}

const std::vector<std::string> kAlg = {kParams,
                                       kBp,
                                       kIp,
                                       kEp,
                                       "++++++++       20.00000",
                                       "--------       10.00000",
                                       "      130.25000",
                                       "       45.50000"};

// A .YSO of BP, one IP block of `marker` and EP, as the writer lays it out.
std::string Yso(const std::string& ipBlock) {
    return "BP                0.00000        0.00000\r\n"
           "    42.500        0.00000        0.00000\r\n_E\r\n" +
           ipBlock +
           "EP              100.00000      600.00000\r\n**\r\n 300.00000\r\n"
           "   777.125      100.00000      600.00000\r\n";
}

std::string ClBlock(const char* turn) {
    std::string block = "IP  1            10.00000      300.00000\r\nCL\r\n";
    block += std::string(turn) + "\r\n 60.0000\r\n";
    for (int k = 0; k < 31; ++k) block += "   1.50000\r\n";
    for (int k = 0; k < 4; ++k) block += "   259.242        3.00000      159.24243\r\n";
    return block + "_E\r\n";
}
}  // namespace

TEST_F(RouteFiles, ReadersTakeWhatIsSoundAndNothingElse) {
    const std::string crlf = Join(kAlg, "\r\n");
    std::vector<std::string> shortLines = kAlg;
    shortLines[0] = "    20.000     5.000    12.500";
    shortLines[2] = "IP     1      300.00000";
    std::vector<std::string> inside = kAlg;
    inside[3] = "EP            400.00000 ++++++++";  // an IP line that also holds the marker
    inside.erase(inside.begin() + 4);
    const ReaderCase cases[] = {
        {"CR LF",
         {{"ALG", crlf}},
         OldRoute,
         ReadAlg,
         [] {
             ExpectThreeIps();
             ExpectExtrasAndStakes();
         }},
        {"LF",
         {{"ALG", Join(kAlg, "\n")}},
         OldRoute,
         ReadAlg,
         [] {
             ExpectThreeIps();
             ExpectExtrasAndStakes();
         }},
        {"CR CR LF",
         {{"ALG", Join(kAlg, "\r\r\n")}},
         OldRoute,
         ReadAlg,
         [] {
             ExpectThreeIps();
             ExpectExtrasAndStakes();
         }},
        {"no end after the last line",
         {{"ALG", crlf.substr(0, crlf.size() - 2)}},
         OldRoute,
         ReadAlg,
         [] {
             ExpectThreeIps();
             ExpectExtrasAndStakes();
         }},
        {"blank lines among IPs and stakes",
         {{"ALG", Join({kParams, kBp, "", kIp, "   ", kEp, "++++++++       20.00000",
                        "--------       10.00000", "", "      130.25000", "       45.50000", ""},
                       "\r\n")}},
         OldRoute,
         ReadAlg,
         [] {
             ExpectThreeIps();
             ExpectExtrasAndStakes();
         }},
        {"short lines read their missing columns as empty",
         {{"ALG", Join(shortLines, "\r\n")}},
         OldRoute,
         ReadAlg,
         [] {
             ASSERT_EQ(g_ipPointCount, 3);
             EXPECT_DOUBLE_EQ(g_ipPoints[2].x, 300.0);
             EXPECT_EQ(g_ipPoints[2].y, 0.0);
             EXPECT_EQ(g_ipPoints[2].radius, 0.0);
             EXPECT_DOUBLE_EQ(g_leftCutWidth, 12.5);
             EXPECT_EQ(g_rightCutWidth, 0.0);
             EXPECT_EQ(g_firstStationNumber, 0);
             ExpectExtrasAndStakes();
         }},
        {"\"++++++++\" inside a line ends the IPs",
         {{"ALG", Join(inside, "\r\n")}},
         OldRoute,
         ReadAlg,
         [] {
             ASSERT_EQ(g_ipPointCount, 2);
             EXPECT_STREQ(g_ipPoints[2].name, "IP");
             // Columns 8-22 of the ending line are the EP extension.
             EXPECT_DOUBLE_EQ(g_epForwardDistance, 400.0);
             EXPECT_DOUBLE_EQ(g_bpBackDistance, 10.0);
             EXPECT_EQ(g_plusStakeCount, 2);
         }},
        {"1 record: BP block only",
         {{"ALG",
           Join({kParams, kBp, "++++++++       20.00000", "--------       10.00000"}, "\r\n")},
          {"YSO",
           "BP                0.00000        0.00000\r\n    42.500        0.00000        "
           "0.00000\r\n_E\r\n"}},
         OldRoute,
         ReadAlgYso,
         [] {
             ASSERT_EQ(g_ipPointCount, 1);
             EXPECT_EQ(g_ipPoints[1].curveType, kCurveBp);
             EXPECT_DOUBLE_EQ(g_ipPoints[1].addedDistance, 42.5);
             EXPECT_EQ(g_ipPoints[2].curveType, kCurveBp);  // cleared by the .ALG read
         }},
        {"2 records: BP and EP",
         {{"ALG",
           Join({kParams, kBp, kEp, "++++++++       20.00000", "--------       10.00000"}, "\r\n")},
          {"YSO", Yso("")}},
         OldRoute,
         ReadAlgYso,
         [] {
             ASSERT_EQ(g_ipPointCount, 2);
             EXPECT_DOUBLE_EQ(g_ipPoints[1].addedDistance, 42.5);
             EXPECT_EQ(g_ipPoints[2].curveType, kCurveEp);
             EXPECT_DOUBLE_EQ(g_ipPoints[2].legLength, 300.0);
             EXPECT_DOUBLE_EQ(g_ipPoints[2].addedDistance, 777.125);
         }},
        {"an egg written as CL reads back as a clothoid; \"R\" as right",
         {{"ALG", crlf}, {"YSO", Yso(ClBlock("R"))}},
         OldRoute,
         ReadAlgYso,
         [] {
             EXPECT_EQ(g_ipPoints[2].curveType, kCurveClothoid);
             EXPECT_EQ(g_ipPoints[2].turnSide, 1);
             EXPECT_DOUBLE_EQ(g_ipPoints[2].ia, 60.0);
             EXPECT_DOUBLE_EQ(g_ipPoints[2].a2, 90.0);  // from the .ALG, not the .YSO
             EXPECT_DOUBLE_EQ(g_ipPoints[2].clothoid2.sigma, 1.5);
             EXPECT_DOUBLE_EQ(g_ipPoints[2].ka2Distance, 259.242);
             EXPECT_DOUBLE_EQ(g_ipPoints[2].ka2Y, 3.0);
             EXPECT_DOUBLE_EQ(g_ipPoints[2].ka2X, 159.24243);
             EXPECT_EQ(g_ipPoints[3].curveType, kCurveEp);
         }},
        {"turn 0 is written \"L\" and reads as left",
         {{"ALG", crlf},
          {"YSO",
           Yso("IP  1            10.00000      300.00000\r\nTP\r\nL\r\n  0.0000\r\n 300.00000\r\n"
               "   300.000       10.00000      300.00000\r\n_E\r\n")}},
         OldRoute,
         ReadAlgYso,
         [] {
             EXPECT_EQ(g_ipPoints[2].curveType, kCurveNone);
             EXPECT_EQ(g_ipPoints[2].turnSide, 2);
             EXPECT_DOUBLE_EQ(g_ipPoints[2].addedDistance, 300.0);
         }},
        {"blocks beyond the IP table are ignored",
         {{"ALG", Join({kParams, kBp, kEp, "++++++++       20.00000", "--------       10.00000"}, "\r\n")},
          {"YSO", Yso(ClBlock("L") + ClBlock("L") + ClBlock("L"))}},
         OldRoute,
         ReadAlgYso,
         [] {
             ASSERT_EQ(g_ipPointCount, 2);
             EXPECT_EQ(g_ipPoints[2].curveType, kCurveClothoid);  // the first block, by position
             EXPECT_EQ(g_ipPoints[3].curveType, kCurveBp);
             EXPECT_EQ(g_ipPoints[3].ia, 0.0);
         }},
        {"stations: a name of 15 bytes holding \"**\", an incomplete last block",
         {{"RSN", Rsn(kStationA) + Rsn(kStationB) +
                      "     140.00000    2    6       NO6\r\n       1.0\r\n"}},
         OldStations,
         [](const fs::path& base) { EXPECT_EQ(ReadRsnFile(base), 0); },
         [] {
             ASSERT_EQ(g_stationCount, 2);
             EXPECT_EQ(g_stationCapacity, 102);
             EXPECT_STREQ(g_stations[1].name, "NO**5");
             EXPECT_STREQ(g_stations[2].name, "ABCDEFGHIJKLMNO");
             EXPECT_EQ(g_stations[2].kind, 40);
             EXPECT_EQ(g_stations[2].number, 5);
             EXPECT_DOUBLE_EQ(g_stations[2].addedDistance, 130.25);
             EXPECT_DOUBLE_EQ(g_stations[2].y, 1.5);
             EXPECT_DOUBLE_EQ(g_stations[2].x, 30.25);
             EXPECT_DOUBLE_EQ(g_stations[2].leftY, -12.5);
             EXPECT_DOUBLE_EQ(g_stations[2].rightX, 31.0);
             EXPECT_EQ(g_stations[2].groundZ, 0.0);
             EXPECT_EQ(g_stations[3].kind, 0);  // the old stations are gone
         }},
        {"stations after the end line are not read",
         {{"RSN", Rsn(kStationA) + "**\r\n" + Rsn(kStationB)}},
         OldStations,
         [](const fs::path& base) { EXPECT_EQ(ReadRsnFile(base.string() + ".ALG"), 0); },
         [] { EXPECT_EQ(g_stationCount, 1); }},
        // 第一測点ＢＣ１２ (16 bytes) as another program writes it whole; its 15th byte is the
        // lead byte of "２", and half a character before the line end is no text a reader takes.
        {"stations: a name longer than the field cut between the bytes of a character",
         {{"RSN", Rsn("      100.00000    2    1       "
                      "\x91\xE6\x88\xEA\x91\xAA\x93\x5F\x82\x61\x82\x62\x82\x50\x82\x51") +
                      Rsn("      120.00000    2    2       "
                          "A\x91\xE6\x88\xEA\x91\xAA\x93\x5F\x82\x61\x82\x62\x82\x50") +
                      "**\r\n"}},
         OldStations,
         [](const fs::path& base) { EXPECT_EQ(ReadRsnFile(base), 0); },
         [] {
             ASSERT_EQ(g_stationCount, 2);
             EXPECT_STREQ(g_stations[1].name, "\x91\xE6\x88\xEA\x91\xAA\x93\x5F\x82\x61\x82\x62\x82\x50");
             EXPECT_STREQ(g_stations[2].name,
                          "A\x91\xE6\x88\xEA\x91\xAA\x93\x5F\x82\x61\x82\x62\x82\x50");
             const std::string text = FormatRsnText();
             EXPECT_NE(text.find("\x82\x50\r\n"), std::string::npos);
             EXPECT_EQ(text.find("\x82\r\n"), std::string::npos);
             // A name cut so elsewhere is written without its half character too.
             std::memcpy(g_stations[2].name, "NO\x82", 4);
             EXPECT_NE(FormatRsnText().find("       NO\r\n"), std::string::npos);
         }},
        {"two other routes",
         {{"ALG", crlf}, {"RSN", Rsn(kStationA) + Rsn(kStationB) + "**\r\n"}},
         [] { g_otherRouteIpCount = 0; },
         [](const fs::path& base) {
             EXPECT_EQ(ReadOtherRouteAlg(base.string() + ".RSN"), 0);
             EXPECT_EQ(ReadOtherRouteAlg(base), 0);
             EXPECT_EQ(ReadOtherRouteRsn(base.string() + ".ALG"), 0);
             EXPECT_EQ(ReadOtherRouteRsn(base), 0);
         },
         [] {
             EXPECT_EQ(g_ipPointCount, 0);
             ASSERT_EQ(g_otherRouteIpCount, 8);
             const int32_t numbers[] = {0, 1, 0, kRouteSeparator, 0, 1, 0, kRouteSeparator};
             for (int32_t k = 0; k < 8; ++k)
                 EXPECT_EQ(g_otherRouteIps[k + 1].number, numbers[k]) << k;
             EXPECT_STREQ(g_otherRouteIps[6].name, "IP");
             EXPECT_STREQ(g_otherRouteIps[8].name, "");
             EXPECT_DOUBLE_EQ(g_otherRouteIps[7].x, 600.0);
             EXPECT_EQ(g_stationCount, 0);
             ASSERT_EQ(g_otherRouteStationCount, 6);
             const char* names[] = {"NO**5", "ABCDEFGHIJKLMNO", "", "NO**5", "ABCDEFGHIJKLMNO", ""};
             for (int32_t k = 0; k < 6; ++k) {
                 EXPECT_STREQ(g_otherRouteStations[k + 1].name, names[k]) << k;
                 EXPECT_EQ(g_otherRouteStations[k + 1].kind == kRouteSeparator, k % 3 == 2) << k;
             }
             EXPECT_GE(g_otherRouteStationCapacity, g_otherRouteStationCount + 1);
         }},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ClearRecordedMessages();
        fs::remove_all(Dir());
        fs::create_directories(Dir());
        for (const auto& [ext, bytes] : c.files) Write("r." + ext, bytes);
        c.before();
        c.read(Dir() / "r");
        c.check();
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// Files that are no route file, or a route file cut short: each is refused with the line
// where it goes wrong, and the route read before stays whole.
TEST_F(RouteFiles, AFileThatIsNoRouteFileIsRefusedAndTheRouteKept) {
    const std::string crlf = Join(kAlg, "\r\n");
    // Bytes of a fixed pseudo-random stream (a linear congruential generator).
    std::string noise(4096, '\0');
    uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    const std::string noiseLine1 = noise.substr(0, noise.find('\n'));
    ASSERT_TRUE(std::any_of(noiseLine1.begin(), noiseLine1.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }));
    std::vector<std::string> letters = kAlg;
    letters[2].replace(12, 10, "three hund");  // the X column of the IP line
    const size_t ipAt = crlf.find(kIp);
    const size_t stakeAt = crlf.find("      130.25000");
    const struct {
        const char* what;
        std::string bytes;
        const char* message;  // the text the user is shown, with the path left out
        long long line;
    } cases[] = {
        {"an empty file", "", "ファイルが空のため読み込めません。", 0},
        {"random bytes", noise, "ファイルが壊れているため読み込めません。", 1},
        {"comma-separated text", "1,2,3\r\n4,5,6\r\n", "ファイルが壊れているため読み込めません。", 1},
        {"letters in a number column", Join(letters, "\r\n"), "ファイルが壊れているため読み込めません。", 3},
        {"cut inside an IP line", crlf.substr(0, ipAt + 20),
         "ファイルが途中で終わっているため読み込めません。", 3},
        {"cut before \"++++++++\"", Join({kParams, kBp, kIp, kEp}, "\r\n"),
         "ファイルが途中で終わっているため読み込めません。", 5},
        {"cut before \"--------\"", Join({kParams, kBp, kIp, kEp, "++++++++       20.00000"}, "\r\n"),
         "ファイルが途中で終わっているため読み込めません。", 6},
        {"cut inside a plus stake", crlf.substr(0, stakeAt + 10),
         "ファイルが途中で終わっているため読み込めません。", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ClearRecordedMessages();
        OldRoute();
        std::snprintf(g_ipPoints[2].name, sizeof g_ipPoints[2].name, "KEEP");
        g_routeDataName = "kept";
        g_stationInterval = 20;
        const fs::path path = Write("bad.ALG", c.bytes);
        EXPECT_EQ(ReadAlgFile(path), -2);
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        std::string want = std::string(c.message) + "\n" + path.string();
        if (c.line > 0) want += "\n" + std::to_string(c.line) + " 行目";
        EXPECT_EQ(messages[0], want);
        EXPECT_EQ(g_ipPointCount, 6);
        EXPECT_STREQ(g_ipPoints[2].name, "KEEP");
        EXPECT_EQ(g_ipPoints[2].ke1X, 77);
        EXPECT_EQ(g_plusStakeCount, 9);
        EXPECT_EQ(g_epForwardDistance, 99);
        EXPECT_EQ(g_stationInterval, 20);
        EXPECT_EQ(g_routeDataName, "kept");
        // Read as another route, it adds nothing to the other routes.
        ClearRecordedMessages();
        g_otherRouteIpCount = 0;
        EXPECT_EQ(ReadOtherRouteAlg(path), -1);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(g_otherRouteIpCount, 0);
    }
}

TEST_F(RouteFiles, CountsAboveATableStopWithTheirMessage) {
    // One IP line and one stake line more than the tables hold.
    std::string text = kParams + "\r\n";
    for (int32_t i = 1; i <= kMaxIpPoints + 1; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "IP%-3d%3d%15.5f%15.5f\r\n", i % 1000, i % 1000, i * 1.0,
                      0.0);
        text += line;
    }
    text += "++++++++       20.00000\r\n--------       10.00000\r\n";
    for (int32_t i = 1; i <= kMaxPlusStakes + 1; ++i) text += std::to_string(i) + ".5\r\n";
    const fs::path path = Write("big.ALG", text);

    ASSERT_EQ(ReadAlgFile(path), 0);
    const std::vector<std::string> want = {
        "ＩＰ点のデータ数が制限を越えたので読み込みを中止しました。",
        "プラス杭のデータ数が制限を越えたので読み込みを中止しました。"};
    EXPECT_EQ(Messages(), want);
    EXPECT_EQ(g_ipPointCount, kMaxIpPoints);
    EXPECT_DOUBLE_EQ(g_ipPoints[kMaxIpPoints].x, kMaxIpPoints * 1.0);
    EXPECT_DOUBLE_EQ(g_epForwardDistance, 20.0);  // read on after the IP limit
    EXPECT_EQ(g_plusStakeCount, kMaxPlusStakes);
    EXPECT_DOUBLE_EQ(g_plusStakes[kMaxPlusStakes], kMaxPlusStakes + 0.5);

    // What the writer writes of a full table reads back whole.
    const fs::path full = Dir() / "full.ALG";
    ASSERT_EQ(WriteAlgFile(full), -1);
    ClearRecordedMessages();
    ASSERT_EQ(ReadAlgFile(full), 0);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_ipPointCount, kMaxIpPoints);
    EXPECT_EQ(g_plusStakeCount, kMaxPlusStakes);

    // The other-route table keeps room for each route's separator.
    ClearRecordedMessages();
    ASSERT_EQ(ReadOtherRouteAlg(full), 0);
    EXPECT_EQ(g_otherRouteIpCount, kMaxIpPoints);
    EXPECT_EQ(g_otherRouteIps[kMaxIpPoints].number, kRouteSeparator);
    EXPECT_EQ(g_otherRouteIps[kMaxIpPoints - 1].number, (kMaxIpPoints - 1) % 1000);
    EXPECT_EQ(Messages(), std::vector<std::string>{want[0]});
    ClearRecordedMessages();
    ASSERT_EQ(ReadOtherRouteAlg(full), 0);  // a full table takes nothing more
    EXPECT_EQ(g_otherRouteIpCount, kMaxIpPoints);
    EXPECT_EQ(Messages(), std::vector<std::string>{want[0]});
}

TEST_F(RouteFiles, StationMemoryThatFailsLeavesNoStations) {
    route_fixture::MakeComputedRoute();
    ASSERT_TRUE(WriteRouteDocument(Dir() / "r.ALG", nullptr));
    const std::string want = "路線データ用のメモリーが確保できないので読み込みを中止しました。";
    InjectAllocationFailures(0, 1);
    EXPECT_EQ(ReadRsnFile(Dir() / "r"), -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{want});
    EXPECT_EQ(g_stationCount, 0);
    EXPECT_EQ(g_stationCapacity, 0);

    ClearRecordedMessages();
    ASSERT_EQ(ReadOtherRouteRsn(Dir() / "r"), 0);
    ASSERT_GT(g_otherRouteStationCount, 1);
    InjectAllocationFailures(0, 1);
    EXPECT_EQ(ReadOtherRouteRsn(Dir() / "r"), -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{want});
    EXPECT_EQ(g_otherRouteStationCount, 0);
    EXPECT_EQ(g_otherRouteStationCapacity, 0);
}

TEST_F(RouteFiles, FilesThatCannotBeWrittenAreReportedAndNothingDependsOnThem) {
    route_fixture::MakeComputedRoute();
    // Writes that fail (a full disk) behind every name of the document.
    const fs::path alg = Dir() / "r.ALG";
    fs::create_symlink("/dev/full", alg);
    EXPECT_FALSE(WriteRouteDocument(alg, nullptr));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("書き込み"), std::string::npos);
    EXPECT_FALSE(fs::exists(Dir() / "r.YSO"));
    EXPECT_FALSE(fs::exists(Dir() / "r.RSN"));

    // A failed companion is told; the others are not written either, or they would stand
    // beside a companion of another route.
    fs::remove(alg);
    fs::create_symlink("/dev/full", Dir() / "r.YSO");
    ClearRecordedMessages();
    EXPECT_FALSE(WriteRouteDocument(alg, nullptr));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_FALSE(fs::exists(alg));
    EXPECT_FALSE(fs::exists(Dir() / "r.RSN"));

    // Folders that do not exist.
    const fs::path nowhere = Dir() / "missing" / "r.ALG";
    const RutSectionSource sections = HandSections();
    ClearRecordedMessages();
    EXPECT_FALSE(WriteRouteDocument(nowhere, &sections));
    EXPECT_EQ(WriteAlgFile(nowhere), 0);
    EXPECT_EQ(Messages().size(), 2u);
    for (const std::string& m : Messages()) EXPECT_NE(m.find("作成"), std::string::npos) << m;

    // Nothing to write is no failure: no .RUT without sections, no .YSO without IPs, no
    // .RSN without stations (an older one goes), and no route file by itself without IPs.
    const auto written = [&](const RutSectionSource* s) {
        std::string kinds;
        for (const RouteDocumentFile& f : FormatRouteDocument(nowhere, s))
            kinds += f.path.extension().string() + (f.remove ? "- " : " ");
        return kinds;
    };
    EXPECT_EQ(written(&sections), ".ALG .YSO .RSN .RUT ");
    EXPECT_EQ(written(nullptr), ".ALG .YSO .RSN ");
    ClearRecordedMessages();
    g_ipPointCount = 0;
    g_stationCount = 0;
    EXPECT_EQ(written(nullptr), ".ALG .RSN- ");
    EXPECT_EQ(WriteAlgFile(nowhere), -1);
    EXPECT_TRUE(RecordedMessages().empty());
}

// A disk that fills up while the route file is written leaves the one already there as it
// was, and its companions untouched.
TEST_F(RouteFiles, FailedWriteKeepsTheRouteFileThere) {
    route_fixture::MakeComputedRoute();
    const fs::path alg = Dir() / "r.ALG";
    ASSERT_TRUE(WriteRouteDocument(alg, nullptr));
    const std::string before = Read(alg), yso = Read(Dir() / "r.YSO");
    g_ipPointCount = 3;
    {
        testsupport::FileSizeLimit full(64);
        EXPECT_FALSE(WriteRouteDocument(alg, nullptr));
        EXPECT_EQ(WriteAlgFile(alg), 0);
    }
    EXPECT_EQ(Messages().size(), 2u);
    for (const std::string& m : Messages()) EXPECT_NE(m.find("書き込み"), std::string::npos) << m;
    EXPECT_EQ(Read(alg), before);
    EXPECT_EQ(Read(Dir() / "r.YSO"), yso);
    EXPECT_TRUE(testsupport::TemporariesLeftIn(Dir()).empty());
}

// A route document whose companion cannot be written (a folder where it goes, or a disk
// that fills past the .ALG) is told and leaves every file of it as it was, also a file the
// caller puts in place with them, whose name a folder takes last. Before, the new .ALG
// stood beside the old companions.
TEST_F(RouteFiles, DocumentWhoseCompanionFailsIsLeftWhole) {
    route_fixture::MakeComputedRoute();
    const fs::path alg = Dir() / "r.ALG", callers = WithExtension(alg, ".QDN");
    const RutSectionSource sections = HandSections();
    const char* const extensions[] = {".ALG", ".YSO", ".RSN", ".RUT", ".QDN"};
    struct Case {
        const char* what;
        const char* folderAt;  // "": the disk fills
    };
    for (const Case& c : {Case{".ALG a folder", ".ALG"}, Case{".YSO a folder", ".YSO"},
                          Case{".RSN a folder", ".RSN"}, Case{".RUT a folder", ".RUT"},
                          Case{"the caller's file a folder", ".QDN"}, Case{"disk full", ""}}) {
        SCOPED_TRACE(c.what);
        for (const char* ext : extensions) fs::remove_all(WithExtension(alg, ext));
        g_plusStakes[1] = 130.25;
        ASSERT_TRUE(WriteFileBytes(callers, "old caller's file\r\n"));
        ASSERT_TRUE(WriteRouteDocument(alg, &sections));
        std::map<std::string, std::string> before;
        for (const char* ext : extensions) before[ext] = Read(WithExtension(alg, ext));
        const fs::path folder = *c.folderAt ? WithExtension(alg, c.folderAt) : fs::path();
        const auto takeName = [&] {
            fs::remove(folder);
            fs::create_directories(folder / "held");
        };
        if (!folder.empty() && folder != callers) takeName();
        g_plusStakes[1] = 131.25;
        const size_t algSize = FormatAlgText().size();
        ASSERT_GT(FormatRsnText().size(), algSize + 2);
        ClearRecordedMessages();
        {
            std::optional<testsupport::FileSizeLimit> full;
            if (folder.empty()) full.emplace(algSize + 1);
            ReplacingFile caller(callers);
            ASSERT_TRUE(caller.IsOpen());
            caller.Writer().WriteRaw("new caller's file\r\n");
            // After the temporary was made: only its rename fails, the last of the set.
            if (folder == callers) takeName();
            EXPECT_FALSE(WriteRouteDocument(alg, &sections, {&caller}));
        }
        EXPECT_EQ(Messages().size(), 1u);
        for (const char* ext : extensions) {
            if (WithExtension(alg, ext) != folder) {
                EXPECT_EQ(Read(WithExtension(alg, ext)), before[ext]) << ext;
            }
        }
        EXPECT_TRUE(testsupport::TemporariesLeftIn(Dir()).empty());
    }
}

// The same for each companion: a station file (whose stations may have been edited by
// hand), the curve elements and the section list stay as they were when the disk fills
// up, and the failure is told once.
TEST_F(RouteFiles, FailedWriteKeepsEachCompanionThere) {
    route_fixture::MakeComputedRoute();
    const fs::path alg = Dir() / "r.ALG";
    const RutSectionSource sections = HandSections();
    ASSERT_TRUE(WriteRouteDocument(alg, &sections));
    std::map<std::string, std::string> before;
    for (const char* extension : {".RSN", ".YSO", ".RUT"}) {
        before[extension] = Read(WithExtension(alg, extension));
        ASSERT_GT(before[extension].size(), 64u) << extension;
    }
    // Each of them other than the one there.
    RutSectionSource fewer = sections;
    fewer.count = 1;
    g_ipPointCount = 3;
    g_stations[1].x += 0.5;
    for (const RouteDocumentFile& f : FormatRouteDocument(alg, &fewer)) {
        const std::string extension = f.path.extension().string();
        if (before.count(extension) != 0) { ASSERT_NE(f.text, before[extension]) << extension; }
    }
    ClearRecordedMessages();
    {
        testsupport::FileSizeLimit full(64);
        EXPECT_FALSE(WriteRouteDocument(alg, &fewer));
    }
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("書き込み"), std::string::npos) << Messages()[0];
    for (const auto& [extension, text] : before)
        EXPECT_EQ(Read(WithExtension(alg, extension)), text) << extension;
    EXPECT_TRUE(testsupport::TemporariesLeftIn(Dir()).empty());
}

TEST_F(RouteFiles, ARouteWithoutStationsRemovesItsOldStationFile) {
    route_fixture::MakeComputedRoute();
    ASSERT_TRUE(WriteRouteDocument(Dir() / "r.ALG", nullptr));
    ASSERT_TRUE(fs::exists(Dir() / "r.RSN"));
    Write("other.RSN", "**\r\n");
    g_stationCount = 0;
    ASSERT_TRUE(WriteRouteDocument(Dir() / "r.ALG", nullptr));
    EXPECT_FALSE(fs::exists(Dir() / "r.RSN"));
    EXPECT_TRUE(fs::exists(Dir() / "other.RSN"));
    InitDataModel();
    ReadRouteDocument(Dir() / "r.ALG");
    EXPECT_EQ(g_ipPointCount, 5);
    EXPECT_EQ(g_stationCount, 0);
}

// An older station file that cannot be removed would give the route saved without
// stations those stations again when it is opened: the save names the file and fails,
// though the route's own files are in place.
TEST_F(RouteFiles, AStationFileThatCannotBeRemovedFailsTheSave) {
    route_fixture::MakeComputedRoute();
    const fs::path alg = Dir() / "r.ALG", rsn = Dir() / "r.RSN";
    ASSERT_TRUE(WriteRouteDocument(alg, nullptr));
    g_stationCount = 0;
    if (!testsupport::SetImmutable(rsn, true)) GTEST_SKIP() << "no immutable flag here";
    ClearRecordedMessages();
    bool placed = false;
    const bool written = WriteRouteDocument(alg, nullptr, {}, &placed);
    const bool stayed = fs::exists(rsn);
    testsupport::SetImmutable(rsn, false);
    EXPECT_FALSE(written);
    EXPECT_TRUE(placed);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("ファイルが削除できません。"), std::string::npos) << Messages()[0];
    EXPECT_NE(Messages()[0].find(rsn.string()), std::string::npos) << Messages()[0];
    EXPECT_EQ(Read(alg), FormatAlgText());

    // Once it can go, the save removes it and succeeds.
    ClearRecordedMessages();
    EXPECT_TRUE(WriteRouteDocument(alg, nullptr, {}, &placed));
    EXPECT_TRUE(placed);
    EXPECT_FALSE(fs::exists(rsn));
    EXPECT_TRUE(Messages().empty());
}

// A station file the opening told of as damaged stays, byte for byte, through a save
// without stations, and so do the section files, which were not read without its
// stations: the user may mend them. Before, the save removed the station file and wrote the
// section files over with their heading lines. Once the route's own stations are written
// over it, a save without stations removes it again.
TEST_F(RouteFiles, ADamagedStationFileStaysThroughASaveWithoutStations) {
    route_fixture::MakeComputedRoute();
    const fs::path alg = Dir() / "r.ALG", rsn = Dir() / "r.RSN";
    ASSERT_TRUE(WriteRouteDocumentFiles(alg));
    const std::string damaged = Rsn("      1x0.00000    1    0       NO1") + "**\r\n";
    const std::map<fs::path, std::string> kept = {
        {rsn, damaged}, {Dir() / "r.ODN", "sections of the stations\r\n"}, {Dir() / "r.JDN", "crossings\r\n"}};
    for (const auto& [path, bytes] : kept) Write(path.filename().string(), bytes);
    InitDataModel();
    ClearRecordedMessages();
    ReadRouteDocumentFiles(alg);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(rsn.string()), std::string::npos) << Messages()[0];
    ASSERT_EQ(g_stationCount, 0);
    ClearRecordedMessages();
    EXPECT_TRUE(WriteRouteDocumentFiles(alg));
    EXPECT_TRUE(Messages().empty());
    for (const auto& [path, bytes] : kept) EXPECT_EQ(Read(path), bytes) << path;

    CalcRoute();
    ASSERT_GT(g_stationCount, 0);
    EXPECT_TRUE(WriteRouteDocumentFiles(alg));
    EXPECT_EQ(Read(rsn), FormatRsnText());
    g_stationCount = 0;
    EXPECT_TRUE(WriteRouteDocumentFiles(alg));
    EXPECT_FALSE(fs::exists(rsn));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(RouteFiles, ARouteWithoutIpsKeepsItsParametersAndStakes) {
    g_stationInterval = 10.0;
    g_plusStakes[1] = 12.5;
    g_plusStakes[2] = 40.0;
    g_plusStakeCount = 2;
    ASSERT_TRUE(WriteRouteDocument(Dir() / "r.ALG", nullptr));
    EXPECT_EQ(Read(Dir() / "r.ALG"),
              "    10.000    10.000    30.000    30.000     0.000   1 0 1\r\n"
              "++++++++        0.00000\r\n--------        0.00000\r\n"
              "       12.50000\r\n       40.00000\r\n");
    EXPECT_FALSE(fs::exists(Dir() / "r.YSO"));
    InitDataModel();
    ReadRouteDocument(Dir() / "r.ALG");
    EXPECT_EQ(g_ipPointCount, 0);
    EXPECT_EQ(g_plusStakeCount, 2);
    EXPECT_DOUBLE_EQ(g_stationInterval, 10.0);
    EXPECT_TRUE(RecordedMessages().empty());
}

// A station or curve-element companion whose number field holds anything but one number is
// refused with its path and line; the stations and the route stay as they were.
TEST_F(RouteFiles, CompanionsWithDamagedNumbersAreRefusedWithTheirLine) {
    auto padded = [](const std::string& field, size_t width) {
        return field.size() >= width ? field : std::string(width - field.size(), ' ') + field;
    };
    std::vector<std::string> fields = testsupport::NonBlankBadNumberFields();
    for (const std::string& f : fields) {
        SCOPED_TRACE(testing::PrintToString(f));
        // .RSN: the head's added distance (line 6), the centre's x (line 7), a stake's y (line 9).
        const std::string good = Rsn(kStationA);
        const std::string station = Rsn(kStationB);
        const struct {
            std::string bytes;
            long long line;
        } rsn[] = {
            {good + padded(f, 15) + station.substr(15), 6},
            {good + station.substr(0, station.find("\r\n") + 2) + "        1.50000" + padded(f, 15) +
                 station.substr(station.find("\r\n") + 2 + 30),
             7},
            {good + station.substr(0, station.find("-12.50000") - 6) + padded(f, 15) +
                 station.substr(station.find("-12.50000") + 9),
             8},
        };
        for (const auto& c : rsn) {
            InitDataModel();
            OldStations();
            ClearRecordedMessages();
            const fs::path path = Write("r.RSN", c.bytes);
            EXPECT_EQ(ReadRsnFile(Dir() / "r"), -2);
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], "ファイルが壊れているため読み込めません。\n" + path.string() + "\n" +
                                         std::to_string(c.line) + " 行目");
            EXPECT_EQ(g_stationCount, 5);
            EXPECT_EQ(g_stations[1].kind, 2);
            g_otherRouteStationCount = 0;
            EXPECT_EQ(ReadOtherRouteRsn(Dir() / "r"), -2);
            EXPECT_EQ(g_otherRouteStationCount, 0);
        }
        // .YSO: an angle line (line 7 of a TP block), the EP's added distance (line 12).
        const std::string tp = "IP  1            10.00000      300.00000\r\nTP\r\nL\r\n";
        const std::string ysos[] = {
            Yso(tp + padded(f, 8) + "\r\n 300.00000\r\n   259.242        3.00000      159.24243\r\n_E\r\n"),
            Yso(tp + "  1.0000\r\n 300.00000\r\n" + padded(f, 10) + "        3.00000      159.24243\r\n_E\r\n"),
        };
        const long long yline[] = {7, 9};
        for (int k = 0; k < 2; ++k) {
            Write("r.ALG", Join(kAlg, "\r\n"));
            ReadAlg(Dir() / "r");
            g_ipPoints[2].ia = 5;
            g_ipPoints[2].addedDistance = 6;
            g_ipPoints[2].curveType = kCurveEgg;
            ClearRecordedMessages();
            const fs::path path = Write("r.YSO", ysos[k]);
            EXPECT_EQ(ReadYsoFile(Dir() / "r"), -2);
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], "ファイルが壊れているため読み込めません。\n" + path.string() + "\n" +
                                         std::to_string(yline[k]) + " 行目");
            EXPECT_EQ(g_ipPoints[2].ia, 5);
            EXPECT_EQ(g_ipPoints[2].addedDistance, 6);
            EXPECT_EQ(g_ipPoints[2].curveType, kCurveEgg);
        }
    }
    // A number longer than any line a writer makes (400 digits, beyond double) is no number.
    Write("r.ALG", Join(kAlg, "\r\n"));
    ReadAlg(Dir() / "r");
    ClearRecordedMessages();
    Write("r.YSO", Yso("IP  1            10.00000      300.00000\r\nTP\r\nL\r\n" + std::string(400, '9') +
                       "\r\n 300.00000\r\n   259.242        3.00000      159.24243\r\n_E\r\n"));
    EXPECT_EQ(ReadYsoFile(Dir() / "r"), -2);
    EXPECT_EQ(Messages().size(), 1u);
    // Blank fields read as 0, as they always have.
    ClearRecordedMessages();
    Write("r.YSO", Yso("IP  1            10.00000      300.00000\r\nTP\r\nL\r\n        \r\n 300.00000\r\n"
                       "             3.00000      159.24243\r\n_E\r\n"));
    EXPECT_EQ(ReadYsoFile(Dir() / "r"), 0);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(g_ipPoints[2].ia, 0);
    EXPECT_EQ(g_ipPoints[2].addedDistance, 0);
}


// An angle of the curve file whose minutes or seconds reach 60 is no D.MMSS angle: the file
// is refused naming its line, the route kept; an angle is read as written.
TEST_F(RouteFiles, CurveAnglesWithMinutesOrSecondsOfSixtyRefuseTheFile) {
    auto padded = [](const std::string& field, size_t width) { return std::string(width - field.size(), ' ') + field; };
    for (const testsupport::DmsText& c : testsupport::DmsTexts(5031)) {
        if (c.text.size() > 8) continue;
        SCOPED_TRACE(c.text);
        Write("r.ALG", Join(kAlg, "\r\n"));
        ReadAlg(Dir() / "r");
        g_ipPoints[2].ia = 5;
        ClearRecordedMessages();
        const fs::path path = Write("r.YSO", Yso("IP  1            10.00000      300.00000\r\nTP\r\nL\r\n" + padded(c.text, 8) +
                                                 "\r\n 300.00000\r\n   259.242        3.00000      159.24243\r\n_E\r\n"));
        if (!c.angle) {
            EXPECT_EQ(ReadYsoFile(Dir() / "r"), -2);
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], "ファイルが壊れているため読み込めません。\n" + path.string() + "\n7 行目");
            EXPECT_EQ(g_ipPoints[2].ia, 5);
            continue;
        }
        EXPECT_EQ(ReadYsoFile(Dir() / "r"), 0);
        EXPECT_TRUE(Messages().empty());
        EXPECT_NEAR(ConvertDegreesDms(g_ipPoints[2].ia, 2), static_cast<double>(c.degrees), 1e-12);
    }
}

// Numbers at the ends of double's range in the station and main-point files: one below the
// smallest step ("1e-400") is 0 with its sign, as the other readers take it; one beyond the
// largest refuses the file with its line. Witness: Python's float() of each text.
TEST_F(RouteFiles, NumbersAtTheEndsOfTheRangeReadAsPythonReadsThem) {
    const std::vector<std::string> texts = {"1e-400", "-1e-400", "+1E-400", "2e-324", "-3e-324", "1e-320",
                                            "-4.9e-324", "0.1e-323", "-0e-999", "1e-9999", "1e400",
                                            "-1E+999", "1e309", "-2e308"};
    std::string args;
    for (const std::string& t : texts) args += " '" + t + "'";
    std::istringstream witness(testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\nfor t in sys.argv[1:]: print(repr(float(t)))\n'" + args)
                                   .value_or(""));
    auto padded = [](const std::string& field, size_t width) { return std::string(width - field.size(), ' ') + field; };
    for (const std::string& t : texts) {
        std::string read;
        ASSERT_TRUE(witness >> read) << "Python's output ended early";
        const bool refused = read == "inf" || read == "-inf";
        const double value = refused ? 0 : std::strtod(read.c_str(), nullptr);
        SCOPED_TRACE(t + " read by Python as " + read);
        // .RSN: the first station's added distance (line 1), the second one's centre x (line 7).
        const std::string good = Rsn(kStationA), station = Rsn(kStationB);
        const struct {
            std::string bytes;
            long long line;
            double StationRecord::*field;
            int32_t station;
        } rsn[] = {
            {padded(t, 15) + good.substr(15) + station, 1, &StationRecord::addedDistance, 1},
            {good + station.substr(0, station.find("\r\n") + 2) + "        1.50000" + padded(t, 15) +
                 station.substr(station.find("\r\n") + 2 + 30),
             7, &StationRecord::x, 2},
        };
        for (const auto& c : rsn) {
            InitDataModel();
            ClearRecordedMessages();
            const fs::path path = Write("r.RSN", c.bytes);
            if (refused) {
                EXPECT_EQ(ReadRsnFile(Dir() / "r"), -2);
                ASSERT_EQ(Messages().size(), 1u);
                EXPECT_NE(Messages()[0].find(std::to_string(c.line) + " 行目"), std::string::npos) << Messages()[0];
                continue;
            }
            EXPECT_EQ(ReadRsnFile(Dir() / "r"), 0);
            EXPECT_TRUE(Messages().empty()) << Messages()[0];
            ASSERT_EQ(g_stationCount, 2);
            EXPECT_EQ(g_stations[c.station].*c.field, value);
            EXPECT_EQ(std::signbit(g_stations[c.station].*c.field), std::signbit(value));
        }
        // .YSO: the angle of a TP block (line 7), eight columns wide.
        if (t.size() > 8) continue;
        Write("r.ALG", Join(kAlg, "\r\n"));
        ReadAlg(Dir() / "r");
        g_ipPoints[2].ia = 5;
        ClearRecordedMessages();
        Write("r.YSO", Yso("IP  1            10.00000      300.00000\r\nTP\r\nL\r\n" + padded(t, 8) +
                           "\r\n 300.00000\r\n   259.242        3.00000      159.24243\r\n_E\r\n"));
        if (refused) {
            EXPECT_EQ(ReadYsoFile(Dir() / "r"), -2);
            EXPECT_EQ(g_ipPoints[2].ia, 5);
        } else {
            EXPECT_EQ(ReadYsoFile(Dir() / "r"), 0);
            EXPECT_EQ(g_ipPoints[2].ia, value);
            EXPECT_EQ(std::signbit(g_ipPoints[2].ia), std::signbit(value));
        }
    }
}


// How near a number written into a column of `width` bytes with `precision` decimals comes
// back: half a unit of the last decimal the column has room for.
double ColumnSlack(double v, int width, int precision) {
    const int digits = std::fabs(v) < 1 ? 1 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
    const int room = width - digits - (v < 0 ? 1 : 0) - 1;
    if (room >= 0) return 0.5 * std::pow(10.0, -std::min(room, precision)) * (1 + 1e-9) + std::fabs(v) * 1e-15;
    return std::fabs(v) * 1e-3;  // exponent form
}

// Numbers as wide as their columns and wider, in every number field of the route file at
// once, each field taking each value in turn: they keep their columns (with fewer decimals,
// or in exponent form, when they must) and come back within what their column can show.
TEST_F(RouteFiles, NumbersWiderThanTheirColumnsKeepToThem) {
    struct Field {
        const char* what;
        double* value;
        int width, precision;
    };
    g_ipPointCount = 3;
    IpPoint* ip = &g_ipPoints[2];
    g_plusStakeCount = 1;
    const Field fields[] = {
        {"interval", &g_stationInterval, 10, 3},  {"section interval", &g_crossSectionInterval, 10, 3},
        {"left width", &g_leftCutWidth, 10, 3},   {"right width", &g_rightCutWidth, 10, 3},
        {"BP chainage", &g_bpAddedDistance, 10, 3}, {"X", &ip->x, 15, 5},
        {"Y", &ip->y, 15, 5},                     {"R", &ip->radius, 10, 3},
        {"A1", &ip->a1, 10, 3},                   {"A2", &ip->a2, 10, 3},
        {"R2", &ip->radius2, 10, 3},              {"EP extension", &g_epForwardDistance, 15, 5},
        {"BP extension", &g_bpBackDistance, 15, 5}, {"plus stake", &g_plusStakes[1], 15, 5},
    };
    const std::vector<double> narrow = {999999.999, 999999.9995, -99999.999, -100000.0, 1234567.891,
                                        -1234567.891, 9999999999.0, 1e10, -1e10, 1e15};
    const std::vector<double> wide = {99999999.99999, -99999999.99999, 1e9 + 0.5, -1e10 - 0.25, 1e14, 1e15, -1e20,
                                      123.456789, -0.000004, 99999999.999995};
    const auto slack = ColumnSlack;
    for (size_t turn = 0; turn < narrow.size(); ++turn) {
        std::vector<double> values;
        for (size_t f = 0; f < std::size(fields); ++f) {
            const std::vector<double>& list = fields[f].width == 10 ? narrow : wide;
            values.push_back(list[(f + turn) % list.size()]);
        }
        ResetRouteTestState();
        g_ipPointCount = 3;
        g_plusStakeCount = 1;
        for (int k = 1; k <= 3; ++k) {
            std::snprintf(g_ipPoints[k].name, sizeof g_ipPoints[k].name, "%s", k == 1 ? "BP" : k == 2 ? "IP" : "EP");
            g_ipPoints[k].x = 1000.0 * k;
        }
        ip->number = 999;
        g_firstStationNumber = -999, g_stationNaming = 2, g_clothoidNaming = 1;
        for (size_t f = 0; f < std::size(fields); ++f) *fields[f].value = values[f];
        const std::string what = "turn " + std::to_string(turn);
        const std::string text = FormatAlgText();
        // The lines keep their layout's width.
        std::vector<size_t> widths;
        for (size_t from = 0, end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
            widths.push_back(end - from);
        EXPECT_EQ(widths, (std::vector<size_t>{58, 78, 78, 78, 23, 23, 15})) << what << "\n" << text;
        const fs::path path = Write("wide.ALG", text);
        ResetRouteTestState();
        ASSERT_EQ(ReadAlgFile(path), 0) << what << "\n" << text;
        ASSERT_TRUE(RecordedMessages().empty()) << what;
        for (size_t f = 0; f < std::size(fields); ++f)
            EXPECT_NEAR(*fields[f].value, values[f], slack(values[f], fields[f].width, fields[f].precision))
                << what << " " << fields[f].what << "\n" << text;
        EXPECT_EQ(g_firstStationNumber, -999) << what;
        EXPECT_EQ(g_stationNaming, 2) << what;
        EXPECT_EQ(g_clothoidNaming, 1) << what;
        EXPECT_EQ(ip->number, 999) << what;
        EXPECT_EQ(g_ipPoints[3].x, 3000.0) << what;
    }
}

// A route document written and read back keeps what the computation gave: an IP on the line
// of its legs (straight through, or a hair, 1e-6 m, beside it: inside the side tolerance)
// turns to neither side, those beside it by a millimetre to theirs; a clothoid parameter too
// small for the file's three decimals stays a clothoid parameter, so the curve is computed
// again as the same clothoid and not as a simple circle.
TEST_F(RouteFiles, TurnSidesAndSmallClothoidParametersComeBack) {
    struct Case {
        const char* what;
        double offset;  // of the second IP across the line BP -> EP (east)
        double a;       // A1 = A2 of the curve at the third IP
        bool straight;  // the second IP turns to neither side
    };
    const Case cases[] = {
        {"on the line, A 0.0004", 0, 0.0004, true},
        {"a hair beside, A 0.00049", 1e-6, 0.00049, true},
        {"a millimetre to one side, A 0.0005", 1e-3, 0.0005, false},
        {"a millimetre to the other, A 1e-7", -1e-3, 1e-7, false},
        {"on the line, A 4e-9", 0, 4e-9, true},
        {"on the line, A 60", 0, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRouteTestState();
        // North is X: BP (0, 0) to the second IP (100, 0) and on to (200, 0); then a bend.
        SetIps({{"BP", 0, 0},
                {"IP", 100, c.offset},
                {"IP", 200, 0, 100, c.a, c.a},
                {"EP", 200 + 150 * 0.6, 150 * 0.8}});
        CalcRoute();
        ASSERT_EQ(g_ipPoints[2].curveType, kCurveNone);
        const int32_t side = g_ipPoints[2].turnSide;
        ASSERT_EQ(side == 0, c.straight);
        ASSERT_EQ(g_ipPoints[3].curveType, kCurveClothoid);
        const std::vector<IpPoint> before(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        ClearRecordedMessages();
        ASSERT_TRUE(WriteRouteDocument(Dir() / "s.ALG", nullptr));
        InitDataModel();
        ReadRouteDocument(Dir() / "s.ALG");
        EXPECT_TRUE(RecordedMessages().empty());
        ASSERT_EQ(g_ipPointCount, 4);
        EXPECT_EQ(g_ipPoints[2].turnSide, side);
        EXPECT_EQ(g_ipPoints[3].turnSide, before[2].turnSide);
        EXPECT_EQ(g_ipPoints[3].curveType, kCurveClothoid);
        // Below half the third decimal within a few per cent, else to the third decimal.
        const double slack = c.a < 0.0005 ? 0.03 * c.a : 0.0005;
        EXPECT_GT(g_ipPoints[3].a1, 0);
        EXPECT_NEAR(g_ipPoints[3].a1, c.a, slack);
        EXPECT_NEAR(g_ipPoints[3].a2, c.a, slack);
        CalcRoute();
        EXPECT_EQ(g_ipPoints[3].curveType, kCurveClothoid);
        EXPECT_EQ(g_ipPoints[2].turnSide, side);
        // The file keeps coordinates to 1e-5 m: the hair beside the line comes back on it.
        EXPECT_NEAR(g_ipPoints[3].curveLength, before[2].curveLength, 1e-5);
    }
}

namespace {
// Half a unit of the last decimal a curve parameter of 10 columns can show: three decimals,
// or all eight the columns hold when three would show 0, else four significant digits.
double ParameterPrecision(double v) {
    if (v >= 5e-4) return 5e-4;
    return v >= 5e-9 ? 5e-9 : 5e-4 * v;
}

// log-uniform between 1e-9 and 1e4, or on a rounding edge of a decimal (k + 1/2 units, or
// k units) exactly or a hair beside.
double DrawParameter(std::mt19937_64& rng) {
    const auto unit = [&rng] { return std::uniform_real_distribution<double>(0, 1)(rng); };
    if (rng() % 2) return std::exp(std::log(1e-9) + unit() * (std::log(1e4) - std::log(1e-9)));
    const double step = std::pow(10.0, -static_cast<int>(3 + rng() % 7));
    const double edge = (1 + rng() % 9 + (rng() % 2 ? 0.5 : 0)) * step;
    const double hair = rng() % 3 == 0 ? 0 : (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit()) * step;
    return edge + hair;
}
}  // namespace

// Random curve parameters (R, A1, A2 and the second radius from 1e-9 to 1e4, and on or
// beside the rounding edges of the written decimals) at IPs near 1e6 come back from the
// route file within the precision its columns can show, never as 0. A computed route
// whose second IP lies on the line (turning to neither side) or a millimetre to either
// side, with a clothoid of small A, comes back with its turn sides, curve kinds, curve
// elements and main points to the written decimals.
TEST_F(RouteFiles, RandomCurveParametersAndTurnSidesComeBackToTheirWrittenPrecision) {
    std::mt19937_64 rng(8615);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const int32_t runs = testsupport::RandomCaseCount(16);
    for (int32_t run = 0; run < runs; ++run) {
        SCOPED_TRACE(FormatString("run %d", run));
        ResetRouteTestState();
        const double x0 = uniform(9e5, 1.1e6), y0 = uniform(9e5, 1.1e6);
        std::vector<IpInput> ips = {{"BP", x0, y0}};
        for (int k = 0; k < 3; ++k)
            ips.push_back({"IP", x0 + 100.0 * (k + 1), y0 + uniform(-50, 50), DrawParameter(rng), DrawParameter(rng),
                           DrawParameter(rng), DrawParameter(rng)});
        ips.push_back({"EP", x0 + 400, y0});
        SetIps(ips);
        // Drawn to every digit, the parameters are told as not kept by the save; the read
        // tells nothing.
        ASSERT_TRUE(WriteRouteDocument(Dir() / "p.ALG", nullptr));
        ClearRecordedMessages();
        InitDataModel();
        ReadRouteDocument(Dir() / "p.ALG");
        EXPECT_TRUE(RecordedMessages().empty());
        ASSERT_EQ(g_ipPointCount, 5);
        for (int k = 1; k <= 5; ++k) {
            const IpPoint& ip = g_ipPoints[k];
            EXPECT_NEAR(ip.x, ips[k - 1].x, 5e-6) << k;
            EXPECT_NEAR(ip.y, ips[k - 1].y, 5e-6) << k;
            const double given[4] = {ips[k - 1].radius, ips[k - 1].a1, ips[k - 1].a2, ips[k - 1].radius2};
            const double back[4] = {ip.radius, ip.a1, ip.a2, ip.radius2};
            for (int f = 0; f < 4; ++f) {
                if (given[f] == 0) continue;
                EXPECT_GT(back[f], 0) << k << " " << f << " " << given[f];
                EXPECT_NEAR(back[f], given[f], ParameterPrecision(given[f]) * (1 + 1e-9)) << k << " " << f;
            }
        }

        // A route that computes: the second IP on the line BP -> third IP or a millimetre off.
        ResetRouteTestState();
        const double offset = std::array<double, 3>{0, 1e-3, -1e-3}[rng() % 3];
        const double r = std::exp(uniform(std::log(1e-3), std::log(60.0)));
        const double a = std::min(DrawParameter(rng), 0.5 * r);
        SetIps({{"BP", x0, y0},
                {"IP", x0 + 100, y0 + offset},
                {"IP", x0 + 200, y0, r, a, a},
                {"EP", x0 + 200 + 150 * 0.6, y0 + 150 * 0.8}});
        CalcRoute();
        ASSERT_EQ(g_ipPoints[3].curveType, kCurveClothoid);
        const std::vector<IpPoint> before(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        ASSERT_EQ(before[1].turnSide == 0, offset == 0);
        // Drawn to every digit, the parameters are told as not kept by the save; the read
        // tells nothing.
        ASSERT_TRUE(WriteRouteDocument(Dir() / "c.ALG", nullptr));
        ClearRecordedMessages();
        InitDataModel();
        ReadRouteDocument(Dir() / "c.ALG");
        EXPECT_TRUE(RecordedMessages().empty());
        ASSERT_EQ(g_ipPointCount, 4);
        for (int k = 0; k < 4; ++k) {
            const IpPoint& ip = g_ipPoints[k + 1];
            EXPECT_EQ(ip.turnSide, before[k].turnSide) << k;
            EXPECT_EQ(ip.curveType, before[k].curveType) << k;
            EXPECT_NEAR(ip.ia, before[k].ia, 5e-5) << k;
            EXPECT_NEAR(ip.legLength, before[k].legLength, 5e-6) << k;
        }
        const IpPoint& c = g_ipPoints[3];
        EXPECT_NEAR(c.a1, a, ParameterPrecision(a) * (1 + 1e-9));
        EXPECT_NEAR(c.radius, r, ParameterPrecision(r) * (1 + 1e-9));
        EXPECT_NEAR(c.curveLength, before[2].curveLength, 5e-6);
        EXPECT_NEAR(c.arcLength, before[2].arcLength, 5e-6);
        for (const auto& [got, want] : {std::pair{c.ka1X, before[2].ka1X}, {c.ka1Y, before[2].ka1Y}, {c.ka2X, before[2].ka2X},
                                        {c.ka2Y, before[2].ka2Y}, {c.ke1X, before[2].ke1X}, {c.ke2Y, before[2].ke2Y}})
            EXPECT_NEAR(got, want, 5e-6);
    }
}

// Chainages past the width of the curve-element file's distance column (a BP chainage near
// 1e6, or below -1e5) come back from the route document with the main points in place.
TEST_F(RouteFiles, MainPointChainagesWiderThanTheirColumnComeBack) {
    const double c60 = std::cos(3.14159265358979323846 / 3), s60 = std::sin(3.14159265358979323846 / 3);
    for (const double bpAdded : {999950.0, -100050.0, -99999.999}) {
        ResetRouteTestState();
        SetIps({{"BP", 1e6, -1e6}, {"IP", 1e6 + 100, -1e6, 50}, {"IP", 1e6 + 100 + 100 * c60, -1e6 + 100 * s60},
                {"EP", 1e6 + 100 + 200 * c60, -1e6 + 200 * s60 + 100}});
        g_bpAddedDistance = bpAdded;
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty());
        const std::vector<IpPoint> ips(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        const std::vector<StationRecord> stations(g_stations + 1, g_stations + 1 + g_stationCount);
        ASSERT_TRUE(WriteRouteDocument(Dir() / "far.ALG", nullptr));
        InitDataModel();
        ReadRouteDocument(Dir() / "far.ALG");
        const std::string what = "BP at " + std::to_string(bpAdded);
        EXPECT_TRUE(RecordedMessages().empty()) << what << ": " << (RecordedMessages().empty() ? "" : RecordedMessages()[0].text);
        ASSERT_EQ(g_ipPointCount, static_cast<int32_t>(ips.size())) << what;
        for (size_t i = 0; i < ips.size(); ++i) {
            const IpPoint& a = ips[i];
            const IpPoint& b = g_ipPoints[i + 1];
            EXPECT_EQ(b.curveType, a.curveType) << what << " IP " << i + 1;
            // The file holds the chainage of a point without curve, the main points of a circle.
            if (a.curveType == kCurveCircle) {
                for (auto [was, is] : {std::pair{a.ke1Distance, b.ke1Distance}, {a.ke2Distance, b.ke2Distance},
                                       {a.ke1X, b.ke1X}, {a.ke1Y, b.ke1Y}, {a.ke2X, b.ke2X}, {a.ke2Y, b.ke2Y}})
                    EXPECT_NEAR(is, was, 0.005) << what << " IP " << i + 1;
            } else {
                EXPECT_NEAR(b.addedDistance, a.addedDistance, 0.005) << what << " IP " << i + 1;
            }
        }
        ASSERT_EQ(g_stationCount, static_cast<int32_t>(stations.size())) << what;
        for (size_t k = 0; k < stations.size(); ++k)
            EXPECT_NEAR(g_stations[k + 1].addedDistance, stations[k].addedDistance, 5e-6) << what;
    }
}

// Cross sections with numbers wider than their columns: each keeps its column (read here
// by the columns alone) and comes back within what the column can show; the no-height mark,
// a byte wider than its column, stays as it always was.
TEST_F(RouteFiles, CrossSectionNumbersWiderThanTheirColumnsKeepToThem) {
    struct Column {
        size_t from, width;
        int precision;
    };
    const Column columns[4] = {{12, 12, 3}, {24, 15, 4}, {39, 15, 4}, {54, 10, 3}};
    const std::vector<std::vector<double>> rows = {
        {1e9 + 0.5, 1e12 + 0.25, -1e13 - 0.5, 1e7},
        {-99999999.9995, 99999999999.99995, -9999999999.99995, -10000000.5},
        {1e15, -1e20, 1e20, 1234567.8915},
        {-1e12, 123.45675, -0.00004, -999999.9994},
        {99999999.9999, 1e14, -1e14, -999999.999},
        {100.0, 1000.25, 2000.5, 123.4567},
    };
    RutSectionSource source;
    source.count = static_cast<int32_t>(rows.size());
    source.getCrossSection = [&rows](int32_t n, RutSection* out) {
        const std::vector<double>& r = rows[static_cast<size_t>(n) - 1];
        *out = {"NO" + std::to_string(n), r[0], r[1], r[2], r[3]};
        return true;
    };
    ASSERT_TRUE(WriteRouteDocument(Dir() / "wide.ALG", &source));
    const std::vector<std::string> lines = Lines(Read(Dir() / "wide.RUT"));
    ASSERT_EQ(lines.size(), rows.size() + 5);
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::string& line = lines[k + 5];
        const std::vector<double>& r = rows[k];
        // What rounds to the mark is written as the mark, as it always was.
        const bool mark = std::fabs(r[3] + 999999.999) < 5e-4;
        EXPECT_EQ(line.size(), mark ? 65u : 64u) << line;
        EXPECT_EQ(line.substr(0, 12), "NO" + std::to_string(k + 1) + std::string(9, ' ')) << line;
        for (size_t f = 0; f < 4; ++f) {
            const Column& c = columns[f];
            const std::string field = line.substr(c.from, f == 3 ? std::string::npos : c.width);
            char* end = nullptr;
            const double v = std::strtod(field.c_str(), &end);
            EXPECT_EQ(std::string(end), "") << line << " field " << f;
            EXPECT_NEAR(v, r[f], ColumnSlack(r[f], static_cast<int>(c.width), c.precision)) << line << " field " << f;
        }
        if (mark) {
            EXPECT_EQ(line.substr(54), "-999999.999");
        }
    }
    // Ordinary numbers are written as always.
    EXPECT_EQ(lines[10], "NO6              100.000      1000.2500      2000.5000   123.457");
}

// Station numbers past the five columns (a long route at a fine interval counts beyond
// 99999) keep the name in its column and come back whole; the usual ones write as before.
TEST_F(RouteFiles, StationNumbersWiderThanTheirColumnComeBack) {
    const int32_t numbers[] = {0, 99999, -9999, 100000, 123456, -10000, 99999999, -99999999};
    g_stationCapacity = 20;
    ASSERT_EQ(GrowStationBlock(g_stationCapacity), 0);
    g_stationCount = static_cast<int32_t>(std::size(numbers));
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        StationRecord& st = g_stations[k];
        std::memset(&st, 0, sizeof st);
        st.kind = 2;
        st.number = numbers[k - 1];
        std::snprintf(st.name, sizeof st.name, "NO%d", st.number);
        st.addedDistance = 20.0 * k;
    }
    const std::string text = FormatRsnText();
    EXPECT_EQ(text.substr(0, 37), "       20.00000    2    0       NO0\r\n");
    ASSERT_TRUE(WriteFileBytes(Dir() / "wide.RSN", text));
    InitDataModel();
    ASSERT_EQ(ReadRsnFile(Dir() / "wide.ALG"), 0);
    EXPECT_TRUE(RecordedMessages().empty());
    ASSERT_EQ(g_stationCount, static_cast<int32_t>(std::size(numbers)));
    for (int32_t k = 1; k <= g_stationCount; ++k) {
        EXPECT_EQ(g_stations[k].number, numbers[k - 1]) << k;
        EXPECT_EQ(std::string(g_stations[k].name), "NO" + std::to_string(numbers[k - 1])) << k;
        EXPECT_EQ(g_stations[k].kind, 2) << k;
    }
}

// Any number in any of the route files' number columns: values of every size and sign, at a
// column's edge, on a rounding step and a hair beside it. The field keeps its width, reads
// back within what the column can show, and is printf's own "%*.*f" wherever that fits,
// save that a value shown as zero takes no sign (so too the plain fixed writer).
TEST_F(RouteFiles, FixedFieldsOfAnyNumberKeepTheirColumns) {
    std::mt19937_64 rng(79);
    std::uniform_real_distribution<double> unit(0, 1);
    const int columns[][2] = {{10, 3}, {12, 3}, {15, 4}, {15, 5}};  // those the files have
    const int count = testsupport::RandomCaseCount(20000);
    for (int k = 0; k < count; ++k) {
        const auto [width, precision] = columns[rng() % std::size(columns)];
        const double sign = rng() % 2 ? -1 : 1;
        double v = 0;
        switch (rng() % 4) {
            case 0:  // any size
                v = std::pow(10.0, -16 + 38 * unit(rng));
                break;
            case 1: {  // the column's edge, a hair either side
                const double edge = std::pow(10.0, width - precision - (precision > 0 ? 1 : 0) - (sign < 0 ? 1 : 0));
                v = edge * (1 + (unit(rng) - 0.5) * std::pow(10.0, -1.0 - 14 * unit(rng)));
                break;
            }
            case 2: {  // half a step of the last decimal, a hair either side
                const double step = std::pow(10.0, -precision);
                v = (std::floor(unit(rng) * 1e6) + 0.5) * step + (unit(rng) - 0.5) * std::pow(10.0, -15 * unit(rng)) * step;
                break;
            }
            default:  // near 1e6, as surveys are
                v = 1e6 * (1 + unit(rng) * 1e-3);
        }
        v *= sign;
        std::string out;
        AppendFixedField(out, v, width, precision);
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << v << " in " << width << "." << precision
                                        << ": [" << out << "]");
        ASSERT_EQ(out.size(), static_cast<size_t>(width));
        char printed[512];
        const int n = std::snprintf(printed, sizeof printed, "%*.*f", width, precision, v);
        if (n == width) {
            // printf's text, but a zero shows no sign.
            std::string expected = printed;
            const size_t minus = expected.find('-');
            if (minus != std::string::npos &&
                expected.find_first_not_of("0.", minus + 1) == std::string::npos)
                expected[minus] = ' ';
            EXPECT_EQ(out, expected);
            std::string plain;
            AppendFixed(plain, v, width, precision);
            EXPECT_EQ(plain, expected);
        }
        EXPECT_LE(std::fabs(std::strtod(out.c_str(), nullptr) - v), ColumnSlack(v, width, precision));
    }
}

namespace {
// The text's pieces up to and including each line holding `end` alone (CR LF after it), and
// the rest as the last piece.
std::vector<std::string> Blocks(const std::string& text, const std::string& end) {
    std::vector<std::string> blocks(1);
    for (const std::string& line : testsupport::LinesWithEnds(text)) {
        blocks.back() += line;
        if (line == end + "\r\n") blocks.emplace_back();
    }
    if (blocks.back().empty()) blocks.pop_back();
    return blocks;
}

// A byte-order mark in front: no route file has one, and its bytes fill a first column.
bool Bom(const std::string& bytes) { return bytes.rfind("\xEF\xBB\xBF", 0) == 0; }
}  // namespace

// The route files as their writers lay them out, damaged: cut at any byte, a byte changed,
// a NUL, a line doubled or dropped, line ends mixed, a byte-order mark. A read takes the
// whole lines and blocks the file still holds, each as the whole file gave it, or refuses
// it and keeps the route; mixed line ends read as the whole file.
TEST_F(RouteFiles, DamagedRouteFilesReadWhatTheyHoldOrKeepTheRoute) {
    const std::string alg = Read(kGoldenDir / "fixture.ALG"), yso = Read(kGoldenDir / "fixture.YSO"),
                      rsn = Read(kGoldenDir / "fixture.RSN");
    // Written plainly: a replacing write's flush to the disk would take most of the run.
    auto Write = [this](const std::string& name, const std::string& bytes) {
        const fs::path path = Dir() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    };
    // The route in use before each read: another route, so that a refusal shows.
    route_fixture::MakeComputedRoute();
    g_ipPoints[3].x += 1;
    g_plusStakes[2] = 7;
    g_stations[2].x += 1;
    const std::string oldAlgFile = FormatAlgText(), oldRsnFile = FormatRsnText();
    auto oldRoute = [&] {
        ASSERT_EQ(ReadAlgFile(Write("old.ALG", oldAlgFile)), 0);
        ClearRecordedMessages();
    };
    std::mt19937 random(6106);
    const int32_t damages = testsupport::RandomCaseCount(30);

    // .ALG: read whole, the text written back is the file; a cut read is the lines before it.
    oldRoute();
    const std::string oldAlg = FormatAlgText();
    ASSERT_EQ(ReadAlgFile(Write("whole.ALG", alg)), 0);
    ASSERT_EQ(FormatAlgText(), alg);
    auto readAlg = [&](const std::string& what, const std::string& bytes) {
        SCOPED_TRACE(what);
        oldRoute();
        const int32_t result = ReadAlgFile(Write("damaged.ALG", bytes));
        if (result == 0) return true;
        EXPECT_EQ(result, -2);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(FormatAlgText(), oldAlg);
        return false;
    };
    for (const size_t cut : testsupport::CutPlaces(alg.size(), testsupport::CutEnds(150), testsupport::RandomCaseCount(60), random)) {
        if (readAlg("cut at " + std::to_string(cut), alg.substr(0, cut))) {
            // A line cut only of its line end is whole.
            size_t end = cut;
            if (cut > 0 && alg[cut - 1] != '\n')
                while (end < alg.size() && (alg[end] == '\r' || alg[end] == '\n')) ++end;
            std::string lines = alg.substr(0, end);
            // What is left of a line that held only blanks so far is a blank line, skipped.
            const size_t lastLine = lines.rfind('\n') + 1;
            if (lines.find_first_not_of(' ', lastLine) == std::string::npos) lines.resize(lastLine);
            EXPECT_EQ(FormatAlgText(), lines) << "cut at " << cut;
        }
        if (HasFailure()) return;
    }
    for (int32_t k = 0; k < damages; ++k) {
        const testsupport::DamagedText d =
            testsupport::Damaged(alg, static_cast<testsupport::Damage>(k % int32_t(testsupport::Damage::kCount)), random);
        const bool read = readAlg(d.what, d.bytes);
        if (d.harmless && (read || !Bom(d.bytes))) {
            EXPECT_TRUE(read) << d.what;
            EXPECT_EQ(FormatAlgText(), alg) << d.what;
        }
        if (HasFailure()) return;
    }

    // .YSO beside the route file: each IP's block read whole or not at all.
    ResetRouteTestState();
    ASSERT_EQ(ReadAlgFile(Write("route.ALG", alg)), 0);
    const std::string routeOnly = FormatYsoText();
    ASSERT_EQ(ReadYsoFile(Write("route.YSO", yso)), 0);
    ASSERT_EQ(FormatYsoText(), yso);
    const std::vector<std::string> ysoBlocks = Blocks(yso, "_E"), routeBlocks = Blocks(routeOnly, "_E");
    ASSERT_EQ(ysoBlocks.size(), routeBlocks.size());
    ASSERT_EQ(static_cast<int32_t>(ysoBlocks.size()), g_ipPointCount);
    auto readYso = [&](const std::string& what, const std::string& bytes) {
        SCOPED_TRACE(what);
        ClearRecordedMessages();
        EXPECT_EQ(ReadAlgFile(Write("route.ALG", alg)), 0);
        const int32_t result = ReadYsoFile(Write("route.YSO", bytes));
        if (result == 0) return true;
        EXPECT_EQ(result, -2);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(FormatYsoText(), routeOnly);
        return false;
    };
    for (const size_t cut : testsupport::CutPlaces(yso.size(), testsupport::CutEnds(150), testsupport::RandomCaseCount(60), random)) {
        if (readYso("cut at " + std::to_string(cut), yso.substr(0, cut))) {
            // The blocks whole before the cut as the file gave them, those after it as the
            // route file left them; the one cut in its closing line may go either way.
            const std::vector<std::string> read = Blocks(FormatYsoText(), "_E");
            ASSERT_EQ(read.size(), ysoBlocks.size());
            size_t at = 0;
            for (size_t b = 0; b < ysoBlocks.size(); ++b) {
                const size_t end = at + ysoBlocks[b].size();
                const size_t lastLine = end - testsupport::LinesWithEnds(ysoBlocks[b]).back().size();
                if (cut >= end - 2) {
                    EXPECT_EQ(read[b], ysoBlocks[b]) << "cut at " << cut << ", block " << b;
                } else if (cut <= lastLine) {
                    EXPECT_EQ(read[b], routeBlocks[b]) << "cut at " << cut << ", block " << b;
                } else {
                    EXPECT_TRUE(read[b] == ysoBlocks[b] || read[b] == routeBlocks[b]) << "cut at " << cut << ", block " << b;
                }
                at = end;
            }
        }
        if (HasFailure()) return;
    }
    for (int32_t k = 0; k < damages; ++k) {
        const testsupport::DamagedText d =
            testsupport::Damaged(yso, static_cast<testsupport::Damage>(k % int32_t(testsupport::Damage::kCount)), random);
        const bool read = readYso(d.what, d.bytes);
        if (d.harmless && (read || !Bom(d.bytes))) {
            EXPECT_TRUE(read) << d.what;
            EXPECT_EQ(FormatYsoText(), yso) << d.what;
        }
        if (HasFailure()) return;
    }

    // .RSN: the station blocks whole before the cut, as the file gave them.
    ResetRouteTestState();
    ASSERT_EQ(ReadRsnFile(Write("stations.RSN", rsn)), 0);
    ASSERT_EQ(FormatRsnText(), rsn);
    const std::vector<std::string> rsnBlocks = Blocks(rsn, "E");
    auto readRsn = [&](const std::string& what, const std::string& bytes) {
        SCOPED_TRACE(what);
        EXPECT_EQ(ReadRsnFile(Write("stations.RSN", oldRsnFile)), 0);
        ClearRecordedMessages();
        const int32_t result = ReadRsnFile(Write("stations.RSN", bytes));
        if (result == 0) return true;
        EXPECT_EQ(result, -2);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(FormatRsnText(), oldRsnFile);
        return false;
    };
    for (const size_t cut : testsupport::CutPlaces(rsn.size(), testsupport::CutEnds(150), testsupport::RandomCaseCount(60), random)) {
        if (readRsn("cut at " + std::to_string(cut), rsn.substr(0, cut))) {
            // Every block whose stake lines are whole: the last one's E line may be cut away.
            std::string expected;
            size_t at = 0;
            for (const std::string& block : rsnBlocks) {
                at += block.size();
                if (block == "**\r\n" || at - 5 > cut) break;
                expected += block;
            }
            EXPECT_EQ(FormatRsnText(), expected + "**\r\n") << "cut at " << cut;
        }
        if (HasFailure()) return;
    }
    for (int32_t k = 0; k < damages; ++k) {
        const testsupport::DamagedText d =
            testsupport::Damaged(rsn, static_cast<testsupport::Damage>(k % int32_t(testsupport::Damage::kCount)), random);
        const bool read = readRsn(d.what, d.bytes);
        if (d.harmless && (read || !Bom(d.bytes))) {
            EXPECT_TRUE(read) << d.what;
            EXPECT_EQ(FormatRsnText(), rsn) << d.what;
        }
        if (HasFailure()) return;
    }
}

namespace {
// A value as typed with `decimals` decimals: the double nearest that decimal.
double Typed(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Every number of the parameter line and of the curve columns of the IP lines of each
// route file, as Python's float() reads the columns, against the values meant, in that
// order: the numbers that differ.
std::vector<std::string> ColumnsNotReadingBack(const std::vector<std::pair<fs::path, std::vector<double>>>& files,
                                               const fs::path& dir) {
    std::string args;
    for (size_t i = 0; i < files.size(); ++i) {
        const fs::path meantFile = dir / ("meant" + std::to_string(i) + ".txt");
        std::FILE* f = std::fopen(meantFile.c_str(), "wb");
        if (f == nullptr) return {"cannot write " + meantFile.string()};
        for (double v : files[i].second) std::fprintf(f, "%.17g\n", v);
        std::fclose(f);
        args += " '" + meantFile.string() + "' '" + files[i].first.string() + "'";
    }
    std::istringstream back(testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "for i in range(1, len(sys.argv), 2):\n"
        "  meant = [float(t) for t in open(sys.argv[i]).read().split()]\n"
        "  lines = open(sys.argv[i + 1], \"rb\").read().decode(\"latin-1\").split(\"\\r\\n\")\n"
        "  got = [float(lines[0][c:c + 10]) for c in range(0, 50, 10)]\n"
        "  for l in lines[1:]:\n"
        "    if l.startswith(\"++++++++\"): break\n"
        "    got += [float(l[c:c + 10]) for c in range(38, 78, 10)]\n"
        "  for k in range(max(len(meant), len(got))):\n"
        "    m = meant[k] if k < len(meant) else None\n"
        "    g = got[k] if k < len(got) else None\n"
        "    if m != g: print(sys.argv[i + 1], \"number\", k, \"meant\", repr(m), \"read\", repr(g))\n"
        "print(\"done\")\n"
        "'" + args).value_or(""));
    std::vector<std::string> bad;
    bool done = false;
    for (std::string line; std::getline(back, line);) {
        if (line == "done") done = true;
        else bad.push_back(line);
    }
    if (!done) bad.push_back("Python's output ended early");
    return bad;
}
}  // namespace

// A route whose clothoid is as long as the tolerance, or a hair (one unit of the typed
// decimal) longer or shorter, A typed with up to seven decimals on radii up to 1e6, with a
// BP chainage, interval and cut widths typed with four decimals and the IPs near 1e6: the
// route document keeps every typed value (as Python reads the columns) and the route read
// and computed again lays the same stations, whichever side of the tolerance the clothoid
// fell. Three decimals lost the hair: A 1.41421357 on R 200 (a clothoid 1.0000000e-2 m,
// tolerance 0.01) read as 1.414 gave a clothoid of 0.9997e-2 m and one station less.
TEST_F(RouteFiles, CurvesOnTheToleranceComeBackWithTheSameStations) {
    std::mt19937_64 rng(4471);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double radii[] = {200, 37.5, 1234.567, 99999.875, 999999.5, 1e6};
    const double tolerances[] = {0.01, 0.001, 0.005};
    const int32_t runs = testsupport::RandomCaseCount(24);
    int32_t merged = 0, apart = 0;
    std::vector<std::pair<fs::path, std::vector<double>>> written;
    for (int32_t run = 0; run < runs; ++run) {
        SCOPED_TRACE(FormatString("run %d", run));
        ResetRouteTestState();
        const double r = radii[rng() % std::size(radii)];
        const double tol = tolerances[rng() % std::size(tolerances)];
        // The decimals typed: as many as keep the text of A within nine or ten columns.
        const double exactA = std::sqrt(r * tol);
        int decimals = 4 + static_cast<int>(rng() % 4);
        while (decimals > 3 && FormatString("%.*f", decimals, exactA).size() > 10) --decimals;
        const double unit = std::pow(10.0, -decimals);
        const double a = Typed(exactA + static_cast<double>(static_cast<int>(rng() % 3) - 1) * unit, decimals);
        const bool both = rng() % 2;
        g_routeTolerance = tol;
        g_stationInterval = std::array<double, 3>{20, 10, Typed(uniform(5, 25), 4)}[rng() % 3];
        g_bpAddedDistance = Typed(uniform(-999, 99999), 4);
        g_leftCutWidth = Typed(uniform(0, 30), 4);
        g_rightCutWidth = Typed(uniform(0, 30), 4);
        g_stationNaming = static_cast<int32_t>(rng() % 2);
        g_clothoidNaming = static_cast<int32_t>(rng() % 2);
        g_outputSingleCurveSp = static_cast<int32_t>(rng() % 2);
        g_makeAuxStations = static_cast<int32_t>(rng() % 2);
        // A bend the radius fits into on legs of 100 and 150 m.
        const double turn = std::min(0.6, std::atan(60.0 / r));
        const double x0 = Typed(uniform(9e5, 1.1e6), 4), y0 = Typed(uniform(9e5, 1.1e6), 4);
        SetIps({{"BP", x0, y0},
                {"IP", x0 + 100, y0, r, a, both ? a : 0},
                {"EP", Typed(x0 + 100 + 150 * std::cos(turn), 4), Typed(y0 + 150 * std::sin(turn), 4)}});
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ASSERT_EQ(g_ipPoints[2].curveType, kCurveClothoid) << r << " " << a;
        (g_ipPoints[2].clothoid1.length < tol ? merged : apart) += 1;
        const std::vector<StationRecord> was(g_stations + 1, g_stations + 1 + g_stationCount);
        const std::vector<double> meant = {g_stationInterval, g_crossSectionInterval, g_leftCutWidth,
                                           g_rightCutWidth, g_bpAddedDistance, 0, 0, 0, 0,
                                           r, a, both ? a : 0, 0, 0, 0, 0, 0};
        const fs::path alg = Dir() / FormatString("t%d.ALG", run);
        ASSERT_TRUE(WriteRouteDocument(alg, nullptr));
        written.emplace_back(alg, meant);
        InitDataModel();
        ReadRouteDocument(alg);
        g_routeTolerance = tol;
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ASSERT_EQ(g_stationCount, static_cast<int32_t>(was.size())) << "R " << r << " A " << a << " tolerance " << tol;
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& got = g_stations[j];
            const StationRecord& want = was[static_cast<size_t>(j - 1)];
            EXPECT_STREQ(got.name, want.name) << j;
            EXPECT_EQ(got.kind, want.kind) << want.name;
            EXPECT_EQ(got.addedDistance, want.addedDistance) << want.name;
            EXPECT_EQ(got.x, want.x) << want.name;
            EXPECT_EQ(got.y, want.y) << want.name;
            EXPECT_EQ(got.leftX, want.leftX) << want.name;
            EXPECT_EQ(got.rightY, want.rightY) << want.name;
        }
        if (HasFailure()) return;
    }
    EXPECT_EQ(ColumnsNotReadingBack(written, Dir()), std::vector<std::string>{});
    // Both sides of the tolerance were drawn.
    EXPECT_GT(merged, 0);
    EXPECT_GT(apart, 0);
}

// The main-point chainages of the route read back against those of `was`, to the station
// file's five decimals, and `ulps` units of the chainage's last place beyond them.
void ExpectMainPointsBack(const std::vector<IpPoint>& was, double ulps = 0) {
    ASSERT_EQ(g_ipPointCount, static_cast<int32_t>(was.size()));
    for (int32_t i = 2; i < g_ipPointCount; ++i) {
        const IpPoint& got = g_ipPoints[i];
        const IpPoint& want = was[static_cast<size_t>(i - 1)];
        for (const auto& [back, meant] : {std::pair{got.ka1Distance, want.ka1Distance}, {got.ke1Distance, want.ke1Distance},
                                          {got.ke2Distance, want.ke2Distance}, {got.ka2Distance, want.ka2Distance}})
            EXPECT_NEAR(back, meant, 5e-6 + ulps * std::fabs(meant) * 0x1p-52)
                << "IP " << i << " BP at " << FormatString("%.9f", g_bpAddedDistance);
    }
}

// The same near chainage 1e6 and past it, where the curve-element file's ten columns keep
// three decimals or fewer (1000209.37 for KE1 at 1000209.365882): each main point comes
// back at its station's chainage, the station file's five decimals, as before below 1e5.
// A BP chainage that itself does not fit its column is told at the save, and the route
// computes from what was written.
TEST_F(RouteFiles, MainPointChainagesNearAMillionComeBackWithTheirStations) {
    for (const double bp : {999000.123456, 999999.999, 999999.9999999, 1e6, 1e6 + 0.123456, 1234567.891234,
                            -999999.12345, 99999.99999, 12345678.1234}) {
        SCOPED_TRACE(FormatString("BP at %.9f", bp));
        ResetRouteTestState();
        route_fixture::MakeComputedRoute();
        g_bpAddedDistance = bp;
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ASSERT_TRUE(WriteRouteDocument(Dir() / "m.ALG", nullptr));
        // The route as it reads back: the chainages of its stations and main points, which
        // the station file's five decimals may leave a unit of the last place beyond.
        InitDataModel();
        ReadAlgFile(Dir() / "m.ALG");
        CalcRoute();
        const std::vector<IpPoint> was(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        ASSERT_TRUE(WriteRouteDocument(Dir() / "m.ALG", nullptr));
        InitDataModel();
        ClearRecordedMessages();
        ReadRouteDocument(Dir() / "m.ALG");
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ExpectMainPointsBack(was, 4);
    }
}

// Every ten-column value of the route file drawn at the column's edges: typed with up to
// eight decimals near 1e6, 1e9 and 1e-7, exactly ten characters wide and a hair (one more
// decimal, 1e-9) beyond. The ones Python's float() does not read back from the saved
// columns are the ones the user is told of, each with the text written, and no others.
// Before, a BP chainage of 999999.1234 was saved as 999999.123 without a word.
TEST_F(RouteFiles, ValuesTheRouteFileCannotHoldAreNamedWhenSaved) {
    std::mt19937_64 rng(7311);
    const auto draw = [&rng]() {
        const double sign = rng() % 4 == 0 ? -1 : 1;
        const int decimals = static_cast<int>(rng() % 9);
        const double scale = std::pow(10.0, decimals);
        switch (rng() % 5) {
            case 0: return sign * std::round((999999 + static_cast<double>(rng() % 1000) / 1000) * scale) / scale;
            case 1: return sign * std::round(std::pow(10.0, static_cast<double>(rng() % 11)) * 1.2345678912 * scale) / scale;
            case 2: return sign * std::pow(10.0, -static_cast<double>(rng() % 9));
            case 3: return sign * (999999.123 + (rng() % 2 ? 1e-9 : 0));
            default: return 0.0;
        }
    };
    const char* const names[] = {"縦断測点の間隔", "横断間隔", "左横断切り出し幅", "右横断切り出し幅", "ＢＰの追加距離"};
    const char* const curve[] = {"半径", "パラメータ１", "パラメータ２", "第２半径"};
    const int32_t runs = testsupport::RandomCaseCount(12);
    std::vector<std::pair<fs::path, std::vector<double>>> written;
    std::vector<std::set<std::string>> told;
    std::vector<std::vector<std::string>> fieldNames;
    for (int32_t run = 0; run < runs; ++run) {
        ResetRouteTestState();
        SetIps({{"BP", 1000, 2000}, {"IP", 1100, 2000}, {"EP", 1100, 2100}});
        std::vector<double*> fields = {&g_stationInterval, &g_crossSectionInterval, &g_leftCutWidth, &g_rightCutWidth,
                                       &g_bpAddedDistance};
        std::vector<std::string> fieldName(std::begin(names), std::end(names));
        for (int32_t i = 1; i <= 3; ++i) {
            IpPoint& ip = g_ipPoints[i];
            for (double* v : {&ip.radius, &ip.a1, &ip.a2, &ip.radius2}) fields.push_back(v);
            for (const char* c : curve) fieldName.push_back(std::string(ip.name) + " の" + c);
        }
        std::vector<double> meant;
        for (double* v : fields) meant.push_back(*v = draw());
        const fs::path alg = Dir() / FormatString("edge%d.ALG", run);
        ClearRecordedMessages();
        ASSERT_TRUE(WriteRouteDocument(alg, nullptr));
        std::set<std::string> names;
        for (const RecordedMessage& m : RecordedMessages()) {
            std::istringstream lines(m.text);
            for (std::string line; std::getline(lines, line);) {
                const size_t arrow = line.find(" → ");
                if (arrow == std::string::npos) continue;
                const size_t typedAt = line.rfind(' ', arrow - 1);
                const std::string name = line.substr(0, typedAt), typed = line.substr(typedAt + 1, arrow - typedAt - 1);
                const auto f = std::find(fieldName.begin(), fieldName.end(), name);
                ASSERT_NE(f, fieldName.end()) << line;
                // The value as it was, in digits that give it back.
                double back = 0;
                EXPECT_TRUE(ParseNumberField(typed, &back) && back == meant[size_t(f - fieldName.begin())]) << line;
                names.insert(name);
            }
        }
        written.emplace_back(alg, meant);
        told.push_back(names);
        fieldNames.push_back(fieldName);
    }
    // The witness: each field Python reads otherwise than meant.
    std::vector<std::set<std::string>> differ(told.size());
    for (const std::string& line : ColumnsNotReadingBack(written, Dir())) {
        std::istringstream words(line);
        std::string file, number;
        size_t k = 0;
        ASSERT_TRUE(words >> file >> number >> k) << line;
        const auto at = std::find_if(written.begin(), written.end(), [&](const auto& w) { return w.first.string() == file; });
        ASSERT_NE(at, written.end()) << line;
        const size_t run = size_t(at - written.begin());
        ASSERT_LT(k, fieldNames[run].size()) << line;
        differ[run].insert(fieldNames[run][k]);
    }
    size_t cut = 0;
    for (size_t run = 0; run < told.size(); ++run) {
        EXPECT_EQ(told[run], differ[run]) << written[run].first;
        cut += differ[run].size();
    }
    EXPECT_GT(cut, 0u);
}

// A computed route whose BP chainage is typed with up to six decimals puts its main points
// at chainages of every decimal: the route document gives them back within the stations'
// five decimals, where the curve-element file's three moved them up to half a millimetre
// (KA1 at 259.2424 came back as 259.242) and the reports showed other chainages after the
// route was opened again.
TEST_F(RouteFiles, MainPointChainagesComeBackWithTheirStations) {
    std::mt19937_64 rng(5903);
    const int32_t runs = testsupport::RandomCaseCount(12);
    for (int32_t run = 0; run < runs; ++run) {
        SCOPED_TRACE(FormatString("run %d", run));
        ResetRouteTestState();
        route_fixture::MakeComputedRoute();
        const int decimals = 3 + static_cast<int>(rng() % 4);
        g_bpAddedDistance = Typed(std::uniform_real_distribution<double>(-99, 999)(rng), decimals);
        CalcRoute();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        const std::vector<IpPoint> was(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        ASSERT_TRUE(WriteRouteDocument(Dir() / "m.ALG", nullptr));
        InitDataModel();
        ReadRouteDocument(Dir() / "m.ALG");
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ExpectMainPointsBack(was);
        // Each main point where its station stands (the station file's five decimals).
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& st = g_stations[j];
            double IpPoint::*const field = st.kind == kStationKa1   ? &IpPoint::ka1Distance
                                           : st.kind == kStationKe1 ? &IpPoint::ke1Distance
                                           : st.kind == kStationKe2 ? &IpPoint::ke2Distance
                                           : st.kind == kStationKa2 ? &IpPoint::ka2Distance
                                                                    : nullptr;
            if (field == nullptr) continue;
            double nearest = 1e300;
            for (int32_t i = 2; i < g_ipPointCount; ++i)
                nearest = std::min(nearest, std::fabs(g_ipPoints[i].*field - st.addedDistance));
            EXPECT_LE(nearest, 1e-5) << st.name;
        }
    }
}

// Curve elements, angles and main points on and a hair beside what the curve-element
// file's decimals show as zero are written "0.00000" and "0.0000" (as Python's float()
// reads them), never "-0.00000", which some readers take as a value of its own.
TEST_F(RouteFiles, CurveElementFileShowsZeroWithoutASign) {
    std::mt19937_64 rng(3319);
    std::vector<std::string> texts;
    const int32_t count = testsupport::RandomCaseCount(20);
    const int32_t types[] = {kCurveClothoid, kCurveCircle, kCurveNone, kCurveEgg};
    for (int32_t n = 0; n < count; ++n) {
        ResetRouteTestState();
        g_ipPointCount = 6;
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            IpPoint& ip = g_ipPoints[i];
            std::memset(&ip, 0, sizeof ip);
            std::snprintf(ip.name, sizeof ip.name, "IP");
            ip.number = i;
            ip.curveType = i == 1 ? kCurveBp : i == g_ipPointCount ? kCurveEp : types[(i + n) % 4];
            ip.turnSide = static_cast<int32_t>(rng() % 3);
            double* const fields[] = {&ip.x, &ip.y, &ip.radius, &ip.a1, &ip.a2, &ip.addedDistance, &ip.ia,
                                      &ip.curveLength, &ip.arcAngle, &ip.arcTangentLength, &ip.arcLength,
                                      &ip.arcSecant, &ip.legLength, &ip.ka1X, &ip.ka1Y, &ip.ke1X, &ip.ke1Y,
                                      &ip.ke2X, &ip.ke2Y, &ip.ka2X, &ip.ka2Y};
            for (double* f : fields) *f = testsupport::DrawNearPrintedZeroAt(rng, 4 + static_cast<int>(rng() % 2));
            for (ClothoidElements* c : {&ip.clothoid1, &ip.clothoid2})
                for (double* f : {&c->length, &c->shift, &c->xm, &c->x, &c->y, &c->chord, &c->shortTangent,
                                  &c->longTangent, &c->tangentToIp, &c->tau, &c->sigma})
                    *f = testsupport::DrawNearPrintedZeroAt(rng, 4 + static_cast<int>(rng() % 2));
        }
        texts.push_back(FormatYsoText());
    }
    EXPECT_EQ(testsupport::SignedZeroFields(texts, Dir()), std::vector<std::string>{});
}

// The fifteen-column fields of the route file (IP X and Y, the two extensions, the plus
// stakes) drawn at the edges: placed by the mouse (every bit of the double), typed with up
// to nine decimals, a hair beside, near 1e6 and small. As Python's float() reads the
// columns, each comes back exactly, or as near as fourteen columns hold it and to the five
// decimals shown with a blank still before it, or the save names it in its one message.
// Five fixed decimals wrote an IP placed at 123456.1234567 as 123456.12346 without a word.
TEST_F(RouteFiles, WideColumnsGiveTheValueBackOrNameIt) {
    std::mt19937_64 rng(9157);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto draw = [&](int32_t k) {
        const double bases[] = {123456.1234567, 999999.99999, 1e6, 0.0, 12.5, 99999999.99999, 1e9 + 0.25};
        double v = bases[rng() % std::size(bases)];
        switch (k % 5) {
            case 0: break;                                            // as it stands
            case 1: v += uniform(-1000, 1000); break;                 // placed by the mouse
            case 2: v = Typed(v + uniform(-1000, 1000), static_cast<int>(rng() % 10)); break;
            case 3: v += std::array<double, 4>{1e-15, 1e-9, 1e-6, 1e-3}[rng() % 4] * 1e6 / (1 + std::fabs(v)); break;
            default: v = std::nextafter(v, rng() % 2 ? 2e9 : -2e9); break;
        }
        return rng() % 4 == 0 ? -v : v;
    };
    const int32_t runs = testsupport::RandomCaseCount(12);
    int32_t givenBack = 0, nearest = 0, namedCount = 0;
    struct WrittenRun {
        fs::path path;
        std::vector<std::pair<std::string, double>> fields;
        std::string told;
    };
    std::vector<WrittenRun> written;
    for (int32_t run = 0; run < runs; ++run) {
        SCOPED_TRACE(FormatString("run %d", run));
        ResetRouteTestState();
        std::vector<IpInput> ips;
        std::vector<std::string> names;
        names.reserve(8);  // SetIps takes the names' texts
        const int32_t ipCount = 2 + static_cast<int32_t>(rng() % 4);
        for (int32_t i = 0; i < ipCount; ++i) {
            names.push_back(FormatString("I%d", i + 1));
            ips.push_back({names.back().c_str(), run == 0 && i == 0 ? 123456.1234567 : draw(run + i),
                           draw(run + 2 * i + 1)});
        }
        SetIps(ips);
        g_epForwardDistance = std::fabs(draw(run + 3));
        g_bpBackDistance = std::fabs(draw(run + 4));
        g_plusStakeCount = static_cast<int32_t>(rng() % 4);
        for (int32_t s = 1; s <= g_plusStakeCount; ++s) g_plusStakes[s] = std::fabs(draw(run + s));
        std::vector<std::pair<std::string, double>> fields;
        for (int32_t i = 1; i <= ipCount; ++i) {
            fields.emplace_back(FormatString("I%d の%s", i, "X座標"), g_ipPoints[i].x);
            fields.emplace_back(FormatString("I%d の%s", i, "Y座標"), g_ipPoints[i].y);
        }
        fields.emplace_back("ＥＰ＋測点距離", g_epForwardDistance);
        fields.emplace_back("ＢＰ－測点距離", g_bpBackDistance);
        for (int32_t s = 1; s <= g_plusStakeCount; ++s)
            fields.emplace_back(FormatString("プラス杭 %d", s), g_plusStakes[s]);

        const fs::path alg = Dir() / FormatString("w%d.ALG", run);
        ClearRecordedMessages();
        ASSERT_EQ(WriteAlgFile(alg), -1);
        EXPECT_LE(RecordedMessages().size(), 1u);
        written.push_back({alg, fields, RecordedMessages().empty() ? "" : RecordedMessages()[0].text});
    }
    // Per field of each file: the number in its columns and whether a blank stands before it.
    std::string args;
    for (const WrittenRun& r : written) args += " '" + r.path.string() + "'";
    std::istringstream witness(testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "def show(l, c): print(repr(float(l[c:c + 15])), int(c == 0 or l[c] == \" \"))\n"
        "for path in sys.argv[1:]:\n"
        "  lines = open(path, \"rb\").read().decode(\"latin-1\").split(\"\\r\\n\")\n"
        "  k = 1\n"
        "  while not lines[k].startswith(\"++++++++\"):\n"
        "    show(lines[k], 8)\n"
        "    show(lines[k], 23)\n"
        "    k += 1\n"
        "  show(lines[k], 8)\n"
        "  show(lines[k + 1], 8)\n"
        "  for l in lines[k + 2:]:\n"
        "    if l: show(l, 0)\n"
        "'" + args).value_or(""));
    for (size_t run = 0; run < written.size(); ++run) {
        SCOPED_TRACE(FormatString("run %zu", run));
        const std::string& told = written[run].told;
        bool anyNamed = false;
        for (const auto& [name, meant] : written[run].fields) {
            std::string text;
            int blank = 0;
            ASSERT_TRUE(witness >> text >> blank) << "Python's output ended early at " << name;
            const double read = std::strtod(text.c_str(), nullptr);
            const double error = std::fabs(read - meant);
            const bool named = told.find("\n" + name + " ") != std::string::npos;
            anyNamed = anyNamed || named;
            SCOPED_TRACE(name + " meant " + FormatString("%.17g", meant) + " read " + text);
            if (error <= 0.5e-5) {
                EXPECT_FALSE(named);
                EXPECT_LE(error, ColumnSlack(meant, 14, 14));
                if (ColumnSlack(meant, 14, 14) <= 0.5e-5) {
                    EXPECT_EQ(blank, 1);
                }
                (error == 0 ? givenBack : nearest) += 1;
            } else {
                ++namedCount;
                EXPECT_TRUE(named);
                EXPECT_LE(error, ColumnSlack(meant, 15, 15));
            }
        }
        EXPECT_EQ(anyNamed, !told.empty()) << told;
        if (HasFailure()) return;
    }
    // Every answer was drawn.
    EXPECT_GT(givenBack, 0);
    EXPECT_GT(nearest, 0);
    EXPECT_GT(namedCount, 0);
}

// IP names are typed up to seven bytes; the route file keeps five, cut before a character
// it would split. Each name the file gives back otherwise is named when saved, with what
// was written, and no other: before, "IP-10A" came back as "IP-10" without a word.
TEST_F(RouteFiles, IpNamesTheRouteFileCutAreNamedWhenSaved) {
    struct Case {
        const char* name;  // UTF-8, typed
        const char* kept;  // as the file gives it back
    };
    const Case cases[] = {
        {"ABCDE", "ABCDE"}, {"IP-10A", "IP-10"}, {"ABCDEFG", "ABCDE"}, {"A交点", "A交点"},
        {"AB交点", "AB交"}, {"交点Ａ", "交点"},     {"交点A", "交点A"},    {"AB  ", "AB"},
        {"ABCDE  ", "ABCDE"}, {"", ""},
    };
    ResetRouteTestState();
    const int32_t n = static_cast<int32_t>(std::size(cases));
    for (int32_t i = 1; i <= n; ++i) {
        IpPoint& ip = g_ipPoints[i];
        std::memset(&ip, 0, sizeof ip);
        const std::string name = Utf8ToCp932(cases[i - 1].name);
        ASSERT_LT(name.size(), sizeof ip.name);
        std::memcpy(ip.name, name.data(), name.size());
        ip.number = i;
        ip.x = 100.0 * i;
        ip.y = 50.0 * (i % 2);
    }
    g_ipPointCount = n;
    const fs::path alg = Dir() / "names.ALG";
    ClearRecordedMessages();
    ASSERT_EQ(WriteAlgFile(alg), -1);
    std::string told;
    for (const RecordedMessage& m : RecordedMessages()) told += m.text;
    ASSERT_EQ(ReadAlgFile(alg), 0);
    ASSERT_EQ(g_ipPointCount, n);
    for (int32_t i = 1; i <= n; ++i) {
        const Case& c = cases[i - 1];
        EXPECT_EQ(Cp932ToUtf8(g_ipPoints[i].name), c.kept) << c.name;
        std::string typed = c.name;
        while (!typed.empty() && typed.back() == ' ') typed.pop_back();
        const std::string line = std::string("ＩＰ名 ") + typed + " → " + c.kept + "\n";
        EXPECT_EQ(told.find(line) != std::string::npos, typed != c.kept) << c.name << "\n" << told;
    }
}
