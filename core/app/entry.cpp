#include "core/app/entry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/modules.h"
#include "core/app_state.h"
#include "core/game_start.h"
#include "core/handoff.h"
#include "core/launcher_copies.h"
#include "core/state_files.h"
#include "crash/exit_handling.h"
#include "crash/watch_mode.h"
#include "install/cabinet_installer.h"
#include "install/folder_rules.h"
#include "install/installer_payload.h"
#include "install/reinstall.h"
#include "install/update_engine.h"
#include "install/verification.h"
#include "platform/error_box.h"
#include "platform/game_spawn.h"
#include "platform/paths.h"

namespace twlauncher {
namespace {

// A command-mode run reports only through its exit code; on this system it has a console, so
// the sentence that ended it goes to stderr as well (stdout stays quiet).
void ReportCommandError(const std::string& text) {
    if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
}

// No window, no progress, no ticket, no watcher.
int RunCommandMode() {
    AppState& app = App();
    const LauncherOptions& o = app.options;
    RecoverInterruptedReinstall(o.installDir);

    // A reinstall always goes through the update server, as in the window: extracting the
    // payload alone would report success without reinstalling anything.
    bool download = false;
    if (o.install) {
        if (HasInstallerPayload() && !o.reinstall) {
            try {
                InstallFromPayload(o.installDir, {}, &app.cancelRequested, !o.noShortcut);
            } catch (const std::exception& e) {
                ReportCommandError(e.what());
                return 1;
            }
        } else {
            download = true;
        }
    }
    if (o.update || download) {
        try {
            UpdateResult result;
            if (o.reinstall) {
                ReinstallResult reinstall;
                ReinstallGame(reinstall, o.installDir, o.updateUrl, {}, &app.cancelRequested,
                              o.stonemarkWanted, o.mosslingWanted, {});
                result = reinstall.update;
            } else {
                RunUpdate(result, o.installDir, o.updateUrl, {}, &app.cancelRequested, download,
                          o.stonemarkWanted, o.mosslingWanted, {});
            }
            app.restartAtExit = result.launcherUpdated;
            if (!app.restartAtExit) ReplaceOtherLauncherCopy();
        } catch (const std::exception& e) {
            ReportCommandError(e.what());
            return 1;
        }
    }

    std::string error;
    if (!app.restartAtExit) {
        error = VerifyInstallation(o.installDir, o.verify);
        if (error.empty() && !o.noLaunch && (o.play || o.install)) {
            error = StartGame(o, false);
        }
    }
    ReportCommandError(error);
    return error.empty() ? 0 : 1;
}

void Shutdown() {
    AppState& app = App();
    app.cancelRequested.store(true);
    app.quitting.store(true);
    if (app.setupThread.joinable()) app.setupThread.join();
    if (app.contentThread.joinable()) app.contentThread.join();
    if (app.folderSizeThread.joinable()) app.folderSizeThread.join();
    if (const WindowModule* window = LoadedWindowModule()) window->release();
}

// The error box and the crash dialog load their module only when one is shown (and a display
// exists): command mode and the watcher otherwise never load a GUI library.
void InstallLazyDialogs() {
    twplatform::SetErrorBoxPresenter([](const std::string& text) {
        std::string error;
        const DialogsModule* dialogs = LoadDialogsModule(error);
        if (dialogs == nullptr) {
            std::fprintf(stderr, "Tamblewick Lodestar: %s\n", error.c_str());
            return false;
        }
        return dialogs->presentErrorBox(text);
    });
    SetCrashDialogPresenter([](const CrashAdvice& advice, CrashDialogForm form,
                               const std::string& outcome,
                               const std::filesystem::path& gameFolder) {
        std::string error;
        const DialogsModule* dialogs = LoadDialogsModule(error);
        if (dialogs == nullptr) {
            std::fprintf(stderr, "Tamblewick Lodestar: %s\n", error.c_str());
            CrashDialogResult declined;
            declined.gameFolder = gameFolder;
            return declined;
        }
        return dialogs->showCrashDialog(advice, form, outcome, gameFolder);
    });
}

}  // namespace

CrashReportConfig MakeCrashReportConfig() {
    const AppState& app = App();
    CrashReportConfig config{app.options.installDir, app.options.crashReportUrl, BuildTag()};
#ifdef TW_TEST_HOOKS
    // Tests send reports to their loopback receiver.
    if (const char* url = std::getenv("TW_CRASH_REPORT_URL"); url && *url) config.reportUrl = url;
#endif
    return config;
}

int LauncherMain(int argc, char** argv) {
    // A copy started only to start the game and then become its watcher.
    if (const char* fd = std::getenv(twplatform::kGameSpawnFdVariable); fd && *fd) {
        twplatform::RunGameSpawnHelper(std::atoi(fd));
    }
    InstallLazyDialogs();
    AppState& app = App();
    int exitCode = 0;

    // Options errors are always shown: "--quiet" is not in effect before the options are stored.
    try {
        app.options = ParseLauncherOptions(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        twplatform::ShowErrorBox(e.what());
        Shutdown();
        return 1;
    }

    try {
        LauncherOptions& o = app.options;
        if (o.replaceCopy.empty() && o.watchPid == 0 && !IsRunningInstalledCopy() &&
            !HasInstallerPayload()) {
            o.replaceCopy = twplatform::OwnExePath().string();
        }
        LoadRendererChoice();

        if (o.watchPid != 0) {
            exitCode = WatchGame(MakeCrashReportConfig(), o.watchPid, o.watchDx9);
        } else if (o.quiet) {
            exitCode = RunCommandMode();
        } else {
            // Without a display the window library would abort the process.
            if (!twplatform::HasWindowSystem()) {
                throw std::runtime_error(
                    "No display was found, so the launcher window cannot open. Add --quiet to "
                    "run a command without the window.");
            }
            // Only the window shows the installed build; reading it costs a check of every
            // marker row, which the command line and the watcher are spared.
            app.installedVersion = GetInstalledBuild(o.installDir);
            std::string error;
            const WindowModule* window = LoadWindowModule(error);
            if (window == nullptr) throw std::runtime_error("Cannot start the launcher window: " + error);
            exitCode = window->runWindow();
        }
        if (app.restartAtExit) exitCode = RestartInstalledLauncher();
    } catch (const std::exception& e) {
        if (app.options.quiet) {
            ReportCommandError(e.what());
        } else {
            twplatform::ShowErrorBox(e.what());
        }
        exitCode = 1;
    }
    Shutdown();
    return exitCode;
}

}  // namespace twlauncher
