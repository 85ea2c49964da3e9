// Reinstall against a real update tree on the loopback test server: the player's files come
// back, only files whose contents differ are downloaded, a failed or cancelled update puts the
// old files back, and a game folder that cannot move is repaired where it is.
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>

#include "install/install_marker.h"
#include "install/path_classes.h"
#include "install/reinstall.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "tests/install/update_tree.h"

namespace {
namespace fs = std::filesystem;
using namespace twlauncher;
using twtest::GameFiles;

// A published file is requested under the hex SHA-256 of its contents, so this turns known bytes
// into the name used by the fault rules and the request log.
std::string Sha(const std::string& bytes) { return twplatform::Sha256Hex(bytes); }

// An empty error means ReinstallGame returned without throwing. The result is filled through a
// reference, so a test can still read refreshedInPlace from it after a failed run.
struct ReinstallOutcome {
    ReinstallResult result;
    std::string error;
    std::vector<std::pair<unsigned, std::string>> reports;
};

class ReinstallServerTest : public twtest::InProcessUpdateTest {
  protected:
    void SetUp() override {
        InProcessUpdateTest::SetUp();
        twtest::WriteFile(launcher_, "launcher");
    }

    // Lays down build b1 with serial 1 through a plain update, then clears the request log, so
    // FileRequests later shows only what the reinstall itself fetched.
    void Install(const GameFiles& files) {
        twtest::Publish(tree_, files, "b1", 1, launcher_);
        UpdateResult result;
        // Both add-on choices are 1, so the add-on packs are installed too and the tests can
        // compare the folder with the whole published set.
        RunUpdate(result, game_, server_->Url(), {}, nullptr, false, 1, 1, {});
        server_->ClearLog();
    }

