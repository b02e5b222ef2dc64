#include "view/tile_lattice.h"

#include <algorithm>
#include <cmath>

void SampleTriangles(TileLattice& lattice, size_t triangleCount,
                     const LatticeTriangleCorners& cornersOf) {
    TileLattice& l = lattice;
    const size_t size = static_cast<size_t>(std::max(l.columns, 0)) * std::max(l.rows, 0);
    l.z.assign(size, 0);
    l.triangle.assign(size, -1);
    if (size == 0 || !(l.stepX > 0) || !(l.stepY > 0)) return;
    // The lattice points between lo and hi along one axis, limited to the lattice.
    auto span = [](double lo, double hi, double origin, double step, int32_t count, int32_t& first,
                   int32_t& last) {
        const double a = std::ceil((lo - origin) / step), b = std::floor((hi - origin) / step);
        if (!(a <= b) || b < 0 || a > count - 1) return false;
        first = static_cast<int32_t>(std::max(a, 0.0));
        last = static_cast<int32_t>(std::min(b, static_cast<double>(count - 1)));
        return true;
    };
    std::array<const double*, 3> c{};
    for (size_t i = 0; i < triangleCount; ++i) {
        if (!cornersOf(i, c)) continue;
        const double ax = c[0][0], ay = c[0][1], az = c[0][2];
        const double bx = c[1][0] - ax, by = c[1][1] - ay, bz = c[1][2] - az;
        const double cx = c[2][0] - ax, cy = c[2][1] - ay, cz = c[2][2] - az;
        const double area = bx * cy - by * cx;
        if (!(std::abs(area) > 0) || !std::isfinite(area)) continue;
        int32_t i0, i1, j0, j1;
        if (!span(std::min({c[0][0], c[1][0], c[2][0]}), std::max({c[0][0], c[1][0], c[2][0]}),
                  l.originX, l.stepX, l.columns, i0, i1) ||
            !span(std::min({c[0][1], c[1][1], c[2][1]}), std::max({c[0][1], c[1][1], c[2][1]}),
                  l.originY, l.stepY, l.rows, j0, j1))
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
                const size_t k = l.Index(column, row);
                l.z[k] = az + u * bz + v * cz;
                l.triangle[k] = static_cast<int32_t>(i);
            }
        }
    }
}
