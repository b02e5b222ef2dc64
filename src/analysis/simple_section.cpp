/*
 * The quick ground profile along a two-click line, and the view state of its window.
 * OnSimpleSectionPick sets S on the first click. On the second it cuts the line through the TIN in
 * segment form when there are more than 3 edges, else from the band points, and hands the result
 * to the window through the LineTools callbacks. The view functions read g_profile.right, centre
 * the frame on its ranges and set the spans, zoom and grid. Stored mode reads stored sections by
 * number into g_profile instead, and typed field texts pass through the Apply functions, which
 * refuse bad values and change nothing.
 */
#include "analysis/simple_section.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "analysis/section_profile.h"
#include "model/geometry.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/input.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "section/section_calc.h"
#include "section/section_frame.h"
#include "shell/tool_mode.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

LinePoint g_towerStart;
LinePoint g_towerEnd;
LinePoint g_pickedLineStart;
LinePoint g_pickedLineEnd;
int32_t g_profileFromPoints = 0;
SectionWindowRect g_simpleSectionWndRect = {0, 0, 0, 0};

namespace {
// True while the window pages stored sections; SwapSimpleSectionLine then leaves S, E and the
// profile to the stored records' swap.
bool g_storedMode = false;

LinePoint ProfilePoint(int32_t i) {
    return {g_profile.right.x[i], g_profile.right.y[i], g_profile.right.z[i]};
}

// Clamping keeps every loop inside the arrays; a negative count gives 0, so those loops run no
// times.
int32_t RightCount() { return std::clamp(g_profile.right.count, 0, kProfileMaxPoints); }

// The first Add sets both min and max; with nothing added every bound stays 0 and `any` stays
// false.
struct Ranges {
    double dMin = 0, dMax = 0, hMin = 0, hMax = 0;
    bool any = false;
    void Add(double d, double h) {
        if (!any) {
            dMin = dMax = d, hMin = hMax = h, any = true;
            return;
        }
        dMin = std::min(dMin, d), dMax = std::max(dMax, d);
        hMin = std::min(hMin, h), hMax = std::max(hMax, h);
    }
};

// Entry 0 is the start point, so only entries 1..count are measured.
Ranges RightRanges() {
    Ranges r;
    for (int32_t i = 1; i <= RightCount(); ++i) r.Add(g_profile.right.dist[i], g_profile.right.z[i]);
    return r;
}

// Distances 10..70 and heights 100..110 give origins 40 and 105 and spans 60 and 10.
void SetCentre(SimpleSectionView& v, const Ranges& r) {
    v.frame.offsetOrigin = (r.dMin + r.dMax) / 2;
    v.frame.heightOrigin = (r.hMin + r.hMax) / 2;
    v.distanceSpan = r.dMax - r.dMin;
    v.heightSpan = r.hMax - r.hMin;
}

void ResetZoom(SimpleSectionView& v) {
    v.frame.zoom = 1;
    v.frame.offsetPan = 0;
    v.frame.heightPan = 0;
}

// With no profile points S and E keep their previous values.
void SetEndsFromProfile() {
    const int32_t n = RightCount();
    if (n < 1) return;
    g_towerStart = ProfilePoint(1);
    g_towerEnd = ProfilePoint(n);
}

// An empty function is a window that is not there, so Call does nothing and Ask answers false.
void Call(const std::function<void()>& f) {
    if (f) f();
}
bool Ask(const std::function<bool()>& f) { return f && f(); }

// Reads stored section k and makes it the shown line.
bool ShowStored(SimpleSectionView& v, int32_t k) {
    // The number is set before the read, so it changes even when the read fails.
    v.number = k;
    if (!ReadSimpleSection(k)) return false;
    SetEndsFromProfile();
    return true;
}
}  // namespace

LineToolWindows& LineTools() {
    static LineToolWindows windows;
    return windows;
}

bool SimpleSectionInStoredMode() { return g_storedMode; }

