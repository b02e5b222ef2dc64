#pragma once
// One check of the TIN's records that every edit must keep: each triangle held by exactly
// three records (on their search or back sides) with its corners counterclockwise as the
// record says, at least one record holding it on its search side (the consumers see only
// those), no line with two records, each record in one of the sign forms the program writes,
// and every record that holds a triangle on its search side agreeing whether it is a hole.
// The hole set comes out as triangles.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tincheck {

using Triangle = std::array<int32_t, 3>;  // corners ascending

struct Report {
    std::vector<std::string> faults;  // empty: the TIN is whole
    std::set<Triangle> triangles;     // every triangle held
    std::set<Triangle> holes;         // the hole triangles
    bool Ok() const { return faults.empty(); }
    std::string Text(size_t most = 8) const;
};

Report CheckTinRecords();

// Plan area of a triangle by its corners (point numbers).
double PlanArea(const Triangle& t);
double PlanArea(const std::set<Triangle>& ts);

}  // namespace tincheck
