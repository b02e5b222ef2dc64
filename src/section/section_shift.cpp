#include "section/section_shift.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "model/file_report.h"
#include "model/geometry.h"
#include "model/rnd_file.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_text.h"
#include "section/section_files.h"
#include "section/section_records.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTolerance = 0.001;
constexpr const char* kHeaderLine = "********************";
constexpr const char* kNothingShiftedMessage = "シフトした横断データがありません。\n先に計算してください。";

// The sections the files hold: those a calculation (or a plan reader) gave a plan line. A
// plan record past them holds nothing, and written it would be a section at height 0.
int32_t ShiftedSectionCount() { return std::min(g_crossSectionCount, g_planSectionCount); }

// The plan block as large as the ground block; false when either block is missing.
bool PreparePlanBlock() {
    if (g_crossSections.empty() || g_planSections.empty()) return false;
    if (g_planSectionCapacity < g_crossSectionCapacity) {
        const int32_t old = g_planSectionCapacity;
        g_planSectionCapacity = g_crossSectionCapacity;
        if (GrowPlanSections() != 0) {
            g_planSectionCapacity = old;
            return false;
        }
    }
    return true;
}

void ResetPlanRecord(PlanSection& plan) {
    plan.leftCount = plan.rightCount = plan.extraBlocks = 0;
    plan.innerClosed[0] = plan.innerClosed[1] = plan.outerClosed[0] = plan.outerClosed[1] = 0;
    if (plan.points.empty()) plan.points.resize(1);
    PlanPoint& slot = plan.points[0];
    slot.leftOffset = slot.leftHeight = slot.rightOffset = slot.rightHeight = 0;
}

// Piece of the shifted line over [x0, x1], x0 < x1, straight between its ends.
struct LinePiece {
    double x0, y0, x1, y1;
};

constexpr double kNarrow = 1e-9;

double HeightAt(const LinePiece& p, double x) { return p.y0 + (p.y1 - p.y0) * (x - p.x0) / (p.x1 - p.x0); }

LinePiece Cut(const LinePiece& p, double a, double b) { return {a, HeightAt(p, a), b, HeightAt(p, b)}; }

void Emit(std::vector<LinePiece>& out, const LinePiece& p) {
    if (p.x1 - p.x0 > kNarrow) out.push_back(p);
}

// The lower of two pieces over [a, b], split where they cross.
void EmitLower(std::vector<LinePiece>& out, const LinePiece& f, const LinePiece& g, double a, double b) {
    const double da = HeightAt(g, a) - HeightAt(f, a), db = HeightAt(g, b) - HeightAt(f, b);
    if (da >= 0 && db >= 0) return Emit(out, Cut(f, a, b));
    if (da <= 0 && db <= 0) return Emit(out, Cut(g, a, b));
    const double c = a + (b - a) * da / (da - db);
    const double yc = (HeightAt(f, c) + HeightAt(g, c)) / 2;
    const LinePiece& first = da > 0 ? f : g;
    const LinePiece& second = da > 0 ? g : f;
    Emit(out, {a, HeightAt(first, a), c, yc});
    Emit(out, {c, yc, b, HeightAt(second, b)});
}

// The lower envelope of the pieces so far, sorted by offset, takes one more piece. Pieces
// come in ground order and reach back at most about the shift, so only the tail is merged.
void AddToEnvelope(std::vector<LinePiece>& env, std::vector<LinePiece>& tail, const LinePiece& p) {
    size_t i = env.size();
    while (i > 0 && env[i - 1].x1 > p.x0) --i;
    // Beyond the tail the piece only extends the envelope.
    if (i == env.size()) return Emit(env, p);
    tail.assign(env.begin() + static_cast<std::ptrdiff_t>(i), env.end());
    env.resize(i);
    double cursor = p.x0;
    for (const LinePiece& t : tail) {
        if (t.x0 < p.x0) Emit(env, Cut(t, t.x0, std::min(t.x1, p.x0)));
        const double a = std::max(t.x0, p.x0), b = std::min(t.x1, p.x1);
        if (a < b) {
            if (cursor < a) Emit(env, Cut(p, cursor, a));
            EmitLower(env, t, p, a, b);
            cursor = b;
        }
        if (t.x1 > p.x1) {
            if (cursor < p.x1) Emit(env, Cut(p, cursor, p.x1)), cursor = p.x1;
            Emit(env, Cut(t, std::max(t.x0, p.x1), t.x1));
        }
    }
    if (cursor < p.x1) Emit(env, Cut(p, cursor, p.x1));
}

