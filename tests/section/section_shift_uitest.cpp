// The section shift window and the section random output from the menu.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "model/document.h"
#include "model/terrain_data.h"
#include "model/ui/document_ui.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "section/section_defaults.h"
#include "section/section_records.h"
#include "section/section_frame.h"
#include "section/section_shift_command.h"
#include "section/section_point_edit.h"
#include "section/ui/section_frame_widget.h"
#include "section/ui/section_shift_window.h"
#include "shell/tool_windows.h"
#include "shell/ui/main_frame.h"
#include "../support/ui_driver.h"

namespace {
using ui_driver::WhenModal;
using ui_driver::Control;

// Builds cross section 1 with two points. Point 0 stays default. Point 1 sits 5 m either side of
// the centre, at height 103 on the left and 99 on the right, under a section height of 100.5 and a
// centre of (10, 20). Both section counts are set to 1.
void OneSection() {
    EnsureCrossSectionRoom(1, 10, 300);
    CrossSection& s = *GetCrossSection(1);
    // Resetting the whole record first keeps fields from an earlier test out of this section.
    s = CrossSection{};
    CopySectionName(s.name, kSectionNameBytes, "NO.0");
    s.height = 100.5;
    s.centreX = 10, s.centreY = 20;
    s.points.resize(2, SectionPoint{});
    s.leftCount = s.rightCount = 1;
    s.points[1].leftOffset = -5, s.points[1].leftHeight = 103;
    s.points[1].rightOffset = 5, s.points[1].rightHeight = 99;
    g_crossSectionCount = 1;
    g_hasSections = 1;
}
}  // namespace

class SectionShiftUiTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so each test starts from a fresh model with empty message and
    // file-dialog records.
    void init() {
        InitRouteSectionDefaults();
        InitDataModel();
        CreateSectionBlocks();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
    }
    void cleanup() { ReleaseDataModel(); }

    void shiftWindowCalculatesWithTheTypedValues() {
        CMainFrame frame;
        std::unique_ptr<CPelmo_3DDoc> doc = MakeDocument();
        frame.SetDocument(doc.get());
        OneSection();
        frame.RefreshCommandStates();
        // Running this command opens the shift tool window; running it again later is expected to
        // close it.
        frame.ExecuteCommand(33069);
        QWidget* window = dynamic_cast<QWidget*>(GetToolWindow(ToolWindow::kSectionShift));
        QVERIFY(window != nullptr);
        QPointer<QWidget> alive(window);
        auto* datum = Control<QLineEdit>(window, "1033");
        datum->setText("100");
        // Losing focus reformats the typed text, so "100" reads back as " 100.000" with three
        // decimals.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(datum, &out);
        QCOMPARE(datum->text(), QString(" 100.000"));
        Control<QPushButton>(window, "1223")->click();
        const PlanSection* p = GetPlanSection(1);
        QVERIFY(p != nullptr);
        // With a datum of 100, the plan is expected at height 100, with the left point lowered
        // from 103 to 102 and the right raised from 99 to 100.
        QCOMPARE(p->planHeight, 100.0);
        QCOMPARE(p->points[1].leftHeight, 102.0);
        QCOMPARE(p->points[1].rightHeight, 100.0);
        // 保存 writes both files where the dialog says.
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/shift.ODN").toStdString();
        // The answer must be queued before the click, because the save dialog takes the next
        // queued path.
        QueueFileDialogAnswer(path);
        Control<QPushButton>(window, "1222")->click();
        QVERIFY(QFileInfo::exists(dir.path() + "/shift.ODN"));
        QVERIFY(QFileInfo::exists(dir.path() + "/shift.JDN"));
        // ﾗﾝﾀﾞﾑ writes the plan points as random points, the centre first.
        const std::string rnd = (dir.path() + "/shift.RND").toStdString();
        QueueFileDialogAnswer(rnd);
        Control<QPushButton>(window, "1044")->click();
        std::string bytes;
        QVERIFY(ReadFileBytes(rnd, bytes));
        // The random file is written with CRLF line ends, and the centre line carries the section
        // name, centre x and y, and the plan height.
        QVERIFY(bytes.find("NO.0             10.0000         20.0000     100.000  0  0  3\r\n") != std::string::npos);
        frame.ExecuteCommand(33069);
        QVERIFY(!IsToolWindowOpen(ToolWindow::kSectionShift));
        // The window may be destroyed only once events run, so this check keeps polling until the
        // guarded pointer turns null.
        QTRY_VERIFY(alive.isNull());
        // Closing the window leaves no current section.
        QCOMPARE(g_currentSection, 0);
    }

    void randomOutputDialog() {
        CMainFrame frame;
        std::unique_ptr<CPelmo_3DDoc> doc = MakeDocument();
        frame.SetDocument(doc.get());
        OneSection();
        frame.RefreshCommandStates();
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/sections.RND").toStdString();
        QueueFileDialogAnswer(path);
        // Each flag starts opposite to its expected value, so a dialog callback that never ran
        // fails the checks below.
        bool insideEnabled = true, crossings = false, centreOnly = true;
        // Registered before the command, because the modal dialog holds ExecuteCommand until it is
        // closed.
        WhenModal([&](QWidget* dlg) {
            insideEnabled = Control<QCheckBox>(dlg, "1163")->isEnabled();
            crossings = Control<QCheckBox>(dlg, "1162")->isChecked();
            centreOnly = Control<QCheckBox>(dlg, "1161")->isChecked();
            Control<QPushButton>(dlg, "1132")->click();
        });
        frame.ExecuteCommand(32816);
        QVERIFY(!insideEnabled);
        QVERIFY(crossings);
        QVERIFY(!centreOnly);
        std::string bytes;
        QVERIFY(ReadFileBytes(path, bytes));
        QVERIFY(bytes.find("NO.0") != std::string::npos);
    }
    // Checks selection in the shift frame, drawing of the previous section, the measuring readout,
    // and that the window reopens in the same place.
    void selectionNeighboursReadoutAndPlace() {
        CMainFrame frame;
        OneSection();
        // A second section like the first, 4 m higher, and a first one ending lower.
        EnsureCrossSectionRoom(2, 10, 300);
        *GetCrossSection(2) = *GetCrossSection(1);
        CrossSection& two = *GetCrossSection(2);
        two.number = 2;
        two.height += 4, two.points[1].leftHeight += 4, two.points[1].rightHeight += 4;
        g_crossSectionCount = 2;
        RecalcSectionExtents();
        g_pointZMin = 0;
        frame.RefreshCommandStates();
        frame.ExecuteCommand(33069);
        auto* w = dynamic_cast<CODN_SFT*>(GetToolWindow(ToolWindow::kSectionShift));
        QVERIFY(w);
        // A fixed geometry keeps the pixel positions below, and the restored rectangle, the same
        // on every run.
        w->setGeometry(120, 90, 840, 560);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        Control<QPushButton>(w, "1223")->click();  // 計算2: shift 1, datum 0
        // Stepping back is expected to land on section 2.
        w->SpinSection(-1);
        QCOMPARE(g_currentSection, 2);
        CSectionFrameWidget* f = w->FrameWidget();
        // Painting once sets the frame's scale, which the world-to-screen conversions below depend
        // on.
        f->grab();  // scale for the section on show

        // A press on the right plan point selects it while the button is held.
        const SectionPixel plan = SectionWorldToScreen(f->Frame(), 5.0, 102.0);
        // The pixel comes from the same frame transform the widget draws with.
        QTest::mousePress(f, Qt::LeftButton, Qt::NoModifier, QPoint(plan.x, plan.y));
        QCOMPARE(g_sectionSelectedPoint, 1);
        // Beside the press pixel, which the (empty) measuring line inverts.
        QImage held = f->grab().toImage();
        // Masking off alpha compares only RGB. The pixel one left and one below avoids the
        // inverted press pixel.
        QCOMPARE(held.pixel(plan.x - 1, plan.y + 1) & 0xFFFFFF, g_sectionViewColors[6]);
        QTest::mouseRelease(f, Qt::LeftButton, Qt::NoModifier, QPoint(plan.x, plan.y));
        // Releasing the button clears the selection.
        QCOMPARE(g_sectionSelectedPoint, 0);

        // 前断面 shows section 1's ground in its own colour; off, it is not drawn.
        auto previousShown = [&] {
            const QImage image = f->grab().toImage();
            // Halfway along section 1's right side: (2.5, 99.75).
            const SectionPixel at = SectionWorldToScreen(f->Frame(), 2.5, 99.75);
            // Section 1's right side runs from the centre (0, 100.5) to (5, 99); its midpoint is
            // (2.5, 99.75). The three rows checked allow for rounding of the drawn line.
            for (int dy = -1; dy <= 1; ++dy)
                if ((image.pixel(at.x, at.y + dy) & 0xFFFFFF) == g_sectionViewColors[2]) return true;
            return false;
        };
        for (int i = 0; i < 7; ++i) Control<QPushButton>(w, "1024")->click();  // section 1 into the frame
        QVERIFY(!previousShown());
        Control<QCheckBox>(w, "1018")->setChecked(true);
        QVERIFY(previousShown());

        // Measuring: the readout reads distance, grade and rise from the press point.
        const SectionWorld a = SectionScreenToWorld(f->Frame(), 300, 200);
        const SectionWorld b = SectionScreenToWorld(f->Frame(), 400, 150);
        // Before pressPos is set, only the first 18 characters are expected to match the readout
        // measured from a.
        QCOMPARE(f->readoutText(400, 150, true).substr(0, 18), FormatShiftReadout(b, &a).substr(0, 18));
        f->pressPos = QPoint(300, 200);
        QCOMPARE(f->readoutText(400, 150, true), FormatShiftReadout(b, &a));
        // Without a reference point, the readout carries no distance from a press.
        QCOMPARE(f->readoutText(400, 150, false), FormatShiftReadout(b, nullptr));

        // Closed and opened again: the same place.
        const QRect place = w->geometry();
        frame.ExecuteCommand(33069);
        QVERIFY(!IsToolWindowOpen(ToolWindow::kSectionShift));
        frame.ExecuteCommand(33069);
        auto* again = dynamic_cast<CODN_SFT*>(GetToolWindow(ToolWindow::kSectionShift));
        QVERIFY(again);
        QCOMPARE(again->geometry(), place);
        QCOMPARE(g_currentSection, 1);
        // Closes the window again so it is not left open after the test.
        frame.ExecuteCommand(33069);
    }
};

// The generated main creates the QApplication, and the moc include is needed because the Q_OBJECT
// class is defined in this file.
QTEST_MAIN(SectionShiftUiTest)
#include "section_shift_uitest.moc"
