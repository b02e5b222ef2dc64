/*
 * Runs the tunnel development tool: the dialog object holds the development axis, either two base
 * random points or a packed chain of free points, and edits it from view clicks, Delete/Backspace
 * keys and .RUT route files. Development, restore and the duplicate search are handed to model
 * functions together with the shared `state`. `g_tunnelDlg` marks the one open dialog.
 * `OnTunnelDevelopment` toggles it through the factory the window installs, and
 * `DrawTunnelOverlay` draws its axis over the view. A developed set of points is put back before
 * the dialog goes, whether it closes through `OnOK`, `OnClose` or the destructor.
 */
#include "analysis/tunnel_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "model/bridge_tunnel.h"
#include "model/duplicate_points.h"
#include "model/file_report.h"
#include "model/numeric_text.h"
#include "model/progress.h"
#include "model/point_followers.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_text.h"
#include "shell/command_routing.h"
#include "shell/tool_mode.h"
#include "view/pick_overlay.h"
#include "model/tin_grid_builder.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

// Set by the constructor and cleared by the destructor, so it is null whenever no dialog exists.
// The overlay, the command toggle and its update rule all test it.
CTunnelDevelopDlg* g_tunnelDlg = nullptr;

namespace {

// Installed by `SetTunnelWindowFactory`. While it is empty, the command can only close an open
// dialog, and the update rule disables it when none is open.
std::function<void()> g_tunnelWindowFactory;

// A chain point or random point counts as under the cursor only when its city-block distance is
// strictly below this.
constexpr int32_t kChainNear = 10;  // pixels, city-block
constexpr uint32_t kAxisPen = 0x4040FF;     // RGB(255, 64, 64)
constexpr uint32_t kAxisBrush = 0x00FFFF;   // RGB(255, 255, 0)
constexpr uint32_t kAxisStart = 0x0000FF;   // RGB(255, 0, 0)

struct Vec3 {
    double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A zero-length vector gives -1, so a degenerate direction never passes the `> 0.5` tests in
// `InsertChainPoint`.
double Cosine(Vec3 a, Vec3 b) {
    const double l = Length(a) * Length(b);
    return l > 0.0 ? Dot(a, b) / l : -1.0;
}
Vec3 Of(const TunnelChainPoint& p) { return {p.x, p.y, p.z}; }

struct ClientPos {
    int32_t x = 0, y = 0;
    bool shown = false;
};

// Where a ground point appears in the window, as the points' own projection has it;
// shown when it lies on the screen.
ClientPos Project(double x, double y, double z) {
    // Projects a scratch record with the same routine the points use. Screen y grows upward, so it
    // is subtracted from the viewport centre.
    RandomPoint r{};
    r.x = x, r.y = y, r.z = z;
    ProjectRecord(r);
    ClientPos c;
    c.x = g_viewportCenterX + r.screenX;
    c.y = g_viewportCenterY - r.screenY;
    // The bounds are inclusive of `g_bufferMaxX` and `g_bufferMaxY`.
    c.shown = r.hidden == 0 && c.x >= 0 && c.x <= g_bufferMaxX && c.y >= 0 && c.y <= g_bufferMaxY;
    return c;
}

// Example: from (10, 10) to (13, 6) gives 3 + 4 = 7, which is within `kChainNear`.
int32_t CityBlock(const ClientPos& a, int32_t x, int32_t y) { return std::abs(a.x - x) + std::abs(a.y - y); }

// The message text 1140 as the progress window of the duplicate search.
class MessageProgress : public ProgressWindow {
public:
    explicit MessageProgress(TunnelDevelopState& s) : m_state(s) {}
    void Refresh() override {}
    void SetCaption(const std::string&) override {}
    // Notes become the dialog message, and `onMessage` refreshes the controls so the search's
    // progress shows. Caption and refresh calls are dropped.
    void ShowNote(const std::string& text) override {
        m_state.messageText = text;
        if (m_state.onMessage) m_state.onMessage();
    }
    void Destroy() override {}

private:
    TunnelDevelopState& m_state;
};

bool NameStarts(const RandomPoint& p, const char* tag) {
    // Only the tag's own length is compared, so "@BGN2" also matches "BGN".
    return p.name[0] == '@' && std::strncmp(p.name + 1, tag, std::strlen(tag)) == 0;
}

// A field of a fixed-column line; empty beyond its end.
std::string Columns(const std::string& line, size_t from, size_t count) {
    // `substr` clamps the count. A 60-character line read from column 54 with `npos` gives its
    // last 6 characters.
    return from < line.size() ? line.substr(from, count) : std::string();
}

}  // namespace

CTunnelDevelopDlg::CTunnelDevelopDlg() {
    g_toolMode = 0;
    g_dragState = 0;
    // The same floor as `OnDistanceChanged`: anything below 0.0001 becomes 0.001.
    if (judgement < 0.0001) judgement = 0.001;
    int32_t begin = 0, end = 0;
    // Points are numbered from 1. When several names carry the same tag, the highest-numbered one
    // wins.
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        if (NameStarts(g_points[i], "BGN")) begin = i;
        if (NameStarts(g_points[i], "END")) end = i;
    }
    // The base points are taken only when both tags are found. The axis mode stays at chain mode.
    if (begin != 0 && end != 0) {
        state.basePoint1 = begin;
        state.basePoint2 = end;
        FullRepaintView();
    }
    // Lets `MessageProgress` notes refresh the window while the duplicate search runs.
    state.onMessage = [this] { Refresh(); };
    g_tunnelDlg = this;
    UpdateTexts();
}

