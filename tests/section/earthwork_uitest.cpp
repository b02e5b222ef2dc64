// The earthwork commands from the menu: settings dialog, calculation, list.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/terrain_data.h"
#include "model/ui/document_ui.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "platform/clipboard.h"
#include "section/earthwork.h"
#include "section/earthwork_output.h"
#include "section/section_files.h"
#include "section/section_defaults.h"
#include "section/section_records.h"
#include "section/ui/earthwork_dialogs.h"
#include "shell/ui/flex_grid.h"
#include "shell/ui/main_frame.h"
#include "../support/ui_driver.h"

namespace {
using ui_driver::WhenModal;
using ui_driver::Control;

// Builds n stations numbered from 1, each 20 m further on along x, with its left and right points
// 30 m to either side in y; the block gets 10 spare slots beyond n. For n = 3 the added distances
// are 0, 20 and 40, matching the sections the calculation tests write.
void Stations(int n) {
    g_stationCapacity = n + 10;
    GrowStationBlock(g_stationCapacity);
    for (int i = 1; i <= n; ++i) {
        StationRecord& s = g_stations[i];
        s = StationRecord{};
        // snprintf truncates to the size of the field, so a name never overruns it.
        std::snprintf(s.name, sizeof s.name, "NO.%d", i);
        s.addedDistance = 20.0 * (i - 1);
        s.x = s.addedDistance, s.y = 0, s.leftX = s.x, s.leftY = -30, s.rightX = s.x, s.rightY = 30;
    }
    g_stationCount = n;
}

// Sections at the added distances, all at `height`, the points given on each.
std::string Sections(const std::vector<double>& distances, double height, const char* points) {
    // Five lines of asterisks lead the text. Each section then has a header line (number, name,
    // added distance, height and two zeros), the given point lines and a closing "E", all with
    // CRLF endings.
    std::string text;
    for (int i = 0; i < 5; ++i) text += "********************\r\n";
    // Section numbers and names start at 1, so the i-th distance goes with "NO.i", the same names
    // Stations gives.
    for (int i = 1; i <= static_cast<int>(distances.size()); ++i) {
        text += FormatString("%3d%-12.12s%12.3f%12.3f%12.3f%3d\r\n", i, ("NO." + std::to_string(i)).c_str(),
                             distances[i - 1], height, 0.0, 0);
        text += points;
        text += "E\r\n";
    }
    return text;
}
// Flat ground at 10 m, 15 m each side, and the plan files for sections at `distances`,
// written into `dir` and queued as the answers of the dialog's two file choices.
bool QueueGroundAndPlan(const QTemporaryDir& dir, const std::vector<double>& distances, double planHeight,
                        const char* planPoints) {
    // Both files share the distances, so each plan section pairs with a ground section at the same
    // place; every ground section is the line from (-15, 10) to (15, 10).
    const std::string ground = (dir.path() + "/ground.ODN").toStdString();
    const std::string plan = (dir.path() + "/plan.ODN").toStdString();
    // If either write fails, the function returns false and nothing is queued.
    if (!WriteFileBytes(ground, Sections(distances, 10, "   -15.000    10.000\r\n    15.000    10.000\r\n")) ||
        !WriteFileBytes(plan, Sections(distances, planHeight, planPoints)))
        return false;
    // The ground file is queued before the plan file, so the first file choice made in the dialog
    // receives the ground file and the second receives the plan.
    QueueFileDialogAnswer(ground);
    QueueFileDialogAnswer(plan);
    return true;
}
}  // namespace

class EarthworkUiTest : public QObject {
    Q_OBJECT
private slots:
    // Each test starts from freshly initialised defaults, data model and section blocks, with no
    // recorded messages or file dialog calls left over from the test before.
    void init() {
        InitRouteSectionDefaults();
        InitDataModel();
        CreateSectionBlocks();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
    }
    void cleanup() { ReleaseDataModel(); }

    // Before any calculation the list command (32898) is disabled, while the calculation command
    // (32897) is enabled.
    void listNeedsSections() {
        CMainFrame frame;
        std::unique_ptr<CPelmo_3DDoc> doc = MakeDocument();
        frame.SetDocument(doc.get());
        frame.RefreshCommandStates();
        QVERIFY(!frame.Actions(32898).front()->isEnabled());
        QVERIFY(frame.Actions(32897).front()->isEnabled());
    }

