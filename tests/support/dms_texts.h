#pragma once
// Angles typed as D.MMSS: texts built from whole degrees, minutes and seconds, each with
// whether it is an angle and the degrees it means, worked out in integers from the digits
// written (not by the program's reading).
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "random_count.h"

namespace testsupport {

struct DmsText {
    std::string text;
    bool angle;           // minutes and seconds, as four decimals round them, below 60
    long double degrees;  // what an angle means, with its sign
};

// `fifth` is a fifth decimal 0..9 other than 5 (-1 for none): 6..9 carry into the fourth
// as the printed four decimals round, 0..4 drop, as the readers take four.
inline DmsText MakeDmsText(bool negative, int32_t d, int32_t m, int32_t s, int32_t fifth = -1) {
    char b[64];
    if (fifth < 0)
        std::snprintf(b, sizeof b, "%s%d.%02d%02d", negative ? "-" : "", d, m, s);
    else
        std::snprintf(b, sizeof b, "%s%d.%02d%02d%d", negative ? "-" : "", d, m, s, fifth);
    int64_t four = int64_t{d} * 10000 + m * 100 + s;
    if (fifth > 5) ++four;
    const int64_t wd = four / 10000, wm = four / 100 % 100, ws = four % 100;
    const long double sign = negative ? -1.0L : 1.0L;
    return {b, wm < 60 && ws < 60, sign * (wd + wm / 60.0L + ws / 3600.0L)};
}

// The edges by hand, then a random draw over degrees 0..400 with minutes and seconds often
// on 59, 60 and 99 and a fifth decimal now and then.
inline std::vector<DmsText> DmsTexts(uint32_t seed) {
    std::vector<DmsText> texts = {
        MakeDmsText(false, 30, 75, 0),  MakeDmsText(false, 30, 0, 75),   MakeDmsText(false, 30, 59, 99),
        MakeDmsText(false, 10, 59, 59), MakeDmsText(false, 10, 60, 0),   MakeDmsText(false, 10, 0, 60),
        MakeDmsText(false, 10, 59, 60), MakeDmsText(false, 10, 60, 59),  MakeDmsText(false, 59, 99, 99),
        MakeDmsText(false, 59, 59, 59), MakeDmsText(false, 0, 59, 99),   MakeDmsText(false, 0, 60, 0),
        MakeDmsText(false, 0, 99, 99),  MakeDmsText(false, 0, 59, 59),   MakeDmsText(false, 0, 0, 59),
        MakeDmsText(false, 0, 0, 60),   MakeDmsText(true, 30, 75, 0),    MakeDmsText(true, 135, 30, 45),
        MakeDmsText(true, 0, 60, 0),    MakeDmsText(true, 0, 59, 59),    MakeDmsText(false, 360, 0, 0),
        MakeDmsText(false, 359, 59, 59), MakeDmsText(false, 360, 60, 0), MakeDmsText(false, 10, 59, 59, 6),
        MakeDmsText(false, 10, 59, 59, 4), MakeDmsText(false, 10, 59, 58, 9), MakeDmsText(false, 10, 99, 99, 7),
        {"360", true, 360.0L},          {"-0.0000", true, 0.0L},          {"0", true, 0.0L},
    };
    std::mt19937 rng(seed);
    auto part = [&rng]() -> int32_t {
        static constexpr int32_t kEdges[] = {0, 1, 58, 59, 60, 61, 99};
        return rng() % 2 ? kEdges[rng() % 7] : static_cast<int32_t>(rng() % 100);
    };
    for (int32_t n = RandomCaseCount(300); n > 0; --n) {
        const bool negative = rng() % 4 == 0;
        const int32_t d = static_cast<int32_t>(rng() % 401), m = part(), s = part();
        int32_t fifth = rng() % 5 == 0 ? static_cast<int32_t>(rng() % 10) : -1;
        if (fifth == 5) fifth = 4;
        texts.push_back(MakeDmsText(negative, d, m, s, fifth));
    }
    return texts;
}

}  // namespace testsupport
