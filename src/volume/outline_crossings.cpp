/*
 * Lists the current outline's vertices into the 1-based global g_outlineCrossings block. Each
 * vertex is followed by the points where its edge to the next vertex crosses the mesh's row and
 * column lines, in order along that edge. Crossings are kept only inside the mesh range polygon
 * when one is set, and every entry's z and planZ both take the current elevation, interpolated
 * along the edge for crossings. A vertex carries its cell as positive row and column; a crossing
 * carries its line's number and, negated, the pitch it falls in along that line. The list closes
 * with a copy of its first entry after the last, and it is emptied when it cannot grow.
 */
#include "volume/outline_crossings.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "model/geometry.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "volume/mesh_data.h"
#include "volume/mesh_from_tin.h"

namespace {

constexpr int32_t kGrowStep = 1000;
constexpr int32_t kMargin = 10;

bool IsPoint(int32_t p) { return p >= 1 && p <= g_pointCount; }

// Reports the failure and empties the list: both counters go to zero and the block is shrunk to
// nothing.
void DropList(const char* message) {
    ShowMessage(message, "", msg::kOk | msg::kIconError);
    g_outlineCrossingCount = 0;
    g_outlineCrossingCapacity = 0;
    GrowOutlineCrossingBlock(0);
}

}  // namespace

