#pragma once
// The road alignment: the IP table, the stations with their cut lines, the plus stakes,
// the other routes shown for reference and the route parameters. Tables are numbered
// from 1; record 0 is never used.
#include <cstdint>

#include "model/record_block.h"

// One clothoid between curvature 0 (its origin) and 1/R.
struct ClothoidElements {
    double length;  // L = A^2 / R
    double shift;   // dR
    double xm;      // abscissa of the circle centre
    double x;       // clothoid end in its own frame
    double y;
    double chord;         // So
    double shortTangent;  // TK
    double longTangent;   // TL
    double tangentToIp;   // D: from the clothoid origin to the IP along the tangent
    double tau;           // tangent angle, D.MMSS
    double tauRad;
    double sigma;  // polar angle of the end seen from the origin, D.MMSS
    double sigmaRad;
};

// Curve type codes of IpPoint::curveType.
constexpr int32_t kCurveBp = 0;
constexpr int32_t kCurveClothoid = 1;
constexpr int32_t kCurveCircle = 2;
constexpr int32_t kCurveNone = 3;
constexpr int32_t kCurveEp = 4;
constexpr int32_t kCurveEgg = 5;

// One intersection point of the alignment.
struct IpPoint {
    char name[8];  // at most 7 bytes and a NUL
    int32_t number;
    double x;  // north
    double y;  // east
    double radius;
    double radius2;
    double addedDistance;
    double a1;
    double a2;
    int32_t screenX;  // written by the view's projection
    int32_t screenY;
    int32_t simaPointNo;
    int32_t markerSize;
    int8_t offScreen;
    int32_t curveType;
    int32_t turnSide;  // 0 straight through, 1 right, 2 left
    double ia;         // D.MMSS
    double iaRad;
    double curveLength;
    ClothoidElements clothoid1;
    ClothoidElements clothoid2;
    double arcAngle;  // D.MMSS
    double arcAngleRad;
    double arcTangentLength;
    double arcLength;
    double arcSecant;
    double centerX;
    double centerY;
    double legLength;
    double ka1Distance, ka1X, ka1Y;
    double ke1Distance, ke1X, ke1Y;
    double spDistance;
    double ke2Distance, ke2X, ke2Y;
    double ka2Distance, ka2X, ka2Y;
};

// The egg an alignment file's clothoid of parameter `a` makes, running from the radius
// `startRadius` to `endRadius` in the direction of travel (0 the straight, the sign the side
// it turns to): one between two circles turning the same way. Its IP takes R = |start|,
// R2 = |end| and A1 = |a|. False for a clothoid from or to the straight, and for one
// between circles turning opposite ways, which joins a reverse curve that no IP holds.
struct EggClothoid {
    double radius, radius2, a1;
};
bool EggOfClothoid(double a, double startRadius, double endRadius, EggClothoid* egg);

// Station kind codes of StationRecord::kind (stored in the route files). Where two main
// points fall on one spot, one station stands for both under a kind of its own.
constexpr int32_t kStationExtensionStart = 0;   // "IP-1": the start of the extension before BP
constexpr int32_t kStationBp = 1;
constexpr int32_t kStationOnStraight = 2;       // at the interval on a straight (also a typed station)
constexpr int32_t kStationKa1 = 3;              // start of the entry clothoid
constexpr int32_t kStationOnEntryClothoid = 4;  // at the interval on the entry clothoid
constexpr int32_t kStationKe1 = 5;              // start of the arc (KE1, BC)
constexpr int32_t kStationOnArc = 6;            // at the interval on the arc
constexpr int32_t kStationAngleIp = 7;          // an IP without curve
constexpr int32_t kStationKe2 = 8;              // end of the arc with no exit clothoid (EC)
constexpr int32_t kStationOnExitClothoid = 9;   // at the interval on the exit clothoid
constexpr int32_t kStationKa2 = 10;             // end of the exit clothoid
constexpr int32_t kStationEp = 11;
constexpr int32_t kStationExtensionEnd = 12;    // "PLS": the end of the extension after EP
constexpr int32_t kStationKa1OnBp = 13;
constexpr int32_t kStationKa1OnKa2 = 14;
constexpr int32_t kStationKa1OnKe2 = 15;
constexpr int32_t kStationKe1OnBp = 16;
constexpr int32_t kStationKe1OnKa2 = 17;
constexpr int32_t kStationKe1OnKe2 = 18;
constexpr int32_t kStationEpOnKa2 = 19;
constexpr int32_t kStationEpOnKe2 = 20;
constexpr int32_t kStationKe2BeforeClothoid = 21;  // end of the arc where an exit clothoid follows
constexpr int32_t kStationBeforeBp = 22;        // at the interval on the extension before BP
constexpr int32_t kStationAuxAfterIp = 33;      // "+k": on the incoming leg run on past an angle IP
constexpr int32_t kStationAuxBeforeIp = 34;     // "-k": on the outgoing leg run back before it
constexpr int32_t kStationPlus = 40;            // a plus stake, a station on an egg, a circle's SP
constexpr int32_t kStationArbitrarySection = -1;  // a cut line entered by two clicks, anywhere on the map

