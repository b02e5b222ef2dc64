#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "../support/typed_field_check.h"
#include "image/image_slot.h"
#include "image/image_writers.h"
#include "image/point_colour_image.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "image_test_support.h"

namespace {

class PointColourImage : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ResetImageSlots();
        g_pointCount = 0;
    }
    void TearDown() override {
        ResetImageSlots();
        g_pointCount = 0;
        g_imageBlockByteLimit = 0;
    }
    // A point at (east, north) in metres named `name`.
    static void Add(double east, double north, const char* name, int16_t invalid = 0) {
        EnsurePointCapacity(g_pointCount + 1);
        RandomPoint& p = WritePoints()[++g_pointCount];
        p = RandomPoint{};
        p.x = north;
        p.y = east;
        p.invalid = invalid;
        std::strncpy(p.name, name, sizeof p.name - 1);
        SetPointEndMarker();
    }
    static uint32_t Px(int c, int r) {
        return reinterpret_cast<const uint32_t*>(g_bgImage.pixels)[static_cast<size_t>(r) * g_bgImage.width + c];
    }
};

constexpr uint32_t kBack = 0x102030;

TEST_F(PointColourImage, CornerPointsLandOnTheCornerPixelsAndNoPassLeavesTheBackground) {
    Add(100, 200, "#FF0000");
    Add(110, 210, "#00FF00");
    Add(105, 205, "#0000FF", 1);  // invalid: left out with validOnly
    ASSERT_EQ(RenderPointColorsToImage(16, 8, 0, 1, 1, kBack), POINT_COLOUR_IMAGE_DONE);
    EXPECT_EQ(Px(0, 0), 0xFF0000u | COLOUR_SET_MARK);
    EXPECT_EQ(Px(15, 7), 0x00FF00u | COLOUR_SET_MARK);
    int background = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c) background += Px(c, r) == kBack;
    EXPECT_EQ(background, 16 * 8 - 2);
    EXPECT_EQ(g_bgImage.stride, 64);
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][0], 100);  // UL (min east, max north)
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][1], 210);
    EXPECT_DOUBLE_EQ(g_bgImage.edgeLengths[0], 10);
    EXPECT_EQ(g_bgImage.blendMode, BLEND_OVERWRITE);
    // Counted in, the invalid point lands in the middle: on the west and south edges of
    // the pixel that begins there.
    ASSERT_EQ(RenderPointColorsToImage(16, 8, 0, 1, 0, kBack), POINT_COLOUR_IMAGE_DONE);
    EXPECT_EQ(Px(8, 4), 0x0000FFu | COLOUR_SET_MARK);
}

