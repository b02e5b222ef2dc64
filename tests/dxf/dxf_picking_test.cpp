// Snapping to the background vector layer: vertex, point on a segment, midpoint, crossing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>
#include <string>

#include "../support/hair_offsets.h"
#include "../support/nearest_on_ground.h"
#include "../support/random_count.h"
#include "dxf/dxf_picking.h"
#include "dxf/dxf_snap_index.h"
#include "dxf/dxf_store.h"
#include "model/terrain_data.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

namespace {

// A plan view of 801 x 601 pixels, 1 pixel per metre, centred on the origin: the element
// at (north, east) shows at column 400 + east, row 300 - north.
class DxfPicking : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    static void Reset() {
        InitDataModel();
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        g_viewportCenterX = 400;
        g_viewportCenterY = 300;
        g_viewCenterX = g_viewCenterY = 0;
        g_viewScale = 1;
        g_birdsEyeOn = 0;
        g_projectionValid = 0;
    }
    void TearDown() override {
        g_birdsEyeOn = 0;
        ReleaseDataModel();
    }

    static int32_t Add(uint8_t pen, double north, double east, double z = 0) {
        DxfTarget target = DXF_TARGET_ENTITIES;
        EXPECT_EQ(EnsureDxfCapacity(target, 1), 1);
        DxfElement& e = AppendDxfRecord(target);
        std::memset(&e, 0, sizeof e);
        e.pen = pen;
        e.x = north;
        e.y = east;
        e.z = z;
        g_projectionValid = 0;
        return g_dxfElementCount;
    }
    static DxfElement& At(int32_t i) { return g_dxfElementsBlock.Data()[i]; }
};

