// Where the launcher lives and keeps its data on this system.
#pragma once

#include <filesystem>
#include <string>

namespace twplatform {

// The running program's own file (from /proc/self/exe); throws std::runtime_error
// "Cannot locate the launcher." when it cannot be read.
std::filesystem::path OwnExePath();

// $XDG_DATA_HOME, else ~/.local/share; empty when neither can be found.
std::filesystem::path UserDataHome();

// $XDG_CONFIG_HOME, else ~/.config; empty when neither can be found.
std::filesystem::path UserConfigHome();

// The user's desktop folder (XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop).
std::filesystem::path UserDesktopDir();

// Per-user folder for lock files: $XDG_RUNTIME_DIR/TamblewickLodestar, else a 0700 folder
// in the temporary directory named after the user id. Created on demand.
std::filesystem::path UserRuntimeDir();

}  // namespace twplatform
