#include "exchange/delimited_text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/import_request.h"
#include "model/geodesy.h"
#include "model/terrain_data.h"
#include "model/zone_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/status_text.h"

namespace {

constexpr int32_t kGrowthStep = 500000;
constexpr int32_t kLatLongGrowthStep = 10000;
constexpr uint32_t kStatusIntervalMs = 110;
constexpr int32_t kIntensityMax = 9999;

ImportZoneDialog g_zoneDialog;

struct TextRecord {
    double x = 0, y = 0, z = 0;
    std::string name;
    bool colour = false;
    int32_t intensity = 0;
};

enum class LineResult { kNone, kRecord, kBad };

bool Number(std::string_view field, double* value) { return ParseCommaFieldNumber(field, value); }

// "#RRGGBB" from three colour levels, each a whole number 0 to 255 (written "128" or
// "128.0"); false for anything else.
bool ColourName(std::string_view r, std::string_view g, std::string_view b, std::string* name) {
    int32_t level[3];
    const std::string_view fields[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        if (!Number(fields[i], &v) || !(v >= 0 && v <= 255) || v != std::floor(v)) return false;
        level[i] = static_cast<int32_t>(v);
    }
    *name = FormatString("#%02X", level[0]) + FormatString("%02X", level[1]) + FormatString("%02X", level[2]);
    return true;
}

// Fields 1 to n: X, Y (exchanged on request), Z, then the name or intensity and colour.
LineResult FillRecord(const std::vector<std::string_view>& f, bool colour, bool named,
                      TextRecord& r) {
    // A blank X or Y is no position at 0: a line of separators alone (a spreadsheet's empty
    // row) is no point, one with values beside a blank position is listed.
    if (TrimImportBlanks(f[0]).empty() || TrimImportBlanks(f[1]).empty()) {
        const bool allBlank = std::all_of(f.begin(), f.end(), [](std::string_view v) {
            return v.find_first_not_of(" \t\r\n") == std::string_view::npos;
        });
        return allBlank ? LineResult::kNone : LineResult::kBad;
    }
    if (!Number(f[0], &r.x) || !Number(f[1], &r.y)) return LineResult::kBad;
    // An empty elevation (X,Y,,name) is 0; empty fields keep their columns, as CSV readers
    // keep them: skipped, they moved a name or an elevation into the column before.
    if (f.size() >= 3 && !f[2].empty() && !Number(f[2], &r.z)) return LineResult::kBad;
    if (g_importRequest.swapXY) std::swap(r.x, r.y);
    if (colour) {
        double intensity = 0;
        if (!Number(f[3], &intensity)) return LineResult::kBad;
        if (!ColourName(f[4], f[5], f[6], &r.name)) return LineResult::kBad;
        r.colour = true;
        r.intensity = static_cast<int32_t>(std::clamp(intensity, -1e9, 1e9));
    } else if (named && f.size() >= 4) {
        // Tabs padding the name made it none, or stayed in it.
        const std::string_view name = TrimImportBlanks(f[3]);
        // A name starting with a control character is none.
        if (!name.empty() && static_cast<unsigned char>(name[0]) >= 0x20) r.name = name;
    }
    return LineResult::kRecord;
}

// `textShape` is the line's CommaShape: its commas end the fields.
LineResult CommaLine(std::string_view text, std::string_view textShape, TextRecord& r) {
    // Empty fields at the end are padding (a spreadsheet pads every row to its widest): the
    // fields before them are read as the line without them, "X,Y,Z" as much as "X,Y,Z,,".
    const std::string_view shape = WithoutTrailingEmptyFields(textShape);
    const std::string_view line = text.substr(0, shape.size());
    if (shape.find(',') == std::string_view::npos) return LineResult::kNone;
    std::vector<std::string_view> f;
    // Up to 8 commas honoured.
    size_t commas = 0;
    size_t pos = 0;
    while (commas < 8) {
        const size_t comma = shape.find(',', pos);
        if (comma == std::string_view::npos) break;
        f.push_back(line.substr(pos, comma - pos));
        pos = comma + 1;
        ++commas;
    }
    f.push_back(line.substr(pos, commas < 8 ? std::string_view::npos : shape.find(',', pos) - pos));
    if (commas >= 6) return FillRecord(f, true, false, r);
    return FillRecord(f, false, commas >= 3, r);
}

// A tab separates fields as a blank does: tab-separated text (a spreadsheet's export) would
// otherwise give no point, or lose every field after its first tab, without a word.
bool IsFieldBlank(char c) { return c == ' ' || c == '\t'; }

LineResult BlankLine(std::string_view line, TextRecord& r) {
    // A control character ends the line (the Ctrl-Z closing an old file, a stray CR); a
    // value after one is damage: read up to it, the line would give a point without it.
    for (size_t c = 0; c < line.size(); ++c)
        if (static_cast<unsigned char>(line[c]) < 0x20 && !IsFieldBlank(line[c])) {
            for (size_t k = c + 1; k < line.size(); ++k)
                if (static_cast<unsigned char>(line[k]) > 0x20) return LineResult::kBad;
            line = line.substr(0, c);
            break;
        }
    std::vector<std::string_view> f;
    size_t i = 0;
    while (i < line.size() && IsFieldBlank(line[i])) ++i;
    while (i < line.size() && f.size() < 8) {
        const size_t start = i;
        while (i < line.size() && static_cast<unsigned char>(line[i]) > 0x20) ++i;
        if (i > start) f.push_back(line.substr(start, i - start));
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= 0x20) ++i;
    }
    if (f.size() < 2) return LineResult::kNone;
    if (f.size() >= 7) return FillRecord(f, true, false, r);
    return FillRecord(f, false, f.size() >= 4, r);
}

