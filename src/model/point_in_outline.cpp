#include "model/point_in_outline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/duplicate_points.h"
#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/grid_walk.h"
#include "model/tin_build_support.h"
#include "model/tin_grid_builder.h"

namespace {

// The polygon's vertex coordinates, n + 1 entries with the first repeated at the end;
// false (and nothing read) for fewer than 3 vertices or an index that names no point.
bool ReadPolygon(const IndexList& polygon, std::vector<double>& xs, std::vector<double>& ys) {
    const int32_t n = polygon.Count();
    if (n < 3 || n > kIndexListMaxVertices) return false;
    xs.resize(n + 1);
    ys.resize(n + 1);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t p = polygon[i];
        if (p < 1 || p > g_pointCount) return false;
        xs[i - 1] = g_points[p].x;
        ys[i - 1] = g_points[p].y;
    }
    xs[n] = xs[0];
    ys[n] = ys[0];
    return true;
}

constexpr int32_t kGridCells = 40;
constexpr int32_t kGridNodes = 41;
// In cell units: how far a side's touch is widened, far above the rounding of the
// coordinate transform, so a cell left unmarked lies wholly on one side of the outline.
constexpr double kCellMargin = 1e-6;
constexpr int32_t kRasterSize = 1024;
constexpr double kPixelMargin = 0.01;

// The places of a ring's vertices, looked up by squares at least the tolerance wide, so that
// the vertices within the duplicate window of a point lie in the 3 x 3 squares around it.
class RingPlaces {
public:
    RingPlaces(double tolerance, double coordinateMax)
        : m_tolerance(tolerance), m_square(std::max({tolerance, 1e-9, coordinateMax * 1e-12})) {}

    void Add(int32_t p) {
        const int64_t sx = Square(g_points[p].x);
        m_squares[Key(sx, Square(g_points[p].y))].push_back(p);
        for (int64_t i = sx - 1; i <= sx + 1; ++i) {
            m_rows.insert(i);
            m_rowMarks[RowMark(i) / 64] |= uint64_t{1} << (RowMark(i) % 64);
        }
    }

    // The ring vertex whose duplicate window holds (x, y), 0 for none.
    int32_t Holder(double x, double y) const {
        const int64_t sx = Square(x);
        // Most points share no row of squares with a vertex: a bit settles most of them (every
        // point of a build asks), the look-up the rest.
        if (((m_rowMarks[RowMark(sx) / 64] >> (RowMark(sx) % 64)) & 1) == 0 || !m_rows.count(sx)) return 0;
        const int64_t sy = Square(y);
        for (int64_t i = sx - 1; i <= sx + 1; ++i) {
            for (int64_t j = sy - 1; j <= sy + 1; ++j) {
                const auto found = m_squares.find(Key(i, j));
                if (found == m_squares.end()) continue;
                for (int32_t v : found->second)
                    if (WithinDuplicateWindow(x, y, g_points[v].x, g_points[v].y, m_tolerance)) return v;
            }
        }
        return 0;
    }

private:
    int64_t Square(double v) const {
        const double s = std::floor(v / m_square);
        return s > -4e18 && s < 4e18 ? static_cast<int64_t>(s) : 0;
    }
    // A row's bit among kRowMarks, shared by the rows that many apart.
    static constexpr uint64_t kRowMarks = uint64_t{1} << 16;
    static uint64_t RowMark(int64_t row) { return static_cast<uint64_t>(row) % kRowMarks; }
    static uint64_t Key(int64_t i, int64_t j) {
        return static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(j);
    }
    double m_tolerance;
    double m_square;
    std::unordered_map<uint64_t, std::vector<int32_t>> m_squares;
    std::unordered_set<int64_t> m_rows;  // rows of squares next to a vertex's
    std::vector<uint64_t> m_rowMarks = std::vector<uint64_t>(kRowMarks / 64, 0);
};

double RingCoordinateMax(const std::vector<int32_t>& ring, int32_t count) {
    double most = 0;
    for (int32_t i = 1; i <= count; ++i)
        most = std::max({most, std::fabs(g_points[ring[i]].x), std::fabs(g_points[ring[i]].y)});
    return std::isfinite(most) ? most : 0;
}

}  // namespace

double OutlineSideTolerance() {
    const double tolerance = std::fabs(g_dupTolerance);
    return std::isfinite(tolerance) ? tolerance : 0.001;
}

bool PointOnSideInterior(double xa, double ya, double xb, double yb, double x, double y,
                         double tolerance) {
    const double dx = xb - xa, dy = yb - ya;
    const double length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) return false;
    if (WithinDuplicateWindow(x, y, xa, ya, tolerance) || WithinDuplicateWindow(x, y, xb, yb, tolerance))
        return false;
    const double ax = x - xa, ay = y - ya;
    const double tolerance2 = tolerance * tolerance;
    const double along = ax * dx + ay * dy;
    if (!(along > 0 && along < length2)) return false;
    // Rounded as written, the distance of a point a hair from the side cancels to 0: with a
    // tolerance of 0 one 3e-17 m outside was set on the side and the TIN reached past it.
    const double across = OrientValueClose(xa, ya, xb, yb, x, y);
    return across * across <= tolerance2 * length2;
}

