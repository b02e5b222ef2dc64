// GPX tracks: the active log's points as stations at least 1 m apart, times and speeds as
// names, cross sections, the optional polyline; positions against PROJ, point counts
// against ogrinfo; files without a usable point or damaged ones change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/bad_number_fields.h"
#include "../support/damaged_text.h"
#include "../support/random_count.h"
#include "../support/station_block_starts.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "exchange/alignment_xml_command.h"
#include "exchange/gpx_track.h"
#include "import_test_support.h"
#include "model/geodesy.h"
#include "model/zone_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "section/section_records.h"
#include "view/display_flags.h"

namespace {

using importtest::ImportFixture;
using importtest::RunCommand;

struct TrackPoint {
    double lat, lon, ele;
    const char* time;  // null: none
};

std::string Gpx(const std::vector<std::pair<std::string, std::vector<TrackPoint>>>& tracks) {
    std::string t =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"test\" version=\"1.1\"\n"
        "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    for (const auto& [name, points] : tracks) {
        t += "  <trk>\n    <name>" + name + "</name>\n    <trkseg>\n";
        for (const TrackPoint& p : points) {
            char line[256];
            std::snprintf(line, sizeof line, "      <trkpt lat=\"%.9f\" lon=\"%.9f\">\n        <ele>%.2f</ele>\n", p.lat, p.lon, p.ele);
            t += line;
            if (p.time) t += std::string("        <time>") + p.time + "</time>\n";
            t += "      </trkpt>\n";
        }
        t += "    </trkseg>\n  </trk>\n";
    }
    return t + "</gpx>\n";
}

// Points going north from 35.68 N 139.76 E, each `step` metres (roughly) after the last.
std::vector<TrackPoint> Northwards(const std::vector<double>& steps) {
    std::vector<TrackPoint> out;
    double lat = 35.68;
    out.push_back({lat, 139.76, 10, nullptr});
    for (double s : steps) {
        lat += s / 111000.0;
        out.push_back({lat, 139.76, 10, nullptr});
    }
    return out;
}

class GpxTrackTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        g_planeZone = 9;
        g_useWorldDatum = 1;
    }
    int32_t Import(const std::string& text, int vectors = msg::kIdNo) {
        QueueMessageAnswer(vectors);
        return ReadGpxTrack(0, Write("track.gpx", text));
    }
    static void OldRoute() {
        g_ipPointCount = 2;
        std::strcpy(g_ipPoints[1].name, "OLD");
        g_stationCapacity = 10;
        ASSERT_EQ(GrowStationBlock(10), 0);
        g_stationCount = 1;
        std::strcpy(g_stations[1].name, "KEEP");
    }
    static void ExpectOldRoute() {
        EXPECT_EQ(g_ipPointCount, 2);
        EXPECT_STREQ(g_ipPoints[1].name, "OLD");
        EXPECT_EQ(g_stationCount, 1);
        EXPECT_STREQ(g_stations[1].name, "KEEP");
    }
    static std::string LastMessage() {
        return RecordedMessages().empty() ? std::string() : RecordedMessages().back().text;
    }
};

TEST_F(GpxTrackTest, PointsCloserThanOneMetreMakeVerticesButNoStation) {
    ASSERT_EQ(Import(Gpx({{"ACTIVE LOG", Northwards({0.5, 3.0, 0.6, 0.6})}}), msg::kIdYes), 0);
    EXPECT_EQ(g_dxfElementCount, 5);
    // 0.5 is dropped; 3.5 from the first; 0.6 dropped; 1.2 from the last station.
    ASSERT_EQ(g_stationCount, 3);
    EXPECT_NEAR(g_stations[2].addedDistance, 3.5, 0.01);
    EXPECT_NEAR(g_stations[3].addedDistance, 4.7, 0.01);
    EXPECT_EQ(g_ipPointCount, 0);
    const DxfElement* e = g_dxfElementsBlock.Data();
    EXPECT_EQ(e[1].pen, DXF_PEN_MOVE);
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(e[i].pen, DXF_PEN_DRAW);
    EXPECT_EQ(e[3].layer, 99);
    EXPECT_EQ(e[3].colour, 1);
    EXPECT_DOUBLE_EQ(e[3].z, 10.0);
    EXPECT_EQ(g_dxfRegistration.dxfLoaded, 1);
    EXPECT_EQ(g_showBackgroundDxf, 1);
}

TEST_F(GpxTrackTest, OnlyPointsFromTheActiveLogOnAreTaken) {
    auto pts = [](double lat) { return std::vector<TrackPoint>{{lat, 139.76, 5, nullptr}, {lat + 0.001, 139.76, 6, nullptr}}; };
    // Before the active log: ignored; after it, every track counts.
    ASSERT_EQ(Import(Gpx({{"Day 1", pts(35.60)}, {"ACTIVE LOG", pts(35.70)}, {"Day 2", pts(35.80)}})), 0);
    ASSERT_EQ(g_stationCount, 4);
    EXPECT_DOUBLE_EQ(g_stations[1].groundZ, 5);
    EXPECT_GT(g_stations[1].x, 35.69 * 111000 - 36 * 111000);  // north of 35.69
    // A point without an elevation, or at latitude 0, is not taken.
    std::string text = Gpx({{"ACTIVE LOG 001", pts(35.70)}});
    text.insert(text.find("</trkseg>"), "<trkpt lat=\"35.75\" lon=\"139.76\"></trkpt>"
                                        "<trkpt lat=\"0\" lon=\"139.76\"><ele>3</ele></trkpt>");
    ASSERT_EQ(Import(text), 0);
    EXPECT_EQ(g_stationCount, 2);
}

