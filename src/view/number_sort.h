#pragma once
// Record and point numbers sorted by their digits: the lists a pan's strips name are a few
// thousand numbers out of millions, where a bit per number would read a word per 64 of them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// `items` ascending by key(item) (none negative), 8 bits a pass from the lowest, as many
// passes as the largest needs, those of one key in the order they came; `scratch` is any
// vector kept for the next call.
template <class T, class Key>
void SortByDigits(std::vector<T>& items, std::vector<T>& scratch, Key key) {
    if (items.size() < 2) return;
    constexpr int32_t kDigitBits = 8;
    constexpr size_t kDigits = size_t{1} << kDigitBits;
    uint32_t most = 0;
    for (const T& item : items) most = std::max(most, static_cast<uint32_t>(key(item)));
    scratch.resize(items.size());
    std::array<size_t, kDigits> at;
    for (int32_t shift = 0; shift < 32 && (shift == 0 || (most >> shift) != 0); shift += kDigitBits) {
        at.fill(0);
        for (const T& item : items)
            ++at[(static_cast<uint32_t>(key(item)) >> shift) & (kDigits - 1)];
        size_t sum = 0;
        for (size_t& n : at) sum += std::exchange(n, sum);
        for (const T& item : items)
            scratch[at[(static_cast<uint32_t>(key(item)) >> shift) & (kDigits - 1)]++] = item;
        items.swap(scratch);
    }
}

// `numbers` (none negative) ascending; `scratch` is any vector kept for the next call.
inline void SortNumbersByDigits(std::vector<int32_t>& numbers, std::vector<int32_t>& scratch) {
    SortByDigits(numbers, scratch, [](int32_t i) { return i; });
}

// About the steps SortNumbersByDigits takes for `count` numbers up to `most`: a pass over
// them and the digits' counters per 8 bits the largest needs.
inline size_t DigitSortCost(size_t count, int32_t most) {
    size_t passes = 1;
    for (uint32_t rest = static_cast<uint32_t>(most) >> 8; rest != 0; rest >>= 8) ++passes;
    return passes * (count + 256);
}
