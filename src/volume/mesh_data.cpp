/*
 * Holds the mesh's parameters, node and crossing blocks, plan-line table and calculation range as
 * globals, along with the arithmetic shared by the commands that lay or read the grid. At static
 * initialization it registers a block release and a model reset with the data model. When those
 * run, the blocks are freed, and the parameters go back to pitch 20, three digits and the default
 * file names. Sizing goes through MeshWholePitchCount, then MeshNodeLineCount and
 * MeshNodeBlockFits, and only then does PrepareMeshNodeBlock allocate n + n/2 records and store
 * the counts. KeptMeshResults swaps the rebuilt blocks, counts and plan lines out before a run,
 * and back in if the run does not finish.
 */
#include "volume/mesh_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/memory_status.h"
#include "platform/message_box.h"
#include "platform/text_io.h"

#include "model/terrain_data.h"
#include "volume/mesh_from_tin.h"

// These initial values match those ResetMeshData restores.
double g_meshOriginX = 0;
double g_meshOriginY = 0;
double g_meshRotation = 0;
double g_meshLength = 0;
double g_meshWidth = 0;
double g_meshPitchLength = 20;
double g_meshPitchWidth = 20;
double g_meshVolumeZeroLimit = 0;
int32_t g_meshColumns = 0;
int32_t g_meshRows = 0;
int32_t g_meshAreaDefined = 0;
int32_t g_meshElevationsDone = 0;
int32_t g_meshPlanDone = 0;
int32_t g_meshVolumeDone = 0;
int32_t g_meshSectionDirection = 0;
int32_t g_meshAverageDigits = 3;
int32_t g_meshVolumeDigits = 3;
int32_t g_meshStationNameStyleV = 0;
int32_t g_meshStationNameStyleH = 0;
int32_t g_meshNodeCount = 0;
std::string g_meshFilePath = "no_name.msh";
std::string g_meshVolumeFilePath = "no_name.mvo";

RecordBlock<MeshNode> g_meshNodes;
RecordBlock<MeshNode> g_meshSectionBlock;
int32_t g_meshSectionPointCount = 0;
RecordBlock<OutlineCrossing> g_outlineCrossings;
int32_t g_outlineCrossingCount = 0;
int32_t g_outlineCrossingCapacity = 0;
RecordBlock<OutlineCrossing> g_planCrossings;
int32_t g_planCrossingCount = 0;
int32_t g_planCrossingCapacity = 0;

// Entries 1..kMaxPlanLines hold plan lines; entry 0 is never used.
PlanLine g_planLines[kMaxPlanLines + 1];
int32_t g_planLineCount = 0;

// One spare entry beyond kMeshAreaPolygonEntries, so the closing entry that repeats the first
// still fits.
MeshAreaVertex g_meshAreaPolygon[kMeshAreaPolygonEntries + 1];
int32_t g_meshAreaPolygonCount = 0;

namespace {
constexpr size_t kSpareBytes = 8192;

// Frees storage only; the counts that describe the blocks are reset by ResetMeshData.
void FreeMeshBlocks() {
    g_meshNodes.Release();
    g_meshSectionBlock.Release();
    g_outlineCrossings.Release();
    g_planCrossings.Release();
}

void ResetMeshData() {
    g_meshOriginX = g_meshOriginY = g_meshRotation = 0;
    g_meshLength = g_meshWidth = 0;
    g_meshPitchLength = g_meshPitchWidth = 20;
    g_meshVolumeZeroLimit = 0;
    g_meshColumns = g_meshRows = g_meshNodeCount = 0;
    g_meshAreaDefined = g_meshElevationsDone = g_meshPlanDone = g_meshVolumeDone = 0;
    g_meshSectionDirection = 0;
    g_meshAverageDigits = g_meshVolumeDigits = 3;
    g_meshStationNameStyleV = g_meshStationNameStyleH = 0;
    g_meshFilePath = "no_name.msh";
    g_meshVolumeFilePath = "no_name.mvo";
    g_outlineCrossingCount = g_outlineCrossingCapacity = 0;
    g_meshSectionPointCount = 0;
    g_planCrossingCount = g_planCrossingCapacity = 0;
    for (PlanLine& line : g_planLines) line = PlanLine{};
    // Every plan line is cleared, then entry 1 is given the default mesh name while
    // g_planLineCount stays 0.
    g_planLines[1].path = "no_name.msh";
    g_planLineCount = 0;
    std::memset(g_meshAreaPolygon, 0, sizeof g_meshAreaPolygon);
    g_meshAreaPolygonCount = 0;
}

// The lambda runs while this file's statics are initialized; the bool itself is never read.
const bool g_registered = [] {
    RegisterDataBlockRelease(FreeMeshBlocks);
    RegisterDataModelReset(ResetMeshData);
    return true;
}();

// Reports -1 when the block is still empty after asking for records. n = 0 frees the block, and
// that returns Resize's own result rather than -1.
template <typename T>
int32_t Grow(RecordBlock<T>& block, int32_t n) {
    const int32_t r = block.Resize(n, kSpareBytes);
    return block.Empty() && n > 0 ? -1 : r;
}
}  // namespace

