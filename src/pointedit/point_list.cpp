#include "pointedit/point_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "model/outline_edit.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "platform/encoding.h"
#include "pointedit/point_array.h"
#include "route/route_lists.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

int32_t g_listHighlightedPoint = 0;

namespace {
constexpr int32_t kViewPickRadius2 = 400;

std::function<void(int32_t)> g_pointListReceiver;

std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

constexpr const char* kPointNotNumberMessage = "座標には数値を入力してください。";
// A point the point file's columns cannot hold would leave the document unsaveable.
constexpr const char* kPointBeyondColumnsMessage = "座標の値がファイルの桁数に収まりません。";

bool IsPoint(int32_t n) { return g_points && n >= 1 && n <= g_pointCount; }

// A coordinate field: a number, or blank for 0 as a missing field is. False for anything
// else, the value untouched.
bool CoordinateOrBlank(const std::string& field, double* value) {
    if (Trimmed(field).empty()) {
        *value = 0;
        return true;
    }
    return ParseNumberField(field, value);
}
// The same for a whole-number field.
bool WholeOrBlank(const std::string& field, int32_t* value) {
    if (Trimmed(field).empty()) {
        *value = 0;
        return true;
    }
    return ParseIntegerField(field, INT32_MIN, INT32_MAX, value);
}
}  // namespace

const char* PlotKindText(int32_t kind) {
    switch (kind) {
        case 1:
            return "N ";
        case 2:
            return " H";
        case 3:
            return "HN";
        default:
            return "";
    }
}

std::array<std::string, kPointListColumns> PointListRow(int32_t n) {
    std::array<std::string, kPointListColumns> row;
    char number[16];
    std::snprintf(number, sizeof number, "%5d", n);
    row[0] = number;
    if (!IsPoint(n)) return row;
    const RandomPoint& p = g_points[n];
    // A value a hair below zero shows "0.0000", not "-0.0000", as in the point dialog.
    row[1] = Format("%6.4f", UnsignedWhenZero(p.x, 4));
    row[2] = Format("%6.4f", UnsignedWhenZero(p.y, 4));
    row[3] = Format("%6.3f", UnsignedWhenZero(p.z, 3));
    row[4] = std::string(p.name, strnlen(p.name, sizeof p.name));
    if (p.invalid != 0) row[5].push_back('X');
    row[6].append(PlotKindText(p.plotKind));
    return row;
}

PointListWindow ClampPointListWindow(int32_t start, int32_t n) {
    const int32_t count = g_pointCount;
    if (n <= 0) n = count;
    start = std::clamp(start, 1, std::max(count, 1));
    if (start + n > count) n = count - start + 1;
    return {start, std::max(n, 0)};
}

PointListWindow OpeningPointListWindow() {
    PointListWindow w;
    w.start = g_listHighlightedPoint > 0 ? g_listHighlightedPoint : 1;
    w.shown = kPointListDefaultShown;
    if (w.start + kPointListDefaultShown - 1 >= g_pointCount) w.shown = g_pointCount - w.start + 2;
    return w;
}

PointListWindow WidenedPointListWindow(PointListWindow w) {
    if (w.shown >= kPointListDefaultShown) return w;
    w.shown = kPointListDefaultShown;
    if (w.start + kPointListDefaultShown - 1 >= g_pointCount) w.shown = g_pointCount - w.start + 2;
    return w;
}

// A whole number typed into the start or count field; false, told, for anything else.
bool WindowField(const std::string& text, int32_t* value) { return ReadTypedInteger(text, "番号と件数", value); }

PointListWindow StartFieldLeft(PointListWindow w, const std::string& text) {
    int32_t typed = 0;
    if (!WindowField(text, &typed)) return w;
    const int32_t start = std::clamp(typed, 1, std::max(g_pointCount, 1));
    if (start != w.start && start + w.shown >= g_pointCount) w.shown = g_pointCount - start + 1;
    w.start = start;
    return w;
}

