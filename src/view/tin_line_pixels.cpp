#include "view/tin_line_pixels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "model/mapped_allocator.h"
#include "model/terrain_data.h"
#include "platform/busy.h"
#include "view/number_sort.h"
#include "view/back_buffer.h"
#include "view/ground_grid.h"
#include "view/parallel_ranges.h"
#include "view/point_cells.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_painter.h"
#include "view/view_state.h"

bool g_tinLinesByPixel = true;
int64_t g_tinLineFramesByPixel = 0;
int64_t g_tinLineFramesKept = 0;
int64_t g_tinLineFramesNearWindow = 0;
bool g_tinLinesMostlyLongWalked = true;
bool g_tinLinesCutToBoxes = true;
bool g_tinLinesCountedByColumns = true;
int64_t g_tinLineWindowsCountedByColumns = 0;
int64_t g_tinLineCellBoxesMade = 0;

namespace {

// A TIN of this many records and more is drawn by pixel when it may be.
constexpr int32_t kRecordsByPixel = 100000;
// A line whose ground extent along both axes is below this many pixels has its ends at
// most one pixel apart: the projection rounds each end to the nearest pixel, and its own
// rounding errors stay far below the margin (under 1e-6 pixel within its range).
constexpr double kShortLine = 0.99;
// Drawn line by line when the lines to walk exceed this share of the TIN.
constexpr int32_t kLongShare = 8;
// Then walked line by line over the lines near the window, unless these exceed this share.
constexpr int32_t kNearShare = 2;
// Walked so as well when at least this share of the lines near the window are a pixel long
// or more.
constexpr int64_t kMostlyLong = 2;
// The ground grid that finds the lines near the window: about this many lines to a cell,
// and a line reaching further than this many cells from its cell's side kept apart.
constexpr int32_t kLinesPerCell = 48;
constexpr double kCellReach = 4;
// Pixels added around a cell's place on the screen: a point's pixel is its offset rounded
// to the nearest, a cell's side may hold it by a rounding of its own, and the check of
// each point's pixel against the placement below allows 1.5.
constexpr double kCellMargin = 3;
// A cell's side in steps of the lines' boxes: a line kept in a cell ends at most kCellReach
// cells beyond its side, 4 x 25 + 1 steps below its low corner and 5 x 25 + 1 above, within
// a byte's kBoxLow + 1 .. kBoxHigh - 1.
constexpr double kBoxSteps = 25;
constexpr int8_t kBoxLow = INT8_MIN, kBoxHigh = INT8_MAX;
// Pixels added around a strip's ground when its lines are found by their boxes: an end's
// pixel is the end's ground times the scale rounded to the nearest, at most half a pixel
// from it. A box is left out only when it misses that ground by a whole step more (the
// steps of both rounded outwards), far more than the roundings of the ground itself.
constexpr double kBoxMargin = 0.5;

// The summary's arrays are on huge pages: a zoomed frame reads a few entries of each cell
// along its strips, a page apart, and small pages would cost a miss of the address cache
// each.
template <class T>
using SummaryArray = record_block::MappedVector<T>;

// What the lines were found from and what was found: kept while the TIN's records and
// the lines' ends stay as they were, each frame that uses it comparing them.
struct LineSummary {
    int32_t last = -1;
    int32_t points = -1;
    SummaryArray<std::array<int32_t, 2>> ends;        // per record, as stored
    SummaryArray<uint8_t> colors;                     // per record, its palette entry
    SummaryArray<std::array<double, 2>> corners;      // per point, north and east
    SummaryArray<int32_t> lastRecord;                 // per point, the last line ending there
    // The drawn lines by the cell of a ground grid that holds their first end, each cell's
    // longest first, with their extents (the larger of |dx| and |dy|) rounded up; the lines
    // reaching further than kCellReach cells, or not finite, in `far`, longest first.
    GroundGrid grid;
    SummaryArray<int32_t> cellStart;  // into byCell, per cell and one more
    SummaryArray<int32_t> byCell;
    SummaryArray<float> cellExtents;
    // Per entry of byCell, its line's points and palette entry as the records hold them now:
    // the strips of a pan read them in the cells' order, not each record where it lies.
    SummaryArray<TinLineOfRecord> cellLines;
    // Per cell, the extent of its longest line (0 for none): the cells near a window are
    // run through in this order every frame, without reading their lines.
    SummaryArray<float> cellLongest;
    std::vector<int32_t> far;
    std::vector<float> farExtents;
    // Which far lines these are: each list made or changed has a number of its own.
    uint64_t farMade = 0;
    // Per entry of byCell, its line's ground box about its cell's low corner, in steps of
    // the side over kBoxSteps rounded outwards: north low and high, east low and high
    // (kBoxLow, kBoxHigh: beyond a byte). Made when the first strips are listed, so that a
    // strip a pixel wide reads the records of the lines that may cross it rather than all
    // those of the cells along it.
    SummaryArray<std::array<int8_t, 4>> cellBoxes;
    bool boxesMade = false;
    // The mean extent of the lines kept in cells.
    double meanExtent = 0;
    int32_t lastDrawn = 0;
    // Which summary this is: each made anew has a number of its own.
    uint64_t generation = 0;
    // Points at an end of a record changed since the summary, before or after: their last
    // lines are not known, and all their lines are walked.
    std::vector<uint8_t> unsettled;
    size_t unsettledCount = 0;
    // The model's change count at which the records and points were last found as kept:
    // while it stands, a frame need not compare them again.
    uint64_t checkedAt = 0;
    bool checked = false;
    // The records' own change count (TinRecordsChangeCount) at which `ends` and `colors` were
    // last found as the records are: while it stands, a point edit's frame compares none.
    uint64_t recordsAt = 0;
    bool recordsKnown = false;
    // The lines changed since the summary was last found as kept at change count `logFrom`
    // (UINT64_MAX: not known), each as its ends' ground before and after, gathered as the
    // records are taken in and the points settled.
    uint64_t logFrom = UINT64_MAX;
    std::vector<std::array<double, 4>> log;
};
LineSummary g_summary;
// The log as the summary was found as kept again, at change count `to`.
struct LineChanges {
    uint64_t from = UINT64_MAX, to = UINT64_MAX;
    std::vector<std::array<double, 4>> lines;
};
LineChanges g_lineChanges;
uint64_t g_farListsMade = 0;

// Per buffer pixel, the last record whose line reaches it; all 0 between frames.
std::vector<int32_t> g_pixelRecord;

int32_t PointOf(int32_t end, int32_t points) {
    const int32_t point = end == INT32_MIN ? 0 : std::abs(end);
    return point >= 1 && point <= points ? point : 0;
}

bool SameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The ground grid over the points' finite corners, for `lines` drawn lines.
void LayCells(LineSummary& s, int32_t points, int32_t lines) {
    GroundBox box;
    for (int32_t i = 1; i <= points; ++i) box.Add(s.corners[i][0], s.corners[i][1]);
    s.grid.Lay(box, lines / kLinesPerCell);
}

// The larger of |dx| and |dy| of the line between summarised points a and b, rounded up to
// a float; infinite when not finite.
float LineExtent(const LineSummary& s, int32_t a, int32_t b) {
    const double dx = std::abs(s.corners[a][0] - s.corners[b][0]);
    const double dy = std::abs(s.corners[a][1] - s.corners[b][1]);
    const double extent = std::max(dx, dy);
    float up = static_cast<float>(extent);
    if (!(static_cast<double>(up) >= extent)) up = std::nextafter(up, INFINITY);
    return std::isfinite(dx) && std::isfinite(dy) && std::isfinite(up) ? up : INFINITY;
}

void Summarise(int32_t last, int32_t points) {
    LineSummary& s = g_summary;
    static uint64_t generations = 0;
    s.generation = ++generations;
    s.last = s.points = -1;
    s.boxesMade = false;
    // Not while a long operation pumps the frames: its writer may still be at work.
    s.recordsKnown = !IsBusy();
    s.recordsAt = TinRecordsChangeCount();
    s.ends.resize(static_cast<size_t>(last) + 1);
    s.colors.resize(static_cast<size_t>(last) + 1);
    s.corners.resize(static_cast<size_t>(points) + 1);
    ForEachRange(points, 200000, [&s](int64_t begin, int64_t end) {
        for (int64_t i = begin + 1; i <= end; ++i) s.corners[i] = {g_points[i].x, g_points[i].y};
    });
    std::vector<float> lineExtent(static_cast<size_t>(last) + 1, -1.0f);  // rounded up
    std::atomic<int32_t> lastDrawn{0}, drawnCount{0};
    ForEachRange(last, 200000, [&](int64_t begin, int64_t end) {
        int32_t drawn = 0, count = 0;
        for (int64_t i = begin + 1; i <= end; ++i) {
            const TinEdge& e = g_tinEdges[i];
            s.ends[i] = {e.a, e.b};
            s.colors[i] = static_cast<uint8_t>(TinEdgeColorIndex(e));
            const int32_t a = PointOf(e.a, points), b = PointOf(e.b, points);
            if (a == 0 || b == 0) continue;
            drawn = static_cast<int32_t>(i);
            ++count;
            lineExtent[i] = LineExtent(s, a, b);
        }
        drawnCount += count;
        int32_t seen = lastDrawn.load();
        while (seen < drawn && !lastDrawn.compare_exchange_weak(seen, drawn)) {
        }
    });
    s.lastDrawn = lastDrawn;
    // Each point's last line: the points shared among threads by number, each thread
    // reading every record in order.
    s.lastRecord.assign(static_cast<size_t>(points) + 1, 0);
    const int64_t parts = last >= 200000 ? 4 : 1;
    ForEachRange(parts, 2, [&s, last, points, parts](int64_t begin, int64_t end) {
        for (int64_t part = begin; part < end; ++part) {
            const auto low = static_cast<int32_t>(points * part / parts + 1);
            const auto high = static_cast<int32_t>(points * (part + 1) / parts);
            for (int32_t i = 1; i <= last; ++i)
                for (const int32_t stored : s.ends[i]) {
                    const int32_t point = PointOf(stored, points);
                    if (point >= low && point <= high && PointOf(s.ends[i][0], points) != 0 &&
                        PointOf(s.ends[i][1], points) != 0)
                        s.lastRecord[point] = i;
                }
        }
    });
    // The lines into their cells, each cell's longest first.
    LayCells(s, points, drawnCount);
    const double reach = kCellReach * s.grid.side;
    std::vector<int32_t> lineCell(static_cast<size_t>(last) + 1, -1);  // -2: far
    ForEachRange(last, 200000, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin + 1; i <= end; ++i) {
            if (lineExtent[i] < 0) continue;
            if (!(lineExtent[i] <= reach)) {
                lineCell[i] = -2;
                continue;
            }
            const auto& corner = s.corners[PointOf(s.ends[i][0], points)];
            lineCell[i] = s.grid.CellOf(corner[0], corner[1]);
        }
    });
    const size_t cells = static_cast<size_t>(s.grid.cellsX) * static_cast<size_t>(s.grid.cellsY);
    s.cellStart.assign(cells + 1, 0);
    s.far.clear();
    double extents = 0;
    for (int32_t i = 1; i <= last; ++i) {
        if (lineCell[i] >= 0) extents += lineExtent[i];
        if (lineCell[i] >= 0) ++s.cellStart[lineCell[i] + 1];
        if (lineCell[i] == -2) s.far.push_back(i);
    }
    for (size_t c = 0; c < cells; ++c) s.cellStart[c + 1] += s.cellStart[c];
    s.meanExtent = s.cellStart[cells] > 0 ? extents / s.cellStart[cells] : 0;
    s.byCell.resize(static_cast<size_t>(s.cellStart[cells]));
    s.cellExtents.resize(s.byCell.size());
    s.cellLines.resize(s.byCell.size());
    s.cellLongest.assign(cells, 0);
    {
        // The records read in their order, each entry written where its cell puts it.
        std::vector<int32_t> next(s.cellStart.begin(), s.cellStart.end() - 1);
        for (int32_t i = 1; i <= last; ++i) {
            if (lineCell[i] < 0) continue;
            const int32_t k = next[lineCell[i]]++;
            s.byCell[k] = i;
            s.cellExtents[k] = lineExtent[i];
            s.cellLines[k] = {PointOf(s.ends[i][0], points), PointOf(s.ends[i][1], points),
                              s.colors[i]};
        }
    }
    auto longestFirst = [&lineExtent](int32_t a, int32_t b) {
        return lineExtent[a] > lineExtent[b];
    };
    struct Entry {
        float extent;
        int32_t record;
        TinLineOfRecord line;
    };
    // Each cell's entries sorted together, longest first, away from the records; a range that
    // cannot have its scratch leaves the summary unmade.
    std::atomic<bool> outOfMemory{false};
    ForEachRange(static_cast<int64_t>(cells), 20000, [&](int64_t begin, int64_t end) {
        std::vector<Entry> entries;
        for (int64_t c = begin; c < end && !outOfMemory; ++c) {
            const int32_t first = s.cellStart[c], n = s.cellStart[c + 1] - first;
            if (n == 0) continue;
            try {
                entries.resize(static_cast<size_t>(n));
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                break;
            }
            for (int32_t j = 0; j < n; ++j)
                entries[j] = {s.cellExtents[first + j], s.byCell[first + j],
                              s.cellLines[first + j]};
            std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
                return x.extent > y.extent || (x.extent == y.extent && x.record < y.record);
            });
            for (int32_t j = 0; j < n; ++j) {
                s.cellExtents[first + j] = entries[j].extent;
                s.byCell[first + j] = entries[j].record;
                s.cellLines[first + j] = entries[j].line;
            }
            s.cellLongest[c] = s.cellExtents[first];
        }
    });
    if (outOfMemory) throw std::bad_alloc();
    std::sort(s.far.begin(), s.far.end(), longestFirst);
    s.farExtents.resize(s.far.size());
    for (size_t k = 0; k < s.far.size(); ++k) s.farExtents[k] = lineExtent[s.far[k]];
    s.farMade = ++g_farListsMade;
    s.unsettled.clear();
    s.unsettledCount = 0;
    s.checked = false;
    s.logFrom = UINT64_MAX;
    s.log.clear();
    s.last = last;
    s.points = points;
}

