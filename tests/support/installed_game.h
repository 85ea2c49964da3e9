// A game installed by hand for tests: the fake game under the game's executable names, the
// DirectX runtime files, the launcher copy and a matching install marker.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace twtest {

struct InstalledGame {
    std::filesystem::path folder;
    std::map<std::string, std::string> files;  // listed path ("\"-separated) -> bytes on disk
};

// Installs into folder (created) and returns what it wrote. extraFiles are added as listed
// game files with the given contents.
InstalledGame InstallGameByHand(const std::filesystem::path& folder,
                                const std::map<std::string, std::string>& extraFiles = {},
                                const std::string& build = "2026.12.1", unsigned serial = 7);

// The on-disk path of a listed path below folder.
std::filesystem::path ListedPathOnDisk(const std::filesystem::path& folder,
                                       const std::string& listed);

}  // namespace twtest
