// The desktop opener gets the target as one argument, never through a shell.
#include "platform/shell_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

TEST(ShellOpen, TargetIsOneArgumentOfTheOpener) {
    twtest::TempDir dir;
    const auto script = dir / "opener.sh";
    const auto out = dir / "args.txt";
    // The recorder writes each argument on its own line.
    twtest::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                  out.string() + ".tmp\"\nmv \"" + out.string() + ".tmp\" \"" +
                                  out.string() + "\"\n");
    chmod(script.c_str(), 0755);
    setenv("TW_OPEN_COMMAND", script.c_str(), 1);
    const std::string target = "https://tamblewick.example/a b;$(touch x)'\"";
    ASSERT_TRUE(twplatform::ShellOpen(target));
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    unsetenv("TW_OPEN_COMMAND");
    EXPECT_EQ(twtest::ReadFile(out), target + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));

    setenv("TW_OPEN_COMMAND", (dir / "missing-opener").c_str(), 1);
    EXPECT_FALSE(twplatform::ShellOpen("https://tamblewick.example/"));
    unsetenv("TW_OPEN_COMMAND");
}

TEST(ShellOpen, FoldersBecomeFileUrlsAndTestsCanRedirect) {
    EXPECT_EQ(twplatform::FolderUrl("/home/jo/Tamble wick/#1"),
              "file:///home/jo/Tamble%20wick/%231");
    std::string seen;
    twplatform::SetShellOpenHandler([&](const std::string& t) {
        seen = t;
        return true;
    });
    EXPECT_TRUE(twplatform::ShellOpen("file:///x"));
    EXPECT_EQ(seen, "file:///x");
    twplatform::SetShellOpenHandler({});
}

}  // namespace
