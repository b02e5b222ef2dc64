#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image_test_support.h"

#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "image/dxf_to_image.h"
#include "image/image_slot.h"
#include "image/image_writers.h"
#include "platform/message_box.h"
#include "platform/system_text.h"
#include "view/display_flags.h"
#include "view/stroke_font.h"
#include "view/view_state.h"

namespace {

struct El {
    uint8_t pen;
    double north, east;
    int32_t colour = 7;
    const char* text = "";
    double height = 0;
};

class DxfToImage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetImageSlots();
        GrowDxfElementBlock(0);
        g_dxfElementCount = 0;
        g_dxfImageSizeIndex = 0;
        g_dxfImageThickLines = 0;
        g_dxfImageBackColour = 0x123456;
        g_showHiddenDxfLayers = 0;
        g_dxfRegistration = DxfRegistration{};
        g_extentCenterX = 5000;  // north
        g_extentCenterY = 2000;  // east
        g_extentSize = 100;      // 20 pixels per metre at 2000
        ClearRecordedSystemTexts();
    }
    void TearDown() override {
        ResetImageSlots();
        GrowDxfElementBlock(0);
        g_dxfElementCount = 0;
        g_imageBlockByteLimit = 0;
    }
    static void Store(const std::vector<El>& els) {
        ASSERT_EQ(GrowDxfElementBlock(static_cast<int32_t>(els.size()) + 1), 0);
        DxfElement* d = g_dxfElementsBlock.Data();
        for (size_t i = 0; i < els.size(); ++i) {
            DxfElement& e = d[i + 1];
            e = DxfElement{};
            e.pen = els[i].pen;
            e.x = els[i].north;
            e.y = els[i].east;
            e.colour = els[i].colour;
            e.textHeight = els[i].height;
            std::strncpy(e.text, els[i].text, sizeof e.text - 1);
        }
        g_dxfElementCount = static_cast<int32_t>(els.size());
    }
    static uint8_t Px(int col, int row) {
        return g_bgImage.pixels[static_cast<size_t>(row) * g_bgImage.stride + col];
    }
    static bool Bit(int col, int row) {
        return (g_bgImage.pixels[static_cast<size_t>(row) * g_bgImage.stride + col / 8] >> (7 - col % 8)) & 1;
    }
    static int CountNot(uint8_t value) {
        int n = 0;
        for (int r = 0; r < g_bgImage.height; ++r)
            for (int c = 0; c < g_bgImage.width; ++c) n += Px(c, r) != value;
        return n;
    }
};

TEST_F(DxfToImage, APointAtTheExtentCentreLandsOnPixelThousandAndThePictureCoversTheSquare) {
    Store({{DXF_PEN_POINT, 5000, 2000, -3}, {DXF_PEN_POINT, 5000.5, 2000.25, 12}});
    g_showHiddenDxfLayers = 1;
    ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
    EXPECT_EQ(g_dxfElementsBlock.Data()[1].screenX, 1000);
    EXPECT_EQ(g_dxfElementsBlock.Data()[1].screenY, 1000);
    EXPECT_EQ(g_dxfElementsBlock.Data()[2].screenX, 1005);
    EXPECT_EQ(g_dxfElementsBlock.Data()[2].screenY, 1010);
    EXPECT_EQ(g_bgImage.width, 2000);
    EXPECT_EQ(g_bgImage.stride, 2000);
    EXPECT_EQ(g_bgImage.isIndexed8, 1);
    EXPECT_EQ(g_bgImageHandle.Size(), 2000u * 2000u + 8192u);
    EXPECT_EQ(g_bgImagePalette[80], 0x123456u);
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][0], 1950);  // UL east
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][1], 5050);  // UL north
    EXPECT_DOUBLE_EQ(g_bgImage.corners[3][0], 2050);  // LR east
    EXPECT_DOUBLE_EQ(g_bgImage.corners[3][1], 4950);
    // Two plus marks of five pixels, the first in index 63 (colour -3 shown), the second 72.
    for (auto [c, r] : {std::pair{999, 1000}, {1000, 1000}, {1001, 1000}, {1000, 999}, {1000, 1001}})
        EXPECT_EQ(Px(c, r), 63);
    EXPECT_EQ(Px(1005, 1010), 72);
    EXPECT_EQ(Px(999, 999), 0x50);
    EXPECT_EQ(CountNot(0x50), 10);
}

