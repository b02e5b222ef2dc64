#include "model/bridge_tunnel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "tri_record_mix.h"
#include "model/le_bytes.h"
#include "model/progress.h"
#include "model/record_block.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "route/route_files_command.h"
#include "route/station_files.h"
#include "../support/command_output.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace fs = std::filesystem;

namespace {

using Record = std::array<int32_t, 4>;
using Edge = std::array<int32_t, 5>;

// An RND file of the named points (X = 10 i, Y = 5 i, Z = i), the zone line first.
std::string RndText(const std::vector<std::string>& names) {
    std::string text = "BL 9\r\n";
    for (int i = 0; i < 4; ++i) text += "********************\r\n";
    for (size_t i = 0; i < names.size(); ++i)
        text += FormatString("%-10s%14.4f  %14.4f  %10.3f  0  0  0\r\n", names[i].c_str(), 10.0 * (i + 1),
                             5.0 * (i + 1), 1.0 * (i + 1));
    return text;
}

std::string TriText(const std::vector<Record>& records, int32_t count = -1) {
    std::string out;
    for (int32_t v : {0, 0, count >= 0 ? count : static_cast<int32_t>(records.size()), 1}) PutLeI32(out, v);
    for (const Record& r : records)
        for (int32_t v : r) PutLeI32(out, v);
    return out;
}

std::vector<Edge> Edges() {
    std::vector<Edge> edges;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& e = g_tinEdges[i];
        edges.push_back({e.a, e.b, e.apexBack, e.apexSearch, e.state});
    }
    return edges;
}

// A station line of a route file: code in 64-66, X 24-38, Y 39-53, Z 54-63, width 67-76,
// height 77-86.
std::string Station(int code, double x, double y, double z, double width, double height) {
    return FormatString("%-24s%15.4f%15.4f%10.3f%3d%10.3f%10.3f", "NO.1", x, y, z, code, width, height);
}

std::string RouteText(const std::vector<std::string>& stations) {
    std::string text;
    for (int i = 0; i < 5; ++i) text += "********************\r\n";
    for (const std::string& s : stations) text += s + "\r\n";
    return text;
}

class BridgeTunnelTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        ClearRecordedFileDialogs();
        MakePoints(3);  // the terrain: points 1..3 and one edge
        EnsureTinEdgeCapacity(1);
        WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 5};
        g_tinEdgeCount = 1;
        SetTinEndRecord();
        g_tinPresent = -1;
    }
    void TearDown() override {
        InjectAllocationFailures(-1, 0);
        FileTest::TearDown();
    }
};

TEST_F(BridgeTunnelTest, MergesPointsAsInvalidAndEdgesAsHoles) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<Record> records;
        std::vector<Edge> added;  // after the terrain's edge, F = 3
        int32_t leftOut;          // records naming no point of the file, told by count
    };
    const Case cases[] = {
        {"an edge beyond the file's points is skipped alone",
         {"A", "B", "C"},
         {{1, 2, kNoApex, 3}, {1, 4, kNoApex, 3}, {0, 2, kNoApex, 3}, {2, 3, 9, 1}, {-2, -3, -1, 1}},
         {{-4, -5, -6, -6, 0}, {-5, -6, -4, -4, 0}},
         3},
        {"on the last point and one beyond it, search apex and apex back",
         {"A", "B", "C"},
         {{3, 1, kNoApex, 2}, {1, 2, kNoApex, -4}, {1, 2, -4, 3}, {-3, 2, -3, 1}},
         {{-6, -4, -5, -5, 0}, {-6, -5, -6, -4, 0}},
         2},
        {"between two marked points in both directions, else once",
         {"P1_CB", "P2_FB", "P3"},
         {{1, 2, 3, 3}, {1, 3, 2, 2}},
         {{-4, -5, -6, -6, 0}, {-5, -4, -6, -6, 0}, {-4, -6, -5, -5, 0}},
         0},
        {"names of ten columns kept whole",
         {"PIER000001", "PIER000002", "\x8b\xb4\x97\xc0\x8b\xb4\x97\xc0\x81\x40"},
         {{1, 2, kNoApex, 3}},
         {{-4, -5, -6, -6, 0}},
         0},
        {"a mark in the tail of a ten-character name still counts",
         {"BRIDGE1_CB", "BRIDGE2_FB", "X"},
         {{1, 2, kNoApex, 3}},
         {{-4, -5, -6, -6, 0}, {-5, -4, -6, -6, 0}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const fs::path rnd = Write("bridge.RND", RndText(c.names));
        Write("bridge.TRI", TriText(c.records));
        ClearRecordedMessages();
        EXPECT_EQ(MergeBridgeTunnelData(rnd.string()), 1);
        if (c.leftOut == 0) {
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find(FormatString("辺 %d 本", c.leftOut)), std::string::npos)
                << RecordedMessages()[0].text;
        }
        ASSERT_EQ(g_pointCount, 3 + static_cast<int32_t>(c.names.size()));
        for (int32_t i = 4; i <= g_pointCount; ++i) {
            EXPECT_EQ(g_points[i].invalid, 1);
            EXPECT_EQ(g_points[i].plotKind, 0);
            EXPECT_EQ(std::string(g_points[i].name), c.names[static_cast<size_t>(i - 4)]);
            EXPECT_DOUBLE_EQ(g_points[i].x, 10.0 * (i - 3));  // never the name's tail
        }
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
        std::vector<Edge> expected{{1, 2, kNoApex, 3, 5}};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(Edges(), expected);
        EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
        EXPECT_FALSE(IsProgressWindowOpen());
        TearDown();
    }
}

