// The current section over the bird's-eye view: drawn on the window where the rendered
// section line lies in the (bottom-up) back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "analysis/section_profile.h"
#include "model/terrain_data.h"
#include "raster_fixture.h"
#include "route/route_data.h"
#include "section/section_defaults.h"
#include "section/section_records.h"
#include "shell/tool_mode.h"
#include "view/display_flags.h"
#include "view/line_3d.h"
#include "view/pick_overlay.h"
#include "view/birds_eye_projection.h"
#include "view/projection.h"
#include "view/view_state.h"

namespace {

// Lines as pixels, one pixel wide, in window rows. Without pixels only the line ends are
// kept: a line reaching far outside the window is millions of them.
class PixelCanvas : public OverlayCanvas {
public:
    explicit PixelCanvas(bool withPixels = true) : m_withPixels(withPixels) {}
    void SetPen(uint32_t colorRef) override { pen = colorRef; }
    void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
    void MoveTo(int32_t x, int32_t y) override { m_x = x, m_y = y; }
    void LineTo(int32_t x, int32_t y) override {
        ends.push_back({m_x, m_y});
        ends.push_back({x, y});
        int32_t x0 = m_x, y0 = m_y;
        const int32_t dx = std::abs(x - x0), dy = -std::abs(y - y0);
        const int32_t sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
        int32_t err = dx + dy;
        while (m_withPixels) {
            pixels.insert({x0, y0});
            if (x0 == x && y0 == y) break;
            const int32_t e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
        m_x = x, m_y = y;
    }
    void Text(int32_t, int32_t, const std::string&) override {}

    uint32_t pen = 0;
    std::set<std::pair<int32_t, int32_t>> pixels;
    std::vector<std::pair<int32_t, int32_t>> ends;

private:
    bool m_withPixels;
    int32_t m_x = 0, m_y = 0;
};

class CurrentSection3D : public RasterTest {
protected:
    void SetUp() override {
        InitDataModel();
        InitRouteSectionDefaults();
        Open(320, 240);
        g_viewCenterX = g_viewCenterY = 0;
        g_viewScale = 1;
        g_birdsEyeOn = 1;
        g_birdsEyeAzimuth = 0.6;
        g_birdsEyeTilt = -0.4;
        g_birdsEyeRoll = 0;
        g_heightScale = 1;
        g_focalLength = g_bufferMaxX;
        AddPoint(0, 0, 0);  // the target
        ProjectAllData(0);
        // Section 1: centre (0, 0, 5), left to (0, -30, 8) and (10, -60, 2), right to (0, 40, 0).
        CreateSectionBlocks();
        CrossSection& s = *GetCrossSection(1);
        s.height = 5;
        s.leftDirY = -1, s.rightDirY = 1;  // placed on the plan, as at a station
        ReserveSectionPoints(&s, 3);
        s.leftCount = 2, s.rightCount = 1;
        s.points[1].leftX = 0, s.points[1].leftY = -30, s.points[1].leftHeight = 8;
        s.points[2].leftX = 10, s.points[2].leftY = -60, s.points[2].leftHeight = 2;
        s.points[1].rightX = 0, s.points[1].rightY = 40, s.points[1].rightHeight = 0;
        g_crossSectionCount = g_sectionViewCount = 1;
        g_currentSection = 1;
    }
    void TearDown() override {
        g_birdsEyeOn = 0;
        InitRouteSectionDefaults();
        ReleaseDataModel();
        RasterTest::TearDown();
    }
    static void AddPoint(double x, double y, double z) {
        ASSERT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
        WritePoints()[++g_pointCount] = RandomPoint{};
        WritePoints()[g_pointCount].x = x, WritePoints()[g_pointCount].y = y, WritePoints()[g_pointCount].z = z;
        SetPointEndMarker();
        g_pointsPresent = -1;
    }
    // Back-buffer row of a window row: the blit turns the bottom-up rows over the centre.
    static int32_t BufferRow(int32_t windowRow) { return 2 * g_viewportCenterY - windowRow; }
};

}  // namespace

TEST_F(CurrentSection3D, LiesOnTheRenderedSectionLine) {
    // What the bird's-eye view renders of the section: three segments into the buffer.
    DrawLine3D(0, 0, 5, 0, -30, 8);
    DrawLine3D(0, -30, 8, 10, -60, 2);
    DrawLine3D(0, 0, 5, 0, 40, 0);
    const PixelSet rendered = Written();
    ASSERT_GT(rendered.size(), 30u);

    PixelCanvas canvas;
    DrawPickOverlay(canvas);
    EXPECT_EQ(canvas.pen, kOverlayOrange);
    ASSERT_EQ(canvas.ends.size(), 6u) << "two polylines: two segments left, one right";
    // Every end on a rendered pixel; every overlay pixel within one of one.
    for (const auto& [x, y] : canvas.ends) EXPECT_TRUE(rendered.count({x, BufferRow(y)})) << x << "," << y;
    for (const auto& [x, y] : canvas.pixels) {
        bool near = false;
        for (int dx = -1; dx <= 1 && !near; ++dx)
            for (int dy = -1; dy <= 1 && !near; ++dy) near = rendered.count({x + dx, BufferRow(y) + dy}) > 0;
        EXPECT_TRUE(near) << x << "," << y;
    }
}

// A left point behind the eye, in its plane, on the near plane or a hair either side of
// it: the segments that reach it show their part in front of the near plane as the view
// draws it, the others as they are. The witness: each segment in camera coordinates in
// long double, cut at the near plane, projected and held along itself to the window's
// offsets. Without a section nothing is drawn.
TEST_F(CurrentSection3D, BehindTheEyeTheFrontPartsShowAndWithoutASectionNothing) {
    CrossSection& s = *GetCrossSection(1);
    const double n = g_nearPlane, f = g_focalLength;
    ASSERT_GT(n, 0);
    struct Case {
        const char* what;
        double column, row, depth;  // metres across, up and along the view from the eye
    };
    const Case cases[] = {
        {"far behind", 3, -2, -500 * n},
        {"far behind, on the axis", 0, 0, -500 * n},
        {"in the eye's plane", 3, -2, 0},
        {"a hair behind the near plane", 3, -2, n * (1 - 1e-12)},
        {"on the near plane", -4, 1, n},
        {"a hair in front of the near plane", 3, -2, n * (1 + 1e-12)},
        {"a millimetre in front of the near plane", 0.5, 0.25, n + 1e-3},
        // Beyond the offsets the window's drawing takes (2^23 pixels), and beyond the
        // view's own range (2^29) at the cut.
        {"a hair in front of the near plane, 2^24 pixels aside", 0x1p24 * n / f, -2,
         n * (1 + 1e-12)},
        {"a hair in front of the near plane, 2^23 pixels up", 1, 0x1p23 * n / f, n * (1 + 1e-12)},
        {"behind the eye, far aside", 1e9 * n / f, -3e8 * n / f, -n},
    };
    const double* plain = g_cameraMatrixPlain;
    constexpr long double kLimit = 1 << 23;
    // The segment's window ends as the witness finds them; false when no part shows.
    auto witness = [&](const double p[3], const double q[3], long double ends[4]) {
        long double cam[2][3];
        for (int e = 0; e < 2; ++e) {
            const double* g = e == 0 ? p : q;
            const long double v[3] = {static_cast<long double>(g[1]) - g_eyeY,
                                      static_cast<long double>(g[2]) - g_eyeZ,
                                      static_cast<long double>(g[0]) - g_eyeX};
            for (int k = 0; k < 3; ++k)
                cam[e][k] = g_cameraMatrix[3 * k] * v[0] + g_cameraMatrix[3 * k + 1] * v[1] +
                            g_cameraMatrix[3 * k + 2] * v[2];
        }
        if (!(cam[0][2] > n) && !(cam[1][2] > n)) return false;
        for (int e = 0; e < 2; ++e)
            if (!(cam[e][2] > n)) {
                const long double t = (n - cam[e][2]) / (cam[1 - e][2] - cam[e][2]);
                for (int k = 0; k < 3; ++k) cam[e][k] += t * (cam[1 - e][k] - cam[e][k]);
            }
        long double a[2], b[2];  // buffer offsets, rows upwards
        for (int k = 0; k < 2; ++k) {
            a[k] = f * cam[0][k] / cam[0][2];
            b[k] = f * cam[1][k] / cam[1][2];
        }
        long double t0 = 0, t1 = 1;
        for (int k = 0; k < 2; ++k) {
            const long double d = b[k] - a[k];
            for (const long double bound : {-kLimit, kLimit - 1}) {
                // a + t d on the inner side of the bound.
                const long double inner = bound < 0 ? a[k] - bound : bound - a[k];
                const long double rate = bound < 0 ? -d : d;
                if (rate == 0) {
                    if (inner < 0) return false;
                } else if (rate > 0) {
                    t1 = std::min(t1, inner / rate);
                } else {
                    t0 = std::max(t0, inner / rate);
                }
            }
        }
        if (t0 > t1) return false;
        ends[0] = g_viewportCenterX + a[0] + t0 * (b[0] - a[0]);
        ends[1] = g_viewportCenterY - (a[1] + t0 * (b[1] - a[1]));
        ends[2] = g_viewportCenterX + a[0] + t1 * (b[0] - a[0]);
        ends[3] = g_viewportCenterY - (a[1] + t1 * (b[1] - a[1]));
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SectionPoint& p = s.points[1];
        p.leftY = g_eyeY + plain[0] * c.column + plain[3] * c.row + plain[6] * c.depth;
        p.leftHeight =
            g_eyeZ + (plain[1] * c.column + plain[4] * c.row + plain[7] * c.depth) / g_heightScale;
        p.leftX = g_eyeX + plain[2] * c.column + plain[5] * c.row + plain[8] * c.depth;
        const double centre[3] = {s.centreX, s.centreY, s.height};
        const double left1[3] = {p.leftX, p.leftY, p.leftHeight};
        const double left2[3] = {s.points[2].leftX, s.points[2].leftY, s.points[2].leftHeight};
        const double right1[3] = {p.rightX, p.rightY, p.rightHeight};
        std::vector<long double> expected;
        for (const auto& [from, to] :
             {std::pair{centre, left1}, {left1, left2}, {centre, right1}}) {
            long double ends[4];
            if (witness(from, to, ends)) expected.insert(expected.end(), ends, ends + 4);
        }
        EXPECT_GE(expected.size(), 12u) << "every segment shows a part";
        PixelCanvas canvas(false);
        DrawPickOverlay(canvas);
        ASSERT_EQ(2 * canvas.ends.size(), expected.size());
        for (size_t k = 0; k < canvas.ends.size(); ++k) {
            EXPECT_NEAR(canvas.ends[k].first, expected[2 * k], 1.5) << k;
            EXPECT_NEAR(canvas.ends[k].second, expected[2 * k + 1], 1.5) << k;
        }
    }

    g_currentSection = 2;  // beyond the count
    PixelCanvas none;
    DrawPickOverlay(none);
    EXPECT_TRUE(none.ends.empty());

    // A section read where no station stood: every place (0, 0), drawn nowhere.
    g_currentSection = 1;
    s.leftDirY = s.rightDirY = 0;
    for (SectionPoint& q : s.points) q.leftX = q.leftY = q.rightX = q.rightY = 0;
    PixelCanvas unplaced;
    DrawPickOverlay(unplaced);
    EXPECT_TRUE(unplaced.ends.empty());
}

// The line tools' profile over the bird's-eye view: a ground profile as one polyline; with a
// second (cable) profile each ground point joined to its cable point. Each drawn line lies
// on the segment the view renders between the same ground points.
TEST_F(CurrentSection3D, LineToolProfileAndItsCableLines) {
    g_currentSection = 0;
    g_linePickState = 2;
    const double ground[4][3] = {{}, {-20, -30, 0}, {0, 0, 2}, {20, 30, 1}};
    const double cable[4][3] = {{}, {-20, -30, 25}, {0, 0, 18}, {20, 30, 24}};
    ProfileSide& r = g_profile.right;
    ProfileSide& l = g_profile.left;
    for (int i = 1; i <= 3; ++i) {
        r.x[i] = ground[i][0], r.y[i] = ground[i][1], r.z[i] = ground[i][2];
        l.x[i] = cable[i][0], l.y[i] = cable[i][1], l.z[i] = cable[i][2];
    }
    r.count = 3;
    struct Case {
        const char* what;
        int32_t leftCount;
        std::vector<std::pair<int, int>> segments;  // entries of ground (+) or cable (-)
    };
    const Case cases[] = {
        {"ground profile", 0, {{1, 2}, {2, 3}}},
        {"with the cable profile", -3, {{1, -1}, {2, -2}, {3, -3}}},
    };
    auto at = [&](int e) { return e > 0 ? ground[e] : cable[-e]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        l.count = c.leftCount;
        FillAll(kSentinel);
        for (const auto& [a, b] : c.segments) DrawLine3D(at(a)[0], at(a)[1], at(a)[2], at(b)[0], at(b)[1], at(b)[2]);
        const PixelSet rendered = Written();
        ASSERT_GT(rendered.size(), 20u);
        PixelCanvas canvas;
        DrawPickOverlay(canvas);
        EXPECT_EQ(canvas.pen, kOverlayRed);
        ASSERT_EQ(canvas.ends.size(), 2 * c.segments.size());
        for (const auto& [x, y] : canvas.pixels) {
            bool near = false;
            for (int dx = -1; dx <= 1 && !near; ++dx)
                for (int dy = -1; dy <= 1 && !near; ++dy) near = rendered.count({x + dx, BufferRow(y) + dy}) > 0;
            EXPECT_TRUE(near) << x << "," << y;
        }
    }
    g_linePickState = 0;
    r.count = l.count = 0;
}