void InsertPointsOnOutlineSides(std::vector<int32_t>& ring, int32_t& count, std::vector<int32_t>* keptOff) {
    const int32_t n = count;
    if (n < 3) return;
    const double tolerance = OutlineSideTolerance();
    double lowX = g_points[ring[1]].x, highX = lowX, lowY = g_points[ring[1]].y, highY = lowY;
    std::vector<uint8_t> inRing(static_cast<size_t>(g_pointCount) + 1, 0);
    for (int32_t i = 1; i <= n; ++i) {
        const RandomPoint& v = g_points[ring[i]];
        lowX = std::min(lowX, v.x);
        highX = std::max(highX, v.x);
        lowY = std::min(lowY, v.y);
        highY = std::max(highY, v.y);
        inRing[ring[i]] = 1;
    }
    lowX -= tolerance;
    highX += tolerance;
    lowY -= tolerance;
    highY += tolerance;
    auto candidate = [&](int32_t p) {
        const RandomPoint& pt = g_points[p];
        return pt.invalid == 0 && !inRing[p] && pt.x >= lowX && pt.x <= highX && pt.y >= lowY &&
               pt.y <= highY;
    };
    int64_t candidates = 0;
    for (int32_t p = 1; p <= g_pointCount; ++p) candidates += candidate(p);
    if (candidates == 0) return;

    // The candidates by cell of a grid over the outline's box, so each side looks only at the
    // points along it; only the cells that a side comes near are filled.
    const int32_t dim =
        std::clamp(static_cast<int32_t>(std::sqrt(static_cast<double>(candidates))), 1, 1024);
    const double cellX = std::max((highX - lowX) / dim, 1e-6),
                 cellY = std::max((highY - lowY) / dim, 1e-6);
    auto cellOf = [&](int32_t p) {
        return CellIndex((g_points[p].x - lowX) / cellX, dim - 1) * dim +
               CellIndex((g_points[p].y - lowY) / cellY, dim - 1);
    };
    const double margin = tolerance / std::min(cellX, cellY) + 1e-6;
    auto walkSide = [&](int32_t i, auto visitCell) {
        const RandomPoint& a = g_points[ring[i]];
        const RandomPoint& b = g_points[ring[i + 1]];
        ForEachTouchedRow(
            (a.x - lowX) / cellX, (a.y - lowY) / cellY, (b.x - lowX) / cellX, (b.y - lowY) / cellY,
            margin, [&](int64_t row, int64_t c, int64_t cLast) {
                if (row < 0 || row >= dim) return;
                for (c = std::max<int64_t>(c, 0); c <= std::min<int64_t>(cLast, dim - 1); ++c)
                    visitCell(row * dim + c);
            });
    };
    std::vector<uint8_t> nearSide(static_cast<size_t>(dim) * dim, 0);
    for (int32_t i = 1; i <= n; ++i) walkSide(i, [&](int64_t cell) { nearSide[cell] = 1; });
    // (cell, point) in cell order, points in their order within a cell.
    std::vector<std::pair<int32_t, int32_t>> binned;
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        if (!candidate(p)) continue;
        const int32_t cell = cellOf(p);
        if (nearSide[cell]) binned.emplace_back(cell, p);
    }
    std::sort(binned.begin(), binned.end());

    // A point within the tolerance of two sides (near a sharp corner, across a neck of the
    // outline) goes to the nearer: set on the side it lies inside of while it lies outside
    // the other, the ring through it would cross that one, and no TIN could be built in it.
    // A point kept off a side (below) goes to the next nearest, and the ring is made again.
    std::set<std::pair<int32_t, int32_t>> keptOffSides;  // (point, side)
    std::unordered_map<int32_t, std::pair<double, int32_t>> nearest;  // point -> (distance², side)
    std::unordered_map<int32_t, int32_t> sidesWithin;                 // point -> sides it may go to
    auto findNearest = [&] {
        nearest.clear();
        sidesWithin.clear();
        for (int32_t i = 1; i <= n; ++i) {
            const RandomPoint& a = g_points[ring[i]];
            const RandomPoint& b = g_points[ring[i + 1]];
            const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
            walkSide(i, [&](int64_t cell) {
                auto k = std::lower_bound(binned.begin(), binned.end(),
                                          std::pair<int32_t, int32_t>(static_cast<int32_t>(cell), 0));
                for (; k != binned.end() && k->first == cell; ++k) {
                    const RandomPoint& pt = g_points[k->second];
                    if (keptOffSides.count({k->second, i}) ||
                        !PointOnSideInterior(a.x, a.y, b.x, b.y, pt.x, pt.y, tolerance))
                        continue;
                    const double across = (pt.x - a.x) * dy - (pt.y - a.y) * dx;
                    const double distance2 = across * across / length2;
                    const auto [at, first] = nearest.emplace(k->second, std::make_pair(distance2, i));
                    if (!first && distance2 < at->second.first) at->second = {distance2, i};
                    ++sidesWithin[k->second];
                }
            });
        }
    };
    auto leftToAnother = [&](int32_t p, int32_t side) {
        const auto at = nearest.find(p);
        return at != nearest.end() && at->second.second != side;
    };

    // A side bent through the points set on it must meet no other side: where the outline
    // comes within the tolerance of a side (a notch's tip, a neck), a point beyond that
    // place would take the side across it, and no TIN could be built in the ring. Such a
    // point stays off the side, as any point beside it does.
    std::vector<std::pair<int32_t, int32_t>> sideCells;  // (cell, side), made on first need
    std::vector<int32_t> sidesNear;
    auto gatherSidesNear = [&](int32_t i) {
        if (sideCells.empty()) {
            for (int32_t j = 1; j <= n; ++j)
                walkSide(j, [&](int64_t cell) { sideCells.emplace_back(static_cast<int32_t>(cell), j); });
            std::sort(sideCells.begin(), sideCells.end());
        }
        sidesNear.clear();
        walkSide(i, [&](int64_t cell) {
            auto k = std::lower_bound(sideCells.begin(), sideCells.end(),
                                      std::pair<int32_t, int32_t>(static_cast<int32_t>(cell), 0));
            for (; k != sideCells.end() && k->first == cell; ++k)
                if (k->second != i) sidesNear.push_back(k->second);
        });
        std::sort(sidesNear.begin(), sidesNear.end());
        sidesNear.erase(std::unique(sidesNear.begin(), sidesNear.end()), sidesNear.end());
    };
    // The ring as made so far: the sides before side i bent through the points set on them
    // (split[sideStart[j]] to split[sideStart[j + 1]] for side j), the others as they were.
    // Two sides bent towards each other must not cross either.
    std::vector<int32_t> split;
    std::vector<int32_t> sideStart(static_cast<size_t>(n) + 2, 0);
    auto anyPieceNear = [&](int32_t i, auto meets) {
        for (int32_t j : sidesNear) {
            if (j > i) {
                if (meets(g_points[ring[j]], g_points[ring[j + 1]])) return true;
                continue;
            }
            for (int32_t k = sideStart[j]; k < sideStart[j + 1]; ++k)
                if (meets(g_points[split[k]], g_points[split[k + 1]])) return true;
        }
        return false;
    };
    auto meetsSideNear = [&](int32_t i, int32_t from, int32_t to) {
        const RandomPoint& s = g_points[from];
        const RandomPoint& t = g_points[to];
        // Beyond a shared end only a side running back along the segment meets it.
        auto runsAlong = [&](const RandomPoint& end, const RandomPoint& segmentEnd, const RandomPoint& other) {
            return OrientSign(end.x, end.y, segmentEnd.x, segmentEnd.y, other.x, other.y) == 0 &&
                   (other.x - end.x) * (segmentEnd.x - end.x) + (other.y - end.y) * (segmentEnd.y - end.y) > 0;
        };
        auto same = [](const RandomPoint& u, const RandomPoint& v) { return u.x == v.x && u.y == v.y; };
        return anyPieceNear(i, [&](const RandomPoint& c, const RandomPoint& d) {
            if (same(s, c)) return same(t, d) || runsAlong(s, t, d);
            if (same(s, d)) return same(t, c) || runsAlong(s, t, c);
            if (same(t, c)) return runsAlong(t, s, d);
            if (same(t, d)) return runsAlong(t, s, c);
            return ClosedSegmentsMeet(s.x, s.y, t.x, t.y, c.x, c.y, d.x, d.y);
        });
    };
    // Bending the side from..to through p sweeps the triangle (from, p, to). A part of the ring
    // inside it that meets neither new piece (a loop pinched at an end of the side, a notch
    // whose tip touches the side) would be taken across: the ring would cross itself there.
    auto sweepsSideNear = [&](int32_t i, int32_t from, int32_t p, int32_t to) {
        const RandomPoint& u = g_points[from];
        const RandomPoint& q = g_points[p];
        const RandomPoint& v = g_points[to];
        const int turn = OrientSign(u.x, u.y, q.x, q.y, v.x, v.y);
        if (turn == 0) return false;
        // o strictly on the triangle's side of its side a-b.
        auto left = [&](const RandomPoint& a, const RandomPoint& b, const RandomPoint& o) {
            return OrientSign(a.x, a.y, b.x, b.y, o.x, o.y) == turn;
        };
        auto inside = [&](const RandomPoint& o) { return left(u, q, o) && left(q, v, o) && left(v, u, o); };
        // A side from a corner of the triangle enters it between the triangle's sides there.
        auto entersAtFrom = [&](const RandomPoint& o) { return left(u, q, o) && left(v, u, o); };
        auto entersAtTo = [&](const RandomPoint& o) { return left(q, v, o) && left(v, u, o); };
        auto same = [](const RandomPoint& a, const RandomPoint& b) { return a.x == b.x && a.y == b.y; };
        return anyPieceNear(i, [&](const RandomPoint& c, const RandomPoint& d) {
            for (const auto& [end, other] : {std::pair{&c, &d}, std::pair{&d, &c}}) {
                if (inside(*end)) return true;
                if (same(*end, u) && entersAtFrom(*other)) return true;
                if (same(*end, v) && entersAtTo(*other)) return true;
            }
            return false;
        });
    };

    std::vector<uint8_t> taken(static_cast<size_t>(g_pointCount) + 1, 0);
    std::vector<std::pair<double, int32_t>> onSide;
    for (bool again = true; again;) {
        again = false;
        findNearest();
        // A point at a vertex of the ring, or at a point set on a side before it, is that
        // point's duplicate, not another vertex.
        RingPlaces places(tolerance, RingCoordinateMax(ring, n));
        for (int32_t i = 1; i <= n; ++i) places.Add(ring[i]);
        std::fill(taken.begin(), taken.end(), 0);
        split.assign(1, 0);
        for (int32_t i = 1; i <= n; ++i) {
            const RandomPoint& a = g_points[ring[i]];
            const RandomPoint& b = g_points[ring[i + 1]];
            sideStart[i] = static_cast<int32_t>(split.size());
            split.push_back(ring[i]);
            onSide.clear();
            walkSide(i, [&](int64_t cell) {
                auto k = std::lower_bound(binned.begin(), binned.end(),
                                          std::pair<int32_t, int32_t>(static_cast<int32_t>(cell), 0));
                for (; k != binned.end() && k->first == cell; ++k) {
                    const int32_t p = k->second;
                    const RandomPoint& pt = g_points[p];
                    if (taken[p] || keptOffSides.count({p, i}) || leftToAnother(p, i) ||
                        !PointOnSideInterior(a.x, a.y, b.x, b.y, pt.x, pt.y, tolerance))
                        continue;
                    taken[p] = 1;
                    onSide.emplace_back((pt.x - a.x) * (b.x - a.x) + (pt.y - a.y) * (b.y - a.y), p);
                }
            });
            if (onSide.empty()) continue;
            std::sort(onSide.begin(), onSide.end());
            gatherSidesNear(i);
            int32_t last = ring[i];
            for (const auto& entry : onSide) {
                const RandomPoint& pt = g_points[entry.second];
                if (places.Holder(pt.x, pt.y) != 0) continue;
                if (meetsSideNear(i, last, entry.second) || meetsSideNear(i, entry.second, ring[i + 1]) ||
                    sweepsSideNear(i, last, entry.second, ring[i + 1])) {
                    keptOffSides.emplace(entry.second, i);
                    again = again || sidesWithin[entry.second] > 1;
                    continue;
                }
                places.Add(entry.second);
                split.push_back(entry.second);
                last = entry.second;
            }
        }
    }
    if (keptOff) {
        std::fill(taken.begin(), taken.end(), 0);
        for (int32_t p : split) taken[p] = 1;
        for (const auto& [p, side] : keptOffSides) {
            if (taken[p]) continue;
            taken[p] = 1;
            keptOff->push_back(p);
        }
    }
    if (static_cast<int32_t>(split.size()) == n + 1) return;
    split.push_back(split[1]);
    ring = std::move(split);
    count = static_cast<int32_t>(ring.size()) - 2;
}

