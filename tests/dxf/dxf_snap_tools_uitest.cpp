// The snaps to the background drawing in the tools that offer them, each tool chosen from
// its menu and driven with real mouse events on the view of a square and two crossing
// lines (tests/data/dxf_snap.DXF, with a few survey points around): 点追加（マウス） with
// 端点, 線上 and 交点 from its panel, 点編集's drag, the offset drag, IP entry and arbitrary
// sections with dialog 157's DXF snaps, and IP change dragged onto a random point and onto
// a drawing end point. Every snapped position is the drawing's own to 1e-9.
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "../support/test_data.h"
#include "../support/dxf_snap_drawing.h"
#include "../support/ui_driver.h"
#include "../windows/window_test_main.h"
#include "dxf/dxf_cursor_snap.h"
#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_store.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "pointedit/edit_point.h"
#include "pointedit/offset_points.h"
#include "pointedit/point_input_settings.h"
#include "route/route_data.h"
#include "shell/tool_mode.h"
#include "view/view_state.h"

namespace fs = std::filesystem;
using namespace ui_driver;
using dxf_snap_drawing::Plan;
namespace drawing = dxf_snap_drawing;

namespace {
QString g_root;
constexpr int kShowAll = 32800;
constexpr int kBirdsEyeSwitch = 32805;
constexpr int kDxfSelect = 32872;
constexpr int kPointModify = 32842;
constexpr int kPointAdd = 32843;
constexpr int kPointOffset = 32845;
constexpr int kIpInput = 32808;
constexpr int kIpChange = 32809;
constexpr int kArbitrarySection = 32911;
// Panel 189's snap choices and dialog 157's.
constexpr int kSnapNone = 1225, kSnapEndPoint = 1226, kSnapOnLine = 1227, kSnapCrossing = 1304;
constexpr int kSnapRandomPoint = 1228;

QPoint At(Plan p) {
    return {g_viewportCenterX + static_cast<int>(std::lround((p.east - g_viewCenterY) * g_viewScale)),
            g_viewportCenterY - static_cast<int>(std::lround((p.north - g_viewCenterX) * g_viewScale))};
}
// The plan position under a pixel of the view.
Plan PlanOf(QPoint c) {
    return {g_viewCenterX + (g_viewportCenterY - c.y()) / g_viewScale,
            g_viewCenterY + (c.x() - g_viewportCenterX) / g_viewScale};
}

bool Same(double a, double b) { return std::fabs(a - b) <= 1e-9; }
#define COMPARE_PLAN(gotNorth, gotEast, want)                                                      \
    QVERIFY2(Same(gotNorth, (want).north) && Same(gotEast, (want).east),                            \
             qPrintable(QString("%1 %2 instead of %3 %4")                                            \
                            .arg(gotNorth, 0, 'f', 12).arg(gotEast, 0, 'f', 12)                      \
                            .arg((want).north, 0, 'f', 12).arg((want).east, 0, 'f', 12)))

QWidget* PanelWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "pointInputParamDialog" && w->isVisible()) return w;
    return nullptr;
}

void DragTo(QWidget* view, QPoint from, QPoint to) {
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from, QApplication::doubleClickInterval() + 50);
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
}

// The IP tools and the arbitrary section start with dialog 157: the snap is chosen there.
void StartWithCoordSnap(CMainFrame* frame, int command, int snapButton) {
    WhenModal("coordInputParamDialog", [snapButton](QWidget* d) {
        Control<QRadioButton>(d, snapButton)->click();
        Control<QAbstractButton>(d, 1132)->click();
    });
    Choose(frame, command);
}

// Where dialog 132 finds the pointer: in the middle of the screen quarter away from the
// click, both ways.
QPoint OppositeQuarter(QPoint pointer) {
    const QRect r = QGuiApplication::primaryScreen()->geometry();
    const int w = r.width(), h = r.height();
    return {r.left() + w / 2 + (pointer.x() - r.left() > w / 2 ? -w / 4 : w / 4),
            r.top() + h / 2 + (pointer.y() - r.top() > h / 2 ? -h / 4 : h / 4)};
}
}  // namespace

class DxfSnapToolsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseProgramFolderIn(g_root); }

    void pointToolsSnap() {
        MainWindow window;
        QVERIFY(Start(window));
        CMainFrame* frame = window.frame;
        QWidget* view = window.view;
        Open(window);

        // ---- 点追加（マウス）: each of the panel's snaps ----
        Choose(frame, kPointAdd);
        QWidget* panel = PanelWindow();
        QVERIFY(panel);
        Control<QRadioButton>(panel, 1222)->click();  // one elevation for all, no dialog
        const QPoint besideTop = At(drawing::kSquare[2]) + QPoint(-90, -4);
        const struct {
            const char* what;
            int button;
            QPoint click;
            Plan want;
        } adds[] = {
            {"end point", kSnapEndPoint, At(drawing::kSquare[1]) + QPoint(-5, -4), drawing::kSquare[1]},
            {"on a line", kSnapOnLine, besideTop,
             drawing::Foot(PlanOf(besideTop), drawing::kSquare[2], drawing::kSquare[3])},
            {"crossing", kSnapCrossing, At(drawing::Crossing()) + QPoint(3, 2), drawing::Crossing()},
        };
        for (const auto& a : adds) {
            const int32_t before = g_pointCount;
            Control<QRadioButton>(panel, a.button)->click();
            Click(view, a.click);
            QVERIFY2(g_pointCount == before + 1, a.what);
            COMPARE_PLAN(g_points[g_pointCount].x, g_points[g_pointCount].y, a.want);
        }
        // Nothing in reach: no point, and the status bar says why.
        {
            const int32_t before = g_pointCount;
            Control<QRadioButton>(panel, kSnapEndPoint)->click();
            Click(view, At({130.25, 233.0}));
            QCOMPARE(g_pointCount, before);
            QCOMPARE(frame->StatusPane(0)->text(), QString::fromUtf8(DxfSnapMissText(DxfSnap::kEndPoint)));
        }

        // ---- 点編集: the dragged point ends on the end point ----
        Choose(frame, kPointModify);
        panel = PanelWindow();
        QVERIFY(panel);
        Control<QRadioButton>(panel, kSnapEndPoint)->click();
        const int32_t c = PointNamed("C");
        WhenModal("pointEditDialog", [](QWidget* d) { Control<QAbstractButton>(d, 1081)->click(); });
        DragTo(view, At({g_points[c].x, g_points[c].y}), At(drawing::kLine1[0]) + QPoint(4, -3));
        COMPARE_PLAN(g_points[c].x, g_points[c].y, drawing::kLine1[0]);

        // ---- 点追加（オフセット）: distance to the snapped end, its element marked meanwhile ----
        Choose(frame, kPointOffset);
        panel = PanelWindow();
        QVERIFY(panel);
        Control<QRadioButton>(panel, kSnapEndPoint)->click();
        const int32_t a = PointNamed("A");
        double distance = -1;
        int32_t marked = 0;
        WhenModal("offsetPointDialog", [&](QWidget*) {
            distance = g_offsetPointDlg.distance;
            marked = g_pickedDxfElement;
        });
        DragTo(view, At({g_points[a].x, g_points[a].y}), At(drawing::kLine1[1]) + QPoint(-3, 5));
        const Plan end = drawing::kLine1[1];
        QVERIFY2(std::fabs(distance - std::hypot(end.north - g_points[a].x, end.east - g_points[a].y)) <= 1e-9,
                 qPrintable(QString::number(distance, 'f', 12)));
        QVERIFY(marked != 0);
        QCOMPARE(g_pickedDxfElement, 0);
        Control<QRadioButton>(panel, kSnapNone)->click();
    }

    void routeToolsSnap() {
        MainWindow window;
        QVERIFY(Start(window));
        CMainFrame* frame = window.frame;
        QWidget* view = window.view;
        Open(window);

        // ---- 任意断面登録: both ends of a section by each DXF snap ----
        const Plan bottom = drawing::CrossingWithBottom();
        const QPoint besideLeft = At({120.0, 200.5}) + QPoint(6, 1);
        const QPoint besideRight = At({140.0, 260.5}) + QPoint(-5, -2);
        const struct {
            const char* what;
            int button;
            QPoint first, second;
            Plan wantFirst, wantSecond;
        } sections[] = {
            {"end points", kSnapEndPoint, At(drawing::kSquare[0]) + QPoint(4, -4),
             At(drawing::kSquare[2]) + QPoint(-3, 6), drawing::kSquare[0], drawing::kSquare[2]},
            {"on lines", kSnapOnLine, besideLeft, besideRight,
             drawing::Foot(PlanOf(besideLeft), drawing::kSquare[3], drawing::kSquare[0]),
             drawing::Foot(PlanOf(besideRight), drawing::kSquare[1], drawing::kSquare[2])},
            {"crossings", kSnapCrossing, At(drawing::Crossing()) + QPoint(-2, 3), At(bottom) + QPoint(2, -3),
             drawing::Crossing(), bottom},
        };
        for (const auto& s : sections) {
            StartWithCoordSnap(frame, kArbitrarySection, s.button);
            QCOMPARE(g_toolMode, MODE_ARBITRARY_SECTION);
            const int32_t stations = g_stationCount;
            Click(view, s.first, Qt::ShiftModifier);
            QVERIFY2(g_ipPointCount == 1, s.what);
            Click(view, s.second, Qt::ShiftModifier);
            QVERIFY2(g_stationCount == stations + 1, s.what);
            const StationRecord& st = g_stations[g_stationCount];
            COMPARE_PLAN(st.leftX, st.leftY, s.wantFirst);
            COMPARE_PLAN(st.rightX, st.rightY, s.wantSecond);
            Choose(frame, kArbitrarySection);  // off again
        }

        // ---- 基準点（ＩＰ点）入力: BP and IPs by each DXF snap; the first through dialog 132 ----
        const QPoint besideBottom = At({100.25, 215.0}) + QPoint(3, 5);
        const struct {
            const char* what;
            int button;
            QPoint click;
            Plan want;
        } ips[] = {
            {"end point", kSnapEndPoint, At(drawing::kSquare[3]) + QPoint(5, 5), drawing::kSquare[3]},
            {"on a line", kSnapOnLine, besideBottom,
             drawing::Foot(PlanOf(besideBottom), drawing::kSquare[0], drawing::kSquare[1])},
            {"crossing", kSnapCrossing, At(drawing::Crossing()) + QPoint(4, 0), drawing::Crossing()},
        };
        bool first = true;
        for (const auto& ip : ips) {
            StartWithCoordSnap(frame, kIpInput, ip.button);
            QCOMPARE(g_toolMode, MODE_IP_POINT);
            const int32_t before = g_ipPointCount;
            if (first) {
                // The pointer stands at the click; the dialog comes up with it aside.
                const QPoint pointer = view->mapToGlobal(ip.click);
                QCursor::setPos(pointer);
                QPoint seen;
                WhenModal("coordRegisterDialog", [&seen](QWidget* d) {
                    seen = QCursor::pos();
                    Control<QAbstractButton>(d, 1004)->click();
                });
                Click(view, ip.click);
                QCOMPARE(seen, OppositeQuarter(pointer));
                QCOMPARE(QCursor::pos(), pointer);
                first = false;
            } else {
                Click(view, ip.click, Qt::ShiftModifier);
            }
            QVERIFY2(g_ipPointCount == before + 1, ip.what);
            COMPARE_PLAN(g_ipPoints[g_ipPointCount].x, g_ipPoints[g_ipPointCount].y, ip.want);
            Choose(frame, kIpInput);  // off again
        }
        // No drawing end point in reach: no IP, a word in the status bar.
        StartWithCoordSnap(frame, kIpInput, kSnapEndPoint);
        const int32_t count = g_ipPointCount;
        Click(view, At({130.25, 236.0}), Qt::ShiftModifier);
        QCOMPARE(g_ipPointCount, count);
        QCOMPARE(frame->StatusPane(0)->text(), QString::fromUtf8(DxfSnapMissText(DxfSnap::kEndPoint)));
        Choose(frame, kIpInput);

        // ---- 基準点（ＩＰ点）変更: the dragged IP ends on a random point, then on an end point ----
        const int32_t b = PointNamed("B");
        const struct {
            const char* what;
            int button;
            Plan target;
        } moves[] = {
            {"random point", kSnapRandomPoint, {g_points[b].x, g_points[b].y}},
            {"DXF end point", kSnapEndPoint, drawing::kLine2[0]},
        };
        for (const auto& m : moves) {
            StartWithCoordSnap(frame, kIpChange, m.button);
            QCOMPARE(g_toolMode, MODE_IP_POINT);
            const QPoint from = At({g_ipPoints[2].x, g_ipPoints[2].y});
            const QPoint to = At(m.target) + QPoint(-4, 3);
            const QPoint pointer = view->mapToGlobal(to);
            QCursor::setPos(pointer);
            QPoint seen;
            WhenModal("coordRegisterDialog", [&seen](QWidget* d) {
                seen = QCursor::pos();
                Control<QAbstractButton>(d, 1004)->click();
            });
            DragTo(view, from, to);
            QVERIFY2(seen == OppositeQuarter(pointer), m.what);
            COMPARE_PLAN(g_ipPoints[2].x, g_ipPoints[2].y, m.target);
            Choose(frame, kIpChange);  // off again
        }
    }

private:
    // The survey points around the drawing, then the drawing from 背景ＤＸＦ選択, the whole
    // plan in view.
    static void Open(MainWindow& window) {
        OpenFile(window.frame, TestData("dxf_snap.RND"));
        QCOMPARE(g_pointCount, 5);
        if (g_birdsEyeOn) Choose(window.frame, kBirdsEyeSwitch);
        QueueFileDialogAnswer(drawing::File());
        Choose(window.frame, kDxfSelect);
        QCOMPARE(g_dxfElementCount, 12);
        window.frame->ExecuteCommand(kShowAll);
        window.view->grab();
        // Every corner of the drawing well inside the view.
        for (const Plan& p : drawing::kSquare) {
            const QPoint q = At(p);
            QVERIFY(q.x() > 20 && q.y() > 20 && q.x() < window.view->width() - 20 && q.y() < window.view->height() - 20);
        }
    }
    static int32_t PointNamed(const char* name) {
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (std::strncmp(g_points[i].name, name, sizeof g_points[i].name) == 0) return i;
        return 0;
    }
};

int main(int argc, char** argv) { return RunWindowTest<DxfSnapToolsTest>(argc, argv, &g_root); }

#include "dxf_snap_tools_uitest.moc"
