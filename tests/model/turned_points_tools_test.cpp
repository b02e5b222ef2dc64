// Tools armed before the duplicate window turned the points for viewing, then used while
// they are turned: every release is refused with the word the menus give, and once the
// points are back the TIN holds no folded triangle and the points, the route and the
// sections are as they were. The same gestures without the turn do act.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../view/view_fixture.h"
#include "analysis/tunnel_command.h"
#include "dxf/dxf_store.h"
#include "dxf/vector_editor.h"
#include "analysis/visibility_tool.h"
#include "hole_test_support.h"
#include "model/point_followers.h"
#include "model/progress.h"
#include "model/tin_edit.h"
#include "platform/message_box.h"
#include "pointedit/area_edit_commands.h"
#include "pointedit/dup_area_edit.h"
#include "pointedit/edit_point.h"
#include "pointedit/line_numbers.h"
#include "pointedit/move_rotate.h"
#include "pointedit/point_list.h"
#include "pointedit/valid_area_edit.h"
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
#include "view/display_flags.h"
#include "view/color_band_gizmo.h"
#include "view/color_band_params.h"
#include "view/text_flag_tool.h"
#include "view/text_flags.h"
#include "view/view_toggles.h"
#include "dxf/dxf_position_dialog.h"
#include "dxf/dxf_registration.h"
#include "image/image_slot.h"
#include "image/image_placement_dialog.h"
#include "volume/mesh_area.h"
#include "volume/mesh_area_tool.h"
#include "volume/mesh_data.h"
#include "volume/mesh_from_tin.h"
#include "volume/mesh_node_edit.h"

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
        for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].z = z(rng);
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


// The move-and-rotate window's buttons move the points by what is typed, in survey terms:
// while the duplicate window holds them turned, commit, undo and cancel-all are refused and
// move nothing; unturned they act.
TEST_F(TurnedPointsTools, MoveAndRotateButtonsMoveNothingWhileThePointsAreTurned) {
    using Button = void (CMoveRotateDlg::*)();
    const struct {
        const char* name;
        Button button;
    } buttons[] = {{"commit", &CMoveRotateDlg::OnCommit},
                   {"undo", &CMoveRotateDlg::OnUndo},
                   {"cancel all", &CMoveRotateDlg::OnCancelAll}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        InitDataModel();
        const Lattice l = Make(13);
        CMoveRotateDlg move;
        move.SetBasePoint(l.At(9, 9));
        // A commit to undo or cancel, made unturned.
        if (b.button != &CMoveRotateDlg::OnCommit) {
            move.SetPending(4.0, -3.0, 1.0, 20.0, 0.0, 0.0);
            move.OnCommit();
        }
        move.SetPending(7.0, 2.0, 0.5, 15.0, 0.0, 0.0);
        const Snapshot before = Snapshot::Take();
        ASSERT_EQ(m_router.Execute(33013), 2);
        CDupPointAreaEditDlg& dup = *g_dupPointAreaEditDlg;
        dup.TiltLeft(50.0);
        dup.DirLeft(40.0);
        dup.OnRotateRestore();
        ASSERT_TRUE(dup.Rotated());
        const Snapshot turned = Snapshot::Take();
        ClearRecordedMessages();
        (move.*b.button)();
        EXPECT_EQ(Refusals(), 1);
        EXPECT_TRUE(turned.SamePoints()) << "nothing moved while turned";
        dup.OnRotateRestore();
        ASSERT_FALSE(dup.Rotated());
        ASSERT_EQ(m_router.Execute(33013), 2);
        EXPECT_TRUE(before.SamePoints()) << "the survey as it was";
        ClearRecordedMessages();
        (move.*b.button)();
        EXPECT_EQ(Refusals(), 0);
        EXPECT_FALSE(before.SamePoints()) << "unturned the button acts";
    }
}

// ---- Every tool mode of the view, armed and clicked while the points are turned ----

// What each mode's click does while the points are turned. kRefused: it reads the points or
// places data over the terrain as shown, so the gesture is refused with the word and
// changes nothing. kOwnFrame: it picks in a frame the turn leaves alone (the view's plan
// frame, the slice lines, a background's own pixels), so it acts as it would unturned.
enum class WhileTurned { kRefused, kOwnFrame };

struct ModeWorld {
    // Client pixels of three lattice points before any turn.
    std::pair<int32_t, int32_t> fixed[3];
    int32_t imagePicks = 0;
    int32_t dxfPicks = 0;
    int32_t nodeEdits = 0;
    std::unique_ptr<CTextFlagDlg> flags;
};
ModeWorld* g_world = nullptr;

