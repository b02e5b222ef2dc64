// The bird's-eye view: camera commands, the camera and its projection, the band texture,
// and whole pictures of a terrain whose every pixel can be worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/appended_points.h"
#include "image/image_mapping.h"
#include "image/image_slot.h"
#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "png_support.h"
#include "raster_fixture.h"
#include "shell/frame_timer.h"
#include "shell/status_text.h"
#include "view/band_texture.h"
#include "view/birds_eye_camera.h"
#include "view/birds_eye_projection.h"
#include "shell/tool_windows.h"
#include "view/color_band_edit.h"
#include "view/color_band_gizmo.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/triangle_pass.h"
#include "view/view_input.h"
#include "view/view_painter.h"
#include "view/view_state.h"
#include "view/view_transform.h"
#include "../support/convex_hull.h"
#include "../support/random_count.h"
#include "../support/survey_data.h"
#include "../support/hair_offsets.h"
#include "random_slope_faces.h"

namespace fs = std::filesystem;

namespace {

class BirdsEyeTest : public RasterTest {
protected:
    void SetUp() override {
        InitDataModel();
        Open(320, 240);
        // The data's extent is view state, which the data model's reset leaves as the last
        // test had it; the water plane is drawn about it.
        SetStartViewDefaults();
        g_viewCenterX = g_viewCenterY = 0;
        g_viewScale = 1;
        g_birdsEyeOn = 1;
        g_birdsEyeAzimuth = 0;
        g_birdsEyeTilt = -0.2;
        g_birdsEyeRoll = 0;
        g_heightScale = 1;
        g_rotationAxis = 0;
        g_targetZ = 0;
        g_focalLength = g_bufferMaxX;
        g_redrawMask = 0;
        g_colorBandOn = 0;
        g_showTin = 0;
        g_showPoints = 0;
        g_depthOrderPoints = 0;
        InstallTrianglePass();
        SetFrameTimerHandler([this](int id) { m_frameTimers.push_back(id); });
    }
    void TearDown() override {
        SetFrameTimerHandler(nullptr);
        SetHeadlessKeyDown(key::kAlt, false);
        FreeBandTexture();
        FreeTriangleRasterBlocks();
        ReleaseDataModel();
        RasterTest::TearDown();
    }

    static int32_t AddPoint(double x, double y, double z) { return testsupport::AppendPoint(x, y, z); }

    // The grid TIN builder over the points inside the ring `outline`.
    static void BuildTin(const std::vector<int32_t>& outline) {
        g_outline.Reset();
        for (int32_t v : outline) {
            g_outline.Append(v);
            WritePoints()[v].flags |= kPointFlagOutline;
        }
        g_outline.Close();
        if (4 * g_pointCount > g_tinEdgeCapacity) {
            g_tinEdgeCapacity = 4 * g_pointCount + 100;
            GrowTinEdgeBlock(g_tinEdgeCapacity);
        }
        OrientPolygonClockwise(g_outline);
        MarkPointsOutsideOutline(g_outline);
        BuildTinGrid();
        ClearRecordedMessages();
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
        for (int32_t v : outline) WritePoints()[v].flags &= ~kPointFlagOutline;
    }

    // The boundary of an n x n grid of points numbered row by row from 1.
    static std::vector<int32_t> GridRing(int n) {
        std::vector<int32_t> ring;
        auto node = [n](int r, int c) { return r * n + c + 1; };
        for (int c = 0; c < n; ++c) ring.push_back(node(0, c));
        for (int r = 1; r < n; ++r) ring.push_back(node(r, n - 1));
        for (int c = n - 2; c >= 0; --c) ring.push_back(node(n - 1, c));
        for (int r = n - 2; r >= 1; --r) ring.push_back(node(r, 0));
        return ring;
    }

    // One full repaint of the view into the buffer; true when the triangle pass drew.
    static bool Paint() {
        g_redrawMask = -1;
        g_rasterStatus = 0;
        return PaintView(nullptr) == 1 && g_rasterStatus == 0;
    }

