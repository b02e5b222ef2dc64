// The point list's work without its window: rows, the table copy, pastes in both line
// ends, deletion in one pass (the same result as deleting row by row), registering a new
// point, and the messages of a clipboard that is empty or held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/command_output.h"
#include "../support/hair_offsets.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/text_io.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "pointedit/point_array.h"
#include "pointedit/point_list.h"

namespace {

// Appends one point as record g_pointCount + 1, so records are numbered from 1. Capacity is grown
// before the count is raised. The record is reset to its defaults, so flags left in that slot from
// earlier work do not carry over. The end marker is then rewritten after the new last record, and
// g_pointsPresent is set to -1.
void AddPoint(double x, double y, double z, const char* name = "") {
    EnsurePointCapacity(g_pointCount + 1);
    // The count is raised before the index is taken, so the new record lands at the new count. For
    // example, with 3 points the new record is [4] and the count becomes 4.
    RandomPoint& p = WritePoints()[++g_pointCount];
    p = RandomPoint{};
    p.x = x;
    p.y = y;
    p.z = z;
    CopyPointName(p.name, name);
    // The tests check the record after the last point for kEndMarker, so every append has to move
    // the marker.
    SetPointEndMarker();
    g_pointsPresent = -1;
}

// Appends points named P1..Pn at (i, 2i, 0.5i) after any points already held. The names let a test
// tell which points survived a deletion. The names restart at P1 on each call: AddPoints(500)
// followed by AddPoints(4000) leaves 4500 points.
void AddPoints(int n) {
    for (int i = 1; i <= n; ++i) {
        char name[12];
        // Twelve bytes hold "P", up to ten digits and the terminator.
        std::snprintf(name, sizeof name, "P%d", i);
        AddPoint(i, 2.0 * i, 0.5 * i, name);
    }
}

// Splits on '\n' only, so each line of a CR LF text keeps its trailing '\r', which the copy checks
// expect. Text that ends in '\n' gives no empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class PointList : public ::testing::Test {
protected:
    // Each test starts from an empty model, no recorded messages, no clipboard hooks and an empty
    // clipboard text. The highlighted point is cleared so that the opening window starts at row 1.
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        SetClipboardHooks({});
        SetClipboardText("");
        g_listHighlightedPoint = 0;
    }
    // Hooks are dropped again so that a refusing clipboard set by one test does not reach the
    // next.
    void TearDown() override {
        SetClipboardHooks({});
        ClearRecordedMessages();
    }
    // Returns the text of the newest recorded message, or an empty string when none was recorded.
    static std::string LastMessage() {
        return RecordedMessages().empty() ? "" : RecordedMessages().back().text;
    }
};

TEST_F(PointList, RowsShowTheRecordAndTheNewPointRow) {
    // X and Y show four decimals and Z shows three: 101.2345 shows as "101.234". The number is
    // right-aligned in five columns.
    AddPoint(12.5, -3.25, 101.2345, "BM1");
    // An invalid flag of 1 shows "X" in cell 5. Plot kind 3 shows "HN", which joins the texts of
    // kinds 1 ("N ") and 2 (" H").
    WritePoints()[1].invalid = 1;
    WritePoints()[1].plotKind = 3;
    const auto row = PointListRow(1);
    EXPECT_EQ(row[0], "    1");
    EXPECT_EQ(row[1], "12.5000");
    EXPECT_EQ(row[2], "-3.2500");
    EXPECT_EQ(row[3], "101.234");
    EXPECT_EQ(row[4], "BM1");
    EXPECT_EQ(row[5], "X");
    EXPECT_EQ(row[6], "HN");
    // Row 2 is the new-point row after the only point: it has its number and empty cells.
    const auto next = PointListRow(2);
    EXPECT_EQ(next[0], "    2");
    EXPECT_EQ(next[1], "");
    EXPECT_STREQ(PlotKindText(1), "N ");
    EXPECT_STREQ(PlotKindText(2), " H");
    EXPECT_STREQ(PlotKindText(0), "");
}

// The list's cells of X and Y (four decimals) and Z (three) on and a hair beside zero and the
// last decimal's half, as Python reads them: none shows zero with a minus sign, as the
// point dialog and the file show the same point.
TEST_F(PointList, RowsShowZeroWithoutASign) {
    // A fixed seed makes the drawn values the same on every run.
    testsupport::NearPrintedZero draw(98141);
    const int32_t count = testsupport::RandomCaseCount(60);
    std::string cells;
    for (int32_t i = 1; i <= count; ++i) {
        AddPoint(draw.Four(), draw.Four(), draw.Three(), "Z");
        const auto row = PointListRow(i);
        // One CR LF line of tab-separated X, Y and Z cells per point, the form that
        // SignedZeroFields reads.
        cells += row[1] + "\t" + row[2] + "\t" + row[3] + "\r\n";
    }
    // The process id in the directory name keeps parallel runs apart. The directory is removed
    // even when the expectation fails, since EXPECT does not return.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                       ("nostrel-point-rows-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // An empty list means that no cell read as a signed zero.
    EXPECT_EQ(testsupport::SignedZeroFields({cells}, dir), std::vector<std::string>{});
    std::filesystem::remove_all(dir);
}

