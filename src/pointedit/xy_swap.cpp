#include "pointedit/xy_swap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/simple_section.h"
#include "contour/contour_files.h"
#include "contour/slice_store.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_snap_index.h"
#include "dxf/dxf_store.h"
#include "image/image_slot.h"
#include "model/document_services.h"
#include "model/geometry.h"
#include "model/terrain_data.h"
#include "route/route_calc.h"
#include "route/route_data.h"
#include "section/section_calc.h"
#include "section/section_records.h"
#include "view/band_texture.h"
#include "view/display_flags.h"
#include "view/text_flags.h"
#include "view/view_navigation.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"

namespace {
bool Chosen(int32_t word) {
    return (word & kXySwapExists) != 0 && (word & kXySwapChosen) != 0;
}

template <typename T>
void SwapPair(T& record) {
    std::swap(record.x, record.y);
}

// Records 1..count of a block, never past its end.
template <typename T>
int32_t Reach(const RecordBlock<T>& block, int32_t count) {
    return std::clamp(count, 0, std::max(block.Size() - 1, 0));
}

// Exchanging the axes mirrors the plan: a clockwise outline would come out
// counter-clockwise, so its order is reversed (the closing copy follows).
void ReverseOutline() {
    const int32_t n = g_outline.Count();
    if (n < 2) return;
    const bool closed = g_outline.IsClosed();
    std::reverse(g_outline.Data() + 1, g_outline.Data() + 1 + n);
    if (closed) g_outline.Close();
}

void SwapRandomData() {
    const int32_t points = g_points ? Reach(g_pointsBlock, g_pointCount) : 0;
    const RecordWriter<RandomPoint> written = WritePoints();
    for (int32_t i = 1; i <= points; ++i) SwapPair(written[i]);
    // A mirrored triangle keeps its turning sense when its edge runs the other way: the
    // apexes then stay on their own sides, holes' negative marks included.
    const int32_t edges = g_tinEdges ? Reach(g_tinEdgesBlock, g_tinEdgeCount) : 0;
    const RecordWriter<TinEdge> records = WriteTinEdges();
    for (int32_t e = 1; e <= edges; ++e) std::swap(records[e].a, records[e].b);
    ReverseOutline();
    const int32_t flags = std::clamp(g_textFlagCount, 0, kMaxTextFlags);
    for (int32_t i = 1; i <= flags; ++i) SwapPair(g_textFlags[i]);
    // The simple-section line was picked on the TIN and turns with it.
    SwapSimpleSectionLine();
}

// Exchanging the axes mirrors the plan: a route running on as before turns the other way,
// and what lay to the left of it lies to the right. The computed curve points and centres
// (an egg's centres are its input) turn with the IPs, the turning sides and the azimuths
// with the mirror, so that the route computed again from the turned IPs is the turned route.
void SwapIp(IpPoint& ip) {
    std::swap(ip.x, ip.y);
    std::swap(ip.centerX, ip.centerY);
    std::swap(ip.ka1X, ip.ka1Y);
    std::swap(ip.ke1X, ip.ke1Y);
    std::swap(ip.ke2X, ip.ke2Y);
    std::swap(ip.ka2X, ip.ka2Y);
    if (ip.turnSide == 1 || ip.turnSide == 2) ip.turnSide = 3 - ip.turnSide;
    // An egg's and an angle point's arc angle is an azimuth from north; the mirror takes it
    // to its complement.
    constexpr double kFullTurn = 6.28318530717958647692;
    if (ip.curveType == kCurveEgg) SetEggDirection(ip, kFullTurn / 4.0 - ip.arcAngleRad);
    if (ip.curveType == kCurveNone)
        ip.arcAngleRad = std::fmod(kFullTurn / 4.0 - ip.arcAngleRad, kFullTurn);
}

// Each station's stakes turn with it and change names: the left stake stays on the left of
// the direction of travel, and the cut widths go with them.
void SwapStations(StationRecord* stations, const RecordBlock<StationRecord>& block, int32_t count) {
    if (!stations) return;
    const int32_t n = Reach(block, count);
    for (int32_t i = 1; i <= n; ++i) {
        StationRecord& s = stations[i];
        std::swap(s.x, s.y);
        std::swap(s.leftX, s.rightY);
        std::swap(s.leftY, s.rightX);
        std::swap(s.leftScreenX, s.rightScreenX);
        std::swap(s.leftScreenY, s.rightScreenY);
        std::swap(s.leftOffScreen, s.rightOffScreen);
    }
}

void SwapRouteData() {
    for (int32_t i = 1; i <= std::clamp(g_ipPointCount, 0, kMaxIpPoints); ++i) SwapIp(g_ipPoints[i]);
    SwapStations(g_stations, g_stationsBlock, g_stationCount);
    std::swap(g_leftCutWidth, g_rightCutWidth);
    std::swap(g_nextStakeStation, g_nextRightStakeStation);
    for (int32_t i = 1; i <= std::clamp(g_otherRouteIpCount, 0, kMaxIpPoints); ++i) SwapIp(g_otherRouteIps[i]);
    SwapStations(g_otherRouteStations, g_otherRouteStationsBlock, g_otherRouteStationCount);
    SwapSectionAxes();
}

void SwapBackgroundDxf() {
    DxfElement* elements = g_dxfElementsBlock.Data();
    if (!elements) return;
    const int32_t n = Reach(g_dxfElementsBlock, g_dxfElementCount);
    // A text's baseline is mirrored with the lines it labels: drawn at the angle a less the
    // registration's turn r from east, it runs at 90 - (a - r) afterwards, drawn with the
    // turn the mirrored registration has. Twice is none.
    auto turn = [] { return g_dxfRegistration.transformActive == 1 ? g_dxfRegistration.rotation : 0.0; };
    const double turnBefore = turn();
    // The registration goes with the drawing, or applying it again would undo the swap.
    MirrorDxfRegistration();
    const double turnAfter = turn();
    for (int32_t i = 1; i <= n; ++i) {
        SwapPair(elements[i]);
        if (elements[i].pen == DXF_PEN_TEXT)
            elements[i].textAngle = 90.0 - (elements[i].textAngle - turnBefore) + turnAfter;
    }
    NoteDxfElementsChanged();
}

void DropBackgroundImage() {
    if (g_bgImage.loaded == 0) return;
    ForgetActiveImage();
    g_bgImage.blendMode = 0;
    g_showBackgroundImage = 0;
    g_colorBandOn = 0;
    g_savedImageSlot.loaded = 0;
    g_savedImageSlot.positionKnown = 0;
    FreeDocumentImages();
}

bool HasDocumentPath() { return g_currentDataPath.size() >= 6; }
}  // namespace

