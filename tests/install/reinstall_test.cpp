// The parts of a reinstall that need no server: which entries are the player's, the state file,
// the merge back, and the recovery of a cut-off reinstall, which never steps into a run that
// another launcher holds.
#include "install/reinstall.h"

#include <gtest/gtest.h>

#include "platform/locks.h"
#include "tests/install/update_tree.h"
#include "tests/support/installed_game.h"
#include "tests/support/lock_holder.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::IsKeptUserEntry;
using twlauncher::ReadReinstallState;
using twlauncher::RecoverInterruptedReinstall;
using twlauncher::WriteReinstallState;

// The game folder sits one level below the temporary directory, which leaves room beside it for
// link targets and files that must stay untouched.
class ReinstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        twtest::UsePrivateRuntimeDir(dir_);
        folder_ = dir_ / "game";
        fs::create_directories(folder_);
    }
    // Gives a path inside the folder that was set aside, which has the same layout as the live
    // one: Old("Data/world.dat") is the counterpart of TamblewickDemo/Data/world.dat.
    fs::path Old(const std::string& rel) const {
        return folder_ / ".tw-reinstall-old" / "TamblewickDemo" / rel;
    }
    twtest::TempDir dir_;
    fs::path folder_;
};

TEST(KeptUserEntryTest, ScreenshotsAndTopLevelSettingsFilesOnly) {
    // A directory is kept only under the name Screenshots, in whatever letter case. A file needs a
    // known extension, a name before the dot and a place at the top level, so "ini" and ".txt"
    // fail, and so does "mods/a.json". The directory flag matters by itself: "settings.ini" is
    // dropped when it is a folder, and "Screenshots" when it is a file.
    const struct {
        const char* path;
        bool directory;
        bool kept;
    } cases[] = {
        {"Screenshots", true, true},      {"screenshots", true, true},
        {"SCREENSHOTS", true, true},      {"Screenshots", false, false},
        {"Settings.INI", false, true},    {"notes.txt", false, true},
        {"a.json", false, true},          {"input.Cfg", false, true},
        {"appsettings.ini", false, true}, {"mods", true, false},
        {"mods/a.json", false, false},    {"settings.ini", true, false},
        {"save.sav", false, false},       {"ini", false, false},
        {".txt", false, false},           {"Cache", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsKeptUserEntry(c.path, c.directory), c.kept) << c.path;
    }
}

