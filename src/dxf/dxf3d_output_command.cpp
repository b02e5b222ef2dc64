/*
 * Does the work of the 3D DXF output dialog without its window. When the dialog opens, it sets the
 * output path, clears the choices the loaded data cannot supply, and reads the layer and colour
 * file once per run. On output, it passes the global options to Write3dDxf under the progress
 * window and tells the user about each failure or omission. It then reports in the status bar and
 * saves the option file. While one output runs, g_dxf3dBusy and the open progress window make a
 * second call return at once.
 */
#include "dxf/dxf3d_output_command.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "contour/contour_files.h"
#include "dxf/dxf3d_output.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "shell/status_text.h"

void InitDxf3dOutputDialog() {
    // Keeps the data file's folder and name with the extension .DXF, so "C:/w/SITE.DAT" gives
    // "C:/w/SITE.DXF"; without a data file the previous path stays.
    if (!g_currentDataPath.empty())
        g_dxf3dOutputPath = std::filesystem::path(g_currentDataPath).replace_extension(".DXF").string();
    if (g_drawingContoursLoaded == 0) g_dxf3dContours = 0;
    if (g_tinPresent == 0) g_dxf3dTin = 0;
    // The flag is set whether or not the read worked, so a missing or unreadable file is tried
    // only once per run.
    if (!g_dxpFileRead) {
        ReadDxpFile();
        g_dxpFileRead = 1;
    }
    if (g_outline.Count() < 1) g_dxf3dOutline = 0;
}

std::string Dxf3dNumberText(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%5d", value);
    return text;
}

bool Dxf3dNumberFromText(const std::string& text, const std::string& fieldName, int32_t* value) {
    return ReadTypedInteger(text, fieldName, value);
}

namespace {
// What a complete file left out, in the user's words.
std::string PartialText(const Dxf3dReport& r) {
    // Gives one line per omission, and an empty text when the report holds none of these three.
    std::string text;
    if (r.contourFileMissing) text += MissingContourFileText() + "\n";
    if (r.contourFileCorrupt) text += DamagedContourFileText(r.contoursWritten) + "\n";
    if (r.entitiesRefused > 0)
        text += "座標値が数値でない " + std::to_string(r.entitiesRefused) + " 個の要素は出力していません。\n";
    return text;
}
}  // namespace

bool OnDxfOutput(bool contoursChecked, bool tinChecked, bool outlineChecked) {
    // Returning false keeps the dialog open and changes no option.
    if (g_dxf3dBusy || IsProgressWindowOpen()) return false;
    // A box counts only where its data exist; the globals keep the result for the next opening.
    g_dxf3dContours = contoursChecked && g_drawingContoursLoaded ? 1 : 0;
    g_dxf3dTin = tinChecked && g_tinPresent ? 1 : 0;
    g_dxf3dOutline = outlineChecked && g_outline.Count() > 1 ? 1 : 0;
    if (!g_dxf3dContours && !g_dxf3dTin && !g_dxf3dOutline) {
        ShowMessage("出力するデータがありません。", "", msg::kOk | msg::kIconInformation);
        return true;
    }
    // The error_code form of exists does not throw; a path it cannot inspect counts as absent, so
    // no replacement question is asked.
    std::error_code ec;
    if (!g_dxf3dOutputPath.empty() && std::filesystem::exists(g_dxf3dOutputPath, ec) &&
        ShowMessage("同一名のファイルがありますが\n上書きしてよろしいですか", "上書き確認",
                    msg::kYesNo | msg::kIconInformation) == msg::kIdNo)
        return false;
    OpenProgressWindow(progress::kDxfOutput, "ＤＸＦファイル出力中");
    g_dxf3dBusy = -1;
    const int32_t result =
        Write3dDxf(g_dxf3dOutputPath, g_dxf3dContours, g_dxf3dTin, g_dxf3dContourKind, g_dxf3dTinKind,
                   g_dxf3dDrawingCoords, g_dxf3dMainContourLayer, g_dxf3dMainContourColour, g_dxf3dIndexContourLayer,
                   g_dxf3dIndexContourColour, g_dxf3dExistingLayer, g_dxf3dExistingColour, g_dxf3dPlanLayer,
                   g_dxf3dPlanColour, g_dxf3dSlopeLayer, g_dxf3dSlopeColour, g_dxf3dWaterLayer, g_dxf3dWaterColour,
                   g_dxf3dBuildingLayer, g_dxf3dBuildingColour, g_dxf3d2d, g_dxf3dOutline, g_dxf3dOutlineLayer,
                   g_dxf3dOutlineColour, g_dxf3dLayerPerElevation, g_dxf3dElevationUnitMm);
    // Any result other than these three, including k3dDxfPartial, left a complete file on disk.
    const bool written = result != k3dDxfNothing && result != k3dDxfWriteFailed && result != k3dDxfBadColour;
    if (result == k3dDxfNothing || result == k3dDxfWriteFailed)
        ShowMessage("ファイルが作成できませんでした。", "ファイル作成失敗", msg::kOk | msg::kIconError);
    else if (result == k3dDxfBadColour)
        ShowMessage(kDxfColourRangeText, "", msg::kOk | msg::kIconError);
    else if (result == k3dDxfPartial)
        ShowMessage(PartialText(g_dxf3dReport), "", msg::kOk | msg::kIconWarning);
    // This note can follow the partial warning, so both messages may appear.
    if (written && g_dxf3dReport.contoursAsPolyline)
        ShowMessage("外周と同じファイルに出力するため、等高線は LWPOLYLINE ではなく POLYLINE で出力しました。", "",
                    msg::kOk | msg::kIconInformation);
    // The dialog closes either way: the status bar says what came of it.
    SetStatusText(written ? "ＤＸＦファイルを出力しました: " + g_dxf3dOutputPath : std::string());
    g_dxf3dBusy = 0;
    // Saved after every attempt, even a failed one, so edited layer and colour numbers carry over
    // to the next run.
    if (WriteDxpFile() == 0)
        ShowMessage("レイヤ・色番号の設定ファイル " + DxpFilePath() + " を保存できませんでした。\n変更した番号は次回に引き継がれません。",
                    "", msg::kOk | msg::kIconWarning);
    // Closed last, so that while the messages above are shown the progress-window check at entry
    // refuses a second output.
    CloseProgressWindow();
    return true;
}
