#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dxf/dxf_store.h"
#include "image/image_mapping.h"
#include "image/image_placement_dialog.h"
#include "image/image_position.h"
#include "../support/bad_number_fields.h"
#include "../support/random_count.h"
#include "image_test_support.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/tool_mode.h"
#include "view/pick_overlay.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

namespace {

using imagetest::ScratchDir;

// Every field of the record, compared bit for bit.
bool SameBits(const ImageSlot& a, const ImageSlot& b) {
#define SAME(f) (std::memcmp(&a.f, &b.f, sizeof a.f) == 0)
    return SAME(corners) && SAME(edgeLengths) && SAME(viewWindow) && SAME(enteredPoint) && SAME(pairGround) &&
           SAME(pairImage) && SAME(pairSet) && SAME(width) && SAME(height) && SAME(currentVertex) &&
           SAME(positionKnown) && SAME(loaded) && SAME(blendMode) && SAME(isMono) && SAME(keepIndexed) &&
           SAME(isIndexed8) && SAME(stride) && SAME(showOnBase) && SAME(colorLow) && SAME(colorHigh) &&
           SAME(mapping.projectiveKind) && SAME(mapping.singleVanishingPoint) && SAME(mapping.origin) &&
           SAME(mapping.sCorner) && SAME(mapping.tCorner) && SAME(mapping.farCorner) && SAME(mapping.vanishing1) &&
           SAME(mapping.weight1) && SAME(mapping.vanishing2) && SAME(mapping.weight2) && SAME(mapping.weightFar) &&
           SAME(mapping.originFromV1) && SAME(mapping.v2FromV1) && SAME(mapping.originFromV2) &&
           SAME(mapping.v1FromV2) && SAME(mapping.horizonNormal) && SAME(mapping.frame) && SAME(pixels);
#undef SAME
}

class ImagePlacement : public ::testing::Test {
protected:
    // A 200 x 100 picture lying north up over 2000 m x 1000 m from (east 1000, north 5000)
    // at its lower-left corner; the view shows 500 px per ... 0.1 px per metre around it.
    void SetUp() override {
        InitDataModel();
        ResetImageSlots();
        ClearRecordedMessages();
        ImageSlot& im = g_bgImage;
        im.width = 200;
        im.height = 100;
        im.loaded = 1;
        im.blendMode = 1;
        im.stride = 800;
        im.positionKnown = 1;
        const double c[4][2] = {{1000, 6000}, {3000, 6000}, {1000, 5000}, {3000, 5000}};
        std::memcpy(im.corners, c, sizeof c);
        ComputeImageEdgeLengths(im);
        SetupImageMapping(im);
        const double window[4] = {0, 7000, 4000, 4000};
        std::memcpy(im.viewWindow, window, sizeof window);
        g_viewCenterX = 5500;  // north
        g_viewCenterY = 2000;  // east
        g_viewScale = 0.2;
        g_viewportCenterX = 400;
        g_viewportCenterY = 300;
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        m_before = g_bgImage;
        OpenImagePlacementDialog(m_state);
        SetImagePlacementPickReceiver(&Receive, this, &m_state);
    }
    void TearDown() override {
        OnImagePlacementClosed();
        ResetImageSlots();
        g_bgImagePath.clear();
        ClearRecordedMessages();
    }
    static void Receive(void* self) { OnImagePlacementPick(static_cast<ImagePlacement*>(self)->m_state); }

