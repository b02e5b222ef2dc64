#include "model/tin_build_support.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <tuple>

#include "model/exact_predicates.h"
#include "model/grid_walk.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "view/view_state.h"

namespace {
TinBuildResult g_lastResult = TinBuildResult::kNothingDone;
}  // namespace

bool g_tinBuildRunning = false;

TinBuildResult LastTinBuildResult() { return g_lastResult; }
void SetLastTinBuildResult(TinBuildResult result) { g_lastResult = result; }

bool TinBuildPoll::Poll(int32_t count) {
    // The clock is read only now and then; a poll interval of 0 (tests) polls every time.
    if ((++m_calls & 63) != 0 && LongLoopPollInterval() > 0) return true;
    const uint32_t now = TickCount();
    if (now - m_last < LongLoopPollInterval()) return true;
    m_last = now;
    // The array stays closed at every poll, so whatever runs in between sees whole records.
    g_tinEdgeCount = count;
    SetTinEndRecord();
    RefreshProgressWindow();
    const int answer =
        AskToStopWhenRequested("三角網計算を中止してよろしいですか", msg::kOkCancel | msg::kIconQuestion);
    if (answer == msg::kIdOk) return false;
    if (answer != 0) InvalidateAndUpdateView();
    if (IsKeyDown(key::kMouseLeft)) {
        if (leftButtonNote) ShowProgressNote(leftButtonNote(now - m_start));
        PublishPartialTin(count);
    }
    if (shiftNote && IsKeyDown(key::kShift)) ShowProgressNote(shiftNote());
    PumpOneMessage();
    return true;
}

void PublishPartialTin(int32_t count) {
    g_tinEdgeCount = count;
    SetTinEndRecord();
    g_showTin = -1;
    g_tinPresent = -1;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

bool CopyOutlineForBuild(std::vector<int32_t>& outline, int32_t& count) {
    const int32_t n = g_outline.Count();
    if (n < 3 || n > kIndexListMaxVertices) return false;
    count = n;
    outline.assign(n + 2, 0);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t p = g_outline[i];
        if (p < 1 || p > g_pointCount) return false;
        outline[i] = p;
    }
    outline[n + 1] = outline[1];
    return true;
}

namespace {

// The outline cannot be built on: the user is told, with the vertex picked to show where.
void RefuseOutlineAt(int32_t vertex) {
    g_pickedPoint = vertex;
    g_pickedPoint2 = 0;
    ShowMessage("外周に重複点があります", "", msg::kOk | msg::kIconInformation | msg::kSystemModal);
    InvalidateAndUpdateView();
}

}  // namespace

bool OutlineSidesHaveLength(const std::vector<int32_t>& ring, int32_t count) {
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t a = ring[i], b = ring[i + 1];
        if (a != b && (g_points[a].x != g_points[b].x || g_points[a].y != g_points[b].y)) continue;
        RefuseOutlineAt(a);
        return false;
    }
    return true;
}

