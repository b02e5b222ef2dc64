// The elevation table: batch input, editing, clipboard, the .HLT and .CT3 files and the
// conversion of slice lines into contours.
#include "../support/command_output.h"
#include "../support/file_size_limit.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "../support/damaged_text.h"
#include "../support/decimal_steps.h"
#include "contour/elevation_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <random>
#include <sstream>
#include <filesystem>

#include "contour_test_support.h"
#include "contour/slice_lines.h"
#include "contour/slice_quantities.h"
#include "model/progress.h"
#include "model/document_services.h"
#include "model/le_bytes.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "slice_table_support.h"

using contourtest::ContourFixture;
using slicetest::AddSliceLine;
using slicetest::Square;

namespace {

using ElevationTable = ContourFixture;

struct Row {
    double elevation;
    int32_t attribute;
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (int32_t i = 1; i <= g_sliceLevelCount; ++i)
        rows.push_back({g_sliceLevels[i].elevation, g_sliceLevels[i].attribute});
    return rows;
}

void ExpectRows(const std::vector<Row>& want, const char* what) {
    const std::vector<Row> got = Rows();
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].elevation, want[i].elevation) << what << " row " << i + 1;
        EXPECT_EQ(got[i].attribute, want[i].attribute) << what << " row " << i + 1;
    }
}

LevelBatchInputValues Batch(const char* from, const char* to, const char* main, bool replace) {
    LevelBatchInputValues v;
    ReadBatchField(v, BatchField::kFrom, from);
    ReadBatchField(v, BatchField::kTo, to);
    ReadBatchField(v, BatchField::kMain, main);
    v.replace = replace;
    return v;
}

// The batch's levels are the decimals typed: from ± k main interval as the decimal text
// reads (witness: the level written in whole units of its last decimal, read by
// from_chars), across zero either way and near 1e6 m, 0 to 4 decimals. 0.3 down to -0.3 by
// 0.1 gave 0.19999999999999998 and -5.6e-17, a hair beside the heights shown and saved.
TEST_F(ElevationTable, BatchLevelsAreTheTypedDecimals) {
    std::mt19937_64 rng(1216);
    const int32_t count = testsupport::RandomCaseCount(200);
    for (int32_t trial = 0; trial < count; ++trial) {
        // Steps of a millimetre at least: the batch keeps no two levels closer.
        const testsupport::DecimalSteps run = testsupport::DrawDecimalSteps(rng, trial, 1);
        SCOPED_TRACE(testing::Message() << trial << ": " << run.Text(run.from) << " -> " << run.Text(run.To())
                                        << " by " << run.Text(run.step));
        ApplyLevelBatchInput(
            Batch(run.Text(run.from).c_str(), run.Text(run.To()).c_str(), run.Text(run.step).c_str(), true));
        ASSERT_EQ(g_sliceLevelCount, run.steps + 1);
        for (int32_t r = 1; r <= g_sliceLevelCount; ++r) {
            const int64_t units = run.At(r - 1);
            EXPECT_EQ(g_sliceLevels[r].elevation, run.Value(units)) << r;
            EXPECT_FALSE(units == 0 && std::signbit(g_sliceLevels[r].elevation)) << r;
        }
        if (::testing::Test::HasFailure()) break;
    }
    ClearSliceLevels();
}

TEST_F(ElevationTable, BatchInput) {
    struct Case {
        const char *from, *to, *main;
        std::vector<Row> want;
    };
    const Case cases[] = {
        {"100", "110", "2", {{100, 1}, {102, 0}, {104, 0}, {106, 0}, {108, 0}, {110, 1}}},
        {"110", "100", "2", {{110, 1}, {108, 0}, {106, 0}, {104, 0}, {102, 0}, {100, 1}}},
        {"100", "101", "-0.5", {{100, 1}, {100.5, 0}, {101, 1}}},  // index 1 below a main of 1
        {"100", "110", "0.00005", {{100, 1}, {110, 1}}},           // only the two ends
    };
    for (const Case& c : cases) {
        ClearSliceLevels();
        LevelBatchInputValues v = Batch(c.from, c.to, c.main, true);
        if (std::string(c.main) == "2") ReadBatchField(v, BatchField::kIndex, "10");
        ASSERT_TRUE(AcceptLevelBatchInput(v)) << c.from;
        ApplyLevelBatchInput(v);
        ExpectRows(c.want, c.from);
    }
    EXPECT_DOUBLE_EQ(g_contourInterval, 0.5);  // the last batch's main was too small to take

    // A main interval not above 0.00001 is not taken, so 登録 refuses.
    ClearRecordedMessages();
    const LevelBatchInputValues refused = Batch("100", "110", "0.00001", false);
    EXPECT_FALSE(refused.mainSet);
    EXPECT_FALSE(AcceptLevelBatchInput(refused));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "パラメータをすべて入力してください。");

    // A second batch (追加) keeps the rows and resets the area of the levels it meets.
    ClearSliceLevels();
    LevelBatchInputValues v = Batch("100", "104", "2", false);
    ApplyLevelBatchInput(v);
    g_sliceLevels[2].area = 55;
    v = Batch("101.9995", "106", "2", false);
    ReadBatchField(v, BatchField::kIndex, "102");
    ApplyLevelBatchInput(v);
    // 106 lies half a millimetre from the step before it: one row for both.
    ExpectRows({{100, 1}, {102, 0}, {104, 0}, {105.9995, 0}}, "added");
    EXPECT_EQ(g_sliceLevels[2].area, 0);
}

// The index interval a batch leaves for the contours is one their files keep: a number not
// below zero, also for a main interval whose five lie beyond the doubles and for an index
// interval typed with a sign.
TEST_F(ElevationTable, BatchLeavesAnIndexIntervalTheFilesKeep) {
    struct Case {
        const char *main, *index;
        double want;
    };
    const Case cases[] = {
        {"3.5e307", "", 1.75e308}, {"3.6e307", "", 3.6e307}, {"1e308", "", 1e308},
        {"-1e308", "", 1e308},     {"2", "-10", 10},
    };
    for (const Case& c : cases) {
        ClearSliceLevels();
        LevelBatchInputValues v = Batch("100", "110", c.main, true);
        if (*c.index) ReadBatchField(v, BatchField::kIndex, c.index);
        ASSERT_TRUE(AcceptLevelBatchInput(v)) << c.main;
        ApplyLevelBatchInput(v);
        EXPECT_EQ(g_indexContourInterval, c.want) << c.main << " " << c.index;
    }
    // Index rows at the multiples of 10, as with the interval typed without its sign.
    ClearSliceLevels();
    LevelBatchInputValues v = Batch("100", "110", "2", true);
    ReadBatchField(v, BatchField::kIndex, "-10");
    ApplyLevelBatchInput(v);
    ExpectRows({{100, 1}, {102, 0}, {104, 0}, {106, 0}, {108, 0}, {110, 1}}, "-10");
}

// A step that misses the end stops short of it; one that meets it, though the sum of the
// steps lands a hair short, adds the end once; a step of 0 adds the two ends.
TEST_F(ElevationTable, BatchStepsThatMissOrMeetTheEnd) {
    struct Case {
        const char *from, *to, *main;
        std::vector<Row> want;
    };
    const Case cases[] = {
        {"100", "101", "0.3", {{100, 1}, {100.3, 0}, {100.6, 0}, {100.9, 0}, {101, 1}}},
        {"100.1", "100.4", "0.1", {{100.1, 0}, {100.2, 0}, {100.3, 0}, {100.4, 0}}},
        {"100.4", "100.1", "0.1", {{100.4, 0}, {100.3, 0}, {100.2, 0}, {100.1, 0}}},
        {"100.4", "100.1", "-0.1", {{100.4, 0}, {100.3, 0}, {100.2, 0}, {100.1, 0}}},
        // Near 1e5 and 1e6 the steps' rounding is more than a billionth of a fine step.
        {"101789.431", "101789.441", "0.005", {{101789.431, 0}, {101789.436, 0}, {101789.441, 0}}},
        {"739543.727", "739543.802", "0.025", {{739543.727, 0}, {739543.752, 0}, {739543.777, 0}, {739543.802, 0}}},
        {"739543.802", "739543.727", "0.025", {{739543.802, 0}, {739543.777, 0}, {739543.752, 0}, {739543.727, 0}}},
    };
    for (const Case& c : cases) {
        ClearSliceLevels();
        LevelBatchInputValues v = Batch(c.from, c.to, c.main, true);
        ASSERT_TRUE(AcceptLevelBatchInput(v)) << c.from;
        ApplyLevelBatchInput(v);
        ExpectRows(c.want, c.main);
    }
    ClearSliceLevels();
    LevelBatchInputValues v = Batch("100", "101", "2", true);
    v.mainInterval = 0;  // the dialog does not take it; the batch still ends
    ApplyLevelBatchInput(v);
    ExpectRows({{100, 1}, {101, 0}}, "0");
}

