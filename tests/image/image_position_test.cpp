#include "../support/bad_number_fields.h"
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/image_position.h"
#include "image/image_readers.h"
#include "image_test_support.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "view/view_state.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace {

namespace fs = std::filesystem;
using imagetest::HaveGdal;
using imagetest::ReadBytes;
using imagetest::RunCommand;
using imagetest::ScratchDir;
using imagetest::WriteBytes;


class ImagePosition : public imagetest::CleanImageTest {
protected:
    // `fixture` copied as `name` into the scratch folder and loaded as the active image.
    std::string Load(const std::string& fixture, const std::string& name) {
        const fs::path path = m_dir / name;
        fs::copy_file(imagetest::kReadersDir + fixture, path, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(ReadImageFile(path.string(), ImageFileKindOf(fixture), true));
        return path.string();
    }
    void Write(const std::string& name, const std::string& text) { WriteBytes(m_dir / name, text); }

    ScratchDir m_dir;
};

const char* kRotatedWorld = "0.500000\r\n0.100000\r\n0.080000\r\n-0.450000\r\n12345.250000\r\n67890.750000\r\n";

// gdalinfo's corners of an image: upper left, upper right, lower left, lower right as
// (east, north).
bool GdalCorners(const std::string& path, double corners[4][2]) {
    std::string out;
    if (!RunCommand("gdalinfo -json '" + path + "' 2>/dev/null", &out)) return false;
    const char* names[4] = {"\"upperLeft\"", "\"upperRight\"", "\"lowerLeft\"", "\"lowerRight\""};
    for (int k = 0; k < 4; ++k) {
        const size_t at = out.find(names[k]);
        if (at == std::string::npos) return false;
        const size_t open = out.find('[', at);
        if (std::sscanf(out.c_str() + open, "[ %lf , %lf", &corners[k][0], &corners[k][1]) != 2) return false;
    }
    return true;
}

// GDAL's corners of an image of width x height from its full-precision geotransform
// (gdalinfo prints the corners themselves to the millimetre only).
bool GdalTransformCorners(const std::string& path, int32_t width, int32_t height, double corners[4][2]) {
    std::string out;
    if (!RunCommand("gdalinfo -json '" + path + "' 2>/dev/null", &out)) return false;
    const size_t at = out.find("\"geoTransform\"");
    if (at == std::string::npos) return false;
    double g[6];
    if (std::sscanf(out.c_str() + out.find('[', at), "[ %lf , %lf , %lf , %lf , %lf , %lf", &g[0], &g[1], &g[2], &g[3],
                    &g[4], &g[5]) != 6)
        return false;
    const double at4[4][2] = {{0, 0}, {double(width), 0}, {0, double(height)}, {double(width), double(height)}};
    for (int k = 0; k < 4; ++k) {
        corners[k][0] = g[0] + at4[k][0] * g[1] + at4[k][1] * g[2];
        corners[k][1] = g[3] + at4[k][0] * g[4] + at4[k][1] * g[5];
    }
    return true;
}

// Blank lines before, between and after the six values (empty, blanks, tabs; CR LF or LF
// ends) are passed over: the image is placed where GDAL places it from the same file. Five
// values among blank lines place it nowhere.
TEST_F(ImagePosition, BlankLinesInAWorldFileAreNoValues) {
    if (!HaveGdal()) GTEST_SKIP() << "gdal-bin is missing: run scripts/install-deps.sh";
    const char* values[6] = {"0.5", "0.1", "0.08", "-0.45", "12345.25", "67890.75"};
    struct Case {
        const char* what;
        std::vector<int> blankBefore;  // blank lines before value k (k = 6: after the last)
        const char* blank;
        const char* end;
        int valueCount;
    };
    const Case cases[] = {
        {"empty lines between each, a run before the origin", {0, 1, 1, 1, 4, 1, 0}, "", "\r\n", 6},
        {"blanks and tabs first and last", {2, 0, 0, 0, 0, 0, 3}, " \t ", "\n", 6},
        {"five values among blank lines", {1, 1, 0, 1, 0, 2, 1}, "  ", "\r\n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Load("jpeg_rgb.jpg", "site.jpg");
        fs::remove(m_dir / "site.MPI");
        std::string text;
        for (int k = 0; k <= 6; ++k) {
            for (int b = 0; b < c.blankBefore[k]; ++b) text += std::string(c.blank) + c.end;
            if (k < c.valueCount) text += std::string(values[k]) + c.end;
        }
        Write("site.jgw", text);
        ClearRecordedMessages();
        PositionFileState state;
        const int32_t read = ReadImagePositionFiles(1, {}, &state);
        if (c.valueCount < 6) {
            EXPECT_EQ(read, 0);
            EXPECT_EQ(state, PositionFileState::DamagedWorldFile);
            EXPECT_EQ(g_bgImage.positionKnown, 0);
            continue;
        }
        ASSERT_EQ(read, 1);
        EXPECT_EQ(state, PositionFileState::Read);
        EXPECT_EQ(g_bgImage.positionKnown, 1);
        EXPECT_TRUE(RecordedMessages().empty());
        double gdal[4][2];
        ASSERT_TRUE(GdalTransformCorners(path, g_bgImage.width, g_bgImage.height, gdal));
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(g_bgImage.corners[k][0], gdal[k][0], 0.001) << "corner " << k;
            EXPECT_NEAR(g_bgImage.corners[k][1], gdal[k][1], 0.001) << "corner " << k;
        }
    }
}

// Random world files: runs of empty, blank-only and tab lines before, between and after the
// six values, every line ending in CR LF or LF on its own, the last one sometimes without
// an end; rotated placements with the origin near 1e6. The image is placed where GDAL
// places it from the same file.
TEST_F(ImagePosition, RandomBlankLinesInWorldFilesPlaceTheImageWhereGdalDoes) {
    if (!HaveGdal()) GTEST_SKIP() << "gdal-bin is missing: run scripts/install-deps.sh";
    std::mt19937 rng(8614);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const char* blanks[] = {"", " ", "\t", " \t ", "   "};
    const int32_t runs = testsupport::RandomCaseCount(3);
    for (int32_t run = 0; run < runs; ++run) {
        const double values[6] = {uniform(0.01, 5), uniform(-1, 1), uniform(-1, 1), -uniform(0.01, 5),
                                  uniform(9e5, 1.1e6), uniform(9e5, 1.1e6)};
        const auto end = [&rng] { return rng() % 2 ? "\r\n" : "\n"; };
        std::string text;
        for (int k = 0; k <= 6; ++k) {
            const uint32_t lines = rng() % 3 == 0 ? 0 : 1 + rng() % 3;
            for (uint32_t b = 0; b < lines; ++b) text += std::string(blanks[rng() % 5]) + end();
            if (k < 6) text += FormatString("%.10f", values[k]) + (k < 5 || rng() % 3 ? end() : "");
        }
        SCOPED_TRACE(FormatString("run %d:\n", run) + text);
        const std::string path = Load("jpeg_rgb.jpg", "site.jpg");
        fs::remove(m_dir / "site.MPI");
        Write("site.jgw", text);
        ClearRecordedMessages();
        PositionFileState state;
        ASSERT_EQ(ReadImagePositionFiles(1, {}, &state), 1);
        EXPECT_EQ(state, PositionFileState::Read);
        EXPECT_TRUE(RecordedMessages().empty());
        double gdal[4][2];
        ASSERT_TRUE(GdalTransformCorners(path, g_bgImage.width, g_bgImage.height, gdal));
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(g_bgImage.corners[k][0], gdal[k][0], 1e-6) << "corner " << k;
            EXPECT_NEAR(g_bgImage.corners[k][1], gdal[k][1], 1e-6) << "corner " << k;
        }
    }
}

