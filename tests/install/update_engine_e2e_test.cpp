// The update engine against a real loopback server: fresh install, up to date, updates that
// fetch only what changed, server faults, attacks, the launcher-first path and repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "install/folder_rules.h"
#include "install/install_marker.h"
#include "install/update_engine.h"
#include "install/verification.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "tests/install/update_tree.h"

namespace fs = std::filesystem;
using namespace twlauncher;
using twtest::GameFiles;
using twtest::GameOnly;

namespace {

// An empty error means the run did not throw. Reports are kept in the order they arrived, and
// plans counts the calls to the plan callback.
struct RunOutcome {
    UpdateResult result;
    std::string error;
    std::vector<std::pair<unsigned, std::string>> reports;
    int plans = 0;
};

// Holds two launchers with different contents. Publishing the one that is already installed lets a
// run go straight to the game files; publishing the other makes the run replace the launcher first
// and stop there.
class UpdateEngineTest : public twtest::InProcessUpdateTest {
  protected:
    void SetUp() override {
        InProcessUpdateTest::SetUp();
        twtest::WriteFile(launcher1_, "launcher one");
        twtest::WriteFile(launcher2_, "launcher two, a newer build");
    }

    // The default -1 leaves an add-on choice to the engine: a fresh install takes Mossling but not
    // Stonemark, and later runs keep the earlier choice. Exceptions are turned into text, so a
    // test compares the error with an empty string to ask for success.
    RunOutcome Update(bool full = false, AddonChoice stonemark = -1, AddonChoice mossling = -1,
                      const std::atomic<bool>* cancel = nullptr) {
        RunOutcome out;
        ProgressCallback progress = [&](unsigned p, const std::string& t) {
            out.reports.emplace_back(p, t);
        };
        PlanCallback plan = [&](const UpdateResult&) { ++out.plans; };
        try {
            RunUpdate(out.result, game_, server_->Url(), progress, cancel, full, stonemark,
                      mossling, plan);
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        return out;
    }

    // Installs v1 and forgets the requests it made.
    void InstallFirst(const GameFiles& files) {
        twtest::Publish(tree_, files, "b1", 1, launcher1_);
        RunOutcome first = Update();
        ASSERT_EQ(first.error, "");
        server_->ClearLog();
    }

    // Reads the build from the marker on disk, independently of what the run's result claims.
    std::string MarkerBuild() const {
        InstallManifest m;
        ReadInstallMarker(m, game_);
        return m.build;
    }

    static std::string Sha(const std::string& bytes) { return twplatform::Sha256Hex(bytes); }

    fs::path launcher1_ = work_ / "launcher-1";
    fs::path launcher2_ = work_ / "launcher-2";
};

TEST_F(UpdateEngineTest, FreshInstallThenUpToDate) {
    const GameFiles v1 = twtest::SampleGame("1");
    twtest::Publish(tree_, v1, "b1", 1, launcher1_);

    RunOutcome run = Update();
    ASSERT_EQ(run.error, "");
    const UpdateResult& r = run.result;
    EXPECT_EQ(r.build, "b1");
    EXPECT_TRUE(r.launcherUpdated);
    EXPECT_FALSE(r.upToDate);
    EXPECT_EQ(r.filesInstalled, v1.size() - 1);  // Stonemark is off in a fresh install
    EXPECT_FALSE(r.stonemarkSelected);
    // The add-on is off, yet its file count and size are reported, because they describe what the
    // build offers and not what was installed.
    EXPECT_EQ(r.stonemarkFiles, 1u);
    EXPECT_EQ(r.stonemarkBytes, v1.at("TamblewickDemo/Content/Stonemark/stone.pak").size());
    EXPECT_TRUE(r.mosslingSelected);
    EXPECT_EQ(r.mosslingFiles, 1u);
    EXPECT_EQ(run.plans, 1);

    // Works out the expected download size: the launcher plus each different content once. "shared
    // bytes" is listed at two paths but adds 12 bytes, not 24, whereas filesInstalled above counts
    // both paths. The channel, manifest and signature are not part of the sum.
    std::uint64_t distinctBytes = twtest::ReadFile(launcher1_).size();
    std::set<std::string> hashes;
    for (const auto& [rel, bytes] : GameOnly(v1)) {
        if (hashes.insert(Sha(bytes)).second) distinctBytes += bytes.size();
    }
    EXPECT_EQ(r.bytesDownloaded, distinctBytes);
    // A content listed at two paths is fetched once.
    EXPECT_EQ(server_->CountRequests("/files/" + Sha("shared bytes")), 1);

    EXPECT_EQ(GameSnapshot(), GameOnly(v1));
    EXPECT_EQ(twtest::ReadFile(game_ / "Play Tamblewick.exe"), "launcher one");
    // The staging folder must be gone after a successful run, while the stamps file stays beside
    // the game.
    EXPECT_FALSE(fs::exists(game_ / ".tw-update"));
    EXPECT_TRUE(fs::exists(game_ / ".tw-install-stamps"));
    EXPECT_EQ(VerifyInstallation(game_, true), "");
    // Masking with owner_exec leaves just that bit, so the other permission bits do not matter.
    // Both the game and the launcher have to be startable after a download.
    EXPECT_EQ(fs::status(game_ / "TamblewickDemo/Bin/x64/TamblewickLodestar.exe").permissions() &
                  fs::perms::owner_exec,
              fs::perms::owner_exec);
    EXPECT_EQ(fs::status(game_ / "Play Tamblewick.exe").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);

    ASSERT_FALSE(run.reports.empty());
    EXPECT_EQ(run.reports.front(), std::make_pair(0u, std::string("Checking for updates...")));
    EXPECT_EQ(run.reports.back(), std::make_pair(100u, std::string("Update b1 installed.")));
    // Starts at 1 because each report is compared with the one before it: no report may repeat its
    // predecessor, and the percentage may stay the same but not fall.
    for (std::size_t i = 1; i < run.reports.size(); ++i) {
        EXPECT_NE(run.reports[i], run.reports[i - 1]) << "repeated report " << i;
        EXPECT_GE(run.reports[i].first, run.reports[i - 1].first) << run.reports[i].second;
    }
    // Looks for a report anywhere in the list, so the milestones below do not depend on how many
    // download reports come between them.
    auto has = [&](unsigned p, const std::string& t) {
        return std::find(run.reports.begin(), run.reports.end(), std::make_pair(p, t)) !=
               run.reports.end();
    };
    EXPECT_TRUE(has(2, "Comparing your game files..."));
    EXPECT_TRUE(has(90, "Installing update b1..."));
    EXPECT_TRUE(has(98, "Finishing game update b1..."));
    EXPECT_TRUE(has(99, "Verifying installed game update b1..."));

    // The log is cleared so that the second run's requests can be counted alone.
    server_->ClearLog();
    RunOutcome again = Update();
    ASSERT_EQ(again.error, "");
    EXPECT_TRUE(again.result.upToDate);
    EXPECT_EQ(again.result.filesInstalled, 0u);
    // The plan callback is called even when there is nothing to install.
    EXPECT_EQ(again.plans, 1);
    EXPECT_EQ(server_->Requests().size(), 3u);  // channel, manifest, signature
    EXPECT_EQ(again.reports.size(), 1u);
}

TEST_F(UpdateEngineTest, UpdateFetchesOnlyWhatChangedAndKeepsPlayerFiles) {
    const GameFiles v1 = twtest::SampleGame("1");
    InstallFirst(v1);
    // No manifest lists this file, so the update has no claim on it and must leave it in place.
    twtest::WriteFile(game_ / "TamblewickDemo/Saves/slot1.sav", "the player's own save");

    GameFiles v2 = twtest::SampleGame("2");
    // Build 1 installed this file and build 2 no longer lists it, which is why the update removes
    // it, unlike the save.
    v2.erase("TamblewickDemo/Data/same.dat");
    v2["TamblewickDemo/Data/new.dat"] = "a file new in build 2";
    // The launcher is the same as in build 1, so this single run reaches the game files.
    twtest::Publish(tree_, v2, "b2", 2, launcher1_);

    RunOutcome run = Update();
    ASSERT_EQ(run.error, "");
    // The four files whose contents differ between the builds, and the new one. Their contents are
    // all different, so five requests match five installed files.
    std::vector<std::string> expected;
    for (const char* rel :
         {"TamblewickDemo/Bin/x64/TamblewickLodestar.exe",
          "TamblewickDemo/Bin/x64/TamblewickLodestarDX9.exe", "TamblewickDemo/Data/world.dat",
          "TamblewickDemo/Data/items.dat", "TamblewickDemo/Data/new.dat"}) {
        expected.push_back(Sha(v2.at(rel)));
    }
    // The comparison is by position, so the expected hashes need the same sorted order as the
    // logged ones.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FileRequests(), expected);
    EXPECT_EQ(run.result.filesInstalled, 5u);
    EXPECT_FALSE(run.result.launcherUpdated);

    auto want = GameOnly(v2);
    want["TamblewickDemo/Saves/slot1.sav"] = "the player's own save";
    EXPECT_EQ(GameSnapshot(), want);  // the dropped file is gone, the save stays
    EXPECT_EQ(VerifyInstallation(game_, true), "");
}

TEST_F(UpdateEngineTest, AddonChoicesInstallAndRemoveTheirFiles) {
    const GameFiles v1 = twtest::SampleGame("1");
    InstallFirst(v1);

    // Turns both defaults of a fresh install round: Stonemark on, Mossling off.
    RunOutcome on = Update(false, 1, 0);
    ASSERT_EQ(on.error, "");
    EXPECT_TRUE(on.result.stonemarkSelected);
    EXPECT_FALSE(on.result.mosslingSelected);
    EXPECT_TRUE(fs::exists(game_ / "TamblewickDemo/Content/Stonemark/stone.pak"));
    EXPECT_FALSE(fs::exists(game_ / "TamblewickDemo/Content/Mossling/moss.pak"));
    EXPECT_TRUE(fs::is_directory(game_ / "TamblewickDemo/Content/Mossling"));  // folders stay
    // Only the pack that was switched on is fetched. Switching the other off needs no download,
    // and the remaining files are already there.
    EXPECT_EQ(FileRequests(), std::vector<std::string>{Sha("stonemark pack")});

    server_->ClearLog();
    // Both choices are -1 here, so this run shows that the ones made above were remembered.
    RunOutcome kept = Update();  // kept choices: nothing to do
    ASSERT_EQ(kept.error, "");
    EXPECT_TRUE(kept.result.upToDate);
    EXPECT_TRUE(kept.result.stonemarkSelected);
    EXPECT_FALSE(kept.result.mosslingSelected);
    // Still 1 with the add-on off, because the number comes from the build's list and not from the
    // disk.
    EXPECT_EQ(kept.result.mosslingFiles, 1u);
}

// Faults on one changed file while updating from build 1 to build 2.
struct FaultCase {
    const char* name;
    // May contain @WRONG@, which the test replaces with a body of the right length, since the
    // file's size is only looked up there.
    std::string step;   // one fault step (JSON object)
    // May contain @SHA@, which the test replaces with the hash of the file the fault is set on.
    std::string error;  // "" when the run succeeds after retries
};

// GoogleTest finds this function by its name and argument type and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Joins the engine fixture with a parameter, so the same helpers work inside TEST_P.
class UpdateFaultTest : public UpdateEngineTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UpdateFaultTest, SucceedsAfterRetriesOrLeavesTheGameUnchanged) {
    const FaultCase& c = GetParam();
    InstallFirst(twtest::SampleGame("1"));
    const GameFiles v2 = twtest::SampleGame("2");
    twtest::Publish(tree_, v2, "b2", 2, launcher1_);
    // Taken with build 1 installed and build 2 already published, so a failed update can be
    // compared with the state just before it.
    const auto before = twtest::Snapshot(game_);

