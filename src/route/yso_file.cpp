#include "route/yso_file.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "model/file_report.h"
#include "model/geometry.h"
#include "platform/files.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "route/route_text.h"

namespace fs = std::filesystem;

namespace {
constexpr double kPi = 3.14159265358979323846;

// "%-4.4s      " for BP and EP, "%-4.4s%-6d" for the IPs between.
void AppendNameLine(std::string& out, const IpPoint& ip, bool end) {
    AppendNameField(out, FieldText(ip.name, sizeof ip.name), 4);
    if (end)
        out += "      ";
    else
        AppendFormat(out, "%-6d", ip.number);
    AppendFixedField(out, ip.y, 15, 5);
    AppendFixedField(out, ip.x, 15, 5);
    out += "\r\n";
}

// The chainage keeps its ten columns, with the decimals they hold beyond three: read back
// to three, a main point stood up to half a millimetre from its station and the reports
// showed other chainages after the route was opened again.
void AppendMainPoint(std::string& out, double distance, double y, double x) {
    AppendFieldReadingBack(out, distance, 10, 3);
    AppendFixedField(out, y, 15, 5);
    AppendFixedField(out, x, 15, 5);
    out += "\r\n";
}

// A value shown as zero is written without a sign, as in the route file.
void AppendValue(std::string& out, double v) { AppendFormat(out, "%10.5lf\r\n", UnsignedWhenZero(v, 5)); }
void AppendAngle(std::string& out, double v) { AppendFormat(out, "%8.4lf\r\n", UnsignedWhenZero(v, 4)); }

void AppendHead(std::string& out, const IpPoint& ip, const char* marker) {
    AppendNameLine(out, ip, false);
    out += marker;
    out += "\r\n";
    // An IP that turns to neither side (its legs on one line) gets neither letter.
    out += ip.turnSide == 1 ? "R\r\n" : ip.turnSide == 2 ? "L\r\n" : "\r\n";
    AppendAngle(out, ip.ia);
}

void AppendClothoid(std::string& out, const ClothoidElements& c) {
    for (double v :
         {c.length, c.shift, c.xm, c.x, c.y, c.chord, c.shortTangent, c.longTangent, c.tangentToIp})
        AppendValue(out, v);
    AppendAngle(out, c.tau);
    AppendAngle(out, c.sigma);
}

void AppendBlock(std::string& out, int32_t i) {
    const IpPoint& ip = g_ipPoints[i];
    if (i == 1) {
        AppendNameLine(out, ip, true);
        AppendMainPoint(out, ip.addedDistance, ip.y, ip.x);
        out += "_E\r\n";
        return;
    }
    if (i == g_ipPointCount) {
        AppendNameLine(out, ip, true);
        out += "**\r\n";
        AppendValue(out, ip.legLength);
        AppendMainPoint(out, ip.addedDistance, ip.y, ip.x);
        return;
    }
    switch (ip.curveType) {
        case kCurveClothoid:
        case kCurveEgg:
            AppendHead(out, ip, "CL");
            for (double v : {ip.a1, ip.a2, ip.radius, ip.curveLength}) AppendValue(out, v);
            AppendClothoid(out, ip.clothoid1);
            AppendClothoid(out, ip.clothoid2);
            AppendAngle(out, ip.arcAngle);
            for (double v : {ip.arcTangentLength, ip.arcLength, ip.arcSecant, ip.legLength})
                AppendValue(out, v);
            AppendMainPoint(out, ip.ka1Distance, ip.ka1Y, ip.ka1X);
            AppendMainPoint(out, ip.ke1Distance, ip.ke1Y, ip.ke1X);
            AppendMainPoint(out, ip.ke2Distance, ip.ke2Y, ip.ke2X);
            AppendMainPoint(out, ip.ka2Distance, ip.ka2Y, ip.ka2X);
            break;
        case kCurveCircle:
            AppendHead(out, ip, "TN");
            for (double v :
                 {ip.radius, ip.arcTangentLength, ip.arcLength, ip.arcSecant, ip.legLength})
                AppendValue(out, v);
            AppendMainPoint(out, ip.ke1Distance, ip.ke1Y, ip.ke1X);
            AppendMainPoint(out, ip.ke2Distance, ip.ke2Y, ip.ke2X);
            break;
        default:
            AppendHead(out, ip, "TP");
            AppendValue(out, ip.legLength);
            AppendMainPoint(out, ip.addedDistance, ip.y, ip.x);
            break;
    }
    out += "_E\r\n";
}

// The lines of the file one by one; a missing line reads as empty. The first line whose
// number field holds anything but a number is kept to refuse the file by.
class YsoLines {
public:
    explicit YsoLines(std::string_view bytes) : m_cursor(bytes) {}
    std::string_view Next() {
        std::string_view line;
        ++m_number;
        if (!m_cursor.Next(line)) {
            m_ranOut = true;
            return {};
        }
        return line;
    }
    bool AtEnd() const { return m_cursor.AtEnd(); }
    // Every line asked for since the last call was there, the last one whole (ended, or as
    // wide as `width`): a block read so is as its writer left it.
    bool Whole(std::string_view last, size_t width) {
        const bool whole = !m_ranOut && (m_cursor.LastLineEnded() || last.size() >= width);
        m_ranOut = false;
        return whole;
    }
    double Value() { return Field(Next(), 0, std::string_view::npos); }
    // A D.MMSS angle: minutes or seconds of 60 or more are no angle, the line damaged.
    double Angle() {
        const double v = Value();
        if (!IsDmsAngle(v) && damagedLine == 0) damagedLine = m_number;
        return v;
    }
    int32_t Turn() {
        const std::string_view line = Next();
        return line.find('L') != std::string_view::npos ? 2 : line.find('R') != std::string_view::npos ? 1 : 0;
    }
    void MainPoint(double* distance, double* y, double* x) {
        const std::string_view line = Next();
        *distance = Field(line, 0, 10);
        *y = Field(line, 10, 15);
        *x = Field(line, 25, 15);
        m_mainPoints.push_back({distance, *x, *y, HalfUnit(RouteColumns(line, 0, 10))});
    }
    // A main point's chainage as its ten columns held it, with where it stands.
    struct MainPointRead {
        double* distance;
        double x, y;
        double halfUnit;  // how far the value written may lie from the text
    };
    // Of the main points read into `ip`, since the last call.
    std::vector<MainPointRead> TakeMainPoints() { return std::exchange(m_mainPoints, {}); }
    // The added distance of a main-point line.
    double Distance() { return Field(Next(), 0, 10); }
    void Skip(int n) {
        for (int k = 0; k < n; ++k) Next();
    }
    double Field(std::string_view line, size_t from, size_t width) {
        double v = 0;
        if (!ReadRouteNumber(RouteColumns(line, from, width), &v) && damagedLine == 0) damagedLine = m_number;
        return v;
    }
    long long damagedLine = 0;  // 0 while every field read holds a number

private:
    // Half a unit of the last decimal the text shows; 0 for the exponent form.
    static double HalfUnit(std::string_view text) {
        if (text.find_first_of("eE") != std::string_view::npos) return 0;
        const size_t dot = text.find('.');
        const size_t end = text.find_last_not_of(' ');
        const double decimals = dot == std::string_view::npos || end == std::string_view::npos || end < dot
                                    ? 0.0
                                    : static_cast<double>(end - dot);
        return 0.5 * std::pow(10.0, -decimals);
    }

