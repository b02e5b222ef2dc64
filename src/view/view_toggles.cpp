/*
 * Turns the view's display switches on and off from their menu commands, and sets each command's
 * enabled and check state from the data it needs. Each On handler changes only the state it
 * toggles and then asks FullRepaintView for a whole new frame; each Update rule only reads state.
 * RegisterViewToggles binds both to the command map by id. It also binds the mesh-area command,
 * which starts, cancels or re-opens registration through dialogs the caller supplies.
 */
#include "view/view_toggles.h"

#include "model/document_toggles.h"
#include "model/terrain_data.h"
#include "route/route_data.h"
#include "shell/shell_conditions.h"
#include "shell/tool_commands.h"
#include "shell/tool_mode.h"
#include "view/display_flags.h"
#include "view/view_navigation.h"
#include "view/view_state.h"
#include "volume/mesh_area_tool.h"
#include "volume/mesh_data.h"

namespace {
// Name colours and intensity share one prefix: '#' turns point colouring on and g_pointColorMode
// picks which, so NameColorsOn and IntensityOn can't both hold.
constexpr char kColorMarker = '#';
constexpr char kNoColorMarker = 27;  // no point name starts with escape

// Any nonzero value, -1 or another, becomes 0; only 0 becomes -1.
void Flip(int32_t& flag) { flag = flag == 0 ? -1 : 0; }

bool NameColorsOn() { return g_pointColorPrefix == kColorMarker && g_pointColorMode == 0; }
bool IntensityOn() { return g_pointColorPrefix == kColorMarker && g_pointColorMode == 1; }

// Leaves the item unchecked: a caller that shows a check must set it after this call.
void Enable(CommandUpdate& u, bool enabled) {
    u.enabled = enabled;
    u.check = CheckState::kUnchecked;
}

void Check(CommandUpdate& u, bool enabled, bool checked) {
    u.enabled = enabled;
    u.check = checked ? CheckState::kChecked : CheckState::kUnchecked;
}

// Drops any drag under way before handing the mouse to the registration tool.
void StartMeshAreaRegistration() {
    g_dragState = 0;
    g_toolMode = MODE_MESH_AREA_REGISTER;
    g_toolSubState = 256;
    ShowMeshAreaRegisterPrompt();
}
}  // namespace

void OnShowTin() {
    Flip(g_showTin);
    FullRepaintView();
}

void OnShowIpNames() {
    Flip(g_showIpNames);
    FullRepaintView();
}

void OnShowSections() {
    Flip(g_showSections);
    FullRepaintView();
}

void OnShowMesh() {
    Flip(g_showMesh);
    FullRepaintView();
}

void OnShowMeshElevations() {
    Flip(g_showMeshElevations);
    FullRepaintView();
}

void OnShowMeshVolumes() {
    Flip(g_showMeshVolumes);
    FullRepaintView();
}

void OnShowRoute() {
    Flip(g_showRoute);
    // Other routes have no switch of their own here: they follow the route line, so both show or
    // both hide.
    g_showOtherRoutes = g_showRoute;
    FullRepaintView();
}

void OnPointColorDisplay() {
    // With intensity on, NameColorsOn is false, so this goes straight from intensity to name
    // colours rather than to off.
    if (!NameColorsOn()) {
        g_pointColorPrefix = kColorMarker;
        g_pointColorMode = 0;
    } else {
        g_pointColorPrefix = kNoColorMarker;
    }
    FullRepaintView();
}

void OnPointIntensityDisplay() {
    // Only intensity itself counts as on: from name colours this switches the mode to intensity,
    // and from off it turns colouring on.
    if (IntensityOn()) {
        g_pointColorPrefix = kNoColorMarker;
    } else {
        g_pointColorPrefix = kColorMarker;
        g_pointColorMode = 1;
    }
    FullRepaintView();
}

void OnPointOrderCorrection() {
    // Holds 0 or 1, not the -1 of the Flip switches; any nonzero value turns it off.
    g_depthOrderPoints = g_depthOrderPoints == 0 ? 1 : 0;
    FullRepaintView();
}

