/*
 * Moves the pointer aside for a CursorAside's lifetime: the constructor saves its position and
 * moves it only where the platform allows, setting m_moved just then, and the destructor puts it
 * back only when m_moved is set.
 */
#include "platform/qt/cursor_aside.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {
// Wayland keeps the pointer to itself; X11 and the offscreen platform let it move.
bool CanMovePointer() {
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("xcb") || name == QLatin1String("offscreen");
}
}  // namespace

CursorAside::CursorAside(Way way) {
    if (!CanMovePointer()) return;
    m_saved = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(m_saved);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect r = screen->geometry();
    const int w = r.width(), h = r.height();
    // On a 1920-wide screen starting at x 0, a pointer at x 1500 is in the right half (1500 >
    // 960), so kQuarterSideways moves it to x 1020.
    const int rightHalf = m_saved.x() - r.left() > w / 2;
    QPoint to;
    if (way == Way::kQuarterSideways) {
        to = QPoint(m_saved.x() + (rightHalf ? -w / 4 : w / 4), m_saved.y());
    } else {
        const int lowerHalf = m_saved.y() - r.top() > h / 2;
        to = QPoint(r.left() + w / 2 + (rightHalf ? -w / 4 : w / 4), r.top() + h / 2 + (lowerHalf ? -h / 4 : h / 4));
    }
    QCursor::setPos(to);
    m_moved = true;
}

CursorAside::~CursorAside() {
    if (m_moved) QCursor::setPos(m_saved);
}
