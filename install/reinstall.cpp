/*
 * Reinstalls the game by moving its folder aside, building a fresh one from the listed files and
 * the user's own settings and screenshots, and then running the update over it. A small state file
 * and the set-aside folder record how far this got, so a later start can put the old files back or
 * finish deleting them. If the folder cannot be moved, the cache is cleared and the update runs in
 * place. Installer locks guard the moving and are released for the update, while the reinstall
 * locks are held throughout. Recovery therefore has to test both kinds before it touches anything.
 */
#include "install/reinstall.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/installer_lock.h"
#include "install/kill_points.h"
#include "install/path_classes.h"
#include "platform/fs.h"
#include "platform/locks.h"
#include "platform/replace_file.h"
#include "platform/text.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

// Longer than either text written here, "started" or "done". A longer file is cut at this length
// and still cannot equal "done".
constexpr std::size_t kStateReadLimit = 31;
constexpr std::string_view kStateTempName = ".tw-reinstall-state.tmp";
constexpr std::string_view kGameFolderPrefix = "tamblewickdemo\\";

// The update engine's header brings a second thrower; both throw the same error.
[[noreturn]] void Fail(std::string_view text) { ThrowRuntimeError(text); }

// Any failure to read the attributes counts as absent, not just a missing path.
bool Exists(const fs::path& path) {
    twplatform::PathAttributes a;
    return twplatform::GetPathAttributes(path, a) == 0;
}

void DeleteStateFile(const fs::path& folder) {
    twplatform::RemoveFile(folder / kReinstallStateName);  // failure ignored
}

// Callers that depend on the removal test with Exists afterwards, since a failure is not reported
// here.
void RemoveTreeIgnoringFailures(const fs::path& path) {
    try {
        RemoveTreeQuietly(path);
    } catch (const std::exception&) {
    }
}

// rel below base, each existing component taken with its letter case on disk (an exact match
// first, else the first name in byte order equal ignoring A-Z case), the missing rest as given.
fs::path ResolveBelow(const fs::path& base, const fs::path& rel) {
    fs::path out = base;
    // Once a component is missing nothing below it can exist, so the rest is appended without
    // listing more folders.
    bool missing = false;
    for (const fs::path& part : rel) {
        if (!missing) {
            if (Exists(out / part)) {
                out /= part;
                continue;
            }
            std::vector<std::string> names;
            // A failed listing leaves no names to match, so the component is treated as missing.
            twplatform::ListDirectory(out, names);
            // Sorting makes the choice repeatable where a folder holds two names that differ only
            // in case, because listing order is not fixed.
            std::sort(names.begin(), names.end());
            auto match = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
                return twplatform::AsciiEqualsIgnoreCase(n, part.string());
            });
            if (match != names.end()) {
                out /= *match;
                continue;
            }
            missing = true;
        }
        out /= part;
    }
    return out;
}

// Collects the plain files below dir (relative to root) in walk order. Folders that cannot be
// opened for lack of permission are skipped; any other error ends the walk.
bool CollectFiles(const fs::path& root, const fs::path& rel, std::vector<fs::path>& files) {
    std::vector<std::string> names;
    const int error = twplatform::ListDirectory(root / rel, names);
    // A folder closed to this user counts as empty, so its siblings are still collected.
    if (error == twplatform::kErrorAccessDenied) return true;
    if (error != 0) return false;
    for (const std::string& name : names) {
        twplatform::PathAttributes a;
        if (twplatform::ReadPathAttributes(root / rel / name, a) != 0) return false;
        // Links are neither followed nor collected, which keeps the walk inside root and free of
        // loops.
        if (a.link) continue;
        if (a.directory) {
            if (!CollectFiles(root, rel / name, files)) return false;
        } else {
            files.push_back(rel / name);
        }
    }
    return true;
}

bool IsListedGamePath(std::string_view folded) {
    // 15 is the length of the prefix with its backslash, so a sibling such as "tamblewickdemo2\a"
    // does not match.
    return folded.size() >= 15 &&
           folded.compare(0, kGameFolderPrefix.size(), kGameFolderPrefix) == 0;
}

// Every listed game file is moved back by its listed path: a link anywhere on such a path (a
// folder of the game linked elsewhere) would move a file from outside into the game and let
// the update overwrite it. Refused as the update refuses it, before anything moves.
void EnsureListedGamePathsHaveNoLinks(const fs::path& folder, const InstallManifest& marker) {
    twplatform::ListedPathResolver resolver(folder);
    LinkTester links;
    for (const auto& [folded, row] : marker.files) {
        if (!IsListedGamePath(folded)) continue;
        twplatform::PathAttributes attributes;
        // Test throws when it meets a link, and nothing here catches it, so one linked path stops
        // the whole reinstall.
        links.Test(resolver.Resolve(row.path), attributes);
    }
}

