// A launcher that carries the game installs it with no server at all, refuses payloads that are
// damaged, spanned or do not match their manifest without placing a game file, and a
// "--reinstall" run of such a launcher really reinstalls from the update server.
#include <gtest/gtest.h>

#include <memory>

#include "platform/crypto.h"
#include "platform/locks.h"
#include "tests/install/update_tree.h"
#include "tests/support/installed_game.h"
#include "tests/support/lock_holder.h"
#include "tests/support/payload.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace {
namespace fs = std::filesystem;

// Each test drives the launcher as a child process and judges it by exit code, error output and
// the files left on disk.
class PayloadInstallTest : public ::testing::Test {
  protected:
    void SetUp() override { twtest::UsePrivateRuntimeDir(dir_); }

    // args is taken by value because the program path is inserted in front of it as the first
    // argument.
    twtest::ProcessResult Run(const fs::path& launcher, std::vector<std::string> args) {
        args.insert(args.begin(), launcher.string());
        twtest::ProcessOptions opts;
        // HOME is redirected so that a shortcut lands in home/Desktop below dir_, where the tests
        // look for it.
        opts.env = {{"DISPLAY", std::nullopt},
                    {"HOME", (dir_ / "home").string()},
                    {"XDG_DATA_HOME", (dir_ / "data").string()},
                    {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                    {"XDG_RUNTIME_DIR", (dir_ / "run").string()}};
        opts.timeout = std::chrono::seconds(60);
        return twtest::RunProcess(args, opts);
    }

    // Returns the sorted entry names, because directory order is unspecified. With a missing
    // folder the iterator sets ec and the loop never runs, so the result is empty, the same as for
    // an existing empty folder.
    std::vector<std::string> TopLevel(const fs::path& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    twtest::TempDir dir_;
    // The name gathers characters that need escaping in a shortcut's Exec line: space, dollar,
    // quote, backquote, backslash and percent. It is built from dir_, so dir_ must be declared
    // first.
    fs::path game_ = dir_ / "Games" / "Tamblewick $HOME \"quoted\" `x` back\\slash %f";
    fs::path payloadLauncher_ = twtest::BuildPath("bin/TamblewickLauncher-payload");
};

TEST_F(PayloadInstallTest, InstallsIntoAnEmptyFolderWithoutAServer) {
    auto install = Run(payloadLauncher_, {"--quiet", "--install", "--no-launch", "--install-dir",
                                          game_.string(), "--update-url", "http://127.0.0.1:9/"});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_EQ(install.err, "");
    // Verification is a second process, so it can rely only on what the install left on disk.
    auto verify = Run(payloadLauncher_, {"--quiet", "--verify", "--install-dir", game_.string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;

    // Every file of the standard game, the launcher copy, marker and stamps; no staging folder.
    EXPECT_EQ(TopLevel(game_),
              (std::vector<std::string>{".tw-install-manifest", ".tw-install-stamps",
                                        "Play Tamblewick.exe", "TamblewickDemo"}));
    for (const auto& [listed, bytes] : twtest::StandardGameFiles()) {
        EXPECT_EQ(twtest::ReadFile(twtest::OnDisk(game_, listed)), bytes) << listed;
    }
    const std::string launcher = twtest::ReadFile(game_ / "Play Tamblewick.exe");
    // The installed copy equals the running launcher byte for byte, payload included, which is
    // what lets the copy repair its own folder later.
    EXPECT_EQ(launcher, twtest::ReadFile(payloadLauncher_));
    // Masked to the one bit that matters; the other permission bits may vary with the environment.
    EXPECT_EQ(fs::status(game_ / "Play Tamblewick.exe").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    const std::string marker = twtest::ReadFile(game_ / ".tw-install-manifest");
    // rfind with position 0 can match only at the start, so this is a prefix test. The marker must
    // open with the hash of the installed launcher, followed by a build line; the rest is not
    // compared.
    EXPECT_EQ(marker.rfind("#launcher\t" + twplatform::Sha256Hex(launcher) + "\n#build\t", 0), 0u)
        << marker;

    // The shortcut starts exactly the installed launcher, whatever the folder's name holds.
    const std::string entry = twtest::ReadFile(dir_ / "home/Desktop/Play Tamblewick.desktop");
    // Two layers of escaping apply. Quoting puts a backslash before a dollar, quote, backquote or
    // backslash, then the entry's string rules double every backslash. So $ ends with two
    // backslashes before it, and one backslash becomes four. A percent sign is doubled instead, or
    // %f would be read as a field code.
    EXPECT_NE(entry.find("Exec=\"" + (dir_ / "Games").string() +
                         "/Tamblewick \\\\$HOME \\\\\"quoted\\\\\" \\\\`x\\\\` back\\\\\\\\slash "
                         "%%f/Play Tamblewick.exe\"\n"),
              std::string::npos)
        << entry;
}

TEST_F(PayloadInstallTest, NoShortcutLeavesTheDesktopAloneAndASecondRunFromTheCopyKeepsItself) {
    auto install = Run(payloadLauncher_, {"--quiet", "--install", "--no-launch", "--no-shortcut",
                                          "--install-dir", game_.string()});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    // Not even the Desktop folder may be created.
    EXPECT_FALSE(fs::exists(dir_ / "home/Desktop"));

    // The installed copy repairs its own folder: it is not copied over itself, and a player's
    // settings file that the game rewrites itself survives.
    twtest::WriteFile(game_ / "TamblewickDemo/Bin/x64/d3dx9_42.dll", "damaged");
    // The program started here is the copy inside the folder it repairs, so the launcher's source
    // and target are the same file.
    auto repair = Run(
        game_ / "Play Tamblewick.exe",
        {"--quiet", "--install", "--no-launch", "--no-shortcut", "--install-dir", game_.string()});
    ASSERT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo/Bin/x64/d3dx9_42.dll"),
              "d3dx9 runtime stand-in\n");
    EXPECT_EQ(twtest::ReadFile(game_ / "Play Tamblewick.exe"), twtest::ReadFile(payloadLauncher_));
}

TEST_F(PayloadInstallTest, AVolatileFileOfThePlayerSurvivesAndForeignBinariesMoveAside) {
    const std::map<std::string, std::string> extra{
        {"TamblewickDemo\\appsettings.ini", "shipped settings"}};
    // Adds the settings file to the shipped game, so the payload carries its own bytes for a path
    // the player also has.
    const twtest::PayloadParts parts = twtest::MakePayloadParts(twtest::StandardGameFiles(extra));
    const fs::path launcher = dir_ / "with-settings";
    twtest::AttachPayload(launcher, twtest::MakeCabinet(parts.entries), parts.manifest);

    twtest::InstallGameByHand(game_);
    twtest::WriteFile(game_ / "TamblewickDemo/appsettings.ini", "the player's settings");
    twtest::WriteFile(game_ / "TamblewickDemo/Bin/x64/dinput8.dll", "a mod loader");
    auto install = Run(launcher, {"--quiet", "--install", "--no-launch", "--no-shortcut",
                                  "--install-dir", game_.string()});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    // The player's bytes win although the payload holds a different version of the same file.
    EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo/appsettings.ini"), "the player's settings");
    EXPECT_FALSE(fs::exists(game_ / "TamblewickDemo/Bin/x64/dinput8.dll"));
    // Moved, not deleted: the file keeps its bytes and its relative path below .tw-old-files.
    EXPECT_EQ(twtest::ReadFile(game_ / ".tw-old-files/TamblewickDemo/Bin/x64/dinput8.dll"),
              "a mod loader");
}

TEST_F(PayloadInstallTest, RefusedPayloadsPlaceNoGameFile) {
    const twtest::PayloadParts parts = twtest::MakePayloadParts(twtest::StandardGameFiles());
    const std::string cab = twtest::MakeCabinet(parts.entries);
    struct Case {
        const char* name;
        std::string cabinet;
        std::string manifest;
        const char* text;
    };
    // A copy is altered so that cab stays intact for the cases that need a good cabinet.
    std::string spanned = cab;
    twtest::MarkCabinetSpanned(spanned);
    std::string otherBytes = parts.manifest;
    // The manifest lists other bytes for the world file than the cabinet holds.
    const std::string world = twtest::StandardGameFiles().at("TamblewickDemo\\Data\\world.dat");
    const std::string sha = twplatform::Sha256Hex(world);
    // Only the hash changes; the entry name and path stay. If the manifest did not contain the
    // hash, find would return npos and replace would throw.
    otherBytes.replace(otherBytes.find(sha), sha.size(), twplatform::Sha256Hex("other"));
    // Adds a well-formed line, hash, cabinet entry and game path separated by tabs, for an entry
    // the cabinet does not hold.
    std::string lacking = parts.manifest + twplatform::Sha256Hex("x") +
                          "\t000099.bin\tTamblewickDemo\\Data\\missing.dat\n";
    const Case cases[] = {
        {"damaged", cab.substr(0, cab.size() / 2), parts.manifest, "Installer cabinet is damaged."},
        {"other bytes than listed", cab, otherBytes,
         "Installer payload failed SHA-256 verification."},
        {"a listed file missing", cab, lacking, "Installer cabinet is missing files."},
        {"spanned", spanned, parts.manifest, "Installer must contain one complete cabinet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path launcher = dir_ / "bad-launcher";
        twtest::AttachPayload(launcher, c.cabinet, c.manifest);
        // Each case gets its own folder, so files from one case cannot affect the next. The
        // launcher path is reused and given a new payload each time.
        const fs::path folder = dir_ / "fresh" / c.name;
        auto run = Run(launcher,
                       {"--quiet", "--install", "--no-launch", "--install-dir", folder.string()});
        EXPECT_EQ(run.exitCode, 1);
        // The whole error output is compared, so a second message would fail the case too.
        EXPECT_EQ(run.err, std::string(c.text) + "\n");
        EXPECT_EQ(TopLevel(folder), std::vector<std::string>{});  // not even a staging folder
        EXPECT_FALSE(fs::exists(dir_ / "home/Desktop"));
    }
}

TEST_F(PayloadInstallTest, AFolderTooDeepOrABusyInstallerIsRefusedBeforeAnythingIsWritten) {
    // 219 units for the folder and the longest listed path together, as the game needs.
    const std::string longest = "TamblewickDemo\\Bin\\x64\\TamblewickGamebryoDemo.exe";
    const fs::path base = dir_ / "deep";
    // The 2 stands for the separators before and after the filler. The longest path has 49
    // characters, so a base of 40 gives 219 - 40 - 2 - 49 = 128. The arithmetic is unsigned, so
    // base must not exceed 168 characters or the result wraps.
    const std::size_t fill = 219 - base.string().size() - 2 - longest.size();
    const fs::path fits = base / std::string(fill, 'a');
    // One character more makes 220, the first length that is refused.
    const fs::path tooDeep = base / std::string(fill + 1, 'a');
    auto refused = Run(payloadLauncher_, {"--quiet", "--install", "--no-launch", "--no-shortcut",
                                          "--install-dir", tooDeep.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Choose a shorter install folder path.\n");
    EXPECT_FALSE(fs::exists(tooDeep));
    // Exactly 219 must still install, which pins the limit from both sides.
    auto ok = Run(payloadLauncher_, {"--quiet", "--install", "--no-launch", "--no-shortcut",
                                     "--install-dir", fits.string()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;

    // Taken only after the successful install above, which needs the lock free, and held to the
    // end of the test.
    twtest::LockHolder holder(twplatform::kInstallerLockName);
    // Without the lock the next run would not be blocked, and its result would say nothing about a
    // busy installer.
    ASSERT_TRUE(holder.acquired());
    // Uses a folder none of the earlier runs touched, so its absence afterwards shows that this
    // run wrote nothing.
    auto busy = Run(payloadLauncher_, {"--quiet", "--install", "--no-launch", "--no-shortcut",
                                       "--install-dir", game_.string()});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_EQ(busy.err, "Another Tamblewick installation or update is running.\n");
    EXPECT_FALSE(fs::exists(game_));
}

TEST_F(PayloadInstallTest, ReinstallOfALauncherWithAPayloadGoesThroughTheUpdateServer) {
    auto install = Run(payloadLauncher_, {"--quiet", "--install", "--no-launch", "--no-shortcut",
                                          "--install-dir", game_.string()});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    // Neither this file nor the cache file is in the published build. The reinstall must keep the
    // settings and drop the cache.
    twtest::WriteFile(game_ / "TamblewickDemo/Settings.ini", "player settings");
    twtest::WriteFile(game_ / "TamblewickDemo/Cache/shader.bin", "cache");

    // The server's build differs from the payload's in one file.
    twtest::GameFiles published;
    for (const auto& [listed, bytes] : twtest::StandardGameFiles()) {
        std::string rel = listed;
        // Listed names use backslashes while the published tree uses forward slashes, so each name
        // is converted before it becomes a key.
        for (char& ch : rel) ch = ch == '\\' ? '/' : ch;
        published[rel] = bytes;
    }
    published["TamblewickDemo/Data/world.dat"] = "the server's world";
    twtest::TempDir tree;
    twtest::Publish(tree.path(), published, "2026.12.2", 8, payloadLauncher_);
    // Declared after tree, so the server is destroyed before the folder it serves.
    twtest::TestServer server(tree.path());

    auto reinstall =
        Run(payloadLauncher_, {"--quiet", "--reinstall", "--no-launch", "--no-shortcut",
                               "--install-dir", game_.string(), "--update-url", server.Url()});
    ASSERT_EQ(reinstall.exitCode, 0) << reinstall.err;
    // The payload holds the standard world file, so these bytes can only have come from the
    // server.
    EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo/Data/world.dat"), "the server's world");
    EXPECT_EQ(twtest::ReadFile(game_ / "TamblewickDemo/Settings.ini"), "player settings");
    EXPECT_FALSE(fs::exists(game_ / "TamblewickDemo/Cache"));
    // The old root and the state file exist only while a reinstall is under way; a finished one
    // leaves neither.
    EXPECT_FALSE(fs::exists(game_ / ".tw-reinstall-old"));
    EXPECT_FALSE(fs::exists(game_ / ".tw-reinstall-state"));
    // Only the changed file was downloaded; the rest were moved back and hashed.
    EXPECT_EQ(server.CountRequests("/files/" + twplatform::Sha256Hex("the server's world")), 1);
    // Files are requested by the hash of their content, so a count of zero shows the unchanged
    // file was reused.
    EXPECT_EQ(server.CountRequests("/files/" + twplatform::Sha256Hex(published.at(
                                                   "TamblewickDemo/Bin/x64/d3dx9_42.dll"))),
              0);
    // The folder now differs from this launcher's payload in world.dat, yet it must verify: the
    // check follows the installed build, not the payload carried.
    auto verify = Run(payloadLauncher_, {"--quiet", "--verify", "--install-dir", game_.string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
}

}  // namespace
