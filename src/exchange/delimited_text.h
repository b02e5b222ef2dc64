#pragma once
// Free text with one point per line (import kind 9: comma or blank separated, with
// received intensity and colour from laser scanners) and latitude/longitude lines
// projected into a plane zone (kind 12).
#include <cstdint>
#include <filesystem>
#include <functional>

#include "exchange/import_points.h"

struct ZoneSelectValues;

// Appends the points of the file; swapXY, the intensity limit and the below-limit mode
// come from g_importRequest. 0 when read to the end, -1 when the point block cannot grow,
// kImportCannotOpen, kImportReadFailed (nothing appended then). A last line without its
// end shaped otherwise than the record before it (CommaLineShapedAs, blank-separated fields
// taken as comma ones) was cut short, and a line with a value after a control character is
// damaged: they give no point and are listed in `skipped`.
int32_t ReadDelimitedPointText(const std::filesystem::path& path, int32_t takeZeroElevation,
                               int32_t plotMode, int32_t addError, int32_t errorDigits,
                               ImportSkippedLines* skipped = nullptr);

// The zone dialog the lat/long import shows: true for OK. Without one the preselected
// zone is taken as it is.
using ImportZoneDialog = std::function<bool(ZoneSelectValues&)>;
void SetImportZoneDialog(ImportZoneDialog dialog);
bool ImportZoneDialogInstalled();
// Runs the installed zone dialog; false when it was cancelled (true when none is installed).
bool RunImportZoneDialog(ZoneSelectValues& values);

// The document's zone and datum while an import finds and proposes its own: put back when
// the scope ends before Keep (the user cancelled the zone or options dialog), so that a
// cancel changes neither the zone line of the saved file nor the latitude display.
class ZoneChoiceScope {
public:
    ZoneChoiceScope();
    ~ZoneChoiceScope();
    ZoneChoiceScope(const ZoneChoiceScope&) = delete;
    ZoneChoiceScope& operator=(const ZoneChoiceScope&) = delete;
    // The user accepted: the zone and datum in force stay.
    void Keep() { m_kept = true; }

private:
    int32_t m_zone;
    int32_t m_worldDatum;
    bool m_kept = false;
};

// Appends the points of the file, projected into the zone the user confirms. 0 also for
// an empty file; kImportCancelled for a cancelled zone choice or a zone outside 1 to 19
// (told); -1 when the point block cannot grow; kImportCannotOpen, kImportReadFailed. A
// last line without its end shaped otherwise than the record before it (CommaLineShapedAs)
// was cut short: it gives no point and is listed in `skipped`.
int32_t ReadLatLongPointFile(const std::filesystem::path& path, int32_t takeZeroElevation,
                             int32_t plotMode, int32_t addError, int32_t errorDigits,
                             ImportSkippedLines* skipped = nullptr);

// The zone whose origin is nearest (in plain degrees) to the position; the lower number
// on a tie.
void FindNearestPlaneZone(double latDegrees, double latMinutes, double latSeconds,
                          double lonDegrees, double lonMinutes, double lonSeconds, int32_t* zone);

// The same for decimal degrees, split into degrees, minutes and seconds by truncation.
void FindNearestPlaneZoneDegrees(double latitude, double longitude, int32_t* zone);

// "35-41-22.53" as decimal degrees; false when a part is not a number or the degrees are
// missing (an empty field, a leading minus sign).
bool ParseDmsField(const char* text, double* degrees);
