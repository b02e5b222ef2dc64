// Levels that pass exactly through points of the TIN: flat areas, border points, single
// points and saddles on the traced level, with and without a hole cut out of the TIN. The
// trace is judged against the triangles crossed (worked out here), the slice areas against
// the plan area of {z < level} integrated here triangle by triangle, and every line method
// against crossings found with CGAL's exact predicates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "../../bench/contour_bench_support.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "../support/test_data.h"
#include "contour/slice_lines.h"
#include "contour/slice_store.h"
#include "contour_test_support.h"
#include "exact_crossings_support.h"
#include "model/holes.h"

namespace {
using namespace contourtest;

using Triangle = std::array<int32_t, 3>;

// Every triangle of the TIN once, corners in ascending order; registered holes apart.
void TinTriangles(std::vector<Triangle>* ground, std::set<Triangle>* holes) {
    std::set<Triangle> seen;
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        const TinEdge& r = g_tinEdges[e];
        for (int32_t apex : {r.apexSearch, r.apexBack}) {
            if (apex == kNoApex || apex == 0) continue;
            Triangle t{std::abs(r.a), std::abs(r.b), std::abs(apex)};
            std::sort(t.begin(), t.end());
            // The search side's signs mark a hole; a triangle seen first from the back
            // side takes the mark of a record that holds it on its search side.
            const bool hole = apex == r.apexSearch && r.a < 0 && r.b < 0 && r.apexSearch < 0;
            if (hole && holes) holes->insert(t);
            if (seen.insert(t).second) ground->push_back(t);
        }
    }
    if (holes)
        ground->erase(std::remove_if(ground->begin(), ground->end(),
                                     [&](const Triangle& t) { return holes->count(t) != 0; }),
                      ground->end());
}

// Plan area of the part of triangle t below w (z < w), z linear over it: the triangle cut
// by the line z = w, the below part a triangle or the triangle less one.
double AreaBelow(const Triangle& t, double w) {
    std::array<const RandomPoint*, 3> p{&g_points[t[0]], &g_points[t[1]], &g_points[t[2]]};
    auto area = [](double ax, double ay, double bx, double by, double cx, double cy) {
        return std::fabs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
    };
    const double whole = area(p[0]->x, p[0]->y, p[1]->x, p[1]->y, p[2]->x, p[2]->y);
    int below = 0;
    for (auto* q : p) below += q->z < w;
    if (below == 0) return 0;
    if (below == 3) return whole;
    // The lone corner: the one below when one is, the one above when two are.
    int lone = 0;
    for (int k = 0; k < 3; ++k)
        if ((p[k]->z < w) == (below == 1)) lone = k;
    const RandomPoint& a = *p[lone];
    const RandomPoint& b = *p[(lone + 1) % 3];
    const RandomPoint& c = *p[(lone + 2) % 3];
    const double sb = (w - a.z) / (b.z - a.z), sc = (w - a.z) / (c.z - a.z);
    const double corner = whole * sb * sc;  // similar sub-triangle at the lone corner
    return below == 1 ? corner : whole - corner;
}

double PlanAreaBelow(double w, const std::vector<Triangle>& tris) {
    double sum = 0;
    for (const Triangle& t : tris) sum += AreaBelow(t, w);
    return sum;
}

double PlanAreaBelow(double w) {
    std::vector<Triangle> tris;
    TinTriangles(&tris, nullptr);
    return PlanAreaBelow(w, tris);
}

double PlanArea() { return PlanAreaBelow(INFINITY); }

// The water of storage space at a level is the ground at or below it; ground space the
// ground at or above it: a flat on the level belongs to both.
double WaterAt(double level) { return PlanAreaBelow(std::nextafter(level, INFINITY)); }
double GroundAt(double level) { return PlanArea() - PlanAreaBelow(level); }

// ---- the trace against the crossed triangles ----

using EdgeKey = std::pair<int32_t, int32_t>;
EdgeKey Key(int32_t a, int32_t b) {
    a = std::abs(a), b = std::abs(b);
    return a < b ? EdgeKey{a, b} : EdgeKey{b, a};
}
using SegmentKey = std::pair<EdgeKey, EdgeKey>;
SegmentKey Key(EdgeKey e, EdgeKey f) { return e < f ? SegmentKey{e, f} : SegmentKey{f, e}; }

bool Below(int32_t p, double w) { return g_points[p].z < w; }

// What the trace of level w must hold: in each triangle that is no hole and has corners on
// both sides of w (a corner on it counts as above), one segment between its two crossed
// sides; the sides on the border and round the holes, where lines end.
struct LevelCrossings {
    std::multiset<SegmentKey> segments;
    std::set<EdgeKey> border;
};

LevelCrossings CrossingsOf(double w) {
    LevelCrossings out;
    std::vector<Triangle> tris;
    std::set<Triangle> holes;
    TinTriangles(&tris, &holes);
    std::map<EdgeKey, int> sides;
    for (const Triangle& t : tris) {
        std::vector<EdgeKey> crossed;
        for (int k = 0; k < 3; ++k) {
            const int32_t p = t[k], q = t[(k + 1) % 3];
            ++sides[Key(p, q)];
            if (Below(p, w) != Below(q, w)) crossed.push_back(Key(p, q));
        }
        EXPECT_TRUE(crossed.empty() || crossed.size() == 2u);
        if (crossed.size() == 2u) out.segments.insert(Key(crossed[0], crossed[1]));
    }
    for (const auto& [e, n] : sides)
        if (n == 1) out.border.insert(e);
    // A line breaks where it enters a hole.
    for (const Triangle& t : holes)
        for (int k = 0; k < 3; ++k) out.border.insert(Key(t[k], t[(k + 1) % 3]));
    return out;
}

