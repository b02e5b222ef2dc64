// 可視領域計算 from the menu: the window opens, makes its image at 1024 cells, takes an
// observer from a click on the view, and closes by the command again.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/test_data.h"
#include "../support/ui_driver.h"
#include "analysis/visibility_tool.h"
#include "image/image_slot.h"
#include "model/progress.h"
#include "platform/busy.h"
#include "platform/input.h"

namespace fs = std::filesystem;
using namespace ui_driver;

// Drives the visibility window through the main window's menu command and its controls, and checks
// the window's labels and the global image and observer state after each step.
class VisibilityUiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The temporary directory must exist before the program folder is pointed into it, so the
        // files a run writes stay out of the working tree.
        QVERIFY(m_root.isValid());
        UseProgramFolderIn(m_root.path());
    }

    void fromTheMenu() {
        MainWindow w;
        QVERIFY(Start(w, QSize(800, 600)));
        OpenFile(w.frame, TestData("plan_grid.RND"));
        QVERIFY(g_tinEdgeCount > 0);
        Choose(w.frame, 33018);
        QWidget* d = w.frame->findChild<QWidget*>("visibilityDialog");
        QVERIFY(d);
        QVERIFY(g_visibilityDlg);
        // The size list opens at 2048, and button 1115 stays disabled until an image has been
        // made.
        QCOMPARE(Control<QComboBox>(d, 1118)->currentText(), QString("2048"));
        QVERIFY(!Control<QPushButton>(d, 1115)->isEnabled());

        // The sector azimuth typed as -10 shows 350.
        auto* azimuth = Control<QLineEdit>(d, 1087);
        azimuth->setFocus();
        azimuth->setText("-10");
        QTest::keyClick(azimuth, Qt::Key_Return);
        // Return commits the field: -10 is brought into range by adding 360 and shown with a
        // leading space and one decimal.
        QCOMPARE(azimuth->text(), QString(" 350.0"));

        Control<QComboBox>(d, 1118)->setCurrentText("1024");
        Press(d, "1014");
        QCOMPARE(Control<QLabel>(d, 1144)->text(), QString("Complete"));
        QCOMPARE(QString::fromStdString(g_bgImagePath), QString("AREAMAP01.TIF"));
        // The 1024 chosen before pressing 1014 becomes the image width.
        QCOMPARE(g_bgImage.width, 1024);
        QVERIFY(Control<QPushButton>(d, 1115)->isEnabled());

        // An armed pick takes the clicked place as the observer.
        Press(d, "1131");
        QVERIFY(Control<QPushButton>(d, 1131)->isChecked());
        QCOMPARE(Control<QLabel>(d, 1144)->text(), QString::fromUtf8("観測点を図上でクリックしてください"));
        const QImage armed = Control<QPushButton>(d, 1131)->grab().toImage();
        // More than half of the button's grabbed pixels must be qRgb(255, 255, 170) for the armed
        // state to count as drawn highlighted.
        int highlighted = 0;
        for (int y = 0; y < armed.height(); ++y)
            for (int x = 0; x < armed.width(); ++x) highlighted += armed.pixel(x, y) == qRgb(255, 255, 170);
        QVERIFY(highlighted > armed.width() * armed.height() / 2);
        const QPoint at = WindowPosition(5);
        Click(w.view, at);
        QVERIFY(!Control<QPushButton>(d, 1131)->isChecked());
        QCOMPARE(g_visibilityObserver.state, 1);
        // The click at WindowPosition(5) is expected to land on point 5, so the observer's north
        // equals that point's x within 1e-9.
        QVERIFY(std::abs(g_visibilityObserver.north - g_points[5].x) < 1e-9);
        QVERIFY(Control<QLabel>(d, 1144)->text().startsWith("H= "));

        Press(d, "1015");
        QVERIFY(!g_bgImage.loaded);

        // Closed while the image is made: the run passes messages on, stops, and the window
        // stays with its core; the next run completes.
        SetLongLoopPollInterval(0);
        bool busyThen = false;
        int pumps = 0;
        SetHeadlessPumpCallback([&] {
            // Only the third pump acts: it records whether the run is busy with its controls
            // disabled, then closes the window mid-run.
            if (++pumps != 3) return;
            busyThen = IsBusy() && !Control<QComboBox>(d, 1118)->isEnabled() &&
                       !Control<QPushButton>(d, 1015)->isEnabled();
            d->close();
        });
        Press(d, "1014");
        SetHeadlessPumpCallback(nullptr);
        SetLongLoopPollInterval(100);
        QVERIFY(busyThen);
        QCOMPARE(Control<QLabel>(d, 1144)->text(), QString("Break"));
        QVERIFY(g_visibilityDlg);
        QVERIFY(d->isVisible());
        QVERIFY(!IsBusy());
        QVERIFY(Control<QComboBox>(d, 1118)->isEnabled());
        Press(d, "1014");
        QCOMPARE(Control<QLabel>(d, 1144)->text(), QString("Complete"));
        QVERIFY(g_bgImage.loaded);
        Press(d, "1015");
        QVERIFY(!g_bgImage.loaded);

        // QPointer turns null once the widget is deleted; QTRY_VERIFY waits until the repeated
        // menu command has closed and destroyed the window.
        QPointer<QWidget> window(d);
        Choose(w.frame, 33018);
        QTRY_VERIFY(!window);
        QVERIFY(!g_visibilityDlg);
    }

private:
    QTemporaryDir m_root;
};

QTEST_MAIN(VisibilityUiTest)
#include "visibility_uitest.moc"
