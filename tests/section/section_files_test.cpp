// The section files: fixed-column .ODN and .JDN, comma-separated .QDN.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iomanip>
#include <map>

#include "../support/bad_number_fields.h"
#include "../support/file_size_limit.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/text_io.h"
#include "section/section_files.h"
#include "section_test_support.h"
#include "../support/iconv_read.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"

namespace {

using sectiontest::SectionFixture;

class SectionFiles : public SectionFixture {
protected:
    // Section k with its header; points are added with the helpers below.
    static CrossSection& MakeSection(int32_t k, const char* name, double distance, double height) {
        EXPECT_TRUE(EnsureCrossSectionRoom(k, 10, 300));
        CrossSection& s = *GetCrossSection(k);
        s = CrossSection{};
        s.number = k;
        CopySectionName(s.name, kSectionNameBytes, name);
        s.distance = distance;
        s.height = height;
        s.points.resize(1);
        g_crossSectionCount = std::max(g_crossSectionCount, k);
        g_hasSections = 1;
        return s;
    }
    static void AddLeft(CrossSection& s, double offset, double height, const char* name = nullptr) {
        ++s.leftCount;
        if (static_cast<int32_t>(s.points.size()) <= s.leftCount) s.points.resize(s.leftCount + 1, SectionPoint{});
        SectionPoint& p = s.points[s.leftCount];
        p.leftOffset = offset, p.leftHeight = height;
        p.leftNamed = name != nullptr;
        CopySectionName(p.leftName, kSectionNameBytes, name ? name : "");
    }
    static void AddRight(CrossSection& s, double offset, double height, const char* name = nullptr) {
        ++s.rightCount;
        if (static_cast<int32_t>(s.points.size()) <= s.rightCount) s.points.resize(s.rightCount + 1, SectionPoint{});
        SectionPoint& p = s.points[s.rightCount];
        p.rightOffset = offset, p.rightHeight = height;
        p.rightNamed = name != nullptr;
        CopySectionName(p.rightName, kSectionNameBytes, name ? name : "");
    }
    std::filesystem::path Doc() const { return m_dir / "road.ALG"; }
    std::string Bytes(const char* extension) const {
        std::string b;
        EXPECT_TRUE(ReadFileBytes(WithExtension(Doc(), extension), b));
        return b;
    }
    void WriteText(const char* extension, const std::string& text) const {
        ASSERT_TRUE(WriteFileBytes(WithExtension(Doc(), extension), text));
    }
    static std::string Stars() {
        std::string s;
        for (int i = 0; i < 5; ++i) s += "********************\r\n";
        return s;
    }
};

TEST_F(SectionFiles, OdnGoldenLinesAndByteForByteRoundTrip) {
    AddCrossStation("NO.1", 20, 100, 0, 30, 30);
    CrossSection& s = MakeSection(1, "NO.1", 20, 10.5);
    AddLeft(s, -5, 10.25, "P1");
    AddLeft(s, -0.0004, 10.5);  // on the centre line: not written
    AddRight(s, 3, 10.125);
    // A right point stored with a negative offset goes out as it is and comes back left.
    AddRight(s, -7, 9.5);
    ASSERT_EQ(WriteOdnJdnFiles(Doc(), 1), 0);
    EXPECT_FALSE(std::filesystem::exists(WithExtension(Doc(), ".JDN")));
    const std::string want = Stars() +
                             "  1NO.1              20.000      10.500       0.000  0\r\n"
                             "    -5.000    10.250 P1\r\n"
                             "     3.000    10.125\r\n"
                             "    -7.000     9.500\r\n"
                             "E\r\n";
    EXPECT_EQ(Bytes(".ODN"), want);

    ASSERT_EQ(ReadOdnFile(Doc()), 0);
    ASSERT_EQ(g_crossSectionCount, 1);
    const CrossSection& r = *GetCrossSection(1);
    EXPECT_EQ(r.leftCount, 2);
    EXPECT_EQ(r.rightCount, 1);
    EXPECT_STREQ(r.points[1].leftName, "P1");
    EXPECT_EQ(r.points[1].leftNamed, 1);
    EXPECT_EQ(r.points[2].leftNamed, 0);
    EXPECT_DOUBLE_EQ(r.points[2].leftOffset, -7);
    // Placed on the plan through the station: left toward y - 30.
    EXPECT_DOUBLE_EQ(r.points[1].leftX, 100);
    EXPECT_DOUBLE_EQ(r.points[1].leftY, -5);
    EXPECT_DOUBLE_EQ(r.points[1].rightY, 3);
    EXPECT_EQ(g_sectionViewCount, 1);
    EXPECT_DOUBLE_EQ(g_stations[1].groundZ, 10.5);
    EXPECT_DOUBLE_EQ(g_pointZMin, 9.5);
    EXPECT_DOUBLE_EQ(g_pointZMax, 10.25);  // point heights only
    EXPECT_EQ(g_earthworkCurrentLoaded, 1);

    ASSERT_EQ(WriteOdnJdnFiles(Doc(), 1), 0);
    EXPECT_EQ(Bytes(".ODN"), want.substr(0, want.find("     3.000")) + "    -7.000     9.500\r\n     3.000    10.125\r\nE\r\n");
    ASSERT_EQ(ReadOdnFile(Doc()), 0);
    const std::string twice = Bytes(".ODN");
    ASSERT_EQ(WriteOdnJdnFiles(Doc(), 1), 0);
    EXPECT_EQ(Bytes(".ODN"), twice);
}

TEST_F(SectionFiles, OdnReaderFieldsAndStations) {
    // Stations 1..3; sections 1 and 2 are near station 3 and 2 within 0.01.
    AddCrossStation("A", 0, 0, 0, 10, 10);
    AddCrossStation("B", 50.005, 50, 0, 10, 10);
    AddCrossStation("C", 50.0, 60, 0, 10, 10);
    const std::string longName(40, 'N');
    WriteText(".ODN", "header 1\r\nh2\nh3\r\nh4\r\nh5\r\n"
                      "999LONGNAME-CUT" "      50.000" "      12.000" "       1.500" "  1\r\n"
                      "    -2.000    11.000 " + longName + "\r\n"
                      "    -1.0\r\n"  // short line: height 0
                      "E anything\r\n"
                      "  2NO.2        " "    1234.000" "       8.000\n"
                      "     4.000     7.000\r\n"
                      "E\r\n");
    ASSERT_EQ(ReadOdnFile(Doc()), 0);
    ASSERT_EQ(g_crossSectionCount, 2);
    const CrossSection& a = *GetCrossSection(1);
    EXPECT_EQ(a.number, 1);
    EXPECT_STREQ(a.name, "LONGNAME-CUT");
    EXPECT_DOUBLE_EQ(a.height2, 1.5);
    EXPECT_EQ(a.centreEstimated, 1);
    ASSERT_EQ(a.leftCount, 2);
    EXPECT_EQ(std::strlen(a.points[1].leftName), static_cast<size_t>(kSectionNameBytes - 1));
    EXPECT_DOUBLE_EQ(a.points[2].leftHeight, 0);
    // Two stations agree, neither of number 1: the higher number wins.
    EXPECT_DOUBLE_EQ(a.centreX, 60);
    const CrossSection& b = *GetCrossSection(2);
    EXPECT_STREQ(b.name, "NO.2");
    EXPECT_DOUBLE_EQ(b.singleDistance, 1234 - 50);
    EXPECT_EQ(b.centreEstimated, 0);
    // No station at its distance: centre and plan positions stay at 0.
    EXPECT_DOUBLE_EQ(b.centreX, 0);
    EXPECT_DOUBLE_EQ(b.points[1].rightX, 0);
    EXPECT_EQ(g_sectionViewCount, 1);

    // Five header lines only: no sections.
    WriteText(".ODN", Stars());
    ASSERT_EQ(ReadOdnFile(Doc()), 0);
    EXPECT_EQ(g_crossSectionCount, 0);
    EXPECT_EQ(g_hasSections, 0);
}

// Files from elsewhere may hold centre points, written with either sign of zero and
// anywhere among the right side's points: each stays at the centre, at the start of the
// right side in file order, and the side's other points keep their order behind them.
TEST_F(SectionFiles, OdnCentrePointsOfEitherSignStandAtTheCentre) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    std::mt19937 rng(98010);
    const int32_t count = testsupport::RandomCaseCount(40);
    for (int32_t c = 0; c < count; ++c) {
        // Heights of three decimals: k / 1000 is the double the file's text reads back as.
        std::uniform_int_distribution<int> millimetres(-3000, 3000);
        const std::vector<sectiontest::DrawnOdnPoint> file =
            sectiontest::DrawOdnPointsWithCentres(rng, [&] { return millimetres(rng) / 1000.0; });
        std::string text = Stars() + "  1NO.1               0.000      10.500       0.000  0\r\n";
        text += sectiontest::OdnPointLines(file);
        text += "E\r\n";
        SCOPED_TRACE(text);
        WriteText(".ODN", text);
        ASSERT_EQ(ReadOdnFile(Doc()), 0);
        const CrossSection& r = *GetCrossSection(1);
        std::vector<std::pair<double, double>> wantLeft, wantRight, wantCentre, gotLeft, gotRight;
        for (const sectiontest::DrawnOdnPoint& w : file)
            (w.side < 0 ? wantLeft : w.side > 0 ? wantRight : wantCentre).push_back({w.offset, w.height});
        wantCentre.insert(wantCentre.end(), wantRight.begin(), wantRight.end());
        for (int32_t j = 1; j <= r.leftCount; ++j) gotLeft.push_back({r.points[j].leftOffset, r.points[j].leftHeight});
        for (int32_t j = 1; j <= r.rightCount; ++j) {
            gotRight.push_back({r.points[j].rightOffset, r.points[j].rightHeight});
            EXPECT_FALSE(std::signbit(r.points[j].rightOffset)) << "right point " << j;
        }
        EXPECT_EQ(gotLeft, wantLeft);
        ASSERT_EQ(gotRight, wantCentre);
    }
}

