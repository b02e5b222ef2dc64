#include "model/tin_keep_existing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/holes.h"
#include "model/point_in_outline.h"
#include "model/terrain_data.h"
#include "model/tin_build_support.h"
#include "model/tin_query.h"
#include "model/tin_region_builder.h"
#include "platform/message_box.h"
#include "view/display_flags.h"
#include "view/view_state.h"

namespace {
constexpr uint8_t kInsideMark = 0x10;
constexpr uint8_t kBoundaryMark = 0x20;
constexpr const char* kKeepRefusedText =
    "既存三角網を残すと三角網が整合しないため、三角網は元のままです。";
constexpr const char* kPartialRefusedText =
    "この範囲の三角網部分計算では三角網が整合しないため、三角網は元のままです。";

bool HasMark(int32_t p, uint8_t mark) {
    p = std::abs(p);
    return p >= 1 && p <= g_pointCount && (g_points[p].flags & mark) != 0;
}

void ClearMarks(uint8_t marks) {
    for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].flags &= static_cast<uint8_t>(~marks);
}

bool HasBack(const TinEdge& r) { return r.apexBack != kNoApex && r.apexBack != 0; }

// Whether p-q is a side of the closed polygon [1..n] (either direction).
bool IsPolygonSide(const std::vector<int32_t>& polygon, int32_t n, int32_t p, int32_t q) {
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t u = polygon[i], v = polygon[i + 1];
        if ((u == p && v == q) || (u == q && v == p)) return true;
    }
    return false;
}

// Whether a line lies inside a closed polygon [1..n] that runs along TIN lines: such a line
// is inside, a side or outside, so its midpoint tells. The exact crossing test decides, in
// either orientation of the polygon: a line from a vertex to a point a fraction of a
// millimetre inside is inside, where an angle sum can lose its way.
class PolygonInterior {
public:
    PolygonInterior(const std::vector<int32_t>& polygon, int32_t n) {
        for (int32_t i = 1; i <= n; ++i) {
            const RandomPoint &p = g_points[polygon[i]], &q = g_points[polygon[i + 1]];
            m_segments.insert(m_segments.end(), {p.y, p.x, q.y, q.x});
            m_lowX = std::min(m_lowX, p.x);
            m_highX = std::max(m_highX, p.x);
            m_lowY = std::min(m_lowY, p.y);
            m_highY = std::max(m_highY, p.y);
        }
    }

    bool HoldsLine(int32_t a, int32_t b) const {
        if (a < 1 || a > g_pointCount || b < 1 || b > g_pointCount) return false;
        const double x = 0.5 * (g_points[a].x + g_points[b].x), y = 0.5 * (g_points[a].y + g_points[b].y);
        if (x < m_lowX || x > m_highX || y < m_lowY || y > m_highY) return false;
        const int32_t sides = static_cast<int32_t>(m_segments.size() / 4);
        return InsidePolygonEitherWay(m_segments.data(), x, y, sides);
    }

private:
    std::vector<double> m_segments;
    double m_lowX = 1e300, m_highX = -1e300, m_lowY = 1e300, m_highY = -1e300;
};

// Twice the signed plan area of p, q, r, positive when they run counterclockwise as the
// records' search sides do (X north, Y east). The sign is exact: a sliver whose apex lies a
// hair beside its base near 1e6 rounds to no turn or the wrong one, and a whole TIN would
// be judged broken.
double Turn(int32_t p, int32_t q, int32_t r) {
    const RandomPoint &a = g_points[std::abs(p)], &b = g_points[std::abs(q)], &c = g_points[std::abs(r)];
    return OrientValue(a.y, a.x, b.y, b.x, c.y, c.x);
}

bool RecordPoint(int32_t v) { return v != kNoApex && std::abs(v) >= 1 && std::abs(v) <= g_pointCount; }

