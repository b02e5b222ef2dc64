/*
 * The program's main window. It builds menus, toolbars, mode toolbars and status panes from the
 * shared command tables, and sends every command through m_router to the view, document, frame and
 * application targets. Actions' enabled and checked states follow the router. The constructor
 * hooks the core's callbacks to this window, and the destructor clears them so none outlives it.
 * Commands, ticks, host requests and backup saves that arrive during a long operation wait for its
 * end through RunWhenIdle.
 */
#include "shell/ui/main_frame.h"

#include <algorithm>
#include <vector>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QWheelEvent>

#include "contour/contour_dialog.h"
#include "contour/elevation_table.h"
#include "contour/ui/contour_calc_dialog.h"
#include "contour/ui/slice_table_windows.h"
#include "image/ui/image_list_dialog.h"
#include "model/auto_outline.h"
#include "model/duplicate_points.h"
#include "dxf/ui/dxf_info_dialog.h"
#include "dxf/ui/vector_editor_dialog.h"
#include "dxf/dxf_commands.h"
#include "dxf/ui/dxf3d_output_dialog.h"
#include "dxf/ui/dxf_position_dialog.h"
#include "image/ui/dxf_to_image_dialog.h"
#include "image/ui/image_placement_dialog.h"
#include "image/ui/point_colour_dialog.h"
#include "image/ui/raster_trace_dialog.h"
#include "model/hole_commands.h"
#include "model/tin_edit.h"
#include "model/tin_calc_command.h"
#include "image/image_command.h"
#include "model/document.h"
#include "model/ui/auto_outline_dialog.h"
#include "model/ui/random_merge_dialog.h"
#include "model/bridge_tunnel.h"
#include "model/ui/duplicate_check_dialog.h"
#include "model/ui/hole_dialogs.h"
#include "model/ui/progress_window.h"
#include "model/ui/terrain_edit_commands.h"
#include "exchange/ui/gsi_xml_dialog.h"
#include "exchange/ui/import_dialog.h"
#include "exchange/ui/map_import_dialogs.h"
#include "exchange/ui/sima_out_dialog.h"
#include "exchange/ui/sunmap_out_dialog.h"
#include "exchange/ui/text_output_commands.h"
#include "model/ui/zone_select_dialog.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/window_state.h"
#include "pointedit/area_edit_commands.h"
#include "pointedit/point_list_command.h"
#include "pointedit/point_gen_commands.h"
#include "pointedit/ui/area_edit_dialogs.h"
#include "pointedit/ui/batch_edit_dialogs.h"
#include "pointedit/ui/dup_point_select_dialog.h"
#include "pointedit/ui/line_number_dialog.h"
#include "pointedit/ui/point_input_dialogs.h"
#include "pointedit/ui/point_list_dialog.h"
#include "route/curve_list_dialog.h"
#include "pointedit/ui/point_gen_dialogs.h"
#include "contour/ui/slice_line_dialogs.h"
#include "route/route_calc_dialog.h"
#include "route/ui/curve_list_dialog.h"
#include "route/ui/route_calc_dialog.h"
#include "route/ui/route_windows.h"
#include "analysis/flow_tool.h"
#include "analysis/ui/arbitrary_elevation_dialog.h"
#include "analysis/ui/flow_dialog.h"
#include "analysis/ui/point_section_settings_dialog.h"
#include "analysis/ui/tunnel_window.h"
#include "analysis/ui/sag_curve_windows.h"
#include "analysis/ui/visibility_dialog.h"
#include "analysis/ui/water_level_dialog.h"
#include "analysis/visibility_tool.h"
#include "analysis/water_level.h"
#include "section/earthwork_command.h"
#include "section/section_calc_command.h"
#include "section/section_files_command.h"
#include "section/ui/cross_section_window.h"
#include "section/ui/earthwork_dialogs.h"
#include "section/ui/long_section_window.h"
#include "section/ui/section_calc_dialog.h"
#include "section/ui/section_random_output_dialog.h"
#include "section/ui/section_shift_window.h"
#include "shell/backup_reminder.h"
#include "shell/frame_timer.h"
#include "shell/height_scale.h"
#include "shell/mode_toolbars.h"
#include "shell/settings_file.h"
#include "shell/sibling_programs.h"
#include "shell/status_bar.h"
#include "shell/status_text.h"
#include "shell/tool_commands.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "shell/ui/backup_reminder_dialog.h"
#include "shell/ui/highlight_toolbar.h"
#include "shell/ui/long_work_escape.h"
#include "shell/ui/mouse_info.h"
#include "shell/ui/recent_files.h"
#include "shell/ui/screen_fit.h"
#include "shell/ui/plotter_file_dialog.h"
#include "shell/ui/section_drawing_choice_dialog.h"
#include "shell/plotter_file_command.h"
#include "shell/host_channel.h"
#include "shell/ui/setting_dialog.h"
#include "shell/ui/toolbar_icons.h"
#include "shell/work_folder.h"
#include "view/color_band_command.h"
#include "view/color_band_file.h"
#include "view/cursor_state.h"
#include "view/palette.h"
#include "view/stroke_font.h"
#include "view/ui/color_band_dialog.h"
#include "view/ui/color_dialog.h"
#include "view/display_settings.h"
#include "view/ui/display_settings_dialogs.h"
#include "view/ui/grid_interval_dialog.h"
#include "view/ui/light_source_dialog.h"
#include "view/ui/text_flag_dialog.h"
#include "view/viewer_link.h"
#include "view/ui/pelmo_3d_view.h"
#include "view/view_state.h"
#include "volume/mesh_files.h"
#include "volume/mesh_from_tin.h"
#include "volume/ui/mesh_dialogs.h"
#include "volume/ui/mesh_volume_dialog.h"
#include "volume/ui/mesh_elevation_dialog.h"
#include "volume/ui/volume_dialogs.h"

// Shared with the reminder window, which clears it when destroyed; null while no reminder is open.
QPointer<CBackup_MSG> g_backupReminderDlg;

