/*
 * Lays out new points around a base point: a single point at a direction and distance, or a circle
 * or square of points with an optional second ring. OnClickOffsetMode copies the picked point into
 * g_editPoint as the base and fills direction and distance from a drag. It then runs the dialog
 * hook, and ComputeOffsetPoints works from g_offsetPointDlg. A polygon is appended point by point
 * and rolled back to the count it started from on a memory failure, a column refusal or a No
 * answer. A single point is only reserved, and the point edit dialog decides whether it stays.
 */
#include "pointedit/offset_points.h"

#include <cmath>
#include <vector>

#include "dxf/dxf_pick_state.h"
#include "model/geometry.h"
#include "model/numeric_text.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "model/typed_angle.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "pointedit/edit_point.h"
#include "pointedit/generated_points.h"
#include "pointedit/point_array.h"
#include "pointedit/point_gen_dialogs.h"
#include "pointedit/point_tools.h"
#include "shell/tool_windows.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

// Kept between openings, so the next opening starts from the last values typed.
OffsetPointValues g_offsetPointDlg;
std::string g_offsetDlgName;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180;

struct GroupRule {
    int32_t method;
    double value;
};
}  // namespace

void InitOffsetPointDialog(OffsetPointValues& v) {
    // Only the first opening switches the ring on; later openings keep whatever was chosen.
    if (!v.bottomTopSwitchedOn) {
        v.bottomTop = 1;
        v.bottomTopSwitchedOn = true;
    }
    if (v.elevationMethod < 1 || v.elevationMethod > 3) v.elevationMethod = 0;
    if (v.bottomMethod < 1 || v.bottomMethod > 3) v.bottomMethod = 0;
    if (v.polygonKind != 1) v.polygonKind = 0;
    if (v.circleDivisions < 2) v.circleDivisions = 6;
    if (v.squareDivisions < 1) v.squareDivisions = 1;
    // A move within a millimetre of zero becomes -0.01, a ring one centimetre inside the main
    // polygon.
    if (std::fabs(v.move) < 0.001) v.move = -0.01;
    if (v.size < 0.001) v.size = 0.2;
    if (v.retireBase != 1) v.retireBase = 0;
    g_offsetDlgName = g_newPointName;
}

// Case 1 example: value 5 (%), r 20 and baseZ 100 give 5·20·0.01 + 100 = 101; the default adds
// value to baseZ as a height difference.
double OffsetElevation(int32_t method, double value, double r, double baseZ, double x, double y) {
    switch (method) {
        case 1:
            // r is how far the point lies; a distance or size typed negative lays it on the
            // far side, no nearer to or farther below the base.
            return value * std::fabs(r) * 0.01 + baseZ;
        case 2:
            return value;
        case 3: {
            // GetTinZ writes into the template; keep it.
            const double saved = g_editPoint.z;
            // Zeroed before the call, so a lookup that writes nothing leaves 0.
            g_editPoint.z = 0;
            GetTinZ(x, y);
            const double z = g_editPoint.z;
            g_editPoint.z = saved;
            return z;
        }
        default:
            return baseZ + value;
    }
}

namespace {
// The direction to lay out, in degrees: the dragged one while the field shows its second.
double OffsetDirectionDegrees(const OffsetPointValues& v) {
    // The field matches the drag only while it still holds the drag's D.MMSS conversion to within
    // 1e-8; any retyped angle is converted from D.MMSS instead.
    if (std::isfinite(v.draggedDegrees) &&
        std::fabs(v.direction - ConvertDegreesDms(v.draggedDegrees, 1)) < 1e-8)
        return v.draggedDegrees;
    return ConvertDegreesDms(v.direction, 2);
}

double OffsetDistance(const OffsetPointValues& v) {
    // Half a millimetre is the rounding of a field shown to the millimetre: a drag of 12.34567
    // shown as 12.346 differs by 0.00033 and keeps the exact value.
    if (std::isfinite(v.draggedDistance) && std::fabs(v.distance - v.draggedDistance) <= 0.0005 + 1e-12)
        return v.draggedDistance;
    return v.distance;
}
}  // namespace

