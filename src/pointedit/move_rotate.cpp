/*
 * Moves, turns and tilts every point not locked against change about a base point, drawing a
 * preview over the view, with commits that can be taken back one by one or all together. Typed,
 * wheeled and dragged values collect as a pending move, turn and tilt plus drag previews.
 * PendingTransform turns these into a matrix and an offset that act on the points as they now
 * stand, in an east, up, north frame. OnCommit refuses changes that would overflow the RND columns
 * or fold the TIN, stores each moved point's place before and after in a CommitUndo, applies the
 * change and adds it to the accumulated state. OnUndo and OnCancelAll put the stored places back
 * instead of applying an inverse, once they have checked the TIN stays whole.
 */
#include "pointedit/move_rotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "model/geometry.h"
#include "model/holes.h"
#include "model/point_followers.h"
#include "model/rnd_file.h"
#include "model/saved_generation.h"
#include "model/tin_query.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/point_place.h"
#include "shell/work_folder.h"
#include "view/display_flags.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"

CMoveRotateDlg* g_moveRotateDlg = nullptr;

namespace {
constexpr double kPi = 3.14159265358979323846;
double Rad(double degrees) { return degrees * kPi / 180.0; }
double Deg(double radians) { return radians * 180.0 / kPi; }

// X is north and Y east (see WorldAt), so the vector is east, up, north, and a turn about its
// second axis is a turn about the vertical.
void ToEun(const RandomPoint& p, double v[3]) {
    v[0] = p.y;
    v[1] = p.z;
    v[2] = p.x;
}
void FromEun(RandomPoint& p, const double v[3]) {
    p.y = v[0];
    p.z = v[1];
    p.x = v[2];
}
// Row-major: out[r] is row r of m times in.
void Apply(const Matrix3& m, const double in[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[3 * r] * in[0] + m[3 * r + 1] * in[1] + m[3 * r + 2] * in[2];
}
// p -> b + K·(p - b - pre) + post, as M·p + v.
void AboutBase(const Matrix3& k, const double b[3], const double pre[3], const double post[3],
               double v[3]) {
    // With b as the base and pre zero, as PendingTransform calls it, v = b - K·b + post. So M·p +
    // v turns p about the base and then shifts it by post.
    double shifted[3] = {b[0] + pre[0], b[1] + pre[1], b[2] + pre[2]};
    double kb[3];
    Apply(k, shifted, kb);
    for (int i = 0; i < 3; ++i) v[i] = b[i] - kb[i] + post[i];
}
// The points a commit moves: those the preview marked that are not change-locked.
bool Moves(const RandomPoint& p) { return (p.flags & POINT_FLAG_MOVE_SELECTED) && !PointChangeLocked(p); }
bool Nonzero(const double m[3]) { return m[0] != 0.0 || m[1] != 0.0 || m[2] != 0.0; }
double Length(const double m[3]) { return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]); }
}  // namespace

Matrix3 MoveRotateMatrix(double turnDegrees, double tiltDegrees, double tiltDirectionDegrees) {
    Matrix3 turn = IDENTITY3X3;
    RotationAboutY(Rad(turnDegrees), turn);  // [[c,0,s],[0,1,0],[-s,0,c]]
    const double c = Rad(tiltDirectionDegrees);
    // This horizontal axis (east -cos c, north sin c) lies at right angles to the bearing c (east
    // sin c, north cos c). For c = 0 it runs east-west, so the tilt lifts or lowers the north
    // side.
    const Vector3 axis{{-std::cos(c), 0.0, std::sin(c)}};
    Matrix3 tilt;
    AxisAngleMatrix(tilt, axis, Rad(tiltDegrees));
    Matrix3 g;
    // g = tilt·turn: applied to a vector, the turn acts first.
    MultiplyMatrix3(g, tilt, turn);
    return g;
}

CMoveRotateDlg::CMoveRotateDlg() = default;

