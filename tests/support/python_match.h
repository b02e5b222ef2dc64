#pragma once
// Python's regular expressions as a witness over byte strings (names in the code page).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command_output.h"

namespace testsupport {

inline std::string HexBytes(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

// Per text '1' when `pattern` (a bytes pattern) matches it whole, else '0'; nullopt when
// Python could not run.
inline std::optional<std::string> PythonFullMatches(const std::string& pattern, const std::vector<std::string>& texts) {
    std::string command =
        "/usr/bin/python3 -c 'import re, sys\n"
        "p = bytes.fromhex(sys.argv[1])\n"
        "print(\"\".join(\"1\" if re.fullmatch(p, bytes.fromhex(h[1:])) else \"0\" for h in sys.argv[2:]))' " +
        HexBytes(pattern);
    for (const std::string& text : texts) command += " x" + HexBytes(text);
    std::optional<std::string> seen = CommandOutput(command);
    if (seen && seen->size() >= texts.size()) seen->resize(texts.size());
    else seen.reset();
    return seen;
}

}  // namespace testsupport
