// The cross sections as random-point text.
#include "exchange/section_random_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../section/section_test_support.h"
#include "../support/command_output.h"
#include "../support/file_size_limit.h"
#include "../support/hair_offsets.h"
#include "../support/hair_outside_outlines.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/rnd_read_back.h"
#include "exchange/import_request.h"
#include "exchange/point_file_reader.h"
#include "import_test_support.h"
#include "model/rnd_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/text_io.h"
#include "section/long_section.h"
#include "section/section_files.h"

namespace {

using sectiontest::SectionFixture;

class SectionRandomText : public SectionFixture {
protected:
    static CrossSection& MakeSection(int32_t k, const char* name, double x, double y, double height) {
        EXPECT_TRUE(EnsureCrossSectionRoom(k, 10, 300));
        CrossSection& s = *GetCrossSection(k);
        s = CrossSection{};
        CopySectionName(s.name, kSectionNameBytes, name);
        s.centreX = x, s.centreY = y, s.height = height;
        s.leftDirX = -1, s.rightDirX = 1;  // placed on the plan, as at a station
        s.points.resize(1);
        g_crossSectionCount = std::max(g_crossSectionCount, k);
        g_hasSections = 1;
        return s;
    }
    static void AddSide(CrossSection& s, bool left, double x, double y, double h) {
        int32_t& n = left ? s.leftCount : s.rightCount;
        ++n;
        if (static_cast<int32_t>(s.points.size()) <= n) s.points.resize(n + 1, SectionPoint{});
        SectionPoint& p = s.points[n];
        if (left)
            p.leftX = x, p.leftY = y, p.leftHeight = h, p.leftOffset = -1;
        else
            p.rightX = x, p.rightY = y, p.rightHeight = h, p.rightOffset = 1;
    }
    static void AddCrossing(double x, double y, double h) {
        ASSERT_EQ(GrowLongCrossingBlock(g_longCrossingCount + 1), 0);
        LongCrossing& c = g_longCrossings[++g_longCrossingCount];
        c = LongCrossing{};
        c.x = x, c.y = y, c.height = h;
    }
    static std::string Stars() {
        std::string s;
        for (int i = 0; i < 5; ++i) s += "********************\r\n";
        return s;
    }
};

TEST_F(SectionRandomText, CentreThenLeftThenRightInTheRecordColumns) {
    CrossSection& s = MakeSection(1, "ABCDEFGHIJ", 100.5, -20.25, 12.5);
    AddSide(s, false, 106, -20.25, 13.125);
    AddSide(s, true, 95, -20.25, 11);
    const std::filesystem::path file = m_dir / "sections.RND";
    ASSERT_EQ(WriteSectionsAsRandomText(file, 0, 1, 0), 0);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, bytes));
    EXPECT_EQ(bytes, Stars() +
                         "ABCDEFGH        100.5000        -20.2500      12.500  0  0  3\r\n"
                         "                 95.0000        -20.2500      11.000  0  0  3\r\n"
                         "                106.0000        -20.2500      13.125  0  0  3\r\n");
    // The point reader takes it back as three valid points.
    InitDataModel();
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ReadRndText(f), 0);
    ASSERT_EQ(g_pointCount, 3);
    EXPECT_STREQ(g_points[1].name, "ABCDEFGH");
    EXPECT_DOUBLE_EQ(g_points[1].x, 100.5);
    EXPECT_DOUBLE_EQ(g_points[3].z, 13.125);
}