void AddVertex(std::vector<double>& xs, std::vector<double>& ys, double x, double y) {
    if (!xs.empty() && std::fabs(x - xs.back()) <= kNarrow && std::fabs(y - ys.back()) <= kNarrow) return;
    xs.push_back(x);
    ys.push_back(y);
}

// Where the envelope jumps at one offset, the line takes the lower height there and meets
// the higher one a millimetre to its side, so offsets keep increasing and the line stays
// below both pieces.
void SeparateJumps(const std::vector<double>& xs, const std::vector<double>& ys, std::vector<double>& outX,
                   std::vector<double>& outY) {
    constexpr double kAside = 0.001;
    outX.clear();
    outY.clear();
    for (size_t k = 0; k < xs.size();) {
        size_t e = k;
        double low = ys[k];
        while (e + 1 < xs.size() && xs[e + 1] - xs[k] <= kNarrow) low = std::min(low, ys[++e]);
        const double x = xs[k];
        if (ys[k] > low + kNarrow && !outX.empty()) {
            const double d = std::min(kAside, (x - outX.back()) / 2);
            const double y = ys[k] + (outY.back() - ys[k]) * d / (x - outX.back());
            outX.push_back(x - d);
            outY.push_back(y);
        }
        outX.push_back(x);
        outY.push_back(low);
        if (ys[e] > low + kNarrow && e + 1 < xs.size()) {
            const double d = std::min(kAside, (xs[e + 1] - x) / 2);
            outX.push_back(x + d);
            outY.push_back(ys[e] + (ys[e + 1] - ys[e]) * d / (xs[e + 1] - x));
        }
        k = e + 1;
    }
}

// Working arrays of the parallel shift, kept from one section to the next.
struct ShiftScratch {
    std::vector<double> gx, gy, lx, ly, mx, my, cx, cy;
    std::vector<LinePiece> env, tail;
};

