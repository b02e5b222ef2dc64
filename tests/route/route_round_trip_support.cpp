/*
 * Checks that a computed route survives being written to three file formats and read back.
 * ExpectRouteFilesComeBack takes a snapshot of the global route state as a Route. For each format
 * it writes the files, clears the model with InitDataModel, reads them back and compares the
 * result with the snapshot, each format with its own tolerance. Route::Put puts the snapshot back
 * into the globals before the SIMA write and again at the end. The global arrays are 1-based and
 * the snapshot vectors are 0-based, so every copy and comparison shifts the index by one.
 */
#include "route_round_trip_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/alignment_xml.h"
#include "exchange/sima_route.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "route/alg_file.h"
#include "route/route_data.h"
#include "route/route_files_command.h"
#include "route/station_files.h"
#include "route/yso_file.h"

namespace route_round_trip {
namespace {

// The route as computed, and the parameters the files carry.
struct Route {
    std::vector<IpPoint> ips;
    std::vector<StationRecord> stations;
    std::vector<double> stakes;
    double interval, wl, wr, bpAdded, back, forward;
    int32_t firstNumber, naming, clothoidNaming;

    // Copies slots 1 through count of each global array, since slot 0 is not part of the list.
    static Route Take() {
        Route r;
        r.ips.assign(g_ipPoints + 1, g_ipPoints + 1 + g_ipPointCount);
        r.stations.assign(g_stations + 1, g_stations + 1 + g_stationCount);
        r.stakes.assign(g_plusStakes + 1, g_plusStakes + 1 + g_plusStakeCount);
        r.interval = g_stationInterval;
        r.wl = g_leftCutWidth;
        r.wr = g_rightCutWidth;
        r.bpAdded = g_bpAddedDistance;
        r.back = g_bpBackDistance;
        r.forward = g_epForwardDistance;
        r.firstNumber = g_firstStationNumber;
        r.naming = g_stationNaming;
        r.clothoidNaming = g_clothoidNaming;
        return r;
    }
    // InitDataModel comes first, so only the snapshot's values remain. If GrowStationBlock fails,
    // the ASSERT returns from Put before any station is copied.
    void Put() const {
        InitDataModel();
        g_ipPointCount = static_cast<int32_t>(ips.size());
        for (size_t i = 0; i < ips.size(); ++i) g_ipPoints[i + 1] = ips[i];
        // Ten spare slots above the station count are requested before the stations are stored.
        g_stationCapacity = static_cast<int32_t>(stations.size()) + 10;
        ASSERT_EQ(GrowStationBlock(g_stationCapacity), 0);
        g_stationCount = static_cast<int32_t>(stations.size());
        for (size_t j = 0; j < stations.size(); ++j) g_stations[j + 1] = stations[j];
        g_plusStakeCount = static_cast<int32_t>(stakes.size());
        for (size_t k = 0; k < stakes.size(); ++k) g_plusStakes[k + 1] = stakes[k];
        g_stationInterval = interval;
        g_leftCutWidth = wl;
        g_rightCutWidth = wr;
        g_bpAddedDistance = bpAdded;
        g_bpBackDistance = back;
        g_epForwardDistance = forward;
        g_firstStationNumber = firstNumber;
        g_stationNaming = naming;
        g_clothoidNaming = clothoidNaming;
    }
};

bool IsEgg(const IpPoint& ip) { return ip.curveType == kCurveEgg; }

std::filesystem::path Folder() {
    // The folder name carries the process id, so separate test processes use separate folders.
    // create_directories leaves an existing folder as it is, so every call returns the same
    // folder.
    const auto dir = std::filesystem::temp_directory_path() / ("nostrel-route-trip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Counts the test part results recorded so far in the running test. Callers compare the count
// before and after a block to tell whether that format passed.
int Failures() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// The stations as read, against those written, to `places` decimals; names to `nameBytes`.
void ExpectStations(const Route& was, double close, size_t nameBytes, bool kinds, bool stakes,
                    const std::string& what) {
    // A count mismatch stops the comparison, because the loop would otherwise index past the
    // snapshot.
    ASSERT_EQ(g_stationCount, static_cast<int32_t>(was.stations.size())) << what;
    for (int32_t j = 1; j <= g_stationCount; ++j) {
        const StationRecord& got = g_stations[j];
        const StationRecord& want = was.stations[j - 1];
        // Names are compared only up to nameBytes, so a format that keeps 9 bytes matches a longer
        // name on its first 9 bytes.
        EXPECT_EQ(std::string(got.name).substr(0, nameBytes), std::string(want.name).substr(0, nameBytes)) << what << " " << j;
        if (kinds) {
            EXPECT_EQ(got.kind, want.kind) << what << " " << want.name;
            EXPECT_EQ(got.number, want.number) << what << " " << want.name;
        }
        EXPECT_NEAR(got.addedDistance, want.addedDistance, close) << what << " " << want.name;
        EXPECT_NEAR(got.x, want.x, close) << what << " " << want.name;
        EXPECT_NEAR(got.y, want.y, close) << what << " " << want.name;
        // Stakes are skipped for formats that carry none, such as the XML, where the stakes come
        // back at the centre.
        if (!stakes) continue;
        const double pairs[][2] = {{got.leftX, want.leftX}, {got.leftY, want.leftY}, {got.rightX, want.rightX},
                                   {got.rightY, want.rightY}};
        for (const auto& p : pairs) EXPECT_NEAR(p[0], p[1], close) << what << " " << want.name;
    }
}

// The IPs as read: places and curve data; eggs only where the file carries them.
void ExpectIps(const Route& was, double close, bool eggs, const std::string& what) {
    ASSERT_EQ(g_ipPointCount, static_cast<int32_t>(was.ips.size())) << what;
    for (int32_t i = 1; i <= g_ipPointCount; ++i) {
        const IpPoint& got = g_ipPoints[i];
        const IpPoint& want = was.ips[i - 1];
        EXPECT_NEAR(got.x, want.x, close) << what << " IP " << i;
        EXPECT_NEAR(got.y, want.y, close) << what << " IP " << i;
        // An egg's curve data is skipped when the file carries no eggs; its position is still
        // checked.
        if (!eggs && IsEgg(want)) continue;
        // Radii and clothoid parameters use a fixed 5e-4 tolerance whatever `close` is.
        EXPECT_NEAR(got.radius, want.radius, 5e-4) << what << " IP " << i;
        EXPECT_NEAR(got.a1, want.a1, 5e-4) << what << " IP " << i;
        EXPECT_NEAR(got.a2, want.a2, 5e-4) << what << " IP " << i;
        if (eggs) {
            EXPECT_NEAR(got.radius2, want.radius2, 5e-4) << what << " IP " << i;
        }
    }
}

// An alignment XML as road design software writes it, from the route: BP and EP, the
// inner IPs named uniquely, one geometry element per circle and clothoid (an egg's one
// clothoid), the stations.
std::string AlignmentXml(const Route& r) {
    // %.17g prints enough digits to reproduce any double exactly, which is what lets the XML read
    // be checked to 1e-9.
    auto num = [](double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RoadGM>\n <Alignment Name=\"R\">\n  <ElementPnts>\n";
    const IpPoint& bp = r.ips.front();
    const IpPoint& ep = r.ips.back();
    x += "   <ElementPnt Name=\"BP\" x=\"" + num(bp.x) + "\" y=\"" + num(bp.y) + "\"/>\n";
    x += "   <ElementPnt Name=\"EP\" x=\"" + num(ep.x) + "\" y=\"" + num(ep.y) + "\"/>\n  </ElementPnts>\n  <PIs>\n";
    // Only the inner IPs become PIs, named P1 to Pn-2: with four IPs they are P1 and P2. BP and EP
    // go in as ElementPnts.
    for (size_t i = 1; i + 1 < r.ips.size(); ++i)
        x += "   <PI Name=\"P" + std::to_string(i) + "\" x=\"" + num(r.ips[i].x) + "\" y=\"" + num(r.ips[i].y) + "\"/>\n";
    x += "  </PIs>\n  <IntermediatePnts>\n";
    for (const StationRecord& st : r.stations)
        x += "   <IntermediatePnt Name=\"" + std::string(st.name) + "\" x=\"" + num(st.x) + "\" y=\"" + num(st.y) +
             "\" CumulativeDist=\"" + num(st.addedDistance) + "\"/>\n";
    x += "  </IntermediatePnts>\n  <GmElements>\n";
    for (size_t i = 1; i + 1 < r.ips.size(); ++i) {
        const IpPoint& ip = r.ips[i];
        // Written this way so that zero, negative and NaN radii are all skipped: an IP with no
        // circle gets no geometry element.
        if (!(ip.radius > 0)) continue;
        const std::string ref = "RefPI=\"P" + std::to_string(i) + "\"";
        // An egg is its clothoid from R to R2, the radii signed by the side it turns to.
        if (IsEgg(ip)) {
            // turnSide 2 negates both radii: R 300 and R2 150 are written as StartRadius -300 and
            // EndRadius -150.
            const double sgn = ip.turnSide == 2 ? -1 : 1;
            x += "   <GmElement Name=\"K\" " + ref + "><Clothoid StartRadius=\"" + num(sgn * ip.radius) +
                 "\" EndRadius=\"" + num(sgn * ip.radius2) + "\" A=\"" + num(ip.a1) + "\"/></GmElement>\n";
            continue;
        }
        x += "   <GmElement Name=\"C\" " + ref + "><Curve Radius=\"" + num(ip.radius) + "\"/></GmElement>\n";
        // a1 is the entry clothoid, from radius 0 to R; a2 below is the exit clothoid, from R back
        // to 0.
        if (ip.a1 > 0)
            x += "   <GmElement Name=\"K\" " + ref + "><Clothoid StartRadius=\"0\" EndRadius=\"" + num(ip.radius) +
                 "\" A=\"" + num(ip.a1) + "\"/></GmElement>\n";
        if (ip.a2 > 0)
            x += "   <GmElement Name=\"K\" " + ref + "><Clothoid StartRadius=\"" + num(ip.radius) +
                 "\" EndRadius=\"0\" A=\"" + num(ip.a2) + "\"/></GmElement>\n";
    }
    return x + "  </GmElements>\n </Alignment>\n</RoadGM>\n";
}

}  // namespace

void ExpectRouteFilesComeBack(const std::string& what, Counts* counts) {
    // The snapshot is taken before any write, so every format is compared with the route as
    // computed.
    const Route was = Route::Take();
    const std::filesystem::path dir = Folder();
    ++counts->routes;

    // The route document: .ALG with the IPs, parameters and stakes, .YSO with the curve
    // elements (the egg centres among them), .RSN with the stations.
    {
        const int before = Failures();
        const std::filesystem::path base = dir / "route.ALG";
        ASSERT_TRUE(WriteRouteDocument(base, nullptr)) << what;
        // The model is cleared before reading, so values left over from the computation cannot
        // pass the checks.
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(ReadAlgFile(base), 0) << what;
        ASSERT_EQ(ReadYsoFile(base), 0) << what;
        ASSERT_EQ(ReadRsnFile(base), 0) << what;
        // The streamed text is evaluated only when the expectation fails, that is when at least
        // one message exists, so index 0 is in range.
        EXPECT_TRUE(RecordedMessages().empty()) << what << ": " << RecordedMessages()[0].text;
        ExpectIps(was, 5e-6, true, what + " (.ALG)");
        // Both bounds are needed because the IP count read back may differ from the snapshot's if
        // the earlier ASSERT did not stop the block.
        for (int32_t i = 1; i <= g_ipPointCount && i <= static_cast<int32_t>(was.ips.size()); ++i) {
            if (!IsEgg(was.ips[i - 1])) continue;
            // Of the egg's centres, only ke1X and ke2Y are compared.
            EXPECT_NEAR(g_ipPoints[i].ke1X, was.ips[i - 1].ke1X, 5e-6) << what << " egg centre " << i;
            EXPECT_NEAR(g_ipPoints[i].ke2Y, was.ips[i - 1].ke2Y, 5e-6) << what << " egg centre " << i;
        }
        EXPECT_NEAR(g_bpAddedDistance, was.bpAdded, 5e-4) << what;
        EXPECT_NEAR(g_bpBackDistance, was.back, 5e-6) << what;
        EXPECT_NEAR(g_epForwardDistance, was.forward, 5e-6) << what;
        EXPECT_NEAR(g_stationInterval, was.interval, 5e-4) << what;
        EXPECT_EQ(g_firstStationNumber, was.firstNumber) << what;
        EXPECT_EQ(g_stationNaming, was.naming) << what;
        ASSERT_EQ(g_plusStakeCount, static_cast<int32_t>(was.stakes.size())) << what;
        for (int32_t k = 1; k <= g_plusStakeCount; ++k) EXPECT_NEAR(g_plusStakes[k], was.stakes[k - 1], 5e-6) << what;
        ExpectStations(was, 5e-6, 15, true, true, what + " (.RSN)");
        // A format counts as passed only if the block recorded no new test part results.
        if (Failures() == before) ++counts->documents;
    }

    // The route SIMA file: IPs with the curves of circles and clothoid curves (the format
    // has no eggs), BP's chainage and the stations to the millimetre.
    {
        const int before = Failures();
        // The reads above replaced the globals, so the snapshot is put back before SIMA writes
        // from them.
        was.Put();
        const std::filesystem::path path = dir / "route.SIM";
        ASSERT_EQ(WriteRouteSima(path), 0) << what;
        InitDataModel();
        // BP's chainage is set 777 off before the read, so the check below shows that the reader
        // sets it itself.
        g_bpAddedDistance = was.bpAdded + 777;
        ClearRecordedMessages();
        ASSERT_EQ(ReadRouteSima(path), 0) << what;
        ExpectIps(was, 5e-4, true, what + " (SIMA)");
        EXPECT_NEAR(g_bpAddedDistance, was.bpAdded, 5e-4) << what << " (SIMA)";
        // Only the first 9 bytes of each name are compared, and kinds and numbers are not checked.
        ExpectStations(was, 5e-4, 9, false, true, what + " (SIMA)");
        if (Failures() == before) ++counts->sima;
    }

    // Alignment XML written from the route: the IPs numbered in order, the curves of
    // circles, clothoid curves and eggs, the stations.
    {
        const int before = Failures();
        const std::filesystem::path path = dir / "route.xml";
        {
            // The inner scope closes the stream, flushing the file before ReadRoadGmXml opens it.
            std::ofstream out(path, std::ios::binary);
            out << AlignmentXml(was);
        }
        InitDataModel();
        ClearRecordedMessages();
        // Queues No as the answer to a message box the reader may show during the read.
        QueueMessageAnswer(msg::kIdNo);
        ASSERT_EQ(ReadRoadGmXml(path), 0) << what;
        ExpectIps(was, 1e-9, true, what + " (XML)");
        // The XML reader numbers IPs from zero, so BP is 0 and the last IP is count - 1.
        for (int32_t i = 1; i <= g_ipPointCount; ++i) EXPECT_EQ(g_ipPoints[i].number, i - 1) << what << " (XML)";
        // The file has no stakes: they come in at the centre.
        ExpectStations(was, 1e-9, 15, false, false, what + " (XML)");
        if (Failures() == before) ++counts->xml;
    }
    // The computed route is left in the globals for the caller, along with an empty message
    // record.
    was.Put();
    ClearRecordedMessages();
}

}  // namespace route_round_trip
