#pragma once
// Runs of levels typed in decimals, start + k step, held in whole units of the last decimal
// so that each level's decimal text, and the number it reads as, come without arithmetic in
// doubles: the witness of stepped levels.
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace testsupport {

struct DecimalSteps {
    int32_t decimals = 0;
    int64_t unit = 1;  // 10^decimals
    int64_t from = 0, step = 1, steps = 1, sense = 1;  // in units; sense +1 up, -1 down

    int64_t At(int64_t k) const { return from + sense * k * step; }
    int64_t To() const { return At(steps); }
    std::string Text(int64_t units) const {
        const int64_t magnitude = units < 0 ? -units : units;
        std::string t = (units < 0 ? "-" : "") + std::to_string(magnitude / unit);
        if (decimals > 0) {
            const std::string part = std::to_string(magnitude % unit);
            t += '.' + std::string(static_cast<size_t>(decimals) - part.size(), '0') + part;
        }
        return t;
    }
    // The level as its text reads (from_chars).
    double Value(int64_t units) const {
        const std::string t = Text(units);
        double v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
};

// Trial 0 is 0.3 down to -0.3 by 0.1; the others draw 0 to 4 decimals, either sense, runs
// across zero or near 999900 m, steps of at least `leastStep` units of the third decimal.
inline DecimalSteps DrawDecimalSteps(std::mt19937_64& rng, int32_t trial, int64_t leastStep = 0) {
    DecimalSteps s;
    if (trial == 0) {
        s.decimals = 1, s.unit = 10, s.from = 3, s.step = 1, s.steps = 6, s.sense = -1;
        return s;
    }
    s.decimals = trial % 5;
    for (int32_t d = 0; d < s.decimals; ++d) s.unit *= 10;
    const int64_t least = s.unit >= 1000 ? leastStep * (s.unit / 1000) : 1;
    s.step = std::uniform_int_distribution<int64_t>(1, 9)(rng) * (trial % 3 == 0 ? 1 : 7) * (least > 1 ? least : 1);
    s.steps = std::uniform_int_distribution<int64_t>(2, 12)(rng);
    s.sense = trial % 2 ? -1 : 1;
    s.from = trial % 4 == 3 ? 999900 * s.unit + std::uniform_int_distribution<int64_t>(-50, 50)(rng)
                            : -s.sense * s.step * std::uniform_int_distribution<int64_t>(0, s.steps)(rng);
    return s;
}

}  // namespace testsupport