CTunnelDevelopDlg::~CTunnelDevelopDlg() {
    // Cleared first, so `Refresh` calls made during teardown (for example through `UpdateTexts`)
    // do nothing.
    refreshControls = nullptr;
    g_toolMode = 0;
    g_dragState = 0;
    if (g_tunnelDlg == this) g_tunnelDlg = nullptr;
    state.onMessage = nullptr;
    // However the window goes, the points do not stay developed.
    if (state.Developed()) RestoreTunnelPoints(state);
    // Runs after the restore, which still needs the copy.
    FreeTunnelCopy(state);
    // All bits set, followed by an immediate view update.
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void CTunnelDevelopDlg::Refresh() {
    if (refreshControls) refreshControls();
}

int32_t CTunnelDevelopDlg::ChainCount() const {
    int32_t n = 0;
    while (n < kTunnelChainSize && state.chain[n].present) ++n;
    return n;
}

void CTunnelDevelopDlg::OnTwoPointMode() {
    axisMode = kTwoPoints;
    pickMode = 0;
    g_toolMode = 0;
    // Switching to two points empties the chain but keeps any base points. The sphere is offered
    // only while nothing is developed.
    for (TunnelChainPoint& p : state.chain) p = TunnelChainPoint{};
    heightDifferenceShown = false;
    importEnabled = false;
    sphereEnabled = !state.Developed();
    state.messageText = "２点のランダム点を軸に展開します";
    UpdateTexts();
}

void CTunnelDevelopDlg::OnChainMode() {
    axisMode = kChain;
    pickMode = 0;
    g_toolMode = 0;
    // The chain survives the switch; the base points do not.
    state.basePoint1 = state.basePoint2 = 0;
    heightDifferenceShown = true;
    importEnabled = true;
    sphereEnabled = false;
    state.messageText = "指定座標間を軸に展開します";
    UpdateTexts();
}

void CTunnelDevelopDlg::OnBasePoint1(bool down) {
    heightDifferenceShown = false;
    // `pickMode` 1 picks the start base point, or in chain mode adds points whose height comes
    // from the floor and crown.
    pickMode = down ? 1 : 0;
    if (down) {
        g_dragState = 0;
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = 0;
        state.messageText = axisMode == kTwoPoints ? "基点側ランダム点を指定します" : "高度値を路盤と天盤から計算します";
    } else {
        g_toolMode = 0;
        state.messageText.clear();
    }
    UpdateTexts();
}

void CTunnelDevelopDlg::OnBasePoint2(bool down) {
    heightDifferenceShown = false;
    // `pickMode` 2 picks the end base point, or in chain mode adds points at the nearby random
    // point's height minus `heightDifference`.
    pickMode = down ? 2 : 0;
    if (down) {
        g_dragState = 0;
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = 0;
        state.messageText =
            axisMode == kTwoPoints ? "終点側ランダム点を指定します" : "高度値を近傍ランダム点標高－高度差とします";
    } else {
        g_toolMode = 0;
        state.messageText.clear();
    }
    // In chain mode the height difference box shows whenever button 1 is not the one down.
    heightDifferenceShown = axisMode == kChain && pickMode != 1;
    UpdateTexts();
}

int32_t CTunnelDevelopDlg::OnViewClick(int32_t flags, int32_t x, int32_t y) {
    int32_t result = 0;
    // Shift, Control or Alt clicks are left to the view and return 0.
    const bool ignored = (flags & (kMouseFlagShift | kMouseFlagControl)) != 0 || IsKeyDown(key::kAlt);
    // Axis points picked on the turned points would stand elsewhere once they are back.
    if (!ignored && pickMode != 0 && RefusedWhileTurned()) return 0;
    if (!ignored) {
        if (axisMode == kTwoPoints)
            PickBasePoint(flags, x, y, result);
        else
            EditChainPoint(flags, x, y, result);
    }
    UpdateTexts();
    return result;
}

void CTunnelDevelopDlg::PickBasePoint(int32_t, int32_t x, int32_t y, int32_t& result) {
    if (pickMode == 0) return;
    // Returns 0 when no point lies within `kPickRadius2`.
    const int32_t p = FindPointAtCursor(x, y, kPickRadius2);
    // Clicking the base point the pressed button already holds ends picking. Clicking the other
    // base point is ignored, so the two base points never coincide.
    if (p != 0 && (p == state.basePoint1 || p == state.basePoint2)) {
        const int32_t own = pickMode == 1 ? state.basePoint1 : state.basePoint2;
        if (p == own) pickMode = 0;
        return;
    }
    if (p == 0) return;
    (pickMode == 1 ? state.basePoint1 : state.basePoint2) = p;
    pickMode = 0;
    result = p;
}

void CTunnelDevelopDlg::RemoveChainPoint(int32_t i) {
    // Shifts the later points down one slot and clears the last slot, keeping the chain packed.
    for (int32_t k = i; k + 1 < kTunnelChainSize; ++k) state.chain[k] = state.chain[k + 1];
    state.chain[kTunnelChainSize - 1] = TunnelChainPoint{};
}

void CTunnelDevelopDlg::EditChainPoint(int32_t, int32_t x, int32_t y, int32_t& result) {
    if (pickMode == 0) return;
    const int32_t n = ChainCount();
    // 1. A chain point under the click goes.
    int32_t nearest = -1, nearestDistance = kChainNear;
    // The projections are kept for step 3.
    std::vector<ClientPos> chainPos(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        chainPos[i] = Project(state.chain[i].x, state.chain[i].y, state.chain[i].z);
        if (!chainPos[i].shown) continue;
        const int32_t d = CityBlock(chainPos[i], x, y);
        // The comparison is strict, so on equal distances the lower index wins. Nothing at
        // `kChainNear` or beyond is hit.
        if (d < nearestDistance) nearestDistance = d, nearest = i;
    }
    if (nearest >= 0) {
        RemoveChainPoint(nearest);
        // -1 reports a changed axis that has no point number.
        result = -1;
        return;
    }
    // 2. The random point under the click: the nearest, and once close, the highest.
    int32_t best = 0, bestDistance = kChainNear;
    const bool haveScreen = g_projectionValid == 1;
    // Fills `screenX` and `screenY` when the current projection is stale.
    if (!haveScreen) ProjectAllData(0);
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        if (p.hidden != 0) continue;
        const ClientPos c{g_viewportCenterX + p.screenX, g_viewportCenterY - p.screenY, true};
        // Distances are floored at 2, so every point within 2 pixels counts as equally near.
        const int32_t d = std::max(2, CityBlock(c, x, y));
        if (d >= kChainNear) continue;
        // Until the best point is within 3 pixels, any point at an equal or smaller distance
        // replaces it. After that, a replacement must also be higher. Example: best at d=5, then a
        // point at d=3 replaces it; a later point at d=2 replaces it only if its z is higher.
        if (best == 0 || (bestDistance > 3 && d <= bestDistance) ||
            (bestDistance <= 3 && d <= bestDistance && p.z > g_points[best].z)) {
            best = i;
            bestDistance = d;
        }
    }
    double nx = 0, ny = 0, nz = 0;
    if (g_birdsEyeOn) {
        // In the bird's-eye view the click is picked on the TIN. When that pick returns 0, the
        // best random point's coordinates are used instead, and with no such point nothing
        // happens.
        if (PickTinPoint3D(x - g_viewportCenterX, g_viewportCenterY - y, nx, ny, nz) == 0) {
            if (best == 0) return;
            nx = g_points[best].x, ny = g_points[best].y, nz = g_points[best].z;
        }
    } else {
        if (best == 0) return;
        // In plan view the click gives x and y, and the best random point gives z.
        ClientToGround(x, y, nx, ny);
        nz = g_points[best].z;
    }
    // 3. A chain point nearer to the new one than the random point was: that one goes.
    const ClientPos at = Project(nx, ny, nz);
    // With no random point (a TIN pick alone), the full `kChainNear` radius applies.
    const int32_t limit = best != 0 ? bestDistance : kChainNear;
    nearest = -1;
    nearestDistance = limit;
    for (int32_t i = 0; i < n; ++i) {
        if (!chainPos[i].shown) continue;
        const int32_t d = CityBlock(chainPos[i], at.x, at.y);
        if (d < nearestDistance) nearestDistance = d, nearest = i;
    }
    if (nearest >= 0) {
        RemoveChainPoint(nearest);
        result = -1;
        return;
    }
    // 4. Its height.
    if (pickMode == 2) {
        // `heightDifference` is subtracted here. `HeightFromNeighbours` instead starts from the z
        // that step 2 found.
        nz -= heightDifference;
    } else {
        double z = 0;
        nz = HeightFromFloorAndCrown(nx, ny, z) ? z : HeightFromNeighbours(nx, ny, nz);
    }
    // 5. In its place along the chain.
    InsertChainPoint(nx, ny, nz);
    result = -1;
}