    const std::string sha = Sha(v2.at("TamblewickDemo/Data/world.dat"));
    std::string step = c.step;
    // The wrong body is exactly as long as the right one, so a size check cannot catch it and only
    // the hash can.
    const std::string wrong =
        "\"" + std::string(v2.at("TamblewickDemo/Data/world.dat").size(), 'x') + "\"";
    // 7 is the length of the placeholder. A step without it stays as it is.
    if (auto at = step.find("@WRONG@"); at != std::string::npos) step.replace(at, 7, wrong);
    // The fault is tied to one content, so the other changed files download normally in the same
    // run.
    server_->SetFaults("{\"/files/" + sha + "\": " + step + "}");

    RunOutcome run = Update();
    std::string error = c.error;
    if (auto at = error.find("@SHA@"); at != std::string::npos) error.replace(at, 5, sha);
    EXPECT_EQ(run.error, error);
    if (error.empty()) {
        EXPECT_EQ(GameSnapshot(), GameOnly(v2));
        EXPECT_EQ(VerifyInstallation(game_, true), "");
        // A second request proves that the fault was really met and retried. Without this check a
        // rule that matched nothing would pass too.
        EXPECT_GT(server_->CountRequests("/files/" + sha), 1);
    } else {
        EXPECT_EQ(twtest::Snapshot(game_), before);
        // What was verified stays staged; a bad download leaves nothing behind.
        if (error.find("SHA-256") != std::string::npos) {
            // The staged name is built from the expected hash, so wrong bytes left under it would
            // pass for a content they are not.
            EXPECT_FALSE(fs::exists(game_ / ".tw-update" / (sha + ".part")));
        }
        // With the fault gone the same folder must update normally, which shows that the failed
        // run left nothing that blocks the next one.
        server_->ClearFaults();
        RunOutcome retry = Update();
        EXPECT_EQ(retry.error, "");
        EXPECT_EQ(GameSnapshot(), GameOnly(v2));
    }
}

// Faults given as "steps" are used up, so a retry gets the proper file and the run succeeds: two
// 503 answers, for example, and then the body. A fault without steps stays in force for each
// request and the run ends with its error. The case names become part of the test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateFaultTest,
    ::testing::Values(
        FaultCase{"Transient503", R"({"steps": [{"status": 503, "times": 2}]})", ""},
        FaultCase{"CutBody", R"({"steps": [{"cut": 1000}]})", ""},
        FaultCase{"HangUp", R"({"steps": [{"hangup": true}]})", ""},
        FaultCase{"ShortBody", R"({"short": 1000})",
                  "The update download was interrupted (WinHTTP error 12030)."},
        FaultCase{"WrongHash", R"({"body": @WRONG@})",
                  "A downloaded update file failed SHA-256 verification. The installed game was "
                  "not changed."},
        FaultCase{"Missing", R"({"status": 404})",
                  "The update server returned HTTP 404 for files/@SHA@."},
        FaultCase{"AlwaysBusy", R"({"status": 503})",
                  "The update server returned HTTP 503 for files/@SHA@."},
        FaultCase{"Endless", R"({"endless": true})",
                  "An update file is larger than its manifest entry."}),
    [](const auto& info) { return std::string(info.param.name); });

