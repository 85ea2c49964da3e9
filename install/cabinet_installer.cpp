/*
 * Installs the game carried by the launcher into a folder, so that a stopped install can be
 * recognised and repeated. InstallFromPayload first proves the cabinet good and the disk large
 * enough, then unpacks into a staging folder inside the install folder and only then touches the
 * installed files. The old marker and stamps go before the first file is replaced, and new ones
 * are written after the last, so a folder with a marker has had every file placed.
 * InstallerShouldRun relies on this to decide whether to install again. Failures and cancellation
 * leave as exceptions, while guards remove the staging folder and release the locks.
 */
#include "install/cabinet_installer.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <system_error>

#include "install/file_hash.h"
#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/install_stamps.h"
#include "install/installer_lock.h"
#include "install/installer_payload.h"
#include "install/path_classes.h"
#include "install/path_rules.h"
#include "install/verification.h"
#include "platform/crypto.h"
#include "platform/desktop_entry.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kInstallReserveBytes = 33554432;  // 32 MiB beside the game and launcher
constexpr std::size_t kLongestInstallPath = 219;          // the game's own 260-unit path limit
constexpr std::string_view kShortcutName = "Play Tamblewick.desktop";

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

void Report(const ProgressCallback& progress, unsigned percent, const char* text) {
    if (progress) progress(percent, text);
}

bool EndsWithExe(std::string_view path) {
    return path.size() >= 4 &&
           twplatform::AsciiEqualsIgnoreCase(path.substr(path.size() - 4), ".exe");
}

// Removes the staging folder on every way out once it exists.
class StagingGuard {
  public:
    // Also runs while an exception is unwinding, where a second one leaving the destructor would
    // end the program; hence the catch-all. An empty path means nothing was staged or it was
    // already removed.
    ~StagingGuard() {
        if (path.empty()) return;
        try {
            RemoveTreeQuietly(path);
        } catch (...) {
        }
    }
    fs::path path;
};

// A missing path, a directory, a link or unreadable attributes all give false, so the caller then
// installs its own file there.
bool IsPlainFileNoThrow(const fs::path& path) {
    twplatform::PathAttributes a;
    return twplatform::GetPathAttributes(path, a) == 0 && !a.directory && !a.link;
}

}  // namespace

// Random bytes 12 34 56 78 9a bc de f0 (hex) give ".tw-stage-12345678-9abc-def0": 28 characters,
// well inside the buffer. The shifts fix the byte order, whatever the machine's own is.
std::string StagingFolderName() {
    unsigned char g[8];
    if (!twplatform::RandomBytes(g, sizeof g)) {
        ThrowRuntimeError("Cannot create an installation staging folder.");
    }
    const unsigned d1 = unsigned(g[0]) << 24 | unsigned(g[1]) << 16 | unsigned(g[2]) << 8 | g[3];
    const unsigned d2 = unsigned(g[4]) << 8 | g[5];
    const unsigned d3 = unsigned(g[6]) << 8 | g[7];
    char name[40];
    std::snprintf(name, sizeof name, ".tw-stage-%08x-%04x-%04x", d1, d2, d3);
    return name;
}

// The cheap answers come first: no payload means no, a failed verification means yes. Only then
// are serials compared, and equal serials do not install, so a folder that is current or newer is
// left as it is. An unreadable marker or manifest counts as a reason to install.
bool InstallerShouldRun(const fs::path& installFolder) {
    if (!HasInstallerPayload()) return false;
    if (!VerifyInstallation(installFolder, false).empty()) return true;
    try {
        const InstallManifest payload = LoadInstallerManifest();
        InstallManifest marker;
        ReadInstallMarker(marker, NormalizeInstallFolder(installFolder));
        return marker.serial < payload.serial;
    } catch (const std::exception&) {
        return true;
    }
}

