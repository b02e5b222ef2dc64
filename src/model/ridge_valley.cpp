/*
 * Rearranges a TIN by flipping the diagonals of convex quadrilaterals, mainly around level
 * (equal-height) triangles and between equal-height, consecutively numbered points.
 * CorrectRidgesValleys builds point lists and runs a Corrector. Classify sorts records into
 * excluded or free, flagging grid-cell level edges. Pair flips and consecutive-apex flips follow,
 * then up to kMaxPasses level passes that walk chains of level triangles and flip them, and a last
 * sweep over flat edges. The record state words carry the run's classes and are zeroed at the end;
 * point hidden bytes carry cell counts and candidate marks.
 */
#include "model/ridge_valley.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "model/exact_predicates.h"
#include "model/holes.h"
#include "model/terrain_data.h"
#include "model/tin_point_lists.h"
#include "platform/text_io.h"
#include "shell/status_text.h"

namespace {
// For |z| of 8 or more, neighbouring doubles are already about 1.78e-15 apart, so there this
// tolerance means exact equality.
constexpr double kLevelTolerance = 1e-15;
constexpr double kWholeNumberTolerance = 1e-8;
// Run also stops at the first pass that flips nothing.
constexpr int32_t kMaxPasses = 16;
// Walk also stops once the chain holds kMaxChainRecords records.
constexpr int32_t kMaxWalkSteps = 800;
constexpr size_t kMaxChainRecords = 120;

// State words of the run.
constexpr int32_t kStateExcluded = 3;
// Lies outside the 0x0F bits that LevelPass and Walk test, yet any nonzero state stops a record
// from being flipped in a chain.
constexpr int32_t kStateGridLevelEdge = 0x10;
// Hidden-byte marks of ridge and valley candidates and the grid-cell counter.
constexpr int8_t kMarkAbove = 0x01;
constexpr int8_t kMarkBelow = 0x02;
// Cells are counted in steps of four, so the two low bits stay free for the marks; the count stops
// at kGridCellLimit.
constexpr int8_t kGridCellStep = 4;
constexpr int8_t kGridCellLimit = 16;

// Indices are used by absolute value, since a negative index is a mark or hole sign.
const RandomPoint& P(int32_t i) { return g_points[std::abs(i)]; }
double Z(int32_t i) { return P(i).z; }
// kNoApex is refused whatever its value; any other index must name a loaded point by absolute
// value.
bool ValidIndex(int32_t i) {
    const int32_t a = std::abs(i);
    return i != kNoApex && a >= 1 && a <= g_pointCount;
}
// Only bit 0x02 is tested, so kStateExcluded still counts after LevelPass clears bit 0.
bool Excluded(int32_t state) { return (state & 0x02) != 0; }

// Plan cross product of (q - p) and (r - p).
double Cross(int32_t p, int32_t q, int32_t r) {
    const RandomPoint &a = P(p), &b = P(q), &c = P(r);
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}
double PlanLength(int32_t p, int32_t q) { return std::hypot(P(q).x - P(p).x, P(q).y - P(p).y); }

struct Vec3 {
    double x, y, z;
};
Vec3 Sub(int32_t p, int32_t q) { return {P(p).x - P(q).x, P(p).y - P(q).y, P(p).z - P(q).z}; }
Vec3 CrossV(const Vec3& u, const Vec3& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
double Dot(const Vec3& u, const Vec3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
double Norm(const Vec3& u) { return std::sqrt(Dot(u, u)); }

// A name starting with '_' takes its point out of the rearrangement.
bool NameExcluded(int32_t i) { return P(i).name[0] == '_'; }

// A flipped record is shown by negative ends; Classify of the next run turns them back.
void Mark(int32_t record) {
    TinEdge& e = WriteTinEdges()[record];
    e.a = -std::abs(e.a);
    e.b = -std::abs(e.b);
}

// The record joining p and q: stored p -> q (forward true) or q -> p.
int32_t FindEither(const TinPointLists& lists, int32_t p, int32_t q, bool* forward) {
    // Find gives 0 when no record is stored in that direction.
    if (const int32_t r = lists.Find(p, q)) {
        *forward = true;
        return r;
    }
    *forward = false;
    return lists.Find(q, p);
}

// Its methods share the TIN through the globals. m_count totals the flips of every phase and
// m_pass holds the last level pass run.
class Corrector {
public:
    Corrector(TinPointLists& lists, bool mark, double angle)
        : m_lists(lists), m_mark(mark), m_angle(angle) {}

    int32_t Run(bool showStatus);
    int32_t LastPass() const { return m_pass; }

private:
    bool Flip(int32_t r) {
        if (!FlipTinEdgeLinked(m_lists, r)) return false;
        if (m_mark) Mark(r);
        return true;
    }
    void Classify(double limit);
    void PairFlips();
    void ConsecutiveApexFlips();
    void MarkCandidates();
    void MarkCandidate(int32_t d, int8_t bit, int32_t p, int32_t n);
    int32_t LevelPass(int32_t pass);
    bool Walk(int32_t start, int32_t b, int32_t n, int32_t o, std::vector<int32_t>& chain,
              int32_t* firstApex) const;

    TinPointLists& m_lists;
    bool m_mark;
    double m_angle;
    int32_t m_count = 0;
    int32_t m_pass = 0;
};

// Leaves every record excluded (kStateExcluded), free (0), or free and flagged as a grid-cell
// level edge. `limit` is the largest allowed |cosine| of a cell corner.
void Corrector::Classify(double limit) {
    // A line on a hole triangle is not turned: the hole would lose the triangle.
    const std::set<TriangleCorners> holes = HoleTriangles();
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        TinEdge& e = WriteTinEdges()[r];
        // Records with no back apex or with an index out of range are never touched.
        if (e.apexBack == kNoApex || !ValidIndex(e.a) || !ValidIndex(e.b) ||
            !ValidIndex(e.apexBack) || !ValidIndex(e.apexSearch)) {
            e.state = kStateExcluded;
            continue;
        }
        // Both apexes negative means a hole record, whose ends are kept negative.
        if (e.apexBack < 0 && e.apexSearch < 0) {  // a hole
            e.a = -std::abs(e.a);
            e.b = -std::abs(e.b);
            e.state = kStateExcluded;
            continue;
        }
        if (e.a < 0) {  // a mark of an earlier run or of the watershed search
            e.a = std::abs(e.a);
            e.b = std::abs(e.b);
            // apexSearch keeps its sign, and a negative one excludes the record just below.
            e.apexBack = std::abs(e.apexBack);
        }
        e.state = 0;
        const int32_t a = std::abs(e.a), b = std::abs(e.b), k = std::abs(e.apexBack);
        const int32_t s = std::abs(e.apexSearch);
        // A hole on one side only is not terrain to rearrange either.
        if (e.apexSearch < 0 || holes.count(SortedCorners(a, b, k)) || holes.count(SortedCorners(a, b, s)) ||
            NameExcluded(a) || NameExcluded(b) || NameExcluded(k) || NameExcluded(s))
            e.state = kStateExcluded;
        // Whole either side: a height read or computed a hair below its whole metre
        // (434.99999999999994 for 4.35 * 100) is as whole as one a hair above.
        const double za = Z(a);
        // Records whose end a has a whole height skip only the grid-cell count below.
        if (std::fabs(za - std::round(za)) < kWholeNumberTolerance) continue;
        const double ak = PlanLength(a, k), as = PlanLength(a, s);
        const double bs = PlanLength(b, s), bk = PlanLength(b, k);
        // A zero side would divide by zero in the tests below.
        if (!(bs > 0 && bk > 0 && ak > 0 && as > 0)) continue;
        const double cosKas = ((P(k).x - P(a).x) * (P(s).x - P(a).x) +
                               (P(k).y - P(a).y) * (P(s).y - P(a).y)) /
                              (ak * as);
        // A grid cell needs opposite sides within 20 % of each other, the shorter side at least a
        // fifth of the longer, and the corner at a within m_angle degrees of a right angle. This
        // holds because limit = cos(angle - 90°) = sin(angle). With angle 30 the limit is 0.5,
        // which lets 60°..120° pass.
        if (std::fabs(ak / bs - 1) <= 0.2 && std::fabs(as / bk - 1) <= 0.2 &&
            std::min(ak, as) / std::max(ak, as) >= 0.2 && std::fabs(cosKas) <= limit) {
            // Each corner gains kGridCellStep per cell, so hidden > 7 below means it lies in at
            // least two cells.
            for (int32_t p : {a, b, k, s})
                if (WritePoints()[p].hidden < kGridCellLimit) WritePoints()[p].hidden += kGridCellStep;
        }
    }
    // With angle 0, no edge is flagged and the cell counts go unused.
    if (m_angle == 0) return;
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        TinEdge& e = WriteTinEdges()[r];
        // Only free edges whose ends have exactly one height are flagged.
        if (e.state != 0 || Z(e.a) != Z(e.b)) continue;
        bool grid = true;
        for (int32_t p : {e.a, e.b, e.apexBack, e.apexSearch}) grid = grid && P(p).hidden > 7;
        if (grid) e.state |= kStateGridLevelEdge;
    }
}

// Where the TIN crosses between two consecutively numbered points of one elevation through
// a neighbouring record, two flips in a row join them.
void Corrector::PairFlips() {
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        const TinEdge& e = g_tinEdges[r];
        if (e.state != 0) continue;
        const int32_t a = std::abs(e.a), b = std::abs(e.b), k = std::abs(e.apexBack);
        const int32_t s = std::abs(e.apexSearch);
        const double za = Z(a), zb = Z(b), zk = Z(k), zs = Z(s);
        // Skips level edges, equal apexes, and quads whose corners form two equal pairs across the
        // quad.
        if (za == zb || zs == zk || (za == zk && zb == zs) || (za == zs && zk == zb)) continue;
        int32_t ref, from, to;
        // An apex at the height of an end picks the edge beyond it: s probes edge s-a and k probes
        // k-b. The other apex becomes the reference, and the point beyond must be its
        // consecutively numbered twin.
        if (zs == za || zs == zb) {
            ref = k, from = s, to = a;
        } else if (zk == za || zk == zb) {
            ref = s, from = k, to = b;
        } else {
            continue;
        }
        int32_t probed = m_lists.Find(from, to);
        int32_t far;
        if (probed != 0) {
            far = g_tinEdges[probed].apexBack;
        } else {
            probed = m_lists.Find(to, from);
            if (probed == 0) continue;
            far = g_tinEdges[probed].apexSearch;
        }
        // The probed record is flipped as well, so it must be free.
        if (g_tinEdges[probed].state != 0 || !ValidIndex(far)) continue;
        const int32_t f = std::abs(far);
        // Example: a reference of 40 and a far point of 41 at the same height pass, while 40 and
        // 42 do not.
        if (std::abs(f - ref) != 1 || Z(f) != Z(ref)) continue;
        if (!IsQuadConvexAtEdge(r) || !IsQuadConvexAtEdge(probed)) continue;
        const int32_t signA = g_tinEdges[r].a, signB = g_tinEdges[r].b;
        if (!Flip(r)) continue;
        // If the second flip fails, the first is undone by an unmarked flip and the end signs are
        // set back as they were.
        if (!Flip(probed)) {
            FlipTinEdgeLinked(m_lists, r);
            TinEdge& back = WriteTinEdges()[r];
            back.a = signA < 0 ? -std::abs(back.a) : std::abs(back.a);
            back.b = signB < 0 ? -std::abs(back.b) : std::abs(back.b);
            continue;
        }
        // Counted only once both flips are in.
        m_count += 2;
    }
}