void UpdateShowTin(CommandUpdate& u) {
    // Without a TIN the item is greyed and shows the mixed check rather than a plain off.
    if (g_tinPresent == 0) {
        u.enabled = false;
        u.check = CheckState::kIndeterminate;
        return;
    }
    Check(u, true, g_showTin != 0);
}

void UpdateRouteNames(CommandUpdate& u) {
    Enable(u, g_ipPointCount > 0 || g_stationCount > 0 || g_otherRouteStationCount > 0);
}

// The route line's item shows whether the line is on.
void UpdateShowRoute(CommandUpdate& u) {
    // Enable clears the check, so the route line's state has to be written after it.
    UpdateRouteNames(u);
    u.check = g_showRoute != 0 ? CheckState::kChecked : CheckState::kUnchecked;
}

void UpdateShowSections(CommandUpdate& u) {
    // Sections can be toggled only in the bird's-eye view, and only while the shell conditions
    // report sections.
    Enable(u, CurrentShellConditions().sections && g_birdsEyeOn != 0);
}

void UpdateShowMesh(CommandUpdate& u) { Enable(u, g_meshAreaDefined != 0); }
void UpdateShowMeshElevations(CommandUpdate& u) { Enable(u, g_meshElevationsDone != 0); }
void UpdatePointColorDisplay(CommandUpdate& u) { Check(u, true, NameColorsOn()); }
void UpdatePointIntensityDisplay(CommandUpdate& u) { Check(u, true, IntensityOn()); }
void UpdatePointOrderCorrection(CommandUpdate& u) { Enable(u, g_birdsEyeOn != 0); }

void OnMeshAreaRegister(const MeshAreaRegisterDialogs& dialogs) {
    // A second press while registering cancels: the tool mode goes back to none and the prompt is
    // removed.
    if (g_toolMode == MODE_MESH_AREA_REGISTER) {
        g_toolMode = MODE_NONE;
        g_toolSubState = 0;
        EndMeshAreaRegisterPrompt();
        return;
    }
    // With no area yet there is nothing to ask: registration starts at once, and the mesh display
    // is turned on so the new area shows.
    if (g_meshAreaDefined == 0) {
        StartMeshAreaRegistration();
        g_showMesh = -1;
        return;
    }
    // Without a question dialog the command does nothing; without an edit dialog, any answer other
    // than a new registration does nothing.
    if (!dialogs.askRegister) return;
    if (dialogs.askRegister() == MeshRegisterChoice::kNewRegistration) {
        StartMeshAreaRegistration();
    } else if (dialogs.editArea) {
        dialogs.editArea();
    }
}

void RegisterViewToggles(CommandHandlerMap& commands, const MeshAreaRegisterDialogs& dialogs) {
    struct Toggle {
        int id;
        void (*run)();
        void (*rule)(CommandUpdate&);
    };
    // 32784 takes the document's rule of the mesh volumes.
    static constexpr Toggle kToggles[] = {
        {32771, OnShowTin, UpdateShowTin},
        {32785, OnShowIpNames, UpdateRouteNames},
        {32798, OnShowSections, UpdateShowSections},
        {32876, OnShowMesh, UpdateShowMesh},
        {32783, OnShowMeshElevations, UpdateShowMeshElevations},
        {32784, OnShowMeshVolumes, UpdateMeshVolumeClipboard},
        {32824, OnShowRoute, UpdateShowRoute},
        {33002, OnPointColorDisplay, UpdatePointColorDisplay},
        {33003, OnPointIntensityDisplay, UpdatePointIntensityDisplay},
        {33004, OnPointOrderCorrection, UpdatePointOrderCorrection},
    };
    // A null rule leaves the command without an update rule of its own.
    for (const Toggle& t : kToggles) {
        commands.SetHandler(t.id, t.run);
        if (t.rule) commands.SetUpdateRule(t.id, t.rule);
    }
    // The dialogs are captured by copy, so the caller's struct need not outlive the registration.
    commands.SetHandler(32869, [dialogs] { OnMeshAreaRegister(dialogs); });
    // Offered once the drag that defines the area is part of the program.
    commands.SetUpdateRule(32869, [](CommandUpdate& u) {
        // States are refreshed after every command: another tool that took over leaves no
        // stale prompt behind.
        EndMeshAreaRegisterPrompt();
        u.enabled = ToolCommandBuilt(32869);
    });
}
