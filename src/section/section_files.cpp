#include "section/section_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/section_profile.h"
#include "model/file_report.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "route/route_text.h"
#include "section/section_calc.h"
#include "section/section_point_edit.h"
#include "section/section_records.h"
#include "shell/work_files.h"
#include "view/display_flags.h"

namespace fs = std::filesystem;

std::string g_earthworkCurrentPath;
int32_t g_earthworkCurrentLoaded = 0;
std::string g_earthworkPlanPath;
int32_t g_earthworkPlanLoaded = 0;
std::string g_earthworkOutputPath;
const char* const kSectionsInMemoryText = "（計算した横断データ：未保存）";

void NoteSectionsCalculated() {
    g_earthworkCurrentPath = g_crossSectionCount > 0 ? kSectionsInMemoryText : "";
    g_earthworkCurrentLoaded = g_crossSectionCount > 0 ? 1 : 0;
    g_earthworkPlanPath.clear();
    g_earthworkPlanLoaded = 0;
}

namespace {

constexpr int32_t kMaxSidePoints = 50000;
constexpr const char* kHeaderLine = "********************";

// False, told by name, when the file cannot be opened or read to its end.
bool ReadLinesOrReport(const fs::path& file, std::vector<std::string>& lines, bool* lastEnded) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
        ReportCannotOpen(file);
        return false;
    }
    TextLineReader reader(f);
    std::string_view line;
    while (reader.Next(line)) lines.emplace_back(line);
    *lastEnded = lines.empty() || reader.LastLineEnded();
    const bool ok = !reader.Error();
    std::fclose(f);
    if (!ok) ReportDamagedFile(file);
    return ok;
}

void CopyName(char* field, std::string_view text) {
    const size_t n = Cp932PrefixLength(text, kSectionNameBytes - 1);
    if (n > 0) std::memcpy(field, text.data(), n);  // an empty view may have no data
    field[n] = '\0';
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

void WidenElevationRange(double z) {
    if (std::fabs(g_pointZMin) < 0.001 && std::fabs(g_pointZMax) < 0.001) {
        g_pointZMin = g_pointZMax = z;
        return;
    }
    g_pointZMin = std::min(g_pointZMin, z);
    g_pointZMax = std::max(g_pointZMax, z);
}

void UnitDirection(double dx, double dy, double* ux, double* uy) {
    double length = std::hypot(dx, dy);
    if (length < 0.001) length = 1;
    *ux = dx / length;
    *uy = dy / length;
}

}  // namespace

std::string_view ColumnField(std::string_view line, size_t first, size_t last) {
    if (first < 1 || first > line.size() || last < first) return {};
    return line.substr(first - 1, std::min(last, line.size()) - (first - 1));
}

double ColumnNumber(std::string_view line, size_t first, size_t last) {
    double value = 0;
    return ParseNumberField(ColumnField(line, first, last), &value) ? value : 0.0;
}

namespace {

// Lines of a text file with their numbers; a read error is told apart from the end.
class NumberedLines {
public:
    explicit NumberedLines(std::FILE* file) : m_reader(file) {}
    bool Next(std::string_view& line) {
        if (!m_reader.Next(line)) return false;
        ++m_number;
        return true;
    }
    long long Number() const { return m_number; }
    bool Error() const { return m_reader.Error(); }

private:
    TextLineReader m_reader;
    long long m_number = 0;
};

bool FieldsAreNumbers(std::string_view line, std::initializer_list<std::pair<size_t, size_t>> fields) {
    for (const auto& [first, last] : fields)
        if (!IsNumberField(ColumnField(line, first, last))) return false;
    return true;
}

bool IsOdnSectionLine(std::string_view line) {
    return !IsBlankRouteLine(ColumnField(line, 16, 27)) && FieldsAreNumbers(line, {{16, 27}, {28, 39}, {40, 51}}) &&
           IsIntegerField(ColumnField(line, 52, 54));
}

bool IsOdnPointLine(std::string_view line) {
    return !IsBlankRouteLine(ColumnField(line, 1, 10)) && FieldsAreNumbers(line, {{1, 10}, {11, 20}});
}

// Where a line of the layout is wanted and the file has no more: line 1 of an empty file.
TextFileProblem EndsEarly(const NumberedLines& lines) { return {TextFileProblem::kEndsEarly, lines.Number() + 1}; }
TextFileProblem Damaged(const NumberedLines& lines) { return {TextFileProblem::kDamagedLine, lines.Number()}; }

TextFileProblem ParseOdnLayout(NumberedLines& lines, OdnLayoutReader& reader) {
    std::string_view line;
    for (int i = 0; i < 5; ++i) {
        if (!lines.Next(line)) return EndsEarly(lines);
        if (HasControlBytes(line)) return Damaged(lines);
    }
    while (lines.Next(line)) {
        if (IsBlankRouteLine(line)) continue;
        if (HasControlBytes(line) || !IsOdnSectionLine(line)) return Damaged(lines);
        reader.Section({TrimRight(ColumnField(line, 4, 15)), ColumnNumber(line, 16, 27), ColumnNumber(line, 28, 39),
                        ColumnNumber(line, 40, 51), RouteInteger(ColumnField(line, 52, 54))});
        for (;;) {
            // A section without its end line is one the file lost the rest of.
            if (!lines.Next(line)) return EndsEarly(lines);
            if (HasControlBytes(line)) return Damaged(lines);
            if (IsBlankRouteLine(line)) continue;
            if (line[0] == 'E') break;
            if (!IsOdnPointLine(line)) return Damaged(lines);
            reader.Point(ColumnNumber(line, 1, 10), ColumnNumber(line, 11, 20),
                         line.size() > 21 ? line.substr(21) : std::string_view{});
        }
    }
    return {};
}

}  // namespace

