#include "contour/elevation_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "contour/contour_files.h"
#include "contour/slice_lines.h"
#include "contour/slice_store.h"
#include "model/file_report.h"
#include "model/le_bytes.h"
#include "model/numeric_text.h"
#include "model/progress.h"
#include "model/point_followers.h"
#include "model/terrain_data.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "route/route_lists.h"
#include "shell/work_files.h"
#include "shell/work_folder.h"
#include "view/view_painter.h"
#include "view/view_state.h"

std::vector<SliceLevel> g_sliceLevels(1);
int32_t g_sliceLevelCount = 0;
double g_sliceReferenceLevel = 0.0;
int32_t g_sliceReferenceRow = 0;
double g_sliceStartLevel = 0.0;
int32_t g_sliceStartRow = 0;
double g_sliceEndLevel = 0.0;
int32_t g_sliceEndRow = 0;
double g_sliceTotal = 0.0;
int32_t g_sliceAverageDecimals = 1;
int32_t g_sliceVolumeDecimals = 1;
int32_t g_sliceElevationDecimals = 2;
int32_t g_sliceDepthDecimals = 3;

namespace {
// Levels closer than a millimetre are one level to the table: its list and grid print
// thousandths and its matches take 0.001. Levels a millimetre apart, rounded by a few
// steps or by the decimal typed, stay two.
constexpr double kTwinBelow = 0.001 - 1e-7;
constexpr double kNoArea = std::numeric_limits<double>::quiet_NaN();

// An area as a field of `format`, or as many blanks as `blanks` when none was computed.
std::string AreaField(const SliceLevel& r, const char* format, int32_t decimals, const char* blanks = "") {
    return SliceAreaComputed(r) ? FormatString(format, UnsignedWhenZero(r.area, decimals)) : std::string(blanks);
}

// The table's levels traced as slice lines, their areas written back into the rows.
void TraceTableLevels(double minimumArea, int32_t dropSmall) {
    std::vector<SliceLevelArea> rows;
    rows.reserve(static_cast<size_t>(g_sliceLevelCount));
    for (int32_t r = 1; r <= g_sliceLevelCount; ++r)
        rows.push_back(SliceLevelArea{g_sliceLevels[r].elevation, g_sliceLevels[r].attribute, 0});
    SliceCalcSettings settings;
    settings.method = g_sliceMethod;
    settings.smoothness = g_sliceSmoothness;
    settings.minimumArea = minimumArea;
    settings.dropSmall = dropSmall != 0;
    settings.rangeMode = g_sliceRangeMode;
    settings.areaDecimals = g_sliceAreaDecimals;
    const SliceCalcResult result = CalcSliceContours(rows, settings);
    // A calculation that did not start leaves the areas of the table as they were.
    if (result != SliceCalcResult::kDone && result != SliceCalcResult::kStopped &&
        result != SliceCalcResult::kStoreFull)
        return;
    for (int32_t r = 1; r <= g_sliceLevelCount && r <= static_cast<int32_t>(rows.size()); ++r)
        g_sliceLevels[r].area = rows[r - 1].computed ? rows[r - 1].area : kNoArea;
}

SliceAreaCalculation g_areaCalculation = TraceTableLevels;
SliceMethodQuestion g_methodQuestion;

const bool g_registered = [] {
    RegisterDataModelReset([] {
        ClearSliceLevels();
        g_sliceAverageDecimals = 1;
        g_sliceVolumeDecimals = 1;
        g_sliceElevationDecimals = 2;
        g_sliceDepthDecimals = 3;
    });
    return true;
}();

void LimitReached() { ShowMessage(kSliceLimitReached, "", msg::kOk | msg::kIconError); }

bool ShowableValue(double v) { return std::isfinite(v) && std::fabs(v) <= kSliceValueLimit; }

// A level beyond what the list file reads back is not taken: the table saved with it could
// not be loaded again, and a batch from it would step below the doubles' spacing for ever.
bool LevelTaken(double elevation, const char* field) {
    if (ShowableValue(elevation)) return true;
    ShowMessage(FormatString(kSliceLevelTooLarge, field), "", msg::kOk | msg::kIconWarning);
    return false;
}

// The table's window stays live while the area calculation passes messages on, and that
// run writes its areas back row by row: rows sorted, inserted, deleted or retyped under it
// would take areas of other levels. Edits wait for the run's end.
bool TableInUse() { return IsProgressWindowOpen(); }

// The first row other than `except` within a millimetre of the level, or 0.
int32_t TwinRow(double elevation, int32_t except) {
    for (int32_t i = 1; i <= g_sliceLevelCount; ++i)
        if (i != except && std::fabs(g_sliceLevels[i].elevation - elevation) < kTwinBelow) return i;
    return 0;
}

// An attribute field: a whole number, or blank for 0.
bool AttributeField(const std::vector<std::string>& fields, size_t i, int32_t* value) {
    *value = 0;
    return i >= fields.size() || TrimBlanks(fields[i]).empty() ||
           ParseIntegerField(fields[i], INT32_MIN, INT32_MAX, value);
}

// Whether the line just read had a line end after it; false for a last line cut off.
bool LineEnded(std::FILE* file) {
    if (!std::feof(file)) return true;
    // At the end: a CR alone peeked past for its LF, or nothing after the last byte.
    if (std::fseek(file, -1, SEEK_END) != 0) return false;
    const int last = std::getc(file);
    return last == '\r' || last == '\n';
}

std::vector<std::string> SplitCommas(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos
                                                                        : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}
}  // namespace

