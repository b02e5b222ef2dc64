#include "volume/mesh_volume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "model/numeric_text.h"
#include "model/progress.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/quiet_mode.h"
#include "shell/sibling_programs.h"
#include "volume/cell_clip.h"
#include "volume/mesh_area.h"
#include "volume/mesh_data.h"
#include "volume/mesh_files.h"
#include "volume/mesh_from_tin.h"

namespace {

constexpr const char* kSurplusText =
    "　切土[%.1f]\n　盛土[%.1f]\n　残土[%.1f]\n計算結果を保存しますか？";
constexpr const char* kShortageText =
    " 　切土[%.1f]\n 　盛土[%.1f]\n 不足土[%.1f]\n計算結果を保存しますか？";
// ﾒｯｼｭ作図: the plotting program with its texts.
constexpr int kMeshPlotCommand = 32890;
constexpr const char* kNoElevationsText = "メッシュ標高計算されていません";
constexpr const char* kPlanLevelNotNumberText = "計画高には数値を入力してください。";
constexpr const char* kPlanLevelName = "計画高 %.3f";
constexpr const char* kRefusedCellsText =
    "%d 個のメッシュは形状が複雑すぎるかデータが不足しているため、土量に含まれていません。";

// The grid's nodes are all in the node block (a mesh read without elevations has none).
bool GridNodesPresent() {
    if (!g_meshElevationsDone || g_meshColumns < 1 || g_meshRows < 1 || g_meshNodes.Empty()) return false;
    return int64_t{g_meshColumns} * g_meshRows < g_meshNodes.Size();
}

// Whether the nodes stand on the equilateral lattice (every second column half a width
// pitch along, columns √0.75 of a pitch apart).
bool LaidAsLattice(const MeshNode* nodes) {
    if (g_meshColumns < 2 || g_meshRows < 1) return false;
    const MeshNode& first = nodes[MeshNodeNumber(1, 1)];
    const MeshNode& next = nodes[MeshNodeNumber(2, 1)];
    return MeshLayoutOf(first.x, first.y, next.x, next.y) == kMeshLayoutLattice;
}

// The area of a whole cell: the pitches' rectangle, or on the lattice the parallelogram its
// nodes make.
double WholeCellArea(const MeshNode* nodes) {
    const double rectangle = g_meshPitchWidth * g_meshPitchLength;
    return LaidAsLattice(nodes) ? rectangle * kMeshLatticeFactor : rectangle;
}

using Ring = std::vector<std::array<double, 2>>;

// The ring with each of its loops turning counter-clockwise, joined where its sides crossed.
// The clips below keep a point's winding number, and a range whose sides cross (a bow tie of
// two vertices typed in the wrong order) winds the other way round one loop: its area would
// net out against the other's, where the nodes' inside test counts both. Sides that only
// touch or run along one another are left as they are.
Ring LoopsTurnedOneWay(const Ring& ring, int depth = 0) {
    const size_t n = ring.size();
    auto orient = [](const std::array<double, 2>& a, const std::array<double, 2>& b, const std::array<double, 2>& c) {
        return (static_cast<long double>(b[0]) - a[0]) * (static_cast<long double>(c[1]) - a[1]) -
               (static_cast<long double>(b[1]) - a[1]) * (static_cast<long double>(c[0]) - a[0]);
    };
    for (size_t i = 0; i + 2 < n && depth < kMeshAreaPolygonEntries * kMeshAreaPolygonEntries; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours across the closing side
            const auto &a = ring[i], &b = ring[i + 1], &c = ring[j], &d = ring[(j + 1) % n];
            const long double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
            if (!(((o1 < 0 && o2 > 0) || (o1 > 0 && o2 < 0)) && ((o3 < 0 && o4 > 0) || (o3 > 0 && o4 < 0))))
                continue;
            const long double t = o3 / (o3 - o4);
            const std::array<double, 2> p{static_cast<double>(a[0] + t * (static_cast<long double>(b[0]) - a[0])),
                                          static_cast<double>(a[1] + t * (static_cast<long double>(b[1]) - a[1]))};
            // Split at the crossing into the loop that goes on past it and the one it closes.
            Ring outer(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            outer.push_back(p);
            outer.insert(outer.end(), ring.begin() + static_cast<std::ptrdiff_t>(j) + 1, ring.end());
            Ring inner{p};
            inner.insert(inner.end(), ring.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         ring.begin() + static_cast<std::ptrdiff_t>(j) + 1);
            outer = LoopsTurnedOneWay(outer, depth + 1);
            inner = LoopsTurnedOneWay(inner, depth + 1);
            const auto at = std::find(outer.begin(), outer.end(), p);
            const auto from = std::find(inner.begin(), inner.end(), p);
            if (at == outer.end() || from == inner.end()) return ring;
            Ring joined(outer.begin(), at + 1);
            joined.insert(joined.end(), from + 1, inner.end());
            joined.insert(joined.end(), inner.begin(), from + 1);
            joined.insert(joined.end(), at + 1, outer.end());
            return joined;
        }
    if (depth == 0) return ring;
    long double twice = 0;
    for (size_t i = 0; i < n; ++i)
        twice += static_cast<long double>(ring[i][0]) * ring[(i + 1) % n][1] -
                 static_cast<long double>(ring[(i + 1) % n][0]) * ring[i][1];
    return twice < 0 ? Ring(ring.rbegin(), ring.rend()) : ring;
}

// The calculation range in map coordinates, its closing repeat left out, its loops turning
// one way; empty when there is none. On the lattice the mesh rectangle stands for a range
// that does not exist, as the default range round it would: the last node of every shifted
// column lies half a pitch beyond the width, without ground, so the top row of cells, which
// counts only whole without a range, would not count at all.
Ring RangeRing(bool lattice) {
    Ring ring;
    const int32_t n = std::min(g_meshAreaPolygonCount, kMeshAreaPolygonEntries);
    for (int32_t i = 1; i <= n; ++i) ring.push_back({g_meshAreaPolygon[i].x, g_meshAreaPolygon[i].y});
    if (n <= 0 && lattice) {
        const MeshHandlePoints p = MeshCornerPoints(CurrentMeshRectangle());
        for (int k = 0; k < 4; ++k) ring.push_back({p.x[k], p.y[k]});
    }
    if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    if (ring.size() < 3) ring.clear();
    return LoopsTurnedOneWay(ring);
}

// The part of the range inside a cell the range's boundary runs through, with the cell's
// elevations at its vertices. Nodes outside the range carry no ground (their elevation
// is the missing-node value): a vertex takes the corners' elevations by its bilinear
// weights, over the corners that carry ground.
struct RangePart {
    enum { kInside, kOutside, kCut } kind = kInside;
    std::vector<std::array<double, 2>> points;  // from corner 1
    double area = 0;
};

// What of a closed polygon lies on the left of a -> b (sense 1) or on its right (-1), its
// points' further values taken along the sides; the winding number inside the half-plane
// is kept, so the area is exact whatever the shape.
template <typename T, size_t N>
void ClipByHalfPlane(std::vector<std::array<T, N>>& poly, const std::array<T, 2>& a, const std::array<T, 2>& b,
                     T sense) {
    auto side = [&](const std::array<T, N>& p) {
        return sense * ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]));
    };
    std::vector<std::array<T, N>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
        const T sp = side(p), sq = side(q);
        if (sp >= 0) out.push_back(p);
        if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0)) {
            const T t = sp / (sp - sq);
            std::array<T, N> m;
            for (size_t k = 0; k < N; ++k) m[k] = p[k] + t * (q[k] - p[k]);
            out.push_back(m);
        }
    }
    poly.clear();
    for (const auto& p : out)
        if (poly.empty() || p != poly.back()) poly.push_back(p);
    while (poly.size() > 1 && poly.front() == poly.back()) poly.pop_back();
}

