/*
 * Tests the store of cross-section records. The records are found by number from 1 to
 * g_crossSectionCapacity, and the tests cover clearing and freeing them, their reset by
 * InitDataModel, deleting points from one side, growth when allocations fail, cutting names to
 * their field, the route defaults and the letters of mesh lines. Every test runs on
 * SectionFixture. FillSide puts known named points on a record so that later checks can tell which
 * point moved where.
 */
#include "section/section_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/terrain_data.h"
#include "route/route_data.h"
#include "section/section_calc.h"
#include "section_test_support.h"
#include "volume/mesh_data.h"

namespace {

using sectiontest::SectionFixture;

class SectionRecords : public SectionFixture {};

// Fills slots 1 to n, leaving slot 0 unused. Right points get offset j and height 10+j, left
// points offset -j and height 20+j, and each is named "N" followed by j. The count is set only
// after the points are written. If the reserve fails, ASSERT_TRUE returns from this function
// early.
void FillSide(CrossSection* s, bool right, int32_t n) {
    ASSERT_TRUE(ReserveSectionPoints(s, n));
    for (int32_t j = 1; j <= n; ++j) {
        SectionPoint& p = s->points[j];
        const std::string name = "N" + std::to_string(j);
        if (right) {
            p.rightOffset = j, p.rightHeight = 10 + j, p.rightNamed = 1;
            std::strcpy(p.rightName, name.c_str());
        } else {
            p.leftOffset = -j, p.leftHeight = 20 + j, p.leftNamed = 1;
            std::strcpy(p.leftName, name.c_str());
        }
    }
    (right ? s->rightCount : s->leftCount) = n;
}

TEST_F(SectionRecords, NullResultsAndClearing) {
    // Number 0 and capacity+1 both fall outside the block and give null, while 1 and the capacity
    // itself are valid.
    EXPECT_EQ(GetCrossSection(0), nullptr);
    EXPECT_NE(GetCrossSection(1), nullptr);
    EXPECT_NE(GetCrossSection(g_crossSectionCapacity), nullptr);
    EXPECT_EQ(GetCrossSection(g_crossSectionCapacity + 1), nullptr);
    CrossSection* s = GetCrossSection(3);
    s->number = 3;
    std::strcpy(s->name, "NO.3");
    FillSide(s, true, 5);
    g_crossSectionCount = 3;
    // Clearing empties the records but keeps the block, so record 3 stays reachable with zeroed
    // counts, number and name.
    EXPECT_TRUE(ClearCrossSections());
    EXPECT_EQ(g_crossSectionCount, 0);
    EXPECT_EQ(s->rightCount, 0);
    EXPECT_EQ(s->number, 0);
    EXPECT_STREQ(s->name, "");
    EXPECT_NE(GetCrossSection(g_crossSectionCapacity), nullptr);

    FreeCrossSections();
    // Once the block is freed there are no records, so lookups give null and clearing reports
    // false.
    EXPECT_EQ(GetCrossSection(1), nullptr);
    EXPECT_FALSE(ClearCrossSections());
}

// The data model's start state has no route, so none of its sections: those of the route
// before would otherwise be counted, listed and written with the next route's stations.
TEST_F(SectionRecords, TheStartStateHasNoSections) {
    for (int32_t k = 1; k <= 3; ++k) {
        CrossSection* s = GetCrossSection(k);
        s->number = k;
        FillSide(s, true, 4);
    }
    g_crossSectionCount = 3;
    g_planSectionCount = 2;
    g_hasSections = 1;
    g_sectionViewCount = 3;
    g_currentSection = 2;
    g_simpleSectionCount = 2;
    // InitDataModel zeroes every one of these counters and empties the records, but
    // GetCrossSection(3) still returns a record.
    InitDataModel();
    EXPECT_EQ(g_stationCount, 0);
    EXPECT_EQ(g_crossSectionCount, 0);
    EXPECT_EQ(g_planSectionCount, 0);
    EXPECT_EQ(g_hasSections, 0);
    EXPECT_EQ(g_sectionViewCount, 0);
    EXPECT_EQ(g_currentSection, 0);
    EXPECT_EQ(g_simpleSectionCount, 0);
    ASSERT_NE(GetCrossSection(3), nullptr);
    EXPECT_EQ(GetCrossSection(3)->rightCount, 0);
    EXPECT_EQ(GetCrossSection(3)->number, 0);
}

TEST_F(SectionRecords, ContinuationBlocksInFileTerms) {
    struct Case {
        int32_t left, right, blocks;
    };
    // In these cases 124 points give no extra block, 125 give one and 250 give two. The pair 3/130
    // counts as its larger side.
    for (const Case& c : {Case{124, 0, 0}, Case{125, 0, 1}, Case{0, 125, 1}, Case{3, 130, 1}, Case{250, 1, 2}})
        EXPECT_EQ(SectionExtraBlocks(c.left, c.right), c.blocks) << c.left << " " << c.right;
    // A record holds far more than one block's points, and its neighbour is untouched.
    CrossSection* s = GetCrossSection(1);
    // With 1000 points, point 1000 on the right has height 10+1000 = 1010.
    FillSide(s, true, 1000);
    EXPECT_EQ(GetCrossSection(2)->rightCount, 0);
    EXPECT_EQ(s->points[1000].rightHeight, 1010);
}

TEST_F(SectionRecords, DeletingPointsMovesNamesWithThem) {
    g_currentSection = 2;
    CrossSection* s = GetCrossSection(2);
    FillSide(s, false, 3);
    FillSide(s, true, 5);
    // A negative argument deletes left point 2 of the current section. Point 3 moves down into
    // slot 2 together with its height 23 and its name N3.
    DeleteSectionPoint(-2);
    EXPECT_EQ(s->leftCount, 2);
    EXPECT_EQ(s->points[2].leftHeight, 23);
    EXPECT_STREQ(s->points[2].leftName, "N3");
    DeleteSectionPoint(-4);  // beyond the count: nothing
    EXPECT_EQ(s->leftCount, 2);
    DeleteSectionPoint(0);
    EXPECT_EQ(s->leftCount, 2);
    g_sectionHitRightPoint = 5;
    // A positive argument deletes right point 1. The hit index 5 follows its point down to 4, and
    // N2 moves into slot 1.
    DeleteSectionPoint(1);
    EXPECT_EQ(s->rightCount, 4);
    EXPECT_EQ(g_sectionHitRightPoint, 4);
    EXPECT_STREQ(s->points[1].rightName, "N2");
    g_currentSection = 0;
    DeleteSectionPoint(1);  // no record: nothing
}

TEST_F(SectionRecords, OldDataKeptWhenMemoryFails) {
    CrossSection* s = GetCrossSection(7);
    FillSide(s, true, 4);
    const int32_t capacity = g_crossSectionCapacity;
    // With an allocation failure injected, growth fails, the capacity stays, record 7 keeps its
    // points and one message is reported.
    InjectAllocationFailures(0, 1);
    EXPECT_FALSE(EnsureCrossSectionRoom(capacity, 160, 200));
    EXPECT_EQ(g_crossSectionCapacity, capacity);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(GetCrossSection(7)->rightCount, 4);
    EXPECT_EQ(GetCrossSection(7)->points[4].rightHeight, 14);
    // A record's point list that cannot grow keeps its points.
    InjectAllocationFailures(0, 1);
    EXPECT_FALSE(ReserveSectionPoints(GetCrossSection(7), 100000));
    EXPECT_EQ(GetCrossSection(7)->points[4].rightHeight, 14);
    // Growing works afterwards and keeps the records.
    EXPECT_TRUE(EnsureCrossSectionRoom(capacity, 160, 200));
    EXPECT_GE(g_crossSectionCapacity, capacity + 160);
    EXPECT_EQ(GetCrossSection(7)->points[4].rightHeight, 14);
}

TEST_F(SectionRecords, LongNamesAreCutToTheirField) {
    char field[kSectionNameBytes];
    const std::string longName(40, 'A');
    CopySectionName(field, sizeof field, longName.c_str());
    // A 40-character name is cut to 31 characters.
    EXPECT_EQ(std::strlen(field), 31u);
}

TEST_F(SectionRecords, DefaultsAndMeshLineNames) {
    g_sectionWidthSpan = 3;
    g_leftCutWidth = 1;
    // Overwrites the span and cut width set above and sets capacity 500. It makes no record block.
    InitRouteSectionDefaults();
    EXPECT_EQ(g_sectionWidthSpan, 50.0);
    EXPECT_EQ(g_leftCutWidth, 30.0);
    EXPECT_EQ(g_crossSectionCapacity, 500);
    EXPECT_EQ(g_sectionViewColors[0], 0xFF0000u);
    EXPECT_EQ(g_sectionViewColors[10], 0xFFC0C0u);
    EXPECT_EQ(g_sectionViewColors[11], 0u);
    EXPECT_EQ(GetCrossSection(1), nullptr);  // no block until the frame makes them
    struct Case {
        int32_t n;
        const char* letters;
    };
    for (const Case& c : {Case{1, "A"}, Case{26, "Z"}, Case{27, "AA"}, Case{52, "AZ"}, Case{53, "BA"}, Case{702, "ZZ"}})
        EXPECT_EQ(MeshLineName(c.n, 1), c.letters) << c.n;
    EXPECT_EQ(MeshLineName(27, 0), "27");
}

}  // namespace
