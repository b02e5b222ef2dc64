// Tools armed before the duplicate window turned the points for viewing, then used while
// they are turned: every release is refused with the word the menus give, and once the
// points are back the TIN holds no folded triangle and the points, the route and the
// sections are as they were. The same gestures without the turn do act.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../view/view_fixture.h"
#include "analysis/tunnel_command.h"
#include "analysis/visibility_tool.h"
#include "hole_test_support.h"
#include "model/point_followers.h"
#include "model/progress.h"
#include "model/tin_edit.h"
#include "platform/message_box.h"
#include "pointedit/area_edit_commands.h"
#include "pointedit/dup_area_edit.h"
#include "pointedit/parallel_points.h"
#include "pointedit/point_array.h"
#include "pointedit/point_gen_dialogs.h"
#include "pointedit/point_input_settings.h"
#include "route/route_data.h"
#include "shell/command_routing.h"
#include "shell/tool_commands.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

using namespace holetest;

namespace {

constexpr int32_t kLatticeSide = 21;  // 441 points, 10 m apart

// The duplicate window as the program opens it, without its face.
class DupWindow : public ToolWindowHandle {
public:
    DupWindow() {
        g_dupPointAreaEditDlg = &core;
        SetToolWindow(ToolWindow::kDupPointAreaEdit, this);
    }
    ~DupWindow() override { ClearToolWindow(ToolWindow::kDupPointAreaEdit, this); }
    void CloseToolWindow() override {
        ClearToolWindow(ToolWindow::kDupPointAreaEdit, this);
        std::unique_ptr<DupWindow> gone = std::move(open);
    }
    CDupPointAreaEditDlg core;
    static inline std::unique_ptr<DupWindow> open;
};

// Client pixel of point p as the view last projected it.
std::pair<int32_t, int32_t> ClientOf(int32_t p) {
    return {g_viewportCenterX + g_points[p].screenX, g_viewportCenterY - g_points[p].screenY};
}

void Click(std::pair<int32_t, int32_t> at, int32_t flags = 0) {
    OnViewLButtonDown(kMouseFlagLeft | flags, at.first, at.second, false);
    OnViewMouseMove(kMouseFlagLeft | flags, at.first, at.second);
    OnViewLButtonUp(flags, at.first, at.second, false);
}

void Drag(std::pair<int32_t, int32_t> from, std::pair<int32_t, int32_t> to) {
    OnViewLButtonDown(kMouseFlagLeft, from.first, from.second, false);
    OnViewMouseMove(kMouseFlagLeft, (from.first + to.first) / 2, (from.second + to.second) / 2);
    OnViewMouseMove(kMouseFlagLeft, to.first, to.second);
    OnViewLButtonUp(0, to.first, to.second, false);
}

// Twice the signed plan area of (a, b, c), north X and east Y.
double Turn(int32_t a, int32_t b, int32_t c) {
    const RandomPoint &p = g_points[std::abs(a)], &q = g_points[std::abs(b)], &r = g_points[std::abs(c)];
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// The TIN's triangles as their own corners show them: how many face against the TIN's
// orientation (the search side turning `orientation`, the back side the other way), and how
// many are not held by exactly three records.
struct TinShape {
    int32_t folded = 0;
    int32_t notHeldByThree = 0;
};
TinShape ShapeOfTin(double orientation) {
    TinShape shape;
    std::map<Triangle, int32_t> holders;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (r.apexSearch > 0) {
            if (Turn(r.a, r.b, r.apexSearch) * orientation <= 0) ++shape.folded;
            ++holders[SortedTriangle(r.a, r.b, r.apexSearch)];
        }
        if (r.apexBack > 0 && r.apexBack != kNoApex) {
            if (Turn(r.a, r.b, r.apexBack) * orientation >= 0) ++shape.folded;
            ++holders[SortedTriangle(r.a, r.b, r.apexBack)];
        }
    }
    for (const auto& [triangle, n] : holders) shape.notHeldByThree += n != 3;
    return shape;
}

struct Snapshot {
    std::vector<RandomPoint> points;
    std::vector<TinEdge> records;
    int32_t ips = 0;
    int32_t stations = 0;
    static Snapshot Take() {
        return {std::vector<RandomPoint>(g_points + 1, g_points + 1 + g_pointCount), RecordsCopy(),
                g_ipPointCount, g_stationCount};
    }
    bool SamePoints() const {
        if (static_cast<int32_t>(points.size()) != g_pointCount) return false;
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (g_points[i].x != points[i - 1].x || g_points[i].y != points[i - 1].y ||
                g_points[i].z != points[i - 1].z)
                return false;
        return true;
    }
};

// The plan view at two pixels a metre.
class TurnedPointsTools : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ClearRecordedMessages();
        SetLongLoopPollInterval(0);
        g_viewScale = 2;
        g_showTin = -1;
        g_coordInputSnap = 0;
        m_pointMethod = g_newPointMethod;
        g_newPointMethod = 0;  // the given elevation: no dialog per point
        AreaEditWindowFactory().openDupAreaEdit = [] { DupWindow::open = std::make_unique<DupWindow>(); };
        RegisterToolCommands(m_frame);
        RegisterTinEditCommands(m_frame);
        RegisterAreaEditCommands(m_frame);
        m_router.SetTargets(nullptr, nullptr, &m_frame, nullptr);
    }
    void TearDown() override {
        DupWindow::open.reset();
        AreaEditWindowFactory() = AreaEditWindows{};
        SetLongLoopPollInterval(100);
        ResetToolMode();
        g_toolSubState = 0;
        g_coordInputSnap = 0;
        g_newPointMethod = m_pointMethod;
        g_ipPointCount = 0;
        g_stationCount = 0;
        ClearRecordedMessages();
        ViewTest::TearDown();
    }

    // The lattice TIN in view, over rough ground so that a tilted turn bends the plan.
    Lattice Make(uint32_t seed) {
        const Lattice l = BuildLatticeTin(kLatticeSide, 10.0, 3.0, seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> z(0.0, 40.0);
        for (int32_t i = 1; i <= g_pointCount; ++i) g_points[i].z = z(rng);
        g_viewCenterX = 1000.0 + 5.0 * (kLatticeSide - 1);
        g_viewCenterY = 2000.0 + 5.0 * (kLatticeSide - 1);
        ProjectAllData(0);
        ClearRecordedMessages();
        return l;
    }

    FrameCommandTarget m_frame;
    CommandRouter m_router;
    int32_t m_pointMethod = 0;
};

