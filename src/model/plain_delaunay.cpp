#include "model/plain_delaunay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

bool PlainDelaunay::Build(const DelaunayPoint* points, int32_t count, const int32_t* order) {
    try {
        if (Triangulate(points, count, order)) {
            Release();
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    // Without it every side goes to the search.
    Release();
    TinWorkArray<int32_t>().swap(m_start);
    TinWorkArray<Neighbour>().swap(m_list);
    return false;
}

void PlainDelaunay::Release() {
    TinWorkArray<Triangle>().swap(m_triangles);
    TinWorkArray<int32_t>().swap(m_corner);
    TinWorkArray<DelaunayPoint>().swap(m_xy);
    m_tri = nullptr;
    m_at = nullptr;
}

bool PlainDelaunay::Triangulate(const DelaunayPoint* points, int32_t count, const int32_t* order) {
    // A side is told by four times its triangle's number.
    if (TriangleCapacity(count) > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4)) return false;
    m_points = points;
    m_count = count;
    double lowX = 0, lowY = 0, highX = 0, highY = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double x = points[i].x, y = points[i].y;
        if (i == 0 || x < lowX) lowX = x;
        if (i == 0 || x > highX) highX = x;
        if (i == 0 || y < lowY) lowY = y;
        if (i == 0 || y > highY) highY = y;
    }
    const double cx = 0.5 * (lowX + highX), cy = 0.5 * (lowY + highY);
    const double size = std::max(highX - lowX, highY - lowY) + 1.0;
    const double far = 1e4 * size;
    // The in-circle test squares the lifts of the far corners: they stay well inside the doubles.
    if (!(far + std::max({std::fabs(cx), std::fabs(cy)}) < 1e70)) return false;
    m_far[0] = DelaunayPoint{cx - far, cy - far};
    m_far[1] = DelaunayPoint{cx + far, cy - far};
    m_far[2] = DelaunayPoint{cx, cy + far};
    // Below the normal doubles a product loses digits absolutely, not relatively: the in-circle
    // bound's floor covers the few half-units of the smallest subnormal each lift multiplies.
    // No two corners lie farther apart in x or in y than twice the far corners' reach.
    const double reach = 2.02 * far;
    m_inCircleFloor = 1e-300 * 6 * reach * reach + 0x1p-1060;
    m_xy.reserve(static_cast<size_t>(count) + 3);
    m_xy.assign(points, points + count);
    m_xy.insert(m_xy.end(), m_far, m_far + 3);
    m_at = m_xy.data();
    m_triangles.resize(TriangleCapacity(count));
    m_tri = m_triangles.data();
    m_corner.assign(static_cast<size_t>(count) + 3, -1);
    m_tri[0] = Triangle(count, count + 1, count + 2, -1, -1, -1);
    m_size = 1;
    for (int32_t v = count; v < count + 3; ++v) m_corner[v] = 0;
    m_last = 0;
    if (m_stack.size() < 64) m_stack.resize(64);
    for (int32_t k = 0; k < count; ++k)
        if (!Insert(order ? order[k] : k)) return false;
    m_start.assign(static_cast<size_t>(count) + 1, 0);
    // Each point's neighbours, far corners counted, sum to twice the sides: 6 count + 6.
    m_list.resize(6 * static_cast<size_t>(count) + 6);
    return ListNeighbours();
}

bool PlainDelaunay::ListNeighbours() {
    const int32_t count = m_count;
    const int32_t room = static_cast<int32_t>(m_list.size());
    const Triangle* tris = m_tri;
    const int32_t* corner = m_corner.data();
    int32_t* start = m_start.data();
    Neighbour* list = m_list.data();
    int32_t filled = 0;
    for (int32_t v = 0; v < count; ++v) {
        start[v] = filled;
        const int32_t first = corner[v];
        if (first < 0) continue;
        int32_t t = first;
        int32_t i = tris[t].v[0] == v ? 0 : tris[t].v[1] == v ? 1 : 2;
        do {
            // Links that do not lead round the point would run on past the room.
            if (filled == room) return false;
            const Triangle& tri = tris[t];
            list[filled++].v = tri.v[Next(i)];
            const int32_t side = tri.n[Prev(i)];
            t = side >> 2;
            i = Prev(side & 3);
        } while (t != first);
    }
    start[count] = filled;
    m_list.resize(static_cast<size_t>(filled));
    return true;
}

