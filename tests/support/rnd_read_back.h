#pragma once
// A file written as random points, read back through the RND import as a user would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "exchange/import_request.h"
#include "exchange/point_file_reader.h"
#include "model/terrain_data.h"

namespace testsupport {

// Into a fresh data model: `count` points, the last within half the last written digit of
// (x, y, z).
inline void ExpectLastRndPointReadBack(const std::filesystem::path& file, int32_t count, double x, double y,
                                       double z) {
    InitDataModel();
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const int32_t read = ReadImportPointFile(f, kImportKindRnd, 1, 3, 0, 5);
    std::fclose(f);
    ASSERT_EQ(read, 0);
    ASSERT_EQ(g_pointCount, count);
    const RandomPoint& p = g_points[count];
    EXPECT_NEAR(p.x, x, 0.00005 * 1.0001);
    EXPECT_NEAR(p.y, y, 0.00005 * 1.0001);
    EXPECT_NEAR(p.z, z, 0.0005 * 1.0001);
}

}  // namespace testsupport
