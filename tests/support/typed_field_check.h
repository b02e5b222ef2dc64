#pragma once
// The check every dialog field that takes a typed number shares: a text that holds no number
// is told and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <string>

#include "bad_number_fields.h"
#include "platform/message_box.h"

namespace testsupport {

// One dialog field: `state` prints what the field can change, `enter` types a text into it
// and leaves it.
struct TypedField {
    std::string name;
    std::function<std::string()> state;
    std::function<void(const std::string&)> enter;
    // A blank text is taken as nothing typed: no change, and nothing told.
    bool blankIgnored = false;
};

// Texts made of digits, signs, points, exponents, blanks and letters that look like digits,
// each one that is no decimal number by a pattern of its own (not the program's parser).
inline std::vector<std::string> RandomTextsThatAreNoNumbers(uint32_t seed) {
    static const std::regex number(R"(^[ \t]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t]*$)");
    static const char alphabet[] = "0123456789.-+eE xOl,";
    std::mt19937 rng(seed);
    std::vector<std::string> texts;
    const int32_t count = RandomCaseCount(40);
    while (static_cast<int32_t>(texts.size()) < count) {
        std::string t;
        for (size_t n = 1 + rng() % 8; n > 0; --n) t += alphabet[rng() % (sizeof alphabet - 1)];
        if (!std::regex_match(t, number)) texts.push_back(t);
    }
    return texts;
}

// Each bad field, and random texts that are no numbers, typed into the field: told once,
// the state left as it was.
inline void ExpectBadFieldsRefused(const TypedField& field) {
    std::vector<std::string> texts = BadNumberFields();
    const std::vector<std::string> random = RandomTextsThatAreNoNumbers(static_cast<uint32_t>(field.name.size() * 7919));
    texts.insert(texts.end(), random.begin(), random.end());
    for (const std::string& bad : texts) {
        SCOPED_TRACE(field.name + " <- \"" + bad + "\"");
        const std::string before = field.state();
        ClearRecordedMessages();
        field.enter(bad);
        EXPECT_EQ(field.state(), before);
        const bool blank = bad.find_first_not_of(" ") == std::string::npos;
        EXPECT_EQ(RecordedMessages().size(), field.blankIgnored && blank ? 0u : 1u);
    }
}

// A field's text of a number it holds: read whole by the C library's parser (not the
// program's), it is `value`, within the field's `longest` characters.
inline void ExpectTextShowsValue(const std::string& shown, double value, size_t longest) {
    EXPECT_LE(shown.size(), longest) << shown;
    char* end = nullptr;
    EXPECT_EQ(std::strtod(shown.c_str(), &end), value) << shown;
    EXPECT_EQ(*end, '\0') << shown;
}

// A field that shows the text `leave` returns: typed `typed`, it shows (from `lead` on) the
// value typed, and leaving it again with that text keeps the value `held` reads.
inline void ExpectLeavingAgainKeeps(const char* typed, const std::function<std::string(const std::string&)>& leave,
                                    const std::function<double()>& held, size_t lead = 0) {
    const double value = std::strtod(typed, nullptr);
    const std::string shown = leave(typed);
    ExpectTextShowsValue(shown.substr(std::min(lead, shown.size())), value, 32);
    leave(shown);
    EXPECT_EQ(held(), value) << typed;
}

}  // namespace testsupport
