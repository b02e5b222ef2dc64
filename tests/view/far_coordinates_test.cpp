// Coordinates far beyond any survey, or not numbers at all, reach the painter from files,
// editing and imports alike: every layer must draw them without an undefined conversion
// (the sanitizer build catches one) and leave a point that is not a number out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "../support/hair_offsets.h"
#include "contour/contour_dialog.h"
#include "contour/contour_drawing.h"
#include "contour/contour_files.h"
#include "contour/slice_line_tool.h"
#include "contour/slice_lines.h"
#include "dxf/dxf_store.h"
#include "painter_fixture.h"
#include "route/route_data.h"
#include "view/band_texture.h"
#include "view/birds_eye_projection.h"
#include "view/color_band_params.h"
#include "view/display_layers_settings.h"
#include "view/dxf_layer_painter.h"
#include "view/mesh_layer_painter.h"
#include "view/simple_contours.h"
#include "view/slope_lines.h"
#include "view/text_flags.h"
#include "view/triangle_pass.h"
#include "view/triangle_raster.h"
#include "view/line_3d.h"
#include "volume/mesh_data.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class FarCoordinates : public PainterTest {
protected:
    void SetUp() override {
        PainterTest::SetUp();
        m_lines = std::filesystem::temp_directory_path() /
                  ("far_coordinates_" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        g_contourLinesPath = m_lines.string();
        InstallTrianglePass();
        InstallContourLayer();
        g_birdsEyeAzimuth = 0.3;
        g_birdsEyeTilt = -0.4;
        g_birdsEyeRoll = 0;
        g_heightScale = 1;
        g_rotationAxis = 0;
        g_colorBandParams.centre = 20;
        g_colorBandParams.highest = 40;
        g_colorBandParams.lowest = 0;
        g_colorBandParams.shading = 1;
        BuildElevationPalette();
        g_showPoints = -1;
        g_showGrid = -1;
        g_gridInterval = 10;
        g_showTextFlags = -1;
        g_showDrawingContours = -1;
        g_drawingContoursLoaded = -1;
        g_indexContourInterval = 5;
        LoadStrokeFontFrom("/nonexistent");  // the built-in font: the labels are drawn too
        g_showPointNames = -1;
        g_showPointElevations = -1;
    }
    void TearDown() override {
        std::filesystem::remove(m_lines);
        FreeBandTexture();
        FreeTriangleRasterBlocks();
        g_painterLayers = PainterLayers{};
        PainterTest::TearDown();
    }

    // The square of the fixture and a fifth point (x, y, z) with two triangles on the
    // square's sides, a contour line through it, a text flag and a route's IP on it.
    void MakeWorld(double x, double y, double z) {
        MakeSquareTin();
        const int32_t far = AddPoint(x, y, z, "F");
        SetTin({{1, 2, kNoApex, 3, 0},
                {2, 3, far, 1, 0},
                {3, 4, far, 1, 0},
                {4, 1, kNoApex, 3, 0},
                {1, 3, 2, 4, 0},
                {3, far, kNoApex, 2, 0},
                {far, 3, kNoApex, 4, 0}});
        g_textFlagCount = 1;
        g_textFlags[1] = TextFlag{};
        g_textFlags[1].x = x;
        g_textFlags[1].y = y;
        g_textFlags[1].z = z;
        g_textFlags[1].sizeClass = 1;
        std::snprintf(g_textFlags[1].text, sizeof g_textFlags[1].text, "F");
        g_ipPointCount = 2;
        g_ipPoints[1] = IpPoint{};
        g_ipPoints[1].x = 10;
        g_ipPoints[1].y = 10;
        g_ipPoints[2] = IpPoint{};
        g_ipPoints[2].x = x;
        g_ipPoints[2].y = y;
        std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_TRUE(f);
        // A line inside the square, one through the far point, one at its height.
        const ContourRecord lines[] = {{3, 10.0, 2}, {0, 5, 5},  {0, 35, 5},  {1, 12.0, 3},
                                       {0, 10, 30},  {0, x, y},  {0, 30, 30}, {1, z, 2},
                                       {0, 15, 15},  {0, 25, 25}};
        for (const ContourRecord& r : lines) ASSERT_TRUE(WriteContourRecord(f, r));
        std::fclose(f);
    }

    // The drawable pixels that show neither the background nor the grid and lie outside the
    // box of the square's projected corners and the first IP grown by `margin`.
    static int DrawnOutsideSquare(int32_t margin) {
        int32_t c0 = INT32_MAX, r0 = INT32_MAX, c1 = INT32_MIN, r1 = INT32_MIN;
        auto add = [&](int8_t offScreen, int32_t column, int32_t row) {
            if (offScreen == 1) return;
            c0 = std::min(c0, g_viewportCenterX + column);
            c1 = std::max(c1, g_viewportCenterX + column);
            r0 = std::min(r0, g_viewportCenterY + row);
            r1 = std::max(r1, g_viewportCenterY + row);
        };
        for (int32_t i = 1; i <= 4; ++i)
            add(g_points[i].hidden, g_points[i].screenX, g_points[i].screenY);
        add(g_ipPoints[1].offScreen, g_ipPoints[1].screenX, g_ipPoints[1].screenY);
        int n = 0;
        for (int32_t r = 0; r <= g_bufferMaxY; ++r)
            for (int32_t c = 0; c <= g_bufferMaxX; ++c)
                if (Pixel(c, r) != Color(10) && Pixel(c, r) != Color(54) &&
                    Pixel(c, r) != Color(55) &&
                    (c < c0 - margin || c > c1 + margin || r < r0 - margin || r > r1 + margin))
                    ++n;
        return n;
    }

    std::filesystem::path m_lines;
};

