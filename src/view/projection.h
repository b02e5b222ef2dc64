#pragma once
// Projection of every drawable record to its screen offsets (see view_state.h for the
// conventions). The painter, the pick overlay and the picking operations only read the
// stored values.
#include <cstdint>
#include <vector>

#include "model/terrain_data.h"

extern int32_t g_projectionValid;  // 1 after a view projection, 0 after a fit-mode one
extern double g_fitScale;          // scale of the last fit-mode projection
extern double g_focalLength;
// The plan frames that projected only the points near their window.
extern int64_t g_framesProjectedNearWindow;
// The plan frames panned by whole pixels that projected no point.
extern int64_t g_framesPannedUnplaced;
// The zoomed plan frames panned by whole pixels that left points near the window unplaced.
extern int64_t g_framesLeftNearPoints;
// Of those, the frames that listed the same points near the window as the frame before and
// placed only the ones near a rounding midway.
extern int64_t g_framesLeftNearAgain;

// n = 0: project all data for the current view (plan or bird's-eye). n > 0: fit mode, all
// data in plan form on an n-pixel square around the centre of the data extents.
void ProjectAllData(int32_t n);

// The part of the plan segment (x0, y0) - (x1, y1) (north, east) within the offsets'
// range, found along the segment in the current view's transform, as column and row
// offsets: a line with an end beyond the range still crosses the window at a deep zoom. An
// end within the range keeps the offsets the projection gives it. False when no part lies
// within (or a coordinate is not a number).
bool FarPlanSegmentOffsets(double x0, double y0, double x1, double y1, int32_t& column0, int32_t& row0,
                           int32_t& column1, int32_t& row1);

// Projects one point-shaped record for the current view, plan or bird's-eye.
void ProjectRecord(RandomPoint& record);

// ProjectAllData(0) for a frame that reads the points through the cells near its window
// alone, or not at all (`nearOnly`). A plan frame zoomed in and panned then projects only
// the points near the window and the ends of the lines that may reach it; every other
// point reads as not shown (hidden). A plan frame panned by whole pixels with the whole
// survey inside the window projects none: each keeps the offsets it had. A bird's-eye frame projects no point: each keeps the
// offsets of the projection before, the camera is kept for them. Either way
// g_projectionValid is left 0 so that a reader outside the frame projects them all again
// (ProjectAllData(0) does).
void ProjectViewForFrame(bool nearOnly);
// For an edit of records the projection places: every record is projected again before
// the next reader's use (g_projectionValid 0), also after a frame that left points out.
void InvalidateProjection();
// Projects the points the last frame left out, when it left any: for a reader of every
// point's screen fields.
void PlaceEveryPoint();
// Projects point i when the last frame left it out: for a reader of a few points (after a
// bird's-eye frame, every point).
void PlacePoint(int32_t i);

// Projects the points near the window that a zoomed pan left unplaced, when it left any:
// for a reader of every point near the window.
void PlaceNearPoints();
// PlacePoint of each, when a zoomed pan left points unplaced: for a reader of the points
// listed near part of the window.
void PlacePoints(const std::vector<int32_t>& points);
// PlacePoint of each, in the list's order: for a reader of many points at once.
void PlaceEachPoint(const std::vector<int32_t>& points);

// For a reader of points 1..points near a zoomed window that kept their ground since this
// change count of the model: the ground on which PlacePoint leaves a point as
// PlanPointOffsets places its ground through the last plan placement, writing nothing
// another reader sees (the last zoomed frame listed every point there). Such a reader then
// need neither read nor place the point. None (`on` false) when no zoomed frame stands.
struct GroundPlaced {
    bool on = false;
    double lowX = 0, highX = 0, lowY = 0, highY = 0;

    bool Holds(double x, double y) const {
        return on && x >= lowX && x <= highX && y >= lowY && y <= highY;
    }
};
GroundPlaced GroundPlacedNow(int32_t points);

// The bird's-eye form of ProjectAllData: builds the camera, then projects every record.
void ProjectBirdsEye();
// Its second half: every record with the camera as it stands.
void ProjectRecordsBirdsEye();

// What the last plan projection of the points found, for a frame that may move the pixels
// of the frame before instead of drawing them again.
struct PlanPointsPlacement {
    uint64_t model = 0, writes = 0;  // the model's change count and ProjectionWrites() after it
    int32_t last = -1;
    // The span of the shown points' offsets; empty when minColumn > maxColumn.
    int32_t minColumn = 1, maxColumn = 0, minRow = 1, maxRow = 0;
    // Every point is shown as the projection before (which left ProjectionWrites() at
    // `shiftedFrom`) showed it, each offset moved by the same whole number of pixels.
    bool shifted = false;
    uint64_t shiftedFrom = 0;
    int32_t dColumn = 0, dRow = 0;
    // The transform: a point's offsets are (y - centerY) scale and (x - centerX) scale, each
    // rounded to the nearest; `anyHidden` when some point lay beyond the offsets' range.
    double centerX = 0, centerY = 0, scale = 0;
    bool anyHidden = true;
    // Only the points whose ground lies in lowX..highX (north), lowY..highY (east) are
    // known placed (and a few more); the span above is then empty.
    bool partial = false;
    double lowX = 0, highX = 0, lowY = 0, highY = 0;
    // Partial, and every point this placement or the one before placed (and every point
    // near its window) is shown by both, moved by dColumn, dRow from the one before (which
    // left ProjectionWrites() at `shiftedFrom`): the window's lines and marks are those of
    // the frame before moved, but for a few pixels along the window's sides.
    bool nearShifted = false;
    // Partial: the points it placed.
    int64_t nearPoints = 0;
    // A whole-pixel pan that wrote no point: the points keep the offsets of a projection
    // before until a reader places them, so none stands for the transform (the span and
    // `shifted` do).
    bool unplaced = false;
};

// Zoomed pans keep the point marks' picture, moved, and leave the points near the window
// unplaced, from one point near the window for this many of its pixels: below it the marks
// are drawn whole. A mark found and plotted costs about what a thousand pixels of its
// picture cost to move.
constexpr int64_t kPixelsPerKeptMark = 1024;
const PlanPointsPlacement& LastPlanPointsPlacement();

// Whether the last plan projection stands for the points as they are: nothing written to
// the model or the points' screen fields since, every point up to `last` before the first
// end marker, and each placed (not so after a pan that wrote no point). Its transform then places a point at ground (x, y) as PlanPointOffsets does,
// for every point when it is not partial, else for those whose ground lies in its box.
bool PlanPlacementStands(int32_t last);
// The offsets ProjectPoint writes for ground (x, y) through the transform of `placement`;
// false for a point it would show as not shown (beyond the offsets' range).
bool PlanPointOffsets(const PlanPointsPlacement& placement, double x, double y, int32_t& column,
                      int32_t& row);
