// The one process-wide launcher object: the options, then the window and job state.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "core/options.h"
#include "core/worker_messages.h"

namespace twlauncher {

enum class SetupState : std::int32_t { NotInstalled = 0, Ready = 1, Busy = 2, NeedsRepair = 3 };

enum class RendererChoice : std::int32_t { Automatic = 0, DirectX12 = 1, DirectX9 = 2 };

// The launcher build's tag: written to "launcher-release.txt", handed to the crash reporter
// and shown by the window.
std::string BuildTag();

struct AppState {
    LauncherOptions options;

    // Where worker records go; set by the window at creation, empty outside window mode
    // (posting then fails and the poster frees its record).
    std::shared_ptr<WorkerMessageSink> sink;

    SetupState setupState = SetupState::NotInstalled;
    std::string statusText = "Installs the game and required components, then takes you into Tamblewick.";
    std::thread setupThread;
    std::thread contentThread;
    std::atomic<bool> quitting{false};
    std::atomic<bool> cancelRequested{false};
    std::int32_t progress = 0;
    bool launcherUpdated = false;
    bool installedKnown = false;
    bool installed = false;
    bool stonemarkInstalled = false;
    bool mosslingInstalled = false;
    std::uint64_t stonemarkDiskBytes = 0;
    std::uint64_t mosslingDiskBytes = 0;
    std::atomic<std::uint64_t> stonemarkSize{0};
    std::atomic<std::uint64_t> mosslingSize{0};
    std::uint64_t folderBytes = 0;
    std::thread folderSizeThread;
    bool folderSizeRunning = false;
    bool folderSizeRerun = false;
    bool contentRefreshRunning = false;
    std::int32_t exitCode = 0;
    bool checkOnly = false;
    bool closeAfterJob = false;
    bool restartAtExit = false;
    bool createShortcut = true;
    bool stonemarkChoice = false;
    bool mosslingChoice = false;
    bool restartWithoutPlay = false;
    bool lastJobRepair = false;     // the last player job was a Repair (or a Reinstall)
    bool lastJobReinstall = false;  // the last player job was a Reinstall
    std::deque<std::string> activityLog;  // at most 40 entries, newest last
    std::string signedInUser;             // empty: signed out
    std::atomic<RendererChoice> renderer{RendererChoice::Automatic};
    std::atomic<std::int32_t> dx12Support{-1};  // -1 not yet probed, 0 no, 1 yes
    std::string installedVersion;
};

// The process-wide state, built before the entry runs.
AppState& App();

// Posts a record to the window's sink; false (and the record still owned) when there is none
// or the post failed.
bool PostToWindow(std::unique_ptr<WorkerMessage>& record);

}  // namespace twlauncher
