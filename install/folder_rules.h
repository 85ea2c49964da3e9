// Install-folder rules, the small file routines the install code shares, and the read-only
// installation queries of the launcher core, the window and the crash watcher.
//
//   Folder rules        NormalizeInstallFolder, EnsureNoLinks, CreateInstallFolder,
//                       DefaultInstallFolder
//   File routines       IsPlainFile, IsPlainDirectory, GetInstalledFileSize, GetFileFacts,
//                       RemoveTreeQuietly
//   Queries             DetectInstallation, IsStonemarkInstalled, IsMosslingInstalled,
//                       GetInstalledBuild, GetAddonDiskUsage (never throw)
//
// Paths are std::filesystem::path; thrown errors are std::runtime_error whose what() is the
// whole sentence shown to the player. Installer lock and running-game checks: installer_lock.h;
// SHA-256 of a file: file_hash.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "platform/fs.h"

namespace twlauncher {

// ---- Folder rules ---------------------------------------------------------------------------

// Checks and normalises an install folder, in this order:
//   not beginning with "/"                     "Choose an absolute local install folder."
//   a ".." element                             "Install folder cannot contain parent traversal."
//   "/" after dropping "." and doubled "/"     "Choose a folder below the drive root."
//   on a network file system                   "Choose an absolute local install folder."
// then resolves the already existing folders above the named one (so a home folder reached
// through a link still works), and runs EnsureNoLinks on the result, which it returns without
// a trailing "/". The named folder itself, and everything below it, must not be a link.
std::filesystem::path NormalizeInstallFolder(const std::filesystem::path& folder);

// Tests the path and every folder above it up to "/": a symlink, FIFO, socket or device
// throws "Install path contains a link or junction."; an element that cannot be inspected
// (other than missing) throws "Cannot inspect install path.". Missing elements are allowed.
void EnsureNoLinks(const std::filesystem::path& path);

// EnsureNoLinks for many paths below the same folders. The path itself is inspected every time;
// a folder above it that was found to be a real directory (and every folder above that one)
// is not inspected again by the same object, so a whole tree costs one attribute read per file
// instead of one per element of every chain. A missing folder is inspected again each time.
// One object per thread.
class LinkTester {
  public:
    // The tests and texts of EnsureNoLinks, in its order (the path, then each folder upward).
    // Returns the result of reading the path's own attributes (0, or the Windows error for a
    // missing path) with attributes filled, so the caller need not read them again.
    int Test(const std::filesystem::path& path, twplatform::PathAttributes& attributes);

    // The same tests of the folders above path only, for a caller that has tested the path
    // itself another way (opened it without following a link and found a regular file).
    void TestFolders(const std::filesystem::path& path);

  private:
    std::unordered_set<std::string> soundFolders_;
};

// EnsureNoLinks, creates the folder and its parents, EnsureNoLinks again. Throws "Cannot create
// install folder." when it is not a folder afterwards.
void CreateInstallFolder(const std::filesystem::path& folder);

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share) + "TamblewickLodestar".
// Throws "Cannot find Local AppData." when neither can be found.
std::filesystem::path DefaultInstallFolder();

// ---- File routines --------------------------------------------------------------------------

// EnsureNoLinks, then true when the path's attributes can be read and it is not a folder.
bool IsPlainFile(const std::filesystem::path& path);

// True when the path is a real folder (not a link). Never throws.
bool IsPlainDirectory(const std::filesystem::path& path);

// The file's size. Throws "Cannot inspect an installed file.". No link test.
std::uint64_t GetInstalledFileSize(const std::filesystem::path& path);

// Size and last-write time (100 ns units since 1601) of a file; false when the path is
// missing, a folder or a link. No link test of the folders above. Never throws.
bool GetFileFacts(const std::filesystem::path& path, std::uint64_t& size, std::uint64_t& lastWrite);

// EnsureNoLinks (its error passes on), then removes the path and everything below it without
// following links; removal failures are ignored.
void RemoveTreeQuietly(const std::filesystem::path& path);

// ---- Installation queries (never throw) -----------------------------------------------------

// True when the folder passes the rules and holds "Play Tamblewick.exe", the install marker or
// "TamblewickDemo/Bin/x64/TamblewickLodestar.exe" as a plain file, or a "TamblewickDemo"
// folder. Any failure gives false.
bool DetectInstallation(const std::filesystem::path& folder);

// True when the install marker lists a Stonemark file; false without a marker or on failure.
bool IsStonemarkInstalled(const std::filesystem::path& installFolder);

// True when the install marker lists a Mossling file, when there is no marker, or on failure;
// false only for a readable marker that lists none.
bool IsMosslingInstalled(const std::filesystem::path& installFolder);

// The install marker's build text; empty when there is none or on failure.
std::string GetInstalledBuild(const std::filesystem::path& installFolder);

// Sums the stamped sizes of the Stonemark and Mossling files; both 0 on failure.
void GetAddonDiskUsage(const std::filesystem::path& installFolder, std::uint64_t& stonemarkBytes,
                       std::uint64_t& mosslingBytes);

}  // namespace twlauncher