RangePart CellPartInRange(const std::vector<std::array<double, 2>>& range, const MeshNode* corner[5]) {
    RangePart part;
    const double x0 = corner[1]->x, y0 = corner[1]->y;
    std::array<double, 2> c[5];
    for (int k = 1; k <= 4; ++k) c[k] = {corner[k]->x - x0, corner[k]->y - y0};
    double cellTwice = 0;
    for (int k = 1; k <= 4; ++k) cellTwice += c[k][0] * c[k % 4 + 1][1] - c[k % 4 + 1][0] * c[k][1];
    if (!(std::fabs(cellTwice) > 0)) return part;
    const double sense = cellTwice > 0 ? 1 : -1;
    // Most cells no side of the range comes near: wholly inside or outside, by their centre.
    double lox = 0, hix = 0, loy = 0, hiy = 0;
    for (int k = 2; k <= 4; ++k) {
        lox = std::min(lox, c[k][0]), hix = std::max(hix, c[k][0]);
        loy = std::min(loy, c[k][1]), hiy = std::max(hiy, c[k][1]);
    }
    bool near = false;
    for (size_t i = 0; i < range.size() && !near; ++i) {
        const auto &p = range[i], &q = range[(i + 1) % range.size()];
        near = !(std::max(p[0], q[0]) - x0 < lox || std::min(p[0], q[0]) - x0 > hix ||
                 std::max(p[1], q[1]) - y0 < loy || std::min(p[1], q[1]) - y0 > hiy);
    }
    if (!near) {
        const double cx = (lox + hix) / 2, cy = (loy + hiy) / 2;
        bool inside = false;
        for (size_t i = 0, j = range.size() - 1; i < range.size(); j = i++) {
            const double ax = range[i][0] - x0, ay = range[i][1] - y0, bx = range[j][0] - x0, by = range[j][1] - y0;
            if ((ay > cy) != (by > cy) && cx < (bx - ax) * (cy - ay) / (by - ay) + ax) inside = !inside;
        }
        if (!inside) part.kind = RangePart::kOutside;
        return part;
    }
    std::vector<std::array<double, 2>> poly;
    for (const auto& p : range) poly.push_back({p[0] - x0, p[1] - y0});
    // The range clipped by each side of the cell (convex) in turn: exact in area whatever
    // the range's shape.
    for (int k = 1; k <= 4 && !poly.empty(); ++k) ClipByHalfPlane(poly, c[k], c[k % 4 + 1], sense);
    double twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
        twice += p[0] * q[1] - q[0] * p[1];
    }
    part.area = std::fabs(twice) / 2;
    const double cellArea = std::fabs(cellTwice) / 2;
    if (poly.size() < 3 || part.area <= 1e-9 * cellArea) part.kind = RangePart::kOutside;
    else if (part.area < cellArea * (1 - 1e-9)) part.kind = RangePart::kCut;
    part.points.swap(poly);
    return part;
}

