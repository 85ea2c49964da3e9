// Stand-ins for the parts of the launcher that are not in this build yet. Each keeps the
// behaviour a launcher without that part has, and goes away when the part lands.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/options.h"

namespace twlauncher::pending {

inline std::string GetInstalledBuild(const std::filesystem::path&) { return {}; }

inline void RecoverInterruptedReinstall(const std::filesystem::path&) {}

[[noreturn]] inline void RunUpdateOrReinstall(const LauncherOptions&, bool /*fullCheck*/) {
    throw std::runtime_error("Installing and updating from the update server is not available in this build.");
}

inline std::string VerifyInstallation(const std::filesystem::path&, bool /*full*/) {
    return "Verifying an installation is not available in this build.";
}

inline std::string StartGame(const LauncherOptions&) {
    return "Starting the game is not available in this build.";
}

[[noreturn]] inline int RestartInstalledLauncher() {
    throw std::runtime_error("The updated launcher could not start. Open Play Tamblewick again.");
}

}  // namespace twlauncher::pending