int32_t ComputeOffsetPoints(OffsetPointValues& v) {
    const RandomPoint base = g_editPoint;
    // The base comes from g_editPoint, which OnClickOffsetMode filled from the picked point.
    const double bx = base.x, by = base.y, bz = base.z;

    if (v.registration == 0) {
        if (std::fabs(v.distance) < 0.001) {
            ShowMessage("距離を入力してください。", "", msg::kOk | msg::kIconInformation);
            return kOffsetStayOpen;
        }
        if (!CheckDmsAngle(v.direction, "方向角")) return kOffsetStayOpen;
        const double theta = OffsetDirectionDegrees(v) * kDegree;
        const double distance = OffsetDistance(v);
        // Direction is measured from north with x as north and y as east: 90° and 10 m give (bx,
        // by + 10).
        const double x = bx + std::cos(theta) * distance;
        const double y = by + std::sin(theta) * distance;
        const double z = OffsetElevation(v.elevationMethod, v.elevationValue, distance, bz, x, y);
        // A reserved number of 0 means no room was found, and the dialog closes with nothing made.
        const int32_t b = ReserveGeneratedPoint(x, y, z, g_offsetDlgName);
        if (b == 0) return kOffsetClosed;
        g_pickedPoint = b;
        FullRepaintView();
        return kOffsetEditNewPoint;
    }

    if (std::fabs(v.size) < 0.001) {
        ShowMessage("半径（矩形幅）を入力してください。", "", msg::kOk | msg::kIconInformation);
        return kOffsetStayOpen;
    }
    if ((v.polygonKind == 0 && v.circleDivisions < 2) ||
        (v.polygonKind == 1 && v.squareDivisions < 0)) {
        ShowMessage("分割数を入力してください。", "", msg::kOk | msg::kIconInformation);
        return kOffsetStayOpen;
    }
    if (v.bottomTop == 1 && std::fabs(v.move) < 0.001) {
        ShowMessage("多角形底部移動量を入力してください。", "", msg::kOk | msg::kIconInformation);
        return kOffsetStayOpen;
    }
    // A move inward by the radius or more shrinks the bottom polygon onto the base point, every
    // point of it there, or turns it over through the base point onto the main one.
    if (v.bottomTop == 1 && (v.size / 2 + v.move) * (v.size < 0 ? -1 : 1) < 0.001) {
        ShowMessage("多角形底部移動量が内側へ半径以上のため、底部の多角形を作れません。", "",
                    msg::kOk | msg::kIconInformation);
        return kOffsetStayOpen;
    }
    if (v.polygonKind == 1 && !CheckDmsAngle(v.direction, "方向角")) return kOffsetStayOpen;

    const bool ring = v.bottomTop == 1;
    // A count typed a few digits too long would lay millions of points for minutes, and
    // past the int range never end.
    const double perPolygon = v.polygonKind == 0 ? double{1} * v.circleDivisions
                                                 : 4 * (double{1} + v.squareDivisions);
    if (RefusePointsAlongLine(perPolygon * (ring ? 2 : 1), "オフセット指定")) return kOffsetStayOpen;

    // The point count before the run; every rollback returns to it.
    const int32_t saved = g_pointCount;
    const double h = v.size / 2, m = v.move;
    const GroupRule mainRule{v.elevationMethod, v.elevationValue};
    const GroupRule ringRule{v.bottomMethod, v.bottomValue};
    bool failed = false;
    // After one failure the remaining points are skipped. Coordinates are rounded to the
    // millimetre first, so the elevation (TIN included) is taken at the stored place.
    auto add = [&](double x, double y, const GroupRule& rule, double r) {
        if (failed) return;
        x = RoundToDecimals(x, 3);
        y = RoundToDecimals(y, 3);
        const double z = OffsetElevation(rule.method, rule.value, r, bz, x, y);
        if (AppendGeneratedPoint(x, y, z, g_offsetDlgName) == 0) failed = true;
    };

    if (v.polygonKind == 0) {
        const int32_t n = v.circleDivisions;
        for (int32_t k = 0; k < n; ++k) {
            // The first point lies due north of the base and the rest follow clockwise; n = 4
            // gives north, east, south and west at radius h.
            const double a = k * 2 * kPi / n;
            add(bx + h * std::cos(a), by + h * std::sin(a), mainRule, h);
            if (ring) add(bx + (h + m) * std::cos(a), by + (h + m) * std::sin(a), ringRule, h + m);
        }
    } else {
        // Corners lie at direction + 45° steps, √2·half from the base. Direction 0 and size 2 give
        // corners (±1, ±1), so the sides run along the direction and across it.
        const double theta = (OffsetDirectionDegrees(v) + 45) * kDegree;
        struct Corner {
            double x, y;
        };
        auto corners = [&](double half) {
            const double r = half * std::sqrt(2.0);
            const double c = std::cos(theta) * r, s = std::sin(theta) * r;
            const double c90 = std::cos(theta + kPi / 2) * r, s90 = std::sin(theta + kPi / 2) * r;
            return std::vector<Corner>{
                {bx + c, by + s}, {bx - c, by - s}, {bx + c90, by + s90}, {bx - c90, by - s90}};
        };
        const std::vector<Corner> mainCorners = corners(h);
        const std::vector<Corner> ringCorners = corners(h + m);
        // Side points take their corner's distance as r, so a gradient rule gives each whole
        // polygon one height.
        const double rMain = h * std::sqrt(2.0), rRing = (h + m) * std::sqrt(2.0);
        for (const Corner& c : mainCorners) add(c.x, c.y, mainRule, rMain);
        if (ring)
            for (const Corner& c : ringCorners) add(c.x, c.y, ringRule, rRing);
        const int32_t n = v.squareDivisions;
        auto sides = [&](const std::vector<Corner>& c, const GroupRule& rule, double r) {
            // c1 -> c3 -> c2 -> c4 -> c1
            static constexpr int kOrder[5] = {0, 2, 1, 3, 0};
            for (int s = 0; s < 4; ++s) {
                const Corner& p = c[kOrder[s]];
                const Corner& q = c[kOrder[s + 1]];
                for (int32_t k = 1; k <= n; ++k) {
                    // n points split each side into n + 1 equal parts; n = 1 lays the midpoint.
                    const double f = static_cast<double>(k) / (n + 1);
                    add(p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), rule, r);
                }
            }
        };
        if (n > 0) {
            sides(mainCorners, mainRule, rMain);
            if (ring) sides(ringCorners, ringRule, rRing);
        }
    }
    g_editPoint = base;

    if (failed) {
        ShowMessage("ランダムデータのメモリ確保に失敗しました。", "", msg::kOk | msg::kIconError);
        RollBackPointsTo(saved);
        FullRepaintView();
        return kOffsetStayOpen;
    }
    // Only the points appended by this run, saved + 1 through the count, are checked.
    if (RefusePointsBeyondColumns(saved + 1, g_pointCount)) {
        RollBackPointsTo(saved);
        FullRepaintView();
        return kOffsetStayOpen;
    }
    FullRepaintView();
    if (ShowMessage("よろしいですか", "", msg::kYesNo) == msg::kIdNo) {
        RollBackPointsTo(saved);
        FullRepaintView();
    } else {
        // The base is retired only if it existed before this run.
        if (v.retireBase == 1 && g_pickedPoint >= 1 && g_pickedPoint <= saved)
            WritePoints()[g_pickedPoint].invalid = 1;
        g_dataChanged = -1;
    }
    // Picks are cleared whether the points were kept or taken back.
    g_pickedPoint = g_pickedPoint2 = 0;
    return kOffsetClosed;
}

