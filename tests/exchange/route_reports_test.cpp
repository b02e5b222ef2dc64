// Curve-element and station reports: exact lines of a circle page, one page per IP with
// BP and EP only on the first and last, clothoid and circle blocks aligned, angle texts,
// CP932-safe station name cuts, CR LF files and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "../support/file_size_limit.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "exchange/route_reports.h"
#include "import_test_support.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/curve_report.h"
#include "route/route_calc.h"
#include "route/alg_file.h"
#include "route/route_data.h"
#include "route/route_text.h"
#include "section/section_defaults.h"
#include "../support/test_data.h"

namespace {

using importtest::ImportFixture;

class RouteReports : public ImportFixture {
protected:
    static IpPoint& SetIp(int32_t i, const char* name, int32_t number, double x, double y, int32_t type) {
        IpPoint& ip = g_ipPoints[i];
        ip = IpPoint{};
        std::strcpy(ip.name, name);
        ip.number = number;
        ip.x = x;
        ip.y = y;
        ip.curveType = type;
        return ip;
    }
    // BP - IP1 (circle only, right) - EP.
    static void CircleRoute() {
        g_ipPointCount = 3;
        SetIp(1, "BP", 0, 0, 0, kCurveBp);
        IpPoint& ip = SetIp(2, "IP", 1, 100, 50, kCurveCircle);
        ip.turnSide = 1;
        ip.ia = 45.3012;
        ip.radius = 100;
        ip.curveLength = 78.5;
        ip.legLength = 111.8034;
        ip.arcTangentLength = 41.9;
        ip.arcLength = 78.5;
        ip.arcSecant = 8.2;
        ip.ke1Distance = 70, ip.ke1X = 60, ip.ke1Y = 30;
        ip.ke2Distance = 148.5, ip.ke2X = 150, ip.ke2Y = 50;
        IpPoint& ep = SetIp(3, "EP", 2, 300, 50, kCurveEp);
        ep.legLength = 200;
        ep.addedDistance = 310;
    }
    // BP, `ips` IPs of the given curve types, EP.
    static void Route(const std::vector<int32_t>& types) {
        g_ipPointCount = static_cast<int32_t>(types.size()) + 2;
        SetIp(1, "BP", 0, 0, 0, kCurveBp);
        for (size_t k = 0; k < types.size(); ++k) {
            IpPoint& ip = SetIp(static_cast<int32_t>(k) + 2, "IP", static_cast<int32_t>(k) + 1, 10.0 * (k + 1), 5, types[k]);
            ip.ia = 5.0730;
            ip.ke1Distance = 11, ip.ke2Distance = 22;
        }
        SetIp(g_ipPointCount, "EP", 0, 99, 0, kCurveEp);
    }
    static std::vector<std::string> Pages(const std::string& text) {
        std::vector<std::string> pages;
        size_t from = 0, ff;
        while ((ff = text.find('\f', from)) != std::string::npos) {
            pages.push_back(text.substr(from, ff - from));
            from = ff + 1;
        }
        EXPECT_EQ(from, text.size()) << "bytes after the last form feed";
        return pages;
    }
    static std::vector<std::string> Lines(const std::string& page) {
        std::vector<std::string> lines;
        size_t from = 0, lf;
        while ((lf = page.find('\n', from)) != std::string::npos) {
            lines.push_back(page.substr(from, lf - from));
            from = lf + 1;
        }
        EXPECT_EQ(from, page.size()) << "a page ends with its line end";
        return lines;
    }
};

TEST_F(RouteReports, CirclePageExactly) {
    CircleRoute();
    const std::string pad(51, ' ');
    const std::string want =
        "     [曲線 諸元]  IP1       (R)\n"
        "     IA= 45-30-12  R= 100.00000  A1=   0.00000  A2=   0.00000  CL=  78.50000\n"
        "     BP        X=     0.00000  Y=     0.00000                 SP=     0.00000\n"
        "     IP   1    X=   100.00000  Y=    50.00000  距離= 111.80340\n"
        "     EP        X=   300.00000  Y=    50.00000  距離= 200.00000  SP=   310.00000\n"
        "     [曲線 要素]                                        単曲線\n"
        "\n" +
        pad + "ＴＬ  41.90000\n" + pad + "ＣＬ  78.50000\n" + pad + "ＳＬ   8.20000\n" +
        "\n\n\n\n\n\n\n"
        "     [曲線主要点]\n"
        "                    BC  SP=  70.00000  X=    60.00000  Y=    30.00000\n"
        "                    EC  SP= 148.50000  X=   150.00000  Y=    50.00000\n"
        "\n\f";
    EXPECT_EQ(Cp932ToUtf8(CurveElementReport()), want);

    // The file is the same text with CR LF.
    const auto path = m_dir / "c.TXT";
    ASSERT_EQ(WriteCurveElementText(path), 0);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    std::string crlf;
    for (char ch : Utf8ToCp932(want)) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    EXPECT_EQ(bytes, crlf);
}

TEST_F(RouteReports, OnePagePerIpWithBpFirstAndEpLast) {
    struct Case {
        std::vector<int32_t> types;
    };
    const Case cases[] = {{{kCurveNone}}, {{kCurveCircle, kCurveClothoid}}, {{kCurveEgg, kCurveNone, kCurveCircle, kCurveClothoid}}};
    g_clothoidNaming = 0;
    for (const Case& c : cases) {
        Route(c.types);
        const std::vector<std::string> pages = Pages(Cp932ToUtf8(CurveElementReport()));
        ASSERT_EQ(static_cast<int32_t>(pages.size()), g_ipPointCount - 2);
        for (size_t p = 0; p < pages.size(); ++p) {
            const std::vector<std::string> lines = Lines(pages[p]);
            ASSERT_GE(lines.size(), 5u);
            EXPECT_EQ(lines[2].rfind("     BP        X=", 0) == 0, p == 0) << p;
            EXPECT_EQ(lines[2].empty(), p != 0) << p;
            EXPECT_EQ(lines[4].rfind("     EP        X=", 0) == 0, p + 1 == pages.size()) << p;
            EXPECT_EQ(lines[4].empty(), p + 1 != pages.size()) << p;
            // The curve block by the type: none, or sixteen lines.
            const int32_t type = c.types[p];
            EXPECT_EQ(lines.size(), type == kCurveNone ? 5u : 21u) << p;
            EXPECT_NE(lines[1].find("IA=  5-07-30  R="), std::string::npos) << lines[1];
            if (type != kCurveNone) {
                // Both blocks put the circle's main points on the same lines.
                EXPECT_EQ(lines[18].substr(0, 30), "                    BC  SP=  1") << p;
                EXPECT_EQ(lines[19].substr(0, 30), "                    EC  SP=  2") << p;
            }
        }
    }
}

TEST_F(RouteReports, ClothoidBlockAndNaming) {
    Route({kCurveClothoid});
    IpPoint& ip = g_ipPoints[2];
    ip.clothoid1.x = 49.9, ip.clothoid2.x = 48;
    ip.arcAngle = 30.152;
    ip.clothoid1.tau = 14.193, ip.clothoid2.tau = 8.0005;
    ip.ka1Distance = 5;
    struct Case {
        int32_t naming;
        const char* first;
        const char* last;
    };
    for (const Case& c : {Case{0, "     [曲線主要点]  BTC  SP=   5.00000", "                   ETC  SP="},
                          Case{1, "     [曲線主要点]  KA1  SP=   5.00000", "                   KA2  SP="}}) {
        g_clothoidNaming = c.naming;
        const std::vector<std::string> lines = Lines(Pages(Cp932ToUtf8(CurveElementReport())).at(0));
        ASSERT_EQ(lines.size(), 21u);
        EXPECT_EQ(lines[5], "     [曲線 要素]      第一曲線       第二曲線           単曲線");
        EXPECT_EQ(lines[6], "                 Ｘ     49.90000       48.00000     I    30-15-20");
        EXPECT_EQ(lines[15], "                 τ     14-19-30        8-00-05");
        EXPECT_EQ(lines[17].substr(0, std::strlen(c.first)), c.first);
        EXPECT_EQ(lines[20].substr(0, std::strlen(c.last)), c.last);
    }
    g_clothoidNaming = 0;
}

// Egg sections narrowing from BP and widening into EP, turning either way: in both curve
// reports (the file and the window) the main-point rows of the circle's start and end give
// the egg's own start and end, where a clothoid from R to R2, integrated here in long
// double from the route's tangent at its fixed end, puts them. Before, those rows gave the
// centres of the two circles, R and R2 away from the road.
TEST_F(RouteReports, EggMainPointsLieOnTheRoad) {
    using Real = long double;
    // From (x, y) heading `theta`, s metres of a curve whose curvature runs from k0 to k1.
    auto run = [](Real x, Real y, Real theta, Real k0, Real k1, Real s, Real* ox, Real* oy, Real* otheta) {
        const int n = 2000;
        const Real h = s / n;
        auto heading = [&](Real u) { return theta + k0 * u + (k1 - k0) * u * u / (2 * s); };
        Real sx = 0, sy = 0;
        for (int i = 0; i <= n; ++i) {
            const Real w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            sx += w * std::cos(heading(i * h));
            sy += w * std::sin(heading(i * h));
        }
        *ox = x + sx * h / 3, *oy = y + sy * h / 3, *otheta = heading(s);
    };
    const Real kPi = 3.14159265358979323846264338327950288L;
    // Radii far apart on a short clothoid, and close on a long one, whose ends lie tens of
    // radians along it: tau = A^2 / (2 R^2) then takes over nine characters in degrees.
    struct Shape {
        double large, small, a;
    };
    for (const Shape shape : {Shape{300, 150, 120}, Shape{101, 100, 800}})
    for (const bool narrowing : {true, false}) {
        for (const double turn : {1.0, -1.0}) {
            SCOPED_TRACE(std::string(narrowing ? "narrowing" : "widening") + (turn > 0 ? " right" : " left") +
                         " A " + std::to_string(shape.a));
            const double r = narrowing ? shape.large : shape.small, r2 = narrowing ? shape.small : shape.large,
                         a = shape.a;
            const Real length = std::fabs(Real(a) * a / r2 - Real(a) * a / r);
            const Real k0 = turn / r, k1 = turn / r2;
            Real sx, sy, st, ex, ey, et;
            if (narrowing) {
                sx = 1e6 + 0.25, sy = 1e6 - 0.75, st = 0.7;
                run(sx, sy, st, k0, k1, length, &ex, &ey, &et);
            } else {
                ex = 1e6 + 0.25, ey = 1e6 - 0.75, et = 0.7;
                Real bt;
                run(ex, ey, et + kPi, -k1, -k0, length, &sx, &sy, &bt);
                st = bt - kPi;
            }
            const Real t = ((ex - sx) * std::sin(et) - (ey - sy) * std::cos(et)) / std::sin(et - st);
            InitDataModel();
            ClearRecordedMessages();
            g_routeTolerance = 0.01;
            g_stationInterval = 20;
            g_ipPointCount = 3;
            IpPoint& bp = SetIp(1, "BP", 0, narrowing ? double(sx) : double(sx - 50 * std::cos(st)),
                                narrowing ? double(sy) : double(sy - 50 * std::sin(st)), kCurveBp);
            IpPoint& ip = SetIp(2, "IP", 1, double(sx + t * std::cos(st)), double(sy + t * std::sin(st)), kCurveBp);
            ip.radius = r, ip.radius2 = r2, ip.a1 = a;
            SetIp(3, "EP", 2, narrowing ? double(ex + 50 * std::cos(et)) : double(ex),
                  narrowing ? double(ey + 50 * std::sin(et)) : double(ey), kCurveEp);
            (void)bp;
            CalcRoute();
            ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
            ASSERT_EQ(g_ipPoints[2].curveType, kCurveEgg);
            g_currentIp = 2;
            for (const std::string& report : {Cp932ToUtf8(CurveElementReport()), Cp932ToUtf8(CurveReportText(2))}) {
                // The rows of the circle's start and end: "KE1"/"BC" and "KE2"/"EC" with SP, X and Y.
                int32_t rows = 0;
                for (const std::string& line : Lines(report.back() == '\f' ? report.substr(0, report.size() - 1) : report)) {
                    // The window's rows are spaced with ideographic blanks.
                    auto has = [&](const char* name) {
                        return line.find(std::string(name) + "  SP=") != std::string::npos ||
                               line.find(std::string(name) + "\u3000SP=") != std::string::npos;
                    };
                    const bool start = has("BC") || has("KE1"), end = has("EC") || has("KE2");
                    if (!start && !end) continue;
                    auto number = [&](const char* label) {
                        const size_t at = line.find(label) + 2;
                        const size_t stop = line.find_first_not_of(" 0123456789.-", at);
                        double v = 0;
                        EXPECT_TRUE(ParseNumberField(line.substr(at, stop == std::string::npos ? stop : stop - at), &v)) << line;
                        return v;
                    };
                    const double x = number("X="), y = number("Y=");
                    EXPECT_NEAR(x, double(start ? sx : ex), 1e-4) << line;
                    EXPECT_NEAR(y, double(start ? sy : ey), 1e-4) << line;
                    ++rows;
                }
                EXPECT_EQ(rows, 2);
            }
            // The tau row of either report gives each end's whole angle, in degrees that of
            // A^2 / (2 R^2), its seconds not cut.
            const auto tauDegrees = [&](double radius) {
                return long(std::floor(double(Real(a) * a / (2 * Real(radius) * radius) * 180 / kPi)));
            };
            std::vector<long> want = {tauDegrees(r), tauDegrees(r2)};
            std::sort(want.begin(), want.end());
            for (const std::string& report : {Cp932ToUtf8(CurveElementReport()), Cp932ToUtf8(CurveReportText(2))}) {
                const size_t at = report.find("τ");
                ASSERT_NE(at, std::string::npos) << report;
                const std::string row = report.substr(at, report.find('\n', at) - at);
                const std::regex dms("(-?[0-9]+)-[0-9]{2}-[0-9]{2}(?![0-9])");
                std::vector<long> degrees;
                for (auto m = std::sregex_iterator(row.begin(), row.end(), dms); m != std::sregex_iterator(); ++m)
                    degrees.push_back(std::stol((*m)[1].str()));
                std::sort(degrees.begin(), degrees.end());
                EXPECT_EQ(degrees, want) << row;
            }
        }
    }
}

TEST_F(RouteReports, StationListCutsNamesOnCharacterBoundaries) {
    struct Case {
        std::string name;  // CP932
        std::string column;
    };
    const std::string soku = Utf8ToCp932("測");
    const Case cases[] = {
        {"NO.1", "NO.1        "},
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJK" + soku, "ABCDEFGHIJK "},   // the character would straddle column 12
        {"ABCDEFGHIJ" + soku, "ABCDEFGHIJ" + soku},
    };
    g_stationCapacity = 10;
    ASSERT_EQ(GrowStationBlock(g_stationCapacity), 0);
    g_stationCount = 4;
    for (int32_t i = 1; i <= 4; ++i) {
        StationRecord& s = g_stations[i];
        s = StationRecord{};
        std::strcpy(s.name, cases[i - 1].name.c_str());
        s.addedDistance = 20.0 * i;
        s.x = 10.0 * i;
        s.y = i;
    }
    const std::string text = StationReport();
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(Cp932ToUtf8(lines[0]), "     ＊＊＊　各点座標リスト　＊＊＊");
    EXPECT_EQ(lines[1], "     (   1) NO.1         SP=  20.00000 X=    10.00000 Y=     1.00000");
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(lines[i].substr(12, 12), cases[i - 1].column) << i;
    // Every line converts to UTF-8 and back unchanged: no character was cut in two.
    EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8(text)), text);
}

