#pragma once
// Point lines of an RND file at the edges of their columns, set out by hand: name 0-9,
// X 10-23, blanks 24-25, Y 26-39, blanks 40-41, Z 42-51, blanks 52-53, the flags in 54, 57
// and 60. A value that fills its columns is read whole; one that runs into the blanks
// after (or before) it is wider than its column, and read from its own columns alone it
// would be another value: such a line is no point.
#include <string>
#include <vector>

namespace testsupport {

struct RndColumnEdge {
    const char* what;
    std::string line;  // without its line end
    bool point;        // read as a point, with these values
    double x, y, z;
};

inline std::vector<RndColumnEdge> RndColumnEdges() {
    const std::string name = "P1        ";  // 10
    const std::string x = "      100.0000", y = "      200.0000";  // 14 each
    const std::string z = "    12.000";    // 10
    const std::string flags = "  0  0  0";  // 52-60
    return {
        {"plain", name + x + "  " + y + "  " + z + flags, true, 100, 200, 12},
        {"X filling its columns", name + "123456789.1234" + "  " + y + "  " + z + flags, true, 123456789.1234, 200,
         12},
        {"Y with its sign in its first column", name + x + "  " + "-12345678.1234" + "  " + z + flags, true, 100,
         -12345678.1234, 12},
        {"Z filling its columns", name + x + "  " + y + "  " + "123.456789" + flags, true, 100, 200, 123.456789},
        {"Z exponent ending on its last column", name + x + "  " + y + "  " + "    1.5e+1" + flags, true, 100, 200,
         15},
        {"Y a hair off its rounding, filling", name + x + "  " + "200.0000000001" + "  " + z + flags, true, 100,
         200.0000000001, 12},
        // Wider than the column by one character or more.
        {"X one column past", name + "123456789.12345" + " " + y + "  " + z + flags, false, 0, 0, 0},
        {"Y sign in the blank before it", name + x + " -" + "123456789.1234" + "  " + z + flags, false, 0, 0, 0},
        {"Y a hair past its columns", name + x + "  " + "  200.0000000001" + z + flags, false, 0, 0, 0},
        {"Z one column past", name + x + "  " + y + "  " + "   123.4567" + " 0  0  0", false, 0, 0, 0},
        {"Z exponent digit past the column", name + x + "  " + y + "  " + "    1.5e+01" + " 0  0  0", false, 0, 0, 0},
        {"Z last digit past, the line ending there", name + x + "  " + y + "  " + "  123.4567" + "8", false, 0, 0, 0},
    };
}

}  // namespace testsupport
