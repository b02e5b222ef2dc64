#include "model/geodesy.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../support/test_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "../support/random_count.h"

// PROJ is the independent witness: its Transverse Mercator and its geocentric and Helmert
// steps share no code with ours.
namespace {
constexpr double kRad = 0.017453292519943295;

class Proj {
public:
    explicit Proj(const std::string& definition)
        : m_context(proj_context_create()), m_pj(proj_create(m_context, definition.c_str())) {}
    ~Proj() {
        proj_destroy(m_pj);
        proj_context_destroy(m_context);
    }
    Proj(const Proj&) = delete;
    Proj& operator=(const Proj&) = delete;
    bool Ok() const { return m_pj != nullptr; }
    PJ_COORD Forward(double a, double b, double c = 0) const {
        return proj_trans(m_pj, PJ_FWD, proj_coord(a, b, c, 0));
    }
    PJ_COORD Inverse(double a, double b, double c = 0) const {
        return proj_trans(m_pj, PJ_INV, proj_coord(a, b, c, 0));
    }

private:
    PJ_CONTEXT* m_context;
    PJ* m_pj;
};

// The ellipsoids as our table holds them, spelled for PROJ.
const char* ProjEllipsoid(int key) {
    switch (key) {
        case kEllipsoidBessel1841:
            return "+a=6377397.155 +rf=299.152813";
        case kEllipsoidGrs1980:
            return "+a=6378137 +rf=298.257222101";
        case 8:
            return "+a=6378206.4 +b=6356583.8";
        default:
            return "+R=6371000";  // key 35, the sphere
    }
}

// Zone origins as published (the thirds of a degree as their twelve-decimal values).
struct ZoneOriginCase {
    int zone;
    double latitude, longitude;
};
const ZoneOriginCase kOrigins[] = {
    {1, 33.0, 129.5},
    {2, 33.0, 131.0},
    {3, 36.0, 132.166666666667},
    {4, 33.0, 133.5},
    {5, 36.0, 134.333333333333},
    {6, 36.0, 136.0},
    {7, 36.0, 137.166666666667},
    {8, 36.0, 138.5},
    {9, 36.0, 139.833333333333},
    {10, 40.0, 140.833333333333},
    {11, 44.0, 140.25},
    {12, 44.0, 142.25},
    {13, 44.0, 144.25},
    {14, 26.0, 142.0},
    {15, 26.0, 127.5},
    {16, 26.0, 124.0},
    {17, 26.0, 131.0},
    {18, 20.0, 136.0},
    {19, 26.0, 154.0},
};

std::string TmercAt(const ZoneOriginCase& origin, int key) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer,
                  "+proj=tmerc +lat_0=%.12f +lon_0=%.12f +k=0.9999 +x_0=0 +y_0=0 %s",
                  origin.latitude, origin.longitude, ProjEllipsoid(key));
    return buffer;
}

Ellipsoid Selected(int key) {
    Ellipsoid e;
    e.SelectEllipsoid(key);
    return e;
}

// Offsets from the zone origin in degrees: a zone spans about 130 km either side.
const double kLatitudeOffsets[] = {-1.7, -0.6, 0.0, 0.45, 1.3};
const double kLongitudeOffsets[] = {-1.2, -0.35, 0.0, 0.8, 1.4};
const int kZonesChecked[] = {1, 4, 9, 11, 13, 15, 18, 19};
}  // namespace

TEST(Geodesy, ProjectionAgreesWithProjWithinAMillimetre) {
    for (int key : {kEllipsoidGrs1980, kEllipsoidBessel1841, 8, 35}) {
        const Ellipsoid e = Selected(key);
        for (int zone : kZonesChecked) {
            const ZoneOriginCase& origin = kOrigins[zone - 1];
            Proj proj(TmercAt(origin, key));
            ASSERT_TRUE(proj.Ok());
            for (double dLat : kLatitudeOffsets) {
                for (double dLon : kLongitudeOffsets) {
                    const double lat = origin.latitude + dLat, lon = origin.longitude + dLon;
                    const PJ_COORD want = proj.Forward(lon * kRad, lat * kRad);
                    double x = NAN, y = NAN;
                    ASSERT_TRUE(e.ZoneGeographicToPlane(x, y, zone, lat, lon));
                    EXPECT_NEAR(x, want.xy.y, 1e-3)
                        << key << " zone " << zone << " " << lat << " " << lon;
                    EXPECT_NEAR(y, want.xy.x, 1e-3)
                        << key << " zone " << zone << " " << lat << " " << lon;

                    // Inverse of the same plane point, compared in metres on the ground.
                    double gotLat = NAN, gotLon = NAN;
                    ASSERT_TRUE(
                        e.ZonePlaneToGeographic(want.xy.y, want.xy.x, zone, gotLat, gotLon));
                    const PJ_COORD back = proj.Inverse(want.xy.x, want.xy.y);
                    const double wantLat = back.lp.phi / kRad, wantLon = back.lp.lam / kRad;
                    EXPECT_NEAR((gotLat - wantLat) * 111000.0, 0.0, 1e-3)
                        << key << " zone " << zone;
                    EXPECT_NEAR((gotLon - wantLon) * 111000.0 * std::cos(lat * kRad), 0.0, 1e-3)
                        << key << " zone " << zone;
                }
            }
        }
    }
}