    std::vector<int> m_frameTimers;
};

// ---- commands ----

TEST_F(BirdsEyeTest, RotationStepsReturnAndTheResetRestoresTheStartCamera) {
    g_birdsEyeAzimuth = 0.3;
    for (int i = 0; i < 4; ++i) OnRotateRight();
    EXPECT_NEAR(g_birdsEyeAzimuth, 0.3 + 4 * 0.174533, 1e-12);
    for (int i = 0; i < 4; ++i) OnRotateLeft();
    EXPECT_NEAR(g_birdsEyeAzimuth, 0.3, 1e-12);
    OnTiltDown();
    EXPECT_NEAR(g_birdsEyeTilt, -0.2 - 0.0872665, 1e-12);
    OnTiltUp();
    OnTiltUp();
    EXPECT_NEAR(g_birdsEyeTilt, -0.2 + 0.0872665, 1e-12);
    EXPECT_EQ(g_redrawMask, -1);

    g_viewScale = 3;
    g_viewCenterX = 5;
    g_viewCenterY = 6;
    g_heightScale = 4;
    g_birdsEyeRoll = 0.2;
    OnResetBirdsEye();
    EXPECT_EQ(g_birdsEyeAzimuth, 0);
    EXPECT_EQ(g_birdsEyeTilt, -0.2);
    EXPECT_EQ(g_birdsEyeRoll, 0);
    EXPECT_EQ(g_heightScale, 1);
    EXPECT_EQ(g_viewScale, 3);
    EXPECT_EQ(g_viewCenterX, 5);
    EXPECT_EQ(g_viewCenterY, 6);
}

TEST_F(BirdsEyeTest, TheSwitchNeedsDataAndTheStepsTheBirdsEyeView) {
    g_birdsEyeOn = 0;
    EXPECT_FALSE(CanToggleBirdsEye());
    EXPECT_FALSE(CanSteerBirdsEye());
    AddPoint(1, 2, 3);
    EXPECT_TRUE(CanToggleBirdsEye());
    OnToggleBirdsEye();
    EXPECT_EQ(g_birdsEyeOn, 1);
    EXPECT_TRUE(CanSteerBirdsEye());
    OnToggleBirdsEye();
    EXPECT_EQ(g_birdsEyeOn, 0);
    // The exaggeration box follows each switch.
    EXPECT_EQ(m_frameTimers, (std::vector<int>{353, 353}));
}

TEST_F(BirdsEyeTest, TheWheelStepsTheExaggerationWithinItsLimits) {
    struct Case {
        double from;
        int delta;
        double want;
    };
    const Case cases[] = {{1.95, 120, 2.05}, {0.15, -120, 0.1}, {0.1, -120, 0.1}, {2.0, 120, 2.3},
                          {9.8, 120, 10.3},  {10, 120, 11},     {49.5, 120, 50},  {1.0, 0, 1.0}};
    for (const Case& c : cases) {
        g_heightScale = c.from;
        WheelExaggeration(c.delta);
        EXPECT_NEAR(g_heightScale, c.want, 1e-12) << c.from << " " << c.delta;
    }
    g_heightScale = 2.05;
    EXPECT_EQ(ExaggerationStatusText(), "高さ倍率 [ 2.0]");
    g_heightScale = 1.0;
    WheelExaggeration(120);
    EXPECT_EQ(StatusText(), "高さ倍率 [ 1.1]");
    EXPECT_EQ(m_frameTimers.back(), 353);
    // Only in the bird's-eye view.
    g_birdsEyeOn = 0;
    EXPECT_FALSE(WheelExaggeration(120));

    g_birdsEyeOn = 1;
    g_heightScale = 3;
    EXPECT_FALSE(ResetExaggeration(false));
    EXPECT_TRUE(ResetExaggeration(true));
    EXPECT_EQ(g_heightScale, 1.0);
    EXPECT_FALSE(ResetExaggeration(true));
}

TEST_F(BirdsEyeTest, DragsTurnTiltAndRollByTheWindowWidth) {
    const double w = g_bufferMaxX;
    EXPECT_TRUE(DragBirdsEyeCamera(g_bufferMaxX, g_bufferMaxX, true, false, false));
    EXPECT_NEAR(g_birdsEyeAzimuth, M_PI, 1e-12);
    EXPECT_NEAR(g_birdsEyeTilt, -0.2 + M_PI / 2, 1e-12);
    EXPECT_TRUE(DragBirdsEyeCamera(-10, 0, false, true, false));
    EXPECT_NEAR(g_birdsEyeAzimuth, M_PI - 10 * M_PI / w, 1e-12);
    EXPECT_TRUE(DragBirdsEyeCamera(20, 0, false, false, true));
    EXPECT_NEAR(g_birdsEyeRoll, 20 * M_PI / w, 1e-12);
    EXPECT_FALSE(DragBirdsEyeCamera(20, 0, false, false, false));
    g_birdsEyeOn = 0;
    EXPECT_FALSE(DragBirdsEyeCamera(20, 5, true, false, false));
    EXPECT_FALSE(DragBirdsEyeCamera(20, 5, false, true, false));
}

// ---- the camera ----

TEST_F(BirdsEyeTest, TheCameraWrapsTheAzimuthAndLimitsTheTilt) {
    struct Case {
        double azimuth, tilt, wantAzimuth, wantTilt;
    };
    const Case cases[] = {{3.5, 1.0, 3.5 - 2 * M_PI, 0.5},
                          {-3.5, -2.0, -3.5 + 2 * M_PI, -M_PI / 2},
                          {1.0, -0.3, 1.0, -0.3}};
    for (const Case& c : cases) {
        g_birdsEyeAzimuth = c.azimuth;
        g_birdsEyeTilt = c.tilt;
        BuildBirdsEyeCamera();
        EXPECT_NEAR(g_birdsEyeAzimuth, c.wantAzimuth, 1e-12);
        EXPECT_NEAR(g_birdsEyeTilt, c.wantTilt, 1e-12);
    }
}

TEST_F(BirdsEyeTest, TheFieldOfViewIs45DegreesForAWideWindowAndAtMost60) {
    g_focalLength = g_bufferMaxX;
    BuildBirdsEyeCamera();
    EXPECT_DOUBLE_EQ(g_fieldOfView, 45);
    EXPECT_DOUBLE_EQ(g_halfWidth, 0.5 * std::tan(M_PI / 4));
    EXPECT_DOUBLE_EQ(g_projScale, (g_bufferMaxX + 1) / g_halfWidth * 0.5);
    EXPECT_DOUBLE_EQ(g_focalLength, 1.5 * g_bufferMaxX);
    g_bufferMaxX = 100;
    g_bufferMaxY = 400;
    g_focalLength = 100;
    BuildBirdsEyeCamera();
    EXPECT_DOUBLE_EQ(g_fieldOfView, 60);
}

TEST_F(BirdsEyeTest, ExaggerationTwoShowsTenMetresAsTwenty) {
    AddPoint(0, 0, 50);  // the target
    const int32_t up10 = AddPoint(0, 0, 60);
    const int32_t up20 = AddPoint(0, 0, 70);
    const int32_t aside = AddPoint(30, -40, 60);
    const int32_t aside20 = AddPoint(30, -40, 70);
    g_viewScale = 2;
    g_birdsEyeTilt = -0.5;
    g_birdsEyeAzimuth = 0.7;

    g_heightScale = 2;
    ProjectAllData(0);
    EXPECT_EQ(g_targetZ, 50);
    // The target lies on the view axis, the view's width in metres ahead.
    const double w = g_bufferMaxX / g_viewScale;
    const double* m = g_cameraMatrix;
    const double depth = m[6] * (0 - g_eyeY) + m[7] * (50 - g_eyeZ) + m[8] * (0 - g_eyeX);
    EXPECT_NEAR(depth, w, 1e-9);
    const RandomPoint twice10 = g_points[up10], twiceAside = g_points[aside];

    g_heightScale = 1;
    ProjectAllData(0);
    EXPECT_EQ(twice10.screenX, g_points[up20].screenX);
    EXPECT_EQ(twice10.screenY, g_points[up20].screenY);
    EXPECT_EQ(twiceAside.screenX, g_points[aside20].screenX);
    EXPECT_EQ(twiceAside.screenY, g_points[aside20].screenY);
    EXPECT_GT(twice10.screenY, 0);  // above the target on the screen
}

TEST_F(BirdsEyeTest, TheTargetIsTheNearestPointUnlessAltIsHeld) {
    AddPoint(10, 0, 7);
    AddPoint(0, 10, 8);  // as near: the first one counts
    AddPoint(50, 50, 9);
    BuildBirdsEyeCamera();
    EXPECT_EQ(g_targetZ, 7);
    g_viewCenterX = g_viewCenterY = 49;
    SetHeadlessKeyDown(key::kAlt, true);
    BuildBirdsEyeCamera();
    EXPECT_EQ(g_targetZ, 7);
    SetHeadlessKeyDown(key::kAlt, false);
    BuildBirdsEyeCamera();
    EXPECT_EQ(g_targetZ, 9);
}

// A large survey is looked at in parts: still the first of the nearest points, and none
// after the end marker.
TEST_F(BirdsEyeTest, TheTargetOfALargeSurveyIsItsFirstNearestPointBeforeTheEndMarker) {
    constexpr int32_t kCount = 300000;
    ASSERT_EQ(EnsurePointCapacity(kCount + 1), 0);
    for (int32_t i = 1; i <= kCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        p = RandomPoint{};
        p.x = 1000 + i % 1000;
        p.y = 1000 + i / 1000;
        p.z = 0;
    }
    g_pointCount = kCount;
    SetPointEndMarker();
    g_pointsPresent = -1;
    g_viewCenterX = g_viewCenterY = 0;
    // Twins as near as can be, in two parts and within one part; a point a hair farther in
    // the first part; one not a number nearer still.
    auto put = [](int32_t i, double x, double y, double z) {
        WritePoints()[i].x = x;
        WritePoints()[i].y = y;
        WritePoints()[i].z = z;
    };
    put(150001, 3, 4, 111);
    put(150002, 4, 3, 112);
    put(290000, -3, -4, 222);
    put(20000, 3, 4 + 1e-12, 333);
    put(10, 0, 0, NAN);
    BuildBirdsEyeCamera();
    EXPECT_EQ(g_targetZ, 111);
    WritePoints()[150001].hidden = -1;  // an end marker before the twins
    BuildBirdsEyeCamera();
    EXPECT_EQ(g_targetZ, 333);
    WritePoints()[150001].hidden = 0;
    put(150001, 1000, 1000, 0);
    BuildBirdsEyeCamera();
    EXPECT_EQ(g_targetZ, 112);
}

TEST_F(BirdsEyeTest, APointOnTheNearPlaneIsOffScreen) {
    AddPoint(0, 0, 0);
    const int32_t on = AddPoint(-100, 3, 1);
    const int32_t beyond = AddPoint(-90, 3, 1);
    BuildBirdsEyeCamera();
    // Move the near plane onto the first point's depth.
    const double* m = g_cameraMatrix;
    const RandomPoint& p = g_points[on];
    g_nearPlane = m[6] * (p.y - g_eyeY) + m[7] * (p.z - g_eyeZ) + m[8] * (p.x - g_eyeX);
    ASSERT_GT(g_nearPlane, 0);
    ProjectRecordsBirdsEye();
    EXPECT_EQ(g_points[on].hidden, 1);
    EXPECT_EQ(g_points[on].multiUse, 0);
    EXPECT_EQ(g_points[beyond].hidden, 0);
    EXPECT_EQ(g_points[beyond].multiUse, 10);  // 35 near-plane lengths over the depth, at most 10
}

// A camera that looks straight along the north axis from (1e6, 1e6, 1e6): a point's column
// is 1000 x east / north, its row 1000 x up / north, halves away from zero, its marker
// 3500 / north (at most 10). The cases repeat over a survey large enough to be projected
// on several threads, so that each lands in every part and on the parts' bounds.
TEST_F(BirdsEyeTest, PointsLandOnTheirPixelsAtHalvesTheLimitsAndTheNearPlane) {
    struct Case {
        double north, east, up;  // from the eye
        int8_t hidden;
        int32_t column, row, marker;
    };
    constexpr int32_t kOld = 777;  // the offsets before: a point not in front keeps them
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1000, 2.5, -2.5, 0, 3, -3, 3},
        {1000, 2.5 - 1e-9, -2.5 + 1e-9, 0, 2, -2, 3},
        {1000, 1.5 + 1e-9, -0.5 - 1e-9, 0, 2, -1, 3},
        {1000, 8388607, -8388608, 0, 8388607, -8388608, 3},
        {1000, 8388607.5, 0, 1, 8388608, 0, 3},    // past the last offset: held there
        {1000, 0, -8388608.5, 1, 0, -8388608, 3},
        {100, 5, 5, 1, kOld, kOld, 0},  // on the near plane
        {100 + 2.4e-10, 0, 0, 0, 0, 0, 10},  // a hair beyond it (two steps of a double at 1e6)
        {100.001, 0, 0, 0, 0, 0, 10},
        {350, 0, 0, 0, 0, 0, 10},
        {3500, 0, 0, 0, 0, 0, 1},
        {3500.001, 0, 0, 0, 0, 0, 0},
        {3499.999, 0, 0, 0, 0, 0, 1},
        {-1000, 5, 5, 1, kOld, kOld, 0},  // behind the eye
        {nan, 5, 5, 1, kOld, kOld, 0},
        {1000, nan, 2.5, 1, kOld, kOld, 0},  // its depth is not a number either
        {1.5e6, 2.25e6, -0.75e6, 0, 1500, -500, 0},
    };
    constexpr int32_t kCount = 120000;
    ASSERT_EQ(EnsurePointCapacity(kCount + 1), 0);
    for (int32_t i = 1; i <= kCount; ++i) {
        const Case& c = cases[i % std::size(cases)];
        RandomPoint& p = WritePoints()[i];
        p = RandomPoint{};
        p.x = 1e6 + c.north;
        p.y = 1e6 + c.east;
        p.z = 1e6 + c.up;
        p.screenX = p.screenY = kOld;
        p.multiUse = 55;
    }
    g_pointCount = kCount;
    SetPointEndMarker();
    g_pointsPresent = -1;
    BuildBirdsEyeCamera();
    const double straight[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(straight, straight + 9, g_birdsEyeMatrix);
    g_eyeX = g_eyeY = g_eyeZ = 1e6;
    g_nearPlane = 100;
    g_focalLength = 1000;
    ProjectRecordsBirdsEye();
    for (int32_t i = 1; i <= kCount; ++i) {
        const Case& c = cases[i % std::size(cases)];
        const RandomPoint& p = g_points[i];
        ASSERT_EQ(p.hidden, c.hidden) << i;
        ASSERT_EQ(p.screenX, c.column) << i;
        ASSERT_EQ(p.screenY, c.row) << i;
        ASSERT_EQ(p.multiUse, c.marker) << i;
    }
}

TEST_F(BirdsEyeTest, TriangleCornersLandWhereTheirPointsAre) {
    for (double x : {-60.0, 0.0, 45.0})
        for (double y : {-80.0, 10.0, 70.0}) AddPoint(x, y, x * 0.3 - y * 0.1);
    g_viewScale = 2;
    g_birdsEyeTilt = -0.6;
    g_birdsEyeAzimuth = -0.4;
    g_heightScale = 3;
    ProjectAllData(0);
    ASSERT_GE(InitTriangleRaster(std::atan(g_bufferMaxX / g_focalLength) * 180 / M_PI,
                                 g_bufferMaxX + 1, g_bufferMaxY + 1),
              0);
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        ASSERT_EQ(g_points[i].hidden, 0);
        RasterVertex v{};
        v.x = g_points[i].y;
        v.y = g_points[i].z;
        v.z = g_points[i].x;
        ProjectTriangle3D(&v, nullptr, nullptr);
        ComputeVertexOutcode(v);
        // The triangles' frame is one pixel wider than the points' (its centre half a pixel
        // further on, its scale 1 / 319 larger): they agree within two pixels.
        EXPECT_NEAR(g_projScale * v.px + g_projCenterX, g_viewportCenterX + g_points[i].screenX,
                    2.5);
        EXPECT_NEAR(g_projScale * v.py + g_projCenterY, g_viewportCenterY + g_points[i].screenY,
                    2.5);
    }
}

// ---- band texture ----

uint32_t Texel(int32_t row, int32_t column) { return g_bandTexture[row * 256 + column]; }

uint32_t Times(uint32_t c, double f) {
    uint32_t out = 0;
    for (int s = 0; s <= 16; s += 8) out |= static_cast<uint32_t>(((c >> s) & 0xFF) * f) << s;
    return out;
}

TEST_F(BirdsEyeTest, StripedBandsFillTwelveRowsPerColour) {
    for (int k = 0; k < 20; ++k)
        g_colorBandParams.stripeColours[k] = 0x010000 * (k + 1) + 0x000203 * k;
    BuildElevationPalette();
    ASSERT_NE(g_bandTexture, nullptr);
    for (int32_t r = 0; r < 240; ++r) {
        const uint32_t want = static_cast<uint32_t>(g_colorBandParams.stripeColours[r / 12]);
        ASSERT_EQ(Texel(r, 0), want) << r;
        ASSERT_EQ(Texel(r, 255), want) << r;
    }
    EXPECT_EQ(Texel(120, 0), static_cast<uint32_t>(g_colorBandParams.stripeColours[10]));  // c111
    EXPECT_EQ(Texel(119, 0), static_cast<uint32_t>(g_colorBandParams.stripeColours[9]));   // c110
    EXPECT_EQ(g_bandTextureSlot.width, 256);
    EXPECT_EQ(g_bandTextureSlot.stride, 1024);
    EXPECT_EQ(g_bandTextureSlot.loaded, 1);
}

