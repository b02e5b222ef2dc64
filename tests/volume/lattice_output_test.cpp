#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>

#include "model/geodesy.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/text_io.h"
#include "pointedit/point_array.h"
#include "volume/lattice_output.h"
#include "volume/mesh_data.h"
#include "volume/mesh_elevation_command.h"
#include "volume_test_support.h"
#include "../support/command_output.h"
#include "../support/file_size_limit.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

using namespace voltest;
namespace fs = std::filesystem;

namespace {

class LatticeOutput : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        SetLongLoopPollInterval(0);
        m_folder = FreshFolder("lattice_output");
        // The TIN: a rectangle of the plane z = 50 + 0.1234 (x - 100) - 0.0567 (y - 200);
        // the mesh: 40 x 30 m, pitch 10, turned by 30 degrees round (100, 200).
        auto plane = [](double x, double y) { return 50 + 0.1234 * (x - 100) - 0.0567 * (y - 200); };
        const double xs[4] = {90, 117.3, 117.3, 90}, ys[4] = {150, 150, 260, 260};
        int32_t p[4];
        for (int k = 0; k < 4; ++k) p[k] = AddPoint(xs[k], ys[k], plane(xs[k], ys[k]));
        SetTin({{p[0], p[1], p[2]}, {p[0], p[2], p[3]}});
        g_meshOriginX = 100;
        g_meshOriginY = 200;
        g_meshRotation = 30;
        g_meshLength = 40;
        g_meshWidth = 30;
        g_meshPitchLength = g_meshPitchWidth = 10;
        g_meshAreaDefined = 1;
        g_planeZone = 0;
        g_newPointInvalid = 0;
        g_newPointPlotMode = 1;
    }
    void TearDown() override {
        SetHeadlessPumpCallback({});
        SetHeadlessKeyDown(key::kEscape, false);
        ClearRecordedMessages();
        ReleaseDataModel();
        fs::remove_all(m_folder);
    }
    fs::path m_folder;
};

std::string Bytes(const fs::path& path) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
    return bytes;
}

// The golden file was written by tests/data/mesh/make_lattice_golden.py from the lattice
// and plane formulas.
TEST_F(LatticeOutput, PolicyThreeMatchesTheGoldenFile) {
    const fs::path out = m_folder / "LATTICE.RND";
    WriteFileBytes(m_folder / "LATTICE.TRI", "stale");
    LatticeOutputSummary summary;
    ASSERT_EQ(WriteTriangularLatticeRnd(out.string(), 3, 100, &summary), kLatticeDone);
    EXPECT_EQ(Bytes(out), Bytes(TestData("mesh/lattice_policy3.RND")));
    EXPECT_EQ(summary.written, 18);
    EXPECT_FALSE(summary.stopped);
    EXPECT_FALSE(fs::exists(m_folder / "LATTICE.TRI"));
}

TEST_F(LatticeOutput, PolicyBelowOneTakesTheDialogsRememberedChoice) {
    MeshElevationCalcValues values = MeshElevationCalcDefaults();
    SelectMissingPolicy(values, 3);
    SetMissingValue(values, 100);
    const fs::path out = m_folder / "remembered.RND";
    ASSERT_EQ(RunTriangularLatticeOutput(out.string()), kLatticeDone);
    EXPECT_EQ(Bytes(out), Bytes(TestData("mesh/lattice_policy3.RND")));
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(LatticeOutput, StopWithEscapeKeepsThePointsAndSaysTheFileIsIncomplete) {
    const fs::path out = m_folder / "stopped.RND";
    WriteFileBytes(m_folder / "stopped.tri", "stale");
    int pumps = 0;
    SetHeadlessPumpCallback([&] {
        ++pumps;
        if (pumps == 3) SetHeadlessKeyDown(key::kEscape, true);
        if (pumps == 5) SetHeadlessKeyDown(key::kEscape, false);
    });
    ASSERT_EQ(RunTriangularLatticeOutput(out.string()), kLatticeDone);
    const std::string bytes = Bytes(out);
    EXPECT_EQ(bytes.size(), 5 * 22u + 2 * 63u);  // the header and the two points before the stop
    EXPECT_FALSE(fs::exists(m_folder / "stopped.tri"));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("incomplete"), std::string::npos);
}

