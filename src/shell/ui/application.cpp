/*
 * Sets up the program's application object. It registers the application-level command handlers,
 * builds the document, main frame and view on start, and serves the new-file, recent-file, about
 * and help commands. A file-scope pointer, set in the constructor and cleared in the destructor,
 * lets TheApp() reach the live instance. InitInstance must run before any command arrives, because
 * the handlers use m_document and m_frame. ExitInstance destroys the frame before the document it
 * points at.
 */
#include "shell/ui/application.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <filesystem>

#include "platform/folders.h"
#include "platform/message_box.h"
#include "shell/ui/about_dialog.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/recent_files.h"
#include "shell/ui/screen_fit.h"
#include "view/ui/pelmo_3d_view.h"

namespace {
// Set by each constructor and cleared only by the destructor of the instance it names. If a second
// instance takes it over, destroying the first one leaves it pointing at the second.
CPelmo_3DApp* g_theApp = nullptr;
}  // namespace

// Null before any instance is built and after the registered instance is destroyed.
CPelmo_3DApp* TheApp() { return g_theApp; }

CPelmo_3DApp::CPelmo_3DApp() {
    g_theApp = this;
    // This table is handed to the frame as its application target in InitInstance; these handlers
    // are reached through the frame's router.
    m_commands.SetHandler(cmd::kFileNew, [this] { OnFileNew(); });
    m_commands.SetHandler(cmd::kAppAbout, [this] { OnAppAbout(); });
    m_commands.SetHandler(cmd::kHelpContents, [this] { OnHelpContents(); });
    // One handler and one update rule per recent-file slot. Command kFileRecent + i opens entry i
    // and is enabled only while the list has more than i entries. For example, with three files,
    // slots 0 to 2 are enabled and slot 3 onward is disabled; the list is read afresh at each
    // update.
    for (int i = 0; i < RecentFileList::kSize; ++i) {
        const int id = cmd::kFileRecent + i;
        m_commands.SetHandler(id, [this, i] { OnOpenRecentFile(i); });
        m_commands.SetUpdateRule(id, [i](CommandUpdate& u) {
            u.enabled = i < RecentFileList().Files().size();
            u.check = CheckState::kUnchecked;
        });
    }
}

CPelmo_3DApp::~CPelmo_3DApp() {
    // Calling ExitInstance again after an explicit call does nothing more, since resetting an
    // empty pointer is a no-op.
    ExitInstance();
    if (g_theApp == this) g_theApp = nullptr;
}

void CPelmo_3DApp::ExitInstance() {
    // The frame goes first because it keeps a raw pointer to the document from SetDocument, so the
    // document must outlive it.
    m_frame.reset();
    m_document.reset();
}

// Returns false when the first argument's file fails to open or no new document can be started;
// the frame then exists but has not been shown.
bool CPelmo_3DApp::InitInstance(const QStringList& arguments) {
    m_document = m_documentFactory ? m_documentFactory() : std::make_unique<PlaceholderDocument>();
    m_frame = std::make_unique<CMainFrame>(&m_commands);
    // A view factory supplies the widget and its command target separately; the default view
    // serves as both.
    if (m_viewFactory) {
        ViewParts view = m_viewFactory(m_frame.get());
        m_frame->SetView(view.widget, view.commands);
    } else {
        auto* view = new CPelmo_3DView(m_frame.get());
        m_frame->SetView(view, view);
    }
    m_frame->SetDocument(m_document.get());

    bool ok = true;
    // An empty first argument counts as no argument, so the program starts with a new document.
    if (!arguments.isEmpty() && !arguments.first().isEmpty())
        ok = m_document->OpenDocument(arguments.first().toStdString());
    else
        ok = m_document->NewDocument();
    if (!ok) return false;

    // Where it was last closed, else centred in the screen's free area; then shown.
    const bool restored = RestoreWindowPlacement(m_frame.get());
    if (!restored) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_frame->frameGeometry();
            // For example, an 800 x 600 frame on a free area centred at (960, 520) gets its
            // top-left corner moved to (560, 220).
            frame.moveCenter(screen->availableGeometry().center());
            m_frame->move(frame.topLeft());
        }
    }
    // Refreshed before showing, so menus and toolbars open with the right enabled and checked
    // marks.
    m_frame->RefreshCommandStates();
    KeepWindowsOnScreen();
    m_frame->show();
    // A maximized or full-screen window already fits the screen, so both on-screen checks are
    // skipped.
    if (m_frame->isMaximized() || m_frame->isFullScreen()) return true;
    // The window manager's title bar and borders come around the frame only once it is
    // shown.
    KeepOnScreen(m_frame.get());
    // A second check runs on the next event-loop turn, once the decorations exist. The geometry
    // captured now tells whether the window was moved or resized in between; if it was, the window
    // stays where it was put.
    QTimer::singleShot(0, m_frame.get(), [frame = m_frame.get(), shown = m_frame->geometry()] {
        if (frame->geometry() == shown) KeepOnScreen(frame);  // unless placed since
    });
    return true;
}

void CPelmo_3DApp::OnAppAbout() {
    CAboutDlg dialog(m_frame.get());
    dialog.exec();
}

// The help file is looked for in the program's folder.
std::string CPelmo_3DApp::HelpFilePath() { return (ProgramFolder() / "NOSTREL-VODA.hlp").string(); }

void CPelmo_3DApp::OnHelpContents() {
    // There is no viewer for this help format here; say so rather than fail silently.
    const std::string path = HelpFilePath();
    std::error_code ec;
    // The error_code overload keeps the check from throwing; an error reads as the file not
    // existing, which gives the first message.
    if (!std::filesystem::exists(path, ec))
        ShowMessage("ヘルプファイルが見つかりません。\n" + path, "",
                    msg::kOk | msg::kIconInformation);
    else
        ShowMessage("ヘルプファイルを表示するプログラムがありません。\n" + path, "",
                    msg::kOk | msg::kIconInformation);
}

void CPelmo_3DApp::OnFileNew() {
    // Does nothing when there is no document or the user cancels the save prompt.
    if (!m_document || !m_document->SaveModified()) return;
    m_document->NewDocument();
}

void CPelmo_3DApp::OnOpenRecentFile(int index) {
    RecentFileList list;
    const QStringList files = list.Files();
    // The list is read when the command runs, so the index refers to the entries as they are now;
    // an index beyond them is ignored.
    if (!m_document || index < 0 || index >= files.size()) return;
    // The route and the document each get a chance to save their changes; a cancel at either one
    // abandons the open.
    if (!m_document->SaveRouteModified() || !m_document->SaveModified()) return;
    // A file that fails to open is dropped from the list; one that opens is added again.
    if (!m_document->OpenDocument(files[index].toStdString()))
        list.Remove(files[index]);
    else
        list.Add(files[index]);
}

void CPelmo_3DApp::AddToRecentFileList(const QString& path) { RecentFileList().Add(path); }