    // The client pixel of a ground point in this view.
    static void Click(double east, double north) {
        const double column = g_viewportCenterX + (east - g_viewCenterY) * g_viewScale;
        const double row = g_viewportCenterY - (north - g_viewCenterX) * g_viewScale;
        ASSERT_EQ(column, std::round(column));
        ASSERT_EQ(row, std::round(row));
        ASSERT_TRUE(ImagePlacementViewClick(int32_t(column), int32_t(row)));
    }
    // Pair k: image point picked where the picture now shows (east, north), ground typed.
    void Pair(int k, double pickE, double pickN, double groundE, double groundN) {
        OnImageVertexButton(m_state, k, true);
        ASSERT_EQ(g_toolMode, MODE_BG_IMAGE_POSITION) << k;
        Click(pickE, pickN);
        OnImageRegisterEntry(m_state, std::to_string(groundE), std::to_string(groundN));
        ASSERT_EQ(g_bgImage.pairSet[k - 1], 1) << k;
        ASSERT_EQ(g_toolMode, MODE_NONE);
    }

    ImagePlacementDialogState m_state;
    ImageSlot m_before{};
};

TEST_F(ImagePlacement, OpeningSetsDefaultPairsFromTheViewAndHint) {
    const ImageSlot& im = g_bgImage;
    const double ground[4][2] = {{0, 7000}, {4000, 7000}, {0, 4000}, {4000, 4000}};
    // The picture's corners, the outer pixel edges of a 200 x 100 image.
    const double image[4][2] = {{0, 100}, {200, 100}, {0, 0}, {200, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(im.pairGround[k][0], ground[k][0]) << k;
        EXPECT_EQ(im.pairGround[k][1], ground[k][1]) << k;
        EXPECT_EQ(im.pairImage[k][0], image[k][0]) << k;
        EXPECT_EQ(im.pairImage[k][1], image[k][1]) << k;
        EXPECT_EQ(im.pairSet[k], 0);
    }
    EXPECT_EQ(m_state.sizeText, "200 × 100");
    EXPECT_EQ(m_state.hint, "画像上の点と対応する公共座標を２点以上指定してください");
    EXPECT_TRUE(m_state.eastText.empty());
    EXPECT_FALSE(m_state.registerEnabled);
    EXPECT_FALSE(m_state.leastSquaresEnabled);
}

TEST_F(ImagePlacement, VertexButtonsWaitForThePreviousPair) {
    for (int k = 2; k <= 4; ++k) {
        OnImageVertexButton(m_state, k, true);
        EXPECT_FALSE(m_state.vertexChecked[k - 1]) << k;
        EXPECT_EQ(g_toolMode, MODE_NONE) << k;
    }
    OnImageVertexButton(m_state, 1, true);
    EXPECT_TRUE(m_state.vertexChecked[0]);
    EXPECT_EQ(m_state.hint, "背景画像上の１点目を指定");
    EXPECT_EQ(m_state.eastText, "     0.000");  // the pair's ground point
    EXPECT_EQ(m_state.northText, "  7000.000");
    Click(1500, 5500);
    EXPECT_EQ(m_state.pickState, 1);
    EXPECT_EQ(m_state.imageText, "(50 , 50)");
    EXPECT_TRUE(m_state.registerEntryVisible);
    EXPECT_FALSE(m_state.groundPickVisible);
    OnImageTabChange(m_state, 1);
    EXPECT_FALSE(m_state.registerEntryVisible);
    EXPECT_TRUE(m_state.groundPickVisible);
    // The ground point picked in the view registers the pair and ends picking.
    OnImageGroundPickCheck(m_state, true);
    EXPECT_EQ(g_toolMode, MODE_BG_IMAGE_POSITION * 2);
    EXPECT_EQ(m_state.hint, "１点目の公共座標を指定");
    Click(1600, 5600);
    EXPECT_EQ(g_bgImage.pairSet[0], 1);
    EXPECT_EQ(g_bgImage.pairGround[0][0], 1600);
    EXPECT_EQ(g_bgImage.pairGround[0][1], 5600);
    EXPECT_EQ(g_toolMode, MODE_NONE);
    EXPECT_TRUE(m_state.registerEnabled);
    OnImageVertexButton(m_state, 2, true);
    EXPECT_TRUE(m_state.vertexChecked[1]);
    EXPECT_FALSE(m_state.vertexChecked[0]);
}

TEST_F(ImagePlacement, OnePairMovesEveryCornerByTheSameVector) {
    Pair(1, 1500, 5500, 1530.5, 5480.25);
    EXPECT_TRUE(OnImagePlacementRegister(m_state));
    const double dE = 30.5, dN = -19.75;
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(g_bgImage.corners[k][0], m_before.corners[k][0] + dE) << k;
        EXPECT_DOUBLE_EQ(g_bgImage.corners[k][1], m_before.corners[k][1] + dN) << k;
    }
    // The picked picture point now lies on the typed coordinate.
    double u, v;
    MapGroundToImage(g_bgImage, 1530.5, 5480.25, u, v);
    EXPECT_NEAR(u, 0.25, 1e-12);
    EXPECT_NEAR(v, 0.5, 1e-12);
}

// Without a picked image point a one-pair move takes the picture's upper-left corner (its
// outer pixel edges), not the pixel below and beside it, to the typed point.
TEST_F(ImagePlacement, OnePairWithoutAPickMovesTheUpperLeftCornerOntoTheTypedPoint) {
    OnImageVertexButton(m_state, 1, true);
    OnImageRegisterEntry(m_state, "1030.5", "5980.25");
    ASSERT_EQ(g_bgImage.pairSet[0], 1);
    EXPECT_TRUE(OnImagePlacementRegister(m_state));
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][0], 1030.5);
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][1], 5980.25);
    EXPECT_DOUBLE_EQ(g_bgImage.corners[3][0], 3030.5);
    EXPECT_DOUBLE_EQ(g_bgImage.corners[3][1], 4980.25);
}

