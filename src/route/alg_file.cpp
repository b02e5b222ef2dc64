#include "route/alg_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "model/file_report.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "route/route_text.h"
#include "section/section_defaults.h"

namespace fs = std::filesystem;

std::string g_routeDataName = "No_Name";

namespace {
constexpr const char* kTooManyIps = kTooManyIpsText;
constexpr const char* kTooManyStakes =
    "プラス杭のデータ数が制限を越えたので読み込みを中止しました。";
constexpr std::string_view kIpEnd = "++++++++";

const bool g_registered = [] {
    RegisterDataModelReset([] { g_routeDataName = "No_Name"; });
    return true;
}();

void Inform(const char* text) { ShowMessage(text, "", msg::kOk | msg::kIconInformation); }

bool EndsIps(std::string_view line) { return line.find(kIpEnd) != std::string_view::npos; }

// One IP line by its columns; the record is expected cleared.
void ParseIpLine(std::string_view line, IpPoint& ip) {
    std::string_view name = RouteColumns(line, 0, 5);
    if (const size_t nul = name.find('\0'); nul != std::string_view::npos)
        name = name.substr(0, nul);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // A name another program cut bytewise in its five columns may end in half a character,
    // which would run into the number every station and report puts after the name.
    name = name.substr(0, WithoutHalfCharacterAtEnd(name));
    std::memset(ip.name, 0, sizeof ip.name);
    if (!name.empty()) std::memcpy(ip.name, name.data(), name.size());
    ip.number = ColumnInt(line, 5, 3);
    ip.x = ColumnDouble(line, 8, 15);
    ip.y = ColumnDouble(line, 23, 15);
    ip.radius = ColumnDouble(line, 38, 10);
    ip.a1 = ColumnDouble(line, 48, 10);
    ip.a2 = ColumnDouble(line, 58, 10);
    ip.radius2 = ColumnDouble(line, 68, 10);
}

fs::path AlgBeside(const fs::path& path) {
    const fs::path found = FindCompanion(path, ".ALG");
    return found.empty() ? WithExtension(path, ".ALG") : found;
}
}  // namespace

