// A real installed game built by hand in a folder for tests: the launcher copy, the game files
// on disk, the install marker (composed and written by the engine's own marker writer) and the
// stamps file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace twtest {

// Listed path ("\"-separated) to its place on disk below folder.
std::filesystem::path OnDisk(const std::filesystem::path& folder, const std::string& listed);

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

    // Writes everything below folder (created); the launcher and every ".exe" are executable.
    void WriteTo(const std::filesystem::path& folder) const;
};

// A game the real launcher can start: the built launcher as the launcher copy, the fake game
// under each of the game's executable names, the DirectX runtime files and a data file; no
// stamps file.
InstalledGame RunnableGame();

// Writes RunnableGame() into folder and returns it.
InstalledGame InstallGameByHand(const std::filesystem::path& folder);

}  // namespace twtest