CMoveRotateDlg::~CMoveRotateDlg() {
    // The moving points lose their marks, and the whole view is drawn again so no preview stays on
    // screen.
    ClearPointFlags(POINT_FLAG_MOVE_SELECTED);
    if (g_moveRotateDlg == this) g_moveRotateDlg = nullptr;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void CMoveRotateDlg::Refresh() {
    // Absolute values are shown relative to the base, so without a base the mode cannot stay on.
    if (!HasBase()) m_absolute = false;
    if (refreshControls) refreshControls();
}

void CMoveRotateDlg::Redraw(bool everything) {
    // The preview lives in the back buffer: a changed or ended preview needs the layers
    // drawn again, or the old one stays on the screen.
    if (everything || m_previewDrawn || PreviewPending()) g_redrawMask = -1;
    InvalidateAndUpdateView();
}

// ---- base ----

void CMoveRotateDlg::SetBasePoint(int32_t index) {
    // An index outside the points leaves the base as it was.
    if (index < 1 || index > g_pointCount) return;
    m_baseSource = index;
    // The base is a copy, so it keeps its place even when the point is later moved or deleted;
    // FollowBase looks for the point again.
    m_base = g_points[index];
}

void CMoveRotateDlg::SetFreeBase(double x, double y, double z) {
    m_baseSource = kFreeBase;
    // Marked free, the base is no point's copy, and RecopyBase leaves it alone.
    m_base = RandomPoint{};
    m_base.x = x;
    m_base.y = y;
    m_base.z = z;
}

void CMoveRotateDlg::RecopyBase() {
    if (m_baseSource >= 1 && m_baseSource <= g_pointCount) m_base = g_points[m_baseSource];
}

void CMoveRotateDlg::FollowBase() {
    // The base is a copy of its point as last seen; a point deleted, or moved by anyone
    // else, is no longer found, and the base stays where it was as a free one.
    if (m_baseSource < 1) return;
    // Matched by place, so among points sharing one place the lowest number is taken.
    const PointPlace at = PlaceOf(m_base);
    if (m_baseSource <= g_pointCount && PlaceOf(g_points[m_baseSource]) == at) return;
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (PlaceOf(g_points[i]) == at) {
            m_baseSource = i;
            return;
        }
    m_baseSource = kFreeBase;
}

std::string CMoveRotateDlg::BaseLabel() const {
    if (m_baseSource == kNoBase) return "---";
    if (m_baseSource == kFreeBase) return "free";
    return std::to_string(m_baseSource);
}

// ---- values ----

void CMoveRotateDlg::SetAbsoluteMode(bool absolute) {
    m_absolute = absolute && HasBase();
    Refresh();
}

void CMoveRotateDlg::SetMouseOperation(int32_t operation) {
    m_mouseOperation = operation;
    Refresh();
}

void CMoveRotateDlg::SetPending(double mx, double my, double mz, double rotation, double tilt,
                                double tiltDirection) {
    m_move[0] = mx;
    m_move[1] = my;
    m_move[2] = mz;
    m_rotation = rotation;
    // The tilt is held within -180..180 and the direction within 0..360.
    m_tilt = std::clamp(tilt, -180.0, 180.0);
    m_tiltDirection = WrapDegrees360(tiltDirection);
}

double CMoveRotateDlg::ShownValue(int id) const {
    const double base[3] = {m_base.x, m_base.y, m_base.z};
    switch (id) {
        case kMoveXEdit:
        case kMoveYEdit:
        case kMoveZEdit: {
            // Absolute mode shows the base's coordinate plus the move: a base X of 100 with a
            // pending move of 5 shows 105.
            const int axis = id - kMoveXEdit;
            const double v = m_move[axis] + m_movePreview[axis];
            return AbsoluteMode() ? base[axis] + v : v;
        }
        case kRotationEdit:
            // The turn field shows the pending turn plus the drag's, not the accumulated turn.
            return WrapDegrees360(m_rotation + m_rotationPreview);
        case kTiltDirectionEdit:
            return WrapDegrees360(m_tiltDirection);
        case kTiltEdit:
            return std::clamp(m_tilt, -180.0, 180.0);
        default:
            return 0.0;
    }
}

void CMoveRotateDlg::EditLeft(int id, double value, bool enter, bool escape) {
    // A field left at 0 without Enter keeps the value it had; only Enter writes a zero.
    if (escape) return;
    if (value == 0.0 && !enter) return;
    const double base[3] = {m_base.x, m_base.y, m_base.z};
    switch (id) {
        case kMoveXEdit:
        case kMoveYEdit:
        case kMoveZEdit: {
            const int axis = id - kMoveXEdit;
            // In absolute mode the typed value is a coordinate: 105 typed over a base X of 100
            // stores a move of 5.
            m_move[axis] = AbsoluteMode() ? value - base[axis] : value;
            m_movePreview[axis] = 0.0;
            break;
        }
        case kRotationEdit:
            m_rotation = WrapDegrees360(value);
            m_rotationPreview = 0.0;
            break;
        case kTiltDirectionEdit:
            m_tiltDirection = WrapDegrees360(value);
            break;
        case kTiltEdit:
            m_tilt = std::clamp(value, -180.0, 180.0);
            break;
        default:
            return;
    }
    Refresh();
    Redraw(false);
}

void CMoveRotateDlg::WheelOnEdit(int id, int32_t delta) {
    // One unit per wheel notch, whatever the size of the delta.
    const double step = delta > 0 ? 1.0 : -1.0;
    switch (id) {
        case kMoveXEdit:
        case kMoveYEdit:
        case kMoveZEdit:
            m_move[id - kMoveXEdit] += step;
            break;
        case kRotationEdit:
            m_rotation = WrapDegrees360(m_rotation + step);
            break;
        case kTiltDirectionEdit:
            m_tiltDirection = WrapDegrees360(m_tiltDirection + step);
            break;
        case kTiltEdit:
            m_tilt = std::clamp(m_tilt + step, -180.0, 180.0);
            break;
        default:
            return;
    }
    Refresh();
    Redraw(false);
}

// ---- transforms ----

void CMoveRotateDlg::PendingTransform(Matrix3& m, double v[3]) const {
    const double moveNorth = m_move[0] + m_movePreview[0];
    const double moveEast = m_move[1] + m_movePreview[1];
    const double moveUp = m_move[2] + m_movePreview[2];
    // Reordered into the east, up, north frame of ToEun.
    const double shift[3] = {moveEast, moveUp, moveNorth};
    const double r = m_rotation + m_rotationPreview;
    // Tilt 0 over a committed tilt levels the body: that is a change too.
    if (r == 0.0 && m_tilt == 0.0 && m_committedTilt == 0.0) {
        // With no turn and no tilt pending or committed, the wanted orientation equals the
        // committed one, so the matrix is the identity and the shift alone moves the points.
        m = IDENTITY3X3;
        for (int i = 0; i < 3; ++i) v[i] = shift[i];
        return;
    }
    // Both orientations include the accumulated turn. The points already stand in the committed
    // orientation, so combining it with the one wanted now leaves only the change.
    const Matrix3 now = MoveRotateMatrix(m_accRotation + r, m_tilt, m_tiltDirection);
    const Matrix3 before = MoveRotateMatrix(m_accRotation, m_committedTilt, m_committedDirection);
    MultiplyMatrix3Transposed(m, now, before);
    double b[3];
    ToEun(m_base, b);
    const double zero[3] = {0, 0, 0};
    // The base stays the pivot: the change turns the points about it and then adds the move.
    AboutBase(m, b, zero, shift, v);
}

void CMoveRotateDlg::MarkMovingPoints() {
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        // Every point not locked is marked, and that mark decides what ApplyToMovingPoints and
        // Moves take.
        if (!PointChangeLocked(p)) p.flags |= POINT_FLAG_MOVE_SELECTED;
    }
}

void CMoveRotateDlg::ApplyToMovingPoints(const Matrix3& m, const double v[3]) {
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        if (!Moves(p)) continue;
        double a[3], b[3];
        ToEun(p, a);
        Apply(m, a, b);
        for (int k = 0; k < 3; ++k) b[k] += v[k];
        FromEun(p, b);
    }
    // composite = (m, v) after (M, V): m·M, m·V + v.
    Matrix3 cm;
    // Example: with the composite (M, V) of the commits so far, a point p stood at M·p + V; this
    // commit puts it at m·(M·p + V) + v.
    MultiplyMatrix3(cm, m, m_compositeM);
    double cv[3];
    Apply(m, m_compositeV, cv);
    for (int k = 0; k < 3; ++k) m_compositeV[k] = cv[k] + v[k];
    m_compositeM = cm;
    g_dataChanged = -1;
}