// A field at a point of the cell (from corner 1) by the bilinear weights of the corners
// `takes` accepts. A corner without ground takes the ground run on along the grid line
// through it from the next two nodes that carry it, where there are such (the nodes past a
// range's side or the outline carry no ground, but those inside show its slope across the
// cell); not the plan, which steps where a plan line ends. Of three, the fourth is taken on
// their plane (the cell is a parallelogram: it is the sum of its neighbours less the
// opposite corner), so that a tilted plane comes out exact whichever corners lack the
// field: the ground and the plan of one point, each from the corners that carry it, then
// differ as the surfaces do. Of fewer, the accepted corners' weights scaled to one; at a
// corner not accepted, their mean. False when it accepts none.
template <typename Takes>
bool WeightedInCell(const MeshNode* corner[5], double px, double py, Takes takes, double MeshNode::*field,
                    double* value) {
    const double e1x = corner[2]->x - corner[1]->x, e1y = corner[2]->y - corner[1]->y;
    const double e4x = corner[4]->x - corner[1]->x, e4y = corner[4]->y - corner[1]->y;
    // The point's shares of the two sides, not its projections on them: the lattice's cells
    // are parallelograms, where a projection puts a corner halfway to the next one.
    const double det = e1x * e4y - e1y * e4x;
    if (!(std::fabs(det) > 0)) return false;
    const double u = std::clamp((px * e4y - py * e4x) / det, 0.0, 1.0);
    const double v = std::clamp((e1x * py - e1y * px) / det, 0.0, 1.0);
    const double w[5] = {0, (1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v};
    double f[5] = {};
    bool has[5] = {};
    int count = 0;
    for (int k = 1; k <= 4; ++k) {
        has[k] = takes(*corner[k]);
        if (has[k]) f[k] = corner[k]->*field, ++count;
    }
    if (count == 0) return false;
    if (count <= 2 && field == &MeshNode::z) {
        // Grid offsets of the corners from corner 1.
        constexpr int32_t dc[5] = {0, 0, 1, 1, 0}, dr[5] = {0, 0, 0, 1, 1};
        const int32_t c = corner[1]->column, r = corner[1]->row;
        const MeshNode* nodes = g_meshNodes.Data();
        double run[5] = {};
        bool ran[5] = {};
        for (int k = 1; k <= 4; ++k) {
            if (has[k]) continue;
            double sum = 0;
            int n = 0;
            for (const int j : {k % 4 + 1, (k + 2) % 4 + 1}) {
                if (!has[j]) continue;
                const int32_t bc = c + 2 * dc[j] - dc[k], br = r + 2 * dr[j] - dr[k];
                if (bc < 1 || bc > g_meshColumns || br < 1 || br > g_meshRows) continue;
                const int32_t beyond = MeshNodeNumber(bc, br);
                if (beyond < 1 || beyond >= g_meshNodes.Size() || !takes(nodes[beyond])) continue;
                // Along a row of the lattice the nodes zigzag: run on, the two reach a point a
                // width pitch beside the corner, which takes the rise the cell's own column
                // shows over that step, or no run where no column of the cell carries it.
                const MeshNode& far = nodes[beyond];
                const double rx = corner[k]->x - (2 * corner[j]->x - far.x);
                const double ry = corner[k]->y - (2 * corner[j]->y - far.y);
                const double step = std::hypot(corner[k]->x - corner[j]->x, corner[k]->y - corner[j]->y);
                double rise = 0;
                if (std::hypot(rx, ry) > 1e-3 * step) {
                    bool found = false;
                    for (const auto& side : {std::array<int, 2>{1, 4}, {2, 3}, {1, 2}, {4, 3}}) {
                        if (!has[side[0]] || !has[side[1]]) continue;
                        const double ex = corner[side[1]]->x - corner[side[0]]->x;
                        const double ey = corner[side[1]]->y - corner[side[0]]->y;
                        if (!(std::fabs(rx * ey - ry * ex) <= 1e-3 * std::hypot(rx, ry) * std::hypot(ex, ey))) continue;
                        rise = (rx * ex + ry * ey) / (ex * ex + ey * ey) * (f[side[1]] - f[side[0]]);
                        found = true;
                        break;
                    }
                    if (!found) continue;
                }
                sum += 2 * f[j] - far.*field + rise;
                ++n;
            }
            if (n > 0) run[k] = sum / n, ran[k] = true;
        }
        for (int k = 1; k <= 4; ++k)
            if (ran[k]) f[k] = run[k], has[k] = true, ++count;
    }
    if (count == 4) {
        *value = w[1] * f[1] + w[2] * f[2] + w[3] * f[3] + w[4] * f[4];
        return true;
    }
    if (count == 3) {
        int missing = 1;
        while (has[missing]) ++missing;
        f[missing] = f[missing % 4 + 1] + f[(missing + 2) % 4 + 1] - f[(missing + 1) % 4 + 1];
        *value = w[1] * f[1] + w[2] * f[2] + w[3] * f[3] + w[4] * f[4];
        return true;
    }
    double sw = 0, sv = 0, mean = 0;
    for (int k = 1; k <= 4; ++k) {
        if (!has[k]) continue;
        sw += w[k], sv += w[k] * f[k];
        mean += f[k];
    }
    *value = sw > 0 ? sv / sw : mean / count;
    return true;
}

bool HasGround(const MeshNode& n) { return n.valid == 1; }

// Elevation and plan elevation at a point of the cell (from corner 1) by the bilinear
// weights of the corners that carry ground; false when none does.
bool GroundInCell(const MeshNode* corner[5], double px, double py, double* z, double* planZ) {
    return WeightedInCell(corner, px, py, HasGround, &MeshNode::z, z) &&
           WeightedInCell(corner, px, py, HasGround, &MeshNode::planZ, planZ);
}

// The plan elevation at a point of a cell no plan line enters, from the corners a plan
// mesh covers and those with ground only (whose plan is their ground); false when no corner
// carries a plan.
bool PlanMeshInCell(const MeshNode* corner[5], double px, double py, double* planZ) {
    bool planned = false;
    for (int k = 1; k <= 4; ++k) planned = planned || corner[k]->planSource != 0;
    return planned && WeightedInCell(
                          corner, px, py, [](const MeshNode& n) { return n.planSource != 0 || n.valid == 1; },
                          &MeshNode::planZ, planZ);
}

struct CellVertex {
    double x, y;  // from corner 1
    double z, planZ;
    bool counts = true;  // one of the part's vertices (not a point the clip passed on)
};

// The integrals over the part of the triangle t inside the triangle (0, c, d) of 1 and of
// its two further values, linear across it, each twice over and signed by the product of
// the two triangles' turning senses. Summed over the fans of two closed polygons they hold
// twice the overlap's area and the integrals of the first polygon's fan surface over it:
// each fan counts a point by its polygon's winding number round it, which takes in polygons
// of several pieces and sides that run back over themselves.
using Valued = std::array<long double, 4>;
std::array<long double, 3> FanOverlapIntegrals(const std::array<Valued, 3>& t, const std::array<long double, 2>& c,
                                               const std::array<long double, 2>& d) {
    const long double s1 = (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0]);
    const long double s2 = c[0] * d[1] - c[1] * d[0];
    if (s1 == 0 || s2 == 0) return {0, 0, 0};
    std::vector<Valued> poly{t[0], s1 > 0 ? t[1] : t[2], s1 > 0 ? t[2] : t[1]};
    const std::array<long double, 2> o{0, 0};
    const std::array<long double, 2> by[3] = {o, s2 > 0 ? c : d, s2 > 0 ? d : c};
    for (int k = 0; k < 3 && poly.size() >= 3; ++k) ClipByHalfPlane(poly, by[k], by[(k + 1) % 3], 1.0L);
    // The clipped piece is convex and the values linear on it: each triangle of its fan
    // takes its area times its corners' mean.
    std::array<long double, 3> sum{0, 0, 0};
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
        const Valued &a = poly[0], &b = poly[i], &e = poly[i + 1];
        const long double twice = (b[0] - a[0]) * (e[1] - a[1]) - (b[1] - a[1]) * (e[0] - a[0]);
        sum[0] += twice;
        sum[1] += twice * (a[2] + b[2] + e[2]) / 3;
        sum[2] += twice * (a[3] + b[3] + e[3]) / 3;
    }
    const long double sign = (s1 > 0) == (s2 > 0) ? 1 : -1;
    return {sign * sum[0], sign * sum[1], sign * sum[2]};
}

