#pragma once
#include "random_count.h"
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

}  // namespace testsupport