TEST_F(ImagePlacement, PickingImagePointOneAgainKeepsRegisteredPairTwo) {
    // Two pairs that scale the picture by 2 about its lower-left corner.
    Pair(1, 1000, 5000, 1000, 5000);
    Pair(2, 3000, 6000, 5000, 7000);
    const double pair2[2] = {g_bgImage.pairGround[1][0], g_bgImage.pairGround[1][1]};
    // Image point 1 picked again (same place) and its ground typed again.
    Pair(1, 1000, 5000, 1000, 5000);
    EXPECT_EQ(g_bgImage.pairGround[1][0], pair2[0]);
    EXPECT_EQ(g_bgImage.pairGround[1][1], pair2[1]);
    EXPECT_EQ(g_bgImage.pairSet[1], 1);
    ASSERT_TRUE(OnImagePlacementRegister(m_state));
    EXPECT_TRUE(RecordedMessages().empty());
    // Pair 2 as registered: 20 m per pixel from image (0, 0) on (1000, 5000). Two pairs
    // put the corners on the outer pixel edges, so UR is image point (200, 100).
    const double want[4][2] = {{1000, 7000}, {5000, 7000}, {1000, 5000}, {5000, 5000}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(g_bgImage.corners[k][0], want[k][0], 1e-9) << k;
        EXPECT_NEAR(g_bgImage.corners[k][1], want[k][1], 1e-9) << k;
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g_bgImage.pairSet[k], 0);
}