void OnClickOffsetMode(int32_t flags, int32_t x, int32_t y, int32_t dragged) {
    if (IsBusy() || IsKeyDown(key::kAlt)) return;
    if (g_pickedPoint < 1 || g_pickedPoint > g_pointCount) return;
    g_editPoint = g_points[g_pickedPoint];
    if (IsToolWindowOpen(ToolWindow::kOffsetDialog)) return;
    const double bx = g_editPoint.x, by = g_editPoint.y;
    // NaN marks no drag, so a plain click lays out from the typed fields alone.
    g_offsetPointDlg.draggedDegrees = g_offsetPointDlg.draggedDistance = std::numeric_limits<double>::quiet_NaN();

    bool dxfPicked = false;
    if (!g_birdsEyeOn && dragged) {
        double tx = 0, ty = 0;
        bool found = false;
        // With Shift the target snaps to a point; without it, to a DXF element; failing both, to
        // the ground under the cursor.
        if (flags & kMouseFlagShift) {
            const int32_t p = FindPointAtCursor(x, y, kPickRadius2);
            if (p > 0 && p <= g_pointCount) {
                g_pickedPoint2 = p;
                tx = g_points[p].x;
                ty = g_points[p].y;
                found = true;
            }
        }
        DxfSnapHit hit;
        if (!(flags & kMouseFlagShift) && SnapToDxf(x, y, hit)) {
            tx = hit.x;
            ty = hit.y;
            found = true;
            // The snapped element stays marked while the dialog is up.
            g_pickedDxfElement = hit.element;
            // Snap mode 1 marks the hit element alone; any other mode marks the element before it
            // as well.
            g_pickedDxfFirst = g_pointSnapMode == 1 ? hit.element : hit.element - 1;
            g_pickedDxfLast = hit.element;
            dxfPicked = true;
            g_redrawMask = -1;
            InvalidateAndUpdateView();
        }
        if (!found) ClientToGround(x, y, tx, ty);
        g_offsetPointDlg.distance = g_offsetPointDlg.draggedDistance = std::hypot(tx - bx, ty - by);
        g_offsetPointDlg.draggedDegrees = NorthAzimuthDegrees(bx, by, tx, ty);
        // The D.MMSS field is written from the exact degrees, so OffsetDirectionDegrees can still
        // recognise the drag.
        g_offsetPointDlg.direction = ConvertDegreesDms(g_offsetPointDlg.draggedDegrees, 1);
    }

    const PointGenDialogs& dialogs = PointGenDialogHooks();
    // With no dialog hook the tool just closes.
    const int32_t result = dialogs.runOffsetDialog ? dialogs.runOffsetDialog() : kOffsetClosed;
    if (result == kOffsetEditNewPoint) {
        const int32_t reserved = g_pointCount + 1;
        // The edit dialog registers the point by raising the count, or leaves it.
        if (PointToolWindowHooks().runPointEditDialog) PointToolWindowHooks().runPointEditDialog();
        // A point the dialog left must not stay behind the end marker's place.
        if (g_pointCount < reserved) RollBackPointsTo(g_pointCount);
    }
    g_pickedPoint2 = 0;
    // Clears the DXF marks that the snap left for the dialog.
    if (dxfPicked) {
        g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = 0;
        g_redrawMask = -1;
    }
    FullRepaintView();
}
