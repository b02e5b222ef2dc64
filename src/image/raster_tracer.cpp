/*
 * Follows a line of ink in the attached image from a start pixel and records its vertices in
 * ground coordinates. A direction is an index from 0 to 255, turned into an angle by
 * kRadiansPerDirection. Each search probes a fan of directions: ProbeLine samples the colour
 * distance from the paper along a Bresenham line into cells, and ProbeRun counts cells until three
 * in a row fall below threshold. FindStartDirection picks the first heading and FindNextDirection
 * each later one, weighted towards the current heading. ContinueTrace turns each step into a
 * vertex until nothing is found, a branch appears, the line meets itself or MAX_TRACE_VERTEX is
 * reached.
 */
#include "image/raster_tracer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "image/image_slot.h"
#include "model/exact_predicates.h"

RasterTracer g_rasterTracer;

namespace {

constexpr double kRadiansPerDirection = 0.02454368875;
constexpr double kDirectionsPerRadian = 40.74366534839051;
constexpr double kDegreesPerRadian = 57.29577950560105;

// Brings any index, negative ones included, into 0..255: Wrap(-6) is 250 and Wrap(260) is 4.
int32_t Wrap(int32_t k) { return ((k % 256) + 256) % 256; }

// The far end of a probe from (x, y) in direction k: 1000 pixels away.
void ProbeTarget(int32_t x, int32_t y, int32_t k, int32_t& x1, int32_t& y1) {
    // The target is far enough away that ProbeLine, which stops after 32 pixels, never reaches it;
    // the far end only sets the slope.
    const double a = k * kRadiansPerDirection;
    x1 = x + static_cast<int32_t>(1000.0 * std::cos(a));
    y1 = y + static_cast<int32_t>(1000.0 * std::sin(a));
}

double Heading(double dEast, double dNorth) {
    // A zero-length segment reads as heading 0.
    if (dEast == 0.0 && dNorth == 0.0) return 0.0;
    return std::atan2(dNorth, dEast);
}

}  // namespace

void RasterTracer::Reset() {
    m_found = 0;
    m_startX = m_startY = m_nextX = m_nextY = 0;
    vertexCount = 0;
    direction = -1;
    std::fill(std::begin(m_east), std::end(m_east), 0.0);
    std::fill(std::begin(m_north), std::end(m_north), 0.0);
    // Reset also clears the mapping, so conversions use an empty CornerMapping until
    // SetCornerMapping runs again.
    m_mapping = CornerMapping{};
}

void RasterTracer::AttachImage(const uint8_t* bits, int32_t width, int32_t height, int32_t stride) {
    m_bits = bits;
    m_width = width;
    m_height = height;
    m_stride = stride;
}

bool RasterTracer::SetCornerMapping(double ulEast, double ulNorth, double urEast, double urNorth,
                                    double llEast, double llNorth, double lrEast, double lrNorth) {
    return m_mapping.SetCornerMapping(ulEast, ulNorth, urEast, urNorth, llEast, llNorth, lrEast, lrNorth);
}

void RasterTracer::PixelToGround(double x, double y, double& east, double& north) const {
    // A pixel maps through its centre: x = 0 on a 200-pixel width gives u = 0.0025. A zero size
    // gives 0 instead of dividing.
    const double u = m_width > 0 ? (x + 0.5) / m_width : 0.0;
    const double v = m_height > 0 ? (y + 0.5) / m_height : 0.0;
    m_mapping.ImageToGround(u, v, east, north);
}

bool RasterTracer::GroundToImage(double east, double north, double& u, double& v) const {
    u = v = 0.0;
    if (!m_mapping.GroundToImage(east, north, u, v)) return false;
    // A mapping that yields a value that is not finite counts as failed and leaves u and v at 0.
    if (!std::isfinite(u) || !std::isfinite(v)) {
        u = v = 0.0;
        return false;
    }
    return true;
}

void RasterTracer::GroundToPixel(double east, double north, int32_t& x, int32_t& y) const {
    double u = 0.0, v = 0.0;
    // A failed conversion leaves u and v at 0, so the click lands on pixel (0, 0), in the border
    // that the reads treat as paper.
    GroundToImage(east, north, u, v);
    // Far outside positions are clamped so the cast stays defined; they read as paper.
    const auto toPixel = [](double p) {
        return static_cast<int32_t>(std::clamp(p, -1.0e9, 1.0e9));
    };
    x = toPixel(u * m_width);
    y = toPixel(v * m_height);
}

