#pragma once
// Contour lines from the TIN: the level loop, the walk of one level through the TIN, and
// the smoothing and writing of its chains into the contour work files.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "contour/contour_files.h"
#include "model/record_block.h"

// Contour parameters besides the levels (the contour dialog edits them).
extern double g_contourSmoothness;
extern double g_contourLevelTolerance;  // added to each level before tracing
extern int32_t g_contourMethod;         // 0 straight, 1 B-spline smoothing, 2 spline through

// A zero-filled work array whose memory is only taken up where it is used: the arrays are
// sized for the worst case (the smoothing output for ten times every point) and a run
// mostly touches a small part.
template <typename T>
class ContourArray {
    static_assert(std::is_trivial_v<T>, "zero bytes are a value");

public:
    ContourArray() = default;
    ContourArray(const ContourArray&) = delete;
    ContourArray(ContourArray&& other) noexcept { Swap(other); }
    ContourArray& operator=(ContourArray&& other) noexcept {
        Swap(other);
        return *this;
    }
    ~ContourArray() { Free(); }

    // False when the memory cannot be had. Large arrays are mapped on their own: their
    // zero pages cost nothing until they are written (calloc would clear the ones it takes
    // from the heap, every run and every worker).
    bool Assign(size_t n) {
        Free();
        if (n == 0) return true;
        if (TakeInjectedAllocationFailure()) return false;
        if (n > SIZE_MAX / sizeof(T)) return false;
        if (n * sizeof(T) >= record_block::kMapFrom)
            m_data = static_cast<T*>(record_block::MapZeroed(n * sizeof(T)));
        else
            m_data = static_cast<T*>(std::calloc(n, sizeof(T)));
        if (!m_data) return false;
        m_size = n;
        return true;
    }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    size_t size() const { return m_size; }

private:
    void Free() {
        if (m_data && m_size * sizeof(T) >= record_block::kMapFrom)
            munmap(m_data, record_block::MappedLength(m_size * sizeof(T)));
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = 0;
    }
    void Swap(ContourArray& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }

    T* m_data = nullptr;
    size_t m_size = 0;
};

struct ContourTraceIndex;
struct ContourLevelBarriers;

// One knot-to-knot piece of a spline through the trace: its samples in smoothX/Y, the
// knots, and their places along the traced line (vertex index plus the fraction of the
// segment after it; NaN for a knot off the line).
struct ContourSplinePiece {
    int32_t sample;  // the first
    int32_t count;   // written
    int32_t steps;   // sample k lies at k / steps of the piece
    bool whole;      // no sample was left out for not being a number
    bool cut;        // the output was full: the line ends in this piece
    double from, to;
    double ax, ay, bx, by;
};

// The work arrays of one calculation, numbered from 1.
struct ContourWorkspace {
    ContourArray<int32_t> crossingKind;  // 1 listed, -1 once used
    ContourArray<int32_t> crossingEdge;
    ContourArray<double> traceX, traceY;
    ContourArray<int32_t> tracePen;  // 3 a chain starts here, 2 draw
    ContourArray<int32_t> traceEndA, traceEndB;
    int32_t traceCount = 0;
    int32_t traceLimit = 0;  // the trace holds fewer than this many vertices
    ContourArray<double> smoothX, smoothY;
    bool linearScan = false;  // test all edges and scan all crossings (tests compare)
    int32_t smoothLimit = 0;
    int32_t lineLimitHits = 0;  // lines cut short at smoothLimit (the caller says so)

    double& Knot(int32_t i) { return knotValues[i + 3]; }
    std::vector<double> knotValues;
    std::vector<double> segmentLength;  // of the line being smoothed
    std::vector<ContourSplinePiece> splinePieces;  // of the last spline through the points

    // Sizes the arrays for the current point and TIN capacities; false when they cannot
    // be had.
    bool Allocate();
    // The two halves of Allocate: without the smoothing buffers only straight lines
    // (method 0) can be written.
    bool AllocateTrace();
    bool AllocateSmoothing();

    // What the walk looks up, made with the first level.
    ContourTraceIndex& TraceIndex();
    std::shared_ptr<ContourTraceIndex> traceIndex;
};

extern ContourWorkspace* g_contourWorkspace;

// Traces level w into the workspace's trace arrays: 0, or -1 when they are full.
int32_t TraceContourLevel(ContourWorkspace& ws, double w);
// The same without marking the data changed for the painter: for the calculation's
// worker threads (the calculation marks it).
int32_t TraceContourLevelUnmarked(ContourWorkspace& ws, double w);
// Gives `to` the edge index of the current TIN that `from` holds (made now if need be),
// so the workspaces of one calculation make it once. Not while either traces.
void ShareContourEdgeIndex(ContourWorkspace& from, ContourWorkspace& to);

