// The snaps the point and route tools share, on the small drawing of a square and two
// crossing lines: every kind lands exactly on the drawing's own coordinates, and a snap
// that finds nothing says so.
#include <gtest/gtest.h>

#include <string>

#include "../support/dxf_snap_drawing.h"
#include "dxf/dxf_cursor_snap.h"
#include "model/terrain_data.h"
#include "shell/status_text.h"

namespace {

using namespace dxf_snap_drawing;

class DxfCursorSnap : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ShowDrawing();
        SetStatusText("");
    }
    void TearDown() override { ReleaseDataModel(); }
};

TEST_F(DxfCursorSnap, EachKindLandsOnTheDrawing) {
    ASSERT_EQ(Load(), 0);
    const Plan crossing = Crossing();
    // Clicks a few pixels beside the target.
    const Plan besideBottom = PlanAt(PixelColumn({100.25, 231.0}) + 2, PixelRow({100.25, 231.0}) - 5);
    const Plan besideLine2 = PlanAt(PixelColumn({140.0, 222.7}) - 4, PixelRow({140.0, 222.7}) + 3);
    struct Case {
        const char* what;
        DxfSnap kind;
        int column, row;
        Plan want;
    };
    const Case cases[] = {
        {"corner", DxfSnap::kEndPoint, PixelColumn(kSquare[2]) - 6, PixelRow(kSquare[2]) + 4, kSquare[2]},
        {"line end", DxfSnap::kEndPoint, PixelColumn(kLine1[0]) + 3, PixelRow(kLine1[0]) + 7, kLine1[0]},
        {"bottom side", DxfSnap::kOnLine, PixelColumn(besideBottom), PixelRow(besideBottom),
         Foot(besideBottom, kSquare[0], kSquare[1])},
        {"slanted line", DxfSnap::kOnLine, PixelColumn(besideLine2), PixelRow(besideLine2),
         Foot(besideLine2, kLine2[0], kLine2[1])},
        {"crossing", DxfSnap::kCrossing, PixelColumn(crossing) + 3, PixelRow(crossing) - 2, crossing},
        {"crossing with a side", DxfSnap::kCrossing, PixelColumn(CrossingWithBottom()) - 3,
         PixelRow(CrossingWithBottom()) - 2, CrossingWithBottom()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DxfSnapHit hit;
        ASSERT_TRUE(SnapCursorToDxf(c.kind, c.column, c.row, hit));
        EXPECT_NEAR(hit.x, c.want.north, 1e-9);
        EXPECT_NEAR(hit.y, c.want.east, 1e-9);
        EXPECT_NE(hit.element, 0);
        // The snapped pixel is the target's, not the click's.
        EXPECT_NEAR(hit.column, PixelColumn(c.want), 1);
        EXPECT_NEAR(hit.row, PixelRow(c.want), 1);
    }
}

TEST_F(DxfCursorSnap, NothingFoundIsSaid) {
    // No drawing at all.
    DxfSnapHit hit;
    for (DxfSnap kind : {DxfSnap::kEndPoint, DxfSnap::kOnLine, DxfSnap::kCrossing}) {
        SetStatusText("");
        EXPECT_FALSE(SnapCursorToDxf(kind, 400, 300, hit));
        EXPECT_EQ(StatusText(), kDxfSnapNoDrawingText);
    }
    ASSERT_EQ(Load(), 0);
    struct Case {
        const char* what;
        DxfSnap kind;
        int column, row;
    };
    const Case cases[] = {
        // The middle of the square: every end point lies more than 69 pixels off.
        {"no end point in reach", DxfSnap::kEndPoint, PixelColumn({130.25, 230.5}) + 60, PixelRow({130.25, 230.5})},
        // On the left side, far from the two lines.
        {"no crossing by the side", DxfSnap::kCrossing, PixelColumn({115.0, 200.5}) + 2, PixelRow({115.0, 200.5})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetStatusText("");
        EXPECT_FALSE(SnapCursorToDxf(c.kind, c.column, c.row, hit));
        EXPECT_EQ(StatusText(), DxfSnapMissText(c.kind));
    }
    // A hit takes the word away again; someone else's text stays.
    EXPECT_TRUE(SnapCursorToDxf(DxfSnap::kEndPoint, PixelColumn(kSquare[0]), PixelRow(kSquare[0]), hit));
    EXPECT_EQ(StatusText(), "");
    SetStatusText("other");
    EXPECT_TRUE(SnapCursorToDxf(DxfSnap::kEndPoint, PixelColumn(kSquare[0]), PixelRow(kSquare[0]), hit));
    EXPECT_EQ(StatusText(), "other");
}

}  // namespace
