// First half of the route computation: checks, curve types, curve elements and main
// points of every IP.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/geometry.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "route/curve_report.h"
#include "route/route_calc.h"
#include "route/route_calc_internal.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kShortestLeg = 0.001;
constexpr double kSmallestA = 0.001;
constexpr double kSideTolerance = 1e-5;
constexpr double kAngleTolerance = 1e-6;
// Beyond this tangent angle the unit clothoid comes from the continued fraction: every
// clothoid from the straight to a circle (at most half a turn) stays on the series.
constexpr double kFractionFromTau = 4.0;
constexpr const char* kLegTooShort = "%s%d～%s%d間の路線区間長が短すぎます。";

double ToDms(double radians) { return ConvertDegreesDms(radians * 180.0 / kPi, 1); }

// "%s%d～%s%d" texts name two IPs, the earlier first.
std::string TwoIpMessage(const char* format, const IpPoint& a, const IpPoint& b) {
    const std::string nameA = IpNameUtf8(a);
    const std::string nameB = IpNameUtf8(b);
    std::string text(nameA.size() + nameB.size() + std::strlen(format) + 32, '\0');
    const int n = std::snprintf(text.data(), text.size(), format, nameA.c_str(), a.number,
                                nameB.c_str(), b.number);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

void Info(const std::string& text) { ShowMessage(text, "", msg::kOk | msg::kIconInformation); }

// Clothoid of parameter a ending on a circle of radius r.
bool ClothoidAt(double a, double r, ClothoidElements* out) {
    const double tau = a * a / (2.0 * r * r);
    double ux = 0.0, uy = 0.0;
    CalcUnitClothoid(tau, kSeriesTolerance, &ux, &uy);
    double normal = 0.0;
    if (CalcClothoidElements(tau, a * ux, a * uy, r, out, &normal) != 0) return false;
    out->length = a * a / r;
    return true;
}

// The centres of the circles R (into KE1) and R2 (into KE2) of the egg clothoid whose
// wider end lies at `anchor` with the route's tangent `tangent` there, turning to the side
// sgn (+1 right). With R > R2 the route runs away from the clothoid's origin, else toward
// it; c1 and c2 are the clothoid's elements at R and at R2.
void DeriveEggCentres(IpPoint& ip, const IpPoint& anchor, double tangent, double sgn, bool away,
                      const ClothoidElements& c1, const ClothoidElements& c2) {
    // The origin tangent, then the clothoid's own axes: forward from the origin along the
    // arc, and toward the centres.
    const double phi = away ? tangent - sgn * c1.tauRad : tangent + sgn * c2.tauRad;
    const double fx = (away ? 1.0 : -1.0) * std::cos(phi), fy = (away ? 1.0 : -1.0) * std::sin(phi);
    const double nx = std::cos(phi + sgn * kPi / 2.0), ny = std::sin(phi + sgn * kPi / 2.0);
    const ClothoidElements& at = away ? c1 : c2;
    const double ox = anchor.x - at.x * fx - at.y * nx, oy = anchor.y - at.x * fy - at.y * ny;
    const double d1 = ip.radius + c1.shift, d2 = ip.radius2 + c2.shift;
    ip.ke1X = ox + c1.xm * fx + d1 * nx;
    ip.ke1Y = oy + c1.xm * fy + d1 * ny;
    ip.ke2X = ox + c2.xm * fx + d2 * nx;
    ip.ke2Y = oy + c2.xm * fy + d2 * ny;
}

// The external secant r (1 / cos(angle / 2) - 1) of an arc through `angle`, taken as
// 2 r sin^2(angle / 4) / cos(angle / 2): on a slight bend 1 / cos rounds to next to 1 and
// the difference keeps few digits of the secant, or none.
double ExternalSecant(double r, double angle) {
    const double quarterSin = std::sin(angle / 4.0);
    return 2.0 * r * quarterSin * quarterSin / std::cos(angle / 2.0);
}

// Wrapped angular distance in [0, pi].
double AngleGap(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 2.0 * kPi);
    return d > kPi ? 2.0 * kPi - d : d;
}

