// The survey point formats of 外部データ取り込み and the route SIMA: the first byte picks the
// reader and its options, the rest is the file. Whatever is loaded is finite and named
// within its field; a refused route leaves the points as they were.
#include <cmath>
#include <cstring>

#include "exchange/delimited_text.h"
#include "exchange/import_request.h"
#include "exchange/point_file_reader.h"
#include "exchange/sima_route.h"
#include "fuzz_support.h"

namespace {
void CheckPoints(int32_t from) {
    for (int32_t i = from; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        FUZZ_CHECK(std::memchr(p.name, '\0', sizeof p.name) != nullptr);
    }
    FUZZ_CHECK(g_points[g_pointCount + 1].hidden == kEndMarker);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    ++data;
    --size;
    fuzz::FreshModel(2);
    g_importRequest.swapXY = (pick >> 4) & 1;
    g_importRequest.intensityLowerLimit = (pick >> 5) & 1 ? 50 : 0;
    g_importRequest.belowLimitMode = (pick >> 6) % 3;
    const int32_t before = g_pointCount;
    const int32_t takeZero = (pick >> 7) & 1;
    const int32_t addError = (pick >> 5) & 1;
    ImportSkippedLines skipped;
    static constexpr int32_t kKinds[] = {kImportKindRnd,  kImportKindSima, kImportKindWing,
                                         kImportKindBlueTrend, kImportKindTrend, kImportKindJec,
                                         kImportKindSeiko, kImportKindSunmap};
    const unsigned reader = pick & 0x0F;
    if (reader < 8) {
        const std::filesystem::path path = fuzz::WriteInput("in.txt", data, size);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        FUZZ_CHECK(file != nullptr);
        ReadImportPointFile(file, kKinds[reader], takeZero, 3, addError, pick % 6, &skipped);
        std::fclose(file);
        FUZZ_CHECK(g_pointCount >= before);
    } else if (reader < 12) {
        ReadDelimitedPointText(fuzz::WriteInput("in.txt", data, size), takeZero, 3, addError, pick % 6,
                               &skipped);
        FUZZ_CHECK(g_pointCount >= before);
    } else {
        const int32_t result = ReadRouteSima(fuzz::WriteInput("in.SIM", data, size), &skipped);
        if (result != 0 && result != -1) FUZZ_CHECK(g_pointCount == before);
    }
    CheckPoints(1);
    return 0;
}
