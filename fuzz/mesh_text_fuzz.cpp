// The mesh text import: every loaded point finite and every TIN index a point, or the
// loaded data left as it was.
#include <cmath>

#include "fuzz_support.h"
#include "volume/mesh_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshModel(3);
    const std::filesystem::path path = fuzz::WriteInput("in.csv", data, size);
    const int32_t rule = size % 3;
    if (ImportMeshText(path.string(), rule, 1.5) != 0) {
        FUZZ_CHECK(g_pointCount == 3 && g_tinEdgeCount == 0);
        return 0;
    }
    for (int32_t i = 1; i <= g_pointCount; ++i)
        FUZZ_CHECK(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z));
    fuzz::CheckTin();
    return 0;
}