void Corrector::ConsecutiveApexFlips() {
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        const TinEdge& e = g_tinEdges[r];
        if (e.state != 0) continue;
        const int32_t k = std::abs(e.apexBack), s = std::abs(e.apexSearch);
        const double za = Z(e.a), zb = Z(e.b), zs = Z(s);
        if (zs != Z(k) || za == zb || std::abs(s - k) != 1) continue;
        // Flips when the apexes' height lies strictly between the ends' heights. Example: za 10,
        // zb 12 and zs 11 give (-1)(1) = -1 < -0.001, while a product near zero is left alone.
        if ((za - zs) * (zb - zs) < -0.001 && Flip(r)) ++m_count;
    }
}

// Marks d with `bit` when the vector from p to d, pushed 0.7 edge lengths along the left normal of
// p -> n, lies within 60° of that normal (cosine above 0.5).
void Corrector::MarkCandidate(int32_t d, int8_t bit, int32_t p, int32_t n) {
    const double nx = -(P(n).y - P(p).y), ny = P(n).x - P(p).x;
    const double vx = P(d).x - P(p).x + 0.7 * nx, vy = P(d).y - P(p).y + 0.7 * ny;
    const double lengths = std::hypot(nx, ny) * std::hypot(vx, vy);
    if (lengths > 0 && (nx * vx + ny * vy) / lengths > 0.5) WritePoints()[std::abs(d)].hidden |= bit;
}