void ClearSliceLevels() {
    g_sliceLevels.assign(1, SliceLevel{});
    g_sliceLevelCount = 0;
    g_sliceReferenceRow = g_sliceStartRow = g_sliceEndRow = 0;
    g_sliceReferenceLevel = g_sliceStartLevel = g_sliceEndLevel = 0.0;
    g_sliceTotal = 0.0;
}

bool AppendSliceLevel(double elevation, int32_t attribute) {
    if (g_sliceLevelCount >= kSliceLevelCapacity) return false;
    SliceLevel row{};
    row.elevation = elevation;
    row.attribute = attribute;
    g_sliceLevels.push_back(row);
    ++g_sliceLevelCount;
    return true;
}

// ---- batch input ----

bool ReadBatchField(LevelBatchInputValues& values, BatchField field, const std::string& text) {
    const bool entered = !TrimBlanks(text).empty();
    double v = 0;
    const char* name = field == BatchField::kFrom ? "何ｍから"
                       : field == BatchField::kTo ? "何ｍまで"
                       : field == BatchField::kMain ? "主曲線"
                                                    : "計曲線";
    if (entered && !ReadTypedNumber(text, name, &v)) return false;
    if (entered && (field == BatchField::kFrom || field == BatchField::kTo) && !LevelTaken(v, name)) return false;
    switch (field) {
        case BatchField::kFrom:
            values.from = v, values.fromSet = entered;
            break;
        case BatchField::kTo:
            values.to = v, values.toSet = entered;
            break;
        case BatchField::kIndex:
            // Taken by its size, as the main interval: the contour files keep no negative one.
            values.indexInterval = std::fabs(v), values.indexSet = entered;
            break;
        case BatchField::kMain:
            if (std::fabs(v) > 0.00001) {
                values.mainInterval = std::fabs(v);
                values.mainSet = true;
                values.indexInterval = IndexIntervalFor(values.mainInterval);
                values.indexSet = true;
            } else {
                values.mainInterval = 0;
                values.mainSet = false;
            }
            break;
    }
    return true;
}

bool AcceptLevelBatchInput(const LevelBatchInputValues& values) {
    if (values.fromSet && values.toSet && values.mainSet && values.indexSet) return true;
    ShowMessage("パラメータをすべて入力してください。", "", msg::kOk | msg::kIconInformation);
    return false;
}

namespace {
bool g_batchDropped = false;
}

void AddSliceLevel(double elevation, double indexInterval, int32_t existingRows) {
    const int32_t attribute = LiesOnMultiple(elevation, indexInterval) ? 1 : 0;
    for (int32_t i = 1; i <= existingRows && i <= g_sliceLevelCount; ++i) {
        if (std::fabs(g_sliceLevels[i].elevation - elevation) < 0.001) {
            g_sliceLevels[i].area = 0;
            g_sliceLevels[i].attribute = attribute;
            return;
        }
    }
    // Nor does the batch add a level within a millimetre of one it added: from = to, an end
    // a hair beside a step or steps finer than a millimetre would give rows no list or match
    // tells apart. Its rows run one way, so the nearest is the last; steps of exactly a
    // millimetre, rounded, stay apart.
    if (g_sliceLevelCount > existingRows &&
        std::fabs(g_sliceLevels[g_sliceLevelCount].elevation - elevation) < kTwinBelow)
        return;
    if (g_sliceLevelCount >= kSliceLevelCapacity - 1 || !AppendSliceLevel(elevation, attribute))
        g_batchDropped = true;
}