struct Window {
    int32_t left, top, right, bottom, width;
};

int32_t BufferColumn(int32_t offset) {
    return static_cast<int32_t>(int64_t{g_viewportCenterX} + offset);
}
int32_t BufferRow(int32_t offset) {
    return static_cast<int32_t>(int64_t{g_viewportCenterY} + offset);
}

// Marks to raise, gathered by the threads of a pass into lists of their own, one per band
// of window rows, then applied band by band, each band by one thread: no two threads
// write one mark, and each writes within a band's part of the marks. Kept between frames
// so that the lists need no fresh memory.
struct Raise {
    uint32_t pixel;
    int32_t record;
};
constexpr int kBands = 4;
constexpr int kLists = 12;  // three passes of up to four threads
struct Raises {
    std::array<std::array<std::vector<Raise>, kBands>, kLists> lists;
    std::atomic<int> used{0};
    std::atomic<bool> outOfMemory{false};  // a thread could not have the memory of its lists
    int32_t width = 1;
    // Band k holds window rows from bandTop[k - 1] (the window's top for band 0) on: the
    // rows whose (row - top) kBands / rows is k, found by comparisons, not a division per
    // pixel.
    std::array<int32_t, kBands - 1> bandTop{};

    void Start(const Window& w) {
        for (auto& list : lists)
            for (std::vector<Raise>& band : list) band.clear();
        used = 0;
        outOfMemory = false;
        const int64_t rows = std::max(w.bottom - w.top + 1, 1);
        for (int k = 1; k < kBands; ++k)
            bandTop[k - 1] = static_cast<int32_t>(w.top + (k * rows + kBands - 1) / kBands);
        width = w.width;
    }
    // A list for one thread's range of a pass.
    std::array<std::vector<Raise>, kBands>& Take() { return lists[std::min(used++, kLists - 1)]; }
    // (x, y) on the window.
    void Add(std::array<std::vector<Raise>, kBands>& list, int32_t x, int32_t y,
             int32_t record) const {
        size_t band = 0;
        for (const int32_t t : bandTop) band += y >= t ? 1 : 0;
        list[band].push_back({static_cast<uint32_t>(static_cast<size_t>(y) * width + x), record});
    }
    // Runs a thread's part of a pass; a part that cannot have its memory stops, and the
    // frame is then drawn line by line.
    template <class Part>
    void Guarded(Part&& part) {
        try {
            part();
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    void Apply() {
        ForEachRange(kBands, 1, [this](int64_t begin, int64_t end) {
            int32_t* marks = g_pixelRecord.data();
            for (int64_t band = begin; band < end; ++band)
                for (const auto& list : lists)
                    for (const Raise& r : list[band])
                        marks[r.pixel] = std::max(marks[r.pixel], r.record);
        });
    }
};
Raises g_raises;

// Where the plan puts ground (x, y): buffer column vx + (y - cy) scale, row
// vy + (x - cx) scale, each rounded to the nearest.
struct Placement {
    double cx, cy, scale;
    int32_t vx, vy;
    double Column(double y) const { return vx + (y - cy) * scale; }
    double Row(double x) const { return vy + (x - cx) * scale; }
};

// Each point's last line into the pixel of the point; a point moved since the summary
// (whose lines' extents are not known) or unsettled is listed instead. False when a point
// of a line is not shown, or a point's pixel is not where `at` puts it, so that the cells
// near the window would not find all its lines. Without `raise` only checks and lists.
bool RaiseEnds(const Window& w, const Placement& at, bool checked, bool raise,
               std::vector<int32_t>& moved) {
    const LineSummary& s = g_summary;
    std::atomic<bool> shown{true};
    std::vector<std::vector<int32_t>> movedInRange(4);
    std::atomic<int32_t> ranges{0};
    ForEachRange(s.points, 200000, [&](int64_t begin, int64_t end) {
        g_raises.Guarded([&] {
            auto& list = g_raises.Take();
            std::vector<int32_t> here;
            const bool anyUnsettled = s.unsettledCount != 0;
            for (int64_t i = begin + 1; i <= end; ++i) {
                const int32_t record = s.lastRecord[i];
                const bool unsettled = anyUnsettled && s.unsettled[i];
                if (record == 0 && !unsettled) continue;
                const RandomPoint& p = g_points[i];
                if (p.hidden != 0) {
                    shown = false;
                    return;
                }
                const int32_t x = BufferColumn(p.screenX), y = BufferRow(p.screenY);
                if (unsettled || (!checked && (!SameBits(p.x, s.corners[i][0]) ||
                                               !SameBits(p.y, s.corners[i][1])))) {
                    here.push_back(static_cast<int32_t>(i));
                    continue;
                }
                if (std::abs(x - at.Column(p.y)) > 1.5 || std::abs(y - at.Row(p.x)) > 1.5) {
                    shown = false;
                    return;
                }
                if (!raise || x < w.left || x > w.right || y < w.top || y > w.bottom) continue;
                g_raises.Add(list, x, y, record);
            }
            movedInRange[ranges++] = std::move(here);
        });
    });
    moved.clear();
    for (const std::vector<int32_t>& part : movedInRange)
        moved.insert(moved.end(), part.begin(), part.end());
    return shown && !g_raises.outOfMemory;
}

// Records or points this far ahead in a walk are asked for before they are read.
constexpr int32_t kAhead = 8;

// RaiseEnds for a frame whose points the plan placed as `at` places them, settled and
// checked: each listed point's last line into the pixel of the point.
void RaiseListedEnds(const Window& w, const std::vector<int32_t>& listed) {
    const LineSummary& s = g_summary;
    ForEachRange(static_cast<int64_t>(listed.size()), 200000, [&](int64_t begin, int64_t end) {
        g_raises.Guarded([&] {
            auto& list = g_raises.Take();
            for (int64_t k = begin; k < end; ++k) {
                if (k + 2 * kAhead < end) __builtin_prefetch(&s.lastRecord[listed[k + 2 * kAhead]]);
                if (k + kAhead < end && s.lastRecord[listed[k + kAhead]] != 0)
                    __builtin_prefetch(&g_points[listed[k + kAhead]]);
                const int32_t i = listed[k];
                const int32_t record = s.lastRecord[i];
                if (record == 0) continue;
                const RandomPoint& p = g_points[i];
                const int32_t x = BufferColumn(p.screenX), y = BufferRow(p.screenY);
                if (x < w.left || x > w.right || y < w.top || y > w.bottom) continue;
                g_raises.Add(list, x, y, record);
            }
        });
    });
}

// Points hashed into a set of bits that stays in the nearest cache: a point that misses it
// is not among them, so that a pass over every record reads the marks of millions of points
// only for the ends that hit it. Records are filtered the same way.
class PointFilter {
public:
    explicit PointFilter(const std::vector<int32_t>& points) {
        for (const int32_t i : points) m_bits[Slot(i) >> 6] |= uint64_t{1} << (Slot(i) & 63);
    }
    bool MayHold(int32_t i) const { return (m_bits[Slot(i) >> 6] >> (Slot(i) & 63)) & 1; }

private:
    static uint32_t Slot(int32_t i) { return (static_cast<uint32_t>(i) * 0x9E3779B1u) >> 20; }
    std::array<uint64_t, 64> m_bits{};  // 4096 bits
};

// The records that differ from those summarised (up to `most`, then one more), and in
// `touching` the lines with an end among the points marked (those listed in `moved`). With
// `compare` off, the records are known to be as summarised: only the summary's ends are read.
void ChangedRecords(int32_t last, size_t most, bool compare, const std::vector<int32_t>& moved,
                    const std::vector<uint8_t>& marked, std::vector<int32_t>& changed,
                    std::vector<int32_t>& touching) {
    const LineSummary& s = g_summary;
    std::array<std::vector<int32_t>, 4> found, differing;
    std::atomic<int32_t> ranges{0};
    std::atomic<size_t> count{0};
    const bool any = !marked.empty();
    touching.clear();
    changed.clear();
    if (!compare && !any) return;
    const PointFilter filter(moved);
    auto isMarked = [&marked, &filter](int32_t point) {
        return filter.MayHold(point) && marked[point];
    };
    ForEachRange(last, 200000, [&](int64_t begin, int64_t end) {
        g_raises.Guarded([&] {
            const int32_t range = ranges++;
            std::vector<int32_t>& here = found[range];
            std::vector<int32_t>& other = differing[range];
            if (!compare) {
                for (int64_t i = begin + 1; i <= end; ++i)
                    if (isMarked(PointOf(s.ends[i][0], s.points)) ||
                        isMarked(PointOf(s.ends[i][1], s.points)))
                        here.push_back(static_cast<int32_t>(i));
                return;
            }
            for (int64_t i = begin + 1; i <= end; ++i) {
                const TinEdge& e = g_tinEdges[i];
                // A record whose first end is not negative has the TIN's colour whatever
                // its apexes say: only hole and watershed records are asked theirs.
                if (e.a != s.ends[i][0] || e.b != s.ends[i][1] ||
                    (e.a < 0 && TinEdgeColorIndex(e) != s.colors[i])) {
                    other.push_back(static_cast<int32_t>(i));
                    if (++count > most) return;
                }
                if (any && (isMarked(PointOf(e.a, s.points)) || isMarked(PointOf(e.b, s.points))))
                    here.push_back(static_cast<int32_t>(i));
            }
        });
    });
    for (int k = 0; k < 4; ++k) {
        touching.insert(touching.end(), found[k].begin(), found[k].end());
        changed.insert(changed.end(), differing[k].begin(), differing[k].end());
    }
}

// Takes the changed records into the summary: their ends before and after unsettled.
void TakeChangedRecords(const std::vector<int32_t>& changed) {
    LineSummary& s = g_summary;
    if (s.unsettled.empty()) s.unsettled.assign(static_cast<size_t>(s.points) + 1, 0);
    auto unsettle = [&s](int32_t stored) {
        const int32_t point = PointOf(stored, s.points);
        if (point != 0 && !s.unsettled[point]) {
            s.unsettled[point] = 1;
            ++s.unsettledCount;
        }
    };
    auto drawn = [&s](int32_t i) {
        return PointOf(s.ends[i][0], s.points) != 0 && PointOf(s.ends[i][1], s.points) != 0;
    };
    // Each line as it was drawn and as it is now.
    auto logLine = [&s](int32_t first, int32_t second, bool now) {
        const int32_t a = PointOf(first, s.points), b = PointOf(second, s.points);
        if (a == 0 || b == 0) return;
        if (now)
            s.log.push_back({g_points[a].x, g_points[a].y, g_points[b].x, g_points[b].y});
        else
            s.log.push_back({s.corners[a][0], s.corners[a][1], s.corners[b][0], s.corners[b][1]});
    };
    for (const int32_t i : changed) {
        const TinEdge& e = g_tinEdges[i];
        logLine(s.ends[i][0], s.ends[i][1], false);
        logLine(e.a, e.b, true);
        unsettle(s.ends[i][0]);
        unsettle(s.ends[i][1]);
        s.ends[i] = {e.a, e.b};
        s.colors[i] = static_cast<uint8_t>(TinEdgeColorIndex(e));
        unsettle(e.a);
        unsettle(e.b);
        if (drawn(i)) s.lastDrawn = std::max(s.lastDrawn, i);
    }
    while (s.lastDrawn > 0 && !drawn(s.lastDrawn)) --s.lastDrawn;
    // Their entries in the cells: a line stays in the cell it was summarised in, wherever its
    // ends are now.
    std::vector<int32_t> sorted(changed);
    std::sort(sorted.begin(), sorted.end());
    const PointFilter filter(sorted);
    ForEachRange(static_cast<int64_t>(s.byCell.size()), 200000, [&](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k) {
            const int32_t r = s.byCell[k];
            if (filter.MayHold(r) && std::binary_search(sorted.begin(), sorted.end(), r))
                s.cellLines[k] = {PointOf(s.ends[r][0], s.points), PointOf(s.ends[r][1], s.points),
                                  s.colors[r]};
        }
    });
}

// The lines changed since the summary was last found as kept, now that it is found so at
// change count `model`: kept for the frame's layers until the next count.
void PublishLineChanges(uint64_t model) {
    LineSummary& s = g_summary;
    if (s.logFrom == model) {
        // Found as kept at this count already: anything taken in since is not bounded.
        if (!s.log.empty()) g_lineChanges.from = UINT64_MAX;
        s.log.clear();
        return;
    }
    g_lineChanges.from = s.logFrom;
    g_lineChanges.to = model;
    g_lineChanges.lines.swap(s.log);
    s.log.clear();
    s.logFrom = model;
}

// Settles the points `moved` (marked in `marked`: moved since the summary, or at an end of a
// record changed since) and the records `touching` them, so that the frames after a small
// edit need not walk their lines: each point's place and last line found anew, each record
// put among the far lines with its extent now. The entry a record leaves in its cell names a
// line that the far lines name too, which a pass raises or lists twice: the same pixels.
// False, with nothing changed, when the far lines would grow past `most`.
bool SettleMoved(const std::vector<int32_t>& moved, const std::vector<uint8_t>& marked,
                 std::vector<int32_t> touching, size_t most) {
    LineSummary& s = g_summary;
    if (s.far.size() + touching.size() > most) return false;
    std::sort(touching.begin(), touching.end());
    touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
    std::vector<std::pair<float, int32_t>> far;
    far.reserve(s.far.size() + touching.size());
    for (size_t k = 0; k < s.far.size(); ++k)
        if (!std::binary_search(touching.begin(), touching.end(), s.far[k]))
            far.push_back({s.farExtents[k], s.far[k]});
    for (const int32_t r : touching) {
        const int32_t a = PointOf(s.ends[r][0], s.points), b = PointOf(s.ends[r][1], s.points);
        if (a == 0 || b == 0) continue;
        s.log.push_back({s.corners[a][0], s.corners[a][1], s.corners[b][0], s.corners[b][1]});
        s.log.push_back({g_points[a].x, g_points[a].y, g_points[b].x, g_points[b].y});
    }
    for (const int32_t i : moved) {
        s.corners[i] = {g_points[i].x, g_points[i].y};
        s.lastRecord[i] = 0;
    }
    for (const int32_t r : touching) {
        const int32_t a = PointOf(s.ends[r][0], s.points), b = PointOf(s.ends[r][1], s.points);
        if (a == 0 || b == 0) continue;  // not drawn
        far.push_back({LineExtent(s, a, b), r});
        for (const int32_t point : {a, b})
            if (marked[point]) s.lastRecord[point] = std::max(s.lastRecord[point], r);
    }
    std::sort(far.begin(), far.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    s.far.resize(far.size());
    s.farExtents.resize(far.size());
    for (size_t k = 0; k < far.size(); ++k) {
        s.farExtents[k] = far[k].first;
        s.far[k] = far[k].second;
    }
    s.farMade = ++g_farListsMade;
    s.unsettled.clear();
    s.unsettledCount = 0;
    return true;
}

// The pixels of a line into the marks. A line between settled points whose pixels touch
// (both at most one apart) reaches no pixel but theirs, which their last lines have raised
// already: with `settled` it is passed over.
void RaiseLine(std::array<std::vector<Raise>, kBands>& list, int32_t record, bool settled) {
    const LineSummary& s = g_summary;
    const int32_t first = PointOf(s.ends[record][0], s.points);
    const int32_t second = PointOf(s.ends[record][1], s.points);
    if (first == 0 || second == 0) return;  // not drawn
    const RandomPoint& p = g_points[first];
    const RandomPoint& q = g_points[second];
    const std::array<int32_t, 2> a{BufferColumn(p.screenX), BufferRow(p.screenY)};
    const std::array<int32_t, 2> b{BufferColumn(q.screenX), BufferRow(q.screenY)};
    if (settled && std::abs(int64_t{a[0]} - b[0]) <= 1 && std::abs(int64_t{a[1]} - b[1]) <= 1)
        return;
    ForEachLinePixel(a[0], a[1], b[0], b[1],
                     [&list, record](int32_t x, int32_t y) { g_raises.Add(list, x, y, record); });
}

void PrefetchEnds(int32_t record) {
    const LineSummary& s = g_summary;
    for (const int32_t end : s.ends[record])
        if (const int32_t point = PointOf(end, s.points); point != 0)
            __builtin_prefetch(&g_points[point]);
}

// Runs of the summary's lines that may be a pixel long or more and may reach the window.
struct Run {
    const int32_t* records;
    int32_t count;
};

// The cells a line of a cell kept near it may reach the window from: the window's ground
// and the reach around it, cells firstX..lastX along north and firstY..lastY along east.
struct CellSpan {
    int32_t firstX, lastX, firstY, lastY;
};

CellSpan CellsNear(const Window& w, const Placement& at) {
    const GroundGrid& g = g_summary.grid;
    double lowX, highX, lowY, highY;
    GroundOfPixels(w.top, w.bottom, at.vy, at.cx, at.scale, kCellMargin, lowX, highX);
    GroundOfPixels(w.left, w.right, at.vx, at.cy, at.scale, kCellMargin, lowY, highY);
    const auto spare = static_cast<int32_t>(kCellReach) + 2;
    CellSpan span;
    g.Span(lowX, highX, spare, true, span.firstX, span.lastX);
    g.Span(lowY, highY, spare, false, span.firstY, span.lastY);
    return span;
}

// Whether the rows (or columns) of cell row ix (column iy) of the grid widened by `reach`
// metres, with `margin` pixels to spare, meet the window's.
bool RowsMeet(const Window& w, const Placement& at, int32_t ix, double reach, double margin) {
    const GroundGrid& g = g_summary.grid;
    const double x0 = g.originX + ix * g.side - reach, x1 = x0 + g.side + 2 * reach;
    return !(at.Row(x1) + margin < w.top || at.Row(x0) - margin > w.bottom);
}
bool ColumnsMeet(const Window& w, const Placement& at, int32_t iy, double reach, double margin) {
    const GroundGrid& g = g_summary.grid;
    const double y0 = g.originY + iy * g.side - reach, y1 = y0 + g.side + 2 * reach;
    return !(at.Column(y1) + margin < w.left || at.Column(y0) - margin > w.right);
}

// Whether a line of cell (ix, iy) whose extent is at most `reach` may reach the window: the
// cell's ground widened by the reach, on the screen.
bool CellMayReach(const Window& w, const Placement& at, int32_t ix, int32_t iy, double reach) {
    return RowsMeet(w, at, ix, reach, kCellMargin) && ColumnsMeet(w, at, iy, reach, kCellMargin);
}

// The far lines whose ground box meets the ground of `w` widened by `margin` pixels, longest
// first, with their extents: a line's pixels lie between its ends' columns and between
// their rows, each within half a pixel of its end's ground. Zoomed in, most far lines lie
// along the survey's rim, away from the window, and a pan need neither place their ends nor
// read them. All of them while the summary is not found as kept (its ends and corners may
// not be the records' and points'), and those of an end not shown or not finite.
struct FarLines {
    const int32_t* records;
    const float* extents;
    int32_t n;
};
// `slot`: whose list this is (FarSlot), kept until its next call.
enum FarSlot { kFarRuns, kFarStrip, kFarEnds, kFarSlots };
FarLines FarLinesNear(const Window& w, const Placement& at, double margin, FarSlot slot) {
    const LineSummary& s = g_summary;
    const FarLines all{s.far.data(), s.farExtents.data(), static_cast<int32_t>(s.far.size())};
    if (s.far.empty() || !s.checked || s.checkedAt != ModelChangeCount() || s.unsettledCount != 0)
        return all;
    // The boxes per list of far lines, north low and high, east low and high.
    static struct {
        uint64_t generation = 0, farMade = 0;
        std::vector<std::array<double, 4>> boxes;
    } made;
    // Each slot's last window and its lines: the runs of a frame point into them.
    struct Near {
        uint64_t generation = 0, farMade = 0;
        std::array<int32_t, 4> window{};
        std::array<uint64_t, 4> at{};
        int32_t vx = 0, vy = 0;
        std::vector<int32_t> records;
        std::vector<float> extents;
    };
    static std::array<Near, kFarSlots> slots;
    Near& near = slots[slot];
    const std::array<int32_t, 4> window{w.left, w.top, w.right, w.bottom};
    const std::array<uint64_t, 4> bits{std::bit_cast<uint64_t>(at.cx), std::bit_cast<uint64_t>(at.cy),
                                       std::bit_cast<uint64_t>(at.scale),
                                       std::bit_cast<uint64_t>(margin)};
    if (near.generation == s.generation && near.farMade == s.farMade && near.window == window &&
        near.at == bits && near.vx == at.vx && near.vy == at.vy && made.farMade == s.farMade)
        return {near.records.data(), near.extents.data(), static_cast<int32_t>(near.records.size())};
    try {
        if (made.generation != s.generation || made.farMade != s.farMade) {
            made.farMade = 0;
            made.boxes.resize(s.far.size());
            constexpr double kAll = std::numeric_limits<double>::infinity();
            for (size_t k = 0; k < s.far.size(); ++k) {
                const int32_t r = s.far[k];
                const int32_t a = PointOf(s.ends[r][0], s.points), b = PointOf(s.ends[r][1], s.points);
                std::array<double, 4>& box = made.boxes[k];
                box = {-kAll, kAll, -kAll, kAll};
                if (a == 0 || b == 0) continue;
                const auto& p = s.corners[a];
                const auto& q = s.corners[b];
                if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(q[0]) ||
                    !std::isfinite(q[1]))
                    continue;
                box = {std::min(p[0], q[0]), std::max(p[0], q[0]), std::min(p[1], q[1]),
                       std::max(p[1], q[1])};
            }
            made.generation = s.generation;
            made.farMade = s.farMade;
        }
        near.farMade = 0;
        near.records.clear();
        near.extents.clear();
        double lowX, highX, lowY, highY;
        GroundOfPixels(w.top, w.bottom, at.vy, at.cx, at.scale, margin, lowX, highX);
        GroundOfPixels(w.left, w.right, at.vx, at.cy, at.scale, margin, lowY, highY);
        for (size_t k = 0; k < s.far.size(); ++k) {
            const std::array<double, 4>& box = made.boxes[k];
            // Not a number meets every window.
            if (box[1] < lowX || box[0] > highX || box[3] < lowY || box[2] > highY) continue;
            near.records.push_back(s.far[k]);
            near.extents.push_back(s.farExtents[k]);
        }
    } catch (const std::bad_alloc&) {
        made = {};
        near = {};
        return all;
    }
    near.generation = s.generation;
    near.farMade = s.farMade;
    near.window = window;
    near.at = bits;
    near.vx = at.vx;
    near.vy = at.vy;
    return {near.records.data(), near.extents.data(), static_cast<int32_t>(near.records.size())};
}

// The lines of each cell whose lines may reach the window, longest first, each as
// take(records, extents, n) (n at least 1); take returns false to stop.
template <class Take>
void ForEachCellAlone(const Window& w, const Placement& at, double threshold, Take&& take) {
    const LineSummary& s = g_summary;
    const GroundGrid& g = s.grid;
    const CellSpan span = CellsNear(w, at);
    for (int32_t ix = span.firstX; ix <= span.lastX; ++ix)
        for (int32_t iy = span.firstY; iy <= span.lastY; ++iy) {
            const int32_t c = ix * g.cellsY + iy;
            const int32_t first = s.cellStart[c];
            const int32_t n = s.cellStart[c + 1] - first;
            if (n == 0 || !(s.cellLongest[c] >= threshold)) continue;
            // The cell's ground widened by its longest line, on the screen.
            if (!CellMayReach(w, at, ix, iy, s.cellLongest[c])) continue;
            if (!take(s.byCell.data() + first, s.cellExtents.data() + first, n)) return;
        }
}

// The far lines, then the lines of each cell whose lines may reach the window, as
// ForEachCellAlone takes them.
template <class Take>
void ForEachCellNear(const Window& w, const Placement& at, double threshold, Take&& take) {
    const LineSummary& s = g_summary;
    if (!s.far.empty() && !take(s.far.data(), s.farExtents.data(), static_cast<int32_t>(s.far.size())))
        return;
    ForEachCellAlone(w, at, threshold, take);
}

// The lines of a run whose extent reaches `threshold`: its first ones.
int32_t LinesReaching(const float* extents, int32_t n, double threshold) {
    return static_cast<int32_t>(
        std::partition_point(extents, extents + n, [threshold](float e) { return e >= threshold; }) -
        extents);
}

// The longest lines of each cell whose lines may reach the window, and of the far lines:
// those whose extent reaches `threshold`. False when they are more than `most`. Every far
// line counts, as the walks that count the lines count it; with `farNear` the runs name
// only those that may reach the window (FarLinesNear), which stand until another window's.
bool FindRuns(const Window& w, const Placement& at, double threshold, int64_t most,
              std::vector<Run>& runs, bool farNear = true) {
    runs.clear();
    int64_t count = 0;
    if (const LineSummary& s = g_summary; !s.far.empty()) {
        count = LinesReaching(s.farExtents.data(), static_cast<int32_t>(s.far.size()), threshold);
        const FarLines far = farNear ? FarLinesNear(w, at, kCellMargin, kFarRuns)
                                     : FarLines{s.far.data(), s.farExtents.data(),
                                                static_cast<int32_t>(s.far.size())};
        const int32_t k = LinesReaching(far.extents, far.n, threshold);
        if (k > 0) runs.push_back({far.records, k});
        if (count > most) return false;
    }
    ForEachCellAlone(w, at, threshold, [&](const int32_t* records, const float* extents, int32_t n) {
        const int32_t k = LinesReaching(extents, n, threshold);
        if (k > 0) runs.push_back({records, k});
        count += k;
        return count <= most;
    });
    return count <= most;
}

int64_t RunLines(const std::vector<Run>& runs) {
    int64_t lines = 0;
    for (const Run& run : runs) lines += run.count;
    return lines;
}

// The runs' lines and the lines listed into the pixels they cross.
void RaiseLongLines(const std::vector<Run>& runs, const std::vector<int32_t>& listed) {
    ForEachRange(static_cast<int64_t>(runs.size()), 64, [&runs](int64_t begin, int64_t end) {
        g_raises.Guarded([&] {
            auto& list = g_raises.Take();
            for (int64_t k = begin; k < end; ++k) {
                const Run& run = runs[k];
                for (int32_t j = 0; j < run.count; ++j) {
                    // The records and points of lines ahead asked for early: a cell's lines
                    // name points all over the survey's memory.
                    if (j + kAhead < run.count) PrefetchEnds(run.records[j + kAhead]);
                    if (j + 2 * kAhead < run.count)
                        __builtin_prefetch(&g_summary.ends[run.records[j + 2 * kAhead]]);
                    RaiseLine(list, run.records[j], true);
                }
            }
        });
    });
    ForEachRange(static_cast<int64_t>(listed.size()), 20000, [&listed](int64_t begin, int64_t end) {
        g_raises.Guarded([&] {
            auto& list = g_raises.Take();
            for (int64_t k = begin; k < end; ++k) RaiseLine(list, listed[k], false);
        });
    });
}

// The runs' records and those listed, ascending and each once.
void ListNearWindow(int32_t last, const std::vector<Run>& runs, const std::vector<int32_t>& listed,
                    std::vector<int32_t>& records) {
    size_t count = listed.size();
    for (const Run& run : runs) count += static_cast<size_t>(run.count);
    records.clear();
    records.reserve(count);
    const size_t words = static_cast<size_t>(last) / 64 + 1;
    if (count < words / 4) {
        // As few as the strips along a window's sides name: sorted, rather than a bit set
        // for each among the words of all the records.
        for (const Run& run : runs)
            records.insert(records.end(), run.records, run.records + run.count);
        records.insert(records.end(), listed.begin(), listed.end());
        static std::vector<int32_t> scratch;
        SortNumbersByDigits(records, scratch);
        records.erase(std::unique(records.begin(), records.end()), records.end());
        return;
    }
    // A bit per record, all 0 between calls: only the words between the first and the last
    // record marked are read.
    static std::vector<uint64_t> bits;
    if (bits.size() < words) bits.resize(words, 0);
    size_t low = SIZE_MAX, high = 0;
    auto mark = [&low, &high](int32_t i) {
        const size_t k = static_cast<size_t>(i) >> 6;
        bits[k] |= uint64_t{1} << (i & 63);
        low = std::min(low, k);
        high = std::max(high, k);
    };
    for (const Run& run : runs)
        for (int32_t j = 0; j < run.count; ++j) mark(run.records[j]);
    for (const int32_t i : listed) mark(i);
    for (size_t k = low; k <= high && low != SIZE_MAX; ++k) {
        for (uint64_t word = bits[k]; word != 0; word &= word - 1)
            records.push_back(static_cast<int32_t>(k * 64 + std::countr_zero(word)));
        bits[k] = 0;
    }
}

// With too many lines a pixel long or more, the lines of the cells near the window are
// walked one by one (`longLines`, `runs` then all the lines near the window), unless they
// are most of the TIN (false); so are they when most of them are a pixel long or more, each
// of whose pixels would be marked on its own. Else `runs` holds the lines to mark.
bool FindPass(const Window& w, const Placement& at, int32_t last, double threshold,
              std::vector<Run>& runs, bool& longLines) {
    longLines = !FindRuns(w, at, threshold, last / kLongShare, runs);
    if (!longLines && g_tinLinesMostlyLongWalked) {
        static std::vector<Run> near;
        longLines = FindRuns(w, at, -INFINITY, last / kNearShare, near) &&
                    kMostlyLong * RunLines(runs) >= RunLines(near);
    }
    return !longLines || FindRuns(w, at, -INFINITY, last / kNearShare, runs);
}

// A pixel the lines reached and its line's palette entry.
struct Painted {
    uint32_t pixel;
    uint8_t color;
};

// The last frame drawn by pixel, and what it was drawn from: a frame with the same view of
// records and points that have not changed since (by the model's change count and the
// projection's writes) paints the same pixels again without reading the survey.
struct KeptFrame {
    bool valid = false;
    uint64_t model = 0, writes = 0;
    int32_t last = 0, points = 0, lastDrawn = 0;
    Window window{};
    Placement at{};
    std::array<std::vector<Painted>, 4> painted;  // by range of rows, in no order
};
KeptFrame g_kept;

bool SameWindow(const Window& a, const Window& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom &&
           a.width == b.width;
}

bool SamePlacement(const Placement& a, const Placement& b) {
    return SameBits(a.cx, b.cx) && SameBits(a.cy, b.cy) && SameBits(a.scale, b.scale) &&
           a.vx == b.vx && a.vy == b.vy;
}

// The window's pixels that a line reaches in its record's colour, kept for the next
// frame; the marks cleared.
void PaintRaised(const Window& w) {
    const LineSummary& s = g_summary;
    for (std::vector<Painted>& list : g_kept.painted) list.clear();
    if (w.left > w.right || w.top > w.bottom) return;
    std::atomic<int> used{0};
    std::atomic<bool> outOfMemory{false};
    ForEachRange(int64_t{w.bottom} - w.top + 1, 256, [&](int64_t begin, int64_t end) {
        std::vector<Painted>& list = g_kept.painted[std::min(used++, 3)];
        for (int64_t r = w.top + begin; r < w.top + end; ++r) {
            int32_t* marks = g_pixelRecord.data() + static_cast<size_t>(r) * w.width;
            uint32_t* row = g_rowTable[r];
            for (int32_t x = w.left; x <= w.right; ++x) {
                if (marks[x] == 0) continue;
                const uint8_t color = s.colors[marks[x]];
                row[x] = g_colorTable[color];
                marks[x] = 0;
                try {
                    list.push_back({static_cast<uint32_t>(r * w.width + x), color});
                } catch (const std::bad_alloc&) {
                    outOfMemory = true;
                }
            }
        }
    });
    if (outOfMemory) g_kept.valid = false;
}

void PaintKept(const Window& w) {
    ForEachRange(4, 1, [&w](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k)
            for (const Painted& p : g_kept.painted[k])
                g_rowTable[p.pixel / w.width][p.pixel % w.width] = g_colorTable[p.color];
    });
}

}  // namespace

