#pragma once
// Random TIN faces for the slope tests: a millimetre to 100 m across, level, a hair from
// level, rising 1 in 1, steep and nearly upright; and each one's slope worked out from its
// corners as stored, in long double.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "../support/hair_offsets.h"

namespace slopetest {

struct Face {
    double c[3][3];     // (north, east, height) of A, B east of A, C north: counter-clockwise
    long double slope;  // degrees
    bool exact;         // level or 1:1 along an axis with dyadic sides: no rounding anywhere
    bool rounded;       // heights apart, but by no more than 1e-12 m: level or not, both fine
    double side, tangent;
};

// The face's slope from its corners as stored, in long double.
inline void WorkOutSlope(Face* f) {
    using LD = long double;
    const auto& c = f->c;
    const LD ux = LD(c[1][0]) - c[0][0], uy = LD(c[1][1]) - c[0][1], uz = LD(c[1][2]) - c[0][2];
    const LD wx = LD(c[2][0]) - c[0][0], wy = LD(c[2][1]) - c[0][1], wz = LD(c[2][2]) - c[0][2];
    const LD nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    f->slope = std::atan2(std::hypot(nx, ny), std::fabs(nz)) * 180 / std::numbers::pi_v<LD>;
    f->rounded = (uz != 0 || wz != 0) && std::max(std::fabs(uz), std::fabs(wz)) <= 1e-12;
}

// A face with its corner A at (ox, oy, z0); a drawn slope may lie a hair (up to 0.5e-3
// degrees) beside an angle typed with `decimals` decimals.
inline Face DrawFace(std::mt19937_64& rng, double ox, double oy, double z0, int decimals) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double pi = std::numbers::pi, typed = std::pow(10.0, decimals);
    Face f{};
    const int kind = static_cast<int>(rng() % 6);
    f.exact = kind <= 1;
    // Exact faces: dyadic sides (1/1024 to 64 m) rising 0 or 1 in 1 along one axis.
    f.side = f.exact ? std::ldexp(1.0, -10 + static_cast<int>(rng() % 17)) : std::pow(10.0, -3 + 5 * unit(rng));
    double& t = f.tangent;
    if (kind == 1) t = 1;
    if (kind == 2) t = std::tan(unit(rng) * pi / 2);
    if (kind == 3) t = std::tan((std::round(unit(rng) * 89 * typed) / typed + 1e-3 * (unit(rng) - 0.5)) * pi / 180);
    if (kind == 4) t = testsupport::LogUniformHair(unit(rng));
    if (kind == 5) t = std::tan((90 - std::pow(10.0, -6 + 6 * unit(rng))) * pi / 180);
    const bool alongEast = rng() % 2 == 1;
    const double azimuth = f.exact ? (alongEast ? pi / 2 : 0) : unit(rng) * 2 * pi;
    const double gx = t * std::cos(azimuth), gy = t * std::sin(azimuth);
    const double shape = f.exact ? 0 : f.side * unit(rng);
    const double local[3][2] = {{0, 0}, {0, f.side}, {f.side, shape}};
    for (int k = 0; k < 3; ++k) {
        const double dx = local[k][0], dy = local[k][1];
        f.c[k][0] = ox + dx, f.c[k][1] = oy + dy;
        f.c[k][2] = f.exact ? z0 + t * (alongEast ? dy : dx) : z0 + gx * dx + gy * dy;
    }
    WorkOutSlope(&f);
    return f;
}

}  // namespace slopetest