// The triangles of the records, either side, into `triangles`, and whether they make a whole
// TIN: every triangle held by three records and on the search side of one, search sides
// counterclockwise and back sides clockwise, no line with two records.
bool WholeTin(std::set<TriangleCorners>& triangles) {
    std::map<TriangleCorners, std::pair<int32_t, int32_t>> held;  // records, search sides
    std::set<std::pair<int32_t, int32_t>> lines;
    bool whole = true;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (!RecordPoint(r.a) || !RecordPoint(r.b) || !RecordPoint(r.apexSearch)) return false;
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        if (!lines.insert({std::min(a, b), std::max(a, b)}).second) whole = false;
        if (!(Turn(r.a, r.b, r.apexSearch) > 0)) whole = false;
        auto& s = held[SortedCorners(r.a, r.b, r.apexSearch)];
        ++s.first;
        ++s.second;
        if (HasBack(r)) {
            if (!RecordPoint(r.apexBack) || !(Turn(r.b, r.a, r.apexBack) > 0)) return false;
            ++held[SortedCorners(r.a, r.b, r.apexBack)].first;
        }
    }
    for (const auto& [t, h] : held) {
        triangles.insert(t);
        if (h.first != 3 || h.second == 0) whole = false;
    }
    return whole;
}

double PlanArea(const std::set<TriangleCorners>& triangles) {
    double sum = 0;
    for (const TriangleCorners& t : triangles) sum += 0.5 * std::fabs(Turn(t[0], t[1], t[2]));
    return sum;
}

// Finds whether a point lies in one of a set of triangles, through a grid of cells over
// their box.
class TriangleCover {
public:
    explicit TriangleCover(const std::vector<TriangleCorners>& triangles) : m_triangles(triangles) {
        if (triangles.empty()) return;
        m_low[0] = m_low[1] = 1e300;
        double high[2] = {-1e300, -1e300};
        for (const TriangleCorners& t : triangles)
            for (int32_t v : t) {
                m_low[0] = std::min(m_low[0], g_points[v].x);
                m_low[1] = std::min(m_low[1], g_points[v].y);
                high[0] = std::max(high[0], g_points[v].x);
                high[1] = std::max(high[1], g_points[v].y);
            }
        m_cells = std::max<int32_t>(1, static_cast<int32_t>(std::sqrt(static_cast<double>(triangles.size()))));
        m_size[0] = std::max(high[0] - m_low[0], 1e-9) / m_cells;
        m_size[1] = std::max(high[1] - m_low[1], 1e-9) / m_cells;
        m_grid.resize(static_cast<size_t>(m_cells) * m_cells);
        for (size_t k = 0; k < triangles.size(); ++k) {
            const TriangleCorners& t = triangles[k];
            double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
            for (int32_t v : t) {
                lo[0] = std::min(lo[0], g_points[v].x);
                lo[1] = std::min(lo[1], g_points[v].y);
                hi[0] = std::max(hi[0], g_points[v].x);
                hi[1] = std::max(hi[1], g_points[v].y);
            }
            for (int32_t cx = Cell(lo[0], 0); cx <= Cell(hi[0], 0); ++cx)
                for (int32_t cy = Cell(lo[1], 1); cy <= Cell(hi[1], 1); ++cy)
                    m_grid[static_cast<size_t>(cx) * m_cells + cy].push_back(static_cast<int32_t>(k));
        }
    }

    bool Holds(double x, double y) const {
        if (m_triangles.empty()) return false;
        for (int32_t k : m_grid[static_cast<size_t>(Cell(x, 0)) * m_cells + Cell(y, 1)]) {
            const TriangleCorners& t = m_triangles[k];
            const double d0 = Side(t[0], t[1], x, y), d1 = Side(t[1], t[2], x, y), d2 = Side(t[2], t[0], x, y);
            if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
        }
        return false;
    }

private:
    int32_t Cell(double v, int axis) const {
        const double cell = std::clamp((v - m_low[axis]) / m_size[axis], 0.0, static_cast<double>(m_cells - 1));
        return static_cast<int32_t>(cell);
    }
    static double Side(int32_t p, int32_t q, double x, double y) {
        const RandomPoint &a = g_points[p], &b = g_points[q];
        return (b.y - a.y) * (x - a.x) - (b.x - a.x) * (y - a.y);
    }
    const std::vector<TriangleCorners>& m_triangles;
    double m_low[2] = {0, 0}, m_size[2] = {1, 1};
    int32_t m_cells = 1;
    std::vector<std::vector<int32_t>> m_grid;
};

