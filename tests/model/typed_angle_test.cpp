/*
 * Checks that a typed degrees.minutes-seconds angle is stored silently only when it parses as a
 * number and passes IsDmsAngle, and that otherwise the output is left untouched and exactly one
 * message is recorded.
 */
#include "model/typed_angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../support/dms_texts.h"
#include "model/geometry.h"
#include "platform/message_box.h"
#include "platform/number_field.h"

namespace {
using testsupport::DmsText;

// Minutes or seconds of 60 or more are no angle: told naming the field, the value kept.
// An angle reads as the degrees its digits say.
TEST(TypedDmsAngle, MinutesOrSecondsOfSixtyOrMoreAreRefused) {
    for (const DmsText& c : testsupport::DmsTexts(1124)) {
        SCOPED_TRACE(c.text);
        double typed = 0;
        // The text goes through the number field first, so the expected value and verdict come
        // from the same number the reader sees.
        ASSERT_TRUE(ParseNumberField(c.text, &typed));
        EXPECT_EQ(IsDmsAngle(typed), c.angle);
        ClearRecordedMessages();
        // 7.5 is a sentinel that shows whether a refused read wrote to the output.
        double v = 7.5;
        EXPECT_EQ(ReadTypedDmsAngle(c.text, "方向角", &v), c.angle);
        if (c.angle) {
            EXPECT_EQ(v, typed);
            EXPECT_TRUE(RecordedMessages().empty());
            EXPECT_NEAR(ConvertDegreesDms(v, 2), static_cast<double>(c.degrees), 1e-12);
        } else {
            EXPECT_EQ(v, 7.5);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, "方向角には度.分秒を分・秒とも59までで入力してください。");
        }
    }
}

TEST(TypedDmsAngle, NoNumberIsToldAsSuchAndNoFiniteValueIsNoAngle) {
    ClearRecordedMessages();
    double v = 7.5;
    // The trailing letter makes the text no number at all, so a different message is expected.
    EXPECT_FALSE(ReadTypedDmsAngle("30.3o", "回転角", &v));
    EXPECT_EQ(v, 7.5);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "回転角には数値を入力してください。");
    for (double bad : {NAN, INFINITY, -INFINITY}) EXPECT_FALSE(IsDmsAngle(bad)) << bad;
}

}  // namespace
