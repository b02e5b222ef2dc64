#include "contour/contour_line_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "contour/contour_calc.h"
#include "contour/polyline_grid.h"
#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/holes.h"
#include "model/terrain_data.h"

namespace {

using contour_guard::Box;
using contour_guard::PolylineGrid;

void AppendTracedSegments(const ContourWorkspace& ws, std::vector<ContourSegment>& out) {
    for (int32_t i = 2; i <= ws.traceCount; ++i)
        if (ws.tracePen[i] == 2)
            out.push_back({ws.traceX[i - 1], ws.traceY[i - 1], ws.traceX[i], ws.traceY[i]});
}


// The traced line from a piece's first knot to its second through the trace vertices
// between them.
void PiecePath(const double* traceX, const double* traceY, const GuardedContourLine& line,
               const ContourSplinePiece& p, std::vector<double>& x, std::vector<double>& y) {
    x.assign(1, p.ax);
    y.assign(1, p.ay);
    const int32_t s = line.last - line.first;
    if (std::isfinite(p.from) && std::isfinite(p.to) && p.to > p.from) {
        for (int64_t v = SaturatedTrunc<int64_t>(std::floor(p.from)) + 1; v < p.to; ++v) {
            int64_t k = v;
            if (line.closed && k > s) k -= s;
            if (k < 0 || k > s) break;
            x.push_back(traceX[line.first + k]);
            y.push_back(traceY[line.first + k]);
        }
    }
    x.push_back(p.bx);
    y.push_back(p.by);
}

// Chooses each piece of one line: held meanwhile are the other lines, this line's pieces
// kept so far and the traced paths of its pieces to come, which the trace of the piece
// never crosses.
class LineKeeper {
public:
    explicit LineKeeper(PolylineGrid& grid) : m_grid(grid) {}

    // The level's trace; without `smoothing`, every piece takes it.
    void Start(const double* traceX, const double* traceY, bool smoothing, const ContourGround* ground) {
        m_tx = traceX;
        m_ty = traceY;
        m_smoothing = smoothing;
        m_ground = ground;
    }

    // pathIds[i]: piece i's traced path as held.
    void Keep(GuardedContourLine& line, int32_t owner, const std::vector<int32_t>& pathIds) {
        m_line = &line;
        m_owner = owner;
        m_outX.clear();
        m_outY.clear();
        const size_t pieces = line.pieces.size();
        if (line.offTrace) {
            KeepOffTrace(pathIds);
        } else {
            for (size_t i = 0; i < pieces; ++i) {
                KeepPiece(line.pieces[i], static_cast<int32_t>(i), i + 1 == pieces);
                m_grid.Remove(pathIds[i]);
                m_grid.Add(m_heldX.data(), m_heldY.data(), m_heldX.size(), owner, PolylineGrid::kKept, false);
            }
        }
        line.x.assign(m_outX.begin(), m_outX.end());
        line.y.assign(m_outY.begin(), m_outY.end());
    }

private:
    // Piece i runs from weight w[i] to w[i + 1], 1 the spline and 0 the trace at the same
    // parameter, so neighbours meet wherever they end. A piece clear at no end weight sends
    // the one before it to end on the trace, and from the trace the trace itself is clear.
    // A closed line ends at the weight it starts with; when it cannot, it starts again
    // from the trace.
    void KeepOffTrace(const std::vector<int32_t>& pathIds) {
        const GuardedContourLine& line = *m_line;
        const size_t pieces = line.pieces.size();
        m_paths.assign(pathIds.begin(), pathIds.end());
        m_kept.assign(pieces, -1);
        m_cap.assign(pieces, 1.0);
        m_weight.assign(pieces + 1, 0.0);
        m_start.assign(pieces, 0);
        bool usable = m_smoothing;
        for (const ContourSplinePiece& p : line.pieces)
            usable = usable && p.steps >= 1 && p.sample >= 0 &&
                     static_cast<size_t>(p.sample) + p.steps < line.x.size();
        m_weight[0] = usable ? 1.0 : 0.0;
        size_t i = 0;
        while (i < pieces) {
            const bool last = i + 1 == pieces;
            const double from = m_weight[i];
            bool kept = false;
            for (double to : {1.0, 0.5, 0.25, 0.0}) {
                if (to > m_cap[i] || (!usable && to > 0)) continue;
                if (last && line.closed && to != m_weight[0]) continue;
                if (from == 0 && to == 0) {
                    PiecePath(m_tx, m_ty, line, line.pieces[i], m_heldX, m_heldY);
                } else {
                    Blend(line.pieces[i], from, to);
                    if (!Clear(m_heldX, m_heldY, static_cast<int32_t>(i))) continue;
                    if (i == 0 && line.closed && from > 0 && !Tied(line.pieces[0])) continue;
                }
                Take(i, to, last);
                kept = true;
                break;
            }
            if (kept) {
                ++i;
            } else if (i > 0 && !(last && line.closed && m_weight[0] > 0)) {
                --i;
                Undo(i);
                m_cap[i] = 0;
            } else {
                while (i > 0) Undo(--i);
                m_weight[0] = 0;
            }
        }
    }

