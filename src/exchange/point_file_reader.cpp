#include "exchange/point_file_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

#include "exchange/import_request.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/input.h"
#include "platform/text_io.h"
#include "shell/status_text.h"

namespace {

constexpr int32_t kGrowthStep = 500000;
constexpr uint32_t kStatusIntervalMs = 110;

struct Record {
    double x = 0, y = 0, z = 0;
    std::string_view name;
    int16_t invalid = 0;
    int16_t plot = -1;  // -1: the caller's plot mode
    int8_t outside = 0;
};

enum class LineResult { kNone, kRecord, kBad };

// Comma fields of `line` with empty ones skipped, as strtok on "," takes them, ended where
// `shape` (the line's CommaShape) has its commas.
size_t SplitCommaFields(std::string_view shape, std::string_view line, std::array<std::string_view, 8>& fields) {
    size_t n = 0;
    size_t pos = 0;
    while (pos < shape.size() && n < fields.size()) {
        const size_t comma = shape.find(',', pos);
        const size_t end = comma == std::string_view::npos ? shape.size() : comma;
        if (end > pos) fields[n++] = line.substr(pos, end - pos);
        pos = end + 1;
    }
    return n;
}

// Comma fields of `line` in their places, empty ones kept, ended where `shape` has its commas.
template <size_t N>
size_t SplitCommaFieldsInPlace(std::string_view shape, std::string_view line, std::array<std::string_view, N>& fields) {
    size_t n = 0;
    for (size_t pos = 0; n < N;) {
        const size_t comma = std::min(shape.find(',', pos), shape.size());
        fields[n++] = line.substr(pos, comma - pos);
        if (comma == shape.size()) break;
        pos = comma + 1;
    }
    return n;
}

bool Number(std::string_view field, double* value) { return ParseImportNumber(field, value); }
bool CommaNumber(std::string_view field, double* value) { return ParseCommaFieldNumber(field, value); }

bool IsBlankLine(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\x1a') return false;
    return true;
}

// A single digit column: its value, 0 for a blank or a column past the line's end. False
// for anything else: a flag taken as 0 from a damaged column would change the point
// without a word.
bool DigitColumn(std::string_view line, size_t column, int32_t* value) {
    *value = 0;
    if (column > line.size()) return true;
    const char c = line[column - 1];
    if (c == ' ' || c == '\t') return true;
    if (c < '0' || c > '9') return false;
    *value = c - '0';
    return true;
}

LineResult FixedColumns(std::string_view line, size_t n1, size_t n2, size_t x1, size_t x2,
                        size_t y1, size_t y2, size_t z1, size_t z2, Record& r) {
    if (IsBlankLine(line)) return LineResult::kNone;
    if (!Number(ImportColumns(line, x1, x2), &r.x) || !Number(ImportColumns(line, y1, y2), &r.y) ||
        !Number(ImportColumns(line, z1, z2), &r.z))
        return LineResult::kBad;
    r.name = ImportColumns(line, n1, n2);
    return LineResult::kRecord;
}

// Whether a number's character in `column` (1-based) goes on in the column beside it.
bool RunsOnBetween(std::string_view line, size_t column, size_t next) {
    const auto at = [line](size_t c) { return c >= 1 && c <= line.size() ? line[c - 1] : ' '; };
    const auto numeric = [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    };
    return numeric(at(column)) && numeric(at(next));
}
// Whether the number in columns first..last runs on across an edge into the column beside
// it: a value wider than the layout's columns, which read from them alone would lose its
// leading or its last digits, or its exponent ("-4.4653" of "-4.4653e+15", "+15" of "3e+15").
bool RunsAcrossEdges(std::string_view line, size_t first, size_t last) {
    return RunsOnBetween(line, first, first - 1) || RunsOnBetween(line, last, last + 1);
}

// A layout whose values touch one another: only the last one's far edge, with nothing or
// a gap after it, tells a run-on ("12.3456" of "12.34567" past the last column).
LineResult TouchingColumns(std::string_view line, size_t n1, size_t n2, size_t x1, size_t x2, size_t y1,
                           size_t y2, size_t z1, size_t z2, Record& r) {
    const LineResult result = FixedColumns(line, n1, n2, x1, x2, y1, y2, z1, z2, r);
    if (result == LineResult::kRecord && RunsOnBetween(line, z2, z2 + 1)) return LineResult::kBad;
    return result;
}

// A layout whose values stand apart (a column or more between them and the name): a value
// running on into that column makes the line no point.
LineResult SeparatedColumns(std::string_view line, size_t n1, size_t n2, size_t x1, size_t x2, size_t y1,
                            size_t y2, size_t z1, size_t z2, Record& r) {
    const LineResult result = FixedColumns(line, n1, n2, x1, x2, y1, y2, z1, z2, r);
    if (result == LineResult::kRecord &&
        (RunsAcrossEdges(line, x1, x2) || RunsAcrossEdges(line, y1, y2) || RunsAcrossEdges(line, z1, z2)))
        return LineResult::kBad;
    return result;
}

LineResult RndLine(std::string_view line, Record& r) {
    if (IsBlankLine(line)) return LineResult::kNone;
    // The name takes the ten columns before X that this program's RND files give it: a
    // nine-byte name would otherwise lose its last byte.
    LineResult result = FixedColumns(line, 1, 10, 11, 24, 27, 40, 43, 52, r);
    if (result != LineResult::kRecord) return result;
    if (RndValueRunsPastColumns(line)) return LineResult::kBad;
    int32_t invalid = 0, outside = 0, plot = 0;
    if (!DigitColumn(line, 55, &invalid) || !DigitColumn(line, 58, &outside) || !DigitColumn(line, 61, &plot))
        return LineResult::kBad;
    r.invalid = invalid != 0 ? 1 : 0;
    r.outside = outside != 0 ? 1 : 0;
    r.plot = static_cast<int16_t>(plot <= 3 ? plot : 0);
    return LineResult::kRecord;
}

// X and Y of a comma record: a blank field is no position at 0.
bool Position(std::string_view x, std::string_view y, Record& r) {
    return !TrimImportBlanks(x).empty() && !TrimImportBlanks(y).empty() && CommaNumber(x, &r.x) &&
           CommaNumber(y, &r.y);
}

// Whether a field after the elevation (the seventh on) holds a number: a record written
// with decimal commas ("1,5,2,5,3,") splits its values there, and read by place it would
// give a point at other coordinates.
bool NumberPastElevation(std::string_view shape, std::string_view line) {
    std::array<std::string_view, 16> f;
    const size_t n = SplitCommaFieldsInPlace(shape, line, f);
    double v = 0;
    for (size_t k = 6; k < n; ++k)
        if (!TrimImportBlanks(f[k]).empty() && CommaNumber(f[k], &v)) return true;
    return false;
}

LineResult SimaLine(std::string_view line, Record& r) {
    // The record code is the first field, quoted or not; a name or a parcel member holding
    // "A01" is not a coordinate record.
    std::string buffer;
    const std::string_view shape = CommaShape(line, buffer);
    const size_t firstComma = shape.find(',');
    if (firstComma == std::string_view::npos || UnquotedImportField(line.substr(0, firstComma)) != "A01")
        return LineResult::kNone;
    // Empty fields at the end are padding (a spreadsheet pads every row to its widest):
    // they are no empty elevation, and they do not make the record one of empty fields.
    const std::string_view body = WithoutTrailingEmptyFields(shape);
    std::array<std::string_view, 8> f;
    const size_t n = SplitCommaFields(body, line, f);
    if (n <= 2) return LineResult::kNone;  // a point number and nothing else
    if (NumberPastElevation(body, line)) return LineResult::kBad;
    // Values beyond an empty name and an empty X: the record lost a field.
    if (body.find(",,,") != std::string_view::npos) return LineResult::kBad;
    if (body.find(",,") != std::string_view::npos) {
        // An empty field inside: the others keep their places. Taken out the way strtok does,
        // an empty name and an empty Y would read the elevation as Y.
        std::array<std::string_view, 6> p;
        const size_t m = SplitCommaFieldsInPlace(body, line, p);
        if (m < 5 || !Position(p[3], p[4], r)) return LineResult::kBad;
        r.name = TrimImportBlanks(p[2]);
        if (m >= 6 && !CommaNumber(p[5], &r.z)) return LineResult::kBad;
        return LineResult::kRecord;
    }
    // Name, X, Y and the elevation, 0 when the record ends before it.
    if (n < 5) return LineResult::kBad;
    r.name = TrimImportBlanks(f[2]);  // tabs around it pad the field as blanks do
    if (!Position(f[3], f[4], r)) return LineResult::kBad;
    if (n >= 6 && !CommaNumber(f[5], &r.z)) return LineResult::kBad;
    return LineResult::kRecord;
}

LineResult JecLine(std::string_view line, Record& r) {
    if (IsBlankLine(line)) return LineResult::kNone;
    // Fields by their place, empty ones kept: with an empty name or point number taken out
    // the way strtok does, X would be read from the Y field and Y from the elevation.
    std::string buffer;
    const std::string_view shape = CommaShape(line, buffer);
    std::array<std::string_view, 6> f;
    const size_t n = SplitCommaFieldsInPlace(shape, line, f);
    if (n < 5 || NumberPastElevation(shape, line)) return LineResult::kBad;
    r.name = TrimImportBlanks(f[2]);  // tabs around it pad the field as blanks do
    // An empty elevation is 0, as a missing one is.
    if (!Position(f[3], f[4], r)) return LineResult::kBad;
    if (n >= 6 && !CommaNumber(f[5], &r.z)) return LineResult::kBad;
    return LineResult::kRecord;
}

LineResult SunmapLine(std::string_view line, Record& r) {
    double code = 0;
    if (!Number(ImportColumns(line, 1, 4), &code)) return LineResult::kNone;
    // A code beyond every integer ("1e30") is damage, not another kind of record.
    if (!(std::fabs(code) <= INT32_MAX)) return LineResult::kBad;
    if (code != std::trunc(code) || !IsSunmapPointCode(static_cast<int32_t>(code))) return LineResult::kNone;
    if (!Number(ImportColumns(line, 19, 31), &r.y) || !Number(ImportColumns(line, 32, 44), &r.x) ||
        !Number(ImportColumns(line, 45, 57), &r.z) || RunsOnBetween(line, 57, 58))
        return LineResult::kBad;
    // The name runs from column 59 to the line end, at most 8 bytes.
    if (line.size() >= 59) r.name = line.substr(58);
    return LineResult::kRecord;
}

// A SIMA or JEC record that lacks only the empty field the record before ends with (its
// last comma) has lost no value read: its last value, the elevation, is then measured
// against that record's elevation by its decimal places. Only places tell: an integer or
// an empty elevation would take one cut short for whole.
bool ShapedAsWithoutLastComma(std::string_view line, std::string_view before) {
    const std::string_view model = TrimImportBlanks(before), last = TrimImportBlanks(line);
    if (model.empty() || model.back() != ',' || last.empty() || last.back() == ',') return false;
    const std::string_view shape = model.substr(0, model.size() - 1);
    const std::string_view elevation = TrimImportBlanks(shape.substr(shape.rfind(',') + 1));
    return elevation.find('.') != std::string_view::npos && CommaLineShapedAs(line, shape);
}

// The column where the last value of a fixed-column record ends (the RND flags' for RND):
// a record without its line end that stops short of it, and of the record before it, was
// cut inside a value.
size_t RecordWidth(int32_t kind) {
    switch (kind) {
        case kImportKindRnd: return 61;
        case kImportKindWing: return 90;
        case kImportKindBlueTrend: return 70;
        case kImportKindTrend: return 61;
        case kImportKindSeiko: return 62;
        case kImportKindSunmap: return 57;
        default: return 0;
    }
}

LineResult ParseLine(int32_t kind, std::string_view line, Record& r) {
    switch (kind) {
        case kImportKindRnd: return RndLine(line, r);
        case kImportKindSima: return SimaLine(line, r);
        case kImportKindWing: return SeparatedColumns(line, 12, 19, 35, 48, 56, 69, 83, 90, r);
        case kImportKindBlueTrend: return SeparatedColumns(line, 7, 14, 24, 38, 40, 54, 56, 70, r);
        case kImportKindTrend: return SeparatedColumns(line, 8, 15, 17, 30, 32, 45, 51, 61, r);
        case kImportKindJec: return JecLine(line, r);
        case kImportKindSeiko: return TouchingColumns(line, 6, 20, 21, 35, 36, 50, 51, 62, r);
        case kImportKindSunmap: return SunmapLine(line, r);
        default: return LineResult::kNone;
    }
}

}  // namespace

