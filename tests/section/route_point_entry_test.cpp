// IP points and arbitrary sections entered by clicks in the plan view, as the window
// delivers them (one pixel per metre, centre 400, 300).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../support/dxf_snap_drawing.h"
#include "../support/random_count.h"
#include "../view/view_fixture.h"
#include "dxf/dxf_cursor_snap.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "pointedit/point_input_settings.h"
#include "route/ip_editing.h"
#include "route/route_data.h"
#include "section/route_point_entry.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "view/view_input.h"

namespace {

class RoutePointEntry : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ResetToolMode();
        g_ipPointCount = 0;
        g_currentIp = 0;
        g_coordInputSnap = 0;
        g_stationCount = 0;
        ClearRecordedMessages();
        // The dialog as the window runs it: 登録 takes the working copy.
        SetCoordRegisterDialogRunner([this] {
            ++m_dialogs;
            if (m_cancel) return 1;
            g_ipEdit.number += m_numberChange;
            StoreCoordRegister();
            return 0;
        });
    }
    void TearDown() override {
        SetCoordRegisterDialogRunner(nullptr);
        SetHeadlessKeyDown(key::kAlt, false);
        ResetToolMode();
        g_ipPointCount = 0;
        g_stationCount = 0;
        g_coordInputSnap = 0;
        ViewTest::TearDown();
    }
    static int32_t Column(double y) { return g_viewportCenterX + static_cast<int32_t>(y); }
    static int32_t Row(double x) { return g_viewportCenterY - static_cast<int32_t>(x); }
    static void Click(int32_t x, int32_t y, int32_t flags = 0) {
        OnViewLButtonDown(kMouseFlagLeft | flags, x, y, false);
        OnViewMouseMove(kMouseFlagLeft | flags, x, y);
        OnViewLButtonUp(flags, x, y, false);
    }
    static void Tool(int32_t mode, int32_t subState = 0) {
        g_toolMode = mode;
        g_toolSubState = subState;
    }
    static std::string LastMessage() {
        return RecordedMessages().empty() ? "" : RecordedMessages().back().text;
    }
    int m_dialogs = 0;
    bool m_cancel = false;
    int32_t m_numberChange = 0;
};

TEST_F(RoutePointEntry, FirstClickIsBpThenNumberedIps) {
    Tool(MODE_IP_POINT, IP_POINT_INPUT);
    Click(Column(30), Row(20));
    ASSERT_EQ(g_ipPointCount, 1);
    EXPECT_STREQ(g_ipPoints[1].name, "BP");
    EXPECT_EQ(g_ipPoints[1].number, 0);
    EXPECT_DOUBLE_EQ(g_ipPoints[1].x, 20);  // north from the row
    EXPECT_DOUBLE_EQ(g_ipPoints[1].y, 30);  // east from the column
    EXPECT_EQ(g_ipPoints[1].screenX, 30);
    EXPECT_EQ(g_ipPoints[1].screenY, 20);
    EXPECT_EQ(m_dialogs, 1);
    for (int k = 1; k <= 3; ++k) Click(Column(30 + 10 * k), Row(20));
    ASSERT_EQ(g_ipPointCount, 4);
    for (int32_t k = 2; k <= 4; ++k) {
        EXPECT_STREQ(g_ipPoints[k].name, "IP");
        EXPECT_EQ(g_ipPoints[k].number, k - 1);
    }
    // A number typed in the dialog carries on.
    m_numberChange = 5;
    Click(Column(100), Row(20));
    m_numberChange = 0;
    Click(Column(110), Row(20));
    EXPECT_EQ(g_ipPoints[5].number, 9);
    EXPECT_EQ(g_ipPoints[6].number, 10);
}

TEST_F(RoutePointEntry, ShiftSkipsTheDialogAndCancelDropsThePoint) {
    Tool(MODE_IP_POINT, IP_POINT_INPUT);
    Click(Column(10), Row(10), kMouseFlagShift);
    EXPECT_EQ(g_ipPointCount, 1);
    EXPECT_EQ(m_dialogs, 0);
    m_cancel = true;
    Click(Column(20), Row(10));
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(g_ipPointCount, 1);
}

