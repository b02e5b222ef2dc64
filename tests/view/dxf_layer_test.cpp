// The background drawing's layer on hand-filled element records: layer colours, switched-
// off layers, the highlighted pick and the marked crossings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "../dxf/dxf_test_support.h"
#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_reader.h"
#include "dxf/dxf_store.h"
#include "platform/system_text.h"
#include "painter_fixture.h"
#include "view/dxf_layer_painter.h"

namespace {

struct Element {
    uint8_t pen;
    int32_t column, row;  // offsets from the viewport centre
    int32_t colour;
};

class DxfLayer : public PainterTest {
protected:
    void SetUp() override {
        PainterTest::SetUp();
        ClearDxfPick();
        Clear();
    }
    void TearDown() override {
        ClearDxfPick();
        GrowDxfElementBlock(0);
        g_dxfElementCount = 0;
        PainterTest::TearDown();
    }
    static void Clear() {
        g_rasterColor = g_colorTable[0];
        ClearViewport();
    }
    static void Store(const std::vector<Element>& elements) {
        const int32_t n = static_cast<int32_t>(elements.size());
        ASSERT_EQ(GrowDxfElementBlock(n + 2), 0);
        DxfElement* d = g_dxfElementsBlock.Data();
        for (int32_t i = 1; i <= n; ++i) {
            d[i] = DxfElement{};
            d[i].pen = elements[i - 1].pen;
            d[i].screenX = elements[i - 1].column;
            d[i].screenY = elements[i - 1].row;
            d[i].colour = elements[i - 1].colour;
        }
        g_dxfElementCount = n;
    }
    // The colour of the pixel at the offsets (column, row).
    static uint32_t At(int32_t column, int32_t row) {
        return Pixel(g_viewportCenterX + column, g_viewportCenterY + row);
    }
    // The picture of a text and a marker alone.
    static auto DrawPair(const DxfElement& text, const DxfElement& marker) {
        EXPECT_EQ(GrowDxfElementBlock(4), 0);
        g_dxfElementsBlock.Data()[1] = text;
        g_dxfElementsBlock.Data()[2] = marker;
        g_dxfElementCount = 2;
        Clear();
        DrawDxfElements();
        return Frame();
    }
    // A text draws its left-set twin's picture; each picture holds both anchors, the text's
    // own and a point at the other.
    static void ExpectTwinsPicture(const DxfElement& left, const DxfElement& twin) {
        DxfElement atTwin = twin, atLeft = left;
        atTwin.pen = atLeft.pen = DXF_PEN_POINT;
        const auto expected = DrawPair(left, atTwin);
        const auto got = DrawPair(twin, atLeft);
        EXPECT_GT(CountColor(Color(63)), 30);
        EXPECT_TRUE(got == expected);
    }
    // A left-set text on its baseline, off the pixel grid so that the last bits of the turn
    // decide no pixel, one pixel a metre in the bird's-eye view.
    static DxfElement LeftText(const char* text, double height, double angle) {
        DxfElement left{};
        left.pen = DXF_PEN_TEXT;
        left.colour = 3;
        left.textHeight = height;
        left.textAngle = angle;
        std::snprintf(left.text, sizeof left.text, "%s", text);
        const float factor = 1.0f;
        std::memcpy(&left.projectionWord, &factor, sizeof factor);
        left.y = -20.3, left.x = -15.3;  // east, north
        left.screenX = -20, left.screenY = -15;
        return left;
    }
};

TEST_F(DxfLayer, LinesTakeTheirLayerColourAndNumbersAbove15TheFirst) {
    struct Case {
        int32_t colour;
        int entry;
    };
    // A file may hold any whole number, the most negative one too.
    const Case cases[] = {{0, 60},   {1, 61},   {7, 67},          {15, 75},         {16, 60},
                          {255, 60}, {-3, 63},  {-15, 75},        {-16, 60},        {INT32_MAX, 60},
                          {INT32_MIN, 60}, {INT32_MIN + 1, 60}};
    for (const Case& k : cases) {
        g_showHiddenDxfLayers = 1;  // so that the switched-off layer shows too
        Store({{DXF_PEN_MOVE, -30, 10, k.colour}, {DXF_PEN_DRAW, 30, 10, k.colour}});
        Clear();
        DrawDxfElements();
        EXPECT_EQ(At(0, 10), Color(k.entry)) << k.colour;
        EXPECT_EQ(At(-30, 10), Color(k.entry)) << k.colour;
        EXPECT_EQ(At(30, 10), Color(k.entry)) << k.colour;
    }
}

TEST_F(DxfLayer, ASwitchedOffLayerShowsOnlyWithTheHiddenLayers) {
    Store({{DXF_PEN_MOVE, -30, 0, -2},
           {DXF_PEN_DRAW, 30, 0, -2},
           {DXF_PEN_POINT, 0, 20, -2},
           {DXF_PEN_MOVE, -30, -20, 4},
           {DXF_PEN_DRAW, 30, -20, 4}});
    for (int32_t shown : {0, 1}) {
        g_showHiddenDxfLayers = shown;
        Clear();
        DrawDxfElements();
        EXPECT_EQ(At(0, 0) == Color(62), shown == 1) << shown;
        EXPECT_EQ(At(0, 20) == Color(62), shown == 1) << shown;
        EXPECT_EQ(At(0, -20), Color(64)) << "the layer that is on, always";
    }
}

TEST_F(DxfLayer, ThePickedRangeAndElementAreHighlighted) {
    // A polyline of three segments; the range (1, 3] is the first two.
    Store({{DXF_PEN_MOVE, -60, 0, 5},
           {DXF_PEN_DRAW, -20, 0, 5},
           {DXF_PEN_DRAW, 20, 0, 5},
           {DXF_PEN_DRAW, 60, 0, 5},
           {DXF_PEN_POINT, 0, 40, 5}});
    g_pickedDxfFirst = 1;
    g_pickedDxfLast = 3;
    DrawDxfElements();
    EXPECT_EQ(At(-40, 0), Color(31));
    EXPECT_EQ(At(0, 0), Color(31));
    EXPECT_EQ(At(40, 0), Color(65));
    EXPECT_EQ(At(0, 40), Color(65));
    // The picked point: highlighted, with a cross of +-8 pixels.
    g_pickedDxfFirst = g_pickedDxfLast = 0;
    g_pickedDxfElement = 5;
    Clear();
    DrawDxfElements();
    EXPECT_EQ(At(0, 0), Color(65));
    for (int32_t d : {-8, -3, 0, 3, 8}) {
        EXPECT_EQ(At(d, 40), Color(31)) << d;
        EXPECT_EQ(At(0, 40 + d), Color(31)) << d;
    }
    EXPECT_NE(At(9, 40), Color(31));
    // Codes other than move, draw, point and text draw nothing and keep the line's start.
    Store({{DXF_PEN_MOVE, -60, -30, 5}, {7, 0, 50, 5}, {DXF_PEN_DRAW, 60, -30, 5}});
    g_pickedDxfElement = 0;
    Clear();
    DrawDxfElements();
    EXPECT_EQ(At(0, -30), Color(65));
    EXPECT_EQ(CountColor(Color(65)), 121);
}

TEST_F(DxfLayer, MarkedCrossingsInCyanAtTheirPlanPlaces) {
    Store({{DXF_PEN_POINT, 0, 0, 1}});
    g_viewCenterX = 100;  // north
    g_viewCenterY = 200;  // east
    g_viewScale = 2;
    g_dxfMarkedPoints = {{110, 190, 0}, {90, 215.7, 0}};
    DrawDxfElements();
    EXPECT_EQ(At(-20, 20), 0x00FFFFu);
    EXPECT_EQ(At(31, -20), 0x00FFFFu);
}

}  // namespace

