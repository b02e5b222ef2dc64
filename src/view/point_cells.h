#pragma once
// The survey's points by the cell of a ground grid, so that a plan frame zoomed in reads the
// points near its window instead of the whole survey. The cells are made from the points'
// ground places at one change count of the model, once two plan frames in a row find that
// count: a frame after each edit reads every point, as it would without the cells.
#include <cstdint>
#include <vector>

#include "view/kept_layer.h"

// Off in the comparisons with frames that read every point.
extern bool g_pointCellsOn;
// The look-ups the cells answered, and the times they were made.
extern int64_t g_pointCellLookups;
extern int64_t g_pointCellsMade;

// Whether the last plan projection placed every point 1..last by its transform (none beyond
// its range, nothing written since, the model as it was), at centre (cx, cy) and `scale`
// when these are given.
bool PointsPlacedByPlan(int32_t last);
bool PointsPlacedByPlan(int32_t last, double cx, double cy, double scale);

// Into `points`, ascending: every point of 1..last whose buffer pixel, as the last plan
// projection placed it, lies in `box`, and maybe some near it. False, with nothing listed,
// when the cells cannot answer: off, the points not placed by the plan, the cells not
// (yet) made for these points, or the memory not had.
bool ListPointsNearBox(int32_t last, const PixelBox& box, std::vector<int32_t>& points);

// A caller's listing through the cells, kept between its frames and told from others' by
// its token (what the caller keeps of the points it lists is its own affair).
struct GroundListing {
    uint64_t token = 0;  // of the last listing answered for it; 0 none
    size_t count = 0;    // the points it lists
    // With `changeOnly`, the points of the cells this listing adds to and drops from the one
    // before for the same token.
    std::vector<int32_t> entering, leaving;
    bool changeOnly = false;
};

// Counts into `listing` every point of 1..last whose ground lies in lowX..highX (north) and
// lowY..highY (east), those at no finite place, and maybe some near them. False when the
// cells cannot answer: off, or not (yet) made for these points at this change count (made
// when the frame before asked at the same count), or the memory not had. When the cells
// answering are those that answered the last call for the listing's token (made once
// since), `changeOnly` is set with the cells' points entering and leaving.
bool ListPointsInGroundKept(int32_t last, double lowX, double highX, double lowY, double highY,
                            GroundListing& listing);
// Into `points`, in the cells' order, the points `listing` counted at its last call, when that
// was the last listing of the cells; else false with nothing listed.
bool FillGroundListing(const GroundListing& listing, std::vector<int32_t>& points);
