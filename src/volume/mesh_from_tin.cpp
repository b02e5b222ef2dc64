#include "volume/mesh_from_tin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "model/geometry.h"
#include "model/point_in_outline.h"
#include "model/holes.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "shell/quiet_mode.h"
#include "view/display_flags.h"
#include "volume/mesh_data.h"
#include "volume/outline_crossings.h"

const char* const kMeshStopQuestion = "メッシュ標高計算を中止してよろしいですか";

namespace {

int32_t g_lastHit = 0;
void (*g_meshSaveRunner)() = nullptr;

constexpr int32_t kRings = 16;
constexpr double kCullMargin = 0.001;  // metres beyond a side of the mesh rectangle
constexpr int32_t kRasterSize = 1024;

bool IsPoint(int32_t p) { return p >= 1 && p <= g_pointCount; }

struct Triangle {
    const RandomPoint* p[3];
};

Triangle TriangleOf(int32_t record) {
    const TinEdge& e = g_tinEdges[record];
    return {{&g_points[std::abs(e.a)], &g_points[std::abs(e.b)], &g_points[std::abs(e.apexSearch)]}};
}

bool Holds(int32_t record, double x, double y, double* z) {
    const Triangle t = TriangleOf(record);
    if (InterpolateInTriangle(t.p[0]->x, t.p[0]->y, t.p[0]->z, t.p[1]->x, t.p[1]->y, t.p[1]->z, t.p[2]->x,
                              t.p[2]->y, t.p[2]->z, x, y, z) == 0)
        return false;
    // A node on a surveyed point has that point's elevation, not the plane's rounding of it,
    // which may print to the other thousandth.
    for (const RandomPoint* p : t.p)
        if (p->x == x && p->y == y) *z = p->z;
    return true;
}

// Bucket index along one axis: 1..64 over the extent, 0 before, 65 beyond (unclamped
// values are kept within a range that still ends every ring search).
int32_t BucketIndex(double v, double extent) {
    const double q = std::trunc(v * 64 / extent) + 1;
    if (!(q > -100)) return -100;
    if (q > 200) return 200;
    return static_cast<int32_t>(q);
}

int32_t Clamp65(int32_t v) { return std::clamp(v, 0, kMeshBucketSide - 1); }

// The raster row or column of a pixel coordinate, held to the raster while still a
// double: a far point lies far beyond any int.
int32_t RasterLine(double v) {
    const double line = std::floor(v);
    if (!(line > 0)) return 0;
    return line >= kRasterSize - 1 ? kRasterSize - 1 : static_cast<int32_t>(line);
}

// Conservative fill: every pixel (column u, row v) of the raster that the triangle touches,
// in continuous pixel coordinates (the node's pixel is the one its coordinates fall in),
// widened by margin pixels.
void FillTriangle(std::vector<uint8_t>& pixels, const double (&u)[3], const double (&v)[3], double margin) {
    const double vmin = std::min({v[0], v[1], v[2]}) - margin, vmax = std::max({v[0], v[1], v[2]}) + margin;
    if (vmax < 0 || vmin >= kRasterSize) return;
    const int32_t r0 = RasterLine(vmin), r1 = RasterLine(vmax);
    for (int32_t row = r0; row <= r1; ++row) {
        const double lo = row - margin, hi = row + 1 + margin;
        double umin = 1e300, umax = -1e300;
        for (int k = 0; k < 3; ++k) {
            if (v[k] >= lo && v[k] <= hi) umin = std::min(umin, u[k]), umax = std::max(umax, u[k]);
            const int m = (k + 1) % 3;
            const double va = v[k], vb = v[m];
            if (va == vb) continue;
            for (double edge : {lo, hi}) {
                if ((edge - va) * (edge - vb) > 0) continue;
                const double uu = u[k] + (u[m] - u[k]) * (edge - va) / (vb - va);
                umin = std::min(umin, uu), umax = std::max(umax, uu);
            }
        }
        if (umin > umax) continue;
        umin -= margin, umax += margin;
        if (umax < 0 || umin >= kRasterSize) continue;
        const int32_t c0 = RasterLine(umin), c1 = RasterLine(umax);
        std::fill(pixels.begin() + static_cast<ptrdiff_t>(row) * kRasterSize + c0,
                  pixels.begin() + static_cast<ptrdiff_t>(row) * kRasterSize + c1 + 1, uint8_t{1});
    }
}

// Shows the stop question when Q was pressed; true when the user confirms.
bool StopConfirmed() {
    PumpOneMessage();
    return AskToStopWhenRequested(kMeshStopQuestion, msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
}

void ShowMeshMemoryFailure() { ShowMessage(kMeshMemoryMessage, "", msg::kOk | msg::kIconError); }

}  // namespace

bool BuildMeshTriangleMask(std::vector<uint8_t>* mask) {
    try {
        if (!g_tinEdges || g_tinEdgeCount <= 0) {
            mask->assign(static_cast<size_t>(std::max(g_tinEdgeCount, 0)) + 1, 0);
            return true;
        }
        if (BuildTinAdjacency(nullptr, nullptr, mask) == 0) {
            mask->assign(static_cast<size_t>(g_tinEdgeCount) + 1, 0);
            return false;
        }
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& e = g_tinEdges[i];
            if ((*mask)[i] && !(IsPoint(std::abs(e.a)) && IsPoint(std::abs(e.b)) && IsPoint(std::abs(e.apexSearch))))
                (*mask)[i] = 0;
        }
        return true;
    } catch (const std::bad_alloc&) {
        mask->clear();
        return false;
    }
}

