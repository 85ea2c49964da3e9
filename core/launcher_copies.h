// Keeping the launcher copies on a machine in step: the installed copy ("Play Tamblewick.exe"
// in the install folder), copies started from elsewhere, and the release marker.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace twlauncher {

// install folder / "Play Tamblewick.exe"
std::filesystem::path InstalledCopyPath();

// True when this process runs the installed copy (same file, not just same bytes).
bool IsRunningInstalledCopy();

// Window mode: starts the installed copy with this launcher's folder, address and wishes when
// the conditions hold; true when it was started and this process is to end (exit code 0).
bool HandOffToInstalledLauncher();

// The argument vector HandOffToInstalledLauncher starts the installed copy with.
std::vector<std::string> HandOffArguments();

// A path as passed on to another launcher: trailing "/" dropped, except for the root "/".
std::string TrimTrailingSeparators(const std::string& path);

// Brings the launcher named by "--replace-copy" up to date with this (installed) copy. Returns
// the file name of the copy it replaced, or an empty text. Never throws on file errors.
std::string ReplaceOtherLauncherCopy();

// True for a launcher file of this product without installer payload, the only kind of file
// ReplaceOtherLauncherCopy overwrites.
bool IsSlimLauncherFile(const std::filesystem::path& path);

// True when both files can be read and hold the same bytes.
bool FilesEqual(const std::filesystem::path& a, const std::filesystem::path& b);

// content folder / "launcher-release.txt"
std::filesystem::path LauncherReleasePath();

// Sets App().launcherUpdated when this installed copy runs a new build for the first time.
void DetectLauncherUpdated();

// Records this build's tag in the release file (installed copy only).
void RecordLauncherRelease();

}  // namespace twlauncher