void ApplyLevelBatchInput(const LevelBatchInputValues& v) {
    // The fields refuse such ends; values set otherwise change nothing rather than step for ever.
    if (TableInUse() || !ShowableValue(v.from) || !ShowableValue(v.to)) return;
    if (v.replace) ClearSliceLevels();
    const int32_t existing = g_sliceLevelCount;
    g_batchDropped = false;
    AddSliceLevel(v.from, v.indexInterval, existing);
    if (v.mainInterval >= 0.0001) {
        g_contourInterval = v.mainInterval;
        g_indexContourInterval = v.indexInterval;
        const bool down = v.to < v.from;
        // A step that meets the end as typed adds it once: k steps of 0.1 can land a hair
        // short of it.
        const double hair = 1e-9 * v.mainInterval + SteppedLevelHair(v.from, v.to);
        for (int64_t k = 1;; ++k) {
            // The decimals typed: 0.3 down by 0.1 passes 0.2 and 0, levels a hair beside the
            // heights they show (and the list saves) would trace other lines at a point there.
            const double level = SteppedDecimal(v.from, down ? -v.mainInterval : v.mainInterval, k);
            if (down ? !(level > v.to + hair) : !(level < v.to - hair)) break;
            if (g_batchDropped) break;
            AddSliceLevel(level, v.indexInterval, existing);
        }
    }
    AddSliceLevel(v.to, v.indexInterval, existing);
    // A batch that ran into the table's end says so instead of stopping short unseen.
    if (g_batchDropped) LimitReached();
}

// ---- editing ----

void SortSliceLevels(bool ascending) {
    if (g_sliceLevelCount < 2 || TableInUse()) return;
    std::stable_sort(g_sliceLevels.begin() + 1, g_sliceLevels.end(),
                     [ascending](const SliceLevel& a, const SliceLevel& b) {
                         return ascending ? a.elevation < b.elevation : a.elevation > b.elevation;
                     });
}

bool InsertSliceLevel(int32_t row) {
    if (TableInUse()) return false;
    if (g_sliceLevelCount == 0) {
        ShowMessage("データが入力されていません", "", msg::kOk);
        return false;
    }
    if (row < 1 || row > g_sliceLevelCount) {
        ShowMessage(kInsertRowNeeded, "", msg::kOk);
        return false;
    }
    if (g_sliceLevelCount < 2) {
        ShowMessage("１点しか入力されていません", "", msg::kOk);
        return false;
    }
    if (g_sliceLevelCount >= kSliceLevelCapacity) {
        LimitReached();
        return false;
    }
    g_sliceLevels.insert(g_sliceLevels.begin() + row, g_sliceLevels[row]);
    ++g_sliceLevelCount;
    return true;
}

bool DeleteSliceLevels(int32_t first, int32_t last) {
    if (TableInUse()) return false;
    if (first > last) std::swap(first, last);
    if (first < 1 || first > g_sliceLevelCount) {
        ShowMessage(kDeleteRowNeeded, "", msg::kOk);
        return false;
    }
    last = std::min(last, g_sliceLevelCount);
    g_sliceLevels.erase(g_sliceLevels.begin() + first, g_sliceLevels.begin() + last + 1);
    g_sliceLevelCount -= last - first + 1;
    return true;
}

bool StoreSliceLevelCell(int32_t row, int32_t col, const std::string& text) {
    if (TableInUse()) return false;
    const bool inTable = row >= 1 && row <= g_sliceLevelCount;
    // A cell that is no number keeps its value.
    if (inTable && col == 2) return ParseIntegerField(text, INT32_MIN, INT32_MAX, &g_sliceLevels[row].attribute);
    double elevation = 0;
    if (col != 1 || !(inTable || row == g_sliceLevelCount + 1) || !ParseNumberField(text, &elevation)) return false;
    if (!LevelTaken(elevation, "標高値")) return false;
    if (const int32_t twin = TwinRow(elevation, inTable ? row : 0)) {
        ShowMessage(FormatString(kSliceTwinLevel, twin), "", msg::kOk | msg::kIconWarning);
        return false;
    }
    if (inTable) {
        g_sliceLevels[row].elevation = elevation;
        return true;
    }
    if (AppendSliceLevel(elevation, 0)) return true;
    LimitReached();
    return false;
}