struct ModeRow {
    int32_t mode;
    const char* name;
    WhileTurned whileTurned;
    // Arms the mode (and its sub-state) as its command or window would.
    std::function<void()> arm;
    // The gesture; returns how many refusals it earns when refused.
    std::function<int32_t(const Lattice&)> gesture;
};

std::pair<int32_t, int32_t> Middle(std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
    return {(a.first + b.first) / 2, (a.second + b.second) / 2};
}

// Press at a point as shown, drag to another, release there (keys held throughout), then a
// click on a third: what most tools take. `fixed`: the same pixels whatever the points show.
int32_t DragAndClick(const Lattice& l, int32_t keys = 0, bool fixed = false) {
    const auto a = fixed ? g_world->fixed[0] : ClientOf(l.At(6, 6));
    const auto b = fixed ? g_world->fixed[1] : ClientOf(l.At(9, 12));
    const auto c = fixed ? g_world->fixed[2] : ClientOf(l.At(12, 8));
    OnViewLButtonDown(kMouseFlagLeft | keys, a.first, a.second, false);
    OnViewMouseMove(kMouseFlagLeft | keys, Middle(a, b).first, Middle(a, b).second);
    OnViewMouseMove(kMouseFlagLeft | keys, b.first, b.second);
    OnViewLButtonUp(keys, b.first, b.second, false);
    Click(c, keys);
    return 2;
}

// Press on handle `index` of the mesh rectangle and drag it a few cells.
int32_t DragMeshHandle(const Lattice& l, int32_t index, bool press) {
    DragMeshArea(0, 0);
    const std::pair<int32_t, int32_t> h{g_viewportCenterX + g_meshHandleScreen[index][0],
                                        g_viewportCenterY - g_meshHandleScreen[index][1]};
    const auto to = ClientOf(l.At(4, 15));
    if (press) OnViewLButtonDown(kMouseFlagLeft, h.first, h.second, false);
    OnViewMouseMove(kMouseFlagLeft, Middle(h, to).first, Middle(h, to).second);
    OnViewMouseMove(kMouseFlagLeft, to.first, to.second);
    OnViewLButtonUp(0, to.first, to.second, false);
    return 1;
}

void SetMode(int32_t mode, int32_t subState = 0) {
    g_dragState = 0;
    g_toolMode = mode;
    g_toolSubState = subState;
}

