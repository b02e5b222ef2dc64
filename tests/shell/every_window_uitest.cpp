// Every dialog and tool window that the menus and toolbars open, on a 1366 x 768 laptop
// screen: each command is chosen in turn on a survey with its TIN, a route and its sections,
// and every window it brings up must lie, with a title bar and borders, inside the screen's
// free area, be wide enough to show its title and its numbers, and go when its close box is
// pressed. The list comes from the menus and toolbars themselves, so a new command's window
// is checked without being named here.
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <filesystem>
#include <map>
#include <set>

#include "../support/laptop_screen.h"
#include "../support/ui_driver.h"
#include "platform/message_box.h"
#include "route/route_data.h"
#include "section/section_records.h"
#include "shell/tool_windows.h"
#include "view/display_flags.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
// Commands that end the run or throw the data away for every command after them.
const std::set<int> kLeftOut = {cmd::kAppExit, cmd::kFileNew, 32964};

bool IsRecentFile(int id) { return id >= cmd::kFileRecent && id < cmd::kFileRecent + 16; }

void CollectCommands(const QMenu* menu, std::vector<int>& ids) {
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            CollectCommands(a->menu(), ids);
            continue;
        }
        const int id = a->data().toInt();
        if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
}

// The title with the title bar's icon and buttons beside it.
int TitleNeeds(const QWidget* window) {
    const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(window->windowTitle()) +
           3 * bar;
}

// The program's windows other than the main window, its menus and tips.
std::vector<QWidget*> OpenWindows(const QWidget* frame) {
    std::vector<QWidget*> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == frame || !w->isVisible() || qobject_cast<QMenu*>(w)) continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) continue;
        open.push_back(w);
    }
    return open;
}
}  // namespace

class EveryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        UseProgramFolderIn(m_dir.path());
        QApplication::setQuitOnLastWindowClosed(false);
        const fs::path data = fs::path(NOSTREL_SOURCE_DIR) / "tests/data";
        m_folder = fs::path(m_dir.path().toStdString());
        for (const char* name : {"plan_grid.RND", "plan_grid.TRI", "plan_grid.BND"})
            fs::copy_file(data / name, m_folder / name);
        for (const char* ext : {".ALG", ".RSN", ".RUT", ".YSO"})
            fs::copy_file(data / "route" / (std::string("fixture") + ext), m_folder / (std::string("route") + ext));
    }

    void everyWindowFitsTheScreen() {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), laptop::kScreen);
        MainWindow w;
        QVERIFY(Start(w));
        // The survey with its TIN and the route, again whenever a command took them away.
        auto load = [&] {
            OpenFile(w.frame, m_folder / "plan_grid.RND");
            QueueFileDialogAnswer((m_folder / "route.ALG").string());
            w.frame->ExecuteCommand(32772);
            // Sections from the TIN, for the section windows.
            WhenModal([](QWidget* dlg) { Control<QPushButton>(dlg, "1007")->click(); });
            w.frame->ExecuteCommand(32819);
            ClearRecordedMessages();
        };
        load();
        QVERIFY(g_tinPresent && g_ipPointCount > 0);
        QVERIFY(g_hasSections && g_crossSectionCount > 0);

        std::vector<int> ids;
        for (QAction* top : w.frame->menuBar()->actions())
            if (top->menu()) CollectCommands(top->menu(), ids);
        // And what only a toolbar offers.
        for (QToolBar* bar : w.frame->findChildren<QToolBar*>())
            for (QAction* a : bar->actions()) {
                const int id = a->data().toInt();
                if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
            }
        QVERIFY(ids.size() > 200);

        QStringList faults;
        std::set<QString> seen;
        std::set<QString> stayed;
        int chosen = 0;
        auto stays = [&](QWidget* window, int id) {
            if (stayed.insert(window->objectName()).second)
                faults << QString("%1 (command %2): its close box does nothing").arg(window->objectName()).arg(id);
        };
        auto check = [&](QWidget* window, int id) {
            const QString name = window->objectName().isEmpty() ? window->windowTitle() : window->objectName();
            if (!seen.insert(name).second) return;
            QString why;
            if (!laptop::FitsFreeArea(window, &why))
                faults << QString("%1 (command %2, \"%3\"): %4").arg(name).arg(id).arg(window->windowTitle()).arg(why);
            // Every text box shows its whole number (a path may scroll).
            for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
                if (!box->isVisible() || box->text().isEmpty() || box->text().contains('/')) continue;
                const int room = box->contentsRect().width() - 4;
                const int text = box->fontMetrics().horizontalAdvance(box->text());
                if (room < text)
                    faults << QString("%1 (command %2): box %3 shows \"%4\" in %5 px, it needs %6")
                                  .arg(name).arg(id).arg(box->objectName()).arg(box->text()).arg(room).arg(text);
            }
            if (!window->windowTitle().isEmpty() && window->width() < TitleNeeds(window))
                faults << QString("%1 (command %2): %3 px wide, its title \"%4\" needs %5")
                              .arg(name).arg(id).arg(window->width()).arg(window->windowTitle())
                              .arg(TitleNeeds(window));
        };

        // Runs the command; how many windows it showed.
        auto run = [&](int id) {
            int shown = 0;
            std::set<QWidget*> before;
            for (QWidget* window : OpenWindows(w.frame)) before.insert(window);
            // Modal windows are read once they are up and the event loop has placed them,
            // then closed as their close box would.
            QTimer watch;
            QPointer<QWidget> lastModal;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || !modal->isVisible()) return;
                if (modal != lastModal) {
                    lastModal = modal;
                    return;  // placed on the next turn
                }
                check(modal, id);
                if (++shown > 8) qFatal("command %d keeps opening windows", id);
                modal->close();
                if (modal->isVisible()) {
                    stays(modal, id);
                    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
                }
                lastModal = nullptr;
            });
            watch.start(5);
            w.frame->ExecuteCommand(id);
            watch.stop();
            QTest::qWait(10);
            for (QWidget* window : OpenWindows(w.frame)) {
                check(window, id);
                if (!before.count(window)) ++shown;
            }
            for (QWidget* window : OpenWindows(w.frame)) {
                window->close();
                if (window->isVisible()) stays(window, id);
            }
            CloseToolWindows();
            ClearRecordedMessages();
            return shown;
        };
        for (const int id : ids) {
            if (kLeftOut.count(id) || IsRecentFile(id) || !Enabled(w.frame, id)) continue;
            ++chosen;
            // A toggle that switched something off opens its window the second time.
            if (run(id) == 0 && Enabled(w.frame, id)) run(id);
            if (!g_tinPresent || g_ipPointCount == 0) load();
        }
        qInfo("%d commands chosen, %d windows checked", chosen, static_cast<int>(seen.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        // The windows this screen was found to cut, among those checked.
        for (const char* name :
             {"dxf3dOutputDialog", "CColorBandDlg", "ipListDialog", "crossSectionWindow", "vecCreateDialog"})
            QVERIFY2(seen.count(name), name);
        QVERIFY(seen.size() >= 40);
    }

    // 段彩表示 grows when 縞段彩 adds its rows; it moves up rather than past the screen's
    // lower edge, from wherever the user left it.
    void colourBandsGrowUpwards() {
        MainWindow w;
        QVERIFY(Start(w));
        OpenFile(w.frame, m_folder / "plan_grid.RND");
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        for (const int bottomGap : {0, 40, 200}) {
            g_colorBandOn = 0;
            Choose(w.frame, 32786);
            auto* dialog = dynamic_cast<QDialog*>(GetToolWindow(ToolWindow::kColorBand));
            QVERIFY(dialog && dialog->isVisible());
            // Gradient first (the smaller form), placed near the lower edge.
            Control<QRadioButton>(dialog, "1080")->click();
            QTest::qWait(10);
            dialog->move(dialog->x(), std::max(area.top() + laptop::kDecoration.top(),
                                               area.bottom() - bottomGap - laptop::FrameOf(dialog).height()));
            QTest::qWait(10);
            const int before = dialog->height();
            Control<QRadioButton>(dialog, "1079")->click();
            QTest::qWait(10);
            QString why;
            QVERIFY2(laptop::FitsFreeArea(dialog, &why), qPrintable(QString("gap %1: %2").arg(bottomGap).arg(why)));
            QVERIFY(dialog->height() >= before);
            CloseToolWindows();
        }
    }

    // Enter in the file name of ３Ｄ-ＤＸＦ出力 presses 出力.
    void dxfOutputByEnter() {
        MainWindow w;
        QVERIFY(Start(w));
        OpenFile(w.frame, m_folder / "plan_grid.RND");
        const fs::path out = m_folder / "enter.DXF";
        bool closed = false;
        WhenModal("dxf3dOutputDialog", [&](QWidget* d) {
            auto* path = Control<QLineEdit>(d, "1167");
            path->setFocus();
            path->setText(QString::fromStdString(out.string()));
            QTest::keyClick(path, Qt::Key_Return);
            closed = !d->isVisible();
        });
        Choose(w.frame, 32849);
        QVERIFY(closed);
        QVERIFY(fs::exists(out));
    }

private:
    QTemporaryDir m_dir;
    fs::path m_folder;
};

int main(int argc, char** argv) { return laptop::Run<EveryWindowTest>(argc, argv); }

#include "every_window_uitest.moc"
