// The whole first-run road in the real launcher window on an X server: "--install" against the
// loopback update server, real input while the job runs, the launcher replacing itself with the
// installed copy, the game installed, started under its watcher, and every window closed.
// Leaves build/screenshots/window-install.png for people to look at.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "crash/session_file.h"
#include "platform/process.h"
#include "tests/install/update_tree.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/wait_for.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using twtest::WaitFor;

bool HaveTool(const char* name) {
    return twtest::RunProcess({"/usr/bin/env", "which", name}).exitCode == 0;
}

std::string XDo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/env", "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    twtest::ProcessOptions opts;
    opts.timeout = 20s;
    auto r = twtest::RunProcess(argv, opts);
    return r.exitCode == 0 ? r.out : std::string();
}

TEST(WindowInstall, InstallsAndStartsTheGameFromTheWindowWithRealInput) {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    if (!HaveTool("xdotool")) GTEST_SKIP() << "needs xdotool";

    twtest::TempDir dir;
    const fs::path game = dir / "Tamblewick Lodestar";
    const fs::path record = dir / "game-record.jsonl";
    twtest::GameFiles files = twtest::SampleGame("1");
    const std::string fakeGame = twtest::ReadFile(twtest::BuildPath("bin/tw-fake-game"));
    for (const char* exe : {"TamblewickLodestar.exe", "TamblewickLodestarDX9.exe",
                            "TamblewickGamebryoDemo.exe"}) {
        files[std::string("TamblewickDemo/Bin/x64/") + exe] = fakeGame;
    }
    twtest::Publish(dir / "www" / "play" / "desktop", files, "2026.12.25", 3,
                    twtest::LauncherPath());
    twtest::TestServer server(dir / "www");
    // The first channel request waits, so the window is on screen long enough to be used.
    server.SetFaults(R"({"/play/desktop/channel.json": [{"delay": 4}]})");

    std::vector<std::string> env = twplatform::EnvironmentView::Instance().Snapshot();
    std::erase_if(env, [](const std::string& e) {
        return e.rfind("QT_QPA_PLATFORM=", 0) == 0 || e.rfind("XDG_", 0) == 0 ||
               e.rfind("TW_", 0) == 0;
    });
    for (const std::string& e : {"XDG_DATA_HOME=" + (dir / "data").string(),
                                 "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                 "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                 std::string("TW_FAKE_GRAPHICS=dx12=0"),
                                 std::string("TW_ANIMATIONS=0"), std::string("TW_ERROR_BOX=stderr"),
                                 "TW_FAKE_GAME=run=1500;window=now;record=" + record.string()}) {
        env.push_back(e);
    }
    fs::create_directories(dir / "run");
    twplatform::SpawnRequest launcher;
    launcher.argv = {twtest::LauncherPath().string(), "--install", "--install-dir", game.string(),
                     "--update-url", server.Url() + "play/desktop/"};
    launcher.env = env;
    int error = 0;
    auto first = twplatform::SpawnProcess(launcher, error);
    ASSERT_TRUE(first) << error;

    // Real input while the Play job waits for the server: a tab, the wheel and keys.
    std::string window;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = XDo({"search", "--onlyvisible", "--classname", "TamblewickLodestarLauncher"});
            return !window.empty();
        },
        20s))
        << "the launcher window did not appear";
    window = window.substr(0, window.find('\n'));
    XDo({"mousemove", "--window", window, "430", "27", "click", "1"});
    XDo({"mousemove", "--window", window, "600", "400", "click", "5", "click", "5", "click", "4"});
    XDo({"key", "--window", window, "Tab", "Escape"});
    fs::create_directories(twtest::BuildPath("screenshots"));
    twtest::RunProcess({"/usr/bin/env", "import", "-window", window,
                        twtest::BuildPath("screenshots/window-install.png").string()});

    // The first launcher ends once it has handed over to the installed copy.
    auto code = twplatform::WaitForProcessExit(*first, 90000ms);
    ASSERT_TRUE(code) << "the first launcher did not end";
    EXPECT_EQ(*code, 0u);

    // The installed copy runs its own start-up check and Play, starts the game and closes.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(record); }, 60s)) << "the game never started";
    EXPECT_TRUE(WaitFor([&] { return twtest::ProcessesRunningFrom(game).empty(); }, 60s))
        << "the installed launcher, its watcher or the game is still running";
    twtest::KillProcessesRunningFrom(game);

    const std::string rec = twtest::ReadFile(record);
    EXPECT_NE(rec.find("TamblewickLodestarDX9.exe\",\"-showonfirstframe\"]"), std::string::npos)
        << rec;
    EXPECT_NE(rec.find("\"cwd\":\"" + game.string() + "\""), std::string::npos) << rec;
    const twlauncher::GameSession session = twlauncher::ReadSessionFile(game);
    EXPECT_NE(session.pid, 0u);
    EXPECT_TRUE(session.dx9);
    EXPECT_FALSE(session.running) << "the watcher saw the game end and marked the run done";
    EXPECT_NE(twtest::ReadFile(dir / "config" / "TamblewickLodestar" / "launcher.ini")
                  .find("InstallPath=" + game.string()),
              std::string::npos)
        << "a successful player job stores the folder";

    twtest::ProcessOptions quiet;
    quiet.env = {{"XDG_RUNTIME_DIR", (dir / "run").string()}, {"DISPLAY", std::nullopt}};
    auto verify = twtest::RunProcess(
        {twtest::LauncherPath().string(), "--quiet", "--verify", "--install-dir", game.string()},
        quiet);
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
}

}  // namespace
