#include "model/outline_edit.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2_algorithms.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "../view/view_fixture.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "shell/tool_mode.h"
#include "view/view_input.h"
#include "view/view_navigation.h"

namespace {
// A 3 x 3 grid of points 50 m apart, numbered from the south-west corner row by row:
//   7 8 9
//   4 5 6
//   1 2 3
// shown at one pixel per metre, so neighbours lie 50 pixels apart.
class OutlineEdit : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                AddPoint(-50.0 + 50 * row, -50.0 + 50 * column, 10);
        ClearRecordedMessages();
        g_toolMode = MODE_OUTLINE_EDIT;
    }
    void TearDown() override {
        SetHeadlessKeyDown(key::kAlt, false);
        CloseProgressWindow();
        ResetToolMode();
        ViewTest::TearDown();
    }

    // Client position of a point, off by a few pixels as a hand would be.
    static int32_t X(int32_t i) {
        return g_viewportCenterX + static_cast<int32_t>(g_points[i].y) + 2;
    }
    static int32_t Y(int32_t i) {
        return g_viewportCenterY - static_cast<int32_t>(g_points[i].x) - 1;
    }

    static void Enter(int32_t i, int32_t flags = 0) {
        EnterOutlinePointAtCursor(flags, X(i), Y(i));
    }
    static void Erase(int32_t i) { EditOutlineVertexAtCursor(0, X(i), Y(i)); }
    static void Chain(int32_t i) { PickOutlineChainAtCursor(0, X(i), Y(i)); }
    static void Replace(int32_t i) { ReplaceOutlineAtCursor(0, X(i), Y(i)); }

    // The vertices [1..n] and, when closed, the closing copy.
    static std::vector<int32_t> Outline() {
        std::vector<int32_t> v;
        for (int32_t k = 1; k <= g_outline.Count(); ++k) v.push_back(g_outline[k]);
        if (g_outline.IsClosed()) v.push_back(g_outline[g_outline.Count() + 1]);
        return v;
    }
    static void SetOutline(std::vector<int32_t> vertices, bool closed) {
        ClearOutline();
        for (int32_t p : vertices) {
            g_outline.Append(p);
            WritePoints()[p].flags = kPointFlagOutline;
        }
        if (closed) g_outline.Close();
        g_pickAux3 = 0;
        g_outlineInsertPos = 0;
    }
    // The flag bytes of points 1..9.
    static std::vector<int> FlagBytes() {
        std::vector<int> v;
        for (int32_t i = 1; i <= g_pointCount; ++i) v.push_back(g_points[i].flags);
        return v;
    }
    static size_t MessageCount(const std::string& text) {
        size_t n = 0;
        for (const RecordedMessage& m : RecordedMessages()) n += m.text == text;
        return n;
    }
};

const std::string kClosed = "外周が閉じました。";
}  // namespace

TEST_F(OutlineEdit, EntryAddsVerticesInOrderAndTheFirstVertexClosesTheOutline) {
    g_outlineEditState = OUTLINE_EDIT_SPECIFY;
    Enter(1);
    Enter(6);
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 6}));
    EXPECT_EQ(g_points[6].flags, kPointFlagOutline);
    EXPECT_EQ(g_redrawMask, 1);
    EXPECT_EQ(g_dataChanged, -1);

    // Two vertices cannot close: a click at the first vertex takes the nearest free point.
    Enter(1);
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 6, 2}));
    EXPECT_EQ(MessageCount(kClosed), 0u);

    Enter(1);
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 6, 2, 1}));
    EXPECT_EQ(MessageCount(kClosed), 1u);
    EXPECT_EQ(RecordedMessages().back().caption, "外周登録終了");

    // Closing again only says so again.
    Enter(1);
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 6, 2, 1}));
    EXPECT_EQ(MessageCount(kClosed), 2u);

    // A new point after the closing takes the closing copy's place: open, one more vertex.
    g_redrawMask = 0;
    Enter(3);
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 6, 2, 3}));
    EXPECT_FALSE(g_outline.IsClosed());
    EXPECT_EQ(g_redrawMask, -1);
    EXPECT_EQ(FlagBytes(), (std::vector<int>{1, 1, 1, 0, 0, 1, 0, 0, 0}));
}