// Coloured points near 1e6 and near 0, a hair beside the edges and the middles of pixels,
// twins of two colours among them: each lands in the pixel that GDAL's reading of the saved
// picture and its world file gives its ground, the later twin on top. A point within a
// nanometre's worth of an edge may take either pixel.
TEST_F(PointColourImage, PointsLandInThePixelsTheWorldFileGivesTheirGround) {
    imagetest::ScratchDir dir;
    std::mt19937_64 rng(1216);
    std::uniform_real_distribution<double> unit(0, 1);
    const double places[] = {0, 1e-7, 3e-6, 1e-3, 0.5, 0.5 + 1e-9, 1 - 1e-3, 1 - 3e-6, 1 - 1e-7, 1e-12};
    struct Placed {
        double east, north;
        uint32_t colour;
        bool onEdge;
    };
    constexpr int kTrials = 3;
    std::vector<Placed> placed[kTrials];
    std::string query;  // per picture: its path and its points' ground
    for (int trial = 0; trial < kTrials; ++trial) {
        InitDataModel();
        ResetImageSlots();
        g_pointCount = 0;
        const int w = 150 + int(unit(rng) * 100), h = 150 + int(unit(rng) * 100);
        const bool far = trial != 1, round = trial == 0;
        const double west = far ? 999'876.5 : 12.25, south = far ? 1'000'123.4 : -3.5;
        // Pixels of a round size (a grid's points then lie on their corners) or of any size.
        const double pixelE = round ? 0.25 : (10 + unit(rng) * 100) / w;
        const double pixelN = round ? 0.25 : (10 + unit(rng) * 100) / h;
        Add(west, south, "#010101");
        Add(west + w * pixelE, south + h * pixelN, "#020202");
        for (int k = 0; k < 600; ++k) {
            const int c = int(unit(rng) * w), r = int(unit(rng) * h);
            const double fe = places[k % 10], fn = places[(k / 10) % 10];
            Placed p{west + (c + fe) * pixelE, south + (r + fn) * pixelN, 0x100000u + 97u * k,
                     fe < 1e-9 || fn < 1e-9};
            // Every fifth a twin of the one before, in another colour.
            if (k % 5 == 4) p.east = placed[trial].back().east, p.north = placed[trial].back().north, p.onEdge = placed[trial].back().onEdge;
            char name[12];
            std::snprintf(name, sizeof name, "#%06X", p.colour);
            Add(p.east, p.north, name);
            placed[trial].push_back(p);
        }
        ASSERT_EQ(RenderPointColorsToImage(w, h, 0, 1, 0, kBack), POINT_COLOUR_IMAGE_DONE);
        const auto path = dir / ("colours" + std::to_string(trial) + ".tif");
        ASSERT_TRUE(SaveBackgroundImage(path.string(), false));
        query += path.string() + "\n" + std::to_string(placed[trial].size()) + "\n";
        char line[64];
        for (const Placed& p : placed[trial]) {
            std::snprintf(line, sizeof line, "%.17g %.17g\n", p.east, p.north);
            query += line;
        }
    }
    // GDAL places each ground point by the world file: its column, its row from the top,
    // and the colour there.
    std::string out;
    ASSERT_TRUE(imagetest::RunPython(dir, R"(
import sys, math
from osgeo import gdal
lines = sys.stdin.read().split("\n")
i = 0
while i < len(lines) and lines[i]:
    ds = gdal.Open(lines[i]); n = int(lines[i + 1]); i += 2
    t = ds.GetGeoTransform()
    bands = [ds.GetRasterBand(b + 1).ReadAsArray() for b in range(3)]
    for k in range(n):
        e, no = map(float, lines[i + k].split())
        c = math.floor((e - t[0]) / t[1]); r = math.floor((no - t[3]) / t[5])
        inside = 0 <= c < ds.RasterXSize and 0 <= r < ds.RasterYSize
        rgb = (int(bands[0][r, c]) << 16 | int(bands[1][r, c]) << 8 | int(bands[2][r, c])) if inside else -1
        print(c, r, rgb)
    i += n
)", query, &out));
    std::istringstream got(out);
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        struct Seen {
            const Placed* last = nullptr;
            long long colour = -1;
            bool unsure = false;
        };
        std::map<std::pair<int, int>, Seen> pixels;
        for (const Placed& p : placed[trial]) {
            int c = 0, r = 0;
            long long rgb = 0;
            ASSERT_TRUE(got >> c >> r >> rgb);
            Seen& s = pixels[{c, r}];
            s.last = &p;
            s.colour = rgb;
            for (int dc = -1; dc <= 1 && p.onEdge; ++dc)
                for (int dr = -1; dr <= 1; ++dr) pixels[{c + dc, r + dr}].unsure = true;
        }
        int checked = 0;
        for (const auto& [at, s] : pixels) {
            if (s.unsure || !s.last) continue;
            EXPECT_EQ(s.colour, s.last->colour) << "point at pixel " << at.first << ", " << at.second << " from the top";
            ++checked;
        }
        EXPECT_GT(checked, 300);
    }
}

TEST_F(PointColourImage, SimpleFillGrowsADiamondAndSouthWins) {
    Add(0, 0, "#000001");
    Add(40, 40, "#000002");
    Add(20, 20, "#0000AA");  // pixel (20, 20) of 41 x 41 after truncation
    ASSERT_EQ(RenderPointColorsToImage(41, 41, 5, 1, 0, kBack), POINT_COLOUR_IMAGE_DONE);
    for (int r = 10; r <= 30; ++r)
        for (int c = 10; c <= 30; ++c) {
            const bool inside = std::abs(c - 20) + std::abs(r - 20) <= 5;
            EXPECT_EQ(Px(c, r) == (0x0000AAu | COLOUR_SET_MARK), inside) << c << "," << r;
        }

    // Two colours one pixel apart vertically: the gap takes the southern one.
    ResetImageSlots();
    g_pointCount = 0;
    Add(0, 0, "#111111");
    Add(10, 10, "#222222");
    Add(5, 4, "#0000BB");  // south
    Add(5, 6, "#0000CC");  // north
    ASSERT_EQ(RenderPointColorsToImage(11, 11, 1, 1, 0, kBack), POINT_COLOUR_IMAGE_DONE);
    EXPECT_EQ(Px(5, 4) & 0xFFFFFF, 0x0000BBu);
    EXPECT_EQ(Px(5, 6) & 0xFFFFFF, 0x0000CCu);
    EXPECT_EQ(Px(5, 5) & 0xFFFFFF, 0x0000BBu);
}