int32_t GrowMeshNodeBlock(int32_t n) { return Grow(g_meshNodes, n); }
int32_t GrowOutlineCrossingBlock(int32_t n) { return Grow(g_outlineCrossings, n); }
int32_t GrowPlanCrossingBlock(int32_t n) { return Grow(g_planCrossings, n); }
int32_t GrowMeshSectionBlock(int32_t n) { return Grow(g_meshSectionBlock, n); }

const char* const kMeshMemoryMessage = "メッシュデータ用メモリが確保できませんでした。";
const char* const kPlanLineLimitMessage = "計画線は1000本までです。これ以上追加できません。";
const char* const kMeshAreaLimitMessage = "計算範囲の頂点が多すぎます（32点まで）。";

MeshFrame CurrentMeshFrame() { return MeshFrameOf(g_meshOriginX, g_meshOriginY, g_meshRotation); }

MeshFrame MeshFrameOf(double originX, double originY, double rotation) {
    // Degrees to radians.
    const double t = rotation * kMeshDegreesToRadians;
    MeshFrame f;
    f.originX = originX;
    f.originY = originY;
    f.cosT = std::cos(t);
    f.sinT = std::sin(t);
    return f;
}

// Pitches that are not positive, including NaN, count 0. Extent 0.3 with pitch 0.1 gives q =
// 2.9999999999999996 and next = 3. Since next - q ≈ 4.4e-16 is within 4·eps·3 ≈ 2.7e-15, the count
// is 3. An exact q = 3 gives next = 4, far off, so the count is floor(3) = 3.
double MeshWholePitchCount(double extent, double pitch) {
    if (!(pitch > 0)) return 0;
    const double q = extent / pitch;
    const double next = std::floor(q) + 1;
    // Each decimal and the division round once: three half units in the last place at most,
    // where two decimals in thousandths stay 1e-9 relative apart from any whole number.
    return next - q <= 4 * std::numeric_limits<double>::epsilon() * next ? next : std::floor(q);
}

// The slack grows with the sizes of the operands. Near 1e6 it is 8·eps·2e6 ≈ 3.6e-9, so the
// 0.0010000000475 difference still counts as within 0.001.
bool WithinDecimalTolerance(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance + 8 * std::numeric_limits<double>::epsilon() * (std::fabs(a) + std::fabs(b));
}

// A width that is negative or NaN, or a pitch that is not positive, has no rows (-1).
double MeshLastRowIndex(double width, double pitch, bool shifted) {
    if (!(pitch > 0) || !(width >= 0)) return -1;
    if (!shifted) return MeshWholePitchCount(width, pitch);
    // Row j stands (2j + 1) half pitches across.
    return std::floor((MeshWholePitchCount(width, pitch / 2) - 1) / 2);
}

// Extent 100 with pitch 20 gives 5 whole pitches, so 6 node lines. NaN fails the limit comparison
// and counts 0, as does a count whose + 1 would not fit.
int32_t MeshNodeLineCount(double extent, double pitch) {
    if (!(pitch > 0) || !(extent >= 0)) return 0;
    const double q = MeshWholePitchCount(extent, pitch);
    if (!(q < std::numeric_limits<int32_t>::max() - 1)) return 0;
    return static_cast<int32_t>(q) + 1;
}