namespace {

// Whether the summary stands for records 1..last over points 1..points as they are.
bool SummaryStands(int32_t last, int32_t points) {
    const LineSummary& s = g_summary;
    return g_tinLinesByPixel && last >= kRecordsByPixel && s.last == last && s.points == points &&
           s.checked && s.checkedAt == ModelChangeCount() && s.unsettledCount == 0;
}

// The frame's window and placement, when the lines are summarised and the points placed as
// TinLinesNearBoxes asks.
bool NearBoxesWindow(int32_t last, int32_t points, Window& w, Placement& at) {
    const double scale = g_viewScale;
    if (!SummaryStands(last, points) || points < 1 || !(scale > 0) || !std::isfinite(scale) ||
        !g_backBufferPixels || g_clipLeft < 0 || g_clipTop < 0 || IsBusy() ||
        !PointsPlacedByPlan(points, g_viewCenterX, g_viewCenterY, scale))
        return false;
    w = {g_clipLeft, g_clipTop, g_bufferMaxX, g_bufferMaxY, g_bufferMaxX + 1};
    at = {g_viewCenterX, g_viewCenterY, scale, g_viewportCenterX, g_viewportCenterY};
    return true;
}

}  // namespace

namespace {

// Per cell of the summary's grid, in its order, the lines of the cells before it whose
// extent reaches `threshold`: made for the frames at one scale (a run of pans), whose
// windows then count the cells well inside them a column at a time.
struct ReachingCounts {
    uint64_t generation = 0;  // the summary's
    uint64_t threshold = 0;   // its bits
    bool made = false;
    std::vector<int32_t> before;  // per cell and one more
};
ReachingCounts g_reaching;

// TinLinesWalkedNearWindow's counts as ForEachCellNear finds them, from the counts above.
// False, with nothing counted, when they are not made: the first frame at a scale, or a
// window of few of the grid's cells, which makes them only to walk them once.
bool CountLinesNear(const Window& w, const Placement& at, double threshold, int64_t& reaching,
                    int64_t& all) {
    const LineSummary& s = g_summary;
    const GroundGrid& g = s.grid;
    ReachingCounts& r = g_reaching;
    const auto bits = std::bit_cast<uint64_t>(threshold);
    const CellSpan span = CellsNear(w, at);
    if (span.firstX > span.lastX || span.firstY > span.lastY) return false;
    const size_t cells = static_cast<size_t>(g.cellsX) * static_cast<size_t>(g.cellsY);
    if (!r.made || r.generation != s.generation || r.threshold != bits) {
        const bool askedBefore = r.generation == s.generation && r.threshold == bits;
        r.made = false;
        r.generation = s.generation;
        r.threshold = bits;
        const size_t near = static_cast<size_t>(span.lastX - span.firstX + 1) *
                            static_cast<size_t>(span.lastY - span.firstY + 1);
        if (!askedBefore || near < cells / 8) return false;
        try {
            r.before.resize(cells + 1);
        } catch (const std::bad_alloc&) {
            r.before = {};
            return false;
        }
        r.before[0] = 0;
        for (size_t c = 0; c < cells; ++c) {
            const int32_t first = s.cellStart[c], n = s.cellStart[c + 1] - first;
            r.before[c + 1] =
                r.before[c] + (n == 0 ? 0 : LinesReaching(s.cellExtents.data() + first, n, threshold));
        }
        r.made = true;
    }
    // A cell whose ground meets the window with a pixel less to spare meets it widened by
    // any reach: the roundings of its sides stay far below the pixel. Such cells along
    // east are one run, found by the test itself.
    int32_t insideFirst = span.lastY + 1, insideLast = span.firstY - 1;
    for (int32_t iy = span.firstY; iy <= span.lastY; ++iy)
        if (ColumnsMeet(w, at, iy, 0, kCellMargin - 1)) {
            if (insideFirst > span.lastY) insideFirst = iy;
            if (insideLast != iy - 1 && insideLast >= insideFirst) return false;
            insideLast = iy;
        }
    reaching = 0;
    all = 0;
    if (!s.far.empty()) {
        reaching += LinesReaching(s.farExtents.data(), static_cast<int32_t>(s.far.size()), threshold);
        all += static_cast<int64_t>(s.far.size());
    }
    auto cell = [&](int32_t ix, int32_t iy) {
        const int32_t c = ix * g.cellsY + iy;
        const int32_t first = s.cellStart[c], n = s.cellStart[c + 1] - first;
        if (n == 0 || !CellMayReach(w, at, ix, iy, s.cellLongest[c])) return;
        all += n;
        reaching += r.before[c + 1] - r.before[c];
    };
    for (int32_t ix = span.firstX; ix <= span.lastX; ++ix) {
        if (insideFirst > insideLast || !RowsMeet(w, at, ix, 0, kCellMargin - 1)) {
            for (int32_t iy = span.firstY; iy <= span.lastY; ++iy) cell(ix, iy);
            continue;
        }
        const int32_t low = ix * g.cellsY + insideFirst, high = ix * g.cellsY + insideLast + 1;
        all += s.cellStart[high] - s.cellStart[low];
        reaching += r.before[high] - r.before[low];
        for (int32_t iy = span.firstY; iy < insideFirst; ++iy) cell(ix, iy);
        for (int32_t iy = insideLast + 1; iy <= span.lastY; ++iy) cell(ix, iy);
    }
    return true;
}

}  // namespace