namespace {
// A 0 entry puts a separator on the bar.
constexpr int kMainToolBarIds[] = {32790, 32775, 32779, 32789, 32800, 32776, 0,    32805,
                                   32778, 32777, 32780, 32781, 32782, 32961, 32814};
constexpr int kDisplayToolBarIds[] = {32789, 32779, 32790, 32775, 32800, 32776, 32885, 32792, 32793,
                                      32797, 32771, 32854, 32786, 32974, 32966, 32979, 32844};
constexpr int kDisplayMenuToolBarIds[] = {
    32789, 32779, 32790, 32775, 32800, 32776, 32885, 32792, 32793, 32794, 32797, 32771, 32876,
    32783, 32784, 32824, 32785, 32798, 32894, 32854, 32866, 32873, 32786, 32970, 32974};

// Status panes in their order on the bar, each as wide as the widest text it shows: panes
// sized by a count of digit widths left the message pane too little room on a laptop screen
// for "等高線描画中 100%（Escキーで中止）".
struct PaneSpec {
    int id;
    std::initializer_list<const char*> widest;
};
// X and Y, the two sizes, distance and azimuth show alike and are alike wide; a number too
// long for these is shown with an exponent (StatusPaneText).
constexpr auto kCursorTexts = {"X : -9999999.999", "Y : -9999999.999", "B:-135°59′59.9999″", "L:-135°59′59.9999″"};
constexpr auto kSizeTexts = {"横: 9999999.999m", "縦: 9999999.999m"};
constexpr auto kMeasureTexts = {"距離: 9999999.999", "方位: 359.9999"};
// Pane 0 is the stretching message pane; the others are fixed width. For example, panes 102 and
// 103 are each as wide as the widest of the four cursor texts, and pane 107 is one space wide plus
// padding.
const PaneSpec kPanes[] = {{0, {}},           {102, kCursorTexts}, {103, kCursorTexts},
                           {108, kMeasureTexts}, {109, kMeasureTexts}, {107, {" "}},
                           {104, kSizeTexts},  {105, kSizeTexts},   {106, {" 999,999,999 点"}}};

QString PlainText(const char* text) {
    QString s = QString::fromUtf8(text);
    // Drops the & mnemonic markers, for tooltips and buttons that show the text as it is.
    s.remove('&');
    return s;
}

// Keeps the & markers, so menu items get their mnemonic keys.
QString MenuText(const char* text) { return QString::fromUtf8(text); }

// A menu taller than the screen scrolls in one column instead of breaking into columns
// that cover the title bar.
class ScrollingMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // Every other hint comes from the underlying style.
        if (hint == SH_Menu_Scrollable) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};
}  // namespace

CMainFrame::CMainFrame(CommandTarget* application, QWidget* parent)
    : QMainWindow(parent), m_application(application) {
    setObjectName(QString::fromLatin1(kMainWindowClassName));
    setWindowIcon(ProgramIcon());
    // The update rules of frame commands read the current conditions, with the toolbar state that
    // Conditions() adds.
    m_frameCommands.SetConditionSource([this] { return Conditions(); });
    // No view or document yet; SetView and SetDocument fill those in later.
    m_router.SetTargets(nullptr, nullptr, &m_frameCommands, m_application);

    // As large as the screen's free area allows with the window manager's frame around it;
    // the program then puts it where it was last closed.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        PlaceInFreeArea(this);
        SetScreenSize(screen->geometry().width(), screen->geometry().height());
    }

    BuildMenus();
    BuildToolBars();
    BuildModeToolBars();
    // The toolbar menu offers the bars' commands, so that a mode bar is shown only through
    // its command (which hides the other mode bars and ends their tool) and the commands
    // that have no menu item are reachable.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Each entry shows its command's state at the moment the menu opens; choosing one runs the
    // command through ExecuteCommand like a menu item.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        for (int id : {cmd::kMainToolBar, cmd::kDisplayToolBar, cmd::kDisplayMenuToolBar, 32853, 32856, 32899}) {
            const MenuEntry* e = FindCommand(id);
            // Falls back to the numeric id for a command that has no table entry or no text.
            QAction* a = menu.addAction(e && e->text ? PlainText(e->text).trimmed() : QString::number(id));
            a->setData(id);
            const CommandUpdate u = m_router.Update(id);
            a->setEnabled(u.enabled);
            a->setCheckable(true);
            a->setChecked(u.check == CheckState::kChecked);
        }
        if (QAction* chosen = menu.exec(mapToGlobal(at))) ExecuteCommand(chosen->data().toInt());
    });
    BuildStatusBar();
    // The core writes the message pane and opens its progress windows over this frame.
    SetStatusTextHandler([this](const std::string& text) {
        if (QLabel* pane = StatusPane(0)) pane->setText(QString::fromUtf8(text.c_str()));
    });
    // Clears the distance and azimuth panes when the last press reading is to be forgotten.
    SetPressReadingForgetter([this] {
        for (int id : {pane::kDistance, pane::kAzimuth})
            if (QLabel* label = StatusPane(id)) label->clear();
    });
    InstallQtProgressWindows(this);
    // The TIN calculation takes the frame's input away while it builds; the duplicate check
    // asks which point to keep over it.
    SetMainWindowEnableHandler([this](bool enable) { setEnabled(enable); });
    SetDupPointChooser(
        [this](const std::vector<int32_t>& group) { return CDupPointSelectDlg::Run(group, this); });
    SetFrameTimerHandler([this](int id) { OnTimer(id); });
    InstallGridIntervalDialog(this);
    // The exaggeration bar and the toolbar's box set one value; each follows the other.
    InstallDisplaySettingsWindows(this)->SetChangedHandler([this] {
        if (m_heightEdit) m_heightEdit->setText(QString::fromStdString(FormatHeightScale(g_heightScale)));
    });
    // After every paint: the toolbar's box and the gestures' hint follow the view's form (a
    // document opened in the other form changes it without the toggle), then the window
    // takes its turn.
    SetHeightScaleBarRefresh([this] {
        SyncHeightBox();
        if (m_mouseInfo) m_mouseInfo->FollowViewForm(g_birdsEyeOn != 0);
        if (g_verticalScaleDlg) g_verticalScaleDlg->Update();
    });
    // A white placeholder fills the centre until SetView installs the real view; mouse tracking
    // gives move events without a button held.
    auto* view = new QWidget(this);
    view->setObjectName("viewPlaceholder");
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, Qt::white);
    view->setPalette(pal);
    view->setMouseTracking(true);
    setCentralWidget(view);

    const FrameStartState start = StartFrameState();
    SetCloseViewer3d(CloseViewer3d);
    LoadStrokeFont();
    // Created after the central widget so it can follow the view's form from the first paint
    // onward.
    m_mouseInfo = new CMouseInfo(this);
    m_mouseInfo->show();

    m_reminderTimer.setTimerType(Qt::VeryCoarseTimer);
    // Each tick goes through OnTimer, which holds the reminder back until no long operation runs.
    connect(&m_reminderTimer, &QTimer::timeout, this, [this] { OnTimer(kBackupReminderTimerId); });
    // Starts only when the saved state turns the reminder on; OnTimer(96) restarts it later with a
    // new interval.
    if (start.reminderTimer) m_reminderTimer.start(start.reminderIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { UpdateStatusPanes(); });
    // The panes are refreshed every 200 ms as well as on mouse events.
    m_statusTimer.start(200);

    RegisterFrameCommands();
    // Other programs of the suite find this window by its class: the host's requests and
    // raise requests arrive here.
    if (m_classListener.Listen(kMainWindowClassName)) {
        auto* notifier = new QSocketNotifier(m_classListener.Descriptor(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { ReceiveWindowMessages(); });
    }
    // Installed on the application so the central widget's mouse events and the exaggeration box's
    // keys pass through eventFilter; the destructor removes it first.
    qApp->installEventFilter(this);
    // Escape stops the contour lines being drawn wherever the focus is in the program.
    InstallLongWorkEscape([frame = QPointer<CMainFrame>(this)] {
        auto* view = frame ? qobject_cast<CPelmo_3DView*>(frame->ViewWidget()) : nullptr;
        return view && view->StopContourDrawing();
    });
    // The first refresh, after every command and handler is registered.
    RefreshCommandStates();
}