TEST_F(DxfPicking, NearestVertexRadiusAndBorders) {
    struct Row {
        const char* what;
        double north, east;  // the one element
        int32_t radius2;
        bool found;
    };
    const Row rows[] = {
        {"at the cursor, radius 1", 0, 0, 1, true},
        {"69 pixels, inside 69.28", 0, 69, 4800, true},
        {"70 pixels, outside 69.28", 0, 70, 4800, false},
        {"40 x 56 pixels: 4736", 40, 56, 4800, true},
        {"column 0", 0, -400, 1000000, false},
        {"last usable column", 0, 400, 1000000, false},
        {"row 0", 300, 0, 1000000, false},
        {"last usable row", -300, 0, 1000000, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        const int32_t i = Add(DXF_PEN_POINT, r.north, r.east, 5);
        double x = -1, y = -1;
        int32_t c = -1, w = -1;
        const int32_t got = FindNearestDxfVertex(400, 300, r.radius2, x, y, c, w);
        EXPECT_EQ(got, r.found ? i : 0);
        if (r.found) {
            EXPECT_EQ(x, r.north);
            EXPECT_EQ(y, r.east);
            EXPECT_EQ(c, 400 + static_cast<int32_t>(r.east));
            EXPECT_EQ(w, 300 - static_cast<int32_t>(r.north));
        } else {
            EXPECT_EQ(x, 0);
            EXPECT_EQ(c, 0);
        }
    }
}

TEST_F(DxfPicking, NearestVertexTieAndEmptyStore) {
    double x = 7, y = 7;
    int32_t c = 7, w = 7;
    EXPECT_EQ(FindNearestDxfVertex(400, 300, 4800, x, y, c, w), 0);
    EXPECT_EQ(x, 7) << "an empty store leaves the outputs";
    EXPECT_EQ(c, 7);
    Add(DXF_PEN_MOVE, 0, 30);
    const int32_t second = Add(DXF_PEN_TEXT, 0, -10);
    Add(DXF_PEN_DRAW, 10, 0);  // the same 10 pixels, a higher number
    EXPECT_EQ(FindNearestDxfVertex(400, 300, 4800, x, y, c, w), second);
}

namespace {
int32_t NearestVertexByBruteForce(int32_t column, int32_t row) {
    return testsupport::NearestOnGroundUnderPixel(column, row, g_dxfElementCount, [](int32_t i, double& x, double& y) {
        x = g_dxfElementsBlock.Data()[i].x;
        y = g_dxfElementsBlock.Data()[i].y;
    });
}
}  // namespace

// Vertices drawn on the same pixel (twins micrometres to millimetres apart, or a pixel apart
// on the ground, the drawing truncating towards the centre) go to the one nearer the ground
// under the cursor; a true tie to the lower number. With and without the snap index.
TEST_F(DxfPicking, NearestVertexAmongTwinsTakesTheNearerOnTheGround) {
    const int32_t threshold = g_dxfSnapIndexThreshold;
    struct Row {
        const char* what;
        double scale, centre;
        double first, second;  // east offsets in pixels from the cursor, one row apart
        double north;          // both, pixels north of the cursor
    };
    const Row rows[] = {
        {"a pixel apart, both drawn on the centre column", 1, 0, -1.99, -0.99, 0},
        {"twins a millimetre apart", 64, 1e6 + 0.25, 0.7, 0.2, 0},
        {"twins a micrometre apart near 1e7", 1024, -1e7 - 0.375, 0.001024, 0.000512, 0.25},
        {"either side of the cursor, the second nearer", 4, 1e6, -0.5, 0.4999, 0},
        {"either side of the cursor: a tie", 4, 1e6, -0.5, 0.5, 0},
    };
    for (bool indexed : {false, true})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (indexed ? " (indexed)" : ""));
            Reset();
            g_viewScale = r.scale;
            g_viewCenterX = g_viewCenterY = r.centre;
            // The cursor one pixel east of the centre; its ground exact in these scales.
            const int32_t column = 401, row = 300;
            const double cursorEast = r.centre + 1 / r.scale;
            Add(DXF_PEN_POINT, r.centre + r.north / r.scale, cursorEast + r.first / r.scale);
            Add(DXF_PEN_POINT, r.centre + r.north / r.scale, cursorEast + r.second / r.scale);
            g_dxfSnapIndexThreshold = indexed ? 0 : 1 << 30;
            double x, y;
            int32_t c, w;
            EXPECT_EQ(FindNearestDxfVertex(column, row, 4800, x, y, c, w), NearestVertexByBruteForce(column, row));
        }
    // Clusters of twins and neighbours within three pixels of the cursor, at deep and
    // shallow zooms, near the origin and near 1e6.
    std::mt19937_64 rng(97014);
    const int32_t n = testsupport::RandomCaseCount(300);
    for (int32_t k = 0; k < n; ++k) {
        Reset();
        g_viewScale = std::ldexp(1.0, static_cast<int>(rng() % 21) - 4);
        g_viewCenterX = g_viewCenterY = rng() % 2 ? 0.0 : 1e6 + 0.125;
        const int32_t column = 380 + static_cast<int32_t>(rng() % 41), row = 280 + static_cast<int32_t>(rng() % 41);
        const double north = g_viewCenterX + (300 - row) / g_viewScale;
        const double east = g_viewCenterY + (column - 400) / g_viewScale;
        const int count = 2 + static_cast<int>(rng() % 5);
        double lastNorth = north, lastEast = east;
        for (int j = 0; j < count; ++j) {
            if (j > 0 && rng() % 2) {
                // A twin of the one before.
                const double hair = testsupport::LogUniformHair(std::uniform_real_distribution<double>(0, 1)(rng));
                Add(DXF_PEN_POINT, lastNorth + (rng() % 2 ? hair : -hair), lastEast);
                continue;
            }
            std::uniform_real_distribution<double> pixel(-3, 3);
            lastNorth = north + std::round(pixel(rng) * 4) / 4 / g_viewScale;
            lastEast = east + std::round(pixel(rng) * 4) / 4 / g_viewScale;
            Add(DXF_PEN_POINT, lastNorth, lastEast);
        }
        g_dxfSnapIndexThreshold = rng() % 2 ? 0 : 1 << 30;
        double x, y;
        int32_t c, w;
        EXPECT_EQ(FindNearestDxfVertex(column, row, 4800, x, y, c, w), NearestVertexByBruteForce(column, row))
            << "scale " << g_viewScale << " centre " << g_viewCenterX << " case " << k;
    }
    g_dxfSnapIndexThreshold = threshold;
}