TEST_F(PointList, WindowOfLoadedRows) {
    AddPoints(500);
    struct Case {
        int32_t start, n, wantStart, wantShown;
    };
    // Cases with 500 points. A count of 0 means to the end, giving 500. Start 0 is held to 1.
    // Start 495 with 10 rows shows 495..500, which is 6 rows. Start 900 is held to the last point
    // and shows 1.
    const Case fill[] = {{1, 0, 1, 500}, {0, 10, 1, 10}, {495, 10, 495, 6}, {900, 5, 500, 1}};
    for (const Case& c : fill) {
        const PointListWindow w = ClampPointListWindow(c.start, c.n);
        EXPECT_EQ(w.start, c.wantStart) << c.start << "," << c.n;
        EXPECT_EQ(w.shown, c.wantShown) << c.start << "," << c.n;
    }
    // With no highlighted point the list opens at row 1 with 200 rows.
    PointListWindow w = OpeningPointListWindow();
    EXPECT_EQ(w.start, 1);
    EXPECT_EQ(w.shown, 200);
    g_listHighlightedPoint = 400;
    // Opening at highlighted point 400 of 500: rows 400..500 are 101 points, and the new-point row
    // makes 102.
    w = OpeningPointListWindow();
    EXPECT_EQ(w.start, 400);
    EXPECT_EQ(w.shown, 102) << "to the end and the new-point row";

    // The count 5000 is taken as 3000, which is then held to the end: 1..500 gives 500 rows.
    w = CountFieldLeft({1, 200}, "5000");
    EXPECT_EQ(w.shown, 500) << "3000 is past the end: to the end";
    AddPoints(4000);
    // With 4500 points, 3000 rows fit after row 1, so the cap of 3000 shows.
    w = CountFieldLeft({1, 200}, "5000");
    EXPECT_EQ(w.shown, 3000) << "the count field takes at most 3000";
    // Count 0 means to the end: rows 10..4500 are 4491.
    w = CountFieldLeft({10, 200}, "0");
    EXPECT_EQ(w.shown, 4491);
    // A start past the end goes to the last point, 4500, and shows only it.
    w = StartFieldLeft({1, 200}, "99999");
    EXPECT_EQ(w.start, 4500);
    EXPECT_EQ(w.shown, 1);
    // A typed text that is no whole number is told and moves nothing.
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        for (const std::string& text : {bad, std::string("12.5")}) {
            SCOPED_TRACE(text);
            ClearRecordedMessages();
            w = StartFieldLeft({10, 200}, text);
            EXPECT_EQ(w.start, 10);
            EXPECT_EQ(w.shown, 200);
            w = CountFieldLeft({10, 200}, text);
            EXPECT_EQ(w.start, 10);
            EXPECT_EQ(w.shown, 200);
            // Each of the two refused fields records one message, so each text leaves two.
            EXPECT_EQ(RecordedMessages().size(), 2u);
        }
    }
}

// The number field: a whole number goes to its point, held to 1 .. the new-point row (past
// it, the last point); any other text is told and goes nowhere, never to point 1 as a 0.
TEST_F(PointList, NumberFieldTakesOnlyAWholeNumber) {
    AddPoints(500);
    const struct {
        const char* text;
        int32_t want;
    } good[] = {{"12", 12}, {" 12 ", 12}, {"+12", 12}, {"0", 1}, {"-5", 1}, {"1", 1},
                {"500", 500}, {"501", 501}, {"502", 500}, {"99999999999", 500}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        ClearRecordedMessages();
        EXPECT_EQ(NumberFieldEntered(c.text), c.want);
        EXPECT_TRUE(RecordedMessages().empty());
    }
    std::vector<std::string> bad = testsupport::AllBadNumberFields();
    // Further refused texts: a decimal, a thousands separator, a non-ASCII byte string, and two
    // numbers split by a blank.
    for (const char* more : {"12.5", "1,000", "\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93", "12 3"}) bad.push_back(more);
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        ClearRecordedMessages();
        // A return of 0 marks the refusal, and exactly one message is recorded for it.
        EXPECT_EQ(NumberFieldEntered(text), 0);
        EXPECT_EQ(RecordedMessages().size(), 1u);
    }
}

TEST_F(PointList, CopyOfThreePointsIsFourLines) {
    AddPoint(100, 200.5, 5.25, "A1");
    AddPoint(-1.0005, 0, 0, "");
    AddPoint(123456.789, 98765.4321, 12.3456, "\x82\xa0");
    // A successful copy returns true and records a message with its caption.
    ASSERT_TRUE(CopyPointTable());
    EXPECT_EQ(LastMessage(), "クリップボードにコピーしました");
    EXPECT_EQ(RecordedMessages().back().caption, "コピー終了");
    const std::string text = GetClipboardText();
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 4u);
    // The heading is CP932 and is converted only for this comparison. It ends in a tab before the
    // CR.
    EXPECT_EQ(Cp932ToUtf8(lines[0]), " Ｎｏ\t      Ｘ座標\t      Ｙ座標\t        標高\t点名\t\r");
    // The number takes four columns. X, Y and Z are right-aligned in twelve columns with three
    // decimals, and the name closes the line before the CR.
    EXPECT_EQ(lines[1], "   1\t     100.000\t     200.500\t       5.250\tA1\r");
    EXPECT_EQ(lines[1].substr(0, 4), "   1");
    // -1.0005 prints as "-1.000": the fourth decimal is dropped.
    EXPECT_EQ(lines[2], "   2\t      -1.000\t       0.000\t       0.000\t\r");
    // The value 12.3456 rounds to 12.346. The name's bytes are copied unchanged.
    EXPECT_EQ(lines[3], "   3\t  123456.789\t   98765.432\t      12.346\t\x82\xa0\r");
    EXPECT_EQ(text.back(), '\n');
}