// What other writers leave around the values: a Ctrl-Z glued to the last value or on a
// line of its own, a ";" after a value, a seventh line, a value below the smallest step of
// double. The image is placed where GDAL places it. Where GDAL would place it by a value
// read from a line that holds none (a Fortran "D" exponent read as its mantissa, a Ctrl-Z
// taken for the sixth value, a value glued to its unit) the file is damage, told by the
// line.
TEST_F(ImagePosition, WorldFileLineEndsOfOtherWritersReadAsGdalReadsThem) {
    if (!HaveGdal()) GTEST_SKIP() << "gdal-bin is missing: run scripts/install-deps.sh";
    const struct {
        const char* what;
        std::string text;
        int32_t badLine;  // -1: placed; 0: damaged in no one line
    } cases[] = {
        {"Ctrl-Z glued to the last value", "0.5\r\n0.1\r\n0.08\r\n-0.45\r\n12345.25\r\n67890.75\x1a", -1},
        {"Ctrl-Z glued, then CR LF", "0.5\r\n0.1\r\n0.08\r\n-0.45\r\n12345.25\r\n67890.75\x1a\r\n", -1},
        {"Ctrl-Z inside", "0.5\r\n0.1\r\n0.08\x1a\r\n-0.45\r\n12345.25\r\n67890.75\r\n", -1},
        {"Ctrl-Z on a line of its own", "0.5\r\n0.1\r\n0.08\r\n-0.45\r\n12345.25\r\n67890.75\r\n\x1a", -1},
        {"a semicolon after each", "0.5;\r\n0.1;\r\n0.08 ;\r\n-0.45;\r\n12345.25;\r\n67890.75;\x1a", -1},
        {"a seventh line", "0.5\r\n0.1\r\n0.08\r\n-0.45\r\n12345.25\r\n67890.75\r\nsaved by a viewer\r\n", -1},
        {"blank lines and a seventh value", "\r\n0.5\n\n0.1\r\n0.08\r\n \r\n-0.45\r\n12345.25\r\n67890.75\r\n7\r\n", -1},
        {"a rotation below the smallest step", "0.5\r\n1e-400\r\n-1e-400\r\n-0.45\r\n12345.25\r\n67890.75\r\n", -1},
        {"Fortran exponent", "5.0D-01\r\n0.1\r\n0.08\r\n-0.45\r\n12345.25\r\n67890.75\r\n", 1},
        {"Fortran exponent after a blank line", "0.5\r\n\r\n0.1\r\n0.08\r\n-0.45\r\n1.234525D+04\r\n67890.75\r\n", 6},
        {"a unit after the value", "0.5\r\n0.1\r\n0.08\r\n-0.45 m\r\n12345.25\r\n67890.75\r\n", 4},
        {"two semicolons", "0.5\r\n0.1;;\r\n0.08\r\n-0.45\r\n12345.25\r\n67890.75\r\n", 2},
        {"a NUL after a value", std::string("0.5\r\n0.1\0\r\n0.08\r\n-0.45\r\n12345.25\r\n67890.75\r\n", 44), 2},
        {"five values and a Ctrl-Z", "0.5\r\n0.1\r\n0.08\r\n-0.45\r\n12345.25\r\n\x1a", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Load("jpeg_rgb.jpg", "site.jpg");
        fs::remove(m_dir / "site.MPI");
        Write("site.jgw", c.text);
        ClearRecordedMessages();
        PositionFileState state;
        int32_t badLine = -7;
        const int32_t read = ReadImagePositionFiles(1, {}, &state, &badLine);
        if (c.badLine >= 0) {
            EXPECT_EQ(read, 0);
            EXPECT_EQ(state, PositionFileState::DamagedWorldFile);
            EXPECT_EQ(badLine, c.badLine);
            EXPECT_EQ(g_bgImage.positionKnown, 0);
            continue;
        }
        EXPECT_EQ(read, 1);
        if (read != 1) continue;
        EXPECT_EQ(state, PositionFileState::Read);
        EXPECT_EQ(badLine, 0);
        EXPECT_TRUE(RecordedMessages().empty());
        double gdal[4][2];
        ASSERT_TRUE(GdalTransformCorners(path, g_bgImage.width, g_bgImage.height, gdal));
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(g_bgImage.corners[k][0], gdal[k][0], 1e-9) << "corner " << k;
            EXPECT_NEAR(g_bgImage.corners[k][1], gdal[k][1], 1e-9) << "corner " << k;
        }
    }
}

