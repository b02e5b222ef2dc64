/*
 * Turns the current mesh into a two-point straight route along one of its edges, so that the
 * ordinary section calculation cuts sections on the mesh lines. LayMeshSectionRoute writes the IP
 * points and route settings, computes the route and renames its stations after the mesh lines. For
 * the TIN source, CollectMeshPlusStakePoints then samples heights along each plus stake's cut line
 * into g_meshSectionBlock. CalcMeshSections runs these steps in order, calls the TIN or contour
 * calculation and frees the block; KeptRoute puts the user's route back when nothing was
 * calculated.
 */
#include "volume/mesh_sections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "platform/text_io.h"
#include "route/route_calc.h"
#include "route/route_data.h"
#include "section/section_calc.h"
#include "section/section_defaults.h"
#include "volume/mesh_data.h"
#include "volume/mesh_from_tin.h"

namespace {
// Stations of this kind are plus stakes: they are named from the regular station before them, not
// counted as mesh lines.
constexpr int32_t kPlusStakeKind = 40;

// The whole record is cleared so no field of the slot's former IP survives; snprintf cuts the name
// to the buffer.
void SetIp(int32_t i, const char* name, double x, double y) {
    IpPoint& ip = g_ipPoints[i];
    std::memset(&ip, 0, sizeof ip);
    std::snprintf(ip.name, sizeof ip.name, "%s", name);
    ip.number = 0;
    ip.x = x;
    ip.y = y;
}

// The extent cut back to whole pitches as MeshWholePitchCount counts them: a count of 3 at pitch
// 20 gives 60.
double WholePitches(double extent, double pitch) {
    return MeshWholePitchCount(extent, pitch) * pitch;
}

void SetStationName(StationRecord& s, const std::string& name) {
    std::snprintf(s.name, sizeof s.name, "%s", name.c_str());
}

// How far along the length axis (or the width axis) the computed nodes of this mesh reach.
// On the equilateral lattice the columns stand sqrt(0.75) of a pitch apart, so the last of
// them can lie beyond the whole pitches; a cut line ending there misses its nodes. Nodes
// beyond the mesh's own extent belong to another rectangle and are passed over.
double FarthestNodeLine(bool alongLength, double reach) {
    if (!g_meshElevationsDone || g_meshNodes.Empty() || g_meshColumns < 1 || g_meshRows < 1) return reach;
    const int64_t n = int64_t{g_meshColumns} * g_meshRows;
    // Nodes are numbered from 1, so n nodes need n + 1 slots.
    if (n >= g_meshNodes.Size()) return reach;
    const double extent = alongLength ? g_meshLength : g_meshWidth;
    const MeshFrame frame = CurrentMeshFrame();
    const MeshNode* nodes = g_meshNodes.Data();
    for (int64_t k = 1; k <= n; ++k) {
        double a = 0, b = 0;
        frame.ToFrame(nodes[k].x, nodes[k].y, &a, &b);
        const double along = alongLength ? a : b;
        // The 0.001 allows for rounding at the mesh's far edge.
        if (along > reach && along <= extent + 0.001) reach = along;
    }
    return reach;
}
}  // namespace

// The A part uses the vertical name style and the B part the horizontal one, joined by a hyphen.
std::string MeshStationName(int32_t a, int32_t b) {
    return MeshLineName(a, g_meshStationNameStyleV) + "-" + MeshLineName(b, g_meshStationNameStyleH);
}

