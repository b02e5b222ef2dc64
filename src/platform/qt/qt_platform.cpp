/*
 * Connects the program's platform hooks to Qt and tracks key and mouse-button state for them. An
 * application-wide event filter fills two sets: g_keysDown holds the codes held now, and
 * g_keysPressed holds the codes pressed since a query last consumed them. The Qt* query functions
 * read or erase entries in these sets, and QtWaitForKeyRelease runs a nested event loop on the
 * same state. Message boxes turn the packed flag word into Qt buttons and turn the button pressed
 * back into the program's ids. InstallQtPlatform needs a live QApplication, because it installs
 * the filter and the hooks on it.
 */
#include "platform/qt/qt_platform.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <set>

#include "platform/busy.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/qt/qt_file_dialog.h"
#include "platform/qt/qt_system_text.h"
#include "platform/qt/qt_translations.h"
#include "platform/window_state.h"

namespace {
// Cleared on application deactivation, so a key released while another window is active is not
// left held.
std::set<int> g_keysDown;
std::set<int> g_keysPressed;  // pressed since the last KeyPressedSinceLastCheck for them

// Maps Qt keys to the program's codes: letters and digits become their ASCII values (Qt::Key_C
// gives 'C', 67), the listed keys become key:: constants or the fixed codes shown, and any other
// key becomes -1, which every caller ignores.
int KeyCodeOf(const QKeyEvent* e) {
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
    switch (k) {
        case Qt::Key_Shift: return key::kShift;
        case Qt::Key_Control: return key::kControl;
        case Qt::Key_Alt: return key::kAlt;
        case Qt::Key_Escape: return key::kEscape;
        case Qt::Key_Return:
        case Qt::Key_Enter: return key::kReturn;
        case Qt::Key_Space: return key::kSpace;
        case Qt::Key_Insert: return 0x2D;
        case Qt::Key_Delete: return 0x2E;
        default: return -1;
    }
}

// Gives mouse buttons codes of the same kind as keys, so both share the same sets; other buttons
// return -1.
int ButtonCodeOf(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return key::kMouseLeft;
        case Qt::RightButton: return key::kMouseRight;
        case Qt::MiddleButton: return key::kMouseMiddle;
        default: return -1;
    }
}

