#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>

#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/text_io.h"
#include "volume/datum_volume.h"
#include "volume/tin_area.h"
#include "volume_test_support.h"
#include "../support/file_size_limit.h"
#include "../support/hair_offsets.h"
#include "../support/iconv_read.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"

using namespace voltest;

namespace {

class DatumArea : public ::testing::Test {
protected:
    void SetUp() override { InitDataModel(); }
    void TearDown() override {
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

// A square base of side 2a round (0, 0) at height 0 with an apex at h over its centre.
void MakePyramid(double a, double h) {
    const int32_t c = AddPoint(0, 0, h);
    const int32_t p1 = AddPoint(-a, -a, 0), p2 = AddPoint(-a, a, 0), p3 = AddPoint(a, a, 0), p4 = AddPoint(a, -a, 0);
    SetTin({{c, p1, p2}, {c, p2, p3}, {c, p3, p4}, {c, p4, p1}});
}

TEST_F(DatumArea, DatumVolumeMatchesClosedForms) {
    struct Case {
        const char* what;
        std::function<void()> make;
        double dl, ca, ba;
    };
    const Case cases[] = {
        // The cut triangle: the lower part is one triangle of a quarter of the area.
        {"cut triangle", [] { SetTin({{AddPoint(0, 0, 11), AddPoint(10, 0, 11), AddPoint(0, 10, 9)}}); }, 10,
         20.0 + 5.0 / 6, -25.0 / 6},
        {"pyramid", [] { MakePyramid(5, 6); }, 0, 100.0 * 6 / 3, 0},
        {"pyramid below", [] { MakePyramid(5, 6); }, 6, 0, -(100.0 * 6 - 100.0 * 6 / 3)},
        {"prism", [] { MakeGridTin(3, 4, 2.5, [](double, double) { return 7.0; }); }, 4, 3 * 7.5 * 10, 0},
        // z = x over 10 x 10, split by the datum at x = 5 inside the triangles.
        {"plane crossing", [] { MakeGridTin(3, 3, 10.0 / 3, [](double x, double) { return x; }); }, 5, 125, -125},
        // A vertex on the datum with the others above is not cut.
        {"vertex on datum", [] { SetTin({{AddPoint(0, 0, 10), AddPoint(10, 0, 12), AddPoint(0, 10, 13)}}); }, 10,
         50.0 * 5 / 3, 0},
    };
    for (const Case& c : cases) {
        InitDataModel();
        c.make();
        double ca = -1, ba = -1;
        EXPECT_EQ(CalcDatumVolume(0, 3, 0, "", c.dl, &ca, &ba), 0) << c.what;
        EXPECT_NEAR(ca, c.ca, 1e-9) << c.what;
        EXPECT_NEAR(ba, c.ba, 1e-9) << c.what;
    }
}

// The integral of max(f, 0) over a triangle of plan area a whose corners stand f1, f2, f3
// above the level, in closed form: the part above is a corner's triangle cut off by the
// level, or the whole less the part below.
double AbovePart(double a, double f1, double f2, double f3) {
    std::array<double, 3> f{f1, f2, f3};
    std::sort(f.begin(), f.end());
    if (f[0] >= 0) return a * (f[0] + f[1] + f[2]) / 3;
    if (f[2] <= 0) return 0;
    if (f[1] <= 0) return a * f[2] * f[2] * f[2] / ((f[2] - f[0]) * (f[2] - f[1])) / 3;
    const double below = a * f[0] * f[0] * f[0] / ((f[0] - f[1]) * (f[0] - f[2])) / 3;
    return a * (f[0] + f[1] + f[2]) / 3 - below;
}

TEST_F(DatumArea, CornersOnAndAHairBesideTheLevelSplitTheTriangleExactly) {
    // A corner 0.1 mm above the level once put a second cut point beyond that corner.
    SetTin({{AddPoint(0, 0, 10.0001), AddPoint(1, 0, 11), AddPoint(0, 1, 9)}});
    double ca = 0, ba = 0;
    ASSERT_EQ(CalcDatumVolume(0, 3, 0, "", 10, &ca, &ba), 0);
    EXPECT_NEAR(ca, AbovePart(0.5, 1e-4, 1, -1), 1e-12);
    EXPECT_NEAR(ba, -AbovePart(0.5, -1e-4, -1, 1), 1e-12);

    // Single triangles and small fans, corners exactly on, a hair beside or well away from
    // the level, near the origin and near 1e6, points added in either order.
    std::mt19937_64 rng(8113);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(3000);
    int32_t cut = 0;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const double dl = unit(rng) < 0.5 ? 10 : 123.877 + 0.123 * unit(rng);
        const double ox = unit(rng) < 0.5 ? 0 : 1e6, oy = unit(rng) < 0.5 ? 0 : -1e6;
        const int32_t corners = 3 + static_cast<int32_t>(unit(rng) * 3);
        struct Corner {
            double x, y, z;
        };
        std::vector<Corner> c;
        const double width = unit(rng) < 0.5 ? 1 : 40;
        for (int32_t k = 0; k < corners; ++k) {
            // A convex fan round the first corner: the others on a circle's arc.
            const double angle = k == 0 ? 0 : 0.3 + 2.4 * (k - 1) / (corners - 1) + 0.2 * unit(rng);
            const double r = k == 0 ? 0 : width * (0.5 + unit(rng));
            const double z = unit(rng) < 0.6 ? dl + testsupport::DrawHairOffset(rng)
                                             : dl + (unit(rng) < 0.5 ? -1 : 1) * (0.01 + 3 * unit(rng));
            c.push_back({ox + r * std::cos(angle), oy + r * std::sin(angle), z});
        }
        std::vector<int32_t> order(c.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int32_t>(k);
        if (unit(rng) < 0.5) std::reverse(order.begin() + 1, order.end());
        std::vector<int32_t> id(c.size());
        for (int32_t k : order) id[k] = AddPoint(c[k].x, c[k].y, c[k].z);
        std::vector<std::array<int32_t, 3>> triangles;
        double wantCa = 0, wantBa = 0;
        for (int32_t k = 1; k + 1 < corners; ++k) {
            triangles.push_back({id[0], id[k], id[k + 1]});
            const Corner &p = c[0], &q = c[k], &r = c[k + 1];
            const double a = std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
            wantCa += AbovePart(a, p.z - dl, q.z - dl, r.z - dl);
            wantBa -= AbovePart(a, dl - p.z, dl - q.z, dl - r.z);
            cut += (std::max({p.z, q.z, r.z}) > dl && std::min({p.z, q.z, r.z}) < dl);
        }
        SetTin(triangles);
        ASSERT_EQ(CalcDatumVolume(0, 3, 0, "", dl, &ca, &ba), 0);
        const double scale = width * width * 10;
        ASSERT_NEAR(ca, wantCa, 1e-9 * scale) << "case " << n;
        ASSERT_NEAR(ba, wantBa, 1e-9 * scale) << "case " << n;
    }
    EXPECT_GT(cut, count / 4);
}

// Slivers: an apex a hair (1e-9 to 1e-3 m) beside a base 1 to 200 m long, corners on, a hair
// beside or well away from the level, near 0 and near 1e6. Each triangle's parts above and
// below in closed form over its map area worked out here in long double; its horizontal and
// surface areas as half its cross product, in long double.
TEST_F(DatumArea, SliversWhoseApexIsAHairOffTheirBaseKeepTheirVolumeAndAreas) {
    // 100 m long, the apex half a micrometre off, 10 m over the level: 2.5e-4 m3.
    SetTin({{AddPoint(0, 0, 10), AddPoint(100, 0, 10), AddPoint(50, 0x1p-21, 10)}});
    double volume = 0, below = 0;
    ASSERT_EQ(CalcDatumVolume(0, 6, 0, "", 0, &volume, &below), 0);
    EXPECT_NEAR(volume, 100 * 0x1p-21 / 2 * 10, 1e-15);
    EXPECT_EQ(below, 0);

    std::mt19937_64 rng(202612143);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(200);
    int32_t bad = 0;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const double dl = unit(rng) < 0.5 ? 10 : 123.877;
        const double ox = n % 2 ? 987654.321 : 0, oy = n % 2 ? -123456.789 : 0;
        const double length = 1 + 199 * unit(rng), off = std::pow(10.0, -9 + 6 * unit(rng));
        const double angle = unit(rng) * 2 * M_PI, along = unit(rng);
        const double ex = std::cos(angle), ey = std::sin(angle);
        auto height = [&] {
            return unit(rng) < 0.4 ? dl + testsupport::DrawHairOffset(rng) : dl + (unit(rng) < 0.5 ? -1 : 1) * 50 * unit(rng);
        };
        const int32_t a = AddPoint(ox, oy, height());
        const int32_t b = AddPoint(ox + length * ex, oy + length * ey, height());
        const int32_t c = AddPoint(ox + along * length * ex - off * ey, oy + along * length * ey + off * ex, height());
        SetTin({{a, b, c}});
        const RandomPoint &p = g_points[a], &q = g_points[b], &r = g_points[c];
        using LD = long double;
        const double area = static_cast<double>(
            std::fabs((LD(q.x) - p.x) * (LD(r.y) - p.y) - (LD(r.x) - p.x) * (LD(q.y) - p.y)) / 2);
        if (!(area > 0)) continue;
        const double wantCa = AbovePart(area, p.z - dl, q.z - dl, r.z - dl);
        const double wantBa = -AbovePart(area, dl - p.z, dl - q.z, dl - r.z);
        double ca = 0, ba = 0;
        ASSERT_EQ(CalcDatumVolume(0, 6, 0, "", dl, &ca, &ba), 0);
        // A cut point's place is rounded to its coordinates' magnitude: the parts' areas by
        // that much along the base.
        const double rise = std::max({std::fabs(p.z - dl), std::fabs(q.z - dl), std::fabs(r.z - dl)});
        const double placed = 4 * DBL_EPSILON * (std::max(std::fabs(ox), std::fabs(oy)) + length) * length * rise;
        const double tolerance = 1e-6 * (std::fabs(wantCa) + std::fabs(wantBa)) + placed + 1e-15;
        if ((std::fabs(ca - wantCa) > tolerance || std::fabs(ba - wantBa) > tolerance) && bad++ < 5)
            ADD_FAILURE() << "case " << n << ": length " << length << ", apex " << off << " off, area " << area
                          << ": CA " << ca << " want " << wantCa << ", BA " << ba << " want " << wantBa;
        // The horizontal and surface areas: half the cross product's length.
        for (const int32_t surface : {0, 1}) {
            const LD uz = surface ? LD(q.z) - p.z : 0, wz = surface ? LD(r.z) - p.z : 0;
            const LD ux = LD(q.x) - p.x, uy = LD(q.y) - p.y, wx = LD(r.x) - p.x, wy = LD(r.y) - p.y;
            const LD nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
            const double want = static_cast<double>(std::sqrt(nx * nx + ny * ny + nz * nz) / 2);
            double total = 0;
            ASSERT_EQ(CalcTinArea(0, 6, surface, 0, "", &total), 0);
            // The cross product's own rounding: an ulp of the sides' products.
            if (std::fabs(total - want) > 1e-9 * want + 4 * DBL_EPSILON * length * length && bad++ < 5)
                ADD_FAILURE() << "case " << n << ": length " << length << ", apex " << off << " off: "
                              << (surface ? "surface" : "horizontal") << " area " << total << " want " << want;
        }
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

// Whole grids whose cells are holes at random, along the outline too (a hole touching it,
// cells sharing its sides), heights on the datum, a hair beside it or away, near the
// origin and near 1e6: the volume of every triangle, and of the hole triangles alone,
// against the closed form of each triangle's parts above and below.
TEST_F(DatumArea, GridsWithHolesAlongTheOutlineSumEachTrianglesClosedForm) {
    std::mt19937_64 rng(86044);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(100);
    int32_t holeCells = 0;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const int32_t rows = 1 + static_cast<int32_t>(rng() % 4), columns = 1 + static_cast<int32_t>(rng() % 4);
        const double size = unit(rng) < 0.5 ? 0.5 : 12.5;
        const double ox = n % 2 ? 1e6 : 0, oy = n % 4 < 2 ? 0 : -1e6;
        const double dl = unit(rng) < 0.5 ? 0 : 101.25 + std::round(unit(rng) * 100) / 8;
        std::vector<int32_t> id;
        for (int32_t r = 0; r <= rows; ++r)
            for (int32_t c = 0; c <= columns; ++c) {
                const double z = unit(rng) < 0.6 ? dl + testsupport::DrawHairOffset(rng)
                                                 : dl + (unit(rng) < 0.5 ? -1 : 1) * (0.01 + 3 * unit(rng));
                id.push_back(AddPoint(ox + r * size, oy + c * size, z));
            }
        auto at = [&](int32_t r, int32_t c) { return id[static_cast<size_t>(r * (columns + 1) + c)]; };
        std::vector<std::array<int32_t, 3>> triangles;
        double all[2] = {0, 0}, holes[2] = {0, 0};  // above, below
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) {
                const bool hole = unit(rng) < 0.4;
                holeCells += hole;
                const bool rising = unit(rng) < 0.5;
                const std::array<int32_t, 3> parts[2] = {
                    rising ? std::array<int32_t, 3>{at(r, c), at(r, c + 1), at(r + 1, c + 1)}
                           : std::array<int32_t, 3>{at(r, c), at(r, c + 1), at(r + 1, c)},
                    rising ? std::array<int32_t, 3>{at(r, c), at(r + 1, c + 1), at(r + 1, c)}
                           : std::array<int32_t, 3>{at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)}};
                for (std::array<int32_t, 3> t : parts) {
                    const RandomPoint &p = g_points[t[0]], &q = g_points[t[1]], &s = g_points[t[2]];
                    const double a = size * size / 2;
                    const double above = AbovePart(a, p.z - dl, q.z - dl, s.z - dl);
                    const double below = -AbovePart(a, dl - p.z, dl - q.z, dl - s.z);
                    all[0] += above, all[1] += below;
                    if (hole) holes[0] += above, holes[1] += below, t[2] = -t[2];
                    triangles.push_back(t);
                }
            }
        SetTin(triangles);
        SCOPED_TRACE(testing::Message() << "case " << n << " " << rows << " x " << columns << " of " << size << " at ("
                                        << ox << ", " << oy << "), datum " << dl);
        const double scale = size * size * rows * columns * 4;
        for (int32_t holesOnly : {0, 1}) {
            double ca = -1, ba = -1;
            ASSERT_EQ(CalcDatumVolume(holesOnly, 3, 0, "", dl, &ca, &ba), 0);
            const double* want = holesOnly ? holes : all;
            EXPECT_NEAR(ca, want[0], 1e-9 * scale) << "holes only " << holesOnly;
            EXPECT_NEAR(ba, want[1], 1e-9 * scale) << "holes only " << holesOnly;
        }
    }
    EXPECT_GT(holeCells, count);
}

TEST_F(DatumArea, HolesOnlyCountsHoleTrianglesAndTheOptionOffCountsThemToo) {
    const int32_t a = AddPoint(0, 0, 1), b = AddPoint(0, 10, 1), c = AddPoint(10, 0, 1), d = AddPoint(10, 10, 1);
    SetTin({{a, b, d}, {a, d, -c}});
    double ca, ba;
    CalcDatumVolume(1, 3, 0, "", 0, &ca, &ba);
    EXPECT_NEAR(ca, 50, 1e-9);
    CalcDatumVolume(0, 3, 0, "", 0, &ca, &ba);
    EXPECT_NEAR(ca, 100, 1e-9);
    double area;
    CalcTinArea(1, 3, 0, 0, "", &area);
    EXPECT_NEAR(area, 50, 1e-9);
}

TEST_F(DatumArea, ResultTextFramesEachValue) {
    EXPECT_EQ(FormatDatumVolumeResult(10, 1, 12.34, -5.67),
              "DL標高    [  10.000 ]m \r\nCA体積    [            12.3 ]\r\nBA体積    [             5.7 ]\r\n"
              "    合計    [             6.7 ]");
}

// The field a result text frames after `label` ("[   12.5 ]"), its blanks taken off.
std::string FramedField(const std::string& text, const std::string& label) {
    const size_t open = text.find('[', text.find(label));
    const size_t close = text.find(']', open);
    if (open == std::string::npos || close == std::string::npos) return "(no field)";
    std::string field = text.substr(open + 1, close - open - 1);
    field.erase(0, field.find_first_not_of(' '));
    field.erase(field.find_last_not_of(' ') + 1);
    return field;
}

// A plane tilted about the datum over a square, the tilt's axis through the square's
// middle: cut and fill are k w^3 / 8 each in closed form, the balance 0. Square sides,
// tilts and places near 0 and 1e6 at random, the datum a hair off the thousandths: the
// dialog and the report show that balance as a zero without a sign.
TEST_F(DatumArea, CutAndFillThatBalanceShowAZeroWithoutASign) {
    std::mt19937_64 rng(8917);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::filesystem::path report = FreshFolder("datum_balance") / "r.TXT";
    const int32_t count = testsupport::RandomCaseCount(60);
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const double w = unit(rng) < 0.5 ? 0.5 + 100 * unit(rng) : 1 + std::floor(30 * unit(rng));
        const double k = unit(rng) < 0.5 ? 1e-3 + unit(rng) : std::ldexp(1.0, -static_cast<int>(8 * unit(rng)));
        const double ox = unit(rng) < 0.5 ? 0 : 1e6 + std::floor(1000 * unit(rng)) / 8;
        const double oy = unit(rng) < 0.5 ? 0 : -1e6 + std::floor(1000 * unit(rng)) / 8;
        const double dl = std::floor(200000 * unit(rng)) / 1000 + testsupport::DrawHairOffset(rng) * 1e-3;
        const int32_t decimals = static_cast<int32_t>(5 * unit(rng));
        auto z = [&](double x) { return dl + k * (x - ox); };
        const int32_t a = AddPoint(ox - w / 2, oy - w / 2, z(ox - w / 2)),
                      b = AddPoint(ox + w / 2, oy - w / 2, z(ox + w / 2)),
                      c = AddPoint(ox + w / 2, oy + w / 2, z(ox + w / 2)),
                      d = AddPoint(ox - w / 2, oy + w / 2, z(ox - w / 2));
        SetTin({{a, b, c}, {a, c, d}});
        double ca = 0, ba = 0;
        ASSERT_EQ(CalcDatumVolume(0, decimals, 1, report.string(), dl, &ca, &ba), 0);
        const std::string zero = FormatString("%.*f", decimals, 0.0);
        const double side = k * w * w * w / 8;
        const std::string trace = FormatString("case %d: w %.17g k %.17g at (%.17g, %.17g) dl %.17g, %d decimals",
                                               n, w, k, ox, oy, dl, decimals);
        ASSERT_NEAR(ca, side, 1e-9 * (1 + side)) << trace;
        ASSERT_NEAR(ba, -side, 1e-9 * (1 + side)) << trace;
        const std::string text = FormatDatumVolumeResult(dl, decimals, ca, ba);
        EXPECT_EQ(FramedField(text, "合計"), zero) << trace << "\n" << text;
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(report, bytes));
        const size_t total = bytes.rfind('=');
        ASSERT_NE(total, std::string::npos);
        EXPECT_EQ(bytes.substr(total + 1, bytes.find_first_of("\r\n", total) - total - 1), zero) << trace;
        if (HasFailure()) break;
    }
}