// Batches at the edges: from = to, ends a hair (1e-15 to 1e-3) apart, the end on a step, a
// hair beside one or a few millimetres off, steps of a millimetre and finer, a step a hair
// above the range, from above to, a step of 0, levels near 0 and 1e6. Witness: the levels
// from + k x step worked out in long double. The table starts at from, holds each of them
// before the end unless it lies within a millimetre of the row before it, then the end on
// the same terms, and no level beyond the end.
TEST_F(ElevationTable, RandomBatchesGiveEachLevelOnce) {
    std::mt19937_64 rng(42181);
    const int32_t count = testsupport::RandomCaseCount(600);
    const double bases[] = {0, 100, -12.5, 739543.727, 999999.5};
    const double steps[] = {0.1, 0.25, 1, 2, 0.005, 0.0015, 0.001, 0.0004};
    constexpr double kMm = 0.001, kRounding = 1e-7;
    auto unit = [&rng] { return std::uniform_real_distribution<double>(0, 1)(rng); };
    for (int32_t c = 0; c < count; ++c) {
        const double from = bases[rng() % 5] + static_cast<double>(rng() % 1000) / 1000;
        double step = steps[rng() % 8];
        const double sign = rng() % 2 ? 1 : -1;
        const int64_t n = static_cast<int64_t>(rng() % 6);
        double to = from;
        switch (rng() % 6) {
            case 0: break;                                                              // from = to
            case 1: to = from + sign * testsupport::LogUniformHair(unit()); break;      // a hair apart
            case 2: to = from + sign * (n * step + testsupport::DrawHairOffset(rng, kMm)); break;
            case 3: to = from + sign * (n * step + 0.001 * static_cast<double>(rng() % 5)); break;
            case 4:  // a step a hair above the range
                to = from + sign * (1 + static_cast<double>(rng() % 3));
                step = std::fabs(to - from) + testsupport::LogUniformHair(unit());
                break;
            default: to = from + sign * static_cast<double>(n) * step; break;
        }
        LevelBatchInputValues v;
        v.from = from, v.to = to, v.mainInterval = rng() % 8 == 0 ? 0 : step, v.indexInterval = 5;
        v.fromSet = v.toSet = v.mainSet = v.indexSet = v.replace = true;
        ClearSliceLevels();
        ApplyLevelBatchInput(v);
        const std::vector<Row> rows = Rows();
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << c << ": from " << from << " to " << to
                                        << " by " << v.mainInterval);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].elevation, from);
        const long double dir = to < from ? -1 : 1;
        // The levels the batch means, in order: the steps before the end, then the end.
        std::vector<long double> meant;
        if (v.mainInterval > 0)
            for (int64_t k = 1;; ++k) {
                const long double level = static_cast<long double>(from) + dir * k * static_cast<long double>(step);
                if (dir * (static_cast<long double>(to) - level) <= 1e-8L) break;
                meant.push_back(level);
            }
        meant.push_back(to);
        size_t r = 0;  // the last row matched
        for (size_t m = 0; m < meant.size(); ++m) {
            const bool last = m + 1 == meant.size();
            if (r + 1 < rows.size() && std::fabs(static_cast<long double>(rows[r + 1].elevation) - meant[m]) <= 1e-8L) {
                ++r;
                if (last) {
                    EXPECT_NEAR(rows[r].elevation, to, 1e-8);
                }
                continue;
            }
            // Left out only as a twin of the row before it.
            EXPECT_LT(std::fabs(static_cast<long double>(rows[r].elevation) - meant[m]), kMm + kRounding)
                << "level " << static_cast<double>(meant[m]) << " missing after row " << r + 1;
        }
        EXPECT_EQ(r + 1, rows.size()) << "rows beyond the levels meant";
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_GE(dir * (rows[i].elevation - rows[i - 1].elevation), kMm - kRounding) << "rows " << i << ", " << i + 1;
        }
    }
}

// A batch field that is no number ("1O2.5" once read as 1) is told and changes nothing;
// a blank one clears its value.
TEST_F(ElevationTable, BatchFieldsThatAreNoNumbersChangeNothing) {
    LevelBatchInputValues v = Batch("100", "110", "2", false);
    auto state = [&v] {
        return FormatString("%.17g %.17g %.17g %.17g %d%d%d%d", v.from, v.to, v.mainInterval, v.indexInterval,
                            v.fromSet, v.toSet, v.mainSet, v.indexSet);
    };
    for (BatchField field : {BatchField::kFrom, BatchField::kTo, BatchField::kMain, BatchField::kIndex})
        for (const std::string& bad : testsupport::AllBadNumberFields()) {
            if (bad.find_first_not_of(' ') == std::string::npos) continue;
            SCOPED_TRACE(bad);
            const std::string before = state();
            ClearRecordedMessages();
            EXPECT_FALSE(ReadBatchField(v, field, bad));
            EXPECT_EQ(state(), before);
            EXPECT_EQ(RecordedMessages().size(), 1u);
        }
}

TEST_F(ElevationTable, SortInsertDeleteAndCells) {
    for (double e : {5.0, 1.0, 3.0}) ASSERT_TRUE(AppendSliceLevel(e, 0));
    SortSliceLevels(true);
    ExpectRows({{1, 0}, {3, 0}, {5, 0}}, "ascending");
    SortSliceLevels(false);
    ExpectRows({{5, 0}, {3, 0}, {1, 0}}, "descending");

    ASSERT_TRUE(InsertSliceLevel(2));
    ExpectRows({{5, 0}, {3, 0}, {3, 0}, {1, 0}}, "inserted");
    EXPECT_TRUE(StoreSliceLevelCell(2, 1, "4"));
    EXPECT_TRUE(StoreSliceLevelCell(2, 2, "1"));
    EXPECT_TRUE(StoreSliceLevelCell(5, 1, "0.5"));   // the empty row after the last appends
    EXPECT_FALSE(StoreSliceLevelCell(7, 1, "0.5"));  // further down nothing
    EXPECT_FALSE(StoreSliceLevelCell(6, 1, " "));
    ExpectRows({{5, 0}, {4, 1}, {3, 0}, {1, 0}, {0.5, 0}}, "typed");
    EXPECT_EQ(SliceLevelCells(2), (std::vector<std::string>{"   2 ", " 4.000", "   1 ", "0.000 "}));
    EXPECT_EQ(SliceLevelCells(6), (std::vector<std::string>{"", "", "", ""}));

    // A cell typed with no number keeps its value; no row is appended for it.
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        EXPECT_FALSE(StoreSliceLevelCell(2, 1, bad)) << bad;
        EXPECT_FALSE(StoreSliceLevelCell(2, 2, bad)) << bad;
        EXPECT_FALSE(StoreSliceLevelCell(6, 1, bad)) << bad;
    }
    EXPECT_FALSE(StoreSliceLevelCell(2, 2, "1.5"));
    ExpectRows({{5, 0}, {4, 1}, {3, 0}, {1, 0}, {0.5, 0}}, "no numbers typed");

    ASSERT_TRUE(DeleteSliceLevels(4, 2));
    ExpectRows({{5, 0}, {0.5, 0}}, "deleted");

    struct Refusal { std::function<bool()> act; const char* message; };
    const Refusal refusals[] = {
        {[] { return InsertSliceLevel(0); }, "挿入行を指定してください"},
        {[] { return DeleteSliceLevels(0, 0); }, "削除行を指定してください"},
        {[] { DeleteSliceLevels(1, 1); return InsertSliceLevel(1); }, "１点しか入力されていません"},
        {[] { ClearSliceLevels(); return InsertSliceLevel(1); }, "データが入力されていません"},
    };
    for (const Refusal& r : refusals) {
        ClearRecordedMessages();
        EXPECT_FALSE(r.act()) << r.message;
        ASSERT_EQ(RecordedMessages().size(), 1u) << r.message;
        EXPECT_EQ(RecordedMessages()[0].text, r.message);
    }
}

TEST_F(ElevationTable, PastesWithEitherLineEndAndSkipsHeadings) {
    const char* lf = "100\t1\t12.5\n\n101.25\t0\t7\n102\n";
    const char* crlf = "100\t1\t12.5\r\n\r\n101.25\t0\t7\r\n102\r\n";
    for (const char* text : {lf, crlf}) {
        ClearSliceLevels();
        EXPECT_EQ(PasteSliceLevels(text), 3);
        ExpectRows({{100, 1}, {101.25, 0}, {102, 0}}, text == lf ? "LF" : "CR LF");
        EXPECT_DOUBLE_EQ(g_sliceLevels[1].area, 12.5);
        EXPECT_DOUBLE_EQ(g_sliceLevels[2].area, 7);
    }

    // Our own copy pastes back without an extra row for its heading.
    const std::string copied = SliceLevelTableText();
    EXPECT_EQ(Cp932ToUtf8(copied.substr(0, copied.find('\n') + 1)),
              "        標高\t属性\t合計面積\t\r\n");
    EXPECT_NE(copied.find("     100.00000\t1\t      12.50000\r\n"), std::string::npos);
    ClearSliceLevels();
    EXPECT_EQ(PasteSliceLevels(copied), 3);
    ExpectRows({{100, 1}, {101.25, 0}, {102, 0}}, "copy and paste");

    // A line whose elevation, attribute or area is no number is no row.
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        if (bad.find_first_not_of(' ') == std::string::npos) continue;  // a blank attribute or area is none
        for (int k = 0; k < 3; ++k) {
            std::string f[3] = {"100", "1", "12.5"};
            f[k] = bad;
            ClearSliceLevels();
            EXPECT_EQ(PasteSliceLevels(f[0] + "\t" + f[1] + "\t" + f[2] + "\r\n7\t2\r\n"), 1) << k << " [" << bad << "]";
            ExpectRows({{7, 2}}, bad.c_str());
        }
    }

    // Beyond the table's room rows are dropped and said.
    ClearSliceLevels();
    for (int32_t i = 0; i < kSliceLevelCapacity - 1; ++i) ASSERT_TRUE(AppendSliceLevel(i, 0));
    ClearRecordedMessages();
    EXPECT_EQ(PasteSliceLevels("1\n2\n3\n"), 1);
    EXPECT_EQ(g_sliceLevelCount, kSliceLevelCapacity);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "制限に達しました。");
}