void ShiftLineParallel(ShiftScratch& w, const std::vector<double>& xs, const std::vector<double>& ys, double shift,
                       double datum, std::vector<double>& outX, std::vector<double>& outY) {
    outX.clear();
    outY.clear();
    // A negative shift raises the line: the same construction on the ground turned over.
    const double flip = shift < 0 ? -1.0 : 1.0;
    const double s = std::fabs(shift);
    std::vector<double>& gx = w.gx;
    std::vector<double>& gy = w.gy;
    gx.clear();
    gy.clear();
    for (size_t k = 0; k < xs.size(); ++k) {
        if (!gx.empty()) {
            const double dx = xs[k] - gx.back(), dy = flip * ys[k] - gy.back();
            if (dx * dx + dy * dy <= kTolerance * kTolerance) continue;
        }
        gx.push_back(xs[k]);
        gy.push_back(flip * ys[k]);
    }
    const size_t n = gx.size();
    if (n == 0) return;
    const double xmin = *std::min_element(gx.begin(), gx.end()), xmax = *std::max_element(gx.begin(), gx.end());
    if (n == 1 || xmax - xmin <= kNarrow) {
        // No width: the one point the shift below the lowest ground point there.
        const double y = flip * (*std::min_element(gy.begin(), gy.end()) - s);
        outX.push_back(gx.front());
        outY.push_back(std::max(y, datum));
        return;
    }
    std::vector<LinePiece>& env = w.env;
    std::vector<LinePiece>& tail = w.tail;
    env.clear();
    auto add = [&](double ax, double ay, double bx, double by) {
        if (std::fabs(bx - ax) <= kNarrow) {
            // No longer than that either way it is no wall but a corner of the arc about a
            // vertex the ground hardly bends at (collinear points, twins): as a wall it
            // would notch the line up to half a millimetre beside it.
            if (std::fabs(by - ay) <= kNarrow) return;
            // The offset line of a vertical segment counts with its lower end, half a
            // millimetre to either side.
            constexpr double kHalfWidth = 0.0005;
            const double y = std::min(ay, by);
            AddToEnvelope(env, tail, {ax - kHalfWidth, y, ax + kHalfWidth, y});
        } else if (ax < bx) {
            AddToEnvelope(env, tail, {ax, ay, bx, by});
        } else {
            AddToEnvelope(env, tail, {bx, by, ax, ay});
        }
    };
    // The arc of the shift about the vertex (vx, vy) from direction (ux, uy), turning
    // anticlockwise by `turn` to the point (ex, ey), replaced by lines tangent to it: one
    // corner for each quarter turn or less, so every corner lies within the shift over
    // cos 45 of the vertex.
    auto arc = [&](double vx, double vy, double ux, double uy, double turn, double ex, double ey,
                   double step = std::numbers::pi / 2) {
        double px = vx + s * ux, py = vy + s * uy;
        const int parts = std::max(1, static_cast<int>(std::ceil(turn / step - 1e-9)));
        const double half = turn / (2 * parts), reach = s / std::cos(half);
        const double start = std::atan2(uy, ux);
        for (int j = 1; j <= parts; ++j) {
            const double angle = start + (2 * j - 1) * half;
            const double cx = vx + reach * std::cos(angle), cy = vy + reach * std::sin(angle);
            add(px, py, cx, cy);
            px = cx, py = cy;
        }
        add(px, py, ex, ey);
    };
    bool turnsBack = false;
    for (size_t k = 0; k + 1 < n; ++k) turnsBack = turnsBack || gx[k + 1] < gx[k] - kNarrow;
    if (turnsBack && s > 0) {
        // Offsets that turn back leave no side of a segment that faces the line in ground
        // order, so the line is the lower edge of the ground widened by the shift: each
        // segment's line the shift below it, and below every vertex the half circle of the
        // shift about it, replaced by lines tangent to it in sixteenths of a turn.
        for (size_t k = 0; k + 1 < n; ++k) {
            double x0 = gx[k], y0 = gy[k], x1 = gx[k + 1], y1 = gy[k + 1];
            if (x1 < x0) std::swap(x0, x1), std::swap(y0, y1);
            if (x1 - x0 <= kNarrow) continue;  // a wall: the half circles at its ends hold
            const double len = std::hypot(x1 - x0, y1 - y0);
            const double nx = (y1 - y0) / len, ny = -(x1 - x0) / len;
            add(x0 + s * nx, y0 + s * ny, x1 + s * nx, y1 + s * ny);
        }
        for (size_t k = 0; k < n; ++k)
            arc(gx[k], gy[k], -1, 0, std::numbers::pi, gx[k] + s, gy[k], std::numbers::pi / 8);
    }
    double prevNx = 0, prevNy = 0;
    for (size_t k = 0; k + 1 < n && !(turnsBack && s > 0); ++k) {
        const double ex = gx[k + 1] - gx[k], ey = gy[k + 1] - gy[k], len = std::sqrt(ex * ex + ey * ey);
        const double dx = ex / len, dy = ey / len;
        // Going towards larger offsets, the right-hand normal points into the ground.
        const double nx = dy, ny = -dx;
        const double ax = gx[k] + s * nx, ay = gy[k] + s * ny, bx = gx[k + 1] + s * nx, by = gy[k + 1] + s * ny;
        // An end of the ground is a point like any other: where its segment turns away from
        // the line's side of it, the arc of the shift about it closes the line down to
        // straight below it, the shift below. Extending the offset line instead would take
        // a steep end segment's line far below the end.
        if (k == 0 && nx > 0 && s > 0) arc(gx[0], gy[0], 0, -1, std::atan2(nx, -ny), ax, ay);
        if (k > 0) {
            // Where the ground bends upwards the offset lines of the two segments leave a
            // gap around the arc of the shift about the vertex.
            const double cross = prevNx * ny - prevNy * nx, dot = prevNx * nx + prevNy * ny;
            // A wall down and straight up again turns back by half a turn: a valley.
            const bool valley = cross > 1e-12 || (cross >= -1e-12 && dot < 0 && prevNx < 0);
            if (valley && s > 0) {
                arc(gx[k], gy[k], prevNx, prevNy, std::atan2(std::max(cross, 0.0), dot), ax, ay);
            }
        }
        add(ax, ay, bx, by);
        if (k + 2 == n && nx < 0 && s > 0) {
            arc(gx[k + 1], gy[k + 1], nx, ny, std::atan2(-nx, -ny), gx[k + 1], gy[k + 1] - s);
        }
        prevNx = nx, prevNy = ny;
    }
    // The envelope as vertices between the ground's ends.
    std::vector<double>& lx = w.lx;
    std::vector<double>& ly = w.ly;
    lx.clear();
    ly.clear();
    for (const LinePiece& p : env) {
        if (p.x1 <= xmin || p.x0 >= xmax) continue;
        const LinePiece c = Cut(p, std::max(p.x0, xmin), std::min(p.x1, xmax));
        AddVertex(lx, ly, c.x0, c.y0);
        AddVertex(lx, ly, c.x1, c.y1);
    }
    if (lx.empty()) return;
    std::vector<double>& mx = w.mx;
    std::vector<double>& my = w.my;
    SeparateJumps(lx, ly, mx, my);
    // Turned back and floored at the datum, with a vertex where the line crosses the datum
    // so that the floor does not lift a whole segment; then corners only.
    std::vector<double>& cx = w.cx;
    std::vector<double>& cy = w.cy;
    cx.clear();
    cy.clear();
    for (size_t k = 0; k < mx.size(); ++k) {
        const double y = flip * my[k];
        if (k > 0) {
            const double yp = flip * my[k - 1];
            if ((yp - datum) * (y - datum) < 0) {
                AddVertex(cx, cy, mx[k - 1] + (mx[k] - mx[k - 1]) * (datum - yp) / (y - yp), datum);
            }
        }
        AddVertex(cx, cy, mx[k], std::max(y, datum));
    }
    for (size_t k = 0; k < cx.size(); ++k) {
        while (outX.size() >= 2) {
            const size_t m = outX.size();
            const double along =
                outY[m - 2] + (cy[k] - outY[m - 2]) * (outX[m - 1] - outX[m - 2]) / (cx[k] - outX[m - 2]);
            if (std::fabs(along - outY[m - 1]) > kNarrow) break;
            outX.pop_back(), outY.pop_back();
        }
        outX.push_back(cx[k]);
        outY.push_back(cy[k]);
    }
    // A ground whose offsets turn back can leave the line short of its outermost offset, and
    // an end point left out within a millimetre of the one before short of the ground's
    // end; held level out to them (beyond the points kept the pieces hold no ground).
    const double first = *std::min_element(xs.begin(), xs.end()), last = *std::max_element(xs.begin(), xs.end());
    if (outX.front() > first + kNarrow) outX.insert(outX.begin(), first), outY.insert(outY.begin(), outY.front());
    if (outX.back() < last - kNarrow) outX.push_back(last), outY.push_back(outY.back());
}

}  // namespace