// A point whose latitude or longitude is missing has no position: it takes neither the
// previous point's latitude nor, after a point without elevation, its longitude.
TEST_F(GpxTrackTest, PointMissingHalfItsPositionIsNotTaken) {
    const char* damaged[] = {
        "<trkpt lon=\"139.77\"><ele>7</ele></trkpt>",
        "<trkpt lat=\"35.70\" lon=\"139.78\"></trkpt><trkpt lat=\"35.71\"><ele>7</ele></trkpt>",
        "<trkpt lat=\"35.71\"><ele>7</ele></trkpt>",
    };
    for (const char* bad : damaged) {
        SCOPED_TRACE(bad);
        std::string text = Gpx({{"ACTIVE LOG", Northwards({10})}});
        text.insert(text.find("      <trkpt", text.find("<trkpt") + 1), bad);
        ASSERT_EQ(Import(text), 0);
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_DOUBLE_EQ(g_stations[2].groundZ, 10);
        EXPECT_NEAR(g_stations[2].addedDistance, 10 * 110940.0 / 111000.0, 0.2);
    }
}

// A position off the globe (beyond the poles or the antimeridian, by a hair or by far) is
// none: the point is left out and told, and it proposes no zone. Exactly on a pole or on
// the antimeridian it is a place, taken at a finite position.
TEST_F(GpxTrackTest, PositionsOffTheGlobeAreNoPositions) {
    const std::pair<const char*, const char*> off[] = {
        {"90.000000001", "139.78"}, {"-90.5", "139.78"}, {"1e308", "139.78"}, {"-1e300", "139.78"},
        {"35.70", "180.0000001"}, {"35.70", "-180.5"}, {"35.70", "1e308"}, {"1.7976931348623157e308", "-1e308"}};
    for (const auto& [lat, lon] : off) {
        SCOPED_TRACE(std::string(lat) + " " + lon);
        const std::string bad = std::string("<trkpt lat=\"") + lat + "\" lon=\"" + lon + "\"><ele>7</ele></trkpt>";
        std::string text = Gpx({{"ACTIVE LOG", Northwards({10})}});
        text.insert(text.find("      <trkpt", text.find("<trkpt") + 1), bad);
        ClearRecordedMessages();
        ASSERT_EQ(Import(text), 0);
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_NEAR(g_stations[2].addedDistance, 10 * 110940.0 / 111000.0, 0.2);
        EXPECT_EQ(LastMessage(), "標高または緯度・経度のない点 1 個は取り込んでいません。");
        // First in the file, it proposes no zone: the next point does.
        std::string first = Gpx({{"ACTIVE LOG", {{43.0, 141.35, 1, nullptr}}}});
        first.insert(first.find("<trkpt"), bad);
        g_planeZone = 0;
        EXPECT_EQ(ReadGpxTrack(1, Write("z.gpx", first)), 0);
        EXPECT_EQ(g_planeZone, 12);
        g_planeZone = 9;
    }
    for (const auto& [lat, lon] : {std::pair{90.0, 139.78}, {-90.0, 139.78}, {35.70, 180.0}, {35.70, -180.0}}) {
        SCOPED_TRACE(testing::Message() << lat << " " << lon);
        ASSERT_EQ(Import(Gpx({{"ACTIVE LOG", {{35.68, 139.76, 10, nullptr}, {lat, lon, 7, nullptr}}}})), 0);
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_TRUE(std::isfinite(g_stations[2].x) && std::isfinite(g_stations[2].y));
        EXPECT_TRUE(std::isfinite(g_stations[2].addedDistance));
    }
}

// Points the zone's projection cannot give soundly (across the globe, or near the equator
// some 80 degrees out) are left out and told as such; their times go to no station. A point
// 30 degrees out is far but sound, and taken.
TEST_F(GpxTrackTest, PointsOutOfTheZonesReachAreLeftOutAndTold) {
    ClearRecordedMessages();
    ASSERT_EQ(Import(Gpx({{"ACTIVE LOG",
                           {{35.68, 139.76, 10, "2026-12-16T01:00:00Z"},
                            {0.001, 60.0, 7, "2026-12-16T01:00:10Z"},
                            {0.000001, 0.000001, 7, nullptr},
                            {10.0, 50.0, 7, "2026-12-16T01:00:20Z"},
                            {35.69, 139.76, 11, "2026-12-16T01:00:30Z"},
                            {60.0, 169.8, 12, nullptr}}}})),
              0);
    ASSERT_EQ(g_stationCount, 3);
    EXPECT_STREQ(g_stations[1].name, "01:00:00");
    EXPECT_NEAR(g_stations[2].addedDistance, 0.01 * 110940.0 / 0.9999, 2.0);
    EXPECT_TRUE(std::isfinite(g_stations[3].x) && std::isfinite(g_stations[3].y));
    EXPECT_GT(g_stations[3].x, 2.9e6);
    EXPECT_LT(g_stations[3].x, 3.2e6);
    EXPECT_EQ(LastMessage(), "平面直角座標系の原点から遠すぎて座標に変換できない点 3 個は取り込んでいません。");
}

