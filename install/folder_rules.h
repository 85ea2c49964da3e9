// Temporary declarations until the install folder rules land.
#pragma once

#include <filesystem>

namespace twlauncher {

// The default install folder: the user's data folder joined with "TamblewickLodestar".
std::filesystem::path DefaultInstallFolder();

// True when a game installation is present in folder; never throws.
bool DetectInstallation(const std::filesystem::path& folder);

}  // namespace twlauncher
