#include "shell/host_channel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "exchange/delimited_text.h"
#include "exchange/dxf_points.h"
#include "exchange/import_request.h"
#include "exchange/point_file_reader.h"
#include "model/auto_outline.h"
#include "model/bnd_file.h"
#include "model/document_services.h"
#include "model/file_report.h"
#include "model/duplicate_points.h"
#include "model/outline_edit.h"
#include "model/outline_hole_files.h"
#include "model/pick_reset.h"
#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "model/tri_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/shared_memory.h"
#include "platform/text_io.h"
#include "pointedit/unused_points.h"
#include "shell/quiet_mode.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "view/display_flags.h"
#include "view/view_history.h"
#include "view/view_navigation.h"
#include "view/view_state.h"
#include "view/view_transform.h"
#include "volume/mesh_data.h"
#include "volume/mesh_files.h"
#include "volume/mesh_from_tin.h"
#include "volume/mesh_volume.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kDone = "正常終了";

// The bytes of a string field before its NUL, never beyond the field.
std::string FieldBytes(const char* field) { return std::string(field, strnlen(field, kHostStringBytes)); }

// A path field of the block as a file name of this system. The host writes CP932; a host
// that writes UTF-8 is understood too, but UTF-8 bytes are often CP932 text as well (日本,
// 表ソ能, 髙①), while CP932 kana and kanji are almost never valid UTF-8. Where the two
// readings differ, a file to read is taken in UTF-8 when only that reading names something
// that exists; a file to create is taken in UTF-8 unless only the CP932 reading's folder
// exists.
std::string HostPath(std::string_view bytes, const std::function<bool(const std::string&)>& exists,
                     bool toCreate) {
    const std::string cp932 = Cp932OrUtf8ToUtf8(bytes);
    if (cp932 == bytes || !IsValidUtf8(bytes)) return cp932;
    std::string utf8(bytes);
    if (toCreate) return exists(cp932) && !exists(utf8) ? cp932 : utf8;
    return exists(utf8) && !exists(cp932) ? utf8 : cp932;
}

// A file to read, named with `suffix` added.
std::string InputPath(const char* field, const char* suffix = "") {
    return HostPath(
        FieldBytes(field), [suffix](const std::string& p) { return !FindFileNoCase(p + suffix).empty(); }, false);
}

// A mesh or data path without extension names a file only with a name after its folder:
// an empty one would read ".MSH" or ".RND" of whatever folder is current.
bool NamesFile(const std::string& stem) { return !fs::path(stem).filename().empty(); }

// A base path to save beside: its folder must exist.
std::string OutputPath(const char* field) {
    return HostPath(
        FieldBytes(field),
        [](const std::string& p) {
            const fs::path folder = fs::path(p).parent_path();
            std::error_code ec;
            return fs::is_directory(folder.empty() ? fs::path(".") : folder, ec);
        },
        true);
}
bool Terminated(const char* field) { return memchr(field, '\0', kHostStringBytes) != nullptr; }

void SetText(ExternalCommandBlock& block, const std::string& utf8) {
    const std::string cp932 = Utf8ToCp932(utf8);
    const size_t n = Cp932PrefixLength(cp932, kHostStringBytes - 1);
    std::memcpy(block.resultText, cp932.data(), n);
    std::memset(block.resultText + n, 0, kHostStringBytes - n);
}

void Result(ExternalCommandBlock& block, int32_t code, const std::string& text) {
    block.resultCode = code;
    SetText(block, text);
}

void ClearData() {
    g_pointsPresent = 0;
    g_pointCount = 0;
    g_tinPresent = 0;
    g_tinEdgeCount = 0;
    g_meshAreaDefined = 0;
    g_meshElevationsDone = 0;
    g_meshRows = 0;
    g_meshColumns = 0;
    ClearOutline();
    ClearPicks();
    ClearPickList();
    if (g_points) SetPointEndMarker();
    if (g_tinEdges) SetTinEndRecord();
    // The levels were the survey's that is gone; a save of the next one would write them.
    ForgetElevationTable();
}

void ResetMeshParams(double pitch) {
    g_meshRotation = 0;
    g_meshPitchLength = g_meshPitchWidth = pitch;
    g_meshVolumeZeroLimit = 0;
    g_meshAreaPolygonCount = 0;
    g_draggedMeshVertex = 0;
    g_meshAreaDefined = 0;
    g_meshElevationsDone = 0;
    g_meshPlanDone = 0;
    g_meshVolumeDone = 0;
    g_meshSectionDirection = 0;
    g_meshStationNameStyleV = 0;
    g_meshStationNameStyleH = 0;
    g_meshAverageDigits = 3;
    g_meshVolumeDigits = 3;
}