    void calcDialogThenList() {
        QTemporaryDir dir;
        // Plan sections at 8 m cut a trapezoid into the 10 m ground: 8 m wide at the top (x from
        // -4 to 4) and 4 m at its 2 m deep bottom, so (8 + 4) / 2 x 2 = 12 m² at each of the three
        // sections.
        QVERIFY(QueueGroundAndPlan(dir, {0, 20, 40}, 8,
                                   "    -2.000     8.000\r\n    -4.000    10.000\r\n"
                                   "     2.000     8.000\r\n     4.000    10.000\r\n"));
        CMainFrame frame;
        std::unique_ptr<CPelmo_3DDoc> doc = MakeDocument();
        frame.SetDocument(doc.get());
        Stations(3);
        // Each flag starts opposite to its expected result, so a dialog callback that never ran
        // fails the checks below.
        bool calcBefore = true, planBefore = true, calcBetween = true, calcAfter = false;
        int rows = 0;
        QString total;
        bool refused = false;
        WhenModal([&](QWidget* dlg) {
            QCOMPARE(dlg->objectName(), QString("earthworkCalcDialog"));
            // Calculation and the plan file choice stay disabled until the ground file is chosen;
            // calculation is enabled only after both files are chosen.
            calcBefore = Control<QPushButton>(dlg, "1132")->isEnabled();
            planBefore = Control<QPushButton>(dlg, "1051")->isEnabled();
            Control<QPushButton>(dlg, "1049")->click();
            calcBetween = Control<QPushButton>(dlg, "1132")->isEnabled();
            Control<QPushButton>(dlg, "1051")->click();
            calcAfter = Control<QPushButton>(dlg, "1132")->isEnabled();
            // A diversion rate that is no number is told and computes nothing; the rate
            // before is shown again and computes at the next press.
            auto* rate = Control<QLineEdit>(dlg, "1082");
            rate->setText("abc");
            ClearRecordedMessages();
            Control<QPushButton>(dlg, "1132")->click();
            refused = dlg->isVisible() && RecordedMessages().size() == 1 &&
                      RecordedMessages()[0].text == "流用率には数値を入力してください。" && rate->text() == "  1.000";
            // After a successful calculation the list opens as a modal of its own. The row after
            // the last section holds the total, with the volume in column 6.
            WhenModal([&](QWidget* list) {
                auto* grid = Control<CMSFlexGrid>(list, "1274");
                rows = grid->GetRows();
                total = grid->GetTextMatrix(g_crossSectionCount + 1, 6);
            });
            // The question asked after the calculation is answered No.
            QueueMessageAnswer(msg::kIdNo);
            Control<QPushButton>(dlg, "1132")->click();
        });
        frame.ExecuteCommand(32897);
        QVERIFY(refused);
        QVERIFY(!calcBefore);
        QVERIFY(!planBefore);
        QVERIFY(!calcBetween);
        QVERIFY(calcAfter);
        // 12 m² over two 20 m spans gives 12 x 20 + 12 x 20 = 480 m³ of cut, shown in the total
        // row as " 480.0".
        QCOMPARE(g_diversionRate, 1.0);
        QCOMPARE(g_totalCut, 480.0);
        // The grid has one row per section (three) plus four further rows.
        QCOMPARE(rows, 3 + 4);
        QCOMPARE(total, QString(" 480.0"));
        // The last message recorded after the calculation must contain the expected term.
        QVERIFY(RecordedMessages().back().text.find("残土") != std::string::npos);

        // Once sections are computed, the list command is enabled and opens the list dialog
        // directly.
        frame.RefreshCommandStates();
        QVERIFY(frame.Actions(32898).front()->isEnabled());
        bool listShown = false;
        WhenModal([&](QWidget* list) { listShown = list->objectName() == "earthworkListDialog"; });
        frame.ExecuteCommand(32898);
        QVERIFY(listShown);
    }