// Appends the old records that stay beside a new part built inside the closed polygon
// [1..n]: the lines it replaces are the polygon's sides and the lines inside it, told by where
// they lie. The marks of their ends or apexes say nothing of a line between two polygon
// vertices across a notch outside.
void AppendOldLinesOutside(const std::vector<TinEdge>& old, int32_t oldCount, const std::vector<int32_t>& polygon,
                           int32_t n, std::vector<TinEdge>& joined) {
    const PolygonInterior interior(polygon, n);
    for (int32_t k = 1; k <= oldCount; ++k) {
        const TinEdge& o = old[k];
        const int32_t a = std::abs(o.a), b = std::abs(o.b);
        if (!IsPolygonSide(polygon, n, a, b) && !interior.HoldsLine(a, b)) joined.push_back(o);
    }
}

// Makes room for `records` records plus the end record; false (capacity restored, reported)
// when the block cannot grow, so nothing is written past it.
bool EnsureRoom(int64_t records) {
    if (records + 1 <= g_tinEdgeCapacity) return true;
    const int32_t previous = g_tinEdgeCapacity;
    g_tinEdgeCapacity = static_cast<int32_t>(records + 1);
    if (GrowTinEdgeBlock(g_tinEdgeCapacity) == 0) return true;
    g_tinEdgeCapacity = previous;
    ShowMessage("三角網計算の作業用メモリ確保に失敗しました。", "", msg::kOk | msg::kIconError);
    return false;
}

// The outside bytes for a build inside the polygon: the classification takes the points
// marked as outline vertices for inside, and here those are the polygon's vertices, not the
// TIN outline's, which would otherwise become candidates far outside the polygon.
void ClassifyPointsForPolygon(const std::vector<int32_t>& polygon, int32_t n) {
    std::vector<uint8_t> outlineMarks(static_cast<size_t>(g_pointCount) + 1);
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        outlineMarks[p] = g_points[p].flags & kPointFlagOutline;
        WritePoints()[p].flags &= static_cast<uint8_t>(~kPointFlagOutline);
    }
    for (int32_t i = 1; i <= n; ++i) WritePoints()[polygon[i]].flags |= kPointFlagOutline;
    MarkPointsInPolygonRaster(g_outline, 0);
    for (int32_t p = 1; p <= g_pointCount; ++p)
        WritePoints()[p].flags = static_cast<uint8_t>((WritePoints()[p].flags & ~kPointFlagOutline) | outlineMarks[p]);
}

// Sets the points on the sides of the closed polygon [1..n] as a TIN build does, except on
// the sides that are TIN lines: the TIN has its points beside such a line on their own side
// of it, and a point set on the line would bend it over the triangles there.
void InsertPointsOnSidesOffTin(std::vector<int32_t>& polygon, int32_t& n) {
    std::set<std::pair<int32_t, int32_t>> lines;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const int32_t a = std::abs(g_tinEdges[i].a), b = std::abs(g_tinEdges[i].b);
        lines.insert({std::min(a, b), std::max(a, b)});
    }
    std::vector<int32_t> split = polygon;
    int32_t count = n;
    InsertPointsOnOutlineSides(split, count);
    if (count == n) return;
    // The split ring keeps the polygon's vertices in order, each followed by the points set
    // on its side.
    std::vector<int32_t> kept{0};
    for (int32_t k = 1, i = 0; k <= count; ++k) {
        const int32_t p = split[k];
        if (i < n && p == polygon[i + 1]) {
            kept.push_back(p);
            ++i;
            continue;
        }
        const int32_t a = polygon[i], b = polygon[i + 1];
        if (!lines.count({std::min(a, b), std::max(a, b)})) kept.push_back(p);
    }
    n = static_cast<int32_t>(kept.size()) - 1;
    kept.push_back(kept[1]);
    polygon = std::move(kept);
}

