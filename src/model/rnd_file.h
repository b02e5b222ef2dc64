#pragma once
// The RND random-point file, the document file of the program: five header lines, then
// one fixed-column line of 63 bytes (CR LF included) per point.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TextFileWriter;
struct RandomPoint;

// Results of WriteRndText.
constexpr int32_t kRndWritten = -1;
constexpr int32_t kRndNoData = 0;
constexpr int32_t kRndWriteFailed = 1;  // refused or failed; the user has been told

// How a point file other than the document is laid out.
struct RndTextLayout {
    // Each of the five header lines; null: the document's header (the zone line first).
    const char* headerLine = nullptr;
    // A value written in every point's validity column; -1: the point's own flag.
    int32_t validityColumn = -1;
};

// Tells the first point kept by `keep` (all when null) whose coordinates do not fit their
// columns; true when there is one, and a point file of these points would be refused.
bool RefuseRndPointNotFitting(const std::function<bool(const RandomPoint&)>& keep = nullptr);
// The same for records that are not the document's points, counted from 1.
bool RefuseRndPointNotFitting(const std::vector<RandomPoint>& records);

// Writes the points as RND text through an open file. Nothing is written when no random
// data are loaded. A coordinate that does not fit its column refuses the whole file
// before anything is written. `keep`, when given, chooses the points written.
int32_t WriteRndText(TextFileWriter& file,
                     const std::function<bool(const RandomPoint&)>& keep = nullptr,
                     const RndTextLayout& layout = {});

// Writes the points as the file at `path`, through a temporary beside it. Every failure
// is told (one that cannot be created or written with ReportWriteFailed), and a file
// already at `path` stays as it was after a refusal (none loaded, or a coordinate that
// does not fit) or a failed write. True when the file was written.
bool WriteRndFile(const std::string& path, const std::function<bool(const RandomPoint&)>& keep,
                  const RndTextLayout& layout = {});

// Writes records that are not the document's points (generated ones) as RND text: five
// lines of asterisks, then one line per record. Refused like WriteRndText when a value does
// not fit its column; kRndWriteFailed after a message when the writes fail.
int32_t WriteRndRecords(TextFileWriter& file, const std::vector<RandomPoint>& records);

// The one digit a flag column holds for a record's flag: the flag itself from 0 to 9, any
// other value `otherwise`.
int RndFlagDigit(int value, int otherwise);

// A name as RND-style text writes it into `width` name columns: whole CP932 characters only
// (a lead byte cut off its trail would swallow the blank after it) and a control character,
// which could end the line, as a blank.
std::string RndNameColumns(const char* name, size_t size, size_t width);

// Gives every point whose name the file holds otherwise (longer than the ten name columns,
// a control character written as a blank, blanks at its end) the name it reopens with, and
// tells how many were cut or had control characters (nothing when none): a name kept
// otherwise in memory would be shown and saved again as it never comes back. Returns the
// count of those told; with `tell` false nothing is said (the host channel's saves).
int32_t CutPointNamesToRndColumns(bool tell = true);

// Tells how many ground triangles of the TIN the file's 0.1 mm of X and Y fold over or
// flatten (points closer than that meeting or crossing), so the TIN read back is built again
// before its areas and volumes are used; nothing when none. Returns that count.
int32_t TellTinFoldedByRndColumns();

// Whether the writer can put a value into an X or Y column (%14.4f), or a Z column
// (%10.3f). Readers refuse what could not be written back.
bool FitsRndPlanColumn(double value);
bool FitsRndHeightColumn(double value);
// Whether a point's X, Y and Z all fit their columns: a point that does not would refuse
// every later save.
bool FitsRndPoint(double x, double y, double z);
// The message refusing a point line whose values do not all fit their columns; empty
// when they fit.
std::string RndColumnsRefusal(double x, double y, double z);

// Lines of an RND file that are not points: too short, not numbers, values that do not
// fit their columns, or more than one point's columns.
struct RndBadLines {
    int32_t count = 0;
    std::vector<int32_t> lineNumbers;  // the first few, counted from 1 in the file
};

// Reads one point line by the RND reader's columns (name 0-9, X 10-23, Y 26-39, Z 42-51,
// the flags in 54, 57 and 60) into `p`; false when the line is not a point, `p` then
// partly written. Files that other programs wrote are read by it too, so they agree with
// what the document reader would make of them.
bool ParseRndPointLine(std::string_view line, RandomPoint& p);

// True when X, Y or Z runs on into the blank columns beside it (24-25, 40-41, 52-53): a
// character there right against the value's edge column. Such a value is wider than its
// column, and read from its own columns alone it would be cut to another value.
bool RndValueRunsPastColumns(std::string_view line);

// Result of ReadRndText for a file it refuses.
constexpr int32_t kRndDamaged = -2;

// Reads RND text into the point block and closes the stream. 0 when every point was
// stored (g_pointCount set); k > 0 when the block was too small, k being the number of
// lines that did not fit (g_pointCount unchanged); -1 on a read error. Lines that are not
// points are never stored: when they only follow the last point (a damaged end) and are
// fewer than the points, they are skipped and listed in `bad`; otherwise the file is
// refused with kRndDamaged (g_pointCount unchanged, `bad` telling the lines), since
// skipping them would renumber the points that the .TRI and .BND refer to. Records past
// g_pointCount may have been overwritten whatever the result.
int32_t ReadRndText(std::FILE* stream, RndBadLines* bad = nullptr);

// Loads g_currentDataPath with its .TRI and .BND companions, sets the title and data
// folder and the default contour levels. -1 on success (skipped lines at the end of the
// file are told); 0 on failure, after a message, with the loaded data as they were and
// g_currentDataPath cleared. A file without a point line (empty, or only its header) is
// such a failure.
int32_t ReadRndDocument();

// g_pointZMin/g_pointZMax over the valid points inside the outline (both 0 when there
// are none), then the default contour levels for that range.
void SetLoadedElevationRange();
