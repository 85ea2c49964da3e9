// The launcher's one persistent setting outside the install folder: the install folder
// ("InstallPath"), kept in $XDG_CONFIG_HOME/TamblewickLodestar/launcher.ini.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace twplatform {

// The settings file's path.
std::filesystem::path SettingsFilePath();

// The stored install folder; nullopt when the file or the value is missing or unreadable.
std::optional<std::string> ReadInstallPathSetting();

// Stores the install folder; returns false when the file could not be written.
bool WriteInstallPathSetting(const std::string& folder);

}  // namespace twplatform
