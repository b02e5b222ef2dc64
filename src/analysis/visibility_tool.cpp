/*
 * Runs the visibility window on shared globals: the current observer, its saved slots, the terrain
 * grid and the active background image `g_bgImage`. The constructor fills in defaults, and the
 * edits and view clicks change the current observer. `Refresh` copies that observer back into the
 * selected slot. `CreateVisibilityImage` builds the grid when needed and makes an all-invisible
 * one-bit image over the grid box, then runs the visible scan into it. The other scans work only
 * on an image of the same square size as a valid grid (`ActiveImageFits`). Each run sits inside a
 * `RunScope`, which marks the window as running and holds the controls until the run returns.
 */
#include "analysis/visibility_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "image/image_mapping.h"
#include "image/image_slot.h"
#include "model/point_followers.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "view/display_flags.h"
#include "view/pick_overlay.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

// Set by the constructor; the destructor clears it only while it still points at that instance.
CVisibilityDlg* g_visibilityDlg = nullptr;

namespace {
// Installed by `SetVisibilityWindowFactory`; `OnVisibilityArea` opens nothing while it is empty.
std::function<void()> g_visibilityWindowFactory;

// Keeps the text after the last forward or back slash, e.g. "maps\\AREAMAP03.TIF" gives
// "AREAMAP03.TIF"; a path without one comes back whole.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A grid size of 0 never fits, so a dropped grid also turns off every scan that needs this check.
bool ActiveImageIsGridShaped() {
    const ImageSlot& s = g_bgImage;
    return s.loaded && s.pixels && s.isMono && s.width == g_visibilityGridSize &&
           s.height == g_visibilityGridSize && g_visibilityGridSize > 0;
}

// The name goes to `ReadTypedNumber`; the empty name of an unknown control makes `EditLeft` ignore
// that control.
const char* VisibilityFieldName(int control) {
    switch (control) {
        case visctl::kNorth: return "X";
        case visctl::kEast: return "Y";
        case visctl::kEyeElevation: return "標高";
        case visctl::kEyeHeight: return "地上高";
        case visctl::kTargetHeight: return "判定地上高";
        case visctl::kMaxDistance: return "最大距離";
        case visctl::kAzimuth: return "方位";
        case visctl::kWidth: return "幅（度）";
        default: return "";
    }
}
}  // namespace