TEST_F(SectionFiles, OdnReadFailuresKeepTheSections) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    MakeSection(1, "KEEP", 0, 5);
    // No file.
    EXPECT_EQ(ReadOdnFile(m_dir / "none.ALG"), -1);
    EXPECT_EQ(g_crossSectionCount, 1);
    EXPECT_STREQ(GetCrossSection(1)->name, "KEEP");
    // No stations.
    WriteText(".ODN", Stars() + "  1X                  0.000       1.000       0.000  0\r\nE\r\n");
    g_stationCount = 0;
    EXPECT_EQ(ReadOdnFile(Doc()), -1);
    EXPECT_STREQ(GetCrossSection(1)->name, "KEEP");
    // Found without regard to case.
    g_stationCount = 1;
    std::filesystem::rename(WithExtension(Doc(), ".ODN"), WithExtension(Doc(), ".odn"));
    EXPECT_EQ(ReadOdnFile(Doc()), 0);
    EXPECT_STREQ(GetCrossSection(1)->name, "X");
    // Of the extension only: a base name in another case is another document's.
    std::filesystem::rename(WithExtension(Doc(), ".odn"), m_dir / "ROAD.ODN");
    MakeSection(1, "KEEP", 0, 5);
    EXPECT_EQ(ReadOdnFile(Doc()), -1);
    EXPECT_STREQ(GetCrossSection(1)->name, "KEEP");
}

// Forty bytes from /dev/urandom: no line end, control bytes 0x19, 0x15, 0x1c among them.
const std::string kRandomBytes(
    "\xa1\x55\xe0\x93\x45\x80\x19\x24\x8b\xb5\xb0\x15\x1c\x37\xc1\xd3\xb7\x3b\xc0\xcd"
    "\x5e\xc2\x20\xc7\x48\x5f\xc1\x47\xa9\xff\x7b\x7f\x5f\xc2\xc6\xaf\x41\x19\x82\xbd",
    40);

std::string Damaged(const std::filesystem::path& file, int line) { return sectiontest::DamagedMessage(file, line); }
std::string EndsEarly(const std::filesystem::path& file, int line) { return sectiontest::EndsEarlyMessage(file, line); }
std::string Empty(const std::filesystem::path& file) { return sectiontest::EmptyMessage(file); }

TEST_F(SectionFiles, DamagedOdnIsRefusedWithItsLineAndTheSectionsKept) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    const std::string section = "  1NO.1               0.000      10.500       0.000  0\r\n";  // line 6
    const std::string point = "    -5.000    10.250\r\n";                                       // line 7
    const std::filesystem::path file = WithExtension(Doc(), ".ODN");
    const sectiontest::RefusedFile cases[] = {
        {"empty", "", Empty(file)},
        {"three header lines", "***\r\n***\r\n***\r\n", EndsEarly(file, 4)},
        {"no end line after the last point", Stars() + section + point, EndsEarly(file, 8)},
        {"cut inside a point line", Stars() + section + "    -5.000    1", EndsEarly(file, 8)},
        {"no end line after the section line", Stars() + section, EndsEarly(file, 7)},
        {"random bytes", kRandomBytes, Damaged(file, 1)},
        {"random bytes after the header", Stars() + kRandomBytes, Damaged(file, 6)},
        {"a longitudinal file", Stars() + "    1\r\n    1\r\nNO.1              20.000      11.000       0.000\r\nE\r\n",
         Damaged(file, 6)},
        {"letters in an offset", Stars() + section + "    -5.0x0    10.250\r\nE\r\n", Damaged(file, 7)},
        {"letters in a height", Stars() + section + "    -5.000    1O.250\r\nE\r\n", Damaged(file, 7)},
        {"a NUL in a point name", Stars() + section + std::string("    -5.000    10.250 P\0Q\r\nE\r\n", 30),
         Damaged(file, 7)},
        {"letters in a distance", Stars() + "  1NO.1               0.0x0      10.500       0.000  0\r\nE\r\n",
         Damaged(file, 6)},
        {"a fraction as the flag", Stars() + "  1NO.1               0.000      10.500       0.000 .5\r\nE\r\n",
         Damaged(file, 6)},
        {"a distance beyond double", Stars() + "  1NO.1               1e999      10.500       0.000  0\r\nE\r\n",
         Damaged(file, 6)},
        {"a second section cut short", Stars() + section + point + "E\r\n" + section + point, EndsEarly(file, 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeSection(1, "KEEP", 0, 5);
        g_crossSectionCount = 1;
        g_pointZMin = 1, g_pointZMax = 2;
        WriteText(".ODN", c.bytes);
        ClearRecordedMessages();
        EXPECT_EQ(ReadOdnFile(Doc()), -2);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages().front().text, c.message);
        EXPECT_EQ(g_crossSectionCount, 1);
        EXPECT_STREQ(GetCrossSection(1)->name, "KEEP");
        EXPECT_EQ(g_pointZMin, 1);
        EXPECT_EQ(g_pointZMax, 2);
    }
    // Blank lines hold nothing, also after the last end line; the flag column may be blank.
    WriteText(".ODN", Stars() + section + "\r\n" + point + "E\r\n\r\n  \r\n"
                      "  2NO.2              20.000      11.000\r\nE\r\n\r\n");
    ClearRecordedMessages();
    ASSERT_EQ(ReadOdnFile(Doc()), 0);
    EXPECT_TRUE(RecordedMessages().empty());
    ASSERT_EQ(g_crossSectionCount, 2);
    EXPECT_EQ(GetCrossSection(1)->leftCount, 1);
    EXPECT_EQ(GetCrossSection(2)->leftCount + GetCrossSection(2)->rightCount, 0);
}

