// The latitude/longitude list: whatever it loads is a finite point.
#include <cmath>

#include "exchange/delimited_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two sample points are loaded first, so the count check below also shows that a read never
    // drops points already there.
    fuzz::FreshModel(2);
    g_planeZone = 9;
    const int32_t before = g_pointCount;
    const std::filesystem::path path = fuzz::WriteInput("in.csv", data, size);
    // The input's length parity picks the second argument, so both of its settings get exercised.
    const int32_t result = ReadLatLongPointFile(path, size % 2, 3, 0, 5);
    FUZZ_CHECK(g_pointCount >= before);
    // Starting at 1 covers the preloaded points as well as any appended ones.
    for (int32_t i = 1; i <= g_pointCount; ++i)
        FUZZ_CHECK(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z));
    (void)result;
    return 0;
}
