#include "model/rnd_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "contour/contour_files.h"
#include "model/bnd_file.h"
#include "model/file_report.h"
#include "model/geodesy.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "model/tri_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"

namespace fs = std::filesystem;

namespace {

constexpr char kAsteriskLine[] = "********************";
constexpr const char* kNotPointsText =
    "点データとして読めない行があるため読み込めません。\n%s\n行: %s";
constexpr const char* kNoPointsText = "ファイルに点データがありません。\n%s";
constexpr const char* kSkippedEndText =
    "ファイルの終わりにある点データとして読めない行を読み飛ばしました。\n%s\n行: %s";
constexpr const char* kTriRecordsDroppedText =
    "三角網ファイルの辺 %d 本のうち %d 本は点データにない点番号を含むため読み飛ばしました。\n"
    "三角網を変えずに上書き保存してもファイルはそのまま残ります。変えたときは上書きする前に確認します。\n%s";
constexpr const char* kTinFoldedText =
    "保存した座標（0.1 mm 単位）では、三角網の三角形 %d 個が裏返るか面積がなくなります。\n"
    "開き直したときは三角網を計算し直してください。";
constexpr size_t kPointLineColumns = 61;  // without CR LF

// ---- reading ----

bool IsBlankLine(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

bool AllBlanks(const char* begin, const char* end) {
    for (; begin < end; ++begin)
        if (*begin != ' ') return false;
    return true;
}

// The decimal number that fills the field [begin, end), blanks around it allowed; one below
// double's smallest step is 0, as every other reader takes it. False when the field holds
// anything else or no finite number.
bool ParseField(const char* begin, const char* end, double& value) {
    return ParseNumberFieldTinyAsZero(std::string_view(begin, static_cast<size_t>(end - begin)), &value);
}

// A one-column flag: its digit, blank for 0. False for anything else.
bool ParseFlag(char c, int16_t& value) {
    if (c == ' ') {
        value = 0;
        return true;
    }
    if (c < '0' || c > '9') return false;
    value = static_cast<int16_t>(c - '0');
    return true;
}

bool PointFitsColumns(const RandomPoint& p);

// Reads one point line by its columns into `p`; false, with `p` partly written, when the
// line is not a point. The flag columns may be missing altogether, nothing else.
bool ParsePointLine(std::string_view line, RandomPoint& p) {
    // A text file holds no NUL; one is a sign of an unfinished write.
    if (line.size() < 52 || std::memchr(line.data(), '\0', line.size())) return false;
    const char* text = line.data();
    const size_t size = line.size();

    if (!ParseField(text + 10, text + 24, p.x) || !ParseField(text + 26, text + 40, p.y) ||
        !ParseField(text + 42, text + 52, p.z))
        return false;
    if (!AllBlanks(text + 24, text + 26) || !AllBlanks(text + 40, text + 42)) return false;

    int16_t invalid = 0, outside = 0, plot = 0;
    if (size >= 61) {
        if (!AllBlanks(text + 52, text + 54) || !AllBlanks(text + 55, text + 57) ||
            !AllBlanks(text + 58, text + 60) || !AllBlanks(text + 61, text + size))
            return false;
        if (!ParseFlag(text[54], invalid) || !ParseFlag(text[57], outside) ||
            !ParseFlag(text[60], plot))
            return false;
    } else if (!AllBlanks(text + 52, text + size)) {
        return false;  // cut inside the flags
    }
    if (!PointFitsColumns(p)) return false;
    p.invalid = invalid;
    p.outside = static_cast<int8_t>(outside);
    p.plotKind = plot;
    p.hidden = 0;
    p.flags = 0;

    // The name: all ten columns, which the record holds with its NUL.
    char name[10];
    std::memcpy(name, text, 10);
    // Control characters are read as the blanks the writer makes of them, so the name held
    // and shown is the name saved; none is made up for them.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    // A double-byte character begun in the tenth column ends outside the name: it is left
    // out, as a writer cuts a longer name, so that no half character is held.
    size_t nameLength = Cp932PrefixLength(std::string_view(text, 11), 10);
    // A lead byte before the blanks has lost its second byte to them.
    auto trimBlanks = [&] {
        while (nameLength > 0 && name[nameLength - 1] == ' ') --nameLength;
    };
    trimBlanks();
    nameLength = WithoutHalfCharacterAtEnd(std::string_view(name, nameLength));
    trimBlanks();
    std::memset(p.name, 0, sizeof p.name);
    std::memcpy(p.name, name, nameLength);
    return true;
}

constexpr size_t kListedBadLines = 10;

// "12, 30, 31" and how many more, for the messages.
std::string BadLineList(const RndBadLines& bad) { return FormatLineNumberList(bad.lineNumbers, bad.count); }

int32_t ZoneFromHeader(std::string_view line) {
    if (line.find("BL") == std::string_view::npos) return -1;
    // The zone is the whole rest of the line; "BL 1O" names no zone rather than zone 1.
    int32_t zone = 0;
    return ParseIntegerField(line.size() > 2 ? line.substr(2) : std::string_view(), 1, 19, &zone) ? zone : 0;
}

// ---- writing ----

// Writes `value` right-aligned in `width` columns with `decimals` decimals, as printf
// "%*.*f" would; false when it needs more columns (or is not finite).
bool FormatFixed(char* out, double value, int width, int decimals) {
    if (!std::isfinite(value)) return false;
    char text[400];
    // A value that prints as zero is written without a sign.
    const auto result = std::to_chars(text, text + sizeof text, UnsignedWhenZero(value, decimals),
                                      std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return false;
    const int length = static_cast<int>(result.ptr - text);
    if (length > width) return false;
    std::memset(out, ' ', width - length);
    std::memcpy(out + (width - length), text, length);
    return true;
}

bool FitsColumn(double value, int width, int decimals, double safeLow, double safeHigh) {
    if (value > safeLow && value < safeHigh) return true;
    char text[64];
    return FormatFixed(text, value, width, decimals);
}

bool PointFitsColumns(const RandomPoint& p) { return FitsRndPoint(p.x, p.y, p.z); }

// The temporary invalid mark 99 is a valid point for the file.
int FileInvalidFlag(int value) { return value == 99 ? 0 : RndFlagDigit(value, 1); }

}  // namespace

int RndFlagDigit(int value, int otherwise) {
    if (value >= 0 && value <= 9) return value;
    return otherwise;
}

std::string RndNameColumns(const char* name, size_t size, size_t width) {
    const std::string_view text(name, strnlen(name, size));
    // Half a character left at the end is left out, as the reader leaves it out.
    std::string cut(text.substr(0, WithoutHalfCharacterAtEnd(text.substr(0, Cp932PrefixLength(text, width)))));
    for (char& c : cut)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return cut;
}

namespace {

// Formats point i into `line` (exactly 63 bytes with CR LF).
size_t FormatPointLine(const RandomPoint& p, char* line, int32_t validityColumn) {
    const std::string name = RndNameColumns(p.name, sizeof p.name, 10);
    std::memset(line, ' ', 10);
    std::memcpy(line, name.data(), name.size());
    // Checked by PointFitsColumns before anything is written.
    FormatFixed(line + 10, p.x, 14, 4);
    FormatFixed(line + 26, p.y, 14, 4);
    FormatFixed(line + 42, p.z, 10, 3);
    std::memcpy(line + 24, "  ", 2);
    std::memcpy(line + 40, "  ", 2);
    std::memcpy(line + 52, "  0  0  0\r\n", 11);
    line[54] = static_cast<char>(
        '0' + (validityColumn >= 0 ? RndFlagDigit(validityColumn, 1) : FileInvalidFlag(p.invalid)));
    line[57] = static_cast<char>('0' + RndFlagDigit(p.outside, 1));
    line[60] = static_cast<char>('0' + RndFlagDigit(p.plotKind, 0));
    return kPointLineColumns + 2;
}

}  // namespace

bool ParseRndPointLine(std::string_view line, RandomPoint& p) { return ParsePointLine(line, p); }

bool RndValueRunsPastColumns(std::string_view line) {
    auto filled = [&line](size_t column) {
        return column < line.size() && line[column] != ' ' && line[column] != '\t';
    };
    // Each value's edge column and the blank column beside it: X's end, Y's start and end,
    // Z's start and end (X's start lies against the name, which may fill its columns).
    const size_t pairs[][2] = {{23, 24}, {26, 25}, {39, 40}, {42, 41}, {51, 52}};
    for (const auto& [edge, blank] : pairs)
        if (filled(edge) && filled(blank)) return true;
    return false;
}

bool FitsRndPlanColumn(double value) { return FitsColumn(value, 14, 4, -9e7, 9e8); }
bool FitsRndHeightColumn(double value) { return FitsColumn(value, 10, 3, -9e4, 9e5); }

bool FitsRndPoint(double x, double y, double z) {
    return FitsRndPlanColumn(x) && FitsRndPlanColumn(y) && FitsRndHeightColumn(z);
}

namespace {
bool RefuseNotFitting(int32_t number, const RandomPoint& p) {
    if (PointFitsColumns(p)) return false;
    ShowMessage(FormatString("点 %d の座標値がファイルの桁数に収まらないため保存できません。\n"
                             "X=%.4f Y=%.4f Z=%.3f",
                             number, p.x, p.y, p.z),
                "", msg::kOk | msg::kIconError);
    return true;
}
}  // namespace

std::string RndColumnsRefusal(double x, double y, double z) {
    if (FitsRndPoint(x, y, z)) return {};
    return FormatString("座標値がファイルの桁数に収まらないため保存できません。\nX=%.4f Y=%.4f Z=%.3f", x, y,
                        z);
}

bool RefuseRndPointNotFitting(const std::function<bool(const RandomPoint&)>& keep) {
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        if (keep && !keep(g_points[i])) continue;
        if (RefuseNotFitting(i, g_points[i])) return true;
    }
    return false;
}

bool RefuseRndPointNotFitting(const std::vector<RandomPoint>& records) {
    for (size_t i = 0; i < records.size(); ++i)
        if (RefuseNotFitting(static_cast<int32_t>(i + 1), records[i])) return true;
    return false;
}

int32_t TellTinFoldedByRndColumns() {
    if (g_tinPresent == 0 || g_tinEdgeCount <= 0) return 0;
    // Each coordinate as the reader takes it back from its %14.4f column.
    const auto kept = [](double v) {
        char text[400];
        const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 4);
        double back = v;
        if (result.ec == std::errc())
            ParseNumberField(std::string_view(text, result.ptr - text), &back);
        return back;
    };
    std::vector<double> xs(static_cast<size_t>(g_pointCount) + 1), ys(xs.size());
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        xs[p] = kept(g_points[p].x);
        ys[p] = kept(g_points[p].y);
    }
    const int32_t folded = CountTinTrianglesFoldedAt(xs, ys);
    if (folded > 0)
        ShowMessage(FormatString(kTinFoldedText, folded), "", msg::kOk | msg::kIconWarning);
    return folded;
}

