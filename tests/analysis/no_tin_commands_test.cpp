// The analysis commands that need a TIN, started without one: a message, and nothing runs.
#include <gtest/gtest.h>

#include "analysis/elevations_from_file.h"
#include "analysis/flow_tool.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "shell/tool_mode.h"

namespace {
TEST(AnalysisWithoutTin, MessageAndNothingStarted) {
    // Never calculated, and marked with every record removed by an edit.
    for (const int32_t present : {0, -1}) {
        SCOPED_TRACE(present);
        InitDataModel();
        g_tinPresent = present;
        g_tinEdgeCount = 0;
        g_toolMode = 0;
        ClearRecordedMessages();
        int windowsOpened = 0;
        SetFlowWindowFactory([&windowsOpened] { ++windowsOpened; });
        OnFlowPath();
        SetFlowWindowFactory({});
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "三角網が計算されていません");
        EXPECT_NE(g_toolMode, MODE_OUTLINE_EDIT);
        EXPECT_EQ(windowsOpened, 0) << "the flow window opened without a TIN";

        ClearRecordedMessages();
        EXPECT_FALSE(ArbitraryElevationCanStart());
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "三角網が計算されていません");
        ClearRecordedMessages();
    }
    InitDataModel();
}
}  // namespace
