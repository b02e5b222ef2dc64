#pragma once
#include "random_count.h"
// Fields that hold no number a file can mean: each reader refuses or skips them.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// n random decimal digits, for number fields built piece by piece.
inline std::string RandomDigits(std::mt19937& random, int n) {
    std::string d;
    for (int k = 0; k < n; ++k) d += static_cast<char>('0' + random() % 10);
    return d;
}

inline const std::vector<std::string>& BadNumberFields() {
    static const std::vector<std::string> fields = {
        "nan", "NaN", "inf", "-inf", "+Infinity", "1e400", "-1e999", "abc", "1O2.5", "", " ", "12.5x", "12.5 m",
        "0x1A", "--3", "+-3", "1,5e", "."};
    return fields;
}

// More fields a hand-made parse once read a prefix or 0 of: a decimal comma, two points, a
// hexadecimal, two signs, an exponent without digits, full-width and Arabic-Indic digits,
// a NUL inside. Each is short enough for a 10-column field.
inline const std::vector<std::string>& MoreBadNumberFields() {
    static const std::vector<std::string> fields = {
        "1,5", "1.5.2", "0x10", "+-1", "1e", "12abc", "\xef\xbc\x91\xef\xbc\x92" /* １２ */,
        "\xd9\xa1\xd9\xa2" /* ١٢ */, std::string("1\0" "2", 3)};
    return fields;
}

// Texts longer than a box shows at once, each a number with something else far along it:
// a reader of the text's first characters alone takes the number.
inline std::vector<std::string> LongTextsThatAreNoNumbers() {
    return {"7" + std::string(70, ' ') + "x", "7" + std::string(70, '0') + "x", "7." + std::string(70, '5') + ",5"};
}

// Both tables, for the readers that refuse a blank field too.
inline std::vector<std::string> AllBadNumberFields() {
    std::vector<std::string> all = BadNumberFields();
    all.insert(all.end(), MoreBadNumberFields().begin(), MoreBadNumberFields().end());
    return all;
}

// Both tables without the fields an XML document cannot hold: a NUL is no XML character,
// so a document with one is refused as damaged XML before any number is read.
inline std::vector<std::string> XmlBadNumberFields() {
    std::vector<std::string> all;
    for (const std::string& f : AllBadNumberFields())
        if (f.find('\0') == std::string::npos) all.push_back(f);
    return all;
}

// Both tables without the blank fields, which some layouts read as 0.
inline std::vector<std::string> NonBlankBadNumberFields() {
    std::vector<std::string> all;
    for (const auto* table : {&BadNumberFields(), &MoreBadNumberFields()})
        for (const std::string& f : *table)
            if (f.find_first_not_of(" \t") != std::string::npos) all.push_back(f);
    return all;
}

}  // namespace testsupport
