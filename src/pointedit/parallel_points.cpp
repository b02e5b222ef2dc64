#include "pointedit/parallel_points.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/geometry.h"
#include "model/outline_edit.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "pointedit/edit_point.h"
#include "pointedit/generated_points.h"
#include "pointedit/point_array.h"
#include "pointedit/point_gen_dialogs.h"
#include "shell/tool_commands.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"

ParallelAddValues g_parallelAddDlg;

namespace {
struct Place {
    double x, y, z;
};

// The TIN elevation at (x, y), or nothing off the TIN.
bool TinZ(double x, double y, double& z) {
    const double saved = g_editPoint.z;
    const int32_t found = GetTinZ(x, y);
    z = g_editPoint.z;
    g_editPoint.z = saved;
    return found != 0;
}

double CornerZ(int32_t rule, const Place& at, double baseZ, double r, double heightDiff,
               double givenZ, double gradient) {
    double z = 0;
    switch (rule) {
        case 1:
            return givenZ;
        case 2:
            return TinZ(at.x, at.y, z) ? z : baseZ + heightDiff;
        case 3:
            return r * gradient * 0.01 + baseZ;
        default:
            return baseZ + heightDiff;
    }
}

Place BasePlace(int32_t k) {
    const RandomPoint& p = g_points[g_pickList[k]];
    return {p.x, p.y, p.z};
}

bool ValidPoint(int32_t p) { return p >= 1 && p <= g_pointCount; }

// How far from its vertex, in moved distances, a corner of the moved line may lie.
constexpr double kMitreLimit = 250;
}  // namespace

bool InitParallelAddDialog(ParallelAddValues& v) {
    if (!g_tinPresent && v.elevationRule == 2) v.elevationRule = 0;
    if (v.bothSides != 1) v.bothSides = 0;
    return g_pickList2.Count() > 1;
}

bool CheckParallelAdd(const ParallelAddValues& v) {
    // A negative count or spacing lays no point between the corners: taken, it would add
    // nothing, or the corners alone, without a word.
    const bool negative = (v.spacingMode == 1 && v.divisions < 0) || (v.spacingMode == 2 && v.spacing < 0);
    if (negative || (std::fabs(v.distance) < 0.001 &&
                     (v.spacingMode == 0 || (v.spacingMode == 1 && v.divisions == 0) ||
                      (v.spacingMode == 2 && std::fabs(v.spacing) < 0.001)))) {
        ShowMessage("指定した状態では点追加できません", "点追加中止", msg::kOk);
        return false;
    }
    return true;
}

bool MoveParallelBaseLine() {
    const int32_t n = g_pickList2.Count();
    if (n < 2) return false;
    std::vector<int32_t> line(n);
    for (int32_t k = 1; k <= n; ++k) line[k - 1] = g_pickList2[k];
    ClearPickList();
    g_pickList.Reset();
    for (int32_t p : line) {
        if (!ValidPoint(p)) continue;
        g_pickList.Append(p);
        WritePoints()[p].flags |= kPointFlagPickList;
    }
    ClearPicks();
    FullRepaintView();
    return true;
}

