// Reinstall and its recovery. A reinstall moves the game folder aside as a whole, moves the
// player's files and every file the install marker lists back, and lets the update engine run
// a full check, so only files whose contents differ are downloaded; what the old folder still
// holds afterwards is deleted. When the folder cannot be moved (a file in it is open) the game
// cache is cleared and the folder is repaired where it is. A state file records how far a
// reinstall came, so that RecoverInterruptedReinstall can put old files back or finish the
// clean-up after a cut-off run.
//
//   ReinstallResult, ReinstallGame, RecoverInterruptedReinstall
//   MergeMoveTree, MoveFileCreatingFolders, ClearGameCache, IsKeptUserEntry
//   ReadReinstallState, WriteReinstallState
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "install/update_engine.h"
#include "install/update_result.h"

namespace twlauncher {

inline constexpr std::string_view kGameFolderName = "TamblewickDemo";
inline constexpr std::string_view kReinstallOldName = ".tw-reinstall-old";
inline constexpr std::string_view kReinstallStateName = ".tw-reinstall-state";
// Held by a reinstall from its start to its end, the update included, so that the recovery of
// another launcher never mistakes a reinstall in progress for an interrupted one.
inline constexpr std::string_view kReinstallLockName = "Local\\TamblewickLodestarReinstall";
// The same lock as a file in the install folder, seen by launchers of other sessions and users.
inline constexpr std::string_view kReinstallLockFileName = ".tw-reinstall.lock";

struct ReinstallResult {
    UpdateResult update;               // the update run's result
    bool refreshedInPlace = false;     // the game folder was repaired where it is
    std::uint64_t recheckedFiles = 0;  // listed game files moved back to be hashed again
    std::uint64_t keptUserFiles = 0;   // top-level player entries moved back (screenshots once)
};

// Reinstalls the game in installFolder from the update server at baseAddress. Throws "There is
// no installed game to reinstall. Press Play to install it.", the installer lock's texts,
// "Reinstall cancelled.", "Cannot record the reinstall progress.", the texts of the folder
// rules, running game and marker, or the update's text, to which " Your previous game files
// were put back." is added when the old files were moved back.
void ReinstallGame(ReinstallResult& out, const std::filesystem::path& installFolder,
                   const std::string& baseAddress, const ProgressCallback& progress,
                   const std::atomic<bool>* cancel, AddonChoice stonemark, AddonChoice mossling,
                   const PlanCallback& plan);

// Settles what a cut-off reinstall left: with the state "done" only the old root is removed,
// otherwise the old game files the game folder lacks are moved back first. Runs under the
// installer lock and its lock file in the folder, and does nothing (false) while another
// launcher holds either or a reinstall is running (its named lock or its lock file). True when
// a leftover old root was found and handled. Never throws.
bool RecoverInterruptedReinstall(const std::filesystem::path& installFolder);

// Creates the parents of to, then moves from to to with write-through, never replacing a file
// already there. True when the move succeeded. Never throws.
bool MoveFileCreatingFolders(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves every plain file of source that target lacks to the same place below target (letter
// case of existing folders followed), leaves the rest, then removes source. Links are neither
// moved nor entered. True when source is gone afterwards. Never throws.
bool MergeMoveTree(const std::filesystem::path& source, const std::filesystem::path& target);

// Removes gameFolder/Cache. Throws a link-check text; removal failures are ignored.
void ClearGameCache(const std::filesystem::path& gameFolder);

// A top-level entry of the game folder that belongs to the player: the "screenshots" folder
// (any case), or a file directly in the folder ending in ".ini", ".txt", ".json" or ".cfg".
bool IsKeptUserEntry(const std::filesystem::path& relative, bool directory);

// The state file's text (at most 31 bytes), empty when it cannot be opened. Throws a
// link-check text.
std::string ReadReinstallState(const std::filesystem::path& installFolder);

// Replaces the state file with text, flushed to disk, so a crash leaves the old or the new
// text whole. Throws "Cannot record the reinstall progress." or a link-check text.
void WriteReinstallState(const std::filesystem::path& installFolder, std::string_view text);

}  // namespace twlauncher
