#include "view/point_cells.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <mutex>
#include <new>
#include <utility>

#include "model/mapped_allocator.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "view/number_sort.h"
#include "view/ground_grid.h"
#include "view/parallel_ranges.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

bool g_pointCellsOn = true;
int64_t g_pointCellLookups = 0;
int64_t g_pointCellsMade = 0;

namespace {

// About this many points to a cell.
constexpr int32_t kPointsPerCell = 16;
// Pixels to spare around the box: a pixel is its offset rounded to the nearest, so half a
// pixel, and an eighth more for the roundings between ground and offsets.
constexpr double kMargin = 0.625;

// The cells' arrays are on huge pages: a strip reads a few points of each cell along it, a
// page apart, and small pages would cost a miss of the address cache each.
template <class T>
using CellArray = record_block::MappedVector<T>;

struct PointCells {
    bool made = false;
    uint64_t model = 0;
    int32_t last = -1;
    const RandomPoint* points = nullptr;
    GroundGrid grid;
    CellArray<int32_t> start;  // into byCell, per cell and one more
    CellArray<int32_t> byCell;  // each cell's points ascending
    // Beside byCell, each point's ground from its cell's low corner: a strip a few pixels
    // wide reads the cells' runs in order and looks up only the points on its ground,
    // where they lie all over the memory. `reach`: the largest of these, for the float's
    // rounding.
    CellArray<std::array<float, 2>> fromCorner;
    double reach = 0;
    std::vector<int32_t> loose;   // points not at a finite place, ascending
    CellArray<uint64_t> bits;   // a look-up's points, by number
    std::vector<int32_t> sorted;  // a few points' sort
    // The model's change count and the last point of the frame before.
    uint64_t askedModel = 0;
    int32_t askedLast = -1;
};
PointCells g_cells;

bool SameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The low corner of a cell, north and east.
double CornerX(const GroundGrid& g, int32_t cell) { return g.originX + (cell / g.cellsY) * g.side; }
double CornerY(const GroundGrid& g, int32_t cell) { return g.originY + (cell % g.cellsY) * g.side; }

// Which of a cell's points may lie on the ground lowX..highX, lowY..highY: each compared
// from the cell's corner, with room for the floats' rounding (a hair, so that a point on
// the box's side stays in). Every point, when a side is not a finite number.
class CellFilter {
public:
    CellFilter(const PointCells& c, double lowX, double highX, double lowY, double highY)
        : m_c(c), m_lowX(lowX), m_highX(highX), m_lowY(lowY), m_highY(highY) {
        m_all = !(std::isfinite(lowX) && std::isfinite(highX) && std::isfinite(lowY) &&
                  std::isfinite(highY));
        const GroundGrid& g = c.grid;
        const double far = std::abs(g.originX) + std::abs(g.originY) +
                           (double(g.cellsX) + double(g.cellsY)) * g.side + std::abs(lowX) +
                           std::abs(highX) + std::abs(lowY) + std::abs(highY);
        m_room = c.reach * 0x1p-20 + far * 0x1p-48;
    }
    // Before the points of `cell`.
    void Enter(int32_t cell) {
        if (m_all) return;
        const double cornerX = CornerX(m_c.grid, cell), cornerY = CornerY(m_c.grid, cell);
        m_fromX = static_cast<float>(m_lowX - cornerX - m_room);
        m_toX = static_cast<float>(m_highX - cornerX + m_room);
        m_fromY = static_cast<float>(m_lowY - cornerY - m_room);
        m_toY = static_cast<float>(m_highY - cornerY + m_room);
    }
    bool Keeps(int32_t k) const {
        if (m_all) return true;
        const std::array<float, 2>& d = m_c.fromCorner[static_cast<size_t>(k)];
        return d[0] >= m_fromX && d[0] <= m_toX && d[1] >= m_fromY && d[1] <= m_toY;
    }

private:
    const PointCells& m_c;
    double m_lowX, m_highX, m_lowY, m_highY, m_room = 0;
    bool m_all = false;
    float m_fromX = 0, m_toX = 0, m_fromY = 0, m_toY = 0;
};

void Make(PointCells& c, int32_t last, uint64_t model) {
    c.made = false;
    // The places read on a few threads: the box, then each point's cell (-1: not finite).
    GroundBox box;
    std::mutex boxLock;
    ForEachRange(last, 200000, [&box, &boxLock](int64_t begin, int64_t end) {
        GroundBox here;
        for (int64_t i = begin + 1; i <= end; ++i) here.Add(g_points[i].x, g_points[i].y);
        const std::lock_guard<std::mutex> hold(boxLock);
        box.Add(here.lowX, here.lowY);
        box.Add(here.highX, here.highY);
    });
    c.grid.Lay(box, last / kPointsPerCell);
    const size_t cells = static_cast<size_t>(c.grid.cellsX) * static_cast<size_t>(c.grid.cellsY);
    std::vector<int32_t> cellOf(static_cast<size_t>(last) + 1, -1);
    ForEachRange(last, 200000, [&c, &cellOf](int64_t begin, int64_t end) {
        for (int64_t i = begin + 1; i <= end; ++i) {
            const double x = g_points[i].x, y = g_points[i].y;
            if (std::isfinite(x) && std::isfinite(y)) cellOf[i] = c.grid.CellOf(x, y);
        }
    });
    c.start.assign(cells + 1, 0);
    c.loose.clear();
    for (int32_t i = 1; i <= last; ++i) {
        if (cellOf[i] < 0)
            c.loose.push_back(i);
        else
            ++c.start[cellOf[i] + 1];
    }
    for (size_t k = 0; k < cells; ++k) c.start[k + 1] += c.start[k];
    c.byCell.resize(static_cast<size_t>(c.start[cells]));
    std::vector<int32_t> next(c.start.begin(), c.start.end() - 1);
    for (int32_t i = 1; i <= last; ++i)
        if (cellOf[i] >= 0) c.byCell[next[cellOf[i]]++] = i;
    c.fromCorner.resize(c.byCell.size());
    std::atomic<uint64_t> reachBits{0};
    ForEachRange(static_cast<int64_t>(cells), 4096, [&c, &reachBits](int64_t begin, int64_t end) {
        double reach = 0;
        for (int64_t cell = begin; cell < end; ++cell) {
            const double cornerX = CornerX(c.grid, static_cast<int32_t>(cell));
            const double cornerY = CornerY(c.grid, static_cast<int32_t>(cell));
            for (int32_t k = c.start[cell]; k < c.start[cell + 1]; ++k) {
                const RandomPoint& p = g_points[c.byCell[k]];
                const double dx = p.x - cornerX, dy = p.y - cornerY;
                c.fromCorner[k] = {static_cast<float>(dx), static_cast<float>(dy)};
                reach = std::max({reach, std::abs(dx), std::abs(dy)});
            }
        }
        // Not negative: ordered as their bits.
        uint64_t seen = reachBits.load();
        while (std::bit_cast<uint64_t>(reach) > seen &&
               !reachBits.compare_exchange_weak(seen, std::bit_cast<uint64_t>(reach))) {
        }
    });
    c.reach = std::bit_cast<double>(reachBits.load());
    c.bits.assign(static_cast<size_t>(last) / 64 + 1, 0);
    c.model = model;
    c.last = last;
    c.points = g_points;
    c.made = true;
    ++g_pointCellsMade;
}

struct CellSpan {
    int32_t firstX = 0, lastX = -1, firstY = 0, lastY = -1;
    bool operator==(const CellSpan&) const = default;
};

CellSpan SpanOf(const PointCells& c, double lowX, double highX, double lowY, double highY) {
    CellSpan s;
    c.grid.Span(lowX, highX, 0, true, s.firstX, s.lastX);
    c.grid.Span(lowY, highY, 0, false, s.firstY, s.lastY);
    return s;
}

// The last answer of ListPointsInGroundKept: the cells (by the count of makings), their
// span, and the token of the listing it went to.
struct KeptListing {
    bool valid = false;
    int64_t made = 0;
    CellSpan span;
    uint64_t token = 0;
};
uint64_t g_groundListings = 0;
KeptListing g_keptListing;

// The points of the cells that may hold ground lowX..highX, lowY..highY, and the loose
// ones, ascending.
void ListCells(PointCells& c, double lowX, double highX, double lowY, double highY,
               std::vector<int32_t>& points) {
    const CellSpan span = SpanOf(c, lowX, highX, lowY, highY);
    const int32_t firstX = span.firstX, lastX = span.lastX, firstY = span.firstY,
                  lastY = span.lastY;
    CellFilter filter(c, lowX, highX, lowY, highY);
    size_t count = c.loose.size();
    if (firstY <= lastY)
        for (int32_t ix = firstX; ix <= lastX; ++ix) {
            const int32_t row = ix * c.grid.cellsY;
            count += static_cast<size_t>(c.start[row + lastY + 1] - c.start[row + firstY]);
        }
    // A few points (a strip along the window's side) sorted by their digits: the bits'
    // read-back below reads a word per 64 points of the survey. The cells share no point.
    if (DigitSortCost(count, c.last) < c.bits.size()) {
        points.reserve(count);
        if (firstY <= lastY)
            for (int32_t ix = firstX; ix <= lastX; ++ix) {
                const int32_t row = ix * c.grid.cellsY;
                for (int32_t cell = row + firstY; cell <= row + lastY; ++cell) {
                    filter.Enter(cell);
                    for (int32_t k = c.start[cell]; k < c.start[cell + 1]; ++k)
                        if (filter.Keeps(k)) points.push_back(c.byCell[k]);
                }
            }
        points.insert(points.end(), c.loose.begin(), c.loose.end());
        SortNumbersByDigits(points, c.sorted);
        return;
    }
    // The cells' points into their bits, read back in the points' order.
    if (firstY <= lastY)
        for (int32_t ix = firstX; ix <= lastX; ++ix) {
            const int32_t row = ix * c.grid.cellsY;
            for (int32_t cell = row + firstY; cell <= row + lastY; ++cell) {
                filter.Enter(cell);
                for (int32_t k = c.start[cell]; k < c.start[cell + 1]; ++k) {
                    if (!filter.Keeps(k)) continue;
                    const int32_t i = c.byCell[k];
                    c.bits[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
                }
            }
        }
    for (const int32_t i : c.loose) c.bits[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
    points.reserve(count);
    for (size_t k = 0; k < c.bits.size(); ++k) {
        for (uint64_t word = c.bits[k]; word != 0; word &= word - 1)
            points.push_back(static_cast<int32_t>(k * 64 + std::countr_zero(word)));
        c.bits[k] = 0;
    }
}

bool Current(const PointCells& c, int32_t last, uint64_t model) {
    return c.made && c.model == model && c.last == last && c.points == g_points;
}

// Whether the frame before asked for the points at this change count; this frame's asking
// noted.
bool Steady(PointCells& c, int32_t last, uint64_t model) {
    const bool steady = c.askedLast == last && c.askedModel == model;
    c.askedLast = last;
    c.askedModel = model;
    return steady;
}

// ListCells, the cells made first when they are not current and the points `steady`; false
// when they are not made or the memory is not had.
bool ListMadeCells(int32_t last, uint64_t model, bool steady, double lowX, double highX,
                   double lowY, double highY, std::vector<int32_t>& points) {
    PointCells& c = g_cells;
    try {
        if (!Current(c, last, model)) {
            if (!steady) return false;
            Make(c, last, model);
        }
        ListCells(c, lowX, highX, lowY, highY, points);
    } catch (const std::bad_alloc&) {
        g_cells = PointCells{};
        points.clear();
        return false;
    }
    return true;
}

}  // namespace

namespace {
// The points of cells (ix, firstY..lastY) for each ix of firstX..lastX: a run of byCell per
// ix.
template <typename F>
void ForEachRun(const PointCells& c, const CellSpan& s, F&& run) {
    if (s.firstY > s.lastY) return;
    for (int32_t ix = s.firstX; ix <= s.lastX; ++ix) {
        const int32_t row = ix * c.grid.cellsY;
        run(c.start[row + s.firstY], c.start[row + s.lastY + 1]);
    }
}

// The points of the cells of `a` that `b` lacks, into `points`.
void AddDifference(const PointCells& c, const CellSpan& a, const CellSpan& b,
                   std::vector<int32_t>& points) {
    if (a.firstY > a.lastY) return;
    for (int32_t ix = a.firstX; ix <= a.lastX; ++ix) {
        const int32_t row = ix * c.grid.cellsY;
        auto add = [&](int32_t from, int32_t to) {  // cells from..to of this ix
            if (from <= to)
                points.insert(points.end(), c.byCell.begin() + c.start[row + from],
                              c.byCell.begin() + c.start[row + to + 1]);
        };
        if (ix < b.firstX || ix > b.lastX || b.firstY > b.lastY) {
            add(a.firstY, a.lastY);
            continue;
        }
        add(a.firstY, std::min(a.lastY, b.firstY - 1));
        add(std::max(a.firstY, b.lastY + 1), a.lastY);
    }
}
}  // namespace

bool ListPointsInGroundKept(int32_t last, double lowX, double highX, double lowY, double highY,
                            GroundListing& listing) {
    listing.changeOnly = false;
    listing.entering.clear();
    listing.leaving.clear();
    listing.count = 0;
    KeptListing& kept = g_keptListing;
    PointCells& c = g_cells;
    const uint64_t model = ModelChangeCount();
    const bool steady = Steady(c, last, model);
    const bool follows = kept.valid && listing.token != 0 && kept.token == listing.token &&
                         kept.made == g_pointCellsMade;
    kept.valid = false;
    listing.token = 0;
    if (!g_pointCellsOn || last < 1 || !g_points || IsBusy()) return false;
    try {
        if (!Current(c, last, model)) {
            if (!steady) return false;
            Make(c, last, model);
        }
        const CellSpan span = SpanOf(c, lowX, highX, lowY, highY);
        if (follows && kept.made == g_pointCellsMade) {
            AddDifference(c, span, kept.span, listing.entering);
            AddDifference(c, kept.span, span, listing.leaving);
            listing.changeOnly = true;
        }
        size_t count = c.loose.size();
        ForEachRun(c, span,
                   [&count](int32_t from, int32_t to) { count += static_cast<size_t>(to - from); });
        listing.count = count;
        listing.token = ++g_groundListings;
        kept = {true, g_pointCellsMade, span, listing.token};
    } catch (const std::bad_alloc&) {
        g_cells = PointCells{};
        listing.entering.clear();
        listing.leaving.clear();
        listing.changeOnly = false;
        listing.count = 0;
        return false;
    }
    return true;
}

bool FillGroundListing(const GroundListing& listing, std::vector<int32_t>& points) {
    points.clear();
    const KeptListing& kept = g_keptListing;
    const PointCells& c = g_cells;
    if (!kept.valid || listing.token == 0 || kept.token != listing.token ||
        kept.made != g_pointCellsMade || !c.made)
        return false;
    points.reserve(listing.count);
    ForEachRun(c, kept.span, [&c, &points](int32_t from, int32_t to) {
        points.insert(points.end(), c.byCell.begin() + from, c.byCell.begin() + to);
    });
    points.insert(points.end(), c.loose.begin(), c.loose.end());
    return points.size() == listing.count;
}

bool PointsPlacedByPlan(int32_t last) {
    return PlanPlacementStands(last) && !LastPlanPointsPlacement().anyHidden;
}

bool PointsPlacedByPlan(int32_t last, double cx, double cy, double scale) {
    const PlanPointsPlacement& p = LastPlanPointsPlacement();
    return PointsPlacedByPlan(last) && SameBits(p.centerX, cx) && SameBits(p.centerY, cy) &&
           SameBits(p.scale, scale);
}

bool ListPointsNearBox(int32_t last, const PixelBox& box, std::vector<int32_t>& points) {
    points.clear();
    PointCells& c = g_cells;
    const uint64_t model = ModelChangeCount();
    // Made when a frame finds the points as the frame before found them.
    const bool steady = Steady(c, last, model);
    if (!g_pointCellsOn || last < 1 || !g_points || !PointsPlacedByPlan(last)) return false;
    // Not while a long operation pumps the frames: its writer may still be at work.
    if (IsBusy()) return false;
    const PlanPointsPlacement& p = LastPlanPointsPlacement();
    double lowX, highX, lowY, highY;
    // Far from the origin and deep in, a unit in the last place of the ground spans more of
    // a pixel.
    const double margin =
        kMargin + (std::abs(p.centerX) + std::abs(p.centerY)) * p.scale * 0x1p-44;
    GroundOfPixels(box.top, box.bottom, g_viewportCenterY, p.centerX, p.scale, margin, lowX, highX);
    GroundOfPixels(box.left, box.right, g_viewportCenterX, p.centerY, p.scale, margin, lowY, highY);
    // Only the points of the ground placed are placed.
    if (p.partial && !(lowX >= p.lowX && highX <= p.highX && lowY >= p.lowY && highY <= p.highY))
        return false;
    // Not worth it when the box holds most of the points' pixels.
    auto overlap = [](int64_t a, int64_t b, int64_t c, int64_t d) {
        return std::max<int64_t>(std::min(b, d) - std::max(a, c) + 1, 0);
    };
    const int64_t columns = int64_t{p.maxColumn} - p.minColumn + 1;
    const int64_t rows = int64_t{p.maxRow} - p.minRow + 1;
    const int64_t inColumns = overlap(box.left, box.right, int64_t{g_viewportCenterX} + p.minColumn,
                                      int64_t{g_viewportCenterX} + p.maxColumn);
    const int64_t inRows = overlap(box.top, box.bottom, int64_t{g_viewportCenterY} + p.minRow,
                                   int64_t{g_viewportCenterY} + p.maxRow);
    if (!p.partial && (columns < 1 || rows < 1 ||
                       static_cast<double>(inColumns) * static_cast<double>(inRows) >
                           0.5 * static_cast<double>(columns) * static_cast<double>(rows)))
        return false;
    if (!ListMadeCells(last, model, steady, lowX, highX, lowY, highY, points)) return false;
    ++g_pointCellLookups;
    return true;
}
