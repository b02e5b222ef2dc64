// The valid/invalid area edit: sphere and cone selections, the apply actions and the
// change lock that lasts only while the dialog is open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/terrain_data.h"
#include "../support/screen_points.h"
#include "pointedit/area_selection.h"
#include "pointedit/valid_area_edit.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_state.h"

namespace {

// Point i at ground (x, y, z) drawn at client pixel (column, row).
int32_t Add(double x, double y, double z, int32_t column, int32_t row) {
    const int32_t i = testsupport::AddPointOnScreen(x, y, z, column, row);
    std::snprintf(WritePoints()[i].name, sizeof WritePoints()[i].name, "V%d", i % 1000);
    return i;
}

void Fresh() {
    InitDataModel();
    g_viewportCenterX = 0;
    g_viewportCenterY = 0;
    g_bufferMaxX = 600;
    g_bufferMaxY = 400;
    g_birdsEyeOn = 0;
}

void Click(CValidAreaEditDlg& dlg, int32_t x, int32_t y) {
    dlg.OnViewMouse(kViewLButtonDown, kMouseFlagLeft, x, y);
    dlg.OnViewMouse(kViewLButtonUp, 0, x, y);
}

bool Selected(int32_t i) { return (g_points[i].flags & POINT_FLAG_AREA_SELECTED) != 0; }

TEST(ValidAreaEdit, SphereIsInclusiveAtTheRadius) {
    Fresh();
    const int32_t centre = Add(0, 0, 10, 100, 100);
    const int32_t atR = Add(0, 2.0, 10, 400, 300);       // exactly R = 2 east
    const int32_t beyond = Add(0, 0, 12.000001, 400, 300);
    const int32_t diagonal = Add(1.2, 0, 8.4, 400, 300);  // 1.2² + 1.6² = 4
    CValidAreaEditDlg dlg;
    dlg.RadiusLeft(2.0);
    dlg.RadiusLeft(0.0);  // not greater than 0: kept
    EXPECT_EQ(dlg.Radius(), 2.0);
    dlg.SetSphereMode(true);
    Click(dlg, 101, 100);
    EXPECT_TRUE(Selected(centre));
    EXPECT_TRUE(Selected(atR));
    EXPECT_TRUE(Selected(diagonal));
    EXPECT_FALSE(Selected(beyond));
}

TEST(ValidAreaEdit, LowestPointModeWithZeroOffsetExcludesPointsBelow) {
    Fresh();
    const int32_t picked = Add(0, 0, 10, 100, 100);
    const int32_t above = Add(0, 0, 11.5, 400, 300);
    const int32_t below = Add(0, 0, 9.999, 400, 300);
    const int32_t side = Add(0.5, 0, 10.0, 400, 300);  // 1 m from the raised centre, R = 1
    CValidAreaEditDlg dlg;
    dlg.SetSphereMode(true);
    dlg.SetLowestMode(true);
    dlg.LowOffsetLeft(0.0);
    Click(dlg, 100, 100);
    EXPECT_TRUE(Selected(picked)) << "the picked point is the sphere's bottom";
    EXPECT_TRUE(Selected(above));
    EXPECT_FALSE(Selected(below));
    EXPECT_FALSE(Selected(side));
}

TEST(ValidAreaEdit, ConeAngleIsClampedAndSelectsAboveThePick) {
    Fresh();
    CValidAreaEditDlg dlg;
    dlg.ConeAngleLeft(0.0);
    EXPECT_EQ(dlg.ConeAngle(), 0.01);
    dlg.ConeAngleLeft(95.0);
    EXPECT_EQ(dlg.ConeAngle(), 89.0);
    dlg.ConeAngleLeft(45.0);
    const int32_t apex = Add(0, 0, 10, 100, 100);
    const int32_t inside = Add(1, 0, 12, 400, 300);   // 45° cone: r 1 < height 2
    const int32_t outside = Add(3, 0, 12, 400, 300);
    const int32_t under = Add(0, 0, 8, 400, 300);
    dlg.SetConeMode(true);
    Click(dlg, 100, 100);
    EXPECT_TRUE(Selected(inside));
    EXPECT_FALSE(Selected(outside));
    EXPECT_FALSE(Selected(under));
    EXPECT_FALSE(Selected(apex)) << "the apex itself is at height 0";
    // A wider cone re-evaluates the same pick; narrowing it again lets go of what only the
    // wider one held.
    dlg.ConeAngleLeft(80.0);
    EXPECT_TRUE(Selected(outside));
    dlg.ConeAngleLeft(45.0);
    EXPECT_FALSE(Selected(outside));
    EXPECT_TRUE(Selected(inside));
}

// The new name is cut on character boundaries of the Shift-JIS bytes it is stored in.
TEST(ValidAreaEdit, NewNameIsCutOnWholeCharacters) {
    Fresh();
    const std::string kanji = "\x91\xaa";  // one double-byte character
    struct Case { std::string typed, stored; };
    const Case cases[] = {
        {"ABCDEFGHIJ  ", "ABCDEFGH"},
        {"AB  ", "AB"},
        {kanji + kanji + kanji + kanji + kanji, kanji + kanji + kanji + kanji},
        {"A" + kanji + kanji + kanji + kanji, "A" + kanji + kanji + kanji},
        {"ABCDEFGHIJKLM      X", "ABCDEFGH"},
    };
    CValidAreaEditDlg dlg;
    for (const Case& c : cases) {
        dlg.NameLeft(c.typed);
        EXPECT_EQ(dlg.NewName(), c.stored) << c.typed;
    }
    // Applied, the name reaches the point whole.
    const int32_t a = Add(0, 0, 0, 10, 10);
    dlg.NameLeft("A" + kanji + kanji + kanji + kanji);
    dlg.SetRename(true);
    dlg.SetValidity(0);
    Click(dlg, 10, 10);
    dlg.OnApply();
    EXPECT_EQ(std::string(g_points[a].name), "A" + kanji + kanji + kanji);
    EXPECT_EQ(g_points[a].invalid, 0);
}

TEST(ValidAreaEdit, ApplyActions) {
    Fresh();
    const int32_t a = Add(0, 0, 0, 10, 10);
    const int32_t b = Add(0, 1, 0, 20, 10);
    const int32_t outline = Add(0, 2, 0, 30, 10);
    WritePoints()[outline].flags |= POINT_FLAG_OUTLINE_VERTEX;
    const int32_t other = Add(0, 3, 0, 300, 300);
    WritePoints()[other].outside = 1;
    auto rectangle = [](CValidAreaEditDlg& dlg) {
        dlg.OnViewMouse(kViewLButtonDown, kMouseFlagLeft, 0, 0);
        dlg.OnViewMouse(kViewMouseMove, kMouseFlagLeft, 20, 10);
        dlg.OnViewMouse(kViewMouseMove, kMouseFlagLeft, 40, 20);
        dlg.OnViewMouse(kViewLButtonUp, 0, 40, 20);
    };
    {
        CValidAreaEditDlg dlg;
        rectangle(dlg);
        EXPECT_TRUE(Selected(a));
        EXPECT_TRUE(Selected(b));
        EXPECT_FALSE(Selected(outline));
        EXPECT_FALSE(Selected(other));
        // A lock action changes no validity and no name.
        dlg.SetValidity(-1);
        dlg.SetRename(true);
        dlg.NameLeft("ABCDEFGHIJ  ");
        EXPECT_EQ(dlg.NewName(), "ABCDEFGH");
        dlg.SetLockAction(1);
        dlg.OnApply();
        EXPECT_EQ(g_points[a].invalid, 0);
        EXPECT_STREQ(g_points[a].name, "V1");
        EXPECT_TRUE(PointChangeLocked(g_points[a]));
        EXPECT_TRUE(PointChangeLocked(g_points[b]));
        EXPECT_FALSE(Selected(a));
        // Unlocking resets the outside mark of the chosen points only.
        Click(dlg, 10, 10);
        WritePoints()[a].outside = 1;
        dlg.SetLockAction(-1);
        dlg.OnApply();
        EXPECT_FALSE(PointChangeLocked(g_points[a]));
        EXPECT_TRUE(PointChangeLocked(g_points[b]));
        EXPECT_EQ(g_points[a].outside, 0);
        EXPECT_EQ(g_points[other].outside, 1);
        // Invalidate and rename: the locked point keeps its state.
        rectangle(dlg);
        dlg.SetLockAction(0);
        dlg.OnApply();
        EXPECT_EQ(g_points[a].invalid, 1);
        EXPECT_STREQ(g_points[a].name, "ABCDEFGH");
        EXPECT_EQ(g_points[b].invalid, 0);
        EXPECT_STREQ(g_points[b].name, "V2");
    }
    // Closing removes every lock.
    for (int32_t i = 1; i <= g_pointCount; ++i) EXPECT_FALSE(PointChangeLocked(g_points[i])) << i;
}

TEST(ValidAreaEdit, ClearSelectionInTwoStages) {
    Fresh();
    const int32_t a = Add(0, 0, 0, 10, 10);
    const int32_t b = Add(0, 5, 0, 200, 200);
    CValidAreaEditDlg dlg;
    Click(dlg, 10, 10);
    Click(dlg, 200, 200);
    EXPECT_TRUE(Selected(a) && Selected(b));
    dlg.OnClearSelection();
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(b));
    dlg.OnClearSelection();
    EXPECT_FALSE(Selected(a));
}

}  // namespace

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"

