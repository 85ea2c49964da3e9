/*
 * Runs the launcher's slow work on background threads and reports back to the window through
 * posted records. A Start function prepares the shared App() state and launches a thread; the
 * worker then posts progress and results, never touching the window for them directly. Setup work
 * is either a start-up check or a player job, both passing through RunSetupJob, which turns
 * exceptions into a finish record. Cancelling and quitting are requests in atomic flags that the
 * workers look at between steps. The three threads live in App() and must be joined before their
 * slot can be used again.
 */
#include "core/setup_job.h"

#include <sys/stat.h>

#include <exception>
#include <memory>

#include "core/app_state.h"
#include "core/game_start.h"
#include "core/launcher_copies.h"
#include "core/state_files.h"
#include "core/window_services.h"
#include "install/cabinet_installer.h"
#include "install/folder_rules.h"
#include "install/install_marker.h"
#include "install/install_stamps.h"
#include "install/installer_payload.h"
#include "install/reinstall.h"
#include "install/update_engine.h"
#include "install/verification.h"
#include "platform/memory.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

// The text is stored first because the hook takes no argument. Hooks may be unset, hence the test
// before the call.
void LogStatusText(const std::string& text) {
    App().statusText = text;
    if (Window().logStatus) Window().logStatus();
}

ProgressCallback Progress() {
    return [](unsigned percent, const std::string& text) { PostSetupProgress(percent, text); };
}

void RunStartupCheck(AppState& app) {
    const LauncherOptions& o = app.options;
    HasDirectX12Device();
    // Recovery comes before DetectInstallation so that the checks below see the folder after an
    // interrupted reinstall was dealt with.
    RecoverInterruptedReinstall(o.installDir);
    std::string alsoUpdated;
    // A launcher that carries an installer payload updates here only when it is the installed copy
    // itself; others go straight to verification.
    if (DetectInstallation(o.installDir) && !o.noUpdate &&
        (IsRunningInstalledCopy() || !HasInstallerPayload())) {
        try {
            UpdateResult result;
            RunUpdate(result, o.installDir, o.updateUrl, Progress(), &app.cancelRequested, false,
                      app.stonemarkChoice ? 1 : 0, app.mosslingChoice ? 1 : 0, SaveAddonSizes);
            // The job ends here without verification, since the restarted copy takes over.
            // ReplaceOtherLauncherCopy has not run yet, so the --replace-copy wish is still set
            // and RestartArguments can pass it on.
            if (result.launcherUpdated) {
                PostSetupFinished("", false, true, "");
                return;
            }
            alsoUpdated = ReplaceOtherLauncherCopy();
        } catch (const std::exception&) {
            // An update failure never stops the start-up check: verify what is installed.
        }
    }
    PostSetupFinished(VerifyInstallation(o.installDir, false), false, false, alsoUpdated);
}

// Goes through up to three stages: unpack the payload, update or reinstall from the server, then
// start or verify the game. Cancelling ends the job after the first stage or through an exception
// in the second, while any other update failure still lets the installed game start.
void RunPlayerJob(AppState& app, const SetupJobParams& p) {
    const LauncherOptions& o = app.options;
    bool fullCheck = p.repair;
    // A reinstall skips the payload. Otherwise it is unpacked when the folder needs it, or when a
    // repair runs from a launcher that has one.
    if (!p.reinstall && (InstallerShouldRun(o.installDir) || (p.repair && HasInstallerPayload()))) {
        InstallFromPayload(o.installDir, Progress(), &app.cancelRequested, p.createShortcut);
        // The files were just unpacked from the payload, so the update after it does not need the
        // full check a repair asks for.
        fullCheck = false;
    }
    if (app.cancelRequested.load()) {
        PostSetupFinished(
            "Setup cancelled. Your existing settings are safe. You can start setup again when "
            "ready.",
            false, false, "");
        return;
    }
    std::string updateError, alsoUpdated;
    if (!o.noUpdate) {
        try {
            UpdateResult result;
            if (p.reinstall) {
                ReinstallResult r;
                ReinstallGame(r, o.installDir, o.updateUrl, Progress(), &app.cancelRequested,
                              p.stonemarkWanted, p.mosslingWanted, SaveAddonSizes);
                result = r.update;
            } else {
                RunUpdate(result, o.installDir, o.updateUrl, Progress(), &app.cancelRequested,
                          fullCheck, p.stonemarkWanted, p.mosslingWanted, SaveAddonSizes);
            }
            if (result.launcherUpdated) {
                PostSetupFinished("", false, true, "");
                return;
            }
            alsoUpdated = ReplaceOtherLauncherCopy();
        } catch (const std::exception& e) {
            // A cancelled update arrives as an exception like any failure; only the flag tells the
            // two apart.
            if (app.cancelRequested.load()) {
                PostSetupFinished(
                    p.reinstall ? "Reinstall cancelled. Your previous game files were put back."
                                : "Update cancelled. Your installed game was not changed.",
                    false, false, "");
                return;
            }
            // The text is kept because the start below may fail too, and the final message then
            // names both causes. If the game starts, the update failure appears only in the
            // progress text.
            updateError = e.what();
            PostSetupProgress(100, "The update could not be installed right now. " + updateError +
                                       " Starting your installed game...");
        }
    }
    if (p.repair) PostSetupProgress(100, "Ready. Starting Tamblewick...");
    // Both calls answer an empty text on success. With --no-launch the files are only verified,
    // and the launcher stays open because closeLauncher needs a started game.
    std::string error = o.noLaunch ? VerifyInstallation(o.installDir, false) : StartGame(o, true);
    if (!error.empty() && !updateError.empty()) {
        error = "The update could not be installed. " + updateError + " " + error;
    }
    PostSetupFinished(error, error.empty() && !o.noLaunch, false, alsoUpdated);
}

