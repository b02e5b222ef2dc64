#include "volume/mesh_files.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "model/document_services.h"
#include "model/file_report.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "route/route_text.h"
#include "shell/work_folder.h"
#include "view/display_flags.h"
#include "view/view_state.h"
#include "view/view_transform.h"
#include "volume/mesh_data.h"

namespace fs = std::filesystem;

const char* const kMeshFileDamagedMessage = "ファイル形式に異常があります";
const char* const kMeshFileWriteFailedMessage = "メッシュファイルを書き込めませんでした。\n%s";
const char* const kMeshNoNodesToWriteMessage =
    "メッシュの節点データがないため、ファイルを書き込みませんでした。";
const char* const kPlanMeshNotComputedMessage = "メッシュ標高計算されていません";
const char* const kPlanMeshOriginMessage = "メッシュ原点座標が一致していません";
const char* const kPlanMeshRotationMessage = "メッシュ回転角が一致していません";
const char* const kPlanMeshPitchMessage = "メッシュピッチが一致していません";
const char* const kPlanMeshCountMessage = "メッシュ測点数が一致していません";
const char* const kPlanMeshDuplicateMessage = "既に読み込まれているメッシュデータを選択しました";
const char* const kMeshVolumeNotComputedMessage = "土量計算されていません";

namespace {

constexpr const char* kAsterisks = "********************";
constexpr const char* kMeshFilter = "メッシュファイル (*.MSH)|*.MSH|すべてのファイル|*.*||";
constexpr const char* kMeshVolumeFilter = "メッシュ土量ファイル (*.MVO)|*.MVO|すべてのファイル|*.*||";
constexpr size_t kLineLimit = 1023;  // the readers' line buffer of 1024 characters
// No file of ours holds this many entries; a count beyond it is damage.
constexpr int64_t kCountLimit = int64_t{1} << 30;

// ---- reading ----

class LineSource {
public:
    explicit LineSource(std::FILE* f) : m_file(f) {}
    bool Next(std::string& line) {
        bool ended = false;
        if (!ReadTextLine(m_file, line, &ended)) return false;
        ++m_number;
        // The writers end every line: a last one without its end may have lost digits.
        if (!ended && line.find_first_not_of(" \t") != std::string::npos) m_cut = true;
        // A line longer than the readers' buffer is damage: it comes back as one no field
        // takes, never cut to a start that may read as a number.
        if (line.size() > kLineLimit) {
            line.assign(1, '\0');
            if (m_longLine == 0) m_longLine = m_number;
        }
        return true;
    }
    // The number of the first line longer than the buffer, 0 while there is none.
    int64_t LongLine() const { return m_longLine; }
    // Whether the file ended inside a line that holds something.
    bool EndsCut() const { return m_cut; }

private:
    std::FILE* m_file;
    int64_t m_number = 0, m_longLine = 0;
    bool m_cut = false;
};

// Fields at commas; empty fields do not count.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ',') ++i;
        if (i >= line.size()) break;
        const size_t end = line.find(',', i);
        fields.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        i = end == std::string::npos ? line.size() : end;
    }
    return fields;
}

bool Number(const std::string& field, double* value) { return ParseNumberField(field, value); }

// A whole number written as one, within the int32 range.
bool Integer(const std::string& field, int32_t* value) { return ParseIntegerField(field, INT32_MIN, INT32_MAX, value); }

// A count or other whole number of 0 or more.
bool WholeInteger(const std::string& field, int64_t* value) {
    return ParseIntegerField(field, int64_t{0}, std::numeric_limits<int64_t>::max(), value);
}

// The node number of (column, row) in a grid of `columns` columns.
int64_t MeshNodeNumberIn(int32_t columns, int32_t column, int32_t row) {
    return (int64_t{row} - 1) * columns + column;
}

bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t\r\n") == std::string::npos; }

// A line that is the word alone (blanks around it allowed).
bool IsWordLine(const std::string& line, const char* word) {
    const size_t b = line.find_first_not_of(" \t\r\n");
    const size_t e = line.find_last_not_of(" \t\r\n");
    return b != std::string::npos && line.compare(b, e - b + 1, word) == 0;
}

struct MeshHeader {
    double originX, originY, rotation, length, width, pitchLength, pitchWidth;
    int32_t done, columns, rows;
};

// Line 6 as the writers put it: seven numbers and three whole numbers. Anything less is a
// damaged file, not a header to be completed from the loaded mesh.
bool ParseHeader(const std::string& line, MeshHeader* h) {
    const std::vector<std::string> f = SplitFields(line);
    if (f.size() != 10) return false;
    double* numbers[] = {&h->originX, &h->originY, &h->rotation, &h->length, &h->width,
                         &h->pitchLength, &h->pitchWidth};
    for (size_t i = 0; i < 7; ++i)
        if (!Number(f[i], numbers[i])) return false;
    int32_t* integers[] = {&h->done, &h->columns, &h->rows};
    for (size_t i = 0; i < 3; ++i)
        if (!Integer(f[7 + i], integers[i])) return false;
    return true;
}

// Skips the five asterisk lines and reads line 6; false when one of them is longer than
// the buffer, as for any other line.
bool ReadHeaderLine(LineSource& in, std::string& line) {
    for (int i = 0; i < 6; ++i)
        if (!in.Next(line)) return false;
    return in.LongLine() == 0;
}