int32_t CalcOutlineMeshCrossings() {
    const int32_t n = g_outline.Count();
    // A single triangle's outline has three vertices: without its crossings the cells it
    // covers in part would count nothing.
    if (n < 3) return kOutlineTooShort;
    if (n > kIndexListMaxVertices) return kOutlineTooShort;
    for (int32_t s = 1; s <= n; ++s)
        if (!IsPoint(g_outline[s])) return kOutlineTooShort;

    // The block starts with room for four entries per vertex. It is grown when either the recorded
    // capacity or the block's actual size falls short, and a failure returns with an empty count.
    if (g_outlineCrossingCapacity < 4 * n || g_outlineCrossings.Size() < 4 * n) {
        if (GrowOutlineCrossingBlock(4 * n) != 0) {
            ShowMessage("外周とメッシュ交点データ用メモリが確保できませんでした。", "", msg::kOk | msg::kIconError);
            g_outlineCrossingCount = 0;
            return kOutlineCrossingsNoMemory;
        }
        g_outlineCrossingCapacity = 4 * n;
    }

    const MeshFrame f = CurrentMeshFrame();
    const double pl = g_meshPitchLength, pw = g_meshPitchWidth;
    // K and H are the grid's extent in whole pitches. The row and column lines span this extent,
    // and without a range polygon its rectangle is the ring that crossings are checked against.
    const double K = MeshWholePitchCount(g_meshLength, pl) * pl;
    const double H = MeshWholePitchCount(g_meshWidth, pw) * pw;
    std::vector<double> xs, ys;
    const int32_t rangeCount = std::min(g_meshAreaPolygonCount, kMeshAreaPolygonEntries);
    const bool haveRange = rangeCount > 0;
    if (haveRange) {
        MeshRangeRing(&xs, &ys);
    } else {
        const double ring[5][2] = {{0, 0}, {K, 0}, {K, H}, {0, H}, {0, 0}};
        for (const auto& p : ring) {
            double x, y;
            f.ToMap(p[0], p[1], &x, &y);
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    auto classify = [&](double x, double y) {
        int cls = 0;
        ClassifyPointInPolygon(0, xs.data(), ys.data(), static_cast<int>(xs.size()), x, y, kMeshRangeTolerance, &cls);
        return cls;
    };

    g_outlineCrossingCount = 0;
    // Appends one entry, growing the list first when it nears its capacity.
    auto append = [&](const OutlineCrossing& entry, const char* growFailure) {
        // The margin of 10 keeps spare slots beyond the count, which the closing copy at count+1
        // relies on. Growth is by 1000 entries at a time.
        if (g_outlineCrossingCount + 1 + kMargin > g_outlineCrossingCapacity) {
            if (GrowOutlineCrossingBlock(g_outlineCrossingCapacity + kGrowStep) != 0) {
                DropList(growFailure);
                return false;
            }
            g_outlineCrossingCapacity += kGrowStep;
        }
        g_outlineCrossings.Data()[++g_outlineCrossingCount] = entry;
        return true;
    };

    for (int32_t s = 1; s <= n; ++s) {
        const RandomPoint& A = g_points[g_outline[s]];
        const RandomPoint& B = g_points[s < n ? g_outline[s + 1] : g_outline[1]];
        OutlineCrossing vertex{};
        vertex.x = A.x;
        vertex.y = A.y;
        vertex.z = vertex.planZ = A.z;
        vertex.vertexClass = classify(A.x, A.y);
        // A vertex outside the ring keeps row and column 0. Inside, each is the 1-based pitch it
        // lies in: a frame a of 12 with pitch 5 gives column trunc(12/5)+1 = 3.
        if (vertex.vertexClass != kPolygonOutside) {
            double a, b;
            f.ToFrame(A.x, A.y, &a, &b);
            vertex.row = SaturatedTrunc<int32_t>(std::trunc(std::fabs(b) / pw) + 1);
            vertex.column = SaturatedTrunc<int32_t>(std::trunc(std::fabs(a) / pl) + 1);
        }
        if (!append(vertex, "現況外周とメッシュ交点データ用メモリが拡張できませんでした。")) return kOutlineCrossingsNoMemory;
        // This edge's crossings start here, after its vertex, and only these are sorted below.
        const int32_t firstCrossing = g_outlineCrossingCount + 1;
        const double segment = std::hypot(B.x - A.x, B.y - A.y);

        // Line from frame (a0, b0) to (a1, b1); the key along it counts pitches from its start.
        auto crossLine = [&](double a0, double b0, double a1, double b1, bool rowLine, int32_t number,
                             const char* growFailure) {
            double sx, sy, ex, ey;
            f.ToMap(a0, b0, &sx, &sy);
            f.ToMap(a1, b1, &ex, &ey);
            double px = 0, py = 0;
            int cls = 1;
            // Only an intersection reported as kGeomOk with class 0 is taken; any other result
            // skips this line without error.
            if (IntersectSegments(A.x, A.y, B.x, B.y, sx, sy, ex, ey, 0, 0.001, 0.0001, &px, &py, &cls) != kGeomOk ||
                cls != 0)
                return true;
            if (haveRange && classify(px, py) == kPolygonOutside) return true;
            OutlineCrossing c{};
            c.x = px;
            c.y = py;
            c.distance = std::hypot(px - A.x, py - A.y);
            // Linear along the edge: A.z 10, B.z 20 and distance 3 of a 12-long edge give 12.5. A
            // zero-length edge keeps A.z.
            c.z = c.planZ = segment > 0 ? A.z + (B.z - A.z) * c.distance / segment : A.z;
            const double along = std::hypot(px - sx, py - sy);
            if (rowLine) {
                // The negated pitch count marks which field holds the line number. On row line k,
                // a crossing 12 from the line's start with pitch 5 is stored as row k, column -3.
                c.column = -SaturatedTrunc<int32_t>(std::trunc(along / pl) + 1);
                c.row = number;
            } else {
                c.column = number;
                c.row = -SaturatedTrunc<int32_t>(std::trunc(along / pw) + 1);
            }
            return append(c, growFailure);
        };
        for (int32_t k = 1; k <= g_meshRows; ++k)
            if (!crossLine(0, (k - 1) * pw, K, (k - 1) * pw, true, k,
                           "現況外周とメッシュ交点データ用メモリが拡張できませんでした。"))
                return kOutlineCrossingsNoMemory;
        for (int32_t j = 1; j <= g_meshColumns; ++j)
            if (!crossLine((j - 1) * pl, 0, (j - 1) * pl, H, false, j,
                           "外周とメッシュ交点データ用メモリが拡張できませんでした。"))
                return kOutlineCrossingsNoMemory;

        // Exchange sort by distance from A, so the edge's crossings follow its vertex in order
        // toward B.
        OutlineCrossing* e = g_outlineCrossings.Data();
        for (int32_t i = firstCrossing; i < g_outlineCrossingCount; ++i)
            for (int32_t j = i + 1; j <= g_outlineCrossingCount; ++j)
                if (e[j].distance < e[i].distance) std::swap(e[i], e[j]);
    }
    // The first entry is repeated after the last, closing the ring. Index count+1 stays within the
    // capacity because of the append margin.
    g_outlineCrossings.Data()[g_outlineCrossingCount + 1] = g_outlineCrossings.Data()[1];
    return kOutlineCrossingsDone;
}