TEST_F(SectionFiles, DamagedJdnIsRefusedWithItsLineAndTheListKept) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    // Lines 1-9: header, one section line, its end line.
    const std::string head = Stars() + "    1\r\n    1\r\nS1                 0.000      10.000       0.000\r\nE\r\n";
    const std::string crossing = "K1                 5.500      10.750       0.000   -1\r\n";
    const std::filesystem::path file = WithExtension(Doc(), ".JDN");
    const sectiontest::RefusedFile cases[] = {
        {"empty", "", Empty(file)},
        {"random bytes", kRandomBytes, Damaged(file, 1)},
        {"no end line after the sections", Stars() + "    1\r\n    1\r\nS1                 0.000      10.000\r\n",
         EndsEarly(file, 9)},
        {"a section line of another layout", Stars() + "    1\r\n    1\r\n    -5.000    10.250 P1\r\nE\r\n",
         Damaged(file, 8)},
        // 10^8 crossings claimed in 74 bytes after the header.
        {"a count of 10^8", head + "CROSS\r\n100000000\r\n" + crossing, EndsEarly(file, 13)},
        {"a count beyond int64", head + "CROSS\r\n99999999999999999999999\r\n" + crossing, Damaged(file, 11)},
        {"the end line before the count is reached", head + "CROSS\r\n3\r\n" + crossing + "E\r\n", Damaged(file, 13)},
        {"more crossings than the count", head + "CROSS\r\n1\r\n" + crossing + crossing + "E\r\n", Damaged(file, 13)},
        {"no end line after the list", head + "CROSS\r\n1\r\n" + crossing, EndsEarly(file, 13)},
        {"no count", head + "CROSS\r\n", EndsEarly(file, 11)},
        {"a count that is no number", head + "CROSS\r\nabc\r\n" + crossing + "E\r\n", Damaged(file, 11)},
        {"a negative count", head + "CROSS\r\n-1\r\nE\r\n", Damaged(file, 11)},
        {"letters in a crossing", head + "CROSS\r\n1\r\nK1                 5.5x0      10.750       0.000   -1\r\nE\r\n",
         Damaged(file, 12)},
        {"a fraction as the station", head + "CROSS\r\n1\r\nK1                 5.500      10.750       0.000  1.5\r\nE\r\n",
         Damaged(file, 12)},
        {"random bytes in the list", head + "CROSS\r\n1\r\n" + kRandomBytes, Damaged(file, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(GrowLongCrossingBlock(5), 0);
        g_longCrossingCapacity = 5;
        g_longCrossings[1] = LongCrossing{1, 2, 3, 0, 0, 4, "OLD"};
        g_longCrossingCount = 1;
        WriteText(".JDN", c.bytes);
        ClearRecordedMessages();
        EXPECT_EQ(ReadJdnFile(Doc()), -2);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages().front().text, c.message);
        EXPECT_EQ(g_longCrossingCount, 1);
        EXPECT_EQ(g_longCrossingCapacity, 5);
        EXPECT_STREQ(g_longCrossings[1].name, "OLD");
    }
}

TEST_F(SectionFiles, SectionNumbersFrom1000AreWrittenAsZero) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    for (int32_t k = 1; k <= 1001; ++k) MakeSection(k, "S", k, 1);
    ASSERT_EQ(WriteOdnJdnFiles(Doc(), 1), 0);
    const std::string text = Bytes(".ODN");
    EXPECT_NE(text.find("\r\n999S "), std::string::npos);
    EXPECT_NE(text.find("\r\n  0S               1000.000"), std::string::npos);
    EXPECT_NE(text.find("\r\n  0S               1001.000"), std::string::npos);
}

TEST_F(SectionFiles, JdnWithCrossListRoundTrip) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    CrossSection& s = MakeSection(1, "CROSS1", 0, 10.5);
    s.height2 = 2.25;
    MakeSection(2, "NO.1", 20, 11);
    ASSERT_EQ(WriteOdnJdnFiles(Doc(), 2), 0);
    const std::string plain = Bytes(".JDN");
    EXPECT_EQ(plain, Stars() + "    1\r\n    1\r\n"
                               "CROSS1             0.000      10.500       2.250\r\n"
                               "NO.1              20.000      11.000       0.000\r\n"
                               "E\r\n");
    // No list written; a section named CROSS... is no list.
    ASSERT_EQ(ReadJdnFile(Doc()), 0);
    EXPECT_EQ(g_longCrossingCount, 0);

    ASSERT_EQ(GrowLongCrossingBlock(2), 0);
    g_longCrossings[1] = LongCrossing{5.5, 10.75, 0, 1, 2, -1, "K1"};
    g_longCrossings[2] = LongCrossing{12.25, 10.5, 0.5, 0, 0, 1, "TWELVECHARSX"};
    g_longCrossingCount = 2;
    ASSERT_EQ(WriteOdnJdnFiles(Doc(), 0), 0);
    const std::string with = Bytes(".JDN");
    EXPECT_EQ(with, plain + "CROSS\r\n2\r\n"
                            "K1                 5.500      10.750       0.000   -1\r\n"
                            "TWELVECHARSX      12.250      10.500       0.500    1\r\n"
                            "E\r\n");
    g_longCrossingCount = 0;
    ASSERT_EQ(ReadJdnFile(Doc()), 0);
    ASSERT_EQ(g_longCrossingCount, 2);
    // The name field is taken with its filling blanks.
    EXPECT_STREQ(g_longCrossings[1].name, "K1          ");
    EXPECT_EQ(g_longCrossings[1].station, -1);
    EXPECT_DOUBLE_EQ(g_longCrossings[2].height2, 0.5);
    ASSERT_EQ(WriteOdnJdnFiles(Doc(), 2), 0);
    std::string again = Bytes(".JDN");
    // The blanks read back are blanks written again.
    EXPECT_EQ(again, with);
}

