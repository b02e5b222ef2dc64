#include "model/bridge_tunnel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "model/file_report.h"
#include "model/geometry.h"
#include "model/merge_input.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_text.h"
#include "shell/command_routing.h"
#include "shell/work_folder.h"
#include "view/view_state.h"

namespace {
constexpr const char* kMergeCaption = "橋梁トンネルランダムデータ合成中";
constexpr const char* kNoTinMemoryText =
    "三角網のメモリ確保に失敗しました。点だけを合成し、三角網は元のままです。";
constexpr const char* kBadRouteText =
    "路線ルートデータとして読めない行があるため読み込めません。\n%s\n行: %s";
constexpr const char* kOpeningsLeftOutText =
    "向き(前後の測点が 1mm 以内)または幅のない坑口 %d 箇所は作成していません。";
constexpr double kPortalInset = 0.5;

bool IsStructureName(std::string_view name) {
    return name.find("_CB") != std::string_view::npos || name.find("_FB") != std::string_view::npos;
}

// The field [from, to) of a line as a number; blanks around it allowed, nothing else. An
// underflow ("1e-400") is 0, as the route's other readers take it.
bool NumberField(const std::string& line, size_t from, size_t to, double& value) {
    if (line.size() < to) to = line.size();
    if (from >= to) return false;
    return ParseNumberFieldTinyAsZero(std::string_view(line).substr(from, to - from), &value);
}

// Appends a point; false after the message when the block cannot grow.
bool AppendPoint(const char* name, size_t nameLength, double x, double y, double z, int16_t invalid) {
    if (!RoomForMergedPoint()) return false;
    RandomPoint p{};
    std::memcpy(p.name, name, std::min(nameLength, sizeof p.name - 1));
    p.x = x;
    p.y = y;
    p.z = z;
    p.invalid = invalid;
    WritePoints()[++g_pointCount] = p;
    return true;
}

enum class Opening { kAdded, kLeftOut, kNoRoom };

// The nine points of an opening at S across the direction P -> C, moved 0.5 m along it
// (`entry`) or against it. An opening without a direction (P and C within 1 mm) or without
// a width (its sides within 1 mm) is left out; kNoRoom after the message.
// The sides are square to the route however close its direction comes to an axis: the
// segment offset snaps a line within 1 mm of one onto it, which for stations centimetres
// apart turns an opening by degrees and moves its ends by decimetres.
Opening AppendOpening(const TunnelStation& s, const TunnelStation& p, const TunnelStation& c, bool entry) {
    const double half = s.width / 2;
    const double dx = c.x - p.x, dy = c.y - p.y;
    const double length = std::hypot(dx, dy);
    if (PointsCoincide(p.x, p.y, c.x, c.y, 0.001) != kGeomOk || !(length > 0)) return Opening::kLeftOut;
    // Along the route, and its left-hand side on the map (north up, east to the right).
    const double ax = dx / length, ay = dy / length, lx = ay, ly = -ax;
    if (PointsCoincide(s.x - half * lx, s.y - half * ly, s.x + half * lx, s.y + half * ly, 0.001) != kGeomOk)
        return Opening::kLeftOut;
    // Into the tunnel; a negative width turns its sides round, and the move with them.
    const double inset = (entry ? kPortalInset : -kPortalInset) * (half < 0 ? -1 : 1);
    const double mx = s.x + inset * ax, my = s.y + inset * ay;
    const double across = std::fabs(half);
    for (int k = 0; k <= 8; ++k) {
        const double theta = k * 0.39269908169872414;
        if (!AppendPoint("T", 1, mx + std::cos(theta) * across * lx, my + std::cos(theta) * across * ly,
                         (s.z + 1) + (s.height - 1) * std::sin(theta), 0))
            return Opening::kNoRoom;
    }
    return Opening::kAdded;
}

void RefreshAfterAdding() {
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
}  // namespace

int32_t MergeBridgeTunnelData(const std::string& path) {
    MergeInputFile input;
    if (!ReadMergeInputFile(path, input)) return 0;
    OpenProgressWindow(progress::kRandomMerge, kMergeCaption);

    const int32_t first = g_pointCount;
    std::vector<bool> structure(input.points.size() + 1, false);
    for (size_t k = 0; k < input.points.size(); ++k) {
        const RandomPoint& read = input.points[k];
        const std::string_view name(read.name, strnlen(read.name, sizeof read.name));
        structure[k + 1] = IsStructureName(name);
        // The name as the file holds it (ten columns, whole characters): cut to eight,
        // "PIER000001" to "PIER000009" would all become one name.
        if (!AppendPoint(read.name, name.size(), read.x, read.y, read.z, 1)) {
            g_dataChanged = -1;
            CloseProgressWindow();
            return 0;
        }
    }
    SetPointEndMarker();
    g_dataChanged = -1;
    if (g_pointCount > 0) g_pointsPresent = -1;

    std::vector<int32_t> fields;
    const MergeTinStatus status = ReadMergeInputTin(path, fields);
    if (status != MergeTinStatus::kRead) {
        CloseProgressWindow();
        ReportMergeTinStatus(status);
        return 0;
    }
    const int32_t fileEdges = static_cast<int32_t>(fields.size() / 4);
    // Every record can give two edges.
    const int64_t wanted = 2 * (static_cast<int64_t>(fileEdges) + g_tinEdgeCount);
    if (wanted >= g_tinEdgeCapacity || wanted + 2 > g_tinEdgesBlock.Size()) {
        const int32_t old = g_tinEdgeCapacity;
        g_tinEdgeCapacity = static_cast<int32_t>(std::min<int64_t>(wanted + 2, INT32_MAX - 2));
        if (GrowTinEdgeBlock(g_tinEdgeCapacity) != 0) {
            g_tinEdgeCapacity = old;
            CloseProgressWindow();
            ShowMessage(kNoTinMemoryText, "", msg::kOk | msg::kIconError);
            return 0;
        }
    }
    const int32_t filePoints = static_cast<int32_t>(input.points.size());
    int32_t leftOut = 0;
    for (int32_t j = 0; j < fileEdges; ++j) {
        const int32_t* r = &fields[4 * static_cast<size_t>(j)];
        if (!MergeTinRecordInRange(r, filePoints)) {
            ++leftOut;
            continue;
        }
        const int32_t a = std::abs(r[0]), b = std::abs(r[1]);
        const int32_t search = MergedApex(r[3], first);
        const int32_t back = r[2] == kNoApex ? search : MergedApex(r[2], first);
        WriteTinEdges()[++g_tinEdgeCount] = TinEdge{-(a + first), -(b + first), -back, -search, 0};
        if (structure[a] && structure[b])
            WriteTinEdges()[++g_tinEdgeCount] = TinEdge{-(b + first), -(a + first), -back, -search, 0};
    }
    SetTinEndRecord();
    g_tinPresent = -1;
    CloseProgressWindow();
    ReportMergeTinRecordsLeftOut(leftOut);
    return 1;
}

bool ParseTunnelStationLine(const std::string& line, TunnelStation& station) {
    station = TunnelStation();
    // The route-file writer marks a station without ground height with a number one byte
    // wider than the height's columns: on such a line the tunnel columns stand one further on.
    const size_t zEnd = RouteHeightEnd(line);
    double code = 0;
    const bool coded =
        line.size() > zEnd && line.find_first_not_of(' ', zEnd) < std::min<size_t>(line.size(), zEnd + 3);
    if (!coded) {
        // A plain station (the route-file writer's own lines end after Z): no tunnel here.
        double z = 0;
        return NumberField(line, 24, 39, station.x) && NumberField(line, 39, 54, station.y) &&
               NumberField(line, 54, zEnd, z);
    }
    if (!NumberField(line, zEnd, zEnd + 3, code) || code != std::floor(code) || std::fabs(code) > 999) return false;
    station.coded = true;
    station.code = static_cast<int32_t>(code);
    if (station.code != kTunnelPortal && station.code != kTunnelInside) return true;
    if (!(NumberField(line, 24, 39, station.x) && NumberField(line, 39, 54, station.y) &&
          NumberField(line, 54, zEnd, station.z) && NumberField(line, zEnd + 3, zEnd + 13, station.width) &&
          NumberField(line, zEnd + 13, zEnd + 23, station.height)))
        return false;
    // An opening stands on its portal's ground: a portal without one (the mark, or the mark
    // cut to the height's columns by a code written over its last byte) cannot be built.
    return station.code != kTunnelPortal || !IsRouteNoHeight(station.z);
}

int32_t GetTunnelPortalsFromRoute(const std::string& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        ReportCannotOpen(path);
        return 0;
    }
    RouteLineCursor lines(bytes);
    if (const int32_t notHeader = SkipRouteHeader(lines)) {
        ReportFileLine(path, notHeader, kRouteHeaderMissingText);
        return 0;
    }
    // Every line is checked before a point is added.
    std::vector<TunnelStation> stations;
    std::string list;
    int32_t bad = 0;
    int32_t cut = 0;
    std::string_view view;
    for (int32_t number = 6; lines.Next(view); ++number) {
        if (view.empty()) break;
        const std::string line(view);
        TunnelStation station;
        if (!ParseTunnelStationLine(line, station)) {
            if (++bad <= 10) list += (list.empty() ? "" : ", ") + std::to_string(number);
            continue;
        }
        if (IsCutRouteLine(line, lines.LastLineEnded())) cut = number;
        // A last line cut right after Z reads as a plain station: that loses an exit portal
        // or the inside mark an entry opening needs, so after a tunnel station it is refused.
        const int32_t before = stations.empty() ? 0 : stations.back().code;
        if (!lines.LastLineEnded() && !station.coded && (before == kTunnelPortal || before == kTunnelInside))
            cut = number;
        stations.push_back(station);
    }
    if (bad > 0) {
        if (bad > 10) list += FormatString(" ほか %d 行", bad - 10);
        ShowMessage(FormatString(kBadRouteText, path.c_str(), list.c_str()), "", msg::kOk | msg::kIconError);
        return 0;
    }
    if (cut > 0) {
        ReportFileLine(path, cut, kRouteLineCutText);
        return 0;
    }

