/*
 * Writes a 3D DXF of the TIN, the contour lines file and the outline. Its options are kept in
 * globals, and sixteen layer and colour numbers are saved in QUARVEL.DXP. Write3dDxf resets
 * g_dxf3dReport and checks the colours. It can compute a drawing origin, which is then subtracted
 * from every coordinate. It writes TIN edges as LINE or 3DFACE, classed by point names, then the
 * contours as LINE, POLYLINE or LWPOLYLINE, then the outline as a POLYLINE. Finally it discards
 * the file, closes it or reports partial output. Contour heights get as many decimals as they need
 * to read back exactly, and ElevationLayer derives per-elevation layers from that same text.
 */
#include "dxf/dxf3d_output.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "contour/contour_files.h"
#include "dxf/dxf_writer.h"
#include "model/holes.h"
#include "model/numeric_text.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/number_field.h"
#include "platform/folders.h"
#include "platform/message_box.h"

int32_t g_dxf3dContours;
int32_t g_dxf3dTin;
int32_t g_dxf3dTinKind;
int32_t g_dxf3dMainContourLayer, g_dxf3dMainContourColour;
int32_t g_dxf3dIndexContourLayer, g_dxf3dIndexContourColour;
int32_t g_dxf3dExistingLayer, g_dxf3dExistingColour;
int32_t g_dxf3dPlanLayer, g_dxf3dPlanColour;
int32_t g_dxf3dSlopeLayer, g_dxf3dSlopeColour;
int32_t g_dxf3dWaterLayer, g_dxf3dWaterColour;
int32_t g_dxf3dBuildingLayer, g_dxf3dBuildingColour;
int32_t g_dxf3dOutline;
int32_t g_dxf3dOutlineLayer, g_dxf3dOutlineColour;
int32_t g_dxf3dContourKind;
int32_t g_dxf3dDrawingCoords;
int32_t g_dxf3d2d;
int32_t g_dxf3dLayerPerElevation;
int32_t g_dxf3dElevationUnitMm;
std::string g_dxf3dOutputPath;
int32_t g_dxpFileRead;
int32_t g_dxf3dBusy;
Dxf3dReport g_dxf3dReport;

namespace {
// It is defined after every global above, so within this file they are constructed before
// ResetDxf3dOptions gives them their defaults.
struct StaticInit {
    StaticInit() { ResetDxf3dOptions(); }
} g_staticInit;

// The sixteen stored numbers, in file order.
int32_t* const kStored[] = {
    &g_dxf3dMainContourLayer, &g_dxf3dMainContourColour, &g_dxf3dIndexContourLayer, &g_dxf3dIndexContourColour,
    &g_dxf3dExistingLayer,    &g_dxf3dExistingColour,    &g_dxf3dPlanLayer,         &g_dxf3dPlanColour,
    &g_dxf3dSlopeLayer,       &g_dxf3dSlopeColour,       &g_dxf3dWaterLayer,        &g_dxf3dWaterColour,
    &g_dxf3dBuildingLayer,    &g_dxf3dBuildingColour,    &g_dxf3dOutlineLayer,      &g_dxf3dOutlineColour,
};

// A whole number in the int32 range, spaces around it allowed.
bool ParseStoredNumber(const std::string& line, int32_t& value) {
    return ParseIntegerField(line, INT32_MIN, INT32_MAX, &value);
}

// Point indices are 1-based; a null table, an index out of range or a non-finite coordinate makes
// the vertex unusable.
bool ValidPoint(int32_t i) {
    return g_points && i >= 1 && i <= g_pointCount && std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) &&
           std::isfinite(g_points[i].z);
}

// The outline's vertices that name a point: 1..n, the first again when the list is closed.
std::vector<int32_t> OutlineVertices() {
    std::vector<int32_t> v;
    // At most kIndexListMaxVertices entries are looked at, whatever the list count is.
    const int32_t n = std::min(g_outline.Count(), kIndexListMaxVertices);
    for (int32_t i = 1; i <= n; ++i)
        if (ValidPoint(g_outline[i])) v.push_back(g_outline[i]);
    // Closure is read from the entry after the last one; with entries 5, 7, 9 and entry 4 equal to
    // 5, the vertices come out as 5, 7, 9, 5.
    if (n >= 2 && g_outline[n + 1] == g_outline[1] && ValidPoint(g_outline[1])) v.push_back(g_outline[1]);
    return v;
}