// Heights, distances and places a hair below zero, where three (four in the .QDN) decimals
// print zero: every file holds "0.000", never "-0.000", as Python reads the fields.
TEST_F(SectionFiles, ValuesThatPrintAsZeroAreWrittenWithoutASign) {
    testsupport::NearPrintedZero z(9401);
    const int32_t cases = testsupport::RandomCaseCount(20);
    std::vector<std::string> texts(3);  // each file kind, the cases one after another
    for (int32_t c = 0; c < cases; ++c) {
        for (int32_t k = 1; k <= 3; ++k) {
            CrossSection& s = MakeSection(k, "NO.1", z.Three(), z.Three());
            s.height2 = z.Three();
            AddLeft(s, -1 - k, z.Three());
            AddRight(s, k, z.Three());
        }
        ASSERT_EQ(GrowLongCrossingBlock(2), 0);
        for (int32_t i = 1; i <= 2; ++i) g_longCrossings[i] = LongCrossing{z.Three(), z.Three(), z.Three(), 1, 2, -1, "K"};
        g_longCrossingCount = 2;
        ASSERT_TRUE(ResetSimpleSections());
        SectionProfile& p = g_profile;
        p.number = 1;
        std::snprintf(p.name, sizeof p.name, "NO.1");
        p.distance = z.Four(), p.height = z.Four(), p.height2 = z.Four(), p.x = z.Four(), p.y = z.Four();
        p.right.count = 2, p.left.count = -2;
        for (int32_t j = 1; j <= 2; ++j) {
            p.left.dist[j] = z.Four(), p.left.z[j] = z.Four(), p.left.x[j] = z.Four(), p.left.y[j] = z.Four();
            p.right.dist[j] = z.Four(), p.right.z[j] = z.Four(), p.right.x[j] = z.Four(), p.right.y[j] = z.Four();
        }
        ASSERT_TRUE(AppendSimpleSection());
        ASSERT_EQ(WriteQdnFile(Doc()), 0);
        const std::string now[] = {FormatOdnText(), FormatJdnText(), Bytes(".QDN")};
        for (size_t k = 0; k < texts.size(); ++k) texts[k] += now[k];
    }
    EXPECT_EQ(testsupport::SignedZeroFields(texts, m_dir), std::vector<std::string>{});
}

// Names longer than their twelve columns: other programs reading the files as CP932 find
// whole characters only, and every number stays in its columns.
TEST_F(SectionFiles, LongCp932NamesAreCutBetweenCharacters) {
    const struct {
        const char* name;  // UTF-8
        const char* field;  // the twelve columns, UTF-8
    } cases[] = {
        {"Aあいうえおか", "Aあいうえお "},   // the twelfth byte begins a character
        {"あいうえおか", "あいうえおか"},    // exactly twelve bytes
        {"あいうえおかき", "あいうえおか"},  // a whole character past them
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"},
        {"ｱｲｳｴｵｶｷｸｹｺｻｼｽ", "ｱｲｳｴｵｶｷｸｹｺｻｼ"},  // single-byte kana
    };
    const int32_t n = static_cast<int32_t>(std::size(cases));
    ASSERT_EQ(GrowLongCrossingBlock(n), 0);
    for (int32_t k = 1; k <= n; ++k) {
        const std::string name = Utf8ToCp932(cases[k - 1].name);
        MakeSection(k, name.c_str(), 20, 10.5);
        g_longCrossings[k] = LongCrossing{5.5, 10.75, 0, 1, 2, -1, ""};
        std::snprintf(g_longCrossings[k].name, sizeof g_longCrossings[k].name, "%s", name.c_str());
    }
    g_longCrossingCount = n;
    ASSERT_EQ(WriteOdnJdnFiles(Doc(), 0), 0);
    std::string odn, jdn;
    ASSERT_TRUE(testsupport::IconvCp932ToUtf8(WithExtension(Doc(), ".ODN"), &odn));
    ASSERT_TRUE(testsupport::IconvCp932ToUtf8(WithExtension(Doc(), ".JDN"), &jdn));
    std::string sections, crossings;
    for (int32_t k = 1; k <= n; ++k) {
        const std::string field = cases[k - 1].field;
        EXPECT_NE(odn.find(FormatString("\r\n%3d", k) + field + "      20.000      10.500       0.000  0\r\n"),
                  std::string::npos)
            << cases[k - 1].name;
        sections += field + "      20.000      10.500       0.000\r\n";
        crossings += field + "       5.500      10.750       0.000   -1\r\n";
    }
    EXPECT_NE(jdn.find(sections + "E\r\nCROSS\r\n" + std::to_string(n) + "\r\n" + crossings + "E\r\n"),
              std::string::npos)
        << jdn;
}

TEST_F(SectionFiles, JdnReadsOnlyTheFirstListAndTrustsNoCount) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    const std::string head = Stars() + "    1\r\n    1\r\nS1                 0.000      10.000       0.000\r\nE\r\n";
    WriteText(".JDN", head + "CROSS\r\n1\r\nK1                 5.500      10.750       0.000   -1\r\nE\r\n"
                             "CROSS\r\n3\r\nX1 1 1 1\r\nX2\r\nX3\r\nE\r\n");
    ASSERT_EQ(ReadJdnFile(Doc()), 0);
    ASSERT_EQ(g_longCrossingCount, 1);
    EXPECT_DOUBLE_EQ(g_longCrossings[1].distance, 5.5);
    // A count far beyond the lines present: refused, the list read before kept.
    WriteText(".JDN", head + "CROSS\r\n2000000000\r\nK1                 5.500\r\n");
    ASSERT_EQ(ReadJdnFile(Doc()), -2);
    EXPECT_EQ(g_longCrossingCount, 1);
    EXPECT_DOUBLE_EQ(g_longCrossings[1].distance, 5.5);
    EXPECT_LE(g_longCrossingCapacity, 100);
    // No stations: the list is emptied, the file not read.
    g_stationCount = 0;
    EXPECT_EQ(ReadJdnFile(Doc()), -1);
    EXPECT_EQ(g_longCrossingCount, 0);
}

TEST_F(SectionFiles, QdnRoundTripThroughTheWorkFile) {
    ASSERT_TRUE(ResetSimpleSections());
    for (int32_t k = 1; k <= 2; ++k) {
        SectionProfile& p = g_profile;
        p.number = k;
        std::snprintf(p.name, sizeof p.name, "NO.%d", k);
        p.distance = 20.0 * (k - 1), p.height = 10.12345, p.height2 = 0, p.x = 100, p.y = 200.5;
        p.right.count = k + 1, p.left.count = -(k + 1);
        for (int32_t j = 1; j <= k + 1; ++j) {
            p.left.dist[j] = -j, p.left.z[j] = 10 + j * 0.25, p.left.x[j] = 1, p.left.y[j] = 2;
            p.right.dist[j] = j, p.right.z[j] = 9, p.right.x[j] = 3, p.right.y[j] = 4;
        }
        ASSERT_TRUE(AppendSimpleSection());
    }
    ASSERT_EQ(WriteQdnFile(Doc()), 0);
    const std::string once = Bytes(".QDN");
    EXPECT_EQ(once.substr(0, once.find("\r\n", once.find("\r\n") + 2) + 2),
              "1,-2,2,0.0000,10.1235,0.0000,100.0000,200.5000,NO.1,\r\n"
              "-1.0000,10.2500,1.0000,2.0000,1.0000,9.0000,3.0000,4.0000,\r\n");
    ASSERT_EQ(ReadQdnFile(Doc()), 2);
    ASSERT_EQ(WriteQdnFile(Doc()), 0);
    EXPECT_EQ(Bytes(".QDN"), once);
    // A count larger than its lines, an early E and blank lines between sections.
    WriteText(".QDN", "\r\n7,-9,9,1,2,3,4,5,X,\r\n1,2,3,4,5,6,7,8,\r\nE\r\n\r\n8,0,0,1,2,3,4,5,Y,\r\nE\r\n");
    ASSERT_EQ(ReadQdnFile(Doc()), 2);
    ASSERT_TRUE(ReadSimpleSection(1));
    EXPECT_EQ(g_profile.number, 7);
    EXPECT_EQ(g_profile.right.count, 1);
    EXPECT_DOUBLE_EQ(g_profile.right.y[1], 8);
}

