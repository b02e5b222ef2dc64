// Ends every stand-in program still listening in the current window registry folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/window_registry.h"

inline void EndStandIns() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(WindowRegistryFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '#') SendWindowMessage(name, wm::kCommand, 57665, 0, 300);
    }
}

// Removes a stand-in's folder: a stand-in just told to close may still be taking its own
// registry entries away, and a file gone under remove_all's feet is an error, not a failure.
inline void RemoveStandInFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    for (int tries = 0; tries < 100; ++tries) {
        std::filesystem::remove_all(folder, ec);
        if (!ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