// Traces level w and checks it against the triangles: every segment once, every chain
// closed on its first point or running from border to border.
void ExpectWholeTrace(double w, const char* what) {
    SCOPED_TRACE(testing::Message() << what << ", traced at " << std::setprecision(17) << w);
    const LevelCrossings want = CrossingsOf(w);
    for (bool linear : {false, true}) {
        ContourWorkspace ws;
        ASSERT_TRUE(ws.Allocate());
        ws.linearScan = linear;
        ASSERT_EQ(TraceContourLevelUnmarked(ws, w), 0);
        std::multiset<SegmentKey> got;
        for (int32_t i = 2; i <= ws.traceCount; ++i)
            if (ws.tracePen[i] == 2)
                got.insert(Key(Key(ws.traceEndA[i - 1], ws.traceEndB[i - 1]), Key(ws.traceEndA[i], ws.traceEndB[i])));
        {
            std::vector<SegmentKey> extra, missing;
            std::set_difference(got.begin(), got.end(), want.segments.begin(), want.segments.end(), std::back_inserter(extra));
            std::set_difference(want.segments.begin(), want.segments.end(), got.begin(), got.end(), std::back_inserter(missing));
            auto show = [](const std::vector<SegmentKey>& v) {
                std::string t;
                for (size_t i = 0; i < v.size() && i < 12; ++i)
                    t += " (" + std::to_string(v[i].first.first) + "-" + std::to_string(v[i].first.second) + ", " +
                         std::to_string(v[i].second.first) + "-" + std::to_string(v[i].second.second) + ")";
                return t;
            };
            EXPECT_TRUE(extra.empty() && missing.empty())
                << (linear ? "full scan" : "indexed") << ": traced twice or where no triangle is crossed:" << show(extra)
                << "; not traced:" << show(missing);
        }
        // A crossing on an edge with an end on the level is that end's own point, from
        // whichever end the edge is walked: the line passes through the point once or more,
        // and its pieces there meet exactly.
        for (int32_t i = 1; i <= ws.traceCount; ++i)
            for (int32_t end : {ws.traceEndA[i], ws.traceEndB[i]}) {
                const RandomPoint& p = g_points[std::abs(end)];
                if (p.z != w) continue;
                EXPECT_TRUE(ws.traceX[i] == p.x && ws.traceY[i] == p.y)
                    << "crossing " << i << " on the point " << std::abs(end) << " on the level lies "
                    << std::hypot(ws.traceX[i] - p.x, ws.traceY[i] - p.y) << " m off it";
            }
        // Chains: a closed one returns to its first point on its first edge; an open one
        // ends on the border, or where another open one ends (a line from border to border
        // is traced both ways from where the walk met it).
        std::map<EdgeKey, int> inside;
        int32_t first = 1;
        for (int32_t i = 2; i <= ws.traceCount + 1; ++i) {
            if (i <= ws.traceCount && ws.tracePen[i] != 3) continue;
            const int32_t last = i - 1;
            const EdgeKey a = Key(ws.traceEndA[first], ws.traceEndB[first]);
            const EdgeKey b = Key(ws.traceEndA[last], ws.traceEndB[last]);
            const bool closed =
                last > first && ws.traceX[first] == ws.traceX[last] && ws.traceY[first] == ws.traceY[last] && a == b;
            if (!closed)
                for (const EdgeKey& end : {a, b})
                    if (!want.border.count(end)) ++inside[end];
            first = i;
        }
        for (const auto& [end, n] : inside)
            EXPECT_EQ(n, 2) << "open chains end inside the TIN on " << end.first << "-" << end.second;
    }
}

// ---- crossings of the written lines ----

using Crossing = ExactCrossing;

// Pairs of segments that cross, by CGAL's exact predicate. Lines may touch: where a TIN
// edge lies on the level between lower ground on both sides, the lines on either side of
// it run along the edge itself, as they come together when the level rises to it.
std::vector<Crossing> FindCrossings(const std::vector<Line>& lines) {
    std::vector<PolylineXY> polylines;
    for (const Line& l : lines) polylines.push_back({&l.x, &l.y, l.Closed()});
    return ExactCrossings(polylines);
}

std::string Around(const std::vector<Line>& lines, const std::vector<Crossing>& found) {
    if (found.empty()) return "";
    std::string t;
    auto seg = [&](size_t l, size_t k) {
        char b[200];
        std::snprintf(b, sizeof b, "\n line %zu at %.3f (%zu points%s) %zu: %.9f %.9f -> %.9f %.9f", l, lines[l].level, lines[l].x.size(),
                      lines[l].Closed() ? " closed" : "", k, lines[l].x[k], lines[l].y[k], lines[l].x[k + 1], lines[l].y[k + 1]);
        t += b;
    };
    seg(found[0].line, found[0].segment);
    seg(found[0].otherLine, found[0].otherSegment);
    return t;
}

// ---- slices ----

class LevelsOnPoints : public ContourFixture {
protected:
    // The signed area sum of one level in range mode `mode`; the lines stay in the store.
    double SliceArea(double level, int32_t mode, int32_t method = 0) {
        SliceCalcSettings s;
        s.rangeMode = mode;
        s.method = method;
        s.smoothness = 1;
        s.minimumArea = 0;
        s.areaDecimals = 6;
        std::vector<SliceLevelArea> rows{{level, 0, 0}};
        ClearRecordedMessages();
        EXPECT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
        // Nothing but the end message: no line was left open.
        EXPECT_EQ(RecordedMessages().size(), 1u);
        if (!RecordedMessages().empty()) {
            EXPECT_EQ(RecordedMessages().front().text, "面積計算終了");
        }
        return rows[0].area;
    }

    // What the two range modes must give for the level: water is {z <= level} (negative),
    // ground {z >= level}.
    void ExpectSliceAreas(double level, const char* what, int32_t method = 0) {
        const double wet = std::nextafter(level, INFINITY);
        const double whole = PlanArea();
        const double slack = 1e-4 + 1e-9 * whole;
        // The trace with the skirt hung as the storage space hangs it.
        if (AddTinSkirt()) {
            for (int32_t i = g_skirtFirstPoint; i <= g_pointCount; ++i) WritePoints()[i].z = g_pointZMax;
            ExpectWholeTrace(wet, "with the skirt");
        }
        RemoveTinSkirt();
        SCOPED_TRACE(testing::Message() << what << ", level " << std::setprecision(17) << level << ", method " << method);
        EXPECT_NEAR(SliceArea(level, 2, method), -WaterAt(level), method == 0 ? slack : 0.02 * whole) << "storage space";
        EXPECT_NEAR(SliceArea(level, 1, method), GroundAt(level), method == 0 ? slack : 0.02 * whole) << "ground space";
    }

    // One level of contours by `method` into the work files; the lines read back.
    std::vector<Line> Contours(double level, int32_t method) {
        g_contourMinZ = level;
        g_contourMaxZ = level;
        g_contourInterval = 1;
        g_indexContourInterval = 5;
        g_contourSmoothness = 1;
        EXPECT_EQ(CalcContours(method), ContourCalcResult::kDone);
        return ReadLines();
    }

    void ExpectUncrossedContours(double level, const char* what) {
        for (int32_t method : {0, 1, 2}) {
            const std::vector<Line> lines = Contours(level, method);
            const std::vector<Crossing> found = FindCrossings(lines);
            EXPECT_TRUE(found.empty()) << what << ", method " << method << ": line " << found[0].line << " segment "
                                       << found[0].segment << " crosses line " << found[0].otherLine << " segment "
                                       << found[0].otherSegment << " (" << found.size() << " in all)" << Around(lines, found);
        }
    }

    // Cuts the grid cells i0..i0+w, j0..j0+w out of the TIN, or marks them as holes of
    // another kind (BuildGrid numbering, n + 1 points a side).
    void CutSquare(int32_t n, int32_t i0, int32_t j0, int32_t w, int32_t kind = kHoleCutTin) {
        auto id = [n](int32_t i, int32_t j) { return i * (n + 1) + j + 1; };
        g_pickList2.Reset();
        for (int32_t j = j0; j < j0 + w; ++j) g_pickList2.Append(id(i0, j));
        for (int32_t i = i0; i < i0 + w; ++i) g_pickList2.Append(id(i, j0 + w));
        for (int32_t j = j0 + w; j > j0; --j) g_pickList2.Append(id(i0 + w, j));
        for (int32_t i = i0 + w; i > i0; --i) g_pickList2.Append(id(i, j0));
        g_pickList2.Close();
        const int32_t before = g_tinEdgeCount;
        ApplyHolePolygon(kind, g_pickList2.Count());
        if (kind == kHoleCutTin) {
            ASSERT_LT(g_tinEdgeCount, before);
        }
    }
};

