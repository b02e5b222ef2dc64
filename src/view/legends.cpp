#include "view/legends.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string_view>
#include <system_error>
#include <vector>

#include "dxf/dxf3d_output.h"
#include "dxf/dxf_writer.h"
#include "model/file_report.h"
#include "model/level_face.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/work_folder.h"
#include "view/color_band_edit.h"
#include "view/color_band_params.h"

int32_t BandLegendColour(int32_t band) {
    return g_colorBandParams.stripeColours[std::clamp(band, 1, 20) - 1];
}

// The legend lists the boundaries the dialog lists, by the same rule: with the inclined
// reference offsets from the centre; a narrow, empty or reversed range is shown as it is
// rather than squeezed, so that the two never disagree.
std::array<std::string, 19> BandLegendLabels() {
    std::array<std::string, 19> labels;
    for (int j = 1; j <= 19; ++j) labels[j - 1] = BandLabelText(g_colorBandParams, j);
    return labels;
}

int32_t SlopeLegendColour(int32_t band) {
    return g_colorBandParams.slopeColours[std::clamp(band, 1, 10) - 1];
}

namespace {
// The maximum's own decimals and one more, so that a tenth of it prints whole: with one
// decimal only a maximum of 0.05 read "0.0" at every limit but the last, and 12.25 put
// 1.2 where the bands part at 1.225. A whole maximum keeps the one decimal.
int SlopeLabelDecimals(double maxSlope) {
    char text[400];
    const auto printed = std::to_chars(text, text + sizeof text, maxSlope, std::chars_format::fixed);
    if (printed.ec != std::errc()) return 1;
    const std::string_view digits(text, static_cast<size_t>(printed.ptr - text));
    const size_t point = digits.find('.');
    const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(digits.size() - point - 1);
    return std::clamp(decimals + 1, 1, 6);
}
}  // namespace

double SlopeBandLimit(double maxSlope, int j) {
    return RoundedAsPrinted(j * maxSlope / 10, SlopeLabelDecimals(maxSlope));
}

std::array<std::string, 10> SlopeLegendLabels() {
    const double maxSlope = g_colorBandParams.maxSlope;
    const int decimals = SlopeLabelDecimals(maxSlope);
    std::array<std::string, 10> labels;
    for (int j = 1; j <= 10; ++j) labels[j - 1] = FormatString(" %5.*f", decimals, j * maxSlope / 10);
    return labels;
}

bool ReadSlopeDxfAngle(const std::string& text, const char* fieldName, double* angle) {
    double v = 0;
    if (!ReadTypedNumber(text, fieldName, &v)) return false;
    *angle = std::clamp(v, 0.0, 90.0);
    return true;
}

// With one decimal only, 45.04 showed "45.0" while a face of 45 degrees stayed out of the
// range, and leaving the field again cut the angle to what it showed. A zero takes no sign.
std::string SlopeDxfAngleText(double degrees) { return FieldTextReadingBack(degrees == 0 ? 0.0 : degrees, 0, 1, 32); }

bool ReadSlopeDxfNumber(const std::string& text, const char* fieldName, int32_t* number) {
    return ReadTypedInteger(text, fieldName, number);
}

double TriangleSlopeAngle(double ax, double ay, double az, double bx, double by, double bz,
                          double cx, double cy, double cz) {
    const double d1x = bx - ax, d1y = by - ay, d1z = bz - az;
    const double d2x = cx - ax, d2y = cy - ay, d2z = cz - az;
    const double nx = d1y * d2z - d1z * d2y;
    const double ny = d1z * d2x - d1x * d2z;
    const double nz = d1x * d2y - d1y * d2x;
    const double l2 = nx * nx + ny * ny;
    if (l2 == 0 || FaceHeightsLevel(az, bz, cz)) return 0;
    // The whole constant: with a shortened one a face rising 1 in 1 falls short of 45. The
    // plan area's sign is the winding, not the slope: an upright face (no plan area) is 90
    // whichever way its corners run, and a sliver whose area rounds to the other sign keeps
    // its steepness.
    return std::atan2(std::sqrt(l2), std::fabs(nz)) * (180 / std::numbers::pi);
}

