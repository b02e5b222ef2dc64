#include "model/tin_region_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/grid_walk.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/tool_mode.h"
#include "view/display_flags.h"
#include "view/view_state.h"

int32_t g_tinCalcBusy = 0;

namespace {

bool g_linearScans = false;

constexpr double kTie = 1e-6;  // tie tolerance of the candidate choice
// Values closer than their rounding plus this share of their size go to the exact circle test.
constexpr double kExactBand = 1e-9;
constexpr double kSegmentTolerance = 1e-6;
constexpr double kNoValue = 1e32;  // "no best value yet"
constexpr int32_t kExclusionLimit = 90;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kCellMargin = 1e-3;  // cells, for walking segments through the grid
// A k-d tree leaf's points lie in a row in memory and are read at once: at 16 a search walks
// fewer nodes than at 8 for about as many points, and is cheaper at survey sizes. At most 32:
// a leaf scan keeps one bit per point.
constexpr int32_t kLeafSize = 16;
static_assert(kLeafSize <= 32);
// How many records ahead of the open side the front fetches the ends of.
constexpr int32_t kEndsAhead = 8;

// std::floor, which is a library call on the baseline instruction set: below 2^52 the
// conversion to an integer is exact.
double Floor(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return std::floor(x);
    const double t = static_cast<double>(static_cast<int64_t>(x));
    return t > x ? t - 1 : t;
}

}  // namespace

// ---- the partition ----

std::vector<int32_t> RegionBlock(int32_t k) {
    std::vector<int32_t> block;
    if (k < 1 || k > kRegionCount) return block;
    const int32_t xBand = (k - 1) / kRegionBands + 1, yBand = (k - 1) % kRegionBands + 1;
    block.push_back(k);
    // Then the neighbours in the order of their region numbers.
    for (int32_t dx = -1; dx <= 1; ++dx) {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0) continue;
            const int32_t xb = xBand + dx, yb = yBand + dy;
            if (xb < 1 || xb > kRegionBands || yb < 1 || yb > kRegionBands) continue;
            block.push_back(kRegionBands * (xb - 1) + yb);
        }
    }
    return block;
}

