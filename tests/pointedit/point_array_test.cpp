// The point array's appends, deletions and roll-backs: capacity steps, the end marker,
// and references that stay valid when points go.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <cstring>
#include <optional>
#include <random>
#include <cstdio>

#include "model/record_block.h"
#include "model/terrain_data.h"
#include "pointedit/edit_point.h"
#include "platform/message_box.h"
#include "pointedit/point_array.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/view_state.h"
#include "../support/python_match.h"
#include "../support/random_count.h"
#include "view/text_flags.h"
#include "view/view_helpers.h"

namespace {

void LoadPoints(int32_t n, int32_t capacity) {
    InitDataModel();
    g_pointCapacity = capacity;
    ASSERT_EQ(GrowPointBlock(capacity), 0);
    for (int32_t i = 1; i <= n; ++i) {
        WritePoints()[i] = RandomPoint{};
        WritePoints()[i].x = i;
        WritePoints()[i].y = 2.0 * i;
        WritePoints()[i].z = 100 + i;
    }
    g_pointCount = n;
    SetPointEndMarker();
}

bool MarkerAfterLast() { return g_points[g_pointCount + 1].hidden == kEndMarker; }

TEST(PointArray, AppendsGrowOnlyBelowTheReserve) {
    struct Case { int32_t freeSlots; int32_t grownBy; };
    for (const Case c : {Case{50, 0}, Case{49, 10000}, Case{51, 0}}) {
        LoadPoints(100, 100 + c.freeSlots);
        g_editPoint = RandomPoint{};
        g_editPoint.x = 7;
        EXPECT_EQ(AppendEditPoint(), 101) << c.freeSlots;
        EXPECT_EQ(g_pointCapacity, 100 + c.freeSlots + c.grownBy) << c.freeSlots;
        EXPECT_EQ(g_pointCount, 100) << "the caller raises the count";
        EXPECT_EQ(g_points[101].x, 7);
        EXPECT_EQ(g_points[102].hidden, kEndMarker);
    }
}

TEST(PointArray, FailedGrowthWritesNothing) {
    LoadPoints(100, 149);
    const RandomPoint before = g_points[101];
    g_editPoint = RandomPoint{};
    g_editPoint.x = 7;
    InjectAllocationFailures(0, 1);
    EXPECT_EQ(AppendEditPoint(), 0);
    EXPECT_EQ(g_pointCapacity, 149);
    EXPECT_EQ(std::memcmp(&g_points[101], &before, sizeof before), 0);
    EXPECT_EQ(g_points[100].x, 100);
}

TEST(PointArray, DeletionOutsideTheCountChangesNothing) {
    LoadPoints(5, 100);
    for (int32_t i : {0, -1, 6}) {
        DeletePointRecord(i);
        EXPECT_EQ(g_pointCount, 5);
    }
    DeletePointRecord(5);  // the last: only the marker moves down
    EXPECT_EQ(g_pointCount, 4);
    EXPECT_TRUE(MarkerAfterLast());
    DeletePointRecord(2);
    EXPECT_EQ(g_points[2].x, 3);
    EXPECT_TRUE(MarkerAfterLast());
}

TEST(PointArray, MarkerFollowsTheLastPointThroughMixedEdits) {
    LoadPoints(20, 100);
    std::mt19937 rng(5);
    for (int step = 0; step < 2000; ++step) {
        switch (rng() % 4) {
        case 0:
        case 1:
            g_editPoint = RandomPoint{};
            if (AppendEditPoint()) ++g_pointCount;
            break;
        case 2:
            DeletePointRecord(static_cast<int32_t>(rng() % (g_pointCount + 2)));
            break;
        default: {
            // A run of a tool that is then abandoned.
            const int32_t before = g_pointCount;
            for (int k = 0; k < 3; ++k)
                if (AppendEditPoint()) ++g_pointCount;
            EXPECT_EQ(RollBackPointsTo(before), 3);
            EXPECT_EQ(g_pointCount, before);
        }
        }
        ASSERT_TRUE(MarkerAfterLast()) << step;
    }
}

TEST(PointArray, DeletionKeepsEveryReferenceAndTheClosedOutline) {
    LoadPoints(8, 100);
    g_tinEdgeCapacity = 10;
    ASSERT_EQ(GrowTinEdgeBlock(10), 0);
    WriteTinEdges()[1] = TinEdge{1, 6, kNoApex, -7, 0};
    WriteTinEdges()[2] = TinEdge{-6, 8, 3, 1, 0};
    g_tinEdgeCount = 2;
    for (int32_t v : {1, 6, 8, 7}) g_outline.Append(v);
    g_outline.Close();
    g_pickList2.Append(4);
    g_pickList2.Append(5);
    g_pickList2.Append(8);

    DeletePointKeepingReferences(4);
    EXPECT_EQ(g_pointCount, 7);
    const TinEdge want1{1, 5, kNoApex, -6, 0}, want2{-5, 7, 3, 1, 0};
    for (auto [got, want] : {std::pair{g_tinEdges[1], want1}, std::pair{g_tinEdges[2], want2}}) {
        EXPECT_EQ(got.a, want.a);
        EXPECT_EQ(got.b, want.b);
        EXPECT_EQ(got.apexBack, want.apexBack);
        EXPECT_EQ(got.apexSearch, want.apexSearch);
    }
    // Every edge end keeps its coordinates.
    EXPECT_EQ(g_points[5].x, 6);
    EXPECT_EQ(g_points[7].x, 8);
    ASSERT_EQ(g_outline.Count(), 4);
    EXPECT_TRUE(g_outline.IsClosed());
    EXPECT_EQ(g_outline[2], 5);
    EXPECT_EQ(g_outline[5], 1);
    ASSERT_EQ(g_pickList2.Count(), 2);
    EXPECT_EQ(g_pickList2[1], 4);
    EXPECT_EQ(g_pickList2[2], 7);
    EXPECT_EQ(g_pickList2[3], 0);
}

TEST(PointArray, CompactionRenumbersWithSignsAndKeepsCoordinates) {
    LoadPoints(6, 100);
    g_tinEdgeCapacity = 10;
    ASSERT_EQ(GrowTinEdgeBlock(10), 0);
    WriteTinEdges()[1] = TinEdge{-2, 5, kNoApex, 6, 0};
    g_tinEdgeCount = 1;
    g_outline.Append(2);
    g_outline.Append(5);
    g_outline.Append(6);
    g_outline.Close();
    g_pickList.Append(6);
    const std::vector<int32_t> newIndex{0, 0, 1, 0, 0, 2, 3};
    RenumberPointReferences(newIndex, true);
    EXPECT_EQ(CompactPoints(newIndex), 3);
    EXPECT_EQ(g_tinEdges[1].a, -1);
    EXPECT_EQ(g_tinEdges[1].b, 2);
    EXPECT_EQ(g_tinEdges[1].apexBack, kNoApex);
    EXPECT_EQ(g_tinEdges[1].apexSearch, 3);
    EXPECT_EQ(g_outline[4], 1);
    EXPECT_EQ(g_pickList[1], 3);
    EXPECT_EQ(g_points[1].x, 2);
    EXPECT_EQ(g_points[2].x, 5);
    EXPECT_EQ(g_points[3].x, 6);
    EXPECT_TRUE(MarkerAfterLast());
}

TEST(PointArray, NamesAreCutOnCharacterBoundaries) {
    struct Case { std::string in; size_t kept; };
    const Case cases[] = {
        {"ABCDEFGHIJKL", 11},
        {"ABCDEFGHIJ\x88\x9f", 10},  // a lead byte at byte 11 goes with its trail byte
        {"\x88\x9f\x88\x9f\x88\x9f\x88\x9f\x88\x9f\x41", 11},
        {"", 0},
    };
    for (const Case& c : cases) {
        char field[12];
        std::memset(field, 'x', sizeof field);
        CopyPointName(field, c.in);
        EXPECT_EQ(std::strlen(field), c.kept) << c.in;
        EXPECT_EQ(std::string(field), c.in.substr(0, c.kept));
    }
}

// A typed name is taken only when the point file's code page holds every character of it,
// as glibc's iconv converts it to CP932; otherwise the user is told and the name would have
// been stored with "?" for the missing characters. Drawn from characters on both sides.
TEST(TypedPointName, TakenOnlyWhenCp932HoldsEveryCharacter) {
    const char* const pool[] = {"A", "7", "-", "?", " ", "ｱ", "あ", "測", "点", "①", "髙", "～", "＃",
                                "é", "ß", "€", "😀", "𠮷", "ˇ", "Ω", "™", "\u00a0", "½", "한"};
    std::vector<std::string> names = {"", "NEW", "測点①", "髙-1", "Aé", "😀", "P€1", "?"};
    std::mt19937 rng(7);
    for (int n = testsupport::RandomCaseCount(24); n > 0; --n) {
        std::string name;
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) name += pool[rng() % std::size(pool)];
        names.push_back(name);
    }
    const std::string file = (std::filesystem::temp_directory_path() / "typed_name.txt").string();
    int refused = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::ofstream(file, std::ios::binary) << name;
        const bool iconvTakes = std::system(("iconv -f UTF-8 -t CP932 '" + file + "' >/dev/null 2>&1").c_str()) == 0;
        ClearRecordedMessages();
        EXPECT_EQ(TypedPointNameFits(name), iconvTakes);
        if (iconvTakes) {
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            ++refused;
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, "点名にファイルに保存できない文字があります。");
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, static_cast<int>(names.size()));
    std::filesystem::remove(file);
}