int32_t CutPointNamesToRndColumns(bool tell) {
    int32_t cut = 0, firstCut = 0, blanked = 0, firstBlanked = 0;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        const std::string_view name(p.name, strnlen(p.name, sizeof p.name));
        std::string kept = RndNameColumns(p.name, sizeof p.name, 10);
        // The reader drops the blanks the columns end with.
        kept.resize(kept.find_last_not_of(' ') + 1);
        if (kept == name) continue;
        const bool control = std::any_of(name.begin(), name.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        RandomPoint& w = WritePoints()[i];
        // Only the name's own bytes: a colour kept after a short name's end stays.
        std::memcpy(w.name, kept.data(), kept.size());
        std::memset(w.name + kept.size(), 0, std::min(name.size() + 1, sizeof w.name) - kept.size());
        if (name.size() > 10) {
            if (++cut == 1) firstCut = i;
        } else if (control) {
            if (++blanked == 1) firstBlanked = i;
        }
    }
    if (cut > 0 && tell)
        ShowMessage(FormatString("点名が 10 バイトを超える %d 点（最初は点 %d）は、ファイルに入る "
                                 "10 バイトまでの点名で保存しました。",
                                 cut, firstCut),
                    "", msg::kOk | msg::kIconInformation);
    if (blanked > 0 && tell)
        ShowMessage(FormatString("点名に制御文字を含む %d 点（最初は点 %d）は、制御文字を空白にした"
                                 "点名で保存しました。",
                                 blanked, firstBlanked),
                    "", msg::kOk | msg::kIconInformation);
    return cut + blanked;
}

