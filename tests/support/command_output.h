#pragma once
// The output of a shell command, for witnesses run as programs of their own.
#include <cstdio>
#include <optional>
#include <string>

namespace testsupport {

// What the command printed, or nullopt when it could not run or ended with an error.
inline std::optional<std::string> CommandOutput(const std::string& command) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return ::pclose(p) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

}  // namespace testsupport
