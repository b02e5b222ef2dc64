#pragma once
// The contour lines of the line work file in the view.
#include <cstdint>
#include <functional>

// Draws every line of the line file into the locked back buffer (plan or bird's-eye form);
// index contours in colour 51, the others in 50. Reading stops at a header whose count is
// not 1..2000 (a damaged or foreign file). The drawing is kept for the view it was made for,
// so a repaint of an unchanged view and file does not read the file again. While a scheduler
// is set, a file larger than the wait size is not read in the paint: the paint shows what is
// drawn so far and calls the scheduler, which is to call ContinueDrawingContours later.
void DrawDrawingContours();

struct ContourDrawingState {
    bool drawing = false;  // lines are still to come for the view shown
    int64_t done = 0;      // bytes of the line file read
    int64_t total = 0;
};
// Draws on for about the given time. Not drawing when all is drawn (the next paint shows it),
// when the view changed or the lines were switched off (the paint that shows them starts
// over) or when nothing waits.
ContourDrawingState ContinueDrawingContours(double milliseconds);
// Stops the waiting drawing: the view keeps the lines drawn so far until it changes. False
// when nothing was being drawn.
bool StopDrawingContours();
bool IsDrawingContours();
// Set by the window around its paint; empty outside it, where drawing never waits.
void SetContourDrawingScheduler(std::function<void()> schedule);
// Files up to this size are drawn within the paint, about a tenth of a second in plan.
constexpr int64_t kContourDrawingWaitBytes = int64_t{64} << 20;
void SetContourDrawingWaitBytes(int64_t bytes);
// Makes the kept plan drawing for the current view outside a paint, asking keepGoing (bytes
// read, file size) between blocks of lines; false when it said no (nothing is kept then).
bool PrepareDrawingContours(const std::function<bool(int64_t done, int64_t total)>& keepGoing);
// Hands DrawDrawingContours to the painter.
void InstallContourLayer();
