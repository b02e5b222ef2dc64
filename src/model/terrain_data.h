#pragma once
// The terrain data of the open document: random points, TIN edges, outline, pick lists
// and the data-present flags. They are globals that every subsystem reads and writes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "model/record_block.h"

// One survey point. Record 0 is never used; the record after the last point carries
// the end marker (hidden byte 0xFF).
struct RandomPoint {
    double x;               // north, metres
    double y;               // east, metres
    double z;               // elevation, metres
    int32_t screenX;        // written by the view's projection
    int32_t screenY;
    int32_t multiUse;       // work word of several passes (marker size, grid cell, new index)
    int16_t invalid;        // 0 valid, 1 invalid or unused, 99 invalid while an area tool is open
    int16_t plotKind;       // 0 nothing, 1 name, 2 elevation, 3 both
    int8_t outside;         // 1 outside the outline; 2 finished during a TIN build
    int8_t hidden;          // 0/1; 0xFF (negative) in the end-marker record
    mutable int8_t scratch; // work byte of single passes; no change of the model
    uint8_t flags;          // kPointFlag* bits; higher bits belong to the point-editing tools
    char name[12];          // NUL-terminated, CP932 bytes
};

constexpr uint8_t kPointFlagOutline = 0x01;
constexpr uint8_t kPointFlagPickList2 = 0x02;
constexpr uint8_t kPointFlagPickList = 0x04;
constexpr uint8_t kPointFlagRectSelected = 0x10;  // inside the last dragged rectangle
constexpr int8_t kEndMarker = static_cast<int8_t>(0xFF);

// One TIN line. Negative index fields mark a hole on the search side.
struct TinEdge {
    int32_t a;
    int32_t b;
    int32_t apexBack;    // kNoApex when the edge is on the TIN's border
    int32_t apexSearch;  // 0 while the search side is still open
    mutable int32_t state;  // work word of the builders and TIN passes; never stored, no
                            // change of the model
};

constexpr int32_t kNoApex = -999999999;

// Outline and pick lists: [0] the count n, [1..n] point indices, [n+1] = [1] when closed.
constexpr int32_t kIndexListEntries = 200000;
constexpr int32_t kIndexListMaxVertices = kIndexListEntries - 2;  // so [n+1] always fits

class IndexList {
public:
    IndexList();
    // Bounds-checked entry access; an index outside 0..kIndexListEntries-1 throws
    // std::out_of_range rather than touching memory it does not own.
    int32_t& operator[](int32_t i);
    int32_t operator[](int32_t i) const;
    int32_t Count() const { return m_entries[0]; }
    // Appends a vertex after the n vertices (dropping a closing entry); false when full.
    bool Append(int32_t pointIndex);
    // Inserts a vertex before position pos (1..n+1); false when full or out of range.
    bool Insert(int32_t pos, int32_t pointIndex);
    // Removes the vertex at position pos (1..n); false when out of range.
    bool Remove(int32_t pos);
    bool IsClosed() const;
    // Sets [n+1] = [1]; false when the list is empty.
    bool Close();
    // Clears every entry.
    void Reset();
    // Clears the first four entries (the count and the first vertices), as emptying does.
    void ClearHead();
    const int32_t* Data() const { return m_entries; }
    int32_t* Data() { return m_entries; }

private:
    int32_t* m_entries;
};

using PickList = IndexList;
using Outline = IndexList;

// The change count of the point and TIN records: a view may keep what it found in them
// while the count stands. Every write of a record goes through a writer below (the arrays
// are read-only through g_points, g_tinEdges and their blocks), which marks the records
// written when it is taken and again when it is given back; the count goes up at the next
// reading after a mark. So a frame painted while a writer is held (under a progress window
// or a message box) is not taken for the data after it. Also marked: every resize, swap
// and zeroing of the blocks. Not marked: the work fields `scratch` and `state`, which no
// picture shows, and the projection's own writes (ProjectedPoints). A raw pointer from a
// writer's Data() is used at once, never kept past a message pump or a dialog.
uint64_t ModelChangeCount();
extern std::atomic<bool> g_modelWritten;
// The same count of the TIN records alone, which a write of the points leaves: a view that
// compared the records with what it kept need not compare them again while it stands.
uint64_t TinRecordsChangeCount();
extern std::atomic<bool> g_tinRecordsWritten;