bool LayMeshSectionRoute(int32_t direction) {
    // The route spans only whole pitches, so BP and EP both lie on mesh lines.
    const double length = WholePitches(g_meshLength, g_meshPitchLength);
    const double width = WholePitches(g_meshWidth, g_meshPitchWidth);
    const double t = g_meshRotation * kMeshDegreesToRadians;
    const double x0 = g_meshOriginX, y0 = g_meshOriginY;
    // BP sits at the mesh origin; EP is one edge's reach away along the rotated axis.
    SetIp(1, "BP", x0, y0);
    // In direction 0 the route runs along the width axis and the whole length lies on the left cut
    // side, none on the right; direction 1 is the mirror case.
    if (direction == 0) {
        SetIp(2, "EP", x0 + width * std::sin(t), y0 + width * std::cos(t));
        // The station interval is the pitch along the route, so each regular station falls on a
        // mesh line, and sections are cut at the other pitch.
        g_stationInterval = g_meshPitchWidth;
        g_crossSectionInterval = g_meshPitchLength;
        g_leftCutWidth = FarthestNodeLine(true, length);
        g_rightCutWidth = 0;
    } else {
        SetIp(2, "EP", x0 + length * std::cos(t), y0 - length * std::sin(t));
        g_stationInterval = g_meshPitchLength;
        g_crossSectionInterval = g_meshPitchWidth;
        g_leftCutWidth = 0;
        g_rightCutWidth = FarthestNodeLine(false, width);
    }
    // Exactly two IPs, BP and EP; the resets that follow start numbering at 1 with no extra
    // distance before BP or after EP.
    g_ipPointCount = 2;
    g_bpAddedDistance = 0;
    g_firstStationNumber = 1;
    g_stationNaming = 0;
    g_clothoidNaming = 0;
    g_calcLongCrossings = 0;
    g_bpBackDistance = 0;
    g_epForwardDistance = 0;
    // The route's tolerance joins stations closer than it: at or above the pitch it would
    // join mesh lines, and EP would take the name of the line before it. The user's
    // tolerance stays for the routes they compute.
    const double userTolerance = g_routeTolerance;
    // For example, a pitch of 20 with a user tolerance of 10 computes with 5.
    g_routeTolerance = std::min(g_routeTolerance, g_stationInterval / 4);
    CalcRoute();
    g_routeTolerance = userTolerance;
    if (g_stationCount <= 0 || !g_stations) return false;

    int32_t k = 0;
    double lastDistance = 0;
    std::string lastA = MeshLineName(1, g_meshStationNameStyleV);
    std::string lastB = MeshLineName(1, g_meshStationNameStyleH);
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        StationRecord& s = g_stations[i];
        // A plus stake 7.5 past the regular station at 40 (added distance 47.5) is named after
        // that station with "+7.500".
        if (s.kind == kPlusStakeKind) {
            SetStationName(s, FormatString("%s-%s+%.3f", lastA.c_str(), lastB.c_str(),
                                           std::fabs(s.addedDistance - lastDistance)));
            continue;
        }
        ++k;
        // Direction 0 counts the B lines with A fixed at 1; direction 1 counts A with B fixed.
        const int32_t a = direction == 0 ? 1 : k, b = direction == 0 ? k : 1;
        lastA = MeshLineName(a, g_meshStationNameStyleV);
        lastB = MeshLineName(b, g_meshStationNameStyleH);
        lastDistance = s.addedDistance;
        SetStationName(s, lastA + "-" + lastB);
    }
    return true;
}

bool CollectMeshPlusStakePoints(int32_t direction) {
    // The count is reset first, so every early return leaves no points.
    g_meshSectionPointCount = 0;
    if (g_plusStakeCount <= 0 || !g_stations) return true;
    const double pitch = direction == 0 ? g_meshPitchLength : g_meshPitchWidth;
    const double extent = direction == 0 ? g_meshLength : g_meshWidth;
    if (!(pitch > 0)) return true;
    const double nD = MeshWholePitchCount(extent, pitch);
    // Fewer than one whole pitch, or more than 1e8 points, collects nothing but is not a stop.
    if (!(nD >= 1) || 2.0 * g_plusStakeCount * nD > 1e8) return true;
    const int32_t n = static_cast<int32_t>(nD);
    // Slot 0 is unused, hence the + 1; a failed allocation also leaves no points.
    if (GrowMeshSectionBlock(2 * g_plusStakeCount * n + 1) != 0) return true;
    SectionStopPoll poll;
    const int32_t capacity = g_meshSectionBlock.Size() - 1;
    int32_t k = 0;
    double lastDistance = 0;
    for (int32_t i = 1; i <= g_stationCount; ++i) {
        const StationRecord& s = g_stations[i];
        // Regular stations only advance k and the distance, so a plus stake's points take the line
        // before it.
        if (s.kind != kPlusStakeKind) {
            ++k;
            lastDistance = s.addedDistance;
            continue;
        }
        // The cut side matches the cut width LayMeshSectionRoute set: left for direction 0, right
        // for direction 1.
        double dx = (direction == 0 ? s.leftX : s.rightX) - s.x;
        double dy = (direction == 0 ? s.leftY : s.rightY) - s.y;
        double d = std::hypot(dx, dy);
        // A cut point on the station keeps the division by d finite.
        if (d < 0.001) d = 1;
        // Points lie m pitches out along the cut line: at pitch 20 with n = 3, at 20, 40 and 60.
        for (int32_t m = 1; m <= n && g_meshSectionPointCount < capacity; ++m) {
            if (poll.Stopped()) return false;
            const double x = s.x + m * pitch * dx / d, y = s.y + m * pitch * dy / d;
            double z = 0;
            // A zero answer skips the point, so points off the TIN are not stored.
            if (FindTinElevation(x, y, &z) == 0) continue;
            MeshNode& p = g_meshSectionBlock.Data()[++g_meshSectionPointCount];
            p = MeshNode{};
            p.x = x;
            p.y = y;
            p.z = z;
            // planZ carries the plus stake's distance past its regular station.
            p.planZ = std::fabs(s.addedDistance - lastDistance);
            p.column = direction == 0 ? m + 1 : k;
            p.row = direction == 0 ? k : m + 1;
            p.valid = 1;
        }
    }
    return true;
}

