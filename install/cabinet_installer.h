// The cabinet installer: a launcher file that carries the game (a cabinet "payload.cab" and an
// installer manifest appended to the launcher, see platform/launcher_image.h) installs it
// without the update server. The cabinet is walked twice: once to prove it holds exactly what
// the manifest lists and to measure it, then to unpack it into a staging folder with a
// SHA-256 check of every file; from there the files are moved into the install folder.
//
//   kPayloadResource, kInstallerManifestResource   the two appended blocks
//   PayloadView, LoadResourceBytes, LoadInstallerManifest
//   InstallerShouldRun                              payload newer or better than the folder?
//   PayloadExtraction, ExtractPayloadCabinet        one walk over the cabinet
//   InstallFromPayload                              the whole install
//   CreateDesktopShortcut                           "Play Tamblewick.desktop" on the desktop
//   StagingFolderName                               ".tw-stage-xxxxxxxx-xxxx-xxxx"
//
// HasInstallerPayload is in installer_payload.h. Failures are std::runtime_error whose what()
// is the sentence to show.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "install/install_marker.h"
#include "install/update_result.h"

namespace twlauncher {

inline constexpr int kPayloadResource = 201;            // the cabinet
inline constexpr int kInstallerManifestResource = 202;  // the installer manifest
inline constexpr std::string_view kPayloadCabinetName = "payload.cab";

// Bytes of an appended block, mapped for the life of the process; never copied.
struct PayloadView {
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;
};

// The block with that id from the launcher's own file. Throws "Installer payload is missing."
// (no such block) or "Installer payload is empty." (it cannot be mapped, or is empty).
PayloadView LoadResourceBytes(int resourceId);

// The installer manifest parsed with ParseInstallManifest; the two texts above or the parser's.
InstallManifest LoadInstallerManifest();

// True when the payload should be installed into the folder: the launcher has a payload and
// the folder fails quick verification, or its marker's serial is lower than the installer
// manifest's, or the marker or manifest cannot be read. Never throws.
bool InstallerShouldRun(const std::filesystem::path& installFolder);

// The state of one walk over the cabinet.
struct PayloadExtraction {
    PayloadExtraction(PayloadView payload, const std::map<std::string, InstallEntry>& rows,
                      const std::atomic<bool>* cancel);

    PayloadView payload;
    const std::map<std::string, InstallEntry>* rows;  // keyed by folded path, not owned
    std::filesystem::path outputFolder;  // the staging folder when unpacking, else empty
    const std::atomic<bool>* cancel;
    bool extracting = false;       // false: measuring walk; true: unpacking walk
    std::int64_t nextHandle = -2;  // pseudo-handles of the cabinet count down from -2
    std::map<std::int64_t, std::int64_t> readPositions;
    std::uint64_t totalBytes = 0;                      // uncompressed sizes met while measuring
    std::set<std::string> handled;                     // folded row paths met in this walk
    std::map<std::string, std::string> byCabinetName;  // folded entry name -> folded path
    std::string currentPath;                           // folded path of the open output file
    int outputHandle = -1;                             // the open output file descriptor
    std::string error;                                 // the sentence a failing callback stored
    const ProgressCallback* progress = nullptr;        // null when measuring
};

// One walk: measuring fills totalBytes and handled, unpacking writes every row's file below
// the output folder and checks its SHA-256. Throws the walk's sentence.
void ExtractPayloadCabinet(PayloadExtraction& state);

// Installs the payload into the folder: lock, measure, stage, unpack, place, copy the launcher
// in, marker, verification, stamps and, when asked, the desktop shortcut. progress may be
// empty; cancel may be null.
void InstallFromPayload(const std::filesystem::path& installFolder,
                        const ProgressCallback& progress, const std::atomic<bool>* cancel,
                        bool createShortcut);

// Writes "Play Tamblewick.desktop" into the desktop folder, starting the folder's
// "Play Tamblewick.exe" in the folder. Throws "Cannot initialize desktop shortcut." (no
// desktop folder) or "Could not create the desktop shortcut.".
void CreateDesktopShortcut(const std::filesystem::path& installFolder);

// ".tw-stage-" + the first three fields of a fresh random GUID ("%08x-%04x-%04x"). Throws
// "Cannot create an installation staging folder." when no random bytes can be had.
std::string StagingFolderName();

}  // namespace twlauncher
