#pragma once
// A jittered lattice with its TIN inside the lattice's border, and hole polygons that run
// along lattice lines (which are TIN edges for a small jitter).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "model/point_in_outline.h"
#include "model/terrain_data.h"
#include "model/tin_region_builder.h"
#include "tin_test_support.h"

namespace holetest {

using namespace tintest;

struct Lattice {
    int32_t n = 0;                 // points per side
    std::vector<int32_t> index;    // point number of (row, column)
    int32_t At(int32_t row, int32_t column) const { return index[row * n + column]; }

    // Ring of lattice points around the lattice cells (column, row) pairs given in order.
    std::vector<int32_t> Path(const std::vector<std::pair<int32_t, int32_t>>& corners) const {
        std::vector<int32_t> ring;
        for (size_t k = 0; k < corners.size(); ++k) {
            auto [c0, r0] = corners[k];
            auto [c1, r1] = corners[(k + 1) % corners.size()];
            const int32_t dc = (c1 > c0) - (c1 < c0), dr = (r1 > r0) - (r1 < r0);
            for (int32_t c = c0, r = r0; c != c1 || r != r1; c += dc, r += dr) ring.push_back(At(r, c));
        }
        return ring;
    }
};

// The TIN of the points inside the outline, by the region builder.
inline void BuildTinInOutline() {
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    g_tinEdgeCapacity = 4 * g_pointCount + 100;
    EXPECT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    g_tinEdgeCount = 0;
    BuildTinRegions(0);
    EXPECT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    g_tinPresent = -1;
}

// n x n points about `spacing` apart, each moved by up to `jitter` in X and Y; the outline
// runs through the border points; the TIN is built by the region builder. The first point
// at (x0, y0).
inline Lattice BuildLatticeTin(int32_t n, double spacing, double jitter, uint32_t seed, double x0 = 1000.0,
                               double y0 = 2000.0) {
    Lattice l;
    l.n = n;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-jitter, jitter);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            l.index.push_back(AddPoint(x0 + r * spacing + d(rng), y0 + c * spacing + d(rng),
                                       50.0 + 0.1 * (r + c)));
    SetOutline(l.Path({{0, 0}, {n - 1, 0}, {n - 1, n - 1}, {0, n - 1}}));
    BuildTinInOutline();
    return l;
}

// Puts the ring into g_pickList2 (closed) and returns its vertex count.
inline int32_t SetPickPolygon(const std::vector<int32_t>& ring) {
    g_pickList2.Reset();
    for (int32_t p : ring) g_pickList2.Append(p);
    g_pickList2.Close();
    return g_pickList2.Count();
}

inline bool IsTinEdge(int32_t a, int32_t b) { return TinEdgeSet().count(Edge(a, b)) != 0; }

using Triangle = std::array<int32_t, 3>;
inline Triangle SortedTriangle(int32_t a, int32_t b, int32_t c) {
    Triangle t{std::abs(a), std::abs(b), std::abs(c)};
    std::sort(t.begin(), t.end());
    return t;
}

// Triangles held by records (search sides, and back sides when `backToo`); a record whose
// four fields are negative stands for a hole triangle.
inline std::set<Triangle> Triangles(bool holes, bool backToo) {
    std::set<Triangle> out;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const bool hole = r.a < 0 && r.b < 0 && r.apexSearch < 0;
        if (hole != holes) continue;
        if (r.apexSearch != 0) out.insert(SortedTriangle(r.a, r.b, r.apexSearch));
        if (backToo && r.apexBack != kNoApex && r.apexBack != 0)
            out.insert(SortedTriangle(r.a, r.b, r.apexBack));
    }
    return out;
}

// The faces of CGAL's constrained Delaunay triangulation of the points with the outline
// and the hole rings as constraints, inside the outline and outside every hole.
std::set<Triangle> CgalFacesOutsideHoles(const std::vector<std::vector<int32_t>>& holes);

// The TIN triangles (holes or not) whose centroid CGAL puts inside the ring, and into
// `band` those whose centroid lies outside within 1e-6 of it (the polygon tools' tolerance,
// which only a sliver's centroid comes within: either answer is right). For a ring along
// TIN lines, the triangles it encloses.
std::set<Triangle> CgalTrianglesInside(const std::vector<int32_t>& ring, std::set<Triangle>& band);