// Where a byte of the code page's lead range stands without a byte of its trail range
// after it: -1 when none does. The ranges are the code page's own table, not ours.
long HalfCharacterAt(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) continue;
        const auto t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return static_cast<long>(i);
        ++i;
    }
    return -1;
}

// Names another program cut bytewise in the route file's five name columns end in the lead
// byte of a character: read, computed and reported, no half character runs into the number
// or the padding after it.
TEST_F(RouteReports, NamesEndingInHalfACharacterLeaveWholeCharacters) {
    InitRouteSectionDefaults();
    ASSERT_EQ(ReadAlgFile(TestData("route/half_character_names.ALG")), 0);
    ASSERT_EQ(g_ipPointCount, 5);
    const std::string kouten = Utf8ToCp932("交点");
    EXPECT_EQ(FieldText(g_ipPoints[2].name, sizeof g_ipPoints[2].name), kouten);
    EXPECT_EQ(FieldText(g_ipPoints[3].name, sizeof g_ipPoints[3].name), "ab");
    EXPECT_EQ(FieldText(g_ipPoints[4].name, sizeof g_ipPoints[4].name), kouten);
    g_outputSingleCurveSp = 0;
    g_makeAuxStations = 0;
    CalcRoute();
    ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
    ASSERT_GT(g_stationCount, 0);
    const std::string stations = StationReport();
    EXPECT_NE(stations.find(kouten + "3 "), std::string::npos) << "the angle IP's station";
    for (int32_t i = 2; i < g_ipPointCount; ++i) EXPECT_EQ(HalfCharacterAt(CurveReportText(i)), -1) << i;

    // Names held with half a character (records made before) keep only whole ones, in the
    // stations named after them too.
    const std::string half = "\x83";
    std::strcpy(g_ipPoints[2].name, (kouten + half).c_str());
    std::strcpy(g_ipPoints[3].name, ("ab" + half).c_str());
    std::strcpy(g_ipPoints[4].name, (kouten + half).c_str());
    CalcRoute();
    ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
    EXPECT_EQ(HalfCharacterAt(StationReport()), -1);
    EXPECT_NE(StationReport().find(kouten + "3 "), std::string::npos) << "the angle IP's station";
    std::strcpy(g_stations[1].name, ("ABCDEFGHIJK" + half).c_str());
    std::strcpy(g_stations[2].name, (kouten + "12" + half).c_str());
    const std::string curves = CurveElementReport();
    for (const std::string& text : {curves, StationReport(), CurveReportText(2), CurveReportText(3)})
        EXPECT_EQ(HalfCharacterAt(text), -1) << Cp932ToUtf8(text.substr(0, 400));
    EXPECT_NE(curves.find("  " + kouten + "1       (R)"), std::string::npos);
    EXPECT_NE(curves.find("     " + kouten + " 1    X="), std::string::npos);
    EXPECT_NE(curves.find("     ab   2    X="), std::string::npos);
    const std::vector<std::string> lines = Lines(StationReport());
    EXPECT_EQ(lines[1].substr(12, 12), "ABCDEFGHIJK ");
    EXPECT_EQ(lines[2].substr(12, 12), kouten + "12      ");
}

