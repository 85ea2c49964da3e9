/*
 * Starts the fake game with the built launcher as its watcher and reports how both ended. The
 * session record needs the game's pid, so it is written after the start but before ReleaseWatcher
 * lets the watcher go on. The relayed exit code is collected first, then the watcher itself is
 * polled until it ends or its time is up.
 */
#include "tests/support/watched_game.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "crash/session_file.h"
#include "platform/game_spawn.h"
#include "tests/support/process.h"

namespace twtest {

WatchedRun RunWatchedFakeGame(const std::filesystem::path& folder, const std::filesystem::path& exe,
                              const std::string& plan, bool dx9,
                              const std::vector<std::string>& gameEnv,
                              std::chrono::milliseconds watcherLimit) {
    WatchedRun run;
    twplatform::SpawnRequest game;
    game.argv = {exe.string(), "-showonfirstframe"};
    std::vector<std::string> env = {"TW_FAKE_GAME=" + plan, "PATH=/usr/bin:/bin"};
    env.insert(env.end(), gameEnv.begin(), gameEnv.end());
    game.env = env;
    game.workDir = folder;
    std::filesystem::create_directories(folder / "TamblewickDemo");
    int log = ::open((folder / "TamblewickDemo" / "game-output.log").c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    game.outputFd = log;
    const std::vector<std::string> watcher = {
        LauncherPath().string(), "--watch-pid",        twplatform::kGamePidPlaceholder,
        "--watch-renderer",      dx9 ? "dx9" : "dx12", "--install-dir",
        folder.string()};
    twplatform::WatchedGameStart start;
    int error = 0;
    const auto launch = twlauncher::ToFileTime(std::chrono::system_clock::now());
    auto started = start.Start(LauncherPath().string(), game, watcher, error);
    if (log >= 0) ::close(log);
    // After a failed start the caller gets the defaults: pid 0, no relayed code and watcherEnded
    // false.
    if (!started) return run;
    run.pid = *started;
    twlauncher::WriteSessionAtLaunch(folder, static_cast<std::uint32_t>(run.pid), dx9, launch);
    start.ReleaseWatcher();
    run.relayed = start.WaitForRelayedExit(20000);

    const pid_t watcherPid = start.WatcherPid();
    // The limit counts from here, after the wait for the relayed code, so a long game run does not
    // use up the watcher's time.
    const auto deadline = std::chrono::steady_clock::now() + watcherLimit;
    while (watcherPid > 0) {
        int status = 0;
        const pid_t r = ::waitpid(watcherPid, &status, WNOHANG);
        if (r == watcherPid) {
            run.watcherEnded = true;
            // An exit with 3 gives 3, while a watcher ended by a signal counts as ended with
            // status -1.
            run.watcherStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (r < 0 || std::chrono::steady_clock::now() >= deadline) {
            ::kill(watcherPid, SIGKILL);
            ::waitpid(watcherPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return run;
}

}  // namespace twtest