TEST_F(ImagePlacement, FourPairsSolveProjectivelyOrFallBackOrGoLeastSquares) {
    struct Case {
        const char* name;
        double ground[4][2];
        bool leastSquares;
        const char* message;
    };
    // Picked at the picture's current corners (image points 0/200 and 0/100).
    const double picks[4][2] = {{1000, 6000}, {3000, 6000}, {1000, 5000}, {3000, 5000}};
    const Case cases[] = {
        {"a trapezoid", {{100, 900}, {900, 900}, {0, 0}, {1000, 0}}, false, ""},
        {"three ground points on a line", {{0, 1000}, {2000, 1000}, {0, 0}, {1000, 1000}}, false,
         "座標を決定できません\n３点目までを使用します"},
        {"least squares", {{100, 900}, {900, 900}, {0, 0}, {1000, 0}}, true, ""},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int k = 1; k <= 4; ++k) Pair(k, picks[k - 1][0], picks[k - 1][1], c.ground[k - 1][0], c.ground[k - 1][1]);
        EXPECT_TRUE(m_state.leastSquaresEnabled) << c.name;
        m_state.leastSquares = c.leastSquares;
        ClearRecordedMessages();
        const bool done = OnImagePlacementRegister(m_state);
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(done) << c.name;
            EXPECT_TRUE(RecordedMessages().empty()) << c.name;
        } else {
            // Placed from the first three pairs after the message.
            EXPECT_TRUE(done) << c.name;
            EXPECT_DOUBLE_EQ(g_bgImage.corners[2][0], 0) << c.name;
            ASSERT_FALSE(RecordedMessages().empty()) << c.name;
            EXPECT_EQ(RecordedMessages()[0].text, c.message) << c.name;
        }
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 2; ++j) EXPECT_TRUE(std::isfinite(g_bgImage.corners[k][j])) << c.name;
        if (std::string(c.name) == "a trapezoid") {
            // The projective placement takes each picked corner onto its ground point.
            const double frac[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
            for (int k = 0; k < 4; ++k) {
                double u, v;
                MapGroundToImage(g_bgImage, c.ground[k][0], c.ground[k][1], u, v);
                EXPECT_NEAR(u, frac[k][0], 1e-6) << k;
                EXPECT_NEAR(v, frac[k][1], 1e-6) << k;
            }
        }
        if (c.leastSquares) {
            // A similarity keeps the picture a rectangle: both diagonals equal.
            const auto& q = g_bgImage.corners;
            EXPECT_NEAR(std::hypot(q[0][0] - q[3][0], q[0][1] - q[3][1]),
                        std::hypot(q[1][0] - q[2][0], q[1][1] - q[2][1]), 1e-6);
        }
        TearDown();
    }
}

