// The record order of a TIN is written to the .TRI file, so it is part of what a build
// gives: these checksums hold the records (all four stored fields, in order) and the file
// bytes of both builders on real and random data as they were before the builders were
// tuned for speed. Any change to them changes the stored files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/test_data.h"
#include "file_test_support.h"
#include "model/auto_outline.h"
#include "model/point_in_outline.h"
#include "model/tin_grid_builder.h"
#include "model/tin_region_builder.h"
#include "model/tri_file.h"
#include "tin_test_support.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace {

class TinRecordChecksumTest : public FileTest {};

uint64_t Fnv1a(const void* data, size_t size, uint64_t hash = 14695981039346656037ull) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

uint64_t RecordChecksum() {
    uint64_t hash = 14695981039346656037ull;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& e = g_tinEdges[i];
        const int32_t fields[4] = {e.a, e.b, e.apexBack, e.apexSearch};
        hash = Fnv1a(fields, sizeof fields, hash);
    }
    return hash;
}

enum class ChecksumBuilder { kGrid, kRegion };

// Builds as the program does: the region builder after the raster classification of the
// TIN calculation, the grid builder after the grid classification.
void BuildWith(ChecksumBuilder builder) {
    if (4 * g_pointCount > g_tinEdgeCapacity) {
        g_tinEdgeCapacity = 4 * g_pointCount;
        ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    }
    OrientPolygonClockwise(g_outline);
    g_tinEdgeCount = 0;
    if (builder == ChecksumBuilder::kRegion) {
        MarkPointsInPolygonRaster(g_outline, 0);
        BuildTinRegions(0);
    } else {
        MarkPointsOutsideOutline(g_outline);
        BuildTinGrid();
    }
    ClearRecordedMessages();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
}

bool JacksboroScatter() {
    if (tintest::LoadRndPoints(tintest::JacksboroFile("jacksboro_scatter20k.RND")) != 20000)
        return false;
    ComputeDataExtents(0);
    return BuildAutoOutline(DefaultAutoOutlineDistance(g_pointCount, g_extentSize)) ==
           kAutoOutlineDone;
}

bool JacksboroGrid() {
    const int32_t rows = 344, columns = 403;
    if (tintest::LoadRndPoints(tintest::JacksboroFile("jacksboro_grid.RND")) != rows * columns)
        return false;
    tintest::SetOutline(
        tintest::GridBoundaryRing(rows, columns, [&](int32_t r, int32_t c) { return r * columns + c + 1; }));
    return true;
}

bool UniformSquare() {
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> u(0.0, 10000.0);
    EnsurePointCapacity(100004);
    for (int32_t i = 0; i < 100000; ++i) {
        const double x = u(rng);
        tintest::AddPoint(x, u(rng));
    }
    tintest::SetOutline({tintest::AddPoint(-1, -1), tintest::AddPoint(-1, 10001),
                         tintest::AddPoint(10001, 10001), tintest::AddPoint(10001, -1)});
    return true;
}

// Clusters of normally spread points, clamped to the square: most cells stay empty while a
// few hold hundreds of points, and the clamped points lie in rows on the square's sides.
bool ClusteredSquare() {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 10000.0);
    std::normal_distribution<double> spread(0.0, 60.0);
    std::vector<std::pair<double, double>> centres(40);
    for (auto& [x, y] : centres) {
        x = u(rng);
        y = u(rng);
    }
    EnsurePointCapacity(100004);
    for (int32_t i = 0; i < 100000; ++i) {
        const auto& [cx, cy] = centres[i % centres.size()];
        const double x = std::clamp(cx + spread(rng), 0.0, 10000.0);
        tintest::AddPoint(x, std::clamp(cy + spread(rng), 0.0, 10000.0));
    }
    tintest::SetOutline({tintest::AddPoint(-1, -1), tintest::AddPoint(-1, 10001),
                         tintest::AddPoint(10001, 10001), tintest::AddPoint(10001, -1)});
    return true;
}

