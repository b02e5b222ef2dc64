#include "contour/polyline_grid.h"

namespace contour_guard {

namespace {

// Sign of the turn a -> b -> c.
int Turn(double ax, double ay, double bx, double by, double cx, double cy) {
    const double d = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    return (d > 0) - (d < 0);
}

bool Between(double a, double b, double v) { return std::min(a, b) <= v && v <= std::max(a, b); }

Box BoxOf(const double* x, const double* y, size_t n) {
    Box b;
    for (size_t i = 0; i < n; ++i) b.Take(x[i], y[i]);
    return b;
}

}  // namespace

bool SegmentsMeet(const ContourSegment& s, const ContourSegment& t, bool proper) {
    if (std::max(s.x0, s.x1) < std::min(t.x0, t.x1) || std::max(t.x0, t.x1) < std::min(s.x0, s.x1) ||
        std::max(s.y0, s.y1) < std::min(t.y0, t.y1) || std::max(t.y0, t.y1) < std::min(s.y0, s.y1))
        return false;
    const int d1 = Turn(s.x0, s.y0, s.x1, s.y1, t.x0, t.y0);
    const int d2 = Turn(s.x0, s.y0, s.x1, s.y1, t.x1, t.y1);
    const int d3 = Turn(t.x0, t.y0, t.x1, t.y1, s.x0, s.y0);
    const int d4 = Turn(t.x0, t.y0, t.x1, t.y1, s.x1, s.y1);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    if (proper) return false;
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

int32_t PolylineGrid::Cell(double v, double lo, int32_t n) const {
    const double t = (v - lo) / m_cell;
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

// Cells about as wide as a polyline held is long.
void PolylineGrid::Reset(const Box& box, double reach) {
    m_lox = box.lox;
    m_loy = box.loy;
    const double w = std::max(box.hix - box.lox, 1e-9), h = std::max(box.hiy - box.loy, 1e-9);
    m_cell = std::max({reach, std::sqrt(w * h / (1u << 22)), std::max(w, h) / 4096});
    m_nx = std::clamp(static_cast<int32_t>(w / m_cell) + 1, 1, 4096);
    m_ny = std::clamp(static_cast<int32_t>(h / m_cell) + 1, 1, 4096);
    m_head.assign(static_cast<size_t>(m_nx) * m_ny, -1);
    m_links.clear();
    m_held.clear();
    m_x.clear();
    m_y.clear();
    m_stamp.clear();
    m_query = 0;
}

int32_t PolylineGrid::Add(const double* x, const double* y, size_t n, int32_t owner, int32_t part, bool proper) {
    if (n < 2) return -1;
    const int32_t id = static_cast<int32_t>(m_held.size());
    Held h{BoxOf(x, y, n), m_x.size(), n, owner, part, proper, true};
    m_x.insert(m_x.end(), x, x + n);
    m_y.insert(m_y.end(), y, y + n);
    m_held.push_back(h);
    m_stamp.push_back(0);
    ForCells(h.box, [&](size_t c) {
        m_links.push_back({id, m_head[c]});
        m_head[c] = static_cast<int32_t>(m_links.size()) - 1;
    });
    return id;
}

void PolylineGrid::Remove(int32_t id) {
    if (id >= 0) m_held[id].alive = false;
}

// What lies near the whole polyline is gathered first, then tested segment by segment.
bool PolylineGrid::Hits(const double* x, const double* y, size_t n, int32_t owner, int32_t part,
                        bool barriersOnly) {
    const Box box = BoxOf(x, y, n);
    ++m_query;
    m_near.clear();
    ForCells(box, [&](size_t c) {
        for (int32_t l = m_head[c]; l >= 0; l = m_links[l].next) {
            const int32_t id = m_links[l].seg;
            if (m_stamp[id] == m_query) continue;
            m_stamp[id] = m_query;
            const Held& h = m_held[id];
            if (barriersOnly && h.owner != kBarrier) continue;
            if (h.alive && (h.owner != owner || h.part != part) && h.box.Meets(box)) m_near.push_back(id);
        }
    });
    if (m_near.empty()) return false;
    for (size_t k = 0; k + 1 < n; ++k) {
        const ContourSegment s{x[k], y[k], x[k + 1], y[k + 1]};
        const Box sb = BoxOf(x + k, y + k, 2);
        for (int32_t id : m_near) {
            const Held& h = m_held[id];
            if (!h.box.Meets(sb)) continue;
            for (size_t i = h.first; i + 1 < h.first + h.count; ++i) {
                const ContourSegment t{m_x[i], m_y[i], m_x[i + 1], m_y[i + 1]};
                if (SegmentsMeet(s, t, h.proper)) return true;
            }
        }
    }
    return false;
}

}  // namespace contour_guard