std::vector<ModeRow> ModeRows() {
    const auto plain = [](const Lattice& l) { return DragAndClick(l); };
    const auto shifted = [](const Lattice& l) { return DragAndClick(l, kMouseFlagShift); };
    const auto fixed = [](const Lattice& l) { return DragAndClick(l, 0, true); };
    std::vector<ModeRow> rows = {
        // No tool: a press on a handle of the mesh area would move the area over the shown
        // terrain; a plain click is the view's own.
        {MODE_NONE, "道具なし（ﾒｯｼｭ ハンドル）", WhileTurned::kRefused, [] { SetMode(MODE_NONE); },
         [](const Lattice& l) { return DragMeshHandle(l, 0, true); }},
        {MODE_POINT_EDIT, "点修正", WhileTurned::kRefused,
         [] { SetMode(MODE_POINT_EDIT); g_pointEditState = POINT_EDIT_MODIFY; }, plain},
        {MODE_OUTLINE_EDIT, "三角網編集", WhileTurned::kRefused,
         [] { SetMode(MODE_OUTLINE_EDIT); g_outlineEditState = OUTLINE_EDIT_TIN_EDGE; }, plain},
        // The slice lines are stored in the survey frame and drawn there.
        {MODE_AREA_INFO, "面積情報", WhileTurned::kOwnFrame,
         [] { SetMode(MODE_AREA_INFO); g_areaInfoState = AREA_INFO_PICK; }, fixed},
        {MODE_IP_POINT, "基準点入力", WhileTurned::kRefused, [] { SetMode(MODE_IP_POINT, IP_POINT_INPUT); },
         shifted},
        {MODE_SIMPLE_SECTION, "簡易断面", WhileTurned::kRefused, [] { SetMode(MODE_SIMPLE_SECTION); }, shifted},
        {MODE_ARBITRARY_SECTION, "任意断面登録", WhileTurned::kRefused,
         [] { SetMode(MODE_ARBITRARY_SECTION); }, shifted},
        // The image's own pixel under the click: the view's plan frame, which the turn keeps.
        {MODE_BG_IMAGE_POSITION, "画像位置（画像）", WhileTurned::kOwnFrame,
         [] { SetMode(MODE_BG_IMAGE_POSITION); }, fixed},
        // A ground position for the image, taken against the terrain as shown.
        {MODE_BG_IMAGE_POSITION * 2, "画像位置（地上）", WhileTurned::kRefused,
         [] { SetMode(MODE_BG_IMAGE_POSITION * 2); }, plain},
        // The drawing's own point under the click.
        {MODE_BG_DXF_POSITION, "DXF位置（図面）", WhileTurned::kOwnFrame,
         [] { SetMode(MODE_BG_DXF_POSITION); }, fixed},
        // The public coordinates, snapped to the nearest point when asked.
        {MODE_BG_DXF_POSITION * 2, "DXF位置（公共座標）", WhileTurned::kRefused,
         [] { SetMode(MODE_BG_DXF_POSITION * 2); }, plain},
        // The registration's origin and end snap to points (Shift).
        {MODE_MESH_AREA_REGISTER, "ﾒｯｼｭｴﾘｱ登録", WhileTurned::kRefused,
         [] { OnMeshAreaRegister({[] { return MeshRegisterChoice::kNewRegistration; }, nullptr}); }, shifted},
        {MODE_RASTER_TRACE_START, "ラスタトレース開始", WhileTurned::kRefused,
         [] { SetMode(MODE_RASTER_TRACE_START); }, plain},
        {MODE_RASTER_TRACE_DIRECTION, "ラスタトレース方向", WhileTurned::kRefused,
         [] { SetMode(MODE_RASTER_TRACE_DIRECTION); }, plain},
        {MODE_RASTER_TRACE_CUT, "ラスタトレース切断", WhileTurned::kRefused,
         [] { SetMode(MODE_RASTER_TRACE_CUT); }, plain},
        {MODE_RASTER_TRACE_ADD, "ラスタトレース追加", WhileTurned::kRefused,
         [] { SetMode(MODE_RASTER_TRACE_ADD); }, plain},
        // A handle drag under way: its moves and release.
        {MODE_MESH_AREA_DRAG, "ﾒｯｼｭｴﾘｱ移動", WhileTurned::kRefused,
         [] { SetMode(MODE_MESH_AREA_DRAG, kMeshHandleOrigin); },
         [](const Lattice& l) { return DragMeshHandle(l, 0, false); }},
        {MODE_MESH_AREA_EDIT, "ﾒｯｼｭｴﾘｱ編集", WhileTurned::kRefused, [] { SetMode(MODE_MESH_AREA_EDIT); },
         [](const Lattice& l) {
             const MeshAreaVertex& v = g_meshAreaPolygon[2];
             const std::pair<int32_t, int32_t> at{g_viewportCenterX + v.screenColumn,
                                                  g_viewportCenterY - v.screenRow};
             const auto to = ClientOf(l.At(14, 3));
             OnViewLButtonDown(kMouseFlagLeft, at.first, at.second, false);
             OnViewMouseMove(kMouseFlagLeft, Middle(at, to).first, Middle(at, to).second);
             OnViewMouseMove(kMouseFlagLeft, to.first, to.second);
             OnViewLButtonUp(0, to.first, to.second, false);
             return 1;
         }},
        {MODE_MESH_ELEVATION_EDIT, "ﾒｯｼｭ標高編集", WhileTurned::kRefused,
         [] { SetMode(MODE_MESH_ELEVATION_EDIT); },
         [](const Lattice&) {
             const MeshNode& n = g_meshNodes.Data()[g_meshColumns + 2];
             Click({g_viewportCenterX + n.screenColumn, g_viewportCenterY - n.screenRow});
             return 1;
         }},
        {MODE_CUT_POSITION, "切断位置（中心）", WhileTurned::kRefused, [] { SetMode(MODE_CUT_POSITION); }, plain},
        {MODE_CUT_POSITION * 2, "切断位置（左）", WhileTurned::kRefused,
         [] { SetMode(MODE_CUT_POSITION * 2); }, plain},
        {MODE_CUT_POSITION * 4, "切断位置（右）", WhileTurned::kRefused,
         [] { SetMode(MODE_CUT_POSITION * 4); }, plain},
        // A flag's position snaps to the nearest point with Shift.
        {MODE_TEXT_FLAG, "旗揚げ", WhileTurned::kRefused,
         [] {
             g_world->flags = std::make_unique<CTextFlagDlg>();
             g_world->flags->OnMode(CTextFlagDlg::kAdd);
         },
         shifted},
        {MODE_CUT_POSITION_DELETE, "切断位置削除", WhileTurned::kRefused,
         [] { SetMode(MODE_CUT_POSITION_DELETE); }, plain},
        // The editor snaps its vertices to points.
        {MODE_VECTOR_CREATE, "ベクトル作成", WhileTurned::kRefused, [] { SetMode(MODE_VECTOR_CREATE); },
         plain},
        {MODE_SAG_CURVE, "縦断曲線", WhileTurned::kRefused, [] { SetMode(MODE_SAG_CURVE); }, shifted},
    };
    return rows;
}

