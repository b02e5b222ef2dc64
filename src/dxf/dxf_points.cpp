/*
 * Turns the picked background elements into random points and edits the points near them.
 * AddPointsFromDxf first weighs the likely count with ImpliedPointCount, then saves g_pointCount
 * and adds points at the marked crossings. Next it adds points by the add method: at vertices, by
 * the interval walk in AddPointsAlongElements, or at a text's elevation. It then copies every
 * record written after the saved count, so that CanUndoAddedPoints and UndoAddedPoints can tell
 * that nothing has changed since. Each addition goes through AddPoint, which fills the shared
 * g_editPoint template and appends it. SetPointsNearPick applies an action to the last added
 * points and then to the points found near the picked range.
 */
#include "dxf/dxf_points.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_store.h"
#include "model/geometry.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/window_state.h"
#include "pointedit/edit_point.h"
#include "pointedit/generated_points.h"
#include "pointedit/point_array.h"
#include "view/view_state.h"

namespace {

const DxfElement* Elements() { return g_dxfElementsBlock.Data(); }

// Element 0 never counts, and the index is held to both the count and the block's last slot, so a
// count larger than the block cannot read past it.
bool ValidElement(int32_t i) {
    return Elements() && i >= 1 && i <= g_dxfElementCount && i <= g_dxfElementsBlock.Size() - 1;
}

// At most 11 bytes of a CP932 text, never half a double-byte character.
void CopyPointName(char (&name)[12], std::string_view text) {
    // A lead byte takes two bytes. With ten single bytes followed by a lead byte, n reaches 10,
    // the step would make 12 > 11, and only 10 bytes are kept. A lead byte at the very end of the
    // text is also dropped.
    size_t n = 0;
    while (n < text.size() && n < 11) {
        const size_t step = IsCp932LeadByte(static_cast<unsigned char>(text[n])) ? 2 : 1;
        if (n + step > 11 || n + step > text.size()) break;
        n += step;
    }
    // The whole buffer is cleared first, so the name ends in zeros; at most 11 bytes are copied,
    // which keeps the last byte 0.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), n);
}

// The name of points made from element i: its layer's name (without the line end the
// table keeps) when asked for and the element has a layer, else the new-point name.
std::string_view NameFor(const DxfPointSettings& s, int32_t element) {
    // The layer number must lie within both the layer count and the table's size before its name
    // is read.
    if (s.m_nameFromLayer && g_dxfLayerCount >= 1 && ValidElement(element)) {
        const int32_t layer = Elements()[element].layer;
        if (layer >= 1 && layer <= std::min(g_dxfLayerCount, kMaxDxfLayers)) return DxfLayerName(layer);
    }
    return g_newPointName;
}

// Appends the template at (x, y, z) named `name`; its number, or 0 when the array is full.
int32_t AddPoint(double x, double y, double z, std::string_view name) {
    g_editPoint.x = x;
    g_editPoint.y = y;
    g_editPoint.z = z;
    // A new point takes the invalid flag and plot mode set for new points, with the outside flag
    // cleared.
    g_editPoint.invalid = static_cast<int16_t>(g_newPointInvalid);
    g_editPoint.outside = 0;
    g_editPoint.plotKind = static_cast<int16_t>(g_newPointPlotMode);
    CopyPointName(g_editPoint.name, name);
    const int32_t i = AppendEditPoint();
    if (i == 0) return 0;
    // The appended point's number becomes the new count.
    g_pointCount = i;
    g_pointsPresent = -1;
    return i;
}

// The element must be valid. The point takes the window's elevation, not the element's own z.
int32_t AddAtElement(const DxfPointSettings& s, int32_t element, std::string_view name) {
    const DxfElement& e = Elements()[element];
    return AddPoint(e.x, e.y, s.m_elevation, name);
}

void ApplyAction(const DxfPointSettings& s, DxfPointAction action, RandomPoint& p) {
    switch (action) {
        case DXF_POINTS_UNUSED:
            p.invalid = 1;
            break;
        case DXF_POINTS_USED:
            p.invalid = 0;
            break;
        case DXF_POINTS_RENAME:
            CopyPointName(p.name, s.m_pointName);
            break;
    }
}

// A square test: a point offset by (j, j) counts although it lies j·√2 away.
bool InBox(const RandomPoint& p, const DxfElement& e, double j) {
    return std::fabs(p.x - e.x) <= j && std::fabs(p.y - e.y) <= j;
}

void Redraw() {
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

}  // namespace

bool ReadElevationText(std::string_view text, double* value) { return ParseNumberFieldWithUnit(text, "m", value); }

void SetIntervalFromText(DxfPointSettings& s, const std::string& text) {
    double v = 0;
    // Zero, a negative value or an unreadable text leaves the old interval.
    if (ReadTypedNumber(text, "間隔", &v) && v > 0) s.m_interval = v;
}

void SetElevationFromText(DxfPointSettings& s, const std::string& text) {
    ReadTypedNumber(text, "標高", &s.m_elevation);
}

void SetJudgeDistanceFromText(DxfPointSettings& s, const std::string& text) {
    double v = 0;
    if (ReadTypedNumber(text, "判定距離", &v)) s.m_judgeDistance = std::fabs(v);
}

namespace {

// Plan lengths of each step first→first+1 … last−1→last, whatever the pens; z is ignored.
double PathLength(int32_t first, int32_t last) {
    const DxfElement* el = Elements();
    double total = 0;
    for (int32_t i = first; i < last; ++i) total += std::hypot(el[i + 1].x - el[i].x, el[i + 1].y - el[i].y);
    return total;
}

// The points the picked range at the interval makes, from its length alone: one per
// interval and one per vertex, never fewer than the walk makes.
double ImpliedPointCount(const DxfPointSettings& s) {
    if (s.m_addMethod != DXF_ADD_INTERVAL && s.m_addMethod != DXF_ADD_BOTH) return 0;
    if (!ValidElement(g_pickedDxfElement) || !ValidElement(g_pickedDxfFirst) || !ValidElement(g_pickedDxfLast) ||
        g_pickedDxfFirst > g_pickedDxfLast)
        return 0;
    // For example, first 5 and last 8 give 4 vertices; a 95 m path at a 10 m interval gives 9.5 +
    // 4 = 13.5. At an interval of 1 mm or less the walk makes no interval points, so only the
    // vertices count.
    const double vertices = double{1} + g_pickedDxfLast - g_pickedDxfFirst;
    if (!(s.m_interval > 0.001)) return vertices;
    return PathLength(g_pickedDxfFirst, g_pickedDxfLast) / s.m_interval + vertices;
}

}  // namespace

int32_t AddPointsAlongElements(DxfPointSettings& s, int32_t method, int32_t first, int32_t last,
                               double interval) {
    // An invalid or reversed range adds nothing and returns the current count.
    if (!ValidElement(first) || !ValidElement(last) || first > last) return g_pointCount;
    const DxfElement* el = Elements();
    // A single element has no length: only the both-method adds its point, and the interval method
    // adds none.
    if (first == last) {
        if (method == DXF_ADD_BOTH) AddAtElement(s, first, NameFor(s, first));
        return g_pointCount;
    }
    const double total = PathLength(first, last);
    // A path shorter than one interval gets just its two end points under either method, so
    // interior vertices are skipped even with the both-method.
    if (total < interval) {
        AddAtElement(s, first, NameFor(s, first));
        AddAtElement(s, last, NameFor(s, last));
        return g_pointCount;
    }
    // toNext is the distance from vertex k to the next interval point, and fromStart is that
    // point's distance from the range's start. After each segment toNext is rebuilt as fromStart −
    // walked, so errors do not pile up. At interval 10 with segments of 6 and 8: the first segment
    // makes no point and toNext becomes 4; the second makes a point 4 along, and toNext becomes 20
    // − 14 = 6.
    double toNext = interval, fromStart = interval, walked = 0;
    int32_t madeAtVertex = 0;
    std::string name(NameFor(s, first));
    for (int32_t k = first; k < last; ++k) {
        // The first vertex always gets a point, and interior vertices only with the both-method.
        // The name changes only here, so the interval method names every point after the first
        // element.
        if (k == first || method == DXF_ADD_BOTH) {
            name = std::string(NameFor(s, k));
            AddAtElement(s, k, name);
        }
        const double dx = el[k + 1].x - el[k].x, dy = el[k + 1].y - el[k].y;
        const double len = std::hypot(dx, dy);
        if (interval > 0.001) {
            // A point within a millimetre of a vertex is the vertex's point. Without vertex
            // points it is made there, once, or the run would skip a whole interval; one
            // within a millimetre of either end's point is that point.
            const bool vertexPoints = method == DXF_ADD_BOTH;
            auto atVertex = [&](int32_t v) {
                const auto atEnd = [&](int32_t end) { return std::hypot(el[v].x - el[end].x, el[v].y - el[end].y) < 0.001; };
                if (vertexPoints || v == madeAtVertex || atEnd(first) || atEnd(last)) return;
                AddPoint(el[v].x, el[v].y, s.m_elevation, name);
                madeAtVertex = v;
            };
            if (len >= 0.001) {
                // The next interval point falls on vertex k itself.
                if (std::fabs(toNext) < 0.001) atVertex(k);
                while (toNext < len) {
                    // A point at least a millimetre from both ends is interpolated. One within a
                    // millimetre of the far end becomes vertex k+1's point. One within a
                    // millimetre of vertex k adds nothing, since that case was handled before the
                    // loop.
                    if (std::fabs(toNext) >= 0.001 && std::fabs(len - toNext) >= 0.001)
                        AddPoint(el[k].x + dx * toNext / len, el[k].y + dy * toNext / len, s.m_elevation, name);
                    else if (std::fabs(toNext) >= 0.001)
                        atVertex(k + 1);
                    toNext += interval;
                    fromStart += interval;
                }
            } else {
                // A line drawn with vertices under a millimetre apart still carries the run:
                // its length counts, and a point falling on such a step is its end's point.
                while (toNext < len) {
                    // Each interval point that falls on such a step is placed at the step's end
                    // vertex, at most once per vertex.
                    atVertex(k + 1);
                    toNext += interval;
                    fromStart += interval;
                }
            }
            walked += len;
            toNext = fromStart - walked;
        }
        // The range's end has its point whatever the length of its last segment.
        if (k + 1 == last) AddAtElement(s, last, NameFor(s, last));
    }
    return g_pointCount;
}

void AddPointsFromDxf(DxfPointSettings& s) {
    // Refused before anything is added: a millimetre interval along kilometres of drawing
    // would otherwise try hundreds of millions of points with no way to stop.
    if (RefusePointsAlongLine(ImpliedPointCount(s) + g_dxfMarkedPoints.size(), "")) return;
    // The count before the addition: the undo cuts back to it, and the records after it are copied
    // below.
    s.m_savedPointCount = g_pointCount;
    ShowWaitCursor(true);
    s.m_addedPoints.clear();
    for (const DxfMarkedPoint& m : g_dxfMarkedPoints) {
        const int32_t i = AddPoint(m.x, m.y, s.m_elevation, "");
        if (i != 0) s.m_addedPoints.push_back(i);
    }
    if (ValidElement(g_pickedDxfElement) && ValidElement(g_pickedDxfFirst) &&
        ValidElement(g_pickedDxfLast)) {
        switch (s.m_addMethod) {
            case DXF_ADD_INTERVAL:
            case DXF_ADD_BOTH:
                AddPointsAlongElements(s, s.m_addMethod, g_pickedDxfFirst, g_pickedDxfLast, s.m_interval);
                break;
            case DXF_ADD_VERTICES:
                for (int32_t i = g_pickedDxfFirst; i <= g_pickedDxfLast; ++i)
                    AddAtElement(s, i, NameFor(s, i));
                break;
            case DXF_ADD_TEXT_Z: {
                const DxfElement& e = Elements()[g_pickedDxfElement];
                if (e.pen == DXF_PEN_TEXT) {
                    // The text field may fill its whole size with no terminator, so strnlen bounds
                    // the read.
                    const std::string text(e.text, strnlen(e.text, sizeof e.text));
                    double z = 0;
                    if (ReadElevationText(text, &z)) {
                        AddPoint(e.x, e.y, z, NameFor(s, g_pickedDxfElement));
                    } else {
                        ShowMessage("文字「" + Cp932ToUtf8(text) + "」は標高の数値ではありません", "",
                                    msg::kOk | msg::kIconWarning);
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    ShowWaitCursor(false);
    if (g_pointCount != s.m_savedPointCount) g_dataChanged = -1;
    s.m_countAfterAdd = g_pointCount;
    s.m_addedRecords.clear();
    // The records from saved + 1 to the new count; CanUndoAddedPoints compares them with what the
    // array holds later.
    for (int32_t i = std::max(s.m_savedPointCount, 0) + 1; i <= g_pointCount; ++i)
        s.m_addedRecords.push_back(g_points[i]);
    s.m_canUndo = true;
    Redraw();
}

bool CanUndoAddedPoints(const DxfPointSettings& s) {
    // The count must still equal the count after the addition, and the records after the saved
    // count must still match the copies.
    return s.m_canUndo && g_pointCount == s.m_countAfterAdd &&
           PointsAfterStill(s.m_savedPointCount, s.m_addedRecords);
}

bool UndoAddedPoints(DxfPointSettings& s) {
    // Once points came or went by other means, cutting back to the saved count would
    // drop or keep the wrong points.
    if (!CanUndoAddedPoints(s)) return false;
    // Nor while the TIN or the outline holds one of them: they would name points gone.
    if (PointsAfterReferenced(std::max(s.m_savedPointCount, 0))) {
        ShowMessage("追加した点を三角網か外周が使っているため、取り消せません。", "", msg::kOk | msg::kIconWarning);
        return false;
    }
    // A saved count below 1 leaves no points at all, so the count and the present flag both go to
    // 0.
    g_pointCount = s.m_savedPointCount;
    if (g_pointCount < 1) {
        g_pointCount = 0;
        g_pointsPresent = 0;
    }
    // An end marker goes in the slot after the last kept point.
    if (WritePoints().Data()) WritePoints()[g_pointCount + 1].hidden = kEndMarker;
    // Clearing the state refuses a second undo of the same addition.
    s.m_savedPointCount = 0;
    s.m_canUndo = false;
    s.m_addedPoints.clear();
    s.m_addedRecords.clear();
    Redraw();
    return true;
}

int32_t SetPointsNearRange(const DxfPointSettings& s, DxfPointAction action, int32_t first,
                           int32_t last) {
    if (!ValidElement(first) || !ValidElement(last) || !g_points) return 0;
    const DxfElement* el = Elements();
    const double j = s.m_judgeDistance;
    int32_t result = 0;
    // Each point is tested against every element's box and against the step to the next element,
    // whatever the pens. A point near several elements gets the action once for each.
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        RandomPoint& pt = WritePoints()[p];
        for (int32_t i = first; i <= last; ++i) {
            bool hit = InBox(pt, el[i], j);
            if (!hit && i < last) {
                double distance, fx, fy;
                int cls = 0;
                const int rc = PointToSegment(el[i].x, el[i].y, el[i + 1].x, el[i + 1].y, pt.x, pt.y, j,
                                              &distance, &fx, &fy, &cls);
                hit = (rc == kGeomOk || rc == kGeomWithinTolerance) && distance <= j && cls != 0;
            }
            if (hit) {
                ApplyAction(s, action, pt);
                result = 1;
            }
        }
    }
    return result;
}

int32_t SetPointsBetweenEnds(const DxfPointSettings& s, DxfPointAction action, int32_t first,
                             int32_t last) {
    if (first == last) return SetPointsNearRange(s, action, first, last);
    if (!ValidElement(first) || !ValidElement(last) || !g_points) return 0;
    const DxfElement* el = Elements();
    // The lowest-numbered point whose box holds the element.
    auto lowest = [&](const DxfElement& e) {
        for (int32_t p = 1; p <= g_pointCount; ++p)
            if (InBox(g_points[p], e, s.m_judgeDistance)) return p;
        return 0;
    };
    const int32_t p1 = lowest(el[first]), p2 = lowest(el[last]);
    if (p1 == 0 || p2 == 0) return 0;
    // Every point numbered between the two found points gets the action, wherever it lies. With p1
    // = 40 and p2 = 12, points 12 to 40 change, 29 in all.
    for (int32_t p = std::min(p1, p2); p <= std::max(p1, p2); ++p) ApplyAction(s, action, WritePoints()[p]);
    return 1;
}

int32_t SetPointsNearPick(DxfPointSettings& s, DxfPointAction action) {
    ShowWaitCursor(true);
    // The last addition's points come first, even those far from the pick; numbers beyond the
    // current count are skipped.
    for (int32_t i : s.m_addedPoints)
        if (WritePoints().Data() && i >= 1 && i <= g_pointCount) ApplyAction(s, action, WritePoints()[i]);
    int32_t result = 0;
    if (ValidElement(g_pickedDxfElement))
        result = s.m_simpleSearch ? SetPointsBetweenEnds(s, action, g_pickedDxfFirst, g_pickedDxfLast)
                                  : SetPointsNearRange(s, action, g_pickedDxfFirst, g_pickedDxfLast);
    ShowWaitCursor(false);
    // Only a find near the pick marks the data changed; changing just the added points does not.
    if (result == 1) g_dataChanged = -1;
    Redraw();
    return result;
}