// A bowl whose twelve grid points on the circle r = 10 m sit exactly on the traced level:
// the lines through them close, once, as they do a hair away.
TEST_F(LevelsOnPoints, BowlWithItsRimOnTheLevel) {
    const double traced = 100 + g_contourLevelTolerance;
    BuildGrid(20, 2.0, [&](double x, double y) {
        const double r2 = (x - 20) * (x - 20) + (y - 20) * (y - 20);
        return r2 == 100 ? traced : 99 + 0.01 * r2;
    });
    EXPECT_NEAR(PlanAreaBelow(traced), 310.22, 0.005);
    ExpectWholeTrace(traced, "bowl");
    const std::vector<Line> lines = Contours(100, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].Closed());
    ExpectUncrossedContours(100, "bowl");
    ExpectSliceAreas(traced, "bowl");
    EXPECT_NEAR(SliceArea(traced, 2), -310.22, 0.005);
    EXPECT_NEAR(SliceArea(traced, 1), 1289.78, 0.005);
}



// Points on the level, a hair below it and a metre either side: the ring round the low
// border point at (1, 0) runs out along the grid lines through the points on the level and
// back. Whichever record the walk starts from, it bounds water.
TEST_F(LevelsOnPoints, SpikedRingKeepsItsSideWhereverTheWalkStarts) {
    const double level = 52, w = level + g_contourLevelTolerance;
    const double z[7][7] = {
        {1.27, 0.724, 0.724, 0.196, 0.246, -0.078, -1e-9},  {-1.934, -1e-6, 0, -1.284, 0, 0, 0.266},
        {0.796, -1e-12, 1.32, -1.01, 1.568, 0.072, 0.072},  {0.072, 0, 0, -0.794, -1.172, -0.43, 1.432},
        {-1e-6, -1e-9, 1.024, -1.338, 0, -1.56, -1.56},     {0, 0, 0.016, -0.684, -1.126, 0.86, 0},
        {0, -1.71, -0.424, -1.332, -0.464, 0, 1.828},
    };
    BuildGrid(6, 1.0, [&](double x, double y) { return w + z[std::lround(x)][std::lround(y)]; });
    const double water = WaterAt(w), ground = GroundAt(w);
    const std::vector<TinEdge> records(&g_tinEdges[1], &g_tinEdges[1] + g_tinEdgeCount);
    const int32_t count = g_tinEdgeCount;
    for (int32_t shift = 0; shift < count; ++shift) {
        SCOPED_TRACE(testing::Message() << "records from " << shift);
        for (int32_t e = 0; e < count; ++e) WriteTinEdges()[e + 1] = records[static_cast<size_t>((e + shift) % count)];
        EXPECT_NEAR(SliceArea(w, 2), -water, 1e-5);
        if (shift % 8 == 0) {
            EXPECT_NEAR(SliceArea(w, 1), ground, 1e-5);
        }
        if (HasFailure()) return;
    }
}

// The TIN's edge records in any order, inner ones written either way round: the segments
// of the crossed triangles traced once, every chain closed or running border to border,
// lines uncrossed, and the slice areas those of the triangles; with points on the level, a
// hair beside it, twins, far coordinates.
TEST_F(LevelsOnPoints, EdgeRecordsInAnyOrderAndEitherWay) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 4 : 10);
    std::mt19937_64 rng(77);
    const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    for (int32_t c = 0; c < count; ++c) {
        InitDataModel();
        const double level = 50 + static_cast<double>(rng() % 5);
        const double w = level + g_contourLevelTolerance;
        const int32_t n = 6 + static_cast<int32_t>(rng() % 5);
        const double origin = c % 2 ? 1e6 + 0.125 : 0;
        std::vector<double> z(static_cast<size_t>((n + 1) * (n + 1)));
        for (size_t k = 0; k < z.size(); ++k) {
            const uint64_t pick = rng() % 6;
            z[k] = pick == 0   ? w
                   : pick == 1 ? w + (rng() % 2 ? 1 : -1) * hairs[rng() % 6]
                   : pick == 2 && k > 0 ? z[k - 1]
                   : w + (static_cast<double>(rng() % 2001) - 1000) / 500;
        }
        BuildGrid(n, 1.0, [&](double x, double y) {
            return z[static_cast<size_t>(std::lround(x) * (n + 1) + std::lround(y))];
        });
        for (int32_t k = 1; k <= g_pointCount; ++k) WritePoints()[k].x += origin, WritePoints()[k].y += origin;
        std::vector<TinEdge> records(&g_tinEdges[1], &g_tinEdges[1] + g_tinEdgeCount);
        for (int32_t variant = 0; variant < 3; ++variant) {
            const std::string what = testing::PrintToString(c) + " variant " + testing::PrintToString(variant);
            std::vector<TinEdge> r = records;
            if (variant != 1) std::shuffle(r.begin(), r.end(), rng);
            if (variant != 0)
                for (TinEdge& e : r)
                    if (e.apexBack != kNoApex && rng() % 2) {
                        std::swap(e.a, e.b);
                        std::swap(e.apexBack, e.apexSearch);
                    }
            std::copy(r.begin(), r.end(), &WriteTinEdges()[1]);
            ExpectWholeTrace(w, what.c_str());
            ExpectSliceAreas(w, what.c_str());
            if (variant == 2) ExpectUncrossedContours(level, what.c_str());
        }
        if (HasFailure()) break;
    }
}

// Scattered points, so that points met by three triangles and long thin triangles come up,
// with twins micrometres to millimetres apart, points on the level and a hair beside it,
// far coordinates, a hole cut or marked: the trace against the crossed triangles, the slice
// areas against the triangles' own, lines uncrossed.
TEST_F(LevelsOnPoints, ScatteredPointsWithTwinsThroughTheirPoints) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 3 : 8);
    std::mt19937_64 rng(7707);
    const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    const double twins[] = {1e-6, 1e-5, 1e-4, 1e-3};
    std::uniform_real_distribution<double> at(0.5, 39.5), height(-3, 3);
    for (int32_t c = 0; c < count; ++c) {
        InitDataModel();
        const double level = 70 + static_cast<double>(rng() % 3);
        const double w = level + g_contourLevelTolerance;
        const double origin = c % 2 ? 1e6 + 0.625 : 0;
        std::vector<std::array<double, 3>> pts = {{0, 0, w + 1}, {40, 0, w - 1}, {40, 40, w}, {0, 40, w + 2e-6}};
        const int32_t inner = 30 + static_cast<int32_t>(rng() % 40);
        for (int32_t k = 0; k < inner; ++k) {
            const uint64_t pick = rng() % 6;
            const double z = pick == 0 ? w : pick == 1 ? w + (rng() % 2 ? 1 : -1) * hairs[rng() % 6] : w + height(rng);
            const double x = at(rng), y = at(rng);
            pts.push_back({x, y, z});
            if (rng() % 4 == 0) {  // a twin, on the level or not
                const double d = twins[rng() % 4];
                pts.push_back({x + d, y + (rng() % 2 ? d : 0), rng() % 2 ? w : z});
            }
        }
        // A square of points round a hole, cut out of the TIN or marked as one. The
        // triangles cut may reach the outline or meet at a point, unless a frame of points
        // round the square keeps them together.
        const int32_t square = static_cast<int32_t>(pts.size()) + 1;
        const double sz = rng() % 2 ? w : w + height(rng);
        for (auto [x, y] : {std::pair{15.0, 15.0}, std::pair{15.0, 25.0}, std::pair{25.0, 25.0}, std::pair{25.0, 15.0}})
            pts.push_back({x, y, rng() % 2 ? sz : w + height(rng)});
        if (c % 4 == 3) {
            for (double f = 10; f < 30; f += 2.5)
                for (auto [x, y] : {std::pair{f, 10.0}, std::pair{30.0, f}, std::pair{40 - f, 30.0}, std::pair{10.0, 40 - f}})
                    pts.push_back({x, y, rng() % 3 ? w + height(rng) : w});
        }
        for (auto& p : pts) p[0] += origin, p[1] += origin;
        BuildScatter(pts, {1, 2, 3, 4});
        const int32_t hole = c % 3;  // none, cut, marked
        if (hole != 0) {
            g_pickList2.Reset();
            for (int32_t k = 0; k < 4; ++k) g_pickList2.Append(square + k);
            g_pickList2.Close();
            ApplyHolePolygon(hole == 1 ? kHoleCutTin : c % 2 ? kHoleContour : kHoleAreaVolume, 4);
        }
        const std::string what = testing::PrintToString(c) + (origin ? " far" : "") + (hole == 1 ? " cut" : hole == 2 ? " marked" : "");
        ExpectWholeTrace(w, what.c_str());
        ExpectSliceAreas(w, what.c_str());
        ExpectUncrossedContours(level, what.c_str());
        if (HasFailure()) break;
    }
}