void CullTrianglesOutsideMeshArea(std::vector<uint8_t>& mask) {
    const MeshFrame f = CurrentMeshFrame();
    double cx[5], cy[5];
    f.ToMap(0, 0, &cx[0], &cy[0]);
    f.ToMap(0, g_meshWidth, &cx[1], &cy[1]);
    f.ToMap(g_meshLength, g_meshWidth, &cx[2], &cy[2]);
    f.ToMap(g_meshLength, 0, &cx[3], &cy[3]);
    cx[4] = cx[0], cy[4] = cy[0];
    const int32_t last = std::min<int32_t>(g_tinEdgeCount, static_cast<int32_t>(mask.size()) - 1);
    for (int32_t i = 1; i <= last; ++i) {
        if (!mask[i]) continue;
        const Triangle t = TriangleOf(i);
        for (int side = 0; side < 4 && mask[i]; ++side) {
            // Beyond the side by more than a millimetre: a triangle along the side, its
            // corners on the side line but rounded a hair beyond it, may be the one that
            // holds a node on that side (itself rounded a hair out of the triangle inside).
            const double reach = kCullMargin * std::hypot(cx[side + 1] - cx[side], cy[side + 1] - cy[side]);
            int outside = 0;
            for (const RandomPoint* v : t.p)
                outside += (cy[side + 1] - cy[side]) * (v->x - cx[side]) - (cx[side + 1] - cx[side]) * (v->y - cy[side]) <
                           -reach;
            if (outside == 3) mask[i] = 0;
        }
    }
}

