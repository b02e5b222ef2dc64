#include "../support/bad_number_fields.h"
#include "../support/command_output.h"
#include "model/outline_hole_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <tuple>

#include "../support/file_size_limit.h"
#include "../support/jacksboro_grid.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "hole_test_support.h"
#include "tin_cgal_support.h"
#include "tin_consistency_support.h"
#include "model/hole_commands.h"
#include "model/holes.h"
#include "model/outline_edit.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "model/ridge_valley.h"
#include "model/tin_calc_command.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"

using namespace holetest;
namespace fs = std::filesystem;

namespace {

class OutlineHoleFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
        SetLongLoopPollInterval(0);
        m_dir = fs::temp_directory_path() /
                ("nostrel_holefiles_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        SetLongLoopPollInterval(100);
        SetHoleKindChooser(nullptr);
        ClearRecordedMessages();
        ReleaseDataModel();
        fs::remove_all(m_dir);
    }
    fs::path File(const std::string& name) const { return m_dir / name; }
    fs::path m_dir;
};

std::string Bytes(const fs::path& path) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
    return bytes;
}

void Write(const fs::path& path, const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(path, bytes)); }

std::vector<int32_t> OutlineVertices() {
    std::vector<int32_t> v;
    for (int32_t k = 1; k <= g_outline.Count(); ++k) v.push_back(g_outline[k]);
    return v;
}

// Five points with awkward coordinates, the outline through four of them.
std::vector<int32_t> FivePoints() {
    const int32_t a = AddPoint(10.0, 20.0, 5.5), b = AddPoint(-35.1234, 1000.0, -2.0005),
                  c = AddPoint(1000.0, 1000.0, 0.0), d = AddPoint(987654.3216, 20.0, 123.456),
                  e = AddPoint(500.0, 500.0, 1.0);
    (void)e;
    return {a, b, c, d};
}

// The rings of a hole file as point numbers, each vertex matched to the point written so.
std::vector<std::vector<int32_t>> HoleFileRings(const fs::path& path) {
    std::map<std::string, int32_t> byLine;
    for (int32_t p = 1; p <= g_pointCount; ++p)
        byLine.emplace(FormatString("%.3f,%.3f,%.3f", g_points[p].x, g_points[p].y, g_points[p].z), p);
    std::vector<std::vector<int32_t>> rings(1);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_TRUE(f) << path;
    if (!f) return {};
    std::string line;
    while (ReadTextLine(f, line)) {
        if (line == "E") {
            rings.emplace_back();
            continue;
        }
        const auto it = byLine.find(line);
        EXPECT_NE(it, byLine.end()) << line;
        rings.back().push_back(it == byLine.end() ? 0 : it->second);
    }
    std::fclose(f);
    if (rings.back().empty()) rings.pop_back();
    return rings;
}

// The corners of a set of triangles' boundary: the ends of the lines only one of them has.
std::set<int32_t> BoundaryCorners(const std::set<Triangle>& triangles) {
    std::map<std::pair<int32_t, int32_t>, int32_t> uses;
    for (const Triangle& t : triangles)
        for (int k = 0; k < 3; ++k) ++uses[Edge(t[k], t[(k + 1) % 3])];
    std::set<int32_t> corners;
    for (const auto& [line, n] : uses)
        if (n == 1) corners.insert({line.first, line.second});
    return corners;
}

// A lattice TIN with a square ring of its points: the records with the ring's hole applied
// (`want`), and without any hole (`none`, the state left).
struct SquareHole {
    std::vector<int32_t> ring;
    std::vector<TinEdge> want, none;
};
SquareHole SquareHoleOnLattice() {
    const Lattice l = BuildLatticeTin(8, 10.0, 1.0, 5);
    SquareHole hole;
    hole.ring = l.Path({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    ApplyHolePolygon(kHoleContour, SetPickPolygon(hole.ring));
    ClearPicks();
    hole.want = RecordsCopy();
    ReleaseAllHoleMarks();
    hole.none = RecordsCopy();
    return hole;
}
}  // namespace

TEST_F(OutlineHoleFilesTest, OutlineWrittenReadAndWrittenAgainIsTheSame) {
    const std::vector<int32_t> ring = FivePoints();
    SetOutline(ring);
    ASSERT_TRUE(SaveOutlineFile(File("a.BN2")));
    // No closing copy, three decimals, CR LF.
    EXPECT_EQ(Bytes(File("a.BN2")),
              "10.000,20.000,5.500\r\n-35.123,1000.000,-2.001\r\n1000.000,1000.000,0.000\r\n"
              "987654.322,20.000,123.456\r\n");
    ClearOutline();
    ASSERT_TRUE(LoadOutlineFile(File("a.BN2")));
    EXPECT_EQ(g_pointCount, 5);
    EXPECT_EQ(OutlineVertices(), ring);
    EXPECT_TRUE(g_outline.IsClosed());
    for (int32_t p : ring) EXPECT_EQ(g_points[p].flags, kPointFlagOutline);
    ASSERT_TRUE(SaveOutlineFile(File("b.BN2")));
    EXPECT_EQ(Bytes(File("b.BN2")), Bytes(File("a.BN2")));

    // An empty outline gives an empty file.
    ClearOutline();
    ASSERT_TRUE(SaveOutlineFile(File("empty.BN2")));
    EXPECT_EQ(Bytes(File("empty.BN2")), "");
}

// Outline vertices a hair beside and on the values three decimals print as zero, also near
// 1e6: no number is written "-0.000", every other one as "%.3f" prints it. Witness: Python's
// float() of each field and its "%.3f" of each value given.
TEST_F(OutlineHoleFilesTest, RandomVerticesNearZeroPrintWithoutASignedZero) {
    std::mt19937_64 rng(93229);
    const int32_t count = testsupport::RandomCaseCount(10);
    std::vector<fs::path> files;
    std::vector<double> meant;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        std::vector<int32_t> ring;
        for (int k = 0; k < 4; ++k) {
            const double x = testsupport::DrawNearPrintedZero(rng), y = testsupport::DrawNearPrintedZero(rng),
                         z = testsupport::DrawNearPrintedZero(rng);
            ring.push_back(AddPoint(x, y, z));
            meant.insert(meant.end(), {x, y, z});
        }
        SetOutline(ring);
        files.push_back(File("near" + std::to_string(n) + ".BN2"));
        ASSERT_TRUE(SaveOutlineFile(files.back()));
    }
    testsupport::ExpectThreeDecimalNumbers(files, meant, m_dir);
}

TEST_F(OutlineHoleFilesTest, OutlineVertexMatchesAPointWithinAMillimetre) {
    const std::vector<int32_t> ring = FivePoints();
    WritePoints()[ring[2]].invalid = 1;
    WritePoints()[ring[2]].outside = 1;
    struct Case {
        const char* line;
        int32_t want;  // the point matched, or 0 for a new one
    };
    const Case cases[] = {
        {"10.001,20.000,9", ring[0]},          // 0.000999... m north
        {"10.0015,20.000,9", 0},               // 1.5 mm away: a new point
        {"10.000,20.0015,9", 0},
        {"1000.001,1000.000,9", ring[2]},      // also made valid and inside again
        {"10.0007,20.0007,9", ring[0]},        // 0.99 mm diagonally
        {"10.0008,20.0008,9", 0},              // 1.13 mm diagonally
        {"987654.3216,20,1", ring[3]},
        {"  500.0000,   500.0000,   1.0000", 5},  // .BN5 blanks
    };
    for (const Case& c : cases) {
        const int32_t before = g_pointCount;
        ClearOutline();
        Write(File("m.BN2"), std::string(c.line) + "\r\n");
        ASSERT_TRUE(LoadOutlineFile(File("m.BN2"))) << c.line;
        ASSERT_EQ(g_outline.Count(), 1) << c.line;
        const int32_t got = g_outline[1];
        if (c.want != 0) {
            EXPECT_EQ(got, c.want) << c.line;
            EXPECT_EQ(g_pointCount, before) << c.line;
            EXPECT_EQ(g_points[got].invalid, 0);
            EXPECT_EQ(g_points[got].outside, 0);
            EXPECT_NE(g_points[got].z, 9.0) << "the elevation stays";
        } else {
            EXPECT_EQ(got, before + 1) << c.line;
            EXPECT_EQ(g_pointCount, before + 1);
            const RandomPoint& p = g_points[got];
            EXPECT_EQ(p.z, 9.0);
            EXPECT_STREQ(p.name, "");
            EXPECT_EQ(p.invalid, 0);
            EXPECT_EQ(p.plotKind, 0);
            EXPECT_EQ(p.flags, kPointFlagOutline);
            EXPECT_EQ(g_points[got + 1].hidden, kEndMarker);
        }
        EXPECT_EQ(g_outline[2], g_outline[1]) << "closed";
    }
}

