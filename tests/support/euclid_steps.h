#pragma once
// Bezout coefficients of two integers by Euclid's steps: tests put a point exactly one unit
// of turn off a lattice line with them.
#include <utility>

namespace testsupport {

template <typename Int>
struct EuclidResult {
    Int gcd;  // as the steps leave it: its sign follows the inputs'
    Int s;
    Int t;  // a s + b t = gcd
};

template <typename Int>
EuclidResult<Int> EuclidSteps(Int a, Int b) {
    Int r0 = a, r1 = b, s0 = 1, s1 = 0, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const Int q = r0 / r1;
        r0 = std::exchange(r1, r0 - q * r1);
        s0 = std::exchange(s1, s0 - q * s1);
        t0 = std::exchange(t1, t0 - q * t1);
    }
    return {r0, s0, t0};
}

}  // namespace testsupport