struct Case {
    const char* what;
    bool (*make)();
    ChecksumBuilder builder;
    int32_t records;
    uint64_t recordSum;
    uint64_t fileSum;
};

}  // namespace

TEST_F(TinRecordChecksumTest, BothBuildersGiveTheRecordsAndFilesTheyAlwaysGave) {
    const Case cases[] = {
        {"jacksboro_scatter20k, automatic outline, region", JacksboroScatter, ChecksumBuilder::kRegion,
         59616, 0x5a84e825ce68ff69ull, 0x8542395bb6420540ull},
        {"jacksboro_scatter20k, automatic outline, grid", JacksboroScatter, ChecksumBuilder::kGrid, 59616,
         0x5a84e825ce68ff69ull, 0x8542395bb6420540ull},
        {"jacksboro_grid, boundary ring, region", JacksboroGrid, ChecksumBuilder::kRegion, 414403,
         0x9f37089044f0d1c2ull, 0x0ec4934cc27fc600ull},
        {"jacksboro_grid, boundary ring, grid", JacksboroGrid, ChecksumBuilder::kGrid, 414403,
         0x632612e039e537b2ull, 0x618fc0416e0d7c58ull},
        {"100k uniform square, region", UniformSquare, ChecksumBuilder::kRegion, 300005,
         0x3563109f968309ddull, 0xc163f8b9d7c94c7cull},
        {"100k uniform square, grid", UniformSquare, ChecksumBuilder::kGrid, 300005, 0x3563109f968309ddull,
         0xc163f8b9d7c94c7cull},
        {"100k clustered, region", ClusteredSquare, ChecksumBuilder::kRegion, 299795, 0x1a88814a35e5b12dull,
         0x6970cf6dc51a4e76ull},
        // Twins at the clamped corners: both builders keep the lowest number of a place.
        {"100k clustered, grid", ClusteredSquare, ChecksumBuilder::kGrid, 299795, 0x1a88814a35e5b12dull,
         0x6970cf6dc51a4e76ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ASSERT_TRUE(c.make());
        BuildWith(c.builder);
        const std::filesystem::path document = Dir() / "CHECK.RND";
        ASSERT_EQ(WriteTriFile(document), 0);
        const std::string bytes = Read(Dir() / "CHECK.TRI");
        EXPECT_EQ(g_tinEdgeCount, c.records);
        EXPECT_EQ(RecordChecksum(), c.recordSum);
        EXPECT_EQ(Fnv1a(bytes.data(), bytes.size()), c.fileSum);
    }
}

namespace {

// A small survey near 1e6 that draws on the grid builder's ties and shortcuts: a lattice
// ringed by its boundary nodes with nodes left out, the same with twins and points a
// micrometre to a millimetre apart, random points with points on the outline sides and a
// hair (1e-15 to 1e-3 m) to either side of them, and a turned lattice whose circles tie
// within the tie tolerance after rounding.
void MakeDegenerateSurvey(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int kind = static_cast<int>(seed % 4);
    const double steps[] = {0.5, 1.0, 0.25, 0.001 * static_cast<double>(10 + rng() % 2000)};
    const double step = steps[rng() % 4];
    const int32_t rows = 12 + static_cast<int32_t>(rng() % 30), columns = 12 + static_cast<int32_t>(rng() % 30);
    const double x0 = 1e6 + 0.001 * static_cast<double>(rng() % 100000);
    const double y0 = 1e6 - 0.001 * static_cast<double>(rng() % 100000);
    EnsurePointCapacity(4 * rows * columns + 64);
    if (kind == 0 || kind == 1 || kind == 3) {
        const double angle = kind == 3 ? unit(rng) * 3.14159 : 0.0;
        const double ca = std::cos(angle), sa = std::sin(angle);
        std::vector<int32_t> numbers(static_cast<size_t>(rows) * columns);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < columns; ++c) {
                const double along = r * step, across = c * step;
                numbers[static_cast<size_t>(r) * columns + c] =
                    tintest::AddPoint(x0 + along * ca - across * sa, y0 + along * sa + across * ca);
            }
        }
        for (int32_t r = 1; r + 1 < rows; ++r) {
            for (int32_t c = 1; c + 1 < columns; ++c) {
                const RandomPoint& p = g_points[numbers[static_cast<size_t>(r) * columns + c]];
                const double draw = unit(rng);
                if (draw < 0.08) {
                    WritePoints()[numbers[static_cast<size_t>(r) * columns + c]].invalid = 1;
                } else if (kind == 1 && draw < 0.16) {
                    tintest::AddPoint(p.x, p.y);  // a twin
                } else if (kind == 1 && draw < 0.24) {
                    const double apart = std::pow(10.0, -6 + 3 * unit(rng));
                    tintest::AddPoint(p.x + (unit(rng) < 0.5 ? apart : -apart), p.y + apart * (unit(rng) - 0.5));
                }
            }
        }
        tintest::SetOutline(tintest::GridBoundaryRing(
            rows, columns, [&](int32_t r, int32_t c) { return numbers[static_cast<size_t>(r) * columns + c]; }));
        return;
    }
    // Random points in a rectangle, some on its sides and a hair beside them.
    const double width = rows * step, height = columns * step;
    const int32_t count = rows * columns;
    for (int32_t i = 0; i < count; ++i) tintest::AddPoint(x0 + unit(rng) * width, y0 + unit(rng) * height);
    const std::vector<int32_t> corners = {tintest::AddPoint(x0, y0), tintest::AddPoint(x0, y0 + height),
                                          tintest::AddPoint(x0 + width, y0 + height),
                                          tintest::AddPoint(x0 + width, y0)};
    for (int32_t i = 0; i < 4 * (rows + columns); ++i) {
        const RandomPoint& a = g_points[corners[i % 4]];
        const RandomPoint& b = g_points[corners[(i + 1) % 4]];
        const double t = unit(rng);
        double x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
        const double hair = i % 3 == 0 ? 0.0 : testsupport::DrawHairOffset(rng);
        (a.x == b.x ? x : y) += hair;
        tintest::AddPoint(x, y);
    }
    tintest::SetOutline(corners);
}

}  // namespace

