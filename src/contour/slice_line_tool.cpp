/*
 * Handles the slice-contour tool in the view. It picks the stored slice line nearest a click and
 * lets a dialog edit its kind, validity, area and elevation. It selects the lines a dragged ground
 * segment crosses and sets their validity together. It also draws every line in a colour chosen by
 * its kind and state, and lists elevation, vertex count, signed area and kind as rows or as text
 * for the clipboard. Dialogs are reached through SliceLineDialogHooks, whose entries may be empty,
 * so each is checked before it is called.
 */
#include "contour/slice_line_tool.h"

#include <cstdio>

#include "contour/slice_lines.h"
#include "model/geometry.h"
#include "model/terrain_data.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "view/back_buffer.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_painter.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace {
constexpr int64_t kPickLimit = 2000;  // squared pixels, about 44 pixels

// The tool acts only on a plain press: a click or drag made with Shift, Control or Alt held is
// ignored.
bool ToolKeysHeld(int32_t flags) {
    return (flags & (kMouseFlagShift | kMouseFlagControl)) != 0 || IsKeyDown(key::kAlt);
}

// A mask of -1 sets every bit, so all layers are drawn again, which shows or clears the highlight
// and the selection.
void Redraw() {
    g_redrawMask = -1;
    FullRepaintView();
}

const char* KindText(int32_t kind) {
    switch (kind) {
        case 0:
            return " 地表面";
        case 1:
            return " 貯水面";
        default:
            return " 判定不能";
    }
}

// The area as the list shows it, with three decimals: water lines below zero, but a ring
// whose area rounds to nothing "0.000", not "-0.000".
double SignedArea(const SliceLine& line) {
    return UnsignedWhenZero(line.kind == 1 ? -line.area : line.area, 3);
}
// A level a hair below zero shows as "0.000" too.
double ShownElevation(const SliceLine& line) { return UnsignedWhenZero(line.elevation, 3); }
}  // namespace

SliceLineDialogs& SliceLineDialogHooks() {
    static SliceLineDialogs hooks;
    return hooks;
}

// Returns the 1-based index of the line owning the vertex nearest (column, row), or 0 when no
// vertex lies strictly closer than `limit` squared pixels. Vertices marked off screen, or landing
// on or outside the buffer's edge, are skipped. With the centre at (400, 300), a vertex offset
// (10, 20) lands at column 410, row 280. Because the test is strict, an equally near vertex of a
// later line never replaces an earlier one.
int32_t FindNearestSliceLine(int32_t column, int32_t row, int64_t limit) {
    if (!g_projectionValid) ProjectAllData(0);
    int64_t best = limit;
    int32_t found = 0;
    ForEachSliceLine([&](int32_t i, SliceLine& line) {
        const SliceVertex* v = SliceLineVertices(&line);
        for (int32_t k = 0; k < line.count; ++k) {
            if (v[k].offScreen != 0) continue;
            const int64_t c = int64_t{g_viewportCenterX} + v[k].screenX;
            const int64_t r = int64_t{g_viewportCenterY} - v[k].screenY;
            if (!(c > 0 && c < g_bufferMaxX && r > 0 && r < g_bufferMaxY)) continue;
            // The products are taken in 64 bits so that far offsets cannot overflow the square.
            const int64_t d2 = (c - column) * (c - column) + (r - row) * (r - row);
            if (d2 < best) {
                best = d2;
                found = i;
            }
        }
    });
    return found;
}

void OnClickSliceLineInfo(int32_t flags, int32_t column, int32_t row) {
    if (ToolKeysHeld(flags)) return;
    const int32_t i = FindNearestSliceLine(column, row, kPickLimit);
    // 0 means that no line has a visible vertex within about 44 pixels.
    if (i == 0) return;
    g_highlightedSliceLine = i;
    Redraw();
    SliceLine* line = GetSliceLine(i);
    if (!line) return;
    ContourAreaInfoValues v{line->kind, line->valid, line->count, line->elevation, line->area};
    if (SliceLineDialogHooks().runAreaInfo) SliceLineDialogHooks().runAreaInfo(v);
    // The dialog may have passed messages on: look the line up again.
    line = GetSliceLine(i);
    if (line) {
        // Only a change of kind, validity or area marks the data as changed; the elevation is
        // written back without setting the flag.
        if (line->kind != v.kind || line->valid != v.valid || line->area != v.area)
            g_dataChanged = -1;
        line->kind = v.kind;
        line->valid = v.valid;
        line->area = v.area;
        line->elevation = v.elevation;
        // The count says where the vertices end: it is shown, never taken back.
    }
    g_highlightedSliceLine = 0;
    Redraw();
}

