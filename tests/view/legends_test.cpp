// The band and slope legends' labels and the slope DXF: which triangles go out, read back
// by ezdxf and GDAL, and a file that cannot be written.
#include "view/legends.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../../bench/contour_bench_support.h"
#include "../dxf/dxf_oracles.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "../volume/volume_test_support.h"
#include "random_slope_faces.h"
#include "dxf/dxf3d_output.h"
#include "dxf/dxf_writer.h"
#include "platform/file_dialog.h"
#include "platform/text_io.h"
#include "platform/message_box.h"
#include "view/color_band_command.h"
#include "view/color_band_edit.h"
#include "view/color_band_params.h"
#include "view/triangle_pass.h"

namespace {
namespace fs = std::filesystem;
using namespace dxftest;

class Legends : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = ScratchDir("legends");
        InitDataModel();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
    }
    void TearDown() override {
        fs::remove_all(dir);
        ReleaseDataModel();
    }

    static int32_t Point(double x, double y, double z) {
        EXPECT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
        RandomPoint& p = WritePoints()[++g_pointCount];
        p = RandomPoint{};
        p.x = x, p.y = y, p.z = z;
        std::snprintf(p.name, sizeof p.name, "P%d", static_cast<int>(g_pointCount % 1000));
        SetPointEndMarker();
        g_pointsPresent = -1;
        return g_pointCount;
    }
};

// Slope in degrees by the angle between the face normal and the vertical: another road to
// the number than the one the program takes.
double SlopeOf(const double* v) {
    const double ux = v[3] - v[0], uy = v[4] - v[1], uz = v[5] - v[2];
    const double wx = v[6] - v[0], wy = v[7] - v[1], wz = v[8] - v[2];
    const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
    return std::acos(std::fabs(nz) / n) * 180 / M_PI;
}

TEST_F(Legends, BandLabelsRunFromLowerThroughMiddleToUpper) {
    g_colorBandParams.lowest = 10;
    g_colorBandParams.centre = 20;
    g_colorBandParams.highest = 40;
    const auto labels = BandLegendLabels();
    const char* expected[19] = {"11.000", "12.000", "13.000", "14.000", "15.000", "16.000", "17.000",
                                "18.000", "19.000", "20.000", "22.000", "24.000", "26.000", "28.000",
                                "30.000", "32.000", "34.000", "36.000", "38.000"};
    for (int j = 0; j < 19; ++j) EXPECT_EQ(labels[j], expected[j]) << j + 1;

    // No range below the middle: the labels stay apart rather than collapsing.
    g_colorBandParams.lowest = 20;
    EXPECT_EQ(BandLegendLabels()[0], "20.000");
    EXPECT_EQ(BandLegendColour(1), g_colorBandParams.stripeColours[0]);
    EXPECT_EQ(BandLegendColour(20), g_colorBandParams.stripeColours[19]);
}

// The legend lists the boundaries the dialog lists: with the inclined reference these are
// heights above the plane (offsets from the centre), not elevations.
TEST_F(Legends, BandLabelsMatchTheDialogsForEitherReference) {
    struct Case {
        double lowest, centre, highest;
        int32_t inclined;
        const char* bottom;  // label 1
        const char* middle;  // label 10
        const char* top;     // label 19
    } cases[] = {
        {10, 20, 40, 0, "11.000", "20.000", "38.000"},
        {10, 20, 40, 1, "-9.000", "0.000", "18.000"},
        {1000012.5, 1000020, 1000021, 1, "-6.750", "0.000", "0.900"},
        {-30, -5, 95, 1, "-22.500", "0.000", "90.000"},
        // Reversed: rising from the lower limit, as the colours do. Narrower than a
        // millimetre: shown as the dialog shows them, not squeezed onto one level.
        {30, 20, 10, 0, "11.000", "20.000", "29.000"},
        {19.9991, 20, 20.0009, 0, "19.999", "20.000", "20.001"},
        {20, 20, 20, 1, "0.000", "0.000", "0.000"},
    };
    ColorBandParams& p = g_colorBandParams;
    for (const Case& c : cases) {
        p.lowest = c.lowest;
        p.centre = c.centre;
        p.highest = c.highest;
        p.refInclined = c.inclined;
        const auto labels = BandLegendLabels();
        EXPECT_EQ(labels[0], c.bottom) << c.centre << " inclined " << c.inclined;
        EXPECT_EQ(labels[9], c.middle) << c.centre << " inclined " << c.inclined;
        EXPECT_EQ(labels[18], c.top) << c.centre << " inclined " << c.inclined;
        for (int k = 1; k <= 19; ++k)
            EXPECT_EQ(labels[k - 1], BandLabelText(p, k)) << "label " << k << " inclined " << c.inclined;
    }
}