// Twice the area the triangles (0, a, b) and (0, c, d) share, signed as above.
long double FanOverlapTwice(const std::array<long double, 2>& a, const std::array<long double, 2>& b,
                            const std::array<long double, 2>& c, const std::array<long double, 2>& d) {
    return FanOverlapIntegrals({Valued{0, 0, 0, 0}, Valued{a[0], a[1], 0, 0}, Valued{b[0], b[1], 0, 0}}, c, d)[0];
}

// Whether a point lies inside a closed polygon or within eps of its sides.
bool InsideOrOn(const std::vector<std::array<double, 2>>& poly, double x, double y, double eps) {
    int winding = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto &a = poly[i], &b = poly[(i + 1) % poly.size()];
        const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / len2, 0.0, 1.0) : 0;
        if (std::hypot(a[0] + t * dx - x, a[1] + t * dy - y) <= eps) return true;
        if ((a[1] <= y) != (b[1] <= y)) {
            const double cross = dx * (y - a[1]) - dy * (x - a[0]);
            winding += (b[1] > a[1]) == (cross > 0) ? (b[1] > a[1] ? 1 : -1) : 0;
        }
    }
    return winding != 0;
}

// Which side of a -> b the point p lies on, in long double.
long double Cross(const CellVertex& a, const CellVertex& b, const std::array<double, 2>& p) {
    return (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(p[1]) - a.y) -
           (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(p[0]) - a.x);
}
long double CrossAt(const std::array<double, 2>& a, const std::array<double, 2>& b, const CellVertex& p) {
    return (static_cast<long double>(b[0]) - a[0]) * (static_cast<long double>(p.y) - a[1]) -
           (static_cast<long double>(b[1]) - a[1]) * (static_cast<long double>(p.x) - a[0]);
}

// The part of a cell's covered polygon (from corner 1) inside the range's part of the cell:
// its vertices, each once, and its area. The polygon's own vertices keep their elevations;
// where a side of it crosses the range's boundary the elevations go on along that side; a
// range vertex inside it takes them from `elevationAt`. False when that finds none.
bool PartInsideRange(const std::vector<CellVertex>& poly, const std::vector<std::array<double, 2>>& rangePart,
                     const MeshNode* corner[5], const std::function<bool(CellVertex*)>& elevationAt,
                     std::vector<CellVertex>* out, double* area) {
    out->clear();
    *area = 0;
    const double size = std::hypot(corner[2]->x - corner[1]->x, corner[2]->y - corner[1]->y) +
                        std::hypot(corner[4]->x - corner[1]->x, corner[4]->y - corner[1]->y);
    const double eps = 1e-9 * size;
    std::vector<std::array<double, 2>> ring;
    for (const CellVertex& v : poly) ring.push_back({v.x, v.y});
    const size_t n = ring.size(), m = rangePart.size();
    if (n < 3 || m < 3) return true;
    long double twice = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < m; ++j) {
            const auto &a = ring[i], &b = ring[(i + 1) % n], &c = rangePart[j], &d = rangePart[(j + 1) % m];
            twice += FanOverlapTwice({a[0], a[1]}, {b[0], b[1]}, {c[0], c[1]}, {d[0], d[1]});
        }
    *area = static_cast<double>(std::fabs(twice) / 2);
    auto add = [&](const CellVertex& v) {
        for (const CellVertex& w : *out)
            if (std::hypot(w.x - v.x, w.y - v.y) <= eps) return;
        out->push_back(v);
    };
    for (const CellVertex& v : poly)
        if (v.counts && InsideOrOn(rangePart, v.x, v.y, eps)) add(v);
    for (const auto& p : rangePart) {
        if (!InsideOrOn(ring, p[0], p[1], eps)) continue;
        CellVertex v{p[0], p[1], 0, 0};
        if (!elevationAt(&v)) return false;
        add(v);
    }
    for (size_t i = 0; i < n; ++i) {
        const CellVertex &a = poly[i], &b = poly[(i + 1) % n];
        // A side walked there and back joins two pieces: it bounds nothing.
        bool back = a.x == b.x && a.y == b.y;
        for (size_t k = 0; k < n && !back; ++k)
            back = ring[k] == ring[(i + 1) % n] && ring[(k + 1) % n] == ring[i];
        if (back) continue;
        for (size_t j = 0; j < m; ++j) {
            const auto &c = rangePart[j], &d = rangePart[(j + 1) % m];
            // Ends within eps of the other side are vertices taken above: a side of the range
            // along a side of the polygon, a few rounding errors off it near 1e6, would
            // otherwise cross it anywhere and bring a vertex of its own into the mean.
            const long double ab = std::hypot(b.x - a.x, b.y - a.y), cd = std::hypot(d[0] - c[0], d[1] - c[1]);
            const long double o1 = Cross(a, b, c), o2 = Cross(a, b, d);
            const long double o3 = CrossAt(c, d, a), o4 = CrossAt(c, d, b);
            if (!((o1 < 0 && o2 > 0) || (o1 > 0 && o2 < 0)) || !((o3 < 0 && o4 > 0) || (o3 > 0 && o4 < 0))) continue;
            if (std::min(std::fabs(o1), std::fabs(o2)) <= eps * ab || std::min(std::fabs(o3), std::fabs(o4)) <= eps * cd)
                continue;
            const double t = static_cast<double>(o3 / (o3 - o4));
            add({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.planZ + t * (b.planZ - a.planZ),
                 true});
        }
    }
    return true;
}

