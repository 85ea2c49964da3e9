#include "crash/watch_mode.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "crash/session_file.h"
#include "platform/game_spawn.h"
#include "platform/process.h"

namespace twlauncher {
namespace {

int OpenProcess(std::uint32_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits for the game to end. The exit code is known only when this process is the game's
// parent (the launcher starts the game through its watcher for that reason).
std::optional<std::uint32_t> WaitForGame(std::uint32_t pid, int pidfd) {
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        int status = info.si_code == CLD_EXITED ? (info.si_status & 0xFF) << 8
                                                : (info.si_status & 0x7F);
        return twplatform::ExitCodeFromWaitStatus(status);
    }
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    }
    return std::nullopt;
}

}  // namespace

int WatchGame(const CrashReportConfig& config, std::uint32_t pid, bool dx9) {
    const std::filesystem::path folder = config.installDir;
    const int pidfd = OpenProcess(pid);
    GameSession session = ReadSessionFile(folder);
    if (session.pid != pid || !session.running) {
        session = GameSession{pid, dx9, true, ToFileTime(std::chrono::system_clock::now())};
        WriteSessionFile(folder, session);
        session = ReadSessionFile(folder);
    }
    const std::optional<std::uint32_t> exitCode = WaitForGame(pid, pidfd);
    if (pidfd >= 0) ::close(pidfd);
    if (exitCode) twplatform::RelayGameExitCode(*exitCode);

    // The run's analysis and the crash dialog build on this record.
    session.running = false;
    WriteSessionFile(folder, session);
    return 0;
}

}  // namespace twlauncher
