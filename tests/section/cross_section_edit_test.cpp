// Editing points in the cross-section window and its point edit and colour dialogs.
#include "section/cross_section_edit.h"

#include <gtest/gtest.h>

#include "../support/bad_number_fields.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/message_box.h"
#include "section/section_defaults.h"
#include "section/section_point_edit.h"
#include "section/section_records.h"
#include "route/route_data.h"
#include "route/station_list.h"
#include "model/terrain_data.h"
#include "section/cross_section_command.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include <cstring>

namespace {

// Each test starts on section 1 with the centre selected. Section 1 has two left points at offsets
// -2 and -5 and two right points at 3 and 6. Heights are 10 plus the offset, so left heights are 8
// and 5 and right heights are 13 and 16.
class CrossSectionEdit : public ::testing::Test {
protected:
    // The shared globals are reset before section 1 is built, so no test inherits a selection,
    // message or section left by an earlier one.
    void SetUp() override {
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        ClearRecordedMessages();
        g_sectionSelectedPoint = 0;
        MakeSection(1, 10.0, {-2.0, -5.0}, {3.0, 6.0});
        g_sectionViewCount = 1;
        g_currentSection = 1;
    }
    // The same globals are reset again so that the plain StationMarks test, which has no fixture,
    // also starts from defaults.
    void TearDown() override {
        InitRouteSectionDefaults();
        ClearRecordedMessages();
        g_sectionSelectedPoint = 0;
    }