// Builds the TIN inside the closed ring [1..n], whose points are already set on its sides,
// in place of the outline for the time of the build. The points the whole outline leaves out
// are left out: `wholeGiven` is that outline split where it touches itself, as a whole build
// takes it; without it, the outline as it is.
void BuildInsideRing(const std::vector<int32_t>& ring, int32_t n, const std::vector<int32_t>* wholeGiven = nullptr) {
    const std::vector<int32_t> outline(g_outline.Data(), g_outline.Data() + kIndexListEntries);
    std::vector<int32_t> whole;
    int32_t wholeCount = 0;
    bool hasWhole = wholeGiven != nullptr;
    if (hasWhole)
        whole = *wholeGiven;
    else
        hasWhole = CopyOutlineForBuild(whole, wholeCount);
    g_outline.Reset();
    for (int32_t i = 1; i <= n; ++i) g_outline.Append(ring[i]);
    g_outline.Close();
    BuildTinRegions(1, hasWhole ? &whole : nullptr);
    std::copy(outline.begin(), outline.end(), g_outline.Data());
}

// The records of the region build just run, 0 unless it completed.
int32_t NewRecordCount() {
    return LastTinBuildResult() == TinBuildResult::kComplete ? g_tinEdgeCount : 0;
}

// The record turned to search its back side; a mark on its ends goes with it, a hole form
// does not (the caller gives the hole forms back by triangle).
void TurnRecord(TinEdge& r) {
    const bool marked = IsLineMark(r);
    const int32_t a = std::abs(r.b), b = std::abs(r.a);
    r = TinEdge{marked ? -a : a, marked ? -b : b, std::abs(r.apexSearch), std::abs(r.apexBack), r.state};
}

// Links the new outline sides (no back apex) to the old triangles across them. The outline
// [1..n] is the new part's: an old triangle across a side that no record staying searches is
// searched by the new side. The new triangle behind it may then be on no search side; the
// joined records are turned for it as a whole (CheckTinConsistency), since turning a
// neighbouring record here could leave the triangle behind that one on none.
void StitchNewRecords(const std::vector<TinEdge>& old, int32_t oldCount, int32_t newCount,
                      const std::vector<int32_t>& outline, int32_t n) {
    const TinEdge* oldRecords = old.data();
    auto heldByKeptRecord = [&](int32_t x, int32_t y, int32_t apex) {
        return FindRecordByApex(oldRecords, oldCount, x, y, apex) != 0 && !IsPolygonSide(outline, n, x, y);
    };
    for (int32_t i = 1; i <= newCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        if (r.apexBack != kNoApex) continue;
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        for (int32_t k = 1; k <= oldCount; ++k) {
            const TinEdge& o = old[k];
            const int32_t oa = std::abs(o.a), ob = std::abs(o.b);
            if (oa == a && ob == b) {
                if (HasBack(o)) r.apexBack = std::abs(o.apexBack);
                break;
            }
            if (oa == b && ob == a) {
                const int32_t g = std::abs(o.apexSearch);
                r.apexBack = g;
                if (!heldByKeptRecord(g, b, a) && !heldByKeptRecord(a, g, b)) TurnRecord(r);
                break;
            }
        }
    }
}

