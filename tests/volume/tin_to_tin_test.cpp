#include "volume/tin_to_tin.h"

#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_with_holes_2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "../support/file_size_limit.h"
#include "../support/hair_offsets.h"
#include "../support/peak_memory.h"
#include "../support/random_count.h"
#include "../support/rnd_column_edges.h"
#include "../support/sanitizers.h"
#include "model/progress.h"
#include "platform/input.h"
#include "platform/text_io.h"
#include "volume/tin_volume_command.h"
#include "volume/tin_volume_regions.h"
#include "volume_test_support.h"

using namespace voltest;

namespace {

class TinToTin : public ::testing::Test {
protected:
    void SetUp() override { InitDataModel(); }
    void TearDown() override {
        SetHeadlessKeyDown(key::kEscape, false);
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

double Flat(double, double) { return 0; }

TEST_F(TinToTin, IdenticalTinsGiveNoVolumeAndAllAreaCoincides) {
    MakeGridTin(4, 5, 20, [](double x, double y) { return 100 + 0.1 * x - 0.05 * y + 0.001 * x * y; });
    const auto base = WriteBaseTin(FreshFolder("identical"), "base");
    TinVolumeRequest q;
    EXPECT_EQ(CalcTinToTinVolume(base, &q), 40);  // each triangle with itself only
    EXPECT_EQ(q.plusVolume, 0);
    EXPECT_EQ(q.minusVolume, 0);
    EXPECT_NEAR(q.zeroArea, 80 * 100, 1e-9);
    EXPECT_NEAR(q.totalArea, 80 * 100, 1e-9);
    EXPECT_EQ(q.overhangCount, 0);
}

TEST_F(TinToTin, PlaneRaisedByAConstant) {
    MakeGridTin(5, 5, 20, Flat);
    const auto base = WriteBaseTin(FreshFolder("raised"), "base");
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].z += 2;
    TinVolumeRequest q;
    EXPECT_GT(CalcTinToTinVolume(base, &q), 0);
    EXPECT_NEAR(q.plusVolume, 20000, 1e-6);
    EXPECT_EQ(q.minusVolume, 0);
    EXPECT_NEAR(q.plusArea, 10000, 1e-6);
    EXPECT_NEAR(q.totalArea, 10000, 1e-9);
}

TEST_F(TinToTin, CrossingPlanesOverAnotherTriangulation) {
    // Base z = X - 50 on one diagonal, current z = 0 on the other: the surfaces cross at
    // X = 50, inside the triangles of the 5 x 5 grid.
    MakeGridTin(5, 5, 20, [](double x, double) { return x - 50; });
    const auto base = WriteBaseTin(FreshFolder("crossing"), "base");
    MakeGridTin(5, 5, 20, Flat, true);
    TinVolumeRequest q;
    EXPECT_GT(CalcTinToTinVolume(base, &q), 50);
    EXPECT_NEAR(q.plusVolume, 125000, 1e-6);
    EXPECT_NEAR(q.minusVolume, -125000, 1e-6);
    EXPECT_NEAR(q.plusArea, 5000, 1e-6);
    EXPECT_NEAR(q.minusArea, 5000, 1e-6);
    EXPECT_NEAR(q.totalArea, 10000, 1e-9);
}

TEST_F(TinToTin, PlaneAgainstPyramid) {
    // Base: a pyramid of height 30 over 100 x 100; current: flat at 0 on a finer grid.
    const int32_t c = AddPoint(50, 50, 30);
    const int32_t p1 = AddPoint(0, 0, 0), p2 = AddPoint(0, 100, 0), p3 = AddPoint(100, 100, 0), p4 = AddPoint(100, 0, 0);
    SetTin({{c, p1, p2}, {c, p2, p3}, {c, p3, p4}, {c, p4, p1}});
    const auto base = WriteBaseTin(FreshFolder("pyramid"), "base");
    MakeGridTin(7, 7, 100.0 / 7, Flat);
    TinVolumeRequest q;
    EXPECT_GT(CalcTinToTinVolume(base, &q), 0);
    EXPECT_NEAR(q.minusVolume, -100.0 * 100 * 30 / 3, 1e-6);
    EXPECT_EQ(q.plusVolume, 0);
}

TEST_F(TinToTin, UncoveredPartsCountOnlyInTheTotalArea) {
    // Base covers X 0..50; current X 0..100; a current triangle beyond the base's box is not
    // counted at all.
    MakeGridTin(1, 2, 50, Flat);
    const auto base = WriteBaseTin(FreshFolder("partial"), "base");
    MakeGridTin(4, 4, 25, [](double, double) { return 1.0; });
    TinVolumeRequest q;
    EXPECT_GT(CalcTinToTinVolume(base, &q), 0);
    EXPECT_NEAR(q.plusArea, 5000, 1e-6);
    EXPECT_NEAR(q.plusVolume, 5000, 1e-6);
    // Rows 0 and 1 lie on the base; row 2 touches its box at X = 50; row 3 is beyond it.
    EXPECT_NEAR(q.totalArea, 7500, 1e-9);
}

TEST_F(TinToTin, HoleOptionsChooseTheTriangles) {
    // Two triangles, the second a hole triangle on both sides.
    auto make = [] {
        InitDataModel();
        const int32_t a = AddPoint(0, 0, 1), b = AddPoint(0, 10, 1), c = AddPoint(10, 0, 1), d = AddPoint(10, 10, 1);
        SetTin({{a, b, d}, {a, d, -c}});
    };
    make();
    const auto base = WriteBaseTin(FreshFolder("holes"), "base");
    struct Case {
        int32_t baseOption, currentOption;
        double zeroArea;
    };
    for (const Case c : {Case{0, 0, 100}, Case{1, 0, 50}, Case{0, 1, 50}, Case{-1, 0, 50}, Case{-1, -1, 50}, Case{1, -1, 0}}) {
        make();
        TinVolumeRequest q;
        q.baseHoleOption = c.baseOption;
        q.currentHoleOption = c.currentOption;
        CalcTinToTinVolume(base, &q);
        EXPECT_NEAR(q.zeroArea, c.zeroArea, 1e-9) << c.baseOption << " " << c.currentOption;
    }
}

TEST_F(TinToTin, OverlappingBaseCountsOverhangAndMarksItsRegions) {
    // The base holds the same triangle twice (two separate copies of its points).
    const int32_t a = AddPoint(0, 0, 0), b = AddPoint(10, 0, 0), c = AddPoint(0, 10, 0);
    const int32_t d = AddPoint(0, 0, 0), e = AddPoint(10, 0, 0), f = AddPoint(0, 10, 0);
    SetTin({{a, b, c}, {d, e, f}});
    const auto folder = FreshFolder("overhang");
    const auto base = WriteBaseTin(folder, "base");
    InitDataModel();
    SetTin({{AddPoint(0, 0, 1), AddPoint(10, 0, 1), AddPoint(0, 10, 1)}});
    const std::string regionPath = (folder / "regions.bin").string();
    TinVolumeRequest q;
    q.regionMode = 1;
    q.regionFile = CreateRegionFile(regionPath);
    ASSERT_NE(q.regionFile, nullptr);
    EXPECT_EQ(CalcTinToTinVolume(base, &q), 2);
    EXPECT_EQ(q.overhangCount, 1);
    EXPECT_NEAR(q.overhangArea, 50, 1e-6);
    EXPECT_NEAR(q.plusVolume, 100, 1e-9);
    ASSERT_EQ(q.plusRegionCount, 2);
    ASSERT_TRUE(WriteRegionHeader(q.regionFile, q.plusRegionCount + q.minusRegionCount));
    std::vector<RegionRecord> records;
    ASSERT_TRUE(ReadRegionFile(regionPath, &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].count, 3);   // first cover
    EXPECT_EQ(records[1].count, -3);  // covered again
    std::fclose(q.regionFile);
}

TEST_F(TinToTin, RegionFileRoundTripsAndListsItsRecords) {
    MakeGridTin(5, 5, 20, [](double x, double) { return x - 50; });
    const auto folder = FreshFolder("regions");
    const auto base = WriteBaseTin(folder, "base");
    MakeGridTin(5, 5, 20, Flat, true);
    const std::string regionPath = (folder / "t_vol1").string();
    TinVolumeRequest q;
    q.regionMode = 2;
    q.regionFile = CreateRegionFile(regionPath);
    ASSERT_GT(CalcTinToTinVolume(base, &q), 0);
    EXPECT_EQ(q.plusRegionCount, 0);
    ASSERT_GT(q.minusRegionCount, 0);
    ASSERT_TRUE(WriteRegionHeader(q.regionFile, q.minusRegionCount));
    // Read through a second handle while the first stays open: the header has reached it.
    std::vector<RegionRecord> records;
    ASSERT_TRUE(ReadRegionFile(regionPath, &records));
    ASSERT_EQ(static_cast<int32_t>(records.size()), q.minusRegionCount);
    double volume = 0, area = 0;
    for (const RegionRecord& r : records) {
        EXPECT_LT(r.volume, 0);
        volume += r.volume;
        area += r.area;
        double a = 0;
        EXPECT_NEAR(PolygonPrismVolume(r.vertices.data(), static_cast<int32_t>(r.vertices.size()), &a), r.volume, 1e-6);
        EXPECT_NEAR(a, r.area, 1e-9);
    }
    EXPECT_NEAR(volume, -125000, 1e-6);
    EXPECT_NEAR(area, 5000, 1e-6);

    std::string first, second;
    ASSERT_TRUE(ReadFileBytes(regionPath, first));
    ASSERT_TRUE(WriteRegionFile(folder / "copy", records));
    ASSERT_TRUE(ReadFileBytes(folder / "copy", second));
    EXPECT_EQ(first, second);

    ASSERT_EQ(WriteRegionList(regionPath, folder / "list.TXT"), 0);
    std::string list;
    ASSERT_TRUE(ReadFileBytes(folder / "list.TXT", list));
    EXPECT_EQ(list.rfind(FormatString("NO 1, %d, %10.5f, %10.5f\r\n %10.5f,", std::abs(records[0].count), records[0].volume,
                                      records[0].area, records[0].vertices[0].y),
                         0),
              0u);
    EXPECT_EQ(list.find("-3,"), std::string::npos);
    std::fclose(q.regionFile);
}

// The dialog's calculation against `base` in region mode `mode`, its region file in `folder`
// or, where it cannot be made, under the plain file "plain" there.
TinVolumeDialogState CalculateWithRegionFile(const std::filesystem::path& folder, const std::filesystem::path& base,
                                             int32_t mode, bool makeable) {
    TinVolumeDialogState state;
    state.regionPath = ((makeable ? folder : folder / "plain") / "t_vol1").string();
    state.basePath = base.string();
    state.request.regionMode = mode;
    ClearRecordedMessages();
    EXPECT_GE(RunTinVolumeCalculation(&state, nullptr), 1);
    return state;
}

// Regions are written only into a region file that could be made for a mode that asks for
// them; one asked for that could not be made is told by its name, and nothing else is said.
void ExpectRegionsOnlyWhereTheFileWasMade(const TinVolumeDialogState& state, int32_t mode, bool makeable) {
    EXPECT_EQ(state.regionRecordCount > 0, mode != 0 && makeable);
    if (mode != 0 && !makeable) {
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find(state.regionPath), std::string::npos) << RecordedMessages()[0].text;
    } else {
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// The dialog's calculation with each region mode, the region file in a folder that is a
// plain file (so it cannot be made, whoever runs the test) or in a real one: the volumes
// come either way (z = x - 50 against 0 over 100 m x 100 m: 125000 m3 each side), and a
// region file that cannot be made for the regions asked for is told by its name.
TEST_F(TinToTin, RegionFileThatCannotBeMadeIsToldAndTheVolumesStillCome) {
    MakeGridTin(5, 5, 20, [](double x, double) { return x - 50; });
    const auto folder = FreshFolder("unmade");
    const auto base = WriteBaseTin(folder, "base");
    MakeGridTin(5, 5, 20, Flat, true);
    ASSERT_TRUE(WriteFileBytes(folder / "plain", "x"));
    for (const bool makeable : {false, true})
        for (const int32_t mode : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(mode) + (makeable ? " in a folder" : " under a file"));
            TinVolumeDialogState state = CalculateWithRegionFile(folder, base, mode, makeable);
            EXPECT_NEAR(state.request.plusVolume, 125000, 1e-6);
            EXPECT_NEAR(state.request.minusVolume, -125000, 1e-6);
            EXPECT_NEAR(state.request.plusArea + state.request.minusArea, 10000, 1e-6);
            ExpectRegionsOnlyWhereTheFileWasMade(state, mode, makeable);
            CloseTinVolumeRegionFile(&state);
        }
}

// Random slopes z = s (x - x0) for the base against flat ground (rows 0..100 m, grid cells
// of 20 m, x0 on a grid line, a hair beside one, or anywhere between), each region mode,
// the region file in a folder or under a plain file: the volumes come as the closed form
// of the base's written heights gives them (triangles where a row pair crosses zero,
// trapezoids elsewhere), and only a region file asked for that cannot be made is told,
// by its name.
TEST_F(TinToTin, RandomSlopesGiveClosedFormVolumesWhetherOrNotTheRegionFileCanBeMade) {
    std::mt19937_64 rng(8613);
    const auto folder = FreshFolder("unmade_random");
    ASSERT_TRUE(WriteFileBytes(folder / "plain", "x"));
    const int32_t runs = testsupport::RandomCaseCount(12);
    for (int32_t run = 0; run < runs; ++run) {
        const double s = std::exp(std::uniform_real_distribution<double>(std::log(0.01), std::log(5.0))(rng));
        double x0 = 0;
        switch (rng() % 3) {
            case 0: x0 = 20.0 * (1 + rng() % 4); break;
            case 1: x0 = 20.0 * (1 + rng() % 4) + (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(std::uniform_real_distribution<double>(0, 1)(rng)); break;
            default: x0 = std::uniform_real_distribution<double>(1, 99)(rng);
        }
        const int32_t mode = static_cast<int32_t>(rng() % 3);
        const bool makeable = rng() % 2 == 0;
        SCOPED_TRACE(FormatString("run %d: s %.17g, x0 %.17g, mode %d, %s", run, s, x0, mode,
                                  makeable ? "in a folder" : "under a file"));
        MakeGridTin(5, 5, 20, [&](double x, double) { return s * (x - x0); });
        const auto base = WriteBaseTin(folder, "base");
        MakeGridTin(5, 5, 20, Flat, rng() % 2 == 0);
        TinVolumeDialogState state = CalculateWithRegionFile(folder, base, mode, makeable);
        // The base file keeps its heights to the millimetre: between two rows the base is the
        // line through their written heights, over 100 m across.
        double plus = 0, minus = 0;
        for (int r = 0; r < 5; ++r) {
            const double za = std::round(s * (20.0 * r - x0) * 1000) / 1000;
            const double zb = std::round(s * (20.0 * (r + 1) - x0) * 1000) / 1000;
            const auto part = [](double a, double b) {  // integral of max(0, z) over 20 m
                if (a <= 0 && b <= 0) return 0.0;
                if (a >= 0 && b >= 0) return 20 * (a + b) / 2;
                const double top = std::max(a, b);
                return 20 * top / (std::abs(a) + std::abs(b)) * top / 2;
            };
            minus -= 100 * part(za, zb);
            plus += 100 * part(-za, -zb);
        }
        EXPECT_NEAR(state.request.plusVolume, plus, 1e-6);
        EXPECT_NEAR(state.request.minusVolume, minus, 1e-6);
        EXPECT_NEAR(state.request.plusArea + state.request.minusArea, 10000, 1e-6);
        ExpectRegionsOnlyWhereTheFileWasMade(state, mode, makeable);
        CloseTinVolumeRegionFile(&state);
        std::filesystem::remove(folder / "t_vol1");
    }
}

TEST_F(TinToTin, ADamagedRegionFileEndsTheReadingAtTheBadRecord) {
    const auto folder = FreshFolder("bad_regions");
    RegionRecord good;
    good.count = 3;
    good.volume = 1;
    good.area = 2;
    good.vertices = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    RegionRecord bad = good;
    bad.count = 9;
    ASSERT_TRUE(WriteRegionFile(folder / "r", {good, bad, good}));
    std::vector<RegionRecord> records;
    ASSERT_TRUE(ReadRegionFile(folder / "r", &records));
    EXPECT_EQ(records.size(), 1u);
    // Cut short inside the second record.
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(folder / "r", bytes));
    ASSERT_TRUE(WriteFileBytes(folder / "short", bytes.substr(0, 4 + 116 + 50)));
    ASSERT_TRUE(ReadRegionFile(folder / "short", &records));
    EXPECT_EQ(records.size(), 1u);
    ASSERT_TRUE(WriteFileBytes(folder / "empty", ""));
    EXPECT_FALSE(ReadRegionFile(folder / "empty", &records));
    EXPECT_EQ(WriteRegionList(folder / "empty", folder / "list.TXT"), -1);
    EXPECT_FALSE(std::filesystem::exists(folder / "list.TXT"));
    // A list whose write fails half way is told and keeps the one that was there.
    const auto kept = folder / "kept.TXT";
    ClearRecordedMessages();
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(kept, [&] { EXPECT_EQ(WriteRegionList(folder / "r", kept), -2); }));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ファイル書き込みができません。\n" + kept.string());
}

// A fill region of a few cubic millimetres and corners a hair below zero: the list shows
// zeros without a sign, a real fill its sign, every line in its columns.
TEST_F(TinToTin, RegionListShowsValuesThatPrintAsZeroWithoutASign) {
    const auto folder = FreshFolder("zero_regions");
    RegionRecord r;
    r.count = -3;
    r.volume = -4e-6;
    r.area = 1e-9;
    r.vertices = {{-1e-9, 0, -0.000004, -0.000006}, {1e-3, -0.0000049, 0, 0}, {0, 1e-3, -0.00001, -0.000005}};
    RegionRecord fill = r;
    fill.count = 3;
    fill.volume = -0.000005;  // a binary hair beyond the half of the last place
    ASSERT_TRUE(WriteRegionFile(folder / "r", {r, fill}));
    ASSERT_EQ(WriteRegionList(folder / "r", folder / "list.TXT"), 0);
    std::string list;
    ASSERT_TRUE(ReadFileBytes(folder / "list.TXT", list));
    const std::string corners = "    0.00000,    0.00000,    0.00000,   -0.00001\r\n"
                                "    0.00100,    0.00000,    0.00000,    0.00000\r\n"
                                "    0.00000,    0.00100,   -0.00001,   -0.00001\r\n";
    EXPECT_EQ(list, "NO 1, 3,    0.00000,    0.00000\r\n" + corners + "NO 2, 3,   -0.00001,    0.00000\r\n" + corners);
}

TEST_F(TinToTin, BadBaseFilesAreRefusedWithAMessage) {
    MakeGridTin(2, 2, 10, Flat);
    const auto folder = FreshFolder("bad_base");
    const auto base = WriteBaseTin(folder, "base");
    std::string tri, rnd;
    ASSERT_TRUE(ReadFileBytes(folder / "base.TRI", tri));
    ASSERT_TRUE(ReadFileBytes(folder / "base.RND", rnd));
    const int32_t currentEdges = g_tinEdgeCount;
    struct Case {
        const char* what;
        std::string tri, rnd;
    };
    std::string hugeCount = tri;
    hugeCount[8] = '\xff';
    hugeCount[9] = '\xff';
    hugeCount[10] = '\xff';
    hugeCount[11] = '\x7f';
    // A header claiming 10^8 records (the largest count allowed) and 11 bytes after it.
    std::string claimsMaximum = tri.substr(0, 16) + std::string(11, '\x01');
    const char maximum[4] = {'\x00', '\xe1', '\xf5', '\x05'};  // 100000000
    claimsMaximum.replace(8, 4, maximum, 4);
    const size_t lineLength = rnd.find("\r\n", rnd.size() - 3 - 63) ;
    const Case cases[] = {
        {"no files", "", ""},
        {"truncated .TRI", tri.substr(0, tri.size() - 5), rnd},
        {"absurd count", hugeCount, rnd},
        {"count of 10^8 in 27 bytes", claimsMaximum, rnd},
        {"bytes after the last record", tri + "\x01\x02", rnd},
        {"short .RND", tri, rnd.substr(0, lineLength - 62)},
        {"damaged .RND line", tri, rnd.substr(0, rnd.size() - 30) + "x\r\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder / "base.TRI");
        std::filesystem::remove(folder / "base.RND");
        if (!c.tri.empty()) {
            ASSERT_TRUE(WriteFileBytes(folder / "base.TRI", c.tri));
        }
        if (!c.rnd.empty()) {
            ASSERT_TRUE(WriteFileBytes(folder / "base.RND", c.rnd));
        }
        ClearRecordedMessages();
        TinVolumeRequest q;
        const int64_t peakBefore = testsupport::PeakResidentMiB();
        EXPECT_EQ(CalcTinToTinVolume(base, &q), 0) << c.what;
        EXPECT_LT(testsupport::PeakResidentMiB() - peakBefore, testsupport::kSmallFileMemoryMiB) << c.what;
        ASSERT_EQ(RecordedMessages().size(), 1u) << c.what;
        if (!c.tri.empty() && c.rnd == rnd && c.tri != tri) {
            EXPECT_EQ(RecordedMessages()[0].text.rfind("現況データの三角網ファイルが読めません。", 0), 0u) << c.what;
        }
        EXPECT_EQ(q.totalArea, 0) << c.what;
        EXPECT_EQ(g_tinEdgeCount, currentEdges) << c.what;  // the current TIN stays
    }
    // No current TIN: nothing computed.
    ASSERT_TRUE(WriteFileBytes(folder / "base.TRI", tri));
    ASSERT_TRUE(WriteFileBytes(folder / "base.RND", rnd));
    g_tinEdgeCount = 0;
    TinVolumeRequest q;
    EXPECT_EQ(CalcTinToTinVolume(base, &q), 0);
}

// The base point file's values are taken whole when they fill their columns; a value running
// into the blanks around it refuses the file (cut to its columns it would be another height).
TEST_F(TinToTin, BasePointValuesWiderThanTheirColumnsRefuseTheFile) {
    const auto folder = FreshFolder("base_columns");
    for (const testsupport::RndColumnEdge& c : testsupport::RndColumnEdges()) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(folder / "base.RND", "*\r\n*\r\n*\r\n*\r\n*\r\n" + c.line + "\r\n"));
        std::vector<BasePoint> points;
        ASSERT_EQ(ReadBaseTinPoints(folder / "base.TRI", 1, &points), c.point ? 1 : 0);
        if (!c.point) continue;
        EXPECT_EQ(points[1].x, c.x);
        EXPECT_EQ(points[1].y, c.y);
        EXPECT_EQ(points[1].z, c.z);
    }
    std::filesystem::remove_all(folder);
}

