#include "model/geodesy.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "platform/message_box.h"
#include "platform/text_io.h"

int32_t g_planeZone = 0;
int32_t g_useWorldDatum = 1;

const double g_zoneOrigins[2 * kPlaneZoneCount] = {
    // origin longitudes, zones 1 to 19
    129.5, 131.0, 132.166666666667, 133.5, 134.333333333333, 136.0, 137.166666666667, 138.5,
    139.833333333333, 140.833333333333, 140.25, 142.25, 144.25, 142.0, 127.5, 124.0, 131.0, 136.0,
    154.0,
    // origin latitudes, zones 1 to 19
    33.0, 33.0, 36.0, 33.0, 36.0, 36.0, 36.0, 36.0, 36.0, 40.0, 44.0, 44.0, 44.0, 26.0, 26.0, 26.0,
    26.0, 20.0, 26.0};

namespace {
constexpr double kGrs80A = 6378137.0;
constexpr double kGrs80InvF = 298.257222101;
}  // namespace

// Keys are EPSG ellipsoid codes - 7000. Rows known by their semi-minor axis store it negated;
// keys 7, 9, 34 and 42 are in feet as the register gives them.
const EllipsoidTableRow g_ellipsoidTable[] = {
    {kGrs80A, kGrs80InvF, 0, "Defoult"},
    {6377563.396, 299.3249646, 1, "Airy 1830"},
    {6377340.189, 299.3249646, 2, "Airy Modified 1849"},
    {6378160.0, 298.25, 3, "Australian National Spheroid"},
    {6377397.155, 299.152813, 4, "Bessel 1841"},
    {6377492.018, 299.1528128, 5, "Bessel Modified"},
    {6377483.865, 299.1528128, 6, "Bessel Namibia"},
    {20926348.0, -20855233.0, 7, "Clarke 1858"},
    {6378206.4, -6356583.8, 8, "Clarke 1866"},
    {20926631.531, -20855688.674, 9, "Clarke 1866 Michigan"},
    {6378300.789, -6356566.435, 10, "Clarke 1880 (Benoit)"},
    {6378249.2, -6356515.0, 11, "Clarke 1880 (IGN)"},
    {6378249.145, 293.465, 12, "Clarke 1880 (RGS)"},
    {6378249.145, 293.4663077, 13, "Clarke 1880 (Arc)"},
    {6378249.2, 293.46598, 14, "Clarke 1880 (SGA 1922)"},
    {6377276.345, 300.8017, 15, "Everest 1830 (1937 Adjustment)"},
    {6377298.556, 300.8017, 16, "Everest 1830 (1967 Definition)"},
    {kGrs80A, kGrs80InvF, 17, ""},
    {6377304.063, 300.8017, 18, "Everest 1830 Modified"},
    {kGrs80A, kGrs80InvF, 19, "GRS 1980"},
    {6378200.0, 298.3, 20, "Helmert 1906"},
    {6378160.0, 298.247, 21, "Indonesian National Spheroid"},
    {6378388.0, 297.0, 22, "International 1924"},
    {kGrs80A, kGrs80InvF, 23, ""},
    {6378245.0, 298.3, 24, "Krassowsky 1940"},
    {6378145.0, 298.25, 25, "NWL 9D"},
    {kGrs80A, kGrs80InvF, 26, ""},
    {6376523.0, 308.64, 27, "Plessis 1817"},
    {6378298.3, 294.73, 28, "Struve 1860"},
    {6378300.0, 296.0, 29, "War Office"},
    {6378137.0, 298.257223563, 30, "WGS 84"},
    {6378137.0, 298.257223563, 31, "GEM 10C"},
    {6378136.2, 298.257223563, 32, "OSU86F"},
    {6378136.3, 298.257223563, 33, "OSU91A"},
    {20926202.0, -20854895.0, 34, "Clarke 1880"},
    {6371000.0, -6371000.0, 35, "Sphere"},
    {6378160.0, 298.247167427, 36, "GRS 1967"},
    {kGrs80A, kGrs80InvF, 37, ""},
    {kGrs80A, kGrs80InvF, 38, ""},
    {kGrs80A, kGrs80InvF, 39, ""},
    {kGrs80A, kGrs80InvF, 40, ""},
    {6378135.0, 298.257, 41, "Average Terrestrial System 1977"},
    {20922931.8, -20853374.58, 42, "Everest (1830 Definition)"},
    {6378135.0, 298.26, 43, "WGS 72"},
    {6377301.243, 300.8017255, 44, "Everest 1830 (1962 Definition)"},
    {6377299.151, 300.8017255, 45, "Everest 1830 (1975 Definition)"},
    {6377397.155, 299.1528128, 46, "Bessel Namibia (GLM)"},
    {6370997.0, -6370997.0, 47, "GRS 1980 Authalic Sphere from Clarke 1866"},
    {6371007.0, -6371007.0, 48, "GRS 1980 Authalic Sphere from GRS 1980"},
    {6378140.0, 298.257, 49, "Xian 1980"},
    {0.0, 0.0, -1, nullptr},
};