void SwapSimpleSectionLine() {
    using std::swap;
    // The line as picked always turns, stored mode or not.
    for (LinePoint* p : {&g_pickedLineStart, &g_pickedLineEnd}) swap(p->x, p->y);
    // A stored section shown (and S and E on its ends) is the route's: it turns with the
    // stored records.
    if (g_storedMode) return;
    for (LinePoint* p : {&g_towerStart, &g_towerEnd}) swap(p->x, p->y);
    // Along the same line from the same start, only the plan points turn.
    SectionProfile& p = g_profile;
    swap(p.x, p.y);
    swap(p.leftDirX, p.leftDirY);
    swap(p.rightDirX, p.rightDirY);
    for (ProfileSide* side : {&p.left, &p.right}) {
        // The left count is negative in segment form, hence abs; j starts at 0 so the start entry
        // turns too.
        const int32_t n = std::min(std::abs(side->count), kProfileMaxPoints);
        for (int32_t j = 0; j <= n; ++j) swap(side->x[j], side->y[j]);
    }
}
void SetSimpleSectionStoredMode(bool stored) { g_storedMode = stored; }

void ShowStoredSimpleSections() {
    g_storedMode = true;
    if (LineTools().showSimpleSection) LineTools().showSimpleSection(kSimpleSectionStored);
}

void OnSimpleSectionPick(int32_t flags, int32_t x, int32_t y) {
    // Releases with Control or Alt are not picks.
    if ((flags & kMouseFlagControl) || IsKeyDown(key::kAlt)) return;
    LinePoint p;
    bool found = false;
    // Shift or the bird's-eye view snaps to the nearest point; in the bird's-eye view a click on
    // no point is dropped. Otherwise the ground position is used with z left at 0.
    if ((flags & kMouseFlagShift) || g_birdsEyeOn) {
        const int32_t i = FindPointAtCursor(x, y, kPickRadius2);
        if (i > 0 && i <= g_pointCount) {
            p = {g_points[i].x, g_points[i].y, g_points[i].z};
            g_pickedPoint = i;
            found = true;
        } else if (g_birdsEyeOn) {
            return;
        }
    }
    if (!found) ClientToGround(x, y, p.x, p.y);

    // The state runs 0, 1, 2, then back to 1: the first click sets S, the second sets E and cuts,
    // and a further click starts a new line.
    g_linePickState = g_linePickState >= 2 ? 1 : g_linePickState + 1;
    if (g_linePickState == 1) {
        g_towerStart = p;
        g_redrawMask = 0;
        QuickRepaintView();
        return;
    }
    g_towerEnd = p;
    g_pickedLineStart = g_towerStart;
    g_pickedLineEnd = g_towerEnd;
    g_pickedPoint = 0;
    g_profileFromPoints = 0;
    // A TIN cut (segment form) when more than 3 edges exist, else the band points, flagged in
    // g_profileFromPoints.
    if (g_tinEdgeCount > 3) {
        CutTinProfile(g_towerStart.x, g_towerStart.y, g_towerEnd.x, g_towerEnd.y, 0);
    } else {
        CollectBandPoints(g_towerStart.x, g_towerStart.y, g_towerEnd.x, g_towerEnd.y);
        g_profileFromPoints = 1;
    }
    LineToolWindows& w = LineTools();
    // Fewer than 2 points is no profile: an open window is reloaded and the pick starts over.
    if (g_profile.right.count < 2) {
        if (Ask(w.simpleSectionOpen)) Call(w.reloadSimpleSection);
        g_linePickState = 0;
        g_redrawMask = 0;
        QuickRepaintView();
        return;
    }
    // The picked copies were taken first, so recalculation recuts the line as clicked, not the
    // moved ends.
    SetEndsFromProfile();
    g_storedMode = false;
    if (w.showSimpleSection) w.showSimpleSection(kSimpleSectionPicked);
    if (Ask(w.sagOpen)) Call(w.closeSag);
    g_redrawMask = 0;
    QuickRepaintView();
}

void UpdateSimpleSectionScale(SimpleSectionView& v) {
    UpdateSectionScale(v.frame, v.distanceSpan, v.heightSpan, kSimpleSectionScaleFactor);
}

// A span of 5000 gives 100; exactly 1000 still gives 10.
double SimpleSectionGridPitch(double distanceSpan) {
    if (distanceSpan > 10000) return 1000;
    if (distanceSpan > 1000) return 100;
    return 10;
}