TEST_F(BirdsEyeTest, TheGradientRunsFromEachHalfsStartToItsEnd) {
    ColorBandParams& p = g_colorBandParams;
    p.mode = 1;
    p.gradientColours[0] = 0x0000FF;
    p.gradientColours[1] = 0xD2D2FF;
    p.gradientColours[2] = 0xFFD97E;
    p.gradientColours[3] = 0xFF0080;
    BuildElevationPalette();
    EXPECT_EQ(Texel(0, 0), 0x0000FFu);
    EXPECT_EQ(Texel(119, 0), 0xD2D2FFu);
    EXPECT_EQ(Texel(120, 0), 0xFFD97Eu);
    EXPECT_EQ(Texel(239, 0), 0xFF0080u);
    // Row 60 of the lower half: each byte trunc(start + (end - start) x 60 / 119).
    const uint32_t r = static_cast<uint32_t>(0 + (0xD2 - 0) * 60.0 / 119);
    const uint32_t b = 0xFF;
    EXPECT_EQ(Texel(60, 0), r << 16 | r << 8 | b);
    // Decreasing bytes are truncated too (0xD9 down to 0x00 in the upper half's green).
    const uint32_t g = static_cast<uint32_t>(0xD9 + (0x00 - 0xD9) * 1.0 / 119);
    EXPECT_EQ((Texel(121, 0) >> 8) & 0xFF, g);
}

TEST_F(BirdsEyeTest, ShadeColumnsDarkenToThirtyAndTwentyPercent) {
    g_colorBandParams.stripeColours[0] = 0xC86432;
    BuildElevationPalette();
    EXPECT_EQ(Texel(5, 63), Times(0xC86432, 0.3));
    EXPECT_EQ(Texel(5, 64), Times(0xC86432, 0.2));
    EXPECT_EQ(Texel(5, 1), Times(0xC86432, 62 / 90.0 + 0.3));
    EXPECT_EQ(Texel(5, 65), 0xC86432u);
}

TEST_F(BirdsEyeTest, SlopeBandsAndTheBirdsEyeColouringModes) {
    ColorBandParams& p = g_colorBandParams;
    p.mode = 3;
    BuildElevationPalette();
    for (int32_t r = 0; r < 240; ++r)
        ASSERT_EQ(Texel(r, 0), static_cast<uint32_t>(p.slopeColours[r / 24])) << r;
    p.twoColourSlope = 1;
    BuildElevationPalette();
    EXPECT_EQ(Texel(0, 0), static_cast<uint32_t>(p.slopeColours[10]));
    EXPECT_EQ(Texel(239, 0), static_cast<uint32_t>(p.slopeColours[11]));
    // The bird's-eye colouring leaves the rows as they were.
    p.mode = 2;
    BuildElevationPalette();
    EXPECT_EQ(Texel(239, 0), static_cast<uint32_t>(p.slopeColours[11]));
}

// ---- band values and shading ----

TEST_F(BirdsEyeTest, BandValuesPutTheCentreOnTheFirstRowOfTheUpperHalf) {
    ColorBandParams& p = g_colorBandParams;
    p.centre = 100;
    p.highest = 120;
    p.lowest = 80;
    struct Case {
        double z;
        float want;
        int row;
    };
    const Case cases[] = {{100, 119.501f, 120}, {99.99999, 119.499f, 119}, {120, 239.4f, 239},
                          {80, 0.0f, 0},        {130, 239.4f, 239},        {50, 0.0f, 0},
                          {110, 179.501f, 180}};
    for (const Case& c : cases) {
        const float v = BandValue(0, 0, c.z);
        EXPECT_NEAR(v, c.want, 1e-3) << c.z;
        EXPECT_EQ(static_cast<int>(std::nearbyint(v)), c.row) << c.z;
    }
    // A band range of zero gives the factor 0.
    p.highest = p.centre;
    EXPECT_NEAR(BandValue(0, 0, 150), 119.501f, 1e-4);
    // An inclined reference measures from the plane: a point on it is at the centre.
    p.highest = 120;
    p.refInclined = 1;
    p.refX = 10;
    p.refY = 20;
    p.refH = 100;
    p.refDirection = 0;
    p.refInclination = 10;
    const double rise = 30 * std::tan(10 * M_PI / 180);  // 30 m north of the point
    EXPECT_NEAR(BandValue(40, 20, 100 + rise), 119.501f, 1e-3);
    EXPECT_LT(BandValue(40, 20, 100), 119.5f);
}

// Limits typed the wrong way round (the lowest above the highest) span the same
// elevations: the colours rise with the ground from the lower limit to the upper, and the
// boundary labels with them, as with the limits in order. Judged by the band's closed
// form, at the limits, the centre and a hair beside each.
TEST_F(BirdsEyeTest, ReversedBandLimitsColourUpwards) {
    ColorBandParams& p = g_colorBandParams;
    struct Case {
        double centre, lower, upper;
    };
    const Case cases[] = {{100, 80, 120}, {100, 90, 130}, {1e6 + 0.5, 1e6 - 20, 1e6 + 5}};
    for (const Case& c : cases) {
        for (bool inclined : {false, true}) {
            p = DefaultColorBandParams();
            p.centre = c.centre;
            p.refInclined = inclined;
            p.refH = c.centre;  // a level plane through the centre: the same heights
            p.lowest = c.upper;
            p.highest = c.lower;
            SCOPED_TRACE(testing::Message() << "centre " << c.centre << ", limits typed " << p.lowest << " low, "
                                            << p.highest << " high" << (inclined ? ", inclined" : ""));
            auto want = [&](double z) {
                const double dz = z - c.centre;
                const double v = dz < 0 ? dz * 120 / (c.centre - c.lower) + 119.499 : dz * 120 / (c.upper - c.centre) + 119.501;
                return std::min(std::max(v, 0.0), 239.4);
            };
            float before = -1;
            for (double at : {c.lower - 5, c.lower, (c.lower + c.centre) / 2, c.centre, (c.centre + c.upper) / 2, c.upper,
                              c.upper + 5}) {
                for (double hair : {-1e-3, -1e-9, 0.0, 1e-9, 1e-3}) {
                    const double z = at + hair;
                    const float v = BandValue(0, 0, z);
                    EXPECT_NEAR(v, want(z), 1e-3) << z;
                    EXPECT_GE(v, before) << z;
                    before = v;
                }
            }
            double label = -INFINITY;
            for (int k = 1; k <= 19; ++k) {
                const double v = BandLabelValue(p, k) + (inclined ? c.centre : 0);
                const double wantLabel = k <= 9 ? c.lower + (c.centre - c.lower) * k * 0.1 : c.centre + (c.upper - c.centre) * (k - 10) * 0.1;
                EXPECT_NEAR(v, wantLabel, 1e-9 * std::fabs(c.centre) + 1e-4) << "boundary " << k;
                EXPECT_GT(v, label) << "boundary " << k;
                label = v;
            }
        }
    }
}

// A height (or a height above the inclined plane) exactly on a band boundary, a hair
// either side of it, or beyond the first and last band: its elevation label takes the
// stripe the band texture shows there, and that stripe is the one found by comparing the
// height with the boundaries as the dialog lists them (a boundary below the centre
// belongs to the stripe below it, the centre and those above to the stripe above).
TEST_F(BirdsEyeTest, ElevationLabelsTakeTheStripeTheSurfaceShowsAtBandBoundaries) {
    ColorBandParams& p = g_colorBandParams;
    p.mode = 0;
    for (int i = 0; i < 20; ++i) p.stripeColours[i] = 0x0A0B0C * (i + 1);
    BuildElevationPalette();
    ASSERT_NE(g_bandTexture, nullptr);
    std::mt19937_64 random(0x62616e64);
    std::uniform_real_distribution<double> unit(0, 1);
    auto mm = [](double v) { return std::round(v * 1000) / 1000; };
    const double hairs[] = {0,     1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9,
                            1e-6,  -1e-6, 1e-4,   -1e-4, 1e-3,   -1e-3};
    const int32_t count = testsupport::RandomCaseCount(200);
    int32_t onBoundary = 0, compared = 0;
    for (int32_t n = 0; n < count; ++n) {
        const bool inclined = n % 2 == 1;
        p.refInclined = inclined ? 1 : 0;
        p.centre = mm(-50 + 1500 * unit(random));
        if (n % 4 == 0) {  // limits from a typed step
            p.step = mm(0.01 + 5 * unit(random));
            p.highest = p.centre + 10 * p.step;
            p.lowest = p.centre - 10 * p.step;
        } else {  // limits typed one by one
            p.highest = p.centre + mm(0.01 + 50 * unit(random));
            p.lowest = p.centre - mm(0.01 + 50 * unit(random));
        }
        p.refX = mm(1e6 * (1 + unit(random)));
        p.refY = mm(-1e6 * (1 + unit(random)));
        p.refH = mm(1000 * unit(random));
        p.refDirection = mm(360 * unit(random));
        p.refInclination = mm(-60 + 120 * unit(random));
        const long double centre = p.centre, lowest = p.lowest, highest = p.highest;
        // The boundaries k = 1..19 in the frame the heights are measured in.
        long double boundary[20];
        for (int k = 1; k <= 19; ++k)
            boundary[k] = k <= 9 ? lowest + (centre - lowest) * k / 10
                                 : centre + (highest - centre) * (k - 10) / 10;
        const long double t = -static_cast<long double>(p.refInclination) * M_PIl / 180;
        const long double d = static_cast<long double>(p.refDirection) * M_PIl / 180;
        // (x, y, z) of a point whose height (above the plane) is `h`, and that height again
        // from the point as it is stored.
        auto place = [&](long double h, RandomPoint& pt) {
            pt.x = p.refX + mm(1000 * (unit(random) - 0.5));
            pt.y = p.refY + mm(1000 * (unit(random) - 0.5));
            if (!inclined) {
                pt.z = static_cast<double>(h);
                return static_cast<long double>(pt.z);
            }
            const long double across = (pt.x - static_cast<long double>(p.refX)) * sinl(t) * cosl(d) +
                                       (pt.y - static_cast<long double>(p.refY)) * sinl(t) * sinl(d);
            pt.z = static_cast<double>(p.refH + (h - centre - across) / cosl(t));
            return centre + (pt.z - static_cast<long double>(p.refH)) * cosl(t) + across;
        };
        std::vector<long double> heights = {lowest - 1,    lowest,       highest,
                                            highest + 1,   lowest - 1e4, highest + 1e4};
        for (int k = 1; k <= 19; ++k)
            for (double hair : hairs) heights.push_back(boundary[k] + hair);
        for (long double wanted : heights) {
            RandomPoint pt{};
            const long double h = place(wanted, pt);
            const int32_t row = BandTextureRow(pt.x, pt.y, pt.z);
            ASSERT_TRUE(row >= 0 && row < kBandRows) << row;
            const uint32_t label = ElevationLabelColor(pt);
            ASSERT_EQ(label, g_bandTexture[row * kBandTextureSide] & 0xFFFFFF)
                << "label and surface differ at height " << static_cast<double>(h) << " row "
                << row << (inclined ? " (inclined)" : "");
            // The band texture's rows round the band value from 0.001 of a row beside the
            // boundary (the centre's row): a height that close is not judged.
            const long double closeTo =
                (h < centre ? centre - lowest : highest - centre) * 0.002L / 120 + 1e-10L;
            int32_t on = 0;
            bool close = false;
            // The centre parts the halves by the sign of the height: judged exactly, but for
            // the rounding of the height above the inclined plane.
            for (int k = 1; k <= 19; ++k) {
                const long double off = fabsl(h - boundary[k]);
                if (k == 10) {
                    close = close || (inclined && off <= 1e-9L);
                    continue;
                }
                if (off <= 1e-11L) on = k;
                close = close || off <= closeTo;
            }
            if (close && !on) continue;
            int32_t stripe = 0;
            if (on) {
                stripe = on < 10 ? on - 1 : on;  // the stripe further from the centre
            } else if (h < centre) {
                for (int k = 1; k <= 9; ++k) stripe += h > boundary[k];
            } else {
                stripe = 10;
                for (int k = 11; k <= 19; ++k) stripe += h >= boundary[k];
            }
            onBoundary += on != 0;
            ++compared;
            ASSERT_EQ(label, static_cast<uint32_t>(p.stripeColours[stripe]))
                << "height " << static_cast<double>(h) << " wants stripe " << stripe << " row "
                << row << (inclined ? " (inclined)" : "");
        }
    }
    EXPECT_GT(onBoundary, count * 19 / 2);
    EXPECT_GT(compared, count * 100);
}