// Attacks refused before any game file changes and before any game file is fetched.
TEST_F(UpdateEngineTest, AttacksAreRefusedBeforeAnythingChanges) {
    // The game is brought to build 2 first, so that serial 2 is installed and a later offer of
    // serial 1 counts as going back.
    InstallFirst(twtest::SampleGame("1"));
    const GameFiles v2 = twtest::SampleGame("2");
    twtest::Publish(tree_, v2, "b2", 2, launcher1_);
    ASSERT_EQ(Update().error, "");
    const auto before = twtest::Snapshot(game_);
    // Each altered manifest is made from this saved text, so it carries one bad row and none from
    // the case before.
    const std::string manifestB2 = twtest::ReadFile(tree_ / "manifests/b2.tsv");

    // Checks three things for each refusal: the exact error, that no game file was requested, and
    // that the folder is unchanged. The log is cleared first because earlier runs in this test
    // have filled it.
    auto expectRefused = [&](const std::string& what, const std::string& error) {
        server_->ClearLog();
        RunOutcome run = Update();
        EXPECT_EQ(run.error, error) << what;
        EXPECT_TRUE(FileRequests().empty()) << what;
        EXPECT_EQ(twtest::Snapshot(game_), before) << what;
    };

    // A signed manifest rewritten with one more row, signed again with the demo key.
    auto resign = [&](const std::string& text) { twtest::ResignManifest(tree_, "b2", text); };
    // The hash and the size 4 both fit the text "evil", so the path added after the last tab is
    // the only thing wrong with the row.
    const std::string row = "file\t" + Sha("evil") + "\t4\t";
    resign(manifestB2 + row + "TamblewickDemo\\..\\..\\evil.txt\n");
    expectRefused("parent traversal", "The update manifest has an invalid row.");
    // Manifest paths use backslashes. This one stays inside the game folder, but its separators
    // alone make the row invalid.
    resign(manifestB2 + row + "Bin/x64/evil.dll\n");
    expectRefused("forward slash", "The update manifest has an invalid row.");
    resign(manifestB2 + row + ".tw-install-manifest\n");
    expectRefused("reserved path", "The update manifest uses a reserved path.");
    resign(manifestB2);

    // The same build signed by another key.
    twtest::Publish(tree_, v2, "b2", 2, launcher1_, twtest::OtherKey());
    expectRefused("other key",
                  "The update manifest signature is invalid. The installed game was not changed.");

    // A rollback to the lower serial of build 1.
    twtest::Publish(tree_, twtest::SampleGame("1"), "b1", 1, launcher1_);
    expectRefused("rollback",
                  "The update server offered an older build than the installed one. The "
                  "installed game was kept.");

    // A server that never stops sending.
    server_->SetFaults(R"({"/channel.json": {"endless": true}})");
    expectRefused("endless channel", "An update file is larger than expected: channel.json.");
    // Publishes build 2 again because the channel still offers build 1, and that run would stop at
    // the serial before it asked for this signature.
    twtest::Publish(tree_, v2, "b2", 2, launcher1_);
    server_->SetFaults(R"({"/manifests/b2.tsv.sig": {"endless": true}})");
    expectRefused("endless signature",
                  "An update file is larger than expected: manifests/b2.tsv.sig.");
}