bool TinLinesWalkedNearWindow(int32_t last, int32_t points, int64_t& lines, double* pixelsEach) {
    lines = 0;
    if (pixelsEach) *pixelsEach = 1;
    Window w;
    Placement at;
    if (!NearBoxesWindow(last, points, w, at)) return false;
    if (pixelsEach) *pixelsEach = std::max(1.0, g_summary.meanExtent * at.scale);
    // FindPass's answer from the counts of one walk: the lines a pixel long or more, and all.
    const double threshold = kShortLine / at.scale;
    int64_t reaching = 0, all = 0;
    if (g_tinLinesCountedByColumns && CountLinesNear(w, at, threshold, reaching, all))
        ++g_tinLineWindowsCountedByColumns;
    else
        ForEachCellNear(w, at, -INFINITY, [&](const int32_t*, const float* extents, int32_t n) {
            reaching += LinesReaching(extents, n, threshold);
            all += n;
            return true;
        });
    const bool near = all <= last / kNearShare;
    const bool longLines = reaching > last / kLongShare ||
                           (g_tinLinesMostlyLongWalked && near && kMostlyLong * reaching >= all);
    lines = all;
    return longLines && near;
}

namespace {

// The steps of `metres` (from a cell's low corner), rounded down or up, as a box holds them:
// beyond a byte, kBoxLow or kBoxHigh.
int8_t BoxStep(double metres, double step, bool up) {
    const double steps = up ? std::ceil(metres / step) : std::floor(metres / step);
    if (steps > kBoxLow && steps < kBoxHigh) return static_cast<int8_t>(steps);
    return up ? kBoxHigh : kBoxLow;
}

// The boxes of the summary's lines kept in cells (LineSummary::cellBoxes).
void MakeCellBoxes() {
    LineSummary& s = g_summary;
    const GroundGrid& g = s.grid;
    s.boxesMade = false;
    s.cellBoxes.resize(s.byCell.size());
    const double step = g.side / kBoxSteps;
    const int64_t cells = int64_t{g.cellsX} * g.cellsY;
    ForEachRange(cells, 20000, [&s, &g, step](int64_t begin, int64_t end) {
        for (int64_t c = begin; c < end; ++c) {
            const double ox = g.originX + static_cast<double>(c / g.cellsY) * g.side;
            const double oy = g.originY + static_cast<double>(c % g.cellsY) * g.side;
            for (int32_t k = s.cellStart[c]; k < s.cellStart[c + 1]; ++k) {
                const int32_t r = s.byCell[k];
                const int32_t a = PointOf(s.ends[r][0], s.points), b = PointOf(s.ends[r][1], s.points);
                if (a == 0 || b == 0) {
                    // Named by the far lines as well (changed since the summary): any box.
                    s.cellBoxes[k] = {kBoxLow, kBoxHigh, kBoxLow, kBoxHigh};
                    continue;
                }
                const auto& p = s.corners[a];
                const auto& q = s.corners[b];
                s.cellBoxes[k] = {BoxStep(std::min(p[0], q[0]) - ox, step, false),
                                  BoxStep(std::max(p[0], q[0]) - ox, step, true),
                                  BoxStep(std::min(p[1], q[1]) - oy, step, false),
                                  BoxStep(std::max(p[1], q[1]) - oy, step, true)};
            }
        }
    });
    s.boxesMade = true;
    ++g_tinLineCellBoxesMade;
}

// A record picked with its line.
struct PickedLine {
    int32_t record;
    TinLineOfRecord line;
};

// Into `picked`, with their lines when `withLines`, the far lines and the lines of the cells
// near `box` whose ground boxes meet its ground widened by kBoxMargin pixels: every line with
// a pixel in it. A line's pixels lie between its ends' columns and between their rows, each
// within half a pixel of its end's ground as `at` places it.
void PickLinesNearBox(const PixelBox& box, int32_t width, const Placement& at, bool withLines,
                      std::vector<PickedLine>& picked) {
    const LineSummary& s = g_summary;
    const GroundGrid& g = s.grid;
    const Window w{box.left, box.top, box.right, box.bottom, width};
    const FarLines far = FarLinesNear(w, at, kCellMargin, kFarStrip);
    for (int32_t j = 0; j < far.n; ++j) {
        const int32_t r = far.records[j];
        picked.push_back(
            {r, {PointOf(s.ends[r][0], s.points), PointOf(s.ends[r][1], s.points), s.colors[r]}});
    }
    double lowX, highX, lowY, highY;
    GroundOfPixels(box.top, box.bottom, at.vy, at.cx, at.scale, kBoxMargin, lowX, highX);
    GroundOfPixels(box.left, box.right, at.vx, at.cy, at.scale, kBoxMargin, lowY, highY);
    const double step = g.side / kBoxSteps;
    const CellSpan span = CellsNear(w, at);
    if (span.firstX > span.lastX || span.firstY > span.lastY) return;
    // Steps rounded outwards: a box meets the ground whenever its line's does.
    static std::vector<std::array<int8_t, 2>> columns;
    columns.resize(static_cast<size_t>(span.lastY - span.firstY + 1));
    for (int32_t iy = span.firstY; iy <= span.lastY; ++iy) {
        const double oy = g.originY + iy * g.side;
        columns[iy - span.firstY] = {BoxStep(lowY - oy, step, false), BoxStep(highY - oy, step, true)};
    }
    // A strip along north reads a cell of each row: the next row's cells, and the lines of
    // those that this row read (their boxes and records), asked for early.
    int32_t readFirst = span.lastY + 1, readLast = span.firstY - 1;
    for (int32_t ix = span.firstX; ix <= span.lastX; ++ix) {
        const int32_t row = ix * g.cellsY;
        if (ix < span.lastX) {
            const int32_t next = row + g.cellsY;
            __builtin_prefetch(&s.cellStart[next + span.firstY]);
            __builtin_prefetch(&s.cellLongest[next + span.firstY]);
            if (readFirst <= readLast) {
                const int32_t from = s.cellStart[next + readFirst], to = s.cellStart[next + readLast + 1];
                for (int32_t k = from; k < to; k += 16) {
                    __builtin_prefetch(&s.cellBoxes[k]);
                    __builtin_prefetch(&s.byCell[k]);
                }
            }
        }
        const double ox = g.originX + ix * g.side;
        const int8_t x0 = BoxStep(lowX - ox, step, false), x1 = BoxStep(highX - ox, step, true);
        readFirst = span.lastY + 1;
        readLast = span.firstY - 1;
        for (int32_t iy = span.firstY; iy <= span.lastY; ++iy) {
            const int32_t c = row + iy;
            const int32_t first = s.cellStart[c], n = s.cellStart[c + 1] - first;
            if (n == 0 || !CellMayReach(w, at, ix, iy, s.cellLongest[c])) continue;
            readFirst = std::min(readFirst, iy);
            readLast = iy;
            const auto [y0, y1] = columns[iy - span.firstY];
            const std::array<int8_t, 4>* boxes = s.cellBoxes.data() + first;
            const int32_t* records = s.byCell.data() + first;
            const TinLineOfRecord* cellLines = s.cellLines.data() + first;
            for (int32_t j = 0; j < n; ++j) {
                const std::array<int8_t, 4>& b = boxes[j];
                if (b[1] >= x0 && b[0] <= x1 && b[3] >= y0 && b[2] <= y1)
                    picked.push_back({records[j], withLines ? cellLines[j] : TinLineOfRecord{}});
            }
        }
    }
}

}  // namespace

