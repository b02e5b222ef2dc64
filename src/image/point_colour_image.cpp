/*
 * Builds a square background image from coloured points. RenderPointColorsToImage measures the
 * extent of the colour-named points and frees the old main image only once the new pixel block and
 * work buffers are allocated. It then plots each eligible point as one marked pixel, runs FillPass
 * the requested number of times and installs the block with its ground corners. FillPass either
 * grows marked pixels into unmarked neighbours or blends colours using per-pixel weights held in a
 * float array parallel to the pixels. The dialog handlers sit on top: OnPointColourCreate guards
 * against re-entry, supplies default stop and status hooks and reports the outcome, and
 * OnPointColourSaveImage writes the result.
 */
#include "image/point_colour_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "image/image_slot.h"
#include "image/image_writers.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/status_text.h"
#include "shell/work_folder.h"
#include "view/palette.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "view/view_helpers.h"

namespace {

// One pass reads only the values from before it: rows below, at and above the current one
// are copied into buffers with a border cell at each end that repeats the edge pixel.
struct RowCopy {
    // The caller sizes this to width + 2, so index k = c + 1 is column c and indices 0 and w + 1
    // are the border cells.
    std::vector<uint32_t> colour;
    std::vector<float> weight;
    void Take(const uint32_t* pixels, const float* weights, int32_t w) {
        std::memcpy(colour.data() + 1, pixels, sizeof(uint32_t) * w);
        std::memcpy(weight.data() + 1, weights, sizeof(float) * w);
        colour[0] = colour[1];
        weight[0] = weight[1];
        colour[w + 1] = colour[w];
        weight[w + 1] = weight[w];
    }
};

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Far above the rounding of the blend's float sums, far below anything a level can show.
constexpr float kLevelSlack = 1e-3f;

// Updates the image in place row by row. The three buffers rotate so that each row is copied once
// per pass, before it is overwritten, and `below` always holds the previous row's values from
// before this pass.
void FillPass(uint32_t* pixels, float* weights, int32_t w, int32_t h, bool simple, RowCopy rows[3]) {
    RowCopy* below = &rows[0];
    RowCopy* cur = &rows[1];
    RowCopy* above = &rows[2];
    // Row 0 has no row below, so its own copy serves as its south neighbour; the last row likewise
    // reuses itself as its north neighbour.
    cur->Take(pixels, weights, w);
    *below = *cur;
    for (int32_t r = 0; r < h; ++r) {
        if (r + 1 < h)
            above->Take(pixels + static_cast<size_t>(r + 1) * w, weights + static_cast<size_t>(r + 1) * w, w);
        else
            *above = *cur;
        uint32_t* out = pixels + static_cast<size_t>(r) * w;
        float* outW = weights + static_cast<size_t>(r) * w;
        for (int32_t c = 0; c < w; ++c) {
            const int32_t k = c + 1;
            const uint32_t own = cur->colour[k];
            if (simple) {
                // In simple mode a marked pixel stays as it is, and an unmarked one takes the
                // first marked neighbour in the order south, north, west, east. Marked areas
                // therefore grow one pixel per pass, and weights are left untouched.
                if (own & COLOUR_SET_MARK) continue;
                for (uint32_t n : {below->colour[k], above->colour[k], cur->colour[k - 1], cur->colour[k + 1]})
                    if (n & COLOUR_SET_MARK) {
                        out[c] = n;
                        break;
                    }
                continue;
            }
            const float v = cur->weight[k];
            // Nearly full pixels are kept, including every plotted point, since each has weight 1.
            if (v >= 0.99f) continue;
            // Each neighbour contributes 0.35 of its own weight.
            const float nS = below->weight[k] * 0.35f, nN = above->weight[k] * 0.35f;
            const float nW = cur->weight[k - 1] * 0.35f, nE = cur->weight[k + 1] * 0.35f;
            const float s = nS + nN + nW + nE, t = v + s;
            // Pixels with no weighted neighbours, such as the plain background, stay as they are
            // until colour reaches them.
            if (t < 0.01f) continue;
            uint32_t value = 0;
            for (int shift : {0, 8, 16}) {
                const float mix = nS * Channel(below->colour[k], shift) + nN * Channel(above->colour[k], shift) +
                                  nW * Channel(cur->colour[k - 1], shift) + nE * Channel(cur->colour[k + 1], shift);
                const float ownC = static_cast<float>(Channel(own, shift));
                // Up to a total weight of 1 the result is the weighted mean; above that, the pixel
                // keeps its share v and the neighbours' mean fills the rest. Example: an empty
                // pixel with one full neighbour gets s = t = 0.35 and that neighbour's colour,
                // while one with three full neighbours gets s = t = 1.05, their mean, and weight
                // 1.
                const float ch = t <= 1.0f ? (v * ownC + mix) / t : v * ownC + (1.0f - v) * mix / s;
                // The float sums come out a few hundred-thousandths of a level either side of
                // the exact mean: truncated bare, a level is lost now and then, every pass
                // again, and an area of one colour darkens as the passes go on.
                value |= static_cast<uint32_t>(std::clamp(static_cast<int>(ch + kLevelSlack), 0, 255)) << shift;
            }
            // Blended values never carry the COLOUR_SET_MARK bit.
            out[c] = value;
            outW[c] = t <= 1.0f ? t : 1.0f;
        }
        std::swap(below, cur);
        std::swap(cur, above);
    }
}

}  // namespace

