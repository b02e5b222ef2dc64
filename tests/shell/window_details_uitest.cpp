// Details of the main window a user meets in a day with a route: 基準線表示 shows whether the
// route line is on, the route is drawn in colours the contours do not use, the mouse hint
// reads right, Enter in 外周自動設定's distance runs it, and a proposal dropped with Escape in
// the IP list's empty row goes with the edit.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "../support/test_data.h"
#include "../support/ui_driver.h"
#include "../windows/window_test_main.h"
#include "model/terrain_data.h"
#include "route/route_data.h"
#include "route/ui/ip_list_dialog.h"
#include "shell/tool_windows.h"
#include "shell/ui/flex_grid.h"
#include "shell/ui/mouse_info.h"
#include "shell/ui/recent_files.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/view_state.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
constexpr int kRouteRead = 32772;
constexpr int kShowRoute = 32824;
constexpr int kIpList = 32811;
constexpr int kShowAll = 32800;
constexpr int kBirdsEye = 32805;

const fs::path kData = TestData("");

void OpenSurveyAndRoute(CMainFrame* frame) {
    OpenFile(frame, kData / "plan_grid.RND");
    QueueFileDialogAnswer((kData / "route/fixture.ALG").string());
    frame->ExecuteCommand(kRouteRead);
}

QPoint IpAt(int i) {
    return {g_viewportCenterX + g_ipPoints[i].screenX, g_viewportCenterY - g_ipPoints[i].screenY};
}
}  // namespace

class WindowDetailsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        UseProgramFolderIn(m_dir.path());
    }
    void init() { InitDataModel(); }

    // The item's check follows the line, from either state and both ways.
    void routeLineItemShowsItsState() {
        MainWindow w;
        QVERIFY(Start(w));
        OpenSurveyAndRoute(w.frame);
        QVERIFY(g_ipPointCount > 0);
        for (int k = 0; k < 4; ++k) {
            QVERIFY(Enabled(w.frame, kShowRoute));
            QCOMPARE(Checked(w.frame, kShowRoute), g_showRoute != 0);
            const int32_t before = g_showRoute;
            Choose(w.frame, kShowRoute);
            QVERIFY((g_showRoute != 0) != (before != 0));
        }
    }

    // The route's IP line is drawn in a colour of its own over contours of both kinds.
    void routeDrawnApartFromContours() {
        MainWindow w;
        QVERIFY(Start(w, QSize(900, 700)));
        OpenSurveyAndRoute(w.frame);
        if (g_birdsEyeOn) Choose(w.frame, kBirdsEye);
        if (!g_showRoute) Choose(w.frame, kShowRoute);
        Choose(w.frame, kShowAll);
        const QRgb contour = Rgb(g_colorTable[50]), indexContour = Rgb(g_colorTable[51]);
        g_redrawMask = -1;
        const QImage image = w.view->grab().toImage();
        int onLine = 0;
        for (int i = 2; i <= g_ipPointCount; ++i) {
            const QPoint mid = (IpAt(i - 1) + IpAt(i)) / 2;
            if (!image.rect().adjusted(1, 1, -1, -1).contains(mid)) continue;
            ++onLine;
            QVERIFY2(Near(image, mid, Rgb(g_colorTable[42])), qPrintable(QString("leg %1").arg(i)));
        }
        QVERIFY(onLine > 0);
        for (const int route : {42, 43})
            for (const QRgb line : {contour, indexContour}) QVERIFY2(Rgb(g_colorTable[route]) != line, qPrintable(QString::number(route)));
    }

    // The hint of the gestures that turn the bird's-eye terrain lies over that view only: a
    // survey opened from the recent files in plan view (its bands read, so the view keeps its
    // form) shows none; once closed it stays away in either form.
    void mouseHintOnlyOverTheBirdsEyeView() {
        QTemporaryDir dir;
        const fs::path folder(dir.path().toStdString());
        fs::copy_file(kData / "plan_grid.RND", folder / "plan_grid.RND");
        fs::copy_file(kData / "band_mode.CDF", folder / "plan_grid.CDF");
        MainWindow w;
        QVERIFY(Start(w));
        CMouseInfo* hint = w.frame->MouseInfo();
        QVERIFY(hint->isVisible());
        auto showForm = [&](bool birdsEye) {
            if ((g_birdsEyeOn != 0) != birdsEye) w.frame->ExecuteCommand(32805);
            QCOMPARE(g_birdsEyeOn != 0, birdsEye);
            w.view->repaint();
            QTest::qWait(10);
        };
        showForm(false);
        QVERIFY(!hint->isVisible());
        RecentFileList().Add(QString::fromStdString((folder / "plan_grid.RND").string()));
        w.frame->ExecuteCommand(cmd::kFileRecent);
        QVERIFY(g_pointCount > 0);
        QCOMPARE(g_birdsEyeOn, 0);
        w.view->repaint();
        QTest::qWait(10);
        QVERIFY(!hint->isVisible());
        showForm(true);
        QVERIFY(hint->isVisible());
        hint->CloseButton()->click();
        for (const bool birdsEye : {false, true}) {
            showForm(birdsEye);
            QVERIFY(!hint->isVisible());
        }
    }

    void mouseHintReadsRight() {
        MainWindow w;
        QVERIFY(Start(w));
        CMouseInfo* hint = w.frame->MouseInfo();
        QVERIFY(hint);
        bool wheel = false;
        for (QLabel* line : hint->findChildren<QLabel*>()) {
            QVERIFY2(!line->text().contains(QRegularExpression("[A-Z]l")), qPrintable(line->text()));
            if (line->text().contains(QString::fromUtf8("マウスホイール：縦倍率変更"))) {
                QVERIFY(line->text().startsWith(QString::fromUtf8("ALTキー＋")));
                wheel = true;
            }
        }
        QVERIFY(wheel);
    }

    // Enter in 最大距離 runs the outline with the typed distance, on both sides of the
    // distance at which the outline reaches every point.
    void enterInOutlineDistanceRuns() {
        for (const char* typed : {"15", "5", "1000"}) {
            InitDataModel();
            MainWindow w;
            QVERIFY(Start(w));
            OpenFile(w.frame, kData / "host_extra.RND");
            g_outline.Reset();
            bool closed = false;
            WhenModal("autoOutlineDialog", [&](QWidget* d) {
                auto* distance = Control<QLineEdit>(d, "1011");
                distance->setFocus();
                distance->selectAll();
                QTest::keyClicks(distance, typed);
                QTest::keyClick(distance, Qt::Key_Return);
                closed = !d->isVisible();
            });
            Choose(w.frame, cmd::kAutoOutline);
            QVERIFY2(closed, typed);
            QVERIFY2(g_outline.Count() >= 3 && g_outline.IsClosed(), typed);
        }
    }

    // Escape in the empty row after a click that proposed a value: the row is empty again,
    // in each column that proposes something.
    void droppedProposalGoes() {
        MainWindow w;
        QVERIFY(Start(w));
        OpenSurveyAndRoute(w.frame);
        Choose(w.frame, kIpList);
        auto* list = dynamic_cast<CIpListDlg*>(GetToolWindow(ToolWindow::kIpList));
        QVERIFY(list);
        const int row = g_ipPointCount + 1;
        int proposed = 0;
        for (int col = 1; col < 8; ++col) {
            QTest::mouseClick(list->Grid()->viewport(), Qt::LeftButton, {},
                              list->Grid()->visualRect(list->Grid()->model()->index(row, col)).center(),
                              QApplication::doubleClickInterval() + 50);
            if (!list->CellEditor()->isVisible()) continue;
            if (!list->CellEditor()->text().isEmpty()) ++proposed;
            QTest::keyClick(list->CellEditor(), Qt::Key_Escape);
            QVERIFY(!list->CellEditor()->isVisible());
            QCOMPARE(list->Grid()->GetTextMatrix(row, col).trimmed(), QString());
        }
        QVERIFY(proposed > 0);
        QCOMPARE(g_ipPointCount, 5);
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char** argv) { return RunWindowTest<WindowDetailsTest>(argc, argv); }

#include "window_details_uitest.moc"
