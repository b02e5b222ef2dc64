/*
 * Handles the background image commands: choosing and reading an image file and placing the view
 * on it, saving the image with optional merging of 1-bit slots, and showing or hiding it.
 * SelectBackgroundImageFile reads the pixels, then the position files, then either checks the
 * placement against loaded data or centres the view on the image. OnBackgroundImageSelect runs the
 * file dialog and hands the chosen path to it.
 */
#include "image/image_command.h"

#include <cmath>

#include "dxf/dxf_store.h"
#include "image/image_readers.h"
#include "image/image_writers.h"
#include "image/image_slot.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "shell/work_folder.h"
#include "view/display_flags.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

namespace {

constexpr const char* kImageFilter =
    "画像ファイル(BMP,TIFF,JPEG,PNG)|*.BMP;*.TIF;*.TIFF;*.JPG;*.JPEG;*.PNG|BMPファイル(*.BMP) |*.BMP|"
    "TIFFファイル(*.TIF)|*.TIF;*.TIFF|JPEGファイル(*.JPG)|*.JPG;*.JPEG|PNGファイル(*.PNG)|*.PNG|すべてのファイル|*.*||";

// The view keeps north in its X fields and east in its Y fields; ShowAllKeepSettings then applies
// the new extents.
void CentreViewOn(double east, double north, double extent) {
    g_viewCenterX = g_extentCenterX = north;
    g_viewCenterY = g_extentCenterY = east;
    g_extentSize = extent;
    ShowAllKeepSettings();
}

}  // namespace

BackgroundImageSelectResult SelectBackgroundImageFile(const std::string& path, const ZoneDialogRunner& runZoneDialog) {
    const ImageFileKind kind = ImageFileKindOf(path);
    if (kind == kImageNone) return BackgroundImageSelectResult::Cancelled;
    // Flags are reset before reading so the reader sets them for the new file; an image with no
    // position file keeps positionKnown at 0.
    g_bgImage.blendMode = 0;
    g_bgImage.positionKnown = 0;
    g_bgImage.isMono = 0;
    g_bgImage.isIndexed8 = 0;
    g_bgImage.keepIndexed = 1;
    if (!ReadImageFile(path, kind, true)) {
        ShowMessage(ImageReadFailureMessage(), "", msg::kOk | msg::kIconWarning);
        return BackgroundImageSelectResult::Failed;
    }
    RebuildImagePalette();
    // -1 turns the background image on.
    g_showBackgroundImage = -1;

    // Data means any survey point or DXF element; with data the view stays where it is.
    const bool data = g_pointCount > 0 || g_dxfElementCount > 0;
    // The call with 0 only asks whether position files exist; the call with 1 reads them, may run
    // the zone dialog, and reports a damaged file and its line.
    if (ReadImagePositionFiles(0) != 0) {
        PositionFileState state;
        int32_t damagedLine = 0;
        ReadImagePositionFiles(1, runZoneDialog, &state, &damagedLine);
        if (state == PositionFileState::Damaged)
            ShowMessage(DamagedPlacementText(state, damagedLine), "", msg::kOk | msg::kIconWarning);
        else if (state == PositionFileState::DamagedWorldFile)
            ShowMessage(DamagedPlacementText(state, damagedLine) + "\n位置情報を無視します", "",
                        msg::kOk | msg::kIconWarning);
    }
    if (g_bgImage.positionKnown != 0) {
        if (data) {
            CheckImagePosition();
        } else {
            const auto& c = g_bgImage.corners;
            // Centres on the mean of the four corners with an extent equal to the UL to LL
            // distance, the image's west edge: corners at (0, 200) and (0, 0) give 200.
            CentreViewOn((c[0][0] + c[1][0] + c[2][0] + c[3][0]) / 4, (c[0][1] + c[1][1] + c[2][1] + c[3][1]) / 4,
                         std::hypot(c[0][0] - c[2][0], c[0][1] - c[2][1]));
        }
    }
    if (g_tinEdgeCount < 2) g_birdsEyeOn = 0;
    g_redrawMask = -1;
    // Without data or a position the view falls back to scale 1, centred at (0, 0) with extent
    // 500.
    if (!data && g_bgImage.positionKnown == 0) {
        g_viewScale = 1.0;
        CentreViewOn(0, 0, 500);
    }
    return BackgroundImageSelectResult::Loaded;
}

BackgroundImageSelectResult OnBackgroundImageSelect(const ZoneDialogRunner& runZoneDialog) {
    // With an image already open the caller is sent to the image list; otherwise all slots are
    // freed before the dialog, so a cancel still leaves them empty.
    if (!g_bgImageHandle.Empty()) return BackgroundImageSelectResult::OpenImageList;
    FreeImageSlots();
    FileDialogRequest request;
    request.title = "背景画像ファイルの選択";
    request.filter = kImageFilter;
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return BackgroundImageSelectResult::Cancelled;
    return SelectBackgroundImageFile(path, runZoneDialog);
}

bool OnBackgroundImageSave(const std::string& documentTitle) {
    if (g_bgImageHandle.Empty() || !g_bgImage.loaded) return false;
    // The main image is stored into slot 0 first so the composition check sees its current state;
    // merging is asked only when slot 0 and some other slot qualify.
    SaveMainImageSlot();
    bool others = false;
    for (int32_t k = 1; k < IMAGE_SLOT_COUNT; ++k) others = others || SlotQualifiesForComposition(k);
    bool compose = false;
    if (SlotQualifiesForComposition(0) && others)
        compose = ShowMessage("モノクロ画像を合成しますか", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
    FileDialogRequest request;
    request.save = true;
    request.title = "背景画像の保存";
    request.filter = "TIFFファイル(*.TIF)|*.TIF;*.TIFF;*.BMP|ビットマップファイル(*.BMP) |*.BMP|すべてのファイル|*.*||";
    request.defaultExtension = "TIF";
    request.folder = g_workFolder;
    request.fileName = documentTitle + ".TIF";
    const std::string path = RunFileDialog(request);
    if (path.empty()) return false;
    return SaveBackgroundImage(path, compose);
}

bool OnBackgroundImageShow() {
    if (!g_bgImage.loaded || g_bgImageHandle.Empty()) return false;
    // Toggles between 0 (hidden) and -1 (shown).
    g_showBackgroundImage = g_showBackgroundImage ? 0 : -1;
    // The main image's own mode follows, so the image list tells the same.
    g_bgImage.blendMode = g_showBackgroundImage ? BLEND_OVERWRITE : BLEND_HIDDEN;
    g_redrawMask = -1;
    return true;
}