TEST_F(BirdsEyeTest, ShadeLevelsNeverFallBelowNineteen) {
    g_colorBandParams.lightAzimuth = 120;
    g_colorBandParams.lightElevation = 47;
    const double az = 120 * M_PI / 180, el = 47 * M_PI / 180;
    const double l[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    // A triangle facing the light: normal along l. Corners counterclockwise on the map.
    auto facing = [&](double sign, double(&a)[3], double(&b)[3], double(&c)[3]) {
        // Two vectors at right angles to l.
        const double u[3] = {-l[1], l[0], 0};
        const double nu = std::hypot(u[0], u[1]);
        const double uu[3] = {u[0] / nu, u[1] / nu, 0};
        const double v[3] = {l[1] * uu[2] - l[2] * uu[1], l[2] * uu[0] - l[0] * uu[2],
                             l[0] * uu[1] - l[1] * uu[0]};
        for (int k = 0; k < 3; ++k) {
            a[k] = 0;
            b[k] = 10 * uu[k] * sign;
            c[k] = 10 * v[k];
        }
    };
    double a[3], b[3], c[3];
    facing(1, a, b, c);
    const int32_t one = ShadeLevel(a, b, c);
    facing(-1, a, b, c);
    const int32_t other = ShadeLevel(a, b, c);
    EXPECT_EQ(std::max(one, other), 63);
    EXPECT_EQ(std::min(one, other), 19);  // trunc(0.3 x 63.9)
    const double flat[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(ShadeLevel(flat[0], flat[1], flat[2]), 19);
}

TEST_F(BirdsEyeTest, SlopeRowsRunFromFlatToTheMaximumSlope) {
    g_colorBandParams.maxSlope = 45;
    const double a[3] = {0, 0, 0}, b[3] = {0, 10, 0}, c[3] = {10, 0, 0};
    EXPECT_EQ(SlopeRow(a, b, c), 0.0f);
    const double steep[3] = {10, 0, 10};
    EXPECT_EQ(SlopeRow(a, b, steep), 239.0f);
    EXPECT_EQ(SlopeRow(a, steep, b), 239.0f);
    const double half[3] = {10, 0, 10 * std::tan(22.5 * M_PI / 180)};
    EXPECT_NEAR(SlopeRow(a, b, half), 120, 1);
    g_colorBandParams.maxSlope = 0;  // would divide by nothing
    EXPECT_TRUE(std::isfinite(SlopeRow(a, b, half)));
}

// The band a face is shown in, for faces whose slope lies on a band limit or a hair (1e-15
// to 1e-3 m at a corner) beside it, a millimetre to 100 m across, near 0 and near 1e6, the
// corners in any order, several maximum slopes: the row the spans show (the row given,
// rounded) is the slope's place among the 240 rows, whole rows below it, worked out from the
// stored corners in long double. A slope on a limit opens the band above it.
TEST_F(BirdsEyeTest, SlopeRowsPutFacesOnAndBesideBandLimitsInTheirOwnBand) {
    using LD = long double;
    std::mt19937_64 rng(202612144);
    std::uniform_real_distribution<double> unit(0, 1);
    const double maxima[] = {90, 45, 30, 22.5, 10, 5, 1, 0.5};
    const int32_t count = testsupport::RandomCaseCount(400);
    int32_t bad = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double maxSlope = maxima[rng() % std::size(maxima)];
        g_colorBandParams.maxSlope = maxSlope;
        const bool far = i % 2 == 1;
        const double ox = far ? 987654.25 : 0, oy = far ? 123456.5 : 0, z0 = 50;
        slopetest::Face f{};
        // Rising 1 in 1 along an axis with dyadic sides: exactly 45 degrees, on a limit of
        // several maxima. Otherwise a limit's tangent in any direction, a corner a hair off.
        f.exact = rng() % 4 == 0;
        if (f.exact) {
            const double side = std::ldexp(1.0, -10 + static_cast<int>(rng() % 17));
            const bool east = rng() % 2 == 1;
            const double local[3][2] = {{0, 0}, {0, side}, {side, 0}};
            for (int k = 0; k < 3; ++k)
                f.c[k][0] = ox + local[k][0], f.c[k][1] = oy + local[k][1], f.c[k][2] = z0 + local[k][east ? 1 : 0];
        } else {
            const double limit = maxSlope * static_cast<double>(rng() % 11) / 10;
            const double t = std::tan(limit * std::numbers::pi / 180), azimuth = unit(rng) * 2 * std::numbers::pi;
            const double gx = t * std::cos(azimuth), gy = t * std::sin(azimuth);
            const double side = std::pow(10.0, -3 + 5 * unit(rng)), shape = side * unit(rng);
            const double local[3][2] = {{0, 0}, {0, side}, {side, shape}};
            for (int k = 0; k < 3; ++k) {
                f.c[k][0] = ox + local[k][0], f.c[k][1] = oy + local[k][1];
                f.c[k][2] = z0 + gx * local[k][0] + gy * local[k][1];
            }
            if (rng() % 4 != 0) f.c[rng() % 3][2] += (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
        }
        slopetest::WorkOutSlope(&f);
        const LD place = f.slope * 240 / maxSlope;
        const long want = std::clamp(static_cast<long>(std::floor(place)), 0L, 239L);
        // Within rounding of a row's start only an exact face tells which row is right.
        const bool either = !f.exact && std::fabs(place - std::round(place)) <= 1e-9L * (1 + place);
        int order[3] = {0, 1, 2};
        std::shuffle(order, order + 3, rng);
        const double(&a)[3] = f.c[order[0]];
        const double(&b)[3] = f.c[order[1]];
        const double(&c)[3] = f.c[order[2]];
        const float row = SlopeRow(a, b, c);
        const long shown = std::lround(row);
        const bool fine = shown == want || (either && std::labs(shown - want) <= 1) || (f.rounded && shown == 0);
        if (!fine && bad++ < 5) {
            char text[256];
            std::snprintf(text, sizeof text, "case %d maximum %g: row %.9g shown %ld, slope %.17Lg place %.17Lg wants %ld",
                          static_cast<int>(i), maxSlope, static_cast<double>(row), shown, f.slope, place, want);
            ADD_FAILURE() << text;
        }
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

// ---- whole pictures ----

// A plane z = 100 + 0.05 x over a 200 m square, as a TIN of 11 x 11 points.
class PlaneTerrainTest : public BirdsEyeTest {
protected:
    static constexpr double kSide = 200;
    static double Height(double x) { return 100 + 0.05 * x; }

    void SetUp() override {
        BirdsEyeTest::SetUp();
        const int n = 11;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const double x = -kSide / 2 + kSide * r / (n - 1);
                AddPoint(x, -kSide / 2 + kSide * c / (n - 1), Height(x));
            }
        BuildTin(GridRing(n));

        ColorBandParams& p = g_colorBandParams;
        p.mode = 0;
        p.centre = 100;
        p.highest = 110;
        p.lowest = 90;
        p.shading = 0;
        for (int k = 0; k < 20; ++k) p.stripeColours[k] = 0x0A0000 * (k + 1) + 0x40 + 5 * k;
        BuildElevationPalette();
        g_colorBandOn = -1;
        g_viewScale = 1.2;
    }

    // The ground point the view ray through the middle of a buffer pixel meets on the
    // plane (bird's-eye), or the ground under it (plan); false when it misses.
    static bool GroundAt(int32_t column, int32_t row, double& x, double& y, double& z) {
        const double cx = (column + 0.5 - g_projCenterX) / g_projScale;
        const double cy = (row + 0.5 - g_projCenterY) / g_projScale;
        if (!g_birdsEyeOn) {
            y = g_viewCenterY + cx * g_projScale / g_viewScale;
            x = g_viewCenterX + cy * g_projScale / g_viewScale;
            z = Height(x);
            return true;
        }
        // Camera direction back to the ground: transpose of the plain rotation, with the
        // exaggeration taken out of the up component.
        const double* c = g_cameraMatrixPlain;
        const double east = c[0] * cx + c[3] * cy + c[6];
        const double up = (c[1] * cx + c[4] * cy + c[7]) / g_heightScale;
        const double north = c[2] * cx + c[5] * cy + c[8];
        const double s = (100 + 0.05 * g_eyeX - g_eyeZ) / (up - 0.05 * north);
        if (!(s > 0)) return false;
        x = g_eyeX + s * north;
        y = g_eyeY + s * east;
        z = g_eyeZ + s * up;
        return true;
    }

    // Every pixel whose ground point lies clear of the terrain's border and of a band
    // boundary shows that band's colour (the texture row through the texel's shading
    // when `expected` says so); returns how many pixels were compared.
    template <typename Expected>
    int CheckBands(Expected expected) {
        int compared = 0;
        for (int32_t r = 1; r < g_bufferMaxY; ++r) {
            for (int32_t c = 1; c < g_bufferMaxX; ++c) {
                double x, y, z;
                if (!GroundAt(c, r, x, y, z)) continue;
                if (std::abs(x) > kSide / 2 - 8 || std::abs(y) > kSide / 2 - 8) continue;
                const float v = BandValue(x, y, z);
                const double fromBoundary = std::abs(std::fmod(v + 0.5, 12.0) - 6.0);
                // Vertices sit on whole pixels (truncated), which moves a boundary by up
                // to two pixels: 1.2 rows at this scale.
                if (fromBoundary > 6 - 2.5) continue;
                const int32_t row = static_cast<int32_t>(std::nearbyint(v));
                ++compared;
                EXPECT_EQ(g_rowTable[r][c] & 0xFFFFFF, expected(row)) << "pixel " << c << "," << r;
                if (HasFailure()) return compared;
            }
        }
        return compared;
    }
};

TEST_F(PlaneTerrainTest, TheBirdsEyePictureShowsEachGroundPointsBand) {
    g_birdsEyeTilt = -0.5;
    g_birdsEyeAzimuth = 0.4;
    g_heightScale = 2;
    ASSERT_TRUE(Paint());
    const ColorBandParams& p = g_colorBandParams;
    const int compared =
        CheckBands([&](int32_t row) { return static_cast<uint32_t>(p.stripeColours[row / 12]); });
    EXPECT_GT(compared, 20000);
    // The picture shows several bands.
    std::set<uint32_t> colours;
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) colours.insert(g_rowTable[r][c] & 0xFFFFFF);
    EXPECT_GE(colours.size(), 8u);
}

TEST_F(PlaneTerrainTest, ThePlanPictureShowsEachGroundPointsBandWithItsShade) {
    g_birdsEyeOn = 0;
    g_viewScale = 1.0;
    g_colorBandParams.shading = 1;
    ASSERT_TRUE(Paint());
    // One plane, one shade level: the texel of column 63 - level, through the shade table.
    double a[3] = {0, 0, Height(0)}, b[3] = {0, 10, Height(0)}, c[3] = {10, 0, Height(10)};
    const int32_t level = ShadeLevel(a, b, c);
    EXPECT_GT(level, 19);
    const int compared = CheckBands([&](int32_t row) {
        const uint32_t texel = Texel(row, 63 - level);
        const uint8_t* shade = g_shadeTable[level];
        return uint32_t{shade[(texel >> 16) & 0xFF]} << 16 |
               uint32_t{shade[(texel >> 8) & 0xFF]} << 8 | shade[texel & 0xFF];
    });
    EXPECT_GT(compared, 20000);
}

TEST_F(PlaneTerrainTest, PointsBelowTheSurfaceAreHiddenAndPointsAboveItDrawn) {
    const int32_t below = AddPoint(20, 10, Height(20) - 30);
    const int32_t above = AddPoint(-20, -10, Height(-20) + 30);
    g_showPoints = -1;
    g_penSize = 1;
    g_birdsEyeTilt = -0.7;
    ASSERT_TRUE(Paint());
    EXPECT_EQ(g_pointsDrawnWithDepth, -1);
    EXPECT_EQ(g_points[below].hidden, 2);
    EXPECT_EQ(g_points[above].hidden, 0);
    const RandomPoint& p = g_points[above];
    EXPECT_EQ(g_rowTable[g_viewportCenterY + p.screenY][g_viewportCenterX + p.screenX],
              g_colorTable[20]);
}

TEST_F(PlaneTerrainTest, WaterOverHolesIsOpaqueOrMixedOnce) {
    // The triangles west of x = -40 (inclusive) become holes: their records carry negative
    // indices.
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& e = WriteTinEdges()[i];
        if (e.apexSearch <= 0) continue;
        if (g_points[e.a].x < -39 && g_points[e.b].x < -39 && g_points[e.apexSearch].x < -39) {
            e.a = -e.a;
            e.b = -e.b;
            if (e.apexBack != kNoApex) e.apexBack = -e.apexBack;
            e.apexSearch = -e.apexSearch;
        }
    }
    g_birdsEyeOn = 0;
    g_viewScale = 1.0;
    // A large extent weighs the height above the water heavily in the plan's depths; the
    // picture must still lie where the plan puts the ground.
    g_extentSize = 40000;
    ColorBandParams& p = g_colorBandParams;
    p.waterShown = -1;
    p.waterLevel = 200;  // above the whole surface
    const uint32_t water = 0x2060A0;
    p.waterColour = static_cast<int32_t>(water);
    std::set<uint32_t> stripes;
    for (int k = 0; k < 20; ++k) stripes.insert(static_cast<uint32_t>(p.stripeColours[k]));

    for (int transparent : {0, 1}) {
        p.waterTransparent = transparent;
        ASSERT_TRUE(Paint());
        int inHoles = 0, outside = 0;
        for (int32_t r = 0; r <= g_bufferMaxY; ++r) {
            for (int32_t c = 0; c <= g_bufferMaxX; ++c) {
                double x = 0, y = 0, z = 0;
                GroundAt(c, r, x, y, z);
                if (std::abs(y) > kSide / 2 - 5 || std::abs(x) > kSide / 2 - 5) continue;
                const uint32_t pixel = g_rowTable[r][c];
                if (x > -35) {
                    // No water: the bands as they are.
                    ASSERT_TRUE(stripes.count(pixel)) << c << "," << r;
                    ++outside;
                } else if (x < -45) {
                    ++inHoles;
                    if (!transparent) {
                        ASSERT_EQ(pixel, water) << c << "," << r;
                        continue;
                    }
                    // Mixed once with a band colour, also where two hole triangles met.
                    ASSERT_TRUE(pixel & 0x80000000u) << c << "," << r;
                    bool found = false;
                    for (uint32_t s : stripes)
                        found |= pixel == ((((s >> 1) & 0x7F7F7F7F) + ((water >> 1) & 0x7F7F7F)) |
                                           0x80000000u);
                    ASSERT_TRUE(found) << c << "," << r << " " << std::hex << pixel;
                }
            }
        }
        EXPECT_GT(inHoles, 1000);
        EXPECT_GT(outside, 1000);
    }
}

TEST_F(PlaneTerrainTest, TheWaterPlaneCoversTheGroundBelowTheLevel) {
    // The ground rises east of x = 0 out of water at 100.
    g_birdsEyeOn = 0;
    g_extentSize = 1.2 * kSide;  // as fitting the view to these data sets it
    ColorBandParams& p = g_colorBandParams;
    p.waterShown = 1;
    p.waterLevel = 100;
    const uint32_t water = 0x2060A0;
    p.waterColour = static_cast<int32_t>(water);
    std::set<uint32_t> stripes;
    for (int k = 0; k < 20; ++k) stripes.insert(static_cast<uint32_t>(p.stripeColours[k]));
    for (int transparent : {0, 1}) {
        p.waterTransparent = transparent;
        ASSERT_TRUE(Paint());
        int under = 0, dry = 0;
        for (int32_t r = 0; r <= g_bufferMaxY; ++r)
            for (int32_t c = 0; c <= g_bufferMaxX; ++c) {
                double x = 0, y = 0, z = 0;
                GroundAt(c, r, x, y, z);
                if (std::abs(y) > kSide / 2 - 5 || std::abs(x) > kSide / 2 - 5) continue;
                const uint32_t pixel = g_rowTable[r][c];
                if (x > 5) {
                    ASSERT_TRUE(stripes.count(pixel)) << c << "," << r;
                    ++dry;
                } else if (x < -5) {
                    ++under;
                    if (!transparent) {
                        ASSERT_EQ(pixel, water) << c << "," << r;
                    } else {
                        ASSERT_FALSE(stripes.count(pixel)) << c << "," << r;
                        ASSERT_TRUE(pixel & 0x80000000u) << c << "," << r;
                    }
                }
            }
        EXPECT_GT(under, 1000);
        EXPECT_GT(dry, 1000);
    }
    // Switched off, no water at all.
    p.waterShown = 0;
    ASSERT_TRUE(Paint());
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) ASSERT_NE(g_rowTable[r][c], water);
}

