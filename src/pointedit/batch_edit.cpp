/*
 * Holds the batch-edit settings and applies them to the points that a lasso, a rectangle or a
 * polygon marks. Each path first runs the installed dialog, then uses RefuseHeightBeyondColumns to
 * check that no new height leaves the point file's columns. It sets g_dataChanged only when a
 * point's stored values differ afterwards. The dialog's edit handlers parse typed text into the
 * shared settings and return the text to show. Separately, the points that no TIN edge touches can
 * be written to an RND file.
 */
#include "pointedit/batch_edit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/file_report.h"
#include "model/outline_edit.h"
#include "model/pick_reset.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "platform/busy.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "pointedit/area_selection.h"
#include "pointedit/point_array.h"
#include "shell/work_folder.h"
#include "view/projection.h"
#include "view/view_input.h"
#include "view/view_picking.h"
#include "view/view_state.h"

// These switches and values persist between edits until ResetBatchSettings, and ApplyBatchSettings
// reads them for each point.
int32_t g_batchSetElevation = 0;
int32_t g_batchUseHeightDiff = 0;
double g_batchHeightDiff = 0.0;
double g_batchElevationWheelStep = 2.0;
int32_t g_batchSetValid = 0;
int16_t g_batchInvalid = 0;
int32_t g_batchSetName = 0;
int32_t g_batchSetPlot = 0;

namespace {
std::function<int()> g_batchEditDialogRunner;

// A squared pixel distance, that is 5 pixels.
constexpr int32_t kPolygonVertexRadius2 = 25;
constexpr double kSmallestWheelStep = 0.001;

bool IsPointIndex(int32_t i) { return i >= 1 && i <= g_pointCount; }
}  // namespace

void ResetBatchSettings() {
    g_batchSetElevation = g_batchUseHeightDiff = 0;
    g_batchHeightDiff = 0.0;
    g_batchElevationWheelStep = 2.0;
    g_batchSetValid = g_batchSetName = g_batchSetPlot = 0;
    g_batchInvalid = 0;
}

// ---- the dialog ----

void SetBatchEditDialogRunner(std::function<int()> runner) {
    g_batchEditDialogRunner = std::move(runner);
}

// With no runner installed the answer is 0, which every caller treats as a cancel.
int32_t RunBatchEditDialog() { return g_batchEditDialogRunner ? g_batchEditDialogRunner() : 0; }

bool BatchEditValidityKey(bool insert, bool del) {
    if (!insert && !del) return false;
    g_batchSetValid = 1;
    // Insert wins when both keys are given, so the validity becomes valid.
    g_batchInvalid = insert ? 0 : 1;
    return true;
}

// Leaving a field reads its text again: a value finer than the decimals shows its own
// digits, or passing through would round it (a difference of 0.0004 to 0).
std::string BatchEditElevationText() { return FieldTextReadingBack(g_newPointZ, 0, 3, 32); }
std::string BatchEditHeightDiffText() { return FieldTextReadingBack(g_batchHeightDiff, 0, 3, 32); }

std::string BatchEditElevationLeft(const std::string& text, bool* refused) {
    // Leading spaces are skipped only to spot the step prefix; ReadTypedNumber reads the rest.
    size_t start = text.find_first_not_of(' ');
    bool taken = false;
    if (start != std::string::npos && (text[start] == 's' || text[start] == 'S')) {
        double step = 0.0;
        taken = ReadTypedNumber(text.substr(start + 1), "指定標高", &step);
        // A step of 0 would stop the wheel and divide the snapping by zero.
        if (taken) g_batchElevationWheelStep = step > 0.0 ? step : kSmallestWheelStep;
    } else {
        // A text that is no number keeps the elevation before, which 編集 would give every
        // point: told.
        double z = 0.0;
        taken = ReadTypedNumber(text, "指定標高", &z);
        if (taken) g_newPointZ = z;
    }
    if (refused) *refused = !taken;
    return BatchEditElevationText();
}

std::string BatchEditHeightDiffLeft(const std::string& text, bool* refused) {
    double d = 0.0;
    const bool taken = ReadTypedNumber(text, "比高差", &d);
    if (taken) g_batchHeightDiff = d;
    if (refused) *refused = !taken;
    return BatchEditHeightDiffText();
}

std::string BatchEditNameLeft(const std::string& utf8, bool* refused) {
    // A character the point file cannot hold would rename every point with "?" in its place.
    const bool fits = TypedPointNameFits(utf8);
    if (refused) *refused = !fits;
    if (!fits) return Cp932ToUtf8(g_newPointName);
    const std::string cp932 = Utf8ToCp932(utf8);
    g_newPointName = cp932.substr(0, Cp932PrefixLength(cp932, 11));
    return Cp932ToUtf8(g_newPointName);
}

