// The main window on a common laptop screen of 1366 x 768: the file menu in one column
// inside the screen, the window and its status bar inside the screen's free area, its
// place and maximised state kept from one run to the next, and message boxes wide enough
// for their title.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>
#include <set>

#include "../support/test_data.h"
#include "../support/ui_driver.h"
#include "../support/laptop_screen.h"
#include "contour/contour_drawing.h"
#include "shell/status_text.h"
#include "shell/tool_windows.h"
#include "shell/ui/recent_files.h"
#include "view/display_flags.h"

namespace {
constexpr QSize kLaptop = laptop::kScreen;

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The file menu's entry on the menu bar.
QAction* FileMenuEntry(CMainFrame* frame) {
    for (QAction* a : frame->menuBar()->actions())
        if (a->menu() && a->menu()->objectName() == QString::fromUtf8("ﾌｧｲﾙ")) return a;
    return nullptr;
}

// The recent-file commands reachable in the menu, directly or one submenu down.
std::set<int> RecentCommands(const QMenu* menu) {
    std::set<int> ids;
    for (QAction* a : menu->actions()) {
        const int id = a->data().toInt();
        // The files' items are numbered; the placeholder of an empty list is not.
        if (a->isVisible() && id >= cmd::kFileRecent && id < cmd::kFileRecent + 4 && a->text().startsWith('&'))
            ids.insert(id);
        if (a->menu() && a->isVisible())
            for (int sub : RecentCommands(a->menu())) ids.insert(sub);
    }
    return ids;
}
}  // namespace

class LaptopScreenTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QApplication::setQuitOnLastWindowClosed(false);
        QFile::remove(QString::fromStdString((SettingsFolder() / "nostrel-voda.conf").string()));
    }

    void theScreenIsALaptops() {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kLaptop);
    }

    // From none to four recent files the file menu opens as one column inside the screen,
    // and every recent file can still be chosen.
    void fileMenuIsOneColumnInsideTheScreen() {
        for (int count = 0; count <= RecentFileList::kSize; ++count) {
            init();
            RecentFileList list;
            for (int i = count; i >= 1; --i)
                list.Add(QString("/home/surveyor/現場データ/2026年度/工区%1/地形測量.RND").arg(i));
            ui_driver::MainWindow w;
            QVERIFY(ui_driver::Start(w));
            QAction* entry = FileMenuEntry(w.frame);
            QVERIFY(entry);
            QTest::mouseClick(w.frame->menuBar(), Qt::LeftButton, {},
                              w.frame->menuBar()->actionGeometry(entry).center());
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            const QRect area = menu->screen()->availableGeometry();
            // Below the menu bar of a window whose title bar lies at the top of the free
            // area: what is left there is the menu's room.
            const int below = area.height() - laptop::kDecoration.top() - w.frame->menuBar()->height();
            QVERIFY2(menu->height() <= below && menu->y() >= area.top(),
                     qPrintable(QString("%1 files: menu %2,%3 %4x%5, %6 px below the menu bar")
                                    .arg(count).arg(menu->x()).arg(menu->y()).arg(menu->width())
                                    .arg(menu->height()).arg(below)));
            std::set<int> columns;
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->isSeparator()) columns.insert(menu->actionGeometry(a).left());
            QVERIFY2(columns.size() == 1, qPrintable(QString("%1 files: %2 columns").arg(count).arg(columns.size())));
            QCOMPARE(static_cast<int>(RecentCommands(menu).size()), count);
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    }

    // The first start fits the free area with the status bar on the screen; the size,
    // place and maximised state a run closes with come back at the next start.
    void placeAndMaximisedStateAreKept() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            ui_driver::MainWindow w;
            QVERIFY(ui_driver::Start(w));
            QTest::qWait(10);
            QVERIFY(area.contains(w.frame->frameGeometry()));
            QVERIFY(area.contains(GlobalRect(w.frame->statusBar())));
            QVERIFY(!w.frame->isMaximized());
            w.frame->showMaximized();
            QTRY_VERIFY(w.frame->isMaximized());
            QVERIFY(w.frame->close());
        }
        {
            ui_driver::MainWindow w;
            QVERIFY(ui_driver::Start(w));
            QVERIFY(w.frame->isMaximized());
            QVERIFY(area.contains(GlobalRect(w.frame->statusBar())));
            w.frame->showNormal();
            QTRY_VERIFY(!w.frame->isMaximized());
            w.frame->setGeometry(140, 90, 900, 560);
            QVERIFY(w.frame->close());
        }
        {
            ui_driver::MainWindow w;
            QVERIFY(ui_driver::Start(w));
            QVERIFY(!w.frame->isMaximized());
            QCOMPARE(w.frame->geometry(), QRect(140, 90, 900, 560));
            // Kept on a larger screen: it comes back inside this one.
            w.frame->setGeometry(1200, 700, 1800, 1000);
            QVERIFY(w.frame->close());
        }
        {
            ui_driver::MainWindow w;
            QVERIFY(ui_driver::Start(w));
            QTest::qWait(10);
            QVERIFY2(area.contains(w.frame->frameGeometry()),
                     qPrintable(QString("%1,%2 %3x%4").arg(w.frame->x()).arg(w.frame->y()).arg(w.frame->width())
                                    .arg(w.frame->height())));
            QVERIFY(area.contains(GlobalRect(w.frame->statusBar())));
        }
    }

    // Dense contour lines drawn between events stop with Escape wherever the focus is in the
    // main window (the toolbar's 縦倍率 box has it after start-up), and the status bar shows
    // the whole "（Escキーで中止）" meanwhile.
    void escapeStopsContourDrawingFromAnyFocus() {
        ui_driver::MainWindow w;
        QVERIFY(ui_driver::Start(w));
        ui_driver::OpenFile(w.frame, TestData("plan_grid.RND"));
        QVERIFY(ui_driver::StartDenseContourDrawing(w.frame));

        // The longest text the drawing shows.
        SetStatusText("等高線描画中 100%（Escキーで中止）");
        QLabel* message = w.frame->StatusPane(0);
        const int needed = message->fontMetrics().horizontalAdvance(message->text());
        QVERIFY2(message->contentsRect().width() >= needed,
                 qPrintable(QString("\"%1\" needs %2 px, the pane has %3").arg(message->text()).arg(needed)
                                .arg(message->contentsRect().width())));
        int step = 120;
        for (const int birdsEye : {0, 1}) {
            if ((g_birdsEyeOn != 0) != (birdsEye != 0)) w.frame->ExecuteCommand(32805);
            QTRY_VERIFY(!IsDrawingContours());
            // Every control of the main window that can hold the focus: the view, and in the
            // bird's-eye view the toolbar's box.
            std::vector<QWidget*> holders;
            for (QWidget* c : w.frame->findChildren<QWidget*>())
                if (c->window() == w.frame && c->isVisible() && c->isEnabled() && c->focusPolicy() != Qt::NoFocus)
                    holders.push_back(c);
            QVERIFY(std::find(holders.begin(), holders.end(), w.view) != holders.end());
            QCOMPARE(std::any_of(holders.begin(), holders.end(), [](QWidget* c) { return c->objectName() == "heightEdit"; }),
                     birdsEye == 1);
            for (QWidget* holder : holders) {
                QWheelEvent wheel(QPointF(200, 150), w.view->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, step),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                step = -step;
                QApplication::sendEvent(w.view, &wheel);
                QVERIFY(IsDrawingContours());
                holder->setFocus();
                QTest::keyClick(holder, Qt::Key_Escape);
                QVERIFY2(!IsDrawingContours(), qPrintable(holder->objectName() + " " + holder->metaObject()->className()));
            }
        }
        SetContourDrawingWaitBytes(kContourDrawingWaitBytes);
    }

    // A message box with a short text (the help command's) is as wide as its title.
    void messageBoxesShowTheirTitle() {
        InstallQtPlatform(*qApp);
        ui_driver::MainWindow w;
        QVERIFY(ui_driver::Start(w));
        int width = 0;
        QString title;
        ui_driver::WhenModal([&](QWidget* box) {
            title = box->windowTitle();
            width = box->frameGeometry().width();
        });
        ui_driver::Choose(w.frame, cmd::kHelpContents);
        QCOMPARE(title, QString("Nostrel-VODA"));
        // The title's text, the window icon before it and the three buttons of a title bar
        // after it, each at least as wide as the bar is high.
        const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const int needed = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) +
                           4 * titleBar;
        QVERIFY2(width >= needed, qPrintable(QString("box %1 px wide, title needs %2").arg(width).arg(needed)));
        SetMessageHandler(nullptr);
    }
};

int main(int argc, char** argv) { return laptop::Run<LaptopScreenTest>(argc, argv); }

#include "laptop_screen_uitest.moc"