    const int32_t before = g_pointCount;
    int32_t leftOut = 0;
    TunnelStation previous;
    for (const TunnelStation& current : stations) {
        const bool tunnelCode = current.code == kTunnelPortal || current.code == kTunnelInside;
        Opening entry = Opening::kAdded, exit = Opening::kAdded;
        if (previous.code == kTunnelPortal && tunnelCode) entry = AppendOpening(previous, previous, current, true);
        if (entry != Opening::kNoRoom && current.code == kTunnelPortal &&
            (previous.code == kTunnelPortal || previous.code == kTunnelInside))
            exit = AppendOpening(current, previous, current, false);
        leftOut += (entry == Opening::kLeftOut) + (exit == Opening::kLeftOut);
        if (entry == Opening::kNoRoom || exit == Opening::kNoRoom) {
            // The openings so far stay, as points the views show.
            if (g_pointCount > before) {
                g_pointsPresent = -1;
                g_dataChanged = -1;
            }
            return 0;
        }
        previous = current;
    }
    SetPointEndMarker();
    if (g_pointCount > before) {
        g_pointsPresent = -1;
        g_dataChanged = -1;
    }
    if (leftOut > 0) ShowMessage(FormatString(kOpeningsLeftOutText, leftOut), "", msg::kOk | msg::kIconInformation);
    return 1;
}

void OnBridgeTunnelMerge() {
    FileDialogRequest request;
    request.filter = "ランダムデータファイル (*.RND)|*.RND|すべてのファイル|*.*||";
    request.title = "橋梁、トンネルランダムデータ読み込み";
    request.folder = g_workFolder;
    const std::vector<std::string> paths = RunMultipleFileDialog(request);
    if (paths.empty()) return;
    g_lastFolder = FolderOfPath(paths.front());
    for (const std::string& path : paths) MergeBridgeTunnelData(path);
    RefreshAfterAdding();
}

void OnTunnelPortalFromRoute() {
    FileDialogRequest request;
    request.filter = "路線ルートデータファイル (*.RUT)|*.RUT|すべてのファイル|*.*||";
    request.title = "トンネル開口部データ登録";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    g_lastFolder = FolderOfPath(path);
    GetTunnelPortalsFromRoute(path);
    RefreshAfterAdding();
}

void RegisterBridgeTunnelCommands(FrameCommandTarget& commands) {
    commands.SetHandler(32926, OnBridgeTunnelMerge);
    commands.SetHandler(32927, OnTunnelPortalFromRoute);
}