void LeaveOutPointsKeptOffOutside(std::vector<uint8_t>& usable, const std::vector<int32_t>& keptOff,
                                  const std::vector<int32_t>& ring, int32_t count) {
    if (keptOff.empty() || count < 3) return;
    std::vector<double> segments;
    segments.reserve(4 * static_cast<size_t>(count));
    for (int32_t i = 1; i <= count; ++i) {
        const RandomPoint& a = g_points[ring[i]];
        const RandomPoint& b = g_points[ring[i + 1]];
        segments.insert(segments.end(), {a.y, a.x, b.y, b.x});
    }
    for (int32_t p : keptOff) {
        if (p < 1 || static_cast<size_t>(p) >= usable.size()) continue;
        if (!InsidePolygonEitherWay(segments.data(), g_points[p].x, g_points[p].y, count)) usable[p] = 0;
    }
}

void LeaveOutPointsAtRingVertices(std::vector<uint8_t>& usable, const std::vector<int32_t>& ring,
                                  int32_t count) {
    if (count < 1) return;
    const double tolerance = OutlineSideTolerance();
    RingPlaces places(tolerance, RingCoordinateMax(ring, count));
    std::vector<uint8_t> inRing(usable.size(), 0);
    for (int32_t i = 1; i <= count; ++i) {
        places.Add(ring[i]);
        if (ring[i] >= 0 && static_cast<size_t>(ring[i]) < inRing.size()) inRing[ring[i]] = 1;
    }
    const int32_t n = std::min<int32_t>(g_pointCount, static_cast<int32_t>(usable.size()) - 1);
    for (int32_t p = 1; p <= n; ++p)
        if (usable[p] && !inRing[p] && places.Holder(g_points[p].x, g_points[p].y) != 0) usable[p] = 0;
}

