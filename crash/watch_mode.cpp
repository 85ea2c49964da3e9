#include "crash/watch_mode.h"

#include <chrono>
#include <optional>

#include "crash/session_file.h"
#include "platform/game_spawn.h"
#include "platform/process.h"

namespace twlauncher {

int WatchGame(const CrashReportConfig& config, std::uint32_t pid, bool dx9) {
    const std::filesystem::path folder = config.installDir;
    // Opened before anything else, so that the id cannot pass to another program meanwhile.
    twplatform::SpawnedProcess game = twplatform::OpenProcessById(static_cast<pid_t>(pid));
    GameSession session = ReadSessionFile(folder);
    if (session.pid != pid || !session.running) {
        session = GameSession{pid, dx9, true, ToFileTime(std::chrono::system_clock::now())};
        WriteSessionFile(folder, session);
        session = ReadSessionFile(folder);
    }
    // The exit code is known only when this process is the game's parent, which is why the
    // launcher starts the game through its watcher.
    const std::optional<std::uint32_t> exitCode =
        twplatform::WaitForProcessExit(game, std::chrono::milliseconds(-1));
    twplatform::ReleaseProcess(game);
    if (exitCode) twplatform::RelayGameExitCode(*exitCode);

    // The run's analysis and the crash dialog build on this record.
    session.running = false;
    WriteSessionFile(folder, session);
    return 0;
}

}  // namespace twlauncher