PointListWindow CountFieldLeft(PointListWindow w, const std::string& text) {
    int32_t n = 0;
    if (!WindowField(text, &n)) return w;
    n = std::min(n, kPointListMaxShown);
    if (n != w.shown && (w.start + n > g_pointCount || n <= 0)) n = g_pointCount - w.start + 1;
    w.shown = n;
    return w;
}

int32_t NumberFieldEntered(const std::string& text) {
    int32_t n = 0;
    if (!ReadTypedInteger(text, "番号", &n)) return 0;
    if (n < 1) n = 1;
    if (n > g_pointCount + 1) n = std::max(g_pointCount, 1);
    return n;
}

PointRegisterResult RegisterListedPoint(const PointListEdit& edit, PointListWindow window,
                                        int32_t* number) {
    // A blank number registers nothing; any other text must be a whole number.
    int32_t n = 0;
    if (edit.number.find_first_not_of(" \t") != std::string::npos && !ReadTypedInteger(edit.number, "番号", &n))
        return PointRegisterResult::kNotNumber;
    if (number) *number = n;
    if (n <= 0) return PointRegisterResult::kNothing;
    // Past the new-point row there is no record to write into.
    if (n - window.start < 0 || n - window.start > window.shown || n > g_pointCount + 1) {
        ShowMessage("指定された番号は一覧にありません", "番号エラー", msg::kOk | msg::kIconQuestion);
        return PointRegisterResult::kNotListed;
    }
    RestoreSurveyFrame();
    double x = 0, y = 0, z = 0;
    if (!CoordinateOrBlank(edit.x, &x) || !CoordinateOrBlank(edit.y, &y) || !CoordinateOrBlank(edit.z, &z)) {
        ShowMessage(kPointNotNumberMessage, "", msg::kOk | msg::kIconWarning);
        return PointRegisterResult::kNotNumber;
    }
    if (!FitsRndPoint(x, y, z)) {
        ShowMessage(kPointBeyondColumnsMessage, "", msg::kOk | msg::kIconWarning);
        return PointRegisterResult::kBeyondColumns;
    }
    if (RefuseMoveFoldingTin(n, x, y)) return PointRegisterResult::kFoldsTin;
    const bool append = n == g_pointCount + 1;
    if (append) {
        if (AppendPointAtCursor(0, 0) == 0) return PointRegisterResult::kRefused;
        ++g_pointCount;
    }
    g_dataChanged = -1;
    RandomPoint& p = WritePoints()[n];
    CopyPointName(p.name, Trimmed(edit.name));
    p.x = x;
    p.y = y;
    p.z = z;
    if (append) {
        p.invalid = 0;
        p.outside = 0;
        p.plotKind = 2;
    }
    g_addedPointsInMode = 0;
    g_pointsPresent = -1;
    IncludePointInExtents(n);
    g_redrawMask = -1;
    return append ? PointRegisterResult::kAppended : PointRegisterResult::kStored;
}

bool DeleteListedPoints(const std::vector<int32_t>& numbers) {
    if (IsBusy() || numbers.empty()) return false;
    std::vector<int32_t> newIndex(static_cast<size_t>(g_pointCount) + 1, 0);
    for (int32_t i = 1; i <= g_pointCount; ++i) newIndex[i] = 1;
    bool any = false;
    for (int32_t n : numbers)
        if (IsPoint(n)) {
            any = any || newIndex[n] != 0;
            newIndex[n] = 0;
        }
    if (!any) return false;
    if (g_tinEdgeCount != 0 &&
        ShowMessage("現在の三角網は解除されます", "確認", msg::kYesNo | msg::kIconQuestion) !=
            msg::kIdYes)
        return false;
    RestoreSurveyFrame();
    g_tinEdgeCount = 0;
    g_tinPresent = 0;
    if (g_tinEdges) SetTinEndRecord();
    ClearOutline();
    ClearPicks();
    ClearPickList();
    // Those leave the lists alone below two points; entries of the last point would name
    // the next point added.
    g_pickList.ClearHead();
    g_pickList2.ClearHead();
    g_dataChanged = -1;
    // One pass instead of a record move per deleted point.
    int32_t next = 0;
    for (int32_t i = 1; i <= g_pointCount; ++i) newIndex[i] = newIndex[i] ? ++next : 0;
    CompactPoints(newIndex);
    if (g_pointCount == 0) g_pointsPresent = 0;
    if (g_listHighlightedPoint > g_pointCount) g_listHighlightedPoint = 0;
    g_redrawMask = -1;
    return true;
}

