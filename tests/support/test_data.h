#pragma once
// The fixtures under tests/data, found from any working folder. A fixture that is not there
// fails the test that asked for it (an exception is a failure in GoogleTest and Qt Test
// alike), so no table of cases runs short without a word.
#include <filesystem>
#include <stdexcept>
#include <string>

inline std::filesystem::path TestData(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(NOSTREL_SOURCE_DIR) / "tests/data" / relative;
    if (!std::filesystem::exists(path)) throw std::runtime_error("missing fixture: " + path.string());
    return path;
}