// Records 1..n + n/2 - 1 of a new node block for a grid; false when it cannot be made.
// Every node has its line in the file: a grid larger than the file's bytes is damage.
bool MakeNodeBlock(RecordBlock<MeshNode>& block, int32_t columns, int32_t rows, std::FILE* file, bool* absurd) {
    *absurd = false;
    // Each node has a line of six fields at the least ("0,0,0,1,1,1" and a line end).
    constexpr int64_t kLeastNodeLineBytes = 12;
    const int64_t fileBytes = BytesLeft(file);
    if (columns < 1 || rows < 1 || (fileBytes >= 0 && int64_t{columns} * rows > fileBytes / kLeastNodeLineBytes)) {
        *absurd = true;
        return false;
    }
    const int64_t n = int64_t{columns} * rows;
    const int64_t records = n + n / 2;
    if (records >= kCountLimit) {
        *absurd = true;
        return false;
    }
    return block.Resize(static_cast<int32_t>(records), 8192) == 0;
}

// The cell centres of a grid read whole, set in its new block; false when one is no number.
bool NodeCentresFinite(const MeshHeader& h, RecordBlock<MeshNode>& nodes) {
    return SetMeshCellCentres(nodes.Data(), int64_t{h.columns} * h.rows, MeshFrameOf(h.originX, h.originY, h.rotation),
                              h.pitchLength, h.pitchWidth);
}

// Which nodes 1..columns x rows of the grid had a line: a file cut short or filled with
// something else leaves some without one.
class NodeCoverage {
public:
    explicit NodeCoverage(int64_t nodes) : m_seen(static_cast<size_t>(nodes) + 1, false) {}
    // False for a node that had its line already.
    bool Mark(int64_t number) {
        if (number < 1 || number >= static_cast<int64_t>(m_seen.size()) || m_seen[number]) return false;
        m_seen[number] = true;
        ++m_marked;
        return true;
    }
    bool Complete() const { return m_marked + 1 == static_cast<int64_t>(m_seen.size()); }

private:
    std::vector<bool> m_seen;
    int64_t m_marked = 0;
};

// x, y, z, fourth, column, row, vertexClass. False when a field is missing or no number.
bool ParseCrossing(const std::string& line, bool fourthIsPlan, OutlineCrossing* e) {
    const std::vector<std::string> f = SplitFields(line);
    if (f.size() != 7) return false;
    *e = OutlineCrossing{};
    double fourth = 0;
    if (!Number(f[0], &e->x) || !Number(f[1], &e->y) || !Number(f[2], &e->z) || !Number(f[3], &fourth))
        return false;
    if (fourthIsPlan) {
        e->planZ = fourth;
    } else {
        e->planZ = e->z;
        e->distance = fourth;
    }
    return Integer(f[4], &e->column) && Integer(f[5], &e->row) && Integer(f[6], &e->vertexClass);
}

// A node line as the writers put it: `numbers` numbers, then column, row, valid and, in a
// volume file, the plan source; every field whole, the node inside the grid.
struct NodeLine {
    double v[8] = {};
    int32_t column = 0, row = 0, valid = 0, planSource = 0;
};
bool ParseNodeLine(const std::string& line, int numbers, bool planSource, int32_t columns, int32_t rows,
                   NodeLine* n) {
    const std::vector<std::string> f = SplitFields(line);
    if (f.size() != static_cast<size_t>(numbers + (planSource ? 4 : 3))) return false;
    for (int i = 0; i < numbers; ++i)
        if (!Number(f[i], &n->v[i])) return false;
    return ParseIntegerField(f[numbers], 1, columns, &n->column) && ParseIntegerField(f[numbers + 1], 1, rows, &n->row) &&
           ParseIntegerField(f[numbers + 2], 0, 1, &n->valid) &&
           (!planSource || ParseIntegerField(f[numbers + 3], 0, INT32_MAX, &n->planSource));
}

// "PLANLINE,<number>": the header of a plan line's block in a volume file.
bool IsPlanLineHeader(const std::string& line, int32_t* number = nullptr) {
    const std::vector<std::string> f = SplitFields(line);
    int32_t n = 0;
    if (f.size() != 2 || !IsWordLine(f[0], "PLANLINE") || !ParseIntegerField(f[1], 0, INT32_MAX, &n)) return false;
    if (number) *number = n;
    return true;
}

// True when nothing but blank lines follows.
bool OnlyBlankLinesLeft(LineSource& in) {
    std::string line;
    while (in.Next(line))
        if (!IsBlankLine(line)) return false;
    return true;
}

enum class BlockRead { kRead, kDamaged };

// A crossing block after its "OUTLINE" or "PLANLINE" line: the count, then that many
// entry lines. A block that does not hold the entries its count announces is damage.
BlockRead ReadCrossingBlock(LineSource& in, bool fourthIsPlan, std::vector<OutlineCrossing>* entries) {
    std::string line;
    int64_t n = 0;
    if (!in.Next(line)) return BlockRead::kDamaged;
    const std::vector<std::string> f = SplitFields(line);
    if (f.size() != 1 || !WholeInteger(f[0], &n) || n >= kCountLimit) return BlockRead::kDamaged;
    for (int64_t i = 0; i < n; ++i) {
        OutlineCrossing e;
        if (!in.Next(line) || !ParseCrossing(line, fourthIsPlan, &e)) return BlockRead::kDamaged;
        entries->push_back(e);
    }
    return BlockRead::kRead;
}

