// The main of every GoogleTest program. ctest runs each case as its own process, several at
// once, so each process gets a temp and settings folder of its own: cases that write work
// files under fixed names never meet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/nvt-XXXXXX";
    const char* own = mkdtemp(pattern.data());
    if (own) {
        setenv("TMPDIR", own, 1);
        setenv("XDG_CONFIG_HOME", (std::string(own) + "/config").c_str(), 1);
    }
    const int result = RUN_ALL_TESTS();
    if (own) {
        std::error_code ignored;
        std::filesystem::remove_all(own, ignored);
    }
    return result;
}
