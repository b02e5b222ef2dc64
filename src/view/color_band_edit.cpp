/*
 * Turns the colour-band dialog's edits into changes of a ColorBandParams record: the centre,
 * limits and step, the boundary labels, the stripe colours from a preset or three chosen colours,
 * and the restore on Cancel. It also colours random points by elevation, writing each colour into
 * the point's name, and finds the band range from the points. The inclined-plane reference has its
 * clamps, its aim at a target and the corners of its on-screen gizmo. Points are indexed 1 …
 * count, and any record that is invalid or the end marker is passed over.
 */
#include "view/color_band_edit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/geometry.h"
#include "model/terrain_data.h"
#include "platform/number_field.h"
#include "view/view_helpers.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;

// The step spreads ten bands on each side of the centre: centre 50 and step 2 give 70 … 30.
void LimitsFromStep(ColorBandParams& p) {
    p.highest = p.centre + 10.0 * p.step;
    p.lowest = p.centre - 10.0 * p.step;
}

// Colours are packed as 0xRRGGBB; Rgb expects each channel already in 0 … 255.
int Channel(int32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }
int32_t Rgb(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

// Seven rows of twenty stripe colours, the row chosen by BandPreset.
constexpr int32_t kPresets[7][20] = {
    {0xFF0000, 0xFF0033, 0xFF0066, 0xFF0099, 0xFF00CC, 0xFF00FF, 0xFF33FF, 0xFF33CC, 0xFF3399, 0xFF3366,
     0xFF3333, 0xFF3300, 0xFF6600, 0xFF6633, 0xFF6666, 0xFF6699, 0xFF66CC, 0xFF66FF, 0xFF99FF, 0xFF99CC},
    {0x00FFFF, 0x00FFCC, 0x00FF99, 0x00FF66, 0x00FF33, 0x00FF00, 0x00CC00, 0x00CC33, 0x00CC66, 0x00CC99,
     0x00CCCC, 0x00CCFF, 0x0099FF, 0x0099CC, 0x009999, 0x009966, 0x009933, 0x009900, 0x006600, 0x006633},
    {0x28E828, 0x3CD03C, 0x50BC28, 0x6EBC11, 0x90B000, 0xA0B800, 0xB0C000, 0xC0C800, 0xD0D000, 0xC8C000,
     0xC0B000, 0xB8A000, 0xB09000, 0xA88808, 0xA08010, 0x987010, 0x906010, 0x884808, 0x783808, 0x682808},
    {0xF1F2CE, 0xD9D5B5, 0xBDC5B1, 0x8CA97E, 0x628E68, 0x4F892C, 0x008040, 0x008000, 0x004000, 0x2C4015,
     0x395B22, 0x414B18, 0x748730, 0x748B78, 0x8B9669, 0xC4D1AF, 0xC0C0C0, 0xFFFFFF, 0xE6E6FF, 0xC8C8FF},
    {0xFF0000, 0xFF8080, 0xFFFF00, 0x00FF00, 0xFF00FF, 0xFF8040, 0x00FFFF, 0x0080FF, 0x8080FF, 0xFFFFFF,
     0xFF0000, 0xFF8080, 0xFFFF00, 0x00FF00, 0xFF00FF, 0xFF8040, 0x00FFFF, 0x0080FF, 0x8080FF, 0xFFFFFF},
    {0x00007F, 0x0000F4, 0x0034FF, 0x006DFF, 0x00A6FF, 0x00DFFF, 0x00DFFF, 0x00FFE6, 0x00FFAD, 0x00FF74,
     0x00FF03, 0x36FF00, 0x6FFF00, 0xA8FF00, 0xFFFF00, 0xFFE400, 0xFFAB00, 0xFF7200, 0xFF3900, 0xFF0000},
    {0xFFFFFF, 0xF3F3F3, 0xE7E7E7, 0xDBDBDB, 0xCFCFCF, 0xC3C3C3, 0xB7B7B7, 0xABABAB, 0x9F9F9F, 0x939393,
     0x878787, 0x7B7B7B, 0x6F6F6F, 0x636363, 0x575757, 0x4B4B4B, 0x3F3F3F, 0x333333, 0x272727, 0x1B1B1B},
};

// from + k * ((to - from) / n) per channel, the division truncating toward zero.
int32_t StepColour(int32_t from, int32_t to, int k, int n) {
    int c[3];
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        const int f = Channel(from, shift);
        // The per-channel step truncates, so the last stripe may stop short of `to`: 255 to 0 over
        // n = 20 steps by -12, and k = 18 gives 39.
        c[i] = f + k * ((Channel(to, shift) - f) / n);
    }
    return Rgb(c[0], c[1], c[2]);
}