bool CMoveRotateDlg::RefusedBeyondColumns(const Matrix3& m, const double v[3]) const {
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        // Points already out of range before the change do not block the commit.
        const RandomPoint& p = g_points[i];
        // The points the commit moves: every one not locked against change.
        if (PointChangeLocked(p) || !FitsRndPoint(p.x, p.y, p.z)) continue;
        double a[3], b[3];
        ToEun(p, a);
        Apply(m, a, b);
        for (int k = 0; k < 3; ++k) b[k] += v[k];
        RandomPoint after = p;
        FromEun(after, b);
        // The first point that would no longer fit is named in the message and stops the commit.
        if (FitsRndPoint(after.x, after.y, after.z)) continue;
        ShowMessage(FormatString("点 %d の座標値がファイルの桁数に収まらなくなるため確定できません。\n"
                                 "X=%.4f Y=%.4f Z=%.3f",
                                 i, after.x, after.y, after.z),
                    "", msg::kOk | msg::kIconWarning);
        return true;
    }
    return false;
}

namespace {
// Moving the points to the places the TIN would not stay whole under: told with the
// message for the step (a %d for the point), and true comes back.
bool RefusedBreakingTin(const std::vector<int32_t>& points, const std::vector<double>& xs,
                        const std::vector<double>& ys, const char* format,
                        const std::set<PlanTriangle>* heldBefore = nullptr,
                        const std::set<PlanTrianglePair>* overlappedBefore = nullptr) {
    // 0 means no point breaks the TIN; otherwise the point's number fills the message's %d.
    const int32_t at = PointBreakingTinWhenMoved(points, xs, ys, heldBefore, overlappedBefore);
    if (at == 0) return false;
    ShowMessage(FormatString(format, at), "", msg::kOk | msg::kIconWarning);
    return true;
}
}  // namespace

bool CMoveRotateDlg::RefusedFoldingTin(const Matrix3& m, const double v[3]) const {
    // Without a TIN there is nothing that could fold.
    if (g_tinEdgeCount <= 0) return false;
    std::vector<int32_t> points;
    std::vector<double> xs, ys;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        if (PointChangeLocked(p)) continue;
        double a[3], b[3];
        ToEun(p, a);
        Apply(m, a, b);
        points.push_back(i);
        // The plan places after the change: x (north) from the third component, y (east) from the
        // first.
        xs.push_back(b[2] + v[2]);
        ys.push_back(b[0] + v[0]);
    }
    return RefusedBreakingTin(points, xs, ys,
                              "点 %d を含む三角網の三角形が裏返るかつぶれるため確定できません。\n"
                              "移動量や回転角を変えるか、動かさない点をロックするか、三角網データを消去してから移して計算し直してください。");
}

void CMoveRotateDlg::UpdateChangedState() {
    // 0 means nothing changed, 1 moved only, 3 turned or tilted; differences below 1e-5 count as
    // none.
    if (Length(m_accMove) > 1e-5)
        m_changedState = 1;
    else
        m_changedState = 0;
    if (std::fabs(m_accRotation) > 1e-5 || std::fabs(m_committedTilt) > 1e-5) m_changedState = 3;
    // The committed tilt stays even when too small to count: it is where the body stands,
    // and the tilt field still holds it, so clearing it would tilt the body again with
    // every later commit.
    if (m_changedState == 0) {
        m_accMove[0] = m_accMove[1] = m_accMove[2] = 0.0;
        m_accRotation = 0.0;
    }
}

void CMoveRotateDlg::OnCommit() {
    // Turned for viewing by the duplicate window, the points would be moved in its frame.
    if (RefusedWhileTurned()) return;
    // The base first follows its point, in case the points were renumbered or the point was
    // edited.
    FollowBase();
    const double r = m_rotation;
    const double m[3] = {m_move[0], m_move[1], m_move[2]};
    // With no move, turn or tilt, only the turn field is cleared.
    if (r == 0.0 && m_tilt == 0.0 && m_committedTilt == 0.0 && !Nonzero(m)) {
        m_rotation = 0.0;
    } else {
        Matrix3 k;
        double v[3];
        PendingTransform(k, v);
        // Either refusal leaves the points and the pending values untouched.
        if (RefusedBeyondColumns(k, v) || RefusedFoldingTin(k, v)) return;
        // The state before the first commit is what a full take-back restores.
        if (m_commits.empty()) NoteStateBeforeFirstCommit();
        MarkMovingPoints();
        CommitUndo undo;
        std::vector<int32_t> moving;
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (Moves(g_points[i])) moving.push_back(i);
        // Kept as long as the commit can be taken back: no room to spare.
        undo.points.reserve(moving.size());
        // The places before the change; each entry's after place is filled once the change is
        // applied.
        for (int32_t i : moving) undo.points.push_back({PlaceOf(g_points[i]), {}});
        if (g_tinEdgeCount > 0) {
            // Triangles already flat, folded or overlapping before the move are kept, so taking
            // the commit back is not refused because of them.
            undo.flatBefore = FlatOrFoldedTriangles(moving);
            undo.overlappedBefore = OverlappingTrianglesAt(moving);
        }
        undo.base = m_base;
        std::copy(m_accMove, m_accMove + 3, undo.accMove);
        undo.accRotation = m_accRotation;
        undo.committedTilt = m_committedTilt;
        undo.committedDirection = m_committedDirection;
        undo.compositeM = m_compositeM;
        std::copy(m_compositeV, m_compositeV + 3, undo.compositeV);
        ApplyToMovingPoints(k, v);
        for (size_t j = 0; j < moving.size(); ++j) undo.points[j].after = PlaceOf(g_points[moving[j]]);
        NoteTwins(undo, moving);
        m_commits.push_back(std::move(undo));

        // The m_last values feed OnUndo, which puts them back into the fields.
        m_lastBase = m_base;
        for (int i = 0; i < 3; ++i) {
            m_lastMove[i] = m[i];
            m_accMove[i] += m[i];
        }
        m_lastRotation = r;
        m_lastCommit = true;
        m_accRotation += r;
        // Example: 170 accumulated plus 30 committed gives 200, which is held as -160.
        if (m_accRotation > 180.0) m_accRotation -= 360.0;
        // A move alone leaves the body tilted as it was.
        if (r != 0.0 || m_tilt != 0.0 || m_committedTilt != 0.0) {
            m_committedTilt = m_tilt;
            m_committedDirection = m_tiltDirection;
        }
        UpdateChangedState();
        // Kind 1 means a TIN preview showed the structure. After its commit, kind 2 makes the
        // structure invalidate the ground below it and makes SaveRnd write only the moved points.
        if (m_previewKind == 1) {
            m_previewKind = 2;
            // Validity before the change, so that what ReinvalidateUnderStructure altered can be
            // found.
            std::vector<int16_t> before(static_cast<size_t>(g_pointCount) + 1);
            for (int32_t i = 1; i <= g_pointCount; ++i) before[i] = g_points[i].invalid;
            ReinvalidateUnderStructure();
            // A twin on a marked place is kept too, unchanged or not: by place alone, a twin
            // invalid already would be made valid with the one the commit marked.
            PointPlaceMap<bool> markedAt[2];
            // The places of changed points, split into moved and not moved, since a moved point
            // can share a place with a ground point.
            for (int32_t i = 1; i <= g_pointCount; ++i)
                if (g_points[i].invalid != before[i])
                    markedAt[Moves(g_points[i])][PlaceOf(g_points[i])] = true;
            for (int32_t i = 1; i <= g_pointCount; ++i) {
                const RandomPoint& p = g_points[i];
                const bool moved = Moves(p);
                if (!markedAt[moved].contains(PlaceOf(p))) continue;
                // Each mark keeps the place, the validity before and after, the side and the name,
                // for PutBack.
                CommitUndo::Marked mark{PlaceOf(p), before[i], p.invalid, moved, {}};
                std::memcpy(mark.name.data(), p.name, mark.name.size());
                m_commits.back().marks.push_back(mark);
            }
        }
        // The base point goes with the move.
        m_base.x += m[0];
        m_base.y += m[1];
        // Only the plan move shifts a free base; a base that is a point is copied again from that
        // point.
        RecopyBase();
    }
    // The pending values are cleared, so the fields now show zeros over the new state.
    m_move[0] = m_move[1] = m_move[2] = 0.0;
    m_rotation = 0.0;
    m_movePreview[0] = m_movePreview[1] = m_movePreview[2] = 0.0;
    m_rotationPreview = 0.0;
    Refresh();
    Redraw(true);
}