void CTunnelDevelopDlg::InsertChainPoint(double x, double y, double z) {
    const int32_t n = ChainCount();
    // With a full chain the point is dropped.
    if (n >= kTunnelChainSize) return;
    const Vec3 p{x, y, z};
    int32_t at = n;
    if (n >= 2) {
        const Vec3 c0 = Of(state.chain[0]), c1 = Of(state.chain[1]);
        const Vec3 last = Of(state.chain[n - 1]), before = Of(state.chain[n - 2]);
        // A point ahead of the last point, within 60 degrees of the last segment's direction, is
        // appended.
        if (Cosine(last - before, p - last) > 0.5) {
            at = n;
        } else if (Cosine(c0 - c1, p - c0) > 0.5) {
            at = 0;
        } else {
            double bestDistance = 0;
            int32_t bestSegment = 0;
            for (int32_t k = 1; k < n; ++k) {
                const Vec3 a = Of(state.chain[k - 1]), b = Of(state.chain[k]);
                const double len = Length(b - a);
                if (!(len > 1e-6)) continue;
                // `t` is the distance along the segment to the foot of the perpendicular. With
                // a=(0,0,0), b=(10,0,0) and p=(4,3,0): t=4 and d=√(25−16)=3, so the point is
                // inserted between a and b at index k.
                const double t = Dot(p - a, b - a) / len;
                if (t < 0.0 || t > len) continue;
                const double d = std::sqrt(std::max(0.0, Dot(p - a, p - a) - t * t));
                // A segment whose perpendicular distance is larger than the segment itself is not
                // a candidate.
                if (d > len) continue;
                if (bestSegment == 0 || d < bestDistance) bestSegment = k, bestDistance = d;
            }
            // When no segment qualifies, the point is appended.
            at = bestSegment != 0 ? bestSegment : n;
        }
    }
    // There is room because n is below `kTunnelChainSize`.
    for (int32_t k = n; k > at; --k) state.chain[k] = state.chain[k - 1];
    state.chain[at] = TunnelChainPoint{true, x, y, z};
}

