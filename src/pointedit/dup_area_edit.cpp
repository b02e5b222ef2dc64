/*
 * Drives the duplicate-point area edit on the shared point array. Mouse input on the view selects
 * points by rectangle, lasso or click, using two flag bits, and the buttons make the selection
 * valid or invalid, run a duplicate check on it, or delete invalid points. The check along an
 * arbitrary axis turns the candidates so that the axis stands upright for the call, then turns
 * them back. Rotate keeps every point's survey coordinates and name in m_saved and m_savedNames,
 * and turned positions are always recomputed from those copies. Restore takes the set back; the
 * destructor and the registered restorer both call it. m_view holds the axis as its middle row and
 * is rebuilt from m_tilt and m_dir.
 */
#include "pointedit/dup_area_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "model/duplicate_points.h"
#include "model/geometry.h"
#include "model/point_followers.h"
#include "model/terrain_data.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/window_state.h"
#include "pointedit/point_deletion.h"
#include "pointedit/point_place.h"
#include "shell/tool_mode.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

// Points at the one open instance; the destructor clears it only while it still points at the
// object being destroyed.
CDupPointAreaEditDlg* g_dupPointAreaEditDlg = nullptr;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kVkInsert = 0x2D;
constexpr int32_t kVkDelete = 0x2E;
constexpr int32_t kVkEscape = 0x1B;
constexpr uint32_t kGizmoColor = 0xFF80C0;
constexpr uint32_t kGizmoBackColor = 0x8080C0;
double Rad(double degrees) { return degrees * kPi / 180.0; }
double Deg(double radians) { return radians * 180.0 / kPi; }
// Row-major product m·in: out[r] is row r of m dotted with in.
void Apply(const Matrix3& m, const double in[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[3 * r] * in[0] + m[3 * r + 1] * in[1] + m[3 * r + 2] * in[2];
}
// Product with the transpose of m; for a rotation that is the inverse, so it undoes Apply.
void ApplyTransposed(const Matrix3& m, const double in[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r] * in[0] + m[3 + r] * in[1] + m[6 + r] * in[2];
}
Matrix3 Ry(double radians) {
    Matrix3 m = IDENTITY3X3;
    RotationAboutY(radians, m);
    return m;
}
// Visible width as buffer columns over the view scale: g_bufferMaxX 799 with scale 4 gives 800 / 4
// = 200. A scale of zero or less falls back to 100.
double ViewWidthMetres() { return g_viewScale > 0 ? (g_bufferMaxX + 1) / g_viewScale : 100.0; }
}  // namespace

CDupPointAreaEditDlg::CDupPointAreaEditDlg() {
    // Invalid points are shown while the edit is open and no lasso is left over; m_view is built
    // from the default TILT and DIR of 0.
    g_hideInvalidPoints = 0;
    g_lassoPointCount = 0;
    RebuildView();
}