int32_t WriteRndText(TextFileWriter& file, const std::function<bool(const RandomPoint&)>& keep,
                     const RndTextLayout& layout) {
    if (g_pointsPresent == 0) return kRndNoData;
    if (RefuseRndPointNotFitting(keep)) return kRndWriteFailed;

    std::string out;
    out.reserve(1 << 17);
    const std::string header =
        std::string(layout.headerLine ? layout.headerLine : kAsteriskLine) + "\r\n";
    if (!layout.headerLine && g_planeZone >= 1 && g_planeZone <= 19)
        out += FormatString("BL%2d\r\n", g_planeZone);
    else
        out += header;
    for (int i = 0; i < 4; ++i) out += header;

    char line[80];
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        if (keep && !keep(g_points[i])) continue;
        out.append(line, FormatPointLine(g_points[i], line, layout.validityColumn));
        if (out.size() >= (1 << 16)) {
            file.WriteRaw(out);
            out.clear();
        }
    }
    file.WriteRaw(out);
    if (!file.Flush()) {
        ReportWriteFailed(file.Path());
        return kRndWriteFailed;
    }
    return kRndWritten;
}

bool WriteRndFile(const std::string& path, const std::function<bool(const RandomPoint&)>& keep,
                  const RndTextLayout& layout) {
    if (g_pointsPresent == 0 || RefuseRndPointNotFitting(keep)) return false;
    ReplacingFile file(path);
    if (!file.IsOpen()) {
        ReportWriteFailed(path);
        return false;
    }
    if (WriteRndText(file.Writer(), keep, layout) != kRndWritten) return false;
    return CommitOrReport(file);
}

