// The section file readers (.ODN as current ground and as plan, .JDN, .QDN) on one input,
// then the earthwork over what was read: counts stay within the records, names end
// inside their fields, and the files written from what was read read back.
#include <cstring>

#include "section/earthwork.h"
#include "section/section_calc.h"
#include "section/section_files.h"
#include "section_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshSections();
    for (const char* ext : {"in.ODN", "in.JDN", "in.QDN"}) fuzz::WriteInput(ext, data, size);
    const std::filesystem::path base = fuzz::Folder() / "in.ALG";

    // A file refused is told and changes nothing; the rest runs over what is held.
    const int32_t odn = ReadOdnFile(base);
    FUZZ_CHECK(odn == 0 || odn == -2);
    fuzz::CheckCrossSections();
    const int32_t jdn = ReadJdnFile(base);
    FUZZ_CHECK(jdn == 0 || jdn == -2);
    FUZZ_CHECK(g_longCrossingCount >= 0 && g_longCrossingCount < static_cast<int32_t>(g_longCrossings.size()) + 1);
    const int32_t plan = ReadPlanOdnFile(fuzz::Folder() / "in.ODN");
    FUZZ_CHECK(plan == 0 || plan == -2 || (plan == -1 && g_hasSections == 0));
    CalcEarthwork();
    AdjustCrossSectionPoints(0.1, 1);
    // A field that is no number refuses the file (-1, told); the rest runs on.
    FUZZ_CHECK(ReadQdnFile(base) >= -1);

    FUZZ_CHECK(ReadOdnFile(base) == odn);
    // A number wider than its field cannot be written in its columns.
    if (!fuzz::SectionsFitTheirFields() || !fuzz::CrossingsFitTheirFields()) return 0;
    const int32_t sections = g_crossSectionCount;
    const std::filesystem::path again = fuzz::Folder() / "again.ALG";
    FUZZ_CHECK(WriteOdnJdnFiles(again, 0) == 0);
    FUZZ_CHECK(ReadOdnFile(again) == 0);
    FUZZ_CHECK(g_crossSectionCount == sections);
    FUZZ_CHECK(ReadJdnFile(again) == 0);
    return 0;
}