CDupPointAreaEditDlg::~CDupPointAreaEditDlg() {
    // Turned points get their survey coordinates back first, without the count message. Whether
    // anything was selected is noted before the bits are cleared, so a full repaint happens only
    // in that case.
    if (m_rotated) Restore(false);
    bool selected = false;
    for (int32_t i = 1; i <= g_pointCount; ++i)
        selected = selected || (g_points[i].flags & POINT_FLAG_AREA_SELECTED);
    ClearPointFlags(POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION);
    g_hideInvalidPoints = 0;
    g_lassoDrawing = 0;
    if (g_dupPointAreaEditDlg == this) g_dupPointAreaEditDlg = nullptr;
    if (selected) g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void CDupPointAreaEditDlg::Refresh() {
    // The window's controls are updated only when a callback is set.
    if (refreshControls) refreshControls();
}

void CDupPointAreaEditDlg::Redraw(bool everything) {
    // -1 sets every bit of the redraw mask, so everything is redrawn.
    if (everything) g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void CDupPointAreaEditDlg::RebuildView() {
    // The matrix is rebuilt from identity each time, so it depends only on TILT and DIR, and any
    // other turn left by a handle drag is dropped.
    m_view = IDENTITY3X3;
    RotationAboutX(Rad(m_tilt), m_view);
    RotationAboutY(Rad(180.0 - m_dir), m_view);
}

void CDupPointAreaEditDlg::DeriveAngles() {
    // Element 4 is the up part of the axis row, the cosine of the tilt: 0.5 gives acos 60 degrees.
    // DIR is the bearing from the row's east part (index 3) and north part (index 5).
    const double axisUp = m_view[4];
    // 0.999999 is within about 0.08 degrees of vertical.
    if (std::fabs(axisUp) < 0.999999) {
        m_tilt = Deg(std::acos(axisUp));
        m_dir = WrapDegrees360(Deg(std::atan2(m_view[3], m_view[5])));
    } else {
        // The axis stands vertical: no tilt, and no direction to speak of.
        m_tilt = axisUp > 0 ? 0.0 : 180.0;
        m_dir = 0.0;
    }
}

// ---- values ----

void CDupPointAreaEditDlg::JudgeDistanceLeft(double value) {
    // Zero keeps the previous distance. Any other value, negative ones included, is stored first
    // and then set to 0.1 if below 1e-6, so -2 ends as 0.1.
    if (value != 0.0) m_judgeDistance = value;
    if (m_judgeDistance < 1e-6) m_judgeDistance = 0.1;
    Refresh();
}

void CDupPointAreaEditDlg::TiltLeft(double value) {
    // Taken with no range check, unlike the wheel.
    m_tilt = value;
    RebuildView();
    Refresh();
    Redraw(false);
}

void CDupPointAreaEditDlg::DirLeft(double value) {
    m_dir = WrapDegrees360(value);
    RebuildView();
    Refresh();
    Redraw(false);
}

void CDupPointAreaEditDlg::WheelOnAngle(bool tilt, int32_t delta) {
    // Only the sign counts: a delta of 0 steps down by one, like a negative one.
    const double step = delta > 0 ? 1.0 : -1.0;
    if (tilt) {
        m_tilt += step;
        // TILT stops at 179 going up: 179 plus one is 180, which is set back to 179. It stops at
        // -179 going down in the same way.
        if (m_tilt >= 180.0) m_tilt = 179.0;
        if (m_tilt <= -180.0) m_tilt = -179.0;
    } else {
        m_dir = WrapDegrees360(m_dir + step);
    }
    RebuildView();
    Refresh();
    Redraw(false);
}

void CDupPointAreaEditDlg::ShowInvalidPoints(bool shown) {
    g_hideInvalidPoints = shown ? 0 : 1;
    Redraw(true);
}

void CDupPointAreaEditDlg::SetGizmo(bool on) {
    m_gizmo = on;
    // Turning the gizmo on centres it on the last single pick; a pick of 0 makes GizmoCentre fall
    // back to the view.
    if (on) m_centrePoint = m_lastPick;
    Refresh();
    Redraw(false);
}

// ---- selection ----

int32_t CDupPointAreaEditDlg::PickPoint(int32_t x, int32_t y, int32_t radius) const {
    return PickNearestPoint(x, y, radius, g_birdsEyeOn ? 4 : 0);
}

void CDupPointAreaEditDlg::SelectRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Afterwards only this rectangle's points carry the new-selection bit, so Escape can drop just
    // them.
    ClearPointFlags(POINT_FLAG_NEW_SELECTION);
    int32_t newly = 0, last = 0;
    // Screen positions are brought up to date first, because the test uses each point's client
    // column and row.
    PlaceEveryPoint();
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        if (!PointSelectable(p) || (p.flags & POINT_FLAG_OUTLINE_VERTEX)) continue;
        if (!InsideDragRectangle(x0, y0, x1, y1, PointClientColumn(p), PointClientRow(p))) continue;
        last = i;
        // Points already selected are left alone and not counted as new.
        if (!(p.flags & POINT_FLAG_AREA_SELECTED)) {
            p.flags |= POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION;
            ++newly;
        }
    }
    // What earlier gestures selected stays selected and counts: counting only this
    // rectangle's points showed one after a second small rectangle and locked the
    // duplicate checks away from a selection of many.
    RecountSelected();
    // m_lastPick takes the last point inside the rectangle when exactly one point was newly
    // selected, and 0 otherwise.
    m_lastPick = newly == 1 ? last : 0;
}

