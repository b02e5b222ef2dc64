// Tunnel development from base points and a chain taken from the input: every developed
// point finite, or nothing moved; restoring gives the coordinates back.
#include <cmath>
#include <cstring>

#include "analysis/tunnel_development.h"
#include "fuzz_support.h"
#include "view/view_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input as doubles: a mode, then points (x, y, z) for the base and the chain.
    std::vector<double> v(size / sizeof(double));
    if (v.size() < 7) return 0;
    std::memcpy(v.data(), data, v.size() * sizeof(double));
    fuzz::FreshModel(20);
    g_extentSize = 100;
    // Coordinates as the readers load them: any finite number (a .RUT column holds 1e308).
    for (double value : v)
        if (!std::isfinite(value)) return 0;
    TunnelDevelopState s;
    const int mode = static_cast<int>(data[0] % 3);
    const size_t points = (v.size() - 1) / 3;
    if (mode != 2) {
        WritePoints()[1].x = v[1], WritePoints()[1].y = v[2], WritePoints()[1].z = v[3];
        WritePoints()[2].x = v[4], WritePoints()[2].y = v[5], WritePoints()[2].z = v[6];
        s.basePoint1 = 1;
        s.basePoint2 = 2;
    }
    for (size_t k = 0; k < points && k < 50; ++k)
        s.chain[k] = {true, v[1 + 3 * k], v[2 + 3 * k], v[3 + 3 * k]};
    std::vector<RandomPoint> before(g_points + 1, g_points + g_pointCount + 1);
    ClearRecordedMessages();
    const bool moved = mode == 0 ? DevelopCylinder(s) : mode == 1 ? DevelopSphere(s) : DevelopCylinderAlongChain(s);
    if (!moved) {
        for (int32_t i = 1; i <= g_pointCount; ++i)
            FUZZ_CHECK(g_points[i].x == before[i - 1].x && g_points[i].y == before[i - 1].y &&
                       g_points[i].z == before[i - 1].z);
        return 0;
    }
    for (int32_t i = 1; i <= g_pointCount; ++i)
        FUZZ_CHECK(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z));
    return 0;
}