void ShiftLineParallel(const std::vector<double>& xs, const std::vector<double>& ys, double shift, double datum,
                       std::vector<double>& outX, std::vector<double>& outY) {
    ShiftScratch scratch;
    ShiftLineParallel(scratch, xs, ys, shift, datum, outX, outY);
}

int32_t ShiftSectionsDown(double shift, double datum) {
    if (!PreparePlanBlock()) return 0;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* ground = GetCrossSection(i);
        PlanSection* plan = GetPlanSection(i);
        if (ground == nullptr || plan == nullptr) continue;
        const int32_t have = std::max(0, static_cast<int32_t>(ground->points.size()) - 1);
        const int32_t left = std::clamp(ground->leftCount, 0, have);
        const int32_t right = std::clamp(ground->rightCount, 0, have);
        ResetPlanRecord(*plan);
        if (!ReservePlanPoints(plan, std::max(left, right))) continue;
        plan->leftCount = left;
        plan->rightCount = right;
        plan->extraBlocks = ground->extraBlocks;
        plan->planHeight = std::max(ground->height - shift, datum);
        for (int32_t j = 1; j <= std::max(left, right); ++j) {
            const SectionPoint& g = ground->points[j];
            PlanPoint& p = plan->points[j];
            if (j <= left) {
                p.leftOffset = g.leftOffset;
                p.leftHeight = std::max(g.leftHeight - shift, datum);
            }
            if (j <= right) {
                p.rightOffset = g.rightOffset;
                p.rightHeight = std::max(g.rightHeight - shift, datum);
            }
        }
        g_planSectionCount = i;
    }
    return 1;
}