TEST_F(OutlineEdit, ClicksAreRefusedWhileBusyWithShiftOrCtrlAndWithAlt) {
    g_outlineEditState = OUTLINE_EDIT_SPECIFY;
    Enter(1, kMouseFlagShift);
    Enter(1, kMouseFlagControl);
    SetHeadlessKeyDown(key::kAlt, true);
    Enter(1);
    SetHeadlessKeyDown(key::kAlt, false);
    ASSERT_TRUE(OpenProgressWindow(progress::kTinEdges));
    Enter(1);
    EXPECT_EQ(g_outline.Count(), 0);
    EXPECT_EQ(g_dataChanged, 0);
    CloseProgressWindow();
    Enter(1);
    EXPECT_EQ(g_outline.Count(), 1);
}

TEST_F(OutlineEdit, PartialEraseAndRestore) {
    g_outlineEditState = OUTLINE_EDIT_PARTIAL_ERASE;
    struct Case {
        std::vector<int32_t> before;
        int32_t erased;
        std::vector<int32_t> after;  // closing copy included
        bool closedAfter;
    };
    const Case cases[] = {
        {{1, 3, 9, 7}, 3, {1, 9, 7, 1}, true},
        {{1, 3, 9, 7}, 1, {3, 9, 7, 3}, true},
        {{1, 3, 9}, 9, {1, 3}, false},
    };
    for (const Case& c : cases) {
        SetOutline(c.before, true);
        Erase(c.erased);
        EXPECT_EQ(Outline(), c.after) << c.erased;
        EXPECT_EQ(g_outline.IsClosed(), c.closedAfter);
        EXPECT_EQ(g_points[c.erased].flags, 0);
        EXPECT_EQ(g_pickAux3, c.erased);
    }

    // Clicking the erased point again puts it back where it was, closed as it was: also a
    // closed triangle, which the erase left open.
    struct Restore {
        std::vector<int32_t> outline;
        bool closed;
        int32_t erased;
    };
    const Restore restores[] = {
        {{1, 3, 9, 7}, true, 9}, {{1, 3, 9}, true, 9}, {{1, 3, 9}, true, 1},
        {{1, 3, 9}, false, 3},   {{1, 3}, false, 1},
    };
    for (const Restore& r : restores) {
        SetOutline(r.outline, r.closed);
        const std::vector<int32_t> before = Outline();
        Erase(r.erased);
        Erase(r.erased);
        EXPECT_EQ(Outline(), before) << r.erased << " of " << r.outline.size();
        EXPECT_EQ(g_points[r.erased].flags, kPointFlagOutline);
        EXPECT_EQ(g_pickAux3, 0);
        EXPECT_EQ(g_outlineInsertPos, 0);
    }
    SetOutline({1, 3, 9, 7}, true);

    // A point that is no vertex changes nothing.
    Erase(5);
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 3, 9, 7, 1}));

    // The last vertex of a one-vertex outline leaves it empty, with nothing to restore.
    SetOutline({5}, false);
    Erase(5);
    EXPECT_EQ(g_outline.Count(), 0);
    Erase(5);
    EXPECT_EQ(g_outline.Count(), 0);
}

