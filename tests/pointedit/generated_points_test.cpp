// The TIN crossings after the rectangle: refused when too many, dropped on cancel, added
// to the points or written to an RND file that reads back, and an unwritable file told.
#include "pointedit/generated_points.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_intersection.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/point_array.h"
#include "pointedit/point_gen_dialogs.h"
#include "shell/tool_mode.h"
#include "view/view_state.h"
#include "../support/file_size_limit.h"

namespace fs = std::filesystem;

namespace {
class GeneratedPoints : public ::testing::Test {
protected:
    // Each test starts from four points with x 0 to 3 at indices 1 to 4, three made-up crossings
    // and the point-edit tool in its TIN-intersection state. The crossings are (100.5, 0, 7.125),
    // (101.5, -20.25, 8.125) and (102.5, -40.5, 9.125).
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
        for (int32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
            // Points are 1-based: the pre-increment writes slots 1 to 4. The end marker then goes
            // in slot count + 1, as the append test checks at slot 8.
            WritePoints()[++g_pointCount] = RandomPoint{};
            WritePoints()[g_pointCount].x = i;
        }
        SetPointEndMarker();
        g_pointsPresent = -1;
        g_intersectionResults.clear();
        for (int32_t k = 0; k < 3; ++k) {
            RandomPoint p{};
            p.x = 100.5 + k;
            p.y = -20.25 * k;
            p.z = 7.125 + k;
            g_intersectionResults.push_back(p);
        }
        g_toolMode = MODE_POINT_EDIT;
        g_pointEditState = POINT_EDIT_TIN_INTERSECTION;
        g_newPointPlotMode = 2;
        // The folder name carries the process ID, so concurrent runs of this binary do not share
        // files.
        folder = fs::temp_directory_path() / ("generated_points_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The hooks are reset so a stubbed save dialog does not carry over into the next test.
        PointGenDialogHooks() = PointGenDialogs{};
        g_newPointPlotMode = 0;
        fs::remove_all(folder);
        ReleaseDataModel();
    }
    // Stubs the save dialog. In these tests result 1 goes on and 2 cancels; choice 1 adds the
    // crossings to the points and 0 writes them to a file. The lambda captures by value, so the
    // name outlives the call.
    void Answer(int32_t result, std::string name, int32_t choice) {
        PointGenDialogHooks().runGenPointSave = [=](GenPointSaveValues& v) {
            v.name = name;
            v.choice = choice;
            return result;
        };
    }
    fs::path folder;
};

TEST_F(GeneratedPoints, TooManyOrCancelledChangeNothing) {
    Answer(1, "X", 1);
    // There are only three crossings, so the refusal comes from the count passed in being over
    // 100000.
    EXPECT_EQ(GenerateTinCrossingPoints(100001), -1);
    EXPECT_EQ(
        RecordedMessages().back().text,
        "矩形内点数が 100000 点以内になるように選択しなおしてください。 [ 現在点数 100001 点 ]");
    Answer(2, "X", 1);
    // Cancelling returns 0 and leaves the point count and the edit state as they were.
    EXPECT_EQ(GenerateTinCrossingPoints(3), 0);
    EXPECT_EQ(g_pointCount, 4);
    EXPECT_EQ(g_pointEditState, POINT_EDIT_TIN_INTERSECTION);
}

TEST_F(GeneratedPoints, AppendedWithTheNameCutOnACharacter) {
    // Ten ASCII bytes, then a double-byte character that would straddle byte 11.
    Answer(1, "ABCDEFGHIJ\x82\xA0ZZ", 1);
    EXPECT_EQ(GenerateTinCrossingPoints(3), 3);
    ASSERT_EQ(g_pointCount, 7);
    for (int32_t k = 0; k < 3; ++k) {
        const RandomPoint& p = g_points[5 + k];
        EXPECT_EQ(p.x, g_intersectionResults[k].x);
        EXPECT_EQ(p.z, g_intersectionResults[k].z);
        EXPECT_STREQ(p.name, "ABCDEFGHIJ");
        // The plot kind of the new points is the g_newPointPlotMode of 2 set in SetUp.
        EXPECT_EQ(p.plotKind, 2);
        EXPECT_EQ(p.invalid, 0);
    }
    EXPECT_EQ(g_points[8].hidden, kEndMarker);
    EXPECT_EQ(g_dataChanged, -1);
    EXPECT_EQ(g_addedPointsInMode, -1);
    // Adding the points also ends the tool mode.
    EXPECT_EQ(g_toolMode, MODE_NONE);
}

TEST_F(GeneratedPoints, SavedAsAnRndFileThatReadsBack) {
    Answer(1, "TINX", 0);
    g_documentTitle = "site";
    const fs::path path = folder / "crossings.RND";
    QueueFileDialogAnswer(path.string());
    EXPECT_EQ(GenerateTinCrossingPoints(3), 3);
    EXPECT_EQ(g_pointCount, 4) << "the current data stay as they were";
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    // The dialog's suggested name is the document title with ".RND" appended.
    EXPECT_EQ(RecordedFileDialogs()[0].fileName, "site.RND");
    EXPECT_EQ(RecordedFileDialogs()[0].title, "ランダムファイルの保存");
    // 5 × 22 + 3 × 63 = 110 + 189 = 299 bytes. This is the 63-byte part once for each of the three
    // crossings.
    EXPECT_EQ(fs::file_size(path), 5u * 22 + 3u * 63);

    // The model is emptied so that the points checked below can only have come from the file.
    InitDataModel();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(ReadRndText(f), 0);
    ASSERT_EQ(g_pointCount, 3);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(g_points[k + 1].x, 100.5 + k, 1e-9);
        EXPECT_NEAR(g_points[k + 1].y, -20.25 * k, 1e-9);
        // z comes back only to within 5e-4, while x and y match to 1e-9.
        EXPECT_NEAR(g_points[k + 1].z, 7.125 + k, 5e-4);
        EXPECT_STREQ(g_points[k + 1].name, "TINX");
    }
}