bool CTunnelDevelopDlg::HeightFromFloorAndCrown(double x, double y, double& z) const {
    std::vector<double> heights;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        const double dx = p.x - x, dy = p.y - y;
        // Points within 2.5 m in plan (6.25 is that distance squared).
        if (dx * dx + dy * dy < 6.25) heights.push_back(p.z);
    }
    if (heights.size() < 10) return false;
    double mean = 0;
    for (double h : heights) mean += h;
    mean /= static_cast<double>(heights.size());
    double above = 0, below = 0;
    int32_t nAbove = 0, nBelow = 0;
    for (double h : heights) {
        if (h > mean) above += h, ++nAbove;
        // Heights equal to the mean join neither group.
        if (h < mean) below += h, ++nBelow;
    }
    if (nAbove < 5 || nBelow < 5) return false;
    above /= nAbove;
    below /= nBelow;
    // The two groups' averages must be at least W/16 apart. For W 30 that gap is 1.875 m. Floor at
    // 100 and crown at 106 give a result of 103.
    if (std::fabs(above - below) < state.width * 0.0625) return false;
    z = (above + below) / 2.0;
    return true;
}

double CTunnelDevelopDlg::HeightFromNeighbours(double x, double y, double z) const {
    const double w2 = state.width * state.width;
    std::vector<double> diffs;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        const double dx = p.x - x, dy = p.y - y;
        if (dx * dx + dy * dy <= w2) diffs.push_back(p.z - z);
    }
    double sum = 0;
    for (double d : diffs) sum += d;
    // The threshold is 0.3 times the mean difference, with one extra entry in the count. With no
    // points in range, g=0, the sum is empty, and z is returned unchanged.
    const double g = std::fabs(sum / (static_cast<double>(diffs.size()) + 1.0) * 0.3);
    double kept = 0;
    int32_t count = 0;
    for (double d : diffs)
        if (std::fabs(d) >= g) kept += d, ++count;
    // The +1 pulls the result toward z. Example: differences {2, 2, −1} give g=|3/4·0.3|=0.225,
    // all three are kept, and the result is z + 3/4.
    return z + kept / (count + 1);
}