void SimpleSectionWholeView(SimpleSectionView& v) {
    Ranges r = RightRanges();
    // Left entries count from 2 and only with a positive count of at least 2, so a segment-form
    // left adds nothing.
    if (g_profile.left.count >= 2) {
        const int32_t n = std::min(g_profile.left.count, kProfileMaxPoints);
        for (int32_t i = 2; i <= n; ++i) r.Add(g_profile.left.dist[i], g_profile.left.z[i]);
    }
    SetCentre(v, r);
    // A single point or an empty profile gets 50 by 50.
    if (v.distanceSpan < 0.001 && v.heightSpan < 0.001) {
        v.distanceSpan = v.heightSpan = 50;
    } else {
        // Distances 20..60 give span max(40, 2 × 60) = 120.
        v.distanceSpan = std::max(v.distanceSpan, 2 * std::max(std::fabs(r.dMin), std::fabs(r.dMax)));
    }
    ResetZoom(v);
}

// Stored mode always restarts at section 1 with the pick complete.
void ReloadSimpleSection(SimpleSectionView& v) {
    if (v.mode == kSimpleSectionStored) {
        ShowStored(v, 1);
        g_linePickState = 2;
    }
    const Ranges r = RightRanges();
    SetCentre(v, r);
    // The pitch comes from the right-only span, before the whole view widens it.
    v.frame.gridInterval = SimpleSectionGridPitch(v.distanceSpan);
    SimpleSectionWholeView(v);
}

bool RecalculateSimpleSection(SimpleSectionView& v) {
    CollectBandPoints(g_pickedLineStart.x, g_pickedLineStart.y, g_pickedLineEnd.x, g_pickedLineEnd.y);
    if (g_profile.right.count < 2) return false;
    SetCentre(v, RightRanges());
    if (v.distanceSpan < 0.001 && v.heightSpan < 0.001) v.distanceSpan = v.heightSpan = 50;
    // A 60 m range fits as 90 m, leaving margin at both ends.
    v.distanceSpan *= 1.5;
    ResetZoom(v);
    g_redrawMask = -1;
    return true;
}

bool StepSimpleSection(SimpleSectionView& v, int32_t step) {
    const int32_t last = std::max(1, g_simpleSectionCount);
    // The step is subtracted, so -1 moves forward; 64-bit arithmetic keeps an extreme step from
    // overflowing.
    const int64_t wanted = int64_t{v.number} - step;
    // From section 3 with step 5 the wanted number is -2, so section 1 is reread and false
    // returned.
    if (wanted < 1) {
        ShowStored(v, 1);
        SimpleSectionWholeView(v);
        return false;
    }
    // From section 3 with step -10 and 5 sections, 13 is clamped to 5.
    ShowStored(v, static_cast<int32_t>(std::min<int64_t>(wanted, last)));
    SimpleSectionWholeView(v);
    g_linePickState = 2;
    g_redrawMask = 0;
    return true;
}

bool TypeSimpleSectionNumber(SimpleSectionView& v, int32_t number) {
    // The current number is refused, so no reread or refit happens.
    if (number < 1 || number > g_simpleSectionCount || number == v.number) return false;
    ShowStored(v, number);
    SimpleSectionWholeView(v);
    g_linePickState = 2;
    g_redrawMask = 0;
    return true;
}

SimpleSectionTexts SimpleSectionTextLines() {
    SimpleSectionTexts t;
    const int32_t n = RightCount();
    if (n < 1) return t;
    const LinePoint s = ProfilePoint(1), e = ProfilePoint(n);
    // A value that shows as zero has no sign.
    const auto z = [](double value) { return UnsignedWhenZero(value, 3); };
    t.start = FormatString("S [ X= %.3f Y= %.3f Z= %.3f ]", z(s.x), z(s.y), z(s.z));
    t.end = FormatString("E [ X= %.3f Y= %.3f Z= %.3f ]", z(e.x), z(e.y), z(e.z));
    const double d = std::hypot(e.x - s.x, e.y - s.y);
    double slope = 0, rot = 0;
    // Below 0.01 m of plan distance, slope and bearing stay 0 rather than divide by almost
    // nothing.
    if (d >= 0.01) {
        // A 2 m rise over 50 m gives 4%.
        slope = (e.z - s.z) / d * 100;
        rot = ConvertDegreesDms(NorthAzimuthDegrees(s.x, s.y, e.x, e.y), 1);
    }
    t.span = FormatString("D= %.3fm P= %.3f%% Rot= %.4f", z(d), z(slope), UnsignedWhenZero(rot, 4));
    return t;
}

