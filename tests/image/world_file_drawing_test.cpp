// Background images placed by random world files and drawn into the view: each screen
// sample shows the picture's pixel that the world file's own definition puts at that
// ground place (a pixel centre's east is C + A column + B row, its north F + D column +
// E row, the lines holding A, D, B, E, C, F), with the pixel colours as GDAL reads the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "image/image_drawing.h"
#include "image/image_position.h"
#include "image/image_readers.h"
#include "image_test_support.h"
#include "platform/text_io.h"
#include "platform/message_box.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    const char* file;
    int32_t width, height;
};

// Whole pictures of 37 x 23, 1 x 1 and 301 x 1 pixels, true colour and indexed.
const Picture kPictures[] = {
    {"tif_rgb.tif", 37, 23}, {"bmp8.bmp", 37, 23}, {"tif_rgb_1x1.tif", 1, 1}, {"png24_wide.png", 301, 1}};

class WorldFileDrawing : public imagetest::CleanImageTest {
protected:
    imagetest::ScratchDir m_dir;
};

TEST_F(WorldFileDrawing, EverySampleShowsThePixelTheWorldFilePutsThere) {
    std::mt19937_64 random(0x776f726c64);
    std::uniform_real_distribution<double> unit(0, 1);
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(random)); };
    const int32_t rounds = testsupport::RandomCaseCount(40);
    int64_t compared = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        const Picture& p = kPictures[round % 4];
        // A, D, B, E, C, F: pixels from 1e-7 to 200 m of either sign, rotation terms none, a
        // hair or comparable, the upper left centre near 0 (beyond degrees) or 1e6.
        const double size = logUniform(1e-7, 200);
        double w[6];
        w[0] = size * (random() % 4 == 0 ? -1 : 1);
        w[3] = -size * logUniform(0.5, 2) * (random() % 4 == 0 ? -1 : 1);
        for (int k : {1, 2}) {
            switch (random() % 3) {
                case 0: w[k] = 0; break;
                case 1: w[k] = size * testsupport::LogUniformHair(unit(random)) * (random() % 2 ? 1 : -1); break;
                default: w[k] = size * (unit(random) - 0.5); break;
            }
        }
        w[4] = random() % 2 ? 1e6 + 1000 * unit(random) : 400 + 1000 * unit(random);
        w[5] = random() % 2 ? -1e6 - 1000 * unit(random) : 400 + 1000 * unit(random);
        std::string text;
        for (double v : w) text += FormatString("%.17g\r\n", v);
        SCOPED_TRACE(FormatString("round %d, %s, world file:\n", round, p.file) + text);

        const fs::path image = m_dir / (std::string("site") + fs::path(p.file).extension().string());
        fs::copy_file(imagetest::kReadersDir + p.file, image, fs::copy_options::overwrite_existing);
        ResetImageSlots();
        ASSERT_TRUE(ReadImageFile(image.string(), ImageFileKindOf(image.string()), true));
        ASSERT_EQ(g_bgImage.width, p.width);
        ASSERT_EQ(g_bgImage.height, p.height);
        fs::remove(image.parent_path() / "site.MPI");
        imagetest::WriteBytes(WorldFilePathToRead(image.string()), text);
        ClearRecordedMessages();
        PositionFileState state;
        ASSERT_EQ(ReadImagePositionFiles(1, {}, &state), 1);
        ASSERT_EQ(state, PositionFileState::Read);
        const std::string raw = imagetest::ReadBytes(imagetest::kReadersDir + p.file + ".raw");
        ASSERT_EQ(raw.size(), size_t(3) * p.width * p.height);

        // A view of random size over a random part of the picture, at a scale from a
        // thousandth of a screen pixel to 1e5 screen pixels a picture pixel (at most the
        // view's largest scale).
        const int32_t columns = 5 + int32_t(random() % 40), rows = 5 + int32_t(random() % 40);
        const double u = -0.2 + 1.4 * unit(random), v = -0.2 + 1.4 * unit(random);
        const double centreEast = w[4] + (u * p.width - 0.5) * w[0] + (v * p.height - 0.5) * w[2];
        const double centreNorth = w[5] + (u * p.width - 0.5) * w[1] + (v * p.height - 0.5) * w[3];
        const double scale = std::min(1e7, logUniform(0.001, 1e5) / size);
        const uint32_t back = 0x00FEDCBA;
        std::vector<uint32_t> pixels(size_t(columns) * rows, back);
        std::vector<uint32_t*> rowPointers;
        for (int32_t r = 0; r < rows; ++r) rowPointers.push_back(&pixels[size_t(r) * columns]);
        const ImageDrawTarget target{rowPointers.data(), columns - 1, rows - 1, centreEast, centreNorth, scale};
        DrawImageIntoTarget(g_bgImage, BLEND_OVERWRITE, target, {0, 0}, 0, 0, 1);

        // The ground place of each sample: the middle of its pixel as the plan places a point
        // there (its offsets from the centre pixel, (columns - 1) / 2 and (rows - 1) / 2,
        // rounded down).
        // Column and row (from the top) of the picture at a ground place: the world file's
        // terms inverted, the centre of pixel (0, 0) at (w4, w5).
        const long double det = (long double)w[0] * w[3] - (long double)w[1] * w[2];
        int mismatches = 0;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) {
                const long double e = centreEast + (c - (columns - 1) / 2 + 0.5L) / scale - w[4];
                const long double n = centreNorth + (r - (rows - 1) / 2 + 0.5L) / scale - w[5];
                const long double col = (w[3] * e - w[2] * n) / det + 0.5L;
                const long double row = (-w[1] * e + w[0] * n) / det + 0.5L;
                // Places within a thousandth of a pixel of a pixel's side are either's.
                auto nearSide = [](long double x) { return std::fabs(x - std::nearbyint(x)) < 1e-3L; };
                if (nearSide(col) || nearSide(row)) continue;
                const uint32_t got = pixels[size_t(r) * columns + c];
                uint32_t want = back;
                if (col >= 0 && col < p.width && row >= 0 && row < p.height) {
                    const size_t i = size_t(std::floor(row)) * p.width + size_t(std::floor(col));
                    const size_t band = size_t(p.width) * p.height;
                    want = uint32_t(uint8_t(raw[i])) << 16 | uint32_t(uint8_t(raw[band + i])) << 8 |
                           uint8_t(raw[2 * band + i]);
                }
                ++compared;
                if (got != want && mismatches++ < 4)
                    ADD_FAILURE() << "sample " << c << "," << r << " at picture column " << double(col) << " row "
                                  << double(row) << ": " << std::hex << got << " want " << want << std::dec;
            }
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_GT(compared, 10000);
}

}  // namespace