namespace {
// What the document's change flag holds of the points (count, places, validity, names) in
// one number. Each word is mixed in by a one-to-one step after the words before it, so one
// changed word always changes the result; more changes leave it the same by a chance of
// 2^-64.
uint64_t PointsFingerprint() {
    const auto mix = [](uint64_t h) {
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        return h ^ (h >> 31);
    };
    auto bits = [](double v) {
        // -0 and 0 are one place.
        if (v == 0.0) v = 0.0;
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    // The count is mixed in first; then, for each point, its three coordinates, its validity and
    // its name zero-padded to 16 bytes.
    uint64_t h = mix(static_cast<uint64_t>(g_pointCount));
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        uint64_t name[2] = {0, 0};
        static_assert(sizeof p.name <= sizeof name);
        std::memcpy(name, p.name, sizeof p.name);
        // invalid goes through uint16_t, so a negative value always gives one fixed word.
        for (const uint64_t w : {bits(p.x), bits(p.y), bits(p.z), static_cast<uint64_t>(static_cast<uint16_t>(p.invalid)),
                                 name[0], name[1]})
            h = mix(h ^ w);
    }
    return h;
}
}  // namespace

void CMoveRotateDlg::NoteStateBeforeFirstCommit() {
    m_dataChangedBefore = g_dataChanged;
    m_savedGenerationBefore = g_dataSavedGeneration;
    m_pointsBefore = PointsFingerprint();
}

void CMoveRotateDlg::RestoreChangedFlagWhenAllTakenBack() {
    // Only once every commit has been taken back.
    if (!m_commits.empty()) return;
    // Points edited, added or deleted meanwhile by other tools keep the document changed, and
    // so does a save in between: the file holds the commits.
    if (m_savedGenerationBefore == g_dataSavedGeneration && PointsFingerprint() == m_pointsBefore)
        g_dataChanged = m_dataChangedBefore;
}

void CMoveRotateDlg::NoteTwins(CommitUndo& undo, const std::vector<int32_t>& moving) {
    // A NaN place equals nothing, so it cannot be a twin, and it would upset the sort.
    const auto hasNan = [](const PointPlace& a) { return a[0] != a[0] || a[1] != a[1] || a[2] != a[2]; };
    std::vector<uint32_t> order;
    for (size_t j = 0; j < undo.points.size(); ++j)
        if (!hasNan(undo.points[j].after)) order.push_back(static_cast<uint32_t>(j));
    // After sorting by place twins are neighbours: an entry equal to the one before or after it is
    // kept.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return undo.points[a].after < undo.points[b].after; });
    std::vector<uint32_t> twins;
    for (size_t k = 0; k < order.size(); ++k) {
        const PointPlace& place = undo.points[order[k]].after;
        if ((k > 0 && undo.points[order[k - 1]].after == place) ||
            (k + 1 < order.size() && undo.points[order[k + 1]].after == place))
            twins.push_back(order[k]);
    }
    // Sorted by index, since TwinNamed searches them with lower_bound.
    std::sort(twins.begin(), twins.end());
    undo.twins.reserve(twins.size());
    for (uint32_t j : twins) {
        CommitUndo::Twin t{j, {}};
        // The name each twin had at the commit, used to tell them apart when the places are put
        // back.
        std::memcpy(t.name.data(), g_points[moving[j]].name, t.name.size());
        undo.twins.push_back(t);
    }
}

bool CMoveRotateDlg::TwinNamed(const CommitUndo& undo, uint32_t index, const char* name) {
    const auto it = std::lower_bound(undo.twins.begin(), undo.twins.end(), index,
                                     [](const CommitUndo::Twin& t, uint32_t j) { return t.index < j; });
    // Names are compared over the stored length, so a twin whose name changed since is not
    // recognised.
    return it != undo.twins.end() && it->index == index &&
           std::strncmp(it->name.data(), name, it->name.size()) == 0;
}

