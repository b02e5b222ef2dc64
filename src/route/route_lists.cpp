/*
 * Serves the route list windows for the IP, station and plus-stake tables. The GridSelection
 * helpers decide which rows a copy, insert, delete or row pick acts on. Copies go to the clipboard
 * as CP932 text headed by CopyHeadingLine. Pastes run through PastedTableLines, SplitTableFields
 * and PastedTableRows, which match the heading of our own copy back to column places, while
 * PasteSkips counts dropped lines that still held numbers. Each open window installs a refresher
 * callback here, so table edits anywhere can redraw whichever lists are open.
 */
#include "route/route_lists.h"

#include <algorithm>
#include <cstdlib>

#include "model/numeric_text.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/display_flags.h"

namespace {
// Each stays empty while its window is closed, and Call then does nothing.
std::function<void()> g_ipListRefresher;
std::function<void()> g_stationListRefresher;
std::function<void()> g_plusStakeRefresher;

void Call(const std::function<void()>& f) {
    if (f) f();
}
}  // namespace

// Rows are clamped to 1..rows so row 0, the grid's heading row, is never copied; with 2 records, a
// selection over rows 0..3 copies rows 1..2. A single selected cell instead takes every row and
// columns 0..columns-1.
CopyBlock ListCopyBlock(const GridSelection& s, int32_t rows, int32_t columns) {
    CopyBlock b{s.FirstRow(), s.LastRow(), s.FirstCol(), s.LastCol()};
    if (s.SingleCell()) b = {1, rows, 0, columns - 1};
    b.firstRow = std::max(b.firstRow, 1);
    b.lastRow = std::min(b.lastRow, rows);
    return b;
}

std::string CopyHeadingLine(const char* const* headingsUtf8, int32_t columns,
                            const CopyBlock& block) {
    // The number column's heading comes first even when the block starts further right, since
    // every copied row begins with its number.
    std::string text = Utf8ToCp932(headingsUtf8[0]);
    for (int32_t k = 1; k < columns; ++k)
        if (block.HasColumn(k)) text += Utf8ToCp932(headingsUtf8[k]);
    return text + '\n';
}

bool SelectListRow(const GridSelection& s, int32_t count, int32_t& current) {
    const int32_t before = current;
    // A multi-row selection also clears the current record, but returns false because no single
    // row was picked.
    current = s.row == s.rowSel && s.row >= 1 && s.row <= count ? s.row : 0;
    return s.row == s.rowSel && current != before;
}

int32_t ListInsertionRow(const GridSelection& s, int32_t count) {
    if (count < 1) return 0;
    if (s.SingleColumn()) {
        ShowMessage(kInsertRowNeeded, "", msg::kOk);
        return 0;
    }
    if (count == 1) {
        ShowMessage("１点しか入力されていません", "", msg::kOk);
        return 0;
    }
    // Clamped so that a selection reaching the heading row inserts before the first record.
    return std::max(s.FirstRow(), 0);
}

bool ListDeletionAllowed(const GridSelection& s, int32_t count) {
    if (count < 1) return false;
    if (s.SingleColumn()) {
        ShowMessage(kDeleteRowNeeded, "", msg::kOk);
        return false;
    }
    return true;
}

std::vector<std::string> PastedTableLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // A CR alone ends a line too (a text saved the old way); the empty line between the
        // CR and LF of a CR LF is left out with the other empty lines.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A spreadsheet's empty row comes as TABs alone: no row either, not one at the origin.
        if (!TrimBlanks(line).empty()) lines.push_back(std::move(line));
        // A text ending in a line end stops here, adding no trailing empty line.
        start = end + 1;
    }
    return lines;
}

// Always yields at least one field, and a trailing TAB yields an empty last field: "a\tb\t" gives
// "a", "b" and "".
std::vector<std::string> SplitTableFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// Characters pile up in `word` until a separator; the lambda tests and clears it, so one numeric
// word anywhere makes the line count.
bool LooksLikeTableRow(const std::string& line) {
    std::string word;
    const auto number = [&word] {
        double v = 0;
        const bool is = !word.empty() && ParseNumberField(word, &v);
        word.clear();
        return is;
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // A lead byte in the last position has no trail byte and is read as a single-byte
        // character.
        if (IsCp932LeadByte(c) && i + 1 < line.size()) {
            const unsigned char t = static_cast<unsigned char>(line[++i]);
            if (c == 0x82 && t >= 0x4F && t <= 0x58)
                word += static_cast<char>('0' + (t - 0x4F));  // ０..９
            else if (c == 0x81 && t == 0x44)
                word += '.';  // ．
            else if (c == 0x81 && t == 0x7C)
                word += '-';  // －
            else if (c == 0x81 && t == 0x7B)
                word += '+';  // ＋
            else if (c == 0x81 && (t == 0x40 || t == 0x43 || t == 0x47)) {
                if (number()) return true;  // 　，；
            } else
                word += 'x';  // a letter: パラメータ１ is no number
            continue;
        }
        if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r') {
            if (number()) return true;
        } else {
            word += static_cast<char>(c);
        }
    }
    // The word left at the end of the line, after its last separator.
    return number();
}

void PasteSkips::Skip(const std::string& line) {
    if (LooksLikeTableRow(line)) ++m_rowLike;
}