// Names at the 8-byte width of the name columns keep whole double-byte characters: iconv
// reads every line, the columns after the name stay where they are, and the point reader
// gets the same name back.
TEST_F(SectionRandomText, NamesCutToWholeCharacters) {
    const struct {
        const char* name;
        const char* columns;
    } cases[] = {{"ABCDEFG基準", "ABCDEFG "},
                 {"基準点No12", "基準点No"},
                 {"測点A基準", "測点A基 "},
                 {"ABCDEFGH", "ABCDEFGH"},
                 {"基準点ABCD", "基準点AB"}};
    for (int32_t k = 1; k <= 5; ++k)
        MakeSection(k, Utf8ToCp932(cases[k - 1].name).c_str(), 100 + k, -20, 12.5);
    const std::filesystem::path file = m_dir / "names.RND";
    ASSERT_EQ(WriteSectionsAsRandomText(file, 1, 0, 0), 0);
    std::istringstream utf8(
        importtest::RunCommand("iconv -f CP932 -t UTF-8 '" + file.string() + "' 2>&1"));
    std::string line;
    for (int h = 0; h < 5; ++h) std::getline(utf8, line);
    for (int32_t k = 1; k <= 5; ++k) {
        ASSERT_TRUE(std::getline(utf8, line)) << k;
        const std::string columns = cases[k - 1].columns;
        EXPECT_EQ(line.substr(0, columns.size()), columns) << k;
        EXPECT_EQ(line.substr(columns.size(), 16), FormatString("%16.4f", 100.0 + k)) << k;
    }
    InitDataModel();
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ReadImportPointFile(f, kImportKindRnd, 1, 3, 0, 5), 0);
    std::fclose(f);
    ASSERT_EQ(g_pointCount, 5);
    for (int32_t k = 1; k <= 5; ++k) {
        std::string want = cases[k - 1].columns;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(Cp932ToUtf8(g_points[k].name), want);
        EXPECT_EQ(g_points[k].x, 100 + k);
        EXPECT_EQ(g_points[k].z, 12.5);
    }
}

// The file is read back by the random-point readers' columns (X and Y 14 wide, the height
// 10): a value at the edge of them is written and read back whole; one past it, on any
// kind of line, refuses the file rather than lose its sign or its leading digits.
TEST_F(SectionRandomText, ValuesPastTheReadColumnsAreRefused) {
    enum Where { kCentre, kLeft, kRight, kCrossing };
    const struct {
        Where where;
        double x, y, z;
        bool written;
    } cases[] = {
        {kCentre, -99999999.9999, 999999999.9999, -99999.999, true},
        {kLeft, -99999999.99994, 5, 999999.999, true},
        {kCrossing, 512345.125, -99999999.9999, -99999.9994, true},
        {kCentre, -100000000, 5, 1, false},
        {kLeft, 5, -99999999.99995, 1, false},
        {kRight, 1000000000, 5, 1, false},
        {kCrossing, 5, 5, -100000, false},
        {kRight, 5, 5, -99999.9995, false},
        {kLeft, 5, 5, 1000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where << " " << c.x << " " << c.y << " " << c.z);
        g_longCrossingCount = 0;
        const bool centre = c.where == kCentre;
        CrossSection& s = MakeSection(1, "P", centre ? c.x : 7, centre ? c.y : 8, centre ? c.z : 9);
        if (c.where == kLeft || c.where == kRight) AddSide(s, c.where == kLeft, c.x, c.y, c.z);
        if (c.where == kCrossing) AddCrossing(c.x, c.y, c.z);
        const std::filesystem::path file = m_dir / "edge.RND";
        std::filesystem::remove(file);
        ClearRecordedMessages();
        ASSERT_EQ(WriteSectionsAsRandomText(file, 0, 1, 0), c.written ? 0 : -1);
        if (!c.written) {
            EXPECT_FALSE(std::filesystem::exists(file));
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("桁数に収まらない"), std::string::npos);
            continue;
        }
        testsupport::ExpectLastRndPointReadBack(file, centre ? 1 : 2, c.x, c.y, c.z);
    }
}