// A base point line cut after each byte from its height on, the file ending there or going on: a
// point is taken only with the values the whole line holds, never a height the cut made
// shorter. Values filling their columns, near 1e8 and -1e7, and an everyday one.
TEST_F(TinToTin, BasePointLinesCutAnywhereGiveTheirValuesOrNoPoint) {
    const auto folder = FreshFolder("base_cut");
    const struct {
        std::string line;
        double x, y, z;
    } lines[] = {
        // name 0-9, X 10-23, Y 26-39, Z 42-51, the flags in 54, 57 and 60
        {std::string("P1        ") + "      100.0000" + "  " + "      200.0000" + "  " +
             "    12.345" + "  0  0  0",
         100, 200, 12.345},
        {std::string("NO.1      ") + "123456789.1234" + "  " + "-12345678.1234" + "  " +
             "-12345.678" + "  1  0  2",
         123456789.1234, -12345678.1234, -12345.678},
    };
    for (const auto& l : lines) {
        // Cut before the height's columns, a line holds no height at all.
        for (size_t cut = 42; cut <= l.line.size(); ++cut) {
            for (const char* end : {"", "\r\n"}) {
                SCOPED_TRACE(::testing::Message()
                             << "[" << l.line.substr(0, cut) << "]" << (*end ? " CR LF" : ""));
                {
                    // Without the replacing file's sync: a few hundred files.
                    std::ofstream out(folder / "base.RND", std::ios::binary);
                    out << "*\r\n*\r\n*\r\n*\r\n*\r\n" << l.line.substr(0, cut) << end;
                    ASSERT_TRUE(out.flush());
                }
                std::vector<BasePoint> points;
                if (ReadBaseTinPoints(folder / "base.TRI", 1, &points) == 0) continue;
                ASSERT_EQ(points.size(), 2u);
                EXPECT_EQ(points[1].x, l.x);
                EXPECT_EQ(points[1].y, l.y);
                EXPECT_EQ(points[1].z, l.z);
            }
        }
    }
    std::filesystem::remove_all(folder);
}