TEST_F(GpxTrackTest, TimesBecomeNamesAndSpeedsFollow) {
    const double step = 100.0 / 111000.0;
    struct Case {
        const char* what;
        std::vector<TrackPoint> points;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"100 m in 10 s",
         {{35.68, 139.76, 1, "2010-05-01T01:23:45Z"}, {35.68 + step, 139.76, 1, "2010-05-01T01:23:55Z"}},
         {"01:23:45", ""}},
        {"one second", {{35.68, 139.76, 1, "2010-05-01T01:23:45Z"}, {35.68 + step, 139.76, 1, "2010-05-01T01:23:46Z"}}, {"01:23:45", ""}},
        {"same second", {{35.68, 139.76, 1, "2010-05-01T01:23:45Z"}, {35.68 + step, 139.76, 1, "2010-05-01T01:23:45Z"}}, {"01:23:45", "01:23:45"}},
        {"untimed between", {{35.68, 139.76, 1, "2010-05-01T10:00:00Z"}, {35.68 + step, 139.76, 1, nullptr}}, {"10:00:00", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Import(Gpx({{"ACTIVE LOG", c.points}})), 0);
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_EQ(g_stations[1].name, c.names[0]);
        EXPECT_EQ(g_stations[1].kind, 1);
        if (!c.names[1].empty()) {
            EXPECT_EQ(g_stations[2].name, c.names[1]);
        }
    }
    // The speed from the distance PROJ gives between the two points.
    ASSERT_EQ(Import(Gpx({{"ACTIVE LOG", cases[0].points}})), 0);
    const double d = g_stations[2].addedDistance;
    EXPECT_NEAR(d, 100.0, 0.5);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.0fkm/h", d / (10.0 / 3600.0) * 0.001);
    EXPECT_STREQ(g_stations[2].name, speed);
    EXPECT_STREQ(g_stations[2].name, "36km/h");
    ASSERT_EQ(Import(Gpx({{"ACTIVE LOG", cases[1].points}})), 0);
    EXPECT_EQ(g_stations[2].kind, 1);
    EXPECT_STREQ(g_stations[2].name, "360km/h");
    // The untimed second point has kind 2 and no name.
    ASSERT_EQ(Import(Gpx({{"ACTIVE LOG", cases[3].points}})), 0);
    EXPECT_EQ(g_stations[2].kind, 2);
    EXPECT_STREQ(g_stations[2].name, "");
}

// A time whose hours, minutes or seconds are not two digits, or no time on the clock, names
// no station: the point counts as untimed rather than taking a time made up from the text
// (Python's datetime refuses each of them too). A leap second and the day's end are times.
TEST_F(GpxTrackTest, ATimeThatIsNoTimeLeavesThePointUntimed) {
    const double step = 100.0 / 111000.0;
    for (const char* time : {"2010-05-01T1O:23:45Z", "2010-05-01T01:2x:45Z", "2010-05-01T01:23:4",
                             "2010-05-01Tab:cd:efZ", "2010-05-01T", "2010-05-01T-1:23:45Z", "2010-05-01T 1:23:45Z",
                             // Two digits each, but no time on the clock.
                             "2010-05-01T25:00:00Z", "2010-05-01T99:99:99Z", "2010-05-01T01:60:00Z",
                             "2010-05-01T01:23:61Z", "2010-05-01T24:00:01Z", "2010-05-01T24:01:00Z"}) {
        SCOPED_TRACE(time);
        ASSERT_EQ(Import(Gpx({{"ACTIVE LOG", {{35.68, 139.76, 1, "2010-05-01T10:00:00Z"}, {35.68 + step, 139.76, 1, time}}}})), 0);
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_EQ(g_stations[2].kind, 2);
        EXPECT_STREQ(g_stations[2].name, "");
    }
    for (const char* time : {"2010-05-01T23:59:60Z", "2010-05-01T24:00:00Z", "2010-05-01T00:00:00Z"}) {
        SCOPED_TRACE(time);
        ASSERT_EQ(Import(Gpx({{"ACTIVE LOG", {{35.68, 139.76, 1, nullptr}, {35.68 + step, 139.76, 1, time}}}})), 0);
        ASSERT_EQ(g_stationCount, 2);
        EXPECT_EQ(g_stations[2].kind, 1);
        EXPECT_EQ(std::string(g_stations[2].name), std::string(time).substr(11, 8));
    }
}