void CDupPointAreaEditDlg::OnSetValid(bool valid) {
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        // Locked points and outline vertices are skipped and keep their selection; every other
        // selected point is set and leaves the selection.
        if (!(p.flags & POINT_FLAG_AREA_SELECTED) ||
            (p.flags & (POINT_FLAG_LOCK | POINT_FLAG_OUTLINE_VERTEX)))
            continue;
        if (valid) {
            // Making a point valid also clears its outside mark; making it invalid sets invalid to
            // 1 and leaves outside as it is.
            p.invalid = 0;
            p.outside = 0;
        } else {
            p.invalid = 1;
        }
        p.flags &= static_cast<uint8_t>(~(POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION));
    }
    g_dataChanged = 1;
    RecountSelected();  // locked points stay selected
    Refresh();
    Redraw(true);
}

void CDupPointAreaEditDlg::RecountSelected() {
    m_selectedCount = 0;
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (g_points[i].flags & POINT_FLAG_AREA_SELECTED) ++m_selectedCount;
}

void CDupPointAreaEditDlg::OnClearSelection() {
    m_selectedCount = 0;
    m_lastPick = 0;
    // With no centre point the gizmo falls back to the view.
    m_centrePoint = 0;
    bool any = false;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        // Escape undoes in steps. The first press drops only the points carrying the new-selection
        // bit; when none carry it, the whole selection goes.
        if (p.flags & POINT_FLAG_NEW_SELECTION) {
            p.flags &= static_cast<uint8_t>(~(POINT_FLAG_NEW_SELECTION | POINT_FLAG_AREA_SELECTED));
            any = true;
        }
    }
    if (any) {
        RecountSelected();
    } else {
        ClearPointFlags(POINT_FLAG_AREA_SELECTED);
    }
    Refresh();
    Redraw(true);
}

// ---- duplicate check ----

void CDupPointAreaEditDlg::GizmoCentre(double c[3]) const {
    // A centre point in range gives the gizmo its place. Otherwise, in bird's-eye view it is a
    // point one view width from the eye along the camera matrix's third row. In plan view it is
    // the view centre at the middle height of the points.
    if (m_centrePoint >= 1 && m_centrePoint <= g_pointCount) {
        const RandomPoint& p = g_points[m_centrePoint];
        // Stored as east, up, north: point y is east and x is north.
        c[0] = p.y;
        c[1] = p.z;
        c[2] = p.x;
    } else if (g_birdsEyeOn) {
        const double w = ViewWidthMetres();
        c[0] = g_eyeY + w * g_cameraMatrixPlain[6];
        c[1] = g_eyeZ + w * g_cameraMatrixPlain[7];
        c[2] = g_eyeX + w * g_cameraMatrixPlain[8];
    } else {
        c[0] = g_viewCenterY;
        c[1] = 0.5 * (g_pointZMin + g_pointZMax);
        c[2] = g_viewCenterX;
    }
}