TEST_F(FarCoordinates, EveryLayerDrawsFarAndUndefinedPointsSafely) {
    struct Case {
        double x, y, z;
        bool finite;  // a drawable position in both forms
    };
    const Case cases[] = {
        {1e42, 20, 10, true},       {20, 1e308, 10, true},  {20, -kInf, 10, false},
        {-1e308, -1e308, 10, true}, {20, 20, 1e308, true},  {20, 20, -1e42, true},
        {kNaN, 20, 10, false},      {20, kInf, 10, false},  {-kInf, kNaN, 10, false},
        {20, 20, kNaN, false},      {20, 20, -kInf, false}, {kNaN, kNaN, kNaN, false}};
    struct View {
        bool birdsEye;
        double scale, exaggeration, centre;
    };
    // Centred on the square, and on the far point's plan position (20, 20), where it is
    // the point the bird's-eye camera looks at.
    const View views[] = {{false, 1, 1, 0},     {false, 1e-6, 1, 20}, {false, 1e6, 1, 20},
                          {false, 1e300, 1, 0}, {true, 1, 1, 0},      {true, 1, 5, 20},
                          {true, 1e-6, 5, 0},   {true, 1e6, 1, 20},   {true, 1e-300, 5, 0},
                          {true, 1e300, 1, 20}};
    for (const Case& c : cases) {
        // A clean model and view for each point.
        TearDown();
        SetUp();
        MakeWorld(c.x, c.y, c.z);
        for (const View& v : views) {
            for (int bands : {0, -1}) {
                SCOPED_TRACE(testing::Message()
                             << c.x << " " << c.y << " " << c.z << " view " << v.birdsEye << " "
                             << v.scale << " " << v.exaggeration << " bands " << bands);
                g_birdsEyeOn = v.birdsEye ? 1 : 0;
                g_viewScale = v.scale;
                g_viewCenterX = g_viewCenterY = v.centre;
                g_heightScale = v.exaggeration;
                g_colorBandOn = bands;
                g_showTin = -1;
                g_redrawMask = -1;
                ASSERT_EQ(Paint(), 1);
                // A point that is not a number is nowhere: nothing of it shows in the view
                // of the square at one pixel per metre, beyond the labels of its corners.
                const bool planDrawable = std::isfinite(c.x) && std::isfinite(c.y);
                if (!c.finite && v.scale == 1 && (v.birdsEye || !planDrawable)) {
                    EXPECT_EQ(DrawnOutsideSquare(24), 0);
                }
            }
        }
    }
}

// A background line from inside the window to a far end (a stray coordinate), at angles all
// round and at scales that put the end from 1e3 to 1e12 pixels away: what it draws lies on
// the line (closed form, within two pixels), never turned towards a corner of the range the
// offsets are held to; an end within that range draws the line across the window.
TEST_F(PainterTest, FarBackgroundLinesKeepTheirDirection) {
    InstallDxfLayer();
    g_showBackgroundDxf = -1;
    g_showPoints = 0;
    g_showTin = 0;
    ASSERT_EQ(GrowDxfElementBlock(4), 0);
    const double ax = 3.25, ay = -7.5;  // north, east of the near end
    DxfElement* d = g_dxfElementsBlock.Data();
    d[1] = DxfElement{};
    d[1].pen = DXF_PEN_MOVE;
    d[1].x = ax, d[1].y = ay;
    d[1].colour = 3;
    int drawnCases = 0;
    for (double reach : {1e3, 1e8, 5e8, 6e8, 1e12}) {
        for (double degrees :
             {0.0, 7.0, 30.0, 45.0, 60.0, 89.0, 90.0, 135.0, 200.0, 271.0, 333.0}) {
            for (double scale : {1.0, 1e-3}) {
                SCOPED_TRACE(testing::Message()
                             << "reach " << reach << " px, " << degrees << " deg, scale " << scale);
                const double a = degrees * 3.141592653589793 / 180;
                d[2] = DxfElement{};
                d[2].pen = DXF_PEN_DRAW;
                d[2].x = ax + reach / scale * std::sin(a),
                d[2].y = ay + reach / scale * std::cos(a);
                d[2].colour = 3;
                g_viewScale = scale;  // the near end's pixel stays in the window
                // The frame without the line (its near end alone draws nothing), then with it.
                std::vector<uint32_t> empty, frame;
                for (int32_t count : {1, 2}) {
                    g_dxfElementCount = count;
                    g_redrawMask = -1;
                    g_projectionValid = 0;
                    ASSERT_EQ(Paint(), 1);
                    (count == 1 ? empty : frame) = Frame();
                }
                // The line in buffer pixels: columns east, rows north from the viewport centre.
                // Each end truncated to its pixel and the raster's half pixel: within 2.
                const double c0 = g_viewportCenterX + ay * scale,
                             r0 = g_viewportCenterY + ax * scale;
                const double ux = std::cos(a), uy = std::sin(a);
                int drawn = 0, off = 0;
                for (int32_t r = 0; r <= g_bufferMaxY; ++r)
                    for (int32_t c = 0; c <= g_bufferMaxX; ++c) {
                        const size_t i = static_cast<size_t>(r) * (g_bufferMaxX + 1) + c;
                        if (frame[i] == empty[i]) continue;
                        ++drawn;
                        const double along = (c - c0) * ux + (r - r0) * uy;
                        const double across = std::fabs(-(c - c0) * uy + (r - r0) * ux);
                        if (across > 2 || along < -2) ++off;
                    }
                EXPECT_EQ(off, 0) << drawn << " pixels drawn";
                // Within the offsets' range the line crosses the window to its edge.
                if (reach < 5e8) {
                    EXPECT_GT(drawn, 60);
                    ++drawnCases;
                }
            }
        }
    }
    EXPECT_GT(drawnCases, 0);
    g_dxfElementCount = 0;
    GrowDxfElementBlock(0);
}


