#include "contour/slice_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "contour/contour_calc.h"
#include "contour/contour_line_guard.h"
#include "contour/level_loop_poll.h"
#include "contour/trace_crossings.h"
#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/progress.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "view/projection.h"
#include "view/view_state.h"

TinSkirtState g_tinSkirt;
int32_t g_skirtFirstPoint = 0;

namespace {
constexpr size_t kStoreSpareBytes = 8192;
constexpr double kSameVertex = 0.000001;
constexpr char kNoStoreMessage[] = "等高線データ用のメモリ確保に失敗しました。";

std::vector<double> g_skippedSliceLevels;

const bool g_registered = [] {
    RegisterDataModelReset([] {
        g_tinSkirt = TinSkirtState();
        g_skirtFirstPoint = 0;
        g_skippedSliceLevels.clear();
    });
    return true;
}();
}  // namespace

// ---- Store -----------------------------------------------------------------------------

int32_t GrowSliceStore() {
    const int32_t had = g_sliceStore.Size();
    if (g_sliceStoreBlocks <= 0) return 0;
    if (g_sliceStore.Resize(g_sliceStoreBlocks, kStoreSpareBytes) != 0) {
        g_sliceStoreBlocks = had;
        return -1;
    }
    return 0;
}

void FreeSliceStore() {
    g_sliceStore.Release();
    g_sliceStoreBlocks = 0;
    g_sliceLineCount = 0;
    g_sliceExtraBlocks = 0;
}

int32_t ClearSliceLines() {
    SliceStoreBlock* store = g_sliceStore.Data();
    if (!store) return 0;
    for (int32_t b = 1; b < g_sliceStore.Size(); ++b) {
        auto* line = reinterpret_cast<SliceLine*>(store[b].bytes);
        line->count = 0;
        line->extraBlocks = 0;
    }
    g_sliceLineCount = 0;
    g_sliceExtraBlocks = 0;
    g_highlightedSliceLine = 0;
    return 1;
}

SliceLine* GetSliceLine(int32_t i) {
    SliceLine* found = nullptr;
    if (i <= 0 || i > g_sliceLineCount) return nullptr;
    ForEachSliceLine([&](int32_t k, SliceLine& line) {
        if (k == i) found = &line;
    });
    return found;
}

int32_t AddSliceLine(const SliceLine& header, const double* xs, const double* ys, bool reverse) {
    const int32_t n = header.count;
    if (n < 0) return -1;
    const int32_t needed = n / kSliceVerticesPerBlock + 1;
    if (g_sliceStoreBlocks < g_sliceExtraBlocks + needed + 10 + g_sliceLineCount + 1) {
        g_sliceStoreBlocks += 500 + needed;
        if (GrowSliceStore() != 0) return -1;
    }
    const int32_t block = g_sliceLineCount + 1 + g_sliceExtraBlocks;
    auto* line = reinterpret_cast<SliceLine*>(g_sliceStore.Data()[block].bytes);
    *line = header;
    line->selected = 0;
    line->extraBlocks = n / kSliceVerticesPerBlock;
    SliceVertex* v = SliceLineVertices(line);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t from = reverse ? n - 1 - k : k;
        v[k] = SliceVertex{xs[from], ys[from], 0, 0, 1};
    }
    ++g_sliceLineCount;
    g_sliceExtraBlocks += line->extraBlocks;
    return 0;
}

// ---- Skirt -----------------------------------------------------------------------------

namespace {
// Puts the TIN and the points back as the saved record has them and drops the skirt.
void RestoreTin(TinSkirtState& s) {
    g_pointCount = s.pointCount;
    SetPointEndMarker();
    for (int32_t i = 1; i <= s.pointCount && i < g_pointsBlock.Size(); ++i) {
        WritePoints()[i].multiUse = s.multiUse[i];
        WritePoints()[i].screenX = s.screenX[i];
        WritePoints()[i].screenY = s.screenY[i];
    }
    // Records past the end marker go back to the zeros they were.
    const int32_t pointsEnd = std::min<int32_t>(g_pointsBlock.Size(),
                                                s.pointCount + 2 + static_cast<int32_t>(s.parent.size()));
    if (s.pointCount + 2 < pointsEnd) PointBlockToWrite().Zero(s.pointCount + 2, pointsEnd);
    g_tinEdgeCount = s.edgeCount;
    if (s.edgeCount > 0)
        std::memcpy(&WriteTinEdges()[1], s.edges.data(), sizeof(TinEdge) * static_cast<size_t>(s.edgeCount));
    SetTinEndRecord();
    const int32_t edgesEnd =
        std::min<int32_t>(g_tinEdgesBlock.Size(), s.edgeCount + 2 + 6 * static_cast<int32_t>(s.parent.size()));
    if (s.edgeCount + 2 < edgesEnd) TinEdgeBlockToWrite().Zero(s.edgeCount + 2, edgesEnd);
    g_holesInverted = s.holesInverted;
    g_skirtFirstPoint = 0;
    s = TinSkirtState();
}

// How the border edges (the TIN on their search side) follow one another. Where the border
// passes a point more than once (a hole cut out of the TIN meeting itself or the outline at
// a point) the pass of an edge that ends there goes on with the edge that closes the fan of
// triangles round the point the edge opens; each pass has a skirt point of its own.
struct BorderPasses {
    std::vector<int32_t> out;       // per point: the border edges starting there
    std::vector<int32_t> starts;    // the border edges, in edge order
    std::vector<int32_t> next, previous, skirt;  // per edge; 0 none

