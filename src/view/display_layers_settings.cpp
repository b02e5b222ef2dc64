#include "view/display_layers_settings.h"

#include <algorithm>
#include <cmath>


double SimpleContourIndexIntervalFor(double interval) {
    // Five steps past the largest double would be no number: the step itself marks them.
    const double five = 5 * interval;
    return std::isfinite(five) ? std::max(five, 1.0) : interval;
}