TEST_F(OutlineHoleFilesTest, TheIndexFindsTheFirstPointAsAScanInOrderWould) {
    // Many points in a few square millimetres, some at the same place, and one far away.
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> d(-0.004, 0.004);
    for (int i = 0; i < 3000; ++i) AddPoint(100.0 + d(rng), -50.0 + d(rng));
    for (int i = 0; i < 50; ++i) AddPoint(100.0, -50.0);
    AddPoint(1e300, 1e300);
    const PointMatchIndex index;
    for (int i = 0; i < 2000; ++i) {
        const double x = 100.0 + d(rng), y = -50.0 + d(rng);
        int32_t byDistance = 0, byBox = 0;
        for (int32_t p = 1; p <= g_pointCount && (!byDistance || !byBox); ++p) {
            const RandomPoint& q = g_points[p];
            if (!byDistance && std::sqrt((y - q.y) * (y - q.y) + (x - q.x) * (x - q.x)) <= 0.001) byDistance = p;
            if (!byBox && std::fabs(x - q.x) < 0.001 && std::fabs(y - q.y) < 0.001) byBox = p;
        }
        ASSERT_EQ(index.FindWithinDistance(x, y, 0.001), byDistance) << i;
        ASSERT_EQ(index.FindWithinBox(x, y, 0.001), byBox) << i;
    }
    EXPECT_EQ(index.FindWithinDistance(1e300, 1e300, 0.001), g_pointCount);
    EXPECT_EQ(index.FindWithinBox(std::nan(""), 0, 0.001), 0);
}

TEST_F(OutlineHoleFilesTest, BadOutlineFilesAreToldAndChangeNothing) {
    const std::vector<int32_t> ring = FivePoints();
    SetOutline(ring);
    const std::string longLine = std::string(100000, '1') + ",2,3";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"text", "10,20,5\r\nabc,def,ghi\r\n"},
        {"missing Y", "10,20,5\r\n10\r\n"},
        {"NaN", "10,20,5\r\nnan,20,5\r\n"},
        {"infinite", "1e999,20,5\r\n"},
        {"text after a number", "10x,20,5\r\n"},
        {"bad Z", "10,20,zz\r\n"},
        {"100k-character line", "10,20,5\r\n" + longLine + "\r\n"},
    };
    // Every field that is no number, in each of the three places.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    std::vector<std::string> texts;
    for (const std::string& bad : testsupport::AllBadNumberFields())
        for (int k = 0; k < 3; ++k) {
            if (bad.find(',') != std::string::npos || bad.find_first_not_of(' ') == std::string::npos) continue;
            std::string f[3] = {"10", "20", "5"};
            f[k] = bad;
            texts.push_back("10,20,5\r\n" + f[0] + "," + f[1] + "," + f[2] + "\r\n");
        }
    for (const std::string& t : texts) all.push_back({"bad field", t});
    for (const Case& c : all) {
        ClearRecordedMessages();
        Write(File("bad.BN2"), c.bytes);
        QueueFileDialogAnswer(File("bad.BN2").string());
        OnOutlineLoad();
        EXPECT_EQ(OutlineVertices(), ring) << c.what;
        EXPECT_EQ(g_pointCount, 5) << c.what;
        ASSERT_EQ(RecordedMessages().size(), 2u) << c.what;  // the question, then the error
        EXPECT_NE(RecordedMessages()[1].text.find("ファイルが壊れているため読み込めません。"), std::string::npos);
    }
    // A file that is not there.
    ClearRecordedMessages();
    QueueFileDialogAnswer(File("missing.BN2").string());
    OnOutlineLoad();
    EXPECT_EQ(OutlineVertices(), ring);
    EXPECT_NE(RecordedMessages().back().text.find("ファイルが開けません。"), std::string::npos);
    // A file that cannot be written is told, not taken for saved.
    ClearRecordedMessages();
    EXPECT_FALSE(SaveOutlineFile(m_dir / "no_such_folder" / "x.BN2"));
    EXPECT_NE(RecordedMessages().back().text.find("ファイルが作成できませんでした。"), std::string::npos);
    if (fs::exists("/dev/full")) {
        ClearRecordedMessages();
        EXPECT_FALSE(SaveOutlineFile("/dev/full"));
        EXPECT_NE(RecordedMessages().back().text.find("ファイル書き込みができません。"), std::string::npos);
    }
    // A disk that fills up leaves the file already there as it was.
    const std::string before = "1.000,2.000,3.000\r\n";
    Write(File("kept.BN2"), before);
    ClearRecordedMessages();
    {
        testsupport::FileSizeLimit full(8);
        EXPECT_FALSE(SaveOutlineFile(File("kept.BN2")));
    }
    EXPECT_NE(RecordedMessages().back().text.find("ファイル書き込みができません。"), std::string::npos);
    EXPECT_EQ(Bytes(File("kept.BN2")), before);
}