TEST_F(Legends, SlopeLabelsAreTenthsOfTheMaximum) {
    g_colorBandParams.maxSlope = 45;
    const auto labels = SlopeLegendLabels();
    for (int j = 1; j <= 10; ++j) EXPECT_NEAR(std::atof(labels[j - 1].c_str()), 4.5 * j, 1e-9);
    EXPECT_EQ(labels[0], "   4.5");
    EXPECT_EQ(labels[9], "  45.0");
    EXPECT_EQ(SlopeLegendColour(10), g_colorBandParams.slopeColours[9]);
}

// A maximum slope typed with hundredths or finer (0.05, 12.25, 0.001): the field shows it
// as it was typed, and each label of the legend reads its limit, a tenth of the maximum
// times j, to the last printed digit, so that the labels rise and a face a hair beside a
// limit is drawn in the band the labels give it. Witness: the limits and the faces' slopes
// in long double.
TEST_F(Legends, SlopeLabelsTellTheBandOfEveryFaceForAnyMaximum) {
    std::vector<double> maxima = {50, 45, 200, 0.001, 0.05, 0.7, 12.25, 33.3, 0.125, 7.05, 89.99};
    std::mt19937_64 rng(202612150);
    const int32_t count = testsupport::RandomCaseCount(40);
    for (int32_t i = 0; i < count; ++i) {
        maxima.push_back(std::max(0.001, testsupport::DrawTypedDecimal(rng, 200, 4)));
    }
    int32_t bad = 0, faces = 0;
    auto fail = [&bad](const std::string& text) {
        if (bad++ < 8) ADD_FAILURE() << text;
    };
    for (const double m : maxima) {
        g_colorBandParams.maxSlope = m;
        const std::string shown = FormatMaxSlope(m);
        if (std::strtod(shown.c_str(), nullptr) != m) fail(FormatString("maximum %.17g shown \"%s\"", m, shown.c_str()));
        const auto labels = SlopeLegendLabels();
        long double read[11] = {0};
        for (int j = 1; j <= 10; ++j) {
            const std::string& text = labels[j - 1];
            read[j] = std::strtold(text.c_str(), nullptr);
            const size_t point = text.find('.');
            const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
            const long double limit = static_cast<long double>(m) * j / 10;
            if (fabsl(read[j] - limit) > 0.5L * powl(10, -decimals) * (1 + 1e-9L) || !(read[j] > read[j - 1]))
                fail(FormatString("maximum %.17g: label %d \"%s\" for the limit %.17Lg", m, j, text.c_str(), limit));
        }
        // Faces rising along X a hair (a part of the band's width) above and below each label.
        for (int j = 1; j <= 9; ++j) {
            for (const double part : {1e-9, 1e-6, 1e-3, 0.25}) {
                for (const int side : {-1, 1}) {
                    const long double wanted = read[j] + side * part * (m / 10);
                    if (wanted >= 89) continue;  // a maximum beyond 90 has bands no face reaches
                    const double a[3] = {0, 0, 10}, b[3] = {0, 1, 10};
                    const double c[3] = {1, 0, 10 + static_cast<double>(tanl(wanted * std::numbers::pi_v<long double> / 180))};
                    const long double slope = atanl(static_cast<long double>(c[2]) - 10) * 180 / std::numbers::pi_v<long double>;
                    int32_t band = 0;  // bands below the face by the labels
                    for (int k = 1; k <= 9; ++k) band += read[k] <= slope;
                    const long row = std::lround(SlopeRow(a, b, c));
                    ++faces;
                    if (row / 24 != band)
                        fail(FormatString("maximum %.17g: face of %.17Lg degrees drawn in band %ld, labels %s .. %s give %d",
                                          m, slope, row / 24 + 1, labels[std::max(band - 1, 0)].c_str(),
                                          labels[band].c_str(), band + 1));
                }
            }
        }
    }
    EXPECT_EQ(bad, 0) << "of " << maxima.size() << " maxima and " << faces << " faces";
}