    // A closed line off the trace can lie wholly beyond a barrier and cross none: the way
    // from its start to its trace point must cross none either.
    bool Tied(const ContourSplinePiece& p) {
        const double x[2] = {m_heldX[0], p.ax}, y[2] = {m_heldY[0], p.ay};
        return !m_grid.Hits(x, y, 2, m_owner, PolylineGrid::kKept, true);
    }

    // Piece p from weight `from` at its start to `to` at its end.
    void Blend(const ContourSplinePiece& p, double from, double to) {
        const GuardedContourLine& line = *m_line;
        const int32_t s = line.last - line.first;
        m_heldX.clear();
        m_heldY.clear();
        for (int32_t k = 0; k <= p.steps; ++k) {
            double tx = p.ax, ty = p.ay, w = from;
            if (k == p.steps) {
                tx = p.bx, ty = p.by, w = to;
            } else if (k > 0) {
                ContourTraceAt(m_tx + line.first, m_ty + line.first, s, p.from + k * (p.to - p.from) / p.steps,
                               &tx, &ty);
                w = from + (to - from) * k / p.steps;
            }
            const double sx = line.x[p.sample + k], sy = line.y[p.sample + k];
            m_heldX.push_back(w == 1 ? sx : w == 0 ? tx : tx + w * (sx - tx));
            m_heldY.push_back(w == 1 ? sy : w == 0 ? ty : ty + w * (sy - ty));
        }
    }

    // The held points as piece i, ending at weight `to`; its end is the next one's start.
    void Take(size_t i, double to, bool last) {
        m_start[i] = m_outX.size();
        const size_t n = last ? m_heldX.size() : m_heldX.size() - 1;
        m_outX.insert(m_outX.end(), m_heldX.begin(), m_heldX.begin() + n);
        m_outY.insert(m_outY.end(), m_heldY.begin(), m_heldY.begin() + n);
        m_grid.Remove(m_paths[i]);
        m_kept[i] = m_grid.Add(m_heldX.data(), m_heldY.data(), m_heldX.size(), m_owner, PolylineGrid::kKept, false);
        m_weight[i + 1] = to;
    }

    // Piece i is no longer kept: its path is held again.
    void Undo(size_t i) {
        m_outX.resize(m_start[i]);
        m_outY.resize(m_start[i]);
        m_grid.Remove(m_kept[i]);
        PiecePath(m_tx, m_ty, *m_line, m_line->pieces[i], m_pathX, m_pathY);
        m_paths[i] = m_grid.Add(m_pathX.data(), m_pathY.data(), m_pathX.size(), m_owner, static_cast<int32_t>(i), false);
    }