// Lines from a text editor are no rows; the paste says so, and our own copy pasted back
// says nothing.
TEST_F(ElevationTable, PasteTellsOfLinesItCouldNotRead) {
    const std::string none = "貼り付けられる行がありません。\n";
    const std::string tabs = "数値をタブで区切った行だけを貼り付けます。\n読み取れなかった行: ";
    ClearSliceLevels();
    PasteSliceLevels("100\t1\t12.5\r\n101\t0\r\n");
    const struct {
        std::string utf8;
        int32_t added;
        std::string message;
    } cases[] = {
        {"100.5 1\r\n101 0\r\n", 0, none + tabs + "2"},
        {"100,5\n100.5;1\n", 0, none + tabs + "2"},
        {"１００．５\t１\r\n", 0, none + tabs + "1"},
        {"100\t1\r\n101 1\r\n", 1, tabs + "1"},
        {"標高\t属性\r\n", 0, "貼り付けられる行がありません。"},
        {"100\t1\r101\t0\r102", 3, ""},
        {Cp932ToUtf8(SliceLevelTableText()), 2, ""},
    };
    for (const auto& c : cases) {
        ClearSliceLevels();
        ClearRecordedMessages();
        EXPECT_EQ(PasteSliceLevels(Utf8ToCp932(c.utf8)), c.added) << c.utf8;
        if (c.message.empty()) {
            EXPECT_TRUE(RecordedMessages().empty()) << c.utf8;
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u) << c.utf8;
            EXPECT_EQ(RecordedMessages()[0].text, c.message) << c.utf8;
        }
    }
}

// Random blocks: rows apart by TABs are taken exactly, in any line end and with or without
// the last one; rows apart by blanks, commas or semicolons, or in full-width digits, are
// counted in the message; nothing is lost without a word.
TEST_F(ElevationTable, RandomPastedBlocksTakeTabRowsAndTellTheRest) {
    std::mt19937_64 rng(20261215);
    const char* const ends[] = {"\r\n", "\n", "\r"};
    const char* const seps[] = {" ", ",", ";", "　", "  "};
    const int32_t n = testsupport::RandomCaseCount(60);
    for (int32_t trial = 0; trial < n; ++trial) {
        std::string text;  // UTF-8
        std::vector<std::pair<double, int32_t>> want;
        int32_t told = 0;
        const int32_t lines = 1 + static_cast<int32_t>(rng() % 6);
        for (int32_t k = 0; k < lines; ++k) {
            double v = 0;
            switch (rng() % 4) {
                case 0: v = -0.0; break;
                case 1: v = 1e6 + static_cast<double>(rng() % 10000000) * 1e-4; break;
                case 2: v = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) * 1e-3; break;
                default: v = (rng() % 2 ? 1 : -1) * 1e-15 * static_cast<double>(1 + rng() % 1000); break;
            }
            const int32_t attribute = static_cast<int32_t>(rng() % 3);
            const std::string number = FormatString("%.17g", v);
            const int kind = static_cast<int>(rng() % 4);
            if (kind <= 1) {
                text += number + "\t" + std::to_string(attribute) + (kind == 1 ? "\t" : "");
                want.push_back({v, attribute});
            } else if (kind == 2) {
                text += number + seps[rng() % std::size(seps)] + std::to_string(attribute);
                ++told;
            } else {
                // The same row in full-width digits, point and signs.
                const std::string digits = "０１２３４５６７８９";
                for (char c : number + "\t" + std::to_string(attribute)) {
                    if (c >= '0' && c <= '9')
                        text += digits.substr(3 * static_cast<size_t>(c - '0'), 3);
                    else
                        text += c == '.' ? "．" : c == '-' ? "－" : c == '+' ? "＋" : std::string(1, c);
                }
                ++told;
            }
            if (k + 1 < lines || rng() % 2) text += ends[rng() % std::size(ends)];
        }
        ClearSliceLevels();
        ClearRecordedMessages();
        const std::string cp932 = Utf8ToCp932(text);
        ASSERT_EQ(PasteSliceLevels(cp932), static_cast<int32_t>(want.size())) << text;
        ASSERT_EQ(g_sliceLevelCount, static_cast<int32_t>(want.size())) << text;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(g_sliceLevels[i + 1].elevation, want[i].first) << text;
            EXPECT_EQ(g_sliceLevels[i + 1].attribute, want[i].second) << text;
        }
        const bool silent = told == 0 && !want.empty();
        ASSERT_EQ(RecordedMessages().size(), silent ? 0u : 1u) << text;
        if (told > 0) {
            EXPECT_NE(RecordedMessages()[0].text.find(FormatString("読み取れなかった行: %d", told)), std::string::npos)
                << text;
        }
    }
}

// A level typed within a millimetre of another row's would be a row the grid and the list
// show alike, and that the range rows cannot tell apart: it is said and not taken.
// Levels a millimetre apart, typed in thousandths near 0 and 1e6, are two.
TEST_F(ElevationTable, LevelsWithinAMillimetreOfARowAreRefused) {
    struct Case {
        int32_t row;  // the row typed into; 3 appends
        const char* typed;
        int32_t twin;  // the row said, 0 when taken
    };
    const Case cases[] = {
        {3, "100.0004", 1}, {3, "100", 1},        {3, "99.9991", 1},   {3, "100.00099", 1}, {3, "100.001", 0},
        {3, "99.999", 0},   {3, "101.0006", 2},   {2, "100.0004", 1},  {1, "100.0004", 0}, {2, "101.0009", 0},
        {1, "1e-4", 0},     {3, "999999.9995", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ": " << c.typed);
        ClearSliceLevels();
        ASSERT_TRUE(AppendSliceLevel(100, 1));
        ASSERT_TRUE(AppendSliceLevel(101, 0));
        const std::vector<Row> before = Rows();
        ClearRecordedMessages();
        EXPECT_EQ(StoreSliceLevelCell(c.row, 1, c.typed), c.twin == 0);
        if (c.twin != 0) {
            ExpectRows(before, c.typed);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, FormatString(kSliceTwinLevel, c.twin));
        } else {
            EXPECT_TRUE(RecordedMessages().empty());
        }
    }

    // Typed at random into a row or the row after the last, on a row's level, a hair (1e-15
    // to 1e-3) or a few millimetres beside it, near 0 and 1e6: no two rows within a
    // millimetre, and each level left out has another row within one. Witness: the
    // distances in long double.
    std::mt19937_64 rng(60517);
    const int32_t count = testsupport::RandomCaseCount(40);
    for (int32_t c = 0; c < count; ++c) {
        ClearSliceLevels();
        const double base = c % 2 ? 999999.125 : 0.0;
        std::vector<double> levels{base};
        for (int32_t k = 0; k < 30; ++k) {
            const double near = levels[rng() % levels.size()];
            const double level = rng() % 3 == 0 ? near + 0.001 * static_cast<double>(rng() % 5)
                                                : near + testsupport::DrawHairOffset(rng, 0.001);
            levels.push_back(level);
            const std::string text = FormatString("%.17g", level);
            const int32_t row = 1 + static_cast<int32_t>(rng() % static_cast<uint64_t>(g_sliceLevelCount + 1));
            const bool taken = StoreSliceLevelCell(row, 1, text);
            if (!taken) {
                long double nearest = 1;
                for (int32_t i = 1; i <= g_sliceLevelCount; ++i)
                    if (i != row)
                        nearest = std::min(nearest, std::fabs(static_cast<long double>(g_sliceLevels[i].elevation) - level));
                EXPECT_LT(nearest, 0.001L) << text << " left out without a row near it";
            }
        }
        for (int32_t i = 1; i <= g_sliceLevelCount; ++i)
            for (int32_t j = i + 1; j <= g_sliceLevelCount; ++j) {
                EXPECT_GE(std::fabs(static_cast<long double>(g_sliceLevels[i].elevation) - g_sliceLevels[j].elevation),
                          0.001L - 1e-7L)
                    << "case " << c << ": rows " << i << " and " << j;
            }
    }
}

void FillSmallTable() {
    g_sliceRangeMode = 1;
    g_sliceAreaDecimals = 3;
    for (double e : {100.0, 101.5, 103.0}) ASSERT_TRUE(AppendSliceLevel(e, e == 100 ? 1 : 0));
    g_sliceLevels[2].area = -12.25;
    g_sliceLevels[3].cumulativeVolume = 1234.5;
    g_sliceLevels[3].effectiveCapacity = -3.0;
    g_sliceReferenceLevel = 101.5, g_sliceStartLevel = 100, g_sliceEndLevel = 103;
}