// Four pairs of a true similarity registered, then the image point of pair 3 or 4 picked
// again elsewhere, so that its ground point no longer belongs to it: 登録 places the
// picture from pair 1 up to the first pair not set, the pairs the red frames show, and the
// corners are the true map's at the outer pixel edges. Similarities near 1e6 and near 0,
// turned by exactly 0, 90, 180, 270 degrees, a hair beside or anyhow, pixels of 1e-3 to
// 1e3 m, picks on the picture's corners or anywhere in its quarters, least squares on or
// off, the vertex button left down or released.
TEST_F(ImagePlacement, PairsAfterOnePickedAgainAreNotUsed) {
    std::mt19937 rng(10931);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double quarterTurn = std::acos(-1.0) / 2;
    const int32_t runs = testsupport::RandomCaseCount(16);
    for (int32_t run = 0; run < runs; ++run) {
        SetUp();
        const double scale = std::pow(10.0, uniform(-3, 3));
        const uint32_t turnKind = rng() % 3;
        const double angle = quarterTurn * (rng() % 4) + (turnKind == 0 ? 0 : turnKind == 1 ? 1e-12 : uniform(-1, 1));
        const double cs = std::cos(angle), sn = std::sin(angle);
        const double e0 = rng() % 2 ? uniform(-1.1e6, 1.1e6) : uniform(-10, 10);
        const double n0 = rng() % 2 ? uniform(-1.1e6, 1.1e6) : uniform(-10, 10);
        // Ground of image point (column, row) under the true map.
        const auto truth = [&](double column, double row, double& e, double& n) {
            e = e0 + scale * (cs * column - sn * row);
            n = n0 + scale * (sn * column + cs * row);
        };
        // The picture lies over east 1000..3000, north 5000..6000; pair k is picked in the
        // quarter of corner k (UL, UR, LL, LR), on the corner itself now and then.
        const double cornerE[4] = {1000, 3000, 1000, 3000}, cornerN[4] = {6000, 6000, 5000, 5000};
        const auto pickIn = [&](int k) {
            const bool onCorner = rng() % 4 == 0;
            g_bgImage.enteredPoint[0] = onCorner ? cornerE[k] : cornerE[k] + (k % 2 ? -1 : 1) * uniform(0, 900);
            g_bgImage.enteredPoint[1] = onCorner ? cornerN[k] : cornerN[k] + (k < 2 ? -1 : 1) * uniform(0, 450);
            ASSERT_TRUE(OnImagePlacementPick(m_state));
        };
        for (int k = 1; k <= 4; ++k) {
            OnImageVertexButton(m_state, k, true);
            pickIn(k - 1);
            double e, n;
            truth(g_bgImage.pairImage[k - 1][0], g_bgImage.pairImage[k - 1][1], e, n);
            OnImageRegisterEntry(m_state, FormatString("%.17g", e), FormatString("%.17g", n));
            ASSERT_EQ(g_bgImage.pairSet[k - 1], 1);
        }
        const int again = 3 + int(rng() % 2);
        OnImageVertexButton(m_state, again, true);
        pickIn(int(rng() % 4));
        if (rng() % 2) OnImageVertexButton(m_state, again, false);
        m_state.leastSquares = rng() % 2;
        SCOPED_TRACE(testing::Message() << "run " << run << ": scale " << scale << " angle " << angle << " at (" << e0
                                        << ", " << n0 << "), pair " << again << " picked again, least squares "
                                        << m_state.leastSquares);
        ClearRecordedMessages();
        ASSERT_TRUE(OnImagePlacementRegister(m_state));
        EXPECT_TRUE(RecordedMessages().empty());
        const double at[4][2] = {{0, 100}, {200, 100}, {0, 0}, {200, 0}};
        const double tolerance = 1e-6 * scale + 1e-8;
        for (int k = 0; k < 4; ++k) {
            double e, n;
            truth(at[k][0], at[k][1], e, n);
            EXPECT_NEAR(g_bgImage.corners[k][0], e, tolerance) << "corner " << k;
            EXPECT_NEAR(g_bgImage.corners[k][1], n, tolerance) << "corner " << k;
        }
        TearDown();
    }
}

// A pick just beyond the horizon of a perspective placement lies billions of pixels out;
// the image point shown is its whole pixels all the same, never a wrapped integer.
TEST_F(ImagePlacement, ImagePointsFarOutShowTheirWholePixels) {
    // The sides of the picture meet 111.1 m north of its top edge.
    const double trapezoid[4][2] = {{1900, 6000}, {2100, 6000}, {1000, 5000}, {3000, 5000}};
    std::memcpy(g_bgImage.corners, trapezoid, sizeof trapezoid);
    ComputeImageEdgeLengths(g_bgImage);
    SetupImageMapping(g_bgImage);
    ASSERT_NE(g_bgImage.mapping.projectiveKind, 0);
    OpenImagePlacementDialog(m_state);
    OnImageVertexButton(m_state, 1, true);
    g_viewCenterX = 6100;
    g_viewScale = 1;
    for (int32_t row = 300; row >= 280; --row) {  // north 6100 to 6120, across the horizon
        ASSERT_TRUE(ImagePlacementViewClick(400, row));
        const double column = g_bgImage.pairImage[0][0], imageRow = g_bgImage.pairImage[0][1];
        ASSERT_TRUE(std::isfinite(column) && std::isfinite(imageRow));
        double shown[2] = {NAN, NAN};
        ASSERT_EQ(std::sscanf(m_state.imageText.c_str(), "(%lf , %lf)", &shown[0], &shown[1]), 2) << m_state.imageText;
        EXPECT_EQ(shown[0], std::trunc(column)) << m_state.imageText;
        EXPECT_EQ(shown[1], std::trunc(imageRow)) << m_state.imageText;
    }
    // Whole pixels at the ends of an int and beyond, and a hair either side of nought.
    const struct {
        double column, row;
        const char* text;
    } cases[] = {{-0.5, 0.999, "(0 , 0)"},
                 {2147483647.5, -2147483648.5, "(2147483647 , -2147483648)"},
                 {2147483648.0, -2147483649.0, "(2147483648 , -2147483649)"},
                 {1.4e10, -1e-300, "(14000000000 , 0)"}};
    for (const auto& c : cases) {
        g_bgImage.pairImage[0][0] = c.column;
        g_bgImage.pairImage[0][1] = c.row;
        RefreshImagePlacementDialog(m_state);
        EXPECT_EQ(m_state.imageText, c.text);
    }
}