int32_t RasterTracer::ReadPixel(int32_t x, int32_t y) {
    // Only interior pixels are read, and 1-bit images return 1 without reading. For 8- and 32-bit
    // images, the pixel's colour goes into m_lastColour as blue, green, red, and backgroundBit is
    // overwritten with the palette index or the packed red-green-blue value.
    if (!m_bits || x < 1 || y < 1 || x > m_width - 2 || y > m_height - 2) return 0;
    const uint8_t* row = m_bits + static_cast<size_t>(y) * static_cast<size_t>(m_stride);
    switch (m_bitsPerPixel) {
    case 1:
        return 1;
    case 8: {
        const uint8_t index = row[x];
        const uint32_t c = g_bgImagePalette[index];
        backgroundBit = index;
        m_lastColour[0] = c & 0xFF;
        m_lastColour[1] = (c >> 8) & 0xFF;
        m_lastColour[2] = (c >> 16) & 0xFF;
        return 1;
    }
    case 32: {
        const uint8_t* p = row + static_cast<size_t>(x) * 4;
        backgroundBit = p[2] * 65536 + p[1] * 256 + p[0];
        m_lastColour[0] = p[0];
        m_lastColour[1] = p[1];
        m_lastColour[2] = p[2];
        return 1;
    }
    default:
        return 0;
    }
}

int32_t RasterTracer::ColorDistance(int32_t x, int32_t y, int32_t kernel) const {
    // Excluding the one-pixel border keeps every read of the 3×3 neighbourhood inside the image
    // rows.
    if (!m_bits || x < 1 || y < 1 || x > m_width - 2 || y > m_height - 2) return 0;
    if (m_bitsPerPixel != 1 && m_bitsPerPixel != 8 && m_bitsPerPixel != 32) return 0;
    int32_t d[3][3];  // [row offset + 1][column offset + 1]
    for (int32_t dy = -1; dy <= 1; ++dy) {
        const uint8_t* row = m_bits + static_cast<size_t>(y + dy) * static_cast<size_t>(m_stride);
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t px = x + dx;
            int32_t value;
            if (m_bitsPerPixel == 1) {
                // 1-bit rows hold eight pixels per byte, most significant bit first; backgroundBit
                // decides which bit value scores 255.
                const int32_t bit = (row[px >> 3] >> (7 - (px & 7))) & 1;
                const bool ink = backgroundBit == 0 ? bit == 0 : bit != 0;
                value = ink ? 255 : 0;
            } else {
                int32_t b, g, r;
                if (m_bitsPerPixel == 8) {
                    const uint32_t c = g_bgImagePalette[row[px]];
                    b = c & 0xFF;
                    g = (c >> 8) & 0xFF;
                    r = (c >> 16) & 0xFF;
                } else {
                    const uint8_t* p = row + static_cast<size_t>(px) * 4;
                    b = p[0];
                    g = p[1];
                    r = p[2];
                }
                // A colour pixel scores its mean absolute difference from the paper colour over
                // the three channels, so paper scores 0 and full contrast scores 255.
                value = (std::abs(b - backgroundColour[0]) + std::abs(g - backgroundColour[1]) +
                         std::abs(r - backgroundColour[2])) /
                        3;
            }
            d[dy + 1][dx + 1] = value;
        }
    }
    const int32_t c = d[1][1];
    const int32_t edges = d[0][1] + d[2][1] + d[1][0] + d[1][2];
    const int32_t corners = d[0][0] + d[0][2] + d[2][0] + d[2][2];
    // Each kernel is a weighted mean whose weights add up to its divisor. Kernel 2 gives 4 to the
    // centre, 2 to each edge neighbour and 1 to each corner, 16 in all, so a lone pixel of 255 on
    // paper scores 1020 / 16 = 63.
    switch (kernel) {
    case 1:
        return (2 * edges + 6 * c) / 14;
    case 2:
        return (corners + 2 * edges + 4 * c) / 16;
    case 3:
        return (corners + edges + 4 * c) / 12;
    default:
        return c;
    }
}

