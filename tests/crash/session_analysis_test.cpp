/*
 * Checks what AnalyseGameSession concludes about a game run from its exit code, its end time and
 * the two logs in the game folder. A table of runs goes through one parameterised test, which
 * writes the logs with chosen file times into a temporary folder and compares the verdict field by
 * field. File times and end time count from the same launch moment, so a row can place a log
 * before, at or after it. Separate tests cover a marker split between two reads, symbolic links
 * and an oversized crash file.
 */
#include "crash/session_analysis.h"

#include <gtest/gtest.h>

#include "crash/session_file.h"
#include "tests/crash/crash_test_files.h"

namespace {
namespace fs = std::filesystem;
using twtest::AfterLaunch;

struct Log {
    const char* text = nullptr;  // nullptr: no file
    double at = 0;               // seconds after the launch
};

// One run and the verdict expected for it. Rows fill the fields by position, so a field added or
// moved here shifts the values of the whole table.
struct Case {
    const char* name;
    bool exitKnown;
    std::uint32_t exitCode;
    Log session, crash;
    double end;  // seconds after the launch; -1: not known (0)
    bool crashed;
    // The reasons joined in a fixed order, each closed by "; ": exit code, crash.txt, no clean
    // exit. Empty when the run is not a crash.
    const char* why;
    // early holds when no world was reached, however long the run, or when it lasted under 90
    // seconds: 89.9 with a world is early, 90 is not, and 3600 without one still is.
    bool early, deviceLost, world;
    // Whole seconds, cut and not rounded: 89.9 gives 89. With no end time they run to the latest
    // file, so logs at 40 and 300 give 300.
    std::uint64_t seconds;
};

const std::string kLongQuietMiddle(8000, '.');

class SessionAnalysisTable : public ::testing::TestWithParam<Case> {};

TEST_P(SessionAnalysisTable, TellsTheRunApart) {
    const Case& c = GetParam();
    twtest::TempDir dir;
    const fs::path game = dir / "TamblewickDemo";
    fs::create_directories(game);
    if (c.session.text) {
        twtest::WriteFileAt(game / "session.txt", c.session.text, AfterLaunch(c.session.at));
    }
    if (c.crash.text) {
        twtest::WriteFileAt(game / "crash.txt", c.crash.text, AfterLaunch(c.crash.at));
    }
    twlauncher::GameSession s{4242, false, true, twtest::kLaunch};
    const auto a = twlauncher::AnalyseGameSession(dir.path(), s, c.exitKnown, c.exitCode,
                                                  c.end < 0 ? 0 : AfterLaunch(c.end));
    EXPECT_EQ(a.crashed, c.crashed);
    EXPECT_EQ(a.why, c.why);
    EXPECT_EQ(a.early, c.early);
    // One source is enough: a marker line in session.txt, "device lost:" or a non-zero removal
    // reason in crash.txt, or the exit code 0x54570012. A zero reason anywhere in crash.txt
    // cancels the non-zero one.
    EXPECT_EQ(a.deviceLost, c.deviceLost);
    // The marker has to follow a line break: "world started" as the opening line leaves this
    // false.
    EXPECT_EQ(a.worldReached, c.world);
    EXPECT_EQ(a.seconds, c.seconds);
    EXPECT_EQ(a.exitCodeKnown, c.exitKnown);
    EXPECT_FALSE(a.switchedToDx9);
    // Fresh means strictly later than the launch. The session log has a looser rule: written at
    // exactly 0 it is still read, at -1 it is not.
    EXPECT_EQ(a.crashFileFresh, c.crash.text && c.crash.at > 0);
    if (a.crashFileFresh) EXPECT_EQ(a.crashText, c.crash.text);
    else EXPECT_EQ(a.crashText, "");
}

// Case stores bare pointers, so these strings have to live as long as the rows that take their
// c_str().
const std::string kLongWorldThenQuiet = "started 1\nworld entered\n" + kLongQuietMiddle + "\n";
const std::string kLongEnded = "started 1\n" + kLongQuietMiddle + "\nended 2\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, SessionAnalysisTable,
    ::testing::Values(
        Case{"CleanExit", true, 0, {"started 1\nworld a\nended 2\n", 100}, {"old\n", -5}, 120,
             false, "", false, false, true, 120},
        Case{"ExitCodeWithCleanLog", true, 7, {"started 1\nended 2\n", 3}, {}, 4, true,
             "exit code; ", true, false, false, 4},
        Case{"NoCleanExit", false, 0, {"started 1\nworld x\n", 3}, {}, -1, true,
             "no clean exit; ", true, false, true, 3},
        Case{"CrashFileAtLaunchIsNotFreshLogAtLaunchIsRead", true, 0, {"started 1\n", 0},
             {"boom\n", 0}, 10, true, "no clean exit; ", true, false, false, 10},
        Case{"AllThreeReasonsInOrder", true, 3, {"started 1\n", 2}, {"boom\n", 2}, 5, true,
             "exit code; crash.txt; no clean exit; ", true, false, false, 5},
        Case{"WorldOnTheFirstLineDoesNotCount", true, 0, {"world started\nended 1\n", 1}, {},
             200, false, "", true, false, false, 200},
        Case{"LogWithoutStartedIsNoUncleanExit", true, 0, {"session started\n", 1}, {}, 2,
             false, "", true, false, false, 2},
        Case{"OldSessionLogIsIgnored", false, 0, {"started 1\n", -1}, {}, -1, false, "", true,
             false, false, 0},
        Case{"DeviceRemovedNonZero", false, 0, {}, {"device removed reason 0x887A0006\n", 4},
             -1, true, "crash.txt; ", true, true, false, 4},
        Case{"DeviceRemovedZeroAnywhereCancels", false, 0, {},
             {"device removed reason 0x887A0006\ndevice removed reason 0x00000000\n", 4}, -1,
             true, "crash.txt; ", true, false, false, 4},
        Case{"DeviceLostInCrashText", false, 0, {}, {"device lost: hung\n", 4}, -1, true,
             "crash.txt; ", true, true, false, 4},
        Case{"DeviceLostMarkerInSessionLog", true, 0, {"started 1\ndevicelost 1\nended 2\n", 2},
             {}, 3, false, "", true, true, false, 3},
        Case{"DeviceLostExitCode", true, 0x54570012u, {}, {}, 30, true, "exit code; ", true,
             true, false, 30},
        Case{"WorldAfter89Seconds", true, 1, {"started 1\nworld a\nended 2\n", 89.9}, {}, 89.9,
             true, "exit code; ", true, false, true, 89},
        Case{"WorldAfter90Seconds", true, 1, {"started 1\nworld a\nended 2\n", 90}, {}, 90,
             true, "exit code; ", false, false, true, 90},
        Case{"NoWorldAfterAnHour", true, 1, {}, {}, 3600, true, "exit code; ", true, false,
             false, 3600},
        Case{"NoEndTimeAndNoFiles", false, 0, {}, {}, -1, false, "", true, false, false, 0},
        Case{"NoEndTimeTakesTheLatestFile", false, 0, {"started 1\nended 2\n", 40},
             {"boom\n", 300}, -1, true, "crash.txt; ", true, false, false, 300},
        // A long session: the start is read from the log's head, the markers from all of it.
        Case{"LongLogWithoutEndIsUnclean", false, 0, {kLongWorldThenQuiet.c_str(), 200}, {},
             -1, true, "no clean exit; ", false, false, true, 200},
        Case{"LongLogEndedCleanly", true, 0, {kLongEnded.c_str(), 5}, {}, 5, false, "", true,
             false, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(SessionAnalysis, MarkersAcrossTheReadingPiecesAreFound) {
    // With exit code 0 and no crash.txt, a missed end marker is all that could turn this run into
    // a crash.
    twtest::TempDir dir;
    const fs::path game = dir / "TamblewickDemo";
    // The "\nended " marker straddles the first mebibyte.
    std::string log = "started 1\n" + std::string((1 << 20) - 13, 'x') + "\nended 2\n";
    // The start line takes 10 bytes and the filler 1048563, so the marker begins at offset
    // 1048573: its first three bytes lie in the first mebibyte, the rest in the next.
    twtest::WriteFileAt(game / "session.txt", log, AfterLaunch(5));
    const auto a = twlauncher::AnalyseGameSession(
        dir.path(), {1, false, true, twtest::kLaunch}, true, 0, AfterLaunch(5));
    EXPECT_FALSE(a.crashed) << a.why;
}

TEST(SessionAnalysis, LinksInTheGameFolderAreNotRead) {
    twtest::TempDir dir;
    const fs::path game = dir / "TamblewickDemo";
    // Later than the launch and without an end marker, this text would count as a crash through
    // either link, so following one fails the checks below.
    twtest::WriteFileAt(dir / "elsewhere" / "secret.txt", "started 1\ndevice lost: x\n",
                        AfterLaunch(3));
    fs::create_directories(game);
    fs::create_symlink(dir / "elsewhere" / "secret.txt", game / "crash.txt");
    fs::create_symlink(dir / "elsewhere" / "secret.txt", game / "session.txt");
    const auto a = twlauncher::AnalyseGameSession(
        dir.path(), {1, false, true, twtest::kLaunch}, true, 0, AfterLaunch(5));
    EXPECT_FALSE(a.crashed) << a.why;
    EXPECT_FALSE(a.deviceLost);
    EXPECT_EQ(a.crashText, "");
}

TEST(SessionAnalysis, CrashTextIsTheLast256KiB) {
    twtest::TempDir dir;
    // 262148 bytes, four more than are kept: the cut has to drop exactly "HEAD".
    std::string text = "HEAD" + std::string(262144, 'c');
    twtest::WriteFileAt(dir / "TamblewickDemo" / "crash.txt", text, AfterLaunch(1));
    const auto a = twlauncher::AnalyseGameSession(
        dir.path(), {1, true, true, twtest::kLaunch}, false, 0, 0);
    EXPECT_EQ(a.crashText, std::string(262144, 'c'));
    EXPECT_TRUE(a.dx9);
}

}  // namespace