TEST_F(SectionRandomText, OptionsChooseTheLines) {
    CrossSection& a = MakeSection(1, "A", 0, 0, 1);
    AddSide(a, true, -5, 0, 1);
    MakeSection(2, "B", 10, 0, 2);
    AddCrossing(0, 0, 7);  // no plan position: never written
    AddCrossing(5, 0, 8);
    struct Case {
        int32_t centreOnly, withCrossings;
        int lines;
    };
    for (const Case& c : {Case{1, 0, 2}, Case{0, 0, 3}, Case{1, 1, 3}, Case{0, 1, 4}}) {
        SCOPED_TRACE(c.centreOnly * 10 + c.withCrossings);
        const std::string text = FormatSectionsAsRandomText(c.centreOnly, c.withCrossings, 0);
        int lines = 0;
        for (size_t at = Stars().size(); at < text.size(); at = text.find('\n', at) + 1) ++lines;
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(text.find("       7.000"), std::string::npos);
    }
}

TEST_F(SectionRandomText, InsideOnlyKeepsPointsOnTheOutline) {
    // Outline square (0, 0) - (100, 100).
    const int32_t p1 = AddPoint(0, 0, 0), p2 = AddPoint(0, 100, 0), p3 = AddPoint(100, 100, 0),
                  p4 = AddPoint(100, 0, 0);
    for (int32_t p : {p1, p2, p3, p4}) g_outline.Append(p);
    g_outline.Close();
    CrossSection& s = MakeSection(1, "C", 50, 50, 3);
    AddSide(s, true, 50, 0, 4);      // on an edge
    AddSide(s, true, 50, -10, 5);    // outside the bounding box
    AddSide(s, false, 150, 150, 6);  // outside
    const std::string inside = FormatSectionsAsRandomText(0, 0, 1);
    EXPECT_NE(inside.find("       4.000"), std::string::npos);
    EXPECT_EQ(inside.find("       5.000"), std::string::npos);
    EXPECT_EQ(inside.find("       6.000"), std::string::npos);
    EXPECT_NE(FormatSectionsAsRandomText(0, 0, 0).find("       6.000"), std::string::npos);
}

// Sections cut from a TIN near 1e6 whose cut lines leave it, askew, across the outline's
// outermost sides: their last points lie on the outline (a rounding off it), and the
// points inside the outline are all of them.
TEST_F(SectionRandomText, InsideOnlyKeepsSectionPointsOnTheOutermostSides) {
    const double x0 = 999950, y0 = 1000030;
    BuildGrid(4, 10, [&](double x, double y) { return 40 + 0.01 * (x - x0) - 0.02 * (y - y0); }, x0, y0);
    int32_t k = 0;
    for (const double a : {0.1, 0.37, 0.61, 0.93, 1.17, 1.41}) {
        const double cx = x0 + 20.3, cy = y0 + 19.7, ux = std::cos(a), uy = std::sin(a);
        // Right stakes beyond the north and east sides, left ones beyond the south and west.
        ++k;
        AddStation(("S" + std::to_string(k)).c_str(), k, cx, cy, cx - 60 * ux, cy - 60 * uy, cx + 60 * ux,
                   cy + 60 * uy);
    }
    ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
    const std::string all = FormatSectionsAsRandomText(0, 0, 0);
    ASSERT_GT(std::count(all.begin(), all.end(), '\n'), 5 + 6 * 8);
    EXPECT_EQ(FormatSectionsAsRandomText(0, 0, 1), all);
}

