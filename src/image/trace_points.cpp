// Points (and vector elements) from the traced line, and taking the last generation back.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dxf/dxf_store.h"
#include "dxf/vector_editor.h"
#include "image/raster_trace.h"
#include "image/raster_tracer.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "pointedit/edit_point.h"
#include "pointedit/generated_points.h"
#include "pointedit/point_array.h"
#include "shell/tool_mode.h"
#include "view/display_flags.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

namespace {

// Element records are addressed from index 1: EmitPoint raises g_dxfElementCount first and then
// writes Elements()[g_dxfElementCount].
DxfElement* Elements() { return g_dxfElementsBlock.Data(); }

}  // namespace

// Height rises in a straight line from g_traceLevel at s = 0 to endLevel at s = length; levels 10
// and 20 over a length of 100 give 12.5 at s = 25. Callers only pass a positive length.
double CRasterTraceDlg::ElevationAt(double s, double length) const {
    return g_traceLevel + (endLevel - g_traceLevel) * s / length;
}

// Room for `need` more points and, with DXF creation, elements. False when the points
// cannot have it; a store that cannot grow turns DXF creation off (with its message).
bool CRasterTraceDlg::MakeRoom(int32_t need) {
    // The block grows only when fewer than need + 32 slots are free: capacity 1000, count 990 and
    // need 20 leave 10 < 52, so 11020 is asked for. The 64-bit sum refuses sizes past INT32_MAX
    // instead of wrapping them, and a failure asks for the old size again.
    if (g_pointCapacity - g_pointCount < need + 32) {
        const int32_t old = g_pointCapacity;
        const int64_t wanted = int64_t{old} + need + 10000;
        if (wanted > INT32_MAX || GrowPointBlock(static_cast<int32_t>(wanted)) != 0) {
            g_pointCapacity = old;
            GrowPointBlock(old);
            return false;
        }
        g_pointCapacity = static_cast<int32_t>(wanted);
    }
    if (g_traceCreateDxf == 1 && !EnsureVectorCapacity(need + 32)) {
        // Earlier unsaved elements stay unsaved: the modified flag keeps its value.
        g_traceCreateDxf = 0;
    }
    // Each generated point copies this template, and EmitPoint changes only x, y and z; the name
    // is cut to the field and always terminated.
    std::memset(&g_editPoint, 0, sizeof g_editPoint);
    g_editPoint.z = g_traceLevel;
    std::memcpy(g_editPoint.name, pointName, sizeof g_editPoint.name);
    g_editPoint.name[sizeof g_editPoint.name - 1] = '\0';
    g_editPoint.invalid = static_cast<int16_t>(invalidFlag);
    g_editPoint.plotKind = static_cast<int16_t>(plotKind);
    g_editPoint.outside = 0;
    g_editPoint.hidden = 0;
    g_editPoint.flags = 0;
    return true;
}

// Points are stored from index 1 with x as north and y as east. The first element of a generation
// lifts the pen, so the new vector does not join the one before it.
void CRasterTraceDlg::EmitPoint(double east, double north, double z, bool first) {
    g_editPoint.x = north;
    g_editPoint.y = east;
    g_editPoint.z = z;
    WritePoints()[g_pointCount + 1] = g_editPoint;
    ++g_pointCount;
    SetPointEndMarker();
    ++generatedCount;
    if (g_traceCreateDxf == 1) {
        ++g_dxfElementCount;
        if (g_dxfElementCountAtLoad < g_dxfElementCount) g_dxfElementCountAtLoad = g_dxfElementCount;
        DxfElement& e = Elements()[g_dxfElementCount];
        e = DxfElement{};
        e.pen = first ? DXF_PEN_MOVE : DXF_PEN_DRAW;
        e.x = e.sourceX = north;
        e.y = e.sourceY = east;
        e.z = z;
        e.layer = g_vectorLayer;
        e.colour = g_vectorColour;
        g_dxfModified = 1;
        g_showBackgroundDxf = -1;
    }
}