// r = 0 gives `from` and r = 1 gives `to`; fractions are truncated toward zero.
int32_t Blend(int32_t from, int32_t to, double r) {
    int c[3];
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        c[i] = static_cast<int>(r * Channel(to, shift) + (1.0 - r) * Channel(from, shift));
    }
    return Rgb(c[0], c[1], c[2]);
}

bool Usable(const RandomPoint& pt) { return pt.invalid == 0 && pt.hidden != kEndMarker; }

}  // namespace

void EditBandCentre(ColorBandParams& p, double centre) {
    p.centre = centre;
    // A zero or negative step leaves the limits as typed.
    if (p.step > 0) LimitsFromStep(p);
}

void EditBandHighest(ColorBandParams& p, double typed) {
    p.highest = p.refInclined ? typed + p.centre : typed;
    // With an inclined reference the typed value is relative to the centre. The step is zeroed so
    // that a later centre edit does not move this limit.
    p.step = 0;
}

void EditBandLowest(ColorBandParams& p, double typed) {
    p.lowest = p.refInclined ? typed + p.centre : typed;
    p.step = 0;
}

void EditBandStep(ColorBandParams& p, double step) {
    p.step = step;
    // A step that is not positive falls back to the data's own range.
    if (step > 0) {
        LimitsFromStep(p);
    } else {
        p.highest = p.dataHighest;
        p.lowest = p.dataLowest;
    }
}

double BandLabelValue(const ColorBandParams& p, int k) {
    // The fraction first, so that a width near the largest double does not overflow.
    const double lower = BandLowerLimit(p), upper = BandUpperLimit(p);
    // k = 1 … 9 lie between the lower limit and the centre, k = 10 is the centre, and 11 … 19 lie
    // above it. For lower 0, centre 10 and upper 30, k = 5 gives 5 and k = 15 gives 20.
    double v = k <= 9 ? lower + (p.centre - lower) * (k * 0.1) : p.centre + (upper - p.centre) * ((k - 10) * 0.1);
    if (p.refInclined) v -= p.centre;
    // Keeps a boundary that prints as zero from showing as "-0.000"; one that rounds to
    // a thousandth keeps it.
    if (RoundedAsPrinted(v, 3) == 0) v = 0.00001;
    return v;
}

std::string BandLabelText(const ColorBandParams& p, int k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4.3f", BandLabelValue(p, k));
    return buf;
}

bool BandLimitEditsEnabled(int32_t mode) { return mode == 0 || mode == 1; }

bool ParseEditNumber(const std::string& text, double& value) { return ParseNumberField(text, &value); }

void ApplyBandPreset(ColorBandParams& p, BandPreset preset) {
    // Copies a whole row of twenty colours.
    std::memcpy(p.stripeColours, kPresets[static_cast<int>(preset)], sizeof p.stripeColours);
}

void ApplyThreeColourBands(ColorBandParams& p, int32_t high, int32_t middle, int32_t low,
                           bool ignoreMiddle) {
    int32_t* c = p.stripeColours;
    c[0] = high;
    c[19] = low;
    if (ignoreMiddle) {
        // The ends stay exactly high and low, and stripes 1 … 18 step toward low in twentieths.
        for (int k = 1; k <= 18; ++k) c[k] = StepColour(high, low, k, 20);
        return;
    }
    c[9] = middle;
    // The middle colour sits at stripe 9. Stripes 1 … 8 step from high in tenths and 10 … 18 step
    // from middle to low.
    for (int k = 1; k <= 8; ++k) c[k] = StepColour(high, middle, k, 10);
    for (int k = 1; k <= 9; ++k) c[9 + k] = StepColour(middle, low, k, 10);
}

