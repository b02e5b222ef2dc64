#include "model/duplicate_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "../support/command_output.h"
#include "../support/hair_offsets.h"
#include "model/progress.h"
#include "model/tin_calc_command.h"
#include "model/tin_grid_builder.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "shell/status_text.h"
#include "tin_test_support.h"

using namespace tintest;

namespace {

class DuplicatePointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        g_dupTolerance = 0.001;
    }
    void TearDown() override {
        SetDupPointChooser(nullptr);
        SetHeadlessPumpCallback(nullptr);
        SetHeadlessKeyDown('Q', false);
        SetLongLoopPollInterval(100);
        g_dupTolerance = 0.001;
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

int32_t Named(const char* name, double x, double y, double z = 0) {
    const int32_t p = AddPoint(x, y, z);
    std::snprintf(WritePoints()[p].name, sizeof WritePoints()[p].name, "%s", name);
    return p;
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t p = 1; p <= g_pointCount; ++p) names.emplace_back(g_points[p].name);
    return names;
}

// Points, an outline and a TIN over them, so that the removal's clearing shows.
void WithOutlineAndTin() {
    SetOutline({1, 2, 3});
    g_tinEdgeCount = 3;
    g_tinPresent = -1;
    for (int32_t i = 1; i <= 3; ++i) WriteTinEdges()[i] = TinEdge{i, i % 3 + 1, kNoApex, 0, 0};
    SetTinEndRecord();
    WritePoints()[4].outside = 1;
}

}  // namespace

TEST_F(DuplicatePointsTest, ComparatorPutsLargerXFirst) {
    const double a = 1.0, b = 2.0;
    EXPECT_EQ(CompareXDescending(&a, &b), 1);
    EXPECT_EQ(CompareXDescending(&b, &a), -1);
    EXPECT_EQ(CompareXDescending(&a, &a), 0);
}

TEST_F(DuplicatePointsTest, TheWindowIsSquareAndGroupsStartAtTheirFirstPoint) {
    Named("A", 0, 0);
    Named("B", 0.0009, 0.0009);  // 0.00127 away, inside the square window
    Named("C", 50, 50);
    Named("D", 50.0011, 50);  // just outside in X
    Named("E", 100, 100);
    Named("F", 100, 100.0011);  // just outside in Y
    // A group of three around G; J is within the tolerance of H but not of G, so it starts a
    // group of its own with K.
    Named("G", 200.0000, 10);
    Named("H", 199.9995, 10);
    Named("I", 199.9992, 10.0005);
    Named("J", 199.9987, 10);
    Named("K", 199.9980, 10.0003);
    QueueMessageAnswer(msg::kIdOk);
    CheckDuplicatePoints(0);  // keep the first point of each group
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "D", "E", "F", "G", "J"}));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "重複点がありました。\n重複点数 [    4]");
    EXPECT_EQ(RecordedMessages()[0].buttons, msg::kOk | msg::kIconInformation | msg::kSystemModal);
    EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
}

TEST_F(DuplicatePointsTest, KeepRulesChooseTheDataThatStays) {
    struct Case {
        int32_t rule;
        std::vector<std::string> want;
    };
    // The group's first point (largest X) is P; Q is the highest, R the lowest; S and T tie.
    const Case cases[] = {
        {kKeepHighest, {"Q", "S"}},
        {kKeepLowest, {"R", "S"}},
        {0, {"P", "S"}},
    };
    for (const Case& c : cases) {
        InitDataModel();
        ClearRecordedMessages();
        Named("R", 10.0000, 5, 1.0);
        Named("P", 10.0008, 5, 5.0);
        Named("Q", 10.0004, 5, 9.0);
        Named("T", 20.0000, 5, 3.0);
        Named("S", 20.0005, 5, 3.0);  // equal elevations: the first (largest X) stays
        CheckDuplicatePoints(c.rule);
        EXPECT_EQ(Names(), c.want) << c.rule;
    }
}