TEST_F(ElevationTable, LevelListFileRoundTrip) {
    FillSmallTable();
    const std::string path = (m_dir / "a.HLT").string();
    ASSERT_EQ(WriteLevelListFile(path), 0);
    std::string first;
    ASSERT_TRUE(ReadFileBytes(path, first));
    EXPECT_EQ(first,
              " 3, 1, 3, 1, 1, 2, 3, 101.500, 100.000, 103.000\r\n"
              " 100.000, 1, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000\r\n"
              " 101.500, 0, -12.250, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000\r\n"
              " 103.000, 0, 0.000, 0.000, 0.000, 0.000, 0.000, -3.000, 1234.500\r\n");

    InitDataModel();
    ASSERT_EQ(ReadLevelListFile(path, true), 0);
    EXPECT_EQ(g_sliceRangeMode, 1);
    EXPECT_EQ(g_sliceAreaDecimals, 3);
    EXPECT_EQ(g_sliceStartRow, 1);
    EXPECT_EQ(g_sliceEndRow, 3);
    EXPECT_EQ(g_sliceReferenceRow, 2);
    const std::string again = (m_dir / "b.HLT").string();
    ASSERT_EQ(WriteLevelListFile(again), 0);
    std::string second;
    ASSERT_TRUE(ReadFileBytes(again, second));
    EXPECT_EQ(second, first);

    // The load button reads elevations and attributes only.
    ASSERT_EQ(ReadLevelListFile(path, false), 0);
    EXPECT_EQ(g_sliceLevels[2].area, 0);
    EXPECT_EQ(g_sliceLevels[1].attribute, 1);

    // A table whose write fails half way goes: neither a cut one nor the older one is
    // taken with the document it is written beside.
    {
        testsupport::FileSizeLimit full(16);
        EXPECT_EQ(WriteLevelListFile(path), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Levels typed into a cell, pasted, or given as a batch's ends, on and a hair beside the
// largest the level list reads back and far beyond it: the table takes those the list
// gives back when saved and loaded again, and tells the others and keeps what it had. A
// batch from 1e13 stepped 0.1 mm at a time, below the doubles' spacing there, took five
// hundred rows the list then refused; from 1e16 it ran for hours.
TEST_F(ElevationTable, LevelsTheListCannotGiveBackAreRefused) {
    const struct {
        const char* text;
        bool taken;
    } levels[] = {
        {"1000000000000", true},  {"-1000000000000", true}, {"999999999999.999", true},
        {"1000000000000.001", false}, {"-1000000000000.001", false}, {"2e12", false},
        {"1e16", false}, {"-1e300", false},
    };
    const std::string path = (m_dir / "big.HLT").string();
    for (const auto& l : levels)
        for (const char* way : {"cell", "paste", "batch from", "batch to"}) {
            SCOPED_TRACE(testing::Message() << l.text << " " << way);
            ClearSliceLevels();
            ASSERT_TRUE(AppendSliceLevel(100, 0));
            ClearRecordedMessages();
            const std::string w = way;
            bool stored = false;
            if (w == "cell") {
                stored = StoreSliceLevelCell(2, 1, l.text);
            } else if (w == "paste") {
                stored = PasteSliceLevels(std::string(l.text) + "\t0\r\n") == 1;
            } else {
                LevelBatchInputValues v = Batch("100", "100", "0.5", false);
                stored = ReadBatchField(v, w == "batch from" ? BatchField::kFrom : BatchField::kTo, l.text);
                if (stored) {
                    // The other end a metre nearer zero.
                    double at = 0;
                    ASSERT_TRUE(ParseNumberField(l.text, &at));
                    ASSERT_TRUE(ReadBatchField(v, w == "batch from" ? BatchField::kTo : BatchField::kFrom,
                                               FormatString("%.17g", at - std::copysign(1.0, at))));
                    ApplyLevelBatchInput(v);
                }
            }
            EXPECT_EQ(stored, l.taken);
            if (!l.taken) {
                EXPECT_EQ(RecordedMessages().size(), 1u);
                if (!RecordedMessages().empty()) {
                    EXPECT_NE(RecordedMessages()[0].text.find("1000000000000 m"), std::string::npos) << RecordedMessages()[0].text;
                }
                ExpectRows({{100, 0}}, "refused");
                continue;
            }
            EXPECT_TRUE(RecordedMessages().empty());
            const std::vector<Row> rows = Rows();
            ASSERT_GE(rows.size(), 2u);
            ASSERT_EQ(WriteLevelListFile(path), 0);
            ClearSliceLevels();
            ASSERT_EQ(ReadLevelListFile(path, false), 0);
            ASSERT_EQ(Rows().size(), rows.size());
            for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(Rows()[i].elevation, rows[i].elevation, 0.0005) << "row " << i + 1;
        }
    // Ends set without the fields add nothing, rather than stepping below the spacing.
    ClearSliceLevels();
    LevelBatchInputValues v = Batch("100", "100", "0.0001", true);
    v.from = 1e13;
    v.to = 1e13 - 1;
    ApplyLevelBatchInput(v);
    EXPECT_EQ(g_sliceLevelCount, 0);
}

// Rows a millimetre apart, as a batch of millimetre steps gives them (each a hair under a
// millimetre from the next in doubles), rows within a millimetre from a pasted or loaded
// list, and levels on a row or a hair beside it: the start, end and reference rows are the
// rows nearest their levels within 0.001, however many rows lie within 0.001 of each other
// in turn. Taken row by row, each match moving the level on, a level ran on to the next
// row and the one after, and the quantities covered other rows than those chosen.
TEST_F(ElevationTable, RangeRowsAreTheNearestToTheirLevels) {
    std::mt19937_64 rng(52177);
    const int32_t count = testsupport::RandomCaseCount(200);
    for (int32_t c = 0; c < count; ++c) {
        ClearSliceLevels();
        const double base = (rng() % 2 ? 100 : 739543.5) * (rng() % 4 == 0 ? -1 : 1);
        const double gaps[] = {0.001, 0.0009, 0.0005, 0.002, 0.25};
        std::vector<double> levels{base};
        for (size_t k = 0, n = 2 + rng() % 12; k < n; ++k) levels.push_back(SteppedDecimal(levels.back(), gaps[rng() % 5], 1));
        if (rng() % 3 == 0) std::reverse(levels.begin(), levels.end());
        for (double l : levels) ASSERT_TRUE(AppendSliceLevel(l, 0));
        double* wanted[] = {&g_sliceStartLevel, &g_sliceEndLevel, &g_sliceReferenceLevel};
        std::vector<int32_t> rows;
        for (double* level : wanted) {
            const int32_t row = 1 + static_cast<int32_t>(rng() % levels.size());
            const double hairs[] = {0, 1e-12, 1e-7, 0.0002};
            *level = levels[static_cast<size_t>(row - 1)] + (rng() % 2 ? 1 : -1) * hairs[rng() % 4];
            // The row nearest the level (the last of equals), none beyond 0.001.
            int32_t nearest = 0;
            for (int32_t i = 1; i <= g_sliceLevelCount; ++i) {
                const double off = std::fabs(g_sliceLevels[i].elevation - *level);
                if (off < 0.001 && (nearest == 0 || off <= std::fabs(g_sliceLevels[nearest].elevation - *level))) nearest = i;
            }
            rows.push_back(nearest);
        }
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << c << " start " << g_sliceStartLevel << " end "
                                        << g_sliceEndLevel << " reference " << g_sliceReferenceLevel << " rows "
                                        << testing::PrintToString(levels));
        OpenQuantityCalcRows();
        const int32_t got[] = {g_sliceStartRow, g_sliceEndRow, g_sliceReferenceRow};
        const double gotLevels[] = {g_sliceStartLevel, g_sliceEndLevel, g_sliceReferenceLevel};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got[k], rows[static_cast<size_t>(k)]) << "range row " << k;
            EXPECT_EQ(gotLevels[k], g_sliceLevels[got[k]].elevation) << "range row " << k;
        }
    }
    // A batch of millimetre steps, saved and loaded again: the range stays on the rows set
    // (it moved on to the next row wherever that lay a hair under a millimetre further).
    ClearSliceLevels();
    ApplyLevelBatchInput(Batch("739543.5", "739543.51", "0.001", true));
    ASSERT_EQ(g_sliceLevelCount, 11);
    g_sliceStartLevel = 739543.501;
    g_sliceEndLevel = 739543.503;
    g_sliceReferenceLevel = 739543.506;
    const std::string path = (m_dir / "mm.HLT").string();
    ASSERT_EQ(WriteLevelListFile(path), 0);
    ASSERT_EQ(ReadLevelListFile(path, false), 0);
    EXPECT_EQ(g_sliceStartRow, 2);
    EXPECT_EQ(g_sliceEndRow, 4);
    EXPECT_EQ(g_sliceReferenceRow, 7);
}

// Levels and quantities a hair below zero print as zero: the list, the grid and the
// clipboard show them without a sign; a half thousandth below zero is -0.001.
TEST_F(ElevationTable, ValuesAHairBelowZeroAreWrittenWithoutASign) {
    g_sliceRangeMode = 2;
    g_sliceAreaDecimals = 3;
    for (double e : {-0.0004999, -1e-15, -0.0005, -0.0006, 0.0}) ASSERT_TRUE(AppendSliceLevel(e, 0));
    g_sliceLevels[1].area = -1e-9;
    g_sliceLevels[2].volume = -0.0004;
    g_sliceLevels[2].cumulativeVolume = -0.0004999999;
    g_sliceLevels[3].effectiveCapacity = -0.00049;
    g_sliceLevels[4].depth = -0.0001;
    g_sliceReferenceLevel = -1e-12, g_sliceStartLevel = -0.0004, g_sliceEndLevel = -0.0006;
    const std::string path = (m_dir / "z.HLT").string();
    ASSERT_EQ(WriteLevelListFile(path), 0);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(path, text));
    EXPECT_EQ(text,
              " 5, 2, 3, 1, 1, 2, 3, 0.000, 0.000, -0.001\r\n"
              " 0.000, 0, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000\r\n"
              " 0.000, 0, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000\r\n"
              " -0.001, 0, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000\r\n"
              " -0.001, 0, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000\r\n"
              " 0.000, 0, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000\r\n");
    EXPECT_EQ(SliceLevelCells(1)[1], " 0.000");
    EXPECT_EQ(SliceLevelCells(1)[3], "0.000 ");
    EXPECT_EQ(SliceLevelCells(4)[1], " -0.001");
    const std::string copied = SliceLevelTableText();
    EXPECT_EQ(copied.find("-0.00000"), std::string::npos) << copied;
    EXPECT_NE(copied.find("      -0.00050\t"), std::string::npos) << copied;
}