TEST_F(DxfPicking, LinePointInterpolatesTheElevation) {
    struct Row {
        const char* what;
        double sz, ez;
        int32_t column, row;  // cursor
        double x, y, z;
    };
    // Segment (0, 0) -> (0, 100) along the east axis.
    const Row rows[] = {
        {"rising, cursor above the middle", 10, 20, 450, 290, 0, 50, 15},
        {"rising, cursor below a quarter", 10, 20, 425, 340, 0, 25, 12.5},
        {"level segment", 7.5, 7.5, 480, 280, 0, 80, 7.5},
        {"on the segment", 0, -4, 475, 300, 0, 75, -3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        Add(DXF_PEN_MOVE, 0, 0, r.sz);
        const int32_t e = Add(DXF_PEN_DRAW, 0, 100, r.ez);
        double x, y, z;
        int32_t c, w;
        ASSERT_EQ(FindNearestDxfLinePoint(r.column, r.row, x, y, z, c, w), e);
        EXPECT_NEAR(x, r.x, 1e-9);
        EXPECT_NEAR(y, r.y, 1e-9);
        EXPECT_NEAR(z, r.z, 1e-9);
        EXPECT_EQ(c, 400 + static_cast<int32_t>(r.y));
        EXPECT_EQ(w, 300);
    }
}

// Segments from a tenth of a micrometre to ten micrometres long near 1e6, along the axes,
// a hair beside them and askew, seen at the deepest zooms, where they are pixels long: the
// point found on the line is the foot of the cursor on it and its elevation the one there,
// both worked in long double from the cursor's pixel.
TEST_F(DxfPicking, LinePointOnMicrometreSegmentsAtTheDeepestZooms) {
    std::mt19937_64 random(1091);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(40);
    const double headings[] = {0, M_PI / 2, M_PI, 1e-9, M_PI / 2 - 1e-6, 0.3, 2.5};
    int32_t found = 0;
    for (int32_t c = 0; c < count; ++c) {
        Reset();
        const double n0 = 1e6 + std::ldexp(double(random() % 1000), -10), e0 = -3e5 - 0.25;
        const double length = std::pow(10.0, -7 + 2 * unit(random));
        const double heading = headings[random() % std::size(headings)];
        const double n1 = n0 + length * std::cos(heading), e1 = e0 + length * std::sin(heading);
        Add(DXF_PEN_MOVE, n0, e0, 2);
        const int32_t e = Add(DXF_PEN_DRAW, n1, e1, 12);
        g_viewScale = std::pow(10.0, 6 + unit(random));
        g_viewCenterX = (n0 + n1) / 2;
        g_viewCenterY = (e0 + e1) / 2;
        const int32_t column = 400 + static_cast<int32_t>(random() % 7) - 3;
        const int32_t row = 300 + static_cast<int32_t>(random() % 7) - 3;
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << c << " length " << length
                                        << " heading " << heading << " scale " << g_viewScale << " cursor "
                                        << column << " " << row);
        double x, y, z;
        int32_t pc, pr;
        if (FindNearestDxfLinePoint(column, row, x, y, z, pc, pr) != e) continue;
        ++found;
        // The cursor's pixel on the ground as the view places it (in doubles: at 1e6 the
        // ground position of a pixel is held to a thousandth of one at these zooms).
        const long double k = g_viewScale;
        const long double cn = g_viewCenterX + (300 - row) / g_viewScale;
        const long double ce = g_viewCenterY + (column - 400) / g_viewScale;
        const long double dn = (long double)n1 - n0, de = (long double)e1 - e0;
        const long double t = ((cn - n0) * dn + (ce - e0) * de) / (dn * dn + de * de);
        EXPECT_NEAR(x, n0 + t * dn, 1e-3 / k);
        EXPECT_NEAR(y, e0 + t * de, 1e-3 / k);
        EXPECT_NEAR(z, 2 + 10 * t, 1e-6);
    }
    EXPECT_GT(found, count / 4);
}