namespace {
// Widths of the fixed layouts, for telling a cut-off last line from a short one.
constexpr size_t kParamLineWidth = 58;
constexpr size_t kIpLineWidth = 78;
constexpr size_t kExtensionLineWidth = 23;
constexpr size_t kStakeLineWidth = 15;

// Every column (from, width) of the line passes `good`.
bool ColumnsPass(std::string_view line, std::initializer_list<std::pair<size_t, size_t>> fields,
                 bool (*good)(std::string_view)) {
    for (const auto& [from, width] : fields)
        if (!good(RouteColumns(line, from, width))) return false;
    return true;
}
bool NumberFields(std::string_view line, std::initializer_list<std::pair<size_t, size_t>> fields) {
    return ColumnsPass(line, fields, IsNumberField);
}
bool IntegerFields(std::string_view line, std::initializer_list<std::pair<size_t, size_t>> fields) {
    return ColumnsPass(line, fields, IsIntegerField);
}

bool GoodParamLine(std::string_view line) {
    return NumberFields(line, {{0, 10}, {10, 10}, {20, 10}, {30, 10}, {40, 10}}) &&
           IntegerFields(line, {{50, 4}, {54, 2}, {56, 2}});
}
bool GoodIpLine(std::string_view line) {
    return IntegerFields(line, {{5, 3}}) &&
           NumberFields(line, {{8, 15}, {23, 15}, {38, 10}, {48, 10}, {58, 10}, {68, 10}});
}

// The whole route file, read before any of it is taken.
struct AlgContent {
    double stationInterval = 0, crossSectionInterval = 0, leftCutWidth = 0, rightCutWidth = 0;
    double bpAddedDistance = 0;
    int32_t firstStationNumber = 0, stationNaming = 0, clothoidNaming = 0;
    std::vector<IpPoint> ips;
    double epForward = 0, bpBack = 0;
    std::vector<double> stakes;
    bool tooManyIps = false, tooManyStakes = false;
};

// Parses `bytes` as a route file; the problem found first, if any. A file that ends
// before its two extension lines, or whose last line is cut inside its layout, ends
// early: the route in it is incomplete.
TextFileProblem ParseAlgText(std::string_view bytes, AlgContent& out) {
    RouteLineCursor lines(bytes);
    std::string_view line;
    long long number = 0;
    // The last line without its line end may have been cut off.
    auto next = [&](size_t width, bool& cut) {
        if (!lines.Next(line)) return false;
        ++number;
        cut = lines.AtEnd() && !lines.LastLineEnded() && line.size() < width && !IsBlankRouteLine(line);
        return true;
    };
    bool cut = false;
    if (!next(kParamLineWidth, cut)) return {TextFileProblem::kEndsEarly, 1};
    if (HasControlBytes(line) || !GoodParamLine(line)) return {TextFileProblem::kDamagedLine, number};
    if (cut) return {TextFileProblem::kEndsEarly, number};
    out.stationInterval = ColumnDouble(line, 0, 10);
    out.crossSectionInterval = ColumnDouble(line, 10, 10);
    out.leftCutWidth = ColumnDouble(line, 20, 10);
    out.rightCutWidth = ColumnDouble(line, 30, 10);
    out.bpAddedDistance = ColumnDouble(line, 40, 10);
    out.firstStationNumber = ColumnInt(line, 50, 4);
    out.stationNaming = ColumnInt(line, 54, 2);
    out.clothoidNaming = ColumnInt(line, 56, 2);

    for (;;) {
        if (!next(kIpLineWidth, cut)) return {TextFileProblem::kEndsEarly, number + 1};
        if (HasControlBytes(line)) return {TextFileProblem::kDamagedLine, number};
        if (EndsIps(line)) break;
        if (IsBlankRouteLine(line)) continue;
        if (!GoodIpLine(line)) return {TextFileProblem::kDamagedLine, number};
        if (cut) return {TextFileProblem::kEndsEarly, number};
        if (static_cast<int32_t>(out.ips.size()) >= kMaxIpPoints) {
            out.tooManyIps = true;
            continue;  // the lines up to the end of the IPs are checked, not taken
        }
        IpPoint ip{};
        ParseIpLine(line, ip);
        out.ips.push_back(ip);
    }
    if (!NumberFields(line, {{8, 15}})) return {TextFileProblem::kDamagedLine, number};
    if (cut && line.size() < kExtensionLineWidth) return {TextFileProblem::kEndsEarly, number};
    out.epForward = ColumnDouble(line, 8, 15);
    if (!next(kExtensionLineWidth, cut)) return {TextFileProblem::kEndsEarly, number + 1};
    if (HasControlBytes(line) || !NumberFields(line, {{8, 15}}))
        return {TextFileProblem::kDamagedLine, number};
    if (cut) return {TextFileProblem::kEndsEarly, number};
    out.bpBack = ColumnDouble(line, 8, 15);
    while (next(kStakeLineWidth, cut)) {
        if (IsBlankRouteLine(line)) continue;
        if (HasControlBytes(line) || !IsNumberField(line)) return {TextFileProblem::kDamagedLine, number};
        if (cut) return {TextFileProblem::kEndsEarly, number};
        if (static_cast<int32_t>(out.stakes.size()) >= kMaxPlusStakes) {
            out.tooManyStakes = true;
            continue;
        }
        out.stakes.push_back(RouteNumber(line));
    }
    return {};
}
}  // namespace