TEST_F(TinToTin, EscapeStopsWithPartialSums) {
    MakeGridTin(4, 4, 10, Flat);
    const auto base = WriteBaseTin(FreshFolder("escape"), "base");
    SetHeadlessKeyDown(key::kEscape, true);
    std::string last;
    TinVolumeRequest q;
    q.progressWindow = [&](const std::string& text) { last = text; };
    EXPECT_EQ(CalcTinToTinVolume(base, &q), -1);
    EXPECT_EQ(last, "ESC-Key Break");
}

// Stopped at any of its polls, by Escape or by closing the progress window, the dialog's
// calculation shows the break and no regions; nothing else runs meanwhile; the run after
// it gives the whole volumes (z = x - 50 against 0 over 100 m x 100 m: 125000 m3 each way).
TEST_F(TinToTin, StoppedAtAnyPollShowsTheBreakAndARerunGivesTheWholeVolumes) {
    struct Restore {
        ~Restore() {
            SetHeadlessPumpCallback({});
            SetLongLoopPollInterval(100);
            SetHeadlessKeyDown(kStopKey, false);
        }
    } restore;
    SetLongLoopPollInterval(0);
    MakeGridTin(5, 5, 20, [](double x, double) { return x - 50; });
    const auto folder = FreshFolder("stopped");
    const auto base = WriteBaseTin(folder, "base");
    MakeGridTin(5, 5, 20, Flat, true);
    TinVolumeDialogState state;
    state.regionPath = (folder / "t_vol1").string();
    state.basePath = base.string();
    state.request.regionMode = 1;
    const auto expectWhole = [&] {
        EXPECT_GE(RunTinVolumeCalculation(&state, nullptr), 1);
        EXPECT_NEAR(state.request.plusVolume, 125000, 1e-6);
        EXPECT_NEAR(state.request.minusVolume, -125000, 1e-6);
        EXPECT_NEAR(state.request.totalArea, 10000, 1e-9);
        EXPECT_GT(state.regionRecordCount, 0);
    };
    for (const bool escape : {true, false}) {
        int stops = 0;
        for (int n = 1; n < 1000; ++n) {
            SCOPED_TRACE(testing::Message() << (escape ? "Escape" : "window closed") << " at poll " << n);
            expectWhole();
            int pumps = 0;
            bool busy = true;
            SetHeadlessPumpCallback([&] {
                ++pumps;
                busy = busy && IsProgressWindowOpen() &&
                       RunTinVolumeCalculation(&state, nullptr) == kTinVolumeRefused;
                if (pumps != n) return;
                if (escape)
                    SetHeadlessKeyDown(key::kEscape, true);
                else
                    RequestProgressStop();
            });
            const int32_t r = RunTinVolumeCalculation(&state, nullptr);
            SetHeadlessPumpCallback({});
            SetHeadlessKeyDown(key::kEscape, false);
            EXPECT_TRUE(busy);
            EXPECT_FALSE(IsProgressWindowOpen());
            if (r >= 1) break;
            ++stops;
            EXPECT_EQ(r, -1);
            EXPECT_EQ(pumps, n);
            EXPECT_EQ(state.resultText, "ESC-Key Break");
            EXPECT_EQ(state.regionRecordCount, 0);
            EXPECT_FALSE(std::filesystem::exists(state.regionPath));
            expectWhole();
        }
        // A poll before each of the 50 triangles.
        EXPECT_EQ(stops, 50);
    }
    CloseTinVolumeRegionFile(&state);
}

namespace {
using ExactKernel = CGAL::Exact_predicates_exact_constructions_kernel;

// Turns the triangle counter-clockwise on the map ((X, Y) with Y east); false when its
// doubled area is `least` or below.
bool MakeCounterClockwise(double (*t)[2], double least) {
    const double cross = (t[1][1] - t[0][1]) * (t[2][0] - t[0][0]) - (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]);
    if (cross < 0) std::swap(t[1], t[2]);
    return std::fabs(cross) > least;
}

// Clips the base triangle p[0..2] against the current one p[3..5] (heights z) as the volume
// does, and gives CGAL's exact overlap of the two.
std::vector<CGAL::Polygon_with_holes_2<ExactKernel>> ClipPairAndOverlap(
    const double (*p)[2], const double* z, std::array<std::array<double, 3>, 3>& base, TinPairRecord& pair) {
    using K = ExactKernel;
    for (int k = 0; k < 3; ++k) {
        base[k] = {p[k][0], p[k][1], z[k]};
        pair.v[k] = {p[3 + k][0], p[3 + k][1], z[3 + k]};
    }
    PrepareCurrentTriangle(&pair);
    ClipTrianglePair(base, &pair);
    CGAL::Polygon_2<K> a, b;
    for (int k = 0; k < 3; ++k) {
        a.push_back(K::Point_2(p[k][1], p[k][0]));
        b.push_back(K::Point_2(p[3 + k][1], p[3 + k][0]));
    }
    std::vector<CGAL::Polygon_with_holes_2<K>> out;
    CGAL::intersection(a, b, std::back_inserter(out));
    return out;
}
}  // namespace

// The overlap of two random triangles against CGAL's exact intersection.
TEST_F(TinToTin, PairOverlapsEqualExactIntersections) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 10);
    int32_t compared = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        double p[6][2];
        for (auto& v : p) v[0] = u(rng), v[1] = u(rng);
        if (!MakeCounterClockwise(p, 1e-3) || !MakeCounterClockwise(p + 3, 1e-3)) continue;
        std::array<std::array<double, 3>, 3> base;
        TinPairRecord pair;
        const double flat[6] = {};
        const auto out = ClipPairAndOverlap(p, flat, base, pair);
        double exact = 0;
        for (const auto& poly : out) exact += CGAL::to_double(poly.outer_boundary().area());
        EXPECT_NEAR(pair.zeroArea, exact, 1e-6) << trial;
        ++compared;
    }
    EXPECT_GT(compared, 2500);
}

