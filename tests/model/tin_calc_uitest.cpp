// The TIN calculation, automatic outline and duplicate check from the main frame's menu,
// and their dialogs, under the offscreen platform.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "model/auto_outline.h"
#include "model/document.h"
#include "model/duplicate_points.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "model/tin_region_builder.h"
#include "model/ui/auto_outline_dialog.h"
#include "model/ui/document_ui.h"
#include "model/ui/duplicate_check_dialog.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/window_state.h"
#include "pointedit/ui/dup_point_select_dialog.h"
#include "shell/command_table.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/raster_primitives.h"
#include "view/ui/pelmo_3d_view.h"
#include "view/view_state.h"
#include "../support/survey_data.h"

namespace {
// Finds the child whose object name is the control id. qFatal stops the run when it is missing,
// rather than returning null.
template <typename W>
W* Control(QWidget* dialog, const char* id) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(id));
    if (!w) qFatal("control %s missing", id);
    return w;
}

// Runs `act` on the modal dialog once it is up; a dialog a failed check left open is closed.
void WhenModal(std::function<void(QWidget*)> act) {
    // The zero-delay timer fires once the blocking call that follows has entered the dialog's
    // event loop.
    QTimer::singleShot(0, [act] {
        // QPointer turns null if the dialog is destroyed inside act, so the close below skips it.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) qFatal("no modal dialog");
        // Focus moves only in the active window.
        modal->activateWindow();
        if (!QTest::qWaitForWindowActive(modal)) qWarning("the dialog did not become active");
        act(modal);
        // A QCOMPARE that fails inside act returns early. Closing the dialog here keeps the
        // blocking call from waiting forever.
        if (modal && modal->isVisible()) modal->close();
    });
}

// Grows the point block, then writes the new 1-based point with fields reset and named P plus its
// number modulo 1000000. It moves the end marker past it.
int32_t AddPoint(double x, double y, double z = 0) {
    EnsurePointCapacity(g_pointCount + 1);
    RandomPoint& p = WritePoints()[++g_pointCount];
    p = RandomPoint{};
    p.x = x;
    p.y = y;
    p.z = z;
    std::snprintf(p.name, sizeof p.name, "P%d", g_pointCount % 1000000);
    SetPointEndMarker();
    g_pointsPresent = -1;
    return g_pointCount;
}

// The fixed seed 5 gives the same points on every run, in [0, 100) on all three axes.
void RandomPoints(int32_t n) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    for (int32_t i = 0; i < n; ++i) AddPoint(u(rng), u(rng), u(rng));
}

QAction* MenuAction(CMainFrame& frame, int id) {
    const std::vector<QAction*> actions = frame.Actions(id);
    // Returns the first action bound to the id, or null, which QVERIFY(a) catches.
    return actions.empty() ? nullptr : actions.front();
}

// Sends a vertical wheel event at (5, 5) in the widget. A delta of 120 is one notch.
void SendWheel(QWidget* w, int delta) {
    QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}
}  // namespace

class TinCalcUiTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        InitDataModel();
        ClearRecordedMessages();
    }
    void cleanup() { ReleaseDataModel(); }

    // The three commands are disabled with no points and enabled after 50 are added.
    void menuCommandsNeedPoints() {
        CMainFrame frame;
        frame.RefreshCommandStates();
        for (int id : {cmd::kTinCalc, cmd::kAutoOutline, cmd::kDuplicateCheck}) {
            QAction* a = MenuAction(frame, id);
            QVERIFY(a);
            QVERIFY2(!a->isEnabled(), qPrintable(QString::number(id)));
        }
        RandomPoints(50);
        frame.RefreshCommandStates();
        for (int id : {cmd::kTinCalc, cmd::kAutoOutline, cmd::kDuplicateCheck})
            QVERIFY2(MenuAction(frame, id)->isEnabled(), qPrintable(QString::number(id)));
    }

    void automaticOutlineThenTinFromTheMenu() {
        CMainFrame frame;
        frame.show();
        RandomPoints(400);
        // Fixing the extent makes the default distance 0.5·120/√400 + 0.07·120 = 3 + 8.4 = 11.4,
        // shown as 11.400.
        g_extentSize = 120;
        bool enabledWhileBuilding = true;
        // The automatic outline through its dialog: wheel, typed distance, 実行.
        WhenModal([&](QWidget* dlg) {
            auto* edit = Control<QLineEdit>(dlg, "1011");
            QCOMPARE(edit->text(), QString::fromStdString(FormatDistanceForTest(
                                       0.5 * 120 / std::sqrt(400.0) + 0.07 * 120)));
            // The flag is 1 while the dialog is up and back to 0 after it closes.
            QCOMPARE(g_autoOutlineWnd, 1);
            edit->setFocus();
            // One notch changes the distance. The field then shows the new value with a leading
            // space.
            SendWheel(edit, 120);
            QCOMPARE(edit->text(), QLatin1Char(' ') + QString::fromStdString(FormatDistanceForTest(
                                                          g_autoOutlineDistance)));
            edit->setText("1000");
            // Moving focus to the button commits the typed 1000 to g_autoOutlineDistance.
            Control<QPushButton>(dlg, "1191")->setFocus();
            QCOMPARE(g_autoOutlineDistance, 1000.0);
            Control<QPushButton>(dlg, "1191")->click();
        });
        frame.ExecuteCommand(cmd::kAutoOutline);
        QCOMPARE(g_autoOutlineWnd, 0);
        QVERIFY(g_outline.IsClosed());
        QVERIFY(g_outline.Count() >= 3);

        // 三角網計算: the frame takes no input while it builds and the TIN is shown after.
        int polls = 0;
        SetLongLoopPollInterval(0);
        SetHeadlessPumpCallback([&] {
            ++polls;
            // Ends false if the frame was disabled at any poll.
            enabledWhileBuilding = enabledWhileBuilding && frame.isEnabled();
        });
        g_showTin = 0;
        frame.ExecuteCommand(cmd::kTinCalc);
        SetHeadlessPumpCallback(nullptr);
        // Restored here because this class has no cleanup for the interval.
        SetLongLoopPollInterval(100);
        QVERIFY(polls > 0);
        QVERIFY(!enabledWhileBuilding);
        QCOMPARE(LastTinBuildResult(), TinBuildResult::kComplete);
        QCOMPARE(g_tinPresent, -1);
        QCOMPARE(g_showTin, 1);
        QVERIFY(frame.isEnabled());
        QVERIFY(!WaitCursorShown());
        QVERIFY(!RecordedMessages().empty());
        QCOMPARE(QString::fromStdString(RecordedMessages().back().text),
                 QString::fromUtf8("三角網作成終了"));
    }

    void autoOutlineDialogCancelAndRightButton() {
        RandomPoints(100);
        // Button 2 closes the dialog without an outline. A right click on the dialog also closes
        // it.
        WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "2")->click(); });
        CAutoOutlineDlg::Run(nullptr);
        QCOMPARE(g_autoOutlineWnd, 0);
        QCOMPARE(g_outline.Count(), 0);
        WhenModal([](QWidget* dlg) { QTest::mouseClick(dlg, Qt::RightButton); });
        CAutoOutlineDlg::Run(nullptr);
        QCOMPARE(g_autoOutlineWnd, 0);
    }

    void duplicateCheckFromTheMenu() {
        CMainFrame frame;
        AddPoint(0, 0, 1);
        // Two points 0.4 mm apart fall within the 1 mm tolerance. The third is far from both.
        AddPoint(0.0004, 0, 2);
        AddPoint(50, 50, 3);
        g_dupTolerance = 0.001;
        WhenModal([](QWidget* dlg) {
            QVERIFY(Control<QRadioButton>(dlg, "1100")->isChecked());
            auto* edit = Control<QLineEdit>(dlg, "1236");
            QCOMPARE(edit->text(), QString("0.001"));
            edit->setFocus();
            // Leaving the field turns -0.5 into 0.500.
            edit->setText("-0.5");
            Control<QRadioButton>(dlg, "1099")->setFocus();
            QCOMPARE(edit->text(), QString("0.500"));
            edit->setFocus();
            // The typed 0.0005 is not taken: after the focus move and the click, the field still
            // shows 0.500.
            edit->setText("0.0005");
            Control<QRadioButton>(dlg, "1099")->setFocus();
            Control<QRadioButton>(dlg, "1099")->click();
            QCOMPARE(edit->text(), QString("0.500"));
            Control<QPushButton>(dlg, "1101")->click();
        });
        frame.ExecuteCommand(cmd::kDuplicateCheck);
        QCOMPARE(g_dupTolerance, 0.5);
        QCOMPARE(g_pointCount, 2);
        // Of the pair, the point with z 1 is kept and the other is removed.
        QCOMPARE(g_points[1].z, 1.0);  // the lower one stays
        QCOMPARE(QString::fromStdString(RecordedMessages().back().text),
                 QString::fromUtf8("重複点がありました。\n重複点数 [    1]"));
    }

    void pointSelectionDialog() {
        AddPoint(10.0008, 5, 1.5);
        AddPoint(10.0004, 5, 2.5);
        // The name is stored as CP932 bytes. The dialog must show it converted to Unicode.
        std::snprintf(WritePoints()[2].name, sizeof WritePoints()[2].name,
                      "\x83\x65\x83\x58");  // テス in CP932
        const std::vector<int32_t> group{1, 2};
        WhenModal([](QWidget* dlg) {
            auto* list = Control<QTreeWidget>(dlg, "1134");
            QCOMPARE(list->topLevelItemCount(), 2);
            // The number is right-aligned to six places, X is shown as 10.0008, and Z has three
            // decimals in width 6.
            QCOMPARE(list->topLevelItem(0)->text(0), QString("     1"));
            QCOMPARE(list->topLevelItem(0)->text(1), QString("10.0008"));
            QCOMPARE(list->topLevelItem(1)->text(3), QString(" 2.500"));
            QCOMPARE(list->topLevelItem(1)->text(4), QString::fromUtf8("テス"));
            QCOMPARE(list->currentItem(), list->topLevelItem(0));
            Control<QPushButton>(dlg, "1135")->click();
        });
        // Button 1135 returns 0. Double-clicking the second row returns 1, and button 1088 returns
        // -2.
        QCOMPARE(CDupPointSelectDlg::Run(group, nullptr), 0);
        WhenModal([](QWidget* dlg) {
            auto* list = Control<QTreeWidget>(dlg, "1134");
            list->setCurrentItem(list->topLevelItem(1));
            emit list->itemDoubleClicked(list->topLevelItem(1), 0);
        });
        QCOMPARE(CDupPointSelectDlg::Run(group, nullptr), 1);
        WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "1088")->click(); });
        QCOMPARE(CDupPointSelectDlg::Run(group, nullptr), -2);
    }

    // The whole road in the program's windows: a real survey opened without an outline, the
    // outline traced through the dialog, the TIN computed from the menu and drawn in the
    // plan. The picture is saved into $NOSTREL_SCREENS when that is set.
    void jacksboroSurveyFromOpenToTin() {
        namespace fs = std::filesystem;
        const fs::path survey = SurveyFile("jacksboro_scatter20k.RND");

        CPelmo_3DApp app;
        app.SetDocumentFactory([] { return MakeDocument(); });
        QVERIFY(app.InitInstance({}));
        CMainFrame* frame = app.MainFrame();
        frame->resize(1024, 768);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // The queued answer stands in for the file dialog that File Open would show.
        QueueFileDialogAnswer(survey.string());
        frame->ExecuteCommand(cmd::kFileOpen);
        QCOMPARE(g_pointCount, 20000);
        QCOMPARE(g_outline.Count(), 0);

        WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "1191")->click(); });
        frame->ExecuteCommand(cmd::kAutoOutline);
        QVERIFY(g_outline.IsClosed());
        ClearRecordedMessages();
        frame->ExecuteCommand(cmd::kTinCalc);
        QCOMPARE(int(LastTinBuildResult()), int(TinBuildResult::kComplete));
        // A triangulation of n points has 3n − 3 − h edges for h hull points, so the bound is a
        // little under 60000.
        QVERIFY(g_tinEdgeCount > 3 * 20000 - 1000);
        QCOMPARE(g_showTin, 1);

        g_colorBandOn = 0;
        frame->ExecuteCommand(32800);  // the overall view
        const QImage plan = frame->ViewWidget()->grab().toImage();
        // Counts pixels whose RGB equals table entry 30. They must cover more than a tenth of the
        // view.
        const uint32_t tinColor = g_colorTable[30] & 0xFFFFFF;
        int tin = 0;
        for (int y = 0; y < plan.height(); ++y)
            for (int x = 0; x < plan.width(); ++x) tin += (plan.pixel(x, y) & 0xFFFFFF) == tinColor;
        QVERIFY(tin > plan.width() * plan.height() / 10);
        const QByteArray screens = qgetenv("NOSTREL_SCREENS");
        // The image is saved only when the variable is set.
        if (!screens.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(screens));
            QVERIFY(plan.save(QString::fromLocal8Bit(screens) + "/tin_calc_jacksboro.png"));
        }
    }

private:
    static std::string FormatDistanceForTest(double d) {
        char buffer[64];
        // Three decimals, as the dialog formats distances.
        std::snprintf(buffer, sizeof buffer, "%3.3f", d);
        return buffer;
    }
};

// QTEST_MAIN builds the QApplication and runs each slot between init and cleanup. The .moc include
// is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TinCalcUiTest)
#include "tin_calc_uitest.moc"