void MarkOutsideNodes(const std::vector<uint8_t>& mask, std::vector<uint8_t>& raster, int32_t bytesPerColumn,
                      int32_t lastColumnIndex, int32_t lattice) {
    std::fill(raster.begin(), raster.end(), uint8_t{0});
    // A mesh of no width (or no length) is one line of nodes: the pitch margins still give
    // the raster its scale.
    if (!(g_meshLength >= 0 && g_meshWidth >= 0 && g_meshPitchLength > 0 && g_meshPitchWidth > 0)) return;
    std::vector<uint8_t> pixels(static_cast<size_t>(kRasterSize) * kRasterSize, 0);
    const double sx = 1020 / (2 * g_meshPitchWidth + g_meshWidth);
    const double sy = 1020 / (2 * g_meshPitchLength + g_meshLength);
    const MeshFrame f = CurrentMeshFrame();
    // A vertex on a node has frame coordinates a rounding of the map's coordinates away from
    // the node's: near 1e6 some 1e-10 m, millionths of a pixel at a millimetre pitch. The
    // fill reaches that far past each triangle, or the node misses the vertex's pixel.
    const double rounding = 16 * std::numeric_limits<double>::epsilon() *
                            (std::fabs(g_meshOriginX) + std::fabs(g_meshOriginY) + g_meshLength + g_meshWidth +
                             2 * (g_meshPitchLength + g_meshPitchWidth));
    const double eps = 1e-7 + rounding * std::max(sx, sy);
    const int32_t last = std::min<int32_t>(g_tinEdgeCount, static_cast<int32_t>(mask.size()) - 1);
    for (int32_t i = 1; i <= last; ++i) {
        if (!mask[i]) continue;
        const Triangle t = TriangleOf(i);
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            double a, b;
            f.ToFrame(t.p[k]->x, t.p[k]->y, &a, &b);
            u[k] = b * sx + 2;
            v[k] = a * sy + 2;
        }
        FillTriangle(pixels, u, v, eps);
    }
    const double factor = lattice ? kMeshLatticeFactor : 1;
    const double shift = lattice ? g_meshPitchWidth / 2 : 0;
    // Lines as the grid counts them: a sum of pitches a rounding past the typed extent still
    // stands on its far side.
    const double lastColumn = MeshWholePitchCount(g_meshLength, g_meshPitchLength * factor);
    for (int32_t i = 0; i < lastColumnIndex && i <= lastColumn; ++i) {
        const double a = i * g_meshPitchLength * factor;
        const double h = lattice && (i % 2) ? shift : 0;
        const double lastRow = MeshLastRowIndex(g_meshWidth, g_meshPitchWidth, h != 0);
        for (int32_t j = 0; j + 1 < bytesPerColumn && j <= lastRow; ++j) {
            const double b = j * g_meshPitchWidth + h;
            const double pu = b * sx + 2, pv = a * sy + 2;
            const size_t at = static_cast<size_t>(i + 1) * bytesPerColumn + (j + 1);
            if (at >= raster.size()) continue;
            raster[at] = pu >= 0 && pu < kRasterSize && pv >= 0 && pv < kRasterSize &&
                         pixels[static_cast<size_t>(RasterLine(pv)) * kRasterSize + RasterLine(pu)];
        }
    }
}

void BuildMeshTriangleBuckets(MeshTriangleIndex& index, const std::vector<uint8_t>& mask) {
    index.built = false;
    const MeshFrame f = CurrentMeshFrame();
    const int32_t last = std::min<int32_t>(g_tinEdgeCount, static_cast<int32_t>(mask.size()) - 1);
    index.bucketOf.assign(static_cast<size_t>(std::max(last, 0)) + 1, -1);
    for (int32_t i = 1; i <= last; ++i) {
        if (!mask[i]) continue;
        const Triangle t = TriangleOf(i);
        const double x = (t.p[0]->x + t.p[1]->x + t.p[2]->x) / 3, y = (t.p[0]->y + t.p[1]->y + t.p[2]->y) / 3;
        double a, b;
        f.ToFrame(x, y, &a, &b);
        index.bucketOf[i] = Clamp65(BucketIndex(a, g_meshLength)) * kMeshBucketSide + Clamp65(BucketIndex(b, g_meshWidth));
    }
    index.built = index.grid.Build(&mask);
}

void ResetMeshLastHit() { g_lastHit = 0; }

int32_t FindTinElevationInBuckets(const MeshTriangleIndex& index, const std::vector<uint8_t>& mask, double x,
                                  double y, double* z) {
    const int32_t last = std::min<int32_t>(g_tinEdgeCount, static_cast<int32_t>(mask.size()) - 1);
    // A hole triangle holds a node only where no other does (a bridge merged as holes spans
    // the ground under it): the last hit is taken at once only when it is ground.
    if (g_lastHit > 0 && g_lastHit <= last && mask[g_lastHit] && !IsHoleRecord(g_tinEdges[g_lastHit]) &&
        Holds(g_lastHit, x, y, z))
        return g_lastHit;
    // Of the triangles that hold the point, the one a search would meet first: rings k of
    // buckets round the point's (L, W), row by row, each bucket's triangles ascending; past
    // the 16th ring all records ascending.
    const bool ringed = static_cast<int32_t>(index.bucketOf.size()) > last;
    int32_t L = 0, W = 0;
    if (ringed) {
        double a, b;
        CurrentMeshFrame().ToFrame(x, y, &a, &b);
        L = BucketIndex(a, g_meshLength), W = BucketIndex(b, g_meshWidth);
    }
    auto searchOrder = [&](int32_t record) -> int64_t {
        int64_t ring = kRings, bucket = 0;
        if (ringed) {
            const int32_t row = index.bucketOf[record] / kMeshBucketSide, column = index.bucketOf[record] % kMeshBucketSide;
            const int32_t k = std::max(std::abs(row - L), std::abs(column - W));
            if (k < kRings) ring = k, bucket = index.bucketOf[record];
        }
        const int64_t hole = IsHoleRecord(g_tinEdges[record]) ? 1 : 0;
        return (hole << 60) + ((ring * kMeshBucketCount + bucket) << 31) + record;
    };
    int32_t best = 0;
    int64_t bestOrder = INT64_MAX;
    double bestZ = 0;
    auto consider = [&](int32_t record) {
        double h;
        if (record < 1 || record > last || !mask[record] || !Holds(record, x, y, &h)) return;
        const int64_t order = searchOrder(record);
        if (order < bestOrder) best = record, bestOrder = order, bestZ = h;
    };
    if (index.built)
        index.grid.ForEachCandidate(x, y, consider);
    else
        for (int32_t i = 1; i <= last; ++i) consider(i);
    g_lastHit = best;
    if (best) *z = bestZ;
    return best;
}