// Cut and fill of one pair at the edges: triangles on a small lattice (shared vertices,
// vertices on edges, collinear edges), vertices moved by a hair, coordinates near 1e6, and
// height differences that vanish everywhere, through a vertex, along an edge or stand a hair
// off zero. Witness: CGAL's exact overlap, split by the sign of the (linear) height
// difference and integrated in long double.
TEST_F(TinToTin, PairCutAndFillEqualClosedFormsAtTheEdges) {
    using K = ExactKernel;
    using LD = long double;
    std::mt19937_64 rng(20261213);
    auto pick = [&](auto const& list) { return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)]; };
    std::uniform_real_distribution<double> u(-1, 1);
    const std::vector<double> hairs = {0, 0, 0, 1e-15, -1e-15, 1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3};
    const int32_t count = testsupport::RandomCaseCount(6000);
    int32_t compared = 0;
    for (int32_t trial = 0; trial < count; ++trial) {
        const bool far = trial % 2 == 1;
        const double ox = far ? 987654.321 : 0, oy = far ? 123456.789 : 0;
        double p[6][2];
        for (auto& v : p) {
            v[0] = ox + 5.0 * std::uniform_int_distribution<int>(0, 3)(rng) + pick(hairs);
            v[1] = oy + 5.0 * std::uniform_int_distribution<int>(0, 3)(rng) + pick(hairs);
        }
        // Draws that once went wrong: an edge pair a hair from collinear that crosses near one
        // end (a corner out of turn), a corner a hair outside the other's collinear edge, and
        // near-twin corners far from the origin whose overlap went round twice.
        static const double seen[3][6][2] = {
            {{5, 5.000000000001}, {1e-12, 9.999999999}, {10, 15.000000000001}, {0, 10.000000001},
             {10.000000000000002, 15.000000000000002}, {-0.001, 5.000000000001}},
            {{15.000001, 1e-12}, {0, 1e-12}, {15.000001, 5.001}, {4.999, 0}, {10, 10}, {10, 1e-12}},
            {{987659.321, 123456.789}, {987664.321, 123471.789}, {987664.32099999895, 123466.79000000001},
             {987664.321, 123466.79000000001}, {987659.321, 123456.78900000101}, {987664.31999999995, 123471.789}}};
        if (trial <= 3 && trial != 1) std::memcpy(p, seen[trial / 2 + (trial == 3)], sizeof p);
        if (!MakeCounterClockwise(p, 1) || !MakeCounterClockwise(p + 3, 1)) continue;
        // The difference current - base, linear in the local coordinates.
        const double ga = u(rng), gb = u(rng);
        double dx = 0, dy = 0, d0 = 0;
        const int kind = trial / 2 % 5;
        if (kind == 1) {  // zero through one of the six vertices
            const auto& q = p[std::uniform_int_distribution<int>(0, 5)(rng)];
            dx = ga, dy = gb, d0 = -(ga * (q[0] - ox) + gb * (q[1] - oy));
        } else if (kind == 2) {  // zero along an edge of either triangle
            const int t = std::uniform_int_distribution<int>(0, 1)(rng) * 3, k = std::uniform_int_distribution<int>(0, 2)(rng);
            const auto &a = p[t + k], &b = p[t + (k + 1) % 3];
            dx = -(b[1] - a[1]) * ga, dy = (b[0] - a[0]) * ga;
            d0 = -(dx * (a[0] - ox) + dy * (a[1] - oy));
        } else if (kind == 3) {  // a hair off zero, or zero
            d0 = pick(hairs);
        } else if (kind == 4) {
            dx = ga, dy = gb, d0 = 5 * u(rng);
        }
        const double sx = 0.3 * u(rng), sy = 0.3 * u(rng);
        auto ground = [&](const double* v) { return 100 + sx * (v[0] - ox) + sy * (v[1] - oy); };
        auto diff = [&](const double* v) { return d0 + dx * (v[0] - ox) + dy * (v[1] - oy); };
        std::array<std::array<double, 3>, 3> base;
        TinPairRecord pair;
        double z[6];
        for (int k = 0; k < 3; ++k) z[k] = ground(p[k]), z[3 + k] = ground(p[3 + k]) + diff(p[3 + k]);
        const auto out = ClipPairAndOverlap(p, z, base, pair);
        struct V {
            LD x, y, d;
        };
        LD plus = 0, minus = 0, overlap = 0;
        for (const auto& poly : out) {
            std::vector<V> ring;
            for (auto it = poly.outer_boundary().vertices_begin(); it != poly.outer_boundary().vertices_end(); ++it)
                // Rounded from the exact value: the lazy number's own interval is too wide at 1e6.
                ring.push_back({LD(CGAL::to_double(CGAL::exact(it->y() - K::FT(ox)))),
                                LD(CGAL::to_double(CGAL::exact(it->x() - K::FT(oy)))), 0});
            // Each surface's plane through its stored vertex heights, in local long double.
            auto value = [&](const std::array<std::array<double, 3>, 3>& t, LD x, LD y) {
                LD xs[3], ys[3], zs[3];
                for (int k = 0; k < 3; ++k) xs[k] = LD(t[k][0]) - ox, ys[k] = LD(t[k][1]) - oy, zs[k] = t[k][2];
                const LD det = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
                const LD l1 = ((x - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (y - ys[0])) / det;
                const LD l2 = ((xs[1] - xs[0]) * (y - ys[0]) - (x - xs[0]) * (ys[1] - ys[0])) / det;
                return zs[0] + l1 * (zs[1] - zs[0]) + l2 * (zs[2] - zs[0]);
            };
            for (V& v : ring) v.d = value(pair.v, v.x, v.y) - value(base, v.x, v.y);
            auto integrate = [](const std::vector<V>& r, LD* area) {
                LD volume = 0;
                for (size_t i = 1; i + 1 < r.size(); ++i) {
                    const LD t = ((r[i].y - r[0].y) * (r[i + 1].x - r[0].x) - (r[i].x - r[0].x) * (r[i + 1].y - r[0].y)) / 2;
                    *area += t;
                    volume += t * (r[0].d + r[i].d + r[i + 1].d) / 3;
                }
                return volume;
            };
            auto side = [&](LD sign) {
                std::vector<V> kept;
                for (size_t i = 0; i < ring.size(); ++i) {
                    const V &s = ring[i], &e = ring[(i + 1) % ring.size()];
                    if (sign * s.d >= 0) kept.push_back(s);
                    if ((sign * s.d > 0 && sign * e.d < 0) || (sign * s.d < 0 && sign * e.d > 0)) {
                        const LD t = s.d / (s.d - e.d);
                        kept.push_back({s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), 0});
                    }
                }
                LD area = 0;
                return kept.size() < 3 ? LD(0) : integrate(kept, &area);
            };
            std::vector<V> whole = ring;
            integrate(whole, &overlap);
            plus += side(1);
            minus += side(-1);
        }
        const double area = static_cast<double>(overlap);
        // Differences under 1e-8 m on average count as none; corners 1e-9 m apart are one.
        const double tolerance = 1e-6 + 2e-8 * area + 1e-8 * std::fabs(static_cast<double>(plus - minus));
        EXPECT_NEAR(pair.plusVolume, static_cast<double>(plus), tolerance) << trial;
        EXPECT_NEAR(pair.minusVolume, static_cast<double>(minus), tolerance) << trial;
        EXPECT_NEAR(pair.plusArea + pair.minusArea + pair.zeroArea, area, 1e-5) << trial;
        if (HasFailure()) break;
        ++compared;
    }
    EXPECT_GT(compared, count / 3);
}

// Triangles that only touch, along a side or at a corner, each moved a hair (1e-15 to
// 1e-3 m) now and then, near the origin and near 1e6, the current surface crossing the base
// through the shared side: no part of the pair has an area below zero, none is a volume
// region, and what is counted is CGAL's exact overlap. Among the fixed draws: two that
// meet along a side, whose overlap of no area in four corners counted a part of -7.9e-31
// m2 with a volume of 1.2e-29 m3, shown as an area of "-0.000" and written to the region
// file.
TEST_F(TinToTin, TrianglesThatOnlyTouchCountNoPartAndNoNegativeArea) {
    static const double seen[2][6][3] = {
        {{14.999999999999998, 4.9999999999999991, 103.08467956313477},
         {1.0000000000000001e-15, 15, 96.434557512188519},
         {10.000000000001, 10.000999999999999, 100.47157424023028},
         {15, 5.0000000000000009, 87.559890350550958},
         {5.0000010000000001, -0.001, 101.42462477851163},
         {10.000999999999999, 5, 101.66057764302585}},
        {{15, -1.0000000000000001e-15, 101.21429258848374},
         {0, 5.0000000010000001, 100.89842976863198},
         {0, 15, 102.69528930535689},
         {4.9999989999999999, 15.000000000000002, 103.10005342056529},
         {15.000999999999999, 5, 102.11280330977529},
         {14.999999999999998, -1.0000000000000001e-15, 65.062485089694832}}};
    std::mt19937_64 rng(20261214);
    const std::vector<double> hairs = {0, 0, 0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3};
    auto hair = [&] { return hairs[std::uniform_int_distribution<size_t>(0, hairs.size() - 1)(rng)]; };
    auto lattice = [&] { return 5.0 * std::uniform_int_distribution<int>(0, 3)(rng); };
    std::uniform_real_distribution<double> u(-1, 1);
    const int32_t count = testsupport::RandomCaseCount(2000);
    int32_t compared = 0;
    for (int32_t trial = 0; trial < count; ++trial) {
        const bool far = trial % 2 == 1;
        const double ox = far ? 987654.321 : 0, oy = far ? 123456.789 : 0;
        double p[6][2], z[6];
        if (trial < 2) {
            for (int k = 0; k < 6; ++k) p[k][0] = seen[trial][k][0], p[k][1] = seen[trial][k][1], z[k] = seen[trial][k][2];
        } else {
            for (int k = 0; k < 3; ++k) p[k][0] = ox + lattice(), p[k][1] = oy + lattice();
            if (!MakeCounterClockwise(p, 1)) continue;
            // The current triangle beyond one side of the base (both its ends shared) or
            // beside one corner (that corner shared), its corners moved by a hair.
            const int k = std::uniform_int_distribution<int>(0, 2)(rng);
            const double* a = p[k];
            const double* b = p[(k + 1) % 3];
            const double* c = p[(k + 2) % 3];
            const bool side = trial % 3 != 0;
            p[3][0] = a[0] + hair(), p[3][1] = a[1] + hair();
            if (side) {
                p[4][0] = b[0] + hair(), p[4][1] = b[1] + hair();
            } else {
                // Along the side from a, outwards, then away from the base.
                p[4][0] = a[0] + (a[0] - c[0]) + hair(), p[4][1] = a[1] + (a[1] - c[1]) + hair();
            }
            // Mirror of the far corner across the side: the triangle lies outside the base.
            p[5][0] = a[0] + b[0] - c[0] + hair(), p[5][1] = a[1] + b[1] - c[1] + hair();
            if (!MakeCounterClockwise(p + 3, 1)) continue;
            const double sx = 0.3 * u(rng), sy = 0.3 * u(rng), g = u(rng);
            for (int i = 0; i < 6; ++i) z[i] = 100 + sx * (p[i][0] - ox) + sy * (p[i][1] - oy);
            // The current surface turns about the shared side: cut on one hand, fill on the other.
            for (int i = 3; i < 6; ++i)
                z[i] += g * ((b[0] - a[0]) * (p[i][1] - a[1]) - (b[1] - a[1]) * (p[i][0] - a[0])) / 10;
        }
        std::array<std::array<double, 3>, 3> base;
        TinPairRecord pair;
        const auto out = ClipPairAndOverlap(p, z, base, pair);
        double exact = 0;
        for (const auto& poly : out) exact += CGAL::to_double(poly.outer_boundary().area());
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        EXPECT_GE(pair.plusArea, 0);
        EXPECT_GE(pair.minusArea, 0);
        EXPECT_GE(pair.zeroArea, 0);
        EXPECT_GE(pair.plusVolume, 0);
        EXPECT_LE(pair.minusVolume, 0);
        EXPECT_NEAR(pair.plusArea + pair.minusArea + pair.zeroArea, exact, 1e-8);
        // A pair kept for the region file has an overlap of area.
        if (g_tinClip.overlapCount >= 3) {
            EXPECT_GT(pair.plusArea + pair.minusArea + pair.zeroArea, 0);
        }
        if (HasFailure()) break;
        ++compared;
    }
    EXPECT_GT(compared, count / 2);
}