TEST_F(RoutePointEntry, RefusalsChangeNothing) {
    Tool(MODE_IP_POINT, IP_POINT_INPUT);
    Click(Column(10), Row(10), kMouseFlagShift);
    // The same screen position again; one pixel beside it is taken.
    Click(Column(10), Row(10), kMouseFlagShift);
    EXPECT_EQ(LastMessage(), "同一座標には設定できません");
    EXPECT_EQ(g_ipPointCount, 1);
    Click(Column(11), Row(10), kMouseFlagShift);
    EXPECT_EQ(g_ipPointCount, 2);
    ClearRecordedMessages();
    g_birdsEyeOn = 1;
    Click(Column(50), Row(50), kMouseFlagShift);
    EXPECT_EQ(LastMessage(), "立体表示中は設定できません");
    EXPECT_EQ(g_ipPointCount, 2);
    g_birdsEyeOn = 0;
    // Alt held: silently nothing.
    ClearRecordedMessages();
    SetHeadlessKeyDown(key::kAlt, true);
    Click(Column(60), Row(50), kMouseFlagShift);
    SetHeadlessKeyDown(key::kAlt, false);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_ipPointCount, 2);
    // A random-point snap without a point near the click.
    g_coordInputSnap = 3;
    Click(Column(70), Row(50), kMouseFlagShift);
    EXPECT_EQ(g_ipPointCount, 2);
}

TEST_F(RoutePointEntry, MouseEntryStopsAt498Points) {
    Tool(MODE_IP_POINT, IP_POINT_INPUT);
    for (int32_t k = 1; k <= 497; ++k) {
        g_ipPoints[k] = IpPoint{};
        g_ipPoints[k].x = 5000 + k;  // far off the screen
        std::strcpy(g_ipPoints[k].name, "IP");
        g_ipPoints[k].number = k - 1;
    }
    g_ipPointCount = 497;
    g_projectionValid = 0;
    Click(Column(10), Row(10), kMouseFlagShift);
    ASSERT_EQ(g_ipPointCount, 498);
    EXPECT_EQ(g_ipPoints[498].number, 497);
    Click(Column(20), Row(10), kMouseFlagShift);
    EXPECT_EQ(g_ipPointCount, 498);
    EXPECT_EQ(LastMessage(), "ＩＰ点数が制限に達しました");
}

TEST_F(RoutePointEntry, RandomPointSnapTakesThePointsPosition) {
    AddPoint(20.25, 30.75, 5, "A");
    Tool(MODE_IP_POINT, IP_POINT_INPUT);
    g_coordInputSnap = 3;
    g_projectionValid = 0;
    Click(Column(33), Row(22), kMouseFlagShift);
    ASSERT_EQ(g_ipPointCount, 1);
    EXPECT_DOUBLE_EQ(g_ipPoints[1].x, 20.25);
    EXPECT_DOUBLE_EQ(g_ipPoints[1].y, 30.75);
}

TEST_F(RoutePointEntry, TwoClicksMakeAnArbitrarySectionStation) {
    ASSERT_EQ(GrowStationBlock(201), 0);
    g_stationCapacity = 200;
    g_stationCount = 200;  // the block is full
    for (int32_t k = 1; k <= 200; ++k) g_stations[k] = StationRecord{};
    Tool(MODE_ARBITRARY_SECTION);
    Click(Column(10), Row(40));
    ASSERT_EQ(g_ipPointCount, 1);
    EXPECT_STREQ(g_ipPoints[1].name, "");
    EXPECT_EQ(g_ipPoints[1].number, 0);
    Click(Column(50), Row(40));
    EXPECT_EQ(g_ipPointCount, 0);
    ASSERT_EQ(g_stationCount, 201);
    EXPECT_GE(g_stationCapacity, 201);
    const StationRecord& s = g_stations[201];
    EXPECT_EQ(s.kind, -1);
    EXPECT_EQ(s.number, 0);
    EXPECT_EQ(s.addedDistance, 0);
    EXPECT_DOUBLE_EQ(s.x, 40);
    EXPECT_DOUBLE_EQ(s.y, 10);
    EXPECT_DOUBLE_EQ(s.leftX, s.x);
    EXPECT_DOUBLE_EQ(s.leftY, s.y);
    EXPECT_DOUBLE_EQ(s.rightX, 40);
    EXPECT_DOUBLE_EQ(s.rightY, 50);
    // A cancelled second point leaves the first and no station.
    Click(Column(10), Row(80));
    m_cancel = true;
    Click(Column(50), Row(80));
    EXPECT_EQ(g_ipPointCount, 1);
    EXPECT_EQ(g_stationCount, 201);
}