// The thread owns the parameters, so they live until the job returns.
void SetupThreadMain(std::unique_ptr<SetupJobParams> params) { RunSetupJob(*params); }

}  // namespace

void StartSetupJob(bool repair, bool checkOnly, bool reinstall) {
    AppState& app = App();
    // A thread that has finished but was not joined is still joinable, so a new job is refused
    // until the previous one has been joined.
    if (app.setupThread.joinable()) return;
    // Cleared before the thread exists; clearing it later could wipe out a cancel meant for the
    // new job.
    app.cancelRequested.store(false);
    app.progress = 0;
    app.checkOnly = checkOnly;
    app.setupState = SetupState::Busy;
    // A start-up check leaves the last player job as it was, because RestartArguments uses these
    // two fields to choose the job flag.
    if (!checkOnly) {
        app.lastJobRepair = repair;
        app.lastJobReinstall = reinstall;
    }
    std::string status;
    if (checkOnly) {
        status = "Checking your game files...";
    } else {
        LoadRendererChoice();
        if (Window().goToHomePage) Window().goToHomePage();
        status = reinstall ? "Preparing a fresh installation..."
                 : repair  ? "Preparing your installation..."
                           : "Checking for updates...";
    }
    LogStatusText(status);

    // The choices are copied here, so a change made in the window during a player job does not
    // affect that job.
    auto params = std::make_unique<SetupJobParams>();
    params->checkOnly = checkOnly;
    params->stonemarkWanted = app.stonemarkChoice ? 1 : 0;
    params->mosslingWanted = app.mosslingChoice ? 1 : 0;
    params->repair = repair;
    params->reinstall = reinstall;
    params->createShortcut = app.createShortcut;
    try {
        app.setupThread = std::thread(SetupThreadMain, std::move(params));
    } catch (const std::exception& e) {
        // Without a thread no finish record would ever come: report the failure as the job's
        // result so that the window does not stay busy.
        PostSetupFinished(std::string("Setup could not start: ") + e.what(), false, false, "");
    }
}

// An exception that left the thread function would end the whole process, so both jobs are caught
// here and reported as failed setups.
void RunSetupJob(const SetupJobParams& params) {
    AppState& app = App();
    try {
        if (params.checkOnly)
            RunStartupCheck(app);
        else
            RunPlayerJob(app, params);
    } catch (const std::exception& e) {
        PostSetupFinished(e.what(), false, false, "");
    } catch (...) {
        PostSetupFinished("Setup failed.", false, false, "");
    }
    // An update of a large build leaves the memory of its lists free in the heap, and the texts
    // of its marker and stamps remembered for the verifications after it; the window lives on,
    // so they go back now.
    ForgetRememberedMarkerText();
    ForgetRememberedStamps();
    twplatform::ReleaseFreeMemory();
}

