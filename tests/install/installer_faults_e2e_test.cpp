// The installer under attack, against a real loopback update server: links that lead out of
// the folder, signed manifests that name a file and a folder alike, a full disk, launchers of
// one folder with different runtime folders, a trickling server, a rollback after a cut update
// and links planted under the installer's own names. Each is refused or recovered with nothing
// lost and nothing outside the folder touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "install/install_marker.h"
#include "install/reinstall.h"
#include "install/update_engine.h"
#include "install/verification.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "tests/install/update_tree.h"
#include "tests/support/wait_for.h"

namespace {
namespace fs = std::filesystem;
using namespace twlauncher;
using twtest::GameFiles;
using twtest::GameOnly;

std::string Sha(const std::string& bytes) { return twplatform::Sha256Hex(bytes); }

// Every file below dir, links included (as "-> target"), for folders the installer must not
// touch.
std::map<std::string, std::string> Tree(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = fs::relative(it->path(), dir).generic_string();
        if (it->is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            out[rel] = twtest::ReadFile(it->path());
        }
    }
    return out;
}

class InstallerFaultsTest : public twtest::InProcessUpdateTest {
  protected:
    void SetUp() override {
        InProcessUpdateTest::SetUp();
        twtest::WriteFile(launcher1_, "launcher one");
        twtest::WriteFile(launcher2_, "launcher two, a newer build");
    }

