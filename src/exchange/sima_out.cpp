#include "exchange/sima_out.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "contour/contour_files.h"
#include "model/file_report.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "shell/status_text.h"
#include "shell/work_folder.h"

int32_t g_simaOutContours = 1;
int32_t g_simaOutTin = 1;
int32_t g_simaOutForm = kSimaFormComponents;
std::string g_simaOutPath;
int32_t g_simaOutBusy = 0;

namespace {

bool ValidPoint(int32_t n) { return n >= 1 && n <= g_pointCount; }

// "，" and "＂" in CP932.
constexpr std::string_view kFullWidthComma = "\x81\x43";
constexpr std::string_view kFullWidthQuote = "\xFA\x57";

// The TIN's triangles, each once: end A, end B and the search apex of the marked record,
// hole triangles with their numbers made positive.
bool WriteTin(TextFileWriter& out, TextFileWriter& work, int32_t form, int32_t* parcel) {
    std::vector<uint8_t> marks;
    if (g_tinEdgeCount > 0 && BuildTinAdjacency(nullptr, nullptr, &marks) == 0) return false;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        const std::string name = SimaNameField({p.name, strnlen(p.name, sizeof p.name)});
        out.PrintLine("A01,%ld,%s,%.3lf,%.3lf,%.3lf,", static_cast<long>(i), name.c_str(), SimaNumber(p.x),
                      SimaNumber(p.y), SimaNumber(p.z));
    }
    if (form == kSimaFormTriangles) {
        work.PrintLine("D00,%ld,,1,", static_cast<long>(++*parcel));
        work.WriteLine("E00,");
    }
    for (int32_t k = 1; k <= g_tinEdgeCount && k < static_cast<int32_t>(marks.size()); ++k) {
        if (marks[k] == 0) continue;
        const TinEdge& e = g_tinEdges[k];
        const int32_t a = std::abs(e.a), b = std::abs(e.b), c = std::abs(e.apexSearch);
        if (!ValidPoint(a) || !ValidPoint(b) || !ValidPoint(c)) continue;
        if (form == kSimaFormTriangles) {
            work.PrintLine("E01,%ld,,%ld,,%ld,,", static_cast<long>(a), static_cast<long>(b),
                           static_cast<long>(c));
        } else {
            work.PrintLine("D00,%ld,,1,", static_cast<long>(++*parcel));
            for (int32_t n : {a, b, c}) work.PrintLine("B01,%ld,,", static_cast<long>(n));
            work.WriteLine("D99,");
        }
    }
    if (form == kSimaFormTriangles) {
        work.WriteLine("E99,");
        work.WriteLine("D99,");
    }
    return true;
}

// Every line of two places or more as a parcel of its own points. False when the line
// file is damaged: the lines before the damage are written.
bool WriteContours(ContourLineReader& lines, TextFileWriter& out, TextFileWriter& work,
                   int32_t* parcel, int32_t* pointNumber, int32_t* linesWritten) {
    double level = 0;
    std::vector<double> xs, ys;
    for (;;) {
        const ContourLineRead got = lines.Next(level, xs, ys);
        if (got == ContourLineRead::kEnd) return true;
        if (got == ContourLineRead::kDamaged) return false;
        // A parcel of fewer than two points is no line to a reader.
        if (xs.size() < 2) continue;
        work.PrintLine("D00,%ld,,2,", static_cast<long>(++*parcel));
        for (size_t v = 0; v < xs.size(); ++v) {
            ++*pointNumber;
            out.PrintLine("A01,%ld,,%.3lf,%.3lf,%.3lf,", static_cast<long>(*pointNumber), SimaNumber(xs[v]),
                          SimaNumber(ys[v]), SimaNumber(level));
            work.PrintLine("B01,%ld,,", static_cast<long>(*pointNumber));
        }
        work.WriteLine("D99,");
        ++*linesWritten;
    }
}

// The work file's bytes at the end of the output.
bool AppendWorkFile(TextFileWriter& out, const std::filesystem::path& workPath) {
    std::FILE* work = std::fopen(workPath.c_str(), "rb");
    if (!work) return false;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, work)) > 0) out.WriteRaw(std::string_view(buffer, n));
    const bool ok = !std::ferror(work);
    std::fclose(work);
    return ok;
}

}  // namespace

double SimaNumber(double value) { return UnsignedWhenZero(value, 3); }

std::string SimaNameField(std::string_view name) {
    std::string field;
    field.reserve(name.size());
    // No trail byte of a double-byte character is a comma or a control character.
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (IsCp932LeadByte(static_cast<unsigned char>(c))) {
            // Half a character (a name cut within one) would take the comma after it for
            // its trail byte: a reader of the code page refuses the record or joins the fields.
            const unsigned char t = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
            if (IsCp932TrailByte(t)) field.append(name.substr(i++, 2));
        } else if (c == ',') {
            field += kFullWidthComma;
        } else if (c == '"') {
            field += kFullWidthQuote;
        } else {
            field += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return field;
}

std::string SimaNameNarrowedToFit(std::string_view name, size_t limit) {
    if (name.size() <= limit) return std::string(name);
    std::string narrow;
    narrow.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsCp932LeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            if (name.substr(i, 2) == kFullWidthComma)
                narrow += ',';
            else
                narrow.append(name.substr(i, 2));
            ++i;
        } else {
            narrow += name[i];
        }
    }
    return narrow;
}

