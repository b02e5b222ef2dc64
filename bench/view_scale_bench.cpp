// Frames per second of the plan and bird's-eye painters as the survey grows: a TIN over
// 100k and 1M points spread evenly over a 10 km square (5M as well when
// NOSTREL_BENCH_5M is set), a 1920 x 1080 back buffer, the whole survey in the view as the
// program's whole view fits it to the window (some 900 pixels square), and a 4x and a 16x
// zoom on its middle: at 4x the plan window shows about a sixth of the survey, at 16x about
// a hundredth. The bird's-eye frame shows the shaded colour bands (as the start-up shows a
// survey), the same view again or turned a little each frame (a frame then can keep
// nothing of the last's camera points); the plan frames show the TIN lines and points, or
// the colour bands. The counter "fps" is frames per second; compare a size's row with the
// 100k row of the same case. The CPU column is the processor time of all the frame's
// threads: on a busy machine it tells the work apart from the wait for a core. "BirdsEyeFramePointMoved"
// moves a point by a millimetre and back before each bird's-eye frame: each is the first frame
// of a terrain tiled, sampled and measured anew. A frame whose survey and view are as the frame
// before had them paints what that frame found; the "Edited" case writes a point before
// each frame (the whole survey compared again), "PointMoved" moves a point by a millimetre
// and back, "RecordsEdited" makes three records hole records and back, the "Panned" case
// moves the view by a pixel (the points projected again, the records not compared; where the whole survey lies
// inside the window, the last frame's lines and marks moved by the pixel; zoomed in, moved as
// well, and only the strips along the window's sides drawn) to and fro; "Dragged" moves it a
// pixel a frame round a square, as a hand drags it, each frame a pan one way; "DraggedOneWay" a
// pixel a frame round a rectangle as large as the survey and window allow (zoomed in, a lap
// outlasts a run): a drag that never comes back, each frame's strips meeting lines and points no frame
// before met. The "Walked" drag is the same over the same points numbered as a surveyor walks
// them, in lines 20 m apart back and forth, where the random numbering scatters each strip's
// points over memory. "BirdsEyeRecordsTurning"
// is the part of a turning frame that projects every record for the other layers and
// tools (the camera built and the records' screen fields written, nothing painted): its
// cost follows the survey's size whatever the zoom, so it runs at the whole view alone.
// The "Fonts" cases are the bird's-eye frames with the stroke font loaded, as the program
// loads it at start: their text pass has no names, heights or points to draw.
#include <algorithm>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "tin_bench_support.h"
#include "view/back_buffer.h"
#include "view/band_texture.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/palette.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/stroke_font.h"
#include "view/triangle_pass.h"
#include "view/kept_layer.h"
#include "view/view_navigation.h"
#include "view/view_painter.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace {

constexpr ViewClient kClient{1920, 1080};

// The survey of `points` points with its TIN, made once per size and numbering: at random, or
// walked (see the "Walked" drag).
bool MakeSurvey(int32_t points, bool walked) {
    static int64_t made = -1;
    const int64_t wanted = 2 * static_cast<int64_t>(points) + (walked ? 1 : 0);
    if (made == wanted) return true;
    made = -1;
    tin_bench::MakeRandomSquare(points);
    if (walked) {
        // The outline's corners follow the points and keep their numbers.
        const auto writer = WritePoints();
        RandomPoint* first = &writer[1];
        std::sort(first, first + points, [](const RandomPoint& a, const RandomPoint& b) {
            const int64_t la = static_cast<int64_t>(a.y / 20), lb = static_cast<int64_t>(b.y / 20);
            if (la != lb) return la < lb;
            return la % 2 == 0 ? a.x < b.x : a.x > b.x;
        });
    }
    // A rolling terrain, so that the bands and the shading vary over the view.
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        p.z = 100 + 20 * std::sin(p.x / 700) * std::cos(p.y / 900) + 5 * std::sin(p.x / 130);
    }
    g_pointsPresent = -1;
    g_tinEdgeCapacity = 4 * g_pointCount;
    if (GrowTinEdgeBlock(g_tinEdgeCapacity) != 0) return false;
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ClearRecordedMessages();
    if (LastTinBuildResult() != TinBuildResult::kComplete) return false;
    g_tinPresent = -1;
    static bool buffer = false;
    if (!buffer) {
        static DrawBitmapInfo info{};
        info.header.biSize = 40;
        info.header.biWidth = 1024;
        info.header.biHeight = 1027;
        info.header.biPlanes = 1;
        info.header.biBitCount = 8;
        g_drawBitmapInfo = &info;
        InitPaletteCanvas(info);
        AllocateBackBuffer(kClient.width + 1, kClient.height + 1);
        InstallTrianglePass();
        buffer = true;
    }
    made = wanted;
    return true;
}