TEST(ColorCode, ReadsAndWritesTheNamePrefix) {
    g_pointColorPrefix = '#';
    int32_t colour = -1;
    EXPECT_TRUE(ParseColorCode("#ff8001r", colour));
    EXPECT_EQ(colour, 0xff | 0x80 << 8 | 0x01 << 16);
    // More than one mark after the colour is a name the view draws in no colour.
    colour = -1;
    EXPECT_FALSE(ParseColorCode("#ff8001rest", colour));
    EXPECT_EQ(colour, -1);
    EXPECT_FALSE(ParseColorCode("#ff80", colour));
    EXPECT_FALSE(ParseColorCode("#ff80g1", colour));
    g_pointColorPrefix = '\0';
    EXPECT_FALSE(ParseColorCode("#ff8001", colour)) << "colours not shown";
    g_pointColorPrefix = '#';

    char name[12] = "P1";
    FormatColorCode(0x0000ff | 0x10 << 16, name);
    EXPECT_STREQ(name, "#ff0010~");
    char named[12] = "#000000Xab";
    FormatColorCode(0x123456, named);
    EXPECT_STREQ(named, "#563412X");
}

// A colour chosen for any name gives a colour name: Python's regular expressions judge the
// result for every byte the old name held at the mark's place (a blank, control bytes, DEL,
// the lead and trail bytes of double-byte characters), which must neither fall off at a save
// nor leave half a character.
TEST(ColorCode, AChosenColourAlwaysMakesAColourName) {
    std::vector<std::string> names;
    for (int b = 0; b < 256; ++b) {
        char name[12] = "ABCDEFG";
        name[7] = static_cast<char>(b);
        FormatColorCode(0xA1B2C3, name);
        names.emplace_back(name, strnlen(name, sizeof name));
    }
    const std::optional<std::string> seen = testsupport::PythonFullMatches("#c3b2a1[!-~]", names);
    ASSERT_TRUE(seen.has_value()) << "Python did not judge the names";
    EXPECT_EQ(*seen, std::string(256, '1'));
    uint32_t colour = 0;
    char blank[12] = "ABCDEFG ";
    FormatColorCode(0xA1B2C3, blank);
    EXPECT_TRUE(PointColorOfName(blank, colour));
}

