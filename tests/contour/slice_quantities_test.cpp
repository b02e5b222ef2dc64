// The average-end-area quantities against closed forms and the worked cases, the list's
// copy text and the text report.
#include "contour/slice_quantities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

#include "../support/random_count.h"
#include "contour/elevation_table.h"
#include "contour_test_support.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/text_io.h"
#include "shell/tool_windows.h"
#include "slice_table_support.h"

using contourtest::ContourFixture;
using slicetest::AddSliceLine;
using slicetest::Square;

namespace {

using SliceQuantities = ContourFixture;

// Rows at the levels with one ground line of the given area each, the range all rows.
void TableWithGroundAreas(const std::vector<std::pair<double, double>>& levelAreas) {
    for (auto [level, area] : levelAreas) {
        ASSERT_TRUE(AppendSliceLevel(level, 0));
        AddSliceLine(0, 1, 0, level, area, Square(std::sqrt(std::fabs(area))));
    }
    g_sliceStartRow = 1;
    g_sliceEndRow = g_sliceLevelCount;
}

TEST_F(SliceQuantities, WorkedExampleWithReferenceLevel) {
    TableWithGroundAreas({{100, 50}, {101, 30}, {102, 10}});
    g_sliceReferenceLevel = 101;
    ASSERT_EQ(CalcSliceQuantities(), 0);
    struct Want { double area, average, volume, cumulative, remaining, effective, depth; };
    const Want want[] = {{50, 0, 0, 0, 60, 0, 0}, {30, 40, 40, 40, 20, 0, 1},
                         {10, 20, 20, 60, 0, -20, 2}};
    for (int32_t i = 1; i <= 3; ++i) {
        const SliceLevel& r = g_sliceLevels[i];
        const Want& w = want[i - 1];
        EXPECT_DOUBLE_EQ(r.area, w.area) << i;
        EXPECT_DOUBLE_EQ(r.averageArea, w.average) << i;
        EXPECT_DOUBLE_EQ(r.volume, w.volume) << i;
        EXPECT_DOUBLE_EQ(r.cumulativeVolume, w.cumulative) << i;
        EXPECT_DOUBLE_EQ(r.remainingVolume, w.remaining) << i;
        EXPECT_DOUBLE_EQ(r.effectiveCapacity, w.effective) << i;
        EXPECT_DOUBLE_EQ(r.depth, w.depth) << i;
    }
    EXPECT_DOUBLE_EQ(g_sliceTotal, 60);
    EXPECT_EQ(g_dataChanged, -1);
}

// Rows closer than 0.001 look alike in the dialog's list; the capacity counts from the
// row whose elevation the reference level was set to, not from a later one beside it.
TEST_F(SliceQuantities, CapacityCountsFromTheRowNearestTheReferenceLevel) {
    TableWithGroundAreas({{100, 50}, {101, 30}, {101.0008, 30}, {102, 10}});
    g_sliceVolumeDecimals = 6;
    for (double reference : {101.0, 101.0008}) {
        SCOPED_TRACE(reference);
        g_sliceReferenceLevel = reference;
        ASSERT_EQ(CalcSliceQuantities(), 0);
        const int32_t row = reference == 101 ? 2 : 3;
        for (int32_t i = 1; i <= 4; ++i) {
            const double want = i > row ? g_sliceLevels[row].cumulativeVolume - g_sliceLevels[i].cumulativeVolume : 0;
            EXPECT_DOUBLE_EQ(g_sliceLevels[i].effectiveCapacity, want) << i;
        }
        // 30 m2 over 0.0008 m between the twins.
        EXPECT_NEAR(g_sliceLevels[3].effectiveCapacity, reference == 101 ? -0.024 : 0, 1e-9);
    }
}

TEST_F(SliceQuantities, WhichLinesCountAtALevel) {
    struct LineSpec { int32_t kind, valid; double elevation, area; };
    struct Case { const char* name; std::vector<LineSpec> lines; double want; };
    const Case cases[] = {
        {"ground minus water", {{0, 1, 100, 80}, {1, 1, 100, 30}}, 50},
        {"undetermined never counts, even set valid", {{0, 1, 100, 80}, {2, 1, 100, 30}}, 80},
        {"invalid does not count", {{0, 1, 100, 80}, {0, 0, 100, 30}}, 80},
        {"0.0001 off is another level", {{0, 1, 100, 80}, {0, 1, 100.0001, 30}}, 80},
        {"just inside 0.0001", {{0, 1, 100, 80}, {0, 1, 100.00009, 30}}, 110},
    };
    for (const Case& c : cases) {
        InitDataModel();
        ASSERT_TRUE(AppendSliceLevel(100, 0));
        for (const LineSpec& l : c.lines) AddSliceLine(l.kind, l.valid, 0, l.elevation, l.area, Square(1));
        g_sliceStartRow = g_sliceEndRow = 1;
        ASSERT_EQ(CalcSliceQuantities(), 0) << c.name;
        EXPECT_DOUBLE_EQ(g_sliceLevels[1].area, c.want) << c.name;
    }
}

TEST_F(SliceQuantities, RefusedAndEmptyRanges) {
    EXPECT_EQ(CalcSliceQuantities(), 1);  // no rows
    ASSERT_TRUE(AppendSliceLevel(100, 0));
    EXPECT_EQ(CalcSliceQuantities(), 1);  // no slice store
    InitDataModel();
    TableWithGroundAreas({{100, 50}, {101, 30}, {102, 10}});
    g_sliceTotal = 99;
    g_sliceLevels[1].volume = 7;
    g_sliceStartRow = 3, g_sliceEndRow = 1;
    ASSERT_EQ(CalcSliceQuantities(), 0);
    EXPECT_EQ(g_sliceTotal, 0);
    EXPECT_EQ(g_sliceLevels[1].volume, 7);  // rows outside the range keep their values
}

// Square pyramid of side c(H - z): each layer's end-area volume exceeds the exact one by
// c²h³/6 (the trapezoid rule on a quadratic), so the whole by (b - a)c²h²/6.
TEST_F(SliceQuantities, PyramidFrustumOverestimateAndPrism) {
    g_sliceAreaDecimals = g_sliceAverageDecimals = g_sliceVolumeDecimals = 6;
    const double H = 50, c = 2, a = 10, b = 40, h = 2.5;
    std::vector<std::pair<double, double>> rows;
    for (double z = a; z <= b + 1e-9; z += h) rows.push_back({z, c * c * (H - z) * (H - z)});
    TableWithGroundAreas(rows);
    ASSERT_EQ(CalcSliceQuantities(), 0);
    const double exact = c * c * (std::pow(H - a, 3) - std::pow(H - b, 3)) / 3;
    const double over = (b - a) * c * c * h * h / 6;
    EXPECT_NEAR(g_sliceTotal, exact + over, 1e-4);
    double cumulative = 0;
    for (int32_t i = 1; i <= g_sliceLevelCount; ++i) {
        const SliceLevel& r = g_sliceLevels[i];
        const double layer =
            i == 1 ? 0 : (g_sliceLevels[i - 1].area + r.area) / 2 * h;  // (A1 + A2)/2 · h
        cumulative += layer;
        EXPECT_NEAR(r.volume, layer, 1e-6) << i;
        EXPECT_NEAR(r.cumulativeVolume, cumulative, 1e-5) << i;
        EXPECT_NEAR(r.remainingVolume, g_sliceTotal - cumulative, 1e-5) << i;
    }

    // A prism: the rule is exact.
    InitDataModel();
    TableWithGroundAreas({{0, 12.5}, {3, 12.5}, {4, 12.5}, {10, 12.5}});
    ASSERT_EQ(CalcSliceQuantities(), 0);
    EXPECT_DOUBLE_EQ(g_sliceTotal, 125);
}

// Volumes come from the areas as measured, whatever decimals the areas are shown with: a
// prism of 10.4449 m2 shown as 10 m2 still holds 10.4449 m3 a metre, and a pyramid's rows
// each hold their closed-form average-end-area volume to half a unit of the volume
// decimals, the cumulative the sum to half a unit a row.
TEST_F(SliceQuantities, VolumesTakeTheAreasAsMeasuredWhateverTheirShownDecimals) {
    struct Shape {
        const char* what;
        double (*area)(double z);
    };
    const Shape shapes[] = {{"prism", [](double) { return 10.4449; }},
                            {"pyramid", [](double z) { return 1.37 * 1.37 * (112 - z) * (112 - z); }}};
    const double levels[] = {100, 100.5, 101, 102.25, 103, 105, 105.001, 108, 110};
    for (const Shape& shape : shapes) {
        for (int32_t areaDecimals : {0, 1, 2, 3}) {
            for (int32_t volumeDecimals : {1, 3}) {
                SCOPED_TRACE(testing::Message() << shape.what << ", area decimals " << areaDecimals
                                                << ", volume decimals " << volumeDecimals);
                InitDataModel();
                std::vector<std::pair<double, double>> rows;
                for (double z : levels) rows.push_back({z, shape.area(z)});
                TableWithGroundAreas(rows);
                g_sliceAreaDecimals = areaDecimals;
                g_sliceAverageDecimals = g_sliceVolumeDecimals = volumeDecimals;
                ASSERT_EQ(CalcSliceQuantities(), 0);
                const double half = 0.5 * std::pow(10.0, -volumeDecimals) + 1e-9;
                double exact = 0;
                for (int32_t i = 2; i <= g_sliceLevelCount; ++i) {
                    const double a0 = shape.area(levels[i - 2]), a1 = shape.area(levels[i - 1]);
                    const double layer = (a0 + a1) / 2 * (levels[i - 1] - levels[i - 2]);
                    exact += layer;
                    const SliceLevel& r = g_sliceLevels[i];
                    EXPECT_NEAR(r.averageArea, (a0 + a1) / 2, half) << i;
                    EXPECT_NEAR(r.volume, layer, half) << i;
                    EXPECT_NEAR(r.cumulativeVolume, exact, (i - 1) * half) << i;
                }
                EXPECT_NEAR(g_sliceTotal, exact, (g_sliceLevelCount - 1) * half);
            }
        }
    }
}

// The cumulative and remaining volumes of every row are the running sum as measured, shown
// to half a unit: a tank's walls stand upright, so every row holds the same volume and a
// rounding of the running sum would lose the same part of a unit at each row. Random tables
// of upright walls, cones and basins (negative), rows from 1.5 mm to a metre apart, against a
// long-double sum of the closed-form layers.
TEST_F(SliceQuantities, CumulativeVolumesAreTheRunningSumRoundedOnce) {
    const int32_t count = testsupport::RandomCaseCount(60);
    std::mt19937_64 rng(1044);
    const double steps[] = {0.1, 0.0015, 0.25, 1.0};
    for (int32_t c = 0; c < count; ++c) {
        InitDataModel();
        const int32_t kind = c % 3;  // upright walls, a cone, a basin of water
        const double wall = 10.4449 + 0.01 * static_cast<double>(rng() % 100);
        const double top = 140 + static_cast<double>(rng() % 20);
        auto area = [&](double z) { return kind == 0 ? wall : 3.14159 * (top - z) * (top - z) / 9; };
        const int32_t rows = 5 + static_cast<int32_t>(rng() % 40);
        std::vector<double> levels = {100 + static_cast<double>(rng() % 1000) / 1000};
        for (int32_t i = 1; i < rows; ++i) levels.push_back(levels.back() + steps[rng() % 4]);
        for (double z : levels) {
            ASSERT_TRUE(AppendSliceLevel(z, 0));
            AddSliceLine(kind == 2 ? 1 : 0, 1, 0, z, area(z), Square(std::sqrt(area(z))));
        }
        g_sliceStartRow = 1;
        g_sliceEndRow = g_sliceLevelCount;
        g_sliceAreaDecimals = static_cast<int32_t>(rng() % 4);
        g_sliceAverageDecimals = g_sliceVolumeDecimals = static_cast<int32_t>(rng() % 4);
        SCOPED_TRACE(testing::Message() << "case " << c << ", volume decimals " << g_sliceVolumeDecimals);
        ASSERT_EQ(CalcSliceQuantities(), 0);
        const double half = 0.5 * std::pow(10.0, -g_sliceVolumeDecimals) + 1e-9;
        const double sign = kind == 2 ? -1 : 1;
        long double exact = 0;
        for (int32_t i = 2; i <= g_sliceLevelCount; ++i) {
            const long double a0 = area(levels[i - 2]), a1 = area(levels[i - 1]);
            exact += sign * (a0 + a1) / 2 * (static_cast<long double>(levels[i - 1]) - levels[i - 2]);
            EXPECT_NEAR(g_sliceLevels[i].cumulativeVolume, static_cast<double>(exact), half) << i;
        }
        EXPECT_NEAR(g_sliceTotal, static_cast<double>(exact), half);
        for (int32_t i = 1; i <= g_sliceLevelCount; ++i)
            EXPECT_DOUBLE_EQ(g_sliceLevels[i].remainingVolume, g_sliceTotal - g_sliceLevels[i].cumulativeVolume) << i;
        if (HasFailure()) break;
    }
}

// Water lines count negative: a storage basin gives negative volumes and a positive
// effective capacity above the LWL.
TEST_F(SliceQuantities, StorageSpaceCountsNegative) {
    for (double level : {100.0, 101.0, 102.0}) {
        ASSERT_TRUE(AppendSliceLevel(level, 0));
        AddSliceLine(1, 1, 0, level, 10 + 20 * (level - 100), Square(1));
    }
    g_sliceStartRow = 1, g_sliceEndRow = 3, g_sliceReferenceLevel = 101;
    ASSERT_EQ(CalcSliceQuantities(), 0);
    EXPECT_DOUBLE_EQ(g_sliceLevels[3].area, -50);
    EXPECT_DOUBLE_EQ(g_sliceTotal, -60);
    EXPECT_DOUBLE_EQ(g_sliceLevels[3].effectiveCapacity, 40);
    // The grid shows signs, the copy absolute values.
    EXPECT_EQ(QuantityListCells(QuantityLayout::kStorage, 3)[2], "-50.00");
    EXPECT_NE(QuantityTableText(QuantityLayout::kStorage).find("     50.00\t"), std::string::npos);
}

// Storage lines of a few square centimetres: every area and volume rounds to nothing at one
// decimal (closed form: 0.04 m2, volumes 0.02 m3 a row), and the grid shows each as 0.0,
// never -0.0.
TEST_F(SliceQuantities, StorageThatRoundsToNothingShowsZerosWithoutASign) {
    for (double level : {100.0, 100.5, 101.0}) {
        ASSERT_TRUE(AppendSliceLevel(level, 0));
        AddSliceLine(1, 1, 0, level, 0.04, Square(0.2));
    }
    g_sliceStartRow = 1, g_sliceEndRow = 3, g_sliceReferenceLevel = 100;
    g_sliceAreaDecimals = g_sliceAverageDecimals = g_sliceVolumeDecimals = 1;
    ASSERT_EQ(CalcSliceQuantities(), 0);
    for (QuantityLayout layout : {QuantityLayout::kStorage, QuantityLayout::kEarthwork})
        for (int32_t row = 1; row <= 3; ++row) {
            const std::vector<std::string> cells = QuantityListCells(layout, row);
            for (size_t c = 2; c < cells.size(); ++c) EXPECT_EQ(cells[c], "0.0") << row << " " << c;
        }
    EXPECT_EQ(SliceLevelCells(3)[3].find('-'), std::string::npos) << SliceLevelCells(3)[3];
}

// A row a hair below zero is listed, copied and reported as "0.000" as the elevation table
// shows it; one that rounds to a thousandth below zero keeps its sign.
TEST_F(SliceQuantities, LevelsAHairBelowZeroShowNoSign) {
    TableWithGroundAreas({{-0.0004, 4}, {-1e-12, 9}, {-0.0006, 16}});
    g_sliceElevationDecimals = 3;
    ASSERT_EQ(CalcSliceQuantities(), 0);
    const char* shown[] = {"0.000", "0.000", "-0.001"};
    for (QuantityLayout layout : {QuantityLayout::kStorage, QuantityLayout::kEarthwork}) {
        for (int32_t row = 1; row <= 3; ++row) {
            EXPECT_EQ(QuantityListCells(layout, row)[1], shown[row - 1]) << row;
            EXPECT_EQ(SliceLevelCells(row)[1].find('-') == std::string::npos, row != 3) << SliceLevelCells(row)[1];
        }
        const std::string copy = QuantityTableText(layout);
        EXPECT_EQ(copy.find("\t    -0.000\t"), std::string::npos) << copy;
        EXPECT_NE(copy.find("\t     0.000\t"), std::string::npos) << copy;
        EXPECT_NE(copy.find("\t    -0.001\t"), std::string::npos) << copy;
    }
}

TEST_F(SliceQuantities, CopyTextAndReportInBothLayouts) {
    TableWithGroundAreas({{100, 50}, {101, 30}, {102, 10}});
    g_sliceReferenceLevel = 101;
    ASSERT_EQ(CalcSliceQuantities(), 0);

    EXPECT_EQ(Cp932ToUtf8(QuantityTableText(QuantityLayout::kEarthwork)),
              "    標高差\t      標高\t    平面積\t平均平面積\t      土量\t累加土量１\t累加土量２\r\n"
              "       (m)\t       (m)\t      (m2)\t      (m2)\t      (m3)\t      (m3)\t      (m3)\r\n"
              "     0.000\t    100.00\t     50.00\t       0.0\t       0.0\t       0.0\t      60.0\r\n"
              "     1.000\t    101.00\t     30.00\t      40.0\t      40.0\t      40.0\t      20.0\r\n"
              "     2.000\t    102.00\t     10.00\t      20.0\t      20.0\t      60.0\t       0.0\r\n");

    struct Case { QuantityLayout layout; bool headings; const char* want; };
    const Case cases[] = {
        {QuantityLayout::kStorage, true,
         "        水深,        標高,      平面積,  平均平面積,      貯水量,  累加貯水量,  　有効容量,  累加空容量\r\n"
         "         (m),         (m),        (m2),        (m2),        (m3),        (m3),        (m3),        (m3)\r\n"
         "       0.000,      100.00,       50.00,         0.0,         0.0,        60.0,         0.0,         0.0\r\n"
         "       1.000,      101.00,       30.00,        40.0,        40.0,        20.0,         0.0,        40.0\r\n"
         "       2.000,      102.00,       10.00,        20.0,        20.0,         0.0,        20.0,        60.0\r\n"},
        {QuantityLayout::kEarthwork, false,
         "       0.000,      100.00,       50.00,         0.0,         0.0,         0.0,        60.0\r\n"
         "       1.000,      101.00,       30.00,        40.0,        40.0,        40.0,        20.0\r\n"
         "       2.000,      102.00,       10.00,        20.0,        20.0,        60.0,         0.0\r\n"},
        {QuantityLayout::kEarthwork, true,
         "      標高差,        標高,      平面積,  平均平面積,        土量,  累加土量１,  累加土量２\r\n"
         "         (m),         (m),        (m2),        (m2),        (m3),        (m3),        (m3)\r\n"
         "       0.000,      100.00,       50.00,         0.0,         0.0,         0.0,        60.0\r\n"
         "       1.000,      101.00,       30.00,        40.0,        40.0,        40.0,        20.0\r\n"
         "       2.000,      102.00,       10.00,        20.0,        20.0,        60.0,         0.0\r\n"},
    };
    for (const Case& c : cases) {
        const std::string path = (m_dir / "q.TXT").string();
        ASSERT_EQ(WriteQuantityTextFile(path, c.layout, c.headings), 0);
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        EXPECT_EQ(Cp932ToUtf8(bytes), c.want) << c.headings;
    }
    EXPECT_EQ(WriteQuantityTextFile((m_dir / "missing" / "q.TXT").string(),
                                    QuantityLayout::kStorage, true),
              1);

    // The grid: headings and signed cells without width.
    EXPECT_EQ(QuantityListHeadings(QuantityLayout::kStorage).size(), 8u);
    EXPECT_EQ(QuantityListHeadings(QuantityLayout::kEarthwork).size(), 7u);
    const std::vector<std::string> cells = QuantityListCells(QuantityLayout::kStorage, 3);
    EXPECT_EQ(cells, (std::vector<std::string>{"2.000", "102.00", "10.00", "20.0", "20.0", "0.0",
                                               "-20.0", "60.0"}));
}

TEST_F(SliceQuantities, ReportButtonAsksAndSaysWhenItCannotWrite) {
    TableWithGroundAreas({{100, 50}, {101, 30}});
    ASSERT_EQ(CalcSliceQuantities(), 0);
    ClearRecordedFileDialogs();
    const std::string path = (m_dir / "report").string();
    QueueFileDialogAnswer(path);
    QueueMessageAnswer(msg::kIdNo);
    OnWriteQuantityText(QuantityLayout::kEarthwork);
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    EXPECT_EQ(RecordedFileDialogs()[0].defaultExtension, "TXT");
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path + ".TXT", bytes));  // the default extension added
    EXPECT_EQ(bytes.find("(m)"), std::string::npos);  // no headings
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);

    ClearRecordedMessages();
    QueueFileDialogAnswer((m_dir / "no" / "such" / "r.TXT").string());
    OnWriteQuantityText(QuantityLayout::kEarthwork);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ファイル作成できません。");
}