// The erased vertex goes back only into the outline its erase left: an outline read or
// cleared since is not that one, and the click at the point changes nothing there (it was
// put in at the old place, and the read outline closed).
TEST_F(OutlineEdit, AnErasedVertexDoesNotGoIntoAnOutlineReadSince) {
    g_outlineEditState = OUTLINE_EDIT_PARTIAL_ERASE;
    struct Case {
        const char* what;
        std::vector<int32_t> read;
        bool closed;
    };
    const Case cases[] = {
        {"other vertices, open", {2, 6, 8}, false},
        {"other vertices, closed", {4, 5, 6, 8}, true},
        {"the vertices left, open", {1, 9, 7}, false},
        {"one vertex", {5}, false},
        {"none", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOutline({1, 3, 9, 7}, true);
        Erase(3);
        ASSERT_EQ(g_pickAux3, 3);
        // As the outline file read does: the outline and the flags go, the tool stays.
        ClearOutline();
        for (int32_t p : c.read) {
            g_outline.Append(p);
            WritePoints()[p].flags = kPointFlagOutline;
        }
        if (c.closed) g_outline.Close();
        const std::vector<int32_t> read = Outline();
        const std::vector<int> flags = FlagBytes();
        Erase(3);
        EXPECT_EQ(Outline(), read);
        EXPECT_EQ(g_outline.IsClosed(), c.closed);
        EXPECT_EQ(FlagBytes(), flags);
    }
    // Erased and clicked again with nothing between: back in its place.
    SetOutline({1, 3, 9, 7}, true);
    Erase(3);
    Erase(3);
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 3, 9, 7, 1}));
}

TEST_F(OutlineEdit, PartialChangeAlongAgainstAndOverTheStart) {
    struct Case {
        const char* what;
        std::vector<int32_t> chain;     // clicked in the first step
        std::vector<int32_t> newChain;  // clicked in the second, ending on the other end
        std::vector<int32_t> after;     // closing copy included
    };
    // The border of the grid, closed: 1 2 3 6 9 8 7 4.
    const Case cases[] = {
        {"along", {2, 3, 6}, {5, 6}, {1, 2, 5, 6, 9, 8, 7, 4, 1}},
        {"against", {6, 3, 2}, {5, 2}, {1, 2, 5, 6, 9, 8, 7, 4, 1}},
        // Over the first vertex: the outline now starts after the stretch.
        {"over the start", {4, 1, 2}, {5, 2}, {3, 6, 9, 8, 7, 4, 5, 2, 3}},
        {"longer", {9, 8}, {5, 8}, {1, 2, 3, 6, 9, 5, 8, 7, 4, 1}},
    };
    for (const Case& c : cases) {
        SetOutline({1, 2, 3, 6, 9, 8, 7, 4}, true);
        WritePoints()[5].flags = 0x10;  // another tool's selection bit, lost by the replacement
        ClearPicks();
        ClearPickList();
        g_outlineEditState = OUTLINE_EDIT_PARTIAL_CHANGE;
        for (int32_t p : c.chain) Chain(p);
        ASSERT_EQ(g_pickList2.Count(), static_cast<int32_t>(c.chain.size())) << c.what;
        EXPECT_EQ(g_points[c.chain[1]].flags, kPointFlagOutline | kPointFlagPickList2);
        OnViewKey(vkey::kReturn);
        ASSERT_EQ(g_outlineEditState, OUTLINE_EDIT_PARTIAL_CHANGE + 1) << c.what;
        EXPECT_EQ(g_pickedPoint2, c.chain.back());

        ClearRecordedMessages();
        for (int32_t p : c.newChain) Replace(p);
        ASSERT_EQ(MessageCount("置き換えを行います"), 1u) << c.what;
        EXPECT_EQ(Outline(), c.after) << c.what;
        EXPECT_EQ(g_outlineEditState, OUTLINE_EDIT_PARTIAL_CHANGE);
        EXPECT_EQ(g_pickList.Count(), 0);
        EXPECT_EQ(g_pickList2.Count(), 0);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            bool vertex = false;
            for (int32_t v : c.after) vertex |= v == i;
            EXPECT_EQ(g_points[i].flags, vertex ? 1 : 0) << c.what << " point " << i;
        }
    }
}