bool SliceAreaComputed(const SliceLevel& row) { return !std::isnan(row.area); }

std::vector<std::string> SliceLevelCells(int32_t row) {
    if (row < 1 || row > g_sliceLevelCount) return {"", "", "", ""};
    const SliceLevel& r = g_sliceLevels[row];
    return {FormatString("%4d ", row), FormatString(" %5.3f", UnsignedWhenZero(r.elevation, 3)),
            FormatString("%4d ", r.attribute), AreaField(r, "%.3f ", 3)};
}

std::string SliceLevelTableText() {
    if (g_sliceLevelCount < 1) return {};
    std::string text = Utf8ToCp932("        標高\t属性\t合計面積\t") + "\r\n";
    for (int32_t i = 1; i <= g_sliceLevelCount; ++i) {
        const SliceLevel& r = g_sliceLevels[i];
        text += FormatString("%14.5f\t%d\t", UnsignedWhenZero(r.elevation, 5), r.attribute) +
                AreaField(r, "%14.5f", 5) + "\r\n";
    }
    return text;
}

int32_t PasteSliceLevels(const std::string& cp932) {
    int32_t added = 0, beyond = 0;
    if (TableInUse()) return added;
    PasteSkips skips;
    bool full = false;
    for (const std::string& line : PastedTableLines(cp932)) {
        const std::vector<std::string> fields = SplitTableFields(line);
        double elevation = 0;
        int32_t attribute = 0;
        // Heading lines (ours included) and lines without an elevation are no rows.
        if (!ParseNumberField(fields[0], &elevation) || !NumericFieldsParse(fields, 1, 2) ||
            !AttributeField(fields, 1, &attribute)) {
            skips.Skip(line);
            continue;
        }
        if (!ShowableValue(elevation)) {
            ++beyond;
            continue;
        }
        if (g_sliceLevelCount >= kSliceLevelCapacity) {
            LimitReached();
            full = true;
            break;
        }
        AppendSliceLevel(elevation, attribute);
        // An empty area, as the copy gives a row without one, stays without one.
        if (fields.size() > 2)
            g_sliceLevels[g_sliceLevelCount].area = TrimBlanks(fields[2]).empty() ? kNoArea : FieldNumber(fields[2]);
        ++added;
    }
    if (beyond > 0)
        ShowMessage(FormatString(kSliceLevelTooLarge, "標高値") + FormatString("\n貼り付けなかった行: %d", beyond), "",
                    msg::kOk | msg::kIconWarning);
    skips.Tell(added, full || beyond > 0);
    return added;
}

void OnCopySliceLevels() {
    if (g_sliceLevelCount >= 1) PutTableOnClipboard(SliceLevelTableText());
}

void OnPasteSliceLevels() {
    std::string text;
    if (!ReadClipboardText(text)) {
        ShowMessage("クリップボードがオープンできません", "", msg::kOk | msg::kIconError);
        return;
    }
    if (text.empty()) {
        ShowMessage(kClipboardEmpty, "", msg::kOk | msg::kIconError);
        return;
    }
    PasteSliceLevels(text);
}

bool OnLoadLevelList() {
    if (TableInUse()) return false;
    FileDialogRequest request;
    request.title = "標高リストファイルの選択";
    request.filter = "標高リスト(*.HLT) |*.HLT;|すべてのファイル|*.*|";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return false;
    g_lastFolder = std::filesystem::path(path).parent_path().string() + "/";
    const int32_t read = ReadLevelListFile(path, false);
    if (read == 0) return true;
    // A refused file has told why.
    if (read == 1) ShowMessage("ファイルが開けません。", "", msg::kOk | msg::kIconError);
    return false;
}

// ---- files ----