namespace {

// The line's height at offset x, held level beyond its ends.
double LineHeightAt(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
    if (x <= xs.front()) return ys.front();
    for (size_t k = 1; k < xs.size(); ++k) {
        if (x <= xs[k]) return ys[k - 1] + (ys[k] - ys[k - 1]) * (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
    }
    return ys.back();
}

// The stored points of one side of the whole line, outwards from the centre.
void SidePoints(const std::vector<double>& xs, const std::vector<double>& ys, bool left,
                std::vector<double>& outOffsets, std::vector<double>& outHeights) {
    outOffsets.clear();
    outHeights.clear();
    for (size_t m = 0; m < xs.size(); ++m) {
        const size_t k = left ? xs.size() - 1 - m : m;
        if (left ? xs[k] < -kNarrow : xs[k] > kNarrow) {
            outOffsets.push_back(xs[k]);
            outHeights.push_back(ys[k]);
        }
    }
}

}  // namespace

void ShiftSideParallel(const double* offsets, const double* heights, int32_t n, bool left, double shift, double datum,
                       double* startHeight, std::vector<double>& outOffsets, std::vector<double>& outHeights) {
    std::vector<double> xs, ys, lineX, lineY;
    for (int32_t m = 0; m <= n; ++m) {
        const int32_t k = left ? n - m : m;
        xs.push_back(offsets[k]);
        ys.push_back(heights[k]);
    }
    ShiftLineParallel(xs, ys, shift, datum, lineX, lineY);
    outOffsets.clear();
    outHeights.clear();
    if (lineX.empty()) return;
    *startHeight = LineHeightAt(lineX, lineY, 0);
    SidePoints(lineX, lineY, left, outOffsets, outHeights);
}

int32_t ShiftSectionsParallel(double shift, double datum) {
    if (!PreparePlanBlock()) return 0;
    std::vector<double> xs, ys, lineX, lineY, outOffsets[2], outHeights[2];
    ShiftScratch scratch;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* ground = GetCrossSection(i);
        PlanSection* plan = GetPlanSection(i);
        if (ground == nullptr || plan == nullptr) continue;
        const int32_t have = std::max(0, static_cast<int32_t>(ground->points.size()) - 1);
        const int32_t left = std::clamp(ground->leftCount, 0, have);
        const int32_t right = std::clamp(ground->rightCount, 0, have);
        ResetPlanRecord(*plan);
        // The whole section from its left end to its right end: the centre is a corner of
        // the line like any other, where the offset lines of the two sides meet.
        xs.clear();
        ys.clear();
        for (int32_t k = left; k >= 1; --k) {
            xs.push_back(-std::fabs(ground->points[k].leftOffset));
            ys.push_back(ground->points[k].leftHeight);
        }
        xs.push_back(0);
        ys.push_back(ground->height);
        for (int32_t k = 1; k <= right; ++k) {
            xs.push_back(std::fabs(ground->points[k].rightOffset));
            ys.push_back(ground->points[k].rightHeight);
        }
        ShiftLineParallel(scratch, xs, ys, shift, datum, lineX, lineY);
        for (int side = 0; side < 2; ++side) {
            outOffsets[side].clear();
            outHeights[side].clear();
        }
        if (!lineX.empty()) {
            plan->planHeight = LineHeightAt(lineX, lineY, 0);
            SidePoints(lineX, lineY, true, outOffsets[0], outHeights[0]);
            SidePoints(lineX, lineY, false, outOffsets[1], outHeights[1]);
        }
        const int32_t leftOut = static_cast<int32_t>(outOffsets[0].size());
        const int32_t rightOut = static_cast<int32_t>(outOffsets[1].size());
        if (!ReservePlanPoints(plan, std::max(leftOut, rightOut))) continue;
        for (int32_t k = 1; k <= leftOut; ++k) {
            plan->points[k].leftOffset = outOffsets[0][k - 1];
            plan->points[k].leftHeight = outHeights[0][k - 1];
        }
        for (int32_t k = 1; k <= rightOut; ++k) {
            plan->points[k].rightOffset = outOffsets[1][k - 1];
            plan->points[k].rightHeight = outHeights[1][k - 1];
        }
        plan->leftCount = leftOut;
        plan->rightCount = rightOut;
        plan->extraBlocks = SectionExtraBlocks(leftOut, rightOut);
        g_planSectionCount = i;
    }
    return 1;
}