// Lists once, for the levels a calculation is about to trace, the edges each may cross, so
// that the workspaces given the edge index afterwards (ShareContourEdgeIndex) find a level's
// crossings without sweeping the TIN. Other levels are still traced, by the sweep; so are
// these when the lists would take too much memory. Not while a workspace sharing it traces.
void PlanContourLevels(ContourWorkspace& ws, const std::vector<double>& levels);
// The most levels worth planning for the current TIN: each level within the points crosses
// an edge, so the lists of more would take too much memory.
int64_t MostPlannedContourLevels();

// Cuts the trace into polylines, smooths them by method and appends them at `level`. A
// line cut short at smoothLimit counts in lineLimitHits. With barriers, the pieces of
// smoothed lines (methods 1 and 2) that would cross another line are flattened towards
// the trace until they do not.
void WriteContourLevel(ContourWorkspace& ws, double level, ContourFileWriter& out, int32_t method,
                       double smoothness, ContourLevelBarriers* barriers = nullptr);

// Smooths the polyline px/py[0..s] by method 1 or 2 into smoothX/Y[1..count]; returns
// count (0 for another method or fewer than 2 segments).
int32_t SmoothContourPolyline(ContourWorkspace& ws, const double* px, const double* py, int32_t s,
                              bool closed, int32_t method, double smoothness);

void BuildKnotVector(ContourWorkspace& ws, int32_t n, bool closed);
// Samples the B-spline on the control points px/py[0..n] into smoothX/Y[1..m].
void SampleBSpline(ContourWorkspace& ws, const double* px, const double* py, int32_t n, bool closed,
                   int32_t m);
// The knot interval d of u and the cubic basis values N(d-3)..N(d) into basis[0..3].
int32_t EvalBSplineBasis(ContourWorkspace& ws, double u, int32_t n, double basis[4]);
// Interpolating spline through px/py[0..last]; writes smoothX/Y[1..count], returns count.
// Stopped at smoothLimit vertices, the line counts in lineLimitHits.
int32_t FitSplineThroughPoints(ContourWorkspace& ws, const double* px, const double* py,
                               int32_t last, bool closed, double length, int32_t steps);

// A level traced exactly through points would have to go round them, which the walk does
// not do soundly: a tolerance of 0 is refused.
bool ContourToleranceUsable(double tolerance);
inline constexpr char kContourToleranceMessage[] =
    "標高値許容誤差には0以外の数値を入力してください。";

enum class ContourCalcResult {
    kDone,
    kNoTin,
    kCancelled,  // the replace-or-add question or the many-levels question said no
    kNoMemory,
    kBadInterval,  // levels that cannot be stepped through (said)
    kNoLevel,      // no level inside the points' elevations (said)
    kFileError,
    kStopped,  // stopping confirmed; the lines so far stay
    kBusy,     // a calculation or another long operation is running
};

// The levels minZ + k * interval, k = first..last, that lie within maxZ and zLow..zHigh
// (the points' elevations), each bound holding a level typed on it.
struct ContourLevelSteps {
    double minZ = 0, interval = 0;
    int64_t first = 0, last = -1;
    double Level(int64_t k) const { return minZ + static_cast<double>(k) * interval; }
    // Level k as the decimals of minZ and the interval give it (1000.3 + 3 x 0.1 is 1000.6,
    // not a hair under it): the level a calculation traces from.
    double DecimalLevel(int64_t k) const;
    int64_t Count() const { return last >= first ? last - first + 1 : 0; }
};
// Needs ContourLevelsUsable(minZ, maxZ, interval) and finite zLow, zHigh.
ContourLevelSteps CountContourLevels(double minZ, double maxZ, double interval, double zLow, double zHigh);

// Above this many levels the calculation says how many and asks before it starts.
constexpr int64_t kContourLevelsAskAbove = 5000;

// Answer of the replace-or-add question: 2 replace, 1 add, anything else cancels.
using ContourReplaceQuestion = std::function<int()>;
void SetContourReplaceQuestion(ContourReplaceQuestion question);

// One contour calculation with line method `method`. Level k is g_contourMinZ + k times
// g_contourInterval; the levels traced are those within g_contourMaxZ and the points'
// elevations (g_pointZMin..g_pointZMax).
ContourCalcResult CalcContours(int32_t method);
// The levels skipped by the last calculation because their trace did not fit.
const std::vector<double>& SkippedContourLevels();
// The first twenty of skipped levels as the end message names them ("0.500, 1.000, ...").
std::string FormatSkippedLevels(const std::vector<double>& levels);
// The last calculation's lines were not drawn: the drawing after it was stopped.
bool ContourDrawingStopped();
// The last calculation left the work files as they were: it was refused, stopped before
// its first level, or could not write the files that were to replace them.
bool ContourFilesUntouched();

// Threads that work out the levels of a calculation: 0 chooses by the machine, 1 works
// every level on the calling thread. The files are the same either way.
void SetContourThreads(int32_t threads);
