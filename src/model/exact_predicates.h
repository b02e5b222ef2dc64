#pragma once
// Exact signs of the two plane predicates the TIN builders decide with: which side of a
// line a point lies on, and whether a point lies inside a circle through three others.
// Each is first evaluated in doubles with a proven error bound; only when the bound cannot
// tell the sign is the determinant summed exactly in expansion arithmetic (sums of doubles
// that do not overlap). Points micrometres apart at coordinates of 1e6 are then decided
// the same way by every test that asks, which rounded tests with tolerances cannot promise.

// Sign (+1, 0, -1) of (bx - ax)(cy - ay) - (by - ay)(cx - ax): +1 when c lies to the left of
// a->b in a frame whose first axis is x and second y.
int OrientSign(double ax, double ay, double bx, double by, double cx, double cy);

// The same determinant as a double: the rounded value when its sign is certain, else the
// exact value rounded (its sign is then OrientSign's, and 0 only when that is 0).
double OrientValue(double ax, double ay, double bx, double by, double cx, double cy);

// Sign of the in-circle determinant of a, b, c, d: +1 when d lies inside the circle through
// a, b, c and these turn to the left (OrientSign > 0), -1 outside, 0 on the circle. For a, b,
// c turning to the right the sign is reversed.
int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                 double dy);
