#include "exchange/scanner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "model/terrain_data.h"
#include "platform/text_io.h"

namespace {
constexpr int32_t kGrowthStep = 10000;
constexpr double kDegree = 0.017453292519943295;
constexpr size_t kRecordLimit = 511;

RieglSetupDialog g_setupDialog;

bool Number(std::string_view field, double* value) { return ParseImportNumber(field, value); }

// A record with its fields parted by commas, for CommaLineShapedAs.
std::string CommaFields(std::string_view record) {
    std::string s(record);
    std::replace(s.begin(), s.end(), ';', ',');
    return s;
}
}  // namespace

void SetRieglSetupDialog(RieglSetupDialog dialog) { g_setupDialog = std::move(dialog); }
bool RieglSetupDialogAvailable() { return static_cast<bool>(g_setupDialog); }

bool ParseScanRecord(std::string_view record, ScanMeasurement* m, bool* bad) {
    *bad = false;
    bool haveRange = false, haveStatus = false, haveB = false, haveI = false;
    int32_t status = -1;
    bool first = true;
    size_t pos = 0;
    while (pos <= record.size()) {
        const size_t semicolon = std::min(record.find(';', pos), record.size());
        const std::string_view token = record.substr(pos, semicolon - pos);
        pos = semicolon + 1;
        if (token.empty()) continue;
        if (first && token.find("m...") != std::string_view::npos) return false;  // a header
        first = false;
        double v = 0;
        if (token.find('r') != std::string_view::npos) {
            if (!Number(token.substr(1), &v)) return *bad = true, false;
            m->range = v, haveRange = true;
        } else if (token.find("eTW") != std::string_view::npos) {
            const size_t at = token.find("eTW");
            // A status beyond every integer is damage; it is never cast.
            if (!Number(token.substr(at + 3), &v) || !(std::fabs(v) <= INT32_MAX)) return *bad = true, false;
            status = static_cast<int32_t>(v), haveStatus = true;
        } else if (token.find("eTB") != std::string_view::npos) {
            if (!Number(token.substr(token.find("eTB") + 3), &v)) return *bad = true, false;
            m->horizontal = v, haveB = true;
        } else if (token.find("eTI") != std::string_view::npos) {
            if (!Number(token.substr(token.find("eTI") + 3), &v)) return *bad = true, false;
            m->vertical = v, haveI = true;
        }
    }
    return haveRange && haveStatus && status == 0 && haveB && haveI;
}

int32_t ReadRieglScanFile(const std::filesystem::path& path, int32_t takeZeroElevation,
                          int32_t plotMode, int32_t addError, int32_t errorDigits,
                          ImportSkippedLines* skipped) {
    RieglSetup setup;
    if (g_setupDialog) g_setupDialog(setup);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return kImportCannotOpen;
    ImportProgress progress;
    ImportPointAppender appender(plotMode, addError, errorDigits, kGrowthStep);
    ImportSkippedLines localSkipped;
    ImportSkippedLines& bad = skipped ? *skipped : localSkipped;
    std::string record;
    // The measurement before, for telling whether a last one without its line end is whole.
    std::string before;
    // Lines as an editor counts them, to name a damaged record: CR, LF and CR LF each end
    // one, and empty lines count too.
    int64_t lineNumber = 0;
    int previousEnd = 0;
    int c = 0;
    bool more = true;
    while (more) {
        if (progress.Stopped()) {
            std::fclose(file);
            progress.TakeBack();
            return kImportCancelled;
        }
        // A record ends at CR (the export's own end) or LF. One longer than any the export
        // writes is damage: it is listed, not cut into pieces that could read as records.
        record.clear();
        bool tooLong = false;
        while ((c = std::fgetc(file)) != EOF && c != '\r' && c != '\n') {
            if (record.size() < kRecordLimit)
                record.push_back(static_cast<char>(c));
            else
                tooLong = true;
        }
        more = c != EOF;
        const bool secondHalfOfCrLf = c == '\n' && previousEnd == '\r' && record.empty();
        previousEnd = c;
        if (!secondHalfOfCrLf && (more || !record.empty())) ++lineNumber;
        // A UTF-8 mark an editor put before the first record is no part of its first token.
        if (lineNumber == 1) {
            std::string_view first = record;
            if (TakeUtf8Mark(first)) record.erase(0, record.size() - first.size());
        }
        if (record.empty()) continue;
        if (tooLong) {
            bad.Add(lineNumber);
            continue;
        }
        // A last record cut short lost a field (no point, unsaid) or digits of its last one
        // (an angle or range read short).
        if (!more && !before.empty() && !CommaLineShapedAs(CommaFields(record), CommaFields(before))) {
            bad.Add(lineNumber);
            continue;
        }
        ScanMeasurement m;
        bool damaged = false;
        if (!ParseScanRecord(record, &m, &damaged)) {
            if (damaged) bad.Add(lineNumber);
            continue;
        }
        before = record;
        const double b = m.horizontal * kDegree;
        const double i = m.vertical * kDegree;
        const double x = m.range * std::cos(b);
        const double y = -m.range * std::sin(b);
        const double z = m.range * std::cos(i);
        if (z == 0 && !takeZeroElevation) continue;
        // A far range, or a set-up point far out, leaves a point the point file cannot hold.
        if (!appender.NextFits(x, y, z, setup.x, setup.y, setup.z)) {
            bad.Add(lineNumber);
            continue;
        }
        // The offsets of "誤差を付加" come before the set-up point is added.
        const int32_t k = appender.Append(x, y, z, {});
        if (k == 0) {
            appender.Finish();
            std::fclose(file);
            return -1;
        }
        WritePoints()[k].x += setup.x;
        WritePoints()[k].y += setup.y;
        WritePoints()[k].z += setup.z;
        g_dataChanged = -1;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        progress.TakeBack();
        return kImportReadFailed;
    }
    appender.Finish();
    return 0;
}