int32_t WriteRndRecords(TextFileWriter& file, const std::vector<RandomPoint>& records) {
    if (RefuseRndPointNotFitting(records)) return kRndWriteFailed;
    std::string out;
    for (int i = 0; i < 5; ++i) out.append(kAsteriskLine).append("\r\n");
    char line[80];
    for (const RandomPoint& p : records) out.append(line, FormatPointLine(p, line, -1));
    file.WriteRaw(out);
    if (!file.Flush()) {
        ReportWriteFailed(file.Path());
        return kRndWriteFailed;
    }
    return kRndWritten;
}

int32_t ReadRndText(std::FILE* stream, RndBadLines* bad) {
    RndBadLines local;
    RndBadLines& lines = bad ? *bad : local;
    lines = RndBadLines();
    if (!stream) return -1;
    TextLineReader reader(stream);
    std::string_view line;
    int32_t lineNumber = 0;

    g_planeZone = 0;
    for (int i = 0; i < 5 && reader.Next(line); ++i) {
        ++lineNumber;
        const int32_t zone = ZoneFromHeader(line);
        if (zone >= 0) g_planeZone = zone;
    }

    // Record i and the end marker after it must lie inside the block.
    const int32_t records = std::min(g_pointCapacity, g_pointsBlock.Size());
    int32_t count = 0;
    int32_t overflow = 0;
    bool badBeforePoint = false;
    while (reader.Next(line)) {
        ++lineNumber;
        if (IsBlankLine(line)) continue;
        if (overflow > 0 || count + 2 > records - 1) {
            ++overflow;
            continue;
        }
        RandomPoint point = g_points[count + 1];
        if (!ParsePointLine(line, point)) {
            if (lines.lineNumbers.size() < kListedBadLines) lines.lineNumbers.push_back(lineNumber);
            ++lines.count;
            continue;
        }
        if (lines.count > 0) badBeforePoint = true;
        WritePoints()[++count] = point;
    }
    const bool failed = reader.Error();
    std::fclose(stream);
    if (failed) return -1;
    if (overflow > 0) return overflow;
    if (lines.count > 0 && (badBeforePoint || lines.count > count)) return kRndDamaged;
    g_pointCount = count;
    SetPointEndMarker();
    return 0;
}

void SetLoadedElevationRange() {
    bool any = false;
    double low = 0.0, high = 0.0;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        if (p.invalid != 0 || p.outside != 0) continue;
        if (!any || p.z < low) low = p.z;
        if (!any || p.z > high) high = p.z;
        any = true;
    }
    g_pointZMin = low;
    g_pointZMax = high;
    SetDefaultContourLevels(g_pointZMin, g_pointZMax);
}

