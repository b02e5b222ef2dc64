#include "analysis/elevations_from_file.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/import_points.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "model/tin_query.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "shell/work_folder.h"
#include "view/view_navigation.h"

namespace {
constexpr const char* kRndHeader = "********************\r\n";

// A coordinate from a field that holds a number and nothing else. False for anything
// else ("abc", "1O2.5", "nan", a number beyond the largest double): no coordinate at all.
bool FieldNumber(const std::string& field, double* value) { return ParseNumberField(field, value); }

// Bytes [from, to) of the line, as far as it reaches.
std::string Columns(const std::string& line, size_t from, size_t to) {
    if (from >= line.size()) return {};
    return line.substr(from, std::min(to, line.size()) - from);
}

void SetName(RandomPoint* point, const std::string& raw) {
    std::string kept;
    for (char c : raw)
        if (c != ' ' && c != '"' && c != '\r' && c != '\n') kept += c;
    std::memset(point->name, 0, sizeof point->name);
    // Cut on a character boundary: half a double-byte character is no name.
    size_t n = 0;
    while (n < kept.size()) {
        const size_t width = IsCp932LeadByte(static_cast<unsigned char>(kept[n])) ? 2 : 1;
        if (n + width > sizeof point->name - 1 || n + width > kept.size()) break;
        n += width;
    }
    std::memcpy(point->name, kept.data(), n);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatStringV(format, args);
    va_end(args);
    return s;
}

bool SamePath(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    const auto ca = std::filesystem::weakly_canonical(a, ec);
    if (ec) return false;
    const auto cb = std::filesystem::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

void StoreFolder(const std::string& path) {
    g_lastFolder = std::filesystem::path(path).parent_path().string();
}
}  // namespace

bool ParseCoordinateCsvLine(const std::string& line, RandomPoint* point) {
    // Fields as CSV writers write them: a comma inside a quoted name ends no field, and a
    // writer may quote every field, numbers too.
    std::string buffer;
    const std::string_view shape = CommaShape(line, buffer);
    std::string_view fields[3];
    size_t start = 0;
    for (int i = 0; i < 3 && start <= line.size(); ++i) {
        const size_t comma = shape.find(',', start);
        fields[i] = std::string_view(line).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    point->z = 0;
    SetName(point, std::string(fields[2]));
    return FieldNumber(std::string(UnquotedImportField(fields[0])), &point->x) &
           FieldNumber(std::string(UnquotedImportField(fields[1])), &point->y);
}

bool ParseCoordinateRndLine(const std::string& line, RandomPoint* point) {
    // All ten name columns, as RND writers (this one too) fill them and the survey's reader
    // takes them: cut to eight, a name read back would lose its end.
    std::string name = Columns(line, 0, 10);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    SetName(point, name);
    // The elevation is replaced by the model's: a line cut before it still places a point.
    const std::string z = Columns(line, 42, 52);
    point->z = 0;
    const bool zRead = z.find_first_not_of(" \t\r\n") == std::string::npos || FieldNumber(z, &point->z);
    return FieldNumber(Columns(line, 10, 24), &point->x) &
           FieldNumber(Columns(line, 26, 40), &point->y) & zRead & !RndValueRunsPastColumns(line);
}

// The name in ten columns, cut before a double-byte character that does not fit whole.
std::string TenColumnName(const RandomPoint& p) { return RndNameColumns(p.name, sizeof p.name, 10); }

std::string FormatElevationCsvLine(const RandomPoint& p, bool computed) {
    std::string name = Printf("%-10s", TenColumnName(p).c_str());
    // A name from an RND line may hold a comma: quoted, CSV readers keep it one field.
    if (name.find_first_of(",\"") != std::string::npos) {
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string(2, c) : std::string(1, c);
        name = quoted + '"';
    }
    // No elevation is no field: a 0 there would read as the ground's height.
    const std::string z = computed ? Printf("%.3f", UnsignedWhenZero(p.z, 3)) : std::string();
    return Printf("%.3f,%.3f,%s,%s\r\n", UnsignedWhenZero(p.x, 3), UnsignedWhenZero(p.y, 3), z.c_str(),
                  name.c_str());
}

std::string FormatElevationRndLine(const RandomPoint& p) {
    // A value that prints as zero has no sign, as in every RND file we write.
    return Printf("%-10s%14.4f  %14.4f  %10.3f  %1d  %1d  %1d\r\n", TenColumnName(p).c_str(), UnsignedWhenZero(p.x, 4),
                  UnsignedWhenZero(p.y, 4), UnsignedWhenZero(p.z, 3),
                  static_cast<int>(p.invalid), static_cast<int>(p.outside), static_cast<int>(p.plotKind));
}

int CalcElevationsFromFile(const ArbitraryElevationSettings& s) {
    std::FILE* in = std::fopen(s.inputPath.c_str(), "rb");
    if (!in) return 0;
    // The output is gathered before its file is opened: a value that does not fit its RND
    // column would shift the columns after it, and refusing it must keep a file already there.
    std::string text;
    std::string line;
    int64_t lineNumber = 0;
    // A file saved as UTF-8, with a byte order mark or without: the mark is no part of the
    // first line, and the lines are read in the CP932 the names and the columns are kept in.
    ImportNameCode names;
    std::string converted;
    const auto readLine = [&] {
        if (!ReadTextLine(in, line)) return false;
        std::string_view view = line;
        names.See(view, ++lineNumber);
        line = std::string(names.Line(view, converted));
        return true;
    };
    if (s.inputFormat == 2)
        for (int i = 0; i < 5 && readLine(); ++i) {
        }
    if (s.outputFormat == 1)
        for (int i = 0; i < 5; ++i) text += kRndHeader;
    g_progressCaption.clear();
    g_progressCounter.clear();
    OpenRecordProgressWindow();

    int result = 1;
    long count = 0, shown = 0;
    ImportSkippedLines skipped;
    std::vector<RandomPoint> joined;
    std::string refusal;
    while (readLine()) {
        // A blank line holds no coordinate to miss (an editor's last line end, a gap between
        // groups), as the program's other point readers take it: no warning names it.
        if (TrimImportBlanks(line).empty()) continue;
        // A new point from its coordinate alone: the edited point another tool left here may be
        // an outline vertex, in a pick list or marked by a pass, and appended it would be too.
        RandomPoint read{};
        const bool numbers =
            s.inputFormat == 2 ? ParseCoordinateRndLine(line, &read) : ParseCoordinateCsvLine(line, &read);
        if (!numbers) {
            skipped.Add(lineNumber);
            continue;
        }
        RandomPoint& p = g_editPoint;
        p = read;
        p.invalid = 0;
        p.plotKind = 0;
        p.outside = 0;
        const bool computed = GetTinZ(p.x, p.y) != 0;
        if (!computed && !s.outputAll) continue;
        if (s.outputFormat == 1) {
            refusal = RndColumnsRefusal(p.x, p.y, p.z);
            if (!refusal.empty()) break;
        }
        if (s.outputFormat == 1) {
            // The columns need a number: a coordinate the TIN does not cover keeps the one it
            // came with, flagged invalid so that no reader takes it for the ground.
            RandomPoint written = p;
            written.invalid = computed ? 0 : 1;
            text += FormatElevationRndLine(written);
        } else {
            text += FormatElevationCsvLine(p, computed);
        }
        // A coordinate the TIN does not cover has no elevation to join the survey with.
        if (s.append && computed) joined.push_back(p);
        ++count;
        if (count > shown + 10) {
            shown = count;
            g_progressCounter = Printf("計算座標数[%6ld]", count);
            RefreshRecordProgressWindow();
        }
    }
    std::fclose(in);
    CloseRecordProgressWindow();
    if (!refusal.empty()) {
        ShowMessage(refusal, "", msg::kOk | msg::kIconError);
        return -1;
    }
    if (!WriteFileBytes(s.outputPath, text)) {
        ReportSkippedImportLines(s.inputPath, skipped);
        return 0;
    }
    for (const RandomPoint& p : joined) {
        if (EnsurePointCapacity(g_pointCount) != 0) {
            result = 0;
            break;
        }
        WritePoints()[++g_pointCount] = p;
        SetPointEndMarker();
        g_dataChanged = -1;
    }
    ReportSkippedImportLines(s.inputPath, skipped);
    if (!joined.empty()) FullRepaintView();
    return result;
}

bool ArbitraryElevationCalculate(const ArbitraryElevationSettings& s) {
    if (!s.inputChosen) {
        ShowMessage("座標ファイルを選択してください。");
        return false;
    }
    if (!s.outputChosen) {
        ShowMessage("出力ファイル名を指定してください。");
        return false;
    }
    // The same file under another spelling would be emptied before it is read.
    if (SamePath(s.inputPath, s.outputPath)) {
        ShowMessage("座標ファイルと出力ファイルが同じです。");
        return false;
    }
    const int result = CalcElevationsFromFile(s);
    if (result == 1) {
        ShowMessage("標高計算終了");
        return true;
    }
    if (result < 0) return false;
    ShowMessage("標高計算できませんでした。");
    return false;
}

bool SelectArbitraryElevationInput(ArbitraryElevationSettings* s) {
    FileDialogRequest r;
    r.title = "座標ファイル指定";
    r.filter = "座標ファイル|*.TXT;*.CSV;*.RND|テキストファイル (*.TXT)|*.TXT|ＣＳＶファイル (*.CSV)|*.CSV|"
               "ランダムデータファイル (*.RND)|*.RND|すべてのファイル|*.*||";
    r.folder = g_workFolder;
    const std::string path = RunFileDialog(r);
    if (path.empty()) return false;
    StoreFolder(path);
    s->inputPath = path;
    s->inputChosen = true;
    return true;
}

bool SelectArbitraryElevationOutput(ArbitraryElevationSettings* s) {
    FileDialogRequest r;
    r.save = true;
    r.title = "出力ファイル指定";
    r.folder = g_workFolder;
    if (s->outputFormat == 1) {
        r.defaultExtension = "RND";
        r.filter = "ランダムデータファイル (*.RND)|*.RND|テキストファイル (*.TXT)|*.TXT|ＣＳＶファイル (*.CSV)|*.CSV|"
                   "すべてのファイル|*.*||";
    } else {
        r.defaultExtension = "CSV";
        r.filter = "ＣＳＶファイル (*.CSV)|*.CSV|テキストファイル (*.TXT)|*.TXT|ランダムデータファイル (*.RND)|*.RND|"
                   "すべてのファイル|*.*||";
    }
    const std::string path = RunFileDialog(r);
    if (path.empty()) return false;
    StoreFolder(path);
    s->outputPath = path;
    s->outputChosen = true;
    return true;
}

bool ArbitraryElevationCanStart() {
    if (g_tinEdgeCount > 0) return true;
    ShowMessage("三角網が計算されていません", "", msg::kOk | msg::kIconInformation);
    return false;
}
