// Second half of the route computation: the stations with their names and cut lines,
// laid out section by section along the main points of the first half.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/geometry.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "route/route_calc.h"
#include "route/route_calc_internal.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kOffsetTolerance = 1e-5;
// Beyond this many stations the route is taken for a typing slip (an interval of a hair, a
// bend of next to 180 degrees with auxiliary stations), not a request: 1000 km at 1 m.
constexpr double kMostStations = 1000000.0;

// Places a station's centre and stakes for an added distance; false when it cannot.
using Geometry = std::function<bool(double c, StationRecord& st)>;

// What a station stands for at its spot, from least to most: of two within the tolerance
// of each other, the higher keeps the spot.
enum class SpotRank { kPlusStake, kInterval, kCurveMiddle, kMainPoint };

// A station still to be placed inside a section (the middle of a simple circle).
struct InnerSpot {
    bool pending = false;
    double at = 0.0;
    int32_t kind = 0;
    std::string name;
};

struct Layout {
    double interval = 0.0;
    double wl = 0.0;
    double wr = 0.0;
    double tol = 0.0;
    int32_t number = 0;  // N
    double counted = 0.0;  // the last multiple N counted (the last at or before BP at first)
    size_t stake = 0;    // plus-stake cursor
    std::vector<double> stakes;
    const char* prefix = "NO";
    InnerSpot inner;
    int32_t rankedSlot = 0;  // the last station placed with a rank, and its kind then
    int32_t rankedKind = 0;
    SpotRank rank = SpotRank::kMainPoint;
    // The first station a higher-ranked one took the slot of (0: none), and what it held.
    int32_t displacedSlot = 0;
    StationRecord displaced{};
};

void StopMessage(const std::string& text) { ShowMessage(text, "", msg::kOk | msg::kIconError); }

// A free record at the end of the array, grown when the estimate falls short.
StationRecord* Append() {
    if (MakeStationRoom(g_stationCount + 1) != 0) {
        StopMessage("路線データ用のメモリが確保できませんでした。");
        return nullptr;
    }
    ++g_stationCount;
    StationRecord* st = &g_stations[g_stationCount];
    std::memset(st, 0, sizeof *st);
    return st;
}

// The last station made on the alignment: the auxiliary stations after an angle point
// stand off it, on the legs run on past the point.
StationRecord* Last() {
    int32_t j = g_stationCount;
    while (j > 0 && IsAuxStation(g_stations[j].kind)) --j;
    return j > 0 ? &g_stations[j] : nullptr;
}

// A main point at chainage d takes the last station's spot when both lie within the
// tolerance: by place alone, a stake the tolerance before it would swallow it (its name and
// place lost) though the stake was kept apart from it by chainage.
bool CoincidesWithLast(double x, double y, double d, double tol) {
    const StationRecord* last = Last();
    return last != nullptr && std::hypot(last->x - x, last->y - y) < tol &&
           std::fabs(last->addedDistance - d) < tol;
}