namespace {

// Parses a whole text file with `parse`: 0 when it finds nothing wrong; -1 when the file
// cannot be opened; -2, told (the file and the line at fault, or the memory), otherwise.
int32_t ParseTextFile(const fs::path& file, const std::function<TextFileProblem(NumberedLines&)>& parse) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return -1;
    TextFileProblem problem;
    bool error = false;
    try {
        NumberedLines lines(f);
        problem = parse(lines);
        error = lines.Error();
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        ReportNoMemory();
        return -2;
    }
    std::fclose(f);
    if (error) ReportDamagedFile(file);
    else if (problem.kind != TextFileProblem::kNone) ReportTextFileProblem(file, problem);
    return error || problem.kind != TextFileProblem::kNone ? -2 : 0;
}

}  // namespace

int32_t ReadOdnLayout(const fs::path& file, OdnLayoutReader& reader) {
    return ParseTextFile(file, [&](NumberedLines& lines) { return ParseOdnLayout(lines, reader); });
}

namespace {

// Reads the companion of `path` with `extension` (found as it lies on disk, the extension
// in any case) through `read`, which returns as ParseTextFile does. -1 only when none is
// there, nothing told: one there that cannot be opened (a folder of its name, no
// permission) is told by name (-2), or the route would open as if it had none.
int32_t ReadCompanionText(const fs::path& path, const std::string& extension,
                          const std::function<int32_t(const fs::path&)>& read, fs::path& file) {
    if (!FindCompanionOrReport(path, extension, file)) return -2;
    if (file.empty()) return -1;
    const int32_t result = read(file);
    if (result != -1) return result;
    ReportCannotOpen(file);
    return -2;
}

// The sections of a cross-section file, gathered before any of them is taken.
struct CrossSectionGather : OdnLayoutReader {
    std::vector<CrossSection> read;
    void Section(const OdnSectionLine& line) override {
        CrossSection& s = read.emplace_back();
        s.number = static_cast<int32_t>(read.size());
        CopyName(s.name, line.name);
        s.distance = line.distance;
        s.singleDistance = read.size() == 1 ? 0.0 : s.distance - read[read.size() - 2].distance;
        s.height = line.height;
        s.height2 = line.height2;
        s.centreEstimated = line.flag;
        s.points.resize(1);
        centrePoints = 0;
    }
    void Point(double offset, double height, std::string_view name) override {
        CrossSection& s = read.back();
        heights.push_back(height);
        const bool left = offset < 0;
        int32_t& count = left ? s.leftCount : s.rightCount;
        if (count >= kMaxSidePoints) return;
        ++count;
        if (static_cast<int32_t>(s.points.size()) <= count) s.points.resize(count + 1, SectionPoint{});
        // A centre point (a zero of either sign) stands where the right side begins, after
        // the centre points before it: appended behind the points away from the centre it
        // would fold the side back onto the centre line.
        int32_t at = count;
        if (offset == 0) {
            offset = 0.0;
            at = centrePoints + 1;
            ++centrePoints;
            for (int32_t j = count; j > at; --j) {
                SectionPoint& to = s.points[j];
                const SectionPoint& from = s.points[j - 1];
                to.rightOffset = from.rightOffset, to.rightHeight = from.rightHeight;
                to.rightX = from.rightX, to.rightY = from.rightY, to.rightNamed = from.rightNamed;
                std::memcpy(to.rightName, from.rightName, sizeof to.rightName);
            }
        }
        SectionPoint& p = s.points[at];
        if (left) {
            p.leftOffset = offset, p.leftHeight = height, p.leftX = p.leftY = 0;
            CopyName(p.leftName, name);
            p.leftNamed = p.leftName[0] != '\0';
        } else {
            p.rightOffset = offset, p.rightHeight = height, p.rightX = p.rightY = 0;
            CopyName(p.rightName, name);
            p.rightNamed = p.rightName[0] != '\0';
        }
        if (count + 2 >= kSectionBlockEntries * (1 + s.extraBlocks)) ++s.extraBlocks;
    }
    // The point heights in file order: they widen the data's elevation range once the
    // file is taken.
    std::vector<double> heights;
    int32_t centrePoints = 0;  // at the start of the current section's right side
};

}  // namespace