// A face whose slope is exactly a limit as its label prints it (66.6 of a maximum of 74):
// it opens the band above, as a DXF range typed from that label takes it in. The faces are
// found by moving a corner's height an ulp at a time until the slope is the label's value.
TEST_F(Legends, FacesExactlyOnAPrintedLimitOpenTheBandAbove) {
    std::vector<double> maxima = {74, 94.8112, 13.1067, 0.7, 45, 50, 12.25};
    std::mt19937_64 rng(202612153);
    const int32_t count = testsupport::RandomCaseCount(30);
    for (int32_t i = 0; i < count; ++i) {
        maxima.push_back(std::max(0.001, testsupport::DrawTypedDecimal(rng, 90, 4)));
    }
    int32_t bad = 0, found = 0, tried = 0;
    for (const double m : maxima) {
        g_colorBandParams.maxSlope = m;
        const auto labels = SlopeLegendLabels();
        for (int j = 1; j <= 9; ++j) {
            const double limit = std::strtod(labels[j - 1].c_str(), nullptr);
            if (!(limit < 89)) continue;
            ++tried;
            const double a[3] = {0, 0, 0}, b[3] = {0, 1, 0};
            double c[3] = {1, 0, std::tan(limit * std::numbers::pi / 180)};
            auto slope = [&] { return TriangleSlopeAngle(a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]); };
            const double toward = slope() < limit ? 1e300 : -1e300;
            for (int step = 0; step < 256 && (toward > 0 ? slope() < limit : slope() > limit); ++step)
                c[2] = std::nextafter(c[2], toward);
            if (slope() != limit) continue;
            ++found;
            const long row = std::lround(SlopeRow(a, b, c));
            if (row / 24 != j && bad++ < 6)
                ADD_FAILURE() << FormatString("maximum %.17g: a face of %s degrees drawn in band %ld, not %d", m,
                                              labels[j - 1].c_str(), row / 24 + 1, j + 1);
        }
    }
    EXPECT_EQ(bad, 0) << "of " << found << " faces";
    EXPECT_GT(found, tried / 2);
}

TEST_F(Legends, DxfFieldsAreHeldToTheirRanges) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {{"120", "90.0"}, {"-3", "0.0"}, {"33.3", "33.3"}, {"33.33", "33.33"}, {"45.04", "45.04"},
                 {"89.99999", "89.99999"}, {"0.001", "0.001"}, {"-0", "0.0"}, {"-1e-300", "0.0"}};
    for (const Case& c : cases) {
        double angle = 45;
        EXPECT_TRUE(ReadSlopeDxfAngle(c.text, "最小角", &angle));
        EXPECT_EQ(SlopeDxfAngleText(angle), c.shown) << c.text;
    }
    // The field shows the angle the range uses: leaving it again keeps the range, so that
    // a face of 45 degrees stays out of one typed from 45.04 that shows "45.0" no more.
    std::mt19937_64 rng(202612151);
    const int32_t count = testsupport::RandomCaseCount(200);
    int32_t bad = 0;
    for (int32_t i = 0; i < count; ++i) {
        double typed = testsupport::DrawTypedDecimal(rng, 90, 5);
        if (i % 3 == 0) typed += testsupport::DrawHairOffset(rng);
        double angle = -1;
        ASSERT_TRUE(ReadSlopeDxfAngle(FormatString("%.17g", typed), "最小角", &angle));
        double again = -1;
        const std::string shown = SlopeDxfAngleText(angle);
        ASSERT_TRUE(ReadSlopeDxfAngle(shown, "最小角", &again));
        if (again != angle && bad++ < 5)
            ADD_FAILURE() << FormatString("typed %.17g shown \"%s\" read again %.17g", typed, shown.c_str(), again);
    }
    EXPECT_EQ(bad, 0) << "of " << count;
    int32_t number = 0;
    EXPECT_TRUE(ReadSlopeDxfNumber("12", "レイヤ", &number));
    EXPECT_EQ(number, 12);
}

