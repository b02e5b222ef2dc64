#pragma once
// Helpers shared by the two halves of the route computation.
#include <string>

#include "route/route_data.h"

// Where the unit clothoid's series stops. Its error grows with A on the route: stopped
// here it stays below a micrometre up to A of kilometres.
constexpr double kSeriesTolerance = 1e-13;

// The IP's name (CP932 bytes in the record) for a message.
std::string IpNameUtf8(const IpPoint& ip);
// Azimuth in radians, clockwise from north (+X toward +Y).
double RouteAzimuth(double x1, double y1, double x2, double y2);
