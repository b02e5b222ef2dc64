#include "shell/ui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

void KeepOnScreen(QWidget* window) {
    if (!window) return;
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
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