// A vertex whose X, Y or Z no point file's column can hold (%14.4f, %10.3f) would be a
// point every later save refuses: the file is refused naming the line, nothing loaded.
// Values on and a hair beside each column's ends; the witness is the printed width.
TEST_F(OutlineHoleFilesTest, VertexBeyondWhatAPointFileHoldsIsRefusedNamingTheLine) {
    struct Case {
        const char* line;
        bool fits;
    };
    const Case cases[] = {
        {"999999999.9999,5,1", true},       {"1000000000,5,1", false},         {"999999999.99996,5,1", false},
        {"5,-99999999.9999,1", true},       {"5,-100000000,1", false},         {"5,-99999999.99996,1", false},
        {"5,5,999999.999", true},           {"5,5,1000000", false},            {"5,5,999999.9996", false},
        {"5,5,-99999.999", true},           {"5,5,-100000", false},            {"1e300,5,1", false},
        {"5,-1e300,1", false},              {"5,5,1.7976931348623157e308", false}, {"5,5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        InitDataModel();
        ClearRecordedMessages();
        Write(File("far.BN2"), std::string("10,20,5\r\n30,20,5\r\n") + c.line + "\r\n");
        EXPECT_EQ(LoadOutlineFile(File("far.BN2")), c.fits);
        EXPECT_EQ(g_pointCount, c.fits ? 3 : 0);
        EXPECT_EQ(g_outline.Count(), c.fits ? 3 : 0);
        std::vector<std::string> told;
        for (const RecordedMessage& m : RecordedMessages()) told.push_back(m.text);
        EXPECT_EQ(told, c.fits ? std::vector<std::string>{}
                               : std::vector<std::string>{File("far.BN2").string() +
                                                          "\n3 行目: 座標値が点データで扱える範囲を超えているため読み込めません。"});
    }
    // A hole corner as far off names its line too, where it told of no point found.
    InitDataModel();
    BuildLatticeTin(4, 10.0, 1.0, 6);
    ClearRecordedMessages();
    Write(File("far.HOL"), FormatString("%.3f,%.3f,0\r\n1e300,0,0\r\nE\r\n", g_points[1].x, g_points[1].y));
    EXPECT_EQ(LoadHoleFile(File("far.HOL"), [] { return int32_t{kHoleAreaVolume}; }), 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("2 行目: 座標値が"), std::string::npos) << RecordedMessages()[0].text;
}

// An editor's UTF-8 mark before the first line, line ends of any kind, tabs and blanks
// around the fields change no vertex: the mark made the first X no number and the whole
// file was refused.
TEST_F(OutlineHoleFilesTest, OutlineFileWithAMarkOrOtherLineEndsReadsAsWithout) {
    const std::string lines[] = {"1000000.125,-999999.875,12.5", "1000010.25,-999990.5,13.0", "1000020,-999980.125,0.2"};
    std::vector<CoordinateLine> want;
    {
        std::string plain;
        for (const std::string& l : lines) plain += l + "\r\n";
        Write(File("plain.BN2"), plain);
        ASSERT_TRUE(ReadOutlineFile(File("plain.BN2"), want));
        ASSERT_EQ(want.size(), 3u);
    }
    const struct {
        const char* what;
        const char* mark;
        const char* ends[3];
        const char* pad;
    } cases[] = {
        {"mark", "\xEF\xBB\xBF", {"\r\n", "\r\n", "\r\n"}, ""},
        {"mark, CR", "\xEF\xBB\xBF", {"\r", "\r", "\r"}, ""},
        {"LF, no end", "", {"\n", "\n", ""}, ""},
        {"mixed", "\xEF\xBB\xBF", {"\r", "\n", "\r\n"}, ""},
        {"tabs", "", {"\r\n", "\n", "\r\n"}, "\t"},
        {"blanks, mark", "\xEF\xBB\xBF", {"\n", "\r", "\r\n"}, "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.mark;
        for (size_t k = 0; k < std::size(lines); ++k) {
            std::string line;
            for (char ch : lines[k]) line += ch == ',' ? std::string(c.pad) + "," + c.pad : std::string(1, ch);
            bytes += c.pad + line + c.pad + c.ends[k];
        }
        Write(File("other.BN2"), bytes);
        ClearRecordedMessages();
        std::vector<CoordinateLine> got;
        EXPECT_TRUE(ReadOutlineFile(File("other.BN2"), got));
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].x, want[k].x);
            EXPECT_EQ(got[k].y, want[k].y);
            EXPECT_EQ(got[k].z, want[k].z);
        }
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

TEST_F(OutlineHoleFilesTest, BlankLinesAreSkippedAndWholeLinesRead) {
    FivePoints();
    // A long line of blanks after the number is one line, and blank lines make no vertex.
    Write(File("blank.BN2"), "\r\n10.000,20.000,5.5" + std::string(300, ' ') + "\r\n\n   \r\n1000,1000,0\n\n");
    QueueFileDialogAnswer(File("blank.BN2").string());
    OnOutlineLoad();
    EXPECT_EQ(OutlineVertices(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(g_pointCount, 5);
    EXPECT_EQ(RecordedFileDialogs().back().title, "外周データ読込");
}

TEST_F(OutlineHoleFilesTest, TwoHoleRegionsAreSavedAsTwoRingsAndReloadedOntoAFreshTin) {
    const auto make = [] {
        const Lattice l = BuildLatticeTin(12, 10.0, 1.5, 21);
        for (const auto& corners : {std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {5, 2}, {5, 5}, {2, 5}},
                                    std::vector<std::pair<int32_t, int32_t>>{{7, 6}, {9, 6}, {9, 9}, {7, 9}}}) {
            ApplyHolePolygon(kHoleAreaVolume, SetPickPolygon(l.Path(corners)));
            ClearPicks();
        }
        return l;
    };
    make();
    const std::vector<TinEdge> holed = RecordsCopy();
    int32_t unclosed = -1;
    ASSERT_EQ(SaveHoleFile(File("h.HOL"), &unclosed), kHoleFileWritten);
    EXPECT_EQ(unclosed, 0);
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) EXPECT_EQ(g_tinEdges[i].state, 0);
    EXPECT_EQ(g_pickList2.Count(), 0);

    // Two rings, each closed by "E", with a positive trapezoid sum.
    std::vector<std::vector<Point>> rings(1);
    std::FILE* f = std::fopen(File("h.HOL").c_str(), "rb");
    ASSERT_TRUE(f);
    std::string line;
    int32_t lines = 0;
    while (ReadTextLine(f, line)) {
        ++lines;
        if (line == "E") {
            rings.emplace_back();
            continue;
        }
        double x, y, z;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &x, &y, &z), 3) << line;
        EXPECT_EQ(FormatString("%.3f,%.3f,%.3f", x, y, z), line);
        rings.back().emplace_back(y, x);
    }
    std::fclose(f);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_TRUE(rings.back().empty()) << "the file ends with E";
    rings.pop_back();
    EXPECT_EQ(rings[0].size() + rings[1].size(), 12u + 10u);
    for (const auto& ring : rings) {
        EXPECT_GT(CGAL::polygon_area_2(ring.begin(), ring.end(), Kernel()), 0.0);
        EXPECT_TRUE(CGAL::is_simple_2(ring.begin(), ring.end(), Kernel()));
    }
    EXPECT_NE(Bytes(File("h.HOL")).find("\r\nE\r\n"), std::string::npos);
    // A full disk is a failure.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(SaveHoleFile("/dev/full"), kHoleFileWriteFailed);
        EXPECT_TRUE(SameBytes(holed));
    }
    // So is one that fills up, and the file already there stays as it was.
    const std::string before = Bytes(File("h.HOL"));
    {
        testsupport::FileSizeLimit full(16);
        EXPECT_EQ(SaveHoleFile(File("h.HOL")), kHoleFileWriteFailed);
    }
    EXPECT_TRUE(SameBytes(holed));
    EXPECT_EQ(Bytes(File("h.HOL")), before);

    // A fresh TIN of the same points takes the same holes from the file.
    InitDataModel();
    BuildLatticeTin(12, 10.0, 1.5, 21);
    int32_t asked = 0;
    SetHoleKindChooser([&asked] {
        ++asked;
        return int32_t{kHoleAreaVolume};
    });
    QueueFileDialogAnswer(File("h.HOL").string());
    OnHoleLoad();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(SameBytes(holed));
    EXPECT_EQ(RecordedFileDialogs().back().title, "中抜データ読込");

    // And writes the file again byte for byte.
    ASSERT_EQ(SaveHoleFile(File("h2.HOL")), kHoleFileWritten);
    EXPECT_EQ(Bytes(File("h2.HOL")), Bytes(File("h.HOL")));
}