// Each vertex of the straight lines on an edge crossed at its level, where the level meets
// it (worked out here in long double), or at the edge's end a hair from the crossing: where
// triangles thinner than the rounding meet there.
void ExpectVerticesOnCrossedEdges(const std::vector<Line>& lines) {
    for (const Line& l : lines) {
        const double w = l.level + g_contourLevelTolerance;
        for (size_t i = 0; i < l.x.size(); ++i) {
            double best = INFINITY;
            for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
                const RandomPoint& a = g_points[std::abs(g_tinEdges[e].a)];
                const RandomPoint& b = g_points[std::abs(g_tinEdges[e].b)];
                if ((a.z < w) == (b.z < w)) continue;
                const long double t = (static_cast<long double>(w) - b.z) / (static_cast<long double>(a.z) - b.z);
                const long double x = b.x + t * (static_cast<long double>(a.x) - b.x);
                const long double y = b.y + t * (static_cast<long double>(a.y) - b.y);
                best = std::min(best, static_cast<double>(std::hypot(x - l.x[i], y - l.y[i])));
                for (const RandomPoint* end : {&a, &b})
                    if (end->x == l.x[i] && end->y == l.y[i] && std::hypot(x - end->x, y - end->y) <= 1e-3) best = 0;
            }
            EXPECT_LE(best, 1e-9) << "level " << l.level << ", vertex " << i << " of the line at " << l.offset;
        }
    }
}

// Whole calculations whose levels fall on points, a hair beside them and on flat patches,
// with twins micrometres to millimetres apart, intervals that do not divide the range,
// the highest and lowest point on a level or a hair off it, the highest level at the
// highest point, and coordinates near 1e6: the levels drawn are those whose traced level
// some edge crosses, all those that cross a triangle in a line longer than the rounding
// (a peak at its traced level is met at that point alone); each level's trace holds the crossed triangles' segments; every
// straight line's vertex lies on an edge crossed at its level, where the level meets it or
// at its end a hair away; and no line of any method crosses another or itself, across the
// levels too.
TEST_F(LevelsOnPoints, CalculationsAtTheEdges) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 2 : 6);
    std::mt19937_64 rng(5102);
    const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    const double twins[] = {1e-6, 1e-5, 1e-4, 1e-3};
    const double intervals[] = {0.37, 1.0, 0.25, 2.5, 0.1};
    std::uniform_real_distribution<double> at(0.5, 29.5), unit(0, 1);
    for (int32_t c = 0; c < count; ++c) {
        InitDataModel();
        g_contourLevelTolerance = c % 3 == 2 ? 0.001 : 0.00001;
        const double interval = intervals[c % 5];
        const double minZ = 100 + 0.13 * static_cast<double>(rng() % 7);
        const int32_t levels = 4 + static_cast<int32_t>(rng() % 4);
        auto level = [&](int64_t k) { return minZ + static_cast<double>(k) * interval; };
        // A height on a level, on its traced level, a hair beside either, or between.
        auto height = [&]() {
            const double l = level(static_cast<int64_t>(rng() % static_cast<uint64_t>(levels)));
            const double hair = (rng() % 2 ? 1 : -1) * hairs[rng() % 6];
            switch (rng() % 4) {
                case 0: return l + hair;
                case 1: return l + g_contourLevelTolerance + hair;
                default: return minZ - 0.5 * interval + unit(rng) * (levels + 0.5) * interval;
            }
        };
        const double origin = c % 2 ? 1e6 + 0.375 : 0;
        std::vector<std::array<double, 3>> pts = {{0, 0, height()}, {30, 0, height()}, {30, 30, height()}, {0, 30, height()}};
        const int32_t inner = 25 + static_cast<int32_t>(rng() % 30);
        for (int32_t k = 0; k < inner; ++k) {
            const double x = at(rng), y = at(rng), z = height();
            pts.push_back({x, y, z});
            if (rng() % 4 == 0) {
                const double d = twins[rng() % 4];
                pts.push_back({x + d, y + (rng() % 2 ? d : 0), rng() % 2 ? z : height()});
            }
        }
        // A flat patch on a level or on a traced level.
        const double flat = level(static_cast<int64_t>(rng() % static_cast<uint64_t>(levels))) +
                            (rng() % 2 ? g_contourLevelTolerance : 0);
        for (double fx : {10.0, 12.0, 14.0})
            for (double fy : {10.0, 12.0, 14.0}) pts.push_back({fx + 0.01, fy, flat});
        // The highest and the lowest point on a level or a hair off it.
        const double top = level(levels - 1) + (rng() % 2 ? 1 : -1) * hairs[rng() % 6];
        const double bottom = level(0) + (rng() % 2 ? 1 : -1) * hairs[rng() % 6];
        pts.push_back({20.5, 20.5, top + (c % 3 == 0 ? g_contourLevelTolerance : 0)});
        pts.push_back({5.5, 24.5, bottom});
        for (auto& p : pts) {
            p[0] += origin, p[1] += origin;
            p[2] = std::clamp(p[2], bottom, top + g_contourLevelTolerance);
        }
        BuildScatter(pts, {1, 2, 3, 4});
        const double maxZs[] = {g_pointZMax, level(levels - 1), level(levels + 3), g_pointZMax - 1e-9};
        const std::string what = testing::PrintToString(c) + (origin ? " far" : "");
        SCOPED_TRACE(testing::Message() << what << ": interval " << interval << " from " << std::setprecision(17) << minZ
                                        << ", points " << g_pointZMin << " to " << g_pointZMax);
        g_contourMinZ = minZ;
        g_contourMaxZ = maxZs[c % 4];
        g_contourInterval = interval;
        g_indexContourInterval = 5 * interval;
        g_contourSmoothness = 1 + static_cast<double>(rng() % 4);
        for (int32_t method : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "method " << method);
            ASSERT_EQ(CalcContours(method), ContourCalcResult::kDone);
            const std::vector<Line> lines = ReadLines();
            const std::vector<Crossing> found = FindCrossings(lines);
            EXPECT_TRUE(found.empty()) << "line " << found[0].line << " segment " << found[0].segment << " crosses line "
                                       << found[0].otherLine << " segment " << found[0].otherSegment << " ("
                                       << found.size() << " in all)" << Around(lines, found);
            if (method != 0) continue;
            // The levels: k from 0 while within the highest level and the points. A level
            // some edge crosses may be drawn; one whose crossings in a triangle lie more than
            // a rounding apart must be. A peak traced at its height, or a hair above it with
            // the crossings rounding onto it, meets the level at that point alone: no line.
            std::set<double> may, must, drawn;
            for (int64_t k = 0; level(k) <= std::min(g_contourMaxZ + 1e-9 * interval, g_pointZMax); ++k) {
                const double w = level(k) + g_contourLevelTolerance;
                if (level(k) < g_pointZMin) continue;
                std::vector<Triangle> tris;
                TinTriangles(&tris, nullptr);
                for (const Triangle& t : tris) {
                    std::vector<std::array<long double, 2>> at;
                    for (int32_t s = 0; s < 3; ++s) {
                        const RandomPoint &a = g_points[t[s]], &b = g_points[t[(s + 1) % 3]];
                        if ((a.z < w) == (b.z < w)) continue;
                        const long double f = (static_cast<long double>(w) - b.z) / (static_cast<long double>(a.z) - b.z);
                        at.push_back({b.x + f * (static_cast<long double>(a.x) - b.x),
                                      b.y + f * (static_cast<long double>(a.y) - b.y)});
                    }
                    if (at.empty()) continue;
                    may.insert(level(k));
                    if (std::hypot(at[0][0] - at[1][0], at[0][1] - at[1][1]) > 1e-9) must.insert(level(k));
                }
            }
            for (const Line& l : lines) drawn.insert(l.level);
            EXPECT_TRUE(std::includes(drawn.begin(), drawn.end(), must.begin(), must.end()) &&
                        std::includes(may.begin(), may.end(), drawn.begin(), drawn.end()))
                << "drawn " << testing::PrintToString(drawn) << ", must " << testing::PrintToString(must) << ", may "
                << testing::PrintToString(may);
            for (double l : may) ExpectWholeTrace(l + g_contourLevelTolerance, what.c_str());
            ExpectVerticesOnCrossedEdges(lines);
        }
        if (HasFailure()) break;
    }
}