TEST_F(DxfPicking, LinePointCandidates) {
    // A far segment whose foot falls on it wins over a near one whose foot does not.
    Add(DXF_PEN_MOVE, 0, 10);
    Add(DXF_PEN_DRAW, 0, 20);
    Add(DXF_PEN_MOVE, 200, -100);
    const int32_t far = Add(DXF_PEN_DRAW, 200, 100);
    double x, y, z;
    int32_t c, w;
    EXPECT_EQ(FindNearestDxfLinePoint(400, 300, x, y, z, c, w), far);
    EXPECT_NEAR(x, 200, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);

    // A point element ends a polyline: no segment from it.
    Reset();
    Add(DXF_PEN_POINT, 0, -50);
    Add(DXF_PEN_DRAW, 0, 50);
    EXPECT_EQ(FindNearestDxfLinePoint(400, 310, x, y, z, c, w), 0);

    // In plan a segment with an end beyond the offsets' range is found all the same: it is
    // drawn across the window at a deep zoom.
    Reset();
    Add(DXF_PEN_MOVE, 0, -50);
    const int32_t e = Add(DXF_PEN_DRAW, 0, 50);
    EXPECT_EQ(FindNearestDxfLinePoint(400, 310, x, y, z, c, w), e);
    At(e).offScreen = 1;  // positions stay current
    EXPECT_EQ(FindNearestDxfLinePoint(400, 310, x, y, z, c, w), e);
}

