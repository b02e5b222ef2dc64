/*
 * Writes the loaded contour lines as a fixed-column SUNMAP text file and keeps the output dialog's
 * choices (scale, line types and layers for main and index contours, path) in globals. The dialog
 * reads and edits the numeric choices by control id through SunmapNumber. RunSunmapOutput checks
 * that contours are loaded, confirms overwriting, shows progress, calls WriteSunmapFile and turns
 * its result into a message. The file holds an extents record (code 10) and a scale record (code
 * 14), then one record per vertex: code 1 starts a line and code 2 continues it.
 */
#include "exchange/sunmap_out.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "contour/contour_files.h"
#include "model/file_report.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/replacing_file.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_text.h"
#include "shell/work_folder.h"

// These defaults are repeated in ResetSunmapChoices, so the two places must be kept in step.
int32_t g_sunmapScale = 1;
int32_t g_sunmapMainLineType = 1;
int32_t g_sunmapIndexLineType = 2;
int32_t g_sunmapMainLayer = 1;
int32_t g_sunmapIndexLayer = 2;
std::string g_sunmapOutPath;
int32_t g_sunmapOutBusy = 0;

void ResetSunmapChoices() {
    g_sunmapScale = 1;
    g_sunmapMainLineType = 1;
    g_sunmapIndexLineType = 2;
    g_sunmapMainLayer = 1;
    g_sunmapIndexLayer = 2;
    g_sunmapOutPath.clear();
    g_sunmapOutBusy = 0;
}

// A level counts as an index contour when LiesOnMultiple judges it to lie on
// g_indexContourInterval; index contours take their own layer and line type.
bool IsIndexContourLevel(double level) {
    return LiesOnMultiple(level, g_indexContourInterval);
}