// Everything a tool's click may change or hand on, as text.
std::string WorldState() {
    std::ostringstream o;
    o.precision(17);
    for (int32_t i = 1; i <= g_pointCount; ++i) o << g_points[i].x << ' ' << g_points[i].y << ' ' << g_points[i].z << ';';
    o << '\n' << g_tinEdgeCount << ':';
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        o << r.a << ',' << r.b << ',' << r.apexSearch << ',' << r.apexBack << ';';
    }
    o << "\nroute " << g_ipPointCount << ' ' << g_stationCount;
    for (int32_t i = 1; i <= std::min(g_ipPointCount, kMaxIpPoints); ++i) o << ' ' << g_ipPoints[i].x << ',' << g_ipPoints[i].y;
    const MeshRectangle m = CurrentMeshRectangle();
    o << "\nmesh " << g_meshAreaDefined << ' ' << m.originX << ' ' << m.originY << ' ' << m.length << ' ' << m.width
      << ' ' << m.rotation << " range " << g_meshAreaPolygonCount;
    for (int32_t i = 1; i <= std::min(g_meshAreaPolygonCount, kMeshAreaPolygonEntries); ++i)
        o << ' ' << g_meshAreaPolygon[i].x << ',' << g_meshAreaPolygon[i].y;
    o << "\nnode edits " << g_world->nodeEdits << " image " << g_world->imagePicks << ' ' << g_bgImage.enteredPoint[0]
      << ',' << g_bgImage.enteredPoint[1] << " dxf " << g_world->dxfPicks << ' ' << g_dxfRegistration.entryX << ','
      << g_dxfRegistration.entryY << "\nflags " << g_textFlagCount;
    if (g_world->flags && g_world->flags->EditPartShown())
        o << " taken " << g_world->flags->Fields().x << ','
          << g_world->flags->Fields().y << ',' << g_world->flags->Fields().z;
    return o.str();
}

// "" when the two states agree, else the first line where they part (shortened).
std::string Difference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string la, lb;
    while (true) {
        const bool ga = static_cast<bool>(std::getline(x, la)), gb = static_cast<bool>(std::getline(y, lb));
        if (!ga && !gb) return "";
        if (la != lb || ga != gb) return la.substr(0, 160) + "\n  against\n" + lb.substr(0, 160);
    }
}

// Every `MODE_` word the tool-mode header defines.
std::set<int32_t> ModeWordsOfTheHeader() {
    std::ifstream in(NOSTREL_SOURCE_DIR "/src/shell/tool_mode.h");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::set<int32_t> words;
    const std::regex named(R"(constexpr\s+int32_t\s+(MODE_\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;)");
    for (std::sregex_iterator it(s.begin(), s.end(), named), end; it != end; ++it)
        words.insert(static_cast<int32_t>(std::strtol(&*(*it)[2].first, nullptr, 0)));
    return words;
}

TEST_F(TurnedPointsTools, EveryToolModeHasADecisionForTurnedPoints) {
    const std::set<int32_t> header = ModeWordsOfTheHeader();
    ASSERT_GT(header.size(), 10u);
    const std::set<int32_t> listed(std::begin(kToolModeWords), std::end(kToolModeWords));
    for (int32_t w : header) EXPECT_TRUE(listed.count(w)) << "mode " << w << " missing from kToolModeWords";
    std::map<int32_t, int> rows;
    for (const ModeRow& r : ModeRows()) ++rows[r.mode];
    for (int32_t w : listed) EXPECT_EQ(rows[w], 1) << "mode " << w << " needs one row in ModeRows()";
    for (const auto& [w, n] : rows) EXPECT_TRUE(listed.count(w)) << "row of unknown mode " << w;
}

enum class Order { kArmThenTurn, kTurnThenArm, kArmTurnedThenTurnBack };

class TurnedPointsModes : public TurnedPointsTools {
protected:
    void SetUp() override {
        TurnedPointsTools::SetUp();
        g_world = &m_world;
        SetViewRepaintHandler([] { ProjectAllData(0); });
        MeshElevationEditRunner() = [] { ++g_world->nodeEdits; };
    }
    void TearDown() override {
        SetImagePlacementPickReceiver(nullptr, nullptr, nullptr);
        SetDxfPositionPickReceiver(nullptr, nullptr);
        MeshElevationEditRunner() = nullptr;
        m_world.flags.reset();
        g_textFlagCount = 0;
        g_areaInfoState = 0;
        g_meshAreaDefined = 0;
        g_meshAreaPolygonCount = 0;
        g_world = nullptr;
        TurnedPointsTools::TearDown();
    }