// Each line of Python's answer, "text read want wantRead" up to its "end" line, judged by
// ExpectPrintedAsMeant; the number of fields judged.
int32_t ExpectEachPrintedAsMeant(const std::string& back) {
    std::istringstream in(back);
    std::string text, read, want, wantRead;
    int32_t fields = 0;
    for (; in >> text >> read >> want >> wantRead && text != "end"; ++fields) {
        SCOPED_TRACE("field " + std::to_string(fields) + " meant " + want);
        testsupport::ExpectPrintedAsMeant(text, read, want, wantRead);
    }
    EXPECT_EQ(text, "end");
    return fields;
}

// A triangle of 10 m legs in a fresh model, its corner and heights drawn where three decimals
// print zero or only just not; each corner appended to `meant` as "n name x y z" and `tail`.
void NearZeroTriangle(std::mt19937_64& rng, int32_t n, std::string& meant, const std::string& tail = "") {
    auto draw = [&rng] { return testsupport::DrawNearPrintedZero(rng); };
    const double x = draw(), y = draw();
    const int32_t a = AddPoint(x, y, draw()), b = AddPoint(x + 10, y, draw()), c = AddPoint(x, y + 10, draw());
    SetTin({{a, b, c}});
    for (int32_t p : {a, b, c})
        meant += FormatString("%d %s %.17g %.17g %.17g%s\n", n, g_points[p].name, g_points[p].x, g_points[p].y,
                              g_points[p].z, tail.c_str());
}