void OrientPolygonClockwise(IndexList& polygon) {
    std::vector<double> xs, ys;
    if (!ReadPolygon(polygon, xs, ys)) return;
    const int32_t n = polygon.Count();
    double area = 0.0;
    int orientation = 1;
    PolygonArea(xs.data(), ys.data(), n + 1, &area, &orientation);
    if (orientation != 0) {
        for (int32_t i = 1, j = n; i < j; ++i, --j) std::swap(polygon[i], polygon[j]);
    }
    polygon[n + 1] = polygon[1];
}

namespace {
// The signed crossing sum of the test below (4 inside a polygon in the expected
// orientation, -4 inside one listed the other way, 0 outside); `onSegment` when the point
// lies on a segment.
int CrossingSum(const double* segments, double x, double y, int32_t count, bool* onSegment) {
    *onSegment = false;
    int sum = 0;
    for (int32_t k = 0; k < count; ++k) {
        const double* s = segments + 4 * static_cast<size_t>(k);
        // Exact: a point a hair beside a side at survey coordinates is inside or outside as
        // it truly lies.
        sum += EdgeWindingShare(s[1], s[0], s[3], s[2], x, y, onSegment);
        if (*onSegment) return 0;
    }
    return sum;
}

// The sides of a polygon (4 doubles each, as for the crossing test) by band of X: a point
// needs only the sides whose X range, widened by `widen`, reaches it, so its tests cost what
// the sides across its band cost, not what the whole outline does.
class SideBands {
public:
    SideBands(const std::vector<double>& segments, double lowX, double highX, double widen)
        : m_all(segments) {
        const int32_t n = static_cast<int32_t>(segments.size() / 4);
        m_low = lowX - widen;
        const double span = highX + widen - m_low;
        std::vector<int32_t> first(n), last(n);
        // Sides that each cross many bands (a zigzag across the whole outline) would list too
        // many: fewer bands then, down to one that lists every side once.
        constexpr int64_t kMostListed = int64_t{1} << 21;
        for (m_count = std::clamp(n, 1, 1 << 16);; m_count /= 2) {
            m_scale = span > 0 && std::isfinite(span) ? m_count / span : 0;
            int64_t listed = 0;
            for (int32_t k = 0; k < n; ++k) {
                const double* s = segments.data() + 4 * static_cast<size_t>(k);
                first[k] = Band(std::min(s[1], s[3]) - widen);
                last[k] = Band(std::max(s[1], s[3]) + widen);
                listed += last[k] - first[k] + 1;
            }
            if (listed <= std::max<int64_t>(kMostListed, n) || m_count == 1) break;
        }
        m_start.assign(static_cast<size_t>(m_count) + 1, 0);
        for (int32_t k = 0; k < n; ++k)
            for (int32_t b = first[k]; b <= last[k]; ++b) ++m_start[b + 1];
        for (int32_t b = 0; b < m_count; ++b) m_start[b + 1] += m_start[b];
        m_sides.resize(4 * static_cast<size_t>(m_start[m_count]));
        std::vector<int32_t> fill(m_start.begin(), m_start.end() - 1);
        for (int32_t k = 0; k < n; ++k)
            for (int32_t b = first[k]; b <= last[k]; ++b)
                std::copy_n(segments.data() + 4 * static_cast<size_t>(k), 4,
                            m_sides.data() + 4 * static_cast<size_t>(fill[b]++));
    }
    // The sides a point at x needs, and their count; every side for an x that is not a number.
    const double* Sides(double x, int32_t* count) const {
        if (std::isnan(x)) {
            *count = static_cast<int32_t>(m_all.size() / 4);
            return m_all.data();
        }
        const int32_t b = Band(x);
        *count = m_start[b + 1] - m_start[b];
        return m_sides.data() + 4 * static_cast<size_t>(m_start[b]);
    }

private:
    // Rises with x, so a side is listed in the band of every x within its widened range.
    int32_t Band(double x) const {
        const double t = std::floor((x - m_low) * m_scale);
        if (!(t >= 0)) return 0;
        return t < m_count ? static_cast<int32_t>(t) : m_count - 1;
    }