    // Centre (1000, 2000) at height z; left runs south, right north; heights z + offset.
    static CrossSection* MakeSection(int32_t n, double z, const std::vector<double>& left,
                                     const std::vector<double>& right) {
        // The helper writes straight into the record that GetCrossSection returns, so this test
        // and the code under test read the same memory.
        CrossSection* s = GetCrossSection(n);
        s->number = n;
        s->height = z;
        s->centreX = 1000, s->centreY = 2000;
        // The plan Y of each point is the centre Y plus the signed offset. For example, left -2
        // lands at 1998 and right 3 at 2003, while X stays at 1000.
        s->leftDirX = 0, s->leftDirY = -1;
        s->rightDirX = 0, s->rightDirY = 1;
        // Both sides share one row per index, so room is reserved for the longer side. Rows are
        // filled from index 1, so {-2,-5} and {3,6} put -2 and 3 in row 1 and -5 and 6 in row 2.
        const int32_t count = static_cast<int32_t>(std::max(left.size(), right.size()));
        EXPECT_TRUE(ReserveSectionPoints(s, count));
        for (size_t k = 0; k < left.size(); ++k) {
            SectionPoint& p = s->points[k + 1];
            p.leftOffset = left[k], p.leftHeight = z + left[k];
            p.leftX = 1000, p.leftY = 2000 + left[k];
        }
        for (size_t k = 0; k < right.size(); ++k) {
            SectionPoint& p = s->points[k + 1];
            p.rightOffset = right[k], p.rightHeight = z + right[k];
            p.rightX = 1000, p.rightY = 2000 + right[k];
        }
        // The counts are set only after the rows are filled, and extraBlocks is derived from both
        // counts, so it must follow them.
        s->leftCount = static_cast<int32_t>(left.size());
        s->rightCount = static_cast<int32_t>(right.size());
        s->extraBlocks = SectionExtraBlocks(s->leftCount, s->rightCount);
        // The global count only grows, so building a lower-numbered section later never hides one
        // built before.
        g_crossSectionCount = std::max(g_crossSectionCount, n);
        return s;
    }
    // Shorthand for section 1, which every fixture test edits.
    static CrossSection* S() { return GetCrossSection(1); }
};

// The first argument is the point code: 0 means new, positive is a right index and negative is a
// left index. The second is (offset, height), the third says whether the click was inside the
// frame, and the dialog callback returns true to register.
TEST_F(CrossSectionEdit, AddModeCancelUndoesOnlyWhatTheClickDid) {
    // A new point, cancelled: gone again.
    int32_t code = SectionAddRelease(0, {1.5, 11.0}, true, [] { return false; });
    // A new right point at offset 1.5 still reports code 1, but cancelling removes it. The right
    // side is back to two points starting at offset 3, and the selection returns to the centre.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(S()->rightCount, 2);
    EXPECT_DOUBLE_EQ(S()->points[1].rightOffset, 3.0);
    EXPECT_EQ(g_sectionSelectedPoint, 0);

    // A new point, registered: stays, in offset order.
    code = SectionAddRelease(0, {-3.0, 8.0}, true, [] { return true; });
    // A registered left point at -3 gets code -2. It sits between -2 and -5, so the left offsets
    // stay in order.
    EXPECT_EQ(code, -2);
    ASSERT_EQ(S()->leftCount, 3);
    EXPECT_DOUBLE_EQ(S()->points[2].leftOffset, -3.0);

    // An existing point dragged, then cancelled: back where it was, not deleted.
    const SectionPoint before = S()->points[2];
    code = SectionAddRelease(2, {4.5, 20.0}, true, [] {
        EXPECT_DOUBLE_EQ(S()->points[2].rightOffset, 4.5);  // the dialog sees the moved point
        return false;
    });
    // Cancelling a drag restores the offset, height and plan Y of right point 2, which stays at 6,
    // 16 and 2006 rather than being deleted.
    EXPECT_EQ(code, 2);
    ASSERT_EQ(S()->rightCount, 2);
    EXPECT_DOUBLE_EQ(S()->points[2].rightOffset, before.rightOffset);
    EXPECT_DOUBLE_EQ(S()->points[2].rightHeight, before.rightHeight);
    EXPECT_DOUBLE_EQ(S()->points[2].rightY, before.rightY);

    // Dragged and registered: moved.
    SectionAddRelease(2, {4.5, 20.0}, true, [] { return true; });
    EXPECT_DOUBLE_EQ(S()->points[2].rightOffset, 4.5);
    EXPECT_DOUBLE_EQ(S()->points[2].rightHeight, 20.0);

    // A click outside the frame inserts nothing and opens no dialog.
    bool ran = false;
    // Outside the frame the call returns 0 before any dialog, so the callback never runs.
    EXPECT_EQ(SectionAddRelease(0, {1.0, 1.0}, false, [&] { return ran = true; }), 0);
    EXPECT_FALSE(ran);
}

// Points off the cut line by up to the millimetre a mesh node may lie from it, dragged in
// add mode (on its own, or with a distance and a height typed in the dialog) and then
// cancelled: each stands where it stood, its plan position too, to the bit.
TEST_F(CrossSectionEdit, ACancelledDragLeavesAPointOffTheLineWhereItWas) {
    // A positive code is a right index and a negative code is a left index. The typed flag says
    // whether the dialog also writes a distance and height before cancelling.
    struct Case {
        int32_t code;
        bool typed;
    } cases[] = {{1, false}, {2, true}, {-1, false}, {-2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << c.code << (c.typed ? " typed" : ""));
        // The point is nudged 0.0008 off the cut line in X and 0.0003 along it in Y before the
        // snapshot, so the restore must keep positions the drag would otherwise recompute.
        SectionPoint& p = S()->points[std::abs(c.code)];
        (c.code > 0 ? p.rightX : p.leftX) = 1000.0008;
        (c.code > 0 ? p.rightY : p.leftY) += 0.0003;
        const SectionPoint before = p;
        // The drag target is 4 on the side of the code, at height 12, which differs from every
        // stored value.
        SectionAddRelease(c.code, {c.code > 0 ? 4.0 : -4.0, 12.0}, true, [&] {
            if (c.typed) {
                SectionPointEditValues v;
                EXPECT_TRUE(FillSectionPointEdit(v));
                // Both values are applied with Enter, so they are written to the point before the
                // cancel has to undo them.
                ApplySectionPointDistance(v, "4.2", true);
                ApplySectionPointHeight(v, "13", true);
            }
            return false;
        });
        // EXPECT_EQ rather than EXPECT_DOUBLE_EQ demands bit-identical values, not ones within a
        // few ulps.
        const SectionPoint& after = S()->points[std::abs(c.code)];
        if (c.code > 0) {
            EXPECT_EQ(after.rightOffset, before.rightOffset);
            EXPECT_EQ(after.rightHeight, before.rightHeight);
            EXPECT_EQ(after.rightX, before.rightX);
            EXPECT_EQ(after.rightY, before.rightY);
        } else {
            EXPECT_EQ(after.leftOffset, before.leftOffset);
            EXPECT_EQ(after.leftHeight, before.leftHeight);
            EXPECT_EQ(after.leftX, before.leftX);
            EXPECT_EQ(after.leftY, before.leftY);
        }
    }
}

// Modify mode on left point 1 keeps a height the dialog applied even though the callback cancels.
// The return code is the point's own code, and the selection falls back to the centre.
TEST_F(CrossSectionEdit, ModifyModeKeepsWhatTheDialogWrote) {
    const int32_t code = SectionModifyRelease(-1, [] {
        SectionPointEditValues v;
        EXPECT_TRUE(FillSectionPointEdit(v));
        EXPECT_EQ(v.title, "測点編集 左 1");
        // The distance box shows the magnitude of offset -2 with three decimals in a seven-wide
        // field.
        EXPECT_EQ(v.distance, "  2.000");
        ApplySectionPointHeight(v, "7.25", true);
        return false;  // 中止
    });
    EXPECT_EQ(code, -1);
    EXPECT_DOUBLE_EQ(S()->points[1].leftHeight, 7.25);
    EXPECT_EQ(g_sectionSelectedPoint, 0);
}

// Selecting right point 2, at offset 6 and height 16, also records it as the hit right point.
TEST_F(CrossSectionEdit, PointEditDialogRules) {
    SectionPointEditValues v;
    g_sectionSelectedPoint = 2;
    ASSERT_TRUE(FillSectionPointEdit(v));
    EXPECT_EQ(v.title, "測点編集 右 2");
    EXPECT_EQ(g_sectionHitRightPoint, 2);
    struct Case {
        const char* text;
        bool enter;
        double distance;
    } cases[] = {
        {"0", true, 6.0}, {"-4", true, 6.0}, {"1000000", true, 6.0}, {"abc", true, 6.0},
        // Nearer the centre than the section file's millimetre: the file would lose the point.
        {"0.0005", true, 6.0}, {"0.000999999999999", true, 6.0}, {"1e-15", true, 6.0},
        {"8.5", false, 6.0}, {"8.5", true, 8.5},
    };
    // Each Enter writes the point immediately, so every case checks the stored offset. Zero,
    // negative, too large, non-numeric and sub-millimetre values all leave 6, and 8.5 without
    // Enter is not applied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ApplySectionPointDistance(v, c.text, c.enter);
        EXPECT_DOUBLE_EQ(S()->points[2].rightOffset, c.distance);  // written at once
        // The plan Y follows the offset along the north direction, so 8.5 gives 2008.5.
        EXPECT_DOUBLE_EQ(S()->points[2].rightY, 2000 + c.distance);
    }
    EXPECT_EQ(v.distance, "  8.500");
    // A height of 100000 is refused, and the point keeps 16.
    ApplySectionPointHeight(v, "100000", true);
    EXPECT_DOUBLE_EQ(S()->points[2].rightHeight, 16.0);
    // A height a hair below 0 shows 0 without a sign.
    ApplySectionPointHeight(v, "-0.0004", true);
    // This checks only the text shown; the stored height is not checked here.
    EXPECT_EQ(v.height, "  0.000");
    // The height is put back to 16 so the bad-text loop below has a known value to compare
    // against.
    ApplySectionPointHeight(v, "16", true);
    // A typed text that is no number changes neither the distance nor the height.
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        SCOPED_TRACE(bad);
        ApplySectionPointDistance(v, bad, true);
        EXPECT_DOUBLE_EQ(S()->points[2].rightOffset, 8.5);
        ApplySectionPointHeight(v, bad, true);
        EXPECT_DOUBLE_EQ(S()->points[2].rightHeight, 16.0);
    }

    // The centre: no distance box; the height goes to the section's centre height.
    g_sectionSelectedPoint = 0;
    ASSERT_TRUE(FillSectionPointEdit(v));
    EXPECT_EQ(v.title, "測点編集 センター");
    // For the centre, the distance box is hidden and a height goes to the section's own height
    // instead of to a point.
    EXPECT_FALSE(v.showDistance);
    ApplySectionPointHeight(v, "12.5", true);
    EXPECT_DOUBLE_EQ(S()->height, 12.5);

    // Spin: -1 -> 0 -> +1, stopping at the outermost points.
    const int32_t steps[][3] = {{-1, -1, 0}, {0, -1, 1}, {2, -1, 2}, {-2, 1, -2}, {1, 5, -2}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s[0]);
        EXPECT_EQ(SpinSectionPoint(s[0], s[1]), s[2]);
        EXPECT_EQ(g_sectionSelectedPoint, s[2]);
    }
}

