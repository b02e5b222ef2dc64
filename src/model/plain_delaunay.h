#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/exact_predicates.h"
#include "model/tin_build_support.h"

// A point as the triangulation reads it: the grid builder keeps its points in this form.
struct DelaunayPoint {
    double x;
    double y;
};

// A Delaunay triangulation of points alone, without an outline. The grid builder makes one of
// its binned points before the front moves: most sides the front opens are its edges, and
// the apex its triangle gives there is the point the candidate search would find whenever no
// other point comes near to tying with it (the one that comes nearest is a neighbour of the
// apex). Inserted in the order the caller gives (the builder's cells along a curve that keeps
// each point a short walk from the one before), flipped to Delaunay with the exact
// predicates; three far corners close the hull. Where points lie on one circle the
// triangles follow the order of insertion.
class PlainDelaunay {
public:
    // Corners counterclockwise in x, y; across the side opposite v[i], the neighbour's side
    // there as 4 * its triangle + its index (-1 none): a split or a flip writes the sides
    // around it without looking for them. Made without clearing: every triangle is written
    // whole before it is read, and the store is most of the build's fresh memory.
    struct Triangle {
        Triangle() {}
        Triangle(int32_t v0, int32_t v1, int32_t v2, int32_t n0, int32_t n1, int32_t n2)
            : v{v0, v1, v2}, n{n0, n1, n2} {}
        int32_t v[3];
        int32_t n[3];
    };

