#include "analysis/visibility.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <thread>

#include "model/exact_predicates.h"
#include "model/geometry.h"
#include "model/progress.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"

VisibilityObserver g_visibilityObserver;
VisibilityObserver g_visibilityObserverSlots[4];
int32_t g_visibilityObserverSlot = 0;

double g_visibilityEyeHeight = 20.0;
double g_visibilityTargetHeight = 1.0;
double g_visibilityMaxDistance = 1000.0;
int32_t g_visibilityUseMaxDistance = 0;
double g_visibilitySectorAzimuth = 0.0;
double g_visibilitySectorWidth = 30.0;
int32_t g_visibilityUseSector = 0;
int32_t g_visibilityShowProgress = 0;
uint32_t g_visibilityVisibleColor = 0xFFFFFF;
uint32_t g_visibilityInvisibleColor = 0x0080FF;  // RGB 255, 128, 0

VisibilityGrid g_visibilityGrid;
int32_t g_visibilityGridSize = 0;
int32_t g_visibilityGridValid = 0;
VisibilityGridBox g_visibilityGridBox{};
double g_visibilityExtentCenter[2] = {0.0, 0.0};
int32_t g_visibilityImageCounter = 1;

namespace {
constexpr double kRadiusSquared = kEarthRadius * kEarthRadius;
constexpr double kPi = 3.14159265358979323846;

// A message is passed on first: without it the key state could not change during a run.
bool EscapeDown(const VisibilityHooks& hooks) {
    if (hooks.escapePressed) return hooks.escapePressed();
    PumpOneMessage();
    return IsKeyDown(key::kEscape) || StopKeyPressed();
}
void Status(const VisibilityHooks& hooks, const std::string& text) {
    if (hooks.status) hooks.status(text);
}
uint32_t ColorRefToRgb(uint32_t c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// The triangle's heights into the cells whose centres lie in it (edges included), over the
// cells of its box. Each row is narrowed to the columns where the edges cross it, with a
// cell to spare for rounding; the test itself is the exact one of InterpolateInTriangle,
// written out so that the same cells take the same values.
void RasterizeTriangle(const RandomPoint& a, const RandomPoint& b, const RandomPoint& c, float* grid, int32_t n,
                       double firstE, double firstN, double cellE, double cellN) {
    const double xs[4] = {a.x, b.x, c.x, a.x};  // north
    const double ys[4] = {a.y, b.y, c.y, a.y};  // east
    // The side test is OrientSign(ys[k], xs[k], ys[k + 1], xs[k + 1], east, north); its two
    // products are evaluated here as it does, and only a cell whose difference stays within
    // a bound of the row (at least that of each cell) is left to it.
    double alongE[3], alongN[3];
    for (int k = 0; k < 3; ++k) alongE[k] = ys[k + 1] - ys[k], alongN[k] = xs[k + 1] - xs[k];
    TriangleHeights heights;
    if (!PrepareTriangleHeights(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, &heights)) return;
    const double minN = std::min({a.x, b.x, c.x}), maxN = std::max({a.x, b.x, c.x});
    const double minE = std::min({a.y, b.y, c.y}), maxE = std::max({a.y, b.y, c.y});
    const double jEnd = (maxN - firstN) / cellN, iEnd = (maxE - firstE) / cellE;
    const int32_t j0 = static_cast<int32_t>(std::max(std::floor((minN - firstN) / cellN), -1.0));
    const int32_t i0 = static_cast<int32_t>(std::max(std::floor((minE - firstE) / cellE), -1.0));
    // Rows and columns up to the box's far sides inclusive: a centre on a top or right side
    // of the TIN (a reflex corner of its outline) is on the triangle, and no other holds it.
    // One more than the quotients say: near 1e6 a centre exactly on that side divides out a
    // rounding short of its row or column, and the exact test decides.
    const double jLast = std::floor(jEnd) + 1;
    for (int32_t j = std::max(j0, 0); j <= jLast && j < n; ++j) {
        const double north = firstN + j * cellN;
        // East where the row's line meets the edges.
        double lo = maxE, hi = minE;
        for (int k = 0; k < 3; ++k) {
            const double n1 = xs[k], n2 = xs[k + 1];
            if ((north < n1 && north < n2) || (north > n1 && north > n2)) continue;
            if (n1 == n2) {
                lo = std::min({lo, ys[k], ys[k + 1]});
                hi = std::max({hi, ys[k], ys[k + 1]});
                continue;
            }
            const double east = ys[k] + (north - n1) / (n2 - n1) * (ys[k + 1] - ys[k]);
            lo = std::min(lo, east);
            hi = std::max(hi, east);
        }
        if (lo > hi) continue;
        const int32_t iFrom = std::max({i0, 0, SaturatedTrunc<int32_t>(std::floor((lo - firstE) / cellE))});
        const double iTo = std::floor((hi - firstE) / cellE) + 2;
        const double last = std::min({std::floor(iEnd) + 1, iTo - 1, static_cast<double>(n - 1)});
        if (last < iFrom) continue;
        const int32_t iLast = static_cast<int32_t>(last);
        // Rounding is monotone: no cell's east - ys[k] exceeds the row ends' in magnitude.
        const double eastFrom = firstE + iFrom * cellE, eastLast = firstE + iLast * cellE;
        double left[3], bound[3];
        for (int k = 0; k < 3; ++k) {
            left[k] = alongE[k] * (north - xs[k]);
            const double span = std::max(std::fabs(eastFrom - ys[k]), std::fabs(eastLast - ys[k]));
            bound[k] = OrientErrorBound(std::fabs(left[k]) + std::fabs(alongN[k]) * span);
        }
        float* row = grid + static_cast<size_t>(j) * n;
        for (int32_t i = iFrom; i <= iLast; ++i) {
            const double east = firstE + i * cellE;
            bool inside = true;
            for (int k = 0; k < 3 && inside; ++k) {
                const double side = left[k] - alongN[k] * (east - ys[k]);
                inside = side > bound[k] ||
                         (!(-side > bound[k]) && OrientSign(ys[k], xs[k], ys[k + 1], xs[k + 1], east, north) >= 0);
            }
            // The height as the lookups give it: a plane from rounded products puts a thin
            // triangle's cells metres off, its own corners too.
            if (inside) row[i] = static_cast<float>(TriangleHeightAt(heights, north, east));
        }
    }
}
}  // namespace

double NormalizeSectorAzimuth(double typed) {
    // A hair below 0 would round up to the whole turn.
    if (typed < 0.0) return typed + 360.0 < 360.0 ? typed + 360.0 : 0.0;
    if (typed >= 360.0) return typed - 360.0;
    return typed;
}

double ClampSectorWidth(double typed) { return std::clamp(typed, -360.0, 360.0); }

bool InVisibilitySector(double rayAzimuth, double sectorAzimuth, double sectorWidth) {
    // Folded whole: a typed azimuth is wrapped once only, so it may lie more than a turn
    // from the ray (1000 is kept as 640).
    const double diff = std::remainder(rayAzimuth - sectorAzimuth, 360.0);
    return !(std::fabs(sectorWidth) < std::fabs(2.0 * diff));
}

std::string NextVisibilityImageName() {
    if (g_visibilityImageCounter < 1 || g_visibilityImageCounter > 99) g_visibilityImageCounter = 1;
    const std::string name = FormatString("AREAMAP%02d.TIF", g_visibilityImageCounter);
    g_visibilityImageCounter = g_visibilityImageCounter >= 99 ? 1 : g_visibilityImageCounter + 1;
    return name;
}

void FreeVisibilityGrid() {
    VisibilityGrid().swap(g_visibilityGrid);
    g_visibilityGridValid = 0;
}

void ResetVisibility() {
    FreeVisibilityGrid();
    g_visibilityGridSize = 0;
    g_visibilityObserver = VisibilityObserver{};
    for (VisibilityObserver& o : g_visibilityObserverSlots) o = VisibilityObserver{};
    g_visibilityObserverSlot = 0;
    g_visibilityEyeHeight = 20.0;
    g_visibilityTargetHeight = 1.0;
    g_visibilityMaxDistance = 1000.0;
    g_visibilityUseMaxDistance = 0;
    g_visibilitySectorAzimuth = 0.0;
    g_visibilitySectorWidth = 30.0;
    g_visibilityUseSector = 0;
    g_visibilityShowProgress = 0;
    g_visibilityVisibleColor = 0xFFFFFF;
    g_visibilityInvisibleColor = 0x0080FF;
    g_visibilityGridBox = VisibilityGridBox{};
    g_visibilityExtentCenter[0] = g_visibilityExtentCenter[1] = 0.0;
    g_visibilityImageCounter = 1;
}

int32_t BuildVisibilityGrid(const VisibilityHooks& hooks) {
    const int32_t n = g_visibilityGridSize;
    try {
        g_visibilityGrid.assign(static_cast<size_t>(n) * static_cast<size_t>(n), kVisibilityNoData);
    } catch (const std::bad_alloc&) {
        FreeVisibilityGrid();
        ShowMessage("メモリーが不足しています。", "", msg::kOk | msg::kIconError);
        return 1;
    }
    g_visibilityGridValid = 1;
    const int32_t count = g_tinEdgeCount;
    auto validPoint = [](int32_t v) { return v >= 1 && v <= g_pointCount; };

    VisibilityGridBox box{-1e300, -1e300, 1e300, 1e300};
    for (int32_t r = 1; r <= count; ++r) {
        const int32_t a = std::abs(g_tinEdges[r].a);
        if (!validPoint(a)) continue;
        const RandomPoint& p = g_points[a];
        box.maxEast = std::max(box.maxEast, p.y);
        box.maxNorth = std::max(box.maxNorth, p.x);
        box.minEast = std::min(box.minEast, p.y);
        box.minNorth = std::min(box.minNorth, p.x);
    }
    if (box.maxEast < box.minEast) box = VisibilityGridBox{0, 0, 0, 0};
    g_visibilityGridBox = box;
    const double cellE = (box.maxEast - box.minEast) / n, cellN = (box.maxNorth - box.minNorth) / n;
    const double firstE = box.minEast + 0.5 * cellE, firstN = box.minNorth + 0.5 * cellN;

    std::vector<uint8_t> first;
    if (n > 0 && cellE > 0 && cellN > 0 && BuildTinAdjacency(nullptr, nullptr, &first) != 0) {
        uint32_t shown = TickCount();
        const uint32_t interval = LongLoopPollInterval();
        ForgetStopKey();
        float* grid = g_visibilityGrid.data();
        for (int32_t r = 1; r <= count; ++r) {
            if (first[r]) {
                const TinEdge& e = g_tinEdges[r];
                const int32_t ia = std::abs(e.a), ib = std::abs(e.b), ic = std::abs(e.apexSearch);
                if (validPoint(ia) && validPoint(ib) && validPoint(ic))
                    RasterizeTriangle(g_points[ia], g_points[ib], g_points[ic], grid, n, firstE, firstN, cellE, cellN);
            }
            // The clock is read every 256 records: reading it per record cost more than the cells.
            if (((r & 255) == 0 || interval == 0) && TickCount() - shown >= interval) {
                shown = TickCount();
                Status(hooks, FormatString("Create Mesh %4d / %4d", r, count));
                if (EscapeDown(hooks)) {
                    FreeVisibilityGrid();
                    Status(hooks, "Break");
                    return 0;
                }
            }
        }
    }
    Status(hooks, FormatString("Create Mesh  %4d / %4d", count, count));
    return -1;
}

bool ScanVisibility(int32_t mode, const float* grid, uint8_t* bits, int32_t stride,
                    const VisibilityHooks& hooks) {
    const int32_t n = g_visibilityGridSize;
    const VisibilityGridBox& box = g_visibilityGridBox;
    const double spanE = box.maxEast - box.minEast, spanN = box.maxNorth - box.minNorth;
    if (grid == nullptr || bits == nullptr || n <= 0 || spanE < 1e-7 || spanN < 1e-9) return true;
    const bool live = g_visibilityShowProgress != 0;
    if (live && hooks.dimView) hooks.dimView();

    const VisibilityObserver& eye = g_visibilityObserver;
    const double cellE = spanE / n, cellN = spanN / n;
    // Far observers are held where a cell index still fits; nothing nearer changes.
    const double fx = std::clamp((eye.east - box.minEast) / spanE * n, -1e9, 1e9);
    const double fy = std::clamp((eye.north - box.minNorth) / spanN * n, -1e9, 1e9);
    const int32_t cx = static_cast<int32_t>(fx), cy = static_cast<int32_t>(fy);
    const int32_t cxTop = std::clamp(cx, 0, n - 1);

    double d2Max = g_visibilityMaxDistance * g_visibilityMaxDistance;
    if (!g_visibilityUseMaxDistance || g_visibilityMaxDistance <= 0.0) {
        const double far = std::fabs(box.minNorth - eye.north) + std::fabs(box.minEast - eye.east) +
                           spanE + spanN + 10000000.0;
        d2Max = 2.0 * far * far;
    }
    const double eyeZ = eye.eyeElevation, target = g_visibilityTargetHeight;
    const uint32_t visibleColor = g_visibilityVisibleColor, hiddenColor = g_visibilityInvisibleColor;
    const int32_t totalRays = 4 * n - 4;
    uint32_t clockStart = TickCount(), shown = clockStart;
    const uint32_t interval = LongLoopPollInterval();
    ForgetStopKey();
    int32_t raysDone = 0;
    bool previousInSector = true;
    bool stopped = false;

    auto setBit = [&](int32_t i, int32_t j) { bits[static_cast<size_t>(j) * stride + (i >> 3)] |= 0x80 >> (i & 7); };
    auto clearBit = [&](int32_t i, int32_t j) {
        bits[static_cast<size_t>(j) * stride + (i >> 3)] &= static_cast<uint8_t>(~(0x80 >> (i & 7)));
    };

    auto castRay = [&](int32_t ie, int32_t je) {
        bool inSector = true;
        if (g_visibilityUseSector) {
            double a = std::atan2((ie - fx) * cellE, (je - fy) * cellN) * 180.0 / kPi;
            if (a < 0.0) a += 360.0;
            inSector = InVisibilitySector(a, g_visibilitySectorAzimuth, g_visibilitySectorWidth);
        }
        if (live) {
            const double target_ms = static_cast<double>(raysDone) * 10000.0 / std::max(totalRays, 1);
            const double elapsed = static_cast<double>(TickCount() - clockStart);
            if (elapsed < target_ms && previousInSector) {
                if (hooks.showProgress) hooks.showProgress();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else if (elapsed > target_ms + 20.0) {
                clockStart = TickCount() - static_cast<uint32_t>(target_ms);
            }
        }
        previousInSector = inSector;
        if (TickCount() - shown >= interval) {
            shown = TickCount();
            Status(hooks, FormatString("Profile Scan... %4d / %4d", raysDone, totalRays));
            if (EscapeDown(hooks)) {
                stopped = true;
                return;
            }
        }
        ++raysDone;
        if (!live && hooks.rayIndicator) hooks.rayIndicator(ie, je);
        if (!inSector && mode != kScanOutOfRange) return;

        const int32_t di = ie - cx, dj = je - cy;
        const int32_t adi = std::abs(di), adj = std::abs(dj);
        const int32_t si = di < 0 ? -1 : 1, sj = dj < 0 ? -1 : 1;
        const bool alongX = adi > adj;
        const int32_t steps = alongX ? adi : adj, minor = alongX ? adj : adi;
        int32_t err = steps / 2;
        int32_t i = cx, j = cy;
        // No slope is too steep to start from: the ground right under a high eye over fine
        // cells lies more than 20000 down per metre out.
        double horizon = -std::numeric_limits<double>::infinity();
        for (int32_t k = 0; k < steps; ++k) {
            err -= minor;
            if (err < 0) {
                err += steps;
                if (alongX) j += sj; else i += si;
            }
            if (alongX) i += si; else j += sj;
            if (i < 0 || i >= n || j < 0 || j >= n) continue;
            const double z = grid[static_cast<size_t>(j) * n + i];
            const bool noData = z < -9000.0;
            const double dE = (cx - i) * cellE, dN = (cy - j) * cellN;
            const double d2 = dE * dE + dN * dN;
            const bool out = !inSector || d2 > d2Max;
            if (mode == kScanOutOfRange) {
                if (out) setBit(i, j);
                continue;
            }
            const double d = std::sqrt(d2);
            const double drop = std::sqrt(d2 + kRadiusSquared) - kEarthRadius;
            const double s = (z - drop - eyeZ) / d;
            if (s > horizon) {
                horizon = s;
                if (noData) {
                    if (mode == kScanInvisible) {
                        setBit(i, j);
                        if (live && hooks.markPixel) hooks.markPixel(dE, dN, z, hiddenColor);
                    }
                } else if (!out) {
                    if (mode == kScanVisible) clearBit(i, j);
                    if (live && hooks.markPixel) hooks.markPixel(dE, dN, z, visibleColor);
                }
                continue;
            }
            // A cell without terrain is no target: its stand-in height would be seen from an
            // eye high over the ground before it (a ring some hundred cells out at 20 m).
            if (!noData && (z + target - drop - eyeZ) / d > horizon) {
                if (!out) {
                    if (mode == kScanVisible) clearBit(i, j);
                    if (live && hooks.markPixel) hooks.markPixel(dE, dN, z, visibleColor);
                }
            } else {
                if (mode == kScanInvisible && !out) setBit(i, j);
                if (live && hooks.markPixel) hooks.markPixel(dE, dN, z, hiddenColor);
            }
        }
    };

    // No ray visits the cell the rays start from, the observer's (or beside it, for one a
    // hair outside the grid): nothing lies between the eye and it, so it is seen when it
    // holds terrain (mode 0 left it invisible while mode 1 left it visible) and counts as
    // without terrain otherwise. Never out of range.
    if (cx >= 0 && cy >= 0 && cx < n && cy < n) {
        const double z = grid[static_cast<size_t>(cy) * n + cx];
        if (z < -9000.0) {
            if (mode == kScanInvisible) setBit(cx, cy);
        } else if (mode == kScanVisible) {
            clearBit(cx, cy);
            if (live && hooks.markPixel) hooks.markPixel(0.0, 0.0, z, visibleColor);
        }
    }

    // Five runs sweep anticlockwise from due north; a run whose line the observer lies
    // beyond by more than a cell is skipped.
    auto skipRun = [&](int32_t rays) {
        raysDone += rays;
        clockStart -= 2500;
    };
    if (cy > n) skipRun(cxTop);
    else for (int32_t i = cxTop; i >= 1 && !stopped; --i) castRay(i, n - 1);
    if (cx < -1) skipRun(n);
    else for (int32_t j = n - 1; j >= 0 && !stopped; --j) castRay(0, j);
    if (cy < -1) skipRun(n);
    else for (int32_t i = 0; i < n && !stopped; ++i) castRay(i, 0);
    if (cx > n) skipRun(n);
    else for (int32_t j = 0; j < n && !stopped; ++j) castRay(n - 1, j);
    if (cy > n) skipRun(n - cxTop);
    else for (int32_t i = n - 1; i >= cxTop && !stopped; --i) castRay(i, n - 1);

    Status(hooks, stopped ? "Break" : "Complete");
    return !stopped;
}

bool InvisibleVisibilityImage(int32_t n, VisibilityImage& image) {
    image.size = n;
    image.stride = ((n + 7) / 8 + 3) & ~3;
    try {
        image.bits.assign(static_cast<size_t>(image.stride) * n, 0xFF);
    } catch (const std::bad_alloc&) {
        image = VisibilityImage{};
        return false;
    }
    return true;
}

bool CheckVisibilityDataChange(double extentNorth, double extentEast) {
    const double d = std::fabs(g_visibilityExtentCenter[1] - extentEast) +
                     std::fabs(g_visibilityExtentCenter[0] - extentNorth);
    if (d <= 1e-6) return false;
    FreeVisibilityGrid();
    if (d > 1000.0) {
        g_visibilityObserver.state = 0;
        for (VisibilityObserver& o : g_visibilityObserverSlots) o.state = 0;
    }
    g_visibilityExtentCenter[0] = extentNorth;
    g_visibilityExtentCenter[1] = extentEast;
    return true;
}

uint32_t DimmedPixel(uint32_t pixel) { return (pixel >> 1) & 0x007E7F7Fu; }

uint32_t TintedPixel(uint32_t pixel, uint32_t colorRef) {
    if (pixel & 0x010000u) return pixel;
    return (pixel + ((ColorRefToRgb(colorRef) >> 1) & 0x7F7F7Fu)) | 0x010000u;
}