// Random timed tracks through midnight (UTC midnight is 09:00 in Japan): start times on,
// a second or two around and a minute or two before it, points 30 to 300 m apart and 1 to
// 90 s after each other. The station after midnight took the whole day back for its
// seconds (36 km/h read 0 km/h).
// Witness: Python's datetime gives the seconds between the full time stamps; each speed is
// the distance between the stations over them.
TEST_F(GpxTrackTest, RandomTracksThroughMidnightGiveTheSpeedOfTheirSeconds) {
    std::mt19937_64 rng(2417);
    const int32_t runs = testsupport::RandomCaseCount(6);
    std::vector<std::vector<std::string>> times(static_cast<size_t>(runs));
    std::vector<std::vector<TrackPoint>> tracks(static_cast<size_t>(runs));
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        // Seconds from 2010-05-01T00:00:00Z; midnight at 86400.
        const int64_t starts[] = {86400, 86399, 86398, 86401, 86400 - 60, 86400 - 119};
        int64_t at = starts[rng() % std::size(starts)];
        double lat = 35.68;
        for (int k = 2 + static_cast<int>(rng() % 6); k >= 0; --k) {
            char stamp[80];  // room for any int the compiler may fear
            std::snprintf(stamp, sizeof stamp, "2010-05-%02dT%02d:%02d:%02dZ", 1 + static_cast<int>(at / 86400),
                          static_cast<int>(at / 3600 % 24), static_cast<int>(at / 60 % 60), static_cast<int>(at % 60));
            if (!times[r].empty()) listed += times[r].back() + " " + stamp + "\n";
            times[r].push_back(stamp);
            tracks[r].push_back({lat, 139.76, 10, nullptr});
            lat += (30 + static_cast<double>(rng() % 270)) / 111000.0;
            at += 1 + static_cast<int64_t>(rng() % 90);
        }
        for (size_t i = 0; i < tracks[r].size(); ++i) tracks[r][i].time = times[r][i].c_str();
    }
    std::istringstream witness(importtest::PythonOverLines(
        Write("times.txt", listed),
        "from datetime import datetime\n"
        "for l in lines:\n"
        "  a, b = [datetime.strptime(t, \"%Y-%m-%dT%H:%M:%SZ\") for t in l.split()]\n"
        "  print(int((b - a).total_seconds()))"));
    for (int32_t r = 0; r < runs; ++r) {
        SCOPED_TRACE(::testing::Message() << "run " << r << " from " << times[r].front());
        ASSERT_EQ(Import(Gpx({{"ACTIVE LOG", tracks[r]}})), 0);
        ASSERT_EQ(g_stationCount, static_cast<int32_t>(tracks[r].size()));
        EXPECT_EQ(g_stations[1].name, times[r].front().substr(11, 8));
        for (int32_t i = 2; i <= g_stationCount; ++i) {
            double seconds = 0;
            ASSERT_TRUE(witness >> seconds);
            char speed[32];
            std::snprintf(speed, sizeof speed, "%.0fkm/h",
                          (g_stations[i].addedDistance - g_stations[i - 1].addedDistance) / (seconds / 3600) * 0.001);
            EXPECT_STREQ(g_stations[i].name, speed) << i;
        }
    }
}

TEST_F(GpxTrackTest, StationsMatchProjAndPointCountsMatchOgrinfo) {
    // A wandering track with some points closer than a metre.
    std::vector<TrackPoint> points;
    std::mt19937 random(7);
    double lat = 35.3601234, lon = 139.12;
    for (int i = 0; i < 120; ++i) {
        points.push_back({lat, lon, 50.0 + i * 0.1, nullptr});
        const double metres = (random() % 5 == 0) ? 0.3 : 2.0 + random() % 20;
        lat += metres / 111000.0 * std::cos(i * 0.1);
        lon += metres / 91000.0 * std::sin(i * 0.1);
    }
    points.front().lat = 35.36;  // fewer digits than the longitude before it
    const std::string text = Gpx({{"ACTIVE LOG", points}});
    ASSERT_EQ(Import(text, msg::kIdYes), 0);
    const auto path = m_dir / "track.gpx";
    const std::string info = RunCommand("ogrinfo -ro -so '" + path.string() + "' track_points 2>/dev/null");
    const size_t at = info.find("Feature Count: ");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(at + 15)), g_dxfElementCount);

    // Every point through PROJ (zone 9, GRS 1980); stations where they are 1 m or more apart.
    std::string input;
    for (const TrackPoint& p : points) {
        char line[96];
        std::snprintf(line, sizeof line, "%.9f %.9f\n", p.lon, p.lat);
        input += line;
    }
    const auto in = Write("points.txt", input);
    std::istringstream proj(RunCommand("proj -f %.5f +proj=tmerc +lat_0=36 +lon_0=139.8333333333333 +k=0.9999 "
                                       "+ellps=GRS80 +units=m '" + in.string() + "'"));
    std::vector<std::pair<double, double>> stations;  // (north, east)
    double east, north;
    while (proj >> east >> north) {
        if (stations.empty() || std::hypot(north - stations.back().first, east - stations.back().second) >= 1.0)
            stations.push_back({north, east});
    }
    ASSERT_EQ(static_cast<int32_t>(stations.size()), g_stationCount);
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        EXPECT_NEAR(g_stations[i].x, stations[i - 1].first, 0.001) << i;
        EXPECT_NEAR(g_stations[i].y, stations[i - 1].second, 0.001) << i;
    }
    EXPECT_NEAR(g_dxfElementsBlock.Data()[1].x, stations[0].first, 0.001);

    // One cross section per station.
    ASSERT_EQ(g_crossSectionCount, g_stationCount);
    EXPECT_EQ(g_sectionViewCount, g_stationCount);
    EXPECT_EQ(g_hasSections, 1);
    EXPECT_EQ(g_showSections, -1);
    EXPECT_EQ(g_longCrossingCount, 0);
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const CrossSection& c = g_crossSections[i];
        EXPECT_EQ(c.number, i);
        EXPECT_EQ(c.leftCount + c.rightCount, 0);
        EXPECT_DOUBLE_EQ(c.distance, g_stations[i].addedDistance);
        EXPECT_DOUBLE_EQ(c.height, g_stations[i].groundZ);
        EXPECT_DOUBLE_EQ(c.centreX, g_stations[i].x);
    }
}

