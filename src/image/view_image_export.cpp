/*
 * Renders the current view again into a back buffer resized to a chosen pixel size, writes it as
 * BMP, JPEG, PNG or TIFF according to the file extension, and then puts the view back as it was. A
 * dialog runner fills ImageSaveValues; the runner is either a callback set from outside or, when
 * none is set, a plain file dialog. OnSaveViewImage clamps the chosen sizes and passes them to
 * SaveViewImageAs. SaveViewImageAs rescales the view, paints it, picks a writer, writes or removes
 * the placement files, and restores the scale and the buffer on every path. Every writer reads
 * pixel rows through WindowRow, which mirrors window rows about the viewport's centre row into the
 * bottom-up back buffer.
 */
#include "image/view_image_export.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "analysis/flow_tool.h"
#include "image/image_writers.h"
#include "model/backup_file.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/work_folder.h"
#include "view/back_buffer.h"
#include "view/raster_primitives.h"
#include "view/view_painter.h"
#include "view/text_flag_file.h"
#include "view/text_flags.h"
#include "view/view_state.h"

// OnSaveViewImage loads these two values into the dialog and stores back whatever the dialog
// returns, so each dialog opens with the previous choices.
int32_t g_jpegQuality = 90;
int32_t g_viewImageFilterIndex = 1;

namespace {
// While this is empty, RunImageSaveDialog falls back to RunHeadless.
ImageSaveDialogRunner g_runner;

// An empty path counts as a cancel; the sizes and quality in values stay exactly as given.
bool RunHeadless(ImageSaveValues& values) {
    FileDialogRequest request;
    request.save = true;
    request.title = values.title;
    request.filter = values.filter;
    request.defaultExtension = values.defaultExtension;
    request.folder = values.folder;
    values.path = RunFileDialog(request);
    return !values.path.empty();
}

// Buffer row (bottom-up) shown in window row y of the viewport: the centre row stays put.
const uint32_t* WindowRow(int32_t y) {
    // Example: with g_viewportCenterY = 300, window row 0 maps to buffer row 600 and window row
    // 300 to buffer row 300.
    const int32_t row = 2 * g_viewportCenterY - y;
    const BitmapInfoHeader* header = BackBufferHeader();
    // A null result marks a row outside the buffer; FitsBuffer relies on this to refuse sizes that
    // do not fit.
    if (!header || !g_backBufferPixels || row < 0 || row >= header->biHeight) return nullptr;
    return g_backBufferPixels + size_t(row) * size_t(header->biWidth);
}

bool FitsBuffer(int32_t width, int32_t height) {
    const BitmapInfoHeader* header = BackBufferHeader();
    // Checking the first and last rows is enough, because every row in between maps to a buffer
    // row between those two.
    return header && width > 0 && height > 0 && width <= header->biWidth && WindowRow(0) && WindowRow(height - 1);
}

// The read-only attribute is the owner's write bit (root could write regardless).
bool ReadOnlyFile(const std::string& path) {
    struct stat info {};
    // If stat fails, for example because the file does not exist yet, the file counts as writable.
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

std::string UpperExtension(const std::string& path) {
    // Example: "map.Jpeg" gives "JPEG", and a path without an extension gives "".
    std::string e = std::filesystem::path(path).extension().string();
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    for (char& c : e) c = char(std::toupper(static_cast<unsigned char>(c)));
    return e;
}
}  // namespace

std::vector<int32_t> ImageSaveSizeList(int32_t maximum) {
    // Example: a maximum of 1000 gives 256, 512, 1000; a maximum of 200 gives only 200; a maximum
    // of 512 gives 256, 512.
    maximum = std::min(maximum, 4096);
    std::vector<int32_t> sizes;
    for (int32_t s = 256; s < maximum; s *= 2) sizes.push_back(s);
    sizes.push_back(maximum);
    return sizes;
}

bool ImageSaveSizeFromText(const std::string& text, const std::string& fieldName, int32_t maximum, int32_t* size) {
    int32_t v = 0;
    // On a failed read *size is left unchanged. The upper bound max(64, maximum) keeps clamp's low
    // bound at or below its high one, so with a maximum of 40 any typed value becomes 64.
    if (!ReadTypedInteger(text, fieldName, &v)) return false;
    *size = std::clamp(v, 64, std::max(64, maximum));
    return true;
}

std::string ImageSaveQualityLabel(int32_t quality) { return FormatString("品質： %2d", quality); }

void SetImageSaveDialogRunner(ImageSaveDialogRunner runner) { g_runner = std::move(runner); }

bool RunImageSaveDialog(ImageSaveValues& values) {
    // Caps the maxima so that no runner can offer a size above 4096.
    values.maxWidth = std::min(values.maxWidth, 4096);
    values.maxHeight = std::min(values.maxHeight, 4096);
    return g_runner ? g_runner(values) : RunHeadless(values);
}

int32_t SaveBackBufferBmp(const std::string& path, int32_t width, int32_t height) {
    if (!FitsBuffer(width, height)) {
        ShowMessage("Failed in WriteFile!!", "Error", msg::kOk);
        return 0;
    }
    if (ReadOnlyFile(path)) {
        ShowMessage("Read Only File!", "Error", msg::kOk);
        return 0;
    }
    // existed must be read before the probe, because opening in append mode creates an empty file
    // when none exists, while leaving any existing content intact.
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    {
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe) {
            ShowMessage("Failed in OpenFile!", "Error", msg::kOk);
            return 0;
        }
    }
    // Row r receives window row height-1-r, so the rows are handed over bottom row first, which is
    // the order a BMP stores them in.
    if (!WriteBmp24File(path, width, height, [height](int32_t r) { return WindowRow(height - 1 - r); })) {
        // The file that was there stays; only the empty one the check made goes.
        if (!existed) std::filesystem::remove(path, ec);
        ShowMessage("Failed in WriteFile!!", "Error", msg::kOk);
        return 0;
    }
    return 1;
}