// Bad pitches reach the columns < 1 and rows < 1 test through MeshNodeLineCount's 0.
bool MeshGridFitsMemory() {
    for (double v : {g_meshOriginX, g_meshOriginY, g_meshRotation, g_meshLength, g_meshWidth})
        if (!std::isfinite(v)) return false;
    if (!std::isfinite(g_meshPitchLength) || !std::isfinite(g_meshPitchWidth)) return false;
    const int32_t columns = MeshNodeLineCount(g_meshLength, g_meshPitchLength);
    const int32_t rows = MeshNodeLineCount(g_meshWidth, g_meshPitchWidth);
    if (columns < 1 || rows < 1) return false;
    return MeshNodeBlockFits(columns, rows);
}

// Records are n + floor(n/2) with n nodes. For 1000 × 1000 nodes that is 1.5e6 records. The record
// count is checked in double before converting to uint64, so a product beyond every integer is
// refused first. The byte total is compared with half the physical memory.
bool MeshNodeBlockFits(double columns, double rows) {
    if (!(columns >= 1 && rows >= 1)) return false;
    const double nodes = columns * rows;
    const double records = nodes + std::floor(nodes / 2);
    if (!(records < std::numeric_limits<int32_t>::max())) return false;
    const uint64_t n = static_cast<uint64_t>(nodes);
    return (n + n / 2) * sizeof(MeshNode) <= PhysicalMemoryBytes() / 2;
}

std::string MeshTooLargeMessage(double columns, double rows) {
    // The same record count as MeshNodeBlockFits, shown in units of 1e9 bytes.
    const double bytes = (columns * rows + std::floor(columns * rows / 2)) * sizeof(MeshNode);
    return FormatString("メッシュの節点が多すぎます（縦 %.0f × 横 %.0f 点、%.1f GB）。\n"
                        "ピッチを大きくするか、メッシュエリアを小さくしてください。",
                        columns, rows, bytes / 1e9);
}

// Compares the step from node (1, 1) to node (2, 1) in frame coordinates. The lattice is tried
// first, then the grid. With both pitches 20, a step of a = 20, b = 0 passes the grid test, whose
// tolerances are 1 along and 5 across.
int32_t MeshLayoutOf(double x1, double y1, double x2, double y2) {
    const MeshFrame frame = CurrentMeshFrame();
    double a1, b1, a2, b2;
    frame.ToFrame(x1, y1, &a1, &b1);
    frame.ToFrame(x2, y2, &a2, &b2);
    const double along = a2 - a1, across = b2 - b1;
    const double pl = g_meshPitchLength, pw = g_meshPitchWidth;
    if (std::fabs(along - kMeshLatticeFactor * pl) < 0.05 * pl && std::fabs(across - pw / 2) < 0.25 * pw)
        return kMeshLayoutLattice;
    if (std::fabs(along - pl) < 0.05 * pl && std::fabs(across) < 0.25 * pw) return kMeshLayoutGrid;
    return kMeshLayoutNeither;
}

// Node (1, 1) sits at the frame origin.
void MeshNodePosition(const MeshFrame& frame, int32_t column, int32_t row, double* x, double* y) {
    frame.ToMap((column - 1) * g_meshPitchLength, (row - 1) * g_meshPitchWidth, x, y);
}

// 64-bit arithmetic catches products above the 32-bit range. For 3 × 3 nodes, 9 + 4 = 13 records
// are allocated. The counts change only after the block has been sized.
int32_t PrepareMeshNodeBlock(int32_t columns, int32_t rows) {
    if (columns < 1 || rows < 1) return -1;
    const int64_t n = int64_t{columns} * rows;
    const int64_t records = n + n / 2;
    // Node numbers and the block's record numbers are 32-bit.
    if (records >= std::numeric_limits<int32_t>::max()) return -1;
    if (GrowMeshNodeBlock(static_cast<int32_t>(records)) != 0) return -1;
    g_meshNodes.Zero(0, static_cast<int32_t>(records));
    g_meshColumns = columns;
    g_meshRows = rows;
    g_meshNodeCount = static_cast<int32_t>(n);
    return 0;
}