// Entries 1..count and the closing copy at count + 1 in a new block with room to spare.
bool FillCrossingBlock(RecordBlock<OutlineCrossing>& block, const std::vector<OutlineCrossing>& entries,
                       int32_t* capacity) {
    const int32_t count = static_cast<int32_t>(entries.size());
    const int32_t size = std::max(2 * count, count + 2);
    if (block.Resize(size, 8192) != 0) return false;
    for (int32_t i = 0; i < count; ++i) block.Data()[i + 1] = entries[i];
    block.Data()[count + 1] = count > 0 ? entries[0] : OutlineCrossing{};
    *capacity = size;
    return true;
}

// A file with a line longer than the buffer is told by that line.
void ShowDamaged(const std::string& path, int64_t longLine) {
    if (longLine > 0) {
        ReportTextFileProblem(path, {TextFileProblem::kDamagedLine, longLine});
        return;
    }
    ShowMessage(FormatString("%s\n%s", kMeshFileDamagedMessage, path.c_str()), "", msg::kOk | msg::kIconWarning);
}
void ShowMemory() { ShowMessage(kMeshMemoryMessage, "", msg::kOk | msg::kIconError); }

void ApplyHeader(const MeshHeader& h) {
    g_meshOriginX = h.originX;
    g_meshOriginY = h.originY;
    g_meshRotation = h.rotation;
    g_meshLength = h.length;
    g_meshWidth = h.width;
    g_meshPitchLength = h.pitchLength;
    g_meshPitchWidth = h.pitchWidth;
    g_meshElevationsDone = h.done;
    g_meshColumns = h.columns;
    g_meshRows = h.rows;
    g_meshNodeCount = h.columns >= 0 && h.rows >= 0 && int64_t{h.columns} * h.rows < INT32_MAX
                          ? h.columns * h.rows
                          : 0;
    g_meshAreaDefined = 1;
}

// The current crossings as read: the block and its counts.
void InstallOutline(RecordBlock<OutlineCrossing>& block, int32_t count, int32_t capacity) {
    g_outlineCrossings.Swap(block);
    g_outlineCrossingCount = count;
    g_outlineCrossingCapacity = capacity;
}

// The .MBO beside a mesh file, read before anything is replaced.
struct RangeFile {
    enum State { kAbsent, kRead, kTooMany, kDamaged } state = kAbsent;
    std::string path;
    int64_t longLine = 0;  // of a damaged file
    int64_t count = 0;
    std::vector<std::pair<double, double>> vertices;
};

RangeFile ReadRangeFile(const std::string& meshPath) {
    RangeFile range;
    const fs::path mbo = FindCompanion(meshPath, ".MBO");
    if (mbo.empty()) return range;
    std::FILE* f = std::fopen(mbo.c_str(), "rb");
    if (!f) return range;
    range.path = mbo.string();
    range.state = RangeFile::kDamaged;
    LineSource in(f);
    std::string line;
    const std::vector<std::string> countField = ReadHeaderLine(in, line) ? SplitFields(line) : std::vector<std::string>{};
    if (countField.size() != 1 || !WholeInteger(countField[0], &range.count)) {
        std::fclose(f);
        range.longLine = in.LongLine();
        return range;
    }
    if (range.count > kMeshAreaPolygonEntries) {
        std::fclose(f);
        range.state = RangeFile::kTooMany;
        return range;
    }
    for (int64_t i = 0; i < range.count; ++i) {
        double x = 0, y = 0;
        const std::vector<std::string> fields = in.Next(line) ? SplitFields(line) : std::vector<std::string>{};
        if (fields.size() != 2 || !Number(fields[0], &x) || !Number(fields[1], &y)) {
            std::fclose(f);
            range.longLine = in.LongLine();
            return range;
        }
        range.vertices.emplace_back(x, y);
    }
    const bool rest = OnlyBlankLinesLeft(in) && !in.EndsCut();
    std::fclose(f);
    range.longLine = in.LongLine();
    if (!rest) return range;
    // The range's last entry repeats its first; one written without it is closed here,
    // or the lookups walking it as a chain would miss its closing side.
    if (range.vertices.size() > 1 && range.vertices.back() != range.vertices.front()) {
        range.vertices.push_back(range.vertices.front());
        range.count = static_cast<int64_t>(range.vertices.size());
        if (range.count > kMeshAreaPolygonEntries) {
            range.state = RangeFile::kTooMany;
            return range;
        }
    }
    range.state = RangeFile::kRead;
    return range;
}

void InstallRange(const RangeFile& range) {
    if (range.state == RangeFile::kAbsent) return;
    g_meshAreaPolygonCount = 0;
    if (range.state == RangeFile::kTooMany) {
        MeshAreaPolygonFits(static_cast<int32_t>(std::min<int64_t>(range.count, INT32_MAX)));
        return;
    }
    for (size_t i = 0; i < range.vertices.size(); ++i) {
        MeshAreaVertex& v = g_meshAreaPolygon[i + 1];
        v = MeshAreaVertex{};
        v.x = range.vertices[i].first;
        v.y = range.vertices[i].second;
    }
    g_meshAreaPolygonCount = static_cast<int32_t>(range.vertices.size());
}

