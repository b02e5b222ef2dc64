/*
 * Handles the image list window's brightness edit and wheel steps, inverts two gradient colours,
 * and reads or sets the background swatch colour (either the view's palette entry 10 or a slot's
 * low colour). It also adds an image file as a new slot. The main slot is saved first and reloaded
 * on every cancel or failure, and the previous image palette is restored when a position file
 * gives no placement. An image without placement is centred on the data extent as an upright
 * rectangle.
 */
#include "image/image_list.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "image/image_mapping.h"
#include "image/image_position.h"
#include "image/image_readers.h"
#include "image/image_slot.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "shell/work_folder.h"
#include "view/palette.h"
#include "view/view_state.h"

int32_t ParseImageBrightness(const std::string& text, int32_t current) {
    int64_t value = 0;
    // Out-of-range input gives 100. Text with no number is passed to ReadTypedInteger, which tells
    // the user, and then `current` is returned unchanged.
    switch (ReadIntegerField(text, 0, 100, &value)) {
    case FieldRead::kValue: return static_cast<int32_t>(value);
    case FieldRead::kOutOfRange: return 100;
    case FieldRead::kNoNumber: {
        int32_t unused = 0;
        ReadTypedInteger(text, "明度", &unused);  // tells the user
        break;
    }
    }
    return current;
}

bool ImageBrightnessLeft(const std::string& text) {
    // Valid results lie in 0..100, so passing -1 as `current` makes non-numeric text show up as a
    // negative result.
    const int32_t typed = ParseImageBrightness(text, -1);
    if (typed < 0) return false;
    g_imageBrightness = typed;
    return true;
}

int32_t StepImageBrightness(int32_t current, bool forward) {
    // For example, 7 stepped down gives 2, which is clamped to 5; 98 stepped up gives 103, which
    // is clamped to 100.
    return std::clamp(current + (forward ? 5 : -5), 5, 100);
}

void InvertImageGradient() {
    if (!g_drawBitmapInfo) return;
    for (int i : {80, 240}) {
        RgbQuad& q = g_drawBitmapInfo->colors[i];
        q.blue = uint8_t(255 - q.blue);
        q.green = uint8_t(255 - q.green);
        q.red = uint8_t(255 - q.red);
    }
}

namespace {
// Packs the palette entry as 0x00BBGGRR, the same layout that ApplyBackgroundChooserColor unpacks.
uint32_t QuadToRef(const RgbQuad& q) { return uint32_t(q.red) | uint32_t(q.green) << 8 | uint32_t(q.blue) << 16; }
// Slot 0 holds the main image, so only rows 1 and up can have their low colour chosen here.
bool SlotRow(int32_t row) { return row >= 1 && row < IMAGE_SLOT_COUNT; }
}  // namespace

uint32_t ViewBackgroundColorRef() { return g_drawBitmapInfo ? QuadToRef(g_drawBitmapInfo->colors[10]) : 0xFFFFFF; }

uint32_t BackgroundChooserStartColor(bool shift, int32_t selectedRow) {
    if (shift && SlotRow(selectedRow)) return g_imageSlots[selectedRow].colorLow;
    return ViewBackgroundColorRef();
}

void ApplyBackgroundChooserColor(bool shift, int32_t selectedRow, uint32_t colorRef) {
    if (shift && SlotRow(selectedRow)) {
        g_imageSlots[selectedRow].colorLow = colorRef;
    } else if (g_drawBitmapInfo) {
        RgbQuad& q = g_drawBitmapInfo->colors[10];
        q.red = uint8_t(colorRef);
        q.green = uint8_t(colorRef >> 8);
        q.blue = uint8_t(colorRef >> 16);
    }
    // All bits set, so every layer is redrawn.
    g_redrawMask = -1;
}