    void Follow(int32_t edgeCount) {
        next.assign(static_cast<size_t>(edgeCount) + 1, 0);
        previous.assign(next.size(), 0);
        skirt.assign(next.size(), 0);
        std::vector<int32_t> firstOut(out.size(), 0);
        bool passedTwice = false;
        for (int32_t e = 1; e <= edgeCount; ++e) {
            const TinEdge& r = g_tinEdges[e];
            if (r.apexBack != kNoApex || !Usable(r)) continue;
            starts.push_back(e);
            const int32_t a = std::abs(r.a);
            if (firstOut[a] == 0) firstOut[a] = e;
            if (out[a] > 1) passedTwice = true;
        }
        std::unordered_map<uint64_t, int32_t> byEnds;
        if (passedTwice)
            for (int32_t e = 1; e <= edgeCount; ++e) byEnds[Key(g_tinEdges[e].a, g_tinEdges[e].b)] = e;
        for (int32_t e : starts) {
            const TinEdge& r = g_tinEdges[e];
            const int32_t b = std::abs(r.b);
            int32_t after = out[b] == 1 ? firstOut[b] : 0;
            if (out[b] > 1) {
                // Round b from the side a, through the triangles, to the border again.
                int32_t from = std::abs(r.a), to = std::abs(r.apexSearch);
                for (int32_t step = 0; step <= edgeCount && to >= 1; ++step) {
                    const auto found = byEnds.find(Key(b, to));
                    if (found == byEnds.end()) break;
                    const TinEdge& t = g_tinEdges[found->second];
                    if (t.apexBack == kNoApex) {
                        if (std::abs(t.a) == b) after = found->second;
                        break;
                    }
                    const int32_t s1 = std::abs(t.apexSearch), s2 = std::abs(t.apexBack);
                    const int32_t other = s1 == from ? s2 : s2 == from ? s1 : 0;
                    from = to;
                    to = other;
                }
                if (after == 0) after = firstOut[b];
            }
            next[e] = after;
            if (after != 0 && previous[after] == 0) previous[after] = e;
        }
    }

private:
    static bool Usable(const TinEdge& r) {
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        return a >= 1 && a <= g_pointCount && b >= 1 && b <= g_pointCount;
    }
    static uint64_t Key(int32_t p, int32_t q) {
        uint32_t a = static_cast<uint32_t>(std::abs(p)), b = static_cast<uint32_t>(std::abs(q));
        if (a > b) std::swap(a, b);
        return (static_cast<uint64_t>(a) << 32) | b;
    }
};
}  // namespace

bool AddTinSkirt() {
    TinSkirtState& s = g_tinSkirt;
    RemoveTinSkirt();
    if (!g_points || !g_tinEdges || g_tinEdgeCount <= 0 || g_pointCount <= 0) return false;
    try {
        s.edges.assign(&g_tinEdges[1], &g_tinEdges[1] + g_tinEdgeCount);
        s.multiUse.resize(static_cast<size_t>(g_pointCount) + 1);
        s.screenX.resize(static_cast<size_t>(g_pointCount) + 1);
        s.screenY.resize(static_cast<size_t>(g_pointCount) + 1);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            s.multiUse[i] = g_points[i].multiUse;
            s.screenX[i] = g_points[i].screenX;
            s.screenY[i] = g_points[i].screenY;
        }
    } catch (const std::bad_alloc&) {
        s = TinSkirtState();
        return false;
    }
    s.pointCount = g_pointCount;
    s.edgeCount = g_tinEdgeCount;
    s.holesInverted = g_holesInverted;

    // The holes would cut the slice lines: the trace runs through the whole TIN.
    for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
        TinEdge& r = WriteTinEdges()[e];
        r.state = 0;
        for (int32_t* f : {&r.a, &r.b, &r.apexBack, &r.apexSearch})
            if (*f < 0 && *f != kNoApex) *f = -*f;
    }
    g_holesInverted = 0;

    // Border successor (screenX) and predecessor (screenY) of every border point.
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].multiUse = 0;
    BorderPasses passes;
    int32_t border = 0;
    try {
        passes.out.assign(static_cast<size_t>(g_pointCount) + 1, 0);
        for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
            const TinEdge& r = g_tinEdges[e];
            if (r.apexBack != kNoApex) continue;
            const int32_t a = std::abs(r.a), b = std::abs(r.b);
            if (a < 1 || a > g_pointCount || b < 1 || b > g_pointCount) continue;
            WritePoints()[a].screenX = b;
            WritePoints()[b].screenY = a;
            ++passes.out[a];
            for (int32_t p : {a, b}) WritePoints()[p].multiUse = 1;
        }
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (g_points[i].multiUse == 1) border += std::max(1, passes.out[i]);
        if (border > 0) passes.Follow(g_tinEdgeCount);
    } catch (const std::bad_alloc&) {
        s.saved = true;
        return false;
    }
    const int32_t first = g_pointCount + 1;
    const bool grown =
        border > 0 && EnsurePointCapacity(g_pointCount + border, 50, 50) == 0 &&
        EnsureTinEdgeCapacity(g_tinEdgeCount + (border + 5) * 10, 1000, 2) == 0;
    s.saved = true;
    try {
        if (grown) s.parent.reserve(static_cast<size_t>(border));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Without room for the skirt the lines are traced over the TIN alone (the holes stay
    // released); removing the skirt still puts everything back.
    if (!grown) return false;

    g_skirtFirstPoint = first;
    // A skirt point for each pass of the border through a point, in point order and for
    // one point in edge order; a border point no edge starts from has one as well.
    std::vector<int32_t> order(passes.starts.begin(), passes.starts.end());
    std::stable_sort(order.begin(), order.end(), [](int32_t e, int32_t f) {
        return std::abs(g_tinEdges[e].a) < std::abs(g_tinEdges[f].a);
    });
    size_t at = 0;
    for (int32_t j = 1; j < first; ++j) {
        if (g_points[j].multiUse != 1) continue;
        const int32_t count = std::max(1, passes.out[j]);
        for (int32_t k = 0; k < count; ++k) {
            RandomPoint& p = WritePoints()[++g_pointCount];
            const RandomPoint& q = g_points[j];
            p = RandomPoint{};
            p.x = q.x;
            p.y = q.y;
            p.z = q.z;
            std::snprintf(p.name, sizeof p.name, "%d", j);
            p.multiUse = j;
            s.parent.push_back(j);
            if (k == 0) WritePoints()[j].multiUse = g_pointCount;
            if (passes.out[j] > 0 && at < order.size()) passes.skirt[order[at++]] = g_pointCount;
        }
    }
    SetPointEndMarker();

    auto append = [](int32_t a, int32_t b, int32_t back, int32_t search) {
        WriteTinEdges()[++g_tinEdgeCount] = TinEdge{a, b, back, search, 0};
    };
    for (int32_t e = 1; e <= s.edgeCount; ++e) {
        TinEdge& r = WriteTinEdges()[e];
        if (r.apexBack != kNoApex) continue;
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        if (a < 1 || a >= first || b < 1 || b >= first) continue;
        const int32_t next = passes.next[e], previous = passes.previous[e];
        const int32_t a2 = passes.skirt[e] != 0 ? passes.skirt[e] : g_points[a].multiUse;
        const int32_t b2 = next != 0 && passes.skirt[next] != 0 ? passes.skirt[next] : g_points[b].multiUse;
        const int32_t before = previous != 0 ? std::abs(g_tinEdges[previous].a) : g_points[a].screenY;
        // The quad A B B' A' as the triangles A B B' and A B' A'. Each of its lines is written
        // once, so the walk crosses each once: the border line itself takes the quad on its
        // back side instead of being written again for it.
        r.apexBack = b2;
        r.state = 1;
        append(a2, b2, kNoApex, a);
        append(a, b2, a2, b);
        append(a, a2, before, b2);
    }
    SetTinEndRecord();
    s.added = true;
    return true;
}

void RemoveTinSkirt() {
    if (!g_tinSkirt.saved) return;
    RestoreTin(g_tinSkirt);
}

// ---- Calculation -----------------------------------------------------------------------

namespace {
// Every pair compared: the rule the grid below must give the same answer as, and the way
// for coordinates the grid cannot key (not finite, or beyond 1e15 tolerances).
bool FirstRepeatByPairs(const std::vector<double>& x, const std::vector<double>& y, double tolerance,
                        int32_t* first, int32_t* second) {
    const auto n = static_cast<int32_t>(std::min(x.size(), y.size()));
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 3; j < n; ++j)
            if (!(std::fabs(x[i] - x[j]) > tolerance) && !(std::fabs(y[i] - y[j]) > tolerance)) {
                *first = i;
                *second = j;
                return true;
            }
    return false;
}
}  // namespace

