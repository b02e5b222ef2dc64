/*
 * Draws a thumbnail of the whole data set into its own pixel array, and turns clicks and drags on
 * that thumbnail into a new view centre and scale. DrawOverviewThumbnail reprojects every record
 * in fit mode for the thumbnail width, then paints TIN edges, random points, stations, IP lines
 * and finally the view's frame from OverviewFrameCorners through a small clipping Canvas. The
 * mouse functions form a press, drag and release sequence over an OverviewMouse. The release hands
 * a rectangle to OverviewPickToView, which writes g_viewCenterX/Y and possibly the view scale.
 * Both the drawing and a click release set g_redrawMask to -1 because the shared screen offsets
 * have been overwritten.
 */
#include "view/overview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "model/terrain_data.h"
#include "route/route_data.h"
#include "view/palette.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

namespace {
constexpr int32_t kMaxSide = 1023;

uint32_t PaletteColour(int entry) {
    // With no bitmap info yet every palette lookup gives white.
    if (!g_drawBitmapInfo) return 0xFFFFFF;
    // Masking with 255 keeps any entry number inside the 256-colour table.
    const RgbQuad& q = g_drawBitmapInfo->colors[entry & 255];
    // Packs the quad's channels as 0x00RRGGBB, the OverviewImage pixel format.
    return static_cast<uint32_t>(q.red) << 16 | static_cast<uint32_t>(q.green) << 8 | q.blue;
}

class Canvas {
public:
    explicit Canvas(OverviewImage& image) : m_image(image) {}

    // A record's screen offsets (column east, row north from the centre) to pixels.
    double X(double column) const { return m_image.width / 2 + column; }
    // Rows grow north while pixels grow down, hence the subtraction; width / 2 is integer halving,
    // so for a width of 5 offset 0 lands on column 2.
    double Y(double row) const { return m_image.height / 2 - row; }

    void Pixel(int32_t x, int32_t y, uint32_t colour) {
        // Silently drops anything outside the picture, so callers may pass any coordinates.
        if (x < 0 || y < 0 || x >= m_image.width || y >= m_image.height) return;
        m_image.pixels[static_cast<size_t>(y) * m_image.width + x] = colour;
    }

    // Clipped to the picture first, so that far-off ends cost nothing.
    void Line(double x0, double y0, double x1, double y1, uint32_t colour) {
        if (!ClipSegmentToRect(x0, y0, x1, y1, 0, 0, m_image.width - 1, m_image.height - 1)) return;
        int32_t ax = static_cast<int32_t>(std::lround(x0)), ay = static_cast<int32_t>(std::lround(y0));
        int32_t bx = static_cast<int32_t>(std::lround(x1)), by = static_cast<int32_t>(std::lround(y1));
        // Orders the ends so the walk always starts at the larger column.
        if (ax < bx) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        WalkLinePixels(ax, ay, bx, by,
                       [&](int32_t, int32_t x, int32_t y, bool, int32_t) { Pixel(x, y, colour); });
    }

private:
    OverviewImage& m_image;
};

// True only when the presence flag is set, the array exists and it holds at least one record.
bool HavePoints() { return g_pointsPresent != 0 && g_points && g_pointCount > 0; }

std::function<void(int32_t, int32_t)>& Refresh() {
    // A function-local static, so the callback exists before any caller reaches it.
    static std::function<void(int32_t, int32_t)> refresh;
    return refresh;
}
}  // namespace

void SetOverviewRefresh(std::function<void(int32_t, int32_t)> refresh) { Refresh() = std::move(refresh); }
void RefreshOverviewBeforeFullPaint(int32_t viewWidth, int32_t viewHeight) {
    // Does nothing until a window has installed a non-empty refresh.
    if (Refresh()) Refresh()(viewWidth, viewHeight);
}

