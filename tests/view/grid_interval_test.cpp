// The grid-interval field: what it shows reads back, by the C library's own parser, as the
// interval in use, so OK never trades it for another; what is no interval is told.
#include "view/grid_interval.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/typed_field_check.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "view/display_flags.h"

namespace {
// Resets the data model and the recorded messages both before and after each test, so an interval
// or a message from one test never reaches the next.
class GridInterval : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        InitDataModel();
        ClearRecordedMessages();
    }
};

TEST_F(GridInterval, WhatTheFieldShowsIsTheIntervalInUse) {
    struct Case {
        const char* typed;
        double interval;
    };
    const Case cases[] = {
        {"0.0004", 0.0004},     {"0.0005", 0.0005},       {"0.00049999", 0.00049999}, {"0.0004999999999", 0.0004999999999},
        {"1e-300", 1e-300},     {"4.9e-324", 4.9e-324},   {"0.001", 0.001},           {"0.0015", 0.0015},
        {"25", 25},             {"0.1", 0.1},             {"1234.5678", 1234.5678},   {"1000.0004", 1000.0004},
        {"123456789.123456789", 123456789.123456789},    {"1e308", 1e308},           {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e15", 1e15},         {"1e21", 1e21},           {"1000", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Setting 7 before each case means the check after the accept shows the interval came from
        // the typed text, not from the case before.
        g_gridInterval = 7;
        ASSERT_TRUE(AcceptGridIntervalText(c.typed));
        EXPECT_EQ(g_gridInterval, c.interval);
        const std::string shown = GridIntervalText();
        testsupport::ExpectTextShowsValue(shown, c.interval, 64);  // the field's length
        // OK on the text shown keeps the interval.
        EXPECT_TRUE(AcceptGridIntervalText(shown)) << shown;
        // Accepting the shown text again must leave the interval bit-identical. A three-place
        // display like "25.000" would turn 0.00049999 into "0.000", which the next test refuses.
        EXPECT_EQ(g_gridInterval, c.interval) << shown;
        // Every accept in this loop succeeds without any message.
        EXPECT_TRUE(RecordedMessages().empty());
    }
    // Plain values still show with three decimals.
    g_gridInterval = 25;
    EXPECT_EQ(GridIntervalText(), "25.000");
    g_gridInterval = 0.5;
    EXPECT_EQ(GridIntervalText(), "0.500");
}

TEST_F(GridInterval, NumbersThatAreNoIntervalAreTold) {
    // Zero, negative zero, negatives and a text that reads as zero are each refused.
    for (const char* typed : {"0", "-0", "-3", "-1e-300", "0.000", "-1e308"}) {
        // Resetting to 25 and clearing messages on each pass lets the checks below show that the
        // refused text kept the interval and raised exactly one message.
        g_gridInterval = 25;
        ClearRecordedMessages();
        EXPECT_FALSE(AcceptGridIntervalText(typed)) << typed;
        EXPECT_EQ(g_gridInterval, 25) << typed;
        ASSERT_EQ(RecordedMessages().size(), 1u) << typed;
        EXPECT_EQ(RecordedMessages()[0].text, "方眼の間隔には0より大きい値を入力してください。");
    }
}
}  // namespace
