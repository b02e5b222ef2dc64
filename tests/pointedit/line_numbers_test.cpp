// White-line IDs in point names: the ID order and increment, numbering by clicks (lines,
// triangle pairs, continuing a line), the two edits, renumbering a broken chain, erasing
// and the saved file against a golden one.
#include "pointedit/line_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

#include "../view/view_fixture.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "pointedit/area_selection.h"
#include "pointedit/point_deletion.h"
#include "shell/tool_mode.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/view_input.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace fs = std::filesystem;

namespace {

TEST(LineIds, IncrementCountsNumbersThenLettersWithCarries) {
    struct Case {
        const char* id;
        const char* want;
    };
    const Case cases[] = {
        {"001", "002"}, {"007", "008"}, {"099", "100"}, {"997", "998"}, {"998", "0AA"},
        {"999", "0AA"}, {"0AA", "0AB"}, {"0AZ", "0Aa"}, {"0Az", "0BA"}, {"0zz", "1AA"},
        {"9zz", "0AA"}, {"  7", "008"}, {"0A ", "0AA"}, {"0A~", "0B~"}, {"A12", "A12"},
    };
    for (const Case& c : cases) EXPECT_EQ(IncrementLineId(c.id), c.want) << c.id;
}

TEST(LineIds, ValueOrdersNumbersBelowLetterIds) {
    EXPECT_EQ(LineIdValue("007"), 7);
    EXPECT_EQ(LineIdValue("  7"), 7);
    EXPECT_EQ(LineIdValue("998"), 998);
    EXPECT_EQ(LineIdValue("0AA"), ('0' << 16) | ('A' << 8) | 'A');
    EXPECT_GT(LineIdValue("0AA"), LineIdValue("999"));
    EXPECT_LT(LineIdValue("0AZ"), LineIdValue("0Aa"));
    EXPECT_EQ(LineIdValue("12"), 0);
    EXPECT_EQ(LineIdValue("X12"), 0);
}

class LineNumbers : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        g_lineWidthCm = 15;
        g_toolMode = MODE_NONE;
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
    }
    void TearDown() override {
        delete g_lineNumberDlg;
        SetLineNumberWindowFactory(nullptr);
        ViewTest::TearDown();
    }
    // A row of points 30 m apart going east from the view centre.
    void Row(int count) {
        for (int k = 0; k < count; ++k) AddPoint(0.0, 30.0 * k - 90.0, 10.0 + k);
        ProjectAllData(0);
    }
    static int32_t Click(CLineNumberDlg& dlg, int32_t i, int32_t flags = 0) {
        return dlg.OnViewClick(flags, PointClientColumn(g_points[i]), PointClientRow(g_points[i]));
    }
    static std::string Name(int32_t i) { return g_points[i].name; }
    static void Rename(int32_t i, const char* name) {
        std::memset(WritePoints()[i].name, 0, sizeof WritePoints()[i].name);
        std::strcpy(WritePoints()[i].name, name);
    }
};

