#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

using twplatform::SpawnProcess;
using twplatform::SpawnRequest;
using twplatform::WaitForProcessExit;

std::uint32_t RunShell(const std::string& script, SpawnRequest req = {}) {
    req.argv = {"/bin/sh", "-c", script};
    int err = 0;
    auto p = SpawnProcess(req, err);
    EXPECT_TRUE(p) << "spawn failed: " << err;
    if (!p) return 0xFFFFFFFFu;
    auto code = WaitForProcessExit(*p, std::chrono::milliseconds(-1));
    EXPECT_TRUE(code);
    return code.value_or(0xFFFFFFFFu);
}

TEST(Process, ExitCodesAndSignalDeathsMapToWindowsStyleCodes) {
    struct Case {
        const char* script;
        std::uint32_t code;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -SEGV $$", 0xC0000005u},
        {"kill -ILL $$", 0xC000001Du},
        {"kill -ABRT $$", 0xC0000409u},
        {"kill -KILL $$", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(RunShell(c.script), c.code) << c.script;
}

TEST(Process, OnlyTheStandardDescriptorsReachTheChild) {
    twtest::TempDir dir;
    int leaked = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(leaked, 3);
    const auto out = dir / "out.txt";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    SpawnRequest req;
    req.outputFd = fd;
    req.workDir = dir.path();
    req.env = std::vector<std::string>{"ONLY=this"};
    RunShell("ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; pwd; echo \"$ONLY\"; echo err >&2",
             req);
    ::close(fd);
    ::close(leaked);
    // ls itself opens one descriptor to read the folder; nothing above it may come from us.
    const std::string text = twtest::ReadFile(out);
    EXPECT_EQ(text.substr(0, text.find('\n')), "0 1 2 3 ");
    EXPECT_NE(text.find(dir.path().string() + "\nthis\nerr\n"), std::string::npos) << text;
}

TEST(Process, WaitTimesOutWhileTheChildRuns) {
    SpawnRequest req;
    req.argv = {"/bin/sleep", "5"};
    int err = 0;
    auto p = SpawnProcess(req, err);
    ASSERT_TRUE(p);
    EXPECT_FALSE(WaitForProcessExit(*p, std::chrono::milliseconds(50)));
    ::kill(p->pid, SIGKILL);
    EXPECT_EQ(WaitForProcessExit(*p, std::chrono::milliseconds(-1)), 1u);
}

TEST(Process, SpawnFailureReportsTheSystemError) {
    SpawnRequest req;
    req.argv = {"/nonexistent/program"};
    int err = 0;
    EXPECT_FALSE(SpawnProcess(req, err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_EQ(twplatform::SystemErrorMessage(ENOENT), "No such file or directory.\r\n");
}

TEST(EnvironmentView, ChangesReachChildrenWithoutTouchingTheProcessEnvironment) {
    auto& env = twplatform::EnvironmentView::Instance();
    env.Set("TW_TEST_VIEW", "1");
    EXPECT_EQ(getenv("TW_TEST_VIEW"), nullptr);
    EXPECT_EQ(env.Get("TW_TEST_VIEW"), "1");
    EXPECT_EQ(RunShell("test \"$TW_TEST_VIEW\" = 1"), 0u);
    env.Unset("TW_TEST_VIEW");
    EXPECT_EQ(RunShell("test -z \"${TW_TEST_VIEW+x}\""), 0u);
}

}  // namespace
