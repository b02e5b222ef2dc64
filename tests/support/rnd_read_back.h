#pragma once
// A file written as random points, read back through the RND import as a user would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "exchange/import_request.h"
#include "exchange/point_file_reader.h"
#include "model/terrain_data.h"
#include "command_output.h"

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

// Each point line of a random-points file as Python's csv and float read it: X, Y and the
// height as "%.4f %.4f %.3f", a line each.
inline std::string RndRowsByPython(const std::filesystem::path& file) {
    return CommandOutput(
               "/usr/bin/python3 -c 'import csv, sys\n"
               "for r in csv.reader(open(sys.argv[1], newline=\"\"), delimiter=\" \", skipinitialspace=True):\n"
               "  if r and not r[0].startswith(\"*\"):\n"
               "    f = [float(t) for t in r if t.replace(\".\", \"\").replace(\"-\", \"\").isdigit()]\n"
               "    print(\"%.4f %.4f %.3f\" % (f[0], f[1], f[2]))\n"
               "' '" + file.string() + "'")
        .value_or("no python");
}

}  // namespace testsupport
