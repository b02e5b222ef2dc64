/*
 * Backs the node elevation editor. A click picks the nearest on-screen node, and its number is
 * held in g_meshEditNode while the installed dialog runs. Meanwhile the dialog reads the node's
 * text, sets its elevation or missing flag, and steps to a neighbour by column and row. Each node
 * access is bounded by NodeLimit, so a number past the grid, the node count or the block gives no
 * node, and each change redraws the view.
 */
#include "volume/mesh_node_edit.h"

#include <limits>

#include "model/numeric_text.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "view/view_navigation.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"

int32_t g_meshEditNode = 0;

namespace {
// Squared pixels, and a node must be strictly nearer: an offset of 60 by 40 (5200) is refused, 60
// by 30 (4500) is taken.
constexpr int64_t kNodePickRadius2 = 4800;

// The highest node number that may be read: the least of columns times rows (in 64 bits, so it
// cannot overflow), the node count and the block's last index (numbering starts at 1). It is 0
// without a grid or block.
int32_t NodeLimit() {
    const int64_t n = int64_t{g_meshColumns} * g_meshRows;
    if (g_meshColumns < 1 || g_meshRows < 1 || g_meshNodes.Empty()) return 0;
    return static_cast<int32_t>(std::min<int64_t>({n, g_meshNodeCount, g_meshNodes.Size() - 1}));
}

MeshNode* EditedNode() {
    if (g_meshEditNode < 1 || g_meshEditNode > NodeLimit()) return nullptr;
    return &g_meshNodes.Data()[g_meshEditNode];
}

void RepaintAll() {
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
}  // namespace

std::function<void()>& MeshElevationEditRunner() {
    static std::function<void()> runner;
    return runner;
}

MeshNodeEditView CurrentMeshNodeView() {
    MeshNodeEditView v;
    const MeshNode* n = EditedNode();
    if (!n) return v;
    // A node a hair below zero (a rounding of the plane's -0.0004 is -0.0) shows no sign.
    v.elevation = FormatString("%.3f", UnsignedWhenZero(n->z, 3));
    v.missing = n->valid == 0;
    v.position = FormatString("%d/%d", n->column, n->row);
    v.canStep[0] = n->column < g_meshColumns;
    v.canStep[1] = n->column > 1;
    v.canStep[2] = n->row < g_meshRows;
    v.canStep[3] = n->row > 1;
    return v;
}

bool SetMeshEditNodeElevation(const std::string& text) {
    MeshNode* n = EditedNode();
    double z = 0;
    // A text that is no number is told; the node keeps its elevation.
    if (!n || !ReadTypedNumber(text, "標高", &z)) return false;
    // Where no plan covers the node, its plan is the ground: left behind, the old
    // elevation would stand as a plan the volume cuts or fills to.
    if (n->planSource == 0) n->planZ = z;
    n->z = z;
    RepaintAll();
    return true;
}

void SetMeshEditNodeMissing(bool missing) {
    MeshNode* n = EditedNode();
    if (!n) return;
    n->valid = missing ? 0 : 1;
    RepaintAll();
}

bool StepMeshEditNode(MeshNodeStep step) {
    const MeshNode* n = EditedNode();
    if (!n) return false;
    int32_t c = n->column, r = n->row;
    switch (step) {
        case MeshNodeStep::kColumnUp:
            if (c >= g_meshColumns) return false;
            ++c;
            break;
        case MeshNodeStep::kColumnDown:
            if (c <= 1) return false;
            --c;
            break;
        case MeshNodeStep::kRowUp:
            if (r >= g_meshRows) return false;
            ++r;
            break;
        case MeshNodeStep::kRowDown:
            if (r <= 1) return false;
            --r;
            break;
    }
    // The neighbour is found by matching its column and row over every node up to the limit, and
    // the first match is taken. False when none matches.
    const int32_t last = NodeLimit();
    for (int32_t i = 1; i <= last; ++i) {
        const MeshNode& m = g_meshNodes.Data()[i];
        if (m.column != c || m.row != r) continue;
        g_meshEditNode = i;
        // An off-screen neighbour recentres the view on it and redraws everything.
        if (m.offScreen != 0) {
            g_viewCenterX = m.x;
            g_viewCenterY = m.y;
            g_redrawMask = -1;
        } else {
            g_redrawMask = 0;
        }
        InvalidateAndUpdateView();
        return true;
    }
    return false;
}

int32_t FindMeshNodeAtCursor(int32_t x, int32_t y) {
    // No node can be picked before the elevations are computed.
    if (!g_meshElevationsDone) return 0;
    const int32_t last = NodeLimit();
    int64_t best = kNodePickRadius2;
    int32_t found = 0;
    for (int32_t i = 1; i <= last; ++i) {
        const MeshNode& n = g_meshNodes.Data()[i];
        if (n.offScreen != 0) continue;
        // Window position of the node: the viewport centre plus its screen column, less its screen
        // row.
        const int64_t dx = int64_t{g_viewportCenterX} + n.screenColumn - x;
        const int64_t dy = int64_t{g_viewportCenterY} - n.screenRow - y;
        const int64_t d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

void OnClickMeshElevationEdit(int32_t x, int32_t y) {
    const int32_t node = FindMeshNodeAtCursor(x, y);
    if (node == 0) return;
    // Set before the dialog runs so its calls reach this node, and cleared after it closes.
    g_meshEditNode = node;
    g_redrawMask = 0;
    InvalidateAndUpdateView();
    if (MeshElevationEditRunner()) MeshElevationEditRunner()();
    g_meshEditNode = 0;
    g_redrawMask = 0;
    InvalidateAndUpdateView();
}