    // The lattice with a mesh area over its middle, its range and its elevations, and the
    // placement windows waiting for a pick.
    Lattice World(uint32_t seed) {
        InitDataModel();
        m_world.flags.reset();
        m_world.imagePicks = m_world.dxfPicks = m_world.nodeEdits = 0;
        g_textFlagCount = 0;
        g_bgImage.enteredPoint[0] = g_bgImage.enteredPoint[1] = 0;
        g_dxfRegistration.entryX = g_dxfRegistration.entryY = 0;
        g_ipPointCount = g_stationCount = 0;
        g_coordInputSnap = 3;
        const Lattice l = Make(seed);
        m_world.fixed[0] = ClientOf(l.At(6, 6));
        m_world.fixed[1] = ClientOf(l.At(9, 12));
        m_world.fixed[2] = ClientOf(l.At(12, 8));
        const RandomPoint &a = g_points[l.At(5, 5)], &b = g_points[l.At(5, 14)];
        EXPECT_TRUE(DefineMeshAreaFromLine(a.x, a.y, b.x, b.y));
        g_meshAreaDefined = 1;
        g_showMesh = -1;
        EXPECT_GE(CalcMeshFromTin(0, 0.0, 0, 0), 0);
        InitMeshAreaPolygon();
        DragMeshArea(0, 0);
        ProjectAllData(0);
        SetImagePlacementPickReceiver([](void*) { ++g_world->imagePicks; }, nullptr, nullptr);
        SetDxfPositionPickReceiver([](void*) { ++g_world->dxfPicks; }, nullptr);
        ClearRecordedMessages();
        return l;
    }

    ModeWorld m_world;
};

// The mode is armed, the points turned (or the other way round) and the tool's gesture
// made: a mode that reads the survey is refused with the word and changes nothing; a mode
// of its own frame acts as it does unturned. Armed while turned and used once they are
// back, every mode acts as it does unturned.
TEST_F(TurnedPointsModes, EveryModeIsRefusedOrRightWhileThePointsAreTurned) {
    for (const ModeRow& row : ModeRows()) {
        for (const uint32_t seed : {4u, 9u}) {
            SCOPED_TRACE(std::string(row.name) + " mode " + std::to_string(row.mode) + " seed " +
                         std::to_string(seed));
            // Unturned, with the window open and set to turn: what the gesture does.
            Lattice l = World(seed);
            ASSERT_EQ(m_router.Execute(33013), 2);
            g_dupPointAreaEditDlg->TiltLeft(50.0);
            g_dupPointAreaEditDlg->DirLeft(30.0 + seed);
            const std::string before = WorldState();
            row.arm();
            ASSERT_EQ(g_toolMode, row.mode);
            row.gesture(l);
            const std::string unturned = WorldState();
            EXPECT_EQ(Refusals(), 0);
            ASSERT_EQ(m_router.Execute(33013), 2);

            for (const Order order : {Order::kArmThenTurn, Order::kTurnThenArm, Order::kArmTurnedThenTurnBack}) {
                SCOPED_TRACE(order == Order::kArmThenTurn   ? "armed, then turned"
                             : order == Order::kTurnThenArm ? "turned, then armed"
                                                            : "armed while turned, then turned back");
                l = World(seed);
                ASSERT_EQ(Difference(WorldState(), before), "");
                ASSERT_EQ(m_router.Execute(33013), 2);
                CDupPointAreaEditDlg& dup = *g_dupPointAreaEditDlg;
                dup.TiltLeft(50.0);
                dup.DirLeft(30.0 + seed);
                if (order == Order::kArmThenTurn) row.arm();
                dup.OnRotateRestore();
                ASSERT_TRUE(dup.Rotated());
                if (order != Order::kArmThenTurn) row.arm();
                ASSERT_EQ(g_toolMode, row.mode);
                if (order == Order::kArmTurnedThenTurnBack) {
                    dup.OnRotateRestore();
                    ASSERT_FALSE(dup.Rotated());
                }
                ProjectAllData(0);
                DragMeshArea(0, 0);
                ClearRecordedMessages();
                const std::string armed = WorldState();
                const int32_t refusals = row.gesture(l);
                if (order == Order::kArmTurnedThenTurnBack) {
                    EXPECT_EQ(Refusals(), 0);
                    EXPECT_EQ(Difference(WorldState(), unturned), "") << "acts as unturned once they are back";
                } else if (row.whileTurned == WhileTurned::kRefused) {
                    EXPECT_EQ(Refusals(), refusals) << "refused with the word";
                    EXPECT_EQ(Difference(WorldState(), armed), "") << "nothing changed";
                    dup.OnRotateRestore();
                    ASSERT_FALSE(dup.Rotated());
                    EXPECT_EQ(Difference(WorldState(), before), "") << "the survey as it was";
                } else {
                    EXPECT_EQ(Refusals(), 0);
                    dup.OnRotateRestore();
                    EXPECT_EQ(Difference(WorldState(), unturned), "") << "the same result as unturned";
                }
                ASSERT_EQ(m_router.Execute(33013), 2);
                EXPECT_EQ(g_dupPointAreaEditDlg, nullptr);
            }
        }
    }
}