// Every colour number a file may hold, the most negative too, draws lines, marks and texts
// in entry 60 + its magnitude up to 15, else 60 (counted in 64 bits here).
TEST_F(DxfToImage, ColourNumbersOfEveryMagnitudeTakeTheirEntry) {
    LoadStrokeFontFrom("/nonexistent");  // the built-in glyphs
    g_showHiddenDxfLayers = 1;
    for (const int32_t colour : {0, 5, -5, 15, -15, 16, -16, 256, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
        SCOPED_TRACE(colour);
        const int64_t magnitude = colour < 0 ? -int64_t{colour} : int64_t{colour};
        const int expected = magnitude <= 15 ? 60 + static_cast<int>(magnitude) : 60;
        Store({{DXF_PEN_MOVE, 5000, 1990}, {DXF_PEN_DRAW, 5000, 1995, colour}, {DXF_PEN_POINT, 5010, 2000, colour},
               {DXF_PEN_TEXT, 4990, 2000, colour, "I", 2}});
        ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
        EXPECT_EQ(Px(850, 1000), expected);  // the line
        EXPECT_EQ(Px(1000, 1200), expected);  // the mark
        int text = 0, other = 0;
        for (int r = 790; r < 850; ++r)
            for (int c = 990; c < 1050; ++c) (Px(c, r) == expected ? text : other) += Px(c, r) != 0x50;
        EXPECT_GT(text, 10);
        EXPECT_EQ(other, 0);
    }
}

TEST_F(DxfToImage, AHiddenSegmentLeavesThePenWhereTheLastDrawnOneEnded) {
    // Move to A, draw to B, hidden draw to C, draw to D: the last line runs B-D.
    Store({{DXF_PEN_MOVE, 5000, 1990}, {DXF_PEN_DRAW, 5000, 1995}, {DXF_PEN_DRAW, 5010, 1995, -1},
           {DXF_PEN_DRAW, 5000, 2005, 1}});
    ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
    // Row 1000 from column 800 (A) through 900 (B) to 1100 (D).
    for (int c = 800; c <= 1100; ++c) ASSERT_NE(Px(c, 1000), 0x50) << c;
    EXPECT_EQ(Px(850, 1000), 67);
    EXPECT_EQ(Px(1000, 1000), 61);
    EXPECT_EQ(Px(900, 1100), 0x50);  // on the hidden B-C line
    EXPECT_EQ(CountNot(0x50), 301);
}

TEST_F(DxfToImage, ThickLinesAreAPlusOfFiveAndEachIsClippedOnItsOwn) {
    g_dxfImageThickLines = 1;
    // Along the top clip row 1998 and on to the right, beyond the picture.
    Store({{DXF_PEN_MOVE, 5049.92, 2000}, {DXF_PEN_DRAW, 5049.92, 2060}});
    ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
    const int row = g_dxfElementsBlock.Data()[1].screenY;
    ASSERT_EQ(row, 1998);
    EXPECT_NE(Px(1000, 1998), 0x50);
    EXPECT_NE(Px(1000, 1997), 0x50);  // the line shifted down
    EXPECT_EQ(Px(1000, 1999), 0x50);  // the one shifted up lies past the clip row
    EXPECT_NE(Px(999, 1998), 0x50);   // shifted left starts one column earlier
    EXPECT_EQ(Px(998, 1998), 0x50);
    EXPECT_EQ(Px(1999, 1998), 0x50);  // the last column is never drawn
    EXPECT_NE(Px(1998, 1998), 0x50);
}

TEST_F(DxfToImage, SegmentsAreClippedAndDrawnWithinHalfAPixelOfTheTrueLine) {
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {{-5, 3, 20, 3}, {2, -10, 2, 30}, {-7, -3, 25, 13}, {17, 1, 1, 17},
                 {3, 3, 3, 3},   {30, 30, 40, 35}, {-20, 10, -1, 2}, {0, 0, 14, 14}};
    constexpr int kSize = 16;
    for (const Case& k : cases) {
        std::vector<uint8_t> bits(kSize * kSize, 0);
        DxfRasterCanvas c{bits.data(), kSize, kSize, false, 9, 9};
        DrawImageLine(c, k.x0, k.y0, k.x1, k.y1);
        const double dx = k.x1 - k.x0, dy = k.y1 - k.y0, len = std::hypot(dx, dy);
        const double major = std::max(std::abs(dx), std::abs(dy));
        int inside = 0;
        for (int r = 0; r < kSize; ++r)
            for (int col = 0; col < kSize; ++col) {
                if (!bits[r * kSize + col]) continue;
                EXPECT_LE(col, kSize - 2);
                EXPECT_LE(r, kSize - 2);
                if (len > 0) {
                    // Distance measured along the minor axis stays under one pixel.
                    const double across = std::abs((col - k.x0) * dy - (r - k.y0) * dx) / major;
                    EXPECT_LT(across, 1.0) << k.x0 << "," << k.y0 << " " << col << "," << r;
                }
                ++inside;
            }
        // Every column (or row) of the major axis that lies within the clip window is hit.
        int expected = 0;
        for (int t = 0; t <= static_cast<int>(major); ++t) {
            const double f = major > 0 ? t / major : 0;
            const double x = k.x0 + f * dx, y = k.y0 + f * dy;
            if (x >= -0.01 && x <= kSize - 2 + 0.01 && y >= -0.01 && y <= kSize - 2 + 0.01) ++expected;
        }
        EXPECT_NEAR(inside, expected, 1) << k.x0 << "," << k.y0 << "-" << k.x1 << "," << k.y1;
    }
}

// Marks and lines near 1e6 land in the pixels that GDAL's geotransform of the saved picture
// gives their ground points, also a hair to either side of a pixel's middle and its edges.
TEST_F(DxfToImage, MarksAndLinesLandWhereTheWorldFilePutsTheirGround) {
    ASSERT_TRUE(imagetest::HaveGdal());
    imagetest::ScratchDir dir;
    g_extentCenterX = 1'000'123.4;  // north
    g_extentCenterY = 999'876.5;    // east
    g_extentSize = 100;             // 2000 pixels of 5 cm
    const double west = g_extentCenterY - 50, south = g_extentCenterX - 50, pixel = 0.05;
    // Where in its pixel a mark lies: at a hair from its edges and its middle, or anywhere.
    std::mt19937_64 rng(85);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double places[] = {1e-6, 1e-3, 0.5 - 1e-6, 0.5 + 1e-6, 0.5 + 1e-3, 1 - 1e-3, 1 - 1e-6};
    auto within = [&](int k) { return k < 7 ? places[k] : unit(rng); };
    std::vector<El> els;
    // 8 x 8 marks, one in each 10 m cell, at pixel 40..159 of the cell and a place in it.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const int k = 8 * i + j;
            const double e = west + 10 + 10 * i + (std::floor(40 + 120 * unit(rng)) + within(k % 10)) * pixel;
            const double n = south + 10 + 10 * j + (std::floor(40 + 120 * unit(rng)) + within((k / 10 + k) % 10)) * pixel;
            els.push_back({DXF_PEN_POINT, n, e, 5});
        }
    // A line along a row and one along a column, between the marks.
    const double lineN = south + 4 + (std::floor(unit(rng) * 50) + 0.5 + 1e-3) * pixel;
    const double lineE = west + 4 + (std::floor(unit(rng) * 50) + 0.75) * pixel;
    els.push_back({DXF_PEN_MOVE, lineN, west + 12.013});
    els.push_back({DXF_PEN_DRAW, lineN, west + 88.31, 3});
    els.push_back({DXF_PEN_MOVE, south + 11.71, lineE});
    els.push_back({DXF_PEN_DRAW, south + 87.02, lineE, 3});
    Store(els);
    ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
    const auto path = dir / "layer.bmp";
    ASSERT_TRUE(SaveBackgroundImage(path.string(), false));
    double t[6];
    int32_t w = 0, h = 0;
    ASSERT_TRUE(imagetest::ReadGdalGeoTransform(path, t, w, h));
    ASSERT_EQ(w, 2000);
    ASSERT_EQ(h, 2000);
    // GDAL counts rows from the top; the picture's rows count up from the bottom.
    const auto column = [&](double east) { return static_cast<int>(std::floor((east - t[0]) / t[1])); };
    const auto row = [&](double north) { return h - 1 - static_cast<int>(std::floor((north - t[3]) / t[5])); };
    for (size_t m = 0; m < 64; ++m) {
        const int c = column(els[m].east), r = row(els[m].north);
        // The 5 x 5 pixels round the expected one, top row first: a plus of five.
        std::string got;
        for (int dr = 2; dr >= -2; --dr)
            for (int dc = -2; dc <= 2; ++dc) got += Px(c + dc, r + dr) == 65 ? '#' : Px(c + dc, r + dr) == 0x50 ? '.' : '?';
        EXPECT_EQ(got, ".......#...###...#.......") << "mark " << m << " at pixel " << c << ", " << r;
    }
    const int lineRow = row(lineN), lineColumn = column(lineE);
    for (int c = column(west + 12.013); c <= column(west + 88.31); ++c) {
        ASSERT_EQ(Px(c, lineRow), 63) << c;
        ASSERT_NE(Px(c, lineRow + 1), 63) << c;
        ASSERT_NE(Px(c, lineRow - 1), 63) << c;
    }
    EXPECT_EQ(Px(column(west + 12.013) - 1, lineRow), 0x50);
    EXPECT_EQ(Px(column(west + 88.31) + 1, lineRow), 0x50);
    for (int r = row(south + 11.71); r <= row(south + 87.02); ++r) {
        ASSERT_EQ(Px(lineColumn, r), 63) << r;
        ASSERT_NE(Px(lineColumn + 1, r), 63) << r;
        ASSERT_NE(Px(lineColumn - 1, r), 63) << r;
    }
    EXPECT_EQ(Px(lineColumn, row(south + 11.71) - 1), 0x50);
    EXPECT_EQ(Px(lineColumn, row(south + 87.02) + 1), 0x50);
}

