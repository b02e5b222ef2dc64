/*
 * Multiplies sysconf's page count by its page size in 64 bits, so a large memory does not overflow
 * a long.
 */
#include "platform/memory_status.h"

#include <unistd.h>

uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}