// The report's datum and corner rows a hair beside and on the values three decimals print
// as zero, corners near the datum and near 1e6: none is written "-0.000", every other one as
// "%.3f" prints it. Witness: Python reading each report as CP932, its float() of each field,
// its own height above the datum and its "%.3f" of each value.
TEST_F(DatumArea, ReportRowsNearZeroPrintWithoutASignedZero) {
    std::mt19937_64 rng(93239);
    const int32_t count = testsupport::RandomCaseCount(12);
    const std::filesystem::path folder = FreshFolder("datum_near_zero");
    std::string meant, reports;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        const double dl = testsupport::DrawNearPrintedZero(rng);
        NearZeroTriangle(rng, n, meant, FormatString(" %.17g", dl));
        const std::filesystem::path report = folder / FormatString("r%d.TXT", n);
        double ca = 0, ba = 0;
        ASSERT_EQ(CalcDatumVolume(0, 3, 1, report.string(), dl, &ca, &ba), 0);
        reports += report.string() + "\n";
    }
    // The reports' paths go by file: thousands of them overran one argument's length.
    ASSERT_TRUE(WriteFileBytes(folder / "meant.txt", meant));
    ASSERT_TRUE(WriteFileBytes(folder / "reports.txt", reports));
    const std::optional<std::string> back = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "pts = {}\n"
        "for l in open(sys.argv[1]).read().split(\"\\n\")[:-1]:\n"
        "  n, name, x, y, z, dl = l.split()\n"
        "  pts[(n, name)] = [float(x), float(y), float(z), float(z) - float(dl)]\n"
        "  pts[(n, \"DL\")] = [float(dl)]\n"
        "for n, report in enumerate(open(sys.argv[2]).read().split(\"\\n\")[:-1]):\n"
        "  for rec in open(report, \"rb\").read().decode(\"cp932\").split(\"\\r\\n\"):\n"
        "    f = rec.split()\n"
        "    if len(f) == 1 and f[0].startswith(\"DL=\"):\n"
        "      f = [\"DL\", f[0][3:]]\n"
        "    elif len(f) != 5 or (str(n), f[0]) not in pts:\n"
        "      continue\n"
        "    for t, m in zip(f[1:], pts[(str(n), f[0])]):\n"
        "      print(t, repr(float(t)), \"%.3f\" % m, repr(float(\"%.3f\" % m)))\n"
        "print(\"end\", 0, 0, 0)\n"
        "' '" + (folder / "meant.txt").string() + "' '" + (folder / "reports.txt").string() + "'");
    ASSERT_TRUE(back.has_value());
    const int32_t fields = ExpectEachPrintedAsMeant(*back);
    EXPECT_EQ(fields, count * 13) << "the datum and four numbers of each corner";
}