TEST_F(PlaneTerrainTest, ThePlanWaterPlaneFillsTheExtentSquareMixingEachPixelOnce) {
    // A square of 100 m around the middle of the 200 m terrain, above all of it.
    g_birdsEyeOn = 0;
    g_viewScale = 1.0;
    g_extentCenterX = g_extentCenterY = 0;
    g_extentSize = 100;
    ColorBandParams& p = g_colorBandParams;
    p.waterShown = 1;
    p.waterLevel = 500;
    const uint32_t water = 0x2060A0;
    p.waterColour = static_cast<int32_t>(water);
    std::set<uint32_t> stripes;
    for (int k = 0; k < 20; ++k) stripes.insert(static_cast<uint32_t>(p.stripeColours[k]));
    for (int transparent : {0, 1}) {
        p.waterTransparent = transparent;
        ASSERT_TRUE(Paint());
        int inside = 0, outside = 0;
        for (int32_t r = 0; r <= g_bufferMaxY; ++r)
            for (int32_t c = 0; c <= g_bufferMaxX; ++c) {
                double x = 0, y = 0, z = 0;
                GroundAt(c, r, x, y, z);
                const uint32_t pixel = g_rowTable[r][c];
                if (std::abs(x) > 52 || std::abs(y) > 52) {
                    if (std::abs(x) < kSide / 2 - 5 && std::abs(y) < kSide / 2 - 5) {
                        ASSERT_TRUE(stripes.count(pixel)) << c << "," << r;
                        ++outside;
                    }
                    continue;
                }
                if (std::abs(x) > 48 || std::abs(y) > 48) continue;
                ++inside;
                if (!transparent) {
                    ASSERT_EQ(pixel, water) << c << "," << r;
                    continue;
                }
                // Half band, half water: once, also on the diagonals where the plane's
                // triangles (each drawn in both windings) meet.
                bool once = false;
                for (uint32_t s : stripes)
                    once |= pixel == ((((s >> 1) & 0x7F7F7F7F) + ((water >> 1) & 0x7F7F7F)) |
                                      0x80000000u);
                ASSERT_TRUE(once) << c << "," << r << " " << std::hex << pixel;
            }
        EXPECT_GT(inside, 5000);
        EXPECT_GT(outside, 1000);
    }
}

TEST_F(PlaneTerrainTest, TheBirdsEyeWaterPlaneShowsFromBelow) {
    ColorBandParams& p = g_colorBandParams;
    p.waterShown = 1;
    p.waterTransparent = 0;
    const uint32_t water = 0x2060A0;
    p.waterColour = static_cast<int32_t>(water);
    g_extentCenterX = g_extentCenterY = 0;
    g_extentSize = 4000;
    g_birdsEyeTilt = 0.3;  // looking up
    p.waterLevel = -1000;  // first somewhere below, to find the eye
    ASSERT_TRUE(Paint());
    p.waterLevel = g_eyeZ + 100;
    ASSERT_TRUE(Paint());
    ASSERT_LT(g_eyeZ, p.waterLevel);
    int shown = 0;
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) shown += g_rowTable[r][c] == water;
    EXPECT_GT(shown, 1000);
}

