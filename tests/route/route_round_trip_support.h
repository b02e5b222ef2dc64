#pragma once
// A computed route sent through the program's own files and back: the route document
// (.ALG, .YSO, .RSN), the route SIMA file and an alignment XML written from the route.
#include <string>

namespace route_round_trip {

// Which of the files the route came back whole from, counted over the calls.
struct Counts {
    int documents = 0;
    int sima = 0;
    int xml = 0;
    int routes = 0;
};

// Writes the current route (g_ipPoints, g_stations and the route parameters) to each file
// and reads it back, expecting the same IPs, curves, BP chainage, stakes and stations
// within the files' precision. The route as computed is restored after each.
void ExpectRouteFilesComeBack(const std::string& what, Counts* counts);

}  // namespace route_round_trip