// The globals keep the grid counts and done flags. Only the crossing counts and the plan-line
// count are zeroed; the section block is not kept.
KeptMeshResults::KeptMeshResults()
    : m_columns(g_meshColumns),
      m_rows(g_meshRows),
      m_nodeCount(g_meshNodeCount),
      m_elevationsDone(g_meshElevationsDone),
      m_planDone(g_meshPlanDone),
      m_volumeDone(g_meshVolumeDone),
      m_outlineCrossingCount(g_outlineCrossingCount),
      m_outlineCrossingCapacity(g_outlineCrossingCapacity),
      m_planCrossingCount(g_planCrossingCount),
      m_planCrossingCapacity(g_planCrossingCapacity),
      m_planLineCount(g_planLineCount) {
    m_nodes.Swap(g_meshNodes);
    m_outlineCrossings.Swap(g_outlineCrossings);
    m_planCrossings.Swap(g_planCrossings);
    g_outlineCrossingCount = g_outlineCrossingCapacity = 0;
    g_planCrossingCount = g_planCrossingCapacity = 0;
    for (int32_t i = 0; i <= kMaxPlanLines; ++i) std::swap(m_planLines[i], g_planLines[i]);
    g_planLineCount = 0;
}

// Swapping back leaves the run's blocks and plan lines in this object.
void KeptMeshResults::Restore() {
    m_nodes.Swap(g_meshNodes);
    m_outlineCrossings.Swap(g_outlineCrossings);
    m_planCrossings.Swap(g_planCrossings);
    for (int32_t i = 0; i <= kMaxPlanLines; ++i) std::swap(m_planLines[i], g_planLines[i]);
    g_meshColumns = m_columns;
    g_meshRows = m_rows;
    g_meshNodeCount = m_nodeCount;
    g_meshElevationsDone = m_elevationsDone;
    g_meshPlanDone = m_planDone;
    g_meshVolumeDone = m_volumeDone;
    g_outlineCrossingCount = m_outlineCrossingCount;
    g_outlineCrossingCapacity = m_outlineCrossingCapacity;
    g_planCrossingCount = m_planCrossingCount;
    g_planCrossingCapacity = m_planCrossingCapacity;
    g_planLineCount = m_planLineCount;
}

// Clears flags only; the blocks, the counts and the parameters stay.
void ForgetMesh() {
    g_meshAreaDefined = 0;
    g_meshElevationsDone = 0;
    g_meshPlanDone = 0;
    g_meshVolumeDone = 0;
}

void ResetMeshResults() {
    if (MeshNode* nodes = g_meshNodes.Data()) {
        const int64_t n = g_meshNodeCount;
        // Both loops are clipped to the allocated block, so counts larger than the block cannot
        // reach beyond it.
        const int64_t last = std::min<int64_t>(n + n / 2 - 1, g_meshNodes.Size() - 1);
        for (int64_t i = 1; i <= last; ++i) {
            MeshNode& node = nodes[i];
            node.planZ = node.z;
            node.planSource = 0;
            node.averageZ = node.planAverageZ = node.cut = node.fill = 0;
        }
    }
    // The current outline's plan elevations go back to the ground with the plan lines.
    if (OutlineCrossing* entries = g_outlineCrossings.Data()) {
        const int64_t last = std::min<int64_t>(int64_t{g_outlineCrossingCount} + 1, g_outlineCrossings.Size() - 1);
        for (int64_t i = 1; i <= last; ++i) entries[i].planZ = entries[i].z;
    }
    // Plan crossings are dropped by their count alone; their block stays allocated.
    for (int32_t i = 1; i <= std::min(g_planLineCount, kMaxPlanLines); ++i) {
        g_planLines[i].path.clear();
        g_planLines[i].first = g_planLines[i].last = 0;
    }
    g_planLineCount = 0;
    g_planCrossingCount = 0;
    g_meshPlanDone = 0;
}