TEST_F(ImagePosition, WorldFilesPlaceTheImageWhereGdalDoes) {
    if (!HaveGdal()) GTEST_SKIP() << "gdal-bin is missing: run scripts/install-deps.sh";
    const struct {
        const char* fixture;
        const char* image;
        const char* world;
    } cases[] = {{"tif_rgb.tif", "site.tif", "site.tfw"},
                 {"jpeg_rgb.jpg", "site.jpg", "site.jgw"},
                 {"bmp24.bmp", "site.bmp", "site.bpw"},
                 {"bmp8.bmp", "other.bmp", "other.bmpw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string path = Load(c.fixture, c.image);
        Write(c.world, kRotatedWorld);
        ClearRecordedMessages();
        PositionFileState state;
        ASSERT_EQ(ReadImagePositionFiles(1, {}, &state), 1);
        EXPECT_EQ(state, PositionFileState::Read);
        EXPECT_EQ(g_bgImage.positionKnown, 1);  // a world file places a parallelogram
        EXPECT_TRUE(RecordedMessages().empty());
        double gdal[4][2];
        ASSERT_TRUE(GdalCorners(path, gdal));
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(g_bgImage.corners[k][0], gdal[k][0], 0.001) << "corner " << k;
            EXPECT_NEAR(g_bgImage.corners[k][1], gdal[k][1], 0.001) << "corner " << k;
        }
        EXPECT_NEAR(g_bgImage.edgeLengths[1], 37 * std::hypot(0.5, 0.1), 1e-9);
        fs::remove(m_dir / c.world);
    }
}

TEST_F(ImagePosition, WhichFileIsRead) {
    // The position file wins over the world file.
    Load("jpeg_rgb.jpg", "site.jpg");
    Write("site.jgw", kRotatedWorld);
    Write("site.MPI",
          "*********************************\r\n*** title\r\n*********************************\r\n"
          "       2000.000       1000.000 \r\n       2000.000       1100.000 \r\n"
          "       1900.000       1000.000 \r\n       1900.000       1100.000 \r\n");
    ASSERT_EQ(ReadImagePositionFiles(0), 1);
    EXPECT_EQ(g_bgImage.positionKnown, 0);  // a probe reads nothing
    ASSERT_EQ(ReadImagePositionFiles(1), 1);
    EXPECT_EQ(g_bgImage.corners[0][0], 1000.0);
    EXPECT_EQ(g_bgImage.corners[0][1], 2000.0);
    EXPECT_EQ(g_bgImage.corners[3][0], 1100.0);
    EXPECT_EQ(g_bgImage.corners[3][1], 1900.0);
    EXPECT_EQ(g_bgImage.mapping.projectiveKind, 0);

    // ".tiff" has no world file: without a position file the image has no placement.
    Load("tif_rgb.tif", "plan.tiff");
    Write("plan.tfw", kRotatedWorld);
    EXPECT_EQ(ReadImagePositionFiles(1), 0);
    EXPECT_EQ(g_bgImage.positionKnown, 0);

    // Nothing without a loaded image.
    g_bgImage.loaded = 0;
    EXPECT_EQ(ReadImagePositionFiles(1), 0);
}