// Turns records so that every triangle is on some record's search side, the only side the
// consumers read. A triangle on none takes a record that has it on its back side; when that
// record is the only one searching its own triangle, that triangle takes another of its
// records in turn, and so on, shortest chain first, up to a triangle searched by two. Any part
// of a triangulation has more lines than triangles, so such a chain exists in a whole TIN.
// Only records from firstTurnable on are turned. Returns a record of a triangle still on no
// search side, 0 when none is.
int32_t HoldEveryTriangleOnASearchSide(int32_t firstTurnable) {
    std::map<TriangleCorners, std::vector<int32_t>> holders;
    std::map<TriangleCorners, int32_t> searched;
    auto searchSide = [](const TinEdge& r) { return SortedCorners(r.a, r.b, r.apexSearch); };
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        holders[searchSide(r)].push_back(i);
        ++searched[searchSide(r)];
        if (HasBack(r)) holders[SortedCorners(r.a, r.b, r.apexBack)].push_back(i);
    }
    std::vector<TriangleCorners> unheld;
    for (const auto& [t, records] : holders)
        if (searched[t] == 0) unheld.push_back(t);
    if (unheld.empty()) return 0;

    const std::set<TriangleCorners> holes = HoleTriangles();
    int32_t left = 0;
    bool turned = false;
    for (const TriangleCorners& start : unheld) {
        std::map<TriangleCorners, std::pair<TriangleCorners, int32_t>> reachedBy;
        std::deque<TriangleCorners> queue{start};
        reachedBy[start] = {start, 0};
        bool found = false;
        while (!queue.empty() && !found) {
            const TriangleCorners t = queue.front();
            queue.pop_front();
            for (int32_t i : holders[t]) {
                if (i < firstTurnable) continue;
                const TinEdge& r = g_tinEdges[i];
                const TriangleCorners u = searchSide(r);
                if (u == t || reachedBy.count(u)) continue;
                reachedBy[u] = {t, i};
                if (searched[u] >= 2) {
                    --searched[u];
                    ++searched[start];
                    for (TriangleCorners at = u; at != start; at = reachedBy[at].first)
                        TurnRecord(WriteTinEdges()[reachedBy[at].second]);
                    found = turned = true;
                    break;
                }
                queue.push_back(u);
            }
        }
        if (!found && left == 0) left = holders[start].front();
    }
    if (turned) SetHoleTriangles(holes);
    return left;
}
}  // namespace

int32_t FindRecordByApex(const TinEdge* records, int32_t count, int32_t a, int32_t b, int32_t c) {
    for (int32_t i = 1; i <= count; ++i) {
        const TinEdge& r = records[i];
        if (std::abs(r.a) == a && std::abs(r.b) == b && std::abs(r.apexSearch) == c) return i;
    }
    return 0;
}

int32_t FlipOrFindRecord(int32_t a, int32_t b, int32_t c) {
    if (FindRecordByApex(g_tinEdges, g_tinEdgeCount, a, b, c) != 0) return -1;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        if (std::abs(r.a) == b && std::abs(r.b) == a && std::abs(r.apexBack) == c) {
            r.apexBack = r.apexSearch;
            r.a = a;
            r.b = b;
            r.apexSearch = c;
            return i;
        }
    }
    return 0;
}

void CountTriangleRecords(int32_t* searchCounts, int32_t* backCounts) {
    const int32_t count = g_tinEdgeCount;
    // Records by their first end, so each count looks only at the records leaving one point.
    std::unordered_map<int32_t, std::vector<int32_t>> byStart;
    for (int32_t i = 1; i <= count; ++i) byStart[std::abs(g_tinEdges[i].a)].push_back(i);
    auto countFrom = [&](int32_t from, int32_t to, int32_t apex, bool search) {
        int32_t n = 0;
        const auto it = byStart.find(from);
        if (it == byStart.end()) return n;
        for (int32_t k : it->second) {
            const TinEdge& r = g_tinEdges[k];
            if (std::abs(r.b) != to) continue;
            if (std::abs(search ? r.apexSearch : r.apexBack) == apex) ++n;
        }
        return n;
    };
    for (int32_t i = 1; i <= count; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        if (searchCounts) {
            const int32_t s = std::abs(r.apexSearch);
            searchCounts[i] = 1 + countFrom(b, s, a, true) + countFrom(s, a, b, true);
        }
        if (backCounts) {
            backCounts[i] = 0;
            if (HasBack(r)) {
                const int32_t c = std::abs(r.apexBack);
                backCounts[i] = 1 + countFrom(b, c, a, false) + countFrom(c, a, b, false);
            }
        }
    }
}