// The cycle from the first vertex of `next`, which gives each vertex its two neighbours.
inline std::vector<int32_t> WalkCycle(std::map<int32_t, std::vector<int32_t>>& next) {
    std::vector<int32_t> ring{next.begin()->first};
    for (int32_t from = 0, at = ring[0];;) {
        const int32_t to = next[at][0] != from ? next[at][0] : next[at][1];
        if (to == ring[0]) break;
        ring.push_back(to);
        from = at;
        at = to;
    }
    return ring;
}

// The ring around a patch of about `size` TIN triangles grown from a random one among
// those whose corners are `allowed`. The patch stays a disc: a triangle joins across one
// border line when its apex is new to the patch, or across two (filling a notch). The
// patch's triangles go to `patchOut` when given.
inline std::vector<int32_t> RandomPatchRing(std::mt19937_64& rng, size_t size, const std::function<bool(int32_t)>& allowed,
                                            std::set<Triangle>* patchOut = nullptr) {
    std::vector<Triangle> usable;
    for (const Triangle& t : Triangles(false, true))
        if (allowed(t[0]) && allowed(t[1]) && allowed(t[2])) usable.push_back(t);
    auto sides = [](const Triangle& t) {
        return std::array<std::pair<int32_t, int32_t>, 3>{Edge(t[0], t[1]), Edge(t[1], t[2]), Edge(t[0], t[2])};
    };
    std::map<std::pair<int32_t, int32_t>, std::vector<Triangle>> byLine;
    for (const Triangle& t : usable)
        for (const auto& e : sides(t)) byLine[e].push_back(t);

    std::set<Triangle> patch;
    std::map<std::pair<int32_t, int32_t>, int32_t> lineUse;
    std::set<int32_t> corners;
    auto add = [&](const Triangle& t) {
        patch.insert(t);
        for (const auto& e : sides(t)) ++lineUse[e];
        corners.insert(t.begin(), t.end());
    };
    add(usable[rng() % usable.size()]);
    for (size_t tries = 0; patch.size() < size && tries < 50 * size; ++tries) {
        std::vector<std::pair<int32_t, int32_t>> border;
        for (const auto& [e, n] : lineUse)
            if (n == 1) border.push_back(e);
        const auto e = border[rng() % border.size()];
        for (const Triangle& t : byLine[e]) {
            if (patch.count(t)) continue;
            int32_t shared = 0;
            for (const auto& s : sides(t)) shared += lineUse.count(s) && lineUse[s] == 1;
            const int32_t apex = t[0] + t[1] + t[2] - e.first - e.second;
            if ((shared == 1 && !corners.count(apex)) || shared == 2) add(t);
        }
    }
    std::map<int32_t, std::vector<int32_t>> next;
    for (const auto& [e, n] : lineUse) {
        if (n != 1) continue;
        next[e.first].push_back(e.second);
        next[e.second].push_back(e.first);
    }
    std::vector<int32_t> ring = WalkCycle(next);
    EXPECT_EQ(ring.size(), next.size()) << "one simple ring";
    if (patchOut) *patchOut = patch;
    return ring;
}

inline std::vector<TinEdge> RecordsCopy() {
    return std::vector<TinEdge>(g_tinEdges + 1, g_tinEdges + 1 + g_tinEdgeCount);
}

inline bool SameBytes(const std::vector<TinEdge>& before) {
    return static_cast<int32_t>(before.size()) == g_tinEdgeCount &&
           std::memcmp(before.data(), g_tinEdges + 1, before.size() * sizeof(TinEdge)) == 0;
}

// Whether a point lies inside a closed ring (vertices in order, not repeated) or within
// 1e-7 m of a side: the test's own even-odd count.
inline bool InsideOrNearRing(const std::vector<double>& xs, const std::vector<double>& ys, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = xs.size() - 1; i < xs.size(); j = i++) {
        const double dx = xs[j] - xs[i], dy = ys[j] - ys[i];
        const double t = std::clamp(((x - xs[i]) * dx + (y - ys[i]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        if (std::hypot(xs[i] + t * dx - x, ys[i] + t * dy - y) < 1e-7) return true;
        if ((ys[i] > y) != (ys[j] > y) && x < xs[i] + dx * (y - ys[i]) / dy) in = !in;
    }
    return in;
}

}  // namespace holetest
