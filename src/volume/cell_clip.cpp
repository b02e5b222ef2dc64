#include "volume/cell_clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "model/geometry.h"
#include "volume/mesh_data.h"

namespace {

// A crossing list's entry positions by the cells they bound.
// A closed ring of a crossing list: its positions (a plan line's counted closing copy left
// out) and twice its signed area.
struct Ring {
    int32_t first, last;
    double sum;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The rings of a list: the current outline is one ring of every counted entry; the plan
// lines follow one another, each closed by a copy of its first entry.
std::vector<Ring> RingsOf(const OutlineCrossing* d, int32_t count, bool single) {
    std::vector<Ring> rings;
    if (single) {
        if (count > 0) rings.push_back({1, count, 0});
    } else {
        for (int32_t s = 1; s <= count;) {
            int32_t j = s + 1;
            while (j <= count && !(d[j].x == d[s].x && d[j].y == d[s].y)) ++j;
            rings.push_back({s, std::min(j - 1, count), 0});
            s = j + 1;
        }
    }
    // From the ring's first entry: near 1e6 the products of whole coordinates would lose
    // the turning sense of a thin ring.
    for (Ring& r : rings) {
        const double x0 = d[r.first].x, y0 = d[r.first].y;
        r.minX = r.maxX = x0, r.minY = r.maxY = y0;
        for (int32_t i = r.first; i <= r.last; ++i) {
            const OutlineCrossing& e = d[i];
            const OutlineCrossing& next = d[i == r.last ? r.first : i + 1];
            r.sum += (e.x - x0) * (next.y - y0) - (next.x - x0) * (e.y - y0);
            r.minX = std::min(r.minX, e.x), r.maxX = std::max(r.maxX, e.x);
            r.minY = std::min(r.minY, e.y), r.maxY = std::max(r.maxY, e.y);
        }
    }
    return rings;
}

struct ListIndex {
    const OutlineCrossing* data = nullptr;
    int32_t count = -1;
    std::unordered_map<uint64_t, std::vector<int32_t>> cells;
    std::vector<Ring> rings;
};
ListIndex g_listIndex[2];  // [0] outline, [1] plan lines
bool g_indexActive = false;

uint64_t CellKey(int32_t c, int32_t r) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(c)) << 32) | static_cast<uint32_t>(r);
}

void BuildListIndex(ListIndex& ix, const RecordBlock<OutlineCrossing>& block, int32_t count, bool single) {
    ix = ListIndex{};
    if (count <= 0 || block.Empty() || count >= block.Size()) return;
    ix.data = block.Data();
    ix.count = count;
    ix.rings = RingsOf(ix.data, count, single);
    for (int32_t i = 1; i <= count; ++i) {
        const OutlineCrossing& e = ix.data[i];
        auto add = [&](int32_t c, int32_t r) {
            if (c >= 1 && r >= 1) ix.cells[CellKey(c, r)].push_back(i);
        };
        if (e.column > 0 && e.row > 0) {
            add(e.column, e.row);  // a vertex inside the cell
        } else if (e.column < 0 && e.row > 0) {  // on a row line: side 1 above, side 3 below
            add(-e.column, e.row);
            add(-e.column, e.row - 1);
        } else if (e.column > 0 && e.row < 0) {  // on a column line: side 4 and side 2
            add(e.column, -e.row);
            add(e.column - 1, -e.row);
        }
    }
}

// The index of the list when one was built for it as it is now.
const ListIndex* ActiveIndex(bool byOutline, const RecordBlock<OutlineCrossing>& block, int32_t count) {
    if (!g_indexActive) return nullptr;
    const ListIndex& ix = g_listIndex[byOutline ? 0 : 1];
    return ix.data == block.Data() && ix.count == count ? &ix : nullptr;
}

struct CellEntry {
    int32_t position;  // in the crossing list
    int32_t side;      // 1..4, 0 inside the cell
    bool boundary;     // first or last entry of its run
    double x, y, z, planZ;
};

// Side of the cell (c, r) that a list entry lies on, by its grid keys; -1 for none.
int32_t SideOfCell(const OutlineCrossing& e, int32_t c, int32_t r) {
    if (e.column == -c && e.row == r) return 1;
    if (e.column == c + 1 && e.row == -r) return 2;
    if (e.column == -c && e.row == r + 1) return 3;
    if (e.column == c && e.row == -r) return 4;
    if (e.column == c && e.row == r) return 0;
    return -1;
}

class PolygonOut {
public:
    PolygonOut(double* xs, double* ys, double* zs, double* planZs)
        : m_xs(xs), m_ys(ys), m_zs(zs), m_planZs(planZs) {}
    // False once the lists are full (the repeated first vertex needs the last place).
    bool Add(double x, double y, double z, double planZ) {
        if (m_count >= kCellPolygonCapacity - 1) {
            m_overflow = true;
            return false;
        }
        m_xs[m_count] = x;
        m_ys[m_count] = y;
        m_zs[m_count] = z;
        m_planZs[m_count] = planZ;
        ++m_count;
        return true;
    }
    void Close() {
        m_xs[m_count] = m_xs[0];
        m_ys[m_count] = m_ys[0];
        m_zs[m_count] = m_zs[0];
        m_planZs[m_count] = m_planZs[0];
    }
    int32_t Count() const { return m_count; }
    double X(int32_t i) const { return m_xs[i]; }
    double Y(int32_t i) const { return m_ys[i]; }
    double Z(int32_t i) const { return m_zs[i]; }
    double PlanZ(int32_t i) const { return m_planZs[i]; }
    bool Overflow() const { return m_overflow; }

private:
    double* m_xs;
    double* m_ys;
    double* m_zs;
    double* m_planZs;
    int32_t m_count = 0;
    bool m_overflow = false;
};

