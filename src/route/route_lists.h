#pragma once
// What the route list windows share: the grid selection they act on, the clipboard text
// of their tables, and the refresh of the open windows after the tables changed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The grid's current cell and the other corner of its selection.
struct GridSelection {
    int32_t row = 0;
    int32_t col = 0;
    int32_t rowSel = 0;
    int32_t colSel = 0;

    int32_t FirstRow() const { return row < rowSel ? row : rowSel; }
    int32_t LastRow() const { return row < rowSel ? rowSel : row; }
    int32_t FirstCol() const { return col < colSel ? col : colSel; }
    int32_t LastCol() const { return col < colSel ? colSel : col; }
    bool SingleCell() const { return row == rowSel && col == colSel; }
    // A selection within one column names no rows for insert and delete.
    bool SingleColumn() const { return col == colSel; }
};

// The block a list's copy takes: the selection, or the whole table when a single cell is
// selected; its rows kept within the table's records 1..rows.
struct CopyBlock {
    int32_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    bool HasColumn(int32_t col) const { return col >= firstCol && col <= lastCol; }
};
CopyBlock ListCopyBlock(const GridSelection& selection, int32_t rows, int32_t columns);
// The copy's heading line (CP932): the row number's heading always, then those of the
// block's other columns.
std::string CopyHeadingLine(const char* const* headingsUtf8, int32_t columns,
                            const CopyBlock& block);

// Makes the single selected row (within 1..count) the list's current record, or none;
// true when a single row is selected and the current record changed.
bool SelectListRow(const GridSelection& selection, int32_t count, int32_t& current);
// The row before which the IP and station lists insert, or 0 where they refuse: no
// records, a selection within one column or a single record (those two told).
int32_t ListInsertionRow(const GridSelection& selection, int32_t count);
// Whether the IP and station lists delete rows: some records and rows selected (told when
// the selection lies within one column).
bool ListDeletionAllowed(const GridSelection& selection, int32_t count);

// The lines of a pasted table (CP932): split at CR LF, LF or CR, a last line without its end
// kept; empty lines and lines of blanks and TABs alone left out.
std::vector<std::string> PastedTableLines(const std::string& text);
// The TAB-separated fields of a line.
std::vector<std::string> SplitTableFields(const std::string& line);
// A pasted line and its fields in the order the paste reads them.
struct PastedRow {
    std::string line;
    std::vector<std::string> fields;
};
// The rows of a pasted table. The copy of a list begins with the number column and holds the
// columns selected, while a paste reads the columns without the number: after the heading
// of our own copy (the list's copy headings, given in UTF-8), each field goes to its column's
// place and the columns not copied stay empty; that heading is no row. Other lines stay as
// they are.
std::vector<PastedRow> PastedTableRows(const std::string& text, const char* const* copyHeadingsUtf8,
                                       int32_t columns);
// The lines a paste took for headings. A block from a text editor (numbers apart by blanks,
// commas or semicolons, or in full-width digits) is no row of ours and would add nothing and
// say nothing; so a paste that took no row, or left out lines holding a number, tells so.
// The headings of our own copies hold no number and pass silently.
class PasteSkips {
public:
    void Skip(const std::string& cp932Line);
    // After the paste: `added` rows taken; `told`: another message has explained it already.
    void Tell(int32_t added, bool told) const;
    int32_t RowLike() const { return m_rowLike; }

private:
    int32_t m_rowLike = 0;
};
// Whether a line holds a number among its blank-, comma-, semicolon- or TAB-separated words,
// full-width digits, point and signs read as their ASCII twins.
bool LooksLikeTableRow(const std::string& cp932Line);
// Blanks (space, TAB) removed from both ends.
std::string TrimBlanks(const std::string& text);
// A field's number (C locale); 0 for an empty field. Only for fields already checked with
// NumericFieldsParse.
double FieldNumber(const std::string& field);
// A typed cell or field of a number column: 0 when emptied, else its number; a text that is
// no number is told, naming the column, and false comes back.
bool CellNumber(const std::string& text, const std::string& heading, double* value);
// Whether every numeric field (numbers first..last, counted from 0) that the line has is
// empty or a number: a heading line fails.
bool NumericFieldsParse(const std::vector<std::string>& fields, size_t first, size_t last);
// The text cut to at most `limit` bytes without splitting a double-byte character.
std::string CutCp932(const std::string& text, size_t limit);

// The clipboard with the list windows' messages: false after the busy message.
bool PutTableOnClipboard(const std::string& cp932);
// A typed value (a radius, a clothoid parameter, a plus stake, a route parameter) as a
// field, a list's cell or its copied table shows it: "%<width>.<decimals>f", more decimals
// where those would not give the value back, zero without a sign. Tabbing through the cell
// stores what it shows, and the copy pasted back is the table copied: A 1.41421357 shown as
// 1.414 became a shorter clothoid, on the route tolerance one station less.
std::string TypedValueText(double value, int32_t width, int32_t decimals);
// The clipboard's text; empty after the "no data" message.
std::string TakeTableFromClipboard();

// The open list windows refresh their rows from the tables; nothing when closed.
void RefreshIpList();
void RefreshStationList();
void RefreshPlusStakeGrid();
// Installed by each window while it is open (empty when it closes).
void SetIpListRefresher(std::function<void()> refresh);
void SetStationListRefresher(std::function<void()> refresh);
void SetPlusStakeGridRefresher(std::function<void()> refresh);

// The frame commands of the list windows (32811, 32818, 32806): the mouse tool off, the
// tool windows closed, then the window toggled; showRoute: the route is shown too.
void OnRouteListCommand(const std::function<void()>& toggle, bool showRoute);

// Message texts the lists share.
inline constexpr const char* kClipboardBusy = "クリップボードは他のアプリケーションで使用中です";
inline constexpr const char* kClipboardBusyCaption = "コピーできません";
inline constexpr const char* kClipboardEmpty = "クリップボードにデータがありません";
inline constexpr const char* kInsertRowNeeded = "挿入行を指定してください";
inline constexpr const char* kDeleteRowNeeded = "削除行を指定してください";
