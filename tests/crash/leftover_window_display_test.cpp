// The window's start handles a game run that no watcher finished before it reads the renderer
// choice: the real launcher window on an X server, a dead game's record and its crash log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "crash/session_file.h"
#include "platform/process.h"
#include "tests/support/installed_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LeftoverAtWindowStart, TheEndedRunIsHandledBeforeTheWindowReadsTheRenderer) {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    twtest::TempDir dir;
    const fs::path game = dir / "games" / "Tamblewick";
    twtest::InstallGameByHand(game);
    fs::create_directories(dir / "run");
    // A run recorded as running whose process is gone, which lost its graphics device.
    twlauncher::WriteSessionFile(
        game, {99999999u, false, true,
               twlauncher::ToFileTime(std::chrono::system_clock::now()) - 600000000ull});
    twtest::WriteFile(game / "TamblewickDemo" / "crash.txt", "device removed reason 0x887A0006\n");
    twtest::WriteFile(game / ".tw-launcher-renderer", "dx12\n");

    auto& env = twplatform::EnvironmentView::Instance();
    const std::vector<std::pair<std::string, std::string>> vars = {
        {"XDG_DATA_HOME", (dir / "data").string()},
        {"XDG_CONFIG_HOME", (dir / "config").string()},
        {"XDG_RUNTIME_DIR", (dir / "run").string()},
        {"TW_ERROR_BOX", "stderr"},
        {"TW_ANIMATIONS", "0"},
        {"TW_CRASH_DIALOG_ANSWER", "button=dontsend"},
        {"TW_CRASH_DIALOG_LOG", (dir / "dialog.log").string()},
    };
    for (const auto& [k, v] : vars) env.Set(k, v);
    env.Unset("QT_QPA_PLATFORM");
    twplatform::SpawnRequest request;
    request.argv = {twtest::LauncherPath().string(), "--install-dir", game.string(), "--no-update"};
    int error = 0;
    auto launcher = twplatform::SpawnProcess(request, error);
    for (const auto& [k, v] : vars) env.Unset(k);
    ASSERT_TRUE(launcher) << error;

    EXPECT_TRUE(twtest::WaitFor([&] { return !twlauncher::ReadSessionFile(game).running; }, 30s));
    EXPECT_TRUE(twtest::WaitFor([&] { return fs::exists(dir / "dialog.log"); }, 30s));
    const std::string dialog = twtest::ReadFile(dir / "dialog.log");
    EXPECT_EQ(dialog.find("=== ask\n"), 0u) << dialog;
    EXPECT_NE(dialog.find("(reason 0x887A0006)"), std::string::npos) << dialog;
    EXPECT_NE(dialog.find("Your next Play uses DirectX 9."), std::string::npos) << dialog;
    EXPECT_EQ(twtest::ReadFile(game / ".tw-launcher-renderer"), "dx9\n");
    EXPECT_EQ(twtest::ReadFile(game / ".tw-launcher-crashes"), "2\n");
    EXPECT_EQ(twtest::ReadFile(game / ".tw-launcher-fallback"), "devicelost\n");
    // The window opens after the check: the launcher is still running.
    std::this_thread::sleep_for(1s);
    const bool ended = twplatform::WaitForProcessExit(*launcher, 0ms).has_value();
    EXPECT_FALSE(ended) << "the launcher ended instead of opening its window";
    // An ended launcher has been reaped and has no process id left: kill(-1) would reach every
    // process of the user.
    if (!ended && launcher->pid > 0) {
        ::kill(launcher->pid, SIGKILL);
        twplatform::WaitForProcessExit(*launcher, -1ms);
    }
}

}  // namespace