bool FindFirstRepeatedVertex(const std::vector<double>& x, const std::vector<double>& y, double tolerance,
                             int32_t* first, int32_t* second) {
    const auto n = static_cast<int32_t>(std::min(x.size(), y.size()));
    if (n < 4) return false;
    // A long line compared pair by pair takes seconds: the vertices go into squares of
    // twice the tolerance, and each is compared only with those in the 3 x 3 squares round
    // its own.
    const double cell = 2 * tolerance;
    bool keyed = cell > 0 && std::isfinite(cell);
    using Key = std::pair<int64_t, int64_t>;
    std::vector<Key> keys(static_cast<size_t>(n));
    for (int32_t k = 0; k < n && keyed; ++k) {
        const double a = std::floor(x[k] / cell), b = std::floor(y[k] / cell);
        // Below 1e15 a key is off by a tenth at most: a pair within the tolerance stays in
        // neighbouring squares. (False for NaN too.)
        keyed = std::fabs(a) < 1e15 && std::fabs(b) < 1e15;
        if (keyed) keys[k] = {static_cast<int64_t>(a), static_cast<int64_t>(b)};
    }
    if (!keyed) return FirstRepeatByPairs(x, y, tolerance, first, second);
    // The vertices by square, ascending within each; a square's run in that order.
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&keys](int32_t a, int32_t b) { return keys[a] < keys[b]; });
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()(static_cast<uint64_t>(k.first) * 0x9E3779B97F4A7C15ULL ^
                                         static_cast<uint64_t>(k.second));
        }
    };
    std::unordered_map<Key, std::pair<int32_t, int32_t>, KeyHash> squares;
    squares.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < n;) {
        int32_t e = k + 1;
        while (e < n && keys[order[e]] == keys[order[k]]) ++e;
        squares.emplace(keys[order[k]], std::make_pair(k, e));
        k = e;
    }
    for (int32_t i = 0; i + 3 < n; ++i) {
        int32_t best = n;
        for (int64_t da = -1; da <= 1; ++da)
            for (int64_t db = -1; db <= 1; ++db) {
                const auto found = squares.find({keys[i].first + da, keys[i].second + db});
                if (found == squares.end()) continue;
                const auto end = order.begin() + found->second.second;
                for (auto it = std::lower_bound(order.begin() + found->second.first, end, i + 3);
                     it != end && *it < best; ++it)
                    if (!(std::fabs(x[i] - x[*it]) > tolerance) && !(std::fabs(y[i] - y[*it]) > tolerance)) {
                        best = *it;
                        break;
                    }
            }
        if (best < n) {
            *first = i;
            *second = best;
            return true;
        }
    }
    return false;
}

