#include "exchange/sima_route.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "exchange/import_points.h"
#include "exchange/point_file_reader.h"
#include "exchange/sima_out.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/alg_file.h"
#include "route/route_data.h"
#include "route/route_text.h"
#include "section/section_records.h"
#include "view/display_flags.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class SimaText {
public:
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        m_text += FormatStringV(format, args);
        va_end(args);
        m_text += "\r\n";
    }
    // A program text written into the file.
    void Label(const char* utf8) { m_text += Utf8ToCp932(utf8) + "\r\n"; }
    std::string& Text() { return m_text; }

private:
    std::string m_text;
};

// A name of the records as its SIMA field.
template <size_t N>
std::string Field(const char (&name)[N]) {
    return SimaNameField(std::string_view(name, strnlen(name, N)));
}

double SignedRadius(const IpPoint& ip) { return ip.turnSide == 1 ? -ip.radius : ip.radius; }

// A number the route is computed from (an IP's coordinates, BP's chainage, a radius or a
// clothoid parameter): three decimals, or as many more as give it back exactly. A route
// computed again from values a hair off is another route where an element or a station
// lies on the tolerance: a clothoid A = sqrt(0.02) on R 200 written as 1.414 is no longer
// the tolerance long, and IPs rounded to millimetres move every main point.
std::string ExactNumber(double value) {
    if (value == 0) return "0.000";
    for (int decimals = 3; decimals <= 20; ++decimals) {
        std::string text = FormatString("%.*f", decimals, value);
        double shown = 0;
        if (ParseNumberField(text, &shown) && shown == value) return text;
    }
    return FormatString("%.17g", value);
}