namespace {
// Half the last of the three decimals the section files write, and the rounding of a
// chainage near 1e6: nothing nearer could be told apart.
constexpr double kWrittenRounding = 0.0005 + 1e-9;
}  // namespace

int32_t NearestStation(int32_t k, double distance, double tolerance, bool lastOfEquals, int32_t count) {
    const auto gap = [distance](int32_t s) { return std::fabs(g_stations[s].addedDistance - distance); };
    if (k >= 1 && k <= count && gap(k) <= kWrittenRounding) return k;
    int32_t best = 0;
    double bestGap = tolerance;
    for (int32_t s = 1; s <= count; ++s) {
        const double g = gap(s);
        if (!(g < tolerance)) continue;
        if (best == 0 || g < bestGap || (g == bestGap && best != k && (s == k || lastOfEquals))) {
            best = s;
            bestGap = g;
        }
    }
    return best;
}

int32_t StationOfSection(int32_t k, double distance) {
    return NearestStation(k, distance, 0.01, true, g_stationCount);
}

namespace {

// Beyond this a section's ground no longer stands for the station's: the millimetre the
// files write, well above the rounding of the station file's five decimals.
constexpr double kSectionPlaceTolerance = 0.001;

// Whether the stake (sx, sy) lies off the cut line the unit direction (dx, dy) draws from
// the centre (cx, cy) by more than the tolerance, at the stake's own distance; false where
// the direction or the stake tells nothing.
bool CutLineTurned(double dx, double dy, double cx, double cy, double sx, double sy) {
    const double width = std::hypot(sx - cx, sy - cy);
    if (!(std::fabs(std::hypot(dx, dy) - 1.0) < 1e-9) || !(width >= 0.001)) return false;
    return !(std::hypot(cx + width * dx - sx, cy + width * dy - sy) <= kSectionPlaceTolerance);
}

}  // namespace

bool SectionPlaceKnown(const CrossSection& s) {
    return s.centreX != 0 || s.centreY != 0 || s.leftDirX != 0 || s.leftDirY != 0 ||
           s.rightDirX != 0 || s.rightDirY != 0;
}

bool RoutePointAtDistance(double distance, int32_t station, double* x, double* y) {
    const int32_t n = std::min(g_stationCount, g_stationsBlock.Size() - 1);
    if (n < 1 || g_stations == nullptr) return false;
    const auto at = [&](const StationRecord& st) {
        *x = st.x, *y = st.y;
        return true;
    };
    if (station >= 1 && station <= n && g_stations[station].kind != kStationArbitrarySection &&
        std::fabs(g_stations[station].addedDistance - distance) <= kWrittenRounding)
        return at(g_stations[station]);
    // The auxiliary stations stand off the line, run on past their IP; an arbitrary section
    // stands anywhere.
    int32_t before = 0;
    for (int32_t k = 1; k <= n; ++k) {
        const StationRecord& st = g_stations[k];
        if (!StandsOnCentreLine(st.kind)) continue;
        if (std::fabs(st.addedDistance - distance) <= kWrittenRounding) return at(st);
        if (st.addedDistance > distance) {
            if (before == 0) return false;
            // Along the chord by the distance past the station before: so the crossings
            // between stations were measured.
            const StationRecord& a = g_stations[before];
            const double chord = std::hypot(st.x - a.x, st.y - a.y), along = distance - a.addedDistance;
            if (!(chord > 0) || along > chord + kWrittenRounding) return false;
            *x = a.x + along / chord * (st.x - a.x);
            *y = a.y + along / chord * (st.y - a.y);
            return true;
        }
        before = k;
    }
    return false;
}

bool CrossingStandsOnRoute(const LongCrossing& c) {
    // Not known as the random-point output takes it: a crossing at the origin is none.
    if (std::fabs(c.x) < 0.001 && std::fabs(c.y) < 0.001) return true;
    double x = 0, y = 0;
    return RoutePointAtDistance(c.distance, c.station, &x, &y) &&
           std::hypot(x - c.x, y - c.y) <= kSectionPlaceTolerance;
}

