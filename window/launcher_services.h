// What the window calls in the launcher core, the installation and the crash watcher.
//
// Every entry defaults to the real function; tests replace entries to watch what the window
// asks for (a job start, an installation query) without running it. The crash watcher's two
// entries stay stand-ins (nothing to check, no notice) until the watcher provides them.
#pragma once

#include <functional>
#include <string>

namespace lodestar {

struct LauncherServices {
    // --- setup job and workers (core) ---
    // StartSetupJob(repair, checkOnly, reinstall), on the window thread.
    std::function<void(bool repair, bool checkOnly, bool reinstall)> startSetupJob;
    std::function<void()> startContentRefreshJob;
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
    // SetRefreshingAndCheckStale(refreshing): true when the player data is older than two days.
    std::function<bool(bool refreshing)> setRefreshingAndCheckStale;
};

// The process-wide table, filled with the stand-ins at first use.
LauncherServices& Services();
// Puts every stand-in back (tests).
void ResetServices();

}  // namespace lodestar