// The dialog is 200 by 100 on a 1920 by 1000 screen. It is centred on the anchor's X, 30 pixels
// below it, and flipped above when it would cross the bottom, so 900 + 30 + 100 > 1000 gives 900 -
// 30 - 100 = 770. X is kept within 10 of each edge, so 1900 - 100 + 200 exceeds 1910 and becomes
// 1920 - 10 - 200 = 1710.
TEST_F(CrossSectionEdit, PointEditPlacement) {
    struct Case {
        SectionPixel anchor;
        SectionPixel expected;
    } cases[] = {
        {{500, 300}, {400, 330}},    // below the anchor, centred
        {{500, 900}, {400, 770}},    // too near the bottom: above
        {{50, 300}, {10, 330}},      // not left of 10
        {{1900, 300}, {1710, 330}},  // not within 10 of the right edge
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceSectionPointEdit(c.anchor, 200, 100, 1920, 1000), c.expected);
    }
}

// The colours start at the default table. Cancel restores the snapshot taken at open, close keeps
// whatever was written meanwhile, and reset goes back to the table.
TEST_F(CrossSectionEdit, ColourDialogCancelCloseAndDefaults) {
    const uint32_t defaults[11] = {0xFF0000, 0xFFFFFF, 0x820000, 0x808000, 0x800080, 0x00FF00,
                                   0xFFFF00, 0xFF00FF, 0xFFFFFF, 0x000000, 0xFFC0C0};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(g_sectionViewColors[i], defaults[i]) << i;
    SectionColorEdit edit = OpenSectionColorEdit();
    g_sectionViewColors[0] = 1, g_sectionViewColors[5] = 2, g_sectionViewColors[10] = 3;
    CancelSectionColorEdit(edit);  // キャンセル
    for (int i = 0; i < 11; ++i) EXPECT_EQ(g_sectionViewColors[i], defaults[i]) << i;
    edit = OpenSectionColorEdit();
    g_sectionViewColors[0] = 1, g_sectionViewColors[5] = 2, g_sectionViewColors[10] = 3;  // 閉じる: nothing to do
    EXPECT_EQ(g_sectionViewColors[5], 2u);
    ResetSectionViewColors();  // 初期化
    for (int i = 0; i < 11; ++i) EXPECT_EQ(g_sectionViewColors[i], defaults[i]) << i;
}