AddImageResult AddImageFileToSlots(const std::string& path) {
    // Saved first so that each early return can put the main image back with LoadMainImageSlot.
    SaveMainImageSlot();
    const ImageFileKind kind = ImageFileKindOf(path);
    if (path.empty() || kind == kImageNone) {
        LoadMainImageSlot();
        return AddImageResult::Cancelled;
    }
    // The probe looks beside the active image's path.
    g_bgImagePath = path;
    // A probe call, reading beside g_bgImagePath; a nonzero result means a placement file exists.
    const bool placementFile = ReadImagePositionFiles(0) != 0;
    if (!placementFile &&
        ShowMessage("この画像には位置情報ファイル(MPI)がありません\n読み込みますか？", "",
                    msg::kYesNo | msg::kIconQuestion) == msg::kIdNo) {
        LoadMainImageSlot();
        return AddImageResult::Cancelled;
    }
    // The main image's block stays with slot 0; the new picture gets a block of its own.
    g_bgImageHandle = ImageHandle{};
    // The reader hands its colours to every indexed image: a picture that is not added
    // leaves them as they were.
    uint32_t palette[256];
    // The colours are kept so they can be restored if the placement later turns out to be damaged.
    std::copy(std::begin(g_bgImagePalette), std::end(g_bgImagePalette), palette);
    if (!ReadImageFile(path, kind, true)) {
        LoadMainImageSlot();
        ShowMessage(ImageReadFailureMessage(), "", msg::kOk | msg::kIconWarning);
        return AddImageResult::Failed;
    }
    g_bgImage.positionKnown = 0;
    if (placementFile) {
        PositionFileState state;
        int32_t damagedLine = 0;
        ReadImagePositionFiles(1, {}, &state, &damagedLine);
        // positionKnown was cleared after the read, so zero here means the position files gave no
        // placement.
        if (g_bgImage.positionKnown == 0) {
            FreeImageBlock(g_bgImageHandle);
            std::copy(std::begin(palette), std::end(palette), g_bgImagePalette);
            LoadMainImageSlot();
            ShowMessage(DamagedPlacementText(state, damagedLine), "", msg::kOk | msg::kIconWarning);
            return AddImageResult::Failed;
        }
    } else {
        ImageSlot& im = g_bgImage;
        // The longer side is given 90% of the extent. For extent 1000 and a 400x200 image, r=2, so
        // ew=900 and ns=450; for a 200x400 image, r=0.5, so ew=450 and ns=900.
        const double r = double(im.width) / im.height;
        const double ew = r > 1 ? 0.9 * g_extentSize : 0.9 * g_extentSize * r;
        const double ns = r > 1 ? 0.9 * g_extentSize / r : 0.9 * g_extentSize;
        const double e = g_extentCenterY, n = g_extentCenterX;
        const double corners[4][2] = {{e - ew / 2, n + ns / 2}, {e + ew / 2, n + ns / 2}, {e - ew / 2, n - ns / 2},
                                      {e + ew / 2, n - ns / 2}};
        for (int k = 0; k < 4; ++k) {
            im.corners[k][0] = corners[k][0];
            im.corners[k][1] = corners[k][1];
        }
        // Opposite edges are equal, so SetupImageMapping's length-ratio test finds no perspective
        // and keeps the mapping affine.
        im.edgeLengths[0] = im.edgeLengths[1] = ew;
        im.edgeLengths[2] = im.edgeLengths[3] = ns;
        im.positionKnown = 1;
        SetupImageMapping(im);
    }
    g_bgImage.blendMode = BLEND_OVERWRITE;
    g_bgImage.loaded = 1;
    AddImageToSlots();
    g_redrawMask = -1;
    return AddImageResult::Added;
}

AddImageResult OnAddImageToSlots() {
    // Bird's-eye mode is switched off and the view is redrawn before the dialog opens.
    if (g_birdsEyeOn) {
        g_birdsEyeOn = 0;
        g_redrawMask = -1;
        InvalidateAndUpdateView();
    }
    FileDialogRequest request;
    request.title = "背景画像ファイルの選択";
    request.filter =
        "画像ファイル(BMP,TIFF,JPEG,PNG)|*.BMP;*.TIF;*.TIFF;*.JPG;*.JPEG;*.PNG|BMPファイル(*.BMP) |*.BMP|"
        "TIFFファイル(*.TIF)|*.TIF;*.TIFF|JPEGファイル(*.JPG)|*.JPG;*.JPEG|PNGファイル(*.PNG)|*.PNG|すべてのファイル|*.*||";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return AddImageResult::Cancelled;
    // The folder is remembered as soon as a file is picked, even if adding the file then fails.
    g_lastFolder = std::filesystem::path(path).parent_path().string();
    return AddImageFileToSlots(path);
}
