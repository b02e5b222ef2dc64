// The elevation list (.HLT): a file is read or refused, what is read the quantity table
// can show in short cells, and a refused file leaves the table as it was.
#include <cmath>

#include "contour/elevation_table.h"
#include "contour/slice_quantities.h"
#include "contour/slice_store.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (InitDataModel(), true);
    (void)ready;
    ClearRecordedMessages();
    ClearSliceLevels();
    AppendSliceLevel(10, 1);
    AppendSliceLevel(11, 0);
    const std::filesystem::path path = fuzz::WriteInput("in.HLT", data, size);
    const int32_t result = ReadLevelListFile(path.string(), size % 2 == 1);
    FUZZ_CHECK(result == 0 || result == 2);
    if (result == 2) {
        FUZZ_CHECK(g_sliceLevelCount == 2 && g_sliceLevels[2].elevation == 11);
        FUZZ_CHECK(RecordedMessages().size() == 1);
        return 0;
    }
    FUZZ_CHECK(g_sliceLevelCount >= 0 && g_sliceLevelCount <= kSliceLevelCapacity);
    FUZZ_CHECK(g_sliceLevels.size() == static_cast<size_t>(g_sliceLevelCount) + 1);
    // No more rows than lines in the file.
    FUZZ_CHECK(static_cast<size_t>(g_sliceLevelCount) <= size / 2);
    for (int32_t d : {g_sliceAreaDecimals, g_sliceAverageDecimals, g_sliceVolumeDecimals,
                      g_sliceElevationDecimals, g_sliceDepthDecimals})
        FUZZ_CHECK(d >= 0 && d <= kSliceDecimalsMax);
    for (int32_t i = 1; i <= g_sliceLevelCount; ++i) {
        for (const QuantityLayout layout : {QuantityLayout::kStorage, QuantityLayout::kEarthwork})
            for (const std::string& cell : QuantityListCells(layout, i)) FUZZ_CHECK(cell.size() <= 24);
    }
    FUZZ_CHECK(QuantityTableText(QuantityLayout::kStorage).size() <=
               1000 + 128 * static_cast<size_t>(g_sliceLevelCount));
    return 0;
}