// A record line as comma fields for CommaLineShapedAs, each field without the quotes a CSV
// writer may put around some fields only (padding at the end aside), or its blank-separated
// fields joined by commas.
std::string RecordShape(std::string_view line) {
    std::string buffer;
    const std::string_view shape = CommaShape(line, buffer);
    std::string joined;
    if (shape.find(',') != std::string_view::npos) {
        const std::string_view fields = WithoutTrailingEmptyFields(shape);
        for (size_t pos = 0;;) {
            const size_t comma = std::min(fields.find(',', pos), fields.size());
            joined += UnquotedImportField(fields.substr(pos, comma - pos));
            if (comma == fields.size()) return joined;
            joined += ',';
            pos = comma + 1;
        }
    }
    for (size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 && !IsFieldBlank(line[i])) break;
        if (c <= 0x20) {
            ++i;
            continue;
        }
        if (!joined.empty()) joined += ',';
        while (i < line.size() && static_cast<unsigned char>(line[i]) > 0x20) joined += line[i++];
    }
    return joined;
}

LineResult TextLine(std::string_view line, TextRecord& r) {
    std::string buffer;
    const std::string_view shape = CommaShape(line, buffer);
    if (shape.find(',') != std::string_view::npos) return CommaLine(line, shape, r);
    if (line.find_first_of(" \t") != std::string_view::npos) return BlankLine(line, r);
    return LineResult::kNone;
}

// Grey levels of the colour points of one call, from their intensities relative to the
// lowest: the 80 % level of the histogram maps to the top grey.
void AssignGreyLevels(const std::vector<int32_t>& colourPoints, int32_t lowest, int32_t highest) {
    if (colourPoints.empty() || highest == lowest) return;
    std::array<int64_t, 256> histogram{};
    int64_t n = 0;
    for (int32_t i : colourPoints) {
        RandomPoint& p = WritePoints()[i];
        p.multiUse -= lowest;
        ++histogram[static_cast<size_t>(p.multiUse % 256)];
        ++n;
    }
    const int64_t target = n - n / 5;
    int64_t q = 256;
    int64_t sum = 0;
    for (int64_t bin = 0; bin < 256; ++bin) {
        sum += histogram[bin];
        if (sum >= target) {
            q = bin;
            break;
        }
    }
    q = std::min<int64_t>(q, static_cast<int64_t>(highest) - lowest);
    if (q < 1) q = 1;
    for (int32_t i : colourPoints) {
        RandomPoint& p = WritePoints()[i];
        const int64_t g = std::min<int64_t>(static_cast<int64_t>(p.multiUse) * 91 / (q + 1), 91);
        p.name[7] = static_cast<char>(35 + g);
        p.name[8] = '\0';
    }
}

}  // namespace