// Points of the active log without an elevation (no element or an empty one) now and
// then, each with its time (the time before or after its elevation): they are left out and
// told, and each station keeps the time of its own point, so its speed is that of its own
// seconds. Witness: GDAL's GPX driver, its ele and time of every track point.
TEST_F(GpxTrackTest, PointsWithoutElevationGiveNoTimeToTheStationBefore) {
    std::mt19937 random(3307);
    const int32_t count = testsupport::RandomCaseCount(40);
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"test\" version=\"1.1\">\n"
        "<trk><name>ACTIVE LOG</name><trkseg>\n";
    double lat = 35.68, seconds = 3600;
    for (int32_t i = 0; i < count; ++i) {
        char ele[64], time[96];
        std::snprintf(ele, sizeof ele, "<ele>%.2f</ele>", 10.0 + i);
        const int t = static_cast<int>(seconds);
        std::snprintf(time, sizeof time, "<time>2010-05-01T%02d:%02d:%02dZ</time>", t / 3600, t / 60 % 60, t % 60);
        const bool withElevation = i == 0 || random() % 3 != 0;
        const bool timeFirst = random() % 4 == 0;
        // A point without an elevation: no element, or an empty one (GDAL reads both as none).
        const char* const none[] = {"", "<ele/>", "<ele></ele>"};
        const std::string missing = none[random() % std::size(none)];
        char point[96];
        std::snprintf(point, sizeof point, "<trkpt lat=\"%.9f\" lon=\"139.76\">", lat);
        text += std::string(point) + (timeFirst ? time : "") + (withElevation ? std::string(ele) : missing) + (timeFirst ? "" : time) +
                "</trkpt>\n";
        lat += (50.0 + random() % 100) / 111000.0;
        seconds += 5 + random() % 30;
    }
    text += "</trkseg></trk>\n</gpx>\n";
    ClearRecordedMessages();
    ASSERT_EQ(Import(text), 0);
    // Per track point: its elevation or "-", and its time's seconds of the day.
    const std::string out = RunCommand(
        "/usr/bin/python3 -c 'import sys\nfrom osgeo import ogr\n"
        "ds = ogr.Open(sys.argv[1])\n"
        "for f in ds.GetLayerByName(\"track_points\"):\n"
        "  e = f.GetField(\"ele\")\n"
        "  y, mo, d, h, mi, s, tz = f.GetFieldAsDateTime(\"time\")\n"
        "  print(\"-\" if e is None else e, h * 3600 + mi * 60 + int(s))\n' '" +
        (m_dir / "track.gpx").string() + "' 2>/dev/null");
    std::istringstream witness(out);
    std::vector<double> times;
    int32_t leftOut = 0, points = 0;
    for (std::string ele, t; witness >> ele >> t; ++points) {
        if (ele == "-") {
            ++leftOut;
            continue;
        }
        times.push_back(std::stod(t));
    }
    ASSERT_EQ(points, count) << out;
    ASSERT_EQ(g_stationCount, static_cast<int32_t>(times.size()));
    const int t0 = static_cast<int>(times[0]);
    char first[16];
    std::snprintf(first, sizeof first, "%02d:%02d:%02d", t0 / 3600, t0 / 60 % 60, t0 % 60);
    EXPECT_STREQ(g_stations[1].name, first);
    for (int32_t i = 2; i <= g_stationCount; ++i) {
        const double hours = (times[i - 1] - times[i - 2]) / 3600.0;
        const double speed = (g_stations[i].addedDistance - g_stations[i - 1].addedDistance) / hours * 0.001;
        double named = -1;
        const std::string name = g_stations[i].name;
        ASSERT_NE(name.find("km/h"), std::string::npos) << i << " " << name;
        ASSERT_TRUE(ParseNumberField(name.substr(0, name.find("km/h")), &named)) << name;
        EXPECT_NEAR(named, speed, 0.5 + 1e-9) << "station " << i;
    }
    ASSERT_GT(leftOut, 0);
    EXPECT_NE(LastMessage().find(std::to_string(leftOut) + " 個"), std::string::npos) << LastMessage();
}