std::string SimpleSectionTitle(const SimpleSectionView& v) {
    if (v.mode != kSimpleSectionStored) return "簡易断面";
    // strnlen stops at the field's 20 bytes when the name fills it without a terminator; the bytes
    // are CP932.
    const std::string name(g_profile.name, strnlen(g_profile.name, sizeof g_profile.name));
    return "簡易断面 " + Cp932ToUtf8(name) + FormatString(" %.3f", UnsignedWhenZero(g_profile.distance, 3));
}

std::string SimpleSectionReadout(double d, double h, bool measuring, double d0, double h0) {
    // A value that shows as zero has no sign ("+0.000", never "-0.000").
    const auto z = [](double value) { return UnsignedWhenZero(value, 3); };
    if (!measuring) return FormatString("D:%+7.3f H:%7.3f", z(d), z(h));
    const double r = std::hypot(d - d0, h - h0);
    const double dv = h - h0;
    // The percentage is over the slope length r, not the horizontal: 3 across and 4 up give r 5
    // and P 80%.
    const double p = r < 0.01 ? 0 : dv / r * 100;
    return FormatString("D:%+7.3f H:%7.3f R:%.3fm P:%.3f%% V:%.3fm ", z(d), z(h), z(r), z(p), z(dv));
}

bool ApplySimpleSectionGrid(SimpleSectionView& v, double pitch) {
    // The negated test also refuses NaN.
    if (!(pitch >= 0 && pitch < 100000)) return false;
    v.frame.gridInterval = pitch;
    return true;
}

bool ApplySimpleSectionBandWidth(double width) {
    // Zero, negatives, NaN and infinity are refused.
    if (!(width > 0) || !std::isfinite(width)) return false;
    g_sectionBandWidth = width;
    return true;
}

bool TypeSimpleSectionGrid(SimpleSectionView& v, std::string_view text) {
    double pitch = 0;
    return ReadTypedNumber(text, "方眼", &pitch) && ApplySimpleSectionGrid(v, pitch);
}

bool TypeSimpleSectionExaggeration(std::string_view text, double* verticalScale) {
    double scale = 0;
    if (!ReadTypedNumber(text, "縦倍率", &scale)) return false;
    *verticalScale = ClampTypedVerticalScale(scale);
    return true;
}

bool TypeSimpleSectionBandWidth(std::string_view text) {
    double width = 0;
    return ReadTypedNumber(text, "抽出幅", &width) && ApplySimpleSectionBandWidth(width);
}

bool TypeSimpleSectionNumberText(SimpleSectionView& v, std::string_view text) {
    int32_t number = 0;
    return ReadTypedInteger(text, "断面No", &number) && TypeSimpleSectionNumber(v, number);
}

// The field is read again when left: a width finer than its decimals shows its own digits,
// or passing through would round it and recut a band profile.
std::string SimpleSectionBandWidthText() {
    const double w = g_sectionBandWidth;
    // Below 0.001 the field shows 5 decimals in width 7, else 3 decimals in width 5.
    return " " + (w < 0.001 ? FieldTextReadingBack(w, 7, 5, 32) : FieldTextReadingBack(w, 5, 3, 32));
}

void SimpleSectionWindowClosed() {
    g_profileFromPoints = 0;
    g_linePickState = 0;
    g_storedMode = false;
    g_redrawMask = 0;
    // Another tool mode chosen meanwhile is kept.
    if (g_toolMode == MODE_SIMPLE_SECTION) g_toolMode = MODE_NONE;
    QuickRepaintView();
}