// Random .TRI files beside a structure of unmarked points, their records naming points in
// and out of it: exactly the records a load of that file keeps become hole edges past the
// terrain's points (a search apex 0 of a side still open kept as 0; apex back, when none,
// the search apex), and how many were left out is told.
TEST_F(BridgeTunnelTest, RandomRecordMixesLeaveOutExactlyTheRecordsNamingNoPointOfTheFile) {
    std::mt19937 rng(8617);
    const int32_t runs = testsupport::RandomCaseCount(8);
    for (int32_t run = 0; run < runs; ++run) {
        SCOPED_TRACE(FormatString("run %d", run));
        SetUp();
        const int32_t n = 3 + static_cast<int32_t>(rng() % 8);
        std::vector<std::string> names;
        for (int32_t i = 1; i <= n; ++i) names.push_back(FormatString("S%d", i));
        const int32_t drawn = 1 + static_cast<int32_t>(rng() % 12);
        const bool oneKept = rng() % 4 != 0;
        const std::vector<trimix::Record> records = trimix::RandomRecords(rng, n, drawn, oneKept);
        const int32_t F = 3;
        std::vector<Edge> expected{{1, 2, kNoApex, 3, 5}};
        for (const trimix::Record& r : records) {
            if (!trimix::NamesOnlyPoints(r, n)) continue;
            const int32_t search = trimix::MergedField(r[3], F);
            expected.push_back({-trimix::MergedField(r[0], F), -trimix::MergedField(r[1], F),
                                -(r[2] == kNoApex ? search : trimix::MergedField(r[2], F)), -search, 0});
        }
        const int32_t leftOut = static_cast<int32_t>(records.size() + 1 - expected.size());
        const fs::path rnd = Write("s.RND", RndText(names));
        Write("s.TRI", TriText(std::vector<Record>(records.begin(), records.end())));
        ClearRecordedMessages();
        EXPECT_EQ(MergeBridgeTunnelData(rnd.string()), 1);
        if (leftOut == 0) {
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find(FormatString("辺 %d 本", leftOut)), std::string::npos)
                << RecordedMessages()[0].text;
        }
        EXPECT_EQ(g_pointCount, F + n);
        EXPECT_EQ(Edges(), expected);
        EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
        TearDown();
    }
}

