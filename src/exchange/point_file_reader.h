#pragma once
// The line-oriented point formats of other survey software: RND text, SIMA coordinate
// records, four fixed-column dialects, a comma dialect and SUNMAP.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "exchange/import_points.h"

// Appends one point per accepted record of the open file (read from where it stands to
// its end) to g_points. 0 when read to the end; -1 when the point block cannot grow (the
// points appended so far stay); kImportReadFailed on a read error (nothing appended).
// Lines whose number fields hold text give no point and are listed in `skipped`; so is a
// last SIMA or JEC record without its line end shaped otherwise than the record before it
// (CommaLineShapedAs; one lacking only the empty last field of that record is measured
// without it), and a last fixed-column record without its end that stops before
// its last value's column and is shorter than the record before it: cut short, they would
// give a point elsewhere.
int32_t ReadImportPointFile(std::FILE* file, int32_t kind, int32_t takeZeroElevation,
                            int32_t plotMode, int32_t addError, int32_t errorDigits,
                            ImportSkippedLines* skipped = nullptr);

// Whether a SIMA coordinate record holds a number past its elevation (a field from the
// seventh on): written with decimal commas ("A01,1,P1,1,5,2,5,3,"), read by place it would
// be a point at other coordinates. Empty fields padding its end are none.
bool SimaRecordHasNumberPastElevation(std::string_view line);

// SUNMAP record codes that carry a point.
bool IsSunmapPointCode(int32_t code);