enum class Case {
    kBirdsEye,
    kBirdsEyeTurning,
    kBirdsEyeRecordsTurning,
    kBirdsEyeFonts,
    kBirdsEyeTurningFonts,
    kBirdsEyePointMoved,
    kPlanLines,
    kPlanBands,
    kPlanLinesEdited,
    kPlanLinesPointMoved,
    kPlanLinesRecordsEdited,
    kPlanLinesPanned,
    kPlanLinesDragged,
    kPlanLinesDraggedOneWay,
    kPlanLinesDraggedOneWayWalked
};

bool BirdsEye(Case c) {
    return c == Case::kBirdsEye || c == Case::kBirdsEyeTurning ||
           c == Case::kBirdsEyeRecordsTurning || c == Case::kBirdsEyeFonts ||
           c == Case::kBirdsEyeTurningFonts || c == Case::kBirdsEyePointMoved;
}

bool Turning(Case c) {
    return c == Case::kBirdsEyeTurning || c == Case::kBirdsEyeRecordsTurning ||
           c == Case::kBirdsEyeTurningFonts;
}

bool PlanLines(Case c) {
    return c == Case::kPlanLines || c == Case::kPlanLinesEdited || c == Case::kPlanLinesPointMoved ||
           c == Case::kPlanLinesRecordsEdited || c == Case::kPlanLinesPanned ||
           c == Case::kPlanLinesDragged || c == Case::kPlanLinesDraggedOneWay;
}

void Show(Case c, double zoom) {
    g_birdsEyeOn = 0;
    g_overviewExtent = 0;
    LockBackBuffer();
    // This survey's band settings, then the whole view fitted to the window the frames
    // fill (the paint sets the same viewport).
    ComputeDataExtents(0);
    SetViewport(0, 0, kClient.width, kClient.height - 1);
    ShowAllKeepSettings();
    g_colorBandParams.shading = 1;
    g_colorBandOn = PlanLines(c) ? 0 : -1;
    g_showTin = PlanLines(c) ? -1 : 0;
    g_showPoints = PlanLines(c) ? -1 : 0;
    BuildElevationPalette();
    static bool fontRead = false;
    const bool fonts = c == Case::kBirdsEyeFonts || c == Case::kBirdsEyeTurningFonts;
    if (fonts && !fontRead) {
        LoadStrokeFont();
        fontRead = true;
    }
    g_fontLoaded = fonts ? 1 : 0;
    if (BirdsEye(c)) {
        g_birdsEyeOn = 1;
        g_birdsEyeAzimuth = 0.5;
        g_birdsEyeTilt = -0.45;
        g_heightScale = 3;
        g_viewScale *= 1.7;
    }
    g_viewScale *= zoom;
    UnlockBackBuffer();
}