void InstallFromPayload(const fs::path& installFolderIn, const ProgressCallback& progress,
                        const std::atomic<bool>* cancel, bool createShortcut) {
    if (Cancelled(cancel)) ThrowRuntimeError("Installation cancelled.");
    const fs::path folder = NormalizeInstallFolder(installFolderIn);
    const InstallManifest manifest = LoadInstallerManifest();
    const std::map<std::string, InstallEntry>& rows = manifest.files;
    const PayloadView payload = LoadResourceBytes(kPayloadResource);

    // Locals are destroyed in reverse order, so on a throw the staging folder is removed while
    // both locks are still held.
    twplatform::NamedLock lock = AcquireInstallerLock();
    twplatform::NamedLock folderLock;  // taken once the folder exists; outlives the staging
    StagingGuard staging;

    // The 1 stands for the separator. With a folder of 60 units, a listed path of 158 still fits
    // (60 + 1 + 158 = 219) and one of 159 is refused, before anything is written.
    const std::size_t folderUnits = twplatform::Utf8ToUtf16(folder.string()).size();
    for (const auto& [folded, row] : rows) {
        if (folderUnits + 1 + row.path.size() > kLongestInstallPath) {
            ThrowRuntimeError("Choose a shorter install folder path.");
        }
    }
    Report(progress, 0, "Checking installer");

    // Measuring walk: a bad cabinet is refused before the install folder is touched.
    PayloadExtraction measure(payload, rows, cancel);
    ExtractPayloadCabinet(measure);

    EnsureNoLinks(folder);
    if (twplatform::CreateDirectories(folder) != 0 || !IsPlainDirectory(folder))
        ThrowRuntimeError("Cannot create install folder.");
    // Checked again because the folders just created were not there for the first check.
    EnsureNoLinks(folder);
    folderLock = LockInstallFolder(folder);
    const std::optional<std::uint64_t> freeBytes = twplatform::FreeDiskSpace(folder);
    if (!freeBytes) ThrowRuntimeError("Cannot check available disk space.");

    fs::path self;
    try {
        self = twplatform::OwnExePath();
    } catch (const std::exception&) {
        ThrowRuntimeError("Cannot find the launcher executable.");
    }
    if (self.empty() || self.native().size() >= 32767) {
        ThrowRuntimeError("Cannot find the launcher executable.");
    }
    // The space needed is the unpacked game, the launcher's own copy and the reserve: 1024 MiB +
    // 10 MiB + 32 MiB asks for 1066 MiB. A sum that overflows 64 bits is refused like a full disk
    // instead of wrapping to a small number.
    struct stat selfStat {};
    std::uint64_t needed = 0;
    if (::stat(self.c_str(), &selfStat) != 0 ||
        __builtin_add_overflow(measure.totalBytes, static_cast<std::uint64_t>(selfStat.st_size),
                               &needed) ||
        __builtin_add_overflow(needed, kInstallReserveBytes, &needed) || *freeBytes < needed) {
        ThrowRuntimeError("Not enough free disk space to install the game.");
    }
    if (Cancelled(cancel)) ThrowRuntimeError("Installation cancelled.");

    const fs::path stagingFolder = folder / StagingFolderName();
    // Set before the folder is created, so the guard also cleans up when creation fails halfway.
    staging.path = stagingFolder;
    CreateInstallFolder(stagingFolder);

    Report(progress, 5, "Extracting game files");
    // A fresh state, since the measuring walk has already filled its own set of handled rows and
    // its read positions.
    PayloadExtraction unpack(payload, rows, cancel);
    unpack.extracting = true;
    unpack.outputFolder = stagingFolder;
    unpack.progress = &progress;
    ExtractPayloadCabinet(unpack);

    EnsureGameNotRunning(folder);
    // Every target is tested before the first one is replaced, so a file that cannot be replaced
    // stops the install while the old game is still whole.
    for (const auto& [folded, row] : rows) {
        const fs::path target = twplatform::ResolveListedPath(folder, row.path);
        if (IsVolatilePath(folded) && IsPlainFile(target)) continue;  // the player's copy stays
        EnsureGameFileReplaceable(target, NarrowPathAscii(row.path));
    }

    const fs::path marker = folder / kInstallMarkerName;
    EnsureNoLinks(marker);
    // From here until the new marker is written, the folder has none. A cancel, error or power cut
    // during the moves therefore makes InstallerShouldRun answer true at the next start.
    if (IsPlainFile(marker) && twplatform::RemoveFile(marker) != 0) {
        ThrowRuntimeError("Cannot begin repair while the installation marker is locked.");
    }
    DeleteStamps(folder);

    std::size_t placed = 0;
    for (const auto& [folded, row] : rows) {
        if (Cancelled(cancel)) ThrowRuntimeError("Installation cancelled.");
        fs::path target = twplatform::ResolveListedPath(folder, row.path);
        CreateInstallFolder(target.parent_path());
        // Resolved a second time because the parent folder may have been created since the first
        // lookup.
        target = twplatform::ResolveListedPath(folder, row.path);
        EnsureNoLinks(target);
        // A volatile file is placed only when the player has none; an existing one is kept and its
        // staged copy goes away with the staging folder.
        if (!(IsVolatilePath(folded) && IsPlainFileNoThrow(target))) {
            const fs::path staged = twplatform::ResolveListedPath(stagingFolder, row.path);
            // The execute bits are set while the file is still staged, so it already carries them
            // when it appears under its final name.
            if (EndsWithExe(row.path)) ::chmod(staged.c_str(), 0755);
            const int error = twplatform::MovePath(
                staged, target, twplatform::kMoveReplaceExisting | twplatform::kMoveWriteThrough);
            if (error != 0) ThrowReplaceError(NarrowPathAscii(row.path), error);
        }
        ++placed;
        // Multiplied before dividing to keep the integer steps: 10 of 40 rows give 70 + 250 / 40 =
        // 76, and the last row gives 95. Kept volatile files count too, so the bar still gets
        // there.
        Report(progress, static_cast<unsigned>(70 + 25 * placed / rows.size()),
               "Installing game files");
    }

    // The callback answers true for paths the manifest lists; its argument must be folded because
    // the rows are keyed that way.
    MoveForeignBinariesAside(folder, [&rows](std::string_view foldedPath) {
        return rows.find(std::string(foldedPath)) != rows.end();
    });
    if (Cancelled(cancel)) ThrowRuntimeError("Installation cancelled.");

    // The launcher copies itself in, unless it already runs from that very file.
    const fs::path launcher = folder / kLauncherFileName;
    EnsureNoLinks(launcher);
    std::error_code same;
    // With an error code, a launcher that does not exist yet gives false rather than an exception,
    // so a first install goes on to copy.
    if (!fs::equivalent(self, launcher, same)) {
        // Copied into staging first: the final name is replaced only once the copy and its mode
        // have succeeded.
        const fs::path stagedLauncher = stagingFolder / kLauncherFileName;
        std::error_code ec;
        fs::copy_file(self, stagedLauncher, fs::copy_options::overwrite_existing, ec);
        if (ec || ::chmod(stagedLauncher.c_str(), 0755) != 0 ||
            twplatform::MovePath(
                stagedLauncher, launcher,
                twplatform::kMoveReplaceExisting | twplatform::kMoveWriteThrough) != 0) {
            ThrowRuntimeError("Cannot install the launcher executable.");
        }
    }

    const PayloadView manifestBytes = LoadResourceBytes(kInstallerManifestResource);
    // The hash is taken from the file now in place, which also covers the case where no copy was
    // needed. The manifest bytes follow unchanged, so the marker holds the same rows and serial as
    // the payload.
    std::string markerText = "#launcher\t" + HashFile(launcher) + "\n";
    markerText.append(reinterpret_cast<const char*>(manifestBytes.data),
                      static_cast<std::size_t>(manifestBytes.size));
    WriteInstallMarker(folder, stagingFolder, markerText);

    if (!VerifyInstallation(folder, false).empty()) {
        ThrowRuntimeError("Installed game failed verification.");
    }

    // Stamps are written only after verification has passed.
    std::vector<StampSource> stamps;
    stamps.reserve(rows.size());
    for (const auto& [folded, row] : rows) {
        stamps.push_back(
            StampSource{folded, row.path, row.sha256});
    }
    WriteStamps(folder, stamps);

    // Comes after marker and stamps, so a shortcut that cannot be made leaves the installed game
    // complete.
    if (createShortcut) CreateDesktopShortcut(folder);

    Report(progress, 100, "Installation complete");
    RemoveTreeQuietly(stagingFolder);
    // Cleared so that the guard does not remove the folder a second time.
    staging.path.clear();
    ReleaseInstallerLock(lock);
}

void CreateDesktopShortcut(const fs::path& installFolder) {
    const fs::path desktop = twplatform::UserDesktopDir();
    if (desktop.empty()) ThrowRuntimeError("Cannot initialize desktop shortcut.");
    twplatform::CreateDirectories(desktop);
    const std::string entry = twplatform::ComposeDesktopEntry(
        "Play Tamblewick", installFolder / kLauncherFileName, installFolder);
    if (!twplatform::WriteDesktopEntry(desktop / kShortcutName, entry)) {
        ThrowRuntimeError("Could not create the desktop shortcut.");
    }
}

}  // namespace twlauncher