bool SectionStandsAtStation(const CrossSection& s, const StationRecord& st) {
    if (!SectionPlaceKnown(s)) return true;
    if (!(std::hypot(s.centreX - st.x, s.centreY - st.y) <= kSectionPlaceTolerance)) return false;
    return !CutLineTurned(s.leftDirX, s.leftDirY, st.x, st.y, st.leftX, st.leftY) &&
           !CutLineTurned(s.rightDirX, s.rightDirY, st.x, st.y, st.rightX, st.rightY);
}

std::string DisplacedSectionText(int32_t k) {
    const CrossSection* s = GetCrossSection(k);
    const std::string name =
        s ? std::string(s->name, strnlen(s->name, sizeof s->name)) : std::string();
    return FormatString("横断 %d（%s）は、路線を計算し直す前の測点の位置で切られています。", static_cast<int>(k),
                        name.c_str());
}

int32_t ReadOdnFile(const fs::path& path) {
    if (g_stationCount < 1) return -1;
    fs::path file;
    CrossSectionGather gather;
    const int32_t result = ReadCompanionText(
        path, ".ODN", [&](const fs::path& f) { return ReadOdnLayout(f, gather); }, file);
    // Told of it, the user may mend it: a route saved without sections leaves it there.
    NoteUnreadCompanion(".ODN", result == -2 ? file : fs::path());
    if (result != 0) return result;
    std::vector<CrossSection>& read = gather.read;

    const int32_t n = static_cast<int32_t>(read.size());
    if (!EnsureCrossSectionRoom(n, 10, 300)) {  // told
        NoteUnreadCompanion(".ODN", file);
        return -2;
    }
    for (const double z : gather.heights) WidenElevationRange(z);
    g_hasSections = 0;
    g_showSections = 0;
    g_sectionViewCount = 0;
    for (int32_t k = 1; k <= n; ++k) {
        CrossSection& s = g_crossSections[k];
        s = std::move(read[k - 1]);
        const int32_t st = StationOfSection(k, s.distance);
        if (st == 0) continue;
        StationRecord& station = g_stations[st];
        s.centreX = station.x;
        s.centreY = station.y;
        UnitDirection(station.leftX - s.centreX, station.leftY - s.centreY, &s.leftDirX, &s.leftDirY);
        UnitDirection(station.rightX - s.centreX, station.rightY - s.centreY, &s.rightDirX, &s.rightDirY);
        for (int32_t j = 1; j <= s.leftCount; ++j) {
            SectionPoint& p = s.points[j];
            p.leftX = s.centreX + std::fabs(p.leftOffset) * s.leftDirX;
            p.leftY = s.centreY + std::fabs(p.leftOffset) * s.leftDirY;
        }
        for (int32_t j = 1; j <= s.rightCount; ++j) {
            SectionPoint& p = s.points[j];
            p.rightX = s.centreX + std::fabs(p.rightOffset) * s.rightDirX;
            p.rightY = s.centreY + std::fabs(p.rightOffset) * s.rightDirY;
        }
        station.groundZ = s.height;
        ++g_sectionViewCount;
    }
    g_crossSectionCount = n;
    // A file of its header lines only (as a route saved without sections writes it)
    // holds no sections.
    g_hasSections = n > 0 ? 1 : 0;
    g_showSections = n > 0 ? -1 : 0;
    g_earthworkCurrentPath = file.string();
    g_earthworkCurrentLoaded = 1;
    g_earthworkPlanPath.clear();
    g_earthworkPlanLoaded = 0;
    RecalcSectionExtents();
    return 0;
}