// Two triangles overlap in six corners at most, so a cut or fill part has seven at most and
// fits a region record. Pairs whose corners lie a hair (1e-15 to 1e-3 of their size) beside
// each other's corners and sides, at sizes from 1 cm to 1 m, near the origin and near 1e6,
// the difference of the surfaces linear and crossing them now and then. Among the fixed
// draws: crossings a hair beside near-twin corners that gave an overlap of seven to nine
// corners and a part of eight, whose region record was then left out of the file while its
// volume counted. Witness: CGAL's exact overlap, its area and the exact integral of the
// (linear) difference over it.
TEST_F(TinToTin, PairOverlapsKeepSixCornersAndEveryPartReachesTheRegionFile) {
    using K = ExactKernel;
    struct Draw {
        double off;
        double p[6][2];
        double g0, gx, gy;  // current - base = g0 + gx (X - off) + gy (Y - off / 8)
    };
    const Draw seen[] = {
        {0, {{0.020000000000000004, 0.030000001999999998}, {0.020001999999999999, 0.02}, {0, 0.029998},
             {0.010002, 0.029999999999999999}, {0.020000001999999999, 0.029999999999999999}, {0, 0}},
         0.001, 0, 0},
        {0, {{1.9999999999999999e-06, 0.030000000000001997}, {0.029999999999999995, 0.010000000000002}, {0, 2e-18},
             {0.030001999999999997, 0.020001999999999999}, {2e-09, 0}, {0.010002, 0.02}},
         0.002, -0.1, 0},
        {987654.321, {{987654.32099799998, 123456.820125}, {987654.33100000198, 123456.810125},
                      {987654.32100000198, 123456.790125}, {987654.35100000002, 123456.810125},
                      {987654.321, 123456.790125}, {987654.321, 123456.810125}},
         0.002, 0, -0.1},
        {0, {{3, 3.0000002000000001}, {1.9999999999999998, 0}, {0, 1.9999999999999998}, {1.9999999999999998, 2.9998},
             {3.0000000002, 3}, {1.9999998000000001, 0}},
         0, -0.1, -0.1},
    };
    std::mt19937_64 rng(20261213);
    const std::vector<double> hairs = {0, 0, 0, 1e-15, -1e-15, 1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3};
    auto pick = [&](const std::vector<double>& list) {
        return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
    };
    const auto folder = FreshFolder("pair_corners");
    const int32_t count = testsupport::RandomCaseCount(4000);
    int32_t bad = 0, compared = 0;
    TinVolumeRequest regions[2];
    std::vector<double> wanted[2];
    for (int32_t mode : {1, 2}) {
        regions[mode - 1].regionMode = mode;
        regions[mode - 1].regionFile = CreateRegionFile((folder / FormatString("regions%d", mode)).string());
        ASSERT_NE(regions[mode - 1].regionFile, nullptr);
    }
    for (int32_t trial = 0; trial < count + 4; ++trial) {
        Draw w{};
        const double size = trial % 4 < 2 ? 0.01 : 1;
        if (trial < 4) {
            w = seen[trial];
        } else {
            w.off = trial % 2 ? 987654.321 : 0;
            for (auto& v : w.p) {
                v[0] = w.off + size * std::uniform_int_distribution<int>(0, 3)(rng) + pick(hairs) * size / 5;
                v[1] = w.off / 8 + size * std::uniform_int_distribution<int>(0, 3)(rng) + pick(hairs) * size / 5;
            }
            w.g0 = (static_cast<int>(rng() % 5) - 2) * 0.1 * size;
            w.gx = (static_cast<int>(rng() % 3) - 1) * 0.1;
            w.gy = (static_cast<int>(rng() % 3) - 1) * 0.1;
            if (!MakeCounterClockwise(w.p, 0.1 * size * size) || !MakeCounterClockwise(w.p + 3, 0.1 * size * size))
                continue;
        }
        auto diff = [&](double x, double y) { return w.g0 + w.gx * (x - w.off) + w.gy * (y - w.off / 8); };
        double z[6];
        for (int k = 0; k < 6; ++k) z[k] = k < 3 ? 0 : diff(w.p[k][0], w.p[k][1]);
        std::array<std::array<double, 3>, 3> base;
        TinPairRecord pair;
        const auto out = ClipPairAndOverlap(w.p, z, base, pair);
        // The exact area and integral of the difference (exactly linear in the exact corners).
        double area = 0, volume = 0;
        for (const auto& poly : out) {
            const auto& ring = poly.outer_boundary();
            const K::Point_2& first = *ring.vertices_begin();
            const K::FT o(w.off), o8(w.off / 8);
            auto d = [&](const K::Point_2& q) { return K::FT(w.g0) + K::FT(w.gx) * (q.y() - o) + K::FT(w.gy) * (q.x() - o8); };
            K::FT a = 0, v = 0;
            for (auto it = std::next(ring.vertices_begin()); std::next(it) != ring.vertices_end(); ++it) {
                const K::FT t = CGAL::area(first, *it, *std::next(it));
                a += t;
                v += t * (d(first) + d(*it) + d(*std::next(it))) / 3;
            }
            area += CGAL::to_double(CGAL::exact(a));
            volume += CGAL::to_double(CGAL::exact(v));
        }
        const TinClipBuffers& clip = g_tinClip;
        const double got = pair.plusArea + pair.minusArea + pair.zeroArea;
        // Corners closer than 3e-7 m count as one, and the flattest corners dropped take
        // slivers of about that width.
        const double tolerance = 1e-6 * size;
        bool ok = clip.overlapCount <= 6 && clip.plusCount <= 7 && clip.minusCount <= 7 &&
                  std::fabs(got - area) <= tolerance && std::fabs(pair.plusVolume + pair.minusVolume - volume) <= tolerance;
        // Each part with a volume gives its record, of the pair's volume.
        for (int32_t mode : {1, 2}) {
            TinVolumeRequest& q = regions[mode - 1];
            const double partVolume = mode == 1 ? pair.plusVolume : pair.minusVolume;
            const int32_t before = q.plusRegionCount + q.minusRegionCount;
            WriteRegionRecord(&q, pair);
            if (partVolume != 0) wanted[mode - 1].push_back(partVolume);
            ok = ok && q.plusRegionCount + q.minusRegionCount == before + (partVolume != 0);
        }
        if (!ok && bad++ < 5)
            ADD_FAILURE() << "trial " << trial << ": corners " << clip.overlapCount << " parts " << clip.plusCount << "/"
                          << clip.minusCount << ", area " << got << " want " << area << ", volume "
                          << pair.plusVolume + pair.minusVolume << " want " << volume;
        ++compared;
    }
    EXPECT_EQ(bad, 0) << "of " << compared;
    for (int32_t mode : {1, 2}) {
        TinVolumeRequest& q = regions[mode - 1];
        ASSERT_TRUE(WriteRegionHeader(q.regionFile, q.plusRegionCount + q.minusRegionCount));
        std::fclose(q.regionFile);
        std::vector<RegionRecord> records;
        ASSERT_TRUE(ReadRegionFile(folder / FormatString("regions%d", mode), &records));
        std::vector<double> read;
        for (const RegionRecord& r : records) read.push_back(r.volume);
        EXPECT_EQ(read, wanted[mode - 1]) << "mode " << mode;
    }
    std::filesystem::remove_all(folder);
}

