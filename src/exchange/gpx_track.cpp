#include "exchange/gpx_track.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_store.h"
#include "exchange/delimited_text.h"
#include "exchange/vector_import.h"
#include "exchange/xml_stream.h"
#include "model/file_report.h"
#include "model/geodesy.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "platform/window_state.h"
#include "route/route_data.h"
#include "section/section_records.h"
#include "view/display_flags.h"

namespace {

constexpr const char* kAskVectors =
    "ベクトルデータ（背景DXF）形式にも読み込みますか？\n（現在のベクトルデータは破棄されます）";
constexpr const char* kRouteMemory = "路線データ用のメモリが確保できませんでした。";
constexpr const char* kLeftOut = "標高または緯度・経度のない点 %d 個は取り込んでいません。";
constexpr const char* kOutOfReach =
    "平面直角座標系の原点から遠すぎて座標に変換できない点 %d 個は取り込んでいません。";
constexpr const char* kNoPoint = "取り込める軌跡の点がありません（\"ACTIVE LOG\" の標高付きの点）。\n";
// Only the receiver's active log is taken; it begins at a name holding this text.
constexpr const char* kActiveLog = "ACTIVE LOG";
constexpr double kStationSpacing = 1.0;  // metres
constexpr int32_t kTrackLayer = 99;
constexpr int32_t kTrackColour = 1;

// What the reader looks at, in the published layout.
enum class Item { kNone, kLatitude, kLongitude, kElevation, kTime, kName };

struct AttributeRow {
    const char* attribute;  // on any element
    Item item;
};
constexpr AttributeRow kAttributes[] = {
    {"lat", Item::kLatitude},
    {"lon", Item::kLongitude},
};

struct ElementRow {
    const char* element;  // its text
    Item item;
};
constexpr ElementRow kElements[] = {
    {"ele", Item::kElevation},
    {"time", Item::kTime},
    {"name", Item::kName},
};

std::string_view LocalName(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}


// "2010-05-01T01:23:45Z": the time of day after the first "T"; false without one, when
// hours, minutes or seconds are not two digits, or when they are no time on the clock (a
// leap second's 60 and the day's end 24:00:00 are).
bool TimeOfDay(std::string_view text, int32_t& h, int32_t& m, int32_t& s) {
    const size_t t = text.find('T');
    if (t == std::string_view::npos) return false;
    const std::string_view rest = text.substr(t + 1);
    auto two = [&](size_t at, int32_t highest, int32_t& value) {
        if (at + 2 > rest.size() || !std::isdigit(static_cast<unsigned char>(rest[at])) ||
            !std::isdigit(static_cast<unsigned char>(rest[at + 1])))
            return false;
        return ParseIntegerField(rest.substr(at, 2), 0, highest, &value);
    };
    int32_t hh = 0, mm = 0, ss = 0;
    if (!two(0, 24, hh) || !two(3, 59, mm) || !two(6, 60, ss) || (hh == 24 && (mm != 0 || ss != 0))) return false;
    h = hh;
    m = mm;
    s = ss;
    return true;
}

class GpxReader : public XmlStreamHandler {
public:
    GpxReader(bool zonePass, bool vectors, const Ellipsoid& geodesy, double originLatitude,
              double originLongitude)
        : m_zonePass(zonePass), m_vectors(vectors), m_geodesy(geodesy),
          m_originLatitude(originLatitude), m_originLongitude(originLongitude) {}

    bool WantsAttributes() const override { return true; }

    void Attributes(std::string_view element, const std::vector<XmlAttribute>& attributes) override {
        bool latitude = false, longitude = false;
        for (const XmlAttribute& a : attributes) {
            for (const AttributeRow& row : kAttributes) {
                if (a.name != row.attribute) continue;
                if (row.item == Item::kLatitude) latitude = Number(a.name, a.value, &m_latitude);
                if (row.item == Item::kLongitude) longitude = Number(a.name, a.value, &m_longitude);
            }
        }
        // A position is both on one element: a point missing one of them would be placed
        // with the previous point's value. One off the globe is none either.
        if (latitude || longitude) {
            m_position = latitude && longitude && IsOnGlobe(m_latitude, m_longitude);
            m_inPoint = true;
            m_pointTaken = false;
            m_pointOutOfReach = false;
            m_pendingTime.clear();
            m_pointElement.assign(element);
        }
    }