// Far and near lines at every zoom: a segment through the window (ends from inside it to
// 1e15 pixels off) and a twin beside it, parallel or a hair from parallel, from 1e-15 m
// to 20 pixels away, clicked within 3 pixels of the first. The segment found must lie as
// near the click as the nearest whose perpendicular foot falls on it, within a fiftieth of
// a pixel; the witness is the click and the segments in long double. Both searches: one by
// one and through the store's grid.
TEST_F(DxfPicking, FarAndNearLinesArePickedWhereTheyAreClickedAtEveryZoom) {
    std::mt19937_64 random(0x7069636b);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t threshold = g_dxfSnapIndexThreshold;
    auto reach = [&]() -> double {
        switch (random() % 4) {
            case 0: return 40 * unit(random);
            case 1: return std::pow(10.0, 3 + 5 * unit(random));
            case 2: return (1 << 29) * (1 + (random() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(random)));
            default: return std::pow(10.0, 8.8 + 6 * unit(random));
        }
    };
    int wrong = 0;
    for (int round = 0; round < 200; ++round) {
        Reset();
        g_dxfSnapIndexThreshold = round % 2 ? 0 : 1 << 30;
        g_viewScale = random() % 3 == 0 ? kMaxViewScale : std::pow(10.0, -1 + 8 * unit(random));
        g_viewCenterX = random() % 2 ? 1e6 + 1000 * unit(random) : 50 * unit(random);
        g_viewCenterY = random() % 2 ? -3e5 - 1000 * unit(random) : 50 * unit(random);
        const double scale = g_viewScale;
        const double pc = -380 + 760 * unit(random), pr = -280 + 560 * unit(random);
        const double px = g_viewCenterX + pr / scale, py = g_viewCenterY + pc / scale;
        double degrees = 360 * unit(random);
        if (random() % 3 == 0) degrees = 45.0 * (random() % 8) + testsupport::DrawHairOffset(random);
        const double a = degrees * 3.14159265358979323846 / 180;
        const double dn = std::sin(a), de = std::cos(a);
        const double gap = random() % 2 ? testsupport::LogUniformHair(unit(random)) : 20 * unit(random) / scale;
        const double twist = random() % 2 ? 0 : testsupport::LogUniformHair(unit(random));
        const double along0 = -reach(), along1 = reach(), twin0 = -reach(), twin1 = reach();
        // The twin first or second, so that either number may be the lower.
        const bool twinFirst = random() % 2;
        double ends[2][4];
        ends[0][0] = px + along0 / scale * dn, ends[0][1] = py + along0 / scale * de;
        ends[0][2] = px + along1 / scale * dn, ends[0][3] = py + along1 / scale * de;
        const double side = random() % 2 ? 1 : -1;
        const double tn = std::sin(a + twist), te = std::cos(a + twist);
        ends[1][0] = px - side * gap * de + twin0 / scale * tn, ends[1][1] = py + side * gap * dn + twin0 / scale * te;
        ends[1][2] = px - side * gap * de + twin1 / scale * tn, ends[1][3] = py + side * gap * dn + twin1 / scale * te;
        for (int k = 0; k < 2; ++k) {
            const double* e = ends[twinFirst ? 1 - k : k];
            Add(DXF_PEN_MOVE, e[0], e[1]);
            Add(DXF_PEN_DRAW, e[2], e[3]);
        }
        // The click: a pixel within 3 of the first segment's place in the window.
        const int32_t column = 400 + static_cast<int32_t>(std::floor(pc)) + static_cast<int32_t>(random() % 7) - 3;
        const int32_t row = 300 - static_cast<int32_t>(std::floor(pr)) + static_cast<int32_t>(random() % 7) - 3;
        using LD = long double;
        const LD cn = g_viewCenterX + LD(300 - row) / scale, ce = g_viewCenterY + LD(column - 400) / scale;
        auto distance = [&](const double* e, bool& footOn) {
            const LD sn = e[0], se = e[1], vn = LD(e[2]) - sn, ve = LD(e[3]) - se;
            const LD len2 = vn * vn + ve * ve;
            const LD u = len2 > 0 ? ((cn - sn) * vn + (ce - se) * ve) / len2 : 0;
            footOn = u >= 0 && u <= 1;
            const LD t = std::clamp<LD>(u, 0, 1);
            return std::hypot(cn - (sn + t * vn), ce - (se + t * ve));
        };
        LD nearest = 1e300L;
        for (const auto& e : ends) {
            bool on = false;
            const LD d = distance(e, on);
            if (on) nearest = std::min(nearest, d);
        }
        double x, y, z;
        int32_t c, w;
        const int32_t got = FindNearestDxfLinePoint(column, row, x, y, z, c, w);
        bool ok = got != 0 || nearest > 1e299L;
        if (got != 0) {
            bool on = false;
            const int32_t k = (got == 2) == twinFirst ? 1 : 0;
            ok = distance(ends[k], on) <= nearest + 0.02L / scale + 1e-9L;
        }
        if (!ok && ++wrong <= 5)
            ADD_FAILURE() << std::setprecision(17) << "round " << round << " scale " << scale << " centre "
                          << g_viewCenterX << " " << g_viewCenterY << " click " << column << " " << row << " got "
                          << got << " segments (" << ends[0][0] << ", " << ends[0][1] << ") - (" << ends[0][2]
                          << ", " << ends[0][3] << ") and (" << ends[1][0] << ", " << ends[1][1] << ") - ("
                          << ends[1][2] << ", " << ends[1][3] << "), the twin " << (twinFirst ? "first" : "second")
                          << ", grid " << (round % 2);
    }
    EXPECT_EQ(wrong, 0);
    g_dxfSnapIndexThreshold = threshold;
}

// Bird's-eye: camera at the origin looking north, focal length 100, no tilt, so an element
// shows at column 100 east / north and row 100 z / north from the centre.
class DxfPickingBirdsEye : public DxfPicking {
protected:
    void SetUp() override {
        DxfPicking::SetUp();
        g_birdsEyeOn = 1;
        g_eyeX = g_eyeY = g_eyeZ = 0;
        const double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(g_birdsEyeMatrix, m, sizeof m);
    }
    static int32_t AddSeen(uint8_t pen, double north, double east, double z) {
        const int32_t i = Add(pen, north, east, z);
        At(i).screenX = static_cast<int32_t>(std::trunc(100 * east / north));
        At(i).screenY = static_cast<int32_t>(std::trunc(100 * z / north));
        g_projectionValid = 1;
        return i;
    }
};

