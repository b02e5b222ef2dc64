#pragma once
// Random .TRI records for a file of n points: some name only points of it (a back apex
// of 0 among them), others a vertex 0, a vertex or apex one or far beyond the last point
// (either sign), an apex back beyond it; and the rule for which of them a document load
// and a merge take.
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "model/terrain_data.h"

namespace trimix {

using Record = std::array<int32_t, 4>;  // A, B, apex back, apex search

// A, B and apex search within the points in magnitude (the search apex may be 0 for
// none, the ends may not), apex back within them or the no-apex mark.
inline bool NamesOnlyPoints(const Record& r, int32_t n) {
    const auto within = [n](int32_t v) { return std::llabs(static_cast<long long>(v)) <= n; };
    return r[0] != 0 && r[1] != 0 && within(r[0]) && within(r[1]) && within(r[3]) &&
           (r[2] == kNoApex || within(r[2]));
}

// A field of another file's record once merged behind `first` points: its point shifted,
// without the hole sign; 0 (no apex yet) and the no-apex mark name no point and stay.
inline int32_t MergedField(int32_t v, int32_t first) {
    return v == 0 || v == kNoApex ? v : static_cast<int32_t>(std::llabs(static_cast<long long>(v))) + first;
}

inline int32_t Signed(std::mt19937& rng, int32_t v) { return rng() % 2 ? -v : v; }

// A point of the file, with a random sign.
inline int32_t InFile(std::mt19937& rng, int32_t n) {
    return Signed(rng, 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n)));
}

// A number naming no point of an n-point file, at the edge or far off.
inline int32_t Beyond(std::mt19937& rng, int32_t n) {
    switch (rng() % 5) {
        case 0: return Signed(rng, n + 1);
        case 1: return Signed(rng, n + 2);
        case 2: return Signed(rng, 2000000);
        case 3: return INT_MAX;
        default: return INT_MIN;
    }
}

inline Record RandomRecord(std::mt19937& rng, int32_t n, bool nameOnlyPoints) {
    // The back apex: none, 0 (a side still open on that side too) or a point; the point is
    // drawn for 0 as well, so that the draws after it are those of the other choices.
    const auto back = [&rng, n] {
        const uint32_t choice = rng() % 6;
        if (choice % 3 == 0) return kNoApex;
        const int32_t p = InFile(rng, n);
        return choice == 5 ? 0 : p;
    };
    Record r{InFile(rng, n), InFile(rng, n), back(), rng() % 6 == 0 ? 0 : InFile(rng, n)};
    if (nameOnlyPoints) return r;
    // One to all four fields name no point.
    const uint32_t which = 1 + rng() % 15;
    for (int k = 0; k < 4; ++k) {
        if (!(which & (1u << k))) continue;
        r[k] = (k < 2 && rng() % 4 == 0) ? 0 : Beyond(rng, n);
    }
    return r;
}

// `count` records, each naming only points with probability 1/2; at least one does when
// `oneKept` is set.
inline std::vector<Record> RandomRecords(std::mt19937& rng, int32_t n, int32_t count, bool oneKept) {
    std::vector<Record> records;
    for (int32_t j = 0; j < count; ++j) records.push_back(RandomRecord(rng, n, rng() % 2 == 0));
    if (oneKept) records[rng() % records.size()] = RandomRecord(rng, n, true);
    return records;
}

}  // namespace trimix
