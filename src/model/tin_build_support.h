#pragma once
// What the TIN builders share: how a build ended, the poll of their long loop (Q asks to
// stop, the left button shows the TIN so far, one message is passed on) and the state a
// build stopped by the user leaves behind.
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "model/record_block.h"

// How a build ended (for callers and tests).
enum class TinBuildResult {
    kComplete,
    kNothingDone,  // refused before touching the TIN (outline, memory, busy)
    kStopped,      // Q, or Cancel at the outline-crossing question
    kLimit,        // the edge limit or a failed enlargement of the edge block
    kNoCandidate,  // an open side found no point
};
// The result of the last build of either builder.
TinBuildResult LastTinBuildResult();
void SetLastTinBuildResult(TinBuildResult result);

// Set while a builder runs: the message passed on per poll must not start a second build
// inside the first.
extern bool g_tinBuildRunning;

// Runs one build: refuses to start inside a running one (the one message passed on per
// poll could ask for it), records its result, and closes the progress window it opened
// last, so work that waited for the busy state runs only after the build has finished.
// `build` gets a flag to set when it opened the progress window itself. A build that does
// not complete leaves the TIN that was there before it (or none), never the part it made:
// a partial TIN has holes and open sides that later commands would take for terrain.
void RunTinBuild(const std::function<TinBuildResult(bool* openedWindow)>& build);

// The poll of a builder's loop, called after every triangle. At most every
// LongLoopPollInterval() ms it publishes the record count (closed by the end record) to the
// progress window, asks "三角網計算を中止してよろしいですか" while Q is held, shows the TIN
// so far while the left button is held and passes one message on.
class TinBuildPoll {
public:
    explicit TinBuildPoll(uint32_t start) : m_start(start), m_last(start) {}
    // Optional notes written into the progress window: while the left button is held (given
    // the milliseconds since the start) and while SHIFT is held.
    std::function<std::string(uint32_t elapsedMs)> leftButtonNote;
    std::function<std::string()> shiftNote;

    // False when the user confirmed stopping.
    bool Poll(int32_t count);

private:
    uint32_t m_start;
    uint32_t m_last;
    uint32_t m_calls = 0;
};

// Shows the TIN made so far while building: count and end record, the TIN layer on, the
// TIN present, a full repaint of the view.
void PublishPartialTin(int32_t count);

// Copies the outline into `outline` ([1..n], [n+1] = [1]) for a build; false when it has
// fewer than 3 vertices or names a point outside 1..g_pointCount.
bool CopyOutlineForBuild(std::vector<int32_t>& outline, int32_t& count);

// Whether every side of the ring [1..count] ([count+1] = [1]) has a length. A vertex listed
// twice in a row, or two vertices in a row at one place, gives a side with no inside to
// build on: "外周に重複点があります" is shown, with that vertex picked to show where, and the
// result is false.
bool OutlineSidesHaveLength(const std::vector<int32_t>& ring, int32_t count);

// Whether the sides of the ring [1..count] ([count+1] = [1]) meet only at its vertices. A
// vertex lying inside another side is where two parts of the outline touch: that side is split
// there, so the ring passes the vertex twice, and OutlinePassesEachPlaceOnce is asked again of
// the ring so split. Two sides that cross leave no inside to build on: "外周の辺が交差しています"
// is shown with a vertex of each picked, and the result is false. Sides on one line are left.
bool OutlineSidesMeetAtVertices(std::vector<int32_t>& ring, int32_t& count);

// Whether a whole build can follow the ring [1..count]: it passes no place at two of its
// points, and a vertex it passes twice is where two lobes touch, not where it crosses itself.
// Otherwise "外周に重複点があります" is shown with the vertex picked, and the result is false.
bool OutlinePassesEachPlaceOnce(const std::vector<int32_t>& ring, int32_t count);

// Marks the ring's vertices [1..count] usable whatever their points' marks say (invalid, or
// outside by a mark left from before): the front starts from the ring's sides, so each vertex
// is a corner of the TIN, and a search that could not take it as an apex built triangles over
// it or stopped. Before LeaveOutTwins, so that a vertex keeps its place against its twins.
void TakeRingVertices(std::vector<uint8_t>& usable, const std::vector<int32_t>& ring, int32_t count);

// Twins (valid points at exactly one place) make one TIN vertex: of each group of usable
// points (usable[p] != 0) at one X, Y, an outline vertex of the ring [1..count] stays, or
// else the lowest number; the others are cleared from `usable`, so both builders make one
// TIN. Points within a distance stay apart: only the duplicate-point command merges them.
void LeaveOutTwins(std::vector<uint8_t>& usable, const std::vector<int32_t>& ring, int32_t count);