TEST_F(RouteReports, NothingToWriteAndFilesThatCannotBeMade) {
    const auto path = m_dir / "r.TXT";
    g_ipPointCount = 2;
    EXPECT_EQ(WriteCurveElementText(path), kRouteReportNothing);
    g_stationCount = 0;
    EXPECT_EQ(WriteStationText(path), kRouteReportNothing);
    EXPECT_FALSE(std::filesystem::exists(path));

    CircleRoute();
    EXPECT_EQ(WriteCurveElementText(m_dir / "none" / "r.TXT"), kRouteReportNotCreated);
    // A full device: the write fails at the close and is told, not taken for success.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(WriteCurveElementText("/dev/full"), kRouteReportWriteFailed);
    }
    // A write failing half way keeps the file that was there.
    const auto kept = m_dir / "kept.TXT";
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(
        kept, [&] { EXPECT_EQ(WriteCurveElementText(kept), kRouteReportWriteFailed); }));

    // The command tells each case; with nothing to write it asks for no file name.
    struct Case {
        int32_t ips;
        std::filesystem::path path;
        const char* message;
    };
    const Case cases[] = {{2, path, "出力するデータがありません。"},
                          {3, m_dir / "none" / "r.TXT", "ファイルが作成できませんでした。"},
                          {3, path, nullptr}};
    for (const Case& c : cases) {
        CircleRoute();
        g_ipPointCount = c.ips;
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
        const bool something = c.ips >= 3;
        if (something) QueueFileDialogAnswer(c.path.string());
        OnExportCurveElementText();
        EXPECT_EQ(RecordedFileDialogs().size(), something ? 1u : 0u) << c.ips;
        if (c.message) {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text.rfind(c.message, 0), 0u) << RecordedMessages()[0].text;
        } else {
            EXPECT_TRUE(RecordedMessages().empty());
            EXPECT_TRUE(std::filesystem::exists(c.path));
        }
    }
}

}  // namespace