// The means of the ground and the plan over a polygon of the cell (from corner 1, its loops
// in order), as `elevationAt` gives them inside. A mean of the vertices would weigh a twin
// of a vertex or a sliver's corner like a whole corner, so a range moved by a hair off a
// node or a side would jump by a cell's worth. Each triangle of the fan from the first
// vertex takes the values at its sides' middles, which is exact for the cell's bilinear
// surfaces (quadratic in x and y on a parallelogram): a cell cut by a sliver gives nearly
// its corners' mean, a plane its value at the centroid. False where a point has no ground.
bool MeansOverPart(const std::vector<std::array<double, 2>>& part,
                   const std::function<bool(CellVertex*)>& elevationAt, double* z, double* planZ) {
    const size_t n = part.size();
    if (n < 3) return false;
    auto at = [&](const std::array<double, 2>& a, const std::array<double, 2>& b, CellVertex* v) {
        *v = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 0, 0};
        return elevationAt(v);
    };
    CellVertex toFirst, across, back;
    if (!at(part[0], part[1], &toFirst)) return false;
    long double twice = 0, sz = 0, spz = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        const auto &a = part[0], &b = part[i], &c = part[i + 1];
        if (!at(b, c, &across) || !at(c, a, &back)) return false;
        const long double t = (static_cast<long double>(b[0]) - a[0]) * (static_cast<long double>(c[1]) - a[1]) -
                              (static_cast<long double>(b[1]) - a[1]) * (static_cast<long double>(c[0]) - a[0]);
        twice += t;
        sz += t * (static_cast<long double>(toFirst.z) + across.z + back.z) / 3;
        spz += t * (static_cast<long double>(toFirst.planZ) + across.planZ + back.planZ) / 3;
        toFirst = back;
    }
    if (!(std::fabs(twice) > 0)) return false;
    *z = static_cast<double>(sz / twice);
    *planZ = static_cast<double>(spz / twice);
    return true;
}

// The means of the ground and the plan over a closed ring of a cell's part (from corner 1),
// or over its overlap with a closed polygon `within`, between the vertices the surface of
// the fan of triangles from the first vertex. The ring's vertices keep their elevations
// (the TIN's at the outline's crossings, a plan line's at its points); a plane gives its
// mean over the part exactly, and a sliver weighs by its area: a mean of the vertices would
// weigh a corner with a twin beside it twice, so that an outline moved by a hair past a
// node or a side would jump by part of a cell's worth. False when the part spans no area.
bool FanMeans(const std::vector<CellVertex>& ring, const std::vector<std::array<double, 2>>* within, double* z,
              double* planZ) {
    std::array<long double, 3> sum{0, 0, 0};
    for (size_t i = 1; i + 1 < ring.size(); ++i) {
        std::array<Valued, 3> t;
        for (int k = 0; k < 3; ++k) {
            const CellVertex& v = ring[k == 0 ? 0 : i + k - 1];
            t[k] = {v.x, v.y, v.z, v.planZ};
        }
        if (!within) {
            const long double twice =
                (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0]);
            sum[0] += twice;
            sum[1] += twice * (t[0][2] + t[1][2] + t[2][2]) / 3;
            sum[2] += twice * (t[0][3] + t[1][3] + t[2][3]) / 3;
            continue;
        }
        for (size_t j = 0; j < within->size(); ++j) {
            const auto &c = (*within)[j], &d = (*within)[(j + 1) % within->size()];
            const std::array<long double, 3> part = FanOverlapIntegrals(t, {c[0], c[1]}, {d[0], d[1]});
            for (int k = 0; k < 3; ++k) sum[k] += part[k];
        }
    }
    if (!(std::fabs(sum[0]) > 0)) return false;
    *z = static_cast<double>(sum[1] / sum[0]);
    *planZ = static_cast<double>(sum[2] / sum[0]);
    return true;
}