TEST(Geodesy, SeriesHoldFarOutsideTheZone) {
    // Five degrees from the central meridian, where every term of the series counts.
    for (int key : {kEllipsoidGrs1980, kEllipsoidBessel1841}) {
        const Ellipsoid e = Selected(key);
        const ZoneOriginCase& origin = kOrigins[9 - 1];
        const Proj proj(TmercAt(origin, key));
        ASSERT_TRUE(proj.Ok());
        for (double lat : {20.0, 30.0, 38.0, 46.0}) {
            for (double dLon : {-5.0, -3.5, 4.0, 5.0}) {
                const double lon = origin.longitude + dLon;
                const PJ_COORD want = proj.Forward(lon * kRad, lat * kRad);
                double x, y, gotLat, gotLon;
                ASSERT_TRUE(e.ZoneGeographicToPlane(x, y, 9, lat, lon));
                EXPECT_NEAR(x, want.xy.y, 1e-3) << key << " " << lat << " " << lon;
                EXPECT_NEAR(y, want.xy.x, 1e-3) << key << " " << lat << " " << lon;
                ASSERT_TRUE(e.ZonePlaneToGeographic(x, y, 9, gotLat, gotLon));
                EXPECT_NEAR(gotLat, lat, 1e-8) << key << " " << lat << " " << lon;
                EXPECT_NEAR(gotLon, lon, 1e-8) << key << " " << lat << " " << lon;
            }
        }
    }
}

TEST(Geodesy, InverseReturnsTheInputWithinANanodegree) {
    for (int key : {kEllipsoidGrs1980, kEllipsoidBessel1841, 35}) {
        const Ellipsoid e = Selected(key);
        for (int zone : kZonesChecked) {
            const ZoneOriginCase& origin = kOrigins[zone - 1];
            for (double dLat : kLatitudeOffsets) {
                for (double dLon : kLongitudeOffsets) {
                    const double lat = origin.latitude + dLat, lon = origin.longitude + dLon;
                    double x, y, gotLat, gotLon;
                    ASSERT_TRUE(e.ZoneGeographicToPlane(x, y, zone, lat, lon));
                    ASSERT_TRUE(e.ZonePlaneToGeographic(x, y, zone, gotLat, gotLon));
                    EXPECT_NEAR(gotLat, lat, 1e-9) << key << " zone " << zone;
                    EXPECT_NEAR(gotLon, lon, 1e-9) << key << " zone " << zone;
                }
            }
        }
    }
}

TEST(Geodesy, EveryZoneOriginIsThePlaneOrigin) {
    for (int key : {kEllipsoidGrs1980, kEllipsoidBessel1841}) {
        const Ellipsoid e = Selected(key);
        for (const ZoneOriginCase& origin : kOrigins) {
            double x = NAN, y = NAN;
            ASSERT_TRUE(
                e.ZoneGeographicToPlane(x, y, origin.zone, origin.latitude, origin.longitude));
            EXPECT_EQ(x, 0.0) << origin.zone;
            EXPECT_EQ(y, 0.0) << origin.zone;
            double lat = NAN, lon = NAN;
            ASSERT_TRUE(e.ZonePlaneToGeographic(0.0, 0.0, origin.zone, lat, lon));
            EXPECT_NEAR(lat, origin.latitude, 1e-12) << origin.zone;
            EXPECT_NEAR(lon, origin.longitude, 1e-12) << origin.zone;
        }
    }
}

TEST(Geodesy, Zone9SouthWestOfTheOriginOnBothEllipsoids) {
    double x19, y19, x4, y4;
    ASSERT_TRUE(Selected(kEllipsoidGrs1980).ZoneGeographicToPlane(x19, y19, 9, 35.0, 139.0));
    ASSERT_TRUE(Selected(kEllipsoidBessel1841).ZoneGeographicToPlane(x4, y4, 9, 35.0, 139.0));
    EXPECT_LT(x19, -100000.0);
    EXPECT_LT(y19, -70000.0);
    EXPECT_LT(x4, -100000.0);
    EXPECT_LT(y4, -70000.0);
    const double apart = std::hypot(x19 - x4, y19 - y4);
    EXPECT_GT(apart, 1.0);
    EXPECT_LT(apart, 20.0);
}

