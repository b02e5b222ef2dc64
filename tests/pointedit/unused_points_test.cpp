// Deleting unused points: which points go for each answer, the renumbered TIN and outline,
// the report and the block's shrinking; on the Jacksboro grid with its TIN, invalid points
// added by clicks go and nothing else changes, also after saving and reading back.
#include "pointedit/unused_points.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../support/jacksboro_grid.h"
#include "../support/tin_edge_ends.h"
#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "shell/quiet_mode.h"
#include "shell/status_text.h"
#include "view/raster_primitives.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

namespace {

// One fixture point: its name, map position, invalid flag and an outside byte that is stored
// exactly as given. The byte is not worked out from the outline, so OUT_MARK carries an outside
// byte of 1 although it lies inside the square.
struct Spot {
    const char* name;
    double x, y;
    int16_t invalid;
    int8_t outside;
};

// Corners 1..4 of a 10 m square are the outline and the TIN's vertices (two triangles, one
// of them a hole); the others are loose, inside or outside the square.
const Spot kSpots[] = {
    {"IN_INV", 5, 5, 1, 0},   {"C1", 0, 0, 0, 0},       {"IN_OK", 4, 6, 0, 0},
    {"C2", 0, 10, 1, 0},      {"OUT_OK", 20, 20, 0, 1}, {"C3", 10, 10, 0, 0},
    {"OUT_INV", -5, 3, 1, 1}, {"C4", 10, 0, 0, 0},      {"OUT_MARK", 3, 3, 0, 1},
};

// Linear search over points 1..g_pointCount by name, returning the first match. It returns 0 when
// no point has that name. Tests call it after deletions to get the renumbered index of a corner.
int32_t Find(const char* name) {
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (std::strcmp(g_points[i].name, name) == 0) return i;
    return 0;
}

// Builds a fresh data model with the nine spots in table order and sets the end marker. It then
// writes five TIN edge records over the corners by hand. A failed ASSERT here returns only from
// this helper, not from the calling test.
void LoadSpots(bool outline, bool closed) {
    InitDataModel();
    for (const Spot& s : kSpots) {
        ASSERT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
        RandomPoint& p = WritePoints()[++g_pointCount];
        p = RandomPoint{};
        p.x = s.x;
        p.y = s.y;
        // The height is derived from the position, so the spots need no separate height column.
        p.z = s.x + s.y;
        p.invalid = s.invalid;
        p.outside = s.outside;
        std::snprintf(p.name, sizeof p.name, "%s", s.name);
    }
    SetPointEndMarker();
    g_pointsPresent = -1;
    const int32_t c1 = Find("C1"), c2 = Find("C2"), c3 = Find("C3"), c4 = Find("C4");
    // The five records: two outer sides with no apex on the search side, the diagonal C3–C1 with
    // C4 searching and C2 behind, and two sides of the hole triangle C3, C4, C1.
    g_tinEdgeCount = 5;
    ASSERT_EQ(EnsureTinEdgeCapacity(6), 0);
    WriteTinEdges()[1] = {c1, c2, kNoApex, c3, 0};
    WriteTinEdges()[2] = {c2, c3, kNoApex, c1, 0};
    WriteTinEdges()[3] = {c3, c1, c4, c2, 0};
    // Negative ends and apexes mark the hole triangle. kNoApex stays unsigned on the sides that
    // face outward.
    WriteTinEdges()[4] = {-c3, -c4, kNoApex, -c1, 0};  // the hole triangle
    WriteTinEdges()[5] = {-c4, -c1, kNoApex, -c3, 0};
    SetTinEndRecord();
    g_outline.Reset();
    // With an outline, corners C1..C4 form it in order; closing it adds the copy of the first
    // entry.
    if (outline) {
        for (int32_t v : {c1, c2, c3, c4}) g_outline.Append(v);
        if (closed) g_outline.Close();
    }
}

// Collects the names as a set, so comparisons ignore the order and renumbering of points.
std::set<std::string> Names() {
    std::set<std::string> names;
    for (int32_t i = 1; i <= g_pointCount; ++i) names.insert(g_points[i].name);
    return names;
}

class UnusedPoints : public ::testing::Test {
protected:
    void SetUp() override { ClearRecordedMessages(); }
    // Quiet mode is cleared even when an assertion ended the test early, so the next test still
    // gets a message box.
    void TearDown() override {
        g_quietMode = 0;
        ReleaseDataModel();
    }
};

TEST_F(UnusedPoints, WhatGoesForEachAnswer) {
    struct Case {
        int answer;
        bool outline;
        bool quiet;
        std::set<std::string> kept;
    };
    const std::set<std::string> corners = {"C1", "C2", "C3", "C4"};
    auto with = [&](std::initializer_list<const char*> more) {
        std::set<std::string> s = corners;
        for (const char* m : more) s.insert(m);
        return s;
    };
    const Case cases[] = {
        // No: invalid unused points go, valid ones and the invalid TIN vertex C2 stay.
        {msg::kIdNo, true, false, with({"IN_OK", "OUT_OK", "OUT_MARK"})},
        // Yes: the valid unused points outside the outline go too; OUT_MARK lies inside
        // whatever its stale byte said.
        {msg::kIdYes, true, false, with({"IN_OK", "OUT_MARK"})},
        // Yes without an outline: the outside bytes as they stand.
        {msg::kIdYes, false, false, with({"IN_OK"})},
        // Quiet mode answers Yes without asking.
        {msg::kIdCancel, true, true, with({"IN_OK", "OUT_MARK"})},
        // Cancel changes nothing.
        {msg::kIdCancel, true, false, with({"IN_INV", "IN_OK", "OUT_OK", "OUT_INV", "OUT_MARK"})},
    };
    // Each case reloads the spots, so no deletion carries over into the next case.
    for (const Case& c : cases) {
        LoadSpots(c.outline, true);
        // Only the ax and by fields of each edge's ends are compared. Renumbering must leave every
        // edge where it was on the map.
        const std::vector<EdgeEnds> before = TinEdgeEnds();
        g_quietMode = c.quiet ? 1 : 0;
        ClearRecordedMessages();
        QueueMessageAnswer(c.answer);
        DeleteUnusedPoints();
        g_quietMode = 0;
        // One message box, the Yes/No/Cancel question, unless quiet mode skips it.
        EXPECT_EQ(RecordedMessages().size(), c.quiet ? 0u : 1u);
        EXPECT_EQ(Names(), c.kept) << c.answer << " outline " << c.outline;
        // The end marker must sit right after the last kept point.
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
        const std::vector<EdgeEnds> after = TinEdgeEnds();
        for (size_t e = 0; e < after.size(); ++e) {
            EXPECT_EQ(after[e].ax, before[e].ax) << e;
            EXPECT_EQ(after[e].by, before[e].by) << e;
        }
        // Signs of the hole and the no-apex value survive the renumbering.
        EXPECT_LT(g_tinEdges[4].a, 0);
        // The hole's apex must be minus C1's new index, so the sign survives while the number is
        // rewritten.
        EXPECT_EQ(g_tinEdges[4].apexSearch, -Find("C1"));
        EXPECT_EQ(g_tinEdges[4].apexBack, kNoApex);
        EXPECT_EQ(g_tinEdges[3].apexBack, Find("C4"));
        if (c.outline) {
            ASSERT_EQ(g_outline.Count(), 4);
            EXPECT_TRUE(g_outline.IsClosed()) << "the closing copy follows the first entry";
            std::set<int32_t> vertices;
            for (int32_t k = 1; k <= 4; ++k) vertices.insert(g_outline[k]);
            EXPECT_EQ(vertices,
                      (std::set<int32_t>{Find("C1"), Find("C2"), Find("C3"), Find("C4")}));
        }
    }
}

// With 1234 invalid points deleted, the status line reports them with a thousands separator. The
// block shrinks from 500000 to 250000 when 150000 points are kept, but stays at 400000 in the
// second case.
TEST_F(UnusedPoints, ReportsWithThousandsAndShrinksTheBlock) {
    struct Case {
        int32_t capacity, kept, deleted;
        int32_t capacityAfter;
    };
    const Case cases[] = {{500000, 150000, 1234, 250000}, {400000, 150000, 1234, 400000}};
    for (const Case& c : cases) {
        InitDataModel();
        g_pointCapacity = c.capacity;
        ASSERT_EQ(GrowPointBlock(c.capacity), 0);
        g_pointCount = c.kept + c.deleted;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            WritePoints()[i] = RandomPoint{};
            WritePoints()[i].z = i;
            // Only points past `kept` are invalid, and the fresh model holds no TIN, so answering
            // No deletes exactly those 1234 points.
            WritePoints()[i].invalid = i > c.kept ? 1 : 0;
        }
        SetPointEndMarker();
        g_pointsPresent = -1;
        QueueMessageAnswer(msg::kIdNo);
        DeleteUnusedPoints();
        EXPECT_EQ(g_pointCount, c.kept);
        EXPECT_EQ(StatusText(), "   1,234 点削除しました。");
        EXPECT_EQ(g_pointCapacity, c.capacityAfter);
        EXPECT_EQ(g_points[c.kept + 1].hidden, kEndMarker);
        // The height range is recomputed from the kept points: z equals the index, so 1..kept.
        EXPECT_EQ(g_pointZMin, 1);
        EXPECT_EQ(g_pointZMax, c.kept);
    }
}