void BatchEditWheel(int32_t delta) {
    double step = g_batchElevationWheelStep;
    // A step that is not positive, NaN included, falls back to the smallest step.
    if (!(step > 0.0)) step = kSmallestWheelStep;
    // Example with step 2: 3.7 up gives 5.7, snapped to 4; 3.7 down gives 1.7, snapped to 0; a
    // step such as 0.5 moves without snapping.
    g_newPointZ += delta > 0 ? step : -step;
    // Plus 0: snapped from below zero to zero it would be a negative zero, shown "-0.000".
    if (step - std::floor(step) < 0.001) g_newPointZ = std::trunc(g_newPointZ / step) * step + 0.0;
}

// ---- applying ----

void ApplyBatchSettings(RandomPoint& p) {
    if (g_batchSetElevation) p.z = g_batchUseHeightDiff ? p.z + g_batchHeightDiff : g_newPointZ;
    // A point carrying POINT_FLAG_OUTLINE_VERTEX is set valid even when the setting says invalid.
    if (g_batchSetValid) p.invalid = (p.flags & POINT_FLAG_OUTLINE_VERTEX) ? 0 : g_batchInvalid;
    if (g_batchSetName) CopyPointName(p.name, g_newPointName);
    if (g_batchSetPlot) p.plotKind = static_cast<int16_t>(g_newPointPlotMode);
}

namespace {
// The settings applied; true when what the point file keeps of the point now reads
// otherwise, which alone is unsaved work (a rename to the name it has is none).
bool ApplyBatchSettingsChanged(RandomPoint& p) {
    const RandomPoint before = p;
    ApplyBatchSettings(p);
    return !(p.z == before.z) || p.invalid != before.invalid || p.plotKind != before.plotKind ||
           std::strncmp(p.name, before.name, sizeof p.name) != 0;
}

// A height the settings would push past the point file's column would refuse every later
// save: the first such point of those `edited` picks (one that fits now) is told and true
// comes back, the edit then applied to none.
bool RefuseHeightBeyondColumns(const std::function<bool(const RandomPoint&)>& edited) {
    if (!g_batchSetElevation) return false;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        if (!edited(p)) continue;
        RandomPoint after = p;
        ApplyBatchSettings(after);
        // A point already beyond the columns does not block the edit, only one this edit pushes
        // out; the first such point ends the scan with a single message.
        if (FitsRndPoint(p.x, p.y, p.z) && !FitsRndPoint(after.x, after.y, after.z)) {
            ShowMessage(FormatString("点 %d の標高がファイルの桁数に収まらなくなるため編集しませんでした。\n"
                                     "Z=%.3f",
                                     i, after.z),
                        "", msg::kOk | msg::kIconWarning);
            return true;
        }
    }
    return false;
}
}  // namespace

void ApplyBatchEdit(int32_t result) {
    constexpr uint8_t kSelection = POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION;
    // A refusal turns the result into a cancel: the selection bits are still cleared below, but no
    // point is edited.
    if (result == 1 && RefuseHeightBeyondColumns([](const RandomPoint& p) { return (p.flags & kSelection) != 0; }))
        result = 0;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        if (!(p.flags & kSelection)) continue;
        p.flags &= static_cast<uint8_t>(~kSelection);
        if (result != 1) continue;
        if (ApplyBatchSettingsChanged(p)) g_dataChanged = -1;
    }
}

void RunBatchEditOnLasso() { ApplyBatchEdit(RunBatchEditDialog()); }

int32_t ApplyBatchEditToSelection() {
    // Cancel, no runner, no points or a refusal return 0 and leave the NEW_SELECTION flags in
    // place.
    if (RunBatchEditDialog() != 1 || g_pointCount <= 0) return 0;
    if (RefuseHeightBeyondColumns([](const RandomPoint& p) { return (p.flags & POINT_FLAG_NEW_SELECTION) != 0; }))
        return 0;
    int32_t changed = 0;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        if (!(p.flags & POINT_FLAG_NEW_SELECTION)) continue;
        p.flags &= static_cast<uint8_t>(~POINT_FLAG_NEW_SELECTION);
        if (ApplyBatchSettingsChanged(p)) g_dataChanged = -1;
        // Counts every flagged point, whether or not its stored values changed.
        ++changed;
    }
    return changed;
}