// A last line without its line end is whole or cut off. Whole, as hand-made files end, it
// reads as it stands; cut at any byte before its end, its number short (a point elsewhere,
// another height), the file is refused naming it and its line. Random files in the
// writers' forms and hand-made ones (fewer decimals, two fields, whole numbers, blanks
// after the last field), coordinates near 1e6, line ends CR LF, LF or CR. Witness:
// Python's float() of the fields of the uncut file.
TEST_F(OutlineHoleFilesTest, OutlineFileCutInItsLastLineIsToldAndAWholeOneReadsWithoutItsEnd) {
    struct Form {
        const char* line;
        int fields;
        bool singleLine;  // a file of this one line has the writers' shape
    };
    const Form forms[] = {{"%.3f,%.3f,%.3f", 3, true},  {"%.4f, %.4f, %.4f", 3, true}, {"%.2f,%.2f,%.1f", 3, false},
                          {"%.1f,%.1f", 2, false},       {"%.0f,%.0f,%.0f", 3, false}, {"%.3f,%.3f,%.3f   ", 3, true}};
    const char* const ends[] = {"\r\n", "\n", "\r"};
    std::mt19937 random(9117);
    std::uniform_real_distribution<double> plan(-2000.0, 2000.0);
    struct Case {
        std::vector<std::string> lines;  // without their ends
        std::string end;
    };
    std::vector<Case> cases;
    std::string fields;  // every field of every case, one a line, for the witness
    for (int32_t k = testsupport::RandomCaseCount(12); k > 0; --k) {
        const Form& form = forms[static_cast<size_t>(k) % std::size(forms)];
        Case c;
        c.end = ends[random() % std::size(ends)];
        const int n = form.singleLine && random() % 3 == 0 ? 1 : 2 + static_cast<int>(random() % 3);
        for (int i = 0; i < n; ++i) {
            // Whole-number heights of three digits, so that every line's last field is as long.
            const double z = std::string(form.line) == "%.0f,%.0f,%.0f" ? 100.0 + random() % 900 : plan(random) / 10;
            c.lines.push_back(FormatString(form.line, 1e6 + plan(random), -1e6 + plan(random), z));
            std::string line = c.lines.back();
            for (char& ch : line)
                if (ch == ',') ch = '\n';
            fields += line + (form.fields == 2 ? "\n0" : "") + "\n";
        }
        cases.push_back(c);
    }
    Write(File("fields.txt"), fields);
    const std::optional<std::string> printed =
        testsupport::CommandOutput("/usr/bin/python3 -c 'import sys\nfor l in open(sys.argv[1]): print(repr(float(l)))' '" +
                                   File("fields.txt").string() + "'");
    ASSERT_TRUE(printed.has_value());
    std::istringstream witness(*printed);
    int32_t refused = 0;
    for (const Case& c : cases) {
        std::vector<CoordinateLine> want;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            CoordinateLine v;
            std::string x, y, z;
            ASSERT_TRUE(witness >> x >> y >> z);
            v.x = std::stod(x);
            v.y = std::stod(y);
            v.z = std::stod(z);
            want.push_back(v);
        }
        std::string body;
        for (size_t i = 0; i + 1 < c.lines.size(); ++i) body += c.lines[i] + c.end;
        const std::string& last = c.lines.back();
        SCOPED_TRACE(body + last);
        auto same = [&](const std::vector<CoordinateLine>& got) {
            if (got.size() != want.size()) return false;
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i].x != want[i].x || got[i].y != want[i].y || got[i].z != want[i].z) return false;
            return true;
        };
        for (const bool ended : {true, false}) {
            std::ofstream(File("whole.BN2"), std::ios::binary | std::ios::trunc) << body + last + (ended ? c.end : "");
            ClearRecordedMessages();
            std::vector<CoordinateLine> got;
            EXPECT_TRUE(ReadOutlineFile(File("whole.BN2"), got)) << ended;
            EXPECT_TRUE(same(got)) << ended;
            EXPECT_TRUE(RecordedMessages().empty());
        }
        const size_t content = last.find_last_not_of(' ') + 1;
        for (size_t cut = 1; cut < last.size(); ++cut) {
            SCOPED_TRACE(cut);
            // Written plainly: a replacing write's flush to the disk would take most of the run.
            std::ofstream(File("cut.BN2"), std::ios::binary | std::ios::trunc) << body + last.substr(0, cut);
            ClearRecordedMessages();
            std::vector<CoordinateLine> got;
            if (ReadOutlineFile(File("cut.BN2"), got)) {
                // Only blanks after the last field were lost.
                EXPECT_GE(cut, content);
                EXPECT_TRUE(same(got));
                continue;
            }
            ++refused;
            EXPECT_TRUE(got.empty());
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find(File("cut.BN2").string()), std::string::npos);
            EXPECT_NE(RecordedMessages()[0].text.find(FormatString("%zu 行目", c.lines.size())), std::string::npos);
        }
    }
    EXPECT_GT(refused, 0);
}

// The same for a hole file whose last ring is not followed by its "E": a vertex cut short
// is refused and applies no hole, the file whole without its last line end applies.
TEST_F(OutlineHoleFilesTest, HoleFileCutInItsLastVertexAppliesNothing) {
    const SquareHole hole = SquareHoleOnLattice();
    const std::vector<int32_t>& ring = hole.ring;
    const std::vector<TinEdge>& want = hole.want;
    const std::vector<TinEdge>& none = hole.none;
    std::string body;
    for (size_t k = 0; k + 1 < ring.size(); ++k)
        body += FormatString("%.3f,%.3f,%.3f\r\n", g_points[ring[k]].x, g_points[ring[k]].y, g_points[ring[k]].z);
    const int32_t p = ring.back();
    const std::string last = FormatString("%.3f,%.3f,%.3f", g_points[p].x, g_points[p].y, g_points[p].z);
    for (size_t cut = 1; cut <= last.size(); ++cut) {
        SCOPED_TRACE(last.substr(0, cut));
        ReleaseAllHoleMarks();
        ClearRecordedMessages();
        Write(File("cut.HOL"), body + last.substr(0, cut));
        if (cut == last.size()) {
            EXPECT_EQ(LoadHoleFile(File("cut.HOL"), nullptr), 1);
            EXPECT_TRUE(SameBytes(want));
            continue;
        }
        EXPECT_EQ(LoadHoleFile(File("cut.HOL"), nullptr), 0);
        EXPECT_TRUE(SameBytes(none));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find(File("cut.HOL").string()), std::string::npos);
    }
}

// A vertex written with an exponent ("4.5E+01", as a spreadsheet saves) is a vertex, not the
// end of a ring: each ended the ring there and the hole was lost without a word. A line
// that holds an E and digits but reads as no vertex is damaged and told.
TEST_F(OutlineHoleFilesTest, HoleFileVerticesWithAnExponentAreVertices) {
    const SquareHole hole = SquareHoleOnLattice();
    const std::vector<int32_t>& ring = hole.ring;
    const std::vector<TinEdge>& want = hole.want;
    const std::vector<TinEdge>& none = hole.none;
    for (const char* form : {"%.9E,%.9E,%.3E", "%.3f,%.12E,%.3f", "%.17G,%.17G,%G"}) {
        SCOPED_TRACE(form);
        std::string bytes;
        for (int32_t p : ring) bytes += FormatString(form, g_points[p].x, g_points[p].y, g_points[p].z) + "\r\n";
        ReleaseAllHoleMarks();
        Write(File("e.HOL"), bytes + "E\r\n");
        EXPECT_EQ(LoadHoleFile(File("e.HOL"), nullptr), 1);
        EXPECT_TRUE(SameBytes(want));
    }
    std::string bytes;
    for (int32_t p : ring) bytes += FormatString("%.3f,%.3f,%.3f\r\n", g_points[p].x, g_points[p].y, g_points[p].z);
    ReleaseAllHoleMarks();
    ClearRecordedMessages();
    Write(File("bad.HOL"), bytes + "1E+0x,2E+01\r\nE\r\n");
    EXPECT_EQ(LoadHoleFile(File("bad.HOL"), nullptr), 0);
    EXPECT_TRUE(SameBytes(none));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find(FormatString("%zu 行目", ring.size() + 1)), std::string::npos);
}

