#pragma once
// The process's peak resident memory, as the system counts it: a reader that sized its
// arrays by a damaged count shows here even when it refused the file afterwards.
#include <sys/resource.h>

#include <cstdint>

namespace testsupport {

inline int64_t PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

// Reading a small file may raise the peak by no more than this.
constexpr int64_t kSmallFileMemoryMiB = 64;

}  // namespace testsupport
