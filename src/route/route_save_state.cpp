#include "route/route_save_state.h"

#include <cstdint>
#include <string>

#include "model/terrain_data.h"
#include "route/alg_file.h"
#include "route/route_data.h"
#include "route/station_files.h"
#include "route/yso_file.h"
#include "section/section_files.h"
#include "section/section_records.h"

namespace {
uint64_t g_storedRoute = 0;
const bool g_registered = [] {
    RegisterDataModelReset([] { g_storedRoute = 0; });
    return true;
}();

// The route's files as a save would write them, folded into one number.
uint64_t RouteFingerprint() {
    uint64_t hash = 14695981039346656037ull;
    for (const std::string& text :
         {FormatAlgText(), FormatRsnText(), FormatYsoText(), FormatOdnText(), FormatJdnText()}) {
        for (const unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        hash ^= 0xFF;  // where one file ends and the next begins
        hash *= 1099511628211ull;
    }
    return hash;
}

bool RoutePresent() {
    return g_ipPointCount > 0 || g_stationCount > 0 || g_plusStakeCount > 0 || g_crossSectionCount > 0;
}
}  // namespace

void NoteRouteStored() { g_storedRoute = RoutePresent() ? RouteFingerprint() : 0; }

bool RouteUnsaved() { return RoutePresent() && RouteFingerprint() != g_storedRoute; }

void RunRouteImport(const std::function<void()>& read) {
    const bool present = RoutePresent();
    const uint64_t before = RouteFingerprint();
    read();
    if (RoutePresent() != present || RouteFingerprint() != before) NoteRouteStored();
}