    RouteLineCursor m_cursor;
    long long m_number = 0;
    bool m_ranOut = false;
    std::vector<MainPointRead> m_mainPoints;
};

// The stations' file keeps chainages to five decimals, the ten columns here to fewer at
// large chainages (two at 1e6): a main point that came back a few millimetres from its own
// station takes the station's chainage, the station found where the main point stands.
void TakeStationChainages(const std::vector<YsoLines::MainPointRead>& points) {
    constexpr double kStationDecimal = 5e-6;
    for (const YsoLines::MainPointRead& p : points) {
        if (!(p.halfUnit > kStationDecimal)) continue;
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            const StationRecord& st = g_stations[j];
            if (std::fabs(st.x - p.x) <= kStationDecimal && std::fabs(st.y - p.y) <= kStationDecimal &&
                std::fabs(st.addedDistance - *p.distance) <= p.halfUnit * (1 + 1e-9)) {
                *p.distance = st.addedDistance;
                break;
            }
        }
    }
}

void ReadClothoid(YsoLines& in, ClothoidElements& c) {
    for (double* v : {&c.length, &c.shift, &c.xm, &c.x, &c.y, &c.chord, &c.shortTangent,
                      &c.longTangent, &c.tangentToIp})
        *v = in.Value();
    c.tau = in.Angle();
    c.sigma = in.Angle();
}

}  // namespace

std::string FormatYsoText() {
    std::string out;
    out.reserve(static_cast<size_t>(g_ipPointCount) * 500);
    for (int32_t i = 1; i <= g_ipPointCount; ++i) AppendBlock(out, i);
    return out;
}