    // The piece's samples, or the same drawn towards the trace, or the trace itself, each
    // tested up to the next knot, where the next piece starts. A piece with samples left
    // out (the spline was not a number there) takes the trace; one cut short by the full
    // output ends there, or at its first knot.
    void KeepPiece(const ContourSplinePiece& p, int32_t part, bool lastPiece) {
        const std::vector<double>& x = m_line->x;
        const std::vector<double>& y = m_line->y;
        PiecePath(m_tx, m_ty, *m_line, p, m_pathX, m_pathY);
        const bool usable = p.whole && p.count >= 1 && p.sample >= 0 &&
                            static_cast<size_t>(p.sample) + p.count <= x.size() && p.steps > 0;
        if (m_smoothing && usable) {
            Lengths();
            for (double weight : {1.0, 0.5, 0.25}) {
                m_heldX.clear();
                m_heldY.clear();
                for (int32_t k = 0; k < p.count; ++k) {
                    const double sx = x[p.sample + k], sy = y[p.sample + k];
                    double px, py;
                    PathAt(static_cast<double>(k) / p.steps, &px, &py);
                    m_heldX.push_back(k == 0 || weight == 1.0 ? sx : px + weight * (sx - px));
                    m_heldY.push_back(k == 0 || weight == 1.0 ? sy : py + weight * (sy - py));
                }
                if (!p.cut) {
                    m_heldX.push_back(p.bx);
                    m_heldY.push_back(p.by);
                }
                if (Clear(m_heldX, m_heldY, part)) {
                    // The knot that closes the test is the next piece's first point; the
                    // line's last piece has its own end sample.
                    const size_t n = p.cut ? m_heldX.size() : m_heldX.size() - 1;
                    m_outX.insert(m_outX.end(), m_heldX.begin(), m_heldX.begin() + n);
                    m_outY.insert(m_outY.end(), m_heldY.begin(), m_heldY.begin() + n);
                    return;
                }
            }
        }
        if (p.cut) m_pathX.resize(1), m_pathY.resize(1);
        m_heldX = m_pathX;
        m_heldY = m_pathY;
        const size_t n = lastPiece || p.cut ? m_pathX.size() : m_pathX.size() - 1;
        m_outX.insert(m_outX.end(), m_pathX.begin(), m_pathX.begin() + n);
        m_outY.insert(m_outY.end(), m_pathY.begin(), m_pathY.begin() + n);
    }

    // Clear of the other lines, of this line's other pieces and of itself: a contour does
    // not cross itself, not even in a loop a smoothed piece can make at a sharp bend. Nor
    // does it leave the ground, which it can without crossing a border side: from a knot on
    // one, where the trace runs along it or meets it at a point.
    bool Clear(const std::vector<double>& x, const std::vector<double>& y, int32_t part) {
        return !m_grid.Hits(x.data(), y.data(), x.size(), m_owner, part) &&
               !contour_guard::PolylineMeetsItself(x.data(), y.data(), x.size()) &&
               (!m_ground || m_ground->Holds(x.data(), y.data(), x.size()));
    }

    void Lengths() {
        m_pathLength.assign(1, 0.0);
        for (size_t k = 1; k < m_pathX.size(); ++k)
            m_pathLength.push_back(m_pathLength.back() +
                                   std::hypot(m_pathX[k] - m_pathX[k - 1], m_pathY[k] - m_pathY[k - 1]));
    }

    // The point at fraction t of the path's length.
    void PathAt(double t, double* x, double* y) const {
        const double at = t * m_pathLength.back();
        size_t k = 1;
        while (k + 1 < m_pathLength.size() && m_pathLength[k] < at) ++k;
        const double len = m_pathLength[k] - m_pathLength[k - 1];
        const double f = len > 0 ? std::clamp((at - m_pathLength[k - 1]) / len, 0.0, 1.0) : 0.0;
        *x = m_pathX[k - 1] + f * (m_pathX[k] - m_pathX[k - 1]);
        *y = m_pathY[k - 1] + f * (m_pathY[k] - m_pathY[k - 1]);
    }

    PolylineGrid& m_grid;
    const double* m_tx = nullptr;
    const double* m_ty = nullptr;
    bool m_smoothing = false;
    const ContourGround* m_ground = nullptr;
    GuardedContourLine* m_line = nullptr;
    int32_t m_owner = 0;
    std::vector<double> m_outX, m_outY, m_heldX, m_heldY, m_pathX, m_pathY, m_pathLength;
    // Of a line off the trace, per piece.
    std::vector<int32_t> m_paths, m_kept;
    std::vector<double> m_cap, m_weight;
    std::vector<size_t> m_start;
};

}  // namespace