// A cell the range's boundary runs through: the part inside the range and the TIN outline,
// or inside the range and a plan line where the outline covers the cell (the rules of
// uncut cells). The outline's crossing list keeps no crossing outside the range, so the
// outline is clipped to the cell here from its whole ring. kCellPolygon with the part's
// vertices in the lists, kCellNone, or kCellRefused. `means` holds the ground's and the
// plan's means over the part (byArea true): from the cell's corners where its elevations all
// come from them, else over the covered polygon's fan.
int32_t RangeCutCell(const MeshNode* corner[5], const int32_t p[5], const RangePart& part, int32_t partialCells,
                     int32_t* count, double* xs, double* ys, double* zs, double* planZs, double* area,
                     bool* byArea, double means[2]) {
    *count = 0;
    *area = 0;
    *byArea = false;
    const double x0 = corner[1]->x, y0 = corner[1]->y;
    std::array<double, 2> c[5];
    for (int k = 1; k <= 4; ++k) c[k] = {corner[k]->x - x0, corner[k]->y - y0};
    double cellTwice = 0;
    for (int k = 1; k <= 4; ++k) cellTwice += c[k][0] * c[k % 4 + 1][1] - c[k % 4 + 1][0] * c[k][1];
    const double sense = cellTwice > 0 ? 1 : -1, cellArea = std::fabs(cellTwice) / 2;
    const double eps = 1e-9 * (std::hypot(c[2][0], c[2][1]) + std::hypot(c[4][0], c[4][1]));
    // The corners, those without ground taking it from the others.
    CellVertex cv[5];
    bool known[5] = {};
    for (int k = 1; k <= 4; ++k) {
        cv[k] = {c[k][0], c[k][1], corner[k]->z, corner[k]->planZ, true};
        double z = 0, planZ = 0;
        known[k] = corner[k]->valid == 1;
        if (!known[k] && GroundInCell(corner, c[k][0], c[k][1], &z, &planZ)) {
            known[k] = true;
            cv[k].z = z;
            if (corner[k]->planSource == 0) cv[k].planZ = planZ;
        }
    }
    std::vector<CellVertex> covered;
    bool outlineWhole = true;
    const int32_t n = g_outlineCrossingCount;
    if (n >= 3 && !g_outlineCrossings.Empty() && n < g_outlineCrossings.Size()) {
        const OutlineCrossing* e = g_outlineCrossings.Data();
        std::vector<std::array<double, 4>> ring;
        for (int32_t i = 1; i <= n; ++i) ring.push_back({e[i].x - x0, e[i].y - y0, e[i].z, e[i].planZ});
        std::vector<std::array<double, 2>> outline;
        for (const auto& q : ring) outline.push_back({q[0], q[1]});
        for (int k = 1; k <= 4 && !ring.empty(); ++k) ClipByHalfPlane(ring, c[k], c[k % 4 + 1], sense);
        double twice = 0;
        for (size_t i = 0; i < ring.size(); ++i)
            twice += ring[i][0] * ring[(i + 1) % ring.size()][1] - ring[(i + 1) % ring.size()][0] * ring[i][1];
        if (ring.size() < 3 || std::fabs(twice) / 2 <= 1e-12 * cellArea) return kCellNone;
        outlineWhole = std::fabs(twice) / 2 >= cellArea * (1 - 1e-9);
        if (!outlineWhole) {
            const bool planLines = PlanLinesEnterCell(p[1]);
            for (const auto& q : ring) {
                CellVertex v{q[0], q[1], q[2], q[3], true};
                // A corner the clip brings lies in the outline, or only joins two of its
                // passes through the cell. It has the node's elevations when the node has
                // ground; an entry of the outline there has its own.
                for (int k = 1; k <= 4; ++k) {
                    if (std::hypot(q[0] - c[k][0], q[1] - c[k][1]) > eps) continue;
                    bool entry = false;
                    for (size_t i = 0; i < outline.size() && !entry; ++i)
                        entry = std::hypot(outline[i][0] - c[k][0], outline[i][1] - c[k][1]) <= eps;
                    if (corner[k]->valid == 1 || (known[k] && !entry)) v = cv[k];
                    v.counts = InsideOrOn(outline, c[k][0], c[k][1], eps);
                }
                // Where a plan line runs along the outline, its elevations hold there.
                if (!planLines) PlanMeshInCell(corner, v.x, v.y, &v.planZ);
                else PlanLineElevationNear(x0 + v.x, y0 + v.y, &v.planZ);
                covered.push_back(v);
            }
        }
    }
    if (covered.empty() && partialCells == kPartialCellsAll && PlanLinesEnterCell(p[1])) {
        int32_t planCount = 0;
        double planArea = 0;
        const int32_t plan = ClipCellByPlanLines(p[1], p[2], p[3], p[4], &planCount, xs, ys, zs, planZs, &planArea);
        if (plan == kCellRefused) return kCellRefused;
        for (int32_t i = 0; i < planCount && plan == kCellPolygon; ++i) {
            CellVertex v{xs[i] - x0, ys[i] - y0, 0, planZs[i], true};
            if (!WeightedInCell(corner, v.x, v.y, HasGround, &MeshNode::z, &v.z)) return kCellRefused;
            covered.push_back(v);
        }
    }
    // Inside a plan line's polygon the plan is that of the corners it covers (or, covering
    // none, its own vertices' mean); elsewhere as at the outline's entries.
    const bool planPolygon = !covered.empty() && outlineWhole;
    const bool fromCorners = covered.empty();
    if (covered.empty())
        for (int k = 1; k <= 4; ++k) covered.push_back(cv[k]);
    double planMean = 0;
    for (const CellVertex& v : covered) planMean += v.planZ / static_cast<double>(covered.size());
    auto elevationAt = [&](CellVertex* v) {
        if (!GroundInCell(corner, v->x, v->y, &v->z, &v->planZ)) return false;
        if (!planPolygon) {
            PlanMeshInCell(corner, v->x, v->y, &v->planZ);
            return true;
        }
        if (!WeightedInCell(corner, v->x, v->y, [](const MeshNode& node) { return node.planSource != 0; },
                            &MeshNode::planZ, &v->planZ))
            v->planZ = planMean;
        return true;
    };
    std::vector<CellVertex> inside;
    double insideArea = 0;
    if (!PartInsideRange(covered, part.points, corner, elevationAt, &inside, &insideArea) ||
        inside.size() >= static_cast<size_t>(kCellPolygonCapacity))
        return kCellRefused;
    if (inside.size() < 3 || insideArea <= 1e-12 * cellArea) return kCellNone;
    if (fromCorners) {
        if (!MeansOverPart(part.points, elevationAt, &means[0], &means[1])) return kCellRefused;
        *byArea = true;
    } else {
        *byArea = FanMeans(covered, &part.points, &means[0], &means[1]);
    }
    *count = static_cast<int32_t>(inside.size());
    for (int32_t i = 0; i < *count; ++i) {
        xs[i] = x0 + inside[i].x;
        ys[i] = y0 + inside[i].y;
        zs[i] = inside[i].z;
        planZs[i] = inside[i].planZ;
    }
    *area = insideArea;
    return kCellPolygon;
}

}  // namespace

double RoundMeshValue(double value, int32_t digits) {
    return RoundedAsPrinted(value, std::clamp(digits, 0, 9));
}

std::string MeshVolumeResultText(double cut, double fill) {
    // Judged as printed: cut a rounding below fill and a rounding above it read alike.
    const double d = RoundedAsPrinted(cut - fill, 1);
    return FormatString(d >= 0 ? kSurplusText : kShortageText, cut, fill, std::fabs(d));
}