// The points of a survey under tests/data/, "x y z" a row, '#' starting a note; `count` of them.
std::vector<std::array<double, 3>> Survey(const std::string& name, size_t count) {
    std::vector<std::array<double, 3>> pts;
    std::ifstream in(TestData(name));
    EXPECT_TRUE(in) << "tests/data/" << name;
    std::string row;
    while (std::getline(in, row)) {
        if (row.empty() || row[0] == '#') continue;
        std::istringstream fields(row);
        std::array<double, 3> p{};
        EXPECT_TRUE(fields >> p[0] >> p[1] >> p[2]) << row;
        pts.push_back(p);
    }
    EXPECT_EQ(pts.size(), count) << name;
    return pts;
}

// The twins' survey: twins a micrometre apart near 1e6, one a hair above a level of 100.78
// + 0.37 k and one below, among points metres away.
std::vector<std::array<double, 3>> ThinTwinsSurvey() { return Survey("contour_thin_twins.xyz", 73); }

// Twins a micrometre apart near 1e6, one a hair above the level and one below: the
// triangles they make with points metres away are thinner than the rounding of a crossing
// point, and those meeting at the twin held segments of the level that crossed there.
TEST_F(LevelsOnPoints, ThinTrianglesOfTwinsMeetingAtAPoint) {
    const std::vector<std::array<double, 3>> pts = ThinTwinsSurvey();
    ASSERT_EQ(pts.size(), 73u);
    BuildScatter(pts, {1, 2, 3, 4});
    g_contourMinZ = 100.78;
    g_contourMaxZ = g_pointZMax;
    g_contourInterval = 0.37;
    g_indexContourInterval = 5 * 0.37;
    g_contourSmoothness = 2;
    for (int32_t method : {0, 1, 2}) {
        ASSERT_EQ(CalcContours(method), ContourCalcResult::kDone);
        const std::vector<Line> lines = ReadLines();
        const std::vector<Crossing> found = FindCrossings(lines);
        EXPECT_TRUE(found.empty()) << "method " << method << ": line " << found[0].line << " segment " << found[0].segment
                                   << " crosses line " << found[0].otherLine << " segment " << found[0].otherSegment
                                   << Around(lines, found);
    }
}

// The slice lines of the same levels, straight and smoothed, in both range modes: their
// triangles are as thin, and no line may cross another, of its level or another, or itself;
// the closed ones stay closed.
TEST_F(LevelsOnPoints, SliceLinesOfThinTrianglesOfTwins) {
    const std::vector<std::array<double, 3>> pts = ThinTwinsSurvey();
    ASSERT_EQ(pts.size(), 73u);
    BuildScatter(pts, {1, 2, 3, 4});
    for (int32_t mode : {2, 1}) {
        for (int32_t method : {0, 1, 2}) {
            SliceCalcSettings s;
            s.rangeMode = mode;
            s.method = method;
            s.smoothness = 2;
            s.minimumArea = 0;
            std::vector<SliceLevelArea> rows;
            for (double level = 100.78; level <= g_pointZMax; level += 0.37) rows.push_back({level, 0, 0});
            ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
            std::vector<Line> lines;
            ForEachSliceLine([&](int32_t, SliceLine& l) {
                Line line{0, l.elevation, {}, {}, 0};
                const SliceVertex* v = SliceLineVertices(&l);
                for (int32_t k = 0; k < l.count; ++k) {
                    line.x.push_back(v[k].x);
                    line.y.push_back(v[k].y);
                }
                if (l.kind != 2 && !line.x.empty()) {
                    EXPECT_TRUE(line.Closed()) << "mode " << mode << ", method " << method << ", level " << l.elevation;
                }
                if (!line.x.empty()) lines.push_back(line);
            });
            ASSERT_FALSE(lines.empty());
            const std::vector<Crossing> found = FindCrossings(lines);
            EXPECT_TRUE(found.empty()) << "mode " << mode << ", method " << method << ": line " << found[0].line
                                       << " (level " << lines[found[0].line].level << ") segment " << found[0].segment
                                       << " crosses line " << found[0].otherLine << " (level "
                                       << lines[found[0].otherLine].level << ") segment " << found[0].otherSegment
                                       << Around(lines, found);
        }
    }
}

