#pragma once
// The plan's TIN lines of a large TIN drawn pixel by pixel rather than line by line. Drawn
// in the records' order, the last line through a pixel gives it its colour; a line whose
// ends lie less than a pixel apart along both axes writes its end pixels and no other. So
// a pixel takes the colour of the last record among the lines ending in it and the longer
// lines walked through it: a whole view of millions of points, whose lines are nearly all
// shorter than a pixel, reads each point once instead of each line.
#include <array>
#include <cstdint>
#include <vector>

#include "view/ground_grid.h"
#include "view/kept_layer.h"

// Whether DrawTinLinesByPixel may draw at all (on unless a comparison turns it off), and
// the frames it drew.
extern bool g_tinLinesByPixel;
extern int64_t g_tinLineFramesByPixel;
// The plan frames, by pixel or line by line, that painted the line pixels a frame before
// had found, with nothing they were found from changed (the model's change count, the
// projection, the view).
extern int64_t g_tinLineFramesKept;
// The plan frames drawn line by line that walked only the records near the window.
extern int64_t g_tinLineFramesNearWindow;
// Whether a frame whose lines near the window are mostly a pixel long or more walks them
// one by one rather than marking their pixels (off in the comparisons of the marks).
extern bool g_tinLinesMostlyLongWalked;
// Whether TinLinesNearBoxes leaves out the lines of the cells near the boxes whose ground
// boxes miss them, and TinLinesWalkedNearWindow counts the cells well inside the window a
// column at a time (both on unless a comparison turns them off).
extern bool g_tinLinesCutToBoxes;
extern bool g_tinLinesCountedByColumns;
extern int64_t g_tinLineWindowsCountedByColumns;
// The times the ground boxes of the summarised lines were made.
extern int64_t g_tinLineCellBoxesMade;

// How DrawTinLinesByPixel left a frame's lines.
enum class TinLinePass {
    kLineByLine,  // nothing drawn: every record is to be walked line by line
    kByPixel,     // drawn
    kNearWindow,  // nothing drawn: the records listed are to be walked line by line
};

// Draws the lines of TIN records 1..last whose ends are points 1..points, placed as the
// plan's projection at `scale` pixels per metre left them (the points' screen offsets),
// into the locked buffer: the picture that drawing them in the records' order gives.
// `lastDrawn` becomes the last record whose line was drawn or culled (both ends shown), 0
// for none. kLineByLine, with nothing drawn, when the frame should draw the lines one by one:
// the TIN is small, a point of a line is not shown, or too many lines are longer than a
// pixel. With too many lines longer than a pixel, but few of them near the window, the
// frame is left to be drawn line by line over `nearWindow`: ascending, every record whose
// line may reach the window (the others are not drawn or lie wholly beyond a side of it),
// `lastDrawn` set as above.
TinLinePass DrawTinLinesByPixel(int32_t last, int32_t points, double scale, int32_t& lastDrawn,
                                std::vector<int32_t>& nearWindow);

// For a frame that projects only the points near its window: true when the lines of
// records 1..last over points 1..points are summarised and found as kept at this change
// count, so that a zoomed frame placed at `centerX`, `centerY` and `scale` reads no line end
// farther than `reach` metres (north or east) beyond the window's ground widened by `margin`
// pixels, nor beyond `ends` (empty when no line may reach the window), but for the ends
// listed in `farEnds`.
bool TinLineEndsNearWindow(int32_t last, int32_t points, double centerX, double centerY,
                           double scale, double& margin, double& reach, GroundBox& ends,
                           std::vector<int32_t>& farEnds);

// A line's points (0 for an end not shown) and palette entry, as its record holds them.
struct TinLineOfRecord {
    int32_t a, b;
    uint8_t colorIndex;
};

// For a plan frame zoomed in whose lines DrawTinLinesByPixel would leave to be walked over
// the records near the window, with nothing projected besides (TinLinesWalkedNearWindow,
// asked by the caller in this frame; the lines summarised and found as kept at this change
// count, the points placed by the plan): true, and into `records`, ascending, every record whose
// line may reach one of `boxes` (empty ones none); `lastDrawn` as above. False, with nothing
// listed, otherwise. With `lines`, each record's line into it, in step with `records`, when the
// summary holds them at hand; else it is left empty.
bool TinLinesNearBoxes(int32_t last, int32_t points, const std::array<PixelBox, 4>& boxes,
                       std::vector<int32_t>& records, int32_t& lastDrawn,
                       std::vector<TinLineOfRecord>* lines = nullptr);
// The lines changed between two frames of DrawTinLinesByPixel that found the summarised
// lines as kept, at change counts `from` and `to` of the model (the last such frame): each
// line drawn at either count whose ends or colour differ, as its ends' ground (north, east)
// at `from` and at `to`; and some lines that did not change. False when they are not known
// (the lines summarised anew between them, or a frame between them that did not find them
// as kept).
bool TinLinesChangedBetween(uint64_t from, uint64_t to,
                            const std::vector<std::array<double, 4>>*& lines);
// Whether DrawTinLinesByPixel would leave this frame's lines to be walked over the records
// near the window, projecting nothing, and TinLinesNearBoxes may answer; `lines` then the
// count of those records (with some twice), and `pixelsEach` about the pixels each crosses.
bool TinLinesWalkedNearWindow(int32_t last, int32_t points, int64_t& lines,
                              double* pixelsEach = nullptr);