// The build's records against those the builder gave before its candidate search and tie
// tests were tuned (tests/data/tin_build/grid_degenerate_records.txt: seed, result, record
// count and checksum, as BothBuildersGiveTheRecordsAndFilesTheyAlwaysGave sums them).
TEST_F(TinRecordChecksumTest, DegenerateSurveysGiveTheRecordsTheyAlwaysGave) {
    std::ifstream in(TestData("tin_build/grid_degenerate_records.txt"));
    struct Expected {
        uint64_t seed;
        int result;
        int32_t records;
        uint64_t sum;
    };
    std::vector<Expected> expected;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Expected e{};
        fields >> e.seed >> e.result >> e.records >> std::hex >> e.sum;
        ASSERT_FALSE(fields.fail()) << line;
        expected.push_back(e);
    }
    const size_t count = std::min<size_t>(testsupport::RandomCaseCount(24), expected.size());
    ASSERT_GE(expected.size(), 24u);
    for (size_t i = 0; i < count; ++i) {
        const Expected& e = expected[i];
        InitDataModel();
        MakeDegenerateSurvey(e.seed);
        BuildWith(ChecksumBuilder::kGrid);
        const int result = static_cast<int>(LastTinBuildResult());
        const uint64_t sum = RecordChecksum();
        EXPECT_TRUE(result == e.result && g_tinEdgeCount == e.records && sum == e.sum)
            << "seed " << e.seed << ": " << result << " " << g_tinEdgeCount << " " << std::hex << sum;
    }
}