// A gesture of a tool: the releases it made.
using Gesture = std::function<int32_t(const Lattice&, std::mt19937&)>;

// The swap tool picks an edge at its middle and swaps it with the next click.
int32_t SwapEdges(const Lattice&, std::mt19937&) {
    int32_t releases = 0;
    for (int32_t e = 1; e <= g_tinEdgeCount && releases < 800; ++e) {
        const TinEdge r = g_tinEdges[e];
        if (r.apexSearch <= 0 || r.apexBack <= 0 || r.apexBack == kNoApex) continue;
        const auto [ax, ay] = ClientOf(r.a);
        const auto [bx, by] = ClientOf(r.b);
        const std::pair<int32_t, int32_t> middle{(ax + bx) / 2, (ay + by) / 2};
        Click(middle);
        Click(middle);
        releases += 2;
    }
    return releases;
}

// Rectangles over a few cells, each answered はい.
int32_t RecalculateRectangles(const Lattice& l, std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> cell(2, l.n - 6);
    for (int k = 0; k < 12; ++k) {
        const int32_t r = cell(rng), c = cell(rng);
        const auto [x0, y0] = ClientOf(l.At(r, c));
        const auto [x1, y1] = ClientOf(l.At(r + 3, c + 3));
        QueueMessageAnswer(msg::kIdYes);
        Drag({std::min(x0, x1) - 3, std::max(y0, y1) + 3}, {std::max(x0, x1) + 3, std::min(y0, y1) - 3});
    }
    return 12;
}

// Clicks beside lattice points, or amid lattice cells.
int32_t ClickAround(const Lattice& l, std::mt19937& rng, int32_t flags, bool amidCells) {
    std::uniform_int_distribution<int32_t> cell(1, l.n - 3), jitter(-4, 4);
    for (int k = 0; k < 30; ++k) {
        const int32_t r = cell(rng), c = cell(rng);
        auto [x, y] = ClientOf(l.At(r, c));
        if (amidCells) {
            const auto [x1, y1] = ClientOf(l.At(r + 1, c + 1));
            x = (x + x1) / 2;
            y = (y + y1) / 2;
        }
        Click({x + jitter(rng), y + jitter(rng)}, flags);
    }
    return 30;
}

struct ToolCase {
    const char* name;
    int command;
    int32_t snap;  // the coordinate input's snap (3: the nearest random point)
    Gesture gesture;
    // What the gesture changes when the points are not turned.
    std::function<bool(const Snapshot&)> acted;
};

