/*
 * Checks that a TIN rebuild stopped with the Q key leaves the earlier TIN as it was, for the
 * region builder run through OnTinCalc and for the grid builder driven by hand. For each builder,
 * one whole rebuild is run first to count its polls. Then, for three stop points, the earlier TIN
 * is rebuilt, its edge records, g_tinPresent and a saved .TRI are kept, a rebuild is stopped, and
 * everything is compared. SetUp sets the poll interval to 0 so the pump callback sees the polls.
 * TearDown releases Q, drops the callback and puts the interval back to 100.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "model/holes.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/tin_calc_command.h"
#include "model/tin_grid_builder.h"
#include "model/tri_file.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "tin_test_support.h"

using namespace tintest;

namespace {

// A rebuild stopped at its first, a middle or its last poll leaves the TIN the document
// had: its records, its state and its holes as marked, and the .TRI a save writes.
class TinBuildStop : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        SetLongLoopPollInterval(0);
        m_folder = std::filesystem::temp_directory_path() / "nostrel_tin_build_stop";
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        SetHeadlessKeyDown('Q', false);
        SetHeadlessPumpCallback(nullptr);
        SetLongLoopPollInterval(100);
        ClearRecordedMessages();
        ReleaseDataModel();
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;
};

// Reads the whole file as raw bytes, so a missing file gives an empty string.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Random points in a square with an outline just outside, a finished TIN over them and
// its holes inverted (every triangle a hole, g_holesInverted 1).
void EarlierTin() {
    // Each call starts from a fresh model with seed 5, so every call rebuilds the same points and
    // the same TIN.
    InitDataModel();
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 500.0);
    for (int i = 0; i < 600; ++i) AddPoint(u(rng), u(rng), u(rng) / 10);
    // The four outline vertices are added after the 600 random points and have z 0.
    SetOutline({AddPoint(-1, -1), AddPoint(-1, 501), AddPoint(501, 501), AddPoint(501, -1)});
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    ASSERT_GT(g_tinEdgeCount, 0);
    InvertHoleMarks();
    ASSERT_EQ(g_holesInverted, 1);
}

TEST_F(TinBuildStop, StoppedRebuildKeepsTheEarlierTin) {
    struct Builder {
        const char* name;
        bool asksFirst;  // whether the existing TIN is to be kept
        std::function<void()> rebuild;
    } const builders[] = {
        {"region builder", true, [] { OnTinCalc(); }},
        {"grid builder", false,
         [] {
             // The grid builder asks no question, so no Yes is queued for it. It needs the outline
             // oriented and the outside points marked before it builds.
             OrientPolygonClockwise(g_outline);
             MarkPointsOutsideOutline(g_outline);
             BuildTinGrid();
         }},
    };
    const std::filesystem::path document = m_folder / "site.RND", tri = m_folder / "site.TRI";
    for (const Builder& b : builders) {
        // The polls of a whole rebuild.
        EarlierTin();
        int polls = 0;
        // The counting run: each poll increments the count and nothing is pressed.
        SetHeadlessPumpCallback([&] { ++polls; });
        if (b.asksFirst) QueueMessageAnswer(msg::kIdYes);  // not kept
        b.rebuild();
        SetHeadlessPumpCallback(nullptr);
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete) << b.name;
        // At least 5 polls keep the three stop points distinct and inside the run. For example, 5
        // polls give stops 1, 2 and 4.
        ASSERT_GT(polls, 4) << b.name;
        // Drops the counting run's messages so they do not mix with the stopped runs.
        ClearRecordedMessages();

        // For example, with 40 polls Q goes down during pumps 1, 20 and 39.
        for (const int press : {1, polls / 2, polls - 1}) {
            SCOPED_TRACE(std::string(b.name) + " stopped after poll " + std::to_string(press));
            EarlierTin();
            // The records are 1-based, so the copy takes g_tinEdges[1] through
            // g_tinEdges[g_tinEdgeCount].
            const std::vector<TinEdge> records(g_tinEdges + 1, g_tinEdges + 1 + g_tinEdgeCount);
            const int32_t present = g_tinPresent;
            ASSERT_EQ(WriteTriFile(document), 0);
            // The reference bytes of the .TRI written from the untouched earlier TIN.
            const std::string saved = FileBytes(tri);
            ASSERT_FALSE(saved.empty());

            int pumps = 0;
            SetHeadlessPumpCallback([&] {
                // Q stays down from pump number press onward, until it is released after the
                // rebuild.
                if (++pumps == press) SetHeadlessKeyDown('Q', true);
            });
            if (b.asksFirst) QueueMessageAnswer(msg::kIdYes);
            QueueMessageAnswer(msg::kIdOk);  // stop
            b.rebuild();
            SetHeadlessPumpCallback(nullptr);
            // Releasing Q here keeps the next EarlierTin calculation from being stopped.
            SetHeadlessKeyDown('Q', false);
            ClearRecordedMessages();

            EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kStopped);
            // The counts must match first, because std::equal walks records.size() entries from
            // g_tinEdges + 1.
            ASSERT_EQ(g_tinEdgeCount, static_cast<int32_t>(records.size()));
            // Compares field by field: both end points and both apexes, signs included, so hole
            // marks count.
            EXPECT_TRUE(std::equal(records.begin(), records.end(), g_tinEdges + 1, [](const TinEdge& x, const TinEdge& y) {
                return x.a == y.a && x.b == y.b && x.apexBack == y.apexBack && x.apexSearch == y.apexSearch;
            }));
            EXPECT_EQ(g_tinPresent, present);
            EXPECT_EQ(g_holesInverted, 1);
            // Removing the file first makes the comparison read what this save writes, not the
            // earlier file.
            std::filesystem::remove(tri);
            ASSERT_EQ(WriteTriFile(document), 0);
            EXPECT_TRUE(FileBytes(tri) == saved) << "saved .TRI differs";
        }
    }
}

}  // namespace
