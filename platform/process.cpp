/*
 * Starts child processes and follows them to their end. SpawnProcess takes its environment from
 * the request or from EnvironmentView, a mutex-guarded copy of the variables, and returns a pid
 * with a pidfd where the kernel offers one. WaitForProcessExit waits on that pidfd or falls back
 * to waitpid, reaps the child and has ExitCodeFromWaitStatus turn the status into a 32-bit code.
 * OpenProcessById wraps an existing pid for the two polling checks, and ReleaseProcess closes the
 * pidfd.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace twplatform {
namespace {

std::mutex gEnvMutex;

size_t NameLength(const std::string& entry) {
    size_t eq = entry.find('=');
    return eq == std::string::npos ? entry.size() : eq;
}

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

EnvironmentView::EnvironmentView() {
    // The variables are copied once: later changes made here never reach environ, and a later
    // setenv is not seen here.
    for (char** e = environ; e && *e; ++e) entries_.emplace_back(*e);
}

EnvironmentView& EnvironmentView::Instance() {
    static EnvironmentView view;
    return view;
}

void EnvironmentView::Set(const std::string& name, const std::string& value) {
    std::lock_guard lock(gEnvMutex);
    for (auto& e : entries_) {
        // Comparing the length first stops PATH from matching an entry such as PATHEXT=x.
        if (NameLength(e) == name.size() && e.compare(0, name.size(), name) == 0) {
            e = name + "=" + value;
            return;
        }
    }
    entries_.push_back(name + "=" + value);
}

void EnvironmentView::Unset(const std::string& name) {
    std::lock_guard lock(gEnvMutex);
    std::erase_if(entries_, [&](const std::string& e) {
        return NameLength(e) == name.size() && e.compare(0, name.size(), name) == 0;
    });
}

std::optional<std::string> EnvironmentView::Get(const std::string& name) const {
    std::lock_guard lock(gEnvMutex);
    for (const auto& e : entries_) {
        if (NameLength(e) == name.size() && e.compare(0, name.size(), name) == 0) {
            // For FOO=bar the value starts at index 4; an entry without an equals sign gives an
            // empty string.
            return e.size() > name.size() ? e.substr(name.size() + 1) : std::string();
        }
    }
    return std::nullopt;
}

std::vector<std::string> EnvironmentView::Snapshot() const {
    std::lock_guard lock(gEnvMutex);
    return entries_;
}

std::optional<SpawnedProcess> SpawnProcess(const SpawnRequest& request, int& error) {
    error = 0;
    if (request.argv.empty()) {
        error = EINVAL;
        return std::nullopt;
    }
    // An environment in the request replaces the inherited one entirely; nothing is merged.
    std::vector<std::string> env = request.env ? *request.env : EnvironmentView::Instance().Snapshot();
    std::vector<char*> envp, argv;
    // envp and argv point into the strings of env and args, so neither vector may change until
    // posix_spawn has returned.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = request.argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (request.outputFd >= 0) {
        // File actions run in the order they are added: the output descriptor must be copied to 1
        // and 2 before descriptors from 3 up are closed.
        posix_spawn_file_actions_adddup2(&actions, request.outputFd, 1);
        posix_spawn_file_actions_adddup2(&actions, request.outputFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Nothing but the three standard descriptors reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!request.workDir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, request.workDir.c_str());
    }
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    // Blocked and ignored signals would otherwise pass through exec, so the child starts with an
    // empty mask and default handling.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    SpawnedProcess p;
    // Taken before the spawn, so the time spent in the call does not make the child look younger.
    p.startTime = std::chrono::system_clock::now();
    // argv[0] must be a path, since posix_spawn does not search PATH. The error number is the
    // return value, not errno.
    int rc = posix_spawn(&p.pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The environment copy may hold a ticket: clear it before it is freed.
    for (auto& s : env) explicit_bzero(s.data(), s.size());
    if (rc != 0) {
        error = rc;
        return std::nullopt;
    }
    // A pidfd of -1 does not fail the spawn; WaitForProcessExit then polls with waitpid.
    p.pidfd = PidfdOpen(p.pid);
    return p;
}

std::optional<std::uint32_t> WaitForProcessExit(SpawnedProcess& process,
                                                std::chrono::milliseconds timeout) {
    // nullopt covers both a timeout and a failed wait, and pid tells them apart: it stays positive
    // after a timeout and is -1 once waiting is over.
    if (process.pid <= 0) return std::nullopt;
    if (process.pidfd >= 0) {
        pollfd fd{process.pidfd, POLLIN, 0};
        // A negative timeout waits without limit.
        const int ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
        int n;
        do {
            n = ::poll(&fd, 1, ms);
        } while (n < 0 && errno == EINTR);
        if (n == 0) return std::nullopt;
    } else if (timeout.count() >= 0) {
        // Without a pidfd the child is checked about every 10 ms, at least once even with a
        // timeout of 0.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            pid_t r = ::waitpid(process.pid, &status, WNOHANG);
            if (r == process.pid) {
                process.pid = -1;
                return ExitCodeFromWaitStatus(status);
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            ::usleep(10000);
        }
    }
    int status = 0;
    pid_t r;
    do {
        // A readable pidfd means the child has ended, so this call only collects its status and
        // removes the zombie.
        r = ::waitpid(process.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    ReleaseProcess(process);
    // The kernel may reuse the number once the child is reaped, so it must not be waited on or
    // signalled again.
    process.pid = -1;
    if (r < 0) return std::nullopt;
    return ExitCodeFromWaitStatus(status);
}

SpawnedProcess OpenProcessById(pid_t pid) {
    SpawnedProcess p;
    p.pid = pid;
    p.pidfd = PidfdOpen(pid);
    return p;
}

bool HasProcessEnded(const SpawnedProcess& process, int timeoutMs) {
    if (process.pidfd < 0) {
        // Signal 0 only tests for existence. Just ESRCH counts as ended: EPERM means the process
        // is there but belongs to someone else. timeoutMs has no effect on this path.
        return process.pid <= 0 || (::kill(process.pid, 0) != 0 && errno == ESRCH);
    }
    pollfd p{process.pidfd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

void ReleaseProcess(SpawnedProcess& process) {
    if (process.pidfd >= 0) ::close(process.pidfd);
    process.pidfd = -1;
}

int ExitStatusForCode(std::uint32_t code) {
    for (const auto& s : kExitStatusStandIns) {
        if (s.code == code) return s.status;
    }
    return -1;
}

std::uint32_t ExitCodeFromWaitStatus(int status) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        for (const auto& s : kExitStatusStandIns) {
            if (s.status == code) return s.code;
        }
        return static_cast<std::uint32_t>(code);
    }
    if (!WIFSIGNALED(status)) return 1;
    switch (WTERMSIG(status)) {
        case SIGSEGV:
        case SIGBUS: return 0xC0000005u;  // access violation
        case SIGILL: return 0xC000001Du;  // illegal instruction
        case SIGABRT: return 0xC0000409u;  // fail-fast / stack buffer overrun
        case SIGFPE: return 0xC0000094u;  // integer divide by zero
        case SIGKILL:
        case SIGTERM: return 1u;  // ended from outside, like TerminateProcess(…, 1)
        default: return 0xC000013Au;  // ended by a control event
    }
}

bool ProcessHasEnded(const SpawnedProcess& process) {
    if (process.pidfd < 0) return true;
    pollfd fd{process.pidfd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&fd, 1, 0);
    } while (n < 0 && errno == EINTR);
    // Never waits. Unlike in HasProcessEnded, a failed poll or a missing pidfd counts as ended
    // here.
    return n != 0;
}

std::optional<std::string> ProcessImagePath(pid_t pid, std::size_t maxLength) {
    if (pid <= 0) return std::nullopt;
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink cuts long targets silently, so one spare byte exposes them: with maxLength 10, a
    // target of 11 or more characters returns 11 and is refused.
    std::string buf(maxLength + 1, '\0');
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) > maxLength) return std::nullopt;
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

std::string SystemErrorMessage(int error) {
    char buf[256];
    // This strerror_r returns a pointer that may lead to a fixed text instead of buf, so only the
    // returned pointer is used.
    const char* text = ::strerror_r(error, buf, sizeof buf);
    return std::string(text ? text : "Unknown error") + ".\r\n";
}

}  // namespace twplatform