XySwapChoice OpenXySwapChoice() {
    XySwapChoice c;
    if (g_pointCount != 0) c.randomData = kXySwapExists;
    if (g_ipPointCount != 0 || g_stationCount != 0) c.routeData = kXySwapExists;
    if (g_dxfElementCount != 0 || g_dxfBlockElementCount != 0) c.backgroundDxf = kXySwapExists;
    return c;
}

bool AnyXySwapChosen(const XySwapChoice& c) {
    return Chosen(c.randomData) || Chosen(c.routeData) || Chosen(c.backgroundDxf);
}

bool SwapXY(const XySwapChoice& choice) {
    if (!AnyXySwapChosen(choice)) return false;
    // The simple sections' work file is the one part that can fail: swapped first, so that a
    // failure (told) leaves every coordinate as it was, not the stations turned without them.
    if (Chosen(choice.routeData) && !SwapSimpleSectionAxes()) return false;
    // Coordinates turned for viewing would be swapped and stored turned.
    RestoreSurveyFrame();
    if (Chosen(choice.randomData)) SwapRandomData();
    if (Chosen(choice.routeData)) SwapRouteData();
    if (Chosen(choice.backgroundDxf)) SwapBackgroundDxf();

    DropBackgroundImage();
    if (g_drawingContoursLoaded != 0) {
        if (HasDocumentPath()) MarkCompanionsStale({".ct1", ".ct2"});
        DeleteContourWorkFiles();
        g_drawingContoursLoaded = 0;
        g_showDrawingContours = 0;
    }
    if (g_sliceContoursLoaded != 0) {
        if (HasDocumentPath()) MarkCompanionsStale({".ct3", ".hlt"});
        ClearSliceContours();
    }
    if (g_meshAreaDefined != 0) {
        g_meshAreaDefined = 0;
        g_meshElevationsDone = 0;
        g_meshPlanDone = 0;
        g_meshVolumeDone = 0;
    }
    g_dataChanged = -1;
    return true;
}

void OnSwapXY(const std::function<bool(XySwapChoice&)>& runDialog) {
    XySwapChoice choice = OpenXySwapChoice();
    if (!runDialog || !runDialog(choice)) return;
    if (!SwapXY(choice)) return;
    ShowAllKeepSettings();
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
