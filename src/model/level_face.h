#pragma once
// Whether a TIN face is level.
#include <algorithm>
#include <cmath>
#include <limits>

// Level: corner heights that differ by no more than their rounding. (A bound on the
// normal's length would grow with the face's area: a face a few millimetres across would
// read level however steep.)
inline bool FaceHeightsLevel(double az, double bz, double cz) {
    const double rounding =
        8 * std::numeric_limits<double>::epsilon() * std::max({std::fabs(az), std::fabs(bz), std::fabs(cz)});
    return std::fabs(bz - az) <= rounding && std::fabs(cz - az) <= rounding;
}