int32_t FindTinElevation(double x, double y, double* z) { return FindTinGroundFirst(x, y, z); }

double RoundMeshElevation(double z) { return RoundedAsPrinted(z, 3); }

void MeshRangeRing(std::vector<double>* xs, std::vector<double>* ys) {
    xs->clear();
    ys->clear();
    const int32_t n = std::min(g_meshAreaPolygonCount, kMeshAreaPolygonEntries);
    if (n <= 0) return;
    for (int32_t i = 1; i <= n; ++i) {
        xs->push_back(g_meshAreaPolygon[i].x);
        ys->push_back(g_meshAreaPolygon[i].y);
    }
    xs->push_back(xs->front());
    ys->push_back(ys->front());
    // Two vertices dragged or snapped onto one point make an edge the tests cannot take:
    // they would count every point in the range's box as inside it.
    RingWithoutShortSides(*xs, *ys, kMeshRangeTolerance);
}

MeshRangeTest::MeshRangeTest() { MeshRangeRing(&m_xs, &m_ys); }

bool MeshRangeTest::Outside(double x, double y) const {
    if (m_xs.empty()) return false;
    int cls = 0;
    ClassifyPointInPolygon(0, m_xs.data(), m_ys.data(), static_cast<int>(m_xs.size()), x, y, kMeshRangeTolerance, &cls);
    return cls == kPolygonOutside;
}

void MeshElevationRange::Add(double z) {
    if (!any) {
        lowest = highest = z;
        any = true;
        return;
    }
    lowest = std::min(lowest, z);
    highest = std::max(highest, z);
}

double MeshElevationRange::MissingValue(int32_t policy, double given) const {
    if (policy == kMissingLowest) return lowest;
    if (policy == kMissingHighest) return highest;
    return given;
}

void FinishMeshElevations() {
    // The reset at the start ran before the nodes had their new elevations: a node that
    // carries no plan surface has its plan elevation on its ground.
    ResetMeshResults();
    g_meshElevationsDone = 1;
    g_showMesh = -1;
    g_showMeshElevations = 0;
    g_showMeshVolumes = 0;
    g_meshVolumeDone = 0;
}

void SetMeshSaveRunner(void (*runner)()) { g_meshSaveRunner = runner; }

void OfferMeshSave(const char* question) {
    if (g_quietMode || !g_meshSaveRunner) return;
    if (ShowMessage(question, "", msg::kYesNo | msg::kIconInformation) == msg::kIdYes) g_meshSaveRunner();
}

bool MeshNodesFitOrTell(double columns, double rows) {
    // Counts that are no numbers or no lines are left to the block's own refusal.
    if (!(columns >= 1 && rows >= 1) || MeshNodeBlockFits(columns, rows)) return true;
    ShowMessage(MeshTooLargeMessage(columns, rows), "", msg::kOk | msg::kIconError);
    return false;
}

