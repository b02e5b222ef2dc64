/*
 * Handles the frame commands of the background DXF layer: choosing and reading a drawing, showing
 * or hiding it, and saving the vector layer. It also binds these to their command numbers. Each
 * handler that changes what is shown sets g_redrawMask to -1 and calls InvalidateAndUpdateView, so
 * the whole view is drawn again.
 */
#include "dxf/dxf_commands.h"

#include <string>

#include "dxf/dxf_drape.h"
#include "dxf/dxf_info.h"
#include "dxf/dxf_reader.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "dxf/dxf_writer.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/command_routing.h"
#include "shell/work_folder.h"
#include "view/display_flags.h"
#include "model/document_services.h"
#include "view/view_state.h"
#include "view/view_transform.h"

bool OnBackgroundDxfSelect() {
    FileDialogRequest request;
    request.filter = "ＤＸＦデータ|*.DXF|";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return false;
    g_lastFolder = FolderOfPath(path);
    // Taken before the read, which changes g_dxfElementCount. With Control held and data already
    // loaded, the extents, tilt and view history stay as they were.
    const bool dataBefore = g_pointCount > 0 || g_dxfElementCount > 0;
    if (ReadBackgroundDxf(path) != kDxfReadDone) return false;
    // Runs only after a successful read.
    ApplyDxiFile();
    if (!(IsKeyDown(key::kControl) && dataBefore)) {
        g_overviewExtent = 0;
        ComputeDataExtents(0);
        g_birdsEyeTilt = -0.2;
        ClearViewHistory();
    }
    g_redrawMask = -1;
    InvalidateAndUpdateView();
    return true;
}

void OnBackgroundDxfShow(bool shift) {
    if (g_dxfElementCount < 1) return;
    if (g_showBackgroundDxf != 0) {
        // Toggles between 0 and -1.
        if (shift)
            g_hideDoubleByteText = g_hideDoubleByteText == 0 ? -1 : 0;
        else
            g_showBackgroundDxf = 0;
    } else {
        g_showBackgroundDxf = -1;
        // Asked on every showing, so the answer applies only until the layer is hidden again.
        g_showHiddenDxfLayers =
            ShowMessage("非表示レイヤーのデータも表示しますか？", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
    }
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

bool SaveVectorLayerDxf(const std::string& path) {
    const int32_t r = WriteDxfElements(path, g_dxfSave3d);
    // kDxfWriteSkipped still means a written file. It clears the modified flag, then tells the
    // count of skipped elements with the path.
    if (r != kDxfWriteDone && r != kDxfWriteSkipped) {
        ShowMessage("ファイル書き込みに失敗しました。", "", msg::kOk | msg::kIconError);
        return false;
    }
    g_dxfModified = 0;
    if (r == kDxfWriteSkipped)
        ShowMessage(FormatString("座標が数値でない要素 %d 個は保存しませんでした。\n%s", g_dxfElementsSkipped, path.c_str()),
                    "", msg::kOk | msg::kIconWarning);
    return true;
}

void RegisterDxfCommands(FrameCommandTarget& commands) {
    // The handlers ignore the commands' return values.
    commands.SetHandler(32872, [] { OnBackgroundDxfSelect(); });
    commands.SetHandler(32873, [] { OnBackgroundDxfShow(IsKeyDown(key::kShift)); });
    commands.SetHandler(32875, [] { OnDxfCoordinateInfo(); });
    commands.SetHandler(32959, [] { OnDrapeDxfOnTin(); });
}
