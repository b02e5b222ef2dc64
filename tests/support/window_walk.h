#pragma once
// Walks every window that the menus and toolbars open: each command is chosen in turn on a
// survey with its TIN, a route and its sections, and `visit` sees every window it brings up
// (modal ones while they are up, the others once the command returned), before it is closed.
// The list comes from the menus and toolbars themselves, so a new command's window is
// walked without being named anywhere.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "platform/message_box.h"
#include "route/route_data.h"
#include "section/section_records.h"
#include "shell/tool_windows.h"
#include "volume/mesh_area_tool.h"
#include "volume/mesh_data.h"
#include "ui_driver.h"
#include "test_data.h"

namespace window_walk {

// Commands that end the run or throw the data away for every command after them.
inline bool LeftOut(int id) {
    return id == cmd::kAppExit || id == cmd::kFileNew || id == 32964 ||
           (id >= cmd::kFileRecent && id < cmd::kFileRecent + 16);
}

inline void CollectCommands(const QMenu* menu, std::vector<int>& ids) {
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            CollectCommands(a->menu(), ids);
            continue;
        }
        const int id = a->data().toInt();
        if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
}

// Every command of the menus, then what only a toolbar offers.
inline std::vector<int> Commands(CMainFrame* frame) {
    std::vector<int> ids;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu()) CollectCommands(top->menu(), ids);
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            const int id = a->data().toInt();
            if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
    return ids;
}

// The program's windows other than the main window, its menus and tips.
inline std::vector<QWidget*> OpenWindows(const QWidget* frame) {
    std::vector<QWidget*> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == frame || !w->isVisible() || qobject_cast<QMenu*>(w)) continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) continue;
        open.push_back(w);
    }
    return open;
}

// How the walk names a window: its object name, else its title.
inline QString NameOf(const QWidget* window) {
    return window->objectName().isEmpty() ? window->windowTitle() : window->objectName();
}

// Chooses command `id` and returns the window named `name` that it opened beside the main
// window, or null (nothing then left open).
inline QPointer<QWidget> OpenNamed(CMainFrame* frame, const QString& name, int id) {
    frame->ExecuteCommand(id);
    QTest::qWait(5);
    for (QWidget* open : OpenWindows(frame))
        if (NameOf(open) == name) return open;
    CloseToolWindows();
    return nullptr;
}

// The survey with its TIN, the route and its sections, in `folder` (copied there by
// CopyFixtures).
inline void CopyFixtures(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path data = TestData("");
    for (const char* name : {"plan_grid.RND", "plan_grid.TRI", "plan_grid.BND"})
        fs::copy_file(data / name, folder / name, fs::copy_options::overwrite_existing);
    for (const char* ext : {".ALG", ".RSN", ".RUT", ".YSO"})
        fs::copy_file(data / "route" / (std::string("fixture") + ext), folder / (std::string("route") + ext),
                      fs::copy_options::overwrite_existing);
}

// The program's folder and the fixtures in the test's private folder `dir`, the program
// kept running while its windows open and close; false when the folder could not be made.
inline bool Prepare(const QTemporaryDir& dir, std::filesystem::path& folder) {
    if (!dir.isValid()) return false;
    ui_driver::UseProgramFolderIn(dir.path());
    QApplication::setQuitOnLastWindowClosed(false);
    folder = std::filesystem::path(dir.path().toStdString());
    CopyFixtures(folder);
    return true;
}

inline void Load(CMainFrame* frame, const std::filesystem::path& folder) {
    ui_driver::OpenFile(frame, folder / "plan_grid.RND");
    QueueFileDialogAnswer((folder / "route.ALG").string());
    frame->ExecuteCommand(32772);
    // Sections from the TIN, for the section windows.
    ui_driver::WhenModal([](QWidget* dlg) { ui_driver::Control<QPushButton>(dlg, "1007")->click(); });
    frame->ExecuteCommand(32819);
    ClearRecordedMessages();
}

struct Visit {
    QWidget* window;
    int command;
    bool modal;
};

// Runs `act` (command `id`, 0 for a window that a command opens through the view); `visit`
// sees every window it shows, `closeFailed` each that its close box does not close. Returns
// how many windows it showed.
inline int RunAndVisit(CMainFrame* frame, int id, const std::function<void()>& act,
                       const std::function<void(const Visit&)>& visit,
                       const std::function<void(QWidget*, int)>& closeFailed) {
    int shown = 0;
    std::set<QWidget*> before;
    for (QWidget* window : OpenWindows(frame)) before.insert(window);
    // Modal windows are read once they are up and the event loop has placed them, then
    // closed as their close box would.
    QTimer watch;
    QPointer<QWidget> lastModal;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (modal != lastModal) {
            lastModal = modal;
            return;  // placed on the next turn
        }
        watch.stop();
        visit({modal.data(), id, true});
        watch.start(5);
        if (++shown > 8) qFatal("command %d keeps opening windows", id);
        if (!modal) return;
        modal->close();
        if (modal && modal->isVisible()) {
            closeFailed(modal, id);
            if (auto* dialog = qobject_cast<QDialog*>(modal.data())) dialog->done(QDialog::Rejected);
        }
        lastModal = nullptr;
    });
    watch.start(5);
    act();
    watch.stop();
    QTest::qWait(10);
    for (QWidget* window : OpenWindows(frame)) {
        if (!before.count(window)) ++shown;
        visit({window, id, false});
    }
    for (QWidget* window : OpenWindows(frame)) {
        window->close();
        if (window->isVisible()) closeFailed(window, id);
    }
    CloseToolWindows();
    ClearRecordedMessages();
    return shown;
}

// Chooses every enabled command; `visit` sees each window it shows, `closeFailed` each
// window that its close box does not close. Returns how many commands were chosen.
inline int Walk(CMainFrame* frame, const std::filesystem::path& folder, const std::function<void(const Visit&)>& visit,
                const std::function<void(QWidget*, int)>& closeFailed) {
    Load(frame, folder);
    int chosen = 0;
    auto run = [&](int id) { return RunAndVisit(frame, id, [&] { frame->ExecuteCommand(id); }, visit, closeFailed); };
    for (const int id : Commands(frame)) {
        if (LeftOut(id) || !ui_driver::Enabled(frame, id)) continue;
        ++chosen;
        // A toggle that switched something off opens its window the second time.
        if (run(id) == 0 && ui_driver::Enabled(frame, id)) run(id);
        if (!g_tinPresent || g_ipPointCount == 0) Load(frame, folder);
    }
    // Windows that a command opens through the view: the mesh area, which the mesh tools'
    // drag ends in.
    RunAndVisit(
        frame, 0,
        [] {
            // An area registered over the survey's first point, as the drag leaves it.
            g_meshOriginX = g_pointCount > 0 ? g_points[1].x : 0;
            g_meshOriginY = g_pointCount > 0 ? g_points[1].y : 0;
            g_meshLength = g_meshWidth = 100;
            g_meshPitchLength = g_meshPitchWidth = 10;
            RunMeshAreaDialog();
        },
        visit, closeFailed);
    return chosen;
}

}  // namespace window_walk