// Coordinates and heights a hair beside and on the values three decimals print as zero,
// also near 1e6: the copied table shows none as "-0.000", every other one as "%.3f" prints
// it. Witness: Python's float() of each field and its "%.3f" of each value given.
TEST_F(PointList, RandomCopiedNumbersNearZeroPrintWithoutASignedZero) {
    // Each point's X, Y and Z come from values that print as zero, or nearly so, at three
    // decimals. `meant` keeps them in X, Y, Z order for the comparison.
    std::mt19937_64 rng(93233);
    const int32_t count = testsupport::RandomCaseCount(40);
    std::vector<double> meant;
    for (int32_t i = 0; i < count; ++i) {
        const double x = testsupport::DrawNearPrintedZero(rng), y = testsupport::DrawNearPrintedZero(rng),
                     z = testsupport::DrawNearPrintedZero(rng);
        AddPoint(x, y, z, "P");
        meant.insert(meant.end(), {x, y, z});
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                       ("nostrel-point-table-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The table text is written as raw bytes so that the reader sees exactly the clipboard form.
    ASSERT_TRUE(WriteFileBytes(dir / "table.txt", PointTableText()));
    testsupport::ExpectThreeDecimalNumbers({dir / "table.txt"}, meant, dir);
    std::filesystem::remove_all(dir);
}

TEST_F(PointList, CopyIntoAHeldClipboardIsReported) {
    AddPoints(2);
    // The first hook refuses every write, which stands for a clipboard held elsewhere. The second
    // returns an empty text.
    SetClipboardHooks({[](const std::string&) { return false; }, [] { return std::string(); }});
    EXPECT_FALSE(CopyPointTable());
    EXPECT_EQ(LastMessage(), "クリップボードは他のアプリケーションで使用中です");
    EXPECT_EQ(RecordedMessages().back().caption, "コピーできません");
    ClearRecordedMessages();
    // With no points the copy returns true and records nothing, even though the write hook still
    // refuses.
    InitDataModel();
    EXPECT_TRUE(CopyPointTable()) << "nothing to copy, nothing said";
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(PointList, PastedLinesInEitherLineEnd) {
    struct Case {
        const char* text;
        std::vector<PastedPoint> want;
    };
    const std::string longName = "ABCDEFGHIJKLMNO";
    const Case cases[] = {
        {"100\t200\t5\r\n", {{100, 200, 5, "", 0, 0}}},
        {"100\t200\t5\n", {{100, 200, 5, "", 0, 0}}},
        {"100\t200\t5", {{100, 200, 5, "", 0, 0}}},
        {"1\t2\t3\t  ABCDEFGHIJKLMNO \t1\t2\r\n", {{1, 2, 3, "ABCDEFGHIJK", 1, 2}}},
        {"1\t2\t3\tABCDEFGHIJK\n", {{1, 2, 3, "ABCDEFGHIJK", 0, 0}}},
        {"\r\n\n1\t2\t3\r\n\t\t\r\n4\t5\t6\n", {{1, 2, 3, "", 0, 0}, {4, 5, 6, "", 0, 0}}},
        {"X\tY\tZ\r\n7\t\t8\r\n", {{7, 0, 8, "", 0, 0}}},
        {"-1.5e2\t2\t3\n", {{-150, 2, 3, "", 0, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<PastedPoint> got = ParsePastedPoints(c.text);
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.want[i].x) << c.text;
            EXPECT_EQ(got[i].y, c.want[i].y) << c.text;
            EXPECT_EQ(got[i].z, c.want[i].z) << c.text;
            EXPECT_EQ(got[i].name, c.want[i].name) << c.text;
            EXPECT_EQ(got[i].invalid, c.want[i].invalid) << c.text;
            EXPECT_EQ(got[i].plotKind, c.want[i].plotKind) << c.text;
        }
    }
    // Our own copy's heading line is no point; its data lines read from the number column.
    AddPoints(2);
    // The table copy's heading is skipped, and each of its two data lines gives a point.
    EXPECT_EQ(ParsePastedPoints(PointTableText()).size(), 2u);
    // A field that holds no number in any number column: the line gives no point.
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        // A blank field reads as 0, so it is not a refused text here.
        if (bad.find_first_not_of(' ') == std::string::npos) continue;  // blank is 0
        for (int column = 0; column < 6; ++column) {
            if (column == 3) continue;  // the name
            // Here columns 0..2 are X, Y and Z, column 3 is the name, column 4 the invalid flag
            // and column 5 the plot kind.
            std::string fields[6] = {"1", "2", "3", "N", "0", "1"};
            fields[column] = bad;
            std::string line;
            for (int i = 0; i < 6; ++i) line += (i ? "\t" : "") + fields[i];
            const std::vector<PastedPoint> got = ParsePastedPoints(line + "\r\n4\t5\t6\r\n");
            // A bad coordinate drops its whole line, so only the following line "4 5 6" gives a
            // point.
            if (column < 3) {
                ASSERT_EQ(got.size(), 1u) << column << " [" << bad << "]";
                EXPECT_EQ(got[0].x, 4);
                continue;
            }
            // The flags: none, not their first digits.
            ASSERT_EQ(got.size(), 2u) << column << " [" << bad << "]";
            EXPECT_EQ(column == 4 ? got[0].invalid : got[0].plotKind, 0) << column << " [" << bad << "]";
        }
    }
}

TEST_F(PointList, PasteAppendsAfterTheLastPoint) {
    AddPoints(3);
    // A 15-byte name of double-byte characters is cut on a character boundary.
    SetClipboardText(
        "100\t200\t5\r\n"
        "1\t2\t3\t\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\t1\t3\r\n");
    // The return is the number of points added, and they follow the three already held.
    EXPECT_EQ(PastePointsFromClipboard(), 2);
    ASSERT_EQ(g_pointCount, 5);
    const RandomPoint& a = g_points[4];
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(a.y, 200);
    EXPECT_EQ(a.z, 5);
    EXPECT_EQ(a.invalid, 0);
    EXPECT_EQ(a.plotKind, 0);
    EXPECT_STREQ(a.name, "");
    // Eleven bytes would end inside the sixth double-byte character, so only the first ten bytes
    // (five characters) are kept.
    EXPECT_STREQ(g_points[5].name, "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8");
    EXPECT_EQ(g_points[5].invalid, 1);
    EXPECT_EQ(g_points[5].plotKind, 3);
    // After the paste the end marker sits after record 5, and the document is marked as changed.
    EXPECT_EQ(g_points[6].hidden, kEndMarker);
    EXPECT_EQ(g_dataChanged, -1);
    EXPECT_TRUE(RecordedMessages().empty());
}

// Flags pasted beyond one digit are held as the point file holds them, so that what was
// pasted is what a save reads back: any invalid flag but 0 an invalid point, a plot kind
// beyond 0..9 none. A 65536 wrapped to a valid 0 in the record's short field, 65537 to plot
// kind 1, and a pasted 99 showed invalid and saved valid.
TEST_F(PointList, PastedFlagsBeyondOneDigitAreHeldAsTheFileHoldsThem) {
    struct Case {
        const char* invalid;
        const char* plot;
        int16_t wantInvalid, wantPlot;
    };
    // Invalid: any value but 0..9 is held as 1, and 0..9 stay. Plot kind: values outside 0..9
    // become 0. For example, "10"/"10" gives 1/0, and "99"/"4" gives 1/4.
    const Case cases[] = {
        {"0", "0", 0, 0},           {"9", "3", 9, 3},          {"10", "10", 1, 0},
        {"99", "4", 1, 4},          {"65536", "65537", 1, 0},  {"-1", "-1", 1, 0},
        {"-65536", "131072", 1, 0}, {"2147483647", "-2147483648", 1, 0},
    };
    std::string text;
    for (const Case& c : cases) text += std::string("1\t2\t3\tF\t") + c.invalid + "\t" + c.plot + "\r\n";
    SetClipboardText(text);
    const int32_t n = static_cast<int32_t>(std::size(cases));
    ASSERT_EQ(PastePointsFromClipboard(), n);
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].invalid << " " << cases[i].plot);
        EXPECT_EQ(g_points[i + 1].invalid, cases[i].wantInvalid);
        EXPECT_EQ(g_points[i + 1].plotKind, cases[i].wantPlot);
    }
    const std::string path = (std::filesystem::temp_directory_path() / "pasted_flags.RND").string();
    // The points are saved, the model is emptied, and the file is read back to see what the file
    // keeps.
    ASSERT_TRUE(WriteRndFile(path, nullptr));
    InitDataModel();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // ReadRndText is expected to return 0 here, for a file that read back whole.
    ASSERT_EQ(ReadRndText(in), 0);
    std::filesystem::remove(path);
    ASSERT_EQ(g_pointCount, n);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(g_points[i + 1].invalid, cases[i].wantInvalid) << "read back " << i;
        EXPECT_EQ(g_points[i + 1].plotKind, cases[i].wantPlot) << "read back " << i;
    }
}

