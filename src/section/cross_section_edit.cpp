/*
 * Connects the cross-section editor's mouse, menu and dialog actions to the section records of the
 * current section (`g_currentSection`). A point is named by a signed code: negative for a left
 * point, positive for a right one, 0 for the centre. The code lives in `g_sectionSelectedPoint`,
 * and the hit globals mark which side's point is shown as chosen. `FillSectionPointEdit` must run
 * first, since it loads the chosen point into `g_sectionPointCopy`. The two `Apply...` functions
 * then edit that copy and write it back with `SetSectionPointFromEdit`. The release handlers set
 * the selection, run the caller's dialog, and clear the selection again.
 */
#include "section/cross_section_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/number_field.h"
#include "section/section_defaults.h"
#include "section/section_point_edit.h"
#include "section/section_records.h"

SectionPixel g_sectionCursorPos;

namespace {

// Gives a section only for indices 1 to `g_crossSectionCount`, so every caller quietly does
// nothing when no section is shown.
CrossSection* Shown(int32_t n) { return n >= 1 && n <= g_crossSectionCount ? GetCrossSection(n) : nullptr; }

std::string Fixed73(double v) {
    char buf[64];
    // Seven wide with three decimals, for example 2.5 gives "  2.500". A value that rounds to zero
    // at three places prints without a minus sign.
    std::snprintf(buf, sizeof buf, "%7.3f", UnsignedWhenZero(v, 3));
    return buf;
}

bool ParseNumber(const std::string& text, double& out) { return ParseNumberField(text, &out); }

}  // namespace

void CurrentSectionSides(std::vector<SectionWorld>& left, std::vector<SectionWorld>& right) {
    left.clear();
    right.clear();
    const CrossSection* s = Shown(g_currentSection);
    if (s == nullptr) return;
    // Entry 0 of `points` is never read. A side count larger than the stored points is cut down to
    // what is held.
    const int32_t n = static_cast<int32_t>(s->points.size()) - 1;
    for (int32_t i = 1; i <= std::min(s->leftCount, n); ++i)
        left.push_back({s->points[i].leftOffset, s->points[i].leftHeight});
    for (int32_t j = 1; j <= std::min(s->rightCount, n); ++j)
        right.push_back({s->points[j].rightOffset, s->points[j].rightHeight});
}

std::vector<SectionPolyline> SectionLinePieces(int32_t section) {
    std::vector<SectionPolyline> out;
    const CrossSection* s = Shown(section);
    if (s == nullptr) return out;
    const int32_t n = static_cast<int32_t>(s->points.size()) - 1;
    for (int side = 0; side < 2; ++side) {
        const int32_t count = std::min(side == 0 ? s->leftCount : s->rightCount, n);
        SectionPolyline line;
        // The centre (0, section height) starts each side's line unless `centreEstimated` is 1. A
        // side with no points then gives an empty line, which is dropped.
        if (s->centreEstimated != 1) line.points.push_back({0.0, s->height});
        for (int32_t i = 1; i <= count; ++i) {
            const SectionPoint& p = s->points[i];
            line.points.push_back(side == 0 ? SectionWorld{p.leftOffset, p.leftHeight}
                                            : SectionWorld{p.rightOffset, p.rightHeight});
        }
        if (!line.points.empty()) out.push_back(std::move(line));
    }
    return out;
}

int32_t HitTestSectionPoint(const SectionFrame& frame, double radius, int32_t x, int32_t y) {
    // Cleared first, so a miss, or no section being shown, leaves no point marked on either side.
    g_sectionHitLeftPoint = 0;
    g_sectionHitRightPoint = 0;
    if (g_sectionViewCount < 1 || Shown(g_currentSection) == nullptr) return 0;
    std::vector<SectionWorld> left, right;
    CurrentSectionSides(left, right);
    const SectionHit hit = HitTestSectionPoints(frame, radius, x, y, left, right);
    g_sectionHitLeftPoint = hit.left;
    g_sectionHitRightPoint = hit.right;
    return hit.code;
}

void ApplySectionPopupItem(SectionPopupItem item) {
    switch (item) {
    // Zoom and move change only the view mode and keep any edit mode. Add and modify clear the
    // view mode.
    case SectionPopupItem::ZoomBox: g_sectionViewMode = kSectionViewZoomBox; break;
    case SectionPopupItem::Move: g_sectionViewMode = kSectionViewMove; break;
    case SectionPopupItem::AddPoints:
        g_sectionEditMode = kSectionEditAdd;
        g_sectionViewMode = 0;
        break;
    case SectionPopupItem::ModifyPoints:
        g_sectionEditMode = kSectionEditModify;
        g_sectionViewMode = 0;
        break;
    case SectionPopupItem::Release:
        g_sectionEditMode = 0;
        g_sectionViewMode = 0;
        g_sectionSelectedPoint = 0;
        break;
    }
}

