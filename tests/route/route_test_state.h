#pragma once
// The state each route test starts from: a fresh data model with the route and section
// defaults, no single-curve stakes or auxiliary stations, a 1 cm tolerance and no
// recorded messages.
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "route/route_data.h"
#include "section/section_defaults.h"

inline void ResetRouteTestState() {
    InitRouteSectionDefaults();
    InitDataModel();
    g_outputSingleCurveSp = 0;
    g_makeAuxStations = 0;
    g_routeTolerance = 0.01;
    ClearRecordedMessages();
}

// An IP as a test types it into the IP list.
struct IpInput {
    const char* name;
    double x, y;
    double radius = 0, a1 = 0, a2 = 0, radius2 = 0;
};

// Replaces the IP list with `ips`, numbered in order.
inline void SetIps(const std::vector<IpInput>& ips) {
    g_ipPointCount = static_cast<int32_t>(ips.size());
    for (size_t k = 0; k < ips.size(); ++k) {
        IpPoint& ip = g_ipPoints[k + 1];
        std::memset(&ip, 0, sizeof ip);
        std::snprintf(ip.name, sizeof ip.name, "%s", ips[k].name);
        ip.number = static_cast<int32_t>(k + 1);
        ip.x = ips[k].x;
        ip.y = ips[k].y;
        ip.radius = ips[k].radius;
        ip.a1 = ips[k].a1;
        ip.a2 = ips[k].a2;
        ip.radius2 = ips[k].radius2;
    }
}