// Names holding the separator or other specials, blanks only or empty: each reads back as
// written and is written again byte for byte.
TEST_F(SectionFiles, QdnNamesWithCommasReadBackWhole) {
    const char* names[] = {"A,B", ",", "NO.1,,2,", "   ", "", "a;b\t\"q\"'&<>"};
    ASSERT_TRUE(ResetSimpleSections());
    for (const char* name : names) {
        SectionProfile& p = g_profile;
        p = SectionProfile{};
        std::snprintf(p.name, sizeof p.name, "%s", name);
        p.distance = 20, p.height = 10.5, p.x = 100, p.y = 200;
        p.right.count = 1, p.left.count = -1;
        p.left.dist[1] = -1, p.right.dist[1] = 1;
        ASSERT_TRUE(AppendSimpleSection());
    }
    ASSERT_EQ(WriteQdnFile(Doc()), 0);
    const std::string once = Bytes(".QDN");
    ASSERT_EQ(ReadQdnFile(Doc()), static_cast<int32_t>(std::size(names)));
    for (int32_t k = 1; k <= static_cast<int32_t>(std::size(names)); ++k) {
        ASSERT_TRUE(ReadSimpleSection(k));
        EXPECT_STREQ(g_profile.name, names[k - 1]);
        EXPECT_DOUBLE_EQ(g_profile.y, 200);
        EXPECT_DOUBLE_EQ(g_profile.right.dist[1], 1);
    }
    ASSERT_EQ(WriteQdnFile(Doc()), 0);
    EXPECT_EQ(Bytes(".QDN"), once);
}

// Each number of a head line and of a point line in turn replaced by a field that is no
// number: the file is refused with its line and the simple sections read before stay.
TEST_F(SectionFiles, QdnFieldThatIsNoNumberRefusesTheFile) {
    const char* head[8] = {"1", "-2", "2", "0.0", "10.5", "0.0", "100.0", "200.5"};
    const char* point[8] = {"-1.0", "10.25", "1.0", "2.0", "1.0", "9.0", "3.0", "4.0"};
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        // A comma splits the field; an empty one reads 0, as the file has always been read.
        if (bad.find(',') != std::string::npos || bad.find_first_not_of(' ') == std::string::npos) continue;
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(std::to_string(k) + " [" + bad + "]");
            WriteText(".QDN", "1,-1,1,0,1,2,3,4,A,\r\n1,2,3,4,5,6,7,8,\r\nE\r\n");
            ASSERT_EQ(ReadQdnFile(Doc()), 1);
            std::string h, p;
            for (int i = 0; i < 8; ++i) h += (i == k ? bad : std::string(head[i])) + ",";
            for (int i = 0; i < 8; ++i) p += (i + 8 == k ? bad : std::string(point[i])) + ",";
            WriteText(".QDN", "1,-1,1,0,1,2,3,4,A,\r\n1,2,3,4,5,6,7,8,\r\nE\r\n" + h + "B,\r\n" + p + "\r\nE\r\n");
            ClearRecordedMessages();
            EXPECT_EQ(ReadQdnFile(Doc()), -1);
            EXPECT_EQ(g_simpleSectionCount, 1);
            ASSERT_TRUE(ReadSimpleSection(1));
            EXPECT_DOUBLE_EQ(g_profile.right.y[1], 8);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find(k < 8 ? ".QDN\n4 行目" : ".QDN\n5 行目"), std::string::npos) << RecordedMessages()[0].text;
        }
    }
}

// A simple-section file cut short inside a section, at each line of a written one: refused
// with the line where the rest was wanted, the sections read before kept. Cut at a line's
// end within the count; a section with all its lines but no end line, or one ended early
// by its E, is whole.
TEST_F(SectionFiles, QdnCutShortInsideASectionIsRefusedAndTheSectionsKept) {
    const std::string kept = "1,-1,1,0,1,2,3,4,A,\r\n1,2,3,4,5,6,7,8,\r\nE\r\n";
    const std::string lines[] = {"2,-3,3,20,1,2,3,4,B,\r\n", "-1,2,3,4,1,6,7,8,\r\n", "-2,2,3,4,2,6,7,8,\r\n",
                                 "-3,2,3,4,3,6,7,8,\r\n", "E\r\n"};
    for (int cut = 1; cut <= 5; ++cut) {
        SCOPED_TRACE(cut);
        WriteText(".QDN", kept);
        ASSERT_EQ(ReadQdnFile(Doc()), 1);
        std::string text;
        for (int i = 0; i < cut; ++i) text += lines[i];
        WriteText(".QDN", text);
        ClearRecordedMessages();
        if (cut >= 4) {
            EXPECT_EQ(ReadQdnFile(Doc()), 1);
            ASSERT_TRUE(ReadSimpleSection(1));
            EXPECT_EQ(g_profile.right.count, 3);
            EXPECT_TRUE(RecordedMessages().empty());
            continue;
        }
        EXPECT_EQ(ReadQdnFile(Doc()), -1);
        EXPECT_EQ(g_simpleSectionCount, 1);
        ASSERT_TRUE(ReadSimpleSection(1));
        EXPECT_DOUBLE_EQ(g_profile.right.y[1], 8);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text,
                  sectiontest::EndsEarlyMessage(WithExtension(Doc(), ".QDN"), cut + 1));
    }
    // Ended early by its E, and followed by another section: both whole.
    WriteText(".QDN", lines[0] + lines[1] + "E\r\n" + kept);
    EXPECT_EQ(ReadQdnFile(Doc()), 2);
}

// A simple-section file there that cannot be read: a folder of its name (in either case)
// or, but for root, whom permissions do not stop, a file it may not read. Told with its
// name, the sections held before kept; before, it read as no file, without a word.
TEST_F(SectionFiles, QdnThatCannotBeReadIsToldAndTheSectionsKept) {
    const std::string kept = "1,-1,1,0,1,2,3,4,A,\r\n1,2,3,4,5,6,7,8,\r\nE\r\n";
    struct Case {
        const char* what;
        const char* name;
        bool folder;
    };
    for (const Case& c : {Case{"folder", "road.QDN", true}, Case{"folder, small letters", "road.qdn", true},
                          Case{"no permission", "road.QDN", false}}) {
        SCOPED_TRACE(c.what);
        if (!c.folder && ::geteuid() == 0) continue;
        WriteText(".QDN", kept);
        ASSERT_EQ(ReadQdnFile(Doc()), 1);
        const std::filesystem::path unread = m_dir / c.name;
        std::filesystem::remove(WithExtension(Doc(), ".QDN"));
        if (c.folder) {
            std::filesystem::create_directory(unread);
        } else {
            WriteText(".QDN", kept);
            std::filesystem::permissions(unread, std::filesystem::perms::none);
        }
        ClearRecordedMessages();
        EXPECT_EQ(ReadQdnFile(Doc()), -1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "ファイルが開けません。\n" + unread.string());
        EXPECT_EQ(g_simpleSectionCount, 1);
        ASSERT_TRUE(ReadSimpleSection(1));
        EXPECT_DOUBLE_EQ(g_profile.right.y[1], 8);
        std::filesystem::permissions(unread, std::filesystem::perms::owner_all);
        std::filesystem::remove(unread);
    }
}