int32_t SaveBackBufferJpeg(const std::string& path, int32_t width, int32_t height, int32_t quality) {
    if (!FitsBuffer(width, height)) return 0;
    // The quality is held to 1..100, and the rows are passed top-down in window order.
    return WriteJpegFile(path, width, height, std::clamp(quality, 1, 100), [](int32_t y) { return WindowRow(y); })
               ? 1
               : 0;
}

int32_t SaveBackBufferPng(const std::string& path, int32_t width, int32_t height) {
    if (!FitsBuffer(width, height)) return 0;
    return WritePngFile(path, width, height, [](int32_t y) { return WindowRow(y); }) ? 1 : 0;
}

int32_t SaveBackBufferTiff(const std::string& path, int32_t width, int32_t height) {
    if (!FitsBuffer(width, height)) return 0;
    // Block row r holds window row height-1-r, so the bottom window row comes first; the pixels go
    // out at 32 bits each.
    std::vector<uint32_t> block(size_t(width) * size_t(height));
    for (int32_t r = 0; r < height; ++r) {
        const uint32_t* row = WindowRow(height - 1 - r);
        std::copy(row, row + width, block.begin() + std::ptrdiff_t(r) * width);
    }
    return SaveTiffImage(path, reinterpret_cast<const uint8_t*>(block.data()), width, height, 32, nullptr);
}

// Window row u = S / 2 and column r = P / 2 show the view centre, rows downwards going
// south: the pixel of row i, column j shows X = centre X + (u - i) / s, Y = centre Y +
// (j - r) / s at its centre, and the picture's edges lie half a pixel beyond the outer ones.
PlacementCorners ViewExportCorners(double scale) {
    // Example: at scale 2, v = 0.5 and h = 0.25; with p = 800 and s = 600, u = 300, so top =
    // centre X + 150.25 and bottom = centre X - 149.75.
    const double v = 1.0 / scale, h = v / 2;
    const int32_t p = g_bufferMaxX, s = g_bufferMaxY, r = p / 2, u = s / 2;
    const double top = g_viewCenterX + v * u + h, bottom = g_viewCenterX - v * (s - u) + h;
    const double left = g_viewCenterY - v * r - h, right = g_viewCenterY + v * (p - r) - h;
    return PlacementCorners{{top, left, top, right, bottom, left, bottom, right}};
}

bool IsJpegExportPath(const std::string& path) {
    // Taking only the first three letters lets "JPEG" match as well as "JPG" and "JPE".
    const std::string e = UpperExtension(path).substr(0, 3);
    return e == "JPG" || e == "JPE";
}

bool IsPngExportPath(const std::string& path) { return UpperExtension(path) == "PNG"; }

bool IsTiffExportPath(const std::string& path) {
    const std::string e = UpperExtension(path);
    return e == "TIF" || e == "TIFF";
}