TEST_F(PointColourImage, BlendingTakesTheNeighbourColourAtWeightPointThreeFiveAndKeepsPlottedPixels) {
    Add(0, 0, "#000001");
    Add(20, 20, "#000002");
    Add(10, 10, "#C86432");
    ASSERT_EQ(RenderPointColorsToImage(21, 21, 1, 0, 0, kBack), POINT_COLOUR_IMAGE_DONE);
    const uint32_t centre = Px(10, 10);
    EXPECT_EQ(centre, 0xC86432u | COLOUR_SET_MARK);
    for (auto [c, r] : {std::pair{9, 10}, {11, 10}, {10, 9}, {10, 11}}) {
        const uint32_t p = Px(c, r);
        EXPECT_EQ(p >> 24, 0u);
        // The background had weight 0: the neighbour's colour, within float rounding.
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0xC8, 1);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x64, 1);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x32, 1);
    }
    EXPECT_EQ(Px(9, 9), kBack);  // diagonal: untouched after one pass
}

// Points all of one colour: the blend of equal colours is that colour, so every pixel the
// blending fill reaches takes it exactly, however many passes run, with channels at 0, 1
// and 255 among them.
TEST_F(PointColourImage, BlendingAnAreaOfOneColourKeepsThatColourThroughThePasses) {
    for (const char* colour : {"#FFFFFF", "#FF00FF", "#010203", "#808080", "#FEFDFC"}) {
        for (int passes : {3, 12, 40}) {
            SCOPED_TRACE(::testing::Message() << colour << ", " << passes << " passes");
            ResetImageSlots();
            g_pointCount = 0;
            for (int i = 0; i <= 6; ++i) {
                for (int j = 0; j <= 6; ++j)
                    Add(1e6 + i * 10.0 + (i * 7 + j * 3) % 5, -1e6 + j * 10.0 + (i * 3 + j * 5) % 4, colour);
            }
            ASSERT_EQ(RenderPointColorsToImage(128, 128, passes, 0, 0, kBack), POINT_COLOUR_IMAGE_DONE);
            const uint32_t want = std::strtoul(colour + 1, nullptr, 16);
            int reached = 0, off = 0;
            for (int r = 0; r < 128; ++r) {
                for (int c = 0; c < 128; ++c) {
                    const uint32_t p = Px(c, r) & 0xFFFFFF;
                    if (p == kBack) continue;
                    ++reached;
                    off += p != want;
                }
            }
            EXPECT_GT(reached, 49);
            EXPECT_EQ(off, 0) << "of " << reached;
        }
    }
}

TEST_F(PointColourImage, FailuresKeepTheOldPicture) {
    g_bgImageHandle = AllocImageBlock(16);
    SetActiveImageBlock(g_bgImageHandle);
    g_bgImage.width = 2;
    g_bgImagePath = "old.bmp";
    // No "#" point, and a single one: nothing to span.
    Add(0, 0, "P1");
    EXPECT_EQ(RenderPointColorsToImage(8, 8, 0, 1, 0, kBack), POINT_COLOUR_IMAGE_NO_POINTS);
    Add(5, 5, "#FFFFFF");
    EXPECT_EQ(RenderPointColorsToImage(8, 8, 0, 1, 0, kBack), POINT_COLOUR_IMAGE_NO_POINTS);
    Add(6, 5.0005, "#FFFFFF");  // under a millimetre in north
    EXPECT_EQ(RenderPointColorsToImage(8, 8, 0, 1, 0, kBack), POINT_COLOUR_IMAGE_NO_POINTS);
    Add(9, 9, "#FFFFFF");
    g_imageBlockByteLimit = 1000;
    EXPECT_EQ(RenderPointColorsToImage(64, 64, 0, 1, 0, kBack), POINT_COLOUR_IMAGE_NO_MEMORY);
    EXPECT_FALSE(g_bgImageHandle.Empty());
    EXPECT_EQ(g_bgImage.width, 2);
    EXPECT_EQ(g_bgImagePath, "old.bmp");
}

TEST_F(PointColourImage, EscStopsThePassesAndStillGivesAPicture) {
    Add(0, 0, "#000001");
    Add(20, 20, "#000002");
    Add(10, 10, "#0000AA");
    int polled = 0;
    PointColourImageHooks hooks;
    hooks.stopRequested = [&] { return ++polled > 2; };
    ASSERT_EQ(RenderPointColorsToImage(21, 21, 10, 1, 0, kBack, hooks), POINT_COLOUR_IMAGE_DONE);
    EXPECT_EQ(Px(10, 8) & 0xFFFFFF, 0x0000AAu);  // two passes
    EXPECT_EQ(Px(10, 7), kBack);
}

