#pragma once
// Contour work files and the contour level parameters stored in their index header.
//
// Line file: lines one after the other, each a header ContourRecord (code, level, vertex
// count) and that many vertex records (0, X, Y); no file header. Lines of more than 2000
// vertices are cut into pieces that share their joining vertex. Index file: four entries
// (offset 0) holding lowest level, highest level, main and index interval, then one entry
// (level, byte offset of the header) per header record of the line file.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/replacing_file.h"

// Full path of the contour line work file (set when the main window is made).
extern std::string g_contourLinesPath;
// -1 while the drawing contours are shown.
extern int32_t g_showDrawingContours;

// Contour parameters: lowest and highest level, main interval, index interval.
extern double g_contourMinZ;
extern double g_contourMaxZ;
extern double g_contourInterval;
extern double g_indexContourInterval;

// Default levels for a freshly loaded elevation range: main interval 1, 2 or 5 by the size
// of the range truncated toward zero to whole metres, index every fifth; the lowest level
// is the first multiple of the interval at or above zMin (so index levels fall on
// multiples of the index interval), the highest zMax truncated toward zero.
void SetDefaultContourLevels(double zMin, double zMax);

// The index interval that goes with a main interval typed anew: 1 below 1, else five
// intervals; where five would lie beyond the doubles, the interval itself, so that every
// level is an index level and the parameter files keep a number.
double IndexIntervalFor(double mainInterval);

// Whether levels minZ, minZ + interval, ... up to maxZ can be stepped through: finite
// values, a positive interval large enough that no two steps round to one level.
bool ContourLevelsUsable(double minZ, double maxZ, double interval);
// How far minZ + k * interval, computed, may lie from the number typed for that level near
// `bound`: the rounding of the steps, of the order of the doubles' spacing there (1000.3
// + 3 x 0.1 is a hair below 1000.6).
double SteppedLevelHair(double minZ, double bound);

// Whether a level lies on a multiple of the interval, as the typed numbers mean it: within a
// millionth of the interval but no more than a micrometre (a level a millimetre off a
// kilometre's multiple is none), and never finer than the doubles hold the level (1e-4 steps
// near 1e6). False for an interval that is no positive finite number.
bool LiesOnMultiple(double level, double interval);

constexpr int32_t kContourRecordBytes = 18;
constexpr int32_t kContourIndexEntryBytes = 12;
constexpr int32_t kContourPieceMaxVertices = 2000;
constexpr int32_t kContourIndexHeaderEntries = 4;

// Line kinds of a header record.
constexpr int16_t kContourCodeBSpline = 1;
constexpr int16_t kContourCodeSplineThrough = 2;
constexpr int16_t kContourCodeStraight = 3;

struct ContourRecord {
    int16_t code;
    double a;  // level in a header, X in a vertex
    double b;  // vertex count in a header, Y in a vertex
};

struct ContourIndexEntry {
    double level;
    int32_t offset;
};

// The furthest line-file position an index entry can name: a line starting past it is not
// written, since its entry would wrap. Tests lower it to reach it with small files (0 puts
// the default back).
int64_t ContourOffsetLimit();
void SetContourOffsetLimit(int64_t limit);

// Packed little-endian records; false when the write failed.
bool WriteContourRecord(std::FILE* file, const ContourRecord& record);
bool WriteContourIndexEntry(std::FILE* file, const ContourIndexEntry& entry);
// False at the end of the file (or a short record).
bool ReadContourRecord(std::FILE* file, ContourRecord* record);
// As ReadContourRecord, telling how many bytes it took: 18 for a whole record (then filled
// in), fewer at the end of the file (a file cut inside a record when not 0).
size_t ReadContourRecordBytes(std::FILE* file, ContourRecord* record);
bool ReadContourIndexEntry(std::FILE* file, ContourIndexEntry* entry);
// One record from its kContourRecordBytes packed bytes.
ContourRecord DecodeContourRecord(const char* bytes);

// The line file read line by line, as the files written from it (DXF, SIMA, SUNMAP) take
// it. A count that is not a whole number in 0..2000, a level or vertex that is not finite
// or a line cut short is a damaged file: the lines before it are all that can be trusted.
enum class ContourLineRead { kLine, kEnd, kDamaged };
class ContourLineReader {
public:
    ContourLineReader() = default;
    ContourLineReader(const ContourLineReader&) = delete;
    ContourLineReader& operator=(const ContourLineReader&) = delete;
    ~ContourLineReader();
    bool Open(const std::string& path);
    void Rewind();
    // The next line's level and vertices.
    ContourLineRead Next(double& level, std::vector<double>& xs, std::vector<double>& ys);
    // Whether reading failed (rather than met the end or a damaged record).
    bool Failed() const;

private:
    std::FILE* m_file = nullptr;
    std::vector<char> m_buffer;
};
// What a file written from a damaged line file tells the user: the lines written before
// the damage.
std::string DamagedContourFileText(int32_t linesWritten);
// What a file written without its contours, the line file being unreadable, tells the user.
std::string MissingContourFileText();