TEST(Geodesy, EllipsoidSelection) {
    const Ellipsoid bessel;
    EXPECT_EQ(bessel.m_a, 6377397.155);
    EXPECT_EQ(bessel.m_inverseFlattening, 299.152813);
    const double f = 1.0 / 299.152813;
    EXPECT_NEAR(bessel.m_e2, f * (2 - f), 1e-17);
    EXPECT_NEAR(bessel.m_ep2, f * (2 - f) / ((1 - f) * (1 - f)), 1e-17);

    struct Case {
        int key;
        double a, inverseFlattening;
    };
    const Case cases[] = {
        {99, 6377397.155, 299.152813},  // no such row: Bessel 1841 stays
        {-1, 6377397.155, 299.152813},  // the end mark is no row
        {0, 6378137.0, 298.257222101},
        {4, 6377397.155, 299.152813},
        {19, 6378137.0, 298.257222101},
        {30, 6378137.0, 298.257223563},
        {8, 6378206.4, 6378206.4 / (6378206.4 - 6356583.8)},  // from the semi-minor axis
        {22, 6378388.0, 297.0},
    };
    for (const Case& c : cases) {
        Ellipsoid e;
        e.SelectEllipsoid(c.key);
        EXPECT_EQ(e.m_a, c.a) << c.key;
        EXPECT_DOUBLE_EQ(e.m_inverseFlattening, c.inverseFlattening) << c.key;
    }
    // Clarke 1866 by its axes: 1/f = 294.9786982 as published.
    EXPECT_NEAR(Selected(8).m_inverseFlattening, 294.9786982, 1e-6);
}

TEST(Geodesy, SpheresGiveFiniteConversions) {
    // The sphere rows have b = a; their flattening is 0 and must not turn into 0/0.
    for (int key : {35, 47, 48}) {
        const Ellipsoid e = Selected(key);
        EXPECT_TRUE(std::isinf(e.m_inverseFlattening)) << key;
        EXPECT_EQ(e.m_e2, 0.0);
        EXPECT_EQ(e.m_ep2, 0.0);
        EXPECT_EQ(e.m_arcA, 1.0);
        double x, y, lat, lon;
        ASSERT_TRUE(e.ZoneGeographicToPlane(x, y, 9, 35.0, 139.0));
        ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << key;
        ASSERT_TRUE(e.ZonePlaneToGeographic(x, y, 9, lat, lon));
        EXPECT_NEAR(lat, 35.0, 1e-9);
        EXPECT_NEAR(lon, 139.0, 1e-9);
        double gx, gy, gz;
        e.GeographicToGeocentric(gx, gy, gz, 35.0, 139.0);
        EXPECT_NEAR(std::sqrt(gx * gx + gy * gy + gz * gz), e.m_a, 1e-6);
        e.GeocentricToGeographic(gx, gy, gz, lat, lon);
        EXPECT_NEAR(lat, 35.0, 1e-9);
        EXPECT_NEAR(lon, 139.0, 1e-9);
    }
}

// On the polar axis and a hair (1e-15 to 1e-3 m) off it, north and south, on the surface
// and a little above and below it: the latitude PROJ's geocentric inverse gives.
TEST(Geodesy, GeocentricOnAndBesideThePolarAxisMatchesProj) {
    for (int key : {kEllipsoidGrs1980, kEllipsoidBessel1841}) {
        const Ellipsoid e = Selected(key);
        std::string definition = "+proj=cart ";
        definition += ProjEllipsoid(key);
        const Proj proj(definition);
        ASSERT_TRUE(proj.Ok());
        const double b = e.m_a * (1 - 1 / e.m_inverseFlattening);
        for (double side : {1.0, -1.0})
            for (double height : {0.0, 0.25, -3.0, 1000.0})
                for (double off : {0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3}) {
                    const double x = off, y = -off / 2, z = side * (b + height);
                    double lat = NAN, lon = NAN;
                    e.GeocentricToGeographic(x, y, z, lat, lon);
                    const PJ_COORD want = proj.Inverse(x, y, z);
                    EXPECT_NEAR(lat, want.lpz.phi / kRad, 1e-9) << key << " z " << z << " off " << off;
                }
    }
}