// The curve IP whose main point (chosen by `field`) lies nearest the station, within 1.0.
// BP, EP, the IPs without curve and eggs carry main-point distances too, and a simple
// circle those of clothoids it has not: they never match.
int32_t MatchIp(const StationRecord& st, double IpPoint::*field, bool needA2 = false,
                bool needClothoid = false) {
    int32_t best = 0;
    double bestGap = 1.0;
    for (int32_t i = 2; i < g_ipPointCount; ++i) {
        const IpPoint& ip = g_ipPoints[i];
        if (!(ip.radius > 0.0) || ip.curveType == kCurveEgg) continue;
        if (needA2 && !(ip.a2 > 0.0)) continue;
        if (needClothoid && !(ip.a1 > 0.0 || ip.a2 > 0.0)) continue;
        const double gap = std::fabs(ip.*field - st.addedDistance);
        if (gap < bestGap) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}

// The records of a clothoid's start (A1, from the straight to R) and of the arc's start.
std::string EntryClothoidRecord(const IpPoint& ip) {
    return "C02, " + ExactNumber(ip.a1) + ", 0.000, " + ExactNumber(SignedRadius(ip)) + ",";
}
std::string ArcRecord(const IpPoint& ip) {
    return FormatString("C01, %d, ", kPi * ip.radius <= ip.arcLength ? 1 : 0) + ExactNumber(SignedRadius(ip)) + ",";
}

// The curve record of a station: the matched IP (0 none) and whether the centre line
// closes an element first.
struct CurveRecord {
    int32_t ip = 0;
    bool closes = false;
    std::string record;
};

CurveRecord CurveFor(const StationRecord& st) {
    CurveRecord c;
    const int32_t k = st.kind;
    if (k == kStationKa1 || k == kStationKa1OnBp || k == kStationKa1OnKa2 || k == kStationKa1OnKe2) {
        c.closes = (k == kStationKa1OnKa2 || k == kStationKa1OnKe2);
        c.ip = MatchIp(st, &IpPoint::ka1Distance, false, true);
        if (c.ip) c.record = EntryClothoidRecord(g_ipPoints[c.ip]);
    } else if (k == kStationKe1 || k == kStationKe1OnBp || k == kStationKe1OnKa2 || k == kStationKe1OnKe2) {
        c.ip = MatchIp(st, &IpPoint::ke1Distance);
        c.closes = (k == kStationKe1OnKa2 || k == kStationKe1OnKe2) ||
                   (k == kStationKe1 && c.ip && g_ipPoints[c.ip].a1 > 0.0);
        if (c.ip) c.record = ArcRecord(g_ipPoints[c.ip]);
    } else if (k == kStationKe2 || k == kStationEpOnKe2 || k == kStationKe2BeforeClothoid) {
        c.closes = true;
        c.ip = MatchIp(st, &IpPoint::ke2Distance, true);
        if (c.ip) {
            const IpPoint& ip = g_ipPoints[c.ip];
            c.record = "C02, " + ExactNumber(ip.a2) + ", " + ExactNumber(SignedRadius(ip)) + ", 0.000,";
        }
    } else if (k == kStationKa2 || k == kStationEpOnKa2) {
        c.closes = true;
    }
    return c;
}

bool IsKe1Kind(int32_t k) {
    return k == kStationKe1 || k == kStationKe1OnBp || k == kStationKe1OnKa2 || k == kStationKe1OnKe2;
}
bool IsKe2Kind(int32_t k) { return k == kStationKe2 || k == kStationEpOnKe2 || k == kStationKe2BeforeClothoid; }

// The main-point records of a station, each followed by the C04 of its IP. A clothoid or an
// arc shorter than the tolerance has no station of its own: its start merged into the
// station after it, which then carries the value that no record of the IP gave yet (the
// reader takes every value pending at a C04), else the curve read back is not the one
// written. `carried` keeps, per IP, the values written so far.
constexpr uint8_t kCarriedA1 = 1, kCarriedRadius = 2, kCarriedA2 = 4;
std::string MainPointRecords(const StationRecord& st, std::vector<uint8_t>& carried) {
    const CurveRecord c = CurveFor(st);
    const int32_t k = st.kind;
    const bool ke1 = IsKe1Kind(k), ke2 = IsKe2Kind(k);
    int32_t owner = c.ip;
    if (owner == 0 && ke2) owner = MatchIp(st, &IpPoint::ke2Distance);
    // An exit clothoid shorter than the tolerance has no station of its own, and the arc's
    // end it starts at may be taken over by the next curve (its kind with it): its record
    // goes with the station it merged into, else it reads back as none.
    std::string before;
    const int32_t exitWritten = ke2 ? c.ip : 0;
    for (int32_t i = 2; i < g_ipPointCount; ++i) {
        const IpPoint& ip = g_ipPoints[i];
        uint8_t& done = carried[static_cast<size_t>(i)];
        if (i == exitWritten || ip.curveType != kCurveClothoid || !(ip.a2 > 0.0) || (done & kCarriedA2) ||
            !(ip.ke2Distance <= st.addedDistance + g_routeTolerance))
            continue;
        done |= kCarriedA2;
        before += "C02, " + ExactNumber(ip.a2) + ", " + ExactNumber(SignedRadius(ip)) + ", 0.000,\r\n" +
                  FormatString("C04, %d,%s%d,\r\n", i, Field(ip.name).c_str(), ip.number);
    }
    if (exitWritten != 0) carried[static_cast<size_t>(exitWritten)] |= kCarriedA2;
    std::string out;
    if (owner != 0) {
        const IpPoint& ip = g_ipPoints[owner];
        uint8_t& done = carried[static_cast<size_t>(owner)];
        if ((ke1 || ke2) && ip.a1 > 0.0 && !(done & kCarriedA1))
            out += EntryClothoidRecord(ip) + "\r\n";
        else if (ke2 && c.ip == 0 && !(done & kCarriedRadius))
            out += ArcRecord(ip) + "\r\n";
        if (c.ip) out += c.record + "\r\n";
        if (!out.empty()) {
            // Every record holds R; a clothoid's start record, written here or at KA1, holds A1.
            done |= kCarriedRadius | kCarriedA1;
            out += FormatString("C04, %d,%s%d,\r\n", owner, Field(ip.name).c_str(), ip.number);
        }
    }
    // Where a whole curve is shorter than the tolerance, the arc of the next one may start
    // on this station too, a hair further from it than the curve's own: the station stands
    // for one of them, and the other's arc gets no station of its own to give its radius.
    if (IsKe1Kind(k) && k != kStationKe1) {
        for (int32_t i = 2; i < g_ipPointCount; ++i) {
            const IpPoint& ip = g_ipPoints[i];
            uint8_t& done = carried[static_cast<size_t>(i)];
            if (i == owner || !(ip.radius > 0.0) || ip.curveType == kCurveEgg || (done & kCarriedRadius) ||
                !(std::fabs(ip.ke1Distance - st.addedDistance) <= g_routeTolerance))
                continue;
            out += (ip.a1 > 0.0 ? EntryClothoidRecord(ip) : ArcRecord(ip)) + "\r\n" +
                   FormatString("C04, %d,%s%d,\r\n", i, Field(ip.name).c_str(), ip.number);
            done |= kCarriedRadius | kCarriedA1;
        }
    }
    return before + out;
}

bool IsMainPoint(int32_t kind) {
    for (int32_t k : {kStationOnStraight, kStationOnEntryClothoid, kStationOnArc, kStationOnExitClothoid,
                      kStationBeforeBp, kStationPlus})
        if (kind == k) return false;
    return true;
}

// An egg's clothoid, from R to R2 in the direction of travel, with its C04. The egg has no
// main point of its own: its record follows the main point nearest the end it hangs on (the
// IP it starts at when it narrows, the one it ends at when it widens), else the IP would read
// back without it, an angle point, and the route computed again would be another road.
std::vector<std::string> EggRecords(int32_t nSt) {
    std::vector<std::string> at(static_cast<size_t>(nSt) + 1);
    for (int32_t i = 2; i < g_ipPointCount; ++i) {
        const IpPoint& ip = g_ipPoints[i];
        if (ip.curveType != kCurveEgg || !(ip.radius > 0.0) || !(ip.radius2 > 0.0)) continue;
        const double fixedEnd = ip.radius > ip.radius2 ? ip.ka1Distance : ip.ka2Distance;
        int32_t best = 0;
        for (int32_t j = 1; j <= nSt; ++j) {
            if (!IsMainPoint(g_stations[j].kind)) continue;
            if (best == 0 || std::fabs(g_stations[j].addedDistance - fixedEnd) <
                                 std::fabs(g_stations[best].addedDistance - fixedEnd))
                best = j;
        }
        if (best == 0) continue;
        const double r2 = ip.turnSide == 1 ? -ip.radius2 : ip.radius2;
        at[static_cast<size_t>(best)] += "C02, " + ExactNumber(ip.a1) + ", " + ExactNumber(SignedRadius(ip)) +
                                         ", " + ExactNumber(r2) + ",\r\n" +
                                         FormatString("C04, %d,%s%d,\r\n", i, Field(ip.name).c_str(), ip.number);
    }
    return at;
}

}  // namespace