void Corrector::MarkCandidates() {
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        const TinEdge& e = g_tinEdges[r];
        if (Excluded(e.state) || e.apexBack == kNoApex) continue;
        const int32_t a = e.a, b = e.b, k = e.apexBack, s = e.apexSearch;
        const double za = Z(a), zb = Z(b), zk = Z(k), zs = Z(s);
        // Only edges whose ends share one height. The apex at that height gets kMarkAbove when the
        // other apex is higher and kMarkBelow when it is lower.
        if (za != zb) continue;
        const bool levelK = ElevationsEqual3(nullptr, za, zb, zk);
        const bool levelS = ElevationsEqual3(nullptr, za, zb, zs);
        if (zs > zk && levelK) MarkCandidate(k, kMarkAbove, a, b);
        if (zs > zk && levelS) MarkCandidate(s, kMarkBelow, b, a);
        if (zk > zs && levelS) MarkCandidate(s, kMarkAbove, b, a);
        if (zk > zs && levelK) MarkCandidate(k, kMarkBelow, a, b);
    }
}

// Follows the level triangles from (b, n, o) across their edges; the records crossed go
// into the chain after the start record.
bool Corrector::Walk(int32_t start, int32_t b, int32_t n, int32_t o, std::vector<int32_t>& chain,
                     int32_t* firstApex) const {
    // Every triangle crossed into must have all three corners within kLevelTolerance of b's
    // height.
    const double level = Z(b);
    chain.assign(1, start);
    *firstApex = 0;
    struct Probe {
        int32_t from, to;
        bool back;  // the level triangle sought lies on the record's back side
        int32_t newB, newN;
    };
    // Each step probes the edges b-o and o-n of the current triangle in both stored directions. Of
    // up to two level neighbours, the longer edge wins, and the later one wins on equal length.
    for (int32_t step = 0; step < kMaxWalkSteps && chain.size() < kMaxChainRecords; ++step) {
        const Probe probes[4] = {{b, o, true, b, o},
                                 {o, n, true, o, n},
                                 {n, o, false, o, n},
                                 {o, b, false, b, o}};
        int32_t taken = -1, takenRecord = 0, successes = 0;
        double takenLength = 0;
        for (int32_t i = 0; i < 4 && successes < 2; ++i) {
            const Probe& pr = probes[i];
            const int32_t rec = m_lists.Find(pr.from, pr.to);
            if (rec == 0) continue;
            const TinEdge& e = g_tinEdges[rec];
            const int32_t apex = pr.back ? e.apexBack : e.apexSearch;
            if (!ValidIndex(apex) || !ElevationsEqual3(&level, Z(e.a), Z(e.b), Z(apex))) continue;
            const double length = PlanLength(e.a, e.b);
            if (successes == 0 || length >= takenLength) {
                taken = i;
                takenRecord = rec;
                takenLength = length;
            }
            ++successes;
        }
        // With no level neighbour, the chain ends.
        if (taken < 0) return true;
        const TinEdge& e = g_tinEdges[takenRecord];
        // Stops at a record with any low state bit (an excluded one) or one whose ends are
        // consecutively numbered.
        if ((e.state & 0x0F) != 0 || std::abs(std::abs(e.a) - std::abs(e.b)) == 1) return true;
        const Probe& pr = probes[taken];
        const int32_t newO = std::abs(pr.back ? e.apexBack : e.apexSearch);
        const int32_t nb = pr.newB, nn = pr.newN;
        const double l2 = PlanLength(nb, nn) * PlanLength(nb, nn);
        if (!(l2 > 0)) return true;
        // newO's foot must lie on the crossed edge or within half its length beyond either end (t
        // in -0.5..1.5), and newO must be no farther off than 1.2 edge lengths. Otherwise the walk
        // stops.
        const double t = ((P(newO).x - P(nb).x) * (P(nn).x - P(nb).x) +
                          (P(newO).y - P(nb).y) * (P(nn).y - P(nb).y)) /
                         l2;
        const double distance = std::fabs(Cross(nb, nn, newO)) / std::sqrt(l2);
        if (t < -0.5 || t > 1.5 || distance > 1.2 * std::sqrt(l2)) return true;
        chain.push_back(takenRecord);
        if (*firstApex == 0) *firstApex = newO;
        b = nb;
        n = nn;
        o = newO;
    }
    // Always true; callers use only the chain and the first apex.
    return true;
}

