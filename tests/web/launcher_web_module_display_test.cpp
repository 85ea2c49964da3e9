// The launcher loads the browser engine in window mode only: command mode never maps it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;

// Looks for the library's name among the files mapped into the process. If the maps cannot be read
// the text is empty and the answer is false, so a poll simply tries again.
bool MapsEngine(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libQt6WebEngineCore") != std::string::npos;
}

TEST(LauncherWebModule, CommandModeNeverLoadsTheEngine) {
    twtest::TempDir home;
    twtest::ProcessOptions o;
    o.env["HOME"] = home.path().string();
    o.env["XDG_DATA_HOME"] = std::nullopt;
    o.env["XDG_CONFIG_HOME"] = std::nullopt;
    // Makes the dynamic loader report the files it handles on stderr, so even a library loaded
    // only briefly would show up in r.err.
    o.env["LD_DEBUG"] = "files";
    const auto r = twtest::RunProcess({twtest::LauncherPath().string(), "--quiet", "--verify",
                                       "--install-dir", (home.path() / "missing").string()}, o);
    // The install folder does not exist, so verifying fails with 1, which also shows that the
    // command ran to its own result.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("WebEngine"), std::string::npos);
}

TEST(LauncherWebModule, WindowModeLoadsItFromTheLaunchersOwnFile) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    twtest::TempDir home;
    twplatform::SpawnRequest r;
    r.argv = {twtest::LauncherPath().string(), "--no-update", "--install-dir",
              (home.path() / "game").string()};
    auto env = twplatform::EnvironmentView::Instance().Snapshot();
    // Without the XDG_ variables the launcher's data falls back to .local/share below the new
    // HOME, where the folder check looks.
    std::erase_if(env, [](const std::string& e) {
        return e.rfind("HOME=", 0) == 0 || e.rfind("XDG_", 0) == 0;
    });
    env.push_back("HOME=" + home.path().string());
    r.env = env;
    int error = 0;
    auto launcher = twplatform::SpawnProcess(r, error);
    ASSERT_TRUE(launcher) << error;
    // Both results are kept and checked only after the launcher has been ended, so a failed check
    // cannot leave it running.
    const bool loaded = twtest::WaitFor([&] { return MapsEngine(launcher->pid); }, 30s);
    // The prewarmed view makes the browser-data folder.
    const bool folder = twtest::WaitFor(
        [&] { return std::filesystem::exists(home.path() / ".local/share/TamblewickLodestar/WebView2"); }, 30s);
    ::kill(launcher->pid, SIGTERM);
    if (!twplatform::WaitForProcessExit(*launcher, 10000ms)) {
        ::kill(launcher->pid, SIGKILL);
        twplatform::WaitForProcessExit(*launcher, 10000ms);
    }
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(folder);
}

}  // namespace