TEST_F(ImagePlacement, CoincidingImagePointsAreRefusedAndTheImageKept) {
    Pair(1, 1500, 5500, 0, 0);
    Pair(2, 1500, 5500, 100, 100);
    const ImageSlot before = g_bgImage;
    EXPECT_FALSE(OnImagePlacementRegister(m_state));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(SameBits(before, g_bgImage));
}

TEST_F(ImagePlacement, CancelRestoresTheRecordBitForBit) {
    Pair(1, 1000, 5000, 0, 0);
    Pair(2, 3000, 6000, 500, 250);
    OnImageVertexButton(m_state, 3, true);
    Click(1500, 5500);
    OnImagePlacementReset(m_state);
    EXPECT_EQ(g_bgImage.positionKnown, 0);
    Pair(1, 1200, 5200, 9, 9);
    OnImagePlacementCancel(m_state);
    EXPECT_TRUE(SameBits(m_before, g_bgImage));
}

TEST_F(ImagePlacement, CancelAfterThePictureWasReplacedKeepsTheNewPicture) {
    Pair(1, 1000, 5000, 0, 0);
    uint8_t other[16] = {};
    g_bgImage.pixels = other;
    g_bgImage.width = 2;
    OnImagePlacementCancel(m_state);
    EXPECT_EQ(g_bgImage.pixels, other);
    EXPECT_EQ(g_bgImage.width, 2);
    EXPECT_EQ(g_bgImage.currentVertex, 0);
    g_bgImage.pixels = nullptr;
}

TEST_F(ImagePlacement, EnterInAnEditRegistersThatValueWithThePreviousOther) {
    Pair(1, 1000, 5000, 0, 0);
    Pair(2, 3000, 6000, 500, 250);
    OnImageVertexButton(m_state, 3, true);
    const double northBefore = g_bgImage.pairGround[2][1];
    Click(1000, 6000);
    m_state.enterPressed = true;
    EXPECT_TRUE(OnImageKillFocusEast(m_state, "  123.5"));
    EXPECT_EQ(g_bgImage.pairSet[2], 1);
    EXPECT_EQ(g_bgImage.pairGround[2][0], 123.5);
    EXPECT_EQ(g_bgImage.pairGround[2][1], northBefore);
    EXPECT_EQ(m_state.eastText, "   123.500");
    // Not a number: the entry keeps its value.
    m_state.enterPressed = false;
    EXPECT_FALSE(OnImageKillFocusNorth(m_state, "abc"));
    EXPECT_EQ(g_bgImage.enteredPoint[1], 6000);
}