// Random pasted flags drawn round the one-digit column and the record's 16-bit fields (0 to
// 9, 10, 99, 2^15 and 2^16 a step either side, the int limits, either sign, blanks): what the
// list holds after the paste is what the point file keeps of it, read back; 0 to 9 stay.
TEST_F(PointList, RandomPastedFlagsShowWhatThePointFileKeeps) {
    std::mt19937_64 rng(6151);
    // Edges around one digit, two digits, the 16-bit limits and the 32-bit maximum.
    const long long edges[] = {0, 1, 9, 10, 99, 100, 32767, 32768, 65535, 65536, 65537, 131072, 2147483647};
    // One draw in eight is blank. Otherwise an edge plus -1, 0 or +1 is taken, and negated one
    // time in four. A result outside the int range is replaced by "7": 2147483647 + 1 gives "7",
    // while its negation, -2147483648, is kept.
    auto draw = [&]() -> std::string {
        if (rng() % 8 == 0) return "";
        const long long v = edges[rng() % std::size(edges)] + static_cast<long long>(rng() % 3) - 1;
        const long long signedV = rng() % 4 == 0 ? -v : v;
        if (signedV > 2147483647 || signedV < -2147483648LL) return "7";
        return std::to_string(signedV);
    };
    const int32_t count = testsupport::RandomCaseCount(200);
    std::string text;
    std::vector<std::pair<std::string, std::string>> drawn;
    for (int32_t k = 0; k < count; ++k) {
        drawn.emplace_back(draw(), draw());
        text += "1\t2\t3\tF\t" + drawn.back().first + "\t" + drawn.back().second + "\r\n";
    }
    SetClipboardText(text);
    ASSERT_EQ(PastePointsFromClipboard(), count);
    // Records what the list holds right after the paste, before any save.
    std::vector<std::pair<int, int>> shown;
    for (int32_t i = 1; i <= count; ++i) shown.emplace_back(g_points[i].invalid, g_points[i].plotKind);
    for (int32_t i = 0; i < count; ++i) {
        const std::pair<std::string, int> fields[] = {{drawn[i].first, shown[i].first},
                                                       {drawn[i].second, shown[i].second}};
        for (const auto& [field, held] : fields) {
            if (field.empty()) continue;
            const long long v = std::stoll(field);
            // Only values 0..9 have a fixed expectation; larger ones are judged by the read-back
            // below.
            if (v >= 0 && v <= 9) {
                EXPECT_EQ(held, v) << "pasted " << field;
            }
        }
    }
    const std::string path = (std::filesystem::temp_directory_path() / "random_pasted_flags.RND").string();
    ASSERT_TRUE(WriteRndFile(path, nullptr));
    InitDataModel();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(ReadRndText(in), 0);
    std::filesystem::remove(path);
    ASSERT_EQ(g_pointCount, count);
    // Counts the points whose flags changed between the paste and the read-back. Only the first
    // five are reported, to keep a failure readable.
    int32_t differ = 0;
    for (int32_t i = 0; i < count; ++i)
        if (g_points[i + 1].invalid != shown[i].first || g_points[i + 1].plotKind != shown[i].second) {
            if (++differ <= 5) {
                ADD_FAILURE() << "pasted " << drawn[i].first << " / " << drawn[i].second << " showed " << shown[i].first
                              << " / " << shown[i].second << ", read back " << g_points[i + 1].invalid << " / "
                              << g_points[i + 1].plotKind;
            }
        }
    EXPECT_EQ(differ, 0);
}