std::array<std::array<double, 2>, 4> OverviewFrameCorners(int32_t width, int32_t height,
                                                          int32_t viewWidth, int32_t viewHeight) {
    // A scale that is not positive is treated as 1, so the frame still has a finite size.
    const double s = g_viewScale > 0 ? g_viewScale : 1;
    // The view size is halved in whole numbers before scaling, so a view 801 pixels wide at scale
    // 2 gives a half-width of 200 ground units.
    double hh = (viewHeight / 2) / s;
    double hw = (viewWidth / 2) / s;
    double cosA = 1, sinA = 0;
    if (g_birdsEyeOn) {
        // The floor of 0.3 limits the enlargement at shallow tilts to at most about 3.3 times.
        const double k = std::max(std::fabs(std::sin(g_birdsEyeTilt)), 0.3);
        hh /= k;
        hw /= k;
        // The camera puts the ground direction (cos a, sin a) (east, north) along its
        // columns: turning the frame the other way drew it mirrored about the north line.
        cosA = std::cos(g_birdsEyeAzimuth);
        sinA = std::sin(g_birdsEyeAzimuth);
    }
    const double f = g_fitScale;
    // The corners go round the rectangle in order, so each corner and the next form one side when
    // the caller joins them cyclically.
    const double signs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};  // (east, north)
    std::array<std::array<double, 2>, 4> corners{};
    for (int i = 0; i < 4; ++i) {
        const double e = signs[i][0] * hw, n = signs[i][1] * hh;
        // Rotates the corner's (east, north) offset by the azimuth about the view centre.
        const double east = e * cosA - n * sinA, north = e * sinA + n * cosA;
        // Y is the east coordinate and X the north one here; with f = 0.5, a thumbnail 200 wide
        // and a corner 100 units east of the extent centre, the column is 50 and the pixel x is
        // 150.
        const double column = (g_viewCenterY + east - g_extentCenterY) * f;
        const double row = (g_viewCenterX + north - g_extentCenterX) * f;
        corners[i] = {width / 2 + column, height / 2 - row};
    }
    return corners;
}

OverviewImage DrawOverviewThumbnail(int32_t width, int32_t height, int32_t viewWidth,
                                    int32_t viewHeight) {
    OverviewImage image;
    image.width = std::clamp(width, 1, kMaxSide);
    image.height = std::clamp(height, 1, kMaxSide);
    // Without random points nothing is projected and the picture stays plain white.
    if (!HavePoints()) {
        image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0xFFFFFF);
        return image;
    }
    // Entry 0 is black in the static colours, so the drawing starts on black.
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, PaletteColour(0));
    // The records' offsets are the thumbnail's now: the view must project again.
    ProjectAllData(image.width);
    // All bits set: the next paint of the view redraws every layer.
    g_redrawMask = -1;
    Canvas canvas(image);

    if (g_tinPresent && g_tinEdges) {
        const uint32_t colour = PaletteColour(4);
        // Edge records are numbered from 1 up to and including g_tinEdgeCount.
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            // The sign of an edge's end numbers is ignored; only the point index counts.
            const int32_t a = std::abs(g_tinEdges[i].a), b = std::abs(g_tinEdges[i].b);
            // Edges naming points outside 1..g_pointCount are skipped instead of read.
            if (a < 1 || a > g_pointCount || b < 1 || b > g_pointCount) continue;
            const RandomPoint &pa = g_points[a], &pb = g_points[b];
            if (pa.hidden != 0 || pb.hidden != 0) continue;
            canvas.Line(canvas.X(pa.screenX), canvas.Y(pa.screenY), canvas.X(pb.screenX),
                        canvas.Y(pb.screenY), colour);
        }
    }
    const uint32_t marked = PaletteColour(249), plain = PaletteColour(255);
    // The scan stops at g_pointCount or at the first record whose hidden field is kEndMarker,
    // whichever comes first.
    for (int32_t i = 1; i <= g_pointCount && g_points[i].hidden != kEndMarker; ++i) {
        const RandomPoint& p = g_points[i];
        const double x = canvas.X(p.screenX), y = canvas.Y(p.screenY);
        // The bounds are tested on the doubles before truncation, so an x of -0.5 is dropped
        // rather than truncated onto column 0.
        if (x >= 0 && y >= 0 && x < image.width && y < image.height)
            canvas.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y), p.flags != 0 ? marked : plain);
    }
    if (g_stations) {
        for (int32_t i = 1; i <= g_stationCount; ++i) {
            const StationRecord& s = g_stations[i];
            const int32_t k = s.kind;
            // Station kinds 0, 2, 4, 6, 9 and 22 use entry 43, kind 40 uses 45 and every other
            // kind 44.
            const int entry = (k == 0 || k == 2 || k == 4 || k == 6 || k == 9 || k == 22) ? 43
                              : k == 40                                                   ? 45
                                                                                          : 44;
            const double cx = canvas.X(s.screenX), cy = canvas.Y(s.screenY);
            canvas.Line(cx, cy, canvas.X(s.leftScreenX), canvas.Y(s.leftScreenY), PaletteColour(entry));
            canvas.Line(cx, cy, canvas.X(s.rightScreenX), canvas.Y(s.rightScreenY), PaletteColour(entry));
            // Consecutive stations are joined in centre-line colour 43, starting from the second.
            if (i >= 2) {
                const StationRecord& prev = g_stations[i - 1];
                canvas.Line(canvas.X(prev.screenX), canvas.Y(prev.screenY), cx, cy, PaletteColour(43));
            }
        }
    }
    // IP points are joined pairwise up to the smaller of the count and kMaxIpPoints; a pair is
    // skipped if either end is off screen.
    for (int32_t i = 2; i <= std::min(g_ipPointCount, kMaxIpPoints); ++i) {
        const IpPoint &a = g_ipPoints[i - 1], &b = g_ipPoints[i];
        if (a.offScreen != 0 || b.offScreen != 0) continue;
        canvas.Line(canvas.X(a.screenX), canvas.Y(a.screenY), canvas.X(b.screenX), canvas.Y(b.screenY),
                    PaletteColour(42));
    }
    // Drawn last so the frame lies on top of all the data.
    const auto corners = OverviewFrameCorners(image.width, image.height, viewWidth, viewHeight);
    for (int i = 0; i < 4; ++i) {
        const auto& p = corners[i];
        // The modulo joins the fourth corner back to the first.
        const auto& q = corners[(i + 1) % 4];
        canvas.Line(p[0], p[1], q[0], q[1], PaletteColour(251));
    }
    return image;
}

