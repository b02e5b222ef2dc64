// Ends every stand-in program still listening in the current window registry folder.
#pragma once

#include <filesystem>
#include <string>

#include "platform/window_registry.h"

inline void EndStandIns() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(WindowRegistryFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '#') SendWindowMessage(name, wm::kCommand, 57665, 0, 300);
    }
}