int32_t WriteSimaFile(const std::filesystem::path& path, int32_t contours, int32_t tin, int32_t form,
                      int32_t* contoursWritten) {
    int32_t written = 0;
    if (contoursWritten) *contoursWritten = 0;
    if (!contours && !tin) return kSimaNothingOrNotCreated;
    // Contours asked for and not there are no success: without the TIN there is nothing to
    // write, so no file is made.
    ContourLineReader lines;
    const bool contoursMissing = contours && !lines.Open(g_contourLinesPath);
    if (contoursMissing && !tin) return kSimaContoursMissing;
    const std::filesystem::path workPath = TempFolder() / kSimaWorkFileName;
    ReplacingFile file(path);
    if (!file.IsOpen()) return kSimaNothingOrNotCreated;
    TextFileWriter& out = file.Writer();
    TextFileWriter work;
    if (!work.Open(workPath)) return kSimaNothingOrNotCreated;
    out.WriteLine("G00,01,-,");
    out.WriteLine("A00,");
    int32_t parcel = 0;
    int32_t pointNumber = 0;
    bool ok = true;
    if (tin) {
        ok = WriteTin(out, work, form, &parcel);
        pointNumber = g_pointCount;
    }
    const bool whole = !(ok && contours && !contoursMissing) ||
                       WriteContours(lines, out, work, &parcel, &pointNumber, &written);
    if (contoursWritten) *contoursWritten = written;
    const bool workOk = work.Close();
    out.WriteLine("A99,");
    if (ok) ok = workOk && AppendWorkFile(out, workPath);
    std::error_code ec;
    std::filesystem::remove(workPath, ec);
    if (!ok) return kSimaWriteFailed;
    const ReplacingFile::Result result = file.Commit();
    if (result == ReplacingFile::kReplaceFailed) return kSimaNothingOrNotCreated;
    if (result != ReplacingFile::kReplaced) return kSimaWriteFailed;
    if (contoursMissing) return kSimaContoursMissing;
    return whole ? 0 : kSimaContoursDamaged;
}

void ResetSimaOutChoices() {
    g_simaOutContours = 1;
    g_simaOutTin = 1;
    g_simaOutForm = kSimaFormComponents;
    g_simaOutPath.clear();
    g_simaOutBusy = 0;
}

void OpenSimaOut() {
    std::filesystem::path p = g_currentDataPath;
    p.replace_extension(".SIM");
    g_simaOutPath = p.string();
    if (!g_drawingContoursLoaded) g_simaOutContours = 0;
    if (!g_tinPresent) g_simaOutTin = 0;
}

void SimaOutPathEdited(const std::string& text) {
    // The whole path: a cut one names another file, or a folder that is not there. Blanks
    // alone keep the path before; a name without an extension gets the file's own, as the
    // file dialog gives it, so that the file is found as a SIMA file again.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return;
    std::filesystem::path path(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
    if (path.has_filename() && !path.has_extension()) path += ".SIM";
    g_simaOutPath = path.string();
}

bool BrowseSimaOutPath() {
    FileDialogRequest request;
    request.save = true;
    request.filter = "ＳＩＭＡファイル (*.SIM)|*.SIM| すべてのファイル|*.*|";
    request.defaultExtension = "SIM";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return false;
    g_lastFolder = FolderOfPath(path);
    g_simaOutPath = path;
    return true;
}

bool RunSimaOutput(bool contoursChecked, bool tinChecked) {
    if (g_simaOutBusy || IsProgressWindowOpen()) return false;
    g_simaOutContours = contoursChecked && g_drawingContoursLoaded ? 1 : 0;
    // A TIN whose every record an edit removed would give its points and no triangle.
    g_simaOutTin = tinChecked && g_tinPresent && g_tinEdgeCount > 0 ? 1 : 0;
    if (!g_simaOutContours && !g_simaOutTin) {
        ShowMessage("出力するデータがありません。", "", msg::kOk | msg::kIconInformation);
        return true;
    }
    std::error_code ec;
    if (std::filesystem::exists(g_simaOutPath, ec) &&
        ShowMessage("同一名のファイルがありますが\n上書きしてよろしいですか", "上書き確認",
                    msg::kYesNo | msg::kIconInformation) != msg::kIdYes)
        return false;
    OpenProgressWindow(progress::kSimaOutput, "ＳＩＭＡファイル出力中");
    g_simaOutBusy = -1;
    int32_t linesWritten = 0;
    const int32_t result = WriteSimaFile(g_simaOutPath, g_simaOutContours, g_simaOutTin, g_simaOutForm, &linesWritten);
    if (result == kSimaWriteFailed)
        ReportWriteFailed(g_simaOutPath);
    else if (result == kSimaContoursDamaged)
        ShowMessage(DamagedContourFileText(linesWritten), "", msg::kOk | msg::kIconWarning);
    else if (result == kSimaContoursMissing)
        ShowMessage(
            MissingContourFileText() + (g_simaOutTin ? "" : "\nファイルは作成していません。"), "",
            msg::kOk | msg::kIconWarning);
    else if (result != 0)
        ShowMessage("ファイルが作成できませんでした。", "ファイル作成失敗", msg::kOk | msg::kIconError);
    const bool written = result == 0 || result == kSimaContoursDamaged ||
                         (result == kSimaContoursMissing && g_simaOutTin);
    SetStatusText(written ? "ＳＩＭＡファイルを出力しました: " + g_simaOutPath : std::string());
    g_simaOutBusy = 0;
    CloseProgressWindow();
    return true;
}