// The table's own copy pasted back gives every name whole, tabs inside it included.
TEST_F(PointList, CopiedNamesWithTabsPasteBackWhole) {
    // The names hold tabs, including names shaped like coordinates or like flag fields.
    const char* names[] = {"A\tB", "A\t\tB", "1\t2\t3", "N\t0\t1", "\x82\xa0\t\x82\xa2"};
    for (const char* name : names) AddPoint(1, 2, 3, name);
    const std::string copied = PointTableText();
    SetClipboardText(copied);
    const int32_t before = g_pointCount;
    // Pasting the copy adds one point per copied point, each after the ones already held.
    ASSERT_EQ(PastePointsFromClipboard(), before);
    for (int32_t i = 1; i <= before; ++i) {
        // The pasted point before + i must match point i in full: a tab in the name has to be read
        // as part of the name, not as extra coordinate or flag fields.
        EXPECT_STREQ(g_points[before + i].name, g_points[i].name) << i;
        EXPECT_EQ(g_points[before + i].z, 3) << i;
        EXPECT_EQ(g_points[before + i].invalid, 0) << i;
        EXPECT_EQ(g_points[before + i].plotKind, 0) << i;
    }
    EXPECT_TRUE(RecordedMessages().empty());
}

// Points typed apart by blanks or commas are no rows: the paste says so; our own copy
// pasted back says nothing.
TEST_F(PointList, PasteTellsOfLinesItCouldNotRead) {
    // The "no rows" message comes first. The "tabs only" part follows it with the count of lines
    // that could not be read.
    const std::string none = "貼り付けられる行がありません。\n";
    const std::string tabs = "数値をタブで区切った行だけを貼り付けます。\n読み取れなかった行: ";
    AddPoints(2);
    const std::string copy = Cp932ToUtf8(PointTableText());
    const struct {
        std::string utf8;
        int32_t added;
        std::string message;
    } cases[] = {
        {"100 200 5\r\n101,201,6\r\n", 0, none + tabs + "2"},
        {"１００\t２００\t５\n", 0, none + tabs + "1"},
        {"X\tY\tZ\r\n1\t2\t3\r\n4 5 6", 1, tabs + "1"},
        {"X\tY\tZ\r\n", 0, "貼り付けられる行がありません。"},
        {copy, 2, ""},
    };
    for (const auto& c : cases) {
        ClearRecordedMessages();
        // These tests hand the clipboard CP932 text, so the UTF-8 cases are converted first.
        SetClipboardText(Utf8ToCp932(c.utf8));
        EXPECT_EQ(PastePointsFromClipboard(), c.added) << c.utf8;
        if (c.message.empty()) {
            EXPECT_TRUE(RecordedMessages().empty()) << c.utf8;
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u) << c.utf8;
            EXPECT_EQ(RecordedMessages()[0].text, c.message) << c.utf8;
        }
    }
}

TEST_F(PointList, PasteFromAnEmptyOrHeldClipboardIsReported) {
    AddPoints(1);
    // SetUp left the clipboard empty, so nothing is pasted and the empty message is recorded.
    EXPECT_EQ(PastePointsFromClipboard(), 0);
    EXPECT_EQ(LastMessage(), "クリップボードにデータがありません");
    // The third hook fails, which stands for a clipboard that cannot be opened. Its text is then
    // never pasted, and the count stays 1.
    SetClipboardHooks({[](const std::string&) { return false; }, [] { return std::string("1\t2\t3\n"); },
                       [](std::string&) { return false; }});
    EXPECT_EQ(PastePointsFromClipboard(), 0);
    EXPECT_EQ(LastMessage(), "クリップボードがオープンできません");
    EXPECT_EQ(g_pointCount, 1);
}

TEST_F(PointList, DeletingRowsFiveAndSix) {
    AddPoints(9);
    // Rows may come in any order. P5 and P6 go, P7 moves to record 5, and the end marker follows
    // record 7.
    EXPECT_TRUE(DeleteListedPoints({6, 5}));
    ASSERT_EQ(g_pointCount, 7);
    EXPECT_STREQ(g_points[4].name, "P4");
    EXPECT_STREQ(g_points[5].name, "P7");
    EXPECT_STREQ(g_points[7].name, "P9");
    EXPECT_EQ(g_points[8].hidden, kEndMarker);
    EXPECT_TRUE(RecordedMessages().empty()) << "no TIN, no question";
    // An empty selection, or rows that name no point (8 is now the new-point row, and 0 is none),
    // delete nothing and return false.
    EXPECT_FALSE(DeleteListedPoints({}));
    EXPECT_FALSE(DeleteListedPoints({8, 0}));
}