    const std::vector<double>& m_all;
    int32_t m_count = 1;
    double m_low = 0, m_scale = 0;
    std::vector<int32_t> m_start;
    std::vector<double> m_sides;
};

}  // namespace

int PointInPolygonCrossing(const double* segments, double x, double y, int32_t count) {
    if (count <= 0) return 1;
    bool onSegment = false;
    const int sum = CrossingSum(segments, x, y, count, &onSegment);
    return !onSegment && sum >= 4 ? 0 : 1;
}

bool InsidePolygonEitherWay(const double* segments, double x, double y, int32_t count) {
    if (count <= 0) return false;
    bool onSegment = false;
    const int sum = CrossingSum(segments, x, y, count, &onSegment);
    return !onSegment && (sum >= 4 || sum <= -4);
}

void MarkPointsOutsideOutline(const IndexList& polygon) {
    std::vector<double> xs, ys;
    if (!ReadPolygon(polygon, xs, ys)) return;
    const int32_t n = polygon.Count();

    const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end() - 1);
    const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end() - 1);
    const double lowX = *minX - 1.0, highX = *maxX + 1.1;
    const double lowY = *minY - 1.0, highY = *maxY + 1.1;
    const double cellX = (highX - lowX) * 0.025;
    const double cellY = (highY - lowY) * 0.025;

    for (int32_t p = 1; p <= g_pointCount; ++p) {
        const RandomPoint& pt = g_points[p];
        if (pt.x <= lowX || pt.x >= highX || pt.y <= lowY || pt.y >= highY) WritePoints()[p].outside = 1;
    }

    const double tolerance = OutlineSideTolerance();
    try {
        // Which cells an outline side comes near, and per row of cells the sides that reach
        // into it: a point of that row only needs those for the exact test and for being on
        // a side.
        const double margin = tolerance / std::min(cellX, cellY) + kCellMargin;
        std::vector<uint8_t> touched(kGridCells * kGridCells, 0);
        std::vector<std::vector<double>> rowSegments(kGridCells);
        for (int32_t k = 0; k < n; ++k) {
            const double r0 = (xs[k] - lowX) / cellX, c0 = (ys[k] - lowY) / cellY;
            const double r1 = (xs[k + 1] - lowX) / cellX, c1 = (ys[k + 1] - lowY) / cellY;
            ForEachTouchedRow(r0, c0, r1, c1, margin, [&](int64_t row, int64_t c, int64_t cLast) {
                if (row < 0 || row >= kGridCells) return;
                std::vector<double>& seg = rowSegments[row];
                seg.insert(seg.end(), {ys[k], xs[k], ys[k + 1], xs[k + 1]});
                for (c = std::max<int64_t>(c, 0); c <= std::min<int64_t>(cLast, kGridCells - 1); ++c)
                    touched[row * kGridCells + c] = 1;
            });
        }
        auto crossing = [&](int32_t row, double x, double y) {
            const std::vector<double>& seg = rowSegments[row];
            return PointInPolygonCrossing(seg.data(), x, y, static_cast<int32_t>(seg.size() / 4));
        };
        auto onSide = [&](int32_t row, double x, double y) {
            const std::vector<double>& seg = rowSegments[row];
            for (size_t k = 0; k + 3 < seg.size(); k += 4)
                if (PointOnSideInterior(seg[k + 1], seg[k], seg[k + 3], seg[k + 2], x, y,
                                        tolerance))
                    return true;
            return false;
        };
        // A cell the outline does not touch lies wholly inside or outside: its centre says
        // which.
        std::vector<int8_t> cellOutside(kGridCells * kGridCells, 1);
        for (int32_t r = 0; r < kGridCells; ++r)
            for (int32_t c = 0; c < kGridCells; ++c)
                if (!touched[r * kGridCells + c])
                    cellOutside[r * kGridCells + c] = static_cast<int8_t>(
                        crossing(r, lowX + (r + 0.5) * cellX, lowY + (c + 0.5) * cellY));

        for (int32_t p = 1; p <= g_pointCount; ++p) {
            RandomPoint& pt = WritePoints()[p];
            if (pt.invalid != 0 || pt.x <= lowX || pt.x >= highX || pt.y <= lowY || pt.y >= highY) {
                pt.multiUse = -1;
                continue;
            }
            const int32_t r = CellIndex((pt.x - lowX) / cellX, kGridCells - 1);
            const int32_t c = CellIndex((pt.y - lowY) / cellY, kGridCells - 1);
            pt.multiUse = c + kGridNodes * r;
            if (pt.flags & kPointFlagOutline) pt.outside = 0;
            else if (touched[r * kGridCells + c])
                pt.outside = crossing(r, pt.x, pt.y) == 0 || onSide(r, pt.x, pt.y) ? 0 : 1;
            else pt.outside = cellOutside[r * kGridCells + c];
        }
    } catch (const std::bad_alloc&) {
        // Only the box step has been applied.
    }
}