// The mesh tools' gestures do act on unturned points: the table's gestures are real ones.
TEST_F(TurnedPointsModes, TheMeshGesturesActWhenThePointsAreNotTurned) {
    for (const ModeRow& row : ModeRows()) {
        const bool mesh = row.mode == MODE_NONE || row.mode == MODE_MESH_AREA_REGISTER ||
                          row.mode == MODE_MESH_AREA_DRAG || row.mode == MODE_MESH_AREA_EDIT ||
                          row.mode == MODE_MESH_ELEVATION_EDIT || row.mode == MODE_TEXT_FLAG ||
                          row.mode == MODE_BG_IMAGE_POSITION * 2 || row.mode == MODE_BG_DXF_POSITION * 2;
        if (!mesh) continue;
        SCOPED_TRACE(row.name);
        const Lattice l = World(4);
        const std::string before = WorldState();
        row.arm();
        row.gesture(l);
        EXPECT_NE(Difference(WorldState(), before), "");
    }
}


// ---- The view's receivers outside the tool modes ----

// A window that sits in its slot while the test holds it.
class SlotWindow : public ToolWindowHandle {
public:
    explicit SlotWindow(ToolWindow slot) : m_slot(slot) { SetToolWindow(slot, this); }
    ~SlotWindow() override { ClearToolWindow(m_slot, this); }
    void CloseToolWindow() override { ClearToolWindow(m_slot, this); }

private:
    ToolWindow m_slot;
};

// What the windows of the table hold: one open at a time.
struct WindowWorld {
    std::unique_ptr<SlotWindow> slot;
    std::unique_ptr<CVecCreate> vectors;
    std::unique_ptr<CLineNumberDlg> lines;
    std::unique_ptr<CValidAreaEditDlg> valid;
    std::unique_ptr<CMoveRotateDlg> moveRotate;
    std::vector<int32_t> listed;  // the rows the point list was sent
    int32_t listedPoint = 0;      // the point the list gesture aimed at
    void Close() {
        if (g_vecCreateDlg == vectors.get()) g_vecCreateDlg = nullptr;
        vectors.reset();
        lines.reset();
        valid.reset();
        moveRotate.reset();
        slot.reset();
        SetPointListReceiver(nullptr);
        listed.clear();
    }
};
WindowWorld* g_windows = nullptr;

struct WindowRow {
    const char* name;
    WhileTurned whileTurned;
    std::function<void(const Lattice&)> open;
    // The gesture; returns the refusals it earns when refused.
    std::function<int32_t(const Lattice&)> gesture;
};

// The colour band's inclined plane over the lattice's middle, aimed by clicks.
void OpenInclinedPlane(const Lattice& l) {
    g_windows->slot = std::make_unique<SlotWindow>(ToolWindow::kColorBand);
    ColorBandParams& p = g_colorBandParams;
    p.mode = 0;
    p.refInclined = 1;
    // The lattice's middle, in the survey frame whatever the points show.
    p.refX = 1000.0 + 10.0 * (l.n / 2);
    p.refY = 2000.0 + 10.0 * (l.n / 2);
    p.refH = 20.0;
    p.refDirection = 30.0;
    p.refInclination = 5.0;
    g_colorBandGizmo = ColorBandGizmoState{};
    g_colorBandGizmo.targetOption = true;
}

std::pair<int32_t, int32_t> GizmoReference() {
    const GizmoScreen s = ProjectColorBandGizmo();
    return {s.refX, s.refY};
}
std::pair<int32_t, int32_t> GizmoDirection() {
    const GizmoScreen s = ProjectColorBandGizmo();
    return {s.dirX, s.dirY};
}