bool AssignPointsToRegions(int32_t mode, TinRegionPartition& partition, const std::vector<uint8_t>* taken) {
    partition = TinRegionPartition{};
    const int32_t n = g_pointCount;
    partition.pointRegion.assign(static_cast<size_t>(n) + 1, 0);
    double minX = kInfinity, maxX = -kInfinity, minY = kInfinity, maxY = -kInfinity;
    auto take = [&](const RandomPoint& p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    if (mode == 1) {
        for (int32_t i = 1; i <= g_outline.Count(); ++i) {
            const int32_t v = g_outline[i];
            if (v >= 1 && v <= n) take(g_points[v]);
        }
    } else {
        for (int32_t p = 1; p <= n; ++p) take(g_points[p]);
    }
    if (!(minX <= maxX) || !(minY <= maxY)) return false;
    const double x0 = minX - 1, y0 = minY - 1;
    const double t = std::max(std::fabs(maxX + 1 - x0), std::fabs(maxY + 1 - y0)) * 0.125;
    partition.side = t;
    for (int32_t xb = 1; xb <= kRegionBands; ++xb) {
        for (int32_t yb = 1; yb <= kRegionBands; ++yb) {
            TinRegion& r = partition.regions[kRegionBands * (xb - 1) + yb];
            r.lowX = x0 + (xb - 1) * t;
            r.highX = x0 + xb * t;
            r.lowY = y0 + (yb - 1) * t;
            r.highY = y0 + yb * t;
            r.centerX = 0.5 * (r.lowX + r.highX);
            r.centerY = 0.5 * (r.lowY + r.highY);
        }
    }
    auto band = [&](double v, double low) {
        for (int32_t k = 1; k <= kRegionBands; ++k)
            if (low + (k - 1) * t <= v && v <= low + k * t) return k;
        return 0;
    };
    std::vector<int32_t> counts(kRegionCount + 1, 0);
    for (int32_t p = 1; p <= n; ++p) {
        const RandomPoint& pt = g_points[p];
        if (mode == 1 && (taken ? static_cast<size_t>(p) >= taken->size() || (*taken)[p] == 0
                                : pt.invalid != 0 || pt.outside != 0))
            continue;
        const int32_t xb = band(pt.x, x0), yb = band(pt.y, y0);
        if (xb == 0 || yb == 0) continue;
        const int32_t region = kRegionBands * (xb - 1) + yb;
        partition.pointRegion[p] = region;
        ++counts[region];
    }
    int32_t start = 0;
    for (int32_t k = 1; k <= kRegionCount; ++k) {
        partition.regions[k].start = start;
        partition.regions[k].count = counts[k];
        start += counts[k];
    }
    partition.list.assign(start, 0);
    std::vector<int32_t> fill(kRegionCount + 1, 0);
    for (int32_t k = 1; k <= kRegionCount; ++k) fill[k] = partition.regions[k].start;
    for (int32_t p = 1; p <= n; ++p)
        if (const int32_t region = partition.pointRegion[p]) partition.list[fill[region]++] = p;
    return true;
}

void SetTinRegionLinearScans(bool on) { g_linearScans = on; }

namespace {

// Directed record lookup: the first record A->B of a pair, as a scan from record 1 finds
// it. Each record is listed both at the point it starts from and at the point it ends at,
// and a lookup walks the shorter of the two lists: most lists stay short (a point's
// neighbours), but a point the front fans out from (an outline corner beside wide empty
// land) gathers thousands, and the other end's list then tells it in a few steps.
class DirectedEdgeIndex {
public:
    void Reset(int32_t points, size_t records) {
        m_points.assign(static_cast<size_t>(points) + 1, PointLists{});
        m_links.assign(1, Link{});
        m_links.reserve(records + 1);
    }
    int32_t Find(int32_t a, int32_t b) const {
        int32_t first = 0;
        const PointLists& from = m_points[a];
        const PointLists& to = m_points[b];
        // Newest first: the last match is the first record.
        if (from.outCount <= to.inCount) {
            for (int32_t r = from.outHead; r != 0; r = m_links[r].nextOut)
                if (m_links[r].b == b) first = r;
        } else {
            for (int32_t r = to.inHead; r != 0; r = m_links[r].nextIn)
                if (m_links[r].a == a) first = r;
        }
        return first;
    }
    // A point's lists are read once its search ends: fetched while the search runs.
    void Prefetch(int32_t a) const { __builtin_prefetch(&m_points[a]); }
    // Records are added in increasing order, one after the other; their ends do not change.
    void Add(int32_t a, int32_t b, int32_t record) {
        PointLists& from = m_points[a];
        PointLists& to = m_points[b];
        if (m_links.size() == static_cast<size_t>(record)) {
            m_links.push_back(Link{from.outHead, to.inHead, a, b});
        } else {
            if (m_links.size() <= static_cast<size_t>(record))
                m_links.resize(static_cast<size_t>(record) + 1, Link{});
            m_links[record] = Link{from.outHead, to.inHead, a, b};
        }
        from.outHead = record;
        ++from.outCount;
        to.inHead = record;
        ++to.inCount;
    }

private:
    // The newest record from and to each point, and how many there are.
    struct PointLists {
        int32_t outHead = 0, inHead = 0;
        int32_t outCount = 0, inCount = 0;
    };
    // The next older record from the same point and to the same point, and the record's
    // ends (kept here: the records themselves lie far apart in memory).
    struct Link {
        int32_t nextOut = 0, nextIn = 0;
        int32_t a = 0, b = 0;
    };
    TinWorkArray<PointLists> m_points;
    TinWorkArray<Link> m_links;
};

// Where the search of one open side stands: the best value and its point.
struct ScanState {
    int32_t e = 0;  // 0: nothing taken
    double best = kNoValue;
};

class TinRegionBuilder {
public:
    TinBuildResult Run(bool* openedWindow, bool sidesAsGiven, const std::vector<int32_t>* wholeOutline);

private:
    // A point as the lookups are built: its place, number and region.
    struct Entry {
        double x;
        double y;
        int32_t point;
        int32_t region;
    };
    // A point as the searches read it.
    struct Place {
        double x;
        double y;
    };
    struct Candidate {
        double q;
        int64_t key;  // place in the scan order
        int32_t point;
    };
    // A node of the k-d tree of the points: the tight box of its entries and the regions
    // they lie in; an inner node's two children follow each other, the first at an odd
    // index (the root is alone at 0).
    struct Node {
        double lowX, lowY, highX, highY;
        uint64_t regions;  // bit k - 1 for region k
        int32_t begin, end;
        int32_t first;   // first child, 0 for a leaf
        int32_t parent;  // -1 for the root
    };

    bool CheckOutline(bool sidesAsGiven);
    void AllocateWork();
    void BuildLookups();
    void Renumber(const TinWorkArray<int32_t>& order, const TinWorkArray<Entry>& entries);
    template <typename Key>
    static void SelectEntry(Entry* first, Entry* nth, Entry* last, Key key);
    void BuildPointTree(int32_t node, int32_t begin, int32_t end, double lowX, double lowY,
                        double highX, double highY);
    int InitRegionFrontFromOutline();
    TinBuildResult AdvanceTinFrontRegions();

    // The open side A->B.
    void SetSide(int32_t a, int32_t b);
    bool Eligible(int32_t p) const;
    bool Hidden(int32_t p) const;
    bool CircleInsideBlock(double q) const;
    // Inline: they run for every point a search looks at.
    __attribute__((always_inline)) inline bool Measure(double xp, double yp, double* q) const;
    bool Beats(int32_t p, double q, int32_t e, double best) const;
    bool OnCircle(int32_t p, double q, int32_t e, double best) const;
    bool Apart(double q, double next) const;
    void Consider(ScanState& state, int32_t p, double q);
    int32_t Search();
    void ScanMode(bool fullMode, ScanState& state);
    void ScanLinear(bool fullMode, ScanState& state);
    void ScanWithLookups(bool fullMode, ScanState& state);
    bool CollectLowCandidates(bool fullMode, double window, std::vector<Candidate>& low,
                              bool* complete);
    bool CollectFromCells(bool fullMode, double window, std::vector<Candidate>& low,
                          bool* complete);
    __attribute__((always_inline)) inline void TakeCandidate(const Place& at, int32_t p,
                                                             bool checkRegion, double window,
                                                             double& bestMin,
                                                             std::vector<Candidate>& low);
    bool FinishCandidates(bool fullMode, double window, double bestMin,
                          std::vector<Candidate>& low);

    // Records and the outline.
    int32_t FindRecord(int32_t a, int32_t b) const;
    int32_t AppendRecord(int32_t a, int32_t b, int32_t apexBack);
    // An entry of a by-cell list: the next entry of the cell and the item.
    struct CellLink {
        int32_t next, item;
    };
    void IndexSegment(TinWorkArray<int32_t>& head, TinWorkArray<CellLink>& links, int32_t p,
                      int32_t q, int32_t id);
    template <typename Visit>
    void WalkCells(int32_t p, int32_t q, Visit visit) const;
    template <typename Visit>
    void WalkGrid(int32_t p, int32_t q, double cellSize, int32_t dim, Visit visit) const;
    void IndexRecord(int32_t record);
    bool RecordsCrossNewSides(int32_t a, int32_t b, int32_t p);
    bool CrossesRecords(int32_t p);
    bool SideCrossesRecord(int32_t p, int32_t x, int32_t record) const;
    bool NewSidesCrossOutlineList(int32_t a, int32_t b, int32_t p) const;
    bool OutlineSideNear(int32_t p, int32_t x) const;
    bool SideCrossesOutlineSide(int32_t p, int32_t x, int32_t side) const;

    // Endings.
    TinBuildResult Complete();
    TinBuildResult LimitStop();
    TinBuildResult NoCandidate(int32_t a, int32_t b);
    TinBuildResult Stopped();

    // Outline (1..n, [n+1] = [1]).
    int32_t m_outlineCount = 0;
    std::vector<int32_t> m_outline;
    std::vector<int32_t> m_keptOff;  // points beside a side that stay off it

    // Points, in the builder's own numbers: the order of the lookups (the k-d tree's or the
    // cells'), so that points near each other lie near each other in memory. m_number gives
    // each its caller's number, which the records, the messages and the scan order (the
    // settling of ties) keep. Linear scans keep the caller's numbers.
    int32_t m_n = 0;
    TinWorkArray<int32_t> m_number;
    // Each point's place: the lookups' points are 1.. in their order, so a leaf or cell of
    // them is a run of this array.
    TinWorkArray<Place> m_at;
    std::vector<uint8_t> m_qualifies;  // invalid flag 0 and outside byte 0
    TinRegionPartition m_partition;

    // The candidates where the points cluster: a k-d tree over the qualifying points, so a
    // search costs what the points near the side cost, however unevenly they are spread.
    TinWorkArray<Entry> m_entries;   // in tree order, while it is built
    TinWorkArray<Node> m_nodes;      // [0] is the root
    // Per point its leaf, -1 outside the tree; the tree's entries are numbered 1.. in its
    // order, so it is written in those numbers as the tree is built.
    TinWorkArray<int32_t> m_leafOf;
    std::vector<int32_t> m_stray;  // qualifying points outside the partition
    // Where the points lie evenly the grid's cells, of about two points each, hold them
    // instead, and a search rings out from the side's cells: cheaper than the tree there.
    bool m_useCells = false;
    double m_diag = 1;
    TinWorkArray<int32_t> m_cellStart;
    TinWorkArray<Entry> m_cellEntries;  // by cell, while they are built
    int32_t m_limitR0 = 0, m_limitR1 = 0, m_limitC0 = 0, m_limitC1 = 0;
    // Grid of the side and record lookups: m_dim x m_dim square cells over the partition.
    int32_t m_dim = kRegionBands;
    double m_cell = 1, m_lowX = 0, m_lowY = 0;
    TinWorkArray<int32_t> m_sideHead;  // outline sides by cell
    TinWorkArray<CellLink> m_sideLinks;
    // Cells holding an outline side in the rows and columns before each, (m_dim + 1)^2: most
    // new sides lie far from the outline, and one look tells it.
    std::vector<int32_t> m_sidesBefore;
    TinWorkArray<int32_t> m_recordHead;  // records by cell
    TinWorkArray<CellLink> m_recordLinks;
    // Records across many cells, by the cells of a grid kLongCells times coarser: where the
    // points cluster, the sides between the clusters and those fanning out from an outline
    // corner would otherwise fill hundreds of cells each, and every walk through them.
    static constexpr int32_t kLongCells = 16;
    int32_t m_longDim = 1;
    double m_longCell = 1;
    TinWorkArray<int32_t> m_longHead;
    TinWorkArray<CellLink> m_longLinks;
    // The walk of a new side meets a record in every cell it shares with it: one test does.
    TinWorkArray<uint32_t> m_recordSeen;
    uint32_t m_walk = 0;
    bool m_recordsIndexed = false;
    int32_t m_indexedTo = 0;  // records 1..m_indexedTo are in the cells
    DirectedEdgeIndex m_edges;

    // Records; their ends in the builder's numbers beside them.
    struct Ends {
        int32_t a, b;
    };
    int32_t m_count = 0;
    TinWorkArray<Ends> m_ends;

    // The open side and its search.
    int32_t m_a = 0, m_b = 0;
    double m_xa = 0, m_ya = 0, m_xb = 0, m_yb = 0, m_xm = 0, m_ym = 0, m_h2 = 0, m_h = 0;
    // Bounds on the rounding of the side test through the rounded midpoint, and of Q
    // relative to 1 + |Q|.
    double m_sideSlack = 0, m_qError = 0;
    CircleValueCheck m_valueCheck;
    double m_coordinateMax = 0;  // largest coordinate magnitude of a qualifying point
    bool m_regionMode = false;
    std::vector<int32_t> m_block;  // regions scanned in region mode, in order
    std::vector<int32_t> m_blocks[kRegionCount + 1];  // RegionBlock of each region
    double m_blockLowX = 0, m_blockLowY = 0, m_blockHighX = 0, m_blockHighY = 0;
    uint64_t m_blockMask = 0;
    TinWorkArray<uint32_t> m_excludedStamp;
    uint32_t m_stamp = 0;
    bool m_anyExcluded = false;  // a point has the open side's stamp
    // Whether new sides to a point cross the records, known for the open side when the
    // point's stamp is the side's: the records do not change while a side is searched.
    TinWorkArray<uint32_t> m_crossStamp;
    TinWorkArray<uint8_t> m_crosses;
    std::vector<int32_t> m_excluded;
    bool m_visibleOnly = false;  // searches skip points that the outline hides
    bool m_setAside = false;     // the scan set a tied pair aside
    bool m_sidesAsGiven = false;  // the ring is not split at points on its sides
    const std::vector<int32_t>* m_wholeOutline = nullptr;  // see BuildTinRegions
    std::vector<Candidate> m_low;

    uint32_t m_start = 0;
    TinBuildPoll m_poll{0};
};

// ---- set-up ----

bool TinRegionBuilder::CheckOutline(bool sidesAsGiven) {
    if (!CopyOutlineForBuild(m_outline, m_outlineCount) || !OutlineSidesHaveLength(m_outline, m_outlineCount))
        return false;
    m_sidesAsGiven = sidesAsGiven;
    if (sidesAsGiven) return true;
    if (!OutlinePassesEachPlaceOnce(m_outline, m_outlineCount) || !OutlineSidesMeetAtVertices(m_outline, m_outlineCount))
        return false;
    InsertPointsOnOutlineSides(m_outline, m_outlineCount, &m_keptOff);
    return true;
}

void TinRegionBuilder::AllocateWork() {
    m_n = g_pointCount;
    const size_t points = static_cast<size_t>(m_n) + 1;
    m_number.resize(points);
    for (size_t p = 0; p < points; ++p) m_number[p] = static_cast<int32_t>(p);
    m_at.assign(points, Place{0, 0});
    m_qualifies.assign(points, 0);
    m_excludedStamp.assign(points, 0);
    m_crossStamp.assign(points, 0);
    m_crosses.assign(points, 0);
    for (int32_t p = 1; p <= m_n; ++p) {
        m_at[p].x = g_points[p].x;
        m_at[p].y = g_points[p].y;
        m_qualifies[p] = g_points[p].invalid == 0 && g_points[p].outside == 0;
    }
    TakeRingVertices(m_qualifies, m_outline, m_outlineCount);
    // The regions count the points left out below as they always have: whether a search
    // keeps to its region's block depends on the counts.
    const std::vector<uint8_t> inRegions = m_qualifies;
    LeaveOutTwins(m_qualifies, m_outline, m_outlineCount);
    if (!m_sidesAsGiven) {
        LeaveOutPointsAtRingVertices(m_qualifies, m_outline, m_outlineCount);
        LeaveOutPointsKeptOffOutside(m_qualifies, m_keptOff, m_outline, m_outlineCount);
    } else {
        // A rebuild inside a ring given as it is leaves out what a whole build would: the
        // points that the whole outline's vertices stand for, not those near a vertex of the
        // ring, which a whole build keeps. The ring's own vertices stay.
        if (m_wholeOutline && m_wholeOutline->size() >= 5) {
            std::vector<int32_t> outline = *m_wholeOutline;
            int32_t count = static_cast<int32_t>(outline.size()) - 2;
            std::vector<int32_t> keptOff;
            InsertPointsOnOutlineSides(outline, count, &keptOff);
            std::vector<uint8_t> kept(m_qualifies.size(), 0);
            for (int32_t i = 1; i <= m_outlineCount; ++i) kept[m_outline[i]] = m_qualifies[m_outline[i]];
            LeaveOutPointsAtRingVertices(m_qualifies, outline, count);
            LeaveOutPointsKeptOffOutside(m_qualifies, keptOff, outline, count);
            for (int32_t i = 1; i <= m_outlineCount; ++i) m_qualifies[m_outline[i]] |= kept[m_outline[i]];
        }
    }
    for (int32_t p = 1; p <= m_n; ++p)
        if (m_qualifies[p])
            m_coordinateMax = std::max({m_coordinateMax, std::fabs(m_at[p].x), std::fabs(m_at[p].y)});
    for (int32_t i = 1; i <= m_outlineCount; ++i)
        m_coordinateMax = std::max(
            {m_coordinateMax, std::fabs(m_at[m_outline[i]].x), std::fabs(m_at[m_outline[i]].y)});
    AssignPointsToRegions(1, m_partition, &inRegions);
    if (!g_linearScans) BuildLookups();
}

// The nodes BuildPointTree makes over `size` entries. Reserved exactly: the tree's array is
// kept for the next build, and kept memory is bounded, so no slack should take its place.
int64_t PointTreeNodes(int64_t size) {
    // The halves of a size differ by one at most, so each depth holds two sizes at most:
    // `small` nodes of `s` entries and `large` ones of s + 1.
    int64_t total = 0, small = 1, large = 0;
    for (int64_t s = size; small + large > 0; s /= 2) {
        total += small + large;
        int64_t nextSmall = 0, nextLarge = 0;
        if (s > kLeafSize) {
            if (s % 2 == 0) nextSmall += 2 * small;
            else nextSmall += small, nextLarge += small;
        }
        if (s + 1 > kLeafSize) {
            if (s % 2 == 1) nextLarge += 2 * large;
            else nextSmall += large, nextLarge += large;
        }
        small = nextSmall;
        large = nextLarge;
    }
    return total;
}

// Bins the qualifying points into the cells of a grid of about two points each, aligned with
// the regions, or, when most cells stay empty, puts them into the k-d tree; indexes the
// outline sides by the cells they pass.
void TinRegionBuilder::BuildLookups() {
    int64_t usable = 0;
    for (int32_t p = 1; p <= m_n; ++p) usable += m_qualifies[p];
    const int32_t perBand = std::max<int32_t>(
        1, static_cast<int32_t>(std::ceil(std::sqrt(usable / 2.0) / kRegionBands)));
    m_dim = perBand * kRegionBands;
    const TinRegion& first = m_partition.regions[1];
    m_lowX = first.lowX;
    m_lowY = first.lowY;
    m_cell = m_partition.side * kRegionBands / m_dim;
    if (!(m_cell > 0)) m_cell = 1;
    m_diag = m_cell * std::sqrt(2.0);

    const size_t cells = static_cast<size_t>(m_dim) * m_dim;
    TinWorkArray<int32_t> cellOf(static_cast<size_t>(m_n) + 1, -1);
    m_cellStart.assign(cells + 1, 0);
    m_stray.clear();
    for (int32_t p = 1; p <= m_n; ++p) {
        if (!m_qualifies[p]) continue;
        const double fr = (m_at[p].x - m_lowX) / m_cell, fc = (m_at[p].y - m_lowY) / m_cell;
        if (m_partition.pointRegion[p] == 0 ||
            !(fr >= 0 && fr < m_dim + 1 && fc >= 0 && fc < m_dim + 1)) {
            m_stray.push_back(p);
            continue;
        }
        const int32_t r = CellIndex(fr, m_dim - 1);
        const int32_t c = CellIndex(fc, m_dim - 1);
        cellOf[p] = r * m_dim + c;
        ++m_cellStart[cellOf[p] + 1];
    }
    // Evenly spread points leave few cells empty (one in seven at random); clustered ones
    // most of them.
    size_t empty = 0;
    for (size_t c = 0; c < cells; ++c) empty += m_cellStart[c + 1] == 0;
    m_useCells = empty * 10 < cells * 3;
    m_nodes.clear();
    m_leafOf.clear();
    m_entries.clear();
    m_cellEntries.clear();
    if (m_useCells) {
        for (size_t c = 0; c < cells; ++c) m_cellStart[c + 1] += m_cellStart[c];
        m_cellEntries.assign(m_cellStart[cells], Entry{});
        std::vector<int32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
        for (int32_t p = 1; p <= m_n; ++p)
            if (cellOf[p] >= 0)
                m_cellEntries[fill[cellOf[p]]++] =
                    Entry{m_at[p].x, m_at[p].y, p, m_partition.pointRegion[p]};
    } else {
        m_cellStart.clear();
        m_entries.reserve(static_cast<size_t>(usable));
        double lowX = kInfinity, lowY = kInfinity, highX = -kInfinity, highY = -kInfinity;
        for (int32_t p = 1; p <= m_n; ++p) {
            if (cellOf[p] < 0) continue;
            m_entries.push_back(Entry{m_at[p].x, m_at[p].y, p, m_partition.pointRegion[p]});
            lowX = std::min(lowX, m_at[p].x);
            lowY = std::min(lowY, m_at[p].y);
            highX = std::max(highX, m_at[p].x);
            highY = std::max(highY, m_at[p].y);
        }
        m_leafOf.assign(static_cast<size_t>(m_n) + 1, -1);
        if (!m_entries.empty()) {
            m_nodes.reserve(PointTreeNodes(static_cast<int64_t>(m_entries.size())));
            m_nodes.emplace_back();
            BuildPointTree(0, 0, static_cast<int32_t>(m_entries.size()), lowX, lowY, highX, highY);
        }
    }
    {
        // The points in the lookups' order, then the stray ones, then the rest.
        TinWorkArray<int32_t> order;
        order.reserve(static_cast<size_t>(m_n) + 1);
        order.push_back(0);
        for (const Entry& en : m_useCells ? m_cellEntries : m_entries) order.push_back(en.point);
        order.insert(order.end(), m_stray.begin(), m_stray.end());
        TinWorkArray<uint8_t> placed(static_cast<size_t>(m_n) + 1, 0);
        for (int32_t p : order) placed[p] = 1;
        for (int32_t p = 1; p <= m_n; ++p)
            if (!placed[p]) order.push_back(p);
        Renumber(order, m_useCells ? m_cellEntries : m_entries);
        TinWorkArray<Entry>().swap(m_useCells ? m_cellEntries : m_entries);
    }

    m_sideHead.assign(cells, 0);
    m_sideLinks.assign(1, CellLink{0, 0});
    for (int32_t i = 1; i <= m_outlineCount; ++i)
        IndexSegment(m_sideHead, m_sideLinks, m_outline[i], m_outline[i + 1], i);
    const size_t stride = static_cast<size_t>(m_dim) + 1;
    m_sidesBefore.assign(stride * stride, 0);
    for (size_t r = 0; r < static_cast<size_t>(m_dim); ++r)
        for (size_t c = 0; c < static_cast<size_t>(m_dim); ++c)
            m_sidesBefore[(r + 1) * stride + c + 1] = m_sidesBefore[r * stride + c + 1] +
                                                      m_sidesBefore[(r + 1) * stride + c] -
                                                      m_sidesBefore[r * stride + c] +
                                                      (m_sideHead[r * m_dim + c] != 0);
    m_edges.Reset(m_n, static_cast<size_t>(m_n) * 3 + m_outlineCount);
}

// Gives point order[i] the number i; order[0] is 0 and order[1..] the entries' points in
// turn. Until now the numbers are the caller's. The entries' places, regions and numbers are
// read in turn (gathering them from all over the arrays cost a large build more than the
// tree), the other points' values gathered.
void TinRegionBuilder::Renumber(const TinWorkArray<int32_t>& order,
                                const TinWorkArray<Entry>& entries) {
    TinWorkArray<int32_t> ours(order.size());
    for (size_t i = 0; i < order.size(); ++i) ours[order[i]] = static_cast<int32_t>(i);
    const size_t rest = entries.size() + 1;
    auto permute = [&](auto& values, auto fromEntry) {
        std::vector<typename std::decay_t<decltype(values)>::value_type> others;
        others.reserve(order.size() - rest);
        for (size_t i = rest; i < order.size(); ++i) others.push_back(values[order[i]]);
        for (size_t i = 1; i < rest; ++i) values[i] = fromEntry(entries[i - 1]);
        for (size_t i = rest; i < order.size(); ++i) values[i] = others[i - rest];
    };
    permute(m_at, [](const Entry& en) { return Place{en.x, en.y}; });
    // Only qualifying points are entries.
    permute(m_qualifies, [](const Entry&) { return uint8_t{1}; });
    permute(m_partition.pointRegion, [](const Entry& en) { return en.region; });
    permute(m_number, [](const Entry& en) { return en.point; });
    for (int32_t& p : m_stray) p = ours[p];
    for (int32_t i = 1; i <= m_outlineCount + 1; ++i) m_outline[i] = ours[m_outline[i]];
    // Read by the scans in the original order alone, which do without the lookups.
    m_partition.list.clear();
}

// Puts the entry of rank nth by `key` (finite) among [first, last) at nth, none greater
// before it and none less after it, as std::nth_element does, but without a branch per
// entry: at random coordinates the library's partition mispredicts about every other one,
// which made the tree cost a large build a tenth of its time. Entries equal to the pivot
// are split off on their own, so rows of one coordinate (grid surveys) stay linear.
template <typename Key>
void TinRegionBuilder::SelectEntry(Entry* first, Entry* nth, Entry* last, Key key) {
    // Moves the entries that `below` holds for to the front; returns their end.
    auto partition = [](Entry* from, Entry* to, auto below) {
        Entry* store = from;
        for (Entry* it = from; it != to; ++it) {
            const bool take = below(*it);
            const Entry moved = *it;
            *it = *store;
            *store = moved;
            store += take;
        }
        return store;
    };
    // Past this many rounds (a pivot order that defeats the median of three) the library's
    // selection, with its guaranteed bound, finishes.
    int32_t rounds = 2 * static_cast<int32_t>(std::bit_width(static_cast<size_t>(last - first)));
    while (last - first > 16 && rounds-- > 0) {
        const double a = key(first[0]), b = key(first[(last - first) / 2]), c = key(last[-1]);
        const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        Entry* const less = partition(first, last, [&](const Entry& en) { return key(en) < pivot; });
        if (nth < less) {
            last = less;
            continue;
        }
        Entry* const equal = partition(less, last, [&](const Entry& en) { return !(pivot < key(en)); });
        if (nth < equal) return;
        first = equal;
    }
    std::nth_element(first, nth, last, [&](const Entry& l, const Entry& r) { return key(l) < key(r); });
}

// Splits the entries at the median of the longer side of their box (the box of the cut, not
// yet the tight one) down to leaves of a few points; the tight boxes and regions come up
// from the leaves.
void TinRegionBuilder::BuildPointTree(int32_t node, int32_t begin, int32_t end, double lowX,
                                      double lowY, double highX, double highY) {
    Node result{kInfinity, kInfinity, -kInfinity, -kInfinity, 0, begin, end, 0, -1};
    if (end - begin <= kLeafSize) {
        for (int32_t k = begin; k < end; ++k) {
            const Entry& en = m_entries[k];
            result.lowX = std::min(result.lowX, en.x);
            result.lowY = std::min(result.lowY, en.y);
            result.highX = std::max(result.highX, en.x);
            result.highY = std::max(result.highY, en.y);
            result.regions |= uint64_t{1} << (en.region - 1);
            m_leafOf[static_cast<size_t>(k) + 1] = node;
        }
        m_nodes[node] = result;
        return;
    }
    const int32_t mid = begin + (end - begin) / 2;
    const bool alongX = highX - lowX >= highY - lowY;
    Entry* const entries = m_entries.data();
    if (alongX)
        SelectEntry(entries + begin, entries + mid, entries + end, [](const Entry& en) { return en.x; });
    else
        SelectEntry(entries + begin, entries + mid, entries + end, [](const Entry& en) { return en.y; });
    const double cut = alongX ? m_entries[mid].x : m_entries[mid].y;
    const int32_t children = static_cast<int32_t>(m_nodes.size());
    m_nodes.emplace_back();
    m_nodes.emplace_back();
    if (alongX) {
        BuildPointTree(children, begin, mid, lowX, lowY, cut, highY);
        BuildPointTree(children + 1, mid, end, cut, lowY, highX, highY);
    } else {
        BuildPointTree(children, begin, mid, lowX, lowY, highX, cut);
        BuildPointTree(children + 1, mid, end, lowX, cut, highX, highY);
    }
    const Node& l = m_nodes[children];
    const Node& r = m_nodes[children + 1];
    result.lowX = std::min(l.lowX, r.lowX);
    result.lowY = std::min(l.lowY, r.lowY);
    result.highX = std::max(l.highX, r.highX);
    result.highY = std::max(l.highY, r.highY);
    result.regions = l.regions | r.regions;
    result.first = children;
    m_nodes[children].parent = m_nodes[children + 1].parent = node;
    m_nodes[node] = result;
}

// Calls visit(cell) for every cell the segment p-q comes near; parts outside the grid fall
// on its border cells, for the index and the queries alike.
template <typename Visit>
void TinRegionBuilder::WalkCells(int32_t p, int32_t q, Visit visit) const {
    WalkGrid(p, q, m_cell, m_dim, visit);
}

template <typename Visit>
void TinRegionBuilder::WalkGrid(int32_t p, int32_t q, double cellSize, int32_t dim,
                                Visit visit) const {
    const double margin = std::max(kCellMargin, 1e-5 / cellSize);
    const double row0 = (m_at[p].x - m_lowX) / cellSize, column0 = (m_at[p].y - m_lowY) / cellSize;
    const double row1 = (m_at[q].x - m_lowX) / cellSize, column1 = (m_at[q].y - m_lowY) / cellSize;
    // Most segments stay inside one cell with twice the margin to spare: the walk would visit
    // that cell alone.
    const double rLow = Floor(std::min(row0, row1) - 2 * margin);
    const double cLow = Floor(std::min(column0, column1) - 2 * margin);
    if (rLow == Floor(std::max(row0, row1) + 2 * margin) &&
        cLow == Floor(std::max(column0, column1) + 2 * margin)) {
        const int32_t r = CellIndex(rLow, dim - 1), c = CellIndex(cLow, dim - 1);
        visit(static_cast<size_t>(r) * dim + c);
        return;
    }
    ForEachTouchedRow(row0, column0, row1, column1, margin,
                      [&](int64_t row, int64_t c0, int64_t c1) {
                          const int64_t r = std::clamp<int64_t>(row, 0, dim - 1);
                          c0 = std::clamp<int64_t>(c0, 0, dim - 1);
                          c1 = std::clamp<int64_t>(c1, 0, dim - 1);
                          for (int64_t c = c0; c <= c1; ++c)
                              visit(static_cast<size_t>(r * dim + c));
                      });
}

void TinRegionBuilder::IndexSegment(TinWorkArray<int32_t>& head, TinWorkArray<CellLink>& links,
                                    int32_t p, int32_t q, int32_t id) {
    size_t lastCell = static_cast<size_t>(-1);
    WalkCells(p, q, [&](size_t cell) {
        // Rows outside the grid fold onto the border row; one entry per cell is enough.
        if (cell == lastCell || (head[cell] != 0 && links[head[cell]].item == id)) return;
        lastCell = cell;
        links.push_back(CellLink{head[cell], id});
        head[cell] = static_cast<int32_t>(links.size() - 1);
    });
}

int TinRegionBuilder::InitRegionFrontFromOutline() {
    m_ends.reserve(static_cast<size_t>(m_n) * 3 + m_outlineCount + 1);
    m_ends.assign(1, Ends{0, 0});
    for (int32_t i = 1; i <= m_outlineCount; ++i) {
        const int32_t a = m_outline[i], b = m_outline[i + 1];
        WriteTinEdges()[i] = TinEdge{m_number[a], m_number[b], kNoApex, 0, 0};
        m_ends.push_back(Ends{a, b});
        if (!g_linearScans) m_edges.Add(a, b, i);
    }
    m_count = m_outlineCount;
    g_tinEdgeCount = m_count;
    SetTinEndRecord();
    return 0;
}

// ---- records ----

int32_t TinRegionBuilder::FindRecord(int32_t a, int32_t b) const {
    if (!g_linearScans) return m_edges.Find(a, b);
    for (int32_t r = 1; r <= m_count; ++r)
        if (m_ends[r].a == a && m_ends[r].b == b) return r;
    return 0;
}

int32_t TinRegionBuilder::AppendRecord(int32_t a, int32_t b, int32_t apexBack) {
    const int32_t record = ++m_count;
    WriteTinEdges()[record] = TinEdge{m_number[a], m_number[b], m_number[apexBack], 0, 0};
    m_ends.push_back(Ends{a, b});
    if (!g_linearScans) {
        m_edges.Add(a, b, record);
    }
    return record;
}

// Whether the new side p-x crosses the record (ends shared within the tolerance do not
// count).
bool TinRegionBuilder::SideCrossesRecord(int32_t p, int32_t x, int32_t record) const {
    const int32_t ra = m_ends[record].a, rb = m_ends[record].b;
    // A shared end coincides (unless its coordinates are not numbers).
    auto finite = [&](int32_t q) { return std::isfinite(m_at[q].x) && std::isfinite(m_at[q].y); };
    if ((ra == p || rb == p) && finite(p)) return false;
    if ((ra == x || rb == x) && finite(x)) return false;
    const double px = m_at[p].x, py = m_at[p].y, xx = m_at[x].x, xy = m_at[x].y;
    const double ax = m_at[ra].x, ay = m_at[ra].y, bx = m_at[rb].x, by = m_at[rb].y;
    const double e = kSegmentTolerance;
    // Most records lie wholly to one side of the new side's box; each of these tests implies
    // the one below, roundings included.
    if ((ax > px + e && ax > xx + e && bx > px + e && bx > xx + e) ||
        (px > ax + e && px > bx + e && xx > ax + e && xx > bx + e) ||
        (ay > py + e && ay > xy + e && by > py + e && by > xy + e) ||
        (py > ay + e && py > by + e && xy > ay + e && xy > by + e))
        return false;
    if (MaxOf(MinOf(px, xx), MinOf(ax, bx)) > MinOf(MaxOf(px, xx), MaxOf(ax, bx)) + e ||
        MaxOf(MinOf(py, xy), MinOf(ay, by)) > MinOf(MaxOf(py, xy), MaxOf(ay, by)) + e)
        return false;
    // Exact from here: points a micrometre apart are different points, and a tolerance that
    // took them for one let a new side pass over a record beside them.
    auto same = [](double ux, double uy, double vx, double vy) { return ux == vx && uy == vy; };
    if (same(px, py, ax, ay) || same(px, py, bx, by) || same(xx, xy, ax, ay) || same(xx, xy, bx, by))
        return false;
    const int s1 = OrientSign(px, py, xx, xy, ax, ay), s2 = OrientSign(px, py, xx, xy, bx, by);
    if (s1 == 0 && s2 == 0) {
        // On one line: they cross when they overlap.
        const bool alongX = std::fabs(xx - px) >= std::fabs(xy - py);
        const double u0 = alongX ? px : py, u1 = alongX ? xx : xy;
        const double v0 = alongX ? ax : ay, v1 = alongX ? bx : by;
        return std::max(std::min(u0, u1), std::min(v0, v1)) <
               std::min(std::max(u0, u1), std::max(v0, v1));
    }
    if (s1 * s2 > 0) return false;
    const int s3 = OrientSign(ax, ay, bx, by, px, py), s4 = OrientSign(ax, ay, bx, by, xx, xy);
    return s3 * s4 <= 0;
}

// A record in the cells it passes, or when it spans more than kLongCells of them in rows and
// columns together, in the coarse cells. Every crossing query walks both grids.
void TinRegionBuilder::IndexRecord(int32_t record) {
    const int32_t a = m_ends[record].a, b = m_ends[record].b;
    const double span = (std::fabs(m_at[a].x - m_at[b].x) + std::fabs(m_at[a].y - m_at[b].y)) / m_cell;
    if (span > kLongCells) {
        size_t lastCell = static_cast<size_t>(-1);
        WalkGrid(a, b, m_longCell, m_longDim, [&](size_t cell) {
            if (cell == lastCell ||
                (m_longHead[cell] != 0 && m_longLinks[m_longHead[cell]].item == record))
                return;
            lastCell = cell;
            m_longLinks.push_back(CellLink{m_longHead[cell], record});
            m_longHead[cell] = static_cast<int32_t>(m_longLinks.size() - 1);
        });
        return;
    }
    IndexSegment(m_recordHead, m_recordLinks, a, b, record);
}

bool TinRegionBuilder::RecordsCrossNewSides(int32_t a, int32_t b, int32_t p) {
    if (!g_linearScans && !m_recordsIndexed) {
        // Only ties need the records by cell; many builds never meet one.
        const size_t cells = static_cast<size_t>(m_dim) * m_dim;
        m_recordHead.assign(cells, 0);
        // About two entries for each record to come.
        m_recordLinks.reserve(static_cast<size_t>(m_n) * 6 + 2 * static_cast<size_t>(m_count));
        m_recordLinks.assign(1, CellLink{0, 0});
        m_longDim = (m_dim + kLongCells - 1) / kLongCells;
        m_longCell = m_cell * kLongCells;
        m_longHead.assign(static_cast<size_t>(m_longDim) * m_longDim, 0);
        m_longLinks.assign(1, CellLink{0, 0});
        m_recordsIndexed = true;
    }
    // The records made since the last tie, in one pass: most sides never meet one.
    if (!g_linearScans) {
        for (int32_t r = m_indexedTo + 1; r <= m_count; ++r) {
            // The ends lie all over memory: fetched a few records ahead.
            if (r + kEndsAhead <= m_count) {
                const Ends& ahead = m_ends[static_cast<size_t>(r) + kEndsAhead];
                __builtin_prefetch(&m_at[ahead.a]);
                __builtin_prefetch(&m_at[ahead.b]);
            }
            IndexRecord(r);
        }
        m_indexedTo = m_count;
    }
    for (int32_t x : {a, b}) {
        if (g_linearScans) {
            for (int32_t r = 1; r <= m_count; ++r)
                if (SideCrossesRecord(p, x, r)) return true;
            continue;
        }
        if (m_recordSeen.size() <= static_cast<size_t>(m_count))
            m_recordSeen.resize(static_cast<size_t>(m_count) * 2 + 1, 0);
        if (++m_walk == 0) {
            std::fill(m_recordSeen.begin(), m_recordSeen.end(), 0);
            m_walk = 1;
        }
        const uint32_t walk = m_walk;
        bool crosses = false;
        auto check = [&](const TinWorkArray<int32_t>& head, const TinWorkArray<CellLink>& links,
                         size_t cell) {
            for (int32_t k = head[cell]; k != 0 && !crosses; k = links[k].next) {
                const int32_t record = links[k].item;
                if (m_recordSeen[record] == walk) continue;
                m_recordSeen[record] = walk;
                crosses = SideCrossesRecord(p, x, record);
            }
        };
        WalkCells(p, x, [&](size_t cell) { check(m_recordHead, m_recordLinks, cell); });
        if (!crosses)
            WalkGrid(p, x, m_longCell, m_longDim,
                     [&](size_t cell) { check(m_longHead, m_longLinks, cell); });
        if (crosses) return true;
    }
    return false;
}

bool TinRegionBuilder::CrossesRecords(int32_t p) {
    if (m_crossStamp[p] != m_stamp) {
        m_crossStamp[p] = m_stamp;
        m_crosses[p] = RecordsCrossNewSides(m_a, m_b, p);
    }
    return m_crosses[p] != 0;
}

bool TinRegionBuilder::SideCrossesOutlineSide(int32_t p, int32_t x, int32_t side) const {
    const int32_t o1 = m_outline[side], o2 = m_outline[side + 1];
    const double e = kSegmentTolerance;
    // A shared end, not a point within a tolerance of one: a point a fraction of a
    // micrometre from a corner is another point, and its sides may pass the outline there.
    auto same = [&](int32_t u, int32_t v) { return m_at[u].x == m_at[v].x && m_at[u].y == m_at[v].y; };
    if (same(p, o1) || same(p, o2) || same(x, o1) || same(x, o2)) return false;
    const double px = m_at[p].x, py = m_at[p].y, xx = m_at[x].x, xy = m_at[x].y;
    const double ax = m_at[o1].x, ay = m_at[o1].y, bx = m_at[o2].x, by = m_at[o2].y;
    if (MaxOf(MinOf(px, xx), MinOf(ax, bx)) > MinOf(MaxOf(px, xx), MaxOf(ax, bx)) + e ||
        MaxOf(MinOf(py, xy), MinOf(ay, by)) > MinOf(MaxOf(py, xy), MaxOf(ay, by)) + e)
        return false;
    // Exact sides: the segments meet (touching counts) unless they are parallel. A tolerance
    // on the determinant let short new sides pass over the outline beside a corner.
    const int s1 = OrientSign(px, py, xx, xy, ax, ay), s2 = OrientSign(px, py, xx, xy, bx, by);
    if (s1 == s2) return false;  // both ends on one side, or parallel
    const int s3 = OrientSign(ax, ay, bx, by, px, py), s4 = OrientSign(ax, ay, bx, by, xx, xy);
    return s3 != s4 || s3 == 0;
}

// Whether a cell that the walk of p-x visits could hold an outline side: the walk stays
// within a cell of the segment's box, folded onto the grid.
bool TinRegionBuilder::OutlineSideNear(int32_t p, int32_t x) const {
    // By the reciprocal: a few units in the last place off the walk's own cell positions,
    // well inside the cell added on each side below.
    const double perCell = 1 / m_cell;
    const double r0 = (m_at[p].x - m_lowX) * perCell, r1 = (m_at[x].x - m_lowX) * perCell;
    const double c0 = (m_at[p].y - m_lowY) * perCell, c1 = (m_at[x].y - m_lowY) * perCell;
    if (!(std::isfinite(r0) && std::isfinite(r1) && std::isfinite(c0) && std::isfinite(c1)))
        return true;
    const double margin = std::max(kCellMargin, 1e-5 / m_cell), last = m_dim - 1.0;
    auto low = [&](double u, double v) {
        return static_cast<size_t>(std::clamp(Floor(std::min(u, v) - margin) - 1, 0.0, last));
    };
    auto high = [&](double u, double v) {
        return static_cast<size_t>(std::clamp(Floor(std::max(u, v) + margin) + 1, 0.0, last)) + 1;
    };
    const size_t rl = low(r0, r1), rh = high(r0, r1), cl = low(c0, c1), ch = high(c0, c1);
    const size_t stride = static_cast<size_t>(m_dim) + 1;
    return m_sidesBefore[rh * stride + ch] - m_sidesBefore[rl * stride + ch] -
               m_sidesBefore[rh * stride + cl] + m_sidesBefore[rl * stride + cl] !=
           0;
}

bool TinRegionBuilder::NewSidesCrossOutlineList(int32_t a, int32_t b, int32_t p) const {
    for (int32_t x : {a, b}) {
        if (g_linearScans) {
            for (int32_t j = 1; j <= m_outlineCount; ++j)
                if (SideCrossesOutlineSide(p, x, j)) return true;
            continue;
        }
        if (!OutlineSideNear(p, x)) continue;
        bool crosses = false;
        WalkCells(p, x, [&](size_t cell) {
            for (int32_t k = m_sideHead[cell]; k != 0 && !crosses; k = m_sideLinks[k].next)
                crosses = SideCrossesOutlineSide(p, x, m_sideLinks[k].item);
        });
        if (crosses) return true;
    }
    return false;
}

// ---- candidate search ----

void TinRegionBuilder::SetSide(int32_t a, int32_t b) {
    m_a = a;
    m_b = b;
    m_xa = m_at[a].x;
    m_ya = m_at[a].y;
    m_xb = m_at[b].x;
    m_yb = m_at[b].y;
    m_xm = (m_xa + m_xb) * 0.5;
    m_ym = (m_ya + m_yb) * 0.5;
    m_h2 = ((m_xa - m_xb) * (m_xa - m_xb) + (m_ya - m_yb) * (m_ya - m_yb)) / 4;
    m_h = std::sqrt(m_h2);
    constexpr double kUlp = std::numeric_limits<double>::epsilon();
    m_sideSlack = 16 * kUlp * (std::fabs(m_xb - m_xa) + std::fabs(m_yb - m_ya)) * m_coordinateMax;
    m_qError = 32 * kUlp * m_coordinateMax / m_h + kExactBand;
    m_valueCheck.SetSide(m_sideSlack, m_h2, m_qError, m_h, MidpointError(m_xa, m_xb) + MidpointError(m_ya, m_yb));
    ++m_stamp;
    m_anyExcluded = false;
    m_excluded.clear();
    if (!g_linearScans) {
        m_edges.Prefetch(a);
        m_edges.Prefetch(b);
    }

    const int32_t k = m_partition.pointRegion[a];
    m_regionMode = false;
    if (k != 0 && m_partition.pointRegion[b] == k) {
        if (m_blocks[k].empty()) m_blocks[k] = RegionBlock(k);
        m_block = m_blocks[k];
        m_regionMode = true;
        m_blockMask = 0;
        for (int32_t region : m_block) {
            if (m_partition.regions[region].count < 1) m_regionMode = false;
            m_blockMask |= uint64_t{1} << (region - 1);
        }
        if (m_regionMode) {
            // The block's corner regions give its box.
            const int32_t xb = (k - 1) / kRegionBands + 1, yb = (k - 1) % kRegionBands + 1;
            const TinRegion& low =
                m_partition.regions[kRegionBands * (std::max(xb - 1, 1) - 1) + std::max(yb - 1, 1)];
            const TinRegion& high =
                m_partition.regions[kRegionBands * (std::min(xb + 1, kRegionBands) - 1) +
                                    std::min(yb + 1, kRegionBands)];
            m_blockLowX = low.lowX;
            m_blockLowY = low.lowY;
            m_blockHighX = high.highX;
            m_blockHighY = high.highY;
        }
        if (m_regionMode && !g_linearScans && m_useCells) {
            // The cells of the block's regions, one more on each side for points on a band line.
            const int32_t perBand = m_dim / kRegionBands;
            const int32_t xb = (k - 1) / kRegionBands, yb = (k - 1) % kRegionBands;
            m_limitR0 = std::max(0, (xb - 1) * perBand - 1);
            m_limitR1 = std::min(m_dim - 1, (xb + 2) * perBand);
            m_limitC0 = std::max(0, (yb - 1) * perBand - 1);
            m_limitC1 = std::min(m_dim - 1, (yb + 2) * perBand);
        }
    }
}

bool TinRegionBuilder::Eligible(int32_t p) const {
    return p != m_a && p != m_b && m_excludedStamp[p] != m_stamp && m_qualifies[p];
}

// In a search for visible points only: whether a new side to p would cross the outline.
bool TinRegionBuilder::Hidden(int32_t p) const {
    return m_visibleOnly && NewSidesCrossOutlineList(m_a, m_b, p);
}

// The candidate's value: the circumcentre of A, B, P lies at M + Q x h along the normal
// towards the search side, so the smallest Q is the Delaunay choice. False for a point not
// strictly on the search side. Where the rounding of s through the midpoint could hide its
// sign, the exact test decides and gives s. Every scan evaluates it with the same
// operations.
bool TinRegionBuilder::Measure(double xp, double yp, double* q) const {
    const double s = (yp - m_ym) * (m_xa - m_xb) - (xp - m_xm) * (m_ya - m_yb);
    if (s < -m_sideSlack) return false;  // plainly behind: the exact test would say so too
    const double dx = xp - m_xm, dy = yp - m_ym;
    const double d2 = dx * dx + dy * dy;
    if (!m_valueCheck.Trust(s, d2)) return CircleValueFromEnds(m_xa, m_ya, m_xb, m_yb, xp, yp, q);
    *q = (d2 - m_h2) / s;
    return true;
}

// Whether P's value lies strictly below E's: P strictly inside the circle through A, B and
// E. Values farther apart than their rounding tell it at once; near ones go to the exact
// test, and on one circle the values decide as they stand.
bool TinRegionBuilder::Beats(int32_t p, double q, int32_t e, double best) const {
    if (e == 0 || best >= kNoValue) return q < best;
    if (std::fabs(q - best) > m_qError * (1 + std::fabs(q) + std::fabs(best))) return q < best;
    // A, B, E turn clockwise in X, Y, which reverses the sign.
    const int inside = InCircleSign(m_xa, m_ya, m_xb, m_yb, m_at[e].x, m_at[e].y, m_at[p].x, m_at[p].y);
    return inside != 0 ? inside < 0 : q < best;
}

// Whether P lies exactly on the circle through A, B and E: a tie however far apart the
// rounded values lie. Near 1e7 the values of the corners of a millimetre square round apart
// by more than the tie tolerance, and the first of them taken without the crossing test laid
// its triangle over the square's other diagonal.
bool TinRegionBuilder::OnCircle(int32_t p, double q, int32_t e, double best) const {
    if (e == 0 || best >= kNoValue) return false;
    if (std::fabs(q - best) > m_qError * (1 + std::fabs(q) + std::fabs(best))) return false;
    return InCircleSign(m_xa, m_ya, m_xb, m_yb, m_at[e].x, m_at[e].y, m_at[p].x, m_at[p].y) == 0;
}

// Whether a candidate of value `next` or more can neither beat nor tie one of value q.
bool TinRegionBuilder::Apart(double q, double next) const {
    return next == kInfinity || (next - q >= kTie && next - q > m_qError * (1 + std::fabs(q) + std::fabs(next)));
}

// One scanned point: the smaller value wins; within the tie tolerance the crossing test
// with the records made so far decides.
void TinRegionBuilder::Consider(ScanState& state, int32_t p, double q) {
    const bool tie = state.e != 0 && (std::fabs(q - state.best) < kTie || OnCircle(p, q, state.e, state.best));
    // The scans leave out hidden points below the tie band only: one on the circle may lie above it.
    if (tie && Hidden(p)) return;
    if (tie) {
        const bool pCrosses = CrossesRecords(p);
        const bool eCrosses = CrossesRecords(state.e);
        if (pCrosses && eCrosses) {
            // Neither can be taken: both are set aside and the search runs again.
            m_excludedStamp[p] = m_excludedStamp[state.e] = m_stamp;
            m_anyExcluded = true;
            m_setAside = true;
            state.best = kNoValue;
        } else if (pCrosses != eCrosses) {
            if (!pCrosses) {
                state.e = p;
                state.best = q;
            }
        } else if (Beats(p, q, state.e, state.best)) {
            state.e = p;
            state.best = q;
        }
    } else if (Beats(p, q, state.e, state.best)) {
        state.e = p;
        state.best = q;
    }
}

// The scan in its original order: in full mode the qualifying points by number (key =
// number), in region mode the block's regions in order, each in point order (key = place in
// the block x 2^32 + number). The points keep the caller's numbers here.
void TinRegionBuilder::ScanLinear(bool fullMode, ScanState& state) {
    double q = 0;
    if (fullMode) {
        for (int32_t i = 1; i <= m_n; ++i) {
            // A point beyond the tie band changes nothing: only the others need the outline.
            if (m_qualifies[i] && Eligible(i) && Measure(m_at[i].x, m_at[i].y, &q) &&
                !(q < state.best + kTie && Hidden(i)))
                Consider(state, i, q);
        }
        return;
    }
    for (size_t bi = 0; bi < m_block.size(); ++bi) {
        const TinRegion& region = m_partition.regions[m_block[bi]];
        for (int32_t k = region.start; k < region.start + region.count; ++k) {
            const int32_t p = m_partition.list[k];
            if (Eligible(p) && Measure(m_at[p].x, m_at[p].y, &q) && !(q < state.best + kTie && Hidden(p)))
                Consider(state, p, q);
        }
    }
}

// One entry of the lookups: taken when it is a scanned candidate whose value lies below
// (smallest value so far + window).
// checkRegion: in region mode, whether the point may lie outside the block (its leaf or cell
// does not lie wholly inside), so its region is read.
void TinRegionBuilder::TakeCandidate(const Place& at, int32_t p, bool checkRegion, double window,
                                     double& bestMin, std::vector<Candidate>& low) {
    if (checkRegion && !(m_blockMask >> (m_partition.pointRegion[p] - 1) & 1)) return;
    // The side's own ends lie on its line, where the value takes the exact test: in the
    // leaves scanned first for every side.
    if (p == m_a || p == m_b) return;
    double q = 0;
    // The value first: most points fail it, and the point's own arrays are then not read.
    if (!Measure(at.x, at.y, &q) || !(q < bestMin + window)) return;
    // Every point of the lookups qualifies; few searches set any aside.
    if ((m_anyExcluded && m_excludedStamp[p] == m_stamp) || Hidden(p)) return;
    // The key once the candidates below the bound are known (FinishCandidates).
    low.push_back(Candidate{q, 0, p});
    bestMin = std::min(bestMin, q);
    // What the point's checks and records read next, should it be the one taken.
    m_edges.Prefetch(p);
}

// The qualifying points outside the lookups, in full mode, then only the candidates below
// the bound kept. False when there is no candidate.
bool TinRegionBuilder::FinishCandidates(bool fullMode, double window, double bestMin,
                                        std::vector<Candidate>& low) {
    if (fullMode) {
        double q = 0;
        for (int32_t p : m_stray)
            if (Eligible(p) && Measure(m_at[p].x, m_at[p].y, &q) && q < bestMin + window && !Hidden(p)) {
                low.push_back(Candidate{q, 0, p});
                bestMin = std::min(bestMin, q);
            }
    }
    const double bound = bestMin + window;
    low.erase(
        std::remove_if(low.begin(), low.end(), [&](const Candidate& c) { return !(c.q < bound); }),
        low.end());
    for (Candidate& c : low) {
        c.key = m_number[c.point];
        if (!fullMode) {
            const int32_t region = m_partition.pointRegion[c.point];
            const size_t bi = std::find(m_block.begin(), m_block.end(), region) - m_block.begin();
            c.key |= static_cast<int64_t>(bi) << 32;
        }
    }
    return bestMin < kInfinity;
}

// Gathers every scanned candidate whose value lies below (smallest value + window): the
// leaves of A and B first, then the tree outwards from A's leaf, subtree by subtree, leaving
// out the nodes wholly behind the side and those beyond the circle of that value as it
// stands, until that circle lies inside the subtrees seen. `complete` tells whether every
// scanned point was seen.
bool TinRegionBuilder::CollectLowCandidates(bool fullMode, double window,
                                            std::vector<Candidate>& low, bool* complete) {
    if (m_useCells) return CollectFromCells(fullMode, window, low, complete);
    low.clear();
    *complete = true;
    double bestMin = kInfinity;
    // Unit vectors along the side and towards the search side.
    const double ux = (m_xb - m_xa) / (2 * m_h), uy = (m_yb - m_ya) / (2 * m_h);
    const double vx = uy, vy = -ux;  // (YB - YA, XA - XB) / 2h
    // Far above the rounding of the values and of these tests, so no node that holds a
    // candidate is left out.
    const double roundSlack = 1e-6 + 1e-9 * m_coordinateMax;
    // The circle of values below the bound: centre M + c h v, radius h sqrt(c^2 + 1), widened
    // by the slack.
    double ox = m_xm, oy = m_ym, limit2 = kInfinity;
    // The box of that circle's part on the search side, where every candidate lies: the
    // chord's ends (A and B, the circle widened) and the circle's extreme points that lie
    // ahead of the side, widened again. The walk outwards ends once it lies inside the
    // subtrees seen, most often well before the whole circle does.
    double capLowX = -kInfinity, capLowY = -kInfinity, capHighX = kInfinity, capHighY = kInfinity;
    auto setBound = [&] {
        const double c = bestMin + window;
        const double radius = m_h * std::sqrt(c * c + 1);
        const double widened = radius + 1e-11 * (radius + m_h) + roundSlack;
        const double cx = m_xm + c * m_h * vx, cy = m_ym + c * m_h * vy;
        if (std::isfinite(widened) && std::isfinite(cx) && std::isfinite(cy)) {
            ox = cx;
            oy = cy;
            limit2 = widened * widened;
            // The centre's distance ahead of the side, and half the widened circle's chord
            // along it (at least h: the widening exceeds the roundings of both squares).
            const double across = c * m_h;
            const double along = std::sqrt(std::max(widened * widened - across * across, m_h2));
            const double ax = m_xm - along * ux, ay = m_ym - along * uy;
            const double bx = m_xm + along * ux, by = m_ym + along * uy;
            double lowX = std::min(ax, bx), highX = std::max(ax, bx);
            double lowY = std::min(ay, by), highY = std::max(ay, by);
            // An extreme point is left out only when it lies plainly behind the side.
            const double behind = -(roundSlack + 1e-11 * (widened + m_h));
            if (across + widened * vx > behind) highX = std::max(highX, cx + widened);
            if (across - widened * vx > behind) lowX = std::min(lowX, cx - widened);
            if (across + widened * vy > behind) highY = std::max(highY, cy + widened);
            if (across - widened * vy > behind) lowY = std::min(lowY, cy - widened);
            capLowX = lowX - roundSlack;
            capLowY = lowY - roundSlack;
            capHighX = highX + roundSlack;
            capHighY = highY + roundSlack;
        }
    };
    const double xm = m_xm, ym = m_ym, h2 = m_h2, slack = m_sideSlack;
    const double sideDx = m_xa - m_xb, sideDy = m_ya - m_yb;
    auto scanLeaf = [&](const Node& node) {
        const double before = bestMin;
        const bool checkRegion = !fullMode && (node.regions & ~m_blockMask) != 0;
        // First, without a branch per point, the points that could pass: those not plainly
        // behind the side whose value (as Measure reckons it) lies below the bound. Most
        // points of a leaf fail, half of them behind the side at random.
        const int32_t begin = node.begin, count = node.end - node.begin;
        const Place* at = &m_at[static_cast<size_t>(begin) + 1];
        uint32_t pass = 0;
        if (!checkRegion && !m_anyExcluded && !m_visibleOnly) {
            // Every point plainly ahead is then taken on its value alone, so the least of
            // their values (Measure's own operations, two points at a time; an odd last point
            // fills both lanes) bounds the leaf before any is taken: only the few near it go
            // on, not all those below the bound as it falls.
            using Pair = double __attribute__((vector_size(16)));
            using PairMask = int64_t __attribute__((vector_size(16)));
            const Pair xmPair = {xm, xm}, ymPair = {ym, ym}, h2Pair = {h2, h2};
            const Pair dxSide = {sideDx, sideDx}, dySide = {sideDy, sideDy};
            const Pair above = {slack, slack}, below = {-slack, -slack};
            const PairMask endA = {m_a, m_a}, endB = {m_b, m_b};
            Pair value[kLeafSize / 2], sideOf[kLeafSize / 2];
            Pair least = {kInfinity, kInfinity};
            const Pair sharePair = {m_valueCheck.Share(), m_valueCheck.Share()};
            const Pair sideFloor = {m_valueCheck.SideFloor(), m_valueCheck.SideFloor()};
            const Pair midpointShare = {m_valueCheck.MidpointShare(), m_valueCheck.MidpointShare()};
            const Pair lowest = {-kInfinity, -kInfinity};
            for (int32_t i = 0; i < count; i += 2) {
                const int32_t j = i + 1 < count ? i + 1 : i;
                const Pair x = {at[i].x, at[j].x}, y = {at[i].y, at[j].y};
                const PairMask point = {begin + i + 1, begin + j + 1};
                const Pair sideValue = (y - ymPair) * dxSide - (x - xmPair) * dySide;
                const Pair dx = x - xmPair, dy = y - ymPair;
                const Pair d2 = dx * dx + dy * dy;
                const Pair num = d2 - h2Pair;
                const Pair q = num / sideValue;
                // A value whose rounding may outweigh it (CircleValueCheck) bounds nothing and
                // passes, for Measure to take it again.
                const Pair size = num < 0 ? -num : num;
                const PairMask trusted = (sideValue > sideFloor) & (sideValue >= sharePair * (d2 + h2Pair)) &
                                         (sideValue + size >= midpointShare * (d2 + h2Pair));
                const PairMask ahead = trusted & (point != endA) & (point != endB);
                least = (ahead & (q < least)) != 0 ? q : least;
                value[i / 2] = trusted != 0 ? q : lowest;
                sideOf[i / 2] = sideValue;
            }
            // At or below: a value so large that the window vanishes beside it still passes.
            const double bound = std::min({bestMin, least[0], least[1]}) + window;
            const Pair boundPair = {bound, bound};
            for (int32_t i = 0; i < count; i += 2) {
                const PairMask keep = ~(sideOf[i / 2] < below) &
                                      (~(sideOf[i / 2] > above) | (value[i / 2] <= boundPair));
                pass |= static_cast<uint32_t>((keep[0] & 1) | (keep[1] & 2)) << i;
            }
            pass &= static_cast<uint32_t>((uint64_t{1} << count) - 1);
        } else {
            // The value's test multiplied out, widened far past the roundings of the quotient
            // and the product: a point it keeps that should not pass is turned away below.
            const double bound = bestMin + window;
            for (int32_t i = 0; i < count; ++i) {
                const double sideValue = (at[i].y - ym) * sideDx - (at[i].x - xm) * sideDy;
                const double dx = at[i].x - xm, dy = at[i].y - ym;
                const double product = sideValue * bound;
                const double d2 = dx * dx + dy * dy;
                const bool below = d2 - h2 < product + 1e-12 * std::fabs(product) + 1e-300 ||
                                   !m_valueCheck.Trust(sideValue, d2);
                pass |= (static_cast<uint32_t>(!(sideValue < -slack)) &
                         (static_cast<uint32_t>(!(sideValue > slack)) | static_cast<uint32_t>(below)))
                        << i;
            }
        }
        while (pass != 0) {
            const int32_t i = __builtin_ctz(pass);
            pass &= pass - 1;
            TakeCandidate(at[i], begin + i + 1, checkRegion, window, bestMin, low);
        }
        if (bestMin != before) setBound();
    };
    auto distance2 = [](const Node& node, double x, double y) {
        const double dx = std::max(std::max(node.lowX - x, x - node.highX), 0.0);
        const double dy = std::max(std::max(node.lowY - y, y - node.highY), 0.0);
        return dx * dx + dy * dy;
    };
    // The box corner farthest towards the search side, and whether the side runs along an axis.
    const bool aheadHighX = vx > 0, aheadHighY = vy > 0;
    const bool alongY = m_xa == m_xb, alongX = m_ya == m_yb;

    // The leaves of A and B hold their neighbours, and a value near the least.
    const int32_t leafA = m_leafOf[m_a], leafB = m_leafOf[m_b] != leafA ? m_leafOf[m_b] : -1;
    for (int32_t leaf : {leafA, leafB})
        if (leaf >= 0) scanLeaf(m_nodes[leaf]);
    // Each step pops one node and pushes at most two: the stack stays within the tree's
    // depth plus one, under 40 for any point count (halved at every level).
    int32_t stack[64];
    auto searchSubtree = [&](int32_t top) {
        int32_t size = 0;
        stack[size++] = top;
        while (size > 0) {
            const int32_t index = stack[--size];
            const Node& node = m_nodes[index];
            if (!fullMode && !(node.regions & m_blockMask)) continue;
            const double ahead = ((aheadHighX ? node.highX : node.lowX) - m_xm) * vx +
                                 ((aheadHighY ? node.highY : node.lowY) - m_ym) * vy;
            if (ahead < -roundSlack) continue;
            // Every point on the side's own line, parallel to an axis (a row of a grid
            // survey): none lies on either side of it.
            if ((alongY && node.lowX == node.highX && m_xa == node.lowX) ||
                (alongX && node.lowY == node.highY && m_ya == node.lowY))
                continue;
            if (distance2(node, ox, oy) > limit2 || node.lowX > capHighX || node.highX < capLowX ||
                node.lowY > capHighY || node.highY < capLowY) {
                *complete = false;
                continue;
            }
            if (node.first == 0) {
                if (index != leafA && index != leafB) scanLeaf(node);
                continue;
            }
            // The child nearer the circle's centre last, to be walked first.
            const int32_t near = node.first, far = node.first + 1;
            const bool swap = distance2(m_nodes[far], ox, oy) < distance2(m_nodes[near], ox, oy);
            stack[size++] = swap ? near : far;
            stack[size++] = swap ? far : near;
        }
    };
    // Outwards from A's leaf: each step adds the other half of the next larger subtree. Points
    // of other subtrees lie outside the interior of this one's box.
    int32_t from = leafA >= 0 ? leafA : 0;
    if (!m_nodes.empty()) {
        searchSubtree(from);
        // The box of the subtree seen so far, kept as the union of the halves walked: a
        // node's box is its children's, so the node above is not read (often far off in
        // memory) where the walk ends below it.
        double lowX = m_nodes[from].lowX, lowY = m_nodes[from].lowY;
        double highX = m_nodes[from].highX, highY = m_nodes[from].highY;
        while (from != 0) {
            if (capLowX > lowX && capHighX < highX && capLowY > lowY && capHighY < highY) {
                *complete = false;
                break;
            }
            const int32_t sibling = from % 2 == 1 ? from + 1 : from - 1;
            searchSubtree(sibling);
            const Node& other = m_nodes[sibling];
            lowX = std::min(lowX, other.lowX);
            lowY = std::min(lowY, other.lowY);
            highX = std::max(highX, other.highX);
            highY = std::max(highY, other.highY);
            from = m_nodes[from].parent;
        }
    }
    return FinishCandidates(fullMode, window, bestMin, low);
}

// The same gathering over the cells, for points spread evenly: ring by ring outwards from the
// side's cells until the circle of that value lies inside the cells seen.
bool TinRegionBuilder::CollectFromCells(bool fullMode, double window, std::vector<Candidate>& low,
                                        bool* complete) {
    low.clear();
    double bestMin = kInfinity;
    const int32_t lr0 = fullMode ? 0 : m_limitR0, lr1 = fullMode ? m_dim - 1 : m_limitR1;
    const int32_t lc0 = fullMode ? 0 : m_limitC0, lc1 = fullMode ? m_dim - 1 : m_limitC1;
    auto rowOf = [&](double x) {
        return std::clamp(CellIndex((x - m_lowX) / m_cell, m_dim - 1), lr0, lr1);
    };
    auto colOf = [&](double y) {
        return std::clamp(CellIndex((y - m_lowY) / m_cell, m_dim - 1), lc0, lc1);
    };
    const int32_t r0 = std::min(rowOf(m_xa), rowOf(m_xb)), r1 = std::max(rowOf(m_xa), rowOf(m_xb));
    const int32_t c0 = std::min(colOf(m_ya), colOf(m_yb)), c1 = std::max(colOf(m_ya), colOf(m_yb));
    // Unit vectors along the side and towards the search side.
    const double ux = (m_xb - m_xa) / (2 * m_h), uy = (m_yb - m_ya) / (2 * m_h);
    const double vx = uy, vy = -ux;  // (YB - YA, XA - XB) / 2h
    auto reachOf = [&](double c) { return c > 0 ? m_h * (c + std::sqrt(c * c + 1)) : m_h; };
    auto slack = [&](double length) { return 1e-7 * (length + m_h) + 1e-6; };

    auto scanCell = [&](int32_t r, int32_t c) {
        const size_t cell = static_cast<size_t>(r) * m_dim + c;
        const int32_t from = m_cellStart[cell], to = m_cellStart[cell + 1];
        if (from == to) return;
        const double cx = m_lowX + (r + 0.5) * m_cell, cy = m_lowY + (c + 0.5) * m_cell;
        // A cell wholly behind the side, or beyond the circle of the current bound, holds no
        // candidate worth taking.
        if ((cx - m_xm) * vx + (cy - m_ym) * vy <= -0.6 * m_diag) return;
        if (bestMin < kInfinity) {
            const double reach = reachOf(bestMin + window);
            const double limit = reach + slack(reach) + 0.51 * m_diag;
            const double dx = cx - m_xm, dy = cy - m_ym;
            if (dx * dx + dy * dy > limit * limit) return;
        }
        for (int32_t k = from; k < to; ++k)
            TakeCandidate(m_at[k + 1], k + 1, !fullMode, window, bestMin, low);
    };
    // Whether every point below the bound lies inside the box of the rings seen.
    auto circleInside = [&](double lowX, double highX, double lowY, double highY) {
        if (!(bestMin < kInfinity)) return false;
        const double c = bestMin + window;
        const double reach = reachOf(c);
        const double along = c >= 0 ? m_h * std::sqrt(c * c + 1) : m_h;
        const double e = slack(std::max(reach, along));
        auto inside = [&](double x, double y) {
            return x > lowX + e && x < highX - e && y > lowY + e && y < highY - e;
        };
        for (double a : {-along, along}) {
            const double x = m_xm + a * ux, y = m_ym + a * uy;
            if (!inside(x, y) || !inside(x + reach * vx, y + reach * vy)) return false;
        }
        return true;
    };

    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) scanCell(r, c);
    *complete = false;
    for (int32_t ring = 0;; ++ring) {
        const int32_t rl = r0 - ring, rh = r1 + ring, cl = c0 - ring, ch = c1 + ring;
        if (ring > 0) {
            const int32_t cFrom = std::max(cl, lc0), cTo = std::min(ch, lc1);
            for (int32_t r : {rl, rh})
                if (r >= lr0 && r <= lr1)
                    for (int32_t c = cFrom; c <= cTo; ++c) scanCell(r, c);
            const int32_t rFrom = std::max(rl + 1, lr0), rTo = std::min(rh - 1, lr1);
            for (int32_t c : {cl, ch})
                if (c >= lc0 && c <= lc1)
                    for (int32_t r = rFrom; r <= rTo; ++r) scanCell(r, c);
        }
        if (rl <= lr0 && rh >= lr1 && cl <= lc0 && ch >= lc1) {
            *complete = true;
            break;
        }
        if (circleInside(m_lowX + rl * m_cell, m_lowX + (rh + 1) * m_cell, m_lowY + cl * m_cell,
                         m_lowY + (ch + 1) * m_cell))
            break;
    }
    return FinishCandidates(fullMode, window, bestMin, low);
}

// The result of the scan in its original order, found through the lookups: the scan's answer
// depends only on the candidates whose values lie below a gap of at least the tie
// tolerance (every later point then loses to them without a tie), taken in scan order.
void TinRegionBuilder::ScanWithLookups(bool fullMode, ScanState& state) {
    double window = 4 * kTie;
    size_t take = 0;
    for (;;) {
        bool complete = false;
        if (!CollectLowCandidates(fullMode, window, m_low, &complete)) return;  // no candidate
        std::sort(m_low.begin(), m_low.end(), [](const Candidate& l, const Candidate& r) {
            return l.q < r.q || (l.q == r.q && l.key < r.key);
        });
        const double bound = m_low.front().q + window;
        take = 0;
        for (size_t i = 0; i < m_low.size() && take == 0; ++i) {
            const double next =
                i + 1 < m_low.size() ? m_low[i + 1].q : (complete ? kInfinity : bound);
            if (Apart(m_low[i].q, next)) take = i + 1;
        }
        if (take > 0) break;
        window *= 16;
    }
    m_low.resize(take);
    std::sort(m_low.begin(), m_low.end(),
              [](const Candidate& l, const Candidate& r) { return l.key < r.key; });
    for (const Candidate& c : m_low) Consider(state, c.point, c.q);
}

// Two candidates that tie and both cross lines already made are never the triangle's
// apex; once set aside, the scan runs again over the others (not only over the points after
// them, which could pass over the nearest valid one).
void TinRegionBuilder::ScanMode(bool fullMode, ScanState& state) {
    do {
        m_setAside = false;
        state = ScanState{};
        if (g_linearScans)
            ScanLinear(fullMode, state);
        else
            ScanWithLookups(fullMode, state);
    } while (m_setAside);
}

// The candidate of the open side: the side's block of regions when both ends lie in one
// region with a full block, all points when the block cannot tell (ends in different
// regions, an empty region, nothing found, or a result farther than one region side).
int32_t TinRegionBuilder::Search() {
    ScanState state;
    if (m_regionMode) {
        ScanMode(false, state);
        if (state.e != 0) {
            const double dx = m_at[state.e].x - m_xm, dy = m_at[state.e].y - m_ym;
            if (dx * dx + dy * dy <= m_partition.side * m_partition.side &&
                CircleInsideBlock(state.best))
                return state.e;
        }
        state = ScanState{};
    }
    ScanMode(true, state);
    return state.e;
}

// Whether every point that could beat (or tie) the value q lies in the block: the part of
// the circle through A and B with that value on the search side must lie inside the
// block's box. A nearly straight triangle has a circle far larger than the block, and a
// point outside the block can then be the Delaunay choice.
bool TinRegionBuilder::CircleInsideBlock(double q) const {
    const double c = q + kTie;
    const double root = std::sqrt(c * c + 1);
    const double reach = c > 0 ? m_h * (c + root) : m_h;
    const double along = c > 0 ? m_h * root : m_h;
    const double e = 1e-7 * (std::max(reach, along) + m_h) + 1e-6;
    const double ux = (m_xb - m_xa) / (2 * m_h), uy = (m_yb - m_ya) / (2 * m_h);
    const double vx = uy, vy = -ux;  // towards the search side
    auto inside = [&](double x, double y) {
        return x > m_blockLowX + e && x < m_blockHighX - e && y > m_blockLowY + e &&
               y < m_blockHighY - e;
    };
    for (double a : {-along, along}) {
        const double x = m_xm + a * ux, y = m_ym + a * uy;
        if (!inside(x, y) || !inside(x + reach * vx, y + reach * vy)) return false;
    }
    return true;
}

// ---- the front ----

TinBuildResult TinRegionBuilder::Complete() {
    g_tinEdgeCount = m_count;
    SetTinEndRecord();
    g_tinPresent = -1;
    g_pickedPoint = g_pickedPoint2 = 0;
    RefreshProgressWindow();
    g_redrawMask = -1;
    InvalidateAndUpdateView();
    if (g_outlineEditState != OUTLINE_EDIT_PARTIAL_TIN)
        ShowMessage("三角網作成終了", "", msg::kOk | msg::kIconInformation | msg::kSystemModal);
    return TinBuildResult::kComplete;
}

// The endings that do not complete leave the TIN to RunTinBuild, which puts back the one
// the build found.
TinBuildResult TinRegionBuilder::LimitStop() {
    g_pickedPoint = g_pickedPoint2 = 0;
    ShowMessage("作成ラインが制限を越えました。\n計算を終了します。", "",
                msg::kOk | msg::kIconWarning);
    return TinBuildResult::kLimit;
}

// No point that the outline leaves visible on the search side of an open record; the side
// stays marked in the view.
TinBuildResult TinRegionBuilder::NoCandidate(int32_t a, int32_t b) {
    g_redrawMask = -1;
    ShowMessage(FormatString("失敗しました。\n %7d : %7d 間で停止", a, b), "",
                msg::kOk | msg::kIconWarning);
    return TinBuildResult::kNoCandidate;
}

TinBuildResult TinRegionBuilder::Stopped() {
    g_pickedPoint = g_pickedPoint2 = 0;
    g_redrawMask = -1;
    return TinBuildResult::kStopped;
}

TinBuildResult TinRegionBuilder::AdvanceTinFrontRegions() {
    // Two more records and the end record must fit in the block.
    const int32_t capacity = g_tinEdgeCapacity;
    if (m_count >= 5.0 * g_pointCount || m_count >= capacity - 3) return LimitStop();
    g_showSimpleContours = 0;
    m_start = TickCount();
    m_poll = TinBuildPoll(m_start);
    for (int32_t i = 1;; ++i) {
        if (i > m_count) return Complete();
        if (g_tinEdges[i].apexSearch != 0) continue;
        // The sides a few records on were made long ago, their ends since gone from the
        // cache: fetched while this one is searched.
        if (i + kEndsAhead <= m_count) {
            const Ends& ahead = m_ends[static_cast<size_t>(i) + kEndsAhead];
            __builtin_prefetch(&m_at[ahead.a]);
            __builtin_prefetch(&m_at[ahead.b]);
            __builtin_prefetch(&m_partition.pointRegion[ahead.a]);
            if (!m_leafOf.empty()) __builtin_prefetch(&m_leafOf[ahead.a]);
        }
        const int32_t a = m_ends[i].a, b = m_ends[i].b;
        SetSide(a, b);
        int32_t e = 0;
        for (;;) {
            e = Search();
            g_pickedPoint = m_number[a];
            g_pickedPoint2 = m_number[b];
            // Nothing on the search side, or only points hidden behind the outline.
            if (e == 0) return NoCandidate(m_number[a], m_number[b]);
            if (!NewSidesCrossOutlineList(a, b, e)) break;
            if (static_cast<int32_t>(m_excluded.size()) >= kExclusionLimit) {
                const int answer = ShowMessage(
                    "作成ラインが外周と交差しました。\n三角網が正しく作成されない可能性があります"
                    "。",
                    "", msg::kOkCancel | msg::kIconInformation | msg::kSystemModal);
                if (answer != msg::kIdOk) return Stopped();
                // Going on takes the nearest point that the outline does not hide: a side
                // across the outline would leave triangles outside it and over others.
                m_visibleOnly = true;
                e = Search();
                m_visibleOnly = false;
                if (e == 0) return NoCandidate(m_number[a], m_number[b]);
                break;
            }
            m_excluded.push_back(e);
            m_excludedStamp[e] = m_stamp;
            m_anyExcluded = true;
        }

        WriteTinEdges()[i].apexSearch = m_number[e];
        if (const int32_t ea = FindRecord(e, a))
            WriteTinEdges()[ea].apexSearch = m_number[b];
        else
            AppendRecord(a, e, b);
        if (const int32_t be = FindRecord(b, e))
            WriteTinEdges()[be].apexSearch = m_number[a];
        else
            AppendRecord(e, b, a);

        if (!m_poll.Poll(m_count)) return Stopped();
        if (m_count >= 5.0 * g_pointCount || m_count >= capacity - 3) return LimitStop();
    }
}

TinBuildResult TinRegionBuilder::Run(bool* openedWindow, bool sidesAsGiven,
                                     const std::vector<int32_t>* wholeOutline) {
    m_wholeOutline = wholeOutline;
    g_dataChanged = -1;
    // Records are only ever written inside the block, whatever the capacity word says.
    g_tinEdgeCapacity = std::min(g_tinEdgeCapacity, g_tinEdgesBlock.Size());
    if (!CheckOutline(sidesAsGiven) || g_tinEdgeCapacity < m_outlineCount + 3)
        return TinBuildResult::kNothingDone;
    try {
        AllocateWork();
    } catch (const std::bad_alloc&) {
        ShowMessage("三角網計算の作業用メモリ確保に失敗しました。", "", msg::kOk | msg::kIconError);
        return TinBuildResult::kNothingDone;
    }
    g_tinPresent = 0;
    g_holesInverted = 0;
    InvalidateAndUpdateView();
    InitRegionFrontFromOutline();
    if (!IsProgressWindowOpen()) *openedWindow = OpenProgressWindow(progress::kTinEdges);
    try {
        return AdvanceTinFrontRegions();
    } catch (const std::bad_alloc&) {
        return LimitStop();
    }
}

}  // namespace

void BuildTinRegions(int32_t sidesAsGiven, const std::vector<int32_t>* wholeOutline) {
    RunTinBuild([sidesAsGiven, wholeOutline](bool* openedWindow) {
        TinRegionBuilder builder;
        return builder.Run(openedWindow, sidesAsGiven != 0, wholeOutline);
    });
}