int32_t Corrector::LevelPass(int32_t pass) {
    int32_t flipped = 0;
    // Candidate marks are rebuilt each pass from the TIN as the last pass left it, while the cell
    // counts in the higher bits stay.
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].hidden &= ~(kMarkAbove | kMarkBelow);
    MarkCandidates();
    // Clears bit 0 of every state; kStateExcluded keeps bit 0x02.
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) g_tinEdges[r].state &= ~1;

    std::vector<int32_t> chain;
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        const TinEdge& e = g_tinEdges[r];
        if ((e.state & 0x0F) != 0 || e.apexBack == kNoApex) continue;
        const int32_t a = std::abs(e.a), bb = std::abs(e.b), k = std::abs(e.apexBack);
        const int32_t s = std::abs(e.apexSearch);
        const bool levelBack = ElevationsEqual3(nullptr, Z(a), Z(bb), Z(k));
        const bool levelSearch = ElevationsEqual3(nullptr, Z(a), Z(bb), Z(s));
        // Exactly one side must be level. Then b-n is the edge of that triangle along this record,
        // o is its apex and v is the apex of the other triangle.
        if (levelBack == levelSearch) continue;
        const int32_t b = levelBack ? a : bb, n = levelBack ? bb : a;
        const int32_t o = levelBack ? k : s, v = levelBack ? s : k;
        const double length = PlanLength(b, n);
        if (!(length > 0)) continue;
        const double l2 = length * length;
        // t places o's foot along b -> n (0 at b, 1 at n). q is 0 at the middle, 1 at either end,
        // and above 2 beyond -0.5 or 1.5. dO and dV are the distances of o and v from the line,
        // divided by its length.
        const double t = ((P(o).x - P(b).x) * (P(n).x - P(b).x) +
                          (P(o).y - P(b).y) * (P(n).y - P(b).y)) /
                         l2;
        const double q = std::fabs(1 - 2 * t);
        const double dO = std::fabs(Cross(b, n, o)) / l2, dV = std::fabs(Cross(b, n, v)) / l2;
        const bool above = Z(v) > Z(b);
        // Skipped when the level triangle is taller than the other side allows: a ratio above 1
        // when v is higher, or above 1.8 when lower. Example: dO 0.3 and dV 0.2 give 1.5, which is
        // kept only when v is lower.
        if (q > 2 || !(dV > 0) || dO / dV > (above ? 1.0 : 1.8)) continue;
        const int8_t bit = above ? kMarkAbove : kMarkBelow;
        // An end already marked for this direction is never taken on pass 1. Later it is taken
        // only with dO up to 0.5, and when dO exceeds 0.2 only with o's foot away from the ends (q
        // up to 0.75).
        if ((P(b).hidden | P(n).hidden) & bit) {
            if (pass == 1 || (dO > 0.2 && q > 0.75) || dO > 0.5) continue;
        }
        // Consecutively numbered ends allow only a low level triangle (dO up to 0.25).
        if (std::abs(b - n) == 1 && dO > 0.25) continue;
        bool rightAngle = false;
        if (IsQuadConvexAtEdge(r)) {
            const double bo = PlanLength(b, o);
            const double dotB = (P(o).x - P(b).x) * (P(n).x - P(b).x) +
                                (P(o).y - P(b).y) * (P(n).y - P(b).y);
            const double dotN = (P(n).x - P(o).x) * (P(n).x - P(b).x) +
                                (P(n).y - P(o).y) * (P(n).y - P(b).y);
            const double cosB = bo > 0 ? std::fabs(dotB) / (bo * length) : 0;
            const double cosN = bo > 0 ? std::fabs(dotN) / (bo * length) : 0;
            // A corner at b or n within about 5.7° of a right angle (|cos| below 0.1) needs the
            // diagonal k-s to leave each half of the quad at least 1/64 of its area.
            if (cosB < 0.1 || cosN < 0.1) {
                rightAngle = true;
                const double areaA = std::fabs(Cross(k, s, a)), areaB = std::fabs(Cross(k, s, bb));
                const double sum = areaA + areaB;
                if (areaA < sum / 64 || areaB < sum / 64) continue;
            }
        }
        int32_t firstApex = 0;
        // The chain always starts with r.
        Walk(r, b, n, o, chain, &firstApex);
        if (m_angle != 0) {
            int32_t grid = 0;
            for (int32_t c : chain)
                if (g_tinEdges[c].state & kStateGridLevelEdge) ++grid;
            // With a nonzero angle, a chain holding more than two grid level edges is left
            // unflipped.
            if (grid > 2) continue;
        }
        if (rightAngle && chain.size() > 1) {
            // A right-angle start with a longer chain flips only when b and n lie strictly on
            // opposite sides of the line from v to the first apex crossed.
            const double sb = Cross(v, firstApex, b), sn = Cross(v, firstApex, n);
            if (!(sb * sn < 0)) continue;
        }
        for (int32_t c : chain) {
            // Flips run in chain order and stop at the first record with any state bit or a
            // refused flip; the flips already made stay.
            if (g_tinEdges[c].state != 0 || !Flip(c)) break;
            ++m_count;
            ++flipped;
        }
    }
    return flipped;
}

