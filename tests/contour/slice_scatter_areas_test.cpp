// Slice lines on scattered TINs against the TIN's own triangles cut at the level in long
// double: each row's area, and one stored ring for each ring that bounds the level's space.
#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "contour/slice_lines.h"
#include "contour_test_support.h"
#include "flat_ground_support.h"
#include "model/holes.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"

namespace {
using namespace contourtest;

using LD = long double;

// The plan area of triangle a b c where its plane lies at or below w (with `below` false: at
// or above it), clipped in long double.
LD ClippedArea(const RandomPoint& a, const RandomPoint& b, const RandomPoint& c, LD w, bool below) {
    struct V {
        LD x, y, z;
    };
    const V in[3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
    auto keep = [&](const V& v) { return below ? v.z <= w : v.z >= w; };
    std::vector<V> out;
    for (int i = 0; i < 3; ++i) {
        const V& p = in[i];
        const V& q = in[(i + 1) % 3];
        if (keep(p)) out.push_back(p);
        const LD fp = p.z - w, fq = q.z - w;
        if ((fp < 0 && fq > 0) || (fp > 0 && fq < 0)) {
            const LD t = fp / (fp - fq);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), w});
        }
    }
    LD twice = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const V& p = out[i];
        const V& q = out[(i + 1) % out.size()];
        twice += (p.x - out[0].x) * (q.y - out[0].y) - (q.x - out[0].x) * (p.y - out[0].y);
    }
    return std::fabs(twice) / 2;
}

// Every triangle of the TIN once, by its corners.
std::vector<std::array<int32_t, 3>> Triangles() {
    std::set<std::array<int32_t, 3>> seen;
    for (const auto& t : GroundTriangles(false)) {
        std::array<int32_t, 3> s = {std::abs(t[0]), std::abs(t[1]), std::abs(t[2])};
        std::sort(s.begin(), s.end());
        seen.insert(s);
    }
    return {seen.begin(), seen.end()};
}


// The rings that bound a region of the TIN cut at level w: water (z <= w) or ground
// (z >= w), with the triangles lying flat on w or without them. The clipped triangles'
// corners are named (a TIN point, or the crossing on an edge), so that neighbours share
// them; sides used once bound the region. Their areas, or nothing when the bound pinches
// (a corner met by more than two bounding sides: how many rings it makes is a choice).
bool RegionRings(const std::vector<std::array<int32_t, 3>>& tris, LD w, bool water, bool flats,
                 std::vector<LD>* areas) {
    using Name = std::pair<int32_t, int32_t>;  // (p, 0) a point, (p, q) p < q the crossing on p-q
    auto inside = [&](const RandomPoint& p) { return water ? p.z <= w : p.z >= w; };
    std::map<std::pair<Name, Name>, int> uses;
    std::map<Name, std::array<LD, 2>> where;
    for (const auto& t : tris) {
        const bool flat = g_points[t[0]].z == w && g_points[t[1]].z == w && g_points[t[2]].z == w;
        if (flat && !flats) continue;
        std::vector<Name> poly;
        for (int i = 0; i < 3; ++i) {
            const int32_t p = t[i], q = t[(i + 1) % 3];
            const RandomPoint &a = g_points[p], &b = g_points[q];
            if (inside(a)) {
                poly.push_back({p, 0});
                where[{p, 0}] = {a.x, a.y};
            }
            if ((a.z < w && b.z > w) || (a.z > w && b.z < w)) {
                const int32_t lo = std::min(p, q), hi = std::max(p, q);
                const RandomPoint &l = g_points[lo], &h = g_points[hi];
                const LD f = (w - l.z) / ((LD)h.z - l.z);
                poly.push_back({lo, hi});
                where[{lo, hi}] = {l.x + f * ((LD)h.x - l.x), l.y + f * ((LD)h.y - l.y)};
            }
        }
        if (poly.size() < 3) continue;
        for (size_t i = 0; i < poly.size(); ++i) ++uses[std::minmax(poly[i], poly[(i + 1) % poly.size()])];
    }
    // A TIN line on the level with the region on neither side joins its parts, or not, by a
    // width of nothing; without the level's own points, one with the region on both sides
    // cuts it so: how many rings they make is a choice too.
    for (const auto& t : tris)
        for (int i = 0; i < 3; ++i) {
            const int32_t p = t[i], q = t[(i + 1) % 3];
            if (g_points[p].z != w || g_points[q].z != w) continue;
            const auto used = uses.find(std::minmax(Name{p, 0}, Name{q, 0}));
            if (used == uses.end() || (!flats && used->second == 2)) return false;
        }
    std::map<Name, std::vector<Name>> next;
    for (const auto& [side, n] : uses)
        if (n == 1) {
            next[side.first].push_back(side.second);
            next[side.second].push_back(side.first);
        }
    for (const auto& [v, around] : next)
        if (around.size() != 2) return false;
    std::set<Name> seen;
    for (const auto& [start, around] : next) {
        if (seen.count(start)) continue;
        LD twice = 0;
        Name prev = start, at = start;
        const auto& o = where[start];
        do {
            seen.insert(at);
            const auto& n = next[at];
            const Name to = n[0] != prev || (n[0] == n[1]) ? n[0] : n[1];
            const auto &p = where[at], &q = where[to];
            twice += (p[0] - o[0]) * (q[1] - o[1]) - (q[0] - o[0]) * (p[1] - o[1]);
            prev = at;
            at = to;
        } while (at != start);
        areas->push_back(std::fabs(twice) / 2);
    }
    return true;
}