namespace {

// Sphere and cone round a picked point near 1e6: points at the radius and on the cone's
// mantle, and a hair (1e-9 to 1e-3 m) inside and outside, against a witness in long double
// on the exact coordinate differences. Points within the rounding of the tool's own sums of
// squares of the edge may go either way.
TEST(ValidAreaEdit, SphereAndConeAtTheirEdgesAgreeWithAClosedForm) {
    std::mt19937_64 rng(4417);
    std::uniform_real_distribution<double> turn(0.0, 2 * 3.14159265358979323846);
    const long double eps = std::numeric_limits<double>::epsilon();
    const int32_t cases = testsupport::RandomCaseCount(40);
    static constexpr double kAngles[] = {0.01, 10.0, 45.0, 60.0, 89.0};
    static constexpr double kHeights[] = {0.001, 0.0015, 1.0, 37.5};
    for (int32_t n = 0; n < cases; ++n) {
        Fresh();
        const bool far = n % 2 == 0;
        const double x0 = far ? 1e6 - 12.25 : 3.5, y0 = far ? 1e6 + 7.75 : -2.0, z0 = 101.25;
        const int32_t apex = Add(x0, y0, z0, 100, 100);
        const bool cone = n % 3 != 0;
        const double radius = 0.5 + static_cast<double>(rng() % 8);
        const double angle = kAngles[rng() % 5];
        const long double t =
            std::tan(static_cast<long double>(angle) * 3.14159265358979323846L / 180);
        std::vector<int32_t> probes;
        for (int k = 0; k < 60; ++k) {
            const double a = turn(rng), hair = testsupport::DrawHairOffset(rng);
            if (std::fabs(hair) < 1e-9 && hair != 0) continue;
            if (cone) {
                const double dz = kHeights[rng() % 4] + (rng() % 3 == 0 ? hair : 0.0);
                const double h = static_cast<double>(dz * t) + (rng() % 3 == 0 ? 0.0 : hair);
                probes.push_back(
                    Add(x0 + h * std::cos(a), y0 + h * std::sin(a), z0 + dz, 400, 300));
            } else {
                const double e = std::cos(turn(rng)), r = radius + hair;
                probes.push_back(Add(x0 + r * e * std::cos(a), y0 + r * e * std::sin(a),
                                     z0 + r * std::sqrt(1 - e * e) * (rng() % 2 ? 1 : -1), 400,
                                     300));
            }
        }
        CValidAreaEditDlg dlg;
        dlg.RadiusLeft(radius);
        dlg.ConeAngleLeft(angle);
        if (cone)
            dlg.SetConeMode(true);
        else
            dlg.SetSphereMode(true);
        Click(dlg, 100, 100);
        for (int32_t i : probes) {
            const long double dx = static_cast<long double>(g_points[i].x) - x0;
            const long double dy = static_cast<long double>(g_points[i].y) - y0;
            const long double dz = static_cast<long double>(g_points[i].z) - z0;
            bool inside;
            long double margin, band;
            if (cone) {
                const long double h = std::sqrt(dx * dx + dy * dy);
                inside = dz >= 0.001L && h < dz * t;
                margin = std::fabs(h - dz * t);
                // sqrt(|w|² - y²) loses up to eps·dz²/h to the cancellation, and the angle
                // in double radians moves the mantle by dz·(1 + t²)·eps.
                band = 16 * eps * (h + dz + dz * dz / std::max(h, 1e-9L) + dz * (1 + t * t));
                if (std::fabs(dz - 0.001L) <= 8 * eps) band = 1;  // on the height floor
            } else {
                const long double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                inside = d <= radius;
                margin = std::fabs(d - radius);
                band = 8 * eps * radius;
            }
            if (margin <= band) continue;
            ASSERT_EQ(Selected(i), inside)
                << "case " << n << (cone ? " cone " : " sphere ") << angle << " R " << radius
                << " point (" << static_cast<double>(dx) << ", " << static_cast<double>(dy) << ", "
                << static_cast<double>(dz) << ") margin " << static_cast<double>(margin);
        }
        EXPECT_FALSE(cone && Selected(apex)) << "the apex is at height 0";
    }
}

}  // namespace