void CheckTinConsistency() {
    const int32_t found = HoldEveryTriangleOnASearchSide(1);
    if (found == 0) return;
    const TinEdge& r = g_tinEdges[found];
    g_pickedPoint = std::abs(r.a);
    g_pickedPoint2 = std::abs(r.b);
    CheckBadTriangles(0);
    g_redrawMask = -1;
    InvalidateAndUpdateView();
    ShowMessage("三角網発生に問題があります\n再計算が必要です", "", msg::kOk | msg::kIconQuestion);
    g_pickedPoint = g_pickedPoint2 = 0;
}

void BuildTinKeepingExisting(int32_t /*unused*/) {
    const int32_t savedSimpleContours = g_showSimpleContours;

    // The outline must follow existing TIN lines wherever both ends of a side are TIN vertices.
    ClearMarks(kInsideMark);
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        for (int32_t p : {std::abs(r.a), std::abs(r.b)})
            if (p >= 1 && p <= g_pointCount) WritePoints()[p].flags |= kInsideMark;
    }
    std::vector<int32_t> outline;
    int32_t n = 0;
    if (!CopyOutlineForBuild(outline, n)) {
        ClearMarks(kInsideMark);
        return;
    }
    // Sides that cross leave no inside to build on; a vertex on another side (a notch's tip
    // touching it) splits that side, in the check as in the build, which otherwise finds
    // no point beyond the side there and stops.
    if (!OutlineSidesMeetAtVertices(outline, n)) {
        ClearMarks(kInsideMark);
        return;
    }
    // Points on the outline's sides split them, in the check as in the new TIN.
    InsertPointsOnSidesOffTin(outline, n);
    int32_t badSide = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t p = outline[i], q = outline[i + 1];
        if (!HasMark(p, kInsideMark) || !HasMark(q, kInsideMark)) continue;
        bool joined = g_tinEdgeCount == 0;
        for (int32_t k = 1; k <= g_tinEdgeCount && !joined; ++k) {
            const int32_t a = std::abs(g_tinEdges[k].a), b = std::abs(g_tinEdges[k].b);
            joined = (a == p && b == q) || (a == q && b == p);
        }
        if (!joined) badSide = i;
    }
    if (badSide != 0) {
        ShowMessage("既存三角網を残す場合は\n外周が三角網に沿うようにしてください", "",
                    msg::kOk | msg::kIconQuestion);
        ClearMarks(kInsideMark);
        g_pickedPoint = outline[badSide];
        g_pickedPoint2 = outline[badSide + 1];
        return;
    }

    // The old TIN stays untouched when the block cannot grow.
    if (!EnsureRoom(std::max<int64_t>(4 * static_cast<int64_t>(g_pointCount), g_tinEdgeCount) - 1)) {
        ClearMarks(kInsideMark);
        return;
    }
    const int32_t oldCount = g_tinEdgeCount;
    std::vector<TinEdge> old(g_tinEdges, g_tinEdges + oldCount + 1);
    std::set<TriangleCorners> oldTriangles;
    const bool oldWhole = WholeTin(oldTriangles);
    // A stitched record may now be the one searching an old hole triangle (the old record
    // that did is replaced): after the join the holes are the triangles that were holes
    // before and are still there, as after a partial recalculation.
    const std::set<TriangleCorners> holesBefore = HoleTriangles();

    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    // The oriented outline, split at the points on its sides, decides which old sides are
    // outline sides.
    CopyOutlineForBuild(outline, n);
    const std::vector<int32_t> vertices(outline.begin() + 1, outline.begin() + n + 1);
    // Split where it touches itself, as checked above (the orientation may have turned it).
    OutlineSidesMeetAtVertices(outline, n);
    const std::vector<int32_t> whole = outline;
    InsertPointsOnSidesOffTin(outline, n);
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        if (g_points[p].outside == 0)
            WritePoints()[p].flags |= kInsideMark;
        else
            WritePoints()[p].flags &= static_cast<uint8_t>(~kInsideMark);
    }
    for (int32_t i = 1; i <= n; ++i) WritePoints()[outline[i]].flags |= kInsideMark | kBoundaryMark;

    g_tinEdgeCount = 0;
    SetTinEndRecord();
    BuildInsideRing(outline, n, &whole);
    // Only a complete build is joined: records of one that stopped partway would leave holes
    // and open sides inside the outline.
    const int32_t newCount = NewRecordCount();

    std::vector<TinEdge> joined;
    joined.reserve(static_cast<size_t>(oldCount) + newCount + 2);
    joined.push_back(TinEdge{});
    if (newCount == 0) {
        joined.insert(joined.end(), old.begin() + 1, old.begin() + oldCount + 1);
    } else {
        StitchNewRecords(old, oldCount, newCount, outline, n);
        AppendOldLinesOutside(old, oldCount, outline, n, joined);
        joined.insert(joined.end(), g_tinEdges + 1, g_tinEdges + newCount + 1);
    }

    ClearMarks(kInsideMark | kBoundaryMark);
    for (int32_t v : vertices) WritePoints()[v].flags = kPointFlagOutline;

    const int32_t joinedCount = static_cast<int32_t>(joined.size()) - 1;
    int32_t firstNew = joinedCount - newCount + 1;
    if (!EnsureRoom(joinedCount)) {
        // Cannot hold the join: the old TIN comes back as it was.
        joined.assign(old.begin(), old.end());
        firstNew = oldCount + 1;
    }
    g_tinEdgeCount = static_cast<int32_t>(joined.size()) - 1;
    std::copy(joined.begin() + 1, joined.end(), WriteTinEdges().Data() + 1);
    SetTinEndRecord();
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
        for (int32_t p : {std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b)})
            if (p >= 1 && p <= g_pointCount) WritePoints()[p].outside = 0;

    // The new records turn first, so the records that stay are left as they were.
    HoldEveryTriangleOnASearchSide(firstNew);
    SetHoleTriangles(holesBefore);
    std::set<TriangleCorners> joinedTriangles;
    if (newCount != 0 && oldWhole && !WholeTin(joinedTriangles)) {
        // A join that leaves the TIN less than whole is given up: the old TIN stays.
        g_tinEdgeCount = oldCount;
        std::copy(old.begin() + 1, old.end(), WriteTinEdges().Data() + 1);
        SetTinEndRecord();
        ShowMessage(kKeepRefusedText, "", msg::kOk | msg::kIconInformation);
    }
    CheckTinConsistency();
    g_showSimpleContours = savedSimpleContours;
    if (g_tinEdgeCount != 0) g_tinPresent = -1;
}