TEST_F(UpdateEngineTest, LauncherFirstThenGameUpdate) {
    const GameFiles v1 = twtest::SampleGame("1");
    InstallFirst(v1);
    const GameFiles v2 = twtest::SampleGame("2");
    // Launcher and game change in the same build. The launcher goes first, and the game waits for
    // the next run.
    twtest::Publish(tree_, v2, "b2", 2, launcher2_);

    RunOutcome first = Update();
    ASSERT_EQ(first.error, "");
    EXPECT_TRUE(first.result.launcherUpdated);
    EXPECT_FALSE(first.result.upToDate);
    EXPECT_EQ(first.result.filesInstalled, 0u);
    // Only the launcher was downloaded. The game files of build 2 are not fetched ahead of the
    // restart.
    EXPECT_EQ(first.result.bytesDownloaded, twtest::ReadFile(launcher2_).size());
    EXPECT_EQ(first.reports.back(),
              std::make_pair(
                  100u, std::string("Launcher updated. Restarting before the game update...")));
    EXPECT_EQ(FileRequests(), std::vector<std::string>{Sha(twtest::ReadFile(launcher2_))});
    EXPECT_EQ(twtest::ReadFile(game_ / "Play Tamblewick.exe"), twtest::ReadFile(launcher2_));
    EXPECT_EQ(GameSnapshot(), GameOnly(v1));  // no game file touched
    // The marker must keep naming build 1 while the game files are still those of build 1;
    // otherwise the next run would take the update for done.
    EXPECT_EQ(MarkerBuild(), "b1");
    EXPECT_EQ(VerifyInstallation(game_, false), "");  // the marker names the new launcher
    // rfind with position 0 can match only at the start of the name, so npos means the entry does
    // not begin with this prefix. No replaced launcher may be left behind under such a name.
    for (const auto& e : fs::directory_iterator(game_)) {
        EXPECT_EQ(e.path().filename().string().rfind(".tw-old-launcher-", 0), std::string::npos);
    }

    // The launcher now matches the published one, so the same call goes on to the game files.
    RunOutcome second = Update();
    ASSERT_EQ(second.error, "");
    EXPECT_FALSE(second.result.launcherUpdated);
    EXPECT_EQ(GameSnapshot(), GameOnly(v2));
    EXPECT_EQ(MarkerBuild(), "b2");
}

