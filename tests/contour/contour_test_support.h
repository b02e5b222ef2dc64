/*
 * Test support for contour runs. Each test gets its own temp folder for the contour work files,
 * and the data model and contour settings are reset before and after it. BuildGrid lays out a
 * square grid of points with heights from a function and passes it with its perimeter to
 * BuildScatter. BuildScatter fills the global point store, sets the outline, builds the TIN and
 * records the height range. ReadLines and ReadIndex read back what CalcContours wrote.
 */
#pragma once
// Terrains on a grid with their TIN, contour work files in a temp folder, and a reader of
// the line file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "contour/contour_calc.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "model/tin_query.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "shell/work_files.h"

namespace contourtest {

// One contour line from the line file; offset is the byte position of its header record.
struct Line {
    int16_t code;
    double level;
    std::vector<double> x, y;
    int64_t offset;
    // Compares the first and last vertex exactly, so it needs at least one vertex.
    bool Closed() const { return x.front() == x.back() && y.front() == y.back(); }
};

// A header record (code, level in a, vertex count in b) is followed by that many vertex records of
// code 0 with x, y in a, b; a missing file gives no lines.
inline std::vector<Line> ReadLines(const std::string& path = g_contourLinesPath) {
    std::vector<Line> lines;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return lines;
    ContourRecord h;
    int64_t offset = 0;
    while (ReadContourRecord(f, &h)) {
        Line l{h.code, h.a, {}, {}, offset};
        // The count is stored as a double; the check catches one that is not whole.
        const int32_t n = static_cast<int32_t>(h.b);
        EXPECT_EQ(h.b, n);
        for (int32_t i = 0; i < n; ++i) {
            ContourRecord v;
            EXPECT_TRUE(ReadContourRecord(f, &v));
            EXPECT_EQ(v.code, 0);
            l.x.push_back(v.a);
            l.y.push_back(v.b);
        }
        // At 18 bytes a record, a line of 3 vertices moves the offset by 18 × 4 = 72.
        offset += 18 * (1 + n);
        lines.push_back(std::move(l));
    }
    std::fclose(f);
    return lines;
}

inline std::vector<ContourIndexEntry> ReadIndex(const std::string& path = g_contourIndexPath) {
    std::vector<ContourIndexEntry> entries;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return entries;
    ContourIndexEntry e;
    while (ReadContourIndexEntry(f, &e)) entries.push_back(e);
    std::fclose(f);
    return entries;
}

// Sum of segment lengths; 0 for fewer than two vertices.
inline double Length(const Line& l) {
    double s = 0;
    for (size_t i = 0; i + 1 < l.x.size(); ++i)
        s += std::hypot(l.x[i + 1] - l.x[i], l.y[i + 1] - l.y[i]);
    return s;
}

class ContourFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        // The seed and test name keep folders apart, and remove_all clears one left by an earlier
        // run.
        m_dir =
            std::filesystem::temp_directory_path() /
            ("contour_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        g_contourLinesPath = (m_dir / "_#ovk$1.$$$").string();
        g_contourIndexPath = (m_dir / "_#ovk$2.$$$").string();
        ClearRecordedMessages();
        SetLongLoopPollInterval(0);
        g_contourLevelTolerance = 0.00001;
        g_contourSmoothness = 1.0;
        SetContourReplaceQuestion({});
    }
    // Lets go of Q and the pump hook and puts the poll interval back before the folder goes, so
    // the next test starts clean.
    void TearDown() override {
        SetHeadlessKeyDown('Q', false);
        SetHeadlessPumpCallback({});
        SetLongLoopPollInterval(100);
        std::filesystem::remove_all(m_dir);
        InitDataModel();
    }

    // Points (i * step, j * step) for i, j = 0..n with z = f(x, y) and their TIN.
    void BuildGrid(int32_t n, double step, const std::function<double(double, double)>& f) {
        std::vector<std::array<double, 3>> pts;
        for (int32_t i = 0; i <= n; ++i)
            for (int32_t j = 0; j <= n; ++j) pts.push_back({i * step, j * step, f(i * step, j * step)});
        // Point numbers start at 1 in push order: for n = 2, (1, 2) is 1 × 3 + 2 + 1 = 6.
        auto id = [n](int32_t i, int32_t j) { return i * (n + 1) + j + 1; };
        std::vector<int32_t> outline;
        // The four sides each stop short of their last corner, which starts the next side; for n =
        // 2 the outline is 1, 2, 3, 6, 9, 8, 7, 4.
        for (int32_t j = 0; j < n; ++j) outline.push_back(id(0, j));
        for (int32_t i = 0; i < n; ++i) outline.push_back(id(i, n));
        for (int32_t j = n; j > 0; --j) outline.push_back(id(n, j));
        for (int32_t i = n; i > 0; --i) outline.push_back(id(i, 0));
        BuildScatter(pts, outline);
    }

    // The points (x, y, z) and the TIN inside the outline through points outline[0..]
    // (numbers from 1, in the order given).
    void BuildScatter(const std::vector<std::array<double, 3>>& pts, const std::vector<int32_t>& outline) {
        for (const auto& q : pts) {
            EXPECT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
            // Points are kept from index 1, and capacity is grown before each write.
            RandomPoint& p = WritePoints()[++g_pointCount];
            p = RandomPoint{};
            p.x = q[0];
            p.y = q[1];
            p.z = q[2];
            std::snprintf(p.name, sizeof p.name, "P%u", static_cast<unsigned>(g_pointCount) % 100000000u);
        }
        SetPointEndMarker();
        g_pointsPresent = -1;
        g_outline.Reset();
        for (int32_t id : outline) {
            g_outline.Append(id);
            WritePoints()[id].flags |= kPointFlagOutline;
        }
        g_outline.Close();
        // The outline is made clockwise before points outside it are marked and the TIN is built.
        OrientPolygonClockwise(g_outline);
        MarkPointsOutsideOutline(g_outline);
        BuildTinGrid();
        // A failing ASSERT here only returns from this helper; the caller goes on.
        ASSERT_NE(g_tinPresent, 0);
        // Starting at ±1e300 lets the first point set both bounds; every point counts, outline or
        // not.
        g_pointZMin = 1e300;
        g_pointZMax = -1e300;
        for (int32_t k = 1; k <= g_pointCount; ++k) {
            g_pointZMin = std::min(g_pointZMin, g_points[k].z);
            g_pointZMax = std::max(g_pointZMax, g_points[k].z);
        }
    }

    std::filesystem::path m_dir;
};

}  // namespace contourtest