TEST_F(ReinstallTest, StateFileIsReplacedWholeAndReadUpTo31Bytes) {
    EXPECT_EQ(ReadReinstallState(folder_), "");
    WriteReinstallState(folder_, "started");
    EXPECT_EQ(twtest::ReadFile(folder_ / ".tw-reinstall-state"), "started");
    // The second text is shorter than the first on purpose. Writing over the old bytes without
    // cutting the file would leave "doneted".
    WriteReinstallState(folder_, "done");
    EXPECT_EQ(ReadReinstallState(folder_), "done");
    EXPECT_FALSE(fs::exists(folder_ / ".tw-reinstall-state.tmp"));
    // An overlong file is cut on reading instead of being refused: 40 characters go in and 31 come
    // back.
    WriteReinstallState(folder_, std::string(40, 'x'));
    EXPECT_EQ(ReadReinstallState(folder_), std::string(31, 'x'));

    // A link in place of the state file is refused, and nothing is written through it.
    fs::remove(folder_ / ".tw-reinstall-state");
    // The link's target does not exist, so a write that followed the link would create it, which
    // the last check would notice. Reading has to throw as well, since an empty answer is what a
    // missing state file gives.
    fs::create_symlink(dir_ / "elsewhere", folder_ / ".tw-reinstall-state");
    EXPECT_THROW(WriteReinstallState(folder_, "done"), std::runtime_error);
    EXPECT_THROW(ReadReinstallState(folder_), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
}

TEST_F(ReinstallTest, MergeMoveTreeBringsBackWhatTheTargetLacksAndDropsTheRest) {
    const fs::path source = dir_ / "old", target = dir_ / "new";
    twtest::WriteFile(source / "Bin/a.dll", "old a");
    twtest::WriteFile(source / "Bin/b.dll", "old b");
    twtest::WriteFile(source / "Data/deep/c.dat", "old c");
    // The source spells the folder "Bin" and the target "bin". They have to be merged as one, so
    // b.dll arrives under the target's spelling, and a.dll keeps the target's contents because
    // both sides have it.
    twtest::WriteFile(target / "bin/a.dll", "new a");  // same folder, other letter case
    twtest::WriteFile(dir_ / "outside.txt", "outside");
    // The link must disappear together with the source tree, while the file it points to keeps its
    // text.
    fs::create_symlink(dir_ / "outside.txt", source / "link.txt");
    fs::create_directories(target);

    EXPECT_TRUE(twlauncher::MergeMoveTree(source, target));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(twtest::Snapshot(target),
              (std::map<std::string, std::string>{
                  {"Data/deep/c.dat", "old c"}, {"bin/a.dll", "new a"}, {"bin/b.dll", "old b"}}));
    EXPECT_EQ(twtest::ReadFile(dir_ / "outside.txt"), "outside");
}

TEST_F(ReinstallTest, RecoveryFollowsTheStateFile) {
    // Only the exact text "done" allows the old folder to be thrown away. Every other row merges,
    // including "done" with a line end and a missing file, so an unclear state costs no player
    // files.
    const struct {
        const char* name;
        const char* state;  // nullptr: no state file
        bool merges;
    } cases[] = {
        {"started", "started", true},
        {"no state file", nullptr, true},
        {"done with a line end", "done\n", true},
        {"empty", "", true},
        {"done", "done", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder; otherwise the row without a state file could
        // inherit one.
        fs::remove_all(folder_);
        twtest::WriteFile(folder_ / "TamblewickDemo/Bin/x64/new.dll", "new");
        twtest::WriteFile(folder_ / "TamblewickDemo/Data/world.dat", "new world");
        // This file exists on both sides and the new copy must win in each case. Settings.ini
        // exists only in the old folder, so its presence afterwards tells a merge from a plain
        // removal.
        twtest::WriteFile(Old("Data/world.dat"), "old world");
        twtest::WriteFile(Old("Settings.ini"), "player");
        if (c.state) twtest::WriteFile(folder_ / ".tw-reinstall-state", c.state);

        // True means that a leftover folder was dealt with, not that files were merged: the "done"
        // case returns it too.
        EXPECT_TRUE(RecoverInterruptedReinstall(folder_));
        EXPECT_FALSE(fs::exists(folder_ / ".tw-reinstall-old"));
        EXPECT_FALSE(fs::exists(folder_ / ".tw-reinstall-state"));
        EXPECT_EQ(twtest::ReadFile(folder_ / "TamblewickDemo/Data/world.dat"), "new world");
        EXPECT_EQ(fs::exists(folder_ / "TamblewickDemo/Settings.ini"), c.merges);
    }

    // Nothing left over: only a stray state file is deleted.
    twtest::WriteFile(folder_ / ".tw-reinstall-state", "started");
    // Without an old folder there is nothing to recover, so the answer is false even though the
    // state file gets deleted.
    EXPECT_FALSE(RecoverInterruptedReinstall(folder_));
    EXPECT_FALSE(fs::exists(folder_ / ".tw-reinstall-state"));
}

TEST_F(ReinstallTest, RecoveryLeavesARunThatAnotherLauncherHoldsAlone) {
    twtest::WriteFile(Old("Settings.ini"), "player");
    twtest::WriteFile(folder_ / ".tw-reinstall-state", "started");
    // Either lock alone must hold recovery back. The holder goes out of scope at the end of each
    // pass, so the second pass tests the reinstall lock by itself and none is held after the loop.
    for (std::string_view lock : {twplatform::kInstallerLockName, twlauncher::kReinstallLockName}) {
        SCOPED_TRACE(std::string(lock));
        twtest::LockHolder holder(lock);
        ASSERT_TRUE(holder.acquired());
        EXPECT_FALSE(RecoverInterruptedReinstall(folder_));
        EXPECT_EQ(twtest::ReadFile(Old("Settings.ini")), "player");
        EXPECT_EQ(twtest::ReadFile(folder_ / ".tw-reinstall-state"), "started");
    }
    // Once the holder is gone (even killed), the next recovery settles it.
    EXPECT_TRUE(RecoverInterruptedReinstall(folder_));
    // There was no live TamblewickDemo folder in this test, so recovery has to bring back the
    // folder along with the file.
    EXPECT_EQ(twtest::ReadFile(folder_ / "TamblewickDemo/Settings.ini"), "player");
}

TEST_F(ReinstallTest, RecoveryAnswersFalseForAFolderItMayNotTouch) {
    // A relative path is answered with false, not with an exception.
    EXPECT_FALSE(RecoverInterruptedReinstall("relative/folder"));
    // The link leads to a folder with the same layout as a set-aside game. Following it would pull
    // x.txt out of a place that does not belong to the installation.
    fs::create_symlink(dir_ / "target", folder_ / ".tw-reinstall-old");
    fs::create_directories(dir_ / "target/TamblewickDemo");
    twtest::WriteFile(dir_ / "target/TamblewickDemo/x.txt", "x");
    EXPECT_FALSE(RecoverInterruptedReinstall(folder_));
    EXPECT_EQ(twtest::ReadFile(dir_ / "target/TamblewickDemo/x.txt"), "x");
}

TEST_F(ReinstallTest, ReinstallNeedsAnInstalledGame) {
    // Game files without an install marker do not count as an installed game. The player's file
    // must still be there after the refusal.
    twtest::WriteFile(folder_ / "TamblewickDemo/Settings.ini", "player");
    twlauncher::ReinstallResult result;
    try {
        twlauncher::ReinstallGame(result, folder_, "http://127.0.0.1:9/", {}, nullptr, -1, -1, {});
        // FAIL returns from the test, so the checks after the try block are reached only when the
        // call has thrown.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "There is no installed game to reinstall. Press Play to install it.");
    }
    EXPECT_EQ(twtest::Snapshot(folder_),
              (std::map<std::string, std::string>{{"TamblewickDemo/Settings.ini", "player"}}));
}

TEST_F(ReinstallTest, ReinstallWaitsForNoOtherInstaller) {
    // With an installed game in place the earlier refusal cannot apply, which leaves the held lock
    // as the reason for the error.
    twtest::InstallGameByHand(folder_);
    twtest::LockHolder holder(twplatform::kInstallerLockName);
    ASSERT_TRUE(holder.acquired());
    twlauncher::ReinstallResult result;
    try {
        twlauncher::ReinstallGame(result, folder_, "http://127.0.0.1:9/", {}, nullptr, -1, -1, {});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Another Tamblewick installation or update is running.");
    }
    // The lock is tried before anything is set aside, so a refused reinstall leaves nothing for
    // recovery to find.
    EXPECT_FALSE(fs::exists(folder_ / ".tw-reinstall-old"));
    EXPECT_FALSE(fs::exists(folder_ / ".tw-reinstall-state"));
}

}  // namespace