void SetMainPointsTo(IpPoint& ip, double distance) {
    ip.ka1Distance = ip.ke1Distance = ip.spDistance = ip.ke2Distance = ip.ka2Distance = distance;
}

void SetMainCoordinatesTo(IpPoint& ip) {
    ip.ka1X = ip.ke1X = ip.ke2X = ip.ka2X = ip.x;
    ip.ka1Y = ip.ke1Y = ip.ke2Y = ip.ka2Y = ip.y;
}
}  // namespace

std::string IpNameUtf8(const IpPoint& ip) {
    return Cp932ToUtf8(std::string_view(ip.name, strnlen(ip.name, sizeof ip.name)));
}

void SetEggDirection(IpPoint& ip, double radians) {
    double phi = std::fmod(radians, 2.0 * kPi);
    if (phi < 0.0) phi += 2.0 * kPi;
    // A hair short of a whole turn rounds up to it: that is north, 0.
    if (phi >= 2.0 * kPi) phi = 0.0;
    ip.arcAngleRad = phi;
    ip.arcAngle = ToDms(phi);
}

double RouteAzimuth(double x1, double y1, double x2, double y2) {
    return std::atan2(y2 - y1, x2 - x1);
}

int CalcUnitClothoid(double tau, double tol, double* x, double* y) {
    const double s = std::sqrt(2.0 * tau);
    // The series' terms grow to about e^tau before they fall, and their sum keeps that much
    // less of its digits: past a few radians (an egg between two close radii on a long
    // clothoid turns through tens of them) the end came out centimetres to metres off.
    // There the integral is taken through the complementary error function of
    // w = (s / 2)(1 - i), whose continued fraction converges the faster the larger tau:
    // x + i y = sqrt(pi / 2) e^(i pi / 4) (1 - erfc(w)), erfc(w) = e^(i tau) / (sqrt(pi) f).
    if (tau > kFractionFromTau) {
        const std::complex<double> w(s / 2.0, -s / 2.0);
        // f = w + (1/2) / (w + 1 / (w + (3/2) / (w + ...))) by the modified Lentz method.
        const double tiny = 1e-300;
        std::complex<double> f = w, c = w, d = 0.0;
        for (int k = 1; k < 1000; ++k) {
            const double a = 0.5 * k;
            d = w + a * d;
            if (std::abs(d) < tiny) d = tiny;
            c = w + a / c;
            if (std::abs(c) < tiny) c = tiny;
            d = 1.0 / d;
            const std::complex<double> delta = c * d;
            f *= delta;
            if (std::abs(delta - 1.0) < 1e-16) break;
        }
        const double rootPi = std::sqrt(kPi);
        const std::complex<double> erfc = std::polar(1.0, tau) / (rootPi * f);
        const std::complex<double> end = std::sqrt(kPi / 2.0) * std::polar(1.0, kPi / 4.0) * (1.0 - erfc);
        *x = end.real();
        *y = end.imag();
        return 0;
    }
    double b = 1.0;
    double c = 1.0 / 3.0;
    double power = 1.0;      // tau^i
    double factorial = 1.0;  // i!
    for (int a = 1; a < 200; ++a) {
        const int i = 2 * a;
        power *= tau * tau;
        factorial *= static_cast<double>(i - 1) * i;
        const double sign = (a % 2 == 0) ? 1.0 : -1.0;
        const double termB = sign * power / ((4.0 * a + 1.0) * factorial);
        if (std::fabs(s * termB) <= tol || !std::isfinite(termB)) break;
        b += termB;
        c += sign * power / ((4.0 * a + 3.0) * factorial * (i + 1));
    }
    *x = s * b;
    *y = tau * s * c;
    return 0;
}

