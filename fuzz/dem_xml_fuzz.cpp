// The elevation-mesh reader on one input, zone pass then import pass after two points
// already loaded: the cells are finite points inside their envelope's neighbourhood, named
// empty or "_W"; a refused file leaves the two points alone.
#include <cmath>
#include <cstring>

#include "exchange/dem_xml.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshModel(2);
    g_useWorldDatum = size % 2 == 0 ? 1 : 0;
    const RandomPoint first = g_points[1], second = g_points[2];
    const std::filesystem::path path = fuzz::WriteInput("in.xml", data, size);

    const int32_t zone = ImportGsiXmlDem(1, path);
    FUZZ_CHECK(zone == 0 || zone == -1);
    FUZZ_CHECK(g_planeZone >= 0 && g_planeZone <= 19);
    FUZZ_CHECK(g_pointCount == 2);

    if (g_planeZone == 0) g_planeZone = 1 + static_cast<int32_t>(size % 19);
    const int32_t read = ImportGsiXmlDem(0, path);
    FUZZ_CHECK(read == 0 || read == -1);
    FUZZ_CHECK(g_pointCount >= 2);
    FUZZ_CHECK(std::memcmp(&g_points[1], &first, sizeof first) == 0);
    FUZZ_CHECK(std::memcmp(&g_points[2], &second, sizeof second) == 0);
    if (read != 0) FUZZ_CHECK(g_pointCount == 2);
    FUZZ_CHECK(g_points[g_pointCount + 1].hidden == kEndMarker);
    for (int32_t i = 3; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        FUZZ_CHECK(p.name[0] == 0 || std::strcmp(p.name, "_W") == 0);
        FUZZ_CHECK(std::strcmp(p.name, "_W") != 0 || p.z == 0);
    }
    return 0;
}
