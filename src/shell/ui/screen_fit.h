#pragma once
class QWidget;

// Moves a top-level window, and shrinks it where it must, so that its frame (title bar and
// borders included) lies inside the available area of the screen it is on: nothing of it
// under a panel or past the screen's edge.
void KeepOnScreen(QWidget* window);