class SliceScatter : public ContourFixture {};

// Jittered grids (with a block of hole vertices, or a hole cut out of the TIN) and scattered
// points inside star-shaped outlines with twins a hair apart; few heights or many, a rim
// above or below the rest; near 0 and near 1e6. Rows on a point's height, a hair beside one,
// at the lowest and highest point, repeated, anywhere; every range mode. Each row's area is
// the part of the TIN at or below the level (storage space, negative) or at or above it
// (ground space); closed parts only are judged where the border lies wholly on one side.
TEST_F(SliceScatter, AreasMatchClippedTriangles) {
    std::mt19937_64 rng(5023);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(60);
    int bad = 0;
    int checked[3] = {0, 0, 0};
    int ringsChecked = 0;
    for (int32_t n = 0; n < count && bad < 12; ++n) {
        InitDataModel();
        g_contourLevelTolerance = rng() % 2 ? 0.00001 : -0.00001;
        const int32_t cells = 3 + static_cast<int32_t>(rng() % 5);
        const double step = rng() % 4 == 0 ? 0.01 : 1 + std::round(unit(rng) * 16) / 4;
        const double origin = n % 2 ? 1e6 + 0.375 : 0;
        const int32_t heights = 2 + static_cast<int32_t>(rng() % 4);
        const bool continuous = rng() % 3 == 0;
        const double jitter = rng() % 3 == 0 ? 0 : 0.35;
        const bool star = n % 3 == 2;
        const auto draw = [&] {
            return continuous ? 100 + std::round(unit(rng) * 800) / 256 : 100 + 0.5 * static_cast<double>(rng() % heights);
        };
        std::vector<std::array<double, 3>> pts;
        std::vector<int32_t> outline;
        auto id = [cells](int32_t i, int32_t j) { return i * (cells + 1) + j + 1; };
        if (!star) {
            // Jittered grid; border points stay on the square's sides.
            for (int32_t i = 0; i <= cells; ++i)
                for (int32_t j = 0; j <= cells; ++j) {
                    double x = i, y = j;
                    if (i > 0 && i < cells) x += (unit(rng) - 0.5) * jitter;
                    if (j > 0 && j < cells) y += (unit(rng) - 0.5) * jitter;
                    pts.push_back({x * step, y * step, draw()});
                }
            for (int32_t j = 0; j < cells; ++j) outline.push_back(id(0, j));
            for (int32_t i = 0; i < cells; ++i) outline.push_back(id(i, cells));
            for (int32_t j = cells; j > 0; --j) outline.push_back(id(cells, j));
            for (int32_t i = cells; i > 0; --i) outline.push_back(id(i, 0));
        } else {
            // A star-shaped outline (reflex corners) round scattered points on a 1/8 grid, some
            // with a twin a hair to a millimetre away.
            const int32_t corners = 5 + static_cast<int32_t>(rng() % 8);
            for (int32_t k = 0; k < corners; ++k) {
                const double t = 2 * M_PI * k / corners, r = cells * (0.5 + 0.5 * unit(rng));
                pts.push_back({std::round(8 * r * std::cos(t)) / 8 * step, std::round(8 * r * std::sin(t)) / 8 * step, draw()});
                outline.push_back(k + 1);
            }
            const int32_t inner = 4 + static_cast<int32_t>(rng() % 20);
            for (int32_t k = 0; k < inner; ++k) {
                const double t = 2 * M_PI * unit(rng), r = cells * 0.45 * unit(rng);
                pts.push_back({std::round(8 * r * std::cos(t)) / 8 * step, std::round(8 * r * std::sin(t)) / 8 * step, draw()});
                if (rng() % 6 == 0) {
                    auto twin = pts.back();
                    twin[0] += testsupport::LogUniformHair(unit(rng)) * 1e3 * (rng() % 2 ? 1 : -1) * 1e-3;
                    twin[2] = draw();
                    // Twins at one place are one point to the TIN's builder only after the
                    // duplicate check, which is not ours to run here.
                    if (twin[0] + origin != pts.back()[0] + origin) pts.push_back(twin);
                }
            }
        }
        // A rim above or below all the rest: a basin or a hill whose rings stay inside.
        const int rim = static_cast<int>(rng() % 3);
        if (rim != 0)
            for (int32_t k : outline) pts[static_cast<size_t>(k - 1)][2] = rim == 1 ? 104.25 : 99.5;
        BuildScatter(pts, outline);
        const int holeKind = star ? 0 : static_cast<int>(rng() % 3);
        const int32_t i0 = static_cast<int32_t>(rng() % cells), j0 = static_cast<int32_t>(rng() % cells);
        const int32_t i1 = std::min(cells, i0 + 1 + static_cast<int32_t>(rng() % 2));
        const int32_t j1 = std::min(cells, j0 + 1 + static_cast<int32_t>(rng() % 2));
        if (holeKind == 1) {
            MarkHoleVertices([&](const RandomPoint& q) {
                const int32_t k = static_cast<int32_t>(&q - &g_points[0]);
                const int32_t i = (k - 1) / (cells + 1), j = (k - 1) % (cells + 1);
                return i >= i0 && i <= i1 && j >= j0 && j <= j1;
            });
        }
        if (holeKind == 2) ApplyHolePolygon(kHoleCutTin, PickRingRoundBlock(cells, i0, j0, i1, j1));
        ShiftPoints(origin);
        const auto tris = Triangles();
        std::vector<double> zs;
        for (int32_t p = 1; p <= g_pointCount; ++p) zs.push_back(g_points[p].z);
        std::vector<double> levels;
        const size_t rowCount = 1 + rng() % 5;
        while (levels.size() < rowCount) {
            const double kind = unit(rng);
            double l;
            if (kind < 0.35)
                l = zs[rng() % zs.size()];
            else if (kind < 0.7)
                l = zs[rng() % zs.size()] + testsupport::DrawHairOffset(rng);
            else if (kind < 0.8)
                l = rng() % 2 ? g_pointZMin : g_pointZMax;
            else if (kind < 0.9 && !levels.empty())
                l = levels[rng() % levels.size()];
            else
                l = g_pointZMin - 0.5 + unit(rng) * (g_pointZMax - g_pointZMin + 1);
            levels.push_back(l);
        }
        std::vector<SliceLevelArea> rows;
        for (double l : levels) rows.push_back({l, 0, 0});
        SliceCalcSettings st;
        st.rangeMode = static_cast<int32_t>(rng() % 3);
        st.areaDecimals = 6;
        st.minimumArea = 0;
        ClearRecordedMessages();
        ASSERT_EQ(CalcSliceContours(rows, st), SliceCalcResult::kDone);
        // Every line closes along the skirt, or is left open without a word in closed parts
        // only: the end message alone.
        if (RecordedMessages().size() != 1) {
            ++bad;
            ADD_FAILURE() << "case " << n << " messages " << RecordedMessages().size() << ": " << RecordedMessages().front().text;
        }
        // The border: the sides of one triangle only.
        std::map<std::pair<int32_t, int32_t>, int> sides;
        for (const auto& t : tris)
            for (int k = 0; k < 3; ++k) ++sides[std::minmax(t[k], t[(k + 1) % 3])];
        double borderLow = INFINITY, borderHigh = -INFINITY;
        for (const auto& [side, uses] : sides)
            if (uses == 1)
                for (int32_t p : {side.first, side.second}) {
                    borderLow = std::min(borderLow, g_points[p].z);
                    borderHigh = std::max(borderHigh, g_points[p].z);
                }
        for (size_t r = 0; r < rows.size(); ++r) {
            // Closed parts only: known where the border lies wholly on one side of the level,
            // so that no line reaches it.
            if (st.rangeMode == 0 && !(borderLow > levels[r]) && !(borderHigh < levels[r])) continue;
            LD want = 0, whole = 0;
            for (const auto& t : tris) {
                const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
                if (st.rangeMode == 1)
                    want += ClippedArea(a, b, c, levels[r], false);
                else
                    want -= ClippedArea(a, b, c, levels[r], true);
                whole += ClippedArea(a, b, c, INFINITY, true);
            }
            ++checked[st.rangeMode];
            // Ground inside a rim below the level: what is not water.
            if (st.rangeMode == 0 && borderHigh < levels[r]) want += whole;
            // Consecutive vertices within a micrometre are one, and the area is printed to 6
            // decimals.
            const double near = 4e-6 * static_cast<double>(tris.size()) * step + 2e-6;
            if (std::fabs(rows[r].area - static_cast<double>(want)) > near) {
                ++bad;
                std::ostringstream what;
                what << std::setprecision(17) << "case " << n << " cells " << cells << " step " << step << " origin "
                     << origin << " hole " << holeKind << " mode " << st.rangeMode << " tol " << g_contourLevelTolerance
                     << " level " << levels[r] << " got " << rows[r].area << " want " << static_cast<double>(want)
                     << " messages " << RecordedMessages().size();
                ADD_FAILURE() << what.str();
            }
            // One line for each ring that bounds the level's space.
            const bool water = st.rangeMode == 2 || (st.rangeMode == 0 && borderLow > levels[r]);
            std::vector<LD> rings;
            if (!RegionRings(tris, levels[r], water, st.rangeMode != 0 || water, &rings)) continue;
            if (std::any_of(rings.begin(), rings.end(), [](LD a) { return a >= 1e-6L && a <= 1e-3L; })) continue;
            const auto wantRings = std::count_if(rings.begin(), rings.end(), [](LD a) { return a > 1e-3L; });
            int32_t gotRings = 0, open = 0;
            ForEachSliceLine([&](int32_t, SliceLine& l) {
                if (l.elevation != levels[r]) return;
                const SliceVertex* v = SliceLineVertices(&l);
                if (v[0].x != v[l.count - 1].x || v[0].y != v[l.count - 1].y)
                    ++open;
                else if (l.area > 1e-4)
                    ++gotRings;
            });
            ++ringsChecked;
            if (gotRings != wantRings || open != 0) {
                ++bad;
                ADD_FAILURE() << "case " << n << " level " << std::setprecision(17) << levels[r] << " mode " << st.rangeMode
                              << " rings " << gotRings << " open " << open << " want " << wantRings;
            }
        }
    }
    EXPECT_GT(ringsChecked, count / 2);
    // Each range mode was judged.
    for (int mode = 0; mode < 3; ++mode) {
        EXPECT_GT(checked[mode], count / 10) << mode;
    }
}

