// What the window calls in the launcher core, the installation and the crash watcher.
//
// The window sits above the core in the layers, but several of these services are built by
// other parts of the launcher later or live beside the window (the content store). Each is a
// plain callable the owning part installs at start; until it does, the stand-in listed with it
// keeps the window working the way a launcher without that part behaves.
#pragma once

#include <functional>
#include <string>

namespace lodestar {

struct LauncherServices {
    // --- setup job and workers (core) ---
    // StartSetupJob(repair, checkOnly, reinstall), on the window thread. Stand-in: the state and
    // status changes of a real start, then a job thread that does nothing and posts one
    // SetupFinished with an empty error.
    std::function<void(bool repair, bool checkOnly, bool reinstall)> startSetupJob;
    // StartContentRefreshJob(). Stand-in: nothing (the content store installs the real one).
    std::function<void()> startContentRefreshJob;
    // StartFolderSizeJob(). Stand-in: the folder-size scan of the install folder on a worker
    // thread, posting one FolderSize record.
    std::function<void()> startFolderSizeJob;
    // --- hand-off and launcher copies (core) ---
    // HandOffToInstalledLauncher(): true when the installed copy was started and this run ends.
    std::function<bool()> handOffToInstalledLauncher;
    std::function<bool()> isRunningInstalledCopy;
    std::function<void()> detectLauncherUpdated;
    std::function<void()> recordLauncherRelease;
    // --- installation state (install) ---
    std::function<bool(const std::string& folder)> detectInstallation;
    std::function<std::string(const std::string& folder)> getInstalledBuild;
    std::function<bool(const std::string& folder)> isStonemarkInstalled;
    std::function<bool(const std::string& folder)> isMosslingInstalled;
    // --- crash watcher ---
    std::function<void()> checkLeftoverSession;  // with the launcher's CrashReportConfig
    std::function<std::string(const std::string& folder)> rendererFallbackNotice;
    // --- content store ---
    // LoadContent(artwork, logo, content folder); throws the sentence to show.
    std::function<void(const std::string& contentFolder)> loadContent;
    // SetRefreshingAndCheckStale(refreshing): true when the player data is older than two days.
    std::function<bool(bool refreshing)> setRefreshingAndCheckStale;
};

// The process-wide table, filled with the stand-ins at first use.
LauncherServices& Services();
// Puts every stand-in back (tests).
void ResetServices();

}  // namespace lodestar
