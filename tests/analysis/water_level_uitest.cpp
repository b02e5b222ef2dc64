// 水位変化シミュレーション from the menu: the window opens on the survey's range, its
// timer steps the level to the end, and the command closes it with the water off.
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/test_data.h"
#include "../support/ui_driver.h"
#include "analysis/water_level.h"
#include "platform/message_box.h"
#include "view/color_band_params.h"

namespace fs = std::filesystem;
using namespace ui_driver;

// Runs as one Qt test object, and initTestCase must run before fromTheMenu so that the program
// folder lies inside m_root.
class WaterLevelUiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        UseProgramFolderIn(m_root.path());
    }

    void fromTheMenu() {
        MainWindow w;
        QVERIFY(Start(w, QSize(800, 600)));
        OpenFile(w.frame, TestData("plan_grid.RND"));
        g_colorBandParams.waterStart = g_colorBandParams.waterEnd = 0;
        Choose(w.frame, 33063);
        QWidget* d = w.frame->findChild<QWidget*>("waterLevelDialog");
        QVERIFY(d);
        QVERIFY(g_waterDlg);
        QVERIFY(g_colorBandParams.waterShown != 0);
        // The water range is zeroed before the command is chosen, so the start field must come
        // from the survey's lowest point, floored: g_pointZMin 12.7 shows "12.000".
        QCOMPARE(Control<QLineEdit>(d, 1269)->text(), QString::number(std::floor(g_pointZMin), 'f', 3));

        // A negative interval is refused; 0.01 s is taken.
        for (const char* typed : {"-1", "0.01"}) {
            auto* interval = Control<QLineEdit>(d, 1286);
            interval->setText(typed);
            QTest::keyClick(interval, Qt::Key_Return);
        }
        // "-1" is refused and leaves the field unchanged; "0.01" is stored and shown with three
        // decimals.
        QCOMPARE(Control<QLineEdit>(d, 1286)->text(), QString("0.010"));
        auto* start = Control<QLineEdit>(d, 1269);
        start->setText("100");
        QTest::keyClick(start, Qt::Key_Return);
        auto* end = Control<QLineEdit>(d, 1270);
        end->setText("104");
        QTest::keyClick(end, Qt::Key_Return);
        auto* step = Control<QLineEdit>(d, 1285);
        step->setText("2");
        QTest::keyClick(step, Qt::Key_Return);

        // Cleared here so that the last recorded message checked below comes from this run alone.
        ClearRecordedMessages();
        Press(d, "1132");
        QCOMPARE(Control<QPushButton>(d, 1132)->text(), QString("End"));
        QVERIFY(!Control<QLineEdit>(d, 1282)->isEnabled());
        // QTRY_VERIFY keeps processing events, which lets the dialog's timer step the level until
        // the run stops or the default timeout passes.
        QTRY_VERIFY(!g_waterDlg->Running());
        QCOMPARE(g_colorBandParams.waterLevel, 104.0);
        QCOMPARE(Control<QPushButton>(d, 1132)->text(), QString("Start"));
        QVERIFY(!RecordedMessages().empty());
        QCOMPARE(RecordedMessages().back().text, std::string("Simulation complete"));

        // QPointer becomes null when the dialog is destroyed, so the wait below ends only once the
        // second menu choice has closed it.
        QPointer<QWidget> window(d);
        Choose(w.frame, 33063);
        QTRY_VERIFY(!window);
        QVERIFY(!g_waterDlg);
        QCOMPARE(g_colorBandParams.waterShown, 0);
    }

private:
    // Removed with its files when the test object is destroyed.
    QTemporaryDir m_root;
};

QTEST_MAIN(WaterLevelUiTest)
#include "water_level_uitest.moc"