TEST_F(GpxTrackTest, ZonePassTakesTheFirstPointOnly) {
    const std::string text = Gpx({{"Other", {{43.0, 141.35, 1, nullptr}}}, {"ACTIVE LOG", {{35.68, 139.76, 1, nullptr}}}});
    OldRoute();
    g_planeZone = 0;
    EXPECT_EQ(ReadGpxTrack(1, Write("z.gpx", text)), 0);
    EXPECT_EQ(g_planeZone, 9);
    ExpectOldRoute();
}

TEST_F(GpxTrackTest, NoUsablePointIsToldAndTheRouteStays) {
    const std::string none = Gpx({{"Track 1", Northwards({5, 5})}});
    for (int32_t pass : {1, 0}) {
        SCOPED_TRACE(pass);
        OldRoute();
        g_planeZone = 7;  // left by an earlier import
        ClearRecordedMessages();
        if (pass == 0) QueueMessageAnswer(msg::kIdYes);
        EXPECT_EQ(ReadGpxTrack(pass, Write("none.gpx", none)), kGpxNoPoint);
        EXPECT_NE(LastMessage().find("ACTIVE LOG"), std::string::npos);
        EXPECT_EQ(g_planeZone, 7);
        ExpectOldRoute();
    }
    // The command ends after the zone pass: no zone question, no import.
    OldRoute();
    QueueFileDialogAnswer(Write("none2.GPX", none).string());
    int zoneAsked = 0;
    SetTrackZoneDialog([&](ZoneSelectValues&) { return ++zoneAsked, true; });
    RunRoadGmXmlRead();
    SetTrackZoneDialog({});
    EXPECT_EQ(zoneAsked, 0);
    ExpectOldRoute();
}

TEST_F(GpxTrackTest, DamagedFilesChangeNothing) {
    const std::string good = Gpx({{"ACTIVE LOG", Northwards({5, 5, 5})}});
    const std::string cases[] = {
        good.substr(0, good.rfind("<trkpt")),
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>\n<gpx><trk><name>&e;</name></trk></gpx>",
        "<?xml version=\"1.0\"?>\n<gpx><trk><name>ACTIVE LOG</name><trkpt lat=\"35\" lon=\"139\"><ele>1</ele></trkpt>\n<trkpt lat=35.1></trk></gpx>",
    };
    for (const std::string& text : cases) {
        OldRoute();
        ClearRecordedMessages();
        EXPECT_EQ(Import(text, msg::kIdYes), -1);
        EXPECT_NE(LastMessage().find("track.gpx"), std::string::npos) << LastMessage();
        ExpectOldRoute();
        EXPECT_EQ(g_dxfElementCount, 0);
    }
    // A latitude, longitude or elevation that is no number: refused with its line.
    for (const std::string& bad : testsupport::XmlBadNumberFields()) {
        for (const char* place : {"lat=\"", "lon=\"", "<ele>"}) {
            SCOPED_TRACE(std::string(place) + bad);
            std::string text = good;
            const size_t at = text.find(place, text.find("<trkpt", text.find("<trkpt") + 1)) + std::strlen(place);
            const size_t end = text.find_first_of("\"<", at);
            text.replace(at, end - at, bad);
            const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
            OldRoute();
            ClearRecordedMessages();
            if (std::string_view(place) == "<ele>" && bad.find_first_not_of(" \t\r\n") == std::string::npos) {
                // An empty elevation is a point without one: left out and told.
                EXPECT_EQ(Import(text), 0);
                EXPECT_EQ(g_stationCount, 3);
                EXPECT_NE(LastMessage().find("1 個"), std::string::npos) << LastMessage();
                continue;
            }
            EXPECT_EQ(Import(text, msg::kIdYes), -1);
            EXPECT_NE(LastMessage().find("track.gpx: " + std::to_string(line) + " 行目"), std::string::npos)
                << LastMessage();
            EXPECT_NE(LastMessage().find("数値ではありません"), std::string::npos) << LastMessage();
            ExpectOldRoute();
            EXPECT_EQ(g_dxfElementCount, 0);
        }
    }
    // An import pass without a zone is refused.
    OldRoute();
    g_planeZone = 0;
    EXPECT_EQ(Import(good), -1);
    ExpectOldRoute();
}