// Write access to the records of a terrain array for as long as it is held; it follows
// the block through a resize. Marking is a plain store, cheap in a loop.
template <typename T>
class RecordWriter {
public:
    explicit RecordWriter(RecordBlock<T>& block) : m_block(block) { Mark(); }
    ~RecordWriter() { Mark(); }
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    T& operator[](int64_t i) const { return m_block.Data()[i]; }
    T* Data() const { return m_block.Data(); }

private:
    static void Mark() {
        g_modelWritten.store(true, std::memory_order_relaxed);
        if constexpr (std::is_same_v<T, TinEdge>)
            g_tinRecordsWritten.store(true, std::memory_order_relaxed);
    }
    RecordBlock<T>& m_block;
};

// Points (records 1..g_pointCount, end marker at g_pointCount+1).
extern const RandomPoint* g_points;
extern const RecordBlock<RandomPoint>& g_pointsBlock;
extern int32_t g_pointCount;
extern int32_t g_pointCapacity;
RecordWriter<RandomPoint> WritePoints();
// The block itself, for a swap or a zeroing (counted once).
RecordBlock<RandomPoint>& PointBlockToWrite();

// TIN edges (records 1..g_tinEdgeCount, a record of -1s after the last).
extern const TinEdge* g_tinEdges;
extern const RecordBlock<TinEdge>& g_tinEdgesBlock;
extern int32_t g_tinEdgeCount;
extern int32_t g_tinEdgeCapacity;
RecordWriter<TinEdge> WriteTinEdges();
RecordBlock<TinEdge>& TinEdgeBlockToWrite();

// The points for the view's projection and depth pass, which write only the screen
// offsets, off-screen flags and marker sizes: counted in ProjectionWrites, not as a change
// of the model.
RandomPoint* ProjectedPoints();
// The points, for a write of a point's screen fields as the last projection stands for
// them (a frame left the point to be placed when read): no reader sees a change, so the
// count of writes stays.
RandomPoint* PointsToPlace();
uint64_t ProjectionWrites();

extern Outline g_outline;
extern PickList g_pickList;   // flag bit 0x04
extern PickList g_pickList2;  // flag bit 0x02

// Data-present flags and shared words: -1 yes, 0 no.
extern int32_t g_pointsPresent;
extern int32_t g_tinPresent;
extern int32_t g_drawingContoursLoaded;
extern int32_t g_holesInverted;
extern int32_t g_dataChanged;

// Lowest and highest Z of the valid points.
extern double g_pointZMin;
extern double g_pointZMax;

// The current random-data file: full path, file name without folder and extension,
// and its folder without a trailing separator.
extern std::string g_currentDataPath;
extern std::string g_documentTitle;
extern std::string g_dataFolder;

constexpr int32_t kStartPointCapacity = 10000;
constexpr int32_t kStartTinEdgeCapacity = 40000;

// Resize the point / TIN block to n records: 0, or -1 with the old block kept.
// The caller keeps the capacity global and restores it on failure.
int32_t GrowPointBlock(int32_t n);
int32_t GrowTinEdgeBlock(int32_t n);

// Writes the end marker after the last point (the block must hold count+1 records).
void SetPointEndMarker();
// Writes the record of -1s after the last TIN edge.
void SetTinEndRecord();
// Grows the point block when fewer than `spare` records remain after `needed` points
// (by `step`); restores the capacity and returns -1 on failure.
int32_t EnsurePointCapacity(int32_t needed, int32_t step = 10000, int32_t spare = 50);
int32_t EnsureTinEdgeCapacity(int32_t needed, int32_t step = 10000, int32_t spare = 50);

// Other subsystems' record blocks register how they are freed and reset, so that
// FreeDataBlocks and InitDataModel reach them without this file knowing them.
void RegisterDataBlockRelease(std::function<void()> release);
void RegisterDataModelReset(std::function<void()> reset);

// A window that keeps the points turned for viewing installs how they return to their
// survey coordinates (null when it no longer holds them turned). Saving, opening and
// deleting points restore them first, so turned coordinates are never stored or
// renumbered.
void SetSurveyFrameRestorer(std::function<void()> restore);
void RestoreSurveyFrame();

// Brings every terrain global to its start state (also what each test calls first).
void InitDataModel();
// Frees every record block.
void FreeDataBlocks();
// Frees everything InitDataModel allocated.
void ReleaseDataModel();