// A system font stand-in: eight pixels a byte by sixteen, every third pixel lit.
class PatternCanvas : public SystemTextCanvas {
public:
    void SelectFont(const SystemFont&) override {}
    SystemTextExtent Extent(std::string_view cp932) override {
        return {8 * static_cast<int>(cp932.size()), 16};
    }
    void DrawText(std::string_view cp932) override { m_width = Extent(cp932).width; }
    bool IsLit(int column, int row) const override {
        return column >= 0 && column < m_width && row >= 0 && row < 16 && (column + row) % 3 == 0;
    }

private:
    int m_width = 0;
};

// A text set centred, right, middle or by its top at the place its left-set twin's box puts
// that point is the same picture: its start is found from its own drawn length (a height a
// character in the stroke font, the canvas's extent at that height for double-byte texts)
// and height, along its baseline at every quarter turn, in plan and bird's-eye.
TEST_F(DxfLayer, JustifiedTextsDrawTheirLeftTwinsPixels) {
    LoadStrokeFontFrom("/nonexistent");
    ASSERT_EQ(g_fontLoaded, 1);
    SetSystemTextFactory([](int, int) { return std::make_unique<PatternCanvas>(); });
    struct Case {
        uint8_t horizontal, vertical;
        double along, across;  // from the start to the anchor, in lengths and heights
    };
    const Case cases[] = {{DXF_TEXT_CENTER, DXF_TEXT_BASELINE, 0.5, 0},   {DXF_TEXT_RIGHT, DXF_TEXT_BASELINE, 1, 0},
                          {DXF_TEXT_MIDDLE, DXF_TEXT_BASELINE, 0.5, 0.5}, {DXF_TEXT_MIDDLE, DXF_TEXT_TOP, 0.5, 0.5},
                          {DXF_TEXT_LEFT, DXF_TEXT_BOTTOM, 0, 0},         {DXF_TEXT_LEFT, DXF_TEXT_MIDDLE_LINE, 0, 0.5},
                          {DXF_TEXT_LEFT, DXF_TEXT_TOP, 0, 1},            {DXF_TEXT_CENTER, DXF_TEXT_TOP, 0.5, 1},
                          {DXF_TEXT_RIGHT, DXF_TEXT_MIDDLE_LINE, 1, 0.5}, {DXF_TEXT_RIGHT, DXF_TEXT_BOTTOM, 1, 0}};
    const int turns[4][3] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}};  // degrees, cos, sin
    struct Font {
        const char* text;
        double lengthInHeights;
    };
    // Three steps of the stroke font; "測点" on the canvas, 32 by 16 pixels.
    const Font fonts[] = {{"AB7", 3}, {"\x91\xAA\x93\x5F", 2}};
    const double height = 10;
    for (int birdsEye = 0; birdsEye <= 1; ++birdsEye) {
        for (const Font& font : fonts) {
            const double length = font.lengthInHeights * height;
            g_birdsEyeOn = birdsEye;
            g_birdsEyeAzimuth = 0;
            for (const auto& turn : turns) {
                for (const Case& k : cases) {
                    SCOPED_TRACE(testing::Message() << "bird's-eye " << birdsEye << " text " << font.text << " angle "
                                                    << turn[0] << " justified " << int(k.horizontal) << "/"
                                                    << int(k.vertical));
                    const DxfElement left = LeftText(font.text, height, turn[0]);
                    const double dEast = k.along * length * turn[1] - k.across * height * turn[2];
                    const double dNorth = k.along * length * turn[2] + k.across * height * turn[1];
                    DxfElement justified = left;
                    justified.textHorizontal = k.horizontal;
                    justified.textVertical = k.vertical;
                    justified.y += dEast, justified.x += dNorth;
                    justified.screenX += static_cast<int32_t>(dEast), justified.screenY += static_cast<int32_t>(dNorth);
                    ExpectTwinsPicture(left, justified);
                }
            }
        }
    }
    g_birdsEyeOn = 0;
    SetSystemTextFactory({});
}