int32_t ReadAlgFile(const fs::path& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return -1;
    AlgContent route;
    if (const TextFileProblem problem = ParseAlgText(bytes, route); problem.kind != TextFileProblem::kNone) {
        ReportTextFileProblem(path, problem);
        return -2;
    }
    g_routeDataName = path.stem().string();
    g_stationInterval = route.stationInterval;
    g_crossSectionInterval = route.crossSectionInterval;
    g_leftCutWidth = route.leftCutWidth;
    g_rightCutWidth = route.rightCutWidth;
    g_bpAddedDistance = route.bpAddedDistance;
    g_firstStationNumber = route.firstStationNumber;
    g_stationNaming = route.stationNaming;
    g_clothoidNaming = route.clothoidNaming;
    // Nothing of the route read before may survive into this one.
    std::memset(&g_ipPoints[1], 0, sizeof(IpPoint) * kMaxIpPoints);
    g_ipPointCount = static_cast<int32_t>(route.ips.size());
    std::copy(route.ips.begin(), route.ips.end(), &g_ipPoints[1]);
    g_epForwardDistance = route.epForward;
    g_bpBackDistance = route.bpBack;
    g_plusStakeCount = static_cast<int32_t>(route.stakes.size());
    std::copy(route.stakes.begin(), route.stakes.end(), &g_plusStakes[1]);
    if (route.tooManyIps) Inform(kTooManyIps);
    if (route.tooManyStakes) Inform(kTooManyStakes);
    return 0;
}

bool CheckAlgFile(const fs::path& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        ReportCannotOpen(path);
        return false;
    }
    AlgContent route;
    const TextFileProblem problem = ParseAlgText(bytes, route);
    if (problem.kind == TextFileProblem::kNone) return true;
    ReportTextFileProblem(path, problem);
    return false;
}

namespace {
// The parameters, radii and clothoid parameters keep their columns of ten with three
// decimals, more where three would not give the value back: a clothoid exactly as long as
// the tolerance, typed as A 1.41421357 on R 200, lays other stations when read as 1.414.
constexpr int kParameterWidth = 10;
constexpr int kWideWidth = 15;
constexpr int kWideDecimals = 5;

// A coordinate or distance in its fifteen columns, as many decimals as give it back or the
// nearest fourteen columns hold, a blank kept before it for readers that part the fields at
// blanks; all fifteen only where fourteen would not keep it to the five decimals shown. True
// when what is written keeps it to them.
bool AppendWideField(std::string& out, double value) {
    constexpr double kShown = 0.5e-5;
    const auto error = [value](std::string_view field) {
        field.remove_prefix(std::min(field.find_first_not_of(' '), field.size()));
        double back = 0;
        return ReadRouteNumber(field, &back) ? std::fabs(back - value) : HUGE_VAL;
    };
    std::string field;
    if (AppendFieldReadingBack(field, value, kWideWidth - 1, kWideDecimals) || error(field) <= kShown) {
        out += ' ';
        out += field;
        return true;
    }
    field.clear();
    AppendFieldReadingBack(field, value, kWideWidth, kWideDecimals);
    out += field;
    return error(field) <= kShown;
}
}  // namespace