struct Origin {
    double x = 0, y = 0, z = 0;
    bool any = false;
    // Each axis keeps its own minimum, so the origin need not be a data point; (5,2,9) and (3,8,1)
    // give (3,2,1).
    void Take(double px, double py, double pz) {
        if (!any) {
            x = px, y = py, z = pz;
            any = true;
            return;
        }
        x = std::min(x, px);
        y = std::min(y, py);
        z = std::min(z, pz);
    }
};

// The drawing origin: the smallest X, Y and Z of the first end points of the TIN edges; a
// TIN without edges gives the smallest values of the contours and outline to be written.
Origin DrawingOrigin(bool contours, bool outline) {
    Origin o;
    if (g_tinEdges && g_tinEdgeCount > 0) {
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            // Edge ends may be stored signed, so the absolute value is the point index.
            const int32_t a = std::abs(g_tinEdges[i].a);
            if (ValidPoint(a)) o.Take(g_points[a].x, g_points[a].y, g_points[a].z);
        }
        return o;
    }
    if (contours) {
        ContourLineReader reader;
        if (reader.Open(g_contourLinesPath)) {
            double e;
            std::vector<double> xs, ys;
            while (reader.Next(e, xs, ys) == ContourLineRead::kLine) {
                // Pieces under two vertices are skipped here, just as Write3dDxf does not write
                // them.
                if (xs.size() < 2) continue;
                for (size_t i = 0; i < xs.size(); ++i) o.Take(xs[i], ys[i], e);
            }
        }
    }
    if (outline) {
        const auto v = OutlineVertices();
        if (v.size() >= 2)
            for (int32_t p : v) o.Take(g_points[p].x, g_points[p].y, g_points[p].z);
    }
    // If nothing was taken, `any` stays false and the origin is (0,0,0), so coordinates are
    // written unshifted.
    return o;
}
}  // namespace

void ResetDxf3dOptions() {
    g_dxf3dContours = 1;
    g_dxf3dTin = 1;
    g_dxf3dTinKind = 1;
    // The pairs are numbered in file order: the main contours get layer 1 and colour 1, the index
    // contours 2 and 2, and so on up to the outline with 8 and 8.
    for (int i = 0; i < 16; i += 2) {
        *kStored[i] = i / 2 + 1;
        *kStored[i + 1] = i / 2 + 1;
    }
    g_dxf3dOutline = 1;
    g_dxf3dContourKind = 0;
    g_dxf3dDrawingCoords = 0;
    g_dxf3d2d = 0;
    g_dxf3dLayerPerElevation = 0;
    g_dxf3dElevationUnitMm = 0;
    g_dxf3dOutputPath.clear();
    g_dxpFileRead = 0;
    g_dxf3dBusy = 0;
    g_dxf3dReport = Dxf3dReport{};
}

std::string DxpFilePath() { return (SettingsFolder() / "QUARVEL.DXP").string(); }

int32_t ReadDxpFile() {
    // The file is opened in binary mode, so each line reaches the parser exactly as stored.
    std::ifstream in(DxpFilePath(), std::ios::binary);
    if (!in) return 0;
    bool damaged = false;
    for (int32_t* value : kStored) {
        std::string line;
        // A file with fewer than sixteen lines leaves the remaining numbers as they were.
        if (!std::getline(in, line)) break;
        // The lines were never longer than 511 characters: a longer one is damage.
        if (line.size() > 511 || !ParseStoredNumber(line, *value)) damaged = true;
    }
    if (damaged)
        ShowMessage("レイヤ・色番号の設定ファイル QUARVEL.DXP に数値でない行があります。\nその行の番号は変更していません。",
                    "", msg::kOk | msg::kIconInformation);
    // Returns 1 whenever the file opened, damaged or not, and 0 only when it could not be opened.
    return 1;
}

int32_t WriteDxpFile() {
    const std::string path = DxpFilePath();
    // Everything is written to a side file first, so the existing QUARVEL.DXP stays intact until
    // the rename.
    const std::string temp = path + ".new";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return 0;
    bool ok = true;
    // Once one write fails, && skips the remaining fprintf calls; flush and close still run, so
    // the handle is always released.
    for (const int32_t* value : kStored) ok = ok && std::fprintf(f, "%d\r\n", *value) > 0;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    // The rename happens only after a complete write; any failure, the rename's included, removes
    // the side file and returns 0.
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        return 0;
    }
    return 1;
}