    // Sections 19.895 m apart (19.894999... as a double): the list shows the single
    // distance with two decimals, and both volumes are the mean area times that shown
    // distance. Each section holds a cut of 13 m² on the left (a trapezoid 8 m wide at the
    // ground, 5 m at its 2 m deep bottom) and a fill of 13 m² on the right, mirrored.
    void volumesUseTheSingleDistanceTheListShows() {
        QTemporaryDir dir;
        QVERIFY(QueueGroundAndPlan(dir, {0, 19.895}, 10,
                                   "    -1.000     8.000\r\n    -6.000     8.000\r\n"
                                   "    -8.000    10.000\r\n     1.000    12.000\r\n"
                                   "     6.000    12.000\r\n     8.000    10.000\r\n"));
        CMainFrame frame;
        std::unique_ptr<CPelmo_3DDoc> doc = MakeDocument();
        frame.SetDocument(doc.get());
        Stations(2);
        QStringList row;
        WhenModal([&](QWidget* dlg) {
            // Both files are chosen in order, then the calculation runs at the default diversion
            // rate.
            Control<QPushButton>(dlg, "1049")->click();
            Control<QPushButton>(dlg, "1051")->click();
            WhenModal([&](QWidget* list) {
                auto* grid = Control<CMSFlexGrid>(list, "1274");
                // This reads the first ten cells of row 2, the row that carries the 19.895 m span,
                // trimmed of their padding.
                for (int col = 0; col < 10; ++col) row << grid->GetTextMatrix(2, col).trimmed();
            });
            QueueMessageAnswer(msg::kIdNo);
            Control<QPushButton>(dlg, "1132")->click();
        });
        frame.ExecuteCommand(32897);
        QCOMPARE(row.size(), 10);
        // 19.895 to two decimals, half away from zero, as added and as single distance.
        QCOMPARE(row[2], QString("19.90"));
        QCOMPARE(row[3], QString("19.90"));
        QCOMPARE(row[4], QString("13.0"));  // CA
        QCOMPARE(row[7], QString("13.0"));  // BA
        QCOMPARE(row[5], QString("13.0"));  // MCA: (13 + 13) / 2
        QCOMPARE(row[8], QString("13.0"));  // MBA
        // V = MA x L with the L shown: 13.0 x 19.90 = 258.70 (with 19.895 it would be 258.635).
        const double shown = row[3].toDouble();
        // The expected volume comes from the shown distance: round(13.0 x 19.90 x 10) / 10 =
        // 258.7, the same value the literal checks below pin.
        QCOMPARE(row[6], QString::asprintf("%.1f", std::round(13.0 * shown * 10) / 10));
        QCOMPARE(row[9], QString::asprintf("%.1f", std::round(13.0 * shown * 10) / 10));
        QCOMPARE(row[6], QString("258.7"));
        QCOMPARE(row[9], QString("258.7"));

        // The clipboard table shows the same distance.
        QVERIFY(CopyEarthworkTable());
        const std::string table = GetClipboardText();
        // On failure, QVERIFY2 prints the whole clipboard table.
        QVERIFY2(table.find("       19.90\t   19.90\t") != std::string::npos, table.c_str());
    }

    void enterAndEscDoNotCloseTheDialog() {
        CMainFrame frame;
        std::unique_ptr<CPelmo_3DDoc> doc = MakeDocument();
        frame.SetDocument(doc.get());
        // Enter in the rate field applies the value and reformats it ("2" becomes "  2.000"). Esc
        // in the field drops the unapplied "7" and shows the last applied value again. Esc on the
        // dialog itself leaves it open.
        Stations(1);
        bool open = false;
        QString afterEnter, afterEsc;
        WhenModal([&](QWidget* dlg) {
            auto* rate = Control<QLineEdit>(dlg, "1082");
            rate->setFocus();
            rate->setText("2");
            QTest::keyClick(rate, Qt::Key_Return);
            afterEnter = rate->text();
            rate->setFocus();
            rate->setText("7");
            QTest::keyClick(rate, Qt::Key_Escape);
            afterEsc = rate->text();
            QTest::keyClick(dlg, Qt::Key_Escape);
            open = dlg->isVisible();
        });
        frame.ExecuteCommand(32897);
        QVERIFY(open);
        QCOMPARE(afterEnter, QString("  2.000"));
        QCOMPARE(afterEsc, QString("  2.000"));
        // The rate applied with Enter stays in g_diversionRate.
        QCOMPARE(g_diversionRate, 2.0);
    }

    void cancelComputesNothing() {
        // Pressing button 1088 leaves the dialog without calculating: the total cut stays at zero
        // and no message is recorded.
        Stations(1);
        CMainFrame frame;
        std::unique_ptr<CPelmo_3DDoc> doc = MakeDocument();
        frame.SetDocument(doc.get());
        WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "1088")->click(); });
        frame.ExecuteCommand(32897);
        QCOMPARE(g_totalCut, 0.0);
        QVERIFY(RecordedMessages().empty());
    }
};

QTEST_MAIN(EarthworkUiTest)
#include "earthwork_uitest.moc"
