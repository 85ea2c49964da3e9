// The launcher program run as a player runs it, for display tests on an X server: the desktop
// tools that drive it, an update tree whose game is the fake game, and the launcher's
// environment of its own folders.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
    ASSERT_TRUE(code) << "the first launcher did not end";
    EXPECT_EQ(*code, 0u);
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }, 60s))
        << "the game never started";
    EXPECT_TRUE(WaitFor([&] { return ProcessesRunningFrom(game).empty(); }, 60s))
        << "the installed launcher, its watcher or the game is still running";
    KillProcessesRunningFrom(game);
}

}  // namespace twtest