void ContourTraceAt(const double* x, const double* y, int32_t s, double u, double* px, double* py) {
    if (!(u < s)) {
        *px = x[s], *py = y[s];
        return;
    }
    const int32_t j = u > 0 ? static_cast<int32_t>(u) : 0;
    const double f = u - j;
    *px = f > 0 ? x[j] + f * (x[j + 1] - x[j]) : x[j];
    *py = f > 0 ? y[j] + f * (y[j + 1] - y[j]) : y[j];
}

void BSplineContourPieces(const double* x, const double* y, int32_t s, int32_t m,
                          std::vector<ContourSplinePiece>& pieces) {
    pieces.clear();
    if (s < 1 || m < 2) return;
    // The samples' parameters as SampleBSpline spaces them over u = 0..s.
    auto at = [s, m](int32_t k) { return k * static_cast<double>(s) / (m - 1); };
    auto add = [&](int32_t a, int32_t b) {
        ContourSplinePiece p{a, b - a, b - a, true, false, at(a), at(b), 0, 0, 0, 0};
        ContourTraceAt(x, y, s, p.from, &p.ax, &p.ay);
        ContourTraceAt(x, y, s, p.to, &p.bx, &p.by);
        pieces.push_back(p);
    };
    int32_t a = 0;
    for (int32_t k = 1; k < m - 1; ++k)
        if (std::floor(at(k)) > std::floor(at(k - 1))) add(a, k), a = k;
    add(a, m - 1);
}

std::vector<ContourSegment> ContourBorderSegments() {
    std::vector<ContourSegment> out;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& r = g_tinEdges[e];
        if (r.apexBack != kNoApex && r.apexSearch != kNoApex) continue;
        const int64_t a = std::abs(int64_t{r.a}), b = std::abs(int64_t{r.b});
        if (a < 1 || b < 1 || a > g_pointCount || b > g_pointCount) continue;
        out.push_back({g_points[a].x, g_points[a].y, g_points[b].x, g_points[b].y});
    }
    return out;
}

std::vector<ContourSegment> ContourGroundSides() {
    const std::set<TriangleCorners> holes = HoleTriangles();
    std::vector<ContourSegment> out;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& r = g_tinEdges[e];
        int32_t ground = 0;
        for (int32_t apex : {r.apexSearch, r.apexBack})
            ground += apex != kNoApex && apex != 0 && (holes.empty() || !holes.count(SortedCorners(r.a, r.b, apex)));
        if (ground != 1) continue;
        const int64_t a = std::abs(int64_t{r.a}), b = std::abs(int64_t{r.b});
        if (a < 1 || b < 1 || a > g_pointCount || b > g_pointCount) continue;
        out.push_back({g_points[a].x, g_points[a].y, g_points[b].x, g_points[b].y});
    }
    return out;
}