// Several runs through one cell: the pieces of the surface are found by walking. Each run
// is a chain that enters and leaves the cell through its sides; the surface lies on the
// same hand of every chain (inside the outline), so after a chain leaves, the boundary of
// the covered part follows the cell's sides in the outline's turning sense up to the next
// chain that enters, taking the corners it passes. Returns false when the runs do not
// pair up (a chain that starts or ends inside the cell), so the caller falls back.
bool WalkCellPieces(const std::vector<CellEntry>& entries, const std::vector<size_t>& runStarts,
                    const std::array<const MeshNode*, 5>& corner, bool outlineCounterClockwise,
                    PolygonOut& out) {
    struct Chain {
        size_t first, last;
        double inT, outT;  // positions of entry and exit along the cell's sides, 0..4
    };
    auto sideT = [&](const CellEntry& e) {
        const MeshNode& a = *corner[e.side];
        const MeshNode& b = *corner[e.side % 4 + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double f = len2 > 0 ? ((e.x - a.x) * dx + (e.y - a.y) * dy) / len2 : 0;
        f = std::clamp(f, 0.0, 1.0);
        return e.side - 1 + f;
    };
    std::vector<Chain> chains;
    for (size_t k = 0; k < runStarts.size(); ++k) {
        const size_t first = runStarts[k];
        const size_t last = (k + 1 < runStarts.size() ? runStarts[k + 1] : entries.size()) - 1;
        if (entries[first].side == 0 || entries[last].side == 0) return false;
        chains.push_back({first, last, sideT(entries[first]), sideT(entries[last])});
    }
    double cellSum = 0;
    for (int k = 1; k <= 4; ++k) {
        const MeshNode& a = *corner[k];
        const MeshNode& b = *corner[k % 4 + 1];
        cellSum += a.x * b.y - b.x * a.y;
    }
    // Cell sides walked in the sense of growing t when the corner order turns as the outline.
    const bool forward = (cellSum > 0) == outlineCounterClockwise;
    auto ahead = [&](double from, double to) {
        double d = forward ? to - from : from - to;
        while (d < 0) d += 4;
        while (d >= 4) d -= 4;
        return d;
    };
    std::vector<bool> used(chains.size(), false);
    bool firstLoop = true;
    for (size_t start = 0; start < chains.size(); ++start) {
        if (used[start]) continue;
        if (!firstLoop) out.Add(out.X(0), out.Y(0), out.Z(0), out.PlanZ(0));  // back to the first piece
        const int32_t loopStart = out.Count();
        size_t cur = start;
        for (size_t steps = 0;; ++steps) {
            if (steps > chains.size() || used[cur]) return false;
            used[cur] = true;
            for (size_t i = chains[cur].first; i <= chains[cur].last; ++i)
                out.Add(entries[i].x, entries[i].y, entries[i].z, entries[i].planZ);
            size_t next = cur;
            double best = 5;
            for (size_t j = 0; j < chains.size(); ++j) {
                const double d = ahead(chains[cur].outT, chains[j].inT);
                if (j == cur && d == 0 && chains[cur].first != chains[cur].last) continue;
                if (d < best) {
                    best = d;
                    next = j;
                }
            }
            std::vector<std::pair<double, int>> passed;
            for (int k = 1; k <= 4; ++k) {
                const double d = ahead(chains[cur].outT, k - 1);
                if (d > 0 && d < best) passed.emplace_back(d, k);
            }
            std::sort(passed.begin(), passed.end());
            for (const auto& [d, k] : passed) out.Add(corner[k]->x, corner[k]->y, corner[k]->z, corner[k]->planZ);
            if (next == start) break;
            cur = next;
        }
        if (!firstLoop) out.Add(out.X(loopStart), out.Y(loopStart), out.Z(loopStart), out.PlanZ(loopStart));
        firstLoop = false;
    }
    return true;
}

// The part of the cell the rings cover, worked out from the geometry alone, whatever
// coincides: entries within the list's crossing tolerance of the closed cell belong to it
// (held onto its sides), entries that coincide merge, a ring that only touches the cell
// adds nothing, and the cell's sides between the rings' chains are walked as in
// WalkCellPieces. Only valid corners are taken; a covered corner that is not valid, or a
// result that folds, refuses the cell. `near` holds the list positions that may lie on the
// closed cell, ascending.
constexpr double kCoincide = 0.001;  // the crossing lists' tolerance

int32_t CoveredPart(const OutlineCrossing* d, const std::vector<Ring>& rings, const std::vector<int32_t>& near,
                    const std::array<const MeshNode*, 5>& corner, const std::array<bool, 5>& valid,
                    PolygonOut& out, double* area) {
    const MeshNode& c1 = *corner[1];
    const double e1x = corner[2]->x - c1.x, e1y = corner[2]->y - c1.y;
    const double e4x = corner[4]->x - c1.x, e4y = corner[4]->y - c1.y;
    const double l1 = std::hypot(e1x, e1y), l4 = std::hypot(e4x, e4y);
    if (!(l1 > 0) || !(l4 > 0)) return kCellRefused;
    const double tu = kCoincide / l1, tv = kCoincide / l4, tt = std::max(tu, tv);
    struct Pt {
        double u, v, x, y, z, planZ;
        bool onSide;
    };
    auto local = [&](double x, double y, double z, double planZ) {
        Pt p{((x - c1.x) * e1x + (y - c1.y) * e1y) / (l1 * l1), ((x - c1.x) * e4x + (y - c1.y) * e4y) / (l4 * l4),
             x, y, z, planZ, false};
        return p;
    };
    auto inCell = [&](const Pt& p) { return p.u >= -tu && p.u <= 1 + tu && p.v >= -tv && p.v <= 1 + tv; };
    // Held onto the closed cell: a coordinate within the tolerance of a side goes onto it.
    auto hold = [&](Pt p) {
        const double u = p.u <= tu ? 0.0 : p.u >= 1 - tu ? 1.0 : p.u;
        const double v = p.v <= tv ? 0.0 : p.v >= 1 - tv ? 1.0 : p.v;
        if (u != p.u || v != p.v) {
            p.u = u, p.v = v;
            p.x = c1.x + u * e1x + v * e4x;
            p.y = c1.y + u * e1y + v * e4y;
        }
        p.onSide = u == 0 || u == 1 || v == 0 || v == 1;
        return p;
    };
    auto sideT = [](const Pt& p) {
        if (p.v == 0) return p.u;
        if (p.u == 1) return 1 + p.v;
        if (p.v == 1) return 3 - p.u;
        return p.u == 0 && p.v > 0 ? 4 - p.v : 0.0;
    };
    // Where the segment from a (in the cell) to b leaves the closed cell.
    auto leave = [&](const Pt& a, const Pt& b) {
        double s = 1;
        auto bound = [&](double from, double to, double lo, double hi) {
            if (to < lo) s = std::min(s, (lo - from) / (to - from));
            if (to > hi) s = std::min(s, (hi - from) / (to - from));
        };
        bound(a.u, b.u, 0, 1);
        bound(a.v, b.v, 0, 1);
        s = std::clamp(s, 0.0, 1.0);
        return hold(local(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z),
                          a.planZ + s * (b.planZ - a.planZ)));
    };
    auto ringIndex = [&](int32_t position) {
        auto it = std::upper_bound(rings.begin(), rings.end(), position,
                                   [](int32_t p, const Ring& r) { return p < r.first; });
        if (it == rings.begin()) return -1;
        const auto k = static_cast<int32_t>(it - rings.begin()) - 1;
        return position <= rings[k].last ? k : -1;
    };

    struct Chain {
        std::vector<Pt> pts;
        double inT = 0, outT = 0;
        bool selfClosed = false;
        size_t ring = 0;
    };
    std::vector<Chain> chains, islands;
    std::vector<std::vector<int32_t>> byRing(rings.size());
    for (int32_t i : near) {
        const int32_t k = ringIndex(i);
        if (k < 0) continue;
        const OutlineCrossing& e = d[i];
        if (inCell(local(e.x, e.y, e.z, e.planZ))) byRing[k].push_back(i);
    }
    auto addMerged = [](std::vector<Pt>& pts, const Pt& p) {
        if (!pts.empty() && std::hypot(p.x - pts.back().x, p.y - pts.back().y) < kCoincide) {
            if (p.onSide && !pts.back().onSide) pts.back() = p;
            return;
        }
        pts.push_back(p);
    };
    bool anyNear = false;
    for (size_t k = 0; k < rings.size(); ++k) {
        const std::vector<int32_t>& in = byRing[k];
        if (in.empty()) continue;
        anyNear = true;
        const Ring& ring = rings[k];
        const int32_t size = ring.last - ring.first + 1;
        auto next = [&](int32_t i) { return i == ring.last ? ring.first : i + 1; };
        auto prev = [&](int32_t i) { return i == ring.first ? ring.last : i - 1; };
        auto at = [&](int32_t i) { return local(d[i].x, d[i].y, d[i].z, d[i].planZ); };
        // Runs of positions in the cell, the one through the ring's end joined to its start.
        std::vector<std::pair<int32_t, int32_t>> runs;
        const bool whole = static_cast<int32_t>(in.size()) == size;
        size_t start = 0;
        if (!whole && in.front() == ring.first && in.back() == ring.last) {
            start = in.size() - 1;
            while (start > 0 && in[start - 1] + 1 == in[start]) --start;
        }
        for (size_t m = 0; m < in.size() && !whole; ++m) {
            const int32_t i = in[(start + m) % in.size()];
            if (!runs.empty() && next(runs.back().second) == i) runs.back().second = i;
            else runs.push_back({i, i});
        }
        if (whole) {
            Chain c;
            for (int32_t i = ring.first; i <= ring.last; ++i) addMerged(c.pts, hold(at(i)));
            while (c.pts.size() > 1 && std::hypot(c.pts.front().x - c.pts.back().x, c.pts.front().y - c.pts.back().y) < kCoincide)
                c.pts.pop_back();
            if (ring.sum < 0) std::reverse(c.pts.begin(), c.pts.end());
            c.ring = k;
            if (c.pts.size() >= 3) islands.push_back(std::move(c));
            continue;
        }
        for (const auto& [a, b] : runs) {
            Chain c;
            Pt first = hold(at(a));
            if (!first.onSide) addMerged(c.pts, leave(first, at(prev(a))));
            for (int32_t i = a;; i = next(i)) {
                addMerged(c.pts, hold(at(i)));
                if (i == b) break;
            }
            Pt last = c.pts.back();
            if (!last.onSide) addMerged(c.pts, leave(last, at(next(b))));
            if (c.pts.size() < 2 || !c.pts.front().onSide || !c.pts.back().onSide) continue;  // a touch
            // A chain along the cell's sides only crosses none of it: the cell lies wholly
            // on one hand of it, and which one the rest of the rings decide.
            // (Within twice the tolerance: points held onto a side may hook off it by that.)
            bool alongSides = true;
            for (size_t m = 1; m < c.pts.size() && alongSides; ++m) {
                const Pt &p = c.pts[m - 1], &q = c.pts[m];
                auto near0 = [](double a, double t) { return std::fabs(a) <= 2 * t; };
                alongSides = (near0(p.u, tu) && near0(q.u, tu)) || (near0(1 - p.u, tu) && near0(1 - q.u, tu)) ||
                             (near0(p.v, tv) && near0(q.v, tv)) || (near0(1 - p.v, tv) && near0(1 - q.v, tv));
            }
            if (alongSides) continue;
            // Points that go on along the side a chain starts or ends on bound nothing, but
            // would move where it enters or leaves: one held onto a corner past another
            // chain's entry sends the walk round the whole cell.
            auto sameSide = [](const Pt& p, const Pt& q) {
                return (p.u == 0 && q.u == 0) || (p.u == 1 && q.u == 1) || (p.v == 0 && q.v == 0) ||
                       (p.v == 1 && q.v == 1);
            };
            while (c.pts.size() > 2 && sameSide(c.pts[c.pts.size() - 2], c.pts.back())) c.pts.pop_back();
            while (c.pts.size() > 2 && sameSide(c.pts[0], c.pts[1])) c.pts.erase(c.pts.begin());
            if (ring.sum < 0) std::reverse(c.pts.begin(), c.pts.end());
            c.inT = sideT(c.pts.front());
            c.outT = sideT(c.pts.back());
            c.ring = k;
            chains.push_back(std::move(c));
        }
    }

    // Two plan lines that share a border cross the cell along it in opposite senses: the
    // surface lies on both hands there, so the border bounds nothing. Walked as two chains
    // it would close a loop of no area, and the cell, covered to its sides, count nothing.
    auto offChain = [](const Pt& p, const Chain& c) {
        double nearest = std::numeric_limits<double>::infinity();
        for (size_t m = 0; m + 1 < c.pts.size(); ++m) {
            const Pt &a = c.pts[m], &b = c.pts[m + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
            nearest = std::min(nearest, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
        }
        return nearest;
    };
    auto sharedBorder = [&](const Chain& a, const Chain& b) {
        if (std::hypot(a.pts.front().x - b.pts.back().x, a.pts.front().y - b.pts.back().y) >= kCoincide ||
            std::hypot(a.pts.back().x - b.pts.front().x, a.pts.back().y - b.pts.front().y) >= kCoincide)
            return false;
        for (const Pt& p : a.pts)
            if (offChain(p, b) >= kCoincide) return false;
        for (const Pt& p : b.pts)
            if (offChain(p, a) >= kCoincide) return false;
        return true;
    };
    for (size_t i = 0; i < chains.size(); ++i)
        for (size_t j = i + 1; j < chains.size(); ++j)
            if (sharedBorder(chains[i], chains[j])) {
                chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(j));
                chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(i));
                --i;
                break;
            }

    // Plan lines that overlap cover the cell together: a piece of one line's outline inside
    // another line bounds nothing, nor does one along another's outline the other way (the
    // surface lies on both hands) or a second copy of one along it the same way. The pieces
    // left join where the outlines cross into the boundary of the lines' union.
    if (rings.size() > 1 && chains.size() + islands.size() > 0) {
        struct Path {
            std::vector<Pt> pts;
            size_t ring;
            bool closed;
            size_t Segments() const { return closed ? pts.size() : pts.size() - 1; }
            const Pt& End(size_t i) const { return pts[(i + 1) % pts.size()]; }
        };
        std::vector<Path> paths;
        for (const Chain& c : chains) paths.push_back({c.pts, c.ring, false});
        for (const Chain& c : islands) paths.push_back({c.pts, c.ring, true});
        // Where the other lines' pieces in the cell meet each segment: crossings, and their
        // points within the tolerance of it (outlines that run together a while).
        std::vector<std::vector<std::vector<double>>> cuts(paths.size());
        for (size_t a = 0; a < paths.size(); ++a) {
            const Path& pa = paths[a];
            cuts[a].resize(pa.Segments());
            for (size_t i = 0; i < pa.Segments(); ++i) {
                const Pt &p = pa.pts[i], &q = pa.End(i);
                const double qx = q.x - p.x, qy = q.y - p.y, len2 = qx * qx + qy * qy;
                if (!(len2 > 0)) continue;
                for (size_t b = 0; b < paths.size(); ++b) {
                    const Path& pb = paths[b];
                    if (pb.ring == pa.ring) continue;
                    for (size_t j = 0; j < pb.Segments(); ++j) {
                        const Pt &r = pb.pts[j], &e = pb.End(j);
                        const double rx = r.x - p.x, ry = r.y - p.y, sx = e.x - r.x, sy = e.y - r.y;
                        for (const Pt* v : {&r, &e}) {
                            const double vx = v->x - p.x, vy = v->y - p.y;
                            const double t = (vx * qx + vy * qy) / len2;
                            if (t > 0 && t < 1 && std::fabs(vx * qy - vy * qx) / std::sqrt(len2) < kCoincide)
                                cuts[a][i].push_back(t);
                        }
                        const double den = qx * sy - qy * sx;
                        if (den == 0) continue;
                        const double t = (rx * sy - ry * sx) / den, u = (rx * qy - ry * qx) / den;
                        if (t > 0 && t < 1 && u >= 0 && u <= 1) cuts[a][i].push_back(t);
                    }
                }
            }
        }
        for (size_t a = 0; a < paths.size(); ++a) {
            Path& pa = paths[a];
            Path split{{}, pa.ring, pa.closed};
            for (size_t i = 0; i < pa.Segments() || (!pa.closed && i == pa.Segments()); ++i) {
                split.pts.push_back(pa.pts[i]);
                if (i == pa.Segments()) break;
                std::vector<double>& ts = cuts[a][i];
                std::sort(ts.begin(), ts.end());
                const Pt &p = pa.pts[i], &q = pa.End(i);
                double last = 0;
                for (double t : ts) {
                    if (t - last < 1e-12) continue;
                    last = t;
                    split.pts.push_back(hold(local(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z),
                                                   p.planZ + t * (q.planZ - p.planZ))));
                }
            }
            pa = std::move(split);
        }
        // Whether the piece p-q of ring `own` bounds the union: judged at its middle.
        auto bounds = [&](const Pt& p, const Pt& q, size_t own) {
            const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2, dx = q.x - p.x, dy = q.y - p.y;
            for (size_t k = 0; k < rings.size(); ++k) {
                const Ring& ring = rings[k];
                if (k == own || mx < ring.minX - kCoincide || mx > ring.maxX + kCoincide ||
                    my < ring.minY - kCoincide || my > ring.maxY + kCoincide)
                    continue;
                bool inside = false;
                double nearest = std::numeric_limits<double>::infinity(), along = 0;
                for (int32_t i = ring.first; i <= ring.last; ++i) {
                    const OutlineCrossing& a = d[i];
                    const OutlineCrossing& b = d[i == ring.last ? ring.first : i + 1];
                    const double ax = a.x - mx, ay = a.y - my, bx = b.x - mx, by = b.y - my;
                    if ((ay > 0) != (by > 0) && ax + (0 - ay) * (bx - ax) / (by - ay) > 0) inside = !inside;
                    const double sx = bx - ax, sy = by - ay, len2 = sx * sx + sy * sy;
                    const double t = len2 > 0 ? std::clamp(-(ax * sx + ay * sy) / len2, 0.0, 1.0) : 0;
                    const double gap = std::hypot(ax + t * sx, ay + t * sy);
                    if (gap < nearest) nearest = gap, along = sx * dx + sy * dy;
                }
                if (nearest < kCoincide) {
                    if (ring.sum < 0) along = -along;
                    if (along <= 0 || k < own) return false;
                } else if (inside) {
                    return false;
                }
            }
            return true;
        };
        // The runs of pieces that bound it, each starting and ending where a path does or at
        // a cut.
        struct Run {
            std::vector<Pt> pts;
            bool head, tail;  // starts / ends on the cell's side
        };
        std::vector<Run> runs;
        std::vector<Chain> keptIslands;
        for (const Path& pa : paths) {
            const size_t n = pa.Segments();
            std::vector<bool> keep(n);
            size_t kept = 0;
            for (size_t i = 0; i < n; ++i) kept += (keep[i] = bounds(pa.pts[i], pa.End(i), pa.ring)) ? 1 : 0;
            if (pa.closed && kept == n) {
                Chain c;
                c.pts = pa.pts;
                keptIslands.push_back(std::move(c));
                continue;
            }
            size_t from = 0;
            if (pa.closed)
                while (from < n && !(keep[from] && !keep[(from + n - 1) % n])) ++from;
            for (size_t m = 0; m < n; ++m) {
                const size_t i = (from + m) % n;
                if (!keep[i]) continue;
                const bool starts = m == 0 || !keep[(i + n - 1) % n] || (!pa.closed && i == 0);
                // One that starts or ends on the cell's side is met by the walk round it.
                if (starts) runs.push_back({{pa.pts[i]}, pa.pts[i].onSide, false});
                runs.back().pts.push_back(pa.End(i));
                runs.back().tail = pa.End(i).onSide;
            }
        }
        // A run shorter than the tolerance between two cuts lies between copies of one
        // border a hair apart: the runs either side of it meet across it.
        auto length = [](const std::vector<Pt>& pts) {
            double sum = 0;
            for (size_t m = 1; m < pts.size(); ++m) sum += std::hypot(pts[m].x - pts[m - 1].x, pts[m].y - pts[m - 1].y);
            return sum;
        };
        runs.erase(std::remove_if(runs.begin(), runs.end(),
                                  [&](const Run& r) { return !r.head && !r.tail && length(r.pts) < kCoincide; }),
                   runs.end());
        // A run cut a hair beyond the tolerance from a side (by the other line's copy of a
        // border along it) that no run meets there starts or ends on the side.
        auto meets = [&](const Pt& a, const Pt& b) { return std::hypot(a.x - b.x, a.y - b.y) < 2 * kCoincide; };
        auto ontoSide = [&](Pt& p) {
            const double su = 2 * tu, sv = 2 * tv;
            if (!(p.u <= su || p.u >= 1 - su || p.v <= sv || p.v >= 1 - sv)) return false;
            p.u = p.u <= su ? 0.0 : p.u >= 1 - su ? 1.0 : p.u;
            p.v = p.v <= sv ? 0.0 : p.v >= 1 - sv ? 1.0 : p.v;
            p.x = c1.x + p.u * e1x + p.v * e4x;
            p.y = c1.y + p.u * e1y + p.v * e4y;
            return p.onSide = true;
        };
        for (size_t r = 0; r < runs.size(); ++r) {
            bool before = runs[r].head, after = runs[r].tail;
            for (size_t o = 0; o < runs.size(); ++o) {
                if (o == r) continue;
                before = before || meets(runs[o].pts.back(), runs[r].pts.front());
                after = after || (!runs[o].head && meets(runs[r].pts.back(), runs[o].pts.front()));
            }
            if (!before && ontoSide(runs[r].pts.front())) runs[r].head = true;
            if (!after && ontoSide(runs[r].pts.back())) runs[r].tail = true;
        }
        // Joined at the cuts: a run that ends inside another line goes on with the run of that
        // line that leaves there.
        std::vector<bool> used(runs.size(), false);
        // Outlines that cross at a glancing angle within the tolerance of a third may leave
        // the cut a few millimetres apart on the two: the nearest start within a hundredth
        // of the cell is taken when none lies at the end.
        auto follow = [&](const Pt& end) {
            size_t best = runs.size();
            double gap = std::max(2 * kCoincide, 0.01 * std::min(l1, l4));
            for (size_t r = 0; r < runs.size(); ++r) {
                if (used[r] || runs[r].head) continue;
                const double g = std::hypot(runs[r].pts.front().x - end.x, runs[r].pts.front().y - end.y);
                if (g < gap) gap = g, best = r;
            }
            return best;
        };
        auto append = [&](std::vector<Pt>& pts, const std::vector<Pt>& more) {
            for (size_t m = 1; m < more.size(); ++m) pts.push_back(more[m]);
        };
        // The run that goes on from the end of `pts`, appended; null when none does.
        auto extend = [&](std::vector<Pt>& pts) -> const Run* {
            const size_t next = follow(pts.back());
            if (next == runs.size()) return nullptr;
            used[next] = true;
            append(pts, runs[next].pts);
            return &runs[next];
        };
        std::vector<Chain> joined;
        bool unjoined = false;
        for (size_t r = 0; r < runs.size() && !unjoined; ++r) {
            if (!runs[r].head) continue;
            used[r] = true;
            Chain c;
            c.pts = runs[r].pts;
            for (bool tail = runs[r].tail; !tail;) {
                const Run* next = extend(c.pts);
                if (!next) {
                    unjoined = true;
                    break;
                }
                tail = next->tail;
            }
            joined.push_back(std::move(c));
        }
        for (size_t r = 0; r < runs.size() && !unjoined; ++r) {
            if (used[r]) continue;
            used[r] = true;
            Chain c;
            c.pts = runs[r].pts;
            while (std::hypot(c.pts.back().x - runs[r].pts.front().x, c.pts.back().y - runs[r].pts.front().y) >= 2 * kCoincide ||
                   c.pts.size() < 3) {
                if (!extend(c.pts)) {
                    unjoined = true;
                    break;
                }
            }
            c.pts.pop_back();
            keptIslands.push_back(std::move(c));
        }
        if (unjoined) return kCellRefused;
        chains.clear();
        for (Chain& c : joined) {
            std::vector<Pt> pts;
            for (const Pt& p : c.pts) addMerged(pts, p);
            if (pts.size() < 2) continue;
            c.pts = std::move(pts);
            c.inT = sideT(c.pts.front());
            c.outT = sideT(c.pts.back());
            chains.push_back(std::move(c));
        }
        islands.clear();
        for (Chain& c : keptIslands)
            if (c.pts.size() >= 3) islands.push_back(std::move(c));
    }

    // Areas from the cell's first corner: coordinates near 1e6 would lose them.
    double cellSum = 0;
    for (int k = 1; k <= 4; ++k) {
        const MeshNode& a = *corner[k];
        const MeshNode& b = *corner[k % 4 + 1];
        cellSum += (a.x - c1.x) * (b.y - c1.y) - (b.x - c1.x) * (a.y - c1.y);
    }
    // A chain that leaves where it came in encloses a loop: the surface is inside it when
    // it turns as the cell does, else round it; a loop of no area only touches the cell.
    for (size_t k = 0; k < chains.size();) {
        Chain& ch = chains[k];
        const double gap = std::fabs(ch.inT - ch.outT);
        ch.selfClosed = false;
        if (std::min(gap, 4 - gap) < tt * 0.5) {
            double loop = 0;
            for (size_t i = 0; i < ch.pts.size(); ++i) {
                const Pt& a = ch.pts[i];
                const Pt& b = ch.pts[(i + 1) % ch.pts.size()];
                loop += (a.x - c1.x) * (b.y - c1.y) - (b.x - c1.x) * (a.y - c1.y);
            }
            if (cellSum < 0) loop = -loop;
            if (std::fabs(loop) <= 2 * kCoincide * (l1 + l4)) {
                chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(k));
                continue;
            }
            ch.selfClosed = loop > 0;
        }
        ++k;
    }
    // A corner the walk takes that is not valid lies about the tolerance from a ring (its
    // node was judged outside): it takes the elevations of the ring's nearest point.
    std::vector<Pt> ringPoints;
    for (const std::vector<int32_t>& in : byRing)
        for (int32_t i : in) ringPoints.push_back(local(d[i].x, d[i].y, d[i].z, d[i].planZ));
    auto takeCorner = [&](int k) {
        const MeshNode& node = *corner[k];
        if (valid[k]) return out.Add(node.x, node.y, node.z, node.planZ), true;
        const Pt* nearest = nullptr;
        for (const Pt& p : ringPoints)
            if (!nearest || std::hypot(p.x - node.x, p.y - node.y) < std::hypot(nearest->x - node.x, nearest->y - node.y))
                nearest = &p;
        if (!nearest) return false;
        out.Add(node.x, node.y, nearest->z, nearest->planZ);
        return true;
    };
    if (chains.empty() && islands.empty()) {
        // Nothing of the rings enters the cell: it lies wholly inside or outside them.
        int validCount = 0;
        for (int k = 1; k <= 4; ++k) validCount += valid[k] ? 1 : 0;
        if (!anyNear && validCount == 0) return kCellNone;
        if (!anyNear && validCount == 4) return kCellWhole;
        // Judged at the point of the cell farthest from the rings' points in it, among nine.
        double cx = 0, cy = 0, clearest = -1;
        for (const double u : {0.5, 0.25, 0.75})
            for (const double v : {0.5, 0.25, 0.75}) {
                const double x = c1.x + u * e1x + v * e4x, y = c1.y + u * e1y + v * e4y;
                double nearest = 1e300;
                for (const std::vector<int32_t>& in : byRing)
                    for (size_t m = 0; m < in.size(); ++m) {
                        const OutlineCrossing& a = d[in[m]];
                        nearest = std::min(nearest, std::hypot(a.x - x, a.y - y));
                        if (m + 1 < in.size() && in[m + 1] == in[m] + 1) {
                            // The segment to the next point of the run.
                            const OutlineCrossing& b = d[in[m + 1]];
                            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
                            const double t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0) : 0;
                            nearest = std::min(nearest, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
                        }
                    }
                if (nearest > clearest) clearest = nearest, cx = x, cy = y;
            }
        // Inside any of the rings: plan lines that overlap count once, whichever way round.
        bool covered = false;
        for (const Ring& r : rings) {
            int winding = 0;
            for (int32_t i = r.first; i <= r.last; ++i) {
                const OutlineCrossing& a = d[i];
                const OutlineCrossing& b = d[i == r.last ? r.first : i + 1];
                if ((a.y <= cy) != (b.y <= cy)) {
                    const double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
                    if (x > cx) winding += b.y > a.y ? 1 : -1;
                }
            }
            covered = covered || winding != 0;
        }
        if (!covered) return kCellNone;
        if (validCount == 4) return kCellWhole;
        for (int k = 1; k <= 4; ++k)
            if (!takeCorner(k)) return kCellRefused;
        out.Close();
        *area = std::fabs(cellSum) / 2;
        return kCellPolygon;
    }

    const bool forward = cellSum > 0;
    auto ahead = [&](double from, double to) {
        double dd = forward ? to - from : from - to;
        while (dd < 0) dd += 4;
        while (dd >= 4) dd -= 4;
        return dd;
    };
    auto emit = [&](const Pt& p) { out.Add(p.x, p.y, p.z, p.planZ); };
    bool refused = false;
    std::vector<bool> used(chains.size(), false);
    bool firstLoop = true;
    auto loopDone = [&](int32_t loopStart) {
        if (!firstLoop) out.Add(out.X(loopStart), out.Y(loopStart), out.Z(loopStart), out.PlanZ(loopStart));
        firstLoop = false;
    };
    for (size_t s0 = 0; s0 < chains.size(); ++s0) {
        if (used[s0]) continue;
        if (!firstLoop) out.Add(out.X(0), out.Y(0), out.Z(0), out.PlanZ(0));
        const int32_t loopStart = out.Count();
        size_t cur = s0;
        for (size_t steps = 0;; ++steps) {
            if (steps > chains.size() || used[cur]) return kCellRefused;
            used[cur] = true;
            for (const Pt& p : chains[cur].pts) emit(p);
            size_t nxt = cur;
            double best = 5;
            for (size_t j = 0; j < chains.size(); ++j) {
                if (used[j] && j != s0) continue;
                // An entry within the tolerance of the exit, a hair ahead or behind (points
                // held onto the sides may cross over by it), is where the exit is, unless
                // the rings turn back there to the right: then the two chains are the sides
                // of a notch narrower than the tolerance, and the covered part goes round
                // the cell past it. The turn is taken from the points before and after: the
                // exit and entry themselves may lie within a rounding. A turn within the
                // rounding of the crossings' coordinates tells nothing.
                double dd = ahead(chains[cur].outT, chains[j].inT);
                if (dd < tt * 0.5 || dd > 4 - 2 * tt) {
                    const Pt& before = chains[cur].pts[chains[cur].pts.size() - 2];
                    const Pt& at = chains[cur].pts.back();
                    const Pt& after = chains[j].pts[1];
                    const double turn = (at.x - before.x) * (after.y - at.y) - (at.y - before.y) * (after.x - at.x);
                    const double size = std::max({std::fabs(at.x), std::fabs(at.y), 1.0});
                    const double rounding = 16 * std::numeric_limits<double>::epsilon() * size *
                                            (std::hypot(at.x - before.x, at.y - before.y) +
                                             std::hypot(after.x - at.x, after.y - at.y));
                    const bool notch = j != cur && turn < -rounding;
                    dd = !notch ? 0 : dd < tt * 0.5 ? 4 - tt : dd;
                }
                if (j == cur && dd == 0 && !chains[cur].selfClosed) continue;
                if (dd < best) best = dd, nxt = j;
            }
            if (best == 5) best = 4;  // only itself: round the whole cell
            std::vector<std::pair<double, int>> passed;
            for (int k = 1; k <= 4; ++k) {
                const double dd = ahead(chains[cur].outT, k - 1);
                if (dd > tt && dd < best - tt) passed.emplace_back(dd, k);
            }
            std::sort(passed.begin(), passed.end());
            for (const auto& [dd, k] : passed)
                if (!takeCorner(k)) refused = true;
            if (nxt == s0) break;
            cur = nxt;
        }
        loopDone(loopStart);
    }
    // Overlapping plan lines may leave a hole of their union in the cell, its outline
    // turning against theirs: with nothing else crossing the cell, the cell round it counts.
    if (chains.empty()) {
        bool hole = false;
        for (const Chain& c : islands) {
            double twice = 0;
            for (size_t i = 0; i < c.pts.size(); ++i) {
                const Pt& a = c.pts[i];
                const Pt& b = c.pts[(i + 1) % c.pts.size()];
                twice += (a.x - c1.x) * (b.y - c1.y) - (b.x - c1.x) * (a.y - c1.y);
            }
            hole = hole || twice < 0;
        }
        if (hole) {
            const int32_t loopStart = out.Count();
            for (int k = 1; k <= 4; ++k)
                if (!takeCorner(k)) refused = true;
            loopDone(loopStart);
        }
    }
    for (const Chain& c : islands) {
        if (!firstLoop) out.Add(out.X(0), out.Y(0), out.Z(0), out.PlanZ(0));
        const int32_t loopStart = out.Count();
        for (const Pt& p : c.pts) emit(p);
        loopDone(loopStart);
    }
    if (refused || out.Overflow()) return kCellRefused;
    if (out.Count() <= 2) return kCellNone;
    out.Close();
    const int32_t n = out.Count();
    double twice = 0;
    for (int32_t i = 0; i < n; ++i)
        twice += (out.X(i) - c1.x) * (out.Y(i + 1) - c1.y) - (out.X(i + 1) - c1.x) * (out.Y(i) - c1.y);
    // The walk keeps the cell's turning sense; the other sense, or more than the cell, is a
    // fold, beyond what holding points onto the sides can move (a strip of the tolerance).
    const double strip = 2 * kCoincide * (l1 + l4);
    const double sensed = cellSum > 0 ? twice : -twice;
    if (sensed < -strip || sensed > std::fabs(cellSum) + strip) return kCellRefused;
    *area = std::clamp(sensed, 0.0, std::fabs(cellSum)) / 2;
    if (*area <= 1e-12 * std::fabs(cellSum)) return kCellNone;
    // A cell the surface covers to its sides counts whole, the plan lines then cutting it.
    if (*area >= std::fabs(cellSum) / 2 * (1 - 1e-9) && valid[1] && valid[2] && valid[3] && valid[4])
        return kCellWhole;
    return kCellPolygon;
}

