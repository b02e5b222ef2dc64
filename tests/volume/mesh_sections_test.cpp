// Mesh sections: the straight route along a mesh edge, its station names after the mesh
// lines, the plus-stake points from the TIN and the hand-over to the section calculation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "route/alg_file.h"
#include "route/route_calc.h"
#include "route/route_data.h"
#include "route/station_files.h"
#include "route/yso_file.h"
#include "section/section_defaults.h"
#include "section/section_files.h"
#include "section/section_calc.h"
#include "section/section_records.h"
#include "shell/work_files.h"
#include "volume/mesh_data.h"
#include "volume/mesh_section_command.h"
#include "volume/mesh_from_tin.h"
#include "volume/mesh_sections.h"
#include "volume_test_support.h"

namespace {

class MeshSectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        SetHeadlessPumpCallback({});
        SetLongLoopPollInterval(100);
        ReleaseDataModel();
    }

    static void SetMesh(double x0, double y0, double rotation, double length, double width, double pitchL,
                        double pitchW) {
        g_meshOriginX = x0;
        g_meshOriginY = y0;
        g_meshRotation = rotation;
        g_meshLength = length;
        g_meshWidth = width;
        g_meshPitchLength = pitchL;
        g_meshPitchWidth = pitchW;
        g_meshAreaDefined = 1;
    }

    // The 5 x 5 nodes of a mesh of 20 m pitch from the origin, heights z(x, y).
    static void SetMeshNodes(const std::function<double(double, double)>& z) {
        g_meshRows = g_meshColumns = 5;
        ASSERT_EQ(g_meshNodes.Resize(26), 0);
        for (int32_t row = 1; row <= 5; ++row)
            for (int32_t col = 1; col <= 5; ++col) {
                MeshNode& n = g_meshNodes.Data()[MeshNodeNumber(col, row)];
                n = MeshNode{};
                n.x = 20.0 * (col - 1), n.y = 20.0 * (row - 1), n.z = z(n.x, n.y);
                n.valid = 1;
            }
    }

    // Names of the stations in route order.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= g_stationCount; ++i) names.emplace_back(g_stations[i].name);
        return names;
    }
};

TEST(MeshLineNames, NumbersAndLetters) {
    struct Case {
        int32_t n;
        int32_t style;
        const char* name;
    };
    const Case cases[] = {{1, 0, "1"},    {27, 0, "27"},   {1, 1, "A"},     {26, 1, "Z"},
                          {27, 1, "AA"},  {52, 1, "AZ"},   {53, 1, "BA"},   {702, 1, "ZZ"},
                          {703, 1, "AAA"}, {728, 1, "AAZ"}, {729, 1, "ABA"}, {18278, 1, "ZZZ"}};
    for (const Case& c : cases) EXPECT_EQ(MeshLineName(c.n, c.style), c.name) << c.n;
}

TEST_F(MeshSectionsTest, RouteAlongTheWidthAxisNamedAfterTheRows) {
    SetMesh(1000, 2000, 0, 100, 60, 20, 20);
    ASSERT_TRUE(LayMeshSectionRoute(0));
    EXPECT_EQ(Names(), (std::vector<std::string>{"1-1", "1-2", "1-3", "1-4"}));
    const StationRecord& last = g_stations[g_stationCount];
    EXPECT_NEAR(last.addedDistance, 60, 1e-9);
    // The route runs east along the width axis; each section spans the length axis (north)
    // on its left.
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& s = g_stations[i];
        EXPECT_NEAR(s.x, 1000, 1e-6) << i;
        EXPECT_NEAR(s.y, 2000 + 20 * (i - 1), 1e-6) << i;
        EXPECT_NEAR(s.leftX, 1100, 1e-6) << i;
        EXPECT_NEAR(s.leftY, s.y, 1e-6) << i;
    }
    EXPECT_EQ(g_stationInterval, 20);
    EXPECT_EQ(g_leftCutWidth, 100);
    EXPECT_EQ(g_rightCutWidth, 0);
}

