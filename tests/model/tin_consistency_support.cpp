#include "tin_consistency_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "model/terrain_data.h"
#include "tin_cgal_support.h"

namespace tincheck {
namespace {

bool IsPoint(int32_t v) { return v != kNoApex && std::abs(v) >= 1 && std::abs(v) <= g_pointCount; }

Triangle Sorted(int32_t a, int32_t b, int32_t c) {
    Triangle t{std::abs(a), std::abs(b), std::abs(c)};
    std::sort(t.begin(), t.end());
    return t;
}

// Twice the signed plan area of p, q, r in the map's counterclockwise sense (X north, Y
// east), as the records' search sides are oriented.
double Turn(int32_t p, int32_t q, int32_t r) {
    const RandomPoint &a = g_points[std::abs(p)], &b = g_points[std::abs(q)], &c = g_points[std::abs(r)];
    return (b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y);
}

// Whether p, q, r turn counterclockwise on the map, by CGAL's exact predicate: a sliver a
// hair wide near 1e6 is judged by its true turn, not a rounded one.
bool TurnsLeft(int32_t p, int32_t q, int32_t r) {
    using tintest::MapPoint;
    return CGAL::orientation(MapPoint(std::abs(p)), MapPoint(std::abs(q)), MapPoint(std::abs(r))) == CGAL::LEFT_TURN;
}

struct Holding {
    int32_t records = 0;
    int32_t searchHolders = 0;
    int32_t holeHolders = 0;
};

}  // namespace

std::string Report::Text(size_t most) const {
    std::ostringstream out;
    for (size_t i = 0; i < faults.size() && i < most; ++i) out << "  " << faults[i] << "\n";
    if (faults.size() > most) out << "  ... " << faults.size() - most << " more\n";
    return out.str();
}

Report CheckTinRecords() {
    Report rep;
    auto fault = [&rep](const std::string& s) { rep.faults.push_back(s); };
    std::map<std::pair<int32_t, int32_t>, int32_t> lines;
    std::map<Triangle, Holding> held;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const std::string at = "record " + std::to_string(i) + " (" + std::to_string(r.a) + "," +
                               std::to_string(r.b) + "," + std::to_string(r.apexBack) + "," +
                               std::to_string(r.apexSearch) + ")";
        if (!IsPoint(r.a) || !IsPoint(r.b) || !IsPoint(r.apexSearch) ||
            (r.apexBack != kNoApex && !IsPoint(r.apexBack))) {
            fault(at + ": a field that is no point");
            continue;
        }
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        if (++lines[{std::min(a, b), std::max(a, b)}] == 2) fault(at + ": a second record of its line");
        // The forms written: plain; hole (all four negative, the missing back apex kept);
        // a mark on the end points (flip, bad line, watershed) with the search apex plain.
        const bool hole = r.a < 0 && r.b < 0 && r.apexSearch < 0 && (r.apexBack == kNoApex || r.apexBack < 0);
        const bool plainSearch = r.apexSearch > 0 && (r.a > 0) == (r.b > 0);
        if (!hole && !plainSearch) fault(at + ": a sign form no edit writes");
        if (!TurnsLeft(r.a, r.b, r.apexSearch)) fault(at + ": search side not counterclockwise");
        Holding& s = held[Sorted(r.a, r.b, r.apexSearch)];
        ++s.records;
        ++s.searchHolders;
        if (hole) ++s.holeHolders;
        if (r.apexBack != kNoApex) {
            if (!TurnsLeft(r.b, r.a, r.apexBack)) fault(at + ": back side not counterclockwise");
            ++held[Sorted(r.a, r.b, r.apexBack)].records;
        }
    }
    for (const auto& [t, h] : held) {
        const std::string name =
            "triangle " + std::to_string(t[0]) + "-" + std::to_string(t[1]) + "-" + std::to_string(t[2]);
        rep.triangles.insert(t);
        if (h.records != 3) fault(name + ": held by " + std::to_string(h.records) + " records");
        if (h.searchHolders == 0) fault(name + ": on no record's search side");
        if (h.holeHolders != 0 && h.holeHolders != h.searchHolders) fault(name + ": half hole");
        if (h.holeHolders != 0) rep.holes.insert(t);
    }
    return rep;
}

double PlanArea(const Triangle& t) { return 0.5 * std::fabs(Turn(t[0], t[1], t[2])); }

double PlanArea(const std::set<Triangle>& ts) {
    double sum = 0;
    for (const Triangle& t : ts) sum += PlanArea(t);
    return sum;
}

}  // namespace tincheck