int32_t AddParallelPoints(double distance, int32_t spacingMode, int32_t divisions, double spacing,
                          int32_t elevationRule, double heightDiff, double givenZ, double gradient,
                          int32_t bothSides) {
    const int32_t picked = g_pickList.Count();
    if (picked < 2 || !g_points) return 0;
    for (int32_t k = 1; k <= picked; ++k)
        if (!ValidPoint(g_pickList[k])) return 0;

    const double ad = std::fabs(distance);
    // A base point within a millimetre of the one before gives its segment no direction to
    // move along; with a distance it is left out and its twin stands for it.
    std::vector<Place> base;
    for (int32_t k = 1; k <= picked; ++k) {
        const Place p = BasePlace(k);
        if (ad >= 0.001 && !base.empty() &&
            PointsCoincide(base.back().x, base.back().y, p.x, p.y, 0.001))
            continue;
        base.push_back(p);
    }
    const int32_t n = static_cast<int32_t>(base.size());
    if (n < 2) {
        // Every base point within a millimetre of the first: no line to move, told rather
        // than a 追加 that silently lays nothing.
        ShowMessage("指定した状態では点追加できません", "点追加中止", msg::kOk);
        return 0;
    }

    // Both sides wherever the line is moved, from a millimetre on.
    const int32_t sides = (bothSides == 1 && ad >= 0.001) ? 2 : 1;
    // The line of each side as legs from S to E (the corners laid), worked out before
    // anything is laid.
    struct Leg {
        Place s, e;
        bool bevel = false;
        Place bevelEnd{};
    };
    std::vector<std::vector<Leg>> sideLegs(sides);
    std::vector<double> sideStep(sides, 0.0);
    double expected = 0;
    for (int32_t side = 0; side < sides; ++side) {
        const double d = sides == 2 ? (side == 0 ? ad : -ad) : distance;
        std::vector<Leg>& legs = sideLegs[side];
        Place s{};
        for (int32_t k = 1; k < n; ++k) {
            const Place pk = base[k - 1], pk1 = base[k];
            Leg leg;
            if (ad < 0.001) {
                s = pk;
                leg.e = pk1;
            } else {
                // Moved and crossed about the corner pk1: near 1e6 the moved ends would round
                // by 1e-10 m, and a nearly straight corner slides their crossing along the
                // line by that over its bend (centimetres at 1e-9 rad). No tolerance: the
                // segments are longer than a millimetre, and one within a tolerance of an axis
                // would be laid along the axis through its far end, off the corner by up to it.
                double sx, sy, ex, ey;
                OffsetSegment(pk.x - pk1.x, pk.y - pk1.y, 0, 0, -d, 0, &sx, &sy, &ex, &ey);
                leg.e = {pk1.x + ex, pk1.y + ey, 0};
                if (k + 1 < n) {
                    const Place pk2 = base[k + 1];
                    double nsx, nsy, nex, ney, ix, iy;
                    OffsetSegment(0, 0, pk2.x - pk1.x, pk2.y - pk1.y, -d, 0, &nsx, &nsy, &nex, &ney);
                    const bool crossed =
                        IntersectLinesByAngle(sx, sy, ex, ey, nsx, nsy, nex, ney, &ix, &iy) == kGeomOk;
                    if (crossed && std::hypot(ix, iy) <= kMitreLimit * ad) {
                        leg.e = {pk1.x + ix, pk1.y + iy, 0};
                    } else if (!PointsCoincide(ex, ey, nsx, nsy, 0.001)) {
                        // A line folding back on itself: its moved lines cross about 2 d over
                        // the fold's angle away (kilometres at a microradian). They end square
                        // at the vertex instead, each corner the distance from its own line.
                        leg.bevel = true;
                        leg.bevelEnd = {pk1.x + nsx, pk1.y + nsy, 0};
                    }
                }
                if (k == 1) {
                    s = {pk1.x + sx, pk1.y + sy, 0};
                    s.z = CornerZ(elevationRule, s, pk.z, ad, heightDiff, givenZ, gradient);
                }
                leg.e.z = CornerZ(elevationRule, leg.e, pk1.z, ad, heightDiff, givenZ, gradient);
                if (leg.bevel)
                    leg.bevelEnd.z =
                        CornerZ(elevationRule, leg.bevelEnd, pk1.z, ad, heightDiff, givenZ, gradient);
            }
            leg.s = s;
            legs.push_back(leg);
            s = leg.bevel ? leg.bevelEnd : leg.e;
        }
        double along = 0;
        for (const Leg& leg : legs) along += std::hypot(leg.e.x - leg.s.x, leg.e.y - leg.s.y);
        // A division count divides the line laid, which beside a bend is longer or shorter
        // than the base line: divided by the base line's length, the outer side got points
        // more than asked and the inner one fewer.
        if (spacingMode == 1) sideStep[side] = along / (double{1} + divisions);
        if (spacingMode == 2) sideStep[side] = spacing;
        if (sideStep[side] >= 0.001) expected += along / sideStep[side] + 3.0 * n;
    }
    // A millimetre spacing along kilometres, or a count typed a few digits too long, is
    // refused before anything is laid.
    if (RefusePointsAlongLine(expected, "点追加中止")) return 0;
    // A step under a millimetre lays nothing between the corners: said, not left to be found.
    const bool stepAsked = spacingMode == 1 || (spacingMode == 2 && spacing > 0);
    if (stepAsked && std::any_of(sideStep.begin(), sideStep.end(), [](double step) { return !(step >= 0.001); }))
        ShowMessage("点の間隔が1mm未満になるため、間の点は作成しません。", "点追加", msg::kOk | msg::kIconInformation);
    ClearPicks();
    int32_t q = 0;
    const int32_t countBefore = g_pointCount;
    // A point that finds no room would leave a gap in the line, kept without a word once
    // the question is answered: the run stops there and is taken back.
    bool failed = false;
    auto create = [&](const Place& at, bool corner) {
        if (failed) return;
        const int32_t b = AppendGeneratedPoint(at.x, at.y, at.z, g_newPointName);
        if (b == 0) {
            failed = true;
            return;
        }
        ++q;
        if (corner && sides == 1) g_pickList2.Append(b);
    };

    for (int32_t side = 0; side < sides; ++side) {
        const double s0 = sideStep[side];
        double t = s0;
        const std::vector<Leg>& legs = sideLegs[side];
        for (size_t k = 0; k < legs.size(); ++k) {
            const Place& s = legs[k].s;
            const Place& e = legs[k].e;
            if (ad >= 0.001) {
                if (k == 0) create(s, true);
                create(e, true);
                if (legs[k].bevel) create(legs[k].bevelEnd, true);
            }
            const double l = std::hypot(e.x - s.x, e.y - s.y);
            if (s0 >= 0.001) {
                for (; t < l; t += s0) {
                    if (t < 0.001 || l - t < 0.001) continue;
                    const double f = t / l;
                    Place at{s.x + f * (e.x - s.x), s.y + f * (e.y - s.y), 0};
                    const double along = s.z + f * (e.z - s.z);
                    double z = along;
                    if (elevationRule == 1) z = givenZ;
                    if (elevationRule == 2 && !TinZ(at.x, at.y, z)) z = along;
                    at.z = z;
                    create(at, false);
                }
                // The spacing runs on across the corner.
                t -= l;
            }
        }
        g_addedPointsInMode = -q;
    }

    if (failed) {
        ShowMessage("ランダムデータのメモリ確保に失敗しました。", "", msg::kOk | msg::kIconError);
        ClearPicks();
        RollBackPointsTo(countBefore);
        FullRepaintView();
        return 0;
    }
    if (q > 0 && RefusePointsBeyondColumns(countBefore + 1, g_pointCount)) {
        ClearPicks();
        RollBackPointsTo(countBefore);
        FullRepaintView();
        return 0;
    }
    if (q > 0) {
        FullRepaintView();
        if (ShowMessage("よろしいですか", "", msg::kYesNo) == msg::kIdNo) {
            ClearPicks();
            RollBackPointsTo(countBefore);
            FullRepaintView();
        } else {
            g_dataChanged = -1;
        }
    }
    return q;
}