#include <CGAL/Gmpq.h>

namespace {

using Exact = CGAL::Gmpq;

// Lowest-point mode: the sphere stands on a point h above the pick. Around its bottom,
// where every term is small, the judgement must be exact: the bottom itself is on the
// sphere (inclusive), a hair below or beside it outside, a hair above inside. Away from it
// the decision may go either way only within the rounding of the terms. Witness: the
// distance to the raised centre in exact rationals, on the stored coordinates.
TEST(ValidAreaEdit, LowestPointSphereJudgesItsBottomExactly) {
    struct Case {
        double x0, y0, z0, radius, offset;
    };
    static constexpr Case kCases[] = {
        {3.5, -2.0, 0.1, 0.2, 0.0},          {1e6 - 12.25, 1e6 + 7.75, 101.3, 0.7, 0.0},
        {1e6 + 0.3, 999999.9, 0.3, 3.3, 0.0}, {10.0, 20.0, 12.7, 1.0, 0.25},
        {1e6, 1e6, 55.55, 0.1, 1e-3},         {-4.4, 7.1, 0.7, 2.9, -0.1},
    };
    const double eps = std::numeric_limits<double>::epsilon();
    for (const Case& c : kCases) {
        Fresh();
        const int32_t picked = Add(c.x0, c.y0, c.z0, 100, 100);
        const double bottomZ = c.z0 + c.offset;
        std::vector<int32_t> probes;
        if (c.offset != 0) probes.push_back(Add(c.x0, c.y0, bottomZ, 400, 300));
        for (double hair : testsupport::HairOffsets()) {
            probes.push_back(Add(c.x0, c.y0, bottomZ + hair, 400, 300));
            probes.push_back(Add(c.x0 + hair, c.y0, bottomZ, 400, 300));
            probes.push_back(Add(c.x0, c.y0 - hair, bottomZ, 400, 300));
            // The sphere's top, its equator and a point a hair inside or outside on a slant.
            probes.push_back(Add(c.x0, c.y0, bottomZ + 2 * c.radius + hair, 400, 300));
            probes.push_back(Add(c.x0 + c.radius + hair, c.y0, bottomZ + c.radius, 400, 300));
            probes.push_back(Add(c.x0 + 0.6 * (c.radius + hair), c.y0 - 0.8 * (c.radius + hair),
                                 bottomZ + c.radius, 400, 300));
        }
        CValidAreaEditDlg dlg;
        dlg.RadiusLeft(c.radius);
        dlg.SetSphereMode(true);
        dlg.SetLowestMode(true);
        dlg.LowOffsetLeft(c.offset);
        Click(dlg, 100, 100);
        if (c.offset == 0) probes.push_back(picked);
        const Exact R(c.radius);
        const Exact centreZ = Exact(c.z0) + R + Exact(c.offset);
        for (int32_t i : probes) {
            const RandomPoint& p = g_points[i];
            const Exact dx = Exact(p.x) - Exact(c.x0), dy = Exact(p.y) - Exact(c.y0);
            const Exact dz = Exact(p.z) - centreZ;
            const Exact excess = dx * dx + dy * dy + dz * dz - R * R;
            // The size of the terms of the excess measured from the bottom: squared distances
            // across and up, and twice the radius times the height above the bottom.
            const double up = std::fabs(CGAL::to_double(Exact(p.z) - Exact(bottomZ)));
            const double across = CGAL::to_double(dx * dx + dy * dy);
            const double band = 8 * eps * (across + up * up + 2 * c.radius * up);
            if (band > 0 && CGAL::abs(excess) <= Exact(band)) continue;
            EXPECT_EQ(Selected(i), excess <= 0)
                << "pick z " << c.z0 << " R " << c.radius << " h " << c.offset << " point ("
                << CGAL::to_double(dx) << ", " << CGAL::to_double(dy) << ", "
                << CGAL::to_double(Exact(p.z) - Exact(bottomZ)) << ") above the bottom";
        }
    }
}

}  // namespace