TEST(Geodesy, DatumShiftTokyoToWorldMatchesProj) {
    const Ellipsoid bessel = Selected(kEllipsoidBessel1841);
    const Ellipsoid grs80 = Selected(kEllipsoidGrs1980);
    HelmertParams toTokyo, toWorld;
    toTokyo.ClearHelmert().LoadHelmertByEpsg(4301);
    toTokyo.InvertHelmert(toWorld);

    double lat = 35.0, lon = 139.0;
    toWorld.ShiftDatum(bessel, grs80, lat, lon);
    EXPECT_NEAR(lat, 35.003295043, 5e-10);
    EXPECT_NEAR(lon, 138.996857799, 5e-10);

    // Appended piece by piece: gcc 12 misreads a chain of + on strings as an overflow.
    std::string pipeline = "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart ";
    pipeline += ProjEllipsoid(kEllipsoidBessel1841);
    pipeline += " +step +proj=helmert +x=-146.414 +y=507.337 +z=680.507 +step +inv +proj=cart ";
    pipeline += ProjEllipsoid(kEllipsoidGrs1980);
    pipeline += " +step +proj=unitconvert +xy_in=rad +xy_out=deg";
    const Proj proj(pipeline);
    ASSERT_TRUE(proj.Ok());
    for (double pLat : {24.3, 31.0, 35.0, 38.7, 45.5}) {
        for (double pLon : {123.0, 130.5, 139.0, 145.8}) {
            double gotLat = pLat, gotLon = pLon;
            toWorld.ShiftDatum(bessel, grs80, gotLat, gotLon);
            const PJ_COORD want = proj.Forward(pLon, pLat);
            EXPECT_NEAR(gotLat, want.xy.y, 1e-9) << pLat << " " << pLon;
            EXPECT_NEAR(gotLon, want.xy.x, 1e-9) << pLat << " " << pLon;
        }
    }
}

TEST(Geodesy, SevenParameterShiftMatchesProj) {
    // The second set has a scale and three rotations (position-vector convention).
    HelmertParams set;
    set.ClearHelmert().LoadHelmertByEpsg(4326);
    EXPECT_EQ(set.m_scale, -1.01);
    const Proj proj(
        "+proj=helmert +x=0.078 +y=-0.505 +z=-0.253 +s=-0.0101 +rx=0.0183 +ry=-0.0003 +rz=0.007"
        " +convention=position_vector");
    ASSERT_TRUE(proj.Ok());
    const double points[][3] = {{-3959785.0, 3352986.0, 3697870.0},
                                {-3500000.0, 4000000.0, 3400000.0},
                                {1000.0, -2000.0, 6356000.0}};
    for (const auto& p : points) {
        double x = p[0], y = p[1], z = p[2];
        set.ApplyHelmert(x, y, z);
        const PJ_COORD want = proj.Forward(p[0], p[1], p[2]);
        EXPECT_NEAR(x, want.xyz.x, 1e-6);
        EXPECT_NEAR(y, want.xyz.y, 1e-6);
        EXPECT_NEAR(z, want.xyz.z, 1e-6);
    }
}

TEST(Geodesy, ClearedAndInvertedShifts) {
    const Ellipsoid grs80 = Selected(kEllipsoidGrs1980);
    HelmertParams none;
    none.ClearHelmert();
    for (double lat : {-33.9, 0.0, 20.5, 35.0, 45.7, 80.0}) {
        double gotLat = lat, gotLon = 139.0;
        none.ShiftDatum(grs80, grs80, gotLat, gotLon);
        EXPECT_NEAR(gotLat, lat, 1e-9);
        EXPECT_NEAR(gotLon, 139.0, 1e-9);
    }

    HelmertParams shift, back;
    shift.ClearHelmert().LoadHelmertByEpsg(4301);
    EXPECT_EQ(&shift.InvertHelmert(back), &back);
    EXPECT_EQ(back.m_tx, -14641.4);
    double x = -3959785.123, y = 3352986.456, z = 3697870.789;
    shift.ApplyHelmert(x, y, z);
    EXPECT_NEAR(x, -3959785.123 + 146.414, 1e-8);
    back.ApplyHelmert(x, y, z);
    EXPECT_NEAR(x, -3959785.123, 1e-8);
    EXPECT_NEAR(y, 3352986.456, 1e-8);
    EXPECT_NEAR(z, 3697870.789, 1e-8);

    HelmertParams kept = shift;
    kept.LoadHelmertByEpsg(4612);  // not a known code: unchanged
    EXPECT_EQ(kept.m_tx, shift.m_tx);
    EXPECT_EQ(kept.m_tz, shift.m_tz);
}

