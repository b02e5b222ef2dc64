// Contours end to end in the program's windows: a survey with its TIN opened through the
// menu, the contour command's dialog started, and the lines drawn in the contour colours.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "../support/test_data.h"
#include "../support/ui_driver.h"
#include "contour/contour_calc.h"
#include "contour/contour_drawing.h"
#include "contour/contour_dialog.h"
#include "contour/ui/contour_calc_dialog.h"
#include "model/document.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/ui/document_ui.h"
#include "model/ui/progress_window.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "shell/command_table.h"
#include "shell/status_text.h"
#include "shell/tool_windows.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/ui/pelmo_3d_view.h"
#include "view/view_state.h"

namespace fs = std::filesystem;

namespace {
constexpr int kShowAll = 32800;
constexpr int kBirdsEyeSwitch = 32805;

QRgb Rgb(uint32_t color) { return qRgb((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }

bool Enabled(CMainFrame* frame, int id) {
    frame->RefreshCommandStates();
    const auto actions = frame->Actions(id);
    return !actions.empty() && actions.front()->isEnabled();
}

int CountColor(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == color;
    return n;
}
// The view moved away and back, so that its paint draws the line file again.
QImage DrawnAfresh(QWidget* view) {
    const double centerX = g_viewCenterX;
    g_viewCenterX = centerX + 1;
    g_redrawMask = -1;
    view->grab();
    g_viewCenterX = centerX;
    g_redrawMask = -1;
    return view->grab().toImage();
}
}  // namespace

class ContourUiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        const fs::path program = fs::path(m_root.path().toStdString()) / "program";
        fs::create_directories(program);
        SetProgramFolder(program);
    }

    void contoursFromTheMenuAreDrawn() {
        CPelmo_3DApp app;
        app.SetDocumentFactory([] { return MakeDocument(); });
        QVERIFY(app.InitInstance({}));
        CMainFrame* frame = app.MainFrame();
        auto* view = qobject_cast<CPelmo_3DView*>(frame->ViewWidget());
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QVERIFY(!Enabled(frame, cmd::kContour));

        QueueFileDialogAnswer((TestData("plan_grid.RND")).string());
        frame->ExecuteCommand(cmd::kFileOpen);
        QCOMPARE(g_pointCount, 9);
        QVERIFY(g_tinPresent != 0);
        frame->ExecuteCommand(kBirdsEyeSwitch);
        QCOMPARE(g_birdsEyeOn, 0);
        g_colorBandOn = 0;
        frame->ExecuteCommand(kShowAll);
        const QRgb contour = Rgb(g_colorTable[50]);
        const QRgb indexContour = Rgb(g_colorTable[51]);
        const QImage before = view->grab().toImage();
        QCOMPARE(CountColor(before, contour) + CountColor(before, indexContour), 0);

        // The command opens the dialog with the levels the loading set (points 101.5..110).
        QVERIFY(Enabled(frame, cmd::kContour));
        frame->ExecuteCommand(cmd::kContour);
        auto* dlg = dynamic_cast<CContourCalcDlg*>(GetToolWindow(ToolWindow::kContourCalc));
        QVERIFY(dlg);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        auto* minZ = dlg->findChild<QLineEdit*>("1079");
        QVERIFY(minZ);
        QCOMPARE(minZ->text().trimmed(), QString("102.000"));
        QCOMPARE(dlg->findChild<QLineEdit*>("1081")->text().trimmed(), QString("1.000"));
        dlg->findChild<QRadioButton*>("1076")->click();
        QCOMPARE(g_contourMethod, 0);

        // Enter moves to the next value and starts nothing.
        dlg->activateWindow();
        minZ->setFocus();
        QTRY_COMPARE(dlg->focusWidget(), static_cast<QWidget*>(minZ));
        ClearRecordedMessages();
        QTest::keyClick(minZ, Qt::Key_Return);
        QCOMPARE(dlg->focusWidget(), static_cast<QWidget*>(dlg->findChild<QLineEdit*>("1080")));
        QVERIFY(dlg->isVisible());
        QVERIFY(RecordedMessages().empty());
        QCOMPARE(g_drawingContoursLoaded, 0);

        ClearRecordedMessages();
        dlg->findChild<QPushButton*>("1132")->click();
        QVERIFY(!RecordedMessages().empty());
        QCOMPARE(QString::fromStdString(RecordedMessages().back().text),
                 QString::fromUtf8("等高線計算終了"));
        QCOMPARE(g_drawingContoursLoaded, -1);
        QCOMPARE(g_showDrawingContours, -1);

        const QImage after = view->grab().toImage();
        QVERIFY(CountColor(after, contour) > 50);
        QVERIFY(CountColor(after, indexContour) > 10);  // 105 is an index level
        const QByteArray screens = qgetenv("NOSTREL_SCREENS");
        if (!screens.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(screens));
            QVERIFY(after.save(QString::fromLocal8Bit(screens) + "/contours_plan_grid.png"));
        }

