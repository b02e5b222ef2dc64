#include "model/tin_grid_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/exact_predicates.h"
#include "model/grid_walk.h"
#include "model/plain_delaunay.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_build_support.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/quiet_mode.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "view/view_state.h"

double g_dupTolerance = 0.001;
double g_tinEpsilon = 2e-7;
double g_tinEpsilonSquared = 2e-7 * 2e-7;
double g_tinEpsilonNegative = -2e-7;

double TinEpsilonForDupTolerance(double dupTolerance) {
    if (dupTolerance == 0.001) return 2e-7;
    double x = std::fabs(dupTolerance + 0.0005);
    if (!std::isfinite(x)) return 2e-7;
    while (x > 5e-7) x *= 0.08;
    return x;
}

namespace {

// The side being worked on is marked in the view.
void SetPickedPoints(int32_t first, int32_t second) {
    g_pickedPoint = first;
    g_pickedPoint2 = second;
}

void RepaintMainWindow() { InvalidateAndUpdateView(); }

void RequestFullRedraw() { g_redrawMask = -1; }

bool InPartialTinState() { return g_outlineEditState == OUTLINE_EDIT_PARTIAL_TIN; }

bool g_subCellsOn = true;
TinGridApex g_apexSource = TinGridApex::kBySurvey;

constexpr int32_t kMinGridCells = 400;
// Where points crowd into a cell (clustered surveys), the cell is split into sub-cells of
// about kSubCellPoints points each, searched outwards from the side: a cell sized for the
// average otherwise holds hundreds of points for every search that touches it. Sub-cells of
// eight points cost fewer box tests than the points they pass over would; a cell of fewer
// than 32 is read whole more cheaply than through its sub-cells (both finer and coarser
// splits cost more instructions on clustered surveys).
constexpr int32_t kCrowdedCell = 32;
constexpr double kSubCellPoints = 8.0;
// A circle still open after this many rings is a wide one (a side along a straight edge of
// the survey facing a far outline corner, the sparse land between clusters): the rest of
// its search goes row by row over the cells it can still reach.
constexpr int32_t kRingsBeforeSweep = 8;
// Without a candidate after those rings, the sweep is taken when it passes over at most this
// many rows' worth of cells.
constexpr int32_t kNarrowSweepRows = 4;
constexpr double kNoValue = 1e32;
constexpr double kSideMargin = 1e-3;  // cells
// Values closer than their rounding plus this share of their size go to the exact circle test.
constexpr double kExactBand = 1e-9;

// Calls visit(row, column) for each cell of a dim x dim grid in the order of a Hilbert curve
// over the smallest square of a power of two cells holding it: cells next in the order lie
// next to each other, but where the curve leaves the grid and comes back.
template <typename Visit>
void VisitCellsAlongCurve(int32_t dim, Visit visit) {
    int32_t side = 1;
    while (side < dim) side *= 2;
    // A square by a corner and the vectors along its two sides, in cells.
    struct Walker {
        int32_t dim;
        Visit& visit;
        void Square(int32_t x, int32_t y, int32_t ix, int32_t iy, int32_t jx, int32_t jy) {
            const int32_t lowX = std::min(x, x + ix + jx), lowY = std::min(y, y + iy + jy);
            if (lowX >= dim || lowY >= dim) return;
            const int32_t hix = ix / 2, hiy = iy / 2, hjx = jx / 2, hjy = jy / 2;
            if (std::abs(ix + iy) == 2) {
                // The four cells at once: most of the squares are these.
                OneCell(x, y, hjx, hjy, hix, hiy);
                OneCell(x + hix, y + hiy, hix, hiy, hjx, hjy);
                OneCell(x + hix + hjx, y + hiy + hjy, hix, hiy, hjx, hjy);
                OneCell(x + hix + jx, y + hiy + jy, -hjx, -hjy, -hix, -hiy);
                return;
            }
            if (std::abs(ix + iy) == 1) {
                visit(lowX, lowY);
                return;
            }
            Square(x, y, hjx, hjy, hix, hiy);
            Square(x + hix, y + hiy, hix, hiy, hjx, hjy);
            Square(x + hix + hjx, y + hiy + hjy, hix, hiy, hjx, hjy);
            Square(x + hix + jx, y + hiy + jy, -hjx, -hjy, -hix, -hiy);
        }
        void OneCell(int32_t x, int32_t y, int32_t ix, int32_t iy, int32_t jx, int32_t jy) {
            const int32_t lowX = std::min(x, x + ix + jx), lowY = std::min(y, y + iy + jy);
            if (lowX < dim && lowY < dim) visit(lowX, lowY);
        }
    };
    Walker{dim, visit}.Square(0, 0, side, 0, 0, side);
}

// Sets the tie tolerance for one build and puts the previous values back however it ends.
class TinEpsilonScope {
public:
    explicit TinEpsilonScope(double epsilon)
        : m_saved(g_tinEpsilon), m_savedSquared(g_tinEpsilonSquared), m_savedNegative(g_tinEpsilonNegative) {
        g_tinEpsilon = epsilon;
        g_tinEpsilonSquared = epsilon * epsilon;
        g_tinEpsilonNegative = -epsilon;
    }
    ~TinEpsilonScope() {
        g_tinEpsilon = m_saved;
        g_tinEpsilonSquared = m_savedSquared;
        g_tinEpsilonNegative = m_savedNegative;
    }

private:
    double m_saved, m_savedSquared, m_savedNegative;
};

class TinGridBuilder {
public:
    TinBuildResult Run(bool* openedWindow);

private:
    // The builder works on its own numbers of the points: the binned points by cell, in point
    // order within a cell, then the outline vertices that were not binned. Neighbours in the
    // TIN are then mostly neighbours in the work arrays. The records keep the point numbers.
    using Coordinates = DelaunayPoint;
    // RowOf and ColumnOf of a point (the grid has at most 32768 cells a side).
    struct CellPlace {
        uint16_t row;
        uint16_t column;
    };
    // All a visit of the front reads and writes of a point but its coordinates, in one
    // 32-byte word: the points of a front lap are scattered over the arrays, and each array
    // of its own would cost a cache line per point.
    struct PointWork {
        int32_t headA;  // newest record that starts at the point
        int32_t headB;  // newest record that ends at it
        int32_t open;   // its records whose search side is still open
        int32_t slot;   // its place in the entries (binned points)
        int32_t number;  // its point number
        CellPlace place;
        uint8_t finished;  // the outside byte 2 of a finished point, until published
        uint8_t unused[3];
        // With the triangulation, when it finished: its cell's run is put right later, in this
        // order (SettleCell).
        uint32_t dropTurn;
    };
    static_assert(sizeof(PointWork) == 32);
    // A record's ends are read from the record itself, which the look-up that finds it writes
    // anyway: two links a record take half the pages, most of them fresh on a large survey.
    struct RecordWork {
        int32_t nextA;  // next record with the same A
        int32_t nextB;  // next record with the same B
    };
    // The neighbours of a point with many (an outline corner fanned out to a straight survey
    // edge along an axis): a side along the axis x = X turns down every point with x = X or
    // beyond, so its rivals are those on the other side of X, a run of them by x; by y alike.
    struct Fan {
        std::vector<std::pair<double, int32_t>> byX, byY;  // binned neighbours
        std::vector<int32_t> far;  // the far corners among the neighbours
    };
    // The newest records between a new apex E and the ends A, B of the side it closes.
    struct ApexSides {
        int32_t ea = 0, ae = 0, eb = 0, be = 0;
    };
    // The ends and back apex (-1 none) of a record not yet visited, in the builder's numbers,
    // and the apex the triangulation gives its search side once the prefetch has looked it up
    // (kApexUnknown before).
    struct PendingRecord {
        int32_t a;
        int32_t b;
        int32_t back;
        int32_t apex;
    };
    static constexpr int32_t kApexUnknown = -2;

    // The run of each cell in m_entries, by Cell(), and the end: a search reads both words of
    // a cell together.
    struct CellRun {
        int32_t start;  // running offset into m_entries
        int32_t live;   // live points at the start of the run; -1 - its number in m_crowded
    };
    // A sub-cell: the box of its points and its run in m_entries, live points first.
    struct SubCell {
        double lowX, lowY, highX, highY;
        CellRun run;
    };
    // A crowded cell: its k x k sub-cells in m_subCells from `first`, by sub-row then
    // sub-column.
    struct CrowdedCell {
        double boxLowX, boxLowY, boxHighX, boxHighY;  // the box of its points
        double lowX, lowY;  // the cell's corner
        double perX, perY;  // sub-cells per metre
        int32_t first;
        int32_t k;
        int32_t live;  // live points of the whole cell
    };

    bool CheckOutline();
    void AllocateWork();
    void BinPointsIntoGrid();
    int InitFrontFromOutline();
    TinBuildResult AdvanceTinFrontGrid();
    void ClearBeyondEnd();

    // The record keeping of every visit, inlined into the front's loop.
    [[gnu::always_inline]] inline void RegisterTinEdge(int32_t record, int32_t a, int32_t b);
    // edges: the records as WriteTinEdges gives them, taken once a visit.
    [[gnu::always_inline]] inline void CloseRecord(TinEdge* edges, int32_t record, int32_t apex, int32_t a, int32_t b);
    [[gnu::always_inline]] inline ApexSides FindApexSides(int32_t e, int32_t a, int32_t b) const;
    int32_t FindRecord(int32_t from, int32_t to) const;
    [[gnu::always_inline]] inline int32_t AppendRecord(TinEdge* edges, int32_t a, int32_t b, int32_t apexBack,
                                                       int32_t apex = kApexUnknown);
    [[gnu::always_inline]] inline void Enqueue(int32_t record, int32_t a, int32_t b, int32_t back,
                                               int32_t apex = kApexUnknown);
    [[gnu::noinline]] void WidenPending(int32_t record);
    void PrefetchAhead(int32_t visit);
    bool EnsureRoom();

    int32_t RowOf(double x) const;
    int32_t ColumnOf(double y) const;
    // The cells are stored in tiles of 8 x 8, so the cells around a point share few cache
    // lines whichever way the front moves.
    int32_t Cell(int32_t row, int32_t column) const {
        return ((row >> 3) * m_tiles + (column >> 3)) * 64 + (row & 7) * 8 + (column & 7);
    }

    [[gnu::always_inline]] inline void SetUpSearch(int32_t a, int32_t b);
    void SetUpSearchDirections();
    int32_t Search();
    bool TakeDelaunayApex() const;
    bool LooksLikeALattice() const;
    bool BuildDelaunay();
    int32_t DelaunayApex(int32_t c);
    bool ApexIsSure(int32_t c, double qc, int32_t* beforeA, int32_t* afterB) const;
    const Fan* FanOf(int32_t c);
    void InitialCellRect();
    bool NextCellRing();
    bool SweepRest();
    bool SweepColumns(int32_t row, double limit, int32_t* from, int32_t* to) const;
    bool SweepIsNarrow() const;
    void SweepRows(int32_t* rFrom, int32_t* rTo) const;
    void ScanRow(int32_t row, int32_t cFrom, int32_t cTo);
    void ScanColumn(int32_t column, int32_t rFrom, int32_t rTo);
    bool CellMayHoldCandidate(int32_t row, int32_t column) const;
    bool CellMeetsCircle(int32_t row, int32_t column);
    bool CircleInsideSearchBox() const;
    void ScanCell(int32_t row, int32_t column);
    void ScanCrowdedCell(const CrowdedCell& cell);
    bool BoxMayHoldCandidate(double lowX, double lowY, double highX, double highY) const;
    // With kCircle, points outside the best circle are passed over before their value is
    // worked out: in a crowded cell the box around M holds many of them.
    template <bool kCircle>
    void ScanRun(const int32_t* run, int32_t live);
    static int32_t SubCellOf(const CrowdedCell& cell, double x, double y);
    // The rare part of ScanRun: a point that ties with the best or beats it.
    [[gnu::noinline]] void Consider(int32_t p, double q);
    [[gnu::always_inline]] inline bool Measure(int32_t p, double s, double d2, double* q) const;
    [[gnu::noinline]] bool MeasureExactly(int32_t p, double* q) const;
    bool Beats(int32_t p, double q) const;
    bool OnBestCircle(int32_t p, double q) const;
    void Take(int32_t p, double q);
    void UpdateReach();
    void UpdateCircle();
    bool CandidateCrossesTin(int32_t p);
    bool SegmentCrossesNewSides(int32_t s, int32_t t) const;
    bool PreferByEdgeAngle(int32_t p, int32_t e) const;
    bool NewSideCrossesOutline(int32_t a, int32_t b, int32_t p) const;
    // The rows and columns of cells the triangle's corners lie in.
    struct CellSpan {
        int32_t rLow, rHigh, cLow, cHigh;
    };
    [[gnu::noinline]] bool NewSideCrossesOutlineNear(int32_t a, int32_t b, int32_t p, CellSpan span) const;
    bool SideCrossesOutlineSide(int32_t i, int32_t x, int32_t p) const;
    void IndexOutlineSides();
    void CountPointsInCircumcircle(int32_t p, int32_t record);
    [[gnu::always_inline]] inline void MarkPointIfSurrounded(int32_t p);
    void DropFromCell(int32_t p);
    void SettleCell(int32_t row, int32_t column);
    int32_t SettleRun(CellRun* run);

    bool Poll();
    void PublishFinishedMarks();
    void ResetFinishedMarks();
    TinBuildResult Complete();
    TinBuildResult Stop();
    TinBuildResult LimitStop();
    TinBuildResult NoCandidate(int32_t a, int32_t b);