void RestoreColorBandBackup(ColorBandParams& current, const ColorBandParams& backup) {
    // Cancel restores everything except the water and shading settings, which keep their live
    // values.
    const ColorBandParams live = current;
    current = backup;
    current.waterLevel = live.waterLevel;
    current.textColourChange = live.textColourChange;
    current.shading = live.shading;
    current.waterShown = live.waterShown;
    current.waterTransparent = live.waterTransparent;
}

double ClampSlopeAngle(double degrees) { return std::clamp(degrees, 0.0, 89.0); }
double ClampMaxSlope(double slope) { return std::clamp(slope, 0.001, 200.0); }

int LightWidgetRadius(int width, int height) { return std::min(width, height) * 9 / 20; }

bool LightWidgetClick(int width, int height, int x, int y, double& azimuth, double& elevation) {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const int radius = LightWidgetRadius(width, height);
    if (radius <= 0) return false;
    // The origin is the integer centre, with y growing upward; azimuth 0 points up and 90 points
    // right.
    const double dx = x - width / 2;
    const double dy = height / 2 - y;
    if (dx == 0 && dy == 0) {
        elevation = 90;
        return true;
    }
    // Brought into 0..2pi before truncating, so a hair left of north reads 359, not 0.
    double a = std::atan2(dx, dy);
    if (a < 0) a += 2 * kPi;
    azimuth = static_cast<int>(a * kDeg);
    const double r = std::hypot(dx, dy);
    // The rim gives elevation 0 and anything beyond it is held there. Half the radius gives 45: in
    // 200 × 100 the radius is 45, so r = 22.5 reads 45.
    elevation = static_cast<int>((1.0 - std::min(1.0, r / radius)) * 90.0);
    return true;
}

int32_t VertexBandColour(const ColorBandParams& p, double z, double* ratio) {
    // Each half-width is at least 0.001, so a limit equal to the centre cannot divide by zero.
    // With centre 100 and highest 110, z = 105 gives r = 0.5.
    const double h = std::max(0.001, std::fabs(p.highest - p.centre));
    const double l = std::max(0.001, std::fabs(p.lowest - p.centre));
    int32_t colour;
    double r;
    // Above the centre the blend runs from colour 2 toward 3; at or below it, from 1 toward 0.
    if (z > p.centre) {
        r = std::clamp((z - p.centre) / h, 0.0, 1.0);
        colour = Blend(p.gradientColours[2], p.gradientColours[3], r);
    } else {
        r = std::clamp((p.centre - z) / l, 0.0, 1.0);
        colour = Blend(p.gradientColours[1], p.gradientColours[0], r);
    }
    if (ratio) *ratio = r;
    return colour;
}

void WriteVertexColour(char (&name)[12], int32_t rgb, double ratio, bool updateNames) {
    if (updateNames) {
        // The ratio 0 … 1 becomes a trailing character from 35 to 126.
        const int tag = 35 + static_cast<int>(std::floor(91.0 * ratio));
        char buf[16];
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X%c", Channel(rgb, 16), Channel(rgb, 8),
                      Channel(rgb, 0), tag);
        std::memset(name, 0, sizeof name);
        // The name is zeroed first, so the eight copied characters stay terminated.
        std::memcpy(name, buf, 8);
        return;
    }
    // The hidden colour lives after the terminator of a name of eight bytes or fewer; a
    // longer name, which the point file keeps up to ten, stays whole.
    if (strnlen(name, sizeof name) > 8) return;
    name[8] = 0;
    // Each hidden byte is ORed with 1, so it is never zero. Blue goes in byte 9, green in 10, red
    // in 11.
    name[9] = static_cast<char>(Channel(rgb, 0) | 1);
    name[10] = static_cast<char>(Channel(rgb, 8) | 1);
    name[11] = static_cast<char>(Channel(rgb, 16) | 1);
}