// The registration dialog can move the second end onto the first, or a hair beside it: a
// cut line under a millimetre gives the section no direction, so it is refused and the
// first end stays for another second click.
TEST_F(RoutePointEntry, ArbitrarySectionOfNoLengthIsRefused) {
    struct Case {
        double north, east;  // where the dialog puts the second end; the first is at (40, 10)
        bool made;
    };
    const Case cases[] = {
        {40, 10, false},          {40, 10 + 1e-12, false}, {40 - 5e-4, 10, false}, {40, 10 + 0.000999, false},
        {40 + 0.0006, 10 + 0.00081, true}, {40, 10 + 0.0011, true}, {40 + 3, 10 - 4, true},
    };
    Tool(MODE_ARBITRARY_SECTION);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.north << " " << c.east);
        g_ipPointCount = 0;
        g_stationCount = 0;
        ClearRecordedMessages();
        Click(Column(10), Row(40));
        ASSERT_EQ(g_ipPointCount, 1);
        SetCoordRegisterDialogRunner([&c] {
            g_ipEdit.x = c.north;
            g_ipEdit.y = c.east;
            StoreCoordRegister();
            return 0;
        });
        Click(Column(50), Row(40));
        SetCoordRegisterDialogRunner([] {
            StoreCoordRegister();
            return 0;
        });
        EXPECT_EQ(g_stationCount, c.made ? 1 : 0);
        EXPECT_EQ(g_ipPointCount, c.made ? 0 : 1);
        EXPECT_EQ(LastMessage(), c.made ? "" : "同一座標には設定できません");
        if (!c.made) {
            // The first end is still there: the next click makes the section.
            EXPECT_DOUBLE_EQ(g_ipPoints[1].x, 40);
            Click(Column(60), Row(40));
            EXPECT_EQ(g_stationCount, 1);
            EXPECT_EQ(g_ipPointCount, 0);
        }
    }
}

// Arbitrary sections entered one after another from an empty station table, and after a
// route has left its block full up to its last record: every station made lies inside the
// block. The block was grown only once the count passed its size, so the station that
// filled it was written one record past its end.
TEST_F(RoutePointEntry, ArbitrarySectionStationsStayInsideTheirBlock) {
    Tool(MODE_ARBITRARY_SECTION);
    // (block, count before): empty; as the route computation leaves it, the count one short
    // of the block; then random blocks below, at and above the tool's own size with the
    // count anywhere in them, a record or a few short of full among them.
    const int32_t own = kArbitrarySectionStationCapacity;
    std::vector<std::pair<int32_t, int32_t>> starts{{0, 0}, {own, own - 1}, {own + 150, own + 149}};
    std::mt19937 rng(8083);
    for (int32_t i = testsupport::RandomCaseCount(6); i > 0; --i) {
        const int32_t block = 1 + static_cast<int32_t>(rng() % (2 * own + 2));
        const int32_t shortOf = static_cast<int32_t>(rng() % 4);
        starts.emplace_back(block, rng() % 2 ? std::max(0, block - 1 - shortOf) : static_cast<int32_t>(rng() % block));
    }
    for (const auto& [block, before] : starts) {
        ASSERT_EQ(GrowStationBlock(0), 0);
        g_stationCapacity = 0;
        g_stationCount = 0;
        if (block > 0) {
            ASSERT_EQ(GrowStationBlock(block), 0);
            g_stationCapacity = block;
            g_stationCount = before;
        }
        const int32_t start = g_stationCount;
        for (int32_t k = 1; k <= kArbitrarySectionStationCapacity + 2; ++k) {
            Click(Column(10), Row(40), kMouseFlagShift);
            Click(Column(50), Row(40), kMouseFlagShift);
            ASSERT_EQ(g_stationCount, start + k) << "block " << block;
            ASSERT_LT(g_stationCount, g_stationsBlock.Size()) << "block " << block << ", station " << k;
            ASSERT_LE(g_stationsBlock.Size(), g_stationCapacity) << "block " << block;
            EXPECT_EQ(g_stations[g_stationCount].kind, -1);
            EXPECT_DOUBLE_EQ(g_stations[g_stationCount].rightY, 50);
        }
    }
}

