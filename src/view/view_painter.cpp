#include "view/view_painter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_slot.h"
#include "contour/contour_files.h"
#include "contour/slice_store.h"
#include "dxf/dxf_store.h"
#include "model/mapped_allocator.h"
#include "model/numeric_text.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/busy.h"
#include "platform/encoding.h"
#include "platform/input.h"
#include "platform/system_text.h"
#include "route/route_data.h"
#include "view/back_buffer.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/kept_layer.h"
#include "view/parallel_ranges.h"
#include "view/point_cells.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/stroke_font.h"
#include "view/text_flags.h"
#include "view/tin_line_pixels.h"
#include "view/triangle_pass.h"
#include "view/triangle_raster.h"
#include "view/view_helpers.h"
#include "view/view_history.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"

int32_t g_viewPainting = 0;
int32_t g_pointsDrawnWithDepth = 0;
bool g_pointsOnThreads = true;
int64_t g_pointFramesOnThreads = 0;
int64_t g_pointFramesKept = 0;
int64_t g_planLayersMoved = 0;
int64_t g_stripLinesKept = 0, g_stripMarksKept = 0;
int64_t g_stripLinesFromSummary = 0;
int64_t g_tinLineFramesEdited = 0;
bool g_tinLinesDrawnWhereEdited = true;
int32_t g_overlaysDrawn = 0;
PainterLayers g_painterLayers;

namespace {
// Palette entries of the layers.
constexpr int kBackgroundColor = 10;
constexpr int kPointColor = 20;
constexpr int kInvalidPointColor = 21;
constexpr int kOutlineVertexColor = 22;
constexpr int kPickList2Color = 23;
constexpr int kPickListColor = 24;
constexpr int kOutsidePointColor = 25;
constexpr int kTinColor = 30;
constexpr int kHoleTinColor = 31;
// Watershed marks and flat-point marks: colours the other layers leave to the view.
constexpr int kWatershedTinColor = 41;
constexpr int kFlatPointMarkColor = 46;
constexpr int16_t kFlatPointMarkFlag = 2;
constexpr int kOutlineColor = 40;
constexpr int kIpColor = 42;
constexpr int kMainStationColor = 43;
constexpr int kStationColor = 44;
constexpr int kOtherIpColor = 45;
constexpr int kGridColor = 54;
constexpr int kGridIndexColor = 55;
constexpr int kTextFlagColors[4] = {76, 77, 78, 79};
constexpr int kBusyFlaggedColor = 249;
constexpr int kBusyPointColor = 255;

// Canvas of the double-byte labels.
constexpr int kTextCanvasWidth = 1024;
constexpr int kTextCanvasHeight = 128;

// More grid lines than this in one direction would be finer than the pixels.
constexpr double kMaxGridLines = 20000;

void SetRasterColorIndex(int index) { g_rasterColor = g_colorTable[index]; }
void SetLineColorIndex(int index) { g_lineColor = g_colorTable[index]; }

void Segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    g_lineX0 = x0;
    g_lineY0 = y0;
    g_lineX1 = x1;
    g_lineY1 = y1;
    DrawLine();
}

// Buffer position of a record's offsets.
int32_t BufferX(int32_t column) {
    return static_cast<int32_t>(int64_t{g_viewportCenterX} + column);
}
int32_t BufferY(int32_t row) { return static_cast<int32_t>(int64_t{g_viewportCenterY} + row); }

int32_t Plot(int32_t column, int32_t row) { return PlotPoint(BufferX(column), BufferY(row)); }

// Point records 1..g_pointCount that the block holds.
int32_t LastPointRecord() {
    if (!g_points) return 0;
    return std::max(0, std::min(g_pointCount, g_pointsBlock.Size() - 2));
}

bool ValidPoint(int32_t i) { return i >= 1 && i <= LastPointRecord(); }

bool AnyPoints() { return g_pointsPresent && g_pointCount > 0 && g_points; }

// What a paint can show at all: a shown background image counts even without other data.
bool AnyDrawableData() {
    return AnyPoints() || g_ipPointCount > 0 || g_stationCount > 0 ||
           g_otherRouteStationCount > 0 || g_otherRouteIpCount > 0 || g_dxfElementCount > 0 ||
           g_meshAreaDefined || (g_bgImage.loaded && g_showBackgroundImage);
}

bool AnyRecordData() {
    return AnyPoints() || g_ipPointCount > 0 || g_stationCount > 0 ||
           g_otherRouteStationCount > 0 || g_otherRouteIpCount > 0 || g_meshAreaDefined;
}

bool MouseButtonHeld() { return IsKeyDown(key::kMouseLeft) || IsKeyDown(key::kMouseRight); }

// Not an ordinary drawn point: off the screen (1) or hidden behind the depth buffer.
bool Shown(int8_t offScreen) { return offScreen == 0; }

// --- Grid -----------------------------------------------------------------------------

void DrawGridLines(double low, double high, bool horizontal) {
    const double g = g_gridInterval;
    const double g5 = 5 * g;
    if (!(g > 0) || !(high >= low) || (high - low) / g > kMaxGridLines) return;
    const double s = g_viewScale;
    // Lines counted, not stepped: on far coordinates an interval below half the spacing of
    // the doubles there left a running sum where it stood, and the paint never ended.
    const double first = g5 * std::trunc(low / g5) - g5;
    const double lines = std::floor((high - first) / g);
    for (double k = 0; k <= lines; ++k) {
        const double v = first + k * g;
        SetLineColorIndex(std::fmod(k, 5.0) == 0 ? kGridIndexColor : kGridColor);
        if (horizontal) {
            const int32_t row =
                TruncToRaster(g_viewportCenterY + std::floor((v - g_viewCenterX) * s));
            Segment(0, row, g_bufferMaxX, row);
        } else {
            const int32_t col =
                TruncToRaster(g_viewportCenterX + std::floor((v - g_viewCenterY) * s));
            Segment(col, 0, col, g_bufferMaxY);
        }
    }
}

void DrawGrid() {
    const double s = g_viewScale;
    if (!(s > 0)) return;
    const double xMin = g_viewCenterX - g_viewportCenterY / s;
    const double xMax = g_viewCenterX + (g_bufferMaxY - g_viewportCenterY) / s;
    const double yMin = g_viewCenterY - g_viewportCenterX / s;
    const double yMax = g_viewCenterY + (g_bufferMaxX - g_viewportCenterX) / s;
    DrawGridLines(xMin, xMax, true);
    DrawGridLines(yMin, yMax, false);
}

// --- TIN and polylines -----------------------------------------------------------------

// A TIN line as the frame draws it: its ends in the buffer and its palette entry.
struct TinLine {
    int32_t x0, y0, x1, y1;
    uint8_t colorIndex;
    bool drawn;  // both ends are shown points, or its part within the offsets' range is
};
// Per record walked, from 1 in the walk's order (record i at i when every record is
// walked); kept between frames so that a large TIN's lines need no fresh memory.
std::vector<TinLine> g_tinLines;
// Per record walked as above, bit k for each band of window rows k that its line reaches;
// none for a line not drawn or wholly beyond one side of the window.
std::vector<uint8_t> g_tinLineBands;
// A point's place in the buffer, or kNoEnd for a point that is not shown.
struct LineEnd {
    int32_t x, y;
};
constexpr int32_t kNoEnd = INT32_MIN;

// Asks early for what the plan's strips read of a point: its place and flags, which may lie
// across two lines of the cache.
void PrefetchPlacement(const RandomPoint& p) {
    __builtin_prefetch(&p.screenX);
    __builtin_prefetch(&p.flags);
}

LineEnd EndOfPoint(const RandomPoint& p) {
    return p.hidden != 0 ? LineEnd{kNoEnd, 0} : LineEnd{BufferX(p.screenX), BufferY(p.screenY)};
}

// The ends of a plan TIN line with an end beyond the offsets' range (at the largest zoom a
// 54 m line): its part within, drawn where it crosses the window; a shown end keeps its
// pixel. False when no part lies within.
bool FarTinLineEnds(const TinEdge& e, LineEnd& a, LineEnd& b) {
    const RandomPoint& p = g_points[std::abs(e.a)];
    const RandomPoint& q = g_points[std::abs(e.b)];
    if (g_birdsEyeOn || (p.hidden != 1 && q.hidden != 1)) return false;
    int32_t c0, r0, c1, r1;
    if (!FarPlanSegmentOffsets(p.x, p.y, q.x, q.y, c0, r0, c1, r1)) return false;
    a = p.hidden == 0 ? EndOfPoint(p) : LineEnd{BufferX(c0), BufferY(r0)};
    b = q.hidden == 0 ? EndOfPoint(q) : LineEnd{BufferX(c1), BufferY(r1)};
    return true;
}

// The TIN lines' ends laid out in the order the records first name them, so that a frame
// reads a large TIN's ends nearly in order rather than from all over the points' memory.
// A record whose ends differ from those it was laid out for reads its points directly,
// and the next frame lays the lines out anew.
// A place's ground as its point had it at a change count of the model, so that a frame
// zoomed in finds where the projection put it without reading the point itself.
struct PlaceGround {
    double x = 0, y = 0;
    uint64_t model = UINT64_MAX;  // none
};
struct LineLayout {
    std::vector<std::array<int32_t, 4>> records;  // ends as stored, their places (0: none)
    std::vector<int32_t> pointAtPlace;
    std::vector<PlaceGround> ground;  // by place; filled as the frames near a window read them
    int32_t points = -1;
};
LineLayout g_lineLayout;
std::vector<LineEnd> g_lineEnds;  // by place, for this frame
// By place, the frame that last placed its end; a frame that walks only some records
// places only their ends.
std::vector<uint32_t> g_lineEndFrames;
uint32_t g_lineEndFrame = 0;

void LayOutTinLines(int32_t last, int32_t points) {
    LineLayout& l = g_lineLayout;
    l.points = -1;
    l.records.resize(static_cast<size_t>(last) + 1);
    l.pointAtPlace.assign(1, 0);
    l.ground.clear();
    std::vector<int32_t> placeOf(static_cast<size_t>(points) + 1, 0);
    auto place = [&](int32_t point) {
        if (!ValidPoint(point)) return 0;
        int32_t& at = placeOf[point];
        if (at == 0) {
            at = static_cast<int32_t>(l.pointAtPlace.size());
            l.pointAtPlace.push_back(point);
        }
        return at;
    };
    for (int32_t i = 1; i <= last; ++i) {
        const TinEdge& e = g_tinEdges[i];
        l.records[i] = {e.a, e.b, place(std::abs(e.a)), place(std::abs(e.b))};
    }
    l.points = points;
}

// A TIN of this many records and more has its lines found and drawn on several threads.
constexpr int32_t kLinesOnThreads = 400000;
// The records near the window when only they are walked; kept between frames.
std::vector<int32_t> g_linesNearWindow;