namespace {
// One polyline of a level on its way into the store.
struct SliceCopy {
    std::vector<double> x, y;
    std::vector<int32_t> endA, endB;  // the crossed edge's ends; 0 for smoothed vertices
    std::vector<int32_t> trace;       // the vertex's place in the trace; 0 for smoothed ones
    void Clear() {
        x.clear();
        y.clear();
        endA.clear();
        endB.clear();
        trace.clear();
    }
    // Takes the vertex when it differs from the last one taken by more than the tolerance.
    // Of two within it, one lying on a TIN point stands for both (after the first vertex,
    // which closes the ring): another line of the level may pass through that point, and the
    // other one's place a hair off it would cross that line.
    void Take(double vx, double vy, int32_t a, int32_t b, int32_t at = 0) {
        if (!x.empty() && !(std::fabs(vx - x.back()) > kSameVertex) &&
            !(std::fabs(vy - y.back()) > kSameVertex)) {
            if (x.size() > 1 && OnEnd(vx, vy, a, b) && !OnEnd(x.back(), y.back(), endA.back(), endB.back())) {
                x.back() = vx;
                y.back() = vy;
                endA.back() = a;
                endB.back() = b;
                trace.back() = at;
            }
            return;
        }
        x.push_back(vx);
        y.push_back(vy);
        endA.push_back(a);
        endB.push_back(b);
        trace.push_back(at);
    }
    int32_t Size() const { return static_cast<int32_t>(x.size()); }
    // Makes the last vertex repeat the first. The ring's closing vertex is its first one
    // again; when the vertex before it lay within the tolerance, Take kept that one instead,
    // so it closes the ring: the first moves onto it when it lies on a TIN point, else it
    // moves onto the first.
    void Close() {
        if (x.size() < 2 || (x.back() == x.front() && y.back() == y.front())) return;
        if (OnEnd(x.back(), y.back(), endA.back(), endB.back()) &&
            !OnEnd(x.front(), y.front(), endA.front(), endB.front())) {
            x.front() = x.back();
            y.front() = y.back();
        } else {
            x.back() = x.front();
            y.back() = y.front();
        }
    }

private:
    // Whether the vertex lies exactly on an end of its crossed edge.
    static bool OnEnd(double vx, double vy, int32_t a, int32_t b) {
        for (const int32_t end : {std::abs(a), std::abs(b)})
            if (end >= 1 && end <= g_pointCount && g_points[end].x == vx && g_points[end].y == vy) return true;
        return false;
    }
};

class SliceBuilder {
public:
    SliceBuilder(ContourWorkspace& ws, const SliceCalcSettings& s) : m_ws(ws), m_s(s) {
        m_dataLimit = g_tinSkirt.added ? g_skirtFirstPoint : g_pointCount + 1;
        // The TIN's apex over each border line the skirt hangs from.
        if (g_tinSkirt.added)
            for (int32_t e = 1; e <= g_tinSkirt.edgeCount; ++e) {
                const TinEdge& r = g_tinEdges[e];
                if (r.state != 1) continue;
                const int32_t apex = std::abs(r.apexSearch);
                if (apex >= 1 && apex < m_dataLimit) m_borderApex[BorderKey(std::abs(r.a), std::abs(r.b))] = apex;
            }
        if (g_tinSkirt.added) {
            m_borderPoint.assign(static_cast<size_t>(m_dataLimit), false);
            for (const int32_t p : g_tinSkirt.parent)
                if (p >= 1 && p < m_dataLimit) m_borderPoint[static_cast<size_t>(p)] = true;
        }
    }

    // The lines of the level, traced at `traced`, into the store; false when the store could
    // not grow. Smoothed lines are kept clear of the level sets in `barriers`, of each other
    // and of themselves.
    bool Build(double level, double traced, int32_t attribute, double* areaSum, ContourLevelBarriers* barriers) {
        *areaSum = 0;
        m_traced = traced;
        m_level = level;
        m_pending.clear();
        int32_t start = 1;
        for (int32_t i = 2; i <= m_ws.traceCount; ++i) {
            if (m_ws.tracePen[i] != 3) continue;
            Polyline(start, i - 1);
            start = i;
        }
        if (m_ws.traceCount >= 1) Polyline(start, m_ws.traceCount);
        if (barriers && Smoothing()) Settle(*barriers);
        for (Pending& p : m_pending) {
            m_copy = std::move(p.line);
            if (!Finish(p, level, attribute, areaSum)) return false;
        }
        return true;
    }

private:
    bool IsData(int32_t p) const {
        const int32_t a = std::abs(p);
        return a >= 1 && a < m_dataLimit;
    }
    bool DataVertex(int32_t k) const { return IsData(m_copy.endA[k]) && IsData(m_copy.endB[k]); }
    // Whether vertex k lies on the TIN's border: on a border line, or on a border point to
    // within the same-vertex tolerance. A line there runs along the skirt's line round
    // the TIN, and smoothed it would leave that line and enclose ground or water where
    // the TIN meets the level only along its border.
    bool BorderVertex(int32_t k) const {
        const int32_t a = std::abs(m_copy.endA[k]), b = std::abs(m_copy.endB[k]);
        if (m_borderApex.count(BorderKey(a, b))) return true;
        for (const int32_t p : {a, b})
            if (p >= 1 && static_cast<size_t>(p) < m_borderPoint.size() && m_borderPoint[static_cast<size_t>(p)] &&
                !(std::fabs(g_points[p].x - m_copy.x[k]) > kSameVertex) &&
                !(std::fabs(g_points[p].y - m_copy.y[k]) > kSameVertex))
                return true;
        return false;
    }

