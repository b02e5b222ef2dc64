// The analysis windows show a value that rounds to zero without a sign: "-0.000" reads as a
// value of its own (a point a hair below the datum, a fall over a flat line). A value that
// rounds away from zero keeps its sign.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "analysis/sag_curve.h"
#include "analysis/section_profile.h"
#include "analysis/simple_section.h"
#include "analysis/two_point_info.h"

namespace {
// The printed texts of one value, as Python's "%.Nf" prints it with the sign of a printed
// zero dropped.
struct ShownCase {
    double value;
    const char* three;  // %.3f
    const char* four;   // %.4f
    const char* two;    // %.2f
};
const ShownCase kCases[] = {
    {-0.0, "0.000", "0.0000", "0.00"},
    {-1e-15, "0.000", "0.0000", "0.00"},
    {-0.0004, "0.000", "-0.0004", "0.00"},
    {-0.0005, "-0.001", "-0.0005", "0.00"},
    {0.0004, "0.000", "0.0004", "0.00"},
};

std::string Padded(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// A minus before a number of zeros only.
bool HasSignedZero(const std::string& text) {
    static const std::regex signedZero("-0(\\.0*)?(?![0-9])");
    return std::regex_search(text, signedZero);
}

RandomPoint At(double x, double y, double z) {
    RandomPoint p{};
    p.x = x, p.y = y, p.z = z;
    return p;
}
}  // namespace

TEST(ShownZero, TwoPointInfo) {
    for (const ShownCase& c : kCases) {
        const double v = c.value;
        const TwoPointInfoTexts t = FormatTwoPointInfo(At(v, v, 0), At(v, 1000, v));
        EXPECT_EQ(t.startX, Padded(c.four, 8)) << v;
        EXPECT_EQ(t.startY, Padded(c.four, 8)) << v;
        EXPECT_EQ(t.endX, Padded(c.four, 8)) << v;
        EXPECT_EQ(t.endZ, Padded(c.three, 8)) << v;
        EXPECT_EQ(t.heightDifference, std::string("比高差　（") + c.three + "）m") << v;
        EXPECT_EQ(t.slope, std::string("勾配　　（") + c.two + "）%") << v;
        for (const std::string& s : {t.startZ, t.planeDistance, t.slantDistance, t.azimuth})
            EXPECT_FALSE(HasSignedZero(s)) << v << " " << s;
    }
}

TEST(ShownZero, SagReport) {
    for (const ShownCase& c : kCases) {
        const double v = c.value;
        SagReportValues r;
        r.s = {v, v, 0};
        r.e = {v, 1000, 0};
        r.hL = v, r.hR = v;
        r.a = v, r.length = v;
        r.d1 = 0, r.d2 = 1000;
        r.points = {{0, 0, v}};
        const std::string text = FormatTowerReport(r);
        const std::string three = c.three;
        for (const std::string& part :
             {"    X : " + three + "\r\n", "    Y : " + three + "\r\n", "        " + three + " (頂点)",
              "    H : " + three + "\r\n", "係数 : " + three + "\r\n", "実長 : " + three + " m"})
            EXPECT_NE(text.find(part), std::string::npos) << v << " " << part << "\n" << text;
        if (std::strcmp(c.three, "0.000") == 0) {
            EXPECT_FALSE(HasSignedZero(text)) << v << "\n" << text;
        }
    }
}

TEST(ShownZero, SagHeader) {
    for (const ShownCase& c : kCases) {
        const double v = c.value;
        const std::string three = c.three;
        const SagHeaderTexts t = FormatSagHeader({v, v, v}, {v, 1000, v});
        EXPECT_EQ(t.s, "S [ X= " + three + "    Y= " + three + "    Z= " + three + " ]") << v;
        EXPECT_EQ(t.e, "E [ X= " + three + "    Y= 1000.000    Z= " + three + " ]") << v;
        // A rise of v over 100 m is v percent.
        const SagHeaderTexts rise = FormatSagHeader({0, 0, 0}, {0, 100, v});
        EXPECT_EQ(rise.distance, "D= 100.000m    P= " + three + "%") << v;
        // Towers closer than a centimetre have no slope.
        const SagHeaderTexts twin = FormatSagHeader({v, v, v}, {v, v, 2 * v});
        EXPECT_EQ(twin.distance, "D= 0.000m    P= 0.000%") << v;
    }
}

TEST(ShownZero, SimpleSection) {
    for (const ShownCase& c : kCases) {
        const double v = c.value;
        g_profile.right.count = 2;
        g_profile.right.x[1] = v, g_profile.right.y[1] = v, g_profile.right.z[1] = v;
        g_profile.right.x[2] = v, g_profile.right.y[2] = 1000, g_profile.right.z[2] = v;
        const std::string three = c.three;
        const SimpleSectionTexts t = SimpleSectionTextLines();
        EXPECT_EQ(t.start, "S [ X= " + three + " Y= " + three + " Z= " + three + " ]") << v;
        EXPECT_FALSE(HasSignedZero(t.span)) << v << " " << t.span;
        const std::string d = Padded((three[0] == '-' ? "" : "+") + three, 7);
        EXPECT_EQ(SimpleSectionReadout(v, v, false, 0, 0), "D:" + d + " H:" + Padded(three, 7)) << v;
        EXPECT_EQ(SimpleSectionReadout(v, v, true, 0, 0).substr(0, 19), "D:" + d + " H:" + Padded(three, 7)) << v;
        EXPECT_NE(SimpleSectionReadout(v, v, true, 0, 0).find(" V:" + three + "m "), std::string::npos) << v;
        std::strcpy(g_profile.name, "NO.1");
        g_profile.distance = v;
        SimpleSectionView view;
        view.mode = kSimpleSectionStored;
        EXPECT_EQ(SimpleSectionTitle(view), "簡易断面 NO.1 " + three) << v;
    }
    g_profile.right.count = 0;
}