TEST_F(PointList, DeletingWithATinAsksAndReleasesIt) {
    AddPoints(4);
    // Builds a small TIN of two edges and a closed outline over points 1..3, so the deletion has
    // to ask first.
    EnsureTinEdgeCapacity(2);
    WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
    WriteTinEdges()[2] = TinEdge{2, 3, kNoApex, 1, 0};
    g_tinEdgeCount = 2;
    g_tinPresent = -1;
    for (int32_t v : {1, 2, 3}) g_outline.Append(v);
    g_outline.Close();

    // A queued No answers the question: nothing is deleted and the TIN is kept.
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_FALSE(DeleteListedPoints({4}));
    EXPECT_EQ(LastMessage(), "現在の三角網は解除されます");
    EXPECT_EQ(RecordedMessages().back().caption, "確認");
    EXPECT_EQ(g_pointCount, 4);
    EXPECT_EQ(g_tinEdgeCount, 2);

    // A Yes deletes the point, clears the edges, the TIN flag and the outline, and marks the data
    // as changed.
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_TRUE(DeleteListedPoints({4}));
    EXPECT_EQ(g_pointCount, 3);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_outline.Count(), 0);
    EXPECT_EQ(g_dataChanged, -1);
}

// Whatever is deleted, no pick entry is left to name a point added afterwards: with one
// point the list's own clears stood aside.
TEST_F(PointList, DeletionLeavesNoPickEntryBehind) {
    struct Case {
        int32_t points;
        std::vector<int32_t> rows;
    };
    for (const Case& c : {Case{1, {1}}, Case{2, {1, 2}}, Case{2, {2}}, Case{3, {3}}}) {
        InitDataModel();
        AddPoints(c.points);
        // Both lists are filled with the point numbers from highest to lowest. Only the first list
        // is then closed.
        for (PickList* list : {&g_pickList, &g_pickList2}) {
            list->Reset();
            for (int32_t v = c.points; v >= 1; --v) list->Append(v);
        }
        g_pickList.Close();
        ASSERT_TRUE(DeleteListedPoints(c.rows));
        // A point is added after the deletion; no list entry may name it.
        AddPoint(9, 9, 9, "NEW");
        for (const PickList* list : {&g_pickList, &g_pickList2}) {
            EXPECT_EQ(list->Count(), 0) << c.points << " points";
            for (int32_t k = 1; k <= 3; ++k) {
                EXPECT_EQ((*list)[k], 0) << c.points << " points, entry " << k;
            }
        }
    }
}

TEST_F(PointList, OnePassDeletionEqualsRowByRow) {
    std::mt19937 random(7);
    AddPoints(3000);
    std::vector<int32_t> rows;
    for (int32_t i = 1; i <= 3000; ++i)
        if (random() % 3 == 0) rows.push_back(i);
    // Copies record 0 through the end marker, which is g_pointCount + 2 records.
    const std::vector<RandomPoint> original(g_points, g_points + g_pointCount + 2);

    // Row by row from the highest number down, so that each row removes its own point.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeletePointRecord(*it);
    const int32_t wantCount = g_pointCount;
    const std::vector<RandomPoint> want(g_points, g_points + g_pointCount + 2);

    std::copy(original.begin(), original.end(), WritePoints().Data());
    // The copy holds record 0 and the end marker besides the points: 3002 records give 3000
    // points.
    g_pointCount = static_cast<int32_t>(original.size()) - 2;
    // The duplicate row and the shuffle check that one pass ignores order and repeats.
    rows.push_back(rows.front());  // a row listed twice removes one point
    std::shuffle(rows.begin(), rows.end(), random);
    ASSERT_TRUE(DeleteListedPoints(rows));
    ASSERT_EQ(g_pointCount, wantCount);
    for (int32_t i = 1; i <= g_pointCount; ++i)
        ASSERT_EQ(std::memcmp(&g_points[i], &want[i], sizeof(RandomPoint)), 0) << i;
    EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
}

TEST_F(PointList, DeletionWaitsForALongOperation) {
    AddPoints(3);
    // While a progress window is open, deletion returns false and removes nothing.
    OpenProgressWindow(0);
    EXPECT_FALSE(DeleteListedPoints({1}));
    CloseProgressWindow();
    EXPECT_EQ(g_pointCount, 3);
}