// ---- writing ----

void ReportWriteFailure(const std::string& path) {
    ShowMessage(FormatString(kMeshFileWriteFailedMessage, path.c_str()), "", msg::kOk | msg::kIconError);
}

void WriteHeader(TextFileWriter& out) {
    for (int i = 0; i < 5; ++i) out.WriteLine(kAsterisks);
    // A value that prints as zero is written without a sign, as the node lines are. An
    // extent or pitch that three decimals do not give back is written whole: a pitch of 1/3
    // read back as 0.333 would give the reopened mesh's cells other areas.
    auto whole = [](double v) { return FieldTextReadingBack(v, 0, 3, 64); };
    out.PrintLine("%.3f,%.3f,%.7f,%s,%s,%s,%s,%d,%d,%d", UnsignedWhenZero(g_meshOriginX, 3),
                  UnsignedWhenZero(g_meshOriginY, 3), UnsignedWhenZero(g_meshRotation, 7), whole(g_meshLength).c_str(),
                  whole(g_meshWidth).c_str(), whole(g_meshPitchLength).c_str(), whole(g_meshPitchWidth).c_str(),
                  g_meshElevationsDone, g_meshColumns, g_meshRows);
}

void WriteCrossing(TextFileWriter& out, const OutlineCrossing& e, bool fourthIsPlan) {
    const auto u = [](double v) { return UnsignedWhenZero(v, 3); };
    out.PrintLine("%.3f,%.3f,%.3f,%.3f,%d,%d,%d", u(e.x), u(e.y), u(e.z), u(fourthIsPlan ? e.planZ : e.distance),
                  e.column, e.row, e.vertexClass);
}

// The node block holds every node of the grid.
bool NodesPresent() {
    if (g_meshColumns < 1 || g_meshRows < 1 || g_meshNodes.Empty()) return false;
    const int64_t n = int64_t{g_meshColumns} * g_meshRows;
    return n < g_meshNodes.Size();
}

bool CurrentOutlineReadable() {
    return g_outlineCrossingCount > 1 && !g_outlineCrossings.Empty() &&
           g_outlineCrossingCount < g_outlineCrossings.Size();
}

std::string OpenDialog(const char* title, const char* filter) {
    FileDialogRequest request;
    request.title = title;
    request.filter = filter;
    request.folder = g_workFolder;
    const std::string chosen = RunFileDialog(request);
    if (!chosen.empty()) g_lastFolder = FolderOfPath(chosen);
    return chosen;
}

}  // namespace

bool WriteMeshFile(const std::string& path) {
    if (g_meshElevationsDone != 0 && !NodesPresent()) {
        ShowMessage(kMeshNoNodesToWriteMessage, "", msg::kOk | msg::kIconError);
        return false;
    }
    {
        ReplacingFile file(path);
        if (!file.IsOpen()) {
            ReportWriteFailure(path);
            return false;
        }
        TextFileWriter& out = file.Writer();
        WriteHeader(out);
        if (g_meshElevationsDone != 0) {
            // "%.3f,%.3f,%.3f,%d,%d,%d" without a format parse for each of millions of lines.
            std::string lines;
            auto number = [&](int32_t v) {
                char text[16];
                lines.append(text, std::to_chars(text, text + sizeof text, v).ptr);
            };
            for (int32_t r = 1; r <= g_meshRows; ++r)
                for (int32_t c = 1; c <= g_meshColumns; ++c) {
                    const MeshNode& n = g_meshNodes.Data()[MeshNodeNumber(c, r)];
                    AppendFixed(lines, n.x, 0, 3), lines += ',';
                    AppendFixed(lines, n.y, 0, 3), lines += ',';
                    AppendFixed(lines, n.z, 0, 3), lines += ',';
                    number(n.column), lines += ',', number(n.row), lines += ',', number(n.valid), lines += "\r\n";
                    if (lines.size() >= 1 << 16) out.WriteRaw(lines), lines.clear();
                }
            out.WriteRaw(lines);
            if (CurrentOutlineReadable()) {
                out.WriteLine("OUTLINE");
                out.PrintLine("%d", g_outlineCrossingCount);
                for (int32_t i = 1; i <= g_outlineCrossingCount; ++i)
                    WriteCrossing(out, g_outlineCrossings.Data()[i], false);
            }
        }
        if (file.Commit() != ReplacingFile::kReplaced) {
            ReportWriteFailure(path);
            return false;
        }
    }
    // The range beside it; no range leaves no range file that a later read would take.
    const fs::path mbo = WithExtension(path, ".MBO");
    if (g_meshAreaPolygonCount <= 0) {
        RemoveCompanion(path, ".MBO");
        return true;
    }
    // A range that failed to be written goes: an older one would not match the mesh.
    ReplacingFile file(mbo);
    if (!file.IsOpen()) {
        ReportWriteFailure(mbo.string());
        RemoveCompanion(path, ".MBO");
        return false;
    }
    TextFileWriter& out = file.Writer();
    for (int i = 0; i < 5; ++i) out.WriteLine(kAsterisks);
    const int32_t count = std::min(g_meshAreaPolygonCount, kMeshAreaPolygonEntries);
    out.PrintLine("%d", count);
    for (int32_t i = 1; i <= count; ++i)
        out.PrintLine("%.3f,%.3f", UnsignedWhenZero(g_meshAreaPolygon[i].x, 3), UnsignedWhenZero(g_meshAreaPolygon[i].y, 3));
    if (file.Commit() != ReplacingFile::kReplaced) {
        ReportWriteFailure(mbo.string());
        RemoveCompanion(path, ".MBO");
        return false;
    }
    RemoveStaleCompanions(path, mbo);
    return true;
}

