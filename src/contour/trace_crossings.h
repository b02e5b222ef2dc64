#pragma once
// A level's crossing points are worked out on their edges to the nearest double, which lies
// some 1e-10 m off the edge at coordinates near 1e6. Where triangles thinner than that meet
// at a point (twins micrometres apart, a long way from the third corner), segments of the
// level in two of them can cross near the point.
#include <cstdint>

struct ContourWorkspace;

// Moves the traced points of segments that cross, where they lie on edges that end at the
// point the two segments' triangles share and nearer to it than the crossing, onto that
// point (every point traced on the same edge with them), until no two segments of the trace
// cross. Each segment keeps to its triangle, and the lines meet at the point instead of
// crossing. Where two of the segments' points lie nearer each other than that point (a
// sliver far from it between them), the one goes onto the other instead. Returns how many
// edges' points were moved.
int32_t SettleTraceCrossings(ContourWorkspace& ws);
