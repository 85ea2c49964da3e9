#include "crash/watch_mode.h"

#include <chrono>
#include <optional>

#include "crash/exit_handling.h"
#include "crash/session_analysis.h"
#include "crash/session_file.h"
#include "platform/game_spawn.h"
#include "platform/process.h"

namespace twlauncher {
namespace {

std::uint64_t Now() { return ToFileTime(std::chrono::system_clock::now()); }

}  // namespace

int WatchGame(const CrashReportConfig& config, std::uint32_t pid, bool dx9) {
    const std::filesystem::path folder = config.installDir;
    // Opened before anything else, so that the id cannot pass to another program meanwhile.
    twplatform::SpawnedProcess game = twplatform::OpenProcessById(static_cast<pid_t>(pid));
    GameSession session = ReadSessionFile(folder);
    if (session.pid != pid || !session.running) {
        // No record of this run: its start is not known better than now.
        session = GameSession{pid, dx9, true, Now()};
        WriteSessionFile(folder, session);
        session = ReadSessionFile(folder);
    }
    // The exit code is known only when this process is the game's parent, which is why the
    // launcher starts the game through its watcher.
    const std::optional<std::uint32_t> exitCode =
        twplatform::WaitForProcessExit(game, std::chrono::milliseconds(-1));
    twplatform::ReleaseProcess(game);
    // The launcher may wait for the code: it goes out before the slower analysis.
    if (exitCode) twplatform::RelayGameExitCode(*exitCode);
    const std::uint64_t end = Now();

    SessionAnalysis analysis =
        AnalyseGameSession(folder, session, exitCode.has_value(), exitCode.value_or(0), end);
    // Done before the exit handling, so that a dialog left open does not count the run twice.
    session.running = false;
    WriteSessionFile(folder, session);
    HandleGameExit(config, analysis);
    return 0;
}

void CheckLeftoverSession(const CrashReportConfig& config) {
    const std::filesystem::path folder = config.installDir;
    GameSession session = ReadSessionFile(folder);
    if (!session.running) return;
    twplatform::SpawnedProcess process =
        twplatform::OpenProcessById(static_cast<pid_t>(session.pid));
    const bool live = process.pidfd >= 0 && !twplatform::ProcessHasEnded(process);
    // A live id that another program now holds does not keep the run open.
    const auto image =
        live ? twplatform::ProcessImagePath(static_cast<pid_t>(session.pid), 260) : std::nullopt;
    twplatform::ReleaseProcess(process);
    if (live && image && image->find("TamblewickLodestar") != std::string::npos) return;

    SessionAnalysis analysis = AnalyseGameSession(folder, session, false, 0, 0);
    session.running = false;
    WriteSessionFile(folder, session);
    HandleGameExit(config, analysis);
}

}  // namespace twlauncher