TEST_F(ImagePosition, UnusablePlacementFilesLeaveTheImageUnplaced) {
    const struct {
        const char* name;
        const char* text;
        int32_t result;
        PositionFileState state = PositionFileState::DamagedWorldFile;
    } cases[] = {
        {"site.jgw", "1\r\n0\r\n0\r\n-1\r\n5000\r\n", 0},                  // five lines
        {"site.jgw", "1\r\n0\r\n0\r\nnan\r\n5000\r\n6000\r\n", 0},          // not a number
        {"site.jgw", "1e308\r\n0\r\n0\r\n-1\r\n5000\r\n6000\r\n", 0},       // corners overflow
        {"site.jgw", "0\r\n0\r\n0\r\n0\r\n5000\r\n6000\r\n", 0},          // pixels of no size
        {"site.jgw", "0.5\r\n0\r\n0\r\n0\r\n5000\r\n6000\r\n", 0},        // rows of no height
        {"site.jgw", "0.5\r\n0.25\r\n-1\r\n-0.5\r\n5000\r\n6000\r\n", 0}, // rows along the columns
        {"site.jgw", "0.1\r\n0.1\r\n0.1\r\n0.1000000000000001\r\n5000\r\n6000\r\n", 0},  // a hair off
        {"site.MPI", "***\r\ngarbage\r\n\x01\x02\x03\r\n", 1, PositionFileState::Damaged},  // no corners
        {"site.MPI", "        100.000        200.000 \r\n        100.000        300.000 \r\n"
                     "          0.000        200.000 \r\n            nan            nan \r\n", 1,
         PositionFileState::Damaged},
        // Corners that fold the image: the upper two swapped, the lower right bent inwards.
        {"site.MPI", "        100.000        300.000 \r\n        100.000        200.000 \r\n"
                     "          0.000        200.000 \r\n          0.000        300.000 \r\n", 1,
         PositionFileState::Damaged},
        {"site.MPI", "        100.000        200.000 \r\n        100.000        300.000 \r\n"
                     "          0.000        200.000 \r\n         80.000        220.000 \r\n", 1,
         PositionFileState::Damaged},
        // Corners of no area: the lower right on the line from the lower left to the upper
        // right (a triangle), and all four on one line.
        {"site.MPI", "        100.000        200.000 \r\n        100.000        300.000 \r\n"
                     "          0.000        200.000 \r\n         50.000        250.000 \r\n", 1,
         PositionFileState::Damaged},
        {"site.MPI", "          0.000          0.000 \r\n         10.000         10.000 \r\n"
                     "         20.000         20.000 \r\n         40.000         40.000 \r\n", 1,
         PositionFileState::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Load("jpeg_rgb.jpg", "site.jpg");
        fs::remove(m_dir / "site.jgw");
        fs::remove(m_dir / "site.MPI");
        Write(c.name, c.text);
        PositionFileState state;
        EXPECT_EQ(ReadImagePositionFiles(1, {}, &state), c.result);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(g_bgImage.positionKnown, 0);
        for (auto& corner : g_bgImage.corners) EXPECT_TRUE(std::isfinite(corner[0]) && std::isfinite(corner[1]));
    }
}

TEST_F(ImagePosition, LatitudeLongitudeQuestion) {
    // A file name of this system in double-byte characters is shown as it reads.
    Load("jpeg_rgb.jpg", "地図.jpg");
    // 0.0001 degree pixels, the upper-left pixel's centre at 139.7 E, 35.6 N.
    Write("地図.jgw", "0.0001\r\n0\r\n0\r\n-0.0001\r\n139.7\r\n35.6\r\n");
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(ReadImagePositionFiles(1), 1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text,
              "位置ファイル\n" + (m_dir / "地図.jgw").string() +
                  "\nには画像左上の座標が以下の通り指定されています。\n\nX  :  139.70000\nY  :   35.60000\n\n"
                  "緯度経度として座標変換して読込ますか？");
    EXPECT_EQ(RecordedMessages()[0].buttons, msg::kYesNo | msg::kIconQuestion);
    // No: the values are metres; the corner is half a pixel out from the centre.
    EXPECT_NEAR(g_bgImage.corners[0][0], 139.7 - 0.00005, 1e-12);
    EXPECT_NEAR(g_bgImage.corners[0][1], 35.6 + 0.00005, 1e-12);

    // Yes, zone 9 in the world geodetic system: each corner projected, as PROJ does it.
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdYes);
    g_worldFileZone = 3;
    int32_t offeredZone = -1;
    ASSERT_EQ(ReadImagePositionFiles(1,
                                     [&](ZoneSelectValues& v) {
                                         offeredZone = v.m_zone;
                                         v.m_zone = 9;
                                         v.m_dataDatum = 1;
                                         return true;
                                     }),
              1);
    EXPECT_EQ(offeredZone, 3);
    EXPECT_EQ(g_worldFileZone, 9);
    EXPECT_EQ(g_worldFileDatum, 1);
    const double ulLon = 139.7 - 0.00005, ulLat = 35.6 + 0.00005;
    const double lonLat[4][2] = {{ulLon, ulLat},
                                 {ulLon + 37 * 0.0001, ulLat},
                                 {ulLon, ulLat - 23 * 0.0001},
                                 {ulLon + 37 * 0.0001, ulLat - 23 * 0.0001}};
    std::ostringstream in;
    in.precision(12);
    for (auto& p : lonLat) in << p[0] << ' ' << p[1] << '\n';
    std::ofstream(m_dir / "lonlat.txt") << in.str();
    std::string out;
    ASSERT_TRUE(RunCommand("cs2cs -f %.6f +proj=longlat +ellps=GRS80 +to +proj=tmerc +lat_0=36 "
                           "+lon_0=139.8333333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m < '" +
                               (m_dir / "lonlat.txt").string() + "'",
                           &out));
    std::istringstream is(out);
    for (int k = 0; k < 4; ++k) {
        double e, n, z;
        ASSERT_TRUE(is >> e >> n >> z);
        EXPECT_NEAR(g_bgImage.corners[k][0], e, 0.005) << "corner " << k;
        EXPECT_NEAR(g_bgImage.corners[k][1], n, 0.005) << "corner " << k;
    }
    // Metre-sized edges, not degrees.
    EXPECT_NEAR(g_bgImage.edgeLengths[1], 37 * 0.0001 * 111000 * std::cos(35.6 * M_PI / 180), 5.0);
}

