#include "shell/height_scale.h"

#include <cmath>
#include <cstdlib>

#include "platform/number_field.h"
#include "platform/text_io.h"

double ClampHeightScale(double value) {
    if (!(value >= kMinHeightScale)) return kMinHeightScale;  // also NaN
    if (value > kMaxHeightScale) return kMaxHeightScale;
    return value;
}

bool HeightScaleFromText(const std::string& text, double* scale) {
    double v = 0;
    if (!ReadTypedNumber(text, "縦倍率", &v)) return false;
    *scale = ClampHeightScale(v);
    return true;
}

double HeightScaleStep(double value) {
    if (value >= 10.0) return 1.0;
    if (value >= 5.0) return 0.5;
    if (value >= 2.0) return 0.3;
    return 0.1;
}

double StepHeightScale(double value, int wheelDelta) {
    const double step = HeightScaleStep(value);
    if (wheelDelta > 0)
        value += step;
    else if (wheelDelta < 0)
        value -= step;
    else
        return ClampHeightScale(value);
    // Held to the tenths the box shows, so that repeated steps do not drift below a
    // threshold (1.9999... would step like 1.9).
    return ClampHeightScale(std::round(value * 10.0) / 10.0);
}

// The box is read again when applied: a typed value finer than a tenth shows its own
// digits, or applying it twice would round it.
std::string FormatHeightScale(double value) { return FieldTextReadingBack(value, 0, 1, 32); }
