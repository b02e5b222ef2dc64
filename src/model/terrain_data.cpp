/*
 * Holds the terrain globals, the record blocks behind the read-only pointers, and the accessors
 * that give write access to them. Block accessors and RecordWriter raise g_modelWritten (and
 * g_tinRecordsWritten for edges), and the next ModelChangeCount or TinRecordsChangeCount reading
 * turns a raised flag into one step of its counter. GrowPointBlock and GrowTinEdgeBlock point
 * g_points and g_tinEdges at the block again after every resize, so the pointers follow the block.
 * InitDataModel restores a turned survey frame, frees and regrows the blocks, writes the end
 * records and clears the flags and paths, then runs the registered resets.
 */
#include "model/terrain_data.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "model/point_followers.h"
#include "model/saved_generation.h"
#include "platform/message_box.h"

std::atomic<bool> g_modelWritten{false};
std::atomic<bool> g_tinRecordsWritten{false};

namespace {
// These rise only inside ModelChangeCount and TinRecordsChangeCount, by one per reading that finds
// a mark.
uint64_t g_modelChanges = 0;
uint64_t g_tinRecordChanges = 0;
// Kept apart from the model counters, so the projection's writes never make a view think the data
// changed.
std::atomic<uint64_t> g_projectionWrites{0};
RecordBlock<RandomPoint> g_pointRecords;
RecordBlock<TinEdge> g_tinEdgeRecords;
}  // namespace

const RandomPoint* g_points = nullptr;
const RecordBlock<RandomPoint>& g_pointsBlock = g_pointRecords;
int32_t g_pointCount = 0;
int32_t g_pointCapacity = kStartPointCapacity;

const TinEdge* g_tinEdges = nullptr;
const RecordBlock<TinEdge>& g_tinEdgesBlock = g_tinEdgeRecords;
int32_t g_tinEdgeCount = 0;
int32_t g_tinEdgeCapacity = kStartTinEdgeCapacity;

RecordWriter<RandomPoint> WritePoints() { return RecordWriter<RandomPoint>(g_pointRecords); }

RecordBlock<RandomPoint>& PointBlockToWrite() {
    g_modelWritten = true;
    return g_pointRecords;
}

RecordWriter<TinEdge> WriteTinEdges() { return RecordWriter<TinEdge>(g_tinEdgeRecords); }

RecordBlock<TinEdge>& TinEdgeBlockToWrite() {
    g_modelWritten = true;
    g_tinRecordsWritten = true;
    return g_tinEdgeRecords;
}

RandomPoint* ProjectedPoints() {
    g_projectionWrites.fetch_add(1);
    return g_pointRecords.Data();
}

// Touches no counter and marks nothing.
RandomPoint* PointsToPlace() { return g_pointRecords.Data(); }

uint64_t ProjectionWrites() { return g_projectionWrites.load(); }

// Read before it is exchanged: the frames ask for the count per point they place, and a
// locked exchange of a flag seldom set would cost them more than the placing.
uint64_t ModelChangeCount() {
    // Several marks between two readings raise the count by one: only whether a write happened
    // matters, not how many.
    if (g_modelWritten.load() && g_modelWritten.exchange(false)) ++g_modelChanges;
    return g_modelChanges;
}

uint64_t TinRecordsChangeCount() {
    if (g_tinRecordsWritten.load() && g_tinRecordsWritten.exchange(false)) ++g_tinRecordChanges;
    return g_tinRecordChanges;
}

Outline g_outline;
PickList g_pickList;
PickList g_pickList2;

int32_t g_pointsPresent = 0;
int32_t g_tinPresent = 0;
int32_t g_drawingContoursLoaded = 0;
int32_t g_holesInverted = 0;
int32_t g_dataChanged = 0;
uint32_t g_dataSavedGeneration = 0;
double g_pointZMin = 0;
double g_pointZMax = 0;

std::string g_currentDataPath;
std::string g_documentTitle;
std::string g_dataFolder;