// The auxiliary stations of an angle IP stand off the alignment and go back in chainage.
constexpr bool IsAuxStation(int32_t kind) {
    return kind == kStationAuxAfterIp || kind == kStationAuxBeforeIp;
}

// A station whose centre lies on the alignment at its added distance: not an auxiliary
// station, nor an arbitrary section, which stands on its own wherever it was drawn (with an
// added distance of 0, after the route's last station).
constexpr bool StandsOnCentreLine(int32_t kind) {
    return !IsAuxStation(kind) && kind != kStationArbitrarySection;
}

// One station (cross-section position); its cut line runs left stake - centre - right stake.
struct StationRecord {
    int32_t kind;
    int32_t number;
    char name[16];
    double addedDistance;
    double x;
    double y;
    double groundZ;
    int32_t screenX;
    int32_t screenY;
    int8_t offScreen;
    double leftX;
    double leftY;
    int32_t leftScreenX;
    int32_t leftScreenY;
    int8_t leftOffScreen;
    double rightX;
    double rightY;
    int32_t rightScreenX;
    int32_t rightScreenY;
    int8_t rightOffScreen;
    int32_t markerSize;
    int32_t heightValid;  // 1 when groundZ came from the section at the same added distance
};

// Kind of the record that separates two routes in the other-route tables.
constexpr int32_t kRouteSeparator = -999;

// One capacity per table, checked by every writer.
constexpr int32_t kMaxIpPoints = 500;
constexpr int32_t kMaxPlusStakes = 1002;

extern IpPoint g_ipPoints[kMaxIpPoints + 1];
extern int32_t g_ipPointCount;
extern int32_t g_currentIp;  // 0 none
extern IpPoint g_ipEdit;     // working copy of the IP tools and lists

extern StationRecord* g_stations;
extern RecordBlock<StationRecord> g_stationsBlock;
extern int32_t g_stationCount;
extern int32_t g_stationCapacity;
extern int32_t g_currentStation;
extern int32_t g_nextStakeStation;
extern int32_t g_nextRightStakeStation;

extern double g_plusStakes[kMaxPlusStakes + 1];
extern int32_t g_plusStakeCount;

extern IpPoint g_otherRouteIps[kMaxIpPoints + 1];
extern int32_t g_otherRouteIpCount;
extern StationRecord* g_otherRouteStations;
extern RecordBlock<StationRecord> g_otherRouteStationsBlock;
extern int32_t g_otherRouteStationCount;
extern int32_t g_otherRouteStationCapacity;

// Route parameters.
extern double g_stationInterval;
extern double g_leftCutWidth;
extern double g_rightCutWidth;
extern double g_bpAddedDistance;
extern double g_bpBackDistance;
extern double g_epForwardDistance;
extern int32_t g_firstStationNumber;
extern int32_t g_stationNaming;   // 0 "NO"+n, 1 "STA"+n, 2 "%d+%.2d"
extern int32_t g_clothoidNaming;  // 0 BTC BC EC ETC, 1 KA1 KE1 KE2 KA2
extern int32_t g_outputSingleCurveSp;
extern int32_t g_makeAuxStations;
extern double g_routeTolerance;

// Resize the station blocks to n records: 0, or -1 with the old block kept; n = 0 frees.
// The capacity globals are the caller's to keep.
int32_t GrowStationBlock(int32_t n);
// Room in the station block for records 0 to `last`, its records kept: a block that must
// grow takes `size` records when they are enough (a site's own estimate), else half as many
// again as it needs. The capacity follows the block. 0, or -1 with block and capacity as
// they were (the message is the caller's).
int32_t MakeStationRoom(int32_t last, int32_t size = 0);
int32_t GrowOtherRouteStationBlock(int32_t n);