const ToolCase kToolCases[] = {
    {"三角網編集", 32837, 0, SwapEdges,
     [](const Snapshot& s) { return !SameBytes(s.records); }},
    {"三角網部分計算", 32862, 0, RecalculateRectangles,
     [](const Snapshot&) {
         for (const RecordedMessage& m : RecordedMessages())
             if (m.text == "三角網部分計算を開始します") return true;
         return false;
     }},
    {"点追加（マウス）", 32843, 0,
     [](const Lattice& l, std::mt19937& rng) { return ClickAround(l, rng, 0, true); },
     [](const Snapshot& s) { return g_pointCount > static_cast<int32_t>(s.points.size()); }},
    {"基準点（ＩＰ点）入力", 32808, 3,
     [](const Lattice& l, std::mt19937& rng) { return ClickAround(l, rng, kMouseFlagShift, false); },
     [](const Snapshot& s) { return g_ipPointCount > s.ips; }},
    {"任意断面登録", 32911, 3,
     [](const Lattice& l, std::mt19937& rng) { return ClickAround(l, rng, kMouseFlagShift, false); },
     [](const Snapshot& s) { return g_stationCount > s.stations; }},
};

int32_t Refusals() {
    int32_t n = 0;
    for (const RecordedMessage& m : RecordedMessages()) n += m.text == kTurnedPointsRefusal;
    return n;
}

TEST_F(TurnedPointsTools, AToolArmedBeforeTheTurnIsRefusedWhileTheyAreTurned) {
    for (const ToolCase& c : kToolCases) {
        for (const bool turned : {false, true}) {
            for (const uint32_t seed : {3u, 11u}) {
                SCOPED_TRACE(std::string(c.name) + (turned ? " turned" : " not turned") + " seed " +
                             std::to_string(seed));
                InitDataModel();
                const Lattice l = Make(seed);
                g_ipPointCount = 0;
                g_stationCount = 0;
                g_coordInputSnap = c.snap;
                const double orientation = Turn(g_tinEdges[1].a, g_tinEdges[1].b, g_tinEdges[1].apexSearch);
                ASSERT_EQ(ShapeOfTin(orientation).folded, 0);
                const Snapshot before = Snapshot::Take();

                // The window opens (ending any tool), the tool is chosen, then the turn.
                ASSERT_EQ(m_router.Execute(33013), 2);
                ASSERT_NE(g_dupPointAreaEditDlg, nullptr);
                ASSERT_EQ(m_router.Execute(c.command), 2);
                ASSERT_NE(g_toolMode, MODE_NONE);
                CDupPointAreaEditDlg& dup = *g_dupPointAreaEditDlg;
                dup.TiltLeft(50.0);
                dup.DirLeft(30.0 + seed);
                if (turned) {
                    dup.OnRotateRestore();
                    ASSERT_TRUE(dup.Rotated());
                }
                ProjectAllData(0);
                ClearRecordedMessages();

                std::mt19937 rng(seed);
                const int32_t releases = c.gesture(l, rng);
                if (turned) {
                    EXPECT_EQ(Refusals(), releases) << "every release refused with the word";
                    dup.OnRotateRestore();
                    ASSERT_FALSE(dup.Rotated());
                    EXPECT_TRUE(before.SamePoints());
                    EXPECT_EQ(g_ipPointCount, before.ips);
                    EXPECT_EQ(g_stationCount, before.stations);
                } else {
                    EXPECT_EQ(Refusals(), 0);
                    EXPECT_TRUE(c.acted(before)) << "the tool works on unturned points";
                }
                const TinShape shape = ShapeOfTin(orientation);
                EXPECT_EQ(shape.folded, 0);
                EXPECT_EQ(shape.notHeldByThree, 0);
                EXPECT_NE(g_toolMode, MODE_NONE) << "the tool stays chosen";

                ASSERT_EQ(m_router.Execute(33013), 2);  // closes the window
                EXPECT_EQ(g_dupPointAreaEditDlg, nullptr);
            }
        }
    }
}

// The zoom box is the view's own: it zooms while a refused tool waits.
TEST_F(TurnedPointsTools, AZoomBoxStillZoomsWhileTheyAreTurned) {
    const Lattice l = Make(7);
    ASSERT_EQ(m_router.Execute(33013), 2);
    ASSERT_EQ(m_router.Execute(32837), 2);
    g_dupPointAreaEditDlg->TiltLeft(50.0);
    g_dupPointAreaEditDlg->OnRotateRestore();
    ProjectAllData(0);
    ClearRecordedMessages();
    const double scale = g_viewScale;
    g_dragState = kDragZoomArmed;
    Drag(ClientOf(l.At(5, 5)), ClientOf(l.At(9, 9)));
    EXPECT_GT(g_viewScale, scale);
    EXPECT_EQ(Refusals(), 0);
    EXPECT_EQ(g_toolMode, MODE_OUTLINE_EDIT);
    ASSERT_EQ(m_router.Execute(33013), 2);
}