// The core's callbacks and the tool registry's hooks set up in the constructor are cleared here,
// so nothing left behind calls into a destroyed frame.
CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    ToolServices().focusMainWindow = nullptr;
    ToolServices().refreshPointToolBar = nullptr;
    ToolServices().openMoveRotateDialog = nullptr;
    ToolServices().openVecCreateDialog = nullptr;
    RemovePointToolWindows();
    ToolServices().openHoleTypeDialog = nullptr;
    SetHoleKindChooser(nullptr);
    AreaEditWindowFactory() = AreaEditWindows{};
    PointListWindowFactory() = nullptr;
    UninstallBatchEditDialogs();
    UninstallLineNumberWindow();
    UninstallTextFlagWindow();
    UninstallTunnelWindow();
    UninstallRouteWindows();
    UninstallSliceTableWindows();
    UninstallMeshDialogs();
    UninstallLineToolWindows();
    SetStatusTextHandler(nullptr);
    SetPressReadingForgetter(nullptr);
    SetFrameTimerHandler(nullptr);
    UninstallGridIntervalDialog();
    UninstallDisplaySettingsWindows();
    // A null QPointer here makes the delete do nothing.
    delete g_colorDialogWnd.data();
    SetPlotterFileDialogRunner(nullptr);
    SetWorldFileZoneDialogRunner(nullptr);
    m_reminderTimer.stop();
    m_statusTimer.stop();
    // Only a reminder parented to this frame is deleted here.
    if (g_backupReminderDlg && g_backupReminderDlg->parent() == this)
        delete g_backupReminderDlg.data();
    FrameFinalStep();
    FrameDestroySteps();
}

void CMainFrame::SetDocument(ShellDocument* document) {
    // Not owned; the router and the title both follow it.
    m_document = document;
    m_router.SetDocument(document);
    UpdateFrameTitle();
}

void CMainFrame::SetView(QWidget* viewWidget, CommandTarget* viewCommands) {
    // A null widget keeps the current central widget but still replaces the command target.
    if (viewWidget) {
        viewWidget->setMouseTracking(true);
        setCentralWidget(viewWidget);
    }
    // Kept for the frame and handed to the router, which sends view commands to it.
    m_viewCommands = viewCommands;
    m_router.SetView(viewCommands);
}

ShellConditions CMainFrame::Conditions() const {
    // Starts from a source set on the frame or else the core's conditions, then lays the frame's
    // own toolbar state over them.
    ShellConditions c = m_conditionSource ? m_conditionSource() : CurrentShellConditions();
    c.modeToolBarCode = m_modeToolBarCode;
    c.displayToolBarVisible = m_displayToolBar && !m_displayToolBar->isHidden();
    c.displayMenuToolBarVisible = m_displayMenuToolBar && !m_displayMenuToolBar->isHidden();
    return c;
}

// Every action for a command goes into m_actions[id], so a menu item, toolbar buttons and a
// shortcut action for one id all refresh together.
QAction* CMainFrame::MakeAction(int id, const QString& text) {
    auto* action = new QAction(text, this);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    m_actions[id].push_back(action);
    return action;
}

void CMainFrame::BuildMenus() {
    std::map<std::string, QMenu*> menus;
    // Finds or makes a menu by path: "A" is a top-level menu and "A/B" is a submenu of it, each
    // cached by its full path. Only one level of nesting is read, so everything after the first
    // slash names the submenu.
    auto menuFor = [&](const std::string& path) -> QMenu* {
        if (auto it = menus.find(path); it != menus.end()) return it->second;
        QMenu* menu = nullptr;
        const size_t slash = path.find('/');
        if (slash == std::string::npos) {
            menu = menuBar()->addMenu(QString::fromStdString(path));
        } else {
            QMenu* top =
                menus.count(path.substr(0, slash)) ? menus[path.substr(0, slash)] : nullptr;
            if (!top) {
                top = menuBar()->addMenu(QString::fromStdString(path.substr(0, slash)));
                menus[path.substr(0, slash)] = top;
                // A top menu made on behalf of a submenu gets its refresh hook here, because it
                // does not pass through the lines below.
                connect(top, &QMenu::aboutToShow, this, [this, top] { RefreshMenu(top); });
            }
            menu = top->addMenu(QString::fromStdString(path.substr(slash + 1)));
        }
        menu->setObjectName(QString::fromStdString(path));
        // Refreshes the menu's items just before it opens, so they match the router at that
        // moment.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { RefreshMenu(menu); });
        menus[path] = menu;
        return menu;
    };

    for (const MenuEntry& e : MenuEntries()) {
        if (!e.menu) continue;  // toolbar-only commands
        // An empty menu path puts the command straight on the menu bar.
        if (e.menu[0] == '\0') {
            menuBar()->addAction(MakeAction(e.id, MenuText(e.text)));
            continue;
        }
        QMenu* menu = menuFor(e.menu);
        // Id 0 in a menu entry is a separator.
        if (e.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = MakeAction(e.id, MenuText(e.text));
        menu->addAction(action);
        // The first recent-file slot marks where the file list goes; its menu and its item are
        // kept for RebuildRecentFiles.
        if (e.id == cmd::kFileRecent) {
            m_fileMenu = menu;
            m_recentPlaceholder = action;
        }
    }
    // Accelerators: on the menu item of their command, else on an action of the window
    // itself (one action per command, so that two keys never make an ambiguous shortcut).
    std::map<int, QList<QKeySequence>> keys;
    // Several accelerators for one command gather into one list of key sequences.
    for (const Accelerator& a : Accelerators()) keys[a.id] << QKeySequence(QString::fromLatin1(a.keys));
    for (const auto& [id, sequences] : keys) {
        auto found = m_actions.find(id);
        // The first action made for the id carries all its keys. For example, a command with two
        // keys and a menu item gets both keys on that item.
        QAction* action = found != m_actions.end() && !found->second.empty() ? found->second.front() : nullptr;
        if (!action) {
            action = MakeAction(id, QString());
            addAction(action);
        }
        action->setShortcuts(sequences);
    }
    if (m_fileMenu) {
        auto* style = new ScrollingMenuStyle;
        style->setParent(m_fileMenu);
        m_fileMenu->setStyle(style);
        // Connected after the menu's own refresh hook, so the recent list is rebuilt after the
        // other items are refreshed.
        connect(m_fileMenu, &QMenu::aboutToShow, this, [this] { RebuildRecentFiles(m_fileMenu); });
    }
}

// Removes the previous file actions and adds one per current file before the placeholder item. The
// placeholder keeps the kFileRecent id and shows only while the list is empty.
void CMainFrame::RebuildRecentFiles(QMenu* fileMenu) {
    // The submenu that holds the recent files when the file menu has no room for them.
    auto* recentMenu = fileMenu->findChild<QMenu*>("recentFiles", Qt::FindDirectChildrenOnly);
    if (!recentMenu) {
        recentMenu = new QMenu(QString::fromUtf8("最近使ったファイル"), fileMenu);
        recentMenu->setObjectName("recentFiles");
        fileMenu->insertMenu(m_recentPlaceholder, recentMenu);
    }
    for (QAction* a : m_recentActions) {
        // Each old action is also dropped from m_actions, so later refreshes never touch a deleted
        // action.
        auto& list = m_actions[a->data().toInt()];
        list.erase(std::remove(list.begin(), list.end(), a), list.end());
        fileMenu->removeAction(a);
        recentMenu->removeAction(a);
        // Deferred with deleteLater because this runs from the menu's aboutToShow.
        a->deleteLater();
    }
    m_recentActions.clear();
    // Hidden again on every rebuild; shown only when the height check below moves the files into
    // it.
    recentMenu->menuAction()->setVisible(false);
    const QStringList files = RecentFileList().Files();
    m_recentPlaceholder->setVisible(files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        // Action i gets id kFileRecent + i, the command the application maps to recent file i. For
        // example, the third file shows as "&3 path" with id kFileRecent + 2.
        QAction* a = MakeAction(cmd::kFileRecent + i, QString("&%1 %2").arg(i + 1).arg(files[i]));
        fileMenu->insertAction(m_recentPlaceholder, a);
        m_recentActions.push_back(a);
    }
    RefreshActions(m_recentActions);
    // A menu taller than the screen's free area breaks into columns over the title bar;
    // the files then go into a submenu of their own.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (files.isEmpty() || !screen) return;
    // Height is 2 x (panel width + vertical margin) plus each visible item's height. For example,
    // 2 x (1 + 3) + 20 items of 22 px gives 448 px.
    int height = 2 * (fileMenu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, fileMenu) +
                      fileMenu->style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, fileMenu));
    for (QAction* a : fileMenu->actions())
        if (a->isVisible()) height += fileMenu->actionGeometry(a).height();
    // When the menu fits the screen's free height, the files stay in the file menu itself.
    if (height <= screen->availableGeometry().height()) return;
    for (QAction* a : m_recentActions) {
        fileMenu->removeAction(a);
        recentMenu->addAction(a);
    }
    recentMenu->menuAction()->setVisible(true);
}

