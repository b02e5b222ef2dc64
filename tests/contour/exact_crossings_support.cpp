/*
 * Finds pairs of polyline segments that cross, judged with CGAL's exact orientation predicate.
 * ExactTurn reduces an orientation to a sign, and ExactlyCross combines four such signs after a
 * bounding-box test. ExactCrossings gathers every segment's X extent, sorts the segments by their
 * low X and pairs only those whose X ranges overlap. It skips neighbouring segments of the same
 * line and passes each remaining pair to ExactlyCross.
 */
#include "exact_crossings_support.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>

namespace contourtest {

namespace {
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
}  // namespace

int ExactTurn(double ax, double ay, double bx, double by, double cx, double cy) {
    const CGAL::Orientation o = CGAL::orientation(Kernel::Point_2(ax, ay), Kernel::Point_2(bx, by), Kernel::Point_2(cx, cy));
    // A left turn gives 1, a right turn -1, and collinear points 0.
    return o == CGAL::LEFT_TURN ? 1 : o == CGAL::RIGHT_TURN ? -1 : 0;
}

bool ExactlyCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    // Segments whose bounding boxes are apart cannot meet, so they are rejected before any exact
    // predicate is evaluated.
    if (std::max(ax, bx) < std::min(cx, dx) || std::max(cx, dx) < std::min(ax, bx) || std::max(ay, by) < std::min(cy, dy) ||
        std::max(cy, dy) < std::min(ay, by))
        return false;
    const int d1 = ExactTurn(ax, ay, bx, by, cx, cy), d2 = ExactTurn(ax, ay, bx, by, dx, dy);
    const int d3 = ExactTurn(cx, cy, dx, dy, ax, ay), d4 = ExactTurn(cx, cy, dx, dy, bx, by);
    // A zero turn makes its product 0, so an end lying on the other segment, or collinear overlap,
    // is not counted as a crossing.
    return d1 * d2 < 0 && d3 * d4 < 0;
}

// Segments sorted by their lowest X and swept, so long files stay quick.
std::vector<ExactCrossing> ExactCrossings(const std::vector<PolylineXY>& lines) {
    struct Seg {
        double lox, hix;
        size_t line, k;
    };
    std::vector<Seg> segs;
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::vector<double>& x = *lines[l].x;
        for (size_t k = 0; k + 1 < x.size(); ++k) segs.push_back({std::min(x[k], x[k + 1]), std::max(x[k], x[k + 1]), l, k});
    }
    // With the segments sorted by low X, the inner loop can stop at the first segment starting
    // right of segs[i].hix.
    std::sort(segs.begin(), segs.end(), [](const Seg& a, const Seg& b) { return a.lox < b.lox; });
    std::vector<ExactCrossing> out;
    for (size_t i = 0; i < segs.size(); ++i)
        for (size_t j = i + 1; j < segs.size() && segs[j].lox <= segs[i].hix; ++j) {
            const Seg &s = segs[i], &t = segs[j];
            if (s.line == t.line) {
                const size_t n = lines[s.line].x->size() - 1;  // segments
                const size_t gap = s.k > t.k ? s.k - t.k : t.k - s.k;
                // Adjacent segments always share a point. A closed line's first and last segments
                // also meet: with 4 segments, segments 0 and 3 have gap 3 = n - 1.
                if (gap <= 1 || (lines[s.line].closed && gap == n - 1)) continue;
            }
            const std::vector<double> &ax = *lines[s.line].x, &ay = *lines[s.line].y;
            const std::vector<double> &bx = *lines[t.line].x, &by = *lines[t.line].y;
            if (ExactlyCross(ax[s.k], ay[s.k], ax[s.k + 1], ay[s.k + 1], bx[t.k], by[t.k], bx[t.k + 1], by[t.k + 1]))
                out.push_back({s.line, s.k, t.line, t.k});
        }
    return out;
}

}  // namespace contourtest