// Points are placed at s = 0, interval, 2 * interval and so on while s <= length. A zero, negative
// or NaN length or interval yields no points.
int32_t CRasterTraceDlg::GeneratePointsAtInterval() {
    const RasterTracer& t = g_rasterTracer;
    const double length = t.PolylineLength(t.vertexCount);
    const double interval = g_tracePointInterval;
    if (!(length > 0.0) || !(interval > 0.0) || RefusePointsAlongLine(length / interval, "")) return 0;
    if (!MakeRoom(2 * static_cast<int32_t>(length / interval) + 10)) return 0;
    double s = 0.0;
    for (int32_t k = 0; s <= length; s = ++k * interval) {
        double e = 0.0, n = 0.0;
        t.PointAtDistance(s, e, n);
        EmitPoint(e, n, ElevationAt(s, length), k == 0);
    }
    // When the end lies within one interval of the start, the line counts as closed and its start
    // point stands for the end.
    const double endE = t.m_east[t.vertexCount], endN = t.m_north[t.vertexCount];
    const bool closed = std::hypot(endE - t.m_east[0], endN - t.m_north[0]) < interval;
    if (!(closed && generatedCount >= 2)) {
        // With length 10 and interval 3, points fall at 0, 3, 6 and 9, and s leaves the loop at
        // 12. The overshoot is 2 / 3 > 0.5, so 9 lies within half an interval of the end and is
        // moved onto it. With interval 4 the points are 0, 4 and 8, the overshoot is exactly 0.5,
        // and a new point is added at 10.
        if ((s - length) / interval > 0.5 && generatedCount > 1) {
            // Index g_pointCount holds the last point because points are stored from 1; only its
            // coordinates and height are overwritten.
            RandomPoint& p = WritePoints()[g_pointCount];
            p.x = endN;
            p.y = endE;
            p.z = endLevel;
            if (g_traceCreateDxf == 1) {
                DxfElement& el = Elements()[g_dxfElementCount];
                el.pen = DXF_PEN_DRAW;
                el.x = el.sourceX = endN;
                el.y = el.sourceY = endE;
                el.z = endLevel;
            }
        } else {
            EmitPoint(endE, endN, endLevel, false);
        }
    }
    // OnUndoPoints compares against this count to tell whether any points came or went since.
    pointCountAfterGeneration = g_pointCount;
    g_dataChanged = -1;
    return generatedCount;
}

int32_t CRasterTraceDlg::GeneratePointsAtChanges() {
    const RasterTracer& t = g_rasterTracer;
    const double length = t.PolylineLength(t.vertexCount);
    const double interval = g_tracePointInterval;
    if (!(length > 0.0) || !(interval > 0.0) || RefusePointsAlongLine(length / interval, "")) return 0;
    if (!MakeRoom(static_cast<int32_t>(length / interval) + t.vertexCount + 10)) return 0;
    double prev = 0.0, acc = 0.0;
    for (int32_t i = 0; i <= t.vertexCount; ++i) {
        acc += std::fabs(t.TurnAngleAt(i));
        if (!(acc > judgingAngle || i == 0 || i == t.vertexCount)) continue;
        const double d = t.PolylineLength(i);
        if (d - prev > interval) {
            // A span of whole intervals gets its points at the interval, as a span of one
            // gets none; only a span measurably longer needs one more. Lengths summed from
            // coordinates far from the origin carry their rounding.
            int32_t m = static_cast<int32_t>((d - prev) / interval);
            // The tolerance grows with coordinate size: near a million it is about 1e-8.
            const double rounding = 1e-14 * (std::fabs(t.m_east[i]) + std::fabs(t.m_north[i]) + d);
            if (m > 0 && d - prev - m * interval <= rounding) --m;
            const double step = (d - prev) / (m + 1);
            for (int32_t j = 1; j <= m; ++j) {
                const double s = prev + j * step;
                double e = 0.0, n = 0.0;
                t.PointAtDistance(s, e, n);
                EmitPoint(e, n, ElevationAt(s, length), false);
            }
        }
        EmitPoint(t.m_east[i], t.m_north[i], ElevationAt(d, length), i == 0);
        // The sum restarts at every kept vertex, so small turns spread over several vertices add
        // up until they pass judgingAngle.
        acc = 0.0;
        prev = d;
    }
    // A closed line: its end repeats its start as a point, not as a vector vertex.
    const double first = std::hypot(t.m_east[1] - t.m_east[0], t.m_north[1] - t.m_north[0]);
    const double gap = std::hypot(t.m_east[t.vertexCount] - t.m_east[0],
                                  t.m_north[t.vertexCount] - t.m_north[0]);
    // With a first segment of 5 and an end 0.5 from the start, 0.5 < 1 and the last point goes.
    // Its element stays.
    if (generatedCount > 2 && gap < 0.2 * first) {
        --g_pointCount;
        --generatedCount;
        SetPointEndMarker();
    }
    pointCountAfterGeneration = g_pointCount;
    g_dataChanged = -1;
    return generatedCount;
}