void CDupPointAreaEditDlg::OnDuplicateCheck(bool arbitrary) {
    ShowWaitCursor(true);
    // Invalid points and points locked against change cannot be candidates. Every new-selection
    // bit is cleared so the bit can mark the points set aside below.
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        p.flags &= static_cast<uint8_t>(~POINT_FLAG_NEW_SELECTION);
        if (p.invalid != 0) p.flags &= static_cast<uint8_t>(~POINT_FLAG_AREA_SELECTED);
        if (PointChangeLocked(p)) p.flags &= static_cast<uint8_t>(~POINT_FLAG_AREA_SELECTED);
    }
    m_selectedCount = 0;
    int32_t candidates = 0;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        if (p.flags & POINT_FLAG_AREA_SELECTED) {
            ++candidates;
        } else if (p.invalid == 0) {
            p.invalid = 99;
            p.flags |= POINT_FLAG_NEW_SELECTION;
        }
    }
    // Runs at the end of every path: the selection is emptied, and only points still carrying the
    // mark go back to invalid 0.
    auto unmark = [] {
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            RandomPoint& p = WritePoints()[i];
            p.flags &= static_cast<uint8_t>(~POINT_FLAG_AREA_SELECTED);
            if (p.flags & POINT_FLAG_NEW_SELECTION) {
                p.invalid = 0;
                p.flags &= static_cast<uint8_t>(~POINT_FLAG_NEW_SELECTION);
            }
        }
    };
    // Fewer than two candidates leave nothing to compare, so the marks are undone with no repaint.
    if (candidates < 2) {
        unmark();
        ShowWaitCursor(false);
        Refresh();
        return;
    }
    std::vector<double> saved;
    bool search = true;
    // While the set is turned, the check runs on the turned coordinates as they stand. If the copy
    // cannot be allocated, no check runs at all.
    if (arbitrary && !m_rotated) {
        try {
            // Slot 0 is unused: point i's X, Y, Z sit at 3i, 3i+1, 3i+2.
            saved.resize(static_cast<size_t>(g_pointCount + 1) * 3);
        } catch (const std::bad_alloc&) {
            search = false;
        }
        if (search) {
            double c[3];
            GizmoCentre(c);
            for (int32_t i = 1; i <= g_pointCount; ++i) {
                RandomPoint& p = WritePoints()[i];
                // Only candidates are turned; the set-aside points carry invalid 99 and the rest
                // were already invalid.
                if (p.invalid != 0) continue;
                saved[3 * i] = p.x;
                saved[3 * i + 1] = p.y;
                saved[3 * i + 2] = p.z;
                // This is the offset from the centre in east, up, north order. w[1] is its part
                // along m_view's middle row, the axis, so the new height measures distance along
                // the axis. Negating both horizontal parts turns them half round about the
                // vertical, which keeps the frame right-handed.
                const double v[3] = {p.y - c[0], p.z - c[1], p.x - c[2]};
                double w[3];
                Apply(m_view, v, w);
                p.y = c[0] - w[0];
                p.z = c[1] + w[1];
                p.x = c[2] - w[2];
            }
        }
    }
    // The same call serves both checks; the vertical check gets the coordinates unchanged.
    if (search) FindDuplicatePoints(statusWindow, m_keepLowest ? 1 : 0, m_judgeDistance);
    if (!saved.empty()) {
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            RandomPoint& p = WritePoints()[i];
            // Coordinates go back only to the points still selected after the check.
            if (!(p.flags & POINT_FLAG_AREA_SELECTED)) continue;
            p.x = saved[3 * i];
            p.y = saved[3 * i + 1];
            p.z = saved[3 * i + 2];
        }
    }
    unmark();
    ShowWaitCursor(false);
    Refresh();
    Redraw(true);
}

// ---- rotation ----

void CDupPointAreaEditDlg::OnRotateRestore() {
    if (m_rotated)
        Restore(true);
    else
        Rotate();
    Refresh();
    Redraw(true);
}

void CDupPointAreaEditDlg::Rotate() {
    // Each turn starts unpanned from the current coordinates.
    m_panNorth = m_panEast = 0.0;
    m_rotation = IDENTITY3X3;
    m_saved.clear();
    m_savedNames.clear();
    try {
        m_saved.resize(static_cast<size_t>(g_pointCount + 1) * 3 + 32);
        m_savedNames.resize(static_cast<size_t>(g_pointCount) + 1);
    } catch (const std::bad_alloc&) {
        m_saved.clear();
        m_savedNames.clear();
        // Without memory the set stays as it is and m_rotated stays false, so the button has no
        // effect.
        return;
    }
    // Recompute and Restore compare against this count to detect points added or deleted while
    // turned.
    m_savedCount = g_pointCount;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        m_saved[3 * i] = g_points[i].x;
        m_saved[3 * i + 1] = g_points[i].y;
        m_saved[3 * i + 2] = g_points[i].z;
        std::memcpy(m_savedNames[i].data(), g_points[i].name, sizeof g_points[i].name);
    }
    // With a tilt, the turn is TILT degrees about the direction DirectionFromAngles gives for 0
    // and 180 - DIR. Without one, it is a plain turn of -DIR about the vertical.
    if (std::fabs(m_tilt) > 1e-9) {
        Vector3 axis;
        DirectionFromAngles(axis, 0.0, Rad(180.0 - m_dir));
        AxisAngleMatrix(m_rotation, axis, Rad(m_tilt));
    } else {
        m_rotation = Ry(Rad(-m_dir));
    }
    // Shift-dragging turns relative to this DIR.
    m_appliedDir = m_dir;
    // The centre stays fixed for the whole turn, even if the gizmo's point changes later.
    GizmoCentre(m_centre);
    m_rotated = true;
    Recompute();
    // Saving, opening and deleting take the survey coordinates back first.
    SetSurveyFrameRestorer([this] {
        Restore(false);
        Refresh();
        Redraw(true);
    });
}