// Dialog 157's DXF snaps put the IP, and an arbitrary section's ends, on the drawing of a
// square and two crossing lines.
TEST_F(RoutePointEntry, DxfSnapsPutThePointsOnTheDrawing) {
    using namespace dxf_snap_drawing;
    ASSERT_EQ(Load(), 0);
    const Plan beside = PlanAt(PixelColumn({130.0, 260.5}) + 5, PixelRow({130.0, 260.5}) + 2);
    const Plan crossing = Crossing();
    struct Case {
        const char* what;
        int32_t snap;
        int32_t column, row;
        Plan want;
    };
    const Case cases[] = {
        {"end point", 1, PixelColumn(kSquare[3]) + 4, PixelRow(kSquare[3]) + 6, kSquare[3]},
        {"on a line", 2, PixelColumn(beside), PixelRow(beside), Foot(beside, kSquare[1], kSquare[2])},
        {"crossing", 4, PixelColumn(crossing) + 2, PixelRow(crossing) + 3, crossing},
    };
    for (int32_t mode : {MODE_IP_POINT, MODE_ARBITRARY_SECTION}) {
        g_ipPointCount = 0;
        g_stationCount = 0;
        Tool(mode, mode == MODE_IP_POINT ? IP_POINT_INPUT : 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == MODE_IP_POINT ? " IP" : " section"));
            const int32_t before = g_ipPointCount;
            g_coordInputSnap = c.snap;
            Click(c.column, c.row, kMouseFlagShift);
            const IpPoint* p = nullptr;
            if (mode == MODE_IP_POINT) {
                ASSERT_EQ(g_ipPointCount, before + 1);
                p = &g_ipPoints[g_ipPointCount];
            } else if (before == 0) {
                ASSERT_EQ(g_ipPointCount, 1);
                p = &g_ipPoints[1];
            } else {
                // The second end made the station; its right stake is that end.
                ASSERT_EQ(g_ipPointCount, 0);
                ASSERT_GE(g_stationCount, 1);
                EXPECT_NEAR(g_stations[g_stationCount].rightX, c.want.north, 1e-9);
                EXPECT_NEAR(g_stations[g_stationCount].rightY, c.want.east, 1e-9);
                continue;
            }
            EXPECT_NEAR(p->x, c.want.north, 1e-9);
            EXPECT_NEAR(p->y, c.want.east, 1e-9);
        }
    }
}

TEST_F(RoutePointEntry, SnapWithoutTargetSaysSoAndAddsNothing) {
    using namespace dxf_snap_drawing;
    ShowDrawing();
    Tool(MODE_IP_POINT, IP_POINT_INPUT);
    // No drawing loaded.
    g_coordInputSnap = 1;
    Click(400, 300, kMouseFlagShift);
    EXPECT_EQ(g_ipPointCount, 0);
    EXPECT_EQ(StatusText(), kDxfSnapNoDrawingText);
    ASSERT_EQ(Load(), 0);
    // Nothing within reach of the end-point snap; no random point near.
    struct Case {
        int32_t snap;
        std::string word;
    };
    const Case cases[] = {{1, DxfSnapMissText(DxfSnap::kEndPoint)}, {3, "近くにランダム点がありません"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snap);
        SetStatusText("");
        g_coordInputSnap = c.snap;
        Click(460, 300, kMouseFlagShift);
        EXPECT_EQ(g_ipPointCount, 0);
        EXPECT_EQ(StatusText(), c.word);
    }
    EXPECT_TRUE(RecordedMessages().empty());
}

}  // namespace
