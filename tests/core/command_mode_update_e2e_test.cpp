// Command mode against a real loopback update server: install, update (only what changed is
// fetched), up to date, repair, refusal of a tampered build, and the launcher's own update
// with the restart of the installed copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/crypto.h"
#include "tests/install/update_tree.h"

namespace fs = std::filesystem;
using twtest::GameFiles;

namespace {

class CommandModeUpdateTest : public twtest::LauncherRunTest<> {
  protected:
    static std::string Sha(const std::string& bytes) { return twplatform::Sha256Hex(bytes); }
};

TEST_F(CommandModeUpdateTest, InstallUpdateRepairAndRefuseATamperedBuild) {
    const GameFiles v1 = twtest::SampleGame("1");
    twtest::Publish(tree_, v1, "b1", 1, twtest::LauncherPath());

    // A first install swaps the launcher copy in, so the command ends in the restarted copy.
    twtest::ProcessResult install = Launch({"--install"});
    EXPECT_EQ(install.exitCode, 0) << install.err;
    EXPECT_EQ(install.out, "");
    EXPECT_EQ(install.err, "");
    EXPECT_EQ(server_->CountRequests("/channel.json"), 2);
    EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo/Data/items.dat"),
              v1.at("TamblewickDemo/Data/items.dat"));
    EXPECT_EQ(twtest::ReadFile(game_ / "Play Tamblewick.exe"),
              twtest::ReadFile(twtest::LauncherPath()));
    EXPECT_EQ(Launch({"--verify"}).exitCode, 0);

    // An update fetches only the files that changed.
    GameFiles v2 = v1;
    v2["TamblewickDemo/Data/items.dat"] = "items of build 2";
    twtest::Publish(tree_, v2, "b2", 2, twtest::LauncherPath());
    server_->ClearLog();
    twtest::ProcessResult update = Launch({"--update"});
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ(FileRequests(), std::vector<std::string>{Sha("items of build 2")});
    EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo/Data/items.dat"), "items of build 2");

    // Up to date: the three documents and nothing else.
    server_->ClearLog();
    EXPECT_EQ(Launch({"--update"}).exitCode, 0);
    EXPECT_EQ(server_->Requests().size(), 3u);

    // A damaged executable fails verification with its sentence; a damaged data file of the
    // same size is found only by the full check of a repair.
    const fs::path dll = game_ / "TamblewickDemo/Bin/x64/d3dx9_42.dll";
    twtest::WriteFile(dll, std::string(v1.at("TamblewickDemo/Bin/x64/d3dx9_42.dll").size(), '#'));
    twtest::WriteFile(game_ / "TamblewickDemo/Data/world.dat",
                      std::string(v1.at("TamblewickDemo/Data/world.dat").size(), '#'));
    twtest::ProcessResult damaged = Launch({"--verify"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.err, "Damaged game file: TamblewickDemo\\Bin\\x64\\d3dx9_42.dll\n");

    server_->ClearLog();
    twtest::ProcessResult repair = Launch({"--repair"});
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    std::vector<std::string> repaired{Sha(v1.at("TamblewickDemo/Bin/x64/d3dx9_42.dll")),
                                      Sha(v1.at("TamblewickDemo/Data/world.dat"))};
    std::sort(repaired.begin(), repaired.end());
    EXPECT_EQ(FileRequests(), repaired);
    EXPECT_EQ(Launch({"--verify"}).exitCode, 0);

    // A build signed by another key is refused and the game stays as it was.
    const auto before = twtest::Snapshot(game_);
    GameFiles v3 = v2;
    v3["TamblewickDemo/Bin/x64/d3dx9_42.dll"] = "planted";
    twtest::Publish(tree_, v3, "b3", 3, twtest::LauncherPath(), twtest::OtherKey());
    server_->ClearLog();
    twtest::ProcessResult tampered = Launch({"--update"});
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_EQ(tampered.err,
              "The update manifest signature is invalid. The installed game was not changed.\n");
    EXPECT_TRUE(FileRequests().empty());
    EXPECT_EQ(twtest::Snapshot(game_), before);
}

TEST_F(CommandModeUpdateTest, ANewerLauncherReplacesItselfAndTheRestartedCopyUpdatesTheGame) {
    twtest::Publish(tree_, twtest::SampleGame("1"), "b1", 1, twtest::LauncherPath());
    ASSERT_EQ(Launch({"--install"}).exitCode, 0);

    // The same program with other bytes stands for a newer launcher build.
    const fs::path newer = work_ / "newer-launcher";
    twtest::WriteFile(newer, twtest::ReadFile(twtest::LauncherPath()) + "\nnewer build\n");
    const GameFiles v2 = twtest::SampleGame("2");
    twtest::Publish(tree_, v2, "b2", 2, newer);
    server_->ClearLog();

    twtest::ProcessResult update = Launch({"--update"});
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ(twtest::ReadFile(game_ / "Play Tamblewick.exe"), twtest::ReadFile(newer));
    EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo/Data/items.dat"),
              v2.at("TamblewickDemo/Data/items.dat"));
    // The old launcher and then the restarted copy each read the channel.
    EXPECT_EQ(server_->CountRequests("/channel.json"), 2);
    EXPECT_EQ(server_->CountRequests("/files/" + Sha(twtest::ReadFile(newer))), 1);
    EXPECT_EQ(Launch({"--verify"}).exitCode, 0);
}

TEST_F(CommandModeUpdateTest, AFailedUpdateEndsWithItsSentenceAndExitCode1) {
    twtest::Publish(tree_, twtest::SampleGame("1"), "b1", 1, twtest::LauncherPath());
    server_->SetFaults(R"({"/channel.json": {"status": 404}})");
    twtest::ProcessResult r = Launch({"--install"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "The update server returned HTTP 404 for channel.json.\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