TEST_F(OutlineEdit, PartialChangeRefusesPointsOffTheChainAndCancelKeepsTheOutline) {
    SetOutline({1, 2, 3, 6, 9, 8, 7, 4}, true);
    g_outlineEditState = OUTLINE_EDIT_PARTIAL_CHANGE;
    Chain(2);
    Chain(9);  // not next to 2
    Chain(5);  // not a vertex
    EXPECT_EQ(g_pickList2.Count(), 1);
    Chain(3);
    Chain(2);  // behind the chain's direction
    EXPECT_EQ(g_pickList2.Count(), 2);
    Chain(3);  // the last chain point again takes it back
    EXPECT_EQ(g_pickList2.Count(), 1);
    EXPECT_EQ(g_points[3].flags, kPointFlagOutline);
    Chain(3);
    Chain(6);
    OnViewKey(vkey::kReturn);

    Replace(2);  // the first end cannot start the new chain
    EXPECT_EQ(g_pickList.Count(), 0);
    Replace(7);  // another outline vertex
    EXPECT_EQ(g_pickList.Count(), 0);
    Replace(5);
    EXPECT_EQ(g_pickList.Count(), 2);
    Replace(2);  // nor come back into it
    EXPECT_EQ(g_pickList.Count(), 2);
    Replace(5);  // the last new point again takes it back
    EXPECT_EQ(g_pickList.Count(), 1);
    EXPECT_EQ(g_points[5].flags, 0);
    Replace(2);  // the chain's only entry is the first end
    EXPECT_EQ(g_pickList.Count(), 1);
    Replace(5);
    QueueMessageAnswer(msg::kIdCancel);
    Replace(6);
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 2, 3, 6, 9, 8, 7, 4, 1}));
    EXPECT_EQ(g_pickList2.Count(), 0);
    EXPECT_EQ(g_points[3].flags, kPointFlagOutline);

    // An open outline has no side from its last vertex to its first: no chain runs over it,
    // from either end.
    for (const auto& [from, to] : {std::pair{1, 4}, std::pair{4, 1}}) {
        SetOutline({1, 2, 3, 6, 9, 8, 7, 4}, false);
        ClearPicks();
        Chain(from);
        Chain(to);
        EXPECT_EQ(g_pickList2.Count(), 1) << from << " to " << to;
    }
    Chain(7);
    EXPECT_EQ(g_pickList2.Count(), 2);
}

TEST_F(OutlineEdit, CtrlClicksInsertAfterTheRememberedVertexAndClose) {
    SetOutline({1, 3, 9, 7}, true);
    g_outlineEditState = OUTLINE_EDIT_PARTIAL_CHANGE;
    ExtendOutlineAtCursor(kMouseFlagControl, X(3), Y(3));
    EXPECT_EQ(g_pickedPoint, 3);
    ExtendOutlineAtCursor(kMouseFlagControl, X(6), Y(6));
    ExtendOutlineAtCursor(kMouseFlagControl, X(5), Y(5));
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 3, 6, 5, 9, 7, 1}));
    EXPECT_EQ(g_pickedPoint, 5);
    EXPECT_EQ(g_points[6].flags, kPointFlagOutline);
    // The remembered vertex again is erased.
    ExtendOutlineAtCursor(kMouseFlagControl, X(5), Y(5));
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 3, 6, 9, 7, 1}));
    EXPECT_EQ(g_pickedPoint, 0);

    // The last vertex remembered, a Ctrl-click on the first closes an open outline.
    SetOutline({1, 3, 9, 7}, false);
    ExtendOutlineAtCursor(kMouseFlagControl, X(7), Y(7));
    ExtendOutlineAtCursor(kMouseFlagControl, X(1), Y(1));
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 3, 9, 7, 1}));
    EXPECT_EQ(g_pickedPoint, 0);

    // Two vertices make no polygon: the first vertex is only remembered.
    SetOutline({1, 3}, false);
    ExtendOutlineAtCursor(kMouseFlagControl, X(3), Y(3));
    ExtendOutlineAtCursor(kMouseFlagControl, X(1), Y(1));
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(g_pickedPoint, 1);
}

