// Crash safety of a reinstall: the launcher is killed (SIGKILL) at a point of a real reinstall,
// then started again. The next start must put the folder right (no old root, no state file,
// the player's files where they were), and an update from there must leave a verified folder.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/install/update_tree.h"

namespace {
namespace fs = std::filesystem;
using twtest::GameFiles;

struct KillCase {
    const char* name;
    const char* point;  // TW_TEST_KILL_AT value
    bool cleanUpOnly;   // killed after "done": the old folder's remainder is not brought back
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

const std::map<std::string, std::string> kKept{
    {"TamblewickDemo/Settings.INI", "settings"},
    {"TamblewickDemo/notes.txt", "notes"},
    {"TamblewickDemo/Screenshots/one.png", "shot 1"},
};
const std::map<std::string, std::string> kRemainder{
    {"TamblewickDemo/mods/a.json", "a mod"},
    {"TamblewickDemo/Logs/game.log", "an old log"},
};

using ReinstallKillTest = twtest::LauncherRunTest<::testing::TestWithParam<KillCase>>;

TEST_P(ReinstallKillTest, NextStartPutsTheFolderRight) {
    const KillCase& c = GetParam();
    const GameFiles v1 = twtest::SampleGame("1");
    twtest::Publish(tree_, v1, "b1", 1, twtest::LauncherPath());
    ASSERT_EQ(Launch({"--install", "--stonemark", "--mossling"}).exitCode, 0);
    for (const auto& [rel, bytes] : kKept) twtest::WriteFile(game_ / rel, bytes);
    for (const auto& [rel, bytes] : kRemainder) twtest::WriteFile(game_ / rel, bytes);
    GameFiles v2 = v1;
    v2["TamblewickDemo/Data/items.dat"] = "items of build 2";
    v2["TamblewickDemo/Data/new.dat"] = "new in build 2";
    twtest::Publish(tree_, v2, "b2", 2, twtest::LauncherPath());

    twtest::ProcessResult killed = Launch({"--reinstall"}, c.point);
    ASSERT_EQ(killed.signal, SIGKILL) << "the kill point was not reached: " << killed.err;

    // The next start recovers before anything else, whatever it was asked to do.
    Launch({"--verify"});
    EXPECT_FALSE(fs::exists(game_ / ".tw-reinstall-old"));
    EXPECT_FALSE(fs::exists(game_ / ".tw-reinstall-state"));
    auto after = GameSnapshot();
    for (const auto& [rel, bytes] : kKept) EXPECT_EQ(after[rel], bytes) << rel;

    twtest::ProcessResult update = Launch({"--update"});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    twtest::ProcessResult verify = Launch({"--verify"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;

    std::map<std::string, std::string> want(v2.begin(), v2.end());
    for (const auto& [rel, bytes] : kKept) want[rel] = bytes;
    if (!c.cleanUpOnly) {
        for (const auto& [rel, bytes] : kRemainder) want[rel] = bytes;
    }
    EXPECT_EQ(GameSnapshot(), want);
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, ReinstallKillTest,
    ::testing::Values(KillCase{"AfterStarted", "reinstall-started:1", false},
                      KillCase{"AfterMovedAside", "reinstall-moved-aside:1", false},
                      KillCase{"MidFilesBack", "reinstall-file-back:3", false},
                      KillCase{"AfterPlayerFilesBack", "reinstall-kept:1", false},
                      KillCase{"MidDownload", "part:1", false},
                      KillCase{"MidPlacement", "placed:1", false},
                      KillCase{"AfterMarkerWritten", "marker-written:1", false},
                      KillCase{"AfterDone", "reinstall-done:1", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