void CMainFrame::BuildToolBars() {
    m_mainToolBar = new QToolBar(QString::fromUtf8("基本操作ツール"), this);
    m_mainToolBar->setObjectName("mainToolBar");
    m_mainToolBar->setIconSize(QSize(16, 15));
    for (int id : kMainToolBarIds) {
        if (id == 0) {
            m_mainToolBar->addSeparator();
            continue;
        }
        const MenuEntry* e = FindCommand(id);
        QAction* a = MakeAction(id, PlainText(e->text));
        a->setIcon(ToolbarIcon(id, QSize(16, 15)));
        m_mainToolBar->addAction(a);
    }
    // The sixteenth slot holds the exaggeration box and its label.
    m_mainToolBar->addSeparator();
    // A fixed 180 x 24 slot with the label and box at fixed positions inside it; both stay hidden
    // until SyncHeightBox shows them.
    auto* slot = new QWidget(m_mainToolBar);
    slot->setObjectName("heightSlot");
    slot->setFixedSize(180, 24);
    m_heightLabel = new QLabel(QString::fromUtf8("縦倍率"), slot);
    m_heightLabel->setObjectName("heightLabel");
    m_heightLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_heightLabel->setGeometry(102, 5, 36, 24 - 7);
    m_heightEdit = new QLineEdit(slot);
    m_heightEdit->setObjectName("heightEdit");
    m_heightEdit->setAlignment(Qt::AlignRight);
    m_heightEdit->setGeometry(142, 2, 36, 24 - 4);
    m_heightEdit->setText(QString::fromStdString(FormatHeightScale(g_heightScale)));
    m_heightLabel->hide();
    m_heightEdit->hide();
    m_mainToolBar->addWidget(slot);
    addToolBar(Qt::TopToolBarArea, m_mainToolBar);

    m_displayToolBar = new QToolBar(QString::fromUtf8("表示制御ツール"), this);
    m_displayToolBar->setObjectName("displayToolBar");
    m_displayToolBar->setIconSize(QSize(35, 15));
    for (int id : kDisplayToolBarIds) {
        const MenuEntry* e = FindCommand(id);
        // Id 32844 gets its own tooltip text instead of its menu text.
        const QString tip = id == 32844 ? QString::fromUtf8("２点間情報") : PlainText(e->text);
        QAction* a = MakeAction(id, tip);
        a->setIcon(ToolbarIcon(id, QSize(35, 15)));
        m_displayToolBar->addAction(a);
    }
    addToolBar(Qt::BottomToolBarArea, m_displayToolBar);
}

void CMainFrame::BuildModeToolBars() {
    // A row of their own below the main toolbar.
    addToolBarBreak(Qt::TopToolBarArea);
    // The display-menu toolbar: the display switches, hidden at start.
    m_displayMenuToolBar = new QToolBar(QString::fromUtf8("表示メニューツール"), this);
    m_displayMenuToolBar->setObjectName("displayMenuToolBar");
    m_displayMenuToolBar->setIconSize(QSize(32, 15));
    for (int id : kDisplayMenuToolBarIds) {
        QAction* a = MakeAction(id, PlainText(FindCommand(id)->text).trimmed());
        a->setIcon(ToolbarIcon(id, QSize(32, 15)));
        m_displayMenuToolBar->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, m_displayMenuToolBar);
    m_displayMenuToolBar->hide();

    // The mode toolbars carry their commands' names on buttons of at least 65 x 16.
    for (const ModeToolBarLayout& entry : ModeToolBars()) {
        // Code 7 shares code 6's toolbar, so showing either one shows the same bar.
        if (entry.code == 7) {
            m_modeToolBars[7] = m_modeToolBars[6];
            continue;
        }
        auto* bar = new MToolbar(QString::fromUtf8(entry.title), this);
        bar->setObjectName(QString("modeToolBar%1").arg(entry.code));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (int id : entry.buttons) {
            const MenuEntry* e = FindCommand(id);
            QAction* a = MakeAction(id, PlainText(e ? e->text : "").trimmed());
            bar->addAction(a);
            if (QWidget* button = bar->widgetForAction(a)) button->setMinimumSize(65, 16);
        }
        addToolBar(Qt::TopToolBarArea, bar);
        bar->hide();
        // Each bar starts hidden; OnModeToolBar shows one at a time.
        m_modeToolBars[entry.code] = bar;
    }
}

