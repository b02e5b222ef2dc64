#include "model/flat_points.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "model/numeric_text.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_point_lists.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "view/display_flags.h"
#include "view/view_state.h"

namespace {
constexpr uint8_t kFlatWorkFlag = 0x20;
constexpr double kSmallestAngle = 1.0 / 3600;
constexpr double kLargestAngle = 85;
// Upward normals' heights this close count as equally steep.
constexpr double kEquallySteep = 1e-12;

struct Normal {
    double x, y, z;
};

// Upward unit normal of the triangle (A, B, C); false for a corner that is no point or a
// triangle of no area. Upward whichever way round the corners run, so that the two sides of
// a record compare.
bool UpwardNormal(int32_t a, int32_t b, int32_t c, Normal* n) {
    auto isPoint = [](int32_t p) { return p >= 1 && p <= g_pointCount; };
    if (!isPoint(a) || !isPoint(b) || !isPoint(c)) return false;
    // The corners in the order of their places, so that a triangle's normal comes out to the
    // same bits from whichever record and corner it is reached.
    const RandomPoint* corner[3] = {&g_points[a], &g_points[b], &g_points[c]};
    std::sort(corner, corner + 3, [](const RandomPoint* u, const RandomPoint* v) {
        return u->x != v->x ? u->x < v->x : u->y < v->y;
    });
    const RandomPoint &pa = *corner[0], &pb = *corner[1], &pc = *corner[2];
    const double ux = pc.x - pa.x, uy = pc.y - pa.y, uz = pc.z - pa.z;
    const double vx = pb.x - pa.x, vy = pb.y - pa.y, vz = pb.z - pa.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0)) return false;
    const double scale = (nz < 0 ? -1 : 1) / length;
    *n = {nx * scale, ny * scale, nz * scale};
    return true;
}

void Repaint() {
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
}  // namespace

int32_t DeleteFlatPoints(double angle) {
    const double limit = std::cos(angle * M_PI / 180);
    std::optional<TinPointLists> lists;
    try {
        lists.emplace(true);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int32_t k = 1; k <= g_pointCount; ++k) WritePoints()[k].flags &= ~kFlatWorkFlag;

    int32_t count = 0;
    std::vector<Normal> normals;
    for (int32_t k = 1; k <= g_pointCount; ++k) {
        RandomPoint& p = WritePoints()[k];
        if ((p.flags & kPointFlagOutline) || p.invalid != 0 || p.name[0] == '_') continue;
        bool higher = false, lower = false, anyRecord = false, onBorder = false;
        normals.clear();
        double steepest = 1;
        auto visit = [&](int32_t r, int32_t neighbour) {
            anyRecord = true;
            const double z = g_points[std::abs(neighbour)].z;
            if (z >= p.z) higher = true;
            if (z <= p.z) lower = true;
            // Both triangles of the line: a record stands for one of them only, and a
            // triangle around k may be the search side of none of k's records.
            const TinEdge& e = g_tinEdges[r];
            const int32_t a = std::abs(e.a), b = std::abs(e.b);
            for (const int32_t apex : {e.apexSearch, e.apexBack}) {
                Normal n;
                if (apex == kNoApex) onBorder = true;
                if (apex == kNoApex || !UpwardNormal(a, b, std::abs(apex), &n)) continue;
                steepest = std::min(steepest, n.z);
                normals.push_back(n);
            }
        };
        for (int32_t r = lists->FirstFrom(k); r != 0; r = lists->NextFrom(r))
            visit(r, g_tinEdges[r].b);
        for (int32_t r = lists->FirstTo(k); r != 0; r = lists->NextTo(r))
            visit(r, g_tinEdges[r].a);
        // A point the TIN does not reach has nothing to judge it by.
        if (!anyRecord) continue;
        // The TIN's border holds its extent whether or not an outline vertex stands there
        // (an outline cleared, a walk that failed): taking such a point away shrinks it.
        if (onBorder) continue;
        if (higher != lower) continue;  // a peak or a pit
        // The angles are taken from the steepest triangle. Equally steep ones facing other
        // ways (a rounding apart) each stand for it: whichever the walk met first used to
        // decide, so one survey read in another order lost other points.
        double c = 1.0;
        for (const Normal& reference : normals) {
            if (reference.z > steepest + kEquallySteep) continue;
            for (const Normal& n : normals)
                c = std::min(c, reference.x * n.x + reference.y * n.y + reference.z * n.z);
        }
        if (c > limit) {
            p.invalid = kFlatPointMark;
            ++count;
        }
    }
    return count;
}

std::string FlatPointAngleText(double angle) {
    std::string text = FormatString(" %5.3f", angle);
    double shown = 0;
    if (ParseDialogNumber(text, &shown) && shown == 0) text = FormatString(" %7.5f", angle);
    return text;
}

void FlatPointAngleLeft(FlatPointDeleteValues& values) {
    double typed = 0;
    if (ParseDialogNumber(values.angleText, &typed) && std::isfinite(typed)) {
        if (typed <= 0) typed = kSmallestAngle;
        if (typed > kLargestAngle) typed = kLargestAngle;
        values.angle = typed;
    }
    values.angleText = FlatPointAngleText(values.angle);
}

int32_t FlatPointExecute(FlatPointDeleteValues& values) {
    const int32_t n = DeleteFlatPoints(values.angle);
    if (n > 0) g_dataChanged = -1;
    Repaint();
    values.title = FormatString("平坦点削除 [ %d ]点削除", n);
    return n;
}

void FlatPointCancelMarks(FlatPointDeleteValues& values) {
    for (int32_t k = 1; k <= g_pointCount; ++k)
        if (WritePoints()[k].invalid == kFlatPointMark) WritePoints()[k].invalid = 0;
    g_dataChanged = values.changedBefore;
    Repaint();
    values.title = "平坦点削除";
}

void FlatPointCommitMarks() {
    // Only this dialog's marks: other invalid values that share the bit (3 duplicate marks,
    // 99 points held by an area tool) are not flat points.
    for (int32_t k = 1; k <= g_pointCount; ++k)
        if (WritePoints()[k].invalid == kFlatPointMark) WritePoints()[k].invalid = 1;
}

void OnFlatPointDelete(const std::function<void(FlatPointDeleteValues&)>& runDialog) {
    if (IsProgressWindowOpen() || !runDialog) return;
    if (g_tinPresent == 0 || g_tinEdgeCount < 1) {
        ShowMessage("三角網が計算されていません", "", msg::kOk | msg::kIconInformation);
        return;
    }
    g_showPoints = -1;
    FlatPointDeleteValues values;
    values.angleText = FlatPointAngleText(values.angle);
    values.changedBefore = g_dataChanged;
    runDialog(values);
    Repaint();
}