// Elevations in every spelling of a number: signs, leading zeros, "+.5", "1.", exponents,
// blanks and line ends around, and values below the smallest step of double ("1e-400",
// what a writer of wider numbers prints for a height nought to any measure). Witness:
// Python's float() of each text: a finite value is the station's height, an infinite one
// (beyond the range) refuses the file naming the line its element ends on, the route kept.
TEST_F(GpxTrackTest, RandomElevationSpellingsReadAsPythonReadsThem) {
    std::mt19937 random(4519);
    const char* const signs[] = {"", "", "-", "+"};
    const char* const bodies[] = {"12.25", "0", ".5", "1.", "007.125", "1e-400", "4.9e-324", "2e-324",
                                  "0.00001e-320", "1E-99999999999999999999", "1e400", "125e-1", "1.5E+2"};
    const char* const blanks[] = {"", "", " ", "\t", "\n  ", "\r\n"};
    const int32_t runs = testsupport::RandomCaseCount(12);
    std::vector<std::vector<std::string>> texts;
    std::string listed;
    for (int32_t r = 0; r < runs; ++r) {
        std::vector<std::string> run;
        for (int k = 0; k < 5; ++k) {
            run.push_back(std::string(blanks[random() % std::size(blanks)]) + signs[random() % std::size(signs)] +
                          bodies[random() % std::size(bodies)] + blanks[random() % std::size(blanks)]);
            std::string flat = run.back();
            for (char& c : flat)
                if (c == '\n' || c == '\r') c = ' ';
            listed += flat + "\n";
        }
        texts.push_back(run);
    }
    std::istringstream witness(importtest::PythonOverLines(Write("elevations.txt", listed),
                                                           "for l in lines:\n  print(repr(float(l)))"));
    int32_t tiny = 0, refused = 0;
    for (const std::vector<std::string>& run : texts) {
        std::string text = Gpx({{"ACTIVE LOG", Northwards({5, 5, 5, 5})}});
        std::vector<double> want;
        int refusedLine = 0;
        size_t from = 0;
        for (const std::string& e : run) {
            from = text.find("<ele>", from) + 5;
            const size_t end = text.find("</ele>", from);
            text.replace(from, end - from, e);
            std::string python;
            ASSERT_TRUE(witness >> python);
            const double v = std::strtod(python.c_str(), nullptr);
            if (!std::isfinite(v) && refusedLine == 0)
                refusedLine = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(from + e.size()), '\n'));
            want.push_back(v);
            tiny += v == 0 && e.find_first_of("123456789") != std::string::npos;
        }
        SCOPED_TRACE(text);
        OldRoute();
        ClearRecordedMessages();
        if (refusedLine > 0) {
            ++refused;
            EXPECT_EQ(Import(text), -1);
            EXPECT_NE(LastMessage().find("track.gpx: " + std::to_string(refusedLine) + " 行目"), std::string::npos)
                << LastMessage();
            ExpectOldRoute();
            continue;
        }
        ASSERT_EQ(Import(text), 0) << LastMessage();
        ASSERT_EQ(g_stationCount, 5);
        for (int32_t i = 1; i <= 5; ++i) {
            EXPECT_EQ(g_stations[i].groundZ, want[static_cast<size_t>(i - 1)]) << i;
            EXPECT_EQ(std::signbit(g_stations[i].groundZ), std::signbit(want[static_cast<size_t>(i - 1)])) << i;
        }
    }
    EXPECT_GT(tiny, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(GpxTrackTest, CommandAsksForTheZoneAndImports) {
    const auto path = Write("walk.gpx", Gpx({{"ACTIVE LOG", Northwards({5, 5})}}));
    QueueFileDialogAnswer(path.string());
    QueueMessageAnswer(msg::kIdNo);
    g_planeZone = 0;
    int32_t offered = 0;
    SetTrackZoneDialog([&](ZoneSelectValues& v) {
        offered = v.m_zone;
        EXPECT_EQ(v.m_datumSelection, 1);
        EXPECT_EQ(v.m_convertDatum, 1);
        v.m_dataDatum = 1;
        return true;
    });
    RunRoadGmXmlRead();
    SetTrackZoneDialog({});
    EXPECT_EQ(offered, 9);
    EXPECT_EQ(g_planeZone, 9);
    EXPECT_EQ(g_useWorldDatum, 1);
    EXPECT_EQ(g_stationCount, 3);
}

// The command tells a track by its extension in any case; a chosen file that cannot be
// opened (gone since the choice) is told by name, track or alignment, and the route stays.
TEST_F(GpxTrackTest, CommandKnowsTracksInAnyCaseAndTellsAFileItCannotOpen) {
    const std::string track = Gpx({{"ACTIVE LOG", Northwards({5, 5})}});
    struct Case {
        const char* name;
        bool track;
    };
    for (const Case& c : {Case{"a.gpx", true}, Case{"b.GPX", true}, Case{"c.Gpx", true}, Case{"d.gPX", true},
                          Case{"e.xml", false}}) {
        SCOPED_TRACE(c.name);
        OldRoute();
        ClearRecordedMessages();
        QueueFileDialogAnswer(Write(c.name, track).string());
        if (c.track) QueueMessageAnswer(msg::kIdNo);  // no polyline
        int32_t zoneAsked = 0;
        SetTrackZoneDialog([&](ZoneSelectValues&) { return ++zoneAsked, true; });
        RunRoadGmXmlRead();
        SetTrackZoneDialog({});
        EXPECT_EQ(zoneAsked, c.track ? 1 : 0);
        if (c.track) {
            EXPECT_EQ(g_stationCount, 3);
        } else {
            ExpectOldRoute();  // no alignment in it, told
            EXPECT_EQ(RecordedMessages().size(), 1u);
        }
    }
    for (const char* name : {"gone.gpx", "gone.xml", "消えた 路線.XML"}) {
        SCOPED_TRACE(name);
        OldRoute();
        ClearRecordedMessages();
        QueueFileDialogAnswer((m_dir / name).string());
        int32_t zoneAsked = 0;
        SetTrackZoneDialog([&](ZoneSelectValues&) { return ++zoneAsked, true; });
        RunRoadGmXmlRead();
        SetTrackZoneDialog({});
        EXPECT_EQ(zoneAsked, 0);
        ExpectOldRoute();
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(LastMessage().find(name), std::string::npos) << LastMessage();
    }
}

TEST_F(GpxTrackTest, MutatedFilesNeverLeaveAHalfReadRoute) {
    std::vector<TrackPoint> points = Northwards({2, 2, 2, 2});
    points[1].time = "2020-01-01T00:00:00Z";
    points[3].time = "2020-01-01T00:00:04Z";
    const std::string good = Gpx({{"ACTIVE LOG", points}});
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::string t = good;
        for (int k = 0; k < 1 + static_cast<int>(random() % 4); ++k) {
            const size_t at = random() % t.size();
            switch (random() % 3) {
            case 0: t[at] = static_cast<char>(random()); break;
            case 1: t.erase(at, 1 + random() % 8); break;
            default: t.insert(at, 1, "<>\"=&/ T9"[random() % 9]); break;
            }
        }
        OldRoute();
        const int32_t r = Import(t, round % 2 ? msg::kIdYes : msg::kIdNo);
        if (r != 0) {
            ExpectOldRoute();
        } else {
            EXPECT_EQ(g_crossSectionCount, g_stationCount);
            for (int32_t i = 1; i <= g_stationCount; ++i) EXPECT_LT(std::strlen(g_stations[i].name), 16u);
        }
    }
}