bool OutlineSidesMeetAtVertices(std::vector<int32_t>& ring, int32_t& count) {
    const int32_t n = count;
    if (n < 3) return true;
    auto at = [&](int32_t i) -> const RandomPoint& { return g_points[ring[i]]; };
    double lowX = at(1).x, highX = lowX, lowY = at(1).y, highY = lowY;
    for (int32_t i = 1; i <= n; ++i) {
        // Places that are no numbers are left to the builders, as elsewhere.
        if (!std::isfinite(at(i).x) || !std::isfinite(at(i).y)) return true;
        lowX = std::min(lowX, at(i).x);
        highX = std::max(highX, at(i).x);
        lowY = std::min(lowY, at(i).y);
        highY = std::max(highY, at(i).y);
    }
    // The sides by the cells of a grid over the ring's box that they pass; only sides that
    // share a cell can meet.
    const int32_t dim = std::clamp(static_cast<int32_t>(std::sqrt(static_cast<double>(n))), 1, 1024);
    const double cellX = std::max((highX - lowX) / dim, 1e-300), cellY = std::max((highY - lowY) / dim, 1e-300);
    std::vector<std::pair<int32_t, int32_t>> sideCells;  // (cell, side)
    for (int32_t i = 1; i <= n; ++i)
        ForEachTouchedRow((at(i).x - lowX) / cellX, (at(i).y - lowY) / cellY, (at(i + 1).x - lowX) / cellX,
                          (at(i + 1).y - lowY) / cellY, 1e-6, [&](int64_t row, int64_t c, int64_t cLast) {
                              if (row < 0 || row >= dim) return;
                              for (c = std::max<int64_t>(c, 0); c <= std::min<int64_t>(cLast, dim - 1); ++c)
                                  sideCells.emplace_back(static_cast<int32_t>(row * dim + c), i);
                          });
    std::sort(sideCells.begin(), sideCells.end());
    auto samePlace = [](const RandomPoint& u, const RandomPoint& v) { return u.x == v.x && u.y == v.y; };
    // (side, place along it, point) for every vertex found inside a side.
    std::vector<std::tuple<int32_t, double, int32_t>> splits;
    auto refuse = [&](int32_t i, int32_t j) {
        g_pickedPoint = ring[i];
        g_pickedPoint2 = ring[j];
        ShowMessage("外周の辺が交差しています", "", msg::kOk | msg::kIconInformation | msg::kSystemModal);
        InvalidateAndUpdateView();
        return false;
    };
    for (size_t k = 0; k < sideCells.size();) {
        size_t end = k + 1;
        while (end < sideCells.size() && sideCells[end].first == sideCells[k].first) ++end;
        for (size_t l = k; l < end; ++l)
            for (size_t m = l + 1; m < end; ++m) {
                const int32_t i = sideCells[l].second, j = sideCells[m].second;
                const RandomPoint &a = at(i), &b = at(i + 1), &c = at(j), &d = at(j + 1);
                if (!ClosedSegmentsMeet(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y)) continue;
                const int abc = OrientSign(a.x, a.y, b.x, b.y, c.x, c.y), abd = OrientSign(a.x, a.y, b.x, b.y, d.x, d.y);
                const int cda = OrientSign(c.x, c.y, d.x, d.y, a.x, a.y), cdb = OrientSign(c.x, c.y, d.x, d.y, b.x, b.y);
                // Sides on one line (an outline running back along itself) are left as they
                // were: a place passed twice is judged below, a flat outline by the builders.
                if (abc == 0 && abd == 0) continue;
                if (abc * abd < 0 && cda * cdb < 0) return refuse(i, j);
                // One touches the other: a vertex inside a side splits it; vertices at one
                // place are OutlinePassesEachPlaceOnce's to judge.
                auto splitAt = [&](int32_t side, const RandomPoint& s, const RandomPoint& e, int32_t vertex) {
                    const RandomPoint& v = at(vertex);
                    if (samePlace(v, s) || samePlace(v, e)) return;
                    splits.emplace_back(side, (v.x - s.x) * (e.x - s.x) + (v.y - s.y) * (e.y - s.y), vertex);
                };
                if (abc == 0) splitAt(i, a, b, j);
                if (abd == 0) splitAt(i, a, b, j + 1);
                if (cda == 0) splitAt(j, c, d, i);
                if (cdb == 0) splitAt(j, c, d, i + 1);
            }
        k = end;
    }
    if (splits.empty()) return true;
    std::sort(splits.begin(), splits.end());
    std::vector<int32_t> split{0};
    size_t s = 0;
    for (int32_t i = 1; i <= n; ++i) {
        split.push_back(ring[i]);
        for (; s < splits.size() && std::get<0>(splits[s]) == i; ++s) {
            // One vertex for each place.
            const RandomPoint& v = at(std::get<2>(splits[s]));
            if (!samePlace(v, g_points[split.back()])) split.push_back(ring[std::get<2>(splits[s])]);
        }
    }
    split.push_back(split[1]);
    ring = std::move(split);
    count = static_cast<int32_t>(ring.size()) - 2;
    return OutlinePassesEachPlaceOnce(ring, count);
}