QToolBar* CMainFrame::ModeToolBar(int code) const {
    auto it = m_modeToolBars.find(code);
    return it == m_modeToolBars.end() ? nullptr : it->second;
}

void CMainFrame::HideModeToolbars() {
    for (const auto& [code, bar] : m_modeToolBars)
        if (HiddenWithModeToolBars(code)) bar->hide();
    EndToolForModeToolBars();
}

void CMainFrame::OnModeToolBar(int commandId) {
    const ModeToolBarLayout* entry = FindModeToolBarCommand(commandId);
    if (!entry) return;
    // Shows the command's bar after hiding the others and records its code for Conditions(). The
    // view is redrawn when the mode changes what it shows.
    HideModeToolbars();
    if (QToolBar* bar = ModeToolBar(entry->code)) bar->show();
    m_modeToolBarCode = entry->code;
    if (ApplyModeToolBarDisplay(entry->code)) FullRedraw();
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("statusBar");
    // Width = widest text + one digit width + 6 px. For example, a widest text of 120 px and a '0'
    // of 7 px give 133 px.
    const int charWidth = bar->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (const PaneSpec& pane : kPanes) {
        auto* label = new QLabel(bar);
        label->setObjectName(QString("pane%1").arg(pane.id));
        if (pane.id == 0) {
            label->setText(QString::fromUtf8("ﾚﾃﾞｨ"));
            // The message pane takes the stretch, so it gets whatever room the fixed panes leave.
            bar->addWidget(label, 1);
        } else {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            int width = 0;
            for (const char* text : pane.widest)
                width = std::max(width, bar->fontMetrics().horizontalAdvance(QString::fromUtf8(text)));
            label->setFixedWidth(width + charWidth + 6);
            bar->addPermanentWidget(label);
        }
        // Kept by id for StatusPane; the message pane is id 0.
        m_panes[pane.id] = label;
    }
}

QLabel* CMainFrame::StatusPane(int id) const {
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second;
}

std::vector<QAction*> CMainFrame::Actions(int id) const {
    auto it = m_actions.find(id);
    // Returns a copy, so the caller's list does not change as actions are added or removed.
    return it == m_actions.end() ? std::vector<QAction*>{} : it->second;
}

void CMainFrame::UpdateStatusPanes() {
    OnUpdatePaneX();
    OnUpdatePaneY();
    OnUpdatePaneWidth();
    OnUpdatePaneHeight();
    OnUpdatePanePointCount();
    OnUpdatePaneDistance();
    OnUpdatePaneAzimuth();
}

void CMainFrame::UpdatePane(int id) {
    QLabel* label = StatusPane(id);
    // An id with no pane is ignored.
    if (!label) return;
    const std::optional<std::string> text =
        StatusPaneText(id, m_geodesy, IsKeyDown(key::kMouseLeft));
    // When StatusPaneText has no text for the pane, the pane keeps what it shows.
    if (text) label->setText(QString::fromStdString(*text));
}

void CMainFrame::OnUpdatePaneX() { UpdatePane(pane::kX); }
void CMainFrame::OnUpdatePaneY() { UpdatePane(pane::kY); }
void CMainFrame::OnUpdatePaneWidth() { UpdatePane(pane::kWidth); }
void CMainFrame::OnUpdatePaneHeight() { UpdatePane(pane::kHeight); }
void CMainFrame::OnUpdatePanePointCount() { UpdatePane(pane::kPointCount); }
void CMainFrame::OnUpdatePaneDistance() { UpdatePane(pane::kDistance); }
void CMainFrame::OnUpdatePaneAzimuth() { UpdatePane(pane::kAzimuth); }

// Null while no reminder is open.
CBackup_MSG* CMainFrame::BackupReminder() const { return g_backupReminderDlg.data(); }

