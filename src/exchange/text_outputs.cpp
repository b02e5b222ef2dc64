/*
 * Writes text exports of the TIN triangles and of the mesh nodes through a ReplacingFile, whose
 * commit result Finish turns into the codes of text_outputs.h. The writers return codes and show
 * nothing, except the mesh text writer, which first asks for the form and the missing-node choice.
 * ReportTextOutputResult turns a code into a message. The two command handlers chain the save
 * dialog, any axis choice, the writer and the report, and remember the chosen folder in
 * g_lastFolder.
 */
#include "exchange/text_outputs.h"

#include <string>

#include "model/file_report.h"
#include "model/terrain_data.h"
#include "model/zone_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "route/route_text.h"
#include "shell/work_folder.h"
#include "volume/mesh_data.h"
#include "volume/mesh_text.h"
#include "volume/tin_report.h"

namespace {
// Only kReplaced counts as success; kReplaceFailed means the file never replaced the old one and
// is told as not created; any other commit result is a write failure.
int32_t Finish(ReplacingFile& file) {
    const ReplacingFile::Result result = file.Commit();
    if (result == ReplacingFile::kReplaceFailed) return kTextOutNotCreated;
    return result == ReplacingFile::kReplaced ? 0 : kTextOutWriteFailed;
}

// Nodes are indexed from 1: row r, column c sits at (r - 1) * columns + c, so the last index is
// rows * columns and the store must hold one more. For example, 3 columns by 2 rows use indices 1
// to 6 and need a size of at least 7.
bool MeshNodesReady() {
    return g_meshElevationsDone && g_meshColumns >= 1 && g_meshRows >= 1 &&
           g_meshNodes.Size() > int64_t{g_meshColumns} * g_meshRows;
}
}  // namespace

int32_t WriteTinCoordinateText(const std::filesystem::path& path, int32_t axisChoice) {
    if (!g_tinPresent || g_tinEdgeCount <= 0) return kTextOutNothing;
    ReplacingFile file(path);
    if (!file.IsOpen()) return kTextOutNotCreated;
    TextFileWriter& out = file.Writer();
    const bool yFirst = axisChoice == kTinTextYFirst;
    auto first = [yFirst](const RandomPoint& p) { return yFirst ? p.y : p.x; };
    auto second = [yFirst](const RandomPoint& p) { return yFirst ? p.x : p.y; };
    std::string line;
    const bool marked = ForEachTinTriangle(0, [&](const RandomPoint& a, const RandomPoint& b, const RandomPoint& c) {
        line.clear();
        // Sixteen columns a value, a blank before each: one too wide for three decimals gives
        // up decimals rather than run into the value before it or push the others along.
        for (double v : {first(a), second(a), a.z, first(b), second(b), b.z, first(c), second(c), c.z}) {
            line += ' ';
            AppendFixedField(line, UnsignedWhenZero(v, 3), 15, 3);
        }
        out.WriteLine(line);
    });
    // A false return from the triangle walk means no file is committed, and the result is
    // kTextOutNoMemory.
    if (!marked) return kTextOutNoMemory;
    return Finish(file);
}

int32_t WriteMeshElevationNodes(const std::filesystem::path& path, int32_t form, bool withMissing) {
    if (!MeshNodesReady()) return kTextOutNothing;
    ReplacingFile file(path);
    if (!file.IsOpen()) return kTextOutNotCreated;
    TextFileWriter& out = file.Writer();
    const MeshNode* nodes = g_meshNodes.Data();
    int32_t written = 0;
    // The writer's failure is checked once per row, so a failed write stops the output at the next
    // row.
    for (int32_t r = 1; r <= g_meshRows && !out.Failed(); ++r)
        for (int32_t c = 1; c <= g_meshColumns; ++c) {
            const MeshNode& n = nodes[(r - 1) * g_meshColumns + c];
            if (!withMissing && n.valid == 0) continue;
            // A height a hair below zero prints "0.000", not "-0.000".
            const double y = UnsignedWhenZero(n.y, 3), x = UnsignedWhenZero(n.x, 3), z = UnsignedWhenZero(n.z, 3);
            if (form == kMeshTextComma)
                out.PrintLine("%.3f,%.3f,%.3f", y, x, z);
            else
                out.PrintLine("%d  %.3f  %.3f  %.3f", ++written, y, x, z);
        }
    return Finish(file);
}

int32_t WriteMeshElevationText(const std::filesystem::path& path) {
    // Checked before either question, so with no computed elevations the user is asked nothing.
    if (!MeshNodesReady()) return kTextOutNothing;
    const int32_t form = AskMeshTextFormat();
    const bool withMissing =
        ShowMessage("欠損点も出力しますか", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
    return WriteMeshElevationNodes(path, form, withMissing);
}

void ReportTextOutputResult(int32_t result, const std::filesystem::path& path) {
    switch (result) {
        case kTextOutNothing:
            ShowMessage("出力するデータがありません。", "", msg::kOk | msg::kIconInformation);
            break;
        case kTextOutNotCreated:
            ReportCannotCreate(path);
            break;
        case kTextOutWriteFailed:
            ReportWriteFailed(path);
            break;
        case kTextOutNoMemory:
            ReportNoMemory();
            break;
        // 0 and any unknown code fall through and are told nothing.
        default:
            break;
    }
}

void OnTinCoordinateTextOutput(int32_t (*runAxisDialog)()) {
    FileDialogRequest request;
    request.save = true;
    request.filter = "テキストファイル (*.TXT)|*.TXT| すべてのファイル|*.*|";
    request.defaultExtension = "TXT";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    // The folder is remembered even when the axis choice that follows is closed without writing.
    g_lastFolder = FolderOfPath(path);
    // The dialog answers kAxisSurvey for "公共座標"; "数学座標" is the order that puts Y first.
    const int32_t axes = runAxisDialog ? runAxisDialog() : kAxisSurvey;
    // Any other answer means the dialog was closed, and nothing is written or told.
    if (axes != kAxisSurvey && axes != kAxisMathematical) return;
    const int32_t choice = axes == kAxisMathematical ? kTinTextYFirst : kTinTextXFirst;
    ReportTextOutputResult(WriteTinCoordinateText(path, choice), path);
}

void OnExportMeshElevationText() {
    FileDialogRequest request;
    request.save = true;
    request.title = "メッシュテキストデータ書き込み";
    request.filter = "すべてのファイル|*.*||";
    request.folder = g_workFolder;
    // Only proposed: the mesh keeps its own file name for the next mesh save.
    request.fileName = std::filesystem::path(g_meshFilePath).filename().string();
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    g_lastFolder = FolderOfPath(path);
    ReportTextOutputResult(WriteMeshElevationText(path), path);
}
