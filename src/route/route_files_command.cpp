#include "route/route_files_command.h"

#include "model/file_report.h"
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

bool WriteRouteDocument(const fs::path& algPath, const RutSectionSource* sections) {
    // Through a temporary: a failed write leaves the route file already there as it was.
    ReplacingFile archive(algPath);
    if (!archive.IsOpen()) {
        ReportCannotCreate(algPath);
        return false;
    }
    std::string notKept;
    const int32_t algResult = WriteAlgArchive(archive.Writer(), &notKept);
    // The companions would describe a route that is not on the disk.
    if (!CommitOrReport(archive)) return false;
    TellValuesNotKept(algPath, notKept);
    bool written = true;
    if (algResult != 0 && WriteYsoFile(algPath) == 0) written = false;
    if (WriteRsnFile(algPath) == 0) written = false;
    if (WriteRutFile(algPath, sections) != 0) written = false;
    return written;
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