int32_t Corrector::Run(bool showStatus) {
    const double limit = std::cos((m_angle - 90) * M_PI / 180);
    if (showStatus) SetStatusText("三角網組換え中...");
    // Clean hidden bytes, so the counts and marks of an earlier run do not carry over.
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].hidden = 0;
    Classify(limit);
    PairFlips();
    ConsecutiveApexFlips();
    for (int32_t pass = 1; pass <= kMaxPasses; ++pass) {
        m_pass = pass;
        const int32_t flipped = LevelPass(pass);
        if (showStatus) SetStatusText(FormatString("  %3d 個組替え (LOOP %d 回)", m_count, pass));
        // m_pass keeps the number of the last pass run.
        if (flipped == 0) break;
    }
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        if (g_tinEdges[r].state != 0) continue;
        // A last sweep over records still free.
        if (IsFlatRidgeValleyEdge(m_lists, r) && Flip(r)) ++m_count;
    }
    return m_count;
}
}  // namespace

// Gives 1 when a and b lie strictly on opposite sides of the line through k and s. A corner on
// that line, a boundary record or an apex out of range gives 0.
int32_t IsQuadConvexAtEdge(int32_t record) {
    const TinEdge& e = g_tinEdges[record];
    if (e.apexBack == kNoApex || !ValidIndex(e.apexBack) || !ValidIndex(e.apexSearch)) return 0;
    // Decided exactly: a corner on the other diagonal, or a hair beyond it, rounded the
    // wrong way would let the flip fold a triangle over its neighbour.
    const RandomPoint &k = P(e.apexBack), &s = P(e.apexSearch), &a = P(e.a), &b = P(e.b);
    return OrientSign(k.x, k.y, s.x, s.y, a.x, a.y) * OrientSign(k.x, k.y, s.x, s.y, b.x, b.y) < 0 ? 1 : 0;
}