int32_t CTunnelDevelopDlg::OnViewKey(int32_t key) {
    if (key != vkey::kDelete && key != vkey::kBack) return 0;
    int32_t removed = 0;
    if (axisMode == kTwoPoints) {
        // In two-point mode the end base point goes first, then the start. In chain mode the last
        // chain point goes.
        if (state.basePoint2 != 0)
            state.basePoint2 = 0, removed = 1;
        else if (state.basePoint1 != 0)
            state.basePoint1 = 0, removed = 1;
    } else if (const int32_t n = ChainCount(); n > 0) {
        state.chain[n - 1] = TunnelChainPoint{};
        removed = 1;
    }
    UpdateTexts();
    return removed;
}

void CTunnelDevelopDlg::UpdateTexts() {
    baseText1.clear();
    baseText2.clear();
    char buf[64];
    if (axisMode == kTwoPoints) {
        // In chain mode `baseText2` stays empty and `baseText1` shows the count and the last
        // point's height.
        if (state.basePoint1 != 0) std::snprintf(buf, sizeof buf, "NO %d", state.basePoint1), baseText1 = buf;
        if (state.basePoint2 != 0) std::snprintf(buf, sizeof buf, "NO %d", state.basePoint2), baseText2 = buf;
    } else if (const int32_t n = ChainCount(); n > 0) {
        std::snprintf(buf, sizeof buf, "[%d] %3.1fm", n, state.chain[n - 1].z);
        baseText1 = buf;
    }
    Refresh();
}

std::string CTunnelDevelopDlg::OnWidthChanged(const std::string& text) {
    double v = 0;
    // Only positive numbers are taken; anything else keeps the old width. The returned text shows
    // the value that is in effect.
    if (ParseDialogNumber(text, &v) && v > 0.0) state.width = v;
    UpdateTexts();
    return WidthText();
}

std::string CTunnelDevelopDlg::OnHeightDifferenceChanged(const std::string& text) {
    double v = 0;
    // Empty or unreadable text keeps the old value. Negative numbers are accepted.
    if (!text.empty() && ParseDialogNumber(text, &v)) heightDifference = v;
    UpdateTexts();
    return HeightDifferenceText();
}

std::string CTunnelDevelopDlg::OnDistanceChanged(const std::string& text) {
    double v = 0;
    if (!text.empty() && ParseDialogNumber(text, &v)) judgement = v < 0.0001 ? 0.001 : v;
    UpdateTexts();
    return DistanceText();
}

// The boxes are read again when left: a value finer than their decimals shows its own
// digits, or passing through would round it.
std::string CTunnelDevelopDlg::WidthText() const { return " " + FieldTextReadingBack(state.width, 3, 1, 32); }
std::string CTunnelDevelopDlg::HeightDifferenceText() const {
    return " " + FieldTextReadingBack(heightDifference, 3, 1, 32);
}
std::string CTunnelDevelopDlg::DistanceText() const { return " " + FieldTextReadingBack(judgement, 5, 3, 32); }

void CTunnelDevelopDlg::AfterDevelop() {
    // Only a development that actually happened swaps the buttons: restore on, both developments
    // off.
    if (state.Developed()) {
        restoreEnabled = true;
        cylinderEnabled = false;
        sphereEnabled = false;
    }
    pickMode = 0;
    UpdateTexts();
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}

void CTunnelDevelopDlg::OnDevelopCylinder() {
    // The development keeps a copy of the coordinates to put back: of the turned ones, the
    // duplicate window's restore and this one's would undo each other.
    if (RefusedWhileTurned()) return;
    // Two points develop about their line; a chain develops along its segments.
    if (axisMode == kTwoPoints)
        DevelopCylinder(state);
    else
        DevelopCylinderAlongChain(state);
    AfterDevelop();
}

