// The cross-section file reader on one input: a file it refuses is told and leaves the
// sections in memory as they were; one it takes holds sane sections and reads back the same
// from what is written of it.
#include <cstring>

#include "section/section_files.h"
#include "section_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshSections();
    FUZZ_CHECK(EnsureCrossSectionRoom(1, 10, 300));
    CrossSection& kept = *GetCrossSection(1);
    kept = CrossSection{};
    std::strcpy(kept.name, "KEEP");
    kept.points.resize(1);
    g_crossSectionCount = 1;
    g_pointZMin = 1, g_pointZMax = 2;
    fuzz::WriteInput("in.ODN", data, size);
    const std::filesystem::path base = fuzz::Folder() / "in.ALG";

    const int32_t read = ReadOdnFile(base);
    FUZZ_CHECK(read == 0 || read == -2);
    if (read != 0) {
        FUZZ_CHECK(RecordedMessages().size() == 1);
        FUZZ_CHECK(g_crossSectionCount == 1 && std::strcmp(GetCrossSection(1)->name, "KEEP") == 0);
        FUZZ_CHECK(g_pointZMin == 1 && g_pointZMax == 2);
        return 0;
    }
    FUZZ_CHECK(RecordedMessages().empty());
    fuzz::CheckCrossSections();
    // A number wider than its field cannot be written in its columns.
    if (!fuzz::SectionsFitTheirFields()) return 0;
    const int32_t sections = g_crossSectionCount;
    const std::string text = FormatOdnText();
    const std::filesystem::path again = fuzz::Folder() / "again.ALG";
    FUZZ_CHECK(WriteOdnJdnFiles(again, 1) == 0);
    FUZZ_CHECK(ReadOdnFile(again) == 0);
    FUZZ_CHECK(g_crossSectionCount == sections);
    FUZZ_CHECK(FormatOdnText() == text);
    return 0;
}