MeshVolumeRun ComputeMeshAverageVolume(int32_t mode, int32_t partialCells) {
    MeshVolumeRun run;
    if (!GridNodesPresent()) {
        ShowMessage(kNoElevationsText, "", msg::kOk | msg::kIconError);
        return run;
    }
    MeshNode* nodes = g_meshNodes.Data();
    const double a0 = WholeCellArea(nodes);
    g_progressCaption = "平均標高土量計算中";
    OpenRecordProgressWindow();

    static double xs[kCellPolygonCapacity], ys[kCellPolygonCapacity], zs[kCellPolygonCapacity],
        planZs[kCellPolygonCapacity];
    double totalCut = 0, totalFill = 0;
    const int32_t columns = g_meshColumns, rows = g_meshRows;
    const CellClipIndex index;
    const std::vector<std::array<double, 2>> range = RangeRing(LaidAsLattice(nodes));
    for (int32_t r = 1; r < rows; ++r) {
        g_progressCounter = FormatRecordCounter(r, rows - 1);
        RefreshRecordProgressWindow();
        for (int32_t c = 1; c < columns; ++c) {
            const int32_t p1 = MeshNodeNumber(c, r), p2 = MeshNodeNumber(c + 1, r);
            const int32_t p3 = MeshNodeNumber(c + 1, r + 1), p4 = MeshNodeNumber(c, r + 1);
            MeshNode& cell = nodes[p1];
            cell.averageZ = cell.planAverageZ = cell.cut = cell.fill = 0;
            int32_t count = 0;
            double area = 0;
            bool polygon = false, byArea = false;
            double means[2] = {};
            const MeshNode* corner[5] = {nullptr, &nodes[p1], &nodes[p2], &nodes[p3], &nodes[p4]};
            // A cell the range's boundary runs through counts the part inside the range. (Its
            // nodes outside the range are missing, so the outline clip would count it by the
            // wrong part, or refuse it.)
            if (!range.empty()) {
                const RangePart part = CellPartInRange(range, corner);
                if (part.kind == RangePart::kOutside) continue;
                if (part.kind == RangePart::kCut) {
                    if (partialCells == kPartialCellsNone) continue;
                    const int32_t p[5] = {0, p1, p2, p3, p4};
                    const int32_t cut = RangeCutCell(corner, p, part, partialCells, &count, xs, ys, zs, planZs, &area,
                                                       &byArea, means);
                    if (cut == kCellRefused) {
                        ++run.refusedCells;
                        continue;
                    }
                    if (cut != kCellPolygon) continue;
                    polygon = true;
                }
            }
            const int32_t current =
                polygon ? kCellNone : ClipCellByOutline(p1, p2, p3, p4, &count, xs, ys, zs, planZs, &area);
            if (current == kCellRefused) {
                ++run.refusedCells;
                continue;
            }
            if (current == kCellWhole) {
                int32_t planCount = 0;
                double planArea = 0;
                static double px[kCellPolygonCapacity], py[kCellPolygonCapacity], pz[kCellPolygonCapacity],
                    ppz[kCellPolygonCapacity];
                const int32_t plan = ClipCellByPlanLines(p1, p2, p3, p4, &planCount, px, py, pz, ppz, &planArea);
                if (plan == kCellPolygon && partialCells == kPartialCellsAll) {
                    polygon = true;
                    count = planCount;
                    area = planArea;
                    // The current surface is known at the corners only, and a plan line's
                    // entry carries the plan's elevation in both of its fields: the ground at
                    // the polygon's vertices is read off the corners, bilinear in the cell's
                    // own axes.
                    for (int32_t i = 0; i < planCount; ++i)
                        WeightedInCell(corner, px[i] - nodes[p1].x, py[i] - nodes[p1].y, HasGround, &MeshNode::z,
                                       &zs[i]);
                    std::copy(px, px + planCount, xs);
                    std::copy(py, py + planCount, ys);
                    std::copy(ppz, ppz + planCount, planZs);
                } else if (plan == kCellRefused && partialCells == kPartialCellsAll) {
                    ++run.refusedCells;
                    continue;
                }
            } else if (current == kCellPolygon && partialCells != kPartialCellsNone) {
                polygon = true;
                // The outline's entries carry the ground's elevation as their plan one
                // unless a plan level was set: where a plan mesh covers the cell, or some of
                // its corners, and no plan line enters it, the plan's elevation at them is
                // the corners'.
                if (!PlanLinesEnterCell(p1))
                    for (int32_t i = 0; i < count; ++i)
                        PlanMeshInCell(corner, xs[i] - nodes[p1].x, ys[i] - nodes[p1].y, &planZs[i]);
            } else if (!polygon) {
                continue;
            }
            if (byArea) {
                cell.averageZ = RoundMeshValue(means[0], g_meshAverageDigits);
                cell.planAverageZ = RoundMeshValue(means[1], g_meshAverageDigits);
            } else if (polygon) {
                std::vector<CellVertex> ring;
                for (int32_t i = 0; i < count; ++i)
                    ring.push_back({xs[i] - nodes[p1].x, ys[i] - nodes[p1].y, zs[i], planZs[i]});
                double z = 0, planZ = 0;
                if (!FanMeans(ring, nullptr, &z, &planZ)) {
                    // No area: its vertices' mean, for a volume of nothing.
                    z = planZ = 0;
                    for (int32_t i = 0; i < count; ++i) z += zs[i] / count, planZ += planZs[i] / count;
                }
                cell.averageZ = RoundMeshValue(z, g_meshAverageDigits);
                cell.planAverageZ = RoundMeshValue(planZ, g_meshAverageDigits);
            } else {
                area = a0;
                const MeshNode &n1 = nodes[p1], &n2 = nodes[p2], &n3 = nodes[p3], &n4 = nodes[p4];
                cell.averageZ = RoundMeshValue(0.25 * (n1.z + n2.z + n3.z + n4.z), g_meshAverageDigits);
                cell.planAverageZ =
                    RoundMeshValue(0.25 * (n1.planZ + n2.planZ + n3.planZ + n4.planZ), g_meshAverageDigits);
            }
            if (mode == kMeshVolumeAreaCheck) {
                if (area >= 0) cell.fill = std::fabs(area);
                else cell.cut = std::fabs(area);
            } else {
                const double v = RoundMeshValue((cell.planAverageZ - cell.averageZ) * area, g_meshVolumeDigits);
                if (std::fabs(v) <= g_meshVolumeZeroLimit) cell.fill = 0;
                else if (v >= 0) cell.fill = v;
                else cell.cut = -v;
            }
            totalCut += cell.cut;
            totalFill += cell.fill;
        }
    }
    // Row sums into the last column, column sums into the last row, totals into the last node.
    for (int32_t r = 1; r < rows; ++r) {
        double cut = 0, fill = 0;
        for (int32_t c = 1; c < columns; ++c) {
            cut += nodes[MeshNodeNumber(c, r)].cut;
            fill += nodes[MeshNodeNumber(c, r)].fill;
        }
        nodes[MeshNodeNumber(columns, r)].cut = cut;
        nodes[MeshNodeNumber(columns, r)].fill = fill;
    }
    for (int32_t c = 1; c < columns; ++c) {
        double cut = 0, fill = 0;
        for (int32_t r = 1; r < rows; ++r) {
            cut += nodes[MeshNodeNumber(c, r)].cut;
            fill += nodes[MeshNodeNumber(c, r)].fill;
        }
        nodes[MeshNodeNumber(c, rows)].cut = cut;
        nodes[MeshNodeNumber(c, rows)].fill = fill;
    }
    nodes[MeshNodeNumber(columns, rows)].cut = totalCut;
    nodes[MeshNodeNumber(columns, rows)].fill = totalFill;
    CalcMeshCellCentres();
    CloseRecordProgressWindow();

    run.text = MeshVolumeResultText(totalCut, totalFill);
    run.cut = totalCut;
    run.fill = totalFill;
    run.computed = true;
    g_meshVolumeDone = 1;
    return run;
}