// Enter lays the parallel tool's points beside the line picked before the turn.
TEST_F(TurnedPointsTools, EnterOfAToolArmedBeforeTheTurnIsRefusedWhileTheyAreTurned) {
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "not turned");
        InitDataModel();
        const Lattice l = Make(5);
        const Snapshot before = Snapshot::Take();
        ASSERT_EQ(m_router.Execute(33013), 2);
        ASSERT_EQ(m_router.Execute(32879), 2);  // 点追加（平行）
        for (int32_t c : {4, 8, 12}) Click(ClientOf(l.At(10, c)));
        ASSERT_EQ(g_pickList.Count(), 3);
        int rounds = 0;
        PointGenDialogHooks().runParallelDialog = [&rounds] {
            g_parallelAddDlg = ParallelAddValues{};
            g_parallelAddDlg.distance = 5.0;
            return ++rounds == 1 ? 1 : 0;
        };
        CDupPointAreaEditDlg& dup = *g_dupPointAreaEditDlg;
        dup.TiltLeft(50.0);
        if (turned) dup.OnRotateRestore();
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdYes);  // よろしいですか
        OnViewKeyDown(vkey::kReturn);
        PointGenDialogHooks() = PointGenDialogs{};
        if (turned) {
            EXPECT_EQ(Refusals(), 1);
            EXPECT_EQ(rounds, 0);
            dup.OnRotateRestore();
            EXPECT_TRUE(before.SamePoints());
        } else {
            EXPECT_EQ(Refusals(), 0);
            EXPECT_GT(g_pointCount, static_cast<int32_t>(before.points.size()));
        }
        ASSERT_EQ(m_router.Execute(33013), 2);
    }
}


// Windows that take view clicks without a tool, and their runs: the visibility window's
// observer pick and the tunnel development. While the points are turned both are refused
// with the word; the observer stays unset, and the points come back as they were however
// the two windows' restores follow each other. Unturned, both act.
TEST_F(TurnedPointsTools, WindowsTakingViewClicksKeepToTheSurveyFrameWhileTheyAreTurned) {
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "not turned");
        InitDataModel();
        const Lattice l = Make(13);
        const Snapshot before = Snapshot::Take();
        const int32_t observer = l.At(8, 12);
        ASSERT_EQ(m_router.Execute(33013), 2);
        CDupPointAreaEditDlg& dup = *g_dupPointAreaEditDlg;
        dup.TiltLeft(50.0);
        dup.DirLeft(40.0);
        {
            CVisibilityDlg visibility;
            g_visibilityObserver = VisibilityObserver{};
            CTunnelDevelopDlg tunnel;
            tunnel.OnTwoPointMode();
            tunnel.state.basePoint1 = l.At(5, 5);
            tunnel.state.basePoint2 = l.At(15, 15);
            if (turned) dup.OnRotateRestore();
            ASSERT_EQ(dup.Rotated(), turned);
            ProjectAllData(0);
            ClearRecordedMessages();

            visibility.m_pickArmed = true;
            Click(ClientOf(observer));
            tunnel.OnDevelopCylinder();
            if (turned) {
                EXPECT_EQ(Refusals(), 2);
                EXPECT_EQ(g_visibilityObserver.state, 0);
                EXPECT_FALSE(tunnel.state.Developed());
                dup.OnRotateRestore();
                tunnel.OnRestore();
            } else {
                EXPECT_EQ(Refusals(), 0);
                EXPECT_EQ(g_visibilityObserver.state, 1);
                EXPECT_EQ(g_visibilityObserver.north, before.points[observer - 1].x);
                EXPECT_EQ(g_visibilityObserver.east, before.points[observer - 1].y);
                EXPECT_TRUE(tunnel.state.Developed());
                EXPECT_FALSE(before.SamePoints());
                tunnel.OnRestore();
            }
            EXPECT_TRUE(before.SamePoints());
        }
        g_visibilityObserver = VisibilityObserver{};
        ASSERT_EQ(m_router.Execute(33013), 2);
        EXPECT_TRUE(before.SamePoints());
    }
}

}  // namespace