TEST_F(DatumArea, ReportListsEachTriangleAndClosesWithTheSignedSums) {
    SetTin({{AddPoint(0, 0, 11), AddPoint(10, 0, 11), AddPoint(0, 10, 9)}});
    const std::filesystem::path path = FreshFolder("datum_report") / "r.TXT";
    double ca, ba;
    ASSERT_EQ(CalcDatumVolume(0, 2, 1, path.string(), 10, &ca, &ba), 0);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_NE(bytes.find("  DL=10.000\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("      P1        0.000        0.000       11.000        1.000\r\n"), std::string::npos);
    EXPECT_NE(bytes.find(std::string(61, ' ') + "       50.00        16.67\r\n"), std::string::npos);
    EXPECT_NE(bytes.find(std::string(86, '-') + "\r\n"), std::string::npos);
    // The closing line keeps BA's sign (CP932 bytes around the numbers).
    EXPECT_NE(bytes.find("=20.83"), std::string::npos);
    EXPECT_NE(bytes.find("=-4.17"), std::string::npos);
}

// A triangle's volume a hair below the datum (50 m2 times the depth) prints as zero without
// a sign in its row, in the report's decimals; one that prints as a number keeps its sign.
TEST_F(DatumArea, TriangleRowsThatPrintAsZeroShowNoSign) {
    const struct {
        double below;
        int32_t decimals;
        const char* row;
    } cases[] = {{1e-15, 3, "      50.000        0.000"},  {1e-6, 3, "      50.000        0.000"},
                 {9.9e-6, 3, "      50.000        0.000"},  {1.01e-5, 3, "      50.000       -0.001"},
                 {5e-5, 2, "       50.00         0.00"},    {1e-4, 3, "      50.000       -0.005"}};
    for (const auto& c : cases) {
        InitDataModel();
        SetTin({{AddPoint(0, 0, 10 - c.below), AddPoint(10, 0, 10 - c.below), AddPoint(0, 10, 10 - c.below)}});
        const std::filesystem::path path = FreshFolder("datum_row_zero") / "r.TXT";
        double ca, ba;
        ASSERT_EQ(CalcDatumVolume(0, c.decimals, 1, path.string(), 10, &ca, &ba), 0);
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        EXPECT_NE(bytes.find(std::string(61, ' ') + c.row + "\r\n"), std::string::npos)
            << c.below << " " << c.decimals << "\n" << bytes;
    }
}

// Point names past the eight name columns of the reports are cut between double-byte
// characters: iconv reads every report as CP932, the coordinates after the names in place.
TEST_F(DatumArea, ReportNamesAreCutBetweenCharacters) {
    SetTin({{AddPoint(0, 0, 11), AddPoint(10, 0, 11), AddPoint(0, 10, 9)}});
    const struct {
        const char* name;
        const char* field;
    } cases[] = {{"Aあいうえ", " Aあいう"}, {"あいうえお", "あいうえ"}, {"ABCDEFGHIJ", "ABCDEFGH"}};
    for (int32_t k = 1; k <= 3; ++k) {
        const std::string name = Utf8ToCp932(cases[k - 1].name);
        std::memset(WritePoints()[k].name, 0, sizeof WritePoints()[k].name);
        std::memcpy(WritePoints()[k].name, name.data(), name.size());
    }
    const std::filesystem::path folder = FreshFolder("report_names");
    double ca, ba, area;
    ASSERT_EQ(CalcDatumVolume(0, 2, 1, (folder / "v.TXT").string(), 10, &ca, &ba), 0);
    ASSERT_EQ(CalcTinArea(0, 3, 0, 1, (folder / "a.TXT").string(), &area), 0);
    for (const char* file : {"v.TXT", "a.TXT"}) {
        SCOPED_TRACE(file);
        std::string out;
        ASSERT_TRUE(testsupport::IconvCp932ToUtf8(folder / file, &out));
        const char* where[] = {"        0.000        0.000       11.000", "       10.000        0.000       11.000",
                               "        0.000       10.000        9.000"};
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_NE(out.find(std::string("\r\n") + cases[k].field + where[k]), std::string::npos) << out;
    }
}

TEST_F(DatumArea, AReportThatCannotBeMadeIsToldAndTheSumsStillCome) {
    SetTin({{AddPoint(0, 0, 11), AddPoint(10, 0, 11), AddPoint(0, 10, 9)}});
    double ca, ba;
    EXPECT_EQ(CalcDatumVolume(0, 2, 1, "/nonexistent-folder/r.TXT", 10, &ca, &ba), -2);
    EXPECT_FALSE(RecordedMessages().empty());
    EXPECT_NEAR(ca, 20.0 + 5.0 / 6, 1e-9);
    // A write failing half way is told and keeps the report that was there.
    const std::filesystem::path kept = FreshFolder("datum_kept") / "r.TXT";
    ClearRecordedMessages();
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(
        kept, [&] { EXPECT_EQ(CalcDatumVolume(0, 2, 1, kept.string(), 10, &ca, &ba), -2); }));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ファイル書き込みができません。\n" + kept.string());
}

TEST_F(DatumArea, SurfaceAndHorizontalAreas) {
    // 3-4-5 right triangle, then one vertex raised by 4.
    const int32_t a = AddPoint(0, 0, 0), b = AddPoint(3, 0, 0), c = AddPoint(0, 4, 0);
    SetTin({{a, b, c}});
    double surface, plan;
    CalcTinArea(0, 3, 1, 0, "", &surface);
    CalcTinArea(0, 3, 0, 0, "", &plan);
    EXPECT_NEAR(surface, 6, 1e-12);
    EXPECT_NEAR(plan, 6, 1e-12);
    WritePoints()[c].z = 4;
    CalcTinArea(0, 3, 1, 0, "", &surface);
    CalcTinArea(0, 3, 0, 0, "", &plan);
    EXPECT_NEAR(surface, 12 * std::sqrt(2.0) / 2, 1e-12);
    EXPECT_NEAR(plan, 6, 1e-12);

    // A tilted plane: surface = horizontal / cos(slope).
    const double gx = 0.3, gy = -0.4;
    MakeGridTin(5, 7, 3, [&](double x, double y) { return gx * x + gy * y + 20; });
    CalcTinArea(0, 3, 1, 0, "", &surface);
    CalcTinArea(0, 3, 0, 0, "", &plan);
    EXPECT_NEAR(plan, 15 * 21, 1e-9);
    EXPECT_NEAR(surface, plan * std::sqrt(1 + gx * gx + gy * gy), 1e-9);
}

TEST_F(DatumArea, AreaReportWithHolesOnlyAndNoHolesHoldsHeaderAndZeroTotal) {
    SetTin({{AddPoint(0, 0, 0), AddPoint(3, 0, 0), AddPoint(0, 4, 0)}});
    const std::filesystem::path path = FreshFolder("area_report") / "a.TXT";
    double total = -1;
    ASSERT_EQ(CalcTinArea(1, 3, 0, 1, path.string(), &total), 0);
    EXPECT_EQ(total, 0);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes.find("%"), std::string::npos);
    EXPECT_NE(bytes.find(std::string(88, '-') + "\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("          0.000\r\n"), std::string::npos);
    EXPECT_EQ(FormatTinAreaResult(1, 2, 8.4853), "表面積[8.49]");
}

// Without a TIN (none yet, or points only) both area commands say so and ask nothing: a
// result box of 0 read as the ground's area.
TEST_F(DatumArea, AreaCommandsWithoutATinSaySoAndAskNothing) {
    for (const int32_t surface : {1, 0}) {
        for (const bool points : {false, true}) {
            SCOPED_TRACE(std::to_string(surface) + (points ? " points" : " empty"));
            InitDataModel();
            ClearRecordedMessages();
            for (int32_t k = 0; points && k < 3; ++k) AddPoint(k, k * k, k);
            bool asked = false;
            g_tinSurfaceArea = g_tinHorizontalArea = -1;
            QueueMessageAnswer(msg::kIdNo);
            RunTinAreaCommand(surface, [&](AreaDigitsValues&) { return asked = true; });
            EXPECT_FALSE(asked);
            EXPECT_EQ(surface ? g_tinSurfaceArea : g_tinHorizontalArea, -1);
            EXPECT_EQ(RecordedMessages().size(), 1u);
            if (!RecordedMessages().empty()) {
                EXPECT_EQ(RecordedMessages()[0].text, "三角網が計算されていません");
            }
        }
    }
}

// The datum volume window without a TIN (none yet, or points only) says so and shows no
// result: CA and BA of 0 read as the ground lying on the datum. With a TIN it computes.
TEST_F(DatumArea, DatumVolumeWithoutATinSaysSoAndShowsNoResult) {
    for (const int32_t points : {0, 3, -3}) {
        SCOPED_TRACE(points);
        InitDataModel();
        ClearRecordedMessages();
        std::vector<int32_t> id;
        for (int32_t k = 0; k < std::abs(points); ++k) id.push_back(AddPoint(10 * k, 10 * k * k, 2));
        if (points < 0) SetTin({{id[0], id[1], id[2]}});
        const std::string text = RunDatumVolume({0, 3, 0});
        if (points < 0) {
            // Half of the map cross 10 x 20 - 20 x 10 = 100 m2 at 2 m over the datum.
            EXPECT_NE(text.find("CA体積    [         200.000 ]"), std::string::npos) << text;
            EXPECT_TRUE(RecordedMessages().empty());
            continue;
        }
        EXPECT_EQ(text, "");
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "三角網が計算されていません");
    }
}

TEST_F(DatumArea, AreaCommandAsksForTheReportAndTheDigits) {
    SetTin({{AddPoint(0, 0, 0), AddPoint(3, 0, 0), AddPoint(0, 4, 4)}});
    const std::filesystem::path path = FreshFolder("area_command") / "s.TXT";
    // Report wanted but its file dialog cancelled: nothing is computed, no digits asked.
    bool asked = false;
    auto digits = [&](AreaDigitsValues& v) {
        asked = true;
        v.decimals = 2;
        return true;
    };
    g_tinSurfaceArea = -1;
    QueueMessageAnswer(msg::kIdYes);
    RunTinAreaCommand(1, digits);
    EXPECT_FALSE(asked);
    EXPECT_EQ(g_tinSurfaceArea, -1);
    // With the report: the file and the result box.
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdYes);
    QueueFileDialogAnswer(path.string());
    RunTinAreaCommand(1, digits);
    EXPECT_TRUE(asked);
    EXPECT_NEAR(g_tinSurfaceArea, 6 * std::sqrt(2.0), 1e-12);
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[1].text, "表面積[8.49]");
    EXPECT_TRUE(std::filesystem::exists(path));
    // Cancelled digits dialog: no result box.
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdNo);
    RunTinAreaCommand(0, [](AreaDigitsValues& v) {
        v.decimals = 0;
        return false;
    });
    EXPECT_EQ(RecordedMessages().size(), 1u);
}

}  // namespace