ContourGround::ContourGround(std::vector<ContourSegment> sides) : m_sides(std::move(sides)) {
    Box box;
    for (const ContourSegment& s : m_sides) box.Take(s.x0, s.y0), box.Take(s.x1, s.y1);
    if (!(box.loy <= box.hiy)) return;
    // Within this of a side a point counts as on it: far below the bulges looked for, above
    // the rounding of a crossing worked out on a side near 1e6.
    m_near = 1e-9 + 1e-14 * std::max({std::fabs(box.lox), std::fabs(box.hix), std::fabs(box.loy), std::fabs(box.hiy)});
    const size_t rows = std::clamp<size_t>(static_cast<size_t>(std::sqrt(static_cast<double>(m_sides.size()))), 1, 4096);
    m_loy = box.loy;
    m_perRow = (box.hiy - box.loy) / static_cast<double>(rows);
    if (!(m_perRow > 0)) m_perRow = 1;
    m_rows.resize(rows);
    for (size_t i = 0; i < m_sides.size(); ++i) {
        const ContourSegment& s = m_sides[i];
        if (!std::isfinite(s.y0) || !std::isfinite(s.y1)) continue;
        const double lo = std::min(s.y0, s.y1) - m_near, hi = std::max(s.y0, s.y1) + m_near;
        for (int32_t r = Row(lo); r <= Row(hi); ++r) m_rows[static_cast<size_t>(r)].push_back(static_cast<int32_t>(i));
    }
    // Square cells, about as many as sides, for telling which segments come near one.
    const double w = std::max(box.hix - box.lox, 0.0), h = std::max(box.hiy - box.loy, 0.0);
    const double cells = std::clamp(static_cast<double>(m_sides.size()), 1.0, 4194304.0);
    m_perCell = std::sqrt(w * h / cells);
    if (!(m_perCell > 0)) m_perCell = std::max({w, h, 1.0}) / std::sqrt(cells);
    m_lox = box.lox;
    m_nx = static_cast<int32_t>(std::clamp(std::floor(w / m_perCell) + 1, 1.0, 4096.0));
    m_ny = static_cast<int32_t>(std::clamp(std::floor(h / m_perCell) + 1, 1.0, 4096.0));
    m_perCell = std::max({w / m_nx, h / m_ny, m_perCell});
    m_cellStart.assign(static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny) + 1, 0);
    auto each = [&](auto f) {
        for (size_t i = 0; i < m_sides.size(); ++i) {
            const ContourSegment& s = m_sides[i];
            if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) || !std::isfinite(s.y1)) continue;
            const int32_t c0 = Cell(std::min(s.x0, s.x1), m_lox, m_nx), c1 = Cell(std::max(s.x0, s.x1), m_lox, m_nx);
            const int32_t r0 = Cell(std::min(s.y0, s.y1), m_loy, m_ny), r1 = Cell(std::max(s.y0, s.y1), m_loy, m_ny);
            for (int32_t r = r0; r <= r1; ++r)
                for (int32_t c = c0; c <= c1; ++c) f(static_cast<size_t>(r) * static_cast<size_t>(m_nx) + static_cast<size_t>(c), i);
        }
    };
    each([&](size_t cell, size_t) { ++m_cellStart[cell + 1]; });
    for (size_t c = 1; c < m_cellStart.size(); ++c) m_cellStart[c] += m_cellStart[c - 1];
    m_cells.resize(m_cellStart.back());
    std::vector<uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    each([&](size_t cell, size_t i) { m_cells[fill[cell]++] = static_cast<uint32_t>(i); });
}

int32_t ContourGround::Row(double y) const {
    const double r = std::floor((y - m_loy) / m_perRow);
    return static_cast<int32_t>(std::clamp(r, 0.0, static_cast<double>(m_rows.size() - 1)));
}

namespace {
double DistanceToSide(double x, double y, const ContourSegment& s) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, ll = dx * dx + dy * dy;
    const double f = ll > 0 ? std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / ll, 0.0, 1.0) : 0.0;
    return std::hypot(x - s.x0 - f * dx, y - s.y0 - f * dy);
}
}  // namespace

// Inside by the parity of the sides a ray to +x crosses, decided exactly; a point on a side
// or within a rounding of one holds.
bool ContourGround::HoldsPoint(double x, double y) const {
    const std::vector<int32_t>& row = m_rows[static_cast<size_t>(Row(y))];
    bool inside = false;
    for (int32_t i : row) {
        const ContourSegment& s = m_sides[static_cast<size_t>(i)];
        if ((s.y0 > y) == (s.y1 > y)) continue;
        // Wholly to one side of the point, the side needs no turn to tell.
        if (s.x0 < x && s.x1 < x) continue;
        if (s.x0 > x && s.x1 > x) {
            inside = !inside;
            continue;
        }
        const int turn = s.y1 > s.y0 ? OrientSign(s.x0, s.y0, s.x1, s.y1, x, y) : OrientSign(s.x1, s.y1, s.x0, s.y0, x, y);
        if (turn == 0) return true;
        inside ^= turn > 0;
    }
    if (inside) return true;
    for (int32_t i : row)
        if (DistanceToSide(x, y, m_sides[static_cast<size_t>(i)]) <= m_near) return true;
    return false;
}