// Clears every line's mark, then marks each line that has a segment meeting the ground segment,
// and returns how many lines were marked. A crossing counts only when IntersectSegments returns 0
// and sets `cls` to 0; `cls` starts at 1 so that a result which leaves it as it was selects
// nothing.
int32_t SelectSliceLinesCrossing(double x0, double y0, double x1, double y1, int32_t* validSum) {
    int32_t selected = 0;
    *validSum = 0;
    constexpr double kTolerance = 0.00001;
    ForEachSliceLine([&](int32_t, SliceLine& line) {
        line.selected = 0;
        const SliceVertex* v = SliceLineVertices(&line);
        for (int32_t k = 0; k + 1 < line.count; ++k) {
            double x, y;
            int cls = 1;
            if (IntersectSegments(v[k].x, v[k].y, v[k + 1].x, v[k + 1].y, x0, y0, x1, y1, 0,
                                  kTolerance, kTolerance, &x, &y, &cls) == 0 &&
                cls == 0) {
                line.selected = 1;
                break;
            }
        }
        if (line.selected) {
            ++selected;
            *validSum += line.valid;
        }
    });
    return selected;
}

void OnDragSliceLinesValid(int32_t flags, int32_t pressColumn, int32_t pressRow, int32_t column,
                           int32_t row) {
    if (ToolKeysHeld(flags)) return;
    double x0, y0, x1, y1;
    ClientToGround(pressColumn, pressRow, x0, y0);
    ClientToGround(column, row, x1, y1);
    int32_t validSum = 0;
    if (SelectSliceLinesCrossing(x0, y0, x1, y1, &validSum) == 0) {
        ShowMessage("線分が検索できませんでした。", "", msg::kOk | msg::kIconInformation);
        return;
    }
    Redraw();
    // The dialog offers valid only when none of the marked lines is valid; for example, flags 1,
    // 0, 0 give a sum of 1, so it offers invalid.
    int32_t valid = validSum == 0 ? 1 : 0;
    const auto& run = SliceLineDialogHooks().runQuantityValid;
    // Lines change only when the hook exists and returns 1; in every case the marks are cleared
    // afterwards.
    if (run && run(valid) == 1) {
        ForEachSliceLine([&](int32_t, SliceLine& line) {
            if (line.selected) line.valid = valid ? 1 : 0;
        });
        g_dataChanged = -1;
    }
    ForEachSliceLine([](int32_t, SliceLine& line) { line.selected = 0; });
    Redraw();
}

void DrawSliceContours() {
    if (g_sliceStore.Empty()) return;
    ForEachSliceLine([](int32_t i, SliceLine& line) {
        int entry = line.kind == 2 ? 21 : line.kind == 1 ? 51 : 50;
        if (line.valid == 0) entry = 21;
        if (i == g_highlightedSliceLine || line.selected != 0) entry = 22;
        g_lineColor = g_colorTable[entry];
        const SliceVertex* v = SliceLineVertices(&line);
        for (int32_t k = 0; k + 1 < line.count; ++k) {
            int32_t c0 = v[k].screenX, r0 = v[k].screenY, c1 = v[k + 1].screenX,
                    r1 = v[k + 1].screenY;
            // In plan a piece with an end beyond the offsets' range (at the largest zoom 54 m
            // long) is drawn where it crosses the window.
            if ((v[k].offScreen != 0 || v[k + 1].offScreen != 0) &&
                (g_birdsEyeOn ||
                 !FarPlanSegmentOffsets(v[k].x, v[k].y, v[k + 1].x, v[k + 1].y, c0, r0, c1, r1)))
                continue;
            g_lineX0 = g_viewportCenterX + c0;
            g_lineY0 = g_viewportCenterY + r0;
            g_lineX1 = g_viewportCenterX + c1;
            g_lineY1 = g_viewportCenterY + r1;
            DrawLine();
        }
    });
}

void InstallSliceContourLayer() { g_painterLayers.sliceContours = DrawSliceContours; }

// One row per line: its index, elevation, vertex count, signed area and kind, each in a fixed
// width.
std::vector<std::vector<std::string>> SliceAreaListRows() {
    std::vector<std::vector<std::string>> rows;
    ForEachSliceLine([&](int32_t i, SliceLine& line) {
        rows.push_back({FormatString("%4d ", i), FormatString(" %8.3f", ShownElevation(line)),
                        FormatString(" %3d", line.count), FormatString(" %12.3f", SignedArea(line)),
                        KindText(line.kind)});
    });
    return rows;
}

std::string SliceAreaListText() {
    // Unlike the rows, the text has no index column; it uses tabs and CRLF line ends and is
    // converted to CP932.
    std::string text = "      標高\t点数\t面積\t属性\r\n";
    ForEachSliceLine([&](int32_t, SliceLine& line) {
        text += FormatString(" %8.3f\t %3d\t %12.3f\t", ShownElevation(line), line.count, SignedArea(line));
        text += KindText(line.kind);
        text += "\r\n";
    });
    return Utf8ToCp932(text);
}

bool CopySliceAreaList() {
    // When the clipboard cannot be set, the user is told and false is returned.
    if (SetClipboardText(SliceAreaListText())) return true;
    ShowMessage("クリップボードは他のアプリケーションで使用中です", "コピーできません", msg::kOk);
    return false;
}