void SetName(StationRecord& st, const std::string& name) {
    std::snprintf(st.name, sizeof st.name, "%s", name.c_str());
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Half a character at the end of an IP name (cut bytewise where it came from) would take
// the number the station name puts after it for its second byte.
std::string RawName(const IpPoint& ip) {
    const std::string_view name(ip.name, strnlen(ip.name, sizeof ip.name));
    return std::string(name.substr(0, WithoutHalfCharacterAtEnd(name)));
}

std::string AddedDistanceName(double c) {
    // A multiple's product may lie an ulp below its metre (0.7 x 11000 is 7699.999999999999).
    c = std::round(c * 1e6) / 1e6;
    // Before chainage 0 the sign leads the whole name: -20 is "-0+20", not "0+-20".
    const char* sign = c < 0 ? "-" : "";
    c = std::fabs(c);
    const int k = SaturatedTrunc<int32_t>(c * 0.01);
    const int m = SaturatedTrunc<int32_t>(c - 100.0 * k);
    return Format("%s%d+%.2d", sign, k, m);
}

struct Unit {
    double x = 0.0;
    double y = 0.0;
};

Unit UnitBetween(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::hypot(dx, dy);
    if (length <= 1e-12) return {dx * length, dy * length};
    return {dx / length, dy / length};
}

// Stakes along the right-hand normal (nx, ny) of the direction of travel.
void NormalStakes(StationRecord& st, double nx, double ny, const Layout& layout) {
    st.leftX = st.x - layout.wl * nx;
    st.leftY = st.y - layout.wl * ny;
    st.rightX = st.x + layout.wr * nx;
    st.rightY = st.y + layout.wr * ny;
}

// Stakes on the line perpendicular to the direction (dx, dy) of travel; on the centre for a
// direction of next to no length. Square however near an axis the direction runs: a
// segment offset snaps to the axis within its tolerance, which turned the cut line by up
// to 1e-5 rad.
void PerpendicularStakes(StationRecord& st, double dx, double dy, const Layout& layout) {
    const double length = std::hypot(dx, dy);
    if (!(length > kOffsetTolerance)) {
        st.leftX = st.rightX = st.x;
        st.leftY = st.rightY = st.y;
        return;
    }
    NormalStakes(st, -dy / length, dx / length, layout);
}

// Stakes through the circle centre, square to the heading (azimuth) of travel there. Taken
// from the heading, not from the centre's coordinates: of a radius of a hair at large
// coordinates these hold next to nothing of its direction.
void RadialStakes(StationRecord& st, double heading, const Layout& layout) {
    NormalStakes(st, -std::sin(heading), std::cos(heading), layout);
}

// A main-point or IP station at the current number.
StationRecord* MakeMain(const Layout& layout, int32_t kind, const std::string& name, double added,
                        double x, double y) {
    StationRecord* st = Append();
    if (st == nullptr) return nullptr;
    st->kind = kind;
    st->number = layout.number;
    SetName(*st, name);
    st->addedDistance = added;
    st->x = x;
    st->y = y;
    return st;
}

bool MakeAt(int32_t kind, int32_t number, const std::string& name, double c, const Geometry& at) {
    StationRecord temp{};
    temp.kind = kind;
    temp.number = number;
    SetName(temp, name);
    temp.addedDistance = c;
    if (!at(c, temp)) return false;
    StationRecord* st = Append();
    if (st == nullptr) return false;
    *st = temp;
    return true;
}

// One station to a spot: a candidate within the tolerance of the last station takes that
// station's slot when it ranks higher, and is dropped otherwise.
bool Place(Layout& layout, SpotRank rank, int32_t kind, int32_t number, const std::string& name,
           double c, const Geometry& at) {
    StationRecord* last = Last();
    const int32_t slot = last != nullptr ? static_cast<int32_t>(last - g_stations) : 0;
    // A station made or taken over by a main point since ranks as one.
    const SpotRank lastRank = last != nullptr && slot == layout.rankedSlot && last->kind == layout.rankedKind
                                  ? layout.rank
                                  : SpotRank::kMainPoint;
    // Two main points at one spot are both kept: they merge by their own rule.
    if (last != nullptr && std::fabs(c - last->addedDistance) < layout.tol &&
        !(rank == SpotRank::kMainPoint && lastRank == SpotRank::kMainPoint)) {
        if (rank <= lastRank) {
            // A circle's SP on a multiple stands for the interval station there: its number.
            if (rank == SpotRank::kInterval && lastRank == SpotRank::kCurveMiddle) last->number = number;
            return true;
        }
        StationRecord temp{};
        temp.kind = kind;
        temp.number = number;
        SetName(temp, name);
        temp.addedDistance = c;
        if (!at(c, temp)) return false;
        // Each take-over moves the spot by up to the tolerance: a stake a hair before a
        // multiple, the multiple then taken by a circle's middle a hair under the tolerance
        // after it, left the stake with no station within the tolerance. The first holder
        // goes back to its slot and the candidate stands after it.
        if (layout.displacedSlot == slot && std::fabs(c - layout.displaced.addedDistance) >= layout.tol) {
            *last = layout.displaced;
            layout.displacedSlot = 0;
        } else {
            if (layout.displacedSlot != slot) {
                layout.displacedSlot = slot;
                layout.displaced = *last;
            }
            *last = temp;
            layout.rankedSlot = slot;
            layout.rankedKind = kind;
            layout.rank = rank;
            return true;
        }
    }
    if (!MakeAt(kind, number, name, c, at)) return false;
    layout.rankedSlot = g_stationCount;
    layout.rankedKind = kind;
    layout.rank = rank;
    return true;
}

// The section's inner station, when it comes before `bound`.
bool InnerBefore(Layout& layout, double bound, const Geometry& at) {
    if (!layout.inner.pending || !(layout.inner.at < bound)) return true;
    layout.inner.pending = false;
    return Place(layout, SpotRank::kCurveMiddle, layout.inner.kind, layout.number, layout.inner.name,
                 layout.inner.at, at);
}

// The plus stakes that come before candidate c in the section from s to e. A stake at the
// end is left to the end's own station, when it has one.
bool PlusStakesBefore(Layout& layout, double c, double s, double e, const Geometry& at,
                      bool endHasStation) {
    for (;;) {
        const double p = layout.stake < layout.stakes.size()
                             ? layout.stakes[layout.stake]
                             : std::numeric_limits<double>::infinity();
        // An inner station goes in its chainage order; at the very spot of a multiple the
        // multiple comes first, so that the inner station takes its place and number.
        if (!InnerBefore(layout, std::min(std::nextafter(p, p + 1.0), c), at)) return false;
        if (layout.stake >= layout.stakes.size()) return true;
        if (p > c) return true;
        const bool atEnd = std::fabs(p - e) < layout.tol;
        if (atEnd && endHasStation) {
            // Past the end the stake is the next section's, to be set against the end's
            // station there: a main point a hair after another takes that one's station,
            // which may stand beyond the tolerance from the stake.
            if (p > e) return true;
            ++layout.stake;
            return true;
        }
        if (p > e && !atEnd) return true;
        ++layout.stake;
        if (p <= s) continue;
        // Named by its distance past the multiple before it, also before chainage 0 (where
        // truncation toward zero would name it "+-5.000"), as the name prints it: a stake a
        // hair before a multiple that prints there is "+0.000" of that multiple, with its
        // number, never "+20.000" of the one before.
        double offset = p - std::floor(p / layout.interval) * layout.interval;
        int32_t number = layout.number;
        if (offset < 0.0 || RoundedAsPrinted(offset, 3) >= layout.interval) {
            offset = 0.0;
            ++number;
        }
        if (!Place(layout, SpotRank::kPlusStake, kStationPlus, number, Format("+%.3f", offset), p, at))
            return false;
        if (atEnd) return true;
    }
}

// Plus stakes, interval stations and the inner station of one section.
// A candidate at either end of the section is left to the end's own station, when it has
// one: one station to a spot, the candidate's number used all the same.
bool RunSection(Layout& layout, double s, double e, int32_t kind, const Geometry& at,
                bool startHasStation = true, bool endHasStation = true) {
    const double interval = layout.interval;
    auto make = [&](double c) {
        const std::string name = g_stationNaming == 2
                                     ? AddedDistanceName(c)
                                     : Format("%s%d", layout.prefix, layout.number);
        return Place(layout, SpotRank::kInterval, kind, layout.number, name, c, at);
    };
    // Each candidate is its multiple's product, never a running sum: over a long section
    // the sum of an interval like 0.1 drifts below the multiples (99.99999999999 for 100).
    double k = std::trunc(s / interval);
    double c = k * interval;
    // A multiple counts once, though a section may start a hair before the last one ended:
    // within half an interval of the last counted it is that one.
    auto counted = [&](double c) { return c < layout.counted + interval / 2.0; };
    // A multiple right at the start is this section's: the one before stops short of its
    // end. A start without a station of its own gets one there.
    if (c == s && !counted(c)) {
        if (!PlusStakesBefore(layout, c, s, e, at, endHasStation)) return false;
        ++layout.number;
        layout.counted = c;
        if (!startHasStation && !make(c)) return false;
    }
    if (c <= s) c = ++k * interval;
    for (;; c = ++k * interval) {
        if (!PlusStakesBefore(layout, c, s, e, at, endHasStation)) return false;
        if (!(c < e) || k + 1.0 == k) break;
        if (counted(c)) continue;
        ++layout.number;
        layout.counted = c;
        // The end's own station comes after: it takes the spot (the number is used).
        if (endHasStation && e - c <= layout.tol) continue;
        if (!make(c)) return false;
    }
    return true;
}

Geometry Straight(double s, double sx, double sy, double dx, double dy, const Layout& layout) {
    return [=, &layout](double c, StationRecord& st) {
        const double t = std::fabs(c - s);
        st.x = sx + t * dx;
        st.y = sy + t * dy;
        PerpendicularStakes(st, dx, dy, layout);
        return true;
    };
}

// Extra stations and the outer corner at an IP without curve.
bool AuxStations(Layout& layout, int32_t slot, const IpPoint& prev, const IpPoint& ip,
                 const IpPoint& next) {
    const double h = ip.curveLength / 2.0;
    if (!g_makeAuxStations || !(h > 0.0)) return true;
    const double interval = layout.interval;
    const double wlo = ip.turnSide == 1 ? layout.wl : 0.0;
    const double wro = ip.turnSide == 2 ? layout.wr : 0.0;
    const double w = wlo + wro;
    const Unit u1 = UnitBetween(prev.x, prev.y, ip.x, ip.y);
    const Unit u2 = UnitBetween(ip.x, ip.y, next.x, next.y);
    const double d = ip.addedDistance;
    // The stations run at the interval up to the corner, h past the IP; the first lies at
    // least a fifth of the interval past it. Each is placed by its product from the corner,
    // never by a running sum: at a large chainage the sum of a short interval drifts past
    // the corner and loses the station there.
    const double steps = std::floor((h - 0.2 * interval) / interval);

    StationRecord ipStation = g_stations[slot];
    const double corner = std::sqrt(w * w + h * h);
    const double bx = std::cos(ip.arcAngleRad), by = std::sin(ip.arcAngleRad);
    if (wlo > 0.0) {
        ipStation.leftX = ipStation.x - corner * bx;
        ipStation.leftY = ipStation.y - corner * by;
    }
    if (wro > 0.0) {
        ipStation.rightX = ipStation.x + corner * bx;
        ipStation.rightY = ipStation.y + corner * by;
    }
    if (!(steps >= 0.0)) {
        g_stations[slot] = ipStation;
        return true;
    }
    const std::string base(ipStation.name, strnlen(ipStation.name, sizeof ipStation.name));
    auto aux = [&](int32_t kind, int k, const Unit& u, double sign) {
        const double past = h - (steps - (k - 1) + 1e-8) * interval;
        StationRecord st = ipStation;
        st.kind = kind;
        st.number = layout.number;
        SetName(st, base + Format(sign > 0 ? "+%d" : "-%d", k));
        st.x = ip.x + sign * past * u.x;
        st.y = ip.y + sign * past * u.y;
        st.addedDistance = d + sign * past;
        st.leftX = st.x + wlo * u.y;
        st.leftY = st.y - wlo * u.x;
        st.rightX = st.x - wro * u.y;
        st.rightY = st.y + wro * u.x;
        return st;
    };
    for (int k = 1; k - 1 <= steps; ++k) {
        const StationRecord st = aux(kStationAuxAfterIp, k, u1, 1.0);
        if (k == 1) {
            g_stations[slot] = st;
        } else {
            StationRecord* out = Append();
            if (out == nullptr) return false;
            *out = st;
        }
    }
    StationRecord* out = Append();
    if (out == nullptr) return false;
    *out = ipStation;
    for (int k = 1; k - 1 <= steps; ++k) {
        out = Append();
        if (out == nullptr) return false;
        *out = aux(kStationAuxBeforeIp, k, u2, -1.0);
    }
    return true;
}

// Whether the angle IP standing at the station turns to a side. One on the line of its
// legs is widened to no corner; turning straight back, its cut line runs along the route.
bool TurnsToASide(const StationRecord& st) {
    const int32_t n = std::min(g_ipPointCount, kMaxIpPoints);
    for (int32_t i = 2; i < n; ++i) {
        const IpPoint& ip = g_ipPoints[i];
        if (ip.curveType == kCurveNone && ip.x == st.x && ip.y == st.y) return ip.turnSide != 0;
    }
    return true;
}

// The cut lines of the straight stations next to a widened IP end on its cut line.
void ClipAtAngleIps() {
    for (int32_t j = 2; j < g_stationCount; ++j) {
        const StationRecord& ipSt = g_stations[j];
        if (ipSt.kind != kStationAngleIp) continue;
        // Clipped at a cut line along the route, the lines around would shrink to nothing.
        if (!TurnsToASide(ipSt)) continue;
        const double vx = ipSt.rightX - ipSt.leftX, vy = ipSt.rightY - ipSt.leftY;
        const double lengthSq = vx * vx + vy * vy;
        if (lengthSq < 1e-12) continue;
        const double length = std::sqrt(lengthSq);
        const double ux = vx / length, uy = vy / length;
        for (int32_t k = 1; j - k >= 1 && j + k <= g_stationCount; ++k) {
            StationRecord& a = g_stations[j - k];
            StationRecord& b = g_stations[j + k];
            if (IsAuxStation(a.kind) || IsAuxStation(b.kind)) continue;
            if (a.kind != kStationOnStraight || b.kind != kStationOnStraight) break;
            for (StationRecord* st : {&a, &b}) {
                IntersectRouteSegments(ux, uy, ipSt.x, ipSt.y, st->x, st->y, st->leftX, st->leftY,
                                       &st->leftX, &st->leftY);
                IntersectRouteSegments(ux, uy, ipSt.x, ipSt.y, st->x, st->y, st->rightX, st->rightY,
                                       &st->rightX, &st->rightY);
            }
        }
    }
}

// The station capacity, and the corner allowance of the IPs without curve.
// False when no block was made: *tooMany tells a refused count from a failed growth.
bool SizeStationBlock(const Layout& layout, bool* tooMany) {
    const int32_t n = std::min(g_ipPointCount, kMaxIpPoints);  // the table holds no more
    double t = 0.0;
    std::vector<double> allowances(static_cast<size_t>(n) + 1, 0.0);
    if (g_makeAuxStations && n >= 3) {
        for (int32_t i = 2; i < n; ++i) {
            const IpPoint& ip = g_ipPoints[i];
            if (ip.curveType != kCurveNone) continue;
            const Unit u1 = UnitBetween(g_ipPoints[i - 1].x, g_ipPoints[i - 1].y, ip.x, ip.y);
            const Unit u2 = UnitBetween(ip.x, ip.y, g_ipPoints[i + 1].x, g_ipPoints[i + 1].y);
            const double s = std::hypot(u2.x - u1.x, u2.y - u1.y) / 2.0;
            const double c = std::sqrt(std::fmax(0.0, 1.0 - s * s));
            const double w = ip.turnSide == 1 ? layout.wl : ip.turnSide == 2 ? layout.wr : 0.0;
            // A bend so near turning back that the cosine rounds to 0 has its corner as far
            // out as any refused for it, not at the IP.
            allowances[i] = c > 0.0 ? 2.0 * w * s / c
                            : w > 0.0 && s > 0.0 ? std::numeric_limits<double>::infinity()
                                                 : 0.0;
            t += allowances[i] + layout.interval;
        }
    }
    const double end = g_ipPoints[n].addedDistance;
    const double intervals =
        std::trunc((std::fabs(end - g_bpAddedDistance + g_epForwardDistance + g_bpBackDistance) +
                    t + g_bpBackDistance) /
                   layout.interval);
    const double capacity = intervals + 1.0 + 4.0 * n + g_plusStakeCount + 30.0;
    g_stationCount = 0;
    *tooMany = !(capacity < kMostStations);
    if (*tooMany) {
        StopMessage("測点数が上限の" + std::to_string(static_cast<int32_t>(kMostStations)) +
                    "点を超えるため計算できません。\n測点間隔と曲線データを確認してください。");
        return false;
    }
    if (MakeStationRoom(static_cast<int32_t>(capacity) - 1, static_cast<int32_t>(capacity)) != 0) {
        StopMessage("路線データ用のメモリが確保できませんでした。");
        return false;
    }
    if (g_makeAuxStations && n >= 3)
        for (int32_t i = 2; i < n; ++i)
            if (g_ipPoints[i].curveType == kCurveNone) g_ipPoints[i].curveLength = allowances[i];
    return true;
}

bool ExtensionBeforeBp(Layout& layout) {
    const IpPoint& bp = g_ipPoints[1];
    const IpPoint& ip2 = g_ipPoints[2];
    const Unit u = UnitBetween(bp.x, bp.y, ip2.x, ip2.y);
    const double back = g_bpBackDistance;
    const double p0x = bp.x - back * u.x, p0y = bp.y - back * u.y;
    const double s0 = g_bpAddedDistance - back;
    StationRecord* st = MakeMain(layout, kStationExtensionStart, "IP-1", s0, p0x, p0y);
    if (st == nullptr) return false;
    st->number = 0;
    PerpendicularStakes(*st, u.x, u.y, layout);
    const Geometry at = Straight(s0, p0x, p0y, u.x, u.y, layout);
    const double interval = layout.interval;
    // A multiple a hair before BP is BP's spot; its number is used all the same.
    bool bpTakesMultiple = false;
    // Past 2^53 multiples the count stands still: no further multiple can be told apart.
    for (double k = std::trunc(s0 / interval), c = k * interval; c < g_bpAddedDistance - 1e-6 && k + 1.0 != k;
         c = ++k * interval) {
        if (!PlusStakesBefore(layout, c, s0, g_bpAddedDistance, at, true)) return false;
        if (c <= s0) continue;
        if (g_bpAddedDistance - c <= layout.tol) {
            bpTakesMultiple = true;
            continue;
        }
        if (!Place(layout, SpotRank::kInterval, kStationBeforeBp, 0, "NO-1", c, at)) return false;
    }
    // The stakes after the last multiple before BP.
    if (!PlusStakesBefore(layout, g_bpAddedDistance, s0, g_bpAddedDistance, at, true)) return false;
    int32_t number = g_firstStationNumber == 1 ? -1 : g_firstStationNumber - 1;
    if (bpTakesMultiple) --number;
    for (int32_t k = g_stationCount; k >= 2; --k) {
        StationRecord& s = g_stations[k];
        if (s.kind != kStationBeforeBp) continue;
        if (g_stationNaming == 2) {
            SetName(s, AddedDistanceName(s.addedDistance));
        } else {
            s.number = number--;
            SetName(s, Format("%s%d", layout.prefix, s.number));
        }
    }
    return true;
}
}  // namespace

