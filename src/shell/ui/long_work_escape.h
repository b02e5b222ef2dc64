#pragma once
// Esc stops the long work under way (the dense contour drawing) from whatever window of the
// program has the focus: the main window, a tool window, a dialog. The key is taken at the
// first look the application has at it, before any window's own use of Esc, so the press
// that stops the work does nothing else (a tool window that closes on Esc stays open). With
// nothing under way Esc reaches its receiver as before.
#include <functional>

// `stop` ends the work and says whether any was under way.
void InstallLongWorkEscape(std::function<bool()> stop);