// Positions always come from the saved survey coordinates, so recomputing after each pan or turn
// never piles up rounding. The pan is added after the turn and moves only east and north.
void CDupPointAreaEditDlg::TurnedPosition(int32_t i, double& x, double& y, double& z) const {
    const double v[3] = {m_saved[3 * i + 1] - m_centre[0], m_saved[3 * i + 2] - m_centre[1],
                         m_saved[3 * i] - m_centre[2]};
    double w[3];
    Apply(m_rotation, v, w);
    y = m_centre[0] + w[0] + m_panEast;
    z = m_centre[1] + w[1];
    x = m_centre[2] + w[2] + m_panNorth;
}

void CDupPointAreaEditDlg::Recompute() {
    // Only indices present in both the set and the copy are written. Pans and Shift-turns are
    // allowed only while the counts match, since deletions shift the numbers.
    const int32_t n = std::min(g_pointCount, m_savedCount);
    for (int32_t i = 1; i <= n; ++i) {
        RandomPoint& p = WritePoints()[i];
        TurnedPosition(i, p.x, p.y, p.z);
    }
}

void CDupPointAreaEditDlg::Restore(bool tellCountChange) {
    if (!m_rotated) return;
    // The restorer is dropped because the frame it guards is being left.
    SetSurveyFrameRestorer(nullptr);
    m_rotated = false;
    // A point still exactly where the turn put a saved point gets the saved coordinates back
    // unchanged. Deletions and insertions renumber the points but keep their order, so the
    // saved points are followed in order: near twins (an ulp apart) turn onto one place, and
    // a twin taken by number or by the first of that place would get its neighbour's
    // coordinates; among them the one of the same name is taken first. A point at no turned
    // place was added, moved or edited while turned: it was worked on in the turned frame and
    // is turned back, so neither turned coordinates nor another point's coordinates stay
    // behind.
    auto putSaved = [this](RandomPoint& p, int32_t j) {
        p.x = m_saved[3 * j];
        p.y = m_saved[3 * j + 1];
        p.z = m_saved[3 * j + 2];
    };
    // Fast path: when the count is the same and every point sits exactly (==) at its turned place,
    // point i simply takes saved i back.
    bool unchanged = g_pointCount == m_savedCount;
    for (int32_t i = 1; unchanged && i <= g_pointCount; ++i) {
        PointPlace turned;
        TurnedPosition(i, turned[0], turned[1], turned[2]);
        unchanged = PlaceOf(g_points[i]) == turned;
    }
    if (unchanged) {
        for (int32_t i = 1; i <= g_pointCount; ++i) putSaved(WritePoints()[i], i);
    } else {
        PointPlaceMap<std::vector<int32_t>> savedAt;  // ascending numbers per place
        for (int32_t j = 1; j <= m_savedCount; ++j) {
            PointPlace turned;
            TurnedPosition(j, turned[0], turned[1], turned[2]);
            savedAt[turned].push_back(j);
        }
        int32_t followed = 0;  // the last saved point taken in order
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            RandomPoint& p = WritePoints()[i];
            if (const auto it = savedAt.find(PlaceOf(p)); it != savedAt.end()) {
                const std::vector<int32_t>& at = it->second;
                // Example: a place holds saved 5 and 6, and followed is 4. The first point there
                // takes 5, or takes 6 if 6 has its name, and followed moves on. A later twin that
                // finds nothing above followed takes 5, out of order.
                auto next = std::upper_bound(at.begin(), at.end(), followed);
                for (auto k = next; k != at.end(); ++k)
                    if (std::strncmp(m_savedNames[*k].data(), p.name, sizeof p.name) == 0) {
                        next = k;
                        break;
                    }
                if (next != at.end()) {
                    followed = *next;
                    putSaved(p, *next);
                } else {
                    putSaved(p, at.front());  // put there out of order
                }
                continue;
            }
            // Inverse of TurnedPosition: the pan comes off, then the transpose undoes the turn.
            const double w[3] = {p.y - m_panEast - m_centre[0], p.z - m_centre[1],
                                 p.x - m_panNorth - m_centre[2]};
            double v[3];
            ApplyTransposed(m_rotation, w, v);
            p.y = m_centre[0] + v[0];
            p.z = m_centre[1] + v[1];
            p.x = m_centre[2] + v[2];
        }
    }
    // The message appears only for the button, not on closing or through the restorer.
    if (tellCountChange && g_pointCount != m_savedCount)
        ShowMessage("点数が変化したため、回転後に加わった点も回転前の座標系に戻しました",
                    "", msg::kOk | msg::kIconInformation);
    m_panNorth = m_panEast = 0.0;
    m_rotation = IDENTITY3X3;
    // The copies are freed, not just emptied.
    m_saved.clear();
    m_saved.shrink_to_fit();
    m_savedNames.clear();
    m_savedNames.shrink_to_fit();
    m_savedCount = 0;
}