TEST_F(OutlineHoleFilesTest, HoleFilePolygonsWithoutFinalEOrWithTheirClosingCopyApply) {
    const Lattice l = BuildLatticeTin(8, 10.0, 1.0, 5);
    const std::vector<int32_t> ring = l.Path({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    ApplyHolePolygon(kHoleContour, SetPickPolygon(ring));
    ClearPicks();
    const std::vector<TinEdge> want = RecordsCopy();
    ReleaseAllHoleMarks();
    std::string body;
    for (int32_t p : ring) body += FormatString("%.3f,%.3f,%.3f\r\n", g_points[p].x, g_points[p].y, g_points[p].z);
    const std::string closing = FormatString("%.3f,%.3f,0\r\n", g_points[ring[0]].x, g_points[ring[0]].y);
    for (const std::string& bytes : {body, body + closing + "E\r\n", "\r\n" + body + "\r\n\r\nE\r\nE\r\n"}) {
        ReleaseAllHoleMarks();
        Write(File("p.HOL"), bytes);
        EXPECT_EQ(LoadHoleFile(File("p.HOL"), nullptr), 1);
        EXPECT_TRUE(SameBytes(want));
    }
}

TEST_F(OutlineHoleFilesTest, BadHoleFilesAreToldAndApplyNothing) {
    const Lattice l = BuildLatticeTin(8, 10.0, 1.0, 6);
    const std::vector<int32_t> ring = l.Path({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    std::string good;
    for (int32_t p : ring) good += FormatString("%.3f,%.3f,%.3f\r\n", g_points[p].x, g_points[p].y, g_points[p].z);
    good += "E\r\n";
    const std::vector<TinEdge> before = RecordsCopy();
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const char* damaged = "ファイルが壊れているため読み込めません。";
    const char* noPoint = "中抜になるランダム点が見つかりません。";
    const Case cases[] = {
        {"text", good + "abc,def\r\n", damaged},
        {"missing Y", good + "1000\r\n", damaged},
        {"NaN", good + "nan,nan,0\r\n", damaged},
        {"100k characters", good + std::string(100000, '7') + ",1,1\r\n", damaged},
        {"100k characters of a number", good + "1000." + std::string(100000, '7') + ",1,1\r\n", noPoint},
        {"no point there", good + "0,0,0\r\n1,1,1\r\n2,2,2\r\n", noPoint},
    };
    for (const Case& c : cases) {
        ClearRecordedMessages();
        Write(File("bad.HOL"), c.bytes);
        int32_t asked = 0;
        EXPECT_EQ(LoadHoleFile(File("bad.HOL"), [&asked] { return ++asked, int32_t{kHoleAreaVolume}; }), 0) << c.what;
        EXPECT_EQ(asked, 0) << c.what;
        EXPECT_TRUE(SameBytes(before)) << c.what << ": the good polygon before is not applied either";
        ASSERT_EQ(RecordedMessages().size(), 1u) << c.what;
        EXPECT_NE(RecordedMessages()[0].text.find(c.message), std::string::npos) << c.what;
    }

    // No TIN: 中抜読込 says so and touches nothing.
    ClearRecordedMessages();
    g_tinEdgeCount = 0;
    g_tinPresent = 0;
    Write(File("good.HOL"), good);
    QueueFileDialogAnswer(File("good.HOL").string());
    OnHoleLoad();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網が計算されていません");
}

TEST_F(OutlineHoleFilesTest, HoleSaveWithoutHolesOrWithAnOpenBoundary) {
    BuildLatticeTin(5, 10.0, 1.0, 8);
    ClearRecordedMessages();
    QueueFileDialogAnswer(File("none.HOL").string());
    OnHoleSave();
    EXPECT_FALSE(fs::exists(File("none.HOL")));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "中抜領域はありません。");
    EXPECT_EQ(RecordedFileDialogs().back().defaultExtension, "HOL");

    // Records whose hole boundary runs 1-2-3 and never comes back: the walk ends, the open
    // chain is left out and counted.
    InitDataModel();
    for (int i = 0; i < 5; ++i) AddPoint(i, i * i);
    g_tinEdgeCount = 2;
    WriteTinEdges()[1] = TinEdge{-1, -2, kNoApex, -3, 0};
    WriteTinEdges()[2] = TinEdge{-2, -3, kNoApex, -1, 0};
    SetTinEndRecord();
    g_tinPresent = -1;
    ClearRecordedMessages();
    QueueFileDialogAnswer(File("open.HOL").string());
    OnHoleSave();
    EXPECT_EQ(Bytes(File("open.HOL")), "");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "閉じていない中抜境界が 1 本あり、保存しませんでした。");

    // A file that cannot be created is told.
    ClearRecordedMessages();
    QueueFileDialogAnswer((m_dir / "no_such_folder" / "x.HOL").string());
    OnHoleSave();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("ファイルが作成できませんでした。"), std::string::npos);
}

TEST_F(OutlineHoleFilesTest, OnlyHoleRecordsBoundHolesNotFlipOrWatershedMarks) {
    // The marks other passes leave in the records: ends negative (a flipped line of the
    // ridge and valley correction), ends and back apex negative (a watershed mark).
    auto flip = [](TinEdge& r) {
        r.a = -r.a;
        r.b = -r.b;
    };
    auto watershed = [&flip](TinEdge& r) {
        flip(r);
        if (r.apexBack != kNoApex) r.apexBack = -r.apexBack;
    };
    const std::vector<std::pair<int32_t, int32_t>> hole = {{2, 2}, {5, 2}, {5, 5}, {2, 5}};
    struct Case {
        const char* what;
        bool withHole;
        std::function<void(TinEdge&)> mark;
    };
    const Case cases[] = {
        {"flipped lines, no hole", false, flip},
        {"watershed marks, no hole", false, watershed},
        {"a hole beside flipped lines", true, flip},
        {"a hole beside watershed marks", true, watershed},
    };
    for (const Case& c : cases) {
        InitDataModel();
        const Lattice l = BuildLatticeTin(10, 10.0, 1.5, 4);
        if (c.withHole) {
            ApplyHolePolygon(kHoleAreaVolume, SetPickPolygon(l.Path(hole)));
            ClearPicks();
        }
        // Marks on the lines of rows 5 to 8, which share the hole's north side.
        std::set<int32_t> marked;
        for (int32_t r = 5; r <= 8; ++r)
            for (int32_t k = 1; k <= 8; ++k) marked.insert(l.At(r, k));
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            TinEdge& r = WriteTinEdges()[i];
            if (r.a > 0 && marked.count(r.a) && marked.count(r.b)) c.mark(r);
        }
        const fs::path path = File("marks.HOL");
        fs::remove(path);
        ClearRecordedMessages();
        QueueFileDialogAnswer(path.string());
        OnHoleSave();
        if (!c.withHole) {
            EXPECT_FALSE(fs::exists(path)) << c.what;
            ASSERT_EQ(RecordedMessages().size(), 1u) << c.what;
            EXPECT_EQ(RecordedMessages()[0].text, "中抜領域はありません。") << c.what;
            continue;
        }
        EXPECT_TRUE(RecordedMessages().empty()) << c.what;
        // One ring: the hole's.
        std::set<std::string> want;
        for (int32_t p : l.Path(hole))
            want.insert(FormatString("%.3f,%.3f,%.3f", g_points[p].x, g_points[p].y, g_points[p].z));
        std::string text = Bytes(path), expectedEnd = "E\r\n";
        ASSERT_GE(text.size(), expectedEnd.size()) << c.what;
        EXPECT_EQ(text.substr(text.size() - expectedEnd.size()), expectedEnd) << c.what;
        text.resize(text.size() - expectedEnd.size());
        std::set<std::string> got;
        size_t lines = 0;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << c.what;
            got.insert(text.substr(at, end - at));
            ++lines;
            at = end + 2;
        }
        EXPECT_EQ(got, want) << c.what;
        EXPECT_EQ(lines, want.size()) << c.what;
    }

    // After 尾根・谷 補正 itself on level lines numbered in order: flips, and no hole.
    InitDataModel();
    auto column = [](double x, double y0, int32_t n, double z) {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < n; ++i) ids.push_back(AddPoint(x, y0 + 20 * i, z));
        return ids;
    };
    column(0, 0, 11, 10);
    column(6, 10, 10, 20);
    const std::vector<int32_t> west = column(-6, -10, 12, 5), east = column(12, 0, 11, 25);
    std::vector<int32_t> ring(west.begin(), west.end());
    ring.insert(ring.end(), east.rbegin(), east.rend());
    SetOutline(ring);
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    ASSERT_GT(CorrectRidgesValleys(0, 1, 2), 0);
    ClearRecordedMessages();
    QueueFileDialogAnswer(File("ridges.HOL").string());
    OnHoleSave();
    EXPECT_FALSE(fs::exists(File("ridges.HOL")));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "中抜領域はありません。");
}

