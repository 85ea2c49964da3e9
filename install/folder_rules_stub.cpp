/*
 * Finds the default install folder and detects a game through standard file system queries, which
 * follow links; the error_code makes an unreadable path count as not found instead of throwing.
 */
#include <stdexcept>
#include <system_error>

#include "install/folder_rules.h"
#include "platform/paths.h"

namespace twlauncher {

std::filesystem::path DefaultInstallFolder() {
    auto base = twplatform::UserDataHome();
    if (base.empty()) throw std::runtime_error("Cannot find Local AppData.");
    return base / "TamblewickLodestar";
}

bool DetectInstallation(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder / "TamblewickDemo", ec) ||
           std::filesystem::is_regular_file(folder / "Play Tamblewick.exe", ec);
}

}  // namespace twlauncher
