#pragma once
// Exact signs of the two plane predicates the TIN builders decide with: which side of a
// line a point lies on, and whether a point lies inside a circle through three others.
// Each is first evaluated in doubles with a proven error bound (the in-circle test then in
// double-double arithmetic, with its own); only when the bound cannot tell the sign is the
// determinant summed exactly in expansion arithmetic (sums of doubles that do not overlap). Points micrometres apart at coordinates of 1e6 are then decided
// the same way by every test that asks, which rounded tests with tolerances cannot promise.
// The winding share of a polygon edge is built on the first.

// Sign (+1, 0, -1) of (bx - ax)(cy - ay) - (by - ay)(cx - ax): +1 when c lies to the left of
// a->b in a frame whose first axis is x and second y.
int OrientSign(double ax, double ay, double bx, double by, double cx, double cy);

// The bound OrientSign's double evaluation left - right must exceed in magnitude for its
// sign to be taken, given |left| + |right| (left = (bx - ax)(cy - ay), right = (by - ay)(cx -
// ax), rounded as written). A caller that evaluates the same products may decide alone when
// the difference exceeds the bound of a larger sum: OrientSign would give the same sign.
inline double OrientErrorBound(double magnitudes) {
    // (3 + 16 eps) eps, eps half an ulp of 1: the classic bound of the adaptive predicates.
    // Below the normal doubles a product loses digits absolutely, not relatively: the
    // constant term covers the few half-units of the smallest subnormal that the products
    // and the bound itself can lose.
    constexpr double kEpsilon = 1.1102230246251565e-16;
    return (3.0 + 16.0 * kEpsilon) * kEpsilon * magnitudes + 0x1p-1060;
}

// The same determinant as a double: the rounded value when its sign is certain, else the
// exact value rounded (its sign is then OrientSign's, and 0 only when that is 0).
double OrientValue(double ax, double ay, double bx, double by, double cx, double cy);

// The same determinant within 2^-kOrientCloseBits of its size (the exact value rounded where
// the double evaluation cannot promise that), for quotients of two of them: a crossing's
// place along a segment stays exact to that share even for lines nearly parallel.
constexpr int kOrientCloseBits = 40;
double OrientValueClose(double ax, double ay, double bx, double by, double cx, double cy);

// Sign of the in-circle determinant of a, b, c, d: +1 when d lies inside the circle through
// a, b, c and these turn to the left (OrientSign > 0), -1 outside, 0 on the circle. For a, b,
// c turning to the right the sign is reversed.
int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                 double dy);

// Whether the closed segments a-b and c-d share a point, decided exactly: a touch counts,
// and so does a zero-length segment lying on the other.
bool ClosedSegmentsMeet(double ax, double ay, double bx, double by, double cx, double cy,
                        double dx, double dy);

// Share of the edge a->b in the winding number of a closed polygon around p, counted where
// edges cross the line through p on which x is constant: +-2 for an edge that crosses it,
// +-1 for one that ends on it (its neighbour gives the other half), 0 for one that does not
// reach it or runs along it. Summed over the polygon's edges it is 4 times the winding
// number, positive for a polygon whose trapezoid sum is positive (counterclockwise on the
// map), provided p lies on no edge: *onEdge tells that p lies exactly on this one, the
// share then being 0. Inline: the outline tests ask it of many sides per point, and most
// are answered by the first comparison.
inline int EdgeWindingShare(double ax, double ay, double bx, double by, double px, double py,
                            bool* onEdge) {
    *onEdge = false;
    if ((ax < px && bx < px) || (ax > px && bx > px)) return 0;
    auto between = [](double v, double low, double high) {
        return (low <= v && v <= high) || (high <= v && v <= low);
    };
    // Along the line, or on it at the point: p is on the edge when the edge spans p's y.
    const int side = ax == bx ? 0 : OrientSign(bx, by, ax, ay, px, py);
    if (side == 0) {
        *onEdge = between(py, ay, by);
        return 0;
    }
    const int weight = px == ax || px == bx ? 1 : 2;
    return side > 0 ? weight : -weight;
}