void CTunnelDevelopDlg::OnDevelopSphere() {
    if (RefusedWhileTurned()) return;
    // In chain mode nothing is developed, but the controls and view are still updated.
    if (axisMode == kTwoPoints) DevelopSphere(state);
    AfterDevelop();
}

void CTunnelDevelopDlg::OnRestore() {
    // The same refusal as development, so the restore cannot undo the duplicate window's turn.
    if (RefusedWhileTurned()) return;
    RestoreTunnelPoints(state);
    AfterRestore();
    FullRepaintView();
}

void CTunnelDevelopDlg::ForgetDevelopment() {
    // No points are written back; the buttons return to their undeveloped state.
    FreeTunnelCopy(state);
    AfterRestore();
}

void CTunnelDevelopDlg::AfterRestore() {
    restoreEnabled = false;
    cylinderEnabled = true;
    sphereEnabled = axisMode == kTwoPoints;
    UpdateTexts();
}

void CTunnelDevelopDlg::OnInvalidateDuplicates() {
    MessageProgress progress(state);
    // Searches with the chosen keep rule and the judgement distance. Progress notes go to the
    // message text.
    FindDuplicatePoints(&progress, keepMode, judgement);
    FullRepaintView();
}

void CTunnelDevelopDlg::OnReleaseInvalid() {
    const RecordWriter<RandomPoint> points = WritePoints();
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (points[i].invalid == kPointOnTunnelAxis) points[i].invalid = 0;
    FullRepaintView();
}

void CTunnelDevelopDlg::OnMakeTwoSided() {
    // Fewer than two records cannot be doubled.
    if (!g_tinEdges || g_tinEdgeCount < 2) return;
    const int32_t count = g_tinEdgeCount;
    const RecordWriter<RandomPoint> points = WritePoints();
    // `multiUse` serves as a seen flag for counting distinct points, so it is cleared first.
    for (int32_t i = 1; i <= g_pointCount; ++i) points[i].multiUse = 0;
    int32_t used = 0;
    for (int32_t r = 1; r <= count; ++r) {
        // A hole record carries its points negated (a tunnel model merged as a structure is
        // all holes): they are the TIN's points all the same.
        for (const int32_t v : {std::abs(g_tinEdges[r].a), std::abs(g_tinEdges[r].b)}) {
            // Point numbers outside 1..`g_pointCount` are not counted.
            if (v < 1 || v > g_pointCount || points[v].multiUse != 0) continue;
            points[v].multiUse = 1;
            ++used;
        }
    }
    // Fewer than five records a point tells a doubled TIN of many points; one of few points
    // and a long border (a tunnel's strip) has fewer, so its records are also looked at:
    // each second one the one before it turned round.
    bool paired = count % 2 == 0;
    for (int32_t r = 2; paired && r <= count; r += 2) {
        const TinEdge &there = g_tinEdges[r - 1], &back = g_tinEdges[r];
        paired = back.a == there.b && back.b == there.a && back.apexBack == there.apexBack &&
                 back.apexSearch == there.apexSearch;
    }
    // Example: 1000 records over 150 distinct points gives 750 < 1000, so the TIN counts as
    // already doubled.
    if (used * 5 < count || paired) {
        state.messageText = "既に両面化されています";
        Refresh();
        return;
    }
    const int32_t needed = 2 * count + 32;
    if (needed > g_tinEdgeCapacity) {
        // If growing fails, nothing has been changed.
        if (GrowTinEdgeBlock(needed) != 0) return;
        g_tinEdgeCapacity = needed;
    }
    const RecordWriter<TinEdge> edges = WriteTinEdges();
    // Runs backwards because record r goes to 2r−1 and 2r, both at or after r, so records not yet
    // read are never overwritten.
    for (int32_t r = count; r >= 1; --r) {
        const TinEdge e = edges[r];
        edges[2 * r - 1] = e;
        TinEdge back = e;
        // The reversed copy keeps the apex fields, which is the form the `paired` test looks for.
        std::swap(back.a, back.b);
        edges[2 * r] = back;
    }
    g_tinEdgeCount = 2 * count;
    SetTinEndRecord();
    state.messageText = "両面化完了";
    Refresh();
    FullRepaintView();
}