TEST_F(DuplicatePointsTest, RemovalEmptiesTheOutlineAndTheTinAndLeavesTheTemplateAlone) {
    Named("A", 0, 0);
    Named("B", 10, 0);
    Named("C", 0, 10);
    Named("D", 5, 5);
    Named("E", 5.0005, 5.0005);
    RandomPoint before = g_editPoint;
    std::snprintf(g_editPoint.name, sizeof g_editPoint.name, "NEW");
    before = g_editPoint;
    WithOutlineAndTin();
    g_dataChanged = 0;
    CheckDuplicatePoints(kKeepHighest);
    EXPECT_EQ(g_pointCount, 4);
    EXPECT_EQ(g_outline.Count(), 0);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_tinEdges[1].a, -1);
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        EXPECT_EQ(g_points[p].flags, 0);
        EXPECT_EQ(g_points[p].outside, 0);
    }
    EXPECT_EQ(g_dataChanged, 1);
    EXPECT_EQ(std::memcmp(&g_editPoint, &before, sizeof before), 0);
}

TEST_F(DuplicatePointsTest, NothingFoundKeepsEverythingAndReportsTheCount) {
    Named("A", 0, 0);
    Named("B", 10, 0);
    Named("C", 0, 10);
    Named("D", 5, 5);
    WithOutlineAndTin();
    g_dataChanged = -1;  // unsaved changes from before
    CheckDuplicatePoints(kKeepHighest);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "重複点はありませんでした。\n全点数 [    4]");
    EXPECT_EQ(g_outline.Count(), 3);
    EXPECT_EQ(g_tinEdgeCount, 3);
    EXPECT_EQ(g_points[4].outside, 1);
    EXPECT_EQ(g_dataChanged, -1);
    EXPECT_EQ(g_progressWnd, nullptr);
    EXPECT_EQ(LastHeadlessProgressTexts().caption, "重複点チェック中");
}

TEST_F(DuplicatePointsTest, TheUserPicksThePointToKeepOrStops) {
    auto make = [] {
        InitDataModel();
        ClearRecordedMessages();
        Named("P", 1.0008, 0);
        Named("Q", 1.0004, 0);
        Named("R", 1.0000, 0);
    };
    std::vector<int32_t> shown;
    struct Case {
        int32_t row;
        std::vector<std::string> want;
    };
    const Case cases[] = {{1, {"Q"}}, {-1, {"P"}}, {2, {"R"}}, {-2, {"P", "Q", "R"}}};
    for (const Case& c : cases) {
        make();
        SetDupPointChooser([&](const std::vector<int32_t>& group) {
            shown = group;
            return c.row;
        });
        CheckDuplicatePoints(kKeepAsk);
        EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 3}));
        EXPECT_EQ(Names(), c.want) << c.row;
    }
    // Stopped: nothing removed or exchanged, no report.
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(DuplicatePointsTest, QAsksAndStopsWithoutRemoving) {
    for (int32_t i = 0; i < 50; ++i) {
        Named("L", i, 0, i);
        Named("H", i + 0.0005, 0, 100 + i);  // the higher one has the larger X
    }
    Named("X", -5, -5);
    Named("Y", -6, -5);
    Named("Z", -5, -6);
    SetOutline({g_pointCount - 2, g_pointCount - 1, g_pointCount});
    SetLongLoopPollInterval(0);
    SetHeadlessKeyDown('Q', true);  // held from before the start: asks nothing by itself
    QueueMessageAnswer(msg::kIdCancel);
    QueueMessageAnswer(msg::kIdOk);
    int pumps = 0;
    SetHeadlessPumpCallback([&] {
        if (++pumps % 10 == 0) TapKey('Q');
    });
    CheckDuplicatePoints(kKeepLowest);
    EXPECT_GE(pumps, 20) << "asked before the second press";
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[0].text, "重複点チェックを中止してよろしいですか");
    EXPECT_EQ(RecordedMessages()[0].buttons, msg::kOkCancel | msg::kIconQuestion);
    EXPECT_EQ(g_pointCount, 103);
    EXPECT_EQ(g_progressWnd, nullptr);
    // Groups were resolved before the stop, so numbers changed: no outline, no TIN.
    EXPECT_EQ(g_outline.Count(), 0);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_dataChanged, 1);
}