int CalcClothoidElements(double tau, double x, double y, double r, ClothoidElements* out,
                         double* normalDistance) {
    if (tau == 0.0) return -1;
    const double sinTau = std::sin(tau);
    const double cosTau = std::cos(tau);
    // r (1 - cos tau) as 2 r sin^2(tau / 2): taken as r cos tau - r, a large radius loses
    // the shift to rounding, and a slight bend divides that loss by its sine.
    const double halfSin = std::sin(tau / 2.0);
    out->shift = y - 2.0 * r * halfSin * halfSin;
    out->xm = x - r * sinTau;
    out->x = x;
    out->y = y;
    out->shortTangent = y / sinTau;
    out->longTangent = x - y * cosTau / sinTau;
    out->sigmaRad = std::atan(y / x);
    out->sigma = ToDms(out->sigmaRad);
    out->chord = y / std::sin(out->sigmaRad);
    out->tauRad = tau;
    out->tau = ToDms(tau);
    *normalDistance = (r + out->shift) * sinTau / cosTau + out->xm;
    return 0;
}

void IntersectRouteSegments(double dirA, double dirB, double pA, double pB, double sA1, double sB1,
                            double sA2, double sB2, double* outA, double* outB) {
    const double lengthSq = (sA2 - sA1) * (sA2 - sA1) + (sB2 - sB1) * (sB2 - sB1);
    if (lengthSq < 1e-8) return;
    const double t = dirA * (sB1 - pB) - dirB * (sA1 - pA);
    const double u = dirA * (sB2 - pB) - dirB * (sA2 - pA);
    if (t * u > 0.0) return;
    if (std::fabs(u) < 1e-6) return;
    const double k = std::fabs(t) / (std::fabs(t) + std::fabs(u));
    *outA = sA1 + k * (sA2 - sA1);
    *outB = sB1 + k * (sB2 - sB1);
}