void CTunnelDevelopDlg::OnImportRoute() {
    FileDialogRequest request;
    request.title = "ルートファイルの選択";
    request.filter = "ルートファイル(*.RUT)|*.RUT|すべてのファイル|*.*|";
    request.folder = g_dataFolder;
    const std::string path = RunFileDialog(request);
    // An empty path means the dialog was cancelled.
    if (path.empty()) return;
    ImportRoute(path);
}

namespace {
// A cross section without ground height carries the route file's mark instead, which as a
// height would sink the axis by a thousand kilometres there. Such a station takes its
// height along the chain's plan length from the nearest stations that have one (beyond
// the first or last of them, that one's). False when no station has a height.
bool FillMissingRouteHeights(std::vector<TunnelChainPoint>& stations) {
    const size_t n = stations.size();
    std::vector<double> along(n, 0.0);
    // Cumulative plan length. Stations at 0, 10 and 30 m with heights 100, none and 106 give the
    // middle one 100 + 6·10/30 = 102.
    for (size_t k = 1; k < n; ++k)
        along[k] = along[k - 1] +
                   std::hypot(stations[k].x - stations[k - 1].x, stations[k].y - stations[k - 1].y);
    size_t before = n;  // the last station with a height so far
    for (size_t k = 0; k < n; ++k) {
        if (IsRouteNoHeight(stations[k].z)) continue;
        if (before == n) {
            for (size_t j = 0; j < k; ++j) stations[j].z = stations[k].z;
        } else {
            const double span = along[k] - along[before], z0 = stations[before].z,
                         z1 = stations[k].z;
            for (size_t j = before + 1; j < k; ++j)
                stations[j].z =
                    span > 0 ? z0 + (z1 - z0) * ((along[j] - along[before]) / span) : z0;
        }
        before = k;
    }
    // With no height anywhere, only an empty list succeeds.
    if (before == n) return n == 0;
    for (size_t j = before + 1; j < n; ++j) stations[j].z = stations[before].z;
    return true;
}
}  // namespace

bool CTunnelDevelopDlg::ImportRoute(const std::string& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        ReportCannotOpen(path);
        return false;
    }
    auto refuse = [&](int32_t lineNumber, const char* reason) {
        ReportFileLine(path, lineNumber, reason);
        return false;
    };
    RouteLineCursor lines(bytes);
    // Returns the line where the header fails, or 0 when it is sound.
    if (const int32_t notHeader = SkipRouteHeader(lines)) return refuse(notHeader, kRouteHeaderMissingText);
    std::string line;
    auto next = [&] {
        std::string_view view;
        if (!lines.Next(view)) return false;
        // Each line is cut to 99 characters.
        line.assign(view.substr(0, 99));
        return true;
    };
    // The chain read before stays until the whole file has been read: a station that is
    // no number would bend the route where the file does not.
    std::vector<TunnelChainPoint> read;
    bool more = false;
    // Stations start after the five header lines.
    for (int32_t lineNumber = 6; next(); ++lineNumber) {
        // An empty line ends the stations.
        if (line.empty()) break;
        // At most `kTunnelChainSize` − 1 stations are read. A further line only sets `more`.
        if (static_cast<int32_t>(read.size()) == kTunnelChainSize - 1) {
            more = true;
            break;
        }
        TunnelChainPoint p;
        p.present = true;
        // The height ends a plain station's line; a tunnel station's code, width and height
        // follow it, as the portal reader takes them. A number below the smallest step is 0,
        // as the route's other readers read it.
        TunnelStation tunnel;
        // A plain station's height runs from column 54 to the end. A coded tunnel station's height
        // ends where `RouteHeightEnd` says.
        const bool height =
            ParseNumberFieldTinyAsZero(Columns(line, 54, std::string::npos), &p.z) ||
            (ParseTunnelStationLine(line, tunnel) && tunnel.coded &&
             ParseNumberFieldTinyAsZero(Columns(line, 54, RouteHeightEnd(line) - 54), &p.z));
        // X is read from columns 24–38 and Y from columns 39–53.
        if (!ParseNumberFieldTinyAsZero(Columns(line, 24, 15), &p.x) ||
            !ParseNumberFieldTinyAsZero(Columns(line, 39, 15), &p.y) || !height ||
            !std::isfinite(p.z + heightDifference))
            return refuse(lineNumber, "座標が数値ではありません");
        if (IsCutRouteLine(line, lines.LastLineEnded())) return refuse(lineNumber, kRouteLineCutText);
        read.push_back(p);
    }
    // When this fails, the old chain is still in place.
    if (!FillMissingRouteHeights(read)) return refuse(6, "測点に地盤高がありません");
    // The height difference is added only after the missing heights are filled.
    for (TunnelChainPoint& p : read) p.z += heightDifference;
    const int32_t n = static_cast<int32_t>(read.size());
    // The old chain is cleared only now that the whole file has been read.
    for (TunnelChainPoint& p : state.chain) p = TunnelChainPoint{};
    std::copy(read.begin(), read.end(), state.chain.begin());
    char buf[96];
    if (more)
        std::snprintf(buf, sizeof buf, "%d 点以降の路線データは\n読み込めません", kTunnelChainSize);
    else
        std::snprintf(buf, sizeof buf, "%d 点の路線データを取込", n);
    state.messageText = buf;
    UpdateTexts();
    FullRepaintView();
    return true;
}

