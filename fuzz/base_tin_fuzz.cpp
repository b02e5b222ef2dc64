// The base TIN of the TIN-against-TIN volume: the .TRI and .RND pair is refused or read
// in proportion to its length, and the run against a small current TIN ends. The input is
// split in two: the .TRI bytes (their length in the first two bytes) and the .RND bytes.
#include <cmath>

#include "fuzz_support.h"
#include "volume/tin_to_tin.h"

namespace {
// Two counter-clockwise triangles over a 10 m square, in the program's edge form.
void SquareTin() {
    fuzz::FreshModel(4);
    const double corners[4][2] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        WritePoints()[i + 1].x = corners[i][0];
        WritePoints()[i + 1].y = corners[i][1];
        WritePoints()[i + 1].z = i;
    }
    const TinEdge edges[] = {{1, 2, kNoApex, 3, 0}, {1, 3, 2, 4, 0}, {4, 1, kNoApex, 3, 0},
                             {2, 3, kNoApex, 1, 0}, {3, 4, kNoApex, 1, 0}};
    g_tinEdgeCount = 0;
    for (const TinEdge& e : edges) WriteTinEdges()[++g_tinEdgeCount] = e;
    SetTinEndRecord();
    g_tinPresent = -1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    SquareTin();
    const size_t split = std::min<size_t>(size - 2, data[0] | data[1] << 8);
    fuzz::WriteInput("base.TRI", data + 2, split);
    const std::filesystem::path base = fuzz::WriteInput("base.RND", data + 2 + split, size - 2 - split);

    std::vector<BaseTinRecord> records;
    int32_t highest = -1;
    const int32_t count = ReadBaseTinTriangles(base, &records, &highest);
    if (count == 0) {
        FUZZ_CHECK(records.empty() && highest == 0);
    } else {
        // Every record was in the file: 16 bytes of header, 16 per record.
        FUZZ_CHECK(16 + 16 * static_cast<size_t>(count) == split);
        FUZZ_CHECK(records.size() == static_cast<size_t>(count) + 2);
        FUZZ_CHECK(highest >= 1);
    }

    ClearRecordedMessages();
    TinVolumeRequest q;
    const int32_t pairs = CalcTinToTinVolume(base, &q);
    FUZZ_CHECK(pairs >= 0);  // no Escape key in the fuzzer
    if (count == 0) FUZZ_CHECK(pairs == 0 && RecordedMessages().size() == 1);
    for (double v : {q.plusVolume, q.minusVolume, q.plusArea, q.minusArea, q.zeroArea, q.totalArea})
        FUZZ_CHECK(std::isfinite(v));
    // The current TIN is only read.
    FUZZ_CHECK(g_tinEdgeCount == 5 && g_pointCount == 4);
    return 0;
}
