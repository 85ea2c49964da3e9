// Swapping the installed launcher copy "Play Tamblewick.exe", which may be the running program,
// and removing the copies that earlier swaps moved aside.
#pragma once

#include <filesystem>

namespace twlauncher {

// Deletes every ".tw-old-launcher-*.exe" file at the top of the install folder; files that
// cannot be deleted (a launcher still running from one) stay. Never throws.
void DeleteOldLaunchers(const std::filesystem::path& installFolder);

// Moves the current copy aside under a unique ".tw-old-launcher-" name, moves staged into its
// place (mode 0755, flushed) and deletes the moved-aside file when it can. When staged cannot
// be placed the old copy is put back first. Throws "Cannot replace the launcher.", "Cannot
// replace the launcher. Close other Tamblewick launchers and try again." or a link-check text.
void ReplaceLauncher(const std::filesystem::path& installFolder,
                     const std::filesystem::path& staged);

}  // namespace twlauncher