// The same on random grids near 1e6 (origins and steps with decimals), cut lines at random
// angles, along the axes and a hair beside them, from centres anywhere inside: whatever
// side of the outline a cut line leaves by, its last point is one of the outline's.
TEST_F(SectionRandomText, InsideOnlyKeepsEveryPointOfRandomSectionsLeavingTheTin) {
    std::mt19937_64 rng(5150);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    constexpr double kPi = 3.14159265358979323846;
    for (int32_t round = 0; round < 12; ++round) {
        InitDataModel();
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        InitSectionBandDefaults();
        const double x0 = 999900 + std::round(u(rng) * 100000) / 1000, y0 = 1000000 + std::round(u(rng) * 100000) / 1000;
        const double step = 1 + std::round(u(rng) * 9000) / 1000;
        SCOPED_TRACE(testing::Message() << "grid at " << x0 << ", " << y0 << " step " << step);
        BuildGrid(4, step, [&](double x, double y) { return 40 + 0.01 * (x - x0) - 0.02 * (y - y0); }, x0, y0);
        g_stationCount = 0;
        for (int32_t k = 1; k <= 8; ++k) {
            double a = kPi / 2 * static_cast<double>(rng() % 4);
            if (rng() % 2) a += (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(u(rng));
            if (rng() % 3 == 0) a = 2 * kPi * u(rng);
            const double cx = x0 + 4 * step * (0.05 + 0.9 * u(rng)), cy = y0 + 4 * step * (0.05 + 0.9 * u(rng));
            const double reach = 5 * step, ux = std::cos(a), uy = std::sin(a);
            AddStation(("S" + std::to_string(k)).c_str(), k, cx, cy, cx - reach * ux, cy - reach * uy, cx + reach * ux,
                       cy + reach * uy);
        }
        ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
        const std::string all = FormatSectionsAsRandomText(0, 0, 0);
        ASSERT_GT(std::count(all.begin(), all.end(), '\n'), 8 * 3);
        EXPECT_EQ(FormatSectionsAsRandomText(0, 0, 1), all);
    }
}

TEST_F(SectionRandomText, InsideOnlyLeavesOutPointsAHairOutside) {
    for (const testsupport::HairOutsideOutline& c : testsupport::HairOutsideOutlines()) {
        SCOPED_TRACE(c.x);
        g_outline.Reset();
        for (const auto& [x, y] : c.outline) g_outline.Append(AddPoint(x, y, 0));
        g_outline.Close();
        CrossSection& s = MakeSection(1, "C", c.outline[0].first, c.outline[0].second, 3);
        AddSide(s, true, c.x, c.y, 4);
        EXPECT_EQ(FormatSectionsAsRandomText(0, 0, 1).find("       4.000"), std::string::npos);
        EXPECT_NE(FormatSectionsAsRandomText(0, 0, 0).find("       4.000"), std::string::npos);
    }
}

// Random sections, some without ground height (their height the mark -999999.999), with
// and without side points, both choices of centre only: the file is written (the mark does
// not fit the height's columns, and refused the whole file), and read back by Python from
// the record's columns (X 8-23, Y 24-39, Z 40-51) it holds each centre that has a height
// and each side point, in order, and no point at the mark.
TEST_F(SectionRandomText, RandomSectionsWithoutGroundHeightWriteNoCentre) {
    std::mt19937_64 rng(89);
    const int32_t runs = testsupport::RandomCaseCount(12);
    const double mark = -999999.999;
    std::string names;
    std::vector<std::array<double, 3>> want;  // x, y, z of every line expected, file by file
    std::vector<size_t> wantCounts;
    for (int32_t r = 0; r < runs; ++r) {
        g_crossSectionCount = 0;
        const int32_t centreOnly = static_cast<int32_t>(rng() % 2);
        const int32_t sections = 1 + static_cast<int32_t>(rng() % 4);
        const size_t before = want.size();
        for (int32_t k = 1; k <= sections; ++k) {
            const double x = 1000.0 * k + 0.25, y = -500.5 * k;
            double height = 10.0 + k;
            if (rng() % 2) height = mark;
            CrossSection& s = MakeSection(k, "S", x, y, height);
            if (height != mark) want.push_back({x, y, height});
            const int sides = static_cast<int>(rng() % 3);
            for (int j = 0; j < sides; ++j) {
                AddSide(s, true, x - 5 - j, y, 3.5 + j);
                if (!centreOnly) want.push_back({x - 5 - j, y, 3.5 + j});
            }
        }
        const std::filesystem::path file = m_dir / ("r" + std::to_string(r) + ".RND");
        ASSERT_EQ(WriteSectionsAsRandomText(file, centreOnly, 0, 0), 0);
        names += file.string() + "\n";
        wantCounts.push_back(want.size() - before);
    }
    const std::filesystem::path list = m_dir / "files.txt";
    ASSERT_TRUE(WriteFileBytes(list, names));
    std::istringstream back(importtest::PythonOverLines(
        list,
        "for name in lines:\n"
        "  rows = open(name, \"rb\").read().decode(\"cp932\").split(\"\\r\\n\")[5:-1]\n"
        "  print(len(rows))\n"
        "  for l in rows: print(float(l[8:24]), float(l[24:40]), float(l[40:52]))"));
    size_t at = 0;
    for (size_t f = 0; f < wantCounts.size(); ++f) {
        size_t count = 0;
        ASSERT_TRUE(back >> count) << "file " << f;
        ASSERT_EQ(count, wantCounts[f]) << "file " << f;
        for (size_t k = 0; k < count; ++k, ++at) {
            double x = 0, y = 0, z = 0;
            ASSERT_TRUE(back >> x >> y >> z);
            EXPECT_NEAR(x, want[at][0], 5e-5) << "file " << f << " line " << k;
            EXPECT_NEAR(y, want[at][1], 5e-5) << "file " << f << " line " << k;
            EXPECT_NEAR(z, want[at][2], 5e-4) << "file " << f << " line " << k;
        }
    }
}

// Centres, ground points and crossings a hair below zero, where four decimals (three for
// the height) print zero: no line holds "-0.0000" or "-0.000", as Python reads the fields.
TEST_F(SectionRandomText, ValuesThatPrintAsZeroAreWrittenWithoutASign) {
    testsupport::NearPrintedZero z(9404);
    const int32_t cases = testsupport::RandomCaseCount(20);
    std::vector<std::string> texts(1);  // each file kind, the cases one after another
    for (int32_t c = 0; c < cases; ++c) {
        g_longCrossingCount = 0;
        for (int32_t k = 1; k <= 2; ++k) {
            CrossSection& s = MakeSection(k, "NO.1", z.Four(), k == 2 ? 1e6 + z.Four() : z.Four(), z.Three());
            AddSide(s, true, z.Four(), -5, z.Three());
            AddSide(s, false, 5, z.Four(), z.Three());
            AddCrossing(z.Four(), 5, z.Three());
        }
        texts[0] += FormatSectionsAsRandomText(0, 1, 0);
    }
    EXPECT_EQ(testsupport::SignedZeroFields(texts, m_dir), std::vector<std::string>{});
}

// Sections cut from a plane TIN, the first and the last cut line wholly off it, one 1 cm
// past its side, one on it and one a hair inside it: every line of the text (centres, side points and crossings) lies on the
// plane, and no point stands where no ground was met (a cut line off the TIN holds 0 there).
TEST_F(SectionRandomText, CutLinesOffTheTinWriteNoPointOfTheirOwn) {
    const auto plane = [](double x, double y) { return 100 + 0.05 * x - 0.02 * y; };
    ForEachCutAcrossTheGridSide(plane, [&] {
        const std::string text = FormatSectionsAsRandomText(0, 1, 0);
        std::istringstream lines(text);
        std::string line;
        for (int k = 0; k < 5; ++k) std::getline(lines, line);
        int32_t count = 0;
        while (std::getline(lines, line)) {
            std::istringstream fields(line.substr(8));
            double x = NAN, y = NAN, z = NAN;
            ASSERT_TRUE(fields >> x >> y >> z) << line;
            ++count;
            // An estimated centre off the TIN takes the height at the stake on its side.
            EXPECT_NEAR(z, plane(x, std::clamp(y, 0.0, 100.0)), 0.0005 * 1.0001) << line;
            EXPECT_LT(y, 150) << line;
            EXPECT_GT(y, -150) << line;
        }
        EXPECT_GT(count, 4);
    });
}

TEST_F(SectionRandomText, UnwritableFileIsToldAndReturnsMinusOne) {
    MakeSection(1, "A", 0, 0, 1);
    EXPECT_EQ(WriteSectionsAsRandomText(m_dir / "no" / "x.RND", 0, 1, 0), -1);
    EXPECT_FALSE(RecordedMessages().empty());
}

// A write that fails half way (a full disk) keeps the file the user had there.
TEST_F(SectionRandomText, FailedWriteKeepsTheOldFile) {
    MakeSection(1, "A", 0, 0, 1);
    const std::filesystem::path file = m_dir / "kept.RND";
    ASSERT_TRUE(WriteFileBytes(file, "old contents\r\n"));
    {
        testsupport::FileSizeLimit full(16);
        EXPECT_EQ(WriteSectionsAsRandomText(file, 0, 1, 0), -1);
    }
    EXPECT_FALSE(RecordedMessages().empty());
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, bytes));
    EXPECT_EQ(bytes, "old contents\r\n");
}

}  // namespace