TEST_F(DuplicatePointsTest, FindMarksDuplicatesInvalidAndKeepsTheCount) {
    struct Case {
        int32_t mode;
        const char* kept;
    };
    const Case cases[] = {{0, "Q"}, {1, "R"}, {2, "P"}};
    for (const Case& c : cases) {
        InitDataModel();
        Named("R", 10.0000, 5, 1.0);
        Named("P", 10.0008, 5, 5.0);
        Named("Q", 10.0004, 5, 9.0);
        Named("S", 30, 5, 3.0);
        g_dataChanged = 0;
        FindDuplicatePoints(nullptr, c.mode, 0.001);
        EXPECT_EQ(g_pointCount, 4);
        for (int32_t p = 1; p <= 3; ++p)
            EXPECT_EQ(g_points[p].invalid, std::string(g_points[p].name) == c.kept ? 0 : 3)
                << c.mode << g_points[p].name;
        EXPECT_EQ(g_points[4].invalid, 0);
        EXPECT_EQ(g_dataChanged, 1);
    }
    // Invalid points take no part; with a window the progress is shown.
    InitDataModel();
    ASSERT_TRUE(OpenProgressWindow(progress::kSortPoints));
    Named("A", 1, 1);
    Named("B", 1.0001, 1);
    WritePoints()[2].invalid = 1;
    g_dataChanged = 0;
    FindDuplicatePoints(g_progressWnd, 0, 0.001);
    EXPECT_EQ(LastHeadlessProgressTexts().note, "");
    EXPECT_EQ(g_points[1].invalid, 0);
    EXPECT_EQ(g_dataChanged, 0);
    Named("C", 1.0002, 1.0002);
    SetLongLoopPollInterval(0);
    FindDuplicatePoints(g_progressWnd, 0, 0.001);
    EXPECT_EQ(LastHeadlessProgressTexts().note, " ");
    EXPECT_EQ(g_points[1].invalid + g_points[3].invalid, 3);
    CloseProgressWindow();
}

// Marking duplicates invalid changes the data whether or not Q is held while the window
// polls: twins 0.1 mm and exactly the window apart (at the origin and near 1e6, where 0.001
// rounds a hair beside it and still meets), under each keep mode. The change is flagged exactly when a
// point was marked, so that closing asks to save it.
TEST_F(DuplicatePointsTest, MarksMadeWhileQIsHeldAreAChangeToo) {
    const struct {
        double x0, gap;
    } twins[] = {{0, 0.0001}, {0, 0.001}, {0, 0.0011}, {1e6, 0.0001}, {1e6, 0.001}};
    for (const auto& t : twins)
        for (const bool q : {false, true})
            for (const int32_t mode : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << t.x0 << " + " << t.gap << (q ? ", Q held" : "") << ", mode " << mode);
                InitDataModel();
                ASSERT_TRUE(OpenProgressWindow(progress::kSortPoints));
                Named("A", t.x0, 5, 1.0);
                Named("B", t.x0 + t.gap, 5, 2.0);
                Named("C", t.x0 + 40, 5, 3.0);
                SetLongLoopPollInterval(0);
                SetHeadlessKeyDown('Q', q);
                g_dataChanged = 0;
                FindDuplicatePoints(g_progressWnd, mode, 0.001);
                CloseProgressWindow();
                const bool twinsMeet = std::fabs(g_points[2].x - g_points[1].x) <= 0.001 + 1e-8;
                int32_t marked = 0;
                for (int32_t p = 1; p <= g_pointCount; ++p) marked += g_points[p].invalid == 3;
                EXPECT_EQ(marked, twinsMeet ? 1 : 0);
                EXPECT_EQ(g_dataChanged, twinsMeet ? 1 : 0);
            }
}