// The datum the result text frames, on and a hair beside the values three decimals print
// as zero: a datum a hair below zero shows "0.000", not "-0.000"; every other one as
// Python's "%.3f" prints it, its float() read back.
TEST_F(DatumArea, ResultTextDatumNearZeroShowsNoSign) {
    std::mt19937_64 rng(170361);
    const int32_t count = testsupport::RandomCaseCount(60);
    std::string meant, shown;
    for (int32_t n = 0; n < count; ++n) {
        const double dl = n < 4 ? std::array<double, 4>{-0.0, -1e-15, -0.0004, -0.00049999999999999}[n]
                                : testsupport::DrawNearPrintedZeroAt(rng, 3);
        meant += FormatString("%.17g\n", dl);
        shown += FramedField(FormatDatumVolumeResult(dl, 3, 0, 0), "DL") + "\n";
    }
    const std::filesystem::path folder = FreshFolder("datum_text_zero");
    ASSERT_TRUE(WriteFileBytes(folder / "meant.txt", meant));
    ASSERT_TRUE(WriteFileBytes(folder / "shown.txt", shown));
    const std::optional<std::string> back = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "for m, t in zip(open(sys.argv[1]).read().split(), open(sys.argv[2]).read().split(\"\\n\")):\n"
        "  print(t, repr(float(t)), \"%.3f\" % float(m), repr(float(\"%.3f\" % float(m))))\n"
        "print(\"end\", 0, 0, 0)\n"
        "' '" + (folder / "meant.txt").string() + "' '" + (folder / "shown.txt").string() + "'");
    ASSERT_TRUE(back.has_value());
    const int32_t fields = ExpectEachPrintedAsMeant(*back);
    EXPECT_EQ(fields, count);
}