void CDupPointAreaEditDlg::OnDeleteInvalid() {
    if (m_rotated) {
        // Refused with a warning while the set is turned.
        ShowMessage(kTurnedPointsRefusal, "", msg::kOk | msg::kIconWarning);
        return;
    }
    m_selectedCount = 0;
    DeleteInvalidPoints();
    Refresh();
    Redraw(true);
}

// ---- view ----

AreaOverlay CDupPointAreaEditDlg::Overlay() const {
    AreaOverlay overlay;
    // The band shows only for a rectangle drag that has moved (bit 2) and is not on the handle.
    if (m_dragState != 0 && !m_handleDrag && m_method == kRectangle && (m_dragState & 2)) {
        overlay.band = true;
        overlay.bandRect[0] = m_startX;
        overlay.bandRect[1] = m_startY;
        overlay.bandRect[2] = m_lastX;
        overlay.bandRect[3] = m_lastY;
    }
    // No gizmo while turned or when it is switched off.
    if (m_rotated || !m_gizmo) return overlay;
    double c[3];
    GizmoCentre(c);
    // The gizmo size is 0.13 of the view width: 26 for a 200-wide view.
    const double s = 0.13 * ViewWidthMetres();
    // m_view's outer rows span the gizmo's plane and its middle row is the axis.
    const double* u = &m_view.m[0];
    const double* axis = &m_view.m[3];
    const double* v = &m_view.m[6];
    // Maps gizmo coordinates (a and b in the plane, h along the axis) to north, east, up, the
    // order ProjectGround takes.
    auto ground = [&](double a, double b, double h, double out[3]) {
        const double e[3] = {c[0] + s * (a * u[0] + b * v[0] + h * axis[0]),
                             c[1] + s * (a * u[1] + b * v[1] + h * axis[1]),
                             c[2] + s * (a * u[2] + b * v[2] + h * axis[2])};
        out[0] = e[2];
        out[1] = e[0];
        out[2] = e[1];
    };
    uint32_t color = kGizmoColor;
    // In bird's-eye view the colour changes when the axis has a positive part along the camera
    // matrix's third row.
    if (g_birdsEyeOn) {
        const double facing = axis[0] * g_cameraMatrixPlain[6] + axis[1] * g_cameraMatrixPlain[7] +
                              axis[2] * g_cameraMatrixPlain[8];
        if (facing > 0) color = kGizmoBackColor;
    }
    // Segments 0 to 3 run from the centre to the four plane directions, the first drawn thicker.
    // Segments 4 to 7 trace the square through the corners (±1, ±1).
    static constexpr int kSegments[8][4] = {{0, 0, 0, 1},    {0, 0, 1, 0},   {0, 0, 0, -1},
                                            {0, 0, -1, 0},   {1, 1, 1, -1},  {1, -1, -1, -1},
                                            {-1, -1, -1, 1}, {-1, 1, 1, 1}};
    for (int k = 0; k < 8; ++k) {
        double a[3], b[3];
        ground(kSegments[k][0], kSegments[k][1], 0, a);
        ground(kSegments[k][2], kSegments[k][3], 0, b);
        AddGroundLine(overlay, a, b, color, k == 0 ? 2 : 1);
    }
    double centre[3], handle[3];
    ground(0, 0, 0, centre);
    // The axis line runs one gizmo size from the centre. Its projected end is the only handle, and
    // OnViewMouse tests it within 4 pixels.
    ground(0, 0, 1, handle);
    AddGroundLine(overlay, centre, handle, 0xFF2020, 2);
    int32_t hx, hy;
    if (ProjectGround(handle[0], handle[1], handle[2], hx, hy)) overlay.handles.push_back({hx, hy});
    return overlay;
}

