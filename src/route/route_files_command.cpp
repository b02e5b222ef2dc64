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

bool WriteRouteDocument(const fs::path& algPath, const RutSectionSource* sections, ReplacingFile* alongside) {
    // Through temporaries put in place together: a failed write leaves every file as it
    // was, never companions that describe another route than the .ALG beside them.
    std::string notKept;
    std::vector<std::pair<fs::path, std::string>> texts;
    texts.emplace_back(algPath, FormatAlgText(&notKept));
    if (g_ipPointCount >= 1) texts.emplace_back(WithExtension(algPath, ".YSO"), FormatYsoText());
    const bool stations = g_stations != nullptr && g_stationCount >= 1;
    if (stations) texts.emplace_back(WithExtension(algPath, ".RSN"), FormatRsnText());
    if (sections != nullptr && sections->getCrossSection)
        texts.emplace_back(WithExtension(algPath, ".RUT"), FormatRutText(*sections));
    std::vector<std::unique_ptr<ReplacingFile>> files;
    std::vector<ReplacingFile*> set;
    for (const auto& [path, text] : texts) {
        files.push_back(std::make_unique<ReplacingFile>(path));
        if (!files.back()->IsOpen()) {
            ReportCannotCreate(path);
            return false;
        }
        files.back()->Writer().WriteRaw(text);
        set.push_back(files.back().get());
    }
    if (alongside != nullptr) set.push_back(alongside);
    if (!CommitAllOrReport(set)) return false;
    TellValuesNotKept(algPath, notKept);
    // Without stations an older .RSN of this name would bring stations back.
    if (!stations) RemoveCompanion(algPath, ".RSN");
    return true;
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