// With a reference, all three heights must lie within kLevelTolerance of it; without one, every
// pair must.
int32_t ElevationsEqual3(const double* reference, double z1, double z2, double z3) {
    auto near = [](double u, double v) { return std::fabs(u - v) <= kLevelTolerance; };
    if (reference) return near(z1, *reference) && near(z2, *reference) && near(z3, *reference);
    return near(z1, z2) && near(z1, z3) && near(z2, z3);
}

int32_t FlipTinEdgeLinked(TinPointLists& lists, int32_t record) {
    TinEdge& e = WriteTinEdges()[record];
    // Every check comes before the first write, so a 0 leaves the TIN as it was.
    if (e.apexBack == kNoApex || !IsQuadConvexAtEdge(record)) return 0;
    const int32_t a = std::abs(e.a), b = std::abs(e.b), k = std::abs(e.apexBack);
    const int32_t s = std::abs(e.apexSearch);
    // The outer edges in the circuit A -> K -> B -> S -> A and the apex each takes.
    const int32_t ends[4][2] = {{a, k}, {k, b}, {b, s}, {s, a}};
    const int32_t newApex[4] = {s, s, k, k};
    int32_t outer[4];
    bool forward[4];
    for (int i = 0; i < 4; ++i) {
        // Each outer edge must exist in one direction or the other and must not be this record.
        outer[i] = FindEither(lists, ends[i][0], ends[i][1], &forward[i]);
        if (outer[i] == 0 || outer[i] == record) return 0;
    }
    // c1 counts the a-side outer records (a-k, s-a) stored in circuit direction, and c2 the b-side
    // ones (k-b, b-s). With none stored that way, the flip is refused.
    const int c1 = int{forward[0]} + int{forward[3]};
    const int c2 = int{forward[1]} + int{forward[2]};
    if (c1 == 0 && c2 == 0) return 0;
    for (int i = 0; i < 4; ++i) {
        TinEdge& o = WriteTinEdges()[outer[i]];
        // Each outer record's apex facing the quad becomes the far corner of its new triangle.
        // That is s for a-k and k-b, and k for b-s and s-a. It is written as apexSearch when the
        // record runs in circuit direction, else as apexBack, with the sign of its apexSearch.
        const int32_t value = o.apexSearch < 0 ? -newApex[i] : newApex[i];
        (forward[i] ? o.apexSearch : o.apexBack) = value;
    }
    // Keeps the mark sign on the ends and the hole sign on the apexes.
    const int32_t endSign = e.a < 0 ? -1 : 1, apexSign = e.apexSearch < 0 ? -1 : 1;
    // The new diagonal runs k -> s when c1 < c2 and s -> k otherwise, with the apexes swapped to
    // match.
    if (c1 < c2) {
        e = TinEdge{endSign * k, endSign * s, apexSign * b, apexSign * a, e.state};
    } else {
        e = TinEdge{endSign * s, endSign * k, apexSign * a, apexSign * b, e.state};
    }
    lists.MoveFirst(record, a);
    return 1;
}