// A stop part way over a file already there keeps that file and its TIN byte for byte: the
// points before the stop are part of a lattice, not a replacement for a whole one. Stops
// early, in either pass and at the last point, each over the same old pair.
TEST_F(LatticeOutput, StopPartWayKeepsAFileAlreadyThereWhole) {
    const fs::path old = m_folder / "old.RND", tin = m_folder / "old.tri";
    const std::string oldPoints = "          100.0000  200.0000  1.000  0  0  1\r\n", oldTin = "old tin";
    for (int stopAt : {2, 9, 16, 18}) {
        ASSERT_TRUE(WriteFileBytes(old, oldPoints));
        ASSERT_TRUE(WriteFileBytes(tin, oldTin));
        ClearRecordedMessages();
        int pumps = 0;
        SetHeadlessPumpCallback([&] {
            ++pumps;
            SetHeadlessKeyDown(key::kEscape, pumps == stopAt);
        });
        LatticeOutputSummary summary;
        ASSERT_EQ(WriteTriangularLatticeRnd(old.string(), 3, 100, &summary), kLatticeDone);
        SetHeadlessPumpCallback({});
        EXPECT_TRUE(summary.stopped) << stopAt;
        EXPECT_EQ(Bytes(old), oldPoints) << stopAt;
        EXPECT_EQ(Bytes(tin), oldTin) << stopAt;
        EXPECT_TRUE(testsupport::TemporariesLeftIn(m_folder).empty()) << stopAt;
        EXPECT_EQ(LatticeOutputStatus(kLatticeDone, summary).find("incomplete"), std::string::npos) << stopAt;
    }
    // The command says the file was kept.
    ClearRecordedMessages();
    int pumps = 0;
    SetHeadlessPumpCallback([&] { SetHeadlessKeyDown(key::kEscape, ++pumps == 3); });
    ASSERT_EQ(RunTriangularLatticeOutput(old.string()), kLatticeDone);
    EXPECT_EQ(Bytes(old), oldPoints);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("kept"), std::string::npos) << RecordedMessages()[0].text;
    // Run again without a stop: the whole lattice, as a fresh run writes it.
    SetHeadlessPumpCallback({});
    SetHeadlessKeyDown(key::kEscape, false);
    ASSERT_EQ(WriteTriangularLatticeRnd(old.string(), 3, 100), kLatticeDone);
    EXPECT_EQ(Bytes(old), Bytes(TestData("mesh/lattice_policy3.RND")));
    EXPECT_FALSE(fs::exists(tin));
}

// The write passes messages on: meanwhile the program is busy, so no command frees the TIN
// or the points it reads.
TEST_F(LatticeOutput, CommandsWaitWhileItWrites) {
    int pumps = 0, idle = 0;
    SetHeadlessPumpCallback([&] {
        ++pumps;
        idle += IsBusy() ? 0 : 1;
    });
    ASSERT_EQ(WriteTriangularLatticeRnd((m_folder / "busy.RND").string(), 3, 100, nullptr), kLatticeDone);
    SetHeadlessPumpCallback({});
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(idle, 0);
    EXPECT_FALSE(IsBusy());
}

TEST_F(LatticeOutput, FailuresAreShown) {
    struct Case {
        std::string path;
        int32_t result;
        std::string message;
    } const cases[] = {
        {"", kLatticeBadPath, "ファイル名が正しくありません。"},
        {"a.R", kLatticeBadPath, "ファイル名が正しくありません。"},
        {"/nonexistent/folder/x.RND", kLatticeCannotCreate,
         "ファイルが作成できませんでした。\n/nonexistent/folder/x.RND"},
    };
    for (const Case& k : cases) {
        ClearRecordedMessages();
        EXPECT_EQ(RunTriangularLatticeOutput(k.path), k.result) << k.path;
        ASSERT_EQ(RecordedMessages().size(), 1u) << k.path;
        EXPECT_EQ(RecordedMessages()[0].text, k.message);
    }
}