namespace {

// Whether the ring [1..count] crosses itself where it passes one place twice, or passes it at
// two of its points; the first vertex found there, 0 for none.
int32_t PlacePassedBadly(const std::vector<int32_t>& ring, int32_t count) {
    std::vector<int32_t> visits(static_cast<size_t>(count));
    for (int32_t i = 1; i <= count; ++i) visits[i - 1] = i;
    auto at = [&](int32_t i) -> const RandomPoint& { return g_points[ring[i]]; };
    // Places that are no numbers have no order to sort by; the builders deal with them.
    for (int32_t i = 1; i <= count; ++i)
        if (!std::isfinite(at(i).x) || !std::isfinite(at(i).y)) return 0;
    std::sort(visits.begin(), visits.end(), [&](int32_t i, int32_t j) {
        return at(i).x != at(j).x ? at(i).x < at(j).x : at(i).y != at(j).y ? at(i).y < at(j).y : i < j;
    });
    auto samePlace = [&](int32_t i, int32_t j) { return at(i).x == at(j).x && at(i).y == at(j).y; };
    // Whether two passes of one vertex cross there: the ways in and out of them alternate round
    // it, or two of them leave it in one direction. Where they do not, two lobes touch, and the
    // builders follow the ring.
    auto cross = [&](int32_t first, int32_t second) {
        const RandomPoint& v = at(first);
        int32_t way[4];
        const int32_t pass[4] = {0, 0, 1, 1};
        int32_t h = 0;
        for (int32_t i : {first, second}) {
            way[h++] = ring[i == 1 ? count : i - 1];
            way[h++] = ring[i + 1];
        }
        // Round the vertex counterclockwise from the direction of +X, decided exactly.
        auto upper = [&](int32_t q) {
            const RandomPoint& w = g_points[q];
            return w.y > v.y || (w.y == v.y && w.x > v.x);
        };
        auto turn = [&](int32_t q, int32_t r) {
            const RandomPoint &a = g_points[q], &b = g_points[r];
            if (upper(q) != upper(r)) return upper(q) ? 1 : -1;
            return OrientSign(v.x, v.y, a.x, a.y, b.x, b.y);
        };
        int32_t order[4] = {0, 1, 2, 3};
        std::sort(order, order + 4, [&](int32_t l, int32_t r) { return turn(way[l], way[r]) > 0; });
        for (int32_t m = 0; m < 4; ++m)
            if (turn(way[order[m]], way[order[(m + 1) % 4]]) == 0) return true;
        return pass[order[0]] == pass[order[2]];
    };
    for (size_t k = 0; k < visits.size();) {
        size_t end = k + 1;
        while (end < visits.size() && samePlace(visits[k], visits[end])) ++end;
        for (size_t i = k; i < end; ++i)
            for (size_t j = i + 1; j < end; ++j) {
                // Two points at one place: the builders take one for the other, and the ring
                // they walk is not the one given.
                if (ring[visits[i]] != ring[visits[j]] || cross(visits[i], visits[j])) return ring[visits[j]];
            }
        k = end;
    }
    return 0;
}

}  // namespace

bool OutlinePassesEachPlaceOnce(const std::vector<int32_t>& ring, int32_t count) {
    const int32_t vertex = PlacePassedBadly(ring, count);
    if (vertex == 0) return true;
    RefuseOutlineAt(vertex);
    return false;
}

void TakeRingVertices(std::vector<uint8_t>& usable, const std::vector<int32_t>& ring, int32_t count) {
    for (int32_t i = 1; i <= count && i < static_cast<int32_t>(ring.size()); ++i)
        if (ring[i] >= 1 && static_cast<size_t>(ring[i]) < usable.size()) usable[ring[i]] = 1;
}