int32_t OverviewPickToView(const OverviewRect& r, int32_t width, int32_t height) {
    const double f = g_fitScale;
    // A fit scale that is zero, negative or NaN leaves the view untouched.
    if (!(f > 0)) return -1;
    // The larger side of the picked rectangle; a click has 0.
    const int32_t h = std::max(std::abs(r.bottom - r.top), std::abs(r.right - r.left));
    // The thumbnail's middle pixel is the whole half of its side, as the drawing holds and
    // puts it: halving the sum in whole numbers put a click right of or below the middle
    // of an odd-sized thumbnail one pixel short of what it showed, and a window wider than
    // the thumbnail put every click beside it.
    const double middleRow = std::clamp(height, 1, kMaxSide) / 2, middleColumn = std::clamp(width, 1, kMaxSide) / 2;
    // Rows run down but north runs up, so the offset is subtracted; with height 201 (middle row
    // 100), f = 0.5 and a click on row 50, the centre moves 100 units north of the extent centre.
    g_viewCenterX = g_extentCenterX - ((r.top + r.bottom) / 2.0 - middleRow) / f;
    g_viewCenterY = ((r.left + r.right) / 2.0 - middleColumn) / f + g_extentCenterY;
    // Makes the rectangle's larger side cover the buffer's larger extent: with f = 0.5, a largest
    // buffer limit of 1000 and a rectangle 50 pixels across, the scale becomes 10.
    if (h > 2) SetViewScale(f * std::max(g_bufferMaxX, g_bufferMaxY) / h);
    return -1;
}

void OverviewButtonDown(OverviewMouse& m, int32_t x, int32_t y) {
    // The press is also the current point, so a release without motion is a click at the press.
    m.pressX = m.currentX = x;
    m.pressY = m.currentY = y;
    m.armed = true;
    m.state = OverviewDragState::kPressed;
}

bool OverviewDragTo(OverviewMouse& m, int32_t x, int32_t y) {
    // A drag without a preceding press is ignored.
    if (m.state == OverviewDragState::kIdle) return false;
    m.state = OverviewDragState::kDragging;
    // Reports change only when the point moved, so callers can skip redrawing the rubber
    // rectangle.
    const bool changed = x != m.currentX || y != m.currentY;
    m.currentX = x;
    m.currentY = y;
    return changed;
}

bool OverviewButtonUp(OverviewMouse& m, int32_t x, int32_t y, int32_t width, int32_t height) {
    // A release without an earlier press does nothing and reports no move.
    if (!m.armed) return false;
    m.armed = false;
    const bool dragged = m.state == OverviewDragState::kDragging;
    m.state = OverviewDragState::kIdle;
    if (dragged) {
        // A drag uses the stored press and last drag points; the release coordinates are not used.
        OverviewPickToView({m.pressX, m.pressY, m.currentX, m.currentY}, width, height);
    } else {
        // A click with no random points changes nothing.
        if (!HavePoints()) return false;
        // The records are reprojected in fit mode for the thumbnail width before the click is
        // converted to a view position.
        ProjectAllData(std::clamp(width, 1, kMaxSide));
        OverviewPickToView({x, y, x, y}, width, height);
    }
    // All bits set, so the view repaints everything at its new centre or scale.
    g_redrawMask = -1;
    return true;
}