void CMoveRotateDlg::PutBackPlaces(const CommitUndo& undo, std::vector<PointPlace>& at) {
    // The coordinates kept, not an inverse transform: a turn and its inverse round, and
    // near-collinear points could come back on the other side of each other.
    // A point not where the commit left it was edited since and stays as it is. Points a
    // hair apart near 1e6 can be turned onto one place: they go back to their own places in
    // the order of their numbers, which deletions and insertions keep, the one of the same
    // name first (its twin may have been deleted); more points than the commit left on a
    // place all take its first.
    const int32_t last = std::min(g_pointCount, static_cast<int32_t>(at.size()) - 1);
    // Nothing edited since: the unmoved points stand where the commit left them, in the
    // same order, and each takes its own place back without a search.
    {
        size_t k = 0;
        bool same = true;
        for (int32_t i = 1; i <= last && same; ++i) {
            if (PointChangeLocked(g_points[i])) continue;
            // The commit stored the unlocked points in point order. Each of them must still stand
            // at its after place, and their count must match.
            same = k < undo.points.size() && at[i] == undo.points[k].after;
            ++k;
        }
        if (same && k == undo.points.size()) {
            k = 0;
            for (int32_t i = 1; i <= last; ++i)
                if (!PointChangeLocked(g_points[i])) at[i] = undo.points[k++].before;
            return;
        }
    }
    // Else the places the commit left and the points now are both sorted by place and
    // walked side by side. A NaN equals nothing and is found by no one.
    const auto hasNan = [](const PointPlace& a) { return a[0] != a[0] || a[1] != a[1] || a[2] != a[2]; };
    struct Keyed {
        PointPlace place;
        uint32_t index;
        // Ties in place keep the order of the numbers.
        bool operator<(const Keyed& o) const { return place < o.place || (!(o.place < place) && index < o.index); }
    };
    std::vector<Keyed> left, now;
    left.reserve(undo.points.size());
    for (size_t j = 0; j < undo.points.size(); ++j)
        if (!hasNan(undo.points[j].after)) left.push_back({undo.points[j].after, static_cast<uint32_t>(j)});
    std::sort(left.begin(), left.end());
    for (int32_t i = 1; i <= last; ++i)
        if (!PointChangeLocked(g_points[i]) && !hasNan(at[i])) now.push_back({at[i], static_cast<uint32_t>(i)});
    std::sort(now.begin(), now.end());
    size_t a = 0;
    for (size_t g = 0; g < left.size();) {
        const PointPlace& place = left[g].place;
        // The group g..end holds the commit's entries left on one place; present points below that
        // place are skipped.
        size_t end = g + 1;
        while (end < left.size() && !(place < left[end].place)) ++end;
        while (a < now.size() && now[a].place < place) ++a;
        // Each present point on this place takes an entry of the group. Example: twins stored as
        // j1 named P and j2 named Q, with present point 5 named Q and point 7 named P. Point 5
        // finds Q at j2 and takes its before place; next then moves past the group, so point 7
        // falls back to j1, the group's first entry.
        for (size_t next = g; a < now.size() && !(place < now[a].place); ++a) {
            size_t take = next;
            // The name search runs only when the group holds two entries or more.
            for (size_t q = next; end - g > 1 && q < end; ++q)
                if (TwinNamed(undo, left[q].index, g_points[now[a].index].name)) {
                    take = q;
                    break;
                }
            if (take < end) {
                at[now[a].index] = undo.points[left[take].index].before;
                next = take + 1;
            } else {
                // When more present points stand on the place than the group holds, the extra ones
                // take the first entry's before place.
                at[now[a].index] = undo.points[left[g].index].before;
            }
        }
        g = end;
    }
}

bool CMoveRotateDlg::RefusedPuttingBack(size_t commits) const {
    // Nothing is refused without a TIN, or when asked for no commits or for more commits than are
    // stored.
    if (g_tinEdgeCount <= 0 || commits == 0 || commits > m_commits.size()) return false;
    std::vector<PointPlace> at(static_cast<size_t>(g_pointCount) + 1);
    for (int32_t i = 1; i <= g_pointCount; ++i) at[i] = PlaceOf(g_points[i]);
    std::set<PlanTriangle> flatBefore;
    std::set<PlanTrianglePair> overlappedBefore;
    // Newest first, in the order they would be put back; triangles broken before any of these
    // commits are excused.
    for (size_t k = 0; k < commits; ++k) {
        const CommitUndo& undo = m_commits[m_commits.size() - 1 - k];
        PutBackPlaces(undo, at);
        flatBefore.insert(undo.flatBefore.begin(), undo.flatBefore.end());
        overlappedBefore.insert(undo.overlappedBefore.begin(), undo.overlappedBefore.end());
    }
    std::vector<int32_t> points;
    std::vector<double> xs, ys;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        // Only points that would change place are tested.
        if (at[i] == PlaceOf(g_points[i])) continue;
        points.push_back(i);
        xs.push_back(at[i][0]);
        ys.push_back(at[i][1]);
    }
    // Points edited since the commit stay where they are, and the TIN there could fold.
    return RefusedBreakingTin(points, xs, ys,
                              "点 %d を含む三角網の三角形が裏返るかつぶれるため元に戻せません。\n"
                              "その後に動かした点を先に戻してください。",
                              &flatBefore, &overlappedBefore);
}

void CMoveRotateDlg::PutBack(const CommitUndo& undo) {
    // Moved points may land exactly on ground points: the two are told apart. Twins share a
    // place and take its marks in the order of their numbers, the one of the same name first.
    PointPlaceMap<std::vector<size_t>> marks[2];
    // Marks are grouped by side and place, in the order they were stored.
    for (size_t k = 0; k < undo.marks.size(); ++k)
        marks[undo.marks[k].moved][undo.marks[k].at].push_back(k);
    std::vector<bool> taken(undo.marks.size(), false);
    std::vector<PointPlace> at(static_cast<size_t>(g_pointCount) + 1);
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        at[i] = PlaceOf(p);
        if (undo.marks.empty()) continue;
        // Not by the move mark: an undo that leaves only hair-small commits clears it.
        const bool moves = !PointChangeLocked(p);
        const auto place = marks[moves].find(PlaceOf(p));
        if (place == marks[moves].end()) continue;
        size_t pick = undo.marks.size();
        for (size_t k : place->second) {
            const CommitUndo::Marked& m = undo.marks[k];
            // A mark fits only while the point's validity is still what the commit left. A mark
            // with the same name is preferred, else the first untaken one.
            if (taken[k] || p.invalid != m.after) continue;
            if (pick == undo.marks.size()) pick = k;
            if (std::strncmp(m.name.data(), p.name, m.name.size()) == 0) {
                pick = k;
                break;
            }
        }
        if (pick == undo.marks.size()) continue;
        taken[pick] = true;
        WritePoints()[i].invalid = undo.marks[pick].before;
    }
    // Validity is restored before the places, so the marks are found at the places the commit
    // left.
    PutBackPlaces(undo, at);
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        // Unchanged places are not written.
        if (at[i] == PlaceOf(g_points[i])) continue;
        RandomPoint& w = WritePoints()[i];
        w.x = at[i][0];
        w.y = at[i][1];
        w.z = at[i][2];
    }
    std::copy(undo.accMove, undo.accMove + 3, m_accMove);
    m_accRotation = undo.accRotation;
    m_committedTilt = undo.committedTilt;
    m_committedDirection = undo.committedDirection;
    m_compositeM = undo.compositeM;
    std::copy(undo.compositeV, undo.compositeV + 3, m_compositeV);
    // A point base is copied again by the caller; a free base goes back to where it stood before
    // this commit.
    if (m_baseSource == kFreeBase) m_base = undo.base;
    g_dataChanged = -1;
}