bool WriteMeshVolumeFile(const std::string& path) {
    if (!g_meshAreaDefined || !g_meshElevationsDone || !g_meshVolumeDone) return false;
    if (!NodesPresent()) {
        ShowMessage(kMeshNoNodesToWriteMessage, "", msg::kOk | msg::kIconError);
        return false;
    }
    ReplacingFile file(path);
    if (!file.IsOpen()) {
        ReportWriteFailure(path);
        return false;
    }
    TextFileWriter& out = file.Writer();
    WriteHeader(out);
    for (int32_t r = 1; r <= g_meshRows; ++r)
        for (int32_t c = 1; c <= g_meshColumns; ++c) {
            const MeshNode& n = g_meshNodes.Data()[MeshNodeNumber(c, r)];
            const auto u = [](double v) { return UnsignedWhenZero(v, 3); };
            out.PrintLine("%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%d,%d,%d,%d", u(n.x), u(n.y), u(n.z), u(n.planZ),
                          u(n.averageZ), u(n.planAverageZ), u(n.cut), u(n.fill), n.column, n.row, n.valid,
                          n.planSource);
        }
    if (CurrentOutlineReadable()) {
        out.WriteLine("OUTLINE");
        out.PrintLine("%d", g_outlineCrossingCount);
        for (int32_t i = 1; i <= g_outlineCrossingCount; ++i) WriteCrossing(out, g_outlineCrossings.Data()[i], true);
    }
    if (g_planCrossingCount > 1 && !g_planCrossings.Empty() && g_planCrossingCount < g_planCrossings.Size()) {
        for (int32_t k = 1; k <= g_planLineCount && k <= kMaxPlanLines; ++k) {
            const PlanLine& line = g_planLines[k];
            if (line.last == 0 || line.first < 1 || line.first > line.last || line.last > g_planCrossingCount)
                continue;
            out.PrintLine("PLANLINE,%d", line.number);
            out.PrintLine("%d", line.last - line.first + 1);
            for (int32_t i = line.first; i <= line.last; ++i) WriteCrossing(out, g_planCrossings.Data()[i], true);
        }
    }
    if (file.Commit() != ReplacingFile::kReplaced) {
        ReportWriteFailure(path);
        return false;
    }
    g_meshVolumeFilePath = path;
    return true;
}

namespace {
int32_t ReadMeshFileWhole(const std::string& path);
int32_t ReadPlanMeshFileWhole(const std::string& path);
int32_t ReadMeshVolumeFileWhole(const std::string& path);

// Memory that runs out while reading refuses the file with the memory message; the mesh
// is only replaced once the whole file is read.
int32_t RefusedWithoutMemory(int32_t (*read)(const std::string&), const std::string& path) {
    try {
        return read(path);
    } catch (const std::bad_alloc&) {
        ShowMemory();
        return 0;
    }
}
}  // namespace

int32_t ReadMeshFile(const std::string& path) { return RefusedWithoutMemory(ReadMeshFileWhole, path); }
int32_t ReadPlanMeshFile(const std::string& path) { return RefusedWithoutMemory(ReadPlanMeshFileWhole, path); }
int32_t ReadMeshVolumeFile(const std::string& path) { return RefusedWithoutMemory(ReadMeshVolumeFileWhole, path); }

namespace {
int32_t ReadMeshFileWhole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ReportCannotOpen(path);
        return 0;
    }
    LineSource in(f);
    std::string line;
    MeshHeader h;
    if (!ReadHeaderLine(in, line) || !ParseHeader(line, &h)) {
        std::fclose(f);
        ShowDamaged(path, in.LongLine());
        return 0;
    }
    RecordBlock<MeshNode> nodes;
    std::vector<OutlineCrossing> outline;
    if (h.done != 0) {
        bool absurd = false;
        if (!MakeNodeBlock(nodes, h.columns, h.rows, f, &absurd)) {
            std::fclose(f);
            if (absurd) ShowDamaged(path, in.LongLine());
            else ShowMemory();
            return 0;
        }
        // Every node of the grid has one line, and nothing else is there; then the outline
        // block, if any, ends the file.
        NodeCoverage covered(int64_t{h.columns} * h.rows);
        bool outlineFollows = false, damaged = false;
        while (!damaged && in.Next(line)) {
            if (IsWordLine(line, "OUTLINE")) {
                outlineFollows = true;
                break;
            }
            if (IsBlankLine(line)) continue;
            NodeLine nl;
            if (!ParseNodeLine(line, 3, false, h.columns, h.rows, &nl) ||
                !covered.Mark(MeshNodeNumberIn(h.columns, nl.column, nl.row))) {
                damaged = true;
                break;
            }
            MeshNode& n = nodes.Data()[MeshNodeNumberIn(h.columns, nl.column, nl.row)];
            n.x = nl.v[0];
            n.y = nl.v[1];
            n.z = n.planZ = nl.v[2];
            n.column = nl.column;
            n.row = nl.row;
            n.valid = nl.valid;
        }
        if (damaged || !covered.Complete() || !NodeCentresFinite(h, nodes) ||
            (outlineFollows && ReadCrossingBlock(in, false, &outline) == BlockRead::kDamaged) ||
            !OnlyBlankLinesLeft(in) || in.EndsCut()) {
            std::fclose(f);
            ShowDamaged(path, in.LongLine());
            return 0;
        }
    } else if (!OnlyBlankLinesLeft(in) || in.EndsCut()) {
        // Lines after the header of a mesh without elevations are no part of it.
        std::fclose(f);
        ShowDamaged(path, in.LongLine());
        return 0;
    }
    std::fclose(f);
    const RangeFile range = ReadRangeFile(path);
    if (range.state == RangeFile::kDamaged) {
        ShowDamaged(range.path, range.longLine);
        return 0;
    }
    RecordBlock<OutlineCrossing> crossings;
    int32_t capacity = 0;
    if (!outline.empty() && !FillCrossingBlock(crossings, outline, &capacity)) outline.clear();  // read as empty

    ResetMeshResults();
    ApplyHeader(h);
    g_meshFilePath = path;
    if (h.done != 0) {
        g_meshNodes.Swap(nodes);
        g_showMesh = -1;
        g_showMeshElevations = 0;
        InstallOutline(crossings, static_cast<int32_t>(outline.size()), capacity);
    } else {
        // A mesh without elevations has no nodes, and its node count says so.
        GrowMeshNodeBlock(0);
        g_meshNodeCount = 0;
        g_outlineCrossingCount = 0;
    }
    InstallRange(range);
    return 1;
}