TEST_F(PlaneTerrainTest, TinLinesAreDrawnInFrontOfTheBands) {
    g_showTin = -1;
    g_birdsEyeTilt = -0.9;
    ASSERT_TRUE(TinLinesDrawnWithDepth());
    ASSERT_TRUE(Paint());
    int lines = 0;
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) lines += g_rowTable[r][c] == g_colorTable[30];
    EXPECT_GT(lines, 500);
}

// The start-up survey: 20,000 points of real terrain, their convex hull as the outline and
// the grid TIN inside it, in a 1024 x 768 view of the whole set.
class JacksboroTest : public BirdsEyeTest {
protected:
    void SetUp() override {
        BirdsEyeTest::SetUp();
        std::FILE* file = std::fopen(SurveyFile("jacksboro_scatter20k.RND").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        g_pointCapacity = 20100;
        GrowPointBlock(g_pointCapacity);
        ASSERT_EQ(ReadRndText(file), 0);
        ASSERT_EQ(g_pointCount, 20000);
        g_pointsPresent = -1;
        BuildTin(ConvexHullOfAllPoints());

        FreeRasterBlocks();
        Open(1024, 768);
        g_overviewExtent = 0;
        ComputeDataExtents(0);
    }

    // A picture beside the others for a person to look at.
    static void Save(const char* name) {
        // NOSTREL_PICTURE_FOLDER keeps them; otherwise they go to the test's temp folder.
        const char* kept = std::getenv("NOSTREL_PICTURE_FOLDER");
        const fs::path folder = kept && *kept ? fs::path(kept) : fs::temp_directory_path();
        const fs::path path = folder / name;
        EXPECT_TRUE(WritePng(path, WindowRgb(g_bufferMaxX + 1, g_bufferMaxY + 1), g_bufferMaxX + 1,
                             g_bufferMaxY + 1));
        std::printf("bird's-eye picture: %s\n", path.c_str());
    }
};

TEST_F(JacksboroTest, TheScatterAsABirdsEyePicture) {
    g_birdsEyeOn = 1;
    g_birdsEyeTilt = -0.45;
    g_birdsEyeAzimuth = 0.5;
    g_heightScale = 3;
    g_viewScale *= 1.7;
    g_colorBandParams.shading = 1;
    g_colorBandOn = -1;
    BuildElevationPalette();
    ASSERT_TRUE(Paint());

    // The terrain fills most of the picture, in many bands.
    int terrain = 0;
    std::set<uint32_t> colours;
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) {
            const uint32_t pixel = g_rowTable[r][c] & 0xFFFFFF;
            terrain += pixel != (g_colorTable[10] & 0xFFFFFF);
            colours.insert(pixel);
        }
    EXPECT_GT(terrain, (g_bufferMaxX + 1) * (g_bufferMaxY + 1) / 3);
    EXPECT_GT(colours.size(), 200u);

    Save("birdseye.png");
}

// ---- an independent rendering ----

// The TIN's triangles once each, wound so that their upper side faces an eye above them:
// the rasteriser draws a face whose camera-space normal N = (Q - P) x (R - P) meets
// P . N >= 0, so for an eye high above (P = -h U, U the camera's up) N . U must be negative.
std::vector<std::array<int32_t, 3>> UpperFaces() {
    const double* m = g_cameraMatrix;
    const double up[3] = {m[1], m[4], m[7]};
    std::set<std::array<int32_t, 3>> seen;
    std::vector<std::array<int32_t, 3>> faces;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& e = g_tinEdges[i];
        if (e.apexSearch <= 0) continue;
        std::array<int32_t, 3> t = {std::abs(e.a), std::abs(e.b), e.apexSearch};
        std::array<int32_t, 3> key = t;
        std::sort(key.begin(), key.end());
        if (!seen.insert(key).second) continue;
        double c[3][3];
        for (int k = 0; k < 3; ++k) {
            const RandomPoint& p = g_points[t[k]];
            for (int r = 0; r < 3; ++r)
                c[k][r] = m[3 * r] * p.y + m[3 * r + 1] * p.z + m[3 * r + 2] * p.x;
        }
        const double a[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const double b[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
        const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
        if (n[0] * up[0] + n[1] * up[1] + n[2] * up[2] > 0) std::swap(t[1], t[2]);
        faces.push_back(t);
    }
    return faces;
}

struct CameraPoint {
    double x, y, z;
};

CameraPoint ToCamera(const RandomPoint& p) {
    const double* m = g_cameraMatrix;
    const double east = p.y - g_eyeY, up = p.z - g_eyeZ, north = p.x - g_eyeX;
    return {m[0] * east + m[1] * up + m[2] * north, m[3] * east + m[4] * up + m[5] * north,
            m[6] * east + m[7] * up + m[8] * north};
}

using Outline = std::vector<std::array<double, 2>>;

// The faces drawn the plain way: each in double precision, cut at the near plane z = 0.01,
// projected with the rasteriser's frustum, every pixel centre inside taken by the nearest
// face by the depth of its plane.
struct ReferencePicture {
    std::vector<int32_t> face;      // per buffer pixel, bottom row first: 1 + face index, or 0
    std::vector<Outline> outlines;  // per face, the projected part in front of the near plane
    int nearCuts = 0;               // faces that show after a cut at the near plane
};

ReferencePicture RenderReference(const std::vector<std::array<int32_t, 3>>& faces) {
    const int32_t w = g_bufferMaxX + 1, h = g_bufferMaxY + 1;
    ReferencePicture out;
    out.face.assign(static_cast<size_t>(w) * h, 0);
    out.outlines.resize(faces.size());
    std::vector<double> depth(out.face.size(), 0);
    for (size_t f = 0; f < faces.size(); ++f) {
        const CameraPoint v[3] = {ToCamera(g_points[faces[f][0]]), ToCamera(g_points[faces[f][1]]),
                                  ToCamera(g_points[faces[f][2]])};
        const double a[3] = {v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
        const double b[3] = {v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z};
        const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
        const double d = n[0] * v[0].x + n[1] * v[0].y + n[2] * v[0].z;
        if (d <= 0) continue;  // seen from below, or edge-on
        std::vector<CameraPoint> cut;
        for (int k = 0; k < 3; ++k) {
            const CameraPoint& s = v[k];
            const CameraPoint& e = v[(k + 1) % 3];
            if (s.z >= 0.01) cut.push_back(s);
            if ((s.z >= 0.01) != (e.z >= 0.01)) {
                const double t = (0.01 - s.z) / (e.z - s.z);
                cut.push_back({s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), 0.01});
            }
        }
        if (cut.size() < 3) continue;
        Outline& o = out.outlines[f];
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300, area = 0;
        for (const CameraPoint& c : cut) {
            o.push_back(
                {g_projScale * c.x / c.z + g_projCenterX, g_projScale * c.y / c.z + g_projCenterY});
            x0 = std::min(x0, o.back()[0]), x1 = std::max(x1, o.back()[0]);
            y0 = std::min(y0, o.back()[1]), y1 = std::max(y1, o.back()[1]);
        }
        const size_t count = o.size();
        for (size_t k = 0; k < count; ++k)
            area += o[k][0] * o[(k + 1) % count][1] - o[(k + 1) % count][0] * o[k][1];
        bool shown = false;
        for (int32_t r = std::max(0, static_cast<int32_t>(std::floor(std::max(y0, -1.0))));
             r <= std::min<double>(h - 1, y1); ++r) {
            for (int32_t c = std::max(0, static_cast<int32_t>(std::floor(std::max(x0, -1.0))));
                 c <= std::min<double>(w - 1, x1); ++c) {
                const double px = c + 0.5, py = r + 0.5;
                bool inside = true;
                for (size_t k = 0; k < count && inside; ++k) {
                    const auto& p = o[k];
                    const auto& q = o[(k + 1) % count];
                    const double side = (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]);
                    inside = (area >= 0 ? side : -side) >= 0;
                }
                if (!inside) continue;
                // 1/z over the screen, from the plane N . X = d with X = z (dx, dy, 1).
                const double dx = (px - g_projCenterX) / g_projScale;
                const double dy = (py - g_projCenterY) / g_projScale;
                const double inverseZ = (n[0] * dx + n[1] * dy + n[2]) / d;
                const size_t at = static_cast<size_t>(r) * w + c;
                if (inverseZ > depth[at]) {
                    depth[at] = inverseZ;
                    out.face[at] = static_cast<int32_t>(f) + 1;
                }
                shown = true;
            }
        }
        if (shown && (v[0].z < 0.01 || v[1].z < 0.01 || v[2].z < 0.01)) ++out.nearCuts;
    }
    return out;
}

// The same faces through the rasteriser as the triangle pass hands them over, each in a
// flat colour of its own (1 + its index); the picture read back, bottom row first.
std::vector<int32_t> RasteriseFaces(const std::vector<std::array<int32_t, 3>>& faces) {
    const int32_t w = g_bufferMaxX + 1, h = g_bufferMaxY + 1;
    UnlockBackBuffer();
    const double angle =
        std::atan2(std::max(g_bufferMaxX, g_bufferMaxY), g_focalLength) * 180.0 / M_PI;
    EXPECT_GE(InitTriangleRaster(angle, w, h), 0);
    LockBackBuffer();
    for (int32_t r = 0; r < h; ++r) std::fill(g_rowTable[r], g_rowTable[r] + w, 0u);
    UseFlatSpans();
    for (size_t f = 0; f < faces.size(); ++f) {
        RasterVertex v[3]{};
        for (int k = 0; k < 3; ++k) {
            const RandomPoint& p = g_points[faces[f][k]];
            v[k].x = p.y;
            v[k].y = p.z;
            v[k].z = p.x;
        }
        ProjectTriangle3D(&v[0], &v[1], &v[2]);
        for (RasterVertex& vertex : v) ComputeVertexOutcode(vertex);
        g_triangleColor = static_cast<uint32_t>(f) + 1;
        DrawTriangle3D(v[0], v[1], v[2]);
    }
    std::vector<int32_t> out;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) out.push_back(static_cast<int32_t>(g_rowTable[r][c]));
    UnlockBackBuffer();
    EndTriangleRaster();
    LockBackBuffer();
    return out;
}

// Pixels that picture a covers with no covered pixel of picture b within two pixels.
int Unmatched(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    const int32_t w = g_bufferMaxX + 1, h = g_bufferMaxY + 1;
    int n = 0;
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) {
            if (!a[static_cast<size_t>(r) * w + c]) continue;
            bool near = false;
            for (int32_t rr = std::max(r - 2, 0); rr <= std::min(r + 2, h - 1) && !near; ++rr)
                for (int32_t cc = std::max(c - 2, 0); cc <= std::min(c + 2, w - 1) && !near; ++cc)
                    near = b[static_cast<size_t>(rr) * w + cc] != 0;
            n += !near;
        }
    }
    return n;
}