TEST_F(Legends, DxfFieldsThatAreNoNumbersAreToldAndKept) {
    SlopeDxfFields f;
    f.minAngle = 12.5;
    f.layer = 7;
    f.colour = 3;
    auto state = [&f] { return FormatString("%.17g %.17g %d %d", f.minAngle, f.maxAngle, f.layer, f.colour); };
    const testsupport::TypedField fields[] = {
        {"最小角", state, [&f](const std::string& t) { EXPECT_FALSE(ReadSlopeDxfAngle(t, "最小角", &f.minAngle)); }},
        {"最大角", state, [&f](const std::string& t) { EXPECT_FALSE(ReadSlopeDxfAngle(t, "最大角", &f.maxAngle)); }},
        {"レイヤ", state, [&f](const std::string& t) { EXPECT_FALSE(ReadSlopeDxfNumber(t, "レイヤ", &f.layer)); }},
        {"色番号", state, [&f](const std::string& t) { EXPECT_FALSE(ReadSlopeDxfNumber(t, "色番号", &f.colour)); }},
    };
    for (const testsupport::TypedField& field : fields) testsupport::ExpectBadFieldsRefused(field);
}

// A slope has no winding: a plane rising 1 m per metre northwards is 45 degrees whichever
// way its corners run; a face upright on the map (no plan area, near 0 and near 1e6) is 90;
// drawn faces in all six orders of their corners match their slope worked out in long
// double.
TEST_F(Legends, TriangleSlopeAngleIsTheSameWhicheverWayTheCornersRun) {
    struct Row {
        double v[9];
        double degrees;
    } rows[] = {
        {{0, 0, 0, 0, 1, 0, 1, 0, 1}, 45},
        {{0, 0, 0, 1, 0, 1, 0, 1, 0}, 45},
        {{0, 0, 5, 0, 1, 5, 1, 0, 5}, 0},
        {{0, 0, 5, 1, 0, 5, 0, 1, 5}, 0},
        {{0, 0, 0, 0, 1, 0, 0, 2, 5}, 90},
        {{0, 0, 0, 0, 2, 5, 0, 1, 0}, 90},
        {{987654.25, 123456.5, 50, 987654.25 + 0x1p-10, 123456.5 + 0x1p-10, 50, 987654.25 + 0x1p-9,
          123456.5 + 0x1p-9, 50.001},
         90},
        {{987654.25, 123456.5, 50, 987654.25 + 0x1p-9, 123456.5 + 0x1p-9, 50.001, 987654.25 + 0x1p-10,
          123456.5 + 0x1p-10, 50},
         90},
    };
    for (const Row& r : rows) {
        const double* v = r.v;
        EXPECT_EQ(TriangleSlopeAngle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]), r.degrees)
            << v[3] << " " << v[4] << " " << v[8];
    }
    std::mt19937_64 rng(202612143);
    const int32_t count = testsupport::RandomCaseCount(200);
    int32_t bad = 0;
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (int32_t i = 0; i < count; ++i) {
        const bool far = i % 2 == 1;
        const slopetest::Face f = slopetest::DrawFace(rng, far ? 987654.25 : 0, far ? 123456.5 : 0, 50, 1);
        const double within = 1e-11 * (1 + static_cast<double>(f.slope));
        for (const auto& o : kOrders) {
            const auto &a = f.c[o[0]], &b = f.c[o[1]], &c = f.c[o[2]];
            const double angle = TriangleSlopeAngle(a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
            const bool fine = std::fabs(angle - static_cast<double>(f.slope)) <= within || (f.rounded && angle == 0);
            if (!fine && bad++ < 5)
                ADD_FAILURE() << FormatString("face %d order %d%d%d: %.17g, wanted %.17Lg", i, o[0], o[1], o[2], angle,
                                              f.slope);
        }
    }
    EXPECT_EQ(bad, 0) << "of " << count * 6;

    // In a TIN an upright face goes out with the steepest, a face of 45 degrees with its own.
    InitDataModel();
    const int32_t p = Point(0, 0, 0), q = Point(0, 1, 0), up = Point(0, 2, 5), north = Point(1, 0, 1);
    voltest::SetTin({{p, q, north}, {p, q, up}});
    for (const double low : {89.5, 45.0}) {
        const fs::path out = dir / FormatString("upright_%g.dxf", low);
        ASSERT_EQ(ExportSlopeFacesDxf(out.string(), low, 90, 1, 1), 0);
        const std::string text = ReadBytes(out);
        size_t faces = 0;
        for (size_t at = text.find("3DFACE"); at != std::string::npos; at = text.find("3DFACE", at + 1)) ++faces;
        EXPECT_EQ(faces, low == 45 ? 2u : 1u) << low;
    }
}

