#pragma once
// The TIN inside an outline given by its points, as the outline window and 三角網計算 leave
// it: the ring marked as outline, turned clockwise, the points outside it marked, the TIN
// built.
#include <cstdint>
#include <set>
#include <vector>

#include "model/holes.h"
#include "model/point_in_outline.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"

namespace testsupport {

inline void BuildTinInsideRing(const std::vector<int32_t>& ring) {
    g_outline.Reset();
    for (int32_t v : ring) {
        g_outline.Append(v);
        WritePoints()[v].flags |= kPointFlagOutline;
    }
    g_outline.Close();
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    g_tinPresent = -1;
}

// Every triangle taken away as a TIN edit takes them: the TIN stays marked, with no record.
inline void RemoveEveryTriangle() {
    std::set<TriangleCorners> all;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        all.insert(SortedCorners(r.a, r.b, r.apexSearch));
        if (r.apexBack != kNoApex) all.insert(SortedCorners(r.a, r.b, r.apexBack));
    }
    RemoveTriangles(all);
}

}  // namespace testsupport