// The polygon by the list's cell entries and runs; the caller checks it against the
// cell's covered part (CoveredPart).
int32_t SpecClip(bool byOutline, const std::array<int32_t, 5>& corner, int32_t* count, double* xs,
                 double* ys, double* zs, double* planZs) {
    *count = 0;
    const MeshNode* nodes = g_meshNodes.Data();
    for (int k = 1; k <= 4; ++k)
        if (!nodes || corner[k] < 1 || corner[k] >= g_meshNodes.Size()) return kCellRefused;

    std::array<bool, 5> valid{};
    int32_t validCount = 0;
    for (int k = 1; k <= 4; ++k) {
        const MeshNode& n = nodes[corner[k]];
        valid[k] = byOutline ? n.valid == 1 : n.planSource != 0;
        validCount += valid[k] ? 1 : 0;
    }

    const RecordBlock<OutlineCrossing>& block = byOutline ? g_outlineCrossings : g_planCrossings;
    const int32_t listCount = byOutline ? g_outlineCrossingCount : g_planCrossingCount;
    if (validCount == 4 && listCount <= 1) return kCellWhole;
    if (listCount > 0 && (block.Empty() || listCount >= block.Size())) return kCellRefused;

    const int32_t c = nodes[corner[1]].column;
    const int32_t r = nodes[corner[1]].row;
    std::vector<CellEntry> entries;
    std::array<int32_t, 5> sideCount{};
    // The list's rings: the TIN outline's one, or each plan line's without its closing copy.
    const ListIndex* ix = ActiveIndex(byOutline, block, listCount);
    std::vector<Ring> ownRings;
    if (!ix && listCount > 0) ownRings = RingsOf(block.Data(), listCount, byOutline);
    const std::vector<Ring>& rings = ix ? ix->rings : ownRings;
    auto ringIndex = [&](int32_t position) {
        auto it = std::upper_bound(rings.begin(), rings.end(), position,
                                   [](int32_t p, const Ring& q) { return p < q.first; });
        if (it == rings.begin()) return -1;
        const auto k = static_cast<int32_t>(it - rings.begin()) - 1;
        return position <= rings[k].last ? k : -1;
    };
    auto take = [&](int32_t i) {
        const OutlineCrossing& e = block.Data()[i];
        const int32_t side = SideOfCell(e, c, r);
        if (side < 0 || ringIndex(i) < 0) return;
        entries.push_back({i, side, false, e.x, e.y, e.z, e.planZ});
        ++sideCount[side];
    };
    if (ix) {
        const auto found = ix->cells.find(CellKey(c, r));
        if (found != ix->cells.end())
            for (int32_t i : found->second) take(i);
    } else {
        for (int32_t i = 1; i <= listCount; ++i) take(i);
    }
    // Each ring is closed: a run through the cell that holds a ring's first entry starts at
    // the ring's end and goes on at its start. Walking from the start of that run keeps it
    // whole.
    std::vector<CellEntry> ordered;
    ordered.reserve(entries.size());
    int32_t lastRing = -1;
    bool oneRing = true;
    for (size_t b = 0; b < entries.size();) {
        const int32_t k = ringIndex(entries[b].position);
        size_t e = b;
        while (e < entries.size() && ringIndex(entries[e].position) == k) ++e;
        oneRing = oneRing && (lastRing < 0 || lastRing == k);
        lastRing = k;
        const Ring& ring = rings[k];
        size_t start = b;
        if (entries[b].position == ring.first && entries[e - 1].position == ring.last &&
            static_cast<int32_t>(e - b) < ring.last - ring.first + 1) {
            start = e - 1;
            while (start > b && entries[start - 1].position + 1 == entries[start].position) --start;
        }
        ordered.insert(ordered.end(), entries.begin() + static_cast<std::ptrdiff_t>(start),
                       entries.begin() + static_cast<std::ptrdiff_t>(e));
        ordered.insert(ordered.end(), entries.begin() + static_cast<std::ptrdiff_t>(b),
                       entries.begin() + static_cast<std::ptrdiff_t>(start));
        b = e;
    }
    entries.swap(ordered);
    // The walk needs one turning sense: that of the one ring through the cell.
    const double outlineSum = lastRing >= 0 ? rings[lastRing].sum : 0;
    auto follows = [&](const CellEntry& before, const CellEntry& after) {
        const int32_t k = ringIndex(before.position);
        if (k < 0 || ringIndex(after.position) != k) return false;
        return after.position == before.position + 1 ||
               (before.position == rings[k].last && after.position == rings[k].first);
    };
    std::vector<size_t> runStarts;
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool first = i == 0 || !follows(entries[i - 1], entries[i]);
        const bool last = i + 1 == entries.size() || !follows(entries[i], entries[i + 1]);
        entries[i].boundary = first || last;
        if (first) runStarts.push_back(i);
    }

    if (validCount == 4 && entries.empty()) return kCellWhole;
    if (validCount <= 1 && entries.size() <= 1) return kCellNone;

    PolygonOut out(xs, ys, zs, planZs);
    auto addCorner = [&](int k) {
        const MeshNode& n = nodes[corner[k]];
        out.Add(n.x, n.y, n.z, n.planZ);
    };
    auto addEntry = [&](const CellEntry& e) { out.Add(e.x, e.y, e.z, e.planZ); };

    std::array<const MeshNode*, 5> cornerNode{};
    for (int k = 1; k <= 4; ++k) cornerNode[k] = &nodes[corner[k]];
    bool walked = false;
    if (oneRing && runStarts.size() >= 2) {
        walked = WalkCellPieces(entries, runStarts, cornerNode, outlineSum > 0, out);
        if (!walked) out = PolygonOut(xs, ys, zs, planZs);
    }
    if (walked) {
    } else if (validCount == 4) {
        double s = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const CellEntry& a = entries[i];
            const CellEntry& b = entries[(i + 1) % entries.size()];
            s += (b.x - a.x) * (a.y + b.y) / 2;
        }
        if (s > 0)
            for (const CellEntry& e : entries) addEntry(e);
        else
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) addEntry(*it);
        const int k0 = entries.back().side % 4 + 1;  // side 4 and side 0 both lead to corner 1
        for (int k = 0; k < 4; ++k) addCorner((k0 - 1 + k) % 4 + 1);
    } else {
        std::array<bool, 5> placed{};
        // The valid corners at the two ends of the entry's side (corner 1 alone for an
        // entry inside the cell). On the outline a side crossed more than once gives each
        // end corner to the crossing nearest to it.
        auto placeSideCorners = [&](const CellEntry& e) {
            const int ends[2] = {e.side == 0 ? 1 : e.side, e.side == 0 ? 0 : e.side % 4 + 1};
            for (int k : ends) {
                if (k == 0 || !valid[k] || placed[k]) continue;
                if (e.side != 0 && sideCount[e.side] >= 2) {
                    const MeshNode& n = nodes[corner[k]];
                    const CellEntry* nearest = nullptr;
                    double best = 0;
                    for (const CellEntry& o : entries) {
                        if (o.side != e.side) continue;
                        const double d = std::hypot(o.x - n.x, o.y - n.y);
                        if (!nearest || d < best) {
                            nearest = &o;
                            best = d;
                        }
                    }
                    if (nearest != &e) continue;
                }
                placed[k] = true;
                addCorner(k);
            }
        };
        bool on = false;
        for (const CellEntry& e : entries) {
            if (e.boundary && !on) {
                on = true;
                placeSideCorners(e);
                addEntry(e);
            } else if (e.boundary) {
                addEntry(e);
                on = false;
                placeSideCorners(e);
            } else {
                addEntry(e);
            }
        }
        for (int k = 1; k <= 4; ++k)
            if (valid[k] && !placed[k]) addCorner(k);
    }
    if (out.Overflow()) return kCellRefused;
    if (out.Count() <= 2) return kCellNone;
    out.Close();
    *count = out.Count();
    return kCellPolygon;
}