// Crossings read from a longitudinal file are placed on the route of the time (the file
// holds no places) to be checked against it later; they are not written as ground points
// at those places, which the file's route may not have run through.
TEST_F(SectionRandomText, CrossingsReadFromALongitudinalFileAreNotWrittenAtAnAssumedPlace) {
    AddStation("NO.0", 0, 1e6, 100, 1e6, 90, 1e6, 110);
    AddStation("NO.1", 20, 1e6 + 20, 100, 1e6 + 20, 90, 1e6 + 20, 110);
    MakeSection(1, "NO.0", 1e6, 100, 5);
    AddCrossing(1e6 + 5, 100, 8);  // made by the section calculation: written
    std::string text = Stars() + "    1\r\n    1\r\nE\r\nCROSS\r\n1\r\n";
    text += "K                 12.500       9.250       0.000   -1\r\nE\r\n";
    const std::filesystem::path doc = m_dir / "route.ALG";
    ASSERT_TRUE(WriteFileBytes(m_dir / "route.JDN", text));
    ASSERT_EQ(ReadJdnFile(doc), 0);
    ASSERT_EQ(g_longCrossingCount, 1);
    // On the chord between the stations, where the long section checks it.
    EXPECT_NEAR(g_longCrossings[1].x, 1e6 + 12.5, 1e-9);
    EXPECT_NEAR(g_longCrossings[1].y, 100, 1e-9);
    EXPECT_EQ(LongCrossingLine().size(), 1u);
    const std::string out = FormatSectionsAsRandomText(0, 1, 0);
    EXPECT_EQ(out.find("9.250"), std::string::npos) << out;
    EXPECT_NE(out.find("5.000"), std::string::npos) << out;
}