int32_t RecalcTinInPolygon() {
    const int32_t savedSimpleContours = g_showSimpleContours;
    std::vector<int32_t> polygon;
    int32_t n = 0;
    int32_t firstNew = g_tinEdgeCount + 1;
    const int32_t m = g_pickList2.Count();
    bool ready = m >= 3 && m <= kIndexListMaxVertices &&
                 EnsureRoom(std::max<int64_t>(4 * static_cast<int64_t>(g_pointCount), g_tinEdgeCount) - 1);
    if (ready) {
        n = m;
        polygon.assign(n + 2, 0);
        for (int32_t i = 1; i <= n && ready; ++i) {
            polygon[i] = g_pickList2[i];
            ready = polygon[i] >= 1 && polygon[i] <= g_pointCount;
        }
        polygon[n + 1] = polygon[1];
    }
    bool refused = false;
    if (ready) {
        // What a refused rebuild gives back besides the records.
        std::vector<std::pair<int32_t, int16_t>> invalidBefore;
        for (int32_t i = 1; i <= n; ++i) invalidBefore.push_back({polygon[i], g_points[polygon[i]].invalid});
        std::vector<int8_t> outsideBefore(static_cast<size_t>(g_pointCount) + 1);
        for (int32_t p = 1; p <= g_pointCount; ++p) outsideBefore[p] = g_points[p].outside;

        for (int32_t i = 1; i <= n; ++i) WritePoints()[polygon[i]].invalid = 0;
        InsertPointsOnSidesOffTin(polygon, n);

        const int32_t oldCount = g_tinEdgeCount;
        std::vector<TinEdge> old(g_tinEdges, g_tinEdges + oldCount + 1);
        std::set<TriangleCorners> oldTriangles;
        const bool oldWhole = WholeTin(oldTriangles);
        g_tinEdgeCount = 0;
        SetTinEndRecord();
        ClassifyPointsForPolygon(polygon, n);
        BuildInsideRing(polygon, n);
        const int32_t newCount = NewRecordCount();

        std::vector<TinEdge> joined(old.begin(), old.end());
        if (newCount != 0) {
            for (int32_t i = 1; i <= n; ++i) WritePoints()[polygon[i]].flags |= kInsideMark | kBoundaryMark;
            StitchNewRecords(old, oldCount, newCount, polygon, n);
            joined.resize(1);
            AppendOldLinesOutside(old, oldCount, polygon, n, joined);
            joined.insert(joined.end(), g_tinEdges + 1, g_tinEdges + newCount + 1);
        }

        // Cannot hold the join: the old TIN comes back as it was.
        firstNew = static_cast<int32_t>(joined.size()) - newCount;
        if (!EnsureRoom(static_cast<int64_t>(joined.size()) - 1)) {
            joined.assign(old.begin(), old.end());
            firstNew = oldCount + 1;
        }
        g_tinEdgeCount = static_cast<int32_t>(joined.size()) - 1;
        std::copy(joined.begin() + 1, joined.end(), WriteTinEdges().Data() + 1);
        SetTinEndRecord();

        if (newCount != 0 && firstNew <= g_tinEdgeCount) {
            // The rebuilt part covers what the triangles it replaces covered, no more: an
            // opening cut in the TIN there, or ground outside it, stays open.
            std::set<TriangleCorners> joinedTriangles;
            WholeTin(joinedTriangles);
            std::vector<TriangleCorners> replaced;
            std::set_difference(oldTriangles.begin(), oldTriangles.end(), joinedTriangles.begin(),
                                joinedTriangles.end(), std::back_inserter(replaced));
            const TriangleCover cover(replaced);
            std::set<TriangleCorners> uncovered;
            for (const TriangleCorners& t : joinedTriangles) {
                if (oldTriangles.count(t)) continue;
                const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
                if (!cover.Holds((a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0)) uncovered.insert(t);
            }
            RemoveTriangles(uncovered);
            HoldEveryTriangleOnASearchSide(firstNew);
            // A rebuild that leaves the TIN less than whole, or covering other ground, is
            // given up: the TIN stays as it was.
            std::set<TriangleCorners> after;
            const double oldArea = PlanArea(oldTriangles);
            refused = oldWhole && (!WholeTin(after) ||
                                   std::fabs(PlanArea(after) - oldArea) > 1e-9 * (1.0 + oldArea));
        }
        if (refused) {
            g_tinEdgeCount = oldCount;
            std::copy(old.begin() + 1, old.end(), WriteTinEdges().Data() + 1);
            SetTinEndRecord();
            for (const auto& [p, invalid] : invalidBefore) WritePoints()[p].invalid = invalid;
            for (int32_t p = 1; p <= g_pointCount && p < static_cast<int32_t>(outsideBefore.size()); ++p)
                WritePoints()[p].outside = outsideBefore[p];
        } else {
            for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
                for (int32_t p : {std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b)})
                    if (p >= 1 && p <= g_pointCount) WritePoints()[p].outside = 0;
        }
    }
    ClearMarks(kInsideMark | kBoundaryMark);
    if (refused) {
        g_showSimpleContours = savedSimpleContours;
        ShowMessage(kPartialRefusedText, "", msg::kOk | msg::kIconInformation);
        return -1;
    }
    HoldEveryTriangleOnASearchSide(firstNew);
    CheckTinConsistency();
    g_showSimpleContours = savedSimpleContours;
    if (g_tinEdgeCount != 0) g_tinPresent = -1;
    return g_tinEdgeCount;
}
