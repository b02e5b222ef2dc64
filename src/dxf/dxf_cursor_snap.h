#pragma once
// The snaps that the point tools and the route-point entry offer on the background layer:
// a click taken to the nearest end point, to the nearest point on a line, or to the
// crossing of the line under the cursor with its neighbour. A snap that finds nothing says
// so in the status bar, so a click never comes to nothing without a word.
#include <cstdint>

enum class DxfSnap : int32_t { kEndPoint = 1, kOnLine = 2, kCrossing = 3 };

// Squared client pixels within which an end point is taken.
constexpr int32_t kDxfEndPointSnapRadius2 = 4800;

struct DxfSnapHit {
    double x = 0;  // north
    double y = 0;  // east
    // The snapped position's client pixel.
    int32_t column = 0;
    int32_t row = 0;
    // The end point's element, or the second element of the segment under the cursor.
    int32_t element = 0;
};

// Snaps the client pixel. False when no drawing is loaded or nothing lies within reach;
// the status bar then tells which (a later hit clears that word again).
bool SnapCursorToDxf(DxfSnap kind, int32_t column, int32_t row, DxfSnapHit& hit);

// The status-bar words of a snap that found nothing.
const char* DxfSnapMissText(DxfSnap kind);
extern const char* const kDxfSnapNoDrawingText;