int32_t RenderPointColorsToImage(int32_t width, int32_t height, int32_t fillPasses, int32_t simpleFill,
                                 int32_t validOnly, uint32_t backColour, const PointColourImageHooks& hooks) {
    // With validOnly set, points whose invalid field is nonzero are left out of both the extent
    // and the plot.
    auto eligible = [&](const RandomPoint& p) { return !validOnly || p.invalid == 0; };
    bool any = false;
    int32_t hashCount = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // g_points is indexed from 1 to g_pointCount.
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        if (!eligible(p) || !IsColourName(p.name)) continue;
        if (!any) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            any = true;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        ++hashCount;
    }
    // At least two colour-named points are needed, spread over at least 0.001 in both directions.
    // A non-positive size is reported as a memory failure.
    if (hashCount < 2 || maxX - minX < 0.001 || maxY - minY < 0.001) return POINT_COLOUR_IMAGE_NO_POINTS;
    if (width <= 0 || height <= 0) return POINT_COLOUR_IMAGE_NO_MEMORY;
    // Pixel c holds the ground from c to c + 1 pixel widths east of the extent's west edge,
    // as the picture's corners and world file place it; only the east and north edges
    // themselves fall on the last column and row.
    const double pixelE = (maxY - minY) / width, pixelN = (maxX - minX) / height;

    // Everything is had before the old picture goes.
    const size_t area = static_cast<size_t>(width) * height;
    ImageHandle block = AllocImageBlock(static_cast<size_t>(width) * (height + 1) * 4);
    if (block.Empty()) return POINT_COLOUR_IMAGE_NO_MEMORY;
    std::vector<float> weights;
    RowCopy rows[3];
    try {
        weights.assign(area, 0.0f);
        for (RowCopy& row : rows) {
            row.colour.assign(static_cast<size_t>(width) + 2, 0);
            row.weight.assign(static_cast<size_t>(width) + 2, 0.0f);
        }
    } catch (const std::bad_alloc&) {
        FreeImageBlock(block);
        return POINT_COLOUR_IMAGE_NO_MEMORY;
    }
    // Only now, with every allocation made, is the old image released.
    FreeImageBlock(g_bgImageHandle);
    g_bgImage.pixels = nullptr;
    g_bgImage.blendMode = BLEND_HIDDEN;
    g_bgImage.loaded = 0;
    g_bgImage.positionKnown = 0;
    g_bgImagePath.clear();

    uint32_t* pixels = reinterpret_cast<uint32_t*>(block.Lock());
    // The background colour has no mark bit and weight 0, so both fill modes treat it as empty.
    std::fill(pixels, pixels + area, backColour & 0xFFFFFF);

    if (hooks.showStatus) hooks.showStatus("Vertex Ploting...");
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        if (!eligible(p) || !PointColorFromName(p.name)) continue;
        // Points that pass PointColorFromName but not IsColourName may lie outside the measured
        // extent, so they are skipped here.
        if (!(p.y >= minY && p.y <= maxY && p.x >= minX && p.x <= maxX)) continue;
        // Columns run along y and rows along x, with row 0 at minX. A point on the east or north
        // edge would index one past the end, so it is clamped. Example: y from 0 to 409.6 at width
        // 4096 gives 0.1 per pixel, and y = 409.6 maps to 4096, which is clamped to 4095.
        const int32_t c = std::min(static_cast<int32_t>((p.y - minY) / pixelE), width - 1);
        const int32_t r = std::min(static_cast<int32_t>((p.x - minX) / pixelN), height - 1);
        const size_t at = static_cast<size_t>(r) * width + c;
        weights[at] = 1.0f;
        pixels[at] = (g_rasterColor & 0xFFFFFF) | COLOUR_SET_MARK;
    }

    for (int32_t k = 1; k <= fillPasses; ++k) {
        // The poll comes before each pass, so a stop keeps the passes already made and the image
        // is still installed.
        if (hooks.stopRequested && hooks.stopRequested()) break;
        if (hooks.showStatus) {
            char text[64];
            std::snprintf(text, sizeof text, "Filtering... %d / %d", k, fillPasses);
            hooks.showStatus(text);
        }
        FillPass(pixels, weights.data(), width, height, simpleFill == 1, rows);
    }

    ImageSlot& img = g_bgImage;
    img.width = width;
    img.height = height;
    img.stride = 4 * width;
    img.isMono = img.isIndexed8 = img.keepIndexed = 0;
    img.blendMode = BLEND_OVERWRITE;
    img.loaded = 1;
    img.positionKnown = 1;
    // Corners are (y, x) pairs: the two at maxX come first, then the two at minX, each listed west
    // before east.
    const double corners[4][2] = {{minY, maxX}, {maxY, maxX}, {minY, minX}, {maxY, minX}};
    std::memcpy(img.corners, corners, sizeof corners);
    img.edgeLengths[0] = img.edgeLengths[1] = maxY - minY;
    img.edgeLengths[2] = img.edgeLengths[3] = maxX - minX;
    SetActiveImageBlock(block);
    return POINT_COLOUR_IMAGE_DONE;
}

