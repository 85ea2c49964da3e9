/*
 * Runs programs for tests and finds processes by the executable behind them. RunProcess prepares
 * the arguments and environment, forks, and reads both output pipes until they close or the
 * deadline passes; then it reaps the child and kills its process group. ProcessesRunningFrom
 * searches /proc instead, so it also finds processes that have left that group.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace twtest {
namespace {

// Lays the changes over this process's own environment: a value sets or replaces a variable,
// nullopt removes it. An inherited HOME=/a with the changes HOME: nullopt and B: "1" gives B=1 and
// no HOME.
std::vector<std::string> BuildEnv(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : changes) {
        if (v) env[k] = *v;
        else env.erase(k);
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opts) {
    int outPipe[2], errPipe[2], inPipe[2];
    // Close-on-exec drops these descriptors in the new program, while the dup2 copies on 0, 1 and
    // 2 stay open. Otherwise the child would hold the write end of its own stdin and never see its
    // end.
    if (pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC) || pipe2(inPipe, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    // All strings are built before the fork, so the child need not allocate. envp and args point
    // into envStrings and argCopy, which must not change after that.
    std::vector<std::string> envStrings = BuildEnv(opts.env);
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // With a group of its own, kill(-pid) reaches the child's descendants but not the test
        // itself.
        setpgid(0, 0);
        if (!opts.workDir.empty() && chdir(opts.workDir.c_str()) != 0) _exit(126);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(inPipe[0]);
    // While the parent kept its write ends open, the reads below would never reach end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (!opts.stdinData.empty()) {
        ssize_t ignored = write(inPipe[1], opts.stdinData.data(), opts.stdinData.size());
        (void)ignored;
    }
    close(inPipe[1]);

    ProcessResult r;
    auto deadline = std::chrono::steady_clock::now() + opts.timeout;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        // Waits at most a second at a time; a timeout or a signal leads back to the deadline
        // check. With 2500 ms left it waits 1000.
        int n = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so -1 retires this pipe while the other is
                // still read.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The child's own children share its process group: end any that were left behind.
    kill(-pid, SIGKILL);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

std::vector<pid_t> ProcessesRunningFrom(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::vector<pid_t> out;
    // The closing slash keeps /tmp/ab from matching a search for /tmp/a.
    const std::string below = path.string() + "/";
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        const fs::path exe = fs::read_symlink(it->path() / "exe", linkError);
        if (linkError) continue;
        if (exe == path || exe.string().rfind(below, 0) == 0) out.push_back(std::stoi(name));
    }
    return out;
}

void KillProcessesRunningFrom(const std::filesystem::path& path) {
    for (pid_t pid : ProcessesRunningFrom(path)) kill(pid, SIGKILL);
}

std::filesystem::path LauncherPath() { return BuildPath("bin/TamblewickLauncher"); }

}  // namespace twtest