// Quiet for the steps that would ask or report; the previous state back on every way out.
class QuietScope {
public:
    QuietScope() : m_saved(g_quietMode) { g_quietMode = 1; }
    ~QuietScope() { g_quietMode = m_saved; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    int32_t m_saved;
};

// Drive, folder and file name of a path: the path without its extension.
std::string WithoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// The regular file under that name in any letter case; the name itself when nothing is
// there (its reader then says so), empty when something other than a file is.
std::string FindFileOrPath(const std::string& wanted) {
    const fs::path found = FindFileNoCase(wanted);
    if (!found.empty()) return found.string();
    std::error_code ec;
    return fs::exists(fs::symlink_status(wanted, ec)) ? std::string() : wanted;
}

// Inputs are regular files: a device never ends and a FIFO waits for a writer, and the
// host waits for its answer.
bool RegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A path field counts only when it is longer than 4 characters.
bool Present(const std::string& path) { return path.size() > 4; }

// Writes the outline's vertices 1..n as coordinate lines; when a write fails, the file that
// was there stays as it was.
bool WriteOutlineCoordinates(const fs::path& path) {
    ReplacingFile file(path);
    TextFileWriter& out = file.Writer();
    if (!out.IsOpen()) return false;
    const int32_t n = g_outline.Count();
    for (int32_t k = 1; k <= n; ++k) {
        const RandomPoint& p = g_points[g_outline[k]];
        // A value that prints as zero has no sign: "-0.0000" is a value of its own to some readers.
        out.PrintLine("%.4f, %.4f, %.4f", UnsignedWhenZero(p.x, 4), UnsignedWhenZero(p.y, 4),
                      UnsignedWhenZero(p.z, 4));
    }
    return file.Commit() == ReplacingFile::kReplaced;
}

bool ReadOnlyFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return false;
    constexpr auto kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (st.permissions() & kWrite) == fs::perms::none;
}

// A result file the user made read-only is neither written over nor removed: a host's
// request must not undo that protection.
void RemoveUnlessReadOnly(const fs::path& path) {
    if (!ReadOnlyFile(path)) RemovePartialFile(path);
}

// One input file by its kind; the plot mode of new points is 3. Anything but a regular
// file reads nothing. Quiet: the host waits for a whole result, so the read is not offered
// to be stopped.
void ReadInputFile(const std::string& path, int kind) {
    if (!RegularFile(path)) return;
    QuietScope quiet;
    if (kind == 9) {
        ReadDelimitedPointText(path, 0, 3, 0, 0);
    } else if (kind == 10) {
        const int32_t earlier = g_pointCount;
        ReadDxfEntitiesAsPoints(path, 0, 3, 0, 0);
        SwapPointXYFrom(earlier);
    } else if (kind == 0) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return;
        ReadImportPointFile(file, kImportKindRnd, 0, 3, 0, 0);
        std::fclose(file);
    }
}

// The files of one result, in the order they are put in place.
constexpr const char* kResultExtensions[] = {".RND", ".TRI", ".BND", ".MSH", ".MBO"};

// Writes base.RND, .TRI, .BND and (with a mesh) .MSH as one set; false when any of them
// failed. The host reads them together: each is written apart first and put in place only
// when all are whole, so that a failure leaves the earlier set as it was, never a new .RND
// beside an earlier request's .TRI; a file of the set this result has none of is removed.
bool SaveHostResult(const std::string& rndPath) {
    // The request's points now stand in place of those that the edges a load left out of a
    // .TRI there named, and no one is there to answer whether to write over it: it would stay
    // beside points it no longer fits, and the request fail.
    NotePartlyReadTri(fs::path(), 0);
    std::string pattern = (TempFolder() / "hostset.XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    struct Stage {
        fs::path folder;
        ~Stage() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } stage{pattern};
    const std::string staged = (stage.folder / fs::path(rndPath).filename()).string();
    if (!WriteRndFile(staged, nullptr)) return false;
    if (g_tinPresent != 0 && g_tinEdgeCount > 0 && WriteTriFile(staged) != 0) return false;
    if (g_outline.Count() > 0 && WriteBndFile(staged) != 0) return false;
    if (g_meshAreaDefined && !WriteMeshFile(WithoutExtension(staged) + ".MSH")) return false;

    const std::string stem = WithoutExtension(rndPath);
    for (const char* extension : kResultExtensions)
        if (ReadOnlyFile(stem + extension)) return false;
    std::vector<std::unique_ptr<ReplacingFile>> files;
    std::vector<std::string> absent;
    std::vector<char> buffer(1 << 20);
    for (const char* extension : kResultExtensions) {
        const std::string from = WithoutExtension(staged) + extension;
        std::error_code ec;
        if (!fs::exists(from, ec)) {
            absent.push_back(stem + extension);
            continue;
        }
        auto file = std::make_unique<ReplacingFile>(stem + extension);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(from.c_str(), "rb"), std::fclose);
        if (!file->IsOpen() || !in) return false;
        while (const size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get()))
            file->Writer().WriteRaw(std::string_view(buffer.data(), n));
        if (std::ferror(in.get()) || !file->Finish()) return false;
        files.push_back(std::move(file));
    }
    for (const auto& file : files) {
        if (file->Commit() == ReplacingFile::kReplaced) continue;
        // Some are in place already: no part of the set may pass for the whole.
        for (const char* extension : kResultExtensions) RemovePartialFile(stem + extension);
        return false;
    }
    for (const std::string& path : absent) RemovePartialFile(path);
    return true;
}