// Closed forms: a face rising 1 in 1 is 45 degrees to the last digit (a range from 45 takes
// it); a face millimetres across is as steep as a large one; a large face a hair from level
// is not level; heights an ulp apart are.
TEST_F(Legends, TriangleSlopeAngleOfSmallLargeAndWholeFaces) {
    struct Row {
        double v[9];
        double degrees, within;
    } rows[] = {
        {{0, 0, 0, 0, 1, 0, 1, 0, 1}, 45, 0},
        {{0, 0, 7, 0, 0.005, 7, 0.005, 0, 7.005}, 45, 1e-9},
        {{987654.25, 123456.5, 50, 987654.25, 123456.5 + 0x1p-10, 50, 987654.25 + 0x1p-10, 123456.5, 50 + 0x1p-11},
         std::atan(0.5) * 180 / M_PI, 1e-12},
        {{0, 0, 100, 0, 128, 100, 128, 0, 100 + 0x1p-30}, std::atan(0x1p-37) * 180 / M_PI, 1e-22},
        {{0, 0, 100.1, 0, 0.001, 100.1, 0.001, 0, std::nextafter(100.1, 200)}, 0, 0},
    };
    for (const Row& r : rows) {
        const double* v = r.v;
        EXPECT_NEAR(TriangleSlopeAngle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]), r.degrees, r.within)
            << v[3] << " " << v[7] << " " << v[8];
    }
}

// Four triangles round a centre point: one level, three of different slopes.
TEST_F(Legends, SlopeDxfHoldsExactlyTheTrianglesInTheRange) {
    const int32_t p1 = Point(100, 200, 0), p2 = Point(100, 210, 0), p3 = Point(110, 210, 10),
                  p4 = Point(110, 200, 4);
    Point(105, 205, 0);
    tin_bench::SetOutline({p1, p2, p3, p4});
    ASSERT_TRUE(BuildGridTinInOutline());

    // The four faces with their slopes, from the points themselves.
    struct Face {
        std::set<std::tuple<long, long, long>> corners;
        double slope;
    };
    std::vector<Face> faces;
    const int32_t ring[5] = {p1, p2, p3, p4, p1};
    for (int k = 0; k < 4; ++k) {
        const RandomPoint &a = g_points[5], &b = g_points[ring[k]], &c = g_points[ring[k + 1]];
        const double v[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
        Face f{{}, SlopeOf(v)};
        for (const RandomPoint* p : {&a, &b, &c}) f.corners.insert({std::lround(p->x), std::lround(p->y), std::lround(p->z)});
        faces.push_back(f);
    }
    // Each range read back by ezdxf (python starts slowly, so only the ranges that
    // matter: everything, the level face alone, and the slopes between).
    struct Case {
        double min, max;
    } cases[] = {{0, 90}, {0, 0}, {1, 60}};
    const bool ezdxf = HaveEzdxf();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        const fs::path out = dir / "slope.dxf";
        ASSERT_EQ(ExportSlopeFacesDxf(out.string(), c.min, c.max, 7, 3), 0);
        std::set<std::set<std::tuple<long, long, long>>> expected;
        for (const Face& f : faces)
            if (f.slope >= c.min - 1e-9 && f.slope <= c.max + 1e-9) expected.insert(f.corners);
        ASSERT_GT(expected.size(), 0u);
        ASSERT_LT(expected.size(), c.max == 90 ? 5u : 4u);
        if (!ezdxf) continue;
        const EzdxfReport r = EzdxfRead(out);
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.recoverErrors, 0);
        EXPECT_EQ(r.auditErrors, 0);
        std::set<std::set<std::tuple<long, long, long>>> written;
        for (const OracleEntity& e : r.entities) {
            ASSERT_EQ(e.kind, "3DFACE");
            EXPECT_EQ(e.layer, "7");
            EXPECT_EQ(e.colour, 3);
            ASSERT_EQ(e.numbers.size(), 12u);
            // The fourth corner repeats the first; the file holds east before north.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(e.numbers[9 + i], e.numbers[i]);
            std::set<std::tuple<long, long, long>> corners;
            for (int k = 0; k < 3; ++k)
                corners.insert({std::lround(e.numbers[3 * k + 1]), std::lround(e.numbers[3 * k]),
                                std::lround(e.numbers[3 * k + 2])});
            written.insert(corners);
        }
        EXPECT_EQ(written, expected);
        EXPECT_EQ(r.entities.size(), expected.size());
        if (c.max == 90 && HaveOgrinfo()) {
            EXPECT_EQ(OgrRead(out).size(), expected.size());
        }
    }
    if (!ezdxf) GTEST_SKIP() << "python3-ezdxf is not installed: the files were not read back";
}