int32_t WriteLevelListFile(const std::string& path) {
    // The table beside a document just written: an older one would not belong to it.
    ReplacingFile file(path);
    if (!file.IsOpen()) {
        RemovePartialFile(path);
        return 1;
    }
    TextFileWriter& out = file.Writer();
    // A level a hair below zero is no level below zero: "0.000", never "-0.000".
    const auto u = [](double v) { return UnsignedWhenZero(v, 3); };
    out.PrintLine(" %d, %d, %d, %d, %d, %d, %d, %.3f, %.3f, %.3f", g_sliceLevelCount,
                  g_sliceRangeMode, g_sliceAreaDecimals, g_sliceAverageDecimals,
                  g_sliceVolumeDecimals, g_sliceElevationDecimals, g_sliceDepthDecimals,
                  u(g_sliceReferenceLevel), u(g_sliceStartLevel), u(g_sliceEndLevel));
    for (int32_t i = 1; i <= g_sliceLevelCount; ++i) {
        const SliceLevel& r = g_sliceLevels[i];
        out.PrintLine(" %.3f, %d, %s, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f", u(r.elevation), r.attribute,
                      AreaField(r, "%.3f", 3).c_str(), u(r.averageArea), u(r.depth), u(r.volume),
                      u(r.remainingVolume), u(r.effectiveCapacity), u(r.cumulativeVolume));
    }
    if (file.Commit() == ReplacingFile::kReplaced) return 0;
    RemovePartialFile(path);
    return 1;
}

namespace {
void RefuseLevelList(const std::string& path, int32_t lineNumber) {
    ShowMessage(FormatString("標高リストファイルの %d 行目に表に表せない値があります。読み込みません。\n%s",
                             lineNumber, path.c_str()),
                "", msg::kOk | msg::kIconError);
}
}  // namespace

int32_t ReadLevelListFile(const std::string& path, bool allFields) {
    // Opened before the table is cleared: a file that cannot be read leaves it alone.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 1;
    // Everything is read aside first, so that a refused file changes nothing.
    std::string line;
    int32_t count = 0;
    int32_t ints[7] = {0,
                       g_sliceRangeMode,
                       g_sliceAreaDecimals,
                       g_sliceAverageDecimals,
                       g_sliceVolumeDecimals,
                       g_sliceElevationDecimals,
                       g_sliceDepthDecimals};
    double levels[3] = {0, 0, 0};
    bool refused = false;
    // Every list written has its row count first: a file without one (empty, or cut before
    // it) would empty the table without a word.
    if (!ReadTextLine(file, line) || TrimBlanks(SplitCommas(line)[0]).empty()) {
        std::fclose(file);
        ShowMessage(FormatString("標高リストファイルの 1 行目に行数がありません。読み込みません。\n%s", path.c_str()), "",
                    msg::kOk | msg::kIconError);
        return 2;
    }
    {
        const std::vector<std::string> f = SplitCommas(line);
        for (size_t i = 0; i < f.size() && i < 10; ++i) {
            double v = 0;
            if (TrimBlanks(f[i]).empty()) continue;
            if (!ParseNumberField(f[i], &v)) {
                refused = true;
                break;
            }
            if (i < 7) ints[i] = static_cast<int32_t>(std::clamp(v, -1e9, 1e9));
            else if (ShowableValue(v)) levels[i - 7] = v;
            else refused = true;
        }
        const bool rangeMode = ints[1] >= 0 && ints[1] <= 2;
        const bool decimals = std::all_of(ints + 2, ints + 7, [](int32_t d) {
            return d >= 0 && d <= kSliceDecimalsMax;
        });
        refused = refused || !rangeMode || !decimals;
    }
    if (refused) {
        std::fclose(file);
        RefuseLevelList(path, 1);
        return 2;
    }
    count = ints[0];
    bool damaged = false;
    const bool tooMany = count > kSliceLevelCapacity;
    count = std::clamp(count, 0, kSliceLevelCapacity);
    // Grown by the rows present, never by the count the header claims.
    std::vector<SliceLevel> rows;
    while (static_cast<int32_t>(rows.size()) < count) {
        if (!ReadTextLine(file, line)) {
            damaged = true;
            break;
        }
        const std::vector<std::string> f = SplitCommas(line);
        // The file cut inside its last row: the fields read must be followed by a comma or
        // the line end, or their last number may have lost digits.
        if (!LineEnded(file) && f.size() <= (allFields ? 9u : 2u)) {
            damaged = true;
            break;
        }
        SliceLevel r{};
        if (!ParseNumberField(f[0], &r.elevation)) {
            damaged = true;
            break;
        }
        if (!AttributeField(f, 1, &r.attribute)) {
            damaged = true;
            break;
        }
        bool showable = ShowableValue(r.elevation);
        if (allFields) {
            double* rest[] = {&r.area,   &r.averageArea,       &r.depth,           &r.volume,
                              &r.remainingVolume, &r.effectiveCapacity, &r.cumulativeVolume};
            // An empty area is one not computed, as the table writes it.
            if (f.size() > 2 && TrimBlanks(f[2]).empty()) r.area = kNoArea;
            for (size_t i = 0; i < 7 && i + 2 < f.size(); ++i)
                if (!TrimBlanks(f[i + 2]).empty() && !ParseNumberField(f[i + 2], rest[i])) showable = false;
            for (double* v : rest) showable = showable && (ShowableValue(*v) || (v == &r.area && std::isnan(*v)));
        }
        if (!showable) {
            std::fclose(file);
            RefuseLevelList(path, static_cast<int32_t>(rows.size()) + 2);
            return 2;
        }
        rows.push_back(r);
    }
    std::fclose(file);

    ClearSliceLevels();
    g_sliceRangeMode = ints[1];
    g_sliceAreaDecimals = ints[2];
    g_sliceAverageDecimals = ints[3];
    g_sliceVolumeDecimals = ints[4];
    g_sliceElevationDecimals = ints[5];
    g_sliceDepthDecimals = ints[6];
    g_sliceReferenceLevel = levels[0];
    g_sliceStartLevel = levels[1];
    g_sliceEndLevel = levels[2];
    g_sliceLevels.insert(g_sliceLevels.end(), rows.begin(), rows.end());
    g_sliceLevelCount = static_cast<int32_t>(rows.size());
    MatchSliceRangeRows();
    if (tooMany) LimitReached();
    else if (damaged)
        ShowMessage("標高リストファイルの途中が読めません。読めた行までを読み込みました。", "",
                    msg::kOk | msg::kIconWarning);
    return 0;
}