// Random tables at the edges (levels near 0, at the column's ends and a hair off the
// thousandths, below zero by a hair, at least a centimetre apart; quantities up to the
// table's limit and a hair below zero; every range mode and decimals; start, end and
// reference on rows) written as the level list and read back. Witness: Python reading the
// file by its layout (the row count and nine settings, then a row a line, CR LF): every
// value within half its last digit, no zero with a sign. Then our reader: every row, its
// attribute and the three range rows back.
TEST_F(ElevationTable, RandomTablesWrittenAsTheLevelListReadBack) {
    std::mt19937_64 rng(90037);
    const int32_t count = testsupport::RandomCaseCount(12);
    const double levels[] = {0, -0.0005, 999999.999, -99999.999, 123.4565, 1e-3, 12.5};
    const double quantities[] = {0, -0.0004, 0.0004999, kSliceValueLimit, -kSliceValueLimit, 123456.7895, -3.25};
    auto hair = [&rng] {
        return (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(std::uniform_real_distribution<double>(0, 1)(rng));
    };
    std::string names;
    struct Want {
        std::vector<std::array<double, 9>> rows;  // elevation, attribute, then the seven quantities
        std::array<double, 10> head;
        std::array<int32_t, 3> rangeRows;  // reference, start, end
    };
    std::vector<Want> wants;
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        ClearSliceLevels();
        g_sliceRangeMode = static_cast<int32_t>(rng() % 3);
        int32_t* decimals[] = {&g_sliceAreaDecimals, &g_sliceAverageDecimals, &g_sliceVolumeDecimals,
                               &g_sliceElevationDecimals, &g_sliceDepthDecimals};
        for (int32_t* d : decimals) *d = static_cast<int32_t>(rng() % (kSliceDecimalsMax + 1));
        Want w;
        for (int32_t r = 0, rows = 1 + static_cast<int32_t>(rng() % 6); r < rows; ++r) {
            double z = 0;
            for (int tries = 0; tries < 50; ++tries) {
                z = levels[rng() % std::size(levels)];
                if (rng() % 2) z += rng() % 2 ? hair() : (rng() % 2 ? 1 : -1) * 1e-4 * static_cast<double>(1 + rng() % 9);
                bool apart = true;
                for (const auto& row : w.rows) apart = apart && std::fabs(row[0] - z) >= 0.01;
                if (apart) break;
                z = NAN;
            }
            if (std::isnan(z)) continue;
            ASSERT_TRUE(AppendSliceLevel(z, static_cast<int32_t>(rng() % 2)));
            SliceLevel& row = g_sliceLevels[g_sliceLevelCount];
            for (double* q : {&row.area, &row.averageArea, &row.depth, &row.volume, &row.remainingVolume,
                              &row.effectiveCapacity, &row.cumulativeVolume}) {
                *q = quantities[rng() % std::size(quantities)];
                if (rng() % 3 == 0 && std::fabs(*q) < kSliceValueLimit) *q += hair();
            }
            w.rows.push_back({row.elevation, static_cast<double>(row.attribute), row.area, row.averageArea, row.depth,
                              row.volume, row.remainingVolume, row.effectiveCapacity, row.cumulativeVolume});
        }
        for (int32_t k = 0; k < 3; ++k) w.rangeRows[k] = 1 + static_cast<int32_t>(rng() % w.rows.size());
        g_sliceReferenceLevel = w.rows[w.rangeRows[0] - 1][0];
        g_sliceStartLevel = w.rows[w.rangeRows[1] - 1][0];
        g_sliceEndLevel = w.rows[w.rangeRows[2] - 1][0];
        w.head = {static_cast<double>(g_sliceLevelCount), static_cast<double>(g_sliceRangeMode),
                  static_cast<double>(g_sliceAreaDecimals), static_cast<double>(g_sliceAverageDecimals),
                  static_cast<double>(g_sliceVolumeDecimals), static_cast<double>(g_sliceElevationDecimals),
                  static_cast<double>(g_sliceDepthDecimals), g_sliceReferenceLevel, g_sliceStartLevel, g_sliceEndLevel};
        const std::string path = (m_dir / ("l" + std::to_string(n) + ".HLT")).string();
        ASSERT_EQ(WriteLevelListFile(path), 0);
        names += " '" + path + "'";
        wants.push_back(w);
    }
    const std::optional<std::string> printed = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "def half(t):\n"
        "  return 0.5 * 10.0 ** -len(t.partition(\".\")[2])\n"
        "for name in sys.argv[1:]:\n"
        "  recs = open(name, \"rb\").read().split(b\"\\r\\n\")\n"
        "  print(\"file\", len(recs[-1]), len(recs) - 1)\n"
        "  for r in recs[:-1]:\n"
        "    f = [t.strip() for t in r.decode(\"ascii\").split(\",\")]\n"
        "    signed = any(t.startswith(\"-\") and float(t) == 0 for t in f)\n"
        "    print(len(f), int(signed), \" \".join(repr(float(t)) + \" \" + repr(half(t)) for t in f))\n'" + names);
    ASSERT_TRUE(printed.has_value());
    std::istringstream back(*printed);
    for (int32_t n = 0; n < count && !HasFailure(); ++n) {
        const Want& w = wants[n];
        SCOPED_TRACE("table " + std::to_string(n));
        std::string word;
        size_t tail = 1, lines = 0;
        back >> word >> tail >> lines;
        EXPECT_EQ(word, "file");
        EXPECT_EQ(tail, 0u);  // ends with CR LF
        ASSERT_EQ(lines, w.rows.size() + 1);
        auto expectLine = [&back](const double* want, size_t fields, const std::string& what) {
            size_t got = 0;
            int signedZero = 1;
            back >> got >> signedZero;
            EXPECT_EQ(got, fields) << what;
            EXPECT_EQ(signedZero, 0) << what << ": a zero with a sign";
            for (size_t c = 0; c < fields; ++c) {
                double read = NAN, half = 0;
                back >> read >> half;
                EXPECT_LE(std::fabs(read - want[c]), half * (1 + 1e-9) + std::fabs(want[c]) * 1e-15)
                    << what << " field " << c << ": " << read << " for " << want[c];
            }
        };
        expectLine(w.head.data(), 10, "settings");
        for (size_t r = 0; r < w.rows.size(); ++r) expectLine(w.rows[r].data(), 9, "row " + std::to_string(r + 1));
        // Our own reader.
        InitDataModel();
        ClearSliceLevels();
        ClearRecordedMessages();
        ASSERT_EQ(ReadLevelListFile((m_dir / ("l" + std::to_string(n) + ".HLT")).string(), true), 0);
        ASSERT_EQ(g_sliceLevelCount, static_cast<int32_t>(w.rows.size()));
        for (int32_t r = 1; r <= g_sliceLevelCount; ++r) {
            EXPECT_LE(std::fabs(g_sliceLevels[r].elevation - w.rows[r - 1][0]), 0.0005 + 1e-9) << "row " << r;
            EXPECT_EQ(g_sliceLevels[r].attribute, static_cast<int32_t>(w.rows[r - 1][1])) << "row " << r;
        }
        EXPECT_EQ((std::array<int32_t, 3>{g_sliceReferenceRow, g_sliceStartRow, g_sliceEndRow}), w.rangeRows);
        EXPECT_TRUE(RecordedMessages().empty());
    }
    ClearSliceLevels();
}