bool SimaRecordHasNumberPastElevation(std::string_view line) {
    std::string buffer;
    return NumberPastElevation(WithoutTrailingEmptyFields(CommaShape(line, buffer)), line);
}

bool IsSunmapPointCode(int32_t code) {
    return code == 1 || code == 2 || code == 5 || code == 19 || code == 27 || code == 32;
}

int32_t ReadImportPointFile(std::FILE* file, int32_t kind, int32_t takeZeroElevation,
                            int32_t plotMode, int32_t addError, int32_t errorDigits,
                            ImportSkippedLines* skipped) {
    ImportProgress progress;
    g_dataChanged = -1;
    ImportPointAppender appender(plotMode, addError, errorDigits, kGrowthStep);
    if (kind == kImportKindRnd) SetStatusText("file size Checking...");

    TextLineReader reader(file);
    std::string_view line;
    int64_t lineNumber = 0;
    uint32_t lastStatus = TickCount();
    ImportSkippedLines localSkipped;
    ImportSkippedLines& bad = skipped ? *skipped : localSkipped;
    ImportNameCode names;
    // The record before, for telling whether a last one without its line end is whole.
    std::string before;
    const bool commaRecords = kind == kImportKindSima || kind == kImportKindJec;
    while (reader.Next(line)) {
        if (progress.Stopped()) {
            progress.TakeBack();
            SetStatusText(FormatString("%ld Points", static_cast<long>(g_pointCount)));
            return kImportCancelled;
        }
        ++lineNumber;
        names.See(line, lineNumber);
        if (kind == kImportKindRnd && lineNumber <= 5) continue;  // the header, zone line too
        Record r;
        LineResult result = ParseLine(kind, line, r);
        if (result == LineResult::kRecord) {
            // Cut short, its last number would put a point elsewhere or at another height.
            const bool cut = commaRecords ? !CommaLineShapedAs(line, before) && !ShapedAsWithoutLastComma(line, before)
                                          : line.size() < before.size() && line.size() < RecordWidth(kind);
            if (!reader.LastLineEnded() && !before.empty() && cut)
                result = LineResult::kBad;
            else
                before = line;
        }
        if (result == LineResult::kBad) bad.Add(lineNumber);
        if (result != LineResult::kRecord) continue;
        if (r.z == 0 && !takeZeroElevation) continue;
        // A value its columns hold but the point file cannot (X beyond 1e9, Z beyond 1e6, an
        // exponent) would refuse every later save.
        if (!appender.NextFits(r.x, r.y, r.z)) {
            bad.Add(lineNumber);
            continue;
        }
        std::string_view name = r.name;
        std::string converted;
        if (names.Utf8() && !name.empty()) {
            converted = names.Name(name);
            name = converted;
        }
        if (kind == kImportKindSunmap && !name.empty()) {
            converted = CleanImportName(name, 8);
            name = converted;
        }
        const int32_t i = appender.Append(r.x, r.y, r.z, name);
        if (i == 0) {
            appender.Finish();
            return -1;
        }
        if (kind == kImportKindRnd) {
            WritePoints()[i].invalid = r.invalid;
            WritePoints()[i].plotKind = r.plot;
            WritePoints()[i].outside = r.outside;
        }
        const uint32_t now = TickCount();
        if (now - lastStatus >= kStatusIntervalMs) {
            lastStatus = now;
            SetStatusText(FormatString("Reading... %ld ", static_cast<long>(g_pointCount)));
        }
    }
    if (reader.Error()) {
        progress.TakeBack();
        return kImportReadFailed;
    }
    appender.Finish();
    SetStatusText(FormatString("%ld Points", static_cast<long>(g_pointCount)));
    return 0;
}
