#include "tests/support/installed_game.h"

#include <sys/stat.h>

#include <vector>

#include "install/install_marker.h"
#include "install/update_manifest.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace twtest {
namespace fs = std::filesystem;

fs::path ListedPathOnDisk(const fs::path& folder, const std::string& listed) {
    fs::path p = folder;
    size_t start = 0;
    while (start <= listed.size()) {
        size_t end = listed.find('\\', start);
        if (end == std::string::npos) end = listed.size();
        p /= listed.substr(start, end - start);
        start = end + 1;
    }
    return p;
}

InstalledGame InstallGameByHand(const fs::path& folder,
                                const std::map<std::string, std::string>& extraFiles,
                                const std::string& build, unsigned serial) {
    InstalledGame game;
    game.folder = folder;
    const std::string fakeGame = ReadFile(BuildPath("bin/tw-fake-game"));
    game.files = {
        {"TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe", fakeGame},
        {"TamblewickDemo\\Bin\\x64\\TamblewickLodestarDX9.exe", fakeGame},
        {"TamblewickDemo\\Bin\\x64\\TamblewickGamebryoDemo.exe", fakeGame},
        {"TamblewickDemo\\Bin\\x64\\d3dx9_42.dll", "d3dx9 runtime stand-in\n"},
        {"TamblewickDemo\\Bin\\x64\\D3DCompiler_42.dll", "compiler 42 stand-in\n"},
        {"TamblewickDemo\\Bin\\x64\\D3DCompiler_47.dll", "compiler 47 stand-in\n"},
        {"TamblewickDemo\\Data\\world.dat", std::string(4096, 'w')},
    };
    for (const auto& [k, v] : extraFiles) game.files[k] = v;

    std::map<std::string, twlauncher::ManifestFile> byFolded;
    for (const auto& [listed, bytes] : game.files) {
        const fs::path disk = ListedPathOnDisk(folder, listed);
        WriteFile(disk, bytes);
        if (listed.size() > 4 && listed.compare(listed.size() - 4, 4, ".exe") == 0) {
            ::chmod(disk.c_str(), 0755);
        }
        byFolded[twplatform::AsciiLower(listed)] =
            twlauncher::ManifestFile{listed, twplatform::Sha256Hex(bytes), bytes.size()};
    }
    const std::string launcher = ReadFile(BuildPath("bin/TamblewickLauncher"));
    WriteFile(folder / "Play Tamblewick.exe", launcher);
    ::chmod((folder / "Play Tamblewick.exe").c_str(), 0755);

    std::vector<const twlauncher::ManifestFile*> rows;
    for (const auto& [k, f] : byFolded) rows.push_back(&f);
    const std::string marker =
        twlauncher::ComposeInstallMarker(build, serial, twplatform::Sha256Hex(launcher), rows);
    WriteFile(folder / ".tw-install-manifest", marker);
    return game;
}

}  // namespace twtest