void CMoveRotateDlg::OnUndo() {
    if (RefusedWhileTurned()) return;
    FollowBase();
    // Without a committed tilt, the tilt field is cleared too.
    if (m_committedTilt == 0.0) m_tilt = 0.0;
    // Only the last commit can be taken back this way, and only once until the next commit.
    if (!m_lastCommit || m_commits.empty()) {
        Refresh();
        return;
    }
    if (RefusedPuttingBack(1)) return;
    // One step back: the commits before the last keep what they did, their tilt included.
    PutBack(m_commits.back());
    m_commits.pop_back();
    RestoreChangedFlagWhenAllTakenBack();
    UpdateChangedState();
    if (m_changedState == 0) {
        ClearPointFlags(POINT_FLAG_MOVE_SELECTED);
        m_previewKind = 0;
    }
    RecopyBase();
    // The move and turn of the commit just taken back go back into the fields, so committing again
    // redoes it.
    for (int i = 0; i < 3; ++i) m_move[i] = m_lastMove[i];
    m_rotation = m_lastRotation;
    m_lastCommit = false;
    m_lastMove[0] = m_lastMove[1] = m_lastMove[2] = 0.0;
    m_lastRotation = 0.0;
    Refresh();
    Redraw(true);
}

void CMoveRotateDlg::OnCancelAll() {
    if (RefusedWhileTurned()) return;
    FollowBase();
    // All commits are checked together before any is put back, so a refusal leaves every one of
    // them in place.
    if (RefusedPuttingBack(m_commits.size())) return;
    // Newest first.
    for (auto it = m_commits.rbegin(); it != m_commits.rend(); ++it) PutBack(*it);
    const bool any = !m_commits.empty();
    m_commits.clear();
    if (any) RestoreChangedFlagWhenAllTakenBack();
    m_compositeM = IDENTITY3X3;
    m_compositeV[0] = m_compositeV[1] = m_compositeV[2] = 0.0;
    for (int i = 0; i < 3; ++i) m_accMove[i] = m_move[i] = m_movePreview[i] = m_lastMove[i] = 0.0;
    m_accRotation = m_rotation = m_rotationPreview = m_lastRotation = 0.0;
    m_committedTilt = m_committedDirection = 0.0;
    m_tilt = 0.0;
    m_lastCommit = false;
    m_changedState = 0;
    ClearPointFlags(POINT_FLAG_MOVE_SELECTED);
    m_previewKind = 0;
    RecopyBase();
    Refresh();
    Redraw(true);
}

// The structure's hole triangles, where they lie after the move, make the terrain points
// below them invalid; the moved points themselves are valid.
void CMoveRotateDlg::ReinvalidateUnderStructure() {
    // Counting stops at three; with two or fewer unmoved points, no ground is invalidated.
    int32_t still = 0;
    for (int32_t i = 1; i <= g_pointCount && still <= 2; ++i)
        if (!(g_points[i].flags & POINT_FLAG_MOVE_SELECTED)) ++still;
    if (still <= 2) return;
    constexpr int32_t kSide = 4096;
    // The extent maps onto about 4000 of the 4096 cells, around cell 2048. With an extent size of
    // 500, a point 100 east of the centre falls in column 2448.
    const double scale = 2000.0 / (g_extentSize > 0 ? g_extentSize : 1.0);
    auto column = [&](double y) { return (y - g_extentCenterY) * scale + 2048.0; };
    auto row = [&](double x) { return (x - g_extentCenterX) * scale + 2048.0; };
    PixelMask raster(kSide, kSide);
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& t = g_tinEdges[e];
        // Flip and watershed marks carry negative ends over ground: only the hole form covers.
        if (!IsHoleRecord(t)) continue;
        const int32_t v[3] = {std::abs(t.a), std::abs(t.b), std::abs(t.apexSearch)};
        bool ok = true;
        // A triangle with a corner outside the points is left out.
        for (int32_t k : v) ok = ok && k >= 1 && k <= g_pointCount;
        if (!ok) continue;
        std::vector<double> xs(3), ys(3);
        for (int k = 0; k < 3; ++k) {
            xs[k] = column(g_points[v[k]].y);
            ys[k] = row(g_points[v[k]].x);
        }
        raster.FillPolygon(xs, ys);
    }
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        // Moved points become valid, and an unmoved valid point on a filled cell becomes invalid;
        // points already invalid stay so.
        if (p.flags & POINT_FLAG_MOVE_SELECTED) {
            p.invalid = 0;
        } else if (p.invalid == 0 &&
                   raster.Get(SaturatedTrunc<int32_t>(std::floor(column(p.y) + 0.5)),
                              SaturatedTrunc<int32_t>(std::floor(row(p.x) + 0.5)))) {
            p.invalid = 1;
        }
    }
}

// ---- save ----

bool CMoveRotateDlg::SaveRnd(const std::string& path) const {
    // Points turned for viewing by the duplicate-point window are stored as surveyed.
    RestoreSurveyFrame();
    // After a structure commit, only the moved points go to the file.
    const bool movedOnly = m_previewKind == 2;
    const auto keep = [movedOnly](const RandomPoint& p) {
        return !movedOnly || (p.flags & POINT_FLAG_MOVE_SELECTED) != 0;
    };
    return WriteRndFile(path, keep);
}

