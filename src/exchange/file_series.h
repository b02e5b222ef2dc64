#pragma once
// Imports of several files chosen at once: one progress window over the run, a stop asked
// for between files.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs `import` (path, index from 0; 0 when read) for each file in order under the progress
// window; a failed file, or a stop confirmed between files, skips the rest. True when every
// file was read.
bool ImportFileSeries(const std::vector<std::string>& files,
                      const std::function<int32_t(const std::string&, int32_t)>& import);