// The route a read leaves: each station's kind, name, distance, position and height, and
// the IPs' and sections' counts.
std::string RouteText() {
    std::string t = FormatString("%d IPs, %d sections\n", g_ipPointCount, g_crossSectionCount);
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& s = g_stations[i];
        t += FormatString("%d %.16s %.17g %.17g %.17g %.17g\n", s.kind, s.name, s.addedDistance, s.x, s.y, s.groundZ);
    }
    return t;
}

// A track damaged on purpose: cut at every byte, a byte changed, a NUL, a line doubled or
// dropped, line ends mixed, a byte-order mark. Cut inside its root element it is refused,
// the route kept; line ends and a mark change nothing; any read keeps the sections with it.
TEST_F(GpxTrackTest, DamagedTracksReadWhatTheyHoldOrKeepTheRoute) {
    std::vector<TrackPoint> points = Northwards({3, 3, 0.5, 3});
    points[1].time = "2020-01-01T00:00:00Z";
    points[4].time = "2020-01-01T00:00:09Z";
    const std::string whole = Gpx({{"ACTIVE LOG", points}});
    ASSERT_EQ(Import(whole), 0);
    const std::string witness = RouteText();
    ASSERT_EQ(g_stationCount, 4);
    const size_t rootEnd = whole.rfind("</gpx>") + 6;
    auto read = [&](const std::string& what, const std::string& bytes, bool mustRead, bool mayRead) {
        SCOPED_TRACE(what);
        OldRoute();
        ClearRecordedMessages();
        const int32_t result = Import(bytes);
        if (result == 0) {
            EXPECT_EQ(g_crossSectionCount, g_stationCount);
            EXPECT_TRUE(mayRead);
            if (mustRead) {
                EXPECT_EQ(RouteText(), witness);
            }
            return;
        }
        EXPECT_FALSE(mustRead) << result;
        EXPECT_TRUE(result == -1 || result == kGpxNoPoint) << result;
        EXPECT_NE(LastMessage().find("track.gpx"), std::string::npos) << LastMessage();
        ExpectOldRoute();
    };
    std::mt19937 random(5038);
    testsupport::ReadCutAndDamaged(whole, rootEnd, testsupport::CutEnds(300), testsupport::RandomCaseCount(60),
                                   testsupport::RandomCaseCount(40), random, read);
}

}  // namespace

// The track's stations land inside the station block from any block the import finds: a
// record short of their room, exactly it, a record over, or none.
TEST_F(GpxTrackTest, StationsStayInsideTheBlockFromEveryStart) {
    std::mt19937 rng(88063);
    for (int32_t run = testsupport::RandomCaseCount(3); run > 0; --run) {
        const int32_t n = 2 + static_cast<int32_t>(rng() % 60);
        const std::string text = Gpx({{"ACTIVE LOG", Northwards(std::vector<double>(n - 1, 5.0))}});
        for (const testsupport::StationBlockStart& start : testsupport::StationBlockStarts(n + 1, rng, 2)) {
            const std::string where = "block " + std::to_string(start.block) + ", capacity " + std::to_string(start.capacity);
            testsupport::StartStationBlock(start);
            ASSERT_EQ(Import(text), 0) << where;
            EXPECT_EQ(g_stationCount, n) << where;
            EXPECT_TRUE(testsupport::StationsInsideBlock()) << where;
        }
    }
}