// A kept point other than its group's first can lie within the tolerance of a later point
// that no group took (R below is 0.0006 from Q but 0.0014 from P): no two points may stay
// that close. Equal X go by Y, so the numbering does not change what stays.
TEST_F(DuplicatePointsTest, NoDuplicatesStayAndTheNumberingDoesNotMatter) {
    struct Case {
        const char* what;
        std::function<void()> run;
        double zP, zQ, zR;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"check, highest", [] { CheckDuplicatePoints(kKeepHighest); }, 1, 9, 1, {"Q"}},
        {"check, lowest", [] { CheckDuplicatePoints(kKeepLowest); }, 5, 1, 3, {"Q"}},
        {"check, chosen", [] { CheckDuplicatePoints(kKeepAsk); }, 0, 0, 0, {"Q"}},
        {"host, highest", [] { RemoveDuplicatePoints(0.001, kKeepHighest); }, 1, 9, 1, {"Q"}},
    };
    for (const Case& c : cases) {
        InitDataModel();
        ClearRecordedMessages();
        Named("P", 10.0009, 5, c.zP);
        Named("Q", 10.0001, 5, c.zQ);
        Named("R", 9.9995, 5, c.zR);
        // The user keeps Q wherever it is offered.
        SetDupPointChooser([](const std::vector<int32_t>& group) {
            for (size_t k = 0; k < group.size(); ++k)
                if (std::string(g_points[group[k]].name) == "Q") return static_cast<int32_t>(k);
            return -1;
        });
        QueueMessageAnswer(msg::kIdOk);
        c.run();
        EXPECT_EQ(Names(), c.want) << c.what;
    }
    SetDupPointChooser(nullptr);
    // A chain along Y at one X, in every numbering: C (largest Y) takes B, A stays.
    std::vector<std::string> order{"A", "B", "C"};
    do {
        InitDataModel();
        ClearRecordedMessages();
        for (const std::string& name : order)
            Named(name.c_str(), 7, name == "A" ? 0.0 : name == "B" ? 0.0008 : 0.0016);
        QueueMessageAnswer(msg::kIdOk);
        CheckDuplicatePoints(0);
        std::vector<std::string> kept = Names();
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, (std::vector<std::string>{"A", "C"})) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(DuplicatePointsTest, RemoveForTheHostSetsTheToleranceAndLeavesTheOutlineList) {
    Named("A", 0, 0);
    Named("B", 10, 0);
    Named("C", 0, 10);
    Named("D", 5, 5, 1);
    Named("E", 5.004, 5.004, 2);
    WithOutlineAndTin();
    RemoveDuplicatePoints(0.005, kKeepHighest);
    EXPECT_DOUBLE_EQ(g_dupTolerance, 0.005);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C", "E"}));
    EXPECT_EQ(StatusText(), "重複点数 [    1]");
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_outline.Count(), 3);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_tinPresent, 0);
}

TEST_F(DuplicatePointsTest, TheDialogTakesDistancesOfAtLeastAMillimetre) {
    g_dupTolerance = 0.002;
    DuplicateCheckValues values = OpenDuplicateCheckDialog();
    EXPECT_EQ(values.keepRule, kKeepAsk);
    EXPECT_EQ(values.distanceText, "0.002");
    struct Typed {
        const char* text;
        double want;
        const char* shown;
    };
    const Typed typed[] = {{"-0.5", 0.5, "0.500"},
                           {"0.0005", 0.5, "0.500"},
                           {"x", 0.5, "0.500"},
                           {"0.001", 0.001, "0.001"},
                           {"0.0123", 0.0123, "0.0123"}};
    for (const Typed& t : typed) {
        values.distanceText = t.text;
        DuplicateDistanceLeft(values);
        EXPECT_DOUBLE_EQ(values.distance, t.want) << t.text;
        EXPECT_EQ(values.distanceText, t.shown) << t.text;
    }

    // OK stores the distance and runs the check with the chosen rule; 終了 does nothing.
    Named("L", 0, 0, 1);
    Named("H", 0.01, 0, 2);
    OnDuplicateCheck([](DuplicateCheckValues&) { return false; });
    EXPECT_EQ(g_pointCount, 2);
    EXPECT_DOUBLE_EQ(g_dupTolerance, 0.002);
    OnDuplicateCheck([](DuplicateCheckValues& v) {
        v.distance = 0.02;
        v.keepRule = kKeepLowest;
        return true;
    });
    EXPECT_DOUBLE_EQ(g_dupTolerance, 0.02);
    EXPECT_EQ(Names(), (std::vector<std::string>{"L"}));
}

