#pragma once
#include <QMargins>

#include "platform/qt/qt_platform.h"

class QWidget;

// What a common window manager puts around a window (borders, a title bar with the icon
// and three buttons), counted where the real frame is not known yet.
constexpr QMargins kWindowFrameBudget(4, kTitleBarBudget, 4, 8);

// The frame's margins around the window: the window manager's real ones once known where
// they are larger than the budget, else the budget; none for a frameless window.
QMargins WindowFrameMargins(const QWidget* window);

// Moves a top-level window, and shrinks it where it must, so that its frame (title bar and
// borders included) lies inside the available area of the screen it is on: nothing of it
// under a panel or past the screen's edge.
void KeepOnScreen(QWidget* window);

// From now on every dialog and tool window of the program is kept inside the free area of
// its screen when it shows and whenever it grows (a dialog that adds rows moves up instead
// of running past the screen's lower edge). The main window and menus are left alone.
void KeepWindowsOnScreen();

// The main window's first place: inside the free area of its screen, room left for the
// title bar and borders that the window manager adds only once it is shown, and centred.
void PlaceInFreeArea(QWidget* window);

// The main window's size, place and maximised state, kept with the program's settings
// when it closes and taken again at the next start (held to the free area of a screen
// that may since have changed). Restore is false when nothing was kept.
void SaveWindowPlacement(const QWidget* window);
bool RestoreWindowPlacement(QWidget* window);