bool ContourGround::NearSide(const Box& b, const ContourSegment* crossing, bool* crosses) const {
    if (m_cells.empty()) return false;
    bool near = false;
    const int32_t c0 = Cell(b.lox, m_lox, m_nx), c1 = Cell(b.hix, m_lox, m_nx);
    const int32_t r0 = Cell(b.loy, m_loy, m_ny), r1 = Cell(b.hiy, m_loy, m_ny);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            const size_t cell = static_cast<size_t>(r) * static_cast<size_t>(m_nx) + static_cast<size_t>(c);
            for (uint32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                const ContourSegment& side = m_sides[m_cells[k]];
                if (!b.Overlaps(side)) continue;
                if (!crossing) return true;
                // A line's end worked out on a side lies a rounding to either side of it: a
                // crossing there is a touch.
                const ContourSegment& c = *crossing;
                const bool touches = DistanceToSide(c.x0, c.y0, side) <= m_near || DistanceToSide(c.x1, c.y1, side) <= m_near ||
                                     DistanceToSide(side.x0, side.y0, c) <= m_near || DistanceToSide(side.x1, side.y1, c) <= m_near;
                if (!touches && contour_guard::SegmentsMeet(c, side, true)) {
                    *crosses = true;
                    return true;
                }
                near = near || touches;
            }
        }
    return near;
}

int32_t ContourGround::Cell(double v, double lo, int32_t n) const {
    const double c = std::floor((v - lo) / m_perCell);
    return static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(n - 1)));
}

bool ContourGround::Holds(const double* x, const double* y, size_t n) const {
    if (m_rows.empty() || n == 0) return true;
    // A segment that crosses a side leaves the ground. Otherwise the line can only leave
    // it where it touches a side: the parity is asked for the ends of segments that come
    // within a rounding of one.
    bool nearBefore = false;
    for (size_t k = 0; k < n; ++k) {
        bool nearAfter = false;
        if (k + 1 < n) {
            Box b;
            b.Take(x[k], y[k]);
            b.Take(x[k + 1], y[k + 1]);
            const ContourSegment segment{x[k], y[k], x[k + 1], y[k + 1]};
            bool crosses = false;
            nearAfter = b.lox <= b.hix && NearSide(b, &segment, &crosses);
            if (crosses) return false;
        } else if (n == 1) {
            Box b;
            b.Take(x[k], y[k]);
            nearAfter = b.lox <= b.hix && NearSide(b);
        }
        if ((nearBefore || nearAfter) && std::isfinite(x[k]) && std::isfinite(y[k]) && !HoldsPoint(x[k], y[k]))
            return false;
        nearBefore = nearAfter;
    }
    return true;
}

int32_t TraceContourLevelWithBarriers(ContourWorkspace& ws, double w, double half,
                                      ContourLevelBarriers& barriers) {
    barriers.bands.clear();
    barriers.complete = true;
    if (TraceContourLevelUnmarked(ws, w - half) == 0)
        AppendTracedSegments(ws, barriers.bands);
    else
        barriers.complete = false;
    const int32_t result = TraceContourLevelUnmarked(ws, w);
    if (result != 0) return result;
    const int32_t count = ws.traceCount;
    barriers.keptX.assign(&ws.traceX[0], &ws.traceX[0] + count + 1);
    barriers.keptY.assign(&ws.traceY[0], &ws.traceY[0] + count + 1);
    barriers.keptPen.assign(&ws.tracePen[0], &ws.tracePen[0] + count + 1);
    barriers.keptEndA.assign(&ws.traceEndA[0], &ws.traceEndA[0] + count + 1);
    barriers.keptEndB.assign(&ws.traceEndB[0], &ws.traceEndB[0] + count + 1);
    if (TraceContourLevelUnmarked(ws, w + half) == 0)
        AppendTracedSegments(ws, barriers.bands);
    else
        barriers.complete = false;
    std::copy(barriers.keptX.begin(), barriers.keptX.end(), &ws.traceX[0]);
    std::copy(barriers.keptY.begin(), barriers.keptY.end(), &ws.traceY[0]);
    std::copy(barriers.keptPen.begin(), barriers.keptPen.end(), &ws.tracePen[0]);
    std::copy(barriers.keptEndA.begin(), barriers.keptEndA.end(), &ws.traceEndA[0]);
    std::copy(barriers.keptEndB.begin(), barriers.keptEndB.end(), &ws.traceEndB[0]);
    ws.traceCount = count;
    return 0;
}