TEST_F(OutlineHoleFilesTest, SavedHoleRingsRunAroundTheWholeHoleAndReadBackAsIt) {
    // 中抜保存 writes each hole's boundary, also the corners that only hole records' apexes
    // name; 中抜読込 of the file (kind 面積体積) on the released TIN gives the same hole.
    auto saveReleaseLoad = [this](const std::set<Triangle>& hole, const std::string& what) {
        ASSERT_EQ(Triangles(true, false), hole) << what;
        const fs::path path = File("ring.HOL");
        ASSERT_EQ(SaveHoleFile(path), kHoleFileWritten) << what;
        const std::vector<std::vector<int32_t>> rings = HoleFileRings(path);
        ASSERT_EQ(rings.size(), 1u) << what;
        const std::set<int32_t> corners = BoundaryCorners(hole);
        EXPECT_EQ(std::set<int32_t>(rings[0].begin(), rings[0].end()), corners) << what;
        EXPECT_EQ(rings[0].size(), corners.size()) << what;
        ReleaseAllHoleMarks();
        EXPECT_EQ(LoadHoleFile(path, [] { return int32_t{kHoleAreaVolume}; }), 1) << what;
        EXPECT_EQ(Triangles(true, false), hole) << what;
    };

    // A block of cells on the border of a block of the Jacksboro grid, without and with
    // 尾根・谷 補正: rows 60-68 x columns 120-140 of the grid.
    for (const bool flips : {false, true}) {
        const auto node = jacksboro_grid::LoadBlockWithTin(60, 41, 80, 101);
        ASSERT_EQ(node.size(), 41u);
        if (flips) {
            ASSERT_GT(CorrectRidgesValleys(0, 1, 2), 0);
        }
        std::vector<int32_t> ring;
        for (int32_t c = 40; c < 60; ++c) ring.push_back(node[0][c]);
        for (int32_t r = 0; r < 8; ++r) ring.push_back(node[r][60]);
        for (int32_t c = 60; c > 40; --c) ring.push_back(node[8][c]);
        for (int32_t r = 8; r > 0; --r) ring.push_back(node[r][40]);
        ASSERT_EQ(ring.size(), 56u);
        for (size_t k = 0; k < ring.size(); ++k) ASSERT_TRUE(IsTinEdge(ring[k], ring[(k + 1) % ring.size()]));
        ApplyHolePolygon(kHoleAreaVolume, SetPickPolygon(ring));
        ClearPicks();
        // The hole: the triangles of the block's cells, their centroids inside the ring's box.
        const RandomPoint &lo = g_points[node[0][40]], &hi = g_points[node[8][60]];
        std::set<Triangle> hole;
        for (const Triangle& t : Triangles(false, true)) {
            const double x = (g_points[t[0]].x + g_points[t[1]].x + g_points[t[2]].x) / 3;
            const double y = (g_points[t[0]].y + g_points[t[1]].y + g_points[t[2]].y) / 3;
            if ((x - lo.x) * (x - hi.x) < 0 && (y - lo.y) * (y - hi.y) < 0) hole.insert(t);
        }
        for (const Triangle& t : Triangles(true, true)) {
            const double x = (g_points[t[0]].x + g_points[t[1]].x + g_points[t[2]].x) / 3;
            const double y = (g_points[t[0]].y + g_points[t[1]].y + g_points[t[2]].y) / 3;
            if ((x - lo.x) * (x - hi.x) < 0 && (y - lo.y) * (y - hi.y) < 0) hole.insert(t);
        }
        ASSERT_EQ(hole.size(), 2u * 8 * 20);
        saveReleaseLoad(hole, flips ? "jacksboro block, flipped" : "jacksboro block");
    }

    // Random holes of 3 to 40 triangles on a lattice TIN, on its border too; most have a
    // notch, a ground triangle whose three corners are all on the hole's ring.
    std::mt19937_64 rng(9);
    std::uniform_int_distribution<size_t> size(3, 40);
    int32_t notched = 0;
    for (int32_t k = 0; k < 120; ++k) {
        InitDataModel();
        BuildLatticeTin(10, 10.0, 1.5, 300 + k);
        std::set<Triangle> patch;
        const std::vector<int32_t> ring = RandomPatchRing(rng, size(rng), [](int32_t) { return true; }, &patch);
        const std::set<int32_t> onRing(ring.begin(), ring.end());
        bool notch = false;
        for (const Triangle& t : Triangles(false, true))
            notch = notch || (!patch.count(t) && onRing.count(t[0]) && onRing.count(t[1]) && onRing.count(t[2]));
        notched += notch;
        ApplyHolePolygon(kHoleAreaVolume, SetPickPolygon(ring));
        ClearPicks();
        saveReleaseLoad(patch, "random hole " + std::to_string(k));
    }
    EXPECT_GT(notched, 15);
    EXPECT_LT(notched, 110);
}