bool CalcRouteCurves() {
    const int32_t n = std::min(g_ipPointCount, kMaxIpPoints);  // the table holds no more
    if (n < 2) {
        Info("ＩＰ点が１点以下では計算できませんよ。");
        return false;
    }
    if (!(g_stationInterval > 0.0)) {
        Info("縦断測点間隔が入力されていません。");
        return false;
    }
    g_stationCount = 0;
    // An egg that cannot be laid stops the computation and leaves the IPs as they were.
    const std::vector<IpPoint> entered(g_ipPoints + 1, g_ipPoints + 1 + n);

    IpPoint& bp = g_ipPoints[1];
    IpPoint& ep = g_ipPoints[n];
    bp.curveType = kCurveBp;
    bp.addedDistance = g_bpAddedDistance;
    SetMainPointsTo(bp, g_bpAddedDistance);
    SetMainCoordinatesTo(bp);
    ep.curveType = kCurveEp;
    SetMainCoordinatesTo(ep);

    if (n == 2) {
        ep.legLength = std::hypot(ep.x - bp.x, ep.y - bp.y);
        // A route of one leg is held to the shortest leg as any other: BP and EP of twins
        // would merge into one station that is EP alone.
        if (ep.legLength < kShortestLeg) {
            std::copy(entered.begin(), entered.end(), g_ipPoints + 1);
            Info(TwoIpMessage(kLegTooShort, bp, ep));
            return false;
        }
        ep.addedDistance = ep.legLength + bp.addedDistance;
        SetMainPointsTo(ep, ep.legLength);
        return true;
    }

    const double tol = g_routeTolerance;
    double lastX = bp.x, lastY = bp.y, lastD = g_bpAddedDistance;
    auto refuse = [&](const std::string& text) {
        std::copy(entered.begin(), entered.end(), g_ipPoints + 1);
        g_stationCount = 0;
        ShowMessage(text, "", msg::kOk | msg::kIconError);
        return false;
    };
    auto refuseEgg = [&](const IpPoint& ip, const std::string& why) {
        return refuse(IpNameUtf8(ip) + std::to_string(ip.number) + why);
    };
    const char* const kOverlap = "%s%d～%s%d間の曲線が重なります。";
    const char* const kTooLong = "%s%d～%s%d間の接線長が路線区間より長くなります。";
    for (int32_t i = 2; i < n; ++i) {
        IpPoint& prev = g_ipPoints[i - 1];
        IpPoint& ip = g_ipPoints[i];
        const IpPoint& next = g_ipPoints[i + 1];
        const double d1 = std::hypot(ip.x - prev.x, ip.y - prev.y);
        const double d2 = std::hypot(next.x - ip.x, next.y - ip.y);
        if (d1 < kShortestLeg || d2 < kShortestLeg) {
            const bool first = d1 < kShortestLeg;
            // As every refusal: the curves before it were laid already, and what they hold
            // (and the route files write) would be half this route, half the last one.
            const std::string text = TwoIpMessage(kLegTooShort, first ? prev : ip, first ? ip : next);
            std::copy(entered.begin(), entered.end(), g_ipPoints + 1);
            g_stationCount = 0;
            Info(text);
            return false;
        }

        // A negative radius or parameter names no curve: read as none, it left the IP an
        // angle point, or a circle without its clothoid, without a word.
        for (const auto& [value, what] : {std::pair{ip.radius, "半径"}, std::pair{ip.a1, "パラメータ１"},
                                          std::pair{ip.a2, "パラメータ２"}, std::pair{ip.radius2, "第２半径"}}) {
            if (!(value < 0.0)) continue;
            return refuse(IpNameUtf8(ip) + std::to_string(ip.number) + "の" + what + "が負の値です（" +
                          FieldTextReadingBack(value, 0, 0, 0) + "）。");
        }

        int32_t type;
        if (ip.radius > 0.0) {
            if (ip.a1 > 0.0 || ip.a2 > 0.0)
                type = ip.radius2 > 0.0 ? kCurveEgg : kCurveClothoid;
            else
                type = kCurveCircle;
        } else {
            if (ip.a1 > 0.0 || ip.a2 > 0.0) {
                Info(
                    "半径の入力されていない点にクロソイドパラメータが入力されています。\n"
                    "パラメータをクリアーして計算します。");
                ip.a1 = ip.a2 = 0.0;
            }
            type = kCurveNone;
        }
        // The side from the next IP's distance off the line of the leg in. A leg whose ends
        // lie a hair apart across it is still a sloping line: taken for level, a short one
        // put the next IP on the wrong side of a slight bend.
        const double off = ((ip.x - prev.x) * (next.y - prev.y) - (ip.y - prev.y) * (next.x - prev.x)) / d1;
        const int side = off > kSideTolerance ? 1 : off < -kSideTolerance ? 2 : 0;
        // Leg directions; IA from them directly: through the cosine alone, a bend below some
        // minutes of arc (a large radius, a short arc) rounds to none.
        const double u1x = (ip.x - prev.x) / d1, u1y = (ip.y - prev.y) / d1;
        const double u2x = (next.x - ip.x) / d2, u2y = (next.y - ip.y) / d2;
        const double ia = std::atan2(std::fabs(u1x * u2y - u1y * u2x), u1x * u2x + u1y * u2y);
        // A curve with no bend to turn through is the straight-line case.
        if ((side == 0 || !(ia > 0.0)) && (type == kCurveClothoid || type == kCurveCircle)) {
            Info(
                "直線上のＩＰ点に曲線データが入力されています。\n"
                "各データをクリアーして計算します。");
            ip.radius = ip.a1 = ip.a2 = 0.0;
            type = kCurveNone;
        }
        ip.curveType = type;
        ip.turnSide = side;
        ip.legLength = d1;
        ip.addedDistance = lastD + std::hypot(ip.x - lastX, ip.y - lastY);

        // The side the angle at the IP opens to, for the bisector of an angle point.
        double signedAngle = 0.0, fullAngle = 0.0;
        AngleAtVertex(prev.x, prev.y, ip.x, ip.y, next.x, next.y, kAngleTolerance, &signedAngle,
                      &fullAngle);
        const double iaDeg = ia * 180.0 / kPi;
        fullAngle = signedAngle >= 0.0 ? 180.0 - iaDeg : 180.0 + iaDeg;
        ip.ia = ConvertDegreesDms(iaDeg, 1);
        ip.iaRad = ia;

        // The unit normals toward the inside of the bend.
        const double inside = side == 1 ? 1.0 : -1.0;  // right-hand normal is (-uy, ux)
        const double n1x = -u1y * inside, n1y = u1x * inside;
        const double n2x = -u2y * inside, n2y = u2x * inside;

        // The tangent that the previous curve already uses of the incoming leg.
        double prevTangent = -1.0;
        if (prev.curveType == kCurveCircle && i > 2) prevTangent = prev.arcTangentLength;
        if (prev.curveType == kCurveClothoid && i > 2) prevTangent = prev.clothoid2.tangentToIp;
        // An egg ends on this leg itself (checked when it was laid): it uses the leg up to there.
        if (prev.curveType == kCurveEgg)
            prevTangent = (prev.ka2X - prev.x) * u1x + (prev.ka2Y - prev.y) * u1y;
        // A curve that does not fit its legs would send the route back along one: the
        // stations after it would stand behind those before. Refused, the leg named.
        auto checkTangents = [&](double t1, double t2) {
            const bool overlap = prevTangent >= 0.0 && prevTangent + t1 > d1 + tol;
            // An egg's end is fixed on the leg: the curve reaches over it.
            if (overlap && prev.curveType == kCurveEgg) return refuse(TwoIpMessage(kOverlap, prev, ip));
            if (t1 > d1 + tol) return refuse(TwoIpMessage(kTooLong, prev, ip));
            if (overlap) return refuse(TwoIpMessage(kOverlap, prev, ip));
            // An egg on the next IP starts on this leg: it names the conflict itself.
            const bool eggNext = i + 1 < n && next.radius > 0.0 && next.radius2 > 0.0 &&
                                 (next.a1 > 0.0 || next.a2 > 0.0);
            if (t2 > d2 + tol && !eggNext) return refuse(TwoIpMessage(kTooLong, ip, next));
            return true;
        };

        if (type == kCurveNone) {
            ip.arcAngleRad = RouteAzimuth(prev.x, prev.y, ip.x, ip.y) + fullAngle * kPi / 360.0;
            lastX = ip.x;
            lastY = ip.y;
            lastD = ip.addedDistance;
        } else if (type == kCurveCircle) {
            const double r = ip.radius;
            const double lc = ia * r;
            const double tl = r * std::tan(ia / 2.0);
            ip.arcLength = lc;
            ip.curveLength = lc;
            ip.arcTangentLength = tl;
            ip.arcSecant = ExternalSecant(r, ia);
            if (!checkTangents(tl, tl)) return false;
            ip.ke1X = prev.x + (d1 - tl) / d1 * (ip.x - prev.x);
            ip.ke1Y = prev.y + (d1 - tl) / d1 * (ip.y - prev.y);
            ip.ke1Distance = lastD + std::hypot(ip.ke1X - lastX, ip.ke1Y - lastY);
            ip.spDistance = ip.ke1Distance + lc / 2.0;
            ip.ke2X = ip.x + tl / d2 * (next.x - ip.x);
            ip.ke2Y = ip.y + tl / d2 * (next.y - ip.y);
            ip.ke2Distance = ip.ke1Distance + lc;
            // Square to the leg from BC: BC may lie a hair from the IP on a slight bend.
            ip.centerX = ip.ke1X + r * n1x;
            ip.centerY = ip.ke1Y + r * n1y;
            lastX = ip.ke2X;
            lastY = ip.ke2Y;
            lastD = ip.ke2Distance;
        } else if (type == kCurveClothoid) {
            const double r = ip.radius;
            const double a1 = ip.a1 < kSmallestA ? kSmallestA : ip.a1;
            const double a2 = ip.a2 < kSmallestA ? kSmallestA : ip.a2;
            ClothoidElements c1{}, c2{};
            if (!ClothoidAt(a1, r, &c1)) {
                ShowMessage("ＢＣ側の単位クロソイド計算ができませんでした。", "",
                            msg::kOk | msg::kIconError);
                g_stationCount = 0;
                return false;
            }
            if (!ClothoidAt(a2, r, &c2)) {
                ShowMessage("ＥＣ側の単位クロソイド計算ができませんでした。", "",
                            msg::kOk | msg::kIconError);
                g_stationCount = 0;
                return false;
            }
            const double pp = (r + c2.shift) * std::tan(ia / 2.0);
            const double qq = c1.shift - c2.shift;
            c1.tangentToIp = c1.xm + pp - qq * std::cos(ia) / std::sin(ia);
            c2.tangentToIp = c2.xm + pp + qq / std::sin(ia);
            double alpha = ia - c1.tauRad - c2.tauRad;
            // Clothoids that turn through more than the bend leave the circle a negative
            // length: the route would run back from KE1 to KE2.
            if (alpha * r < -tol)
                return refuse(IpNameUtf8(ip) + std::to_string(ip.number) +
                              "のクロソイドが曲がる角度が交角より大きく、円曲線が取れません。");
            // Within the tolerance the clothoids meet with no circle between them: a circle of
            // a hair's negative length set KE2 behind KE1 and the stations after it ran back.
            alpha = std::max(alpha, 0.0);
            ip.arcAngleRad = alpha;
            ip.arcAngle = ToDms(alpha);
            ip.arcLength = alpha * r;
            ip.arcTangentLength = r * std::tan(alpha / 2.0);
            ip.arcSecant = ExternalSecant(r, alpha);
            ip.curveLength = ip.arcLength + c1.length + c2.length;
            ip.clothoid1 = c1;
            ip.clothoid2 = c2;
            if (!checkTangents(c1.tangentToIp, c2.tangentToIp)) return false;

            // The straight before KA1. Where the tangents overlap by a hair (inside the
            // tolerance) the route runs back that hair to KA1, and the chainage counts it as
            // it does before a circle: taken off, KA1 stood before the last curve's end and
            // the chainages after it ran two hairs behind the circle's.
            const double straight = ip.addedDistance - lastD - c1.tangentToIp;
            ip.ka1Distance = straight >= 0.0 ? ip.addedDistance - c1.tangentToIp : lastD - straight;
            ip.ke1Distance = ip.ka1Distance + c1.length;
            ip.ke2Distance = ip.ke1Distance + ip.arcLength;
            ip.ka2Distance = ip.ke2Distance + c2.length;

            const double k1 = (d1 - c1.tangentToIp) / d1;
            ip.ka1X = prev.x + k1 * (ip.x - prev.x);
            ip.ka1Y = prev.y + k1 * (ip.y - prev.y);
            ip.ke1X = ip.ka1X + std::fabs(c1.x) * u1x + std::fabs(c1.y) * n1x;
            ip.ke1Y = ip.ka1Y + std::fabs(c1.x) * u1y + std::fabs(c1.y) * n1y;
            if (a1 > kSmallestA) {
                const double rr = std::fabs(r + c1.shift);
                ip.centerX = ip.ka1X + std::fabs(c1.xm) * u1x + rr * n1x;
                ip.centerY = ip.ka1Y + std::fabs(c1.xm) * u1y + rr * n1y;
            } else {
                // No clothoid before the circle: square to the leg at KE1, as a plain circle's.
                // An offset of the short line KE1 -> IP snapped it onto an axis within its
                // tolerance, moving the centre centimetres along the leg on slight bends.
                ip.centerX = ip.ke1X + std::fabs(r) * n1x;
                ip.centerY = ip.ke1Y + std::fabs(r) * n1y;
            }
            ip.ka2X = ip.x + c2.tangentToIp / d2 * (next.x - ip.x);
            ip.ka2Y = ip.y + c2.tangentToIp / d2 * (next.y - ip.y);
            ip.ke2X = ip.ka2X - std::fabs(c2.x) * u2x + std::fabs(c2.y) * n2x;
            ip.ke2Y = ip.ka2Y - std::fabs(c2.x) * u2y + std::fabs(c2.y) * n2y;
            lastX = ip.ka2X;
            lastY = ip.ka2Y;
            lastD = ip.ka2Distance;
        } else {  // egg section
            const double r = ip.radius;
            const double r2 = ip.radius2;
            const double a1 = ip.a1 < kSmallestA ? kSmallestA : ip.a1;
            auto azimuth = [](double x1, double y1, double x2, double y2) {
                const double t = RouteAzimuth(x1, y1, x2, y2);
                return t <= 0.0 ? t + 2.0 * kPi : t;
            };
            const double thetaIn = azimuth(prev.x, prev.y, ip.x, ip.y);
            const double thetaOut = azimuth(ip.x, ip.y, next.x, next.y);
            const double sgn = side == 2 ? -1.0 : 1.0;
            ClothoidElements c1{}, c2{};
            if (!ClothoidAt(a1, r, &c1)) {
                ShowMessage("ＢＣ側の単位クロソイド計算ができませんでした。", "",
                            msg::kOk | msg::kIconError);
                g_stationCount = 0;
                return false;
            }
            if (!ClothoidAt(a1, r2, &c2)) {
                ShowMessage("ＥＣ側の単位クロソイド計算ができませんでした。", "",
                            msg::kOk | msg::kIconError);
                g_stationCount = 0;
                return false;
            }
            ip.clothoid1 = c1;
            ip.clothoid2 = c2;
            ip.arcLength = std::fabs(c2.length - c1.length);
            // The egg's position hangs on the two circle centres. Slots left alike (a new
            // IP, one read from a route file) get the centres of the egg that leaves its
            // wider end tangent to the leg there: P on the incoming leg when R > R2, Q on
            // the outgoing one otherwise. Centres the clothoid cannot join are refused.
            if (ip.ke1X == ip.ke2X && ip.ke1Y == ip.ke2Y)
                DeriveEggCentres(ip, r > r2 ? prev : next, r > r2 ? thetaIn : thetaOut, sgn, r > r2, c1, c2);
            const double m1x = ip.ke1X, m1y = ip.ke1Y, m2x = ip.ke2X, m2y = ip.ke2Y;
            const double apart = std::hypot(m1x - m2x, m1y - m2y);
            const double joined = std::hypot(c2.xm - c1.xm, (r + c1.shift) - (r2 + c2.shift));
            const double slack = tol > 0.0 ? tol : 1e-9;
            // Circles the clothoid joins at one centre have equal radii, or radii a hair
            // apart: no egg lies between them, whatever centres were entered.
            if (joined < slack)
                return refuseEgg(ip, "の卵形区間の半径と第２半径が等しいか近すぎるため、卵形が取れません（R " +
                                         FieldTextReadingBack(r, 0, 0, 0) + "、R2 " + FieldTextReadingBack(r2, 0, 0, 0) +
                                         "）。");
            if (apart < slack || std::fabs(apart - joined) > slack)
                return refuseEgg(ip, "の卵形区間の円の中心が入力されていないか、曲線と合いません。");
            const double alpha = std::atan((m1y - m2y) / (m1x - m2x));
            const double beta = std::atan((c2.xm - c1.xm) / ((r + c1.shift) - (r2 + c2.shift)));
            const double cand1 =
                r > r2 ? alpha - sgn * beta + kPi / 2.0 : alpha + sgn * beta + kPi / 2.0;
            const double cand2 = cand1 + kPi;
            // Told apart by the route's tangents at the egg's ends, which lie tau from the
            // clothoid's origin tangent: an egg far along its clothoid (A beyond the radii)
            // turns that tangent more than a right angle from the legs, and the origin's own
            // direction chose the candidate turned back, refused as missing its legs.
            const double turnBy = r > r2 ? sgn : -sgn;
            const double e1 = AngleGap(thetaIn, cand1 + turnBy * c1.tauRad),
                         e2 = AngleGap(thetaIn, cand2 + turnBy * c1.tauRad);
            const double e3 = AngleGap(thetaOut, cand1 + turnBy * c2.tauRad),
                         e4 = AngleGap(thetaOut, cand2 + turnBy * c2.tauRad);
            // The candidates run from -90 to 450 degrees: kept and shown as an azimuth.
            double phi = std::min(e2, e4) < std::min(e1, e3) ? cand2 : cand1;
            SetEggDirection(ip, phi);
            phi = ip.arcAngleRad;
            double ox, oy;
            if (r > r2) {
                const double psi = sgn * (c1.sigmaRad + kPi) + phi;
                ox = prev.x + c1.chord * std::cos(psi);
                oy = prev.y + c1.chord * std::sin(psi);
            } else {
                const double psi = phi - sgn * c2.sigmaRad;
                ox = next.x + c2.chord * std::cos(psi);
                oy = next.y + c2.chord * std::sin(psi);
            }
            ip.centerX = ox;
            ip.centerY = oy;
            if (r > r2) {
                ip.ka1X = prev.x;
                ip.ka1Y = prev.y;
                ip.ka2X = ox + c2.chord * std::cos(phi + sgn * c2.sigmaRad);
                ip.ka2Y = oy + c2.chord * std::sin(phi + sgn * c2.sigmaRad);
            } else {
                ip.ka1X = ox - c1.chord * std::cos(phi - sgn * c1.sigmaRad);
                ip.ka1Y = oy - c1.chord * std::sin(phi - sgn * c1.sigmaRad);
                ip.ka2X = next.x;
                ip.ka2Y = next.y;
            }
            // The egg has no straight or clothoid of its own to reach the legs: its start
            // must lie on the incoming leg at or after where the route got to, its end on
            // the outgoing leg, both tangent to them. Anything else would be a kink the
            // route runs through without a word.
            const double startTangent = phi + turnBy * c1.tauRad;
            const double endTangent = phi + turnBy * c2.tauRad;
            // The egg's end at (x, y), where the route's tangent is `tangent`, lies on the
            // leg a -> b when the tangent line passes both IPs of the leg.
            auto onLeg = [&](double x, double y, double tangent, const IpPoint& a,
                             const IpPoint& b) {
                const double cx = std::cos(tangent), cy = std::sin(tangent);
                auto off = [&](const IpPoint& p) {
                    return std::fabs((p.y - y) * cx - (p.x - x) * cy);
                };
                return off(a) <= slack && off(b) <= slack;
            };
            // The biggest bend of the route from `before` through `between` to `after`,
            // `between` the way from (x1, y1) to (x2, y2), or `otherwise` when they meet.
            auto refuseBend = [&](const char* leg, double before, double x1, double y1, double x2,
                              double y2, double otherwise, double after) {
                const double between = std::hypot(x2 - x1, y2 - y1) > slack
                                           ? RouteAzimuth(x1, y1, x2, y2)
                                           : otherwise;
                const double bend =
                    std::max(AngleGap(before, between), AngleGap(between, after));
                return refuseEgg(ip, std::string("の卵形区間が") + leg +
                                         "の路線区間と接しません（折れ角 " +
                                         FormatDms(ToDms(bend)) + "）。");
            };
            if (!onLeg(ip.ka1X, ip.ka1Y, startTangent, prev, ip))
                return refuseBend("前", thetaIn, lastX, lastY, ip.ka1X, ip.ka1Y, thetaIn, startTangent);
            if (!onLeg(ip.ka2X, ip.ka2Y, endTangent, ip, next))
                return refuseBend("次", endTangent, ip.ka2X, ip.ka2Y, next.x, next.y, thetaOut, thetaOut);
            // On its legs but starting behind where the route got to: behind the previous
            // curve's end, or behind the previous IP itself.
            if ((ip.ka1X - lastX) * u1x + (ip.ka1Y - lastY) * u1y < -slack) {
                const bool fromIp = lastX == prev.x && lastY == prev.y;
                return refuse(TwoIpMessage(fromIp ? kTooLong : kOverlap, prev, ip));
            }
            if ((ip.ka2X - ip.x) * u2x + (ip.ka2Y - ip.y) * u2y > d2 + slack)
                return refuse(TwoIpMessage(kTooLong, ip, next));
            // Its chainage counts from where it starts, after the straight that leads to it.
            ip.ka1Distance = ip.ke1Distance =
                lastD + std::hypot(ip.ka1X - lastX, ip.ka1Y - lastY);
            ip.ke2Distance = ip.ka2Distance = ip.ka1Distance + ip.arcLength;
            lastX = ip.ka2X;
            lastY = ip.ka2Y;
            lastD = ip.ka2Distance;
        }
    }
    const IpPoint& before = g_ipPoints[n - 1];
    ep.legLength = std::hypot(ep.x - before.x, ep.y - before.y);
    ep.addedDistance = lastD + std::hypot(ep.x - lastX, ep.y - lastY);
    return true;
}