TEST_F(BridgeTunnelTest, ThreeFilesFromTheDialogEachShiftedByTheCountBefore) {
    // One answer holding the three paths, as the multi-select dialog gives them.
    std::string joined;
    const std::vector<int> sizes = {2, 3, 2};
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> names;
        for (int i = 0; i < sizes[k]; ++i) names.push_back(FormatString("F%dP%d", k, i));
        const fs::path rnd = Write(FormatString("part%d.RND", k), RndText(names));
        Write(FormatString("part%d.TRI", k), TriText({{1, 2, kNoApex, 2}}));
        joined += (joined.empty() ? "" : "\n") + rnd.string();
    }
    QueueFileDialogAnswer(joined);
    OnBridgeTunnelMerge();
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    EXPECT_TRUE(RecordedFileDialogs().back().multiple);
    EXPECT_EQ(RecordedFileDialogs().back().title, "橋梁、トンネルランダムデータ読み込み");
    EXPECT_EQ(g_pointCount, 3 + 2 + 3 + 2);
    const std::vector<Edge> expected = {{1, 2, kNoApex, 3, 5},
                                        {-4, -5, -5, -5, 0},
                                        {-6, -7, -7, -7, 0},
                                        {-9, -10, -10, -10, 0}};
    EXPECT_EQ(Edges(), expected);
    EXPECT_EQ(g_dataChanged, -1);
}

TEST_F(BridgeTunnelTest, BadInputIsToldAndCountsStayConsistent) {
    struct Case {
        const char* what;
        std::string rnd;
        std::string tri;
        int32_t result;
        int32_t points;  // after the terrain's 3
        const char* message;
    };
    std::string textInNumber = RndText({"A", "B", "C"});
    textInNumber.replace(textInNumber.find("20.0000"), 7, "2O.0000");
    const Case cases[] = {
        {"no file", "", "", 0, 0, "ファイルが開けません"},
        {"text in a number", textInNumber, TriText({{1, 2, kNoApex, 3}}), 0, 0, "点データとして読めない行"},
        {"short line", RndText({"A"}) + "B      1.0\r\n" + RndText({"C"}).substr(6 + 22 * 4), "", 0, 0,
         "点データとして読めない行"},
        {"no .TRI", RndText({"A", "B"}), "", 0, 2, "がないため"},
        {"count above 1e8", RndText({"A", "B"}), TriText({{1, 2, kNoApex, 2}}, 100000001), 0, 2, "壊れている"},
        {"count beyond the file", RndText({"A", "B"}), TriText({{1, 2, kNoApex, 2}}, 2), 0, 2, "壊れている"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const fs::path rnd = Dir() / "in.RND";
        if (!c.rnd.empty()) Write("in.RND", c.rnd);
        if (!c.tri.empty()) Write("in.TRI", c.tri);
        EXPECT_EQ(MergeBridgeTunnelData(rnd.string()), c.result);
        EXPECT_EQ(g_pointCount, 3 + c.points);
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
        EXPECT_EQ(g_tinEdgeCount, 1);
        EXPECT_FALSE(IsProgressWindowOpen());
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_NE(RecordedMessages().back().text.find(c.message), std::string::npos) << RecordedMessages().back().text;
        TearDown();
    }
}

TEST_F(BridgeTunnelTest, PointBlockFailureKeepsThePointsSoFar) {
    std::vector<std::string> names;
    for (int i = 0; i < 80; ++i) names.push_back(FormatString("B%d", i));
    const fs::path rnd = Write("big.RND", RndText(names));
    Write("big.TRI", TriText({{1, 2, kNoApex, 3}}));
    g_pointCapacity = 60;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    InjectAllocationFailures(0);
    EXPECT_EQ(MergeBridgeTunnelData(rnd.string()), 0);
    EXPECT_EQ(g_pointCapacity, 60);
    EXPECT_GT(g_pointCount, 3);
    EXPECT_LT(g_pointCount, 83);
    EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
    EXPECT_EQ(g_tinEdgeCount, 1);
    EXPECT_EQ(RecordedMessages().back().text, "ランダムデータのメモリ確保に失敗しました");
    EXPECT_FALSE(IsProgressWindowOpen());
}

struct Portal {
    double x, y, z;
};

std::vector<Portal> AddedPoints(int32_t from) {
    std::vector<Portal> points;
    for (int32_t i = from; i <= g_pointCount; ++i) {
        EXPECT_STREQ(g_points[i].name, "T");
        EXPECT_EQ(g_points[i].invalid, 0);
        points.push_back({g_points[i].x, g_points[i].y, g_points[i].z});
    }
    return points;
}

TEST_F(BridgeTunnelTest, PortalOpeningsAcrossTheRoute) {
    // A route running north (X) along Y = 0 at elevation 100, 10 m between stations.
    auto run = [&](const std::vector<int>& codes, double width, double height) {
        SetUp();
        std::vector<std::string> lines;
        for (size_t i = 0; i < codes.size(); ++i)
            lines.push_back(Station(codes[i], 10.0 * i, 0.0, 100.0, width, height));
        const fs::path rut = Write("route.RUT", RouteText(lines));
        EXPECT_EQ(GetTunnelPortalsFromRoute(rut.string()), 1);
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
        return AddedPoints(4);
    };

    // Entry at the first station: from the left side over the crown to the right side.
    std::vector<Portal> arch = run({2, -2}, 8, 6);
    ASSERT_EQ(arch.size(), 9u);
    const Portal expected[] = {{0.5, -4, 101}, {0.5, 0, 106}, {0.5, 4, 101}};
    for (int k : {0, 4, 8}) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(arch[k].x, expected[k / 4].x, 1e-9);
        EXPECT_NEAR(arch[k].y, expected[k / 4].y, 1e-9);
        EXPECT_NEAR(arch[k].z, expected[k / 4].z, 1e-9);
    }
    // k = 2: 45 degrees up the arch.
    EXPECT_NEAR(arch[2].y, -4 * std::cos(M_PI / 4), 1e-9);
    EXPECT_NEAR(arch[2].z, 101 + 5 * std::sin(M_PI / 4), 1e-9);
    TearDown();

    // Two portals with tunnel stations between: 0.5 m inside after the first, before the second.
    std::vector<Portal> two = run({0, 2, -2, -2, 2, 0}, 8, 6);
    ASSERT_EQ(two.size(), 18u);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(two[k].x, 10.5, 1e-9);
    for (int k = 9; k < 18; ++k) EXPECT_NEAR(two[k].x, 39.5, 1e-9);
    EXPECT_NEAR(two[9].y, -4, 1e-9);  // both start on the left of the route's direction
    TearDown();

    // A tunnel of two portal stations: both openings.
    std::vector<Portal> short_ = run({2, 2}, 6, 5);
    ASSERT_EQ(short_.size(), 18u);
    EXPECT_NEAR(short_[0].x, 0.5, 1e-9);
    EXPECT_NEAR(short_[9].x, 9.5, 1e-9);
    TearDown();

    // Height 1: nine points at z + 1 on a line across the route.
    std::vector<Portal> flat = run({2, -2}, 8, 1);
    ASSERT_EQ(flat.size(), 9u);
    for (const Portal& p : flat) {
        EXPECT_NEAR(p.z, 101, 1e-12);
        EXPECT_NEAR(p.x, 0.5, 1e-9);
    }
    TearDown();

    // No tunnel: nothing.
    EXPECT_TRUE(run({0, 0, 1, -1}, 8, 6).empty());
}