namespace {

bool IsJdnSectionLine(std::string_view line) { return FieldsAreNumbers(line, {{13, 24}, {25, 36}, {37, 48}}); }

bool IsCrossingLine(std::string_view line) {
    return IsJdnSectionLine(line) && IsIntegerField(ColumnField(line, 49, line.size()));
}

bool IsLine(std::string_view line, std::string_view text) { return TrimRight(line) == text; }

// The first CROSS list of a longitudinal file. Its count is a claim: the crossings are
// gathered line by line, and a count the lines do not bear out is a damaged file.
TextFileProblem ParseJdnCrossings(NumberedLines& lines, std::vector<LongCrossing>& crossings) {
    std::string_view line;
    for (int i = 0; i < 7; ++i) {
        if (!lines.Next(line)) return EndsEarly(lines);
        if (HasControlBytes(line) || (i >= 5 && !IsIntegerField(line))) return Damaged(lines);
    }
    // The section lines up to their end line; a section named "CROSS..." is no list.
    for (;;) {
        if (!lines.Next(line)) return EndsEarly(lines);
        if (HasControlBytes(line)) return Damaged(lines);
        if (IsLine(line, "E")) break;
        if (!IsBlankRouteLine(line) && !IsJdnSectionLine(line)) return Damaged(lines);
    }
    for (;;) {
        if (!lines.Next(line)) return {};  // no list
        if (HasControlBytes(line)) return Damaged(lines);
        if (IsLine(line, "CROSS")) break;
    }
    if (!lines.Next(line)) return EndsEarly(lines);
    // The count is a claim the lines must bear out; one no int64 holds is no count.
    int64_t count = 0;
    if (HasControlBytes(line) || !ParseIntegerField(line, 0, INT64_MAX, &count)) return Damaged(lines);
    while (static_cast<int64_t>(crossings.size()) < count) {
        if (!lines.Next(line)) return EndsEarly(lines);
        if (HasControlBytes(line)) return Damaged(lines);
        if (IsBlankRouteLine(line)) continue;
        // The end line before the count is reached, or a line of another layout.
        if (IsLine(line, "E") || !IsCrossingLine(line)) return Damaged(lines);
        LongCrossing& c = crossings.emplace_back();
        const std::string_view name = ColumnField(line, 1, 12);
        std::memcpy(c.name, name.data(), name.size());
        c.distance = ColumnNumber(line, 13, 24);
        c.height = ColumnNumber(line, 25, 36);
        c.height2 = ColumnNumber(line, 37, 48);
        c.station = RouteInteger(ColumnField(line, 49, line.size()));
    }
    for (;;) {
        if (!lines.Next(line)) return EndsEarly(lines);
        if (HasControlBytes(line)) return Damaged(lines);
        if (IsLine(line, "E")) return {};
        // More crossings than the count: the count or the list is damaged.
        if (!IsBlankRouteLine(line)) return Damaged(lines);
    }
}

}  // namespace

int32_t ReadJdnFile(const fs::path& path) {
    const int32_t oldCount = g_longCrossingCount;
    g_longCrossingCount = 0;
    if (g_stationCount < 1) return -1;
    std::vector<LongCrossing> crossings;
    fs::path file;
    if (const int32_t read = ReadCompanionText(
            path, ".JDN",
            [&](const fs::path& f) {
                return ParseTextFile(
                    f, [&](NumberedLines& lines) { return ParseJdnCrossings(lines, crossings); });
            },
            file);
        read != 0) {
        // Refused: the list read before stays.
        if (read == -2) g_longCrossingCount = oldCount;
        return read;
    }
    const int32_t n = static_cast<int32_t>(std::min<size_t>(crossings.size(), INT32_MAX - 20));
    if (n == 0) return 0;
    const int32_t oldCapacity = g_longCrossingCapacity;
    g_longCrossingCapacity = n + 20;
    if (GrowLongCrossingBlock(g_longCrossingCapacity) != 0) {
        // No room for the list read: told, and the one held before stays (a failed resize
        // leaves the block as it was).
        g_longCrossingCapacity = oldCapacity;
        g_longCrossingCount = oldCount;
        ReportNoMemory();
        return -2;
    }
    for (int32_t i = 1; i <= n; ++i) {
        LongCrossing& c = g_longCrossings[i];
        c = crossings[i - 1];
        // Where the route stands now: a crossing the route leaves after an edit is told by
        // its place. Off the route's chainages its place stays unknown.
        if (!RoutePointAtDistance(c.distance, c.station, &c.x, &c.y)) c.x = c.y = 0;
        c.placeAssumed = 1;
    }
    g_longCrossingCount = n;
    return 0;
}

bool FitsSectionColumn(double value, int width) {
    return std::isfinite(value) && FitsFixedColumn(UnsignedWhenZero(value, 3), width, 3);
}

std::string SectionColumnsRefusalText(int32_t k, const char* name, size_t size, const char* file) {
    return FormatString("横断 %d（", static_cast<int>(k)) + Cp932ToUtf8(FieldText(name, size)) + "）の数値が" + file +
           "の桁数に収まらないため保存できません。";
}

