/*
 * Marks TIN records as a watershed line found by a breadth-first walk from a chosen edge over
 * neighbouring search-side triangles. Only neighbours that IsRidgeOrValley accepts, or that are
 * the same triangle, are taken. A mark is kept in the signs of the record's vertex fields: a, b
 * and apexBack are made negative. Each marking adds one to a count held in the high half of state,
 * while the low 16 bits serve as walk flags only during ToggleEdgeMark. TinPointLists supplies the
 * lists of records that start or end at a point, built fresh for each walk.
 */
#include "model/watershed.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "model/holes.h"
#include "model/level_face.h"
#include "model/terrain_data.h"
#include "model/tin_point_lists.h"

namespace {
// state holds a walk flag in its low 16 bits and a count above them, raised by kCountStep each
// time; the cap of 0x7FFF keeps 0x7FFF0000 below the sign bit.
constexpr int32_t kLowBits = 0xFFFF;
constexpr int32_t kUnvisited = 0xFFFF;
constexpr int32_t kVisited = 1;
constexpr int32_t kCountStep = 0x10000;
constexpr int32_t kMaxCount = 0x7FFF;

bool ValidPoint(int32_t i) { return i >= 1 && i <= g_pointCount; }
int32_t Low(int32_t state) { return state & kLowBits; }
// Only the low 16 bits change; the count above them is kept.
void SetLow(TinEdge& e, int32_t low) { e.state = (e.state & ~kLowBits) | low; }

// Plane coefficients of the search-side triangle (A, B, S) of the record.
bool PlaneTerms(const TinEdge& e, double* h, double* m) {
    // Absolute values are taken because marking makes the vertex fields negative.
    const int32_t a = std::abs(e.a), b = std::abs(e.b), s = std::abs(e.apexSearch);
    if (!ValidPoint(a) || !ValidPoint(b) || !ValidPoint(s)) return false;
    const RandomPoint &pa = g_points[a], &pb = g_points[b], &ps = g_points[s];
    *h = (pb.z - pa.z) * (ps.y - pa.y) - (ps.z - pa.z) * (pb.y - pa.y);
    *m = (ps.z - pa.z) * (pb.x - pa.x) - (pb.z - pa.z) * (ps.x - pa.x);
    return true;
}

// The search-side triangle is level when its corner heights differ by no more than their
// rounding; a bound on h and m would grow with the face's area.
bool SearchFaceLevel(const TinEdge& e) {
    return FaceHeightsLevel(g_points[std::abs(e.a)].z, g_points[std::abs(e.b)].z,
                            g_points[std::abs(e.apexSearch)].z);
}

bool SameCyclicTriangle(const TinEdge& r, int32_t b0, int32_t c0, int32_t d0) {
    const int32_t a = std::abs(r.a), b = std::abs(r.b), s = std::abs(r.apexSearch);
    // These are the three rotations of (b0, c0, d0): the same triangle with the same winding,
    // while the reversed order does not match.
    return (a == b0 && b == c0 && s == d0) || (a == c0 && b == d0 && s == b0) ||
           (a == d0 && b == b0 && s == c0);
}

void ClearMarks() {
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        TinEdge& e = WriteTinEdges()[r];
        if (!IsLineMark(e)) continue;
        e.a = std::abs(e.a);
        e.b = std::abs(e.b);
        // kNoApex is left as it is, so the no-apex value never goes through abs.
        if (e.apexBack != kNoApex) e.apexBack = std::abs(e.apexBack);
    }
}

// The last record joining p and q in either direction, else 0.
int32_t JoiningRecord(const TinPointLists& lists, int32_t p, int32_t q) {
    int32_t found = 0;
    // Both directions are scanned, and max keeps the highest record number from either list.
    for (int32_t r = lists.FirstFrom(p); r != 0; r = lists.NextFrom(r))
        if (std::abs(g_tinEdges[r].b) == q) found = std::max(found, r);
    for (int32_t r = lists.FirstFrom(q); r != 0; r = lists.NextFrom(r))
        if (std::abs(g_tinEdges[r].b) == p) found = std::max(found, r);
    return found;
}

