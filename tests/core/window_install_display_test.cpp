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
#include "tests/support/launcher_under_x.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"
#include "tests/support/wait_for.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using twtest::HaveTool;
using twtest::WaitFor;
using twtest::XDo;

TEST(WindowInstall, InstallsAndStartsTheGameFromTheWindowWithRealInput) {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    if (!HaveTool("xdotool")) GTEST_SKIP() << "needs xdotool";

    twtest::TempDir dir;
    const fs::path game = dir / "Tamblewick Lodestar";
    const fs::path record = dir / "game-record.jsonl";
    twtest::PublishFakeGame(dir / "www" / "play" / "desktop");
    twtest::TestServer server(dir / "www");
    // The first channel request waits, so the window is on screen long enough to be used.
    server.SetFaults(R"({"/play/desktop/channel.json": [{"delay": 4}]})");

    int error = 0;
    auto first = twtest::StartLauncher({"--install", "--install-dir", game.string(), "--update-url",
                                        server.Url() + "play/desktop/"},
                                       dir.path(), record, error);
    ASSERT_TRUE(first) << error;
    const twtest::EndOnExit endFirst(*first);

    // Real input while the Play job waits for the server: a tab, the wheel and keys.
    const std::string window = twtest::FindLauncherWindow();
    ASSERT_FALSE(window.empty()) << "the launcher window did not appear\n"
                                 << twtest::LauncherLog(dir.path());
    XDo({"mousemove", "--window", window, "430", "27", "click", "1"});
    XDo({"mousemove", "--window", window, "600", "400", "click", "5", "click", "5", "click", "4"});
    XDo({"key", "--window", window, "Tab", "Escape"});
    fs::create_directories(twtest::BuildPath("screenshots"));
    twtest::RunProcess({"/usr/bin/env", "import", "-window", window,
                        twtest::BuildPath("screenshots/window-install.png").string()});

    // The first launcher ends once it has handed over to the installed copy.
    // The installed copy runs its own start-up check and Play, starts the game and closes.
    twtest::ExpectHandOverAndGameRun(*first, game, record);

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