constexpr const char* kSaveFailed = "結果ファイル保存失敗";
// A mesh the request's numbers cannot lay: its pitch is no number or far below the extent.
constexpr int32_t kMeshRefusedCode = 96;
constexpr const char* kNoMemory = "メモリ不足で実行できません。";
constexpr const char* kBadBlockPitch = "メッシュピッチが不適切";
constexpr const char* kBadMshHeader = "作業前MSHファイル異常";
constexpr const char* kBadZeroVolumeLimit = "土量ゼロ判定値が不適切";
}  // namespace

void ReadBndOutline(const std::string& inputPath, std::string* copyPath) {
    if (copyPath) copyPath->clear();
    ClearOutline();
    const fs::path bnd = FindFileNoCase(WithoutExtension(inputPath) + ".BND");
    if (bnd.empty() || g_pointCount <= 2) return;
    std::FILE* file = std::fopen(bnd.c_str(), "rb");
    if (!file) return;
    std::string line;
    bool headerRead = true;
    for (int i = 0; i < 7 && headerRead; ++i) headerRead = ReadTextLine(file, line);
    // The count in the file is a claim: the outline list's room and the lines that follow bound it.
    int32_t n = 0;
    if (!headerRead || !ParseIntegerField(line, 0, kIndexListMaxVertices, &n)) n = 0;
    int32_t taken = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (!ReadTextLine(file, line) || line.empty() || static_cast<unsigned char>(line[0]) < 0x20) break;
        int32_t a = 0;
        if (!ParseIntegerField(line, 1, g_pointCount, &a)) break;
        WritePoints()[a].flags = kPointFlagOutline;
        g_outline[i] = static_cast<int32_t>(a);
        g_outline[0] = taken = i;
    }
    std::fclose(file);
    // An outline not taken leaves no vertex flag behind.
    if (taken == n && n > 2) {
        g_outline[n + 1] = g_outline[1];
    } else {
        ClearOutline();
        return;
    }
    if (!copyPath) return;
    const fs::path copy = TempFolder() / "TEMPBND.BN2";
    if (!WriteOutlineCoordinates(copy)) {
        ClearOutline();
        return;
    }
    *copyPath = copy.string();
}

int CheckBndClosed(const std::string& inputPath) {
    if (ClassifyInputExtension(inputPath) != 0) return 0;
    const fs::path bnd = FindFileNoCase(WithoutExtension(inputPath) + ".BND");
    std::FILE* file = bnd.empty() ? nullptr : std::fopen(bnd.c_str(), "rb");
    if (!file) return 0;
    ReadBndFile(file);
    std::fclose(file);
    const int32_t n = g_outline.Count();
    if (n > 2 && g_outline[1] == g_outline[n + 1]) return 1;
    // What is no closed outline is not kept: the points are renumbered next, and the
    // outline would name points that have moved or are gone.
    ClearOutline();
    return 0;
}

void SwapPointXYFrom(int32_t earlierCount) {
    if (!g_importRequest.swapXY || !g_points) return;
    for (int32_t i = std::max(earlierCount, 0) + 1; i <= g_pointCount; ++i) std::swap(WritePoints()[i].x, WritePoints()[i].y);
}

void MarkFlaggedPointsInvalid() {
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (WritePoints()[i].outside != 0) WritePoints()[i].invalid = 1;
}

int WriteBn5Points(const std::string& inputPath) {
    if (g_outline.Count() <= 2) return 0;
    const std::string stem = WithoutExtension(inputPath);
    const fs::path bn2 = FindFileNoCase(stem + ".BN2");
    if (!bn2.empty() && ReadOnlyFile(bn2)) return 0;
    if (ReadOnlyFile(stem + ".BN5")) return 0;
    return WriteOutlineCoordinates(stem + ".BN5") ? -5 : 0;
}

int ClassifyInputExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 9;
    std::string ext = path.substr(dot, 4);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".RND") return 0;
    if (ext == ".DXF") return 10;
    if (ext == ".BN2") return 200;
    return 9;
}

void ReorderOutlinePointsFirst() {
    const int32_t n = g_outline.Count();
    if (n <= 0 || n > g_pointCount || !g_points) return;
    for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].multiUse = 0;
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t p = g_outline[k];
        if (p < 1 || p > g_pointCount || g_points[p].multiUse != 0) return;  // damaged outline: left alone
        WritePoints()[p].multiUse = k;
    }
    int32_t j = 1;
    for (int32_t i = 1; i <= n; ++i) {
        if (g_points[i].multiUse != 0) continue;
        if (j <= i) j = i + 1;
        while (j <= g_pointCount && g_points[j].multiUse == 0) ++j;
        if (j > g_pointCount) return;
        std::swap(WritePoints()[i], WritePoints()[j]);
    }
    for (int32_t i = 1; i <= n; ++i) g_outline[g_points[i].multiUse] = i;
    g_outline[n + 1] = g_outline[1];
    // The end record follows the kept points.
    WritePoints()[n + 1] = WritePoints()[g_pointCount + 1];
    g_pointCount = n;
}

