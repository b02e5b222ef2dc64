#pragma once
// What the section file targets share: three route stations 20 m apart across the x axis
// and fresh section blocks.
#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "route/route_data.h"
#include "section/section_defaults.h"
#include "section/section_records.h"
#include "shell/work_files.h"

namespace fuzz {

inline void FreshSections() {
    FreshModel();
    InitRouteSectionDefaults();
    CreateSectionBlocks();
    g_sectionTempPath = (Folder() / "_#ovk$6.$$$").string();
    g_stationCapacity = 10;
    FUZZ_CHECK(GrowStationBlock(g_stationCapacity) == 0);
    for (int32_t i = 1; i <= 3; ++i) {
        StationRecord& s = g_stations[i];
        s = StationRecord{};
        s.addedDistance = 20.0 * (i - 1);
        s.x = s.addedDistance, s.leftY = -30, s.rightY = 30, s.leftX = s.rightX = s.x;
    }
    g_stationCount = 3;
}

// The sections hold what a reader may fill: counts within the points, names ended.
inline void CheckCrossSections() {
    for (int32_t k = 1; k <= g_crossSectionCount; ++k) {
        const CrossSection* s = GetCrossSection(k);
        FUZZ_CHECK(s != nullptr);
        FUZZ_CHECK(std::memchr(s->name, 0, sizeof s->name));
        const int32_t held = static_cast<int32_t>(s->points.size()) - 1;
        FUZZ_CHECK(s->leftCount >= 0 && s->leftCount <= held);
        FUZZ_CHECK(s->rightCount >= 0 && s->rightCount <= held);
        for (int32_t j = 1; j <= held; ++j) {
            FUZZ_CHECK(std::memchr(s->points[j].leftName, 0, sizeof s->points[j].leftName));
            FUZZ_CHECK(std::memchr(s->points[j].rightName, 0, sizeof s->points[j].rightName));
        }
    }
}

// A value the writers' fixed field of `width` columns ("%<width>.3f") holds: only such a
// file reads back the same.
inline bool FitsField(double v, int width) {
    double limit = 1;
    for (int i = 0; i < width - 5; ++i) limit *= 10;  // sign, point and three decimals
    return v > -limit + 0.0005 && v < limit * 10 - 0.0005;
}

inline bool SectionsFitTheirFields() {
    for (int32_t k = 1; k <= g_crossSectionCount; ++k) {
        const CrossSection* s = GetCrossSection(k);
        if (!FitsField(s->distance, 12) || !FitsField(s->height, 12) || !FitsField(s->height2, 12)) return false;
        if (s->centreEstimated < -99 || s->centreEstimated > 999) return false;
        for (int32_t j = 1; j < static_cast<int32_t>(s->points.size()); ++j) {
            const SectionPoint& p = s->points[j];
            if (j <= s->leftCount && (!FitsField(-std::fabs(p.leftOffset), 10) || !FitsField(p.leftHeight, 10)))
                return false;
            if (j <= s->rightCount && (!FitsField(p.rightOffset, 10) || !FitsField(p.rightHeight, 10))) return false;
        }
    }
    return true;
}

inline bool CrossingsFitTheirFields() {
    for (int32_t i = 1; i <= g_longCrossingCount && i < static_cast<int32_t>(g_longCrossings.size()); ++i) {
        const LongCrossing& c = g_longCrossings[i];
        if (!FitsField(c.distance, 12) || !FitsField(c.height, 12) || !FitsField(c.height2, 12)) return false;
    }
    return true;
}

}  // namespace fuzz
