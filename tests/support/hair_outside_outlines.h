#pragma once
// Outlines with a point a hair outside them that an angle-sum inside test took for inside or
// gave up on: far from the origin, a thirtieth of a millimetre beside a side (the sign of a
// cross product drowned in the rounding of the coordinates' products), and at ordinary
// coordinates 0.6 mm from two shots of an L's inner corner a millimetre apart.
#include <utility>
#include <vector>

namespace testsupport {

struct HairOutsideOutline {
    std::vector<std::pair<double, double>> outline;  // X, Y of the vertices in order, not closed
    double x, y;
};

inline std::vector<HairOutsideOutline> HairOutsideOutlines() {
    return {
        {{{999741.1238, 1000323.6694}, {999743.2261, 1000323.9214}, {999744.8809, 1000327.6685},
          {999740.5782, 1000328.1475}},
         999742.5473, 1000323.84},
        {{{0, 0}, {0, 100}, {100, 100}, {100, 50}, {50.001, 50}, {50, 50}, {50, 0}}, 50.0005, 49.9996},
    };
}

}  // namespace testsupport
