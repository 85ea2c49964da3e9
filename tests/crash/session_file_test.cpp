/*
 * Checks the small text files the launcher keeps in the install folder: the session record, the
 * crash count and the reporting preference. The tests write them by hand or through the launcher's
 * own writers, then compare what the readers make of them, odd and missing content included. A
 * file tail reader, a hex formatter and a key lookup are checked along with them.
 */
#include "crash/session_file.h"

#include <gtest/gtest.h>

#include "crash/crash_preferences.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace twlauncher;

TEST(SessionFile, RoundTripsAndMarksTheRunDone) {
    twtest::TempDir dir;
    WriteSessionAtLaunch(dir.path(), 4242, true, 133500000000000000ull);
    EXPECT_EQ(twtest::ReadFile(dir / ".tw-launcher-session"),
              "pid=4242\nrenderer=dx9\nlaunch=133500000000000000\nstate=running\n");
    GameSession s = ReadSessionFile(dir.path());
    EXPECT_EQ(s.pid, 4242u);
    EXPECT_TRUE(s.dx9);
    EXPECT_TRUE(s.running);
    // Only the state changes here; the rewritten record has to keep its launch time.
    s.running = false;
    WriteSessionFile(dir.path(), s);
    EXPECT_FALSE(ReadSessionFile(dir.path()).running);
    EXPECT_EQ(ReadSessionFile(dir.path()).launch, 133500000000000000ull);
}

TEST(SessionFile, ReadsOnlyWhatTheRecordReallySays) {
    twtest::TempDir dir;
    // Running needs a non-zero pid and launch time as well as the state. Values are compared
    // whole, so "dx9" followed by a carriage return is not dx9. "xpid=1" hides the real pid line,
    // because the lookup stops at the first "pid=" even inside another key.
    const struct {
        const char* text;
        std::uint32_t pid;
        bool dx9, running;
    } cases[] = {
        {"pid=0\nrenderer=dx12\nlaunch=5\nstate=running\n", 0, false, false},
        {"pid=9\nrenderer=dx12\nlaunch=0\nstate=running\n", 9, false, false},
        {"pid=9\nrenderer=dx9\r\nlaunch=5\nstate=running\n", 9, false, true},
        {"xpid=1\npid=9\nlaunch=5\nstate=running", 0, false, false},
        {"pid=9\nlaunch=5\nstate=running", 9, false, true},
        {"", 0, false, false},
    };
    for (const auto& c : cases) {
        twtest::WriteFile(dir / ".tw-launcher-session", c.text);
        GameSession s = ReadSessionFile(dir.path());
        EXPECT_EQ(s.pid, c.pid) << c.text;
        EXPECT_EQ(s.dx9, c.dx9) << c.text;
        EXPECT_EQ(s.running, c.running) << c.text;
    }
}

TEST(SessionFile, FileRoutines) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "f", "0123456789");
    EXPECT_EQ(ReadFileTail(dir / "f", 4), "6789");
    EXPECT_EQ(ReadFileTail(dir / "f", 400), "0123456789");
    EXPECT_EQ(ReadFileTail(dir / "missing", 4), "");
    EXPECT_EQ(FormatHex32(123), "0x0000007B");
    EXPECT_EQ(FormatHex32(0xC0000005u), "0xC0000005");
    EXPECT_EQ(ReadKeyValue("a=1\nb=2", "b"), "2");
    EXPECT_EQ(ReadKeyValue("ab=1\nb=2", "b"), "") << "only the first occurrence counts";
}

TEST(CrashPreferences, CrashCountAndNeverPreference) {
    twtest::TempDir dir;
    // With neither file present, no crash is counted and reports are not refused.
    EXPECT_FALSE(HasDx12Crashes(dir.path()));
    EXPECT_FALSE(IsCrashReportingNever(dir.path()));
    // The number is read from the front: blanks and a sign are accepted and text after the digits
    // is dropped, so "  +1x" gives 1. A negative count is returned as it is but does not count as
    // crashes.
    const struct {
        const char* text;
        std::int32_t count;
    } counts[] = {{"2\n", 2}, {"  +1x", 1}, {"-3\n", -3}, {"abc", 0}, {"", 0}};
    for (const auto& c : counts) {
        twtest::WriteFile(dir / ".tw-launcher-crashes", c.text);
        EXPECT_EQ(ReadCrashCount(dir.path()), c.count) << c.text;
        EXPECT_EQ(HasDx12Crashes(dir.path()), c.count > 0) << c.text;
    }
    twtest::WriteFile(dir / ".tw-launcher-crash-reports", "never\n");
    EXPECT_TRUE(IsCrashReportingNever(dir.path()));
    twtest::WriteFile(dir / ".tw-launcher-crash-reports", "always\n");
    EXPECT_FALSE(IsCrashReportingNever(dir.path()));
}

}  // namespace