bool SaveViewImageAs(const std::string& path, int32_t width, int32_t height, int32_t quality) {
    // These sizes are clamped again here because callers can reach this function without going
    // through the dialog.
    width = std::clamp(width, 64, 4096);
    height = std::clamp(height, 64, 4096);
    const int32_t rememberedX = g_bufferMaxX, rememberedY = g_bufferMaxY;
    const double rememberedScale = g_viewScale;
    // Scaling by the ratio of the longest sides keeps the same ground extent. Example: an 800x600
    // buffer at scale 2 exported at 1600x1200 gets scale 4. If the longest side is 0, the scale is
    // left unchanged.
    const int32_t longest = std::max(rememberedX, rememberedY), chosen = std::max(width, height);
    if (longest > 0) SetViewScale(chosen * g_viewScale / longest);
    // A mask of -1 makes the next paint redraw everything.
    g_redrawMask = -1;
    AllocateBackBuffer(width, height);
    SetViewport(0, 0, width, height - 1);
    bool written = false;
    // A name other programs take for a TIFF gets one: a BMP under it is refused by them.
    const bool jpeg = IsJpegExportPath(path), png = IsPngExportPath(path), tiff = IsTiffExportPath(path);
    if (LockBackBuffer()) {
        g_rasterStatus = 0;
        const int32_t shown = PaintView(nullptr);
        // A nonzero g_rasterStatus after painting is reported as a memory error, and nothing is
        // written.
        if (shown && g_rasterStatus != 0) {
            ShowMessage("Memory Error!!", "", msg::kOk);
        } else if (shown) {
            // Flow paths are drawn over the painted view so that they appear in the saved image.
            DrawFlowPaths();
            if (jpeg || png || tiff) {
                // A new file takes the old one's place by a rename, which a read-only file
                // does not stop: it is refused as the BMP's is.
                if (ReadOnlyFile(path)) {
                    ShowMessage("Read Only File!", "Error", msg::kOk);
                } else {
                    written = (jpeg  ? SaveBackBufferJpeg(path, width, height, quality)
                               : png ? SaveBackBufferPng(path, width, height)
                                     : SaveBackBufferTiff(path, width, height)) != 0;
                    if (!written) ShowMessage("Failed in WriteFile!!", "Error", msg::kOk);
                }
            } else {
                written = SaveBackBufferBmp(path, width, height) != 0;
            }
        }
    } else {
        ShowMessage("Memory Error!!", "", msg::kOk);
    }
    const PlacementCorners corners = ViewExportCorners(g_viewScale);
    UnlockBackBuffer();
    if (written) {
        std::string failedPath;
        // JPEG images and bird's-eye images get no placement files, and any existing ones are
        // removed. A placement-file failure is reported only when it names a path.
        if (jpeg || g_birdsEyeOn)
            RemoveImagePositionFiles(path);
        else if (!WriteImagePositionFiles(path, corners, width, height, &failedPath) && !failedPath.empty())
            ShowPlacementFileNotWritten(failedPath);
    }
    // This restore runs on every path, including failures, and the buffer is reallocated with one
    // added to each remembered maximum.
    g_viewScale = rememberedScale;
    AllocateBackBuffer(rememberedX + 1, rememberedY + 1);
    g_redrawMask = -1;
    InvalidateAndUpdateView();
    return written;
}

bool OnSaveViewImage() {
    ImageSaveValues values;
    values.title = "画像ファイルの保存";
    // TIFF does not appear in this filter; a name ending in .tif chosen under "all files" is still
    // written as TIFF.
    values.filter =
        "BMPファイル (*.BMP)|*.BMP|JPEGファイル (*.JPEG)|*.JPG;*.JPEG|PNGファイル (*.PNG)|*.PNG|"
        "すべてのファイル (*.*)|*.*|";
    values.defaultExtension = "BMP";
    values.folder = g_workFolder;
    // The dialog starts from the current buffer's size, capped at 4096.
    values.saveWidth = std::min(g_bufferMaxX, 4096);
    values.saveHeight = std::min(g_bufferMaxY, 4096);
    values.maxWidth = values.maxHeight = 4096;
    values.quality = g_jpegQuality;
    values.filterIndex = g_viewImageFilterIndex;
    if (!RunImageSaveDialog(values)) return false;
    // The folder is remembered even when the start-up data set is saved instead of an image.
    g_lastFolder = std::filesystem::path(values.path).parent_path().string();
    g_jpegQuality = values.quality;
    g_viewImageFilterIndex = values.filterIndex;
    // This branch always returns false, because no image is written.
    if (values.path.find("NOSTREL_DATA1") != std::string::npos) {
        // The program's start-up data set instead of an image.
        const std::filesystem::path folder = std::filesystem::path(values.path).parent_path();
        // A new document looks the set up regardless of case, the exact name first: an older
        // set there under another case is the file to replace, or it would still be read.
        auto setFile = [&folder](const char* lookedUp, const char* written) {
            const std::filesystem::path found = FindFileNoCase(folder / lookedUp);
            return found.empty() ? folder / written : found;
        };
        // A nonzero return from WriteBackupFile is handled as a failure.
        if (WriteBackupFile(setFile(kStartUpSnapshotName, "data1.VEW")) != 0) {
            ShowMessage("data1.VEW を保存できません", "Error", msg::kOk);
            return false;
        }
        if (g_textFlagCount > 0) {
            WriteTextFlagFile(setFile(kStartUpTextFlagsName, "data1.TFG"));  // tells a failed write
        } else {
            // The flags of the set before would stand on this one, under any case.
            for (std::filesystem::path old = FindFileNoCase(folder / kStartUpTextFlagsName); !old.empty();
                 old = FindFileNoCase(folder / kStartUpTextFlagsName)) {
                std::error_code ec;
                if (!std::filesystem::remove(old, ec)) break;
            }
        }
        return false;
    }
    // The maxima were already capped at 4096 by RunImageSaveDialog, so both sizes end up within
    // 64..4096.
    const int32_t width = std::clamp(values.saveWidth, 64, values.maxWidth);
    const int32_t height = std::clamp(values.saveHeight, 64, values.maxHeight);
    return SaveViewImageAs(values.path, width, height, values.quality);
}