TEST_F(UpdateEngineTest, FullCheckRepairsADamagedFileQuickModeCannotSee) {
    const GameFiles v1 = twtest::SampleGame("1");
    InstallFirst(v1);
    const fs::path items = game_ / "TamblewickDemo/Data/items.dat";
    // Keeps the size of the file and changes only its contents, so the damage can be found only by
    // reading it.
    twtest::WriteFile(items, std::string(v1.at("TamblewickDemo/Data/items.dat").size(), '?'));

    RunOutcome quick = Update();
    ASSERT_EQ(quick.error, "");
    EXPECT_TRUE(quick.result.upToDate);

    // The request log was not cleared after the quick run, so the single request below also shows
    // that the quick run fetched nothing.
    RunOutcome full = Update(true);
    ASSERT_EQ(full.error, "");
    EXPECT_FALSE(full.result.upToDate);
    EXPECT_EQ(full.result.filesInstalled, 1u);
    EXPECT_EQ(FileRequests(),
              std::vector<std::string>{Sha(v1.at("TamblewickDemo/Data/items.dat"))});
    EXPECT_EQ(twtest::ReadFile(items), v1.at("TamblewickDemo/Data/items.dat"));
}

// A full run starts hashing before the comparison has judged the files. A failure on a file
// that is fetched anyway (it is missing) does not count; one on a file the comparison queues
// fails the run with its own text before anything is fetched; a volatile file is never read.
struct FullCheckCase {
    const char* name;
    // A path may name a folder, which is then removed with its contents.
    std::vector<std::string> removed;  // relative paths removed before the run
    std::string unreadable;            // relative path whose reads fail, or ""
    std::string error;
    // Paths with equal contents may both be listed; the test reduces them to one request for each
    // hash.
    std::vector<std::string> fetched;  // relative paths whose contents are downloaded
    std::string lastCheckReport;       // the last "Checking your game files" report of a run
                                       // that succeeds
};