    // A line of the level, taken and smoothed, waiting for the level's other lines.
    struct Pending {
        SliceCopy line, traced;  // traced: before smoothing
        bool closed = false;
        int32_t hills = 0, basins = 0;
    };

    bool Smoothing() const { return m_s.method == 1 || m_s.method == 2; }

    void Polyline(int32_t first, int32_t last) {
        const int32_t segments = last - first;
        bool closed =
            m_ws.traceX[first] == m_ws.traceX[last] && m_ws.traceY[first] == m_ws.traceY[last];
        // A ring round a point met by three triangles has three sides.
        if (segments < (closed ? 3 : 4)) return;
        m_copy.Clear();
        for (int32_t i = first; i <= last; ++i)
            m_copy.Take(m_ws.traceX[i], m_ws.traceY[i], m_ws.traceEndA[i], m_ws.traceEndB[i], i);
        if (m_copy.Size() < 4) return;
        if (closed) m_copy.Close();
        if (!closed) closed = CutAtFirstRepeat();
        if (!closed && m_s.rangeMode != 0) {
            const int32_t n = m_copy.Size();
            ShowMessage(FormatString("閉合していない等高線がありました。標高値［%8.3fm]\n"
                                     " X1:%.3f Y1:%.3f\n X2:%.3f Y2:%.3f",
                                     UnsignedWhenZero(m_level, 3), m_copy.x[0], m_copy.y[0], m_copy.x[n - 1],
                                     m_copy.y[n - 1]),
                        "", msg::kOk | msg::kIconInformation);
        }
        int32_t hills = 0, basins = 0;
        if (closed) CountSides(&hills, &basins);
        if (closed && hills == 0 && basins == 0) CountEvidence(&hills, &basins);
        Pending& p = m_pending.emplace_back();
        p.closed = closed;
        p.hills = hills;
        p.basins = basins;
        if (Smoothing()) {
            p.traced = m_copy;
            Smooth(closed);
        }
        p.line = std::move(m_copy);
    }

    // The smoothed lines as they are to be written, tested against the level sets, each other
    // and themselves; one that meets any is written as traced.
    void Settle(ContourLevelBarriers& barriers) {
        std::vector<double> x, y;
        std::vector<GuardedContourLine> lines(m_pending.size());
        std::vector<bool> asTraced(m_pending.size());
        for (size_t k = 0; k < m_pending.size(); ++k) {
            Pending& p = m_pending[k];
            GuardedContourLine& l = lines[k];
            l.first = static_cast<int32_t>(x.size());
            x.insert(x.end(), p.traced.x.begin(), p.traced.x.end());
            y.insert(y.end(), p.traced.y.begin(), p.traced.y.end());
            l.last = static_cast<int32_t>(x.size()) - 1;
            l.closed = p.closed;
            asTraced[k] = p.line.x == p.traced.x && p.line.y == p.traced.y;
            // A level set that did not fit the trace keeps no line from the next level's.
            if (!barriers.complete) p.line = p.traced;
            l.x = p.line.x;
            l.y = p.line.y;
        }
        if (!barriers.complete) return;
        SettleContourLines(x.data(), y.data(), lines, barriers, std::move(asTraced));
        for (size_t k = 0; k < m_pending.size(); ++k) {
            Pending& p = m_pending[k];
            if (lines[k].x == p.traced.x && lines[k].y == p.traced.y) p.line = p.traced;
        }
    }

    bool Finish(const Pending& p, double level, int32_t attribute, double* areaSum) {
        const bool closed = p.closed;
        const int32_t hills = p.hills, basins = p.basins;
        const int32_t n = m_copy.Size();

        double area = 0;
        bool clockwise = true;
        if (closed && n >= 4) {
            int orientation = 1;
            Localise();
            PolygonArea(m_localX.data(), m_localY.data(), n, &area, &orientation);
            // Orientation 1: a negative sum of (X[k+1] - X[k]) (Y[k] + Y[k+1]), clockwise on the
            // map (north up, east to the right).
            clockwise = orientation == 1;
            area = RoundedAsPrinted(area, std::clamp(m_s.areaDecimals, 0, 9));
            if (std::fabs(area) <= m_s.minimumArea) {
                if (m_s.dropSmall) return true;
                area = 0;
            }
        }
        SliceLine header{};
        header.count = n;
        header.elevation = level;
        header.attribute = attribute;
        header.area = area;
        if (!closed) {
            header.kind = 2;
            header.valid = 0;
        } else if (hills == 0 && basins == 0) {
            // Along the skirt only. Round the TIN it holds what the range mode asks for; round
            // a hole cut out of the TIN it takes the hole out of the line round it.
            const bool hole = m_s.rangeMode != 0 && RingsAHole();
            header.kind = m_s.rangeMode == 1 ? (hole ? 1 : 0) : m_s.rangeMode == 2 ? (hole ? 0 : 1) : 2;
            header.valid = m_s.rangeMode == 0 ? 0 : 1;
        } else {
            header.kind = basins > hills ? 1 : 0;
            header.valid = 1;
        }
        if (area == 0) header.valid = 0;
        if (header.valid) *areaSum += header.kind == 0 ? area : -area;
        return Store(header, closed && !clockwise);
    }

    // An open polyline that meets itself: the part between its first repeated vertex pair.
    bool CutAtFirstRepeat() {
        int32_t i = 0, j = 0;
        if (!FindFirstRepeatedVertex(m_copy.x, m_copy.y, kSameVertex, &i, &j)) return false;
        for (auto* v : {&m_copy.x, &m_copy.y}) {
            v->erase(v->begin() + j + 1, v->end());
            v->erase(v->begin(), v->begin() + i);
        }
        for (auto* v : {&m_copy.endA, &m_copy.endB, &m_copy.trace}) {
            v->erase(v->begin() + j + 1, v->end());
            v->erase(v->begin(), v->begin() + i);
        }
        m_copy.x.back() = m_copy.x.front();
        m_copy.y.back() = m_copy.y.front();
        return true;
    }