// The distance typed, left and then taken again by 実行 from the box, is the one the check
// runs with: on the millimetre steps, a hair (1e-15 to 1e-3) beside them, and a host's
// tolerance under a millimetre kept. Two points a little farther apart than the distance
// both stay; a little nearer, one goes. Witness: Python's float of the text shown is the
// distance held.
TEST_F(DuplicatePointsTest, TheDistanceShownIsTheDistanceRun) {
    std::vector<double> distances;
    for (const double level : {0.001, 0.0015, 0.002, 0.0123, 0.5})
        for (const double hair : testsupport::HairOffsets())
            if (level + hair >= 0.001) distances.push_back(level + hair);
    std::vector<std::string> shown;
    for (const double d : distances) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << d);
        for (const double apart : {1.2, 0.8}) {
            InitDataModel();
            Named("A", 100, 200, 1);
            Named("B", 100 + apart * d, 200, 2);
            g_dupTolerance = 0.002;
            std::string text;
            OnDuplicateCheck([&](DuplicateCheckValues& v) {
                v.distanceText = FormatString("%.17g", d);
                DuplicateDistanceLeft(v);  // the box left
                text = v.distanceText;
                DuplicateDistanceLeft(v);  // 実行 takes the box again
                v.keepRule = kKeepLowest;
                return true;
            });
            EXPECT_EQ(g_dupTolerance, d) << text;
            EXPECT_EQ(g_pointCount, apart > 1 ? 2 : 1) << text;
            if (apart > 1) shown.push_back(text);
        }
    }
    // A host's tolerance under a millimetre is kept, and shown as it is.
    g_dupTolerance = 0.000001;
    DuplicateCheckValues values = OpenDuplicateCheckDialog();
    DuplicateDistanceLeft(values);
    EXPECT_EQ(values.distance, 0.000001);
    shown.push_back(values.distanceText);
    distances.push_back(0.000001);
    std::string args;
    for (const std::string& t : shown) args += " '" + t + "'";
    std::istringstream witness(testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\nfor t in sys.argv[1:]: print(repr(float(t)))\n'" + args).value_or(""));
    for (size_t k = 0; k < distances.size(); ++k) {
        double back = -1;
        ASSERT_TRUE(witness >> back) << "Python's output ended early";
        EXPECT_EQ(back, distances[k]) << shown[k];
    }
}

// Twins typed exactly a tolerance apart in X or in Y are one point wherever the survey lies:
// at the origin, near 1e6 and near -3e6, where the stored difference rounds a hair to either
// side of it. A micrometre or 0.1 micrometre beyond the tolerance they stay two everywhere,
// a micrometre within it one. Near 1e6 the twins 0.001 apart were kept as two.
TEST_F(DuplicatePointsTest, TwinsExactlyTheToleranceApartAreOneWhereverTheSurveyLies) {
    for (const double at : {0.0, 0.3, 1e6, 1e6 + 0.3, -3e6 - 0.7, 6543210.987})
        for (const double tolerance : {0.001, 0.005, 0.02})
            for (const double beside : {0.0, -1e-6, 1e-7, 1e-6})
                for (const bool alongY : {false, true}) {
                    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "at " << at << " tolerance " << tolerance
                                                    << " + " << beside << (alongY ? " in Y" : " in X"));
                    InitDataModel();
                    const double gap = tolerance + beside;
                    Named("A", at, -at, 1.0);
                    Named("B", at + (alongY ? 0 : gap), -at - (alongY ? gap : 0), 2.0);
                    Named("C", at + 40, -at, 3.0);
                    FindDuplicatePoints(nullptr, 2, tolerance);
                    int32_t marked = 0;
                    for (int32_t p = 1; p <= g_pointCount; ++p) marked += g_points[p].invalid == 3;
                    EXPECT_EQ(marked, beside <= 0 ? 1 : 0);
                }
}