std::string FormatShiftedOdnText() {
    std::string out;
    for (int i = 0; i < 5; ++i) out.append(kHeaderLine).append("\r\n");
    for (int32_t i = 1; i <= ShiftedSectionCount(); ++i) {
        const CrossSection* g = GetCrossSection(i);
        const PlanSection* p = GetPlanSection(i);
        if (g == nullptr || p == nullptr) continue;
        out += FormatString("%3d", i < 1000 ? i : 0);
        AppendNameField(out, FieldText(g->name, sizeof g->name), 12);
        out += FormatString("%12.3f%12.3f%12.3f%3d\r\n", UnsignedWhenZero(g->distance, 3),
                            UnsignedWhenZero(p->planHeight, 3), UnsignedWhenZero(g->height2, 3), g->centreEstimated);
        const int32_t have = static_cast<int32_t>(p->points.size()) - 1;
        for (int32_t j = 1; j <= std::min(p->leftCount, have); ++j) {
            const PlanPoint& q = p->points[j];
            if (std::fabs(q.leftOffset) >= 0.001)
                out += FormatString("%10.3f%10.3f\r\n", -std::fabs(q.leftOffset), UnsignedWhenZero(q.leftHeight, 3));
        }
        for (int32_t j = 1; j <= std::min(p->rightCount, have); ++j) {
            const PlanPoint& q = p->points[j];
            if (std::fabs(q.rightOffset) >= 0.001)
                out += FormatString("%10.3f%10.3f\r\n", q.rightOffset, UnsignedWhenZero(q.rightHeight, 3));
        }
        out += "E\r\n";
    }
    return out;
}

std::string FormatShiftedJdnText() {
    std::string out;
    for (int i = 0; i < 5; ++i) out.append(kHeaderLine).append("\r\n");
    out += FormatString("%5d\r\n%5d\r\n", 1, 1);
    for (int32_t i = 1; i <= ShiftedSectionCount(); ++i) {
        const CrossSection* g = GetCrossSection(i);
        const PlanSection* p = GetPlanSection(i);
        if (g == nullptr || p == nullptr) continue;
        AppendNameField(out, FieldText(g->name, sizeof g->name), 12);
        out += FormatString("%12.3f%12.3f%12.3f\r\n", UnsignedWhenZero(g->distance, 3), UnsignedWhenZero(p->planHeight, 3),
                            UnsignedWhenZero(g->height2, 3));
    }
    out += "E\r\n";
    return out;
}