int32_t RasterTracer::ProbeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t group) {
    // cells is cleared first because each cell accumulates. The walk visits at most 32 pixels from
    // (x0, y0) in integer Bresenham steps and averages each group of them into one cell; with
    // group 2 the 32 visits fill 16 cells. The result is the full line length in steps plus one,
    // not the number of pixels visited.
    std::fill(std::begin(cells), std::end(cells), 0);
    if (group < 1) group = 1;
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    const int32_t adx = std::abs(dx), ady = std::abs(dy);
    const bool xMajor = adx >= ady;
    const int32_t major = xMajor ? adx : ady;
    const int32_t minor = xMajor ? ady : adx;
    int32_t error = major / 2;
    int32_t x = x0, y = y0;
    const int32_t visits = std::min(major, 31) + 1;
    int32_t cell = 0, inGroup = 0;
    for (int32_t i = 0; i < visits; ++i) {
        if (i > 0) {
            if (xMajor)
                x += sx;
            else
                y += sy;
            error -= minor;
            if (error <= 0) {
                error += major;
                if (xMajor)
                    y += sy;
                else
                    x += sx;
            }
        }
        cells[cell] += ColorDistance(x, y, 2);
        if (++inGroup == group) {
            cells[cell] /= group;
            inGroup = 0;
            if (++cell == 32) break;
        }
    }
    return major + 1;
}

void RasterTracer::ProbeRun(int32_t& run, int32_t& sum) const {
    // Cell 0 is the probe's own start pixel, so the run starts at cell 1. Example: cells 1 to 5 at
    // or above threshold and cells 6 to 8 below it give run 6 and the sum of cells 1 to 6. The cap
    // of 30 keeps cells[n + 2] below index 32.
    int32_t n = 1;
    sum = 0;
    for (;;) {
        sum += cells[n];
        if (cells[n] < threshold && cells[n + 1] < threshold && cells[n + 2] < threshold) break;
        if (++n >= 30) break;
    }
    run = n;
}

int32_t RasterTracer::FindStartDirection(int32_t x, int32_t y, int32_t group) {
    branchDirection = -1;
    direction = -1;
    m_found = 0;
    if (!m_bits) return 0;
    if (group < 1) group = 1;
    // All 256 directions are probed, and m_run and m_sum keep each result for the choice and the
    // branch test.
    for (int32_t k = 0; k < 256; ++k) {
        int32_t x1, y1;
        ProbeTarget(x, y, k, x1, y1);
        ProbeLine(x, y, x1, y1, group);
        ProbeRun(m_run[k], m_sum[k]);
    }
    // The longest run wins (the first of equal ones) and must exceed 4 cells. The choice then
    // moves to the direction with the largest sum among best-6..best+5.
    int32_t best = -1, bestRun = 4;
    for (int32_t k = 0; k < 256; ++k)
        if (m_run[k] > bestRun) {
            bestRun = m_run[k];
            best = k;
        }
    if (best < 0) return -1;
    int32_t chosen = best, largest = 0;
    for (int32_t j = best - 6; j <= best + 5; ++j)
        if (m_sum[Wrap(j)] > largest) {
            largest = m_sum[Wrap(j)];
            chosen = Wrap(j);
        }
    direction = chosen;
    m_found = 1;
    // Only a run of more than 20 cells looks for a branch, on the far side from best+88 to
    // best+167. Each accepted direction raises the limit, so the one kept has the largest sum
    // there.
    if (m_run[direction] > 20) {
        int32_t limit = largest / 64;
        for (int32_t j = best + 88; j <= best + 167; ++j) {
            const int32_t w = Wrap(j);
            if (m_run[w] >= 2 && m_sum[w] > limit) {
                branchDirection = w;
                limit = m_sum[w];
            }
        }
    }
    m_startX = x;
    m_startY = y;
    const double a = direction * kRadiansPerDirection;
    // The next point lies one run along the chosen direction: group 1, run 12 and direction 0 put
    // it 12 pixels to the right.
    const double reach = static_cast<double>(group) * m_run[direction];
    m_nextX = x + static_cast<int32_t>(std::cos(a) * reach);
    m_nextY = y + static_cast<int32_t>(std::sin(a) * reach);
    return direction;
}