// Normally each side's line piece starts at the centre, at offset 0. With the centre marked
// estimated, the pieces start at the first real points: the left piece holds just -2 and -5 and
// the right piece starts at 3.
TEST_F(CrossSectionEdit, EstimatedCentreIsJoinedToNeitherSide) {
    auto pieces = SectionLinePieces(1);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(pieces[0].points[0].offset, 0.0);
    EXPECT_DOUBLE_EQ(pieces[1].points[0].offset, 0.0);
    S()->centreEstimated = 1;
    pieces = SectionLinePieces(1);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(pieces[0].points[0].offset, -2.0);
    EXPECT_EQ(pieces[0].points.size(), 2u);
    EXPECT_DOUBLE_EQ(pieces[1].points[0].offset, 3.0);
}

// The world point (3, 13) is right point 1. A pixel one to the right is within tolerance 5, so it
// hits right 1 and clears the left hit.
TEST_F(CrossSectionEdit, HitTestOnTheShownSection) {
    SectionFrame f;
    f.right = 800, f.bottom = 400;
    UpdateSectionScale(f, 50, 25, kCrossSectionScaleFactor);
    f.heightOrigin = 10.0;
    const SectionPixel p = SectionWorldToScreen(f, 3.0, 13.0);
    EXPECT_EQ(HitTestSectionPoint(f, 5, p.x + 1, p.y), 1);
    EXPECT_EQ(g_sectionHitRightPoint, 1);
    EXPECT_EQ(g_sectionHitLeftPoint, 0);
    g_currentSection = 2;  // beyond the count
    // With the current section beyond the section count of 1, even an exact hit returns 0.
    EXPECT_EQ(HitTestSectionPoint(f, 5, p.x, p.y), 0);
}

