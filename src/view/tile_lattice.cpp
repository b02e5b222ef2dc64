#include "view/tile_lattice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "view/parallel_ranges.h"

namespace {

// The lattice points of columns column0..column1 and rows row0..row1.
struct LatticeWindow {
    int32_t column0, column1, row0, row1;
};

// SampleTriangles of the triangles index(0)..index(count - 1), in that order, over the
// points of `window` alone.
template <class Index>
void SampleInto(TileLattice& l, const LatticeWindow& window, size_t count, const Index& index,
                const LatticeTriangleCorners& cornersOf) {
    // The lattice points between lo and hi along one axis, limited to the window.
    auto span = [](double lo, double hi, double origin, double step, int32_t low, int32_t high,
                   int32_t& first, int32_t& last) {
        const double a = std::ceil((lo - origin) / step), b = std::floor((hi - origin) / step);
        if (!(a <= b) || b < low || a > high) return false;
        first = static_cast<int32_t>(std::max(a, static_cast<double>(low)));
        last = static_cast<int32_t>(std::min(b, static_cast<double>(high)));
        return true;
    };
    std::array<const double*, 3> c{};
    for (size_t k = 0; k < count; ++k) {
        const size_t i = index(k);
        if (!cornersOf(i, c)) continue;
        const double ax = c[0][0], ay = c[0][1], az = c[0][2];
        const double bx = c[1][0] - ax, by = c[1][1] - ay, bz = c[1][2] - az;
        const double cx = c[2][0] - ax, cy = c[2][1] - ay, cz = c[2][2] - az;
        const double area = bx * cy - by * cx;
        if (!(std::abs(area) > 0) || !std::isfinite(area)) continue;
        int32_t i0, i1, j0, j1;
        if (!span(std::min({c[0][0], c[1][0], c[2][0]}), std::max({c[0][0], c[1][0], c[2][0]}),
                  l.originX, l.stepX, window.column0, window.column1, i0, i1) ||
            !span(std::min({c[0][1], c[1][1], c[2][1]}), std::max({c[0][1], c[1][1], c[2][1]}),
                  l.originY, l.stepY, window.row0, window.row1, j0, j1))
            continue;
        // Barycentric weights of b and c; a rounding's worth outside still counts as on
        // the side, so that no point between two triangles is lost.
        const double slack = 1e-12;
        for (int32_t row = j0; row <= j1; ++row) {
            const double py = l.Y(row) - ay;
            for (int32_t column = i0; column <= i1; ++column) {
                const double px = l.X(column) - ax;
                const double u = (px * cy - py * cx) / area;
                const double v = (bx * py - by * px) / area;
                if (u < -slack || v < -slack || u + v > 1 + slack) continue;
                const size_t at = l.Index(column, row);
                l.z[at] = az + u * bz + v * cz;
                l.triangle[at] = static_cast<int32_t>(i);
            }
        }
    }
}

}  // namespace

void SampleTriangles(TileLattice& lattice, size_t triangleCount,
                     const LatticeTriangleCorners& cornersOf) {
    TileLattice& l = lattice;
    const size_t size = static_cast<size_t>(std::max(l.columns, 0)) * std::max(l.rows, 0);
    l.z.assign(size, 0);
    l.triangle.assign(size, -1);
    if (size == 0 || !(l.stepX > 0) || !(l.stepY > 0)) return;
    SampleInto(l, {0, l.columns - 1, 0, l.rows - 1}, triangleCount, [](size_t k) { return k; },
               cornersOf);
}

void ResampleTriangles(TileLattice& lattice, int32_t column0, int32_t column1, int32_t row0,
                       int32_t row1, const std::vector<uint32_t>& candidates,
                       const LatticeTriangleCorners& cornersOf) {
    TileLattice& l = lattice;
    column0 = std::max(column0, 0);
    row0 = std::max(row0, 0);
    column1 = std::min(column1, l.columns - 1);
    row1 = std::min(row1, l.rows - 1);
    if (column0 > column1 || row0 > row1 || !(l.stepX > 0) || !(l.stepY > 0) ||
        l.z.size() != static_cast<size_t>(l.columns) * l.rows ||
        l.triangle.size() != l.z.size())
        return;
    for (int32_t row = row0; row <= row1; ++row)
        for (int32_t column = column0; column <= column1; ++column) {
            l.z[l.Index(column, row)] = 0;
            l.triangle[l.Index(column, row)] = -1;
        }
    SampleInto(
        l, {column0, column1, row0, row1}, candidates.size(),
        [&candidates](size_t k) { return static_cast<size_t>(candidates[k]); }, cornersOf);
}