void CDupPointAreaEditDlg::OnViewMouse(int32_t message, int32_t flags, int32_t x, int32_t y) {
    // Another drag, a tool mode, Ctrl or Alt takes the mouse away, and any drag of this edit is
    // cancelled.
    if (g_dragState != 0 || g_toolMode != MODE_NONE || (flags & kMouseFlagControl) || IsKeyDown(key::kAlt)) {
        m_dragState = 0;
        m_handleDrag = false;
        g_lassoDrawing = 0;
        return;
    }
    // For a key message the key code arrives in x.
    if (message == kViewKeyDown) {
        if (x == kVkInsert) OnSetValid(true);
        else if (x == kVkDelete) OnSetValid(false);
        else if (x == kVkEscape) OnClearSelection();
        return;
    }
    const bool left = (flags & kMouseFlagLeft) != 0;
    if (message == kViewLButtonDown) {
        m_dirAtDown = m_dir;
        m_startX = m_lastX = x;
        m_startY = m_lastY = y;
        m_lastPick = 0;
        // m_dragState is 1 when pressed, gains bit 2 once the mouse moves, and is -1 for a handle
        // drag.
        m_dragState = 1;
        m_path = 0;
        m_handleDrag = false;
        m_handleSign = 0;
        const AreaOverlay overlay = Overlay();
        if (!overlay.handles.empty() && std::abs(overlay.handles[0].x - x) <= 4 &&
            std::abs(overlay.handles[0].y - y) <= 4) {
            m_handleDrag = true;
            m_dragState = -1;
        }
        g_lassoPointCount = 0;
        m_idleMoves = 0;
        if (m_method == kLasso && !m_handleDrag) {
            g_lassoDrawing = 1;
            g_lassoColor = 0xFF00C0;
            g_lassoCursor = LassoPoint{x, y};
        }
        return;
    }
    if (message == kViewMouseMove) {
        const int32_t dx = x - m_lastX, dy = y - m_lastY;
        // A move without the left button that jumps more than 60 pixels (|dx| + |dy|) ends the
        // drag.
        if (!left && m_dragState != 0 && std::abs(dx) + std::abs(dy) > 60) {
            m_handleDrag = false;
            m_dragState = 0;
            g_lassoDrawing = 0;
            Redraw(false);
        }
        if (m_handleDrag && left) {
            // 0.005 radians per pixel: 100 pixels turn the axis by 0.5 radians, about 28.6
            // degrees. In bird's-eye view the sign of the sideways turn is chosen once per drag
            // from m_view[5].
            if (g_birdsEyeOn) {
                if (m_handleSign == 0) m_handleSign = m_view[5] > 0 ? -1 : 1;
                Matrix3 r = m_view;
                PreRotationAboutX(0.005 * dy, r);
                RotationAboutY(0.005 * m_handleSign * dx, r);
                m_view = r;
            } else {
                RotationAboutX(0.005 * dy, m_view);
                RotationAboutZ(0.005 * dx, m_view);
            }
            // TILT and DIR follow the dragged axis.
            DeriveAngles();
            m_path -= std::abs(dx) + std::abs(dy);
            Refresh();
            Redraw(false);
        } else if (flags & kMouseFlagShift) {
            // Shift-drags need the set turned, the count unchanged and plan view.
            const bool sameCount = m_rotated && g_pointCount == m_savedCount && !g_birdsEyeOn;
            if ((flags & kMouseFlagRight) && sameCount) {
                const double scale = g_viewScale > 0 ? g_viewScale : 1.0;
                // Right drag pans by pixels over the view scale. Screen y grows downward, so
                // moving up pans north.
                m_panEast += (x - m_lastX) / scale;
                m_panNorth += (m_lastY - y) / scale;
                Recompute();
                Redraw(true);
            } else if (left && sameCount) {
                int32_t cx, cy;
                if (ProjectGround(m_centre[2] + m_panNorth, m_centre[0] + m_panEast, m_centre[1], cx,
                                  cy)) {
                    // Angles are measured from the projected turn centre with screen y flipped,
                    // and both ends must lie at least 2 pixels from it. Example: start right of
                    // the centre (0 degrees), now above it (90): d = -90, so DIR becomes DIR at
                    // the press + 90.
                    const double ax = m_startX - cx, ay = cy - m_startY;
                    const double bx = x - cx, by = cy - y;
                    if (ax * ax + ay * ay >= 4 && bx * bx + by * by >= 4) {
                        double d = Deg(std::atan2(ay, ax) - std::atan2(by, bx));
                        while (d > 180.0) d -= 360.0;
                        while (d <= -180.0) d += 360.0;
                        m_dir = m_dirAtDown - d;
                        if (std::fabs(m_tilt) > 1e-9) {
                            // The view rotation at the applied DIR, turned by the change.
                            Matrix3 applied = IDENTITY3X3;
                            RotationAboutX(Rad(m_tilt), applied);
                            RotationAboutY(Rad(180.0 - m_appliedDir), applied);
                            Matrix3 r;
                            MultiplyMatrix3(r, Ry(Rad(-(m_dir - m_appliedDir))),
                                            Ry(Rad(-(180.0 - m_appliedDir))));
                            MultiplyMatrix3(m_rotation, r, applied);
                        } else {
                            // Without tilt this is the same turn Rotate uses.
                            m_rotation = Ry(Rad(-m_dir));
                        }
                        Recompute();
                        Refresh();
                        Redraw(true);
                    }
                }
            }
        } else {
            // More than 3 moves in a row without the left button end a drag.
            if (left) {
                m_idleMoves = 0;
            } else if (++m_idleMoves > 3) {
                m_dragState = 0;
                g_lassoDrawing = 0;
            }
            if (m_dragState != 0 && left) {
                // m_path sums |dx| + |dy| and tells a click from a drag at the release.
                m_path += std::abs(dx) + std::abs(dy);
                if (m_method == kLasso) {
                    // The lasso gets the previous position, and the cursor shows the current one.
                    AppendLassoPoint(m_lastX, m_lastY);
                    g_lassoCursor = LassoPoint{x, y};
                }
                m_dragState |= 2;
                QuickRepaintView();
            }
        }
        m_lastX = x;
        m_lastY = y;
        return;
    }
    // Only a release that ends this edit's own drag does anything.
    if (message != kViewLButtonUp || m_dragState == 0) return;
    ShowWaitCursor(true);
    // The lasso runs through the last position moved to, then to the release.
    if (m_method == kLasso && !m_handleDrag && (m_dragState & 2)) AppendLassoPoint(m_lastX, m_lastY);
    m_lastX = x;
    m_lastY = y;
    if (m_handleDrag) {
        // The axis was turned; the release selects nothing.
    } else if (m_path <= 7 || (m_method == kRectangle && m_path == 8)) {
        const int32_t pick = PickPoint(x, y, 30);
        m_lastPick = pick;
        if (pick > 0 &&
            !(g_points[pick].flags & (POINT_FLAG_OUTLINE_VERTEX | POINT_FLAG_AREA_SELECTED))) {
            // A click adds to the selection and leaves earlier new-selection bits in place.
            WritePoints()[pick].flags |= POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION;
            ++m_selectedCount;
        }
    } else if (m_method == kLasso) {
        AppendLassoPoint(x, y);
        m_selectedCount += SelectInsideLasso();
        // As with the rectangle and the click, outline vertices stay out of the selection:
        // the duplicate check must never make one invalid.
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            RandomPoint& p = WritePoints()[i];
            if ((p.flags & POINT_FLAG_OUTLINE_VERTEX) && (p.flags & POINT_FLAG_NEW_SELECTION)) {
                p.flags &= static_cast<uint8_t>(~(POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION));
                --m_selectedCount;
            }
        }
    } else {
        SelectRectangle(m_startX, m_startY, x, y);
    }
    ShowWaitCursor(false);
    m_idleMoves = 0;
    g_lassoPointCount = 0;
    g_lassoDrawing = 0;
    m_path = 0;
    m_dragState = 0;
    m_handleDrag = false;
    // m_view is rebuilt from TILT and DIR, so after a handle drag the axis keeps only what those
    // two angles describe.
    RebuildView();
    Refresh();
    // A full repaint happens only when something is selected.
    if (m_selectedCount != 0) g_redrawMask = -1;
    Redraw(false);
}