    void EndElement(std::string_view name, std::string_view text) override {
        if (m_inPoint && name == m_pointElement) {
            // Without an elevation or a whole position: left out, and told.
            // One too far from the zone's origin is told on its own.
            if (m_active && !m_pointTaken) ++(m_pointOutOfReach ? m_outOfReach : m_leftOut);
            m_inPoint = false;
        }
        Item item = Item::kNone;
        const std::string_view local = LocalName(name);
        for (const ElementRow& row : kElements)
            if (local == row.element) item = row.item;
        switch (item) {
        case Item::kElevation: {
            const bool taken = m_position && m_active && m_latitude != 0 && m_longitude != 0;
            m_position = false;
            // An empty element is a point without an elevation (a logger's gap), not a
            // damaged file: left out and told as one without the element.
            if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) break;
            double elevation = 0;
            const bool number = Number(local, text, &elevation);
            if (number && taken && !Point(elevation)) {
                m_pointOutOfReach = true;
            } else if (number && taken) {
                m_pointTaken = true;
                if (!m_pendingTime.empty()) Time(m_pendingTime);
                m_pendingTime.clear();
            }
            break;
        }
        case Item::kTime:
            // The time of a point not (yet) taken waits for its elevation: the station before
            // it would otherwise take its time, and its speed a wrong one.
            if (m_inPoint && !m_pointTaken) m_pendingTime.assign(text);
            else Time(text);
            break;
        case Item::kName:
            if (text.find(kActiveLog) != std::string_view::npos) m_active = true;
            break;
        default: break;
        }
    }

    bool Done() const override { return m_zoneFound; }
    std::string Refusal() const override { return m_refusal; }

    bool m_zoneFound = false;
    int32_t m_taken = 0;
    int32_t m_leftOut = 0;  // points of the active log not taken
    int32_t m_outOfReach = 0;  // points too far from the zone's origin to be projected
    std::vector<StationRecord> m_stations;
    std::vector<DxfElement> m_elements;

private:
    // A number taken whole; anything else refuses the file, the route kept.
    bool Number(std::string_view what, std::string_view text, double* value) {
        if (XmlNumber(text, value)) return true;
        if (m_refusal.empty()) m_refusal = std::string(what) + " が数値ではありません";
        return false;
    }

    std::string m_refusal;
    void Time(std::string_view text) {
        int32_t h = 0, m = 0, s = 0;
        if (!m_stations.empty() && TimeOfDay(text, h, m, s)) {
            StationRecord& last = m_stations.back();
            last.kind = 1;
            std::snprintf(last.name, sizeof last.name, "%02d:%02d:%02d", h % 100, m % 100, s % 100);
        }
    }

    // False for a point out of the zone projection's reach: left out and told.
    bool Point(double elevation) {
        if (m_zonePass) {
            ++m_taken;
            FindNearestPlaneZoneDegrees(m_latitude, m_longitude, &g_planeZone);
            m_zoneFound = true;
            return true;
        }
        double x = 0, y = 0;
        if (!m_geodesy.GeographicToPlane(x, y, m_originLatitude, m_originLongitude, m_latitude,
                                         m_longitude))
            return false;
        ++m_taken;
        if (m_vectors)
            m_elements.push_back(MakeImportElement(m_elements.empty() ? DXF_PEN_MOVE : DXF_PEN_DRAW, x, y,
                                                   elevation, 0, {}, kTrackLayer, kTrackColour));
        double added = 0;
        if (!m_stations.empty()) {
            const StationRecord& last = m_stations.back();
            const double d = std::hypot(x - last.x, y - last.y);
            if (d < kStationSpacing) return true;
            added = last.addedDistance + d;
        }
        StationRecord s{};
        s.kind = 2;
        s.addedDistance = added;
        s.x = s.leftX = s.rightX = x;
        s.y = s.leftY = s.rightY = y;
        s.groundZ = elevation;
        m_stations.push_back(s);
        return true;
    }

    bool m_zonePass;
    bool m_vectors;
    const Ellipsoid& m_geodesy;
    double m_originLatitude, m_originLongitude;
    double m_latitude = 0, m_longitude = 0;
    bool m_position = false;
    bool m_active = false;
    bool m_inPoint = false;     // a point's elements are read
    bool m_pointTaken = false;  // ...and it has been taken
    bool m_pointOutOfReach = false;  // ...or refused as too far from the zone's origin
    std::string m_pendingTime;
    std::string m_pointElement;
};

bool Fail(const std::string& text) {
    ShowMessage(text, "", msg::kOk | msg::kIconError);
    return false;
}