TEST_F(OutlineEdit, UndoTakesBackTheLastPick) {
    g_outlineEditState = OUTLINE_EDIT_SPECIFY;
    Enter(1);
    Enter(3);
    Enter(9);
    Enter(1);
    UndoLastPick();
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 3, 9})) << "the closing goes first";
    EXPECT_FALSE(g_outline.IsClosed());
    UndoLastPick();
    EXPECT_EQ(Outline(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(g_points[9].flags, 0);
    EXPECT_EQ(g_redrawMask, 7);
    OnViewKey(vkey::kDelete);
    OnViewKey(vkey::kDelete);
    OnViewKey(vkey::kDelete);
    EXPECT_EQ(g_outline.Count(), 0);

    // A vertex far off the view brings the view to it.
    SetOutline({1, 3}, false);
    g_outline.Append(5);
    WritePoints()[3].screenX = 2000;
    g_projectionValid = -1;
    UndoLastPick();
    EXPECT_EQ(g_viewCenterX, g_points[3].x);
    EXPECT_EQ(g_viewCenterY, g_points[3].y);
}

TEST_F(OutlineEdit, AFullListRefusesWithAMessageAndWritesNothingPastIt) {
    // Every vertex but the last refers to point 1; the list is full.
    auto fill = [] {
        ClearOutline();
        for (int32_t k = 1; k < kIndexListMaxVertices; ++k) g_outline.Append(1);
        g_outline.Append(3);
        WritePoints()[1].flags = WritePoints()[3].flags = kPointFlagOutline;
        ASSERT_EQ(g_outline.Count(), kIndexListMaxVertices);
    };
    const int32_t last = kIndexListEntries - 1;
    struct Case {
        const char* what;
        void (*click)();
    };
    const Case cases[] = {
        {"entry", [] { Enter(5); }},
        {"insertion",
         [] {
             g_outlineEditState = OUTLINE_EDIT_PARTIAL_CHANGE;
             g_pickedPoint = 3;
             ExtendOutlineAtCursor(kMouseFlagControl, X(5), Y(5));
         }},
    };
    for (const Case& c : cases) {
        fill();
        g_outlineEditState = OUTLINE_EDIT_SPECIFY;
        ClearRecordedMessages();
        c.click();
        EXPECT_EQ(g_outline.Count(), kIndexListMaxVertices) << c.what;
        EXPECT_EQ(g_outline[kIndexListMaxVertices], 3) << c.what;
        EXPECT_EQ(g_outline[last], 0) << c.what;
        EXPECT_EQ(g_points[5].flags, 0) << c.what;
        ASSERT_EQ(RecordedMessages().size(), 1u) << c.what;
    }

    // A replacement that would make the outline longer than the list is refused too: the
    // stretch 2 3 at its start becomes 2 5 6 3.
    fill();
    g_outline[1] = 2;
    g_outline[2] = 3;
    g_outline[kIndexListMaxVertices] = 1;
    for (int32_t p : {2, 3}) g_pickList2.Append(p);
    for (int32_t p : {2, 5, 6, 3}) g_pickList.Append(p);
    g_pickedPoint = 2;
    g_pickedPoint2 = 3;
    ClearRecordedMessages();
    ReplaceOutlineStretch();
    EXPECT_EQ(g_outline.Count(), kIndexListMaxVertices);
    EXPECT_EQ(g_outline[2], 3);
    EXPECT_EQ(g_outline[3], 1);
    EXPECT_EQ(RecordedMessages().size(), 1u);
}

// Edits whose result would cross or touch the outline are refused with a message and leave
// it as it was; a hair off they go through. The witness is CGAL's exact simplicity test of
// the outline the edit would make.
TEST_F(OutlineEdit, EditsThatWouldCrossTheOutlineAreRefused) {
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    const double b = 1e6;
    // A closed quadrilateral with a slanted west side: a (b, b), s (b + 100, b),
    // t (b + 100, b + 100), d (b + 1, b + 100); the west side's midpoint (b + 0.5, b + 50)
    // and the north side's (b + 50.5, b + 100) are exact.
    const int32_t a = AddPoint(b, b, 0), s = AddPoint(b + 100, b, 0);
    const int32_t t = AddPoint(b + 100, b + 100, 0), d = AddPoint(b + 1, b + 100, 0);
    const int32_t v = AddPoint(b + 50, b - 50, 0);  // a vertex south of a-s, to be erased
    const int32_t q = AddPoint(0, 0, 0);            // the vertex moved for each case
    // Every point far apart on the screen, the moved one alone at the cursor.
    g_projectionValid = -1;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        WritePoints()[i].screenX = -390 + 30 * i;
        WritePoints()[i].screenY = -250;
    }
    WritePoints()[q].screenX = 100;
    WritePoints()[q].screenY = 100;
    const auto cx = [](int32_t i) { return g_viewportCenterX + g_points[i].screenX; };
    const auto cy = [](int32_t i) { return g_viewportCenterY - g_points[i].screenY; };

    const auto simple = [](const std::vector<int32_t>& ring) {
        std::vector<Kernel::Point_2> poly;
        for (int32_t i : ring) poly.emplace_back(g_points[i].x, g_points[i].y);
        return CGAL::is_simple_2(poly.begin(), poly.end(), Kernel());
    };
    const std::string crossing = "外周が交差するため変更できません。";
    const double hairs[] = {1e-3, 1e-6, 1e-9, 1e-12, 1e-15, 0, -1e-15, -1e-12, -1e-9, -1e-6, -1e-3};
    enum Kind {
        kInsert, kReplace, kReplaceAgainst, kEnter, kClose, kErase, kEraseCtrl, kRestore,
        kRestoreCtrl
    };
    struct Edit {
        const char* what;
        Kind kind;
        double x, y, dx, dy;  // q beside its edge: (x, y) + hair * (dx, dy)
        std::vector<int32_t> before;
        bool closedBefore;
        std::vector<int32_t> wanted;  // what a done edit leaves, without the closing copy
        bool closedAfter;
        int32_t position;  // of the vertex put back
    };
    // The west side's midpoint (b + 0.5, b + 50) and the north side's (b + 50.5, b + 100)
    // are exact.
    const Edit edits[] = {
        // a, q, s, t, d: the side a-q runs out over the north side d-t.
        {"insertion after a over d-t", kInsert, b + 50.5, b + 100, 0, 1, {a, s, t, d}, true,
         {a, q, s, t, d}, true, 0},
        // a, q, s, t, d: q beside the west side, in place of the stretch a-s.
        {"replacement of a-s over a-d", kReplace, b + 0.5, b + 50, -1, 0, {a, s, t, d}, true,
         {a, q, s, t, d}, true, 0},
        {"the same, picked against the order", kReplaceAgainst, b + 0.5, b + 50, -1, 0,
         {a, s, t, d}, true, {a, q, s, t, d}, true, 0},
        // The clicked side d-q runs out over a-s; the witness's closing side q-a meets
        // nothing the open outline would not.
        {"entry of q over a-s", kEnter, b + 50, b, 0, -1, {a, s, t, d}, false,
         {a, s, t, d, q}, false, 0},
        {"entry of q after the closing", kEnter, b + 50, b, 0, -1, {a, s, t, d}, true,
         {a, s, t, d, q}, false, 0},
        // Clicking a closes with q-a over s-t.
        {"entry closing over s-t", kClose, b + 100, b + 50, 1, 0, {a, s, t, q}, false,
         {a, s, t, q}, true, 0},
        // Erasing v joins a to s under or over q.
        {"erase of v under q", kErase, b + 50, b, 0, -1, {a, v, s, t, q, d}, true,
         {a, s, t, q, d}, true, 0},
        {"erase of the first vertex v", kErase, b + 50, b, 0, -1, {v, s, t, q, d, a}, true,
         {s, t, q, d, a}, true, 0},
        {"erase of v by Ctrl", kEraseCtrl, b + 50, b, 0, -1, {a, v, s, t, q, d}, true,
         {a, s, t, q, d}, true, 0},
        {"erase of an inner vertex of an open outline", kErase, b + 50, b, 0, -1,
         {a, v, s, t, q, d}, false, {a, s, t, q, d}, false, 0},
        // Putting q back after a runs a-q over d-t.
        {"restore of q", kRestore, b + 50.5, b + 100, 0, 1, {a, s, t, d}, true,
         {a, q, s, t, d}, true, 2},
        {"restore of q first", kRestore, b + 50.5, b + 100, 0, 1, {s, t, d, a}, true,
         {q, s, t, d, a}, true, 1},
        {"restore of q by Ctrl", kRestoreCtrl, b + 50.5, b + 100, 0, 1, {a, s, t, d}, true,
         {a, q, s, t, d}, true, 2},
    };
    for (const Edit& e : edits) {
        int refused = 0, done = 0;
        for (double hair : hairs) {
            SetOutline(e.before, e.closedBefore);
            WritePoints()[q].x = e.x + hair * e.dx;
            WritePoints()[q].y = e.y + hair * e.dy;
            ClearPicks();
            ClearPickList();
            ClearRecordedMessages();
            g_outlineEditState = OUTLINE_EDIT_PARTIAL_CHANGE;
            g_pickedPoint = 0;
            if (e.kind == kRestore || e.kind == kRestoreCtrl) {
                g_pickAux3 = q;
                g_outlineInsertPos = e.position;
            }
            if (e.kind == kInsert) g_pickedPoint = a;
            if (e.kind == kEraseCtrl) g_pickedPoint = v;
            if (e.kind == kRestoreCtrl) g_pickedPoint = q;
            const std::vector<int32_t> before = Outline();
            const std::vector<int> flagsBefore = FlagBytes();
            const int32_t aux = g_pickAux3, insertPos = g_outlineInsertPos,
                          picked = g_pickedPoint;
            switch (e.kind) {
            case kReplace:
            case kReplaceAgainst: {
                const bool against = e.kind == kReplaceAgainst;
                const std::vector<int32_t> chain = against ? std::vector{s, a}
                                                           : std::vector{a, s};
                const std::vector<int32_t> fresh = against ? std::vector{s, q, a}
                                                           : std::vector{a, q, s};
                for (int32_t p : chain) g_pickList2.Append(p);
                for (int32_t p : fresh) g_pickList.Append(p);
                g_pickedPoint = chain.front();
                g_pickedPoint2 = chain.back();
                ReplaceOutlineStretch();
                break;
            }
            case kInsert:
                ExtendOutlineAtCursor(kMouseFlagControl, cx(q), cy(q));
                break;
            case kEnter:
                EnterOutlinePointAtCursor(0, cx(q), cy(q));
                break;
            case kClose:
                EnterOutlinePointAtCursor(0, cx(a), cy(a));
                break;
            case kErase:
                EditOutlineVertexAtCursor(0, cx(v), cy(v));
                break;
            case kEraseCtrl:
            case kRestoreCtrl:
                ExtendOutlineAtCursor(kMouseFlagControl, cx(g_pickedPoint), cy(g_pickedPoint));
                break;
            case kRestore:
                EditOutlineVertexAtCursor(0, cx(q), cy(q));
                break;
            }
            const bool crosses = !simple(e.wanted);
            const std::string label = (std::ostringstream() << e.what << ", hair " << hair).str();
            if (crosses) {
                ++refused;
                EXPECT_EQ(Outline(), before) << label;
                EXPECT_EQ(FlagBytes(), flagsBefore) << label;
                if (e.kind != kReplace && e.kind != kReplaceAgainst) {
                    EXPECT_EQ(g_pickAux3, aux) << label;
                    EXPECT_EQ(g_outlineInsertPos, insertPos) << label;
                    EXPECT_EQ(g_pickedPoint, picked) << label;
                }
                EXPECT_EQ(MessageCount(crossing), 1u) << label;
                EXPECT_EQ(RecordedMessages().back().buttons, msg::kOk | msg::kIconWarning) << label;
            } else {
                ++done;
                EXPECT_EQ(g_outline.IsClosed(), e.closedAfter) << label;
                std::vector<int32_t> after = Outline();
                std::vector<int32_t> wanted = e.wanted;
                if (e.closedAfter) {
                    after.pop_back();
                    // A closed outline may start elsewhere.
                    std::rotate(after.begin(), std::find(after.begin(), after.end(), a),
                                after.end());
                    std::rotate(wanted.begin(), std::find(wanted.begin(), wanted.end(), a),
                                wanted.end());
                }
                EXPECT_EQ(after, wanted) << label;
                EXPECT_EQ(MessageCount(crossing), 0u) << label;
            }
        }
        // Each side of each edge was met: crossing, touching and missing.
        EXPECT_GE(refused, 2) << e.what;
        EXPECT_GE(done, 2) << e.what;
    }

    // The Ctrl closing side is judged too: a, s, d, t would close over s-d.
    SetOutline({a, s, d, t}, false);
    ClearRecordedMessages();
    g_pickedPoint = t;
    ExtendOutlineAtCursor(kMouseFlagControl, g_viewportCenterX + g_points[a].screenX,
                          g_viewportCenterY - g_points[a].screenY);
    EXPECT_FALSE(simple({a, s, d, t}));
    EXPECT_EQ(Outline(), (std::vector<int32_t>{a, s, d, t}));
    EXPECT_EQ(MessageCount(crossing), 1u);
}