namespace {
// Clusters at the origin and near 1e6 with members exactly at the window's 0.001 and a hair (1e-15 to 1e-6 m)
// beside it, twins, vertical twins of other elevations, under every keep rule: judged by a
// brute-force pair search, no two valid points are left within the window (0.001 and the
// 1e-8 m it leaves for the coordinates' rounding), and every point
// removed (or marked invalid) lies within the window of a point that stays; within twice
// the window when the group keeps its highest or lowest member instead of its first, whose
// window the group is.
TEST_F(DuplicatePointsTest, NoPairLeftWithinTheWindowAndNoneLostByBruteForce) {
    std::mt19937_64 rng(82);
    const double steps[] = {0, 0.001, -0.001, 0.0005, 0.002};
    const double hairs[] = {0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6};
    for (int round = 0; round < 60; ++round) {
        const int32_t rule = static_cast<int32_t>(rng() % 4);
        const bool mark = rng() % 2 == 0;
        InitDataModel();
        ClearRecordedMessages();
        // At the origin a step of 0.001 is exactly the window; near 1e6 it rounds beside it.
        const bool far = rng() % 2 == 0;
        const double cx = far ? 1e6 + 0.125 * (rng() % 8) : 0;
        const double cy = far ? -1e6 + 0.25 * (rng() % 4) : 0;
        const int32_t n = 4 + static_cast<int32_t>(rng() % 9);
        for (int32_t i = 0; i < n; ++i) {
            const double x = cx + steps[rng() % 5] * (rng() % 3) + hairs[rng() % 9];
            const double y = cy + steps[rng() % 5] * (rng() % 3) + hairs[rng() % 9];
            AddPoint(x, y, static_cast<double>(rng() % 5));
        }
        std::vector<RandomPoint> before(g_points + 1, g_points + 1 + n);
        QueueMessageAnswer(msg::kIdOk);
        if (mark)
            FindDuplicatePoints(nullptr, rule, 0.001);
        else
            CheckDuplicatePoints(rule);
        const bool firstKept = mark ? rule >= 2 : (rule == 0 || rule == kKeepAsk);
        const double window = 0.001 + 1e-8;
        const double reach = firstKept ? window : 2 * window;
        std::vector<RandomPoint> left;
        for (int32_t p = 1; p <= g_pointCount; ++p)
            if (g_points[p].invalid == 0) left.push_back(g_points[p]);
        const auto within = [window](const RandomPoint& a, const RandomPoint& b) {
            return std::fabs(a.x - b.x) <= window && std::fabs(a.y - b.y) <= window;
        };
        for (size_t i = 0; i < left.size(); ++i)
            for (size_t j = i + 1; j < left.size(); ++j)
                ASSERT_FALSE(within(left[i], left[j])) << round << " rule " << rule << " mark " << mark;
        for (const RandomPoint& p : before) {
            bool stays = false, covered = false;
            for (const RandomPoint& q : left) {
                stays = stays || (q.x == p.x && q.y == p.y && q.z == p.z);
                covered = covered || (std::fabs(p.x - q.x) <= reach && std::fabs(p.y - q.y) <= reach);
            }
            ASSERT_TRUE(stays || covered) << round << " rule " << rule << " mark " << mark;
        }
    }
}
}  // namespace
