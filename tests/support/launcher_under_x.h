// The launcher program run as a player runs it, for display tests on an X server: the desktop
// tools that drive it, an update tree whose game is the fake game, and the launcher's
// environment of its own folders.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/install/update_tree.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace twtest {

// True when the desktop tool is on the PATH.
inline bool HaveTool(const char* name) {
    return RunProcess({"/usr/bin/env", "which", name}).exitCode == 0;
}

// Runs xdotool with the arguments; its output, or empty when it failed.
inline std::string XDo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/env", "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions opts;
    opts.timeout = std::chrono::seconds(20);
    auto r = RunProcess(argv, opts);
    return r.exitCode == 0 ? r.out : std::string();
}

// Publishes build "2026.12.25" of the sample game below folder, its programs the fake game and
// its launcher the one this build made.
inline void PublishFakeGame(const std::filesystem::path& folder) {
    GameFiles files = SampleGame("1");
    const std::string fakeGame = ReadFile(BuildPath("bin/tw-fake-game"));
    for (const char* exe :
         {"TamblewickLodestar.exe", "TamblewickLodestarDX9.exe", "TamblewickGamebryoDemo.exe"}) {
        files[std::string("TamblewickDemo/Bin/x64/") + exe] = fakeGame;
    }
    Publish(folder, files, "2026.12.25", 3, LauncherPath());
}

// The test's environment with the launcher's folders below dir, no DirectX 12, no animations,
// errors on stderr and the fake game recording its start into record.
inline std::vector<std::string> LauncherEnvironment(const std::filesystem::path& dir,
                                                    const std::filesystem::path& record) {
    std::vector<std::string> env = twplatform::EnvironmentView::Instance().Snapshot();
    std::erase_if(env, [](const std::string& e) {
        return e.rfind("QT_QPA_PLATFORM=", 0) == 0 || e.rfind("XDG_", 0) == 0 ||
               e.rfind("TW_", 0) == 0;
    });
    for (const std::string& e :
         {"XDG_DATA_HOME=" + (dir / "data").string(),
          "XDG_CONFIG_HOME=" + (dir / "config").string(),
          "XDG_RUNTIME_DIR=" + (dir / "run").string(), std::string("TW_FAKE_GRAPHICS=dx12=0"),
          std::string("TW_ANIMATIONS=0"), std::string("TW_ERROR_BOX=stderr"),
          "TW_FAKE_GAME=run=1500;window=now;record=" + record.string()}) {
        env.push_back(e);
    }
    std::filesystem::create_directories(dir / "run");
    return env;
}

// Starts the launcher program with the arguments and the environment of LauncherEnvironment;
// nothing (and error set) when it could not be started.
inline std::optional<twplatform::SpawnedProcess> StartLauncher(const std::vector<std::string>& args,
                                                               const std::filesystem::path& dir,
                                                               const std::filesystem::path& record,
                                                               int& error) {
    twplatform::SpawnRequest launcher;
    launcher.argv = {LauncherPath().string()};
    launcher.argv.insert(launcher.argv.end(), args.begin(), args.end());
    launcher.env = LauncherEnvironment(dir, record);
    // Its output goes to launcher.log beside the record, for a failing test to show.
    launcher.outputFd =
        ::open((dir / "launcher.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    auto process = twplatform::SpawnProcess(launcher, error);
    if (launcher.outputFd >= 0) ::close(launcher.outputFd);
    return process;
}

// Ends the process when the test leaves early (a failed assertion), through its pidfd, so a
// process that already ended and was reaped is never mistaken for another.
class EndOnExit {
  public:
    explicit EndOnExit(twplatform::SpawnedProcess& process) : process_(process) {}
    ~EndOnExit() {
        if (process_.pidfd >= 0 &&
            ::syscall(SYS_pidfd_send_signal, process_.pidfd, SIGKILL, nullptr, 0) == 0) {
            twplatform::WaitForProcessExit(process_, std::chrono::milliseconds(5000));
        }
    }
    EndOnExit(const EndOnExit&) = delete;
    EndOnExit& operator=(const EndOnExit&) = delete;

  private:
    twplatform::SpawnedProcess& process_;
};

// What the launcher started by StartLauncher with dir wrote to its output so far.
inline std::string LauncherLog(const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / "launcher.log";
    return std::filesystem::exists(file) ? ReadFile(file) : std::string();
}

// The id of the launcher's visible window, once it shows; empty when it did not within 40 s
// (on a loaded machine the window, which starts the browser engine first, can take a while).
inline std::string FindLauncherWindow() {
    std::string window;
    WaitFor(
        [&] {
            window = XDo({"search", "--onlyvisible", "--classname", "TamblewickLodestarLauncher"});
            return !window.empty();
        },
        std::chrono::seconds(40));
    return window.substr(0, window.find('\n'));
}

// The first launcher hands over to the installed copy and ends with 0; the copy starts the
// game (its record appears) and the copy, the watcher and the game all end.
inline void ExpectHandOverAndGameRun(twplatform::SpawnedProcess& first,
                                     const std::filesystem::path& game,
                                     const std::filesystem::path& record) {
    using namespace std::chrono_literals;
    auto code = twplatform::WaitForProcessExit(first, 90000ms);
    const std::string log = LauncherLog(record.parent_path());
    ASSERT_TRUE(code) << "the first launcher did not end\n" << log;
    EXPECT_EQ(*code, 0u) << log;
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }, 60s))
        << "the game never started\n"
        << LauncherLog(record.parent_path());
    EXPECT_TRUE(WaitFor([&] { return ProcessesRunningFrom(game).empty(); }, 60s))
        << "the installed launcher, its watcher or the game is still running";
    KillProcessesRunningFrom(game);
}

}  // namespace twtest
