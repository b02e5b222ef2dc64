#include "shell/ui/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/qt/qt_platform.h"
#include "shell/ui/program_settings.h"

namespace {
const char* const kPlacementKey = "MainWindow/geometry";

QScreen* ScreenOf(const QWidget* window) {
    QScreen* screen = window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}
}  // namespace

void KeepOnScreen(QWidget* window) {
    if (!window) return;
    QScreen* screen = ScreenOf(window);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    // The window manager's decorations, known once the window has been shown.
    const int extraWidth = frame.width() - inner.width();
    const int extraHeight = frame.height() - inner.height();
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    if (width != frame.width() || height != frame.height())
        window->resize(std::max(1, width - extraWidth), std::max(1, height - extraHeight));
    const QRect fitted = window->frameGeometry();
    const int x = std::clamp(fitted.left(), area.left(), std::max(area.left(), area.right() + 1 - fitted.width()));
    const int y = std::clamp(fitted.top(), area.top(), std::max(area.top(), area.bottom() + 1 - fitted.height()));
    if (x != fitted.left() || y != fitted.top()) window->move(x, y);
}

namespace {
class ScreenKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Resize) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || !window->parentWidget()) return false;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Dialog && type != Qt::Tool && type != Qt::Window && type != Qt::Sheet) return false;
        // Narrower than its title, the title would be cut ("メッシュ… ア設定").
        if (event->type() == QEvent::Show) {
            const int needed = WidthForTitle(*window);
            if (window->width() < needed && window->maximumWidth() >= needed) {
                window->setMinimumWidth(std::max(window->minimumWidth(), needed));
                window->resize(needed, window->height());
            }
        }
        // After the window manager has put its frame around the window.
        QPointer<QWidget> kept(window);
        QTimer::singleShot(0, window, [kept] {
            if (kept && kept->isVisible() && !kept->isMaximized() && !kept->isFullScreen()) KeepOnScreen(kept);
        });
        return false;
    }
};
}  // namespace

void KeepWindowsOnScreen() {
    static QPointer<ScreenKeeper> keeper;
    if (keeper || !qApp) return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

void PlaceInFreeArea(QWidget* window) {
    if (!window) return;
    QScreen* screen = ScreenOf(window);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // A title bar and borders as the common window managers draw them; a larger frame is
    // still caught by KeepOnScreen once the window shows.
    const int sides = 16, titleAndBottom = 48;
    QRect inner(0, 0, std::max(1, area.width() - sides), std::max(1, area.height() - titleAndBottom));
    inner.moveCenter(area.center());
    inner.moveTop(area.top() + (area.height() - inner.height()) * 3 / 4);
    window->setGeometry(inner);
}

void SaveWindowPlacement(const QWidget* window) {
    if (!window) return;
    ProgramSettings().setValue(kPlacementKey, window->saveGeometry());
}

bool RestoreWindowPlacement(QWidget* window) {
    if (!window) return false;
    const QByteArray kept = ProgramSettings().value(kPlacementKey).toByteArray();
    return !kept.isEmpty() && window->restoreGeometry(kept);
}
