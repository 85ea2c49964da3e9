// The fake game started under a real watcher, as the launcher's game start does it: the built
// launcher becomes the game's parent and watcher, the session record is written, and the
// watcher relays the exit code and then handles the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twtest {

struct WatchedRun {
    std::int32_t pid = 0;                  // the game's
    std::optional<std::uint32_t> relayed;  // the exit code the watcher relayed
    bool watcherEnded = false;             // the watcher finished its exit handling in time
    int watcherStatus = -1;                // its exit status
};

// Runs the program exe (a copy of the fake game below folder) with TW_FAKE_GAME=plan and the
// extra environment entries under a watcher for the install folder, and waits for the
// relayed code and (up to watcherLimit) the watcher's end; a watcher still running then is
// killed. The watcher gets the test's own environment view.
WatchedRun RunWatchedFakeGame(const std::filesystem::path& folder, const std::filesystem::path& exe,
                              const std::string& plan, bool dx9 = false,
                              const std::vector<std::string>& gameEnv = {},
                              std::chrono::milliseconds watcherLimit = std::chrono::seconds(30));

}  // namespace twtest