TEST_F(ElevationTable, DamagedLevelListFiles) {
    struct Case {
        const char* name;
        std::string text;
        int32_t rows;
        const char* message;  // nullptr: none
    };
    std::string tooMany = " 64005, 2, 2, 1, 1, 2, 3, 0, 0, 0\n";
    for (int32_t i = 0; i < 64005; ++i) tooMany += std::to_string(i) + ", 0\n";
    const Case cases[] = {
        {"LF only, unmatched levels", " 2, 2, 2, 1, 1, 2, 3, 7, 8, 9\n 10.5, 1\n 11.5, 0\n", 2, nullptr},
        {"short file", " 5, 2, 2, 1, 1, 2, 3, 0, 0, 0\r\n 10, 0\r\n 11, 0\r\n", 2,
         "標高リストファイルの途中が読めません。読めた行までを読み込みました。"},
        {"text in a row", " 3, 2, 2, 1, 1, 2, 3, 0, 0, 0\n 10, 0\n abc, 0\n 12, 0\n", 1,
         "標高リストファイルの途中が読めません。読めた行までを読み込みました。"},
        {"count above the table", tooMany, kSliceLevelCapacity, "制限に達しました。"},
        {"count of 10^20 in a short file", "99999999999999999999, 1, 2\n", 0, "制限に達しました。"},
    };
    for (const Case& c : cases) {
        InitDataModel();
        ClearRecordedMessages();
        const std::string path = (m_dir / "d.HLT").string();
        ASSERT_TRUE(WriteFileBytes(path, c.text));
        ASSERT_EQ(ReadLevelListFile(path, true), 0) << c.name;
        EXPECT_EQ(g_sliceLevelCount, c.rows) << c.name;
        EXPECT_EQ(g_sliceLevels.size(), static_cast<size_t>(c.rows) + 1) << c.name;
        if (c.message) {
            ASSERT_EQ(RecordedMessages().size(), 1u) << c.name;
            EXPECT_EQ(RecordedMessages()[0].text, c.message) << c.name;
        } else {
            EXPECT_TRUE(RecordedMessages().empty()) << c.name;
        }
    }
    // An elevation or attribute that is no number ends the rows there, as text does.
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        if (bad.find(',') != std::string::npos || bad.find_first_not_of(' ') == std::string::npos) continue;
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(std::to_string(k) + " [" + bad + "]");
            InitDataModel();
            ClearRecordedMessages();
            const std::string path = (m_dir / "d.HLT").string();
            ASSERT_TRUE(WriteFileBytes(path, " 3, 2, 2, 1, 1, 2, 3, 0, 0, 0\n 10, 1\n " + (k ? "11, " + bad : bad + ", 0") +
                                                 "\n 12, 0\n"));
            ASSERT_EQ(ReadLevelListFile(path, true), 0);
            ASSERT_EQ(g_sliceLevelCount, 1);
            EXPECT_EQ(g_sliceLevels[1].attribute, 1);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, "標高リストファイルの途中が読めません。読めた行までを読み込みました。");
        }
    }
    // Unmatched start, end and reference: row 1, the last row, the last row.
    InitDataModel();
    ASSERT_TRUE(WriteFileBytes((m_dir / "u.HLT").string(),
                               " 2, 2, 2, 1, 1, 2, 3, 7, 8, 9\n 10.5, 1\n 11.5, 0\n"));
    ASSERT_EQ(ReadLevelListFile((m_dir / "u.HLT").string(), false), 0);
    EXPECT_EQ(g_sliceStartRow, 1);
    EXPECT_EQ(g_sliceEndRow, 2);
    EXPECT_EQ(g_sliceReferenceRow, 2);
    EXPECT_DOUBLE_EQ(g_sliceStartLevel, 10.5);
    EXPECT_DOUBLE_EQ(g_sliceReferenceLevel, 11.5);

    // A file that cannot be opened leaves the table.
    EXPECT_EQ(ReadLevelListFile((m_dir / "none.HLT").string(), true), 1);
    EXPECT_EQ(g_sliceLevelCount, 2);
}

// The document's level list cut at every byte: each row read is the row the whole file
// holds, every field of it; a list that lost rows past its first line is told.
TEST_F(ElevationTable, LevelListCutAnywhereReadsWholeRowsOnly) {
    FillSmallTable();
    const std::string path = (m_dir / "a.HLT").string();
    ASSERT_EQ(WriteLevelListFile(path), 0);
    std::string whole;
    ASSERT_TRUE(ReadFileBytes(path, whole));
    auto fields = [](int32_t i) {
        const SliceLevel& r = g_sliceLevels[i];
        return std::vector<double>{r.elevation, double(r.attribute), r.area, r.averageArea, r.depth, r.volume,
                                   r.remainingVolume, r.effectiveCapacity, r.cumulativeVolume};
    };
    std::vector<std::vector<double>> witness;
    for (int32_t i = 1; i <= g_sliceLevelCount; ++i) witness.push_back(fields(i));
    ASSERT_EQ(witness.size(), 3u);
    const size_t headerEnd = whole.find("\r\n");
    std::mt19937 random(4095);
    for (const size_t cut : testsupport::CutPlaces(whole.size(), testsupport::CutEnds(200), 0, random)) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ClearSliceLevels();
        FillSmallTable();
        ClearRecordedMessages();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
        // Cut before its row count, the file is refused and the table stays.
        if (cut <= whole.find_first_not_of(' ')) {
            ASSERT_EQ(ReadLevelListFile(path, true), 2);
            EXPECT_EQ(RecordedMessages().size(), 1u);
            for (int32_t i = 1; i <= 3; ++i) ASSERT_EQ(fields(i), witness[i - 1]) << "row " << i;
            continue;
        }
        ClearSliceLevels();
        ASSERT_EQ(ReadLevelListFile(path, true), 0);
        ASSERT_LE(g_sliceLevelCount, 3);
        for (int32_t i = 1; i <= g_sliceLevelCount; ++i) ASSERT_EQ(fields(i), witness[i - 1]) << "row " << i;
        if (cut > headerEnd && g_sliceLevelCount < 3) {
            EXPECT_EQ(RecordedMessages().size(), 1u);
        }
    }
}

// A list without its row count (an empty file, a blank or countless first line) would
// empty the table without a word: it is refused by name and the table stays.
TEST_F(ElevationTable, LevelListsWithoutARowCountAreRefused) {
    for (const std::string text : {"", "\r\n", " \r\n 10, 0\r\n", " , 1, 2, 1, 1, 2, 3, 0, 0, 0\r\n 10, 0\r\n"}) {
        SCOPED_TRACE("[" + text + "]");
        InitDataModel();
        ClearSliceLevels();
        FillSmallTable();
        ClearRecordedMessages();
        const std::string path = (m_dir / "empty.HLT").string();
        ASSERT_TRUE(WriteFileBytes(path, text));
        EXPECT_EQ(ReadLevelListFile(path, true), 2);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text.rfind("標高リストファイルの 1 行目に行数がありません。", 0), 0u);
        EXPECT_NE(RecordedMessages()[0].text.find(path), std::string::npos);
        ExpectRows({{100.0, 1}, {101.5, 0}, {103.0, 0}}, "kept");
        EXPECT_EQ(g_sliceRangeMode, 1);
    }
    // A count of 0 is an empty table as written.
    InitDataModel();
    ClearSliceLevels();
    FillSmallTable();
    const std::string path = (m_dir / "zero.HLT").string();
    ASSERT_TRUE(WriteFileBytes(path, " 0, 2, 2, 1, 1, 2, 3, 0, 0, 0\r\n"));
    EXPECT_EQ(ReadLevelListFile(path, true), 0);
    EXPECT_EQ(g_sliceLevelCount, 0);
}

// A value the table cannot show refuses the whole file, names its line and leaves the
// table and its settings as they were; the work stays bounded by the rows present.
TEST_F(ElevationTable, LevelListFilesWithValuesOutOfRangeAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        int32_t line;
    };
    const Case cases[] = {
        {"area decimals of 10^20", " 2, 1, 99999999999999999999, 1, 1, 2, 3, 0, 0, 0\n 10, 0\n 11, 0\n", 1},
        {"depth decimals 7", " 2, 1, 2, 1, 1, 2, 7, 0, 0, 0\n 10, 0\n 11, 0\n", 1},
        {"negative volume decimals", " 2, 1, 2, 1, -1, 2, 3, 0, 0, 0\n 10, 0\n 11, 0\n", 1},
        {"range mode 9", " 2, 9, 2, 1, 1, 2, 3, 0, 0, 0\n 10, 0\n 11, 0\n", 1},
        {"start level of 10^20", " 2, 1, 2, 1, 1, 2, 3, 0, 99999999999999999999, 0\n 10, 0\n", 1},
        {"elevation of 10^20", " 2, 1, 2, 1, 1, 2, 3, 0, 0, 0\n 10, 0\n 99999999999999999999, 0\n", 3},
        {"infinite area", " 2, 1, 2, 1, 1, 2, 3, 0, 0, 0\n 10, 0, inf\n 11, 0\n", 2},
        {"volume of 10^20", " 1, 1, 2, 1, 1, 2, 3, 0, 0, 0\n 10, 0, 1, 1, 1, 99999999999999999999\n", 2},
    };
    // Every header field and every value of a row after the attribute, holding no number.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    std::vector<std::string> texts;
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        if (bad.find(',') != std::string::npos || bad.find_first_not_of(' ') == std::string::npos) continue;
        for (int k = 0; k < 10; ++k) {
            std::string head;
            for (int i = 0; i < 10; ++i) head += std::string(i ? ", " : " ") + (i == k ? bad : i == 0 ? "2" : "1");
            texts.push_back(head + "\n 10, 0\n 11, 0\n");
            all.push_back({"header field", texts.back(), 1});
        }
        for (int k = 2; k < 9; ++k) {
            std::string row = " 10, 0";
            for (int i = 2; i < 9; ++i) row += ", " + (i == k ? bad : std::string("1"));
            texts.push_back(" 2, 1, 2, 1, 1, 2, 3, 0, 0, 0\n 10, 0\n" + row + "\n");
            all.push_back({"row value", texts.back(), 3});
        }
    }
    for (const Case& c : all) {
        InitDataModel();
        FillSmallTable();
        ClearRecordedMessages();
        const std::string path = (m_dir / "r.HLT").string();
        ASSERT_TRUE(WriteFileBytes(path, c.text));
        EXPECT_EQ(ReadLevelListFile(path, true), 2) << c.name;
        ASSERT_EQ(RecordedMessages().size(), 1u) << c.name;
        EXPECT_EQ(RecordedMessages()[0].text.rfind("標高リストファイルの " + std::to_string(c.line) + " 行目", 0), 0u)
            << c.name << ": " << RecordedMessages()[0].text;
        ExpectRows({{100.0, 1}, {101.5, 0}, {103.0, 0}}, c.name);
        EXPECT_EQ(g_sliceLevels[2].area, -12.25) << c.name;
        EXPECT_EQ(g_sliceRangeMode, 1) << c.name;
        EXPECT_EQ(g_sliceAreaDecimals, 3) << c.name;
        EXPECT_EQ(g_sliceDepthDecimals, 3) << c.name;
        EXPECT_EQ(g_sliceStartLevel, 100) << c.name;
    }
}