std::string RouteSimaText() {
    const int32_t nIp = g_ipPointCount;
    const int32_t nSt = g_stations ? g_stationCount : 0;
    if (nIp <= 0 && nSt <= 0) return {};
    const std::string haL = Utf8ToCp932("ﾊﾊﾞL"), haR = Utf8ToCp932("ﾊﾊﾞR");
    SimaText out;
    out.Line("G00,02,-,");
    out.Label("Z00,/ 座標 /,");
    out.Line("A00,");
    long number = 0;
    auto ipIsEnd = [&](int32_t i) { return i == 1 || i == nIp; };
    for (int32_t i = 1; i <= nIp; ++i) {
        const IpPoint& ip = g_ipPoints[i];
        if (ipIsEnd(i))
            out.Line("A01,%ld,%s,%s,%s,%.3lf,", ++number, Field(ip.name).c_str(), ExactNumber(ip.x).c_str(),
                     ExactNumber(ip.y).c_str(), 0.0);
        else
            out.Line("A01,%ld,%s%d,%s,%s,%.3lf,", ++number, Field(ip.name).c_str(), ip.number,
                     ExactNumber(ip.x).c_str(), ExactNumber(ip.y).c_str(), 0.0);
    }
    // Numbers: IPs 1..nIp, centres nIp+j, left stakes nIp+nSt+j, right nIp+2nSt+j.
    for (int32_t j = 1; j <= nSt; ++j) {
        const StationRecord& st = g_stations[j];
        out.Line("A01,%ld,%s,%.3lf,%.3lf,%.3lf,", ++number, Field(st.name).c_str(), SimaNumber(st.x),
                 SimaNumber(st.y), 0.0);
    }
    for (int32_t j = 1; j <= nSt; ++j)
        out.Line("A01,%ld,%s%d,%.3lf,%.3lf,%.3lf,", ++number, haL.c_str(), j,
                 SimaNumber(g_stations[j].leftX), SimaNumber(g_stations[j].leftY), 0.0);
    for (int32_t j = 1; j <= nSt; ++j)
        out.Line("A01,%ld,%s%d,%.3lf,%.3lf,%.3lf,", ++number, haR.c_str(), j,
                 SimaNumber(g_stations[j].rightX), SimaNumber(g_stations[j].rightY), 0.0);
    out.Line("A99,");
    auto ipMember = [&](const char* prefix, int32_t i) {
        const IpPoint& ip = g_ipPoints[i];
        if (ipIsEnd(i))
            out.Line("%s %d,%s,", prefix, i, Field(ip.name).c_str());
        else
            out.Line("%s %d,%s%d,", prefix, i, Field(ip.name).c_str(), ip.number);
    };
    if (nIp > 0) {
        out.Label("Z00,/ ＩＰ線 /,");
        out.Line("F00, %d, %d, IP-POINT,%d,", 1, 1, 1);
        for (int32_t i = 1; i <= nIp; ++i) ipMember("B01,", i);
        out.Line("F99,");
    }
    if (nSt > 0) {
        out.Label("Z00,/ 主要線 /,");
        out.Line("F00, %d, %d, MAIN,%d,", 2, 1, 2);
        std::vector<uint8_t> carried(static_cast<size_t>(nIp) + 1, 0);
        const std::vector<std::string> eggs = EggRecords(nSt);
        for (int32_t j = 1; j <= nSt; ++j) {
            const StationRecord& st = g_stations[j];
            if (!IsMainPoint(st.kind)) continue;
            out.Line("B01, %d,%s,", nIp + j, Field(st.name).c_str());
            out.Text() += MainPointRecords(st, carried);
            out.Text() += eggs[static_cast<size_t>(j)];
        }
        out.Line("F99,");
        out.Label("Z00,/ 中心線 /,");
        out.Line("F00, %d, %d, CENTER,%d,", 3, 1, 3);
        // BP's chainage, which the stations' own B03 records count from.
        out.Line("F03, %s,", ExactNumber(g_bpAddedDistance).c_str());
        // C99 ends the element begun before it: with none begun (an exit clothoid starting
        // at BP) it would close a curve that is not there, and a reader that counts the
        // curves by their ends would give every curve after it to the IP after its own.
        bool open = false;
        for (int32_t j = 1; j <= nSt; ++j) {
            const StationRecord& st = g_stations[j];
            const CurveRecord c = CurveFor(st);
            if (c.closes && open) out.Line("C99,");
            if (c.closes) open = false;
            out.Line("B01, %d,%s,", nIp + j, Field(st.name).c_str());
            out.Line("B03, %.3f,", SimaNumber(st.addedDistance));
            if (c.ip) {
                out.Line("%s", c.record.c_str());
                out.Line("C00,");
                open = true;
            }
        }
        out.Line("F99,");
        out.Label("Z00,/ 幅杭線 左/,");
        out.Text() += FormatString(Utf8ToCp932("F00, %d, %d, ﾊﾊﾞﾋﾀﾞﾘ,%d,").c_str(), 4, 1, 4) + "\r\n";
        for (int32_t j = 1; j <= nSt; ++j) out.Line("B01, %d,%s%d,", nIp + nSt + j, haL.c_str(), j);
        out.Line("F99,");
        out.Label("Z00,/ 幅杭線 右/,");
        out.Text() += FormatString(Utf8ToCp932("F00, %d, %d, ﾊﾊﾞﾐｷﾞ,%d,").c_str(), 5, 1, 5) + "\r\n";
        for (int32_t j = 1; j <= nSt; ++j)
            out.Line("B01, %d,%s%d,", nIp + 2 * nSt + j, haR.c_str(), j);
        out.Line("F99,");
    }
    return std::move(out.Text());
}