void CMainFrame::RegisterFrameCommands() {
    m_frameCommands.SetHandler(cmd::kWorkFolder, [this] { OnWorkFolder(); });
    m_frameCommands.SetHandler(cmd::kDisplayToolBar, [this] {
        // Toggles the bar: shown when hidden, hidden when shown.
        m_displayToolBar->setVisible(m_displayToolBar->isHidden());
    });
    m_frameCommands.SetHandler(cmd::kMainToolBar, [this] {
        m_mainToolBar->setVisible(m_mainToolBar->isHidden());
        // The exaggeration window takes over from the toolbar's box and back.
        RefreshHeightScaleBar();
    });
    m_frameCommands.SetUpdateRule(cmd::kMainToolBar, [this](CommandUpdate& u) {
        u.enabled = true;
        // Always enabled, and checked while the bar shows.
        u.check = m_mainToolBar->isHidden() ? CheckState::kUnchecked : CheckState::kChecked;
    });
    m_frameCommands.SetHandler(cmd::kDisplayMenuToolBar, [this] {
        m_displayMenuToolBar->setVisible(m_displayMenuToolBar->isHidden());
    });
    // Each mode bar's command shows that bar through OnModeToolBar.
    for (const ModeToolBarLayout& entry : ModeToolBars())
        m_frameCommands.SetHandler(entry.commandId,
                                   [this, id = entry.commandId] { OnModeToolBar(id); });

    ToolCommandServices& tools = ToolServices();
    // The keys of the tools (Enter ends a base line) reach the view.
    tools.focusMainWindow = [this] {
        activateWindow();
        if (centralWidget())
            centralWidget()->setFocus();
        else
            setFocus();
    };
    tools.refreshPointToolBar = [this] {
        // Mode bar 8 is the one this callback refreshes and repaints at once.
        if (QToolBar* bar = ModeToolBar(8)) {
            const QList<QAction*> actions = bar->actions();  // one list: begin and end of it
            RefreshActions(std::vector<QAction*>(actions.begin(), actions.end()));
            bar->repaint();
        }
    };
    InstallAreaEditWindows(this);
    InstallBatchEditDialogs(this);
    InstallLineNumberWindow(this);
    InstallTunnelWindow(this);
    InstallVisibilityWindow(this);
    InstallFlowWindow(this);
    InstallWaterWindow(this);
    InstallPointToolWindows(this);
    // Before the tool commands: 32903 is offered only with its range dialog.
    InstallMeshDialogs(this, m_frameCommands, [this] { ExecuteCommand(32773); });
    CHoleSet::Install(this);
    RegisterHoleCommands(m_frameCommands);
    CRandomMergeDlg::Install(this, m_frameCommands, [this] { ExecuteCommand(cmd::kAutoOutline); });
    RegisterBridgeTunnelCommands(m_frameCommands);
    InstallDxfInfoWindow(this);
    InstallImportDialog(this, m_frameCommands, [this] { ExecuteCommand(32803); });
    InstallSimaOutDialog(this, m_frameCommands);
    InstallMapImportCommands(this, m_frameCommands);
    InstallSunmapOutDialog(this, m_frameCommands);
    InstallTextOutputCommands(this, m_frameCommands);
    InstallMapXmlCommands(this, m_frameCommands, [this] { OnTimer(353); });
    RegisterDxfCommands(m_frameCommands);
    CBgDxfPositionDlg::Install(this, m_frameCommands);
    CBgImagePositionDlg::Install(this, m_frameCommands);
    CSetting::Install(this, m_frameCommands);
    CColorBandDlg::Install(this);
    // Command 32786 runs the colour band display handler.
    m_frameCommands.SetHandler(32786, OnColorBandDisplay);
    CLightSourceDlg::Install(this, m_frameCommands);
    m_frameCommands.SetHandler(32855, [this] { OpenColorDialog(this); });
    C3dDxfOutputDlg::Install(this, m_frameCommands);
    CDxfToImageDlg::Install(this, m_frameCommands);
    CRndc2bmp::Install(this, m_frameCommands);
    InstallRasterTraceWindow(this);
    RegisterTinEditCommands(m_frameCommands);
    InstallVecCreateWindow(this);  // before the tool commands: 33025 comes with its window
    InstallTextFlagWindow(this);   // and 32968 with its own
    RegisterToolCommands(m_frameCommands, [this] { return Conditions(); });
    RegisterAreaEditCommands(m_frameCommands);
    InstallPointListWindow(this);
    RegisterPointListCommands(m_frameCommands);
    InstallPointGenDialogs(this);
    InstallPlotterFileDialog(this);
    InstallSliceLineDialogs(this);
    RegisterPointGenCommands(m_frameCommands);
    RegisterTerrainEditCommands(m_frameCommands, this);
    m_frameCommands.SetHandler(cmd::kAppExit, [this] { close(); });
    m_frameCommands.SetHandler(cmd::kLatLongDisplay, [this] { OnLatLongDisplay(); });
    m_frameCommands.SetHandler(33046, OnDisplayParameterSave);
    m_frameCommands.SetHandler(cmd::kTinCalc, [] { OnTinCalc(); });
    CContourCalcDlg::Install(this);
    InstallVolumeDialogs(this);
    m_frameCommands.SetHandler(32851, OnDatumVolumeCommand);
    // Commands 32870 and 32871 run the same area command with arguments 1 and 0.
    m_frameCommands.SetHandler(32870, [] { OnTinAreaCommand(1); });
    m_frameCommands.SetHandler(32871, [] { OnTinAreaCommand(0); });
    m_frameCommands.SetHandler(33076, OnTinVolumeCalc);
    m_frameCommands.SetHandler(32951, [this] { OnArbitraryElevationCalc(this); });
    m_frameCommands.SetHandler(33018, OnVisibilityArea);
    m_frameCommands.SetHandler(32979, OnFlowPath);
    m_frameCommands.SetHandler(33063, OnWaterLevelSimulation);
    m_frameCommands.SetHandler(32807, [this] { OnMeshVolumeCommand(this); });
    SetMeshSaveRunner([] { SaveMeshFile(); });
    m_frameCommands.SetHandler(32877, [this] { OnMeshElevationCalc(this); });
    m_frameCommands.SetHandler(cmd::kContour, OnContourCommand);
    m_frameCommands.SetHandler(cmd::kAutoOutline, [this] {
        OnAutoOutline([this] {
            // A runner set on the frame takes the dialog's place; the same pattern serves route
            // calculation, duplicate check and section choice below.
            if (m_autoOutlineRunner)
                m_autoOutlineRunner();
            else
                CAutoOutlineDlg::Run(this);
        });
    });
    InstallRouteWindows(this, m_frameCommands);
    InstallCrossSectionWindow(this, m_frameCommands);
    InstallLongSectionWindow(this, m_frameCommands);
    InstallSectionShiftWindow(this, m_frameCommands);
    InstallLineToolWindows(this);
    InstallSliceTableWindows(this, m_frameCommands);
    m_frameCommands.SetHandler(cmd::kRouteCalc, [this] {
        OnRouteCalcCommand([this] {
            if (m_routeCalcRunner)
                m_routeCalcRunner();
            else
                CRouteCalcDlg::Run(this);
        });
    });
    // The section calculations; a result the user wants kept is saved by the document's
    // save command, simple sections as a .QDN with the route files.
    auto sectionHooks = [this] {
        SectionCommandHooks hooks;
        hooks.runSectionDialog = [this](bool hideExtras) { return CSectionCalcDlg::Run(hideExtras, this); };
        hooks.runPointSettingsDialog = [this] { CPointSectionSettingsDlg::Run(this); };
        hooks.saveRouteDocument = [this] { ExecuteCommand(32773); };
        hooks.saveSimpleSections = [] { SaveSimpleSectionsAs(); };
        return hooks;
    };
    EarthworkHooks earthwork;
    earthwork.runCalcDialog = [this](EarthworkCalcDialogState& state) { return CEarthworkCalcDlg::Run(state, this); };
    earthwork.runListDialog = [this] { CEarthworkListDlg::Run(this); };
    SetEarthworkHooks(std::move(earthwork));
    SetSectionRandomOutputDialogRunner(
        [this](SectionRandomOutputOptions& options) { return CJDN_RND_OUT::Run(options, this); });
    m_frameCommands.SetHandler(32819, [sectionHooks] { OnTinSectionCalc(sectionHooks()); });
    m_frameCommands.SetHandler(32770, [sectionHooks] { OnContourSectionCalc(sectionHooks()); });
    m_frameCommands.SetHandler(32838, [this] {
        OnCurveElementListCommand([this] { CCurveElementListDlg::Run(this); });
    });
    // Images added to the list and the document's image read their world files too.
    SetWorldFileZoneDialogRunner([this](ZoneSelectValues& values) { return RunZoneDialog(values); });
    m_frameCommands.SetHandler(32865, [this] {
        const auto result =
            OnBackgroundImageSelect([this](ZoneSelectValues& values) { return RunZoneDialog(values); });
        // A loaded image redraws the view; a request for the image list opens that window instead.
        if (result == BackgroundImageSelectResult::Loaded) FullRedraw();
        if (result == BackgroundImageSelectResult::OpenImageList) CBgImageListDlg::Open(this);
    });
    m_frameCommands.SetHandler(32866, [this] {
        if (OnBackgroundImageShow()) FullRedraw();
    });
    m_frameCommands.SetHandler(32920, [this] {
        const auto* document = dynamic_cast<const CPelmo_3DDoc*>(m_document);
        // Without a CPelmo_3DDoc the image is saved under a fixed fallback name.
        OnBackgroundImageSave(document ? document->PlainTitle() : std::string("No_Name"));
    });
    RegisterSiblingCommands(m_frameCommands, [this] {
        SiblingCommandHooks hooks;
        hooks.chooseCrossSection = [this] {
            return m_sectionChoiceRunner ? m_sectionChoiceRunner() : CSectionDrawingChoiceDlg::Run(this);
        };
        hooks.sendFrameCommand = [this](int id) { ExecuteCommand(id); };
        // Counts as saved when there is no document or it has no unsaved changes.
        hooks.documentSaved = [this] { return !m_document || !m_document->IsModified(); };
        hooks.sliceConversionsWritten = [] { return SliceConversionsWritten(); };
        return hooks;
    });
    m_frameCommands.SetHandler(cmd::kDuplicateCheck, [this] {
        OnDuplicateCheck([this](DuplicateCheckValues& values) {
            return m_duplicateCheckRunner ? m_duplicateCheckRunner(values)
                                          : CDuplicateCheckDlg::Run(values, this);
        });
    });
}