TEST_F(ElevationTable, SliceContourFileDecodes) {
    EXPECT_EQ(WriteSliceContourFile((m_dir / "x.CT3").string()), 1);  // no store
    std::vector<std::pair<double, double>> long_;
    for (int i = 0; i < 130; ++i) long_.push_back({i * 0.5, -i * 0.25});
    AddSliceLine(1, 0, 1, 101.5, 42.25, Square(2));
    AddSliceLine(2, 1, 0, 102.0, 0, long_);
    const std::string path = (m_dir / "x.CT3").string();
    ASSERT_EQ(WriteSliceContourFile(path), 0);
    std::string b;
    ASSERT_TRUE(ReadFileBytes(path, b));
    ASSERT_EQ(b.size(), 2u * 28 + (5 + 130) * 16u);
    const char* p = b.data();
    EXPECT_EQ(GetLeI32(p), 5);
    EXPECT_EQ(GetLeI32(p + 4), 1);
    EXPECT_EQ(GetLeI32(p + 8), 0);
    EXPECT_EQ(GetLeF64(p + 12), 101.5);
    EXPECT_EQ(GetLeF64(p + 20), 42.25);
    EXPECT_EQ(GetLeF64(p + 28), -1.0);
    EXPECT_EQ(GetLeF64(p + 36), -1.0);
    p += 28 + 5 * 16;
    EXPECT_EQ(GetLeI32(p), 130);
    EXPECT_EQ(GetLeI32(p + 4), 2);
    EXPECT_EQ(GetLeF64(p + 28 + 129 * 16), 64.5);
    EXPECT_EQ(GetLeF64(p + 28 + 129 * 16 + 8), -32.25);
}

TEST_F(ElevationTable, SliceLinesBecomeContours) {
    EXPECT_EQ(WriteSliceLinesAsContours(true), 1);  // no store
    for (double e : {100.0, 105.0}) ASSERT_TRUE(AppendSliceLevel(e, 0));
    g_contourInterval = 5, g_indexContourInterval = 25;
    std::vector<std::pair<double, double>> ring;
    const int n = 4500;
    for (int i = 0; i < n; ++i) ring.push_back({std::cos(i * 2 * M_PI / (n - 1)), std::sin(i * 2 * M_PI / (n - 1))});
    AddSliceLine(0, 1, 1, 100, 3.14, ring);
    AddSliceLine(1, 0, 0, 105, 1, Square(1));  // invalid
    AddSliceLine(2, 1, 0, 105, 0, Square(2));  // undetermined

    ASSERT_EQ(WriteSliceLinesAsContours(false), 0);
    std::vector<contourtest::Line> lines = contourtest::ReadLines();
    // 4500 vertices: pieces of 2000, 2000 and 502, each starting on the last one's end.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].x.size(), 2000u);
    EXPECT_EQ(lines[1].x.size(), 2000u);
    EXPECT_EQ(lines[2].x.size(), 502u);
    for (const auto& l : lines) {
        EXPECT_EQ(l.code, -1);
        EXPECT_EQ(l.level, 100);
    }
    EXPECT_EQ(lines[1].x.front(), lines[0].x.back());
    EXPECT_EQ(lines[2].x.back(), ring.back().first);
    const std::vector<ContourIndexEntry> index = contourtest::ReadIndex();
    ASSERT_EQ(index.size(), 4u + 3u);
    EXPECT_EQ(index[0].level, 100);
    EXPECT_EQ(index[1].level, 105);
    EXPECT_EQ(index[2].level, 5);
    EXPECT_EQ(index[3].level, 25);

    ASSERT_EQ(WriteSliceLinesAsContours(true), 0);
    lines = contourtest::ReadLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].code, 0);
    EXPECT_EQ(lines[4].level, 105);

    // A work file that cannot be opened: nothing written, the flags stay.
    const std::string good = g_contourIndexPath;
    g_contourIndexPath = (m_dir / "no" / "index").string();
    QueueMessageAnswer(msg::kIdYes);
    ClearRecordedMessages();
    g_drawingContoursLoaded = 0;
    const int32_t written = SliceConversionsWritten();
    OnSliceToContour();
    EXPECT_EQ(SliceConversionsWritten(), written);
    EXPECT_EQ(g_drawingContoursLoaded, 0);
    EXPECT_EQ(contourtest::ReadLines().size(), 5u);
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[0].text, "数量計算に無効のデータを出力しますか");
    g_contourIndexPath = good;
    QueueMessageAnswer(msg::kIdNo);
    OnSliceToContour();
    EXPECT_EQ(SliceConversionsWritten(), written + 1);
    EXPECT_EQ(g_drawingContoursLoaded, -1);
    EXPECT_EQ(g_showDrawingContours, -1);
    EXPECT_EQ(contourtest::ReadLines().size(), 3u);
}

// A line's code is minus its attribute; attributes typed beyond the 16 bits of a code
// give the code of their sign's end, never the low bits or an overflow.
TEST_F(ElevationTable, SliceLinesBecomeContoursWithTheirAttributesCodeKeepingItsSign) {
    const struct {
        int32_t attribute;
        int16_t code;
    } cases[] = {
        {0, 0},           {1, -1},          {-1, 1},          {32767, -32767},      {32768, -32768},
        {32769, -32768},  {65537, -32768},  {-32767, 32767},  {-32768, 32767},      {-65537, 32767},
        {INT32_MAX, -32768}, {INT32_MIN, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        ClearSliceLines();
        AddSliceLine(0, 1, c.attribute, 100.0, 4, Square(2));
        ASSERT_EQ(WriteSliceLinesAsContours(true), 0);
        const std::vector<contourtest::Line> lines = contourtest::ReadLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].code, c.code);
    }
}

// The index header holds the table's lowest and highest level however its rows are
// ordered; the next calculation then finds its levels between them.
TEST_F(ElevationTable, SliceLinesBecomeContoursUnderTheTablesLowestAndHighestLevel) {
    const struct {
        std::vector<double> rows;
        double lowest, highest;
    } cases[] = {
        {{100.0, 102.5, 105.0}, 100.0, 105.0},
        {{105.0, 102.5, 100.0}, 100.0, 105.0},
        {{102.5, 100.0, 105.0}, 100.0, 105.0},
        {{102.5, 105.0, 100.0}, 100.0, 105.0},
        {{-0.001, -0.0015, 1e6 + 0.3}, -0.0015, 1e6 + 0.3},
        {{7.25}, 7.25, 7.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rows));
        ClearSliceLevels();
        ClearSliceLines();
        for (double e : c.rows) ASSERT_TRUE(AppendSliceLevel(e, 0));
        g_contourInterval = 0.5, g_indexContourInterval = 2.5;
        AddSliceLine(0, 1, 1, c.rows.front(), 4, Square(2));
        ASSERT_EQ(WriteSliceLinesAsContours(true), 0);
        const std::vector<ContourIndexEntry> index = contourtest::ReadIndex();
        ASSERT_GE(index.size(), 4u);
        EXPECT_EQ(index[0].level, c.lowest);
        EXPECT_EQ(index[1].level, c.highest);
        EXPECT_EQ(g_contourMinZ, c.lowest);
        EXPECT_EQ(g_contourMaxZ, c.highest);
    }
}

TEST_F(ElevationTable, DocumentSaveWritesTableAndLines) {
    FillSmallTable();
    const std::filesystem::path doc = m_dir / "site.RND";
    WriteDocumentCompanions(doc);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "site.HLT"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "site.CT3"));  // no slice store
    AddSliceLine(0, 1, 0, 100, 1, Square(1));
    WriteDocumentCompanions(doc);
    EXPECT_EQ(std::filesystem::file_size(m_dir / "site.CT3"), 28u + 5 * 16);
    std::string hlt;
    ASSERT_TRUE(ReadFileBytes(m_dir / "site.HLT", hlt));
    EXPECT_EQ(hlt.substr(0, 3), " 3,");
}

TEST_F(ElevationTable, AreaCalculationNeedsRowsAndRunsTheInstalledCalculation) {
    ClearRecordedMessages();
    int runs = 0;
    SetSliceAreaCalculation([&](double minimumArea, int32_t drop) {
        ++runs;
        EXPECT_DOUBLE_EQ(minimumArea, 0.5);
        EXPECT_EQ(drop, 1);
    });
    EXPECT_FALSE(OnCalcSliceAreas(0.5, 1));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "等高線標高を入力してください。");
    ASSERT_TRUE(AppendSliceLevel(10, 0));
    SetSliceMethodQuestion([] { return false; });
    EXPECT_FALSE(OnCalcSliceAreas(0.5, 1));
    SetSliceMethodQuestion([] { return true; });
    EXPECT_TRUE(OnCalcSliceAreas(0.5, 1));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(g_showSliceContours, -1);
    EXPECT_EQ(g_sliceContoursLoaded, -1);
    SetSliceAreaCalculation({});
    SetSliceMethodQuestion({});
}