// Marks are numbered from 1 and a hit needs a squared distance of 5000 or less. Ties keep the
// earlier mark, and an empty list gives 0.
TEST(StationMarks, PlanClickSelectsTheNearestWithinSquared5000) {
    const std::vector<SectionPixel> marks = {{100, 100}, {200, 100}, {150, 100}};
    struct Case {
        int32_t x, y, expected;
    } cases[] = {
        {110, 100, 1}, {190, 100, 2},
        {125, 100, 1},  // tie between 1 and 3: the first stays
        {150, 170, 3},  // 70^2 = 4900
        {150, 171, 0},  // 71^2 = 5041
    };
    for (const Case& c : cases) EXPECT_EQ(NearestStationMark(c.x, c.y, marks), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(NearestStationMark(0, 0, {}), 0);
}

// Client position is the viewport centre plus each station's screen offset, so (10,10) and (100,0)
// become (410,290) and (500,300).
TEST_F(CrossSectionEdit, PlanClickPicksTheShownSection) {
    InitDataModel();
    g_viewportCenterX = 400;
    g_viewportCenterY = 300;
    // Marks at client (410, 290) and (500, 300).
    const int32_t screen[][2] = {{10, 10}, {100, 0}};
    for (const auto& p : screen) {
        ASSERT_TRUE(EnsureStationRoom(2));
        StationRecord& s = g_stations[++g_stationCount];
        // Each record is zeroed before use, so only the fields set below differ from zero.
        std::memset(&s, 0, sizeof s);
        s.x = s.y = 1;
        s.screenX = p[0];
        s.screenY = p[1];
    }
    g_currentSection = 1;
    g_sectionSelectedPoint = -1;
    // 20² + 30² = 1300 is within reach of station 2. Picking a section also resets the selection
    // from -1 to the centre.
    EXPECT_TRUE(SelectSectionAtPoint(520, 330));  // 20^2 + 30^2 from station 2
    EXPECT_EQ(g_currentSection, 2);
    EXPECT_EQ(g_sectionSelectedPoint, 0);
    EXPECT_FALSE(SelectSectionAtPoint(410, 362));  // 72^2 from station 1
    EXPECT_EQ(g_currentSection, 2);
    // While the bird's-eye view is on, even a click exactly on a mark selects nothing.
    g_birdsEyeOn = 1;
    EXPECT_FALSE(SelectSectionAtPoint(410, 290));
    EXPECT_EQ(g_currentSection, 2);
    g_birdsEyeOn = 0;
    EXPECT_TRUE(SelectSectionAtPoint(410, 290));
    EXPECT_EQ(g_currentSection, 1);
    // The model is reset again so the stations added here do not leak into later tests.
    InitDataModel();
}

}  // namespace