// All three points are invalid and unused, so all go. The marker moves to slot 1 and
// g_pointsPresent drops to 0.
TEST_F(UnusedPoints, DeletingEveryPointLeavesAnEmptyArray) {
    InitDataModel();
    for (int32_t i = 0; i < 3; ++i) {
        EnsurePointCapacity(g_pointCount + 1);
        WritePoints()[++g_pointCount] = RandomPoint{};
        WritePoints()[g_pointCount].invalid = 1;
    }
    SetPointEndMarker();
    g_pointsPresent = -1;
    QueueMessageAnswer(msg::kIdNo);
    DeleteUnusedPoints();
    EXPECT_EQ(g_pointCount, 0);
    EXPECT_EQ(g_points[1].hidden, kEndMarker);
    EXPECT_EQ(g_pointsPresent, 0);
}

// Both routes, the menu command and the view's 'D' key, are checked. Of the nine spots, No removes
// IN_INV and OUT_INV, leaving 7, and the pick lists and picked point end up empty.
TEST_F(UnusedPoints, CommandAndKeyEmptyThePickListsFirst) {
    for (bool key : {false, true}) {
        LoadSpots(true, true);
        g_pickList.Reset();
        g_pickList.Append(Find("OUT_INV"));
        g_pickList2.Reset();
        g_pickList2.Append(Find("IN_INV"));
        g_pickedPoint = Find("IN_INV");
        QueueMessageAnswer(msg::kIdNo);
        if (key)
            OnViewKey('D');
        else
            OnDeleteUnusedPoints();
        EXPECT_EQ(g_pickList.Count(), 0) << key;
        EXPECT_EQ(g_pickList2.Count(), 0) << key;
        EXPECT_EQ(g_pickedPoint, 0) << key;
        EXPECT_EQ(g_pointCount, 7) << key;
        EXPECT_EQ(g_dataChanged, 1) << key;
    }
}