// The ends of the records near the window into g_lineEnds, each point read once. Where the
// last plan projection still stands for points 1..points and placed a place's point (its
// ground as the place keeps it, at this change count), the end is found from the kept
// ground through the projection's transform, as the projection wrote it: the points lie
// all over the memory, the places nearly in the records' order.
void PlaceEndsNearWindow(int32_t points) {
    if (++g_lineEndFrame == 0) {
        std::fill(g_lineEndFrames.begin(), g_lineEndFrames.end(), 0);
        g_lineEndFrame = 1;
    }
    const uint64_t model = ModelChangeCount();
    const PlanPointsPlacement& placement = LastPlanPointsPlacement();
    // Not while a long operation pumps the frames: its writer may still be at work.
    const bool busy = IsBusy();
    const bool stands = !busy && PlanPlacementStands(points);
    std::vector<PlaceGround>& ground = g_lineLayout.ground;
    auto kept = [&](const PlaceGround& g) {
        return stands && g.model == model &&
               (!placement.partial || (g.x >= placement.lowX && g.x <= placement.highX &&
                                       g.y >= placement.lowY && g.y <= placement.highY));
    };
    // Records and points ahead asked for early: the records' points lie all over the memory.
    constexpr size_t kAhead = 16;
    const std::vector<int32_t>& near = g_linesNearWindow;
    const auto& records = g_lineLayout.records;
    const auto& pointAtPlace = g_lineLayout.pointAtPlace;
    for (size_t k = 0; k < near.size(); ++k) {
        if (k + 3 * kAhead < near.size()) __builtin_prefetch(&records[near[k + 3 * kAhead]]);
        if (k + 2 * kAhead < near.size())
            for (int m = 2; m < 4; ++m) {
                const int32_t place = records[near[k + 2 * kAhead]][m];
                __builtin_prefetch(&pointAtPlace[place]);
                __builtin_prefetch(&ground[place]);
            }
        if (k + kAhead < near.size())
            for (int m = 2; m < 4; ++m) {
                const int32_t place = records[near[k + kAhead]][m];
                if (!kept(ground[place])) __builtin_prefetch(&g_points[pointAtPlace[place]]);
            }
        const int32_t i = near[k];
        for (int m = 2; m < 4; ++m) {
            const int32_t place = records[i][m];
            if (place == 0 || g_lineEndFrames[place] == g_lineEndFrame) continue;
            g_lineEndFrames[place] = g_lineEndFrame;
            PlaceGround& g = ground[place];
            if (kept(g)) {
                int32_t column, row;
                g_lineEnds[place] = PlanPointOffsets(placement, g.x, g.y, column, row)
                                        ? LineEnd{BufferX(column), BufferY(row)}
                                        : LineEnd{kNoEnd, 0};
                continue;
            }
            const RandomPoint& p = g_points[pointAtPlace[place]];
            g_lineEnds[place] = EndOfPoint(p);
            g = {p.x, p.y, busy ? UINT64_MAX : model};
        }
    }
}

// What every kept layer of a plan frame follows: the model and its projection, the records
// drawn, the buffer's size and the view's centre on it.
struct PlanFrameKey {
    uint64_t model = 0, projection = 0;
    int32_t last = 0, maxX = 0, maxY = 0, centerX = 0, centerY = 0;

    bool operator==(const PlanFrameKey&) const = default;
};

PlanFrameKey PlanFrameNow(int32_t last) {
    return {ModelChangeCount(), ProjectionWrites(), last, g_bufferMaxX, g_bufferMaxY,
            g_viewportCenterX, g_viewportCenterY};
}

// What the plan's TIN lines follow besides the picture below them and the line state.
struct TinLineInputs {
    PlanFrameKey frame;
    int32_t points = 0, left = 0, top = 0;
    std::array<uint32_t, 3> colors{};
    bool byPixel = false;

    bool operator==(const TinLineInputs&) const = default;
};

// The line state the lines leave, and whether they were drawn by pixel or over the
// records near the window.
struct TinLineState {
    bool set = false, byPixel = false, nearWindow = false;
    uint32_t color = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
KeptLayer<TinLineInputs, TinLineState> g_keptTinLines;

TinLineInputs TinLinesNow(int32_t last, int32_t points) {
    TinLineInputs k;
    k.frame = PlanFrameNow(last);
    k.points = points;
    k.left = g_clipLeft;
    k.top = g_clipTop;
    k.colors = {g_colorTable[kTinColor], g_colorTable[kHoleTinColor],
                g_colorTable[kWatershedTinColor]};
    k.byPixel = g_tinLinesByPixel;
    return k;
}

// Where the plan's TIN lines and point marks lie, when every shown point's pixel, with two
// to spare (a mark's reach and one more), lies inside the window: no line or mark then
// meets a side of it. With `panned`, the frame before had them the pan's whole pixels
// back, as well inside its window, and its projection left the projection count at `from`.
struct PlacedInside {
    PixelBox box;
    bool panned = false;
    uint64_t from = 0;
    int32_t dx = 0, dy = 0;
};

bool FindPlacedInside(PlacedInside& placed) {
    const PlanPointsPlacement& p = LastPlanPointsPlacement();
    if (g_birdsEyeOn || p.writes != ProjectionWrites() || p.model != ModelChangeCount() ||
        p.last < LastPointRecord() || p.minColumn > p.maxColumn)
        return false;
    constexpr int64_t kSpare = 2;
    auto inside = [](int64_t left, int64_t top, int64_t right, int64_t bottom) {
        return left > std::max(g_clipLeft, 0) && top > std::max(g_clipTop, 0) &&
               right < g_bufferMaxX && bottom < g_bufferMaxY;
    };
    const int64_t left = int64_t{g_viewportCenterX} + p.minColumn - kSpare;
    const int64_t right = int64_t{g_viewportCenterX} + p.maxColumn + kSpare;
    const int64_t top = int64_t{g_viewportCenterY} + p.minRow - kSpare;
    const int64_t bottom = int64_t{g_viewportCenterY} + p.maxRow + kSpare;
    if (!inside(left, top, right, bottom)) return false;
    placed.box = {static_cast<int32_t>(left), static_cast<int32_t>(top),
                  static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    placed.panned = p.shifted && inside(left - p.dColumn, top - p.dRow, right - p.dColumn,
                                        bottom - p.dRow);
    placed.from = p.shiftedFrom;
    placed.dx = p.dColumn;
    placed.dy = p.dRow;
    return true;
}

// A frame zoomed in, whose projection placed only the points near the window, every one
// shown. With `panned`, the pan moved every point near the window of this frame and the one
// before by (dx, dy) (nearShifted): in the box, the window less what the pan uncovered and
// less `spare` pixels along the sides the pan moves across, each of the layer's pixels is
// then the frame before's moved by the pan. A line's pixels do not follow the window; a
// mark is drawn when its point's pixel lies strictly inside the buffer and reaches a pixel
// beyond it: the marks near a side the pan moves across are drawn afresh (`spare` 3), those
// along a side it moves along stay as they were.
bool FindPannedWindow(PlacedInside& placed, int32_t spare) {
    const PlanPointsPlacement& p = LastPlanPointsPlacement();
    // The marks may reach beyond a window that leaves out part of the buffer.
    if (g_birdsEyeOn || !p.partial || p.anyHidden || p.writes != ProjectionWrites() ||
        p.model != ModelChangeCount() || p.last < LastPointRecord() || g_clipLeft != 0 ||
        g_clipTop != 0 || !g_backBufferPixels || IsBusy())
        return false;
    const int64_t dx = p.nearShifted ? p.dColumn : 0, dy = p.nearShifted ? p.dRow : 0;
    const int64_t left = g_clipLeft, top = g_clipTop, right = g_bufferMaxX, bottom = g_bufferMaxY;
    const int64_t spareX = dx != 0 ? spare : 0, spareY = dy != 0 ? spare : 0;
    const int64_t boxLeft = std::max(left, left + dx) + spareX;
    const int64_t boxTop = std::max(top, top + dy) + spareY;
    const int64_t boxRight = std::min(right, right + dx) - spareX;
    const int64_t boxBottom = std::min(bottom, bottom + dy) - spareY;
    placed.panned = p.nearShifted && boxLeft <= boxRight && boxTop <= boxBottom;
    placed.box = placed.panned
                     ? PixelBox{static_cast<int32_t>(boxLeft), static_cast<int32_t>(boxTop),
                                static_cast<int32_t>(boxRight), static_cast<int32_t>(boxBottom)}
                     : PixelBox{};
    placed.from = p.shiftedFrom;
    placed.dx = static_cast<int32_t>(dx);
    placed.dy = static_cast<int32_t>(dy);
    return true;
}

// A frame zoomed in whose points near the window moved as the frame before's (nearShifted),
// where a layer would draw `count` lines or marks, or lines crossing `count` pixels in all:
// only such a frame keeps the layer's pictures for the pan after it (a first one draws it
// whole), and only when they are many for the window's pixels, each of which the pictures
// copy a few times: more than one for `windowPixelsEach` of them.
bool PannedNearWindow(int64_t count, int64_t windowPixelsEach = 16) {
    const PlanPointsPlacement& p = LastPlanPointsPlacement();
    const int64_t pixels = (int64_t{g_bufferMaxX} + 1) * (int64_t{g_bufferMaxY} + 1);
    return p.partial && p.nearShifted && count > pixels / windowPixelsEach;
}

// The window's parts outside `box` (within it): above, below, and left and right of it.
std::array<PixelBox, 4> StripsAround(const PixelBox& box) {
    const int32_t left = g_clipLeft, top = g_clipTop, right = g_bufferMaxX, bottom = g_bufferMaxY;
    return {PixelBox{left, top, right, box.top - 1}, PixelBox{left, box.bottom + 1, right, bottom},
            PixelBox{left, box.top, box.left - 1, box.bottom},
            PixelBox{box.right + 1, box.top, right, box.bottom}};
}

// The layer's side of it: `withFrom` gives the inputs with the projection count `from`.
// With `zoomedSpare` 0 or more, also a frame zoomed in (FindPannedWindow with that spare),
// whose pan leaves strips along the window's sides for the layer to draw.
template <class Inputs, class WithFrom>
const LayerInside<Inputs>* LayerInsideNow(const Inputs& now, WithFrom withFrom,
                                          LayerInside<Inputs>& inside, int32_t zoomedSpare = -1) {
    PlacedInside placed;
    inside.strips = false;
    if (!FindPlacedInside(placed)) {
        if (zoomedSpare < 0 || !FindPannedWindow(placed, zoomedSpare)) return nullptr;
        inside.strips = true;
    }
    inside.box = placed.box;
    inside.panned = placed.panned;
    inside.kept = withFrom(now, placed.from);
    inside.dx = placed.dx;
    inside.dy = placed.dy;
    return &inside;
}

TinLineState LineStateNow(bool byPixel, bool nearWindow) {
    return {true, byPixel, nearWindow, g_lineColor, g_lineX0, g_lineY0, g_lineX1, g_lineY1};
}

void DrawTinLinesOnce(int32_t last, int32_t points, TinLineState& state,
                      const TinLinePass* found = nullptr, int32_t foundLastDrawn = 0);
void DrawTinLinesInBoxes(int32_t last, int32_t points, const std::array<PixelBox, 4>& boxes,
                         TinLineState& state);
void DrawTinLineStrips(int32_t last, int32_t points, const PixelBox& box, TinLineState& state) {
    DrawTinLinesInBoxes(last, points, StripsAround(box), state);
}
void LeaveLastDrawnLine(int32_t lastDrawn, TinLineState& state);

// The lines' inputs but for the data, with the view they were placed in: a frame whose
// inputs differ from the kept frame's in the model's change count alone (the projection's
// follows it) draws the lines only where an edit of the data changed them.
struct TinLineView {
    TinLineInputs inputs;  // the model's and the projection's counts left out
    std::array<uint64_t, 3> view{};

    bool operator==(const TinLineView&) const = default;
};
struct KeptTinLineView {
    bool set = false;
    TinLineView view;
    uint64_t model = 0;
};
KeptTinLineView g_tinLinesKeptView;

TinLineView TinLineViewNow(const TinLineInputs& now) {
    TinLineView v{now, {}};
    v.inputs.frame.model = v.inputs.frame.projection = 0;
    v.view = {std::bit_cast<uint64_t>(g_viewCenterX), std::bit_cast<uint64_t>(g_viewCenterY),
              std::bit_cast<uint64_t>(g_viewScale)};
    return v;
}

// The window's pixels where the lines may differ between the kept frame, at change count
// `from`, and this one, at `to`: the box of every changed line's ends' pixels, as it was
// drawn and as it is (a line's pixels lie within it), clipped to the window. False when the
// changes are not known, an end is not placed by the view's transform, or the box is much
// of the window.
bool EditedLinesBox(uint64_t from, uint64_t to, PixelBox& box) {
    const std::vector<std::array<double, 4>>* lines = nullptr;
    const PlanPointsPlacement& placement = LastPlanPointsPlacement();
    if (!TinLinesChangedBetween(from, to, lines) || !(placement.scale > 0) ||
        std::bit_cast<uint64_t>(placement.centerX) != std::bit_cast<uint64_t>(g_viewCenterX) ||
        std::bit_cast<uint64_t>(placement.centerY) != std::bit_cast<uint64_t>(g_viewCenterY) ||
        std::bit_cast<uint64_t>(placement.scale) != std::bit_cast<uint64_t>(g_viewScale))
        return false;
    const int64_t windowLeft = std::max(g_clipLeft, 0), windowTop = std::max(g_clipTop, 0);
    const int64_t windowRight = g_bufferMaxX, windowBottom = g_bufferMaxY;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const std::array<double, 4>& l : *lines) {
        int32_t c0, r0, c1, r1;
        if (!PlanPointOffsets(placement, l[0], l[1], c0, r0) ||
            !PlanPointOffsets(placement, l[2], l[3], c1, r1))
            return false;
        const int64_t x0 = int64_t{g_viewportCenterX} + c0, x1 = int64_t{g_viewportCenterX} + c1;
        const int64_t y0 = int64_t{g_viewportCenterY} + r0, y1 = int64_t{g_viewportCenterY} + r1;
        const int64_t l0 = std::max(std::min(x0, x1), windowLeft);
        const int64_t r = std::min(std::max(x0, x1), windowRight);
        const int64_t t0 = std::max(std::min(y0, y1), windowTop);
        const int64_t b = std::min(std::max(y0, y1), windowBottom);
        if (l0 > r || t0 > b) continue;  // wholly beyond a side of the window
        left = std::min(left, l0);
        right = std::max(right, r);
        top = std::min(top, t0);
        bottom = std::max(bottom, b);
    }
    if (left > right) {
        box = {};
        return true;
    }
    // Beyond a quarter of the window the lines are drawn whole: on four threads, sooner.
    const int64_t window = (windowRight - windowLeft + 1) * (windowBottom - windowTop + 1);
    if (4 * (right - left + 1) * (bottom - top + 1) > window) return false;
    box = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
           static_cast<int32_t>(bottom)};
    return true;
}