// A run makes the program busy (commands and host requests wait) and holds the window's
// controls until it returns.
class CVisibilityDlg::RunScope {
public:
    // `m_running` is set before the refresh so that `ControlStates` already reports every control
    // as held; `m_busy` is constructed before this body runs.
    explicit RunScope(CVisibilityDlg& dlg) : m_dlg(dlg) {
        m_dlg.m_running = true;
        m_dlg.Refresh();
    }
    // No refresh here: each caller refreshes after the scope closes.
    ~RunScope() { m_dlg.m_running = false; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    CVisibilityDlg& m_dlg;
    BusyScope m_busy;
};

// During a run this taps the stop key, which the run's escape poll picks up; the caller has to ask
// again once the run has returned.
bool CVisibilityDlg::AskClose() {
    if (!m_running) return true;
    TapKey(kStopKey);
    return false;
}

CVisibilityDlg::CVisibilityDlg() {
    g_visibilityDlg = this;
    // Checked before the defaults, so that observers unset by a moved data extent get fresh
    // defaults below.
    CheckVisibilityDataChange(g_extentCenterX, g_extentCenterY);
    m_mapSize = 2048;
    g_visibilityGridSize = 2048;
    FreeVisibilityGrid();
    m_scanMode = kScanVisible;
    VisibilityObserver& o = g_visibilityObserver;
    // Unset observer: it stands at the view centre with its eye at the highest point. It moves
    // onto the TIN when `GetTinZ` finds a height, which arrives in `g_editPoint.z`, e.g. ground
    // 12.5 gives an eye at 32.5.
    if (o.state == 0) {
        o.east = g_viewCenterY;
        o.north = g_viewCenterX;
        o.eyeElevation = g_pointZMax;
        o.groundElevation = g_dataBaseZ;
        g_visibilityEyeHeight = 20.0;
        if (GetTinZ(o.north, o.east) != 0) {
            o.groundElevation = g_editPoint.z;
            o.eyeElevation = g_editPoint.z + 20.0;
        }
        // State 9 marks these defaults, so `SelectSlot` replaces them with the current observer
        // instead of loading them.
        o.state = 9;
        g_visibilityTargetHeight = 1.0;
        g_visibilityVisibleColor = 0xFFFFFF;
        g_visibilityInvisibleColor = 0x0080FF;
        g_visibilitySectorAzimuth = 0.0;
        g_visibilitySectorWidth = 30.0;
        g_visibilityMaxDistance = 1000.0;
    }
    // Only A to C can be selected; slot D is filled below but never made current here.
    if (g_visibilityObserverSlot < 0 || g_visibilityObserverSlot > 2) g_visibilityObserverSlot = 0;
    if (g_visibilityObserverSlots[0].state == 0) g_visibilityObserverSlots[0] = g_visibilityObserver;
    for (int k = 1; k < 4; ++k)
        if (g_visibilityObserverSlots[k].state == 0) g_visibilityObserverSlots[k] = g_visibilityObserverSlots[0];
}

CVisibilityDlg::~CVisibilityDlg() {
    FreeVisibilityGrid();
    g_visibilityGridSize = 0;
    if (g_visibilityDlg == this) g_visibilityDlg = nullptr;
}

void CVisibilityDlg::Refresh() {
    // Every refresh stores the current observer into its slot, so the edits need no separate save
    // and the slot always matches the fields.
    g_visibilityObserverSlots[g_visibilityObserverSlot] = g_visibilityObserver;
    if (refreshControls) refreshControls();
}

void CVisibilityDlg::RedrawAll() {
    g_redrawMask = -1;
    FullRepaintView();
}

namespace {
// A ground that shows as zero has no sign: "H= -0.000m" reads as a value of its own.
std::string GroundText(double ground) { return FormatString("H= %5.3fm", UnsignedWhenZero(ground, 3)); }
}  // namespace

void CVisibilityDlg::Status(const std::string& text) {
    if (status) status(text);
}

void CVisibilityDlg::ReadGroundElevation() {
    if (GetTinZ(g_visibilityObserver.north, g_visibilityObserver.east) != 0)
        g_visibilityObserver.groundElevation = g_editPoint.z;
}

std::string CVisibilityDlg::FieldText(int control) const {
    const VisibilityObserver& o = g_visibilityObserver;
    switch (control) {
        // Leaving a field reads its text again: a finer value shows its own digits, or
        // passing through would round it (a place near 1e6 losing its fourth decimal).
        case visctl::kNorth: return " " + FieldTextReadingBack(o.north, 5, 3, 32);
        case visctl::kEast: return " " + FieldTextReadingBack(o.east, 5, 3, 32);
        case visctl::kEyeElevation: return " " + FieldTextReadingBack(o.eyeElevation, 5, 3, 32);
        case visctl::kEyeHeight: return " " + FieldTextReadingBack(g_visibilityEyeHeight, 5, 3, 32);
        case visctl::kTargetHeight: return " " + FieldTextReadingBack(g_visibilityTargetHeight, 5, 3, 32);
        case visctl::kMaxDistance: return " " + FieldTextReadingBack(g_visibilityMaxDistance, 5, 2, 32);
        case visctl::kAzimuth: return " " + FieldTextReadingBack(g_visibilitySectorAzimuth, 5, 1, 32);
        case visctl::kWidth: return " " + FieldTextReadingBack(g_visibilitySectorWidth, 5, 1, 32);
        default: return std::string();
    }
}

// Only the place and eye fields show the ground. A point the user has set shows its stored ground,
// others read it from the TIN, and nothing is shown where there is no TIN.
void CVisibilityDlg::EditEntered(int control) {
    if (control != visctl::kNorth && control != visctl::kEast && control != visctl::kEyeElevation &&
        control != visctl::kEyeHeight)
        return;
    VisibilityObserver& o = g_visibilityObserver;
    if (o.state == 1) {
        Status(GroundText(o.groundElevation));
    } else if (GetTinZ(o.north, o.east) != 0) {
        o.groundElevation = g_editPoint.z;
        Status(GroundText(o.groundElevation));
    }
}

void CVisibilityDlg::EditLeft(int control, const std::string& text, bool byEnter, bool byEscape) {
    VisibilityObserver& o = g_visibilityObserver;
    if (byEscape) {
        // ESC keeps the old value; for the observer's place it still counts as set.
        if (control == visctl::kNorth || control == visctl::kEast || control == visctl::kEyeElevation)
            o.state = 1;
        Refresh();
        return;
    }
    double v = 0;
    // Controls without a field name carry no number to read.
    if (*VisibilityFieldName(control) == '\0') return;
    // A failed read refreshes the fields, so the edit shows the stored value again.
    if (!ReadTypedNumber(text, VisibilityFieldName(control), &v)) {
        Refresh();
        return;
    }
    switch (control) {
        case visctl::kNorth:
        case visctl::kEast:
            (control == visctl::kNorth ? o.north : o.east) = v;
            // A moved place takes its ground from the TIN; off the TIN the old ground stays.
            ReadGroundElevation();
            Refresh();
            RedrawAll();
            return;
        case visctl::kEyeElevation:
            o.eyeElevation = v;
            Refresh();
            RedrawAll();
            return;
        case visctl::kEyeHeight:
            g_visibilityEyeHeight = v;
            // Only Enter also moves the eye: ground 12.5 and height 20 give an eye elevation of
            // 32.5. Leaving the field by focus keeps the eye where it was.
            if (byEnter) o.eyeElevation = o.groundElevation + g_visibilityEyeHeight;
            Refresh();
            RedrawAll();
            return;
        // Target height and maximum distance change nothing on the view, so these two fall through
        // to the plain refresh below.
        case visctl::kTargetHeight: g_visibilityTargetHeight = v; break;
        case visctl::kMaxDistance: g_visibilityMaxDistance = v; break;
        case visctl::kAzimuth:
            // The sector edges are drawn by the overlay, so a quick repaint is enough.
            g_visibilitySectorAzimuth = NormalizeSectorAzimuth(v);
            Refresh();
            QuickRepaintView();
            return;
        case visctl::kWidth:
            g_visibilitySectorWidth = ClampSectorWidth(v);
            Refresh();
            QuickRepaintView();
            return;
        default: return;
    }
    Refresh();
}

void CVisibilityDlg::SelectSlot(int32_t slot) {
    // Slot D (3) is refused, like any index outside A to C.
    if (slot < 0 || slot > 2) return;
    g_visibilityObserverSlot = slot;
    // The previous slot was already saved by earlier refreshes, so switching loses no edits.
    if (g_visibilityObserverSlots[slot].state == 9) g_visibilityObserverSlots[slot] = g_visibilityObserver;
    g_visibilityObserver = g_visibilityObserverSlots[slot];
    Refresh();
    ReadGroundElevation();
    QuickRepaintView();
}

void CVisibilityDlg::SetMapSize(int32_t size) {
    if (m_running) return;
    m_mapSize = size;
    // A new size drops the grid and sets the size to 0, so the scans stay off until a create
    // rebuilds the grid at the new size.
    if (size != g_visibilityGridSize) {
        FreeVisibilityGrid();
        g_visibilityGridSize = 0;
    }
    Refresh();
}

bool CVisibilityDlg::ActiveImageFits() const {
    return g_visibilityGridValid && g_visibilityGridSize == m_mapSize && ActiveImageIsGridShaped();
}

CVisibilityDlg::Enables CVisibilityDlg::ControlStates() const {
    Enables e{};
    // During a run every control is reported as held.
    if (m_running) return e;
    e.create = g_visibilityObserver.state != 0;
    e.discard = g_bgImage.loaded != 0;
    e.scan = ActiveImageFits();
    // The out-of-range scan also needs a sector or a non-zero maximum distance in use, since
    // otherwise it has nothing to mark.
    e.outOfRange = e.scan && (g_visibilityUseSector ||
                              (g_visibilityUseMaxDistance && g_visibilityMaxDistance != 0.0));
    return e;
}

void CVisibilityDlg::CreateVisibilityImage() {
    if (m_running) return;
    // The grid and the image's corners would come from the turned points.
    if (RefusedWhileTurned()) return;
    m_scanMode = kScanVisible;
    // With all eight slots taken the last image would go: only when the user agrees.
    SaveMainImageSlot();
    if (UsedImageSlotCount() >= IMAGE_SLOT_COUNT &&
        ShowMessage("背景画像が８枚あります。\n８枚目の画像を破棄して可視域画像を作成しますか？", "可視領域計算",
                    msg::kYesNo | msg::kIconQuestion) != msg::kIdYes) {
        Refresh();
        return;
    }
    // The grid is freed on a size change before the size is forced onto a supported value, e.g.
    // 3000 becomes 4096.
    const int32_t asked = m_mapSize;
    if (asked != g_visibilityGridSize) FreeVisibilityGrid();
    g_visibilityGridSize = (asked == 1024 || asked == 2048 || asked == 6144 || asked == 8192) ? asked : 4096;
    if (!g_visibilityGridValid) {
        VisibilityHooks hooks;
        hooks.status = [this](const std::string& t) { Status(t); };
        int32_t built;
        {
            RunScope run(*this);
            built = BuildVisibilityGrid(hooks);
        }
        // 0 (stopped) or 1 (no memory) leaves without an image; the main image saved above stays
        // saved.
        if (built != -1) {
            Refresh();
            return;
        }
    }
    const int32_t n = g_visibilityGridSize;
    const VisibilityGridBox& b = g_visibilityGridBox;
    // The previous main image (saved in slot 0 above) goes behind the new one.
    g_bgImage = ImageSlot{};
    g_bgImageHandle = ImageHandle{};
    ImageSlot& image = g_bgImage;
    image.width = image.height = n;
    image.isMono = 1;
    image.stride = ImageRowStride(image);
    ImageHandle block = AllocImageBlock(static_cast<size_t>(image.stride) * n);
    // Without memory the saved main image is loaded back, so the view keeps what it showed.
    if (block.Empty()) {
        LoadMainImageSlot();
        ShowMessage("可視域画像のメモリーが確保できません。", "可視領域計算", msg::kOk | msg::kIconError);
        Refresh();
        return;
    }
    SetActiveImageBlock(block);
    // All bits 1 means every pixel starts invisible, and the visible scan clears the bits it
    // reaches.
    std::fill(image.pixels, image.pixels + block.Size(), uint8_t{0xFF});
    // Corners as (east, north): north-west, north-east, south-west, south-east of the grid box.
    const double corners[4][2] = {
        {b.minEast, b.maxNorth}, {b.maxEast, b.maxNorth}, {b.minEast, b.minNorth}, {b.maxEast, b.minNorth}};
    std::copy(&corners[0][0], &corners[0][0] + 8, &image.corners[0][0]);
    ComputeImageEdgeLengths(image);
    image.blendMode = BLEND_OVERWRITE;
    image.loaded = 1;
    image.positionKnown = 1;
    SetupImageMapping(image);
    // Each created image takes the next name, even when the scan below is stopped.
    g_bgImagePath = NextVisibilityImageName();

    VisibilityHooks hooks = liveHooks;
    hooks.status = [this](const std::string& t) { Status(t); };
    // A run stopped with ESC keeps what it scanned.
    {
        RunScope run(*this);
        // The result is ignored: a stopped scan still inserts the partial image.
        ScanVisibility(kScanVisible, g_visibilityGrid.data(), image.pixels, image.stride, hooks);
    }
    InsertMainImage(g_visibilityVisibleColor, g_visibilityInvisibleColor);
    g_showBackgroundImage = -1;
    Refresh();
    RedrawAll();
    FillImageList();
}

void CVisibilityDlg::RunScan(int32_t mode) {
    // Needs an image that fits the grid, the same rule `ControlStates` applies to the scan
    // buttons.
    if (m_running || !ActiveImageFits() || RefusedWhileTurned()) return;
    m_scanMode = mode;
    VisibilityHooks hooks = liveHooks;
    hooks.status = [this](const std::string& t) { Status(t); };
    {
        RunScope run(*this);
        ScanVisibility(mode, g_visibilityGrid.data(), g_bgImage.pixels, g_bgImage.stride, hooks);
    }
    Refresh();
    RedrawAll();
}

void CVisibilityDlg::ClearAll() {
    if (m_running || !g_bgImage.loaded || !ActiveImageIsGridShaped()) return;
    // The fill covers whole rows including any padding, which sets every pixel to invisible.
    std::fill(g_bgImage.pixels, g_bgImage.pixels + static_cast<size_t>(g_bgImage.stride) * g_bgImage.height,
              uint8_t{0xFF});
    Refresh();
    RedrawAll();
}

void CVisibilityDlg::ScanOutOfRange() {
    if (m_running || !ActiveImageFits() || RefusedWhileTurned()) return;
    // The live display is switched off for this run and put back afterwards; the hooks carry no
    // drawing either.
    const int32_t live = g_visibilityShowProgress;
    g_visibilityShowProgress = 0;
    m_scanMode = kScanOutOfRange;
    VisibilityHooks hooks;
    hooks.status = [this](const std::string& t) { Status(t); };
    {
        RunScope run(*this);
        ScanVisibility(kScanOutOfRange, g_visibilityGrid.data(), g_bgImage.pixels, g_bgImage.stride, hooks);
    }
    g_visibilityShowProgress = live;
    // The mode goes back to visible, so this scan never remains the window's mode.
    m_scanMode = kScanVisible;
    Refresh();
    RedrawAll();
}

void CVisibilityDlg::OnDiscardImage() {
    if (m_running) return;
    // The grid goes together with the image, so a new create rebuilds it.
    FreeVisibilityGrid();
    g_visibilityGridSize = 0;
    SaveMainImageSlot();
    DeleteImageSlot(0);
    // Shows the file name of whatever path is current once slot 0 is deleted.
    Status(FileNameOf(g_bgImagePath));
    Refresh();
    RedrawAll();
    FillImageList();
}

int32_t CVisibilityDlg::OnViewClick(int32_t flags, int32_t x, int32_t y) {
    // Returning 0 leaves the click to other receivers: when picking is not armed, during a run, or
    // with Ctrl or Alt held.
    if (!m_pickArmed || m_running) return 0;
    if ((flags & kMouseFlagControl) || IsKeyDown(key::kAlt)) return 0;
    // An observer taken from the turned points would stand elsewhere once they are back;
    // the click is taken all the same, so that no other receiver acts on it.
    if (RefusedWhileTurned()) return 1;
    VisibilityObserver& o = g_visibilityObserver;
    double north = 0, east = 0, ground = 0;
    if (g_birdsEyeOn) {
        if (flags & kMouseFlagShift) return 0;
        // Offsets from the buffer centre with y turned upward; a miss on the TIN passes the click
        // on.
        if (PickTinPoint3D(x - g_bufferMaxX / 2, g_bufferMaxY / 2 - y, north, east, ground) == 0) return 0;
    } else if (const int32_t p = FindPointAtCursor(x, y, 60); p != 0) {
        north = g_points[p].x;
        east = g_points[p].y;
        ground = g_points[p].z;
    } else {
        // Otherwise the screen offset is divided by the scale, e.g. 50 pixels right at 0.5 pixels
        // per metre puts east 100 m past the view centre.
        east = g_viewCenterY + (x - g_bufferMaxX / 2) / g_viewScale;
        north = g_viewCenterX + (g_bufferMaxY / 2 - y) / g_viewScale;
        // Off the TIN the ground stays at the old eye elevation minus the eye height.
        ground = GetTinZ(north, east) != 0 ? g_editPoint.z : o.eyeElevation - g_visibilityEyeHeight;
    }
    o.north = north;
    o.east = east;
    o.groundElevation = ground;
    o.eyeElevation = ground + g_visibilityEyeHeight;
    o.state = 1;
    // One pick per arming.
    m_pickArmed = false;
    Refresh();
    Status(GroundText(ground));
    g_redrawMask = -1;
    return 1;
}

void CVisibilityDlg::DrawOverlay(OverlayCanvas& canvas) {
    if (g_visibilityObserver.state == 0) return;
    // The data check can unset the observer, so the state is tested again after it.
    if (CheckVisibilityDataChange(g_extentCenterX, g_extentCenterY)) Refresh();
    if (g_visibilityObserver.state == 0) return;
    struct Shown {
        bool on;
        int32_t x, y;
    };
    auto project = [](double north, double east, double z) {
        RandomPoint r{};
        r.x = north;
        r.y = east;
        r.z = z;
        ProjectRecord(r);
        // Screen y grows downward, so the projected y is subtracted from the viewport centre.
        return Shown{r.hidden == 0, g_viewportCenterX + r.screenX, g_viewportCenterY - r.screenY};
    };
    static const char* const kLetters[4] = {"A", "B", "C", "D"};
    auto marker = [&](const VisibilityObserver& o, uint32_t pen, const char* letter) {
        const Shown eye = project(o.north, o.east, o.eyeElevation);
        // A hidden eye draws nothing; the eye-to-foot line needs the foot to be shown as well.
        if (!eye.on) return eye;
        canvas.SetPen(pen);
        const Shown foot = project(o.north, o.east, o.groundElevation);
        if (foot.on) {
            canvas.MoveTo(eye.x, eye.y);
            canvas.LineTo(foot.x, foot.y);
        }
        canvas.Text(eye.x - 3, eye.y - 15, letter);
        return eye;
    };
    for (int k = 0; k < 4; ++k) {
        const VisibilityObserver& o = g_visibilityObserverSlots[k];
        // Other slots are marked only when set by the user, and never the selected one, which the
        // current observer draws below.
        if (k == g_visibilityObserverSlot || o.state != 1) continue;
        const Shown eye = marker(o, 0x404080, kLetters[k]);
        if (eye.on) canvas.Ellipse(eye.x - 4, eye.y - 4, eye.x + 4, eye.y + 4);
    }
    const VisibilityObserver& o = g_visibilityObserver;
    const Shown eye = marker(o, 0x4040FF, kLetters[g_visibilityObserverSlot]);
    if (!eye.on) return;
    if (g_visibilityUseSector && g_viewScale > 0) {
        // The edges are 30 pixels long at the current scale; a zero or negative scale skips them.
        const double length = 30.0 / g_viewScale, half = g_visibilitySectorWidth / 2;
        canvas.SetPen(0xFF00FF);
        // Edges at azimuth plus and minus half the width, e.g. azimuth 0 and width 30 give edges
        // at 15 and -15 degrees.
        for (double a : {g_visibilitySectorAzimuth + half, g_visibilitySectorAzimuth - half}) {
            const double r = a * 3.14159265358979323846 / 180.0;
            // Clockwise from north: the cosine goes to north and the sine to east.
            const Shown end = project(o.north + length * std::cos(r), o.east + length * std::sin(r), o.eyeElevation);
            if (!end.on) continue;
            canvas.MoveTo(eye.x, eye.y);
            canvas.LineTo(end.x, end.y);
        }
    }
    canvas.SetPen(0x4040FF);
    canvas.Ellipse(eye.x - 4, eye.y - 4, eye.x + 4, eye.y + 4);
}

void SetVisibilityWindowFactory(std::function<void()> open) { g_visibilityWindowFactory = std::move(open); }

void CloseVisibilityWindow() {
    if (!g_visibilityDlg || !g_visibilityDlg->AskClose()) return;
    // Without a window callback the instance is deleted directly, and its destructor clears
    // `g_visibilityDlg`.
    if (g_visibilityDlg->closeWindow)
        g_visibilityDlg->closeWindow();
    else
        delete g_visibilityDlg;
}

void OnVisibilityArea() {
    if (g_visibilityDlg) {
        CloseVisibilityWindow();
        return;
    }
    if (g_visibilityWindowFactory) g_visibilityWindowFactory();
    // Repaints after opening so that the observer overlay appears.
    FullRepaintView();
}