// Whether pixel (c, r) lies inside the outline or within two pixels of it.
bool NearOutline(const Outline& o, int32_t c, int32_t r) {
    if (o.size() < 3) return false;
    const double px = c + 0.5, py = r + 0.5;
    double area = 0, nearest = 1e300;
    bool inside = true;
    for (size_t k = 0; k < o.size(); ++k) {
        const auto& p = o[k];
        const auto& q = o[(k + 1) % o.size()];
        area += p[0] * q[1] - q[0] * p[1];
    }
    for (size_t k = 0; k < o.size(); ++k) {
        const auto& p = o[k];
        const auto& q = o[(k + 1) % o.size()];
        const double ex = q[0] - p[0], ey = q[1] - p[1];
        const double side = ex * (py - p[1]) - ey * (px - p[0]);
        inside = inside && (area >= 0 ? side : -side) >= 0;
        const double length2 = ex * ex + ey * ey;
        const double t = length2 > 0
                             ? std::clamp(((px - p[0]) * ex + (py - p[1]) * ey) / length2, 0.0, 1.0)
                             : 0.0;
        nearest = std::min(nearest, std::hypot(p[0] + t * ex - px, p[1] + t * ey - py));
    }
    return inside || nearest <= 2;
}

// The largest 8-connected group of pixels that show a face away from where it projects.
// Vertices land on whole pixels and rows, which moves a sliver's flat edge sideways by a
// few pixels here and there; a face filled wrongly shows as a patch.
size_t LargestStrayPatch(const std::vector<int32_t>& faces, const ReferencePicture& reference) {
    const int32_t w = g_bufferMaxX + 1, h = g_bufferMaxY + 1;
    std::set<std::pair<int32_t, int32_t>> strays;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            const int32_t f = faces[static_cast<size_t>(r) * w + c];
            if (f != 0 && !NearOutline(reference.outlines[f - 1], c, r)) strays.insert({c, r});
        }
    size_t largest = 0;
    while (!strays.empty()) {
        std::vector<std::pair<int32_t, int32_t>> open{*strays.begin()};
        strays.erase(strays.begin());
        size_t size = 0;
        while (!open.empty()) {
            const auto [c, r] = open.back();
            open.pop_back();
            ++size;
            for (int32_t dr = -1; dr <= 1; ++dr)
                for (int32_t dc = -1; dc <= 1; ++dc) {
                    const auto it = strays.find({c + dc, r + dr});
                    if (it == strays.end()) continue;
                    open.push_back(*it);
                    strays.erase(it);
                }
        }
        largest = std::max(largest, size);
    }
    return largest;
}

TEST_F(JacksboroTest, AtExaggerationFiveThePictureMatchesAnIndependentRendering) {
    // The start-up camera; one nearer the ground; and one in the hills, whose triangles
    // cross the near plane and the window's sides.
    struct View {
        double zoom, tilt, azimuth;
        const char* picture;
    };
    const View views[] = {{1, -0.2, 0, "birdseye_e5.png"},
                          {3, -0.6, 1.0, "birdseye_e5_near.png"},
                          {300, -0.05, 1.0, "birdseye_e5_low.png"}};
    const double startScale = g_viewScale;
    for (const View& v : views) {
        SCOPED_TRACE(v.picture);
        g_viewScale = startScale * v.zoom;
        g_birdsEyeOn = 1;
        g_birdsEyeTilt = v.tilt;
        g_birdsEyeAzimuth = v.azimuth;
        g_heightScale = 5;
        g_colorBandParams.shading = 1;
        g_colorBandOn = -1;
        BuildElevationPalette();
        ASSERT_TRUE(Paint());
        Save(v.picture);
        const uint32_t background = g_colorTable[10] & 0xFFFFFF;
        std::vector<int32_t> painted;
        for (int32_t r = 0; r <= g_bufferMaxY; ++r)
            for (int32_t c = 0; c <= g_bufferMaxX; ++c)
                painted.push_back((g_rowTable[r][c] & 0xFFFFFF) != background);

        const std::vector<std::array<int32_t, 3>> faces = UpperFaces();
        const ReferencePicture reference = RenderReference(faces);
        EXPECT_EQ(Unmatched(painted, reference.face), 0) << "drawn where no triangle lies";
        EXPECT_EQ(Unmatched(reference.face, painted), 0) << "left out where a triangle lies";
        const std::vector<int32_t> rasterised = RasteriseFaces(faces);
        EXPECT_LE(LargestStrayPatch(rasterised, reference), 9u);
        if (v.zoom > 100) {
            EXPECT_GT(reference.nearCuts, 0);
        }
    }
}

}  // namespace

// The background image over the terrain (draped) and as a plane under it.
class BirdsEyeImageTest : public PlaneTerrainTest {
protected:
    static constexpr uint32_t kImageColor = 0x00ABCDEF;
    void SetUp() override {
        PlaneTerrainTest::SetUp();
        g_colorBandOn = 0;
        ImageSlot& s = g_bgImage;
        s = ImageSlot{};
        s.width = s.height = 4;
        s.stride = 16;
        SetActiveImageBlock(AllocImageBlock(64));
        for (int i = 0; i < 16; ++i) std::memcpy(g_bgImage.pixels + 4 * i, &kImageColor, 4);
        s.loaded = 1;
        s.blendMode = BLEND_OVERWRITE;
        Place(kSide / 2);
    }
    static int CountColor(uint32_t color) {
        int n = 0;
        for (int32_t r = 0; r <= g_bufferMaxY; ++r)
            for (int32_t c = 0; c <= g_bufferMaxX; ++c) n += (g_rowTable[r][c] & 0xFFFFFF) == color;
        return n;
    }
    void TearDown() override {
        ResetImageSlots();
        PlaneTerrainTest::TearDown();
    }
    // Square placement of half-side h around the centre.
    static void Place(double h) {
        ImageSlot& s = g_bgImage;
        const double c[4][2] = {{-h, h}, {h, h}, {-h, -h}, {h, -h}};
        std::memcpy(s.corners, c, sizeof c);
        ComputeImageEdgeLengths(s);
        s.positionKnown = 1;
        SetupImageMapping(s);
    }
};

TEST_F(BirdsEyeImageTest, DrapedOverTheTerrainAndPlanedUnderIt) {
    ASSERT_TRUE(Paint());
    const int draped = CountColor(kImageColor);
    EXPECT_GT(draped, 2000);

    g_bgImage.blendMode = BLEND_HIDDEN;
    ASSERT_TRUE(Paint());
    EXPECT_EQ(CountColor(kImageColor), 0);

    // Four times the terrain's side on the base: the plane shows around the terrain too.
    g_bgImage.blendMode = BLEND_OVERWRITE;
    g_bgImage.showOnBase = 1;
    Place(2 * kSide);
    ASSERT_TRUE(Paint());
    EXPECT_GT(CountColor(kImageColor), draped + 1000);
}

// Wheel steps of the exaggeration from typed values (down to a ten-thousandth), across the
// thresholds where the step grows and at the limits, both ways: each value is the decimal
// sum itself, with no rounding tail for the box to show (1.1 + 0.1 gave 1.2000000000000002).
// Witness: the sums in whole ten-thousandths.
TEST(BirdsEyeExaggeration, WheelStepsGiveTheDecimalSums) {
    std::mt19937_64 rng(20261215);
    const int64_t kLow = 1000, kHigh = 500000;  // 0.1 and 50 in ten-thousandths
    const int64_t edges[] = {kLow, kLow + 1, 19999, 20000, 20001, 49999, 50000, 50001,
                             99999, 100000, 100001, kHigh - 1, kHigh};
    const int32_t cases = testsupport::RandomCaseCount(300);
    for (int32_t k = 0; k < cases; ++k) {
        int64_t t = k < static_cast<int32_t>(std::size(edges))
                        ? edges[k]
                        : std::uniform_int_distribution<int64_t>(kLow, kHigh)(rng);
        if (k % 3 == 1) t -= t % 10;  // typed to the thousandth
        if (k % 3 == 2) t -= t % 1000;  // to the tenth
        double h = static_cast<double>(t) / 1e4;
        for (int32_t s = 0; s < 40; ++s) {
            const int32_t delta = (rng() & 1) ? 120 : -120;
            const int64_t step = t >= 100000 ? 10000 : t >= 50000 ? 5000 : t >= 20000 ? 3000 : 1000;
            t = std::clamp<int64_t>(delta > 0 ? t + step : t - step, kLow, kHigh);
            h = StepExaggeration(h, delta);
            ASSERT_EQ(h, static_cast<double>(t) / 1e4) << "case " << k << ", step " << s;
        }
    }
}

