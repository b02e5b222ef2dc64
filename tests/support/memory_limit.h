#pragma once
#include "random_count.h"
#include "sanitizers.h"
// Runs a piece of work in a child process whose address space is held to a limit, as a
// machine short of memory would hold the program: the work must end normally (a refusal
// is fine), never by an abort. The sanitizers reserve terabytes of address space, so the
// limit cannot be set under them: the tests that need it skip there.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace testsupport {

inline bool AddressLimitUsable() { return !UnderSanitizers(); }

struct LimitedRun {
    bool exited = false;   // ended by exit, not by a signal
    int code = -1;         // its exit code
    int signal = 0;        // the signal that ended it
    int64_t peakMiB = -1;  // its peak resident memory
    std::string Describe() const {
        return exited ? "exit " + std::to_string(code) + ", peak " + std::to_string(peakMiB) + " MiB"
                      : "signal " + std::to_string(signal);
    }
};

// `work` runs in the child with the address space limited to `limitMiB`; its result is
// the child's exit code (0..255).
inline LimitedRun RunWithAddressLimit(int64_t limitMiB, const std::function<int()>& work) {
    LimitedRun run;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        rlimit limit{rlim_t(limitMiB) << 20, rlim_t(limitMiB) << 20};
        setrlimit(RLIMIT_AS, &limit);
        int code = 0;
        try {
            code = work();
        } catch (...) {
            // What would have ended the program: an exception nobody catches.
            std::abort();
        }
        _exit(code & 0xFF);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.peakMiB = usage.ru_maxrss / 1024;
    return run;
}

// The address space the process holds now.
inline int64_t AddressSpaceMiB() {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return static_cast<int64_t>(pages) * sysconf(_SC_PAGESIZE) / (1 << 20);
}

}  // namespace testsupport
