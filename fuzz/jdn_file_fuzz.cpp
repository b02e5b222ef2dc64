// The longitudinal file reader on one input: a file it refuses is told and leaves the
// CROSS list as it was, whatever count the file claims; a list it takes is written and
// read back the same.
#include <cstring>

#include "section/section_files.h"
#include "section_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshSections();
    FUZZ_CHECK(GrowLongCrossingBlock(5) == 0);
    g_longCrossingCapacity = 5;
    g_longCrossings[1] = LongCrossing{1, 2, 3, 0, 0, 4, "OLD"};
    g_longCrossingCount = 1;
    fuzz::WriteInput("in.JDN", data, size);
    const std::filesystem::path base = fuzz::Folder() / "in.ALG";

    const int32_t read = ReadJdnFile(base);
    FUZZ_CHECK(read == 0 || read == -2);
    if (read != 0) {
        FUZZ_CHECK(RecordedMessages().size() == 1);
        FUZZ_CHECK(g_longCrossingCount == 1 && g_longCrossingCapacity == 5);
        FUZZ_CHECK(std::strcmp(g_longCrossings[1].name, "OLD") == 0);
        return 0;
    }
    FUZZ_CHECK(RecordedMessages().empty());
    const int32_t n = g_longCrossingCount;
    FUZZ_CHECK(n >= 0 && n < static_cast<int32_t>(g_longCrossings.size()));
    // The list is only as long as the file's lines: a line is at least "E" and its end.
    FUZZ_CHECK(static_cast<size_t>(n) <= size / 2);
    for (int32_t i = 1; i <= n; ++i) FUZZ_CHECK(std::memchr(g_longCrossings[i].name, 0, sizeof g_longCrossings[i].name));
    // A number wider than its field cannot be written in its columns.
    if (!fuzz::CrossingsFitTheirFields()) return 0;
    const std::string text = FormatJdnText();
    const std::filesystem::path again = fuzz::Folder() / "again.ALG";
    FUZZ_CHECK(WriteOdnJdnFiles(again, 2) == 0);
    FUZZ_CHECK(ReadJdnFile(again) == 0);
    FUZZ_CHECK(g_longCrossingCount == n);
    FUZZ_CHECK(FormatJdnText() == text);
    return 0;
}
