#include "contour/polyline_grid.h"

#include "model/exact_predicates.h"

namespace contour_guard {

namespace {

// Sign of the turn a -> b -> c, exactly: lines of a level that run along one TIN edge lie
// some 1e-10 m to either side of it at coordinates near 1e6, where a rounded turn can take
// a crossing for a touch.
int Turn(double ax, double ay, double bx, double by, double cx, double cy) {
    return OrientSign(ax, ay, bx, by, cx, cy);
}

bool Between(double a, double b, double v) { return std::min(a, b) <= v && v <= std::max(a, b); }

// Whether segment t lies apart in x or in y from one whose ends range over loX..hiX and
// loY..hiY (as std::min and std::max give them).
bool Apart(double loX, double hiX, double loY, double hiY, const ContourSegment& t) {
    return (hiX < std::min(t.x0, t.x1)) | (std::max(t.x0, t.x1) < loX) | (hiY < std::min(t.y0, t.y1)) |
           (std::max(t.y0, t.y1) < loY);
}

// The same, rounded: a line ends on the TIN's border at a point worked out on a border edge,
// a rounding to either side of it, which this mostly takes as on the edge.
int RoundedTurn(double ax, double ay, double bx, double by, double cx, double cy) {
    const double d = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    return (d > 0) - (d < 0);
}

// SegmentsMeet for segments not Apart.
inline bool MeetNotApart(const ContourSegment& s, const ContourSegment& t, bool proper) {
    // Against the border (the only polylines held proper) only a crossing counts, and a
    // line's end on it is no crossing.
    if (proper) {
        return RoundedTurn(s.x0, s.y0, s.x1, s.y1, t.x0, t.y0) * RoundedTurn(s.x0, s.y0, s.x1, s.y1, t.x1, t.y1) < 0 &&
               RoundedTurn(t.x0, t.y0, t.x1, t.y1, s.x0, s.y0) * RoundedTurn(t.x0, t.y0, t.x1, t.y1, s.x1, s.y1) < 0;
    }
    const int d1 = Turn(s.x0, s.y0, s.x1, s.y1, t.x0, t.y0);
    const int d2 = Turn(s.x0, s.y0, s.x1, s.y1, t.x1, t.y1);
    const int d3 = Turn(t.x0, t.y0, t.x1, t.y1, s.x0, s.y0);
    const int d4 = Turn(t.x0, t.y0, t.x1, t.y1, s.x1, s.y1);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    auto same = [](double ax, double ay, double bx, double by) { return ax == bx && ay == by; };
    if (same(s.x0, s.y0, t.x0, t.y0) || same(s.x0, s.y0, t.x1, t.y1) || same(s.x1, s.y1, t.x0, t.y0) ||
        same(s.x1, s.y1, t.x1, t.y1))
        return false;
    auto on = [](double ax, double ay, double bx, double by, double px, double py) {
        return Between(ax, bx, px) && Between(ay, by, py);
    };
    return (d1 == 0 && on(s.x0, s.y0, s.x1, s.y1, t.x0, t.y0)) ||
           (d2 == 0 && on(s.x0, s.y0, s.x1, s.y1, t.x1, t.y1)) ||
           (d3 == 0 && on(t.x0, t.y0, t.x1, t.y1, s.x0, s.y0)) ||
           (d4 == 0 && on(t.x0, t.y0, t.x1, t.y1, s.x1, s.y1));
}

Box BoxOf(const double* x, const double* y, size_t n) {
    Box b;
    for (size_t i = 0; i < n; ++i) b.Take(x[i], y[i]);
    return b;
}

}  // namespace

bool SegmentsMeet(const ContourSegment& s, const ContourSegment& t, bool proper) {
    return !Apart(std::min(s.x0, s.x1), std::max(s.x0, s.x1), std::min(s.y0, s.y1), std::max(s.y0, s.y1), t) &&
           MeetNotApart(s, t, proper);
}

bool PolylineMeetsItself(const double* x, const double* y, size_t n) {
    if (n < 4) return false;
    // A polyline that meets itself closes a loop, which turns by more than half a turn
    // along the way: one that turns less in all (most pieces of a smooth line) cannot.
    double turning = 0;
    double px = 0, py = 0;
    bool have = false;
    for (size_t k = 0; k + 1 < n; ++k) {
        const double dx = x[k + 1] - x[k], dy = y[k + 1] - y[k];
        if (dx == 0 && dy == 0) continue;
        if (have) turning += std::fabs(std::atan2(px * dy - py * dx, px * dx + py * dy));
        px = dx, py = dy, have = true;
    }
    if (turning < 3.1) return false;
    for (size_t i = 0; i + 1 < n; ++i) {
        const ContourSegment s{x[i], y[i], x[i + 1], y[i + 1]};
        for (size_t j = i + 2; j + 1 < n; ++j)
            if (SegmentsMeet(s, ContourSegment{x[j], y[j], x[j + 1], y[j + 1]}, false)) return true;
    }
    return false;
}

int32_t PolylineGrid::Cell(double v, double lo, int32_t n) const {
    const double t = (v - lo) * m_perCell;
    if (!(t > 0)) return 0;
    return t >= n - 1 ? n - 1 : static_cast<int32_t>(t);
}

template <typename F>
void PolylineGrid::ForCells(const Box& b, F&& f) {
    if (!(b.lox <= b.hix)) return;
    const int32_t x0 = Cell(b.lox, m_lox, m_nx), x1 = Cell(b.hix, m_lox, m_nx);
    const int32_t y0 = Cell(b.loy, m_loy, m_ny), y1 = Cell(b.hiy, m_loy, m_ny);
    for (int32_t i = x0; i <= x1; ++i)
        for (int32_t j = y0; j <= y1; ++j) f(static_cast<size_t>(i) * m_ny + j);
}

// Cells about twice as wide as a polyline held is long: most lie in one or two.
void PolylineGrid::Reset(const Box& box, double reach) {
    m_lox = box.lox;
    m_loy = box.loy;
    const double w = std::max(box.hix - box.lox, 1e-9), h = std::max(box.hiy - box.loy, 1e-9);
    const double cell = std::max({2 * reach, std::sqrt(w * h / (1u << 22)), std::max(w, h) / 4096});
    m_perCell = 1 / cell;
    m_nx = std::clamp(static_cast<int32_t>(w / cell) + 1, 1, 4096);
    m_ny = std::clamp(static_cast<int32_t>(h / cell) + 1, 1, 4096);
    // The levels grow a little at a time: grown by doubling, not to each one's size.
    const size_t cells = static_cast<size_t>(m_nx) * m_ny;
    if (cells > m_head.capacity()) m_head.reserve(std::max(cells, 2 * m_head.capacity()));
    m_head.assign(cells, -1);
    m_links.clear();
    m_held.clear();
    m_points.clear();
    m_query = 0;
}

int32_t PolylineGrid::Add(const double* x, const double* y, size_t n, int32_t owner, int32_t part, bool proper) {
    if (n < 2) return -1;
    const int32_t id = static_cast<int32_t>(m_held.size());
    Held& h = m_held.emplace_back(Held{Box{}, m_points.size(), static_cast<uint32_t>(n), 0, owner, part, proper});
    for (size_t i = 0; i < n; ++i) {
        m_points.push_back({x[i], y[i]});
        h.box.Take(x[i], y[i]);
    }
    ForCells(h.box, [&](size_t c) {
        m_links.push_back({id, m_head[c]});
        m_head[c] = static_cast<int32_t>(m_links.size()) - 1;
    });
    return id;
}

void PolylineGrid::Remove(int32_t id) {
    if (id >= 0) m_held[id].box = Box{};
}

// What lies near the whole polyline is gathered first, then tested segment by segment.
bool PolylineGrid::Hits(const double* x, const double* y, size_t n, int32_t owner, int32_t part,
                        bool barriersOnly) {
    const Box box = BoxOf(x, y, n);
    ++m_query;
    // Each polyline near once, however many cells it shares with the box: every one come
    // upon is written down, and counted only when it is one to test.
    if (m_near.size() < m_held.size()) m_near.resize(m_held.size());
    size_t found = 0;
    ForCells(box, [&](size_t c) {
        for (int32_t l = m_head[c]; l >= 0; l = m_links[l].next) {
            Held& h = m_held[m_links[l].held];
            const bool near = (h.stamp != m_query) & ((h.owner != owner) | (h.part != part)) &
                              (!barriersOnly | (h.owner == kBarrier)) & h.box.Meets(box);
            h.stamp = m_query;
            m_near[found] = &h;
            found += near;
        }
    });
    for (size_t k = 0; found > 0 && k + 1 < n; ++k) {
        const ContourSegment s{x[k], y[k], x[k + 1], y[k + 1]};
        const double loX = std::min(s.x0, s.x1), hiX = std::max(s.x0, s.x1);
        const double loY = std::min(s.y0, s.y1), hiY = std::max(s.y0, s.y1);
        // With both ends numbers, their range.
        const bool numbers = std::isfinite(s.x0) & std::isfinite(s.y0) & std::isfinite(s.x1) & std::isfinite(s.y1);
        const Box segmentBox = numbers ? Box{loX, loY, hiX, hiY} : BoxOf(x + k, y + k, 2);
        for (size_t f = 0; f < found; ++f) {
            const Held& h = *m_near[f];
            if (!h.box.Meets(segmentBox)) continue;
            const Point* p = &m_points[h.first];
            for (size_t i = 0; i + 1 < h.count; ++i) {
                const ContourSegment t{p[i].x, p[i].y, p[i + 1].x, p[i + 1].y};
                if (!Apart(loX, hiX, loY, hiY, t) && MeetNotApart(s, t, h.proper)) return true;
            }
        }
    }
    return false;
}

}  // namespace contour_guard