// The lines of a frame whose inputs differ from the kept frame's, at change count
// `keptModel`, by an edit of the data alone: where the summarised lines bound what the edit
// changed, drawn only there over the picture before, the kept picture after elsewhere;
// otherwise drawn whole, and kept for the edits after.
void DrawEditedTinLines(int32_t last, int32_t points, const TinLineInputs& now,
                        uint64_t keptModel, const uint32_t* owedClear) {
    TinLineState state;
    const bool held = g_keptTinLines.ReuseEdited(now, state, owedClear);
    PlaceNearPoints();
    int32_t lastDrawn = 0;
    const TinLinePass pass =
        DrawTinLinesByPixel(last, points, g_viewScale, lastDrawn, g_linesNearWindow);
    PixelBox box;
    state = {};
    if (held && pass == TinLinePass::kNearWindow &&
        EditedLinesBox(keptModel, now.frame.model, box)) {
        g_keptTinLines.PaintAfterBeside(box);
        ++g_tinLineFramesEdited;
        if (Empty(box)) {
            state.nearWindow = true;
            LeaveLastDrawnLine(lastDrawn, state);
        } else {
            DrawTinLinesInBoxes(last, points, {box, PixelBox{}, PixelBox{}, PixelBox{}}, state);
        }
    } else {
        DrawTinLinesOnce(last, points, state, &pass, lastDrawn);
    }
    g_keptTinLines.Drawn(state);
}

// With `owedClear`, the frame's clear of the window in that colour is left to the lines:
// their kept picture over the cleared window writes most of its pixels anyway.
void DrawTinLines(const uint32_t* owedClear) {
    auto clear = [&owedClear] {
        if (owedClear) KeptPicture::Clear(*owedClear);
        owedClear = nullptr;
    };
    if (!g_tinEdges || !g_points) return clear();
    const int32_t last = std::min(g_tinEdgeCount, g_tinEdgesBlock.Size() - 2);
    if (last < 1) return clear();
    const int32_t points = LastPointRecord();
    if (g_birdsEyeOn) {
        clear();
        g_tinLinesKeptView.set = false;
        TinLineState state;
        DrawTinLinesOnce(last, points, state);
        return;
    }
    // A plan frame of unchanged lines over an unchanged picture copies the kept lines.
    TinLineState state;
    const TinLineInputs now = TinLinesNow(last, points);
    const TinLineView view = TinLineViewNow(now);
    const KeptTinLineView kept = g_tinLinesKeptView;
    g_tinLinesKeptView = {true, view, now.frame.model};
    if (g_tinLinesDrawnWhereEdited && kept.set && kept.view == view && kept.model != now.frame.model)
        return DrawEditedTinLines(last, points, now, kept.model, owedClear);
    LayerInside<TinLineInputs> inside;
    int64_t linesNear = 0;
    double pixelsEach = 1;
    const LayerInside<TinLineInputs>* placed = LayerInsideNow(
        now,
        [](TinLineInputs k, uint64_t from) {
            k.frame.projection = from;
            return k;
        },
        inside,
        LastPlanPointsPlacement().nearShifted &&
                TinLinesWalkedNearWindow(last, points, linesNear, &pixelsEach) &&
                PannedNearWindow(static_cast<int64_t>(static_cast<double>(linesNear) * pixelsEach))
            ? 0
            : -1);
    bool moved = false;
    if (g_keptTinLines.Reuse(now, state, placed, &moved, owedClear)) {
        if (moved && inside.strips) {
            DrawTinLineStrips(last, points, inside.box, state);
            g_keptTinLines.Drawn(state);
        } else if (moved) {
            state.x0 += inside.dx;
            state.x1 += inside.dx;
            state.y0 += inside.dy;
            state.y1 += inside.dy;
            g_keptTinLines.Drawn(state);
        }
        if (state.set) {
            g_lineColor = state.color;
            g_lineX0 = state.x0;
            g_lineY0 = state.y0;
            g_lineX1 = state.x1;
            g_lineY1 = state.y1;
        }
        if (state.byPixel) ++g_tinLineFramesByPixel;
        if (state.nearWindow) ++g_tinLineFramesNearWindow;
        ++(moved ? g_planLayersMoved : g_tinLineFramesKept);
        return;
    }
    DrawTinLinesOnce(last, points, state);
    g_keptTinLines.Drawn(state);
}

// The line state as the last line left it, drawn or not.
void LeaveLineState(const TinLine& l, TinLineState& state) {
    g_lineColor = g_colorTable[l.colorIndex];
    g_lineX0 = l.x0;
    g_lineY0 = l.y0;
    g_lineX1 = l.x1;
    g_lineY1 = l.y1;
    state = LineStateNow(state.byPixel, state.nearWindow);
}

// The line state as the last drawn record, which a frame may not walk, leaves it.
void LeaveLastDrawnLine(int32_t lastDrawn, TinLineState& state) {
    if (lastDrawn == 0) return;
    const TinEdge& e = g_tinEdges[lastDrawn];
    PlacePoint(std::abs(e.a));
    PlacePoint(std::abs(e.b));
    const LineEnd a = EndOfPoint(g_points[std::abs(e.a)]);
    const LineEnd b = EndOfPoint(g_points[std::abs(e.b)]);
    LeaveLineState({a.x, a.y, b.x, b.y, static_cast<uint8_t>(TinEdgeColorIndex(e)), true}, state);
}

// The point a record's end names; 0 for none.
int32_t PointOfEnd(int32_t end) { return end == INT32_MIN ? 0 : std::abs(end); }

// The strips' lines of the frame before, in the records' order, with what drawing them
// needs of the records and their ends: a pan moves the strips over nearly the same lines,
// whose records and points lie all over the memory. Stands while the model, the records'
// and points' memory and the counts are those they were read at.
struct StripLine {
    int32_t record, a, b;
    int16_t colorIndex;
    int16_t age;  // the frames since the strips last drew it
    double ax, ay, bx, by;
};
struct StripLinesKept {
    uint64_t model = 0;
    const RandomPoint* points = nullptr;
    const TinEdge* edges = nullptr;
    int32_t last = -1, pointCount = -1;
    std::vector<StripLine> lines;
};
StripLinesKept g_stripLines;
// The frames a strip's line is kept for after the strips last drew it, this one included.
constexpr int16_t kKeptStripFrames = 2;