bool CMoveRotateDlg::OnSave() {
    FileDialogRequest request;
    request.save = true;
    request.title = "ランダムファイルの保存";
    request.filter = "ランダムファイル (*.RND)|*.RND|すべてのファイル|*.*|";
    request.defaultExtension = "RND";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    // An empty path means the file dialog was cancelled.
    if (path.empty()) return false;
    return SaveRnd(WithDefaultExtension(path, "RND"));
}

// ---- view ----

bool CMoveRotateDlg::ProjectBase(int32_t& column, int32_t& row) const {
    if (!HasBase()) return false;
    RandomPoint b = m_base;
    b.hidden = 0;
    ProjectRecord(b);
    // When ProjectRecord sets bit 0x01 or 0x04, the base is not placed on the view and no overlay
    // is drawn.
    if (b.hidden & 0x05) return false;
    column = g_viewportCenterX + b.screenX;
    row = g_viewportCenterY - b.screenY;
    return true;
}

void CMoveRotateDlg::WorldAt(int32_t x, int32_t y, double& east, double& north) const {
    const double scale = g_viewScale > 0 ? g_viewScale : 1.0;
    // The plan view's inverse: columns run east and rows run north upward, about the view centre,
    // whose X is north.
    east = (x - g_viewportCenterX) / scale + g_viewCenterY;
    north = (g_viewportCenterY - y) / scale + g_viewCenterX;
}

namespace {
// The compass bearing of the cursor seen from the base point's screen position; in the
// bird's-eye view the upward component is stretched back onto the ground and the camera's
// azimuth added.
double ScreenBearing(int32_t x, int32_t y, int32_t bx, int32_t by) {
    // Compass bearing clockwise from north: a cursor straight right of the base gives an atan2 of
    // 0, which becomes 90 (east).
    double up = by - y;
    if (g_birdsEyeOn) {
        const double s = -std::sin(g_birdsEyeTilt);
        // Dividing by -sin of the camera tilt stretches the upward component back onto the ground;
        // a factor near zero is left out.
        if (std::fabs(s) > 1e-6) up /= s;
    }
    const double angle = Deg(std::atan2(up, static_cast<double>(x - bx)));
    return 90.0 - angle + (g_birdsEyeOn ? Deg(g_birdsEyeAzimuth) : 0.0);
}

constexpr int32_t kDirectionHandlePixels = 40;
constexpr int32_t kGaugeOffset = 60;
constexpr int32_t kGaugeLength = 50;
}  // namespace

AreaOverlay CMoveRotateDlg::HandleOverlay() const {
    AreaOverlay overlay;
    int32_t bx, by;
    if (!ProjectBase(bx, by)) return overlay;
    const uint32_t dark = 0x2040C0, white = 0xFFFFFF;
    // Each line is drawn dark and 3 pixels wide, with a white 1-pixel line on top.
    for (const auto& [w, c] : {std::pair<int32_t, uint32_t>{3, dark}, {1, white}}) {
        overlay.lines.push_back({bx - 5, by, bx + 5, by, c, w});
        overlay.lines.push_back({bx, by - 5, bx, by + 5, c, w});
    }
    const double c = Rad(m_tiltDirection);
    // The handle lies 40 pixels from the base toward the tilt direction, with north up: a
    // direction of 90 puts it 40 pixels to the right.
    const int32_t hx = bx + static_cast<int32_t>(std::lround(kDirectionHandlePixels * std::sin(c)));
    const int32_t hy = by - static_cast<int32_t>(std::lround(kDirectionHandlePixels * std::cos(c)));
    overlay.lines.push_back({bx, by, hx, hy, 0xC04020, 3});
    overlay.lines.push_back({bx, by, hx, hy, white, 1});
    overlay.handles.push_back({hx, hy});
    if (g_birdsEyeOn) {
        const int32_t gx = bx + kGaugeOffset;
        overlay.lines.push_back({gx, by, gx, by - kGaugeLength, dark, 3});
        const double pixels = std::tan(Rad(std::clamp(m_tilt, -80.0, 80.0))) * kGaugeLength / 0.1;
        const int32_t top = by - static_cast<int32_t>(std::clamp(pixels, -400.0, 400.0));
        overlay.handles.push_back({gx, top});
    }
    return overlay;
}

