#pragma once
// Segments between ground points (X north, Y east, Z up) in the bird's-eye view, drawn
// into the locked back buffer in g_lineColor; and the plan form's position of a ground
// point.
#include <cstdint>

// The back-buffer position of a ground point; false when it is not beyond the near plane
// or lies too far off to draw.
bool ProjectGround3D(double x, double y, double z, int32_t* column, int32_t* row);

// The back-buffer ends of a ground segment's part beyond the near plane: one with an end
// behind it or too far off is cut, along itself, to its part in front within the offsets'
// range, so that it still reaches across the window. False when no part lies there.
bool GroundSegmentToBuffer3D(double x0, double y0, double z0, double x1, double y1, double z1,
                             int32_t* column0, int32_t* row0, int32_t* column1, int32_t* row1);

// Draws the segment's part beyond the near plane.
void DrawLine3D(double x0, double y0, double z0, double x1, double y1, double z1);

// A horizontal segment at elevation z.
void DrawLevelLine3D(double x0, double y0, double x1, double y1, double z);

// The plan's back-buffer position of a ground point (X north, Y east); false when it lies
// too far off to draw.
bool PlanGroundToBuffer(double x, double y, int32_t* column, int32_t* row);

// The plan's back-buffer ends of a ground segment; one with an end too far off to draw
// (at the largest zoom 100 m away) is cut to its part within the offsets' range, found
// along it, so that it still crosses the window. False when no part lies within.
bool PlanSegmentToBuffer(double x0, double y0, double x1, double y1, int32_t* column0,
                         int32_t* row0, int32_t* column1, int32_t* row1);