int32_t ToggleListedValidity(const std::vector<int32_t>& numbers) {
    if (numbers.empty()) return -1;
    g_dataChanged = -1;
    const int32_t first = numbers.front();
    const int16_t state = IsPoint(first) && g_points[first].invalid != 0 ? 0 : 1;
    for (int32_t n : numbers)
        if (IsPoint(n)) WritePoints()[n].invalid = state;
    g_redrawMask = -1;
    return state;
}

void SetListedPlotKind(const std::vector<int32_t>& numbers, int32_t kind) {
    if (kind < 0) return;
    g_dataChanged = -1;
    for (int32_t n : numbers)
        if (IsPoint(n)) WritePoints()[n].plotKind = static_cast<int16_t>(kind);
}

std::string PointTableText() {
    std::string text;
    if (g_pointCount <= 0 || !g_points) return text;
    text.reserve(static_cast<size_t>(g_pointCount) * 64 + 128);
    text += Utf8ToCp932(" Ｎｏ\t      Ｘ座標\t      Ｙ座標\t        標高\t点名\t");
    text += "\r\n";
    char line[160];
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        // A value a hair below zero shows "0.000", not "-0.000".
        const int len = std::snprintf(line, sizeof line, "%4d\t%12.3f\t%12.3f\t%12.3f\t", i,
                                      UnsignedWhenZero(p.x, 3), UnsignedWhenZero(p.y, 3),
                                      UnsignedWhenZero(p.z, 3));
        text.append(line, static_cast<size_t>(std::clamp(len, 0, static_cast<int>(sizeof line) - 1)));
        text.append(p.name, strnlen(p.name, sizeof p.name));
        text += "\r\n";
    }
    return text;
}

bool CopyPointTable() {
    if (g_pointCount <= 0) return true;
    std::string text;
    try {
        text = PointTableText();
    } catch (const std::bad_alloc&) {
        ShowMessage("メモリー不足でコピーできません", "コピー失敗", msg::kOk | msg::kIconWarning);
        return false;
    }
    if (!SetClipboardText(text)) {
        ShowMessage("クリップボードは他のアプリケーションで使用中です", "コピーできません",
                    msg::kOk | msg::kIconWarning);
        return false;
    }
    ShowMessage("クリップボードにコピーしました", "コピー終了", msg::kOk | msg::kIconInformation);
    return true;
}

namespace {
// The heading of our own table copy: the lines after it begin with the number column.
bool IsTableCopyHeading(const std::vector<std::string>& fields) {
    static const std::string kHeading[] = {Utf8ToCp932("Ｎｏ"), Utf8ToCp932("Ｘ座標"),
                                           Utf8ToCp932("Ｙ座標"), Utf8ToCp932("標高")};
    if (fields.size() < std::size(kHeading)) return false;
    for (size_t k = 0; k < std::size(kHeading); ++k)
        if (Trimmed(fields[k]) != kHeading[k]) return false;
    return true;
}
}  // namespace

