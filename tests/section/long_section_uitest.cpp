// The longitudinal section window from the menu: station heights, the ground line on the
// screen across a station without a section, typed and wheeled vertical scale, and keys
// that must not close it.
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest>

#include "model/terrain_data.h"
#include "route/route_data.h"
#include "section/long_section_command.h"
#include "section/section_defaults.h"
#include "section/section_point_edit.h"
#include "section/section_records.h"
#include "section/ui/long_section_window.h"
#include "section/ui/section_frame_widget.h"
#include "shell/tool_windows.h"
#include "shell/ui/main_frame.h"

namespace {
// Looks up a control by its object name; a missing one aborts the test with its id rather than
// returning null.
template <typename W>
W* Control(QWidget* dialog, const char* id) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(id));
    if (!w) qFatal("control %s missing", id);
    return w;
}

// Stations at 0, 50 and 100; sections only at 0 (height 10) and 100 (height 20).
void Route() {
    // Station 2 at 50 m gets no section and keeps the ground height -5, so the drawn line must
    // pass it over. The two sections count both as cross sections and as viewed sections, and
    // extents are recalculated once they are filled.
    g_stationCapacity = 10;
    GrowStationBlock(g_stationCapacity);
    const double distances[] = {0.0, 50.0, 100.0};
    for (int i = 1; i <= 3; ++i) {
        g_stations[i] = StationRecord{};
        g_stations[i].number = i;
        g_stations[i].addedDistance = distances[i - 1];
        g_stations[i].groundZ = -5.0;
    }
    g_stationCount = 3;
    CreateSectionBlocks();
    for (int n = 1; n <= 2; ++n) {
        CrossSection* s = GetCrossSection(n);
        s->number = n;
        s->distance = n == 1 ? 0.0 : 100.0;
        s->height = n == 1 ? 10.0 : 20.0;
        ReserveSectionPoints(s, 2);
    }
    g_crossSectionCount = g_sectionViewCount = 2;
    g_hasSections = 1;
    RecalcSectionExtents();
}

// Checks the 3 x 3 block around a pixel with alpha masked off, so a line drawn one pixel off still
// matches; `at` must lie at least one pixel inside the image.
bool NearColour(const QImage& image, SectionPixel at, uint32_t rgb) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((image.pixel(at.x + dx, at.y + dy) & 0xFFFFFF) == rgb) return true;
    return false;
}
}  // namespace

class LongSectionUiTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        InitDataModel();
        InitRouteSectionDefaults();
    }
    void cleanup() {
        // The defaults are reset again, so values a test changed do not carry over to the next
        // test.
        InitRouteSectionDefaults();
        ReleaseDataModel();
    }

    void commandOpensTheWindowWithTheGroundLine() {
        CMainFrame frame;
        Route();
        frame.RefreshCommandStates();
        // Opening refreshes station heights from the sections: stations 1 and 3 take them and
        // station 2 stays unflagged. The extents span 0 to 100 m and heights 10 to 20, centred at
        // 15.
        frame.ExecuteCommand(32823);
        auto* w = dynamic_cast<CLongSectionDlg*>(GetToolWindow(ToolWindow::kLongSection));
        QVERIFY(w);
        QCOMPARE(g_stations[1].heightValid, 1);
        QCOMPARE(g_stations[2].heightValid, 0);
        QCOMPARE(g_stations[3].groundZ, 20.0);
        QCOMPARE(w->Extents().distanceSpan, 100.0);
        QCOMPARE(w->Extents().centreHeight, 15.0);
        w->resize(820, 480);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        CSectionFrameWidget* f = w->FrameWidget();
        const QImage image = f->grab().toImage();
        // The ground line runs from station 1 to station 3 across the bare station 2.
        const uint32_t line = g_sectionViewColors[1];
        // (25, 12.5) and (75, 17.5) lie on the straight line from (0, 10) to (100, 20); (50, -5)
        // is where station 2's own height would pull the line.
        QVERIFY(NearColour(image, SectionWorldToScreen(f->Frame(), 25.0, 12.5), line));
        QVERIFY(NearColour(image, SectionWorldToScreen(f->Frame(), 75.0, 17.5), line));
        QVERIFY(!NearColour(image, SectionWorldToScreen(f->Frame(), 50.0, -5.0), line));

        // Enter and Esc never close it.
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY(w->isVisible());

        // Running the command again closes the open window, resets the current station to 0 and
        // keeps the refreshed heights. QPointer turns null if the window is deleted.
        QPointer<CLongSectionDlg> first = w;
        g_currentStation = 2;
        frame.ExecuteCommand(32823);
        QVERIFY(!IsToolWindowOpen(ToolWindow::kLongSection));
        QCOMPARE(g_currentStation, 0);
        QVERIFY(!first || !first->isVisible());
        QCOMPARE(g_stations[3].heightValid, 1);  // the heights stay after closing
    }

    // The window's place is kept as it is moved and resized, and a window opened again takes it.
    void aMovedWindowOpensAgainWhereItWasLeft() {
        CMainFrame frame;
        Route();
        frame.ExecuteCommand(32823);
        auto* w = dynamic_cast<CLongSectionDlg*>(GetToolWindow(ToolWindow::kLongSection));
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->setGeometry(140, 90, 700, 430);
        // QTRY_COMPARE waits until the window system has applied the new geometry. The kept
        // rectangle stores right and bottom as left plus width and top plus height.
        QTRY_COMPARE(w->geometry(), QRect(140, 90, 700, 430));
        const QRect left = w->geometry();
        QCOMPARE(g_longSectionWndRect.left, left.left());
        QCOMPARE(g_longSectionWndRect.top, left.top());
        QCOMPARE(g_longSectionWndRect.right, left.left() + left.width());
        QCOMPARE(g_longSectionWndRect.bottom, left.top() + left.height());
        // The window is closed and opened again, and the reopened window takes the kept rectangle;
        // the final command closes it once more.
        frame.ExecuteCommand(32823);
        QVERIFY(!IsToolWindowOpen(ToolWindow::kLongSection));
        frame.ExecuteCommand(32823);
        w = dynamic_cast<CLongSectionDlg*>(GetToolWindow(ToolWindow::kLongSection));
        QVERIFY(w);
        QCOMPARE(w->geometry(), left);
        frame.ExecuteCommand(32823);
    }

    void typedScaleStopsAt20WhileTheWheelReaches100() {
        CMainFrame frame;
        Route();
        frame.ExecuteCommand(32823);
        auto* w = dynamic_cast<CLongSectionDlg*>(GetToolWindow(ToolWindow::kLongSection));
        QVERIFY(w);
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Typed scales above 20, or not above zero, are refused and the box shows the value it had
        // before. The grid box starts at "20.0", refuses 1000 and takes 5.
        QLineEdit* scale = Control<QLineEdit>(w, "1026");
        QLineEdit* grid = Control<QLineEdit>(w, "1020");
        QCOMPARE(grid->text(), QString("20.0"));
        struct Case {
            QLineEdit* box;
            const char* typed;
            const char* shown;
        } cases[] = {{scale, "25", "1.0"}, {scale, "0", "1.0"}, {scale, "12.5", "12.5"}, {grid, "1000", "20.0"},
                     {grid, "5", "5.0"}};
        for (const Case& c : cases) {
            c.box->setFocus();
            c.box->setText(QString::fromLatin1(c.typed));
            QTest::keyClick(c.box, Qt::Key_Return);
            QCOMPARE(c.box->text(), QString::fromLatin1(c.shown));
        }
        // Not applied without Enter.
        scale->setFocus();
        scale->setText("3");
        grid->setFocus();
        QCOMPARE(scale->text(), QString("12.5"));
        // Sixty upward notches of 120 each take the scale from 12.5 to the wheel's cap of 100,
        // past the typed limit of 20, and the box shows the new value.
        for (int i = 0; i < 60; ++i) {
            QWheelEvent turn(QPointF(5, 5), scale->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scale, &turn);
        }
        QCOMPARE(w->FrameWidget()->Frame().verticalScale, 100.0);
        QCOMPARE(scale->text(), QString(" 100.0"));
        w->close();
        QVERIFY(!IsToolWindowOpen(ToolWindow::kLongSection));
    }

    void needsTwoStations() {
        CMainFrame frame;
        Route();
        // With only one station left, the command opens no window.
        g_stationCount = 1;
        frame.ExecuteCommand(32823);
        QVERIFY(!IsToolWindowOpen(ToolWindow::kLongSection));
    }
};

QTEST_MAIN(LongSectionUiTest)
#include "long_section_uitest.moc"