    // Whether the closed copy holds ground (a hill) or lower ground (a basin), from the data
    // triangles its trace crosses. In a triangle crossed from side P-Q to side P-R the lone
    // corner P lies to the left of the line's way when P, Q, R turn left, and a level line
    // keeps the lower ground on one side all along: which side does not hang on the ring's
    // shape, so spikes along points on the level and rings a hair wide are judged as well.
    // Nothing is counted where the ring turns no way or the triangles lie flat in plan.
    void CountSides(int32_t* hills, int32_t* basins) {
        const int32_t n = m_copy.Size();
        Localise();
        double twiceArea = 0;  // > 0: the ring turns left, its inside is on the left
        for (int32_t k = 0; k + 1 < n; ++k)
            twiceArea += m_localX[k] * m_localY[k + 1] - m_localX[k + 1] * m_localY[k];
        if (twiceArea == 0 || m_copy.trace.front() < 1 || m_copy.trace.back() <= m_copy.trace.front()) return;
        for (int32_t i = m_copy.trace.front() + 1; i <= m_copy.trace.back(); ++i) {
            const int32_t a0 = std::abs(m_ws.traceEndA[i - 1]), b0 = std::abs(m_ws.traceEndB[i - 1]);
            const int32_t a1 = std::abs(m_ws.traceEndA[i]), b1 = std::abs(m_ws.traceEndB[i]);
            int32_t p, q, r;
            if (a0 == a1 && b0 != b1)
                p = a0, q = b0, r = b1;
            else if (a0 == b1 && b0 != a1)
                p = a0, q = b0, r = a1;
            else if (b0 == a1 && a0 != b1)
                p = b0, q = a0, r = b1;
            else if (b0 == b1 && a0 != a1)
                p = b0, q = a0, r = a1;
            else
                continue;
            if (!IsData(p) || !IsData(q) || !IsData(r)) continue;
            const RandomPoint &pp = g_points[p], &pq = g_points[q], &pr = g_points[r];
            const int turn = OrientSign(pp.x, pp.y, pq.x, pq.y, pr.x, pr.y);
            if (turn == 0) continue;
            const bool leftLower = (turn > 0) == (pp.z < m_traced);
            if (leftLower == (twiceArea > 0))
                ++*basins;
            else
                ++*hills;
        }
    }

    // Whether the data edges the line crosses rise inward (a hill) or fall inward (a basin).
    // The edge's two ends lie on the two sides of the line; the end below the traced level
    // never lies on it, the end above does where the line passes through a point on the
    // level, and then the lower end alone tells the side.
    void CountEvidence(int32_t* hills, int32_t* basins) {
        const int32_t n = m_copy.Size();
        Localise();
        const double* xs = m_localX.data();
        const double* ys = m_localY.data();
        double twiceArea = 0;  // > 0: the ring turns left, its inside is on the left
        for (int32_t k = 0; k + 1 < n; ++k) twiceArea += xs[k] * ys[k + 1] - xs[k + 1] * ys[k];
        auto side = [&](const RandomPoint& p) { return Side(p.x, p.y); };
        for (int32_t k = 0; k < n && *hills <= 5 && *basins <= 5; ++k) {
            if (!DataVertex(k)) continue;
            const RandomPoint& pa = g_points[std::abs(m_copy.endA[k])];
            const RandomPoint& pb = g_points[std::abs(m_copy.endB[k])];
            if ((pa.z < m_traced) == (pb.z < m_traced)) continue;  // not crossed (a point left out)
            const RandomPoint& lower = pa.z < m_traced ? pa : pb;
            const RandomPoint& upper = pa.z < m_traced ? pb : pa;
            // +1: the upper side is inside. Two ends found on one side say nothing.
            const int below = side(lower), above = side(upper);
            int inward = 0;
            if (below != 0 && above != 0)
                inward = below != above ? above : 0;
            else if (below != 0 && upper.z == m_traced)
                inward = -below;
            else if (above != 0 && below == 0)
                inward = above;
            // A ring drawn tight round points just off the level passes within the tolerance
            // of the ends. The line's segment in the next triangle still splits it into the
            // higher end's side and the lower end's side.
            if (inward == 0) inward = HigherEndSide(k, upper, twiceArea);
            if (inward > 0) ++*hills;
            if (inward < 0) ++*basins;
        }
    }

    // Whether a closed line that runs along the skirt only rings a hole cut out of the TIN:
    // the triangles inside the border it follows lie outside it.
    bool RingsAHole() {
        if (!g_tinSkirt.added) return false;
        const int32_t n = m_copy.Size();
        Localise();
        for (int32_t k = 0; k < n; ++k) {
            // A vertex on the diagonal of a skirt quad lies on the border line A-B.
            int32_t d = std::abs(m_copy.endA[k]), t = std::abs(m_copy.endB[k]);
            if (IsData(t)) std::swap(d, t);
            if (!IsData(d) || t < g_skirtFirstPoint || t > g_pointCount) continue;
            const int32_t b = g_tinSkirt.parent[static_cast<size_t>(t - g_skirtFirstPoint)];
            if (b == d) continue;  // the skirt's vertical edge
            const auto found = m_borderApex.find(BorderKey(d, b));
            if (found == m_borderApex.end()) continue;
            const RandomPoint& p = g_points[d];
            const RandomPoint& q = g_points[b];
            const RandomPoint& s = g_points[found->second];
            const int c = Side((p.x + q.x + s.x) / 3, (p.y + q.y + s.y) / 3);
            if (c != 0) return c < 0;
        }
        return false;
    }