int32_t ReadPlanMeshFileWhole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ReportCannotOpen(path);
        return 0;
    }
    LineSource in(f);
    std::string line;
    MeshHeader h;
    if (!ReadHeaderLine(in, line) || !ParseHeader(line, &h)) {
        std::fclose(f);
        ShowDamaged(path, in.LongLine());
        return 0;
    }
    const char* mismatch = nullptr;
    if (h.done == 0) mismatch = kPlanMeshNotComputedMessage;
    if (!WithinDecimalTolerance(h.originX, g_meshOriginX, 0.01) ||
        !WithinDecimalTolerance(h.originY, g_meshOriginY, 0.001))
        mismatch = kPlanMeshOriginMessage;
    // Rotations are directions: one is compared with the other's turn nearest it, so that
    // 359.999 and 0.001 lie 0.002 apart. Moved by whole turns, a value keeps the rounding of
    // the decimal it was near 360; the comparison where both lie there allows for it.
    const double turns = 360 * std::round((h.rotation - g_meshRotation) / 360);
    if (!WithinDecimalTolerance(h.rotation - turns, g_meshRotation, 0.01) &&
        !WithinDecimalTolerance(h.rotation, g_meshRotation + turns, 0.01))
        mismatch = kPlanMeshRotationMessage;
    if (!WithinDecimalTolerance(h.pitchLength, g_meshPitchLength, 0.01) ||
        !WithinDecimalTolerance(h.pitchWidth, g_meshPitchWidth, 0.001))
        mismatch = kPlanMeshPitchMessage;
    if (h.columns != g_meshColumns || h.rows != g_meshRows) mismatch = kPlanMeshCountMessage;
    for (int32_t k = 1; k <= g_planLineCount && k <= kMaxPlanLines; ++k)
        if (g_planLines[k].path.find(path) != std::string::npos) {
            std::fclose(f);
            ShowMessage(kPlanMeshDuplicateMessage, "", msg::kOk | msg::kIconError);
            return 0;
        }
    if (mismatch) {
        std::fclose(f);
        ShowMessage(mismatch, "", msg::kOk | msg::kIconError);
        return 0;
    }
    if (!PlanLineCountFits(g_planLineCount + 1)) {
        std::fclose(f);
        return 0;
    }
    const int32_t number = g_planLineCount + 1;

    // Node lines: one for every node of the grid and nothing else, then the outline block,
    // if any, ends the file.
    struct PlanValue {
        int32_t node;
        double z;
    };
    std::vector<PlanValue> values;
    std::vector<OutlineCrossing> outline;
    double firstTwo[2][2] = {};  // where the file's nodes (1, 1) and (2, 1) stand
    NodeCoverage covered(int64_t{g_meshColumns} * g_meshRows);
    bool outlineFollows = false, damaged = false;
    while (in.Next(line)) {
        if (IsWordLine(line, "OUTLINE")) {
            outlineFollows = true;
            break;
        }
        if (IsBlankLine(line)) continue;
        NodeLine nl;
        if (!ParseNodeLine(line, 3, false, g_meshColumns, g_meshRows, &nl) ||
            !covered.Mark(MeshNodeNumberIn(g_meshColumns, nl.column, nl.row))) {
            damaged = true;
            break;
        }
        const auto node = static_cast<int32_t>(MeshNodeNumberIn(g_meshColumns, nl.column, nl.row));
        if (nl.valid != 0) values.push_back({node, nl.v[2]});
        if (nl.row == 1 && nl.column <= 2) firstTwo[nl.column - 1][0] = nl.v[0], firstTwo[nl.column - 1][1] = nl.v[1];
    }
    if (damaged || !covered.Complete() ||
        (outlineFollows && ReadCrossingBlock(in, false, &outline) == BlockRead::kDamaged) || !OnlyBlankLinesLeft(in) ||
        in.EndsCut()) {
        std::fclose(f);
        ShowDamaged(path, in.LongLine());
        return 0;
    }
    std::fclose(f);
    // The header does not tell a plain grid from the equilateral lattice, whose columns
    // stand closer: of few columns the two can have the same counts, and the plan's
    // elevations would land beside the nodes they belong to.
    if (g_meshColumns >= 2 && !g_meshNodes.Empty() && MeshNodeNumber(2, 1) < g_meshNodes.Size()) {
        const MeshNode* nodes = g_meshNodes.Data();
        const MeshNode &first = nodes[MeshNodeNumber(1, 1)], &next = nodes[MeshNodeNumber(2, 1)];
        const int32_t planLayout = MeshLayoutOf(firstTwo[0][0], firstTwo[0][1], firstTwo[1][0], firstTwo[1][1]);
        const int32_t layout = MeshLayoutOf(first.x, first.y, next.x, next.y);
        if (planLayout != kMeshLayoutNeither && layout != kMeshLayoutNeither && planLayout != layout) {
            ShowMessage(kPlanMeshPitchMessage, "", msg::kOk | msg::kIconError);
            return 0;
        }
    }

    PlanLine& plan = g_planLines[number];
    plan = PlanLine{};
    plan.path = path;
    plan.number = number;
    if (!outline.empty()) {
        const int64_t need = int64_t{g_planCrossingCount} + static_cast<int64_t>(outline.size()) + 1;
        bool room = need < g_planCrossings.Size() && !g_planCrossings.Empty();
        if (!room && 2 * need < INT32_MAX && GrowPlanCrossingBlock(static_cast<int32_t>(2 * need)) == 0) {
            g_planCrossingCapacity = static_cast<int32_t>(2 * need);
            room = true;
        }
        if (room) {  // else the block is read as empty
            plan.first = g_planCrossingCount + 1;
            for (const OutlineCrossing& e : outline) g_planCrossings.Data()[++g_planCrossingCount] = e;
            plan.last = g_planCrossingCount;
            g_planCrossings.Data()[g_planCrossingCount + 1] = g_planCrossings.Data()[plan.first];
            ++g_planCrossingCount;
        }
    }
    g_planLineCount = number;
    for (const PlanValue& v : values) {
        MeshNode& n = g_meshNodes.Data()[v.node];
        n.planZ = v.z;
        n.planSource = number;
    }
    g_meshPlanDone = 1;
    return 1;
}