    // The two -1 values leave the add-on choices as the installation has them. An exception
    // becomes text in the outcome, so one helper serves the runs that should fail and those that
    // should not.
    ReinstallOutcome Reinstall(const std::atomic<bool>* cancel = nullptr) {
        ReinstallOutcome out;
        ProgressCallback progress = [&](unsigned p, const std::string& t) {
            out.reports.emplace_back(p, t);
        };
        try {
            ReinstallGame(out.result, game_, server_->Url(), progress, cancel, -1, -1, {});
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        return out;
    }

    // Mixes files a reinstall keeps with files it drops. Top-level settings and text files and the
    // Screenshots folder are kept, while mods and Logs go with the old folder. In a build made by
    // BuildOne, appsettings.ini also overwrites a shipped file.
    void AddPlayerFiles() {
        const fs::path g = game_ / "TamblewickDemo";
        twtest::WriteFile(g / "Settings.INI", "settings");
        twtest::WriteFile(g / "notes.txt", "notes");
        twtest::WriteFile(g / "mods/a.json", "a mod");
        twtest::WriteFile(g / "Screenshots/one.png", "shot 1");
        twtest::WriteFile(g / "Screenshots/2026/two.png", "shot 2");
        twtest::WriteFile(g / "Logs/game.log", "an old log");
        twtest::WriteFile(g / "appsettings.ini", "the player's app settings");
    }

    void ExpectNoLeftovers() const {
        EXPECT_FALSE(fs::exists(game_ / ".tw-reinstall-old"));
        EXPECT_FALSE(fs::exists(game_ / ".tw-reinstall-state"));
    }

    fs::path launcher_ = work_ / "launcher";
};

// Adds the two shipped files that a reinstall treats specially. The cache file is not carried over
// and has to be downloaded again; the settings file is listed in the build, yet the player's copy
// wins over the shipped one.
GameFiles BuildOne() {
    GameFiles v1 = twtest::SampleGame("1");
    v1["TamblewickDemo/Cache/shader.bin"] = "shipped shader cache";
    v1["TamblewickDemo/appsettings.ini"] = "shipped app settings";
    return v1;
}

TEST_F(ReinstallServerTest, KeepsThePlayersFilesAndFetchesOnlyWhatDiffers) {
    const GameFiles v1 = BuildOne();
    Install(v1);
    AddPlayerFiles();
    // Differs from the shipped bytes, so a cache that was wrongly carried over would show up in
    // the snapshot.
    twtest::WriteFile(game_ / "TamblewickDemo/Cache/shader.bin", "a rebuilt cache");
    GameFiles v2 = v1;
    v2["TamblewickDemo/Data/items.dat"] = "items of build 2";
    twtest::Publish(tree_, v2, "b2", 2, launcher_);

    InstallManifest marker;
    ReadInstallMarker(marker, game_);
    std::uint64_t listed = 0;
    // Each bool adds 0 or 1, so listed ends as the number of marker rows whose path is not
    // volatile. It has to be counted now, before the reinstall leaves a marker for b2.
    for (const auto& [folded, row] : marker.files) listed += !IsVolatilePath(folded);

    ReinstallOutcome out = Reinstall();
    ASSERT_EQ(out.error, "");
    EXPECT_FALSE(out.result.refreshedInPlace);
    EXPECT_EQ(out.result.recheckedFiles, listed);
    // Settings.INI, notes.txt, appsettings.ini and the screenshots folder.
    EXPECT_EQ(out.result.keptUserFiles, 4u);
    EXPECT_EQ(out.result.update.build, "b2");

    // Starts from the complete second build and lays the player's files on top. What is missing
    // from this map, such as mods/a.json and Logs/game.log, must be missing from the disk too.
    std::map<std::string, std::string> want(v2.begin(), v2.end());
    want["TamblewickDemo/Settings.INI"] = "settings";
    want["TamblewickDemo/notes.txt"] = "notes";
    want["TamblewickDemo/Screenshots/one.png"] = "shot 1";
    want["TamblewickDemo/Screenshots/2026/two.png"] = "shot 2";
    want["TamblewickDemo/appsettings.ini"] = "the player's app settings";
    EXPECT_EQ(GameSnapshot(), want);  // mods, logs and the old cache are gone
    ExpectNoLeftovers();
    // The changed file and the cache (installed again because it was missing).
    std::vector<std::string> fetched{Sha("items of build 2"), Sha("shipped shader cache")};
    // The lists are compared element by element, and hash order has nothing to do with the order
    // the contents are named in.
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(FileRequests(), fetched);

    // Stops the test here if there are too few reports, because the fixed indexes below would read
    // past the end. Only the first two and the last report are pinned; the update's own reports
    // lie between them.
    ASSERT_GE(out.reports.size(), 3u);
    EXPECT_EQ(out.reports[0], std::make_pair(0u, std::string("Preparing a fresh installation...")));
    EXPECT_EQ(out.reports[1],
              std::make_pair(1u, std::string("Keeping your settings and screenshots...")));
    EXPECT_EQ(out.reports.back(),
              std::make_pair(100u, std::string("Removing the old game files...")));
}

TEST_F(ReinstallServerTest, AFailedOrCancelledUpdatePutsThePreviousFilesBack) {
    const GameFiles v1 = BuildOne();
    Install(v1);
    AddPlayerFiles();
    GameFiles v2 = v1;
    v2["TamblewickDemo/Data/items.dat"] = "items of build 2";
    twtest::Publish(tree_, v2, "b2", 2, launcher_);
    // Taken after the player's files were added, so a rollback has to restore those as well as
    // build 1.
    const auto before = GameSnapshot();

    // Only the content that changed in build 2 answers 404, so the update fails on the one game
    // file it has to fetch.
    server_->SetFaults("{\"/files/" + Sha("items of build 2") + "\": {\"status\": 404}}");
    ReinstallOutcome failed = Reinstall();
    const std::string suffix = " Your previous game files were put back.";
    // Without this check a short error would make the unsigned subtraction below wrap round, and
    // substr would throw instead of reporting a mismatch.
    ASSERT_GT(failed.error.size(), suffix.size());
    EXPECT_EQ(failed.error.substr(failed.error.size() - suffix.size()), suffix) << failed.error;
    EXPECT_EQ(GameSnapshot(), before);
    ExpectNoLeftovers();

    server_->ClearFaults();
    // Set before the run begins, so the outcome does not depend on timing. The expected suffix
    // shows that even this run reports the old files as put back.
    std::atomic<bool> cancel{true};
    ReinstallOutcome cancelled = Reinstall(&cancel);
    EXPECT_EQ(cancelled.error, "Reinstall cancelled." + suffix);
    EXPECT_EQ(GameSnapshot(), before);
    ExpectNoLeftovers();
}

TEST_F(ReinstallServerTest, AGameFolderThatCannotMoveIsRepairedWhereItIs) {
    Install(twtest::SampleGame("1"));
    AddPlayerFiles();
    twtest::WriteFile(game_ / "TamblewickDemo/Cache/tmp.bin", "cache");
    twtest::WriteFile(game_ / "TamblewickDemo/Bin/x64/d3dx9_42.dll", "damaged");
    const fs::path gameFolder = game_ / "TamblewickDemo";
    // Only a move of the game folder itself fails as busy; a 0 lets the other file operations
    // through. The hook lives until the end of the test, so both reinstalls below meet it.
    twplatform::ScopedFsFaultHook inUse([&](twplatform::FsOp op, const fs::path& p) {
        return op == twplatform::FsOp::Move && p == gameFolder ? ETXTBSY : 0;
    });

    // A failed update keeps its own text: nothing was moved, so nothing was put back.
    server_->SetFaults("{\"/files/" + Sha("d3dx9 runtime") + "\": {\"status\": 404}}");
    ReinstallOutcome failed = Reinstall();
    EXPECT_TRUE(failed.result.refreshedInPlace);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(failed.error.find("put back"), std::string::npos) << failed.error;
    // The cache is cleared even though the update then failed, and an in-place refresh does not
    // bring it back.
    EXPECT_FALSE(fs::exists(game_ / "TamblewickDemo/Cache"));
    ExpectNoLeftovers();

    server_->ClearFaults();
    ReinstallOutcome out = Reinstall();
    ASSERT_EQ(out.error, "");
    EXPECT_TRUE(out.result.refreshedInPlace);
    // Both counts stay 0 because no file was carried from an old folder into a new one. For the
    // same reason mods/a.json survives here, while a reinstall that moves the folder drops it.
    EXPECT_EQ(out.result.recheckedFiles, 0u);
    EXPECT_EQ(out.result.keptUserFiles, 0u);
    EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo/Bin/x64/d3dx9_42.dll"), "d3dx9 runtime");
    EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo/mods/a.json"), "a mod");
    ExpectNoLeftovers();
    EXPECT_NE(std::find(out.reports.begin(), out.reports.end(),
                        std::make_pair(1u, std::string("Some game files are in use, so the game "
                                                       "folder is refreshed where it is..."))),
              out.reports.end());
}

}  // namespace
