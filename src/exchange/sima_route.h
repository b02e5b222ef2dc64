#pragma once
// SIMA exchange of the road alignment (IP points, stations, width stakes) and the
// longitudinal and cross-section records of the current sections.
#include <cstdint>
#include <filesystem>
#include <string>

#include "exchange/import_points.h"

// Results besides 0.
constexpr int32_t kRouteSimaNothing = -1;      // no data to write / no section block
constexpr int32_t kRouteSimaWriteFailed = -2;  // the file could not be created or written
constexpr int32_t kRouteSimaOpenFailed = -3;   // the file to read could not be opened
constexpr int32_t kRouteSimaBadPoint = -4;     // a route point damaged or beyond the point file

// The route file's text (CP932, CR LF); empty when there are neither stations nor IPs.
std::string RouteSimaText();
// Writes the route file; kRouteSimaNothing creates no file.
int32_t WriteRouteSima(const std::filesystem::path& path);

// Reads a route file into IP points and stations, its coordinates appended as unused
// points; a clothoid record with both radii (C02, A, R, R2) is an egg from R to R2. The
// current route and points change only when the whole read succeeds. A line whose number
// is not finite ("inf", "nan", 1e400), and a last line cut short (without its line end,
// shaped otherwise than the record of its code before it), is left out and listed in
// `skipped`; a point the point file cannot hold is listed too and not appended. A file without IPs or
// centre-line stations keeps the current route (its points are still taken). 0;
// kRouteSimaOpenFailed (route kept, nothing told); kRouteSimaNothing (route and points
// kept, told) when the file holds no route and no point record; kRouteSimaBadPoint (route
// and points kept, told) when an IP, station or width stake stands on a point record left
// out for its damage or on a point the point file cannot hold; -1 after a memory message.
int32_t ReadRouteSima(const std::filesystem::path& path, ImportSkippedLines* skipped = nullptr);

// Section records; kRouteSimaNothing when no section block exists.
std::string LongSectionSimaText();
std::string CrossSectionSimaText();
int32_t WriteLongSectionSima(const std::filesystem::path& path);
int32_t WriteCrossSectionSima(const std::filesystem::path& path);