// The lines of the records that reach the boxes (the window outside a box, or the box an
// edit changed), drawn there alone in the records' order: with the rest holding the lines
// of the kept frame, moved by a pan or as they were, the picture of drawing every line near
// the window. When they cannot be listed, every line is drawn, over the rest as well: the
// same pixels.
void DrawTinLinesInBoxes(int32_t last, int32_t points, const std::array<PixelBox, 4>& strips,
                         TinLineState& state) {
    static std::vector<int32_t> records;
    static std::vector<TinLineOfRecord> lines;
    int32_t lastDrawn = 0;
    if (!TinLinesNearBoxes(last, points, strips, records, lastDrawn, &lines)) {
        state = {};
        g_keptTinLines.Redrawn();
        DrawTinLinesOnce(last, points, state);
        return;
    }
    StripLinesKept& kept = g_stripLines;
    const uint64_t model = ModelChangeCount();
    if (kept.model != model || kept.points != g_points || kept.edges != g_tinEdges ||
        kept.last != last || kept.pointCount != points)
        kept.lines.clear();
    const PlanPointsPlacement& placement = LastPlanPointsPlacement();
    const GroundPlaced ground = GroundPlacedNow(points);
    // A line kept from the frame before whose ends stand where their ground places them
    // needs neither its record nor its points read; its ends here. The others' ends are
    // placed in one pass, in the order the records name them: the records and their points
    // lie all over the memory, and the placing reads the points ahead. The drawing then
    // finds the points in the nearer caches; what it needs of a record is kept as it is read,
    // the placing having read thousands of points since.
    struct Found {
        int32_t line = -1;  // into kept.lines; -1: read from the record; -2: not drawn
        LineEnd a{}, b{};   // a kept line's ends
        int32_t pointA = 0, pointB = 0, colorIndex = 0;  // a line read from its record
    };
    static std::vector<Found> found;
    static std::vector<int32_t> ends;
    static std::vector<StripLine> now;
    ends.clear();
    bool placed = true;
    try {
        found.resize(records.size());
        ends.reserve(2 * records.size());
        now.clear();
        now.reserve(records.size() + kept.lines.size());
    } catch (const std::bad_alloc&) {
        placed = false;  // each line's ends placed as it is drawn
        kept.lines.clear();
    }
    constexpr size_t kAhead = 16;
    size_t at = 0;
    for (size_t k = 0; k < records.size() && placed; ++k) {
        Found& f = found[k];
        f.line = -1;
        const int32_t r = records[k];
        while (at < kept.lines.size() && kept.lines[at].record < r) ++at;
        if (at < kept.lines.size() && kept.lines[at].record == r) {
            const StripLine& l = kept.lines[at];
            int32_t c0, r0, c1, r1;
            if (ground.Holds(l.ax, l.ay) && ground.Holds(l.bx, l.by) &&
                PlanPointOffsets(placement, l.ax, l.ay, c0, r0) &&
                PlanPointOffsets(placement, l.bx, l.by, c1, r1)) {
                f = {static_cast<int32_t>(at), {BufferX(c0), BufferY(r0)},
                     {BufferX(c1), BufferY(r1)}};
                continue;
            }
        }
        int32_t a, b;
        if (lines.size() == records.size()) {
            a = lines[k].a;
            b = lines[k].b;
            f.colorIndex = lines[k].colorIndex;
            ++g_stripLinesFromSummary;
        } else {
            if (k + kAhead < records.size()) __builtin_prefetch(&g_tinEdges[records[k + kAhead]]);
            const TinEdge& e = g_tinEdges[r];
            a = PointOfEnd(e.a);
            b = PointOfEnd(e.b);
            f.colorIndex = TinEdgeColorIndex(e);
        }
        if (!ValidPoint(a) || !ValidPoint(b)) {
            f.line = -2;
            continue;
        }
        f.pointA = a;
        f.pointB = b;
        ends.push_back(a);
        ends.push_back(b);
    }
    if (placed) PlaceEachPoint(ends);
    // The ends of the line kAhead records on that reads its points, asked for early: the
    // placing above has read thousands of points since it read them.
    size_t valid = 0;
    // The lines kept for the next frame, in the records' order, each copied once: this
    // frame's, and those the frame before drew and this one did not (a pan to and fro draws
    // its strips on either side in turn). `older` walks the kept lines.
    size_t older = 0;
    auto keepOlderBefore = [&](int32_t record) {
        for (; older < kept.lines.size() && kept.lines[older].record < record; ++older)
            if (kept.lines[older].age < kKeptStripFrames - 1) {
                now.push_back(kept.lines[older]);
                ++now.back().age;
            }
    };
    auto keepDrawn = [&](const StripLine& l) {
        keepOlderBefore(l.record);
        if (older < kept.lines.size() && kept.lines[older].record == l.record) ++older;
        now.push_back(l);
        now.back().age = 0;
    };
    for (size_t k = 0; k < records.size(); ++k) {
        LineEnd pa, pb;
        int32_t colorIndex;
        if (placed && found[k].line >= 0) {
            const Found& f = found[k];
            const StripLine& l = kept.lines[static_cast<size_t>(f.line)];
            pa = f.a;
            pb = f.b;
            colorIndex = l.colorIndex;
            keepDrawn(l);
            ++g_stripLinesKept;
        } else {
            int32_t a, b;
            if (placed) {
                const Found& f = found[k];
                if (f.line == -2) continue;
                a = f.pointA;
                b = f.pointB;
                colorIndex = f.colorIndex;
            } else {
                const TinEdge& e = g_tinEdges[records[k]];
                a = PointOfEnd(e.a);
                b = PointOfEnd(e.b);
                if (!ValidPoint(a) || !ValidPoint(b)) continue;
                colorIndex = TinEdgeColorIndex(e);
            }
            if (placed && 2 * (valid + kAhead) + 1 < ends.size()) {
                PrefetchPlacement(g_points[ends[2 * (valid + kAhead)]]);
                PrefetchPlacement(g_points[ends[2 * (valid + kAhead) + 1]]);
            }
            ++valid;
            if (!placed) {
                PlacePoint(a);
                PlacePoint(b);
            }
            const RandomPoint& p = g_points[a];
            const RandomPoint& q = g_points[b];
            pa = EndOfPoint(p);
            pb = EndOfPoint(q);
            if (placed && pa.x != kNoEnd && pb.x != kNoEnd)
                keepDrawn(
                    {records[k], a, b, static_cast<int16_t>(colorIndex), 0, p.x, p.y, q.x, q.y});
            if ((pa.x == kNoEnd || pb.x == kNoEnd) &&
                !FarTinLineEnds(g_tinEdges[records[k]], pa, pb))
                continue;
        }
        const uint32_t color = g_colorTable[colorIndex];
        for (const PixelBox& s : strips) {
            if (s.left > s.right || s.top > s.bottom || (pa.x < s.left && pb.x < s.left) ||
                (pa.x > s.right && pb.x > s.right) || (pa.y < s.top && pb.y < s.top) ||
                (pa.y > s.bottom && pb.y > s.bottom))
                continue;
            DrawLineInBox(pa.x, pa.y, pb.x, pb.y, color, s.left, s.top, s.right, s.bottom);
        }
    }
    // Not kept while a long operation pumps the frames: its writer may still be at work.
    if (placed && !IsBusy()) {
        keepOlderBefore(INT32_MAX);
        kept.lines.swap(now);
        kept.model = model;
        kept.points = g_points;
        kept.edges = g_tinEdges;
        kept.last = last;
        kept.pointCount = points;
    } else {
        kept.lines.clear();
    }
    state = {};
    state.nearWindow = true;
    LeaveLastDrawnLine(lastDrawn, state);
}

// Draws the lines; `state` says what they left. With `found`, DrawTinLinesByPixel gave
// that pass and `foundLastDrawn` in this frame already.
void DrawTinLinesOnce(int32_t last, int32_t points, TinLineState& state, const TinLinePass* found,
                      int32_t foundLastDrawn) {
    // Every pass below reads the points near the window, or all of them.
    PlaceNearPoints();
    auto leaveLineState = [&state](const TinLine& l) { LeaveLineState(l, state); };
    // The plan's lines of a large TIN by pixel where the frame allows: the same picture.
    // Zoomed in, the lines near the window alone, one by one.
    int32_t lastDrawn = found ? foundLastDrawn : 0;
    const TinLinePass pass =
        found          ? *found
        : g_birdsEyeOn ? TinLinePass::kLineByLine
                       : DrawTinLinesByPixel(last, points, g_viewScale, lastDrawn, g_linesNearWindow);
    auto leaveLastDrawn = [&] { LeaveLastDrawnLine(lastDrawn, state); };
    if (pass == TinLinePass::kByPixel) {
        state.byPixel = true;
        leaveLastDrawn();
        return;
    }
    const bool nearWindow = pass == TinLinePass::kNearWindow;
    state.nearWindow = nearWindow;
    if (!nearWindow) PlaceEveryPoint();
    try {
        if (g_lineLayout.points != points || g_lineLayout.records.size() != size_t(last) + 1)
            LayOutTinLines(last, points);
        g_tinLines.resize(static_cast<size_t>(last) + 1);
        g_tinLineBands.resize(static_cast<size_t>(last) + 1);
        g_lineEnds.resize(g_lineLayout.pointAtPlace.size());
        if (nearWindow) {
            g_lineEndFrames.resize(g_lineEnds.size());
            g_lineLayout.ground.resize(g_lineEnds.size());
        }
    } catch (const std::bad_alloc&) {
        g_tinLines.clear();
        g_tinLineBands.clear();
        g_lineEnds.clear();
        g_lineEndFrames.clear();
        g_lineLayout = LineLayout{};
        g_keptTinLines.Forget();
        return;
    }
    if (!nearWindow)
        ForEachRange(static_cast<int64_t>(g_lineEnds.size()) - 1, kLinesOnThreads / 3,
                     [](int64_t begin, int64_t end) {
                         for (int64_t k = begin + 1; k <= end; ++k)
                             g_lineEnds[k] = EndOfPoint(g_points[g_lineLayout.pointAtPlace[k]]);
                     });
    else
        PlaceEndsNearWindow(points);
    // The records walked: all, or those near the window, in the records' order.
    const int32_t walked =
        nearWindow ? static_cast<int32_t>(g_linesNearWindow.size()) : last;
    const int32_t* listed = nearWindow ? g_linesNearWindow.data() : nullptr;
    auto recordAt = [listed](int64_t k) {
        return listed ? listed[k] : static_cast<int32_t>(k + 1);
    };
    // A large TIN's lines are drawn in bands of rows on several threads, each band meeting
    // its lines in the records' order: the picture that drawing them one after another
    // gives. Band k: rows firstRows[k] .. firstRows[k + 1] - 1.
    // A smaller TIN's lines are found on this thread and drawn as they are found.
    const bool inOrder = walked < kLinesOnThreads;
    const int32_t top = std::max(g_clipTop, 0), bottom = g_bufferMaxY;
    const int32_t bands = !inOrder && bottom - top >= 64 ? 4 : 1;
    std::array<int64_t, 5> firstRows{};
    for (int32_t k = 0; k <= bands; ++k)
        firstRows[k] = top + (int64_t{bottom} - top + 1) * k / bands;
    firstRows[0] = INT32_MIN;
    firstRows[bands] = int64_t{INT32_MAX} + 1;
    // The lines' ends, on several threads for a large TIN. A line wholly beyond one side of
    // the window would draw nothing.
    std::atomic<bool> moved{false};
    ForEachRange(
        walked, kLinesOnThreads,
        [&moved, &firstRows, &recordAt, bands, inOrder](int64_t begin, int64_t end) {
            const int32_t left = g_clipLeft, top = g_clipTop, right = g_bufferMaxX,
                          bottom = g_bufferMaxY;
            bool here = false;
            for (int64_t k = begin; k < end; ++k) {
                const int32_t i = recordAt(k);
                TinLine& l = g_tinLines[k + 1];
                l.drawn = false;
                g_tinLineBands[k + 1] = 0;
                const TinEdge& e = g_tinEdges[i];
                const std::array<int32_t, 4>& laid = g_lineLayout.records[i];
                LineEnd pa, pb;
                if (laid[0] == e.a && laid[1] == e.b) {
                    if (laid[2] == 0 || laid[3] == 0) continue;
                    pa = g_lineEnds[laid[2]];
                    pb = g_lineEnds[laid[3]];
                } else {
                    here = true;
                    const int32_t a = std::abs(e.a), b = std::abs(e.b);
                    if (!ValidPoint(a) || !ValidPoint(b)) continue;
                    pa = EndOfPoint(g_points[a]);
                    pb = EndOfPoint(g_points[b]);
                }
                if ((pa.x == kNoEnd || pb.x == kNoEnd) && !FarTinLineEnds(e, pa, pb)) continue;
                l = {pa.x, pa.y, pb.x, pb.y, static_cast<uint8_t>(TinEdgeColorIndex(e)), true};
                if ((l.x0 < left && l.x1 < left) || (l.x0 > right && l.x1 > right) ||
                    (l.y0 < top && l.y1 < top) || (l.y0 > bottom && l.y1 > bottom))
                    continue;
                if (inOrder) {
                    DrawLineInRows(l.x0, l.y0, l.x1, l.y1, g_colorTable[l.colorIndex], INT32_MIN,
                                   INT32_MAX);
                    continue;
                }
                const int32_t low = std::min(l.y0, l.y1), high = std::max(l.y0, l.y1);
                uint8_t reached = 0;
                for (int32_t k = 0; k < bands; ++k)
                    if (high >= firstRows[k] && low < firstRows[k + 1]) reached |= 1 << k;
                g_tinLineBands[k + 1] = reached;
            }
            if (here) moved = true;
        });
    if (moved) g_lineLayout.points = -1;
    if (!inOrder)
        ForEachRange(bands, 1, [&firstRows, walked](int64_t begin, int64_t end) {
            for (int64_t band = begin; band < end; ++band) {
                const auto first = static_cast<int32_t>(firstRows[band]);
                const auto lastRow = static_cast<int32_t>(firstRows[band + 1] - 1);
                const uint8_t bit = static_cast<uint8_t>(1 << band);
                for (int32_t k = 1; k <= walked; ++k) {
                    if (!(g_tinLineBands[k] & bit)) continue;
                    const TinLine& l = g_tinLines[k];
                    DrawLineInRows(l.x0, l.y0, l.x1, l.y1, g_colorTable[l.colorIndex], first,
                                   lastRow);
                }
            }
        });
    if (nearWindow) {
        leaveLastDrawn();
        return;
    }
    lastDrawn = last;
    while (lastDrawn > 0 && !g_tinLines[lastDrawn].drawn) --lastDrawn;
    if (lastDrawn != 0) leaveLineState(g_tinLines[lastDrawn]);
}

