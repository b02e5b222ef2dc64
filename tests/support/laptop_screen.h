#pragma once
// A window test on a common laptop screen of 1366 x 768 (or another size and scale factor):
// the offscreen platform is given that one screen before the application starts.
#include <QByteArray>
#include <QCoreApplication>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <string>

#include "../windows/window_test_main.h"

namespace laptop {
constexpr QSize kScreen(1366, 768);

// What a common window manager puts around a window (title bar, borders) where the
// offscreen platform reports none.
constexpr QMargins kDecoration(4, 30, 4, 6);

// The window's frame with the window manager's decoration: the platform's where it is at
// least the common one (the offscreen platform reports a token frame of 2 px), else that.
inline QRect FrameOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QRect(QPoint(std::min(frame.left(), inner.left() - kDecoration.left()),
                        std::min(frame.top(), inner.top() - kDecoration.top())),
                 QPoint(std::max(frame.right(), inner.right() + kDecoration.right()),
                        std::max(frame.bottom(), inner.bottom() + kDecoration.bottom())));
}

// Whether the window, decorated, lies inside the screen's free area: title bar, borders and
// all, where the platform placed it.
inline bool FitsFreeArea(const QWidget* window, QString* why = nullptr) {
    const QRect area = window->screen() ? window->screen()->availableGeometry()
                                        : QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = FrameOf(window);
    const bool fits = area.contains(frame);
    if (!fits && why)
        *why = QString("%1,%2 %3x%4 (decorated %5x%6) in %7x%8")
                   .arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())
                   .arg(frame.width()).arg(frame.height()).arg(area.width()).arg(area.height())
                   + QString(", frame at %1,%2").arg(frame.x()).arg(frame.y());
    return fits;
}

// The width a window needs for the window manager to show its whole title: the title in a
// bold face, the icon and three buttons beside it (each as wide as the bar is high), a gap
// at either end of the text and the borders.
inline int TitleNeeds(const QWidget* window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + 4 * kDecoration.top() + 16 +
           kDecoration.left() + kDecoration.right();
}

template <typename Test>
int Run(int argc, char** argv, QString* root = nullptr, QSize screen = kScreen, const char* scale = "1") {
    const std::string config =
        (std::filesystem::temp_directory_path() /
         ("laptop-screen-" + std::to_string(QCoreApplication::applicationPid()) + ".json"))
            .string();
    {
        QFile file(QString::fromStdString(config));
        if (!file.open(QIODevice::WriteOnly)) return 2;
        file.write(QString(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(screen.width())
                       .arg(screen.height())
                       .toUtf8());
    }
    qputenv("QT_SCALE_FACTOR", scale);
    // Under a real display (Xvfb) the display's own screen is used.
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    const int rc = RunWindowTest<Test>(argc, argv, root);
    std::filesystem::remove(config);
    return rc;
}
}  // namespace laptop