int32_t WriteRouteSima(const std::filesystem::path& path) {
    const std::string text = RouteSimaText();
    if (text.empty()) return kRouteSimaNothing;
    return WriteFileBytes(path, text) ? 0 : kRouteSimaWriteFailed;
}

// ---- reading ----

namespace {

// A field as a CSV reader takes it: a spreadsheet may quote every field or the texts.
std::string_view Trimmed(std::string_view f) { return UnquotedImportField(f); }

// The line's comma fields in their places, blanks around each taken off: an empty field
// keeps its place, and the empty ones padding the end are none.
std::vector<std::string> PlacedFields(std::string_view line) {
    std::vector<std::string> out;
    for (size_t start = 0; start <= line.size();) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) comma = line.size();
        out.emplace_back(Trimmed(line.substr(start, comma - start)));
        start = comma + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// How many fields the record holds: its comma places, less the empty one after the comma
// that closes the record. An empty field before padding is a field; a record cut short
// before its last field is not whole.
size_t FieldCount(std::string_view line) {
    const size_t last = line.rfind(',');
    if (last == std::string_view::npos) return 1;
    const bool closed = line.find_first_not_of(" \t\r\n", last + 1) == std::string_view::npos;
    return static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + (closed ? 0 : 1);
}

// The line's comma fields with the empty ones skipped.
std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> out = PlacedFields(line);
    out.erase(std::remove_if(out.begin(), out.end(), [](const std::string& f) { return f.empty(); }), out.end());
    return out;
}

// The line with the blanks and tabs around each comma field taken off.
std::string WithoutBlankFields(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t start = 0; start <= line.size();) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) comma = line.size();
        out += Trimmed(line.substr(start, comma - start));
        if (comma < line.size()) out += ',';
        start = comma + 1;
    }
    return out;
}

// Blanks, tabs, double quotes, line feeds and NULs removed, cut to `limit` bytes whole
// characters, as the point import cleans a name: a lead byte that lost its trail to one of
// them (a NUL in a damaged file) is dropped, never held as half a character. A comma the
// field's quotes held is the name's.
std::string CleanName(const std::string& raw, size_t limit) {
    std::string s = raw;
    for (char& c : s) {
        if (c == '\t') c = ' ';
        if (c == kHiddenQuotedComma) c = ',';
    }
    return CleanImportName(SimaNameNarrowedToFit(CleanImportName(s, s.size()), limit), limit);
}

// A number field, 0 when missing or blank; one that is no finite number ("inf", "nan",
// 1e400, "1O2.5") marks the line as damaged, to be left out whole.
double Num(const std::vector<std::string>& f, size_t i, bool* damaged) {
    if (i >= f.size() || f[i].find_first_not_of(" \t\r\n") == std::string::npos) return 0.0;
    double v = 0;
    if (ParseNumberFieldTinyAsZero(f[i], &v)) return v;
    *damaged = true;
    return 0.0;
}
// A whole-number field, 0 when missing, blank or no whole number ("1O2" is no point 1);
// the last also marks the line as damaged when the caller asks.
long Int(const std::vector<std::string>& f, size_t i, bool* damaged = nullptr) {
    if (i >= f.size() || f[i].find_first_not_of(" \t\r\n") == std::string::npos) return 0;
    int64_t v = 0;
    if (ParseIntegerField(f[i], INT32_MIN, INT32_MAX, &v)) return static_cast<long>(v);
    if (damaged) *damaged = true;
    return 0;
}

// The record code is the first field, quoted or not: "xA01," or a name holding "B01" is
// no such record.
bool Has(std::string_view line, const char* code) {
    return UnquotedImportField(line.substr(0, line.find(','))) == code;
}

struct LocalPoint {
    long number;
    std::string name;
    double x, y, z;
    // False for coordinates the point file cannot hold: the route still takes them, the
    // points do not (every later save would be refused).
    bool storable = true;
};

// A curve value read but not yet given to an IP.
struct Pending {
    bool set = false;
    double value = 0;
    void operator=(double v) { set = true, value = v; }
    void reset() { set = false, value = 0; }
    double Magnitude() const { return std::fabs(value); }
};

void CopyName(char* dst, size_t size, const std::string& s) {
    std::memset(dst, 0, size);
    std::memcpy(dst, s.data(), std::min(s.size(), size - 1));
}

}  // namespace