int32_t RasterTracer::FindNextDirection(int32_t x, int32_t y, int32_t group, int32_t current) {
    m_found = 0;
    branchDirection = -1;
    if (!m_bits) return 0;
    if (group < 1) group = 1;
    int32_t weight[256];
    for (int32_t k = 0; k < 256; ++k) {
        // Directions more than 100 steps from current, measured around the circle, are not probed;
        // the rest weigh 200 minus that distance. Example: current 10 and k 250 are 16 apart,
        // giving weight 184.
        int32_t a = std::abs(k - current);
        if (a > 127) a = 256 - a;
        weight[k] = a <= 100 ? 200 - a : 0;
        m_run[k] = 0;
        m_sum[k] = 0;
        if (weight[k] == 0) continue;
        int32_t x1, y1, sum;
        ProbeTarget(x, y, k, x1, y1);
        ProbeLine(x, y, x1, y1, group);
        ProbeRun(m_run[k], sum);
        m_sum[k] = sum * weight[k];
    }
    int32_t best = -1, bestScore = 0;
    for (int32_t k = 0; k < 256; ++k)
        if (m_run[k] > 4 && weight[k] * m_run[k] > bestScore) {
            bestScore = weight[k] * m_run[k];
            best = k;
        }
    if (best < 0) {
        direction = -1;
        return -1;
    }
    int32_t chosen = best, largest = 0;
    for (int32_t j = best - 6; j <= best + 5; ++j)
        if (m_sum[Wrap(j)] > largest) {
            largest = m_sum[Wrap(j)];
            chosen = Wrap(j);
        }
    // The branch test runs only after a turn of more than 30 steps, compared without wrapping. It
    // looks 118..137 steps past the chosen direction for a sum above 40% of the largest, and the
    // last such direction is kept.
    if (std::abs(chosen - current) > 30) {
        const int32_t limit = 4 * largest / 10;
        for (int32_t j = chosen + 118; j <= chosen + 137; ++j)
            if (m_sum[Wrap(j)] > limit) branchDirection = Wrap(j);
    }
    m_startX = x;
    m_startY = y;
    const double a = chosen * kRadiansPerDirection;
    const double reach = static_cast<double>(group) * m_run[chosen];
    m_nextX = x + static_cast<int32_t>(std::cos(a) * reach);
    m_nextY = y + static_cast<int32_t>(std::sin(a) * reach);
    direction = chosen;
    m_found = 1;
    return direction;
}

int32_t RasterTracer::SetDirectionTowards(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // atan2 of the pixel difference becomes an index by truncation towards zero, and negative
    // indexes wrap: -0.5 radians gives -20, stored as 236.
    int32_t k = static_cast<int32_t>(std::atan2(static_cast<double>(y1 - y0),
                                                static_cast<double>(x1 - x0)) *
                                     kDirectionsPerRadian);
    if (k < 0) k += 256;
    direction = Wrap(k);
    return 0;
}

void RasterTracer::ContinueTrace(int32_t fine) {
    // Each pass searches from the end of the last run and stores that run's end as the new vertex,
    // so vertex i+1 is where the run from vertex i stopped. Fine mode uses group 1, otherwise
    // group 2.
    while (vertexCount < MAX_TRACE_VERTEX) {
        // Without an image the searches find nothing; stop rather than step on the spot.
        if (!m_bits) break;
        const int32_t found = FindNextDirection(m_nextX, m_nextY, fine ? 1 : 2, direction);
        // A branch stops the trace just as a failed search does.
        if (found == -1 || branchDirection != -1) break;
        ++vertexCount;
        PixelToGround(m_nextX, m_nextY, m_east[vertexCount], m_north[vertexCount]);
        if (vertexCount >= 3 && (FindSelfCrossing() != 0 || NewestSegmentMeetsEarlier())) {
            // A line that closes on itself ends just before the crossing.
            m_east[vertexCount] = m_north[vertexCount] = 0.0;
            --vertexCount;
            return;
        }
    }
    // The slot after the last vertex is zeroed, so OnEditKey's Insert has nothing to restore after
    // a fresh trace.
    m_east[vertexCount + 1] = m_north[vertexCount + 1] = 0.0;
}

int32_t RasterTracer::TraceFromStart(int32_t fine) {
    m_nextX = m_startX;
    m_nextY = m_startY;
    vertexCount = 0;
    // Vertex 0 is the start pixel itself; the first step uses the direction set by
    // FindStartDirection or SetDirectionTowards.
    PixelToGround(m_startX, m_startY, m_east[0], m_north[0]);
    ContinueTrace(fine);
    return vertexCount;
}

