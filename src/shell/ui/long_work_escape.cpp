/*
 * Installs one application-wide event filter that offers Esc to a stop callback before any window
 * sees it. When the callback reports that work was stopped, the matching key press is swallowed.
 * m_taken carries that decision from the ShortcutOverride event to the KeyPress that follows, and
 * a real key release resets it. Installing again replaces the callback on the existing filter
 * instead of adding a second one.
 */
#include "shell/ui/long_work_escape.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {
class LongWorkEscape : public QObject {
public:
    // Parented to the application object, so it lives until the application is destroyed.
    explicit LongWorkEscape(std::function<bool()> stop) : QObject(qApp), m_stop(std::move(stop)) {}

    void SetStop(std::function<bool()> stop) { m_stop = std::move(stop); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape) return QObject::eventFilter(watched, event);
        if (type == QEvent::KeyRelease) {
            // Auto-repeat releases are ignored, so the taken state lasts until the key is really
            // released.
            if (!key->isAutoRepeat()) m_taken = false;
            return QObject::eventFilter(watched, event);
        }
        // The window system asks for shortcuts before the press reaches any window, whatever
        // filters the windows put in its way; the press that follows is then taken whole,
        // wherever it arrives first.
        const bool stopped = !key->isAutoRepeat() && m_stop && m_stop();
        if (type == QEvent::ShortcutOverride) {
            // The ShortcutOverride itself is passed on; only the press after it is swallowed.
            if (stopped) m_taken = true;
            return QObject::eventFilter(watched, event);
        }
        // Also swallows a press that stopped work on its own, when no ShortcutOverride came first.
        if (!m_taken && !stopped) return QObject::eventFilter(watched, event);
        m_taken = false;
        return true;
    }

private:
    std::function<bool()> m_stop;
    bool m_taken = false;
};

// Reads null once the filter is destroyed, so a later install builds a fresh one.
QPointer<LongWorkEscape> g_route;
}  // namespace

void InstallLongWorkEscape(std::function<bool()> stop) {
    if (!qApp) return;
    if (g_route) {
        g_route->SetStop(std::move(stop));
        return;
    }
    g_route = new LongWorkEscape(std::move(stop));
    qApp->installEventFilter(g_route);
}