void Frames(benchmark::State& state, Case c) {
    const int32_t points = static_cast<int32_t>(state.range(0));
    const double zoom = static_cast<double>(state.range(1));
    if (points > 1000000 && !std::getenv("NOSTREL_BENCH_5M")) {
        state.SkipWithError("5M points only with NOSTREL_BENCH_5M set");
        return;
    }
    const bool walked = c == Case::kPlanLinesDraggedOneWayWalked;
    if (walked) c = Case::kPlanLinesDraggedOneWay;
    if (!MakeSurvey(points, walked)) {
        state.SkipWithError("the TIN could not be built");
        return;
    }
    Show(c, zoom);
    int64_t frames = 0;
    // The one-way drag's rectangle, in pixels from the survey's middle: as wide and tall as
    // the survey and the window leave room for (at the whole view, which fills the
    // window's height, the survey's edge passes the window's by up to 32 pixels), so that
    // its sides lie a window or more apart when zoomed in. Columns go east, rows north.
    int64_t halfColumns = 0, halfRows = 0;
    if (c == Case::kPlanLinesDraggedOneWay) {
        const double side = 10000 * g_viewScale;  // the survey's square, in pixels
        auto half = [side](int32_t window) {
            return std::max<int64_t>(static_cast<int64_t>(std::abs(window - side) / 2) - 8, 32);
        };
        halfColumns = half(kClient.width);
        halfRows = half(kClient.height);
        g_viewCenterY -= static_cast<double>(halfColumns) / g_viewScale;
        g_viewCenterX -= static_cast<double>(halfRows) / g_viewScale;
    }
    auto frame = [&] {
        // A camera turning as the mouse turns it: each frame sees the survey anew.
        if (Turning(c)) g_birdsEyeAzimuth += 1e-4;
        if (c == Case::kPlanLinesEdited) WritePoints()[1].z += 0.001;
        // A point moved a millimetre and back, or three records turned into hole records
        // and back.
        if (c == Case::kPlanLinesPointMoved || c == Case::kBirdsEyePointMoved)
            WritePoints()[g_pointCount / 2].y += ++frames % 2 ? 1e-3 : -1e-3;
        if (c == Case::kPlanLinesRecordsEdited)
            for (int32_t i = g_tinEdgeCount / 2; i < g_tinEdgeCount / 2 + 3; ++i) {
                TinEdge& e = WriteTinEdges()[i];
                e.a = -e.a;
                e.b = -e.b;
            }
        if (c == Case::kPlanLinesPanned) g_viewCenterY += (++frames % 2 ? 1 : -1) / g_viewScale;
        if (c == Case::kPlanLinesDragged) {
            // Round a square of kSide pixels, a pixel a frame: each frame a pan one way.
            constexpr int64_t kSide = 64;
            const int64_t side = frames++ / kSide % 4;
            const double pixel = 1 / g_viewScale;
            if (side == 0) g_viewCenterY += pixel;
            if (side == 1) g_viewCenterX += pixel;
            if (side == 2) g_viewCenterY -= pixel;
            if (side == 3) g_viewCenterX -= pixel;
        }
        if (c == Case::kPlanLinesDraggedOneWay) {
            // Round the rectangle, a pixel a frame: a lap takes longer than a run, so no
            // strip meets the survey where a frame before met it.
            const int64_t across = 2 * halfColumns, up = 2 * halfRows;
            const int64_t at = frames++ % (2 * (across + up));
            const double pixel = 1 / g_viewScale;
            if (at < across)
                g_viewCenterY += pixel;
            else if (at < across + up)
                g_viewCenterX += pixel;
            else if (at < 2 * across + up)
                g_viewCenterY -= pixel;
            else
                g_viewCenterX -= pixel;
        }
        if (c == Case::kBirdsEyeRecordsTurning && frames++ > 0) {
            ProjectBirdsEye();
            return;
        }
        LockBackBuffer();
        g_redrawMask = -1;
        g_rasterStatus = 0;
        if (PaintView(&kClient) != 1 || g_rasterStatus != 0) state.SkipWithError("nothing painted");
        UnlockBackBuffer();
    };
    // The work done once per TIN and set of points (its triangle marks; the points' ground
    // cells, made when a second frame finds the same points) is not a repaint's.
    frame();
    frame();
    const int64_t nearBefore = g_framesProjectedNearWindow, leftBefore = g_framesLeftNearPoints;
    const int64_t againBefore = g_framesLeftNearAgain, provenBefore = g_keptPixelsProven;
    const int64_t editedBefore = g_tinLineFramesEdited;
    const int64_t stripKeptBefore = g_stripLinesKept;
    for (auto _ : state) {
        frame();
        benchmark::ClobberMemory();
    }
    // Of the frames zoomed in and panned: those that projected the points near the window,
    // and those that left most of them unplaced.
    state.counters["nearWindow"] = static_cast<double>(g_framesProjectedNearWindow - nearBefore);
    state.counters["leftOut"] = static_cast<double>(g_framesLeftNearPoints - leftBefore);
    state.counters["again"] = static_cast<double>(g_framesLeftNearAgain - againBefore);
    // Pixels of a kept picture per frame that the frame proved and none compared.
    state.counters["proven"] = static_cast<double>(g_keptPixelsProven - provenBefore) /
                               static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    // Frames after an edit that drew the TIN lines only where it changed them.
    state.counters["edited"] = static_cast<double>(g_tinLineFramesEdited - editedBefore);
    // Lines per frame the strips drew from the strips before, reading neither record nor point.
    const double iterations = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["stripKept"] =
        static_cast<double>(g_stripLinesKept - stripKeptBefore) / iterations;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(g_tinEdgeCount) * 2 / 3;
}

