// A launcher started from elsewhere hands the work to the installed copy, which brings the
// handing-off file up to date with itself. Real launcher executables, a real window on an X
// server and the loopback update server.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "core/launcher_copies.h"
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

TEST(HandOff, ACopyFromElsewhereHandsOffAndIsBroughtUpToDate) {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    twtest::TempDir dir;
    const fs::path game = dir / "games" / "Tamblewick";
    twtest::Publish(dir / "www" / "play" / "desktop", twtest::SampleGame("1"), "2026.12.25", 3,
                    twtest::LauncherPath());
    twtest::TestServer server(dir / "www");
    const std::string url = server.Url() + "play/desktop/";

    twtest::ProcessOptions opts;
    opts.env = {{"XDG_DATA_HOME", (dir / "data").string()},
                {"XDG_CONFIG_HOME", (dir / "config").string()},
                {"XDG_RUNTIME_DIR", (dir / "run").string()},
                {"TW_ERROR_BOX", "stderr"},
                {"TW_FAKE_GRAPHICS", "dx12=0"},
                {"TW_ANIMATIONS", "0"},
                {"QT_QPA_PLATFORM", std::nullopt}};
    fs::create_directories(dir / "run");
    auto install =
        twtest::RunProcess({twtest::LauncherPath().string(), "--quiet", "--install", "--no-launch",
                            "--install-dir", game.string(), "--update-url", url},
                           opts);
    ASSERT_EQ(install.exitCode, 0) << install.err;
    const fs::path installed = game / "Play Tamblewick.exe";
    ASSERT_TRUE(fs::is_regular_file(installed));
    const int checksBefore = server.CountRequests("/play/desktop/channel.json");

    // An older build of the launcher in the player's downloads: other bytes, same product.
    const fs::path older = dir / "Downloads" / "TamblewickLauncher.exe";
    std::string bytes = twtest::ReadFile(twtest::LauncherPath());
    bytes += std::string(4096, '\x5a');
    twtest::WriteFile(older, bytes);
    fs::permissions(older, fs::perms(0755));
    auto stamp = twtest::RunProcess(
        {twtest::BuildPath("bin/tw-launcher-image").string(), "stamp", older.string()});
    ASSERT_EQ(stamp.exitCode, 0) << stamp.err;
    ASSERT_TRUE(twlauncher::IsSlimLauncherFile(older));
    ASSERT_FALSE(twlauncher::FilesEqual(older, installed));

    // The window last used this folder.
    twtest::WriteFile(dir / "config" / "TamblewickLodestar" / "launcher.ini",
                      "[Launcher]\nInstallPath=" + game.string() + "\n");

    opts.timeout = 60s;
    auto handOff = twtest::RunProcess({older.string(), "--update-url", url}, opts);
    EXPECT_EQ(handOff.exitCode, 0) << handOff.err;

    // The installed copy runs its start-up check (an update against the server) and then
    // replaces the file that handed off.
    EXPECT_TRUE(WaitFor([&] { return twlauncher::FilesEqual(older, installed); }, 60s))
        << "the older copy was not brought up to date; the installed copy "
        << (twtest::ProcessesRunningFrom(installed).empty() ? "is not running" : "is running");
    EXPECT_FALSE(fs::exists(fs::path(older.string() + ".new")));
    EXPECT_GT(server.CountRequests("/play/desktop/channel.json"), checksBefore)
        << "the installed copy did not check for updates";
    twtest::KillProcessesRunningFrom(installed);
}

}  // namespace