class KeyStateFilter : public QObject {
public:
    using QObject::QObject;
    // Only records state: it returns QObject's default, so every event still reaches its target.
    // Auto-repeat events are skipped, so holding a key adds it to g_keysPressed once rather than
    // again after each query erases it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* e = static_cast<QKeyEvent*>(event);
                const int code = KeyCodeOf(e);
                if (code >= 0 && !e->isAutoRepeat()) {
                    if (event->type() == QEvent::KeyPress) {
                        g_keysDown.insert(code);
                        g_keysPressed.insert(code);
                    } else {
                        g_keysDown.erase(code);
                    }
                }
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease: {
                auto* e = static_cast<QMouseEvent*>(event);
                const int code = ButtonCodeOf(e->button());
                if (code >= 0) {
                    if (event->type() == QEvent::MouseButtonPress) {
                        g_keysDown.insert(code);
                        g_keysPressed.insert(code);
                    } else {
                        g_keysDown.erase(code);
                    }
                }
                break;
            }
            case QEvent::ApplicationDeactivate:
                g_keysDown.clear();
                g_keysPressed.clear();
                break;
            default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Ends a local event loop when the watched key or button goes up.
class ReleaseWatcher : public QObject {
public:
    // Deactivation counts as a release of the watched code, so a wait never outlasts the
    // application losing focus.
    ReleaseWatcher(int keyCode, QEventLoop* loop) : m_keyCode(keyCode), m_loop(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        int code = -1;
        if (event->type() == QEvent::MouseButtonRelease)
            code = ButtonCodeOf(static_cast<QMouseEvent*>(event)->button());
        else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            code = KeyCodeOf(static_cast<QKeyEvent*>(event));
        else if (event->type() == QEvent::ApplicationDeactivate)
            code = m_keyCode;
        if (code == m_keyCode) m_loop->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    int m_keyCode;
    QEventLoop* m_loop;
};

// Returns at once when the key is not held. Otherwise it blocks in a nested loop until the key is
// released, the application is deactivated, or maxMs passes, whichever comes first.
void QtWaitForKeyRelease(int keyCode, uint32_t maxMs) {
    if (!QtIsKeyDown(keyCode)) return;
    QEventLoop loop;
    ReleaseWatcher watcher(keyCode, &loop);
    qApp->installEventFilter(&watcher);
    QTimer::singleShot(static_cast<int>(maxMs), &loop, &QEventLoop::quit);
    loop.exec();
    // Removed before the watcher leaves scope, so later events no longer go through it.
    qApp->removeEventFilter(&watcher);
}

}  // namespace

// The title's width plus a fifth, plus five bar heights (icon, three buttons, and one for the two
// gaps). For example, a 200 px title with a 30 px bar gives 240 + 120 + 30 = 390, capped at the
// screen's free width minus 8.
int WidthForTitle(const QWidget& window) {
    // Window managers draw the title in a bold face of their own, beside the icon and three
    // buttons, each about as wide as the bar is high, and a gap at either end of the text.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int bar = std::max(kTitleBarBudget, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    int width = QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) * 6 / 5 + 4 * bar + bar;
    if (const QScreen* screen = window.screen()) width = std::min(width, screen->availableGeometry().width() - 8);
    return width;
}

namespace {
// A box sized for a short text is narrower than its title, which the window manager then
// cuts ("No... DA"): the box is made as wide as the title with its icon and buttons.
void WidenForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int width = WidthForTitle(box);
    // A zero-height spacer spanning every column of a new last row sets the whole grid's minimum
    // width without adding any height.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
}

// Unpacks the icon, the button set and the default-button index from separate bit fields of
// `buttons`, and returns the program's id for the button chosen.
int ShowQtMessage(const std::string& text, const std::string& caption, int buttons) {
    QMessageBox box(QApplication::activeWindow());
    // Some texts break their lines with CR alone.
    QString shown = QString::fromUtf8(text.c_str());
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    // An empty caption falls back to a fixed title.
    box.setWindowTitle(QString::fromUtf8(caption.empty() ? "Nostrel-VODA" : caption.c_str()));
    switch (buttons & msg::kIconMask) {
        case msg::kIconError: box.setIcon(QMessageBox::Critical); break;
        case msg::kIconQuestion: box.setIcon(QMessageBox::Question); break;
        case msg::kIconWarning: box.setIcon(QMessageBox::Warning); break;
        case msg::kIconInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    struct B { QMessageBox::StandardButton qt; int id; };
    std::vector<B> set;
    switch (buttons & msg::kButtonMask) {
        case msg::kOkCancel: set = {{QMessageBox::Ok, msg::kIdOk}, {QMessageBox::Cancel, msg::kIdCancel}}; break;
        case msg::kYesNoCancel:
            set = {{QMessageBox::Yes, msg::kIdYes}, {QMessageBox::No, msg::kIdNo}, {QMessageBox::Cancel, msg::kIdCancel}};
            break;
        case msg::kYesNo: set = {{QMessageBox::Yes, msg::kIdYes}, {QMessageBox::No, msg::kIdNo}}; break;
        case msg::kRetryCancel: set = {{QMessageBox::Retry, msg::kIdRetry}, {QMessageBox::Cancel, msg::kIdCancel}}; break;
        default: set = {{QMessageBox::Ok, msg::kIdOk}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const B& b : set) all |= b.qt;
    box.setStandardButtons(all);
    // The default index sits above bit 8: 0x100 gives 1, the second button. An index past the end
    // of the set leaves Qt's own default.
    const size_t def = (buttons & msg::kDefButtonMask) >> 8;
    if (def < set.size()) box.setDefaultButton(set[def].qt);
    WidenForTitle(box);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const B& b : set)
        if (b.qt == pressed) return b.id;
    // Closed with Escape or the window's close button.
    for (const B& b : set)
        if (b.id == msg::kIdCancel || b.id == msg::kIdNo) return b.id;
    // Reached only by the single-OK box, where closing it counts as OK.
    return set.front().id;
}
}  // namespace

bool QtIsKeyDown(int keyCode) { return g_keysDown.count(keyCode) != 0; }

// The pending press is erased before the held state is read, so a quick press and release between
// two calls is reported once. After that, true comes back only while the key is held.
bool QtKeyPressedSinceLastCheck(int keyCode) {
    const bool pressed = g_keysPressed.erase(keyCode) != 0;
    return pressed || QtIsKeyDown(keyCode);
}

// Ignores the held state: a key held across many calls reports true once per press.
bool QtKeyNewlyPressed(int keyCode) { return g_keysPressed.erase(keyCode) != 0; }

void QtForgetKeyPresses(int keyCode) { g_keysPressed.erase(keyCode); }

void InstallQtPlatform(QApplication& app) {
    // Makes number text from printf and strtod use '.' whatever locale the environment gave.
    std::setlocale(LC_NUMERIC, "C");
    SetProgramFolder(QCoreApplication::applicationDirPath().toStdString());
    // Parented to the application, so the filter lives exactly as long as the application does.
    app.installEventFilter(new KeyStateFilter(&app));
    InstallQtTranslations(app);
    SetMessageHandler(ShowQtMessage);
    SetFileDialogHandler(ShowQtFileDialog);
    // Work that waited for a long operation runs from the event loop after it returned.
    SetIdleDispatcher([](std::function<void()> run) { QTimer::singleShot(0, qApp, std::move(run)); });
    InstallQtSystemText();
    SetWaitCursorHandler([](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    // The message-pump hook handles pending events for at most 5 ms per call.
    SetInputHooks({QtIsKeyDown, QtKeyPressedSinceLastCheck,
                   [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); },
                   QtKeyNewlyPressed, QtForgetKeyPresses, QtWaitForKeyRelease});
    // The program's clipboard text is CP932; these hooks convert it to and from Qt's Unicode via
    // UTF-8. Setting the clipboard always reports success.
    SetClipboardHooks({[](const std::string& cp932) {
                           QApplication::clipboard()->setText(QString::fromUtf8(Cp932ToUtf8(cp932).c_str()));
                           return true;
                       },
                       [] {
                           std::string utf8 = QApplication::clipboard()->text().toStdString();
                           return Utf8ToCp932(utf8);
                       }});
}