int32_t RasterTracer::ExtendTrace(int32_t x, int32_t y, int32_t fine) {
    direction = -1;
    int32_t lx, ly;
    GroundToPixel(m_east[vertexCount], m_north[vertexCount], lx, ly);
    // A click on the last vertex's own pixel, or a full list, changes nothing. Otherwise the click
    // becomes a vertex, and the heading from the last vertex to it seeds the continued search.
    if ((lx == x && ly == y) || vertexCount >= MAX_TRACE_VERTEX) return vertexCount;
    SetDirectionTowards(lx, ly, x, y);
    m_nextX = x;
    m_nextY = y;
    ++vertexCount;
    PixelToGround(x, y, m_east[vertexCount], m_north[vertexCount]);
    ContinueTrace(fine);
    return vertexCount;
}

int32_t RasterTracer::FindSelfCrossing() const {
    const int32_t n = vertexCount;
    // Only the newest segment, vertex n-1 to n, is tested, and only against segments that do not
    // share its vertex n-1: i stops at n-3, skipping segment n-2..n-1.
    if (n < 2) return 0;
    const double ax = m_east[n - 1], ay = m_north[n - 1], bx = m_east[n], by = m_north[n];
    const auto cross = [](double ox, double oy, double px, double py, double qx, double qy) {
        return (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
    };
    for (int32_t i = 0; i <= n - 3; ++i) {
        const double cx = m_east[i], cy = m_north[i], dx = m_east[i + 1], dy = m_north[i + 1];
        const double s1 = cross(ax, ay, bx, by, cx, cy) * cross(ax, ay, bx, by, dx, dy);
        const double s2 = cross(cx, cy, dx, dy, ax, ay) * cross(cx, cy, dx, dy, bx, by);
        // Both products are negative only when each segment's ends lie strictly on opposite sides
        // of the other, a proper crossing. Touching or collinear cases give 0 here and are left to
        // NewestSegmentMeetsEarlier. The result is i + 1, so a crossing with segment 0 is still
        // not zero.
        if (s1 < 0.0 && s2 < 0.0) return i + 1;
    }
    return 0;
}

// Whether the newest segment shares a point with an earlier one (not the one next to it),
// judged on the pixels the vertices stand on. A trace that comes back exactly onto its own
// vertex or segment touches without crossing; from there it would go round again, up to
// the vertex limit. On pixels the test is exact, so where the picture is placed cannot
// decide it.
bool RasterTracer::NewestSegmentMeetsEarlier() const {
    const int32_t n = vertexCount;
    if (n < 3) return false;
    const auto pixelOf = [this](int32_t i, double& x, double& y) {
        double u, v;
        if (!GroundToImage(m_east[i], m_north[i], u, v)) return false;
        x = std::floor(std::clamp(u * m_width, -1.0e9, 1.0e9));
        y = std::floor(std::clamp(v * m_height, -1.0e9, 1.0e9));
        return true;
    };
    double px, py, qx, qy, cx, cy, dx, dy;
    // A vertex that cannot be mapped back ends the test with false. The loop carries the end of
    // each earlier segment into the start of the next.
    if (!pixelOf(n - 1, px, py) || !pixelOf(n, qx, qy) || !pixelOf(0, cx, cy)) return false;
    for (int32_t i = 0; i <= n - 3; ++i, cx = dx, cy = dy) {
        if (!pixelOf(i + 1, dx, dy)) return false;
        if (ClosedSegmentsMeet(px, py, qx, qy, cx, cy, dx, dy)) return true;
    }
    return false;
}

int32_t RasterTracer::OrientTowards(double east, double north) {
    // With one segment or none, the order stays (result 0). The line is reversed only when its
    // last vertex is strictly farther from the point than vertex 0; the result is 1 when kept and
    // -1 when reversed.
    if (vertexCount < 2) return 0;
    const auto dist2 = [&](int32_t i) {
        const double de = m_east[i] - east, dn = m_north[i] - north;
        return de * de + dn * dn;
    };
    if (dist2(vertexCount) <= dist2(0)) return 1;
    std::reverse(m_east, m_east + vertexCount + 1);
    std::reverse(m_north, m_north + vertexCount + 1);
    return -1;
}

// The first of the nearest vertices, or -1 (only for a point that is not a number). The
// search starts above every distance so that a point right on vertex 0 finds it.
int32_t RasterTracer::NearestVertex(double east, double north) const {
    double best = std::numeric_limits<double>::infinity();
    int32_t k = -1;
    for (int32_t i = 0; i <= vertexCount; ++i) {
        const double de = m_east[i] - east, dn = m_north[i] - north;
        const double d = de * de + dn * dn;
        if (d < best) {
            best = d;
            k = i;
        }
    }
    return k;
}

int32_t RasterTracer::CutAtNearest(double east, double north) {
    // A line of one segment or none is dropped entirely, with result 0.
    if (vertexCount < 2) {
        vertexCount = 0;
        return 0;
    }
    const int32_t k = NearestVertex(east, north);
    if (k < 0) return -1;
    if (k == 0) {
        vertexCount = 0;
        return 1;
    }
    // The line ends at the vertex before the nearest one: with vertexCount 6 and nearest 4,
    // vertices 0 to 3 remain. Nearest 0 or 1 leaves only vertex 0.
    vertexCount = k - 1;
    if (vertexCount < 1) vertexCount = 0;
    return k;
}

int32_t RasterTracer::RemoveNearest(double east, double north) {
    if (vertexCount < 2) {
        vertexCount = 0;
        return 0;
    }
    const int32_t k = NearestVertex(east, north);
    if (k < 0) return -1;
    // Later vertices shift down one slot, and the old last slot keeps its point, which lets Insert
    // re-add it. Example: vertices 0..4 with 2 removed leave 0, 1, 3, 4 in slots 0..3 and slot 4
    // unchanged.
    for (int32_t i = k; i < vertexCount; ++i) {
        m_east[i] = m_east[i + 1];
        m_north[i] = m_north[i + 1];
    }
    --vertexCount;
    return k;
}

double RasterTracer::PolylineLength(int32_t n) const {
    if (n < 1) return 0.0;
    // Sums the first n segments, capped at the line's own segment count.
    const int32_t last = std::min(n, vertexCount);
    double length = 0.0;
    for (int32_t i = 0; i < last; ++i)
        length += std::hypot(m_east[i + 1] - m_east[i], m_north[i + 1] - m_north[i]);
    return length;
}

double RasterTracer::TurnAngleAt(int32_t i) const {
    if (i < 1 || i >= vertexCount) return 0.0;
    const double in = Heading(m_east[i] - m_east[i - 1], m_north[i] - m_north[i - 1]);
    const double out = Heading(m_east[i + 1] - m_east[i], m_north[i + 1] - m_north[i]);
    // Headings come from atan2(north, east), so a positive turn is counter-clockwise: heading east
    // and then north gives +90. The loops fold the result into -180..180.
    double deg = (out - in) * kDegreesPerRadian;
    while (deg > 180.0) deg -= 360.0;
    while (deg < -180.0) deg += 360.0;
    return deg;
}

int32_t RasterTracer::VertexAt(int32_t i, double& east, double& north) const {
    // An index out of range returns 0 and leaves east and north untouched.
    if (vertexCount < 1 || i < 0 || i > vertexCount) return 0;
    east = m_east[i];
    north = m_north[i];
    return i;
}

double RasterTracer::PointAtDistance(double s, double& east, double& north) const {
    if (vertexCount < 1) return 0.0;
    if (s < 0.0) {
        east = m_east[0];
        north = m_north[0];
        return 0.0;
    }
    double d = 0.0;
    for (int32_t i = 0; i < vertexCount; ++i) {
        const double c = d + std::hypot(m_east[i + 1] - m_east[i], m_north[i + 1] - m_north[i]);
        // Zero-length segments are passed over, since d <= s < c cannot hold for them, which keeps
        // the division for t from using 0.
        if (d <= s && s < c) {
            const double t = (s - d) / (c - d);
            east = m_east[i] + t * (m_east[i + 1] - m_east[i]);
            north = m_north[i] + t * (m_north[i + 1] - m_north[i]);
            // Besides the point, the result is the signed distance to the nearer end of its
            // segment: negative back to the start, positive on to the end. Example: a segment of
            // length 10 starting at d = 0 gives -3 for s = 3 and 2 for s = 8.
            return t < 0.5 ? -(c - d) * t : (c - d) * (1.0 - t);
        }
        d = c;
    }
    // A distance past the end gives the last vertex and the whole length; a negative s has already
    // given vertex 0 and 0.
    east = m_east[vertexCount];
    north = m_north[vertexCount];
    return d;
}