// A cross-section or longitudinal file there that cannot be opened: a folder of its name
// (in capitals or small letters) or, but for root, a file it may not read. Told with its
// name, the sections and crossings held kept; before, it read as no file, without a word.
// One that is not there at all stays unspoken.
TEST_F(SectionFiles, OdnAndJdnThatCannotBeReadAreToldAndTheirDataKept) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    enum Way { kFolder, kFolderSmallLetters, kNoPermission, kAbsent };
    for (const bool odn : {true, false}) {
        for (const Way way : {kFolder, kFolderSmallLetters, kNoPermission, kAbsent}) {
            SCOPED_TRACE(testing::Message() << (odn ? ".ODN" : ".JDN") << " way " << way);
            if (way == kNoPermission && ::geteuid() == 0) continue;
            MakeSection(1, "KEEP", 0, 5);
            ASSERT_EQ(GrowLongCrossingBlock(5), 0);
            g_longCrossings[1] = LongCrossing{1, 2, 3, 0, 0, 4, "OLD"};
            g_longCrossingCount = 1;
            const std::filesystem::path unread = way == kFolderSmallLetters
                                                     ? m_dir / (odn ? "road.odn" : "road.jdn")
                                                     : WithExtension(Doc(), odn ? ".ODN" : ".JDN");
            if (way == kFolder || way == kFolderSmallLetters) {
                std::filesystem::create_directory(unread);
            } else if (way == kNoPermission) {
                WriteText(
                    odn ? ".ODN" : ".JDN",
                    odn ? Stars() +
                              "  1X                  0.000       1.000       0.000  0\r\nE\r\n"
                        : Stars() + "    1\r\n    1\r\nE\r\n");
                std::filesystem::permissions(unread, std::filesystem::perms::none);
            }
            ClearRecordedMessages();
            const int32_t read = odn ? ReadOdnFile(Doc()) : ReadJdnFile(Doc());
            if (way == kAbsent) {
                EXPECT_EQ(read, -1);
                EXPECT_TRUE(RecordedMessages().empty());
            } else {
                EXPECT_EQ(read, -2);
                EXPECT_EQ(RecordedMessages().size(), 1u);
                if (!RecordedMessages().empty()) {
                    EXPECT_EQ(RecordedMessages()[0].text, "ファイルが開けません。\n" + unread.string());
                }
            }
            EXPECT_EQ(g_crossSectionCount, 1);
            EXPECT_STREQ(GetCrossSection(1)->name, "KEEP");
            // No .JDN beside the route empties the list: its crossings are the route's before.
            EXPECT_EQ(g_longCrossingCount, !odn && way == kAbsent ? 0 : 1);
            EXPECT_STREQ(g_longCrossings[1].name, "OLD");
            std::error_code ec;
            std::filesystem::permissions(unread, std::filesystem::perms::owner_all, ec);
            std::filesystem::remove_all(unread);
        }
    }
}

// A longitudinal file whose list finds no room: told, the list held before kept. Before,
// it read as done with the list emptied.
TEST_F(SectionFiles, JdnListWithoutRoomIsToldAndTheListKept) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    WriteText(".JDN",
              Stars() +
                  "    1\r\n    1\r\nS1                 0.000      10.000       0.000\r\nE\r\n"
                  "CROSS\r\n1\r\nK1                 5.500      10.750       0.000   -1\r\nE\r\n");
    ASSERT_EQ(GrowLongCrossingBlock(5), 0);
    g_longCrossingCapacity = 5;
    g_longCrossings[1] = LongCrossing{1, 2, 3, 0, 0, 4, "OLD"};
    g_longCrossingCount = 1;
    ClearRecordedMessages();
    InjectAllocationFailures(0);
    EXPECT_EQ(ReadJdnFile(Doc()), -2);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "メモリ不足で実行できません。");
    EXPECT_EQ(g_longCrossingCount, 1);
    EXPECT_EQ(g_longCrossingCapacity, 5);
    EXPECT_STREQ(g_longCrossings[1].name, "OLD");
}

// A written simple-section file cut after each of its bytes: refused with its name and the
// sections read before kept, or read as it was written, every value to its last decimal,
// never a number cut short or a field lost to 0. The values hold every decimal the file
// keeps, near 1e6 and -1e6, zero of both signs; the names fill their field, a double-byte
// character last.
TEST_F(SectionFiles, QdnCutAtAnyByteIsRefusedOrReadAsWritten) {
    const std::filesystem::path qdn = WithExtension(Doc(), ".QDN");
    // Written without the replacing file's care: a few hundred files take a few hundred
    // syncs otherwise.
    const auto put = [&](std::string_view bytes) {
        std::FILE* f = std::fopen(qdn.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(std::fclose(f), 0);
    };
    const std::string kept = "1,-1,1,0,1,2,3,4,A,\r\n1,2,3,4,5,6,7,8,\r\nE\r\n";
    ASSERT_TRUE(ResetSimpleSections());
    const std::string names[] = {Utf8ToCp932("Aあいうえおかきくけ"), "NO.1,,2"};
    for (int32_t k = 1; k <= 2; ++k) {
        SectionProfile& p = g_profile;
        p = SectionProfile{};
        p.number = k;
        std::snprintf(p.name, sizeof p.name, "%s", names[k - 1].c_str());
        p.distance = 999999.9999 * k, p.height = -0.0, p.height2 = -12.0001, p.x = -999999.9999,
        p.y = 999998.0001;
        p.right.count = k, p.left.count = -k;
        for (int32_t j = 1; j <= k; ++j) {
            p.left.dist[j] = -0.0001 * j, p.left.z[j] = -999.9999, p.left.x[j] = 999999.1234,
            p.left.y[j] = -999999.8765;
            p.right.dist[j] = 123.4567, p.right.z[j] = 0.0, p.right.x[j] = -0.0001,
            p.right.y[j] = -999997.5432;
        }
        ASSERT_TRUE(AppendSimpleSection());
    }
    ASSERT_EQ(WriteQdnFile(Doc()), 0);
    const std::string whole = Bytes(".QDN");
    ASSERT_EQ(whole.substr(0, whole.find('\r')),
              "1,-1,1,999999.9999,0.0000,-12.0001,-999999.9999,999998.0001," + names[0] + ",");
    put(kept);
    ASSERT_EQ(ReadQdnFile(Doc()), 1);
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(testing::Message()
                     << "cut after byte " << cut << ": ..."
                     << whole.substr(cut > 12 ? cut - 12 : 0, std::min<size_t>(cut, 12)));
        put(std::string_view(whole).substr(0, cut));
        ClearRecordedMessages();
        const int32_t read = ReadQdnFile(Doc());
        if (read < 0) {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find(qdn.string()), std::string::npos);
            EXPECT_EQ(g_simpleSectionCount, 1);
            ASSERT_TRUE(ReadSimpleSection(1));
            EXPECT_DOUBLE_EQ(g_profile.right.y[1], 8);
            continue;
        }
        EXPECT_TRUE(RecordedMessages().empty());
        ASSERT_EQ(WriteQdnFile(m_dir / "again.ALG"), 0);
        std::string again;
        ASSERT_TRUE(ReadFileBytes(m_dir / "again.QDN", again));
        // Whole sections, as the file held them.
        EXPECT_EQ(again, whole.substr(0, again.size()));
        put(kept);
        ASSERT_EQ(ReadQdnFile(Doc()), 1);
    }
}