namespace {

// A corner of a TIN triangle's part in a cell: its place in the cell's (u, v) and the TIN's
// height there.
struct CellCorner {
    double u, v, z;
};

// A triangle cut by three sides has at most six corners.
struct CellPolygon {
    std::array<CellCorner, 8> corners;
    int32_t count = 0;
};

// The part of `polygon` where side(u, v) >= 0, side linear; the heights follow along the
// cut sides, the TIN being a plane over the triangle.
template <class Side>
void ClipBy(CellPolygon& polygon, const Side& side) {
    const int32_t n = polygon.count;
    std::array<double, 8> sides;
    bool cut = false;
    for (int32_t k = 0; k < n; ++k) {
        sides[k] = side(polygon.corners[k].u, polygon.corners[k].v);
        cut = cut || !(sides[k] >= 0);
    }
    // Wholly on the side: every corner kept as it is, none added.
    if (!cut) return;
    CellPolygon out;
    for (int32_t k = 0; k < n; ++k) {
        const CellCorner& a = polygon.corners[k];
        const CellCorner& b = polygon.corners[(k + 1) % n];
        const double sa = sides[k], sb = sides[(k + 1) % n];
        if (sa >= 0) out.corners[out.count++] = a;
        if ((sa < 0 && sb > 0) || (sa > 0 && sb < 0)) {
            const double t = sa / (sa - sb);
            out.corners[out.count++] = {a.u + t * (b.u - a.u), a.v + t * (b.v - a.v),
                                        a.z + t * (b.z - a.z)};
        }
    }
    polygon = out;
}

// Which deviations a walk of triangles finds: every tile's at every level into entries
// tile * levelCount + level, or one tile's at one level into entry 0.
struct MeasuredPart {
    int32_t levelCount = 0;
    int32_t firstLevel = 0, lastLevel = 0;
    int64_t column = -1, row = -1;  // the one tile, -1 for all
};

// Of the triangles index(from)..index(to - 1), the deviations into `out` (see
// LatticeDeviations).
template <class Index>
void MeasureTriangles(const TileLattice& l, int32_t pointsPerTile, int32_t side,
                      const MeasuredPart& part, size_t from, size_t to, const Index& index,
                      const LatticeTriangleCorners& cornersOf, std::vector<double>& out) {
    const int32_t levelCount = part.levelCount;
    const bool one = part.column >= 0;
    auto raise = [&out, levelCount, one](size_t tile, int32_t level, double d) {
        double& e = out[one ? 0 : tile * levelCount + level];
        if (!(d <= e)) e = std::isnan(d) ? INFINITY : d;
    };
    // More cells than this in a triangle's box: its tiles are not measured but given up.
    constexpr int64_t kMostCells = 64;
    std::array<const double*, 3> c{};
    for (size_t k = from; k < to; ++k) {
        const size_t i = index(k);
        if (!cornersOf(i, c)) continue;
        const double x0 = std::min({c[0][0], c[1][0], c[2][0]});
        const double x1 = std::max({c[0][0], c[1][0], c[2][0]});
        const double y0 = std::min({c[0][1], c[1][1], c[2][1]});
        const double y1 = std::max({c[0][1], c[1][1], c[2][1]});
        // A triangle with a corner that is not a finite number lies on no tile's square.
        bool finite = true;
        for (const double* q : c)
            finite = finite && std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]);
        if (!finite) continue;
        for (int32_t level = part.firstLevel; level <= part.lastLevel; ++level) {
            const int32_t step = pointsPerTile >> level;
            if (step <= 0 || step << level != pointsPerTile) continue;
            const int32_t cells = side << level;  // along a side of the lattice
            const double cellX = step * l.stepX, cellY = step * l.stepY;
            // The cells the box meets. One it only touches needs no measuring: the
            // difference is continuous over a tile, and the cell's own triangles reach there.
            auto range = [cells](double lo, double hi, double origin, double cell, int64_t& a,
                                 int64_t& b) {
                const double fa = std::floor((lo - origin) / cell);
                const double fb = std::floor((hi - origin) / cell);
                if (!(fa <= fb) || fb < 0 || fa > cells - 1) return false;
                a = static_cast<int64_t>(std::clamp(fa, 0.0, cells - 1.0));
                b = static_cast<int64_t>(std::clamp(fb, 0.0, cells - 1.0));
                return true;
            };
            int64_t a0 = 0, a1 = -1, b0 = 0, b1 = -1;
            if (!range(x0, x1, l.originX, cellX, a0, a1) ||
                !range(y0, y1, l.originY, cellY, b0, b1))
                continue;
            if ((a1 - a0 + 1) * (b1 - b0 + 1) > kMostCells * kMostCells) {
                if (one) {
                    if (part.column >= a0 >> level && part.column <= a1 >> level &&
                        part.row >= b0 >> level && part.row <= b1 >> level)
                        raise(0, level, INFINITY);
                    continue;
                }
                for (int64_t b = b0 >> level; b <= b1 >> level; ++b)
                    for (int64_t a = a0 >> level; a <= a1 >> level; ++a)
                        raise(static_cast<size_t>(b * side + a), level, INFINITY);
                continue;
            }
            if (one) {
                // The box's cells in the one tile: each measured as the walk of all would.
                a0 = std::max(a0, part.column << level);
                a1 = std::min(a1, ((part.column + 1) << level) - 1);
                b0 = std::max(b0, part.row << level);
                b1 = std::min(b1, ((part.row + 1) << level) - 1);
            }
            for (int64_t b = b0; b <= b1; ++b)
                for (int64_t a = a0; a <= a1; ++a) {
                    const int32_t column = static_cast<int32_t>(a) * step;
                    const int32_t row = static_cast<int32_t>(b) * step;
                    const size_t k00 = l.Index(column, row), k10 = l.Index(column + step, row);
                    const size_t k01 = l.Index(column, row + step);
                    const size_t k11 = l.Index(column + step, row + step);
                    const size_t tile = static_cast<size_t>((b >> level) * side + (a >> level));
                    if (l.triangle[k00] < 0 || l.triangle[k10] < 0 || l.triangle[k01] < 0 ||
                        l.triangle[k11] < 0) {
                        raise(tile, level, INFINITY);
                        continue;
                    }
                    const double z00 = l.z[k00], z10 = l.z[k10], z01 = l.z[k01], z11 = l.z[k11];
                    // The TIN triangle cut down to each half of the cell: the difference of
                    // the two planes is largest at a corner of the cut.
                    double d = 0;
                    CellPolygon whole;
                    for (const double* q : c)
                        whole.corners[whole.count++] = {(q[0] - l.X(column)) / cellX,
                                                        (q[1] - l.Y(row)) / cellY, q[2]};
                    // A triangle wholly in one half needs no cutting, and the other half
                    // meets it on their common side at most, where the planes agree.
                    auto within = [&whole](int half) {
                        for (int32_t k = 0; k < 3; ++k) {
                            const CellCorner& p = whole.corners[k];
                            if (half == 0 ? !(p.v >= 0 && p.u <= 1 && p.u >= p.v)
                                          : !(p.u >= 0 && p.v <= 1 && p.v >= p.u))
                                return false;
                        }
                        return true;
                    };
                    const int only = within(0) ? 0 : (within(1) ? 1 : -1);
                    for (int half = 0; half < 2; ++half) {
                        if (only >= 0 && half != only) continue;
                        CellPolygon polygon = whole;
                        // (0,0) (1,1) (1,0): v >= 0, u <= 1, u >= v; (0,0) (0,1) (1,1):
                        // u >= 0, v <= 1, v >= u. A rounding's slack keeps a part on a side.
                        constexpr double kSlack = 1e-12;
                        if (only < 0 && half == 0) {
                            ClipBy(polygon, [](double, double v) { return v + kSlack; });
                            ClipBy(polygon, [](double u, double) { return 1 - u + kSlack; });
                            ClipBy(polygon, [](double u, double v) { return u - v + kSlack; });
                        } else if (only < 0) {
                            ClipBy(polygon, [](double u, double) { return u + kSlack; });
                            ClipBy(polygon, [](double, double v) { return 1 - v + kSlack; });
                            ClipBy(polygon, [](double u, double v) { return v - u + kSlack; });
                        }
                        for (int32_t k = 0; k < polygon.count; ++k) {
                            const CellCorner& p = polygon.corners[k];
                            const double plane = half == 0
                                                     ? z00 + (z10 - z00) * p.u + (z11 - z10) * p.v
                                                     : z00 + (z11 - z01) * p.u + (z01 - z00) * p.v;
                            d = std::max(d, std::abs(p.z - plane));
                        }
                    }
                    if (std::isnan(d)) d = INFINITY;
                    // The roundings of the planes' sums, with room to spare.
                    const double scale = std::abs(z00) + std::abs(z10) + std::abs(z01) +
                                         std::abs(z11) + std::abs(c[0][2]) + std::abs(c[1][2]) +
                                         std::abs(c[2][2]);
                    raise(tile, level,
                          d + 1e-12 * scale *
                                  (1 + std::abs(x1 - x0) / cellX + std::abs(y1 - y0) / cellY));
                }
        }
    }
}

}  // namespace