void CMainFrame::ReceiveWindowMessages() {
    m_classListener.Receive([this](const WindowMessage& m) -> int32_t {
        if (m.message == wm::kRaiseRequest) {
            // A raise request brings the window forward and gives it the focus.
            raise();
            activateWindow();
        } else if (m.message == kHostMessage) {
            // Runs after this delivery, and after the long operation when one is under way:
            // a request must not clear the data under a running loop.
            QPointer<CMainFrame> frame(this);
            const int32_t host = m.wParam, command = m.lParam;
            // Each request gets its own key from a running serial number, so two requests never
            // share a key.
            const std::string key = "host-request-" + std::to_string(++m_hostRequestSerial);
            QTimer::singleShot(0, this, [frame, host, command, key] {
                RunWhenIdle(key, [frame, host, command] {
                    if (frame) frame->OnExternalCommand(host, command);
                });
            });
        }
        // Every message is answered with 0.
        return 0;
    });
}

int CMainFrame::OnExternalCommand(int32_t hostWindow, int32_t command) {
    std::string path;
    ExternalCommandHooks hooks;
    QPointer<CMainFrame> frame(this);
    // Commands asked for by the external code run on a later event-loop turn, and only while the
    // frame still exists.
    hooks.postFrameCommand = [frame](int id) {
        QTimer::singleShot(0, frame, [frame, id] {
            if (frame) frame->ExecuteCommand(id);
        });
    };
    const bool carriedOut = RunExternalCommand(command, path, hooks);
    // The document is updated only when the command was carried out and the document is a
    // CPelmo_3DDoc.
    auto* document = carriedOut ? dynamic_cast<CPelmo_3DDoc*>(m_document) : nullptr;
    if (document) {
        document->SetModifiedFlag(false);
        // A path shorter than four characters counts as none, and the document gets a fixed title.
        // Otherwise the path becomes the document's path name and its folder the work folder.
        if (path.size() < 4) {
            document->SetTitle("未設定");
        } else {
            document->SetPathName(path);
            g_workFolder = FolderOfPath(path);
        }
    }
    UpdateFrameTitle();
    FullRedraw();
    RefreshCommandStates();
    // A host window of 0 gets no reply; otherwise kHostMessage and a raise request are posted to
    // its handle.
    if (hostWindow != 0) {
        PostWindowMessageToHandle(static_cast<uint32_t>(hostWindow), kHostMessage, 0, 0);
        PostWindowMessageToHandle(static_cast<uint32_t>(hostWindow), wm::kRaiseRequest, 0, 0);
    }
    return 0;
}

bool CMainFrame::RunZoneDialog(ZoneSelectValues& values) {
    // A runner set on the frame takes the zone dialog's place.
    return m_zoneDialogRunner ? m_zoneDialogRunner(values) : CZoneSelectDlg::Run(values, this);
}

void CMainFrame::OnLatLongDisplay() {
    ToggleLatLongDisplay(m_geodesy, [this](ZoneSelectValues& values) { return RunZoneDialog(values); });
    UpdateStatusPanes();
}

void CMainFrame::ExecuteCommand(int id) {
    // Taken before the command runs, since the command itself may start or end a long operation.
    const bool refused = !CommandAllowedNow(id);
    // The reads that put another route in place of the one in memory: its unsaved work is
    // offered for saving first, and a cancel there is a cancel of the read.
    constexpr int kRouteReads[] = {32772, 32958, 33072};
    const bool readsRoute = std::find(std::begin(kRouteReads), std::end(kRouteReads), id) != std::end(kRouteReads);
    // The save is offered only for a read the router would run, so a disabled or refused read asks
    // nothing.
    if (readsRoute && !refused && m_document && m_router.Update(id).enabled && !m_document->SaveRouteModified())
        return;
    m_router.Execute(id);
    // A command chosen during a long operation is refused by the routing; the items show
    // disabled from then until the operation ends.
    if (refused && m_commandsShownBusy) return;
    // Every action is refreshed after each command. If a long operation is now running, one more
    // refresh is queued for its end, and m_commandsShownBusy keeps a second one from queuing.
    RefreshCommandStates();
    if (!IsBusy() || m_commandsShownBusy) return;
    m_commandsShownBusy = true;
    QPointer<CMainFrame> frame(this);
    RunWhenIdle("refresh-commands", [frame] {
        if (!frame) return;
        frame->m_commandsShownBusy = false;
        frame->RefreshCommandStates();
    });
}

void CMainFrame::RefreshActions(const std::vector<QAction*>& actions) {
    // Each id is asked of the router once per call, however many actions share it.
    std::map<int, CommandUpdate> seen;
    for (QAction* a : actions) {
        const int id = a->data().toInt();
        auto it = seen.find(id);
        if (it == seen.end()) it = seen.emplace(id, m_router.Update(id)).first;
        const CommandUpdate& u = it->second;
        a->setEnabled(u.enabled);
        // Checkable only while checked: a checkable item shows an empty box in the menu
        // once its mark has gone, which reads as a setting.
        const bool checked = u.check == CheckState::kChecked;
        a->setCheckable(checked);
        a->setChecked(checked);
    }
}

void CMainFrame::RefreshMenu(QMenu* menu) {
    std::vector<QAction*> actions;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->menu()) actions.push_back(a);
    RefreshActions(actions);
}

void CMainFrame::RefreshCommandStates() {
    std::vector<QAction*> all;
    for (auto& [id, list] : m_actions) all.insert(all.end(), list.begin(), list.end());
    RefreshActions(all);
    // The title follows, since an unsaved-changes mark or a new name may come from the command
    // just run.
    UpdateFrameTitle();
}

void CMainFrame::UpdateFrameTitle() {
    // The title is the document's title with the program's name, or a fixed name when there is no
    // document.
    if (m_document)
        setWindowTitle(QString::fromStdString(m_document->Title()) + " - Nostrel-VODA");
    else
        setWindowTitle("Quarvel");
}

void CMainFrame::FullRedraw() {
    // A redraw hook set on the frame replaces the default. The default marks everything to redraw
    // (mask -1) and schedules a paint of the central widget.
    if (m_fullRedraw) {
        m_fullRedraw();
    } else if (centralWidget()) {
        g_redrawMask = -1;
        centralWidget()->update();
    }
}