namespace {

// The cone round the vertical through the pick, alone and widened by the sphere's radius,
// from a hair-thin 0.01 degrees to 89: points on its mantle and a hair (1e-15 to 1e-3 m)
// inside or outside, near 1e6 and near 0. The distance from the axis must be judged to the
// rounding of the coordinates, not lost to the size of the height: a narrow cone's mantle
// lies a few millimetres from an axis tens of metres long. Witness: the mantle in exact
// rationals with the tangent in long double.
TEST(ValidAreaEdit, NarrowConeJudgesItsMantleToTheHair) {
    std::mt19937_64 rng(9127);
    std::uniform_real_distribution<double> turn(0.0, 2 * 3.14159265358979323846);
    static constexpr double kAngles[] = {0.01, 0.5, 10.0, 45.0, 89.0};
    static constexpr double kHeights[] = {0.01, 1.0, 37.5, 250.0};
    const double eps = std::numeric_limits<double>::epsilon();
    for (int32_t n = 0; n < 20; ++n) {
        Fresh();
        const bool far = n % 2 == 0, withSphere = n % 4 >= 2;
        const double x0 = far ? 1e6 - 12.25 : 3.5, y0 = far ? 1e6 + 7.75 : -2.0, z0 = 101.25;
        const double angle = kAngles[(n / 4) % 5], radius = withSphere ? 0.75 : 0.0;
        const long double tl = std::tan(static_cast<long double>(angle) * 3.14159265358979323846L / 180);
        const Exact T(static_cast<double>(tl)), Tlow(static_cast<double>(tl - static_cast<double>(tl)));
        const Exact tangent = T + Tlow;  // the long double's value, to 106 bits
        const Exact g = withSphere ? Exact(radius) / tangent : Exact(0);
        Add(x0, y0, z0, 100, 100);
        std::vector<int32_t> probes;
        for (int k = 0; k < 40; ++k) {
            const double dz = kHeights[rng() % 4], a = turn(rng);
            const double hair = testsupport::LogUniformHair(std::uniform_real_distribution<double>()(rng)) *
                                (rng() % 2 ? 1 : -1);
            const double across = static_cast<double>(tl * (static_cast<long double>(dz) + radius / tl)) + hair;
            probes.push_back(Add(x0 + across * std::cos(a), y0 + across * std::sin(a), z0 + dz, 400, 300));
        }
        CValidAreaEditDlg dlg;
        dlg.RadiusLeft(withSphere ? radius : 1.0);
        dlg.ConeAngleLeft(angle);
        dlg.SetSphereMode(withSphere);
        dlg.SetConeMode(true);
        Click(dlg, 100, 100);
        for (int32_t i : probes) {
            const RandomPoint& p = g_points[i];
            const Exact dx = Exact(p.x) - Exact(x0), dy = Exact(p.y) - Exact(y0);
            const Exact y = g + Exact(p.z) - Exact(z0);
            const Exact r2 = dx * dx + dy * dy, mantle2 = tangent * tangent * y * y;
            // The tool's tangent is of the angle rounded to double radians, which moves the
            // mantle by a share of eps * angle * (1 + t^2) / t, most in a wide cone.
            const double theta = angle * 3.14159265358979323846 / 180, t = static_cast<double>(tl);
            const double share = 16 * eps * (1 + theta * (1 + t * t) / t);
            if (CGAL::abs(r2 - mantle2) <= Exact(share) * mantle2) continue;
            EXPECT_EQ(Selected(i), r2 < mantle2)
                << (withSphere ? "cone with sphere " : "cone ") << angle << " height "
                << CGAL::to_double(Exact(p.z) - Exact(z0)) << " off the mantle by "
                << CGAL::to_double(r2 - mantle2) / (2 * std::sqrt(CGAL::to_double(mantle2)));
        }
    }
}

}  // namespace