        // A second run: Escape and the close button on its progress window ask to stop (the
        // window stays while the question is open), and 計算開始 pressed inside the run
        // starts nothing.
        SetContourReplaceQuestion([] { return 2; });
        SetLongLoopPollInterval(0);
        ClearRecordedMessages();
        int pumps = 0;
        bool stayed = false;
        SetHeadlessPumpCallback([&] {
            if (++pumps != 3) return;
            auto* progress = dynamic_cast<CProgressDialog*>(g_progressWnd);
            if (!progress) return;
            QTest::keyClick(progress, Qt::Key_Escape);
            progress->close();
            stayed = progress->isVisible();
            dlg->findChild<QPushButton*>("1132")->click();
        });
        QueueMessageAnswer(msg::kIdYes);
        dlg->findChild<QPushButton*>("1132")->click();
        SetHeadlessPumpCallback(nullptr);
        SetLongLoopPollInterval(100);
        QVERIFY(stayed);
        QCOMPARE(pumps, 3);
        QCOMPARE(RecordedMessages().size(), size_t{2});
        QCOMPARE(QString::fromStdString(RecordedMessages()[0].text),
                 QString::fromUtf8("等高線計算を中止してよろしいですか"));
        QCOMPARE(QString::fromStdString(RecordedMessages()[1].text),
                 QString::fromUtf8("等高線計算を中止しました。"));
        QVERIFY(g_progressWnd == nullptr);

        // The lines are drawn while the progress window still shows, where the stop key is
        // heard; the repaint after the run takes that drawing, and a view moved away and
        // back draws the same from the file. Stopping the drawing hides the lines and says so.
        ClearRecordedMessages();
        SetLongLoopPollInterval(0);
        QStringList captions;
        SetHeadlessPumpCallback([&] {
            if (auto* progress = dynamic_cast<CProgressDialog*>(g_progressWnd))
                if (captions.isEmpty() || captions.back() != progress->windowTitle())
                    captions << progress->windowTitle();
        });
        dlg->findChild<QPushButton*>("1132")->click();
        QVERIFY(captions.contains(QString::fromUtf8("等高線描画中")));
        g_redrawMask = -1;
        const QImage drawnInRun = view->grab().toImage();
        QVERIFY(CountColor(drawnInRun, contour) > 50);
        QCOMPARE(DrawnAfresh(view), drawnInRun);

        // Dense levels, so that the drawing takes more than one block of lines.
        auto* interval = dlg->findChild<QLineEdit*>("1081");
        interval->setText("0.01");
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(interval, &out);
        QCOMPARE(g_contourInterval, 0.01);
        ClearRecordedMessages();
        bool asked = false;
        SetHeadlessPumpCallback([&] {
            auto* progress = dynamic_cast<CProgressDialog*>(g_progressWnd);
            if (asked || !progress || progress->windowTitle() != QString::fromUtf8("等高線描画中"))
                return;
            asked = true;
            QueueMessageAnswer(msg::kIdYes);
            QTest::keyClick(progress, Qt::Key_Escape);
        });
        dlg->findChild<QPushButton*>("1132")->click();
        SetHeadlessPumpCallback(nullptr);
        SetLongLoopPollInterval(100);
        QVERIFY(asked);
        QCOMPARE(RecordedMessages().size(), size_t{2});
        QCOMPARE(QString::fromStdString(RecordedMessages()[0].text),
                 QString::fromUtf8("等高線の描画を中止してよろしいですか"));
        QVERIFY(QString::fromStdString(RecordedMessages()[1].text)
                    .startsWith(QString::fromUtf8("等高線計算終了\n等高線の描画を中止しました。")));
        QCOMPARE(g_showDrawingContours, 0);
        g_redrawMask = -1;
        const QImage stopped = view->grab().toImage();
        QCOMPARE(CountColor(stopped, contour) + CountColor(stopped, indexContour), 0);

