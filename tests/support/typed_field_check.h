#pragma once
// The check every dialog field that takes a typed number shares: a text that holds no number
// is told and changes nothing.
#include <gtest/gtest.h>

#include <functional>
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

// Each bad field typed into the field is told once and leaves the state as it was.
inline void ExpectBadFieldsRefused(const TypedField& field) {
    for (const std::string& bad : BadNumberFields()) {
        SCOPED_TRACE(field.name + " <- \"" + bad + "\"");
        const std::string before = field.state();
        ClearRecordedMessages();
        field.enter(bad);
        EXPECT_EQ(field.state(), before);
        const bool blank = bad.find_first_not_of(" ") == std::string::npos;
        EXPECT_EQ(RecordedMessages().size(), field.blankIgnored && blank ? 0u : 1u);
    }
}

}  // namespace testsupport