namespace {

// The first section (with its number and name) whose numbers the section files cannot
// hold in their columns, as the message that refuses them; "" when all fit.
std::string SectionColumnsRefusal(bool odn, bool jdn) {
    for (int32_t k = 1; k <= g_crossSectionCount; ++k) {
        const CrossSection* s = GetCrossSection(k);
        if (s == nullptr) continue;
        bool fits = FitsSectionColumn(s->distance, 12) && FitsSectionColumn(s->height, 12) &&
                    FitsSectionColumn(s->height2, 12);
        const int32_t have = static_cast<int32_t>(s->points.size()) - 1;
        for (int32_t j = 1; odn && fits && j <= std::min(s->leftCount, have); ++j)
            fits = std::fabs(s->points[j].leftOffset) < kSectionCentreGap ||
                   (FitsSectionColumn(-std::fabs(s->points[j].leftOffset), 10) &&
                    FitsSectionColumn(s->points[j].leftHeight, 10));
        for (int32_t j = 1; odn && fits && j <= std::min(s->rightCount, have); ++j)
            fits = std::fabs(s->points[j].rightOffset) < kSectionCentreGap ||
                   (FitsSectionColumn(s->points[j].rightOffset, 10) && FitsSectionColumn(s->points[j].rightHeight, 10));
        if (!fits && (odn || jdn))
            return SectionColumnsRefusalText(k, s->name, sizeof s->name, "横断データ");
    }
    const int32_t crossings = std::min<int32_t>(g_longCrossingCount, static_cast<int32_t>(g_longCrossings.size()) - 1);
    for (int32_t i = 1; jdn && i <= crossings; ++i) {
        const LongCrossing& c = g_longCrossings[i];
        if (!FitsSectionColumn(c.distance, 12) || !FitsSectionColumn(c.height, 12) || !FitsSectionColumn(c.height2, 12))
            return FormatString("縦断の交点 %d の数値が縦断データの桁数に収まらないため保存できません。", static_cast<int>(i));
    }
    return "";
}

}  // namespace

std::string FormatOdnText() {
    std::string out;
    for (int i = 0; i < 5; ++i) out.append(kHeaderLine).append("\r\n");
    for (int32_t k = 1; k <= g_crossSectionCount; ++k) {
        const CrossSection* s = GetCrossSection(k);
        if (s == nullptr) continue;
        out += FormatString("%3d", k < 1000 ? k : 0);
        AppendNameField(out, FieldText(s->name, sizeof s->name), 12);
        out += FormatString("%12.3f%12.3f%12.3f%3d\r\n", UnsignedWhenZero(s->distance, 3), UnsignedWhenZero(s->height, 3),
                            UnsignedWhenZero(s->height2, 3), s->centreEstimated);
        const int32_t have = static_cast<int32_t>(s->points.size()) - 1;
        for (int32_t j = 1; j <= std::min(s->leftCount, have); ++j) {
            const SectionPoint& p = s->points[j];
            if (std::fabs(p.leftOffset) < kSectionCentreGap) continue;
            out += FormatString("%10.3f%10.3f", -std::fabs(p.leftOffset), UnsignedWhenZero(p.leftHeight, 3));
            if (p.leftNamed) out += FormatString(" %.*s", kSectionNameBytes, p.leftName);
            out += "\r\n";
        }
        for (int32_t j = 1; j <= std::min(s->rightCount, have); ++j) {
            const SectionPoint& p = s->points[j];
            if (std::fabs(p.rightOffset) < kSectionCentreGap) continue;
            out += FormatString("%10.3f%10.3f", p.rightOffset, UnsignedWhenZero(p.rightHeight, 3));
            if (p.rightNamed) out += FormatString(" %.*s", kSectionNameBytes, p.rightName);
            out += "\r\n";
        }
        out += "E\r\n";
    }
    return out;
}

std::string FormatJdnText() {
    std::string out;
    for (int i = 0; i < 5; ++i) out.append(kHeaderLine).append("\r\n");
    out += FormatString("%5d\r\n%5d\r\n", 1, 1);
    for (int32_t k = 1; k <= g_crossSectionCount; ++k) {
        const CrossSection* s = GetCrossSection(k);
        if (s == nullptr) continue;
        AppendNameField(out, FieldText(s->name, sizeof s->name), 12);
        out += FormatString("%12.3f%12.3f%12.3f\r\n", UnsignedWhenZero(s->distance, 3), UnsignedWhenZero(s->height, 3),
                            UnsignedWhenZero(s->height2, 3));
    }
    out += "E\r\n";
    const int32_t n = std::min<int32_t>(g_longCrossingCount, static_cast<int32_t>(g_longCrossings.size()) - 1);
    if (n > 0) {
        out += FormatString("CROSS\r\n%d\r\n", n);
        for (int32_t i = 1; i <= n; ++i) {
            const LongCrossing& c = g_longCrossings[i];
            AppendNameField(out, FieldText(c.name, sizeof c.name), 12);
            out += FormatString("%12.3f%12.3f%12.3f%5d\r\n", UnsignedWhenZero(c.distance, 3), UnsignedWhenZero(c.height, 3),
                                UnsignedWhenZero(c.height2, 3), c.station);
        }
        out += "E\r\n";
    }
    return out;
}

std::string OdnJdnColumnsRefusal(int32_t kind) {
    return SectionColumnsRefusal(kind == 0 || kind == 1, kind == 0 || kind == 2);
}

