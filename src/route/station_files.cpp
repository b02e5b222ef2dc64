#include "route/station_files.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string_view>

#include "model/file_report.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "route/route_text.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kNoStationMemory =
    "路線データ用のメモリーが確保できないので読み込みを中止しました。";
constexpr size_t kNameColumn = 32;
constexpr size_t kCoordinateLineWidth = 30;
constexpr size_t kNameBytes = sizeof(StationRecord::name) - 1;

// Station blocks of a .RSN text, handed one by one to `take` with the number of the block's
// first line; a block counts once its four data lines are there, the last one whole. Only the exact end line
// "**" ends the stations: a name may hold two asterisks.
template <typename Take>
void ForEachRsnStation(std::string_view bytes, Take take) {
    RouteLineCursor lines(bytes);
    std::string_view head;
    long long number = 1;
    while (lines.Next(head)) {
        if (head == "**") return;
        std::string_view coordinates[3];
        for (std::string_view& line : coordinates)
            if (!lines.Next(line)) return;
        // The file cut inside the right stake line: its numbers may have lost digits.
        if (!lines.LastLineEnded() && coordinates[2].size() < kCoordinateLineWidth) return;
        std::string_view end;
        lines.Next(end);
        take(head, coordinates, number);
        number += 5;
    }
}

// One station block into `st`; 0 when every field holds a number (or is blank), else which
// of its lines (1 the head) does not.
int ParseRsnStation(std::string_view head, const std::string_view (&lines)[3], StationRecord& st) {
    std::memset(&st, 0, sizeof st);
    if (!ReadRouteNumber(RouteColumns(head, 0, 15), &st.addedDistance) ||
        !ReadRouteInteger(RouteColumns(head, 15, 5), &st.kind) ||
        !ReadRouteInteger(RouteColumns(head, 20, kNameColumn - 20), &st.number))
        return 1;
    std::string_view name = RouteColumns(head, kNameColumn, kNameBytes);
    if (const size_t stop = name.find_first_of(std::string_view("\0\r\n", 3));
        stop != std::string_view::npos)
        name = name.substr(0, stop);
    // A longer name another program wrote whole is cut here at the field's width, perhaps
    // after the lead byte of a character: its half would take the line end for its second.
    name = name.substr(0, WithoutHalfCharacterAtEnd(name));
    if (!name.empty()) std::memcpy(st.name, name.data(), name.size());
    double* const fields[3][2] = {{&st.y, &st.x}, {&st.leftY, &st.leftX}, {&st.rightY, &st.rightX}};
    for (int k = 0; k < 3; ++k)
        if (!ReadRouteNumber(RouteColumns(lines[k], 0, 15), fields[k][0]) ||
            !ReadRouteNumber(RouteColumns(lines[k], 15, 15), fields[k][1]))
            return k + 2;
    return 0;
}

// Every station of the .RSN beside `path`, or the first damaged line: a damaged file is
// refused whole, with its path and line. -1 when there is none to read. `found` is the file.
int32_t ReadRsnStations(const fs::path& path, std::vector<StationRecord>& stations, fs::path& found) {
    std::string bytes;
    found = FindCompanion(path, ".RSN");
    if (found.empty() || !ReadFileBytes(found, bytes)) return -1;
    TextFileProblem problem;
    ForEachRsnStation(bytes, [&](std::string_view head, const std::string_view(&lines)[3], long long number) {
        if (problem.kind != TextFileProblem::kNone) return;
        StationRecord st;
        if (const int bad = ParseRsnStation(head, lines, st); bad != 0) {
            problem = {TextFileProblem::kDamagedLine, number + bad - 1};
            return;
        }
        stations.push_back(st);
    });
    if (problem.kind == TextFileProblem::kNone) return 0;
    ReportTextFileProblem(found, problem);
    return -2;
}
}  // namespace

