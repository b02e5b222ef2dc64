#pragma once
// Offsets that put a value exactly on a level, line or tolerance and a hair to either side
// of it, for tests of quantities that split geometry there.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace testsupport {

// 0, then 1e-15, 1e-12, 1e-9, 1e-6, 1e-3 and the given tolerance (when above 0), each with
// both signs.
inline std::vector<double> HairOffsets(double tolerance = 0) {
    std::vector<double> offsets{0};
    for (double d : {1e-15, 1e-12, 1e-9, 1e-6, 1e-3}) {
        offsets.push_back(d);
        offsets.push_back(-d);
    }
    if (tolerance > 0) {
        offsets.push_back(tolerance);
        offsets.push_back(-tolerance);
    }
    return offsets;
}

// One of the offsets, drawn.
inline double DrawHairOffset(std::mt19937_64& rng, double tolerance = 0) {
    const std::vector<double> offsets = HairOffsets(tolerance);
    return offsets[std::uniform_int_distribution<size_t>(0, offsets.size() - 1)(rng)];
}

// A hair between 1e-15 and 1e-3, spread evenly over its decades: `unit` in [0, 1) picks it.
inline double LogUniformHair(double unit) {
    return std::exp(std::log(1e-15) + unit * (std::log(1e-3) - std::log(1e-15)));
}

// `level` exactly, a hair (1e-15 to 1e-3) to either side of it, or far beyond it (10 to
// 10^(1 + decades) further from 0), drawn.
inline double DrawOnBesideOrBeyond(std::mt19937_64& rng, double level, double decades = 12) {
    const double unit = std::uniform_real_distribution<double>(0, 1)(rng);
    switch (rng() % 4) {
        case 0: return level;
        case 1: return level + LogUniformHair(unit);
        case 2: return level - LogUniformHair(unit);
        default: return level + (level < 0 ? -1 : 1) * std::pow(10.0, 1 + decades * unit);
    }
}

// A value from 0 to `top` as it would be typed, with 0 to `mostDecimals` decimals, drawn.
inline double DrawTypedDecimal(std::mt19937_64& rng, double top, int mostDecimals) {
    const double scale = std::pow(10.0, static_cast<int>(rng() % (mostDecimals + 1)));
    return std::round(std::uniform_real_distribution<double>(0, 1)(rng) * top * scale) / scale;
}

}  // namespace testsupport