// A sliver between twins a hair apart (1e-15 to 1e-9 m, near 0 and near 1e6) whose long
// sides run metres to a point beyond the level: the level's crossings on those sides lie
// within a rounding of each other, and the segments in the triangles either side of the
// sliver can cross there. Such a crossing was settled onto the far point, which carried the
// line centimetres off its place. Rows on the far point's height, a hair and a few
// centimetres below it and anywhere between, ground and storage space; each row's area against the
// triangles clipped at the level.
TEST_F(SliceScatter, SliversOfTwinsFarFromTheirApex) {
    std::mt19937_64 rng(7741);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(40);
    int bad = 0;
    for (int32_t n = 0; n < count && bad < 12; ++n) {
        InitDataModel();
        g_contourLevelTolerance = rng() % 2 ? 0.00001 : -0.00001;
        const double origin = n % 2 ? 1e6 + 0.375 : 0;
        // Point 5 on the outline looks along the sliver of points 6 and 7.
        std::vector<std::array<double, 3>> pts = {
            {11.25, 0, 100.5},   {3.125, 8.75, 100.5},   {-11.25, 8.125, 100}, {-8.125, -5.625, 100.5},
            {3.75, -11.25, 100.5}, {-2.5, -4.375, 100}, {-2.5, -4.375, 100},   {-0.625, 0.625, 100.5},
            {4.375, -2.5, 100},  {5.625, -1.875, 100.5}};
        const double hair = std::exp(std::log(1e-15) + unit(rng) * (std::log(1e-9) - std::log(1e-15)));
        const double turn = rng() % 2 ? 2 * M_PI * unit(rng) : M_PI / 2 * static_cast<double>(rng() % 4);
        pts[6][0] += hair * std::cos(turn);
        pts[6][1] += hair * std::sin(turn);
        if (pts[6][0] + origin == pts[5][0] + origin && pts[6][1] + origin == pts[5][1] + origin) continue;
        BuildScatter(pts, {1, 2, 3, 4, 5});
        ShiftPoints(origin);
        const auto tris = Triangles();
        std::vector<double> levels = {100.5, 100.5 - testsupport::LogUniformHair(unit(rng)), 100.499,
                                      100.5 - 0.05 * unit(rng), 100 + 0.5 * unit(rng)};
        std::vector<SliceLevelArea> rows;
        for (double l : levels) rows.push_back({l, 0, 0});
        SliceCalcSettings st;
        st.rangeMode = 1 + static_cast<int32_t>(n / 2 % 2);
        st.areaDecimals = 6;
        st.minimumArea = 0;
        ASSERT_EQ(CalcSliceContours(rows, st), SliceCalcResult::kDone);
        for (size_t r = 0; r < rows.size(); ++r) {
            LD want = 0;
            for (const auto& t : tris) {
                const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
                want += st.rangeMode == 1 ? ClippedArea(a, b, c, levels[r], false)
                                          : -ClippedArea(a, b, c, levels[r], true);
            }
            if (std::fabs(rows[r].area - static_cast<double>(want)) > 1e-5) {
                ++bad;
                ADD_FAILURE() << std::setprecision(17) << "case " << n << " origin " << origin << " twins " << hair
                              << " apart, turned " << turn << ", mode " << st.rangeMode << " level " << levels[r]
                              << ": " << rows[r].area << ", want " << static_cast<double>(want);
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

// A pond's crest or a platform's edge surveyed at one height, and the table's row at that
// height: the line round the whole TIN runs along the skirt through every border point on
// the level, and each ring is stored closed on its first vertex, the outer one holding the
// whole square (none in closed parts only).
TEST_F(SliceScatter, RingsAlongARimOnTheLevelCloseOnTheirFirstVertex) {
    struct Case {
        const char* name;
        double inside;  // the rim is at 99.5
        int32_t mode;
    };
    const Case cases[] = {
        {"platform, storage space", 101, 2}, {"platform, closed parts", 101, 0},
        {"pond, ground space", 98, 1},       {"pond, storage space", 98, 2},
    };
    for (const Case& c : cases)
        for (const int32_t cells : {3, 4, 6})
            for (const double origin : {0.0, 1e6 + 0.375}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << cells << " cells, origin " << origin);
                InitDataModel();
                const double step = 2.5 + cells, side = cells * step;
                BuildGrid(cells, step, [&](double x, double y) {
                    return x == 0 || y == 0 || x == side || y == side ? 99.5 : c.inside;
                });
                ShiftPoints(origin);
                std::vector<SliceLevelArea> rows = {{99.5, 0, 0}};
                SliceCalcSettings st;
                st.rangeMode = c.mode;
                st.areaDecimals = 6;
                ASSERT_EQ(CalcSliceContours(rows, st), SliceCalcResult::kDone);
                ASSERT_GT(g_sliceLineCount, 0);
                double largest = 0;
                ForEachSliceLine([&](int32_t i, SliceLine& l) {
                    const SliceVertex* v = SliceLineVertices(&l);
                    EXPECT_EQ(v[0].x, v[l.count - 1].x) << "line " << i;
                    EXPECT_EQ(v[0].y, v[l.count - 1].y) << "line " << i;
                    EXPECT_NE(l.kind, 2) << "line " << i;
                    largest = std::max(largest, l.area);
                });
                // In closed parts only no ring runs along the skirt.
                if (c.mode != 0) {
                    EXPECT_NEAR(largest, side * side, 1e-6);
                }
            }
}


// A pond's crest or a platform's edge surveyed at one height all round, a square's or a
// heptagon's, and rows on that height or a hair beside it, traced with either smoothing:
// where the ground meets the level only along the outline, the line that runs along it (or
// within a hair of it) keeps it as the skirt's line beside it does, so the two enclose no
// ground or water of their own. Each row's area against the triangles clipped at the level.
TEST_F(SliceScatter, SmoothedLinesAlongTheOutlineKeepIt) {
    const std::vector<std::array<double, 3>> heptagon = {
        {11.375, 0, 0},       {4.875, 6.09375, 0},   {-2.03125, 8.9375, 0}, {-8.9375, 4.46875, 0},
        {-8.125, -3.65625, 0}, {-2.03125, -8.125, 0}, {4.0625, -5.28125, 0}, {2.03125, 4.0625, -4.25},
        {4.875, -2.4375, -2.75}, {1.21875, 2.4375, -3.75}, {5.28125, 0.40625, -3.75}, {2.03125, 0.8125, -2.25}};
    int bad = 0;
    int32_t run = 0;
    for (const bool square : {true, false})
        for (const double inside : {-1.0, 1.0})  // a pond, a platform
            for (const double hair : {0.0, 1e-9, -1e-9})
                for (const int32_t mode : {1, 2}) {
                    // The spline through the vertices on every fourth run, near 1e6 on every
                    // other.
                    const int32_t method = run % 4 == 3 ? 2 : 1;
                    const double origin = run++ % 2 ? 1e6 + 0.375 : 0;
                    InitDataModel();
                    const double rim = 104.25;
                    if (square) {
                        BuildGrid(4, 5, [&](double x, double y) {
                            return x == 0 || y == 0 || x == 20 || y == 20 ? rim : rim + 1.5 * inside;
                        });
                    } else {
                        std::vector<std::array<double, 3>> pts = heptagon;
                        for (auto& p : pts) p[2] = rim - inside * p[2];
                        BuildScatter(pts, {1, 2, 3, 4, 5, 6, 7});
                    }
                    ShiftPoints(origin);
                    const double level = rim + hair;
                    std::vector<SliceLevelArea> rows = {{level, 0, 0}};
                    SliceCalcSettings st;
                    st.rangeMode = mode;
                    st.method = method;
                    st.smoothness = 0.03;
                    st.areaDecimals = 6;
                    st.minimumArea = 0;
                    ASSERT_EQ(CalcSliceContours(rows, st), SliceCalcResult::kDone);
                    LD want = 0;
                    for (const auto& t : Triangles()) {
                        const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
                        want += mode == 1 ? ClippedArea(a, b, c, level, false) : -ClippedArea(a, b, c, level, true);
                    }
                    if (std::fabs(rows[0].area - static_cast<double>(want)) > 1e-5) {
                        ++bad;
                        ADD_FAILURE() << (square ? "square" : "heptagon") << (inside < 0 ? " pond" : " platform")
                                      << " level rim" << std::showpos << hair << std::noshowpos << " mode " << mode
                                      << " method " << method << " origin " << origin << ": " << rows[0].area
                                      << ", want " << static_cast<double>(want);
                    }
                }
    EXPECT_EQ(bad, 0);
}

}  // namespace