// Lines from the centre to ends so far off that their pixel positions pass any integer:
// the part inside the picture keeps the line's direction (the closed form of the line).
TEST_F(DxfToImage, LinesToFarOffEndsKeepTheirDirection) {
    struct Case {
        double dEast, dNorth;  // direction of the far end from the centre
        double far;            // metres out along it
    } cases[] = {{3, 2, 1e9}, {-3, 1, 1e12}, {1, -4, 3e8}, {5, 5, 1e300}, {-7, -2, 2e8}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dEast << ", " << k.dNorth << " x " << k.far);
        const double len = std::hypot(k.dEast, k.dNorth), major = std::max(std::abs(k.dEast), std::abs(k.dNorth));
        Store({{DXF_PEN_MOVE, 5000, 2000},
               {DXF_PEN_DRAW, 5000 + k.far * k.dNorth / len, 2000 + k.far * k.dEast / len, 3}});
        ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
        // Every drawn pixel lies within one and a half pixels along the minor axis of the ray
        // out of pixel (1000, 1000), the one that holds the centre: half a pixel of the line
        // drawing and less than one of the integer cut at the picture's edge.
        int drawn = 0, off = 0;
        for (int r = 0; r < 2000; ++r)
            for (int c = 0; c < 2000; ++c) {
                if (Px(c, r) == 0x50) continue;
                ++drawn;
                const double x = c - 1000, y = r - 1000;
                const double across = std::abs(x * k.dNorth - y * k.dEast) / len, ahead = (x * k.dEast + y * k.dNorth) / len;
                if (across * len / major >= 1.5 || ahead < 0) ++off;
            }
        EXPECT_GT(drawn, 900);
        EXPECT_EQ(off, 0);
    }
}

