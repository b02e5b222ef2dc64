#pragma once
// The road workflow's first steps on the real jacksboro scatter survey, every one from the
// menus: the survey opened, its outline and TIN, four IPs typed into the IP list and
// stations every 20 m, 30 m each side.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "../support/ui_driver.h"
#include "model/terrain_data.h"
#include "route/route_data.h"
#include "route/ui/ip_list_dialog.h"
#include "shell/command_table.h"
#include "shell/tool_windows.h"
#include "shell/ui/flex_grid.h"
#include "shell/ui/main_frame.h"

namespace road_day {

constexpr int kIpList = 32811;

// The 20,000 scatter points, their automatic outline and the TIN.
inline void OpenSurveyWithTin(CMainFrame* frame) {
    using namespace ui_driver;
    OpenFile(frame,
             std::filesystem::path(NOSTREL_SOURCE_DIR) / "data/jacksboro/jacksboro_scatter20k.RND");
    QCOMPARE(g_pointCount, 20000);
    WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "1191")->click(); });
    Choose(frame, cmd::kAutoOutline);
    QVERIFY(g_outline.IsClosed());
    Choose(frame, cmd::kTinCalc);
    QCOMPARE(g_tinPresent, -1);
}

// BP, two IPs with 150 m curves and EP typed into the list: every cell shows a proposal or
// a value first.
inline void TypeFourIps(CMainFrame* frame) {
    using namespace ui_driver;
    Choose(frame, kIpList);
    auto* list = dynamic_cast<CIpListDlg*>(GetToolWindow(ToolWindow::kIpList));
    QVERIFY(list);
    QVERIFY(QTest::qWaitForWindowExposed(list));
    const char* const ips[4][5] = {{"BP", "0", "15000", "10000", "0"},
                                   {"IP", "1", "15400", "10500", "150"},
                                   {"IP", "2", "15100", "11000", "150"},
                                   {"EP", "3", "15300", "11500", "0"}};
    for (int r = 0; r < 4; ++r) {
        QTest::mouseClick(list->Grid()->viewport(), Qt::LeftButton, {},
                          list->Grid()->visualRect(list->Grid()->model()->index(r + 1, 1)).center(),
                          QApplication::doubleClickInterval() + 50);
        for (const char* value : ips[r]) {
            QVERIFY(list->CellEditor()->isVisible());
            QTest::keyClicks(list->CellEditor(), value);
            QTest::keyClick(list->CellEditor(), Qt::Key_Tab);
        }
        QTest::keyClick(list->CellEditor(), Qt::Key_Escape);
    }
    QCOMPARE(g_ipPointCount, 4);
    Choose(frame, kIpList);
}

// Stations every 20 m, 30 m each side.
inline void StationsEvery20m(CMainFrame* frame) {
    using namespace ui_driver;
    WhenModal([](QWidget* dlg) {
        Control<QLineEdit>(dlg, "1008")->setText("20");
        Control<QLineEdit>(dlg, "1084")->setText("30");
        Control<QLineEdit>(dlg, "1085")->setText("30");
        Control<QPushButton>(dlg, "1007")->click();
    });
    Choose(frame, cmd::kRouteCalc);
    QVERIFY(g_stationCount > 50);
}

}  // namespace road_day
