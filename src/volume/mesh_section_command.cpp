/*
 * Runs the mesh-section command: the dialog's starting values come from the terrain data that is
 * loaded, and the caller's dialog edits them. Before an existing route is replaced, the user is
 * asked to confirm. The sections are then calculated, and the route document is saved when the
 * calculation answers Yes; the view is redrawn however the dialog ends.
 */
#include "volume/mesh_section_command.h"

#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "route/route_data.h"
#include "view/view_navigation.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"

namespace {
constexpr const char* kAskReplaceRoute = "現在の路線データは破棄されますがよろしいですか";
}  // namespace

MeshSectionValues InitialMeshSectionValues() {
    MeshSectionValues v;
    // TIN is offered only when a TIN with edges exists, and it becomes the default source;
    // otherwise contours are the default.
    v.tinEnabled = g_tinPresent != 0 && g_tinEdgeCount > 0;
    v.contoursEnabled = g_drawingContoursLoaded != 0;
    v.source = v.tinEnabled ? kMeshSectionsFromTin : kMeshSectionsFromContours;
    v.nodeOptionsEnabled = g_meshElevationsDone != 0;
    // Node options open only after mesh elevations are computed, and option 1 is then the default.
    v.nodeOption = v.nodeOptionsEnabled ? 1 : 0;
    v.direction = g_meshSectionDirection;
    return v;
}

bool ConfirmRouteReplacement() {
    // With no IP points and no stations there is no route to lose, so no question is asked.
    if (g_ipPointCount <= 0 && g_stationCount <= 0) return true;
    return ShowMessage(kAskReplaceRoute, "", msg::kOkCancel | msg::kIconQuestion) == msg::kIdOk;
}

void OnMeshSectionCalc(const std::function<bool(MeshSectionValues&)>& runDialog,
                       const std::function<void()>& saveRouteDocument) {
    MeshSectionValues values = InitialMeshSectionValues();
    // The confirmation comes only after the dialog is accepted; an empty runDialog skips the
    // calculation but still redraws.
    if (runDialog && runDialog(values) && ConfirmRouteReplacement()) {
        g_meshSectionDirection = values.direction;
        if (CalcMeshSections(values.source, values.nodeOption, values.direction) == msg::kIdYes &&
            saveRouteDocument)
            saveRouteDocument();
    }
    // -1 sets every bit of the redraw mask.
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