// A lone point that goes takes its pick entries with it: the next point added is not named
// by them.
TEST_F(UnusedPoints, TheLastPointGoesWithItsPickEntries) {
    // The single point sits in both pick lists. Afterwards each list must be empty and its slot 1
    // zeroed as well. Otherwise a later point 1 would look picked.
    for (bool key : {false, true}) {
        InitDataModel();
        EnsurePointCapacity(1);
        WritePoints()[++g_pointCount] = RandomPoint{};
        WritePoints()[1].invalid = 1;
        SetPointEndMarker();
        g_pointsPresent = -1;
        for (PickList* list : {&g_pickList, &g_pickList2}) {
            list->Reset();
            list->Append(1);
        }
        QueueMessageAnswer(msg::kIdNo);
        if (key)
            OnViewKey('D');
        else
            OnDeleteUnusedPoints();
        ASSERT_EQ(g_pointCount, 0) << key;
        for (const PickList* list : {&g_pickList, &g_pickList2}) {
            EXPECT_EQ(list->Count(), 0) << key;
            EXPECT_EQ((*list)[1], 0) << key;
        }
    }
}

// Yes keeps what lies on the outline: beside a side within the duplicate tolerance, and at a
// corner within its duplicate window, the corner's own twin too (a second shot of the same
// place with another height). Points beyond go. Decided by the square's closed form.
TEST_F(UnusedPoints, PointsAtTheOutlineCornersAreOnItNotOutside) {
    // Offsets of ±0.002 fall outside the tolerance, ±0.0009 fall inside it, and ±1e-9 are hairs
    // around exact corners.
    const double tol = g_dupTolerance;  // 0.001
    const double offsets[] = {-0.002, -0.0009, -1e-9, 0, 1e-9, 0.0009, 0.002};
    // Every spot is tried both near the origin and near 1e6, where the stored offsets round.
    for (const double base : {0.0, 1e6}) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        LoadSpots(true, true);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            WritePoints()[i].x += base;
            WritePoints()[i].y += base;
        }
        std::vector<std::pair<double, double>> spots;  // metres from the base
        for (const double cx : {0.0, 10.0})
            for (const double cy : {0.0, 10.0})
                for (const double dx : offsets)
                    for (const double dy : offsets) spots.emplace_back(cx + dx, cy + dy);
        std::set<std::string> want = Names();
        // Yes removes the invalid IN_INV and OUT_INV and the outside OUT_OK. OUT_MARK at (3, 3)
        // stays inside the outline whatever its byte says.
        want.erase("IN_INV");
        want.erase("OUT_INV");
        want.erase("OUT_OK");
        for (size_t k = 0; k < spots.size(); ++k) {
            const auto [x, y] = spots[k];
            ASSERT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
            RandomPoint& p = WritePoints()[++g_pointCount];
            p = RandomPoint{};
            p.x = base + x;
            p.y = base + y;
            p.z = 50 + static_cast<double>(k);
            // 4 corners × 7 × 7 offsets gives 196 spots, so k % 1000 keeps every name unique and
            // equal to the "S" + k form looked up below.
            std::snprintf(p.name, sizeof p.name, "S%d", static_cast<int>(k % 1000));
            SetPointEndMarker();
            // Offsets from the base as stored: a hair near 1e6 rounds to a tenth of a nanometre.
            const double sx = p.x - base, sy = p.y - base;
            const bool inside = sx >= 0 && sx <= 10 && sy >= 0 && sy <= 10;
            const bool besideSide = (sy > tol && sy < 10 - tol && (std::fabs(sx) <= tol || std::fabs(sx - 10) <= tol)) ||
                                    (sx > tol && sx < 10 - tol && (std::fabs(sy) <= tol || std::fabs(sy - 10) <= tol));
            bool atCorner = false;
            for (const double cx : {0.0, 10.0})
                for (const double cy : {0.0, 10.0})
                    atCorner = atCorner || (std::fabs(sx - cx) <= tol && std::fabs(sy - cy) <= tol);
            if (inside || besideSide || atCorner) want.insert(p.name);
        }
        QueueMessageAnswer(msg::kIdYes);
        DeleteUnusedPoints();
        const std::set<std::string> kept = Names();
        for (size_t k = 0; k < spots.size(); ++k) {
            const std::string name = "S" + std::to_string(k);
            // This per-spot check names the failing spot and its offsets before the whole-set
            // comparison.
            EXPECT_EQ(kept.count(name), want.count(name))
                << name << " at " << spots[k].first << ", " << spots[k].second;
        }
        EXPECT_EQ(kept, want);
    }
}