bool CalcRouteStations(bool* tooMany) {
    const int32_t n = std::min(g_ipPointCount, kMaxIpPoints);  // the table holds no more
    Layout layout;
    layout.interval = g_stationInterval;
    layout.wl = g_leftCutWidth;
    layout.wr = g_rightCutWidth;
    layout.tol = g_routeTolerance;
    layout.number = g_firstStationNumber - 1;
    layout.counted = std::floor(g_bpAddedDistance / layout.interval) * layout.interval;
    layout.prefix = g_stationNaming == 1 ? "STA" : "NO";
    // The cursor only moves forward: stakes out of order (a route file, say) would be
    // passed over, and a repeated one would make two stations.
    const int32_t stakeCount = std::clamp(g_plusStakeCount, 0, kMaxPlusStakes);
    layout.stakes.assign(g_plusStakes + 1, g_plusStakes + 1 + stakeCount);
    std::sort(layout.stakes.begin(), layout.stakes.end());
    layout.stakes.erase(std::unique(layout.stakes.begin(), layout.stakes.end()),
                        layout.stakes.end());
    const bool kaNaming = g_clothoidNaming == 1;
    const char* ka1Prefix = kaNaming ? "KA" : "BTC";
    const char* ke1Prefix = kaNaming ? "KE" : "BC";
    const char* ke2Prefix = kaNaming ? "KE" : "EC";
    const char* ka2Prefix = kaNaming ? "KA" : "ETC";
    const char* suffix1 = kaNaming ? "-1" : "";
    const char* suffix2 = kaNaming ? "-2" : "";

    bool refused = false;
    if (tooMany == nullptr) tooMany = &refused;
    if (!SizeStationBlock(layout, tooMany)) return false;
    if (g_bpBackDistance > 0.0 && !ExtensionBeforeBp(layout)) return false;

    const IpPoint& bp = g_ipPoints[1];
    const Unit firstLeg = UnitBetween(bp.x, bp.y, g_ipPoints[2].x, g_ipPoints[2].y);
    StationRecord* bpSt = MakeMain(layout, kStationBp, RawName(bp), g_bpAddedDistance, bp.x, bp.y);
    if (bpSt == nullptr) return false;
    bpSt->number = 0;
    PerpendicularStakes(*bpSt, firstLeg.x, firstLeg.y, layout);

    double startD = g_bpAddedDistance, startX = bp.x, startY = bp.y;
    // An egg's ends get no station of their own.
    bool startBare = false;
    const double tol = layout.tol;
    for (int32_t i = 2; i <= n; ++i) {
        const IpPoint& prev = g_ipPoints[i - 1];
        const IpPoint& ip = g_ipPoints[i];
        const int32_t type = ip.curveType;
        const Unit leg = UnitBetween(prev.x, prev.y, ip.x, ip.y);

        // The straight toward the IP.
        double e = ip.addedDistance;
        if (type == kCurveClothoid || type == kCurveEgg) e = ip.ka1Distance;
        if (type == kCurveCircle) e = ip.ke1Distance;
        {
            Unit dir = UnitBetween(startX, startY, ip.x, ip.y);
            // A straight shorter than the tolerance (an egg ending a hair before its IP)
            // has no direction of its own to speak of: that of its leg.
            if (std::hypot(ip.x - startX, ip.y - startY) <= std::max(tol, 1e-12)) dir = leg;
            // An egg's start has no station of its own, unless this straight is none.
            const bool endHasStation =
                type != kCurveEgg || (!startBare && std::hypot(ip.ka1X - startX, ip.ka1Y - startY) <= tol);
            if (!RunSection(layout, startD, e, kStationOnStraight,
                            Straight(startD, startX, startY, dir.x, dir.y, layout), !startBare,
                            endHasStation))
                return false;
        }
        const bool straightBare = startBare;
        startBare = false;

        if (type == kCurveNone && i < n) {
            const std::string name = RawName(ip) + Format("%d", ip.number);
            StationRecord* st;
            // An angle IP a hair after another one that has auxiliary stations stands on its
            // own: taken over, the other's auxiliaries were left behind it, and its own were
            // built on the last of them.
            if (CoincidesWithLast(ip.x, ip.y, ip.addedDistance, tol) && Last() == &g_stations[g_stationCount]) {
                st = Last();
                // BP or the end of the curve before goes on standing in the kind: else BP is
                // lost from the kinds, and the exchange file runs that curve on past its end.
                const int32_t was = st->kind;
                const bool keeps = was == kStationBp || was == kStationKe2 || was == kStationKa2 ||
                                   was == kStationKe2BeforeClothoid;
                *st = StationRecord{};
                st->kind = keeps ? was : kStationAngleIp;
                st->number = layout.number;
                SetName(*st, name);
                st->addedDistance = ip.addedDistance;
                st->x = ip.x;
                st->y = ip.y;
            } else {
                st = MakeMain(layout, kStationAngleIp, name, ip.addedDistance, ip.x, ip.y);
                if (st == nullptr) return false;
            }
            const double bx = std::cos(ip.arcAngleRad), by = std::sin(ip.arcAngleRad);
            st->leftX = st->x - layout.wl * bx;
            st->leftY = st->y - layout.wl * by;
            st->rightX = st->x + layout.wr * bx;
            st->rightY = st->y + layout.wr * by;
            startD = ip.addedDistance;
            startX = ip.x;
            startY = ip.y;
            if (!AuxStations(layout, g_stationCount, prev, ip, g_ipPoints[i + 1])) return false;
            continue;
        }

        if (type == kCurveEp || i == n) {
            StationRecord* st;
            if (CoincidesWithLast(ip.x, ip.y, ip.addedDistance, tol)) {
                st = Last();
                // Taking over an angle IP, EP goes after its auxiliary stations: the route
                // ends on the last record.
                if (st != &g_stations[g_stationCount]) {
                    const StationRecord ipStation = *st;
                    std::move(st + 1, g_stations + g_stationCount + 1, st);
                    st = &g_stations[g_stationCount];
                    *st = ipStation;
                }
                st->kind = st->kind == kStationKa2 ? kStationEpOnKa2
                           : st->kind == kStationKe2 || st->kind == kStationKe2BeforeClothoid ? kStationEpOnKe2
                                                                                              : kStationEp;
            } else {
                st = MakeMain(layout, kStationEp, RawName(ip), ip.addedDistance, ip.x, ip.y);
                if (st == nullptr) return false;
                PerpendicularStakes(*st, leg.x, leg.y, layout);
            }
            if (g_epForwardDistance > 0.0) {
                const double s = ip.addedDistance;
                const double end = s + g_epForwardDistance;
                if (!RunSection(layout, s, end, kStationOnStraight, Straight(s, ip.x, ip.y, leg.x, leg.y, layout)))
                    return false;
                if (std::fabs(end - Last()->addedDistance) >= tol) {
                    StationRecord* pls =
                        MakeMain(layout, kStationExtensionEnd, "PLS", end, ip.x + g_epForwardDistance * leg.x,
                                 ip.y + g_epForwardDistance * leg.y);
                    if (pls == nullptr) return false;
                    PerpendicularStakes(*pls, leg.x, leg.y, layout);
                }
            }
            break;
        }

        const IpPoint& next = g_ipPoints[i + 1];
        const Unit out = UnitBetween(ip.x, ip.y, next.x, next.y);
        const double inside = ip.turnSide == 1 ? 1.0 : -1.0;
        const double n1x = -leg.y * inside, n1y = leg.x * inside;
        const double n2x = -out.y * inside, n2y = out.x * inside;
        const double theta0 = RouteAzimuth(prev.x, prev.y, ip.x, ip.y);
        const double thetaOut = RouteAzimuth(ip.x, ip.y, next.x, next.y);
        const double turn = ip.turnSide == 1 ? 1.0 : -1.0;
        const double r = ip.radius;
        auto arc = [&](double ke1Distance, double tau1) -> Geometry {
            return [&, ke1Distance, tau1](double c, StationRecord& st) {
                const double delta = std::fabs(c - ke1Distance) / (2.0 * r);
                const double azimuth = theta0 + turn * (tau1 + delta);
                const double chord = 2.0 * r * std::sin(delta);
                st.x = ip.ke1X + chord * std::cos(azimuth);
                st.y = ip.ke1Y + chord * std::sin(azimuth);
                RadialStakes(st, theta0 + turn * (tau1 + 2.0 * delta), layout);
                return true;
            };
        };
        // A station that stands for BP, KA2 or EC goes on standing for it when a main point
        // merges into it, also after one of no length already did (KA1 of a clothoid shorter
        // than the tolerance, or the KA2 after EC): else the end of the curve before, or BP,
        // is lost from the kinds, and with it the element's end in the exchange files.
        auto promote = [](int32_t kind, int32_t fromBp, int32_t fromKa2, int32_t fromEc,
                          int32_t otherwise) {
            switch (kind) {
                case kStationBp:
                case kStationKa1OnBp:
                    return fromBp;
                case kStationKa2:
                case kStationKa1OnKa2:
                    return fromKa2;
                case kStationKe2:
                case kStationKe2BeforeClothoid:
                case kStationKa1OnKe2:
                    return fromEc;
                default:
                    return otherwise;
            }
        };

        if (type == kCurveClothoid) {
            const double a1 = ip.a1 < 0.001 ? 0.001 : ip.a1;
            const double a2 = ip.a2 < 0.001 ? 0.001 : ip.a2;
            const double l2 = ip.clothoid2.length;
            // KA1
            if (CoincidesWithLast(ip.ka1X, ip.ka1Y, ip.ka1Distance, tol)) {
                StationRecord* st = Last();
                st->kind = promote(st->kind, kStationKa1OnBp, kStationKa1OnKa2, kStationKa1OnKe2, kStationKa1);
                PerpendicularStakes(*st, leg.x, leg.y, layout);
            } else {
                StationRecord* st =
                    MakeMain(layout, kStationKa1, Format("%s%d%s", ka1Prefix, ip.number, suffix1),
                             ip.ka1Distance, ip.ka1X, ip.ka1Y);
                if (st == nullptr) return false;
                PerpendicularStakes(*st, leg.x, leg.y, layout);
            }
            const Geometry entry = [&](double c, StationRecord& st) {
                const double l = std::fabs(c - ip.ka1Distance);
                const double tau = l * l / (2.0 * a1 * a1);
                double x = 0.0, y = 0.0;
                if (CalcUnitClothoid(tau, kSeriesTolerance, &x, &y) != 0) {
                    StopMessage("第１クロソイド区間の座標計算ができませんでした。");
                    return false;
                }
                x = std::fabs(a1 * x);
                y = std::fabs(a1 * y);
                st.x = ip.ka1X + x * leg.x + y * n1x;
                st.y = ip.ka1Y + x * leg.y + y * n1y;
                const double normal = theta0 + turn * tau + kPi / 2.0;
                NormalStakes(st, std::cos(normal), std::sin(normal), layout);
                return true;
            };
            if (!RunSection(layout, ip.ka1Distance, ip.ke1Distance, kStationOnEntryClothoid, entry)) return false;
            // KE1
            if (CoincidesWithLast(ip.ke1X, ip.ke1Y, ip.ke1Distance, tol)) {
                StationRecord* st = Last();
                st->kind = promote(st->kind, kStationKe1OnBp, kStationKe1OnKa2, kStationKe1OnKe2, kStationKe1);
            } else {
                StationRecord* st =
                    MakeMain(layout, kStationKe1, Format("%s%d%s", ke1Prefix, ip.number, suffix1),
                             ip.ke1Distance, ip.ke1X, ip.ke1Y);
                if (st == nullptr) return false;
                RadialStakes(*st, theta0 + turn * ip.clothoid1.tauRad, layout);
            }
            if (!RunSection(layout, ip.ke1Distance, ip.ke2Distance, kStationOnArc,
                            arc(ip.ke1Distance, ip.clothoid1.tauRad)))
                return false;
            // KE2
            const int32_t ke2Kind = ip.a2 > 0.0 ? kStationKe2BeforeClothoid : kStationKe2;
            // Clothoids that meet with no circle meet at one station, however near the
            // tolerance their overlap left KE2 from KE1: kept apart, the two stood at one
            // chainage and the centre line ran back between them.
            if (!(ip.arcLength > 0.0) || CoincidesWithLast(ip.ke2X, ip.ke2Y, ip.ke2Distance, tol)) {
                Last()->kind = ke2Kind;
            } else {
                StationRecord* st =
                    MakeMain(layout, ke2Kind, Format("%s%d%s", ke2Prefix, ip.number, suffix2),
                             ip.ke2Distance, ip.ke2X, ip.ke2Y);
                if (st == nullptr) return false;
                RadialStakes(*st, thetaOut - turn * ip.clothoid2.tauRad, layout);
            }
            const Geometry exit = [&](double c, StationRecord& st) {
                const double l = l2 - std::fabs(c - ip.ke2Distance);
                const double tau = l * l / (2.0 * a2 * a2);
                double x = 0.0, y = 0.0;
                if (CalcUnitClothoid(tau, kSeriesTolerance, &x, &y) != 0) {
                    StopMessage("第２クロソイド区間の座標計算ができませんでした。");
                    return false;
                }
                x = std::fabs(a2 * x);
                y = std::fabs(a2 * y);
                st.x = ip.ka2X - x * out.x + y * n2x;
                st.y = ip.ka2Y - x * out.y + y * n2y;
                const double normal = thetaOut - turn * tau + kPi / 2.0;
                NormalStakes(st, std::cos(normal), std::sin(normal), layout);
                return true;
            };
            if (!RunSection(layout, ip.ke2Distance, ip.ka2Distance, kStationOnExitClothoid, exit)) return false;
            // KA2
            if (!CoincidesWithLast(ip.ka2X, ip.ka2Y, ip.ka2Distance, tol)) {
                StationRecord* st =
                    MakeMain(layout, kStationKa2, Format("%s%d%s", ka2Prefix, ip.number, suffix2),
                             ip.ka2Distance, ip.ka2X, ip.ka2Y);
                if (st == nullptr) return false;
                // Square to the leg out, on which KA2 lies: it may reach past the next IP
                // by up to the tolerance, and the way from it to that IP then runs back.
                PerpendicularStakes(*st, out.x, out.y, layout);
            }
            startD = ip.ka2Distance;
            startX = ip.ka2X;
            startY = ip.ka2Y;
        } else if (type == kCurveEgg) {
            const double a1 = ip.a1 < 0.001 ? 0.001 : ip.a1;
            const double lr = ip.clothoid1.length;
            const bool shrinking = ip.radius > ip.radius2;
            const double sgn = ip.turnSide == 2 ? -1.0 : 1.0;
            const double phi = ip.arcAngleRad;
            const double s = ip.ka1Distance;
            // The point at chainage c and the unit normal of the clothoid there, toward
            // the inside of the bend.
            std::function<bool(double, double*, double*, double*, double*)> place =
                [&](double c, double* px, double* py, double* nx, double* ny) {
                    const double l = shrinking ? lr + std::fabs(c - s) : lr - std::fabs(c - s);
                    const double tau = l * l / (2.0 * a1 * a1);
                    double x = 0.0, y = 0.0;
                    if (CalcUnitClothoid(tau, kSeriesTolerance, &x, &y) != 0) {
                        StopMessage("卵形区間の単位クロソイド計算ができませんでした。");
                        return false;
                    }
                    ClothoidElements el{};
                    double normal = 0.0;
                    if (CalcClothoidElements(tau, a1 * x, a1 * y, a1 * a1 / l, &el, &normal) != 0) {
                        StopMessage("卵形区間のクロソイド諸要素計算ができませんでした。");
                        return false;
                    }
                    const double k = shrinking ? 1.0 : -1.0;
                    const double ang =
                        shrinking ? phi + sgn * el.sigmaRad : phi - sgn * el.sigmaRad;
                    *px = ip.centerX + k * el.chord * std::cos(ang);
                    *py = ip.centerY + k * el.chord * std::sin(ang);
                    // From the tangent angle, not from the normal's foot on the origin
                    // tangent: near the origin that foot lies within a hair of the point.
                    const double toInside = sgn * (tau + kPi / 2.0);
                    const double psi = shrinking ? phi + toInside : phi + kPi - toInside;
                    *nx = std::cos(psi);
                    *ny = std::sin(psi);
                    return true;
                };
            const Geometry egg = [&](double c, StationRecord& st) {
                double px, py, ux, uy;
                if (!place(c, &px, &py, &ux, &uy)) return false;
                st.x = px;
                st.y = py;
                // Left and right as everywhere else: of the direction of travel, taken
                // from a point a little further along.
                double qx, qy, dummyX, dummyY;
                if (!place(c + 1e-3, &qx, &qy, &dummyX, &dummyY)) return false;
                const double rightX = -(qy - py), rightY = qx - px;
                const double toRight = ux * rightX + uy * rightY >= 0.0 ? 1.0 : -1.0;
                NormalStakes(st, toRight * ux, toRight * uy, layout);
                return true;
            };
            const bool eggBare =
                straightBare || std::hypot(ip.ka1X - startX, ip.ka1Y - startY) > tol;
            // The egg's end has a station only where the next IP stands.
            const bool endHasStation =
                i >= n || std::hypot(ip.ka2X - g_ipPoints[i + 1].x, ip.ka2Y - g_ipPoints[i + 1].y) <= tol;
            if (!RunSection(layout, s, ip.ka2Distance, kStationPlus, egg, !eggBare, endHasStation))
                return false;
            startBare = true;
            startD = ip.ka2Distance;
            startX = ip.ka2X;
            startY = ip.ka2Y;
        } else if (type == kCurveCircle) {
            if (CoincidesWithLast(ip.ke1X, ip.ke1Y, ip.ke1Distance, tol)) {
                StationRecord* st = Last();
                st->kind = promote(st->kind, kStationKe1OnBp, kStationKe1OnKa2, kStationKe1OnKe2, kStationKe1);
            } else {
                StationRecord* st = MakeMain(layout, kStationKe1, Format("BC%d", ip.number), ip.ke1Distance,
                                             ip.ke1X, ip.ke1Y);
                if (st == nullptr) return false;
                RadialStakes(*st, theta0, layout);
            }
            const Geometry onArc = arc(ip.ke1Distance, 0.0);
            layout.inner = {g_outputSingleCurveSp != 0, ip.spDistance, kStationPlus, Format("SP%d", ip.number)};
            if (!RunSection(layout, ip.ke1Distance, ip.ke2Distance, kStationOnArc, onArc)) return false;
            if (!InnerBefore(layout, std::numeric_limits<double>::infinity(), onArc)) return false;
            // EC always stands: on an arc shorter than the tolerance it takes SP's spot.
            const Geometry atEc = [&](double, StationRecord& st) {
                st.x = ip.ke2X;
                st.y = ip.ke2Y;
                RadialStakes(st, thetaOut, layout);
                return true;
            };
            if (!Place(layout, SpotRank::kMainPoint, kStationKe2, layout.number,
                       Format("EC%d", ip.number), ip.ke2Distance, atEc))
                return false;
            startD = ip.ke2Distance;
            startX = ip.ke2X;
            startY = ip.ke2Y;
        }
    }

    if (g_makeAuxStations && g_stationCount > 2) ClipAtAngleIps();
    return true;
}

void CalcRoute() {
    // A route refused for its size is left as it was entered.
    const int32_t n = std::clamp(g_ipPointCount, 0, kMaxIpPoints);
    const std::vector<IpPoint> entered(g_ipPoints + 1, g_ipPoints + 1 + n);
    if (!CalcRouteCurves()) return;
    bool tooMany = false;
    if (!CalcRouteStations(&tooMany) && tooMany) std::copy(entered.begin(), entered.end(), g_ipPoints + 1);
}
