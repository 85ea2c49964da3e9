/*
 * Takes and probes the locks of an installer run and tests whether the game's files are free to be
 * overwritten. Each attempt to take a lock is made once and handed to OwnedOrThrow, which either
 * moves ownership to the caller or turns the outcome into an error text. The game checks open
 * files for writing but write nothing; the Windows error code of the open decides what is
 * reported. Both forms of EnsureGameFileReplaceable differ only in their link test and share the
 * steps after it.
 */
#include "install/installer_lock.h"

#include <string>
#include <utility>

#include "install/folder_rules.h"
#include "install/install_error.h"
#include "platform/fs.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kGameRunning = "Close the running game before repair.";

// Windows reports a file mapped by a running program this way; kept so that every "in use"
// code the texts know counts as running.
constexpr int kErrorUserMappedFile = 1224;

// The three game executables, in the order they are tested.
constexpr std::string_view kGameExecutables[] = {
    "TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe",
    "TamblewickDemo\\Bin\\x64\\TamblewickGamebryoDemo.exe",
    "TamblewickDemo\\Bin\\x64\\TamblewickLodestarDX9.exe",
};

}  // namespace

namespace {

// Takes lock by reference because the attempt that fills it is made in the same call expression:
// it has finished by the time this body runs. On success the lock is moved out, so the caller's
// local is left without ownership and its end releases nothing.
twplatform::NamedLock OwnedOrThrow(twplatform::LockAttempt attempt, twplatform::NamedLock& lock) {
    switch (attempt) {
        case twplatform::LockAttempt::Acquired:
            return std::move(lock);
        // This case relies on ThrowRuntimeError not returning; otherwise it would run on into
        // HeldByOther and report the wrong cause.
        case twplatform::LockAttempt::Failed:
            ThrowRuntimeError("Cannot lock the installer.");
        case twplatform::LockAttempt::HeldByOther:
            break;
    }
    ThrowRuntimeError("Another Tamblewick installation or update is running.");
}

}  // namespace

twplatform::NamedLock AcquireInstallerLock() {
    twplatform::NamedLock lock;
    return OwnedOrThrow(twplatform::TryAcquireNamedLock(twplatform::kInstallerLockName, lock),
                        lock);
}

void ReleaseInstallerLock(twplatform::NamedLock& lock) { lock.Release(); }

twplatform::NamedLock LockInstallFolder(const fs::path& installFolder, std::string_view fileName) {
    twplatform::NamedLock lock;
    return OwnedOrThrow(twplatform::TryAcquireLockFile(installFolder / fileName, lock), lock);
}

bool IsInstallFolderLocked(const fs::path& installFolder, std::string_view fileName) {
    return twplatform::IsLockFileHeld(installFolder / fileName);
}

bool IsInstallerBusy() { return twplatform::IsNamedLockHeld(twplatform::kInstallerLockName); }

void EnsureGameNotRunning(const fs::path& installFolder) {
    // The running lock is asked first; the executables are tested as well, which catches a game
    // that runs without holding that lock.
    if (twplatform::IsNamedLockHeld(twplatform::kRunningLockName)) ThrowRuntimeError(kGameRunning);
    for (std::string_view listed : kGameExecutables) {
        fs::path exe = twplatform::ResolveListedPath(installFolder, listed);
        twplatform::PathAttributes attrs;
        // A missing executable, a folder or a link is passed over, so an install folder with none
        // of the three counts as not running.
        if (twplatform::GetPathAttributes(exe, attrs) != 0 || attrs.directory || attrs.link)
            continue;
        int err = 0;
        twplatform::FileHandle file =
            twplatform::OpenFile(exe, twplatform::OpenMode::WriteExisting, err);
        // err starts at 0 for each executable. Access denied is not among these codes, unlike in
        // EnsureExistingFileReplaceable: lacking the right to write does not show that the game
        // runs.
        if (err == twplatform::kErrorSharingViolation || err == twplatform::kErrorLockViolation ||
            err == kErrorUserMappedFile) {
            ThrowRuntimeError(kGameRunning);
        }
    }
}

namespace {

// The tests after the link test: a missing file or a folder passes, a read-only file is made
// writable, then it must open for writing.
void EnsureExistingFileReplaceable(const fs::path& path, std::string_view displayPath) {
    twplatform::PathAttributes attrs;
    if (twplatform::ReadPathAttributes(path, attrs) != 0 || attrs.directory) return;
    // The outcome is not looked at, since the open below fails if the file still cannot be
    // written.
    if (attrs.readOnly) twplatform::ClearReadOnly(path);
    int err = 0;
    twplatform::FileHandle file =
        twplatform::OpenFile(path, twplatform::OpenMode::WriteExisting, err);
    if (!file.valid()) {
        // Only the wording depends on this; every failed open throws. A code outside these three,
        // say 112, gives "(Windows error 112)" without the "in use" part.
        bool inUse = err == twplatform::kErrorSharingViolation ||
                     err == twplatform::kErrorLockViolation ||
                     err == twplatform::kErrorAccessDenied;
        ThrowRuntimeError(
            "Cannot replace the game file " + std::string(displayPath) + " (Windows error " +
            std::to_string(err) + (inUse ? ", in use by another program" : "") +
            "). Close the game, wait a moment and try again. Your installed game was not changed.");
    }
}

}  // namespace

void EnsureGameFileReplaceable(const fs::path& path, std::string_view displayPath) {
    EnsureNoLinks(path);
    EnsureExistingFileReplaceable(path, displayPath);
}

void EnsureGameFileReplaceable(const fs::path& path, std::string_view displayPath,
                               LinkTester& links) {
    twplatform::PathAttributes attrs;
    // A missing file (the usual case of a first install) needs no further look.
    if (links.Test(path, attrs) != 0) return;
    EnsureExistingFileReplaceable(path, displayPath);
}

// For a replacement that itself failed. Unlike the check beforehand, this text does not promise
// that the installed game is unchanged.
void ThrowReplaceError(std::string_view displayPath, int windowsError) {
    ThrowRuntimeError("Cannot replace the game file " + std::string(displayPath) +
                      " (Windows error " + std::to_string(windowsError) +
                      "). Close the game and try again.");
}

}  // namespace twlauncher
