/*
 * Sums the map or sloped area of the TIN's triangles and, on request, lists each triangle's
 * corners and area in a report file. RunTinAreaCommand asks for a list file and the digits, then
 * opens a progress window around CalcTinArea. It stores the total in g_tinSurfaceArea or
 * g_tinHorizontalArea and shows it through FormatTinAreaResult. CalcTinArea walks the triangles
 * with ForEachTinTriangle, writes through TinReport and finishes the report on both of its return
 * paths.
 */
#include "volume/tin_area.h"

#include <cmath>
#include <cstring>

#include "model/file_report.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/work_folder.h"
#include "route/route_text.h"
#include "volume/tin_report.h"

// Last totals stored by RunTinAreaCommand; left unchanged when a run is given up before
// calculating or ends with -1.
double g_tinSurfaceArea = 0;
double g_tinHorizontalArea = 0;

// Returns 0; -1 when the triangles could not be marked (reported, *total left 0); or -2 when the
// report could not be made or written. *total holds the sum on 0 and -2. decimals 3 makes
// areaFormat end in "%15.3lf" for each area line.
int32_t CalcTinArea(int32_t holesOnly, int32_t decimals, int32_t surface, int32_t withReport,
                    const std::string& reportPath, double* total) {
    *total = 0;
    TinReport report(withReport != 0, reportPath);
    const std::string areaFormat =
        FormatString("                                              %%15.%dlf\n", decimals);
    const std::string closeFormat = FormatString("                                        合計 =%%15.%dlf\n", decimals);
    report.Write("\n");
    report.Write(surface ? "-----------------------------------  表面積計算表  -------------------------------------\n"
                         : "---------------------------------  水平面積計算表  -------------------------------------\n");
    report.Write("\n");
    report.Write(surface ? "  点名        Ｘ座標       Ｙ座標        標高           表面積\n"
                         : "  点名        Ｘ座標       Ｙ座標        標高         水平面積\n");
    double sum = 0;
    const bool marked = ForEachTinTriangle(holesOnly, [&](const RandomPoint& p1, const RandomPoint& p2,
                                                          const RandomPoint& p3) {
        // Half the cross product's length: from the sides (Heron) a sliver's area drowns in
        // their rounding, up to 2e-4 m2 off for a 200 m sliver, or nothing.
        const double ux = p2.x - p1.x, uy = p2.y - p1.y, uz = surface ? p2.z - p1.z : 0.0;
        const double wx = p3.x - p1.x, wy = p3.y - p1.y, wz = surface ? p3.z - p1.z : 0.0;
        // With surface 0 the heights drop out, so only nz = ux*wy - uy*wx remains and the result
        // is the map area. For example, corners (0,0), (10,0), (0,10) give nz 100 and an area of
        // 50.
        const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        const double area = std::sqrt(nx * nx + ny * ny + nz * nz) / 2;
        // Zero and NaN areas fail this test, so a flat or broken triangle adds nothing and stays
        // out of the list.
        if (!(area > 0)) return;
        if (report.IsOpen()) {
            for (const RandomPoint* p : {&p1, &p2, &p3}) {
                std::string line;
                AppendRightNameField(line, FieldText(p->name, sizeof p->name), 8);
                // A corner a hair below zero shows 0.000, not -0.000.
                const auto u = [](double v) { return UnsignedWhenZero(v, 3); };
                report.WriteBytes(line + FormatString(" %12.3lf %12.3lf %12.3lf\n", u(p->x), u(p->y), u(p->z)));
            }
            report.WriteBytes(FormatString(areaFormat.c_str(), area));
        }
        sum += area;
    });
    // ForEachTinTriangle is false only when its marks could not be made; no partial sum is given
    // as a total then.
    if (!marked) {
        ReportNoMemory();
        report.Finish();
        return -1;
    }
    *total = sum;
    // 88 dashes close the list, ahead of the sum line built from closeFormat.
    report.WriteBytes(std::string(88, '-').append("\n"));
    report.Write(FormatString(closeFormat.c_str(), sum));
    return report.Finish() ? 0 : -2;
}

// decimals 2 and total 1234.5 give "水平面積[1234.50]", or 表面積 in place of 水平面積 for a surface area.
std::string FormatTinAreaResult(int32_t surface, int32_t decimals, double total) {
    const std::string format = FormatString(surface ? "表面積[%%.%dlf]" : "水平面積[%%.%dlf]", decimals);
    return FormatString(format.c_str(), total);
}

void RunTinAreaCommand(int32_t surface, const std::function<bool(AreaDigitsValues&)>& askDigits) {
    // An open progress window means a calculation is running, so nothing starts on top of it.
    if (IsProgressWindowOpen()) return;
    if (RefusedWithoutTin()) return;
    std::string path;
    if (ShowMessage("計算リストファイルを作成しますか", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes) {
        FileDialogRequest request;
        request.save = true;
        request.title = surface ? "表面積計算リストファイル名設定" : "水平面積計算リストファイル名設定";
        request.filter = "テキストファイル (*.TXT)|*.TXT| すべてのファイル|*.*|";
        request.defaultExtension = "TXT";
        request.folder = g_workFolder;
        path = RunFileDialog(request);
        // A cancelled file dialog ends the command; answering no to the question runs it without a
        // list instead.
        if (path.empty()) return;
        g_lastFolder = FolderOfPath(path);
    }
    AreaDigitsValues values;
    // A refused digits dialog, or zero decimals, ends the command before any progress window
    // opens.
    if (!askDigits(values) || values.decimals == 0) return;
    if (!OpenProgressWindow(surface ? progress::kSurfaceArea : progress::kHorizontalArea,
                            surface ? "表面積計算中" : "水平面積計算中"))
        return;
    double total = 0;
    const int32_t result = CalcTinArea(values.holesOnly, values.decimals, surface, path.empty() ? 0 : 1, path, &total);
    CloseProgressWindow();
    // -1 leaves the stored total unchanged and shows nothing; -2 still stores and shows the total,
    // its report failure already told.
    if (result == -1) return;
    (surface ? g_tinSurfaceArea : g_tinHorizontalArea) = total;
    ShowMessage(FormatTinAreaResult(surface, values.decimals, total), surface ? "表面積計算終了" : "水平面積計算終了",
                msg::kOk | msg::kIconInformation);
}