TEST_F(DxfToImage, MarksNearTheBorderAreDroppedWhole) {
    std::vector<uint8_t> bits(10 * 10, 0);
    DxfRasterCanvas c{bits.data(), 10, 10, false, 1, 5};
    for (auto [col, row] : {std::pair{0, 4}, {8, 4}, {4, 0}, {4, 8}}) PlotImageDot(c, col, row);
    EXPECT_EQ(std::count(bits.begin(), bits.end(), 0), 100);
    PlotImageDot(c, 7, 7);
    EXPECT_EQ(std::count(bits.begin(), bits.end(), 5), 5);
    EXPECT_EQ(bits[8 * 10 + 7], 5);
}

TEST_F(DxfToImage, ABlackAndWhitePictureEndsWithSetBackgroundAndClearLines) {
    g_dxfImageSizeIndex = 3;
    Store({{DXF_PEN_MOVE, 5000, 1990}, {DXF_PEN_DRAW, 5000, 2010}});
    ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
    InvertMonoImage();
    EXPECT_EQ(g_bgImage.isMono, 1);
    EXPECT_EQ(g_bgImage.stride, 2000);
    EXPECT_EQ(g_bgImageHandle.Size(), 32'000'000u + 4096u);
    // 160 pixels per metre: columns 6400..9600 of row 8000.
    EXPECT_FALSE(Bit(6400, 8000));
    EXPECT_FALSE(Bit(9600, 8000));
    EXPECT_TRUE(Bit(6399, 8000));
    EXPECT_TRUE(Bit(8000, 8001));
    EXPECT_TRUE(Bit(15999, 15999));
}