    // The copy taken from its first vertex (far from the origin the products of the
    // geometry lose the digits that a thin ring lies in), for Side and the area.
    void Localise() {
        const size_t n = m_copy.x.size();
        m_localX.resize(n);
        m_localY.resize(n);
        for (size_t k = 0; k < n; ++k) {
            m_localX[k] = m_copy.x[k] - m_copy.x[0];
            m_localY[k] = m_copy.y[k] - m_copy.y[0];
        }
    }

    // +1 inside the closed copy, -1 outside, 0 on it or not known; after Localise.
    int Side(double x, double y) const {
        int c = 0;
        if (ClassifyPointInPolygon(0, m_localX.data(), m_localY.data(), m_copy.Size(), x - m_copy.x[0],
                                   y - m_copy.y[0], kSameVertex, &c) != 0)
            return 0;
        return c == kPolygonInside ? 1 : c == kPolygonOutside ? -1 : 0;
    }

    static uint64_t BorderKey(int32_t p, int32_t q) {
        if (p > q) std::swap(p, q);
        return (static_cast<uint64_t>(static_cast<uint32_t>(p)) << 32) | static_cast<uint32_t>(q);
    }

    // +1 when the higher end of vertex k's edge lies inside the closed ring, -1 outside, 0
    // when the line gives no direction there.
    int HigherEndSide(int32_t k, const RandomPoint& higher, double twiceArea) const {
        const int32_t n = m_copy.Size();
        if (n < 4 || twiceArea == 0) return 0;
        const double px = m_copy.x[k], py = m_copy.y[k];
        // The next vertex along the ring that differs from this one (last = first).
        for (int32_t step = 1; step < n - 1; ++step) {
            const int32_t j = (k + step) % (n - 1);
            const double dx = m_copy.x[j] - px, dy = m_copy.y[j] - py;
            if (dx == 0 && dy == 0) continue;
            const double cross = dx * (higher.y - py) - dy * (higher.x - px);
            if (cross == 0) return 0;
            return (cross > 0) == (twiceArea > 0) ? 1 : -1;
        }
        return 0;
    }

    // Smooths the runs of vertices on data edges; the parts along the skirt or the border keep the
    // outline.
    void Smooth(bool closed) {
        const int32_t n = m_copy.Size();
        SliceCopy out;
        auto keep = [&](int32_t k) { out.Take(m_copy.x[k], m_copy.y[k], m_copy.endA[k], m_copy.endB[k]); };
        auto smoothRun = [&](int32_t from, int32_t to, bool ring) {
            const int32_t s = to - from;
            if (s < 3) {
                for (int32_t k = from; k <= to; ++k) keep(k);
                return;
            }
            const int32_t m = SmoothContourPolyline(m_ws, &m_copy.x[from], &m_copy.y[from], s, ring,
                                                    m_s.method, m_s.smoothness);
            if (m < 2) {
                for (int32_t k = from; k <= to; ++k) keep(k);
                return;
            }
            if (ring) {
                for (int32_t k = 1; k <= m; ++k) out.Take(m_ws.smoothX[k], m_ws.smoothY[k], 0, 0);
                return;
            }
            // The run's ends stay where the trace put them, so the parts join.
            keep(from);
            for (int32_t k = 2; k < m; ++k) out.Take(m_ws.smoothX[k], m_ws.smoothY[k], 0, 0);
            keep(to);
        };
        int32_t run = -1;
        for (int32_t k = 0; k < n; ++k) {
            if (DataVertex(k) && !BorderVertex(k)) {
                if (run < 0) run = k;
                continue;
            }
            if (run >= 0) smoothRun(run, k - 1, false);
            run = -1;
            keep(k);
        }
        if (run >= 0) smoothRun(run, n - 1, run == 0 && closed);
        if (closed && out.Size() > 0) {
            out.x.back() = out.x.front();
            out.y.back() = out.y.front();
        }
        if (out.Size() >= 4) m_copy = std::move(out);
    }

    bool Store(const SliceLine& header, bool reverse) {
        return AddSliceLine(header, m_copy.x.data(), m_copy.y.data(), reverse) == 0;
    }

    ContourWorkspace& m_ws;
    const SliceCalcSettings& m_s;
    int32_t m_dataLimit;
    double m_traced = 0, m_level = 0;
    std::vector<Pending> m_pending;
    std::vector<double> m_localX, m_localY;
    std::unordered_map<uint64_t, int32_t> m_borderApex;
    std::vector<bool> m_borderPoint;  // per data point: on the border the skirt hangs from
    SliceCopy m_copy;
};

// The level a row is traced at. The walk goes through points on the level, so no
// tolerance moves it off them (one counted ground up to it above the level as lower and
// moved every line by the tolerance over the slope); each space takes the ground exactly on
// its level as its own: storage space and closed parts the points at or below it (a level
// a hair higher), ground space those at or above it, so a platform's top at the level
// counts as ground there as a pond's flat bottom counts as water.
double TracedSliceLevel(double level, int32_t rangeMode) {
    return rangeMode == 1 ? level : std::nextafter(level, INFINITY);
}

}  // namespace

const std::vector<double>& SkippedSliceLevels() { return g_skippedSliceLevels; }