void Search(const TinPointLists& lists, int32_t start) {
    std::vector<int32_t> current{start}, next;
    // A record is flagged when it is queued, so no record is queued twice.
    SetLow(WriteTinEdges()[start], kVisited);
    while (!current.empty()) {
        next.clear();
        for (int32_t w : current) {
            const TinEdge& we = g_tinEdges[w];
            const int32_t b0 = std::abs(we.a), c0 = std::abs(we.b), d0 = std::abs(we.apexSearch);
            double h = 0, m = 0;
            // A record with a vertex that is not a point ends nothing but adds no neighbours.
            if (!PlaneTerms(we, &h, &m)) continue;
            const int32_t flat = SearchFaceLevel(we) ? 1 : 0;
            struct Probe {
                int32_t point;
                bool firstEnd;    // the list of records starting at the point, else ending there
                bool searchApex;  // the apex required is the search apex, else the back apex
                int32_t apex, n, m;
            };
            // Each probe scans the records from or to B or C for the apex named, and passes n and
            // m to IsRidgeOrValley as the two ends to compare.
            const Probe probes[6] = {{b0, true, true, c0, b0, c0},   {c0, true, true, b0, c0, d0},
                                     {b0, false, true, c0, d0, b0},  {c0, false, true, b0, b0, c0},
                                     {b0, true, false, c0, d0, b0},  {c0, false, false, b0, c0, d0}};
            for (const Probe& p : probes) {
                int32_t r = p.firstEnd ? lists.FirstFrom(p.point) : lists.FirstTo(p.point);
                for (; r != 0; r = p.firstEnd ? lists.NextFrom(r) : lists.NextTo(r)) {
                    const TinEdge& re = g_tinEdges[r];
                    // Visited records and w itself are skipped without ending the scan.
                    if (Low(re.state) == kVisited || r == w) continue;
                    if ((p.searchApex ? re.apexSearch : re.apexBack) != p.apex) continue;
                    if (IsRidgeOrValley(r, p.n, p.m, flat) != 0 || SameCyclicTriangle(re, b0, c0, d0)) {
                        SetLow(WriteTinEdges()[r], kVisited);
                        next.push_back(r);
                    }
                    // Only the first unvisited record with the right apex is judged, whether or
                    // not it is taken.
                    break;
                }
            }
        }
        current.swap(next);
    }
}
}  // namespace

bool IsWatershedMarked(int32_t record) {
    const TinEdge& e = g_tinEdges[record];
    return IsLineMark(e);
}

// Returns 0 for invalid points, 2 for a level face, otherwise 1 or 0 from the test chosen by
// flatMode.
int32_t IsRidgeOrValley(int32_t record, int32_t n, int32_t m, int32_t flatMode) {
    const TinEdge& e = g_tinEdges[record];
    double h = 0, mm = 0;
    if (!PlaneTerms(e, &h, &mm) || !ValidPoint(n) || !ValidPoint(m)) return 0;
    if (SearchFaceLevel(e)) return 2;
    const RandomPoint &pn = g_points[n], &pm = g_points[m];
    if (flatMode) {
        const double sum = g_points[std::abs(e.a)].z + g_points[std::abs(e.b)].z +
                           g_points[std::abs(e.apexSearch)].z;
        // Corners 1, 2 and 3 give 2·sum=12: n and m at height 2 give 12, which is not above it, so
        // 1; at height 3 they give 18, so 0.
        return 3 * (pn.z + pm.z) > 2 * sum ? 0 : 1;
    }
    // This is the sign of n→m crossed with (h, m); with h=1 and m=0 it gives 1 whenever m lies at
    // or above n in y.
    return h * (pm.y - pn.y) - mm * (pm.x - pn.x) >= 0 ? 1 : 0;
}

void ToggleEdgeMark(int32_t a, int32_t b) {
    if (a == -1 && b == -1) {
        // The pair (-1, -1) is a request to clear every mark.
        ClearMarks();
        return;
    }
    // Any other b, or an a out of range, is ignored.
    if (b != 0 || a < 1 || a > g_tinEdgeCount) return;
    std::optional<TinPointLists> lists;
    try {
        lists.emplace(true);
    } catch (const std::bad_alloc&) {
        // Without memory for the lists, no mark and no count changes.
        return;
    }
    const int32_t p = std::abs(g_tinEdges[a].a), q = std::abs(g_tinEdges[a].b);
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) SetLow(WriteTinEdges()[r], kUnvisited);
    // The walk starts at the last record joining p and q, which need not be a.
    if (const int32_t start = JoiningRecord(*lists, p, q)) Search(*lists, start);

    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        TinEdge& e = WriteTinEdges()[r];
        // Marked before, a hole or another mark: kept as it is and not counted again.
        if (e.a < 0 || e.apexSearch < 0) SetLow(e, 0);
        if (Low(e.state) != kVisited) continue;
        // The count saturates at kMaxCount.
        if (WatershedCount(e.state) < kMaxCount) e.state += kCountStep;
        e.a = -std::abs(e.a);
        e.b = -std::abs(e.b);
        if (e.apexBack != kNoApex) e.apexBack = -std::abs(e.apexBack);
    }
    // The mask drops the walk flags and keeps only the counts.
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) g_tinEdges[r].state &= 0x7FFF0000;
}
