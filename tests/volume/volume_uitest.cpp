// The TIN volume and area windows from the menu: the datum volume window, the area
// commands with their digits dialog, and the TIN volume dialog against a base TIN, whose
// regions the view draws.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "../support/test_data.h"
#include "model/document.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/text_io.h"
#include "model/tri_file.h"
#include "model/rnd_file.h"
#include "model/ui/document_ui.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "shell/tool_windows.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "view/ui/pelmo_3d_view.h"
#include "view/view_state.h"
#include "volume/tin_to_tin.h"
#include "volume/ui/volume_dialogs.h"

namespace fs = std::filesystem;

namespace {
bool Enabled(CMainFrame* frame, int id) {
    frame->RefreshCommandStates();
    const auto actions = frame->Actions(id);
    return !actions.empty() && actions.front()->isEnabled();
}

// Clicks a button of the next modal dialog once it shows.
void ClickInNextModal(const char* button) {
    QTimer::singleShot(0, [button] {
        if (QWidget* w = QApplication::activeModalWidget())
            if (auto* b = w->findChild<QPushButton*>(button)) b->click();
    });
}

int CountColor(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == color;
    return n;
}
// The survey's points raised by 1 m, with their TIN, as base.RND and base.TRI in `folder`:
// the base of a TIN volume run against the survey.
bool WriteRaisedBase(const fs::path& folder) {
    fs::create_directories(folder);
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].z += 1;
    const bool written = WriteRndFile((folder / "base.RND").string(), nullptr) && WriteTriFile(folder / "base.RND") == 0;
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].z -= 1;
    return written;
}

// The survey opened in `app` and its TIN volume window against the survey raised in
// `folder`, the minus regions chosen; null when a step failed.
CTinVolumeDlg* OpenTinVolumeOnRaisedBase(CPelmo_3DApp& app, const fs::path& folder) {
    if (!app.InitInstance({})) return nullptr;
    CMainFrame* frame = app.MainFrame();
    if (!QTest::qWaitForWindowExposed(frame)) return nullptr;
    QueueFileDialogAnswer(TestData("plan_grid.RND").string());
    frame->ExecuteCommand(57601);
    if (g_tinPresent == 0 || !WriteRaisedBase(folder)) return nullptr;
    frame->ExecuteCommand(33076);
    auto* dlg = dynamic_cast<CTinVolumeDlg*>(GetToolWindow(ToolWindow::kTinVolume));
    if (!dlg || !QTest::qWaitForWindowExposed(dlg)) return nullptr;
    QueueFileDialogAnswer((folder / "base.TRI").string());
    dlg->findChild<QPushButton*>("1049")->click();
    dlg->findChild<QRadioButton*>("1087")->click();
    return dlg;
}
}  // namespace

class VolumeUiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        const fs::path program = fs::path(m_root.path().toStdString()) / "program";
        fs::create_directories(program);
        SetProgramFolder(program);
    }

    // The datum window's DL, lowest and highest elevations a hair below zero show as zero
    // without a sign; one just past half a millimetre keeps it.
    void datumWindowElevationsNearZeroShowNoSignedZero() {
        const double zMin = g_pointZMin, zMax = g_pointZMax;
        const struct {
            double z;
            const char* shown;
        } cases[] = {{-0.0, "   0.000"}, {-1e-15, "   0.000"}, {-0.0004, "   0.000"}, {0.0004, "   0.000"},
                     {-0.00049999999999999, "   0.000"}, {-0.0006, "  -0.001"}};
        for (const auto& c : cases) {
            g_pointZMin = g_pointZMax = c.z;
            auto* vol = new CVolCalc2(nullptr);
            QCOMPARE(vol->findChild<QLineEdit*>("1011")->text(), QString(c.shown));
            QCOMPARE(vol->findChild<QLabel*>("1183")->text(), QString(c.shown) + "m");
            QCOMPARE(vol->findChild<QLabel*>("1184")->text(), QString(c.shown) + "m");
            delete vol;
        }
        g_pointZMin = zMin;
        g_pointZMax = zMax;
    }

    // The datum window without a TIN: 計算 and 計算リストを出力 each say so, show no result
    // and ask for no file.
    void datumWindowWithoutATinSaysSo() {
        InitDataModel();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
        auto* vol = new CVolCalc2(nullptr);
        vol->findChild<QPushButton*>("1")->click();
        QVERIFY(!vol->findChild<QPlainTextEdit*>("1113")->isVisible());
        vol->findChild<QPushButton*>("1115")->click();
        QCOMPARE(RecordedMessages().size(), size_t{2});
        for (const auto& m : RecordedMessages())
            QCOMPARE(QString::fromStdString(m.text), QString::fromUtf8("三角網が計算されていません"));
        QVERIFY(RecordedFileDialogs().empty());
        delete vol;
        ClearRecordedMessages();
    }

    // The list of the datum window is of the DL and digits the window shows: before the
    // first 計算 (the lowest height 10.0004 shows as 10.000), after the field was edited
    // without 計算, and after the digits were changed. The plane z = z0 + 0.002 x + 0.001 y
    // over the 1000 m square: CA + BA = 1e6 (z0 + 1.5 - DL).
    void datumReportIsOfTheShownDlAndDigits() {
        InitDataModel();
        const double z0 = 10.0004;
        const auto plane = [&](double x, double y) { return z0 + 0.002 * x + 0.001 * y; };
        const double xs[4] = {0, 1000, 1000, 0}, ys[4] = {0, 0, 1000, 1000};
        QCOMPARE(EnsurePointCapacity(4), 0);
        for (int k = 0; k < 4; ++k) {
            RandomPoint& p = WritePoints()[k + 1];
            p = RandomPoint{};
            p.x = xs[k];
            p.y = ys[k];
            p.z = plane(xs[k], ys[k]);
        }
        g_pointCount = 4;
        SetPointEndMarker();
        g_pointsPresent = -1;
        // The triangles 1 2 3 and 1 3 4, one record an edge with the apex on its left.
        const TinEdge edges[] = {{1, 2, kNoApex, 3, 0}, {2, 3, kNoApex, 1, 0}, {1, 3, 2, 4, 0},
                                 {3, 4, kNoApex, 1, 0}, {4, 1, kNoApex, 3, 0}};
        QCOMPARE(EnsureTinEdgeCapacity(5), 0);
        for (const TinEdge& e : edges) WriteTinEdges()[++g_tinEdgeCount] = e;
        SetTinEndRecord();
        g_tinPresent = -1;
        g_pointZMin = z0;
        g_pointZMax = plane(1000, 1000);
        const fs::path folder = fs::path(m_root.path().toStdString()) / "datum_report";
        fs::create_directories(folder);
        auto* vol = new CVolCalc2(nullptr);
        QCOMPARE(vol->findChild<QLineEdit*>("1011")->text(), QString("  10.000"));
        const struct {
            const char* typed;  // null: as the window opened
            const char* digits;
            const char* dl;
            const char* total;
        } cases[] = {{nullptr, nullptr, "  DL=10.000", "合計 =1500400.0\r\n"},
                     {"11.5", nullptr, "  DL=11.500", "合計 =400.0\r\n"},
                     {"11.5", "1082", "  DL=11.500", "合計 =400.000\r\n"},
                     {"11.4996", "1080", "  DL=11.500", "合計 =800.00\r\n"}};
        int n = 0;
        for (const auto& c : cases) {
            if (c.typed) vol->findChild<QLineEdit*>("1011")->setText(c.typed);
            if (c.digits) vol->findChild<QRadioButton*>(c.digits)->setChecked(true);
            const fs::path path = folder / ("list" + std::to_string(++n) + ".TXT");
            QueueFileDialogAnswer(path.string());
            vol->findChild<QPushButton*>("1115")->click();
            std::string bytes;
            QVERIFY(ReadFileBytes(path, bytes));
            const QString text = QString::fromStdString(Cp932ToUtf8(bytes));
            QVERIFY2(text.contains(QString::fromUtf8(c.dl) + "\r\n"), qPrintable(text));
            QVERIFY2(text.contains(QString::fromUtf8(c.total)), qPrintable(text));
        }
        delete vol;
        ReleaseDataModel();
        InitDataModel();
    }

    void volumeWindowsFromTheMenu() {
        CPelmo_3DApp app;
        app.SetDocumentFactory([] { return MakeDocument(); });
        QVERIFY(app.InitInstance({}));
        CMainFrame* frame = app.MainFrame();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // Always enabled; without a TIN the TIN volume finds no region.
        QVERIFY(Enabled(frame, 32851));
        QVERIFY(Enabled(frame, 33076));

        QueueFileDialogAnswer((TestData("plan_grid.RND")).string());
        frame->ExecuteCommand(57601);
        QVERIFY(g_tinPresent != 0);

        // 体積計算: the window with the lowest elevation as DL.
        QVERIFY(Enabled(frame, 32851));
        frame->ExecuteCommand(32851);
        auto* vol = dynamic_cast<CVolCalc2*>(GetToolWindow(ToolWindow::kVolume));
        QVERIFY(vol);
        auto* result = vol->findChild<QPlainTextEdit*>("1113");
        QVERIFY(!result->isVisible());
        vol->findChild<QLineEdit*>("1011")->setText("0");
        vol->findChild<QPushButton*>("1")->click();
        QVERIFY(result->isVisible());
        QVERIFY(result->toPlainText().contains(QString::fromUtf8("CA体積")));
        // A DL that is no number is refused with a message.
        ClearRecordedMessages();
        vol->findChild<QLineEdit*>("1011")->setText("x");
        vol->findChild<QPushButton*>("1")->click();
        QCOMPARE(RecordedMessages().size(), size_t{1});
        vol->findChild<QPushButton*>("2")->click();
        QVERIFY(!IsToolWindowOpen(ToolWindow::kVolume));

        // 水平面積計算: no report, the digits dialog, the result box.
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdNo);
        ClickInNextModal("1");
        frame->ExecuteCommand(32871);
        QCOMPARE(RecordedMessages().size(), size_t{2});
        QVERIFY(QString::fromStdString(RecordedMessages()[1].text).startsWith(QString::fromUtf8("水平面積[")));
        QCOMPARE(QString::fromStdString(RecordedMessages()[1].caption), QString::fromUtf8("水平面積計算終了"));
        // Cancelled digits dialog: nothing computed.
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdNo);
        ClickInNextModal("2");
        frame->ExecuteCommand(32870);
        QCOMPARE(RecordedMessages().size(), size_t{1});

        // 三角網体積計算 against the same TIN raised by 1 m as the base, minus regions.
        const fs::path folder = fs::path(m_root.path().toStdString()) / "base";
        QVERIFY(WriteRaisedBase(folder));

        QVERIFY(Enabled(frame, 33076));
        frame->ExecuteCommand(33076);
        auto* dlg = dynamic_cast<CTinVolumeDlg*>(GetToolWindow(ToolWindow::kTinVolume));
        QVERIFY(dlg);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QVERIFY(!dlg->findChild<QPushButton*>("1")->isEnabled());
        QueueFileDialogAnswer((folder / "base.TRI").string());
        dlg->findChild<QPushButton*>("1049")->click();
        QCOMPARE(dlg->findChild<QLabel*>("1050")->text(), QString("---"));
        QVERIFY(dlg->findChild<QPushButton*>("1")->isEnabled());
        dlg->findChild<QRadioButton*>("1087")->click();
        QCOMPARE(dlg->State().request.regionMode, 2);
        dlg->findChild<QComboBox*>("1063")->setCurrentIndex(0);
        auto* view = qobject_cast<CPelmo_3DView*>(frame->ViewWidget());
        QVERIFY(view);
        const int redBefore = CountColor(view->grab().toImage(), qRgb(255, 0, 0));
        dlg->findChild<QPushButton*>("1")->click();
        const QString text = dlg->findChild<QLabel*>("1050")->text();
        QVERIFY2(text.contains(QString::fromUtf8("－体積[")), qPrintable(text));
        QVERIFY(dlg->State().regionRecordCount > 0);
        QVERIFY(dlg->findChild<QPushButton*>("1114")->isEnabled());
        const std::string regionPath = dlg->State().regionPath;
        QVERIFY(fs::exists(regionPath));

        // The view draws the minus regions red.
        QVERIFY(CountColor(view->grab().toImage(), qRgb(255, 0, 0)) > redBefore + 20);

        // The list, then the command again closes the dialog and removes the region file.
        QueueFileDialogAnswer((folder / "list.TXT").string());
        dlg->findChild<QPushButton*>("1114")->click();
        QVERIFY(fs::exists(folder / "list.TXT"));
        frame->ExecuteCommand(33076);
        QVERIFY(!IsToolWindowOpen(ToolWindow::kTinVolume));
        QTest::qWait(10);
        QVERIFY(!fs::exists(regionPath));
    }

    // The TIN volume run passes messages on from inside the window's own 計算開始: its
    // 閉じる clicked then (and the window's deletion handed on, as a nested event loop
    // does) stops the run, its result saying so, and the window stays until the run has
    // returned instead of going with the run's state in it. Afterwards it closes.
    void tinVolumeWindowClosedWhileItsRunPollsStopsTheRun() {
        CPelmo_3DApp app;
        app.SetDocumentFactory([] { return MakeDocument(); });
        const fs::path folder = fs::path(m_root.path().toStdString()) / "closed";
        QPointer<CTinVolumeDlg> dlg = OpenTinVolumeOnRaisedBase(app, folder);
        QVERIFY(dlg);
        bool clicked = false;
        SetTinVolumeRepaintHook([&] {
            if (clicked || !dlg) return;
            clicked = true;
            dlg->findChild<QPushButton*>("2")->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        SetLongLoopPollInterval(0);
        dlg->findChild<QPushButton*>("1")->click();
        SetLongLoopPollInterval(100);
        SetTinVolumeRepaintHook([] { InvalidateAndUpdateView(); });
        QVERIFY(clicked);
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->findChild<QLabel*>("1050")->text(), QString("ESC-Key Break"));
        QVERIFY(!IsProgressWindowOpen());
        dlg->findChild<QPushButton*>("2")->click();
        QTRY_VERIFY(!dlg);
        QVERIFY(!IsToolWindowOpen(ToolWindow::kTinVolume));
    }

    // The run reads the options and writes the region file: the region mode's 作成しない
    // (and the other radios) clicked while it polls change nothing, so the minus regions
    // still come out and can be saved; after the run the radios take clicks again.
    void tinVolumeOptionsHeldWhileItsRunPolls() {
        CPelmo_3DApp app;
        app.SetDocumentFactory([] { return MakeDocument(); });
        const fs::path folder = fs::path(m_root.path().toStdString()) / "held";
        QPointer<CTinVolumeDlg> dlg = OpenTinVolumeOnRaisedBase(app, folder);
        QVERIFY(dlg);
        const TinVolumeRequest before = dlg->State().request;
        bool clicked = false;
        SetTinVolumeRepaintHook([&] {
            if (clicked || !dlg) return;
            clicked = true;
            for (const char* id : {"1085", "1086", "1079", "1080", "1082", "1083", "1084", "1081"})
                dlg->findChild<QRadioButton*>(id)->click();
        });
        SetLongLoopPollInterval(0);
        dlg->findChild<QPushButton*>("1")->click();
        SetLongLoopPollInterval(100);
        SetTinVolumeRepaintHook([] { InvalidateAndUpdateView(); });
        QVERIFY(clicked);
        const QString text = dlg->findChild<QLabel*>("1050")->text();
        QVERIFY2(text.contains(QString::fromUtf8("－体積[")), qPrintable(text));
        QCOMPARE(dlg->State().request.regionMode, 2);
        QCOMPARE(dlg->State().request.baseHoleOption, before.baseHoleOption);
        QCOMPARE(dlg->State().request.currentHoleOption, before.currentHoleOption);
        QVERIFY(dlg->findChild<QRadioButton*>("1087")->isChecked());
        QVERIFY(dlg->State().regionRecordCount > 0);
        QVERIFY(fs::exists(dlg->State().regionPath));
        QVERIFY(fs::file_size(dlg->State().regionPath) > 0);
        QVERIFY(dlg->findChild<QPushButton*>("1114")->isEnabled());
        QueueFileDialogAnswer((folder / "list.TXT").string());
        dlg->findChild<QPushButton*>("1114")->click();
        QVERIFY(fs::exists(folder / "list.TXT"));
        QVERIFY(fs::file_size(folder / "list.TXT") > 0);

        dlg->findChild<QRadioButton*>("1085")->click();
        QCOMPARE(dlg->State().request.regionMode, 0);
        dlg->findChild<QPushButton*>("2")->click();
        QTRY_VERIFY(!dlg);
    }

private:
    QTemporaryDir m_root;
};

QTEST_MAIN(VolumeUiTest)
#include "volume_uitest.moc"
