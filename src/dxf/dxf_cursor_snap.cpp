/*
 * Snaps a client pixel to the background drawing through the picking functions and keeps the
 * status bar in step. A miss or an absent drawing writes its words there. The next hit removes
 * them, but only if the status bar still shows them. LastWord is the state that Say and Unsay
 * share.
 */
#include "dxf/dxf_cursor_snap.h"

#include <string>

#include "dxf/dxf_picking.h"
#include "dxf/dxf_store.h"
#include "shell/status_text.h"

const char* const kDxfSnapNoDrawingText = "背景ＤＸＦがないためスナップできません";

namespace {
// The word this helper last left in the status bar; a later hit takes it away again, but
// never a text someone else wrote since.
std::string& LastWord() {
    static std::string word;
    return word;
}

void Say(const char* text) {
    LastWord() = text;
    SetStatusText(text);
}

void Unsay() {
    // Comparing with the current text leaves alone any status written by other code since.
    if (!LastWord().empty() && StatusText() == LastWord()) SetStatusText("");
    LastWord().clear();
}

bool HaveDrawing() {
    return g_dxfElementsBlock.Data() && g_dxfElementCount > 0 && g_dxfElementsBlock.Size() > 1;
}
}  // namespace

const char* DxfSnapMissText(DxfSnap kind) {
    switch (kind) {
        case DxfSnap::kEndPoint: return "近くにＤＸＦ端点がありません";
        case DxfSnap::kOnLine: return "近くにＤＸＦ線がありません";
        case DxfSnap::kCrossing: return "近くにＤＸＦ交点がありません";
    }
    // Reached only for a value outside the three kinds, giving an empty text.
    return "";
}

bool SnapCursorToDxf(DxfSnap kind, int32_t column, int32_t row, DxfSnapHit& hit) {
    // Cleared first, so every false return leaves a zeroed hit.
    hit = DxfSnapHit{};
    if (!HaveDrawing()) {
        Say(kDxfSnapNoDrawingText);
        return false;
    }
    // Receives the line point's height from FindNearestDxfLinePoint, which the snap does not use.
    double z = 0;
    int32_t found = 0;
    switch (kind) {
        case DxfSnap::kEndPoint:
            found = FindNearestDxfVertex(column, row, kDxfEndPointSnapRadius2, hit.x, hit.y, hit.column, hit.row);
            hit.element = found;
            break;
        case DxfSnap::kOnLine:
            found = FindNearestDxfLinePoint(column, row, hit.x, hit.y, z, hit.column, hit.row);
            hit.element = found;
            break;
        case DxfSnap::kCrossing:
            // Here found only signals success; the element comes back through the pointer.
            found = SnapToDxfIntersection(column, row, hit.x, hit.y, hit.column, hit.row, &hit.element);
            break;
    }
    if (found == 0) {
        // Cleared again because the finders may have written coordinates before returning 0.
        hit = DxfSnapHit{};
        Say(DxfSnapMissText(kind));
        return false;
    }
    Unsay();
    return true;
}
