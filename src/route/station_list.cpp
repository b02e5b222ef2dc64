#include "route/station_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "route/route_data.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

const char* const kStationListHeadings[kStationListColumns] = {
    "No.", "点名", "追加距離", "中心Ｘ", "中心Ｙ", "左Ｘ", "左Ｙ", "右Ｘ", "右Ｙ"};
const char* const kStationMemoryMessage = "路線データ用のメモリが確保できませんでした。";
const char* const kStationOrderMessage = "測点が追加距離の順に並ばなくなります。";

namespace {
const char* const kCopyHeadings[kStationListColumns] = {
    "Ｎｏ\t",         "点名\t",         "    追加距離\t", "  センターＸ\t", "  センターＹ\t",
    "    左測点Ｘ\t", "    左測点Ｙ\t", "    右測点Ｘ\t", "    右測点Ｙ\t"};
constexpr size_t kShownNameBytes = 14;
constexpr size_t kNameBytes = sizeof(StationRecord::name) - 1;

int32_t Count() { return std::max(g_stationCount, 0); }

std::string Name(const StationRecord& s) { return std::string(s.name, strnlen(s.name, sizeof s.name)); }

void SetName(StationRecord& s, const std::string& name, size_t limit) {
    std::memset(s.name, 0, sizeof s.name);
    const std::string cut = CutCp932(name, limit);
    std::memcpy(s.name, cut.data(), cut.size());
}

// `format` holds one "%f" of five decimals: a value it shows as zero is shown "0.00000",
// never "-0.00000", which readers of the copied table take as a value of its own.
std::string Fixed(const char* format, double value) {
    char text[400];
    std::snprintf(text, sizeof text, format, UnsignedWhenZero(value, 5));
    return text;
}

double Field(const StationRecord& s, int32_t col) {
    switch (col) {
        case 2:
            return s.addedDistance;
        case 3:
            return s.x;
        case 4:
            return s.y;
        case 5:
            return s.leftX;
        case 6:
            return s.leftY;
        case 7:
            return s.rightX;
        default:
            return s.rightY;
    }
}

void SetField(StationRecord& s, int32_t col, double value) {
    switch (col) {
        case 2:
            s.addedDistance = value;
            break;
        case 3:
            s.x = value;
            break;
        case 4:
            s.y = value;
            break;
        case 5:
            s.leftX = value;
            break;
        case 6:
            s.leftY = value;
            break;
        case 7:
            s.rightX = value;
            break;
        case 8:
            s.rightY = value;
            break;
        default:
            break;
    }
}

// The auxiliary stations of an angle point stand off the alignment, on the legs run on past
// it, and go back in chainage by their nature; an arbitrary section stands anywhere: the
// order is kept among the others.
bool InChainageOrder(const StationRecord& s) { return StandsOnCentreLine(s.kind); }

// The stations before and after row `row` that the order is kept against (0 when none).
int32_t OrderedNeighbour(int32_t row, int32_t step) {
    for (int32_t j = row + step; j >= 1 && j <= Count(); j += step)
        if (InChainageOrder(g_stations[j])) return j;
    return 0;
}

// Stations run forward in chainage: the sections between them and the earthwork of each
// depend on it. A distance that would put a station before the one above it or after the
// one below it is refused, with the range it may take.
bool FitsChainageOrder(int32_t row, double added) {
    const int32_t before = OrderedNeighbour(row, -1), after = row <= Count() ? OrderedNeighbour(row, 1) : 0;
    const bool low = before > 0 && added < g_stations[before].addedDistance;
    const bool high = after > 0 && added > g_stations[after].addedDistance;
    if (!low && !high) return true;
    std::string range;
    if (before > 0) range += Fixed("%.5f", g_stations[before].addedDistance) + " 以上";
    if (after > 0) range += (range.empty() ? "" : " ") + Fixed("%.5f", g_stations[after].addedDistance) + " 以下";
    ShowMessage(kStationOrderMessage + std::string("\n") + range + "の追加距離を入力してください。", "",
                msg::kOk | msg::kIconWarning);
    return false;
}

void Repaint() {
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

// Keeps the stations for which keep(i) holds, in order.
template <typename Keep>
bool KeepStations(Keep keep) {
    const int32_t n = Count();
    int32_t kept = 0;
    for (int32_t i = 1; i <= n; ++i)
        if (keep(i)) g_stations[++kept] = g_stations[i];
    g_stationCount = kept;
    if (g_currentStation > kept) g_currentStation = 0;
    return kept != n;
}
}  // namespace

bool EnsureStationRoom(int32_t margin) {
    if (MakeStationRoom(Count() + margin - 1) != 0) {
        ShowMessage(kStationMemoryMessage, "", msg::kOk | msg::kIconError);
        return false;
    }
    return true;
}

std::string FormatStationListCell(int32_t row, int32_t col) {
    if (row < 1 || row > Count() || col < 0 || col >= kStationListColumns) return {};
    const StationRecord& s = g_stations[row];
    if (col == 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%4d ", row);
        return text;
    }
    if (col == 1) return CutCp932(Name(s), kShownNameBytes);
    return Fixed(" %.5f", Field(s, col));
}

std::string StationListCopyText(const GridSelection& sel) {
    const int32_t n = Count();
    if (n < 1) return {};
    const CopyBlock block = ListCopyBlock(sel, n, kStationListColumns);
    std::string text = CopyHeadingLine(kCopyHeadings, kStationListColumns, block);
    for (int32_t r = block.firstRow; r <= block.lastRow; ++r) {
        const StationRecord& s = g_stations[r];
        char number[16];
        std::snprintf(number, sizeof number, "%4d", r);
        text += number;
        if (block.HasColumn(1)) text += "\t" + Name(s);
        for (int k = 2; k < kStationListColumns; ++k)
            if (block.HasColumn(k)) text += Fixed("\t%14.5f", Field(s, k));
        text += '\n';
    }
    return text;
}

void CopyStationTable(const GridSelection& selection) {
    const std::string text = StationListCopyText(selection);
    if (!text.empty()) PutTableOnClipboard(text);
}

int32_t PasteStationText(const std::string& text) {
    // The pasted stations follow the last one in chainage order, or none is taken.
    double last = -std::numeric_limits<double>::infinity();
    if (const int32_t before = OrderedNeighbour(Count() + 1, -1); before > 0) last = g_stations[before].addedDistance;
    const std::vector<PastedRow> rows = PastedTableRows(text, kCopyHeadings, kStationListColumns);
    for (const PastedRow& row : rows) {
        const std::vector<std::string>& f = row.fields;
        if (f.size() < 2 || !NumericFieldsParse(f, 1, 7)) continue;
        const double added = f.size() > 1 ? FieldNumber(TrimBlanks(f[1])) : 0.0;
        if (added < last) {
            ShowMessage(kStationOrderMessage + std::string("\n") + Cp932ToUtf8(row.line) + "\n" +
                            Fixed("%.5f", last) + " 以上の追加距離が必要です。貼り付けを中止しました。",
                        "", msg::kOk | msg::kIconWarning);
            return 0;
        }
        last = added;
    }
    int32_t appended = 0;
    PasteSkips skips;
    bool full = false;
    for (const PastedRow& row : rows) {
        const std::vector<std::string>& f = row.fields;
        // Without a TAB no added distance: "A 10" was a station named so at 0.
        if (f.size() < 2 || !NumericFieldsParse(f, 1, 7)) {
            skips.Skip(row.line);
            continue;
        }
        if (!EnsureStationRoom(10)) {
            full = true;
            break;
        }
        StationRecord& s = g_stations[Count() + 1];
        std::memset(&s, 0, sizeof s);
        s.kind = kStationOnStraight;
        // The whole name a station holds, as the copy gives it: the list shows fourteen bytes,
        // but a name cut there would lose its last character on a copy pasted back.
        SetName(s, f.empty() ? "" : TrimBlanks(f[0]), kNameBytes);
        for (int32_t col = 2; col < kStationListColumns; ++col)
            if (static_cast<size_t>(col - 1) < f.size())
                SetField(s, col, FieldNumber(TrimBlanks(f[col - 1])));
        g_stationCount = Count() + 1;
        ++appended;
    }
    skips.Tell(appended, full);
    if (appended > 0) ShowAllKeepSettings();
    Repaint();
    return appended;
}

int32_t PasteStationTable() {
    const std::string text = TakeTableFromClipboard();
    if (text.empty()) return 0;
    return PasteStationText(text);
}

void SelectStationListRow(const GridSelection& sel, bool marksPresent) {
    if (SelectListRow(sel, Count(), g_currentStation) && !marksPresent) {
        g_redrawMask = 0;
        QuickRepaintView();
    }
}

StationCellStore CommitStationListCell(int32_t row, int32_t col, const std::string& typed,
                                       const std::string& nameCell) {
    const size_t start = typed.find_first_not_of(' ');
    const std::string text = start == std::string::npos ? std::string() : typed.substr(start);
    const int32_t n = Count();
    g_currentStation = row >= 1 && row <= n ? row : 0;
    double value = 0;
    // An emptied distance or coordinate means nothing; 0 there would move the station
    // kilometres away.
    if (row >= 1 && row <= n && col >= 2 && col < kStationListColumns && TrimBlanks(text).empty()) {
        ReadTypedNumber(text, kStationListHeadings[col], &value);
        return StationCellStore::kNothing;
    }
    if (col >= 2 && col < kStationListColumns && !CellNumber(text, kStationListHeadings[col], &value))
        return StationCellStore::kNothing;
    if (row >= 1 && row <= n) {
        if (col < 1 || col >= kStationListColumns) return StationCellStore::kNothing;
        // Enter walks through the cells: one left as it shows keeps the station as it is, its
        // decimals beyond the fifth and the name's bytes beyond the fourteenth included.
        if (text == TrimBlanks(FormatStationListCell(row, col))) return StationCellStore::kStored;
        StationRecord s = g_stations[row];
        if (col == 2 && InChainageOrder(s) && !FitsChainageOrder(row, value)) return StationCellStore::kNothing;
        if (col == 1)
            SetName(s, text, kNameBytes);
        else
            SetField(s, col, value);
        g_stations[row] = s;
        Repaint();
        return StationCellStore::kStored;
    }
    if (row != n + 1 || text.empty()) return StationCellStore::kNothing;
    if (col == 1) return StationCellStore::kNameOnly;
    if (col != 2 || !FitsChainageOrder(n + 1, value) || !EnsureStationRoom(10)) return StationCellStore::kNothing;
    StationRecord& s = g_stations[n + 1];
    std::memset(&s, 0, sizeof s);
    s.kind = kStationOnStraight;
    s.number = n + 1;
    SetName(s, TrimBlanks(nameCell), kNameBytes);
    s.addedDistance = value;
    g_stationCount = n + 1;
    return StationCellStore::kAppended;
}

bool InsertStationListRow(const GridSelection& sel) {
    const int32_t n = Count();
    const int32_t first = ListInsertionRow(sel, n);
    if (first <= 0 || !EnsureStationRoom(2)) return false;
    if (first <= n) {
        for (int32_t k = n; k >= first; --k) g_stations[k + 1] = g_stations[k];
    } else {
        // Below the last station: a new, empty station after it, at its chainage so that
        // the order holds until the user types the station's own.
        StationRecord& s = g_stations[n + 1];
        std::memset(&s, 0, sizeof s);
        s.kind = kStationOnStraight;
        s.number = n + 1;
        if (const int32_t before = OrderedNeighbour(n + 1, -1); before > 0)
            s.addedDistance = g_stations[before].addedDistance;
    }
    g_stationCount = n + 1;
    return true;
}

bool DeleteMarkedStations(const std::vector<bool>& marked) {
    if (Count() < 1) return false;
    const bool changed = KeepStations(
        [&](int32_t i) { return !(static_cast<size_t>(i) < marked.size() && marked[i]); });
    Repaint();
    return changed;
}

bool DeleteStationListRows(const GridSelection& sel) {
    const int32_t n = Count();
    if (!ListDeletionAllowed(sel, n)) return false;
    const int32_t first = sel.FirstRow(), last = sel.LastRow();
    if (first > n) return false;
    KeepStations([&](int32_t i) { return i < first || i > last; });
    Repaint();
    return true;
}

bool DeleteAllStations() {
    if (ShowMessage("路線データを全て削除します。よろしいですか？", "",
                    msg::kYesNo | msg::kIconQuestion) == msg::kIdNo)
        return false;
    g_stationCount = 0;
    g_currentStation = 0;
    Repaint();
    return true;
}

void SwapStationSides() {
    for (int32_t i = 1; i <= Count(); ++i) {
        StationRecord& s = g_stations[i];
        std::swap(s.leftX, s.rightX);
        std::swap(s.leftY, s.rightY);
    }
    Repaint();
}