TEST(Geodesy, IntegerPowers) {
    struct Case {
        double x;
        int n;
        double want;
    };
    const Case cases[] = {{2, -3, 0.125},    {7.5, 0, 1},     {0, 0, 1},
                          {-1.5, 3, -3.375}, {2, 10, 1024},   {-2, 4, 16},
                          {10, -2, 0.01},    {1, INT_MIN, 1}, {2, INT_MIN, 0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(IntPower(c.x, c.n), c.want) << c.x << "^" << c.n;
        EXPECT_DOUBLE_EQ(PowerOf(c.x, c.n), c.want) << c.x << "^" << c.n;
    }
}

TEST(Geodesy, ZoneOutsideOneToNineteenIsRefusedWithAMessage) {
    const Ellipsoid e = Selected(kEllipsoidGrs1980);
    for (int zone : {0, -1, 20, 38, INT_MIN, INT_MAX}) {
        ClearRecordedMessages();
        double x = 7.0, y = 8.0, lat = 9.0, lon = 10.0;
        EXPECT_FALSE(e.ZoneGeographicToPlane(x, y, zone, 35.0, 139.0)) << zone;
        EXPECT_FALSE(e.ZonePlaneToGeographic(0.0, 0.0, zone, lat, lon)) << zone;
        EXPECT_FALSE(ZoneOrigin(zone, lat, lon)) << zone;
        EXPECT_EQ(x, 7.0);
        EXPECT_EQ(y, 8.0);
        EXPECT_EQ(lat, 9.0);
        EXPECT_EQ(lon, 10.0);
        ASSERT_EQ(RecordedMessages().size(), 3u) << zone;
        EXPECT_NE(RecordedMessages()[0].text.find("1 から 19"), std::string::npos);
        EXPECT_FALSE(IsPlaneZone(zone));
        EXPECT_EQ(ValidPlaneZone(zone), 0);
    }
    ClearRecordedMessages();
    for (int zone : {1, 9, 19}) {
        EXPECT_TRUE(IsPlaneZone(zone));
        EXPECT_EQ(ValidPlaneZone(zone), zone);
    }
}

TEST(Geodesy, GlobalsStartWithNoZoneOnTheWorldDatum) {
    EXPECT_EQ(g_planeZone, 0);
    EXPECT_EQ(g_useWorldDatum, 1);
}

// The zone searches take a position split by truncation: no carry of a second a hair
// below 60 into the next minute, the sign on every part, a whole degree whole.
TEST(Geodesy, SplitDegreesTruncatesEachPart) {
    const struct {
        double v, d, m, s;
    } cases[] = {
        {36.0, 36, 0, 0},
        {35.5, 35, 30, 0},
        {-35.25, -35, -15, 0},
        {35 + 59 / 60.0 + 59.9999999 / 3600, 35, 59, 59.9999999},
        {139 + 59 / 60.0 + 59.99999999999 / 3600, 139, 59, 59.99999999999},
        {-(140 + 1 / 60.0 + 0.000001 / 3600), -140, -1, -0.000001},
    };
    for (const auto& c : cases) {
        double d = -1, m = -1, s = -1;
        SplitDegrees(c.v, d, m, s);
        EXPECT_EQ(d, c.d) << c.v;
        EXPECT_EQ(m, c.m) << c.v;
        EXPECT_NEAR(s, c.s, 2e-8) << c.v;
        EXPECT_NEAR(d + m / 60 + s / 3600, c.v, 1e-12) << c.v;
    }
}

// A longitude may come written across the 180th meridian or a full turn away (-179.5 for
// 180.5, -220 for 140): the same meridian, so the same place. Drawn in every zone, about its
// origin and a hair beside it, on both ellipsoids, against PROJ.
TEST(Geodesy, LongitudeSpelledAFullTurnAwayLandsOnTheSamePlace) {
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double hairs[] = {0.0, 1e-15, 1e-12, 1e-9, 1e-6};  // degrees
    int cases = 0;
    for (int key : {kEllipsoidGrs1980, kEllipsoidBessel1841}) {
        const Ellipsoid e = Selected(key);
        for (const ZoneOriginCase& origin : kOrigins) {
            const Proj proj(TmercAt(origin, key));
            ASSERT_TRUE(proj.Ok());
            for (int draw = 0; draw < 6; ++draw) {
                double lat = origin.latitude, lon = origin.longitude;
                if (draw > 0) {
                    // Hundreds of kilometres out, or a hair beside the origin's lines.
                    const double side = unit(random) < 0 ? -1.0 : 1.0;
                    lat += draw < 3 ? 2.0 * unit(random) : side * hairs[draw - 1];
                    lon += draw < 3 ? 3.0 * unit(random) : -side * hairs[draw - 2];
                }
                const PJ_COORD want = proj.Forward(lon * kRad, lat * kRad);
                for (double turns : {-2.0, -1.0, 1.0}) {
                    const double spelled = lon + 360.0 * turns;
                    double x = NAN, y = NAN;
                    ASSERT_TRUE(e.ZoneGeographicToPlane(x, y, origin.zone, lat, spelled));
                    EXPECT_NEAR(x, want.xy.y, 1e-3) << key << " zone " << origin.zone << " " << lat
                                                    << " " << spelled;
                    EXPECT_NEAR(y, want.xy.x, 1e-3) << key << " zone " << origin.zone << " " << lat
                                                    << " " << spelled;
                    ++cases;
                }
            }
        }
    }
    EXPECT_EQ(cases, 2 * 19 * 6 * 3);

    // Either side of the 180th meridian, east of zone 19: the two spellings of one meridian
    // agree, and the place is PROJ's within the series' reach that far out (26 degrees).
    const Ellipsoid e = Selected(kEllipsoidGrs1980);
    const Proj proj(TmercAt(kOrigins[19 - 1], kEllipsoidGrs1980));
    for (double east : {179.0, 179.999999, 180.0, 180.000001, 181.0}) {
        const PJ_COORD want = proj.Forward(east * kRad, 24.3 * kRad);
        double x1, y1, x2, y2;
        ASSERT_TRUE(e.ZoneGeographicToPlane(x1, y1, 19, 24.3, east));
        ASSERT_TRUE(e.ZoneGeographicToPlane(x2, y2, 19, 24.3, east - 360.0));
        EXPECT_NEAR(x1, x2, 1e-3) << east;
        EXPECT_NEAR(y1, y2, 1e-3) << east;
        EXPECT_NEAR(x2, want.xy.y, 100.0) << east;
        EXPECT_NEAR(y2, want.xy.x, 100.0) << east;
    }
}

// Places 10 to 89.9 degrees of longitude from the meridians of four zones, from 60 south to
// 89.9 north, with their plane coordinates by the exact projection (the meridian arc
// continued into the complex plane and integrated numerically, scripts/
// make_far_meridian_table.py). The longitude-power series drifted 2 cm at 10 degrees out,
// 4 m at 20 and 67 km at 60.
TEST(Geodesy, FarFromTheMeridianMatchesTheExactProjection) {
    std::ifstream table(TestData("geodesy/far_from_meridian.csv"));
    ASSERT_TRUE(table.is_open());
    std::string line;
    std::getline(table, line);  // header
    int rows = 0;
    while (std::getline(table, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<double> v;
        size_t start = 0;
        for (size_t comma = 0; comma != std::string::npos; start = comma + 1) {
            comma = line.find(',', start);
            double value = NAN;
            ASSERT_TRUE(ParseNumberField(line.substr(start, comma - start), &value)) << line;
            v.push_back(value);
        }
        ASSERT_EQ(v.size(), 6u) << line;
        const Ellipsoid e = Selected(static_cast<int>(v[0]));
        const int zone = static_cast<int>(v[1]);
        const double lat = v[2], lon = v[3], wantX = v[4], wantY = v[5];
        double x = NAN, y = NAN;
        ASSERT_TRUE(e.ZoneGeographicToPlane(x, y, zone, lat, lon)) << line;
        EXPECT_NEAR(x, wantX, 1e-3) << line;
        EXPECT_NEAR(y, wantY, 1e-3) << line;
        // The table's plane point back to its place, compared in metres on the ground.
        double gotLat = NAN, gotLon = NAN;
        ASSERT_TRUE(e.ZonePlaneToGeographic(wantX, wantY, zone, gotLat, gotLon)) << line;
        EXPECT_NEAR((gotLat - lat) * 111000.0, 0.0, 1e-3) << line;
        // A longitude past the 180th comes back named the other way round: the same meridian.
        EXPECT_NEAR(std::remainder(gotLon - lon, 360.0) * 111000.0 * std::cos(lat * kRad), 0.0, 1e-3) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 360);
}

// Drawn over every zone and both ellipsoids out to 60 degrees of longitude either side of
// the meridian, where the series hold to micrometres: on the meridian and the equator, a
// hair (1e-15 to 1e-3 degree) beside them, at the poles and a hair short of them, at the
// round distances from the meridian, and anywhere between. PROJ projects each place; ours
// must agree both ways, and take back its own plane point to the place.
TEST(Geodesy, PlacesUpToSixtyDegreesOutAgreeWithProjBothWays) {
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double hairs[] = {0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    const double latitudes[] = {0.0, 35.0, 89.9, 90.0, 60.0};
    const double offsets[] = {0.0, 10.0, 20.0, 30.0, 45.0, 60.0};
    auto hair = [&] { return hairs[random() % std::size(hairs)] * (unit(random) < 0 ? -1 : 1); };
    int cases = 0;
    for (int key : {kEllipsoidGrs1980, kEllipsoidBessel1841}) {
        const Ellipsoid e = Selected(key);
        for (const ZoneOriginCase& origin : kOrigins) {
            const Proj proj(TmercAt(origin, key));
            ASSERT_TRUE(proj.Ok());
            for (int draw = 0; draw < 24; ++draw) {
                const double side = unit(random) < 0 ? -1.0 : 1.0;
                double lat = draw % 3 == 0 ? 89.0 * unit(random)
                                           : side * latitudes[random() % std::size(latitudes)];
                lat = std::clamp(lat + hair(), -90.0, 90.0);
                double off = draw % 2 == 0 ? 60.0 * unit(random)
                                           : -side * offsets[random() % std::size(offsets)];
                off = std::clamp(off + hair(), -60.0, 60.0);
                const double lon = origin.longitude + off;
                const PJ_COORD want = proj.Forward(lon * kRad, lat * kRad);
                double x = NAN, y = NAN;
                ASSERT_TRUE(e.ZoneGeographicToPlane(x, y, origin.zone, lat, lon))
                    << key << " zone " << origin.zone << " " << lat << " " << lon;
                EXPECT_NEAR(x, want.xy.y, 1e-6) << key << " zone " << origin.zone << " " << lat << " " << lon;
                EXPECT_NEAR(y, want.xy.x, 1e-6) << key << " zone " << origin.zone << " " << lat << " " << lon;

                const PJ_COORD back = proj.Inverse(want.xy.x, want.xy.y);
                double gotLat = NAN, gotLon = NAN;
                ASSERT_TRUE(e.ZonePlaneToGeographic(want.xy.y, want.xy.x, origin.zone, gotLat, gotLon))
                    << key << " zone " << origin.zone << " " << lat << " " << lon;
                const double cosLat = std::cos(lat * kRad);
                // PROJ's inverse is its reverse series alone: micrometres off its forward 60
                // degrees out, where ours is held to its forward.
                EXPECT_NEAR((gotLat - back.lp.phi / kRad) * 111000.0, 0.0, 1e-5) << key << " " << lat << " " << lon;
                EXPECT_NEAR(std::remainder(gotLon - back.lp.lam / kRad, 360.0) * 111000.0 * cosLat, 0.0, 1e-5)
                    << key << " " << lat << " " << lon;
                ASSERT_TRUE(e.ZonePlaneToGeographic(x, y, origin.zone, gotLat, gotLon))
                    << key << " zone " << origin.zone << " " << lat << " " << lon << " " << x << " " << y;
                EXPECT_NEAR((gotLat - lat) * 111000.0, 0.0, 1e-6) << key << " " << lat << " " << lon;
                EXPECT_NEAR(std::remainder(gotLon - lon, 360.0) * 111000.0 * cosLat, 0.0, 1e-6)
                    << key << " " << lat << " " << lon;
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 2 * 19 * 24);
}

// A place the projection cannot give soundly is refused and the outputs stay as they were:
// beyond 90 degrees of longitude (a point at 0.000001, 0.000001 went to Y = -9.4e7 m in
// zone 9), and near the equator far out, where every transverse Mercator series runs
// towards the singular point at (1 - e) * 90 degrees. The same for plane points whose
// place would be one of those, or beyond the poles. Places just inside stay taken.
TEST(Geodesy, PlacesOutOfTheProjectionsReachAreRefused) {
    const Ellipsoid e = Selected(kEllipsoidGrs1980);
    const double lon0 = kOrigins[9 - 1].longitude;
    const struct {
        double lat, lon;
        bool taken;
    } places[] = {
        {0.000001, 0.000001, false}, {35.0, lon0 + 90.0001, false}, {-35.0, lon0 - 135.0, false},
        {35.0, lon0 + 180.0, false}, {89.9, lon0 - 179.0, false},  {0.0, lon0 + 80.0, false},
        {0.0, lon0 - 75.0, false},   {5.0, lon0 + 85.0, false},    {-10.0, lon0 + 89.9, false},
        {0.0, lon0 + 89.9999, false}, {NAN, lon0, false},           {35.0, NAN, false},
        {35.0, lon0 + 90.0, true},   {89.9, lon0 - 90.0, true},    {-45.0, lon0 + 89.9, true},
        {0.0, lon0 + 60.0, true},    {-0.0, lon0 - 66.0, true},    {90.0, lon0 + 45.0, true},
        {-90.0, lon0, true},         {30.0, lon0 - 89.0, true},
    };
    for (const auto& p : places) {
        double x = 7.0, y = 8.0;
        EXPECT_EQ(e.ZoneGeographicToPlane(x, y, 9, p.lat, p.lon), p.taken) << p.lat << " " << p.lon;
        if (!p.taken) {
            EXPECT_EQ(x, 7.0);
            EXPECT_EQ(y, 8.0);
        } else {
            EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << p.lat << " " << p.lon;
        }
    }
    // Plane points: the pole's northing is the last one, 10002 km from the equator.
    const struct {
        double x, y;
        bool taken;
    } points[] = {
        {0.0, -9.4e7, false}, {2.0e7, 0.0, false},   {-1.4e7, 0.0, false},  {0.0, 1.2e7, false},
        {NAN, 0.0, false},    {0.0, INFINITY, false}, {1e300, 1e300, false}, {-3985144.0, 1.05e7, false},
        {0.0, 0.0, true},     {6e6, 0.0, true},       {-3985144.0, 8.4e6, true}, {1e6, -1e6, true},
    };
    for (const auto& p : points) {
        double lat = 7.0, lon = 8.0;
        EXPECT_EQ(e.ZonePlaneToGeographic(p.x, p.y, 9, lat, lon), p.taken) << p.x << " " << p.y;
        if (!p.taken) {
            EXPECT_EQ(lat, 7.0);
            EXPECT_EQ(lon, 8.0);
        }
    }
}

// A plane point far out (past a pole, thousands of kilometres east, huge or not finite):
// either no angles at all, or angles that PROJ's exact inverse confirms. Near the zone's
// working area the angles always come. Drawn on and a hair beside the poles' distances.
TEST(Geodesy, PlanePointsWhereTheSeriesFailHaveNoAngles) {
    ClearRecordedMessages();
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double hairs[] = {0.0, 1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e5};
    const int32_t n = testsupport::RandomCaseCount(300);
    int32_t refused = 0, shown = 0;
    for (int key : {kEllipsoidGrs1980, kEllipsoidBessel1841}) {
        const Ellipsoid e = Selected(key);
        for (int32_t k = 0; k < n; ++k) {
            const ZoneOriginCase& origin = kOrigins[static_cast<size_t>(random() % 19)];
            const Proj proj(TmercAt(origin, key));
            ASSERT_TRUE(proj.Ok());
            const double northPole = proj.Forward(origin.longitude * kRad, 90 * kRad).xy.y;
            const double southPole = proj.Forward(origin.longitude * kRad, -90 * kRad).xy.y;
            const double hair = hairs[random() % 7] * (unit(random) < 0 ? -1 : 1);
            double x = 0, y = 0;
            bool near = false;
            switch (k % 6) {
                case 0: x = northPole + hair, y = hairs[random() % 7] * unit(random); break;
                case 1: x = southPole + hair, y = hairs[random() % 7] * unit(random); break;
                case 2: x = 1.3e7 * unit(random), y = 4e6 * unit(random); break;
                case 3: x = 1e7 * unit(random), y = 1.2e6 * unit(random); break;
                case 4: x = k % 12 == 4 ? 1e300 * unit(random) : NAN, y = 1e5 * unit(random); break;
                default: x = 1.5e6 * unit(random), y = 3e5 * unit(random), near = true; break;
            }
            double lat = 1234, lon = 5678;
            if (!e.ZonePlaneToGeographic(x, y, origin.zone, lat, lon)) {
                EXPECT_FALSE(near) << key << " zone " << origin.zone << " " << x << " " << y;
                EXPECT_EQ(lat, 1234);
                EXPECT_EQ(lon, 5678);
                ++refused;
                continue;
            }
            ++shown;
            const PJ_COORD want = proj.Inverse(y, x);
            const double wantLat = want.lp.phi / kRad, wantLon = want.lp.lam / kRad;
            const auto where = [&] {
                return std::to_string(key) + " zone " + std::to_string(origin.zone) + " x " +
                       std::to_string(x) + " y " + std::to_string(y) + " got " + std::to_string(lat) +
                       " " + std::to_string(lon);
            };
            if (!(std::fabs(lat) <= 90.0)) {
                ADD_FAILURE() << "no latitude: " << where();
                continue;
            }
            // 0.0005 seconds of latitude, 15 mm, on the ground: at a pole every longitude is
            // the same place.
            EXPECT_NEAR((lat - wantLat) * 111000.0, 0.0, 0.015) << where();
            EXPECT_NEAR(std::remainder(lon - wantLon, 360.0) * 111000.0 * std::cos(wantLat * kRad), 0.0,
                        0.015)
                << where();
        }
    }
    EXPECT_GT(refused, n / 4);
    EXPECT_GT(shown, n / 4);
    EXPECT_TRUE(RecordedMessages().empty());
}