bool TinLinesNearBoxes(int32_t last, int32_t points, const std::array<PixelBox, 4>& boxes,
                       std::vector<int32_t>& records, int32_t& lastDrawn,
                       std::vector<TinLineOfRecord>* lines) {
    records.clear();
    if (lines) lines->clear();
    Window w;
    Placement at;
    if (!NearBoxesWindow(last, points, w, at)) return false;
    try {
        std::vector<Run> runs, all;
        static std::vector<PickedLine> picked, scratch;
        static std::vector<int32_t> pickedRecords;
        picked.clear();
        if (g_tinLinesCutToBoxes && !g_summary.boxesMade) MakeCellBoxes();
        const bool withLines = lines != nullptr;
        for (const PixelBox& box : boxes) {
            if (box.left > box.right || box.top > box.bottom) continue;
            if (g_tinLinesCutToBoxes) {
                PickLinesNearBox(box, w.width, at, withLines, picked);
                continue;
            }
            FindRuns({box.left, box.top, box.right, box.bottom, w.width}, at, -INFINITY, INT64_MAX, runs,
                     false);
            all.insert(all.end(), runs.begin(), runs.end());
        }
        if (withLines && g_tinLinesCutToBoxes) {
            // Sorted with their lines, each record once: the strips then read no record.
            SortByDigits(picked, scratch, [](const PickedLine& p) { return p.record; });
            records.reserve(picked.size());
            lines->reserve(picked.size());
            for (const PickedLine& p : picked) {
                if (!records.empty() && records.back() == p.record) continue;
                records.push_back(p.record);
                lines->push_back(p.line);
            }
        } else {
            pickedRecords.clear();
            for (const PickedLine& p : picked) pickedRecords.push_back(p.record);
            if (!pickedRecords.empty())
                all.push_back({pickedRecords.data(), static_cast<int32_t>(pickedRecords.size())});
            ListNearWindow(last, all, {}, records);
        }
    } catch (const std::bad_alloc&) {
        records.clear();
        if (lines) lines->clear();
        return false;
    }
    // As DrawTinLinesByPixel leaves such a frame.
    g_kept.valid = false;
    lastDrawn = g_summary.lastDrawn;
    return true;
}

