#pragma once
// Splines through the traced points overshoot, and a B-spline cuts the trace's bends; where
// the levels lie close either crosses the next level's line. A piece of such a spline that
// would cross another line is drawn towards the trace until it does not. Lines of different
// levels are kept apart by the level sets half an interval below and above each level: a
// line that crosses neither stays between them, where no other level's line comes. Lines of
// one level are tested against each other.
#include <cstdint>
#include <memory>
#include <vector>

struct ContourWorkspace;
struct ContourSplinePiece;
struct ContourGuardWork;
namespace contour_guard {
struct Box;
}

struct ContourSegment {
    double x0, y0, x1, y1;
};

// The ground the lines run on: the triangles that are no holes. Its border is made of the
// sides that no other such triangle shares (the TIN's outline and the sides of holes); a
// smoothed line that runs along such a side at its level must not bulge across it.
class ContourGround {
public:
    ContourGround() = default;
    explicit ContourGround(std::vector<ContourSegment> sides);
    const std::vector<ContourSegment>& Sides() const { return m_sides; }
    // Whether every point of x/y[0..n-1] lies on the ground, on its border or within a
    // rounding of it (the ends of lines are worked out on border sides).
    bool Holds(const double* x, const double* y, size_t n) const;

private:
    bool HoldsPoint(double x, double y) const;
    int32_t Row(double y) const;
    // Whether the box meets a side's box; with `crossing`, whether that segment comes
    // within a rounding of a side, and *crosses whether it crosses one.
    bool NearSide(const contour_guard::Box& b, const ContourSegment* crossing = nullptr, bool* crosses = nullptr) const;
    int32_t Cell(double v, double lo, int32_t n) const;

    std::vector<ContourSegment> m_sides;
    std::vector<std::vector<int32_t>> m_rows;  // the sides each band of y meets
    double m_loy = 0, m_perRow = 1, m_near = 0;
    // The sides by square cells, cell c's from m_cells[m_cellStart[c]].
    std::vector<uint32_t> m_cellStart, m_cells;
    double m_lox = 0, m_perCell = 1;
    int32_t m_nx = 0, m_ny = 0;
};

struct ContourLevelBarriers {
    std::vector<ContourSegment> bands;  // the level sets half an interval below and above
    const std::vector<ContourSegment>* border = nullptr;  // the TIN's border edges
    const ContourGround* ground = nullptr;  // what smoothed pieces keep to
    bool complete = true;  // false when a level set did not fit the trace: nothing is smoothed

    // The level's own trace while the upper level set is traced.
    std::vector<double> keptX, keptY;
    std::vector<int32_t> keptPen, keptEndA, keptEndB;
    // What the guard works in, kept from level to level for its memory.
    std::shared_ptr<ContourGuardWork> work;
};

// The edges on the TIN's border.
std::vector<ContourSegment> ContourBorderSegments();
// The sides on the ground's border: TIN edges with a triangle that is no hole on one side
// only.
std::vector<ContourSegment> ContourGroundSides();

// Traces level w into the workspace as TraceContourLevelUnmarked does, and the level sets at
// w - half and w + half into the barriers; in rising order, so the sweep of the edges goes on
// from level to level.
int32_t TraceContourLevelWithBarriers(ContourWorkspace& ws, double w, double half,
                                      ContourLevelBarriers& barriers);

// One line of a level: the trace vertices it follows and what is written for it.
struct GuardedContourLine {
    int32_t first = 0, last = 0;  // in the trace arrays
    bool closed = false;
    // A B-spline's pieces meet off the trace: they are drawn towards the trace point of
    // the same parameter (from/to count trace segments) instead of to their path.
    bool offTrace = false;
    std::vector<double> x, y;  // the smoothed line; replaced by the line kept
    std::vector<ContourSplinePiece> pieces;  // samples counted from 0; none: x, y stay
};

// The point at parameter u of the polyline x/y[0..s]: vertex floor(u) plus the fraction
// of the segment after it.
void ContourTraceAt(const double* x, const double* y, int32_t s, double u, double* px, double* py);

// The pieces of a B-spline sampled m times over the polyline's s segments (samples
// counted from 0): one per trace segment, each from the first sample at or past the
// segment's start.
void BSplineContourPieces(const double* x, const double* y, int32_t s, int32_t m,
                          std::vector<ContourSplinePiece>& pieces);

// Keeps every line clear of the barriers and of the level's other lines, in line order:
// each piece is tested against the lines already kept and the traces of those still to
// come, which never cross one another. The lines as they are to be written are then tested
// once more, and one that still meets another, a barrier or itself is written as traced.
void GuardContourLines(const double* traceX, const double* traceY,
                       std::vector<GuardedContourLine>& lines, ContourLevelBarriers& barriers);

// The check that closes GuardContourLines, for lines smoothed without its guard: the lines as
// they are to be written are tested against the level sets, each other and themselves, and
// one that meets any, or leaves the barriers' ground, is written as traced (the trace from
// first to last), until none does.
// Lines marked in `asTraced` are written as traced already.
void SettleContourLines(const double* traceX, const double* traceY, std::vector<GuardedContourLine>& lines,
                        ContourLevelBarriers& barriers, std::vector<bool> asTraced);