// Kilometre-sized plan triangles over a base whose vertices lie exactly on their long
// diagonal or a tenth of a millimetre beside it, so that base edges run a hair from parallel
// to it and meet it at a base vertex; near the origin and near 1e6. The base covers the
// plan square once, so nothing is overhang and the cut and fill areas add up to the
// square: the crossing of such edges, ill-determined along them, once fell beyond the base
// vertex, and the sliver outside the base triangle counted as base covering the plan twice.
TEST_F(TinToTin, LongPlanEdgesAHairFromParallelBaseEdgesCoverOnce) {
    struct Case {
        double off, side;
        int32_t n;
    };
    for (const Case c : {Case{0, 10000, 10}, Case{0, 10000, 40}, Case{0, 3000, 3}, Case{987000, 10000, 10},
                         Case{987000, 4000, 4}}) {
        SCOPED_TRACE(testing::Message() << "origin " << c.off << " side " << c.side << " grid " << c.n);
        InitDataModel();
        const double pitch = c.side / c.n;
        std::vector<int32_t> id;
        for (int32_t r = 0; r <= c.n; ++r)
            for (int32_t k = 0; k <= c.n; ++k)
                id.push_back(AddPoint(c.off + r * pitch + (r % 3 == 1 ? 1e-4 : 0), c.off / 2 + k * pitch, 10 + 0.01 * r));
        std::vector<std::array<int32_t, 3>> tris;
        for (int32_t r = 0; r < c.n; ++r)
            for (int32_t k = 0; k < c.n; ++k) {
                const int32_t p = id[r * (c.n + 1) + k], q = id[r * (c.n + 1) + k + 1];
                const int32_t s = id[(r + 1) * (c.n + 1) + k + 1], t = id[(r + 1) * (c.n + 1) + k];
                tris.push_back({p, q, s});
                tris.push_back({p, s, t});
            }
        SetTin(tris);
        const auto base = WriteBaseTin(FreshFolder("long_edges"), "base");
        InitDataModel();
        const int32_t a = AddPoint(c.off, c.off / 2, 50), b = AddPoint(c.off, c.off / 2 + c.side, 50);
        const int32_t d = AddPoint(c.off + c.side, c.off / 2 + c.side, 50), e = AddPoint(c.off + c.side, c.off / 2, 50);
        SetTin({{a, b, d}, {a, d, e}});
        TinVolumeRequest q;
        ASSERT_GT(CalcTinToTinVolume(base, &q), 0);
        EXPECT_EQ(q.overhangCount, 0);
        EXPECT_EQ(q.overhangArea, 0);
        const double square = c.side * c.side;
        // Rounding of the areas summed: well under a millimetre square.
        EXPECT_NEAR(q.plusArea + q.minusArea + q.zeroArea, square, 1e-4);
        EXPECT_NEAR(q.totalArea, square, 1e-6);
    }
}

// The plan TIN is the base TIN itself moved by a hair (1e-12 m to a micrometre, about
// 3.16e-7 m), near the origin and near 1e6, over the same and the other diagonals. The base
// covers each plan triangle once: no overhang, no region marked as covered twice, and the
// covered area the moved square's closed form to the rounding of the crossings. Corners
// taken as one put a base triangle whole into the overlap although a strip of it lay
// outside, and the neighbouring plan triangle took the strip too.
TEST_F(TinToTin, APlanTinAHairBesideTheBaseCoversEachTriangleOnce) {
    struct Shift {
        double x, y;
    };
    const Shift shifts[] = {{0, -3.1e-7}, {-3e-7, 0}, {2.2e-7, -2.2e-7}, {2.3e-7, 2.3e-7}, {1e-9, 3.2e-7},
                            {-1e-12, -3.16e-7}, {3.17e-7, 0}, {1e-6, -1e-6}, {0, 0}};
    const auto folder = FreshFolder("hair_beside");
    for (const double origin : {0.0, 987654.0})
        for (const int32_t n : {1, 3}) {
            MakeGridTin(n, n, 30.0 / n, [](double x, double y) { return 10 + 0.1 * x - 0.05 * y; });
            for (int32_t i = 1; i <= g_pointCount; ++i) {
                WritePoints()[i].x += origin;
                WritePoints()[i].y += origin / 8;
            }
            const auto base = WriteBaseTin(folder, "base");
            for (const bool other : {false, true})
                for (const Shift& h : shifts) {
                    SCOPED_TRACE(testing::Message() << "origin " << origin << " grid " << n << " other " << other
                                                    << " shift " << h.x << " " << h.y);
                    MakeGridTin(n, n, 30.0 / n, [](double, double) { return 50.0; }, other);
                    for (int32_t i = 1; i <= g_pointCount; ++i) {
                        WritePoints()[i].x += origin + h.x;
                        WritePoints()[i].y += origin / 8 + h.y;
                    }
                    const std::string regionPath = (folder / "regions").string();
                    TinVolumeRequest q;
                    q.regionMode = 1;
                    q.regionFile = CreateRegionFile(regionPath);
                    ASSERT_NE(q.regionFile, nullptr);
                    ASSERT_GT(CalcTinToTinVolume(base, &q), 0);
                    EXPECT_EQ(q.overhangCount, 0);
                    EXPECT_EQ(q.overhangArea, 0);
                    // The moved square less the strips it left, to the rounding of the
                    // crossings: no corner is taken for its neighbour a hair away.
                    const double square = (30 - std::fabs(h.x)) * (30 - std::fabs(h.y));
                    EXPECT_NEAR(q.plusArea + q.minusArea + q.zeroArea, square, 1e-8);
                    EXPECT_EQ(q.minusArea + q.zeroArea, 0);
                    ASSERT_TRUE(WriteRegionHeader(q.regionFile, q.plusRegionCount));
                    std::fclose(q.regionFile);
                    std::vector<RegionRecord> records;
                    ASSERT_TRUE(ReadRegionFile(regionPath, &records));
                    EXPECT_EQ(static_cast<int32_t>(records.size()), q.plusRegionCount);
                    for (const RegionRecord& r : records) EXPECT_GT(r.count, 0);
                }
        }
    std::filesystem::remove_all(folder);
}