void CMoveRotateDlg::OnViewMouse(int32_t message, int32_t flags, int32_t x, int32_t y) {
    if ((flags & kMouseFlagControl) || IsKeyDown(key::kAlt)) return;
    const bool left = (flags & kMouseFlagLeft) != 0;
    const bool up = message == kViewLButtonUp;
    int32_t op = kMouseNone;
    // Base picking overrides the others; Shift with the left button turns; otherwise the chosen
    // operation applies.
    if (m_mouseOperation == kMouseBase)
        op = kMouseBase;
    else if ((flags & kMouseFlagShift) && (left || up))
        op = kMouseRotate;
    else if (left || up)
        op = m_mouseOperation;

    if (message == kViewLButtonDown) {
        m_handle = 0;
        const AreaOverlay overlay = HandleOverlay();
        if (!overlay.handles.empty()) {
            const LassoPointXY& h = overlay.handles[0];
            // A press within 4 pixels grabs a handle. The tilt gauge is tested after the direction
            // handle, so it wins where both lie.
            if (std::abs(x - h.x) < 5 && std::abs(y - h.y) < 5) m_handle = 1;
            if (g_birdsEyeOn && overlay.handles.size() > 1 &&
                std::abs(x - overlay.handles[1].x) < 5 && std::abs(y - overlay.handles[1].y) < 5)
                m_handle = 2;
        }
        WorldAt(x, y, m_dragStartEast, m_dragStartNorth);
        m_dragStartColumn = x;
        m_dragStartRow = y;
        m_movePreview[0] = m_movePreview[1] = m_movePreview[2] = 0.0;
        m_rotationPreview = 0.0;
        m_directionOffset = 0.0;
        int32_t bx, by;
        // In the bird's-eye view, the offset keeps the direction from jumping to the bearing of
        // the exact point grabbed.
        if (m_handle == 1 && g_birdsEyeOn && ProjectBase(bx, by))
            m_directionOffset = ScreenBearing(x, y, bx, by) - m_tiltDirection;
        if (m_handle) Redraw(false);
        return;
    }
    if (message == kViewMouseMove) {
        int32_t bx = 0, by = 0;
        const bool baseShown = ProjectBase(bx, by);
        // A held handle is dropped when the button is up or the base leaves the view.
        if (!left || !baseShown) m_handle = 0;
        if (!left) return;
        if (m_handle == 1) {
            // Handle drags change the direction and the tilt directly, not through a preview.
            m_tiltDirection = WrapDegrees360(ScreenBearing(x, y, bx, by) - m_directionOffset);
        } else if (m_handle == 2) {
            const double above = by - y;
            // The gauge read back: 8.7 pixels above the base gives atan(0.1·8.7/50), about 1
            // degree.
            m_tilt = Deg(std::atan(0.1 * above / (kGaugeLength + 0.001)));
        } else if (op == kMouseMove && !g_birdsEyeOn) {
            double east, north;
            WorldAt(x, y, east, north);
            m_movePreview[0] = north - m_dragStartNorth;
            m_movePreview[1] = east - m_dragStartEast;
            m_movePreview[2] = 0.0;
        } else if (op == kMouseRotate && HasBase()) {
            // The turn is the angle between the press point and the cursor as seen from the base.
            // In the bird's-eye view it is measured in screen pixels, and it needs the base to be
            // shown.
            double ax, ay, cx, cy;
            if (g_birdsEyeOn) {
                if (!baseShown) return;
                ax = m_dragStartColumn - bx;
                ay = by - m_dragStartRow;
                cx = x - bx;
                cy = by - y;
            } else {
                double east, north;
                WorldAt(x, y, east, north);
                ax = m_dragStartEast - m_base.y;
                ay = m_dragStartNorth - m_base.x;
                cx = east - m_base.y;
                cy = north - m_base.x;
            }
            if (ax * ax + ay * ay > 0 && cx * cx + cy * cy > 0) {
                const double ccw = std::atan2(ax * cy - ay * cx, ax * cx + ay * cy);
                // Negated so that a clockwise drag gives a positive turn, the way bearings run.
                m_rotationPreview = -Deg(ccw);
            }
        } else {
            return;
        }
        Refresh();
        Redraw(false);
        return;
    }
    if (!up) return;
    // A release that ends a handle drag adds nothing further.
    if (m_handle == 0) {
        if (op == kMouseMove) {
            // The drag preview becomes part of the pending values.
            for (int i = 0; i < 3; ++i) m_move[i] += m_movePreview[i];
        } else if (op == kMouseRotate) {
            m_rotation += m_rotationPreview;
        } else if (op == kMouseBase) {
            // A point under the cursor becomes the base. Otherwise, in the plan view, the spot
            // itself does, rounded to whole units when Shift is held.
            const int32_t pick = FindPointAtCursor(x, y, kPickRadius2);
            if (pick > 0) {
                SetBasePoint(pick);
            } else if (!g_birdsEyeOn) {
                double east, north;
                WorldAt(x, y, east, north);
                if (flags & kMouseFlagShift) {
                    east = std::floor(east + 0.5);
                    north = std::floor(north + 0.5);
                }
                // Passed as x north, y east.
                SetFreeBase(north, east);
            }
            // Base picking ends after one click.
            m_mouseOperation = kMouseNone;
        }
    }
    m_movePreview[0] = m_movePreview[1] = m_movePreview[2] = 0.0;
    m_rotationPreview = 0.0;
    m_handle = 0;
    Refresh();
    Redraw(false);
}

bool CMoveRotateDlg::PreviewPending() const {
    const double mx = m_move[0] + m_movePreview[0], my = m_move[1] + m_movePreview[1],
                 mz = m_move[2] + m_movePreview[2];
    const double r = m_rotation + m_rotationPreview;
    // Vertical move counts only in the bird's-eye view. The direction difference is taken modulo
    // 360, so 0 and 360 are the same.
    return mx * mx + my * my + (g_birdsEyeOn ? mz * mz : 0.0) > 0.0 || r * r > 1e-12 ||
           std::fabs(m_tilt - m_committedTilt) > 1e-8 ||
           std::fabs(std::remainder(m_tiltDirection - m_committedDirection, 360.0)) > 1e-8;
}

void CMoveRotateDlg::DrawPreview() {
    m_previewDrawn = false;
    // Drawn into the back buffer; m_previewDrawn tells Redraw to draw the layers again afterwards.
    if (!PreviewPending() || !g_backBufferPixels) return;
    m_previewDrawn = true;
    Matrix3 k;
    double v[3];
    PendingTransform(k, v);
    auto moved = [&](const RandomPoint& p) {
        RandomPoint q = p;
        double a[3], b[3];
        ToEun(p, a);
        Apply(k, a, b);
        for (int i = 0; i < 3; ++i) b[i] += v[i];
        FromEun(q, b);
        q.hidden = 0;
        ProjectRecord(q);
        return q;
    };
    // With points shown, every unlocked point is marked and plotted where the change would put it
    // (kind 0). Otherwise, with the TIN shown, only the structure's hole edges are drawn moved
    // (kind 1).
    if (g_showPoints) {
        g_rasterColor = 0xFF4080;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            RandomPoint& p = WritePoints()[i];
            if (PointChangeLocked(p)) continue;
            p.flags |= POINT_FLAG_MOVE_SELECTED;
            const RandomPoint q = moved(p);
            if (q.hidden & 0x05) continue;
            PlotPoint(g_viewportCenterX + q.screenX, g_viewportCenterY + q.screenY);
        }
        m_previewKind = 0;
    } else if (g_showTin) {
        g_lineColor = 0xFF4080;
        for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
            const TinEdge& t = g_tinEdges[e];
            // Only hole records are drawn, their ends taken as -a and -b, and only when both lie
            // among the points.
            if (!IsHoleRecord(t) || -t.a > g_pointCount || -t.b > g_pointCount) continue;
            const RandomPoint a = moved(g_points[-t.a]), b = moved(g_points[-t.b]);
            if ((a.hidden & 0x05) || (b.hidden & 0x05)) continue;
            g_lineX0 = g_viewportCenterX + a.screenX;
            g_lineY0 = g_viewportCenterY + a.screenY;
            g_lineX1 = g_viewportCenterX + b.screenX;
            g_lineY1 = g_viewportCenterY + b.screenY;
            DrawLine();
        }
        m_previewKind = 1;
    }
}