std::string FormatRsnText() {
    std::string out;
    out.reserve(static_cast<size_t>(g_stationCount) * 160 + 4);
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& st = g_stations[i];
        AppendFixedField(out, st.addedDistance, 15, 5);
        // A number wider than its five columns takes the blanks before the name, which
        // keeps its column.
        const size_t numberFrom = out.size() + 5;
        AppendFormat(out, "%5d%5d", st.kind, st.number);
        out.append(kNameColumn - 20 - std::min(out.size() - numberFrom, kNameColumn - 21), ' ');
        // Never half a character before the line end, whatever the name was given.
        const std::string_view name = FieldText(st.name, kNameBytes);
        out += name.substr(0, WithoutHalfCharacterAtEnd(name));
        const double coordinates[6] = {st.y, st.x, st.leftY, st.leftX, st.rightY, st.rightX};
        for (int k = 0; k < 6; k += 2) {
            out += "\r\n";
            AppendFixedField(out, coordinates[k], 15, 5);
            AppendFixedField(out, coordinates[k + 1], 15, 5);
        }
        out += "\r\nE\r\n";
    }
    out += "**\r\n";
    return out;
}

int32_t ReadRsnFile(const fs::path& path) {
    g_documentTitle.clear();
    std::vector<StationRecord> stations;
    fs::path found;
    const int32_t read = ReadRsnStations(path, stations, found);
    // Told of it, the user may mend it: a route saved without stations leaves it there.
    NoteUnreadCompanion(".RSN", read == -2 ? found : fs::path());
    if (read != 0) return read;

    const int32_t count = static_cast<int32_t>(stations.size());
    GrowStationBlock(0);
    g_stationCapacity = 0;
    g_stationCount = 0;
    if (MakeStationRoom(count, count + 100) != 0) {
        ShowMessage(kNoStationMemory, "", msg::kOk | msg::kIconInformation);
        return -1;
    }
    g_stationCount = count;
    std::copy(stations.begin(), stations.end(), &g_stations[1]);
    return 0;
}

int32_t ReadOtherRouteRsn(const fs::path& path) {
    std::vector<StationRecord> stations;
    fs::path found;
    if (const int32_t read = ReadRsnStations(path, stations, found); read != 0) return read;

    const int64_t wanted = int64_t{g_otherRouteStationCount} + static_cast<int64_t>(stations.size()) + 50;
    if (wanted > INT32_MAX || GrowOtherRouteStationBlock(static_cast<int32_t>(wanted)) != 0) {
        GrowOtherRouteStationBlock(0);
        g_otherRouteStationCount = 0;
        g_otherRouteStationCapacity = 0;
        ShowMessage(kNoStationMemory, "", msg::kOk | msg::kIconInformation);
        return -1;
    }
    g_otherRouteStationCapacity = static_cast<int32_t>(wanted);
    for (const StationRecord& st : stations) g_otherRouteStations[++g_otherRouteStationCount] = st;
    StationRecord& separator = g_otherRouteStations[++g_otherRouteStationCount];
    std::memset(&separator, 0, sizeof separator);
    separator.kind = kRouteSeparator;
    return 0;
}

std::string FormatRutText(const RutSectionSource& sections) {
    std::string out;
    for (int k = 0; k < 5; ++k) out += "******************************\r\n";
    RutSection section;
    for (int32_t n = 1; n <= sections.count; ++n) {
        if (!sections.getCrossSection(n, &section)) continue;
        AppendNameField(out, section.name, 12);
        AppendFixedField(out, section.addedDistance, 12, 3);
        AppendFixedField(out, section.centerX, 15, 4);
        AppendFixedField(out, section.centerY, 15, 4);
        // The no-height mark is one byte wider than its column, and its readers look for
        // it as it stands; it is the last field, so nothing after it moves.
        const size_t z = out.size();
        AppendFixed(out, section.groundZ, 10, 3);
        if (std::string_view(out).substr(z) != kRouteNoHeightMark) {
            out.resize(z);
            AppendFixedField(out, section.groundZ, 10, 3);
        }
        out += "\r\n";
    }
    return out;
}