// A ground coordinate typed finer than a millimetre reaches the pair whole, however the
// edits are left: a click on 座標登録 leaves the edit typed in last first, and the button
// then reads both edits as leaving them wrote them. Values near 0 and near 1e6, on and a
// hair (1e-15 to 1e-3 m) beside the millimetre and its half, typed with 0 to 9 decimals or
// in all their digits; the C library's reading of the typed text the witness. Passing the
// focus through an edit again changes nothing either.
TEST_F(ImagePlacement, TypedGroundDigitsReachThePairWhole) {
    std::mt19937_64 rng(10990);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double bases[] = {0, -12345.6789, 123.4565, 1e6, -1e6, 1.1e6, 987654.321};
    const double hairs[] = {0, 1e-15, -1e-12, 1e-9, -1e-6, 4e-4, 5e-4, -5e-4, 1e-3};
    const auto draw = [&]() {
        double v = bases[rng() % std::size(bases)] + hairs[rng() % std::size(hairs)];
        if (rng() % 3 == 0) v += uniform(-1000, 1000);
        const uint32_t decimals = uint32_t(rng() % 11);  // 10: all the digits
        return decimals == 10 ? FormatString("%.17g", v) : FormatString(" %.*f", int(decimals), v);
    };
    Pair(1, 1000, 5000, 0, 0);
    const int32_t runs = testsupport::RandomCaseCount(48);
    for (int32_t run = 0; run < runs; ++run) {
        const std::string east = draw(), north = draw();
        const bool northFirst = rng() % 2, passAgain = rng() % 2;
        SCOPED_TRACE(testing::Message() << "run " << run << ": Y '" << east << "' X '" << north << "'"
                                        << (northFirst ? " X first" : "") << (passAgain ? " passed again" : ""));
        OnImageVertexButton(m_state, 2, true);
        Click(3000, 6000);
        // The edit typed in first is left for the other; the button leaves the second.
        if (northFirst) {
            OnImageKillFocusNorth(m_state, north);
            OnImageKillFocusEast(m_state, east);
        } else {
            OnImageKillFocusEast(m_state, east);
            OnImageKillFocusNorth(m_state, north);
        }
        if (passAgain) {
            OnImageKillFocusEast(m_state, m_state.eastText);
            OnImageKillFocusNorth(m_state, m_state.northText);
        }
        OnImageRegisterEntry(m_state, m_state.eastText, m_state.northText);
        ASSERT_EQ(g_bgImage.pairSet[1], 1);
        EXPECT_EQ(g_bgImage.pairGround[1][0], std::strtod(east.c_str(), nullptr));
        EXPECT_EQ(g_bgImage.pairGround[1][1], std::strtod(north.c_str(), nullptr));
    }
    EXPECT_TRUE(RecordedMessages().empty());
}

// A ground edit that holds no number registers nothing, by Enter or by 座標登録: the user
// is told, the pairs stay as they were and the vertex stays picked for another try; the
// value typed next registers.
TEST_F(ImagePlacement, GroundEditsThatHoldNoNumberRegisterNothing) {
    Pair(1, 1000, 5000, 0, 0);
    std::vector<std::string> bad = testsupport::AllBadNumberFields();
    for (const char* more : {"1,234.5", "\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93" /* full-width 123 */, "12 m"})
        bad.push_back(more);
    for (const std::string& more : testsupport::LongTextsThatAreNoNumbers()) bad.push_back(more);
    for (const std::string& text : bad) {
        for (int how = 0; how < 4; ++how) {  // Enter in Y, Enter in X, 登録 with a bad Y, with a bad X
            SCOPED_TRACE(testing::Message() << "'" << text << "' way " << how);
            OnImageVertexButton(m_state, 2, true);
            Click(3000, 6000);
            const ImageSlot before = g_bgImage;
            ClearRecordedMessages();
            if (how < 2) {
                m_state.enterPressed = true;
                EXPECT_FALSE(how == 0 ? OnImageKillFocusEast(m_state, text) : OnImageKillFocusNorth(m_state, text));
                m_state.enterPressed = false;
            } else {
                OnImageRegisterEntry(m_state, how == 2 ? text : "500", how == 3 ? text : "250");
            }
            EXPECT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(g_bgImage.pairSet[1], before.pairSet[1]);
            EXPECT_EQ(std::memcmp(g_bgImage.pairGround, before.pairGround, sizeof before.pairGround), 0);
            EXPECT_EQ(g_bgImage.currentVertex, 2);
            EXPECT_EQ(g_toolMode, MODE_BG_IMAGE_POSITION);
            OnImageVertexButton(m_state, 2, false);
        }
    }
    OnImageVertexButton(m_state, 2, true);
    Click(3000, 6000);
    ClearRecordedMessages();
    OnImageRegisterEntry(m_state, " 500 ", "250.5");
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_bgImage.pairSet[1], 1);
    EXPECT_EQ(g_bgImage.pairGround[1][0], 500);
    EXPECT_EQ(g_bgImage.pairGround[1][1], 250.5);
}