int32_t ReadYsoFile(const fs::path& path, bool stationsBeside) {
    const fs::path found = FindCompanion(path, ".YSO");
    std::string bytes;
    if (found.empty() || !ReadFileBytes(found, bytes)) return -1;
    YsoLines in(bytes);
    // Read into a copy: a damaged file leaves the route as it was.
    std::vector<IpPoint> ips(g_ipPoints + 1, g_ipPoints + 1 + std::max(g_ipPointCount, 0));
    IpPoint discard{};  // a block that belongs to no record is read into this one

    // A block is taken only when the file holds it whole: one cut short leaves its record,
    // and those after it, as the route file gave them.
    in.Next();
    const std::string_view bpLine = in.Next();
    if (!ips.empty() && in.Whole(in.Next(), 0)) {
        ips[0].curveType = kCurveBp;
        double distance = 0;
        if (!ReadRouteNumber(RouteColumns(bpLine, 0, 10), &distance)) in.damagedLine = 2;
        ips[0].addedDistance = distance;
    }

    int32_t i = 1;
    while (!in.AtEnd()) {
        in.Next();  // the name line: names and coordinates come from the route file
        const std::string_view marker = in.Next();
        ++i;
        IpPoint ip = i <= static_cast<int32_t>(ips.size()) ? ips[i - 1] : discard;
        // A number the cut left as no number ("-", "1e") is the cut's, not damage.
        const long long damagedBefore = in.damagedLine;
        bool whole = true;
        if (marker.find("CL") != std::string_view::npos) {
            // An egg's block is a clothoid's: the second radius of the route file tells it.
            ip.curveType = ip.radius2 > 0.0 ? kCurveEgg : kCurveClothoid;
            ip.turnSide = in.Turn();
            ip.ia = in.Angle();
            in.Skip(3);  // A1, A2 and R come from the route file
            ip.curveLength = in.Value();
            ReadClothoid(in, ip.clothoid1);
            ReadClothoid(in, ip.clothoid2);
            ip.arcAngle = in.Angle();
            // The radians go with it: an egg's direction is turned from them by the exchange
            // of axes, which would otherwise turn the 0 of a record never computed.
            ip.arcAngleRad = ConvertDegreesDms(ip.arcAngle, 2) * kPi / 180.0;
            ip.arcTangentLength = in.Value();
            ip.arcLength = in.Value();
            ip.arcSecant = in.Value();
            ip.legLength = in.Value();
            in.MainPoint(&ip.ka1Distance, &ip.ka1Y, &ip.ka1X);
            in.MainPoint(&ip.ke1Distance, &ip.ke1Y, &ip.ke1X);
            in.MainPoint(&ip.ke2Distance, &ip.ke2Y, &ip.ke2X);
            in.MainPoint(&ip.ka2Distance, &ip.ka2Y, &ip.ka2X);
            whole = in.Whole(in.Next(), 0);
        } else if (marker.find("TN") != std::string_view::npos) {
            ip.curveType = kCurveCircle;
            ip.turnSide = in.Turn();
            ip.ia = in.Angle();
            in.Skip(1);  // R comes from the route file
            ip.arcTangentLength = in.Value();
            ip.arcLength = in.Value();
            ip.arcSecant = in.Value();
            ip.legLength = in.Value();
            // The curve of a simple circle is its arc.
            ip.curveLength = ip.arcLength;
            in.MainPoint(&ip.ke1Distance, &ip.ke1Y, &ip.ke1X);
            in.MainPoint(&ip.ke2Distance, &ip.ke2Y, &ip.ke2X);
            whole = in.Whole(in.Next(), 0);
        } else if (marker.find("TP") != std::string_view::npos) {
            ip.curveType = kCurveNone;
            ip.turnSide = in.Turn();
            ip.ia = in.Angle();
            ip.legLength = in.Value();
            ip.addedDistance = in.Distance();
            whole = in.Whole(in.Next(), 0);
        } else if (marker.find("**") != std::string_view::npos) {
            ip.curveType = kCurveEp;
            ip.legLength = in.Value();
            const std::string_view last = in.Next();
            ip.addedDistance = in.Field(last, 0, 10);
            whole = in.Whole(last, 10);
            if (!whole) in.damagedLine = damagedBefore;
            if (whole && i <= static_cast<int32_t>(ips.size())) ips[i - 1] = ip;
            break;
        } else {
            whole = in.Whole(marker, 0);
        }
        if (const auto points = in.TakeMainPoints(); stationsBeside) TakeStationChainages(points);
        if (!whole) {
            in.damagedLine = damagedBefore;
            break;
        }
        if (i > static_cast<int32_t>(ips.size())) break;  // the rest belongs to no record
        ips[i - 1] = ip;
    }
    if (in.damagedLine != 0) {
        ReportTextFileProblem(found, {TextFileProblem::kDamagedLine, in.damagedLine});
        return -2;
    }
    std::copy(ips.begin(), ips.end(), g_ipPoints + 1);
    return 0;
}