// A stopped area calculation leaves the rows it did not reach without an area, not with
// 0: empty in the grid, the copy and the level list (read and pasted back as such), and
// the quantities over them refused; run again, every row has the pyramid's diamond,
// 2 (100 - L)^2, and the quantities the average-end sums of those areas. Stopped at every
// poll, and once asked and not stopped.
TEST_F(ElevationTable, RowsAStoppedAreaCalculationDidNotReachHaveNoArea) {
    BuildGrid(10, 10.0, [](double x, double y) { return 100 - std::fabs(x - 50) - std::fabs(y - 50); });
    g_sliceMethod = 0;
    g_sliceRangeMode = 1;
    SetSliceAreaCalculation({});
    SetSliceMethodQuestion({});
    const double levels[] = {60, 65, 72.5, 80, 90};
    const int32_t n = 5;
    auto fill = [&] {
        ClearSliceLevels();
        for (double l : levels) ASSERT_TRUE(AppendSliceLevel(l, 0));
        g_sliceStartRow = 1;
        g_sliceEndRow = n;
    };
    auto diamond = [](double level) { return 2 * (100 - level) * (100 - level); };
    fill();
    int polls = 0;
    SetHeadlessPumpCallback([&] { ++polls; });
    ASSERT_TRUE(OnCalcSliceAreas(0, 0));
    SetHeadlessPumpCallback({});
    ASSERT_GE(polls, n);
    const std::string path = (m_dir / "stopped.HLT").string();
    for (int stopAt = 1; stopAt <= polls + 1; ++stopAt) {
        SCOPED_TRACE(stopAt);
        const bool refused = stopAt == polls + 1;  // the question answered no at the first poll
        fill();
        int pumps = 0;
        SetHeadlessPumpCallback([&] {
            if (++pumps == (refused ? 1 : stopAt)) RequestProgressStop();
        });
        SetMessageHandler([&](const std::string& text, const std::string&, int buttons) {
            return text == "面積計算を中止してよろしいですか" ? (refused ? msg::kIdNo : msg::kIdYes)
                                                              : DefaultAnswer(buttons);
        });
        OnCalcSliceAreas(0, 0);
        SetMessageHandler({});
        SetHeadlessPumpCallback({});
        int32_t done = 0;
        while (done < n && SliceAreaComputed(g_sliceLevels[done + 1])) ++done;
        if (refused) {
            EXPECT_EQ(done, n);
        }
        const std::string copy = SliceLevelTableText();
        for (int32_t r = 1; r <= n; ++r) {
            const SliceLevel& row = g_sliceLevels[r];
            EXPECT_EQ(SliceAreaComputed(row), r <= done) << r;
            if (r <= done) {
                EXPECT_NEAR(row.area, diamond(row.elevation), 0.01) << r;
                continue;
            }
            EXPECT_EQ(SliceLevelCells(r)[3], "") << r;
            EXPECT_NE(copy.find(FormatString("%14.5f\t0\t\r\n", row.elevation)), std::string::npos) << copy;
        }
        // The level list: the area field empty, read back as no area.
        ASSERT_EQ(WriteLevelListFile(path), 0);
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        for (int32_t r = done + 1; r <= n; ++r)
            EXPECT_NE(bytes.find(FormatString(" %.3f, 0, , ", levels[r - 1])), std::string::npos) << bytes;
        ASSERT_EQ(ReadLevelListFile(path, true), 0);
        for (int32_t r = 1; r <= n; ++r) {
            EXPECT_EQ(SliceAreaComputed(g_sliceLevels[r]), r <= done) << r;
        }
        // The copy pasted into an empty table.
        ClearSliceLevels();
        ASSERT_EQ(PasteSliceLevels(copy), n);
        for (int32_t r = 1; r <= n; ++r) {
            EXPECT_EQ(SliceAreaComputed(g_sliceLevels[r]), r <= done) << r;
        }
        // The quantities over a row without area are refused, the total as it was.
        g_sliceStartRow = 1;
        g_sliceEndRow = n;
        g_sliceTotal = -7;
        ClearRecordedMessages();
        if (done < n) {
            EXPECT_EQ(CalcSliceQuantities(), 2);
            EXPECT_EQ(g_sliceTotal, -7);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text.rfind(std::to_string(done + 1) + " 行目", 0), 0u)
                << RecordedMessages()[0].text;
        }
        // Run again: as a fresh run.
        fill();
        ASSERT_TRUE(OnCalcSliceAreas(0, 0));
        g_sliceVolumeDecimals = 3;
        ASSERT_EQ(CalcSliceQuantities(), 0);
        long double total = 0;
        for (int32_t r = 1; r <= n; ++r) {
            ASSERT_TRUE(SliceAreaComputed(g_sliceLevels[r]));
            EXPECT_NEAR(g_sliceLevels[r].area, diamond(levels[r - 1]), 0.01) << r;
            if (r > 1)
                total += (static_cast<long double>(diamond(levels[r - 2])) + diamond(levels[r - 1])) / 2 *
                         (levels[r - 1] - levels[r - 2]);
        }
        EXPECT_NEAR(g_sliceTotal, static_cast<double>(total), 0.5);
        g_sliceVolumeDecimals = 1;
    }
    ClearSliceLevels();
}

// The table's window stays live while the areas are traced: an edit made from it then
// (sort, insert, delete, a typed cell, a paste, a batch) waits for the run's end, so that
// every row keeps its level and gets that level's area; once the run is over it is taken.
TEST_F(ElevationTable, EditsMadeWhileTheAreasAreTracedWaitForTheirEnd) {
    // A pyramid over 100 x 100 m: at level L its ground-space slice is the diamond of
    // half-diagonal 100 - L, area 2 (100 - L)^2.
    BuildGrid(10, 10.0, [](double x, double y) { return 100 - std::fabs(x - 50) - std::fabs(y - 50); });
    g_sliceMethod = 0;
    g_sliceRangeMode = 1;
    SetSliceAreaCalculation({});
    SetSliceMethodQuestion({});
    const std::vector<Row> table = {{60, 0}, {65, 1}, {72.5, 0}, {80, 2}, {90, 0}};
    auto fill = [&] {
        ClearSliceLevels();
        for (const Row& r : table) ASSERT_TRUE(AppendSliceLevel(r.elevation, r.attribute));
    };
    // A level list of other levels, and whether a run's slice lines were converted.
    ClearSliceLevels();
    ASSERT_TRUE(AppendSliceLevel(52, 0));
    const std::string list = (m_dir / "other.HLT").string();
    ASSERT_EQ(WriteLevelListFile(list), 0);
    int32_t conversions = SliceConversionsWritten();
    auto converted = [&] {
        const bool more = SliceConversionsWritten() > conversions;
        conversions = SliceConversionsWritten();
        return more;
    };
    const struct {
        const char* what;
        std::function<void()> edit;
        std::function<bool()> taken = nullptr;  // null: the rows differ from the table
    } edits[] = {
        {"sorted descending", [] { SortSliceLevels(false); }},
        {"first row deleted", [] { DeleteSliceLevels(1, 2); }},
        {"row inserted", [] { InsertSliceLevel(1); }},
        {"first level typed", [] { StoreSliceLevelCell(1, 1, "62"); }},
        {"level typed below the table", [] { StoreSliceLevelCell(6, 1, "55"); }},
        {"rows pasted", [] { PasteSliceLevels("55\t0\r\n"); }},
        {"batch replacing the table", [] { ApplyLevelBatchInput(Batch("50", "58", "4", true)); }},
        {"level list read",
         [&] {
             QueueFileDialogAnswer(list);
             OnLoadLevelList();
             ClearRecordedFileDialogs();
         }},
        {"slice lines converted",
         [] {
             QueueMessageAnswer(msg::kIdYes);
             OnSliceToContour();
             ClearRecordedMessages();
         },
         converted},
    };
    // The polls of a whole run.
    fill();
    int polls = 0;
    SetHeadlessPumpCallback([&] { ++polls; });
    ASSERT_TRUE(OnCalcSliceAreas(0, 0));
    SetHeadlessPumpCallback({});
    ASSERT_GE(polls, static_cast<int>(table.size()));
    for (const auto& e : edits) {
        for (const int at : {1, polls}) {
            SCOPED_TRACE(std::string(e.what) + " at poll " + std::to_string(at));
            fill();
            int pumps = 0;
            SetHeadlessPumpCallback([&] {
                if (++pumps == at) e.edit();
            });
            ClearRecordedMessages();
            EXPECT_TRUE(OnCalcSliceAreas(0, 0));
            SetHeadlessPumpCallback({});
            EXPECT_FALSE(IsProgressWindowOpen());
            ExpectRows(table, e.what);
            if (e.taken) {
                EXPECT_FALSE(e.taken()) << "taken while the run was under way";
            }
            for (int32_t r = 1; r <= g_sliceLevelCount; ++r) {
                const double half = 100 - g_sliceLevels[r].elevation;
                EXPECT_NEAR(g_sliceLevels[r].area, 2 * half * half, 0.01) << "row " << r;
            }
            // After the run the same edit is taken.
            e.edit();
            if (e.taken) {
                EXPECT_TRUE(e.taken());
                continue;
            }
            const std::vector<Row> after = Rows();
            const bool same = after.size() == table.size() &&
                              std::equal(after.begin(), after.end(), table.begin(), [](const Row& a, const Row& b) {
                                  return a.elevation == b.elevation && a.attribute == b.attribute;
                              });
            EXPECT_FALSE(same) << "the edit after the run changed nothing";
        }
    }
    ClearSliceLevels();
}

}  // namespace