int32_t ReadRndDocument() {
    const fs::path path = g_currentDataPath;
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
        ReportCannotOpen(path);
        g_currentDataPath.clear();
        return 0;
    }

    // The points are read into a new block; the loaded one stays until the read is complete.
    RecordBlock<RandomPoint> loaded;
    loaded.Swap(PointBlockToWrite());
    const int32_t loadedCount = g_pointCount;
    const int32_t loadedCapacity = g_pointCapacity;
    const int32_t loadedZone = g_planeZone;
    RndBadLines bad;
    enum class Failure { kNoMemory, kCannotOpen, kReadError, kNotPoints, kNoPoints };
    auto giveUp = [&](Failure failure) {
        if (stream) std::fclose(stream);
        PointBlockToWrite().Swap(loaded);
        g_points = g_pointsBlock.Data();
        g_pointCount = loadedCount;
        g_pointCapacity = loadedCapacity;
        g_planeZone = loadedZone;
        if (failure == Failure::kNoMemory)
            ReportNoMemory();
        else if (failure == Failure::kCannotOpen)
            ReportCannotOpen(path);
        else if (failure == Failure::kNotPoints)
            ShowMessage(FormatString(kNotPointsText, path.c_str(), BadLineList(bad).c_str()), "",
                        msg::kOk | msg::kIconError);
        else if (failure == Failure::kNoPoints)
            ShowMessage(FormatString(kNoPointsText, path.c_str()), "", msg::kOk | msg::kIconWarning);
        else
            ReportDamagedFile(path);
        g_currentDataPath.clear();
        return 0;
    };

    if (g_pointCapacity < 2) g_pointCapacity = 2;  // room for the end marker
    if (GrowPointBlock(g_pointCapacity) != 0) return giveUp(Failure::kNoMemory);
    for (;;) {
        const int32_t missing = ReadRndText(stream, &bad);
        stream = nullptr;
        if (missing == 0) break;
        if (missing == kRndDamaged) return giveUp(Failure::kNotPoints);
        if (missing < 0) return giveUp(Failure::kReadError);
        g_pointCapacity += missing + 8;
        if (GrowPointBlock(g_pointCapacity) != 0) return giveUp(Failure::kNoMemory);
        stream = std::fopen(path.c_str(), "rb");
        if (!stream) return giveUp(Failure::kCannotOpen);
    }
    // A file without a point line is no document: opening it would only empty the view.
    if (g_pointCount == 0) return giveUp(Failure::kNoPoints);
    loaded.Release();
    if (bad.count > 0)
        ShowMessage(FormatString(kSkippedEndText, path.c_str(), BadLineList(bad).c_str()), "",
                    msg::kOk | msg::kIconWarning);

    g_pointsPresent = -1;
    g_tinPresent = -1;
    g_documentTitle = path.stem().string();
    g_dataFolder = path.parent_path().string();

    const fs::path tri = FindCompanion(path, ".tri");
    bool tinRead = false;
    // A TIN file there that cannot be opened (no permission, or a folder of its name) is
    // told as such, not as damaged and not passed over: the document opens without its TIN.
    std::FILE* triStream = tri.empty() ? nullptr : std::fopen(tri.c_str(), "rb");
    const fs::path triUnopened = triStream ? fs::path() : tri.empty() ? FindCompanionEntry(path, ".tri") : tri;
    fs::path triUnread = triUnopened;
    int32_t dropped = 0;
    if (triStream) {
        tinRead = ReadTriFile(triStream, &dropped) == 0;
        std::fclose(triStream);
        // Records that all name no point of this file are no TIN of it (a .TRI of another
        // document, or of this one before it lost points): told, and kept as a damaged one.
        if (tinRead && g_tinEdgeCount == 0) tinRead = false;
        if (!tinRead) {
            ReportDamagedFile(tri);
            triUnread = tri;
        } else if (dropped > 0) {
            // Only part of it is taken: told. A save leaves the file as it is unless the TIN
            // changed, and then asks before the part goes over the whole.
            ShowMessage(FormatString(kTriRecordsDroppedText, dropped + g_tinEdgeCount, dropped, tri.c_str()), "",
                        msg::kOk | msg::kIconWarning);
            triUnread = tri;
        }
    } else if (!triUnopened.empty()) {
        ReportCannotOpen(triUnopened);
    }
    // Told of it, the user may mend it: a save without a TIN leaves it.
    NoteUnreadCompanion(".TRI", triUnread);
    NotePartlyReadTri(tinRead ? tri : fs::path(), dropped);
    if (!tinRead || g_tinEdgeCount == 0) {
        g_tinPresent = 0;
        g_tinEdgeCount = 0;
        SetTinEndRecord();
    }

    const fs::path bnd = FindCompanion(path, ".bnd");
    std::FILE* bndStream = bnd.empty() ? nullptr : std::fopen(bnd.c_str(), "rb");
    // An outline file there that cannot be opened (no permission, or a folder of its name)
    // is told, and stays through a save without an outline as a broken one does: passed
    // over, the document would load without its outline and the next save drop the file.
    const fs::path unopened = bndStream ? fs::path() : bnd.empty() ? FindCompanionEntry(path, ".bnd") : bnd;
    const int32_t bndRead = ReadBndFile(bndStream);
    if (bndStream) std::fclose(bndStream);
    // No part of a broken outline is taken: it would bound the TIN and be saved over the file.
    if (!unopened.empty())
        ReportCannotOpen(unopened);
    else if (bndRead == 1)
        ReportDamagedFile(bnd);
    NoteUnreadCompanion(".BND", !unopened.empty() ? unopened : bndRead == 1 ? bnd : fs::path());

    SetLoadedElevationRange();

    if (!g_dataFolder.empty()) {
        std::error_code ec;
        fs::current_path(g_dataFolder, ec);
    }
    return -1;
}