namespace {

// The texts of kind into temporaries beside <path>, not yet in place; false after a message.
bool OpenSectionTexts(const fs::path& path, int32_t kind, std::string_view odn,
                      std::string_view jdn, std::vector<std::unique_ptr<ReplacingFile>>& files) {
    const std::pair<const char*, std::string_view> texts[] = {{".ODN", odn}, {".JDN", jdn}};
    for (int i = 0; i < 2; ++i) {
        if (kind != 0 && kind != i + 1) continue;
        const fs::path file = WithExtension(path, texts[i].first);
        files.push_back(std::make_unique<ReplacingFile>(file));
        if (!files.back()->IsOpen()) {
            ReportWriteFailed(file);
            files.clear();
            return false;
        }
        files.back()->Writer().WriteRaw(texts[i].second);
    }
    return true;
}

std::vector<ReplacingFile*> FileSet(const std::vector<std::unique_ptr<ReplacingFile>>& files) {
    std::vector<ReplacingFile*> set;
    for (const auto& f : files) set.push_back(f.get());
    return set;
}

}  // namespace

bool OpenOdnJdnFiles(const fs::path& path, int32_t kind,
                     std::vector<std::unique_ptr<ReplacingFile>>& files) {
    // A number wider than its field would leave a file that cannot be read back: nothing
    // is written, the sections stay as they are.
    if (const std::string refusal = OdnJdnColumnsRefusal(kind); !refusal.empty()) {
        ShowMessage(refusal, "", msg::kOk | msg::kIconError);
        return false;
    }
    const bool odn = kind == 0 || kind == 1, jdn = kind == 0 || kind == 2;
    return OpenSectionTexts(path, kind, odn ? FormatOdnText() : std::string(),
                            jdn ? FormatJdnText() : std::string(), files);
}

void OdnJdnFilesPlaced(const fs::path& path, int32_t kind) {
    if (kind != 0 && kind != 1) return;
    NoteUnreadCompanion(".ODN", fs::path());  // what stands there now is ours
    if (g_crossSectionCount > 0) {
        g_earthworkCurrentPath = WithExtension(path, ".ODN").string();
        g_earthworkCurrentLoaded = 1;
    }
}

int32_t WriteOdnJdnFiles(const fs::path& path, int32_t kind) {
    std::vector<std::unique_ptr<ReplacingFile>> files;
    if (!OpenOdnJdnFiles(path, kind, files) || !CommitAllOrReport(FileSet(files))) return -1;
    OdnJdnFilesPlaced(path, kind);
    return 0;
}

bool WriteSectionTexts(const fs::path& path, int32_t kind, std::string_view odn, std::string_view jdn) {
    std::vector<std::unique_ptr<ReplacingFile>> files;
    return OpenSectionTexts(path, kind, odn, jdn, files) &&
           (files.empty() || CommitAllOrReport(FileSet(files)));
}

bool FormatQdnText(std::string& out) {
    out.clear();
    for (int32_t i = 1; i <= g_simpleSectionCount; ++i) {
        if (!ReadSimpleSection(i)) {
            ReportCannotOpen(g_sectionTempPath);
            return false;
        }
        const SectionProfile& p = g_profile;
        const auto u = [](double v) { return UnsignedWhenZero(v, 4); };
        out += FormatString("%d,%d,%d,%.4f,%.4f,%.4f,%.4f,%.4f,%s,\r\n", i, p.left.count, p.right.count, u(p.distance),
                            u(p.height), u(p.height2), u(p.x), u(p.y),
                            std::string(p.name, strnlen(p.name, sizeof p.name)).c_str());
        const int32_t n = std::clamp(p.right.count, 0, kProfileMaxPoints);
        for (int32_t j = 1; j <= n; ++j)
            out += FormatString("%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,\r\n", u(p.left.dist[j]), u(p.left.z[j]),
                                u(p.left.x[j]), u(p.left.y[j]), u(p.right.dist[j]), u(p.right.z[j]), u(p.right.x[j]),
                                u(p.right.y[j]));
        out += "E\r\n";
    }
    return true;
}

int32_t WriteQdnFile(const fs::path& path) {
    if (g_simpleSectionCount < 1) return 0;
    std::string out;
    if (!FormatQdnText(out)) return -1;
    return WriteWholeFileOrReport(WithExtension(path, ".QDN"), out) ? 0 : -1;
}