int32_t ReadMeshVolumeFileWhole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ReportCannotOpen(path);
        return 0;
    }
    LineSource in(f);
    std::string line;
    MeshHeader h;
    if (!ReadHeaderLine(in, line) || !ParseHeader(line, &h)) {
        std::fclose(f);
        ShowDamaged(path, in.LongLine());
        return 0;
    }
    if (h.done == 0) {
        std::fclose(f);
        if (in.EndsCut()) {
            ShowDamaged(path, in.LongLine());
            return 0;
        }
        ResetMeshResults();
        ApplyHeader(h);
        g_meshFilePath = path;
        GrowMeshNodeBlock(0);
        g_meshNodeCount = 0;
        g_outlineCrossingCount = 0;
        g_showMesh = -1;
        g_showMeshElevations = 0;
        // Without nodes there is no plan surface to compute with.
        ShowMessage("標高計算されていません");
        return 1;
    }
    RecordBlock<MeshNode> nodes;
    bool absurd = false;
    if (!MakeNodeBlock(nodes, h.columns, h.rows, f, &absurd)) {
        std::fclose(f);
        if (absurd) ShowDamaged(path, in.LongLine());
        else ShowMemory();
        return 0;
    }
    // Node lines: one for every node of the grid and nothing else; then the outline block
    // and the plan blocks, if any, and nothing else.
    bool haveLine = false;  // `line` holds a line not handled yet
    bool damaged = false;
    NodeCoverage covered(int64_t{h.columns} * h.rows);
    while ((haveLine = in.Next(line))) {
        if (IsWordLine(line, "OUTLINE") || IsPlanLineHeader(line)) break;
        if (IsBlankLine(line)) continue;
        NodeLine nl;
        if (!ParseNodeLine(line, 8, true, h.columns, h.rows, &nl) ||
            !covered.Mark(MeshNodeNumberIn(h.columns, nl.column, nl.row))) {
            damaged = true;
            break;
        }
        MeshNode& n = nodes.Data()[MeshNodeNumberIn(h.columns, nl.column, nl.row)];
        n.x = nl.v[0];
        n.y = nl.v[1];
        n.z = nl.v[2];
        n.planZ = nl.v[3];
        n.averageZ = nl.v[4];
        n.planAverageZ = nl.v[5];
        n.cut = nl.v[6];
        n.fill = nl.v[7];
        n.column = nl.column;
        n.row = nl.row;
        n.valid = nl.valid;
        n.planSource = nl.planSource;
    }
    std::vector<OutlineCrossing> outline;
    if (!damaged && haveLine && IsWordLine(line, "OUTLINE")) {
        damaged = ReadCrossingBlock(in, true, &outline) == BlockRead::kDamaged;
        haveLine = false;
    }
    struct PlanBlock {
        int32_t number;
        std::vector<OutlineCrossing> entries;
    };
    std::vector<PlanBlock> plans;
    while (!damaged) {
        if (!haveLine && !(haveLine = in.Next(line))) break;
        haveLine = false;
        if (IsBlankLine(line)) continue;
        PlanBlock block{0, {}};
        if (!IsPlanLineHeader(line, &block.number)) {
            damaged = true;
            break;
        }
        if (static_cast<int32_t>(plans.size()) >= kMaxPlanLines) {
            std::fclose(f);
            PlanLineCountFits(kMaxPlanLines + 1);
            return 0;
        }
        damaged = ReadCrossingBlock(in, true, &block.entries) == BlockRead::kDamaged;
        plans.push_back(std::move(block));
    }
    if (damaged || !covered.Complete() || !NodeCentresFinite(h, nodes) || in.EndsCut()) {
        // The nodes read so far are no volume result.
        std::fclose(f);
        ShowDamaged(path, in.LongLine());
        return 0;
    }
    std::fclose(f);

    RecordBlock<OutlineCrossing> crossings;
    int32_t capacity = 0;
    if (!outline.empty() && !FillCrossingBlock(crossings, outline, &capacity)) outline.clear();
    // The plan list: each line's entries and the counted copy of its first one.
    std::vector<OutlineCrossing> planList;
    std::vector<PlanLine> planLines;
    for (const PlanBlock& b : plans) {
        PlanLine pl;
        pl.number = b.number;
        if (!b.entries.empty()) {
            pl.first = static_cast<int32_t>(planList.size()) + 1;
            planList.insert(planList.end(), b.entries.begin(), b.entries.end());
            pl.last = static_cast<int32_t>(planList.size());
            planList.push_back(b.entries.front());
        }
        planLines.push_back(pl);
    }
    RecordBlock<OutlineCrossing> planBlock;
    int32_t planCapacity = 0;
    bool planRead = true;
    if (!planList.empty()) {
        const int32_t count = static_cast<int32_t>(planList.size());
        planCapacity = 2 * count;
        planRead = planBlock.Resize(planCapacity + 1, 8192) == 0;
        if (planRead)
            for (int32_t i = 0; i < count; ++i) planBlock.Data()[i + 1] = planList[i];
    }

    ResetMeshResults();
    ApplyHeader(h);
    g_meshFilePath = path;
    g_meshNodes.Swap(nodes);
    InstallOutline(crossings, static_cast<int32_t>(outline.size()), capacity);
    if (planRead) {
        g_planCrossings.Swap(planBlock);
        g_planCrossingCount = static_cast<int32_t>(planList.size());
        if (!planList.empty()) g_planCrossingCapacity = planCapacity;
        for (size_t i = 0; i < planLines.size(); ++i) g_planLines[i + 1] = planLines[i];
        g_planLineCount = static_cast<int32_t>(planLines.size());
    }
    g_meshVolumeDone = 1;
    g_meshPlanDone = 1;
    g_showMesh = -1;
    g_showMeshElevations = 0;
    return 1;
}
}  // namespace