// A segment end that the depth pass of the bird's-eye view drew (2) or tested (4).
bool DepthResult(int8_t offScreen) { return offScreen == 2 || offScreen == 4; }

// Widens `reach` by the window's pixels of the box from (x0, y0) to (x1, y1) and the pen
// around it.
void CoverInWindow(PixelBox& reach, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t pen = 2 * int64_t{std::max(g_penSize, 1)} + 4;
    const int64_t left = std::max<int64_t>(std::min(x0, x1) - pen, 0);
    const int64_t right = std::min<int64_t>(std::max(x0, x1) + pen, g_bufferMaxX);
    const int64_t top = std::max<int64_t>(std::min(y0, y1) - pen, 0);
    const int64_t bottom = std::min<int64_t>(std::max(y0, y1) + pen, g_bufferMaxY);
    if (left > right || top > bottom) return;
    if (reach.left > reach.right || reach.top > reach.bottom) {
        reach = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                 static_cast<int32_t>(bottom)};
        return;
    }
    reach.left = std::min(reach.left, static_cast<int32_t>(left));
    reach.top = std::min(reach.top, static_cast<int32_t>(top));
    reach.right = std::max(reach.right, static_cast<int32_t>(right));
    reach.bottom = std::max(reach.bottom, static_cast<int32_t>(bottom));
}

// `reach` widened by the window's pixels it may draw.
void DrawIndexPolyline(const IndexList& list, int colorIndex, PixelBox& reach) {
    if (list.Count() < 2) return;
    SetRasterColorIndex(colorIndex);
    SetLineColorIndex(colorIndex);
    for (int32_t k = 1; k + 1 < kIndexListEntries; ++k) {
        const int32_t i = list[k];
        if (i == 0 || !ValidPoint(i)) break;
        PlacePoint(i);
        const RandomPoint& p = g_points[i];
        const int64_t px = BufferX(p.screenX), py = BufferY(p.screenY);
        CoverInWindow(reach, px, py, px, py);
        // Drawn over the lines' moved box, which must be written first.
        if (!Empty(reach)) KeptPicture::PayOwed();
        if (p.hidden == 0) Plot(p.screenX, p.screenY);
        const int32_t j = list[k + 1];
        if (j == 0 || !ValidPoint(j)) break;
        PlacePoint(j);
        const RandomPoint& q = g_points[j];
        CoverInWindow(reach, px, py, BufferX(q.screenX), BufferY(q.screenY));
        if (!Empty(reach)) KeptPicture::PayOwed();
        if ((p.hidden == 0 && q.hidden == 0) || DepthResult(p.hidden) || DepthResult(q.hidden))
            Segment(BufferX(p.screenX), BufferY(p.screenY), BufferX(q.screenX), BufferY(q.screenY));
    }
}

// The window's pixels it may have drawn (empty: none).
PixelBox DrawPolylines() {
    PixelBox reach;
    if (!g_points) return reach;
    if (g_showPoints) DrawIndexPolyline(g_outline, kOutlineColor, reach);
    DrawIndexPolyline(g_pickList2, kPickList2Color, reach);
    DrawIndexPolyline(g_pickList, kPickListColor, reach);
    return reach;
}

// --- Points and labels -----------------------------------------------------------------

}  // namespace

int TinEdgeColorIndex(const TinEdge& e) {
    if (e.a >= 0) return kTinColor;
    // Watershed marks keep a positive search apex; hole records have it negative.
    return e.apexSearch > 0 ? kWatershedTinColor : kHoleTinColor;
}

namespace {

// The colour ChoosePointColor leaves in g_rasterColor, here into `color`.
bool PointColor(const RandomPoint& p, uint32_t& color) {
    if (!(g_pointColorPrefix == '#' && PointColorOfName(p.name, color)))
        color = g_colorTable[p.outside ? kOutsidePointColor : kPointColor];
    if (p.invalid == kFlatPointMarkFlag) {
        // Marked by the flat-point dialog: shown until the marks are taken back or committed.
        color = g_colorTable[kFlatPointMarkColor];
    } else if (p.invalid != 0) {
        if (g_hideInvalidPoints) return false;
        color = g_colorTable[kInvalidPointColor];
    }
    if (p.flags & kPointFlagPickList2)
        color = g_colorTable[kPickList2Color];
    else if (p.flags & kPointFlagPickList)
        color = g_colorTable[kOutsidePointColor];
    else if (p.flags & kPointFlagOutline)
        color = g_colorTable[kOutlineVertexColor];
    return true;
}

}  // namespace

bool ChoosePointColor(const RandomPoint& p) {
    uint32_t color = g_rasterColor;
    const bool drawn = PointColor(p, color);
    g_rasterColor = color;
    return drawn;
}

// The stripe the surface shows under the point: the band texture's row of the point, so
// that a point on a band boundary (or measured from the inclined plane) is labelled in the
// colour it is drawn on, never in its neighbour's through the rounding of its own sum.
uint32_t ElevationLabelColor(const RandomPoint& p) {
    const int32_t stripe = std::clamp(BandTextureRow(p.x, p.y, p.z) / 12, 0, 19);
    return static_cast<uint32_t>(g_colorBandParams.stripeColours[stripe]) & 0x00FFFFFFu;
}

namespace {

size_t NameLength(const char* name, size_t size) { return strnlen(name, size); }

bool HasLeadByte(std::string_view text) {
    for (unsigned char c : text)
        if (IsCp932LeadByte(c)) return true;
    return false;
}

void DrawPointLabels(SystemTextCanvas* canvas, const RandomPoint& p, uint32_t labelColor) {
    const int32_t m = p.multiUse;
    if (m < 4) return;
    const int32_t w = m * 3 / 4;
    if (g_showPointNames) {
        const size_t length = NameLength(p.name, sizeof p.name);
        if (length > 0) {
            const std::string_view name(p.name, length);
            const int32_t col = p.screenX - 4 * static_cast<int32_t>(length);
            const int32_t row = p.screenY + 3;
            g_lineColor = labelColor;
            g_rasterColor = labelColor;
            if (HasLeadByte(name))
                DrawGdiTextScaled(canvas, name, col, row, m);
            else
                DrawTextRotatedPixels(name, col, row, m, w, 0, 0);
        }
    }
    if (g_showPointElevations) {
        char text[64];
        const int32_t length = FormatFixed(p.z, g_elevationDecimals, text, sizeof text);
        g_lineColor = g_colorBandParams.textColourChange ? ElevationLabelColor(p) : labelColor;
        DrawStrokeText(std::string_view(text, static_cast<size_t>(length)), p.screenX - 4 * length,
                       p.screenY - 9, m, w);
    }
}

void DrawPointsAlone();

// The colour state a walk of every point leaves: that of the last point (by record) that
// `skipped` lets through, each placed as the walk would have placed it. From the end, so
// that it costs the points after that one, not the survey.
template <typename Skipped>
void LeaveLastPointColor(int32_t last, Skipped skipped) {
    for (int32_t i = last; i >= 1; --i) {
        PlacePoint(i);
        if (!skipped(g_points[i])) {
            ChoosePointColor(g_points[i]);
            return;
        }
    }
}

void DrawPointsWithLabels(SystemTextCanvas* canvas) {
    if (!g_showPointNames && !g_showPointElevations) {
        // Without labels this pass plots what the points alone plot, or, with the points
        // off or drawn with the depth, nothing: then only the colour its walk would leave.
        if (g_showPoints && !g_pointsDrawnWithDepth)
            DrawPointsAlone();
        else
            LeaveLastPointColor(LastPointRecord(),
                                [](const RandomPoint& p) { return p.hidden != 0; });
        return;
    }
    PlaceEveryPoint();
    const int32_t last = LastPointRecord();
    for (int32_t i = 1; i <= last; ++i) {
        const RandomPoint& p = g_points[i];
        if (p.hidden != 0) continue;
        if (!ChoosePointColor(p)) continue;
        const uint32_t pointColor = g_rasterColor;
        const int32_t result =
            g_showPoints && !g_pointsDrawnWithDepth ? Plot(p.screenX, p.screenY) : p.hidden;
        uint32_t labelColor = pointColor;
        if (p.flags != 0)
            labelColor = g_colorTable[kPointColor];
        else if (p.name[0] == '_')
            labelColor = g_colorTable[kPickList2Color];
        if (result == 0) DrawPointLabels(canvas, p, labelColor);
    }
}

// A survey of this many points has its points found on several threads.
constexpr int32_t kPointsOnThreads = 200000;

// Whether the marks are found into lists by bands and kept for the frames after: a large
// survey's, and a smaller one's zoomed in, whose projection placed only the points near
// the window (plotted one by one, every point would be placed).
bool MarksInLists(int32_t last) {
    return g_pointsOnThreads && (last >= kPointsOnThreads || LastPlanPointsPlacement().partial);
}

// A point to plot: its pixel and colour.
struct PointMark {
    int32_t x, y;
    uint32_t color;
};
constexpr int kPointBands = 4;
// Per range of points, its first point and the points to plot in each band of rows, in
// order; kept between frames so that a large survey's lists need no fresh memory.
struct PointRange {
    int64_t begin = 0;
    std::array<std::vector<PointMark>, kPointBands> bands;
};
std::array<PointRange, 4> g_pointRanges;

// What the lists above were found from: a frame that would find them again from the same
// points, placed and coloured alike, plots them as they are.
struct PointListsKey {
    PlanFrameKey frame;
    int32_t used = 0;
    int32_t withDepth = 0, colorMode = 0, hideInvalid = 0;
    char colorPrefix = 0;
    std::array<uint32_t, 256> colors{};