    // Outline.
    int32_t m_outlineCount = 0;
    std::vector<int32_t> m_outline;  // 1..n, [n+1] = [1]
    std::vector<int32_t> m_keptOff;  // points beside a side that stay off it

    // Grid.
    int32_t m_dim = kMinGridCells;
    int32_t m_tiles = 0;  // tiles per row
    double m_lowX = 0, m_lowY = 0, m_cellX = 1, m_cellY = 1, m_diag = 1;
    TinWorkArray<CellRun> m_cells;
    std::vector<CrowdedCell> m_crowded;
    // How far a point may lie outside the sub-cell its coordinates are rounded into.
    double m_subCellMargin = 0;
    TinWorkArray<SubCell> m_subCells;
    // Cells with live points, one bit each, by row and by column: the rings of a search pass
    // over empty cells a word at a time.
    int32_t m_words = 0;  // words per row or column
    std::vector<uint64_t> m_rowBits, m_columnBits;
    TinWorkArray<int32_t> m_entries;  // the binned points by cell, live ones first in each run
    // With the triangulation the searches are few: a finished point only marks its cell here,
    // and the cell's runs and live counts are put right when a search reads them (SettleCell).
    // Until then they count finished points as live.
    std::vector<uint8_t> m_unsettled;
    std::vector<int32_t> m_settling;
    uint32_t m_dropTurn = 0;
    TinWorkArray<int32_t> m_sideStart;  // dim*dim + 1 offsets into m_sides
    std::vector<int32_t> m_sides;      // outline positions by the cells their sides pass
    std::vector<uint64_t> m_sideBits;  // cells with sides or next to one, one bit each, by row

    // Points in the builder's numbers 0..m_points-1, m_binned of them binned.
    int32_t m_points = 0, m_binned = 0;
    // By point number: the builder's number of an outline vertex, -1 none (BinPointsIntoGrid).
    TinWorkArray<int32_t> m_ownIndex;
    TinWorkArray<Coordinates> m_xy;
    TinWorkArray<PointWork> m_work;

    // Records by end point: lists through m_records.
    TinWorkArray<RecordWork> m_records;  // [0] unused
    int32_t m_count = 0;
    // The records from the one being visited to the last, in a ring by record number.
    std::vector<PendingRecord> m_pending;
    int32_t m_visit = 1;

    // Search state of the current open record A->B.
    int32_t m_a = 0, m_b = 0;
    // The last apex DelaunayApex took by its common test (-1 none) and the triangulation's
    // apexes right of A->apex and apex->B, read off the apex's neighbours on the way: the new
    // records of those sides need not look them up.
    int32_t m_takenApex = -1, m_apexRightOfAE = kApexUnknown, m_apexRightOfEB = kApexUnknown;
    double m_xa = 0, m_ya = 0, m_xb = 0, m_yb = 0, m_xm = 0, m_ym = 0;
    double m_h = 0, m_h2 = 0;
    // Bounds on the rounding of the side test through the rounded midpoint anywhere in the
    // grid, and of Q relative to 1 + |Q|.
    double m_sideSlack = 0, m_qError = 0;
    CircleValueCheck m_valueCheck;
    double m_coordinateMax = 0;  // largest coordinate magnitude of the grid's box
    double m_nx = 0, m_ny = 0;  // (YB - YA, XA - XB): normal towards the search side, length 2h
    double m_ux = 0, m_uy = 0, m_vx = 0, m_vy = 0;  // unit vectors along AB and along the normal
    int32_t m_e = -1;  // -1 none
    double m_best = kNoValue;
    double m_bound = kNoValue;
    double m_boundRoot = kNoValue;  // at least the root of m_bound
    double m_reach = kNoValue;  // farthest distance from M of the best circle's search side
    double m_root = 0;  // the root of 1 + (m_best + tie)^2 while there is a best value
    // A point farther than the root of m_circleBound from (m_circleX, m_circleY) is no candidate;
    // m_circleRadius is at least that root.
    double m_circleX = 0, m_circleY = 0, m_circleBound = 0, m_circleRadius = 0;
    uint64_t m_bestVersion = 1, m_circleVersion = 0;  // counts the changes of the best value
    uint64_t m_drops = 0;  // ties that dropped the best circle
    int32_t m_numberA = 0, m_numberB = 0, m_candidate = 0;  // point numbers, for the ties
    int32_t m_r0 = 0, m_c0 = 0, m_r1 = 0, m_c1 = 0, m_ring = 0;
    double m_boxLowX = 0, m_boxHighX = 0, m_boxLowY = 0, m_boxHighY = 0;
    bool m_visibleOnly = false;  // skip points whose new sides would cross the outline

    // The Delaunay triangulation of the binned points, empty when not used.
    PlainDelaunay m_delaunay;
    bool m_delaunayBuilt = false;
    std::unordered_map<int32_t, Fan> m_fans;  // by the point's number in the triangulation

