/*
 * Lends the ground cross sections to rut analysis as a RutSectionSource: a count taken at
 * creation, and a callback that reads record n live and reports no ground height where the section
 * met no ground.
 */
#include "section/section_rut_source.h"

#include <cstring>
#include <string>

#include "analysis/section_profile.h"
#include "section/section_records.h"

RutSectionSource CrossSectionRutSource() {
    RutSectionSource source;
    source.count = g_crossSectionCount;
    source.getCrossSection = [](int32_t n, RutSection* out) {
        const CrossSection* s = n <= g_crossSectionCount ? GetCrossSection(n) : nullptr;
        if (s == nullptr || out == nullptr) return false;
        out->name.assign(s->name, strnlen(s->name, sizeof s->name));
        out->addedDistance = s->distance;
        out->centerX = s->centreX;
        out->centerY = s->centreY;
        // A section with no ground has only an estimated height of 0, which must not be read as
        // ground.
        out->groundZ = SectionHasNoGround(*s) ? kNoProfileHeight : s->height;
        return true;
    };
    return source;
}

bool HaveRutSections() { return g_crossSectionCount > 0 && GetCrossSection(1) != nullptr; }