// Numbers at the edges of their columns and a hair beside them: a file that is written
// reads back with every value to its last decimal; one that its columns cannot hold is
// refused with a message, nothing written and the sections kept.
TEST_F(SectionFiles, NumbersWiderThanTheirColumnsAreRefusedAndTheRestReadBack) {
    struct Case {
        double distance, height, leftOffset, leftHeight, rightOffset, rightHeight;
        bool fits;
    };
    const Case cases[] = {
        {20, 10, -5, 10, 3, 10, true},
        {99999999.999, -9999999.999, -99999.999, -99999.999, 999999.999, 999999.999, true},
        {99999999.9994999, 10, -99999.9994999, 10, 999999.9994999, 10, true},
        {1e6 + 0.0005, 1e6, -1e3, 1e5 - 0.001, 1e5, -1e4, true},
        {20, 10, -99999.9995, 10, 3, 10, false},
        {20, 10, -100000, 10, 3, 10, false},
        {20, 10, -123456.789, 10, 3, 10, false},
        {20, 10, -5, 10, 999999.9995, 10, false},
        {20, 10, -5, 10, 1e6, 10, false},
        {20, 10, -5, -99999.9995, 3, 10, false},
        {20, 10, -5, 10, 3, 1e6, false},
        {99999999.9995, 10, -5, 10, 3, 10, false},
        {1e8, 10, -5, 10, 3, 10, false},
        {20, -1e11, -5, 10, 3, 10, false},
        {20, 10, -5, 10, 3, std::nan(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.distance << " " << c.height << " " << c.leftOffset
                                        << " " << c.leftHeight << " " << c.rightOffset << " " << c.rightHeight);
        std::filesystem::remove(WithExtension(Doc(), ".ODN"));
        ClearRecordedMessages();
        CrossSection& s = MakeSection(1, "NO.1", c.distance, c.height);
        AddLeft(s, c.leftOffset, c.leftHeight);
        AddRight(s, c.rightOffset, c.rightHeight);
        if (!c.fits) {
            EXPECT_EQ(WriteOdnJdnFiles(Doc(), 1), -1);
            EXPECT_EQ(RecordedMessages().size(), 1u);
            EXPECT_FALSE(std::filesystem::exists(WithExtension(Doc(), ".ODN")));
            EXPECT_EQ(GetCrossSection(1)->points[1].leftOffset, c.leftOffset);
            continue;
        }
        ASSERT_EQ(WriteOdnJdnFiles(Doc(), 1), 0);
        EXPECT_TRUE(RecordedMessages().empty());
        g_stationCount = 0;
        AddCrossStation("NO.1", c.distance, 0, 0, 10, 10);
        ASSERT_EQ(ReadOdnFile(Doc()), 0) << Bytes(".ODN");
        const CrossSection& r = *GetCrossSection(1);
        ASSERT_EQ(r.leftCount, 1);
        ASSERT_EQ(r.rightCount, 1);
        const double half = 0.0005 + 1e-9 * std::fabs(c.distance);
        EXPECT_NEAR(r.distance, c.distance, half);
        EXPECT_NEAR(r.height, c.height, 0.0005 + 1e-9 * std::fabs(c.height));
        EXPECT_NEAR(r.points[1].leftOffset, c.leftOffset, 0.0005 + 1e-9 * std::fabs(c.leftOffset));
        EXPECT_NEAR(r.points[1].leftHeight, c.leftHeight, 0.0005 + 1e-9 * std::fabs(c.leftHeight));
        EXPECT_NEAR(r.points[1].rightOffset, c.rightOffset, 0.0005 + 1e-9 * std::fabs(c.rightOffset));
        EXPECT_NEAR(r.points[1].rightHeight, c.rightHeight, 0.0005 + 1e-9 * std::fabs(c.rightHeight));
    }
}

// The .ODN and .JDN of one save when the .JDN cannot be written (a folder of its name, or
// a disk that fills at the .JDN, made the longer by its crossings): told, both as they
// were. Before, the new .ODN stood beside the old .JDN as its current ground.
TEST_F(SectionFiles, OdnAndJdnAreBothReplacedOrNeither) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    MakeSection(1, "NO.1", 0, 10.5);
    constexpr int32_t kCrossings = 40;
    ASSERT_EQ(GrowLongCrossingBlock(kCrossings), 0);
    for (int32_t i = 1; i <= kCrossings; ++i) g_longCrossings[i] = LongCrossing{0.5 * i, 10, 0, 0, 0, 1, "K"};
    g_longCrossingCount = kCrossings;
    const size_t odnSize = FormatOdnText().size();
    ASSERT_GT(FormatJdnText().size(), odnSize + 2);
    const std::filesystem::path odn = WithExtension(Doc(), ".ODN"), jdn = WithExtension(Doc(), ".JDN");
    const std::string old = "old contents\r\n";
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "full disk");
        std::filesystem::remove_all(jdn);
        WriteText(".ODN", old);
        if (folder)
            std::filesystem::create_directory(jdn);
        else
            WriteText(".JDN", old);
        g_earthworkCurrentPath = "before";
        ClearRecordedMessages();
        {
            std::optional<testsupport::FileSizeLimit> full;
            if (!folder) full.emplace(odnSize + 1);
            EXPECT_EQ(WriteOdnJdnFiles(Doc(), 0), -1);
        }
        EXPECT_EQ(Bytes(".ODN"), old);
        if (!folder) {
            EXPECT_EQ(Bytes(".JDN"), old);
        }
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "ファイル書き込みができません。\n" + jdn.string());
        EXPECT_EQ(g_earthworkCurrentPath, "before");
        EXPECT_TRUE(testsupport::TemporariesLeftIn(m_dir).empty());
    }
    std::filesystem::remove_all(jdn);
    ASSERT_EQ(WriteOdnJdnFiles(Doc(), 0), 0);
    EXPECT_EQ(Bytes(".ODN"), FormatOdnText());
    EXPECT_EQ(Bytes(".JDN"), FormatJdnText());
    EXPECT_EQ(g_earthworkCurrentPath, odn.string());
}

TEST_F(SectionFiles, WriteFailuresAreToldAndReturnMinusOne) {
    AddCrossStation("A", 0, 0, 0, 10, 10);
    MakeSection(1, "S", 0, 1);
    const std::filesystem::path nowhere = m_dir / "missing" / "road.ALG";
    ClearRecordedMessages();
    EXPECT_EQ(WriteOdnJdnFiles(nowhere, 0), -1);
    EXPECT_FALSE(RecordedMessages().empty());
}

}  // namespace

#include "model/document.h"
#include "model/document_services.h"
#include "platform/file_dialog.h"
#include "route/alg_file.h"
#include "route/route_files_command.h"
#include "route/route_save_state.h"
#include "section/section_rut_source.h"

