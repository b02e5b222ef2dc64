/*
 * Tests the data-clear logic through its free functions and the data model's globals.
 * DataClearPresence reports which kinds of data exist. DataClearTick ticks or unticks one kind
 * through a member pointer, and ticking the points also ticks an existing TIN. ClearChosenData, or
 * OnDataClear with a dialog callback, then clears what was ticked. The tests check which globals
 * and files are reset or kept, and which clears count as unsaved work.
 */
#include "model/data_clear.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "contour/contour_files.h"
#include "contour/elevation_table.h"
#include "contour/slice_store.h"
#include "model/document_services.h"
#include "file_test_support.h"
#include "shell/work_files.h"
#include "volume/mesh_data.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with four points. TearDown resets the contour paths and mesh flags these tests
// set, then runs FileTest's own teardown.
class DataClearTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        MakePoints(4);
    }
    void TearDown() override {
        g_contourLinesPath.clear();
        g_contourIndexPath.clear();
        g_meshAreaDefined = g_meshElevationsDone = g_meshPlanDone = g_meshVolumeDone = 0;
        FileTest::TearDown();
    }
    // Edge capacity is ensured before writing. Edge slot 1 is written, the count is set to one and
    // the end record follows. The TIN is then flagged present as -1.
    void AddTin() {
        EnsureTinEdgeCapacity(1);
        WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
        g_tinEdgeCount = 1;
        SetTinEndRecord();
        g_tinPresent = -1;
    }
};

TEST_F(DataClearTest, DialogOffersThePresentKindsAndTheTinFollowsThePoints) {
    struct Case {
        const char* what;
        bool tin;
        int32_t tinAfterTick;  // the TIN member once ランダムデータ is ticked
    };
    const Case cases[] = {
        {"points only: the disabled TIN box stays unticked", false, 0},
        {"points and TIN: the TIN is chosen with them", true, kDataPresent | kDataChosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets the model and rebuilds its own points, so the previous case's TIN does
        // not carry over.
        InitDataModel();
        MakePoints(4);
        if (c.tin) AddTin();
        DataClearValues v = DataClearPresence();
        EXPECT_EQ(v.random, kDataPresent);
        EXPECT_EQ(v.tin, c.tin ? kDataPresent : 0);
        EXPECT_EQ(v.mesh | v.route | v.image | v.dxf | v.contour | v.slice, 0);
        // Ticking the points also ticks the TIN when one is present. With no TIN, that member
        // stays 0.
        DataClearTick(v, &DataClearValues::random, true);
        EXPECT_EQ(v.random, kDataPresent | kDataChosen);
        EXPECT_EQ(v.tin, c.tinAfterTick);
        DataClearTick(v, &DataClearValues::random, false);
        EXPECT_EQ(v.random, kDataPresent);
        EXPECT_EQ(v.tin, c.tinAfterTick);  // unticking leaves the TIN box as it is
    }
}

TEST_F(DataClearTest, ClearingThePointsForgetsTheDocument) {
    AddTin();
    g_outline.Append(1);
    g_outline.Append(2);
    g_outline.Append(3);
    g_outline.Close();
    g_dataChanged = -1;
    g_currentDataPath = (Dir() / "SITE.RND").string();
    AppendSliceLevel(12.5, 1);  // levels of the survey cleared, none of the next one's
    int forgotten = 0;
    // The first callback plays the dialog: it ticks the points and returns 1 to go ahead. The
    // second callback is counted, so the test can show that forgetting the document runs once.
    OnDataClear(
        [](DataClearValues& v) {
            DataClearTick(v, &DataClearValues::random, true);
            return 1;
        },
        [&] { ++forgotten; });
    EXPECT_EQ(forgotten, 1);
    EXPECT_EQ(g_pointCount, 0);
    EXPECT_EQ(g_points[1].hidden, kEndMarker);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_pointsPresent, 0);
    EXPECT_EQ(g_outline.Count(), 0);
    EXPECT_EQ(g_dataChanged, 0);
    EXPECT_TRUE(g_currentDataPath.empty());
    // The slice level appended before the clear is gone as well.
    EXPECT_EQ(g_sliceLevelCount, 0);
}

// A dialog callback that returns 0 stops the clear, even with the points ticked. The forget
// callback can then be null, and the points, TIN edge and slice level all survive.
TEST_F(DataClearTest, StopClearsNothing) {
    AddTin();
    AppendSliceLevel(12.5, 1);
    OnDataClear(
        [](DataClearValues& v) {
            DataClearTick(v, &DataClearValues::random, true);
            return 0;
        },
        nullptr);
    EXPECT_EQ(g_pointCount, 4);
    EXPECT_EQ(g_tinEdgeCount, 1);
    EXPECT_EQ(g_sliceLevelCount, 1);
}