// Limits and a centre the ground crosses inside its triangles: the lower half narrower or
// wider than the upper, limits a hair beside the corners' heights or between them, the
// ground beyond both limits, the limits typed the wrong way round, the inclined reference
// with its direction on and beside the quarter turns; in the plan and the bird's-eye view,
// shaded or not. Every pixel clear of a boundary shows the stripe its ground point's height
// lies in by the dialog's labels, worked out here in long double.
TEST_F(PlaneTerrainTest, BandsCrossedInsideATriangleLieWhereTheLabelsSay) {
    ColorBandParams& p = g_colorBandParams;
    std::mt19937_64 rng(0x6c696d6974);
    std::uniform_real_distribution<double> unit(0, 1);
    // A level drawn among the corners' heights (95 .. 105 m, whole metres): on one, a hair
    // beside it, or anywhere between.
    auto drawLevel = [&](double from, double to) {
        const double at = std::round(from + (to - from) * unit(rng));
        switch (rng() % 3) {
            case 0: return std::clamp(at, from, to);
            case 1: return std::clamp(at + (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng)), from, to);
            default: return from + (to - from) * unit(rng);
        }
    };
    const double directions[] = {0, 90, 180, 270, 360, 1e-12, 90 - 1e-9, 180 + 1e-6, 359.999};
    const int32_t count = testsupport::RandomCaseCount(16);
    double a[3] = {0, 0, Height(0)}, b[3] = {0, 10, Height(0)}, c[3] = {10, 0, Height(10)};
    const int32_t shadeLevel = ShadeLevel(a, b, c);
    int64_t compared = 0, wrongCases = 0;
    for (int32_t n = 0; n < count; ++n) {
        const bool inclined = n % 4 == 3;
        const bool birdsEye = n % 2 == 1;
        p.centre = drawLevel(96, 104);
        double lower = drawLevel(p.centre - 9, p.centre - 0.2), upper = drawLevel(p.centre + 0.2, p.centre + 9);
        if (n % 3 == 0) lower = p.centre - (upper - p.centre) * (0.05 + 0.3 * unit(rng));  // a narrow lower half
        if (n % 5 == 0) upper = p.centre + (p.centre - lower) * (0.05 + 0.3 * unit(rng));  // a narrow upper half
        p.lowest = lower;
        p.highest = upper;
        if (n % 7 == 6) std::swap(p.lowest, p.highest);  // typed the wrong way round
        p.step = 0;
        p.shading = n % 3 == 1;
        p.refInclined = inclined;
        p.refX = -30 + 60 * unit(rng);
        p.refY = -30 + 60 * unit(rng);
        p.refH = p.centre;
        p.refDirection = directions[rng() % std::size(directions)];
        p.refInclination = -4 + 8 * unit(rng);
        g_birdsEyeOn = birdsEye;
        g_birdsEyeTilt = -0.4 - 0.4 * unit(rng);
        g_birdsEyeAzimuth = 6 * unit(rng);
        g_heightScale = 1 + 2 * unit(rng);
        g_viewScale = birdsEye ? 1.0 : 0.9 + 3 * unit(rng);
        BuildElevationPalette();
        ASSERT_TRUE(Paint());
        const long double centre = p.centre, lo = lower, hi = upper;
        long double boundary[20];
        for (int k = 1; k <= 19; ++k)
            boundary[k] = k <= 9 ? lo + (centre - lo) * k / 10 : centre + (hi - centre) * (k - 10) / 10;
        const long double t = -static_cast<long double>(p.refInclination) * M_PIl / 180;
        const long double d = static_cast<long double>(p.refDirection) * M_PIl / 180;
        // The height the bands measure at a ground point, in the labels' frame.
        auto height = [&](long double x, long double y, long double z) {
            if (!inclined) return z;
            return centre + (z - p.refH) * cosl(t) + (x - p.refX) * sinl(t) * cosl(d) + (y - p.refY) * sinl(t) * sinl(d);
        };
        int32_t wrong = 0;
        for (int32_t r = 1; r < g_bufferMaxY - 1; ++r) {
            for (int32_t c = 1; c < g_bufferMaxX - 1; ++c) {
                double x, y, z, x1, y1, z1, x2, y2, z2;
                if (!GroundAt(c, r, x, y, z) || !GroundAt(c + 1, r, x1, y1, z1) || !GroundAt(c, r + 1, x2, y2, z2))
                    continue;
                if (std::abs(x) > kSide / 2 - 8 || std::abs(y) > kSide / 2 - 8) continue;
                const long double h = height(x, y, z);
                // Corners sit on whole pixels, which moves a boundary by up to two pixels;
                // a limit's own row is held to the texture's by half a row.
                const long double perPixel =
                    std::max(fabsl(height(x1, y1, z1) - h), fabsl(height(x2, y2, z2) - h));
                const long double slack = 2.5L * perPixel + (hi - lo) / 240;
                bool close = false;
                int32_t stripe = 0;
                for (int k = 1; k <= 19; ++k) {
                    close = close || fabsl(h - boundary[k]) <= slack;
                    stripe += k < 10 ? h > boundary[k] : h >= boundary[k];
                }
                if (close) continue;
                ++compared;
                uint32_t want = static_cast<uint32_t>(p.stripeColours[stripe]);
                if (p.shading) {
                    // One plane, one shade level: the stripe's texel of column 63 - level,
                    // through the shade table.
                    const uint32_t texel = Texel(stripe * 12, 63 - shadeLevel);
                    const uint8_t* dim = g_shadeTable[shadeLevel];
                    want = uint32_t{dim[(texel >> 16) & 0xFF]} << 16 | uint32_t{dim[(texel >> 8) & 0xFF]} << 8 |
                           dim[texel & 0xFF];
                }
                const uint32_t got = g_rowTable[r][c] & 0xFFFFFF;
                const bool fine = got == want;
                if (!fine && wrong++ < 3)
                    ADD_FAILURE() << "case " << n << (birdsEye ? " bird's-eye" : " plan") << (inclined ? " inclined" : "")
                                  << " centre " << p.centre << " limits " << lower << " " << upper << ": pixel " << c
                                  << "," << r << " height " << static_cast<double>(h) << " shows " << std::hex << got
                                  << " for stripe " << std::dec << stripe;
            }
        }
        wrongCases += wrong > 0;
    }
    EXPECT_EQ(wrongCases, 0) << "of " << count;
    EXPECT_GT(compared, count * 5000);
}

// The inclined plane's gizmo in the bird's-eye view with its reference point behind the
// eye, or nearer than the near plane: the point has no place on the screen, so no handle
// stands at the view's centre (where the points not in front were left) for a press there
// to grab and move the plane by. In front of the eye it is grabbed where it is drawn.
TEST_F(PlaneTerrainTest, GizmoHandlesBehindTheEyeAreNotGrabbed) {
    struct OpenBandDialog : ToolWindowHandle {
        OpenBandDialog() { SetToolWindow(ToolWindow::kColorBand, this); }
        ~OpenBandDialog() override { ClearToolWindow(ToolWindow::kColorBand, this); }
        void CloseToolWindow() override {}
    } dialog;
    g_birdsEyeTilt = -0.5;
    g_birdsEyeAzimuth = 0.4;
    ASSERT_TRUE(Paint());
    ColorBandParams& p = g_colorBandParams;
    p.mode = 0;
    p.refInclined = 1;
    p.refDirection = 30;
    p.refInclination = 5;
    // The view's ground direction (north, east), from the camera's depth row.
    const double* m = g_cameraMatrixPlain;
    const double along = std::hypot(m[8], m[6]);
    struct Case {
        double back;  // metres behind the eye along the view (negative: in front)
        bool inFront;
    };
    const Case cases[] = {{50, false}, {1e-3, false}, {0, false}, {-0.5 * g_nearPlane, false},
                          {-3 * g_nearPlane, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.back);
        p.refX = g_eyeX - c.back * m[8] / along;
        p.refY = g_eyeY - c.back * m[6] / along;
        p.refH = g_eyeZ;
        g_colorBandGizmo = ColorBandGizmoState{};
        const double refX = p.refX, refY = p.refY, refH = p.refH;
        const GizmoScreen s = ProjectColorBandGizmo();
        EXPECT_EQ(s.refShown, c.inFront);
        const int32_t x = c.inFront ? s.refX : g_viewportCenterX, y = c.inFront ? s.refY : g_viewportCenterY;
        EXPECT_EQ(DragColorBandGizmo(kGizmoLButtonDown, kMouseFlagLeft, x, y), c.inFront);
        EXPECT_EQ(g_colorBandGizmo.dragged, c.inFront ? GizmoHandle::kReference : GizmoHandle::kNone);
        DragColorBandGizmo(kGizmoMouseMove, kMouseFlagLeft, g_viewportCenterX + 20, g_viewportCenterY + 30);
        DragColorBandGizmo(kGizmoLButtonUp, 0, g_viewportCenterX + 20, g_viewportCenterY + 30);
        if (!c.inFront) {
            EXPECT_TRUE(p.refX == refX && p.refY == refY && p.refH == refH);
        }
    }
}

// Sites from 20 m to 2 km across, sloping 5 % and 1 per mille, near 0 and 1e6, at 100 m
// and 3000 m: with the level on a row of vertices, a hair (1 um) and a hundredth of the
// site's rise beside it, the plan shows water exactly where the ground lies below the
// level, to a pixel and a half. The depth word moved by a fixed rate per metre of height
// could not tell 20 cm on a 20 m plot: the shoreline stood 55 pixels off. Witness: the
// plane's own height under each pixel's centre.
TEST_F(BirdsEyeTest, ThePlanShowsWaterWhereTheGroundLiesBelowTheLevel) {
    const uint32_t water = 0x2060A0;
    int32_t judged = 0;
    // The extent's centre outlives the data model: the tests after this one start at 0.
    struct CentreBack {
        ~CentreBack() { g_extentCenterX = g_extentCenterY = 0; }
    } centreBack;
    for (double origin : {0.0, 1e6})
        for (double base : {origin == 0 ? 100.0 : 3000.0})
            for (double side : {20.0, 200.0, 2000.0})
                for (double slope : {0.05, 0.001}) {
                    InitDataModel();
                    const int n = 11;
                    for (int r = 0; r < n; ++r)
                        for (int c = 0; c < n; ++c) {
                            const double x = -side / 2 + side * r / (n - 1);
                            AddPoint(origin + x, origin - side / 2 + side * c / (n - 1), base + slope * x);
                        }
                    BuildTin(GridRing(n));
                    ColorBandParams& p = g_colorBandParams;
                    p.mode = 0;
                    p.centre = base;
                    p.highest = base + 10;
                    p.lowest = base - 10;
                    p.shading = 0;
                    for (int k = 0; k < 20; ++k) p.stripeColours[k] = 0x0A0000 * (k + 1) + 0x40 + 5 * k;
                    BuildElevationPalette();
                    const std::set<uint32_t> stripes(p.stripeColours, p.stripeColours + 20);
                    g_colorBandOn = -1;
                    g_birdsEyeOn = 0;
                    g_viewCenterX = g_viewCenterY = origin;
                    g_viewScale = 280.0 / side;
                    g_extentSize = 1.2 * side;  // as fitting the view to these data sets it
                    g_extentCenterX = g_extentCenterY = origin;
                    p.waterShown = 1;
                    p.waterTransparent = 0;
                    p.waterColour = static_cast<int32_t>(water);
                    const double metresPerPixel = 1 / g_viewScale;
                    for (double beside : {0.0, 1e-6, -1e-6, 0.01 * slope * side, -0.01 * slope * side}) {
                        SCOPED_TRACE(testing::Message() << "side " << side << " slope " << slope << " origin " << origin
                                                        << " base " << base << " level beside " << beside);
                        p.waterLevel = base + beside;
                        ASSERT_TRUE(Paint());
                        int32_t wrong = 0;
                        for (int32_t r = 0; r <= g_bufferMaxY; ++r)
                            for (int32_t c = 0; c <= g_bufferMaxX; ++c) {
                                const double x = (r + 0.5 - g_projCenterY) / g_viewScale;
                                const double y = (c + 0.5 - g_projCenterX) / g_viewScale;
                                if (std::abs(y) > side / 2 * 0.95 || std::abs(x) > side / 2 * 0.95) continue;
                                // The shore itself, a pixel and a half wide, is the raster's.
                                const double above = slope * x - beside;
                                if (std::abs(above) <= 1.5 * slope * metresPerPixel) continue;
                                const uint32_t pixel = g_rowTable[r][c] & 0xFFFFFF;
                                const bool wet = pixel == water;
                                if (!wet && !stripes.count(pixel)) continue;  // the outline and marks
                                ++judged;
                                wrong += wet != (above < 0);
                            }
                        EXPECT_EQ(wrong, 0);
                    }
                }
    EXPECT_GT(judged, 500000);
}