int32_t ContourHeightDecimals(double height, double magnitude) {
    // A non-finite height gets the default three decimals.
    if (!std::isfinite(height)) return 3;
    // Levels are stepped from the lowest one and land a few roundings beside the decimal meant
    // (-19.7 + 87 * 0.1 gives -10.999999999999998): that close, the decimal is written.
    const double hair = 1e-12 + 8 * std::numeric_limits<double>::epsilon() * magnitude;
    // This takes the fewest decimals, from three up, whose text reads back within `hair`. 12.5
    // stops at 3 with "12.500", but 0.5005 at 3 decimals is off by 0.0005, so it takes 4.
    for (int32_t d = 3; d < kDxfMaxHeightDecimals; ++d) {
        double back = 0;
        if (ParseNumberField(DxfHeightText(height, d), &back) && std::fabs(back - height) <= hair) return d;
    }
    // When no count below the maximum reads back close enough, the maximum is used.
    return kDxfMaxHeightDecimals;
}

int32_t ElevationLayer(double elevation, int32_t unitMm) {
    if (std::isnan(elevation)) return INT32_MIN;
    if (std::isinf(elevation)) return elevation > 0 ? INT32_MAX : INT32_MIN;
    // The layer is read off the height as it is written, so that the two never disagree
    // (0.5005 m is written 0.5005 and is on layer 501, not written 0.500 on it).
    const std::string text = DxfHeightText(elevation, ContourHeightDecimals(elevation, std::fabs(elevation)));
    const size_t point = text.find('.');
    // Fewer than three places after the point, or no point at all, cannot give millimetres, so the
    // result saturates by sign.
    if (point == std::string::npos || text.size() < point + 4) return elevation > 0 ? INT32_MAX : INT32_MIN;
    const bool negative = text[0] == '-';
    const std::string_view whole(text.data() + (negative ? 1 : 0), point - (negative ? 1 : 0));
    const std::string_view places(text.data() + point + 1, text.size() - point - 1);
    // Twelve whole digits, plus three millimetre digits, still fit in int64; longer ones saturate.
    if (whole.size() > 12) return negative ? INT32_MIN : INT32_MAX;
    // Whole metres, or millimetres half away from zero.
    std::string digits(whole);
    if (unitMm) digits.append(places.substr(0, 3));
    int64_t v = 0;
    if (!ParseIntegerField(digits, 0, INT64_MAX, &v)) return negative ? INT32_MIN : INT32_MAX;
    // Only the fourth place rounds and later ones are ignored: 0.50049 gives 500, because its
    // fourth place is 4.
    if (unitMm && places.size() > 3 && places[3] >= '5') ++v;
    if (negative) v = -v;
    // The sign goes back on after rounding the magnitude, so -0.5005 gives -501; the result is
    // then clamped into int32.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool IsIndexContour(double elevation, double indexInterval) {
    return LiesOnMultiple(elevation, indexInterval);
}