TEST_F(LineNumbers, ClicksChainALineFromItsWidthHead) {
    Row(5);
    CLineNumberDlg dlg;
    EXPECT_EQ(g_lineNumberDlg, &dlg);
    EXPECT_EQ(g_nextLineId, "001");
    EXPECT_EQ(Click(dlg, 1), 0) << "no numbering before ナンバリング開始";
    dlg.OnStartNumbering(true);
    EXPECT_EQ(dlg.CurrentMode(), CLineNumberDlg::kNumbering);
    EXPECT_EQ(g_showPointNames, -1);
    EXPECT_EQ(Click(dlg, 1), 1);
    EXPECT_EQ(Name(1), "_015W002");
    EXPECT_EQ(g_pickedPoint, 1);
    EXPECT_EQ(Click(dlg, 1), 0) << "the same point again";
    EXPECT_EQ(Click(dlg, 2), 1);
    EXPECT_EQ(Name(1), "_015W002");
    EXPECT_EQ(Name(2), "_002");
    EXPECT_EQ(Click(dlg, 3), 1);
    EXPECT_EQ(Name(2), "_002.003");
    EXPECT_EQ(Name(3), "_003");
    EXPECT_EQ(g_nextLineId, "004");
    EXPECT_EQ(g_dataChanged, -1);
    // Shift, Ctrl and a click on no point are not the dialog's.
    EXPECT_EQ(Click(dlg, 4, kMouseFlagShift), 0);
    EXPECT_EQ(Click(dlg, 4, kMouseFlagControl), 0);
    EXPECT_EQ(dlg.OnViewClick(0, 5, 5), 0);
    EXPECT_EQ(Name(4), "");

    // 開始(追加) continues the line from its last point.
    dlg.OnEndNumbering();
    dlg.OnStartAppend(true);
    EXPECT_EQ(g_nextLineId, "");
    EXPECT_EQ(Click(dlg, 4), 0) << "the first click must hit a numbered point";
    EXPECT_EQ(Click(dlg, 3), 1);
    EXPECT_EQ(g_nextLineId, "004");
    EXPECT_EQ(Click(dlg, 4), 1);
    EXPECT_EQ(Name(3), "_003.004");
    EXPECT_EQ(Name(4), "_004");
    dlg.OnEndNumbering();
    EXPECT_EQ(g_nextLineId, "005") << "the start value after appending";
}

TEST_F(LineNumbers, TrianglePairsRestartEveryTwoClicks) {
    Row(4);
    CLineNumberDlg dlg;
    dlg.OnTriangle(true);
    dlg.OnStartNumbering(true);
    EXPECT_EQ(dlg.CurrentMode(), CLineNumberDlg::kTrianglePairs);
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(Click(dlg, i), 1) << i;
    EXPECT_EQ(Name(1), "_015T002");
    EXPECT_EQ(Name(2), "_002");
    EXPECT_EQ(Name(3), "_015T004");
    EXPECT_EQ(Name(4), "_004");
    EXPECT_EQ(g_pickedPoint, 0) << "a pair's end clears the pick";
    EXPECT_EQ(dlg.RunCount(), 0);
}

TEST_F(LineNumbers, TheEditsTakeOnlyWhatFits) {
    Row(3);
    Rename(1, "_012");
    CLineNumberDlg dlg;
    EXPECT_EQ(g_nextLineId, "013");
    EXPECT_EQ(dlg.NextIdLeft("7"), "007");
    EXPECT_EQ(dlg.NextIdLeft("  2a x"), "02a");
    EXPECT_EQ(dlg.NextIdLeft("12"), "02a") << "in use: refused";
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "012 は使用されています");
    EXPECT_EQ(g_nextLineId, "02a");
    EXPECT_EQ(dlg.NextIdLeft("a12"), "02a");
    EXPECT_EQ(dlg.NextIdLeft("1-2"), "02a");
    EXPECT_EQ(dlg.NextIdLeft("   "), "013") << "empty: the start value";

    struct Case {
        const char* text;
        int32_t want;
    };
    // A width of four digits would push the kind and link out of their places.
    const Case widths[] = {{"20", 20}, {"999", 999}, {"1000", 999}, {"2999", 999},
                           {"0", 999}, {"-5", 999},  {"x", 999},    {"1", 1}};
    for (const Case& c : widths) {
        dlg.WidthLeft(c.text);
        EXPECT_EQ(g_lineWidthCm, c.want) << c.text;
    }
    EXPECT_EQ(dlg.WidthLeft("15"), "  15");
}

// A link that is no ID (not starting with a digit) cannot be stepped to a free one.
TEST_F(LineNumbers, AppendingFromAHeadWithALetterLinkEnds) {
    Row(3);
    Rename(1, "_015WABC");
    Rename(2, "_000");  // the value 0 that "ABC" also has
    CLineNumberDlg dlg;
    dlg.OnStartAppend(true);
    EXPECT_EQ(Click(dlg, 1), 1);
    EXPECT_EQ(g_nextLineId, "ABC");
}