TEST_F(MeshSectionsTest, WidthIsCutToWholePitches) {
    SetMesh(0, 0, 30, 100, 65, 20, 20);
    ASSERT_TRUE(LayMeshSectionRoute(0));
    EXPECT_NEAR(g_stations[g_stationCount].addedDistance, 60, 1e-9);
    EXPECT_NEAR(g_ipPoints[2].x, 60 * std::sin(30 * M_PI / 180), 1e-9);
    EXPECT_NEAR(g_ipPoints[2].y, 60 * std::cos(30 * M_PI / 180), 1e-9);
}

TEST_F(MeshSectionsTest, LettersAndTheOtherDirection) {
    SetMesh(0, 0, 0, 40, 520, 20, 20);  // 27 rows
    g_meshStationNameStyleH = 1;
    ASSERT_TRUE(LayMeshSectionRoute(0));
    ASSERT_EQ(g_stationCount, 27);
    EXPECT_STREQ(g_stations[26].name, "1-Z");
    EXPECT_STREQ(g_stations[27].name, "1-AA");

    SetMesh(0, 0, 0, 60, 40, 20, 20);
    g_meshStationNameStyleV = 1;
    g_meshStationNameStyleH = 0;
    ASSERT_TRUE(LayMeshSectionRoute(1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A-1", "B-1", "C-1", "D-1"}));
    // Along the length axis (north), sections to the right (east) over the width.
    EXPECT_NEAR(g_stations[4].x, 60, 1e-9);
    EXPECT_NEAR(g_stations[4].rightY, 40, 1e-6);
}

TEST_F(MeshSectionsTest, PlusStakesTakeTheLastNameAndTinPoints) {
    // A plane over the whole mesh: z = 100 + 0.5 X + 0.25 Y.
    voltest::MakeGridTin(2, 2, 40, [](double x, double y) { return 100 + 0.5 * x + 0.25 * y; });
    SetMesh(0, 0, 0, 40, 60, 10, 20);
    g_plusStakes[1] = 30;
    g_plusStakeCount = 1;
    ASSERT_TRUE(LayMeshSectionRoute(0));
    EXPECT_EQ(Names(), (std::vector<std::string>{"1-1", "1-2", "1-2+10.000", "1-3", "1-4"}));
    CollectMeshPlusStakePoints(0);
    ASSERT_EQ(g_meshSectionPointCount, 4);  // n = 40 / 10 points along the length axis
    for (int32_t m = 1; m <= 4; ++m) {
        const MeshNode& p = g_meshSectionBlock.Data()[m];
        EXPECT_NEAR(p.x, 10 * m, 1e-9);
        EXPECT_NEAR(p.y, 30, 1e-9);
        EXPECT_NEAR(p.z, 100 + 0.5 * p.x + 0.25 * 30, 1e-9);
        EXPECT_NEAR(p.planZ, 10, 1e-9);
        EXPECT_EQ(p.column, m + 1);
        EXPECT_EQ(p.row, 2);
    }
}

TEST_F(MeshSectionsTest, SectionsFromTheTin) {
    voltest::MakeGridTin(4, 4, 20, [](double x, double y) { return 10 + 0.1 * x + 0.2 * y; });
    SetMesh(0, 0, 0, 80, 80, 20, 20);
    const std::filesystem::path folder = voltest::FreshFolder("mesh_sections");
    g_tempPath4 = (folder / "_#ovk$4.$$$").string();
    g_tempPath5 = (folder / "_#ovk$5.$$$").string();
    g_plusStakeCount = 0;
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(CalcMeshSections(kMeshSectionsFromTin, 0, 0), msg::kIdNo);
    EXPECT_EQ(g_stationCount, 5);
    EXPECT_TRUE(g_meshSectionBlock.Empty());
    EXPECT_NE(g_hasSections, 0);
    // Sections follow the rows: each runs 80 north of its station over the plane.
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const CrossSection* s = GetCrossSection(i);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_GT(s->leftCount, 0) << i;
        EXPECT_NEAR(s->height, 10 + 0.2 * 20 * (i - 1), 1e-6) << i;
        EXPECT_EQ(std::string(s->name), "1-" + std::to_string(i)) << i;
    }
}

TEST_F(MeshSectionsTest, AUsersRouteIsReplacedOnlyAfterAsking) {
    EXPECT_TRUE(ConfirmRouteReplacement());
    EXPECT_TRUE(RecordedMessages().empty());
    g_ipPointCount = 3;
    QueueMessageAnswer(msg::kIdCancel);
    EXPECT_FALSE(ConfirmRouteReplacement());
    ASSERT_EQ(RecordedMessages().size(), 1u);

    // The command leaves the route alone when the question is declined.
    SetMesh(0, 0, 0, 40, 40, 20, 20);
    std::strcpy(g_ipPoints[1].name, "IP1");
    QueueMessageAnswer(msg::kIdCancel);
    OnMeshSectionCalc([](MeshSectionValues&) { return true; }, nullptr);
    EXPECT_EQ(g_ipPointCount, 3);
    EXPECT_STREQ(g_ipPoints[1].name, "IP1");
}

// A run that ends without its sections, stopped at any poll (the gathers of the mesh nodes
// and of a plus stake's TIN points among them), refused for want of contours, or failing on its work file, leaves the user's route
// as it was: its files as a save writes them, the route parameters too. A run that ends lays
// the mesh's route.
TEST_F(MeshSectionsTest, RunWithoutSectionsPutsTheUsersRouteBack) {
    SetLongLoopPollInterval(0);
    voltest::MakeGridTin(4, 4, 20, [](double x, double y) { return 10 + 0.1 * x + 0.2 * y; });
    SetMesh(0, 0, 0, 80, 80, 20, 20);
    // The nodes of the 5 x 5 mesh lie on the sections' cut lines.
    SetMeshNodes([](double x, double y) { return 10 + 0.1 * x + 0.2 * y; });
    const std::filesystem::path folder = voltest::FreshFolder("mesh_sections_kept");
    // The user's route: a bend, stations every 10 m, cut 15 m each side.
    const double ips[][2] = {{5, 5}, {60, 30}, {100, 90}};
    for (int32_t i = 1; i <= 3; ++i) {
        std::snprintf(g_ipPoints[i].name, sizeof g_ipPoints[i].name, "IP%d", i);
        g_ipPoints[i].x = ips[i - 1][0], g_ipPoints[i].y = ips[i - 1][1];
    }
    g_ipPointCount = 3;
    g_stationInterval = 10;
    g_crossSectionInterval = 5;
    g_leftCutWidth = g_rightCutWidth = 15;
    g_calcLongCrossings = 1;
    CalcRoute();
    ASSERT_GT(g_stationCount, 10);
    const auto route = [] {
        return FormatAlgText() + FormatRsnText() + FormatYsoText() +
               FormatString("%.17g %.17g %.17g %.17g %d", g_stationInterval, g_crossSectionInterval, g_leftCutWidth,
                            g_rightCutWidth, static_cast<int>(g_calcLongCrossings));
    };
    const std::string users = route();
    struct Case {
        int32_t source, nodeOption;
        int stopAtPump;  // 0 none
        bool workFileFails;
        const char* firstCaption;  // at the first poll
        bool plusStake = false;    // a plus stake at 30 m: its TIN points gathered first
    };
    const Case cases[] = {
        {kMeshSectionsFromTin, -1, 1, false, "三角網と路線の交点計算中"},
        {kMeshSectionsFromTin, 1, 1, false, "三角網と路線の交点計算中"},
        {kMeshSectionsFromTin, 1, 20, false, nullptr},
        {kMeshSectionsFromTin, 1, 30, false, nullptr},
        {kMeshSectionsFromTin, 0, 2, false, nullptr},
        {kMeshSectionsFromContours, -1, 1, false, "等高線と路線の交点計算中"},
        {kMeshSectionsFromContours, 1, 0, false, nullptr},  // no contours
        {kMeshSectionsFromTin, 1, 0, true, nullptr},
        {kMeshSectionsFromTin, 1, 1, false, "三角網と路線の交点計算中", true},
        {kMeshSectionsFromTin, 1, 3, false, nullptr, true},
        {kMeshSectionsFromTin, 1, 0, true, nullptr, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.source << " " << t.nodeOption << " " << t.stopAtPump);
        const std::filesystem::path work = t.workFileFails ? folder / "missing" : folder;
        g_tempPath4 = (work / "_#ovk$4.$$$").string();
        g_tempPath5 = (work / "_#ovk$5.$$$").string();
        g_plusStakes[1] = 30;
        g_plusStakeCount = t.plusStake ? 1 : 0;
        const std::string before = route();
        int pumps = 0;
        std::string caption;
        bool busy = false;
        int32_t gathered = -1;
        SetHeadlessPumpCallback([&] {
            if (++pumps == 1) caption = g_progressCaption, busy = IsBusy(), gathered = g_meshSectionPointCount;
            if (pumps == t.stopAtPump) RequestProgressStop();
        });
        if (t.stopAtPump) QueueMessageAnswer(msg::kIdYes);
        ClearRecordedMessages();
        EXPECT_EQ(CalcMeshSections(t.source, t.nodeOption, 0), kSectionCalcNotStarted);
        SetHeadlessPumpCallback({});
        if (t.stopAtPump) {
            EXPECT_GE(pumps, t.stopAtPump);
            EXPECT_TRUE(busy);
        }
        if (t.firstCaption) {
            EXPECT_EQ(caption, t.firstCaption);
        }
        // The plus stake's points are gathered under the poll, not before it.
        if (t.plusStake && t.stopAtPump == 1) {
            EXPECT_EQ(gathered, 0);
        }
        EXPECT_TRUE(route() == before);
        EXPECT_EQ(before == users, !t.plusStake);
        EXPECT_EQ(g_recordProgressWnd, nullptr);
        EXPECT_TRUE(g_meshSectionBlock.Empty());
    }
    g_tempPath4 = (folder / "_#ovk$4.$$$").string();
    g_tempPath5 = (folder / "_#ovk$5.$$$").string();
    g_plusStakeCount = 0;
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(CalcMeshSections(kMeshSectionsFromTin, 1, 0), msg::kIdNo);
    EXPECT_EQ(g_stationCount, 5);
    EXPECT_FALSE(route() == users);
}

// Stopped at every poll of a run (both gathers, the TIN crossings, the section phase) and
// run again, the mesh sections are those of a fresh run in a fresh document, and the stop
// leaves the route and sections the document had.
TEST_F(MeshSectionsTest, StoppedAtEveryPollThenRunAgainGivesTheFreshRunsSections) {
    SetLongLoopPollInterval(0);
    const std::filesystem::path folder = voltest::FreshFolder("mesh_sections_every_poll");
    const auto freshDocument = [&] {
        InitDataModel();
        InitRouteSectionDefaults();
        voltest::MakeGridTin(4, 4, 20, [](double x, double y) { return 10 + 0.1 * x + 0.2 * y + 0.001 * x * y; });
        SetMesh(0, 0, 0, 80, 80, 20, 20);
        SetMeshNodes([](double x, double y) { return 10 + 0.1 * x + 0.2 * y + 0.001 * x * y; });
        g_plusStakes[1] = 30;
        g_plusStakeCount = 1;
        g_tempPath4 = (folder / "_#ovk$4.$$$").string();
        g_tempPath5 = (folder / "_#ovk$5.$$$").string();
    };
    const auto sections = [] { return FormatOdnText() + FormatJdnText() + FormatRsnText(); };
    int pumps = 0;
    SetHeadlessPumpCallback([&] { ++pumps; });
    freshDocument();
    const std::string empty = sections();
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(CalcMeshSections(kMeshSectionsFromTin, 1, 0), msg::kIdNo);
    const std::string fresh = sections();
    const int polls = pumps;
    ASSERT_GT(polls, 40);
    for (int stopAt = 1; stopAt <= polls; ++stopAt) {
        SCOPED_TRACE(stopAt);
        freshDocument();
        pumps = 0;
        SetHeadlessPumpCallback([&] {
            if (++pumps == stopAt) RequestProgressStop();
        });
        QueueMessageAnswer(msg::kIdYes);
        EXPECT_EQ(CalcMeshSections(kMeshSectionsFromTin, 1, 0), kSectionCalcNotStarted);
        EXPECT_EQ(sections(), empty);
        SetHeadlessPumpCallback({});
        QueueMessageAnswer(msg::kIdNo);
        EXPECT_EQ(CalcMeshSections(kMeshSectionsFromTin, 1, 0), msg::kIdNo);
        EXPECT_TRUE(sections() == fresh);
    }
}

TEST_F(MeshSectionsTest, DialogStartsFromWhatExists) {
    MeshSectionValues v = InitialMeshSectionValues();
    EXPECT_FALSE(v.tinEnabled);
    EXPECT_EQ(v.source, kMeshSectionsFromContours);
    EXPECT_FALSE(v.nodeOptionsEnabled);
    EXPECT_EQ(v.nodeOption, 0);
    voltest::MakeGridTin(2, 2, 20, [](double, double) { return 10.0; });
    g_meshElevationsDone = 1;
    g_meshSectionDirection = 1;
    v = InitialMeshSectionValues();
    EXPECT_TRUE(v.tinEnabled);
    EXPECT_EQ(v.source, kMeshSectionsFromTin);
    EXPECT_EQ(v.nodeOption, 1);
    EXPECT_EQ(v.direction, 1);
    // An edit removed every triangle: the TIN is still marked, with no record. Its crossings
    // would be sections without ground, reported as done.
    g_tinEdgeCount = 0;
    ASSERT_NE(g_tinPresent, 0);
    v = InitialMeshSectionValues();
    EXPECT_FALSE(v.tinEnabled);
    EXPECT_EQ(v.source, kMeshSectionsFromContours);
}

// 0.7 / 0.1 is 6.999999999999999 in binary: the route still reaches the mesh's last line.
TEST_F(MeshSectionsTest, DecimalExtentReachesTheLastMeshLine) {
    struct Case {
        double width, pitch;
        int32_t lines;
    } const cases[] = {{0.3, 0.1, 4}, {0.7, 0.1, 8}, {0.65, 0.1, 7}};
    for (const Case& c : cases) {
        SetMesh(0, 0, 0, 1, c.width, 0.5, c.pitch);
        ASSERT_TRUE(LayMeshSectionRoute(0));
        EXPECT_NEAR(g_ipPoints[2].y, (c.lines - 1) * c.pitch, 1e-12) << c.width;
        EXPECT_EQ(g_stationCount, c.lines) << c.width;
    }
}

// The route's tolerance joins stations closer than it. A user's tolerance of a pitch or
// more (or the default centimetre under a centimetre's pitch) joined mesh lines: a 5 m
// pitch under a 5 m tolerance gave 10 stations for 11 lines, EP named after the tenth.
// Witness: line k of the mesh stands (k - 1) pitches from the origin along the axis.
TEST_F(MeshSectionsTest, EveryMeshLineHasItsStationWhateverTheRouteTolerance) {
    const double tolerances[] = {0.01, 0.5, 1, 5, 20};
    const double hairs[] = {0, 1e-15, -1e-15, 1e-9, -1e-6, 1e-3, -1e-3};
    const std::pair<double, double> places[] = {{0, 0}, {1e6, 211.5}};  // origin, rotation
    for (double tolerance : tolerances)
        for (double factor : {0.1, 0.5, 1.0, 2.0})
            for (double hair : hairs)
                for (const auto& [origin, rotation] : places)
                    for (int32_t direction = 0; direction < 2; ++direction) {
                        if (std::fabs(hair) >= tolerance * factor / 4) continue;
                        const double pitch = tolerance * factor + hair;
                        const int32_t lines = 4 + static_cast<int32_t>(std::fabs(hair) * 1e3 * 9 + factor * 4);
                        InitDataModel();
                        g_routeTolerance = tolerance;
                        SetMesh(origin, -origin, rotation, (lines - 1) * pitch, (lines - 1) * pitch, pitch, pitch);
                        SCOPED_TRACE(testing::Message() << "tolerance " << tolerance << " pitch " << pitch
                                                        << " origin " << origin << " rotation " << rotation
                                                        << " direction " << direction);
                        ASSERT_TRUE(LayMeshSectionRoute(direction));
                        EXPECT_EQ(g_routeTolerance, tolerance);
                        EXPECT_EQ(g_stationCount, lines);
                        if (g_stationCount != lines) continue;
                        const long double t = rotation * 3.14159265358979323846264338327950288L / 180;
                        // Along the width axis (east at rotation 0) or the length axis (north).
                        const long double ux = direction == 0 ? std::sin(t) : std::cos(t);
                        const long double uy = direction == 0 ? std::cos(t) : -std::sin(t);
                        for (int32_t k = 1; k <= lines; ++k) {
                            const StationRecord& s = g_stations[k];
                            const long double d = (k - 1) * static_cast<long double>(pitch);
                            EXPECT_NEAR(s.addedDistance, static_cast<double>(d), 1e-9) << k;
                            EXPECT_NEAR(s.x, static_cast<double>(origin + d * ux), 1e-7) << k;
                            EXPECT_NEAR(s.y, static_cast<double>(-origin + d * uy), 1e-7) << k;
                            const std::string name = direction == 0 ? "1-" + std::to_string(k)
                                                                    : std::to_string(k) + "-1";
                            EXPECT_EQ(std::string(s.name), name);
                        }
                    }
}

// On the equilateral lattice the node columns stand sqrt(0.75) of a pitch apart: a mesh 105
// long at pitch 10 has 13 columns, the last 103.923 from the origin, beyond the 100 of whole
// pitches where the cut lines ended, and every section lost that node. Each section of the
// mesh nodes takes the unshifted nodes of its row (the odd columns; the even ones stand half
// a pitch across, between the sections) out to the last; on the square grid the cut lines
// still end at the whole pitches. Witness: column c stands (c - 1) sqrt(0.75) pitches along
// the length axis, in long double; the plane's height there.
TEST_F(MeshSectionsTest, SectionsOfMeshNodesReachTheLatticesLastColumn) {
    struct Case {
        double x0, y0, rotation, length, width, pitch;
        int32_t lattice;
    } const cases[] = {
        {0, 0, 0, 105, 40, 10, 1},          {0, 0, 0, 100, 40, 10, 1},
        {1e6, -1e6, 211.5, 7.35, 2.1, 0.7, 1}, {1e6, 2e5, 90, 105, 40, 10, 0},
        {-1e6, 0, 33.25, 52.05, 30, 6, 1},
    };
    const std::filesystem::path folder = voltest::FreshFolder("mesh_sections_lattice");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " pitch " << c.pitch << " lattice " << c.lattice);
        InitDataModel();
        const auto plane = [&](double x, double y) { return 20 + 0.01 * (x - c.x0) - 0.02 * (y - c.y0); };
        int32_t p[4];
        const double corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k) {
            const double x = c.x0 + 500 * corner[k][0], y = c.y0 + 500 * corner[k][1];
            p[k] = voltest::AddPoint(x, y, plane(x, y));
        }
        voltest::SetTin({{p[0], p[1], p[2]}, {p[0], p[2], p[3]}});
        SetMesh(c.x0, c.y0, c.rotation, c.length, c.width, c.pitch, c.pitch);
        ASSERT_EQ(CalcMeshFromTin(kMissingGiven, -999, 0, c.lattice), 0);
        g_tempPath4 = (folder / "_#ovk$4.$$$").string();
        g_tempPath5 = (folder / "_#ovk$5.$$$").string();
        QueueMessageAnswer(msg::kIdNo);
        ASSERT_EQ(CalcMeshSections(kMeshSectionsFromTin, -1, 0), msg::kIdNo);
        const long double spacing = c.lattice ? std::sqrt(0.75L) * c.pitch : c.pitch;
        const int32_t step = c.lattice ? 2 : 1;
        const int32_t expected = (g_meshColumns - 1) / step;
        ASSERT_EQ(g_stationCount, g_meshRows);
        const long double t = c.rotation * 3.14159265358979323846264338327950288L / 180;
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            const CrossSection* s = GetCrossSection(i);
            ASSERT_NE(s, nullptr) << i;
            EXPECT_EQ(s->leftCount, expected) << "section " << i;
            for (int32_t j = 1; j <= std::min(s->leftCount, expected); ++j) {
                const long double a = j * step * spacing, b = (i - 1) * static_cast<long double>(c.pitch);
                const long double x = c.x0 + a * std::cos(t) + b * std::sin(t), y = c.y0 - a * std::sin(t) + b * std::cos(t);
                EXPECT_NEAR(s->points[j].leftOffset, static_cast<double>(-a), 1e-6) << i << " " << j;
                EXPECT_NEAR(s->points[j].leftHeight, plane(static_cast<double>(x), static_cast<double>(y)), 6e-4)
                    << i << " " << j;
            }
        }
        if (!c.lattice) {
            EXPECT_NEAR(g_leftCutWidth, 100, 1e-6);
        }
    }
}

}  // namespace