void CTunnelDevelopDlg::PrepareClose(bool closeBox) {
    // Both close paths restore first.
    if (state.Developed()) OnRestore();
    if (!closeBox) return;
    const RecordWriter<RandomPoint> points = WritePoints();
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (points[i].invalid == kPointOnTunnelAxis) points[i].invalid = 1;
}

void CTunnelDevelopDlg::OnOK() {
    PrepareClose(false);
    // `closeWindow` is expected to destroy this object, so nothing follows either branch.
    if (closeWindow)
        closeWindow();
    else
        delete this;
}

void CTunnelDevelopDlg::OnClose() {
    PrepareClose(true);
    if (closeWindow)
        closeWindow();
    else
        delete this;
}

void SetTunnelWindowFactory(std::function<void()> open) { g_tunnelWindowFactory = std::move(open); }

void OnTunnelDevelopment() {
    if (g_tunnelDlg) {
        if (g_tunnelDlg->closeWindow)
            g_tunnelDlg->closeWindow();
        else
            delete g_tunnelDlg;
        return;
    }
    if (g_tunnelWindowFactory) g_tunnelWindowFactory();
    // A newly opened dialog takes its judgement from `g_dupTolerance`, passed through the box's
    // own parsing so the 0.001 floor applies.
    if (g_tunnelDlg) g_tunnelDlg->OnDistanceChanged(FieldTextReadingBack(g_dupTolerance, 0, 6, 32));
}

void RegisterTunnelCommand(CommandHandlerMap& commands) {
    commands.SetHandler(33011, OnTunnelDevelopment);
    // The command is enabled while it can open or close the dialog, and checked while the dialog
    // is open.
    commands.SetUpdateRule(33011, [](CommandUpdate& u) {
        u.enabled = g_tunnelWindowFactory != nullptr || g_tunnelDlg != nullptr;
        u.check = g_tunnelDlg ? CheckState::kChecked : CheckState::kUnchecked;
    });
}

void DrawTunnelOverlay(OverlayCanvas& canvas) {
    if (!g_tunnelDlg) return;
    const TunnelDevelopState& s = g_tunnelDlg->state;
    canvas.SetPen(kAxisPen);
    auto series = [&canvas](const std::vector<ClientPos>& points) {
        const ClientPos* prev = nullptr;
        for (size_t i = 0; i < points.size(); ++i) {
            const ClientPos& p = points[i];
            // A point off the screen breaks the line, and the next shown point starts afresh.
            if (!p.shown) {
                prev = nullptr;
                continue;
            }
            if (prev) {
                canvas.MoveTo(prev->x, prev->y);
                canvas.LineTo(p.x, p.y);
            }
            if (i == 0) {
                canvas.FillRect(p.x - 4, p.y - 4, p.x + 4, p.y + 4, kAxisStart);
            } else {
                canvas.SetBrush(kAxisBrush);
                canvas.Ellipse(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
            }
            prev = &p;
        }
    };
    std::vector<ClientPos> bases;
    for (const int32_t b : {s.basePoint1, s.basePoint2}) {
        // The end base point is drawn only when the start base point is valid.
        if (b < 1 || b > g_pointCount) break;
        bases.push_back(Project(g_points[b].x, g_points[b].y, g_points[b].z));
    }
    series(bases);
    std::vector<ClientPos> chain;
    for (const TunnelChainPoint& p : s.chain) {
        // The chain stops at its first absent slot.
        if (!p.present) break;
        chain.push_back(Project(p.x, p.y, p.z));
    }
    series(chain);
    // The brush is left white for whatever draws next.
    canvas.SetBrush(kOverlayWhite);
}