TEST_F(PointList, RegisteringStoresOrAppends) {
    AddPoints(5);
    // Five points plus the new-point row, which is number 6.
    const PointListWindow window{1, 6};
    int32_t number = 0;
    // Number 3 lies in the window, so point 3 is overwritten. Blanks around fields are trimmed,
    // and the name is cut to eleven bytes: "NEW NAME LO".
    EXPECT_EQ(RegisterListedPoint({"3", " 10.5 ", "20", "30.25", "  NEW NAME LONGER "}, window, &number),
              PointRegisterResult::kStored);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(g_points[3].x, 10.5);
    EXPECT_EQ(g_points[3].z, 30.25);
    EXPECT_STREQ(g_points[3].name, "NEW NAME LO");
    EXPECT_EQ(g_points[3].plotKind, 0);

    // A stale flag after the last record must not reach the appended point.
    WritePoints()[6].invalid = 5;  // whatever the record after the last held
    // Number 6 is the new-point row, so a point is appended. It gets plot kind 2, valid and not
    // outside, and a new end marker.
    EXPECT_EQ(RegisterListedPoint({"6", "1", "2", "3", ""}, window, &number),
              PointRegisterResult::kAppended);
    ASSERT_EQ(g_pointCount, 6);
    EXPECT_EQ(g_points[6].plotKind, 2);
    EXPECT_EQ(g_points[6].invalid, 0);
    EXPECT_EQ(g_points[6].outside, 0);
    EXPECT_EQ(g_points[6].y, 2);
    EXPECT_EQ(g_points[7].hidden, kEndMarker);

    // Number 0 registers nothing, says nothing and accepts a null out pointer.
    EXPECT_EQ(RegisterListedPoint({"0", "1", "2", "3", ""}, window, nullptr),
              PointRegisterResult::kNothing);
    EXPECT_TRUE(RecordedMessages().empty());
    // Past the new-point row there is no record to write.
    EXPECT_EQ(RegisterListedPoint({"8", "1", "2", "3", ""}, {1, 8}, nullptr),
              PointRegisterResult::kNotListed);
    EXPECT_EQ(LastMessage(), "指定された番号は一覧にありません");
    EXPECT_EQ(RecordedMessages().back().caption, "番号エラー");
    // Number 2 exists, but it lies outside the shown window {3, 4}.
    EXPECT_EQ(RegisterListedPoint({"2", "1", "2", "3", ""}, {3, 4}, nullptr),
              PointRegisterResult::kNotListed);
    EXPECT_EQ(g_pointCount, 6);
    // A number that is no whole number ("1O2" once stored into point 1) is told and stores
    // nothing; a blank one registers nothing.
    auto points = [] {
        std::string s = std::to_string(g_pointCount);
        for (int32_t i = 1; i <= g_pointCount; ++i)
            s += FormatString(" %.17g,%.17g,%.17g", g_points[i].x, g_points[i].y, g_points[i].z);
        return s;
    };
    testsupport::ExpectBadFieldsRefused({"番号", points,
                                         [](const std::string& t) {
                                             RegisterListedPoint({t, "1", "2", "3", ""}, {1, 7}, nullptr);
                                         },
                                         true});
    // A coordinate that is no number is told and stores nothing, neither into a point nor
    // as a new one.
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        if (bad.find_first_not_of(' ') == std::string::npos) continue;  // blank is 0
        for (int field = 0; field < 3; ++field) {
            SCOPED_TRACE(std::to_string(field) + " [" + bad + "]");
            PointListEdit edit{"3", "7", "8", "9", ""};
            (field == 0 ? edit.x : field == 1 ? edit.y : edit.z) = bad;
            ClearRecordedMessages();
            EXPECT_EQ(RegisterListedPoint(edit, window, nullptr), PointRegisterResult::kNotNumber);
            EXPECT_EQ(LastMessage(), "座標には数値を入力してください。");
            EXPECT_EQ(g_points[3].x, 10.5);
            edit.number = "7";
            EXPECT_EQ(RegisterListedPoint(edit, {1, 8}, nullptr), PointRegisterResult::kNotNumber);
            EXPECT_EQ(g_pointCount, 6);
        }
    }
}

// A coordinate the point file's columns cannot hold (X and Y printed "%14.4f", Z "%10.3f",
// judged here by printing) is told and not taken, registered or pasted: the document
// would not save. Values on and a hair beside each end.
TEST_F(PointList, CoordinatesBeyondTheFileColumnsAreRefused) {
    AddPoints(2);
    // True when the formatted text fits the width. For example, 1e9 under "%14.4f" prints as
    // "1000000000.0000", which is 15 characters and does not fit, while -99999999.9999 prints in
    // 14 and does.
    auto holds = [](const char* format, double v, int width) {
        char text[400];
        return std::snprintf(text, sizeof text, format, v) <= width;
    };
    const double plan[] = {999999999.9999, 999999999.99994, 999999999.99995, 1e9, 1e300,
                           -99999999.9999, -99999999.99994, -99999999.99995, -1e8, 123.5};
    // Heights judged under "%10.3f": 1e6 prints as "1000000.000", which is 11 characters and is
    // refused.
    const double height[] = {999999.999, 999999.9994, 999999.9995, 1e6, -99999.999, -99999.9994,
                             -99999.9995, -1e5, 1e300, 12.25};
    int refused = 0;
    for (int field = 0; field < 3; ++field) {
        for (const double v : field == 2 ? height : plan) {
            SCOPED_TRACE(FormatString("%d %.17g", field, v));
            const bool fits = field == 2 ? holds("%10.3f", v, 10) : holds("%14.4f", v, 14);
            double xyz[3] = {1, 2, 3};
            xyz[field] = v;
            const std::string text[3] = {FormatString("%.17g", xyz[0]), FormatString("%.17g", xyz[1]),
                                         FormatString("%.17g", xyz[2])};
            ClearRecordedMessages();
            const int32_t before = g_pointCount;
            // Registers the value as a new point at the new-point row, count + 1.
            const PointRegisterResult r =
                RegisterListedPoint({std::to_string(g_pointCount + 1), text[0], text[1], text[2], ""},
                                    {1, g_pointCount + 1}, nullptr);
            EXPECT_EQ(r, fits ? PointRegisterResult::kAppended : PointRegisterResult::kBeyondColumns);
            EXPECT_EQ(g_pointCount, before + (fits ? 1 : 0));
            // The same value is pasted ahead of a good line. A refused first line leaves only 5 6
            // 7, so the last point's X is 5 either way.
            SetClipboardText(text[0] + "\t" + text[1] + "\t" + text[2] + "\r\n5\t6\t7\r\n");
            EXPECT_EQ(PastePointsFromClipboard(), fits ? 2 : 1);
            EXPECT_EQ(g_points[g_pointCount].x, 5);
            if (fits) {
                EXPECT_TRUE(RecordedMessages().empty());
                continue;
            }
            ++refused;
            // A refusal records two messages: one from the register, and one from the paste naming
            // how many points it did not paste.
            ASSERT_EQ(RecordedMessages().size(), 2u);
            EXPECT_EQ(RecordedMessages()[0].text, "座標の値がファイルの桁数に収まりません。");
            EXPECT_EQ(RecordedMessages()[1].text, "座標の値がファイルの桁数に収まりません。\n貼り付けなかった点: 1");
        }
    }
    // The value lists are built so that at least twelve values fall outside the columns.
    EXPECT_GE(refused, 12);
}