// A head whose link leads nowhere, a chain that breaks off, a lone numbered point and a
// head without a link. A link that led nowhere leads nowhere after it too: the loose end
// loses it (rewritten to the next ID it would name the next line's first point).
TEST_F(LineNumbers, RenumberingFollowsChainsAndClearsWhatNoneReaches) {
    Row(7);
    Rename(1, "_015W002");
    Rename(2, "_002.003");
    Rename(3, "_003.005");  // 005 does not exist
    Rename(4, "_007");
    Rename(5, "_020W050");  // nothing carries 050
    Rename(6, "_015W");
    Rename(7, "ABC");
    CLineNumberDlg dlg;
    EXPECT_EQ(g_nextLineId, "008");
    dlg.OnRenumber();
    EXPECT_EQ(Name(1), "_015W009");
    EXPECT_EQ(Name(2), "_009.010");
    EXPECT_EQ(Name(3), "_010");
    EXPECT_EQ(Name(4), "");
    EXPECT_EQ(Name(5), "_020W");
    EXPECT_EQ(Name(6), "_015W");
    EXPECT_EQ(Name(7), "ABC");
    EXPECT_EQ(g_nextLineId, "011");
}

TEST_F(LineNumbers, RenumberingEndsOnAChainThatLoops) {
    Row(3);
    Rename(1, "_015W002");
    Rename(2, "_002.003");
    Rename(3, "_003.002");
    CLineNumberDlg dlg;
    dlg.OnRenumber();
    EXPECT_EQ(Name(1), "_015W005");
    EXPECT_EQ(Name(2), "_005.006");
    EXPECT_EQ(Name(3), "_006") << "its link back to the line's second point goes";
}

TEST_F(LineNumbers, EraseInsideTheTinOnlyClearsNames) {
    Row(3);
    Rename(1, "_015W002");
    Rename(2, "_002");
    EnsureTinEdgeCapacity(2);
    WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
    g_tinEdgeCount = 1;
    SetTinEndRecord();
    const RandomPoint before = g_points[2];
    CLineNumberDlg dlg;
    dlg.OnErase();
    EXPECT_EQ(g_pointCount, 3);
    EXPECT_EQ(Name(1), "");
    EXPECT_EQ(Name(2), "");
    EXPECT_EQ(g_points[2].x, before.x);
    EXPECT_EQ(g_points[2].y, before.y);
    EXPECT_EQ(g_nextLineId, "001");

    // Outside the TIN a numbered point goes and the TIN follows.
    Rename(3, "_004");
    WriteTinEdges()[1] = TinEdge{1, 3, kNoApex, 0, 0};
    Rename(2, "_003");
    dlg.OnErase();
    EXPECT_EQ(g_pointCount, 2);
    EXPECT_EQ(g_tinEdges[1].b, 2);
    EXPECT_EQ(Name(2), "");
}