int32_t DragFromTo(std::pair<int32_t, int32_t> from, std::pair<int32_t, int32_t> to) {
    OnViewLButtonDown(kMouseFlagLeft, from.first, from.second, false);
    OnViewMouseMove(kMouseFlagLeft, Middle(from, to).first, Middle(from, to).second);
    OnViewMouseMove(kMouseFlagLeft, to.first, to.second);
    OnViewLButtonUp(0, to.first, to.second, false);
    return 1;
}

std::vector<WindowRow> WindowRows() {
    return {
        // A plain click aims the plane at the TIN's height under it.
        {"色帯 目標点", WhileTurned::kRefused, OpenInclinedPlane,
         [](const Lattice& l) {
             Click(ClientOf(l.At(6, 13)));
             Click(ClientOf(l.At(14, 5)));
             return 2;
         }},
        // The reference takes the ground's height where it is dropped.
        {"色帯 基準点移動", WhileTurned::kRefused, OpenInclinedPlane,
         [](const Lattice& l) { return DragFromTo(GizmoReference(), ClientOf(l.At(13, 7))); }},
        {"色帯 ダブルクリック", WhileTurned::kRefused, OpenInclinedPlane,
         [](const Lattice& l) {
             const auto at = ClientOf(l.At(7, 12));
             OnViewLButtonDblClk(0, at.first, at.second);
             return 1;
         }},
        // The direction is an angle on the screen: the plan's own frame.
        {"色帯 方向", WhileTurned::kOwnFrame, OpenInclinedPlane,
         [](const Lattice&) {
             const auto from = GizmoDirection();
             const auto centre = GizmoReference();
             return DragFromTo(from, {centre.first - 40, centre.second - 25});
         }},
        // The vector editor snaps its vertices to the points, whatever tool is chosen.
        {"ベクトル作成（道具なし）", WhileTurned::kRefused,
         [](const Lattice&) {
             g_windows->vectors = std::make_unique<CVecCreate>();
             g_vecCreateDlg = g_windows->vectors.get();
             g_vecCreateTool = VEC_TOOL_POLYLINE;
             g_pointSnapMode = kVecSnapRandomPoint;
             SetMode(MODE_NONE);
         },
         [](const Lattice& l) {
             for (int32_t c : {4, 9, 14}) Click(ClientOf(l.At(8, c)));
             return 3;
         }},
        // Line numbering names the clicked points.
        {"線番号設定", WhileTurned::kRefused,
         [](const Lattice&) {
             g_windows->lines = std::make_unique<CLineNumberDlg>();
             g_windows->lines->OnStartNumbering(true);
         },
         [](const Lattice& l) {
             for (int32_t c : {4, 9, 14}) Click(ClientOf(l.At(11, c)));
             return 3;
         }},
        // The valid-area editor centres its sphere on the clicked point.
        {"有効無効範囲編集", WhileTurned::kRefused,
         [](const Lattice&) {
             g_windows->valid = std::make_unique<CValidAreaEditDlg>();
             g_validAreaEditDlg = g_windows->valid.get();
             g_validAreaEditDlg->SetSphereMode(true);
         },
         [](const Lattice& l) {
             Click(ClientOf(l.At(9, 7)));
             return 1;
         }},
        // The move-and-rotate editor takes its base from the clicked point.
        {"移動回転 基点", WhileTurned::kRefused,
         [](const Lattice&) {
             g_windows->moveRotate = std::make_unique<CMoveRotateDlg>();
             g_moveRotateDlg = g_windows->moveRotate.get();
             g_moveRotateDlg->SetMouseOperation(CMoveRotateDlg::kMouseBase);
         },
         [](const Lattice& l) {
             Click(ClientOf(l.At(9, 9)));
             return 1;
         }},
        // The point list shows the row of the point drawn under the click: the point the
        // user sees there, turned or not.
        {"点リスト", WhileTurned::kOwnFrame,
         [](const Lattice&) {
             SetPointListReceiver([](int32_t p) { g_windows->listed.push_back(p); });
             SetMode(MODE_NONE);
         },
         [](const Lattice& l) {
             g_windows->listedPoint = l.At(7, 11);
             Click(ClientOf(g_windows->listedPoint));
             return 1;
         }},
    };
}

