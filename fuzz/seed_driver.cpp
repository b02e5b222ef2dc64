// A plain driver for the fuzz targets: feeds every file of the folders or files named on its
// command line, after the target's name, to that target once, in name order. Any compiler
// builds it, and the tests run each target over its seeds with it, so that a target that no
// longer agrees with its reader fails the tests rather than a fuzzing campaign. A broken
// promise aborts, as under the fuzzer. The targets share one program (one link, not one per
// target); each target's entry is renamed to fuzz_seeds_<target> for it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_io.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using FuzzEntry = int (*)(const uint8_t* data, size_t size);
struct FuzzTarget {
    const char* name;
    FuzzEntry entry;
};

}  // namespace

// The targets of this build, written by cmake: the entries' declarations and kFuzzTargets.
#include "fuzz_seed_targets.inc"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    FuzzEntry entry = nullptr;
    if (argc > 1)
        for (const FuzzTarget& target : kFuzzTargets)
            if (std::strcmp(target.name, argv[1]) == 0) entry = target.entry;
    if (!entry) {
        std::fprintf(stderr, "usage: %s <fuzz target> <seed folder or file>...\n", argv[0]);
        return 1;
    }
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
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
        entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu seeds ran\n", inputs.size());
    return 0;
}
