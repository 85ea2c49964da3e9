// What the core asks of the window, registered by the window at start. Core code calls these
// without knowing the window; outside window mode they are empty and do nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace twlauncher {

struct WindowServices {
    // Window thread: adds statusText to the activity log and repaints.
    std::function<void()> logStatus;
    // Window thread: shows the Home page.
    std::function<void()> goToHomePage;
    // Window thread: marks a content refresh as started.
    std::function<void(bool refreshing)> setRefreshing;
    // Content thread: refreshes the content documents below the update address; true when the
    // content changed.
    std::function<bool(const std::string& updateUrl, const std::filesystem::path& contentFolder,
                       const std::atomic<bool>* quitting)>
        refreshContent;
    // Setup thread: shows the game loader until the game's window appears (0), the game ends
    // (1) or the time runs out (3). Runs the loader on the window thread and waits.
    std::function<int(std::int32_t pid, int timeoutMs)> runGameLoader;
};

// The registered services (empty until the window registers them).
WindowServices& Window();

}  // namespace twlauncher