void CRasterTraceDlg::OnGeneratePoints() {
    // Both generators count up from this zero and read it when deciding on the end point.
    generatedCount = 0;
    g_toolMode = MODE_NONE;
    g_dragState = 0;
    controls.startDown = controls.addDown = controls.cutDown = false;
    // With level 100 and end value 5, mode 1 ends at 105, mode 2 ends at 5, and any other mode
    // stays flat at 100.
    switch (elevationMode) {
    case 1:
        endLevel = g_traceLevel + g_traceEndValue;
        break;
    case 2:
        endLevel = g_traceEndValue;
        break;
    default:
        endLevel = g_traceLevel;
        break;
    }
    RasterTracer& t = g_rasterTracer;
    if (t.vertexCount > 0) {
        elementCountBefore = g_dxfElementCount;
        // The value -1 tells OnUndoPoints that no elements belong to a generation.
        elementCountAfterGeneration = -1;
        if (changePoints)
            GeneratePointsAtChanges();
        else
            GeneratePointsAtInterval();
        if (generatedCount > 0) {
            elementCountAfterGeneration = g_dxfElementCount;
            if (elementCountAfterGeneration != elementCountBefore) NoteDxfStoreRewritten();
            // The new records are copied so that OnUndoPoints can check they are still unchanged.
            generatedRecords.assign(g_points + g_pointCount - generatedCount + 1,
                                    g_points + g_pointCount + 1);
            g_redrawMask = -1;
            savedVertexCount = t.vertexCount;
            // A zero count means no line is held; savedVertexCount lets an undo bring the line
            // back.
            t.vertexCount = 0;
            FullRepaintView();
        }
    }
    UpdateControls();
    g_pointsPresent = g_pointCount > 0 ? -1 : 0;
}

void CRasterTraceDlg::OnUndoPoints() {
    controls.startDown = controls.addDown = controls.cutDown = false;
    controls.status.clear();
    g_toolMode = MODE_NONE;
    g_dragState = 0;
    // Once points came, went or were edited since, cutting the count back would drop others.
    const bool still = generatedCount != 0 && g_pointCount == pointCountAfterGeneration &&
                       PointsAfterStill(g_pointCount - generatedCount, generatedRecords);
    // Taking the points away would leave the TIN or the outline pointing past the last one.
    if (still && PointsAfterReferenced(std::max(g_pointCount - generatedCount, 0))) {
        ShowMessage("発生させた点を三角網か外周が使っているため、取り消せません。", "", msg::kOk | msg::kIconWarning);
        UpdateControls();
        return;
    }
    if (still) {
        RasterTracer& t = g_rasterTracer;
        if (savedVertexCount > 0) t.vertexCount = savedVertexCount;
        g_pointCount = std::max(g_pointCount - generatedCount, 0);
        if (g_pointCount < 1) g_pointsPresent = 0;
        SetPointEndMarker();
        t.direction = -1;
        // The elements of the generation go only while nobody added or removed any since;
        // whatever count that generation left behind is what is compared.
        if (elementCountAfterGeneration >= 0 && g_dxfElementCount == elementCountAfterGeneration &&
            elementCountBefore <= g_dxfElementCount) {
            g_dxfElementCount = std::max(elementCountBefore, 0);
            NoteDxfStoreRewritten();
        }
        g_dataChanged = -1;
        g_redrawMask = -1;
        FullRepaintView();
        pointCountAfterGeneration = 0;
        generatedCount = 0;
        generatedRecords.clear();
        elementCountAfterGeneration = -1;
    }
    // A failed check reaches this point too, and after that the traced line can no longer be
    // brought back.
    savedVertexCount = 0;
    UpdateControls();
}