MeshVolumeRun CalcMeshAverageVolume(int32_t mode, int32_t partialCells) {
    MeshVolumeRun run = ComputeMeshAverageVolume(mode, partialCells);
    if (!run.computed || g_quietMode) return run;
    if (run.refusedCells > 0)
        ShowMessage(FormatString(kRefusedCellsText, run.refusedCells), "", msg::kOk | msg::kIconWarning);
    if (ShowMessage(run.text, "", msg::kYesNo | msg::kIconInformation) != msg::kIdYes) return run;
    run.writtenPath = SaveMeshVolumeFile();
    // Only a file this run wrote is offered for plotting: never an older result.
    if (run.writtenPath.empty()) return run;
    // Plotting is offered only when the plotting program is there.
    const SiblingProgramRow* plotter = FindSiblingProgramRow(kMeshPlotCommand);
    if (plotter && !SiblingProgramAvailable(*plotter)) return run;
    if (ShowMessage("作画しますか", "", msg::kYesNo | msg::kIconQuestion) != msg::kIdYes) return run;
    run.plotResult = StartSiblingProgram("HOL_VAN", "HOLVAN.exe", run.writtenPath);
    const std::string failure = PlottingProgramStartMessage(run.plotResult);
    if (!failure.empty()) ShowMessage(failure, "", msg::kOk | msg::kIconError);
    return run;
}

bool MeshVolumePlanSelectEnabled() { return g_meshAreaDefined != 0; }
bool MeshVolumeClearEnabled() { return g_meshPlanDone != 0; }
bool MeshVolumeStartEnabled() { return g_meshAreaDefined && g_meshPlanDone && GridNodesPresent(); }

std::string MeshVolumePlanPaths() {
    std::string text;
    for (int32_t k = 1; k <= g_planLineCount && k <= kMaxPlanLines; ++k) text += g_planLines[k].path + "\n";
    return text;
}

bool SetMeshVolumeZeroLimit(const std::string& text) {
    double value = 0;
    if (!ParseDialogNumber(text, &value) || !std::isfinite(value)) return false;
    g_meshVolumeZeroLimit = std::fabs(value);
    return true;
}

std::string MeshVolumeZeroLimitText() { return FieldTextReadingBack(g_meshVolumeZeroLimit, 0, 3, 32); }

bool MeshVolumePlanLevelEnabled() { return g_meshAreaDefined && GridNodesPresent(); }

bool AddMeshPlanLevel(const std::string& text) {
    double level = 0;
    if (!ParseDialogNumber(text, &level) || !std::isfinite(level)) {
        ShowMessage(kPlanLevelNotNumberText, "", msg::kOk | msg::kIconWarning);
        return false;
    }
    if (!GridNodesPresent()) {
        ShowMessage(kNoElevationsText, "", msg::kOk | msg::kIconError);
        return false;
    }
    if (!PlanLineCountFits(g_planLineCount + 1)) return false;
    const int32_t number = g_planLineCount + 1;
    PlanLine& plan = g_planLines[number];
    plan = PlanLine{};
    // A level typed a hair below zero (or "-0") is named without a signed zero.
    plan.path = FormatString(kPlanLevelName, UnsignedWhenZero(level, 3));
    plan.number = number;
    g_planLineCount = number;
    MeshNode* nodes = g_meshNodes.Data();
    const int64_t n = int64_t{g_meshColumns} * g_meshRows;
    for (int64_t i = 1; i <= n; ++i) {
        nodes[i].planZ = level;
        nodes[i].planSource = number;
    }
    // Cells cut by the current outline take their plan elevations from these entries.
    if (OutlineCrossing* entries = g_outlineCrossings.Data()) {
        const int64_t last = std::min<int64_t>(int64_t{g_outlineCrossingCount} + 1, g_outlineCrossings.Size() - 1);
        for (int64_t i = 1; i <= last; ++i) entries[i].planZ = level;
    }
    g_meshPlanDone = 1;
    return true;
}
