#pragma once
// The line guard's index: polylines held in square cells, and whether a polyline tested
// meets any of them, segment against segment, looking only at those near it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "contour/contour_line_guard.h"
#include "model/tin_build_support.h"

namespace contour_guard {

// The box of the points taken that are numbers; empty (lo above hi) while there is none.
struct Box {
    double lox = INFINITY, loy = INFINITY, hix = -INFINITY, hiy = -INFINITY;
    void Take(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        lox = std::min(lox, x), hix = std::max(hix, x);
        loy = std::min(loy, y), hiy = std::max(hiy, y);
    }
    bool Overlaps(const ContourSegment& s) const {
        return std::max(s.x0, s.x1) >= lox && std::min(s.x0, s.x1) <= hix && std::max(s.y0, s.y1) >= loy &&
               std::min(s.y0, s.y1) <= hiy;
    }
    // Without branches: which way it goes cannot be foretold.
    bool Meets(const Box& b) const { return (b.hix >= lox) & (b.lox <= hix) & (b.hiy >= loy) & (b.loy <= hiy); }
};

// Whether two segments cross, or an end of one touches the other (unless `proper`). Ends
// in common do not count: a line that reaches the border is traced as two from its start.
bool SegmentsMeet(const ContourSegment& s, const ContourSegment& t, bool proper);

// Whether two segments of x/y[0..n-1] that are not neighbours meet (ends in common do
// not count, as in SegmentsMeet).
bool PolylineMeetsItself(const double* x, const double* y, size_t n);

// Polylines held for an owner (a line, or kBarrier) and a part of it; one can be taken
// out again. A segment tested is tried against the segments of a polyline held only where
// the polyline's box meets the segment's: the box of its ends that are numbers.
class PolylineGrid {
public:
    static constexpr int32_t kBarrier = -1;
    static constexpr int32_t kWhole = -1;  // the part of a line held whole
    static constexpr int32_t kKept = -2;   // the part of a line already kept

    // Empty, with cells over `box` for polylines about `reach` long.
    void Reset(const Box& box, double reach);
    // The polyline's number; -1 (not held) with fewer than two points. Segments of a
    // `proper` one count only where they cross.
    int32_t Add(const double* x, const double* y, size_t n, int32_t owner, int32_t part, bool proper);
    void Remove(int32_t id);
    // Whether x/y[0..n-1] meets a polyline held other than the owner's part; with
    // `barriersOnly`, a barrier.
    bool Hits(const double* x, const double* y, size_t n, int32_t owner, int32_t part, bool barriersOnly = false);

private:
    struct Point {
        double x, y;
    };
    struct Held {
        Box box;  // empty once taken out: no test comes upon it
        size_t first;  // in m_points
        uint32_t count;
        uint32_t stamp;  // the last test that came upon it
        int32_t owner, part;
        bool proper;
    };
    struct Link {
        int32_t held, next;
    };
    // Large, and grown level by level on every worker: on pages of their own, kept for the
    // next calculation when freed.
    template <typename T>
    using Array = std::vector<T, LargePageAllocator<T>>;

    int32_t Cell(double v, double lo, int32_t n) const;
    template <typename F>
    void ForCells(const Box& b, F&& f);

    double m_lox = 0, m_loy = 0, m_perCell = 1;
    int32_t m_nx = 1, m_ny = 1;
    Array<int32_t> m_head;  // per cell, its last link
    Array<Link> m_links;
    Array<Held> m_held;
    Array<Point> m_points;
    Array<Held*> m_near;
    uint32_t m_query = 0;
};

}  // namespace contour_guard