    bool operator==(const PointListsKey&) const = default;
};
PointListsKey g_pointListsKey;
bool g_pointListsKept = false;

PointListsKey PointListsNow(int32_t last) {
    PointListsKey k;
    k.frame = PlanFrameNow(last);
    k.withDepth = g_pointsDrawnWithDepth;
    k.colorMode = g_pointColorMode;
    k.hideInvalid = g_hideInvalidPoints;
    k.colorPrefix = g_pointColorPrefix;
    std::copy(std::begin(g_colorTable), std::end(g_colorTable), k.colors.begin());
    return k;
}

int32_t FirstRowOfBand(int32_t band, int32_t rows) {
    return static_cast<int32_t>(int64_t{band} * rows / kPointBands);
}

bool PointSkipped(const RandomPoint& p) {
    return p.hidden != 0 || (g_pointsDrawnWithDepth && p.flags == 0);
}

// The points found (a large survey's on several threads) into lists by bands of rows, then
// plotted band by band, each band meeting its points in the points' order: the picture of
// plotting them one after another. False, with nothing drawn, when a list cannot have its
// memory.
bool DrawPointsOnThreads(int32_t last) {
    const int32_t rows = g_bufferMaxY + 1;
    if (!g_backBufferPixels || rows < 1) return false;
    PointListsKey key = PointListsNow(last);
    key.used = g_pointListsKey.used;  // what the lists were found in, not a cause of them
    const bool kept = g_pointListsKept && key == g_pointListsKey;
    g_pointListsKept = false;
    if (kept) ++g_pointFramesKept;
    std::atomic<int32_t> used{kept ? g_pointListsKey.used : 0};
    std::atomic<bool> outOfMemory{false};
    // Zoomed in, only the points whose pixels the cells find in the window are read.
    static std::vector<int32_t> near;
    const bool listed = !kept && !g_pointsDrawnWithDepth &&
                        ListPointsNearBox(last, {1, 1, g_bufferMaxX - 1, g_bufferMaxY - 1}, near);
    const int64_t count = listed ? static_cast<int64_t>(near.size()) : last;
    if (!kept && !listed) PlaceEveryPoint();
    if (listed) PlaceNearPoints();
    if (!kept) ForEachRange(count, kPointsOnThreads, [&](int64_t begin, int64_t end) {
        PointRange& range = g_pointRanges[std::min(used++, 3)];
        range.begin = begin;
        for (auto& band : range.bands) band.clear();
        try {
            for (int64_t k = begin + 1; k <= end; ++k) {
                // A listed point ahead asked for early: the listed lie all over the memory.
                if (listed && k + 16 <= end) __builtin_prefetch(&g_points[near[k + 15]]);
                const int64_t i = listed ? near[k - 1] : k;
                const RandomPoint& p = g_points[i];
                if (PointSkipped(p)) continue;
                const int32_t x = BufferX(p.screenX), y = BufferY(p.screenY);
                uint32_t color = 0;
                if (!StrictlyInside(x, y) || !PointColor(p, color)) continue;
                // Into each band that the pen's rows (at most y - 1 .. y + 1) reach.
                for (int32_t band = 0; band < kPointBands; ++band)
                    if (FirstRowOfBand(band + 1, rows) > y - 1 &&
                        FirstRowOfBand(band, rows) <= y + 1)
                        range.bands[band].push_back({x, y, color});
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    });
    if (outOfMemory) return false;
    // Not kept while a long operation pumps the frames: its writer may still be at work.
    key.used = used.load();
    g_pointListsKey = key;
    g_pointListsKept = !IsBusy();
    const int32_t ranges = std::min(used.load(), 4);
    // The ranges in the points' order.
    std::array<int32_t, 4> order{0, 1, 2, 3};
    for (int32_t k = 1; k < ranges; ++k)
        for (int32_t j = k;
             j > 0 && g_pointRanges[order[j]].begin < g_pointRanges[order[j - 1]].begin; --j)
            std::swap(order[j], order[j - 1]);
    ForEachRange(kPointBands, 1, [ranges, rows, &order](int64_t begin, int64_t end) {
        for (int64_t band = begin; band < end; ++band) {
            const int32_t first = FirstRowOfBand(static_cast<int32_t>(band), rows);
            const int32_t lastRow = FirstRowOfBand(static_cast<int32_t>(band) + 1, rows) - 1;
            for (int32_t k = 0; k < ranges; ++k)
                for (const PointMark& m : g_pointRanges[order[k]].bands[band])
                    PlotPointInRows(m.x, m.y, m.color, first, lastRow);
        }
    });
    // The colour state the last point chosen leaves.
    LeaveLastPointColor(last, PointSkipped);
    return true;
}

// What the plan's point marks follow besides the picture below them.
struct PointMarkInputs {
    PointListsKey lists;
    int32_t penSize = 0;
    uint32_t rasterColor = 0;
    bool onThreads = false;

    bool operator==(const PointMarkInputs&) const = default;
};
// The colour state the points leave, and whether they were plotted on threads.
struct PointMarkState {
    uint32_t rasterColor = 0;
    bool onThreads = false;
};
KeptLayer<PointMarkInputs, PointMarkState> g_keptPointMarks;

// Per strip, the points the frame before listed for it, ascending, with what plotting them
// needs: a pan moves each strip over nearly the same points, which lie all over the
// memory. Stands while the model, the points' memory and the colours are those they were
// read with.
struct StripMark {
    int32_t point;
    bool drawn;  // PointColor's answer
    uint32_t color;
    double x, y;
};
struct StripMarksKept {
    uint64_t model = 0;
    const RandomPoint* points = nullptr;
    int32_t last = -1;
    char colorPrefix = 0;
    int32_t hideInvalid = 0;
    std::array<uint32_t, 256> colors{};
    std::array<std::vector<StripMark>, 4> strips;
};
StripMarksKept g_stripMarks;

// The marks of the points whose pixels reach the window outside `box`, plotted there alone
// in the points' order, and the colour state as DrawPointsOnThreads leaves it: with the box
// holding the marks of the frame before moved by a pan, the picture of plotting every
// point. False when the cells cannot list the points (some strips may then be drawn).
bool DrawPointStrips(int32_t last, const PixelBox& box) {
    static std::vector<int32_t> near, unknown;
    static std::vector<StripMark> now;
    StripMarksKept& kept = g_stripMarks;
    const uint64_t model = ModelChangeCount();
    static_assert(sizeof g_colorTable == sizeof kept.colors);
    const bool stands = kept.model == model && kept.points == g_points && kept.last == last &&
                        kept.colorPrefix == g_pointColorPrefix &&
                        kept.hideInvalid == g_hideInvalidPoints &&
                        std::equal(kept.colors.begin(), kept.colors.end(), g_colorTable);
    const PlanPointsPlacement& placement = LastPlanPointsPlacement();
    const GroundPlaced ground = GroundPlacedNow(last);
    const std::array<PixelBox, 4> strips = StripsAround(box);
    for (size_t side = 0; side < strips.size(); ++side) {
        const PixelBox& s = strips[side];
        std::vector<StripMark>& before = kept.strips[side];
        if (!stands) before.clear();
        if (s.left > s.right || s.top > s.bottom) {
            before.clear();
            continue;
        }
        // A mark reaches a pixel beyond its point's.
        if (!ListPointsNearBox(last, {s.left - 1, s.top - 1, s.right + 1, s.bottom + 1}, near)) {
            for (std::vector<StripMark>& marks : kept.strips) marks.clear();
            return false;
        }
        // A point kept from the frame before that stands where its ground places it is
        // neither read nor placed; the others are placed as they are listed.
        bool keep = true;
        try {
            unknown.clear();
            now.clear();
            now.reserve(near.size());
            size_t at = 0;
            for (const int32_t i : near) {
                while (at < before.size() && before[at].point < i) ++at;
                if (at < before.size() && before[at].point == i &&
                    ground.Holds(before[at].x, before[at].y))
                    continue;
                unknown.push_back(i);
            }
        } catch (const std::bad_alloc&) {
            keep = false;
        }
        PlacePoints(keep ? unknown : near);
        size_t at = 0, next = 0;
        for (size_t k = 0; k < near.size(); ++k) {
            const int32_t i = near[k];
            int32_t x, y;
            bool drawn;
            uint32_t color = 0;
            while (keep && at < before.size() && before[at].point < i) ++at;
            int32_t column, row;
            if (keep && !(next < unknown.size() && unknown[next] == i)) {
                const StripMark& m = before[at];
                // Not shown beyond the offsets' range, as placing it would leave it.
                if (!PlanPointOffsets(placement, m.x, m.y, column, row)) continue;
                ++g_stripMarksKept;
                x = BufferX(column);
                y = BufferY(row);
                drawn = m.drawn;
                color = m.color;
                now.push_back(m);
            } else {
                // Asked for early: a strip's points outrun the nearer caches.
                const std::vector<int32_t>& read = keep ? unknown : near;
                const size_t ahead = (keep ? ++next : k) + 16;
                if (ahead < read.size()) PrefetchPlacement(g_points[read[ahead]]);
                const RandomPoint& p = g_points[i];
                if (PointSkipped(p)) continue;
                x = BufferX(p.screenX);
                y = BufferY(p.screenY);
                drawn = PointColor(p, color);
                if (keep) now.push_back({i, drawn, color, p.x, p.y});
            }
            // Most listed points lie beyond the strip by more than a mark's pixel.
            if (x < int64_t{s.left} - 1 || x > int64_t{s.right} + 1 || y < int64_t{s.top} - 1 ||
                y > int64_t{s.bottom} + 1)
                continue;
            if (!StrictlyInside(x, y) || !drawn) continue;
            PlotPointInBox(x, y, color, s.left, s.top, s.right, s.bottom);
        }
        // Not kept while a long operation pumps the frames: its writer may still be at work.
        if (keep && !IsBusy())
            before.swap(now);
        else
            before.clear();
    }
    kept.model = model;
    kept.points = g_points;
    kept.last = last;
    kept.colorPrefix = g_pointColorPrefix;
    kept.hideInvalid = g_hideInvalidPoints;
    std::copy(std::begin(g_colorTable), std::end(g_colorTable), kept.colors.begin());
    // The lists by band were not found.
    g_pointListsKept = false;
    LeaveLastPointColor(last, PointSkipped);
    return true;
}

void DrawPointsOneByOne(int32_t last) {
    PlaceEveryPoint();
    for (int32_t i = 1; i <= last; ++i) {
        const RandomPoint& p = g_points[i];
        if (PointSkipped(p)) continue;
        if (!ChoosePointColor(p)) continue;
        Plot(p.screenX, p.screenY);
    }
}

void DrawPointsAlone() {
    const int32_t last = LastPointRecord();
    // A plan frame of unchanged points over an unchanged picture copies the kept marks.
    const bool plan = !g_birdsEyeOn && !g_pointsDrawnWithDepth;
    if (!plan) KeptPicture::PayOwed();
    PointMarkState state;
    const PointMarkInputs now{PointListsNow(last), g_penSize, g_rasterColor, g_pointsOnThreads};
    LayerInside<PointMarkInputs> inside;
    const LayerInside<PointMarkInputs>* placed =
        plan ? LayerInsideNow(
                   now,
                   [](PointMarkInputs k, uint64_t from) {
                       k.lists.frame.projection = from;
                       return k;
                   },
                   inside,
                   MarksInLists(last) && PannedNearWindow(LastPlanPointsPlacement().nearPoints,
                                                          kPixelsPerKeptMark)
                       ? 3
                       : -1)
             : nullptr;
    bool moved = false;
    if (plan && g_keptPointMarks.Reuse(now, state, placed, &moved)) {
        g_rasterColor = state.rasterColor;
        if (moved && inside.strips) {
            // Plotted whole over the moved box when the cells fail: the same pixels.
            if (!DrawPointStrips(last, inside.box)) {
                g_keptPointMarks.Redrawn();
                if (!DrawPointsOnThreads(last)) {
                    g_keptPointMarks.Forget();
                    DrawPointsOneByOne(last);
                    return;
                }
            }
            state = {g_rasterColor, true};
            g_keptPointMarks.Drawn(state);
            ++g_planLayersMoved;
        } else if (moved) {
            g_keptPointMarks.Drawn(state);
            ++g_planLayersMoved;
        }
        if (state.onThreads) {
            ++g_pointFramesOnThreads;
            if (!moved) ++g_pointFramesKept;
        }
        return;
    }
    if (MarksInLists(last) && DrawPointsOnThreads(last)) {
        ++g_pointFramesOnThreads;
        if (plan) g_keptPointMarks.Drawn({g_rasterColor, true});
        return;
    }
    DrawPointsOneByOne(last);
    if (plan) g_keptPointMarks.Drawn({g_rasterColor, false});
}

void DrawTextFlags(SystemTextCanvas* canvas) {
    const int32_t savedPen = g_penSize;
    g_penSize = 0;
    const int32_t count = std::min(g_textFlagCount, kMaxTextFlags);
    for (int32_t sizeClass = 1; sizeClass <= 3; ++sizeClass) {
        const int32_t height = g_textFlagSizes[sizeClass - 1];
        if (canvas) canvas->SelectFont({height, 300, true});
        const int32_t w = height * 3 / 4;
        for (int32_t i = 1; i <= count; ++i) {
            const TextFlag& f = g_textFlags[i];
            if (f.sizeClass != sizeClass || f.offScreen != 0) continue;
            const int colorClass = f.colour >= 1 && f.colour <= 4 ? f.colour : 1;
            const int index =
                i == g_selectedTextFlag ? kOutlineColor : kTextFlagColors[colorClass - 1];
            SetRasterColorIndex(index);
            SetLineColorIndex(index);
            const int32_t drawn = g_pointsDrawnWithDepth ? f.offScreen : Plot(f.screenX, f.screenY);
            const size_t length = NameLength(f.text, sizeof f.text);
            if (drawn != 0 || length == 0) continue;
            int32_t row = f.screenY + 3;
            if (g_birdsEyeOn) {
                row += f.lineLength;
                Segment(BufferX(f.screenX), BufferY(f.screenY), BufferX(f.screenX),
                        BufferY(f.screenY + f.lineLength));
            }
            DrawGdiTextScaled(canvas, std::string_view(f.text, length),
                              f.screenX - static_cast<int32_t>(length) * w / 3, row, height);
        }
    }
    g_penSize = savedPen;
}

void TextPass() {
    std::unique_ptr<SystemTextCanvas> canvas =
        CreateSystemTextCanvas(kTextCanvasWidth, kTextCanvasHeight);
    if (AnyPoints()) DrawPointsWithLabels(canvas.get());
    if (g_showTextFlags) DrawTextFlags(canvas.get());
}

// --- Routes ----------------------------------------------------------------------------

void DrawRecordName(const char* text, int32_t column, int32_t row, int32_t markerSize) {
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (length == 0) return;
    DrawTextRotatedPixels(text, column - 4 * length, row, markerSize, markerSize * 3 / 4, 0, 0);
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

std::string IpLabel(const IpPoint& ip) {
    std::string text = FieldText(ip.name);
    if (ip.number != 0) text += std::to_string(ip.number);
    return text;
}

// The cut line: centre to the left and to the right stake, when all three are shown.
void StationCutLines(const StationRecord& s) {
    if (!Shown(s.offScreen) || !Shown(s.leftOffScreen) || !Shown(s.rightOffScreen)) return;
    Segment(BufferX(s.screenX), BufferY(s.screenY), BufferX(s.leftScreenX), BufferY(s.leftScreenY));
    Segment(BufferX(s.screenX), BufferY(s.screenY), BufferX(s.rightScreenX),
            BufferY(s.rightScreenY));
}

int StationColor(int32_t kind) {
    switch (kind) {
        case 0:
        case 2:
        case 4:
        case 6:
        case 9:
        case 22:
            return kMainStationColor;
        case 40:
            return kOtherIpColor;
        default:
            return kStationColor;
    }
}

// The line between two route records (north, east) when one lies beyond the offsets' range:
// in plan, drawn where it crosses the window.
void FarRouteSegment(int8_t offScreen0, double x0, double y0, int8_t offScreen1, double x1, double y1) {
    if (g_birdsEyeOn || (offScreen0 != 1 && offScreen1 != 1)) return;
    int32_t c0, r0, c1, r1;
    if (FarPlanSegmentOffsets(x0, y0, x1, y1, c0, r0, c1, r1))
        Segment(BufferX(c0), BufferY(r0), BufferX(c1), BufferY(r1));
}

void DrawStations(const StationRecord* stations, const RecordBlock<StationRecord>& block,
                  int32_t count, bool other, bool names, bool cutLines) {
    if (!stations) return;
    const int32_t last = std::min(count, block.Size() - 1);
    for (int32_t i = 1; i <= last; ++i) {
        const StationRecord& s = stations[i];
        if (other && s.kind == kRouteSeparator) continue;
        const int color = other ? kStationColor : StationColor(s.kind);
        SetRasterColorIndex(color);
        SetLineColorIndex(color);
        const int32_t plotted = Shown(s.offScreen) ? Plot(s.screenX, s.screenY) : -1;
        if (names && plotted == 0 && s.markerSize > 3)
            DrawRecordName(FieldText(s.name).c_str(), s.screenX, s.screenY + 3, s.markerSize);
        if (cutLines) StationCutLines(s);
        if (i == 1) continue;
        // An arbitrary section stands wherever it was drawn: the centre line neither runs to
        // it nor from it, but on from the station before it.
        int32_t from = i - 1;
        if (!other) {
            if (s.kind == kStationArbitrarySection) continue;
            while (from >= 1 && stations[from].kind == kStationArbitrarySection) --from;
            if (from < 1) continue;
        }
        const StationRecord& prev = stations[from];
        if (other && prev.kind == kRouteSeparator) continue;
        if (!other) SetLineColorIndex(kMainStationColor);
        if (Shown(prev.offScreen) && Shown(s.offScreen))
            Segment(BufferX(prev.screenX), BufferY(prev.screenY), BufferX(s.screenX),
                    BufferY(s.screenY));
        else
            FarRouteSegment(prev.offScreen, prev.x, prev.y, s.offScreen, s.x, s.y);
    }
}

void DrawIps(const IpPoint* ips, int32_t count, int color, bool other, bool names) {
    const int32_t last = std::min(count, kMaxIpPoints);
    SetRasterColorIndex(color);
    SetLineColorIndex(color);
    for (int32_t i = 1; i <= last; ++i) {
        const IpPoint& ip = ips[i];
        if (other && ip.number == kRouteSeparator) continue;
        const int32_t plotted = Shown(ip.offScreen) ? Plot(ip.screenX, ip.screenY) : -1;
        if (names && plotted == 0 && ip.markerSize > 3)
            DrawRecordName(IpLabel(ip).c_str(), ip.screenX, ip.screenY - 11, ip.markerSize);
        if (i == 1) continue;
        const IpPoint& prev = ips[i - 1];
        if (other && prev.number == kRouteSeparator) continue;
        if (Shown(prev.offScreen) && Shown(ip.offScreen))
            Segment(BufferX(prev.screenX), BufferY(prev.screenY), BufferX(ip.screenX),
                    BufferY(ip.screenY));
        else
            FarRouteSegment(prev.offScreen, prev.x, prev.y, ip.offScreen, ip.x, ip.y);
    }
}

void DrawRoutes(bool withNames) {
    const bool names = withNames && g_showIpNames;
    if (g_showOtherRoutes) {
        DrawStations(g_otherRouteStations, g_otherRouteStationsBlock, g_otherRouteStationCount,
                     true, names, g_showOtherRouteCrossSections);
        DrawIps(g_otherRouteIps, g_otherRouteIpCount, kOtherIpColor, true, names);
    }
    if (g_showRoute) {
        DrawStations(g_stations, g_stationsBlock, g_stationCount, false, names,
                     g_showRouteCrossSections);
        DrawIps(g_ipPoints, g_ipPointCount, kIpColor, false, names);
    }
}

// --- Passes ----------------------------------------------------------------------------

void DrawDxfLayer() {
    if (g_showBackgroundDxf && g_dxfElementCount > 0 && g_painterLayers.dxfLayer)
        g_painterLayers.dxfLayer();
}

// Routes, mesh: the layers after the points.
void DrawRoutesAndMesh(bool withNames) {
    if (!(g_birdsEyeOn && g_showSections)) DrawRoutes(withNames);
    if (g_meshAreaDefined && g_painterLayers.meshLayer) g_painterLayers.meshLayer();
}

void DrawContourOverlays(uint8_t* triangleBytes, bool buttonHeld) {
    g_overlaysDrawn = 0;
    if ((g_redrawMask & kRedrawOverlays) && !buttonHeld) {
        g_overlaysDrawn = -1;
        const PainterLayers& l = g_painterLayers;
        if (g_tinPresent && g_showSimpleContours && l.simpleContours)
            l.simpleContours(triangleBytes);
        if (g_showSlopeLines && g_tinPresent && l.slopeLines) l.slopeLines(triangleBytes);
        if (g_showDrawingContours && g_drawingContoursLoaded && l.drawingContours)
            l.drawingContours();
        if (g_showSliceContours && g_sliceContoursLoaded && l.sliceContours) l.sliceContours();
    }
    if (g_birdsEyeOn && g_showSections && g_painterLayers.crossSections3D)
        g_painterLayers.crossSections3D();
    if (g_birdsEyeOn && g_painterLayers.northArrow) g_painterLayers.northArrow();
}

// The triangle marks of the last TIN, with the records and the point count they were found
// for: finding them costs a large TIN more than drawing it, and they depend on nothing else.
struct TriangleMarks {
    std::vector<TinEdge> records;
    int32_t pointCount = -1;
    // The model's change count the records were last found the same at: while it stands,
    // the records and the hole marks of the points are as that frame left them.
    uint64_t model = 0;
    std::vector<uint8_t> bytes;
    uint64_t generation = 0;
    bool valid = false;
};
TriangleMarks g_triangleMarks;

// The frame's copy of the triangle marks, which the pass overwrites with shade levels;
// kept between frames so that a large TIN's copy needs no fresh memory each frame, on huge
// pages since the pass reads it a byte here and there.
std::vector<uint8_t, record_block::MappedAllocator<uint8_t>> g_frameTriangleBytes;
// The kept marks' generation + 1 that the copy holds unwritten since, as the pass's count of
// writes stood then; 0: it holds something else.
uint64_t g_frameBytesMarks = 0, g_frameBytesWrites = 0;

// The hole-vertex marks (MarkHoleVertices) on several threads, and whether the records are
// then the same bytes as the kept ones: each part of the records compared while it is
// fresh in the cache, so that a large TIN is read once a frame.
bool MarkHolesKeepingRecords(const TriangleMarks& m, size_t count) {
    const int32_t points = std::max(g_pointCount, 0);
    ForEachRange(points, 200000, [](int64_t begin, int64_t end) {
        // Written only where needed, so that a large survey's points are not written back.
        for (int64_t i = begin + 1; i <= end; ++i)
            if (g_points[i].scratch != 0) g_points[i].scratch = 0;
    });
    const bool compare = m.valid && m.pointCount == g_pointCount && m.records.size() == count;
    std::atomic<bool> same{compare};
    ForEachRange(static_cast<int64_t>(count), 200000, [&](int64_t begin, int64_t end) {
        constexpr int64_t kPart = 4096;
        bool here = compare;
        for (int64_t first = begin; first < end; first += kPart) {
            const int64_t last = std::min(first + kPart, end);
            MarkHoleCornersOf(static_cast<int32_t>(first + 1), static_cast<int32_t>(last));
            if (here && std::memcmp(m.records.data() + first, g_tinEdges + 1 + first,
                                    static_cast<size_t>(last - first) * sizeof(TinEdge)))
                here = false;
        }
        if (!here) same = false;
    });
    return same;
}

// Brings the kept triangle marks up to the TIN: 1 on the record that stands for each
// triangle. Returns the marks when they were found but could not be kept, else nothing
// (the kept ones hold them, unless the work memory could not be had).
std::vector<uint8_t> TriangleMarkBytes() {
    TriangleMarks& m = g_triangleMarks;
    const size_t count = g_tinEdges && g_tinEdgeCount > 0 ? static_cast<size_t>(g_tinEdgeCount) : 0;
    const uint64_t model = ModelChangeCount();
    // Not while a long operation pumps the frames: its writer may still be at work.
    const bool busy = IsBusy();
    if (m.valid && !busy && m.model == model && m.pointCount == g_pointCount &&
        m.records.size() == count)
        return {};
    // Also sets every record's work word to 0, as the records were when they were kept.
    const bool same = MarkHolesKeepingRecords(m, count);
    m.model = model;
    if (!same) {
        m.valid = false;
        ++m.generation;
        std::vector<uint8_t> bytes;
        if (BuildTinAdjacency(nullptr, nullptr, &bytes) == 0) return {};
        bytes.resize(bytes.size() + 16, 0);
        try {
            m.records.assign(g_tinEdges + 1, g_tinEdges + 1 + count);
            m.bytes = bytes;
        } catch (const std::bad_alloc&) {
            m.records.clear();
            m.bytes.clear();
            return bytes;
        }
        m.pointCount = g_pointCount;
        m.valid = true;
        return bytes;
    }
    return {};
}

// The per-triangle bytes of the triangle pass and the slope lines for this frame, or null
// when the work memory cannot be had.
uint8_t* TriangleBytes() {
    std::vector<uint8_t> fresh = TriangleMarkBytes();
    const bool kept = fresh.empty() && g_triangleMarks.valid;
    const std::vector<uint8_t>& marks = kept ? g_triangleMarks.bytes : fresh;
    if (marks.empty()) return nullptr;
    // A large TIN's marks are copied only when a pass has written over the copy (a frame
    // that keeps its bands' picture reads the marks alone).
    if (kept && g_frameBytesMarks == g_triangleMarks.generation + 1 &&
        g_frameBytesWrites == TriangleBytesWrites() && g_frameTriangleBytes.size() == marks.size())
        return g_frameTriangleBytes.data();
    g_frameBytesMarks = 0;
    try {
        g_frameTriangleBytes.assign(marks.begin(), marks.end());
    } catch (const std::bad_alloc&) {
        g_frameTriangleBytes.clear();
        return nullptr;
    }
    if (kept) {
        g_frameBytesMarks = g_triangleMarks.generation + 1;
        g_frameBytesWrites = TriangleBytesWrites();
    }
    return g_frameTriangleBytes.data();
}

void FullRepaint(bool buttonHeld, bool pointsForced, int32_t trianglePassWanted) {
    PushViewHistory();
    // A frame of TIN lines and point marks alone reads the points near its window: a
    // zoomed one projects only those (the layers that would read others place them).
    const bool textPass = (g_redrawMask & kRedrawTexts) && g_fontLoaded == 1 && !buttonHeld;
    // Without names or heights the text pass draws no point's label: it plots the marks as
    // the points alone do, or leaves only a colour, found from the last points placed.
    const bool labels = textPass && (g_showPointNames || g_showPointElevations);
    const bool overlays = (g_redrawMask & kRedrawOverlays) && !buttonHeld && g_tinPresent &&
                          (g_showSimpleContours || g_showSlopeLines);
    // Marks plotted one by one read every point; found in lists, zoomed in, those near the
    // window alone (MarksInLists).
    const bool marksOneByOne = (g_showPoints || pointsForced) && !g_pointsOnThreads;
    ProjectViewForFrame((g_birdsEyeOn || trianglePassWanted == 0) && !labels && !overlays &&
                        !marksOneByOne && !IsBusy());
    SetRasterColorIndex(kBackgroundColor);
    // The window's clear is owed until the first layer draws: where that is the TIN lines,
    // their kept picture writes most of its pixels.
    const uint32_t background = g_rasterColor;
    bool clearOwed = true;
    auto clear = [&clearOwed, background] {
        if (clearOwed) KeptPicture::Clear(background);
        clearOwed = false;
    };
    g_pointsDrawnWithDepth = 0;
    g_lightingOn = g_colorBandParams.shading;

    if (!g_birdsEyeOn && g_showBackgroundImage && g_painterLayers.backgroundImages) {
        clear();
        g_painterLayers.backgroundImages();
    }

    uint8_t* bytes = trianglePassWanted != 0 ? TriangleBytes() : nullptr;

    ColorBandParams& bands = g_colorBandParams;
    // The vertex colours (bit 1; bit 0 is the user's option) are parsed again.
    if (bands.mode != 2 || !g_colorBandOn || g_dataChanged) bands.useVertexColours &= ~2;

    bool tinLinesDrawn = false;
    if ((trianglePassWanted == 1 || (g_birdsEyeOn && g_depthOrderPoints)) &&
        g_painterLayers.trianglePass) {
        // Bands kept from the frame before write their picture instead.
        OweTrianglePassClear(clearOwed ? &background : nullptr);
        clearOwed = false;
        const int32_t failed = g_painterLayers.trianglePass(bytes, tinLinesDrawn);
        OweTrianglePassClear(nullptr);
        if (failed != 0) {
            DrawDxfLayer();
            return;
        }
    }

    if (!g_birdsEyeOn && g_showGrid) {
        clear();
        DrawGrid();
    }

    if (IsBusy() && g_points) {
        clear();
        PlaceEveryPoint();
        const int32_t last = LastPointRecord();
        for (int32_t i = 1; i <= last && g_points[i].hidden >= 0; ++i) {
            const RandomPoint& p = g_points[i];
            SetRasterColorIndex(p.flags != 0 ? kBusyFlaggedColor : kBusyPointColor);
            PlotPixel(BufferX(p.screenX), BufferY(p.screenY));
        }
    }

    // Left as the lines' kept picture after them until another layer draws.
    g_keptTinLines.DrawnOver();
    const bool pointsAlone =
        !textPass && (g_showPoints || pointsForced) && !IsBusy() && AnyPoints() && AnyRecordData();
    if ((g_redrawMask & kRedrawTin) && g_tinPresent && g_showTin && !tinLinesDrawn) {
        // The points' moved marks are written over most of the lines' moved box: the
        // lines leave it owed, paid by the points or before anything else draws.
        KeptPicture::MayOweMovedBox(pointsAlone);
        DrawTinLines(clearOwed ? &background : nullptr);
        KeptPicture::MayOweMovedBox(false);
        clearOwed = false;
    }
    clear();
    if (!pointsAlone) KeptPicture::PayOwed();

    if (!AnyRecordData()) {
        DrawDxfLayer();
        return;
    }

    const PixelBox polylines = (g_redrawMask & kRedrawPolylines) ? DrawPolylines() : PixelBox{};

    if (textPass) {
        TextPass();
    } else if (pointsAlone) {
        // The points' picture before is then the lines' picture after, but where the
        // polylines were drawn.
        KeptPicture::NothingDrawnSince(g_keptTinLines.HoldingAfter(), polylines);
        DrawPointsAlone();
        KeptPicture::NothingDrawnSince(nullptr);
    }
    KeptPicture::PayOwed();
    g_keptTinLines.DrawnOver();

    DrawRoutesAndMesh(textPass);
    DrawContourOverlays(bytes, buttonHeld);
    DrawDxfLayer();
}

// Mask 8: texts, routes, mesh and the DXF layer over the previous frame.
void TextRepaint() {
    PushViewHistory();
    ProjectAllData(0);
    const bool textPass = g_fontLoaded == 1;
    if (textPass) TextPass();
    DrawRoutesAndMesh(textPass);
    DrawDxfLayer();
}
}  // namespace

uint64_t TriangleMarksGeneration() { return g_triangleMarks.generation; }

namespace {
bool g_paintingViewImage = false;
}  // namespace

bool PaintingViewImage() { return g_paintingViewImage; }

int32_t PaintView(const ViewClient* client) {
    const bool buttonHeld = MouseButtonHeld();

    int32_t trianglePassWanted = 0;
    if (g_tinPresent) {
        // One record per triangle for the layers that cut triangles: without the marks each
        // triangle would be cut once per record that holds it.
        if (g_showSlopeLines || g_showSimpleContours) trianglePassWanted = -1;
        // The background image is draped over the terrain in the bird's-eye view.
        if (g_bgImage.loaded && g_bgImage.blendMode && g_birdsEyeOn) trianglePassWanted = 1;
        if (!buttonHeld && g_colorBandOn) trianglePassWanted = 1;
    }
    const bool pointsForced = buttonHeld && !g_showTin && !g_showPoints && !g_showMesh &&
                              !g_showSections && !(!g_birdsEyeOn && g_showBackgroundImage);

    g_paintingViewImage = client == nullptr;
    if (client) SetViewport(0, 0, client->width, client->height - 1);
    if (!AnyDrawableData()) return 0;

    if (!g_projectionValid) g_redrawMask = -1;
    switch (g_redrawMask) {
        case 0:
            DrawDxfLayer();
            break;
        case kRedrawPolylines:
            DrawPolylines();
            DrawDxfLayer();
            break;
        case kRedrawTexts:
            TextRepaint();
            break;
        default:
            FullRepaint(buttonHeld, pointsForced, trianglePassWanted);
            break;
    }
    return 1;
}