int32_t IsFlatRidgeValleyEdge(const TinPointLists& lists, int32_t record) {
    const TinEdge& e = g_tinEdges[record];
    // Only unmarked records with a back apex qualify.
    if (e.apexBack == kNoApex || e.a < 0 || !ValidIndex(e.apexBack)) return 0;
    const int32_t a = e.a, b = std::abs(e.b), k = std::abs(e.apexBack);
    const int32_t s = std::abs(e.apexSearch);
    // Both ends must have exactly the same height.
    if (Z(a) != Z(b)) return 0;
    // p is the 3D normal of triangle a, b, k, and side tells which side of that plane s lies on.
    // With s on the positive side, both apexes must be at or above the edge; on the negative side,
    // at or below; in the plane, the result is 0.
    const Vec3 p = CrossV(Sub(b, a), Sub(k, a));
    const double side = Dot(Sub(s, a), p);
    if (side > 0 && !(Z(k) >= Z(b) && Z(s) >= Z(b))) return 0;
    if (side < 0 && !(Z(k) <= Z(b) && Z(s) <= Z(b))) return 0;
    if (!(side > 0 || side < 0)) return 0;
    // q = (s - a) x (b - a). Edges a-k and k-b are judged against p, and b-s and s-a against q.
    const Vec3 q = CrossV(Sub(s, a), Sub(b, a));
    const int32_t ends[4][2] = {{a, k}, {k, b}, {b, s}, {s, a}};
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        int32_t apex;
        // Takes the apex beyond each outer edge in either stored direction; a missing edge gives
        // 0.
        if (const int32_t r = lists.Find(ends[i][0], ends[i][1])) {
            apex = g_tinEdges[r].apexBack;
        } else if (const int32_t r2 = lists.Find(ends[i][1], ends[i][0])) {
            apex = g_tinEdges[r2].apexSearch;
        } else {
            return 0;
        }
        if (!ValidIndex(apex)) return 0;
        const Vec3& normal = i < 2 ? p : q;
        const Vec3 w = Sub(apex, a);
        const double lengths = Norm(normal) * Norm(w);
        if (!(lengths > 0)) return 0;
        // Cosines within 0.08 of zero count neither way.
        const double c = Dot(normal, w) / lengths;
        if (c > 0.08) ++positive;
        if (c < -0.08) ++negative;
    }
    // 1 only when all four cosines clearly have the sign opposite to side.
    return (side < 0 && positive == 4) || (side > 0 && negative == 4) ? 1 : 0;
}

int32_t CorrectRidgesValleys(int32_t showStatus, int32_t markFlips, double angle) {
    // NaN becomes 0, and the angle is held to 0..45 degrees.
    const double a = std::clamp(std::isnan(angle) ? 0.0 : angle, 0.0, 45.0);
    std::optional<TinPointLists> lists;
    try {
        lists.emplace(false);
    } catch (const std::bad_alloc&) {
        // Without memory for the point lists, nothing is changed.
        return kRidgeValleyNoMemory;
    }
    Corrector corrector(*lists, markFlips != 0, a);
    const int32_t count = corrector.Run(showStatus != 0);
    if (showStatus) SetStatusText(FormatString("  %3d 個組替え (LOOP %d 回)", count, corrector.LastPass()));
    // The state words belong to this run only, so every record ends with state 0.
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) g_tinEdges[r].state = 0;
    // Set even when no flip was made.
    g_dataChanged = 1;
    return count;
}