void RefitViewAfterMeshRead() {
    ComputeDataExtents(0);
    g_birdsEyeTilt = -0.2;
    ClearViewHistory();
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

bool OpenMeshFile() {
    const std::string chosen = OpenDialog("メッシュデータ読み込み", kMeshFilter);
    if (chosen.empty()) return false;
    const bool read = ReadMeshFile(chosen) == 1;
    RefitViewAfterMeshRead();
    return read;
}

bool SaveMeshFile() {
    FileDialogRequest request;
    request.save = true;
    request.title = "メッシュデータ書き込み";
    request.filter = kMeshFilter;
    request.defaultExtension = "MSH";
    request.folder = g_workFolder;
    request.fileName = g_meshFilePath;
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return false;
    g_lastFolder = FolderOfPath(chosen);
    g_meshFilePath = WithDefaultExtension(chosen, "MSH");
    return WriteMeshFile(g_meshFilePath);
}

bool OpenPlanMeshFile() {
    const std::string chosen = OpenDialog("計画メッシュデータ読み込み", kMeshFilter);
    if (chosen.empty()) return false;
    return ReadPlanMeshFile(chosen) == 1;
}

std::string SaveMeshVolumeFile() {
    if (!g_meshAreaDefined || !g_meshElevationsDone || !g_meshVolumeDone) {
        ShowMessage(kMeshVolumeNotComputedMessage, "", msg::kOk | msg::kIconError);
        return "";
    }
    FileDialogRequest request;
    request.save = true;
    request.title = "メッシュ土量データ書き込み";
    request.filter = kMeshVolumeFilter;
    request.defaultExtension = "MVO";
    request.folder = g_workFolder;
    request.fileName = WithExtension(g_meshFilePath, ".MVO").string();
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return "";
    g_lastFolder = FolderOfPath(chosen);
    const std::string path = WithDefaultExtension(chosen, "MVO");
    return WriteMeshVolumeFile(path) ? path : "";
}

bool OpenMeshVolumeFile() {
    const std::string chosen = OpenDialog("メッシュ土量ファイルの選択", kMeshVolumeFilter);
    if (chosen.empty()) return false;
    if (ReadMeshVolumeFile(chosen) != 1) return false;
    RefitViewAfterMeshRead();
    return true;
}