namespace {
std::vector<std::function<void()>>& Releases() {
    static std::vector<std::function<void()>> list;
    return list;
}
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace

// ---- IndexList ----

IndexList::IndexList() : m_entries(new int32_t[kIndexListEntries]()) {}

int32_t& IndexList::operator[](int32_t i) {
    if (i < 0 || i >= kIndexListEntries) throw std::out_of_range("index list entry out of range");
    return m_entries[i];
}

int32_t IndexList::operator[](int32_t i) const {
    if (i < 0 || i >= kIndexListEntries) throw std::out_of_range("index list entry out of range");
    return m_entries[i];
}

// Writes at [n+1] and zeroes [n+2], so a closing entry is overwritten; a closed [3,a,b,c,a] with d
// appended becomes [4,a,b,c,d,0].
bool IndexList::Append(int32_t pointIndex) {
    const int32_t n = Count();
    if (n < 0 || n >= kIndexListMaxVertices) return false;
    m_entries[n + 1] = pointIndex;
    m_entries[n + 2] = 0;
    m_entries[0] = n + 1;
    return true;
}

bool IndexList::Insert(int32_t pos, int32_t pointIndex) {
    const int32_t n = Count();
    if (n < 0 || n >= kIndexListMaxVertices || pos < 1 || pos > n + 1) return false;
    // Shifts entries pos..n up one; the old closing entry at [n+1] is overwritten and [n+2]
    // zeroed, so the list ends open. With n=3 and pos=2, [2] and [3] move to [3] and [4].
    std::memmove(&m_entries[pos + 1], &m_entries[pos], sizeof(int32_t) * (n + 1 - pos));
    m_entries[pos] = pointIndex;
    m_entries[0] = n + 1;
    m_entries[n + 2] = 0;
    return true;
}

bool IndexList::Remove(int32_t pos) {
    const int32_t n = Count();
    if (pos < 1 || pos > n || n > kIndexListMaxVertices) return false;
    // Shifts entries pos+1..n down one, then zeroes [n] and [n+1], clearing any closing entry;
    // with n=4 and pos=2 the count becomes 3 and [4] and [5] are 0.
    std::memmove(&m_entries[pos], &m_entries[pos + 1], sizeof(int32_t) * (n - pos));
    m_entries[n] = 0;
    m_entries[n + 1] = 0;
    m_entries[0] = n - 1;
    return true;
}

bool IndexList::IsClosed() const {
    const int32_t n = Count();
    // A single vertex is closed only when [2] equals [1].
    return n > 0 && n <= kIndexListMaxVertices && m_entries[n + 1] == m_entries[1];
}

bool IndexList::Close() {
    const int32_t n = Count();
    if (n <= 0 || n > kIndexListMaxVertices) return false;
    m_entries[n + 1] = m_entries[1];
    return true;
}

void IndexList::Reset() { std::memset(m_entries, 0, sizeof(int32_t) * kIndexListEntries); }

void IndexList::ClearHead() { std::memset(m_entries, 0, sizeof(int32_t) * 4); }

// ---- record blocks ----

int32_t GrowPointBlock(int32_t n) {
    // Taking the block marks the model written; g_points is read again because a resize may move
    // the records. A request for records that leaves the block empty is -1 even when Resize
    // returned 0; a request for 0 records frees the block.
    const int32_t r = PointBlockToWrite().Resize(n);
    g_points = g_pointsBlock.Data();
    return g_pointsBlock.Empty() && n > 0 ? -1 : r;
}

int32_t GrowTinEdgeBlock(int32_t n) {
    const int32_t r = TinEdgeBlockToWrite().Resize(n);
    g_tinEdges = g_tinEdgesBlock.Data();
    return g_tinEdgesBlock.Empty() && n > 0 ? -1 : r;
}

void SetPointEndMarker() {
    // Writes nothing when record g_pointCount+1 is not inside the block.
    if (g_points && g_pointCount + 1 < g_pointsBlock.Size()) {
        const RecordWriter<RandomPoint> points = WritePoints();
        // The whole record is zeroed first, so the end marker's only nonzero field is hidden.
        std::memset(&points[g_pointCount + 1], 0, sizeof(RandomPoint));
        points[g_pointCount + 1].hidden = kEndMarker;
    }
}

void SetTinEndRecord() {
    if (g_tinEdges && g_tinEdgeCount + 1 < g_tinEdgesBlock.Size())
        WriteTinEdges()[g_tinEdgeCount + 1] = TinEdge{-1, -1, -1, -1, 0};
}

namespace {
// Returns 0 at once while more than `spare` records remain after `needed`. Otherwise it grows in
// whole steps: capacity 10000, needed 9960, spare 50, step 10000 gives 10010 ≥ 10000, so 20000.
// The capacity is set before grow is called, because grow takes the new value.
int32_t Ensure(int32_t needed, int32_t step, int32_t spare, int32_t& capacity, int32_t (*grow)(int32_t)) {
    if (needed + spare < capacity) return 0;
    const int32_t old = capacity;
    int32_t want = old;
    while (needed + spare >= want) want += step;
    capacity = want;
    if (grow(capacity) != 0) {
        capacity = old;
        return -1;
    }
    return 0;
}
}  // namespace

int32_t EnsurePointCapacity(int32_t needed, int32_t step, int32_t spare) {
    return Ensure(needed, step, spare, g_pointCapacity, GrowPointBlock);
}

int32_t EnsureTinEdgeCapacity(int32_t needed, int32_t step, int32_t spare) {
    return Ensure(needed, step, spare, g_tinEdgeCapacity, GrowTinEdgeBlock);
}

void RegisterDataBlockRelease(std::function<void()> release) { Releases().push_back(std::move(release)); }
void RegisterDataModelReset(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

// ---- life cycle ----

namespace {
std::function<void()> g_surveyFrameRestorer;
}  // namespace

void SetSurveyFrameRestorer(std::function<void()> restore) {
    g_surveyFrameRestorer = std::move(restore);
}

namespace {
PointRenumberListener g_pointRenumberListener;
}  // namespace

void SetPointRenumberListener(PointRenumberListener listener) {
    g_pointRenumberListener = std::move(listener);
}

bool PointRenumberListened() { return static_cast<bool>(g_pointRenumberListener); }

void NotifyPointsRenumbered(const std::vector<int32_t>& newIndex) {
    if (!g_pointRenumberListener) return;
    // Called through a copy, so a listener that replaces or clears g_pointRenumberListener while
    // it runs does not destroy itself.
    const PointRenumberListener listener = g_pointRenumberListener;
    listener(newIndex);
}

bool SurveyFrameTurned() { return static_cast<bool>(g_surveyFrameRestorer); }

// True after a warning, so the caller stops while the points are turned.
bool RefusedWhileTurned() {
    if (!SurveyFrameTurned()) return false;
    ShowMessage(kTurnedPointsRefusal, "", msg::kOk | msg::kIconWarning);
    return true;
}

void RestoreSurveyFrame() {
    if (!g_surveyFrameRestorer) return;
    // The restorer clears itself; a copy keeps it alive while it runs.
    const std::function<void()> restore = g_surveyFrameRestorer;
    restore();
}

void InitDataModel() {
    // Restored before the blocks are freed, while the points it turns back still exist.
    RestoreSurveyFrame();
    FreeDataBlocks();
    g_outline.Reset();
    g_pickList.Reset();
    g_pickList2.Reset();

    g_pointCount = 0;
    g_tinEdgeCount = 0;
    g_pointCapacity = kStartPointCapacity;
    g_tinEdgeCapacity = kStartTinEdgeCapacity;
    // Results are not checked; with both counts 0 the end records go to record 1.
    GrowPointBlock(g_pointCapacity);
    GrowTinEdgeBlock(g_tinEdgeCapacity);
    SetPointEndMarker();
    SetTinEndRecord();

    g_pointsPresent = 0;
    g_tinPresent = 0;
    g_drawingContoursLoaded = 0;
    g_holesInverted = 0;
    g_dataChanged = 0;
    // Raised so that an undo cannot give the change flag back past this fresh start.
    ++g_dataSavedGeneration;
    g_pointZMin = 0;
    g_pointZMax = 0;
    g_currentDataPath.clear();
    g_documentTitle.clear();
    g_dataFolder.clear();

    // Run last, after every terrain global is back in its start state.
    for (auto& reset : Resets()) reset();
}

void FreeDataBlocks() {
    // Each call marks the model written, as every resize does.
    GrowPointBlock(0);
    GrowTinEdgeBlock(0);
    for (auto& release : Releases()) release();
    record_block::KeepOnlyBaseWork();
}

// Unlike InitDataModel, this leaves the capacities, paths, title and change flag as they were,
// writes no end records and runs no resets.
void ReleaseDataModel() {
    FreeDataBlocks();
    g_outline.Reset();
    g_pickList.Reset();
    g_pickList2.Reset();
    g_pointCount = 0;
    g_tinEdgeCount = 0;
    g_pointsPresent = 0;
    g_tinPresent = 0;
}
