// A plain driver for a fuzz target: feeds every file of the folders or files named on its
// command line to the target once, in name order. Any compiler builds it, and the tests
// run each target over its seeds with it, so that a target that no longer agrees with its
// reader fails the tests rather than a fuzzing campaign. A broken promise aborts, as under
// the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_io.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& entry : fs::directory_iterator(argv[i], ec))
                if (entry.is_regular_file(ec)) inputs.push_back(entry.path());
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    // No seeds is a broken target too: it would test nothing.
    if (inputs.empty()) {
        std::fprintf(stderr, "no seeds given\n");
        return 1;
    }
    for (const fs::path& input : inputs) {
        std::string bytes;
        if (!ReadFileBytes(input, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        std::printf("%s\n", input.c_str());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu seeds ran\n", inputs.size());
    return 0;
}