TEST_F(SliceQuantities, FrameCommandShowsTotalOnlyAfterACalculation) {
    TableWithGroundAreas({{100, 50}, {101, 30}, {102, 10}});
    int opened = 0;
    ClearRecordedMessages();
    OnQuantityCalc([] { return false; }, [&] { ++opened; });
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(RecordedMessages().empty());
    OnQuantityCalc([] { OpenQuantityCalcRows(); return true; }, [&] { ++opened; });
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "数量合計[60.000]");
}

// A calculation the frame command cannot make (no rows, no slice lines computed, a row
// without its area) is told, and an open list of an earlier calculation is closed rather
// than left showing its quantities as this one's.
TEST_F(SliceQuantities, FrameCommandThatCannotCalculateTellsAndLeavesNoOldList) {
    struct List : ToolWindowHandle {
        int closed = 0;
        void CloseToolWindow() override { ++closed; }
    };
    const struct {
        const char* what;
        std::function<void()> table;
        const char* message;
    } cases[] = {
        {"no rows", [] {}, "等高線標高を入力してください。"},
        {"no slice lines", [] { ASSERT_TRUE(AppendSliceLevel(100, 0)); }, "面積計算がされていません。面積計算をしてください。"},
        {"a row without its area",
         [] {
             TableWithGroundAreas({{100, 50}, {101, 30}});
             g_sliceLevels[2].area = std::nan("");
         },
         "2 行目（標高 101.000）の面積が計算されていません。面積計算をしてください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        c.table();
        List list;
        SetToolWindow(ToolWindow::kQuantityList, &list);
        int opened = 0;
        ClearRecordedMessages();
        OnQuantityCalc([] { OpenQuantityCalcRows(); return true; }, [&] { ++opened; });
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(list.closed, 1);
        EXPECT_FALSE(IsToolWindowOpen(ToolWindow::kQuantityList));
        ClearToolWindow(ToolWindow::kQuantityList);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        if (!RecordedMessages().empty()) {
            EXPECT_EQ(RecordedMessages()[0].text, c.message);
        }
    }
}

TEST_F(SliceQuantities, CopyGoesToTheClipboard) {
    TableWithGroundAreas({{100, 50}, {101, 30}});
    ASSERT_EQ(CalcSliceQuantities(), 0);
    OnCopyQuantityTable(QuantityLayout::kStorage);
    EXPECT_EQ(GetClipboardText(), QuantityTableText(QuantityLayout::kStorage));
}

}  // namespace