SliceCalcResult CalcSliceContours(std::vector<SliceLevelArea>& rows, const SliceCalcSettings& s) {
    static bool running = false;
    if (running || IsProgressWindowOpen()) return SliceCalcResult::kBusy;
    g_skippedSliceLevels.clear();
    if (g_tinPresent == 0 || g_tinEdgeCount <= 0) {
        ShowMessage("三角網作成が終了していません。", "", msg::kOk | msg::kIconQuestion);
        return SliceCalcResult::kNoTin;
    }
    if (rows.empty()) return SliceCalcResult::kNoLevels;
    if (!ContourToleranceUsable(g_contourLevelTolerance)) {
        ShowMessage(kContourToleranceMessage, "", msg::kOk | msg::kIconInformation);
        return SliceCalcResult::kBadTolerance;
    }
    running = true;
    struct EndOfRun {
        bool& running;
        ~EndOfRun() {
            RemoveTinSkirt();
            running = false;
        }
    } endOfRun{running};

    // Smoothed lines keep to the TIN with its holes released: its border, before the skirt
    // hangs from it.
    const bool smoothing = s.method == 1 || s.method == 2;
    const ContourGround ground = smoothing ? ContourGround(ContourBorderSegments()) : ContourGround();
    AddTinSkirt();
    if (g_tinSkirt.added) {
        // The skirt reaches past every traced level, so that a level at the highest point
        // or above it still has storage space over the whole TIN, and one at the lowest
        // point or below it ground space.
        double low = g_pointZMin, high = g_pointZMax;
        for (const SliceLevelArea& r : rows) {
            const double traced = TracedSliceLevel(r.elevation, s.rangeMode);
            if (!std::isfinite(traced)) continue;
            low = std::min(low, traced);
            high = std::max(high, traced);
        }
        for (int32_t i = g_skirtFirstPoint; i <= g_pointCount; ++i) {
            const int32_t parent = g_tinSkirt.parent[static_cast<size_t>(i - g_skirtFirstPoint)];
            WritePoints()[i].z = s.rangeMode == 0   ? WritePoints()[parent].z
                            : s.rangeMode == 1 ? low - 1
                                               : high + 1;
        }
    }
    ContourWorkspace ws;
    if (!ws.Allocate()) {
        ShowMessage(
            "スプライン計算領域が不足しています。\n点数を減らして保存し、再度読み込んで"
            "再計算してみてください。",
            "", msg::kOk | msg::kIconWarning);
        return SliceCalcResult::kNoMemory;
    }
    SliceCalcSettings settings = s;
    ClearSliceLines();
    for (SliceLevelArea& r : rows) r.area = 0, r.computed = false;
    g_contourCurrentLevel = rows.front().elevation;
    OpenProgressWindow(progress::kContourLevel, "面積計算中");
    LevelLoopPoll poll("面積計算を中止してよろしいですか");
    SliceBuilder builder(ws, settings);
    ContourLevelBarriers barriers;
    barriers.ground = &ground;
    SliceCalcResult result = SliceCalcResult::kDone;
    for (SliceLevelArea& r : rows) {
        if (!poll.Poll()) {
            result = SliceCalcResult::kStopped;
            break;
        }
        r.area = 0;
        g_contourCurrentLevel = r.elevation;
        // A row repeating an earlier row's elevation (an inserted row is a copy) takes its
        // area: its lines traced again would be counted twice at that level.
        const auto same = std::find_if(rows.data(), &r, [&](const SliceLevelArea& o) { return o.elevation == r.elevation; });
        if (same != &r) {
            r.area = same->area;
            r.computed = same->computed;
            continue;
        }
        const double traced = TracedSliceLevel(r.elevation, s.rangeMode);
        // Smoothed lines stay within half the gap to the nearest other level.
        double half = g_pointZMax - g_pointZMin + 1;
        for (const SliceLevelArea& o : rows)
            if (o.elevation != r.elevation) half = std::min(half, std::fabs(o.elevation - r.elevation) / 2);
        if ((smoothing ? TraceContourLevelWithBarriers(ws, traced, half, barriers) : TraceContourLevel(ws, traced)) != 0) {
            g_skippedSliceLevels.push_back(r.elevation);
            continue;
        }
        // Lines of one level in triangles thinner than a crossing point's rounding meet at
        // their shared point instead of crossing there.
        SettleTraceCrossings(ws);
        double sum = 0;
        const int32_t linesBefore = g_sliceLineCount, extraBefore = g_sliceExtraBlocks;
        if (!builder.Build(r.elevation, traced, r.attribute, &sum, smoothing ? &barriers : nullptr)) {
            // The lines of the finished levels stay, with their areas; this level's part is
            // taken back so that the lines and the areas agree.
            g_sliceLineCount = linesBefore;
            g_sliceExtraBlocks = extraBefore;
            r.area = 0;
            if (IsProgressWindowOpen()) CloseProgressWindow();
            ShowMessage(kNoStoreMessage, "", msg::kOk | msg::kIconError);
            result = SliceCalcResult::kStoreFull;
            break;
        }
        r.area = sum;
        r.computed = true;
    }
    if (IsProgressWindowOpen()) CloseProgressWindow();
    g_dataChanged = -1;
    g_sliceContoursLoaded = g_sliceLineCount > 0 ? -1 : 0;
    g_showSliceContours = -1;
    g_redrawMask = -1;
    InvalidateProjection();
    std::string done = result == SliceCalcResult::kStopped ? "面積計算を中止しました。" : "面積計算終了";
    if (!g_skippedSliceLevels.empty())
        done += "\n点数が多すぎて計算できなかった標高: " + FormatSkippedLevels(g_skippedSliceLevels);
    if (result != SliceCalcResult::kStoreFull)
        ShowMessage(done, "", msg::kOk | msg::kIconInformation | msg::kSystemModal);
    return result;
}
