// The GPS log reader on one input, zone pass then import pass: the stations are finite, at
// least a metre apart and named within their field, one cross section each; a file that
// gives no route leaves the stations, the IP list and the vector layer as they were.
#include <cmath>
#include <cstring>

#include "dxf/dxf_store.h"
#include "exchange/gpx_track.h"
#include "fuzz_support.h"
#include "route/route_data.h"
#include "section/section_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshModel();
    g_ipPointCount = 1;
    std::strcpy(g_ipPoints[1].name, "OLD");
    g_stationCount = 0;
    g_dxfElementCount = 0;
    g_useWorldDatum = size % 2 == 0 ? 1 : 0;
    const std::filesystem::path path = fuzz::WriteInput("in.gpx", data, size);

    g_planeZone = 0;
    const int32_t zone = ReadGpxTrack(1, path);
    FUZZ_CHECK(zone == 0 || zone == -1 || zone == kGpxNoPoint);
    FUZZ_CHECK(g_planeZone >= 0 && g_planeZone <= 19);
    FUZZ_CHECK(g_ipPointCount == 1 && g_stationCount == 0);

    // The import runs in the zone found, or in one of its own when none was.
    if (g_planeZone == 0) g_planeZone = 1 + static_cast<int32_t>(size % 19);
    QueueMessageAnswer(size % 3 == 0 ? msg::kIdYes : msg::kIdNo);
    const int32_t read = ReadGpxTrack(0, path);
    FUZZ_CHECK(read == 0 || read == -1 || read == kGpxNoPoint);
    if (read != 0) {
        FUZZ_CHECK(g_ipPointCount == 1 && std::strcmp(g_ipPoints[1].name, "OLD") == 0);
        FUZZ_CHECK(g_stationCount == 0 && g_dxfElementCount == 0);
        return 0;
    }
    FUZZ_CHECK(g_ipPointCount == 0 && g_stationCount >= 1);
    FUZZ_CHECK(g_crossSectionCount == g_stationCount);
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& s = g_stations[i];
        FUZZ_CHECK(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.groundZ));
        FUZZ_CHECK(std::isfinite(s.addedDistance));
        FUZZ_CHECK(std::memchr(s.name, 0, sizeof s.name));
        FUZZ_CHECK(g_crossSections[i].number == i);
        FUZZ_CHECK(std::memchr(g_crossSections[i].name, 0, sizeof g_crossSections[i].name));
        if (i > 1) {
            const StationRecord& p = g_stations[i - 1];
            FUZZ_CHECK(std::hypot(s.x - p.x, s.y - p.y) >= 1.0);
            FUZZ_CHECK(s.addedDistance >= p.addedDistance);
        }
    }
    for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
        const DxfElement& e = g_dxfElementsBlock.Data()[i];
        FUZZ_CHECK(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
        FUZZ_CHECK(e.pen == (i == 1 ? DXF_PEN_MOVE : DXF_PEN_DRAW));
    }
    return 0;
}