        // The command again closes the dialog.
        frame->ExecuteCommand(cmd::kContour);
        QVERIFY(!IsToolWindowOpen(ToolWindow::kContourCalc));
    }

    // A dense run's lines do not hold up the wheel: its paint shows the view at once and the
    // lines follow between events, ending as the view drawn with the lines within the paint;
    // another wheel step meanwhile starts them over, and Escape stops them. In plan and in
    // the bird's-eye view.
    void denseLinesFollowTheWheelStepsWithoutHoldingThemUp() {
        ui_driver::MainWindow w;
        QVERIFY(ui_driver::Start(w));
        CMainFrame* frame = w.frame;
        CPelmo_3DView* view = w.view;
        ui_driver::OpenFile(frame, TestData("plan_grid.RND"));
        QCOMPARE(g_pointCount, 9);
        g_colorBandOn = 0;
        frame->ExecuteCommand(kShowAll);
        frame->ExecuteCommand(cmd::kContour);
        auto* dlg = dynamic_cast<CContourCalcDlg*>(GetToolWindow(ToolWindow::kContourCalc));
        QVERIFY(dlg);
        auto* interval = dlg->findChild<QLineEdit*>("1081");
        interval->setText("0.05");
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(interval, &out);
        ClearRecordedMessages();
        dlg->findChild<QPushButton*>("1132")->click();
        QCOMPARE(QString::fromStdString(RecordedMessages().back().text),
                 QString::fromUtf8("等高線計算終了"));
        frame->ExecuteCommand(cmd::kContour);
        const QRgb contour = Rgb(g_colorTable[50]);
        const QRgb indexContour = Rgb(g_colorTable[51]);
        auto lines = [&](const QImage& image) {
            return CountColor(image, contour) + CountColor(image, indexContour);
        };
        // The view as the paint draws it with every line, the file read within the paint.
        auto drawnInPaint = [&] {
            SetContourDrawingWaitBytes(INT64_MAX);
            const QImage image = DrawnAfresh(view);
            SetContourDrawingWaitBytes(0);
            return image;
        };
        auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(200, 150), view->mapToGlobal(QPointF(200, 150)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(view, &event);
        };
        SetStatusText("prompt");
        SetContourDrawingWaitBytes(0);
        for (const int birdsEye : {0, 1}) {
            if (birdsEye) {
                frame->ExecuteCommand(kBirdsEyeSwitch);
                QVERIFY(g_birdsEyeOn != 0);
                QTRY_VERIFY(!IsDrawingContours());
            }
            // Other layers of the view may share the contours' colours.
            auto withoutLines = [&] {
                g_showDrawingContours = 0;
                g_redrawMask = -1;
                const int n = lines(view->grab().toImage());
                g_showDrawingContours = -1;
                return n;
            };
            const double scale = g_viewScale;
            wheel(120);
            QVERIFY(IsDrawingContours());
            QCOMPARE(lines(view->grab().toImage()), withoutLines());
            // A second step before the lines are in.
            wheel(120);
            QVERIFY(birdsEye || g_viewScale != scale);
            QTRY_VERIFY(!IsDrawingContours());
            g_redrawMask = -1;
            const QImage followed = view->grab().toImage();
            QVERIFY(lines(followed) > 50);
            QCOMPARE(followed, drawnInPaint());
            QCOMPARE(QString::fromStdString(StatusText()), QString("prompt"));

            wheel(-120);
            QVERIFY(IsDrawingContours());
            QTest::keyClick(view, Qt::Key_Escape);
            QVERIFY(!IsDrawingContours());
            QTest::qWait(50);
            QCOMPARE(lines(view->grab().toImage()), withoutLines());
            QVERIFY(!IsDrawingContours());
            wheel(120);
            QVERIFY(IsDrawingContours());
            QTRY_VERIFY(!IsDrawingContours());
        }
        SetContourDrawingWaitBytes(kContourDrawingWaitBytes);
    }

    // A main interval so large that five of it lie beyond the doubles: the index interval
    // stays a number, so the contours computed with it are saved with parameters that the
    // document reads back (an index interval of infinity once made it refuse them).
    void aHugeMainIntervalKeepsItsIndexIntervalANumber() {
        ui_driver::MainWindow w;
        QVERIFY(ui_driver::Start(w));
        const fs::path folder = fs::path(m_root.path().toStdString()) / "huge_interval";
        fs::create_directories(folder);
        for (const char* name : {"plan_grid.RND", "plan_grid.TRI", "plan_grid.BND"})
            fs::copy_file(TestData(name), folder / name, fs::copy_options::overwrite_existing);
        ui_driver::OpenFile(w.frame, folder / "plan_grid.RND");
        QCOMPARE(g_pointCount, 9);
        ui_driver::Choose(w.frame, cmd::kContour);
        auto* dlg = dynamic_cast<CContourCalcDlg*>(GetToolWindow(ToolWindow::kContourCalc));
        QVERIFY(dlg);
        auto* minZ = dlg->findChild<QLineEdit*>("1079");
        auto* interval = dlg->findChild<QLineEdit*>("1081");
        auto* index = dlg->findChild<QLineEdit*>("1082");
        auto typeAndLeave = [](QLineEdit* box, const QString& text) {
            box->setText(text);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(box, &out);
        };
        typeAndLeave(minZ, "102");
        // Beside the largest interval whose five fit, and beyond it.
        for (const char* typed : {"3.5e307", "3.59e307", "3.6e307", "1e308", "1.7976931348623157e308"}) {
            ClearRecordedMessages();
            typeAndLeave(interval, typed);
            const double main = QString(typed).toDouble();
            QCOMPARE(g_contourInterval, main);
            bool ok = false;
            const double shown = index->text().trimmed().toDouble(&ok);
            QVERIFY2(ok && std::isfinite(shown), qPrintable(QString("%1: %2").arg(typed, index->text())));
            QVERIFY2(std::isfinite(g_indexContourInterval) && g_indexContourInterval >= main, typed);
        }

        // Computed, saved, and the document opened again.
        typeAndLeave(interval, "1e308");
        SetContourReplaceQuestion([] { return 2; });
        ClearRecordedMessages();
        dlg->findChild<QPushButton*>("1132")->click();
        QCOMPARE(g_drawingContoursLoaded, -1);
        ui_driver::Choose(w.frame, cmd::kFileSave);
        const fs::path ct2 = folder / "plan_grid.CT2";
        QVERIFY(fs::exists(ct2));
        // Python reads the parameters at the head of the index file.
        std::FILE* p = ::popen(("/usr/bin/python3 -c \"import struct,sys,math;b=open(sys.argv[1],'rb').read(48);"
                                "print(all(math.isfinite(struct.unpack_from('<di',b,12*k)[0]) for k in range(4)))\" " +
                                ct2.string()).c_str(), "r");
        QVERIFY(p);
        char answer[16] = {};
        const size_t n = std::fread(answer, 1, sizeof answer - 1, p);
        QCOMPARE(::pclose(p), 0);
        QCOMPARE(QByteArray(answer, static_cast<int>(n)).trimmed(), QByteArray("True"));
        ClearRecordedMessages();
        ui_driver::OpenFile(w.frame, folder / "plan_grid.RND");
        for (const RecordedMessage& m : RecordedMessages())
            QVERIFY2(m.text.find("正しくない") == std::string::npos, m.text.c_str());
        QCOMPARE(g_contourInterval, 1e308);
        QVERIFY(std::isfinite(g_indexContourInterval));
        CloseToolWindows();
    }

private:
    QTemporaryDir m_root;
};

QTEST_MAIN(ContourUiTest)
#include "contour_uitest.moc"
