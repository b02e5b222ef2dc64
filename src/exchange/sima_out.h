#pragma once
// SIMA output of the random points, the TIN (parcels or triangles) and the contour lines
// (command ＳＩＭＡ出力), and the values of its window ＳＩＭＡファイル出力 (IDD_SIMAOUT).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// TIN forms.
constexpr int32_t kSimaFormTriangles = 0;   // 三角形（三斜）
constexpr int32_t kSimaFormComponents = 1;  // 構成点（画地）

// Results of WriteSimaFile besides 0.
constexpr int32_t kSimaNothingOrNotCreated = -1;
constexpr int32_t kSimaWriteFailed = -2;  // what was written is removed
// The contour line file is damaged: the file holds the lines before the damage.
constexpr int32_t kSimaContoursDamaged = -3;
// The contour line file cannot be read: with the TIN the file holds the TIN alone, without
// it no file is made.
constexpr int32_t kSimaContoursMissing = -4;

// The work file of the parcel records, in this instance's temp folder.
constexpr const char* kSimaWorkFileName = "_#OVKSIMA.$$$";

// A name as a SIMA field holds it: a comma would end the field early and move every field
// after it, so it is written as the full-width comma; a double quote as the full-width one,
// since at the start of a field CSV readers take it to open a quoted field that swallows
// the commas after it; a control character, which could end the record, as a blank
// (readers drop blanks from names).
std::string SimaNameField(std::string_view name);
// A name read from a SIMA field for a record of `limit` bytes: one longer than that gets
// the commas SimaNameField widened narrowed back (all of them), so that a name written
// whole is read back whole. The caller still cuts it to the limit.
std::string SimaNameNarrowedToFit(std::string_view name, size_t limit);
// A number of a SIMA record as its three decimals show it: one that prints as zero takes no
// sign ("0.000", never "-0.000"), as the level list and the volume reports print it.
double SimaNumber(double value);

// Writes the file. 0 on success; kSimaNothingOrNotCreated when neither part is chosen or a
// file cannot be created; kSimaWriteFailed when a write or the close failed;
// kSimaContoursDamaged; kSimaContoursMissing. Contour lines of fewer than two places are
// left out.
int32_t WriteSimaFile(const std::filesystem::path& path, int32_t contours, int32_t tin, int32_t form,
                      int32_t* contoursWritten = nullptr);

// The window's choices for the program's run.
extern int32_t g_simaOutContours;  // 1
extern int32_t g_simaOutTin;       // 1
extern int32_t g_simaOutForm;      // kSimaFormComponents
extern std::string g_simaOutPath;
extern int32_t g_simaOutBusy;
void ResetSimaOutChoices();

// Opening: the path from the current data file with ".SIM", the parts that exist.
void OpenSimaOut();
// The output path edit losing the focus: a text not blank replaces it whole, trimmed, with
// ".SIM" added to a name without an extension.
void SimaOutPathEdited(const std::string& text);
// 参照: the save dialog; true when a path was chosen.
bool BrowseSimaOutPath();
// 出力: checks, asks before replacing, writes under the progress window and tells a
// failure. True when the window closes afterwards (false only after a declined replace
// or while busy).
bool RunSimaOutput(bool contoursChecked, bool tinChecked);
