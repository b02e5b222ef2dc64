#include "shell/ui/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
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

QMargins WindowFrameMargins(const QWidget* window) {
    if (!window || (window->windowFlags() & Qt::FramelessWindowHint)) return {};
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    // The real frame is known only once the window manager has framed the shown window, and
    // some platforms report a token one: the budget stands in where it is larger, so that
    // nothing is placed where the frame would run off the screen.
    const QMargins known(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
    return {std::max(known.left(), kWindowFrameBudget.left()), std::max(known.top(), kWindowFrameBudget.top()),
            std::max(known.right(), kWindowFrameBudget.right()), std::max(known.bottom(), kWindowFrameBudget.bottom())};
}

void KeepOnScreen(QWidget* window) {
    if (!window) return;
    QScreen* screen = ScreenOf(window);
    if (!screen) return;
    // Where the inner window may lie so that its frame stays inside the free area; set as
    // the inner geometry, which means the same before and after the window manager framed it.
    const QRect inside = screen->availableGeometry().marginsRemoved(WindowFrameMargins(window));
    QRect target = window->geometry();
    target.setSize(target.size().boundedTo(inside.size()).expandedTo(QSize(1, 1)));
    target.moveTo(std::clamp(target.left(), inside.left(), std::max(inside.left(), inside.right() + 1 - target.width())),
                  std::clamp(target.top(), inside.top(), std::max(inside.top(), inside.bottom() + 1 - target.height())));
    if (target != window->geometry()) window->setGeometry(target);
}

namespace {
// Long enough for a window manager to have framed a window it was asked to show.
constexpr int kFramedAfterMs = 300;

class ScreenKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Resize) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || !window->parentWidget()) return false;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Dialog && type != Qt::Tool && type != Qt::Window && type != Qt::Sheet) return false;
        // Narrower than its title, the title would be cut ("メッシュ… ア設定"); a window of
        // fixed width is widened too.
        if (event->type() == QEvent::Show) {
            const int needed = WidthForTitle(*window);
            if (window->width() < needed) {
                window->setMaximumWidth(std::max(window->maximumWidth(), needed));
                window->setMinimumWidth(std::max(window->minimumWidth(), needed));
                window->resize(needed, window->height());
            }
        }
        // At once with the budget, and again once the window manager has framed the shown
        // window, in case its real frame is larger.
        QPointer<QWidget> kept(window);
        const auto keep = [kept] {
            if (kept && kept->isVisible() && !kept->isMaximized() && !kept->isFullScreen()) KeepOnScreen(kept);
        };
        QTimer::singleShot(0, window, keep);
        if (event->type() == QEvent::Show) QTimer::singleShot(kFramedAfterMs, window, keep);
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