namespace {

// The bounds start inverted at plus and minus infinity, so the first Add sets both min and max.
// For example, Add(3, 5) gives minX = maxX = 3. Empty() stays true until something is added.
struct Extents {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    void Add(double x, double y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    bool Empty() const { return !(minX <= maxX); }
};

// Walks the contour lines of two places or more: f(level, firstVertex, x, y) per vertex.
// False when the line file is damaged (the lines before it walked); `lines` counts them.
template <typename F>
bool ForEachVertex(ContourLineReader& reader, int32_t* lines, F f) {
    // The reader fills level, xs and ys on each Next call, and the vectors are reused from line to
    // line.
    double level = 0;
    std::vector<double> xs, ys;
    for (;;) {
        const ContourLineRead got = reader.Next(level, xs, ys);
        if (got == ContourLineRead::kEnd) return true;
        if (got == ContourLineRead::kDamaged) return false;
        // One place alone would start a line that never goes on.
        if (xs.size() < 2) continue;
        for (size_t v = 0; v < xs.size(); ++v) f(level, v == 0, xs[v], ys[v]);
        ++*lines;
    }
}

// Layers and line types have four columns each: a wider one would move every field after
// it, and a reader of the columns would take other values.
bool FitsFourColumns(int32_t value) { return value >= -999 && value <= 9999; }

}  // namespace

// Results are 0, kSunmapValueTooWide, kSunmapNotCreated, kSunmapWriteFailed or
// kSunmapContoursDamaged. *contoursWritten is zeroed first so that early returns report no lines.
int32_t WriteSunmapFile(const std::filesystem::path& path, int32_t scale, int32_t mainLineType,
                        int32_t indexLineType, int32_t mainLayer, int32_t indexLayer, int32_t* contoursWritten) {
    if (contoursWritten) *contoursWritten = 0;
    for (int32_t v : {mainLineType, indexLineType, mainLayer, indexLayer})
        if (!FitsFourColumns(v)) return kSunmapValueTooWide;
    // The contour file first, so that a missing one leaves no empty output behind.
    ContourLineReader lines;
    if (!lines.Open(g_contourLinesPath)) return kSunmapNotCreated;
    int32_t written = 0;
    Extents ext;
    // Points are numbered from 1 to g_pointCount.
    for (int32_t i = 1; i <= g_pointCount; ++i) ext.Add(g_points[i].x, g_points[i].y);
    // With no points, the extents come from a first pass over the contour vertices. The reader is
    // then rewound and the count reset, so that the writing pass counts the lines again.
    if (ext.Empty()) {
        ForEachVertex(lines, &written, [&](double, bool, double x, double y) { ext.Add(x, y); });
        lines.Rewind();
        written = 0;
    }
    // With neither points nor vertices, the header gets an all-zero box instead of infinities.
    if (ext.Empty()) ext = Extents{0, 0, 0, 0};
    ReplacingFile file(path);
    if (!file.IsOpen()) return kSunmapNotCreated;
    TextFileWriter& out = file.Writer();
    // The values touch: one wider than its 13 columns (1e9 and more with three decimals)
    // would move every field after it, so it gives up decimals instead.
    const auto line = [&out](int32_t code, int32_t layer, int32_t lineType, std::initializer_list<double> values) {
        std::string text;
        // The fields are code (4 columns), layer (4), a fixed 0 (6) and line type (4), followed by
        // 13-column values.
        AppendFormat(text, "%4d%4d%6d%4d", code, layer, 0, lineType);
        for (double v : values) AppendFixedField(text, v, 13, 3);
        out.WriteLine(text);
    };
    // Each pair is written Y before X, here and in the vertex records.
    line(10, 0, 0, {ext.minY, ext.minX, ext.maxY, ext.maxX});
    line(14, 0, 0, {static_cast<double>(scale), static_cast<double>(scale)});
    // When the file turns out damaged, the records written before that point are kept, and the
    // file is still committed with kSunmapContoursDamaged.
    const bool whole = ForEachVertex(lines, &written, [&](double level, bool first, double x, double y) {
        const bool index = IsIndexContourLevel(level);
        line(first ? 1 : 2, index ? indexLayer : mainLayer, index ? indexLineType : mainLineType, {y, x, level});
    });
    if (contoursWritten) *contoursWritten = written;
    // A reader failure returns before Commit, so the output is never committed.
    if (lines.Failed()) return kSunmapWriteFailed;
    const ReplacingFile::Result result = file.Commit();
    if (result == ReplacingFile::kReplaceFailed) return kSunmapNotCreated;
    if (result != ReplacingFile::kReplaced) return kSunmapWriteFailed;
    return whole ? 0 : kSunmapContoursDamaged;
}

// The default output name is the current data path with its extension replaced by .DAT.
void OpenSunmapOut() {
    std::filesystem::path p = g_currentDataPath;
    p.replace_extension(".DAT");
    g_sunmapOutPath = p.string();
}

namespace {
// Maps each numeric edit id to its global. The path id and unknown ids give null.
int32_t* SunmapNumber(int id) {
    switch (id) {
        case kSunmapEditMainLineType: return &g_sunmapMainLineType;
        case kSunmapEditIndexLineType: return &g_sunmapIndexLineType;
        case kSunmapEditMainLayer: return &g_sunmapMainLayer;
        case kSunmapEditIndexLayer: return &g_sunmapIndexLayer;
        case kSunmapEditScale: return &g_sunmapScale;
        default: return nullptr;
    }
}
}  // namespace

std::string SunmapOutEditText(int id) {
    if (id == kSunmapEditPath) return g_sunmapOutPath;
    const int32_t* value = SunmapNumber(id);
    if (!value) return {};
    char text[16];
    // The value is right-aligned in five columns, so 1 becomes four spaces and "1".
    std::snprintf(text, sizeof text, "%5d", *value);
    return text;
}

// Empty text leaves the value unchanged and is accepted. False is returned only when
// ReadTypedInteger rejects the text; name labels the field for that call.
bool SunmapOutEdited(int id, const std::string& text) {
    if (text.empty()) return true;
    if (id == kSunmapEditPath) {
        g_sunmapOutPath = text;
        return true;
    }
    int32_t* value = SunmapNumber(id);
    if (!value) return true;
    const char* name = id == kSunmapEditMainLineType    ? "主曲線ライン"
                       : id == kSunmapEditIndexLineType ? "計曲線ライン"
                       : id == kSunmapEditMainLayer     ? "主曲線レイヤ"
                       : id == kSunmapEditIndexLayer    ? "計曲線レイヤ"
                                                        : "縮尺";
    int32_t n = 0;
    if (!ReadTypedInteger(text, name, &n)) return false;
    // A scale of zero or below is dropped without a word, keeping the previous scale. Layers and
    // line types are range-checked only when writing.
    if (id == kSunmapEditScale && n <= 0) return true;
    *value = n;
    return true;
}

// Returns false when the dialog is cancelled, leaving the path unchanged.
bool BrowseSunmapOutPath() {
    FileDialogRequest request;
    request.save = true;
    request.title = "ＳＵＮＭＡＰファイル名設定";
    request.filter = "ＳＵＮＭＡＰファイル (*.DAT)|*.DAT| すべてのファイル|*.*|";
    request.defaultExtension = "DAT";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return false;
    g_lastFolder = FolderOfPath(path);
    g_sunmapOutPath = path;
    return true;
}

bool RunSunmapOutput() {
    // Returns false when an output is already running or a progress window is open, and also when
    // overwriting is declined.
    if (g_sunmapOutBusy || IsProgressWindowOpen()) return false;
    if (!g_drawingContoursLoaded) {
        ShowMessage("出力するデータがありません。", "", msg::kOk | msg::kIconInformation);
        return true;
    }
    std::error_code ec;
    // With an error_code, a failed existence check counts as "no such file" and does not throw.
    if (std::filesystem::exists(g_sunmapOutPath, ec) &&
        ShowMessage("同一名のファイルがありますが\n上書きしてよろしいですか", "上書き確認",
                    msg::kYesNo | msg::kIconInformation) != msg::kIdYes)
        return false;
    OpenProgressWindow(progress::kSunmapOutput, "ＳＵＮＭＡＰファイル出力中");
    // The busy flag stays set until the result has been reported, so a repeated command during the
    // write is refused.
    g_sunmapOutBusy = -1;
    int32_t linesWritten = 0;
    const int32_t result = WriteSunmapFile(g_sunmapOutPath, g_sunmapScale, g_sunmapMainLineType, g_sunmapIndexLineType,
                                           g_sunmapMainLayer, g_sunmapIndexLayer, &linesWritten);
    if (result == kSunmapWriteFailed)
        ReportWriteFailed(g_sunmapOutPath);
    else if (result == kSunmapContoursDamaged)
        ShowMessage(DamagedContourFileText(linesWritten), "", msg::kOk | msg::kIconWarning);
    else if (result == kSunmapValueTooWide)
        ShowMessage("レイヤ・ラインの値は -999 から 9999 までです。ファイルの桁数に収まらないため出力できません。", "",
                    msg::kOk | msg::kIconError);
    else if (result != 0)
        ShowMessage("ファイルが作成できませんでした。", "ファイル作成失敗", msg::kOk | msg::kIconError);
    g_sunmapOutBusy = 0;
    CloseProgressWindow();
    return true;
}
