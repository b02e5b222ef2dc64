#pragma once
// The band legend (縞段彩色、標高) and the slope legend (傾斜色,角度): what their swatches
// and labels show, the slope legend's DXF fields, and the output of the TIN triangles whose
// slope lies within a range of angles as 3DFACE entities.
#include <array>
#include <cstdint>
#include <string>

// Band i (1..20, bottom up): colour c(100 + i), 0xRRGGBB.
int32_t BandLegendColour(int32_t band);
// Label j (1..19, bottom up) at index j - 1, "%4.3f": lower .. middle in tenths for j <= 9,
// middle .. upper for j >= 10 (label 10 is the middle level).
std::array<std::string, 19> BandLegendLabels();

// Slope band i (1..10, bottom up): colour c(400 + i).
int32_t SlopeLegendColour(int32_t band);
// Label j (1..10, bottom up) at index j - 1: j x the maximum slope / 10, " %5.1f" for a whole
// maximum, one decimal more than the maximum has otherwise (up to six).
std::array<std::string, 10> SlopeLegendLabels();
// The slope (degrees) at which band j + 1 begins, j = 1..9: label j's value as it prints.
double SlopeBandLimit(double maxSlope, int j);

// The slope legend's DXF fields.
struct SlopeDxfFields {
    double minAngle = 0;
    double maxAngle = 90;
    int32_t layer = 0;
    int32_t colour = 0;
};
// An angle field left: held to 0..90; shown again with "%.1f", or with the decimals it needs
// to read back. A text that is no number is
// told and leaves the angle as it was (false).
bool ReadSlopeDxfAngle(const std::string& text, const char* fieldName, double* angle);
std::string SlopeDxfAngleText(double degrees);
// A layer or colour field left: a whole number, shown again with "%d"; anything else is
// told and leaves the number as it was (false).
bool ReadSlopeDxfNumber(const std::string& text, const char* fieldName, int32_t* number);

// The slope angle in degrees of the triangle A, B, C, 0 (level) to 90 (upright), whichever
// way the corners run.
double TriangleSlopeAngle(double ax, double ay, double az, double bx, double by, double bz,
                          double cx, double cy, double cz);

// A range whose minimum lies above its maximum (or is no number): nothing is written.
constexpr int32_t kSlopeRangeReversed = -4;
inline constexpr const char* kSlopeRangeReversedText =
    "最小角が最大角より大きいため、ＤＸＦファイルは出力しません。";
// A colour number that is no DXF colour (DxfColourNumberFits): nothing is written.
constexpr int32_t kSlopeColourOutOfRange = -5;

// Writes one 3DFACE (A, B, C, A) with the colour and layer numbers for every TIN triangle
// whose slope angle lies within [minAngle, maxAngle]. 0 when written; kDxfWriteCannotCreate
// (-1) when the file cannot be created; kDxfWriteFailed (-2) when a write failed, the
// incomplete file having been removed; kSlopeRangeReversed when minAngle > maxAngle and
// kSlopeColourOutOfRange for a colour outside 0..256, the file untouched; kDxfWriteSkipped
// (-3) when the file is written but faces with a corner that is no number were left out,
// their count in `*leftOut` (when given).
int32_t ExportSlopeFacesDxf(const std::string& path, double minAngle, double maxAngle,
                            int32_t layer, int32_t colour, int32_t* leftOut = nullptr);

// 出力開始: asks for the file (starting in the work folder) and writes it; a file that
// cannot be created or written is told. A reversed range or a colour that is no DXF colour
// is told before any file is asked.
void RunSlopeFacesDxfOutput(const SlopeDxfFields& fields);