// Two whole TINs over one square, each a grid whose squares are split by either diagonal,
// the one TIN's pitch a multiple of the other's or the same (shared vertices, shared and
// crossing edges), interior vertices moved by a hair now and then, coordinates near 1e6;
// the current surface the base's own at every vertex plus a difference that is none
// (coplanar everywhere), a hair (1e-15 to 1e-3 m), zero at chosen vertices, or linear; a
// few triangles of either TIN holes, the other's edges on or a hair beside their sides.
// Witness: every pair of triangles clipped here in long double, the difference split by
// its sign and integrated exactly. Among the fixed draws: surfaces a hair apart over edges
// micrometres beside each other, where a corner of an overlap made level beside corners
// that are not split it into cut and fill parts that overlapped, so that more than the
// overlap was counted and an overhang reported.
TEST_F(TinToTin, WholeTinsAgainstAnOverlayIntegratedHere) {
    using LD = long double;
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<double> hairs = {1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-3, -1e-3};
    auto pick = [&](const std::vector<double>& list) {
        return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
    };
    struct Tri {
        std::array<std::array<LD, 3>, 3> v;  // local X, Y, Z, counter-clockwise on the map
        bool hole;
    };
    // Fewer random draws under the sanitizers; the fixed ones still run.
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 10 : 40);
    const std::vector<int32_t> fixed{39, 145, 214, 223, 228, 280};
    const auto folder = FreshFolder("whole_tins");
    int32_t bad = 0;
    for (int32_t trial = 0; trial < std::max(count, fixed.back() + 1); ++trial) {
        const bool judged = trial < count || std::find(fixed.begin(), fixed.end(), trial) != fixed.end();
        const bool far = trial % 2 == 1;
        const double ox = far ? 987654.321 : 0, oy = far ? 123456.789 : 0, side = 20;
        const int32_t nb = 1 + static_cast<int32_t>(rng() % 4), nc = nb * (1 + static_cast<int32_t>(rng() % 2));
        const double gx = unit(rng) - 0.5, gy = unit(rng) - 0.5;
        auto ground = [&](double x, double y) { return 100 + gx * x + gy * y + 0.01 * x * y; };
        std::mt19937_64 currentHoles(static_cast<uint64_t>(trial));
        // A grid TIN; its triangles in local coordinates. Heights from z(local x, y).
        auto makeGrid = [&](int32_t n, bool holes, const std::function<double(double, double)>& z,
                            std::vector<std::array<int32_t, 3>>* made = nullptr) {
            InitDataModel();
            const double pitch = side / n;
            std::vector<std::array<double, 2>> at;
            std::vector<int32_t> id;
            for (int32_t r = 0; r <= n; ++r)
                for (int32_t c = 0; c <= n; ++c) {
                    double x = r * pitch, y = c * pitch;
                    if (r > 0 && r < n && unit(rng) < 0.3) x += pick(hairs);
                    if (c > 0 && c < n && unit(rng) < 0.3) y += pick(hairs);
                    at.push_back({x, y});
                    id.push_back(AddPoint(ox + x, oy + y, z(x, y)));
                }
            std::vector<std::array<int32_t, 3>> tris;
            for (int32_t r = 0; r < n; ++r)
                for (int32_t c = 0; c < n; ++c) {
                    const int32_t p = id[r * (n + 1) + c], q = id[r * (n + 1) + c + 1];
                    const int32_t t = id[(r + 1) * (n + 1) + c], u = id[(r + 1) * (n + 1) + c + 1];
                    // The current's holes drawn apart, the draws after it left as they are.
                    const bool hole = holes ? unit(rng) < 0.15 : unit(currentHoles) < 0.1;
                    if (rng() % 2) {
                        tris.push_back({p, q, hole ? -u : u});
                        tris.push_back({p, u, t});
                    } else {
                        tris.push_back({p, q, t});
                        tris.push_back({q, u, hole ? -t : t});
                    }
                }
            SetTin(tris);
            if (made) *made = tris;
            std::vector<Tri> out;
            for (const auto& t : tris) {
                Tri w{};
                for (int k = 0; k < 3; ++k) {
                    w.hole = w.hole || t[k] < 0;
                    const RandomPoint& pt = g_points[std::abs(t[k])];
                    w.v[k] = {LD(pt.x) - ox, LD(pt.y) - oy, LD(pt.z)};
                }
                if ((w.v[1][1] - w.v[0][1]) * (w.v[2][0] - w.v[0][0]) - (w.v[1][0] - w.v[0][0]) * (w.v[2][1] - w.v[0][1]) < 0)
                    std::swap(w.v[1], w.v[2]);
                out.push_back(w);
            }
            return out;
        };
        std::vector<std::array<int32_t, 3>> baseIds;
        std::vector<Tri> base = makeGrid(nb, true, ground, &baseIds);
        // A draw not judged is only made, to keep the sequence of the ones after it.
        const auto basePath = judged ? WriteBaseTin(folder, "base") : folder;
        if (!judged) baseIds.clear();
        // The base as its point file holds it (rounded to its columns).
        std::vector<BasePoint> stored;
        if (judged) {
            ASSERT_EQ(ReadBaseTinPoints(basePath, g_pointCount, &stored), g_pointCount);
        }
        for (size_t i = 0; i < baseIds.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                const BasePoint& pt = stored[std::abs(baseIds[i][k])];
                base[i].v[k] = {LD(pt.x) - ox, LD(pt.y) - oy, LD(pt.z)};
            }
            const auto& v = base[i].v;
            if ((v[1][1] - v[0][1]) * (v[2][0] - v[0][0]) - (v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) < 0)
                std::swap(base[i].v[1], base[i].v[2]);
        }
        // The base surface at a local point (the triangle that holds it), in long double.
        auto plane = [](const Tri& t, LD x, LD y) {
            const auto &a = t.v[0], &b = t.v[1], &c = t.v[2];
            const LD det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
            const LD l1 = ((x - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (y - a[1])) / det;
            const LD l2 = ((b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1])) / det;
            return a[2] + l1 * (b[2] - a[2]) + l2 * (c[2] - a[2]);
        };
        auto baseAt = [&](double x, double y) {
            const Tri* best = &base[0];
            LD worst = -1e300;
            for (const Tri& t : base) {
                LD least = 1e300;  // the least barycentric share: inside when >= 0
                for (int k = 0; k < 3; ++k) {
                    const auto &a = t.v[k], &b = t.v[(k + 1) % 3], &c = t.v[(k + 2) % 3];
                    least = std::min(least, ((b[1] - a[1]) * (x - a[0]) - (b[0] - a[0]) * (y - a[1])) /
                                                ((b[1] - a[1]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[1] - a[1])));
                }
                if (least > worst) worst = least, best = &t;
            }
            return static_cast<double>(plane(*best, x, y));
        };
        const int kind = static_cast<int>(rng() % 4);
        const double hair = pick(hairs), lx = unit(rng) - 0.5, ly = unit(rng) - 0.5, l0 = 5 * (unit(rng) - 0.5);
        const std::vector<Tri> current = makeGrid(nc, false, [&](double x, double y) {
            const double on = judged ? baseAt(x, y) : 0;
            if (kind == 0) return on;                         // coplanar everywhere
            if (kind == 1) return on + hair;                  // a hair above or below
            if (kind == 2) return on + (rng() % 3 ? 0.0 : 2 * unit(rng) - 1);  // crossing at vertices
            return on + l0 + lx * x + ly * y;                 // crossing along a line
        });
        if (!judged) continue;
        // Every pair of hole options in turn; the fixed draws keep the holes out as they were drawn.
        const bool seen = std::find(fixed.begin(), fixed.end(), trial) != fixed.end();
        const int32_t baseOption = seen ? 1 : (trial / 3) % 3 - 1, currentOption = seen ? 1 : trial % 3 - 1;
        // The overlay, pair by pair.
        LD plus = 0, minus = 0, overlap = 0;
        for (const Tri& c : current)
            for (const Tri& b : base) {
                auto keep = [](bool hole, int32_t option) { return option == 0 || (option == 1 ? !hole : hole); };
                if (!keep(b.hole, baseOption) || !keep(c.hole, currentOption)) continue;
                struct V {
                    LD x, y;
                };
                std::vector<V> poly;
                for (const auto& v : c.v) poly.push_back({v[0], v[1]});
                for (int k = 0; k < 3 && poly.size() >= 3; ++k) {
                    const auto &a = b.v[k], &e = b.v[(k + 1) % 3];
                    auto sideOf = [&](const V& p) { return (e[1] - a[1]) * (p.x - a[0]) - (e[0] - a[0]) * (p.y - a[1]); };
                    std::vector<V> kept;
                    for (size_t i = 0; i < poly.size(); ++i) {
                        const V &p = poly[i], &q = poly[(i + 1) % poly.size()];
                        const LD sp = sideOf(p), sq = sideOf(q);
                        if (sp >= 0) kept.push_back(p);
                        if ((sp > 0 && sq < 0) || (sp < 0 && sq > 0))
                            kept.push_back({p.x + sp / (sp - sq) * (q.x - p.x), p.y + sp / (sp - sq) * (q.y - p.y)});
                    }
                    poly.swap(kept);
                }
                if (poly.size() < 3) continue;
                auto diff = [&](const V& p) { return plane(c, p.x, p.y) - plane(b, p.x, p.y); };
                auto integrate = [&](const std::vector<V>& r, LD* area) {
                    LD volume = 0;
                    for (size_t i = 1; i + 1 < r.size(); ++i) {
                        const LD t = ((r[i].y - r[0].y) * (r[i + 1].x - r[0].x) - (r[i].x - r[0].x) * (r[i + 1].y - r[0].y)) / 2;
                        *area += t;
                        volume += t * (diff(r[0]) + diff(r[i]) + diff(r[i + 1])) / 3;
                    }
                    return volume;
                };
                for (const LD sign : {LD(1), LD(-1)}) {
                    std::vector<V> kept;
                    for (size_t i = 0; i < poly.size(); ++i) {
                        const V &p = poly[i], &q = poly[(i + 1) % poly.size()];
                        const LD dp = sign * diff(p), dq = sign * diff(q);
                        if (dp >= 0) kept.push_back(p);
                        if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0))
                            kept.push_back({p.x + dp / (dp - dq) * (q.x - p.x), p.y + dp / (dp - dq) * (q.y - p.y)});
                    }
                    LD unused = 0;
                    (sign > 0 ? plus : minus) += kept.size() < 3 ? LD(0) : integrate(kept, &unused);
                }
                integrate(poly, &overlap);
            }
        TinVolumeRequest q;
        q.baseHoleOption = baseOption;
        q.currentHoleOption = currentOption;
        CalcTinToTinVolume(basePath, &q);
        // Differences under 1e-8 m on average count as none, under 1e-9 m at a corner too.
        const double area = static_cast<double>(overlap);
        const double tolerance = 1e-6 + 2e-8 * area;
        if ((std::fabs(q.plusVolume - static_cast<double>(plus)) > tolerance ||
             std::fabs(q.minusVolume - static_cast<double>(minus)) > tolerance ||
             std::fabs(q.plusArea + q.minusArea + q.zeroArea - area) > 1e-5 || q.overhangCount != 0) &&
            bad++ < 5)
            ADD_FAILURE() << "trial " << trial << " kind " << kind << " grids " << nb << "/" << nc << ": plus "
                          << q.plusVolume << " want " << static_cast<double>(plus) << ", minus " << q.minusVolume
                          << " want " << static_cast<double>(minus) << ", area "
                          << q.plusArea + q.minusArea + q.zeroArea << " want " << area << ", overhang "
                          << q.overhangCount;
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

// A level base at 100 m, an n x n grid over a square `side` across from (ox, oy), written
// as "base" in the folder; its points as stored (index 0 unused) go to *stored.
std::filesystem::path WriteLevelGridBase(const std::filesystem::path& folder, int32_t n, double side, double ox,
                                         double oy, bool otherDiagonal, std::vector<BasePoint>* stored) {
    MakeGridTin(n, n, side / n, [](double, double) { return 100.0; }, otherDiagonal);
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        WritePoints()[i].x += ox;
        WritePoints()[i].y += oy;
    }
    const auto path = WriteBaseTin(folder, "base");
    EXPECT_EQ(ReadBaseTinPoints(path, g_pointCount, stored), g_pointCount);
    return path;
}

// The triangles of an n x n grid of squares whose corners are id (row by row), each
// square split by either diagonal, drawn.
std::vector<std::array<int32_t, 3>> SplitSquares(const std::vector<int32_t>& id, int32_t n, std::mt19937_64& rng) {
    std::vector<std::array<int32_t, 3>> tris;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            const int32_t p = id[r * (n + 1) + c], q = id[r * (n + 1) + c + 1];
            const int32_t t = id[(r + 1) * (n + 1) + c], u = id[(r + 1) * (n + 1) + c + 1];
            if (rng() % 2) {
                tris.push_back({p, q, u});
                tris.push_back({p, u, t});
            } else {
                tris.push_back({p, q, t});
                tris.push_back({q, u, t});
            }
        }
    return tris;
}