// Stopped between its passes, 作成 still gives the picture but does not call it complete:
// the status says how many of the passes asked for were made.
TEST_F(PointColourImage, DialogCreateStoppedSaysSo) {
    Add(0, 0, "#000001");
    Add(20, 20, "#000002");
    struct Case {
        int32_t passes, stopAtPoll;  // 0: never stopped
        const char* status;
    };
    const Case cases[] = {{2, 2, "Stopped: 1 / 2"}, {2, 1, "Stopped: 0 / 2"}, {1, 0, "Complete!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passes << " passes, stopped at poll " << c.stopAtPoll);
        PointColourDialogState state;
        state.sizeIndex = 0;
        state.fillPasses = c.passes;
        state.simpleFill = 1;
        int32_t polled = 0;
        PointColourImageHooks hooks;
        hooks.stopRequested = [&] { return ++polled == c.stopAtPoll; };
        EXPECT_EQ(OnPointColourCreate(state, hooks), POINT_COLOUR_IMAGE_DONE);
        EXPECT_EQ(state.status, c.status);
        EXPECT_TRUE(state.saveEnabled);
        EXPECT_EQ(g_bgImage.width, 2048);
    }
}

TEST_F(PointColourImage, DialogPassCountField) {
    struct Case {
        const char* text;
        int32_t old, expected;
    };
    const Case cases[] = {{"7", 12, 7},    {"", 12, 12},   {"  ", 30, 30}, {"-3", 12, 0},
                          {"513", 12, 512}, {"99999999999", 12, 512}, {" 40 ", 12, 40}};
    for (const Case& k : cases) EXPECT_EQ(PointColourFillPasses(k.text, k.old), k.expected) << k.text;
    // A text that is no whole number (" 40x" was once 40, "x" 0) is told and keeps the count.
    int32_t passes = 12;
    testsupport::ExpectBadFieldsRefused({"サイズ", [&passes] { return std::to_string(passes); },
                                         [&passes](const std::string& t) { passes = PointColourFillPasses(t, passes); },
                                         true});
}

// The run passes messages on between its passes: meanwhile the program is busy, and 作成
// pressed again starts nothing, so the image being written stays.
TEST_F(PointColourImage, ASecondCreateDuringTheRunStartsNothing) {
    ClearRecordedMessages();
    Add(0, 0, "#FF0000");
    Add(10, 10, "#0000FF");
    PointColourDialogState state, again;
    OpenPointColourDialog(state);
    OpenPointColourDialog(again);
    state.sizeIndex = again.sizeIndex = 0;
    state.fillPasses = 3;
    int32_t pumps = 0, idle = 0, nested = -1;
    SetHeadlessPumpCallback([&] {
        ++pumps;
        idle += IsBusy() ? 0 : 1;
        if (pumps == 1) nested = OnPointColourCreate(again);
    });
    const int32_t result = OnPointColourCreate(state);
    SetHeadlessPumpCallback(nullptr);
    EXPECT_EQ(result, POINT_COLOUR_IMAGE_DONE);
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(idle, 0);
    EXPECT_EQ(nested, POINT_COLOUR_IMAGE_BUSY);
    EXPECT_FALSE(IsBusy());
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_bgImage.width, 2048);
}

TEST_F(PointColourImage, DialogCreateAndSave) {
    ClearRecordedMessages();
    ClearRecordedFileDialogs();
    PointColourDialogState state;
    OpenPointColourDialog(state);
    EXPECT_FALSE(state.saveEnabled);
    EXPECT_EQ(OnPointColourCreate(state), POINT_COLOUR_IMAGE_NO_POINTS);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "No Colore Pixel");
    EXPECT_FALSE(state.saveEnabled);

    Add(0, 0, "#FF0000");
    Add(10, 10, "#0000FF");
    state.sizeIndex = 0;
    state.fillPasses = -5;  // clamped
    ASSERT_EQ(OnPointColourCreate(state), POINT_COLOUR_IMAGE_DONE);
    EXPECT_EQ(state.fillPasses, 0);
    EXPECT_EQ(g_bgImage.width, 2048);
    EXPECT_TRUE(state.saveEnabled);
    EXPECT_EQ(state.status, "Complete!");

    // The writer follows the extension in any case; others are refused with a message.
    imagetest::ScratchDir dir;
    const std::string tif = (dir / "colours.Tif").string();
    QueueFileDialogAnswer(tif);
    EXPECT_TRUE(OnPointColourSaveImage(state));
    EXPECT_EQ(RecordedFileDialogs().back().defaultExtension, "BMP");
    EXPECT_EQ(g_bgImagePath, tif);
    std::FILE* f = std::fopen(tif.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char magic[2] = {};
    EXPECT_EQ(std::fread(magic, 1, 2, f), 2u);
    std::fclose(f);
    EXPECT_EQ(magic[0], 'I');
    ClearRecordedMessages();
    QueueFileDialogAnswer((dir / "colours.png").string());
    EXPECT_FALSE(OnPointColourSaveImage(state));
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(g_bgImagePath, tif);
}

}  // namespace