namespace {
// The polygon's vertex within 5 pixels of the click, the nearest (the later of equally
// near ones); 0 for none.
int32_t PolygonVertexAt(int32_t x, int32_t y) {
    // Only the first kIndexListMaxVertices entries of the 1-based pick list are tested, each
    // placed on screen first; 64-bit squares avoid overflow for far-off pixels.
    const int32_t n = std::min(g_pickList.Count(), kIndexListMaxVertices);
    int32_t found = 0;
    int64_t best = 0;
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t p = g_pickList[k];
        if (!IsPointIndex(p)) continue;
        PlacePoint(p);
        const int64_t dx = int64_t{PointClientColumn(g_points[p])} - x;
        const int64_t dy = int64_t{PointClientRow(g_points[p])} - y;
        const int64_t d = dx * dx + dy * dy;
        if (d <= kPolygonVertexRadius2 && (found == 0 || d <= best)) {
            found = p;
            best = d;
        }
    }
    return found;
}

void EditInsidePolygon() {
    if (!g_pickList.Close()) return;
    OrientPolygonClockwise(g_pickList);
    // After the marking, the points to edit are those with hidden 0; the refusal check and the
    // edit loop use the same test, so they see the same set.
    MarkPointsInPolygonRaster(g_pickList, 1);
    if (RefuseHeightBeyondColumns([](const RandomPoint& p) { return p.hidden == 0; })) return;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        if (p.hidden != 0) continue;
        if (ApplyBatchSettingsChanged(p)) g_dataChanged = -1;
    }
}
}  // namespace

int32_t PickSelectionPolygonPoint(int32_t flags, int32_t x, int32_t y) {
    if (flags & (kMouseFlagShift | kMouseFlagControl)) return 0;
    if (IsBusy() || IsKeyDown(key::kAlt)) return 0;
    if (!g_projectionValid) ProjectAllData(0);
    // A polygon vertex near the click is preferred over any other point there, so closing or
    // undoing hits the vertex.
    int32_t p = PolygonVertexAt(x, y);
    if (p == 0) p = FindPointAtCursor(x, y, kPickRadius2);
    if (!IsPointIndex(p)) return 0;

    if (g_points[p].flags & POINT_FLAG_PICKED) {
        const int32_t n = g_pickList.Count();
        // Clicking the first vertex of 3 or more closes the polygon; the pick list is cleared
        // whether or not the dialog was accepted.
        if (n > 2 && p == g_pickList[1]) {
            if (RunBatchEditDialog() == 1) EditInsidePolygon();
            ClearPickList();
            g_pickedPoint = g_pickedPoint3 = 0;
            g_redrawMask = -1;
        } else if (n > 0 && p == g_pickList[n]) {
            UndoLastPick();
            const int32_t left = g_pickList.Count();
            g_pickedPoint3 = left > 0 ? g_pickList[left] : 0;
            if (left == 0) g_pickedPoint = 0;
        }
    } else {
        if (!g_pickList.Append(p)) return 0;
        if (g_pickList.Count() == 1) g_pickedPoint = p;
        WritePoints()[p].flags |= POINT_FLAG_PICKED;
        g_pickedPoint3 = p;
    }
    g_redrawMask = 1;
    return p;
}

// ---- the points outside the TIN ----

bool WriteUnusedPointsRnd(const std::string& path) {
    RestoreSurveyFrame();  // never turned coordinates into a file
    std::vector<uint8_t> used(static_cast<size_t>(std::max(g_pointCount, 0)) + 1, 0);
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        for (int32_t v : {g_tinEdges[e].a, g_tinEdges[e].b}) {
            if (v == kNoApex) continue;
            // Edge ends are taken by absolute value, and kNoApex ends are skipped; slot 0 of used
            // is never set.
            const int32_t i = std::abs(v);
            if (IsPointIndex(i)) used[i] = 1;
        }
    }
    bool any = false;
    for (int32_t i = 1; i <= g_pointCount && !any; ++i) any = !used[i];
    if (!any) {
        ShowMessage("該当する点がありませんでした。", "", msg::kOk | msg::kIconError);
        return false;
    }
    RndTextLayout layout;
    layout.headerLine = "********************";
    // The filter turns each point back into its index by its offset from g_points[0], which holds
    // for elements of g_points.
    const RandomPoint* first = g_points;
    return WriteRndFile(
        path,
        [&used, first](const RandomPoint& p) { return used[static_cast<size_t>(&p - first)] == 0; },
        layout);
}

bool OnWriteUnusedPoints() {
    FileDialogRequest request;
    request.save = true;
    request.title = "三角網未使用点ランダムデータ書き込み";
    request.filter = "ランダムファイル (*.RND)|*.RND|すべてのファイル|*.*|";
    request.defaultExtension = "RND";
    request.folder = g_workFolder;
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return false;
    const std::string path = WithDefaultExtension(chosen, "RND");
    // The folder is remembered before writing, even if the write then fails.
    g_lastFolder = FolderOfPath(path);
    return WriteUnusedPointsRnd(path);
}