std::vector<double> LatticeDeviations(const TileLattice& lattice, int32_t pointsPerTile,
                                      int32_t tilesPerSide, int32_t levels, size_t triangleCount,
                                      const LatticeTriangleCorners& cornersOf) {
    const TileLattice& l = lattice;
    const int32_t side = std::max(tilesPerSide, 0);
    const int32_t levelCount = std::max(levels, 0);
    std::vector<double> out(static_cast<size_t>(side) * side * levelCount, 0.0);
    if (out.empty() || pointsPerTile <= 0 || !(l.stepX > 0) || !(l.stepY > 0) ||
        l.columns < side * pointsPerTile + 1 || l.rows < side * pointsPerTile + 1)
        return std::vector<double>(out.size(), INFINITY);
    for (int32_t level = 0; level < levelCount; ++level)
        if ((pointsPerTile >> level) << level != pointsPerTile)
            for (size_t t = 0; t < out.size() / levelCount; ++t)
                out[t * levelCount + level] = INFINITY;
    // The triangles in parts, each into deviations of its own, then the largest of each.
    constexpr size_t kParts = 4;
    std::array<std::vector<double>, kParts> parts;
    for (std::vector<double>& part : parts) part.assign(out.size(), 0.0);
    const MeasuredPart all{levelCount, 0, levelCount - 1, -1, -1};
    ForEachRange(kParts, triangleCount >= 20000 ? 2 : kParts + 1, [&](int64_t begin, int64_t end) {
        for (int64_t part = begin; part < end; ++part)
            MeasureTriangles(
                l, pointsPerTile, side, all, triangleCount * part / kParts,
                triangleCount * (part + 1) / kParts, [](size_t k) { return k; }, cornersOf,
                parts[part]);
    });
    for (const std::vector<double>& part : parts)
        for (size_t k = 0; k < out.size(); ++k) out[k] = std::max(out[k], part[k]);
    return out;
}