// What the windows' clicks may change, as text.
std::string WindowState() {
    std::ostringstream o;
    o.precision(17);
    o << WorldState() << "\nnames";
    for (int32_t i = 1; i <= g_pointCount; ++i) o << ' ' << g_points[i].name;
    const ColorBandParams& p = g_colorBandParams;
    o << "\nplane " << p.refX << ' ' << p.refY << ' ' << p.refH << ' ' << p.refDirection << ' ' << p.refInclination
      << " target " << g_colorBandGizmo.targetPicked << ' ' << g_colorBandGizmo.target.x << ','
      << g_colorBandGizmo.target.y << ',' << g_colorBandGizmo.target.z;
    o << "\nvectors " << g_dxfElementCount;
    if (g_moveRotateDlg) o << "\nbase " << g_moveRotateDlg->BaseLabel();
    if (g_validAreaEditDlg) o << "\nsphere " << g_validAreaEditDlg->HasPick();
    o << "\nlisted";
    for (int32_t r : g_windows->listed) o << ' ' << (r == g_windows->listedPoint ? "aimed" : std::to_string(r));
    return o.str();
}

// Each receiver of a view click outside the tool modes, with its window opened before or
// after the points were turned: a receiver that reads the survey as shown is refused with
// the word and changes nothing; one of its own frame acts as it does unturned.
TEST_F(TurnedPointsModes, EveryWindowTakingViewClicksIsRefusedOrRightWhileThePointsAreTurned) {
    WindowWorld windows;
    g_windows = &windows;
    const ColorBandParams savedPlane = g_colorBandParams;
    const auto world = [&](uint32_t seed) {
        windows.Close();
        InitDataModel();
        Lattice l = Make(seed);
        // A point beside the TIN, which no triangle uses.
        EXPECT_GE(EnsurePointCapacity(g_pointCount + 1), 0);
        RandomPoint extra = g_points[1];
        extra.x -= 30.0;
        extra.y -= 30.0;
        std::snprintf(extra.name, sizeof extra.name, "EXTRA");
        WritePoints()[++g_pointCount] = extra;
        SetPointEndMarker();
        g_pointsPresent = -1;
        ProjectAllData(0);
        g_dxfElementCount = 0;
        g_pointSnapMode = 0;
        g_colorBandParams = savedPlane;
        g_colorBandGizmo = ColorBandGizmoState{};
        SetMode(MODE_NONE);
        g_coordInputSnap = 0;
        return l;
    };
    for (const WindowRow& row : WindowRows()) {
        for (const uint32_t seed : {6u, 17u}) {
            SCOPED_TRACE(std::string(row.name) + " seed " + std::to_string(seed));
            Lattice l = world(seed);
            ASSERT_EQ(m_router.Execute(33013), 2);
            g_dupPointAreaEditDlg->TiltLeft(50.0);
            g_dupPointAreaEditDlg->DirLeft(25.0 + seed);
            row.open(l);
            ProjectAllData(0);
            ClearRecordedMessages();
            const std::string before = WindowState();
            row.gesture(l);
            const std::string unturned = WindowState();
            EXPECT_EQ(Refusals(), 0);
            EXPECT_NE(Difference(unturned, before), "") << "the gesture acts on unturned points";
            windows.Close();
            ASSERT_EQ(m_router.Execute(33013), 2);

            for (const bool openFirst : {true, false}) {
                SCOPED_TRACE(openFirst ? "opened, then turned" : "turned, then opened");
                l = world(seed);
                ASSERT_EQ(m_router.Execute(33013), 2);
                CDupPointAreaEditDlg& dup = *g_dupPointAreaEditDlg;
                dup.TiltLeft(50.0);
                dup.DirLeft(25.0 + seed);
                if (openFirst) row.open(l);
                dup.OnRotateRestore();
                ASSERT_TRUE(dup.Rotated());
                if (!openFirst) row.open(l);
                ProjectAllData(0);
                ClearRecordedMessages();
                const std::string armed = WindowState();
                const int32_t refusals = row.gesture(l);
                if (row.whileTurned == WhileTurned::kRefused) {
                    EXPECT_EQ(Refusals(), refusals) << "refused with the word";
                    EXPECT_EQ(Difference(WindowState(), armed), "") << "nothing changed";
                    dup.OnRotateRestore();
                    ASSERT_FALSE(dup.Rotated());
                    EXPECT_EQ(Difference(WindowState(), before), "") << "the survey as it was";
                } else {
                    EXPECT_EQ(Refusals(), 0);
                    dup.OnRotateRestore();
                    ASSERT_FALSE(dup.Rotated());
                    ProjectAllData(0);
                    EXPECT_EQ(Difference(WindowState(), unturned), "") << "the same result as unturned";
                }
                windows.Close();
                ASSERT_EQ(m_router.Execute(33013), 2);
            }
        }
    }
    windows.Close();
    g_colorBandParams = savedPlane;
    g_colorBandGizmo = ColorBandGizmoState{};
    g_pointSnapMode = 0;
    g_windows = nullptr;
}

}  // namespace