    std::string Update(bool full = false) {
        UpdateResult result;
        try {
            RunUpdate(result, game_, server_->Url(), {}, nullptr, full, -1, -1, {});
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    std::string Reinstall() {
        ReinstallResult result;
        try {
            ReinstallGame(result, game_, server_->Url(), {}, nullptr, -1, -1, {});
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    void InstallFirst(const GameFiles& files) {
        twtest::Publish(tree_, files, "b1", 1, launcher1_);
        ASSERT_EQ(Update(), "");
        server_->ClearLog();
    }

    std::string MarkerBuild() const {
        InstallManifest m;
        ReadInstallMarker(m, game_);
        return m.build;
    }

    // A folder outside the install folder with a canary file, which must survive every run.
    fs::path MakeOutside() {
        twtest::WriteFile(outside_ / "world.dat", "the canary");
        twtest::WriteFile(outside_ / "items.dat", "another canary");
        return outside_;
    }

    fs::path launcher1_ = work_ / "launcher-1";
    fs::path launcher2_ = work_ / "launcher-2";
    fs::path outside_ = work_ / "outside";
};

// A game folder linked to a folder elsewhere: the reinstall must refuse it as the update does,
// before anything moves, and the outside folder keeps every file.
TEST_F(InstallerFaultsTest, ReinstallRefusesALinkOutOfTheFolderBeforeAnythingMoves) {
    for (const char* linked : {"TamblewickDemo/Data", "TamblewickDemo/Bin/x64"}) {
        SCOPED_TRACE(linked);
        fs::remove_all(game_);
        fs::remove_all(outside_);
        InstallFirst(twtest::SampleGame("1"));
        fs::create_directories(outside_);
        for (const auto& entry : fs::directory_iterator(game_ / linked)) {
            fs::copy(entry.path(), outside_ / entry.path().filename(), fs::copy_options::recursive);
        }
        twtest::WriteFile(outside_ / "canary.txt", "not the game's");
        fs::remove_all(game_ / linked);
        fs::create_directory_symlink(outside_, game_ / linked);
        const auto outsideBefore = Tree(outside_);
        const auto gameBefore = Tree(game_);

        EXPECT_EQ(Update(true), "Install path contains a link or junction.");
        EXPECT_EQ(Reinstall(), "Install path contains a link or junction.");
        EXPECT_EQ(Tree(outside_), outsideBefore);
        EXPECT_EQ(Tree(game_), gameBefore);
        EXPECT_FALSE(fs::exists(game_ / ".tw-reinstall-old"));
        EXPECT_FALSE(fs::exists(game_ / ".tw-reinstall-state"));
        server_->ClearLog();
    }
}

// The recovery of a cut reinstall never carries a file through a link in the old folder.
TEST_F(InstallerFaultsTest, RecoveryLeavesALinkedOldFolderAlone) {
    InstallFirst(twtest::SampleGame("1"));
    MakeOutside();
    const fs::path oldData = game_ / ".tw-reinstall-old/TamblewickDemo/Data";
    fs::create_directories(oldData.parent_path());
    fs::create_directory_symlink(outside_, oldData);
    twtest::WriteFile(game_ / ".tw-reinstall-state", "started");
    fs::remove_all(game_ / "TamblewickDemo/Data");
    const auto outsideBefore = Tree(outside_);

    EXPECT_TRUE(RecoverInterruptedReinstall(game_));
    EXPECT_EQ(Tree(outside_), outsideBefore);
    EXPECT_FALSE(fs::exists(game_ / "TamblewickDemo/Data/world.dat"));
    EXPECT_FALSE(fs::exists(game_ / ".tw-reinstall-old"));
    EXPECT_EQ(Update(true), "");
    EXPECT_EQ(VerifyInstallation(game_, true), "");
}

// A signed manifest that names a path as a file and as a folder, in any letter case, is
// refused with the invalid-manifest sentence before anything changes or is fetched; every
// later update still works.
TEST_F(InstallerFaultsTest, SignedManifestWithAFileAndAFolderOfOneNameIsRefused) {
    InstallFirst(twtest::SampleGame("1"));
    twtest::Publish(tree_, twtest::SampleGame("2"), "b2", 2, launcher1_);
    const std::string manifest = twtest::ReadFile(tree_ / "manifests/b2.tsv");
    const auto before = twtest::Snapshot(game_);
    auto resign = [&](const std::string& text) { twtest::ResignManifest(tree_, "b2", text); };
    const std::string row = "file\t" + Sha("evil") + "\t4\t";
    const struct {
        const char* name;
        std::string rows;
    } cases[] = {
        {"file inside a listed file", row + "TamblewickDemo\\Data\\f1.txt\n" + row +
                                          "TamblewickDemo\\Data\\f1.txt\\inner.txt\n"},
        {"folder in other case", row + "zz\n" + row + "ZZ\\in.txt\n"},
        {"folder named as the launcher", row + "Play Tamblewick.exe\\x.txt\n"},
        {"game folder as a file", row + "TamblewickDemo\n"},
        {"listed game file as a folder", row + "tamblewickdemo\\data\\ITEMS.dat\\x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resign(manifest + c.rows);
        server_->ClearLog();
        EXPECT_EQ(Update(), "The update manifest has an invalid row.");
        EXPECT_TRUE(twtest::FileRequests(*server_).empty());
        EXPECT_EQ(twtest::Snapshot(game_), before);
    }
    resign(manifest);
    EXPECT_EQ(Update(), "");
    EXPECT_EQ(MarkerBuild(), "b2");
}

// A small file system of its own, where the test can mount one (CI runs as root).
class SmallDiskTest : public InstallerFaultsTest {
  protected:
    void SetUp() override {
        InstallerFaultsTest::SetUp();
        fs::create_directories(disk_);
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=50m") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        mounted_ = true;
        game_ = disk_ / "game";
    }
    void TearDown() override {
        if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
        InstallerFaultsTest::TearDown();
    }

    fs::path disk_ = work_ / "disk";
    bool mounted_ = false;
};

// One 8 MiB content listed at eight paths needs seven local copies beside its download: more
// than the 50 MiB disk holds. The check counts them and refuses before the installed build is
// touched.
TEST_F(SmallDiskTest, FreeSpaceCheckCountsTheLocalCopies) {
    InstallFirst(twtest::SampleGame("1"));
    GameFiles v2 = twtest::SampleGame("2");
    const std::string big(8 << 20, 'b');
    for (int i = 0; i < 8; ++i)
        v2["TamblewickDemo/Data/Big/copy" + std::to_string(i) + ".pak"] = big;
    twtest::Publish(tree_, v2, "b2", 2, launcher1_);

    EXPECT_EQ(Update(), "Not enough free disk space to download the update.");
    EXPECT_TRUE(twtest::FileRequests(*server_).empty());
    EXPECT_EQ(MarkerBuild(), "b1");
    EXPECT_EQ(VerifyInstallation(game_, true), "");
    EXPECT_EQ(twtest::GameSnapshot(game_), GameOnly(twtest::SampleGame("1")));
}

// A copy that fails for lack of space says so (not "close the game"), and the next run, with
// room again, finishes the update.
TEST_F(InstallerFaultsTest, ACopyThatFindsTheDiskFullSaysSo) {
    InstallFirst(twtest::SampleGame("1"));
    GameFiles v2 = twtest::SampleGame("2");
    v2["TamblewickDemo/Data/twin1.dat"] = "one content at two paths";
    v2["TamblewickDemo/Data/twin2.dat"] = "one content at two paths";
    twtest::Publish(tree_, v2, "b2", 2, launcher1_);
    {
        twplatform::ScopedFsFaultHook full([](twplatform::FsOp op, const fs::path& path) {
            return op == twplatform::FsOp::Write && path.extension() == ".copy" ? ENOSPC : 0;
        });
        EXPECT_EQ(Update(), "Cannot write a downloaded update file. Check free disk space.");
    }
    EXPECT_EQ(Update(), "");
    EXPECT_EQ(VerifyInstallation(game_, true), "");
    EXPECT_EQ(twtest::GameSnapshot(game_), GameOnly(v2));
}

// A trickling server: the metadata documents give up at their deadline (shortened for the
// test) with a clear sentence; a file download slower than that deadline still completes.
TEST_F(InstallerFaultsTest, TricklingMetadataGivesUpAtItsDeadline) {
    InstallFirst(twtest::SampleGame("1"));
    twtest::Publish(tree_, twtest::SampleGame("2"), "b2", 2, launcher1_);
    ::setenv("TW_TEST_METADATA_DEADLINE_MS", "1500", 1);
    for (const char* name : {"manifests/b2.tsv", "manifests/b2.tsv.sig"}) {
        SCOPED_TRACE(name);
        server_->SetFaults(std::string(R"({"/)") + name + R"(": {"endless": true, "rate": 2}})");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Update(), std::string("The update server took too long to send ") + name +
                                ". Try again later.");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(MarkerBuild(), "b1");
    }
    const std::string world = twtest::SampleGame("2").at("TamblewickDemo/Data/world.dat");
    server_->SetFaults(R"({"/files/)" + Sha(world) + R"(": {"rate": 100000}})");
    EXPECT_EQ(Update(), "");  // about 3 s for the file, twice the metadata deadline
    ::unsetenv("TW_TEST_METADATA_DEADLINE_MS");
    EXPECT_EQ(MarkerBuild(), "b2");
}

// Links planted under the installer's own names are removed, never followed: the stamps file,
// and the staged launcher and its ".part" file of the launcher-first path.
TEST_F(InstallerFaultsTest, PlantedLinksUnderTheInstallersNamesAreRemovedNotFollowed) {
    const std::string launcherSha = Sha(twtest::ReadFile(launcher2_));
    const struct {
        const char* name;
        std::string planted;  // relative to the install folder
        bool launcherFirst;
    } cases[] = {
        {"stamps", ".tw-install-stamps", false},
        {"staged launcher part", ".tw-update/" + launcherSha + ".part", true},
        {"staged launcher", ".tw-update/" + launcherSha, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(game_);
        fs::remove_all(outside_);
        fs::remove_all(tree_);
        fs::create_directories(tree_);
        InstallFirst(twtest::SampleGame("1"));
        MakeOutside();
        fs::create_directories((game_ / c.planted).parent_path());
        fs::remove(game_ / c.planted);
        fs::create_symlink(outside_ / "world.dat", game_ / c.planted);
        const auto outsideBefore = Tree(outside_);
        twtest::Publish(tree_, twtest::SampleGame("2"), "b2", 2,
                        c.launcherFirst ? launcher2_ : launcher1_);

        EXPECT_EQ(Update(), "");
        if (c.launcherFirst) {
            EXPECT_EQ(Update(), "");  // the game update after the launcher
        }
        EXPECT_EQ(Tree(outside_), outsideBefore);
        EXPECT_EQ(MarkerBuild(), "b2");
        EXPECT_EQ(VerifyInstallation(game_, true), "");
        EXPECT_FALSE(fs::is_symlink(game_ / c.planted));
    }
}

// The state an earlier launcher left behind with such a link: the marker gone, the stamps a
// link. The next run recovers.
TEST_F(InstallerFaultsTest, RunAfterAMarkerLostToAPlantedStampsLinkRecovers) {
    InstallFirst(twtest::SampleGame("1"));
    MakeOutside();
    fs::remove(game_ / ".tw-install-manifest");
    fs::remove(game_ / ".tw-install-stamps");
    fs::create_symlink(outside_ / "world.dat", game_ / ".tw-install-stamps");
    const auto outsideBefore = Tree(outside_);
    EXPECT_EQ(VerifyInstallation(game_, false), "Installation is incomplete.");

    EXPECT_EQ(Update(), "");
    EXPECT_EQ(Tree(outside_), outsideBefore);
    EXPECT_EQ(VerifyInstallation(game_, true), "");
}

class InstallerFaultsRunTest : public twtest::LauncherRunTest<> {};

// Killed after the marker went: the serial kept in staging still refuses the older build,
// and the newer build then finishes.
TEST_F(InstallerFaultsRunTest, RollbackAfterACutUpdateIsRefused) {
    twtest::Publish(tree_, twtest::SampleGame("2"), "b2", 2, twtest::LauncherPath());
    ASSERT_EQ(Launch({"--install"}).exitCode, 0);
    twtest::Publish(tree_, twtest::SampleGame("3"), "b3", 3, twtest::LauncherPath());
    twtest::ProcessResult killed = Launch({"--update"}, "marker-removed:1");
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    ASSERT_FALSE(fs::exists(game_ / ".tw-install-manifest"));

    twtest::Publish(tree_, twtest::SampleGame("1"), "b1", 1, twtest::LauncherPath());
    twtest::ProcessResult rollback = Launch({"--update"});
    EXPECT_EQ(rollback.exitCode, 1);
    EXPECT_EQ(rollback.err,
              "The update server offered an older build than the installed one. The installed "
              "game was kept.\n");
    EXPECT_FALSE(fs::exists(game_ / ".tw-install-manifest"));

    twtest::Publish(tree_, twtest::SampleGame("3"), "b3", 3, twtest::LauncherPath());
    twtest::ProcessResult again = Launch({"--update"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Launch({"--verify"}).exitCode, 0);
    EXPECT_EQ(GameSnapshot(), GameOnly(twtest::SampleGame("3")));
    EXPECT_FALSE(fs::exists(game_ / ".tw-update"));
}

// A reinstall and an update of one folder from launchers with different runtime folders (two
// sessions, a service, a "sudo"): the second one sees the first through the folder's lock and
// stops; the reinstall finishes with the player's files.
TEST_F(InstallerFaultsRunTest, LaunchersWithDifferentRuntimeFoldersShareTheFoldersLock) {
    twtest::Publish(tree_, twtest::SampleGame("1"), "b1", 1, twtest::LauncherPath());
    ASSERT_EQ(Launch({"--install"}).exitCode, 0);
    twtest::WriteFile(game_ / "TamblewickDemo/Settings.ini", "the player's settings");
    twtest::WriteFile(game_ / "TamblewickDemo/Screenshots/one.png", "a screenshot");
    const GameFiles v2 = twtest::SampleGame("2");
    twtest::Publish(tree_, v2, "b2", 2, twtest::LauncherPath());
    const std::string slow = "/files/" + Sha(v2.at("TamblewickDemo/Data/world.dat"));
    server_->SetFaults("{\"" + slow + "\": {\"delay\": 4}}");

    twtest::ProcessResult reinstall;
    std::thread first([&] { reinstall = Launch({"--reinstall"}); });
    const bool downloading =
        twtest::WaitFor([&] { return server_->CountRequests(slow) > 0; }, std::chrono::seconds(30));
    fs::create_directories(work_ / "run2");
    twtest::ProcessResult second =
        Launch({"--update"}, nullptr, {{"XDG_RUNTIME_DIR", (work_ / "run2").string()}});
    first.join();
    ASSERT_TRUE(downloading);

    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "Another Tamblewick installation or update is running.\n");
    ASSERT_EQ(reinstall.exitCode, 0) << reinstall.err;
    auto want = GameOnly(v2);
    want["TamblewickDemo/Settings.ini"] = "the player's settings";
    want["TamblewickDemo/Screenshots/one.png"] = "a screenshot";
    EXPECT_EQ(GameSnapshot(), want);
    EXPECT_EQ(Launch({"--verify"}).exitCode, 0);
}

// Command mode against a channel that trickles forever ends at the (shortened) deadline.
TEST_F(InstallerFaultsRunTest, CommandModeGivesUpOnATricklingChannel) {
    twtest::Publish(tree_, twtest::SampleGame("1"), "b1", 1, twtest::LauncherPath());
    server_->SetFaults(R"({"/channel.json": {"endless": true, "rate": 2}})");
    twtest::ProcessResult run =
        Launch({"--install"}, nullptr, {{"TW_TEST_METADATA_DEADLINE_MS", "1500"}});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "The update server took too long to send channel.json. Try "
              "again later.\n");
}

}  // namespace
