// The game started through its watcher: the watcher is the game's parent, reads its real exit
// code and relays it to the launcher.
#include "platform/game_spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "core/game_start.h"
#include "crash/session_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_game.h"

namespace {
namespace fs = std::filesystem;

// Puts a copy of the fake game where the launcher expects the real executable, with the temporary
// folder as the install folder. Each test has its own copy, so one of them can delete it without
// harm to the others.
class WatchedStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        exe_ = dir_ / "TamblewickDemo" / "Bin" / "x64" / "TamblewickLodestar.exe";
        fs::create_directories(exe_.parent_path());
        fs::copy_file(twtest::BuildPath("bin/tw-fake-game"), exe_);
    }

    // Starts the fake game with plan under a watcher; returns the relayed exit code.
    std::optional<std::uint32_t> StartWatched(const std::string& plan, std::int32_t& pid,
                                              const std::string& secret = "") {
        // The ticket is handed over as an environment entry, even when it is empty. The result has
        // no value when no exit code was relayed, so callers must test it before reading it.
        auto run = twtest::RunWatchedFakeGame(dir_.path(), exe_, plan, false,
                                              {"TW_AUTOLOGIN_TICKET=" + secret});
        EXPECT_TRUE(run.pid > 0) << plan;
        EXPECT_TRUE(run.watcherEnded) << plan;
        pid = run.pid;
        return run.relayed;
    }

    // The watcher marks the run done once it has seen the game end.
    bool WaitForSessionDone(std::int32_t pid) {
        // 200 tries with a pause of 50 ms make about 10 seconds before the wait is given up.
        for (int i = 0; i < 200; ++i) {
            // The file is rewritten in place: a read in between sees it empty.
            auto s = twlauncher::ReadSessionFile(dir_.path());
            // Not running is not enough: the starts of one test share a folder, so the file may
            // still show an earlier run as done. The pid ties the record to this start.
            if (!s.running && s.pid == static_cast<std::uint32_t>(pid)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    twtest::TempDir dir_;
    fs::path exe_;
};

// Plain exit codes pass through unchanged, while signals turn into the codes Windows would give:
// SIGSEGV becomes 0xC0000005, an access violation, and SIGABRT becomes 0xC0000409, the code of a
// fail-fast exit.
TEST_F(WatchedStartTest, TheWatcherRelaysTheGamesRealExitCode) {
    const struct {
        const char* plan;
        std::uint32_t code;
    } cases[] = {
        {"run=50;exit=0;window=never", 0},
        {"run=50;exit=7;window=never", 7},
        {"run=50;signal=SEGV;window=never", 0xC0000005u},
        {"run=50;signal=ABRT;window=never", 0xC0000409u},
    };
    for (const auto& c : cases) {
        std::int32_t pid = 0;
        auto code = StartWatched(c.plan, pid);
        // Must stop the test here, since the next line reads the value of the optional.
        ASSERT_TRUE(code) << c.plan;
        EXPECT_EQ(*code, c.code) << c.plan;
        EXPECT_TRUE(WaitForSessionDone(pid)) << c.plan;
    }
}

TEST_F(WatchedStartTest, TheGameGetsItsOwnArgvFolderEnvironmentAndLogOnly) {
    const fs::path record = dir_ / "record.json";
    std::int32_t pid = 0;
    auto code = StartWatched("run=50;window=never;out=to-stdout;err=to-stderr;record=" +
                                 record.string(),
                             pid, "s3cret");
    ASSERT_TRUE(code);
    const std::string rec = twtest::ReadFile(record);
    // The pattern covers argv from bracket to bracket, so an extra argument, such as one belonging
    // to the watcher, would break the match.
    EXPECT_NE(rec.find("\"argv\":[\"" + exe_.string() + "\",\"-showonfirstframe\"]"),
              std::string::npos)
        << rec;
    // The working folder is the install folder, not the x64 folder that holds the executable.
    EXPECT_NE(rec.find("\"cwd\":\"" + dir_.path().string() + "\""), std::string::npos);
    EXPECT_NE(rec.find("TW_AUTOLOGIN_TICKET=s3cret"), std::string::npos);
    // A descriptor inherited from the launcher or the watcher would raise this number above 3.
    EXPECT_NE(rec.find("\"fds\":3"), std::string::npos) << "only stdin, stdout and stderr: " << rec;
    // Both output streams share one log file, in the order in which the game wrote to them.
    EXPECT_EQ(twtest::ReadFile(dir_ / "TamblewickDemo" / "game-output.log"),
              "to-stdout\nto-stderr\n");
    // The ticket never reaches a command line: the watcher's is the documented one.
    EXPECT_TRUE(WaitForSessionDone(pid));
}

TEST_F(WatchedStartTest, AGameThatCannotStartIsReportedWithTheSystemError) {
    // Only the game is missing. The watcher is the launcher's own executable and does exist, so
    // ENOENT has to come from the game's start and travel back through the watcher.
    fs::remove(exe_);
    twplatform::SpawnRequest game;
    game.argv = {exe_.string()};
    twplatform::WatchedGameStart start;
    int error = 0;
    // The game's pid is not known when this command line is put together, so a placeholder stands
    // where --watch-pid needs it.
    auto started = start.Start(twtest::LauncherPath().string(), game,
                               {twtest::LauncherPath().string(), "--watch-pid",
                                twplatform::kGamePidPlaceholder, "--install-dir",
                                dir_.path().string()},
                               error);
    EXPECT_FALSE(started);
    EXPECT_EQ(error, ENOENT);
}

// An empty list means that the game simply inherits the launcher's environment. That happens when
// either the user or the ticket is missing; with both, the list is a full environment with the two
// new entries at its end.
TEST(GameEnvironment, ATicketReplacesInheritedSignInVariables) {
    auto& view = twplatform::EnvironmentView::Instance();
    view.Set("TW_AUTOLOGIN_USER", "someone-else");
    view.Set("tw_autologin_extra", "x");
    EXPECT_TRUE(twlauncher::BuildGameEnvironment({"", "t"}).empty()) << "no ticket: inherit";
    EXPECT_TRUE(twlauncher::BuildGameEnvironment({"u", ""}).empty());
    auto env = twlauncher::BuildGameEnvironment({"Wren", "abc123"});
    // Guards the index below: with fewer than two entries, size() - 2 would wrap around to a huge
    // number.
    ASSERT_GE(env.size(), 2u);
    EXPECT_EQ(env[env.size() - 2], "TW_AUTOLOGIN_USER=Wren");
    EXPECT_EQ(env.back(), "TW_AUTOLOGIN_TICKET=abc123");
    // Written as i + 2 < size() to leave out the two new entries at the end without subtracting
    // from an unsigned size. The prefix compared is 13 characters long, and the lower-case form
    // has to be gone as well.
    for (size_t i = 0; i + 2 < env.size(); ++i) {
        EXPECT_NE(env[i].substr(0, 13), "TW_AUTOLOGIN_");
        EXPECT_NE(env[i].substr(0, 13), "tw_autologin_");
    }
    // The environment view is one object for the whole test program, so the two variables would
    // otherwise leak into later tests.
    view.Unset("TW_AUTOLOGIN_USER");
    view.Unset("tw_autologin_extra");
}

}  // namespace