    // Run state.
    int32_t m_singleCellHits = 0;
    uint32_t m_start = 0;
    TinBuildPoll m_poll{0};
};

// ---- set-up ----

bool TinGridBuilder::CheckOutline() {
    if (!CopyOutlineForBuild(m_outline, m_outlineCount)) return false;
    if (!OutlineSidesHaveLength(m_outline, m_outlineCount) || !OutlinePassesEachPlaceOnce(m_outline, m_outlineCount) ||
        !OutlineSidesMeetAtVertices(m_outline, m_outlineCount))
        return false;
    InsertPointsOnOutlineSides(m_outline, m_outlineCount, &m_keptOff);
    return true;
}

void TinGridBuilder::AllocateWork() {
    int64_t usable = 0;
    for (int32_t p = 1; p <= g_pointCount; ++p)
        if (g_points[p].invalid == 0 && g_points[p].outside == 0) ++usable;
    // The outline's vertices are binned whatever their marks (TakeRingVertices).
    for (int32_t i = 1; i <= m_outlineCount; ++i)
        if (g_points[m_outline[i]].invalid != 0 || g_points[m_outline[i]].outside != 0) ++usable;
    // About two points per cell on large sets keeps a search to a few cells.
    m_dim = std::max<int32_t>(kMinGridCells, static_cast<int32_t>(std::ceil(std::sqrt(usable / 2.0))));
    m_tiles = (m_dim + 7) / 8;
    const size_t cells = static_cast<size_t>(m_tiles) * m_tiles * 64;
    const size_t points = static_cast<size_t>(usable) + m_outlineCount;
    m_cells.assign(cells + 1, CellRun{0, 0});
    m_entries.reserve(static_cast<size_t>(usable));
    m_ownIndex.assign(static_cast<size_t>(g_pointCount) + 1, -1);
    m_xy.reserve(points);
    m_work.reserve(points);
    // A triangulation has fewer than three lines per point.
    m_records.reserve(3 * points + 8);
    m_pending.assign(std::bit_ceil(static_cast<size_t>(std::max(1024, 2 * m_outlineCount))), PendingRecord{});
    m_words = (m_dim + 63) / 64;
    m_rowBits.assign(static_cast<size_t>(m_dim) * m_words, 0);
    m_columnBits.assign(static_cast<size_t>(m_dim) * m_words, 0);
    m_sideBits.assign(static_cast<size_t>(m_dim) * m_words, 0);
}

int32_t TinGridBuilder::RowOf(double x) const {
    int32_t r = CellIndex((x - m_lowX) / m_cellX, m_dim - 1);
    // Agree with the grid lines the search box is made of.
    if (r > 0 && x < m_lowX + r * m_cellX) --r;
    else if (r < m_dim - 1 && x >= m_lowX + (r + 1) * m_cellX) ++r;
    return r;
}

int32_t TinGridBuilder::ColumnOf(double y) const {
    int32_t c = CellIndex((y - m_lowY) / m_cellY, m_dim - 1);
    if (c > 0 && y < m_lowY + c * m_cellY) --c;
    else if (c < m_dim - 1 && y >= m_lowY + (c + 1) * m_cellY) ++c;
    return c;
}

void TinGridBuilder::BinPointsIntoGrid() {
    double minX = g_points[m_outline[1]].x, maxX = minX;
    double minY = g_points[m_outline[1]].y, maxY = minY;
    for (int32_t i = 2; i <= m_outlineCount; ++i) {
        const RandomPoint& v = g_points[m_outline[i]];
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    const double padX = (maxX - minX) * 0.001 + 1.0;
    const double padY = (maxY - minY) * 0.001 + 1.0;
    m_lowX = minX - padX;
    m_lowY = minY - padY;
    m_cellX = (maxX - minX + 2 * padX) / m_dim;
    m_cellY = (maxY - minY + 2 * padY) / m_dim;
    m_diag = std::sqrt(m_cellX * m_cellX + m_cellY * m_cellY);
    m_coordinateMax = std::max({std::fabs(m_lowX), std::fabs(m_lowY), std::fabs(m_lowX + m_dim * m_cellX),
                                std::fabs(m_lowY + m_dim * m_cellY)});
    std::vector<uint8_t> usable(static_cast<size_t>(g_pointCount) + 1, 0);
    for (int32_t p = 1; p <= g_pointCount; ++p)
        usable[p] = g_points[p].invalid == 0 && g_points[p].outside == 0;
    TakeRingVertices(usable, m_outline, m_outlineCount);
    LeaveOutTwins(usable, m_outline, m_outlineCount);
    LeaveOutPointsAtRingVertices(usable, m_outline, m_outlineCount);
    LeaveOutPointsKeptOffOutside(usable, m_keptOff, m_outline, m_outlineCount);

    // The cell of each binned point waits in m_ownIndex until the points are numbered.
    // Numbered by cell, in point order within a cell; a crowded cell's points are put in
    // order of its sub-cells below, where they lie together. The points are first sorted into
    // their tiles of 64 cells and then, a tile at a time, into its cells: counted and placed
    // cell by cell straight away, each point would touch a line of its own in the cell runs
    // and in the work arrays, which on a large set are far larger than the caches. The tiles'
    // counters are few enough to stay in them.
    const size_t cells = m_cells.size() - 1;
    std::vector<int32_t> tileFill(cells / 64 + 1, 0);
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        const RandomPoint& pt = g_points[p];
        if (!usable[p]) continue;
        const double fr = (pt.x - m_lowX) / m_cellX, fc = (pt.y - m_lowY) / m_cellY;
        if (!(fr >= 0 && fr < m_dim && fc >= 0 && fc < m_dim)) continue;
        const int32_t cell = Cell(RowOf(pt.x), ColumnOf(pt.y));
        m_ownIndex[p] = cell;
        ++tileFill[static_cast<size_t>(cell) / 64 + 1];
    }
    for (size_t t = 1; t < tileFill.size(); ++t) tileFill[t] += tileFill[t - 1];
    m_binned = tileFill.back();
    m_entries.resize(m_binned);
    m_xy.resize(m_binned);
    // The point numbers wait in m_entries, four bytes a point, while they are scattered; the
    // place of each point's cell in its tile waits beside them.
    {
        std::vector<uint8_t> inTile(static_cast<size_t>(m_binned));
        for (int32_t p = 1; p <= g_pointCount; ++p) {
            const int32_t cell = m_ownIndex[p];
            if (cell < 0) continue;
            const int32_t slot = tileFill[static_cast<size_t>(cell) / 64]++;
            m_entries[slot] = p;
            m_xy[slot] = Coordinates{g_points[p].x, g_points[p].y};
            inTile[slot] = static_cast<uint8_t>(cell % 64);
        }
        // Each tile's run now ends where the next one starts; within it, a stable sort by cell.
        std::vector<int32_t> numbers;
        std::vector<Coordinates> places;
        int32_t start = 0;
        for (size_t t = 0; t < cells / 64; ++t) {
            const int32_t end = tileFill[t];
            int32_t fill[64] = {};
            for (int32_t i = start; i < end; ++i) ++fill[inTile[i]];
            CellRun* run = &m_cells[t * 64];
            int32_t next = start;
            for (int32_t c = 0; c < 64; ++c) {
                run[c] = CellRun{next, fill[c]};
                fill[c] = next;
                next += run[c].live;
            }
            numbers.assign(m_entries.begin() + start, m_entries.begin() + end);
            places.assign(m_xy.begin() + start, m_xy.begin() + end);
            for (int32_t i = start; i < end; ++i) {
                const int32_t slot = fill[inTile[i]]++;
                m_entries[slot] = numbers[i - start];
                m_xy[slot] = places[i - start];
            }
            start = end;
        }
        m_cells[cells] = CellRun{m_binned, 0};
    }
    // The sub-cells only speed the search up: without the memory for them, it goes on without.
    try {
        size_t subCells = 0;
        for (size_t c = 0; c < cells; ++c) {
            const int32_t count = m_cells[c + 1].start - m_cells[c].start;
            if (count < kCrowdedCell || !g_subCellsOn) continue;
            const int32_t k = static_cast<int32_t>(std::ceil(std::sqrt(count / kSubCellPoints)));
            const size_t tile = c / 64, inTile = c % 64;
            const int32_t row = static_cast<int32_t>(tile / m_tiles * 8 + inTile / 8);
            const int32_t column = static_cast<int32_t>(tile % m_tiles * 8 + inTile % 8);
            m_crowded.push_back(CrowdedCell{kNoValue, kNoValue, -kNoValue, -kNoValue, m_lowX + row * m_cellX,
                                            m_lowY + column * m_cellY, k / m_cellX, k / m_cellY,
                                            static_cast<int32_t>(subCells), k, 0});
            subCells += static_cast<size_t>(k) * k;
        }
        m_subCells.assign(subCells, SubCell{kNoValue, kNoValue, -kNoValue, -kNoValue, CellRun{0, 0}});
    } catch (const std::bad_alloc&) {
        std::vector<CrowdedCell>().swap(m_crowded);
        TinWorkArray<SubCell>().swap(m_subCells);
    }
    m_subCellMargin = 1e-6 * (m_cellX + m_cellY) + 8 * std::numeric_limits<double>::epsilon() * m_coordinateMax;
    int32_t crowdedCount = 0;
    std::vector<int32_t> subOf, numbers;
    std::vector<Coordinates> coordinates;
    for (size_t c = 0; c < cells && !m_crowded.empty(); ++c) {
        const int32_t start = m_cells[c].start, end = m_cells[c + 1].start;
        if (end - start < kCrowdedCell) continue;
        m_cells[c].live = -1 - crowdedCount;
        CrowdedCell& crowded = m_crowded[crowdedCount++];
        subOf.resize(end - start);
        for (int32_t i = start; i < end; ++i) {
            const double x = m_xy[i].x, y = m_xy[i].y;
            SubCell& sub = m_subCells[crowded.first + (subOf[i - start] = SubCellOf(crowded, x, y))];
            crowded.boxLowX = std::min(crowded.boxLowX, x);
            crowded.boxLowY = std::min(crowded.boxLowY, y);
            crowded.boxHighX = std::max(crowded.boxHighX, x);
            crowded.boxHighY = std::max(crowded.boxHighY, y);
            ++sub.run.live;
            sub.lowX = std::min(sub.lowX, x);
            sub.lowY = std::min(sub.lowY, y);
            sub.highX = std::max(sub.highX, x);
            sub.highY = std::max(sub.highY, y);
        }
        int32_t next = start;
        for (int32_t i = 0; i < crowded.k * crowded.k; ++i) {
            CellRun& sub = m_subCells[crowded.first + i].run;
            sub.start = next;
            next += sub.live;
            sub.live = 0;
        }
        numbers.assign(m_entries.begin() + start, m_entries.begin() + end);
        coordinates.assign(m_xy.begin() + start, m_xy.begin() + end);
        for (int32_t i = 0; i < end - start; ++i) {
            CellRun& sub = m_subCells[crowded.first + subOf[i]].run;
            const int32_t slot = sub.start + sub.live++;
            m_entries[slot] = numbers[i];
            m_xy[slot] = coordinates[i];
        }
        crowded.live = end - start;
    }
    // From here on in slot order. Only the outline vertices are looked up by point number
    // (the front starts from their sides): the other points' words in the index keep their
    // cells, and the writes by point number, scattered over the whole index, are left out.
    std::vector<uint64_t> onOutline(static_cast<size_t>(g_pointCount) / 64 + 1, 0);
    for (int32_t i = 1; i <= m_outlineCount; ++i)
        onOutline[m_outline[i] / 64] |= uint64_t{1} << (m_outline[i] % 64);
    m_work.resize(m_binned, PointWork{});
    for (int32_t i = 0; i < m_binned; ++i) {
        const int32_t number = m_entries[i];
        if ((onOutline[number / 64] >> (number % 64)) & 1) m_ownIndex[number] = i;
        m_work[i].number = m_entries[i];
        m_work[i].slot = i;
        m_entries[i] = i;
    }
    for (size_t cell = 0; cell < cells; ++cell) {
        const int32_t start = m_cells[cell].start, end = m_cells[cell + 1].start;
        if (start == end) continue;
        const size_t tile = cell / 64, inTile = cell % 64;
        const CellPlace place{static_cast<uint16_t>(tile / m_tiles * 8 + inTile / 8),
                              static_cast<uint16_t>(tile % m_tiles * 8 + inTile % 8)};
        for (int32_t i = start; i < end; ++i) m_work[i].place = place;
    }
    // Outline vertices that were not binned still end records.
    for (int32_t i = 1; i <= m_outlineCount; ++i) {
        const int32_t p = m_outline[i];
        if (m_ownIndex[p] >= 0) continue;
        m_ownIndex[p] = static_cast<int32_t>(m_work.size());
        m_xy.push_back(Coordinates{g_points[p].x, g_points[p].y});
        PointWork work{};
        work.slot = -1;
        work.number = p;
        work.place = CellPlace{static_cast<uint16_t>(RowOf(g_points[p].x)),
                               static_cast<uint16_t>(ColumnOf(g_points[p].y))};
        work.finished = g_points[p].outside == 2;
        m_work.push_back(work);
    }
    m_points = static_cast<int32_t>(m_work.size());
    for (int32_t r = 0; r < m_dim; ++r) {
        for (int32_t c = 0; c < m_dim; ++c) {
            if (m_cells[Cell(r, c)].live == 0) continue;
            m_rowBits[static_cast<size_t>(r) * m_words + c / 64] |= uint64_t{1} << (c % 64);
            m_columnBits[static_cast<size_t>(c) * m_words + r / 64] |= uint64_t{1} << (r % 64);
        }
    }
}

int TinGridBuilder::InitFrontFromOutline() {
    // Every record up to the end record is written whole before it is read; what lies beyond
    // is cleared as the build ends (ClearBeyondEnd), so the pages a rebuild writes stay.
    for (int32_t i = 1; i <= m_outlineCount; ++i) {
        WriteTinEdges()[i] = TinEdge{m_outline[i], m_outline[i + 1], kNoApex, 0, 1};
    }
    m_count = m_outlineCount;
    g_tinEdgeCount = m_count;
    SetTinEndRecord();
    m_records.assign(1, RecordWork{0, 0});
    m_visit = 1;
    for (int32_t i = 1; i <= m_outlineCount; ++i) {
        const int32_t a = m_ownIndex[m_outline[i]], b = m_ownIndex[m_outline[i + 1]];
        RegisterTinEdge(i, a, b);
        Enqueue(i, a, b, -1);
    }
    // From here on the records carry the builder's numbers along.
    TinWorkArray<int32_t>().swap(m_ownIndex);
    return 0;
}

// ---- records ----

// Records are registered in increasing order.
void TinGridBuilder::RegisterTinEdge(int32_t record, int32_t a, int32_t b) {
    m_records.push_back(RecordWork{m_work[a].headA, m_work[b].headB});
    m_work[a].headA = record;
    m_work[b].headB = record;
    if (g_tinEdges[record].apexSearch == 0) {
        ++m_work[a].open;
        ++m_work[b].open;
    }
}

void TinGridBuilder::CloseRecord(TinEdge* edges, int32_t record, int32_t apex, int32_t a, int32_t b) {
    TinEdge& r = edges[record];
    if (r.apexSearch == 0) {
        --m_work[a].open;
        --m_work[b].open;
    }
    r.apexSearch = apex;
}

// All four through E's two lists, newest first as along the lists of A and B. A long list
// (an outline corner fanned out to a straight survey edge has thousands of sides) is left
// for the lists of A and B instead.
TinGridBuilder::ApexSides TinGridBuilder::FindApexSides(int32_t e, int32_t a, int32_t b) const {
    constexpr int32_t kLongList = 16;
    ApexSides found;
    const int32_t numberA = m_work[a].number, numberB = m_work[b].number;
    int32_t steps = 0;
    for (int32_t r = m_work[e].headA; r != 0; r = m_records[r].nextA) {
        if (++steps > kLongList) {
            found.ea = FindRecord(e, a);
            found.eb = FindRecord(e, b);
            break;
        }
        const int32_t other = g_tinEdges[r].b;
        if (other == numberA && found.ea == 0) found.ea = r;
        else if (other == numberB && found.eb == 0) found.eb = r;
    }
    steps = 0;
    for (int32_t r = m_work[e].headB; r != 0; r = m_records[r].nextB) {
        if (++steps > kLongList) {
            found.ae = FindRecord(a, e);
            found.be = FindRecord(b, e);
            break;
        }
        const int32_t other = g_tinEdges[r].a;
        if (other == numberA && found.ae == 0) found.ae = r;
        else if (other == numberB && found.be == 0) found.be = r;
    }
    return found;
}

// The newest record from->to, 0 none. Both lists hold every such record, newest first:
// walked in step, the first one found in either is the newest, and the shorter list ending
// without one says there is none.
int32_t TinGridBuilder::FindRecord(int32_t from, int32_t to) const {
    const int32_t numberFrom = m_work[from].number, numberTo = m_work[to].number;
    int32_t r = m_work[from].headA, s = m_work[to].headB;
    while (r != 0 && s != 0) {
        if (g_tinEdges[r].b == numberTo) return r;
        if (g_tinEdges[s].a == numberFrom) return s;
        r = m_records[r].nextA;
        s = m_records[s].nextB;
    }
    return 0;
}

// Room for two more records and the end record; false when the block cannot grow.
bool TinGridBuilder::EnsureRoom() {
    if (m_count + 3 < g_tinEdgeCapacity) return true;
    const int32_t step = std::max(10000, g_tinEdgeCapacity / 2);
    return EnsureTinEdgeCapacity(m_count + 3, step) == 0;
}

int32_t TinGridBuilder::AppendRecord(TinEdge* edges, int32_t a, int32_t b, int32_t apexBack, int32_t apex) {
    const int32_t record = ++m_count;
    edges[record] = TinEdge{m_work[a].number, m_work[b].number, m_work[apexBack].number, 0, 0};
    RegisterTinEdge(record, a, b);
    Enqueue(record, a, b, apexBack, apex);
    return record;
}

void TinGridBuilder::WidenPending(int32_t record) {
    const size_t size = m_pending.size();
    std::vector<PendingRecord> wider(2 * size);
    for (int32_t r = m_visit; r < record; ++r) wider[r & (2 * size - 1)] = m_pending[r & (size - 1)];
    m_pending.swap(wider);
}

void TinGridBuilder::Enqueue(int32_t record, int32_t a, int32_t b, int32_t back, int32_t apex) {
    if (static_cast<size_t>(record - m_visit) >= m_pending.size()) WidenPending(record);
    m_pending[record & (m_pending.size() - 1)] = PendingRecord{a, b, back, apex};
}

// The records are visited in the order they were made, which scatters their ends over the
// work arrays: what the searches a few records ahead read first is fetched while this one
// runs, their points' words and then the cells those points lie in.
void TinGridBuilder::PrefetchAhead(int32_t visit) {
    constexpr int32_t kPointsAhead = 16, kCellsAhead = 8, kRunsAhead = 6, kSubCellsAhead = 4, kSubRunsAhead = 2;
    const size_t mask = m_pending.size() - 1;
    if (visit + kPointsAhead <= m_count) {
        const PendingRecord& next = m_pending[(visit + kPointsAhead) & mask];
        for (int32_t p : {next.a, next.b}) {
            __builtin_prefetch(&m_xy[p]);
            __builtin_prefetch(&m_work[p]);
        }
        if (next.back >= 0) __builtin_prefetch(&m_work[next.back]);
    }
    if (m_delaunayBuilt) {
        // The neighbour lists of a side's end ahead, of its apex, and the apex's neighbours.
        constexpr int32_t kListAhead = 8, kApexAhead = 4, kAroundAhead = 2;
        if (visit + kListAhead <= m_count) {
            const PendingRecord& next = m_pending[(visit + kListAhead) & mask];
            if (next.b < m_binned) m_delaunay.PrefetchList(next.b);
        }
        // The apex is looked up once, here, and kept for the visit; a record already closed
        // asks for none.
        if (visit + kApexAhead <= m_count && g_tinEdges[visit + kApexAhead].apexSearch == 0) {
            PendingRecord& next = m_pending[(visit + kApexAhead) & mask];
            if (next.apex == kApexUnknown) next.apex = m_delaunay.ApexRightOf(next.a, next.b);
            const int32_t c = next.apex;
            if (c >= 0 && c < m_binned) {
                m_delaunay.PrefetchList(c);
                __builtin_prefetch(&m_xy[c]);
                __builtin_prefetch(&m_work[c]);
            }
        }
        if (visit + kAroundAhead <= m_count) {
            const int32_t c = m_pending[(visit + kAroundAhead) & mask].apex;
            if (c >= 0 && c < m_binned)
                m_delaunay.ForEachNeighbour(c, [&](int32_t d) {
                    if (d < m_binned) __builtin_prefetch(&m_xy[d]);
                });
        }
        return;
    }
    if (visit + kCellsAhead <= m_count) {
        const PendingRecord& next = m_pending[(visit + kCellsAhead) & mask];
        for (int32_t p : {next.a, next.b}) __builtin_prefetch(&m_cells[Cell(m_work[p].place.row, m_work[p].place.column)]);
    }
    // Then, one step at a time as each comes in, what the cells lead to: the points of a
    // plain cell, or the crowded cell, its sub-cell of the point and that sub-cell's points.
    auto prefetchRun = [&](const CellRun& run) {
        __builtin_prefetch(m_entries.data() + run.start);
        __builtin_prefetch(m_xy.data() + run.start);
    };
    auto subCellOf = [&](int32_t p, const CellRun& run) -> const SubCell& {
        const CrowdedCell& crowded = m_crowded[-1 - run.live];
        return m_subCells[crowded.first + SubCellOf(crowded, m_xy[p].x, m_xy[p].y)];
    };
    if (visit + kRunsAhead <= m_count) {
        const PendingRecord& next = m_pending[(visit + kRunsAhead) & mask];
        for (int32_t p : {next.a, next.b}) {
            const CellRun& run = m_cells[Cell(m_work[p].place.row, m_work[p].place.column)];
            if (run.live > 0) prefetchRun(run);
            else if (run.live < 0) __builtin_prefetch(&m_crowded[-1 - run.live]);
        }
    }
    if (visit + kSubCellsAhead <= m_count) {
        const PendingRecord& next = m_pending[(visit + kSubCellsAhead) & mask];
        for (int32_t p : {next.a, next.b}) {
            const CellRun& run = m_cells[Cell(m_work[p].place.row, m_work[p].place.column)];
            if (run.live < 0) __builtin_prefetch(&subCellOf(p, run));
        }
    }
    if (visit + kSubRunsAhead <= m_count) {
        const PendingRecord& next = m_pending[(visit + kSubRunsAhead) & mask];
        for (int32_t p : {next.a, next.b}) {
            const CellRun& run = m_cells[Cell(m_work[p].place.row, m_work[p].place.column)];
            if (run.live < 0) prefetchRun(subCellOf(p, run).run);
        }
    }
}

// ---- candidate search ----

void TinGridBuilder::SetUpSearch(int32_t a, int32_t b) {
    // Worked out in locals and stored once: every open side comes here.
    m_a = a;
    m_b = b;
    m_numberA = m_work[a].number;
    m_numberB = m_work[b].number;
    const double xa = m_xy[a].x, ya = m_xy[a].y, xb = m_xy[b].x, yb = m_xy[b].y;
    m_xa = xa;
    m_ya = ya;
    m_xb = xb;
    m_yb = yb;
    m_xm = 0.5 * (xa + xb);
    m_ym = 0.5 * (ya + yb);
    const double h2 = ((xa - xb) * (xa - xb) + (ya - yb) * (ya - yb)) / 4.0;
    const double h = std::sqrt(h2);
    const double nx = yb - ya, ny = xa - xb;
    m_h2 = h2;
    m_h = h;
    m_nx = nx;
    m_ny = ny;
    constexpr double kUlp = std::numeric_limits<double>::epsilon();
    const double sideSlack = 16 * kUlp * (std::fabs(nx) + std::fabs(ny)) * m_coordinateMax;
    const double qError = 32 * kUlp * m_coordinateMax / h + kExactBand;
    m_sideSlack = sideSlack;
    m_qError = qError;
    m_valueCheck.SetSide(sideSlack, h2, qError, h, MidpointError(xa, xb) + MidpointError(ya, yb));
}

// Only the search's circles need them: most sides take their apex from the triangulation.
void TinGridBuilder::SetUpSearchDirections() {
    m_ux = (m_xb - m_xa) / (2.0 * m_h);
    m_uy = (m_yb - m_ya) / (2.0 * m_h);
    m_vx = m_nx / (2.0 * m_h);
    m_vy = m_ny / (2.0 * m_h);
}

void TinGridBuilder::UpdateReach() {
    ++m_bestVersion;
    if (m_best >= kNoValue) {
        m_reach = kNoValue;
        return;
    }
    // The pruning takes the tie band along, so a point that ties is never cut off.
    const double q = m_best + g_tinEpsilon;
    m_root = std::sqrt(q * q + 1.0);
    m_reach = m_h * (q > 0 ? q + m_root : 1.0);
}

// Only the crowded cells use the circle: they bring it up to date as they start and after
// each point they consider.
void TinGridBuilder::UpdateCircle() {
    if (m_circleVersion == m_bestVersion) return;
    m_circleVersion = m_bestVersion;
    m_circleBound = std::numeric_limits<double>::infinity();
    m_circleRadius = m_circleBound;
    if (m_best >= kNoValue) return;
    // The circle through A and B that holds every point whose rounded value could still pass
    // the test in ScanRun: a value of `limit` or more fails it however it is rounded within
    // m_qError.
    if (!(m_qError < 0.25)) return;
    const double top = m_best + g_tinEpsilon + m_qError * (4 + std::fabs(m_best));
    const double bound = std::max(top / (1 - 3 * m_qError), top / (1 + 3 * m_qError));
    const double limit = bound + 1e-9 * (1 + std::fabs(bound));
    const double along = limit * m_h;
    // The root of 1 + limit^2 grows by less than `limit` does past m_best + tie: no second root.
    const double radius = m_h * (m_root + (limit - (m_best + g_tinEpsilon)));
    m_circleX = m_xm + along * m_vx;
    m_circleY = m_ym + along * m_vy;
    const double slack =
        1e-9 * (radius + std::fabs(along)) + 16 * std::numeric_limits<double>::epsilon() * m_coordinateMax;
    const double r = radius * (1 + 1e-9) + slack;
    m_circleBound = r * r;
    // Not below the root of the rounded square.
    m_circleRadius = r * (1 + 4 * std::numeric_limits<double>::epsilon());
}

void TinGridBuilder::Take(int32_t p, double q) {
    // The best point's lists are read as soon as the search ends.
    __builtin_prefetch(&m_work[p]);
    m_e = p;
    m_best = q;
    UpdateReach();
    // The distances are taken from the rounded midpoint, which near 1e6 lies an ulp or so off
    // the true one: a point a few ulps from A or B, inside the circle, would fall outside a
    // reach of h alone.
    const double reach = m_reach + 16 * std::numeric_limits<double>::epsilon() * m_coordinateMax;
    m_bound = reach * reach * (1.0 + 1e-12);
    m_boundRoot = reach * (1.0 + 1e-12);
}

void TinGridBuilder::InitialCellRect() {
    const int32_t ra = m_work[m_a].place.row, ca = m_work[m_a].place.column;
    const int32_t rb = m_work[m_b].place.row, cb = m_work[m_b].place.column;
    m_r0 = std::min(ra, rb);
    m_r1 = std::max(ra, rb);
    m_c0 = std::min(ca, cb);
    m_c1 = std::max(ca, cb);
    m_ring = 0;
    m_boxLowX = m_lowX + m_r0 * m_cellX;
    m_boxHighX = m_lowX + (m_r1 + 1) * m_cellX;
    m_boxLowY = m_lowY + m_c0 * m_cellY;
    m_boxHighY = m_lowY + (m_c1 + 1) * m_cellY;
}

// Scans the next ring of cells around the rectangle and widens the examined box; false
// when the ring lies wholly outside the grid.
bool TinGridBuilder::NextCellRing() {
    const int32_t k = ++m_ring;
    const int32_t rLow = m_r0 - k, rHigh = m_r1 + k, cLow = m_c0 - k, cHigh = m_c1 + k;
    if (rLow < 0 && rHigh >= m_dim && cLow < 0 && cHigh >= m_dim) return false;
    m_boxLowX = m_lowX + rLow * m_cellX;
    m_boxHighX = m_lowX + (rHigh + 1) * m_cellX;
    m_boxLowY = m_lowY + cLow * m_cellY;
    m_boxHighY = m_lowY + (cHigh + 1) * m_cellY;
    const int32_t cFrom = std::max(cLow, 0), cTo = std::min(cHigh, m_dim - 1);
    for (int32_t r : {rLow, rHigh}) {
        if (r < 0 || r >= m_dim) continue;
        ScanRow(r, cFrom, cTo);
    }
    const int32_t rFrom = std::max(rLow + 1, 0), rTo = std::min(rHigh - 1, m_dim - 1);
    for (int32_t c : {cLow, cHigh}) {
        if (c < 0 || c >= m_dim) continue;
        ScanColumn(c, rFrom, rTo);
    }
    return true;
}

namespace {
// Calls visit(i) for every set bit i in from..to of the bit row, in increasing order.
template <typename Visit>
void ForEachSetBit(const uint64_t* bits, int32_t from, int32_t to, Visit visit) {
    if (from > to) return;
    int32_t w = from / 64;
    const int32_t lastWord = to / 64;
    uint64_t word = bits[w] & (~uint64_t{0} << (from % 64));
    for (;;) {
        if (w == lastWord) word &= ~uint64_t{0} >> (63 - to % 64);
        while (word != 0) {
            visit(w * 64 + std::countr_zero(word));
            word &= word - 1;
        }
        if (++w > lastWord) return;
        word = bits[w];
    }
}

bool AnyBitSet(const uint64_t* bits, int32_t from, int32_t to) {
    if (from > to) return false;
    const int32_t first = from / 64, last = to / 64;
    for (int32_t w = first; w <= last; ++w) {
        uint64_t word = bits[w];
        if (w == first) word &= ~uint64_t{0} << (from % 64);
        if (w == last) word &= ~uint64_t{0} >> (63 - to % 64);
        if (word != 0) return true;
    }
    return false;
}
}  // namespace

// The cells cFrom..cTo of a row, in column order; empty ones hold nothing to scan.
// A row (column) of cells wholly beyond the reach of the best circle holds no cell that
// CellMayHoldCandidate would let through: the distance along one axis alone is too far.
void TinGridBuilder::ScanRow(int32_t row, int32_t cFrom, int32_t cTo) {
    if (m_e >= 0 && m_reach < kNoValue) {
        const double limit = m_reach + 0.51 * m_diag;
        const double dx = m_lowX + (row + 0.5) * m_cellX - m_xm;
        if (dx * dx > limit * limit && !std::isnan(m_ym)) return;
    }
    ForEachSetBit(m_rowBits.data() + static_cast<size_t>(row) * m_words, cFrom, cTo,
                  [&](int32_t c) { ScanCell(row, c); });
}

void TinGridBuilder::ScanColumn(int32_t column, int32_t rFrom, int32_t rTo) {
    if (m_e >= 0 && m_reach < kNoValue) {
        const double limit = m_reach + 0.51 * m_diag;
        const double dy = m_lowY + (column + 0.5) * m_cellY - m_ym;
        if (dy * dy > limit * limit && !std::isnan(m_xm)) return;
    }
    ForEachSetBit(m_columnBits.data() + static_cast<size_t>(column) * m_words, rFrom, rTo,
                  [&](int32_t r) { ScanCell(r, column); });
}

// The columns of a row that the cell test could let through: within `limit` of M and not
// wholly behind the side; false when there are none.
bool TinGridBuilder::SweepColumns(int32_t row, double limit, int32_t* from, int32_t* to) const {
    const int32_t last = m_dim - 1;
    // Cells whose centres lie this far behind the side hold no candidate (CellMayHoldCandidate).
    const double behind = -1.01 * m_diag * 2.0 * m_h;
    *from = CellIndex((m_ym - limit - m_lowY) / m_cellY - 1, last);
    *to = CellIndex((m_ym + limit - m_lowY) / m_cellY + 1, last);
    const double rowSide = (m_lowX + (row + 0.5) * m_cellX - m_xm) * m_nx;
    if (m_ny == 0) return rowSide > behind;
    // The column where the centres cross the line `behind` the side.
    const double edge = ((behind - rowSide) / m_ny + m_ym - m_lowY) / m_cellY - 0.5;
    if (m_ny > 0) *from = std::max(*from, CellIndex(edge - 1, last));
    else *to = std::min(*to, CellIndex(edge + 1, last));
    return *from <= *to;
}

// Whether the cells a sweep would pass over, with no circle yet, are a few rows' worth: a side
// along a straight edge of the survey whose search side holds nothing but a far outline
// corner, which the rings would reach one at a time.
bool TinGridBuilder::SweepIsNarrow() const {
    int32_t rFrom = 0, rTo = m_dim - 1;
    SweepRows(&rFrom, &rTo);
    const int64_t most = kNarrowSweepRows * static_cast<int64_t>(m_dim);
    int64_t cells = 0;
    for (int32_t row = rFrom; row <= rTo && cells <= most; ++row) {
        int32_t from = 0, to = 0;
        if (SweepColumns(row, kNoValue, &from, &to)) cells += to - from + 1;
    }
    return cells <= most;
}

// Where the side runs along the columns, only the rows on the search side of it and up to a
// cell behind hold cells that a sweep looks at: narrows [*rFrom, *rTo] to them.
void TinGridBuilder::SweepRows(int32_t* rFrom, int32_t* rTo) const {
    if (m_ny != 0) return;
    const int32_t last = m_dim - 1;
    const double behind = -1.01 * m_diag * 2.0 * m_h;
    // The row where the centres cross the line `behind` the side (SweepColumns).
    const double edge = ((behind / m_nx) + m_xm - m_lowX) / m_cellX - 0.5;
    if (m_nx > 0) *rFrom = std::max(*rFrom, CellIndex(edge - 1, last));
    else *rTo = std::min(*rTo, CellIndex(edge + 1, last));
}

// The cells outside the rings scanned so far that the cell test could let through, row by
// row: within the reach of the best circle (as it shrinks) and not wholly behind the side.
// Rings would reach the same cells, one ring at a time over the whole width of the circle.
// False when a tie of two candidates that both cross the TIN dropped the best circle on the
// way: the rings then go on to the end.
bool TinGridBuilder::SweepRest() {
    const int32_t last = m_dim - 1;
    const int32_t boxR0 = m_r0 - m_ring, boxR1 = m_r1 + m_ring, boxC0 = m_c0 - m_ring, boxC1 = m_c1 + m_ring;
    const uint64_t drops = m_drops;
    const double reach = m_reach < kNoValue ? m_reach : kNoValue;
    int32_t rFrom = CellIndex((m_xm - reach - 0.51 * m_diag - m_lowX) / m_cellX - 1, last);
    int32_t rTo = CellIndex((m_xm + reach + 0.51 * m_diag - m_lowX) / m_cellX + 1, last);
    SweepRows(&rFrom, &rTo);
    for (int32_t row = rFrom; row <= rTo; ++row) {
        int32_t from = 0, to = 0;
        if (!SweepColumns(row, (m_reach < kNoValue ? m_reach : kNoValue) + 0.51 * m_diag, &from, &to)) continue;
        const uint64_t* bits = m_rowBits.data() + static_cast<size_t>(row) * m_words;
        auto scan = [&](int32_t c) { ScanCell(row, c); };
        if (row < boxR0 || row > boxR1) {
            ForEachSetBit(bits, from, to, scan);
        } else {
            ForEachSetBit(bits, from, std::min(to, boxC0 - 1), scan);
            ForEachSetBit(bits, std::max(from, boxC1 + 1), to, scan);
        }
        if (m_drops != drops) return false;
    }
    return true;
}

bool TinGridBuilder::CellMayHoldCandidate(int32_t row, int32_t column) const {
    const double cx = m_lowX + (row + 0.5) * m_cellX;
    const double cy = m_lowY + (column + 0.5) * m_cellY;
    if (m_e >= 0 && m_reach < kNoValue) {
        const double limit = m_reach + 0.51 * m_diag;
        const double dx = cx - m_xm, dy = cy - m_ym;
        if (dx * dx + dy * dy > limit * limit) return false;
    }
    if (m_ring >= 4) {
        const double side = ((cx - m_xm) * m_nx + (cy - m_ym) * m_ny) / (2.0 * m_h);
        if (side <= -m_diag) return false;
    }
    return true;
}

bool TinGridBuilder::CircleInsideSearchBox() const {
    if (m_best >= kNoValue) return false;
    const double q = m_best + g_tinEpsilon;
    const double root = m_root;
    const double reach = m_h * (q + root);
    const double ux = m_ux, uy = m_uy, vx = m_vx, vy = m_vy;
    auto inside = [&](double x, double y) {
        return x > m_boxLowX && x < m_boxHighX && y > m_boxLowY && y < m_boxHighY;
    };
    if (q >= 0) {
        const double r = m_h * root;
        for (double along : {-r, r}) {
            const double x = m_xm + along * ux, y = m_ym + along * uy;
            if (!inside(x, y) || !inside(x + reach * vx, y + reach * vy)) return false;
        }
        return true;
    }
    return inside(m_xa + reach * vx, m_ya + reach * vy) && inside(m_xb + reach * vx, m_yb + reach * vy);
}

// Whether a cell may hold a point inside the best circle, by the grid lines its points lie
// between (RowOf, ColumnOf): a crowded cell beside the one that holds the circle is passed
// over before its own words are read. The outer rows and columns reach to infinity.
bool TinGridBuilder::CellMeetsCircle(int32_t row, int32_t column) {
    if (m_best >= kNoValue) return true;
    UpdateCircle();
    constexpr double kFar = std::numeric_limits<double>::infinity();
    const double lowX = row > 0 ? m_lowX + row * m_cellX : -kFar;
    const double highX = row < m_dim - 1 ? m_lowX + (row + 1) * m_cellX : kFar;
    const double lowY = column > 0 ? m_lowY + column * m_cellY : -kFar;
    const double highY = column < m_dim - 1 ? m_lowY + (column + 1) * m_cellY : kFar;
    const double gapX = std::max({lowX - m_circleX, m_circleX - highX, 0.0});
    const double gapY = std::max({lowY - m_circleY, m_circleY - highY, 0.0});
    return !(gapX * gapX + gapY * gapY > m_circleBound);
}

void TinGridBuilder::ScanCell(int32_t row, int32_t column) {
    const int32_t cell = Cell(row, column);
    if (m_cells[cell].live == 0 || !CellMayHoldCandidate(row, column)) return;
    if (m_cells[cell].live < 0) {
        if (!CellMeetsCircle(row, column)) return;
        if (!m_unsettled.empty()) SettleCell(row, column);
        ScanCrowdedCell(m_crowded[-1 - m_cells[cell].live]);
        return;
    }
    if (!m_unsettled.empty()) SettleCell(row, column);
    const CellRun cellRun = m_cells[cell];
    const int32_t live = cellRun.live;
    if (live == 0) return;
    // The run's points lie in m_xy from the same slot on: fetched alongside their numbers.
    __builtin_prefetch(&m_xy[cellRun.start]);
    ScanRun<false>(m_entries.data() + cellRun.start, live);
}

int32_t TinGridBuilder::SubCellOf(const CrowdedCell& cell, double x, double y) {
    return CellIndex((x - cell.lowX) * cell.perX, cell.k - 1) * cell.k +
           CellIndex((y - cell.lowY) * cell.perY, cell.k - 1);
}

// The sub-cells in rings around the one nearest the midpoint, so a close candidate is found
// first and its circle passes over the rest; each sub-cell is also passed over when it lies
// wholly beyond the circle's reach or behind the side.
// The box tests round as the point tests do, monotonically, so a box of points is passed
// over only when ScanRun would turn down each of its points. The box corner farthest towards
// the search side is the one to test for the side.
bool TinGridBuilder::BoxMayHoldCandidate(double lowX, double lowY, double highX, double highY) const {
    const double gapX = std::max({lowX - m_xm, m_xm - highX, 0.0});
    const double gapY = std::max({lowY - m_ym, m_ym - highY, 0.0});
    if (gapX * gapX + gapY * gapY > m_bound) return false;
    const double circleX = std::max({lowX - m_circleX, m_circleX - highX, 0.0});
    const double circleY = std::max({lowY - m_circleY, m_circleY - highY, 0.0});
    if (circleX * circleX + circleY * circleY > m_circleBound) return false;
    const double cornerX = m_nx > 0 ? highX : lowX, cornerY = m_ny > 0 ? highY : lowY;
    const double side = (cornerX - m_xm) * m_nx + (cornerY - m_ym) * m_ny;
    if (!(side > -m_sideSlack)) return false;
    if (side > m_sideSlack) return true;
    // Points on the side's line (a straight survey edge) would each go to the exact test. The
    // sign is plain where the side is parallel to an axis (the differences keep their signs)
    // or the corner is A or B.
    if ((cornerX == m_xa && cornerY == m_ya) || (cornerX == m_xb && cornerY == m_yb)) return false;
    if (m_ny == 0) return m_nx > 0 ? cornerX > m_xa : cornerX < m_xa;
    if (m_nx == 0) return m_ny > 0 ? cornerY > m_ya : cornerY < m_ya;
    return -OrientValue(m_xa, m_ya, m_xb, m_yb, cornerX, cornerY) > 0;
}

void TinGridBuilder::ScanCrowdedCell(const CrowdedCell& cell) {
    if (cell.live == 0) return;
    UpdateCircle();
    const int32_t k = cell.k;
    // The sub-cell a point goes to and the box its number stands for may differ by the
    // rounding of the product.
    const double margin = m_subCellMargin;
    // Without a best circle the box could only lie behind the side, which the cell of A and B,
    // where most searches start, hardly ever does: its sub-cells are tested on their own.
    if (m_best < kNoValue && !BoxMayHoldCandidate(cell.boxLowX, cell.boxLowY, cell.boxHighX, cell.boxHighY))
        return;
    auto visit = [&](int32_t r, int32_t c) {
        const SubCell& sub = m_subCells[cell.first + r * k + c];
        if (sub.run.live == 0) return;
        __builtin_prefetch(&m_xy[sub.run.start]);
        if (!BoxMayHoldCandidate(sub.lowX, sub.lowY, sub.highX, sub.highY)) return;
        ScanRun<true>(m_entries.data() + sub.run.start, sub.run.live);
    };
    // The sub-cells that the boxes of the best circle and of its reach around M overlap,
    // narrowed ring by ring as the circle shrinks; false when they miss the cell. Worked out
    // again only when the best value has changed (the circle is kept up to date with it).
    int32_t wr0 = 0, wr1 = k - 1, wc0 = 0, wc1 = k - 1;
    uint64_t windowVersion = 0;
    bool meets = false;
    auto window = [&]() {
        if (windowVersion == m_bestVersion) return meets;
        windowVersion = m_bestVersion;
        meets = true;
        wr0 = wc0 = 0;
        wr1 = wc1 = k - 1;
        if (m_bound >= kNoValue && !(m_circleBound < std::numeric_limits<double>::infinity())) return true;
        meets = false;
        double lowX = -kNoValue, highX = kNoValue, lowY = -kNoValue, highY = kNoValue;
        if (m_bound < kNoValue) {
            const double reach = m_boundRoot + margin;
            lowX = m_xm - reach;
            highX = m_xm + reach;
            lowY = m_ym - reach;
            highY = m_ym + reach;
        }
        if (m_circleBound < std::numeric_limits<double>::infinity()) {
            const double radius = m_circleRadius + margin;
            lowX = std::max(lowX, m_circleX - radius);
            highX = std::min(highX, m_circleX + radius);
            lowY = std::max(lowY, m_circleY - radius);
            highY = std::min(highY, m_circleY + radius);
        }
        const double xl = (lowX - cell.lowX) * cell.perX, xh = (highX - cell.lowX) * cell.perX;
        const double yl = (lowY - cell.lowY) * cell.perY, yh = (highY - cell.lowY) * cell.perY;
        if (!(xh >= 0 && xl < k && yh >= 0 && yl < k && xl <= xh && yl <= yh)) return false;
        wr0 = CellIndex(xl, k - 1);
        wr1 = CellIndex(xh, k - 1);
        wc0 = CellIndex(yl, k - 1);
        wc1 = CellIndex(yh, k - 1);
        meets = true;
        return true;
    };
    // As the cells of the grid: the sub-cells of A and B first (or the nearest ones), then
    // rings around them, until the rings hold all of the window.
    auto row = [&](double x) { return CellIndex((x - cell.lowX) * cell.perX, k - 1); };
    auto column = [&](double y) { return CellIndex((y - cell.lowY) * cell.perY, k - 1); };
    const int32_t r0 = std::min(row(m_xa), row(m_xb)), r1 = std::max(row(m_xa), row(m_xb));
    const int32_t c0 = std::min(column(m_ya), column(m_yb)), c1 = std::max(column(m_ya), column(m_yb));
    if (!window()) return;
    for (int32_t r = std::max(r0, wr0); r <= std::min(r1, wr1); ++r)
        for (int32_t c = std::max(c0, wc0); c <= std::min(c1, wc1); ++c) visit(r, c);
    for (int32_t j = 1; window(); ++j) {
        const int32_t rLow = r0 - j, rHigh = r1 + j, cLow = c0 - j, cHigh = c1 + j;
        if (rLow < wr0 && rHigh > wr1 && cLow < wc0 && cHigh > wc1) return;
        const int32_t cFrom = std::max(cLow, wc0), cTo = std::min(cHigh, wc1);
        if (rLow >= wr0)
            for (int32_t c = cFrom; c <= cTo; ++c) visit(rLow, c);
        if (rHigh <= wr1)
            for (int32_t c = cFrom; c <= cTo; ++c) visit(rHigh, c);
        const int32_t rFrom = std::max(rLow + 1, wr0), rTo = std::min(rHigh - 1, wr1);
        if (cLow >= wc0)
            for (int32_t r = rFrom; r <= rTo; ++r) visit(r, cLow);
        if (cHigh <= wc1)
            for (int32_t r = rFrom; r <= rTo; ++r) visit(r, cHigh);
    }
}

template <bool kCircle>
void TinGridBuilder::ScanRun(const int32_t* run, int32_t live) {
    for (int32_t k = 0; k < live; ++k) {
        const int32_t p = run[k];
        const double dx = m_xy[p].x - m_xm, dy = m_xy[p].y - m_ym;
        const double d2 = dx * dx + dy * dy;
        const double s = dx * m_nx + dy * m_ny;
        // One branch for both tests: which way either goes is hard to foresee. The side test
        // through the rounded midpoint only sorts out the points clearly behind the line.
        if ((d2 > m_bound) | !(s > -m_sideSlack)) continue;
        if (kCircle) {
            const double ex = m_xy[p].x - m_circleX, ey = m_xy[p].y - m_circleY;
            if (ex * ex + ey * ey > m_circleBound) continue;
        }
        if (p == m_a || p == m_b) continue;
        double q = 0;
        if (!Measure(p, s, d2, &q)) continue;
        // Only a tie or a better point changes anything.
        if (q < m_best + g_tinEpsilon + m_qError * (1 + std::fabs(q) + std::fabs(m_best))) {
            Consider(p, q);
            if (kCircle) UpdateCircle();
        }
    }
}

void TinGridBuilder::Consider(int32_t p, double q) {
    const bool tie = std::fabs(q - m_best) < g_tinEpsilon || OnBestCircle(p, q);
    if (m_visibleOnly && (q < m_best + g_tinEpsilon || tie) && NewSideCrossesOutline(m_a, m_b, p)) return;
    if (tie) {
        const bool pCrosses = CandidateCrossesTin(p);
        const bool eCrosses = CandidateCrossesTin(m_e);
        if (pCrosses && eCrosses) {
            ++m_drops;
            m_best = kNoValue;
            UpdateReach();
        } else if (eCrosses) {
            Take(p, q);
        } else if (!pCrosses) {
            // Only points on one circle tie: the angle rule settles them, the exact circle
            // test the others.
            const int inside = InCircleSign(m_xa, m_ya, m_xb, m_yb, m_xy[m_e].x, m_xy[m_e].y, m_xy[p].x,
                                            m_xy[p].y);
            if (inside < 0 || (inside == 0 && !PreferByEdgeAngle(p, m_e))) Take(p, q);
        }
    } else if (Beats(p, q)) {
        Take(p, q);
    }
}

// The candidate's value Q = (d2 - h2) / s: the circumcentre of A, B, P lies at M + Q x h
// along the normal towards the search side. False for a point not strictly on the search
// side. Where the rounding of s through the midpoint could hide its sign, the exact test
// decides and gives s.
bool TinGridBuilder::Measure(int32_t p, double s, double d2, double* q) const {
    if (!m_valueCheck.Trust(s, d2)) return MeasureExactly(p, q);
    *q = (d2 - m_h2) / s;
    return true;
}

bool TinGridBuilder::MeasureExactly(int32_t p, double* q) const {
    // A side along an axis has its search side told by the sign of one difference, which
    // rounding keeps: the points on its line (a straight survey edge along it, thousands in a
    // crowded cell) are turned down without the exact test.
    if (m_ny == 0 && !(m_nx > 0 ? m_xy[p].x > m_xa : m_xy[p].x < m_xa)) return false;
    if (m_nx == 0 && !(m_ny > 0 ? m_xy[p].y > m_ya : m_xy[p].y < m_ya)) return false;
    return CircleValueFromEnds(m_xa, m_ya, m_xb, m_yb, m_xy[p].x, m_xy[p].y, q);
}

// Whether P's value lies strictly below the best one: P strictly inside the circle through
// A, B and E. Values farther apart than their rounding tell it at once; near ones go to the
// exact test, and on one circle the values decide as they stand.
bool TinGridBuilder::Beats(int32_t p, double q) const {
    if (m_e < 0 || m_best >= kNoValue) return q < m_best;
    if (std::fabs(q - m_best) > m_qError * (1 + std::fabs(q) + std::fabs(m_best))) return q < m_best;
    // A, B, E turn clockwise in X, Y, which reverses the sign.
    const int inside =
        InCircleSign(m_xa, m_ya, m_xb, m_yb, m_xy[m_e].x, m_xy[m_e].y, m_xy[p].x, m_xy[p].y);
    return inside != 0 ? inside < 0 : q < m_best;
}

// Whether P lies exactly on the circle through A, B and the best point: a tie however far
// apart the rounded values lie. Near 1e7 the values of the corners of a millimetre square
// round apart by more than the tie band, and the first of them taken without the crossing
// test laid its triangle over the square's other diagonal.
bool TinGridBuilder::OnBestCircle(int32_t p, double q) const {
    if (m_e < 0 || m_best >= kNoValue) return false;
    if (std::fabs(q - m_best) > m_qError * (1 + std::fabs(q) + std::fabs(m_best))) return false;
    return InCircleSign(m_xa, m_ya, m_xb, m_yb, m_xy[m_e].x, m_xy[m_e].y, m_xy[p].x, m_xy[p].y) == 0;
}

// The triangulation pays where points crowd into clusters, whose searches pass over many
// points each, and on evenly spread surveys up to a few million points, where its apexes
// cost less than the searches (beyond, its arrays outgrow what the searches' cells save). A
// lattice, all ties, would build it for nothing.
bool TinGridBuilder::TakeDelaunayApex() const {
    if (g_apexSource == TinGridApex::kSearch || m_binned < 3) return false;
    if (g_apexSource == TinGridApex::kDelaunay) return true;
    int64_t crowded = 0;
    for (const CrowdedCell& cell : m_crowded) crowded += cell.live;
    if (crowded >= m_binned / 2) return true;
    constexpr int32_t kMostEvenPoints = 2000000;
    return m_binned <= kMostEvenPoints && !LooksLikeALattice();
}

// Whether a quarter or more of a sample of the points have two others at one distance among
// the points of the cells around them: in a lattice, however turned, each has its opposite
// neighbours so; among measured points two distances agree to a ten-millionth hardly ever.
bool TinGridBuilder::LooksLikeALattice() const {
    constexpr int32_t kSamples = 256, kMostDistances = 64;
    constexpr double kSame = 1e-7;
    const int32_t step = std::max(1, m_binned / kSamples);
    int32_t tried = 0, tied = 0;
    double d2[kMostDistances];
    for (int32_t p = 0; p < m_binned; p += step) {
        const int32_t row = m_work[p].place.row, column = m_work[p].place.column;
        int32_t n = 0;
        for (int32_t r = std::max(row - 1, 0); r <= std::min(row + 1, m_dim - 1) && n < kMostDistances; ++r) {
            for (int32_t c = std::max(column - 1, 0); c <= std::min(column + 1, m_dim - 1); ++c) {
                const int32_t cell = Cell(r, c);
                for (int32_t q = m_cells[cell].start; q < m_cells[cell + 1].start && n < kMostDistances; ++q) {
                    if (q == p) continue;
                    const double dx = m_xy[q].x - m_xy[p].x, dy = m_xy[q].y - m_xy[p].y;
                    d2[n++] = dx * dx + dy * dy;
                }
            }
        }
        ++tried;
        std::sort(d2, d2 + n);
        for (int32_t i = 1; i < n; ++i) {
            if (d2[i] - d2[i - 1] <= kSame * d2[i]) {
                ++tied;
                break;
            }
        }
    }
    return 4 * tied >= tried;
}

// The triangulation takes the points cell by cell along a curve: each lands a few triangles
// from the one before, and the part built grows as a compact patch, not as a band across the
// grid whose long border every new point would flip sides against. Where points lie on one
// circle the triangulation drawn follows the order, but the apex is only taken where no
// other point comes near to tying with it, so any of them gives the same records.
bool TinGridBuilder::BuildDelaunay() {
    TinWorkArray<int32_t> order;
    try {
        order.reserve(static_cast<size_t>(m_binned));
    } catch (const std::bad_alloc&) {
        return false;
    }
    VisitCellsAlongCurve(m_dim, [&](int32_t row, int32_t column) {
        const int32_t cell = Cell(row, column);
        for (int32_t slot = m_cells[cell].start; slot < m_cells[cell + 1].start; ++slot) order.push_back(slot);
    });
    if (order.size() != static_cast<size_t>(m_binned)) return false;
    return m_delaunay.Build(m_xy.data(), m_binned, order.data());
}

// The apex of the side's Delaunay triangle, when the search would take it: the point with
// the least value, by more than the tie band and the rounding of both values, over every
// other point on the search side. The nearest rival is a neighbour of the apex (without it,
// the side's triangle would have one of them as its apex), so its neighbours alone decide.
// -1 leaves the side to the search. c: the triangulation's apex right of A->B (ApexRightOf).
int32_t TinGridBuilder::DelaunayApex(int32_t c) {
    if (m_a >= m_binned || m_b >= m_binned) return -1;
    if (c < 0 || c >= m_binned || m_work[c].finished) return -1;
    // An outline corner fanned out to a straight survey edge has thousands of neighbours, and
    // as many sides its apex: each would read them all.
    constexpr int32_t kMostNeighbours = 64;
    const bool many = m_delaunay.Degree(c) > kMostNeighbours;
    // Only along an axis are most of them passed over without a look.
    if (many && m_nx != 0 && m_ny != 0) return -1;
    if (!many && m_nx != 0 && m_ny != 0) {
        // Most sides: no axis test, and every value as `value` below gives it.
        const Coordinates& pc = m_xy[c];
        const double dx = pc.x - m_xm, dy = pc.y - m_ym;
        const double d2 = dx * dx + dy * dy;
        const double s = dx * m_nx + dy * m_ny;
        if (!(s > -m_sideSlack)) return -1;
        double qc = 0;
        if (m_valueCheck.Trust(s, d2)) qc = (d2 - m_h2) / s;
        else if (!CircleValueFromEnds(m_xa, m_ya, m_xb, m_yb, pc.x, pc.y, &qc)) return -1;
        int32_t beforeA = kApexUnknown, afterB = kApexUnknown;
        if (!ApexIsSure(c, qc, &beforeA, &afterB)) return -1;
        m_takenApex = c;
        m_apexRightOfAE = beforeA;
        m_apexRightOfEB = afterB;
        return c;
    }
    // The value the search would give a point, within its rounding; false for one it would
    // turn down as not strictly on the search side. Where the doubles cannot promise the
    // value (a point nearly on the side's line, a far corner beyond the grid, whose side test
    // the grid's bound does not cover), the exact value from the ends decides, as the search's
    // own exact test would.
    auto value = [&](int32_t v, double* q) {
        if (v < m_binned) {
            // Along an axis the side is told by one difference, as in MeasureExactly: a
            // straight survey edge fanned out to an outline corner lies on the line.
            if (m_ny == 0 && !(m_nx > 0 ? m_xy[v].x > m_xa : m_xy[v].x < m_xa)) return false;
            if (m_nx == 0 && !(m_ny > 0 ? m_xy[v].y > m_ya : m_xy[v].y < m_ya)) return false;
            const double dx = m_xy[v].x - m_xm, dy = m_xy[v].y - m_ym;
            const double d2 = dx * dx + dy * dy;
            const double s = dx * m_nx + dy * m_ny;
            if (!(s > -m_sideSlack)) return false;
            if (m_valueCheck.Trust(s, d2)) {
                *q = (d2 - m_h2) / s;
                return true;
            }
        }
        return CircleValueFromEnds(m_xa, m_ya, m_xb, m_yb, m_delaunay.Px(v), m_delaunay.Py(v), q);
    };
    double qc = 0;
    if (!value(c, &qc)) return -1;
    bool sure = true;
    auto weigh = [&](int32_t d) {
        if (!sure || d == m_a || d == m_b) return;
        double qd = 0;
        if (!value(d, &qd)) return;
        if (!(qd - qc > g_tinEpsilon + 3 * m_qError * (2 + std::fabs(qc) + std::fabs(qd)))) sure = false;
    };
    if (!many) {
        m_delaunay.ForEachNeighbour(c, weigh);
    } else {
        // The neighbours that value turns down on the axis test are left out: on the side's
        // line and beyond it.
        const Fan* fan = FanOf(c);
        if (fan == nullptr) return -1;
        const bool alongX = m_ny == 0;  // the side runs along x = m_xa
        const auto& sorted = alongX ? fan->byX : fan->byY;
        const double at = alongX ? m_xa : m_ya;
        const bool above = alongX ? m_nx > 0 : m_ny > 0;
        const auto split = above ? std::upper_bound(sorted.begin(), sorted.end(), std::pair<double, int32_t>{at, m_binned})
                                 : std::lower_bound(sorted.begin(), sorted.end(), std::pair<double, int32_t>{at, -1});
        const auto from = above ? split : sorted.begin(), to = above ? sorted.end() : split;
        if (to - from > kMostNeighbours) return -1;
        for (auto it = from; it != to; ++it) weigh(it->second);
        for (int32_t f : fan->far) weigh(f);
    }
    if (!sure) return -1;
    return c;
}

// Whether every neighbour of c on the search side has a value beyond qc by more than the tie
// band and the rounding of both (the test of DelaunayApex), for a side along no axis.
// beforeA, afterB: the neighbours of c before A and after B in its list (ApexRightOf(A, c) and
// ApexRightOf(c, B)), when it is sure.
bool TinGridBuilder::ApexIsSure(int32_t c, double qc, int32_t* beforeA, int32_t* afterB) const {
    // The side's numbers held apart from the object: the loop writes nothing they could alias.
    const double xm = m_xm, ym = m_ym, nx = m_nx, ny = m_ny, h2 = m_h2, sideSlack = -m_sideSlack;
    const double tie = g_tinEpsilon, slope = 3 * m_qError, twoAndQc = 2 + std::fabs(qc);
    const int32_t a = m_a, b = m_b, binned = m_binned;
    const Coordinates* xy = m_xy.data();
    const CircleValueCheck check = m_valueCheck;
    const int32_t from = m_delaunay.NeighboursFrom(c), to = m_delaunay.NeighboursTo(c);
    int32_t atA = -1, atB = -1;
    for (int32_t k = from; k < to; ++k) {
        const int32_t d = m_delaunay.NeighbourAt(k);
        if (d == a) {
            atA = k;
            continue;
        }
        if (d == b) {
            atB = k;
            continue;
        }
        double qd = 0;
        if (d < binned) {
            const double dx = xy[d].x - xm, dy = xy[d].y - ym;
            const double d2 = dx * dx + dy * dy;
            const double s = dx * nx + dy * ny;
            if (!(s > sideSlack)) continue;
            if (check.Trust(s, d2)) qd = (d2 - h2) / s;
            else if (!CircleValueFromEnds(m_xa, m_ya, m_xb, m_yb, xy[d].x, xy[d].y, &qd)) continue;
        } else if (!CircleValueFromEnds(m_xa, m_ya, m_xb, m_yb, m_delaunay.Px(d), m_delaunay.Py(d), &qd)) {
            continue;
        }
        if (!(qd - qc > tie + slope * (twoAndQc + std::fabs(qd)))) return false;
    }
    // The list runs round: a at its head follows its tail, b at its tail comes before its head.
    *beforeA = atA < 0 ? kApexUnknown : m_delaunay.NeighbourAt(atA == from ? to - 1 : atA - 1);
    *afterB = atB < 0 ? kApexUnknown : m_delaunay.NeighbourAt(atB + 1 == to ? from : atB + 1);
    return true;
}

// Built when a side first asks, kept for the others; null without the memory.
const TinGridBuilder::Fan* TinGridBuilder::FanOf(int32_t c) {
    if (const auto it = m_fans.find(c); it != m_fans.end()) return &it->second;
    try {
        Fan fan;
        m_delaunay.ForEachNeighbour(c, [&](int32_t v) {
            if (v >= m_binned) {
                fan.far.push_back(v);
                return;
            }
            fan.byX.emplace_back(m_xy[v].x, v);
            fan.byY.emplace_back(m_xy[v].y, v);
        });
        std::sort(fan.byX.begin(), fan.byX.end());
        std::sort(fan.byY.begin(), fan.byY.end());
        return &m_fans.emplace(c, std::move(fan)).first->second;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t TinGridBuilder::Search() {
    SetUpSearchDirections();
    m_e = -1;
    m_best = kNoValue;
    m_bound = kNoValue;
    m_boundRoot = kNoValue;
    m_reach = kNoValue;
    ++m_bestVersion;
    InitialCellRect();
    for (int32_t r = m_r0; r <= m_r1; ++r) ScanRow(r, m_c0, m_c1);
    if (m_e >= 0 && CircleInsideSearchBox()) {
        if (m_r0 == m_r1 && m_c0 == m_c1) ++m_singleCellHits;
        return m_e;
    }
    bool sweep = true;
    while (NextCellRing()) {
        if (m_e >= 0 && CircleInsideSearchBox()) break;
        if (!sweep || m_ring < kRingsBeforeSweep) continue;
        // With a circle the sweep takes the rest; without one only when it is narrow.
        if (m_e >= 0 ? m_reach < kNoValue : m_ring == kRingsBeforeSweep && SweepIsNarrow()) {
            if (SweepRest()) break;
            sweep = false;
        }
    }
    return m_e;
}

bool TinGridBuilder::SegmentCrossesNewSides(int32_t s, int32_t t) const {
    const RandomPoint& ps = g_points[s];
    const RandomPoint& pt = g_points[t];
    const RandomPoint& pp = g_points[m_candidate];
    int c1 = 2;  // the side of P, the same for both new sides: 2 until worked out
    for (int32_t x : {m_numberA, m_numberB}) {
        if (s == x || t == x) continue;
        const RandomPoint& px = g_points[x];
        // Exact sides, touching included: points a micrometre apart are apart.
        // Segments that meet share a point, so their boxes do: on a grid most sides near the
        // candidate lie on its lines, and each of their orientations would go to the exact sum.
        if (std::max(ps.x, pt.x) < std::min(px.x, pp.x) || std::max(px.x, pp.x) < std::min(ps.x, pt.x) ||
            std::max(ps.y, pt.y) < std::min(px.y, pp.y) || std::max(px.y, pp.y) < std::min(ps.y, pt.y))
            continue;
        if (c1 == 2) c1 = OrientSign(ps.x, ps.y, pt.x, pt.y, pp.x, pp.y);
        const int c2 = OrientSign(ps.x, ps.y, pt.x, pt.y, px.x, px.y);
        if (c1 * c2 > 0) continue;
        const int c3 = OrientSign(px.x, px.y, pp.x, pp.y, pt.x, pt.y);
        const int c4 = OrientSign(px.x, px.y, pp.x, pp.y, ps.x, ps.y);
        if (c3 * c4 > 0) continue;
        if (c3 == 0 && c4 == 0) {
            // On the line X-P: crossing when X or P lies strictly between s and t.
            const double dotX = (px.x - ps.x) * (px.x - pt.x) + (px.y - ps.y) * (px.y - pt.y);
            const double dotP = (pp.x - ps.x) * (pp.x - pt.x) + (pp.y - ps.y) * (pp.y - pt.y);
            if (dotX < 0 || dotP < 0) return true;
            continue;
        }
        if (s == m_candidate || t == m_candidate) continue;
        return true;
    }
    return false;
}

// The crossing tests of a tie work on the records and the point numbers, as they stand.
bool TinGridBuilder::CandidateCrossesTin(int32_t p) {
    m_candidate = m_work[p].number;
    auto checkFan = [&](int32_t r) {
        const TinEdge& rec = g_tinEdges[r];
        const int32_t apex = rec.apexSearch;
        return apex > 0 && (SegmentCrossesNewSides(rec.a, apex) || SegmentCrossesNewSides(rec.b, apex));
    };
    for (int32_t r = m_work[p].headA; r != 0; r = m_records[r].nextA)
        if (checkFan(r)) return true;
    for (int32_t r = m_work[p].headB; r != 0; r = m_records[r].nextB)
        if (checkFan(r)) return true;
    auto checkStar = [&](int32_t end, int32_t other) {
        for (int32_t r = m_work[end].headA; r != 0; r = m_records[r].nextA) {
            const TinEdge& rec = g_tinEdges[r];
            if (rec.b != other && SegmentCrossesNewSides(rec.a, rec.b)) return true;
        }
        for (int32_t r = m_work[end].headB; r != 0; r = m_records[r].nextB) {
            const TinEdge& rec = g_tinEdges[r];
            if (rec.a != other && SegmentCrossesNewSides(rec.a, rec.b)) return true;
        }
        return false;
    };
    return checkStar(m_a, m_numberB) || checkStar(m_b, m_numberA);
}

bool TinGridBuilder::PreferByEdgeAngle(int32_t p, int32_t e) const {
    const double ex = m_xb - m_xa, ey = m_yb - m_ya;
    auto cosine = [&](int32_t q) {
        const double dx = m_xy[q].x - m_xm, dy = m_xy[q].y - m_ym;
        const double len = std::sqrt(dx * dx + dy * dy) * std::sqrt(ex * ex + ey * ey);
        return len > 0 ? (dx * ex + dy * ey) / len : 0.0;
    };
    return cosine(e) > cosine(p);
}

// Whether the new side x-p crosses outline side i. Its ends come from the builder's
// coordinates, which the search has just read, not from the point records spread over the
// whole block.
bool TinGridBuilder::SideCrossesOutlineSide(int32_t i, int32_t x, int32_t p) const {
    const double eps = g_tinEpsilon;
    const TinEdge& side = g_tinEdges[i];
    const int32_t numberX = m_work[x].number, numberP = m_work[p].number;
    if (numberX == side.a || numberX == side.b || numberP == side.a || numberP == side.b) return false;
    const RandomPoint& o1 = g_points[side.a];
    const RandomPoint& o2 = g_points[side.b];
    const Coordinates& px = m_xy[x];
    const Coordinates& pp = m_xy[p];
    if (std::max(std::min(px.x, pp.x), std::min(o1.x, o2.x)) > std::min(std::max(px.x, pp.x), std::max(o1.x, o2.x)) + eps ||
        std::max(std::min(px.y, pp.y), std::min(o1.y, o2.y)) > std::min(std::max(px.y, pp.y), std::max(o1.y, o2.y)) + eps)
        return false;
    // Each segment's ends strictly on opposite sides of the other's line, exactly.
    const int c1 = OrientSign(o1.x, o1.y, o2.x, o2.y, px.x, px.y);
    const int c2 = OrientSign(o1.x, o1.y, o2.x, o2.y, pp.x, pp.y);
    if (c1 * c2 >= 0) return false;
    const int c3 = OrientSign(px.x, px.y, pp.x, pp.y, o1.x, o1.y);
    const int c4 = OrientSign(px.x, px.y, pp.x, pp.y, o2.x, o2.y);
    return c3 * c4 < 0;
}

// The outline sides are looked up through the cells the new sides pass, so the test stays
// cheap for the whole build and is never switched off: a front that has left the outline
// can still reach across a notch of it.
bool TinGridBuilder::NewSideCrossesOutline(int32_t a, int32_t b, int32_t p) const {
    // Most triangles lie far from the outline: no side in the cells around them. The bits
    // mark the cells next to a side too, so the cells of A, B and P alone tell it (mostly one).
    // From the points' own cells: a side whose apex came from the triangulation has no search
    // rectangle. Every triangle asks this: the common case, cells in two rows and one word of
    // bits, is kept apart from the rest.
    const CellPlace pa = m_work[a].place, pb = m_work[b].place, pp = m_work[p].place;
    const CellSpan span{std::min(std::min(pa.row, pb.row), pp.row), std::max(std::max(pa.row, pb.row), pp.row),
                        std::min(std::min(pa.column, pb.column), pp.column),
                        std::max(std::max(pa.column, pb.column), pp.column)};
    if (span.rHigh - span.rLow <= 1 && span.cLow / 64 == span.cHigh / 64) {
        const uint64_t* word = m_sideBits.data() + static_cast<size_t>(span.rLow) * m_words + span.cLow / 64;
        const uint64_t columns = (~uint64_t{0} << (span.cLow % 64)) & (~uint64_t{0} >> (63 - span.cHigh % 64));
        if (((word[0] | word[(span.rHigh - span.rLow) * m_words]) & columns) == 0) return false;
    }
    return NewSideCrossesOutlineNear(a, b, p, span);
}

// NewSideCrossesOutline where the points' cells are many or lie next to an outline side.
bool TinGridBuilder::NewSideCrossesOutlineNear(int32_t a, int32_t b, int32_t p, CellSpan span) const {
    {
        bool any = false;
        for (int32_t r = span.rLow; r <= span.rHigh && !any; ++r)
            any = AnyBitSet(m_sideBits.data() + static_cast<size_t>(r) * m_words, span.cLow, span.cHigh);
        if (!any) return false;
    }
    const double pr = (m_xy[p].x - m_lowX) / m_cellX, pc = (m_xy[p].y - m_lowY) / m_cellY;
    for (int32_t x : {a, b}) {
        const double xr = (m_xy[x].x - m_lowX) / m_cellX, xc = (m_xy[x].y - m_lowY) / m_cellY;
        bool crosses = false;
        ForEachTouchedRow(xr, xc, pr, pc, kSideMargin, [&](int64_t row, int64_t c, int64_t cLast) {
            if (crosses || row < 0 || row >= m_dim) return;
            for (c = std::max<int64_t>(c, 0); c <= std::min<int64_t>(cLast, m_dim - 1) && !crosses; ++c) {
                const int64_t cell = row * m_dim + c;
                for (int32_t k = m_sideStart[cell]; k < m_sideStart[cell + 1]; ++k) {
                    if (SideCrossesOutlineSide(m_sides[k], x, p)) {
                        crosses = true;
                        break;
                    }
                }
            }
        });
        if (crosses) return true;
    }
    return false;
}

void TinGridBuilder::IndexOutlineSides() {
    const size_t cells = static_cast<size_t>(m_dim) * m_dim;
    m_sideStart.assign(cells + 1, 0);
    auto walk = [&](int32_t i, auto visitCell) {
        const RandomPoint& o1 = g_points[m_outline[i]];
        const RandomPoint& o2 = g_points[m_outline[i + 1]];
        ForEachTouchedRow((o1.x - m_lowX) / m_cellX, (o1.y - m_lowY) / m_cellY, (o2.x - m_lowX) / m_cellX,
                          (o2.y - m_lowY) / m_cellY, kSideMargin, [&](int64_t row, int64_t c, int64_t cLast) {
                              if (row < 0 || row >= m_dim) return;
                              for (c = std::max<int64_t>(c, 0); c <= std::min<int64_t>(cLast, m_dim - 1); ++c)
                                  visitCell(row * m_dim + c);
                          });
    };
    for (int32_t i = 1; i <= m_outlineCount; ++i) walk(i, [&](int64_t cell) { ++m_sideStart[cell + 1]; });
    for (size_t c = 0; c < cells; ++c) m_sideStart[c + 1] += m_sideStart[c];
    m_sides.assign(m_sideStart[cells], 0);
    TinWorkArray<int32_t> fill(m_sideStart.begin(), m_sideStart.end() - 1);
    for (int32_t i = 1; i <= m_outlineCount; ++i) walk(i, [&](int64_t cell) { m_sides[fill[cell]++] = i; });
    for (int32_t r = 0; r < m_dim; ++r) {
        for (int32_t c = 0; c < m_dim; ++c) {
            if (m_sideStart[r * m_dim + c + 1] == m_sideStart[r * m_dim + c]) continue;
            for (int32_t nr = std::max(r - 1, 0); nr <= std::min(r + 1, m_dim - 1); ++nr)
                for (int32_t nc = std::max(c - 1, 0); nc <= std::min(c + 1, m_dim - 1); ++nc)
                    m_sideBits[static_cast<size_t>(nr) * m_words + nc / 64] |= uint64_t{1} << (nc % 64);
        }
    }
}

// Points inside the outline behind an outline side (where the outline is concave), within
// the slightly enlarged circle of the side's triangle; the count is left in the side's
// state word. The crossing test looks at every side through the grid, so the count does
// not retire sides from it.
void TinGridBuilder::CountPointsInCircumcircle(int32_t p, int32_t record) {
    const double dx = m_xy[p].x - m_xm, dy = m_xy[p].y - m_ym;
    const double s = dx * m_nx + dy * m_ny;
    if (!(s > 0)) return;
    const double q = (dx * dx + dy * dy - m_h2) / s;
    const double cx = m_xm + 0.5 * q * m_nx, cy = m_ym + 0.5 * q * m_ny;
    const double r2 = m_h2 * (q * q + 1.0);
    const double r = std::sqrt(r2);
    // A nearly straight triangle has a huge circle: clamp before converting.
    auto clampRow = [&](double x) { return CellIndex((x - m_lowX) / m_cellX, m_dim - 1); };
    auto clampColumn = [&](double y) { return CellIndex((y - m_lowY) / m_cellY, m_dim - 1); };
    const int32_t rFrom = clampRow(cx - r), rTo = clampRow(cx + r);
    const int32_t cFrom = clampColumn(cy - r), cTo = clampColumn(cy + r);
    int32_t count = 0;
    for (int32_t row = rFrom; row <= rTo; ++row) {
        for (int32_t col = cFrom; col <= cTo; ++col) {
            const int32_t cell = Cell(row, col);
            for (int32_t k = m_cells[cell].start; k < m_cells[cell + 1].start; ++k) {
                const int32_t q = m_entries[k];
                if (q == m_a || q == m_b) continue;
                const double side = (m_xy[q].x - m_xm) * m_nx + (m_xy[q].y - m_ym) * m_ny;
                if (side > 0) continue;
                const double ex = m_xy[q].x - cx, ey = m_xy[q].y - cy;
                if (ex * ex + ey * ey <= 1.1 * r2) ++count;
            }
        }
    }
    g_tinEdges[record].state = count;
}

void TinGridBuilder::DropFromCell(int32_t p) {
    if (p >= m_binned) return;
    const int32_t r = m_work[p].place.row, c = m_work[p].place.column;
    const int32_t cell = Cell(r, c);
    if (!m_unsettled.empty()) {
        m_work[p].dropTurn = ++m_dropTurn;
        m_unsettled[cell] = 1;
        return;
    }
    const int32_t slot = m_work[p].slot;
    int32_t* cellLive = &m_cells[cell].live;  // the count that says whether the cell has live points
    CellRun* run = &m_cells[cell];
    if (*cellLive < 0) {
        CrowdedCell& crowded = m_crowded[-1 - *cellLive];
        run = &m_subCells[crowded.first + SubCellOf(crowded, m_xy[p].x, m_xy[p].y)].run;
        cellLive = &crowded.live;
        if (slot >= run->start + run->live) return;
        --crowded.live;
    } else if (slot >= run->start + run->live) {
        return;
    }
    const int32_t last = run->start + run->live - 1;
    std::swap(m_entries[slot], m_entries[last]);
    m_work[m_entries[slot]].slot = slot;
    m_work[p].slot = last;
    --run->live;
    if (*cellLive == 0) {
        m_rowBits[static_cast<size_t>(r) * m_words + c / 64] &= ~(uint64_t{1} << (c % 64));
        m_columnBits[static_cast<size_t>(c) * m_words + r / 64] &= ~(uint64_t{1} << (r % 64));
    }
}

// The drops DropFromCell left for later, in the order they were made: each takes its point
// out of the run as it would have then, so the run's order, which decides among ties, is
// the same. The finished points in a run's live part are the ones not yet taken out.
void TinGridBuilder::SettleCell(int32_t row, int32_t column) {
    const int32_t cell = Cell(row, column);
    if (!m_unsettled[cell]) return;
    m_unsettled[cell] = 0;
    int32_t* cellLive = &m_cells[cell].live;
    if (*cellLive < 0) {
        CrowdedCell& crowded = m_crowded[-1 - *cellLive];
        for (int32_t i = 0; i < crowded.k * crowded.k; ++i) crowded.live -= SettleRun(&m_subCells[crowded.first + i].run);
        cellLive = &crowded.live;
    } else {
        SettleRun(&m_cells[cell]);
    }
    if (*cellLive == 0) {
        m_rowBits[static_cast<size_t>(row) * m_words + column / 64] &= ~(uint64_t{1} << (column % 64));
        m_columnBits[static_cast<size_t>(column) * m_words + row / 64] &= ~(uint64_t{1} << (row % 64));
    }
}

// Takes the run's finished points out, by their turns; gives how many.
int32_t TinGridBuilder::SettleRun(CellRun* run) {
    m_settling.clear();
    for (int32_t k = run->start; k < run->start + run->live; ++k)
        if (m_work[m_entries[k]].finished) m_settling.push_back(m_entries[k]);
    std::sort(m_settling.begin(), m_settling.end(),
              [&](int32_t p, int32_t q) { return m_work[p].dropTurn < m_work[q].dropTurn; });
    for (int32_t p : m_settling) {
        const int32_t slot = m_work[p].slot, last = run->start + run->live - 1;
        std::swap(m_entries[slot], m_entries[last]);
        m_work[m_entries[slot]].slot = slot;
        m_work[p].slot = last;
        --run->live;
    }
    return static_cast<int32_t>(m_settling.size());
}

// A point whose records are all closed has its triangles all round it (or up to the
// outline on both sides): no open side can take it any more.
void TinGridBuilder::MarkPointIfSurrounded(int32_t p) {
    if (p < 0 || m_work[p].finished) return;
    const PointWork& w = m_work[p];
    if (w.open != 0 || (w.headA == 0 && w.headB == 0)) return;
    m_work[p].finished = 1;
    DropFromCell(p);
}

// ---- polling and endings ----

void TinGridBuilder::ResetFinishedMarks() {
    for (int32_t p = 1; p <= g_pointCount; ++p)
        if (WritePoints()[p].outside == 2) WritePoints()[p].outside = 0;
}

bool TinGridBuilder::Poll() { return m_poll.Poll(m_count); }

// The finished points get their outside byte 2 in the points only when the view is about to
// show them: the partial TIN and the completion message. Written as they finish, in point
// order scattered over the whole block, the bytes cost more than the rest of a large build.
void TinGridBuilder::PublishFinishedMarks() {
    std::vector<uint64_t> numbers(static_cast<size_t>(g_pointCount) / 64 + 1, 0);
    for (int32_t i = 0; i < m_points; ++i)
        if (m_work[i].finished) numbers[m_work[i].number / 64] |= uint64_t{1} << (m_work[i].number % 64);
    for (size_t w = 0; w < numbers.size(); ++w)
        for (uint64_t word = numbers[w]; word != 0; word &= word - 1)
            WritePoints()[w * 64 + std::countr_zero(word)].outside = 2;
}

TinBuildResult TinGridBuilder::Complete() {
    g_tinEdgeCount = m_count;
    SetTinEndRecord();
    SetPickedPoints(0, 0);
    g_tinPresent = -1;
    if (!InPartialTinState()) {
        const uint32_t ms = TickCount() - m_start;
        if (g_quietMode == 0) {
            PublishFinishedMarks();
            ShowMessage(FormatString("三角網作成終了 %4d.%02d秒 \n%d ライン", static_cast<int>(ms / 1000),
                                     static_cast<int>(ms % 1000 / 10), m_count),
                        "", msg::kOk | msg::kIconInformation | msg::kSystemModal);
        }
        for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].outside = 0;
        SetStatusText(FormatString(" %d ライン作成", m_count));
    } else {
        ResetFinishedMarks();
        SetStatusText("");
    }
    return TinBuildResult::kComplete;
}

// The endings that do not complete leave the TIN to RunTinBuild, which puts back the one
// the build found.
TinBuildResult TinGridBuilder::Stop() {
    SetPickedPoints(0, 0);
    RequestFullRedraw();
    SetStatusText("");
    ResetFinishedMarks();
    return TinBuildResult::kStopped;
}

TinBuildResult TinGridBuilder::LimitStop() {
    SetPickedPoints(0, 0);
    ResetFinishedMarks();
    ShowMessage("作成ラインが制限を越えました。\n計算を終了します。", "", msg::kOk | msg::kIconWarning);
    return TinBuildResult::kLimit;
}

// The side where it stopped stays marked in the view.
TinBuildResult TinGridBuilder::NoCandidate(int32_t a, int32_t b) {
    RequestFullRedraw();
    ResetFinishedMarks();
    ShowMessage(FormatString("失敗しました。\n %7d : %7d 間で停止", a, b), "", msg::kOk | msg::kIconWarning);
    SetStatusText("");
    return TinBuildResult::kNoCandidate;
}

TinBuildResult TinGridBuilder::AdvanceTinFrontGrid() {
    if (m_count >= 5.0 * g_pointCount || m_count >= g_tinEdgeCapacity - 1) return LimitStop();
    m_start = TickCount();
    m_poll = TinBuildPoll(m_start);
    m_poll.leftButtonNote = [this](uint32_t ms) {
        PublishFinishedMarks();
        return FormatString(" %7d 秒経過", static_cast<int>(ms / 1000));
    };
    m_poll.shiftNote = [this] {
        return FormatString(" %7d 外周: %7dメッシュヒット", m_outlineCount, m_singleCellHits);
    };
    for (int32_t i = 1;; ++i) {
        if (i > m_count) return Complete();
        m_visit = i;
        // Also from records already closed: the records ahead may still be open when visited.
        PrefetchAhead(i);
        const TinEdge record = g_tinEdges[i];
        if (record.apexSearch != 0) continue;
        const PendingRecord ends = m_pending[i & (m_pending.size() - 1)];
        const int32_t a = ends.a, b = ends.b;
        SetUpSearch(a, b);
        int32_t e = -1;
        m_takenApex = -1;
        if (m_delaunayBuilt)
            e = DelaunayApex(ends.apex != kApexUnknown ? ends.apex : m_delaunay.ApexRightOf(a, b));
        if (e < 0) e = Search();
        SetPickedPoints(record.a, record.b);

        if (e >= 0 && NewSideCrossesOutline(a, b, e)) {
            // The nearest point is hidden behind the outline: take the nearest one that the
            // outline does not hide.
            m_visibleOnly = true;
            e = Search();
            m_visibleOnly = false;
        }
        if (e < 0) return NoCandidate(record.a, record.b);

        if (record.apexBack < 0) CountPointsInCircumcircle(e, i);
        if (!EnsureRoom()) return LimitStop();
        // The block stays where it is until the next EnsureRoom.
        TinEdge* const edges = WriteTinEdges().Data();
        CloseRecord(edges, i, m_work[e].number, a, b);
        const ApexSides sides = FindApexSides(e, a, b);
        if (sides.ea != 0) {
            CloseRecord(edges, sides.ea, record.b, e, a);
        } else if (sides.ae == 0) {
            AppendRecord(edges, a, e, b, e == m_takenApex ? m_apexRightOfAE : kApexUnknown);
        }
        if (sides.be != 0) {
            CloseRecord(edges, sides.be, record.a, b, e);
        } else if (sides.eb == 0) {
            AppendRecord(edges, e, b, a, e == m_takenApex ? m_apexRightOfEB : kApexUnknown);
        }
        MarkPointIfSurrounded(e);
        MarkPointIfSurrounded(ends.back);
        MarkPointIfSurrounded(b);
        MarkPointIfSurrounded(a);

        if (!Poll()) return Stop();
        if (m_count >= 5.0 * g_pointCount) return LimitStop();
    }
}

TinBuildResult TinGridBuilder::Run(bool* openedWindow) {
    g_dataChanged = -1;
    if (!CheckOutline()) return TinBuildResult::kNothingDone;
    // Records are only ever written inside the block, whatever the capacity word says.
    g_tinEdgeCapacity = std::min(g_tinEdgeCapacity, g_tinEdgesBlock.Size());
    try {
        AllocateWork();
    } catch (const std::bad_alloc&) {
        ShowMessage("三角網計算の作業用メモリ確保に失敗しました。", "", msg::kOk | msg::kIconError);
        return TinBuildResult::kNothingDone;
    }
    if (EnsureTinEdgeCapacity(m_outlineCount + 3) != 0) {
        ShowMessage("三角網計算の作業用メモリ確保に失敗しました。", "", msg::kOk | msg::kIconError);
        return TinBuildResult::kNothingDone;
    }
    g_tinPresent = 0;
    g_holesInverted = 0;
    RepaintMainWindow();
    SetStatusText("ランダム点分割中...");
    BinPointsIntoGrid();
    if (TakeDelaunayApex()) {
        // The records' lists are first written after the triangles are let go: reserved at the
        // triangles' size, they get the triangles' pages, not fresh ones the system must clear.
        const size_t reserved =
            std::max(m_records.capacity(), PlainDelaunay::TriangleBytes(m_binned) / sizeof(RecordWork));
        TinWorkArray<RecordWork>().swap(m_records);
        m_delaunayBuilt = BuildDelaunay();
        try {
            m_records.reserve(reserved);
        } catch (const std::bad_alloc&) {
            return LimitStop();
        }
    }
    if (m_delaunayBuilt) {
        try {
            m_unsettled.assign(m_cells.size(), 0);
        } catch (const std::bad_alloc&) {
        }
    }
    IndexOutlineSides();
    InitFrontFromOutline();
    SetStatusText("三角網作成中");
    TinEpsilonScope epsilon(TinEpsilonForDupTolerance(g_dupTolerance));

    if (!IsProgressWindowOpen()) *openedWindow = OpenProgressWindow(progress::kTinEdges);
    TinBuildResult result = TinBuildResult::kNothingDone;
    try {
        result = AdvanceTinFrontGrid();
    } catch (const std::bad_alloc&) {
        result = LimitStop();
    }
    ClearBeyondEnd();
    return result;
}

// The records after this build's end record, as an earlier, larger TIN left them, are
// cleared; whole pages of them go back to the system.
void TinGridBuilder::ClearBeyondEnd() {
    const int32_t size = g_tinEdgesBlock.Size();
    TinEdgeBlockToWrite().Zero(std::min(m_count + 2, size), size);
}

}  // namespace

void SetTinGridSubCells(bool on) { g_subCellsOn = on; }

void SetTinGridApex(TinGridApex source) { g_apexSource = source; }

void BuildTinGrid() {
    RunTinBuild([](bool* openedWindow) {
        TinGridBuilder builder;
        return builder.Run(openedWindow);
    });
}