// The lines are %16.4f and %12.3f but read back by the random-point columns of 14 and 10:
// a value those cannot hold refuses the text rather than be read back cut.
std::string FormatSectionPointsRndText(std::string* refusal) {
    std::string out;
    auto line = [&](const char* name, double x, double y, double z) {
        std::string told = RndColumnsRefusal(x, y, z);
        if (!told.empty()) {
            if (refusal) *refusal = std::move(told);
            return false;
        }
        out += FormatString("%-8s%16.4f%16.4f%12.3f%3d%3d%3d\r\n", name, UnsignedWhenZero(x, 4), UnsignedWhenZero(y, 4),
                            UnsignedWhenZero(z, 3), 0, 0, 3);
        return true;
    };
    for (int i = 0; i < 5; ++i) out.append(kHeaderLine).append("\r\n");
    for (int32_t i = 1; i <= ShiftedSectionCount(); ++i) {
        const CrossSection* g = GetCrossSection(i);
        const PlanSection* p = GetPlanSection(i);
        // A section read where no station stood has no place on the plan: its points would
        // be written as survey points at (0, 0).
        if (g == nullptr || p == nullptr || !SectionPlaceKnown(*g)) continue;
        if (!line(RndNameColumns(g->name, sizeof g->name, 8).c_str(), g->centreX, g->centreY, p->planHeight))
            return {};
        const int32_t have = static_cast<int32_t>(p->points.size()) - 1;
        for (int32_t j = 1; j <= std::min(p->leftCount, have); ++j) {
            const PlanPoint& q = p->points[j];
            const double o = std::fabs(q.leftOffset);
            if (!line("", o * g->leftDirX + g->centreX, o * g->leftDirY + g->centreY, q.leftHeight)) return {};
        }
        for (int32_t j = 1; j <= std::min(p->rightCount, have); ++j) {
            const PlanPoint& q = p->points[j];
            const double o = std::fabs(q.rightOffset);
            if (!line("", o * g->rightDirX + g->centreX, o * g->rightDirY + g->centreY, q.rightHeight)) return {};
        }
    }
    return out;
}

namespace {

// The first section whose numbers the shifted files cannot hold in their columns, as the
// message that refuses them; "" when all fit.
std::string ShiftedColumnsRefusal(bool odn) {
    for (int32_t i = 1; i <= ShiftedSectionCount(); ++i) {
        const CrossSection* g = GetCrossSection(i);
        const PlanSection* p = GetPlanSection(i);
        if (g == nullptr || p == nullptr) continue;
        bool fits = FitsSectionColumn(g->distance, 12) && FitsSectionColumn(p->planHeight, 12) &&
                    FitsSectionColumn(g->height2, 12);
        const int32_t have = static_cast<int32_t>(p->points.size()) - 1;
        for (int32_t j = 1; odn && fits && j <= std::min(p->leftCount, have); ++j)
            fits = std::fabs(p->points[j].leftOffset) < 0.001 ||
                   (FitsSectionColumn(-std::fabs(p->points[j].leftOffset), 10) &&
                    FitsSectionColumn(p->points[j].leftHeight, 10));
        for (int32_t j = 1; odn && fits && j <= std::min(p->rightCount, have); ++j)
            fits = std::fabs(p->points[j].rightOffset) < 0.001 ||
                   (FitsSectionColumn(p->points[j].rightOffset, 10) && FitsSectionColumn(p->points[j].rightHeight, 10));
        if (!fits) return SectionColumnsRefusalText(i, g->name, sizeof g->name, "横断データ");
    }
    return "";
}

}  // namespace

int32_t WriteShiftedSections(const fs::path& path, int32_t kind) {
    if (ShiftedSectionCount() < 1) {
        ShowMessage(kNothingShiftedMessage, "", msg::kOk | msg::kIconError);
        return -1;
    }
    // A number wider than its field would leave files that cannot be read back: nothing
    // is written, the plan sections stay as they are.
    if (const std::string refusal = ShiftedColumnsRefusal(kind == 0 || kind == 1); !refusal.empty()) {
        ShowMessage(refusal, "", msg::kOk | msg::kIconError);
        return -1;
    }
    return WriteSectionTexts(path, kind, kind == 0 || kind == 1 ? FormatShiftedOdnText() : std::string(),
                             kind == 0 || kind == 2 ? FormatShiftedJdnText() : std::string())
               ? 0
               : -1;
}

int32_t WriteSectionPointsRnd(const fs::path& path) {
    if (ShiftedSectionCount() < 1) {
        ShowMessage(kNothingShiftedMessage, "", msg::kOk | msg::kIconError);
        return -1;
    }
    std::string refusal;
    const std::string text = FormatSectionPointsRndText(&refusal);
    if (text.empty()) {
        ShowMessage(refusal, "", msg::kOk | msg::kIconError);
        return -1;
    }
    return WriteWholeFileOrReport(path, text) ? 0 : -1;
}