int32_t ExportSlopeFacesDxf(const std::string& path, double minAngle, double maxAngle,
                            int32_t layer, int32_t colour, int32_t* leftOut) {
    if (leftOut) *leftOut = 0;
    // Such a range holds no face: an empty drawing would pass for a done output.
    if (!(minAngle <= maxAngle)) return kSlopeRangeReversed;
    if (!DxfColourNumberFits(colour)) return kSlopeColourOutOfRange;
    if (OpenDxfWriter(path, 0) != 0) return kDxfWriteCannotCreate;
    std::vector<uint8_t> marks;
    bool ok = g_tinEdgeCount <= 0 || !g_tinEdges ||
              BuildTinAdjacency(nullptr, nullptr, &marks) != 0;
    auto valid = [](int32_t n) { return n >= 1 && n <= g_pointCount; };
    for (int32_t i = 1; ok && g_tinEdges && i <= g_tinEdgeCount &&
                        i < static_cast<int32_t>(marks.size()) && !DxfWriterFailed();
         ++i) {
        if (marks[i] == 0) continue;
        const TinEdge& e = g_tinEdges[i];
        if (e.apexSearch == kNoApex) continue;
        const int32_t a = std::abs(e.a), b = std::abs(e.b), c = std::abs(e.apexSearch);
        if (!valid(a) || !valid(b) || !valid(c)) continue;
        const RandomPoint& A = g_points[a];
        const RandomPoint& B = g_points[b];
        const RandomPoint& C = g_points[c];
        const double angle = TriangleSlopeAngle(A.x, A.y, A.z, B.x, B.y, B.z, C.x, C.y, C.z);
        if (angle < minAngle || angle > maxAngle) continue;
        WriteDxf3dFace(A.x, A.y, A.z, B.x, B.y, B.z, C.x, C.y, C.z, A.x, A.y, A.z, colour, layer);
    }
    // Neither an incomplete drawing nor one without the triangles that could not be
    // listed takes the place of the file that was there.
    if (!ok) {
        DiscardDxfWriter();
        return kDxfWriteFailed;
    }
    const int32_t refused = DxfWriterRefusedCount();
    if (CloseDxfWriter() != 0) return kDxfWriteFailed;
    if (leftOut) *leftOut = refused;
    return refused > 0 ? kDxfWriteSkipped : 0;
}

void RunSlopeFacesDxfOutput(const SlopeDxfFields& fields) {
    if (!(fields.minAngle <= fields.maxAngle)) {
        ShowMessage(kSlopeRangeReversedText, "", msg::kOk | msg::kIconWarning);
        return;
    }
    if (!DxfColourNumberFits(fields.colour)) {
        ShowMessage(kDxfColourRangeText, "", msg::kOk | msg::kIconWarning);
        return;
    }
    FileDialogRequest request;
    request.save = true;
    request.title = "ＤＸＦファイル出力";
    request.filter = "ＤＸＦファイル (*.DXF)|*.DXF|すべてのファイル|*.*||";
    request.defaultExtension = "DXF";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    g_lastFolder = FolderOfPath(path);
    int32_t leftOut = 0;
    const int32_t result =
        ExportSlopeFacesDxf(path, fields.minAngle, fields.maxAngle, fields.layer, fields.colour, &leftOut);
    if (result == kDxfWriteCannotCreate)
        ReportCannotCreate(path);
    else if (result == kDxfWriteSkipped)
        ShowMessage(FormatString("座標値が数値でない %d 個の面は出力していません。\n%s", leftOut, path.c_str()), "",
                    msg::kOk | msg::kIconWarning);
    else if (result != 0)
        ReportWriteFailed(path);
}
