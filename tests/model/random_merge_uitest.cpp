// ランダムデータ合成 from its menu item: the dialog (its width checked, turned by the wheel,
// given up by its close box, Escape or the window manager's close), the other file chosen,
// the data appended and the automatic outline offered and run.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QCloseEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "model/document.h"
#include "model/le_bytes.h"
#include "model/terrain_data.h"
#include "model/ui/document_ui.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "../windows/window_test_main.h"

namespace fs = std::filesystem;

namespace {
// Passed by address to RunWindowTest in main; every folder and file the tests write is built under
// this root.
QString g_root;
// Command id handed to frame->Actions() to find the menu item's action that both tests trigger.
constexpr int kRandomMerge = 32864;

// Looks a dialog control up by an objectName equal to its decimal id, for example 1082 becomes
// "1082". A missing control ends the process through qFatal instead of returning null.
template <typename W>
W* Control(QWidget* dialog, int id) {
    W* w = dialog->findChild<W*>(QString::number(id));
    if (!w) qFatal("control %d missing", id);
    return w;
}

// The zero-delay timer fires only once trigger() has entered the dialog's modal event loop, so act
// runs inside that loop. If the dialog is still visible after act, trigger() could never return,
// so the process is ended instead. The QPointer becomes null if act deletes the dialog.
void WhenModal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) qFatal("no modal dialog");
        modal->activateWindow();
        if (!QTest::qWaitForWindowActive(modal)) qWarning("the dialog did not become active");
        act(modal);
        if (modal && modal->isVisible()) qFatal("the dialog stayed open");
    });
}

// Sends a vertical wheel event at local point (5, 5), synchronously, with only an angle delta; 120
// is one notch up and -120 one notch down.
void Wheel(QWidget* w, int delta) {
    QWheelEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}
}  // namespace

class RandomMergeWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Registers the program folder before any application is started by the tests.
    void initTestCase() {
        const fs::path program = fs::path(g_root.toStdString()) / "program";
        fs::create_directories(program);
        SetProgramFolder(program);
    }

    void appendFromTheMenu() {
        CPelmo_3DApp app;
        QVERIFY(Started(app));
        CMainFrame* frame = app.MainFrame();
        int autoOutlineRuns = 0;
        // The counter replaces the real automatic-outline dialog, so a Yes answer can be checked
        // without a second window.
        frame->SetAutoOutlineDialogRunner([&] { ++autoOutlineRuns; });
        LoadNinePoints();

        // The other survey: a 4 x 4 ring around them with a TIN edge.
        const fs::path other = fs::path(g_root.toStdString()) / "other.rnd";
        // The text holds five asterisk header lines, then 16 points Q1 to Q16 at height 5. For
        // example, k = 6 gives x = -10 + 10 * 1 = 0 and y = -10 + 10 * 2 = 10.
        std::string text;
        for (int i = 0; i < 5; ++i) text += "********************\r\n";
        for (int k = 0; k < 16; ++k)
            text += FormatString("Q%-9d%14.4f  %14.4f  %10.3f  0  0  0\r\n", k + 1, -10.0 + 10 * (k / 4),
                                 -10.0 + 10 * (k % 4), 5.0);
        QVERIFY(WriteFileBytes(other, text));
        std::string tri;
        // The values are written little-endian next to other.rnd, under the same base name.
        for (int32_t v : {0, 0, 1, 1, 1, 2, kNoApex, 5}) PutLeI32(tri, v);
        QVERIFY(WriteFileBytes(fs::path(g_root.toStdString()) / "other.TRI", tri));

        ClearRecordedMessages();
        QString shown, afterWheel, afterBack;
        bool openAfterBadText = false, openAfterKeys = false;
        size_t messagesInDialog = 0;
        // In order: "1,5" is rejected with one message and the dialog stays open, and Return and
        // Enter do not close it either. One wheel notch up turns 0 into 1, and two notches down
        // bring it back only to 0.
        WhenModal([&](QWidget* d) {
            auto* width = Control<QLineEdit>(d, 1082);
            shown = width->text();
            width->setText("1,5");
            Control<QAbstractButton>(d, 1232)->click();
            openAfterBadText = d->isVisible();
            messagesInDialog = RecordedMessages().size();
            QTest::keyClick(d, Qt::Key_Return);
            QTest::keyClick(width, Qt::Key_Enter);
            openAfterKeys = d->isVisible();
            width->setText("0");
            Wheel(d, 120);
            afterWheel = width->text();
            Wheel(d, -120);
            Wheel(d, -120);
            afterBack = width->text();
            // The answers must be queued before the click, because the file chooser and both
            // messages are shown from inside that click.
            QueueFileDialogAnswer(other.string());
            QueueMessageAnswer(msg::kIdOk);   // choose the other file
            QueueMessageAnswer(msg::kIdYes);  // run the automatic outline
            Control<QAbstractButton>(d, 1232)->click();
        });
        // Enabled states are refreshed before the check; trigger() returns only after WhenModal's
        // callback has closed the dialog.
        frame->RefreshCommandStates();
        QAction* action = frame->Actions(kRandomMerge).front();
        QVERIFY(action->isEnabled());
        action->trigger();

        QCOMPARE(shown, QString("0"));
        QVERIFY(openAfterBadText);
        QCOMPARE(messagesInDialog, size_t(1));
        QCOMPARE(QString::fromStdString(RecordedMessages()[0].text),
                 QString::fromUtf8("入力できる文字は半角で[0～9][.]です。"));
        QVERIFY(openAfterKeys);
        QCOMPARE(afterWheel, QString("1"));
        QCOMPARE(afterBack, QString("0"));
        // The nine loaded points plus the 16 appended ones give 25.
        QCOMPARE(g_pointCount, 25);
        QCOMPARE(g_tinEdgeCount, 1);
        QCOMPARE(g_tinEdges[1].a, 10);
        // After the merge the outline is expected to be empty, and the Yes answer is expected to
        // have reached the runner exactly once.
        QCOMPARE(g_outline.Count(), 0);
        QCOMPARE(autoOutlineRuns, 1);
        QCOMPARE(QString::fromStdString(RecordedMessages().back().text),
                 QString::fromUtf8("合成終了。自動外周処理を実行しますか？"));
    }

    // Every way of closing the dialog that its window offers gives the command up: no file
    // is asked for and the data stay as they were. Typed widths on both sides of a valid
    // one change nothing of that.
    void closingGivesUp() {
        CPelmo_3DApp app;
        QVERIFY(Started(app));
        CMainFrame* frame = app.MainFrame();
        LoadNinePoints();
        enum Way { kCloseBox, kEscape, kWindowManager };
        // Three ways times three typed widths give nine runs, each from a fresh trigger and a
        // cleared message log.
        for (const Way way : {kCloseBox, kEscape, kWindowManager}) {
            for (const char* typed : {"0", "2.5", "1,5"}) {
                ClearRecordedMessages();
                bool closed = false;
                WhenModal([&](QWidget* d) {
                    // The window manager shows a close box unless the window asks for none.
                    const Qt::WindowFlags flags = d->windowFlags();
                    // Returning here leaves the dialog open, so WhenModal aborts the run.
                    if ((flags & Qt::CustomizeWindowHint) && !(flags & Qt::WindowCloseButtonHint)) return;
                    Control<QLineEdit>(d, 1082)->setText(typed);
                    if (way == kCloseBox) d->close();
                    if (way == kEscape) QTest::keyClick(Control<QLineEdit>(d, 1082), Qt::Key_Escape);
                    if (way == kWindowManager) {
                        // What the window system sends for the close box and Alt+F4.
                        QCloseEvent close;
                        // Sent to the QWindow rather than to the widget, so the close takes the
                        // same route as one coming from the platform.
                        QApplication::sendEvent(d->windowHandle(), &close);
                    }
                    closed = !d->isVisible();
                });
                frame->RefreshCommandStates();
                QVERIFY(frame->Actions(kRandomMerge).front()->isEnabled());
                frame->Actions(kRandomMerge).front()->trigger();
                QVERIFY2(closed, typed);
                // On failure, the first recorded message is shown as the reason.
                QVERIFY2(RecordedMessages().empty(), RecordedMessages().empty() ? "" : RecordedMessages()[0].text.c_str());
                QCOMPARE(g_pointCount, 9);
                QCOMPARE(g_outline.Count(), 4);
            }
        }
    }

private:
    // The document factory must be installed before InitInstance. A false result fails the calling
    // QVERIFY.
    static bool Started(CPelmo_3DApp& app) {
        app.SetDocumentFactory([] { return MakeDocument(); });
        if (!app.InitInstance({})) return false;
        return QTest::qWaitForWindowExposed(app.MainFrame());
    }

    // Loaded: 3 x 3 points in the outline of their corners.
    static void LoadNinePoints() {
        // Points are indexed from 1, so this loop leaves slot 0 untouched. For example, i = 6
        // gives x = 10 * (5 / 3) = 10 and y = 10 * (5 % 3) = 20.
        EnsurePointCapacity(9);
        for (int32_t i = 1; i <= 9; ++i) {
            WritePoints()[i] = RandomPoint{};
            WritePoints()[i].x = 10.0 * ((i - 1) / 3);
            WritePoints()[i].y = 10.0 * ((i - 1) % 3);
            std::snprintf(WritePoints()[i].name, sizeof WritePoints()[i].name, "C%d", i);
        }
        g_pointCount = 9;
        SetPointEndMarker();
        g_pointsPresent = -1;
        g_outline.Reset();
        // Points 1, 3, 9 and 7 sit at (0,0), (0,20), (20,20) and (20,0). Each one is both appended
        // to the outline and flagged as part of it before the outline is closed.
        for (int32_t v : {1, 3, 9, 7}) {
            g_outline.Append(v);
            WritePoints()[v].flags |= kPointFlagOutline;
        }
        g_outline.Close();
    }
};

// The test class and the address of g_root are handed to RunWindowTest.
int main(int argc, char** argv) { return RunWindowTest<RandomMergeWindowTest>(argc, argv, &g_root); }

#include "random_merge_uitest.moc"
