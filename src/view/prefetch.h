#pragma once
// Asks early for an entry of an array far larger than the caches, read a few at a time:
// every line it lies on, as an entry that starts late in a line reaches into the next.
#include <cstddef>

template <class T>
void PrefetchEntry(const T* entries, size_t at) {
    const char* first = reinterpret_cast<const char*>(entries + at);
    __builtin_prefetch(first);
    if constexpr (sizeof(T) > 8) __builtin_prefetch(first + sizeof(T) - 1);
}
