/*
 * Backs the IP list grid with the 1-based IP table g_ipPoints and its count g_ipPointCount: the
 * cell texts, the proposals for the first blank row, the tab-separated copy, the paste that
 * appends one IP per line, cell commits, and row insertion, deletion and renumbering. Every entry
 * point reads the count through Count(), so a count outside 0..kMaxIpPoints never indexes past the
 * table. Paste, deletion, renumbering and a changed cell of an existing IP call Repaint for the
 * whole view, while a row selection asks only for a quick repaint. Paste gathers its refusals and
 * tells each kind once, after the last line.
 */
#include "route/ip_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "route/route_data.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

const char* const kIpListHeadings[kIpListColumns] = {
    "No.", "点名", "番号", "Ｘ座標", "Ｙ座標", "半径", "パラメータ１", "パラメータ２"};
const char* const kIpNumberRangeMessage = "ＩＰ点の番号は-99から999までです";
const char* const kIpLimitMessage = "ＩＰ点数が制限に達しました";

namespace {
// Each heading ends in its TAB so the heading line can be built from the copied columns alone; the
// same table goes to PastedTableRows, so a pasted copy of this list skips its own heading line.
const char* const kCopyHeadings[kIpListColumns] = {
    " Ｎｏ\t",         "  点名\t",       "  番号\t",       "     Ｘ座標 \t",
    "     Ｙ座標 \t", "       半径 \t", "パラメータ１\t", "パラメータ２\t"};

// `format` holds one "%f" of `decimals` decimals: a value it shows as zero is shown
// "0.000", never "-0.000", which readers of the copied table take as a value of its own.
std::string Format(const char* format, double value, int32_t decimals) {
    char text[400];
    std::snprintf(text, sizeof text, format, UnsignedWhenZero(value, decimals));
    return text;
}

std::string FormatInt(const char* format, int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Clamped so a negative or oversized g_ipPointCount can never index past the table; the result is
// the last used row, 0 for an empty table.
int32_t Count() { return std::min(std::max(g_ipPointCount, 0), kMaxIpPoints); }

void SetName(IpPoint& ip, const std::string& name) {
    // Zeroed first, so a shorter name leaves none of the previous name's bytes behind.
    std::memset(ip.name, 0, sizeof ip.name);
    const std::string cut = CutCp932(name, kIpNameBytes);
    std::memcpy(ip.name, cut.data(), cut.size());
}

void Repaint() {
    // -1 asks for the whole view to be redrawn, while SelectIpListRow sets 0 for a quick repaint.
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

// Row i must lie in 1..Count(): rows after it move up one, and the last row's old bytes stay in
// place beyond the new count.
void RemoveIp(int32_t i) {
    const int32_t n = Count();
    for (int32_t k = i; k < n; ++k) g_ipPoints[k] = g_ipPoints[k + 1];
    g_ipPointCount = n - 1;
}


// Shows the limit message itself, so callers only return when this is true.
bool RefuseWhenFull() {
    if (Count() < kMaxIpPoints) return false;
    ShowMessage(kIpLimitMessage, "", msg::kOk | msg::kIconError);
    return true;
}
}  // namespace

// A fraction names no IP: cut off, "12.9" made IP 12 without a word.
void TellIpNumberFraction() {
    std::string text = kIpListHeadings[2];
    text += "には整数を入力してください。";
    ShowMessage(text, "", msg::kOk | msg::kIconWarning);
}

std::string FormatIpListCell(int32_t row, int32_t col) {
    // Row 0 and rows past the last IP have no text; row r reads g_ipPoints[r] directly, the table
    // being 1-based.
    if (row < 1 || row > Count()) return {};
    const IpPoint& ip = g_ipPoints[row];
    switch (col) {
        case 0:
            return FormatInt("%4d ", row);
        case 1:
            return std::string(ip.name, strnlen(ip.name, sizeof ip.name));
        case 2:
            return FormatInt(" %d", ip.number);
        case 3:
            return Format(" %.5f", ip.x, 5);
        case 4:
            return Format(" %.5f", ip.y, 5);
        case 5:
            return " " + TypedValueText(ip.radius, 5, 3);
        case 6:
            return " " + TypedValueText(ip.a1, 5, 3);
        case 7:
            return " " + TypedValueText(ip.a2, 5, 3);
        default:
            return {};
    }
}

std::string ProposeIpListCell(int32_t row, int32_t col) {
    // Only the first blank row gets proposals: row 1 starts the route as BP numbered 0, row 2 as
    // IP, and later rows repeat the name above with its number plus one, so with 3 IPs numbered up
    // to 5, row 4 proposes the third IP's name and 6.
    if (row != Count() + 1) return {};
    if (col == 1) {
        if (row == 1) return "BP";
        if (row == 2) return "IP";
        const IpPoint& above = g_ipPoints[row - 1];
        return std::string(above.name, strnlen(above.name, sizeof above.name));
    }
    if (col == 2) return FormatInt("%d", row == 1 ? 0 : g_ipPoints[row - 1].number + 1);
    return {};
}

std::string IpListCopyText(const GridSelection& s) {
    const int32_t n = Count();
    if (n < 1) return {};
    // The row number is always written first, whatever the selection; every other column is
    // written only when the block holds it, each behind its own TAB.
    const CopyBlock block = ListCopyBlock(s, n, kIpListColumns);
    std::string text = CopyHeadingLine(kCopyHeadings, kIpListColumns, block);
    for (int32_t r = block.firstRow; r <= block.lastRow; ++r) {
        const IpPoint& ip = g_ipPoints[r];
        text += FormatInt("%4d", r);
        if (block.HasColumn(1)) {
            char field[32];
            // The name is right-aligned to 6 columns; a longer one runs past the width rather than
            // being cut.
            std::snprintf(field, sizeof field, "\t%6s",
                          std::string(ip.name, strnlen(ip.name, sizeof ip.name)).c_str());
            text += field;
        }
        if (block.HasColumn(2)) text += FormatInt("\t%6d", ip.number);
        if (block.HasColumn(3)) text += Format("\t%14.5f", ip.x, 5);
        if (block.HasColumn(4)) text += Format("\t%14.5f", ip.y, 5);
        if (block.HasColumn(5)) text += "\t" + TypedValueText(ip.radius, 12, 3);
        if (block.HasColumn(6)) text += "\t" + TypedValueText(ip.a1, 12, 3);
        if (block.HasColumn(7)) text += "\t" + TypedValueText(ip.a2, 12, 3);
        text += '\n';
    }
    return text;
}

void CopyIpTable(const GridSelection& selection) {
    const std::string text = IpListCopyText(selection);
    if (!text.empty()) PutTableOnClipboard(text);
}

int32_t PasteIpText(const std::string& text) {
    int32_t appended = 0;
    bool full = false, outOfRange = false, fraction = false;
    PasteSkips skips;
    // The checks run in a fixed order (fields, fraction, range, capacity), and a refused line is
    // dropped whole while later lines still get their turn; each kind of refusal is told once
    // after the loop.
    for (const PastedRow& row : PastedTableRows(text, kCopyHeadings, kIpListColumns)) {
        const std::vector<std::string>& f = row.fields;
        // A line without a TAB holds no number: "A 1 100 200" from a text editor was an IP
        // named "A 1 1" at the origin.
        if (f.size() < 2 || !NumericFieldsParse(f, 1, 6)) {
            skips.Skip(row.line);
            continue;
        }
        // Fields missing from a short line count as 0, so a line of name and number alone appends
        // an IP at the origin with no curve.
        auto number = [&](size_t i) { return i < f.size() ? FieldNumber(TrimBlanks(f[i])) : 0.0; };
        if (number(1) != std::trunc(number(1))) {
            fraction = true;
            continue;
        }
        const double ipNumber = number(1);
        if (!IpNumberFits(ipNumber)) {
            outOfRange = true;
            continue;
        }
        // Once full, each later valid line only sets the flag, so the limit message appears once
        // however many lines were left over.
        if (Count() >= kMaxIpPoints) {
            full = true;
            continue;
        }
        // The working copy takes the line's input fields; the new record holds only those.
        IpPoint& edit = g_ipEdit;
        std::memset(edit.name, 0, sizeof edit.name);
        const std::string name = CutCp932(f.empty() ? "" : TrimBlanks(f[0]), kIpNameBytes);
        std::memcpy(edit.name, name.data(), name.size());
        edit.number = static_cast<int32_t>(ipNumber);
        edit.x = number(2);
        edit.y = number(3);
        edit.radius = number(4);
        edit.radius2 = 0;
        edit.addedDistance = 0;
        edit.a1 = number(5);
        edit.a2 = number(6);
        IpPoint& ip = g_ipPoints[Count() + 1];
        // The new record is zeroed before the input fields are copied in, so every computed field
        // of an appended IP starts at 0.
        std::memset(&ip, 0, sizeof ip);
        std::memcpy(ip.name, edit.name, sizeof ip.name);
        ip.number = edit.number;
        ip.x = edit.x;
        ip.y = edit.y;
        ip.radius = edit.radius;
        ip.a1 = edit.a1;
        ip.a2 = edit.a2;
        // The new IP is appended after the last one, and the count grows before the grid is asked
        // to scroll to it.
        g_ipPointCount = Count() + 1;
        EnsureIpPointVisible(g_ipPointCount);
        ++appended;
    }
    if (full) ShowMessage(kIpLimitMessage, "", msg::kOk | msg::kIconError);
    if (outOfRange) ShowMessage(kIpNumberRangeMessage, "", msg::kOk | msg::kIconError);
    if (fraction) TellIpNumberFraction();
    // The second argument says whether any line was refused with a message of its own.
    skips.Tell(appended, full || outOfRange || fraction);
    Repaint();
    return appended;
}

int32_t PasteIpTable() {
    const std::string text = TakeTableFromClipboard();
    if (text.empty()) return 0;
    return PasteIpText(text);
}

void SelectIpListRow(const GridSelection& s) {
    // The repaint happens only when SelectListRow reports that the selection changed the current
    // IP.
    if (SelectListRow(s, Count(), g_currentIp)) {
        g_redrawMask = 0;
        QuickRepaintView();
    }
}

IpCellStore CommitIpListCell(int32_t row, int32_t col, const std::string& typed,
                             const std::string& nameCell) {
    // Only leading spaces are stripped from the typed text; trailing ones stay for the checks
    // below.
    const size_t start = typed.find_first_not_of(' ');
    const std::string text = start == std::string::npos ? std::string() : typed.substr(start);
    const int32_t n = Count();
    // Any commit makes the edited row's IP current; the blank row and beyond leave no IP current.
    g_currentIp = row >= 1 && row <= n ? row : 0;
    // Enter walks through the cells: one left as it shows keeps the IP as it is, the
    // coordinates' decimals beyond the fifth included.
    if (row >= 1 && row <= n && col >= 1 && col < kIpListColumns && text == TrimBlanks(FormatIpListCell(row, col)))
        return IpCellStore::kStored;
    double value = 0;
    // Column 0 and the name column are never read as numbers; a text the column's number reading
    // refuses changes nothing.
    if (col >= 2 && col < kIpListColumns && !CellNumber(text, kIpListHeadings[col], &value))
        return IpCellStore::kNothing;
    // An emptied radius or parameter means no curve; an emptied number or coordinate means
    // nothing, and 0 there would move the IP kilometres away.
    if (row >= 1 && row <= n && col >= 2 && col <= 4 && TrimBlanks(text).empty()) {
        ReadTypedNumber(text, kIpListHeadings[col], &value);
        return IpCellStore::kNothing;
    }
    // Both an existing IP and the first blank row refuse a fractional number, so 12.9 can never
    // become IP 12.
    if (col == 2 && row >= 1 && row <= n + 1 && !TrimBlanks(text).empty() && value != std::trunc(value)) {
        TellIpNumberFraction();
        return IpCellStore::kNothing;
    }
    if (row >= 1 && row <= n) {
        IpPoint& ip = g_ipPoints[row];
        switch (col) {
            case 1:
                SetName(ip, text);
                break;
            case 2:
                // The range is checked on the truncated value, and the record is left unchanged on
                // refusal.
                if (!IpNumberFits(std::trunc(value))) {
                    ShowMessage(kIpNumberRangeMessage, "", msg::kOk | msg::kIconError);
                    return IpCellStore::kNothing;
                }
                ip.number = static_cast<int32_t>(std::trunc(value));
                break;
            case 3:
                ip.x = value;
                break;
            case 4:
                ip.y = value;
                break;
            case 5:
                ip.radius = value;
                break;
            case 6:
                ip.a1 = value;
                break;
            case 7:
                ip.a2 = value;
                break;
            default:
                return IpCellStore::kNothing;
        }
        Repaint();
        return IpCellStore::kStored;
    }
    // In the first blank row a name alone stores nothing: only a number appends an IP, taking its
    // name from the name cell and zero for everything else.
    if (row != n + 1 || text.empty()) return IpCellStore::kNothing;
    if (col == 1) return IpCellStore::kNameOnly;
    if (col != 2) return IpCellStore::kNothing;
    if (!IpNumberFits(std::trunc(value))) {
        ShowMessage(kIpNumberRangeMessage, "", msg::kOk | msg::kIconError);
        return IpCellStore::kNothing;
    }
    // The range is checked before the capacity, and both before row n + 1 is touched, so a refusal
    // leaves the table as it was.
    if (RefuseWhenFull()) return IpCellStore::kNothing;
    IpPoint& ip = g_ipPoints[n + 1];
    std::memset(&ip, 0, sizeof ip);
    SetName(ip, TrimBlanks(nameCell));
    ip.number = static_cast<int32_t>(std::trunc(value));
    g_ipPointCount = n + 1;
    return IpCellStore::kAppended;
}

bool InsertIpListRow(const GridSelection& s) {
    const int32_t n = Count();
    const int32_t a = ListInsertionRow(s, n);
    // ListInsertionRow gives the row to insert at, and anything below 1 means no insertion.
    if (a < 1 || RefuseWhenFull()) return false;
    if (a <= n) {
        // Copied from the bottom up so no row is overwritten before it moves; row a keeps its IP
        // and row a + 1 gets the same IP.
        for (int32_t k = n; k >= a; --k) g_ipPoints[k + 1] = g_ipPoints[k];
    } else {
        // Below the last IP: a new, empty IP after it.
        std::memset(&g_ipPoints[n + 1], 0, sizeof g_ipPoints[n + 1]);
    }
    g_ipPointCount = n + 1;
    return true;
}

bool DeleteIpListRows(const GridSelection& s) {
    const int32_t n = Count();
    if (!ListDeletionAllowed(s, n)) return false;
    // The selection is clamped to the rows that hold IPs, so selecting 0..8 of 5 IPs deletes rows
    // 1..5.
    const int32_t a = std::max(s.FirstRow(), 1);
    const int32_t b = std::min(s.LastRow(), n);
    if (a > n || b < a) return false;
    // Removing from the highest row down keeps the rows still to go at their indices: deleting
    // rows 2..4 of 6 removes 4, 3, then 2 and leaves 3 IPs.
    for (int32_t k = b; k >= a; --k) RemoveIp(k);
    // A current IP is reset only when it now lies past the end.
    if (g_currentIp > Count()) g_currentIp = 0;
    Repaint();
    return true;
}

void DeleteAllIps() {
    if (ShowMessage("ＩＰ点を全て削除します。よろしいですか？", "",
                    msg::kYesNo | msg::kIconQuestion) != msg::kIdYes)
        return;
    // Only the counts are cleared, and the records stay in the table.
    g_ipPointCount = 0;
    g_currentIp = 0;
    Repaint();
    // Stations are offered for deletion only when some exist, and the view is repainted again
    // after that second clearing.
    if (g_stationCount > 0 &&
        ShowMessage("路線データも削除しますか？", "", msg::kYesNo | msg::kIconQuestion) ==
            msg::kIdYes) {
        g_stationCount = 0;
        g_currentStation = 0;
        Repaint();
    }
}

bool RenumberIps(int32_t start) {
    const int32_t n = Count();
    if (n < 1) return false;
    // The last number is summed in double so a large start cannot overflow: start 990 with 12 IPs
    // reaches 1001 and is refused with no number changed.
    if (!IpNumberFits(start) || !IpNumberFits(double(start) + n - 1)) {
        ShowMessage(kIpNumberRangeMessage, "", msg::kOk | msg::kIconError);
        return false;
    }
    for (int32_t i = 1; i <= n; ++i) g_ipPoints[i].number = start + i - 1;
    Repaint();
    return true;
}