TEST_F(DxfPickingBirdsEye, PointFollowsThePerspective) {
    // From (10, -10) to (30, 30): the screen's centre column looks along east = 0, which
    // meets the segment a quarter of the way along (north 15), not halfway.
    AddSeen(DXF_PEN_MOVE, 10, -10, 0);
    const int32_t e = AddSeen(DXF_PEN_DRAW, 30, 30, 0);
    double x, y, z;
    int32_t c, w;
    ASSERT_EQ(FindNearestDxfLinePoint(400, 303, x, y, z, c, w), e);
    EXPECT_NEAR(x, 15, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    EXPECT_EQ(c, 400);
    EXPECT_EQ(w, 300);
}

TEST_F(DxfPickingBirdsEye, VerticalSegmentTakesTheStartElevation) {
    // Both ends at one plan position: the segment has length on the screen only.
    AddSeen(DXF_PEN_MOVE, 50, 0, 0);
    const int32_t e = AddSeen(DXF_PEN_DRAW, 50, 0, 100);
    double x, y, z;
    int32_t c, w;
    ASSERT_EQ(FindNearestDxfLinePoint(402, 200, x, y, z, c, w), e);
    EXPECT_TRUE(std::isfinite(z));
    EXPECT_EQ(z, 0);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 0);
}