int32_t FindSliceLevelRow(double& level) {
    // The nearest row, measured from the level as it was: rows a millimetre apart lie a hair
    // under 0.001 from each other in doubles, and a level moved on with each match would
    // run on to the next of them.
    int32_t found = 0;
    double nearest = 0.001;
    for (int32_t i = 1; i <= g_sliceLevelCount; ++i) {
        const double off = std::fabs(g_sliceLevels[i].elevation - level);
        if (off < 0.001 && off <= nearest) found = i, nearest = off;
    }
    if (found != 0) level = g_sliceLevels[found].elevation;
    return found;
}

void MatchSliceRangeRows() {
    g_sliceStartRow = FindSliceLevelRow(g_sliceStartLevel);
    g_sliceEndRow = FindSliceLevelRow(g_sliceEndLevel);
    g_sliceReferenceRow = FindSliceLevelRow(g_sliceReferenceLevel);
    if (g_sliceStartRow == 0) {
        g_sliceStartRow = 1;
        g_sliceStartLevel = g_sliceLevels.size() > 1 ? g_sliceLevels[1].elevation : 0.0;
    }
    const double last = g_sliceLevels[g_sliceLevelCount].elevation;
    if (g_sliceEndRow == 0) g_sliceEndRow = g_sliceLevelCount, g_sliceEndLevel = last;
    if (g_sliceReferenceRow == 0) g_sliceReferenceRow = g_sliceLevelCount, g_sliceReferenceLevel = last;
}

int32_t WriteSliceContourFile(const std::string& path) {
    if (g_sliceStore.Empty()) return 1;
    std::string bytes;
    SliceLine* line = FirstSliceLine();
    for (int32_t k = 1; k <= g_sliceLineCount && line; ++k, line = NextSliceLine(line)) {
        PutLeI32(bytes, line->count);
        PutLeI32(bytes, line->kind);
        PutLeI32(bytes, line->valid);
        PutLeF64(bytes, line->elevation);
        PutLeF64(bytes, line->area);
        const SliceVertex* v = SliceLineVertices(line);
        for (int32_t i = 0; i < line->count; ++i) {
            PutLeF64(bytes, v[i].x);
            PutLeF64(bytes, v[i].y);
        }
    }
    return WriteFileBytes(path, bytes) ? 0 : 1;
}