// No point written: no file is made, a file already there stays with its TIN, and the
// user is told there was nothing to write rather than that a file was made.
TEST_F(LatticeOutput, NoPointWrittenLeavesNoFileAndKeepsAnOldOne) {
    const double ring[5][2] = {{1000, 1000}, {1010, 1000}, {1010, 1010}, {1000, 1010}, {1000, 1000}};
    for (int k = 0; k < 5; ++k) g_meshAreaPolygon[k + 1] = {ring[k][0], ring[k][1], 0, 0, 0};
    g_meshAreaPolygonCount = 5;  // a range that holds no lattice point
    const fs::path out = m_folder / "none.RND";
    EXPECT_EQ(WriteTriangularLatticeRnd(out.string(), 3, 100), kLatticeDone);
    EXPECT_FALSE(fs::exists(out));
    const fs::path old = m_folder / "old.RND";
    ASSERT_TRUE(WriteFileBytes(old, "old points\r\n"));
    ASSERT_TRUE(WriteFileBytes(m_folder / "old.tri", "old tin"));
    EXPECT_EQ(WriteTriangularLatticeRnd(old.string(), 3, 100), kLatticeDone);
    EXPECT_EQ(Bytes(old), "old points\r\n");
    EXPECT_EQ(Bytes(m_folder / "old.tri"), "old tin");
    EXPECT_TRUE(testsupport::TemporariesLeftIn(m_folder).empty());

    ClearRecordedMessages();
    EXPECT_EQ(RunTriangularLatticeOutput(old.string()), kLatticeDone);
    EXPECT_EQ(Bytes(old), "old points\r\n");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "出力するデータがありません。");
}

// Stopped before the first point: the file there is untouched, so it is not called incomplete.
TEST_F(LatticeOutput, StopBeforeTheFirstPointKeepsTheOldFile) {
    const fs::path old = m_folder / "old.RND";
    ASSERT_TRUE(WriteFileBytes(old, "old points\r\n"));
    int pumps = 0;
    SetHeadlessPumpCallback([&] { SetHeadlessKeyDown(key::kEscape, ++pumps == 1); });
    ASSERT_EQ(RunTriangularLatticeOutput(old.string()), kLatticeDone);
    EXPECT_EQ(Bytes(old), "old points\r\n");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text.find("incomplete"), std::string::npos) << RecordedMessages()[0].text;
}

TEST_F(LatticeOutput, AWriteFailingHalfWayKeepsTheOldPointsAndTheirTin) {
    const fs::path out = m_folder / "LATTICE.RND";
    WriteFileBytes(m_folder / "LATTICE.tri", "old tin");
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(
        out, [&] { EXPECT_EQ(WriteTriangularLatticeRnd(out.string(), 3, 100), kLatticeWriteFailed); }));
    EXPECT_EQ(Bytes(m_folder / "LATTICE.tri"), "old tin");
}

