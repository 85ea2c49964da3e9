// Builds a real installed game in a folder for the install tests: the launcher copy, the game
// files on disk, the install marker (composed and written by the engine's own marker writer)
// and the stamps file.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/path_rules.h"
#include "install/update_manifest.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace twtest {

// Listed path ("\"-separated) to its place on disk below folder.
inline std::filesystem::path OnDisk(const std::filesystem::path& folder,
                                    const std::string& listed) {
    std::filesystem::path p = folder;
    size_t start = 0;
    while (start <= listed.size()) {
        size_t end = listed.find('\\', start);
        if (end == std::string::npos) end = listed.size();
        p /= listed.substr(start, end - start);
        start = end + 1;
    }
    return p;
}

struct InstalledGame {
    std::string build = "2026.12-r3";
    std::uint64_t serial = 42;
    std::string launcherBytes = "launcher program bytes";
    // Listed path -> contents.
    std::map<std::string, std::string> files = {
        {"TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe", "dx12 game executable"},
        {"TamblewickDemo\\Bin\\x64\\d3dx9_42.dll", "d3dx9 runtime"},
        {"TamblewickDemo\\Bin\\x64\\d3dcompiler_42.dll", "compiler 42"},
        {"TamblewickDemo\\Bin\\x64\\d3dcompiler_47.dll", "compiler 47"},
        {"TamblewickDemo\\Data\\world.pak", "the whole world"},
        {"TamblewickDemo\\appsettings.ini", "volume=7"},
        {"TamblewickDemo\\Cache\\shaders.bin", "cached"},
    };
    bool writeLauncherHash = true;
    bool writeStamps = true;

    // Writes everything below folder.
    void WriteTo(const std::filesystem::path& folder) const {
        WriteFile(folder / "Play Tamblewick.exe", launcherBytes);
        std::map<std::string, twlauncher::ManifestFile> byKey;
        std::vector<twlauncher::StampSource> stamps;
        for (const auto& [listed, bytes] : files) {
            WriteFile(OnDisk(folder, listed), bytes);
            std::string sha = twplatform::Sha256Hex(bytes);
            byKey[twlauncher::FoldAscii(listed)] = {listed, sha, bytes.size()};
            stamps.push_back({twlauncher::FoldAscii(listed), OnDisk(folder, listed), sha});
        }
        std::vector<const twlauncher::ManifestFile*> rows;
        for (const auto& [key, file] : byKey) rows.push_back(&file);
        std::string text = twlauncher::ComposeInstallMarker(
            build, serial, writeLauncherHash ? twplatform::Sha256Hex(launcherBytes) : "", rows);
        if (!writeLauncherHash) {
            // The engine always names the launcher; an older marker may not.
            text.erase(text.find("#launcher\t"),
                       text.find('\n', text.find("#launcher\t")) - text.find("#launcher\t") + 1);
        }
        std::filesystem::path work = folder / ".tw-update";
        std::filesystem::create_directories(work);
        twlauncher::WriteInstallMarker(folder, work, text);
        std::filesystem::remove_all(work);
        if (writeStamps) twlauncher::WriteStamps(folder, stamps);
    }
};

}  // namespace twtest