// A polyline through the window at a deep zoom whose ends may lie far beyond it: its
// vertices in ground coordinates (north, east), for the view the generator set.
struct FarPolyline {
    std::vector<double> north, east;
};

// Draws the view and a line through it: scales up to the largest (often the largest), views
// near 0 and 1e6, a ground place in the window and a direction at any angle or a hair off
// the axes and diagonals, two or three vertices along it from inside the window to 1e15
// pixels off, on and a hair beside the offsets' range (2^29 pixels).
FarPolyline DrawFarPolyline(std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double range = 1 << 29;
    auto reach = [&]() -> double {
        switch (random() % 5) {
            case 0: return 40 * unit(random);
            case 1: return std::pow(10.0, 3 + 5 * unit(random));
            case 2: return range * (1 + (random() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(random)));
            default: return std::pow(10.0, 8.8 + 6 * unit(random));
        }
    };
    const bool largest = random() % 3 == 0;
    g_viewScale = largest ? kMaxViewScale : std::pow(10.0, 7 * unit(random));  // px per metre
    g_viewCenterX = random() % 2 ? 1e6 + 1000 * unit(random) : 50 * unit(random);
    g_viewCenterY = random() % 2 ? -3e5 - 1000 * unit(random) : 50 * unit(random);
    const double pc = -90 + 180 * unit(random), pr = -65 + 130 * unit(random);
    const double px = g_viewCenterX + pr / g_viewScale, py = g_viewCenterY + pc / g_viewScale;
    double degrees = 360 * unit(random);
    if (random() % 3 == 0) degrees = 45.0 * (random() % 8) + testsupport::DrawHairOffset(random);
    const double a = degrees * 3.14159265358979323846 / 180;
    const int count = 2 + static_cast<int>(random() % 2);
    double along[3] = {-reach(), reach(), 0};
    if (count == 3) along[2] = random() % 2 ? -reach() : reach();
    FarPolyline line;
    for (int k = 0; k < count; ++k) {
        line.north.push_back(px + along[k] / g_viewScale * std::sin(a));
        line.east.push_back(py + along[k] / g_viewScale * std::cos(a));
    }
    return line;
}

// Judges the pixels a layer drew for `line` (those where `frame` differs from `empty`)
// against its segments from the stored coordinates in long double: each within three
// pixels of one (the ends' truncation, the cut at the window's side and the raster's half
// pixel), and each crossing of the window drawn to within three pixels all along. Returns
// how many segments cross the window.
struct PixelSegment {
    long double c0, r0, c1, r1;  // buffer columns and rows, a pixel's place its lower corner
};
int ExpectPixelsAlong(const std::vector<PixelSegment>& segs, const std::vector<uint32_t>& empty,
                      const std::vector<uint32_t>& frame);

int ExpectDrawnAlong(const FarPolyline& line, const std::vector<uint32_t>& empty,
                     const std::vector<uint32_t>& frame) {
    std::vector<PixelSegment> segs;
    auto col = [](double east) {
        return g_viewportCenterX + (static_cast<long double>(east) - g_viewCenterY) * g_viewScale;
    };
    auto row = [](double north) {
        return g_viewportCenterY + (static_cast<long double>(north) - g_viewCenterX) * g_viewScale;
    };
    for (size_t k = 0; k + 1 < line.north.size(); ++k)
        segs.push_back({col(line.east[k]), row(line.north[k]), col(line.east[k + 1]), row(line.north[k + 1])});
    return ExpectPixelsAlong(segs, empty, frame);
}