struct ContourGuardWork {
    PolylineGrid grid;
    LineKeeper keeper{grid};
    std::vector<std::vector<int32_t>> held;
    std::vector<double> px, py;
};

namespace {

// The level sets about the level, and with `border` the TIN's border, of which only a
// crossing counts (a line ends on it).
void HoldBarriers(PolylineGrid& grid, const Box& box, const ContourLevelBarriers& barriers, bool border) {
    for (const ContourSegment& s : barriers.bands)
        if (box.Overlaps(s)) {
            const double x[2] = {s.x0, s.x1}, y[2] = {s.y0, s.y1};
            grid.Add(x, y, 2, PolylineGrid::kBarrier, PolylineGrid::kWhole, false);
        }
    if (border && barriers.border)
        for (const ContourSegment& s : *barriers.border)
            if (box.Overlaps(s)) {
                const double x[2] = {s.x0, s.x1}, y[2] = {s.y0, s.y1};
                grid.Add(x, y, 2, PolylineGrid::kBarrier, PolylineGrid::kWhole, true);
            }
}

// The lines as they are to be written, tested once more against the level sets, each other
// and themselves, and with `ground` whether they keep to it; one that meets any or leaves
// the ground is written as traced, until none does. A piece that
// fell back to its traced path runs through knots worked out on the trace, which lie a
// rounding off it: where two lines run along one TIN edge on the level, such a path can
// cross the other line's stretch of the edge. Each round writes one more line as traced, so
// this ends.
void SettleOnTraces(const double* traceX, const double* traceY, std::vector<GuardedContourLine>& lines,
                    const ContourLevelBarriers& barriers, PolylineGrid& grid, std::vector<bool> traced,
                    const ContourGround* ground) {
    static constexpr size_t kChunk = 16;  // segments held as one part
    Box box;
    double length = 0;
    size_t segments = 0;
    for (const GuardedContourLine& l : lines) {
        for (int32_t i = l.first; i <= l.last; ++i) box.Take(traceX[i], traceY[i]);
        for (size_t k = 0; k < l.x.size(); ++k) box.Take(l.x[k], l.y[k]);
        for (size_t k = 1; k < l.x.size(); ++k) length += std::hypot(l.x[k] - l.x[k - 1], l.y[k] - l.y[k - 1]);
        segments += l.x.size() > 1 ? l.x.size() - 1 : 0;
    }
    if (!(box.lox <= box.hix) || segments == 0) return;
    grid.Reset(box, std::isfinite(length) ? kChunk * length / segments : 0);
    // Not the border: the traced paths taken end on it, a rounding to either side.
    HoldBarriers(grid, box, barriers, false);
    auto chunks = [](const GuardedContourLine& l) { return (l.x.size() - 2) / kChunk + 1; };
    auto chunkAt = [](size_t c, size_t n) { return std::pair{c * kChunk, std::min(kChunk, n - 1 - c * kChunk) + 1}; };
    std::vector<std::vector<int32_t>> ids(lines.size());
    auto hold = [&](size_t k) {
        const GuardedContourLine& l = lines[k];
        ids[k].clear();
        if (l.x.size() < 2) return;
        for (size_t c = 0; c < chunks(l); ++c) {
            const auto [from, n] = chunkAt(c, l.x.size());
            ids[k].push_back(grid.Add(&l.x[from], &l.y[from], n, static_cast<int32_t>(k), static_cast<int32_t>(c), false));
        }
    };
    for (size_t k = 0; k < lines.size(); ++k) hold(k);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = 0; k < lines.size(); ++k) {
            GuardedContourLine& l = lines[k];
            if (traced[k] || l.x.size() < 2) continue;
            bool meets = false;
            for (size_t c = 0; c < chunks(l) && !meets; ++c) {
                const auto [from, n] = chunkAt(c, l.x.size());
                meets = grid.Hits(&l.x[from], &l.y[from], n, static_cast<int32_t>(k), static_cast<int32_t>(c)) ||
                        contour_guard::PolylineMeetsItself(&l.x[from], &l.y[from], n);
            }
            if (!meets && ground) meets = !ground->Holds(l.x.data(), l.y.data(), l.x.size());
            if (!meets) continue;
            for (int32_t id : ids[k]) grid.Remove(id);
            l.x.assign(&traceX[l.first], &traceX[l.last] + 1);
            l.y.assign(&traceY[l.first], &traceY[l.last] + 1);
            traced[k] = true;
            hold(k);
            changed = true;
        }
    }
}

}  // namespace

