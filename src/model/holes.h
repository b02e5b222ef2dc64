#pragma once
// Holes in the TIN. A record whose search-side triangle is a hole carries the negative of
// each of its four index fields (the no-apex mark stays as it is); registering negates,
// releasing takes the absolute values. The consumers leave hole triangles out.
#include <array>
#include <cstdint>
#include <set>
#include <unordered_set>

#include "model/terrain_data.h"

// A triangle by its corners' point numbers, in ascending order whatever their marks.
using TriangleCorners = std::array<int32_t, 3>;
TriangleCorners SortedCorners(int32_t a, int32_t b, int32_t c);

// Surface kind of a point from the first two bytes of its name.
enum SurfaceClass : int32_t {
    kSurfaceCurrent = 0,   // anything else
    kSurfacePlanC = 1,     // "_C"
    kSurfacePlanF = 2,     // "_F"
    kSurfaceSlope = 3,     // "_N"
    kSurfaceWater = 4,     // "_W"
    kSurfaceBuilding = 5,  // "_H"
};
int32_t SurfaceClassOfName(const char* name);

// The surface of a triangle from its vertices' classes: 0 current ground, 1 plan, 3 slope,
// 4 water, 5 building (the values of the switches' order in MarkHoleTriangles).
enum TriangleSurface : int32_t {
    kTriangleCurrent = 0,
    kTrianglePlan = 1,
    kTriangleSlope = 3,
    kTriangleWater = 4,
    kTriangleBuilding = 5,
};
int32_t TriangleSurfaceOf(int32_t classA, int32_t classB, int32_t classS);

// Registers (mode 1) or releases (mode 0) every record whose search-side triangle is of a
// selected surface (nonzero switch).
void MarkHoleTriangles(int32_t current, int32_t plan, int32_t slope, int32_t water,
                       int32_t building, int32_t mode);

// The polygon routines take the polygon from g_pickList2: n vertices in 1..n, the closing
// copy in n+1. Nothing happens for n < 3. They leave the hidden byte 1 for points inside,
// 3 for the vertices and 0 for the rest.
//
// Lines inside the polygon (both ends inside, or one end a vertex and the other inside, or
// both ends vertices and the midpoint inside or on the polygon; a point inside only by lying
// within 1e-6 of a side counts as a vertex where the other end is one) are taken; flag bit 0x10 of
// |A| tells whether the record's line was. A record whose search-side triangle has all three
// lines taken and lies inside as MarkTrianglePointsInPolygon decides is registered (mode 0);
// one whose triangle MarkTrianglePointsInPolygon takes is released (1), so that a release
// undoes a registration of either kind. Each triangle keeps one form.
void MarkEdgePointsInPolygon(int32_t n, int32_t mode);
// The same for the search-side triangles: every vertex inside or a polygon vertex and at
// least one inside, or all three vertices of the polygon and the centroid inside (on a side
// only within the rounding of its coordinates: a sliver outside is no hole) (a point within
// 1e-6 of a side again counting as a vertex, unless all three are inside).
void MarkTrianglePointsInPolygon(int32_t n, int32_t mode);
// Cuts the TIN open inside the polygon (as for a tunnel opening): the triangles whose
// centroid lies inside the polygon or on it go (RemoveTriangles).
void CutTinInsideHole(int32_t n);
// Takes the triangles out of the records: a record left with neither triangle goes, one
// whose back triangle goes loses its back apex, one whose search-side triangle goes while
// its back triangle stays is turned to face that (TurnedToBackSide). Order of the rest kept.
void RemoveTriangles(const std::set<TriangleCorners>& gone);

// The polygon kinds of the hole dialog and the routine each applies in register mode.
enum HoleKind : int32_t { kHoleContour = 0, kHoleAreaVolume = 1, kHoleCutTin = 2 };
void ApplyHolePolygon(int32_t kind, int32_t n);

// Acts on the lines whose two end points carry flag bit 0x10: mode 0 registers, 1 releases
// the records whose search-side triangle has all three corners marked; 2 registers every
// such line and traces the boundary of the registered region into g_pickList2 (closed,
// count 0 when no ring can be traced). Returns the number of lines taken (0 in mode 1).
int32_t SetHoleSignOfMarkedEdges(int32_t mode);

// Every negative index field made positive (no-apex mark kept); g_holesInverted 0.
void ReleaseAllHoleMarks();
// Exchanges holes and ground: every hole record released, every other record registered
// (a flip or watershed mark on a record that becomes a hole goes with it); g_holesInverted
// switched.
void InvertHoleMarks();

// A hole record: ends and search apex negative. Flipped lines of the ridge and valley
// correction and watershed marks have negative ends too but a positive search apex: they
// are ground. Every reader of hole marks goes by this form, also on records read from a
// .TRI file.
inline bool IsHoleForm(int32_t a, int32_t b, int32_t apexSearch) { return a < 0 && b < 0 && apexSearch < 0; }
inline bool IsHoleRecord(const TinEdge& r) { return IsHoleForm(r.a, r.b, r.apexSearch); }
// A line mark: a flip of the ridge and valley correction or a watershed mark, carried by
// negative ends under a positive search apex. The triangle it searches is ground.
inline bool IsLineMark(const TinEdge& r) { return r.a < 0 && !IsHoleRecord(r); }

// The hole triangles: the search-side triangles of the hole records.
std::set<TriangleCorners> HoleTriangles();
// Gives the hole form to exactly the records whose search-side triangle is in `holes`
// (marks on the others stay).
void SetHoleTriangles(const std::set<TriangleCorners>& holes);

// The same line facing its back triangle, for when its search-side triangle goes away.
inline TinEdge FacingBackSide(const TinEdge& r) { return TinEdge{r.b, r.a, kNoApex, r.apexBack, 0}; }
// FacingBackSide with the signs the turned record must carry: the hole form exactly when the
// triangle it now faces is one of `holes`; otherwise a flip or watershed mark on its end
// points stays, and nothing else is negative.
TinEdge TurnedToBackSide(const TinEdge& r, const std::set<TriangleCorners>& holes);