// The judgement above for segments in buffer pixels.
int ExpectPixelsAlong(const std::vector<PixelSegment>& segs, const std::vector<uint32_t>& empty,
                      const std::vector<uint32_t>& frame) {
    using Seg = PixelSegment;
    auto distance = [](const Seg& s, long double c, long double r) {
        const long double dc = s.c1 - s.c0, dr = s.r1 - s.r0;
        const long double len2 = dc * dc + dr * dr;
        long double t = len2 > 0 ? ((c - s.c0) * dc + (r - s.r0) * dr) / len2 : 0;
        t = std::clamp<long double>(t, 0, 1);
        return std::hypot(c - (s.c0 + t * dc), r - (s.r0 + t * dr));
    };
    const int32_t width = g_bufferMaxX + 1;
    int off = 0;
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) {
            const size_t i = static_cast<size_t>(r) * width + c;
            if (frame[i] == empty[i]) continue;
            long double nearest = 1e30L;
            for (const Seg& s : segs) nearest = std::min(nearest, distance(s, c + 0.5L, r + 0.5L));
            if (nearest > 3) ++off;
        }
    EXPECT_EQ(off, 0);
    // Places along each segment two pixels inside the window, a pixel apart.
    int missed = 0, crossed = 0;
    for (const Seg& s : segs) {
        const long double dc = s.c1 - s.c0, dr = s.r1 - s.r0;
        const long double length = std::hypot(dc, dr);
        const long double step = length > 0 ? 1 / length : 1;
        long double t0 = 0, t1 = 1;
        const long double lo[2] = {2, 2}, hi[2] = {g_bufferMaxX - 2.0L, g_bufferMaxY - 2.0L};
        const long double start[2] = {s.c0, s.r0}, delta[2] = {dc, dr};
        bool inside = true;
        for (int axis = 0; axis < 2 && inside; ++axis) {
            if (delta[axis] == 0) {
                inside = start[axis] >= lo[axis] && start[axis] <= hi[axis];
                continue;
            }
            long double ta = (lo[axis] - start[axis]) / delta[axis];
            long double tb = (hi[axis] - start[axis]) / delta[axis];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            inside = t0 <= t1;
        }
        if (!inside) continue;
        ++crossed;
        for (long double t = t0; t <= t1; t += step) {
            const int32_t ci = static_cast<int32_t>(std::floor(s.c0 + t * dc));
            const int32_t ri = static_cast<int32_t>(std::floor(s.r0 + t * dr));
            bool found = false;
            for (int32_t y = ri - 3; y <= ri + 3 && !found; ++y)
                for (int32_t x = ci - 3; x <= ci + 3 && !found; ++x) {
                    if (x < 0 || y < 0 || x > g_bufferMaxX || y > g_bufferMaxY) continue;
                    const size_t i = static_cast<size_t>(y) * width + x;
                    found = frame[i] != empty[i];
                }
            if (!found) ++missed;
        }
    }
    EXPECT_EQ(missed, 0);
    return crossed;
}

std::string Describe(int round, const FarPolyline& line) {
    std::ostringstream out;
    out << std::setprecision(17) << "round " << round << " scale " << g_viewScale << " centre "
        << g_viewCenterX << " " << g_viewCenterY << " vertices";
    for (size_t k = 0; k < line.north.size(); ++k) out << " (" << line.north[k] << ", " << line.east[k] << ")";
    return out.str();
}

// The frame without the line, then with it (`show(false)`, `show(true)` set them up), and the
// line judged by what differs between them. In a class of the painter's to reach its frames.
struct FarLineFrames : PainterTest {
    static int DrawnAlongOnceShown(const FarPolyline& line, const std::function<void(bool)>& show) {
        std::vector<uint32_t> empty, frame;
        for (const bool with : {false, true}) {
            show(with);
            g_redrawMask = -1;
            g_projectionValid = 0;
            EXPECT_EQ(Paint(), 1);
            (with ? frame : empty) = Frame();
        }
        return ExpectDrawnAlong(line, empty, frame);
    }
};

// Background polylines through the window whose ends lie beyond the offsets' range at a
// deep zoom are drawn where they cross it.
TEST_F(PainterTest, FarBackgroundLinesCrossTheWindowAtDeepZooms) {
    InstallDxfLayer();
    g_showBackgroundDxf = -1;
    g_showPoints = 0;
    g_showTin = 0;
    ASSERT_EQ(GrowDxfElementBlock(4), 0);
    std::mt19937_64 random(0x66617220);
    int crossed = 0;
    for (int round = 0; round < 150; ++round) {
        const FarPolyline line = DrawFarPolyline(random);
        SCOPED_TRACE(Describe(round, line));
        DxfElement* d = g_dxfElementsBlock.Data();
        const int32_t count = static_cast<int32_t>(line.north.size());
        for (int32_t k = 0; k < count; ++k) {
            d[k + 1] = DxfElement{};
            d[k + 1].pen = k == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW;
            d[k + 1].x = line.north[k];
            d[k + 1].y = line.east[k];
            d[k + 1].colour = 3;
        }
        crossed += FarLineFrames::DrawnAlongOnceShown(line, [count](bool with) { g_dxfElementCount = with ? count : 1; });
    }
    EXPECT_GT(crossed, 100);
    g_dxfElementCount = 0;
    GrowDxfElementBlock(0);
}

// The same for a route's IP polygon (its IP marks off, its line in the IP colour).
TEST_F(PainterTest, FarRouteLinesCrossTheWindowAtDeepZooms) {
    g_showPoints = 0;
    g_showTin = 0;
    g_showRoute = -1;
    g_showIpNames = 0;
    const int32_t pen = g_penSize;
    g_penSize = 1;  // the IP marks on the line within its pixels' reach
    AddPoint(-1e7, -1e7, 0, "P");  // data to draw, far off
    std::mt19937_64 random(0x726f7574);
    int crossed = 0;
    for (int round = 0; round < 100; ++round) {
        const FarPolyline line = DrawFarPolyline(random);
        SCOPED_TRACE(Describe(round, line));
        const int32_t count = static_cast<int32_t>(line.north.size());
        for (int32_t k = 0; k < count; ++k) {
            g_ipPoints[k + 1] = IpPoint{};
            g_ipPoints[k + 1].x = line.north[k];
            g_ipPoints[k + 1].y = line.east[k];
        }
        crossed += FarLineFrames::DrawnAlongOnceShown(line, [count](bool with) { g_ipPointCount = with ? count : 1; });
    }
    EXPECT_GT(crossed, 60);
    g_ipPointCount = 0;
    g_penSize = pen;
}

