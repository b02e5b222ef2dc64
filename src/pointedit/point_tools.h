#pragma once
// The click functions of the point tools (tool mode 2): modify, add, four-point
// intersection and valid/invalid, with the windows they open and the tools of other files
// that the view reaches through hooks.
#include <cstdint>
#include <functional>

#include "dxf/dxf_cursor_snap.h"

// Squared client-pixel radii of the point tools.
constexpr int32_t kPointPickRadius2 = 4800;
constexpr int32_t kAddToolHitRadius2 = 60;

// The windows the tools open; empty entries are windows that are not there (tests run the
// tools without them).
struct PointToolWindows {
    // Runs the point edit dialog modally on g_editPoint and g_pickedPoint (the cursor set
    // aside while it is open). Without it a new point is dropped at once.
    std::function<void()> runPointEditDialog;
    // Repaints the open point edit dialog.
    std::function<void()> repaintPointEditDialog;
    // The point-input panel shows the new-point settings again.
    std::function<void()> refreshPointInputPanel;
};
PointToolWindows& PointToolWindowHooks();

// Whether the point edit dialog is open.
bool PointEditDialogOpen();

// Whether g_pointSnapMode asks for a DXF snap.
bool PointSnapToDxfSet();
// The DXF snap of g_pointSnapMode at a client pixel. False when no snap is set, or when it
// found nothing (the status bar then says so).
bool SnapToDxf(int32_t x, int32_t y, DxfSnapHit& hit);

// Sub-state 0: edits the point under the release (or the one picked at the press, moved to
// the release or the snapped position). Returns the point's number, 0 for none.
int32_t OnClickModifyPoint(int32_t flags, int32_t x, int32_t y, int32_t snapped);
// Sub-state 1: adds a point, deletes a loose one, or takes over a point's attributes.
void OnClickAddPoint(int32_t flags, int32_t x, int32_t y);
// The crossing of the unbounded lines A-B and C-D of the four-point tool, in X, Y (not
// written unless found). Refused: a line shorter than 0.001 (twin picks give it no
// direction); lines parallel within 0.001 over the longer one (their directions part by
// less than that along its length); a crossing farther from the nearest pick than
// kCrossingReach times the largest distance between the picks, where a millimetre in a
// pick moves the crossing by metres.
enum class PickedLinesCrossing { kFound, kShortLine, kParallel, kTooFar };
constexpr double kCrossingReach = 100;
PickedLinesCrossing CrossPickedLines(double ax, double ay, double bx, double by, double cx,
                                     double cy, double dx, double dy, double* x, double* y);

// The crossing of the unbounded line P-Q in space with the plane of T1 T2 T3 (X, Y, Z not
// written unless found), as the four-point tool takes it with Shift. Refused: a line shorter
// than 0.001; corners within 0.001 of one line (no plane: the smallest height of the
// triangle, twice its area over its longest side); a line parallel to the plane within 0.001
// over the longer of the line and that side; a crossing farther from the nearest pick than
// kCrossingReach times the largest distance between the picks.
enum class PickedPlaneCrossing { kFound, kShortLine, kFlatTriangle, kParallel, kTooFar };
struct RandomPoint;
PickedPlaneCrossing CrossPickedLineAndPlane(const RandomPoint& p, const RandomPoint& q,
                                            const RandomPoint& t1, const RandomPoint& t2,
                                            const RandomPoint& t3, double* x, double* y, double* z);

// Sub-state 4: crossing of two picked lines, or of a line with a TIN triangle.
void OnClickFourPointIntersection(int32_t flags, int32_t x, int32_t y);
// Sub-state 5: toggles the validity of the point under the click (or names it by the key
// held).
void OnClickToggleValid(int32_t flags, int32_t x, int32_t y);
// Sub-state 5 rectangle: the points carrying the new-selection flag. Nonzero when the
// points were changed.
int32_t ToggleValidInSelection();

// The point tools' part of a dragged tool rectangle (client pixels): selects the shown
// points strictly inside, then by sub-state toggles their validity (5) or applies the batch
// edit (8). Returns nonzero when the view is to be repainted fully.
int32_t ApplyPointToolRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The TIN record whose search-side triangle lies under the client pixel: in the plan view
// by ground position, in the bird's-eye view by projected positions. 0 for none.
int32_t FindTinTriangleAtCursor(int32_t x, int32_t y);
int32_t FindTinTriangleAtCursor3D(int32_t x, int32_t y);