class FullCheckTest : public UpdateEngineTest,
                      public ::testing::WithParamInterface<FullCheckCase> {};

TEST_P(FullCheckTest, OnlyQueuedFilesCount) {
    const FullCheckCase& c = GetParam();
    GameFiles v1 = twtest::SampleGame("1");
    // Adds a volatile file to the build, which one of the cases then makes unreadable.
    v1["TamblewickDemo/AppSettings.ini"] = "[video]\nwidth=1280\n";
    InstallFirst(v1);
    for (const std::string& rel : c.removed) fs::remove_all(game_ / rel);

    RunOutcome run;
    {
        // An empty path means that no read fails in this case; the hook checks for it before it
        // compares.
        const fs::path unreadable = c.unreadable.empty() ? fs::path() : game_ / c.unreadable;
        // The hook lives only inside this block. The verification at the end of the test reads the
        // files again and must not meet the fault.
        twplatform::ScopedFsFaultHook hook([&](twplatform::FsOp op, const fs::path& path) {
            return op == twplatform::FsOp::Read && !unreadable.empty() && path == unreadable ? EIO
                                                                                             : 0;
        });
        run = Update(true);
    }
    EXPECT_EQ(run.error, c.error);
    // A set both removes double hashes and sorts them, which gives the list the same form as the
    // logged requests.
    std::set<std::string> hashes;
    for (const std::string& rel : c.fetched) hashes.insert(Sha(v1.at(rel)));
    EXPECT_EQ(FileRequests(), std::vector<std::string>(hashes.begin(), hashes.end()));
    // A failed run has no final check report and nothing repaired to verify, so the rest applies
    // only to successful cases.
    if (!c.error.empty()) return;
    std::string lastCheck;
    // Each matching report overwrites the one before, so the last one remains after the loop.
    for (const auto& [percent, text] : run.reports) {
        if (text.rfind("Checking your game files: ", 0) == 0) lastCheck = text;
    }
    EXPECT_EQ(lastCheck, c.lastCheckReport);
    EXPECT_EQ(VerifyInstallation(game_, true), "");
}

