#include "route/route_save_state.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "model/terrain_data.h"
#include "route/alg_file.h"
#include "route/route_data.h"
#include "route/station_files.h"
#include "route/yso_file.h"
#include "section/section_calc.h"
#include "section/section_files.h"
#include "section/section_records.h"

namespace {
// The plan (IPs and stations: .ALG, .RSN, .YSO) and the sections (.ODN, .JDN) as last read or
// saved; the simple-section save writes only the plan.
uint64_t g_storedPlan = 0;
uint64_t g_storedSections = 0;
uint64_t g_storedSimpleSections = 0;  // the edition of the work file last read or written
const bool g_registered = [] {
    RegisterDataModelReset([] {
        g_storedPlan = g_storedSections = 0;
        g_storedSimpleSections = SimpleSectionsEdition();
    });
    return true;
}();

// Files as a save would write them, folded into one number.
uint64_t Fingerprint(std::initializer_list<std::string> texts) {
    uint64_t hash = 14695981039346656037ull;
    for (const std::string& text : texts) {
        for (const unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        hash ^= 0xFF;  // where one file ends and the next begins
        hash *= 1099511628211ull;
    }
    return hash;
}

uint64_t PlanFingerprint() { return Fingerprint({FormatAlgText(), FormatRsnText(), FormatYsoText()}); }

// Without sections there is nothing in them to keep: the same as none stored.
uint64_t SectionsFingerprint() {
    if (g_crossSectionCount <= 0 && g_longCrossingCount <= 0) return 0;
    return Fingerprint({FormatOdnText(), FormatJdnText()});
}

bool RoutePresent() {
    return g_ipPointCount > 0 || g_stationCount > 0 || g_plusStakeCount > 0 || g_crossSectionCount > 0;
}
}  // namespace

void NoteRouteStored() {
    const bool present = RoutePresent();
    g_storedPlan = present ? PlanFingerprint() : 0;
    g_storedSections = present ? SectionsFingerprint() : 0;
}

void NoteRoutePlanStored() {
    if (RoutePresent()) g_storedPlan = PlanFingerprint();
}

bool RouteUnsaved() {
    return RoutePresent() && (PlanFingerprint() != g_storedPlan || SectionsFingerprint() != g_storedSections);
}

void NoteSimpleSectionsStored() { g_storedSimpleSections = SimpleSectionsEdition(); }

bool SimpleSectionsUnsaved() {
    return g_simpleSectionCount > 0 && SimpleSectionsEdition() != g_storedSimpleSections;
}

void RunRouteImport(const std::function<void()>& read) {
    const bool present = RoutePresent();
    const uint64_t plan = PlanFingerprint(), sections = SectionsFingerprint();
    read();
    if (RoutePresent() != present || PlanFingerprint() != plan || SectionsFingerprint() != sections) NoteRouteStored();
}