bool TinLinesChangedBetween(uint64_t from, uint64_t to,
                            const std::vector<std::array<double, 4>>*& lines) {
    const LineChanges& c = g_lineChanges;
    lines = nullptr;
    if (from == UINT64_MAX || c.from != from || c.to != to || g_summary.logFrom != to) return false;
    lines = &c.lines;
    return true;
}

bool TinLineEndsNearWindow(int32_t last, int32_t points, double centerX, double centerY,
                           double scale, double& margin, double& reach, GroundBox& ends,
                           std::vector<int32_t>& farEnds) {
    const LineSummary& s = g_summary;
    farEnds.clear();
    ends = GroundBox{};
    if (!SummaryStands(last, points) || !(scale > 0) || !std::isfinite(scale) || g_clipLeft < 0 ||
        g_clipTop < 0)
        return false;
    // FindRuns takes the cells up to kCellReach + 2 beyond the window's, and a line of a
    // cell reaches at most kCellReach cells beyond its first end; one cell more for the
    // rounding of the spans.
    margin = kCellMargin;
    reach = (2 * kCellReach + 4) * s.grid.side;
    if (!std::isfinite(reach)) return false;
    // Of those cells every walk (ForEachCellNear, CountLinesNear) takes only the ones whose
    // ground widened by their longest line meets the window's widened by the margin: a
    // line's first end lies within that longest line and a cell of the window's ground so
    // widened, its other end within a longest line more; a cell more for the roundings of
    // the sides. Away from the survey's rim the lines are short for the cells.
    const Window w{g_clipLeft, g_clipTop, g_bufferMaxX, g_bufferMaxY, g_bufferMaxX + 1};
    const Placement at{centerX, centerY, scale, g_viewportCenterX, g_viewportCenterY};
    // A line's ends lie within its extent of its first end's cell: the ground of those
    // cells widened by their longest line, a cell more for the roundings, bounds each side
    // on its own. Along the survey's rim the long lines lie on one side of the window only.
    const CellSpan span = CellsNear(w, at);
    const GroundGrid& g = s.grid;
    double longest = 0;
    GroundBox box;
    // The cells whose longest line is at most `below` widen nothing: each side of theirs
    // lies inside the box found so far, so only the longer ones are tested (a window's row
    // holds hundreds of cells, a few of them widening it). Every side lies within the grid
    // widened by the longest line: the room for the roundings of the sides against those
    // of the bounds below.
    auto roomFor = [&g](double l) {
        return (std::abs(g.originX) + std::abs(g.originY) +
                (double(g.cellsX) + double(g.cellsY) + 4) * g.side + 4 * l) *
               0x1p-40;
    };
    double room = roomFor(longest);
    // Cells from..to of a row lie inside the box along the rows for a line of `longest`:
    // found for the longest and the box's sides then (a box grown since keeps them inside).
    int32_t from = 1, to = 0;
    double rangeLongest = NAN, rangeLowY = NAN, rangeHighY = NAN;
    auto findRange = [&] {
        from = 1;
        to = 0;
        rangeLongest = longest;
        rangeLowY = box.lowY;
        rangeHighY = box.highY;
        if (!std::isfinite(room) || span.firstY > span.lastY) return;
        // Each monotone in iy: the first cell low inside, then the last high inside.
        auto lowInside = [&](int32_t iy) {
            return g.originY + iy * g.side - g.side - box.lowY - room >= longest;
        };
        auto highInside = [&](int32_t iy) {
            return box.highY - (g.originY + (iy + 1) * g.side) - g.side - room >= longest;
        };
        int32_t lo = span.firstY, hi = span.lastY + 1;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (lowInside(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        const int32_t first = lo;
        lo = first - 1;
        hi = span.lastY;
        while (lo < hi) {
            const int32_t mid = hi - (hi - lo) / 2;
            if (highInside(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        from = first;
        to = lo;
    };
    for (int32_t ix = span.firstX; ix <= span.lastX; ++ix) {
        const float* row = s.cellLongest.data() + static_cast<size_t>(ix) * g.cellsY;
        const int32_t* start = s.cellStart.data() + static_cast<size_t>(ix) * g.cellsY;
        if (!(rangeLongest == longest && rangeLowY == box.lowY && rangeHighY == box.highY))
            findRange();
        const double rowLow = g.originX + ix * g.side, rowHigh = g.originX + (ix + 1) * g.side;
        double below = -INFINITY;
        // Below the longest line, and the row's sides inside the box along the columns.
        auto settle = [&] {
            below = std::min({longest, rowLow - g.side - box.lowX - room,
                              box.highX - rowHigh - g.side - room});
            if (!std::isfinite(below)) below = -INFINITY;
        };
        settle();
        for (int32_t iy = span.firstY; iy <= span.lastY; ++iy) {
            if (iy >= from && iy <= to) {
                while (iy <= to && !(row[iy] > below)) ++iy;
                if (iy > span.lastY) break;
            }
            // An empty cell's longest is 0: a longer one's run is not read for its start.
            if (!(row[iy] > 0) && start[iy] == start[iy + 1]) continue;
            const double beyond = g.side + row[iy];
            const double x0 = g.originX + ix * g.side - beyond;
            const double x1 = g.originX + (ix + 1) * g.side + beyond;
            const double y0 = g.originY + iy * g.side - beyond;
            const double y1 = g.originY + (iy + 1) * g.side + beyond;
            // Most cells widen nothing: the test of their place on the screen is spared.
            if (!(row[iy] > longest || x0 < box.lowX || x1 > box.highX || y0 < box.lowY ||
                  y1 > box.highY) ||
                !CellMayReach(w, at, ix, iy, row[iy]))
                continue;
            if (row[iy] > longest) {
                longest = row[iy];
                room = roomFor(longest);
                findRange();
            }
            box.Add(x0, y0);
            box.Add(x1, y1);
            settle();
        }
    }
    ends = box;
    reach = std::min(reach, 2 * longest + 2 * g.side);
    // The far lines a frame's passes may read (FindRuns, PickLinesNearBox), and more: their
    // windows lie within this one, their margins within its.
    const FarLines far = FarLinesNear(w, at, 2 * kCellMargin, kFarEnds);
    for (int32_t k = 0; k < far.n; ++k)
        for (const int32_t end : s.ends[far.records[k]])
            if (const int32_t point = PointOf(end, s.points); point != 0) farEnds.push_back(point);
    return true;
}

TinLinePass DrawTinLinesByPixel(int32_t last, int32_t points, double scale, int32_t& lastDrawn,
                                std::vector<int32_t>& nearWindow) {
    lastDrawn = 0;
    nearWindow.clear();
    constexpr TinLinePass kLineByLine = TinLinePass::kLineByLine;
    if (!g_tinLinesByPixel || last < kRecordsByPixel || points < 1 || !(scale > 0) ||
        !std::isfinite(scale) || !g_backBufferPixels || g_clipLeft < 0 || g_clipTop < 0)
        return kLineByLine;
    LineSummary& s = g_summary;
    const Window w{g_clipLeft, g_clipTop, g_bufferMaxX, g_bufferMaxY, g_bufferMaxX + 1};
    const double threshold = kShortLine / scale;
    const Placement at{g_viewCenterX, g_viewCenterY, scale, g_viewportCenterX, g_viewportCenterY};
    const uint64_t model = ModelChangeCount(), writes = ProjectionWrites();
    const uint64_t records = TinRecordsChangeCount();
    KeptFrame& kept = g_kept;
    if (kept.valid && kept.model == model && kept.writes == writes && kept.last == last &&
        kept.points == points && SameWindow(kept.window, w) && SamePlacement(kept.at, at) &&
        s.last == last && s.points == points) {
        PaintKept(w);
        lastDrawn = kept.lastDrawn;
        ++g_tinLineFramesByPixel;
        ++g_tinLineFramesKept;
        return TinLinePass::kByPixel;
    }
    kept.valid = false;
    std::vector<int32_t> moved, touching, changed;
    std::vector<uint8_t> marked;
    static std::vector<int32_t> nearPoints;
    std::vector<Run> runs;
    bool longLines = false;
    try {
        const size_t pixels =
            static_cast<size_t>(w.width) * (static_cast<size_t>(g_bufferMaxY) + 1);
        if (g_pixelRecord.size() != pixels) g_pixelRecord.assign(pixels, 0);
        for (int attempt = 0;; ++attempt) {
            if (s.last != last || s.points != points) Summarise(last, points);
            // Records and points found as kept at this change count are not compared again.
            const bool checked = s.checked && s.checkedAt == model && s.unsettledCount == 0;
            // A summary not found as kept may be of other lines (another survey of as many
            // points and records): it is compared all the same, so that the frames after
            // it do not keep deciding from it.
            const bool passFound = FindPass(w, at, last, threshold, runs, longLines);
            if (!passFound && (checked || IsBusy())) return kLineByLine;
            g_raises.Start(w);
            // Points placed by the plan as `at` places them need no check of their pixels:
            // only those near the window are read, or none when no line is raised by pixel.
            const bool placed = checked && PointsPlacedByPlan(points, at.cx, at.cy, at.scale);
            moved.clear();
            if (placed && !longLines &&
                ListPointsNearBox(points, {w.left, w.top, w.right, w.bottom}, nearPoints)) {
                RaiseListedEnds(w, nearPoints);
                if (g_raises.outOfMemory) return kLineByLine;
            } else if (!(placed && longLines)) {
                PlaceEveryPoint();
                if (!RaiseEnds(w, at, checked, passFound && !longLines, moved)) return kLineByLine;
            }
            // The lines of points moved or unsettled since the summary are walked whatever
            // their length. Records changed since are taken in and the frame begun again;
            // when they or the points are many, the summary is made anew.
            marked.clear();
            if (!moved.empty()) {
                marked.assign(static_cast<size_t>(points) + 1, 0);
                for (int32_t i : moved) marked[i] = 1;
            }
            const size_t most = static_cast<size_t>(points) / 64;
            changed.clear();
            touching.clear();
            if (moved.size() <= most && !checked) {
                // Records unwritten since they were last found as summarised are not compared.
                const bool compare = !(s.recordsKnown && s.recordsAt == records);
                ChangedRecords(last, most, compare, moved, marked, changed, touching);
                if (compare && changed.size() <= most && !g_raises.outOfMemory && !IsBusy()) {
                    s.recordsKnown = true;  // the changes are taken in below
                    s.recordsAt = records;
                }
            }
            if (g_raises.outOfMemory || attempt > 2) return kLineByLine;
            if (moved.size() > most || changed.size() > most) {
                Summarise(last, points);
                continue;
            }
            if (!changed.empty()) {
                TakeChangedRecords(changed);
                if (s.unsettledCount > most) Summarise(last, points);
                continue;
            }
            // A few points moved or unsettled: settled, and the frame goes on. The ends
            // raised stand (the moved points were listed, not raised, and their lines are
            // walked below); the runs named the far lines as they were, and are found anew.
            // Should the pass change with them, the frame is begun again.
            bool settled = false;
            if (!moved.empty() && !IsBusy()) {
                if (!SettleMoved(moved, marked, touching, most)) {
                    Summarise(last, points);
                    continue;
                }
                bool longAfter = false;
                if (FindPass(w, at, last, threshold, runs, longAfter) != passFound ||
                    longAfter != longLines)
                    continue;
                settled = true;
            }
            // Not while a long operation pumps the frames: its writer may still be at work.
            if ((moved.empty() || settled) && !IsBusy()) {
                s.checked = true;
                s.checkedAt = model;
                PublishLineChanges(model);
            }
            if (!passFound) return kLineByLine;
            if (longLines) {
                ListNearWindow(last, runs, touching, nearWindow);
                break;
            }
            RaiseLongLines(runs, touching);
            if (g_raises.outOfMemory) return kLineByLine;
            g_raises.Apply();
            break;
        }
    } catch (const std::bad_alloc&) {
        g_summary = LineSummary{};
        g_pixelRecord.clear();
        nearWindow.clear();
        return kLineByLine;
    }
    if (longLines) {
        lastDrawn = s.lastDrawn;
        ++g_tinLineFramesNearWindow;
        return TinLinePass::kNearWindow;
    }
    kept.valid = !IsBusy();
    kept.model = model;
    kept.writes = writes;
    kept.last = last;
    kept.points = points;
    kept.lastDrawn = s.lastDrawn;
    kept.window = w;
    kept.at = at;
    PaintRaised(w);
    lastDrawn = s.lastDrawn;
    ++g_tinLineFramesByPixel;
    return TinLinePass::kByPixel;
}