    // Points 0..count-1, no two at one place, inserted in the order order[0..count-1] (each
    // once); false when the memory is lacking, two points are twins, the coordinates are
    // too large for the far corners or a walk does not find its point.
    bool Build(const DelaunayPoint* points, int32_t count, const int32_t* order);
    // The bytes the triangles of `count` points are given.
    static size_t TriangleBytes(int32_t count) { return TriangleCapacity(count) * sizeof(Triangle); }
    // The third corner of the triangle on the right of a->b (the builder's search side), -1
    // when a->b is no side of the triangulation. Read from the shorter list: it follows b
    // round a and comes before a round b, and a point fanned out to a straight edge has
    // thousands of neighbours.
    int32_t ApexRightOf(int32_t a, int32_t b) const {
        if (a < 0 || b < 0 || a >= m_count || b >= m_count) return -1;
        const int32_t fromA = m_start[a], toA = m_start[a + 1];
        const int32_t from = m_start[b], to = m_start[b + 1];
        if (toA - fromA < to - from) {
            for (int32_t k = fromA; k < toA; ++k)
                if (m_list[k].v == b) return m_list[k + 1 == toA ? fromA : k + 1].v;
            return -1;
        }
        for (int32_t k = from; k < to; ++k)
            if (m_list[k].v == a) return m_list[k == from ? to - 1 : k - 1].v;
        return -1;
    }
    // Calls visit(v) for each neighbour of c (the far corners too).
    template <typename Visit>
    void ForEachNeighbour(int32_t c, Visit visit) const {
        for (int32_t k = m_start[c], to = m_start[c + 1]; k < to; ++k) visit(m_list[k].v);
    }
    int32_t Degree(int32_t v) const { return m_start[v + 1] - m_start[v]; }
    // The same list by place, for a walk that also wants the places of some of them:
    // NeighbourAt(k) for k from NeighboursFrom(c) to before NeighboursTo(c).
    int32_t NeighboursFrom(int32_t c) const { return m_start[c]; }
    int32_t NeighboursTo(int32_t c) const { return m_start[c + 1]; }
    int32_t NeighbourAt(int32_t k) const { return m_list[k].v; }
    void PrefetchList(int32_t v) const {
        __builtin_prefetch(m_start.data() + v);
        __builtin_prefetch(m_list.data() + m_start[v]);
    }
    // The far corners are numbered from the point count on.
    double Px(int32_t v) const { return v < m_count ? m_points[v].x : m_far[v - m_count].x; }
    double Py(int32_t v) const { return v < m_count ? m_points[v].y : m_far[v - m_count].y; }

private:
    static size_t TriangleCapacity(int32_t count) { return 2 * static_cast<size_t>(count) + 8; }
    // By table: a load costs less than the compare and select, in the loops that turn a lot.
    static constexpr int32_t kNext[3] = {1, 2, 0};
    static constexpr int32_t kPrev[3] = {2, 0, 1};
    static int32_t Next(int32_t i) { return kNext[i]; }
    static int32_t Prev(int32_t i) { return kPrev[i]; }
    static int32_t SideOf(int32_t t, int32_t i) { return 4 * t + i; }
    // The neighbour across a side that now lies at side i of t is told so.
    static void Link(Triangle* tris, int32_t side, int32_t t, int32_t i) {
        if (side >= 0) tris[side >> 2].n[side & 3] = SideOf(t, i);
    }
    // The predicates decide in doubles where the rounding cannot flip the sign, else exactly.
    // Both coordinates go together, two lanes of one register: each value and each rounding
    // is that of the plain formula term by term, at half the operations.
    using Pair = double __attribute__((vector_size(16)));
    using PairBits = uint64_t __attribute__((vector_size(16)));
    static Pair LoadPair(const DelaunayPoint* at, int32_t v) {
        Pair pair;
        std::memcpy(&pair, &at[v], sizeof pair);
        return pair;
    }
    static Pair Magnitudes(Pair v) {
        constexpr uint64_t kMagnitude = ~uint64_t{0} >> 1;
        return reinterpret_cast<Pair>(reinterpret_cast<PairBits>(v) & PairBits{kMagnitude, kMagnitude});
    }
    static Pair Swapped(Pair v) { return __builtin_shufflevector(v, v, 1, 0); }
    static Pair LowLanes(Pair u, Pair v) { return __builtin_shufflevector(u, v, 0, 2); }
    static Pair HighLanes(Pair u, Pair v) { return __builtin_shufflevector(u, v, 1, 3); }
    // The exact tests, out of the way of the loops that seldom need them.
    [[gnu::noinline, gnu::cold]] static int32_t OrientExactly(const DelaunayPoint* at, int32_t a, int32_t b, int32_t p) {
        return OrientSign(at[a].x, at[a].y, at[b].x, at[b].y, at[p].x, at[p].y);
    }
    [[gnu::noinline, gnu::cold]] static int32_t InCircleExactly(const DelaunayPoint* at, int32_t a, int32_t b, int32_t c,
                                                                int32_t d) {
        return InCircleSign(at[a].x, at[a].y, at[b].x, at[b].y, at[c].x, at[c].y, at[d].x, at[d].y);
    }
    // The point p is given with its coordinates, read once for all the tests of its insertion.
    static int32_t Orient(const DelaunayPoint* at, int32_t a, int32_t b, int32_t p, Pair pp) {
        const Pair pa = LoadPair(at, a);
        // (left, right) = ((bx - ax)(py - ay), (by - ay)(px - ax))
        const Pair products = (LoadPair(at, b) - pa) * Swapped(pp - pa);
        const double det = products[0] - products[1];
        const Pair sizes = Magnitudes(products);
        const double bound = OrientErrorBound(sizes[0] + sizes[1]);
        if (det > bound) return 1;
        if (-det > bound) return -1;
        return OrientExactly(at, a, b, p);
    }
    // floor: at least 1e-300 times the sum of any three lifts, plus 2^-1060 (Triangulate).
    static int32_t InCircle(const DelaunayPoint* at, double floor, int32_t a, Pair pa, int32_t b, int32_t c, int32_t d) {
        const Pair pd = LoadPair(at, d);
        const Pair ad = pa - pd, bd = LoadPair(at, b) - pd, cd = LoadPair(at, c) - pd;
        // The products of the three crosses: (bdx cdy, bdy cdx), (cdx ady, cdy adx), (adx bdy, ady bdx).
        const Pair bc = bd * Swapped(cd), ca = cd * Swapped(ad), ab = ad * Swapped(bd);
        const Pair aa = ad * ad, bb = bd * bd, cc = cd * cd;
        const Pair lifts = LowLanes(aa, bb) + HighLanes(aa, bb);  // (alift, blift)
        const double clift = cc[0] + cc[1];
        const Pair first = LowLanes(bc, ca), second = HighLanes(bc, ca);
        const Pair terms = lifts * (first - second);
        const double det = terms[0] + terms[1] + clift * (ab[0] - ab[1]);
        const Pair shares = lifts * (Magnitudes(first) + Magnitudes(second));
        const Pair abSizes = Magnitudes(ab);
        const double permanent = shares[0] + shares[1] + (abSizes[0] + abSizes[1]) * clift;
        // (10 + 96 eps) eps, eps half an ulp of 1: the classic bound of the first stage.
        constexpr double kEpsilon = 1.1102230246251565e-16;
        const double bound = (10.0 + 96.0 * kEpsilon) * kEpsilon * permanent + floor;
        if (det > bound) return 1;
        if (-det > bound) return -1;
        return InCircleExactly(at, a, b, c, d);
    }
    bool Triangulate(const DelaunayPoint* points, int32_t count, const int32_t* order);
    bool Insert(int32_t p);
    bool ListNeighbours();
    void Release();

    const DelaunayPoint* m_points = nullptr;
    int32_t m_count = 0;
    DelaunayPoint m_far[3] = {};
    // While it is built: the points and after them the far corners, so the predicates read
    // any corner alike; and the triangles, m_size of them made.
    TinWorkArray<DelaunayPoint> m_xy;
    const DelaunayPoint* m_at = nullptr;
    TinWorkArray<Triangle> m_triangles;
    Triangle* m_tri = nullptr;
    int32_t m_size = 0;
    TinWorkArray<int32_t> m_corner;  // a triangle of each vertex, -1 none
    // The neighbours of each point, clockwise, from m_start[v]: what the front asks of the
    // triangulation lies together, and the triangles are let go.
    TinWorkArray<int32_t> m_start;
    // Made without clearing, as the triangles are: each is written before it is read.
    struct Neighbour {
        Neighbour() {}
        int32_t v;
    };
    TinWorkArray<Neighbour> m_list;
    // The triangles whose side opposite the new point is still to be tested.
    std::vector<int32_t> m_stack;
    int32_t m_last = 0;
    uint32_t m_turn = 1;
    double m_inCircleFloor = 0;
};