// ---- raster ----

BitRaster::BitRaster(int32_t width, int32_t height)
    : m_width(width), m_height(height), m_wordsPerRow((width + 63) / 64),
      m_bits(static_cast<size_t>(m_wordsPerRow) * height, 0) {}

bool BitRaster::Get(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return true;
    return (m_bits[static_cast<size_t>(y) * m_wordsPerRow + (x >> 6)] >> (x & 63)) & 1u;
}

void BitRaster::Set(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_bits[static_cast<size_t>(y) * m_wordsPerRow + (x >> 6)] |= uint64_t{1} << (x & 63);
}

void BitRaster::SetRun(int32_t y, int32_t first, int32_t last) {
    if (y < 0 || y >= m_height) return;
    first = std::max(first, 0);
    last = std::min(last, m_width - 1);
    if (first > last) return;
    uint64_t* row = m_bits.data() + static_cast<size_t>(y) * m_wordsPerRow;
    const int32_t w0 = first >> 6, w1 = last >> 6;
    const uint64_t from = ~uint64_t{0} << (first & 63);
    const uint64_t to = ~uint64_t{0} >> (63 - (last & 63));
    if (w0 == w1) {
        row[w0] |= from & to;
        return;
    }
    row[w0] |= from;
    for (int32_t w = w0 + 1; w < w1; ++w) row[w] = ~uint64_t{0};
    row[w1] |= to;
}

// Word by word: the raster's loops went pixel by pixel through a million pixels for each
// outline, the most of marking the points inside it.
int32_t BitRaster::FirstClear(int32_t y, int32_t x, int32_t last) const {
    if (x > last) return last + 1;
    const uint64_t* row = m_bits.data() + static_cast<size_t>(y) * m_wordsPerRow;
    int32_t w = x >> 6;
    uint64_t word = ~row[w] & (~uint64_t{0} << (x & 63));
    while (word == 0) {
        if (++w * 64 > last) return last + 1;
        word = ~row[w];
    }
    return std::min(w * 64 + std::countr_zero(word), last + 1);
}

int32_t BitRaster::FirstSet(int32_t y, int32_t x, int32_t last) const {
    if (x > last) return last + 1;
    const uint64_t* row = m_bits.data() + static_cast<size_t>(y) * m_wordsPerRow;
    int32_t w = x >> 6;
    uint64_t word = row[w] & (~uint64_t{0} << (x & 63));
    while (word == 0) {
        if (++w * 64 > last) return last + 1;
        word = row[w];
    }
    return std::min(w * 64 + std::countr_zero(word), last + 1);
}

