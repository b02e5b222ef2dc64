// The section commands from the menu: the dialogs they show and what they compute.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "analysis/section_profile.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "route/route_data.h"
#include "section/section_calc.h"
#include "section/section_defaults.h"
#include "section/section_records.h"
#include "shell/ui/main_frame.h"
#include "../support/ui_driver.h"

namespace {
using ui_driver::WhenModal;
using ui_driver::Control;

// Appends one point at the next 1-based index, so the first call fills slot 1. The slot is reset
// to defaults before the coordinates are set. The end marker is rewritten after the new last
// point, and the new index is returned.
int32_t AddPoint(double x, double y, double z) {
    EnsurePointCapacity(g_pointCount + 1);
    RandomPoint& p = WritePoints()[++g_pointCount];
    p = RandomPoint{};
    p.x = x, p.y = y, p.z = z;
    SetPointEndMarker();
    g_pointsPresent = -1;
    return g_pointCount;
}

// Two triangles of z = x (four edges), or one (three).
void SmallTin(bool two) {
    // The z value always equals x, so the corner at (10,0) gets z 10 and the one at (0,10) gets z
    // 0.
    const int32_t a = AddPoint(0, 0, 0), b = AddPoint(10, 0, 10), c = AddPoint(10, 10, 10), d = AddPoint(0, 10, 0);
    EnsureTinEdgeCapacity(8);
    WriteTinEdges()[1] = {a, b, kNoApex, c, 0};
    WriteTinEdges()[2] = {b, c, kNoApex, a, 0};
    // The c–a diagonal is the only edge that names d in its third field, and only when two is set.
    // That is how the second triangle joins the first.
    WriteTinEdges()[3] = {c, a, two ? d : kNoApex, b, 0};
    g_tinEdgeCount = 3;
    if (two) {
        WriteTinEdges()[4] = {c, d, kNoApex, a, 0};
        WriteTinEdges()[5] = {d, a, kNoApex, c, 0};
        g_tinEdgeCount = 5;
    }
    // The end record is written only after the final edge count is set.
    SetTinEndRecord();
    g_tinPresent = -1;
}

// Builds one station, "NO.1", at (5,5) in slot 1. Its left end is (5,2) and its right end is
// (5,8), so its section line runs along x = 5 across the grid. The capacity is set before the
// block is grown.
void OneStation() {
    g_stationCapacity = 10;
    GrowStationBlock(g_stationCapacity);
    StationRecord& s = g_stations[1];
    s = StationRecord{};
    std::strcpy(s.name, "NO.1");
    s.x = 5, s.y = 5, s.leftX = 5, s.leftY = 2, s.rightX = 5, s.rightY = 8;
    g_stationCount = 1;
}
}  // namespace

class SectionCalcUiTest : public QObject {
    Q_OBJECT
private slots:
    // The recorded messages are cleared here, so that each test's RecordedMessages() holds only
    // that test's own messages.
    void init() {
        InitRouteSectionDefaults();
        InitDataModel();
        InitSectionBandDefaults();
        ClearRecordedMessages();
    }
    // The model is released after every test, so the points, edges and stations a test builds do
    // not carry into the next one.
    void cleanup() { ReleaseDataModel(); }

    void tinCommandRunsTheChosenCalculation() {
        CMainFrame frame;
        SmallTin(true);
        OneStation();
        frame.RefreshCommandStates();
        QAction* action = frame.Actions(32819).front();
        QVERIFY(action->isEnabled());
        // The handler must be registered before trigger(), because the dialog blocks until it is
        // closed. Button "2" closes it without any sections being computed.
        WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "2")->click(); });
        action->trigger();
        QCOMPARE(g_hasSections, 0);

        WhenModal([](QWidget* dlg) {
            QVERIFY(Control<QCheckBox>(dlg, "1131")->isVisible());
            Control<QRadioButton>(dlg, "1030")->click();
            QVERIFY(Control<QLineEdit>(dlg, "1083")->isEnabled());
            Control<QPushButton>(dlg, "1007")->click();
        });
        // The answer is queued ahead of the trigger because the question box appears during it.
        QueueMessageAnswer(msg::kIdNo);
        action->trigger();
        QCOMPARE(g_sectionIntervalMode, 1);
        QCOMPARE(g_hasSections, 1);
        QCOMPARE(g_crossSectionCount, 1);
        QCOMPARE(RecordedMessages().back().text, std::string(kSectionCalcDoneQuestion));

        // Button "3" goes down a different path from the one above: it counts a simple section.
        WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "3")->click(); });
        QueueMessageAnswer(msg::kIdNo);
        action->trigger();
        QCOMPARE(g_simpleSectionCount, 1);
    }

    void fewEdgesSectionFromPoints() {
        CMainFrame frame;
        // With only three edges, the command shows the point-section dialog instead.
        SmallTin(false);
        AddPoint(5, 3, 7);
        AddPoint(5.5, 2.5, 8);  // a band holds at least two points
        OneStation();
        WhenModal([](QWidget* dlg) {
            QCOMPARE(dlg->objectName(), QString("pointSectionSettingsDialog"));
            auto* width = Control<QLineEdit>(dlg, "1082");
            width->setText("4");
            Control<QPushButton>(dlg, "1")->click();
        });
        QueueMessageAnswer(msg::kIdNo);
        frame.ExecuteCommand(32819);
        QCOMPARE(g_sectionBandWidth, 4.0);
        QCOMPARE(g_crossSectionCount, 1);
        QCOMPARE(GetCrossSection(1)->leftCount, 2);
        // The expected height of 7 is the z of the point at (5,3).
        QCOMPARE(GetCrossSection(1)->height, 7.0);
    }

    void contourCommandHidesTheExtras() {
        CMainFrame frame;
        OneStation();
        // Starts as true, so the check fails if no dialog ever appears.
        bool shown = true;
        WhenModal([&shown](QWidget* dlg) {
            shown = Control<QCheckBox>(dlg, "1131")->isVisible() || Control<QCheckBox>(dlg, "1132")->isVisible() ||
                    Control<QPushButton>(dlg, "3")->isVisible();
            Control<QPushButton>(dlg, "2")->click();
        });
        frame.ExecuteCommand(32770);
        QVERIFY(!shown);
        QCOMPARE(g_hasSections, 0);
    }
};

QTEST_MAIN(SectionCalcUiTest)
#include "section_calc_uitest.moc"