int32_t ReadRouteSima(const std::filesystem::path& path, ImportSkippedLines* skipped) {
    ImportSkippedLines localSkipped;
    ImportSkippedLines& bad = skipped ? *skipped : localSkipped;
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return kRouteSimaOpenFailed;
    // A mark at the start of a later line (a file appended to another) is no part of its
    // record: a code behind it would name none.
    for (size_t at = bytes.find("\xEF\xBB\xBF", 1); at != std::string::npos; at = bytes.find("\xEF\xBB\xBF", at)) {
        if (bytes[at - 1] == '\n' || bytes[at - 1] == '\r')
            bytes.erase(at, 3);
        else
            at += 3;
    }
    // A file saved in UTF-8, with its mark or without, as editors save it: the mark is no
    // part of the first record, and the names are kept in CP932 as every other file gives
    // them. CP932 bytes behind a mark (a transfer's) stay as they are.
    ImportNameCode code;
    {
        RouteLineCursor cursor(bytes);
        int64_t n = 0;
        for (std::string_view l; cursor.Next(l);) code.See(l, ++n);
    }
    if (std::string_view text(bytes); code.Utf8()) {
        TakeUtf8Mark(text);
        bytes = IsValidUtf8(text) ? Utf8ToCp932(text) : std::string(text);
    }
    // Lines end at CR LF, LF or CR alone: a file of CR ends is no one line of all records.
    std::vector<std::string_view> lines;
    RouteLineCursor cursor(bytes);
    for (std::string_view l; cursor.Next(l);) lines.push_back(l);
    const bool lastEnded = cursor.LastLineEnded();
    // Each line as its fields end: a comma within a quoted name ends no field.
    std::deque<std::string> shaped;
    for (std::string_view& l : lines) {
        std::string buffer;
        if (CommaShape(l, buffer).data() == buffer.data()) l = shaped.emplace_back(std::move(buffer));
    }
    // A last line without its end was cut when it is shaped otherwise than the record of its
    // code before it, or, the first of its code, when it lacks the comma every record
    // closes with: "B01,1" of "B01,12," names another point, "A01,2,IP1,30" puts one
    // elsewhere. It is left out and listed. Block heads and ends (codes ending 00 or 99)
    // give nothing when last.
    int64_t cutLine = 0;
    const std::string_view lastCode =
        lines.empty() ? std::string_view() : UnquotedImportField(lines.back().substr(0, lines.back().find(',')));
    if (!lastEnded && !lastCode.empty() && !lastCode.ends_with("00") && !lastCode.ends_with("99")) {
        const std::string_view last = lines.back();
        const std::string_view code = lastCode;
        bool whole = TrimImportBlanks(last).ends_with(',');
        for (size_t n = lines.size() - 1; n-- > 0;) {
            if (UnquotedImportField(lines[n].substr(0, lines[n].find(','))) != code) continue;
            whole = CommaLineShapedAs(last, lines[n]);
            break;
        }
        if (!whole) {
            cutLine = static_cast<int64_t>(lines.size());
            lines.back() = {};
        }
    }

    // Counting pass: the centre-line members set the station capacity.
    int32_t centreCount = 0, blockKind = 0;
    for (std::string_view l : lines) {
        if (Has(l, "F00")) {
            const auto f = Fields(l);
            blockKind = f.size() > 1 ? static_cast<int32_t>(Int(f, f.size() - 1)) : 0;
        } else if (Has(l, "F99")) {
            blockKind = 0;
        } else if (Has(l, "B01") && blockKind == 3) {
            ++centreCount;
        }
    }
    const int32_t capacity = centreCount > 0 ? 2 * centreCount : 100;

    // Point pass.
    std::vector<LocalPoint> points(1);  // 1-based
    std::vector<long> damagedNumbers;   // of the point records left out
    long lastNumber = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view l = lines[n];
        if (!Has(l, "A01")) continue;
        // The layout is told by the empty fields: a blank one is empty, and the padding of
        // empty fields at the end (a spreadsheet pads every row) is none of them.
        const std::string tight = WithoutBlankFields(l);
        const std::string_view padded = WithoutTrailingEmptyFields(tight);
        const std::string_view line = Fields(padded).size() > 2 ? padded : std::string_view(tight);
        const auto f = Fields(line);
        bool numberDamaged = false;
        LocalPoint p{Int(f, 1, &numberDamaged), {}, 0, 0, 0};
        // Decimal commas split the values: read by place they would be a point elsewhere.
        bool damaged = numberDamaged || SimaRecordHasNumberPastElevation(l);
        const size_t dbl = line.find(",,");
        if (line.find(",,,") != std::string_view::npos) {
            // An empty record; one that holds values beyond has lost its name and X.
            if (f.size() > 2)
                damaged = true;
            else
                p = {lastNumber, {}, 0, 0, 0};
        } else if (dbl != std::string_view::npos && dbl + 2 == line.size()) {
            p.name = CleanName(f.size() > 2 ? f[2] : "", 9);
            p.x = Num(f, 3, &damaged);
            p.y = Num(f, 4, &damaged);
        } else if (dbl != std::string_view::npos) {
            p.x = Num(f, 2, &damaged);
            p.y = Num(f, 3, &damaged);
            p.z = Num(f, 4, &damaged);
        } else {
            p.name = CleanName(f.size() > 2 ? f[2] : "", 9);
            p.x = Num(f, 3, &damaged);
            p.y = Num(f, 4, &damaged);
            p.z = Num(f, 5, &damaged);
        }
        if (damaged) {
            bad.Add(static_cast<int64_t>(n) + 1);
            if (!numberDamaged) damagedNumbers.push_back(p.number);
            continue;
        }
        p.storable = FitsRndPoint(p.x, p.y, p.z);
        if (!p.storable) bad.Add(static_cast<int64_t>(n) + 1);
        lastNumber = p.number;
        points.push_back(std::move(p));
    }
    const int32_t localCount = static_cast<int32_t>(points.size()) - 1;
    // -1: the number of a point record left out, whose place no other point may take.
    auto findPoint = [&](long number) -> int32_t {
        for (int32_t i = 1; i <= localCount; ++i)
            if (points[i].number == number) return i;
        if (std::find(damagedNumbers.begin(), damagedNumbers.end(), number) != damagedNumbers.end()) return -1;
        return (number >= 1 && number <= localCount) ? static_cast<int32_t>(number) : 0;
    };

    // Block pass into local tables.
    std::vector<IpPoint> ips(1);
    // The bytes an IP's name holds, as the IP list and dialog take them: a route written
    // from names of six or seven bytes comes back with them whole.
    const size_t kIpNameHeld = sizeof(IpPoint::name) - 1;
    std::string lastIpName;  // as the file gives it, number and all
    bool tooManyIps = false;
    std::vector<StationRecord> stations(1);
    int32_t leftNext = 0, rightNext = 0;
    double added = 0, bpAdded = g_bpAddedDistance;
    bool sawBpAdded = false;
    Pending pendR, pendA1, pendA2, pendR2;
    bool seenC04 = false;
    int32_t c99Ip = 1;
    blockKind = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view l = lines[n];
        // Each value from its own place: a width or a station's chainage behind an empty
        // field is no value of the field before.
        const auto f = PlacedFields(l);
        const bool curveBlock = blockKind == 2 || blockKind == 3;
        // The line's numbers, read before anything of it is taken.
        bool damaged = false;
        double v1 = 0, v2 = 0, v3 = 0;
        if (Has(l, "F03") || Has(l, "B03") || Has(l, "C02")) v1 = Num(f, 1, &damaged);
        if (Has(l, "C01") || Has(l, "C02")) v2 = Num(f, 2, &damaged);
        if (Has(l, "B04") || Has(l, "C02")) v3 = Num(f, 3, &damaged);
        if (damaged) {
            bad.Add(static_cast<int64_t>(n) + 1);
            continue;
        }
        if (Has(l, "F00")) {
            blockKind = f.size() > 1 ? static_cast<int32_t>(Int(f, f.size() - 1)) : 0;
            if (blockKind < 1 || blockKind > 5) blockKind = 0;
        } else if (Has(l, "F99")) {
            blockKind = 0;
        } else if (Has(l, "F03")) {
            if (FieldCount(l) > 1) {
                bpAdded = v1;
                sawBpAdded = true;
            }
        } else if (Has(l, "B01")) {
            if (f.size() < 2) continue;
            const int32_t k = findPoint(Int(f, 1));
            if (k == 0) continue;
            // A route on a point left out for its damage, or on a place the point file
            // cannot hold (its height does not matter here), is no route to put in place of
            // the current one.
            const bool member = blockKind == 1 || blockKind == 3 || blockKind == 4 || blockKind == 5;
            if (member && (k < 0 || !FitsRndPoint(points[k].x, points[k].y, 0))) {
                ShowMessage(FormatString("路線の点の座標値が%sため読み込めません。\n行:%lld\n%s",
                                         k < 0 ? "読めない" : "大きすぎる", static_cast<long long>(n) + 1,
                                         path.string().c_str()),
                            "", msg::kOk | msg::kIconError);
                return kRouteSimaBadPoint;
            }
            if (k < 0) continue;
            const LocalPoint& p = points[k];
            // A station keeps the whole name a station holds (the writer gives it all), an IP
            // its name once the number after it is off.
            const std::string name =
                f.size() > 2 ? CleanName(f[2], sizeof(StationRecord::name) - 1) : std::string();
            if (blockKind == 1) {
                // The table's worth, as many as the IP list takes: a route written from it
                // comes back with its EP.
                if (static_cast<int32_t>(ips.size()) - 1 >= kMaxIpPoints) {
                    tooManyIps = true;
                    continue;
                }
                IpPoint ip{};
                ip.number = static_cast<int32_t>(ips.size()) - 1;
                // Inner IPs are written as name + number: take the number off again, so
                // that "IP1" does not come back as "IP11" on the next write, nor an IP
                // without a name as one named by its number.
                std::string base = name;
                const std::string suffix = std::to_string(ip.number);
                if (ip.number > 0 && base.size() >= suffix.size() &&
                    base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
                    base.resize(base.size() - suffix.size());
                base = SimaNameNarrowedToFit(base, kIpNameHeld);
                CopyName(ip.name, sizeof ip.name, base.substr(0, Cp932PrefixLength(base, kIpNameHeld)));
                lastIpName = name;
                ip.x = p.x;
                ip.y = p.y;
                ip.simaPointNo = static_cast<int32_t>(Int(f, 1));
                ips.push_back(ip);
            } else if (blockKind == 3) {
                if (static_cast<int32_t>(stations.size()) - 1 >= capacity - 1) continue;
                StationRecord st{};
                st.kind = kStationOnStraight;
                CopyName(st.name, sizeof st.name, name.substr(0, Cp932PrefixLength(name, 15)));
                st.addedDistance = added;
                st.x = st.leftX = st.rightX = p.x;
                st.y = st.leftY = st.rightY = p.y;
                stations.push_back(st);
            } else if (blockKind == 4 || blockKind == 5) {
                int32_t& next = blockKind == 4 ? leftNext : rightNext;
                if (next >= capacity - 1 || next + 1 >= static_cast<int32_t>(stations.size())) continue;
                StationRecord& st = stations[++next];
                (blockKind == 4 ? st.leftX : st.rightX) = p.x;
                (blockKind == 4 ? st.leftY : st.rightY) = p.y;
            }
        } else if (Has(l, "B03")) {
            if (blockKind == 3 && FieldCount(l) > 1) {
                added = v1;
                if (stations.size() > 1) stations.back().addedDistance = added;
            }
        } else if (Has(l, "B04")) {
            if ((blockKind != 4 && blockKind != 5) || FieldCount(l) < 4) continue;
            const int32_t s = blockKind == 4 ? leftNext : rightNext;
            if (s < 1 || s >= static_cast<int32_t>(stations.size())) continue;
            const double d = v3;
            for (size_t t = 1; t < stations.size(); ++t) {
                if (static_cast<int32_t>(t) == s || std::fabs(stations[t].addedDistance - d) >= 0.001) continue;
                StationRecord &from = stations[s], &to = stations[t];
                if (blockKind == 4) {
                    to.leftX = from.leftX, to.leftY = from.leftY;
                    from.leftX = from.x, from.leftY = from.y;
                } else {
                    to.rightX = from.rightX, to.rightY = from.rightY;
                    from.rightX = from.x, from.rightY = from.y;
                }
                break;
            }
        } else if (Has(l, "C01")) {
            if (curveBlock && FieldCount(l) > 2) pendR = v2;
        } else if (Has(l, "C02")) {
            // "C02, 50.000, -100.000, ," ends on the straight: its empty last field is 0.
            // Every kind takes its value so: an empty one that the record reaches is 0, one
            // cut before it is left.
            if (!curveBlock || FieldCount(l) < 4) continue;
            // A radius field is blank only as 0: any radius above 0 is a curve, and one
            // below a millimetre is written with the decimals that hold it.
            const double a = v1;
            if (v2 == 0) pendA1 = a;
            if (v3 == 0) pendA2 = a;
            // A clothoid between two circles turning the same way is an egg.
            if (EggClothoid egg{}; EggOfClothoid(a, v2, v3, &egg)) {
                pendA1 = egg.a1;
                pendR = egg.radius;
                pendR2 = egg.radius2;
                continue;
            }
            // The circle's radius, for a curve whose arc start has no station of its own
            // (an arc shorter than the tolerance): the radius the clothoid meets.
            const double r = v2 != 0 ? v2 : v3;
            if (!pendR.set && r != 0) pendR = r;
        } else if (Has(l, "C04")) {
            if (!curveBlock || f.size() < 2) continue;
            seenC04 = true;
            const long no = Int(f, 1);
            bool given = false;
            for (size_t i = 1; i < ips.size(); ++i) {
                if (ips[i].simaPointNo != no) continue;
                if (pendR.set) ips[i].radius = pendR.Magnitude();
                if (pendA1.set) ips[i].a1 = pendA1.Magnitude();
                if (pendA2.set) ips[i].a2 = pendA2.Magnitude();
                if (pendR2.set) ips[i].radius2 = pendR2.Magnitude();
                given = true;
            }
            if (given) pendR.reset(), pendA1.reset(), pendA2.reset(), pendR2.reset();
        } else if (Has(l, "C99")) {
            if (!curveBlock || seenC04) continue;
            ++c99Ip;
            if (c99Ip < static_cast<int32_t>(ips.size())) {
                ips[c99Ip].radius = pendR.Magnitude();
                ips[c99Ip].a1 = pendA1.Magnitude();
                ips[c99Ip].a2 = pendA2.Magnitude();
                ips[c99Ip].radius2 = pendR2.Magnitude();
            }
            pendR.reset(), pendA1.reset(), pendA2.reset(), pendR2.reset();
        }
    }
    // EP is written by its name alone: a name ending in the digits of its place is its own.
    if (ips.size() > 2)
        CopyName(ips.back().name, sizeof ips.back().name,
                 lastIpName.substr(0, Cp932PrefixLength(lastIpName, kIpNameHeld)));
    const int32_t stationCount = static_cast<int32_t>(stations.size()) - 1;
    // Without F03 (files of other programs), BP's chainage is that of its station.
    if (!sawBpAdded && ips.size() > 1) {
        for (int32_t j = 1; j <= stationCount; ++j) {
            if (std::fabs(stations[j].x - ips[1].x) < 0.001 && std::fabs(stations[j].y - ips[1].y) < 0.001) {
                bpAdded = stations[j].addedDistance;
                break;
            }
        }
    }
    if (cutLine > 0) bad.Add(cutLine);
    if (stationCount > 0) {
        stations[1].kind = kStationBp;
        stations[stationCount].kind = kStationEp;
    }
    // A file without IPs or centre-line stations (coordinates only, cut before its first
    // block, or no SIMA file at all) holds no route to put in place of the current one.
    const bool routeRead = stationCount > 0 || ips.size() > 1;
    if (!routeRead && localCount == 0) {
        ShowMessage("SIMA路線データがないため読み込めません。\n" + path.string(), "", msg::kOk | msg::kIconError);
        return kRouteSimaNothing;
    }

    // Room first, so that a memory failure leaves the route and points as they were.
    if (localCount > 0 && g_pointCount + localCount + 1 > g_pointCapacity) {
        const int32_t old = g_pointCapacity;
        g_pointCapacity = g_pointCount + localCount + 10;
        if (GrowPointBlock(g_pointCapacity) != 0) {
            g_pointCapacity = old;
            ShowMessage("ランダムデータ用のメモリー処理に失敗しました。", "", msg::kOk | msg::kIconInformation);
            return -1;
        }
    }
    if (routeRead && MakeStationRoom(stationCount, capacity) != 0) {
        ShowMessage("SIMA路線データ用のメモリーが確保できないので読み込みを中止しました。", "",
                    msg::kOk | msg::kIconInformation);
        return -1;
    }
    if (routeRead) {
        for (int32_t j = 1; j <= stationCount; ++j) g_stations[j] = stations[j];
        g_stationCount = stationCount;
        const int32_t ipCount = static_cast<int32_t>(ips.size()) - 1;
        for (int32_t i = 1; i <= ipCount; ++i) g_ipPoints[i] = ips[i];
        g_ipPointCount = ipCount;
        g_bpAddedDistance = bpAdded;
        g_showRoute = -1;
        if (tooManyIps) ShowMessage(kTooManyIpsText, "", msg::kOk | msg::kIconInformation);
    }

    const int32_t pointsBefore = g_pointCount;
    if (localCount > 0) {
        for (int32_t i = 1; i <= localCount; ++i) {
            if (!points[i].storable) continue;
            RandomPoint& r = WritePoints()[++g_pointCount];
            r = RandomPoint{};
            r.x = points[i].x;
            r.y = points[i].y;
            r.z = points[i].z;
            r.invalid = 1;
            r.outside = 1;
            r.multiUse = static_cast<int32_t>(points[i].number);
            CopyName(r.name, sizeof r.name, points[i].name);
        }
        SetPointEndMarker();
    }
    if (g_pointCount > pointsBefore) {
        g_pointsPresent = -1;
        g_showPointNames = -1;
        g_showPoints = -1;
        ShowMessage("ＳＩＭＡ座標データを未使用点ランダムデータとして取り込みました。\n"
                    "不必要なら［点編集］メニュー内の［未使用点削除］で削除してください。",
                    "", msg::kOk | msg::kIconInformation);
    }
    return 0;
}