int32_t ReadDelimitedPointText(const std::filesystem::path& path, int32_t takeZeroElevation,
                               int32_t plotMode, int32_t addError, int32_t errorDigits,
                               ImportSkippedLines* skipped) {
    ImportProgress progress;
    SetStatusText("file size Checking...");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return kImportCannotOpen;
    g_dataChanged = -1;
    ImportPointAppender appender(plotMode, addError, errorDigits, kGrowthStep);
    ImportSkippedLines localSkipped;
    ImportSkippedLines& bad = skipped ? *skipped : localSkipped;
    const int32_t limit = g_importRequest.intensityLowerLimit;
    const int32_t mode = g_importRequest.belowLimitMode;
    bool anyIntensity = false;
    int32_t lowest = 0, highest = 0;
    std::vector<int32_t> colourPoints;

    TextLineReader reader(file);
    std::string_view line;
    int64_t lineNumber = 0;
    uint32_t lastStatus = TickCount();
    ImportNameCode names;
    // The record before, for telling whether a last one without its line end is whole.
    std::string before;
    while (reader.Next(line)) {
        if (progress.Stopped()) {
            std::fclose(file);
            progress.TakeBack();
            SetStatusText(FormatString("%ld Points", static_cast<long>(g_pointCount)));
            return kImportCancelled;
        }
        ++lineNumber;
        names.See(line, lineNumber);
        TextRecord r;
        LineResult result = TextLine(line, r);
        if (result == LineResult::kRecord) {
            // Cut short, its last number would put the point at another height or place.
            if (!reader.LastLineEnded() && !before.empty() && !CommaLineShapedAs(RecordShape(line), RecordShape(before)))
                result = LineResult::kBad;
            else
                before = line;
        }
        if (!r.colour) r.name = names.Name(r.name);
        if (result == LineResult::kBad) bad.Add(lineNumber);
        if (result != LineResult::kRecord) continue;
        bool below = false;
        if (r.colour) {
            if (r.intensity <= limit) {
                below = true;
                if (mode == 1) r.intensity = limit;
            }
            r.intensity = std::min(r.intensity, kIntensityMax);
            lowest = anyIntensity ? std::min(lowest, r.intensity) : r.intensity;
            highest = anyIntensity ? std::max(highest, r.intensity) : r.intensity;
            anyIntensity = true;
        }
        if (r.z == 0 && !takeZeroElevation) continue;
        if (r.colour && below && mode == 1) continue;
        if (!appender.NextFits(r.x, r.y, r.z)) {
            bad.Add(lineNumber);
            continue;
        }
        const int32_t i = appender.Append(r.x, r.y, r.z, r.name);
        if (i == 0) {
            appender.Finish();
            std::fclose(file);
            return -1;
        }
        if (r.colour) {
            WritePoints()[i].multiUse = r.intensity;
            colourPoints.push_back(i);
            if (below && mode == 2) WritePoints()[i].invalid = 1;
        }
        const uint32_t now = TickCount();
        if (now - lastStatus >= kStatusIntervalMs) {
            lastStatus = now;
            SetStatusText(FormatString("Reading... %ld ", static_cast<long>(g_pointCount)));
        }
    }
    const bool failed = reader.Error();
    std::fclose(file);
    if (failed) {
        progress.TakeBack();
        return kImportReadFailed;
    }
    appender.Finish();
    SetStatusText(FormatString("%ld Points", static_cast<long>(g_pointCount)));
    if (anyIntensity) AssignGreyLevels(colourPoints, lowest, highest);
    return 0;
}

ZoneChoiceScope::ZoneChoiceScope() : m_zone(g_planeZone), m_worldDatum(g_useWorldDatum) {}

ZoneChoiceScope::~ZoneChoiceScope() {
    if (m_kept) return;
    g_planeZone = m_zone;
    g_useWorldDatum = m_worldDatum;
}

void SetImportZoneDialog(ImportZoneDialog dialog) { g_zoneDialog = std::move(dialog); }

bool ImportZoneDialogInstalled() { return static_cast<bool>(g_zoneDialog); }

bool RunImportZoneDialog(ZoneSelectValues& values) { return !g_zoneDialog || g_zoneDialog(values); }

