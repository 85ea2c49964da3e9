/*
 * Builds an installed game on disk from the values in an InstalledGame. WriteTo writes the
 * launcher and the files first, collecting a hash for each file on the way, and then composes the
 * install marker and, if wanted, the stamps from those same hashes, so the records agree with the
 * bytes on disk. RunnableGame fills in programs from the build folder, which must exist by then.
 */
#include "tests/support/installed_game.h"

#include <sys/stat.h>

#include <vector>

#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/path_rules.h"
#include "install/update_manifest.h"
#include "platform/crypto.h"
#include "tests/support/temp_dir.h"

namespace twtest {
namespace fs = std::filesystem;

// Splits at backslashes, which are ordinary characters in a POSIX file name, so
// "TamblewickDemo\Data\world.pak" becomes three path components.
fs::path OnDisk(const fs::path& folder, const std::string& listed) {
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

void InstalledGame::WriteTo(const fs::path& folder) const {
    WriteFile(folder / "Play Tamblewick.exe", launcherBytes);
    ::chmod((folder / "Play Tamblewick.exe").c_str(), 0755);
    // Keyed by the folded path, so the marker rows come out in the order of the folded names, and
    // paths that fold to the same key leave one row.
    std::map<std::string, twlauncher::ManifestFile> byKey;
    std::vector<twlauncher::StampSource> stamps;
    for (const auto& [listed, bytes] : files) {
        const fs::path disk = OnDisk(folder, listed);
        WriteFile(disk, bytes);
        if (listed.size() > 4 && listed.compare(listed.size() - 4, 4, ".exe") == 0) {
            ::chmod(disk.c_str(), 0755);
        }
        std::string sha = twplatform::Sha256Hex(bytes);
        byKey[twlauncher::FoldAscii(listed)] = {listed, sha, bytes.size()};
        stamps.push_back({twlauncher::FoldAscii(listed), listed, sha});
    }
    // The rows point into byKey, which therefore must stay alive and unchanged until the marker
    // text is composed.
    std::vector<const twlauncher::ManifestFile*> rows;
    for (const auto& [key, file] : byKey) rows.push_back(&file);
    std::string text = twlauncher::ComposeInstallMarker(
        build, serial, writeLauncherHash ? twplatform::Sha256Hex(launcherBytes) : "", rows);
    if (!writeLauncherHash) {
        // The engine always names the launcher; an older marker may not.
        text.erase(text.find("#launcher\t"),
                   text.find('\n', text.find("#launcher\t")) - text.find("#launcher\t") + 1);
    }
    // The marker writer is given a work folder, which has to exist before the call and is removed
    // afterwards so the finished install does not contain it.
    fs::path work = folder / ".tw-update";
    fs::create_directories(work);
    twlauncher::WriteInstallMarker(folder, work, text);
    fs::remove_all(work);
    if (writeStamps) twlauncher::WriteStamps(folder, stamps);
}

InstalledGame RunnableGame() {
    InstalledGame game;
    game.build = "2026.12.1";
    game.serial = 7;
    game.launcherBytes = ReadFile(BuildPath("bin/TamblewickLauncher"));
    const std::string fakeGame = ReadFile(BuildPath("bin/tw-fake-game"));
    // Replaces the whole default map, so none of the sample files from the struct remain.
    game.files = {
        {"TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe", fakeGame},
        {"TamblewickDemo\\Bin\\x64\\TamblewickLodestarDX9.exe", fakeGame},
        {"TamblewickDemo\\Bin\\x64\\TamblewickGamebryoDemo.exe", fakeGame},
        {"TamblewickDemo\\Bin\\x64\\d3dx9_42.dll", "d3dx9 runtime stand-in\n"},
        {"TamblewickDemo\\Bin\\x64\\D3DCompiler_42.dll", "compiler 42 stand-in\n"},
        {"TamblewickDemo\\Bin\\x64\\D3DCompiler_47.dll", "compiler 47 stand-in\n"},
        {"TamblewickDemo\\Data\\world.dat", std::string(4096, 'w')},
    };
    game.writeStamps = false;
    return game;
}

InstalledGame InstallGameByHand(const fs::path& folder) {
    InstalledGame game = RunnableGame();
    game.WriteTo(folder);
    return game;
}

}  // namespace twtest
