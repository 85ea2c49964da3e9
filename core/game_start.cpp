/*
 * Starts the installed game and reports an early exit as a message. StartGame runs its checks
 * first (locks, files, renderer, cancellation), then prepares the log, environment and ticket, and
 * spawns the game directly or through a watcher. It writes the session file before releasing the
 * watcher, then waits briefly for an exit code. The ticket crosses threads through a promise:
 * RequestTicket posts it to the window and waits, and DeliverTicket fulfils it.
 */
#include "core/game_start.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <chrono>

#include "core/app_state.h"
#include "install/folder_rules.h"
#include "install/verification.h"
#include "core/window_services.h"
#include "crash/crash_preferences.h"
#include "crash/graphics_facts.h"
#include "crash/session_file.h"
#include "install/installer_lock.h"
#include "platform/game_spawn.h"
#include "platform/graphics_probe.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace twlauncher {
namespace fs = std::filesystem;
namespace {

// explicit_bzero is not optimised away, as a plain memset on a string about to be destroyed could
// be. The length stays the same.
void Zero(std::string& s) { explicit_bzero(s.data(), s.size()); }

std::string ClosedDuringStartup(std::uint32_t code) {
    return "The game closed during startup (Windows code " + std::to_string(code) +
           "). Try Repair, and check your graphics driver.";
}

// The renderer's own checks, in order; empty when the machine can run it.
std::string CheckRenderer(bool dx9) {
    if (!dx9) {
        if (!WindowsSupportsDx12()) {
            return "DirectX 12 needs Windows 10 version 2004 or later. Update Windows, or choose "
                   "DirectX 9 under Renderer.";
        }
        if (!twplatform::Os().HasUniversalCrt()) {
            return "The Windows Universal C Runtime is missing. Install the latest Windows "
                   "updates, or choose DirectX 9 under Renderer.";
        }
        return {};
    }
    if (!twplatform::Graphics().Dx9DriverWorks()) {
        return "A working DirectX graphics driver is needed. Install your PC or graphics card "
               "maker's driver, then try Play again.";
    }
    return {};
}

}  // namespace

std::string GameExecutablePath(const std::string& installDir, bool dx9) {
    return (fs::path(installDir) / "TamblewickDemo" / "Bin" / "x64" /
            (dx9 ? "TamblewickLodestarDX9.exe" : "TamblewickLodestar.exe"))
        .string();
}

bool HasDirectX12Device() {
    AppState& app = App();
    const int known = app.dx12Support.load();
    // Any other value, such as the initial -1, means not probed yet. The result is then stored as
    // 0 or 1, so later calls skip both checks below.
    if (known == 0 || known == 1) return known == 1;
    const bool found = WindowsSupportsDx12() && twplatform::Graphics().HasDx12Device();
    app.dx12Support.store(found ? 1 : 0);
    return found;
}

Ticket RequestTicket() {
    // Shared, because the request can outlive this call: after a timeout the window may still
    // fulfil the promise, and the late ticket is simply dropped.
    auto promise = std::make_shared<std::promise<Ticket>>();
    std::future<Ticket> future = promise->get_future();
    auto request = std::make_unique<TicketRequest>();
    request->promise = promise;
    std::unique_ptr<WorkerMessage> message = std::move(request);
    // On failure the record is still owned here and is freed on return.
    if (!PostToWindow(message)) return {};
    if (future.wait_for(std::chrono::seconds(15)) != std::future_status::ready) return {};
    return future.get();
}

void DeliverTicket(const std::shared_ptr<std::promise<Ticket>>& promise, const std::string& login,
                   const std::string& ticket) {
    if (!promise) return;
    try {
        promise->set_value(Ticket{login, ticket});
    } catch (const std::future_error&) {
        // Already fulfilled: a promise is kept exactly once.
    }
}

std::vector<std::string> BuildGameEnvironment(const Ticket& ticket) {
    // With only half of the pair there is nothing to sign in with, and the empty list tells
    // StartGame to leave the environment inherited.
    if (ticket.login.empty() || ticket.ticket.empty()) return {};
    std::vector<std::string> env;
    for (auto& entry : twplatform::EnvironmentView::Instance().Snapshot()) {
        // 13 is the length of "TW_AUTOLOGIN_". An entry such as "tw_autologin_user=x" is dropped
        // too, so an inherited value cannot stand beside the pair added below.
        if (entry.size() >= 13 &&
            twplatform::AsciiEqualsIgnoreCase(std::string_view(entry).substr(0, 13),
                                              "TW_AUTOLOGIN_")) {
            continue;
        }
        env.push_back(std::move(entry));
    }
    env.push_back("TW_AUTOLOGIN_USER=" + ticket.login);
    env.push_back("TW_AUTOLOGIN_TICKET=" + ticket.ticket);
    return env;
}