int32_t ApplyVertexColours(const ColorBandParams& p, RandomPoint* points, int32_t count,
                           const VertexColourOptions& options) {
    int32_t coloured = 0;
    for (int32_t i = 1; i <= count; ++i) {
        RandomPoint& pt = points[i];
        // Names starting with '_' are never coloured; with keepExisting, names already read as
        // colours are skipped too.
        if (!Usable(pt) || pt.name[0] == '_') continue;
        if (options.keepExisting && IsColourName(pt.name)) continue;
        double r = 0;
        const int32_t rgb = VertexBandColour(p, pt.z, &r);
        WriteVertexColour(pt.name, rgb, r, options.updateNames);
        ++coloured;
    }
    return coloured;
}

int32_t ClearVertexColours(RandomPoint* points, int32_t count, bool updateNames) {
    int32_t emptied = 0;
    for (int32_t i = 1; i <= count; ++i) {
        RandomPoint& pt = points[i];
        if (!Usable(pt)) continue;
        if (updateNames) {
            if (IsColourName(pt.name)) {
                std::memset(pt.name, 0, sizeof pt.name);
                ++emptied;
            }
        } else if (strnlen(pt.name, sizeof pt.name) <= 8) {
            // Only byte 9 is zeroed here, and these clears are not counted in the return value.
            pt.name[9] = 0;
        }
    }
    return emptied;
}

bool VertexBandRangeFromPoints(ColorBandParams& p, const RandomPoint* points, int32_t count) {
    bool any = false;
    double hi = 0, lo = 0;
    for (int32_t i = 1; i <= count; ++i) {
        if (!Usable(points[i])) continue;
        const double z = points[i].z;
        if (!any || z > hi) hi = z;
        if (!any || z < lo) lo = z;
        any = true;
    }
    // With no usable point the record is left untouched.
    if (!any) return false;
    p.highest = hi;
    p.lowest = lo;
    p.centre = (hi + lo) / 2;
    return true;
}

double WrapDirection(double degrees) { return WrapDegrees360(degrees); }

double HeldInclination(double degrees) { return std::clamp(degrees, -89.9, 89.9); }

double SlopePercent(double inclination) {
    const double i = HeldInclination(inclination);
    // The inclination is held first, so the tangent stays finite: 45 degrees gives 100.
    return std::tan(i / kDeg) * 100.0;
}

bool AimPlaneAtTarget(ColorBandParams& p, double x, double y, double z) {
    const double dx = x - p.refX;
    const double dy = y - p.refY;
    const double horizontal = std::hypot(dx, dy);
    // A target straight above or below the reference gives no direction, and the plane is left as
    // it was.
    if (horizontal == 0) return false;
    p.refDirection = std::atan2(dy, dx) * kDeg;
    p.refInclination = HeldInclination(std::atan((z - p.refH) / horizontal) * kDeg);
    return true;
}

// The 0.001 keeps t = 0 from dividing by zero.
double SlopeHandleInclination(double h, double t) { return HeldInclination(std::atan(0.1 * h / (t + 0.001)) * kDeg); }

GizmoGeometry ComputeGizmoGeometry(const ColorBandParams& p, double viewScale) {
    // `a` is 150 screen units turned into ground units by the view scale, so the gizmo keeps its
    // size on screen.
    const double a = 150.0 / viewScale;
    const double th = p.refDirection / kDeg;
    const double s = std::sin(th), c = std::cos(th);
    const double ti = std::tan(p.refInclination / kDeg);
    const GizmoPoint r{p.refX, p.refY, p.refH};
    GizmoGeometry g;
    g.ref = r;
    g.poleTop = {r.x, r.y, r.z + a};
    // The base points lie across the direction, perpendicular to (cos, sin).
    g.baseA = {r.x + a * s, r.y - a * c, r.z};
    g.baseB = {r.x - a * s, r.y + a * c, r.z};
    g.direction = {r.x + a * c, r.y + a * s, r.z};
    // The slope point is 0.9·a along the direction, raised by the plane's tangent so that it lies
    // on the plane; `ground` is the same point at the reference height.
    g.slope = {r.x + 0.9 * a * c, r.y + 0.9 * a * s, r.z + 0.9 * a * ti};
    g.ground = {r.x + 0.9 * a * c, r.y + 0.9 * a * s, r.z};
    g.tick = {g.ground.x, g.ground.y, g.ground.z + 0.09 * a};
    return g;
}
