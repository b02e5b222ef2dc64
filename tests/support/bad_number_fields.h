#pragma once
// Fields that hold no number a file can mean: each reader refuses or skips them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

inline const std::vector<std::string>& BadNumberFields() {
    static const std::vector<std::string> fields = {
        "nan", "NaN", "inf", "-inf", "+Infinity", "1e400", "-1e999", "abc", "1O2.5", "", " ", "12.5x", "12.5 m",
        "0x1A", "--3", "+-3", "1,5e", "."};
    return fields;
}

// How many random cases a generator runs: a small number by default, more under
// NOSTREL_RANDOM_COUNT.
inline int32_t RandomCaseCount(int32_t byDefault) {
    const char* v = std::getenv("NOSTREL_RANDOM_COUNT");
    const long n = v ? std::strtol(v, nullptr, 10) : 0;
    return n > 0 ? static_cast<int32_t>(n) : byDefault;
}

}  // namespace testsupport