// Faces from a millimetre to 100 m across, level, a hair from level, 1:1, steep and nearly
// upright, near 0 and near 1e6; ranges with a bound exactly on a face's slope or a hair
// beside it, at 0, 45 and 90 and typed decimals. Each face is judged by its slope worked out
// here from the stored corners in long double (the files' reading by ezdxf is checked above).
TEST_F(Legends, RandomFacesGoOutByTheirOwnSlopeAtTheRangeBounds) {
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t trials = testsupport::RandomCaseCount(4);
    constexpr double kSpacing = 256;  // faces apart along north; told apart by where they lie
    struct Run {
        fs::path file;
        std::vector<int32_t> expected;  // 1: must go out, 0: must not, -1: either
    };
    std::vector<Run> runs;
    for (int32_t trial = 0; trial < trials; ++trial) {
        InitDataModel();
        const bool far = trial % 2 == 1;
        const double ox = far ? 987654.25 : 0, oy = far ? 123456.5 : 0;
        std::vector<slopetest::Face> faces;
        std::vector<std::array<int32_t, 3>> tris;
        for (int32_t i = 0; i < 40; ++i) {
            faces.push_back(slopetest::DrawFace(rng, ox + kSpacing * i, oy, 50, 1));
            const auto& c = faces.back().c;
            tris.push_back({Point(c[0][0], c[0][1], c[0][2]), Point(c[1][0], c[1][1], c[1][2]),
                            Point(c[2][0], c[2][1], c[2][2])});
        }
        voltest::SetTin(tris);
        // The bounds: 0, 45, 90, a typed decimal, a face's slope as a double, or a hair beside it.
        auto bound = [&] {
            const slopetest::Face& f = faces[rng() % faces.size()];
            switch (rng() % 6) {
                case 0: return std::vector<double>{0, 45, 90}[rng() % 3];
                case 1: return std::round(unit(rng) * 900) / 10;
                case 2:
                case 3: return static_cast<double>(f.slope);
                default: return static_cast<double>(f.slope) + (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
            }
        };
        for (int32_t r = 0; r < 8; ++r) {
            double lo = std::clamp(bound(), 0.0, 90.0), hi = r % 4 == 0 ? lo : std::clamp(bound(), 0.0, 90.0);
            if (lo > hi) std::swap(lo, hi);
            Run run{dir / FormatString("slope_%d_%d.dxf", trial, r), {}};
            ASSERT_EQ(ExportSlopeFacesDxf(run.file.string(), lo, hi, 1, 1), 0);
            for (const slopetest::Face& f : faces) {
                const bool in = f.slope >= lo && f.slope <= hi;
                const bool near = std::min(std::fabs(f.slope - lo), std::fabs(f.slope - hi)) < 1e-11;
                run.expected.push_back((near && !f.exact) || (f.rounded && (lo == 0 || in)) ? -1 : in);
            }
            runs.push_back(run);
        }
    }
    int32_t bad = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const bool far = (i / 8) % 2 == 1;
        std::vector<int32_t> written(runs[i].expected.size(), 0);
        // The faces by the north of their first corner (group 20), read from the file's
        // code and value lines.
        std::istringstream text(ReadBytes(runs[i].file));
        std::string code, value;
        bool inFace = false;
        while (std::getline(text, code) && std::getline(text, value)) {
            const int32_t c = std::atoi(code.c_str());
            if (!value.empty() && value.back() == '\r') value.pop_back();
            if (c == 0) inFace = value == "3DFACE";
            if (!inFace || c != 20) continue;
            inFace = false;
            const long at = std::lround((std::strtod(value.c_str(), nullptr) - (far ? 987654.25 : 0)) / kSpacing);
            ASSERT_TRUE(at >= 0 && at < static_cast<long>(written.size())) << value;
            ++written[at];
        }
        for (size_t f = 0; f < written.size(); ++f) {
            const int32_t want = runs[i].expected[f];
            if ((written[f] > 1 || (want >= 0 && written[f] != want)) && bad++ < 8)
                ADD_FAILURE() << runs[i].file.filename() << " face " << f << ": written " << written[f] << " times, wanted "
                              << want;
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(Legends, AnUnwritableFileIsToldAndLeavesNothing) {
    Point(0, 0, 0);
    const fs::path out = dir / "no such folder" / "slope.dxf";
    EXPECT_EQ(ExportSlopeFacesDxf(out.string(), 0, 90, 0, 0), kDxfWriteCannotCreate);
    QueueFileDialogAnswer(out.string());
    RunSlopeFacesDxfOutput(SlopeDxfFields{});
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    EXPECT_EQ(RecordedFileDialogs()[0].defaultExtension, "DXF");
    EXPECT_EQ(RecordedFileDialogs()[0].title, "ＤＸＦファイル出力");
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_FALSE(fs::exists(out));

    // A full disk: the writes fail, the incomplete file is removed and the failure told.
    if (fs::exists("/dev/full")) {
        ClearRecordedMessages();
        EXPECT_EQ(ExportSlopeFacesDxf("/dev/full", 0, 90, 0, 0), kDxfWriteFailed);
    }
}

// A range typed the wrong way round holds no face, and a colour number outside the DXF
// colours (0 by block to 256 by layer) is none a reader takes: either is told before any
// file is asked for, and a file already there stays as it was. A minimum a hair above the
// maximum is reversed too; one equal to it is a range; the colours at the ends are written
// as typed. The faces: one level (0 degrees), one at atan(sqrt 2).
TEST_F(Legends, AReversedRangeOrAColourThatIsNoDxfColourIsToldAndWritesNothing) {
    const int32_t p1 = Point(0, 0, 0), p2 = Point(0, 10, 0), p3 = Point(10, 10, 0), p4 = Point(10, 0, 10);
    voltest::SetTin({{p1, p2, p3}, {p1, p3, p4}});
    const fs::path out = dir / "slope.dxf";
    const std::string before = "kept\r\n";
    struct Case {
        double min, max;
        bool reversed, faces;
        int32_t colour = 1;
    } cases[] = {{30, 20, true, false},  {90, 0, true, false},   {45 + 1e-13, 45, true, false},
                 {1e-15, 0, true, false}, {45, 45, false, false}, {0, 0, false, true},
                 {20, 30, false, false},  {50, 60, false, true},  {0, 90, false, true},
                 {0, 90, false, true, 0}, {0, 90, false, true, 256}, {0, 90, false, true, -1},
                 {0, 90, false, true, 257}, {0, 90, false, true, 300}, {0, 90, false, true, INT32_MIN},
                 {0, 90, false, true, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " colour " << c.colour);
        const bool badColour = c.colour < 0 || c.colour > 256;
        const bool refused = c.reversed || badColour;
        for (bool dialog : {false, true}) {
            WriteBytes(out, before);
            ClearRecordedMessages();
            ClearRecordedFileDialogs();
            if (dialog) {
                QueueFileDialogAnswer(out.string());
                RunSlopeFacesDxfOutput(SlopeDxfFields{c.min, c.max, 1, c.colour});
                EXPECT_EQ(RecordedFileDialogs().size(), refused ? 0u : 1u);
            } else {
                EXPECT_EQ(ExportSlopeFacesDxf(out.string(), c.min, c.max, 1, c.colour),
                          c.reversed ? kSlopeRangeReversed : badColour ? kSlopeColourOutOfRange : 0);
            }
            ASSERT_EQ(RecordedMessages().size(), refused && dialog ? 1u : 0u);
            if (refused && dialog) {
                EXPECT_EQ(RecordedMessages()[0].text, c.reversed ? kSlopeRangeReversedText : kDxfColourRangeText);
            }
            const std::string after = ReadBytes(out);
            if (refused) {
                EXPECT_EQ(after, before);
            } else {
                EXPECT_NE(after, before);
                EXPECT_EQ(after.find("3DFACE") != std::string::npos, c.faces) << after.size();
                if (c.faces) {
                    EXPECT_NE(after.find(" 62\r\n" + std::to_string(c.colour) + "\r\n"), std::string::npos);
                }
            }
        }
    }
}

// The real survey: every triangle of 20 degrees or more goes out, each once. Slow (the
// whole grid's TIN and an ezdxf read of the file): only with NOSTREL_SLOW_ORACLES set.
TEST_F(Legends, JacksboroSteepFacesMatchTheirOwnCount) {
    if (!std::getenv("NOSTREL_SLOW_ORACLES")) GTEST_SKIP() << "set NOSTREL_SLOW_ORACLES to run";
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    ASSERT_TRUE(LoadJacksboroTin());
    // Every triangle once, found by its corner set, whichever records hold it.
    std::set<std::tuple<int32_t, int32_t, int32_t>> steep;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& e = g_tinEdges[i];
        for (int32_t apex : {e.apexSearch, e.apexBack}) {
            if (apex == kNoApex || apex == 0) continue;
            int32_t v[3] = {std::abs(e.a), std::abs(e.b), std::abs(apex)};
            std::sort(v, v + 3);
            const RandomPoint &a = g_points[v[0]], &b = g_points[v[1]], &c = g_points[v[2]];
            const double xyz[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
            if (SlopeOf(xyz) >= 20) steep.insert({v[0], v[1], v[2]});
        }
    }
    ASSERT_GT(steep.size(), 0u);
    const fs::path out = dir / "steep.dxf";
    ASSERT_EQ(ExportSlopeFacesDxf(out.string(), 20, 90, 1, 1), 0);
    const EzdxfReport r = EzdxfRead(out);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(CountKinds(r.entities)["3DFACE"], static_cast<int>(steep.size()));
}
}  // namespace

// A face with a corner that is no number cannot go out: the rest of the drawing is written
// (ezdxf reads it) and the user is told how many faces were left out, not that all went out.
TEST_F(Legends, FacesWithACornerThatIsNoNumberAreToldAsLeftOut) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        double x, y, z;  // the fourth point's, shared by two of the three faces
        int32_t leftOut;
    } cases[] = {{10, 0, 10, 0}, {10, 0, nan, 2}, {nan, 0, 10, 2}, {10, inf, 10, 2}, {10, 0, -inf, 2},
                 {987654.25, 123456.5, nan, 2}};
    const bool ezdxf = HaveEzdxf();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        InitDataModel();
        const int32_t p1 = Point(0, 0, 0), p2 = Point(0, 10, 0), p3 = Point(10, 10, 5), p4 = Point(c.x, c.y, c.z);
        const int32_t p5 = Point(-10, 5, 3);
        voltest::SetTin({{p1, p2, p3}, {p1, p3, p4}, {p1, p4, p5}});
        const fs::path out = dir / "slope.dxf";
        int32_t leftOut = -1;
        EXPECT_EQ(ExportSlopeFacesDxf(out.string(), 0, 90, 1, 1, &leftOut), c.leftOut ? kDxfWriteSkipped : 0);
        EXPECT_EQ(leftOut, c.leftOut);
        ClearRecordedMessages();
        QueueFileDialogAnswer(out.string());
        RunSlopeFacesDxfOutput(SlopeDxfFields{0, 90, 1, 1});
        ASSERT_EQ(RecordedMessages().size(), c.leftOut ? 1u : 0u);
        if (c.leftOut) {
            EXPECT_NE(RecordedMessages()[0].text.find(FormatString(" %d 個の面", c.leftOut)), std::string::npos)
                << RecordedMessages()[0].text;
        }
        // Python starts slowly: one drawing with faces left out, far from the origin, is read.
        if (!ezdxf || &c != &cases[std::size(cases) - 1]) continue;
        const EzdxfReport r = EzdxfRead(out);
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(CountKinds(r.entities)["3DFACE"], 3 - c.leftOut);
    }
    if (!ezdxf) GTEST_SKIP() << "python3-ezdxf is not installed: the files were not read back";
}