// A hole cut out of the TIN is no area: the skirt along its border closes a line round it
// that takes it out of the line round it, in both range modes.
TEST_F(LevelsOnPoints, CutHoleCountsOnce) {
    struct Case {
        const char* what;
        int32_t i0;  // the hole's first grid row
        int32_t mode;
        double want;  // the plane below 101.5 is x < 15: 600 m2 of the 1600
    };
    const Case cases[] = {
        {"in the water", 2, 2, -(600 - 64)},
        {"in the ground", 12, 1, 1000 - 64},
        {"in the ground, storage space", 12, 2, -600},
        {"in the water, ground space", 2, 1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        BuildGrid(20, 2.0, [](double x, double) { return 100 + 0.1 * x; });
        CutSquare(20, c.i0, 8, 4);
        EXPECT_NEAR(PlanArea(), 1600 - 64, 1e-9);
        EXPECT_NEAR(SliceArea(101.5, c.mode), c.want, 0.005);
    }
}
// Two holes cut out of the TIN meeting at a point, the border passing it twice: the skirt
// hangs from each pass, and the lines round the holes close, at levels through the point
// and past it, with points on the level.
TEST_F(LevelsOnPoints, HolesMeetingAtAPointCountOnce) {
    for (double level : {101.5, 101.8, 102.0, 102.4, 103.0}) {
        SCOPED_TRACE(level);
        InitDataModel();
        // The point where the holes meet lies on the level 101.5.
        BuildGrid(10, 2.0, [](double x, double y) { return x == 8 && y == 8 ? 101.5 : 100 + 0.1 * x + 0.15 * y; });
        CutSquare(10, 2, 2, 2);
        CutSquare(10, 4, 4, 2);
        EXPECT_NEAR(PlanArea(), 400 - 2 * 16, 1e-9);
        ExpectSliceAreas(level, "holes meeting at a point");
    }
}

// Random terrains on a grid whose points sit on the traced level in every way: a flat
// patch, points on the border, single points and a saddle, points a hair off, with and
// without a hole cut out, at tolerances from the default to a metre.
TEST_F(LevelsOnPoints, RandomTerrainsThroughTheirPoints) {
    const int32_t count = testsupport::RandomCaseCount(40);
    std::mt19937_64 rng(66);
    const double tolerances[] = {0.00001, 0.001, 0.25, 1.0, -0.00001};
    const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    int32_t checked = 0;
    for (int32_t c = 0; c < count; ++c) {
        InitDataModel();
        g_contourLevelTolerance = tolerances[c % 5];
        const double level = 100 + static_cast<double>(rng() % 7);
        const double w = level + g_contourLevelTolerance;
        const int32_t n = 8 + static_cast<int32_t>(rng() % 5);
        const double step = c % 3 == 0 ? 2.5 : 1.0;
        const double origin = c % 4 == 3 ? 1e6 + 0.375 : 0;
        const int32_t fi = static_cast<int32_t>(rng() % (n - 2)), fj = static_cast<int32_t>(rng() % (n - 2));
        const bool flat = c % 2 == 0, border = c % 3 != 1, saddle = c % 5 == 2;
        // A hole cut out, with the ground round it on one side of the level: the line along
        // its border has only the skirt to go by.
        const bool cut = c % 4 == 1;
        const int32_t ci = 2 + static_cast<int32_t>(rng() % (n - 5)), cj = 2 + static_cast<int32_t>(rng() % (n - 5));
        const double aroundHole = c % 8 == 1 ? -1 : 1;
        std::uniform_real_distribution<double> away(0.2, 2.5);
        std::vector<double> z(static_cast<size_t>((n + 1) * (n + 1)));
        for (int32_t i = 0; i <= n; ++i)
            for (int32_t j = 0; j <= n; ++j) {
                double v;
                const uint64_t pick = rng() % 10;
                if (saddle)
                    v = w + 0.2 * (i - n / 2) * (j - n / 2);  // on the level along two grid lines
                else if (pick < 3)
                    v = w;
                else if (pick < 5)
                    v = (rng() % 2 ? 1 : -1) * hairs[rng() % 6] + w;
                else
                    v = w + (rng() % 2 ? away(rng) : -away(rng));
                if (flat && i >= fi && i <= fi + 2 && j >= fj && j <= fj + 2) v = w;
                if (border && (i == 0 || j == n) && rng() % 2) v = w;
                if (cut && i >= ci - 1 && i <= ci + 3 && j >= cj - 1 && j <= cj + 3) v = w + aroundHole * away(rng);
                z[static_cast<size_t>(i * (n + 1) + j)] = v;
            }
        // Both sides of the level somewhere.
        z[1] = w - 1;
        z[static_cast<size_t>(n * (n + 1) - 2)] = w + 1;
        BuildGrid(n, step, [&](double x, double y) {
            const int32_t i = static_cast<int32_t>(std::lround(x / step)), j = static_cast<int32_t>(std::lround(y / step));
            return z[static_cast<size_t>(i * (n + 1) + j)];
        });
        if (origin != 0) {
            for (int32_t k = 1; k <= g_pointCount; ++k) WritePoints()[k].x += origin, WritePoints()[k].y += origin;
        }
        if (cut) CutSquare(n, ci, cj, 2);
        // Triangles marked as holes for the contours (the slices go over them).
        const bool marked = c % 5 == 3;
        if (marked) CutSquare(n, ci, cj, 2, c % 10 == 3 ? kHoleContour : kHoleAreaVolume);
        const std::string what = testing::PrintToString(c) + (flat ? " flat" : "") + (border ? " border" : "") +
                                 (saddle ? " saddle" : "") + (cut ? " cut" : "") + (marked ? " marked" : "") + (origin ? " far" : "");
        ExpectWholeTrace(w, what.c_str());
        ExpectSliceAreas(w, what.c_str());
        ExpectUncrossedContours(level, what.c_str());
        // Smoothed slice lines: every line still closed (no message but the end one).
        for (int32_t method : {1, 2}) SliceArea(w, 1 + c % 2, method);
        ++checked;
        if (HasFatalFailure()) break;
    }
    EXPECT_EQ(checked, count);
}
// The survey's heights are whole metres and a lake lies flat at 305 m: every level is traced
// through points, whatever the contours' tolerance.
TEST_F(LevelsOnPoints, JacksboroAtAToleranceOfOneMetre) {
    if (testsupport::UnderSanitizers())
        GTEST_SKIP() << "some seconds in the normal tree, minutes under the sanitizers";
    ASSERT_TRUE(LoadJacksboroTin()) << "data/jacksboro not found";
    g_contourLevelTolerance = 1;
    std::vector<Triangle> tris;
    TinTriangles(&tris, nullptr);
    const double whole = PlanAreaBelow(INFINITY, tris);
    for (int32_t mode : {2, 1}) {
        std::vector<SliceLevelArea> rows;
        for (double level = 305; level <= g_pointZMax; level += 10) rows.push_back({level, 0, 0});
        rows.push_back({std::floor(g_pointZMax), 0, 0});  // the top points on the level
        SliceCalcSettings s;
        s.rangeMode = mode;
        s.areaDecimals = 3;
        ClearRecordedMessages();
        ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
        EXPECT_EQ(RecordedMessages().size(), 1u);  // the end message alone: every line closed
        for (const SliceLevelArea& r : rows) {
            const double want = mode == 2 ? -PlanAreaBelow(std::nextafter(r.elevation, INFINITY), tris)
                                          : whole - PlanAreaBelow(r.elevation, tris);
            EXPECT_NEAR(r.area, want, 0.5 + 1e-9 * whole) << "mode " << mode << ", level " << r.elevation;
        }
    }
}


// Smoothed lines on the scattered survey, at levels that fall anywhere: no line crosses
// another or itself, whatever the method.
TEST_F(LevelsOnPoints, JacksboroScatterLinesCrossNeitherOthersNorThemselves) {
    if (testsupport::UnderSanitizers())
        GTEST_SKIP() << "some seconds in the normal tree, minutes under the sanitizers";
    ASSERT_TRUE(LoadJacksboroScatterTin()) << "data/jacksboro not found";
    g_contourMinZ = 396.1020;
    g_contourMaxZ = g_pointZMax;
    g_contourInterval = 23.2583;
    g_indexContourInterval = 5 * g_contourInterval;
    g_contourSmoothness = 13;
    for (int32_t method : {0, 1, 2}) {
        ASSERT_EQ(CalcContours(method), ContourCalcResult::kDone);
        const std::vector<Line> lines = ReadLines();
        ASSERT_FALSE(lines.empty());
        const std::vector<Crossing> found = FindCrossings(lines);
        EXPECT_TRUE(found.empty()) << "method " << method << ": line " << found[0].line << " segment "
                                   << found[0].segment << " crosses line " << found[0].otherLine << " segment "
                                   << found[0].otherSegment << " (" << found.size() << " in all)";
    }
}

}  // namespace

