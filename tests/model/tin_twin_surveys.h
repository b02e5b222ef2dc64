#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace tintest {

// Four points nearly on one circle, in cells of 60 m over the square: a side A-B of 0.2 to
// 1 m, a twin E a micrometre to ten beside B, and P on the circle through A, B and E, moved
// in or out by a millionth to a thirtieth of a thousandth of its radius. Near 1e6 the
// rounded midpoint of A-B moves E's value by more than that.
inline void TwinsBesideAnEnd(std::vector<std::array<double, 2>>& points, std::mt19937_64& rng) {
    std::uniform_real_distribution<long double> u(0.0L, 1.0L);
    const long double turn = 6.283185307179586476925286766559L;
    for (int32_t row = 0; row < 16; ++row) {
        for (int32_t column = 0; column < 16; ++column) {
            const long double cx = 30 + 60 * row + 20 * u(rng), cy = 30 + 60 * column + 20 * u(rng);
            const long double h = 0.1L + 0.4L * u(rng), along = turn * u(rng);
            const long double ax = cx - h * std::cos(along), ay = cy - h * std::sin(along);
            const long double bx = cx + h * std::cos(along), by = cy + h * std::sin(along);
            const long double gap = std::pow(10.0L, -6 + u(rng)), away = turn * u(rng);
            const long double ex = bx + gap * std::cos(away), ey = by + gap * std::sin(away);
            // The circle through A, B and E, about A.
            const long double px = bx - ax, py = by - ay, qx = ex - ax, qy = ey - ay;
            const long double d = 2 * (px * qy - py * qx);
            const long double ox = (qy * (px * px + py * py) - py * (qx * qx + qy * qy)) / d;
            const long double oy = (px * (qx * qx + qy * qy) - qx * (px * px + py * py)) / d;
            const long double radius = std::hypot(ox, oy);
            if (!(radius < 50)) continue;
            const long double at = turn * u(rng);
            const long double moved =
                radius * (1 + (u(rng) < 0.5 ? -1 : 1) * std::pow(10.0L, -6 + 1.5L * u(rng)));
            for (auto [x, y] : {std::pair{ax, ay}, std::pair{bx, by}, std::pair{ex, ey},
                                std::pair{ax + ox + moved * std::cos(at), ay + oy + moved * std::sin(at)}})
                points.push_back({static_cast<double>(x), static_cast<double>(y)});
        }
    }
}

}  // namespace tintest