void LeaveOutTwins(std::vector<uint8_t>& usable, const std::vector<int32_t>& ring, int32_t count) {
    const int32_t n = std::min<int32_t>(g_pointCount, static_cast<int32_t>(usable.size()) - 1);
    size_t points = 0;
    for (int32_t p = 1; p <= n; ++p) points += usable[p] != 0;
    if (points < 2) return;
    // Open addressing on the coordinates' bits (-0 taken as 0): one slot per place. The table
    // (tens of megabytes at millions of points, touched at random) lies on the builders' huge
    // pages, kept from one build to the next.
    const size_t size = std::bit_ceil(2 * points);
    TinWorkArray<int32_t> slots(size, 0);
    auto bits = [](double v) {
        uint64_t b = 0;
        v += 0.0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    auto slotOf = [&](int32_t p) -> int32_t& {
        const uint64_t bx = bits(g_points[p].x), by = bits(g_points[p].y);
        uint64_t h = (bx * 0x9E3779B97F4A7C15ull) ^ (by + 0x632BE59BD9B4E019ull + (bx << 6));
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        for (size_t i = h & (size - 1);; i = (i + 1) & (size - 1)) {
            const int32_t q = slots[i];
            if (q == 0 || (bits(g_points[q].x) == bx && bits(g_points[q].y) == by)) return slots[i];
        }
    };
    // Outline vertices first, so each holds its place before any point inside.
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t v = ring[i];
        if (v >= 1 && v <= n && usable[v]) {
            int32_t& slot = slotOf(v);
            if (slot == 0) slot = v;
        }
    }
    std::vector<uint8_t> inRing;
    for (int32_t p = 1; p <= n; ++p) {
        if (!usable[p]) continue;
        int32_t& slot = slotOf(p);
        if (slot == 0) {
            slot = p;
        } else if (slot != p) {
            if (inRing.empty()) {
                inRing.assign(static_cast<size_t>(n) + 1, 0);
                for (int32_t i = 1; i <= count; ++i)
                    if (ring[i] >= 1 && ring[i] <= n) inRing[ring[i]] = 1;
            }
            // An outline passing one place twice keeps both of its vertices.
            if (!inRing[p]) usable[p] = 0;
        }
    }
}

namespace {
// The TIN as a build found it, put back when the build does not complete. Its copy lies in a
// work mapping, kept for the next build: a TIN is calculated again and again while a survey is
// edited, and a fresh copy on small pages costs a fault per page.
class TinBeforeBuild {
public:
    TinBeforeBuild()
        : m_count(std::clamp(g_tinEdgeCount, 0, std::max(g_tinEdgesBlock.Size() - 2, 0))),
          m_present(g_tinPresent),
          m_showTin(g_showTin),
          m_holesInverted(g_holesInverted) {
        if (m_count > 0) m_records.assign(g_tinEdges + 1, g_tinEdges + 1 + m_count);
    }
    void Restore() const {
        // The block only grows while building, so the records fit where they came from.
        if (m_count > 0) std::copy(m_records.begin(), m_records.end(), WriteTinEdges().Data() + 1);
        g_tinEdgeCount = m_count;
        SetTinEndRecord();
        g_tinPresent = m_count > 0 ? m_present : 0;
        g_showTin = m_showTin;
        // The builders clear it as they start; the records put back carry the old marks.
        g_holesInverted = m_count > 0 ? m_holesInverted : 0;
        g_redrawMask = -1;
        InvalidateAndUpdateView();
    }

private:
    int32_t m_count;
    int32_t m_present;
    int32_t m_showTin;
    int32_t m_holesInverted;
    TinWorkArray<TinEdge> m_records;
};

bool BuildFailed(TinBuildResult result) {
    return result != TinBuildResult::kComplete && result != TinBuildResult::kNothingDone;
}
}  // namespace

void RunTinBuild(const std::function<TinBuildResult(bool* openedWindow)>& build) {
    if (g_tinBuildRunning) return;
    // Declared first, so the end is marked after the copy of the old TIN is freed too.
    struct WorkMark {
        WorkMark() { record_block::BeginWork(); }
        ~WorkMark() { record_block::EndWork(); }
    } mark;
    std::optional<TinBeforeBuild> before;
    try {
        before.emplace();
    } catch (const std::bad_alloc&) {
        ShowMessage("三角網計算の作業用メモリ確保に失敗しました。", "", msg::kOk | msg::kIconError);
        SetLastTinBuildResult(TinBuildResult::kNothingDone);
        return;
    }
    g_tinBuildRunning = true;
    bool openedWindow = false;
    TinBuildResult result = TinBuildResult::kNothingDone;
    try {
        result = build(&openedWindow);
    } catch (...) {
        g_tinBuildRunning = false;
        before->Restore();
        if (openedWindow) CloseProgressWindow();
        throw;
    }
    if (BuildFailed(result)) before->Restore();
    SetLastTinBuildResult(result);
    g_tinBuildRunning = false;
    if (openedWindow) CloseProgressWindow();
}

bool CircleValueFromEnds(double xa, double ya, double xb, double yb, double xp, double yp, double* q) {
    const double s = -OrientValueClose(xa, ya, xb, yb, xp, yp);
    if (!(s > 0)) return false;
    *q = ((xp - xa) * (xp - xb) + (yp - ya) * (yp - yb)) / s;
    return true;
}