// `grabbed` is the signed code of a dragged point, or 0 for a click. A click inserts a point only
// when `inside` is true. Returns the code that was edited, or 0 when nothing was.
int32_t SectionAddRelease(int32_t grabbed, SectionWorld at, bool inside, const std::function<bool()>& runDialog) {
    CrossSection* s = Shown(g_currentSection);
    if (s == nullptr) return 0;
    bool inserted = false;
    SectionPoint before{};
    if (grabbed != 0) {
        const int32_t i = std::abs(grabbed);
        // The index comes from a code chosen earlier, so it is checked against the points the
        // section still holds.
        if (i >= static_cast<int32_t>(s->points.size())) return 0;
        // Taken before the move, so that a cancelled dialog can restore the point.
        before = s->points[i];
        g_sectionSelectedPoint = grabbed;
        MoveSelectedSectionPoint(at.offset, at.height);
    } else if (inside) {
        g_sectionSelectedPoint = InsertSectionPoint(at.offset, at.height);
        inserted = g_sectionSelectedPoint != 0;
    }
    const int32_t code = g_sectionSelectedPoint;
    if (code != 0) {
        // With no dialog the change counts as not registered and is undone.
        const bool registered = runDialog ? runDialog() : false;
        if (!registered) {
            if (inserted) {
                DeleteSectionPoint(code);
            } else if (CrossSection* now = Shown(g_currentSection);
                       now != nullptr && std::abs(code) < static_cast<int32_t>(now->points.size())) {
                // The drag is undone; the point stays where it was, its plan position too: a
                // point off the cut line (a mesh node within its millimetre) is not put on it.
                SectionPoint& p = now->points[std::abs(code)];
                // A positive code is a right point, so only that side's fields are put back.
                if (code > 0) {
                    p.rightOffset = before.rightOffset, p.rightHeight = before.rightHeight;
                    p.rightX = before.rightX, p.rightY = before.rightY;
                } else {
                    p.leftOffset = before.leftOffset, p.leftHeight = before.leftHeight;
                    p.leftX = before.leftX, p.leftY = before.leftY;
                }
            }
            RecalcSectionExtents();
        }
    }
    // Cleared on every path, so the next hit test or spin starts with no selection.
    g_sectionSelectedPoint = 0;
    return code;
}

int32_t SectionModifyRelease(int32_t hit, const std::function<bool()>& runDialog) {
    g_sectionSelectedPoint = hit;
    if (hit != 0 && runDialog) runDialog();
    g_sectionSelectedPoint = 0;
    return hit;
}

bool FillSectionPointEdit(SectionPointEditValues& v) {
    const CrossSection* s = Shown(g_currentSection);
    if (s == nullptr) return false;
    const int32_t code = g_sectionSelectedPoint;
    const int32_t i = std::abs(code);
    char title[64];
    // The index must be held by the vector and also lie within the side's count. A code past
    // either limit returns false at the check below instead of opening the centre.
    if (code != 0 && i < static_cast<int32_t>(s->points.size()) && i <= (code > 0 ? s->rightCount : s->leftCount)) {
        g_sectionPointCopy = s->points[i];
        if (code > 0) {
            g_sectionHitRightPoint = i;
            g_sectionHitLeftPoint = 0;
            std::snprintf(title, sizeof title, "測点編集 右 %d", i);
        } else {
            g_sectionHitLeftPoint = i;
            g_sectionHitRightPoint = 0;
            std::snprintf(title, sizeof title, "測点編集 左 %d", i);
        }
        v.title = title;
        // The distance is shown unsigned, because left offsets are kept negative.
        v.distance = Fixed73(std::fabs(code > 0 ? g_sectionPointCopy.rightOffset : g_sectionPointCopy.leftOffset));
        v.height = Fixed73(code > 0 ? g_sectionPointCopy.rightHeight : g_sectionPointCopy.leftHeight);
        v.showDistance = true;
        return true;
    }
    if (code != 0) return false;
    v.title = "測点編集 センター";
    // For the centre, the copy gets offset 0 and both heights at the section's centre height. The
    // distance field is hidden.
    g_sectionPointCopy = SectionPoint{};
    g_sectionPointCopy.leftHeight = g_sectionPointCopy.rightHeight = s->height;
    v.height = Fixed73(s->height);
    v.distance = Fixed73(0.0);
    v.showDistance = false;
    return true;
}

