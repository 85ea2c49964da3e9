// Starting the game under its watcher.
//
// Only a process's parent can read its exit status on this system, and the watcher must know
// how the game ended. So when a watcher is wanted the launcher does not start the game itself:
//
//   1. it starts a copy of its own file in "spawn helper" mode (environment variable
//      TW_GAME_SPAWN_FD naming a socket), and sends it the game's argv, environment, folder
//      and log descriptor over that socket;
//   2. the helper starts the game (so it is the game's parent) and sends back its pid;
//   3. the launcher records the run, then tells the helper to go on;
//   4. the helper replaces itself (exec, same pid, still the parent) with the watcher, whose
//      command line names the game's pid; the socket stays open in the watcher as
//      TW_WATCH_RELAY_FD, over which the watcher sends the game's exit code when it ends.
//
// The game's environment (which may hold the sign-in ticket) travels only over the socket,
// never on a command line, and every copy of it is zeroed after use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace twplatform {

inline constexpr const char* kGameSpawnFdVariable = "TW_GAME_SPAWN_FD";
inline constexpr const char* kWatchRelayFdVariable = "TW_WATCH_RELAY_FD";
// Replaced by the game's pid in the watcher's argv.
inline constexpr const char* kGamePidPlaceholder = "{game-pid}";

// The launcher's side of one game start under a watcher.
class WatchedGameStart {
public:
    WatchedGameStart() = default;
    ~WatchedGameStart();
    WatchedGameStart(const WatchedGameStart&) = delete;
    WatchedGameStart& operator=(const WatchedGameStart&) = delete;

    // Starts the helper (helperExe with the launcher's environment view) and through it the
    // game. Returns the game's pid, or nullopt with error set to the errno value of the failed
    // start (of the helper or of the game).
    std::optional<std::int32_t> Start(const std::string& helperExe, const SpawnRequest& game,
                                      const std::vector<std::string>& watcherArgv, int& error);

    // Lets the helper become the watcher. Before this call the game runs unwatched.
    void ReleaseWatcher();

    // Like Start without a watcher: the helper starts the game and ends.
    void CancelWatcher();

    // Waits up to timeout for the game's exit code relayed by the watcher. nullopt while the
    // game runs or when the watcher could not tell.
    std::optional<std::uint32_t> WaitForRelayedExit(int timeoutMs);

    // The helper's pid, which the watcher keeps (it replaces the helper in place); -1 before
    // Start.
    pid_t WatcherPid() const { return helper_; }

private:
    int socket_ = -1;
    pid_t helper_ = -1;
};

// The helper mode: runs when TW_GAME_SPAWN_FD is set. Never returns: it execs the watcher or
// exits.
[[noreturn]] void RunGameSpawnHelper(int socketFd);

// In the watcher: sends the game's exit code to the launcher when it still listens. Silent.
void RelayGameExitCode(std::uint32_t exitCode);

}  // namespace twplatform