// The warning gives the count of skipped numeric lines and says nothing was pasted when `added` is
// 0. The plain "nothing to paste" message comes only when no line looked numeric, nothing was
// added and no other message was shown.
void PasteSkips::Tell(int32_t added, bool told) const {
    if (m_rowLike > 0)
        ShowMessage(FormatString("%s数値をタブで区切った行だけを貼り付けます。\n読み取れなかった行: %d",
                                 added == 0 ? "貼り付けられる行がありません。\n" : "", m_rowLike),
                    "", msg::kOk | msg::kIconWarning);
    else if (added == 0 && !told)
        ShowMessage("貼り付けられる行がありません。", "", msg::kOk | msg::kIconWarning);
}

namespace {
// Each field's column when the fields are the heading of our own copy (0: the number), else
// nothing.
std::vector<int32_t> CopiedColumns(const std::vector<std::string>& fields, const char* const* headingsUtf8,
                                   int32_t columns) {
    // Headings are converted to CP932 and trimmed, so they compare with the pasted text byte for
    // byte.
    const auto heading = [headingsUtf8](int32_t k) { return TrimBlanks(Utf8ToCp932(headingsUtf8[k])); };
    if (fields.empty() || TrimBlanks(fields[0]) != heading(0)) return {};
    std::vector<int32_t> places(1, 0);
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string name = TrimBlanks(fields[i]);
        if (name.empty() && i + 1 == fields.size()) break;  // the heading's trailing TAB
        int32_t k = 1;
        while (k < columns && heading(k) != name) ++k;
        // One name that matches no heading means the line is data, not our heading.
        if (k == columns) return {};
        places.push_back(k);
    }
    return places;
}
}  // namespace

std::vector<PastedRow> PastedTableRows(const std::string& text, const char* const* copyHeadingsUtf8,
                                       int32_t columns) {
    std::vector<PastedRow> rows;
    std::vector<int32_t> places;
    for (std::string& line : PastedTableLines(text)) {
        std::vector<std::string> fields = SplitTableFields(line);
        // A heading line sets the mapping for the lines after it. A later heading, as from two
        // copies pasted together, replaces it.
        if (std::vector<int32_t> copied = CopiedColumns(fields, copyHeadingsUtf8, columns); !copied.empty()) {
            places = std::move(copied);
            continue;
        }
        if (!places.empty()) {
            // Place 0, the number column, is dropped, so column k lands in slot k-1. For example,
            // with 5 columns and a heading mapping to places {0, 2, 4}, the row "3\t100\t50"
            // becomes "", "100", "", "50". Fields beyond the heading's width are dropped.
            std::vector<std::string> ordered(static_cast<size_t>(columns - 1));
            for (size_t i = 0; i < fields.size() && i < places.size(); ++i)
                if (places[i] > 0) ordered[static_cast<size_t>(places[i] - 1)] = fields[i];
            fields = std::move(ordered);
        }
        rows.push_back({std::move(line), std::move(fields)});
    }
    return rows;
}

// Only spaces and TABs count as blanks; a text of blanks alone comes back empty.
std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

double FieldNumber(const std::string& field) {
    double v = 0;
    ParseNumberField(field, &v);  // checked before: only an empty field stays 0
    return v;
}

// An emptied cell is accepted as 0 without going through ReadTypedNumber.
bool CellNumber(const std::string& text, const std::string& heading, double* value) {
    if (TrimBlanks(text).empty()) {
        *value = 0;
        return true;
    }
    return ReadTypedNumber(text, heading, value);
}

// Fields the line lacks count as passing, and first > last checks nothing and returns true.
bool NumericFieldsParse(const std::vector<std::string>& fields, size_t first, size_t last) {
    for (size_t i = first; i <= last && i < fields.size(); ++i) {
        const std::string text = TrimBlanks(fields[i]);
        double value = 0;
        if (!text.empty() && !ParseDialogNumber(text, &value)) return false;
    }
    return true;
}

std::string CutCp932(const std::string& text, size_t limit) {
    return text.substr(0, Cp932PrefixLength(text, limit));
}

std::string TypedValueText(double value, int32_t width, int32_t decimals) {
    // Folds -0.0 into 0.0 so that a zero never shows a minus sign.
    return FieldTextReadingBack(value == 0 ? 0.0 : value, width, decimals, 32);
}

bool PutTableOnClipboard(const std::string& cp932) {
    if (SetClipboardText(cp932)) return true;
    ShowMessage(kClipboardBusy, kClipboardBusyCaption, msg::kOk);
    return false;
}

std::string TakeTableFromClipboard() {
    std::string text = GetClipboardText();
    if (text.empty()) ShowMessage(kClipboardEmpty, "", msg::kOk | msg::kIconError);
    return text;
}

void RefreshIpList() { Call(g_ipListRefresher); }
void RefreshStationList() { Call(g_stationListRefresher); }
void RefreshPlusStakeGrid() { Call(g_plusStakeRefresher); }
void SetIpListRefresher(std::function<void()> refresh) { g_ipListRefresher = std::move(refresh); }
void SetStationListRefresher(std::function<void()> refresh) {
    g_stationListRefresher = std::move(refresh);
}
void SetPlusStakeGridRefresher(std::function<void()> refresh) {
    g_plusStakeRefresher = std::move(refresh);
}

// The tool mode and tool windows are dealt with before the route flag is set and the window
// toggled.
void OnRouteListCommand(const std::function<void()>& toggle, bool showRoute) {
    ResetToolMode();
    CloseToolWindows();
    if (showRoute) g_showRoute = -1;
    Call(toggle);
}