void CMainFrame::OnTimer(int id) {
    switch (id) {
        case 96:
            // Restarts the reminder with the interval from setting [1], or leaves it stopped when
            // setting [0] is 0.
            m_reminderTimer.stop();
            if (g_backupReminder[0] != 0)
                m_reminderTimer.start(ReminderIntervalMs(g_backupReminder[1]));
            break;
        case 97:
        case 98: {
            // The reminder's save buttons: a save in the middle of a long operation would
            // write half-built data, so it waits for the end.
            QPointer<CMainFrame> frame(this);
            // 98 is the reminder's save (kind 1) and 97 its save-as (kind 2); each waits for the
            // end of any long operation.
            const int kind = id == 98 ? 1 : 2;
            RunWhenIdle(id == 98 ? "backup-save" : "backup-save-as", [frame, kind] {
                if (frame && frame->m_document) frame->m_document->SaveForBackupPrompt(kind);
            });
            break;
        }
        case kBackupReminderTimerId: {
            // A tick during a long operation waits for its end: the reminder's buttons
            // save the document, which must not happen with half-built data.
            QPointer<CMainFrame> frame(this);
            RunWhenIdle("backup-reminder", [frame] {
                if (!frame) return;
                const bool modified = frame->m_document && frame->m_document->IsModified();
                // A new reminder opens only when ReminderShouldOpen agrees, given whether one is
                // open already and whether the document has changes.
                if (ReminderShouldOpen(!g_backupReminderDlg.isNull(), modified))
                    g_backupReminderDlg = new CBackup_MSG(frame);
            });
            break;
        }
        // 353 is what the map XML commands call after they run; it resyncs the box and rewrites
        // its text.
        case 353:
            SyncHeightBox();
            m_heightEdit->setText(QString::fromStdString(FormatHeightScale(g_heightScale)));
            break;
        default:
            break;
    }
}

void CMainFrame::SyncHeightBox() {
    if (!m_heightEdit) return;
    const ShellConditions c = Conditions();
    bool on = c.birdsEyeOn;
    bool shown = c.birdsEyeOn;
    // The box is shown and enabled only in the bird's-eye view, and never when there are no points
    // and no stations.
    if (!c.points && c.stationCount == 0) on = shown = false;
    m_heightEdit->setEnabled(on);
    m_heightLabel->setEnabled(on);
    // The text only when the box comes up: it may hold what the user is typing.
    if (m_heightEdit->isHidden() == shown)
        m_heightEdit->setText(QString::fromStdString(FormatHeightScale(g_heightScale)));
    m_heightEdit->setVisible(shown);
    m_heightLabel->setVisible(shown);
}

void CMainFrame::ApplyHeightEditText() {
    // Parses the typed text into the shared scale, then rewrites the box from the value now in
    // force and redraws.
    HeightScaleFromText(m_heightEdit->text().toStdString(), &g_heightScale);
    m_heightEdit->setText(QString::fromStdString(FormatHeightScale(g_heightScale)));
    FullRedraw();
}

void CMainFrame::StepHeightEdit(int wheelDelta) {
    // A zero delta changes nothing and skips the redraw.
    if (wheelDelta == 0) return;
    g_heightScale = StepHeightScale(g_heightScale, wheelDelta);
    m_heightEdit->setText(QString::fromStdString(FormatHeightScale(g_heightScale)));
    FullRedraw();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // The box counts only while it is shown and enabled; a hidden or disabled box takes no wheel
    // steps and no Enter.
    const bool boxActive = m_heightEdit && !m_heightEdit->isHidden() && m_heightEdit->isEnabled();
    if (watched == m_heightEdit) {
        if (event->type() == QEvent::Wheel && boxActive) {
            StepHeightEdit(WheelDelta(*static_cast<QWheelEvent*>(event)));
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // The box takes digits only; editing and moving keys pass.
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // Blocks a single printable non-digit, such as 'a' or '.'; Backspace and the arrow
            // keys carry no printable text and pass.
            if (text.size() == 1 && text[0].isPrint() && !text[0].isDigit()) return true;
        }
    }
    // The cursor's ground position for the status bar.
    if (watched == centralWidget() &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint p = mouse->position().toPoint();
        if (event->type() == QEvent::MouseMove) {
            // A move updates the cursor position; only a left-button press sets the press point
            // used for distance and azimuth.
            TrackCursorAt(p.x(), p.y());
        } else if (mouse->button() == Qt::LeftButton) {
            TrackPressAt(p.x(), p.y());
        }
        UpdateStatusPanes();
    }
    // Any Enter that passes while the box is shown applies the box's text; the key goes
    // on to its receiver.
    // The filter sees a key once per widget it passes on its way up: one key press applies
    // the text once.
    if (event->type() == QEvent::KeyPress && boxActive) {
        // An event handed on to a parent of its last receiver is the same press.
        static const QEvent* lastEvent = nullptr;
        static QPointer<QObject> lastReceiver;
        auto* receiver = qobject_cast<QWidget*>(watched);
        auto* previous = qobject_cast<QWidget*>(lastReceiver.data());
        // A press counts as handed on when the same event object arrives at an ancestor of the
        // widget that last saw it. For example, an Enter seen in a child and then at its dialog
        // applies the text once.
        const bool handedOn =
            event == lastEvent && receiver && previous && receiver != previous && receiver->isAncestorOf(previous);
        lastEvent = event;
        lastReceiver = watched;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key is not consumed, so it still reaches its receiver after the text is applied.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !handedOn) {
            ApplyHeightEditText();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Closing while a long operation runs would free the data under it.
    if (IsBusy() || (m_document && (!m_document->SaveRouteModified() || !m_document->SaveModified()))) {
        event->ignore();
        return;
    }
    // The tool windows go first, as their close boxes would: one holding a drawing of its
    // own asks about it then, where going with the frame would drop it unasked. One that
    // stays keeps the program open.
    std::vector<QPointer<QDialog>> windows;
    // Only visible dialogs that are direct children are closed, one at a time; the QPointer
    // notices one that deletes itself on close.
    for (QDialog* window : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (window->isVisible()) windows.emplace_back(window);
    for (const QPointer<QDialog>& window : windows) {
        if (window) window->close();
        if (window && window->isVisible()) {
            event->ignore();
            return;
        }
    }
    // Saved only once the close is certain; RestoreWindowPlacement reads it at the next start.
    SaveWindowPlacement(this);
    event->accept();
}

void CMainFrame::OnWorkFolder() {
    std::string chosen;
    if (m_folderChooser) {
        chosen = m_folderChooser(g_workFolder);
    } else {
        chosen = QFileDialog::getExistingDirectory(this, QString::fromUtf8("作業フォルダ変更"),
                                                   QString::fromStdString(g_workFolder))
                     .toStdString();
    }
    // A cancelled chooser gives an empty string and leaves the folder as it is.
    if (chosen.empty()) return;
    // A false result means the choice could not be written to its file; the message names that
    // file.
    if (!SetWorkFolder(chosen))
        ShowMessage("作業フォルダを保存できません。\n" + WorkFolderFilePath().string(), "",
                    msg::kOk | msg::kIconWarning);
}
