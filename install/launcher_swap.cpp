/*
 * Swaps the launcher in the install folder by renaming: the current file goes to a unique side
 * name, the staged one takes its place, and the side file is deleted. If the second rename fails,
 * the first is undone before the error is thrown. A side file that could not be deleted keeps a
 * name that DeleteOldLaunchers recognises, so a later call can remove it.
 */
#include "install/launcher_swap.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "install/file_hash.h"
#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/installer_lock.h"
#include "install/kill_points.h"
#include "install/path_rules.h"
#include "platform/crypto.h"
#include "platform/dir_list.h"
#include "platform/fs.h"

namespace twlauncher {
namespace {

constexpr std::string_view kOldLauncherPrefix = ".tw-old-launcher-";
constexpr std::string_view kOldLauncherSuffix = ".exe";

// The prefix has 17 characters and the suffix 4, so the shortest name accepted has 21. The part
// between is not checked.
bool IsOldLauncherName(std::string_view name) {
    return name.size() >= kOldLauncherPrefix.size() + kOldLauncherSuffix.size() &&
           name.substr(0, kOldLauncherPrefix.size()) == kOldLauncherPrefix &&
           name.substr(name.size() - kOldLauncherSuffix.size()) == kOldLauncherSuffix;
}

[[noreturn]] void Fail(const std::string& text) { ThrowRuntimeError(text); }

}  // namespace

void DeleteOldLaunchers(const std::filesystem::path& installFolder) {
    try {
        twplatform::ListDirectory(installFolder, [&](const twplatform::DirEntryFacts& entry) {
            // A folder or link with a matching name is left alone.
            if (entry.directory || entry.link || !IsOldLauncherName(entry.name)) return;
            twplatform::RemoveFile(installFolder / entry.name);
        });
    } catch (...) {
    }
}

void ReplaceLauncher(const std::filesystem::path& installFolder,
                     const std::filesystem::path& staged) {
    const std::filesystem::path target = installFolder / std::string(kLauncherFileName);
    EnsureNoLinks(target);
    std::filesystem::path movedAside;

    twplatform::PathAttributes attributes;
    // With no file at the target, movedAside stays empty, and the later steps then have nothing to
    // put back or delete.
    if (twplatform::GetPathAttributes(target, attributes) == 0 && !attributes.directory) {
        // The unique part stands where a GUID's first three fields would: 16 hex digits.
        std::uint8_t random[8];
        if (!twplatform::RandomBytes(random, sizeof random)) Fail("Cannot replace the launcher.");
        movedAside = installFolder / (std::string(kOldLauncherPrefix) +
                                      twplatform::HexLower(random, sizeof random) +
                                      std::string(kOldLauncherSuffix));
        // No replace flag here: the side name is meant to be new, and nothing has changed yet if
        // this move fails.
        if (twplatform::MovePath(target, movedAside, twplatform::kMoveWriteThrough) != 0) {
            Fail("Cannot replace the launcher. Close other Tamblewick launchers and try again.");
        }
        KillPoint("launcher-moved-aside");
    }

    // The copy must stay startable: the restart after this update runs it.
    ::chmod(staged.c_str(), 0755);
    if (twplatform::MovePath(staged, target,
                             twplatform::kMoveReplaceExisting | twplatform::kMoveWriteThrough) !=
        0) {
        if (!movedAside.empty()) {
            // Put back before throwing, because the install folder has no launcher under its
            // proper name at this moment.
            twplatform::MovePath(movedAside, target, twplatform::kMoveWriteThrough);
        }
        Fail("Cannot replace the launcher.");
    }
    if (!movedAside.empty()) twplatform::RemoveFile(movedAside);
}

}  // namespace twlauncher