TEST_F(DxfToImage, WithoutMemoryForTheNewPictureTheOldOneStays) {
    g_bgImageHandle = AllocImageBlock(64);
    SetActiveImageBlock(g_bgImageHandle);
    g_bgImage.width = 8;
    g_bgImage.loaded = 1;
    g_bgImage.pixels[3] = 77;
    Store({{DXF_PEN_POINT, 5000, 2000}});
    g_imageBlockByteLimit = 1'000'000;
    EXPECT_EQ(RasterizeDxfToImage(), DxfToImageResult::kNoMemory);
    EXPECT_EQ(g_bgImage.width, 8);
    EXPECT_EQ(g_bgImage.loaded, 1);
    ASSERT_FALSE(g_bgImageHandle.Empty());
    EXPECT_EQ(g_bgImage.pixels[3], 77);
    EXPECT_EQ(g_dxfElementsBlock.Data()[1].screenX, 0);  // nothing touched

    g_dxfElementCount = 0;  // an empty store changes nothing either
    g_imageBlockByteLimit = 0;
    EXPECT_EQ(RasterizeDxfToImage(), DxfToImageResult::kNothing);
    EXPECT_EQ(g_bgImage.width, 8);
}

TEST_F(DxfToImage, RunningTheDialogWithoutMemoryTellsTheUserAndKeepsTheSettings) {
    Store({{DXF_PEN_POINT, 5000, 2000}});
    g_imageBlockByteLimit = 1'000'000;
    ClearRecordedMessages();
    DxfToImageDialogState state;
    OpenDxfToImageDialog(state);
    EXPECT_TRUE(state.warning.empty());
    state.sizeIndex = 2;
    state.thickLines = 1;
    EXPECT_EQ(OnDxfToImageRun(state), DxfToImageResult::kNoMemory);
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(g_dxfImageSizeIndex, 2);
    EXPECT_EQ(g_dxfImageThickLines, 1);
    EXPECT_TRUE(g_bgImageHandle.Empty());
}