// A new point is refused where it would be drawn within the pick radius (squared distance
// below 60 pixels) of a point drawn already, and taken everywhere else. Points are drawn at
// the pixel nearest their ground offsets, the new one as well once it is in. Offsets are
// drawn a hair to either side of the half pixel where truncation and rounding part, at
// distances about the radius, near 1e6 and at several scales.
TEST(PointArray, NewPointIsRefusedOnlyWhereItWouldBeDrawnOnAnother) {
    std::mt19937_64 rng(94);
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick = [&rng](auto... v) {
        const double values[] = {double(v)...};
        return values[std::uniform_int_distribution<size_t>(0, sizeof...(v) - 1)(rng)];
    };
    // A pixel offset with its fraction on or a hair beside 0 or a half, either sign.
    auto offset = [&](int whole) {
        const double hair = pick(0, 1e-9, 1e-6, 1e-3, 0.1) * pick(-1, 1);
        const double fraction = pick(0, 0.5, -0.5) + hair;
        return whole + fraction;
    };
    const int32_t cases = testsupport::RandomCaseCount(3000);
    int32_t refused = 0, taken = 0;
    LoadPoints(1, 100);
    g_pointsPresent = 1;
    g_bufferMaxX = 800;
    g_bufferMaxY = 600;
    g_viewportCenterX = 400;
    g_viewportCenterY = 300;
    g_birdsEyeOn = 0;
    for (int32_t n = 0; n < cases; ++n) {
        g_pointCount = 1;
        SetPointEndMarker();
        g_viewScale = pick(10, 1000, 0.37, 123.456);
        const double far = pick(0, 1e6);
        g_viewCenterX = far + 0.25 * unit(rng);
        g_viewCenterY = 2 * far + 0.25 * unit(rng);
        // The drawn point a few pixels from the centre, the new one 5 to 9 pixels from it
        // each way: squared distances from 25 to 162 with 60 in the middle.
        const int baseColumn = std::uniform_int_distribution<int>(-5, 5)(rng);
        const int baseRow = std::uniform_int_distribution<int>(-5, 5)(rng);
        const double pc = offset(baseColumn), pr = offset(baseRow);
        const double nc = offset(baseColumn + std::uniform_int_distribution<int>(-9, 9)(rng));
        const double nr = offset(baseRow + std::uniform_int_distribution<int>(-9, 9)(rng));
        WritePoints()[1] = RandomPoint{};
        WritePoints()[1].x = g_viewCenterX + pr / g_viewScale;
        WritePoints()[1].y = g_viewCenterY + pc / g_viewScale;
        g_projectionValid = 0;
        g_editPoint = RandomPoint{};
        g_editPoint.x = g_viewCenterX + nr / g_viewScale;
        g_editPoint.y = g_viewCenterY + nc / g_viewScale;
        // Where each is drawn: the nearest pixel of its offsets as the ground gives them.
        auto drawn = [](double v, double centre) { return std::round((v - centre) * g_viewScale); };
        const double dc = drawn(g_editPoint.y, g_viewCenterY) - drawn(g_points[1].y, g_viewCenterY);
        const double dr = drawn(g_editPoint.x, g_viewCenterX) - drawn(g_points[1].x, g_viewCenterX);
        const bool onAnother = dc * dc + dr * dr < 60;
        const RandomPoint asked = g_editPoint;
        const int32_t b = AppendEditPointIfFree();
        (onAnother ? refused : taken) += 1;
        if (onAnother != (b == 0)) {
            ADD_FAILURE() << "case " << n << ": scale " << g_viewScale << ", drawn point at offsets " << pc
                          << ", " << pr << ", new one at " << nc << ", " << nr << (onAnother ? " taken" : " refused");
        }
        if (b != 0) {
            EXPECT_EQ(b, 2);
            EXPECT_EQ(g_points[2].x, asked.x);
            EXPECT_EQ(g_points[2].y, asked.y);
        }
    }
    // Both answers were asked for.
    EXPECT_GT(refused, cases / 10);
    EXPECT_GT(taken, cases / 10);
}

}  // namespace
