#include "pointedit/dup_point_select.h"

#include "model/terrain_data.h"
#include "platform/number_field.h"
#include "platform/text_io.h"

std::vector<std::array<std::string, 5>> DupPointSelectRows(const std::vector<int32_t>& group) {
    std::vector<std::array<std::string, 5>> rows;
    for (int32_t p : group) {
        if (p < 1 || p > g_pointCount) continue;
        const RandomPoint& pt = g_points[p];
        // A value a hair below zero shows without a sign, as in the point list.
        rows.push_back({FormatString("%6d", p), FormatString("%6.4f", UnsignedWhenZero(pt.x, 4)),
                        FormatString("%6.4f", UnsignedWhenZero(pt.y, 4)),
                        FormatString("%6.3f", UnsignedWhenZero(pt.z, 3)),
                        std::string(pt.name, strnlen(pt.name, sizeof pt.name))});
    }
    return rows;
}