// An MTEXT read at the point its attachment names on the text draws the pixels of the
// left-set TEXT whose box puts that point there: the top-left one a height above its
// baseline, the middle ones half a height, the bottom ones on it; at every quarter turn,
// turned by its angle, in plan and bird's-eye.
TEST_F(DxfLayer, MTextsAtTheirAttachmentPointDrawTheirLeftTwinsPixels) {
    LoadStrokeFontFrom("/nonexistent");
    ASSERT_EQ(g_fontLoaded, 1);
    namespace fs = std::filesystem;
    const fs::path dir = dxftest::ScratchDir("mtext_pixels");
    const int turns[4][3] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}};  // degrees, cos, sin
    const double height = 10, length = 3 * height;                                // "AB7"
    for (int birdsEye = 0; birdsEye <= 1; ++birdsEye) {
        g_birdsEyeOn = birdsEye;
        g_birdsEyeAzimuth = 0;
        for (const auto& turn : turns) {
            for (int attachment = 1; attachment <= 9; ++attachment) {
                SCOPED_TRACE(testing::Message() << "bird's-eye " << birdsEye << " angle " << turn[0] << " attachment "
                                                << attachment);
                const DxfElement left = LeftText("AB7", height, turn[0]);
                const double along = 0.5 * ((attachment - 1) % 3), across = 1 - 0.5 * ((attachment - 1) / 3);
                const double dEast = along * length * turn[1] - across * height * turn[2];
                const double dNorth = along * length * turn[2] + across * height * turn[1];
                const fs::path file = dir / "mtext.dxf";
                {
                    std::ofstream out(file, std::ios::binary);
                    char b[512];
                    std::snprintf(b, sizeof b,
                                  "  0\nSECTION\n  2\nENTITIES\n  0\nMTEXT\n  8\n0\n 10\n%.6f\n 20\n%.6f\n 30\n0\n"
                                  " 40\n%.6f\n 50\n%d\n 71\n%d\n  1\nAB7\n  0\nENDSEC\n  0\nEOF\n",
                                  left.y + dEast, left.x + dNorth, height, turn[0], attachment);
                    out << b;
                }
                g_dxfElementCount = 0;
                ASSERT_EQ(ReadBackgroundDxf(file.string()), kDxfReadDone);
                ASSERT_EQ(g_dxfElementCount, 1);
                DxfElement mtext = g_dxfElementsBlock.Data()[1];
                EXPECT_NEAR(mtext.y, left.y + dEast, 1e-9);
                EXPECT_NEAR(mtext.x, left.x + dNorth, 1e-9);
                mtext.colour = left.colour;
                mtext.projectionWord = left.projectionWord;
                mtext.screenX = left.screenX + static_cast<int32_t>(dEast);
                mtext.screenY = left.screenY + static_cast<int32_t>(dNorth);
                ExpectTwinsPicture(left, mtext);
            }
        }
    }
    g_birdsEyeOn = 0;
    fs::remove_all(dir);
}