int32_t PointColourImageSize(int32_t sizeIndex) {
    // Any index other than 0 or 2 gives 4096.
    switch (sizeIndex) {
    case 0:
        return 2048;
    case 2:
        return 8192;
    default:
        return 4096;
    }
}

void OpenPointColourDialog(PointColourDialogState& state) {
    if (g_drawBitmapInfo) {
        const RgbQuad& c = g_drawBitmapInfo->colors[10];
        // Palette entry 10 is packed as 0x00RRGGBB.
        state.backColour = static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
    }
    state.saveEnabled = !g_bgImageHandle.Empty();
}

int32_t PointColourFillPasses(const std::string& text, int32_t old) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Empty or blank text, and text that ReadTypedInteger rejects, both keep old, still clamped to
    // 0..512.
    if (i == text.size()) return std::clamp(old, 0, 512);
    int32_t v = 0;
    if (!ReadTypedInteger(text, "サイズ", &v)) return std::clamp(old, 0, 512);
    return std::clamp(v, 0, 512);
}

int32_t OnPointColourCreate(PointColourDialogState& state, const PointColourImageHooks& hooks) {
    // The run passes messages on: its window's 作成 pressed again would free the image it
    // writes into.
    if (IsBusy()) return POINT_COLOUR_IMAGE_BUSY;
    // Held for the whole run, so IsBusy stays true until this handler returns.
    BusyScope busy;
    const int32_t s = PointColourImageSize(state.sizeIndex);
    state.fillPasses = std::clamp(state.fillPasses, 0, 512);
    PointColourImageHooks run = hooks;
    // Without a caller hook, each poll handles one pending message and stops when Escape is down.
    if (!run.stopRequested)
        run.stopRequested = [] {
            PumpOneMessage();
            return IsKeyDown(key::kEscape);
        };
    // A stopped run still gives its picture, with the passes made so far: said as such.
    int32_t passesMade = -1;
    bool stopped = false;
    // Counts polls. passesMade starts at -1, and the poll before pass k raises it to k - 1, the
    // number of passes already done. Example: Escape seen at the fifth poll of 12 gives "Stopped:
    // 4 / 12". With zero passes or too few points no poll happens, and stopped stays false.
    run.stopRequested = [ask = run.stopRequested, &passesMade, &stopped] {
        ++passesMade;
        stopped = ask();
        return stopped;
    };
    if (!run.showStatus) run.showStatus = SetStatusText;
    const int32_t r = RenderPointColorsToImage(s, s, state.fillPasses, state.simpleFill, state.validOnly,
                                               state.backColour, run);
    if (r == POINT_COLOUR_IMAGE_NO_POINTS) {
        ShowMessage("No Colore Pixel");
    } else if (r != POINT_COLOUR_IMAGE_DONE) {
        ShowMessage("Failed Working Memory");
    } else {
        state.saveEnabled = true;
        g_redrawMask = -1;
        state.status = stopped ? FormatString("Stopped: %d / %d", passesMade, state.fillPasses) : "Complete!";
        SetStatusText(state.status);
    }
    // Recomputed from the handle on every outcome, so a failure that kept the old image leaves
    // saving enabled.
    state.saveEnabled = !g_bgImageHandle.Empty();
    return r;
}

bool OnPointColourSaveImage(PointColourDialogState& state) {
    state.status.clear();
    SetStatusText("");
    // There is nothing to save unless the main image block exists and is marked loaded.
    if (g_bgImageHandle.Empty() || !g_bgImage.loaded) return false;
    FileDialogRequest request;
    request.save = true;
    request.title = "背景画像の保存";
    request.filter = "ビットマップファイル(*.BMP)|*.BMP;*.TIF;*.TIFF|TIFFファイル(*.TIF)|*.TIF;*.TIFF|すべてのファイル|*.*|";
    request.defaultExtension = "BMP";
    request.folder = g_workFolder;
    request.fileName = g_documentTitle + ".BMP";
    const std::string path = RunFileDialog(request);
    if (path.empty()) return false;
    const size_t slash = path.find_last_of('/');
    // The chosen folder is remembered as everything before the last '/', or as empty when the path
    // has none.
    g_lastFolder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return SaveBackgroundImage(path, false);
}
