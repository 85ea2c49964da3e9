// Crash safety: the launcher is killed (SIGKILL) at a named point of a real update, then run
// again; the second run must leave a folder that passes full verification with every file of
// the new build and nothing of the player's lost.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/install/update_tree.h"

namespace fs = std::filesystem;
using twtest::GameFiles;
using twtest::GameOnly;

namespace {

enum class Scenario {
    FreshInstall,   // an empty folder gets build 1
    GameUpdate,     // build 1 to build 2 with changed, new and dropped files
    LauncherFirst,  // build 1 to build 3, whose launcher differs
};

struct KillCase {
    const char* name;
    Scenario scenario;
    const char* point;  // TW_TEST_KILL_AT value
    // Killed after the old marker was removed and before dropped files were: the next run has
    // no list of what the old build installed, so a file the new build dropped stays.
    bool leavesDropped = false;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

GameFiles BuildTwo() {
    GameFiles v2 = twtest::SampleGame("2");
    v2.erase("TamblewickDemo/Data/same.dat");
    v2["TamblewickDemo/Data/new.dat"] = "a file new in build 2";
    return v2;
}

class UpdateKillTest : public twtest::LauncherRunTest<::testing::TestWithParam<KillCase>> {
  protected:
    void SetUp() override {
        LauncherRunTest::SetUp();
        // A second launcher build: the same program with different bytes, so it still runs.
        fs::copy_file(twtest::LauncherPath(), newLauncher_);
        std::string bytes = twtest::ReadFile(newLauncher_) + "\nanother launcher build\n";
        twtest::WriteFile(newLauncher_, bytes);
        fs::permissions(newLauncher_, fs::perms::owner_all, fs::perm_options::add);
    }

    fs::path newLauncher_ = work_ / "launcher-3";
};

TEST_P(UpdateKillTest, NextRunPutsTheFolderRight) {
    const KillCase& c = GetParam();
    const GameFiles v1 = twtest::SampleGame("1");
    twtest::Publish(tree_, v1, "b1", 1, twtest::LauncherPath());

    GameFiles target = v1;
    std::vector<std::string> firstArgs{"--install"};
    const char* save = "TamblewickDemo/Saves/slot1.sav";
    if (c.scenario != Scenario::FreshInstall) {
        ASSERT_EQ(Launch({"--install"}).exitCode, 0);
        twtest::WriteFile(game_ / save, "the player's own save");
        if (c.scenario == Scenario::GameUpdate) {
            target = BuildTwo();
            twtest::Publish(tree_, target, "b2", 2, twtest::LauncherPath());
        } else {
            target = twtest::SampleGame("3");
            twtest::Publish(tree_, target, "b3", 3, newLauncher_);
        }
        firstArgs = {"--update"};
    }

    twtest::ProcessResult killed = Launch(firstArgs, c.point);
    ASSERT_EQ(killed.signal, SIGKILL) << "the kill point was not reached: " << killed.err;

    twtest::ProcessResult again = Launch(firstArgs);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    twtest::ProcessResult verify = Launch({"--verify"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;

    auto want = GameOnly(target);
    if (c.scenario != Scenario::FreshInstall) want[save] = "the player's own save";
    if (c.leavesDropped)
        want["TamblewickDemo/Data/same.dat"] = v1.at("TamblewickDemo/Data/same.dat");
    EXPECT_EQ(GameSnapshot(), want);
    const fs::path launcher =
        c.scenario == Scenario::LauncherFirst ? newLauncher_ : twtest::LauncherPath();
    EXPECT_EQ(twtest::ReadFile(game_ / "Play Tamblewick.exe"), twtest::ReadFile(launcher));
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, UpdateKillTest,
    ::testing::Values(
        KillCase{"InstallMidDownload", Scenario::FreshInstall, "part:1"},
        KillCase{"InstallAfterStaging", Scenario::FreshInstall, "staged:3"},
        KillCase{"InstallMidPlacement", Scenario::FreshInstall, "placed:4"},
        KillCase{"InstallAfterLauncherSwap", Scenario::FreshInstall, "launcher-swapped:1"},
        KillCase{"InstallBetweenMarkerAndStamps", Scenario::FreshInstall, "marker-written:1"},
        KillCase{"UpdateMidDownload", Scenario::GameUpdate, "part:1"},
        KillCase{"UpdateAfterFirstStaged", Scenario::GameUpdate, "staged:1"},
        KillCase{"UpdateAfterAllStaged", Scenario::GameUpdate, "staged:5"},
        KillCase{"UpdateAfterMarkerRemoved", Scenario::GameUpdate, "marker-removed:1", true},
        KillCase{"UpdateAfterStampsDeleted", Scenario::GameUpdate, "stamps-deleted:1", true},
        KillCase{"UpdateAfterFirstPlaced", Scenario::GameUpdate, "placed:1", true},
        KillCase{"UpdateMidPlacement", Scenario::GameUpdate, "placed:3", true},
        KillCase{"UpdateAfterLastPlaced", Scenario::GameUpdate, "placed:5", true},
        KillCase{"UpdateAfterDroppedRemoved", Scenario::GameUpdate, "dropped-removed:1"},
        KillCase{"UpdateAfterForeignMoved", Scenario::GameUpdate, "foreign-moved:1"},
        KillCase{"UpdateBetweenMarkerAndStamps", Scenario::GameUpdate, "marker-written:1"},
        KillCase{"UpdateAfterStagingRemoved", Scenario::GameUpdate, "staging-removed:1"},
        KillCase{"UpdateAfterStampsWritten", Scenario::GameUpdate, "stamps-written:1"},
        KillCase{"LauncherMidDownload", Scenario::LauncherFirst, "part:1"},
        KillCase{"LauncherStaged", Scenario::LauncherFirst, "launcher-first-staged:1"},
        KillCase{"LauncherMovedAside", Scenario::LauncherFirst, "launcher-moved-aside:1"},
        KillCase{"LauncherSwappedBeforeMarker", Scenario::LauncherFirst,
                 "launcher-first-swapped:1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