void SplitDegrees(double v, double& d, double& m, double& s) {
    d = std::trunc(v);
    m = std::trunc((v - d) * 60.0);
    s = ((v - d) * 60.0 - m) * 60.0;
}

double IntPower(double x, int32_t n) {
    // |n| as unsigned so that the most negative n does not overflow
    uint32_t bits = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double result = 1.0;
    double square = x;
    while (bits != 0) {
        if (bits & 1u) result *= square;
        square *= square;
        bits >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

double PowerOf(double x, int32_t n) { return IntPower(x, n); }

namespace {
constexpr double kRho = 0.017453292519943295;  // radians per degree
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kM0 = 0.9999;  // scale on the central meridian
constexpr double kInverseM0 = 1.000100010001;

// A sphere (semi-minor axis equal to the semi-major one) has an infinite inverse flattening,
// for which the ellipsoidal formulas give 0/0; its eccentricities are simply 0.
bool IsSphere(double inverseFlattening) { return std::isinf(inverseFlattening); }
}  // namespace

Ellipsoid::Ellipsoid() { SetBessel(); }

void Ellipsoid::SetBessel() {
    m_a = 6377397.155;
    m_inverseFlattening = 299.152813;
    const double f = 1.0 / m_inverseFlattening;
    m_e2 = 2.0 * f - f * f;
    m_ep2 = (2.0 * m_inverseFlattening - 1.0) / IntPower(m_inverseFlattening - 1.0, 2);
    ComputeArcCoefficients();
}

void Ellipsoid::SelectEllipsoid(int32_t key) {
    m_a = 6377397.155;
    m_inverseFlattening = 299.152813;
    for (const EllipsoidTableRow* row = g_ellipsoidTable; row->key != -1; ++row) {
        if (row->key != key) continue;
        m_a = row->semiMajorAxis;
        const double second = row->inverseFlatteningOrMinorAxis;
        if (second < 0.0) {
            const double b = -second;
            m_inverseFlattening =
                b == m_a ? std::numeric_limits<double>::infinity() : m_a / (m_a - b);
        } else {
            m_inverseFlattening = second;
        }
        break;
    }
    const double invF = m_inverseFlattening;
    if (IsSphere(invF)) {
        m_e2 = 0.0;
        m_ep2 = 0.0;
    } else {
        m_e2 = 2.0 / invF - 1.0 / IntPower(invF, 2);
        m_ep2 = (2.0 * invF - 1.0) / IntPower(invF - 1.0, 2);
    }
    ComputeArcCoefficients();
}

void Ellipsoid::ComputeArcCoefficients() {
    m_originArcLatitude = std::numeric_limits<double>::quiet_NaN();
    const double invF = m_inverseFlattening;
    const double e2 = IsSphere(invF) ? 0.0 : IntPower(std::sqrt(2.0 * invF - 1.0) / invF, 2);
    const double e4 = IntPower(e2, 2), e6 = IntPower(e2, 3), e8 = IntPower(e2, 4);
    const double e10 = IntPower(e2, 5), e12 = IntPower(e2, 6), e14 = IntPower(e2, 7);
    const double e16 = IntPower(e2, 8);
    m_arcA = 1.0 + 3.0 / 4.0 * e2 + 45.0 / 64.0 * e4 + 175.0 / 256.0 * e6 + 11025.0 / 16384.0 * e8 +
             43659.0 / 65536.0 * e10 + 693693.0 / 1048576.0 * e12 + 19324305.0 / 29360128.0 * e14 +
             4927697775.0 / 7516192768.0 * e16;
    m_arcB = 3.0 / 4.0 * e2 + 15.0 / 16.0 * e4 + 525.0 / 512.0 * e6 + 2205.0 / 2048.0 * e8 +
             72765.0 / 65536.0 * e10 + 297297.0 / 262144.0 * e12 + 135270135.0 / 117440512.0 * e14 +
             547521975.0 / 469762048.0 * e16;
    m_arcC = 15.0 / 64.0 * e4 + 105.0 / 256.0 * e6 + 2205.0 / 4096.0 * e8 +
             10395.0 / 16384.0 * e10 + 1486485.0 / 2097152.0 * e12 + 45090045.0 / 58720256.0 * e14 +
             766530765.0 / 939524096.0 * e16;
    m_arcD = 35.0 / 512.0 * e6 + 315.0 / 2048.0 * e8 + 31185.0 / 131072.0 * e10 +
             165165.0 / 524288.0 * e12 + 45090045.0 / 117440512.0 * e14 +
             209053845.0 / 469762048.0 * e16;
    m_arcE = 315.0 / 16384.0 * e8 + 3465.0 / 65536.0 * e10 + 99099.0 / 1048576.0 * e12 +
             4099095.0 / 29360128.0 * e14 + 348423075.0 / 1879048192.0 * e16;
    m_arcF = 693.0 / 131072.0 * e10 + 9009.0 / 524288.0 * e12 + 4099095.0 / 117440512.0 * e14 +
             26801775.0 / 469762048.0 * e16;
    m_arcG =
        3003.0 / 2097152.0 * e12 + 315315.0 / 58720256.0 * e14 + 11486475.0 / 939524096.0 * e16;
    m_arcH = 45045.0 / 117440512.0 * e14 + 765765.0 / 469762048.0 * e16;
    m_arcI = 765765.0 / 7516192768.0 * e16;
}

double Ellipsoid::MeridianArc(double phi) const {
    return m_a * (1.0 - m_e2) *
           (m_arcA * phi - m_arcB / 2.0 * std::sin(2.0 * phi) + m_arcC / 4.0 * std::sin(4.0 * phi) -
            m_arcD / 6.0 * std::sin(6.0 * phi) + m_arcE / 8.0 * std::sin(8.0 * phi) -
            m_arcF / 10.0 * std::sin(10.0 * phi) + m_arcG / 12.0 * std::sin(12.0 * phi) -
            m_arcH / 14.0 * std::sin(14.0 * phi) + m_arcI / 16.0 * std::sin(16.0 * phi));
}

double Ellipsoid::OriginArc(double phi0) const {
    if (!(phi0 == m_originArcLatitude)) {
        m_originArc = MeridianArc(phi0);
        m_originArcLatitude = phi0;
    }
    return m_originArc;
}

double Ellipsoid::FootpointLatitude(double x, double originLatitude) const {
    const double target = MeridianArc(kRho * originLatitude) + x * kInverseM0;
    const double tolerance = kRho * 5.555555555555556e-09;  // 0.00002 arc-second
    double phi = kRho * originLatitude;
    for (int i = 0; i < 30; ++i) {
        const double s = std::sin(phi);
        const double w = 1.0 - m_e2 * s * s;
        const double next =
            phi - (MeridianArc(phi) - target) * w * std::sqrt(w) / (m_a * (1.0 - m_e2));
        const double step = std::fabs(next - phi);
        phi = next;  // the latest iterate is the best one
        if (i > 0 && step < tolerance) break;
    }
    return phi / kRho;
}

namespace {
// The transverse Mercator through the conformal sphere and Krüger's series in the third
// flattening n to n^6: nanometres within a few thousand kilometres of the meridian and
// millimetres out to the edge of the reach below. The longitude-power series the
// coordinate system was first published with drift by centimetres ten degrees out and by
// kilometres at thirty.
struct KruegerSeries {
    double m_e;       // first eccentricity
    double m_e2;
    double m_radius;  // rectifying radius times the scale on the meridian
    double m_alpha[6], m_beta[6];
};

KruegerSeries SeriesOf(double a, double inverseFlattening) {
    const double f = IsSphere(inverseFlattening) ? 0.0 : 1.0 / inverseFlattening;
    const double n = f / (2.0 - f);
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    KruegerSeries s;
    s.m_e2 = f * (2.0 - f);
    s.m_e = std::sqrt(s.m_e2);
    s.m_radius = kM0 * a / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0 + n6 / 256.0);
    s.m_alpha[0] = n / 2.0 - 2.0 / 3.0 * n2 + 5.0 / 16.0 * n3 + 41.0 / 180.0 * n4 -
                   127.0 / 288.0 * n5 + 7891.0 / 37800.0 * n6;
    s.m_alpha[1] = 13.0 / 48.0 * n2 - 3.0 / 5.0 * n3 + 557.0 / 1440.0 * n4 +
                   281.0 / 630.0 * n5 - 1983433.0 / 1935360.0 * n6;
    s.m_alpha[2] = 61.0 / 240.0 * n3 - 103.0 / 140.0 * n4 + 15061.0 / 26880.0 * n5 +
                   167603.0 / 181440.0 * n6;
    s.m_alpha[3] = 49561.0 / 161280.0 * n4 - 179.0 / 168.0 * n5 + 6601661.0 / 7257600.0 * n6;
    s.m_alpha[4] = 34729.0 / 80640.0 * n5 - 3418889.0 / 1995840.0 * n6;
    s.m_alpha[5] = 212378941.0 / 319334400.0 * n6;
    s.m_beta[0] = n / 2.0 - 2.0 / 3.0 * n2 + 37.0 / 96.0 * n3 - 1.0 / 360.0 * n4 -
                  81.0 / 512.0 * n5 + 96199.0 / 604800.0 * n6;
    s.m_beta[1] = 1.0 / 48.0 * n2 + 1.0 / 15.0 * n3 - 437.0 / 1440.0 * n4 + 46.0 / 105.0 * n5 -
                  1118711.0 / 3870720.0 * n6;
    s.m_beta[2] = 17.0 / 480.0 * n3 - 37.0 / 840.0 * n4 - 209.0 / 4480.0 * n5 +
                  5569.0 / 90720.0 * n6;
    s.m_beta[3] = 4397.0 / 161280.0 * n4 - 11.0 / 504.0 * n5 - 830251.0 / 7257600.0 * n6;
    s.m_beta[4] = 4583.0 / 161280.0 * n5 - 108847.0 / 3991680.0 * n6;
    s.m_beta[5] = 20648693.0 / 638668800.0 * n6;
    return s;
}

// How far from the meridian (on the conformal sphere's transverse Mercator) the series keep
// within a millimetre of the exact projection: about 10000 km of easting, 68 degrees of
// longitude on the equator, all of a hemisphere beyond 25 degrees of latitude. Further out
// the error grows with every step towards the singular point on the equator, (1 - e) * 90
// degrees out: 5 mm at 70 degrees, 9 m at 78, hundreds of metres beyond.
constexpr double kReachEta = 1.6;

// Tangent of the conformal latitude from the tangent of the geodetic one.
double ConformalTangent(double tau, double e) {
    if (e == 0.0) return tau;
    const double tau1 = std::hypot(1.0, tau);
    const double sigma = std::sinh(e * std::atanh(e * tau / tau1));
    return std::hypot(1.0, sigma) * tau - sigma * tau1;
}

// Its inverse by Newton's method; converges in two or three steps.
double GeodeticTangent(double taup, double e, double e2) {
    if (e == 0.0) return taup;
    double tau = taup / (1.0 - e2);
    for (int i = 0; i < 8; ++i) {
        const double got = ConformalTangent(tau, e);
        const double step = (taup - got) * (1.0 + (1.0 - e2) * tau * tau) /
                            ((1.0 - e2) * std::hypot(1.0, tau) * std::hypot(1.0, got));
        tau += step;
        if (!(std::fabs(step) >= 1e-14 * std::max(1.0, std::fabs(tau)))) break;
    }
    return tau;
}

// sin(2z) and cos(2z) from one real sine, cosine and hyperbolic sine.
void SinCosTwice(std::complex<double> z, std::complex<double>& sin2, std::complex<double>& cos2) {
    const double x = 2.0 * z.real(), y = 2.0 * z.imag();
    const double sx = std::sin(x), cx = std::cos(x), sh = std::sinh(y), ch = std::sqrt(1.0 + sh * sh);
    sin2 = {sx * ch, cx * sh};
    cos2 = {cx * ch, -sx * sh};
}

// Clenshaw's recurrence over coefficient(j), j = 5 down to 0, with twice cos(2z): the
// series in sin(2 (j + 1) z) or cos(2 (j + 1) z) from one complex sine and cosine instead
// of six.
template <class Coefficient>
void Clenshaw(std::complex<double> cos2, Coefficient coefficient, std::complex<double>& b1,
              std::complex<double>& b2) {
    const std::complex<double> twice = 2.0 * cos2;
    b1 = b2 = 0.0;
    for (int j = 5; j >= 0; --j) {
        const std::complex<double> b0 = twice * b1 - b2 + coefficient(j);
        b2 = b1;
        b1 = b0;
    }
}

// Sum of c[j] sin(2 (j + 1) z).
std::complex<double> KruegerSum(const double (&c)[6], std::complex<double> z) {
    std::complex<double> sin2, cos2, b1, b2;
    SinCosTwice(z, sin2, cos2);
    Clenshaw(cos2, [&c](int j) { return c[j]; }, b1, b2);
    return sin2 * b1;
}

// Its derivative in z: sum of 2 (j + 1) c[j] cos(2 (j + 1) z).
std::complex<double> KruegerSlope(const double (&c)[6], std::complex<double> z) {
    std::complex<double> sin2, cos2, b1, b2;
    SinCosTwice(z, sin2, cos2);
    Clenshaw(cos2, [&c](int j) { return 2.0 * (j + 1) * c[j]; }, b1, b2);
    return cos2 * b1 - b2;
}

// The point on the conformal sphere's transverse Mercator (xi', eta') of a latitude and a
// longitude from the meridian, both in radians.
std::complex<double> SphereTm(double phi, double lambda, const KruegerSeries& s) {
    const double taup = ConformalTangent(std::tan(phi), s.m_e);
    const double cl = std::cos(lambda);
    return {std::atan2(taup, cl), std::asinh(std::sin(lambda) / std::hypot(taup, cl))};
}

// The northing of the origin latitude on the meridian, in units of the radius.
double OriginXi(double phi0, const KruegerSeries& s) {
    const std::complex<double> z = SphereTm(phi0, 0.0, s);
    return (z + KruegerSum(s.m_alpha, z)).real();
}

// The series and the origin's northing of the last ellipsoid and origin asked for: an
// import converts every point of a file about one origin.
struct ZoneSeries {
    KruegerSeries s;
    double xi0;
};
const ZoneSeries& SeriesAbout(double a, double inverseFlattening, double originLatitude) {
    thread_local ZoneSeries last{};
    thread_local double lastA = NAN, lastF = NAN, lastOrigin = NAN;
    if (!(a == lastA && inverseFlattening == lastF && originLatitude == lastOrigin)) {
        last.s = SeriesOf(a, inverseFlattening);
        last.xi0 = OriginXi(kRho * originLatitude, last.s);
        lastA = a, lastF = inverseFlattening, lastOrigin = originLatitude;
    }
    return last;
}
}  // namespace

bool Ellipsoid::GeographicToPlane(double& x, double& y, double originLatitude,
                                  double originLongitude, double latitude, double longitude) const {
    // A longitude across the 180th meridian (-179.5 for 180.5) names the same meridian: taken
    // the long way round it would land on the far side of the globe.
    double turn = longitude - originLongitude;
    if (std::fabs(turn) > 180.0) turn -= 360.0 * std::round(turn / 360.0);
    if (!(std::fabs(latitude) <= 90.0) || !(std::fabs(turn) <= 90.0)) return false;
    const ZoneSeries& zone = SeriesAbout(m_a, m_inverseFlattening, originLatitude);
    const KruegerSeries& s = zone.s;
    const double phi = std::fabs(latitude) == 90.0 ? std::copysign(M_PI / 2, latitude)
                                                   : kRho * latitude;
    const std::complex<double> zp = SphereTm(phi, kRho * turn, s);
    if (!(std::fabs(zp.imag()) <= kReachEta)) return false;
    const std::complex<double> z = zp + KruegerSum(s.m_alpha, zp);
    x = s.m_radius * (z.real() - zone.xi0);
    y = s.m_radius * z.imag();
    return true;
}

bool Ellipsoid::PlaneToGeographic(double x, double y, double originLatitude, double originLongitude,
                                  double& latitude, double& longitude) const {
    const ZoneSeries& zone = SeriesAbout(m_a, m_inverseFlattening, originLatitude);
    const KruegerSeries& s = zone.s;
    // The reach of the forward map: a strip about the meridian, between the poles' northings;
    // a pole's own northing, rounded a hair beyond, is the pole.
    auto withinPoles = [](std::complex<double>& z) {
        if (!(std::fabs(z.real()) <= M_PI / 2 * (1 + 1e-12))) return false;
        z.real(std::clamp(z.real(), -M_PI / 2, M_PI / 2));
        return true;
    };
    std::complex<double> z(x / s.m_radius + zone.xi0, y / s.m_radius);
    // A first bound only, against overflow; the reach is judged on the sphere below.
    if (!(std::fabs(z.imag()) <= kReachEta + 0.1) || !withinPoles(z)) return false;
    // The reverse series, then Newton's method on the forward one so that the two agree to
    // rounding however far out.
    std::complex<double> zp = z - KruegerSum(s.m_beta, z);
    for (int i = 0; i < 6; ++i) {
        const std::complex<double> slope = 1.0 + KruegerSlope(s.m_alpha, zp);
        const std::complex<double> step = (zp + KruegerSum(s.m_alpha, zp) - z) / slope;
        zp -= step;
        if (!(std::abs(step) >= 1e-16)) break;
    }
    if (!(std::fabs(zp.imag()) <= kReachEta) || !withinPoles(zp)) return false;
    const double sinhEta = std::sinh(zp.imag()), cosXi = std::cos(zp.real());
    const double taup = std::sin(zp.real()) / std::hypot(sinhEta, cosXi);
    latitude = std::atan(GeodeticTangent(taup, s.m_e, s.m_e2)) * kDegPerRad;
    longitude = originLongitude + std::atan2(sinhEta, cosXi) * kDegPerRad;
    // Far east of a zone the meridian lies past the 180th: named as the world names it.
    if (longitude > 180.0) longitude -= 360.0;
    else if (longitude < -180.0) longitude += 360.0;
    return true;
}

void Ellipsoid::GeographicToGeocentric(double& x, double& y, double& z, double latitude,
                                       double longitude) const {
    const double f = 1.0 / m_inverseFlattening;
    const double e2 = f * (2.0 - f);
    const double phi = kRho * latitude;
    const double lambda = kRho * longitude;
    const double n = m_a / std::sqrt(1.0 - e2 * IntPower(std::sin(phi), 2));
    x = n * std::cos(phi) * std::cos(lambda);
    y = n * std::cos(phi) * std::sin(lambda);
    z = n * (1.0 - e2) * std::sin(phi);
}

void Ellipsoid::GeocentricToGeographic(double x, double y, double z, double& latitude,
                                       double& longitude) const {
    // Bowring's closed form
    const double f = 1.0 / m_inverseFlattening;
    const double e2 = (2.0 - f) * f;
    const double p = std::sqrt(x * x + y * y);
    const double r = std::sqrt(p * p + z * z);
    longitude = x * x + y * y > 0.0 ? std::atan2(y, x) * kDegPerRad : 0.0;
    // On the axis the closed form divides by p = 0 and lands on the other pole.
    if (!(p > 0.0)) {
        latitude = z > 0.0 ? 90.0 : z < 0.0 ? -90.0 : 0.0;
        return;
    }
    const double u = std::atan((z / p) * ((1.0 - f) + e2 * m_a / r));
    latitude = std::atan((z * (1.0 - f) + e2 * m_a * IntPower(std::sin(u), 3)) /
                         ((1.0 - f) * (p - e2 * m_a * IntPower(std::cos(u), 3)))) *
               kDegPerRad;
}

bool IsOnGlobe(double latitude, double longitude) {
    return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
}

bool Ellipsoid::ZoneGeographicToPlane(double& x, double& y, int32_t zone, double latitude,
                                      double longitude) const {
    double originLatitude, originLongitude;
    if (!ZoneOrigin(zone, originLatitude, originLongitude)) return false;
    return GeographicToPlane(x, y, originLatitude, originLongitude, latitude, longitude);
}

bool Ellipsoid::ZonePlaneToGeographic(double x, double y, int32_t zone, double& latitude,
                                      double& longitude) const {
    double originLatitude, originLongitude;
    if (!ZoneOrigin(zone, originLatitude, originLongitude)) return false;
    return PlaneToGeographic(x, y, originLatitude, originLongitude, latitude, longitude);
}

HelmertParams& HelmertParams::ClearHelmert() {
    m_tx = m_ty = m_tz = m_scale = m_rx = m_ry = m_rz = 0.0;
    return *this;
}

HelmertParams& HelmertParams::InvertHelmert(HelmertParams& out) const {
    out.m_tx = -m_tx;
    out.m_ty = -m_ty;
    out.m_tz = -m_tz;
    out.m_scale = -m_scale;
    out.m_rx = -m_rx;
    out.m_ry = -m_ry;
    out.m_rz = -m_rz;
    return out;
}

void HelmertParams::LoadHelmertByEpsg(int32_t code) {
    if (code == 4301) {
        m_tx = 14641.4;
        m_ty = -50733.7;
        m_tz = -68050.7;
        m_scale = m_rx = m_ry = m_rz = 0.0;
    } else if (code == 4326) {
        m_tx = 7.8;
        m_ty = -50.5;
        m_tz = -25.3;
        m_scale = -1.01;
        m_rx = 18.3;
        m_ry = -0.3;
        m_rz = 7.0;
    }
}

void HelmertParams::ApplyHelmert(double& x, double& y, double& z) const {
    if (std::fabs(m_scale) + std::fabs(m_rx) + std::fabs(m_ry) + std::fabs(m_rz) < 1e-14) {
        x += m_tx * 0.01;
        y += m_ty * 0.01;
        z += m_tz * 0.01;
        return;
    }
    const double k = 1.0 + m_scale * 1e-8;
    const double mu = 4.84813681109536e-9;  // radians per 0.001 arc-second
    const double x0 = x, y0 = y, z0 = z;
    x = k * x0 + (m_ry * z0 - m_rz * y0) * mu + m_tx * 0.01;
    y = k * y0 + (m_rz * x0 - m_rx * z0) * mu + m_ty * 0.01;
    z = k * z0 + (m_rx * y0 - m_ry * x0) * mu + m_tz * 0.01;
}

void HelmertParams::ShiftDatum(const Ellipsoid& source, const Ellipsoid& target, double& latitude,
                               double& longitude) const {
    double x, y, z;
    source.GeographicToGeocentric(x, y, z, latitude, longitude);
    ApplyHelmert(x, y, z);
    target.GeocentricToGeographic(x, y, z, latitude, longitude);
}

bool IsPlaneZone(int32_t zone) { return zone >= 1 && zone <= kPlaneZoneCount; }

int32_t ValidPlaneZone(int32_t zone) { return IsPlaneZone(zone) ? zone : 0; }

bool ZoneOrigin(int32_t zone, double& originLatitude, double& originLongitude) {
    if (!IsPlaneZone(zone)) {
        ShowMessage(FormatString("平面直角座標系の系番号が正しくありません（%d）。\n"
                                 "1 から 19 の系を指定してください。",
                                 zone),
                    "系指定", msg::kOk | msg::kIconWarning);
        return false;
    }
    originLongitude = g_zoneOrigins[zone - 1];
    originLatitude = g_zoneOrigins[zone + kPlaneZoneCount - 1];
    return true;
}
