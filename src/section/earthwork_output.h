#pragma once
// What the earthwork hands on: the result file (.SD2), the earthwork cross-section file
// (.OPL) for the drawing program, the table for the clipboard and the list's grid rows.
#include <cstdint>
#include <string>
#include <vector>

// File texts (CP932, CR LF), as written.
std::string FormatSd2Text();
std::string FormatOplText();
// g_earthworkOutputPath with ".SD2" / ".OPL": 0 when written, -1 when not (told, no
// partial file left) or when a number does not fit its columns (told, nothing written).
int32_t WriteSd2File();
int32_t WriteOplFile();
// Both, as one pair: each file there is replaced only when both are written, so that a
// failure (told, naming the file) leaves the earlier pair as it was, never one of each.
int32_t WriteEarthworkFiles();
// The message that refuses both files when a number of either does not fit its columns;
// "" when they can be written.
std::string EarthworkFilesRefusal();

// The earthwork table as the clipboard takes it: tab-separated, CP932, CR LF.
std::string FormatEarthworkTable();
// Copies the table; a busy clipboard is told ("コピーできません").
bool CopyEarthworkTable();

// The list's grid: row 0 the header, row i section i (empty when its records are
// missing), then the three total rows; ten UTF-8 cells each.
std::vector<std::vector<std::string>> EarthworkGridRows();

// The closing message with the totals (surplus when the balance is not negative).
std::string EarthworkResultMessage();
// The lines of that message naming the sections counted as area 0 for want of ground or
// of a plan; "" when there are none.
std::string EarthworkNoGroundWarning();