TEST_F(OutlineHoleFilesTest, HolesWithIslandsOfGroundReadBackWithTheIslandsStillGround) {
    // A reader registers every ring of the file: an island of ground inside a hole must not
    // come back as a ring of its own, or reading the file holes the island too.
    using holetest::BuildLatticeTin;
    using holetest::SetPickPolygon;
    std::mt19937_64 rng(41);
    const int32_t cases = testsupport::RandomCaseCount(6);
    int32_t withIsland = 0;
    for (int32_t k = 0; k < cases; ++k) {
        InitDataModel();
        // The first lattice's record order walks the first shape across itself where its
        // islands meet.
        const double origin = k % 2 ? 1000.0 : 1.0e6;
        const uint32_t seed = k == 0 ? 535 : 500 + k;
        const auto l = BuildLatticeTin(12, k % 3 != 1 ? 10.0 : 0.01, k % 3 != 1 ? 1.5 : 0.0015, seed, origin, origin + 2000);
        auto in = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
        auto box = [&l](int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
            return l.Path({{c0, r0}, {c1, r0}, {c1, r1}, {c0, r1}});
        };
        // Boxes of lattice cells (column, row to column, row) registered as holes (true) or
        // released, in order. First the shapes at the edges: islands meeting each other at a
        // corner or along a side, an island meeting the ground outside at a corner, holes
        // meeting at a corner, an island in an island in a hole; then one or two random
        // holes, each with up to three islands, on the lattice's border too.
        using Box = std::tuple<bool, int32_t, int32_t, int32_t, int32_t>;
        const std::vector<std::vector<Box>> shapes = {
            {{true, 1, 2, 6, 8}, {false, 4, 6, 5, 7}, {false, 2, 6, 3, 7}, {false, 2, 4, 4, 6}},
            {{true, 1, 1, 8, 8}, {false, 2, 2, 4, 4}, {false, 4, 4, 6, 6}},
            {{true, 1, 1, 7, 7}, {false, 3, 3, 5, 5}, {false, 5, 5, 7, 7}},
            {{true, 1, 1, 4, 4}, {true, 4, 4, 8, 8}, {false, 5, 5, 6, 6}, {false, 2, 2, 3, 3}},
            {{true, 0, 0, 11, 11}, {false, 2, 2, 9, 9}, {true, 4, 4, 7, 7}, {false, 5, 5, 6, 6}},
        };
        std::vector<Box> boxes;
        if (k < static_cast<int32_t>(shapes.size())) {
            boxes = shapes[k];
        } else {
            const int32_t holes = in(1, 2);
            for (int32_t h = 0; h < holes; ++h) {
                const int32_t c0 = h == 0 ? in(0, 2) : in(6, 7), r0 = in(0, 2), c1 = h == 0 ? in(5, 6) : 11,
                              r1 = in(8, 11);
                boxes.emplace_back(true, c0, r0, c1, r1);
                for (int32_t i = in(h == 0 ? 1 : 0, 3); i > 0; --i) {
                    const int32_t ic0 = in(c0 + 1, c1 - 2), ir0 = in(r0 + 1, r1 - 2);
                    boxes.emplace_back(false, ic0, ir0, in(ic0 + 1, c1 - 1), in(ir0 + 1, r1 - 1));
                }
            }
        }
        for (const auto& [hole, c0, r0, c1, r1] : boxes) {
            MarkTrianglePointsInPolygon(SetPickPolygon(box(c0, r0, c1, r1)), hole ? 0 : 1);
            ClearPicks();
        }
        const std::set<TriangleCorners> before = HoleTriangles();
        ASSERT_FALSE(before.empty());
        // Whether some ground triangle is closed in by holes: not reached from the TIN's
        // border across ground lines.
        std::map<TriangleCorners, std::vector<TriangleCorners>> across;
        std::set<TriangleCorners> reached;
        std::vector<TriangleCorners> todo;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            const TriangleCorners s = SortedCorners(r.a, r.b, r.apexSearch);
            if (r.apexBack == kNoApex) {
                if (!before.count(s) && reached.insert(s).second) todo.push_back(s);
                continue;
            }
            const TriangleCorners t = SortedCorners(r.a, r.b, r.apexBack);
            if (before.count(s) || before.count(t)) continue;
            across[s].push_back(t);
            across[t].push_back(s);
        }
        while (!todo.empty()) {
            const TriangleCorners t = todo.back();
            todo.pop_back();
            for (const TriangleCorners& u : across[t])
                if (reached.insert(u).second) todo.push_back(u);
        }
        std::set<TriangleCorners> ground;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            if (!IsHoleRecord(r)) ground.insert(SortedCorners(r.a, r.b, r.apexSearch));
        }
        withIsland += ground.size() > reached.size();
        const fs::path path = File("island.HOL");
        ASSERT_EQ(SaveHoleFile(path), kHoleFileWritten) << k;
        const std::vector<std::vector<int32_t>> rings = HoleFileRings(path);
        for (const int32_t kind : {int32_t{kHoleAreaVolume}, int32_t{kHoleContour}}) {
            ReleaseAllHoleMarks();
            ASSERT_EQ(LoadHoleFile(path, [kind] { return kind; }), 1) << k;
            const tincheck::Report loaded = tincheck::CheckTinRecords();
            EXPECT_TRUE(loaded.Ok()) << "case " << k << "\n" << loaded.Text();
            EXPECT_EQ(HoleTriangles(), before) << "case " << k << " kind " << kind << " rings " << rings.size();
        }
        // Cutting the TIN open by the file takes the hole triangles and leaves the islands.
        std::set<TriangleCorners> kept;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            kept.insert(SortedCorners(r.a, r.b, r.apexSearch));
            if (r.apexBack != kNoApex) kept.insert(SortedCorners(r.a, r.b, r.apexBack));
        }
        for (const TriangleCorners& t : before) kept.erase(t);
        ReleaseAllHoleMarks();
        ASSERT_EQ(LoadHoleFile(path, [] { return int32_t{kHoleCutTin}; }), 1) << k;
        std::set<TriangleCorners> left;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            left.insert(SortedCorners(r.a, r.b, r.apexSearch));
            if (r.apexBack != kNoApex) left.insert(SortedCorners(r.a, r.b, r.apexBack));
        }
        EXPECT_EQ(left, kept) << "case " << k << " cut";
        const tincheck::Report cut = tincheck::CheckTinRecords();
        EXPECT_TRUE(cut.Ok()) << "case " << k << "\n" << cut.Text();
    }
    EXPECT_GT(withIsland, cases / 3);
}

