// The earthwork's plan reader on one input over three current sections: a file it
// refuses is told and leaves the plan as it was; a plan it takes keeps its counts within
// its points, and the earthwork and the cross-point check run over it.
#include <cstring>

#include "section/earthwork.h"
#include "section/section_files.h"
#include "section_fuzz_support.h"

namespace {
// Ground flat at 10 over +-15 at 0, 20 and 40 m, and a plan of its own for each.
const char kGround[] =
    "********************\r\n********************\r\n********************\r\n"
    "********************\r\n********************\r\n"
    "  1NO.0               0.000      10.000       0.000  0\r\n   -15.000    10.000\r\n    15.000    10.000\r\nE\r\n"
    "  2NO.1              20.000      10.000       0.000  0\r\n   -15.000    10.000\r\n    15.000    10.000\r\nE\r\n"
    "  3NO.2              40.000      10.000       0.000  0\r\n   -15.000    10.000\r\n    15.000    10.000\r\nE\r\n";
const char kPlan[] =
    "********************\r\n********************\r\n********************\r\n"
    "********************\r\n********************\r\n"
    "  1NO.0               0.000       8.000       0.000  0\r\n    -2.000     8.000\r\n    -4.000    10.000\r\nE\r\n"
    "  2NO.1              20.000       8.000       0.000  0\r\n    -2.000     8.000\r\n    -4.000    10.000\r\nE\r\n"
    "  3NO.2              40.000       8.000       0.000  0\r\n    -2.000     8.000\r\n    -4.000    10.000\r\nE\r\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshSections();
    InitEarthworkDefaults();
    FUZZ_CHECK(WriteFileBytes(fuzz::Folder() / "ground.ODN", kGround));
    FUZZ_CHECK(WriteFileBytes(fuzz::Folder() / "plan.ODN", kPlan));
    FUZZ_CHECK(ReadOdnFile(fuzz::Folder() / "ground.ODN") == 0 && g_crossSectionCount == 3);
    FUZZ_CHECK(ReadPlanOdnFile(fuzz::Folder() / "plan.ODN") == 0);
    int32_t counts[3][2];
    for (int32_t k = 1; k <= 3; ++k) counts[k - 1][0] = GetPlanSection(k)->leftCount, counts[k - 1][1] = GetPlanSection(k)->rightCount;
    ClearRecordedMessages();

    const std::filesystem::path input = fuzz::WriteInput("in.ODN", data, size);
    const int32_t read = ReadPlanOdnFile(input);
    FUZZ_CHECK(read == 0 || read == -2);
    if (read != 0) {
        FUZZ_CHECK(RecordedMessages().size() == 1);
        FUZZ_CHECK(g_earthworkPlanPath == (fuzz::Folder() / "plan.ODN").string());
        for (int32_t k = 1; k <= 3; ++k)
            FUZZ_CHECK(GetPlanSection(k)->leftCount == counts[k - 1][0] && GetPlanSection(k)->rightCount == counts[k - 1][1]);
        return 0;
    }
    FUZZ_CHECK(RecordedMessages().empty());
    FUZZ_CHECK(g_planSectionCount >= 1 && g_planSectionCount <= 3);
    for (int32_t k = 1; k <= 3; ++k) {
        const PlanSection* p = GetPlanSection(k);
        FUZZ_CHECK(p != nullptr);
        const int32_t held = static_cast<int32_t>(p->points.size()) - 1;
        FUZZ_CHECK(p->leftCount >= 0 && p->leftCount <= held && p->rightCount >= 0 && p->rightCount <= held);
    }
    CalcEarthwork();
    AdjustCrossSectionPoints(0.1, 1);
    fuzz::CheckCrossSections();
    return 0;
}
