// Runs a child process for a test and collects what it printed and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace twtest {

struct ProcessResult {
    int exitCode = -1;        // exit status, or -1 when killed by a signal or timed out
    int signal = 0;           // the signal that ended it, 0 if none
    bool timedOut = false;
    std::string out;          // stdout
    std::string err;          // stderr
};

struct ProcessOptions {
    std::filesystem::path workDir;                       // empty: the test's own
    std::map<std::string, std::optional<std::string>> env;  // set (value) or unset (nullopt)
    std::chrono::milliseconds timeout{120000};           // killed (SIGKILL) after this
    std::string stdinData;
};

// Starts argv[0] (a path) with argv and waits for it; never leaves it running.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opts = {});

// Every process whose program is path or lies below it (launcher copies, watchers and games a
// test started from its own folders and must end).
std::vector<pid_t> ProcessesRunningFrom(const std::filesystem::path& path);

// Sends SIGKILL to every process ProcessesRunningFrom(path) finds.
void KillProcessesRunningFrom(const std::filesystem::path& path);

// The built launcher.
std::filesystem::path LauncherPath();

}  // namespace twtest
