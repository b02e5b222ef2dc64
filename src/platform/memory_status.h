#pragma once
// The machine's memory, as a bound for blocks whose size comes from a request or a file.
#include <cstdint>

// The physical memory in bytes; 0 when the system does not tell.
uint64_t PhysicalMemoryBytes();