void ApplySectionPointDistance(SectionPointEditValues& v, const std::string& text, bool enter) {
    const CrossSection* s = Shown(g_currentSection);
    if (s == nullptr) return;
    const int32_t code = g_sectionSelectedPoint;
    // The centre's distance is always 0. Any typed text is ignored and its heights go back to the
    // section height.
    if (code == 0) {
        g_sectionPointCopy.leftOffset = g_sectionPointCopy.rightOffset = 0.0;
        g_sectionPointCopy.leftHeight = g_sectionPointCopy.rightHeight = s->height;
        v.distance = Fixed73(0.0);
    } else {
        double d = std::fabs(code > 0 ? g_sectionPointCopy.rightOffset : g_sectionPointCopy.leftOffset);
        double typed = 0.0;
        // A value is taken only on Enter, and only if it parses, lies in the range from
        // `kSectionCentreGap` up to, but not including, 1000000, and keeps the side's points in
        // order. Otherwise the old distance is shown again. For example, 2.5 typed for left point
        // 3 stores -2.5.
        if (enter && ParseNumber(text, typed) && typed >= kSectionCentreGap && typed < 1000000.0 &&
            SectionDistanceKeepsOrder(g_currentSection, code, typed))
            d = typed;
        if (code > 0) g_sectionPointCopy.rightOffset = d;
        else g_sectionPointCopy.leftOffset = -d;
        v.distance = Fixed73(d);
    }
    SetSectionPointFromEdit(g_currentSection, code, g_sectionPointCopy);
    RecalcSectionExtents();
}

void ApplySectionPointHeight(SectionPointEditValues& v, const std::string& text, bool enter) {
    if (Shown(g_currentSection) == nullptr) return;
    const int32_t code = g_sectionSelectedPoint;
    // A code of 0 (the centre) edits only the copy's right height.
    double& h = code < 0 ? g_sectionPointCopy.leftHeight : g_sectionPointCopy.rightHeight;
    double typed = 0.0;
    if (enter && ParseNumber(text, typed) && typed > -100000.0 && typed < 100000.0) h = typed;
    v.height = Fixed73(h);
    SetSectionPointFromEdit(g_currentSection, code, g_sectionPointCopy);
    RecalcSectionExtents();
}

int32_t SpinSectionPoint(int32_t code, int32_t delta) {
    const CrossSection* s = Shown(g_currentSection);
    if (s == nullptr) return code;
    // A positive delta moves toward the left. Widening to 64 bits keeps `code - delta` from
    // overflowing before the clamp.
    const int64_t next = int64_t{code} - delta;
    // Clamped to run from -`leftCount` through the centre (0) to `rightCount`. For example, code 1
    // with delta 2 and 3 left points gives -1, which is left point 1.
    const int32_t out = static_cast<int32_t>(std::clamp<int64_t>(next, -int64_t{s->leftCount}, s->rightCount));
    g_sectionSelectedPoint = out;
    g_sectionHitLeftPoint = out < 0 ? -out : 0;
    g_sectionHitRightPoint = out > 0 ? out : 0;
    return out;
}

SectionPixel PlaceSectionPointEdit(SectionPixel anchor, int32_t w, int32_t h, int32_t screenW, int32_t screenH) {
    SectionPixel p;
    // The dialog goes 30 pixels below the anchor, unless it would then come within 40 pixels of
    // the bottom. For example, with anchor y 700, h 200 and screen height 768: 700 + 200 + 40 >
    // 768, so y becomes 470, above the anchor.
    p.y = screenH < anchor.y + h + 40 ? anchor.y - h - 30 : anchor.y + 30;
    p.x = std::max(10, anchor.x - w / 2);
    // The right-margin clamp comes last, so it wins when the dialog is too wide for both 10-pixel
    // margins.
    if (p.x + w > screenW - 10) p.x = screenW - w - 10;
    return p;
}

SectionColorEdit OpenSectionColorEdit() {
    SectionColorEdit e;
    // Keeps the 11 view colours as they were when the editor opened, so that Cancel can put them
    // back.
    std::copy(g_sectionViewColors, g_sectionViewColors + 11, e.opened);
    return e;
}

void CancelSectionColorEdit(const SectionColorEdit& edit) {
    std::copy(edit.opened, edit.opened + 11, g_sectionViewColors);
}

int32_t NearestStationMark(int32_t x, int32_t y, const std::vector<SectionPixel>& marks) {
    int32_t best = 0;
    int64_t bestD2 = 0;
    for (size_t i = 0; i < marks.size(); ++i) {
        const int64_t dx = int64_t{x} - marks[i].x;
        const int64_t dy = int64_t{y} - marks[i].y;
        const int64_t d2 = dx * dx + dy * dy;
        // The strict `<` keeps the first of equally near marks. Squared distances in 64 bits
        // cannot overflow for 32-bit pixel differences.
        if (best == 0 || d2 < bestD2) {
            best = static_cast<int32_t>(i + 1);
            bestD2 = d2;
        }
    }
    // The result is a 1-based mark index. A mark counts only within a squared distance of 5000,
    // about 70.7 pixels. Otherwise, or when the list is empty, the result is 0.
    return best != 0 && bestD2 <= 5000 ? best : 0;
}