int32_t WriteSliceLinesAsContours(bool allLines) {
    if (g_sliceStore.Empty()) return 1;
    // Both files must open before either is emptied.
    for (const std::string* path : {&g_contourLinesPath, &g_contourIndexPath}) {
        std::FILE* probe = path->empty() ? nullptr : std::fopen(path->c_str(), "ab");
        if (!probe) return 1;
        std::fclose(probe);
    }
    // The header's lowest and highest level: the table may be sorted downward or not at all,
    // and a lowest level above the highest leaves the next calculation without a level.
    g_contourMinZ = g_sliceLevels[g_sliceLevelCount > 0 ? 1 : 0].elevation;
    g_contourMaxZ = g_contourMinZ;
    for (int32_t i = 2; i <= g_sliceLevelCount; ++i) {
        g_contourMinZ = std::min(g_contourMinZ, g_sliceLevels[i].elevation);
        g_contourMaxZ = std::max(g_contourMaxZ, g_sliceLevels[i].elevation);
    }
    ContourFileWriter out;
    if (!out.Open(true)) return 1;
    std::vector<double> xs, ys;
    SliceLine* line = FirstSliceLine();
    for (int32_t k = 1; k <= g_sliceLineCount && line; ++k, line = NextSliceLine(line)) {
        if (!allLines && (line->valid != 1 || line->kind == 2)) continue;
        if (line->count < 1) continue;
        const SliceVertex* v = SliceLineVertices(line);
        xs.resize(line->count), ys.resize(line->count);
        for (int32_t i = 0; i < line->count; ++i) xs[i] = v[i].x, ys[i] = v[i].y;
        // An attribute typed beyond the 16 bits of a code keeps its sign, not the low bits
        // (-32768 would come out as -32768, INT32_MIN would overflow).
        const int64_t code = std::clamp<int64_t>(-static_cast<int64_t>(line->attribute), INT16_MIN, INT16_MAX);
        out.WriteLine(static_cast<int16_t>(code), line->elevation, xs.data(), ys.data(), line->count);
    }
    return out.Close() ? 0 : 1;
}

namespace {
int32_t g_sliceConversionsWritten = 0;
}  // namespace

int32_t SliceConversionsWritten() { return g_sliceConversionsWritten; }

void OnSliceToContour() {
    // The lines of a run under way are only those of the levels it has reached.
    if (TableInUse()) return;
    const bool all = ShowMessage(kSliceConvertQuestion, "", msg::kYesNo | msg::kIconQuestion) ==
                     msg::kIdYes;
    if (WriteSliceLinesAsContours(all) != 0) {
        ShowMessage("ファイル作成できません。", "", msg::kOk | msg::kIconError);
        return;
    }
    ++g_sliceConversionsWritten;
    g_showDrawingContours = -1;
    g_drawingContoursLoaded = -1;
    g_overlaysDrawn = 0;
    g_dataChanged = -1;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

// ---- area calculation ----

void SetSliceAreaCalculation(SliceAreaCalculation calculation) {
    g_areaCalculation = calculation ? std::move(calculation) : SliceAreaCalculation(TraceTableLevels);
}
bool SliceAreaCalculationAvailable() { return static_cast<bool>(g_areaCalculation); }
void SetSliceMethodQuestion(SliceMethodQuestion question) { g_methodQuestion = std::move(question); }

double ScanSlicePointRange() {
    bool any = false;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
    for (int32_t i = 1; i <= g_pointCount && g_points[i].hidden != kEndMarker; ++i) {
        const RandomPoint& p = g_points[i];
        if (p.invalid != 0 || p.outside != 0) continue;
        if (!any) xMin = xMax = p.x, yMin = yMax = p.y, zMin = zMax = p.z, any = true;
        zMin = std::min(zMin, p.z), zMax = std::max(zMax, p.z);
        xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
    }
    g_pointZMin = zMin;
    g_pointZMax = zMax;
    return std::hypot(xMax - xMin, yMax - yMin);
}

void ProposeSliceSmoothness() {
    if (g_sliceSmoothness == 0) g_sliceSmoothness = 0.002 * ScanSlicePointRange();
}

bool OnCalcSliceAreas(double minimumArea, int32_t dropSmall) {
    // The window may have been open before the points were turned.
    if (RefusedWhileTurned()) return false;
    if (g_sliceLevelCount < 1) {
        ShowMessage(kSliceNoLevels, "", msg::kOk | msg::kIconInformation);
        return false;
    }
    if (IsProgressWindowOpen() || !g_areaCalculation) return false;
    ProposeSliceSmoothness();
    if (g_methodQuestion && !g_methodQuestion()) return false;
    g_areaCalculation(minimumArea, dropSmall);
    g_showSliceContours = -1;
    g_sliceContoursLoaded = -1;
    g_overlaysDrawn = 0;
    g_dataChanged = -1;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
    return true;
}