// Room in the station and section blocks for n stations; false after the message with
// both blocks and capacities as they were.
bool RouteRoom(int32_t n) {
    if (MakeStationRoom(n) != 0) return Fail(kRouteMemory);
    // Told by the section store when it cannot grow.
    return EnsureCrossSectionRoom(n, 10, 40);
}

void WriteCrossSections() {
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& s = g_stations[i];
        CrossSection& c = g_crossSections[i];
        c.number = i;
        c.centreEstimated = 0;
        c.leftCount = c.rightCount = c.extraBlocks = 0;
        c.distance = s.addedDistance;
        c.height = s.groundZ;
        c.singleDistance = 0;
        c.height2 = 0;
        c.centreX = s.x;
        c.centreY = s.y;
        c.leftDirX = c.leftDirY = c.rightDirX = c.rightDirY = 0;
        std::memset(c.name, 0, sizeof c.name);
        std::memcpy(c.name, s.name, std::min(sizeof c.name - 1, std::strlen(s.name)));
        c.points.clear();
    }
    g_crossSectionCount = g_stationCount;
    g_sectionViewCount = g_stationCount;
    g_longCrossingCount = 0;
    g_hasSections = 1;
    g_showSections = -1;
}

}  // namespace

void LabelGpxSpeeds() {
    bool havePrevious = false;
    double previousT = 0, previousDistance = 0;
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        StationRecord& s = g_stations[i];
        if (s.kind != 1) continue;
        // The name is the "hh:mm:ss" this reader wrote from the point's time.
        const std::string_view name(s.name, strnlen(s.name, sizeof s.name));
        int32_t h = 0, m = 0, sec = 0;
        if (name.size() != 8 || name[2] != ':' || name[5] != ':' || !ParseIntegerField(name.substr(0, 2), 0, 99, &h) ||
            !ParseIntegerField(name.substr(3, 2), 0, 99, &m) || !ParseIntegerField(name.substr(6, 2), 0, 99, &sec))
            continue;
        const double t = h + m / 60.0 + sec / 3600.0;
        // Times of day: a track through midnight (in UTC, 09:00 in Japan) took the whole
        // day back for the seconds between, the short way round the clock is the time.
        double hours = std::fabs(t - previousT);
        if (hours > 12 && hours < 24) hours = 24 - hours;
        if (havePrevious && hours > 0.0001) {
            const double speed = std::fabs(s.addedDistance - previousDistance) / hours * 0.001;
            std::snprintf(s.name, sizeof s.name, "%.0lfkm/h", speed);
        }
        havePrevious = true;
        previousT = t;
        previousDistance = s.addedDistance;
    }
}

int32_t ReadGpxTrack(int32_t zonePass, const std::filesystem::path& path) {
    if (!CanOpenOrReport(path)) return -1;
    bool vectors = false;
    Ellipsoid geodesy;
    double originLatitude = 0, originLongitude = 0;
    if (!zonePass) {
        vectors = ShowMessage(kAskVectors, "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
        geodesy.SelectEllipsoid(g_useWorldDatum == 1 ? kEllipsoidGrs1980 : kEllipsoidBessel1841);
        if (!ZoneOrigin(g_planeZone, originLatitude, originLongitude)) return -1;  // told
    }
    ShowWaitCursor(true);
    GpxReader reader(zonePass != 0, vectors, geodesy, originLatitude, originLongitude);
    XmlStreamError error;
    const bool read = ReadXmlStream(path, reader, &error);
    ShowWaitCursor(false);
    if (!read) {
        Fail(FormatXmlStreamError(path, error));
        return -1;
    }
    if (reader.m_taken == 0) {
        Fail(kNoPoint + path.filename().string());
        return kGpxNoPoint;
    }
    if (zonePass) return 0;

    const int32_t n = static_cast<int32_t>(reader.m_stations.size());
    if (!RouteRoom(n)) return -1;
    if (vectors && !CommitImportElements(reader.m_elements, true)) return -1;
    g_ipPointCount = 0;
    g_stationCount = 0;
    for (const StationRecord& s : reader.m_stations) g_stations[++g_stationCount] = s;
    if (vectors) FinishImportElements();
    LabelGpxSpeeds();
    WriteCrossSections();
    if (reader.m_leftOut > 0)
        ShowMessage(FormatString(kLeftOut, static_cast<int>(reader.m_leftOut)), "",
                    msg::kOk | msg::kIconInformation);
    if (reader.m_outOfReach > 0)
        ShowMessage(FormatString(kOutOfReach, static_cast<int>(reader.m_outOfReach)), "",
                    msg::kOk | msg::kIconWarning);
    return 0;
}