// The same for the drawing's contour lines read from their file (one piece a line, the
// file without it drawn first).
TEST_F(FarCoordinates, FarContourLinesCrossTheWindowAtDeepZooms) {
    g_showTin = 0;
    g_showPoints = 0;
    g_showGrid = 0;
    g_showTextFlags = 0;
    g_showPointNames = 0;
    g_showPointElevations = 0;
    AddPoint(-1e7, -1e7, 0, "P");  // data to draw, far off
    std::mt19937_64 random(0x636f6e74);
    int crossed = 0;
    for (int round = 0; round < 60; ++round) {
        const FarPolyline line = DrawFarPolyline(random);
        SCOPED_TRACE(Describe(round, line));
        crossed += FarLineFrames::DrawnAlongOnceShown(line, [&line](bool with) {
            std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
            ASSERT_TRUE(f);
            if (with) {
                ASSERT_TRUE(WriteContourRecord(f, {1, 12.5, static_cast<double>(line.north.size())}));
                for (size_t k = 0; k < line.north.size(); ++k)
                    ASSERT_TRUE(WriteContourRecord(f, {0, line.north[k], line.east[k]}));
            }
            std::fclose(f);
        });
    }
    EXPECT_GT(crossed, 40);
}

// The far-line check for a layer switched by its own flag: the frame with the flag off,
// then at `on`, the line judged by what differs.
class FarLayers : public PainterTest {
protected:
    void TearDown() override {
        g_painterLayers = PainterLayers{};
        PainterTest::TearDown();
    }
    static int DrawnAlongWhenShown(const FarPolyline& line, int32_t& flag, int32_t on) {
        return FarLineFrames::DrawnAlongOnceShown(line, [&flag, on](bool with) { flag = with ? on : 0; });
    }
};

// The same for TIN lines (the polyline's vertices as points, its pieces as records; the
// frame without the TIN shown drawn first).
TEST_F(FarLayers, FarTinLinesCrossTheWindowAtDeepZooms) {
    g_showPoints = 0;
    std::mt19937_64 random(0x74696e20);
    int crossed = 0;
    for (int round = 0; round < 100; ++round) {
        ReleaseDataModel();
        InitDataModel();
        const FarPolyline line = DrawFarPolyline(random);
        SCOPED_TRACE(Describe(round, line));
        const auto count = static_cast<int32_t>(line.north.size());
        std::vector<TinEdge> records;
        for (int32_t k = 0; k < count; ++k) {
            AddPoint(line.north[k], line.east[k], 10);
            if (k > 0) records.push_back({k, k + 1, kNoApex, 1, 0});
        }
        SetTin(records);
        crossed += DrawnAlongWhenShown(line, g_showTin, -1);
    }
    EXPECT_GT(crossed, 60);
}

// A 400 m square TIN seen at the middle of a side and at its centre (on its diagonal): the
// side fills every column of the window, the diagonal crosses every row, at every zoom,
// though beyond 1.3e6 px/m every end lies beyond the offsets' range.
TEST_F(PainterTest, ASquareTinsSideAndDiagonalStayDrawnAtTheDeepestZooms) {
    g_showPoints = 0;
    AddPoint(0, 0, 10);
    AddPoint(0, 400, 20);
    AddPoint(400, 400, 30);
    AddPoint(400, 0, 40);
    SetTin({{1, 2, kNoApex, 3, 0},
            {2, 3, kNoApex, 1, 0},
            {3, 4, kNoApex, 1, 0},
            {4, 1, kNoApex, 3, 0},
            {1, 3, 2, 4, 0}});
    struct Place {
        double north, east;
        int32_t pixels;
    };
    for (const Place& at : {Place{0, 200, kWidth + 1}, Place{200, 200, kHeight + 1}})
        for (double scale : {1e6, 5e6, 1e7}) {
            SCOPED_TRACE(testing::Message() << at.north << " " << at.east << " scale " << scale);
            g_viewCenterX = at.north;
            g_viewCenterY = at.east;
            g_viewScale = scale;
            g_redrawMask = -1;
            g_projectionValid = 0;
            ASSERT_EQ(Paint(), 1);
            EXPECT_EQ(CountColor(Color(30)), at.pixels);  // the TIN lines' colour
        }
}

// The same for the mesh's grid lines (the polyline's vertices as the nodes of a row, shown
// or not with the mesh).
TEST_F(FarLayers, FarMeshLinesCrossTheWindowAtDeepZooms) {
    InstallMeshLayer();
    g_showPoints = 0;
    g_showTin = 0;
    g_showMeshElevations = 0;
    g_showMeshVolumes = 0;
    AddPoint(-1e7, -1e7, 0, "P");  // data to draw, far off
    std::mt19937_64 random(0x6d657368);
    int crossed = 0;
    for (int round = 0; round < 100; ++round) {
        const FarPolyline line = DrawFarPolyline(random);
        SCOPED_TRACE(Describe(round, line));
        const auto count = static_cast<int32_t>(line.north.size());
        ASSERT_EQ(PrepareMeshNodeBlock(count, 1), 0);
        for (int32_t k = 0; k < count; ++k) {
            MeshNode& n = g_meshNodes.Data()[MeshNodeNumber(k + 1, 1)];
            n = MeshNode{};
            n.x = line.north[k];
            n.y = line.east[k];
            n.z = n.planZ = 10;
            n.column = k + 1;
            n.row = 1;
            n.valid = 1;
        }
        g_meshAreaDefined = 1;
        g_meshElevationsDone = 1;
        crossed += DrawnAlongWhenShown(line, g_showMesh, 1);
    }
    EXPECT_GT(crossed, 60);
    g_meshElevationsDone = 0;
}