int32_t BitRaster::LastSet(int32_t y, int32_t x) const {
    const uint64_t* row = m_bits.data() + static_cast<size_t>(y) * m_wordsPerRow;
    int32_t w = x >> 6;
    uint64_t word = row[w] & (~uint64_t{0} >> (63 - (x & 63)));
    while (word == 0) {
        if (--w < 0) return -1;
        word = row[w];
    }
    return w * 64 + 63 - std::countl_zero(word);
}

void BitRaster::DrawSegment(double x0, double y0, double x1, double y1, double margin) {
    ForEachTouchedRow(y0, x0, y1, x1, margin, [&](int64_t row, int64_t c, int64_t cLast) {
        if (row < 0 || row >= m_height) return;
        const int64_t first = std::max<int64_t>(c, 0), last = std::min<int64_t>(cLast, m_width - 1);
        if (first <= last) SetRun(static_cast<int32_t>(row), static_cast<int32_t>(first), static_cast<int32_t>(last));
    });
}

void BitRaster::FloodFill(int32_t x, int32_t y) { FloodFill(x, y, [](int32_t, int32_t, int32_t) {}); }

void BitRaster::FloodFill(int32_t x, int32_t y, const std::function<void(int32_t, int32_t, int32_t)>& onRun) {
    if (Get(x, y)) return;
    std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        if (Get(sx, sy)) continue;
        const int32_t left = sx == 0 ? 0 : LastSet(sy, sx - 1) + 1;
        const int32_t right = FirstSet(sy, sx, m_width - 1) - 1;
        SetRun(sy, left, right);
        onRun(sy, left, right);
        for (int32_t ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= m_height) continue;
            // One seed at the start of each clear run the filled run borders.
            for (int32_t i = FirstClear(ny, left, right); i <= right; i = FirstClear(ny, i, right)) {
                stack.emplace_back(i, ny);
                i = FirstSet(ny, i, right);
            }
        }
    }
}

void RingWithoutShortSides(std::vector<double>& xs, std::vector<double>& ys, double tolerance) {
    const size_t n = std::min(xs.size(), ys.size());
    size_t kept = 0;
    for (size_t k = 0; k + 1 < n; ++k) {
        if (kept > 0 && PointsCoincide(xs[kept - 1], ys[kept - 1], xs[k], ys[k], tolerance) != kGeomOk) continue;
        xs[kept] = xs[k];
        ys[kept] = ys[k];
        ++kept;
    }
    while (kept > 1 && PointsCoincide(xs[kept - 1], ys[kept - 1], xs[0], ys[0], tolerance) != kGeomOk) --kept;
    xs.resize(kept);
    ys.resize(kept);
    if (kept == 0) return;
    xs.push_back(xs[0]);
    ys.push_back(ys[0]);
}