TEST_F(LineNumbers, SaveWritesTheGoldenFile) {
    Row(4);
    CLineNumberDlg dlg;
    dlg.OnStartNumbering(true);
    for (int32_t i = 1; i <= 3; ++i) ASSERT_EQ(Click(dlg, i), 1);
    // The file's values.
    const struct {
        double x, y, z;
        int8_t outside;
        int16_t plot;
        int16_t invalid;
    } values[] = {{1000.0, 2000.0, 50.125, 0, 0, 0},
                  {1010.25, 2000.5, 51.0, 0, 2, 1},
                  {1020.0, -2001.0, -3.5, 1, 3, 0}};
    for (int32_t i = 1; i <= 3; ++i) {
        WritePoints()[i].x = values[i - 1].x;
        WritePoints()[i].y = values[i - 1].y;
        WritePoints()[i].z = values[i - 1].z;
        WritePoints()[i].outside = values[i - 1].outside;
        WritePoints()[i].plotKind = values[i - 1].plot;
        WritePoints()[i].invalid = values[i - 1].invalid;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("line_numbers_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    QueueFileDialogAnswer((dir / "white").string());
    ASSERT_TRUE(dlg.OnSave());
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    EXPECT_EQ(RecordedFileDialogs()[0].title, "白線ランダムデータを保存");
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(bytes(dir / "white.RND"), bytes(TestData("white_line.RND").string()));

    // A file that cannot be made is told.
    ClearRecordedMessages();
    EXPECT_FALSE(dlg.SaveRnd("/nonexistent-folder-for-test/white.RND"));
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_NE(RecordedMessages().back().text.find("ファイル書き込みができません。"),
              std::string::npos);
    fs::remove_all(dir);

    // Without numbered points there is nothing to save.
    for (int32_t i = 1; i <= g_pointCount; ++i) Rename(i, "");
    ClearRecordedFileDialogs();
    EXPECT_FALSE(dlg.OnSave());
    EXPECT_EQ(RecordedMessages().back().text, "白線データがありません");
    EXPECT_TRUE(RecordedFileDialogs().empty());
}

// Random sessions of lines and triangle pairs clicked, continued, broken (a member's name
// taken away), renumbered, the next ID typed and the dialog closed and opened again, read
// back from the names alone by matching the link's three characters to a member's ID:
// every line the user made runs from its head through its points in order and stops
// there, and no other point links to one of its points. A renumber that rewrote a broken
// line's loose end into the next ID joined it to the line after it; a lone head's link was
// handed out again to the next line.
TEST_F(LineNumbers, RandomSessionsKeepEveryLineApart) {
    constexpr int32_t kPoints = 36;
    for (int32_t k = 0; k < kPoints; ++k) AddPoint(20.0 * (k / 6) - 50.0, 20.0 * (k % 6) - 50.0, 10.0);
    ProjectAllData(0);
    struct Parsed {
        bool numbered = false, head = false;
        std::string id, link;
    };
    auto parse = [](int32_t i) {
        Parsed r;
        const char* n = g_points[i].name;
        const size_t len = strnlen(n, sizeof g_points[i].name);
        if (len < 2 || n[0] != '_' || n[1] < '0' || n[1] > '9') return r;
        r.numbered = true;
        r.id = std::string(n + 1, std::min<size_t>(len - 1, 3));
        const char kind = len > 4 ? n[4] : '\0';
        r.head = kind == 'W' || kind == 'w' || kind == 'T' || kind == 't';
        if (len >= 8 && kind != '\0' && kind != ' ') r.link = std::string(n + 5, 3);
        return r;
    };
    const int32_t cases = testsupport::RandomCaseCount(60);
    std::mt19937 rng(20261216);
    int32_t failures = 0;
    for (int32_t c = 0; c < cases && failures < 5; ++c) {
        for (int32_t i = 1; i <= kPoints; ++i) Rename(i, "");
        g_lineWidthCm = 1 + static_cast<int32_t>(rng() % 999);
        auto dlg = std::make_unique<CLineNumberDlg>();
        std::vector<std::vector<int32_t>> lines;  // what the user made, head first
        std::string log;
        auto inLine = [&](int32_t i) {
            for (const auto& l : lines)
                for (int32_t p : l)
                    if (p == i) return true;
            return false;
        };
        auto freePoint = [&]() -> int32_t {
            for (int tries = 0; tries < 200; ++tries) {
                const int32_t i = 1 + static_cast<int32_t>(rng() % kPoints);
                if (!inLine(i)) return i;
            }
            return 0;
        };
        auto check = [&]() -> std::string {
            std::map<std::string, std::vector<int32_t>> members;
            std::vector<Parsed> all(kPoints + 1);
            for (int32_t i = 1; i <= kPoints; ++i) {
                all[i] = parse(i);
                if (all[i].numbered && !all[i].head) members[all[i].id].push_back(i);
            }
            for (const auto& [id, at] : members)
                if (at.size() > 1) return "ID " + id + " twice";
            for (const auto& l : lines) {
                if (!all[l[0]].head) return "head " + std::to_string(l[0]) + " lost";
                int32_t cur = l[0];
                for (size_t k = 1; k <= l.size(); ++k) {
                    const auto it = members.find(all[cur].link);
                    const int32_t next = all[cur].link.empty() || it == members.end() ? 0 : it->second[0];
                    const int32_t want = k < l.size() ? l[k] : 0;
                    if (next != want)
                        return "line from " + std::to_string(l[0]) + ": point " + std::to_string(cur) +
                               " leads to " + std::to_string(next) + ", not " + std::to_string(want);
                    cur = next;
                }
                // Nobody else links to the line's points.
                for (size_t k = 1; k < l.size(); ++k)
                    for (int32_t i = 1; i <= kPoints; ++i)
                        if (i != l[k - 1] && all[i].numbered && all[i].link == all[l[k]].id)
                            return "point " + std::to_string(i) + " also links to " + all[l[k]].id;
            }
            return "";
        };
        std::string fault;
        for (int32_t step = 0; step < 14 && fault.empty(); ++step) {
            const int32_t op = static_cast<int32_t>(rng() % 100);
            if (op < 40) {  // a new line of 1 to 5 points
                dlg->OnStartNumbering(true);
                std::vector<int32_t> line;
                const int32_t n = 1 + static_cast<int32_t>(rng() % 5);
                for (int32_t k = 0; k < n; ++k) {
                    const int32_t p = freePoint();
                    if (p == 0 || std::find(line.begin(), line.end(), p) != line.end()) break;
                    if (Click(*dlg, p) != 1) break;
                    line.push_back(p);
                }
                dlg->OnEndNumbering();
                if (!line.empty()) lines.push_back(line);
                log += " new" + std::to_string(line.size());
            } else if (op < 47) {  // a triangle pair
                dlg->OnTriangle(true);
                dlg->OnStartNumbering(true);
                std::vector<int32_t> pair;
                for (int32_t k = 0; k < 2; ++k) {
                    const int32_t p = freePoint();
                    if (p == 0 || std::find(pair.begin(), pair.end(), p) != pair.end()) break;
                    if (Click(*dlg, p) != 1) break;
                    pair.push_back(p);
                }
                dlg->OnEndNumbering();
                dlg->OnTriangle(false);
                if (!pair.empty()) lines.push_back(pair);
                log += " pair" + std::to_string(pair.size());
            } else if (op < 60 && !lines.empty()) {  // continue a line from its end
                auto& l = lines[rng() % lines.size()];
                dlg->OnStartAppend(true);
                if (Click(*dlg, l.back()) == 1) {
                    const int32_t n = 1 + static_cast<int32_t>(rng() % 3);
                    for (int32_t k = 0; k < n; ++k) {
                        const int32_t p = freePoint();
                        if (p == 0 || Click(*dlg, p) != 1) break;
                        l.push_back(p);
                    }
                }
                dlg->OnEndNumbering();
                log += " append";
            } else if (op < 73 && !lines.empty()) {  // a point of a line loses its name
                const size_t li = rng() % lines.size();
                auto& l = lines[li];
                if (l.size() < 2) continue;
                const size_t at = 1 + rng() % (l.size() - 1);
                Rename(l[at], "");
                l.resize(at);
                log += " break";
            } else if (op < 87) {
                dlg->OnRenumber();
                log += " renumber";
            } else if (op < 92) {  // a next ID typed, free or not
                const std::string typed = std::to_string(rng() % 40);
                dlg->NextIdLeft(typed);
                log += " typed" + typed;
            } else {
                dlg.reset();
                dlg = std::make_unique<CLineNumberDlg>();
                log += " reopen";
            }
            fault = check();
        }
        if (!fault.empty()) {
            ++failures;
            ADD_FAILURE() << "case " << c << " width " << g_lineWidthCm << ":" << log << ": " << fault;
        }
        dlg.reset();
    }
}

// A lone head (a line of one click) names the ID it would link to: neither a new line after
// the dialog opens again nor a typed ID takes it; and a line broken off before another is
// not joined to it by renumbering.
TEST_F(LineNumbers, LooseLinksNameNoOtherLine) {
    Row(7);
    Rename(1, "_015W002");
    CLineNumberDlg dlg;
    EXPECT_EQ(dlg.NextIdLeft("2"), g_nextLineId);
    EXPECT_EQ(RecordedMessages().back().text, "002 は使用されています");
    dlg.OnStartNumbering(true);
    ASSERT_EQ(Click(dlg, 2), 1);
    ASSERT_EQ(Click(dlg, 3), 1);
    EXPECT_NE(Name(3), "_002");
    EXPECT_NE(Name(2), "_015W002");

    Rename(1, "_015W002");
    Rename(2, "_002.003");  // 003 is gone
    Rename(4, "_030W005");
    Rename(5, "_005.006");
    Rename(6, "_006");
    Rename(3, "");
    dlg.OnRenumber();
    const std::string second = Name(4).substr(5, 3);
    EXPECT_EQ(Name(5).substr(1, 3), second);
    EXPECT_EQ(Name(2).size(), 4u) << Name(2) << " still links on, to " << second;
}

// Points deleted by another window between two clicks renumber the rest: the line goes on
// from the point clicked before, not from whichever point took its number, and a point
// clicked before that is gone starts a new line.
TEST_F(LineNumbers, ClicksFollowThePreviousPointWhenPointsAreDeleted) {
    Row(6);
    for (int32_t i = 1; i <= 6; ++i) Rename(i, ("P" + std::to_string(i)).c_str());
    CLineNumberDlg dlg;
    dlg.OnStartNumbering(true);
    ASSERT_EQ(Click(dlg, 2), 1);
    ASSERT_EQ(Click(dlg, 3), 1);
    WritePoints()[1].invalid = 1;
    DeleteInvalidPoints();  // P3 is point 2 now, P4 point 3
    ASSERT_EQ(g_pointCount, 5);
    ASSERT_EQ(Click(dlg, 4), 1);  // P5
    EXPECT_EQ(Name(1), "_015W002");
    EXPECT_EQ(Name(2), "_002.003");
    EXPECT_EQ(Name(3), "P4") << "a point that was never clicked keeps its name";
    EXPECT_EQ(Name(4), "_003");

    // The point clicked last is deleted: the next click heads a line of its own.
    WritePoints()[4].invalid = 1;
    DeleteInvalidPoints();
    ASSERT_EQ(Click(dlg, 4), 1);  // P6
    EXPECT_EQ(Name(4).substr(0, 5), "_015W");
    EXPECT_EQ(Name(2), "_002.003");
    EXPECT_EQ(Name(3), "P4");
}

// The view offers every release to the open dialog before its tools; the command opens
// and closes it.
TEST_F(LineNumbers, CommandAndViewRelease) {
    Row(3);
    int32_t opened = 0;
    SetLineNumberWindowFactory([&] {
        ++opened;
        new CLineNumberDlg;
    });
    OnLineNumbering();
    ASSERT_NE(g_lineNumberDlg, nullptr);
    EXPECT_EQ(opened, 1);
    g_lineNumberDlg->OnStartNumbering(true);
    // A tool that would take the click: the batch polygon.
    g_toolMode = MODE_POINT_EDIT;
    g_pointEditState = POINT_EDIT_BATCH + 1;
    const int32_t x = PointClientColumn(g_points[2]), y = PointClientRow(g_points[2]);
    OnViewLButtonDown(kMouseFlagLeft, x, y, false);
    OnViewLButtonUp(0, x, y, false);
    EXPECT_EQ(Name(2), "_015W002");
    EXPECT_EQ(g_pickList.Count(), 0) << "the tool did not see the click";
    g_toolMode = MODE_NONE;
    g_pointEditState = 0;
    g_dragState = 0;
    g_pickedPoint = 2;
    OnLineNumbering();
    EXPECT_EQ(g_lineNumberDlg, nullptr);
    EXPECT_EQ(g_pickedPoint, 0);
}

}  // namespace