// Hole corners on lattice points that have an invalid twin beside them (left behind by the
// duplicate check's marking), numbered before or after them, exactly on them or a hair
// (1e-15 m to 0.4 mm) beside, near the origin and near 1e6: a saved hole file reads back
// as the same holes. The file keeps millimetres, so a corner may read back nearer a twin
// than its vertex; only the TIN's vertex can bound a hole.
TEST_F(OutlineHoleFilesTest, HoleCornersReadBackOntoTheTinVertexBesideTwins) {
    const double hairs[] = {0, 1e-15, -1e-15, 1e-9, -1e-9, 1e-6, -1e-6, 1e-4, -1e-4, 4e-4, -4e-4};
    std::mt19937_64 rng(0x401E);
    const int rounds = testsupport::RandomCaseCount(4);
    for (int round = 0; round < rounds; ++round) {
        const bool far = round % 2 == 1;
        const double x0 = far ? 999950.0 + 0.0625 * (rng() % 16) : 1000.0;
        const double y0 = far ? -999950.0 : 2000.0;
        const uint32_t seed = static_cast<uint32_t>(rng());
        const bool twinsFirst = rng() % 2 == 0;
        SCOPED_TRACE(testing::Message() << "round " << round << (twinsFirst ? ", twins first" : ", twins after"));
        // The lattice's places, then the same lattice with twins beside its inner points.
        InitDataModel();
        const Lattice probe = BuildLatticeTin(8, 10.0, 1.0, seed, x0, y0);
        std::vector<std::array<double, 2>> places;
        for (const int32_t p : probe.index) places.push_back({g_points[p].x, g_points[p].y});
        InitDataModel();
        auto addTwins = [&] {
            for (const auto& [x, y] : places) {
                const int32_t t = AddPoint(x + hairs[rng() % std::size(hairs)], y + hairs[rng() % std::size(hairs)]);
                WritePoints()[t].invalid = 3;
            }
        };
        if (twinsFirst) addTwins();
        const Lattice l = BuildLatticeTin(8, 10.0, 1.0, seed, x0, y0);
        if (!twinsFirst) addTwins();
        const int32_t c0 = 1 + static_cast<int32_t>(rng() % 3), r0 = 1 + static_cast<int32_t>(rng() % 3);
        const std::vector<int32_t> ring = l.Path({{c0, r0}, {c0 + 3, r0}, {c0 + 3, r0 + 3}, {c0, r0 + 3}});
        ApplyHolePolygon(kHoleAreaVolume, SetPickPolygon(ring));
        ClearPicks();
        const std::vector<TinEdge> holed = RecordsCopy();
        ASSERT_FALSE(HoleTriangles().empty());
        ASSERT_EQ(SaveHoleFile(File("t.HOL")), kHoleFileWritten);
        ReleaseAllHoleMarks();
        ASSERT_TRUE(HoleTriangles().empty());
        ClearRecordedMessages();
        EXPECT_EQ(LoadHoleFile(File("t.HOL"), [] { return int32_t{kHoleAreaVolume}; }), 1);
        EXPECT_TRUE(SameBytes(holed)) << "the holes read back are not the holes saved";
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// Outline vertices with invalid twins beside them (left by the duplicate check's marking),
// numbered before or after them, on them or a hair (1e-15 m to 0.4 mm) beside, near the
// origin and near 1e6: the saved outline reads back through the same points, and the
// twins stay invalid. The file keeps millimetres, so a vertex may read back nearer a twin.
TEST_F(OutlineHoleFilesTest, OutlineReadsBackOntoItsValidPointsBesideInvalidTwins) {
    const double hairs[] = {0, 1e-15, -1e-15, 1e-9, -1e-9, 1e-6, -1e-6, 1e-4, -1e-4, 4e-4, -4e-4};
    std::mt19937_64 rng(0xB12);
    const int rounds = testsupport::RandomCaseCount(40);
    for (int round = 0; round < rounds; ++round) {
        InitDataModel();
        const bool far = round % 2 == 1, twinsFirst = rng() % 2 == 0;
        const double x0 = far ? 999990.0 + 0.0625 * (rng() % 16) : 0.0, y0 = far ? -999990.0 : 0.0;
        SCOPED_TRACE(testing::Message() << "round " << round << (twinsFirst ? ", twins first" : ", twins after"));
        std::vector<std::array<double, 2>> places;
        for (int k = 0; k < 6; ++k) {
            const double a = k * 3.14159265358979323846 / 3;
            places.push_back({x0 + 20 * std::cos(a) + 0.0004 * (rng() % 3), y0 + 20 * std::sin(a)});
        }
        std::vector<int32_t> twins;
        auto addTwins = [&] {
            for (const auto& [x, y] : places) {
                twins.push_back(AddPoint(x + hairs[rng() % std::size(hairs)], y + hairs[rng() % std::size(hairs)]));
                WritePoints()[twins.back()].invalid = 3;
            }
        };
        if (twinsFirst) addTwins();
        std::vector<int32_t> ring;
        for (const auto& [x, y] : places) ring.push_back(AddPoint(x, y, 7));
        if (!twinsFirst) addTwins();
        SetOutline(ring);
        ASSERT_TRUE(SaveOutlineFile(File("t.BN2")));
        ClearOutline();
        const int32_t count = g_pointCount;
        ASSERT_TRUE(LoadOutlineFile(File("t.BN2")));
        EXPECT_EQ(OutlineVertices(), ring);
        EXPECT_EQ(g_pointCount, count);
        for (const int32_t t : twins) EXPECT_EQ(g_points[t].invalid, 3) << t;
    }
}

// A ring round an island of ground passes some corners twice; given the other way round or
// started elsewhere, as another program may write it, one of those corners comes first. Only
// the ring's last corner repeating its first is a closing copy: one met again before then
// is a corner of the ring, and dropping it cut a hole triangle off.
TEST_F(OutlineHoleFilesTest, RingsRoundIslandsReadTheSameWhereverTheyStartAndWhicheverWayTheyRun) {
    using holetest::BuildLatticeTin;
    using holetest::SetPickPolygon;
    for (const auto& [seed, island] : {std::pair{700u, 3}, std::pair{706u, 3}, std::pair{701u, 4}}) {
        InitDataModel();
        const auto l = BuildLatticeTin(12, 10.0, 1.5, seed);
        auto box = [&l](int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
            return l.Path({{c0, r0}, {c1, r0}, {c1, r1}, {c0, r1}});
        };
        MarkTrianglePointsInPolygon(SetPickPolygon(box(1, 1, 8, 8)), 0);
        ClearPicks();
        MarkTrianglePointsInPolygon(SetPickPolygon(box(island, 3, 5, 5)), 1);
        ClearPicks();
        const std::set<TriangleCorners> before = HoleTriangles();
        ASSERT_EQ(SaveHoleFile(File("island.HOL")), kHoleFileWritten);
        std::vector<std::vector<std::string>> rings(1);
        std::istringstream text(Bytes(File("island.HOL")));
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line == "E")
                rings.emplace_back();
            else
                rings.back().push_back(line);
        }
        rings.pop_back();
        ASSERT_EQ(rings.size(), 1u) << seed;
        // The corners the ring passes twice.
        std::vector<size_t> twice;
        for (size_t k = 0; k < rings[0].size(); ++k)
            if (std::count(rings[0].begin(), rings[0].end(), rings[0][k]) == 2) twice.push_back(k);
        ASSERT_GE(twice.size(), 2u) << seed;
        // Reversed, reversed and closed, and started at every corner passed twice, either way.
        for (int variant = 0; variant < 2 + 2 * static_cast<int>(twice.size()); ++variant) {
            std::string out;
            for (std::vector<std::string> ring : rings) {
                if (variant >= 2)
                    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(twice[(variant - 2) / 2]),
                                ring.end());
                if (variant % 2 == 1 || variant < 2) std::reverse(ring.begin(), ring.end());
                if (variant == 1) ring.push_back(ring.front());
                for (const std::string& v : ring) out += v + "\r\n";
                out += "E\r\n";
            }
            Write(File("other.HOL"), out);
            ReleaseAllHoleMarks();
            ASSERT_EQ(LoadHoleFile(File("other.HOL"), [] { return int32_t{kHoleAreaVolume}; }), 1);
            EXPECT_EQ(HoleTriangles(), before) << "seed " << seed << " variant " << variant;
        }
    }
}

// Another program's outline file may give the ring closed, list a vertex twice or hold twins
// a hair apart, on a point or where a new point is made: the outline still passes each place
// once, and the TIN built in it is the one built in the outline the file was written from.
TEST_F(OutlineHoleFilesTest, OutlineFileGivenClosedOrWithTwinLinesGivesTheSameOutlineAndTin) {
    auto triangles = [] {
        std::set<TriangleCorners> t;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            t.insert(SortedCorners(r.a, r.b, r.apexSearch));
            if (r.apexBack != kNoApex) t.insert(SortedCorners(r.a, r.b, r.apexBack));
        }
        return t;
    };
    const char* const kinds[] = {"as written", "closed", "closed twice", "first twice", "a middle one twice",
                                 "twin 0.6 mm beside", "new point and its twin", "closed a hair beside"};
    for (int kind = 0; kind < 8; ++kind) {
        InitDataModel();
        const double origin = kind % 2 ? 1000.0 : 1.0e6;
        holetest::BuildLatticeTin(6, 10.0, 1.5, 800 + kind, origin, origin);
        const std::vector<int32_t> ring = OutlineVertices();
        const std::set<TriangleCorners> want = triangles();
        ASSERT_TRUE(SaveOutlineFile(File("a.BN2")));
        std::vector<std::string> lines;
        std::istringstream text(Bytes(File("a.BN2")));
        for (std::string line; std::getline(text, line);) lines.push_back(line.substr(0, line.size() - 1));
        auto shifted = [](const std::string& line, double dx) {
            double x = 0;
            EXPECT_TRUE(ParseNumberField(line.substr(0, line.find(',')), &x));
            return FormatString("%.4f", x + dx) + line.substr(line.find(','));
        };
        if (kind == 1 || kind == 2) lines.push_back(lines.front());
        if (kind == 2) lines.push_back(lines.front());
        if (kind == 3) lines.insert(lines.begin() + 1, lines.front());
        if (kind == 4) lines.insert(lines.begin() + 5, lines[4]);
        if (kind == 5) lines.insert(lines.begin() + 3, shifted(lines[2], 0.0006));
        if (kind == 7) lines.push_back(shifted(lines.front(), -0.0009));
        int32_t made = 0;
        if (kind == 6) {
            // A place between two outline points, listed twice 0.3 mm apart: one new point.
            lines.insert(lines.begin() + 3, FormatString("%.3f,%.3f,50.000", (g_points[ring[2]].x + g_points[ring[3]].x) / 2,
                                                         (g_points[ring[2]].y + g_points[ring[3]].y) / 2));
            lines.insert(lines.begin() + 4, shifted(lines[3], 0.0003));
            made = 1;
        }
        std::string bytes;
        for (const std::string& line : lines) bytes += line + "\r\n";
        Write(File("b.BN2"), bytes);
        ClearOutline();
        const int32_t points = g_pointCount;
        ASSERT_TRUE(LoadOutlineFile(File("b.BN2"))) << kinds[kind];
        EXPECT_EQ(g_pointCount, points + made) << kinds[kind];
        std::vector<int32_t> wantRing = ring;
        if (kind == 6) wantRing.insert(wantRing.begin() + 3, points + 1);
        EXPECT_EQ(OutlineVertices(), wantRing) << kinds[kind];
        if (kind == 6) continue;
        g_tinEdgeCount = 0;
        holetest::BuildTinInOutline();
        EXPECT_EQ(triangles(), want) << kinds[kind];
    }
}