int32_t CalcMeshFromTin(int32_t missingPolicy, double missingValue, int32_t outlineOption, int32_t lattice) {
    // Messages are passed on while the nodes are filled: commands and host requests wait.
    BusyScope busy;
    const double factor = lattice ? kMeshLatticeFactor : 1;
    const double shift = lattice ? g_meshPitchWidth / 2 : 0;
    const int32_t rows = MeshNodeLineCount(g_meshWidth, g_meshPitchWidth);
    const int32_t columns = MeshNodeLineCount(g_meshLength, g_meshPitchLength * factor);
    if (!MeshNodesFitOrTell(MeshWholePitchCount(g_meshLength, g_meshPitchLength * factor) + 1,
                            MeshWholePitchCount(g_meshWidth, g_meshPitchWidth) + 1))
        return kMeshElevationsStopped;

    // Work memory first: a failure then leaves the mesh as it was.
    std::vector<uint8_t> mask, raster;
    MeshTriangleIndex index;
    try {
        mask.reserve(static_cast<size_t>(std::max(g_tinEdgeCount, 0)) + 16);
        raster.assign((static_cast<size_t>(columns) + 2) * (static_cast<size_t>(rows) + 1), 0);
        index.bucketOf.reserve(static_cast<size_t>(std::max(g_tinEdgeCount, 0)) + 1);
    } catch (const std::bad_alloc&) {
        ShowMeshMemoryFailure();
        return kMeshElevationsStopped;
    }
    KeptMeshResults before;
    if (columns < 1 || rows < 1 || PrepareMeshNodeBlock(columns, rows) != 0) {
        before.Restore();
        ShowMeshMemoryFailure();
        return kMeshElevationsStopped;
    }
    ResetMeshResults();
    // The rebuilt node block holds neither elevations nor volumes until this run ends.
    g_meshElevationsDone = 0;
    g_meshVolumeDone = 0;
    const MeshRangeTest range;
    ResetMeshLastHit();

    g_progressCaption = "Triangle mapping...";
    g_progressCounter.clear();
    OpenRecordProgressWindow();
    RefreshRecordProgressWindow();

    const bool maskBuilt = BuildMeshTriangleMask(&mask);
    try {
        if (maskBuilt) {
            CullTrianglesOutsideMeshArea(mask);
            MarkOutsideNodes(mask, raster, rows + 1, columns + 1, lattice);
            BuildMeshTriangleBuckets(index, mask);
        }
    } catch (const std::bad_alloc&) {
        std::fill(raster.begin(), raster.end(), uint8_t{0});
    }

    MeshNode* nodes = g_meshNodes.Data();
    const MeshFrame frame = CurrentMeshFrame();
    g_progressCaption = "メッシュ標高計算中[Qキー：中止]";
    MeshElevationRange found{missingValue, missingValue};
    bool stopped = false;
    for (int32_t r = 1; r <= rows && !stopped; ++r) {
        g_progressCounter = FormatRecordCounter(r, rows);
        RefreshRecordProgressWindow();
        if (StopConfirmed()) {
            stopped = true;
            break;
        }
        for (int32_t c = 1; c <= columns; ++c) {
            const double a = (c - 1) * g_meshPitchLength * factor;
            const double b = (r - 1) * g_meshPitchWidth + (lattice && c % 2 == 0 ? shift : 0);
            MeshNode& node = nodes[MeshNodeNumber(c, r)];
            frame.ToMap(a, b, &node.x, &node.y);
            node.column = c;
            node.row = r;
            double z = 0;
            const bool hit = raster[static_cast<size_t>(c) * (rows + 1) + r] && !range.Outside(node.x, node.y) &&
                             FindTinElevationInBuckets(index, mask, node.x, node.y, &z) != 0;
            node.valid = hit;
            node.z = hit ? RoundMeshElevation(z) : 0;
            if (hit) found.Add(node.z);
        }
    }
    if (!stopped) {
        const double fill = found.MissingValue(missingPolicy, missingValue);
        for (int32_t i = 1; i <= g_meshNodeCount; ++i)
            if (!nodes[i].valid) nodes[i].z = fill;
    }
    mask = {}, raster = {}, index = {};

    g_outlineCrossingCount = 0;
    if (outlineOption == 1 && !stopped) {
        g_progressCaption = "メッシュと外周との";
        g_progressCounter = "交点の計算中です。";
        RefreshRecordProgressWindow();
        CalcOutlineMeshCrossings();
    }
    CloseRecordProgressWindow();
    if (stopped) {
        before.Restore();
        return kMeshElevationsStopped;
    }
    FinishMeshElevations();
    if (!maskBuilt)
        ShowMessage("三角網の作業用メモリが確保できませんでした。\n三角網から標高を求めた節点はありません。", "",
                    msg::kOk | msg::kIconError);
    OfferMeshSave("三角網メッシュ標高計算終了。\n計算結果を保存しますか？");
    return kMeshElevationsDone;
}
