#include "route/route_files_command.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/file_report.h"
#include "platform/files.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "route/alg_file.h"
#include "route/route_data.h"
#include "route/station_files.h"
#include "route/yso_file.h"
#include "view/display_flags.h"

namespace fs = std::filesystem;

void ReadRouteDocument(const fs::path& algPath) {
    const int32_t read = ReadAlgFile(algPath);
    if (read == -1) ReportCannotOpen(algPath);
    if (read != 0) return;
    g_showIpNames = -1;
    const bool stations = ReadRsnFile(algPath) == 0;
    if (stations) g_showRoute = -1;
    ReadYsoFile(algPath, stations);
}

std::vector<RouteDocumentFile> FormatRouteDocument(const fs::path& algPath,
                                                   const RutSectionSource* sections,
                                                   std::string* notKept) {
    std::vector<RouteDocumentFile> files;
    files.push_back({algPath, FormatAlgText(notKept)});
    if (g_ipPointCount >= 1) files.push_back({WithExtension(algPath, ".YSO"), FormatYsoText()});
    if (g_stations != nullptr && g_stationCount >= 1)
        files.push_back({WithExtension(algPath, ".RSN"), FormatRsnText()});
    else if (!IsUnreadCompanion(algPath, ".RSN"))  // one the opening told of stays to be mended
        files.push_back({WithExtension(algPath, ".RSN"), "", true});
    if (sections != nullptr && sections->getCrossSection)
        files.push_back({WithExtension(algPath, ".RUT"), FormatRutText(*sections)});
    return files;
}

bool WriteRouteDocument(const fs::path& algPath, const RutSectionSource* sections,
                        const std::vector<ReplacingFile*>& alongside, bool* placed) {
    if (placed != nullptr) *placed = false;
    // Through temporaries put in place together: a failed write leaves every file as it
    // was, never companions that describe another route than the .ALG beside them.
    std::string notKept;
    const std::vector<RouteDocumentFile> texts = FormatRouteDocument(algPath, sections, &notKept);
    std::vector<std::unique_ptr<ReplacingFile>> files;
    std::vector<ReplacingFile*> set;
    for (const RouteDocumentFile& t : texts) {
        if (t.remove) continue;
        files.push_back(std::make_unique<ReplacingFile>(t.path));
        if (!files.back()->IsOpen()) {
            ReportCannotCreate(t.path);
            return false;
        }
        files.back()->Writer().WriteRaw(t.text);
        set.push_back(files.back().get());
    }
    set.insert(set.end(), alongside.begin(), alongside.end());
    if (!CommitAllOrReport(set)) return false;
    if (placed != nullptr) *placed = true;
    for (const RouteDocumentFile& t : texts)
        if (!t.remove && t.path.extension() == ".RSN") NoteUnreadCompanion(".RSN", fs::path());  // ours now
    TellValuesNotKept(algPath, notKept);
    // An older file left there would be read with the route next time, its stations
    // shown as this route's: the save is not done until it is gone.
    bool removed = true;
    for (const RouteDocumentFile& t : texts)
        if (t.remove && !RemoveCompanionOrReport(algPath, t.path.extension().string())) removed = false;
    return removed;
}

void LoadOtherRoute(const fs::path& path) {
    const int32_t rsn = ReadOtherRouteRsn(path);
    const bool ips = ReadOtherRouteAlg(path) == 0;
    if (rsn == 0 || ips)
        g_showOtherRoutes = 1;
    else if (rsn != -2)  // a damaged .RSN has told its own
        ReportCannotOpen(path);
}

void EraseOtherRoutes() {
    GrowOtherRouteStationBlock(0);
    g_otherRouteStationCount = 0;
    g_otherRouteStationCapacity = 0;
    g_otherRouteIpCount = 0;
}