// Every number of the curve and station reports that shows zero is written without a sign:
// elements and coordinates on and a hair beside zero and half the last decimal, each
// curve type, both namings; Python finds no "-0.00000" among the fields.
TEST_F(RouteReports, NumbersThatShowZeroTakeNoSign) {
    std::mt19937_64 rng(2026121496);
    const auto draw = [&] { return testsupport::DrawNearPrintedZeroAt(rng, 5); };
    static constexpr double IpPoint::*kIpFields[] = {
        &IpPoint::x, &IpPoint::y, &IpPoint::radius, &IpPoint::addedDistance, &IpPoint::a1, &IpPoint::a2,
        &IpPoint::ia, &IpPoint::curveLength, &IpPoint::arcAngle, &IpPoint::arcTangentLength, &IpPoint::arcLength,
        &IpPoint::arcSecant, &IpPoint::legLength, &IpPoint::ka1Distance, &IpPoint::ka1X, &IpPoint::ka1Y,
        &IpPoint::ke1Distance, &IpPoint::ke1X, &IpPoint::ke1Y, &IpPoint::ke2Distance, &IpPoint::ke2X,
        &IpPoint::ke2Y, &IpPoint::ka2Distance, &IpPoint::ka2X, &IpPoint::ka2Y};
    static constexpr double ClothoidElements::*kClothoidFields[] = {
        &ClothoidElements::length, &ClothoidElements::shift, &ClothoidElements::xm, &ClothoidElements::x,
        &ClothoidElements::y, &ClothoidElements::chord, &ClothoidElements::shortTangent,
        &ClothoidElements::longTangent, &ClothoidElements::tangentToIp, &ClothoidElements::tau,
        &ClothoidElements::sigma};
    g_stationCapacity = 10;
    ASSERT_EQ(GrowStationBlock(g_stationCapacity), 0);
    std::vector<std::string> texts;
    const int32_t count = testsupport::RandomCaseCount(30);
    for (int32_t n = 0; n < count; ++n) {
        Route({kCurveCircle, kCurveClothoid, kCurveEgg});
        g_clothoidNaming = n % 2;
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            IpPoint& ip = g_ipPoints[i];
            for (double IpPoint::*f : kIpFields) ip.*f = draw();
            for (ClothoidElements* c : {&ip.clothoid1, &ip.clothoid2})
                for (double ClothoidElements::*f : kClothoidFields) c->*f = draw();
        }
        g_stationCount = 9;
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            StationRecord& st = g_stations[i];
            st = StationRecord{};
            std::strcpy(st.name, "NO.1");
            st.addedDistance = draw(), st.x = draw(), st.y = draw();
        }
        texts.push_back(CurveElementReport());
        texts.push_back(StationReport());
        for (int32_t i = 2; i < g_ipPointCount; ++i) texts.push_back(CurveReportText(i));
    }
    EXPECT_EQ(testsupport::SignedZeroFields(texts, m_dir), std::vector<std::string>{});
}