namespace {
// The route laid for the mesh replaces the user's; a run that ends without its sections
// (stopped, or a work file not written) puts the user's back, beside the sections it kept.
class KeptRoute {
public:
    // Copies every IP slot and stations 0..count, leaving the station copy empty when there is no
    // station array.
    KeptRoute()
        : m_ips(g_ipPoints, g_ipPoints + kMaxIpPoints + 1),
          m_stations(g_stations ? g_stations : nullptr, g_stations ? g_stations + g_stationCount + 1 : nullptr),
          m_ipCount(g_ipPointCount), m_currentIp(g_currentIp),
          m_currentStation(g_currentStation), m_nextStake(g_nextStakeStation), m_nextRightStake(g_nextRightStakeStation),
          m_firstNumber(g_firstStationNumber), m_naming(g_stationNaming), m_clothoidNaming(g_clothoidNaming),
          m_longCrossings(g_calcLongCrossings), m_interval(g_stationInterval), m_sectionInterval(g_crossSectionInterval),
          m_leftCut(g_leftCutWidth), m_rightCut(g_rightCutWidth), m_bpAdded(g_bpAddedDistance), m_bpBack(g_bpBackDistance),
          m_epForward(g_epForwardDistance) {}
    // False when the stations find no room again (the mesh's route then stays).
    bool Restore() const {
        const int32_t count = static_cast<int32_t>(m_stations.size()) - 1;
        // Room is made before anything is written, so a failed restore changes no global.
        if (count > 0 && MakeStationRoom(count) != 0) return false;
        if (count > 0) std::copy(m_stations.begin(), m_stations.end(), g_stations);
        std::copy(m_ips.begin(), m_ips.end(), g_ipPoints);
        g_ipPointCount = m_ipCount;
        g_currentIp = m_currentIp;
        // An empty copy gives -1 above; the count is then 0.
        g_stationCount = std::max(count, 0);
        g_currentStation = m_currentStation;
        g_nextStakeStation = m_nextStake;
        g_nextRightStakeStation = m_nextRightStake;
        g_firstStationNumber = m_firstNumber;
        g_stationNaming = m_naming;
        g_clothoidNaming = m_clothoidNaming;
        g_calcLongCrossings = m_longCrossings;
        g_stationInterval = m_interval;
        g_crossSectionInterval = m_sectionInterval;
        g_leftCutWidth = m_leftCut;
        g_rightCutWidth = m_rightCut;
        g_bpAddedDistance = m_bpAdded;
        g_bpBackDistance = m_bpBack;
        g_epForwardDistance = m_epForward;
        return true;
    }

private:
    std::vector<IpPoint> m_ips;
    std::vector<StationRecord> m_stations;
    int32_t m_ipCount, m_currentIp, m_currentStation, m_nextStake, m_nextRightStake;
    int32_t m_firstNumber, m_naming, m_clothoidNaming, m_longCrossings;
    double m_interval, m_sectionInterval, m_leftCut, m_rightCut, m_bpAdded, m_bpBack, m_epForward;
};
}  // namespace

int32_t CalcMeshSections(int32_t source, int32_t nodeOption, int32_t direction) {
    // Taken before LayMeshSectionRoute overwrites the route globals.
    const KeptRoute kept;
    if (!LayMeshSectionRoute(direction)) {
        kept.Restore();
        return kSectionCalcNotStarted;
    }
    bool gathered = true;
    // Plus-stake points are gathered only for the TIN source.
    if (g_plusStakeCount > 0 && source == kMeshSectionsFromTin) {
        // A TIN height every pitch along each plus stake's line: long for many stakes over
        // a fine mesh. The window stays open for the calculation.
        g_progressCaption = "三角網と路線の交点計算中";
        // The window is closed after the section calculation, on every path.
        g_progressCounter.clear();
        OpenRecordProgressWindow();
        BusyScope busy;
        gathered = CollectMeshPlusStakePoints(direction);
    }
    // A stopped collection counts as nothing calculated.
    const int32_t answer = !gathered                            ? kSectionCalcNotStarted
                           : source == kMeshSectionsFromContours ? CalcSectionsFromContours(nodeOption)
                                                                 : CalcSectionsFromTin(nodeOption);
    CloseRecordProgressWindow();
    // Growing to 0 frees the block, and the count is cleared with it.
    if (!g_meshSectionBlock.Empty()) GrowMeshSectionBlock(0);
    g_meshSectionPointCount = 0;
    // Any other answer keeps the mesh's route with its sections.
    if (answer == kSectionCalcNotStarted) kept.Restore();
    return answer;
}