// Registered size by size, so that each survey is made once.
const bool g_registered = [] {
    const struct {
        const char* name;
        Case c;
    } cases[] = {{"BirdsEyeFrame", Case::kBirdsEye},
                 {"BirdsEyeFrameTurning", Case::kBirdsEyeTurning},
                 {"BirdsEyeRecordsTurning", Case::kBirdsEyeRecordsTurning},
                 {"BirdsEyeFrameFonts", Case::kBirdsEyeFonts},
                 {"BirdsEyeFrameTurningFonts", Case::kBirdsEyeTurningFonts},
                 {"BirdsEyeFramePointMoved", Case::kBirdsEyePointMoved},
                 {"PlanFrameTinLines", Case::kPlanLines},
                 {"PlanFrameColourBands", Case::kPlanBands},
                 {"PlanFrameTinLinesEdited", Case::kPlanLinesEdited},
                 {"PlanFrameTinLinesPointMoved", Case::kPlanLinesPointMoved},
                 {"PlanFrameTinLinesRecordsEdited", Case::kPlanLinesRecordsEdited},
                 {"PlanFrameTinLinesPanned", Case::kPlanLinesPanned},
                 {"PlanFrameTinLinesDragged", Case::kPlanLinesDragged},
                 {"PlanFrameTinLinesDraggedOneWay", Case::kPlanLinesDraggedOneWay},
                 {"PlanFrameTinLinesDraggedOneWayWalked", Case::kPlanLinesDraggedOneWayWalked}};
    for (int64_t n : {100000, 1000000, 5000000})
        for (const auto& k : cases)
            for (int64_t zoom : {1, 4, 16}) {
                if (k.c == Case::kBirdsEyeRecordsTurning && zoom != 1) continue;
                if ((k.c == Case::kPlanLinesPointMoved || k.c == Case::kPlanLinesRecordsEdited ||
                     k.c == Case::kBirdsEyePointMoved) &&
                    zoom == 16)
                    continue;
                benchmark::RegisterBenchmark(k.name, [c = k.c](benchmark::State& s) { Frames(s, c); })
                    ->Args({n, zoom})
                    ->ArgNames({"points", "zoom"})
                    ->Unit(benchmark::kMillisecond)
                    ->MeasureProcessCPUTime()
                    ->UseRealTime();
            }
    return true;
}();

}  // namespace