// The value Q of a candidate P for an open side A->B: the circumcentre of A, B and P lies at
// M + Q x h along the normal towards the search side (M the midpoint, 2h the side's length),
// Q = (d2 - h2) / s with d2 = |P - M|^2 and s = 2h times P's distance from the line. The
// builders take d2 and s from P's offsets to the rounded midpoint. Each point's roundings,
// a few units in the last place of d2 + h2 and of its offsets, outweigh s and d2 - h2 for a
// point near the line or beside an end (a point 1e-15 from an outline corner came out at 0
// instead of -1, and lost to a point whose circle held it). The midpoint's own rounding
// (half a unit in the last place at 1e6 m) moves the side by delta: s then errs by up to
// 2h x |delta| and d2 - h2 by 2 x |P - M| x |delta|, which outweighs a point a micrometre
// from an end (its twin beside B came out at 0.17195 instead of 0.17201 and took a circle
// holding another point). This tells when both keep Q within qError x (1 + |Q|) / 2, the
// rounding the builders allow each value.
class CircleValueCheck {
public:
    // sideSlack: the bound on the rounding of s, below which its sign is in doubt; qError:
    // the builders' bound on the rounding of Q relative to 1 + |Q|; h: half the side's
    // length; midpointError: |dx| + |dy| of the rounded midpoint from the true one
    // (MidpointError).
    void SetSide(double sideSlack, double h2, double qError, double h = 0, double midpointError = 0) {
        constexpr double kUlp = std::numeric_limits<double>::epsilon();
        m_sideSlack = sideSlack;
        m_h2 = h2;
        // d2 - h2 is off by 4 ulp x (d2 + h2) at most and s by 3 ulp x |P - M| x |A - B| (L1),
        // with |P - M| <= (d2 + h2) / 2h: both within a quarter of qError x s x (1 + |Q|)
        // when s >= m_share x (d2 + h2).
        m_share = 24 * kUlp / qError;
        // The midpoint's share, an eighth each: Q x 2h x delta / s within qError x Q / 8, and
        // 2 x |P - M| x delta within qError x (s + |d2 - h2|) / 8, that is s x (1 + |Q|).
        // Without an error (an exact midpoint) both are 0 and Trust is as it was.
        const double perQ = 8.00001 * midpointError / qError;
        m_sideFloor = std::max(sideSlack, 2 * h * perQ);
        m_midpointShare = midpointError > 0 ? perQ / h : 0;
    }
    // s and d2 as the builder took them through the midpoint.
    bool Trust(double s, double d2) const {
        const double sum = d2 + m_h2;
        return (s > m_sideFloor) & (s >= m_share * sum) & (s + std::fabs(d2 - m_h2) >= m_midpointShare * sum);
    }
    // The bounds of Trust, for a vectorised form of it.
    double SideSlack() const { return m_sideSlack; }
    double Share() const { return m_share; }
    double SideFloor() const { return m_sideFloor; }
    double MidpointShare() const { return m_midpointShare; }

private:
    double m_sideSlack = 0, m_h2 = 0, m_share = 0, m_sideFloor = 0, m_midpointShare = 0;
};

// How far the rounded 0.5 x (a + b) lies from the true midpoint of a and b (exact but for
// overflow): the error of the sum, halved.
inline double MidpointError(double a, double b) {
    const double sum = a + b;
    const double bPart = sum - a;
    const double aPart = sum - bPart;
    return 0.5 * std::fabs((a - aPart) + (b - bPart));
}

// Q of P for the side A->B from P's offsets to A and B (d2 - h2 = (P - A).(P - B)) and s
// within 2^-40 of itself: within a few units in the last place of 1 + |Q| wherever P lies.
// False when P does not lie strictly on the search side (the left of A->B as drawn).
bool CircleValueFromEnds(double xa, double ya, double xb, double yb, double xp, double yp, double* q);

// A grid index from a coordinate in cell units: clamped to 0..last while still a double, so
// a far (or not finite) value cannot overflow the conversion.
inline int32_t CellIndex(double cells, int32_t last) {
    if (!(cells > 0)) return 0;
    if (cells >= last) return last;
    return static_cast<int32_t>(cells);
}

// The allocator of the builders' large work arrays: blocks of 64 KB and more are mapped on
// their own and ask for huge pages. A build walks all over its arrays, and with small pages
// much of its time would go to page faults and address translation. Freed, they are kept
// for the next build up to a bound (record_block::UnmapWork).
template <typename T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) {}
    static bool Large(size_t n) { return n * sizeof(T) >= record_block::kMapFrom; }
    T* allocate(size_t n) {
        if (!Large(n)) return static_cast<T*>(::operator new(n * sizeof(T)));
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = record_block::MapWork(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (Large(n)) record_block::UnmapWork(p, n * sizeof(T));
        else ::operator delete(p);
    }
    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const {
        return true;
    }
};
template <typename T>
using TinWorkArray = std::vector<T, LargePageAllocator<T>>;
