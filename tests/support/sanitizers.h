// Whether the running test program has the core built under the sanitizers. The test code
// is compiled once and linked into both programs, so it is asked of the program, not the
// compiler: only the sanitized one carries the address sanitizer's runtime.
#pragma once

extern "C" void __asan_init() __attribute__((weak));

namespace testsupport {
inline bool UnderSanitizers() { return __asan_init != nullptr; }
}  // namespace testsupport
