/*
 * Builds, edits and runs the mesh elevation dialog's values. MeshElevationCalcDefaults reads what
 * the TIN and contour data allow, plus the remembered missing-node policy and value. The setters
 * ignore choices that this state or the ranges forbid, and write an accepted policy or missing
 * value back to the globals at once. RunMeshElevationCalc puts the dialog's pitches into the
 * global mesh pitches before the computation, which lays its grid with them. It puts the earlier
 * pitches back when the result is not done, then redraws the view.
 */
#include "volume/mesh_elevation_command.h"

#include <cmath>

#include "model/terrain_data.h"
#include "platform/number_field.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"
#include "volume/mesh_from_contours.h"
#include "volume/mesh_from_tin.h"

int32_t g_meshMissingPolicy = 1;
double g_meshMissingValue = 0;

MeshElevationCalcValues MeshElevationCalcDefaults() {
    MeshElevationCalcValues v;
    v.tinAllowed = g_tinPresent != 0 && g_tinEdgeCount > 0;
    v.contoursAllowed = g_drawingContoursLoaded != 0;
    v.method = v.tinAllowed ? kMeshMethodTin : kMeshMethodContourCurve;
    // A remembered policy outside 1..3, such as 0, starts the dialog at 1 without changing the
    // global itself.
    v.missingPolicy = g_meshMissingPolicy >= 1 && g_meshMissingPolicy <= 3 ? g_meshMissingPolicy : 1;
    v.missingValue = g_meshMissingValue;
    v.outlineOption = 1;
    v.lattice = 0;
    v.pitchLength = g_meshPitchLength;
    v.pitchWidth = g_meshPitchWidth;
    return v;
}

void SelectMeshMethod(MeshElevationCalcValues& values, int32_t method) {
    // Method 3 is checked against tinAllowed and any other value against contoursAllowed; a
    // refused choice leaves method and lattice as they were.
    if (method == kMeshMethodTin ? !values.tinAllowed : !values.contoursAllowed) return;
    values.method = method;
    if (method != kMeshMethodTin) values.lattice = 0;
}

void SetMeshLattice(MeshElevationCalcValues& values, bool on) {
    values.lattice = on && values.method == kMeshMethodTin ? 1 : 0;
}

void SelectMissingPolicy(MeshElevationCalcValues& values, int32_t policy) {
    if (policy < 1 || policy > 3) return;
    values.missingPolicy = g_meshMissingPolicy = policy;
}

void SetMissingValue(MeshElevationCalcValues& values, double value) {
    if (!std::isfinite(value)) return;
    // The value as its field shows it, three decimals as every mesh height: -0.0004 shown
    // "0.000" gave missing nodes -0.0004, and volumes other than the saved mesh gives.
    values.missingValue = g_meshMissingValue = UnsignedWhenZero(RoundedAsPrinted(value, 3), 3);
}

bool OutlineOptionEnabled(const MeshElevationCalcValues& values) { return values.lattice == 0; }

bool MissingValueEnabled(const MeshElevationCalcValues& values) { return values.missingPolicy == 3; }

bool SetMeshPitchLength(MeshElevationCalcValues& values, double value) {
    // The negated comparison also refuses NaN, which fails every comparison; isfinite refuses
    // infinity.
    if (!(value > 0) || !std::isfinite(value)) return false;
    values.pitchLength = value;
    return true;
}

bool SetMeshPitchWidth(MeshElevationCalcValues& values, double value) {
    if (!(value > 0) || !std::isfinite(value)) return false;
    values.pitchWidth = value;
    return true;
}

int32_t RunMeshElevationCalc(const MeshElevationCalcValues& values) {
    // Kept so that a run that does not finish can put them back.
    const double pitchLength = g_meshPitchLength, pitchWidth = g_meshPitchWidth;
    g_meshPitchLength = values.pitchLength;
    g_meshPitchWidth = values.pitchWidth;
    int32_t result;
    // The lattice run takes no outline option: it passes 0 whatever outlineOption holds.
    if (values.method == kMeshMethodContourStraight || values.method == kMeshMethodContourCurve)
        result = CalcMeshFromContours(values.method, values.missingPolicy, values.missingValue, values.outlineOption);
    else if (values.lattice)
        result = CalcMeshFromTin(values.missingPolicy, values.missingValue, 0, 1);
    else
        result = CalcMeshFromTin(values.missingPolicy, values.missingValue, values.outlineOption, 0);
    if (result != kMeshElevationsDone) {
        // The earlier nodes are back: so are the pitches they stand on.
        g_meshPitchLength = pitchLength;
        g_meshPitchWidth = pitchWidth;
    }
    g_redrawMask = -1;
    InvalidateAndUpdateView();
    return result;
}
