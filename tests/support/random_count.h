#pragma once
#include <cstdint>
#include <cstdlib>

namespace testsupport {

// How many random cases a generator runs: a default that catches the fault the test was
// written for, or the larger count NOSTREL_RANDOM_COUNT names; never fewer than the default.
inline int32_t RandomCaseCount(int32_t byDefault) {
    const char* v = std::getenv("NOSTREL_RANDOM_COUNT");
    const long n = v ? std::strtol(v, nullptr, 10) : 0;
    return n > byDefault ? static_cast<int32_t>(n > 100000000 ? 100000000 : n) : byDefault;
}

}  // namespace testsupport
