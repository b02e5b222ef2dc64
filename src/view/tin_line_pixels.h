#pragma once
// The plan's TIN lines of a large TIN drawn pixel by pixel rather than line by line. Drawn
// in the records' order, the last line through a pixel gives it its colour; a line whose
// ends lie less than a pixel apart along both axes writes its end pixels and no other. So
// a pixel takes the colour of the last record among the lines ending in it and the longer
// lines walked through it: a whole view of millions of points, whose lines are nearly all
// shorter than a pixel, reads each point once instead of each line.
#include <cstdint>

// Whether DrawTinLinesByPixel may draw at all (on unless a comparison turns it off), and
// the frames it drew.
extern bool g_tinLinesByPixel;
extern int64_t g_tinLineFramesByPixel;
// The plan frames, by pixel or line by line, that painted the line pixels a frame before
// had found, with nothing they were found from changed (the model's change count, the
// projection, the view).
extern int64_t g_tinLineFramesKept;

// Draws the lines of TIN records 1..last whose ends are points 1..points, placed as the
// plan's projection at `scale` pixels per metre left them (the points' screen offsets),
// into the locked buffer: the picture that drawing them in the records' order gives.
// `lastDrawn` becomes the last record whose line was drawn or culled (both ends shown), 0
// for none. False, with nothing drawn, when the frame should draw the lines one by one:
// the TIN is small, a point of a line is not shown, or too many lines are longer than a
// pixel.
bool DrawTinLinesByPixel(int32_t last, int32_t points, double scale, int32_t& lastDrawn);