TEST_F(DxfToImage, DoubleByteTextGoesWholeToTheSystemFontAndHalfWidthTextToTheStrokeFont) {
    LoadStrokeFontFrom("/nonexistent");  // the built-in glyphs
    // "測点A" followed by a line end, and "あ" ending the text.
    Store({{DXF_PEN_TEXT, 5000, 2000, 7, "\x91\xAA\x93\x5F" "A\r", 2},
           {DXF_PEN_TEXT, 5010, 2000, 7, "B\x82\xA0", 2},
           {DXF_PEN_TEXT, 4990, 1990, 2, "AB", 2}});
    ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
    const auto& drawn = RecordedSystemTexts();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].text, "\x91\xAA\x93\x5F" "A");
    EXPECT_EQ(drawn[1].text, "B\x82\xA0");
    // The stroke text: two cells of 2 m (40 pixels) from column 800, row 800, colour 62.
    int lit = 0, minCol = 1 << 30, maxCol = -1;
    for (int r = 790; r < 860; ++r)
        for (int c = 780; c < 900; ++c)
            if (Px(c, r) == 62) {
                ++lit;
                minCol = std::min(minCol, c);
                maxCol = std::max(maxCol, c);
            }
    EXPECT_GT(lit, 40);
    EXPECT_GE(minCol, 800);
    EXPECT_GT(maxCol, 840);  // the second cell starts one height along
    EXPECT_LT(maxCol, 880);
}

}  // namespace

namespace {
// A text set centred, right, middle or by its top, anchored where its left-set twin's box
// puts that point, is the same picture: a stroke text steps a height a character.
TEST_F(DxfToImage, JustifiedTextsDrawTheirLeftTwinsPixels) {
    LoadStrokeFontFrom("/nonexistent");
    struct Case {
        uint8_t horizontal, vertical;
        double along, across;  // from the start to the anchor, in lengths and heights
    };
    const Case cases[] = {{DXF_TEXT_CENTER, DXF_TEXT_BASELINE, 0.5, 0}, {DXF_TEXT_RIGHT, DXF_TEXT_TOP, 1, 1},
                          {DXF_TEXT_MIDDLE, DXF_TEXT_BASELINE, 0.5, 0.5}, {DXF_TEXT_LEFT, DXF_TEXT_MIDDLE_LINE, 0, 0.5}};
    const int turns[2][3] = {{0, 1, 0}, {90, 0, 1}};  // degrees, cos, sin
    const char* text = "AB7";
    const double height = 2, length = 3 * height;
    for (const auto& turn : turns) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << text << " angle " << turn[0] << " justified " << int(k.horizontal)
                                            << "/" << int(k.vertical));
            Store({{DXF_PEN_TEXT, 4990.31, 1990.37, 2, text, height}});
            DxfElement& e = g_dxfElementsBlock.Data()[1];
            e.textAngle = turn[0];
            ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
            const std::vector<uint8_t> expected(g_bgImage.pixels, g_bgImage.pixels + g_bgImage.stride * g_bgImage.height);
            e.textHorizontal = k.horizontal;
            e.textVertical = k.vertical;
            e.y += k.along * length * turn[1] - k.across * height * turn[2];
            e.x += k.along * length * turn[2] + k.across * height * turn[1];
            ASSERT_EQ(RasterizeDxfToImage(), DxfToImageResult::kDone);
            const std::vector<uint8_t> got(g_bgImage.pixels, g_bgImage.pixels + g_bgImage.stride * g_bgImage.height);
            EXPECT_GT(CountNot(0x50), 20);
            EXPECT_TRUE(got == expected);
        }
    }
}
}  // namespace