void PostSetupProgress(unsigned percent, const std::string& text) {
    auto record = std::make_unique<SetupProgress>();
    // Values above 100 are held at 100, so 130 is posted as 100.
    record->percent = static_cast<std::int32_t>(percent > 100 ? 100 : percent);
    record->text = text;
    std::unique_ptr<WorkerMessage> message = std::move(record);
    PostToWindow(message);  // a failed post frees the record here
}

// The record describes the folder as it is on disk now, not what the job meant to do, so the
// window gets the true state after a failure or cancel too. Add-on flags stay false without a
// detected installation, and disk use is measured only with one.
void PostSetupFinished(const std::string& error, bool closeLauncher, bool restartLauncher,
                       const std::string& alsoUpdated) {
    const fs::path folder = App().options.installDir;
    auto record = std::make_unique<SetupFinished>();
    record->error = error;
    record->closeLauncher = closeLauncher;
    record->restartLauncher = restartLauncher;
    record->alsoUpdated = alsoUpdated;
    record->installed = DetectInstallation(folder);
    record->stonemarkInstalled = record->installed && IsStonemarkInstalled(folder);
    record->mosslingInstalled = record->installed && IsMosslingInstalled(folder);
    record->version = GetInstalledBuild(folder);
    if (record->installed) {
        GetAddonDiskUsage(folder, record->stonemarkDiskBytes, record->mosslingDiskBytes);
    }
    std::unique_ptr<WorkerMessage> message = std::move(record);
    PostToWindow(message);
}

// The running flag is set here and not cleared by the worker, so the receiver of the record has to
// clear it before another refresh can start.
void StartContentRefreshJob() {
    AppState& app = App();
    if (app.options.noUpdate || app.contentRefreshRunning) return;
    // Assigning to a std::thread that is still joinable ends the program, so the finished thread
    // is joined first.
    if (app.contentThread.joinable()) app.contentThread.join();
    app.contentRefreshRunning = true;
    if (Window().setRefreshing) Window().setRefreshing(true);
    const fs::path contentFolder = ContentFolderPath();
    const std::string updateUrl = app.options.updateUrl;
    // The folder and address are captured by value, so the worker does not read the options while
    // the window may change them.
    app.contentThread = std::thread([contentFolder, updateUrl] {
        bool changed = false;
        try {
            if (Window().refreshContent) {
                changed = Window().refreshContent(updateUrl, contentFolder, &App().quitting);
            }
        } catch (...) {
            // A failed refresh counts as no change, and the record is still posted so that the
            // window learns the refresh is over.
            changed = false;
        }
        auto record = std::make_unique<ContentRefreshed>();
        record->changed = changed;
        std::unique_ptr<WorkerMessage> message = std::move(record);
        PostToWindow(message);
    });
}

void StartFolderSizeJob() {
    AppState& app = App();
    if (app.folderSizeRunning) {
        // A request during a running measurement is only remembered, so several of them collapse
        // into one rerun.
        app.folderSizeRerun = true;
        return;
    }
    if (app.folderSizeThread.joinable()) app.folderSizeThread.join();
    app.folderSizeRunning = true;
    const fs::path folder = app.options.installDir;
    app.folderSizeThread = std::thread([folder] {
        auto record = std::make_unique<FolderSize>();
        MeasureFolderSize(folder, record->bytes);
        // A total cut short by quitting is incomplete and is not posted.
        if (App().quitting.load()) return;  // the record is freed here
        std::unique_ptr<WorkerMessage> message = std::move(record);
        PostToWindow(message);
    });
}

// Adds to total rather than setting it, which lets the recursion share one sum; the caller
// supplies the starting value. A 100-byte file, a subfolder holding 50 bytes and a link to a large
// file add 150. A folder that cannot be opened adds nothing.
void MeasureFolderSize(const fs::path& folder, std::uint64_t& total) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        // A file may vanish between listing and lstat; it is skipped and the walk goes on.
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) continue;  // links are neither counted nor entered
        if (S_ISDIR(st.st_mode)) {
            MeasureFolderSize(it->path(), total);
            // Tested after each subfolder, so quitting unwinds the recursion level by level and
            // leaves a partial sum.
            if (App().quitting.load()) return;
        } else if (S_ISREG(st.st_mode)) {
            total += static_cast<std::uint64_t>(st.st_size);
        }
    }
}

}  // namespace twlauncher