TEST_F(OutlineEdit, SpecifyAndClearAllCommands) {
    SetOutline({1, 3, 9}, true);
    g_toolMode = MODE_NONE;
    g_pickedPoint = 4;
    OnOutlineSpecify();
    EXPECT_EQ(g_toolMode, MODE_OUTLINE_EDIT);
    EXPECT_EQ(g_outlineEditState, OUTLINE_EDIT_SPECIFY);
    EXPECT_EQ(g_pickedPoint, 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].caption, "外周閉合確認");
    OnOutlineSpecify();
    EXPECT_EQ(g_toolMode, MODE_NONE) << "the command again switches the tool off";

    QueueMessageAnswer(msg::kIdCancel);
    OnOutlineClearAll();
    EXPECT_EQ(g_outline.Count(), 3);
    WritePoints()[4].outside = 1;
    OnOutlineClearAll();
    EXPECT_EQ(g_outline.Count(), 0);
    EXPECT_EQ(g_outline[1], 0);
    EXPECT_EQ(g_points[1].flags, 0);
    EXPECT_EQ(g_points[4].outside, 0);
    EXPECT_EQ(g_dataChanged, -1);
}

// An outline passing one vertex twice (two loops touching at 5): the stretch replaced is the
// one the chain was picked along and the other loop stays, or, where a new side meets the
// outline at the twin, the replacement is refused as a crossing and nothing changes.
TEST_F(OutlineEdit, PartialChangeThroughAVertexUsedTwice) {
    struct Case {
        const char* what;
        std::vector<int32_t> chain, newChain, after;
    };
    const Case cases[] = {
        {"along from the twin", {5, 4}, {7, 4}, {5, 7, 4, 1, 2, 5, 6, 9, 8, 5}},
        {"against onto the twin", {4, 5}, {7, 5}, {5, 7, 4, 1, 2, 5, 6, 9, 8, 5}},
        {"over the start through the twin", {8, 5, 4}, {7, 4}, {1, 2, 5, 6, 9, 8, 7, 4, 1}},
    };
    for (const Case& c : cases) {
        SetOutline({5, 4, 1, 2, 5, 6, 9, 8}, true);
        ClearPicks();
        ClearPickList();
        g_outlineEditState = OUTLINE_EDIT_PARTIAL_CHANGE;
        for (int32_t p : c.chain) Chain(p);
        ASSERT_EQ(g_pickList2.Count(), static_cast<int32_t>(c.chain.size())) << c.what;
        OnViewKey(vkey::kReturn);
        ClearRecordedMessages();
        const std::vector<int32_t> before = Outline();
        for (int32_t p : c.newChain) Replace(p);
        ASSERT_EQ(MessageCount("置き換えを行います"), 1u) << c.what;
        const bool refused = MessageCount("外周が交差するため変更できません。") == 1;
        EXPECT_EQ(Outline(), refused ? before : c.after) << c.what;
    }
}