std::vector<PastedPoint> ParsePastedPoints(const std::string& text, PasteSkips* skips) {
    std::vector<PastedPoint> points;
    // Pasted back, a copy of the table would take its numbers for X, X for Y and Y for Z.
    bool numbered = false;
    for (const std::string& line : PastedTableLines(text)) {
        if (Trimmed(line).empty()) continue;
        std::vector<std::string> fields = SplitTableFields(line);
        if (IsTableCopyHeading(fields)) {
            numbered = true;
            continue;
        }
        if (numbered) {
            // Number, X, Y, Z and the name; the flags are not copied, so whatever follows Z is
            // the name, tabs in it included.
            fields.erase(fields.begin());
            for (size_t k = 4; k < fields.size(); ++k) fields[3] += '\t' + fields[k];
            fields.resize(std::min<size_t>(fields.size(), 4));
        }
        fields.resize(std::max<size_t>(fields.size(), 6));
        // A heading (our own copy's first line, a spreadsheet's column titles), or a line
        // whose numbers are no numbers, is no point.
        PastedPoint p;
        if (!CoordinateOrBlank(fields[0], &p.x) || !CoordinateOrBlank(fields[1], &p.y) ||
            !CoordinateOrBlank(fields[2], &p.z)) {
            if (skips) skips->Skip(line);
            continue;
        }
        // Our own copy has the names in the fifth column: a flag that is no whole number is
        // none, as a missing one.
        if (!WholeOrBlank(fields[4], &p.invalid)) p.invalid = 0;
        if (!WholeOrBlank(fields[5], &p.plotKind)) p.plotKind = 0;
        // Held as the point file's one column holds them, or the record's short field wrapped
        // an invalid 65536 to a valid 0, and 99 (the duplicate check's passing mark) was shown
        // invalid and saved valid.
        p.invalid = RndFlagDigit(p.invalid, 1);
        p.plotKind = RndFlagDigit(p.plotKind, 0);
        p.name = Trimmed(fields[3]);
        p.name.resize(Cp932PrefixLength(p.name, 11));
        points.push_back(std::move(p));
    }
    return points;
}

int32_t PastePointsFromClipboard() {
    std::string text;
    if (!ReadClipboardText(text)) {
        ShowMessage("クリップボードがオープンできません", "", msg::kOk | msg::kIconError);
        return 0;
    }
    if (text.empty()) {
        ShowMessage("クリップボードにデータがありません", "", msg::kOk | msg::kIconError);
        return 0;
    }
    RestoreSurveyFrame();
    int32_t added = 0, beyond = 0;
    PasteSkips skips;
    bool refused = false;
    for (const PastedPoint& pasted : ParsePastedPoints(text, &skips)) {
        if (!FitsRndPoint(pasted.x, pasted.y, pasted.z)) {
            ++beyond;
            continue;
        }
        g_pointsPresent = -1;
        const int32_t n = AppendEditPoint();
        if (n == 0) {
            refused = true;
            break;
        }
        ++g_pointCount;
        RandomPoint p{};
        p.x = pasted.x;
        p.y = pasted.y;
        p.z = pasted.z;
        CopyPointName(p.name, pasted.name);
        p.invalid = static_cast<int16_t>(pasted.invalid);
        p.plotKind = static_cast<int16_t>(pasted.plotKind);
        WritePoints()[n] = p;
        IncludePointInExtents(n);
        ++added;
    }
    if (g_pointCount == 0) g_pointsPresent = 0;
    g_dataChanged = -1;
    g_redrawMask = -1;
    if (beyond > 0)
        ShowMessage(FormatString("%s\n貼り付けなかった点: %d", kPointBeyondColumnsMessage, beyond), "",
                    msg::kOk | msg::kIconWarning);
    skips.Tell(added, refused || beyond > 0);
    return added;
}

void SetPointListReceiver(std::function<void(int32_t)> receiver) {
    g_pointListReceiver = std::move(receiver);
}

bool PointListOpen() { return static_cast<bool>(g_pointListReceiver); }

void SendPointToList(int32_t point) {
    if (g_pointListReceiver && point > 0) g_pointListReceiver(point);
}

bool PointListViewRelease(int32_t x, int32_t y) {
    if (!PointListOpen()) return false;
    const int32_t point = FindPointAtCursor(x, y, kViewPickRadius2);
    if (point <= 0) return false;
    SendPointToList(point);
    return true;
}