TEST_F(DataClearTest, ContourClearDeletesWorkFilesButNoCompanion) {
    // Long and short document paths alike: the copies beside the document stay until that
    // document is saved again.
    for (const std::string& name : {std::string("SITE.RND"), std::string("a.r")}) {
        SCOPED_TRACE(name);
        g_currentDataPath = (Dir() / name).string();
        // The companions are named after the document's stem, "SITE" or "a", in mixed letter case.
        const std::string base = fs::path(name).stem().string();
        const fs::path ct1 = Write(base + ".ct1", "c1"), ct2 = Write(base + ".CT2", "c2");
        const fs::path ct3 = Write(base + ".ct3", "c3"), hlt = Write(base + ".hlt", "h");
        g_contourLinesPath = Write("_#ovk$1.$$$", "lines").string();
        g_contourIndexPath = Write("_#ovk$2.$$$", "index").string();
        g_drawingContoursLoaded = -1;
        g_showDrawingContours = -1;
        g_sliceContoursLoaded = -1;
        g_showSliceContours = -1;
        DataClearValues v = DataClearPresence();
        EXPECT_EQ(v.contour, kDataPresent);
        EXPECT_EQ(v.slice, kDataPresent);
        DataClearTick(v, &DataClearValues::contour, true);
        DataClearTick(v, &DataClearValues::slice, true);
        // Both contour kinds are cleared with no forget callback.
        ClearChosenData(v, nullptr);
        EXPECT_FALSE(fs::exists(g_contourLinesPath));
        EXPECT_FALSE(fs::exists(g_contourIndexPath));
        // Only the work files named by the two contour paths are deleted. The copies beside the
        // document are left in place.
        for (const fs::path& companion : {ct1, ct2, ct3, hlt}) EXPECT_TRUE(fs::exists(companion)) << companion;
        EXPECT_EQ(g_drawingContoursLoaded, 0);
        EXPECT_EQ(g_showDrawingContours, 0);
        EXPECT_EQ(g_sliceContoursLoaded, 0);
        EXPECT_EQ(g_showSliceContours, 0);
        EXPECT_EQ(g_pointCount, 4);  // nothing else went
        // That document's next save takes them away.
        WriteDocumentCompanions(g_currentDataPath);
        for (const fs::path& companion : {ct1, ct2, ct3, hlt}) EXPECT_FALSE(fs::exists(companion)) << companion;
    }
}

// Clearing the mesh resets its area flag and the three stage flags.
TEST_F(DataClearTest, MeshClearKeepsNodesAndParameters) {
    g_meshAreaDefined = 1;
    g_meshElevationsDone = 1;
    g_meshPlanDone = 1;
    g_meshVolumeDone = 1;
    g_meshColumns = 7;
    g_meshPitchLength = 2.5;
    DataClearValues v = DataClearPresence();
    ASSERT_EQ(v.mesh, kDataPresent);
    DataClearTick(v, &DataClearValues::mesh, true);
    ClearChosenData(v, nullptr);
    EXPECT_EQ(g_meshAreaDefined, 0);
    EXPECT_EQ(g_meshElevationsDone | g_meshPlanDone | g_meshVolumeDone, 0);
    // The column count and pitch length keep their values, so the mesh parameters outlast the
    // clear.
    EXPECT_EQ(g_meshColumns, 7);
    EXPECT_EQ(g_meshPitchLength, 2.5);
    EXPECT_EQ(DataClearPresence().mesh, 0);
    EXPECT_EQ(g_pointCount, 4);
}

// A clearing that the document's next save carries out (the .TRI left out, the contour
// copies removed) is unsaved work, so that closing asks; the points' clearing forgets the
// document, which then has nothing to save.
TEST_F(DataClearTest, ClearingWhatTheDocumentSavesIsUnsavedWork) {
    struct Case {
        int32_t DataClearValues::*member;
        const char* what;
        bool unsaved;
    };
    const Case cases[] = {
        {&DataClearValues::tin, "TIN", true},
        {&DataClearValues::contour, "contours", true},
        {&DataClearValues::slice, "slice contours", true},
        {&DataClearValues::random, "points", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        MakePoints(4);
        AddTin();
        // A document path is set so that clears carried out by the next save have a document to
        // apply to.
        g_currentDataPath = (Dir() / "SITE.RND").string();
        g_drawingContoursLoaded = -1;
        g_sliceContoursLoaded = -1;
        g_dataChanged = 0;
        DataClearValues v = DataClearPresence();
        DataClearTick(v, c.member, true);
        ClearChosenData(v, nullptr);
        // A nonzero g_dataChanged marks unsaved work. Clearing the TIN or either contour kind sets
        // it, while clearing the points leaves it at 0.
        EXPECT_EQ(g_dataChanged != 0, c.unsaved);
    }
}

}  // namespace