void FindNearestPlaneZoneDegrees(double latitude, double longitude, int32_t* zone) {
    double ad, am, as, od, om, os;
    SplitDegrees(latitude, ad, am, as);
    SplitDegrees(longitude, od, om, os);
    FindNearestPlaneZone(ad, am, as, od, om, os, zone);
}

bool ParseDmsField(const char* text, double* degrees) {
    std::string_view rest = text;
    if (rest.empty()) return false;
    double parts[3] = {0, 0, 0};
    for (int k = 0; k < 3 && !rest.empty(); ++k) {
        const size_t dash = rest.find('-');
        // An empty minute or second is 0, an empty degree no position: an empty field, or a
        // minus sign ("-35.5", "-0"), would otherwise be taken as latitude or longitude 0
        // plus minutes and place the point thousands of kilometres off.
        const std::string_view part = rest.substr(0, dash);
        if (k == 0 ? !ParseNumberField(part, &parts[k]) : !Number(part, &parts[k])) return false;
        rest = dash == std::string_view::npos ? std::string_view{} : rest.substr(dash + 1);
    }
    if (!rest.empty()) return false;
    *degrees = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    return true;
}

void FindNearestPlaneZone(double latDegrees, double latMinutes, double latSeconds,
                          double lonDegrees, double lonMinutes, double lonSeconds, int32_t* zone) {
    const double lat = latDegrees + latMinutes / 60.0 + latSeconds / 3600.0;
    const double lon = lonDegrees + lonMinutes / 60.0 + lonSeconds / 3600.0;
    int32_t best = 1;
    double bestDistance = 0;
    for (int32_t z = 1; z <= kPlaneZoneCount; ++z) {
        const double dLon = lon - g_zoneOrigins[z - 1];
        const double dLat = lat - g_zoneOrigins[z + 18];
        const double d = std::sqrt(dLon * dLon + dLat * dLat);
        if (z == 1 || d < bestDistance) {
            best = z;
            bestDistance = d;
        }
    }
    *zone = best;
}

namespace {

struct LatLongRecord {
    std::string name;
    double latitude = 0, longitude = 0, z = 0;
};

// A name field as a CSV reader takes it when it stands in double quotes (a doubled quote
// inside is one); otherwise as it is, blanks and all.
std::string LatLongName(std::string_view field) {
    const std::string_view trimmed = TrimImportBlanks(field);
    if (trimmed.size() < 2 || trimmed.front() != '"' || trimmed.back() != '"') return std::string(field);
    std::string name;
    const std::string_view inside = trimmed.substr(1, trimmed.size() - 2);
    for (size_t i = 0; i < inside.size(); ++i) {
        name += inside[i];
        if (inside[i] == '"' && i + 1 < inside.size() && inside[i + 1] == '"') ++i;
    }
    return name;
}

// Comma fields, empty ones kept: 3 name, 4 latitude, 5 longitude, 6 elevation. A field may
// stand in double quotes as a CSV writer puts them, a comma inside them no field's end:
// refused, every line of a spreadsheet that quotes its fields gave no point.
LineResult LatLongLine(std::string_view line, LatLongRecord& r) {
    if (line.empty()) return LineResult::kNone;
    std::string buffer;
    const std::string_view shape = CommaShape(line, buffer);
    std::vector<std::string_view> f;
    for (size_t pos = 0; f.size() < 6;) {
        const size_t comma = std::min(shape.find(',', pos), shape.size());
        f.push_back(line.substr(pos, comma - pos));
        if (comma == shape.size()) break;
        pos = comma + 1;
    }
    if (f.size() < 5) return LineResult::kBad;
    r.name = LatLongName(f[2]);
    if (!ParseDmsField(std::string(UnquotedImportField(f[3])).c_str(), &r.latitude) ||
        !ParseDmsField(std::string(UnquotedImportField(f[4])).c_str(), &r.longitude))
        return LineResult::kBad;
    // No position off the globe (NaN fails too).
    if (!IsOnGlobe(r.latitude, r.longitude)) return LineResult::kBad;
    if (f.size() >= 6 && !Number(f[5], &r.z)) return LineResult::kBad;
    return LineResult::kRecord;
}

}  // namespace