int32_t PickPolylinePoint(int32_t flags, int32_t x, int32_t y) {
    if (IsBusy() || IsKeyDown(key::kAlt)) return 0;
    if (flags & (kMouseFlagShift | kMouseFlagControl)) return 0;
    g_dataChanged = -1;
    const int32_t p = FindPointAtCursor(x, y, kPickRadius2);
    if (!ValidPoint(p)) return 0;
    if (g_points[p].flags & kPointFlagPickList) {
        const int32_t n = g_pickList.Count();
        if (n > 0 && g_pickList[n] == p) {
            g_redrawMask = 5;
            UndoLastPick();
        }
        return 0;
    }
    if (g_pickList.Count() == 0) g_pickedPoint = p;
    if (!g_pickList.Append(p)) return 0;
    WritePoints()[p].flags |= kPointFlagPickList;
    g_redrawMask = 1;
    InvalidateAndUpdateView();
    return p;
}

int32_t RunParallelAddRound() {
    const PointGenDialogs& dialogs = PointGenDialogHooks();
    const int32_t result = dialogs.runParallelDialog ? dialogs.runParallelDialog() : 0;
    if (result != 0) {
        const ParallelAddValues& v = g_parallelAddDlg;
        AddParallelPoints(v.distance, v.spacingMode, v.divisions, v.spacing, v.elevationRule,
                          v.heightDiff, v.givenZ, v.gradient, v.bothSides);
    }
    return result;
}

void RunParallelAddLoop() {
    if (g_pickList.Count() < 2) return;
    while (RunParallelAddRound() != 0) {
    }
    ClearPicks();
    ClearPickList();
    if (ToolServices().focusMainWindow) ToolServices().focusMainWindow();
    FullRepaintView();
}