// Twice the signed area of a closed list of n vertices and its repeated first one.
double TwiceArea(const double* xs, const double* ys, int32_t n) {
    double twice = 0;
    for (int32_t i = 0; i < n; ++i)
        twice += (xs[i] - xs[0]) * (ys[i + 1] - ys[0]) - (xs[i + 1] - xs[0]) * (ys[i] - ys[0]);
    return twice;
}

int32_t ClipCell(bool byOutline, const std::array<int32_t, 5>& corner, int32_t* count, double* xs,
                 double* ys, double* zs, double* planZs, double* area) {
    *count = 0;
    *area = 0;
    int32_t specCount = 0;
    int32_t result = SpecClip(byOutline, corner, &specCount, xs, ys, zs, planZs);
    const RecordBlock<OutlineCrossing>& block = byOutline ? g_outlineCrossings : g_planCrossings;
    const int32_t listCount = byOutline ? g_outlineCrossingCount : g_planCrossingCount;
    const MeshNode* nodes = g_meshNodes.Data();
    if (result == kCellRefused) return kCellRefused;
    std::array<bool, 5> valid{};
    std::array<const MeshNode*, 5> cornerNode{};
    int32_t validCount = 0;
    for (int k = 1; k <= 4; ++k) {
        cornerNode[k] = &nodes[corner[k]];
        valid[k] = byOutline ? cornerNode[k]->valid == 1 : cornerNode[k]->planSource != 0;
        validCount += valid[k] ? 1 : 0;
    }
    if (validCount == 4 && listCount <= 1) return kCellWhole;

    // The covered part from the geometry, to check the polygon by the entries against: where
    // entries coincide with a corner or with each other, or a ring only touches the cell, the
    // entries' rules fold the polygon or take corners the surface does not cover.
    const OutlineCrossing* data = listCount > 0 ? block.Data() : nullptr;
    std::vector<Ring> ownRings;
    const std::vector<Ring>* rings = &ownRings;
    std::vector<int32_t> near;
    const int32_t c = cornerNode[1]->column, r = cornerNode[1]->row;
    if (const ListIndex* ix = ActiveIndex(byOutline, block, listCount)) {
        rings = &ix->rings;
        for (int32_t dc = -1; dc <= 1; ++dc)
            for (int32_t dr = -1; dr <= 1; ++dr) {
                const auto found = ix->cells.find(CellKey(c + dc, r + dr));
                if (found != ix->cells.end()) near.insert(near.end(), found->second.begin(), found->second.end());
            }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
    } else if (data) {
        ownRings = RingsOf(data, listCount, byOutline);
        for (int32_t i = 1; i <= listCount; ++i) near.push_back(i);
    }
    static double rx[kCellPolygonCapacity], ry[kCellPolygonCapacity], rz[kCellPolygonCapacity],
        rp[kCellPolygonCapacity];
    PolygonOut robust(rx, ry, rz, rp);
    double robustArea = 0;
    const int32_t covered = CoveredPart(data, *rings, near, cornerNode, valid, robust, &robustArea);
    const double cellArea = std::fabs((cornerNode[2]->x - cornerNode[1]->x) * (cornerNode[4]->y - cornerNode[1]->y) -
                                      (cornerNode[4]->x - cornerNode[1]->x) * (cornerNode[2]->y - cornerNode[1]->y));
    bool keep = covered == result;
    if (keep && result == kCellPolygon) {
        const double specArea = std::fabs(TwiceArea(xs, ys, specCount)) / 2;
        keep = std::fabs(specArea - robustArea) <= 1e-9 * cellArea + 1e-9;
        for (int32_t i = 0; i < specCount && keep; ++i)
            keep = std::hypot(xs[i + 1] - xs[i], ys[i + 1] - ys[i]) >= kCoincide;
        // The walk takes the corners it passes as they are; a node judged outside the TIN
        // (on the outline or a hair beyond it) would bring its missing-node elevation into
        // the cell's average.
        for (int32_t i = 0; i < specCount && keep; ++i)
            for (int k = 1; k <= 4 && keep; ++k)
                keep = valid[k] || xs[i] != cornerNode[k]->x || ys[i] != cornerNode[k]->y;
    }
    if (!keep) {
        result = covered;
        specCount = result == kCellPolygon ? robust.Count() : 0;
        for (int32_t i = 0; i <= specCount && result == kCellPolygon; ++i)
            xs[i] = rx[i], ys[i] = ry[i], zs[i] = rz[i], planZs[i] = rp[i];
    }
    if (result != kCellPolygon) return result;
    const int32_t n = specCount;

    if (byOutline)
        for (int32_t i = 0; i <= n; ++i) PlanLineElevationNear(xs[i], ys[i], &planZs[i]);

    int orientation = 0;
    PolygonArea(ys, xs, n + 1, area, &orientation);
    *count = n;
    return kCellPolygon;
}

}  // namespace