void CalcMeshCellCentres() {
    MeshNode* nodes = g_meshNodes.Data();
    if (!nodes) return;
    // Covers columns × rows nodes, clipped to the block's records.
    const int64_t last = std::min<int64_t>(int64_t{g_meshColumns} * g_meshRows, g_meshNodes.Size() - 1);
    SetMeshCellCentres(nodes, last, CurrentMeshFrame(), g_meshPitchLength, g_meshPitchWidth);
}

bool SetMeshCellCentres(MeshNode* nodes, int64_t count, const MeshFrame& f, double pitchLength, double pitchWidth) {
    // The frame's rotation applied to the half-pitch diagonal (pitchLength/2, pitchWidth/2). At
    // rotation 0 with both pitches 20, dx = dy = 10.
    const double dx = f.cosT * pitchLength / 2 + f.sinT * pitchWidth / 2;
    const double dy = f.cosT * pitchWidth / 2 - f.sinT * pitchLength / 2;
    bool finite = true;
    for (int64_t i = 1; i <= count; ++i) {
        nodes[i].centreX = nodes[i].x + dx;
        nodes[i].centreY = nodes[i].y + dy;
        // Filling continues past a non-finite centre, so every node is written before false is
        // returned.
        finite = finite && std::isfinite(nodes[i].centreX) && std::isfinite(nodes[i].centreY);
    }
    return finite;
}

namespace {
CrossingLookup FindCrossing(const RecordBlock<OutlineCrossing>& block, int32_t count, int32_t rowKey,
                            int32_t columnKey) {
    CrossingLookup found;
    const OutlineCrossing* entries = block.Data();
    if (!entries) return found;
    const int32_t last = std::min(count, block.Size() - 1);
    // A list whose last usable entry is 1 or less is not searched at all.
    if (last <= 1) return found;
    for (int32_t i = 1; i <= last; ++i) {
        const OutlineCrossing& e = entries[i];
        // Vertices (vertexClass not 0) are skipped, and the first matching crossing wins.
        if (e.vertexClass != 0 || e.row != rowKey || e.column != columnKey) continue;
        found.entry = i;
        found.x = e.x;
        found.y = e.y;
        found.z = e.z;
        found.screenColumn = e.screenColumn;
        found.screenRow = e.screenRow;
        break;
    }
    return found;
}
}  // namespace

CrossingLookup FindOutlineCrossing(int32_t rowKey, int32_t columnKey) {
    return FindCrossing(g_outlineCrossings, g_outlineCrossingCount, rowKey, columnKey);
}

CrossingLookup FindPlanCrossing(int32_t rowKey, int32_t columnKey) {
    return FindCrossing(g_planCrossings, g_planCrossingCount, rowKey, columnKey);
}

bool PlanLineCountFits(int32_t count) {
    // A count equal to the limit still fits; a refusal shows its message each time it occurs.
    if (count <= kMaxPlanLines) return true;
    ShowMessage(kPlanLineLimitMessage, "", msg::kOk | msg::kIconWarning);
    return false;
}

bool MeshAreaPolygonFits(int32_t entries) {
    if (entries <= kMeshAreaPolygonEntries) return true;
    ShowMessage(kMeshAreaLimitMessage, "", msg::kOk | msg::kIconWarning);
    return false;
}

std::string MeshLineName(int32_t n, int32_t style) {
    // Style 1 has its own names; any other style, and any n below 1, is written in decimal.
    if (style != 1 || n < 1) return std::to_string(n);
    if (n <= 26) return std::string(1, static_cast<char>('A' + n - 1));
    // Bijective base 26, so a zero remainder borrows one from q. 52 gives q = 2, r = 0, which
    // becomes q = 1, r = 26: "AZ". 703 gives q = 27, r = 1; since 27 exceeds 26, the first part
    // recurses to "AA", making "AAA".
    int32_t q = n / 26, r = n % 26;
    if (r == 0) {
        q -= 1;
        r = 26;
    }
    std::string name;
    if (q > 26) name = MeshLineName(q, 1);  // beyond ZZ the first part grows
    else name = std::string(1, static_cast<char>('A' + q - 1));
    return name + static_cast<char>('A' + r - 1);
}