std::string FormatAlgText(std::string* notKept) {
    std::string out;
    out.reserve(200 + static_cast<size_t>(g_ipPointCount) * 80 +
                static_cast<size_t>(g_plusStakeCount) * 17);
    // A value the column cannot keep is written as the nearest it holds and named.
    const auto name = [&](double v, size_t at, std::string_view what) {
        std::string_view written(out);
        written = written.substr(at);
        written.remove_prefix(std::min(written.find_first_not_of(' '), written.size()));
        *notKept += std::string(what) + " " + FieldTextReadingBack(v, 0, 0, 0) + " → " + std::string(written) + "\n";
    };
    const auto parameter = [&](double v, std::string_view what) {
        const size_t at = out.size();
        if (!AppendFieldReadingBack(out, v, kParameterWidth, 3) && notKept != nullptr) name(v, at, what);
    };
    // Coordinates and distances: five fixed decimals cut an IP placed at 123456.1234567 to
    // 123456.12346 without a word.
    const auto wide = [&](double v, std::string_view what) {
        const size_t at = out.size();
        if (!AppendWideField(out, v) && notKept != nullptr) name(v, at, what);
    };
    parameter(g_stationInterval, "縦断測点の間隔");
    parameter(g_crossSectionInterval, "横断間隔");
    parameter(g_leftCutWidth, "左横断切り出し幅");
    parameter(g_rightCutWidth, "右横断切り出し幅");
    parameter(g_bpAddedDistance, "ＢＰの追加距離");
    AppendFormat(out, "%4d%2d%2d\r\n", g_firstStationNumber, g_stationNaming, g_clothoidNaming);
    for (int32_t i = 1; i <= g_ipPointCount; ++i) {
        const IpPoint& ip = g_ipPoints[i];
        const std::string_view name = FieldText(ip.name, sizeof ip.name);
        AppendNameField(out, name, 5);
        // Names take up to seven bytes where they are typed; the file keeps five, and what
        // the reader gets back (trailing blanks dropped) is a renamed IP.
        if (notKept != nullptr) {
            std::string_view kept = name.substr(0, NameFieldLength(name, 5)), whole = name;
            while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
            while (!whole.empty() && whole.back() == ' ') whole.remove_suffix(1);
            if (kept != whole) *notKept += "ＩＰ名 " + Cp932ToUtf8(whole) + " → " + Cp932ToUtf8(kept) + "\n";
        }
        if (i == 1 || i == g_ipPointCount)
            out += "   ";
        else
            AppendFormat(out, "%3d", ip.number);
        const std::string ipName = Cp932ToUtf8(name) + " の";
        wide(ip.x, ipName + "X座標");
        wide(ip.y, ipName + "Y座標");
        parameter(ip.radius, ipName + "半径");
        parameter(ip.a1, ipName + "パラメータ１");
        parameter(ip.a2, ipName + "パラメータ２");
        parameter(ip.radius2, ipName + "第２半径");
        out += "\r\n";
    }
    out += "++++++++";
    wide(g_epForwardDistance, "ＥＰ＋測点距離");
    out += "\r\n--------";
    wide(g_bpBackDistance, "ＢＰ－測点距離");
    out += "\r\n";
    for (int32_t i = 1; i <= g_plusStakeCount; ++i) {
        wide(g_plusStakes[i], "プラス杭 " + std::to_string(i));
        out += "\r\n";
    }
    return out;
}

int32_t WriteAlgArchive(TextFileWriter& archive, std::string* notKept) {
    archive.WriteRaw(FormatAlgText(notKept));
    return -1;
}

void TellValuesNotKept(const fs::path& path, const std::string& notKept) {
    if (notKept.empty()) return;
    ShowMessage("次の値は路線ファイルの欄に収まらないため、近い値で書き込みました。\n" + notKept +
                    path.filename().string(),
                "", msg::kOk | msg::kIconWarning);
}

int32_t WriteAlgFile(const fs::path& path) {
    if (g_ipPointCount < 1) return -1;
    const fs::path target = WithExtension(path, ".ALG");
    // Through a temporary: a failed write leaves the route file already there as it was.
    ReplacingFile file(target);
    if (!file.IsOpen()) {
        ReportCannotCreate(target);
        return 0;
    }
    std::string notKept;
    WriteAlgArchive(file.Writer(), &notKept);
    if (!CommitOrReport(file)) return 0;
    TellValuesNotKept(target, notKept);
    return -1;
}

int32_t ReadOtherRouteAlg(const fs::path& path) {
    const fs::path file = AlgBeside(path);
    std::string bytes;
    if (!ReadFileBytes(file, bytes)) return -1;
    // The other route's parameters, extensions and stakes are not taken; its IPs only
    // when the whole file reads as a route file.
    AlgContent route;
    if (const TextFileProblem problem = ParseAlgText(bytes, route); problem.kind != TextFileProblem::kNone) {
        ReportTextFileProblem(file, problem);
        return -1;
    }
    // The route's IPs and its separator must fit: the separator is kept room for.
    if (g_otherRouteIpCount >= kMaxIpPoints) {
        Inform(kTooManyIps);
        return 0;
    }
    for (const IpPoint& ip : route.ips) {
        if (g_otherRouteIpCount + 1 >= kMaxIpPoints) {
            Inform(kTooManyIps);
            break;
        }
        g_otherRouteIps[++g_otherRouteIpCount] = ip;
    }
    IpPoint& separator = g_otherRouteIps[++g_otherRouteIpCount];
    std::memset(&separator, 0, sizeof separator);
    separator.number = kRouteSeparator;
    return 0;
}
