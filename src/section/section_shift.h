#pragma once
// Plan sections derived from the ground sections by a fixed shift that never goes below
// a datum level, and their output as section files and random points.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Every ground section lowered vertically by `shift`, floored at `datum`, into the plan
// section of the same number. 1 when done, 0 when there are no section blocks.
int32_t ShiftSectionsDown(double shift, double datum);

// Every ground section offset perpendicular to its own segments by `shift` (positive
// moves the line down into the ground), floored at `datum`, into the plan section of the
// same number; the centre height is the line's at offset 0. 1 when done, 0 without blocks.
int32_t ShiftSectionsParallel(double shift, double datum);

// The line at least |shift| from the ground polyline `xs`, `ys` square to every segment
// (offsets increasing; where they turn back, the lower edge of the ground widened by the
// shift, with the half circles about the vertices in sixteenths of a turn): below it for a positive shift, above for a negative one, never below
// `datum`. Where offset lines overlap, the one farther from the ground holds; where a
// ground vertex points towards the line (a valley for a positive shift) the gap between
// its two offset lines is closed by corners on lines tangent to the arc of the shift
// about the vertex, one corner for a bend up to a right angle; an end whose segment turns
// away from the line is rounded the same way down to the shift straight below it. Corners
// only, offsets increasing, from the ground's first offset to its last; one point, the
// shift below the lowest ground point, for a ground without width; empty without ground.
void ShiftLineParallel(const std::vector<double>& xs, const std::vector<double>& ys, double shift, double datum,
                       std::vector<double>& outX, std::vector<double>& outY);

// One side alone by ShiftLineParallel. `offsets` and `heights` hold the ground side from
// index 0 (the centre, offset 0) to n. Gives the line's height at the centre and appends
// its corners outwards from the centre (offsets signed as the ground's).
void ShiftSideParallel(const double* offsets, const double* heights, int32_t n, bool left, double shift, double datum,
                       double* startHeight, std::vector<double>& outOffsets, std::vector<double>& outHeights);

// kind 0: <path>.ODN and <path>.JDN; 1: the .ODN only; 2: the .JDN only; the plan height
// and the plan points in place of the ground's. 0 when written, -1 when a file could not
// be written (told, no partial file left, the pair as it was) or a number does not fit its
// columns (told, nothing written).
int32_t WriteShiftedSections(const std::filesystem::path& path, int32_t kind);
std::string FormatShiftedOdnText();
std::string FormatShiftedJdnText();

// The centres and plan points of every section as random points. 0 when written, -1 with
// a value wider than the random-point columns (told, no file touched) or when the file
// could not be written (told).
int32_t WriteSectionPointsRnd(const std::filesystem::path& path);
// Empty, with `refusal` saying which point, when a value does not fit its columns.
std::string FormatSectionPointsRndText(std::string* refusal = nullptr);
