// The .BND reader: the outline it leaves names points, is closed, and comes back the same
// through the writer; a damaged file leaves none.
#include <vector>

#include "fuzz_support.h"
#include "model/bnd_file.h"

namespace {
constexpr int32_t kPoints = 40;

// A damaged file (1) leaves the outline empty and no point flagged.
int32_t Read(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f);
    const int32_t result = ReadBndFile(f);
    std::fclose(f);
    FUZZ_CHECK(result == 0 || result == 1);
    if (result == 1) {
        FUZZ_CHECK(g_outline[0] == 0);
        for (int32_t i = 1; i <= g_pointCount; ++i) FUZZ_CHECK(g_points[i].flags == 0);
    }
    return result;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshModel(kPoints);
    Read(fuzz::WriteInput("in.bnd", data, size));
    fuzz::CheckOutline();
    const int32_t n = g_outline[0];
    if (n == 0) return 0;
    FUZZ_CHECK(g_outline.IsClosed());

    const std::vector<int32_t> kept(g_outline.Data(), g_outline.Data() + n + 2);
    const std::filesystem::path document = fuzz::Folder() / "t.RND";
    WriteBndFile(document);
    fuzz::FreshModel(kPoints);
    FUZZ_CHECK(Read(fuzz::Folder() / "t.BND") == 0);
    FUZZ_CHECK(std::vector<int32_t>(g_outline.Data(), g_outline.Data() + n + 2) == kept);
    return 0;
}