TEST_F(ImagePosition, WrittenFilesReadBackAndTheirFormat) {
    const std::string path = Load("jpeg_rgb.jpg", "view.jpg");
    // A rotated rectangle for a 1000 x 800 image.
    g_bgImage.width = 1000;
    g_bgImage.height = 800;
    const double ang = 0.3, px = 0.25;
    const double ul[2] = {-35000.125, 12000.5};
    const double right[2] = {px * std::cos(ang), px * std::sin(ang)}, down[2] = {px * std::sin(ang), -px * std::cos(ang)};
    const double want[4][2] = {{ul[0], ul[1]},
                               {ul[0] + 1000 * right[0], ul[1] + 1000 * right[1]},
                               {ul[0] + 800 * down[0], ul[1] + 800 * down[1]},
                               {ul[0] + 1000 * right[0] + 800 * down[0], ul[1] + 1000 * right[1] + 800 * down[1]}};
    std::copy(&want[0][0], &want[0][0] + 8, &g_bgImage.corners[0][0]);
    g_bgImage.positionKnown = 1;
    ASSERT_TRUE(WriteImagePositionFiles());
    ASSERT_TRUE(fs::exists(m_dir / "view.JGW"));
    const std::string mpi = ReadBytes(m_dir / "view.MPI");
    EXPECT_EQ(mpi.substr(0, 35 + 2 * 0), std::string("*********************************\r\n"));
    EXPECT_NE(mpi.find(Utf8ToCp932("********** 北西、北東、南西、南東") + "\r\n"), std::string::npos);
    char line[64];
    std::snprintf(line, sizeof line, "%15.3f%15.3f \r\n", want[0][1], want[0][0]);
    EXPECT_NE(mpi.find(line), std::string::npos);

    // The world file alone gives the corners back to its six decimals.
    fs::remove(m_dir / "view.MPI");
    ASSERT_EQ(ReadImagePositionFiles(1), 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(g_bgImage.corners[k][0], want[k][0], 1e-3) << k;
        EXPECT_NEAR(g_bgImage.corners[k][1], want[k][1], 1e-3) << k;
    }
    // Without a placement the position file is deleted and nothing written.
    ASSERT_TRUE(WriteImagePositionFiles());
    ASSERT_TRUE(fs::exists(m_dir / "view.MPI"));
    g_bgImage.positionKnown = 0;
    EXPECT_FALSE(WriteImagePositionFiles());
    EXPECT_FALSE(fs::exists(m_dir / "view.MPI"));

    // An explicit placement: the world file is ".BPW", sized by the given image.
    PlacementCorners corners{{200, 100, 200, 300, 100, 100, 100, 300}};
    ASSERT_TRUE(WriteImagePositionFiles((m_dir / "export.bmp").string(), corners, 400, 200));
    EXPECT_EQ(ReadBytes(m_dir / "export.BPW"),
              "0.500000\r\n0.000000\r\n0.000000\r\n-0.500000\r\n100.250000\r\n199.750000\r\n");
    EXPECT_FALSE(WriteImagePositionFiles("a.bm", corners, 400, 200));

    // A north of 1e10 m and more keeps its 15 columns with fewer decimals; one that no
    // decimals make fit is not written, and an older position file goes with it.
    PlacementCorners far{{-98765432100.25, 5.5, -98765432100.25, 105.5, -98765432200.25, 5.5,
                          -98765432200.25, 105.5}};
    ASSERT_TRUE(WriteImagePositionFiles((m_dir / "far.bmp").string(), far, 100, 100));
    EXPECT_NE(ReadBytes(m_dir / "far.MPI").find("-98765432100.25          5.500 \r\n"), std::string::npos);
    PlacementCorners beyond = far;
    beyond.values[6] = -1e15;
    EXPECT_FALSE(WriteImagePositionFiles((m_dir / "far.bmp").string(), beyond, 100, 100));
    EXPECT_FALSE(fs::exists(m_dir / "far.MPI"));
    (void)path;
}

// Placements written for an image of 1024 x 1024: near 1e6, turned by exactly 0, 90, 180
// and 270 degrees and a hair beside, pixels of 1e-3 to 1e3 m. GDAL and our reader both put
// every corner of the written world file within a thousandth of a pixel of where it was,
// and the position file written beside it keeps them as closely.
// A 1024 x 1024 image with its upper left corner at (east, north), pixels `pixel` along
// the rows and 0.75 of it down the columns, turned by the angle of cosine cs and sine sn:
// its corners as (east, north) and as the placement takes them.
struct TurnedImage {
    std::pair<double, double> want[4];
    PlacementCorners corners{};
};
TurnedImage PlaceTurned(double east, double north, double cs, double sn, double pixel) {
    const double px = pixel, py = 0.75 * pixel;
    // Column x to the right, row y downwards from the upper left corner.
    const auto at = [&](double x, double y) {
        return std::pair<double, double>{east + cs * px * x + sn * py * y, north + sn * px * x - cs * py * y};
    };
    TurnedImage t{{at(0, 0), at(1024, 0), at(0, 1024), at(1024, 1024)}};
    for (int k = 0; k < 4; ++k) {
        t.corners.values[2 * k] = t.want[k].second;
        t.corners.values[2 * k + 1] = t.want[k].first;
    }
    return t;
}