TEST_F(ImagePlacement, RegisteringCentresAnEmptyViewAndWritesThePlacementFiles) {
    ScratchDir dir;
    g_bgImagePath = (dir / "map.bmp").string();
    Pair(1, 1500, 5500, 1600, 5500);
    ASSERT_TRUE(OnImagePlacementRegister(m_state));
    // Midpoint of UL and LR, 1.2 times the left edge.
    EXPECT_DOUBLE_EQ(g_extentCenterY, 2100);
    EXPECT_DOUBLE_EQ(g_extentCenterX, 5500);
    EXPECT_DOUBLE_EQ(g_extentSize, 1200);
    EXPECT_TRUE(std::filesystem::exists(dir / "map.MPI"));
    EXPECT_TRUE(std::filesystem::exists(dir / "map.BPW"));
}

// Placement files that cannot be written are told by name: the picture is placed for this
// session, but a later load would not find it there. A folder that is gone (its name in
// double-byte characters, shown as it reads), a world file's name taken by a folder.
TEST_F(ImagePlacement, PlacementFilesNotWrittenAreTold) {
    ScratchDir dir;
    const std::string gone = (dir / "測量図").string();
    std::filesystem::create_directories(dir / "map.BPW" / "keep");
    const struct {
        std::string image;
        std::string told;  // UTF-8
    } cases[] = {{gone + "/map.bmp", (dir / "測量図" / "map.MPI").string()},
                 {(dir / "map.bmp").string(), (dir / "map.BPW").string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        SetUp();
        g_bgImagePath = c.image;
        Pair(1, 1500, 5500, 1600, 5500);
        ClearRecordedMessages();
        ASSERT_TRUE(OnImagePlacementRegister(m_state));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "位置情報ファイルを保存できません。\n" + c.told);
        EXPECT_DOUBLE_EQ(g_bgImage.corners[0][0], 1100);  // moved 100 m east all the same
        TearDown();
    }
}

class RecordingCanvas : public OverlayCanvas {
public:
    void SetPen(uint32_t c) override { pen = c; }
    void Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) override { ellipses.push_back({l, t, r, b}); }
    void MoveTo(int32_t x, int32_t y) override { lines.push_back({x, y, 0, 0}); }
    void LineTo(int32_t x, int32_t y) override {
        lines.back()[2] = x;
        lines.back()[3] = y;
    }
    void Text(int32_t, int32_t, const std::string&) override {}
    uint32_t pen = 0;
    std::vector<std::array<int32_t, 4>> ellipses, lines;
};

TEST_F(ImagePlacement, MarksJoinEachRegisteredImagePointToItsGroundPoint) {
    Pair(1, 1500, 5500, 1600, 5600);
    OnImageVertexButton(m_state, 2, true);
    Click(2000, 5500);
    RecordingCanvas canvas;
    DrawImageCornerMarks(canvas);
    EXPECT_EQ(canvas.pen, 0xFFFF80u);
    // The entered point of the pick (r 4) and pair 1's image point (r 2).
    ASSERT_EQ(canvas.ellipses.size(), 2u);
    EXPECT_EQ(canvas.ellipses[0], (std::array<int32_t, 4>{396, 296, 405, 305}));
    EXPECT_EQ(canvas.ellipses[1], (std::array<int32_t, 4>{298, 298, 303, 303}));
    ASSERT_EQ(canvas.lines.size(), 1u);
    EXPECT_EQ(canvas.lines[0], (std::array<int32_t, 4>{300, 300, 320, 280}));
}

}  // namespace