// The missing-point value goes into the height column as given: one the column cannot hold
// would shift the flags after it, so it refuses the file and keeps the one already there.
TEST_F(LatticeOutput, MissingValueAtTheHeightColumnLimits) {
    struct Case {
        double value;
        const char* read;  // the height as the written column holds it; null: refused
    } const cases[] = {
        {999999.999, "999999.999"},   {999999.9994, "999999.999"}, {-99999.999, "-99999.999"},
        {-99999.9994, "-99999.999"}, {999999.9996, nullptr},      {1e6, nullptr},
        {-99999.9996, nullptr},      {-1e5, nullptr},
    };
    const fs::path out = m_folder / "edge.RND";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WriteFileBytes(out, "old");
        ClearRecordedMessages();
        LatticeOutputSummary summary;
        const int32_t result = WriteTriangularLatticeRnd(out.string(), 3, c.value, &summary);
        if (!c.read) {
            EXPECT_NE(result, kLatticeDone);
            EXPECT_EQ(Bytes(out), "old");
            EXPECT_EQ(LatticeOutputStatus(result, summary).rfind("座標値がファイルの桁数に収まらないため保存できません。", 0),
                      0u);
            continue;
        }
        ASSERT_EQ(result, kLatticeDone);
        std::istringstream lines(Bytes(out));
        std::string line;
        int32_t filled = 0, points = 0;
        for (int i = 0; i < 5; ++i) std::getline(lines, line);
        while (std::getline(lines, line)) {
            ASSERT_EQ(line.size(), 62u) << line;  // 63 bytes with CR LF
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
            RandomPoint p{};
            ASSERT_TRUE(ParseRndPointLine(line, p)) << line;
            ++points;
            if (p.outside != 1) continue;
            ++filled;
            EXPECT_EQ(p.z, std::strtod(c.read, nullptr)) << line;
        }
        EXPECT_EQ(points, 18);
        EXPECT_GT(filled, 0);
    }
}

// Lattice points a hair beside the origin, heights and the missing-point value a hair
// beside the values the columns print as zero, the grid turned by quarter turns (whose
// cosines are a hair off zero) and by 30 degrees: no column holds a zero with a sign.
// Witness: Python's float() of every column, a zero read back without its sign.
TEST_F(LatticeOutput, ColumnsThatPrintAsZeroShowNoSign) {
    std::mt19937_64 rng(44017);
    const int32_t count = testsupport::RandomCaseCount(24);
    std::string files;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        testsupport::NearPrintedZero draw(rng());
        const double z0 = draw.Three(), gx = n % 2 ? 0 : 1e-9;
        // Half the grid's width: the rest of its points miss the TIN and take the missing value.
        const double xs[4] = {-30, 30, 30, -30}, ys[4] = {-30, -30, 30, 30};
        int32_t p[4];
        for (int k = 0; k < 4; ++k) p[k] = AddPoint(xs[k] / 2, ys[k] / 2, z0 + gx * xs[k]);
        SetTin({{p[0], p[1], p[2]}, {p[0], p[2], p[3]}});
        g_meshOriginX = draw.Four();
        g_meshOriginY = draw.Four();
        g_meshRotation = std::array<double, 5>{0, 90, 180, 270, 30}[rng() % 5];
        g_meshLength = g_meshWidth = 20;
        g_meshPitchLength = g_meshPitchWidth = 5;
        g_meshAreaDefined = 1;
        const fs::path out = m_folder / FormatString("z%d.RND", n);
        ASSERT_EQ(WriteTriangularLatticeRnd(out.string(), 3, draw.Three()), kLatticeDone) << n;
        files += " '" + out.string() + "'";
    }
    const std::optional<std::string> back = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "rows = signed = 0\n"
        "for name in sys.argv[1:]:\n"
        "  for rec in open(name, \"rb\").read().split(b\"\\r\\n\")[5:-1]:\n"
        "    rows += 1\n"
        "    for t in (rec[10:24], rec[26:40], rec[42:52]):\n"
        "      if repr(float(t)) == \"-0.0\":\n"
        "        signed += 1\n"
        "        print(name, rec.decode())\n"
        "print(\"rows\", rows, \"signed\", signed)\n"
        "'" + files);
    ASSERT_TRUE(back.has_value());
    EXPECT_NE(back->find("rows "), std::string::npos) << *back;
    EXPECT_EQ(back->find("rows 0 "), std::string::npos) << *back;
    EXPECT_NE(back->find(" signed 0\n"), std::string::npos) << *back;
}

}  // namespace