int32_t Write3dDxf(const std::string& path, int32_t contours, int32_t tin, int32_t contourKind, int32_t tinKind,
                   int32_t drawingCoords, int32_t mainLayer, int32_t mainColour, int32_t indexLayer,
                   int32_t indexColour, int32_t existingLayer, int32_t existingColour, int32_t planLayer,
                   int32_t planColour, int32_t slopeLayer, int32_t slopeColour, int32_t waterLayer,
                   int32_t waterColour, int32_t buildingLayer, int32_t buildingColour, int32_t twoD,
                   int32_t outline, int32_t outlineLayer, int32_t outlineColour, int32_t layerPerElevation,
                   int32_t unitMm) {
    g_dxf3dReport = Dxf3dReport{};
    Dxf3dReport& report = g_dxf3dReport;
    // With no part asked for, nothing is opened and the report stays empty.
    if (!contours && !tin && !outline) return k3dDxfNothing;
    // Colours are checked only for the parts asked for, and a bad one stops the call before any
    // file is opened.
    for (const auto& [asked, colour] : {std::pair{contours, mainColour}, {contours, indexColour}, {tin, existingColour},
                                        {tin, planColour}, {tin, slopeColour}, {tin, waterColour},
                                        {tin, buildingColour}, {outline, outlineColour}})
        if (asked && !DxfColourNumberFits(colour)) return k3dDxfBadColour;
    // When the outline is written, LWPOLYLINE contours are written as POLYLINE instead, and the
    // report notes this if contours were asked for.
    if (outline && contourKind == 2) {
        contourKind = 1;
        report.contoursAsPolyline = contours != 0;
    }

    Origin origin;
    if (drawingCoords) origin = DrawingOrigin(contours != 0, outline != 0);
    // In 2D every height is 0; otherwise the origin's Z is taken off.
    auto Z = [&](double z) { return twoD ? 0.0 : z - origin.z; };

    // A writer that fails to open returns k3dDxfNothing, with no file written.
    if (OpenDxfWriter(path, contourKind == 2 ? 1 : 0) != 0) return k3dDxfNothing;

    if (tin && g_tinEdges && g_tinEdgeCount > 0) {
        std::vector<uint8_t> marks;
        // 3DFACE output needs the adjacency marks; if they cannot be built, the output is
        // discarded as a write failure.
        if (tinKind == 1 && BuildTinAdjacency(nullptr, nullptr, &marks) == 0) {
            DiscardDxfWriter();
            return k3dDxfWriteFailed;
        }
        for (int32_t i = 1; i <= g_tinEdgeCount && !DxfWriterFailed(); ++i) {
            // The marks are indexed by edge number, and an edge with a mark of 0 is not written as
            // a face.
            if (tinKind == 1 && marks[i] == 0) continue;
            const TinEdge& r = g_tinEdges[i];
            const int32_t a = std::abs(r.a), b = std::abs(r.b);
            // An edge with no apex, or with one out of range, can still be written as a LINE but
            // never as a face.
            const int32_t c = r.apexSearch == kNoApex ? 0 : std::abs(r.apexSearch);
            const bool hasApex = c >= 1 && c <= g_pointCount;
            if (a < 1 || a > g_pointCount || b < 1 || b > g_pointCount) continue;
            if (tinKind == 1 && !hasApex) continue;
            const int32_t classA = SurfaceClassOfName(g_points[a].name);
            const int32_t classB = SurfaceClassOfName(g_points[b].name);
            // An edge without its triangle (LINE output only) is classed by its two ends.
            const int32_t classC = hasApex ? SurfaceClassOfName(g_points[c].name) : classB;
            // Triangles not classed as plan, slope, water or building stay on the existing-ground
            // layer and colour.
            int32_t layer = existingLayer, colour = existingColour;
            switch (TriangleSurfaceOf(classA, classB, classC)) {
                case kTrianglePlan: layer = planLayer, colour = planColour; break;
                case kTriangleSlope: layer = slopeLayer, colour = slopeColour; break;
                case kTriangleWater: layer = waterLayer, colour = waterColour; break;
                case kTriangleBuilding: layer = buildingLayer, colour = buildingColour; break;
                default: break;
            }
            const RandomPoint& A = g_points[a];
            const RandomPoint& B = g_points[b];
            int32_t written;
            if (tinKind == 1) {
                const RandomPoint& C = g_points[c];
                // The fourth corner repeats A, which makes the 3DFACE a triangle.
                written = WriteDxf3dFace(A.x - origin.x, A.y - origin.y, Z(A.z), B.x - origin.x, B.y - origin.y, Z(B.z),
                                         C.x - origin.x, C.y - origin.y, Z(C.z), A.x - origin.x, A.y - origin.y, Z(A.z),
                                         colour, layer);
            } else {
                written = WriteDxfLine(A.x - origin.x, A.y - origin.y, Z(A.z), B.x - origin.x, B.y - origin.y, Z(B.z),
                                       colour, layer);
            }
            // A writer result of 0 counts as written; this count covers LINE edges as well as
            // faces.
            if (written == 0) ++report.trianglesWritten;
        }
    }

    if (contours) {
        ContourLineReader reader;
        if (!reader.Open(g_contourLinesPath)) {
            report.contourFileMissing = true;
        } else {
            double e = 0;
            std::vector<double> xs, ys;
            xs.reserve(kContourPieceMaxVertices);
            ys.reserve(kContourPieceMaxVertices);
            const int32_t is3d = twoD ? 0 : 1;
            // Starting from NaN makes the first level always set the decimals, because NaN never
            // compares equal.
            double decidedLevel = NAN;
            while (!DxfWriterFailed()) {
                const ContourLineRead got = reader.Next(e, xs, ys);
                if (got == ContourLineRead::kEnd) break;
                if (got == ContourLineRead::kDamaged) {
                    report.contourFileCorrupt = true;
                    break;
                }
                const int32_t n = static_cast<int32_t>(xs.size());
                // A line of one vertex is no line, and as LWPOLYLINE it would leave the file unreadable.
                if (n < 2) {
                    ++report.contoursTooShort;
                    continue;
                }
                const bool index = IsIndexContour(e, g_indexContourInterval);
                int32_t layer = index ? indexLayer : mainLayer;
                const int32_t colour = index ? indexColour : mainColour;
                // Per-elevation layers replace only the layer; the colour still follows index or
                // main.
                if (layerPerElevation) layer = ElevationLayer(e, unitMm);
                const double z = Z(e);
                // Levels under a millimetre apart are written apart, each with the places it needs.
                if (!twoD && !(e == decidedLevel)) {
                    // The magnitude is |e|+|origin.z| because z has the origin taken off and can
                    // be far smaller than the values it came from; e 1000.5 with origin 990 gives
                    // z 10.5, but the tolerance is based on about 1990.
                    SetDxfHeightDecimals(ContourHeightDecimals(z, std::fabs(e) + std::fabs(origin.z)));
                    decidedLevel = e;
                }
                // Kind 0 writes n-1 separate LINEs, kind 1 writes a POLYLINE header with its
                // vertices, and kind 2 writes LWPOLYLINE vertices.
                if (contourKind == 0) {
                    for (int32_t k = 0; k + 1 < n; ++k)
                        WriteDxfLine(xs[k] - origin.x, ys[k] - origin.y, z, xs[k + 1] - origin.x, ys[k + 1] - origin.y, z,
                                     colour, layer);
                } else if (contourKind == 1) {
                    WriteDxfPolylineHeader(0, 0, 0, colour, layer, is3d);
                    for (int32_t k = 0; k < n; ++k)
                        WriteDxfVertex(xs[k] - origin.x, ys[k] - origin.y, z, layer, k == n - 1 ? 1 : 0, is3d);
                } else {
                    for (int32_t k = 0; k < n; ++k)
                        WriteDxfLwPolylineVertex(xs[k] - origin.x, ys[k] - origin.y, z, colour, layer, n,
                                                 k == 0 ? -1 : (k == n - 1 ? 1 : 0), is3d);
                }
                // This counts contour pieces, not DXF entities, so a kind 0 piece of five vertices
                // counts once.
                ++report.contoursWritten;
            }
            // Three decimals are restored for whatever is written after the contours.
            SetDxfHeightDecimals(3);
        }
    }

    if (outline) {
        const auto v = OutlineVertices();
        if (v.size() >= 2) {
            const int32_t is3d = twoD ? 0 : 1;
            WriteDxfPolylineHeader(0, 0, 0, outlineColour, outlineLayer, is3d);
            for (size_t k = 0; k < v.size(); ++k) {
                const RandomPoint& p = g_points[v[k]];
                // Only the last vertex is passed the flag 1, which ends the POLYLINE.
                WriteDxfVertex(p.x - origin.x, p.y - origin.y, Z(p.z), outlineLayer, k + 1 == v.size() ? 1 : 0, is3d);
            }
        }
    }

    report.entitiesRefused = DxfWriterRefusedCount();
    // Only the missing contours were asked for: an empty drawing must not replace the file there.
    if (report.contourFileMissing && !(tin && report.trianglesWritten > 0) && !outline) {
        DiscardDxfWriter();
        return k3dDxfNothing;
    }
    // A failed close is reported as a write failure, even when every entity was accepted.
    if (CloseDxfWriter() != kDxfWriteDone) return k3dDxfWriteFailed;
    // A missing or damaged contour file, or any refused entity, marks the output partial, even
    // though the file was written.
    if (report.contourFileMissing || report.contourFileCorrupt || report.entitiesRefused > 0) return k3dDxfPartial;
    return k3dDxfDone;
}