void GuardContourLines(const double* traceX, const double* traceY,
                       std::vector<GuardedContourLine>& lines, ContourLevelBarriers& barriers) {
    if (!barriers.work) barriers.work = std::make_shared<ContourGuardWork>();
    ContourGuardWork& work = *barriers.work;
    Box box;
    double length = 0;
    size_t segments = 0;
    for (const GuardedContourLine& l : lines) {
        for (int32_t i = l.first; i <= l.last; ++i) box.Take(traceX[i], traceY[i]);
        for (int32_t i = l.first + 1; i <= l.last; ++i)
            length += std::hypot(traceX[i] - traceX[i - 1], traceY[i] - traceY[i - 1]);
        for (size_t k = 0; k < l.x.size(); ++k) box.Take(l.x[k], l.y[k]);
        for (const ContourSplinePiece& p : l.pieces) box.Take(p.ax, p.ay), box.Take(p.bx, p.by);
        segments += static_cast<size_t>(l.last - l.first);
    }
    if (!(box.lox <= box.hix)) return;
    const double reach = segments > 0 && std::isfinite(length) ? length / segments : 0;
    PolylineGrid& grid = work.grid;
    grid.Reset(box, reach);
    HoldBarriers(grid, box, barriers, true);
    // Each line as traced: a smoothed one piece by piece, from knot to knot.
    std::vector<std::vector<int32_t>>& held = work.held;
    if (held.size() < lines.size()) held.resize(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) held[k].clear();
    std::vector<double>& px = work.px;
    std::vector<double>& py = work.py;
    for (size_t k = 0; k < lines.size(); ++k) {
        const GuardedContourLine& l = lines[k];
        const int32_t owner = static_cast<int32_t>(k);
        if (l.pieces.empty()) {
            // In short runs, each near where it lies.
            for (int32_t i = l.first; i < l.last; i += 8) {
                const size_t n = static_cast<size_t>(std::min(8, l.last - i) + 1);
                held[k].push_back(grid.Add(&traceX[i], &traceY[i], n, owner, PolylineGrid::kWhole, false));
            }
            continue;
        }
        for (size_t i = 0; i < l.pieces.size(); ++i) {
            PiecePath(traceX, traceY, l, l.pieces[i], px, py);
            held[k].push_back(grid.Add(px.data(), py.data(), px.size(), owner, static_cast<int32_t>(i), false));
        }
    }
    LineKeeper& keeper = work.keeper;
    keeper.Start(traceX, traceY, barriers.complete, barriers.ground);
    for (size_t k = 0; k < lines.size(); ++k) {
        GuardedContourLine& line = lines[k];
        if (!line.pieces.empty()) {
            keeper.Keep(line, static_cast<int32_t>(k), held[k]);
        } else if (line.x.size() < 2) {
            // Not written: no longer in the way.
            for (int32_t id : held[k]) grid.Remove(id);
        }
    }
    std::vector<bool> traced(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) traced[k] = lines[k].pieces.empty();  // written as traced already
    // The pieces were kept on the ground one by one.
    SettleOnTraces(traceX, traceY, lines, barriers, grid, std::move(traced), nullptr);
}

void SettleContourLines(const double* traceX, const double* traceY, std::vector<GuardedContourLine>& lines,
                        ContourLevelBarriers& barriers, std::vector<bool> asTraced) {
    if (!barriers.work) barriers.work = std::make_shared<ContourGuardWork>();
    asTraced.resize(lines.size(), false);
    SettleOnTraces(traceX, traceY, lines, barriers, barriers.work->grid, std::move(asTraced), barriers.ground);
}
