#include "window/launcher_services.h"

#include <memory>
#include <thread>

#include "core/app_state.h"
#include "core/state_files.h"
#include "core/worker_messages.h"
#include "install/folder_rules.h"
#include "window/main_window.h"
#include "window/page_frame.h"

namespace lodestar {
namespace {

// The start of a setup job as the core makes it, with a job that has nothing to do: exactly one
// finish record reaches the window, as with every real job.
void StandInStartSetupJob(bool repair, bool checkOnly, bool reinstall) {
    twlauncher::AppState& app = twlauncher::App();
    if (app.setupThread.joinable()) return;
    app.cancelRequested.store(false);
    app.progress = 0;
    app.checkOnly = checkOnly;
    app.setupState = twlauncher::SetupState::Busy;
    std::string status;
    if (checkOnly) {
        status = "Checking your game files...";
    } else {
        twlauncher::LoadRendererChoice();
        GoToPage(PageId::Home);
        status = reinstall ? "Preparing a fresh installation..."
                 : repair  ? "Preparing your installation..."
                           : "Checking for updates...";
    }
    SetStatus(status);
    const std::string folder = app.options.installDir;
    app.setupThread = std::thread([folder] {
        auto record = std::make_unique<twlauncher::SetupFinished>();
        record->installed = twlauncher::DetectInstallation(folder);
        std::unique_ptr<twlauncher::WorkerMessage> message = std::move(record);
        twlauncher::PostToWindow(message);  // a record that cannot be posted is freed here
    });
}

void FillStandIns(LauncherServices& s) {
    s.startSetupJob = StandInStartSetupJob;
    s.startContentRefreshJob = [] {};
    s.startFolderSizeJob = [] {};
    s.handOffToInstalledLauncher = [] { return false; };
    s.isRunningInstalledCopy = [] { return false; };
    s.detectLauncherUpdated = [] {};
    s.recordLauncherRelease = [] {};
    s.detectInstallation = [](const std::string& f) { return twlauncher::DetectInstallation(f); };
    s.getInstalledBuild = [](const std::string&) { return std::string(); };
    s.isStonemarkInstalled = [](const std::string&) { return false; };
    s.isMosslingInstalled = [](const std::string&) { return false; };
    s.checkLeftoverSession = [] {};
    s.rendererFallbackNotice = [](const std::string&) { return std::string(); };
    s.loadContent = [](const std::string&) {};
    s.setRefreshingAndCheckStale = [](bool) { return false; };
}

}  // namespace

LauncherServices& Services() {
    static LauncherServices services = [] {
        LauncherServices s;
        FillStandIns(s);
        return s;
    }();
    return services;
}

void ResetServices() {
    Services() = LauncherServices{};
    FillStandIns(Services());
}

}  // namespace lodestar
