#include "shell/status_bar.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "model/geodesy.h"
#include "model/geometry.h"
#include "model/terrain_data.h"
#include "model/zone_dialog.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "view/cursor_state.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

int32_t g_latLongDisplay = 0;

namespace {
// The characters of a number the panes hold: they are made as wide as "X : -9999999.999"
// and "横: 9999999.999m" and a digit more.
constexpr size_t kCursorDigits = 13;
constexpr size_t kLengthDigits = 12;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string DmsText(const char* format, double degrees) {
    const DegreesMinutesSeconds dms = SplitDegrees(degrees);
    return FormatString(format, dms.degrees, dms.minutes, dms.seconds);
}

double DistanceFromPress() {
    // Without overflow: far out the squares would be infinite.
    return std::hypot(g_pressWorldY - g_cursorY, g_pressWorldX - g_cursorX);
}

// A pane's number with three decimals while it fits the `width` characters the pane was made
// for; a longer one would run past the pane's edge, and what stays in sight would read as
// another number, so it is shown with an exponent instead.
std::string PaneNumber(double value, size_t width) {
    const std::string text = FormatString("%10.3f", UnsignedWhenZero(value, 3));
    if (text.size() <= width) return text;
    return FormatString("%.4e", value);
}

// Latitude and longitude of the cursor, when they are to be shown. The zone is tested
// first: the conversion would otherwise complain about a missing zone on every move.
bool CursorLatLong(const Ellipsoid& geodesy, double& latitude, double& longitude) {
    if (g_latLongDisplay == 0 || !IsPlaneZone(g_planeZone)) return false;
    return geodesy.ZonePlaneToGeographic(g_cursorX, g_cursorY, g_planeZone, latitude, longitude);
}
}  // namespace

void FormatWithThousands(std::string& text) {
    const auto first = std::find_if(text.begin(), text.end(), IsDigit);
    const auto last = std::find_if_not(first, text.end(), IsDigit);
    const size_t count = static_cast<size_t>(last - first);
    if (count < 2) return;
    std::string result(text.begin(), first);
    for (size_t k = 0; k < count; ++k) {
        result += first[k];
        const size_t toCome = count - 1 - k;
        if (toCome != 0 && toCome % 3 == 0) result += ',';
    }
    result.append(last, text.end());
    text = std::move(result);
}

DegreesMinutesSeconds SplitDegrees(double value) {
    const double a = std::fabs(value);
    if (!(a < 1e9)) return {0, 0, 0.0};
    int32_t d = static_cast<int32_t>(a);
    const double r = a * 3600 - d * 3600.0;
    int32_t m = static_cast<int32_t>(r / 60);
    double s = std::max(0.0, r - m * 60.0);
    // What rounds to 60.0000 in the pane is a full minute; the test is the printing itself,
    // since 59.99995 as a double lies below the decimal and prints 59.9999.
    if (RoundedAsPrinted(s, 4) >= 60) {
        s = std::max(0.0, s - 60);
        ++m;
    }
    if (m >= 60) {
        m -= 60;
        ++d;
    }
    // Seconds that print as 0.0000 take no sign: "-0.0000" after whole minutes.
    if (RoundedAsPrinted(s, 4) == 0) s = 0;
    if (value < 0) {
        d = -d;
        m = -m;
        if (s != 0) s = -s;
    }
    return {d, m, s};
}

namespace {
std::function<void()>& PressReadingForgetter() {
    static std::function<void()> forget;
    return forget;
}
}  // namespace

void ForgetPressReading() {
    if (PressReadingForgetter()) PressReadingForgetter()();
}

void SetPressReadingForgetter(std::function<void()> forget) { PressReadingForgetter() = std::move(forget); }

std::optional<std::string> StatusPaneText(int paneId, const Ellipsoid& geodesy,
                                          bool leftButtonDown) {
    if (paneId == pane::kPointCount) {
        std::string text = FormatString(" %d 点", g_pointCount);
        FormatWithThousands(text);
        return text;
    }
    if (g_cursorValid == 0) return std::nullopt;
    const bool birdsEye = g_birdsEyeOn != 0;
    double latitude = 0, longitude = 0;
    switch (paneId) {
        case pane::kX:
            if (birdsEye) return " ";
            if (CursorLatLong(geodesy, latitude, longitude))
                return DmsText("B:%3d°%2d′%7.4f″", latitude);
            // A cursor a hair south of the origin shows "0.000", not "-0.000".
            return "X : " + PaneNumber(g_cursorX, kCursorDigits);
        case pane::kY:
            if (birdsEye) return "";
            if (CursorLatLong(geodesy, latitude, longitude))
                return DmsText("L:%3d°%2d′%7.4f″", longitude);
            return "Y : " + PaneNumber(g_cursorY, kCursorDigits);
        case pane::kWidth:
            if (birdsEye) return " ";
            return "横: " + PaneNumber(g_bufferMaxX / g_viewScale, kLengthDigits) + "m";
        case pane::kHeight:
            if (birdsEye) return "";
            return "縦: " + PaneNumber(g_bufferMaxY / g_viewScale, kLengthDigits) + "m";
        case pane::kDistance:
            if (birdsEye || !leftButtonDown) return std::nullopt;
            return "距離: " + PaneNumber(DistanceFromPress(), kLengthDigits);
        case pane::kAzimuth: {
            if (birdsEye || !leftButtonDown) return std::nullopt;
            double azimuth = 0;
            if (DistanceFromPress() >= 0.01)
                azimuth = ConvertDegreesDms(
                    NorthAzimuthDegrees(g_pressWorldX, g_pressWorldY, g_cursorX, g_cursorY), 1);
            return FormatString("方位: %.4f", azimuth);
        }
        default:
            return std::nullopt;
    }
}

void ToggleLatLongDisplay(Ellipsoid& geodesy,
                          const std::function<bool(ZoneSelectValues&)>& runZoneDialog) {
    if (g_latLongDisplay != 0) {
        g_latLongDisplay = 0;
        return;
    }
    ZoneSelectValues values;
    values.m_zone = g_planeZone;
    values.m_dataDatum = g_useWorldDatum;
    if (!runZoneDialog || !runZoneDialog(values)) return;
    double originLatitude, originLongitude;
    if (!ZoneOrigin(values.m_zone, originLatitude, originLongitude)) return;
    ApplyZoneSelection(values, geodesy);
    g_latLongDisplay = 1;
}
