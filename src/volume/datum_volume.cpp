#include "volume/datum_volume.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "model/point_followers.h"
#include "model/file_report.h"
#include "model/geometry.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_text.h"
#include "volume/tin_report.h"

namespace {

struct CutPoint {
    double x, y, z;
};

// Volume between the plane z = dl and a flat polygon given in order round its outline,
// fanned from its first point; the heights vary linearly over each fan triangle.
double PartVolume(const CutPoint* p, int n, double dl) {
    double volume = 0;
    for (int k = 1; k + 1 < n; ++k) {
        const double area = std::fabs((p[k].x - p[0].x) * (p[k + 1].y - p[0].y) -
                                      (p[k + 1].x - p[0].x) * (p[k].y - p[0].y)) /
                            2;
        volume += ((p[0].z - dl) + (p[k].z - dl) + (p[k + 1].z - dl)) * area / 3;
    }
    return volume;
}

void SplitTriangleAtLevel(const RandomPoint* const v[3], double dl, double* upper, double* lower) {
    // A corner on the plane belongs to both parts; an edge is cut only where its ends lie
    // strictly on opposite sides, so no cut point can fall beyond a corner. Walking the
    // outline keeps each part in order, and the two parts tile the triangle.
    CutPoint up[4], down[4];
    int nu = 0, nd = 0;
    for (int k = 0; k < 3; ++k) {
        const RandomPoint& a = *v[k];
        const RandomPoint& b = *v[(k + 1) % 3];
        if (a.z >= dl) up[nu++] = {a.x, a.y, a.z};
        if (a.z <= dl) down[nd++] = {a.x, a.y, a.z};
        if ((a.z > dl && b.z < dl) || (a.z < dl && b.z > dl)) {
            const double t = (dl - a.z) / (b.z - a.z);
            const CutPoint c{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), dl};
            up[nu++] = c;
            down[nd++] = c;
        }
    }
    *upper = PartVolume(up, nu, dl);
    *lower = PartVolume(down, nd, dl);
}

}  // namespace

int32_t CalcDatumVolume(int32_t holesOnly, int32_t decimals, int32_t withReport,
                        const std::string& reportPath, double dl, double* ca, double* ba) {
    *ca = 0;
    *ba = 0;
    TinReport report(withReport != 0, reportPath);
    const std::string totalFormat = FormatString(
        "                                                             %%12.%dlf %%12.%dlf\n", decimals,
        decimals);
    const std::string closeFormat =
        FormatString("    CA体積 =%%.%dlf     BA体積 =%%.%dlf     合計 =%%.%dlf\n", decimals, decimals, decimals);
    report.Write("\n");
    report.Write("-----------------------------------  体積計算表  -------------------------------------\n");
    report.WriteBytes(FormatString("  DL=%.3lf\n", UnsignedWhenZero(dl, 3)));
    report.Write("\n");
    report.Write("  点名        Ｘ座標       Ｙ座標        標高       標高-DL     水平断面積       体積\n");

    double sumCa = 0, sumBa = 0;
    const bool marked = ForEachTinTriangle(holesOnly, [&](const RandomPoint& p1, const RandomPoint& p2,
                                                          const RandomPoint& p3) {
        // The map area from the first corner: a sliver whose apex lies within a micrometre
        // of its base still holds its volume.
        const double a = std::fabs((p2.x - p1.x) * (p3.y - p1.y) - (p3.x - p1.x) * (p2.y - p1.y)) / 2;
        if (!(a > 0)) return;
        const RandomPoint* v[3] = {&p1, &p2, &p3};
        bool above = false, below = false;
        for (const RandomPoint* p : v) {
            above |= p->z > dl;
            below |= p->z < dl;
        }
        double volume = 0;
        if (!(above && below)) {
            volume = ((p1.z - dl) + (p2.z - dl) + (p3.z - dl)) * a / 3;
            (volume >= 0 ? sumCa : sumBa) += volume;
        } else {
            double vu = 0, vl = 0;
            SplitTriangleAtLevel(v, dl, &vu, &vl);
            sumCa += vu;
            sumBa += vl;
            volume = vu + vl;
        }
        if (report.IsOpen()) {
            for (const RandomPoint* p : v) {
                std::string line;
                AppendRightNameField(line, FieldText(p->name, sizeof p->name), 8);
                // A corner a hair below zero or the datum shows 0.000, not -0.000.
                const auto u = [](double v) { return UnsignedWhenZero(v, 3); };
                report.WriteBytes(line + FormatString(" %12.3lf %12.3lf %12.3lf %12.3lf\n", u(p->x), u(p->y),
                                                      u(p->z), u(p->z - dl)));
            }
            report.WriteBytes(FormatString(totalFormat.c_str(), a, UnsignedWhenZero(volume, decimals)));
        }
    });
    if (!marked) {
        ReportNoMemory();
        report.Finish();
        return -1;
    }
    *ca = sumCa;
    *ba = sumBa;
    report.WriteBytes(std::string(86, '-').append("\n"));
    report.Write(FormatString(closeFormat.c_str(), UnsignedWhenZero(sumCa, decimals), UnsignedWhenZero(sumBa, decimals),
                              UnsignedWhenZero(sumCa + sumBa, decimals)));
    return report.Finish() ? 0 : -2;
}

std::string FormatDatumVolumeResult(double dl, int32_t decimals, double ca, double ba) {
    const std::string format =
        FormatString("DL標高[ %%.3lf]m \r\nCA体積[%%15.%dlf]\r\nBA体積[%%15.%dlf]\r\n    合計[%%15.%dlf]",
                     decimals, decimals, decimals);
    const std::string filled = FormatString(format.c_str(), UnsignedWhenZero(dl, 3), UnsignedWhenZero(ca, decimals),
                                            std::fabs(ba),
                                            UnsignedWhenZero(ca + ba, decimals));
    std::string text;
    for (char c : filled) {
        if (c == '[')
            text += "    [ ";
        else if (c == ']')
            text += " ]";
        else
            text += c;
    }
    return text;
}

std::string RunDatumVolume(const DatumVolumeValues& values) {
    if (IsProgressWindowOpen()) return {};
    // The window may have been open before the points were turned.
    if (RefusedWhileTurned() || RefusedWithoutTin()) return {};
    if (!OpenProgressWindow(progress::kVolume, "体積計算中")) return {};
    double ca = 0, ba = 0;
    CalcDatumVolume(values.holesOnly, values.decimals, 0, "", values.dl, &ca, &ba);
    CloseProgressWindow();
    return FormatDatumVolumeResult(values.dl, values.decimals, ca, ba);
}