// Turns the throwing test into a yes or no, so that one bad path skips a file instead of ending
// the move. Any other error from the test also counts as no.
bool HasNoLinks(const fs::path& path, LinkTester& links) {
    try {
        twplatform::PathAttributes attributes;
        links.Test(path, attributes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Settles what an earlier reinstall left behind. The caller must already hold the installer locks,
// since files are moved and deleted here. Returns true when a set-aside folder was found and dealt
// with, and false when there was none or an error stopped the work.
bool RecoverHoldingLock(const fs::path& installFolder) {
    try {
        const fs::path folder = NormalizeInstallFolder(installFolder);
        const fs::path oldRoot = folder / kReinstallOldName;
        EnsureNoLinks(oldRoot);
        twplatform::PathAttributes a;
        const int error = twplatform::GetPathAttributes(oldRoot, a);
        if (error != 0) {
            // The state file is stale only if the set-aside folder is known to be absent. After
            // another error, such as denied access, it stays for a later attempt.
            if (error == twplatform::kErrorFileNotFound ||
                error == twplatform::kErrorPathNotFound) {
                DeleteStateFile(folder);
            }
            return false;
        }
        const fs::path oldGame = oldRoot / kGameFolderName;
        // "done" means the update finished and the old files are waste. Any other text, including
        // the empty one for a missing file, means they may still be needed, so they are merged
        // back first.
        if (ReadReinstallState(folder) != "done" && IsPlainDirectory(oldGame)) {
            const fs::path game = ResolveBelow(folder, fs::path(kGameFolderName));
            EnsureNoLinks(game);
            MergeMoveTree(oldGame, game);
        }
        RemoveTreeIgnoringFailures(oldRoot);
        // The state file must outlast the folder. If "done" went first and the folder stayed, the
        // next recovery would merge old files into the new game.
        if (!Exists(oldRoot)) DeleteStateFile(folder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Report(const ProgressCallback& progress, unsigned percent, const char* text) {
    if (progress) progress(percent, text);
}

}  // namespace

// Folders are judged by their first component and files by extension, at the top level alone:
// "Settings.INI" is kept, "sub/settings.ini" is not.
bool IsKeptUserEntry(const fs::path& relative, bool directory) {
    if (relative.empty()) return false;
    if (directory) {
        return twplatform::AsciiLower(relative.begin()->string()) == "screenshots";
    }
    if (std::distance(relative.begin(), relative.end()) != 1) return false;
    const std::string ext = twplatform::AsciiLower(relative.extension().string());
    return ext == ".ini" || ext == ".txt" || ext == ".json" || ext == ".cfg";
}

bool MoveFileCreatingFolders(const fs::path& from, const fs::path& to) {
    twplatform::CreateDirectories(to.parent_path());  // failure shows in the move
    return twplatform::MovePath(from, to, twplatform::kMoveWriteThrough) == 0;
}

// Fills the gaps in target from source, then removes source together with the copies the target
// already had. The result tells whether source is gone, not whether each file was moved.
bool MergeMoveTree(const fs::path& source, const fs::path& target) {
    std::vector<fs::path> files;
    CollectFiles(source, fs::path(), files);  // what was collected before an error still moves
    for (const fs::path& rel : files) {
        // Resolving against the letter case on disk lets "Data/a.txt" find an existing
        // "data/A.txt" instead of creating a second copy beside it.
        const fs::path destination = ResolveBelow(target, rel);
        twplatform::PathAttributes a;
        if (twplatform::GetPathAttributes(destination, a) == 0) continue;  // the target wins
        try {
            EnsureNoLinks(destination.parent_path());  // never move a file out through a link
        } catch (const std::exception&) {
            continue;
        }
        MoveFileCreatingFolders(source / rel, destination);
    }
    RemoveTreeIgnoringFailures(source);
    return !Exists(source);
}

void ClearGameCache(const fs::path& gameFolder) {
    const fs::path cache = ResolveBelow(gameFolder, "Cache");
    // A linked cache folder throws here, so the removal cannot reach files outside the game.
    EnsureNoLinks(cache);
    RemoveTreeIgnoringFailures(cache);
}

// Returns an empty text when the file is missing or unreadable, which recovery treats as
// unfinished. A link in its place throws instead.
std::string ReadReinstallState(const fs::path& installFolder) {
    const fs::path file = installFolder / kReinstallStateName;
    EnsureNoLinks(file);
    int error = 0;
    twplatform::FileHandle handle = twplatform::OpenFile(file, twplatform::OpenMode::Read, error);
    if (!handle.valid()) return {};
    char buffer[kStateReadLimit];
    std::optional<std::size_t> got =
        twplatform::ReadSome(handle, buffer, sizeof buffer, error, file);
    if (!got) return {};
    return std::string(buffer, *got);
}

void WriteReinstallState(const fs::path& installFolder, std::string_view text) {
    const fs::path file = installFolder / kReinstallStateName;
    const fs::path temp = installFolder / kStateTempName;
    EnsureNoLinks(file);
    EnsureNoLinks(temp);
    // Through a flushed temporary file and a rename: truncating the file in place could leave
    // it empty after a crash, which would read as a reinstall cut off before its update.
    if (!twplatform::ReplaceFileThrough(temp, file, text)) {
        Fail("Cannot record the reinstall progress.");
    }
}

// The entry for callers that hold no locks. Errors and busy locks both give false, so a failed
// recovery does not stop the caller and can be tried again later.
bool RecoverInterruptedReinstall(const fs::path& installFolder) {
    try {
        const fs::path folder = NormalizeInstallFolder(installFolder);
        // Nothing to settle: no lock file is made in a folder that never saw a reinstall.
        if (!Exists(folder / kReinstallOldName) && !Exists(folder / kReinstallStateName)) {
            return false;
        }
        twplatform::NamedLock installer;
        if (twplatform::TryAcquireNamedLock(twplatform::kInstallerLockName, installer) !=
            twplatform::LockAttempt::Acquired) {
            return false;  // another launcher is installing, updating or reinstalling
        }
        twplatform::NamedLock installerFolder;
        if (twplatform::TryAcquireLockFile(folder / kInstallerLockFileName, installerFolder) !=
            twplatform::LockAttempt::Acquired) {
            return false;  // the same, seen through the folder (another session or user)
        }
        // During its update a reinstall holds these two locks but not the installer ones. Without
        // this test, recovery could merge the old files back while that update is still writing.
        if (twplatform::IsNamedLockHeld(kReinstallLockName) ||
            IsInstallFolderLocked(folder, kReinstallLockFileName)) {
            return false;
        }
        return RecoverHoldingLock(folder);
    } catch (const std::exception&) {
        return false;
    }
}

// Works in stages: take the locks, settle an earlier attempt, set the game aside, bring back what
// is kept, update, and delete the rest. Failures are thrown as sentences for the user; from the
// update stage on, the old files are first merged back.
void ReinstallGame(ReinstallResult& out, const fs::path& installFolder,
                   const std::string& baseAddress, const ProgressCallback& progress,
                   const std::atomic<bool>* cancel, AddonChoice stonemark, AddonChoice mossling,
                   const PlanCallback& plan) {
    // The result is cleared first because it is filled along the way, and the error path below
    // reads refreshedInPlace from it.
    out = ReinstallResult{};
    const fs::path folder = NormalizeInstallFolder(installFolder);
    if (!Exists(folder / kInstallMarkerName)) {
        Fail("There is no installed game to reinstall. Press Play to install it.");
    }
    Report(progress, 0, "Preparing a fresh installation...");

    twplatform::NamedLock installer = AcquireInstallerLock();
    twplatform::NamedLock installerFolder = LockInstallFolder(folder);
    twplatform::NamedLock reinstall;
    switch (twplatform::TryAcquireNamedLock(kReinstallLockName, reinstall)) {
        case twplatform::LockAttempt::Acquired:
            break;
        case twplatform::LockAttempt::HeldByOther:
            Fail("Another Tamblewick installation or update is running.");
        case twplatform::LockAttempt::Failed:
            Fail("Cannot lock the installer.");
    }
    twplatform::NamedLock reinstallFolder = LockInstallFolder(folder, kReinstallLockFileName);
    EnsureGameNotRunning(folder);
    // An earlier attempt is settled before a new one starts, as its set-aside game would occupy
    // the place this one needs.
    RecoverHoldingLock(folder);

    InstallManifest marker;
    ReadInstallMarker(marker, folder);

    // The existing folder is found in whatever letter case it has on disk, while freshGame uses
    // the standard name. The two can therefore differ on a case-sensitive disk.
    const fs::path game = ResolveBelow(folder, fs::path(kGameFolderName));
    const fs::path oldRoot = folder / kReinstallOldName;
    const fs::path oldGame = oldRoot / kGameFolderName;
    const fs::path freshGame = folder / kGameFolderName;
    EnsureNoLinks(game);
    EnsureNoLinks(oldRoot);
    EnsureListedGamePathsHaveNoLinks(folder, marker);
    twplatform::CreateDirectories(oldRoot);
    // The state is written before the move, so a crash right after the move is read as unfinished
    // and the old files return.
    WriteReinstallState(folder, "started");
    KillPoint("reinstall-started");

    twplatform::PathAttributes gameAttributes;
    // The conditions run in order, and the move is tried only on a real folder. If the move fails,
    // for instance because a file is in use, the game is still in its place and the other branch
    // takes over.
    const bool fresh = twplatform::GetPathAttributes(game, gameAttributes) == 0 &&
                       gameAttributes.directory && !gameAttributes.link &&
                       twplatform::MovePath(game, oldGame, twplatform::kMoveWriteThrough) == 0;
    if (fresh) {
        KillPoint("reinstall-moved-aside");
        Report(progress, 1, "Keeping your settings and screenshots...");
        CreateInstallFolder(freshGame);
        LinkTester oldLinks;
        LinkTester freshLinks;
        for (const auto& [folded, row] : marker.files) {
            // Rows outside the game folder were not moved. Files the game rewrites itself stay in
            // the old folder, so the fresh one starts without them.
            if (!IsListedGamePath(folded) || IsVolatilePath(folded)) continue;
            // The old game keeps its folder name below oldRoot, so one listed path serves both
            // sides: "tamblewickdemo\bin\x64\d3dx9_42.dll" is looked up under oldRoot and then
            // under the install folder.
            const fs::path oldCopy = twplatform::ResolveListedPath(oldRoot, row.path);
            if (!Exists(oldCopy)) continue;
            const fs::path destination = twplatform::ResolveListedPath(folder, row.path);
            // Tested before, but a link planted since must still not carry a file across.
            if (!HasNoLinks(oldCopy, oldLinks) || !HasNoLinks(destination, freshLinks)) continue;
            if (MoveFileCreatingFolders(oldCopy, destination)) {
                ++out.recheckedFiles;
                KillPoint("reinstall-file-back");
            }
        }
        // Listed files have left the old folder by now, apart from those skipped above, so this
        // pass picks the user's entries from what remains.
        std::vector<std::string> names;
        const int listError = twplatform::ListDirectory(oldGame, names);
        if (listError != twplatform::kErrorAccessDenied) {
            for (const std::string& name : names) {
                twplatform::PathAttributes a;
                if (twplatform::ReadPathAttributes(oldGame / name, a) != 0 || a.link) continue;
                if (!IsKeptUserEntry(fs::path(name), a.directory)) continue;
                const fs::path destination = ResolveBelow(freshGame, name);
                // A folder is merged rather than moved whole, because the loop above may already
                // have created it for listed files.
                const bool moved = a.directory
                                       ? MergeMoveTree(oldGame / name, destination)
                                       : MoveFileCreatingFolders(oldGame / name, destination);
                // Counts top-level entries: two .ini files and a screenshots folder with 40
                // pictures give 3.
                if (moved) ++out.keptUserFiles;
            }
        }
        KillPoint("reinstall-kept");
    } else {
        // Nothing was set aside, so there is nothing to recover and the record goes before the
        // update starts.
        RemoveTreeIgnoringFailures(oldRoot);
        DeleteStateFile(folder);
        out.refreshedInPlace = true;
        Report(progress, 1,
               "Some game files are in use, so the game folder is refreshed where it is...");
        ClearGameCache(game);
    }
    DeleteStamps(folder);
    // The update takes the installer lock itself; the reinstall lock stays held, so no other
    // launcher's recovery can step in between.
    installerFolder.Release();
    ReleaseInstallerLock(installer);

    try {
        // Tested inside the try block so that a cancel takes the same way back as a failed update.
        if (cancel != nullptr && cancel->load()) Fail("Reinstall cancelled.");
        RunUpdate(out.update, folder, baseAddress, progress, cancel, true, stonemark, mossling,
                  plan);
    } catch (const std::exception& e) {
        // Files already in the fresh folder win over the old ones. What returns is the remainder:
        // unlisted files, those the game rewrites, and listed ones that were not moved back.
        if (!out.refreshedInPlace && IsPlainDirectory(oldGame)) {
            MergeMoveTree(oldGame, freshGame);
            RemoveTreeIgnoringFailures(oldRoot);
        }
        DeleteStateFile(folder);
        // In the in-place case no files were moved, so the message does not say that any were put
        // back.
        if (out.refreshedInPlace) Fail(e.what());
        Fail(std::string(e.what()) + " Your previous game files were put back.");
    }

    if (!out.refreshedInPlace) {
        // "done" is recorded before the deletion begins. After a crash halfway through it,
        // recovery then finishes deleting instead of merging a partly removed tree into the
        // updated game.
        WriteReinstallState(folder, "done");
        KillPoint("reinstall-done");
        Report(progress, 100, "Removing the old game files...");
        RemoveTreeIgnoringFailures(oldRoot);
        // If some old files could not be removed, "done" stays on disk and the next recovery tries
        // the deletion again.
        if (!Exists(oldRoot)) DeleteStateFile(folder);
    }
}

}  // namespace twlauncher