int32_t ReadLatLongPointFile(const std::filesystem::path& path, int32_t takeZeroElevation,
                             int32_t plotMode, int32_t addError, int32_t errorDigits,
                             ImportSkippedLines* skipped) {
    Ellipsoid geodesy;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return kImportCannotOpen;
    ImportSkippedLines localSkipped;
    ImportSkippedLines& bad = skipped ? *skipped : localSkipped;

    // The zone nearest to the first position that reads, only proposed: a cancelled choice
    // leaves the document's zone (its files, its latitude display) as it was.
    ZoneSelectValues values;
    {
        TextLineReader first(file);
        std::string_view line;
        LatLongRecord r;
        bool found = false;
        ImportNameCode names;
        std::string cp932;
        for (int64_t lineNumber = 1; first.Next(line); ++lineNumber) {
            names.See(line, lineNumber);
            if (LatLongLine(names.Line(line, cp932), r) == LineResult::kRecord) {
                found = true;
                break;
            }
        }
        if (!found) {
            std::fclose(file);
            return first.Error() ? kImportReadFailed : 0;
        }
        FindNearestPlaneZone(r.latitude, 0, 0, r.longitude, 0, 0, &values.m_zone);
    }
    values.m_datumSelection = g_useWorldDatum;
    values.m_dataDatum = g_useWorldDatum;
    if (g_zoneDialog && !g_zoneDialog(values)) {
        std::fclose(file);
        return kImportCancelled;
    }
    const int32_t zoneBefore = g_planeZone, datumBefore = g_useWorldDatum;
    g_planeZone = values.m_zone;
    if (values.m_dataDatum == 1) {
        geodesy.SelectEllipsoid(kEllipsoidGrs1980);
        g_useWorldDatum = 1;
    } else {
        geodesy.SelectEllipsoid(kEllipsoidBessel1841);
        g_useWorldDatum = 0;
    }
    double originLatitude = 0, originLongitude = 0;
    // Refused with a message for a zone outside 1 to 19: nothing is read then.
    if (!ZoneOrigin(g_planeZone, originLatitude, originLongitude)) {
        std::fclose(file);
        return kImportCancelled;
    }

    std::rewind(file);
    ImportProgress progress;
    ImportPointAppender appender(plotMode, addError, errorDigits, kLatLongGrowthStep);
    TextLineReader reader(file);
    std::string_view line;
    int64_t lineNumber = 0;
    ImportNameCode names;
    std::string cp932;
    // The record before, for telling whether a last one without its line end is whole.
    std::string before;
    while (reader.Next(line)) {
        if (progress.Stopped()) {
            std::fclose(file);
            progress.TakeBack();
            g_planeZone = zoneBefore;
            g_useWorldDatum = datumBefore;
            return kImportCancelled;
        }
        ++lineNumber;
        names.See(line, lineNumber);
        LatLongRecord r;
        const std::string_view text = names.Line(line, cp932);
        LineResult result = LatLongLine(text, r);
        if (result == LineResult::kRecord) {
            // Cut short, its seconds or height would put the point elsewhere: "35-41-2" of
            // "35-41-22.5" is 600 m off.
            if (!reader.LastLineEnded() && !before.empty() && !CommaLineShapedAs(text, before))
                result = LineResult::kBad;
            else
                before = text;
        }
        if (result == LineResult::kBad) bad.Add(lineNumber);
        if (result != LineResult::kRecord) continue;
        if (r.z == 0 && !takeZeroElevation) continue;
        double x = 0, y = 0;
        // Far from the zone the projection has no sound answer, or none the file can hold:
        // the line is not taken.
        if (!geodesy.GeographicToPlane(x, y, originLatitude, originLongitude, r.latitude,
                                       r.longitude) ||
            !appender.NextFits(x, y, r.z)) {
            bad.Add(lineNumber);
            continue;
        }
        if (appender.AppendRawName(x, y, r.z, r.name) == 0) {
            appender.Finish();
            std::fclose(file);
            return -1;
        }
        g_dataChanged = -1;
    }
    const bool failed = reader.Error();
    std::fclose(file);
    if (failed) {
        progress.TakeBack();
        return kImportReadFailed;
    }
    appender.Finish();
    return 0;
}
