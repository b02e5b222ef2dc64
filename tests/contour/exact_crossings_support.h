#pragma once
// Crossings of written contour lines judged by CGAL's exact orientation predicate, so that
// lines meeting by some 1e-10 m are told from lines that only touch. The CGAL work is
// compiled once, in exact_crossings_support.cpp.
#include <cstddef>
#include <string>
#include <vector>

namespace contourtest {

// The sign of the turn a -> b -> c, exactly.
int ExactTurn(double ax, double ay, double bx, double by, double cx, double cy);

// Whether segments a-b and c-d cross, each passing from one side of the other to the
// other. Touching (an end on the other segment) and running along it do not count: lines
// of a level meet where a TIN edge lies on the level.
bool ExactlyCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

struct PolylineXY {
    const std::vector<double>* x;
    const std::vector<double>* y;
    bool closed;
};

struct ExactCrossing {
    size_t line, segment, otherLine, otherSegment;
};

// Pairs of segments that cross, within one line too (neighbours along a line apart, and
// the first and last segment of a closed one).
std::vector<ExactCrossing> ExactCrossings(const std::vector<PolylineXY>& lines);

}  // namespace contourtest