namespace {

TEST_F(SectionFiles, RouteDocumentAsksBeforeTheLongitudinalFile) {
    AddCrossStation("NO.1", 0, 0, 0, 10, 10);
    // Without sections: a cross-section file of its header lines, no question.
    ClearRecordedMessages();
    WriteRouteDocumentFiles(Doc());
    EXPECT_EQ(Bytes(".ODN"), Stars());
    EXPECT_FALSE(std::filesystem::exists(WithExtension(Doc(), ".JDN")));
    EXPECT_TRUE(RecordedMessages().empty());

    CrossSection& s = MakeSection(1, "NO.1", 0, 10);
    AddRight(s, 5, 11, "R1");
    for (int answer : {msg::kIdNo, msg::kIdYes}) {
        std::filesystem::remove(WithExtension(Doc(), ".JDN"));
        ClearRecordedMessages();
        QueueMessageAnswer(answer);
        WriteRouteDocumentFiles(Doc());
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_EQ(RecordedMessages().front().text,
                  "縦断データを出力しますか\n（縦断計画で現況を編集した場合は出力しないでください）");
        EXPECT_EQ(std::filesystem::exists(WithExtension(Doc(), ".JDN")), answer == msg::kIdYes);
    }
    // Opening the route document reads the sections back.
    ClearRouteSections();
    EXPECT_EQ(g_crossSectionCount, 0);
    EXPECT_EQ(g_hasSections, 0);
    ReadRouteDocumentFiles(Doc());
    ASSERT_EQ(g_crossSectionCount, 1);
    EXPECT_STREQ(GetCrossSection(1)->points[1].rightName, "R1");
}

// A cross-section file the route's opening could not read (told) stays through a save of
// the route without sections, for the user to mend; before, one of its header lines only
// took its place and the sections were lost. A save under another name, and one with
// sections, write theirs.
TEST_F(SectionFiles, RouteSaveWithoutSectionsLeavesTheFileItCouldNotRead) {
    AddCrossStation("NO.1", 0, 100, 200, 10, 10);
    CrossSection& s = MakeSection(1, "NO.1", 0, 10);
    AddRight(s, 5, 11, "R1");
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_TRUE(WriteRouteDocumentFiles(Doc()));
    const std::string damaged = Stars() + "  1NO.1 hand-edited\r\nE\r\n";
    WriteText(".ODN", damaged);
    ClearRouteSections();
    ClearRecordedMessages();
    ReadRouteDocumentFiles(Doc());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text,
              sectiontest::DamagedMessage(WithExtension(Doc(), ".ODN"), 6));
    ASSERT_EQ(g_crossSectionCount, 0);
    ASSERT_GE(g_stationCount, 1);
    g_stations[1].x += 0.5;
    ClearRecordedMessages();
    ASSERT_TRUE(WriteRouteDocumentFiles(Doc()));
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(Bytes(".ODN"), damaged);
    EXPECT_NE(Bytes(".RSN").find(FormatString("%15.5f", g_stations[1].x)), std::string::npos);
    const std::filesystem::path other = m_dir / "other.ALG";
    ASSERT_TRUE(WriteRouteDocumentFiles(other));
    std::string written;
    ASSERT_TRUE(ReadFileBytes(WithExtension(other, ".ODN"), written));
    EXPECT_EQ(written, Stars());
    MakeSection(1, "NO.1", 0, 10);
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_TRUE(WriteRouteDocumentFiles(Doc()));
    EXPECT_EQ(Bytes(".ODN"), FormatOdnText());
}

// A route saved over another route's files whose sections' files cannot be written (a
// folder where the .ODN or the .JDN goes, a disk that fills at the .JDN) or whose sections
// their columns cannot hold: told, every file of the other route as it was, the route's
// name and its unsaved mark kept. The question comes first, and not at all before a save
// that is refused anyway. Before, the new route files stood beside the old sections.
TEST_F(SectionFiles, RouteSaveWhoseSectionFilesFailLeavesEveryFileAsItWas) {
    const char* const question =
        "縦断データを出力しますか\n（縦断計画で現況を編集した場合は出力しないでください）";
    const char* const extensions[] = {".ALG", ".RSN", ".RUT", ".ODN", ".JDN"};
    struct Case {
        const char* what;
        const char* folderAt;  // "": none
        bool full, tooWide;
        int answer;
    };
    const Case cases[] = {
        {"the .JDN a folder", ".JDN", false, false, msg::kIdYes},
        {"the .ODN a folder", ".ODN", false, false, msg::kIdNo},
        {"the .ODN a folder, both asked for", ".ODN", false, false, msg::kIdYes},
        {"disk full at the .JDN", "", true, false, msg::kIdYes},
        {"a section wider than its columns", "", false, true, msg::kIdYes},
    };
    int32_t folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        CreateSectionBlocks();
        CPelmo_3DDoc doc;
        const std::filesystem::path dir = m_dir / std::to_string(++folder);
        std::filesystem::create_directories(dir);
        AddCrossStation("NO.1", 0, 100, 200, 10, 10);
        AddCrossStation("NO.2", 20, 100, 220, 10, 10);
        CrossSection& s = MakeSection(1, "NO.1", 0, 10);
        AddRight(s, 5, 11, "R1");
        MakeSection(2, "NO.2", 20, 10.5);
        constexpr int32_t kCrossings = 40;
        ASSERT_EQ(GrowLongCrossingBlock(kCrossings), 0);
        for (int32_t i = 1; i <= kCrossings; ++i)
            g_longCrossings[i] = LongCrossing{0.5 * i, 10, 0, 0, 0, 1, "K"};
        g_longCrossingCount = kCrossings;
        // The other route's files, then this route as it is to be saved over them.
        const std::filesystem::path other = dir / "other.ALG";
        QueueMessageAnswer(msg::kIdYes);
        ASSERT_TRUE(WriteRouteDocumentFiles(other));
        std::map<std::string, std::string> before;
        for (const char* ext : extensions) {
            ASSERT_TRUE(ReadFileBytes(WithExtension(other, ext), before[ext])) << ext;
        }
        g_routeDataName = "road";
        NoteRouteStored();
        g_stations[2].x += 0.5;
        GetCrossSection(2)->height = c.tooWide ? 1e9 : 12.25;
        ASSERT_TRUE(RouteUnsaved());
        const std::filesystem::path taken =
            *c.folderAt ? WithExtension(other, c.folderAt) : std::filesystem::path();
        if (!taken.empty()) {
            std::filesystem::remove(taken);
            std::filesystem::create_directories(taken / "held");
        }
        size_t limit = 0;
        if (c.full) {
            const RutSectionSource rut = CrossSectionRutSource();
            for (const RouteDocumentFile& f : FormatRouteDocument(other, &rut))
                limit = std::max(limit, f.text.size());
            limit = std::max(limit, FormatOdnText().size()) + 1;
            ASSERT_GT(FormatJdnText().size(), limit);
        }
        ClearRecordedMessages();
        QueueMessageAnswer(c.answer);
        QueueFileDialogAnswer(other.string());
        {
            std::optional<testsupport::FileSizeLimit> full;
            if (c.full) full.emplace(limit);
            EXPECT_FALSE(doc.SaveRouteDocument());
        }
        for (const char* ext : extensions) {
            if (WithExtension(other, ext) == taken) continue;
            std::string now;
            ASSERT_TRUE(ReadFileBytes(WithExtension(other, ext), now)) << ext;
            EXPECT_EQ(now, before[ext]) << ext;
        }
        EXPECT_EQ(g_routeDataName, "road");
        EXPECT_EQ(doc.RouteName(), "No_Name");
        EXPECT_TRUE(RouteUnsaved());
        EXPECT_TRUE(testsupport::TemporariesLeftIn(dir).empty());
        std::vector<std::string> texts;
        for (const RecordedMessage& m : RecordedMessages()) texts.push_back(m.text);
        if (c.tooWide) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find("横断 2"), std::string::npos) << texts[0];
            continue;
        }
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], question);
        const std::filesystem::path told = c.full ? WithExtension(other, ".JDN") : taken;
        EXPECT_EQ(texts[1], "ファイル書き込みができません。\n" + told.string());
    }
}

}  // namespace
