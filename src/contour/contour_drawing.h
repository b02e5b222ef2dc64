#pragma once
// The contour lines of the line work file in the view.
#include <cstdint>
#include <functional>

// Draws every line of the line file into the locked back buffer (plan or bird's-eye form);
// index contours in colour 51, the others in 50. Reading stops at a header whose count is
// not 1..2000 (a damaged or foreign file). The plan drawing is kept for the view it was made
// for, so a repaint of an unchanged view and file does not read the file again.
void DrawDrawingContours();
// Makes the kept plan drawing for the current view outside a paint, asking keepGoing (bytes
// read, file size) between blocks of lines; false when it said no (nothing is kept then).
bool PrepareDrawingContours(const std::function<bool(int64_t done, int64_t total)>& keepGoing);
// Hands DrawDrawingContours to the painter.
void InstallContourLayer();