// A level traced a hair above one point and through another, round a low point metres
// away: segments that cross by the rounding near the point a hair below lie in triangles
// sharing a line, so they share that point and the low point too. Settling them moves
// their points onto the one they lie next to; every vertex stays on an edge crossed at the
// level, and no line crosses another or itself.
TEST_F(LevelsOnPoints, CrossingsSettleOntoThePointTheyLieNextTo) {
    const std::vector<std::array<double, 3>> pts = Survey("contour_settle_shared_line.xyz", 80);
    ASSERT_EQ(pts.size(), 80u);
    BuildScatter(pts, {1, 2, 3, 4});
    g_contourLevelTolerance = 0.00001;
    g_contourMinZ = 100.13;
    g_contourMaxZ = g_pointZMax;
    g_contourInterval = 0.1;
    g_indexContourInterval = 0.5;
    g_contourSmoothness = 2;
    for (int32_t method : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        ASSERT_EQ(CalcContours(method), ContourCalcResult::kDone);
        const std::vector<Line> lines = ReadLines();
        ASSERT_FALSE(lines.empty());
        const std::vector<Crossing> found = FindCrossings(lines);
        EXPECT_TRUE(found.empty()) << "line " << found[0].line << " segment " << found[0].segment << " crosses line "
                                   << found[0].otherLine << " segment " << found[0].otherSegment << Around(lines, found);
        if (method == 0) ExpectVerticesOnCrossedEdges(lines);
    }
}

// A platform's flat top and a pond's flat bottom on the level and a hair beside it, near 0
// and near 1e6: ground space holds the ground at or above the level, so a top on it counts
// whole; storage space the ground at or below it, so a bottom on it is water. Ground a hair
// above the level is never counted below it.
TEST_F(LevelsOnPoints, FlatsOnTheLevelAndAHairBesideIt) {
    const double hairs[] = {0, 1e-15, -1e-15, 1e-9, -1e-9, 1e-6, -1e-6, 5e-6, -5e-6, 1e-5, -1e-5, 1e-3, -1e-3};
    int32_t k = 0;
    for (const bool pond : {false, true})
        for (const double hair : hairs) {
            InitDataModel();
            const double level = 100, flat = level + hair, origin = k++ % 2 ? 1e6 + 0.375 : 0;
            // A 10 m square flat in a 20 m grid, the ground falling (or rising) a metre per
            // metre from it.
            BuildGrid(20, 1.0, [&](double x, double y) {
                const double d = std::max(std::fabs(x - 10), std::fabs(y - 10)) - 5;
                return d <= 0 ? flat : pond ? flat + d : flat - d;
            });
            for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].x += origin, WritePoints()[i].y += origin;
            ExpectSliceAreas(level, (std::string(pond ? "pond" : "platform") + " " + testing::PrintToString(hair)).c_str());
            // The flat and the band round it down (up) to the level, in closed form; a hair
            // below the level's last digit puts the flat on it.
            const double h = flat - level;
            const double flatArea = h == 0 || (pond ? h < 0 : h > 0) ? 100 : 0;
            if (pond) {
                EXPECT_NEAR(SliceArea(level, 2), -flatArea - (h < 0 ? 4 * 10 * -h + 4 * h * h : 0), 1e-4) << hair;
            } else {
                EXPECT_NEAR(SliceArea(level, 1), flatArea + (h > 0 ? 4 * 10 * h + 4 * h * h : 0), 1e-4) << hair;
            }
            if (HasFailure()) return;
        }
}