TEST_F(PointList, ValidityAndLabelModeOfSelectedRows) {
    AddPoints(4);
    WritePoints()[2].invalid = 1;
    // Point 2 is invalid, so both rows are made valid, and 0 is returned for the new state.
    EXPECT_EQ(ToggleListedValidity({2, 3}), 0) << "the first row decides";
    EXPECT_EQ(g_points[2].invalid, 0);
    EXPECT_EQ(g_points[3].invalid, 0);
    // Point 3 is valid, so both rows become invalid, and 1 is returned.
    EXPECT_EQ(ToggleListedValidity({3, 4}), 1);
    EXPECT_EQ(g_points[4].invalid, 1);
    // Row 5 is the new-point row, so no record is written for it and the end marker stays.
    SetListedPlotKind({1, 4, 5}, 2);
    EXPECT_EQ(g_points[1].plotKind, 2);
    EXPECT_EQ(g_points[4].plotKind, 2);
    EXPECT_EQ(g_points[5].hidden, kEndMarker) << "the new-point row gets only the text";
    // A kind of -1 leaves every row unchanged.
    SetListedPlotKind({1}, -1);
    EXPECT_EQ(g_points[1].plotKind, 2) << "a cancelled choice changes nothing";
}

// A copy of the table pasted back gives the points Python's csv reader finds in the copy:
// coordinates near 1e6 and zero and a hair beside them, names with blanks, commas, quotes
// and CP932 characters up to the field's end. Copied with its heading, whole or cut after
// some lines, with either line end.
TEST_F(PointList, TheTablesOwnCopyPastesBackAsPythonReadsIt) {
    std::mt19937_64 rng(98051);
    // Names with blanks, a comma, quotes, a tab, double-byte CP932 bytes and the full eleven
    // bytes.
    const char* const names[] = {"",          "P1",         "A B",        "a,b",       "\"q\"",
                                 "'s",        "ABCDEFGHIJK", "KIJUN-0012", "\x91\xaa\x93\x5f\x82\x50",
                                 "1\x81\x40" "2", "x\t"};
    const double bases[] = {0.0, 1e6, -1e6, 999999.9995, -0.0004, 123.4565};
    const int32_t count = testsupport::RandomCaseCount(40);
    for (int32_t i = 0; i < count; ++i) {
        // One value in three is the base itself. The others lie a hair above or below it.
        auto draw = [&] {
            const double base = bases[rng() % std::size(bases)];
            return rng() % 3 == 0 ? base : base + (rng() % 2 ? 1 : -1) * testsupport::DrawHairOffset(rng);
        };
        // Z is either a drawn value divided by 100 or a value near zero at three decimals.
        const double x = draw(), y = draw(), z = rng() % 2 ? draw() / 100 : testsupport::DrawNearPrintedZeroAt(rng, 3);
        AddPoint(x, y, z, names[rng() % std::size(names)]);
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                       ("nostrel-point-copy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string copy = PointTableText();
    ASSERT_TRUE(WriteFileBytes(dir / "copy.txt", copy));
    // Python reads the copy as CP932 tab-separated rows with no quoting, skips the heading, and
    // prints X, Y, Z and the blank-trimmed name. Column 0 is the number column. No output fails
    // the test.
    const std::optional<std::string> read = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import csv, io, sys\n"
        "rows = list(csv.reader(io.StringIO(open(sys.argv[1], \"rb\").read().decode(\"cp932\"), newline=\"\"), "
        "delimiter=\"\\t\", quoting=csv.QUOTE_NONE))[1:]\n"
        "for r in rows: print(\"%.17g %.17g %.17g [%s]\" % (float(r[1]), float(r[2]), float(r[3]), "
        "r[4].strip(\" \")))' '" +
        (dir / "copy.txt").string() + "'");
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(read.has_value()) << "Python did not read the copy";
    const int32_t copied = g_pointCount;
    // Each line end, with the copy whole or cut to its first half.
    for (const bool lf : {false, true}) {
        for (const int32_t lines : {copied, copied / 2}) {
            std::string text = copy;
            // The copy cut after `lines` points (the heading kept).
            size_t end = 0;
            // Runs lines + 1 times, for the heading and then each data line. With lines = 2 it
            // stops after the third CR LF.
            for (int32_t k = 0; k <= lines; ++k) end = text.find("\r\n", end) + 2;
            text.resize(end);
            if (lf)
                for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
            SetClipboardText(text);
            const int32_t first = g_pointCount + 1;
            ASSERT_EQ(PastePointsFromClipboard(), lines) << LastMessage();
            std::string pasted;
            for (int32_t i = first; i <= g_pointCount; ++i) {
                const RandomPoint& p = g_points[i];
                // Formats the pasted points exactly as the Python output does, so that the two
                // texts can be compared.
                pasted += FormatString("%.17g %.17g %.17g [%s]\n", p.x, p.y, p.z,
                                       Cp932ToUtf8(std::string(p.name, strnlen(p.name, sizeof p.name))).c_str());
            }
            std::string want;
            size_t at = 0;
            // Takes Python's first `lines` output lines, which match the points kept in the cut
            // copy.
            for (int32_t k = 0; k < lines; ++k) {
                const size_t next = read->find('\n', at) + 1;
                want += read->substr(at, next - at);
                at = next;
            }
            EXPECT_EQ(pasted, want) << (lf ? "LF" : "CR LF") << ", " << lines << " lines";
        }
    }
}

}  // namespace