// A white 1024 x 1024 picture copied to `image` and loaded as the active image.
void LoadWhite1024(const fs::path& image) {
    fs::copy_file(TestData("image/white_1024.jpg"), image, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(ReadImageFile(image.string(), ImageFileKindOf(image.string()), true));
}

// GDAL places the 1024 x 1024 image at `want` (east, north) within `tol`.
void ExpectGdalPlaces(const std::string& image, const std::pair<double, double> (&want)[4], double tol) {
    double placed[4][2];
    ASSERT_TRUE(GdalTransformCorners(image, 1024, 1024, placed));
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(placed[k][0], want[k].first, tol) << "GDAL, corner " << k;
        EXPECT_NEAR(placed[k][1], want[k].second, tol) << "GDAL, corner " << k;
    }
}

TEST_F(ImagePosition, WrittenWorldFilesKeepThePlacementToAThousandthOfAPixel) {
    const struct {
        int quarter;   // k * 90 degrees
        double hair;   // radians beside it
        double pixel;  // along the rows; the columns' pixel is 0.75 of it
        double east, north;
        bool byGdal;   // GDAL's run is slow: a choice of the cases
    } cases[] = {
        {0, 0, 0.00123449, 999999.9995, -1000000.0005, true},
        {1, 0, 1e-3, 1e6, 1e6, true},
        {2, 1e-12, 0.0123456789, -1e6, 1e6, false},
        {3, -1e-9, 0.1, 12345.678, 67890.123, false},
        {0, 1e-6, 1.0 / 3.0, 1e6 + 0.001, -1e6, true},
        {1, -1e-3, 7.77777777, 50000, -30000, false},
        {2, 0, 1e3 / 3.0, 1e6, -1e6, false},
        {3, 1e-15, 1e3, 999999.9999999, 1000000.0000001, true},
    };
    const fs::path image = m_dir / "site.jpg";
    const bool gdal = HaveGdal();
    ASSERT_NO_FATAL_FAILURE(LoadWhite1024(image));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "quarter " << c.quarter << ", hair " << c.hair << ", pixel " << c.pixel);
        const double quarter[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        const double* q = quarter[c.quarter];
        const double cs = q[0] * std::cos(c.hair) - q[1] * std::sin(c.hair);
        const double sn = q[1] * std::cos(c.hair) + q[0] * std::sin(c.hair);
        const double py = 0.75 * c.pixel;
        const TurnedImage placed = PlaceTurned(c.east, c.north, cs, sn, c.pixel);
        const auto& want = placed.want;
        ASSERT_TRUE(WriteImagePositionFiles(image.string(), placed.corners, 1024, 1024));
        const double tol = 1e-3 * py;
        if (gdal && c.byGdal) ExpectGdalPlaces(image.string(), want, tol);
        // The position file, read first, keeps the placement as well: by our reader, and
        // by its fixed columns (north in the first 15 characters, east after them).
        std::vector<std::string> lines;
        std::istringstream mpi(ReadBytes(m_dir / "site.MPI"));
        for (std::string line; std::getline(mpi, line);) lines.push_back(line.substr(0, line.find('\r')));
        ASSERT_EQ(lines.size(), 7u);
        for (int k = 0; k < 4; ++k) {
            const std::string& line = lines[3 + k];
            EXPECT_LE(line.size(), 69u);
            EXPECT_NEAR(std::atof(line.substr(0, 15).c_str()), want[k].second, tol) << "columns, corner " << k;
            EXPECT_NEAR(std::atof(line.c_str() + 15), want[k].first, tol) << "columns, corner " << k;
        }
        for (const bool positionFile : {true, false}) {
            if (!positionFile) fs::remove(m_dir / "site.MPI");
            ClearRecordedMessages();
            ASSERT_EQ(ReadImagePositionFiles(1), 1);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(g_bgImage.corners[k][0], want[k].first, tol) << "read back, corner " << k << ", mpi " << positionFile;
                EXPECT_NEAR(g_bgImage.corners[k][1], want[k].second, tol) << "read back, corner " << k << ", mpi " << positionFile;
            }
        }
    }
    if (!gdal) GTEST_SKIP() << "gdal-bin is missing: only read back by our reader";
}