bool LatticeTilesReached(const TileLattice& lattice, int32_t pointsPerTile, int32_t tilesPerSide,
                         const std::array<const double*, 3>& c, TileRange& range) {
    const TileLattice& l = lattice;
    for (const double* q : c)
        if (!std::isfinite(q[0]) || !std::isfinite(q[1])) return false;
    const double cellX = pointsPerTile * l.stepX, cellY = pointsPerTile * l.stepY;
    const double x0 = std::min({c[0][0], c[1][0], c[2][0]});
    const double x1 = std::max({c[0][0], c[1][0], c[2][0]});
    const double y0 = std::min({c[0][1], c[1][1], c[2][1]});
    const double y1 = std::max({c[0][1], c[1][1], c[2][1]});
    // Widened well beyond the roundings of the cells' own divisions, which give a level's
    // cells from a step a power of two smaller.
    constexpr double kWiden = 1e-6;
    auto span = [tilesPerSide](double lo, double hi, double origin, double cell, int32_t& a,
                               int32_t& b) {
        const double fa = std::floor((lo - origin) / cell - kWiden);
        const double fb = std::floor((hi - origin) / cell + kWiden);
        if (!(fa <= fb) || fb < 0 || fa > tilesPerSide - 1) return false;
        a = static_cast<int32_t>(std::clamp(fa, 0.0, tilesPerSide - 1.0));
        b = static_cast<int32_t>(std::clamp(fb, 0.0, tilesPerSide - 1.0));
        return true;
    };
    return span(x0, x1, l.originX, cellX, range.column0, range.column1) &&
           span(y0, y1, l.originY, cellY, range.row0, range.row1);
}

double TileLatticeDeviation(const TileLattice& lattice, int32_t pointsPerTile,
                            int32_t tilesPerSide, int32_t levels, size_t tile, int32_t level,
                            const std::vector<uint32_t>& candidates,
                            const LatticeTriangleCorners& cornersOf) {
    const TileLattice& l = lattice;
    const int32_t side = std::max(tilesPerSide, 0);
    if (level < 0 || level >= levels || tile >= static_cast<size_t>(side) * side ||
        pointsPerTile <= 0 || !(l.stepX > 0) || !(l.stepY > 0) ||
        l.columns < side * pointsPerTile + 1 || l.rows < side * pointsPerTile + 1 ||
        (pointsPerTile >> level) << level != pointsPerTile)
        return INFINITY;
    std::vector<double> out(1, 0.0);
    const MeasuredPart one{levels, level, level, static_cast<int64_t>(tile % side),
                           static_cast<int64_t>(tile / side)};
    MeasureTriangles(
        l, pointsPerTile, side, one, 0, candidates.size(),
        [&candidates](size_t k) { return static_cast<size_t>(candidates[k]); }, cornersOf, out);
    return out[0];
}