bool PlainDelaunay::Insert(int32_t p) {
    Triangle* const tris = m_tri;
    const DelaunayPoint* const at = m_at;
    int32_t* const corner = m_corner.data();
    const double floor = m_inCircleFloor;
    const Pair pp = LoadPair(at, p);
    // A walk towards p, each step over a side p lies beyond. Of the two sides left after the
    // one it came in by (p lies inside that one), a coin decides which is tried first, so the
    // walk cannot circle. Every step leaves a triangle for good: a walk longer than the
    // triangles are many has lost its way in broken links, and the build fails.
    int32_t t = m_last;
    int32_t onSide = -1, zeros = 0, next = -1;
    bool beyond = false;
    {
        const Triangle& tri = tris[t];
        for (int32_t i = 0; i < 3; ++i) {
            const int sign = Orient(at, tri.v[Next(i)], tri.v[Prev(i)], p, pp);
            if (sign < 0) {
                next = tri.n[i];
                beyond = true;
                break;
            }
            if (sign == 0) {
                ++zeros;
                onSide = i;
            }
        }
    }
    if (beyond) {
        uint32_t turn = m_turn;
        int32_t steps = m_size;
        for (;;) {
            t = next >> 2;
            if (next < 0 || t >= m_size || --steps < 0) return false;
            const int32_t cameBy = next & 3;
            const Triangle& here = tris[t];
            turn = turn * 1103515245u + 12345u;
            const bool coin = (turn >> 31) != 0;
            const int32_t first = coin ? Prev(cameBy) : Next(cameBy);
            const int firstSign = Orient(at, here.v[Next(first)], here.v[Prev(first)], p, pp);
            if (firstSign < 0) {
                next = here.n[first];
                continue;
            }
            const int32_t second = coin ? Next(cameBy) : Prev(cameBy);
            const int secondSign = Orient(at, here.v[Next(second)], here.v[Prev(second)], p, pp);
            if (secondSign < 0) {
                next = here.n[second];
                continue;
            }
            zeros = (firstSign == 0) + (secondSign == 0);
            onSide = secondSign == 0 ? second : firstSign == 0 ? first : -1;
            break;
        }
        m_turn = turn;
    }
    // At a vertex: a twin, whose rival the neighbours would not show.
    if (zeros >= 2) return false;
    int32_t* stack = m_stack.data();
    int32_t room = static_cast<int32_t>(m_stack.size()), top = 0;
    if (onSide < 0) {
        const Triangle old = tris[t];
        const int32_t a = old.v[0], b = old.v[1], c = old.v[2];
        const int32_t t1 = m_size, t2 = m_size + 1;
        m_size += 2;
        tris[t] = Triangle(p, b, c, old.n[0], SideOf(t1, 2), SideOf(t2, 1));
        tris[t1] = Triangle(p, c, a, old.n[1], SideOf(t2, 2), SideOf(t, 1));
        tris[t2] = Triangle(p, a, b, old.n[2], SideOf(t, 2), SideOf(t1, 1));
        Link(tris, old.n[1], t1, 0);
        Link(tris, old.n[2], t2, 0);
        corner[p] = t;
        corner[a] = t1;
        stack[0] = t;
        stack[1] = t1;
        stack[2] = t2;
        top = 3;
    } else {
        // On the side opposite v[onSide]: both triangles of the side are split in two.
        const Triangle old = tris[t];
        const int32_t a = old.v[onSide], b = old.v[Next(onSide)], c = old.v[Prev(onSide)];
        const int32_t tab = old.n[Prev(onSide)], tca = old.n[Next(onSide)];
        const int32_t u = old.n[onSide] >> 2, j = old.n[onSide] & 3;
        const Triangle other = tris[u];
        const int32_t d = other.v[j];
        const int32_t nbd = other.n[Next(j)], ndc = other.n[Prev(j)];
        const int32_t tB = m_size, tD = m_size + 1;
        m_size += 2;
        tris[t] = Triangle(p, a, b, tab, SideOf(u, 2), SideOf(tB, 1));
        tris[tB] = Triangle(p, c, a, tca, SideOf(t, 2), SideOf(tD, 1));
        tris[u] = Triangle(p, b, d, nbd, SideOf(tD, 2), SideOf(t, 1));
        tris[tD] = Triangle(p, d, c, ndc, SideOf(tB, 2), SideOf(u, 1));
        Link(tris, tab, t, 0);
        Link(tris, tca, tB, 0);
        Link(tris, nbd, u, 0);
        Link(tris, ndc, tD, 0);
        corner[p] = t;
        corner[c] = tB;
        stack[0] = t;
        stack[1] = tB;
        stack[2] = u;
        stack[3] = tD;
        top = 4;
    }
    // The side opposite p (v[0]) of each triangle on the stack is flipped when the far corner
    // lies inside the triangle's circle; both new triangles go back on the stack. Each
    // corner's triangle is kept one that still holds it.
    while (top > 0) {
        const int32_t s = stack[--top];
        const int32_t across = tris[s].n[0];
        if (across < 0) continue;
        const int32_t u = across >> 2, j = across & 3;
        const int32_t d = tris[u].v[j];
        const int32_t v1 = tris[s].v[1], v2 = tris[s].v[2];
        if (InCircle(at, floor, p, pp, v1, v2, d) <= 0) continue;
        const int32_t nv2 = tris[u].n[Next(j)], nv1 = tris[u].n[Prev(j)];
        const int32_t tn1 = tris[s].n[1];
        // s keeps p, v1 and its side across v2; u is written whole.
        tris[s].v[2] = d;
        tris[s].n[0] = nv2;
        tris[s].n[1] = SideOf(u, 2);
        Triangle& flipped = tris[u];
        flipped.v[0] = p;
        flipped.v[1] = d;
        flipped.v[2] = v2;
        flipped.n[0] = nv1;
        flipped.n[1] = tn1;
        flipped.n[2] = SideOf(s, 1);
        Link(tris, nv2, s, 0);
        Link(tris, nv1, u, 0);
        Link(tris, tn1, u, 1);
        corner[v1] = s;
        corner[v2] = u;
        if (top + 2 > room) {
            m_stack.resize(2 * m_stack.size());
            stack = m_stack.data();
            room = static_cast<int32_t>(m_stack.size());
        }
        stack[top++] = s;
        stack[top++] = u;
    }
    m_last = t;
    return true;
}