// Pixels down to a nanometre (a view saved at the deepest zoom is a tenth of a
// micrometre): the world file alone still places the image to a thousandth of a pixel
// where the coordinates can hold that, for GDAL and for our reader, and never as pixels
// of no size.
TEST_F(ImagePosition, WrittenWorldFilesKeepTheSmallestPixels) {
    const struct {
        double pixel;  // along the rows; the columns' pixel is 0.75 of it
        double east, north;
        double turn;  // radians
        bool byGdal;
    } cases[] = {
        {1.23456789e-9, 12.5, -7.25, 0, true},
        {1e-9 / 3, 0.125, 0.5, 0.3, true},
        {1.0 / 3e6, 1e6, 1e6, 0, true},
        {1.0 / 7e6, 999999.9999999, -1000000.0000001, -1e-9, false},
        {7.77e-8, 50000, -30000, 2.5, false},
        {1e-9, 100, 200, 0, false},
        {5e-11, 1, 2, 0, false},
        {2.5e-15, 0, 0, 0, false},  // gdalinfo prints no digits this small
    };
    const fs::path image = m_dir / "site.jpg";
    const bool gdal = HaveGdal();
    ASSERT_NO_FATAL_FAILURE(LoadWhite1024(image));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pixel " << c.pixel << " at " << c.east << ", " << c.north);
        const double cs = std::cos(c.turn), sn = std::sin(c.turn);
        const double py = 0.75 * c.pixel;
        const TurnedImage placed = PlaceTurned(c.east, c.north, cs, sn, c.pixel);
        const auto& want = placed.want;
        // The position file may not hold such corners in its columns; what it keeps is not
        // asked here.
        WriteImagePositionFiles(image.string(), placed.corners, 1024, 1024);
        fs::remove(m_dir / "site.MPI");
        // A thousandth of a pixel, or a few steps of the coordinates' own precision.
        const double tol = std::max(1e-3 * py, 8 * std::ldexp(1.0, std::ilogb(std::max(std::fabs(c.east), std::fabs(c.north)) + 1) - 52));
        if (gdal && c.byGdal) ExpectGdalPlaces(image.string(), want, tol);
        ClearRecordedMessages();
        PositionFileState state;
        ReadImagePositionFiles(1, {}, &state);
        EXPECT_EQ(state, PositionFileState::Read);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(g_bgImage.corners[k][0], want[k].first, tol) << "read back, corner " << k;
            EXPECT_NEAR(g_bgImage.corners[k][1], want[k].second, tol) << "read back, corner " << k;
        }
    }
    if (!gdal) GTEST_SKIP() << "gdal-bin is missing: only read back by our reader";
}

// A written position file cut short places the image where the whole file does or
// nowhere: never by a corner whose last digits the cut took. Corners near 1e6
// and -1e6 with every decimal the columns keep, turned a hair off the axes.
TEST_F(ImagePosition, PositionFileCutAnywherePlacesTheImageWhereTheWholeFileDoesOrNowhere) {
    const fs::path image = Load("jpeg_rgb.jpg", "site.jpg");
    const TurnedImage placed =
        PlaceTurned(999999.87654321, -999998.1234567, std::cos(1e-7), std::sin(1e-7), 0.0123);
    ASSERT_TRUE(WriteImagePositionFiles(image.string(), placed.corners, 1024, 1024));
    const std::string whole = ReadBytes(m_dir / "site.MPI");
    ASSERT_EQ(ReadImagePositionFiles(1), 1);
    ASSERT_EQ(g_bgImage.positionKnown, 1);
    double corners[4][2];
    std::copy(&g_bgImage.corners[0][0], &g_bgImage.corners[0][0] + 8, &corners[0][0]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(corners[k][0], placed.want[k].first, 1e-6) << k;
        EXPECT_NEAR(corners[k][1], placed.want[k].second, 1e-6) << k;
    }
    // Each byte of the last corner line, and each line end before it: a file cut in an
    // earlier line holds fewer than four corners.
    const size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        if (cut < lastLine && whole[cut - 1] != '\n') continue;
        SCOPED_TRACE(::testing::Message() << "cut after byte " << cut);
        Write("site.MPI", whole.substr(0, cut));
        ReadImagePositionFiles(1);
        if (g_bgImage.positionKnown == 0) continue;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(g_bgImage.corners[k][0], corners[k][0]) << k;
            EXPECT_EQ(g_bgImage.corners[k][1], corners[k][1]) << k;
        }
    }
}

TEST_F(ImagePosition, FarAwayPlacementIsQuestioned) {
    Load("jpeg_rgb.jpg", "site.jpg");
    g_extentCenterX = 1000;  // north
    g_extentCenterY = 2000;  // east
    g_extentSize = 500;
    auto place = [](double east, double north) {
        const double c[4][2] = {{east, north + 100}, {east + 100, north + 100}, {east, north}, {east + 100, north}};
        std::copy(&c[0][0], &c[0][0] + 8, &g_bgImage.corners[0][0]);
        g_bgImage.positionKnown = 1;
    };
    place(2300, 1300);  // overlapping the data square
    EXPECT_EQ(CheckImagePosition(), 0);
    EXPECT_TRUE(RecordedMessages().empty());
    place(12000, 1000);  // 10 km east
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(CheckImagePosition(), 1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text,
              "この画像データの位置情報は現在のランダム点と無関係と思われます\n位置情報を無視します");
    EXPECT_EQ(g_bgImage.positionKnown, 1);
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(CheckImagePosition(), 1);
    EXPECT_EQ(g_bgImage.positionKnown, 0);
    EXPECT_EQ(CheckImagePosition(), 0);
}