// The area reports' corner rows a hair beside and on the values three decimals print as
// zero, near 0 and near 1e6, surface and horizontal: none is written "-0.000". Witness:
// Python reading each report as CP932, its float() of each field and its "%.3f" of each
// value.
TEST_F(DatumArea, AreaReportRowsNearZeroPrintWithoutASignedZero) {
    std::mt19937_64 rng(55021);
    const int32_t count = testsupport::RandomCaseCount(12);
    const std::filesystem::path folder = FreshFolder("area_near_zero");
    std::string meant, reports;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        NearZeroTriangle(rng, n, meant);
        const std::filesystem::path report = folder / FormatString("r%d.TXT", n);
        double total = 0;
        ASSERT_EQ(CalcTinArea(0, 3, n % 2, 1, report.string(), &total), 0);
        reports += report.string() + "\n";
    }
    // The reports' paths go by file: thousands of them overran one argument's length.
    ASSERT_TRUE(WriteFileBytes(folder / "meant.txt", meant));
    ASSERT_TRUE(WriteFileBytes(folder / "reports.txt", reports));
    const std::optional<std::string> back = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "pts = {}\n"
        "for l in open(sys.argv[1]).read().split(\"\\n\")[:-1]:\n"
        "  n, name, x, y, z = l.split()\n"
        "  pts[(n, name)] = [float(x), float(y), float(z)]\n"
        "for n, report in enumerate(open(sys.argv[2]).read().split(\"\\n\")[:-1]):\n"
        "  for rec in open(report, \"rb\").read().decode(\"cp932\").split(\"\\r\\n\"):\n"
        "    f = rec.split()\n"
        "    if len(f) != 4 or (str(n), f[0]) not in pts:\n"
        "      continue\n"
        "    for t, m in zip(f[1:], pts[(str(n), f[0])]):\n"
        "      print(t, repr(float(t)), \"%.3f\" % m, repr(float(\"%.3f\" % m)))\n"
        "print(\"end\", 0, 0, 0)\n"
        "' '" + (folder / "meant.txt").string() + "' '" + (folder / "reports.txt").string() + "'");
    ASSERT_TRUE(back.has_value());
    const int32_t fields = ExpectEachPrintedAsMeant(*back);
    EXPECT_EQ(fields, count * 9) << "three numbers of each corner";
}