std::string StartGame(const LauncherOptions& o, bool withTicket) {
    AppState& app = App();
    // The folder's own lock file is seen by launchers of other sessions too.
    if (IsInstallerBusy() || IsInstallFolderLocked(o.installDir)) {
        return "Tamblewick is being installed or updated by another launcher. Try again when it "
               "finishes.";
    }
    if (std::string problem = VerifyInstallation(o.installDir, false); !problem.empty()) {
        return problem;
    }
    const RendererChoice choice = app.renderer.load();
    // Automatic takes DirectX 9 only when no DirectX 12 device is found. An explicit choice
    // short-circuits before the probe, so choosing DirectX 12 goes straight to CheckRenderer.
    const bool dx9 = !(choice == RendererChoice::DirectX12 ||
                       (choice == RendererChoice::Automatic && HasDirectX12Device()));
    if (std::string problem = CheckRenderer(dx9); !problem.empty()) return problem;

    const std::string exe = GameExecutablePath(o.installDir, dx9);
    std::vector<std::string> argv = {exe};
    const bool firstFrameStart = !o.quiet;
    if (firstFrameStart) argv.push_back("-showonfirstframe");

    // The last look at the cancel flag: past this point the previous log is emptied and the game
    // is started.
    if (app.cancelRequested.load()) return "Launch cancelled. Your game is ready when you are.";

    const fs::path log = fs::path(o.installDir) / "TamblewickDemo" / "game-output.log";
    // O_NOFOLLOW refuses a symbolic link in the log's place. A failed open leaves -1 and does not
    // stop the start.
    int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);

    auto& env = twplatform::EnvironmentView::Instance();
    // Changed in the launcher's own environment, and before BuildGameEnvironment takes its
    // snapshot, so the game gets it whether its environment is inherited or built. Unset removes
    // the value left by an earlier start.
    if (!dx9 && HasDx12Crashes(o.installDir)) env.Set("TW_DRED", "1");
    else env.Unset("TW_DRED");

    Ticket ticket = withTicket ? RequestTicket() : Ticket{};
    std::vector<std::string> gameEnv = BuildGameEnvironment(ticket);
    // The ticket text now also sits in gameEnv, and soon in request.env, which is a copy. Both
    // must last until the spawn and are cleared after it.
    Zero(ticket.ticket);

    twplatform::SpawnRequest request;
    request.argv = argv;
    if (!gameEnv.empty()) request.env = gameEnv;
    request.workDir = o.installDir;
    request.outputFd = logFd;

    // The watcher must be the game's parent to learn its exit code, so with a watcher the game
    // is started through it.
    const bool watched = !o.quiet && !IsCrashReportingNever(o.installDir);
    int error = 0;
    std::int32_t pid = 0;
    std::uint64_t launchTime = 0;
    twplatform::WatchedGameStart watchedStart;
    std::optional<twplatform::SpawnedProcess> direct;
    std::string self;
    // A failure here is not fatal: self stays empty and the game is started directly, without a
    // watcher.
    try {
        self = twplatform::OwnExePath().string();
    } catch (...) {
    }
    if (watched && !self.empty()) {
        // The game's process id does not exist yet when these arguments are built, so a
        // placeholder holds its position.
        const std::vector<std::string> watcherArgv = {
            self, "--watch-pid", twplatform::kGamePidPlaceholder, "--watch-renderer",
            dx9 ? "dx9" : "dx12", "--install-dir", o.installDir};
        // Taken before the start, so it is slightly earlier than the game's real start time; the
        // direct path uses the time reported by the spawn.
        launchTime = ToFileTime(std::chrono::system_clock::now());
        if (auto started = watchedStart.Start(self, request, watcherArgv, error)) pid = *started;
    } else {
        direct = twplatform::SpawnProcess(request, error);
        if (direct) {
            pid = direct->pid;
            launchTime = ToFileTime(direct->startTime);
        }
    }
    if (request.env) {
        for (auto& e : *request.env) Zero(e);
    }
    for (auto& e : gameEnv) Zero(e);
    if (logFd >= 0) ::close(logFd);

    // pid keeps its initial 0 when either way of starting fails, and error then holds the system's
    // reason.
    if (pid == 0) {
        return "The game could not start. " + twplatform::SystemErrorMessage(error) +
               " Use Repair if a game file is missing.";
    }
    WriteSessionAtLaunch(o.installDir, static_cast<std::uint32_t>(pid), dx9, launchTime);
    if (watched) watchedStart.ReleaseWatcher();

    // Wait for the first frame (or two seconds), then ask whether the game is still running.
    std::optional<std::uint32_t> exitCode;
    auto waitForExit = [&](int ms) -> std::optional<std::uint32_t> {
        if (direct) return twplatform::WaitForProcessExit(*direct, std::chrono::milliseconds(ms));
        return watchedStart.WaitForRelayedExit(ms);
    };
    if (firstFrameStart && Window().runGameLoader) {
        const int loader = Window().runGameLoader(pid, 120000);
        // The watcher relays the code as soon as the game has ended.
        exitCode = waitForExit(loader == 1 ? 2000 : 0);
    } else {
        exitCode = waitForExit(2000);
    }
    if (direct && !exitCode) twplatform::ReleaseProcess(*direct);
    // No exit code means the game is still running, which counts as success just like an exit with
    // 0. A code of 5 would return the message with "Windows code 5".
    if (!exitCode || *exitCode == 0) return {};
    return ClosedDuringStartup(*exitCode);
}

}  // namespace twlauncher
