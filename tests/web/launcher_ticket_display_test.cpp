// The whole way of a game ticket: the real launcher, signed in through a stored sign-in, starts
// the fake game with the site's ticket in its environment, or with none when the ticket page
// does not answer within the ticket window's limit.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/process.h"
#include "tests/support/installed_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"
#include "web_site_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

::testing::Environment* const kWorld =
    ::testing::AddGlobalTestEnvironment(new twtest::WebSiteWorld);

// The game's environment as the fake game recorded it.
std::string PlayWithTicket(const fs::path& dir) {
    const fs::path game = dir / "game";
    twtest::InstallGameByHand(game);
    const fs::path record = dir / "record.jsonl";
    std::vector<std::string> env = twplatform::EnvironmentView::Instance().Snapshot();
    std::erase_if(env, [](const std::string& e) {
        return e.rfind("QT_QPA_PLATFORM=", 0) == 0 || e.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
               e.rfind("TW_FAKE", 0) == 0;
    });
    fs::create_directories(dir / "run");
    env.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
    env.push_back("TW_FAKE_GRAPHICS=dx12=0");
    env.push_back("TW_ERROR_BOX=stderr");
    // The game is killed below: its watcher answers the crash dialog instead of leaving it open
    // on the display (and itself running) after the test.
    env.push_back("TW_CRASH_DIALOG_ANSWER=button=dontsend");
    env.push_back("TW_FAKE_GAME=run=1500;window=now;record=" + record.string());
    twplatform::SpawnRequest r;
    r.argv = {twtest::LauncherPath().string(), "--play", "--no-update", "--install-dir",
              game.string()};
    r.env = env;
    int error = 0;
    auto launcher = twplatform::SpawnProcess(r, error);
    if (!launcher) return "spawn failed";
    twtest::WaitFor([&] { return fs::exists(record) && !twtest::ReadFile(record).empty(); }, 60s);
    if (!twplatform::WaitForProcessExit(*launcher, 30000ms)) {
        ::kill(launcher->pid, SIGKILL);
        twplatform::WaitForProcessExit(*launcher, 5000ms);
    }
    twtest::KillProcessesRunningFrom(game);
    return fs::exists(record) ? twtest::ReadFile(record) : std::string();
}

TEST(LauncherTicket, TheGameGetsTheSitesTicketAndNoneAfterTheLimit) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    twtest::WebSiteWorld* world = twtest::WebSiteWorld::Get();
    fs::create_directories(world->dataFolder());
    ASSERT_TRUE(twtest::WriteStoredSignIn(world->dataFolder(),
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ-_01234"));
    {
        twtest::TempDir dir;
        const std::string recorded = PlayWithTicket(dir.path());
        EXPECT_NE(recorded.find("\"TW_AUTOLOGIN_USER=Token_Player\""), std::string::npos)
            << recorded;
        EXPECT_NE(recorded.find("\"TW_AUTOLOGIN_TICKET=T1ck3t-" + std::string(36, 'x') + "\""),
                  std::string::npos);
    }
    {
        world->server().SetFaults(R"({"/zenith/launcher-game-ticket": {"delay": 40}})");
        twtest::TempDir dir;
        const std::string recorded = PlayWithTicket(dir.path());
        world->server().ClearFaults();
        // The game started, signed in by nobody.
        EXPECT_NE(recorded.find("\"argv\""), std::string::npos) << "the game did not start";
        EXPECT_EQ(recorded.find("TW_AUTOLOGIN_"), std::string::npos) << recorded;
    }
}

}  // namespace
