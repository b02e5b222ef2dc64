// A road engineer's day on the real jacksboro scatter survey, every step from the menus:
// outline and TIN, contours, four IPs typed into the IP list, stations, the route saved
// and read back, sections from the TIN saved with it, a plan file beside them and the
// earthwork. The totals the program lists must equal the average-end-area sum worked out
// here from the areas and added distances it lists; a route read again lists no results,
// and a file of random bytes opened as a route leaves the route as it was.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "../support/road_day.h"
#include "../support/ui_driver.h"
#include "../windows/window_test_main.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "route/ui/ip_list_dialog.h"
#include "section/earthwork.h"
#include "section/section_records.h"
#include "shell/command_table.h"
#include "shell/tool_windows.h"
#include "shell/ui/flex_grid.h"
#include "shell/ui/main_frame.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
constexpr int kRouteSave = 32773;
constexpr int kRouteOpen = 32772;
constexpr int kTinSections = 32819;
constexpr int kEarthworkCalc = 32897;
constexpr int kEarthworkList = 32898;

QString g_root;

bool HasMessage(const char* text) {
    for (const RecordedMessage& m : RecordedMessages())
        if (m.text.find(text) != std::string::npos) return true;
    return false;
}

// A plan section for each section in memory: a cutting 2 m below the centre, 8 m wide each
// side, its slopes rising 1:1 until they meet the ground.
std::string PlanText() {
    std::string text;
    for (int i = 0; i < 5; ++i) text += "********************\r\n";
    for (int32_t k = 1; k <= g_crossSectionCount; ++k) {
        const CrossSection& s = *GetCrossSection(k);
        const double h = s.height - 2.0;
        text += FormatString("%3d%-12.12s%12.3f%12.3f%12.3f%3d\r\n", k, s.name, s.distance, h, 0.0, 0);
        for (const double side : {-1.0, 1.0}) {
            text += FormatString("%10.3f%10.3f\r\n", side * 8.0, h);
            text += FormatString("%10.3f%10.3f\r\n", side * 60.0, h + 52.0);
        }
        text += "E\r\n";
    }
    return text;
}

double Number(CMSFlexGrid* grid, int row, int col) { return grid->GetTextMatrix(row, col).trimmed().toDouble(); }
}  // namespace

class EarthworkDayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseProgramFolderIn(g_root); }

    void theWholeDayFromTheMenus() {
        MainWindow w;
        QVERIFY(Start(w, QSize(1000, 760)));
        CMainFrame* frame = w.frame;
        ClearRecordedMessages();
        const fs::path dir = fs::path(g_root.toStdString()) / "day";
        fs::create_directories(dir);

        road_day::OpenSurveyWithTin(frame);

        // Contours every 50 m.
        Choose(frame, cmd::kContour);
        auto* contours = dynamic_cast<QWidget*>(GetToolWindow(ToolWindow::kContourCalc));
        QVERIFY(contours);
        auto* interval = Control<QLineEdit>(contours, "1081");
        interval->setText("50");
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(interval, &out);
        Control<QPushButton>(contours, "1132")->click();
        QCOMPARE(g_drawingContoursLoaded, -1);
        GetToolWindow(ToolWindow::kContourCalc)->CloseToolWindow();

        road_day::TypeFourIps(frame);
        QCOMPARE(g_ipPoints[2].x, 15400.0);
        QCOMPARE(g_ipPoints[3].radius, 150.0);
        QCOMPARE(QString(g_ipPoints[4].name), QString("EP"));
        road_day::StationsEvery20m(frame);

        // The route saved without sections and read back.
        const fs::path route = dir / "day.ALG";
        QueueFileDialogAnswer(route.string());
        Choose(frame, kRouteSave);
        QVERIFY(fs::exists(route));
        QueueFileDialogAnswer(route.string());
        Choose(frame, kRouteOpen);
        QCOMPARE(g_ipPointCount, 4);
        const int32_t stations = g_stationCount;

        // Sections from the TIN, saved with the route.
        WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "1007")->click(); });
        QueueMessageAnswer(msg::kIdYes);  // save the sections
        QueueFileDialogAnswer(route.string());
        QueueMessageAnswer(msg::kIdNo);  // the longitudinal file is not wanted
        Choose(frame, kTinSections);
        QCOMPARE(g_crossSectionCount, stations);

        const fs::path plan = dir / "plan.ODN";
        QVERIFY(WriteFileBytes(plan, PlanText()));

        // The earthwork, only the plan chosen: the current ground is the saved .ODN.
        ClearRecordedMessages();
        QueueFileDialogAnswer(plan.string());
        QueueMessageAnswer(msg::kIdNo);  // the result files are not wanted
        QString current;
        int rows = 0;
        std::vector<double> distance, cut, fill;
        double totalCut = -1, totalFill = -1;
        WhenModal("earthworkCalcDialog", [&](QWidget* dlg) {
            current = Control<QLabel>(dlg, "1048")->text();
            Control<QPushButton>(dlg, "1051")->click();
            WhenModal("earthworkListDialog", [&](QWidget* listDlg) {
                auto* grid = Control<CMSFlexGrid>(listDlg, "1274");
                rows = g_crossSectionCount;
                for (int r = 1; r <= rows; ++r) {
                    distance.push_back(Number(grid, r, 2));
                    cut.push_back(Number(grid, r, 4));
                    fill.push_back(Number(grid, r, 7));
                }
                totalCut = Number(grid, rows + 1, 6);
                totalFill = Number(grid, rows + 1, 9);
            });
            Control<QPushButton>(dlg, "1132")->click();
        });
        frame->ExecuteCommand(kEarthworkCalc);
        QTRY_VERIFY(totalCut >= 0);
        QCOMPARE(current, QString::fromStdString((dir / "day.ODN").string()));

        // V = (A1 + A2) / 2 x L between each pair of listed sections, L from the listed
        // added distances; the program rounds each mean area to 0.1 and each volume to 0.1.
        // The slack: those two roundings and the listed distances' two decimals.
        double cutSum = 0, fillSum = 0, cutSlack = 0, fillSlack = 0;
        for (int r = 1; r < rows; ++r) {
            const double length = distance[r] - distance[r - 1];
            cutSum += (cut[r - 1] + cut[r]) / 2 * length;
            fillSum += (fill[r - 1] + fill[r]) / 2 * length;
            cutSlack += 0.05 * length + 0.05 + 0.01 * (cut[r - 1] + cut[r]);
            fillSlack += 0.05 * length + 0.05 + 0.01 * (fill[r - 1] + fill[r]);
        }
        QVERIFY(cutSum > 1000);
        qInfo("cut %.1f listed %.1f, fill %.1f listed %.1f", cutSum, totalCut, fillSum, totalFill);
        QVERIFY(std::fabs(totalCut - cutSum) <= cutSlack);
        QVERIFY(std::fabs(totalFill - fillSum) <= fillSlack);

        // The route read again: its sections have no results to list.
        QueueFileDialogAnswer(route.string());
        Choose(frame, kRouteOpen);
        ClearRecordedMessages();
        bool listShown = false;
        WhenModal("earthworkListDialog", [&](QWidget*) { listShown = true; });
        Choose(frame, kEarthworkList);
        QVERIFY(!listShown);
        QVERIFY(HasMessage("土量計算の結果がありません。"));

        // Random bytes opened as a route file: refused at their first line, the route kept.
        std::string noise(2048, '\0');
        uint32_t state = 99;
        for (char& c : noise) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 16);
        }
        const fs::path bad = dir / "noise.ALG";
        QVERIFY(WriteFileBytes(bad, noise));
        ClearRecordedMessages();
        QueueFileDialogAnswer(bad.string());
        Choose(frame, kRouteOpen);
        QVERIFY(HasMessage("ファイルが壊れているため読み込めません。"));
        QCOMPARE(g_ipPointCount, 4);
        QCOMPARE(g_ipPoints[2].x, 15400.0);
        QCOMPARE(g_stationCount, stations);
        QCOMPARE(g_crossSectionCount, stations);

        // Another route without sections of its own: none of this route's sections stay
        // with it.
        const fs::path other = dir / "other.ALG";
        fs::copy_file(route, other);
        QueueFileDialogAnswer(other.string());
        Choose(frame, kRouteOpen);
        QCOMPARE(g_ipPointCount, 4);
        QCOMPARE(g_crossSectionCount, 0);
        QCOMPARE(g_hasSections, 0);
    }
};

int main(int argc, char** argv) { return RunWindowTest<EarthworkDayTest>(argc, argv, &g_root); }

#include "earthwork_day_uitest.moc"
