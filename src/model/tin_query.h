#pragma once
// Read-mostly services over the TIN: which record stands for which triangle, the bad-TIN
// check, the triangle that holds a point and the elevation of the TIN there.
//
// The search-side triangle of a record A->B is (A, B, search apex), counterclockwise on
// the map; the back-side triangle is (A, B, back apex). Vertex numbers are used by
// absolute value (holes carry negative ones).
#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

// Per-record counts, indexed 1..g_tinEdgeCount (each output is resized to count + 1 and
// zeroed; pass nullptr for those not wanted):
// - searchCounts: 1 + the other records that hold the record's search-side triangle on
//   their search side;
// - backCounts: 1 + the other records that hold its back-side triangle on their back side
//   (0 when it has no back triangle);
// - firstFlags: 1 on the lowest-numbered record of a triangle held on three search sides
//   (and on every record whose search triangle no other record holds).
// 0 when the work memory cannot be had, -1 otherwise.
int32_t BuildTinAdjacency(std::vector<int32_t>* searchCounts, std::vector<int32_t>* backCounts,
                          std::vector<uint8_t>* firstFlags);

// Drops the records that still have a 0 in one of their four index fields, then marks
// every record whose back triangle is held by more than two records as bad (both end
// numbers negative) and returns how many. With centreFlag set the plan view is centred on
// the first bad record's box.
int32_t CheckBadTriangles(int32_t centreFlag);

// The ground triangles (search and back sides, each once; holes left out) that turn
// counterclockwise on the map now but, by exact orientation, would not with every point p
// at (xs[p], ys[p]): folded over or left without plan area by that move.
int32_t CountTinTrianglesFoldedAt(const std::vector<double>& xs, const std::vector<double>& ys);

// The first record whose search-side triangle holds (x, y) (edges and corners included),
// else 0; the elevation of the triangle's plane there goes to *elevation when given. A
// triangle of no plan area gives the elevation of its first vertex.
int32_t LocateTinTriangle(double x, double y, double* elevation);

// -1 when (x, y) lies inside or on the triangle 1-2-3 (counterclockwise on the map), with
// the elevation of its plane in *elevation; 0 otherwise, and 0 for a triangle of no plan
// area, which has no plane to give.
int32_t InterpolateInTriangle(double x1, double y1, double z1, double x2, double y2, double z2,
                              double x3, double y3, double z3, double x, double y,
                              double* elevation);

// What InterpolateInTriangle takes from a triangle before the point, for many points of one
// triangle (the side tests left to the caller).
struct TriangleHeights {
    bool sliver = false;
    double x = 0, y = 0, z = 0;                 // the plane's corner, or the long side's start
    double det = 1, g = 0, f = 0;               // the plane
    double endX = 0, endY = 0, dx = 0, dy = 0, dz = 0, side = 1, farRise = 0, farOrient = 1;  // a sliver
};
// False for a triangle of no plan area.
bool PrepareTriangleHeights(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                            double y3, double z3, TriangleHeights* out);
// The height InterpolateInTriangle gives at (x, y), a point on the triangle.
double TriangleHeightAt(const TriangleHeights& h, double x, double y);

// The first record (ascending) whose search-side triangle's box holds (x, y), bounds
// included, and whose triangle InterpolateInTriangle accepts; the elevation goes to
// *elevation. 0 when none: triangles of no plan area are passed over.
int32_t FindTinTriangleInBox(double x, double y, double* elevation);
// The same, but a hole triangle answers only where no other triangle holds the point: a
// bridge or tunnel model merged as holes lies over the ground it spans and is no part of it.
int32_t FindTinGroundFirst(double x, double y, double* elevation);

// The first record whose search-side triangle holds (x, y), else 0; the elevation there
// goes to the Z of g_editPoint (unchanged when there is none). Triangles of no plan area
// and hole triangles are passed over: inside a hole there is no ground.
int32_t GetTinZ(double x, double y);

// A triangle by the plan places (east, north) of its corners in its turning order on the
// map, from the least place on: one triangle at the same places compares equal, and its
// exact orientation is that of the places.
using PlanTriangle = std::array<std::array<double, 2>, 3>;
PlanTriangle PlanTriangleAt(const double (&p)[3][2]);

// Moving points[i] to (xs[i], ys[i]) in plan (the others staying): 0 when the TIN stays
// whole, else a moved point of a triangle that would fold over its opposite side, lose
// its plan area, or come to lie over another triangle of its piece of TIN. Triangles
// already folded or flat, and those of a hole-form body moved whole (a merged bridge or
// tunnel model), are not held to it.
//
// heldBefore: triangles the TIN held flat or folded at those places before (by PlanTriangleAt);
// one the move puts back to such places is no break of the move's, nor its lying over others.
// overlappedBefore: pairs of triangles (OverlappingTrianglesAt) that lay over each other at
// those places before; a pair the move puts back to such places is no break of the move's.
using PlanTrianglePair = std::pair<PlanTriangle, PlanTriangle>;
int32_t PointBreakingTinWhenMoved(const std::vector<int32_t>& points, const std::vector<double>& xs,
                                  const std::vector<double>& ys,
                                  const std::set<PlanTriangle>* heldBefore = nullptr,
                                  const std::set<PlanTrianglePair>* overlappedBefore = nullptr);
// The pairs of triangles of one piece of TIN, one with a corner among `points`, that lie over
// each other in plan now (each pair once, the lesser triangle first).
std::set<PlanTrianglePair> OverlappingTrianglesAt(const std::vector<int32_t>& points);
// The triangles of the TIN with a corner among `points` that are flat or folded in plan now.
std::vector<PlanTriangle> FlatOrFoldedTriangles(const std::vector<int32_t>& points);
// Whether moving point p to (x, y) in plan keeps the TIN whole, as above.
bool TinKeptWholeWhenMoved(int32_t p, double x, double y);