// ---- sections ----

namespace {

bool SectionsExist() {
    return !g_crossSections.empty() && g_crossSectionCount >= 0 &&
           (g_crossSectionCount == 0 || GetCrossSection(g_crossSectionCount) != nullptr);
}

}  // namespace

std::string LongSectionSimaText() {
    if (!SectionsExist()) return {};
    SimaText out;
    out.Line("G00,02,-,");
    out.Line("H00,,,");
    for (int32_t s = 1; s <= g_crossSectionCount; ++s) {
        const CrossSection* c = GetCrossSection(s);
        out.Line("H01,%s,%.3f,%.3f,%.3f,1,", Field(c->name).c_str(), SimaNumber(c->distance),
                 SimaNumber(c->height), SimaNumber(c->height2));
    }
    out.Line("H99,");
    return std::move(out.Text());
}

std::string CrossSectionSimaText() {
    if (!SectionsExist()) return {};
    SimaText out;
    out.Line("G00,02,-,");
    out.Line("I00,,,");
    for (int32_t s = 1; s <= g_crossSectionCount; ++s) {
        const CrossSection* c = GetCrossSection(s);
        out.Line("I01,%s,%.3f,%.3f,%.3f,1,", Field(c->name).c_str(), SimaNumber(c->distance),
                 SimaNumber(c->height), SimaNumber(c->height2));
        const int32_t have = static_cast<int32_t>(c->points.size()) - 1;
        for (int32_t j = std::min(c->leftCount, have); j >= 1; --j)
            out.Line("I02,%s,%.3f,%.3f,", Field(c->points[j].leftName).c_str(),
                     SimaNumber(-std::fabs(c->points[j].leftOffset)),
                     SimaNumber(c->points[j].leftHeight));
        for (int32_t j = 1; j <= std::min(c->rightCount, have); ++j)
            out.Line("I02,%s,%.3f,%.3f,", Field(c->points[j].rightName).c_str(),
                     SimaNumber(c->points[j].rightOffset),
                     SimaNumber(c->points[j].rightHeight));
    }
    out.Line("I99,");
    return std::move(out.Text());
}

int32_t WriteLongSectionSima(const std::filesystem::path& path) {
    if (!SectionsExist()) return kRouteSimaNothing;
    return WriteFileBytes(path, LongSectionSimaText()) ? 0 : kRouteSimaWriteFailed;
}

int32_t WriteCrossSectionSima(const std::filesystem::path& path) {
    if (!SectionsExist()) return kRouteSimaNothing;
    return WriteFileBytes(path, CrossSectionSimaText()) ? 0 : kRouteSimaWriteFailed;
}
