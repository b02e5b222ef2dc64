// Another document opened from the menu shows nothing of the one before: no visibility
// window with its observer and no distance or azimuth measured on it in the status bar.
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/test_data.h"
#include "../support/ui_driver.h"
#include "../windows/window_test_main.h"
#include "analysis/visibility_tool.h"
#include "shell/status_bar.h"
#include "view/view_state.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
constexpr int kVisibility = 33018;
constexpr int kBirdsEye = 32805;

const fs::path kSite = TestData("plan_grid.RND");
const fs::path kOther = TestData("host_extra.RND");

// Presses the left button on the view, moves and reads the status bar while it is held.
void MeasureOnTheView(MainWindow& w) {
    const QPoint from = w.view->rect().center();
    const QPoint to = from + QPoint(60, -40);
    QTest::mousePress(w.view, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, w.view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w.view, &move);
    w.frame->UpdateStatusPanes();
    QTest::mouseRelease(w.view, Qt::LeftButton, {}, to, 20);
}
}  // namespace

class AnotherDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        UseProgramFolderIn(m_dir.path());
    }

    void visibilityWindowCloses() {
        MainWindow w;
        QVERIFY(Start(w, QSize(800, 600)));
        for (const fs::path& next : {kOther, kSite}) {
            OpenFile(w.frame, kSite);
            QVERIFY(g_tinEdgeCount > 0);
            Choose(w.frame, kVisibility);
            QPointer<QWidget> window;
            for (QWidget* d : w.frame->findChildren<QWidget*>("visibilityDialog"))
                if (d->isVisible()) window = d;
            QVERIFY(window && window->isVisible());
            QVERIFY(g_visibilityDlg);
            // Another file, or the same one again: the observer was set on the data before.
            OpenFile(w.frame, next);
            QVERIFY(!g_visibilityDlg);
            QTRY_VERIFY(!window || !window->isVisible());
        }
    }

    // Both the measured and the not measured case: the panes empty with another document
    // and show the next measurement again.
    void distanceAndAzimuthGo() {
        MainWindow w;
        QVERIFY(Start(w, QSize(800, 600)));
        OpenFile(w.frame, kSite);
        if (g_birdsEyeOn) w.frame->ExecuteCommand(kBirdsEye);
        QCOMPARE(g_birdsEyeOn, 0);
        MeasureOnTheView(w);
        QVERIFY2(w.frame->StatusPane(pane::kDistance)->text().startsWith(QString::fromUtf8("距離:")),
                 qPrintable(w.frame->StatusPane(pane::kDistance)->text()));
        QVERIFY(w.frame->StatusPane(pane::kAzimuth)->text().startsWith(QString::fromUtf8("方位:")));

        for (int round = 0; round < 2; ++round) {
            OpenFile(w.frame, round == 0 ? kOther : kSite);
            w.frame->UpdateStatusPanes();
            QCOMPARE(w.frame->StatusPane(pane::kDistance)->text().trimmed(), QString());
            QCOMPARE(w.frame->StatusPane(pane::kAzimuth)->text().trimmed(), QString());
        }
        if (g_birdsEyeOn) w.frame->ExecuteCommand(kBirdsEye);
        MeasureOnTheView(w);
        QVERIFY(w.frame->StatusPane(pane::kDistance)->text().startsWith(QString::fromUtf8("距離:")));
        // Released: the reading stays, as it always has.
        w.frame->UpdateStatusPanes();
        QVERIFY(w.frame->StatusPane(pane::kDistance)->text().startsWith(QString::fromUtf8("距離:")));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char** argv) { return RunWindowTest<AnotherDocumentTest>(argc, argv); }

#include "another_document_uitest.moc"
