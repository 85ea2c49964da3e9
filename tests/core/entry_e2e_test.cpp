// Runs the built launcher as a player's script would and checks what it reports.
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the launcher to its end with no value for the display variables and with its data and
// config below home, so neither the desktop nor the settings of the person running the tests can
// change the result.
twtest::ProcessResult RunLauncher(std::vector<std::string> args, const twtest::TempDir& home) {
    args.insert(args.begin(), twtest::LauncherPath().string());
    twtest::ProcessOptions opts;
    opts.env = {{"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"QT_QPA_PLATFORM", std::nullopt},
                {"XDG_DATA_HOME", (home.path() / "data").string()},
                {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                {"XDG_RUNTIME_DIR", std::nullopt}};
    opts.timeout = std::chrono::seconds(60);
    return twtest::RunProcess(args, opts);
}

// One bad command line and a piece of text that must appear somewhere in its stderr.
struct CommandLineCase {
    std::vector<std::string> args;
    std::string text;
};

// The last two rows test the number after --watch-pid. 4294967296 is 2 to the power of 32, one
// more than an unsigned 32-bit id can hold, so it has to be refused and not wrapped to 0.
TEST(LauncherEntry, EveryBadCommandLineEndsWithItsTextAndExitCode1) {
    twtest::TempDir home;
    const CommandLineCase cases[] = {
        {{"--frobnicate"}, "Unknown launcher option."},
        {{"--quiet", "--frobnicate"}, "Unknown launcher option."},
        {{"--install-dir"}, "A launcher option is missing its value."},
        {{"--quiet"}, "--quiet requires --install, --verify, --update, or --play."},
        {{"--quiet", "--update", "--no-update"}, "--update conflicts with --no-update."},
        {{"--quiet", "--verify"}, "--quiet requires an explicit --install-dir."},
        {{"--watch-pid", "7"}, "--watch-pid needs --install-dir."},
        {{"--watch-pid", "x", "--install-dir", "/tmp"}, "invalid stoul argument"},
        {{"--watch-pid", "4294967296", "--install-dir", "/tmp"}, "stoul argument out of range"},
    };
    for (const auto& c : cases) {
        auto r = RunLauncher(c.args, home);
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << "stderr: " << r.err;
        EXPECT_EQ(r.out, "") << "stdout stays quiet";
    }
}

// The arguments ask for both modes at once. The folder is an empty temporary one with no game to
// play, so exit code 0 fits watch mode only.
TEST(LauncherEntry, WatchModeWinsOverCommandModeAndExitsWith0) {
    twtest::TempDir home;
    auto r = RunLauncher({"--quiet", "--play", "--watch-pid", "999999", "--install-dir",
                          home.path().string()},
                         home);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(LauncherEntry, CommandModeRunsWithoutADisplayAndReportsFailureByExitCode) {
    twtest::TempDir home;
    // The folder "none" is never created, so verification has nothing to check and must fail. The
    // wording is left open; only some text on stderr is required.
    auto r = RunLauncher({"--quiet", "--verify", "--install-dir", (home.path() / "none").string()},
                         home);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.empty()) << "the sentence that ended the run is on stderr";
    EXPECT_EQ(r.out, "");
}

TEST(LauncherEntry, WindowModeWithoutADisplaySaysSoAndExitsWith1) {
    twtest::TempDir home;
    // Once with a folder of its own, once with the default one: no window library call is made.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--install-dir", (home.path() / "game").string()},
          std::vector<std::string>{}}) {
        auto r = RunLauncher(args, home);
        // Qt calls abort() when it cannot open a display, and that would show up as a signal
        // instead of an exit code. The launcher has to notice the missing display before it gets
        // that far.
        EXPECT_EQ(r.signal, 0) << "no abort inside the window library";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "Tamblewick Lodestar: No display was found, so the launcher window cannot open. "
                  "Add --quiet to run a command without the window.\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