int ReadMshHeader(const std::string& pathWithoutExtension) {
    ResetMeshParams(1.0);
    if (!NamesFile(pathWithoutExtension)) return 0;
    const auto path = FindFileNoCase(pathWithoutExtension + ".MSH");
    if (path.empty()) return 0;
    // The lines end as the mesh reader takes them, a lone CR too: the host's mesh is that file.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return 0;
    std::string line;
    bool whole = true;
    for (int i = 0; i < 6 && whole; ++i) {
        whole = ReadTextLine(in, line);
        if (line.size() > 1000) line.resize(1000);
    }
    std::fclose(in);
    if (!whole) return 0;
    std::vector<std::string> fields(1);
    int commas = 0;
    for (char c : line) {
        if (c == ',') {
            if (++commas == 10) break;
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (commas < 9) return 0;
    // Every field whole: a header that is no mesh frame is refused, the start frame kept.
    double values[7];
    int32_t columns = 0, rows = 0;
    for (int i = 0; i < 7; ++i)
        if (!ParseNumberField(fields[i], &values[i])) return 0;
    if (!ParseIntegerField(fields[8], INT32_MIN, INT32_MAX, &columns) ||
        !ParseIntegerField(fields[9], INT32_MIN, INT32_MAX, &rows))
        return 0;
    double* doubles[] = {&g_meshOriginX, &g_meshOriginY, &g_meshRotation, &g_meshLength,
                         &g_meshWidth,   &g_meshPitchLength, &g_meshPitchWidth};
    for (int i = 0; i < 7; ++i) *doubles[i] = values[i];
    g_meshColumns = columns;
    g_meshRows = rows;
    g_meshElevationsDone = 0;
    g_meshAreaDefined = 1;
    g_showMesh = 1;
    return commas;
}

void CalcHostMeshExtent(double pitch) {
    const double p = pitch < 0.001 ? 1.0 : pitch;
    ResetMeshParams(p);
    g_meshOriginX = g_meshOriginY = 0;
    if (!g_points || g_pointCount < 1) return;
    double minX = g_points[1].x, maxX = minX, minY = g_points[1].y, maxY = minY;
    auto take = [&](const RandomPoint& r) {
        minX = std::min(minX, r.x);
        maxX = std::max(maxX, r.x);
        minY = std::min(minY, r.y);
        maxY = std::max(maxY, r.y);
    };
    if (g_tinEdgeCount > 0 && g_tinEdges) {
        for (int32_t e = 1; e <= g_tinEdgeCount; ++e) {
            for (int32_t end : {g_tinEdges[e].a, g_tinEdges[e].b}) {
                const int32_t i = std::abs(end);
                if (i >= 1 && i <= g_pointCount) take(g_points[i]);
            }
        }
    } else {
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (g_points[i].invalid == 0 && g_points[i].outside == 0) take(g_points[i]);
    }
    g_meshOriginX = p * std::floor(minX / p);
    g_meshOriginY = p * std::floor(minY / p);
    g_meshLength = p * (std::floor(maxX / p) + 1.2) - g_meshOriginX;
    g_meshWidth = p * (std::floor(maxY / p) + 1.2) - g_meshOriginY;
    g_meshAreaDefined = 1;
    g_showMesh = 1;
}

namespace {
// One request: the block, the extra file paths after it and what the common start set up.
struct HostRun {
    ExternalCommandBlock& block;
    const char* extraFiles;  // extraFileCount fields of kHostStringBytes, checked against the mapping
    std::string& documentPath;
    std::string base;
    double tolerance = 0.000001;
    int32_t keepMode = kKeepHighest;
    std::string tempCopy;  // the outline copy made for this request, removed at its end
    // The extent the rolling radius is a share of: that of the request's points only, as a
    // route or drawing loaded beside them is not what the host asked to outline.
    double extent = 0;
    bool extentTaken = false;
    void TakeExtent() {
        extent = RandomPointsExtentSize();
        extentTaken = true;
    }
};

// The rolling radius of the automatic outline, from the extent taken last.
double RollingRadius(const HostRun& run) {
    const ExternalCommandBlock& b = run.block;
    double l = b.edgeLengthMode ? b.edgeLength * 0.5 : run.extent * b.edgeLength * 0.01;
    if (!(l >= 0.0001)) l = run.extent + 1;
    return l;
}

// The request's duplicate removal. A tolerance that merges a survey of three points or more
// into fewer is no tolerance of that survey: its points stay as they were read (as far as
// memory allows the copy), and false.
bool RemoveRequestDuplicates(const HostRun& run) {
    const int32_t before = g_pointCount;
    std::vector<RandomPoint> read;
    if (before >= 3 && g_points) {
        try {
            read.assign(g_points + 1, g_points + before + 2);
        } catch (const std::bad_alloc&) {
            read.clear();
        }
    }
    RemoveDuplicatePoints(run.tolerance, run.keepMode);
    if (before < 3 || g_pointCount >= 3) return true;
    if (!read.empty()) {
        std::copy(read.begin(), read.end(), WritePoints().Data() + 1);
        g_pointCount = before;
    }
    return false;
}

std::string ExtraFile(const HostRun& run, int32_t i) {
    return InputPath(run.extraFiles + static_cast<size_t>(i) * kHostStringBytes);
}

// The first input file of commands 1, 2 and 5. `copyPath` is given when the outline of an
// RND file is to be kept as a coordinate copy.
void ReadFirstFile(const std::string& first, std::string* copyPath, bool& fromCoordinateFile) {
    const int kind = ClassifyInputExtension(first);
    if (kind == 200) {
        if (RegularFile(first)) LoadOutlineFile(first);
        if (g_outline.Count() > 0) fromCoordinateFile = true;
        ComputeDataExtents(0);
        return;
    }
    ReadInputFile(first, kind);
    if (kind == 0) ReadBndOutline(first, copyPath);
}

// Commands 1 and 2: input files, outline, TIN, mesh, saved beside the base path.
void BuildFromInputFiles(HostRun& run, int32_t command) {
    ExternalCommandBlock& b = run.block;
    // Nothing saved, nothing to adopt: the base file is not this request's.
    auto refuse = [&run](int32_t code, const char* text) {
        run.documentPath.clear();
        Result(run.block, code, text);
    };
    ClearData();
    const std::string first = InputPath(b.firstInputFile);
    bool fromCoordinateFile = false;
    bool copyMade = false;
    if (b.firstFileFlag && Present(first)) {
        ReadFirstFile(first, &run.tempCopy, fromCoordinateFile);
        if (ClassifyInputExtension(first) == 200) run.TakeExtent();
        if (ClassifyInputExtension(first) == 0) {
            if (g_outline.Count() > 2) {
                copyMade = !run.tempCopy.empty();
                if (b.extraFileCount > 0) ReorderOutlinePointsFirst();
            } else {
                run.tempCopy.clear();
            }
        }
        if (g_pointCount != 0) g_pointsPresent = -1;
        if (g_pointCount > 2 && g_outline.Count() < 3) {
            ComputeDataExtents(0);
            run.TakeExtent();
            if (CheckBndClosed(first) != 1) {
                if (!RemoveRequestDuplicates(run) || BuildAutoOutline(RollingRadius(run)) != kAutoOutlineDone) {
                    refuse(90, "外周計算パラメータが不適切");
                    return;
                }
            }
            if (b.extraFileCount > 0) ReorderOutlinePointsFirst();
        } else if (g_pointCount <= 2 && g_outline.Count() < 3) {
            refuse(91, "外周ファイルにデータがありません");
            return;
        }
    }
    for (int32_t i = 0; i < b.extraFileCount; ++i) {
        const std::string path = ExtraFile(run, i);
        if (!Present(path)) continue;
        const int kind = ClassifyInputExtension(path);
        if (kind != 200) ReadInputFile(path, kind);
    }
    if (g_pointCount <= 3) {
        refuse(92, "ファイル内にデータがありません");
        return;
    }
    g_pointsPresent = -1;
    if (g_outline.Count() > 2) {
        if (b.deleteFlag) {
            QuietScope quiet;
            DeleteUnusedPoints();
        } else {
            OrientPolygonClockwise(g_outline);
            MarkPointsInPolygonRaster(g_outline, 0);
            MarkFlaggedPointsInvalid();
        }
    }
    ClearOutline();
    if (!RemoveRequestDuplicates(run)) {
        refuse(90, "外周計算パラメータが不適切");
        return;
    }
    // An extent left by what was loaded before would give another outline for the same
    // request.
    if (!run.extentTaken) run.TakeExtent();
    const double radius = RollingRadius(run);
    int32_t outlineResult = kAutoOutlineDone;
    if (!fromCoordinateFile && !copyMade) {
        outlineResult = BuildAutoOutline(radius);
    } else {
        // The outline is read again by its coordinates: the point numbers have changed.
        ClearOutline();
        if (fromCoordinateFile) LoadOutlineFile(first);
        if (copyMade) LoadOutlineFile(run.tempCopy);
        const int32_t n = g_outline.Count();
        if (n >= 3 && n <= kIndexListMaxVertices + 1 && !b.keepOutlineFlag) {
            ClearPicks();
            for (int32_t k = 0; k <= std::min(n + 1, kIndexListEntries - 1); ++k) g_pickList2[k] = g_outline[k];
            ClearOutline();
            outlineResult = BuildAutoOutline(radius);
            ClearPicks();
        }
    }
    if (outlineResult != kAutoOutlineDone) {
        refuse(90, "外周計算パラメータが不適切");
        return;
    }

    const int64_t wanted = int64_t{4} * g_pointCount;
    if (wanted > g_tinEdgeCapacity) {
        if (wanted > std::numeric_limits<int32_t>::max() - 16 ||
            GrowTinEdgeBlock(static_cast<int32_t>(wanted)) != 0) {
            refuse(93, "三角網計算に失敗");
            return;
        }
        g_tinEdgeCapacity = static_cast<int32_t>(wanted);
    }
    g_tinEdgeCount = 0;
    g_tinPresent = 0;
    SetTinEndRecord();
    OrientPolygonClockwise(g_outline);
    SetStatusText("外周内部点登録中...");
    MarkPointsOutsideOutline(g_outline);
    {
        QuietScope quiet;
        BuildTinGrid();
    }
    if (g_tinPresent == 0) {
        refuse(93, "三角網計算に失敗");
        return;
    }
    g_showTin = 1;
    if (!b.noMeshFlag) {
        QuietScope quiet;
        if (command == 1) {
            CalcHostMeshExtent(b.meshPitch);
        } else if (ReadMshHeader(InputPath(b.meshPath, ".MSH")) == 0) {
            // The mesh was asked for on that frame: without it the answer would be a success
            // with a .MSH of an earlier request beside the new points.
            refuse(kMeshRefusedCode, kBadMshHeader);
            return;
        }
        if (g_meshAreaDefined && !MeshGridFitsMemory()) {
            g_meshAreaDefined = 0;
            refuse(kMeshRefusedCode, command == 1 ? kBadBlockPitch : kBadMshHeader);
            return;
        }
        if (g_meshAreaDefined) CalcMeshFromTin(1, 0.0, 0, 0);
    }
    if (run.documentPath.size() > 4 && g_tinEdgeCount > 0) {
        QuietScope quiet;
        if (!SaveHostResult(run.documentPath)) {
            // Nothing to adopt: the document would name a file that was not written.
            run.documentPath.clear();
            SetText(b, kSaveFailed);
            return;
        }
        // The document adopted is the file: its names are the ones the file could hold.
        CutPointNamesToRndColumns(false);
    }
    SetText(b, kDone);
}

// Command 5: the automatic outline of the first file as .BN5 beside it.
void WriteInputOutline(HostRun& run) {
    ExternalCommandBlock& b = run.block;
    // As for commands 1 and 2: a failed request's data is no document of the base name.
    auto refuse = [&run](int32_t code, const char* text) {
        run.documentPath.clear();
        Result(run.block, code, text);
    };
    ClearData();
    const std::string first = InputPath(b.firstInputFile);
    if (!b.firstFileFlag || !Present(first)) {
        SetText(b, kDone);
        return;
    }
    bool fromCoordinateFile = false;
    ReadFirstFile(first, nullptr, fromCoordinateFile);
    if (g_pointCount != 0) g_pointsPresent = -1;
    if (g_outline.Count() >= 3) {
        SetText(b, kDone);
        return;
    }
    if (g_pointCount <= 2) {
        refuse(91, "外周ファイルにデータがありません");
        return;
    }
    ComputeDataExtents(0);
    run.TakeExtent();
    if (!RemoveRequestDuplicates(run) || BuildAutoOutline(RollingRadius(run)) != kAutoOutlineDone) {
        refuse(90, "外周計算パラメータが不適切");
        return;
    }
    b.resultCode = WriteBn5Points(first);
    if (b.resultCode == -5) SetText(b, kDone);
    else refuse(92, "外周ファイル保存失敗(読取専用)");
}

// Command 3: mesh volume of the current mesh against the plan mesh.
void ComputeHostMeshVolume(HostRun& run) {
    ExternalCommandBlock& b = run.block;
    // The limit is a volume that counts as none: one that is no number or below zero would
    // count nothing as none here and reach the mesh volume window as it came.
    const double zeroLimit = b.zeroVolumeLimit;
    const bool limitTaken = std::isfinite(zeroLimit) && zeroLimit >= 0;
    const char* failure = limitTaken ? nullptr : kBadZeroVolumeLimit;
    if (limitTaken) {
        // printf precision: a negative or absurd count from the host is no precision.
        g_meshAverageDigits = g_meshVolumeDigits = std::clamp(b.decimals, 0, 15);
        g_meshVolumeZeroLimit = std::fabs(zeroLimit);  // a -0 shows as 0.000
        g_meshVolumeDone = 0;
        QuietScope quiet;
        const std::string current = InputPath(b.meshPath, ".MSH"), plan = InputPath(b.secondMeshPath, ".MSH");
        if (!NamesFile(current) || !ReadMeshFile(FindFileOrPath(current + ".MSH"))) {
            failure = "現況MSHファイル読込失敗";
        } else if (!NamesFile(plan) || !ReadPlanMeshFile(FindFileOrPath(plan + ".MSH"))) {
            failure = "計画MSHファイル読込失敗";
        } else {
            CalcMeshAverageVolume(kMeshVolumeCompute, kPartialCellsAll);
            if (!g_meshVolumeDone) failure = "土量計算に失敗";
            else if (!run.base.empty() && (ReadOnlyFile(run.base + ".MVO") || !WriteMeshVolumeFile(run.base + ".MVO")))
                failure = "MVOファイル保存失敗";
        }
    }
    // An earlier request's .MVO under the name would be read as this one's; and the data
    // of a failed request is no document of the base name.
    if (failure) run.documentPath.clear();
    if (failure && !run.base.empty()) RemoveUnlessReadOnly(run.base + ".MVO");
    const int64_t last = int64_t{g_meshColumns} * g_meshRows;
    if (limitTaken && g_meshVolumeDone && last >= 1 && last < g_meshNodes.Size()) {
        b.cutTotal = g_meshNodes.Data()[last].cut;
        b.fillTotal = g_meshNodes.Data()[last].fill;
        if (!failure) b.resultCode = 7;
    }
    SetText(b, failure ? failure : kDone);
}

// An earlier request's .MSH under the base name would be read as the answer to a request of
// commands 11 and 12 that laid none; the frame command 12 was given is its own input and stays.
void RemoveStaleHostMesh(const std::string& base, const ExternalCommandBlock& b, int32_t command) {
    if (base.empty() || (command != 11 && command != 12)) return;
    const fs::path msh = base + ".MSH";
    if (command == 12) {
        std::error_code ec;
        const fs::path frame = FindFileNoCase(InputPath(b.meshPath, ".MSH") + ".MSH");
        if (!frame.empty() && fs::equivalent(msh, frame, ec)) return;
    }
    RemoveUnlessReadOnly(msh);
}

// Commands 11 and 12: a mesh over the points and TIN of a saved data set.
void MeshFromSavedTin(HostRun& run, int32_t command) {
    ExternalCommandBlock& b = run.block;
    // As for commands 1 and 2: what was read is no document of the base name, and a later
    // save would write it over the file there.
    auto refuse = [&](int32_t code, const char* text) {
        run.documentPath.clear();
        Result(b, code, text);
        RemoveStaleHostMesh(run.base, b, command);
    };
    const std::string source = InputPath(command == 11 ? b.meshPath : b.secondMeshPath, ".RND");
    g_pointsPresent = g_pointCount = g_tinPresent = g_tinEdgeCount = g_meshAreaDefined = 0;
    ClearOutline();
    ClearPicks();
    ClearPickList();
    if (g_points) SetPointEndMarker();
    if (g_tinEdges) SetTinEndRecord();
    if (NamesFile(source)) ReadInputFile(FindFileOrPath(source + ".RND"), 0);
    if (g_pointCount <= 2) {
        refuse(96, "RNDファイル異常");
        return;
    }
    g_pointsPresent = -1;
    const std::string triPath = FindFileOrPath(source + ".TRI");
    if (std::FILE* tri = triPath.empty() ? nullptr : std::fopen(triPath.c_str(), "rb")) {
        ReadTriFile(tri);
        std::fclose(tri);
    }
    g_meshAreaDefined = 0;
    if (g_tinEdgeCount <= 0) {
        refuse(96, "TRIファイル異常");
        return;
    }
    g_tinPresent = -1;
    {
        QuietScope quiet;
        if (command == 11) CalcHostMeshExtent(b.meshPitch);
        else ReadMshHeader(InputPath(b.meshPath, ".MSH"));
        if (!g_meshAreaDefined) {
            refuse(96, kBadMshHeader);
            return;
        }
        if (!MeshGridFitsMemory()) {
            g_meshAreaDefined = 0;
            refuse(kMeshRefusedCode, command == 11 ? kBadBlockPitch : kBadMshHeader);
            return;
        }
        CalcMeshFromTin(1, 0.0, 0, 0);
    }
    if (!run.base.empty()) {
        const std::string msh = run.base + ".MSH";
        if (g_meshAreaDefined && run.documentPath.size() > 4) {
            QuietScope quiet;
            if (ReadOnlyFile(msh) || !WriteMeshFile(msh)) {
                run.documentPath.clear();
                SetText(b, kSaveFailed);
                RemoveStaleHostMesh(run.base, b, command);
                return;
            }
        } else {
            RemoveUnlessReadOnly(msh);
        }
    }
    SetText(b, kDone);
}
}  // namespace

bool RunExternalCommandOn(int32_t command, void* data, size_t size, std::string& documentPath,
                          const ExternalCommandHooks& hooks) {
    documentPath.clear();
    // Not even room for the result text: nothing can be said.
    if (!data || size < offsetof(ExternalCommandBlock, basePath)) return false;
    auto& block = *static_cast<ExternalCommandBlock*>(data);
    auto commonEnd = [&] {
        if (documentPath.size() < 5) documentPath.clear();
        if (block.resultCode > 10) g_showMesh = 0;
        g_showPoints = 1;
        g_showTin = 1;
        ShowAllKeepSettings();
    };
    if (block.version != kHostBlockVersion) {
        Result(block, 99, "Quarvelのバージョンが異なります");
        commonEnd();
        return false;
    }
    // A block too short for its paths, or paths without their end, are refused before
    // anything is touched.
    if (size < sizeof(ExternalCommandBlock)) {
        SetText(block, "パラメータ領域が短すぎます");
        commonEnd();
        return false;
    }
    for (const char* field : {block.basePath, block.firstInputFile, block.meshPath, block.secondMeshPath}) {
        if (!Terminated(field)) {
            SetText(block, "パラメータ領域の文字列が終端していません");
            commonEnd();
            return false;
        }
    }
    const bool readsExtraFiles = command == 1 || command == 2;
    if (readsExtraFiles &&
        (block.extraFileCount < 0 ||
         kHostExtraFilesOffset + kHostStringBytes * static_cast<size_t>(block.extraFileCount) > size)) {
        SetText(block, "追加ファイル数がパラメータ領域を超えています");
        commonEnd();
        return false;
    }
    const char* extraFiles = static_cast<const char*>(data) + kHostExtraFilesOffset;
    for (int32_t i = 0; readsExtraFiles && i < block.extraFileCount; ++i) {
        if (!Terminated(extraFiles + static_cast<size_t>(i) * kHostStringBytes)) {
            SetText(block, "パラメータ領域の文字列が終端していません");
            commonEnd();
            return false;
        }
    }
    // The limit is the field's: the host's bytes, not their reading here.
    const std::string baseBytes = FieldBytes(block.basePath);
    if (baseBytes.size() >= kHostBasePathLimit) {
        SetText(block, "出力パスが長すぎます(255文字まで)");
        commonEnd();
        return false;
    }
    // A name read in neither code page would be written under another name than the host's.
    if (!IsCp932Text(baseBytes) && !IsValidUtf8(baseBytes)) {
        SetText(block, "出力パスの文字が読めません(CP932でもUTF-8でもありません)");
        commonEnd();
        return false;
    }
    // A pitch that is no number lays no mesh: refused before anything is read.
    const bool laysMeshOfBlockPitch = command == 11 || (command == 1 && !block.noMeshFlag);
    const std::string base = OutputPath(block.basePath);
    if (laysMeshOfBlockPitch && !std::isfinite(block.meshPitch)) {
        Result(block, kMeshRefusedCode, kBadBlockPitch);
        RemoveStaleHostMesh(base, block, command);
        commonEnd();
        return false;
    }
    g_viewHistoryHead = g_viewHistoryTail = g_viewHistoryBack = 0;
    g_importRequest.swapXY = block.xySwap ? 1 : 0;
    HostRun run{block, extraFiles, documentPath, base, 0.000001, kKeepHighest, {}};
    run.keepMode = block.keepRule == 0 ? kKeepHighest : kKeepLowest;
    if (!base.empty()) {
        documentPath = base + ".RND";
        g_currentDataPath = documentPath;
    } else {
        g_currentDataPath = "NoName.RND";
    }
    // Also a NaN from the host becomes the smallest tolerance.
    run.tolerance = block.duplicateTolerance >= 0.000001 ? block.duplicateTolerance : 0.000001;
    // Command 0 and the codes without an action leave the document as it stands.
    bool carriedOut = true;
    // Memory that runs out while a request reads or builds refuses the request; the host
    // gets its reply.
    try {
        switch (command) {
        case 0:
            carriedOut = false;
            block.resultCode = 103;
            SetText(block, kDone);
            if (hooks.postFrameCommand) hooks.postFrameCommand(32787);
            break;
        case 1:
        case 2: BuildFromInputFiles(run, command); break;
        case 3: ComputeHostMeshVolume(run); break;
        case 4:
            documentPath = " ";
            g_meshWidth = g_meshLength = 0;
            ClearData();
            g_showMesh = 0;
            SetText(block, kDone);
            break;
        case 5: WriteInputOutline(run); break;
        case 11:
        case 12: MeshFromSavedTin(run, command); break;
        default:
            carriedOut = false;
            SetText(block, kDone);
            break;
        }
    } catch (const std::bad_alloc&) {
        Result(block, kMeshRefusedCode, kNoMemory);
        RemoveStaleHostMesh(base, block, command);
    }
    if (!run.tempCopy.empty()) {
        std::error_code ec;
        fs::remove(run.tempCopy, ec);
    }
    commonEnd();
    return carriedOut;
}

bool RunExternalCommand(int32_t command, std::string& documentPath, const ExternalCommandHooks& hooks) {
    g_toolMode = MODE_NONE;
    g_dragState = 0;
    documentPath.clear();
    SharedMemoryBlock block;
    if (!block.Open(kHostBlockName)) return false;
    const bool carriedOut = RunExternalCommandOn(command, block.Data(), block.Size(), documentPath, hooks);
    block.Close();
    return carriedOut;
}