// The plan TIN's outline on the base's, a hair inside or outside it on each side, or well
// inside; bases 2 cm to 20 m across; a flat base and a plan plane that equals it, stands a
// hair off, crosses it through grid vertices or anywhere, steeply or not; near 0 and near
// 1e6. Witness: the difference's positive and negative parts integrated here over the
// rectangle both cover, in long double.
TEST_F(TinToTin, PlanOutlinesOnAndAHairBesideTheBaseOutlineAgainstClosedForms) {
    using LD = long double;
    std::mt19937_64 rng(202612141);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto folder = FreshFolder("outline_hairs");
    const int32_t count = testsupport::RandomCaseCount(16);
    int32_t bad = 0;
    for (int32_t trial = 0; trial < count; ++trial) {
        const bool far = trial % 2 == 1;
        const double ox = far ? 987654.321 : 0, oy = far ? 123456.789 : 0;
        const int32_t nb = std::vector<int32_t>{1, 2, 4, 5}[rng() % 4];
        const double sideAll = std::vector<double>{20, 0.2, 0.02}[(trial / 2) % 3];  // the base's side
        std::vector<BasePoint> stored;
        const auto basePath = WriteLevelGridBase(folder, nb, sideAll, ox, oy, rng() % 2 == 0, &stored);
        ASSERT_EQ(stored.size(), static_cast<size_t>((nb + 1) * (nb + 1) + 1));
        LD bx0 = 1e300, bx1 = -1e300, by0 = 1e300, by1 = -1e300;
        for (size_t i = 1; i < stored.size(); ++i) {
            bx0 = std::min<LD>(bx0, stored[i].x), bx1 = std::max<LD>(bx1, stored[i].x);
            by0 = std::min<LD>(by0, stored[i].y), by1 = std::max<LD>(by1, stored[i].y);
        }
        // Each side: on the base's, a hair inside or outside, millimetres or metres inside.
        auto inset = [&] {
            switch (rng() % 5) {
                case 0: return 0.0;
                case 1: return testsupport::LogUniformHair(unit(rng));
                case 2: return -testsupport::LogUniformHair(unit(rng));
                case 3: return 1e-3 * (1 + rng() % 9) * sideAll / 20;
                default: return (0.5 + 5 * unit(rng)) * sideAll / 20;
            }
        };
        const double cx0 = static_cast<double>(bx0) + inset(), cx1 = static_cast<double>(bx1) - inset();
        const double cy0 = static_cast<double>(by0) + inset(), cy1 = static_cast<double>(by1) - inset();
        const int32_t nc = 1 + static_cast<int32_t>(rng() % 5);
        // The plan surface: 100 + l0 + gx (x - x0) + gy (y - y0) in local metres.
        const int kind = static_cast<int>(rng() % 5);
        double l0 = 0, gx = 0, gy = 0;
        if (kind == 1) l0 = (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
        if (kind == 2) gx = unit(rng) - 0.5, l0 = -gx * (cx1 - cx0) * static_cast<double>(rng() % (nc + 1)) / nc;
        if (kind == 3) l0 = 4 * unit(rng) - 2, gx = unit(rng) - 0.5, gy = unit(rng) - 0.5;
        if (kind == 4) l0 = 40 * unit(rng) - 20, gx = 20 * unit(rng) - 10, gy = 20 * unit(rng) - 10;
        InitDataModel();
        std::vector<int32_t> id;
        for (int32_t r = 0; r <= nc; ++r)
            for (int32_t c = 0; c <= nc; ++c) {
                double x = r == nc ? cx1 : cx0 + (cx1 - cx0) * r / nc, y = c == nc ? cy1 : cy0 + (cy1 - cy0) * c / nc;
                if (r > 0 && r < nc && rng() % 3 == 0) x += (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
                if (c > 0 && c < nc && rng() % 3 == 0) y += (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
                id.push_back(AddPoint(x, y, 100 + l0 + gx * (x - cx0) + gy * (y - cy0)));
            }
        SetTin(SplitSquares(id, nc, rng));
        // The rectangle both cover, and the difference's parts over it.
        const LD x0 = std::max<LD>(bx0, cx0), x1 = std::min<LD>(bx1, cx1);
        const LD y0 = std::max<LD>(by0, cy0), y1 = std::min<LD>(by1, cy1);
        auto diff = [&](LD x, LD y) { return LD(l0) + LD(gx) * (x - LD(cx0)) + LD(gy) * (y - LD(cy0)); };
        struct V {
            LD x, y;
        };
        LD plus = 0, minus = 0;
        for (const LD sign : {LD(1), LD(-1)}) {
            const std::vector<V> square{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            std::vector<V> kept;
            for (size_t i = 0; i < 4; ++i) {
                const V &p = square[i], &q = square[(i + 1) % 4];
                const LD dp = sign * diff(p.x, p.y), dq = sign * diff(q.x, q.y);
                if (dp >= 0) kept.push_back(p);
                if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0))
                    kept.push_back({p.x + dp / (dp - dq) * (q.x - p.x), p.y + dp / (dp - dq) * (q.y - p.y)});
            }
            LD volume = 0;
            for (size_t i = 1; i + 1 < kept.size(); ++i) {
                const V &a = kept[0], &b = kept[i], &c = kept[i + 1];
                const LD area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
                volume += area * (diff(a.x, a.y) + diff(b.x, b.y) + diff(c.x, c.y)) / 3;
            }
            (sign > 0 ? plus : minus) += volume;
        }
        const double area = static_cast<double>((x1 - x0) * (y1 - y0));
        TinVolumeRequest q;
        CalcTinToTinVolume(basePath, &q);
        const double scale = sideAll * sideAll / 400;  // of the areas against a 20 m base
        const double tolerance = 1e-6 * scale + 2e-8 * area * (1 + std::hypot(gx, gy));
        const double covered = q.plusArea + q.minusArea + q.zeroArea;
        if ((std::fabs(q.plusVolume - static_cast<double>(plus)) > tolerance ||
             std::fabs(q.minusVolume - static_cast<double>(minus)) > tolerance ||
             std::fabs(covered - area) > 1e-5 * scale ||
             q.overhangCount != 0 || (kind == 0 && (q.plusVolume != 0 || q.minusVolume != 0))) &&
            bad++ < 5)
            ADD_FAILURE() << FormatString(
                "trial %d kind %d grids %d/%d insets %.17g %.17g %.17g %.17g: plus %.17g want %.17g, minus %.17g want "
                "%.17g, area %.17g want %.17g, overhang %d",
                trial, kind, nb, nc, cx0 - static_cast<double>(bx0), static_cast<double>(bx1) - cx1,
                cy0 - static_cast<double>(by0), static_cast<double>(by1) - cy1, q.plusVolume,
                static_cast<double>(plus), q.minusVolume, static_cast<double>(minus), covered, area,
                q.overhangCount);
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}


// A plan TIN over a level base whose inner corners lie beside the base's, 1e-9 m to a
// millimetre off, near 0 and near 1e6; the plan's border is the base's own, so both cover
// the same square. The plan lies l0 above or below the base everywhere: the volume is l0
// times the square's area and the area is the square's, each worked out here in long
// double from the stored corners: no corner is taken for its twin with the strip between.
TEST_F(TinToTin, PlanCornersBesideTheBaseCornersAddNoStrip) {
    using LD = long double;
    std::mt19937_64 rng(202612145);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto folder = FreshFolder("twin_corners");
    const int32_t count = testsupport::RandomCaseCount(12);
    int32_t bad = 0;
    for (int32_t trial = 0; trial < count; ++trial) {
        const bool far = trial % 2 == 1;
        const double ox = far ? 987654.321 : 0, oy = far ? 123456.789 : 0;
        const int32_t n = 2 + static_cast<int32_t>(rng() % 4);
        const double side = std::vector<double>{20, 2, 200}[(trial / 2) % 3];
        std::vector<BasePoint> stored;
        const auto basePath = WriteLevelGridBase(folder, n, side, ox, oy, rng() % 2 == 0, &stored);
        ASSERT_EQ(stored.size(), static_cast<size_t>((n + 1) * (n + 1) + 1));
        const double l0 = (rng() % 2 ? 1 : -1) * (0.01 + unit(rng));
        InitDataModel();
        std::vector<int32_t> id;
        for (int32_t r = 0; r <= n; ++r)
            for (int32_t c = 0; c <= n; ++c) {
                const BasePoint& b = stored[static_cast<size_t>(r * (n + 1) + c + 1)];
                double x = b.x, y = b.y;
                if (r > 0 && r < n && c > 0 && c < n && rng() % 4 != 0) {
                    // Twins a nanometre to a millimetre apart.
                    const double gap = std::pow(10.0, -9 + 6 * unit(rng)), a = 2 * M_PI * unit(rng);
                    x += gap * std::cos(a), y += gap * std::sin(a);
                }
                id.push_back(AddPoint(x, y, 100 + l0));
            }
        SetTin(SplitSquares(id, n, rng));
        const BasePoint &low = stored[1], &high = stored[stored.size() - 1];
        const LD area = (LD(high.x) - low.x) * (LD(high.y) - low.y);
        const LD volume = area * l0;
        TinVolumeRequest q;
        ASSERT_GT(CalcTinToTinVolume(basePath, &q), 0);
        const double covered = q.plusArea + q.minusArea + q.zeroArea;
        const double got = q.plusVolume + q.minusVolume;
        const double within = 1e-10 * side * side;
        if ((std::fabs(covered - static_cast<double>(area)) > within ||
             std::fabs(got - static_cast<double>(volume)) > within * (1 + std::fabs(l0)) || q.overhangCount != 0) &&
            bad++ < 5)
            ADD_FAILURE() << FormatString("trial %d: %d x %d over %g m, l0 %.17g: area %.17g want %.17Lg, volume %.17g want %.17Lg, overhang %d",
                                          trial, n, n, side, l0, covered, area, got, volume, q.overhangCount);
    }
    EXPECT_EQ(bad, 0) << "of " << count;
}

}  // namespace

namespace {

// Plus and minus volumes that balance exactly in decimals but not in doubles (0.3 against
// 0.1 + 0.2), and a minus volume of a few ulps: every volume shown is a zero without a sign.
TEST(TinVolumeResult, VolumesThatBalanceWithinRoundingShowAZeroWithoutASign) {
    struct Case {
        double plus, minus;
    };
    const Case cases[] = {{0.3, -(0.1 + 0.2)}, {1e6 + 0.3, -(1e6 + 0.1 + 0.2)}, {0, -1e-12},
                          {1.0, -1.0000000000000002}, {0, -0.0}};
    for (const Case& c : cases) {
        for (int32_t decimals : {0, 3, 6}) {
            TinVolumeRequest q;
            q.plusVolume = c.plus;
            q.minusVolume = c.minus;
            const std::string text = FormatTinVolumeResult(q, decimals, 3);
            const std::string total = text.substr(text.find("体積合計["));
            EXPECT_EQ(total.substr(0, total.find(']') + 1),
                      FormatString("体積合計[%15.*f]", decimals, 0.0)) << c.plus << " " << c.minus;
            EXPECT_EQ(text.find(FormatString("%.*f]", decimals, -0.0)), std::string::npos) << text;
        }
    }
}

TEST(TinVolumeResult, FormatsEachValueInItsColumns) {
    TinVolumeRequest q;
    q.plusVolume = 1234.567;
    q.plusArea = 10.5;
    q.minusVolume = -2.5;
    q.minusArea = 1;
    q.zeroArea = 3;
    q.totalArea = 14.5;
    std::string text = FormatTinVolumeResult(q, 0, 3);
    EXPECT_EQ(text.rfind("＋体積[           1235]  水平面積[      10.500]\r\n－体積[             -2]  水平面積[       1.000]\r\n"
                         "\t\t体積なし水平面積[       3.000]\r\n体積合計[           1232]　総面積[         14.500]\r\n",
                         0),
              0u);
    EXPECT_EQ(text.find("オーバーハング"), std::string::npos);
    q.overhangCount = 2;
    q.overhangArea = 0.25;
    text = FormatTinVolumeResult(q, 1, 1);
    EXPECT_NE(text.find("現況ファイル オーバーハング面積 [            0.2] (2 個)\r\n"), std::string::npos);
}

}  // namespace
