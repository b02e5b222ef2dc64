/*
 * Holds the added-distance stakes in the 1-based array g_plusStakes with g_plusStakeCount, for a
 * one-column grid: cell texts, commits, row insertion and deletion, a copy and paste of one value
 * per line, and a sort that also removes duplicates. Every function reads the count through
 * Count(), clamped to 0..kMaxPlusStakes. A table changed here is not re-sorted; only
 * SortPlusStakes orders it and refreshes the grid.
 */
#include "route/plus_stakes.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/encoding.h"
#include "platform/message_box.h"
#include "route/route_data.h"

const char* const kPlusStakeLimitMessage = "測点数が制限に達しました。";

namespace {
int32_t Count() { return std::min(std::max(g_plusStakeCount, 0), kMaxPlusStakes); }
}  // namespace

std::string FormatPlusStakeCell(int32_t row, int32_t col) {
    if (row < 1 || row > Count()) return {};
    // Column 1 shows the value and column 0 the row number; any other column, and any row outside
    // 1..Count(), shows nothing.
    if (col == 1) return " " + TypedValueText(g_plusStakes[row], 5, 3);
    if (col != 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%4d ", row);
    return text;
}

int32_t SortPlusStakeValues() {
    const int32_t n = Count();
    // Fewer than two stakes leave the table untouched and return 1, which SortPlusStakes takes as
    // nothing to refresh.
    if (n < 2) return 1;
    std::sort(g_plusStakes + 1, g_plusStakes + n + 1);
    int32_t kept = 1;
    // After the ascending sort only values strictly above the last kept one stay, so 30, 10, 30,
    // 20 becomes 10, 20, 30 with a count of 3.
    for (int32_t i = 2; i <= n; ++i)
        if (g_plusStakes[i] > g_plusStakes[kept]) g_plusStakes[++kept] = g_plusStakes[i];
    g_plusStakeCount = kept;
    return 0;
}

int32_t SortPlusStakes() {
    const int32_t result = SortPlusStakeValues();
    if (result == 0) RefreshPlusStakeGrid();
    return result;
}

std::string PlusStakeCopyText() {
    const int32_t n = Count();
    if (n < 1) return {};
    // The heading becomes the first line in CP932, and each stake follows on its own line with 5
    // decimals.
    std::string text = Utf8ToCp932("追加距離") + "\n";
    for (int32_t i = 1; i <= n; ++i) text += TypedValueText(g_plusStakes[i], 14, 5) + "\n";
    return text;
}

void CopyPlusStakeTable() {
    const std::string text = PlusStakeCopyText();
    if (!text.empty()) PutTableOnClipboard(text);
}

int32_t PastePlusStakeText(const std::string& text) {
    int32_t appended = 0;
    bool overflow = false;
    PasteSkips skips;
    for (const std::string& line : PastedTableLines(text)) {
        const std::vector<std::string> f = SplitTableFields(line);
        // Only the first field of a line is read; a line whose first field is blank or no number
        // is skipped.
        if (!NumericFieldsParse(f, 0, 0) || TrimBlanks(f[0]).empty()) {
            skips.Skip(line);
            continue;
        }
        // Once full, each remaining valid line only sets the flag, so the limit message is shown
        // once.
        if (Count() >= kMaxPlusStakes) {
            overflow = true;
            continue;
        }
        g_plusStakes[Count() + 1] = FieldNumber(TrimBlanks(f[0]));
        g_plusStakeCount = Count() + 1;
        ++appended;
    }
    if (overflow) ShowMessage(kPlusStakeLimitMessage, "", msg::kOk | msg::kIconError);
    skips.Tell(appended, overflow);
    return appended;
}

int32_t PastePlusStakeTable() {
    const std::string text = TakeTableFromClipboard();
    if (text.empty()) return 0;
    return PastePlusStakeText(text);
}

PlusStakeCellStore CommitPlusStakeCell(int32_t row, const std::string& typed) {
    const size_t start = typed.find_first_not_of(' ');
    const std::string text = start == std::string::npos ? std::string() : typed.substr(start);
    double value = 0;
    if (!CellNumber(text, "追加距離", &value)) return PlusStakeCellStore::kNothing;
    const int32_t n = Count();
    // An existing row takes the value in place, and the table is not re-sorted here.
    if (row >= 1 && row <= n) {
        g_plusStakes[row] = value;
        return PlusStakeCellStore::kStored;
    }
    // At the table's capacity nothing is added.
    if (row != n + 1 || text.empty() || n >= kMaxPlusStakes) return PlusStakeCellStore::kNothing;
    g_plusStakes[n + 1] = value;
    g_plusStakeCount = n + 1;
    return PlusStakeCellStore::kAppended;
}

bool InsertPlusStakeRow(const GridSelection& sel) {
    const int32_t n = Count();
    if (n < 1) return false;
    const int32_t first = sel.FirstRow();
    if (first == 0) {
        ShowMessage(kInsertRowNeeded, "", msg::kOk);
        return false;
    }
    // A table of one stake refuses insertion with a message, though a stake exists.
    if (n < 2) {
        ShowMessage("データが入力されていません", "", msg::kOk);
        return false;
    }
    if (n + 1 > kMaxPlusStakes) {
        ShowMessage(kPlusStakeLimitMessage, "", msg::kOk | msg::kIconError);
        return false;
    }
    if (first < 0) return false;
    // Copied from the bottom up, which leaves the selected stake duplicated in rows first and
    // first + 1.
    if (first <= n)
        for (int32_t k = n; k >= first; --k) g_plusStakes[k + 1] = g_plusStakes[k];
    else
        g_plusStakes[n + 1] = 0;  // below the last stake: a new stake of 0 after it
    g_plusStakeCount = n + 1;
    return true;
}

bool DeletePlusStakeRows(const GridSelection& sel) {
    const int32_t n = Count();
    if (n < 1) return false;
    const int32_t first = sel.FirstRow();
    if (first == 0) {
        ShowMessage(kDeleteRowNeeded, "", msg::kOk);
        return false;
    }
    if (first > n) return false;
    // The last selected row is clamped to the table, and rows after it move up by the number
    // removed: deleting rows 2..3 of 6 moves rows 4..6 to 2..4 and leaves 4 stakes.
    const int32_t last = std::min(sel.LastRow(), n);
    const int32_t removed = last - first + 1;
    for (int32_t k = last + 1; k <= n; ++k) g_plusStakes[k - removed] = g_plusStakes[k];
    g_plusStakeCount = n - removed;
    return true;
}