// Surveys inside outlines with notches cut into their sides, a hole cut out of the TIN or
// marked as one, points jittered or on a grid, heights on a few steps (flat triangles) or a
// crater (a ring of ground round a pit): rows on the points' heights, a hair beside them,
// below the lowest and above the highest point, repeated and twinned, in no order. Every
// row's area against the triangles' own, the volumes against an average-end-area sum of
// those areas in table order.
TEST_F(LevelsOnPoints, NotchedOutlinesWithRowsOnAndBesideThePoints) {
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 6 : 30);
    std::mt19937_64 rng(30117);
    std::uniform_real_distribution<double> unit(0, 1);
    int32_t bad = 0;
    for (int32_t c = 0; c < count && bad < 5; ++c) {
        InitDataModel();
        g_contourLevelTolerance = rng() % 2 ? 0.00001 : -0.00001;
        const int32_t n = 8 + static_cast<int32_t>(rng() % 5);
        const double step = rng() % 2 ? 5.0 : 2.5;
        const double origin = c % 2 ? 1e6 + 0.375 : 0;
        const bool jitter = rng() % 3 == 0;
        const int32_t shape = static_cast<int32_t>(rng() % 3);  // steps, crater, tilted plane
        const double base = 50 + static_cast<double>(rng() % 40) / 4;
        auto id = [n](int32_t i, int32_t j) { return i * (n + 1) + j + 1; };
        // Notches: a side, where along it, how wide and how deep (in cells); they keep apart.
        struct Notch {
            int32_t side, at, width, depth;
        };
        std::vector<Notch> notches;
        auto box = [n](const Notch& k) {
            // i0, j0, i1, j1 of the cells cut
            switch (k.side) {
                case 0: return std::array<int32_t, 4>{k.at, 0, k.at + k.width, k.depth};
                case 1: return std::array<int32_t, 4>{n - k.depth, k.at, n, k.at + k.width};
                case 2: return std::array<int32_t, 4>{k.at, n - k.depth, k.at + k.width, n};
                default: return std::array<int32_t, 4>{0, k.at, k.depth, k.at + k.width};
            }
        };
        for (int32_t tries = 0, want = 1 + static_cast<int32_t>(rng() % 3); tries < 40 && static_cast<int32_t>(notches.size()) < want; ++tries) {
            Notch k{static_cast<int32_t>(rng() % 4), 0, 1 + static_cast<int32_t>(rng() % 2), 1 + static_cast<int32_t>(rng() % (n / 2 - 1))};
            k.at = 1 + static_cast<int32_t>(rng() % static_cast<uint64_t>(n - 1 - k.width));
            const auto b = box(k);
            bool apart = true;
            for (const Notch& o : notches) {
                const auto q = box(o);
                if (o.side == k.side || !(b[2] + 1 < q[0] || q[2] + 1 < b[0] || b[3] + 1 < q[1] || q[3] + 1 < b[1])) apart = false;
            }
            if (apart) notches.push_back(k);
        }
        auto cut = [&](int32_t i, int32_t j) {  // the cell (i, j) lies in a notch
            for (const Notch& k : notches) {
                const auto b = box(k);
                if (i >= b[0] && i < b[2] && j >= b[1] && j < b[3]) return true;
            }
            return false;
        };
        // The outline: the border of the cells kept, walked round from the corner (0, 0).
        std::vector<int32_t> outline;
        {
            auto kept = [&](int32_t i, int32_t j) { return i >= 0 && j >= 0 && i < n && j < n && !cut(i, j); };
            int32_t i = 0, j = 0, di = 0, dj = 1;  // up the left side, the kept cells on the right
            do {
                outline.push_back(id(i, j));
                // Step along the border: the cell on the right of the way kept, on the left gone.
                auto right = [&](int32_t a, int32_t b) {  // cell right of the unit step from (i, j) by (a, b)
                    if (a == 1) return kept(i, j - 1);
                    if (a == -1) return kept(i - 1, j);
                    if (b == 1) return kept(i, j);
                    return kept(i - 1, j - 1);
                };
                auto left = [&](int32_t a, int32_t b) {
                    if (a == 1) return kept(i, j);
                    if (a == -1) return kept(i - 1, j - 1);
                    if (b == 1) return kept(i - 1, j);
                    return kept(i, j - 1);
                };
                // Prefer turning right, then straight, then left (the kept cells on the right).
                const int32_t ways[3][2] = {{dj, -di}, {di, dj}, {-dj, di}};
                for (const auto& w : ways)
                    if (right(w[0], w[1]) && !left(w[0], w[1])) {
                        di = w[0], dj = w[1];
                        break;
                    }
                i += di, j += dj;
            } while ((i != 0 || j != 0) && outline.size() < 4u * static_cast<size_t>(n * n));
        }
        std::vector<std::array<double, 3>> pts;
        const double steps[] = {0, 0.5, 1, 1.5, 2.5};
        for (int32_t i = 0; i <= n; ++i)
            for (int32_t j = 0; j <= n; ++j) {
                const bool edge = i == 0 || j == 0 || i == n || j == n;
                double x = i * step, y = j * step;
                if (jitter && !edge) x += (unit(rng) - 0.5) * step * 0.6, y += (unit(rng) - 0.5) * step * 0.6;
                const double r = std::hypot(x - n * step / 2, y - n * step / 2) / step;
                double z = shape == 0   ? base + steps[rng() % 5]
                           : shape == 1 ? base + std::round(4 * std::fabs(r - n / 4.0)) / 4
                                        : base + 0.25 * i - 0.125 * j;
                if (rng() % 8 == 0) z += (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
                pts.push_back({x + origin, y + origin, z});
            }
        BuildScatter(pts, outline);
        const int32_t hole = static_cast<int32_t>(rng() % 3);  // none, cut out, marked (the slices go over it)
        if (hole != 0) {
            const int32_t hi = 2 + static_cast<int32_t>(rng() % static_cast<uint64_t>(n - 5));
            const int32_t hj = 2 + static_cast<int32_t>(rng() % static_cast<uint64_t>(n - 5));
            bool clear = true;
            for (int32_t i = hi - 1; i <= hi + 2; ++i)
                for (int32_t j = hj - 1; j <= hj + 2; ++j) clear = clear && !cut(i, j);
            if (clear && !jitter) CutSquare(n, hi, hj, 2, hole == 1 ? kHoleCutTin : kHoleAreaVolume);
        }
        std::vector<Triangle> tris;
        TinTriangles(&tris, nullptr);
        const double whole = PlanAreaBelow(INFINITY, tris);
        std::vector<double> heights;
        for (const Triangle& t : tris)
            for (int32_t p : t) heights.push_back(g_points[p].z);
        std::vector<double> levels;
        for (size_t rowsWanted = 3 + rng() % 6; levels.size() < rowsWanted;) {
            const double kind = unit(rng), sign = rng() % 2 ? 1 : -1;
            const double h = heights[rng() % heights.size()];
            if (levels.empty() || kind < 0.3) levels.push_back(h);
            else if (kind < 0.55) levels.push_back(h + sign * testsupport::LogUniformHair(unit(rng)));
            else if (kind < 0.65) levels.push_back(sign > 0 ? g_pointZMax + unit(rng) * 3 : g_pointZMin - unit(rng) * 3);
            else if (kind < 0.8) levels.push_back(levels[rng() % levels.size()]);
            else levels.push_back(levels[rng() % levels.size()] + sign * std::exp(std::log(1e-6) + unit(rng) * std::log(1e3)));
        }
        // Closed parts only: known where the border (the outline's and a cut hole's) lies
        // wholly on one side of the traced level, so that every line closes inside the TIN.
        const int32_t mode = static_cast<int32_t>(rng() % 3);
        double borderLow = INFINITY, borderHigh = -INFINITY;
        {
            std::map<EdgeKey, int> sides;
            for (const Triangle& t : tris)
                for (int k = 0; k < 3; ++k) ++sides[Key(t[k], t[(k + 1) % 3])];
            for (const auto& [e, times] : sides)
                if (times == 1)
                    for (int32_t p : {e.first, e.second}) {
                        borderLow = std::min(borderLow, g_points[p].z);
                        borderHigh = std::max(borderHigh, g_points[p].z);
                    }
        }
        std::vector<SliceLevelArea> rows;
        ClearSliceLevels();
        for (double l : levels) {
            rows.push_back({l, 0, 0});
            ASSERT_TRUE(AppendSliceLevel(l, 0));
        }
        SliceCalcSettings s;
        s.rangeMode = mode;
        s.minimumArea = 0;
        s.areaDecimals = 6;
        ClearRecordedMessages();
        std::ostringstream what;
        what << std::setprecision(17) << "case " << c << " n " << n << " step " << step << " origin " << origin << " shape " << shape
             << (jitter ? " jittered" : "") << " hole " << hole << " notches " << notches.size() << " mode " << mode << " tolerance "
             << g_contourLevelTolerance << " rows";
        for (double l : levels) what << " " << l;
        SCOPED_TRACE(what.str());
        ASSERT_EQ(CalcSliceContours(rows, s), SliceCalcResult::kDone);
        EXPECT_EQ(RecordedMessages().size(), 1u) << (RecordedMessages().empty() ? "" : RecordedMessages().front().text);
        const double slack = 1e-4 + 1e-9 * whole;
        std::vector<double> want;
        bool known = true;
        for (size_t i = 0; i < levels.size(); ++i) {
            const double wet = PlanAreaBelow(std::nextafter(levels[i], INFINITY), tris);
            if (mode == 1)
                want.push_back(whole - PlanAreaBelow(levels[i], tris));
            else if (mode == 2 || borderLow > levels[i])
                want.push_back(-wet);
            else if (borderHigh <= levels[i])
                want.push_back(whole - wet);
            else
                want.push_back(NAN), known = false;
            if (!std::isnan(want[i])) {
                EXPECT_NEAR(rows[i].area, want[i], slack) << "row " << i + 1;
            }
            g_sliceLevels[static_cast<int32_t>(i) + 1].area = rows[i].area;
        }
        if (g_sliceLineCount > 0 && known) {
            g_sliceAreaDecimals = g_sliceAverageDecimals = g_sliceVolumeDecimals = 6;
            g_sliceStartRow = 1;
            g_sliceEndRow = g_sliceLevelCount;
            ASSERT_EQ(CalcSliceQuantities(), 0);
            double cumulative = 0;
            for (size_t i = 1; i < levels.size(); ++i) {
                const double layer = (want[i - 1] + want[i]) / 2 * std::fabs(levels[i] - levels[i - 1]);
                cumulative += layer;
                const SliceLevel& r = g_sliceLevels[static_cast<int32_t>(i) + 1];
                EXPECT_NEAR(r.volume, layer, slack * (1 + std::fabs(levels[i] - levels[i - 1]))) << "row " << i + 1;
            }
            EXPECT_NEAR(g_sliceTotal, cumulative, slack * levels.size() * (2 + g_pointZMax - g_pointZMin));
        }
        if (HasFailure()) ++bad;
    }
}
