// The installer lock that every install, update and reinstall run holds, and the checks that
// the game is not running and its files can be replaced.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/locks.h"

namespace twlauncher {

// Takes the installer lock without waiting; a lock left by a holder that died is simply
// taken. Throws "Cannot lock the installer." when the lock cannot be made, "Another Tamblewick
// installation or update is running." when someone else holds it. Hold the result for the
// whole run; it is released when it dies.
twplatform::NamedLock AcquireInstallerLock();

// Gives the lock up now.
void ReleaseInstallerLock(twplatform::NamedLock& lock);

// The installer lock's file in the install folder itself. The named lock lives in the user's
// runtime folder, which another session, a service or a "sudo" run does not share; every
// launcher of the folder sees this one.
inline constexpr std::string_view kInstallerLockFileName = ".tw-installer.lock";

// Takes the lock file fileName in installFolder (which must exist) without waiting, with the
// texts of AcquireInstallerLock. Taken after the named lock and held as long.
twplatform::NamedLock LockInstallFolder(const std::filesystem::path& installFolder,
                                        std::string_view fileName = kInstallerLockFileName);

// True when another holder has the lock file fileName of installFolder right now.
bool IsInstallFolderLocked(const std::filesystem::path& installFolder,
                           std::string_view fileName = kInstallerLockFileName);

// True when another holder has the installer lock right now. Never keeps it.
bool IsInstallerBusy();

// Throws "Close the running game before repair." when the game holds its running lock, or when
// one of the three game executables cannot be opened for writing because it is running
// (in use or locked). Other open failures are ignored.
void EnsureGameNotRunning(const std::filesystem::path& installFolder);

// Run before a listed game file is overwritten: EnsureNoLinks; nothing more for a missing file
// or a folder; a read-only file is made writable; then it must open for writing, else throws
// "Cannot replace the game file " + displayPath + " (Windows error N[, in use by another
// program]). Close the game, wait a moment and try again. Your installed game was not
// changed.".
void EnsureGameFileReplaceable(const std::filesystem::path& path, std::string_view displayPath);

class LinkTester;
// The same, with the link test done by links (for many files of the same folders).
void EnsureGameFileReplaceable(const std::filesystem::path& path, std::string_view displayPath,
                               LinkTester& links);

// Throws "Cannot replace the game file " + displayPath + " (Windows error N). Close the game
// and try again.".
[[noreturn]] void ThrowReplaceError(std::string_view displayPath, int windowsError);

}  // namespace twlauncher