void MarkPointsInPolygonRaster(const IndexList& polygon, int32_t mode, std::vector<int32_t>* nearPolygon) {
    if (nearPolygon) nearPolygon->clear();
    std::vector<double> xs, ys;
    if (!ReadPolygon(polygon, xs, ys)) return;
    const int32_t n = polygon.Count();

    const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end() - 1);
    const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end() - 1);
    const double boxLowX = *minX, boxHighX = *maxX, boxLowY = *minY, boxHighY = *maxY;
    // The polygon fills a 1000-pixel square in the middle of the raster: columns from Y,
    // rows from X.
    double pixel = std::max(boxHighX - boxLowX, boxHighY - boxLowY) / 1000.0;
    if (!(pixel > 0.0)) pixel = 1.0;
    const double centerX = 0.5 * (boxLowX + boxHighX), centerY = 0.5 * (boxLowY + boxHighY);
    const double half = kRasterSize / 2;
    auto column = [&](double y) { return (y - centerY) / pixel + half; };
    auto row = [&](double x) { return (x - centerX) / pixel + half; };

    BitRaster raster(kRasterSize, kRasterSize);
    for (int32_t k = 0; k < n; ++k)
        raster.DrawSegment(column(ys[k]), row(xs[k]), column(ys[k + 1]), row(xs[k + 1]), kPixelMargin);
    // Clear pixels known to lie outside: the region around the polygon, and those regions
    // below that the exact test puts outside.
    BitRaster outside(kRasterSize, kRasterSize);
    auto markOutside = [&](int32_t runY, int32_t left, int32_t right) { outside.SetRun(runY, left, right); };
    raster.FloodFill(0, 0, markOutside);

    std::vector<double> segments;
    for (int32_t k = 0; k < n; ++k) segments.insert(segments.end(), {ys[k], xs[k], ys[k + 1], xs[k + 1]});
    const double tolerance = OutlineSideTolerance();
    // Wider than the side tolerance and its rounding: a point on a side lies in its bands.
    const double widen = 2 * tolerance + 1e-6 +
                         1e-9 * std::max({std::fabs(boxLowX), std::fabs(boxHighX), std::fabs(boxLowY),
                                          std::fabs(boxHighY)});
    const SideBands bands(segments, boxLowX, boxHighX, widen);
    auto crossingOutside = [&](double x, double y) -> int8_t {
        int32_t count = 0;
        const double* sides = bands.Sides(x, &count);
        bool onSegment = false;
        const int sum = CrossingSum(sides, x, y, count, &onSegment);
        return !onSegment && (sum >= 4 || sum <= -4) ? 0 : 1;
    };
    // The clear pixels left form regions that no side touches, so each lies wholly on one
    // side of the polygon. Most are inside, but the drawn sides can also close off the
    // mouth of a narrow notch: one exact test per region tells which it is.
    BitRaster inside(kRasterSize, kRasterSize);
    for (int32_t py = 0; py < kRasterSize; ++py) {
        for (int32_t px = raster.FirstClear(py, 0, kRasterSize - 1); px < kRasterSize;
             px = raster.FirstClear(py, px + 1, kRasterSize - 1)) {
            const double x = (py + 0.5 - half) * pixel + centerX, y = (px + 0.5 - half) * pixel + centerY;
            const bool isInside = crossingOutside(x, y) == 0;
            raster.FloodFill(px, py, [&](int32_t runY, int32_t left, int32_t right) {
                (isInside ? inside : outside).SetRun(runY, left, right);
            });
        }
    }

    auto exactOutside = [&](double x, double y) -> int8_t {
        if (x <= boxLowX || x >= boxHighX || y <= boxLowY || y >= boxHighY) return 1;
        // The exact crossing sum decides: the angle sum loses its way for points micrometres
        // from a corner, and took a point within 1e-6 of one for inside even beyond it, where
        // no triangle of the outline can hold it. Points on a side are taken by onSide.
        return crossingOutside(x, y);
    };
    auto knownPixel = [&](const BitRaster& known, double cx, double cy) {
        if (!(cx >= 0.0 && cx < kRasterSize && cy >= 0.0 && cy < kRasterSize)) return false;
        return known.Get(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
    };
    auto insidePixel = [&](double cx, double cy) { return knownPixel(inside, cx, cy); };
    // A point in a pixel that no widened side touches lies at least the margin from every side:
    // where that is beyond the side tolerance, a point in an outside pixel needs no exact test
    // (most of a ragged outline's box lies outside it).
    const bool outsideKnown = kPixelMargin * pixel > 2 * widen;
    auto outsidePixel = [&](double cx, double cy) {
        return outsideKnown && knownPixel(outside, cx, cy) && knownPixel(outside, cx - 1, cy) &&
               knownPixel(outside, cx + 1, cy) && knownPixel(outside, cx, cy - 1) &&
               knownPixel(outside, cx, cy + 1);
    };
    auto onSide = [&](double x, double y) {
        if (x < boxLowX - tolerance || x > boxHighX + tolerance || y < boxLowY - tolerance ||
            y > boxHighY + tolerance)
            return false;
        int32_t count = 0;
        const double* s = bands.Sides(x, &count);
        for (int32_t k = 0; k < count; ++k, s += 4)
            if (PointOnSideInterior(s[1], s[0], s[3], s[2], x, y, tolerance)) return true;
        return false;
    };

    // Mode 1 takes a point on a side or at a vertex, within the exact test's tolerance, as
    // one of the polygon's.
    constexpr double kOnPolygon = 1e-6;
    // Without the sides the test refuses, the crossing sum put points on the ring outside.
    std::vector<double> onXs(xs), onYs(ys);
    RingWithoutShortSides(onXs, onYs, kOnPolygon);
    auto exactOnOrInside = [&](double x, double y) {
        if (x < boxLowX - kOnPolygon || x > boxHighX + kOnPolygon || y < boxLowY - kOnPolygon ||
            y > boxHighY + kOnPolygon)
            return false;
        int cls = 0;
        if (ClassifyPointInPolygon(0, onXs.data(), onYs.data(), static_cast<int>(onXs.size()), x, y,
                                   kOnPolygon, &cls) == kGeomOk)
            return cls == kPolygonInside || cls == kPolygonOnEdge || cls == kPolygonOnVertex;
        return crossingOutside(x, y) == 0;
    };

    for (int32_t p = 1; p <= g_pointCount; ++p) {
        RandomPoint& pt = WritePoints()[p];
        const double cx = column(pt.y), cy = row(pt.x);
        if (mode == 0) {
            const bool in = (pt.flags & kPointFlagOutline) ||
                                (insidePixel(cx, cy) && insidePixel(cx - 1, cy) && insidePixel(cx + 1, cy) &&
                                 insidePixel(cx, cy - 1) && insidePixel(cx, cy + 1));
            const bool clearlyOutside = !in && outsidePixel(cx, cy);
            pt.outside =
                in || (!clearlyOutside && (exactOutside(pt.x, pt.y) == 0 || onSide(pt.x, pt.y))) ? 0 : 1;
        } else {
            // A clear pixel lies at least the margin from every side.
            const bool farInside = insidePixel(cx, cy);
            pt.hidden = farInside || exactOnOrInside(pt.x, pt.y) ? 0 : 1;
            if (nearPolygon && pt.hidden == 0 && !(farInside && kPixelMargin * pixel > 4 * kOnPolygon))
                nearPolygon->push_back(p);
        }
    }
}