TEST_F(DxfPicking, MidpointOfTheSegmentAlongTheCursor) {
    Add(DXF_PEN_MOVE, 0, 0);
    const int32_t e = Add(DXF_PEN_DRAW, 0, 100);
    double x = 9, y = 9;
    EXPECT_EQ(FindNearestDxfMidpoint(430, 302, x, y), e);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(FindNearestDxfMidpoint(430, 200, x, y), 0) << "100 pixels off a 100 long segment";
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(DxfPicking, CrossingOfTwoSegments) {
    Add(DXF_PEN_MOVE, -50, 0);   // 1
    Add(DXF_PEN_DRAW, 50, 0);    // 2: runs north
    Add(DXF_PEN_MOVE, 3, -50);   // 3
    Add(DXF_PEN_DRAW, 3, 50);    // 4: runs east at north 3
    double x, y;
    int32_t c, w;
    // The cursor lies on the north-running segment 2 pixels below the crossing.
    ASSERT_EQ(SnapToDxfIntersection(400, 299, x, y, c, w), 1);
    EXPECT_NEAR(x, 3, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    EXPECT_EQ(c, 400);
    EXPECT_EQ(w, 297);
    EXPECT_EQ(FindDxfIntersectionNear(400, 299, 2, 1), 4);
}

TEST_F(DxfPicking, CrossingSearchSkipsTheGivenSegmentAndItsNeighbours) {
    struct Row {
        const char* what;
        double pn, pe, qn, qe;  // a second segment beside the given (0, -50) -> (0, 50)
        int32_t expected;       // 4 when it may be taken
    };
    const Row rows[] = {
        {"crossing", -20, 1, 20, 1, 4},
        {"shares an end", 0, 50, 20, 1, 0},
        {"shares an end to the millimetre", 0.0004, 50.0009, 20, 1, 0},
        {"parallel", 1, -40, 1, 40, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        Add(DXF_PEN_MOVE, 0, -50);
        Add(DXF_PEN_DRAW, 0, 50);
        Add(DXF_PEN_MOVE, r.pn, r.pe);
        Add(DXF_PEN_DRAW, r.qn, r.qe);
        EXPECT_EQ(FindDxfIntersectionNear(401, 300, 2, 1), r.expected);
    }
    // A polyline's next segment starts at the given one's end element: never taken.
    Reset();
    Add(DXF_PEN_MOVE, 0, -50);
    Add(DXF_PEN_DRAW, 0, 50);
    Add(DXF_PEN_DRAW, -20, 0);
    EXPECT_EQ(FindDxfIntersectionNear(420, 305, 2, 1), 0);
    EXPECT_EQ(FindDxfIntersectionNear(400, 300, 2, 2), 0);
    EXPECT_EQ(FindDxfIntersectionNear(400, 300, 2, 9), 0);
}

// The midpoint and crossing picks take a segment while the cursor lies within 2500 square
// pixels beyond its ends (along each axis, the product of its offsets from the two ends):
// the same margin in pixels at every zoom. Judged by a closed form in long double at
// 100 px/m and 0.01 px/m near 1e6, the cursor on the line or two pixels beside it, 0 to 12
// pixels and a hair beyond either end, along north and along east.
TEST_F(DxfPicking, MarginBeyondTheEndsIsTheSameInPixelsAtEveryZoom) {
    const int32_t column = 410, row = 290;
    int32_t judged = 0, picked = 0;
    // Elements 1-2: the given segment of the crossing search, square across the middle of
    // the candidate 3-4 and never itself near enough to the cursor for either pick.
    for (const double scale : {100.0, 0.01}) {
        Reset();
        g_viewScale = scale;
        g_viewCenterX = 1e6 + 0.37;
        g_viewCenterY = 1e6 - 0.61;
        for (int32_t k = 0; k < 2; ++k) Add(DXF_PEN_MOVE, 0, 0), Add(DXF_PEN_DRAW, 0, 0);
        const long double s = scale;
        const long double cn = g_viewCenterX + (g_viewportCenterY - row) / s;
        const long double ce = g_viewCenterY + (column - g_viewportCenterX) / s;
        for (const bool alongNorth : {true, false})
            for (const bool beyondP : {true, false})
                for (const double length : {400.0, 495.0})
                    for (const double side : {0.0, 2.0})
                        for (int32_t d = 0; d <= 12; ++d)
                            for (const double hair : {0.0, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3}) {
                                SCOPED_TRACE(testing::Message()
                                             << "scale " << scale << (alongNorth ? " north" : " east")
                                             << (beyondP ? " beyond P" : " beyond Q") << " length " << length
                                             << " side " << side << " d " << d << " hair " << hair);
                                const long double cAlong = alongNorth ? cn : ce;
                                const long double cAcross = (alongNorth ? ce : cn) + side / s;
                                const double nearAlong = static_cast<double>(cAlong - d / s - hair);
                                const double farAlong = static_cast<double>(cAlong - d / s - hair - length / s);
                                const double across = static_cast<double>(cAcross);
                                auto place = [&](int32_t i, double along, double offAcross) {
                                    At(i).x = alongNorth ? along : across + offAcross;
                                    At(i).y = alongNorth ? across + offAcross : along;
                                };
                                place(1, (nearAlong + farAlong) / 2, -100 / scale);
                                place(2, (nearAlong + farAlong) / 2, 100 / scale);
                                place(3, beyondP ? nearAlong : farAlong, 0);
                                place(4, beyondP ? farAlong : nearAlong, 0);
                                NoteDxfElementsChanged(1);
                                const double pn = At(3).x, pe = At(3).y, qn = At(4).x, qe = At(4).y;
                                // In pixels: the end offsets' products and the closeness ratio.
                                auto px = [&](double v, long double c) { return (v - c) * s; };
                                const long double productN = px(pn, cn) * px(qn, cn);
                                const long double productE = px(pe, ce) * px(qe, ce);
                                const long double ratio =
                                    std::hypot(px(qn, 0) - px(pn, 0), px(qe, 0) - px(pe, 0)) /
                                    (std::hypot(px(pn, cn), px(pe, ce)) + std::hypot(px(qn, cn), px(qe, ce)));
                                if (std::fabs(ratio - 0.8L) < 1e-9L || std::fabs(productN - 2500) < 1e-4L ||
                                    std::fabs(productE - 2500) < 1e-4L)
                                    continue;  // a tie the rounding of doubles near 1e6 may decide
                                const bool expected = ratio > 0.8L && productN <= 2500 && productE <= 2500;
                                ++judged;
                                picked += expected;
                                double x = 0, y = 0;
                                ASSERT_EQ(FindNearestDxfMidpoint(column, row, x, y), expected ? 4 : 0);
                                if (expected) {
                                    EXPECT_NEAR(x, (static_cast<long double>(pn) + qn) / 2, 1e-9);
                                    EXPECT_NEAR(y, (static_cast<long double>(pe) + qe) / 2, 1e-9);
                                }
                                ASSERT_EQ(FindDxfIntersectionNear(column, row, 2, 1), expected ? 4 : 0);
                            }
    }
    // Both answers were met at both zooms.
    EXPECT_GT(judged, 2000);
    EXPECT_GT(picked, 200);
    EXPECT_LT(picked, judged - 200);
}

}  // namespace