// The open pair of work files a calculation appends to. The line file's size is kept so
// each index entry can name the header's position. Records are gathered and written in
// large blocks: a line file holds millions of them.
class ContourFileWriter {
public:
    ~ContourFileWriter() {
        Close();
        Discard();
    }
    // Replace: both files made anew with the index header from the current parameters.
    // Add: both opened for appending, the header left as it is. False (both closed) when
    // either cannot be opened.
    bool Open(bool replace);
    // Replace into files beside the work files, which stay as they were until PutInPlace:
    // a run that fails or ends with nothing to show keeps the contours it was to replace.
    bool OpenAside();
    // The run stopped after `level`: the replaced header's highest level says so, so that
    // the files claim no level they do not hold.
    void EndHeaderAt(double level);
    // Lines kept in memory, offsets counted from their start, until Append takes them.
    void OpenInMemory();
    // Appends one line of n vertices (x[i], y[i] for i = 0..n-1) in pieces of at most 2000.
    // A vertex at the place of the one before is left out, and a line of fewer than two
    // places is not written: other programs take either for a broken polyline. A piece
    // that would start past ContourOffsetLimit is not written, nor any after it, and the
    // writer has failed.
    void WriteLine(int16_t code, double level, const double* x, const double* y, int32_t n);
    // Appends the lines an in-memory writer holds, as if written here, and empties it.
    void Append(ContourFileWriter& part);
    // False when any write failed since Open.
    bool Close();
    bool ok() const { return m_ok; }
    // After Close of an OpenAside writer: the files written take the work files' place as a
    // pair (false when they cannot, both work files then as they were), or are removed.
    bool PutInPlace();
    void Discard();

private:
    // Written before a piece when this much is pending; small enough to stay in the cache.
    static constexpr size_t kFlushBytes = 48 << 10;
    static constexpr size_t kLineBufferBytes =
        kFlushBytes + (kContourPieceMaxVertices + 1) * kContourRecordBytes;
    void Flush();
    bool OpenFiles(bool replace, bool aside);
    // The rest of opening once both files were opened (or not).
    bool Opened();

    struct PendingEntry {
        double level;
        int64_t offset;
    };

    std::FILE* m_lines = nullptr;
    std::FILE* m_index = nullptr;
    bool m_memory = false;
    bool m_replace = false;
    // Written beside the work files, not yet put in place.
    std::unique_ptr<ReplacingFile> m_asideLines, m_asideIndex;
    bool m_endHeader = false;
    double m_endLevel = 0;
    // Not yet written.
    std::vector<char> m_linePending;
    size_t m_lineUsed = 0;
    std::vector<PendingEntry> m_indexPending;
    std::vector<double> m_placesX, m_placesY;  // a line without its repeated vertices
    int64_t m_lineBytes = 0;
    bool m_ok = true;
};

// Copies the work files beside the document as <base>.CT1 and <base>.CT2. -1 and nothing
// done when no contours are loaded; 0 when both were copied; otherwise 1 (.CT1) and 2
// (.CT2) for the copies not made, the document's earlier copy then kept as it was. The
// caller tells the user.
int32_t CopyContourFilesToDocument(const std::string& documentPath);

// Takes the .ct1/.ct2 beside g_currentDataPath into the work files and the contour
// parameters from the index header. Without a .ct2 the index is rebuilt from the line
// file's headers (keeping the current parameters); without a .ct1 the contour parameters
// are not taken from a stale index file. A header whose levels cannot be stepped through
// is said and not taken: the index is rebuilt as without a .ct2. An index whose entries do
// not name the lines' headers, each by its level and position and nothing else, is said
// and rebuilt, its header's levels kept. Lines whose index cannot be rebuilt are said and
// not taken.
void RestoreContourFiles();
// The same for the document at documentPath.
void RestoreContourFilesFor(const std::string& documentPath);

// Rebuilds the index file from the headers of the line file with the current parameters.
// False when the line file cannot be read, the index cannot be written (the one that was
// there then kept whole) or a header lies past ContourOffsetLimit (the index then names the
// lines before it).
bool RebuildContourIndex();
