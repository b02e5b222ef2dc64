// The line guard's index answers as a scan of every polyline held does, and its segment
// test agrees with plain geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "contour/polyline_grid.h"

namespace {

using contour_guard::PolylineGrid;
using contour_guard::SegmentsMeet;

// Each pair is tested with SegmentsMeet in both modes: meet is the answer when touching counts,
// and meetProperly the answer with proper set, which here rejects shared ends, an end on the
// other's middle and collinear overlap.
struct SegmentCase {
    const char* name;
    ContourSegment s, t;
    bool meet, meetProperly;
};

// A smoothed piece that loops at a sharp bend meets itself; one that only turns far, a
// spiral or a hairpin, does not.
TEST(PolylineGrid, PolylineMeetsItself) {
    struct Case {
        const char* name;
        std::vector<double> x, y;
        bool meets;
    };
    // A closing point equal to the first does not count as a meeting, but a corner landing on an
    // earlier segment, such as (1, 0) on (0, 0)-(2, 0), does.
    const std::vector<Case> cases = {
        {"straight", {0, 1, 2, 3}, {0, 0, 0, 0}, false},
        {"small loop", {0, 2, 2, 1, 1, 3}, {0, 0, 1, 1, -1, -1}, true},
        {"hairpin", {0, 2, 2, 0}, {0, 0, 1, 1}, false},
        {"spiral", {0, 4, 4, 1, 1, 3, 3, 2}, {0, 0, 4, 4, 1, 1, 3, 3}, false},
        {"ring closing on its start", {0, 1, 1, 0, 0}, {0, 0, 1, 1, 0}, false},
        {"a corner on an earlier segment", {0, 2, 2, 1, 1}, {0, 0, 1, 1, 0}, true},
        {"a repeated point", {0, 1, 1, 2, 3}, {0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contour_guard::PolylineMeetsItself(c.x.data(), c.y.data(), c.x.size()), c.meets) << c.name;
}

TEST(PolylineGrid, SegmentsMeetAsDrawn) {
    const SegmentCase cases[] = {
        {"cross", {0, 0, 2, 2}, {0, 2, 2, 0}, true, true},
        {"end on the other's middle", {0, 0, 2, 0}, {1, 0, 1, 1}, true, false},
        {"end in common", {0, 0, 1, 1}, {1, 1, 2, 0}, false, false},
        {"overlapping on one line", {0, 0, 2, 0}, {1, 0, 3, 0}, true, false},
        {"apart on one line", {0, 0, 1, 0}, {2, 0, 3, 0}, false, false},
        {"parallel", {0, 0, 2, 0}, {0, 1, 2, 1}, false, false},
        {"boxes overlap, segments do not", {0, 0, 2, 2}, {1.5, 0, 2, 1}, false, false},
        {"cross at a slant", {0, 0, 4, 1}, {1, 3, 2, -3}, true, true},
        {"pass beyond the end", {0, 0, 1, 1}, {1.5, 0, 3, -1}, false, false},
    };
    // Each case is also checked with its segments swapped, so the answer must not depend on
    // argument order.
    for (const SegmentCase& c : cases) {
        EXPECT_EQ(SegmentsMeet(c.s, c.t, false), c.meet) << c.name;
        EXPECT_EQ(SegmentsMeet(c.t, c.s, false), c.meet) << c.name << " (turned round)";
        EXPECT_EQ(SegmentsMeet(c.s, c.t, true), c.meetProperly) << c.name << " (proper)";
        EXPECT_EQ(SegmentsMeet(c.t, c.s, true), c.meetProperly) << c.name << " (proper, turned round)";
    }
}

// The scan: every polyline held that is not taken out, not the owner's part and (with
// barriersOnly) a barrier, whose box of number points meets a segment's, segment by segment.
struct Scanned {
    std::vector<double> x, y;
    int32_t owner, part;
    // removed marks a polyline passed to grid.Remove, so the scan skips it as the grid should.
    bool proper, removed = false;
};

struct ScanBox {
    // Starts inverted, so a box that takes no finite point is empty and Meets nothing.
    double lox = INFINITY, loy = INFINITY, hix = -INFINITY, hiy = -INFINITY;
    void Take(double x, double y) {
        // NaN and infinite points are left out, so a box spans only the finite points of its
        // segment or polyline.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        lox = std::min(lox, x), hix = std::max(hix, x), loy = std::min(loy, y), hiy = std::max(hiy, y);
    }
    // Closed intervals: boxes that only touch at an edge still meet.
    bool Meets(const ScanBox& b) const { return b.hix >= lox && b.lox <= hix && b.hiy >= loy && b.loy <= hiy; }
};

bool ScanHits(const std::vector<Scanned>& held, const std::vector<double>& x, const std::vector<double>& y,
              int32_t owner, int32_t part, bool barriersOnly) {
    for (const Scanned& h : held) {
        // A held polyline is skipped only when both owner and part match the query's.
        if (h.removed || (h.owner == owner && h.part == part)) continue;
        if (barriersOnly && h.owner != PolylineGrid::kBarrier) continue;
        // The held polyline's overall box is checked against each query segment's box before any
        // segment test.
        ScanBox hb;
        for (size_t i = 0; i < h.x.size(); ++i) hb.Take(h.x[i], h.y[i]);
        for (size_t k = 0; k + 1 < x.size(); ++k) {
            ScanBox sb;
            sb.Take(x[k], y[k]);
            sb.Take(x[k + 1], y[k + 1]);
            if (!hb.Meets(sb)) continue;
            // The held polyline's own proper flag, not the query's, picks the SegmentsMeet mode.
            for (size_t i = 0; i + 1 < h.x.size(); ++i)
                if (SegmentsMeet({x[k], y[k], x[k + 1], y[k + 1]}, {h.x[i], h.y[i], h.x[i + 1], h.y[i + 1]},
                                 h.proper))
                    return true;
        }
    }
    return false;
}

// Random scenes: points on a coarse lattice, so that ends are shared and segments lie on
// one another, some anywhere, a few not numbers; polylines taken out; the grid's box
// sometimes smaller than the scene.
TEST(PolylineGrid, HitsAsAScanOfEveryPolyline) {
    // A fixed seed makes each failure repeat at the same scene and test numbers.
    std::mt19937 rng(20260601);
    std::uniform_int_distribution<int> lattice(0, 24), count(1, 6), percent(0, 99);
    std::uniform_real_distribution<double> anywhere(-2, 26);
    // About 2% NaN, 1% +infinity, 1% -infinity, 56% a lattice integer in 0..24 and 40% uniform in
    // -2..26.
    auto coordinate = [&]() -> double {
        const int p = percent(rng);
        if (p < 2) return std::numeric_limits<double>::quiet_NaN();
        if (p == 2) return INFINITY;
        if (p == 3) return -INFINITY;
        return p < 60 ? static_cast<double>(lattice(rng)) : anywhere(rng);
    };
    auto polyline = [&](std::vector<double>& x, std::vector<double>& y) {
        x.clear();
        y.clear();
        // Gives 1 to 6 points, so some polylines have a single point and no segment.
        for (int i = count(rng); i > 0; --i) x.push_back(coordinate()), y.push_back(coordinate());
    };
    PolylineGrid grid;
    int64_t hits = 0, misses = 0;
    for (int scene = 0; scene < 300; ++scene) {
        contour_guard::Box box;
        // In a quarter of the scenes the box runs from a corner in 0..12 to one in 12..24, leaving
        // part of the -2..26 scene outside it.
        if (percent(rng) < 25) {
            box.Take(lattice(rng) / 2.0, lattice(rng) / 2.0);
            box.Take(12 + lattice(rng) / 2.0, 12 + lattice(rng) / 2.0);
        } else {
            box.Take(-2, -2);
            box.Take(26, 26);
        }
        // Cell size ranges from 0.5 up to 0.5 + 99 / 20 = 5.45.
        grid.Reset(box, 0.5 + percent(rng) / 20.0);
        std::vector<Scanned> held;
        std::vector<int32_t> ids;
        for (int i = 0; i < 60; ++i) {
            Scanned h;
            polyline(h.x, h.y);
            // Owners fall in -1..3 and parts in -2..3, so some queries share an owner but not a
            // part.
            h.owner = percent(rng) % 5 - 1;
            h.part = percent(rng) % 6 - 2;
            // Only barriers are ever added with the proper flag, and about 30% of them get it.
            h.proper = h.owner == PolylineGrid::kBarrier && percent(rng) < 30;
            const int32_t id = grid.Add(h.x.data(), h.y.data(), h.x.size(), h.owner, h.part, h.proper);
            // Add must refuse exactly the polylines with fewer than two points, and those are kept
            // out of the scan.
            ASSERT_EQ(id < 0, h.x.size() < 2);
            if (id < 0) continue;
            held.push_back(h);
            ids.push_back(id);
        }
        for (size_t i = 0; i < held.size(); ++i)
            if (percent(rng) < 20) {
                // Roughly one held polyline in five is removed before any query.
                grid.Remove(ids[i]);
                held[i].removed = true;
            }
        std::vector<double> x, y;
        for (int q = 0; q < 40; ++q) {
            polyline(x, y);
            // Query owners run 0..3, so matching an owner needs the part to match too before a
            // polyline is skipped.
            const int32_t owner = percent(rng) % 4, part = percent(rng) % 6 - 2;
            const bool barriersOnly = percent(rng) < 20;
            const bool expected = ScanHits(held, x, y, owner, part, barriersOnly);
            ASSERT_EQ(grid.Hits(x.data(), y.data(), x.size(), owner, part, barriersOnly), expected)
                << "scene " << scene << ", test " << q;
            (expected ? hits : misses) += 1;
        }
    }
    // Both answers come up often.
    EXPECT_GT(hits, 1000);
    // 300 scenes of 40 queries give 12,000 answers, and each outcome must make up more than 1,000
    // of them.
    EXPECT_GT(misses, 1000);
}

}  // namespace