int32_t ClipCellByOutline(int32_t corner1, int32_t corner2, int32_t corner3, int32_t corner4,
                          int32_t* count, double* xs, double* ys, double* zs, double* planZs,
                          double* area) {
    return ClipCell(true, {0, corner1, corner2, corner3, corner4}, count, xs, ys, zs, planZs, area);
}

int32_t ClipCellByPlanLines(int32_t corner1, int32_t corner2, int32_t corner3, int32_t corner4,
                            int32_t* count, double* xs, double* ys, double* zs, double* planZs,
                            double* area) {
    return ClipCell(false, {0, corner1, corner2, corner3, corner4}, count, xs, ys, zs, planZs, area);
}

namespace {
bool ListEntersCell(bool byOutline, int32_t corner1) {
    const MeshNode* nodes = g_meshNodes.Data();
    if (!nodes || corner1 < 1 || corner1 >= g_meshNodes.Size()) return false;
    const RecordBlock<OutlineCrossing>& block = byOutline ? g_outlineCrossings : g_planCrossings;
    const int32_t count = byOutline ? g_outlineCrossingCount : g_planCrossingCount;
    if (count <= 0 || block.Empty() || count >= block.Size()) return false;
    const int32_t c = nodes[corner1].column, r = nodes[corner1].row;
    if (const ListIndex* ix = ActiveIndex(byOutline, block, count)) return ix->cells.count(CellKey(c, r)) > 0;
    for (int32_t i = 1; i <= count; ++i)
        if (SideOfCell(block.Data()[i], c, r) >= 0) return true;
    return false;
}
}  // namespace