TEST_F(GeneratedPoints, UnwritableFileIsTold) {
    Answer(1, "TINX", 0);
    // The "missing" subfolder is never created, so the file cannot be opened.
    QueueFileDialogAnswer((folder / "missing" / "x.RND").string());
    EXPECT_EQ(GenerateTinCrossingPoints(3), -1);
    EXPECT_EQ(RecordedMessages().back().text, "ファイルが作成できません。");
    EXPECT_EQ(g_pointCount, 4);
}

// A crossing beyond the file's columns, and a disk that fills up: the file already at the
// chosen name stays as it was, and the failure is told.
TEST_F(GeneratedPoints, RefusedOrFailedWriteKeepsTheFileThere) {
    const std::string before = "*\r\nthe user's own file\r\n";
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "failed");
        const fs::path path = folder / (refused ? "refused.RND" : "failed.RND");
        ASSERT_TRUE(WriteFileBytes(path, before));
        // Index 1 is the second crossing, which the message calls point 2. The value 1e12 is the
        // one too wide for the file's columns.
        g_intersectionResults[1].x = refused ? 1e12 : 101.5;
        Answer(1, "TINX", 0);
        QueueFileDialogAnswer(path.string());
        ClearRecordedMessages();
        {
            // The refused run has no size limit, so only the value stops it. The failed run is
            // capped at 64 bytes, well under the 299 the file needs.
            testsupport::FileSizeLimit full(refused ? RLIM_INFINITY : 64);
            EXPECT_EQ(GenerateTinCrossingPoints(3), -1);
        }
        ASSERT_FALSE(RecordedMessages().empty());
        if (refused) {
            EXPECT_NE(RecordedMessages().back().text.find("点 2 の座標値"), std::string::npos);
        }
        std::string after;
        ASSERT_TRUE(ReadFileBytes(path, after));
        EXPECT_EQ(after, before);
        // The write must not leave temporary files behind in the folder.
        EXPECT_TRUE(testsupport::TemporariesLeftIn(folder).empty());
    }
}
}  // namespace

namespace {
// A vertical hole-surface triangle standing through a flat square: its three crossings,
// computed and then added as points.
TEST(GeneratedCrossings, ComputedCrossingsAreAdded) {
    InitDataModel();
    auto add = [](double x, double y, double z) {
        EnsurePointCapacity(g_pointCount + 1);
        RandomPoint& p = WritePoints()[++g_pointCount];
        p = RandomPoint{};
        p.x = x;
        p.y = y;
        p.z = z;
    };
    // The flat square is points 1 to 4, at z 0. Points 5 to 7 form the triangle standing in the
    // plane y = 5, with its apex at (5, 5, 5).
    for (auto [x, y] : {std::pair{0.0, 0.0}, {0.0, 10.0}, {10.0, 10.0}, {10.0, 0.0}}) add(x, y, 0);
    add(2, 5, -5);
    add(5, 5, 5);
    add(8, 5, -5);
    SetPointEndMarker();
    g_pointsPresent = -1;
    EnsureTinEdgeCapacity(12);
    // Each triangle gets three edges. Each edge holds its two ends, kNoApex and the third vertex.
    // A sign of -1 negates every index, which is how the hole-surface triangle is given.
    auto triangle = [](int32_t a, int32_t b, int32_t c, int32_t sign) {
        const int32_t v[3] = {a, b, c};
        for (int k = 0; k < 3; ++k)
            WriteTinEdges()[++g_tinEdgeCount] =
                TinEdge{sign * v[k], sign * v[(k + 1) % 3], kNoApex, sign * v[(k + 2) % 3], 0};
    };
    triangle(1, 2, 3, 1);
    triangle(1, 3, 4, 1);
    triangle(5, 6, 7, -1);
    SetTinEndRecord();
    // Every point is marked as rectangle-selected, so the whole scene counts as inside the
    // rectangle.
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].flags = kPointFlagRectSelected;
    const int32_t n = CalcTinIntersections();
    // Triangle edge 5–6 meets z = 0 at x 3.5 and edge 6–7 at x 6.5. The square's diagonal 1–3
    // passes through the triangle at (5, 5, 0).
    ASSERT_EQ(n, 3);
    PointGenDialogHooks().runGenPointSave = [](GenPointSaveValues& v) {
        v.name = "CROSS";
        v.choice = 1;
        return 1;
    };
    EXPECT_EQ(GenerateTinCrossingPoints(n), 3);
    // This test has no fixture, so it resets the hooks itself.
    PointGenDialogHooks() = PointGenDialogs{};
    ASSERT_EQ(g_pointCount, 10);
    std::vector<double> norths;
    for (int32_t i = 8; i <= 10; ++i) {
        EXPECT_EQ(g_points[i].y, 5);
        EXPECT_NEAR(g_points[i].z, 0, 1e-12);
        EXPECT_STREQ(g_points[i].name, "CROSS");
        norths.push_back(g_points[i].x);
    }
    // Sorting makes the check independent of the order in which the crossings were found.
    std::sort(norths.begin(), norths.end());
    EXPECT_NEAR(norths[0], 3.5, 1e-12);
    EXPECT_NEAR(norths[1], 5, 1e-12);
    EXPECT_NEAR(norths[2], 6.5, 1e-12);
    ReleaseDataModel();
}
}  // namespace
