// Stand-ins for the parts of the installation that are not in this build yet. Each keeps the
// behaviour a launcher without that part has, and goes away when the part lands.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/options.h"
#include "install/update_result.h"

namespace twlauncher::pending {

[[noreturn]] inline void RunUpdate(UpdateResult&, const std::filesystem::path&, const std::string&,
                                   const ProgressCallback&, const std::atomic<bool>*, bool,
                                   AddonChoice, AddonChoice, const PlanCallback&) {
    throw std::runtime_error("Installing and updating from the update server is not available in this build.");
}

[[noreturn]] inline int RestartInstalledLauncher() {
    throw std::runtime_error("The updated launcher could not start. Open Play Tamblewick again.");
}

}  // namespace twlauncher::pending