// The total in the last report leaves out files that are missing: 10 with nothing removed, 9
// without items.dat, 6 without the Data folder. When a missing file and an unreadable one meet,
// the unreadable one decides, and even the missing file is not fetched. The volatile file has its
// reads blocked too, but since it is never read the run succeeds.
INSTANTIATE_TEST_SUITE_P(Cases, FullCheckTest,
                         ::testing::Values(FullCheckCase{"MissingFileIsFetched",
                                                         {"TamblewickDemo/Data/items.dat"},
                                                         "",
                                                         "",
                                                         {"TamblewickDemo/Data/items.dat"},
                                                         "Checking your game files: 9 of 9"},
                                           FullCheckCase{"MissingFolderIsFetched",
                                                         {"TamblewickDemo/Data"},
                                                         "",
                                                         "",
                                                         {"TamblewickDemo/Data/world.dat",
                                                          "TamblewickDemo/Data/items.dat",
                                                          "TamblewickDemo/Data/same.dat"},
                                                         "Checking your game files: 6 of 6"},
                                           // The largest file is the first one hashed.
                                           FullCheckCase{"UnreadableFileFailsTheRun",
                                                         {},
                                                         "TamblewickDemo/Data/world.dat",
                                                         "Cannot hash an installed file.",
                                                         {},
                                                         ""},
                                           FullCheckCase{"UnreadableFileBesideAMissingOne",
                                                         {"TamblewickDemo/Data/items.dat"},
                                                         "TamblewickDemo/Bin/x64/d3dx9_42.dll",
                                                         "Cannot hash an installed file.",
                                                         {},
                                                         ""},
                                           FullCheckCase{"VolatileFileIsNotRead",
                                                         {},
                                                         "TamblewickDemo/AppSettings.ini",
                                                         "",
                                                         {},
                                                         "Checking your game files: 10 of 10"}),
                         [](const ::testing::TestParamInfo<FullCheckCase>& info) {
                             // The case name becomes part of the test name, so it has to be a
                             // plain identifier and must not occur twice.
                             return info.param.name;
                         });

TEST_F(UpdateEngineTest, LinkInTheGameFolderStopsTheRun) {
    InstallFirst(twtest::SampleGame("1"));
    twtest::Publish(tree_, twtest::SampleGame("2"), "b2", 2, launcher1_);
    const fs::path items = game_ / "TamblewickDemo/Data/items.dat";
    // Build 2 changes this very file, so the update would have to write at the place where the
    // link now stands.
    fs::remove(items);
    fs::create_symlink("/etc/hostname", items);

    RunOutcome run = Update();
    EXPECT_EQ(run.error, "Install path contains a link or junction.");
    EXPECT_TRUE(FileRequests().empty());
    // The run has to stop at the link without replacing or deleting it.
    EXPECT_TRUE(fs::is_symlink(items));
}

// Nothing vouches for the placed files until they are on disk: when the flush fails, the run
// fails before the marker is written, and the next run (the flush working again) repairs.
TEST_F(UpdateEngineTest, FailedFlushStopsBeforeTheMarker) {
    twtest::Publish(tree_, twtest::SampleGame("1"), "b1", 1, launcher1_);
    {
        // Each flush to disk fails with an input/output error while the other file operations
        // work. The block ends the fault, so the second run below can flush again.
        twplatform::ScopedFsFaultHook hook([](twplatform::FsOp op, const fs::path&) {
            return op == twplatform::FsOp::Sync ? EIO : 0;
        });
        RunOutcome run = Update();
        EXPECT_EQ(run.error, "Cannot write a downloaded update file. Check free disk space.");
    }
    // The marker is what makes a folder count as installed, so it must not exist after a run whose
    // files may not have reached the disk.
    EXPECT_FALSE(fs::exists(game_ / std::string(kInstallMarkerName)));
    EXPECT_NE(VerifyInstallation(game_, true), "");

    // Runs on the folder as the failed attempt left it and must finish the installation from
    // there.
    RunOutcome again = Update();
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(VerifyInstallation(game_, true), "");
    EXPECT_EQ(MarkerBuild(), "b1");
}

TEST_F(UpdateEngineTest, CancelledRunChangesNothing) {
    twtest::Publish(tree_, twtest::SampleGame("1"), "b1", 1, launcher1_);
    // Already set when the run starts, so the result does not depend on how far a download gets.
    std::atomic<bool> cancel{true};
    RunOutcome run = Update(false, -1, -1, &cancel);
    EXPECT_EQ(run.error, "Update cancelled.");
    // The folder was empty before, so a cancelled first install must not leave game files or a
    // launcher in it.
    EXPECT_TRUE(twtest::Snapshot(game_).empty());
}

}  // namespace