bool PlanLineElevationNear(double x, double y, double* planZ) {
    if (g_planCrossingCount <= 0 || g_planCrossings.Empty() || g_planCrossingCount >= g_planCrossings.Size())
        return false;
    const OutlineCrossing* plan = g_planCrossings.Data();
    // The nearest, the last of equals: crossings of a mesh finer than 2 mm lie within the
    // tolerance of one point by the several.
    int32_t nearest = 0;
    double gap = 0.001;
    for (int32_t j = 1; j <= g_planCrossingCount; ++j) {
        const double d = std::hypot(plan[j].x - x, plan[j].y - y);
        if (d < 0.001 && d <= gap) nearest = j, gap = d;
    }
    if (nearest != 0) *planZ = plan[nearest].z;
    return nearest != 0;
}

bool OutlineEntersCell(int32_t corner1) { return ListEntersCell(true, corner1); }
bool PlanLinesEnterCell(int32_t corner1) { return ListEntersCell(false, corner1); }

CellClipIndex::CellClipIndex() {
    BuildListIndex(g_listIndex[0], g_outlineCrossings, g_outlineCrossingCount, true);
    BuildListIndex(g_listIndex[1], g_planCrossings, g_planCrossingCount, false);
    g_indexActive = true;
}

CellClipIndex::~CellClipIndex() {
    g_indexActive = false;
    g_listIndex[0] = ListIndex{};
    g_listIndex[1] = ListIndex{};
}