// Each value of a world file and each corner of a position file in turn replaced by a
// field that is no number: the image stays unplaced, the file is told as damaged, and no
// corner read before the damaged line is kept.
TEST_F(ImagePosition, FieldThatIsNoNumberLeavesTheImageUnplaced) {
    const char* world[6] = {"0.5", "0.1", "0.08", "-0.45", "12345.25", "67890.75"};
    const char* corner[4][2] = {{"100.000", "200.000"}, {"100.000", "300.000"}, {"0.000", "200.000"}, {"0.000", "300.000"}};
    auto cornerLine = [](const std::string& north, const std::string& east) {
        std::string n = north;
        if (n.size() < 15) n.insert(0, 15 - n.size(), ' ');
        return n + std::string(15 - std::min<size_t>(15, east.size()), ' ') + east + " \r\n";
    };
    int32_t runs = 0;
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        if (bad.size() > 15) continue;
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE("world value " + std::to_string(k) + " [" + bad + "]");
            Load("jpeg_rgb.jpg", "site.jpg");
            fs::remove(m_dir / "site.MPI");
            std::string text;
            for (int i = 0; i < 6; ++i) text += (i == k ? bad : std::string(world[i])) + "\r\n";
            Write("site.jgw", text);
            PositionFileState state;
            EXPECT_EQ(ReadImagePositionFiles(1, {}, &state), 0);
            EXPECT_EQ(state, PositionFileState::DamagedWorldFile);
            EXPECT_EQ(g_bgImage.positionKnown, 0);
            ++runs;
        }
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE("corner field " + std::to_string(k) + " [" + bad + "]");
            Load("jpeg_rgb.jpg", "site.jpg");
            fs::remove(m_dir / "site.jgw");
            for (auto& c : g_bgImage.corners) c[0] = c[1] = -7;
            std::string text = "*** position\r\n";
            for (int i = 0; i < 4; ++i)
                text += cornerLine(k == 2 * i ? bad : std::string(corner[i][0]), k == 2 * i + 1 ? bad : std::string(corner[i][1]));
            Write("site.MPI", text);
            PositionFileState state;
            EXPECT_EQ(ReadImagePositionFiles(1, {}, &state), 1);
            EXPECT_EQ(state, PositionFileState::Damaged);
            EXPECT_EQ(g_bgImage.positionKnown, 0);
            for (auto& c : g_bgImage.corners) EXPECT_TRUE(c[0] == -7 && c[1] == -7);
            ++runs;
        }
    }
    EXPECT_GT(runs, 200);
    // The same files with every field a number place the image.
    Load("jpeg_rgb.jpg", "site.jpg");
    std::string text = "*** position\r\n";
    for (auto& c : corner) text += cornerLine(c[0], c[1]);
    Write("site.MPI", text);
    PositionFileState state;
    EXPECT_EQ(ReadImagePositionFiles(1, {}, &state), 1);
    EXPECT_EQ(state, PositionFileState::Read);
    EXPECT_EQ(g_bgImage.corners[1][0], 300.0);
    EXPECT_EQ(g_bgImage.corners[1][1], 100.0);
}

// A line longer than the reader's buffer (256 characters for a world value, 70 for a
// corner line) is damage, never cut to a start that reads as a number.
TEST_F(ImagePosition, LinesLongerThanTheReaderAllowsAreDamage) {
    const char* world[6] = {"0.5", "0.1", "0.08", "-0.45", "12345.25", "67890.75"};
    const std::string longValues[] = {std::string(400, '9'), "1000.5" + std::string(300, ' ') + "x",
                                      "1000.5" + std::string(300, ' ')};
    for (const std::string& bad : longValues)
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE("world value " + std::to_string(k) + " of " + std::to_string(bad.size()) + " bytes");
            Load("jpeg_rgb.jpg", "site.jpg");
            fs::remove(m_dir / "site.MPI");
            std::string text;
            for (int i = 0; i < 6; ++i) text += (i == k ? bad : std::string(world[i])) + "\r\n";
            Write("site.jgw", text);
            PositionFileState state;
            EXPECT_EQ(ReadImagePositionFiles(1, {}, &state), 0);
            EXPECT_EQ(state, PositionFileState::DamagedWorldFile);
            EXPECT_EQ(g_bgImage.positionKnown, 0);
        }
    // A world value of 255 characters is still one.
    Load("jpeg_rgb.jpg", "site.jpg");
    std::string text;
    for (int i = 0; i < 6; ++i) text += std::string(i == 4 ? 255 - std::strlen(world[i]) : 0, ' ') + world[i] + "\r\n";
    Write("site.jgw", text);
    PositionFileState state;
    EXPECT_EQ(ReadImagePositionFiles(1, {}, &state), 1);
    EXPECT_EQ(state, PositionFileState::Read);
    // A corner line with blanks past the 69th character.
    Load("jpeg_rgb.jpg", "site.jpg");
    fs::remove(m_dir / "site.jgw");
    std::string corners = "*** position\r\n";
    for (int i = 0; i < 4; ++i)
        corners += "        100.000        200.000" + std::string(i == 2 ? 60 : 1, ' ') + "\r\n";
    Write("site.MPI", corners);
    EXPECT_EQ(ReadImagePositionFiles(1, {}, &state), 1);
    EXPECT_EQ(state, PositionFileState::Damaged);
    EXPECT_EQ(g_bgImage.positionKnown, 0);
}

}  // namespace