int32_t ReadQdnFile(const fs::path& path) {
    // One there that cannot be read (a folder of its name, no permission) is no file that
    // is missing: passed over, the route would open as if it had no simple sections.
    fs::path file;
    if (!FindCompanionOrReport(path, ".QDN", file)) return -1;
    if (file.empty()) return 0;
    std::vector<std::string> lines;
    bool lastEnded = true;
    if (!ReadLinesOrReport(file, lines, &lastEnded)) return -1;
    auto fields = [](std::string_view line) {
        std::vector<std::string> out(1);
        for (char c : line) {
            if (c == ',') out.emplace_back();
            else out.back() += c;
        }
        return out;
    };
    // A head line: section number, left and right counts, then five numbers and the name;
    // a point line: eight numbers. Missing fields read 0, as the file has always been read.
    auto numbers = [](const std::vector<std::string>& f, size_t count, size_t integers, double* out) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = 0;
            if (i >= f.size()) continue;
            if (i < integers) {
                int32_t v = 0;
                if (!ParseIntegerField(f[i], INT32_MIN, INT32_MAX, &v)) return false;
                out[i] = v;
            } else if (!ParseNumberField(f[i], &out[i])) {
                return false;
            }
        }
        return true;
    };
    // Every head and point line we write closes its last field with a comma. The last line,
    // without its end and short of its commas, was cut there, perhaps through a number that
    // would read shorter, or before fields that would read 0.
    auto cut = [&](size_t at, size_t commas) {
        if (at != lines.size() || lastEnded) return false;
        const std::string& line = lines.back();
        return static_cast<size_t>(std::count(line.begin(), line.end(), ',')) < commas ||
               line.back() != ',';
    };
    // Twice over the lines: the sections in memory change only when every number is one,
    // and only when every section could be stored.
    std::optional<SimpleSectionsReplacement> stored;
    for (const bool store : {false, true}) {
        if (store && !stored.emplace().Started()) return -1;
        size_t at = 0;
        while (at < lines.size()) {
            const std::string& head = lines[at++];
            if (head.empty() || head[0] == 'E') continue;
            if (cut(at, 9)) {
                ReportTextFileProblem(file,
                                      {TextFileProblem::kEndsEarly, static_cast<long long>(at)});
                return -1;
            }
            const std::vector<std::string> f = fields(head);
            double h[8];
            if (!numbers(f, 8, 3, h)) {
                ReportTextFileProblem(file, {TextFileProblem::kDamagedLine, static_cast<long long>(at)});
                return -1;
            }
            SectionProfile& p = g_profile;
            if (store) {
                p.number = static_cast<int32_t>(h[0]);
                p.distance = h[3], p.height = h[4], p.height2 = h[5], p.x = h[6], p.y = h[7];
                p.leftDirX = p.leftDirY = p.rightDirX = p.rightDirY = 0;
                std::memset(p.name, 0, sizeof p.name);
                // The name is the rest of the line but its closing comma: a comma it holds
                // was written as it is.
                std::string_view name = head;
                for (int i = 0; i < 8 && !name.empty(); ++i) {
                    const size_t comma = name.find(',');
                    name = name.substr(comma == std::string_view::npos ? name.size() : comma + 1);
                }
                if (!name.empty() && name.back() == ',') name.remove_suffix(1);
                std::memcpy(p.name, name.data(), Cp932PrefixLength(name, sizeof p.name - 1));
            }
            int32_t n = 0;
            const int32_t limit = std::clamp(static_cast<int32_t>(h[2]), 0, kProfileMaxPoints);
            while (n < limit && at < lines.size()) {
                const std::string_view line = lines[at];
                if (!line.empty() && line[0] == 'E') break;
                ++at;
                if (cut(at, 8)) {
                    ReportTextFileProblem(
                        file, {TextFileProblem::kEndsEarly, static_cast<long long>(at)});
                    return -1;
                }
                double v[8];
                if (!numbers(fields(line), 8, 0, v)) {
                    ReportTextFileProblem(file, {TextFileProblem::kDamagedLine, static_cast<long long>(at)});
                    return -1;
                }
                ++n;
                if (!store) continue;
                p.left.tag[n] = p.right.tag[n] = 0;
                p.left.dist[n] = v[0], p.left.z[n] = v[1], p.left.x[n] = v[2], p.left.y[n] = v[3];
                p.right.dist[n] = v[4], p.right.z[n] = v[5], p.right.x[n] = v[6], p.right.y[n] = v[7];
            }
            // Short of its count with neither its end line nor another section after it: the
            // file lost the rest of the section.
            if (n < limit && at >= lines.size()) {
                ReportTextFileProblem(file, {TextFileProblem::kEndsEarly, static_cast<long long>(lines.size()) + 1});
                return -1;
            }
            if (!store) continue;
            p.left.count = -n;
            p.right.count = n;
            if (!stored->Append()) {
                ReportWriteFailed(g_sectionTempPath);
                return -1;
            }
        }
    }
    return stored->Commit() ? g_simpleSectionCount : -1;
}