// The same for slice lines (one line of the polyline's vertices, shown or not).
TEST_F(FarLayers, FarSliceLinesCrossTheWindowAtDeepZooms) {
    InstallSliceContourLayer();
    g_showPoints = 0;
    g_showTin = 0;
    AddPoint(-1e7, -1e7, 0, "P");  // data to draw, far off
    std::mt19937_64 random(0x736c6963);
    int crossed = 0;
    for (int round = 0; round < 100; ++round) {
        const FarPolyline line = DrawFarPolyline(random);
        SCOPED_TRACE(Describe(round, line));
        ClearSliceLines();
        const SliceLine header{static_cast<int32_t>(line.north.size()), 0, 0, 1, 0, 0, 10, 0};
        ASSERT_EQ(AddSliceLine(header, line.north.data(), line.east.data(), false), 0);
        g_sliceContoursLoaded = -1;
        crossed += DrawnAlongWhenShown(line, g_showSliceContours, -1);
    }
    EXPECT_GT(crossed, 60);
}

// The same for the TIN's own contours: a triangle with a corner C in the window at 1.5,
// at least ten pixels off the line, and corners A = 2 P0 - C, B = 2 P1 - C at 0.5, whose
// level 1 runs from P0 to P1, the midpoints of CA and BC.
TEST_F(FarLayers, FarSimpleContoursCrossTheWindowAtDeepZooms) {
    InstallSimpleContourLayer();
    g_showPoints = 0;
    g_showTin = 0;
    g_simpleContourInterval = 1;
    g_simpleContourIndexInterval = 1000;
    std::mt19937_64 random(0x73696d70);
    std::uniform_real_distribution<double> unit(-1, 1);
    int crossed = 0;
    for (int round = 0; round < 100; ++round) {
        ReleaseDataModel();
        InitDataModel();
        FarPolyline line = DrawFarPolyline(random);
        line.north.resize(2);
        line.east.resize(2);
        SCOPED_TRACE(Describe(round, line));
        const double dn = line.north[1] - line.north[0], de = line.east[1] - line.east[0];
        const double length = std::hypot(dn, de);
        double cn = g_viewCenterX + 60 * unit(random) / g_viewScale;
        double ce = g_viewCenterY + 80 * unit(random) / g_viewScale;
        const double off = ((cn - line.north[0]) * de - (ce - line.east[0]) * dn) / length;
        if (std::fabs(off) * g_viewScale < 10) {
            const double move = (off < 0 ? -10 : 10) / g_viewScale - off;
            cn += move * de / length;
            ce -= move * dn / length;
        }
        AddPoint(2 * line.north[0] - cn, 2 * line.east[0] - ce, 0.5);
        AddPoint(2 * line.north[1] - cn, 2 * line.east[1] - ce, 0.5);
        AddPoint(cn, ce, 1.5);
        SetTin({{1, 2, kNoApex, 3, 0}, {2, 3, kNoApex, 1, 0}, {3, 1, kNoApex, 2, 0}});
        crossed += DrawnAlongWhenShown(line, g_showSimpleContours, -1);
    }
    EXPECT_GT(crossed, 60);
    g_showSimpleContours = 0;
}
// The same for slope arrows: a triangle whose arrow runs along the line's first piece, the
// apex P0 at the top, the foot M in the middle of the lowest side BC (P0 and M set so that
// the arrow's ends, a tenth in from P0 and M, are the piece's ends). The arrow is judged
// from the stored corners in long double: its shaft from 0.9 P0 + 0.1 M to 0.9 M + 0.1 P0,
// its head two 10-pixel strokes at 20 degrees back from the lower end.
TEST_F(FarLayers, FarSlopeArrowsCrossTheWindowAtDeepZooms) {
    InstallSlopeLineLayer();
    g_showPoints = 0;
    g_showTin = 0;
    g_colorBandParams.gentleSlope = 1;
    g_colorBandParams.steepSlope = 80;
    std::mt19937_64 random(0x736c6f70);
    std::uniform_real_distribution<double> unit(0, 1);
    int crossed = 0;
    for (int round = 0; round < 100; ++round) {
        ReleaseDataModel();
        InitDataModel();
        FarPolyline line = DrawFarPolyline(random);
        const double sn = line.north[0], se = line.east[0], en = line.north[1], ee = line.east[1];
        const double length = std::hypot(en - sn, ee - se);
        if (!(length * g_viewScale > 20)) {
            --round;
            continue;
        }
        const double p0n = (9 * sn - en) / 8, p0e = (9 * se - ee) / 8;
        const double mn = (9 * en - sn) / 8, me = (9 * ee - se) / 8;
        const double height = 1.25 * length;  // 45 degrees
        const double half = std::max(length * (0.5 + 5 * unit(random)), 1e-3 / length);
        const double un = (ee - se) / length, ue = -(en - sn) / length;  // across the arrow
        double bn = mn + half * un, be = me + half * ue, cn = mn - half * un, ce = me - half * ue;
        if ((bn - p0n) * (ce - p0e) - (be - p0e) * (cn - p0n) > 0) std::swap(bn, cn), std::swap(be, ce);
        AddPoint(p0n, p0e, height);
        AddPoint(bn, be, 0);
        AddPoint(cn, ce, 0);
        SetTin({{1, 2, kNoApex, 3, 0}, {2, 3, kNoApex, 1, 0}, {3, 1, kNoApex, 2, 0}});
        using LD = long double;
        const LD footN = (LD{bn} + cn) / 2, footE = (LD{be} + ce) / 2;
        const LD upN = 0.9L * p0n + 0.1L * footN, upE = 0.9L * p0e + 0.1L * footE;
        const LD downN = 0.9L * footN + 0.1L * p0n, downE = 0.9L * footE + 0.1L * p0e;
        const LD run = std::hypot(downN - upN, downE - upE), ex = (downE - upE) / run, ey = (downN - upN) / run;
        const LD sideC[2] = {-9.3969L * ex + 3.4202L * ey, -9.3969L * ex - 3.4202L * ey};
        const LD sideR[2] = {-9.3969L * ey - 3.4202L * ex, -9.3969L * ey + 3.4202L * ex};
        FarPolyline arrow;
        auto at = [&arrow](LD north, LD east) {
            arrow.north.push_back(static_cast<double>(north));
            arrow.east.push_back(static_cast<double>(east));
        };
        at(upN, upE);
        for (int k = 0; k < 2; ++k) {
            at(downN, downE);
            at(downN + sideR[k] / g_viewScale, downE + sideC[k] / g_viewScale);
        }
        at(downN, downE);
        SCOPED_TRACE(Describe(round, arrow));
        crossed += DrawnAlongWhenShown(arrow, g_showSlopeLines, kSlopeLinesOn);
    }
    EXPECT_GT(crossed, 60);
    g_showSlopeLines = 0;
}
// Bird's-eye lines (contours, sections) with an end behind the eye or far beyond the window:
// each drawn pixel lies on the segment's part in front of the near plane, and that part's
// crossing of the window is drawn all along. A place in the window at a depth from a hair
// beyond the near plane to far off, and a direction at any angle or along the camera's axes;
// ends from a millimetre to a million view widths along it either way. The witness is the
// segment in camera coordinates in long double, cut at the near plane and projected.
TEST_F(PainterTest, BirdsEyeLinesShowTheirPartInFrontOfTheEye) {
    std::mt19937_64 random(0x65796520);
    std::uniform_real_distribution<double> unit(0, 1);
    SetHeadlessKeyDown(key::kAlt, true);  // the target's height as set
    g_birdsEyeOn = 1;
    g_rotationAxis = 0;
    const uint32_t colour = Color(46);
    int crossed = 0;
    for (int round = 0; round < 100; ++round) {
        g_viewScale = std::pow(10.0, -2 + 9 * unit(random));
        g_viewCenterX = random() % 2 ? 1e6 + 1000 * unit(random) : 50 * unit(random);
        g_viewCenterY = random() % 2 ? -3e5 - 1000 * unit(random) : 50 * unit(random);
        g_targetZ = 100 * unit(random);
        g_heightScale = random() % 2 ? 1 : 0.2 + 5 * unit(random);
        g_birdsEyeAzimuth = 6.28 * unit(random) - 3.14;
        g_birdsEyeTilt = random() % 4 == 0 ? -M_PI / 2 : -1.5 + 2 * unit(random);
        g_birdsEyeRoll = random() % 2 ? 0 : unit(random) - 0.5;
        BuildBirdsEyeCamera();
        const double* plain = g_cameraMatrixPlain;
        const double f = g_focalLength, w = g_bufferMaxX / g_viewScale;
        // Camera (column, row, depth) to a ground offset (north, east, height).
        auto offset = [&](long double c, long double r, long double d, long double out[3]) {
            out[1] = plain[0] * c + plain[3] * r + plain[6] * d;
            out[2] = (plain[1] * c + plain[4] * r + plain[7] * d) / g_heightScale;
            out[0] = plain[2] * c + plain[5] * r + plain[8] * d;
        };
        const double depth = random() % 3 == 0 ? g_nearPlane * (1 + testsupport::LogUniformHair(unit(random)))
                                               : g_nearPlane * std::pow(10.0, 4 * unit(random));
        const double pc = -90 + 180 * unit(random), pr = -65 + 130 * unit(random);
        long double at[3];
        offset(pc / f * depth, pr / f * depth, depth, at);
        const double place[3] = {static_cast<double>(g_eyeX + at[0]), static_cast<double>(g_eyeY + at[1]),
                                 static_cast<double>(g_eyeZ + at[2])};
        long double direction[3];
        if (random() % 3 == 0) {
            const int axis = static_cast<int>(random() % 3);
            long double along[3] = {0, 0, 0};
            along[axis] = 1;
            along[(axis + 1) % 3] = testsupport::DrawHairOffset(random);
            offset(along[0], along[1], along[2], direction);
        } else {
            const double z = 2 * unit(random) - 1, a = 6.283185307179586 * unit(random);
            direction[0] = std::sqrt(1 - z * z) * std::cos(a);
            direction[1] = std::sqrt(1 - z * z) * std::sin(a);
            direction[2] = z;
        }
        auto reach = [&] { return w * std::pow(10.0, -3 + 9 * unit(random)) * (random() % 2 ? 1 : -1); };
        const double s0 = reach(), s1 = reach();
        double end[2][3];
        for (int k = 0; k < 3; ++k) {
            end[0][k] = static_cast<double>(place[k] + s0 * direction[k]);
            end[1][k] = static_cast<double>(place[k] + s1 * direction[k]);
        }
        std::ostringstream what;
        what << std::setprecision(17) << "round " << round << " scale " << g_viewScale << " centre " << g_viewCenterX
             << " " << g_viewCenterY << " azimuth " << g_birdsEyeAzimuth << " tilt " << g_birdsEyeTilt << " roll "
             << g_birdsEyeRoll << " heights x" << g_heightScale << " target " << g_targetZ << " ends";
        for (const auto& e : end) what << " (" << e[0] << ", " << e[1] << ", " << e[2] << ")";
        SCOPED_TRACE(what.str());
        // The witness.
        long double cam[2][3];
        for (int e = 0; e < 2; ++e) {
            const long double v[3] = {static_cast<long double>(end[e][1]) - g_eyeY,
                                      static_cast<long double>(end[e][2]) - g_eyeZ,
                                      static_cast<long double>(end[e][0]) - g_eyeX};
            for (int k = 0; k < 3; ++k)
                cam[e][k] = g_cameraMatrix[3 * k] * v[0] + g_cameraMatrix[3 * k + 1] * v[1] + g_cameraMatrix[3 * k + 2] * v[2];
        }
        std::vector<PixelSegment> segs;
        const long double near = g_nearPlane;
        if (cam[0][2] > near || cam[1][2] > near) {
            for (int e = 0; e < 2; ++e)
                if (!(cam[e][2] > near)) {
                    const long double t = (near - cam[e][2]) / (cam[1 - e][2] - cam[e][2]);
                    for (int k = 0; k < 3; ++k) cam[e][k] += t * (cam[1 - e][k] - cam[e][k]);
                }
            auto column = [&](int e) { return g_viewportCenterX + f * cam[e][0] / cam[e][2]; };
            auto row = [&](int e) { return g_viewportCenterY + f * cam[e][1] / cam[e][2]; };
            segs.push_back({column(0), row(0), column(1), row(1)});
        }
        g_rasterColor = g_colorTable[0];
        ClearViewport();
        const std::vector<uint32_t> empty = Frame();
        g_lineColor = colour;
        DrawLine3D(end[0][0], end[0][1], end[0][2], end[1][0], end[1][1], end[1][2]);
        crossed += ExpectPixelsAlong(segs, empty, Frame());
    }
    EXPECT_GT(crossed, 50);
    SetHeadlessKeyDown(key::kAlt, false);
}
// A large TIN's lines (a grid of 366 x 366 points 100 m apart near 1e6, each square cut by
// its diagonal: over 400,000 records, drawn in bands of rows on several threads) at the
// deepest zoom: the window on a side or a diagonal, or a hair beside one, and on a point. The witness is the grid's lines around
// the window in long double.
TEST_F(FarLayers, ALargeTinsLinesCrossTheWindowAtDeepZooms) {
    g_showPoints = 0;
    constexpr int32_t n = 366;
    constexpr double pitch = 100, north0 = 1e6, east0 = -3e5;
    std::vector<TinEdge> records;
    records.reserve(size_t{3} * n * n);
    auto point = [](int32_t i, int32_t j) { return i * n + j + 1; };
    testsupport::SizePoints(n * n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            RandomPoint& p = WritePoints()[point(i, j)];
            p = RandomPoint{};
            p.x = north0 + i * pitch;
            p.y = east0 + j * pitch;
            p.z = (i + j) % 7;
            if (j + 1 < n) records.push_back({point(i, j), point(i, j + 1), kNoApex, 1, 0});
            if (i + 1 < n) records.push_back({point(i, j), point(i + 1, j), kNoApex, 1, 0});
            if (i + 1 < n && j + 1 < n) records.push_back({point(i, j), point(i + 1, j + 1), kNoApex, 1, 0});
        }
    SetTin(records);
    std::mt19937_64 random(0x6c617267);
    std::uniform_real_distribution<double> unit(0, 1);
    int crossed = 0;
    for (int round = 0; round < 2; ++round) {
        g_viewScale = kMaxViewScale;
        const int32_t ci = 100 + static_cast<int32_t>(random() % 160), cj = 100 + static_cast<int32_t>(random() % 160);
        double fn = unit(random), fe = random() % 2 ? 0 : fn;  // on a side or the diagonal
        if (round == 1) fn = fe = 0;                             // on a point
        const double hair = random() % 2 ? testsupport::LogUniformHair(unit(random)) : 0;
        g_viewCenterX = north0 + (ci + fn) * pitch + hair;
        g_viewCenterY = east0 + (cj + fe) * pitch;
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "round " << round << " scale " << g_viewScale
                                        << " centre " << g_viewCenterX << " " << g_viewCenterY);
        std::vector<PixelSegment> segs;
        auto col = [](long double east) { return g_viewportCenterX + (east - g_viewCenterY) * g_viewScale; };
        auto row = [](long double north) { return g_viewportCenterY + (north - g_viewCenterX) * g_viewScale; };
        for (int32_t i = ci - 1; i <= ci + 2; ++i)
            for (int32_t j = cj - 1; j <= cj + 2; ++j) {
                const long double a = north0 + i * pitch, b = east0 + j * pitch;
                segs.push_back({col(b), row(a), col(b + pitch), row(a)});
                segs.push_back({col(b), row(a), col(b), row(a + pitch)});
                segs.push_back({col(b), row(a), col(b + pitch), row(a + pitch)});
            }
        std::vector<uint32_t> empty, frame;
        for (const bool with : {false, true}) {
            g_showTin = with ? -1 : 0;
            g_redrawMask = -1;
            g_projectionValid = 0;
            ASSERT_EQ(Paint(), 1);
            (with ? frame : empty) = Frame();
        }
        crossed += ExpectPixelsAlong(segs, empty, frame);
    }
    EXPECT_GT(crossed, 1);
}
}  // namespace
