/*
 * Builds the one table of functions through which the window reaches setup jobs, installation
 * queries and content state. The table is created and filled on the first request and lives until
 * the process ends. Callers receive a reference, so an entry replaced by one of them is what later
 * callers run. Resetting writes a newly filled table into the same object.
 */
#include "window/launcher_services.h"

#include "core/launcher_copies.h"
#include "core/setup_job.h"
#include "install/folder_rules.h"
#include "window/content/content.h"

namespace lodestar {
namespace {

void FillDefaults(LauncherServices& s) {
    s.startSetupJob = twlauncher::StartSetupJob;
    s.startContentRefreshJob = twlauncher::StartContentRefreshJob;
    s.startFolderSizeJob = twlauncher::StartFolderSizeJob;
    s.handOffToInstalledLauncher = twlauncher::HandOffToInstalledLauncher;
    s.isRunningInstalledCopy = twlauncher::IsRunningInstalledCopy;
    s.detectLauncherUpdated = twlauncher::DetectLauncherUpdated;
    s.recordLauncherRelease = twlauncher::RecordLauncherRelease;
    s.detectInstallation = [](const std::string& f) { return twlauncher::DetectInstallation(f); };
    s.getInstalledBuild = [](const std::string& f) { return twlauncher::GetInstalledBuild(f); };
    s.isStonemarkInstalled = [](const std::string& f) {
        return twlauncher::IsStonemarkInstalled(f);
    };
    s.isMosslingInstalled = [](const std::string& f) { return twlauncher::IsMosslingInstalled(f); };
    // The program entry puts in the crash watcher's leftover-run check and fallback notice,
    // which need the launcher's crash-report settings.
    s.checkLeftoverSession = [] {};
    s.rendererFallbackNotice = [](const std::string&) { return std::string(); };
    s.setRefreshingAndCheckStale = SetRefreshingAndCheckStale;
}

}  // namespace

LauncherServices& Services() {
    static LauncherServices services = [] {
        LauncherServices s;
        FillDefaults(s);
        return s;
    }();
    return services;
}

void ResetServices() {
    // Assigning into the existing object keeps references handed out earlier valid. The blank
    // table also clears any entry that FillDefaults does not set.
    Services() = LauncherServices{};
    FillDefaults(Services());
}

}  // namespace lodestar