namespace {

// Sections of a file whose distances meet no station have no place on the plan: they are
// left out rather than written as survey points at (0, 0); those at a station keep theirs.
// Python's csv and float read the written file back.
TEST_F(SectionRandomText, SectionsWithoutAPlaceOnThePlanAreNotWrittenAtTheOrigin) {
    AddStation("NO.0", 0, 1e6, 100, 1e6, 90, 1e6, 110);
    AddStation("NO.1", 20, 1e6 + 20, 100, 1e6 + 20, 90, 1e6 + 20, 110);
    for (const sectiontest::SectionPlaceCase& c : sectiontest::SectionPlaceCases()) {
        SCOPED_TRACE(c.distance);
        std::string text = Stars();
        text += std::string("  1NO.X        ") + c.distance + "       5.000       0.000  0\r\n";
        text += "    -2.000     4.500\r\n     3.000     5.500\r\nE\r\n";
        const std::filesystem::path doc = m_dir / "route.ALG";
        ASSERT_TRUE(WriteFileBytes(m_dir / "route.ODN", text));
        ASSERT_EQ(ReadOdnFile(doc), 0);
        const std::filesystem::path file = m_dir / "sections.RND";
        ASSERT_EQ(WriteSectionsAsRandomText(file, 0, 1, 0), 0);
        const std::string rows = testsupport::RndRowsByPython(file);
        if (c.x != nullptr) {
            const std::string x = std::string(c.x) + ".0000 ";
            EXPECT_EQ(rows, x + "100.0000 5.000\n" + x + "98.0000 4.500\n" + x + "103.0000 5.500\n") << text;
        } else {
            EXPECT_EQ(rows, "") << text;
        }
    }
}

}  // namespace