// ---- the Jacksboro grid ----

using namespace jacksboro_grid;

// The Jacksboro grid is loaded with its TIN. Copies of its points and edge ends are taken so that
// nothing of the grid may change.
TEST_F(UnusedPoints, JacksboroInvalidClicksGoAndTheRestStays) {
    LoadWithTin();
    const int32_t gridCount = g_pointCount;
    std::vector<RandomPoint> grid(g_points + 1, g_points + 1 + gridCount);
    const std::vector<EdgeEnds> before = TinEdgeEnds();
    // Twenty points added by clicks with 無効 set, between the grid's nodes.
    g_birdsEyeOn = 0;
    // The view is set up so that screen clicks near (500, 400) land in the middle of the grid.
    g_viewScale = 0.5;
    g_viewportCenterX = 500;
    g_viewportCenterY = 400;
    g_viewCenterX = g_points[Node(kRows / 2, kColumns / 2)].x;
    g_viewCenterY = g_points[Node(kRows / 2, kColumns / 2)].y;
    g_newPointInvalid = 1;
    g_newPointName = "ADD";
    for (int32_t k = 0; k < 20; ++k) {
        g_editPoint = RandomPoint{};
        CopyPointName(g_editPoint.name, g_newPointName);
        g_editPoint.invalid = static_cast<int16_t>(g_newPointInvalid);
        // Clicks step 13 px right and 7 px down each time. AppendPointAtCursor returns the new
        // point's index, one past the count, and the loop raises the count itself.
        const int32_t b = AppendPointAtCursor(437 + 13 * k, 311 + 7 * k);
        ASSERT_EQ(b, g_pointCount + 1);
        g_pointCount = b;
    }
    g_newPointInvalid = 0;
    g_newPointName.clear();
    ASSERT_EQ(g_pointCount, gridCount + 20);
    // This pick entry names the third added point and must not survive that point's deletion.
    g_pickList2.Append(gridCount + 3);

    QueueMessageAnswer(msg::kIdNo);
    // With No, only the twenty invalid clicked points go. The grid's points must match byte for
    // byte, and the edge ends must stay the same.
    OnViewKey('D');
    ASSERT_EQ(g_pointCount, gridCount);
    for (int32_t i = 1; i <= gridCount; ++i)
        ASSERT_EQ(std::memcmp(&g_points[i], &grid[i - 1], sizeof(RandomPoint)), 0) << i;
    const std::vector<EdgeEnds> after = TinEdgeEnds();
    ASSERT_NO_FATAL_FAILURE(AssertSameEdgeEnds(before, after));

    // The process id in the name keeps parallel runs from sharing the file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("unused_points_" + std::to_string(::getpid()) + ".RND");
    {
        TextFileWriter file(path);
        ASSERT_EQ(WriteRndText(file), kRndWritten);
        ASSERT_TRUE(file.Close());
    }
    const std::vector<RandomPoint> saved(g_points + 1, g_points + 1 + gridCount);
    // The count is cleared so that reading fills slots from 1 again.
    g_pointCount = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(ReadRndText(f), 0);
    // The file is removed before the checks, so a failing assertion does not leave it behind.
    std::filesystem::remove(path);
    ASSERT_EQ(g_pointCount, gridCount);
    // Every field that reaches the file must read back unchanged.
    for (int32_t i = 1; i <= gridCount; ++i) {
        ASSERT_EQ(g_points[i].x, saved[i - 1].x) << i;
        ASSERT_EQ(g_points[i].y, saved[i - 1].y) << i;
        ASSERT_EQ(g_points[i].z, saved[i - 1].z) << i;
        ASSERT_STREQ(g_points[i].name, saved[i - 1].name) << i;
        ASSERT_EQ(g_points[i].invalid, saved[i - 1].invalid) << i;
    }
}
}  // namespace
