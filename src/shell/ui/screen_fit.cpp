#include "shell/ui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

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