// An L-shaped outline near 1e6 whose corners are measured twice: a twin at the same place or
// up to a micrometre along the side (shorter than the inside test's tolerance). The closed
// form of the L: a point inside it or on its sides is written with the inside option, one in
// its notch (inside the outline's box) or a tenth of a millimetre beyond a side is not.
TEST_F(SectionRandomText, InsideOnlyHoldsForOutlinesWithTwinCorners) {
    std::mt19937_64 rng(2026121608);
    const int32_t count = testsupport::RandomCaseCount(8);
    for (int32_t round = 0; round < count; ++round) {
        InitDataModel();
        CreateSectionBlocks();
        const double ox = (rng() % 2 ? 1 : -1) * (999000.0 + static_cast<double>(rng() % 16000) / 8);
        const double oy = (rng() % 2 ? 1 : -1) * (1000000.0 + static_cast<double>(rng() % 16000) / 8);
        const double a = 40 + static_cast<double>(rng() % 480) / 8;
        const double corners[6][2] = {{0, 0}, {0, 2 * a}, {a, 2 * a}, {a, a}, {2 * a, a}, {2 * a, 0}};
        const double twinHairs[] = {0, 1e-12, 1e-9, 1e-7, 9e-7};
        g_outline.Reset();
        int32_t twins = 0;
        for (int k = 0; k < 6; ++k) {
            const double x = ox + corners[k][0], y = oy + corners[k][1];
            g_outline.Append(AddPoint(x, y, 0));
            if (rng() % 3 == 0 || (k == 5 && twins == 0)) {
                const double h = twinHairs[rng() % std::size(twinHairs)];
                const double* next = corners[(k + 1) % 6];
                const double ux = next[0] > corners[k][0] ? 1 : next[0] < corners[k][0] ? -1 : 0;
                const double uy = next[1] > corners[k][1] ? 1 : next[1] < corners[k][1] ? -1 : 0;
                g_outline.Append(AddPoint(x + h * ux, y + h * uy, 0));
                ++twins;
            }
        }
        g_outline.Close();
        SCOPED_TRACE(testing::Message() << "L at " << ox << ", " << oy << " of " << a << " with " << twins << " twins");
        auto inside = [a](double x, double y) { return x >= 0 && y >= 0 && x <= 2 * a && y <= 2 * a && (x <= a || y <= a); };
        CrossSection& s = MakeSection(1, "C", ox + a / 2, oy + a / 2, 0.5);
        std::vector<int> want;
        int height = 0;
        auto add = [&](double x, double y, bool passes) {
            ++height;
            AddSide(s, height % 2 == 0, ox + x, oy + y, height);
            if (passes) want.push_back(height);
        };
        for (int k = 0; k < 40; ++k) {
            const double x = (static_cast<double>(rng() % static_cast<uint64_t>(16 * a)) + 0.5) / 8;
            const double y = (static_cast<double>(rng() % static_cast<uint64_t>(16 * a)) + 0.5) / 8;
            add(x, y, inside(x, y));
        }
        // On the notch's two sides, and a tenth of a millimetre into the notch beyond them.
        for (int k = 0; k < 6; ++k) {
            const double t = a + static_cast<double>(rng() % static_cast<uint64_t>(8 * a)) / 8;
            add(a, t, true);
            add(t, a, true);
            add(a + 1e-4, t, t == a);
            add(t, a + 1e-4, t == a);
        }
        std::vector<int> got;
        std::istringstream lines(FormatSectionsAsRandomText(0, 0, 1));
        int row = 0;
        for (std::string line; std::getline(lines, line);) {
            if (++row <= 6) continue;  // the header and the centre
            got.push_back(static_cast<int>(std::lround(std::stod(line.substr(40, 12)))));
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}