// An opening that cannot stand (no width, or stations within 1 mm so no direction) is left
// out and the count told; the others are made.
TEST_F(BridgeTunnelTest, OpeningsLeftOutAreTold) {
    struct Case {
        std::vector<int> codes;
        std::vector<double> xs;
        double width;
        size_t points;
        int leftOut;
    };
    const Case cases[] = {
        {{2, -2}, {0, 10}, 8, 9, 0},
        {{2, -2}, {0, 10}, 0, 0, 1},
        {{2, 2}, {0, 10}, 0.0009, 0, 2},  // written as 0.001: sides 1 mm apart
        {{2, 2}, {0, 10}, 0.002, 18, 0},
        {{2, 2}, {0, 0.0009}, 8, 0, 2},
        // Portals twinned at 30: the pair's entry and exit go, the openings either side stay.
        {{0, 2, -2, 2, 2, -2, 2}, {0, 10, 20, 30, 30.0005, 40, 50}, 8, 36, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(::testing::PrintToString(c.xs) + " width " + std::to_string(c.width));
        std::vector<std::string> lines;
        for (size_t i = 0; i < c.codes.size(); ++i) lines.push_back(Station(c.codes[i], c.xs[i], 0.0, 100.0, c.width, 6));
        ClearRecordedMessages();
        EXPECT_EQ(GetTunnelPortalsFromRoute(Write("route.RUT", RouteText(lines)).string()), 1);
        EXPECT_EQ(AddedPoints(4).size(), c.points);
        const std::string told = RecordedMessages().empty() ? "" : RecordedMessages().back().text;
        if (c.leftOut == 0) {
            EXPECT_EQ(told, "");
        } else {
            EXPECT_NE(told.find(std::to_string(c.leftOut) + " 箇所"), std::string::npos) << told;
        }
        TearDown();
    }
}

// Tunnels of two portal stations 2 mm to 50 m apart, heading anywhere and on and a hair
// beside north, east, south and west, near 0 and 1e6: each opening stands square across
// the route, 0.5 m inside, its nine points on the arch. The offset of a segment within
// 1 mm of an axis snapped it onto the axis, which turned the openings of close stations
// by degrees (decimetres to metres at their sides). Witness: the closed form, in long double.
TEST_F(BridgeTunnelTest, PortalOpeningsSquareAcrossRoutesNearTheAxes) {
    std::mt19937_64 rng(0x9071);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t tunnels = testsupport::RandomCaseCount(300);
    struct Tunnel {
        double x[2], y[2], z[2], width, height;
    };
    std::vector<Tunnel> drawn;
    std::vector<std::string> lines;
    auto fourPlaces = [](double v) { return std::round(v * 1e4) / 1e4; };
    for (int32_t t = 0; t < tunnels; ++t) {
        const double o = t % 2 ? 1e6 : 0;
        double heading = 2 * M_PI * unit(rng);
        if (t % 3 != 0)  // on an axis, or up to a few millimetres per metre beside it
            heading = M_PI / 2 * std::uniform_int_distribution<int>(0, 3)(rng) +
                      (t % 3 == 1 ? 0 : (unit(rng) - 0.5) * std::pow(10.0, -2 - 6 * unit(rng)));
        const double spacing = std::array<double, 6>{0.002, 0.01, 0.1, 1, 20, 50}[std::uniform_int_distribution<int>(0, 5)(rng)];
        Tunnel u{};
        u.x[0] = fourPlaces(o + 500 * unit(rng));
        u.y[0] = fourPlaces(o + 500 * unit(rng));
        u.x[1] = fourPlaces(u.x[0] + spacing * std::cos(heading));
        u.y[1] = fourPlaces(u.y[0] + spacing * std::sin(heading));
        if (std::hypot(u.x[1] - u.x[0], u.y[1] - u.y[0]) <= 0.0015) continue;  // one place to the program
        u.z[0] = std::round(1e3 * 100 * unit(rng)) / 1e3;
        u.z[1] = std::round(1e3 * 100 * unit(rng)) / 1e3;
        u.width = std::round(1e3 * (0.01 + 15 * unit(rng))) / 1e3;
        u.height = std::round(1e3 * (1 + 8 * unit(rng))) / 1e3;
        for (int k = 0; k < 2; ++k) lines.push_back(Station(2, u.x[k], u.y[k], u.z[k], u.width, u.height));
        lines.push_back(Station(0, 0, 0, 0, 0, 0));  // outside: the next tunnel stands apart
        drawn.push_back(u);
    }
    const fs::path rut = Write("tunnels.RUT", RouteText(lines));
    ASSERT_EQ(GetTunnelPortalsFromRoute(rut.string()), 1);
    const std::vector<Portal> added = AddedPoints(4);
    ASSERT_EQ(added.size(), drawn.size() * 18);
    using LD = long double;
    const LD pi = 3.14159265358979323846264338327950288L;
    int32_t wrong = 0;
    for (size_t t = 0; t < drawn.size(); ++t) {
        const Tunnel& u = drawn[t];
        const LD dx = LD(u.x[1]) - u.x[0], dy = LD(u.y[1]) - u.y[0], len = std::sqrt(dx * dx + dy * dy);
        const LD ax = dx / len, ay = dy / len;
        for (int end = 0; end < 2; ++end) {
            const LD inward = end == 0 ? 0.5L : -0.5L;
            const LD mx = u.x[end] + inward * ax, my = u.y[end] + inward * ay;
            bool right = true;
            for (int k = 0; k <= 8; ++k) {
                const Portal& p = added[18 * t + 9 * end + k];
                const LD side = std::cos(k * pi / 8) * u.width / 2;
                right = right && std::fabs(p.x - (mx + side * ay)) < 1e-6 && std::fabs(p.y - (my - side * ax)) < 1e-6 &&
                        std::fabs(p.z - (u.z[end] + 1 + (u.height - 1) * std::sin(k * pi / 8))) < 1e-9;
            }
            if (!right) ++wrong;
            EXPECT_TRUE(right) << "tunnel " << t << (end ? " exit" : " entry") << " from (" << u.x[0] << ", " << u.y[0]
                               << ") to (" << u.x[1] << ", " << u.y[1] << ") width " << u.width;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << 2 * drawn.size() << " openings";
}

TEST_F(BridgeTunnelTest, RouteGarbageIsRefusedBeforeAnyPoint) {
    const std::vector<std::string> cases = {
        RouteText({Station(2, 0, 0, 100, 8, 6), Station(-2, 10, 0, 100, 8, 6), "garbage line"}),
        RouteText({Station(2, 0, 0, 100, 8, 6), Station(-2, 10, 0, 100, 8, 6).replace(30, 3, "x.y")}),
        std::string("\x01\x02\xff\r\n", 5) + std::string(200, '\xfe') + "\r\n\r\n\r\n\r\n" +
            std::string(100, '\x7f') + "\r\n",
    };
    for (const std::string& text : cases) {
        SetUp();
        const fs::path rut = Write("bad.RUT", text);
        EXPECT_EQ(GetTunnelPortalsFromRoute(rut.string()), 0);
        EXPECT_EQ(g_pointCount, 3);
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_NE(RecordedMessages().back().text.find(rut.string()), std::string::npos);
        TearDown();
    }
    SetUp();
    EXPECT_EQ(GetTunnelPortalsFromRoute((Dir() / "missing.RUT").string()), 0);
    EXPECT_EQ(g_pointCount, 3);
    // Nor does a route file as the route-file writer lays it out, without the tunnel columns.
    ClearRecordedMessages();
    EXPECT_EQ(GetTunnelPortalsFromRoute(TestData("route/fixture.RUT").c_str()), 1);
    EXPECT_EQ(g_pointCount, 3);
    EXPECT_TRUE(RecordedMessages().empty());
}

// A station without ground height: the route-file writer's mark is one byte wider than the
// height's columns. Read back from the writer it is a plain station, not one of tunnel code 9;
// marked by hand as a portal (the code after the mark, or over its last byte) it is refused,
// since the opening would stand a million metres down; inside a tunnel it is read.
TEST_F(BridgeTunnelTest, StationWithoutGroundHeightIsNoPortal) {
    RutSectionSource source;
    source.count = 3;
    source.getCrossSection = [](int32_t n, RutSection* out) {
        out->name = "NO" + std::to_string(n);
        out->addedDistance = 20.0 * n;
        out->centerX = 1e6 + 10.0 * n;
        out->centerY = -1e6 + 0.5;
        out->groundZ = n == 2 ? -999999.999 : 100.0 + n;
        return true;
    };
    ASSERT_TRUE(WriteRouteDocument(Dir() / "written.ALG", &source));
    std::string written;
    ASSERT_TRUE(ReadFileBytes(Dir() / "written.RUT", written));
    std::vector<std::string> lines;
    for (size_t from = 0, to; (to = written.find("\r\n", from)) != std::string::npos; from = to + 2)
        lines.push_back(written.substr(from, to - from));
    ASSERT_EQ(lines.size(), 8u);
    for (size_t k = 5; k < lines.size(); ++k) {
        TunnelStation station;
        EXPECT_TRUE(ParseTunnelStationLine(lines[k], station)) << lines[k];
        EXPECT_EQ(station.code, 0) << lines[k];
    }
    EXPECT_EQ(GetTunnelPortalsFromRoute((Dir() / "written.RUT").string()), 1);
    EXPECT_EQ(g_pointCount, 3);
    EXPECT_TRUE(RecordedMessages().empty());

    // Laid out by hand: X 24-38, Y 39-53, then the mark in 54-64 and the tunnel columns on.
    const std::string mark = FormatString("%-24s%15.4f%15.4f", "NO.2", 10.0, 0.0) + "-999999.999";
    const std::string tunnelAfterMark = FormatString("%3d%10.3f%10.3f", 2, 8.0, 6.0);
    struct Case {
        const char* what;
        std::string line;  // between a portal at X 0 and a portal at X 20, both at elevation 100
        int32_t result;
        int32_t added;
    };
    const std::vector<Case> cases = {
        {"portal code after the mark", mark + tunnelAfterMark, 0, 0},
        {"portal code over the mark's last byte", mark.substr(0, 64) + tunnelAfterMark, 0, 0},
        {"inside code after the mark", mark + FormatString("%3d%10.3f%10.3f", -2, 8.0, 6.0), 1, 18},
        {"the mark alone", mark, 1, 0},
        {"a height of 100 and a portal code", Station(2, 10, 0, 100, 8, 6), 1, 36},
    };
    for (const Case& c : cases) {
        SetUp();
        const fs::path rut = Write("hand.RUT", RouteText({Station(2, 0, 0, 100, 8, 6), c.line, Station(2, 20, 0, 100, 8, 6)}));
        EXPECT_EQ(GetTunnelPortalsFromRoute(rut.string()), c.result) << c.what;
        EXPECT_EQ(g_pointCount, 3 + c.added) << c.what;
        for (int32_t i = 4; i <= g_pointCount; ++i) EXPECT_GT(g_points[i].z, 100.5) << c.what;
        if (c.result == 0) {
            ASSERT_FALSE(RecordedMessages().empty()) << c.what;
            EXPECT_NE(RecordedMessages().back().text.find("行: 7"), std::string::npos) << c.what;
        }
        TearDown();
    }
}

// Numbers at the ends of double's range in a tunnel station's columns: one below the
// smallest step ("1e-400") is 0 with its sign, as the route's other readers take it; one
// beyond the largest leaves the line unread. Witness: Python's float() of each text.
TEST_F(BridgeTunnelTest, StationNumbersAtTheEndsOfTheRangeReadAsPythonReadsThem) {
    const std::vector<std::string> texts = {"1e-400", "-1e-400", "+1E-400", "2e-324", "-3e-324", "1e-320",
                                            "-4.9e-324", "0.1e-323", "-0e-999", "1e400", "-1E+999", "1e309"};
    std::string args;
    for (const std::string& t : texts) args += " '" + t + "'";
    std::istringstream witness(testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\nfor t in sys.argv[1:]: print(repr(float(t)))\n'" + args)
                                   .value_or(""));
    for (const std::string& t : texts) {
        std::string read;
        ASSERT_TRUE(witness >> read) << "Python's output ended early";
        const bool refused = read == "inf" || read == "-inf";
        const double value = refused ? 0 : std::strtod(read.c_str(), nullptr);
        // X, Y, Z, width and height of a portal, each in turn.
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(t + " read by Python as " + read + ", field " + std::to_string(k));
            std::string f[5] = {"10.0000", "20.0000", "100.000", "8.000", "6.000"};
            f[k] = t;
            const std::string line =
                FormatString("%-24s%15s%15s%10s%3d%10s%10s", "NO.1", f[0].c_str(), f[1].c_str(), f[2].c_str(), 2,
                             f[3].c_str(), f[4].c_str());
            TunnelStation station;
            const bool parsed = ParseTunnelStationLine(line, station);
            EXPECT_EQ(parsed, !refused) << line;
            if (!parsed || refused) continue;
            const double got[5] = {station.x, station.y, station.z, station.width, station.height};
            EXPECT_EQ(got[k], value);
            EXPECT_EQ(std::signbit(got[k]), std::signbit(value));
        }
    }
}

// A file whose header is not five "**" lines, or whose last line lost its end and part of
// its numbers, adds nothing and is told by name and line; a file cut anywhere in its last
// line adds the points of the whole file or of its whole lines, never an opening of a
// shortened width or height. Line ends of any kind read alike.
TEST_F(BridgeTunnelTest, RouteHeaderAndCutLastLine) {
    const std::vector<std::string> stations = {Station(0, 0, 0, 100, 12.345, 16.789), Station(2, 10, 0, 100, 12.345, 16.789),
                                               Station(-2, 20, 0, 100, 12.345, 16.789), Station(2, 30, 0, 100, 12.345, 16.789)};
    const std::string whole = RouteText(stations);
    ASSERT_EQ(GetTunnelPortalsFromRoute(Write("whole.RUT", whole).string()), 1);
    const std::vector<Portal> witness = AddedPoints(4);
    ASSERT_EQ(witness.size(), 18u);
    auto same = [&](size_t n) {
        const std::vector<Portal> added = AddedPoints(4);
        if (added.size() != n) return false;
        for (size_t k = 0; k < n; ++k)
            if (added[k].x != witness[k].x || added[k].y != witness[k].y || added[k].z != witness[k].z) return false;
        return true;
    };
    auto refused = [&](const fs::path& rut, const std::string& line) {
        if (g_pointCount != 3 || RecordedMessages().size() != 1u) return false;
        const std::string& text = RecordedMessages()[0].text;
        return text.find(rut.string()) != std::string::npos && text.find(line + " 行目") != std::string::npos;
    };

    std::string lf = whole, cr = whole;
    for (std::string* text : {&lf, &cr})
        for (size_t at; (at = text->find("\r\n")) != std::string::npos;)
            text->replace(at, 2, text == &lf ? "\n" : "\r");
    const std::string body = whole.substr(whole.find("NO.1"));
    // A station line as the route-file writer ends it, right after Z; the same bytes are
    // what a cut right after Z leaves of a coded line.
    const std::string plain = Station(0, 40, 0, 100, 0, 0).substr(0, 64);
    const std::string openTunnel = RouteText({stations[0], stations[1], stations[2]});
    auto unended = [](const std::string& text) { return text.substr(0, text.size() - 2); };
    struct Case {
        const char* what;
        std::string text;
        const char* line;  // refused at this line, or read
        size_t points = 18;
    };
    const std::vector<Case> cases = {
        {"LF line ends", lf, nullptr},
        {"CR line ends", cr, nullptr},
        {"last line end missing", unended(whole), nullptr},
        {"a header line that is not", "**\r\n**\r\n**\r\nNO\r\n**\r\n" + body, "4"},
        {"three header lines", "**\r\n**\r\n**\r\n", "4"},
        {"empty file", "", "1"},
        {"a plain last line after the exit portal, whole", whole + plain + "\r\n", nullptr},
        {"a plain last line after the exit portal, its end missing", whole + plain, "10"},
        {"a plain last line inside a tunnel, whole", openTunnel + plain + "\r\n", nullptr, 9},
        {"a plain last line inside a tunnel, its end missing", openTunnel + plain, "9"},
        {"the inside mark cut off the last line", unended(openTunnel).substr(0, openTunnel.size() - 2 - 23), "8"},
        {"no tunnel, last line end missing", unended(RouteText({plain, plain})), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const fs::path rut = Write("case.RUT", c.text);
        EXPECT_EQ(GetTunnelPortalsFromRoute(rut.string()), c.line ? 0 : 1);
        if (c.line) {
            EXPECT_TRUE(refused(rut, c.line));
        } else {
            EXPECT_TRUE(same(c.points));
            EXPECT_TRUE(RecordedMessages().empty());
        }
        TearDown();
    }

    // Cut at every byte of the last line from the end of Y on (a cut before Z leaves no
    // station): each loses a part of the last portal, so each is refused.
    const size_t lastLine = whole.size() - 2 - stations.back().size();
    for (size_t at = lastLine + 50; at < whole.size() - 2; ++at) {
        SCOPED_TRACE(at - lastLine);
        SetUp();
        const fs::path rut = Write("cut.RUT", whole.substr(0, at));
        EXPECT_EQ(GetTunnelPortalsFromRoute(rut.string()), 0);
        EXPECT_TRUE(g_pointCount == 3 && RecordedMessages().size() == 1u &&
                    RecordedMessages()[0].text.find(rut.string()) != std::string::npos);
        TearDown();
    }
}

TEST_F(BridgeTunnelTest, PortalCommandAsksForTheRouteFile) {
    const fs::path rut =
        Write("route.RUT", RouteText({Station(2, 0, 0, 100, 8, 6), Station(-2, 10, 0, 100, 8, 6)}));
    QueueFileDialogAnswer(rut.string());
    OnTunnelPortalFromRoute();
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    EXPECT_EQ(RecordedFileDialogs()[0].title, "トンネル開口部データ登録");
    EXPECT_EQ(g_pointCount, 12);
    EXPECT_EQ(g_dataChanged, -1);
}

}  // namespace
